// GDIINFO of a PDEV, field by field: A4 at 600 dpi from the model's paper,
// the colour settings, the resolution, the scale, edge-to-edge printing,
// the user's own margins and a custom size without a paper of the model.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "geometry_support.h"
#include "pdev_fixture.h"
#include "tarndraw/geometry_settings.h"
#include "tarndraw/page_geometry.h"
#include "tarndraw/setting_ids.h"
#include "tarnplat/winddi.h"

namespace fid = tarndraw::fid;


namespace {

using ddtest::SetSetting;
using geotest::Ask;
using tarndraw::kOrientationLandscape;
using tarndraw::kOrientationPortrait;

using Buffer = geotest::PatternBuffer<GDIINFO>;

// The page part of GDIINFO: millimetres and dots.
struct Page {
  // Whole millimetres of the printable area, after the scale setting has been applied.
  ULONG horzSize, vertSize;  // mm
  ULONG horzRes, vertRes;    // dots
  // From the paper's corner to the printable area. Each dot value is rounded by itself, so the
  // parts need not add up exactly: for A4, 4762 + 2 * 99 is 4960, while the paper's width is 4961.
  LONG offsetX, offsetY;     // dots
  LONG physWidth, physLength;
};

// Uses EXPECT throughout, so one run reports each field that differs; the label tells which table
// row it came from.
void ExpectPage(const GDIINFO& g, const Page& p, const char* what) {
  EXPECT_EQ(p.horzSize, g.ulHorzSize) << what;
  EXPECT_EQ(p.vertSize, g.ulVertSize) << what;
  EXPECT_EQ(p.horzRes, g.ulHorzRes) << what;
  EXPECT_EQ(p.vertRes, g.ulVertRes) << what;
  EXPECT_EQ(p.offsetX, g.ptlPhysOffset.x) << what;
  EXPECT_EQ(p.offsetY, g.ptlPhysOffset.y) << what;
  EXPECT_EQ(p.physWidth, g.szlPhysSize.cx) << what;
  EXPECT_EQ(p.physLength, g.szlPhysSize.cy) << what;
}

// A4 at 600 dpi: 201.6 x 288.6 mm printable (the paper less 4.2 mm each
// side), 4762.2 x 6817.3 dots; the offset 99.2 dots, the paper 4960.6 x
// 7015.7 dots.
constexpr Page kA4At600 = {202, 289, 4762, 6817, 99, 99, 4961, 7016};

class GdiInfoTest : public geotest::GeometryTest {
 protected:
  // The base set-up has to come first, since the settings are written into pdev_.
  void SetUp() override {
    geotest::GeometryTest::SetUp();
    SetSetting(pdev_, tarndraw::fid::kResolution, 600);
    SetSetting(pdev_, tarndraw::fid::kScale, 100);
    SetSetting(pdev_, tarndraw::fid::kColor, DMCOLOR_COLOR);
    // Kept apart from kResolution: the resolution test changes only the setting, so this stays 600
    // there and that test leaves ulLogPixelsX and ulLogPixelsY unchecked.
    pdev_->logPixels = 600;
  }
  // The defaults ask for the full record without user margins. The result is 1 on success and 0 on
  // failure, and the margins come last here but second in gd_FillGdiInfo.
  int Fill(GDIINFO* info, ULONG size = sizeof(GDIINFO), const tarndm::DevmodeMarginRecord* margins = nullptr) {
    return gd_FillGdiInfo(pdev_, margins, size, info);
  }
};

TEST_F(GdiInfoTest, A4At600DpiFieldByField) {
  SetSetting(pdev_, tarndraw::fid::kFullColourPalette, 1);
  SetSetting(pdev_, tarndraw::fid::kColourMode, 1);
  ASSERT_EQ(1, Compute({DM_PAPERSIZE, 9}));
  Buffer b;
  // A fresh state has extVersion 0, so the version checked at the end of the test can only have
  // been set by Fill.
  pdev_->extState = ExtEscapeState{};
  ASSERT_EQ(1, Fill(b.info()));
  const GDIINFO& g = *b.info();
  EXPECT_EQ(0x400u, g.ulVersion);
  EXPECT_EQ(static_cast<ULONG>(DT_RASPRINTER), g.ulTechnology);
  ExpectPage(g, kA4At600, "A4");
  EXPECT_EQ(24u, g.cBitsPixel);
  EXPECT_EQ(1u, g.cPlanes);
  // The 24-bit count is 2^24 - 1, not 2^24.
  EXPECT_EQ(0xFFFFFFu, g.ulNumColors);
  EXPECT_EQ(0u, g.flRaster);
  EXPECT_EQ(600u, g.ulLogPixelsX);
  EXPECT_EQ(600u, g.ulLogPixelsY);
  EXPECT_EQ(0x19F7u, g.flTextCaps);
  EXPECT_EQ(0u, g.ulDACRed);
  EXPECT_EQ(0u, g.ulDACGreen);
  EXPECT_EQ(0u, g.ulDACBlue);
  EXPECT_EQ(600u, g.ulAspectX);
  EXPECT_EQ(600u, g.ulAspectY);
  EXPECT_EQ(848u, g.ulAspectXY);
  EXPECT_EQ(1, g.xStyleStep);
  EXPECT_EQ(1, g.yStyleStep);
  EXPECT_EQ(24, g.denStyleStep);
  EXPECT_EQ(0u, g.ulNumPalReg);
  const COLORINFO& c = g.ciDevice;
  // Rows of x, y and Y in LDECI4, which holds four decimals in an integer: 6380 is 0.6380. The
  // rows must stay in the order of the pointers in got.
  const LDECI4 chroma[7][3] = {{6380, 3350, 0}, {2345, 6075, 0}, {1410, 932, 0}, {2000, 2450, 0},
                               {5210, 2100, 0}, {4750, 5100, 0}, {3127, 3290, 0}};
  const CIECHROMA* got[7] = {&c.Red, &c.Green, &c.Blue, &c.Cyan, &c.Magenta, &c.Yellow, &c.AlignmentWhite};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(chroma[i][0], got[i]->x) << i;
    EXPECT_EQ(chroma[i][1], got[i]->y) << i;
    EXPECT_EQ(chroma[i][2], got[i]->Y) << i;
  }
  // LDECI4 as well: 12500 is a gamma of 1.25, and a dye value of 585 below is 0.0585.
  EXPECT_EQ(12500, c.RedGamma);
  EXPECT_EQ(12500, c.GreenGamma);
  EXPECT_EQ(12500, c.BlueGamma);
  EXPECT_EQ(585, c.MagentaInCyanDye);
  EXPECT_EQ(120, c.YellowInCyanDye);
  EXPECT_EQ(0, c.CyanInMagentaDye);
  EXPECT_EQ(0, c.YellowInMagentaDye);
  EXPECT_EQ(0, c.CyanInYellowDye);
  EXPECT_EQ(10000, c.MagentaInYellowDye);
  EXPECT_EQ(0u, g.ulDevicePelsDPI);
  EXPECT_EQ(0u, g.ulPrimaryOrder);
  EXPECT_EQ(7u, g.ulHTPatternSize);
  EXPECT_EQ(0u, g.ulHTOutputFormat);
  EXPECT_EQ(static_cast<ULONG>(HT_FLAG_HAS_BLACK_DYE), g.flHTFlags);
  // Everything after the halftone flags is zero.
  const auto* tail = reinterpret_cast<const std::uint8_t*>(&g) + offsetof(GDIINFO, ulVRefresh);
  // Goes byte by byte from ulVRefresh to the end, so any padding in the tail has to be zero too.
  for (std::size_t i = 0; i < sizeof(GDIINFO) - offsetof(GDIINFO, ulVRefresh); ++i) EXPECT_EQ(0, tail[i]) << i;
  EXPECT_TRUE(b.UntouchedFrom(sizeof(GDIINFO))) << "written past the record";
  // The last step sets the extension escapes up.
  EXPECT_EQ(tarndraw::kXlProtocol20, pdev_->extState.extVersion);
  EXPECT_EQ(-1, pdev_->extState.ovDuplex);
}

