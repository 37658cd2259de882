/*
 * Checks the colour matrix made from the brightness, saturation and contrast sliders, and the
 * header test for ICC profiles. Matrix entries and offsets are fixed-point numbers in which 65536
 * stands for 1.0. The matrix tests build one from slider values, compare single entries with the
 * formula, then run a few pixels through it to see rounding and clamping. The profile tests write
 * small files to a temporary C drive and pass their Windows paths to the narrow and wide checks,
 * which must agree.
 */
#include "tarncore/color_adjust.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tarnplat/testing/temp_root.h"

using tarncore::ColorAdjustMatrix;

namespace {

// Takes plain ints so that tests can pass literals, and narrows them to the 16 bits the function
// expects. A failed build is reported but does not stop the test, which then goes on with the
// returned matrix.
ColorAdjustMatrix Build(int brightness, int saturation, int contrast) {
  ColorAdjustMatrix m{};
  EXPECT_EQ(adj_BuildColorMatrix(&m, static_cast<std::int16_t>(brightness), static_cast<std::int16_t>(saturation),
                                 static_cast<std::int16_t>(contrast)),
            0);
  return m;
}

// Three bytes make one pixel, so the input length must be a multiple of 3. The output starts as
// 0xEE so that bytes never written stand out.
std::vector<std::uint8_t> Apply(const ColorAdjustMatrix* m, std::vector<std::uint8_t> pixels) {
  std::vector<std::uint8_t> out(pixels.size(), 0xEE);
  adj_ApplyColorMatrix(m, pixels.data(), out.data(), static_cast<std::uint32_t>(pixels.size() / 3));
  return out;
}

TEST(ColorMatrix, NeutralSlidersGiveIdentity) {
  const ColorAdjustMatrix m = Build(0, 0, 0);
  const std::int32_t identity[9] = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m.m[i], identity[i]) << i;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.offset[i], 0);
  EXPECT_EQ(Apply(&m, {0, 1, 128, 254, 255, 7}), (std::vector<std::uint8_t>{0, 1, 128, 254, 255, 7}));
}

TEST(ColorMatrix, Brightness100AddsFifty) {
  const ColorAdjustMatrix m = Build(100, 0, 0);
  EXPECT_EQ(m.m[0], 65536);
  EXPECT_EQ(m.m[1], 0);
  // The slider counts half: 100 adds 50 levels, stored in the same 65536 scale as the matrix.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.offset[i], 50 * 65536);
  EXPECT_EQ(Apply(&m, {10, 20, 30}), (std::vector<std::uint8_t>{60, 70, 80}));
  // 205 + 50 is exactly 255, 206 + 50 is the first sum to be clamped, and 250 + 50 would wrap to
  // 44 in a byte without the clamp.
  EXPECT_EQ(Apply(&m, {250, 205, 206}), (std::vector<std::uint8_t>{255, 255, 255}));
}

TEST(ColorMatrix, SaturationFactorsAndClamping) {
  // s = 0.5 for -100, s = 2 for +100; beyond the range acts as the limit.
  const ColorAdjustMatrix low = Build(0, -100, 0);
  // A diagonal entry is w + (1 - w) * s and the others are w * (1 - s). Here 0.3 + 0.35 = 0.65,
  // times 65536 is 42598.4, and the cast drops the fraction.
  EXPECT_EQ(low.m[0], static_cast<std::int32_t>((0.3 + 0.7 * 0.5) * 65536));
  EXPECT_EQ(low.m[1], static_cast<std::int32_t>(0.59 * 0.5 * 65536));
  const ColorAdjustMatrix high = Build(0, 100, 0);
  EXPECT_EQ(high.m[4], static_cast<std::int32_t>((0.59 + 0.41 * 2) * 65536));
  // A factor of 2 makes the off-diagonal entries negative: -0.59 * 65536 is cut towards zero to
  // -38666.
  EXPECT_EQ(high.m[1], static_cast<std::int32_t>(0.59 * (1 - 2.0) * 65536));
  const ColorAdjustMatrix beyond = Build(500, 300, -400);
  const ColorAdjustMatrix limit = Build(100, 100, -100);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(beyond.m[i], limit.m[i]);
  EXPECT_EQ(beyond.offset[0], limit.offset[0]);
  // Grey stays grey whatever the saturation.
  EXPECT_EQ(Apply(&high, {100, 100, 100}), (std::vector<std::uint8_t>{100, 100, 100}));
}

TEST(ColorMatrix, Contrast100KeepsBlackBlack) {
  const ColorAdjustMatrix m = Build(0, 0, 100);
  // The offset is 255 - 255 * 1.3 = -76.5, which keeps white at 255. Black would become -76.5 and
  // is clamped to 0.
  EXPECT_EQ(m.offset[0], static_cast<std::int32_t>(-76.5 * 65536));
  EXPECT_NEAR(m.m[0], 71434, 1);  // 0.3 * 1.3 + 0.7 = 1.09
  EXPECT_NEAR(m.m[1], 11600, 2);   // 0.59 * (1.3 - 1)
  EXPECT_EQ(Apply(&m, {0, 0, 0}), (std::vector<std::uint8_t>{0, 0, 0}));
  EXPECT_EQ(Apply(&m, {255, 255, 255}), (std::vector<std::uint8_t>{255, 255, 255}));
  // Mid grey moves away from the ends: 128 * 1.3 - 76.5 = 89.9 -> about 89.
  const std::vector<std::uint8_t> mid = Apply(&m, {128, 128, 128});
  EXPECT_NEAR(mid[0], 89, 1);
}

