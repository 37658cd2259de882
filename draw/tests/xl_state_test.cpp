// The graphics-state cache: what each state operator skips, and what makes
// it write again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_writer.h"
#include "xl_test_support.h"

namespace {

using namespace xltest;
using Call = std::function<int(DriverPdev*)>;

// For each cached operator: a call, the same call (skipped), another value
// (written), and the first again after the cache was forgotten (written).
TEST(XlStateCache, RepeatedValuesAreSkipped) {
  // The two dashes agree in length and first element and differ only in the second, so the "dash"
  // case passes only if the cache compares the elements and not just the count.
  static const std::uint16_t dashA[] = {10, 5}, dashB[] = {10, 6};
  static const std::uint8_t sub0[] = {0}, sub1[] = {1};
  static const std::uint8_t font[] = {'C', 'o', 'u', 'r', 'i', 'e', 'r'};
  // Both calls act on the same piece of printer state. They return the writer's result, 0 on
  // success, and take the device as an argument so that each case can run on a device of its own.
  struct Case {
    const char* name;
    Call value, other;
  };
  // Some pairs change the kind of state instead of a number. "pen null" is set against RGB 0,0,0,
  // which are also the colour bytes an invalidated cache holds, so the kind of source must be
  // compared as well as the bytes. "solid line" against a dash and "clip to page" against a path
  // clip work the same way. "dash offset" keeps the dash and moves only the offset, from 3 to 4.
  const Case cases[] = {
      {"colour space", [](DriverPdev* p) { return xl_SetColorSpace(p, xlenum::kGray); },
       [](DriverPdev* p) { return xl_SetColorSpace(p, xlenum::kRGB); }},
      {"brush null", [](DriverPdev* p) { return xl_SetBrushNull(p); },
       [](DriverPdev* p) { return xl_SetBrushGray(p, 1); }},
      {"brush gray", [](DriverPdev* p) { return xl_SetBrushGray(p, 7); },
       [](DriverPdev* p) { return xl_SetBrushGray(p, 8); }},
      {"brush rgb", [](DriverPdev* p) { return xl_SetBrushRgb(p, 1, 2, 3); },
       [](DriverPdev* p) { return xl_SetBrushRgb(p, 1, 2, 4); }},
      {"pen null", [](DriverPdev* p) { return xl_SetPenNull(p); },
       [](DriverPdev* p) { return xl_SetPenRgb(p, 0, 0, 0); }},
      {"pen gray", [](DriverPdev* p) { return xl_SetPenGray(p, 7); },
       [](DriverPdev* p) { return xl_SetPenGray(p, 9); }},
      {"pen rgb", [](DriverPdev* p) { return xl_SetPenRgb(p, 9, 8, 7); },
       [](DriverPdev* p) { return xl_SetPenNull(p); }},
      {"fill mode", [](DriverPdev* p) { return xl_SetFillMode(p, 1); },
       [](DriverPdev* p) { return xl_SetFillMode(p, 0); }},
      {"line cap", [](DriverPdev* p) { return xl_SetLineCap(p, 1); },
       [](DriverPdev* p) { return xl_SetLineCap(p, 2); }},
      {"line join", [](DriverPdev* p) { return xl_SetLineJoin(p, 1); },
       [](DriverPdev* p) { return xl_SetLineJoin(p, 3); }},
      {"miter limit", [](DriverPdev* p) { return xl_SetMiterLimit(p, 10); },
       [](DriverPdev* p) { return xl_SetMiterLimit(p, 11); }},
      {"miter limit real", [](DriverPdev* p) { return xl_SetMiterLimitReal(p, 2.5f); },
       [](DriverPdev* p) { return xl_SetMiterLimitReal(p, 3.5f); }},
      {"solid line", [](DriverPdev* p) { return xl_SetLineSolid(p); },
       [](DriverPdev* p) { return xl_SetLineDash(p, 2, dashA, 0); }},
      {"dash", [](DriverPdev* p) { return xl_SetLineDash(p, 2, dashA, 3); },
       [](DriverPdev* p) { return xl_SetLineDash(p, 2, dashB, 3); }},
      {"dash offset", [](DriverPdev* p) { return xl_SetLineDash(p, 2, dashA, 3); },
       [](DriverPdev* p) { return xl_SetLineDash(p, 2, dashA, 4); }},
      {"pen width", [](DriverPdev* p) { return xl_SetPenWidth(p, 4); },
       [](DriverPdev* p) { return xl_SetPenWidth(p, 5); }},
      {"clip to page", [](DriverPdev* p) { return xl_SetClipToPage(p); },
       [](DriverPdev* p) { return xl_SetClipReplace(p, 0); }},
      {"clip rectangle",
       [](DriverPdev* p) { return xl_SetClipRectangle(p, 0, {1, 2}, {300, 400}); },
       [](DriverPdev* p) { return xl_SetClipRectangle(p, 0, {1, 2}, {300, 401}); }},
      {"clip mode", [](DriverPdev* p) { return xl_SetClipMode(p, 1); },
       [](DriverPdev* p) { return xl_SetClipMode(p, 0); }},
      {"paint transfer mode", [](DriverPdev* p) { return xl_SetPaintTxMode(p, 1); },
       [](DriverPdev* p) { return xl_SetPaintTxMode(p, 0); }},
      {"source transfer mode", [](DriverPdev* p) { return xl_SetSourceTxMode(p, 1); },
       [](DriverPdev* p) { return xl_SetSourceTxMode(p, 0); }},
      {"ROP", [](DriverPdev* p) { return xl_SetRop(p, 252); },
       [](DriverPdev* p) { return xl_SetRop(p, 204); }},
      {"font", [](DriverPdev* p) { return xl_SetFont(p, 7, font, 10.0f, 277); },
       [](DriverPdev* p) { return xl_SetFont(p, 7, font, 11.0f, 277); }},
      {"char angle", [](DriverPdev* p) { return xl_SetCharAngle(p, 90); },
       [](DriverPdev* p) { return xl_SetCharAngle(p, 180); }},
      {"char scale", [](DriverPdev* p) { return xl_SetCharScale(p, 2, 1); },
       [](DriverPdev* p) { return xl_SetCharScale(p, 2, 2); }},
      {"char shear", [](DriverPdev* p) { return xl_SetCharShear(p, 0.5f, 0); },
       [](DriverPdev* p) { return xl_SetCharShear(p, 0, 0.5f); }},
      {"bold value", [](DriverPdev* p) { return xl_SetCharBoldValue(p, 0.1f); },
       [](DriverPdev* p) { return xl_SetCharBoldValue(p, 0.2f); }},
      {"sub mode", [](DriverPdev* p) { return xl_SetCharSubMode(p, 1, sub1); },
       [](DriverPdev* p) { return xl_SetCharSubMode(p, 1, sub0); }},
      {"writing mode", [](DriverPdev* p) { return xl_SetCharAttributes(p, 1); },
       [](DriverPdev* p) { return xl_SetCharAttributes(p, 0); }},
  };
  const std::uint16_t text[] = {'a'};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new device for each case starts with an unknown cache, so the first call below has to
    // write and nothing held by an earlier case can hide a fault.
    TestPdev t;
    // Character attributes are cached only once a Text ended the stale font state.
    ASSERT_EQ(xl_Text(t.get(), 1, text, false, false, nullptr, nullptr), 0);
    // Take hands over the bytes written so far and leaves the buffer empty. The Text bytes must go
    // first, or the next check would find them and pass even if the operator wrote nothing.
    t.Take();
    ASSERT_EQ(c.value(t.get()), 0);
    EXPECT_FALSE(t.Take().empty());
    ASSERT_EQ(c.value(t.get()), 0);
    EXPECT_TRUE(t.Take().empty()) << "repeated value written";
    ASSERT_EQ(c.other(t.get()), 0);
    EXPECT_FALSE(t.Take().empty()) << "changed value skipped";
    // The cache holds only the latest value, not a history: the first value was replaced by the
    // other one and has to be sent again.
    ASSERT_EQ(c.value(t.get()), 0);
    EXPECT_FALSE(t.Take().empty());
    // The value is held at this point, so without the invalidation the next call would be skipped.
    // For the font and character cases this also marks the font state stale again.
    xl_InvalidateStateCache(t.get());
    ASSERT_EQ(c.value(t.get()), 0);
    EXPECT_FALSE(t.Take().empty()) << "written again after invalidation";
  }
}