// The bit depth follows the colour setting alone. The palette setting picks between the 24-bit
// count and 16 colours, and mode 2 changes the halftone format, but both act only in colour;
// monochrome reports 1 bit and 2 colours whatever they hold.
TEST_F(GdiInfoTest, ColourSettings) {
  struct Case {
    const char* what;
    std::int16_t color;
    int fullPalette, colourMode;
    ULONG bits, colours, halftoneFormat;
  } cases[] = {
      {"colour, 24-bit count", DMCOLOR_COLOR, 1, 1, 24, 0xFFFFFF, 0},
      {"colour, 16 colours", DMCOLOR_COLOR, 0, 1, 24, 16, 0},
      {"colour, grey mode", DMCOLOR_COLOR, 1, 2, 24, 0xFFFFFF, 2},
      {"monochrome", DMCOLOR_MONOCHROME, 1, 2, 1, 2, 0},
      {"monochrome, colour mode", DMCOLOR_MONOCHROME, 0, 1, 1, 2, 0},
  };
  // The same PDEV serves all rows, so each row writes all three settings; one left out would keep
  // the value of the row before.
  for (const Case& c : cases) {
    SetSetting(pdev_, tarndraw::fid::kColor, c.color);
    SetSetting(pdev_, tarndraw::fid::kFullColourPalette, c.fullPalette);
    SetSetting(pdev_, tarndraw::fid::kColourMode, c.colourMode);
    GDIINFO g{};
    ASSERT_EQ(1, Fill(&g)) << c.what;
    EXPECT_EQ(c.bits, g.cBitsPixel) << c.what;
    EXPECT_EQ(c.colours, g.ulNumColors) << c.what;
    EXPECT_EQ(c.halftoneFormat, g.ulHTOutputFormat) << c.what;
    EXPECT_EQ(1u, g.cPlanes) << c.what;
  }
}

