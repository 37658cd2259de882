// Every emitter decoded: operator, attributes in order and data; and a small
// complete job of the kind a printer reads (written beside the test build so
// that it can be looked at with an interpreter by hand).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_ctm_cache.h"
#include "tarndraw/xl_writer.h"
#include "xl_test_support.h"

namespace {

using namespace xltest;
using namespace xlattr;

// Runs the writer's emitters on a test device and decodes the bytes they leave, so the checks are
// made on operators and not on raw output. A table pairs single calls with the operator, the
// attribute ids in writing order and the data length that must come back. A second test looks at
// written values, and a last one builds a whole job whose calls depend on their order. Take hands
// over what was written so far and leaves the device empty for the next check.
struct EmitterCase {
  const char* name;
  std::function<int(DriverPdev*)> write;
  std::uint8_t op;
  std::vector<std::uint16_t> attrs;
  // A 0 here would ask for data that is present but empty, since the check takes any value from 0
  // up as data expected.
  long dataLength;  // -1: no data
};

const std::uint8_t kName[] = {'F', 'o', 'n', 't', '1'};
// The first three bytes are 1, 2, 3 and the rest are zero. The longest row reads 300 bytes, so a
// row that writes more from here needs a larger array.
const std::uint8_t kBytes[300] = {1, 2, 3};

TEST(XlEmitters, EachOperatorDecodes) {
  using namespace xlop;
  // The data length of a point run follows from count and type: 2 points of uint16 x and y make 8
  // bytes, 3 points of one-byte pairs make 6.
  const EmitterCase cases[] = {
      {"BeginSession", [](DriverPdev* p) { return xl_BeginSession(p, 600, 600, 0, 3); },
       kBeginSession, {kUnitsPerMeasure, kMeasure, kErrorReport}, -1},
      {"EndSession", xl_EndSession, kEndSession, {}, -1},
      {"OpenDataSource", [](DriverPdev* p) { return xl_OpenDataSource(p, 0, 1); },
       kOpenDataSource, {kSourceType, kDataOrg}, -1},
      {"CloseDataSource", xl_CloseDataSource, kCloseDataSource, {}, -1},
      {"BeginPage, all attributes",
       [](DriverPdev* p) {
         // The media size is omitted, so the custom size and its unit are written in its place.
         // Simplex mode and duplex side are 0 and still appear: 0 is a value, and kXlOmit leaves
         // an attribute out.
         return xl_BeginPage(p, 1, 4, kXlOmit, 210.0f, 297.0f, xlenum::kMillimeter, "Plain", 2, 0, 1, 0);
       },
       kBeginPage,
       {kOrientation, kMediaSource, kCustomMediaSize, kCustomMediaSizeUnits, kMediaType,
        kMediaDestination, kSimplexPageMode, kDuplexPageMode, kDuplexPageSide},
       -1},
      {"BeginPage, omitted attributes",
       [](DriverPdev* p) {
         // With a media size given, the custom size arguments write nothing. The side is given as
         // 1 but the duplex mode is omitted, so no side is written either: a side depends on its
         // mode.
         return xl_BeginPage(p, 0, kXlOmit, 2, 0, 0, 0, nullptr, kXlOmit, kXlOmit, kXlOmit, 1);
       },
       kBeginPage, {kOrientation, kMediaSize}, -1},
      {"BeginPage, duplex side needs duplex",
       [](DriverPdev* p) {
         return xl_BeginPage(p, 0, 1, 2, 0, 0, 0, "", kXlOmit, kXlOmit, 0, kXlOmit);
       },
       kBeginPage, {kOrientation, kMediaSource, kMediaSize, kDuplexPageMode}, -1},
      {"EndPage with copies", [](DriverPdev* p) { return xl_EndPage(p, 2); }, kEndPage,
       {kPageCopies}, -1},
      {"EndPage", [](DriverPdev* p) { return xl_EndPage(p, 0); }, kEndPage, {}, -1},
      {"Comment", [](DriverPdev* p) { return xl_Comment(p, "hello"); }, kComment,
       {kCommentData}, -1},
      {"PushGS", xl_PushGS, kPushGS, {}, -1},
      {"PopGS", xl_PopGS, kPopGS, {}, -1},
      {"BeginStream", [](DriverPdev* p) { return xl_BeginStream(p, "Form1"); }, kBeginStream,
       {kStreamName}, -1},
      // The stream's data follows the operator as its embedded data.
      {"ReadStream",
       [](DriverPdev* p) {
         // Static, so that the form is built once. 70000 is more than 16 bits can hold: a length
         // cut to uint16 would come back as 4464 and fail the row.
         static const std::vector<std::uint8_t> form(70000, 0x5A);
         return xl_ReadStream(p, 70000) | xl_PutEmbeddedData(p, 70000, form.data());
       },
       kReadStream, {kStreamDataLength}, 70000},
      {"EndStream", xl_EndStream, kEndStream, {}, -1},
      {"ExecStream", [](DriverPdev* p) { return xl_ExecStream(p, "Form1"); }, kExecStream,
       {kStreamName}, -1},
      {"SetPageDefaultCTM", xl_SetPageDefaultCtm, kSetPageDefaultCTM, {}, -1},
      {"SetPageOrigin", [](DriverPdev* p) { return xl_SetPageOrigin(p, -1, 2); }, kSetPageOrigin,
       {kPageOrigin}, -1},
      {"SetPageScale", [](DriverPdev* p) { return xl_SetPageScale(p, 2, 3); }, kSetPageScale,
       {kPageScale}, -1},
      {"BeginImage",
       [](DriverPdev* p) { return xl_BeginImage(p, 0, 2, 100, 50, 200, 100); }, kBeginImage,
       {kColorMapping, kColorDepth, kSourceWidth, kSourceHeight, kDestinationSize}, -1},
      {"ReadImage, default padding",
       [](DriverPdev* p) {
         // The || stops at the first failure, so data is not written after a failed header, and it
         // gives 0 when both calls return 0. The padding of 4 is the default and writes no
         // attribute.
         return xl_ReadImageHeader(p, 0, 50, 1, 4, 3) || xl_WriteData(p, 3, kBytes);
       },
       kReadImage, {kStartLine, kBlockHeight, kCompressMode}, 3},
      {"ReadImage, padding of 1",
       [](DriverPdev* p) {
         // A padding of 1 differs from the default, so it is stated as a fourth attribute.
         return xl_ReadImageHeader(p, 10, 5, 0, 1, 300) || xl_WriteData(p, 300, kBytes);
       },
       kReadImage, {kStartLine, kBlockHeight, kCompressMode, kPadBytesMultiple}, 300},
      {"EndImage", xl_EndImage, kEndImage, {}, -1},
      {"BeginRastPattern",
       [](DriverPdev* p) { return xl_BeginRastPattern(p, 1, 0, 8, 8, 16, 16, 7, 2); },
       kBeginRastPattern,
       {kColorMapping, kColorDepth, kSourceWidth, kSourceHeight, kDestinationSize,
        kPatternDefineID, kPatternPersistence},
       -1},
      {"ReadRastPattern",
       [](DriverPdev* p) { return xl_ReadRastPattern(p, 0, 8, 0, 2, 16, kBytes); },
       kReadRastPattern, {kStartLine, kBlockHeight, kCompressMode, kPadBytesMultiple}, 16},
      {"ReadRastPattern header",
       [](DriverPdev* p) {
         return xl_ReadRastPatternHeader(p, 0, 8, 0, 0, 8) || xl_WriteData(p, 8, kBytes);
       },
       kReadRastPattern, {kStartLine, kBlockHeight, kCompressMode}, 8},
      {"BeginFontHeader", [](DriverPdev* p) { return xl_BeginFontHeader(p, 5, kName); },
       kBeginFontHeader, {kFontName, kFontFormat}, -1},
      {"ReadFontHeader", [](DriverPdev* p) { return xl_ReadFontHeader(p, 280, kBytes); },
       kReadFontHeader, {kFontHeaderLength}, 280},
      {"EndFontHeader", xl_EndFontHeader, kEndFontHeader, {}, -1},
      {"BeginChar", [](DriverPdev* p) { return xl_BeginChar(p, 5, kName); }, kBeginChar,
       {kFontName}, -1},
      {"ReadChar", [](DriverPdev* p) { return xl_ReadChar(p, 65, 20, kBytes); }, kReadChar,
       {kCharCode, kCharDataSize}, 20},
      {"EndChar", xl_EndChar, kEndChar, {}, -1},
      {"RemoveFont", [](DriverPdev* p) { return xl_RemoveFont(p, 5, kName); }, kRemoveFont,
       {kFontName}, -1},
      {"NewPath", xl_NewPath, kNewPath, {}, -1},
      {"CloseSubPath", xl_CloseSubPath, kCloseSubPath, {}, -1},
      {"PaintPath", xl_PaintPath, kPaintPath, {}, -1},
      {"SetCursor", [](DriverPdev* p) { return xl_SetCursor(p, {3, 4}); }, kSetCursor, {kPoint},
       -1},
      {"LinePath data",
       [](DriverPdev* p) { return xl_LinePathData(p, 2, kBytes, xlenum::kUInt16, false); },
       kLinePath, {kNumberOfPoints, kPointType}, 8},
      {"BezierRelPath data",
       [](DriverPdev* p) { return xl_BezierPathData(p, 3, kBytes, xlenum::kSByte, true); },
       kBezierRelPath, {kNumberOfPoints, kPointType}, 6},
      {"BezierPath data",
       [](DriverPdev* p) { return xl_BezierPathData(p, 3, kBytes, xlenum::kUByte, false); },
       kBezierPath, {kNumberOfPoints, kPointType}, 6},
      {"SetBrushNull", xl_SetBrushNull, kSetBrushSource, {kNullBrush}, -1},
      {"SetPenNull", xl_SetPenNull, kSetPenSource, {kNullPen}, -1},
      {"SetBrushRgb", [](DriverPdev* p) { return xl_SetBrushRgb(p, 1, 2, 3); }, kSetBrushSource,
       {kRGBColor}, -1},
      {"SetBrushPattern", [](DriverPdev* p) { return xl_SetBrushPattern(p, 1, 2, 3, 4, 5); },
       kSetBrushSource, {kPatternSelectID, kPatternOrigin, kNewDestinationSize}, -1},
      {"SetClipRectangle",
       [](DriverPdev* p) { return xl_SetClipRectangle(p, 1, {0, 0}, {5, 5}); }, kSetClipRectangle,
       {kClipRegion, kBoundingBox}, -1},
      {"SetColorSpace", [](DriverPdev* p) { return xl_SetColorSpace(p, xlenum::kRGB); },
       kSetColorSpace, {kColorSpace}, -1},
      {"SetColorSpace with palette",
       [](DriverPdev* p) { return xl_SetColorSpacePalette(p, xlenum::kGray, 8, 2, kBytes); },
       kSetColorSpace, {kColorSpace, kPaletteDepth, kPaletteData}, -1},
      {"SetBrushGray", [](DriverPdev* p) { return xl_SetBrushGray(p, 9); }, kSetBrushSource,
       {kGrayLevel}, -1},
      {"SetPenGray", [](DriverPdev* p) { return xl_SetPenGray(p, 9); }, kSetPenSource,
       {kGrayLevel}, -1},
      {"SetPenRgb", [](DriverPdev* p) { return xl_SetPenRgb(p, 1, 2, 3); }, kSetPenSource,
       {kRGBColor}, -1},
      {"SetPenPattern", [](DriverPdev* p) { return xl_SetPenPattern(p, 1, 0, 0, 0, 0); },
       kSetPenSource, {kPatternSelectID}, -1},
      {"SetFillMode", [](DriverPdev* p) { return xl_SetFillMode(p, 1); }, kSetFillMode,
       {kFillMode}, -1},
      {"SetLineCap", [](DriverPdev* p) { return xl_SetLineCap(p, 1); }, kSetLineCap,
       {kLineCapStyle}, -1},
      {"SetLineJoin", [](DriverPdev* p) { return xl_SetLineJoin(p, 1); }, kSetLineJoin,
       {kLineJoinStyle}, -1},
      {"SetMiterLimit", [](DriverPdev* p) { return xl_SetMiterLimit(p, 10); }, kSetMiterLimit,
       {kMiterLength}, -1},
      {"SetLineSolid", xl_SetLineSolid, kSetLineDash, {kSolidLine}, -1},
      {"SetLineDash", [](DriverPdev* p) {
         const std::uint16_t d[] = {4, 4};
         return xl_SetLineDash(p, 2, d, 1);
       }, kSetLineDash, {kLineDashStyle, kDashOffset}, -1},
      {"SetPenWidth", [](DriverPdev* p) { return xl_SetPenWidth(p, 3); }, kSetPenWidth,
       {kPenWidth}, -1},
      {"SetClipReplace", [](DriverPdev* p) { return xl_SetClipReplace(p, 0); }, kSetClipReplace,
       {kClipRegion}, -1},
      {"SetClipToPage", xl_SetClipToPage, kSetClipToPage, {}, -1},
      {"SetClipMode", [](DriverPdev* p) { return xl_SetClipMode(p, 1); }, kSetClipMode,
       {kClipMode}, -1},
      {"SetPaintTxMode", [](DriverPdev* p) { return xl_SetPaintTxMode(p, 1); }, kSetPaintTxMode,
       {kTxMode}, -1},
      {"SetSourceTxMode", [](DriverPdev* p) { return xl_SetSourceTxMode(p, 1); },
       kSetSourceTxMode, {kTxMode}, -1},
      {"SetROP", [](DriverPdev* p) { return xl_SetRop(p, 252); }, kSetROP, {kROP3}, -1},
      {"SetPageRotation", [](DriverPdev* p) { return xl_SetPageRotation(p, 90); },
       kSetPageRotation, {kPageAngle}, -1},
      {"LineTo", [](DriverPdev* p) { return xl_LineTo(p, {3, 4}); }, kLinePath, {kEndPoint}, -1},
      {"Rectangle", [](DriverPdev* p) { return xl_Rectangle(p, {1, 2}, {3, 4}); }, kRectangle,
       {kBoundingBox}, -1},
      {"Ellipse", [](DriverPdev* p) { return xl_Ellipse(p, {1, 2}, {3, 4}); }, kEllipse,
       {kBoundingBox}, -1},
      {"SetFont", [](DriverPdev* p) { return xl_SetFont(p, 5, kName, 10.0f, 277); }, kSetFont,
       {kFontName, kCharSize, kSymbolSet}, -1},
      {"SetCharAngle", [](DriverPdev* p) { return xl_SetCharAngle(p, 90); }, kSetCharAngle,
       {kCharAngle}, -1},
      {"SetCharScale", [](DriverPdev* p) { return xl_SetCharScale(p, 1, 2); }, kSetCharScale,
       {kCharScale}, -1},
      {"SetCharShear", [](DriverPdev* p) { return xl_SetCharShear(p, 1, 2); }, kSetCharShear,
       {kCharShear}, -1},
      {"SetCharBoldValue", [](DriverPdev* p) { return xl_SetCharBoldValue(p, 0.5f); },
       kSetCharBoldValue, {kCharBoldValue}, -1},
      {"SetCharSubMode", [](DriverPdev* p) { return xl_SetCharSubMode(p, 1, kBytes); },
       kSetCharSubMode, {kCharSubModeArray}, -1},
      {"SetCharAttributes", [](DriverPdev* p) { return xl_SetCharAttributes(p, 1); },
       kSetCharAttributes, {kWritingMode}, -1},
      {"Text", [](DriverPdev* p) {
         const std::uint16_t c[] = {65};
         const std::int16_t x[] = {10};
         // Only x advances are given; the null for y leaves its spacing attribute out.
         return xl_Text(p, 1, c, true, false, x, nullptr);
       }, kText, {kTextData, kXSpacingData}, -1},
  };
  for (const EmitterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a device of its own, so neither bytes nor writer state carry over from one row
    // to the next.
    TestPdev t;
    // An ASSERT leaves the whole test, so rows after a failed write are not tried; the EXPECTs
    // below let the loop go on.
    ASSERT_EQ(c.write(t.get()), 0);
    auto ops = Decode(t.Take());
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].tag, c.op);
    std::vector<std::uint16_t> ids;
    for (const tarnpxl::Attribute& a : ops[0].attributes) ids.push_back(a.id);
    EXPECT_EQ(ids, c.attrs);
    // Presence and length are checked apart, so an operator with empty data is not taken for one
    // without data.
    EXPECT_EQ(ops[0].hasData, c.dataLength >= 0);
    if (c.dataLength >= 0) {
      EXPECT_EQ(static_cast<long>(ops[0].data.size()), c.dataLength);
    }
  }
}