TEST(XlStateCache, InvalidationSetsEveryUnknownMarker) {
  TestPdev t;
  // The fill byte is none of the expected markers, so a field that invalidation forgets to set
  // keeps the fill and fails its check. A cache that started out zeroed would hide a missed field
  // whose marker is 0.
  std::memset(&t->stateCache, 0x5A, sizeof t->stateCache);
  xl_InvalidateStateCache(t.get());
  const XlStateCache& c = t->stateCache;
  // Byte-sized fields use 255 as the unknown marker, while the fields checked against -1 below use
  // a negative number. A marker must lie outside the values a caller can set, or the first real
  // call could be taken as a repeat.
  EXPECT_EQ(c.colorSpace, 255);
  EXPECT_EQ(c.paletteLength, 0);
  for (const PaintSourceCache* p : {&c.brush, &c.pen}) {
    EXPECT_EQ(p->state, kPaintUnknown);
    EXPECT_EQ(p->patternColorSpace, 255);
    EXPECT_EQ(p->patternPaletteLength, 0);
    // The OR is 0 only when all three colour bytes are 0.
    EXPECT_EQ(p->rgb[0] | p->rgb[1] | p->rgb[2], 0);
  }
  EXPECT_EQ(c.clipState, kClipUnknown);
  EXPECT_EQ(c.clipMode, 255);
  EXPECT_EQ(c.clipRegion, 255);
  EXPECT_EQ(c.fillMode, 255);
  EXPECT_EQ(c.lineCap, 255);
  EXPECT_EQ(c.lineJoin, 255);
  EXPECT_EQ(c.paintTxMode, 255);
  EXPECT_EQ(c.sourceTxMode, 255);
  EXPECT_EQ(c.miterLimit, -1);
  EXPECT_EQ(c.miterLimitReal, -1.0f);
  EXPECT_EQ(c.dashCount, -1);
  EXPECT_EQ(c.penWidth, -1);
  EXPECT_EQ(c.rop, -1);
  // Character attributes have no unknown marker: angle 0, scale 1 and shear 0 are ordinary values.
  // This flag does that work, since while it is set those operators write without trusting the
  // held values.
  EXPECT_EQ(c.fontStateStale, 1);
  EXPECT_STREQ(c.fontName, "No Font");
  EXPECT_EQ(c.charScale[0], 1.0f);
  EXPECT_EQ(c.charScale[1], 1.0f);
  EXPECT_EQ(c.charAngle, 0);
  // One sum can check several fields because a leftover fill pattern is positive in each of them,
  // so leftovers cannot cancel out to 0.
  EXPECT_EQ(c.charShear[0] + c.charShear[1] + c.charBoldValue + c.charSize, 0.0f);
  EXPECT_EQ(c.charSubMode + c.writingMode + c.symbolSet, 0);
}