// Every dot value uses the resolution, in both directions.
TEST_F(GdiInfoTest, ResolutionSetsDotsStylesAndHalftonePattern) {
  struct Case {
    std::int16_t dpi;
    // The pattern grows in steps, and the pairs 900/899 and 180/179 sit on both sides of two of
    // them. aspectXY is the diagonal as dpi * 1.414, cut to a whole number: 2400 gives 3393.6 and
    // so 3393, where the exact root would give 3394.
    ULONG pattern, aspectXY;
    // A 25th of the resolution, cut to a whole number: 899 / 25 is 35.96 and gives 35.
    LONG styleStep;
    // Rounded to nearest, unlike the two values above: 201.6 mm at 179 dpi is 1420.7 dots and
    // gives 1421.
    ULONG horzRes, vertRes;
  } cases[] = {
      {2400, 15, 3393, 96, 19049, 27269}, {1800, 13, 2545, 72, 14287, 20452}, {1200, 11, 1696, 48, 9524, 13635},
      {900, 9, 1272, 36, 7143, 10226},    {899, 7, 1271, 35, 7135, 10215},    {600, 7, 848, 24, 4762, 6817},
      {400, 7, 565, 16, 3175, 4545},      {180, 5, 254, 7, 1429, 2045},       {179, 3, 253, 7, 1421, 2034},
  };
  for (const Case& c : cases) {
    SetSetting(pdev_, tarndraw::fid::kResolution, c.dpi);
    GDIINFO g{};
    ASSERT_EQ(1, Fill(&g)) << c.dpi;
    EXPECT_EQ(c.pattern, g.ulHTPatternSize) << c.dpi;
    EXPECT_EQ(c.aspectXY, g.ulAspectXY) << c.dpi;
    EXPECT_EQ(static_cast<ULONG>(c.dpi), g.ulAspectX) << c.dpi;
    EXPECT_EQ(static_cast<ULONG>(c.dpi), g.ulAspectY) << c.dpi;
    EXPECT_EQ(c.styleStep, g.denStyleStep) << c.dpi;
    EXPECT_EQ(c.horzRes, g.ulHorzRes) << c.dpi;
    EXPECT_EQ(c.vertRes, g.ulVertRes) << c.dpi;
    EXPECT_EQ(202u, g.ulHorzSize) << c.dpi;  // millimetres do not change
  }
}

// Millimetres are scaled by 100 / scale; a scale of 0 (or below, which no
// DEVMODE should hold) counts as 100.
TEST_F(GdiInfoTest, ScaleChangesTheMillimetres) {
  struct Case {
    std::int16_t scale;
    // The scale acts on the exact size and rounding comes last: at 50, 201.6 mm becomes 403.2 and
    // gives 403, whereas doubling the rounded 202 would give 404. At 400 it is 50.4 and gives 50.
    ULONG horzSize, vertSize;
  } cases[] = {{100, 202, 289}, {0, 202, 289}, {-50, 202, 289}, {50, 403, 577}, {200, 101, 144}, {400, 50, 72}};
  for (const Case& c : cases) {
    SetSetting(pdev_, tarndraw::fid::kScale, c.scale);
    GDIINFO g{};
    ASSERT_EQ(1, Fill(&g)) << c.scale;
    EXPECT_EQ(c.horzSize, g.ulHorzSize) << c.scale;
    EXPECT_EQ(c.vertSize, g.ulVertSize) << c.scale;
    // The dots stay put: the scale only changes how many millimetres they are said to cover.
    EXPECT_EQ(4762u, g.ulHorzRes) << c.scale;
  }
}