TEST(ColorMatrix, ChannelsKeepTheirPlaces) {
  // Full saturation, pure red in (b, g, r) order: red rises, blue and green fall to zero.
  const ColorAdjustMatrix m = Build(0, 100, 0);
  // Red gets 200 * 1.7 = 340 and is clamped to 255, while blue and green get 200 * -0.3 = -60 and
  // become 0. The matrix starts with the red weight but red is the last byte of a pixel, so mixing
  // up the two orders shows here.
  const std::vector<std::uint8_t> out = Apply(&m, {0, 0, 200});
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 255);
}

TEST(ColorMatrix, NullMatrixCopiesAndNullPointersDoNothing) {
  EXPECT_EQ(adj_BuildColorMatrix(nullptr, 0, 0, 0), -1);
  EXPECT_EQ(Apply(nullptr, {1, 2, 3, 4, 5, 6}), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
  std::vector<std::uint8_t> out(3, 0xEE);
  const std::uint8_t in[3] = {1, 2, 3};
  const ColorAdjustMatrix m = Build(100, 0, 0);
  // A count of 0 must write nothing, even with valid pointers.
  adj_ApplyColorMatrix(&m, in, out.data(), 0);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0xEE, 0xEE, 0xEE}));
  adj_ApplyColorMatrix(&m, nullptr, out.data(), 1);
  adj_ApplyColorMatrix(&m, in, nullptr, 1);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0xEE, 0xEE, 0xEE}));
}

class IccHeader : public ::testing::Test {
 protected:
  // Writes a profile header under C:\ and answers its Windows path.
  std::string Write(const std::string& name, const std::string& cls, const std::string& space,
                    const std::string& pcs, const std::string& magic, std::size_t size = 132) {
    // Bytes outside the four fields stay zero. A field that reaches past the requested size is cut
    // off, so short files can be made too.
    std::string bytes(size, '\0');
    auto put = [&](std::size_t at, const std::string& s) {
      for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = s[i];
    };
    put(12, cls);
    put(16, space);
    put(20, pcs);
    put(36, magic);
    std::filesystem::create_directories(root_.drive_c());
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the path is handed to a check.
    std::ofstream(root_.drive_c() + "/" + name, std::ios::binary) << bytes;
    return "C:\\" + name;
  }
  tarn::testing::TempRoot root_;
};

TEST_F(IccHeader, Results) {
  // Each refused row differs from an accepted one in as little as possible. A size of 131 fails
  // although all four fields are present, so 132 is the smallest accepted size.
  struct Case {
    const char* cls;
    const char* space;
    const char* pcs;
    const char* magic;
    std::size_t size;
    std::int32_t expected;
  } cases[] = {
      {"mntr", "RGB ", "XYZ ", "acsp", 132, tarncore::kIccAccepted},
      {"scnr", "RGB ", "Lab ", "acsp", 4000, tarncore::kIccAccepted},
      {"mntr", "RGB ", "XYZ ", "acsp", 131, tarncore::kIccShortHeader},
      {"mntr", "RGB ", "XYZ ", "acsq", 132, tarncore::kIccNoSignature},
      {"prtr", "RGB ", "XYZ ", "acsp", 132, tarncore::kIccWrongClassOrSpace},
      {"prtr", "CMYK", "Lab ", "acsp", 132, tarncore::kIccWrongClassOrSpace},
      {"mntr", "CMYK", "XYZ ", "acsp", 132, tarncore::kIccWrongClassOrSpace},
      {"mntr", "RGB ", "Luv ", "acsp", 132, tarncore::kIccWrongConnectionSpace},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own file name, so no check can read the file of an earlier case.
    std::string name = std::to_string(n++);
    name.append(".icc");
    const std::string path = Write(name, c.cls, c.space, c.pcs, c.magic, c.size);
    EXPECT_EQ(adj_CheckIccProfileHeader(path.c_str()), c.expected) << c.cls << " " << c.space << " " << c.size;
    // The wide check reads the same file the same way.
    const std::u16string wide(path.begin(), path.end());
    EXPECT_EQ(adj_CheckIccProfileHeaderW(wide.c_str()), c.expected) << c.cls << " " << c.space << " " << c.size;
  }
  EXPECT_EQ(adj_CheckIccProfileHeader(nullptr), tarncore::kIccNoPath);
  EXPECT_EQ(adj_CheckIccProfileHeaderW(nullptr), tarncore::kIccNoPath);
  EXPECT_EQ(adj_CheckIccProfileHeader("C:\\missing.icc"), tarncore::kIccCannotOpen);
  EXPECT_EQ(adj_CheckIccProfileHeaderW(u"C:\\missing.icc"), tarncore::kIccCannotOpen);
}

}  // namespace