TEST(XlEmitters, ValuesOfSessionAndPageOperators) {
  TestPdev t;
  ASSERT_EQ(xl_BeginPage(t.get(), 1, 4, kXlOmit, 210.0f, 297.0f, xlenum::kMillimeter, "Plain", 2,
                         0, 1, 0), 0);
  // The value 0x102 comes back as 02: the low byte is written, as two digits.
  ASSERT_EQ(xl_CommentPageColour(t.get(), 0x102), 0);
  ASSERT_EQ(xl_CommentSheetHints(t.get(), 1, 2), 0);
  ASSERT_EQ(xl_CommentBlankPage(t.get()), 0);
  ASSERT_EQ(xl_BeginStream(t.get(), "Form1"), 0);
  auto ops = Decode(t.Take());
  ASSERT_EQ(ops.size(), 5u);
  EXPECT_EQ(Num(ops[0], kCustomMediaSize, 0), 210.0);
  EXPECT_EQ(Num(ops[0], kCustomMediaSize, 1), 297.0);
  EXPECT_EQ(Attr(ops[0], kMediaType)->value.Text(), "Plain");
  EXPECT_EQ(Num(ops[0], kMediaSource), 4);
  EXPECT_EQ(Attr(ops[1], kCommentData)->value.Text(), "QVPC=02");
  EXPECT_EQ(Attr(ops[2], kCommentData)->value.Text(), "QVSR=09");
  EXPECT_EQ(Attr(ops[3], kCommentData)->value.Text(), "QVCC=00");
  // Stream names always carry a uint16 length.
  ASSERT_EQ(xl_ExecStream(t.get(), "F"), 0);
  // The length 1 stands as 01 00, low byte first, ahead of the 46 that is F, although one byte
  // could hold it.
  EXPECT_EQ(ToHex(t.Take()), "C8 C1 01 00 46 F8 8B 5E");
}