TEST_F(GdiInfoTest, PageOfTheDocumentPaper) {
  struct Case {
    const char* what;
    Ask ask;
    std::int16_t orientation;
    // With this on, the printable area is the whole paper and the offset is 0, so horzRes equals
    // physWidth and vertRes equals physLength.
    int edgeToEdge;
    Page page;
  } cases[] = {
      {"A4", {DM_PAPERSIZE, 9}, kOrientationPortrait, 0, kA4At600},
      // Turned: the offset takes the left and bottom margins, the sizes swap.
      {"A4 landscape", {DM_PAPERSIZE | DM_ORIENTATION, 9}, kOrientationLandscape, 0,
       {289, 202, 6817, 4762, 99, 99, 7016, 4961}},
      {"edge to edge", {DM_PAPERSIZE, 9}, kOrientationPortrait, 1, {210, 297, 4961, 7016, 0, 0, 4961, 7016}},
      {"edge to edge, landscape", {DM_PAPERSIZE | DM_ORIENTATION, 9}, kOrientationLandscape, 1,
       {297, 210, 7016, 4961, 0, 0, 7016, 4961}},
      // Without a paper of the model: the area centred on the paper
      // (202.6 x 288.6 mm printable of 211.1 x 297 mm).
      {"custom size", {DM_PAPERWIDTH | DM_PAPERLENGTH, 256, 2111, 2970}, kOrientationPortrait, 0,
       {203, 289, 4786, 6817, 99, 99, 4987, 7016}},
      {"custom size, edge to edge", {DM_PAPERWIDTH | DM_PAPERLENGTH, 256, 2111, 2970}, kOrientationPortrait, 1,
       {211, 297, 4987, 7016, 0, 0, 4987, 7016}},
  };
  for (const Case& c : cases) {
    // Orientation goes in twice for the turned rows, as a setting here and as DM_ORIENTATION in
    // the request to Compute.
    SetSetting(pdev_, tarndraw::fid::kOrientation, c.orientation);
    SetSetting(pdev_, tarndraw::fid::kEdgeToEdge, c.edgeToEdge);
    ASSERT_EQ(1, Compute(c.ask)) << c.what;
    GDIINFO g{};
    ASSERT_EQ(1, Fill(&g)) << c.what;
    ExpectPage(g, c.page, c.what);
  }
}

// With setting 387 the margin record's margins (left, right, top, bottom)
// apply to the paper they were set for.
TEST_F(GdiInfoTest, CustomMarginsFromTheMarginRecord) {
  // Margins are in tenths of a millimetre: 50 on the left is 5 mm, or 118.1 dots at 600 dpi. The
  // printable width is 210 - 5 - 6 = 199 mm and the height 297 - 7 - 8 = 282 mm.
  const tarndm::DevmodeMarginRecord a4{9, 1, {50, 60, 70, 80}};
  // Differs from the A4 record only in its paper, so the row using it shows that the paper number
  // alone rules the margins out.
  const tarndm::DevmodeMarginRecord a5{11, 1, {50, 60, 70, 80}};
  struct Case {
    const char* what;
    // The user's margins need three things at once: this setting on, a record passed in, and a
    // record for the document's paper. When one is missing the model's own margins apply and the
    // call still succeeds.
    int customMargins;
    const tarndm::DevmodeMarginRecord* margins;
    DWORD fields;
    std::int16_t orientation;
    Page page;
  } cases[] = {
      // 5 mm left, 7 mm top: 118.1 and 165.4 dots; 199 x 282 mm printable.
      {"portrait", 1, &a4, DM_PAPERSIZE, kOrientationPortrait, {199, 282, 4701, 6661, 118, 165, 4961, 7016}},
      // Turned: the bottom margin comes first, the left one on top.
      {"landscape", 1, &a4, DM_PAPERSIZE | DM_ORIENTATION, kOrientationLandscape,
       {282, 199, 6661, 4701, 189, 118, 7016, 4961}},
      {"record of another paper", 1, &a5, DM_PAPERSIZE, kOrientationPortrait, kA4At600},
      {"setting off", 0, &a4, DM_PAPERSIZE, kOrientationPortrait, kA4At600},
      {"no record", 1, nullptr, DM_PAPERSIZE, kOrientationPortrait, kA4At600},
  };
  for (const Case& c : cases) {
    SetSetting(pdev_, tarndraw::fid::kCustomMargins, c.customMargins);
    SetSetting(pdev_, tarndraw::fid::kOrientation, c.orientation);
    ASSERT_EQ(1, Compute({c.fields, 9})) << c.what;
    GDIINFO g{};
    ASSERT_EQ(1, Fill(&g, sizeof g, c.margins)) << c.what;
    ExpectPage(g, c.page, c.what);
  }
}