// A palette is filled up to 2, 16 or 256 entries, whichever is the first that holds it. An entry
// is three bytes in RGB and one in gray, which gives the sizes 6, 48, 768 and 2, 16, 256.
TEST(XlStateCache, PalettePadding) {
  struct Case {
    std::uint8_t colorSpace;
    std::uint32_t length;
    std::int64_t padded;  // -1: refused
  };
  // The rows sit on both sides of each limit. In RGB, 6 bytes are two full entries and stay 6, but
  // 7 no longer fit and grow to 48. 769 exceeds 256 entries and is refused. An empty palette still
  // becomes the smallest size.
  const Case cases[] = {
      {xlenum::kRGB, 0, 6},     {xlenum::kRGB, 6, 6},     {xlenum::kRGB, 7, 48},
      {xlenum::kRGB, 48, 48},   {xlenum::kRGB, 49, 768},  {xlenum::kRGB, 768, 768},
      {xlenum::kRGB, 769, -1},  {xlenum::kGray, 2, 2},    {xlenum::kGray, 3, 16},
      {xlenum::kGray, 17, 256}, {xlenum::kGray, 256, 256}, {xlenum::kGray, 257, -1},
  };
  Bytes palette(1000);
  // Setting the lowest bit makes each palette byte odd and so never 0, which keeps real palette
  // bytes distinct from the zero padding checked below.
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i | 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.colorSpace) + "/" + std::to_string(c.length));
    TestPdev t;
    int rc = xl_SetColorSpacePalette(t.get(), c.colorSpace, 8, c.length, palette.data());
    Bytes out = t.Take();
    if (c.padded < 0) {
      // The refusal has to come before the first byte is written; otherwise the stream would be
      // left with part of an operator.
      EXPECT_EQ(rc, -1);
      EXPECT_TRUE(out.empty());
      continue;
    }
    ASSERT_EQ(rc, 0);
    auto ops = Decode(out);
    ASSERT_EQ(ops.size(), 1u);
    const tarnpxl::Attribute* data = Attr(ops[0], xlattr::kPaletteData);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->value.items.size(), static_cast<std::size_t>(c.padded));
    // The caller's bytes come first and unchanged, with zeros after them. For length 7 in RGB,
    // items 0 to 6 are the palette and items 7 to 47 are 0.
    for (std::size_t i = 0; i < data->value.items.size(); ++i)
      ASSERT_EQ(data->value.items[i], i < c.length ? palette[i] : 0) << i;
    // The cache holds the caller's length, not the padding.
    EXPECT_EQ(t->stateCache.paletteLength, c.length);
    // If the padded length were held, 7 would be compared with 48 here and the same palette would
    // be sent again.
    EXPECT_EQ(xl_SetColorSpacePalette(t.get(), c.colorSpace, 8, c.length, palette.data()), 0);
    EXPECT_TRUE(t.Take().empty());
  }
}

