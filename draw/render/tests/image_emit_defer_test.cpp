// Blits whose images the outside colour engine collects: they wait in the
// image cache and come out, converted as one set and in their order, before
// the next drawing; an image the cache cannot keep is written at once, with
// its clip.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "alloc_faults.h"
#include "engine_paths.h"
#include "image_blt_support.h"
#include "pjl_support.h"
#include "tarndraw/ddi.h"
#include "tarndraw/escape.h"
#include "tarndraw/setting_ids.h"
#include "tarnrender/colour_state.h"
#include "tarnrender/image_cache.h"

namespace {

using blttest::BlitTest;
using blttest::Bytes;
using blttest::Lines;

// The stand-in engine's mode asked for by the settings.
constexpr int kEngineMode = 5;

class BltDefer : public BlitTest {
 protected:
  // A colour state asking for the outside engine, with the stand-in bound,
  // in place of the one StartDoc made.
  void BindEngine() {
    ASSERT_EQ(0, clr_ColourStateFree(&pdev_->render.colourState));
    ddtest::SetSetting(pdev_, tarndraw::fid::kColourEngineMode, kEngineMode);
    ASSERT_EQ(0, clr_ColourStateCreate(&pdev_->render.colourState, pdev_->devmode, nullptr, nullptr));
    const std::u16string path = pjltest::WinPath(TARN_TEST_MODULE_DIR) + u"\\tarnqre_stub.dll";
    ASSERT_EQ(0, clr_BindColourEngine(pdev_->render.colourState, path.c_str(), u"C:\\driver\\model.dat"));
  }
  SURFOBJ* Band(std::uint8_t level) { return Bitmap(BMF_24BPP, 30, 10, Bytes(30 * 10 * 3, level)); }
  static int Count(const Lines& lines, const std::string& prefix) {
    int n = 0;
    for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
};

// Bands of one picture wait; the next fill writes them first, in order,
// each under the clip it was drawn with.
TEST_F(BltDefer, BandsWaitAndComeOutBeforeTheNextDrawing) {
  ASSERT_TRUE(Begin());
  BindEngine();
  CLIPOBJ* clip = RectClip(RECTL{0, 0, 200, 200});
  for (LONG band = 0; band < 3; ++band) {
    RECTL target{40, 100 + 10 * band, 70, 110 + 10 * band};
    POINTL origin{0, 0};
    ASSERT_TRUE(DrvBitBlt(&surface_, Band(static_cast<std::uint8_t>(50 * band)), nullptr, clip, nullptr, &target,
                          &origin, nullptr, nullptr, nullptr, 0xCCCC));
    ASSERT_EQ(tarnrender::kRouteCollect, clr_ImageRoute(pdev_->render.colourState));
  }
  EXPECT_EQ(3u, img_CacheEntryCount(pdev_->render.imageCacheCompanion));
  ASSERT_TRUE(Mark());
  RECTL fill{300, 300, 310, 310};
  ASSERT_TRUE(DrvBitBlt(&surface_, nullptr, nullptr, nullptr, nullptr, &fill, nullptr, nullptr, nullptr, nullptr,
                        0x0000));
  EXPECT_EQ(0u, img_CacheEntryCount(pdev_->render.imageCacheCompanion));
  const auto ops = Finish();
  const Lines lines = Describe(ops);
  EXPECT_EQ(3, Count(lines, "BeginImage"));
  EXPECT_TRUE(Has(lines, "SetCursor Point=40,100"));
  EXPECT_TRUE(Has(lines, "SetCursor Point=40,120"));
  EXPECT_EQ("Rectangle BoundingBox=300,300,310,310", lines.back());
  const auto pictures = Pictures(ops);
  ASSERT_EQ(3u, pictures.size());
  // The stand-in engine inverts the pixels it converts.
  EXPECT_EQ(0xFFFFFFu, pictures[0].Rgb(0, 0));
  EXPECT_EQ(0x9B9B9Bu, pictures[2].Rgb(29, 9));
}

// The overlay placement escape moves the drawing: the bands waiting before
// it come out converted by the engine, as at the page end, and the engine
// goes on collecting the images drawn after it.
TEST_F(BltDefer, PlacingAnOverlayWritesTheBandsConverted) {
  ASSERT_TRUE(Begin());
  BindEngine();
  POINTL origin{0, 0};
  RECTL first{40, 100, 70, 110};
  ASSERT_TRUE(DrvBitBlt(&surface_, Band(50), nullptr, nullptr, nullptr, &first, &origin, nullptr, nullptr, nullptr,
                        0xCCCC));
  ASSERT_EQ(1u, img_CacheEntryCount(pdev_->render.imageCacheCompanion));
  const std::int32_t offset[2] = {0, 0};
  ASSERT_EQ(1u, gd_Escape(&surface_, tarndraw::esc::kOverlayOffset, sizeof offset, const_cast<std::int32_t*>(offset),
                          0, nullptr));
  EXPECT_EQ(0u, img_CacheEntryCount(pdev_->render.imageCacheCompanion));
  EXPECT_EQ(tarnrender::kRouteCollect, clr_ImageRoute(pdev_->render.colourState));
  RECTL second{40, 200, 70, 210};
  ASSERT_TRUE(DrvBitBlt(&surface_, Band(100), nullptr, nullptr, nullptr, &second, &origin, nullptr, nullptr, nullptr,
                        0xCCCC));
  EXPECT_EQ(1u, img_CacheEntryCount(pdev_->render.imageCacheCompanion));
  const auto pictures = Pictures(Finish());
  ASSERT_EQ(2u, pictures.size());
  // The stand-in engine inverts the pixels it converts.
  EXPECT_EQ(0xCDCDCDu, pictures[0].Rgb(0, 0));
  EXPECT_EQ(0x9B9B9Bu, pictures[1].Rgb(29, 9));
}

// An image the cache cannot keep (its clip cannot be copied, or no entry
// can be had) goes out at once, and with its clip: the blit did not set it.
TEST_F(BltDefer, AnImageTheCacheCannotKeepIsWrittenWithItsClip) {
  ASSERT_TRUE(Begin());
  BindEngine();
  const RECTL parts[2] = {RECTL{0, 0, 50, 50}, RECTL{60, 0, 120, 40}};
  const RECTL bounds{0, 0, 120, 50};
  CLIPOBJ* clip = tarn_CreateClip(DC_COMPLEX, 2, parts, &bounds);
  ASSERT_NE(nullptr, clip);
  clips_.push_back(clip);
  SURFOBJ* band = Band(100);
  RECTL target{10, 10, 40, 20};
  POINTL origin{0, 0};
  auto blit = [&] {
    return DrvBitBlt(&surface_, band, nullptr, clip, nullptr, &target, &origin, nullptr, nullptr, nullptr, 0xCCCC);
  };
  imgtest::FailAllocation(0);
  ASSERT_TRUE(blit());
  ASSERT_EQ(1u, img_CacheEntryCount(pdev_->render.imageCacheCompanion));
  const int allocations = imgtest::Allocations();
  ASSERT_GT(allocations, 0);
  int direct = 0;
  for (int n = 1; n <= allocations; ++n) {
    // The waiting image out of the way, the printer's clip unknown before
    // it and before the blit.
    path_ResetPageState(pdev_);
    ASSERT_EQ(0, img_CacheFlush(pdev_, tarnrender::kFlushInOrder));
    path_ResetPageState(pdev_);
    ASSERT_TRUE(Mark());
    imgtest::FailAllocation(n);
    const BOOL drawn = blit();
    imgtest::FailAllocation(0);
    if (drawn && img_CacheEntryCount(pdev_->render.imageCacheCompanion) == 0) {
      ++direct;
      ASSERT_TRUE(Mark());
      ASSERT_EQ(0, xl_Comment(pdev_, "direct"));
    }
  }
  EXPECT_GT(direct, 0);
  path_ResetPageState(pdev_);
  ASSERT_EQ(0, img_CacheFlush(pdev_, tarnrender::kFlushInOrder));
  // Each image written at once follows its clip path.
  const tarnpxl::Job job = Decode([&] {
    EXPECT_TRUE(job_SendPage(&surface_));
    EXPECT_TRUE(EndDoc());
    return Spooled();
  }());
  int images = 0;
  bool clipped = false;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "Comment") clipped = false;
    if (op.name == "SetClipReplace") clipped = true;
    if (op.name == "BeginImage") {
      ++images;
      EXPECT_TRUE(clipped) << "image " << images;
    }
  }
  EXPECT_GE(images, direct);
}

}  // namespace