// The size is a byte limit, not a count of fields: one byte past the start of cBitsPixel writes
// just that byte. Size 0 writes nothing yet returns 1, and a size above the record stops at the
// record's end.
TEST_F(GdiInfoTest, CopiesNoMoreThanTheCallerAsks) {
  struct Case {
    ULONG size;
    std::size_t written;
  } cases[] = {
      {0, 0},
      {offsetof(GDIINFO, cBitsPixel), offsetof(GDIINFO, cBitsPixel)},
      {offsetof(GDIINFO, cBitsPixel) + 1, offsetof(GDIINFO, cBitsPixel) + 1},
      {sizeof(GDIINFO), sizeof(GDIINFO)},
      {sizeof(GDIINFO) + 16, sizeof(GDIINFO)},
  };
  // Reference record, filled from the same PDEV state as the partial copies so that their bytes
  // can be compared directly.
  GDIINFO whole{};
  ASSERT_EQ(1, Fill(&whole));
  for (const Case& c : cases) {
    Buffer b;
    ASSERT_EQ(1, Fill(b.info(), c.size)) << c.size;
    EXPECT_EQ(0, std::memcmp(b.bytes.data(), &whole, c.written)) << c.size;
    EXPECT_TRUE(b.UntouchedFrom(c.written)) << c.size;
  }
}

TEST_F(GdiInfoTest, FailsWithoutThePapersFormOrSizeLimits) {
  Buffer b;
  // The document paper names a form the spooler does not have.
  WCHAR name[32];
  // Saved and put back after the check; otherwise the null-argument call below could fail because
  // of the form name instead.
  std::memcpy(name, pdev_->documentPaper.formName, sizeof name);
  std::memcpy(pdev_->documentPaper.formName, u"Gone", sizeof(u"Gone"));
  EXPECT_EQ(0, Fill(b.info()));
  EXPECT_TRUE(b.UntouchedFrom(0));
  std::memcpy(pdev_->documentPaper.formName, name, sizeof name);

  // Called directly, because Fill cannot pass a null PDEV. A null record and a null PDEV each give
  // 0.
  EXPECT_EQ(0, gd_FillGdiInfo(pdev_, nullptr, sizeof(GDIINFO), nullptr));
  EXPECT_EQ(0, gd_FillGdiInfo(nullptr, nullptr, sizeof(GDIINFO), b.info()));
  EXPECT_TRUE(b.UntouchedFrom(0));

  // A paper whose size limits give no printable size.
  UsePrinter(AddModelPrinter(geotest::Replace(geotest::SampleSource(), "pair @rg_a4      2016 2886 2016 2886",
                                              "pair @rg_a4      0 0 0 0"),
                             "VTQNOLIM", u"No limits"));
  // Set again because UsePrinter has switched to another printer since SetUp ran.
  SetSetting(pdev_, tarndraw::fid::kResolution, 600);
  ASSERT_EQ(1, Compute({DM_PAPERSIZE, 9}));
  pdev_->extState = ExtEscapeState{};
  EXPECT_EQ(0, Fill(b.info()));
  EXPECT_TRUE(b.UntouchedFrom(0));
  // Still 0, so a failed call does not get as far as setting up the extension escapes.
  EXPECT_EQ(0u, pdev_->extState.extVersion);
  ASSERT_EQ(1, Compute({DM_PAPERSIZE, 11}));  // other papers keep theirs
  // Success on the same printer with paper 11 ties the failure above to the A4 limits, not to the
  // changed model as a whole.
  EXPECT_EQ(1, Fill(b.info()));
}

}  // namespace
