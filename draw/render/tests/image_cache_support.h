// Test support for the image cache inside whole jobs: photo-like pixels and
// their rows as pxldump decodes them, a started job of a chosen image
// compression, images deferred as the blit code defers them, and a colour
// state with the outside colour engine's stand-in bound.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine_log.h"
#include "image_record_support.h"
#include "job_fixture.h"
#include "tarndraw/setting_ids.h"
#include "tarnrender/colour_state.h"
#include "tarnrender/image_cache.h"

namespace cachetest {
using Bytes = std::vector<std::uint8_t>;

// Photo-like blue, green, red pixels; `seed` tells images apart.
inline Bytes Pixels(std::uint32_t width, std::uint32_t height, int seed) {
  Bytes p(static_cast<std::size_t>(width) * height * 3);
  for (std::uint32_t j = 0; j < height; ++j)
    for (std::uint32_t i = 0; i < width; ++i)
      for (std::uint32_t c = 0; c < 3; ++c)
        p[(j * width + i) * 3 + c] = static_cast<std::uint8_t>(i * 2 + j * 3 + c * 60 + seed * 37 + (i * j) % 7);
  return p;
}

// Rows as pxldump gives them: red, green, blue.
inline std::vector<Bytes> RgbRows(const Bytes& bgr, std::uint32_t width, std::uint32_t height) {
  std::vector<Bytes> rows;
  for (std::uint32_t j = 0; j < height; ++j) {
    Bytes row;
    for (std::uint32_t i = 0; i < width; ++i) {
      const std::uint8_t* p = &bgr[(j * width + i) * 3];
      row.insert(row.end(), {p[2], p[1], p[0]});
    }
    rows.push_back(row);
  }
  return rows;
}

// Pixels that change little from row to row, as compression likes them.
inline Bytes Smooth(std::uint32_t width, std::uint32_t height, int seed) {
  Bytes p(static_cast<std::size_t>(width) * height * 3);
  for (std::uint32_t j = 0; j < height; ++j)
    for (std::uint32_t i = 0; i < width; ++i)
      for (std::uint32_t c = 0; c < 3; ++c)
        p[(j * width + i) * 3 + c] = static_cast<std::uint8_t>(i * 3 + c * 70 + seed * 11 + (i == j ? 40 : 0));
  return p;
}

inline Bytes Inverted(Bytes b) {
  for (auto& v : b) v = static_cast<std::uint8_t>(255 - v);
  return b;
}

class CacheJobTest : public ddtest::JobTest {
 protected:
  static constexpr int kRopMode = 2, kSrcCopy = 0xCC;
  void TearDown() override {
    unsetenv("TARN_QRE_FAIL");
    ddtest::JobTest::TearDown();
  }
  // A job whose images compress by setting 330 = `compression`, on a started page.
  void Start(int compression) {
    ddtest::SetSetting(pdev_, tarndraw::fid::kResolution, 600);
    ddtest::SetSetting(pdev_, tarndraw::fid::kImageCompression, compression);
    ASSERT_TRUE(StartDoc());
    ASSERT_TRUE(job_StartPage(&surface_));
    ASSERT_EQ(0, job_EnsurePageStarted(pdev_));
  }
  ImageCacheList* List() { return pdev_->render.imageCacheCompanion; }
  // Defers one image of `pixels` drawn at (x, y), `destWidth` x `destHeight`
  // device pixels. The cache's answer; the rows are freed here when it did
  // not take them.
  int Add(const Bytes& pixels, std::uint32_t width, std::uint32_t height, LONG x, LONG y, CLIPOBJ* clip,
          std::int32_t destWidth = 0, std::int32_t destHeight = 0, std::uint8_t format = tarnrender::kImageFormatRgb) {
    if (destWidth == 0) destWidth = static_cast<std::int32_t>(width);
    if (destHeight == 0) destHeight = static_cast<std::int32_t>(height);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, pixels.size());
    auto* rows = static_cast<std::uint8_t*>(GlobalLock(block));
    std::copy(pixels.begin(), pixels.end(), rows);
    ImageRecord record = RgbRecord(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                                   static_cast<float>(x), static_cast<float>(y));
    record.matrix[0] = static_cast<float>(width) / static_cast<float>(destWidth);
    record.matrix[3] = static_cast<float>(height) / static_cast<float>(destHeight);
    record.format = format;
    record.dataSize = static_cast<std::uint32_t>(pixels.size());
    record.destinationWidth = destWidth;
    record.destinationHeight = destHeight;
    const RECTL destination{x, y, x + destWidth, y + destHeight};
    const int rc = img_CacheAddImage(List(), clip, &destination, &record, &rows, &block);
    if (rc == tarnrender::kCacheAdded) {
      EXPECT_EQ(nullptr, rows);
      EXPECT_EQ(nullptr, block);
    } else {
      EXPECT_NE(nullptr, block);  // still the caller's
      if (block != nullptr) GlobalFree(block);
    }
    return rc;
  }
  // A colour state asking for the outside engine, with the stand-in bound,
  // in place of the one StartDoc made.
  void BindEngine() {
    ASSERT_EQ(0, clr_ColourStateFree(&pdev_->render.colourState));
    ddtest::SetSetting(pdev_, tarndraw::fid::kColourEngineMode, 5);
    ASSERT_EQ(0, clr_ColourStateCreate(&pdev_->render.colourState, pdev_->devmode, nullptr, nullptr));
    const std::u16string path = pjltest::WinPath(TARN_TEST_MODULE_DIR) + u"\\tarnqre_stub.dll";
    ASSERT_EQ(0, clr_BindColourEngine(pdev_->render.colourState, path.c_str(), u"C:\\driver\\model.dat"));
    std::remove(enginetest::EngineLogPath().c_str());
  }
  // The collecting decision of a 24-bit plain copy, flushing through the cache.
  int Decide(ULONG width, ULONG height, int bits = 24) {
    EXPECT_EQ(0, clr_PrepareImageSteps(pdev_->render.colourState, pdev_));
    return clr_DecideCollecting(pdev_->render.colourState, &key_, width, height, bits, kRopMode, kSrcCopy, 1,
                                &FlushCache, pdev_);
  }
  static int FlushCache(void* pdev, int flag) { return img_CacheFlush(static_cast<DriverPdev*>(pdev), flag); }

  tarnrender::ImageSequenceKey key_{};
};

}  // namespace cachetest
