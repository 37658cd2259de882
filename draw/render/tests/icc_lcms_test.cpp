// The driver's ICC colour matching against Little CMS on the free profiles
// Debian ships (icc-profiles-free): over a grid of colours, each profile
// converted to sRGB by the driver's transform must agree with the
// transform lcms2 builds from the same profile to its own sRGB, and sRGB
// to sRGB is the identity.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tarnrender/colour_state.h"

namespace {

using tarnrender::ColourTransform;

constexpr int kGridStep = 15;  // 0, 15, ..., 255: 18 levels a channel

struct Converted {
  int driver[3];
  int lcms[3];
};

bool Installed(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

class IccAgainstLcms : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!Installed(GetParam())) GTEST_SKIP() << GetParam() << " not installed (package icc-profiles-free)";
    ASSERT_EQ(0, clr_LoadIccProfile(&driver_, GetParam()));
    cmsHPROFILE in = cmsOpenProfileFromFile(GetParam(), "r");
    ASSERT_NE(nullptr, in);
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    // 16-bit data and no optimisation: lcms's own precision, not its 8-bit shortcuts.
    lcms_ = cmsCreateTransform(in, TYPE_RGB_16, out, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    ASSERT_NE(nullptr, lcms_);
  }
  void TearDown() override {
    if (lcms_ != nullptr) cmsDeleteTransform(lcms_);
  }
  Converted Convert(int r, int g, int b) const {
    Converted c{};
    // The driver's pixels are blue, green, red.
    const BYTE in[3] = {static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r)};
    BYTE out[3];
    clr_ApplyTransform(&driver_, in, out, 1);
    c.driver[0] = out[2];
    c.driver[1] = out[1];
    c.driver[2] = out[0];
    const cmsUInt16Number wide[3] = {static_cast<cmsUInt16Number>(r * 257), static_cast<cmsUInt16Number>(g * 257),
                                     static_cast<cmsUInt16Number>(b * 257)};
    cmsUInt16Number result[3];
    cmsDoTransform(lcms_, wide, result, 1);
    for (int ch = 0; ch < 3; ++ch) c.lcms[ch] = (result[ch] + 128) / 257;
    return c;
  }

  ColourTransform driver_;
  cmsHTRANSFORM lcms_ = nullptr;
};

TEST_P(IccAgainstLcms, EveryColourOfTheGridAgreesWithLittleCms) {
  // Within 2 levels of 255 anywhere on the grid; mostly within 1.
  int worst = 0, beyondOne = 0, total = 0;
  for (int r = 0; r <= 255; r += kGridStep)
    for (int g = 0; g <= 255; g += kGridStep)
      for (int b = 0; b <= 255; b += kGridStep) {
        const Converted c = Convert(r, g, b);
        for (int ch = 0; ch < 3; ++ch) {
          const int d = std::abs(c.driver[ch] - c.lcms[ch]);
          ASSERT_LE(d, 2) << "(" << r << "," << g << "," << b << ") channel " << ch << ": driver " << c.driver[ch]
                          << ", lcms " << c.lcms[ch];
          worst = std::max(worst, d);
          beyondOne += d > 1 ? 1 : 0;
          ++total;
        }
      }
  EXPECT_LE(beyondOne * 100, total) << "more than 1% of the values differ by 2 levels (worst " << worst << ")";
}

INSTANTIATE_TEST_SUITE_P(FreeProfiles, IccAgainstLcms,
                         ::testing::Values("/usr/share/color/icc/sRGB.icc",
                                           "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc",
                                           "/usr/share/color/icc/LStar-RGB.icc"));

// sRGB to sRGB keeps every colour within one level, saturated primaries
// among them (reading the D50 colorants as D65 once turned green into
// (72,253,26)).
TEST(IccSrgb, SrgbToSrgbIsTheIdentityWithinOneLevel) {
  const char* path = "/usr/share/color/icc/sRGB.icc";
  if (!Installed(path)) GTEST_SKIP() << "sRGB.icc not installed (package icc-profiles-free)";
  ColourTransform t;
  ASSERT_EQ(0, clr_LoadIccProfile(&t, path));
  for (int r = 0; r <= 255; r += 5)
    for (int g = 0; g <= 255; g += 5)
      for (int b = 0; b <= 255; b += 5) {
        const BYTE in[3] = {static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r)};
        BYTE out[3];
        clr_ApplyTransform(&t, in, out, 1);
        for (int ch = 0; ch < 3; ++ch)
          ASSERT_LE(std::abs(out[ch] - in[ch]), 1) << "(" << r << "," << g << "," << b << ") channel " << ch;
      }
}

}  // namespace
