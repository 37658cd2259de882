// Pen and brush selection on a page of a real job of the sample printer:
// the ROP, transfer modes and source written for no brush, solid colours
// (gray objects and thresholding included), 1-bit patterns and the
// see-through mesh of a watermark's second pass, read back with the
// decoder; and a writer that fails at each of its calls in turn.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "job_fixture.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_stream.h"
#include "tarndraw/xl_writer.h"
#include "tarnrender/brush.h"
#include "tarnrender/colour.h"

namespace {

using tarnrender::kSelectBoth;
using tarnrender::kSelectBrush;
using tarnrender::kSelectPen;
using Lines = std::vector<std::string>;

// Runs the selection calls on a page of a started job and compares the operators they spool,
// written out as text, with golden lines. A test makes its settings, calls Begin, which leaves a
// marker comment in the stream, makes its selections, and calls Written, which ends the page and
// the job and decodes what follows the marker. Solid, pattern and realised brushes share this path
// through fixtures built on BrushTest. Other tests check the colour conversion, the page's gray or
// colour decision and the realised brush data directly.
constexpr char kMarker[] = "selection";

// "Name Attribute=v,v Attribute=v" with the raster pattern's data as its byte count.
std::string Describe(const tarnpxl::Operator& op) {
  // Attributes keep the order of the stream, so a golden line also fixes their order. Of embedded
  // data just the size is compared: wrong pattern bits of the right length would not show here.
  std::ostringstream out;
  out << op.name;
  for (const tarnpxl::Attribute& a : op.attributes) {
    out << ' ' << a.name << '=';
    for (std::size_t i = 0; i < a.value.items.size(); ++i) out << (i ? "," : "") << a.value.Int(i);
  }
  if (op.hasData) out << " data=" << op.data.size();
  return out.str();
}

// Holds one job with one page and at most one brush. Begin and Written are a pair, and Written can
// be used once, since it ends the job.
class BrushTest : public ddtest::JobTest {
 protected:
  // StartDoc and a begun page, with the settings given before the job.
  bool Begin() {
    if (!StartDoc()) return false;
    // The page start is asked for before the marker is set, which keeps what it writes out of the
    // compared lines.
    if (!job_StartPage(&surface_) || job_EnsurePageStarted(pdev_) != 0) return false;
    return Mark();
  }
  // Can be called again in the middle of a test, to drop from the comparison what was written so
  // far.
  bool Mark() { return xl_Comment(pdev_, kMarker) == 0; }
  // Ends the job and gives what was written after the last marker, up to
  // the page's end.
  Lines Written() {
    // EXPECT and not ASSERT, because the function returns a value and a fatal assertion needs a
    // void function. The job is ended before the spool is read, so that the output is complete.
    EXPECT_TRUE(job_SendPage(&surface_));
    EXPECT_TRUE(EndDoc());
    Lines lines;
    for (const tarnpxl::Operator& op : AfterMarker(Decode(Spooled()), kMarker)) lines.push_back(Describe(op));
    return lines;
  }
  // Keeps the brush for TearDown. A second call in the same test would lose the first one, so
  // tests that need several brushes create and delete them themselves.
  BRUSHOBJ* Solid(ULONG colour) {
    brush_ = tarn_CreateBrush(colour, 0, nullptr);
    return brush_;
  }
  void TearDown() override {
    if (brush_ != nullptr) tarn_DeleteBrush(brush_);
    JobTest::TearDown();
  }
  BRUSHOBJ* brush_ = nullptr;
};

// One row of the selection table. Without `solid` the brush pointer is null, and without `withRop`
// the ROP pointer is null; `colour` and `rop4` are then ignored.
struct SelectCase {
  const char* what;
  std::vector<std::pair<std::uint16_t, std::int64_t>> settings;
  int kind;
  bool solid;
  ULONG colour;
  bool withRop;
  ROP4 rop4;
  Lines written;
};

// Pieces of the pattern goldens.
const Lines kOpaqueTx = {"SetPaintTxMode TxMode=0", "SetSourceTxMode TxMode=0"};
// A transfer mode of 1 is transparent and 0 is opaque. Paint and source modes are written as a
// pair.
const Lines kTransparentTx = {"SetPaintTxMode TxMode=1", "SetSourceTxMode TxMode=1"};
constexpr const char* kBegin8x2 =
    "BeginRastPattern ColorMapping=1 ColorDepth=0 SourceWidth=8 SourceHeight=2 DestinationSize=8,2 "
    "PatternDefineID=0 PatternPersistence=0";
// The source stays 8 x 2 pixels; just the size on the page is halved, from 8,2 to 4,1.
constexpr const char* kBegin8x2Half =
    "BeginRastPattern ColorMapping=1 ColorDepth=0 SourceWidth=8 SourceHeight=2 DestinationSize=4,1 "
    "PatternDefineID=0 PatternPersistence=0";
// Two rows of one byte, each padded to four, give the 8 bytes.
constexpr const char* kRows8x2 = "ReadRastPattern StartLine=0 BlockHeight=2 CompressMode=0 data=8";
// Takes `first` by value, so the shared pieces are not changed. Nested calls put the ROP before
// the transfer modes and the colour after them, the order in which a selection writes them.
Lines With(Lines first, const Lines& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// Both bytes of these ROP4 values hold the same ROP3: 0x5A is 90, 0xFA is 250, and the plain copy
// 0xF0 is 240. The pen rows show 0x5A replaced by the copy while 0xFA is kept; a brush keeps 0x5A.
// Colours have red in the high byte, so 0x102030 is written as 16,32,48. In the setting rows, gray
// choice 2 and threshold choices 2 and 3 act on graphics, while choice 1 of either leaves them
// alone.
const SelectCase kSelectCases[] = {
    {"no brush, no ROP", {}, kSelectBrush, false, 0, false, 0, kOpaqueTx},
    {"no brush, a pen with ROP3 0x5A draws a copy", {}, kSelectPen, false, 0, true, 0x5A5A,
     With({"SetROP ROP3=240"}, kOpaqueTx)},
    {"no brush, a brush keeps ROP3 0x5A", {}, kSelectBrush, false, 0, true, 0x5A5A,
     With({"SetROP ROP3=90"}, kOpaqueTx)},
    {"a pen keeps ROP3 0xFA", {}, kSelectPen, true, 0x0000FF, true, 0xFAFA,
     With(With({"SetROP ROP3=250"}, kOpaqueTx), {"SetColorSpace ColorSpace=2", "SetPenSource RGBColor=0,0,255"})},
    {"the see-through pen outside a watermark: a plain pen", {}, tarnrender::kSelectPenSeeThrough, true, 0x0000FF,
     true, 0x5A5A,
     With(With({"SetROP ROP3=240"}, kOpaqueTx), {"SetColorSpace ColorSpace=2", "SetPenSource RGBColor=0,0,255"})},
    {"a red brush", {}, kSelectBrush, true, 0xFF0000, false, 0,
     With(kOpaqueTx, {"SetColorSpace ColorSpace=2", "SetBrushSource RGBColor=255,0,0"})},
    {"pen and brush", {}, kSelectBoth, true, 0x102030, false, 0,
     With(kOpaqueTx,
          {"SetColorSpace ColorSpace=2", "SetPenSource RGBColor=16,32,48", "SetBrushSource RGBColor=16,32,48"})},
    {"a gray graphics object goes gray", {{tarndraw::fid::kGrayObjects, 2}}, kSelectBoth, true, 0x808080, false, 0,
     With(kOpaqueTx, {"SetColorSpace ColorSpace=1", "SetPenSource GrayLevel=128", "SetBrushSource GrayLevel=128"})},
    {"gray objects off for graphics", {{tarndraw::fid::kGrayObjects, 1}}, kSelectBrush, true, 0x808080, false, 0,
     With(kOpaqueTx, {"SetColorSpace ColorSpace=2", "SetBrushSource RGBColor=128,128,128"})},
    {"a colour is no gray object", {{tarndraw::fid::kGrayObjects, 3}}, kSelectBrush, true, 0x808081, false, 0,
     With(kOpaqueTx, {"SetColorSpace ColorSpace=2", "SetBrushSource RGBColor=128,128,129"})},
    {"thresholding makes a colour black", {{tarndraw::fid::kThresholdObjects, 2}}, kSelectBrush, true, 0xFFFFFE,
     false, 0, With(kOpaqueTx, {"SetColorSpace ColorSpace=2", "SetBrushSource RGBColor=0,0,0"})},
    {"thresholding keeps white", {{tarndraw::fid::kThresholdObjects, 3}}, kSelectBrush, true, 0xFFFFFF, false, 0,
     With(kOpaqueTx, {"SetColorSpace ColorSpace=2", "SetBrushSource RGBColor=255,255,255"})},
    {"text thresholding leaves graphics", {{tarndraw::fid::kThresholdObjects, 1}}, kSelectBrush, true, 0x00FF00,
     false, 0, With(kOpaqueTx, {"SetColorSpace ColorSpace=2", "SetBrushSource RGBColor=0,255,0"})},
};

// Adds the table row to the job fixture; each row runs on a job of its own.
class SelectBrush : public BrushTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(SelectBrush, WritesItsGoldenSequence) {
  const SelectCase& c = GetParam();
  SCOPED_TRACE(c.what);
  // Given before Begin, so that the job starts with them.
  for (const auto& [id, value] : c.settings) ddtest::SetSetting(pdev_, id, value);
  ASSERT_TRUE(Begin());
  BRUSHOBJ* brush = c.solid ? Solid(c.colour) : nullptr;
  // The selection reports success as 1, also where there is no brush and just the modes are
  // written.
  EXPECT_EQ(1, img_SelectBrush(pdev_, c.kind, nullptr, brush, c.withRop ? &c.rop4 : nullptr));
  EXPECT_EQ(c.written, Written());
}
INSTANTIATE_TEST_SUITE_P(Cases, SelectBrush, ::testing::ValuesIn(kSelectCases));

// 1-bit patterns: rows padded to 4 bytes, bit 0 the foreground.
struct PatternCase {
  const char* what;
  std::vector<std::pair<std::uint16_t, std::int64_t>> settings;
  // `kind` says pen, brush or both. `mode` is 1 for an opaque pattern, whose background is
  // painted, and 2 for a transparent one, whose background is left alone.
  int kind, mode;
  ULONG foreground, background;
  // When set, the origin 3,4 is passed and must come back as PatternOrigin; otherwise the pointer
  // is null and the attribute is missing.
  bool withOrigin;
  ULONG width, height;
  std::vector<BYTE> bits;
  // Nonzero marks the pattern as a hatch, which changes its scale on the page, not its rows.
  int hatch;
  Lines written;
};

// 0xAA and 0x55 are complementary, so both bit values occur and the pattern cannot be reduced to a
// solid colour.
const std::vector<BYTE> kChecker = {0xAA, 0, 0, 0, 0x55, 0, 0, 0};
// 9 wide: of the second byte only the first bit belongs to the pattern.
const std::vector<BYTE> kOnes9 = {0xFF, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
// Of 0x1F the top three bits, the ones inside the width, are clear. The five set bits are padding,
// and a test for all zeros must not see them.
const std::vector<BYTE> kZeros3 = {0x1F, 0, 0, 0};                            // 3 wide

// The first rows write a real pattern, the last ones show when none is needed. Palette entry 0 is
// the foreground and entry 1 the background. In transparent mode entry 1 is written as white, so a
// white foreground becomes 254 to stay different from it. Equal colours, or bits of a single
// value, end as a solid source, and a transparent pattern of all ones selects no brush or pen. For
// both kinds the palette is written once but the pattern twice, once for the pen and once for the
// brush.
const PatternCase kPatternCases[] = {
    {"opaque, two colours", {}, kSelectBrush, 1, 0xFF0000, 0x0000FF, true, 8, 2, kChecker, 0,
     With(kOpaqueTx, {"SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=255,0,0,0,0,255", kBegin8x2, kRows8x2,
                      "EndRastPattern", "SetBrushSource PatternSelectID=0 PatternOrigin=3,4"})},
    {"transparent, background white", {}, kSelectPen, 2, 0x00FF00, 0x0000FF, false, 8, 2, kChecker, 0,
     With(kTransparentTx, {"SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=0,255,0,255,255,255", kBegin8x2,
                           kRows8x2, "EndRastPattern", "SetPenSource PatternSelectID=0"})},
    {"transparent, a white foreground is nudged", {}, kSelectBrush, 2, 0xFFFFFF, 0, false, 8, 2, kChecker, 0,
     With(kTransparentTx, {"SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=254,254,254,255,255,255",
                           kBegin8x2, kRows8x2, "EndRastPattern", "SetBrushSource PatternSelectID=0"})},
    {"opaque, gray objects", {{tarndraw::fid::kGrayObjects, 2}}, kSelectBrush, 1, 0x404040, 0xC0C0C0, false, 8, 2,
     kChecker, 0,
     With(kOpaqueTx, {"SetColorSpace ColorSpace=1 PaletteDepth=2 PaletteData=64,192", kBegin8x2, kRows8x2,
                      "EndRastPattern", "SetBrushSource PatternSelectID=0"})},
    {"transparent gray, white foreground", {{tarndraw::fid::kGrayObjects, 3}}, kSelectBrush, 2, 0xFFFFFF, 0, false,
     8, 2, kChecker, 0,
     With(kTransparentTx, {"SetColorSpace ColorSpace=1 PaletteDepth=2 PaletteData=254,255", kBegin8x2, kRows8x2,
                           "EndRastPattern", "SetBrushSource PatternSelectID=0"})},
    {"a hatch at half the pattern resolution's scale", {{tarndraw::fid::kPatternResolution, 600}}, kSelectBrush, 1,
     0xFF0000, 0x0000FF, false, 8, 2, kChecker, 1,
     With(kOpaqueTx, {"SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=255,0,0,0,0,255", kBegin8x2Half,
                      kRows8x2, "EndRastPattern", "SetBrushSource PatternSelectID=0"})},
    {"both: pen, then brush", {}, kSelectBoth, 1, 0xFF0000, 0x0000FF, false, 8, 2, kChecker, 0,
     With(kOpaqueTx, {"SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=255,0,0,0,0,255", kBegin8x2, kRows8x2,
                      "EndRastPattern", "SetPenSource PatternSelectID=0", kBegin8x2, kRows8x2, "EndRastPattern",
                      "SetBrushSource PatternSelectID=0"})},
    {"opaque, same colours", {}, kSelectBrush, 1, 0x123456, 0x123456, false, 8, 2, kChecker, 0,
     With(kOpaqueTx, {"SetColorSpace ColorSpace=2", "SetBrushSource RGBColor=18,52,86"})},
    {"opaque, all ones: the background", {}, kSelectBrush, 1, 0xFF0000, 0x0000FF, false, 9, 2, kOnes9, 0,
     {"SetColorSpace ColorSpace=2", "SetBrushSource RGBColor=0,0,255"}},
    {"opaque, all zeros: the foreground", {}, kSelectBrush, 1, 0xFF0000, 0x0000FF, false, 3, 1, kZeros3, 0,
     {"SetColorSpace ColorSpace=2", "SetBrushSource RGBColor=255,0,0"}},
    {"transparent, all zeros: the foreground", {}, kSelectPen, 2, 0xFF0000, 0x0000FF, false, 3, 1, kZeros3, 0,
     {"SetColorSpace ColorSpace=2", "SetPenSource RGBColor=255,0,0"}},
    {"transparent, all ones: no brush", {}, kSelectBrush, 2, 0xFF0000, 0x0000FF, false, 9, 2, kOnes9, 0,
     {"SetBrushSource NullBrush=0"}},
    {"transparent, all ones: no pen", {}, kSelectPen, 2, 0xFF0000, 0x0000FF, false, 9, 2, kOnes9, 0,
     {"SetPenSource NullPen=0"}},
};

// The same arrangement as SelectBrush, with pattern rows as the parameter.
class MonoPattern : public BrushTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(MonoPattern, WritesItsGoldenSequence) {
  const PatternCase& c = GetParam();
  SCOPED_TRACE(c.what);
  for (const auto& [id, value] : c.settings) ddtest::SetSetting(pdev_, id, value);
  ASSERT_TRUE(Begin());
  // Different x and y, so that swapped coordinates would show in the golden line.
  const POINTL origin{3, 4};
  // The bits go in directly, without a brush object: this covers the pattern writer apart from
  // realisation.
  EXPECT_EQ(1, img_SetMonoPattern(pdev_, c.kind, c.mode, c.foreground, c.background, c.withOrigin ? &origin : nullptr,
                                  c.width, c.height, c.bits.data(), c.hatch));
  EXPECT_EQ(c.written, Written());
}
INSTANTIATE_TEST_SUITE_P(Cases, MonoPattern, ::testing::ValuesIn(kPatternCases));

// Scales are whole numbers of 1200ths of an inch for a pattern pixel. At 300 a brush pixel is 1200
// / 300 = 4 units and a hatch pixel 2; at the device's 600 both are 2. For 1201 the whole-number
// division gives 0, which means no scale. The fixed kind is 48 in all four rows, whatever the
// settings.
TEST_F(BrushTest, PatternScaleFollowsTheResolutionSettings) {
  struct Case {
    std::int64_t deviceResolution, patternResolution, atDevice;
    int hatch, brush, fixed;
  } cases[] = {
      {600, 300, 0, 2, 4, 48},    // 1200 / 300, halved for hatches
      {600, 300, 1, 2, 2, 48},    // the device's resolution, hatches too
      {1200, 0, 0, 1, 1, 48},     // no pattern resolution: the device's
      {600, 1201, 0, 0, 0, 48},   // finer than the units: no scale
  };
  for (const Case& c : cases) {
    // All three settings are set again in each round, because values of the round before would
    // otherwise stay in force. No job is started here: the scale is worked out from the settings
    // alone.
    ddtest::SetSetting(pdev_, tarndraw::fid::kResolution, c.deviceResolution);
    ddtest::SetSetting(pdev_, tarndraw::fid::kPatternResolution, c.patternResolution);
    ddtest::SetSetting(pdev_, tarndraw::fid::kPatternAtDeviceResolution, c.atDevice);
    EXPECT_EQ(c.hatch, path_PatternScale(pdev_, tarnrender::kPatternHatch)) << c.patternResolution;
    EXPECT_EQ(c.brush, path_PatternScale(pdev_, tarnrender::kPatternBrush)) << c.patternResolution;
    EXPECT_EQ(c.fixed, path_PatternScale(pdev_, tarnrender::kPatternFixed)) << c.patternResolution;
  }
}

// A pattern whose size on the page cannot be told (or written) is refused
// before anything is written.
TEST_F(BrushTest, APatternWithoutAScaleOrTooLargeIsRefused) {
  ASSERT_TRUE(Begin());
  // Changed while the page is open. 1200 / 1201 is 0, so the pattern has no size on the page.
  ddtest::SetSetting(pdev_, tarndraw::fid::kPatternResolution, 1201);
  const POINTL origin{0, 0};
  EXPECT_EQ(0, img_SetMonoPattern(pdev_, kSelectBrush, 1, 0xFF0000, 0xFF, &origin, 8, 2, kChecker.data(), 0));
  ddtest::SetSetting(pdev_, tarndraw::fid::kPatternResolution, 150);  // patterns drawn 4 times as wide
  // 16400 pixels are 2050 bytes, padded to 2052, for two rows. The buffer is large enough, so a
  // refusal comes from the size on the page and not from the data.
  std::vector<BYTE> wide(2 * 2052, 0x55);
  // Four times 16400 is 65600, more than 16 bits hold. Four times 16383 is 65532, which still
  // fits, so the next call succeeds.
  EXPECT_EQ(0, img_SetMonoPattern(pdev_, kSelectBrush, 1, 0xFF0000, 0xFF, &origin, 16400, 2, wide.data(), 0));
  EXPECT_EQ(1, img_SetMonoPattern(pdev_, kSelectBrush, 1, 0xFF0000, 0xFF, &origin, 16383, 1, wide.data(), 0));
  // The accepted pattern has written its operators, so a new marker is set after it. The empty
  // result at the end speaks for the three refusals that follow: no bits, an unknown mode and an
  // unknown kind.
  ASSERT_TRUE(Mark());
  EXPECT_EQ(0, img_SetMonoPattern(pdev_, kSelectBrush, 1, 0xFF0000, 0xFF, &origin, 8, 2, nullptr, 0));
  EXPECT_EQ(0, img_SetMonoPattern(pdev_, kSelectBrush, 3, 0xFF0000, 0xFF, &origin, 8, 2, kChecker.data(), 0));
  EXPECT_EQ(0, img_SetMonoPattern(pdev_, 4, 1, 0xFF0000, 0xFF, &origin, 8, 2, kChecker.data(), 0));
  EXPECT_EQ(Lines{}, Written());
}

// A watermark drawn twice: the first pass knocks a black mesh into the
// page, the second adds the see-through colour (setting 301, the stamp's
// COLORREF: red in its low byte) where the mesh is set; the brush's own
// colour is not used.
TEST_F(BrushTest, SeeThroughWatermarkPassesDrawTheMesh) {
  // The stamp's settings come before Begin, as the annotation pass checked below belongs to a job
  // that has a watermark.
  ddtest::SetSettingText(pdev_, tarndraw::fid::kStampName, u"DRAFT");
  ddtest::SetSettingText(pdev_, tarndraw::fid::kStampText, u"Arial");
  ddtest::SetSetting(pdev_, tarndraw::fid::kAnnotateTextTwice, 1);
  ddtest::SetSetting(pdev_, tarndraw::fid::kSeeThroughColour, 0x000080FF);  // orange: red 255, green 128
  ASSERT_TRUE(Begin());
  ASSERT_EQ(0, gd_SetAnnotationMode(pdev_, 1, 0));
  // Confirms that the pass is on; outside it a see-through kind is treated as a plain one, and the
  // golden lines below would not apply.
  ASSERT_EQ(1, job_IsAnnotationPass(pdev_));
  // Blue, a colour that appears in neither pass: a 0,0,255 in the output would mean that the
  // brush's own colour was used.
  BRUSHOBJ* brush = Solid(0x0000FF);
  // Set after the mode switch, so the comparison starts with the first of the two selections.
  ASSERT_TRUE(Mark());
  EXPECT_EQ(1, img_SelectBrush(pdev_, kSelectBrush, nullptr, brush, nullptr));
  EXPECT_EQ(1, img_SelectBrush(pdev_, tarnrender::kSelectBrushSeeThrough, nullptr, brush, nullptr));
  ASSERT_EQ(0, gd_SetAnnotationMode(pdev_, 0, 0));
  // Both passes use the same 8 x 8 mesh, so the colour of the second falls on the pixels blackened
  // by the first.
  const std::string mesh = "BeginRastPattern ColorMapping=1 ColorDepth=0 SourceWidth=8 SourceHeight=8 "
                           "DestinationSize=8,8 PatternDefineID=0 PatternPersistence=0";
  // Eight rows of one byte, padded to four: 32 bytes.
  const std::string rows = "ReadRastPattern StartLine=0 BlockHeight=8 CompressMode=0 data=32";
  // ROP3 160 is 0xA0, pattern AND page: black mesh pixels clear the page and white ones keep it.
  // ROP3 250 is 0xFA, pattern OR page: on the cleared pixels the colour 255,128,0 comes out as it
  // is, and the black second entry changes nothing. That is why the second palette entry is white
  // in the first pass and black in the second. The transfer modes go to 1 before the ROP and back
  // to 0 after it in both passes.
  EXPECT_EQ((Lines{"SetPaintTxMode TxMode=1", "SetSourceTxMode TxMode=1", "SetROP ROP3=160", "SetPaintTxMode TxMode=0",
                   "SetSourceTxMode TxMode=0",
                   "SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=0,0,0,255,255,255",
                   mesh, rows, "EndRastPattern", "SetBrushSource PatternSelectID=0",
                   "SetPaintTxMode TxMode=1", "SetSourceTxMode TxMode=1", "SetROP ROP3=250", "SetPaintTxMode TxMode=0",
                   "SetSourceTxMode TxMode=0", "SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=255,128,0,0,0,0",
                   mesh, rows, "EndRastPattern", "SetBrushSource PatternSelectID=0"}),
            Written());
}

// A pattern brush the engine cannot give a realisation of (the driver
// refused it) selects nothing; unknown kinds and a missing PDEV neither.
TEST_F(BrushTest, UnrealisedBrushesAndUnknownKindsSelectNothing) {
  ASSERT_TRUE(Begin());
  // Marked as not solid but created without a source, so there is neither a colour nor a way to
  // get a realisation.
  BRUSHOBJ* brush = Solid(TARN_NOT_SOLID);  // no source to realise it
  const ROP4 rop4 = 0xAAF0;
  EXPECT_EQ(0, img_SelectBrush(pdev_, kSelectBrush, nullptr, brush, &rop4));
  EXPECT_EQ(0, img_SelectBrush(pdev_, kSelectBrush, nullptr, brush, nullptr));
  EXPECT_EQ(0, img_SelectBrush(pdev_, 4, nullptr, nullptr, nullptr));  // no such kind
  EXPECT_EQ(0, img_SelectBrush(nullptr, kSelectBrush, nullptr, nullptr, nullptr));
  // The lower-level calls refuse a missing PDEV and kinds 0 and 4 themselves; they do not rely on
  // img_SelectBrush having checked.
  EXPECT_EQ(0, img_SetSeeThroughPattern(nullptr, kSelectBrush, 0, 1));
  EXPECT_EQ(0, img_SetSeeThroughPattern(pdev_, 0, 0, 1));
  EXPECT_EQ(0, img_SetSolidSource(pdev_, 0, 4, 0));
  // Not even the ROP or the transfer modes may appear: the brush and the kind are settled before
  // the first write.
  EXPECT_EQ(Lines{}, Written());
}

// Text objects go gray by their own choice (setting 455: 1 or 3).
TEST_F(BrushTest, TextColoursFollowTheTextChoice) {
  // Choice 1 turns gray text objects gray and leaves graphics objects in colour.
  ddtest::SetSetting(pdev_, tarndraw::fid::kGrayObjects, 1);
  ASSERT_TRUE(Begin());
  // The last argument tells text (1) from graphics (0). The same gray 0x333333 is thus written
  // once as gray level 51 and once as 51,51,51, with a change of colour space between them.
  EXPECT_EQ(1, img_SetSolidSource(pdev_, 0x333333, kSelectBrush, 1));
  EXPECT_EQ(1, img_SetSolidSource(pdev_, 0x333333, kSelectPen, 0));
  EXPECT_EQ((Lines{"SetColorSpace ColorSpace=1", "SetBrushSource GrayLevel=51", "SetColorSpace ColorSpace=2",
                   "SetPenSource RGBColor=51,51,51"}),
            Written());
}

// --- the colour steps of text and graphics objects ------------------------------------------------

struct StepCase {
  // One row of the conversion table: the settings, what is known of the page, the pixels, and what
  // must come out.
  const char* what;
  std::int64_t colourMode, grayChoice, threshold;
  // 1 for a graphics object, 0 for text. The gray and threshold choices are matched against it: 1
  // covers text, 2 graphics, 3 both.
  int graphics;
  // What is already known of the pixels: in the rows below 2 is taken as gray without a look at
  // them, 1 stands for colour, and with 4 they are examined.
  std::uint32_t pageFlag;
  // When 1, a page flag that says colour is believed; when 0, the pixels are examined all the
  // same.
  int scanFlag;
  std::vector<BYTE> pixels;  // blue, green, red
  // 1 when three bytes are kept for each pixel, 2 when the output is one gray byte for each.
  int result;
  std::vector<BYTE> out;
};

// Gray is decided for the whole run: `mixed` starts with a gray pixel, but its second one keeps
// all of it in three bytes. The row with page flag 2 shows the trust in the flag, as the coloured
// pixel 0, 128, 255 is reduced to 127. Thresholding comes after the gray step, so 0x40 and 0xFF
// first become single bytes and then 0 and 0xFF.
TEST_F(BrushTest, ObjectColourStepsFollowTheSettings) {
  const std::vector<BYTE> grays = {0x40, 0x40, 0x40, 0xFF, 0xFF, 0xFF};
  const std::vector<BYTE> mixed = {0x40, 0x40, 0x40, 0x00, 0x80, 0xFF};
  const std::vector<BYTE> nearWhite = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const std::vector<BYTE> grayOut = {0x40, 0xFF};
  const StepCase cases[] = {
      {"no steps: copied", 2, 0, 0, 1, 4, 0, mixed, 1, mixed},
      {"gray graphics", 2, 2, 0, 1, 4, 0, grays, 2, grayOut},
      {"gray choice 3 covers graphics", 2, 3, 0, 1, 4, 0, grays, 2, grayOut},
      {"gray choice 1 is text only", 2, 1, 0, 1, 4, 0, grays, 1, grays},
      {"gray text", 2, 1, 0, 0, 4, 0, grays, 2, grayOut},
      {"gray choice 2 is graphics only", 2, 2, 0, 0, 4, 0, grays, 1, grays},
      {"choice 4 and above: off", 2, 4, 0, 1, 4, 0, grays, 1, grays},
      {"a gray job keeps three bytes", 1, 3, 0, 1, 4, 0, grays, 1, grays},
      {"a colour is not gray", 2, 2, 0, 1, 4, 0, mixed, 1, mixed},
      {"a page flag of exact gray is trusted", 2, 2, 0, 1, 2, 0, mixed, 2, {0x40, 127}},
      {"a colour page flag is trusted when asked", 2, 2, 0, 1, 1, 1, grays, 1, grays},
      {"a colour page flag is checked again", 2, 2, 0, 1, 1, 0, grays, 2, grayOut},
      {"graphics threshold", 2, 0, 2, 1, 4, 0, nearWhite, 1, {0, 0, 0, 0xFF, 0xFF, 0xFF}},
      {"threshold 3 covers text", 2, 0, 3, 0, 4, 0, nearWhite, 1, {0, 0, 0, 0xFF, 0xFF, 0xFF}},
      {"text threshold leaves graphics", 2, 0, 1, 1, 4, 0, nearWhite, 1, nearWhite},
      {"gray, then threshold", 2, 2, 2, 1, 4, 0, grays, 2, {0x00, 0xFF}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Written for each row, zeros included, so that no choice is left over from the row before.
    ddtest::SetSetting(pdev_, tarndraw::fid::kColourMode, c.colourMode);
    ddtest::SetSetting(pdev_, tarndraw::fid::kGrayObjects, c.grayChoice);
    ddtest::SetSetting(pdev_, tarndraw::fid::kThresholdObjects, c.threshold);
    // A copy, because the function takes a pointer to the flag and the rows are const.
    std::uint32_t flag = c.pageFlag;
    // The filler 0xEE occurs in none of the expected results, so a byte that was not written shows
    // up.
    std::vector<BYTE> out(c.pixels.size(), 0xEE);
    const ULONG width = static_cast<ULONG>(c.pixels.size() / 3);
    EXPECT_EQ(c.result, clr_ConvertGraphicsColours(nullptr, &flag, pdev_, c.pixels.data(), out.data(), width, 1,
                                                   c.graphics, c.scanFlag));
    // A gray result fills just the first `width` bytes of a buffer made for three times as many;
    // the rest is cut off before the comparison.
    out.resize(c.result == tarnrender::kConvertedGray ? width : width * 3);
    EXPECT_EQ(c.out, out);
  }
  std::vector<BYTE> out(3);
  // Missing pixels, output or PDEV give -1, which no converted run returns here. The page flag is
  // null in these calls as well.
  EXPECT_EQ(-1, clr_ConvertGraphicsColours(nullptr, nullptr, pdev_, nullptr, out.data(), 1, 1, 1, 0));
  EXPECT_EQ(-1, clr_ConvertGraphicsColours(nullptr, nullptr, pdev_, grays.data(), nullptr, 1, 1, 1, 0));
  EXPECT_EQ(-1, clr_ConvertGraphicsColours(nullptr, nullptr, nullptr, grays.data(), out.data(), 1, 1, 1, 0));
}

// Watermarks and annotations keep their colours: no gray step, no threshold.
TEST_F(BrushTest, AnnotationObjectsGetNoSteps) {
  ddtest::SetSettingText(pdev_, tarndraw::fid::kStampName, u"DRAFT");
  ddtest::SetSettingText(pdev_, tarndraw::fid::kStampText, u"Arial");
  // Choice 3 covers text and graphics in both settings, so the steps would act on either kind of
  // object if the pass did not hold them off.
  ddtest::SetSetting(pdev_, tarndraw::fid::kGrayObjects, 3);
  ddtest::SetSetting(pdev_, tarndraw::fid::kThresholdObjects, 3);
  ASSERT_TRUE(Begin());
  // One pixel for each step: an exact gray, and a near white that thresholding would turn black.
  const std::vector<BYTE> pixels = {0x40, 0x40, 0x40, 0xFE, 0xFF, 0xFF};
  std::vector<BYTE> out(6);
  std::uint32_t flag = tarnrender::kScanNotExamined;
  ASSERT_EQ(0, gd_SetAnnotationMode(pdev_, 1, 0));
  for (int graphics : {0, 1}) {
    // Unchanged bytes and the result 1 show a plain copy, for text and for graphics.
    EXPECT_EQ(1, clr_ConvertGraphicsColours(nullptr, &flag, pdev_, pixels.data(), out.data(), 2, 1, graphics, 0));
    EXPECT_EQ(pixels, out);
  }
  ASSERT_EQ(0, gd_SetAnnotationMode(pdev_, 0, 0));
  // The same call after the pass turns both pixels black. The result is still 1, since 0xFE, 0xFF,
  // 0xFF is not gray and the run keeps three bytes. This proves that the settings were in force
  // all along.
  EXPECT_EQ(1, clr_ConvertGraphicsColours(nullptr, &flag, pdev_, pixels.data(), out.data(), 2, 1, 0, 0));
  EXPECT_EQ(std::vector<BYTE>(6, 0), out);  // thresholded outside the pass
}

// Works in place; the arguments are the pixel count and the bytes per pixel. With three bytes all
// of them must be 255: 255, 254, 255 becomes black as a whole, not just in the byte that differs.
// With one byte, 254 already turns to 0.
TEST(ThresholdWhite, OnlyWhiteStaysWhite) {
  std::vector<BYTE> rgb = {254, 255, 255, 255, 255, 255, 0, 0, 0, 255, 254, 255, 12, 200, 99};
  clr_ThresholdWhite(rgb.data(), 5, 3);
  EXPECT_EQ((std::vector<BYTE>{0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0}), rgb);
  std::vector<BYTE> gray = {255, 254, 0, 128};
  clr_ThresholdWhite(gray.data(), 4, 1);
  EXPECT_EQ((std::vector<BYTE>{255, 0, 0, 0}), gray);
}

// --- page colour decided by what is drawn -------------------------------------------------------

struct PageColourCase {
  // One page of a job that all rows share. The hint is the colour comment expected for that page.
  const char* what;
  std::int64_t autoDetect;
  std::vector<ULONG> brushes;  // one solid brush each, drawn on the page
  const char* hint;            // the page's colour comment
};

// Pages whose colour is decided per page are held back until their first
// non-gray object or their end; the page begin then says gray (01) or
// colour (03).
TEST_F(BrushTest, EachPageIsMarkedByItsFirstColour) {
  // 0x646860 is 100, 104, 96, so its channels lie up to 8 apart. The exact test calls that a
  // colour, automatic detection still a gray. A page with nothing drawn ends as gray, and a later
  // black does not undo a colour.
  const PageColourCase cases[] = {
      {"grays only", 0, {0x000000, 0x808080, 0xFFFFFF}, "QVPC=01"},
      {"a colour after grays", 0, {0x808080, 0x0000FF, 0x000000}, "QVPC=03"},
      {"a near gray, exact test", 0, {0x646860}, "QVPC=03"},
      {"a near gray, automatic detection", 1, {0x646860}, "QVPC=01"},
      {"nothing drawn", 0, {}, "QVPC=01"},
  };
  // Colour mode 0 leaves the decision to the pages; the tests for open pages depend on it.
  ddtest::SetSetting(pdev_, tarndraw::fid::kColourMode, 0);
  ddtest::SetSetting(pdev_, tarndraw::fid::kAutoColourDetect, 1);
  ASSERT_TRUE(StartDoc());
  for (const PageColourCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The pages belong to one running job, so the detection choice is changed in the job's
    // settings between them. It must be set before the page starts.
    pdev_->jobSettings.autoColourDetect = static_cast<std::uint32_t>(c.autoDetect);
    ASSERT_TRUE(job_StartPage(&surface_));
    ASSERT_EQ(0, job_EnsurePageStarted(pdev_));
    for (ULONG colour : c.brushes) {
      // Created and deleted inside the loop, because Solid keeps a single brush for TearDown.
      BRUSHOBJ* brush = tarn_CreateBrush(colour, 0, nullptr);
      EXPECT_EQ(1, img_SelectBrush(pdev_, kSelectBrush, nullptr, brush, nullptr));
      tarn_DeleteBrush(brush);
      // Asked again after each brush: it must succeed both while the page is still held back and
      // once its colour has settled it.
      ASSERT_EQ(0, job_EnsurePageStarted(pdev_));
    }
    ASSERT_TRUE(job_SendPage(&surface_));
  }
  ASSERT_TRUE(EndDoc());
  // Other comments in the stream are left out by the prefix. Comparing the whole lists also
  // catches a page with no hint or with two.
  Lines hints;
  for (const std::string& text : Comments(Decode(Spooled())))
    if (text.rfind("QVPC=", 0) == 0) hints.push_back(text);
  Lines expected;
  for (const PageColourCase& c : cases) expected.push_back(c.hint);
  EXPECT_EQ(expected, hints);
}

// With the page colour table on, the page's distinct colours are counted
// for its hint, also after the first colour has settled the page.
TEST_F(BrushTest, ThePageTableCountsEveryBrushColour) {
  // All four settings must be in place before Begin; the check of `enabled` below confirms that
  // the table was switched on for this page.
  ddtest::SetSetting(pdev_, tarndraw::fid::kColourMode, 0);
  ddtest::SetSetting(pdev_, tarndraw::fid::kColourTableDetectOption, 1);
  ddtest::SetSetting(pdev_, tarndraw::fid::kColourTableDetectDevice, 1);
  ddtest::SetSetting(pdev_, tarndraw::fid::kColourTableSettings, 4);  // capacity 4, every colour but white
  ASSERT_TRUE(Begin());
  ASSERT_EQ(1, pdev_->job.pageColourTable.enabled);
  // White comes first and is not counted, and red comes twice but counts once, which leaves three
  // colours. Red settles the page as coloured, so blue shows that counting goes on after that.
  for (ULONG colour : {0xFFFFFFu, 0x000000u, 0xFF0000u, 0x0000FFu, 0xFF0000u}) {
    BRUSHOBJ* brush = tarn_CreateBrush(colour, 0, nullptr);
    EXPECT_EQ(1, img_SelectBrush(pdev_, kSelectBoth, nullptr, brush, nullptr));
    tarn_DeleteBrush(brush);
  }
  EXPECT_EQ(tarndraw::kPageColourColour, pdev_->job.pageColourState);
  std::uint8_t code = 0;
  ASSERT_EQ(0, clr_ColourSpaceCode(&pdev_->job.pageColourTable, xlenum::kRGB, &code));
  // Read while the page is still open, straight from its table, before the page is sent.
  EXPECT_EQ(0x32, code);  // black, red and blue
  EXPECT_TRUE(job_SendPage(&surface_));
  EXPECT_TRUE(EndDoc());
}

// On a page whose colour is still open, a colour that cannot be reported
// (no page colour flag) fails the selection before anything is written.
TEST_F(BrushTest, AColourThatCannotBeTrackedFailsTheSelection) {
  // Leaves the page's colour open, which the next check confirms; on a settled page the missing
  // flag would not be put to the test.
  ddtest::SetSetting(pdev_, tarndraw::fid::kColourMode, 0);
  ASSERT_TRUE(Begin());
  ASSERT_EQ(0, job_IsPageColourSettled(pdev_));
  // Kept so that it can be put back: the last selection needs it, and so does the check of its
  // value.
  std::uint32_t* flag = pdev_->render.pageColourFlag;
  pdev_->render.pageColourFlag = nullptr;
  BRUSHOBJ* brush = Solid(0x00FF00);
  ASSERT_TRUE(Mark());
  // Both the solid source and the pattern must report their colours, so each has to fail without
  // the flag.
  EXPECT_EQ(0, img_SetSolidSource(pdev_, 0x00FF00, kSelectBrush, 0));
  EXPECT_EQ(0, img_SetMonoPattern(pdev_, kSelectBrush, 1, 0xFF, 0xFF00, nullptr, 8, 2, kChecker.data(), 0));
  // A failed selection must not settle the page either, or a colour that was not written would
  // decide its hint.
  EXPECT_EQ(0, job_IsPageColourSettled(pdev_));
  pdev_->render.pageColourFlag = flag;
  // With the flag back, the same green works, marks the flag as colour and settles the page.
  EXPECT_EQ(1, img_SelectBrush(pdev_, kSelectBrush, nullptr, brush, nullptr));
  EXPECT_EQ(tarnrender::kScanColour, *flag);
  EXPECT_EQ(tarndraw::kPageColourColour, pdev_->job.pageColourState);
  // All of it from the last selection: the failed ones wrote nothing.
  EXPECT_EQ((Lines{"SetPaintTxMode TxMode=0", "SetSourceTxMode TxMode=0", "SetColorSpace ColorSpace=2",
                   "SetBrushSource RGBColor=0,255,0"}),
            Written());
}

// Every write of a selection counts: with the spooler refusing and room in
// the stream's buffer for only the first bytes of a selection, the write
// that does not fit fails, and so does the selection, wherever it stops.
TEST_F(BrushTest, AWriterFailingAtEachCallInTurnFailsTheSelection) {
  // Makes the third call below write a gray level instead of an RGB colour, so the gray path is
  // tried as well.
  ddtest::SetSetting(pdev_, tarndraw::fid::kGrayObjects, 2);
  ASSERT_TRUE(Begin());
  BRUSHOBJ* brush = Solid(0x00C000);
  const ROP4 rop4 = 0x5A5A;
  const POINTL origin{5, 6};
  // A name for the trace and a selection that can be repeated. The lambdas hold references to the
  // locals above, which outlive the loop.
  struct Call {
    const char* what;
    std::function<int()> run;
  } calls[] = {
      {"no brush, a ROP", [&] { return img_SelectBrush(pdev_, kSelectPen, nullptr, nullptr, &rop4); }},
      {"a solid pen and brush", [&] { return img_SelectBrush(pdev_, kSelectBoth, &origin, brush, &rop4); }},
      {"a gray pen and brush", [&] { return img_SetSolidSource(pdev_, 0x808080, kSelectBoth, 0); }},
      {"an opaque pattern for both",
       [&] { return img_SetMonoPattern(pdev_, kSelectBoth, 1, 0xFF, 0xFF00, &origin, 8, 2, kChecker.data(), 0); }},
      {"a transparent pattern",
       [&] { return img_SetMonoPattern(pdev_, kSelectPen, 2, 0xFF, 0xFF00, nullptr, 8, 2, kChecker.data(), 1); }},
      {"no pen for a transparent blank",
       [&] { return img_SetMonoPattern(pdev_, kSelectPen, 2, 0xFF, 0xFF00, nullptr, 9, 2, kOnes9.data(), 0); }},
      {"the see-through mesh", [&] { return img_SetSeeThroughPattern(pdev_, kSelectBoth, 0xFF8000, 1); }},
  };
  XlOutputStream* stream = pdev_->stream;
  // Empties the stream's buffer first, because the test then sets its fill level by hand.
  ASSERT_EQ(0, spl_Flush(stream));
  for (const Call& call : calls) {
    SCOPED_TRACE(call.what);
    // The whole selection's bytes, with the printer's state forgotten.
    ASSERT_EQ(0, xl_InvalidateStateCache(pdev_));
    // From zero the fill level after the call is the number of bytes that the selection wrote.
    // This first run is made while the spooler still accepts data.
    stream->fill = 0;
    ASSERT_EQ(1, call.run());
    const std::uint32_t total = stream->fill;
    ASSERT_GT(total, 0u);
    stream->sendFailed = 1;  // from now on the spooler takes nothing
    // Tries each shortage in turn. If a selection takes 40 bytes, room runs from 0 to 39, so the
    // write that fails moves from the first one to the last.
    for (std::uint32_t room = 0; room < total; ++room) {
      // Needed before each run: with the printer's state remembered, a repeated mode or colour
      // could be left out, and the selection would take fewer bytes than `total`.
      ASSERT_EQ(0, xl_InvalidateStateCache(pdev_));
      stream->fill = tarndraw::kStreamBufferSize - room;
      EXPECT_EQ(0, call.run()) << "room for " << room << " of " << total << " bytes";
    }
    ASSERT_EQ(0, xl_InvalidateStateCache(pdev_));
    // With room for exactly `total` bytes the call succeeds although the spooler still refuses. So
    // the failures above come from the missing room and nothing else.
    stream->fill = tarndraw::kStreamBufferSize - total;
    EXPECT_EQ(1, call.run());
    stream->sendFailed = 0;
  }
  // The buffer now holds pieces of selections; they are dropped so that the end of the job does
  // not send them.
  stream->fill = 0;
}

// --- realised brushes ------------------------------------------------------------------------

// A hatch or pattern brush whose realisation the engine asks of the driver
// (img_RealizeBrush) the first time the brush is selected.
class RealizedBrushTest : public BrushTest {
 protected:
  // The context handed to the brush's callback: it leads back to the fixture and counts how often
  // a realisation is asked for.
  struct Source {
    RealizedBrushTest* test;
    int calls = 0;
  };
  // A pattern bitmap of `format` whose rows (top first, `rowBytes` each in
  // `rows`) are written through pvScan0 and lDelta; bottom-up unless `topDown`.
  SURFOBJ* Bitmap(ULONG format, LONG width, LONG height, const std::vector<BYTE>& rows, bool topDown = true) {
    // Stride 0 and null bits leave the row layout and the memory to the engine, so rows have to be
    // placed by its own lDelta.
    bitmap_ = EngCreateBitmap(SIZEL{width, height}, 0, format, topDown ? BMF_TOPDOWN : 0, nullptr);
    if (bitmap_ == nullptr) return nullptr;
    SURFOBJ* so = EngLockSurface(bitmap_);
    // The row size comes from the data, so `rows` must hold the same number of bytes for each of
    // the `height` rows.
    const std::size_t rowBytes = rows.size() / static_cast<std::size_t>(height);
    // pvScan0 is the top row in both orders. For a bottom-up bitmap lDelta is negative, and the
    // signed product steps backwards through memory.
    for (LONG y = 0; y < height; ++y)
      std::memcpy(static_cast<BYTE*>(so->pvScan0) + static_cast<std::ptrdiff_t>(y) * so->lDelta,
                  rows.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
    return so;
  }
  // A translation by table: a pixel of value v has the colour of entry v. The fixture holds one
  // translation at a time, and a second call would lose the first.
  XLATEOBJ* Table(std::vector<ULONG> colours) {
    xlate_ = tarn_CreateXlate(PAL_INDEXED, static_cast<ULONG>(colours.size()), colours.data(), 0, 0, 0, PAL_BGR);
    return xlate_;
  }
  // A translation by colour masks. It has no entries, so a brush realised with it keeps no
  // palette.
  XLATEOBJ* Fields(FLONG red, FLONG green, FLONG blue) {
    xlate_ = tarn_CreateXlate(PAL_BITFIELDS, 0, nullptr, red, green, blue, PAL_BGR);
    return xlate_;
  }
  // Nothing is realised here. Pattern, translation and hatch number are stored in the fixture
  // because the callback needs them later, when the brush is first selected.
  BRUSHOBJ* Brush(SURFOBJ* pattern, XLATEOBJ* xlate, ULONG hatch) {
    pattern_ = pattern;
    hatch_ = hatch;
    xlateUsed_ = xlate;
    // The lambda captures nothing, so it can serve as a plain function pointer; what it needs
    // comes in through `context`.
    const TarnBrushSource source{&source_, [](void* context, BRUSHOBJ* brush) -> BOOL {
                                   auto* s = static_cast<Source*>(context);
                                   ++s->calls;
                                   return img_RealizeBrush(brush, &s->test->surface_, s->test->pattern_, nullptr,
                                                           s->test->xlateUsed_, s->test->hatch_);
                                 }};
    brush_ = tarn_CreateBrush(TARN_NOT_SOLID, 0, &source);
    return brush_;
  }
  // A hatch's pattern surface: the engine hands one with every hatch.
  BRUSHOBJ* Hatch(ULONG style, ULONG foreground, ULONG background) {
    // Entry 0 is the background and entry 1 the foreground. The pattern's bits are all zero and do
    // not show in the output, as the rows of a hatch come from its style.
    return Brush(Bitmap(BMF_1BPP, 8, 8, std::vector<BYTE>(8, 0)), Table({background, foreground}), style);
  }
  void TearDown() override {
    // The null checks let a test free these itself, as long as it clears the pointer. The brush is
    // deleted last, by the base class.
    if (xlate_ != nullptr) tarn_DeleteXlate(xlate_);
    if (bitmap_ != nullptr) EngDeleteSurface(bitmap_);
    BrushTest::TearDown();
  }
  Source source_{this};
  HBITMAP bitmap_ = nullptr;
  XLATEOBJ* xlate_ = nullptr;
  SURFOBJ* pattern_ = nullptr;
  XLATEOBJ* xlateUsed_ = nullptr;
  ULONG hatch_ = 0;
};

// Builds the golden line for patterns of any size. Depth 0, 1 and 2 stand for 1, 4 and 8 bits;
// `dw` and `dh` are the size on the page.
std::string RastPattern(int mapping, int depth, int w, int h, int dw, int dh) {
  std::ostringstream out;
  out << "BeginRastPattern ColorMapping=" << mapping << " ColorDepth=" << depth << " SourceWidth=" << w
      << " SourceHeight=" << h << " DestinationSize=" << dw << ',' << dh << " PatternDefineID=0 PatternPersistence=0";
  return out.str();
}
// `bytes` is the size of all rows together, with their padding where they have any.
std::string RastRows(int h, int bytes) {
  return "ReadRastPattern StartLine=0 BlockHeight=" + std::to_string(h) +
         " CompressMode=0 data=" + std::to_string(bytes);
}

// Every hatch: 16 x 16, rows of 4 bytes of which 2 are used, lines two
// pixels wide drawn by clear bits.
TEST(HatchPatterns, DrawTheirLinesTwoPixelsWide) {
  // The leftmost pixel is the top bit of its byte: column 9 is bit 0x40 of the row's second byte.
  auto clear = [](std::uint32_t style, std::uint32_t r, std::uint32_t c) {
    const BYTE* rows = img_HatchPattern(style);
    return (rows[r * 4 + c / 8] & (0x80 >> (c % 8))) == 0;
  };
  // Works the lines out from row and column, independently of the stored tables. The diagonals
  // wrap so that tiles join: in row 15 the falling line covers columns 15 and 0, in row 3 the
  // rising one covers 12 and 13. Styles 4 and 5 are the two straight and the two diagonal lines
  // together.
  auto expected = [](std::uint32_t style, std::uint32_t r, std::uint32_t c) {
    const bool h = r == 7 || r == 8, v = c == 7 || c == 8;
    const bool f = c == r || c == (r + 1) % 16, b = c == 15 - r || c == (16 - r) % 16;
    switch (style) {
      case 0: return h;
      case 1: return v;
      case 2: return f;
      case 3: return b;
      case 4: return h || v;
      default: return f || b;
    }
  };
  for (std::uint32_t style = 0; style < tarnrender::kHatchStyles; ++style) {
    const BYTE* rows = img_HatchPattern(style);
    ASSERT_NE(rows, nullptr);
    for (std::uint32_t r = 0; r < 16; ++r) {
      // The two padding bytes must be zero, as they are written to the page's stream with the
      // rows.
      EXPECT_EQ(0, rows[r * 4 + 2] | rows[r * 4 + 3]) << style;
      for (std::uint32_t c = 0; c < 16; ++c) EXPECT_EQ(expected(style, r, c), clear(style, r, c)) << style << r << c;
    }
  }
  // Row 0 of the horizontal hatch is all background; row 7 all line.
  EXPECT_EQ(0xFF, img_HatchPattern(0)[0]);
  // Fixed bytes besides the computed ones, so an error shared by both lambdas would still show.
  EXPECT_EQ(0x00, img_HatchPattern(0)[7 * 4]);
  EXPECT_EQ(0xFE, img_HatchPattern(1)[0]);  // columns 7 and 8
  EXPECT_EQ(0x7F, img_HatchPattern(1)[1]);
  // Six styles, numbered from 0, so 6 is the first number without a pattern. Tests with ordinary
  // patterns pass this number for that reason.
  EXPECT_EQ(nullptr, img_HatchPattern(6));
}

// Sixteen rows of 4 bytes make the 64 bytes of data.
const std::string kHatch16 = RastPattern(1, 0, 16, 16, 16, 16);
const std::string kHatchRows = RastRows(16, 64);

// In 0xAAF0 the low byte draws the foreground with 0xF0, a plain copy, and the high byte 0xAA
// leaves the page as it is under the background. The output is therefore transparent, with white
// as the second entry. The second selection has no ROP: it writes no SetROP and paints the
// background green. The brush's table has the background first, yet the foreground comes first in
// the stream, because a hatch's lines are its clear bits.
TEST_F(RealizedBrushTest, HatchWithAaf0HasATransparentBackground) {
  ASSERT_TRUE(Begin());
  BRUSHOBJ* brush = Hatch(4, 0xFF0000, 0x00FF00);
  const ROP4 rop4 = 0xAAF0;
  const POINTL origin{5, 6};
  EXPECT_EQ(1, img_SelectBrush(pdev_, kSelectBrush, &origin, brush, &rop4));
  EXPECT_EQ(1, img_SelectBrush(pdev_, kSelectBrush, &origin, brush, nullptr));  // opaque: (fg, bg)
  EXPECT_EQ(1, source_.calls);  // realised once
  EXPECT_EQ((Lines{"SetROP ROP3=240", "SetPaintTxMode TxMode=1", "SetSourceTxMode TxMode=1",
                   "SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=255,0,0,255,255,255", kHatch16, kHatchRows,
                   "EndRastPattern", "SetBrushSource PatternSelectID=0 PatternOrigin=5,6", "SetPaintTxMode TxMode=0",
                   "SetSourceTxMode TxMode=0", "SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=255,0,0,0,255,0",
                   kHatch16, kHatchRows, "EndRastPattern", "SetBrushSource PatternSelectID=0 PatternOrigin=5,6"}),
            Written());
  // The realisation hangs on the brush and can still be read after the job, until TearDown deletes
  // the brush.
  const auto* realized = static_cast<const RealizedBrush*>(brush->pvRbrush);
  EXPECT_EQ(4u, realized->kind);
  // A hatch is kept as its style number, without rows of its own.
  EXPECT_EQ(0u, realized->rowBytes);
  EXPECT_EQ(2u, realized->paletteEntries);
}

// One row of the test for realised two-colour patterns, which unlike PatternCase go through a
// bitmap and a translation.
struct OneBitCase {
  const char* what;
  std::vector<BYTE> rows;  // 8 x 2, rows of 4 bytes
  std::vector<ULONG> palette;  // the translation's: a bit of value v shows entry v
  bool withRop;
  ROP4 rop4;
  Lines written;
};

// The ROP's high byte decides about the background: with 0xAA the pattern is transparent, with
// 0xCC or no ROP it is opaque. Unlike a hatch, a bitmap keeps the order of its table, so bit 0
// shows entry 0. The all-ones pattern uses entry 1 alone and becomes a solid blue without any
// transfer modes.
const OneBitCase kOneBitCases[] = {
    {"all ones, opaque: the background (entry 1)", {0xFF, 0, 0, 0, 0xFF, 0, 0, 0}, {0xFF0000, 0x0000FF}, false, 0,
     {"SetColorSpace ColorSpace=2", "SetBrushSource RGBColor=0,0,255"}},
    {"transparent, a white foreground (entry 0) is nudged", {0xAA, 0, 0, 0, 0x55, 0, 0, 0}, {0xFFFFFF, 0}, true,
     0xAAF0,
     {"SetROP ROP3=240", "SetPaintTxMode TxMode=1", "SetSourceTxMode TxMode=1",
      "SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=254,254,254,255,255,255", kBegin8x2, kRows8x2,
      "EndRastPattern", "SetBrushSource PatternSelectID=0"}},
    {"opaque two colours, bit v in entry v", {0xAA, 0, 0, 0, 0x55, 0, 0, 0}, {0xFF0000, 0x0000FF}, true, 0xCCF0,
     {"SetROP ROP3=240", "SetPaintTxMode TxMode=0", "SetSourceTxMode TxMode=0",
      "SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=255,0,0,0,0,255", kBegin8x2, kRows8x2,
      "EndRastPattern", "SetBrushSource PatternSelectID=0"}},
};

class OneBitBrush : public RealizedBrushTest, public ::testing::WithParamInterface<OneBitCase> {};

TEST_P(OneBitBrush, WritesItsGoldenSequence) {
  const OneBitCase& c = GetParam();
  SCOPED_TRACE(c.what);
  ASSERT_TRUE(Begin());
  // Number 6 is past the hatch styles, so the bitmap's own rows are used.
  BRUSHOBJ* brush = Brush(Bitmap(BMF_1BPP, 8, 2, c.rows), Table(c.palette), 6);
  EXPECT_EQ(1, img_SelectBrush(pdev_, kSelectBrush, nullptr, brush, c.withRop ? &c.rop4 : nullptr));
  EXPECT_EQ(c.written, Written());
}
INSTANTIATE_TEST_SUITE_P(Cases, OneBitBrush, ::testing::ValuesIn(kOneBitCases));

// The first three entries are black, red and blue, the colours of the tables below; the rest is
// filled with black up to the full size for the depth. Hence the count starts at 3.
std::string PaletteOf(int entries) {
  std::string p = "SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=0,0,0,255,0,0,0,0,255";
  for (int i = 3; i < entries; ++i) p += ",0,0,0";
  return p;
}
// These brushes are selected without a ROP, and 252 is written all the same. It is the start of a
// colour pattern even where the pattern turns out to be a single colour.
const Lines kColourPatternStart = {"SetROP ROP3=252", "SetPaintTxMode TxMode=0", "SetSourceTxMode TxMode=0"};

// One row of the colour pattern test. `rows` is the bitmap's data with the top row first and no
// padding.
struct ColourCase {
  const char* what;
  ULONG format;
  LONG width, height;
  std::vector<BYTE> rows;
  std::vector<ULONG> palette;  // empty: a 24-bit pattern, translated by masks
  Lines written;
};

// Four pixels of 4 bits take 2 bytes, padded to 4, so two rows make 8. Direct pixels go out
// without padding, 2 rows of 2 pixels at 3 bytes each, and PadBytesMultiple=1 says so: 12 bytes.
// The last two rows reach a solid brush in two ways, by equal pixels and by different indices
// whose entries have the same colour.
const ColourCase kColourCases[] = {
    {"4 bpp: a 16-entry palette, rows of 4 bytes", BMF_4BPP, 4, 2, {0x01, 0x20, 0x12, 0x00},
     {0x000000, 0xFF0000, 0x0000FF},
     With(kColourPatternStart, {PaletteOf(16), RastPattern(1, 1, 4, 2, 4, 2), RastRows(2, 8), "EndRastPattern",
                                "SetBrushSource PatternSelectID=0"})},
    {"8 bpp: a 256-entry palette", BMF_8BPP, 4, 2, {0, 1, 2, 0, 2, 1, 0, 0}, {0x000000, 0xFF0000, 0x0000FF},
     With(kColourPatternStart, {PaletteOf(256), RastPattern(1, 2, 4, 2, 4, 2), RastRows(2, 8), "EndRastPattern",
                                "SetBrushSource PatternSelectID=0"})},
    {"24 bpp: direct pixels without padding", BMF_24BPP, 2, 2,
     {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00}, {},
     With(kColourPatternStart, {"SetColorSpace ColorSpace=2", RastPattern(0, 2, 2, 2, 2, 2),
                                "ReadRastPattern StartLine=0 BlockHeight=2 CompressMode=0 PadBytesMultiple=1 data=12",
                                "EndRastPattern", "SetBrushSource PatternSelectID=0"})},
    {"an 8 x 8 pattern of one colour is a solid brush", BMF_24BPP, 8, 8, std::vector<BYTE>(8 * 8 * 3, 0x40), {},
     With(kColourPatternStart, {"SetColorSpace ColorSpace=2", "SetBrushSource RGBColor=64,64,64"})},
    {"a palette of one colour is a solid brush", BMF_8BPP, 4, 2, {0, 1, 2, 0, 2, 1, 0, 0},
     {0x123456, 0x123456, 0x123456},
     With(kColourPatternStart, {"SetColorSpace ColorSpace=2", "SetBrushSource RGBColor=18,52,86"})},
};

class ColourBrush : public RealizedBrushTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourBrush, WritesItsGoldenSequence) {
  const ColourCase& c = GetParam();
  SCOPED_TRACE(c.what);
  ASSERT_TRUE(Begin());
  // An empty palette is the sign for direct pixels, which need masks in place of a table.
  XLATEOBJ* xlate = c.palette.empty() ? Fields(0xFF0000, 0xFF00, 0xFF) : Table(c.palette);
  BRUSHOBJ* brush = Brush(Bitmap(c.format, c.width, c.height, c.rows), xlate, 6);
  EXPECT_EQ(1, img_SelectBrush(pdev_, kSelectBrush, nullptr, brush, nullptr));
  EXPECT_EQ(c.written, Written());
}
INSTANTIATE_TEST_SUITE_P(Cases, ColourBrush, ::testing::ValuesIn(kColourCases));

// What a realisation keeps: rows top first whatever the bitmap's order,
// padded to 4 bytes; 16- and 32-bit pixels through the translation as three
// bytes (blue, green, red); the translation's table after the rows.
TEST_F(RealizedBrushTest, KeepsRowsTopFirstAndTranslatesDeepPixels) {
  // Each row realises a bitmap of two rows and compares the kept bytes. Rows of 3 or 6 bytes are
  // padded to 4 or 8. The 565 pixel with bytes 00 F8 is 0xF800, pure red, kept as 00 00 FF. The
  // 555 value 0x4210 has 16 in each channel, which widens to 16 * 8 + 16 / 4 = 132, or 0x84. Of
  // 32-bit pixels the fourth byte is dropped.
  struct Case {
    const char* what;
    ULONG format;
    LONG width;
    std::vector<BYTE> rows;  // 2 rows, top first
    bool topDown;
    FLONG red, green, blue;  // 0: a two-entry table
    ULONG keptFormat;
    std::uint32_t rowBytes;
    std::vector<BYTE> kept;
  } cases[] = {
      {"1 bpp bottom-up", BMF_1BPP, 9, {0xAA, 0x80, 0x55, 0x00}, false, 0, 0, 0, BMF_1BPP, 4,
       {0xAA, 0x80, 0, 0, 0x55, 0x00, 0, 0}},
      {"565 through the translation", BMF_16BPP, 2, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}, true, 0xF800,
       0x07E0, 0x001F, BMF_24BPP, 8,
       {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0, 0}},
      {"555 bottom-up", BMF_16BPP, 1, {0x00, 0x7C, 0x10, 0x42}, false, 0x7C00, 0x03E0, 0x001F, BMF_24BPP, 4,
       {0x00, 0x00, 0xFF, 0, 0x84, 0x84, 0x84, 0}},
      {"32 bpp", BMF_32BPP, 1, {0x11, 0x22, 0x33, 0xAB, 0x44, 0x55, 0x66, 0xCD}, true, 0xFF0000, 0xFF00, 0xFF,
       BMF_24BPP, 4, {0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66, 0}},
      {"24 bpp as it is", BMF_24BPP, 1, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, false, 0xFF0000, 0xFF00, 0xFF,
       BMF_24BPP, 4, {0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SURFOBJ* pattern = Bitmap(c.format, c.width, 2, c.rows, c.topDown);
    XLATEOBJ* xlate = c.red == 0 ? Table({0x000000, 0xFFFFFF}) : Fields(c.red, c.green, c.blue);
    // Created without a source, because the test calls img_RealizeBrush itself instead of waiting
    // for a selection.
    BRUSHOBJ* brush = tarn_CreateBrush(TARN_NOT_SOLID, 0, nullptr);
    ASSERT_TRUE(img_RealizeBrush(brush, &surface_, pattern, nullptr, xlate, 6));
    const auto* realized = static_cast<const RealizedBrush*>(brush->pvRbrush);
    ASSERT_NE(realized, nullptr);
    EXPECT_EQ(c.keptFormat, realized->format);
    EXPECT_EQ(static_cast<std::uint32_t>(c.width), realized->width);
    EXPECT_EQ(2u, realized->height);
    EXPECT_EQ(c.rowBytes, realized->rowBytes);
    // Set for bottom-up bitmaps too, since the kept rows have been put in top-first order.
    EXPECT_EQ(BMF_TOPDOWN, realized->flags & BMF_TOPDOWN);
    EXPECT_EQ(c.kept, std::vector<BYTE>(img_RealizedRows(realized), img_RealizedRows(realized) + c.kept.size()));
    // A translation by table keeps its two entries, one by masks keeps none.
    EXPECT_EQ(c.red == 0 ? 2u : 0u, realized->paletteEntries);
    if (c.red == 0) {
      EXPECT_EQ(0xFFFFFFu, img_RealizedPalette(realized)[1]);
    }
    // Freed in each round because the fixture has room for one bitmap and one translation. The
    // pointers are cleared so that TearDown does not free them again.
    tarn_DeleteBrush(brush);
    tarn_DeleteXlate(xlate_);
    xlate_ = nullptr;
    EngDeleteSurface(bitmap_);
    bitmap_ = nullptr;
  }
}

// Rows packed tighter than the realisation's (2 bytes for 9 pixels) are
// read for their own bytes only: the caller's block is never read past.
TEST_F(RealizedBrushTest, TightRowsAreNotReadPastTheirEnd) {
  // Nine pixels need 2 bytes, and the rows here step by exactly that. Copying the 4 bytes of a
  // kept row would, for the second one, read 2 bytes past this vector.
  std::vector<BYTE> pixels = {0xAA, 0x80, 0x55, 0x00};
  HBITMAP tight = EngCreateBitmap(SIZEL{9, 2}, 2, BMF_1BPP, BMF_TOPDOWN, pixels.data());
  ASSERT_NE(tight, nullptr);
  XLATEOBJ* xlate = Table({0, 0xFFFFFF});
  BRUSHOBJ* brush = tarn_CreateBrush(TARN_NOT_SOLID, 0, nullptr);
  ASSERT_TRUE(img_RealizeBrush(brush, &surface_, EngLockSurface(tight), nullptr, xlate, 6));
  const auto* realized = static_cast<const RealizedBrush*>(brush->pvRbrush);
  EXPECT_EQ(4u, realized->rowBytes);
  // The bytes that the source does not have are zero in the kept rows.
  EXPECT_EQ((std::vector<BYTE>{0xAA, 0x80, 0, 0, 0x55, 0x00, 0, 0}),
            std::vector<BYTE>(img_RealizedRows(realized), img_RealizedRows(realized) + 8));
  tarn_DeleteBrush(brush);
  // Not stored in bitmap_, so TearDown does not know of it and it is deleted here.
  EngDeleteSurface(tight);
}

TEST_F(RealizedBrushTest, RefusesWhatItCannotRealise) {
  // These arguments are good ones; the calls below spoil one of them at a time, so each refusal
  // has a single cause.
  SURFOBJ* pattern = Bitmap(BMF_8BPP, 4, 2, std::vector<BYTE>(8, 1));
  XLATEOBJ* xlate = Table({0, 0xFFFFFF});
  BRUSHOBJ* brush = tarn_CreateBrush(TARN_NOT_SOLID, 0, nullptr);
  SURFOBJ foreign{};  // a surface of no PDEV of ours
  auto refused = [&](BRUSHOBJ* b, SURFOBJ* t, SURFOBJ* p, XLATEOBJ* x) {
    // Cleared first, so that an error code left by an earlier call cannot pass for this one.
    SetLastError(0);
    return !img_RealizeBrush(b, t, p, nullptr, x, 6) && GetLastError() == DWORD(ERROR_INVALID_PARAMETER);
  };
  EXPECT_TRUE(refused(nullptr, &surface_, pattern, xlate));
  EXPECT_TRUE(refused(brush, nullptr, pattern, xlate));
  EXPECT_TRUE(refused(brush, &surface_, nullptr, xlate));
  EXPECT_TRUE(refused(brush, &surface_, pattern, nullptr));
  EXPECT_TRUE(refused(brush, &foreign, pattern, xlate));
  // An unknown format, and a bitmap whose rows step by less than a row
  // (reading it would go past its rows).
  SURFOBJ odd = *pattern;
  // Changes a copy of the surface, leaving the fixture's bitmap as it is for the next check and
  // for TearDown.
  odd.iBitmapFormat = 7;
  EXPECT_FALSE(img_RealizeBrush(brush, &surface_, &odd, nullptr, xlate, 6));
  odd = *pattern;
  // Four pixels of 8 bits need 4 bytes, so a step of 3 is too small. The same step backwards must
  // be refused as well: its size counts, not its sign.
  odd.lDelta = 3;
  EXPECT_FALSE(img_RealizeBrush(brush, &surface_, &odd, nullptr, xlate, 6));
  odd.lDelta = -3;
  EXPECT_FALSE(img_RealizeBrush(brush, &surface_, &odd, nullptr, xlate, 6));
  // After all the refusals the brush still has no realisation, so none of them left half a result
  // behind.
  EXPECT_EQ(nullptr, brush->pvRbrush);
  tarn_DeleteBrush(brush);
}

// A two-colour brush realised without a table has no colours to draw with.
TEST_F(RealizedBrushTest, AHatchWithoutColoursSelectsNothing) {
  ASSERT_TRUE(Begin());
  // Masks instead of a table: the realisation itself succeeds, but the hatch then lacks a
  // foreground and a background.
  BRUSHOBJ* brush = Brush(Bitmap(BMF_1BPP, 8, 8, std::vector<BYTE>(8, 0)), Fields(0xFF0000, 0xFF00, 0xFF), 2);
  EXPECT_EQ(0, img_SelectBrush(pdev_, kSelectBrush, nullptr, brush, nullptr));
  EXPECT_EQ(1, source_.calls);
  // The realisation stays with the brush, so the second attempt fails on the kept one without
  // another call to the driver.
  EXPECT_EQ(0, img_SelectBrush(pdev_, kSelectBrush, nullptr, brush, nullptr));
  EXPECT_EQ(1, source_.calls);  // not asked again
  EXPECT_EQ(Lines{}, Written());
}

}  // namespace
