// Bitmap stamps: the 8-bit stamp file read as a packed DIB, broken files
// refused without reading past them, and the printed size.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tarnplat/tarnplat.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnui/bitmap_file.h"
#include "tarnui/watermark.h"
#include "stamp_file.h"

namespace {

using uiplugintest::EightBitStamp;

// Gives each test its own temporary root, where Write places the stamp that the loader then opens
// by its Windows path.
class BitmapStampTest : public ::testing::Test {
 protected:
  tarn::testing::TempRoot root_;
  // Each call replaces the previous file, so a shortened case keeps no tail of a longer one. The
  // temporary stream closes at the end of its statement, so the bytes are written out before the
  // loader reads them.
  std::u16string Write(const std::vector<std::uint8_t>& bytes) {
    std::string host;
    EXPECT_TRUE(tarn_MapPath(u"C:\\stamp.bmp", host));
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return u"C:\\stamp.bmp";
  }
};

TEST_F(BitmapStampTest, EightBitStampBecomesAPackedDib) {
  const auto file = EightBitStamp(3780);
  std::vector<std::uint8_t> dib;
  ASSERT_TRUE(stp_LoadBitmapFile(Write(file).c_str(), nullptr, false, &dib));
  // A packed DIB is the file without its 14-byte file header: 94 - 14 = 80 bytes, made up of a
  // 40-byte header, 16 bytes of colours and 24 of rows.
  ASSERT_EQ(dib.size(), file.size() - 14);
  // The loader fills in the image size the file left 0 (3 rows of 8 bytes).
  auto expected = std::vector<std::uint8_t>(file.begin() + 14, file.end());
  const DWORD imageSize = 8 * 3;
  std::memcpy(expected.data() + offsetof(BITMAPINFOHEADER, biSizeImage), &imageSize, sizeof imageSize);
  EXPECT_EQ(dib, expected);
}

TEST_F(BitmapStampTest, BrokenFilesAreRefused) {
  // Each case puts one flaw into a valid stamp, so a refusal can be traced to it. The cut cases
  // write back the 'B' already there and change only the length. Offset 60 lies inside the
  // colours, which fill bytes 54 to 69; 0x0101 is 257 colours where 8 bits can index 256; and
  // height 0x80000000 has no positive counterpart in 32 bits.
  struct Case {
    const char* what;
    std::size_t at;  // byte changed (the size field is left as it is)
    std::vector<std::uint8_t> value;
    std::size_t keep;  // bytes of the file kept (0: all)
  } cases[] = {
      {"not BM", 0, {'X'}, 0},
      {"rows cut short", 0, {'B'}, uiplugintest::kStampFileSize - 1},
      {"header cut short", 0, {'B'}, 30},
      {"rows offset past the end", 10, {0xFF, 0xFF, 0, 0}, 0},
      {"rows offset inside the colours", 10, {60, 0, 0, 0}, 0},
      {"more colours than 8 bits hold", 14 + 32, {0x01, 0x01, 0, 0}, 0},
      {"compressed", 14 + 16, {1, 0, 0, 0}, 0},
      {"2 bits", 14 + 14, {2, 0}, 0},
      {"zero width", 14 + 4, {0, 0, 0, 0}, 0},
      {"huge width", 14 + 4, {0xFF, 0xFF, 0xFF, 0x7F}, 0},
      {"smallest height", 14 + 8, {0, 0, 0, 0x80}, 0},
  };
  for (const auto& c : cases) {
    auto file = EightBitStamp(3780);
    // The bytes are changed while the file is still whole, so the offset is always inside it; the
    // cut comes after.
    std::copy(c.value.begin(), c.value.end(), file.begin() + static_cast<std::ptrdiff_t>(c.at));
    if (c.keep) file.resize(c.keep);
    std::vector<std::uint8_t> dib;
    EXPECT_FALSE(stp_LoadBitmapFile(Write(file).c_str(), nullptr, false, &dib)) << c.what;
  }
  std::vector<std::uint8_t> dib;
  EXPECT_FALSE(stp_LoadBitmapFile(u"C:\\missing.bmp", nullptr, false, &dib));
  EXPECT_FALSE(stp_LoadBitmapFile(u"", nullptr, false, &dib));
}

// The scale works in thousandths: 378 pixels at 3780 per metre are 0.1 m, or 2362 dots at 600 per
// inch, and scale 100 leaves 236. The negative height marks a top-down picture and must still give
// a positive size.
TEST(BitmapStampSize, FromPixelsPerMetreScaleAndResolution) {
  BITMAPINFOHEADER h{};
  h.biWidth = 378;
  h.biHeight = -189;
  struct Case {
    LONG ppm;
    float scale;
    int resolution;
    bool ok;
    int width, height;
  } cases[] = {
      {3780, 100, 600, true, 236, 118},
      {0, 100, 600, true, 236, 118},    // no pixels per metre: 3780
      {-5, 100, 600, true, 236, 118},
      {7560, 100, 600, true, 118, 59},
      {3780, 0, 600, false, 0, 0},      // nothing to draw
      {3780, -100, 600, false, 0, 0},
      {3780, 1e30f, 600, false, 0, 0},  // beyond any device
  };
  for (const auto& c : cases) {
    h.biXPelsPerMeter = h.biYPelsPerMeter = c.ppm;
    // Starting at -1 means that a size the function never wrote cannot match an expected one.
    int w = -1, ht = -1;
    EXPECT_EQ(tarnui::wmk_BitmapStampSize(h, c.scale, c.resolution, &w, &ht), c.ok) << c.ppm << " " << c.scale;
    if (c.ok) {
      EXPECT_EQ(w, c.width) << c.ppm;
      EXPECT_EQ(ht, c.height) << c.ppm;
    }
  }
}

}  // namespace