TEST(XlStateCache, ColourSpaceWithActivePaletteIsWrittenAgain) {
  TestPdev t;
  const std::uint8_t pal[] = {0, 255};
  ASSERT_EQ(xl_SetColorSpacePalette(t.get(), xlenum::kGray, 8, 2, pal), 0);
  t.Take();
  // The colour space is gray before and after, so comparing it alone would skip this call and
  // leave the old palette in force. A held palette length other than 0 forces the write, which
  // then sets the length to 0 so that the next call can be skipped.
  ASSERT_EQ(xl_SetColorSpace(t.get(), xlenum::kGray), 0);
  EXPECT_EQ(ToHex(t.Take()), "C0 01 F8 03 6A");
  EXPECT_EQ(t->stateCache.paletteLength, 0);
  ASSERT_EQ(xl_SetColorSpace(t.get(), xlenum::kGray), 0);
  EXPECT_TRUE(t.Take().empty());
}

// Builds a pattern that borrows its data and palette: the result keeps pointers into both vectors,
// so they must outlive it and must not be resized while it is in use. A null palette switches from
// indexed to direct pixels.
XlRasterPattern Pattern(const Bytes& data, const Bytes* palette) {
  // Value-initialisation makes the fields not set below 0.
  XlRasterPattern p{};
  p.colorSpace = xlenum::kRGB;
  p.paletteDepth = 8;
  p.paletteLength = palette ? static_cast<std::uint32_t>(palette->size()) : 0;
  p.palette = palette ? palette->data() : nullptr;
  p.colorMapping = palette ? xlenum::kIndexedPixel : xlenum::kDirectPixel;
  p.colorDepth = xlenum::kColorDepth1Bit;
  p.sourceWidth = 8;
  // One data byte counts as one line, so the 8 bytes used by the first caching test give a block
  // height of 8.
  p.sourceHeight = static_cast<std::uint16_t>(data.size());
  p.destinationWidth = 16;
  p.destinationHeight = 16;
  p.patternId = 3;
  p.persistence = xlenum::kSessionPattern;
  p.dataLength = static_cast<std::uint32_t>(data.size());
  p.data = data.data();
  // An origin other than 0 makes sure that the origin attribute is written when the pattern is
  // selected, so the test can look for it.
  p.originX = 2;
  return p;
}