// A small complete job: stream header, session, one page with paths, shapes,
// a clip, a pattern brush and text, and the session's end.
Bytes SampleJob() {
  TestPdev t;
  DriverPdev* p = t.get();
  // The cache writes to p, so it is freed below while t is still alive.
  PageCtmCache* ctm = xl_CtmCacheCreate(p, 1);
  const char header[] = ") HP-PCL XL;2;1;Tarn writer sample\n";
  // sizeof counts the closing zero, which must stay out of the stream: the first operator follows
  // the newline directly. The header is plain text and no operator, so the test cuts it off before
  // decoding.
  int rc = xl_PutBytes(p, sizeof header - 1, header);
  // The return codes are gathered with |=, so one failed call leaves rc non-zero whatever follows,
  // and the job is still written to its end.
  rc |= xl_BeginSession(p, 600, 600, xlenum::kInch, xlenum::kBackChAndErrPage);
  rc |= xl_OpenDataSource(p, xlenum::kDefaultDataSource, xlenum::kBinaryLowByteFirst);
  // Done before the page begins, so that the first matrix of the page is written and not taken as
  // held.
  rc |= xl_CtmCacheResetPage(ctm);
  rc |= xl_BeginPage(p, xlenum::kPortraitOrientation, xlenum::kAutoSelect, xlenum::kA4Paper, 0, 0,
                     0, nullptr, kXlOmit, kXlOmit, kXlOmit, kXlOmit);
  // No turn or scale, only a move by 150 units on both axes: a quarter of an inch at 600 units per
  // inch.
  const float moved[6] = {1, 0, 0, 1, 150, 150};
  rc |= xl_CtmCacheApply(ctm, moved);
  rc |= xl_CtmCacheApply(ctm, moved);  // held: not written again
  rc |= xl_SetColorSpace(p, xlenum::kRGB);
  rc |= xl_SetPenRgb(p, 0, 0, 160);
  rc |= xl_SetPenWidth(p, 12);
  rc |= xl_SetLineJoin(p, xlenum::kRoundJoin);
  rc |= xl_SetLineCap(p, xlenum::kRoundCap);
  rc |= xl_SetBrushRgb(p, 255, 200, 0);
  rc |= xl_Rectangle(p, {300, 300}, {2000, 1200});
  // A zigzag polyline, small steps: one relative run.
  XlPoint zig[40];
  // Runs from (350, 1500) to (2300, 1400). Steps are 50 in x and at most 100 up or down in y,
  // which a signed byte holds (-128 to 127).
  for (int i = 0; i < 40; ++i) zig[i] = {300 + 50 * (i + 1), i % 2 ? 1400 : 1500};
  // Must be the point set as cursor below, since the first relative step is counted from it: (350,
  // 1500) is written as (50, 0).
  XlPoint cur{300, 1500};
  rc |= xl_SetBrushNull(p);
  rc |= xl_NewPath(p);
  rc |= xl_SetCursor(p, cur);
  rc |= xl_LinePathPoints(p, 40, zig, &cur);
  rc |= xl_PaintPath(p);
  // Two curves, a dashed pen, and a closed wave filled green.
  const XlPoint wave[6] = {{700, 1700}, {1100, 2300}, {1500, 2000},
                           {1900, 1700}, {2300, 2300}, {2700, 2000}};
  const std::uint16_t dash[] = {40, 20};
  rc |= xl_SetLineDash(p, 2, dash, 0);
  rc |= xl_SetPenRgb(p, 0, 0, 0);
  rc |= xl_SetBrushRgb(p, 0, 180, 0);
  rc |= xl_NewPath(p);
  // The polyline left cur at its own end, so it is set again to the start of the curves, the same
  // point as the cursor.
  cur = {300, 2000};
  rc |= xl_SetCursor(p, cur);
  rc |= xl_BezierPathPoints(p, 6, wave, &cur);
  rc |= xl_CloseSubPath(p);
  rc |= xl_PaintPath(p);
  // The ellipse and the star below are outlined too and would be dashed without this.
  rc |= xl_SetLineSolid(p);
  // A clipped ellipse.
  rc |= xl_SetClipRectangle(p, xlenum::kInterior, {300, 2600}, {1500, 3400});
  rc |= xl_SetBrushRgb(p, 200, 0, 0);
  // The box reaches 600 units to the right of the clip and 400 below it, so those parts of the
  // ellipse are cut.
  rc |= xl_Ellipse(p, {300, 2600}, {2100, 3800});
  // Without this the next rectangle, which starts at x 2300, would fall wholly outside the clip
  // that ends at 1500.
  rc |= xl_SetClipToPage(p);
  // A rectangle filled with a raster pattern (8x8 checks, 1 bit per pixel).
  const std::uint8_t checks[32] = {0xF0, 0, 0, 0, 0xF0, 0, 0, 0, 0xF0, 0, 0, 0, 0xF0, 0, 0, 0,
                                   0x0F, 0, 0, 0, 0x0F, 0, 0, 0, 0x0F, 0, 0, 0, 0x0F, 0, 0, 0};
  // Two colours of three bytes: index 0 is white, index 1 a dark blue. The length is repeated in
  // paletteLength.
  const std::uint8_t twoColours[6] = {255, 255, 255, 0, 0, 128};
  XlRasterPattern pattern{};
  pattern.colorSpace = xlenum::kRGB;
  pattern.paletteDepth = xlenum::kColorDepth8Bit;
  pattern.paletteLength = 6;
  pattern.palette = twoColours;
  pattern.colorMapping = xlenum::kIndexedPixel;
  pattern.colorDepth = xlenum::kColorDepth1Bit;
  pattern.sourceWidth = 8;
  pattern.sourceHeight = 8;
  pattern.destinationWidth = 64;
  pattern.destinationHeight = 64;
  pattern.patternId = 1;
  pattern.persistence = xlenum::kTempPattern;
  pattern.compression = xlenum::kNoCompression;
  // At 1 bit per pixel a row of 8 pixels is one byte, filled up to 4. Eight such rows are the 32
  // bytes of checks.
  pattern.padBytes = 4;
  pattern.dataLength = sizeof checks;
  pattern.data = checks;
  rc |= xl_SetBrushRasterPattern(p, pattern);
  rc |= xl_SetPenNull(p);
  rc |= xl_Rectangle(p, {2300, 2600}, {3500, 3400});
  // Text.
  const std::uint8_t font[16] = {'C', 'o', 'u', 'r', 'i', 'e', 'r', ' ',
                                 ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  const char words[] = "Tarn PCL XL writer";
  std::uint16_t codes[sizeof words - 1];
  std::int16_t advance[sizeof words - 1];  // Courier: 0.6 em per character
  for (std::size_t i = 0; i < sizeof codes / sizeof codes[0]; ++i) {
    // The cast keeps a character above 127 from being sign extended where char is signed; it would
    // turn into a code of 0xFF80 or more.
    codes[i] = static_cast<std::uint8_t>(words[i]);
    // 0.6 of the character size of 120 set below; a new size needs a new advance.
    advance[i] = 72;
  }
  rc |= xl_SetColorSpace(p, xlenum::kGray);
  rc |= xl_SetBrushGray(p, 0);
  rc |= xl_SetFont(p, 16, font, 120.0f, 277);
  rc |= xl_SetCursor(p, {300, 4200});
  rc |= xl_Text(p, sizeof codes / sizeof codes[0], codes, true, false, advance, nullptr);
  // Far coordinates under a page matrix that brings them back: point frames.
  const float far[6] = {1, 0, 0, 1, 150 - 100000, 150};
  // Moves x by -99850 and y by 150, so that x 102300 lands at 2450. It differs from the held
  // matrix and is therefore written, as the second of the two that the test counts.
  rc |= xl_CtmCacheApply(ctm, far);
  rc |= xl_SetColorSpace(p, xlenum::kRGB);
  rc |= xl_SetBrushRgb(p, 120, 0, 160);
  rc |= xl_SetPenNull(p);
  rc |= xl_Rectangle(p, {102300, 4000}, {103500, 4400});
  XlPoint star[5] = {{100600, 4600}, {100300, 5400}, {101100, 4900}, {100100, 4900},
                     {100900, 5400}};
  // Equal to the star's last point, so the outline ends where it began without CloseSubPath.
  cur = {100900, 5400};
  rc |= xl_SetPenRgb(p, 0, 0, 0);
  rc |= xl_NewPath(p);
  rc |= xl_SetCursor(p, cur);
  rc |= xl_LinePathPoints(p, 5, star, &cur);
  rc |= xl_PaintPath(p);
  rc |= xl_EndPage(p, 1);
  rc |= xl_CloseDataSource(p);
  rc |= xl_EndSession(p);
  xl_CtmCacheFree(ctm);
  // EXPECT and not ASSERT: ASSERT returns without a value and does not compile in a function that
  // returns one.
  EXPECT_EQ(rc, 0);
  return t.Take();
}

TEST(XlJob, SampleJobDecodes) {
  Bytes job = SampleJob();
  const std::string header = ") HP-PCL XL;2;1;Tarn writer sample\n";
  ASSERT_GT(job.size(), header.size());
  ASSERT_EQ(std::string(job.begin(), job.begin() + header.size()), header);
  auto ops = Decode(Bytes(job.begin() + header.size(), job.end()));
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.front().tag, xlop::kBeginSession);
  EXPECT_EQ(ops.back().tag, xlop::kEndSession);
  int ctms = 0, patterns = 0;
  for (const auto& o : ops) {
    ctms += o.tag == xlop::kSetPageDefaultCTM;
    patterns += o.tag == xlop::kBeginRastPattern;
  }
  // SampleJob applies three matrices, but the second equals the first and is held.
  EXPECT_EQ(ctms, 2);
  EXPECT_EQ(patterns, 1);
  std::string path = std::string(TARN_BINARY_DIR) + "/draw/xlw-sample.pxl";
  // The file is for viewing; if it cannot be opened, the test result stays as it is. Binary mode
  // keeps line-end bytes from being changed on Windows.
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(job.data(), 1, job.size(), f);
    std::fclose(f);
  }
}

}  // namespace
