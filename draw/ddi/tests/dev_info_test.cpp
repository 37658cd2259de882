// DEVINFO of a PDEV: the graphics capabilities, the device fonts and their
// default font, the dither format and the PDEV's default palette.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "geometry_support.h"
#include "pdev_fixture.h"
#include "tarndraw/geometry_settings.h"
#include "tarndraw/page_geometry.h"
#include "tarndraw/setting_ids.h"
#include "tarnplat/winddi.h"
#include "tarnplat/wingdi.h"
#include "tarnrender/device_fonts.h"

namespace fid = tarndraw::fid;

namespace {

using ddtest::SetSetting;

using DevInfoBuffer = geotest::PatternBuffer<DEVINFO>;

// Works on raw bytes, so for a font record it also catches garbage left behind the terminator of
// the face name. A length of 0 counts as all zero.
bool AllZero(const void* p, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  for (std::size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

class DevInfoTest : public ddtest::PdevTest {};

TEST_F(DevInfoTest, FieldByField) {
  struct Case {
    const char* what;
    int accountMode;
    // The two expected values differ in one bit only: 0x211F less 0x11F is 0x2000, present while
    // the account mode is off.
    FLONG caps;
  } cases[] = {
      {"account mode off: no journal", 0, 0x211F},
      {"account mode on", 1, 0x11F},
  };
  for (const Case& c : cases) {
    SetSetting(pdev_, tarndraw::fid::kAccountMode, c.accountMode);
    // A fresh buffer for each case, so that bytes written by the case before cannot satisfy this
    // one's checks.
    DevInfoBuffer b;
    ASSERT_EQ(1, gd_FillDevInfo(pdev_, sizeof(DEVINFO), b.info())) << c.what;
    const DEVINFO& d = *b.info();
    EXPECT_EQ(c.caps, d.flGraphicsCaps) << c.what;
    EXPECT_TRUE(AllZero(&d.lfDefaultFont, sizeof d.lfDefaultFont)) << c.what;
    EXPECT_TRUE(AllZero(&d.lfAnsiVarFont, sizeof d.lfAnsiVarFont)) << c.what;
    EXPECT_TRUE(AllZero(&d.lfAnsiFixFont, sizeof d.lfAnsiFixFont)) << c.what;
    EXPECT_EQ(0u, d.cFonts) << c.what;
    EXPECT_EQ(static_cast<ULONG>(BMF_24BPP), d.iDitherFormat) << c.what;
    EXPECT_EQ(0, d.cxDither) << c.what;
    EXPECT_EQ(0, d.cyDither) << c.what;
    // Asserted rather than expected, because the handle is passed on to tarn_GetPaletteMode below.
    ASSERT_NE(nullptr, d.hpalDefault) << c.what;
    // The caller gets the PDEV's own handle and not a second palette, so the next fill makes this
    // handle invalid.
    EXPECT_EQ(pdev_->palette, d.hpalDefault) << c.what;
    EXPECT_EQ(static_cast<ULONG>(PAL_BGR), tarn_GetPaletteMode(d.hpalDefault)) << c.what;
    EXPECT_EQ(0u, d.flGraphicsCaps2) << c.what;
    EXPECT_TRUE(b.UntouchedFrom(sizeof(DEVINFO))) << c.what;
  }
}

// Each fill makes a new palette and deletes the one before.
TEST_F(DevInfoTest, PaletteReplacesThePreviousOne) {
  DEVINFO d{};
  ASSERT_EQ(1, gd_FillDevInfo(pdev_, sizeof d, &d));
  const HPALETTE first = pdev_->palette;
  // Counted after the first fill, when one palette already exists. The second fill makes one and
  // deletes one, so the count must be equal; a palette left behind would make it one higher.
  const ULONG objects = tarn_CountEngineObjects();
  ASSERT_EQ(1, gd_FillDevInfo(pdev_, sizeof d, &d));
  EXPECT_NE(nullptr, pdev_->palette);
  EXPECT_EQ(pdev_->palette, d.hpalDefault);
  EXPECT_EQ(objects, tarn_CountEngineObjects());
  // The engine may hand out the same handle value again. The old handle can be shown to be dead
  // only when the new one differs from it.
  if (pdev_->palette != first) {
    EXPECT_EQ(0u, tarn_GetPaletteMode(first)) << "the first palette is gone";
  }
}

TEST_F(DevInfoTest, CopiesNoMoreThanTheCallerAsks) {
  DEVINFO whole{};
  ASSERT_EQ(1, gd_FillDevInfo(pdev_, sizeof whole, &whole));
  // The bytes written are the smaller of the size asked for and sizeof(DEVINFO): a size of 0 still
  // succeeds and writes nothing, and 16 bytes too many write just the structure.
  struct Case {
    ULONG size;
    std::size_t written;
  } cases[] = {
      {0, 0},
      {offsetof(DEVINFO, lfDefaultFont), offsetof(DEVINFO, lfDefaultFont)},
      {offsetof(DEVINFO, hpalDefault), offsetof(DEVINFO, hpalDefault)},
      {sizeof(DEVINFO) + 16, sizeof(DEVINFO)},
  };
  for (const Case& c : cases) {
    DevInfoBuffer b;
    ASSERT_EQ(1, gd_FillDevInfo(pdev_, c.size, b.info())) << c.size;
    // The palette is new each time; the bytes before it are the same.
    const std::size_t compared = std::min(c.written, offsetof(DEVINFO, hpalDefault));
    // In the last case all of the structure is written, but the comparison stops in front of
    // hpalDefault, since that handle may differ from the one in the reference copy.
    EXPECT_EQ(0, std::memcmp(b.bytes.data(), &whole, compared)) << c.size;
    EXPECT_TRUE(b.UntouchedFrom(c.written)) << c.size;
    EXPECT_NE(nullptr, pdev_->palette) << c.size;  // kept for the PDEV all the same
  }
}

TEST_F(DevInfoTest, Refusals) {
  DevInfoBuffer b;
  EXPECT_EQ(0, gd_FillDevInfo(nullptr, sizeof(DEVINFO), b.info()));
  EXPECT_EQ(0, gd_FillDevInfo(pdev_, sizeof(DEVINFO), nullptr));
  // A PDEV is recognised by its signature; with 0 there it must be refused although the pointer is
  // good. The signature is put back before the test ends, so that teardown meets a valid PDEV.
  pdev_->signature = 0;
  EXPECT_EQ(0, gd_FillDevInfo(pdev_, sizeof(DEVINFO), b.info()));
  pdev_->signature = tarndraw::kPdevSignature;
  // The one buffer went through both refusals that had a destination, so this single check covers
  // the two.
  EXPECT_TRUE(b.UntouchedFrom(0));
}

// The sample model's two resident fonts; the default font is the one
// setting 384 names, at the size of setting 385, or none at all.
TEST_F(DevInfoTest, DeviceFontsAndTheirDefaultFont) {
  // The font count comes from this list. FieldByField does not build it and expects cFonts to be
  // 0.
  ASSERT_EQ(1, txt_BuildDeviceFontList(pdev_));
  SetSetting(pdev_, fid::kResolution, 600);
  struct Case {
    const char* what;
    int trueTypeMode;
    int noDeviceFonts;
    std::int64_t fontId;
    ULONG fonts;
    const char16_t* face;  // null: no default font
    LONG height;
    // The low bits give the pitch and the high ones the family: 0x22 is VARIABLE_PITCH with
    // FF_SWISS, 0x31 is FIXED_PITCH with FF_MODERN.
    BYTE pitchAndFamily;
  } cases[] = {
      {"the sans font at 12 points", 0, 0, 0x5A10, 2, u"Venspar Sans", -100, 0x22},
      {"the mono font", 0, 0, 0x5A20, 2, u"Venspar Mono", -100, 0x31},
      {"an identifier of no font", 0, 0, 0x1234, 2, nullptr, 0, 0},
      {"TrueType as graphics", 1, 0, 0x5A10, 0, nullptr, 0, 0},
      {"device fonts off", 0, 1, 0x5A10, 0, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetSetting(pdev_, fid::kTrueTypeMode, c.trueTypeMode);
    SetSetting(pdev_, fid::kNoDeviceFonts, c.noDeviceFonts);
    SetSetting(pdev_, fid::kDefaultDeviceFont, c.fontId);
    // The size is in tenths of a point: 120 is 12 points, and 12 x 600 / 72 gives 100 dots. The
    // height is expected as -100 because a negative lfHeight means the character height without
    // the internal leading.
    SetSetting(pdev_, fid::kDefaultFontSize, 120);
    DEVINFO d{};
    ASSERT_EQ(1, gd_FillDevInfo(pdev_, sizeof d, &d));
    EXPECT_EQ(c.fonts, d.cFonts);
    if (c.face == nullptr) {
      EXPECT_TRUE(AllZero(&d.lfDefaultFont, sizeof d.lfDefaultFont));
      continue;
    }
    EXPECT_TRUE(std::u16string(d.lfDefaultFont.lfFaceName) == c.face);
    EXPECT_EQ(c.height, d.lfDefaultFont.lfHeight);
    EXPECT_EQ(0, d.lfDefaultFont.lfWidth);
    EXPECT_EQ(FW_NORMAL, d.lfDefaultFont.lfWeight);
    EXPECT_EQ(0, d.lfDefaultFont.lfItalic);
    EXPECT_EQ(0, d.lfDefaultFont.lfCharSet);
    EXPECT_EQ(c.pitchAndFamily, d.lfDefaultFont.lfPitchAndFamily);
  }
}

}  // namespace