TEST(XlStateCache, RasterPatternBrushIsCached) {
  TestPdev t;
  const Bytes palette = {0, 0, 0, 255, 255, 255};
  Bytes data(8, 0x55);
  ASSERT_EQ(xl_SetBrushRasterPattern(t.get(), Pattern(data, &palette)), 0);
  auto ops = Decode(t.Take());
  // The sequence is the colour space with its palette, then the three operators that define the
  // pattern, then the brush that selects it by id. The definition has to come before the selection
  // that refers to it.
  EXPECT_EQ(ToHex(Ops(ops)), "6A B3 B4 B5 63");
  ASSERT_EQ(ops.size(), 5u);
  EXPECT_EQ(Num(ops[1], xlattr::kPatternDefineID), 3);
  EXPECT_EQ(Num(ops[2], xlattr::kBlockHeight), 8);
  EXPECT_EQ(Num(ops[2], xlattr::kStartLine), 0);
  EXPECT_EQ(ops[2].data, data);
  EXPECT_EQ(Num(ops[4], xlattr::kPatternSelectID), 3);
  EXPECT_EQ(Num(ops[4], xlattr::kPatternOrigin, 0), 2);
  EXPECT_EQ(Attr(ops[4], xlattr::kNewDestinationSize), nullptr);

  // The same pattern again: nothing.
  ASSERT_EQ(xl_SetBrushRasterPattern(t.get(), Pattern(data, &palette)), 0);
  EXPECT_TRUE(t.Take().empty());
  // The pen is a cache of its own.
  ASSERT_EQ(xl_SetPenRasterPattern(t.get(), Pattern(data, &palette)), 0);
  EXPECT_EQ(ToHex(Ops(Decode(t.Take()))), "B3 B4 B5 79");  // colour space already held
  // Different data: written again.
  data[7] = 0xAA;
  // Only the last byte has changed, so the comparison must run over the whole data. Length, id and
  // palette still match, and the palette's colour space is not repeated.
  ASSERT_EQ(xl_SetBrushRasterPattern(t.get(), Pattern(data, &palette)), 0);
  EXPECT_EQ(ToHex(Ops(Decode(t.Take()))), "B3 B4 B5 63");
  // Another colour space makes the brush unknown: written again, with the colour space.
  ASSERT_EQ(xl_SetColorSpace(t.get(), xlenum::kGray), 0);
  t.Take();
  ASSERT_EQ(xl_SetBrushRasterPattern(t.get(), Pattern(data, &palette)), 0);
  EXPECT_EQ(ToHex(Ops(Decode(t.Take()))), "6A B3 B4 B5 63");
  // Without a palette.
  ASSERT_EQ(xl_SetBrushRasterPattern(t.get(), Pattern(data, nullptr)), 0);
  // The colour space stays RGB, but the held palette has to be dropped, so the colour space
  // operator is written again before the pattern.
  EXPECT_EQ(ToHex(Ops(Decode(t.Take()))), "6A B3 B4 B5 63");
  ASSERT_EQ(xl_SetBrushRasterPattern(t.get(), Pattern(data, nullptr)), 0);
  EXPECT_TRUE(t.Take().empty());
}

TEST(XlStateCache, RasterPatternLongerThanTheCacheIsAlwaysWritten) {
  TestPdev t;
  Bytes data(kXlPatternCacheBytes + 1, 0x0F);
  // Both rounds must write. Data one byte too long to keep cannot be compared later, so the second
  // call may not assume that it matches.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(xl_SetBrushRasterPattern(t.get(), Pattern(data, nullptr)), 0);
    EXPECT_FALSE(t.Take().empty());
  }
  // A recorded length of 0 shows that no cut-off copy was kept, which could otherwise match a
  // different pattern with the same beginning.
  EXPECT_EQ(t->stateCache.brush.patternDataLength, 0);
  // At the cache's size it is held.
  data.resize(kXlPatternCacheBytes);
  ASSERT_EQ(xl_SetBrushRasterPattern(t.get(), Pattern(data, nullptr)), 0);
  t.Take();
  ASSERT_EQ(xl_SetBrushRasterPattern(t.get(), Pattern(data, nullptr)), 0);
  EXPECT_TRUE(t.Take().empty());
}

// Selecting a pattern by id replaces the brush: a gray asked for afterwards
// must be written even when it is the gray held before.
TEST(XlStateCache, PatternSelectionForgetsTheHeldSource) {
  TestPdev t;
  ASSERT_EQ(xl_SetBrushGray(t.get(), 40), 0);
  // Origin 0,0 is left out of the operator, while the size 32 by 32 is written.
  ASSERT_EQ(xl_SetBrushPattern(t.get(), 5, 0, 0, 32, 32), 0);
  auto ops = Decode(t.Take());
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(Num(ops[1], xlattr::kNewDestinationSize, 1), 32);
  EXPECT_EQ(Attr(ops[1], xlattr::kPatternOrigin), nullptr);
  ASSERT_EQ(xl_SetBrushGray(t.get(), 40), 0);
  // 28 is 40 in hexadecimal: the same gray as before the pattern, yet sent in full.
  EXPECT_EQ(ToHex(t.Take()), "C0 28 F8 09 63");
  ASSERT_EQ(xl_SetPenGray(t.get(), 40), 0);
  // The pen takes the opposite arguments, an origin and no size, and must forget its held gray in
  // the same way.
  ASSERT_EQ(xl_SetPenPattern(t.get(), 5, 1, 1, 0, 0), 0);
  t.Take();
  ASSERT_EQ(xl_SetPenGray(t.get(), 40), 0);
  EXPECT_EQ(ToHex(t.Take()), "C0 28 F8 09 79");
}

TEST(XlStateCache, PageTransformationMakesTheClipUnknown) {
  // The held clip corners are in page coordinates, so a change of the transformation gives the
  // same numbers another place on the page. Even a move by 0,0 counts as a change; the writer does
  // not look for moves without effect.
  const std::function<int(DriverPdev*)> transforms[] = {
      [](DriverPdev* p) { return xl_SetPageDefaultCtm(p); },
      [](DriverPdev* p) { return xl_SetPageOrigin(p, 1, 1); },
      [](DriverPdev* p) { return xl_SetPageRotation(p, 90); },
      [](DriverPdev* p) { return xl_SetPageScale(p, 2, 2); },
      [](DriverPdev* p) { return xl_MovePageOrigin(p, 0, 0); },
  };
  for (const auto& transform : transforms) {
    TestPdev t;
    ASSERT_EQ(xl_SetClipRectangle(t.get(), 0, {0, 0}, {10, 10}), 0);
    ASSERT_EQ(transform(t.get()), 0);
    EXPECT_EQ(t->stateCache.clipState, kClipUnknown);
    t.Take();
    // These are the very corners set before the transformation. Comparing numbers alone would skip
    // them and leave the clip at its old place.
    ASSERT_EQ(xl_SetClipRectangle(t.get(), 0, {0, 0}, {10, 10}), 0);
    EXPECT_FALSE(t.Take().empty());
    // A page clip stays known.
    ASSERT_EQ(xl_SetClipToPage(t.get()), 0);
    // The page clip does not depend on coordinates given by the caller, so a transformation cannot
    // make it wrong.
    ASSERT_EQ(transform(t.get()), 0);
    EXPECT_EQ(t->stateCache.clipState, kClipPage);
  }
}

TEST(XlStateCache, ClipReplaceIsNeverSkipped) {
  TestPdev t;
  // This clip comes from the current path, which can differ between two calls with equal
  // arguments. The arguments alone therefore cannot show that the clip is already set.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(xl_SetClipReplace(t.get(), xlenum::kExterior), 0);
    EXPECT_EQ(ToHex(t.Take()), "C0 01 F8 53 62");
  }
  EXPECT_EQ(t->stateCache.clipState, kClipPath);
  EXPECT_EQ(t->stateCache.clipRegion, xlenum::kExterior);
}

TEST(XlStateCache, FarClipRectangleIsWrittenInAFrame) {
  TestPdev t;
  ASSERT_EQ(xl_SetClipRectangle(t.get(), 0, {70000, 10}, {70100, 20}), 0);
  auto ops = Decode(t.Take());
  // 70000 does not fit in 16 bits, so three origin steps bring the rectangle into range and three
  // more take the origin back afterwards.
  EXPECT_EQ(ToHex(Ops(ops)), "75 75 75 68 75 75 75");
  // Moving the page origin normally makes the clip unknown. The steps of the frame cancel out, so
  // the rectangle must still be held once the last of them is done.
  EXPECT_EQ(t->stateCache.clipState, kClipRectangle);
}

TEST(XlStateCache, MiterLimitIntegerAndRealShareTheAttribute) {
  TestPdev t;
  ASSERT_EQ(xl_SetMiterLimitReal(t.get(), 4.5f), 0);
  // The printer has one miter limit, so writing the integer form must forget the held real.
  // Otherwise the second 4.5 below would be skipped while the printer still has 4.
  ASSERT_EQ(xl_SetMiterLimit(t.get(), 4), 0);
  EXPECT_EQ(t->stateCache.miterLimitReal, -1.0f);
  ASSERT_EQ(xl_SetMiterLimitReal(t.get(), 4.0f), 0);  // the integer 4 is held
  ASSERT_EQ(xl_SetMiterLimitReal(t.get(), 4.5f), 0);
  EXPECT_EQ(t->stateCache.miterLimit, -1);
  ASSERT_EQ(xl_SetMiterLimit(t.get(), 4), 0);
  auto ops = Decode(t.Take());
  // Five calls give four operators: real 4.5, integer 4, then nothing for real 4.0, then real 4.5
  // and integer 4 again.
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_EQ(Attr(ops[0], xlattr::kMiterLength)->value.tag, xltag::kReal32);
  EXPECT_EQ(Attr(ops[1], xlattr::kMiterLength)->value.tag, xltag::kUInt16);
  EXPECT_EQ(Attr(ops[2], xlattr::kMiterLength)->value.tag, xltag::kReal32);
  EXPECT_EQ(Attr(ops[3], xlattr::kMiterLength)->value.tag, xltag::kUInt16);
  // Beyond the uint16 range a whole number is a real.
  ASSERT_EQ(xl_SetMiterLimitReal(t.get(), 70000.0f), 0);
  EXPECT_EQ(Attr(Decode(t.Take())[0], xlattr::kMiterLength)->value.tag, xltag::kReal32);
}

TEST(XlStateCache, DashOffsetAndSolidLine) {
  TestPdev t;
  const std::uint16_t dash[] = {3, 1};
  ASSERT_EQ(xl_SetLineDash(t.get(), 2, dash, 0), 0);
  // An offset of 0 is left out, so the operator carries only the dash array.
  EXPECT_EQ(ToHex(t.Take()), "C9 C0 02 03 00 01 00 F8 4A 70");
  ASSERT_EQ(xl_SetLineDash(t.get(), 2, dash, -2), 0);
  // The dash is unchanged, but a new offset sends the array again along with it. The offset is
  // signed and goes low byte first, so -2 becomes FE FF.
  EXPECT_EQ(ToHex(t.Take()), "C9 C0 02 03 00 01 00 F8 4A C1 FE FF F8 43 70");
  EXPECT_EQ(t->stateCache.dashOffset, -2);
  ASSERT_EQ(xl_SetLineSolid(t.get()), 0);
  EXPECT_EQ(ToHex(t.Take()), "C0 00 F8 4E 70");
  ASSERT_EQ(xl_SetLineSolid(t.get()), 0);
  EXPECT_TRUE(t.Take().empty());
  // A long dash is not held; its offset is.
  std::vector<std::uint16_t> longDash(21, 2);
  ASSERT_EQ(xl_SetLineDash(t.get(), 21, longDash.data(), 5), 0);
  // No dash has -1 elements, so the next dash cannot be taken for this one.
  EXPECT_EQ(t->stateCache.dashCount, -1);
  EXPECT_EQ(t->stateCache.dashOffset, 5);
}

TEST(XlStateCache, FontNamesCompareUpToTheirNul) {
  TestPdev t;
  const std::uint16_t text[] = {'a'};
  ASSERT_EQ(xl_Text(t.get(), 1, text, false, false, nullptr, nullptr), 0);
  // The 11 elements without an initialiser are 0, which makes this the name "Arial" padded with
  // NULs to 16 bytes.
  const std::uint8_t padded[16] = {'A', 'r', 'i', 'a', 'l'};
  const std::uint8_t bare[] = {'A', 'r', 'i', 'a', 'l'};
  ASSERT_EQ(xl_SetFont(t.get(), 16, padded, 12.0f, 277), 0);
  t.Take();
  ASSERT_EQ(xl_SetFont(t.get(), 5, bare, 12.0f, 277), 0);
  EXPECT_TRUE(t.Take().empty());
  // "Aria" is the beginning of the held name. A comparison that stopped at the new name's length
  // would take them as equal and keep the wrong font.
  ASSERT_EQ(xl_SetFont(t.get(), 4, bare, 12.0f, 277), 0);  // "Aria"
  EXPECT_FALSE(t.Take().empty());
  ASSERT_EQ(xl_SetFont(t.get(), 5, bare, 12.0f, 278), 0);  // another symbol set
  EXPECT_FALSE(t.Take().empty());
}

// A name of more than 97 characters is never taken as held: not itself, and
// not a shorter name equal to the part the cache could keep.
TEST(XlStateCache, LongFontNameNeverMatches) {
  TestPdev t;
  const std::uint16_t text[] = {'a'};
  ASSERT_EQ(xl_Text(t.get(), 1, text, false, false, nullptr, nullptr), 0);
  t.Take();
  const std::string longName(98, 'F');
  const std::string kept(97, 'F');
  // The pointer refers to the string's own storage and carries no length, so each call passes the
  // length beside it and the string must stay alive.
  auto bytes = [](const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); };
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(xl_SetFont(t.get(), 98, bytes(longName), 10.0f, 1), 0);
    auto ops = Decode(t.Take());
    ASSERT_EQ(ops.size(), 1u);
    // The limit applies only to what is held: the stream gets all 98 characters.
    EXPECT_EQ(Attr(ops[0], xlattr::kFontName)->value.Text(), longName);
  }
  // This name equals the first 97 characters of the long one. Had a shortened copy been held, the
  // call would be skipped and the printer would keep the long-named font.
  ASSERT_EQ(xl_SetFont(t.get(), 97, bytes(kept), 10.0f, 1), 0);
  EXPECT_FALSE(t.Take().empty());
  ASSERT_EQ(xl_SetFont(t.get(), 97, bytes(kept), 10.0f, 1), 0);
  EXPECT_TRUE(t.Take().empty());
}

TEST(XlStateCache, CharScaleAndShearRepeatTheHeldAngle) {
  TestPdev t;
  // While the font state is stale only the pair is written.
  ASSERT_EQ(xl_SetCharScale(t.get(), 2, 2), 0);
  // No angle follows here, because a stale font state means the held angle cannot be relied on.
  EXPECT_EQ(ToHex(Ops(Decode(t.Take()))), "65");
  const std::uint16_t text[] = {'a'};
  ASSERT_EQ(xl_Text(t.get(), 1, text, false, false, nullptr, nullptr), 0);
  ASSERT_EQ(xl_SetCharAngle(t.get(), 45), 0);
  t.Take();
  ASSERT_EQ(xl_SetCharScale(t.get(), 3, 3), 0);
  ASSERT_EQ(xl_SetCharShear(t.get(), 0.25f, 0), 0);
  auto ops = Decode(t.Take());
  // Scale and shear are each followed by the angle operator, although the angle itself was not set
  // again. The angle check below confirms that the held 45 is what gets repeated.
  EXPECT_EQ(ToHex(Ops(ops)), "65 64 66 64");
  EXPECT_EQ(Num(ops[1], xlattr::kCharAngle), 45);
  EXPECT_EQ(Attr(ops[1], xlattr::kCharAngle)->value.tag, xltag::kUInt16);
}

TEST(XlStateCache, TextWithSpacing) {
  TestPdev t;
  const std::uint16_t codes[] = {'H', 'i'};
  const std::int16_t dx[] = {30, -2}, dy[] = {0, 5};
  ASSERT_EQ(xl_Text(t.get(), 2, codes, true, true, dx, dy), 0);
  // The character codes come first, then the x and y spacing, each as its own array before the
  // operator. Spacing is signed: 30 is 1E 00 and -2 is FE FF.
  EXPECT_EQ(ToHex(t.Take()),
            "C9 C0 02 48 00 69 00 F8 AB CB C0 02 1E 00 FE FF F8 AF CB C0 02 00 00 05 00 F8 B0 A8");
  EXPECT_EQ(t->stateCache.fontStateStale, 0);
}

// A write that fails leaves the cache as it was: the value is written again.
TEST(XlStateCache, FailedWriteIsNotRecorded) {
  TestPdev t;
  t.FailWrites();
  EXPECT_EQ(xl_SetPenWidth(t.get(), 3), -1);
  EXPECT_EQ(xl_SetBrushGray(t.get(), 3), -1);
  EXPECT_EQ(xl_SetClipToPage(t.get()), -1);
  // Even a text of no characters writes something, so it fails too and must leave the font state
  // stale.
  EXPECT_EQ(xl_Text(t.get(), 0, nullptr, false, false, nullptr, nullptr), -1);
  // The cache may be updated only after the write has succeeded. Recorded earlier, width 3 would
  // count as held, and the retry below would be skipped although the printer never got it.
  EXPECT_EQ(t->stateCache.penWidth, -1);
  EXPECT_EQ(t->stateCache.brush.state, kPaintUnknown);
  EXPECT_EQ(t->stateCache.clipState, kClipUnknown);
  EXPECT_EQ(t->stateCache.fontStateStale, 1);
  t.ResumeWrites();
  EXPECT_EQ(xl_SetPenWidth(t.get(), 3), 0);
  // The retry writes the whole operator, with the width 3 as a 16-bit value, low byte first.
  EXPECT_EQ(ToHex(t.Take()), "C1 03 00 F8 4B 7A");
}

}  // namespace
