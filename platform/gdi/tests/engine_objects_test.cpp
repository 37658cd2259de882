// The engine's drawing objects as a driver reads them: paths, clips,
// transforms, brushes, strings and fonts made by the tarn_Create*
// constructors.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tarnplat/windows.h"
#include "tarnplat/winddi.h"

// Found by argument lookup (the records are global).
static bool operator==(const POINTFIX& a, const POINTFIX& b) { return a.x == b.x && a.y == b.y; }
// Exact on all four edges. Comparing vectors of rectangles and EXPECT_EQ on rclBounds both end up
// here.
static bool operator==(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace {

// Copies the points, so runs that sit at different addresses compare by value. A run taken from a
// path must be read before EngDeletePath.
std::vector<POINTFIX> Points(const PATHDATA& run) { return {run.pptfx, run.pptfx + run.count}; }


// Every run of a path, in enumeration order.
std::vector<PATHDATA> Runs(PATHOBJ* path) {
  std::vector<PATHDATA> runs;
  // Starting over makes the result independent of any enumeration done earlier on the same path.
  PATHOBJ_vEnumStart(path);
  BOOL more = TRUE;
  while (more) {
    PATHDATA run{};
    // The return value says whether more runs follow, not whether this one holds anything: the
    // last run arrives together with FALSE. The run is therefore looked at before the loop
    // condition is tested.
    more = PATHOBJ_bEnum(path, &run);
    // The zeroed run keeps count 0 when nothing was delivered, as happens once for an empty path,
    // and that is not a run.
    if (run.count != 0) runs.push_back(run);
  }
  return runs;
}

// Two full passes show that PATHOBJ_vEnumStart rewinds. The second pass leaves the enumeration at
// its end, which the check after the loop depends on.
TEST(EngineObjects, PathGivesOneWholeSubpathPerEnumAndRestarts) {
  // Coordinates are 28.4 fixed point, so 160 is 10 pixels and 320 is 20.
  POINTFIX line[] = {{0, 0}, {160, 0}, {160, 320}};
  POINTFIX curve[] = {{16, 16}, {32, 48}, {64, 48}, {80, 16}};
  PATHDATA in[] = {{PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE, 3, line},
                   {PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_BEZIERS, 4, curve}};
  PATHOBJ* path = tarn_CreatePath(PO_ELLIPSE, 2, in);
  ASSERT_NE(path, nullptr);
  // Only PO_ELLIPSE was passed in; PO_BEZIERS is added because the second run carries PD_BEZIERS.
  EXPECT_EQ(path->fl, static_cast<FLONG>(PO_ELLIPSE | PO_BEZIERS));
  for (int pass = 0; pass < 2; ++pass) {  // a second enumeration gives the same
    std::vector<PATHDATA> runs = Runs(path);
    ASSERT_EQ(runs.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(runs[i].flags, in[i].flags);
      EXPECT_EQ(Points(runs[i]), Points(in[i]));
      EXPECT_NE(runs[i].pptfx, in[i].pptfx) << "the points are the path's own";
    }
  }
  // Past the end: nothing more.
  PATHDATA after{};
  EXPECT_FALSE(PATHOBJ_bEnum(path, &after));
  EXPECT_EQ(after.count, 0u);
  // The curve's points lie within 16..80 by 16..48, inside the first run's box, so the three line
  // points alone decide the result: 0..160 by 0..320.
  RECTFX bounds{};
  PATHOBJ_vGetBounds(path, &bounds);
  EXPECT_EQ(bounds.xLeft, 0);
  EXPECT_EQ(bounds.yTop, 0);
  EXPECT_EQ(bounds.xRight, 160);
  EXPECT_EQ(bounds.yBottom, 320);
  EngDeletePath(path);
}

TEST(EngineObjects, EmptyPathHasEmptyBounds) {
  PATHOBJ* path = tarn_CreatePath(0, 0, nullptr);
  ASSERT_NE(path, nullptr);
  EXPECT_TRUE(Runs(path).empty());
  // Filled with ones so that the zeros below prove the call wrote the record rather than left it
  // alone.
  RECTFX bounds{1, 1, 1, 1};
  PATHOBJ_vGetBounds(path, &bounds);
  EXPECT_EQ(bounds.xLeft, 0);
  EXPECT_EQ(bounds.xRight, 0);
  EngDeletePath(path);
}

// Four rectangles in two bands, stored out of order.
const RECTL kBands[] = {{60, 0, 80, 10}, {0, 20, 10, 30}, {0, 0, 20, 10}, {40, 20, 50, 30}};

// Collects a whole clip in batches of at most perCall rectangles, checking on the way that no
// batch is larger and that the total equals the count CLIPOBJ_cEnumStart announced.
std::vector<RECTL> Enumerate(CLIPOBJ* clip, ULONG direction, ULONG perCall) {
  std::vector<RECTL> out;
  ULONG count = CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, direction, 0);
  // Room for the count and perCall rectangles. The four spare bytes are less than a RECTL, so they
  // cannot make a batch one rectangle larger than asked for.
  std::vector<std::uint8_t> buffer(sizeof(ULONG) + 4 + perCall * sizeof(RECTL));
  auto* rects = reinterpret_cast<ENUMRECTS*>(buffer.data());
  BOOL more = TRUE;
  while (more) {
    // The call takes a size in bytes and a ULONG pointer; the same bytes are then read through
    // rects as an ENUMRECTS.
    more = CLIPOBJ_bEnum(clip, static_cast<ULONG>(buffer.size()), reinterpret_cast<ULONG*>(buffer.data()));
    EXPECT_LE(rects->c, perCall);
    for (ULONG i = 0; i < rects->c; ++i) out.push_back(rects->arcl[i]);
  }
  EXPECT_EQ(out.size(), count);
  return out;
}

TEST(EngineObjects, ClipEnumeratesInEachDirection) {
  CLIPOBJ* clip = tarn_CreateClip(DC_COMPLEX, 4, kBands, nullptr);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->iDComplexity, DC_COMPLEX);
  // The union of the four rectangles: left 0, top 0, right 80 from kBands[0] and bottom 30 from
  // the lower band.
  EXPECT_EQ(clip->rclBounds, (RECTL{0, 0, 80, 30}));
  struct Case {
    ULONG direction;
    std::vector<RECTL> expected;
  };
  // The upper band (y 0..10) holds kBands[2] at x 0 and kBands[0] at x 60; the lower one (y
  // 20..30) holds kBands[1] at x 0 and kBands[3] at x 40. Right or left orders the rectangles
  // inside a band, down or up orders the bands, so CD_RIGHTDOWN gives 2, 0, 1, 3. CD_ANY keeps the
  // stored order.
  const Case cases[] = {
      {CD_RIGHTDOWN, {kBands[2], kBands[0], kBands[1], kBands[3]}},
      {CD_LEFTDOWN, {kBands[0], kBands[2], kBands[3], kBands[1]}},
      {CD_RIGHTUP, {kBands[1], kBands[3], kBands[2], kBands[0]}},
      {CD_LEFTUP, {kBands[3], kBands[1], kBands[0], kBands[2]}},
      {CD_ANY, {kBands[0], kBands[1], kBands[2], kBands[3]}},
  };
  for (const Case& c : cases) {
    // One rectangle a call, a batch of 3 that ends in the middle of the second band, and a buffer
    // larger than the whole clip: the order must not depend on where the batches are cut.
    for (ULONG perCall : {1u, 3u, 8u}) {
      EXPECT_EQ(Enumerate(clip, c.direction, perCall), c.expected) << c.direction << " by " << perCall;
    }
  }
  tarn_DeleteClip(clip);
}

TEST(EngineObjects, ClipPathIsOneClosedSubpathPerRectangle) {
  CLIPOBJ* clip = tarn_CreateClip(DC_COMPLEX, 2, kBands, nullptr);
  ASSERT_NE(clip, nullptr);
  PATHOBJ* path = CLIPOBJ_ppoGetPath(clip);
  ASSERT_NE(path, nullptr);
  std::vector<PATHDATA> runs = Runs(path);
  ASSERT_EQ(runs.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const RECTL& r = kBands[i];
    EXPECT_EQ(runs[i].flags, static_cast<FLONG>(PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE));
    // Clockwise from the top left, with pixels times 16 for 28.4. kBands[0] gives (960,0),
    // (1280,0), (1280,160), (960,160). The first corner is not repeated, since PD_CLOSEFIGURE
    // closes the figure.
    std::vector<POINTFIX> corners = {
        {r.left * 16, r.top * 16}, {r.right * 16, r.top * 16}, {r.right * 16, r.bottom * 16}, {r.left * 16, r.bottom * 16}};
    EXPECT_EQ(Points(runs[i]), corners);
  }
  // The path is an object of its own and is deleted separately from the clip it came from.
  EngDeletePath(path);
  tarn_DeleteClip(clip);

  // A trivial clip has no path; a rectangle clip keeps one rectangle.
  RECTL page{0, 0, 100, 200};
  // With no rectangles to take a union of, the bounds come from the last argument.
  CLIPOBJ* trivial = tarn_CreateClip(DC_TRIVIAL, 0, nullptr, &page);
  ASSERT_NE(trivial, nullptr);
  EXPECT_EQ(CLIPOBJ_ppoGetPath(trivial), nullptr);
  EXPECT_EQ(trivial->rclBounds, page);
  tarn_DeleteClip(trivial);
  // All four rectangles are offered, but DC_RECT keeps just the first, and the bounds are that
  // rectangle rather than the union.
  CLIPOBJ* rect = tarn_CreateClip(DC_RECT, 4, kBands, nullptr);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(Enumerate(rect, CD_ANY, 4), std::vector<RECTL>{kBands[0]});
  EXPECT_EQ(rect->rclBounds, kBands[0]);
  tarn_DeleteClip(rect);
}

TEST(EngineObjects, XformComplexityAndPoints) {
  struct Case {
    XFORML xform;
    ULONG complexity;
  };
  // A translation alone is GX_OFFSET, a diagonal matrix is GX_SCALE with or without a translation,
  // and non-zero off-diagonals, here a quarter turn, make it GX_GENERAL.
  const Case cases[] = {
      {{1, 0, 0, 1, 0, 0}, GX_IDENTITY},
      {{1, 0, 0, 1, 5, 0}, GX_OFFSET},
      {{2, 0, 0, 3, 0, 0}, GX_SCALE},
      {{2, 0, 0, 3, 10, 20}, GX_SCALE},  // off-diagonals zero, with an offset
      {{0, 1, -1, 0, 0, 0}, GX_GENERAL},
  };
  for (const Case& c : cases) {
    XFORMOBJ* xo = tarn_CreateXform(&c.xform);
    ASSERT_NE(xo, nullptr);
    XFORML got{};
    EXPECT_EQ(XFORMOBJ_iGetXform(xo, &got), c.complexity);
    EXPECT_EQ(got.eM21, c.xform.eM21);
    EXPECT_EQ(got.eDy, c.xform.eDy);
    tarn_DeleteXform(xo);
  }

  // x' = x*m11 + y*m21 + dx, y' = x*m12 + y*m22 + dy.
  XFORML m{2.0f, 0.5f, -1.0f, 3.0f, 10.0f, -4.0f};
  XFORMOBJ* xo = tarn_CreateXform(&m);
  ASSERT_NE(xo, nullptr);
  POINTL in[] = {{3, 4}, {-2, 1}};
  POINTL out[2]{};
  ASSERT_TRUE(XFORMOBJ_bApplyXform(xo, XF_LTOL, 2, in, out));
  EXPECT_EQ(out[0].x, 12);  // 6 - 4 + 10
  EXPECT_EQ(out[0].y, 10);  // 1.5 + 12 - 4 = 9.5, rounded half up
  EXPECT_EQ(out[1].x, 5);   // -4 - 1 + 10
  EXPECT_EQ(out[1].y, -2);  // -1 + 3 - 4
  POINTFIX fx[2]{};
  // To 28.4 the half pixel survives: 9.5 becomes 152, where rounding to a whole pixel first would
  // have given 160.
  ASSERT_TRUE(XFORMOBJ_bApplyXform(xo, XF_LTOFX, 2, in, fx));
  EXPECT_EQ(fx[0].x, 12 * 16);
  EXPECT_EQ(fx[0].y, 152);  // 9.5 x 16
  // Inverse: device points (longs, or 28.4) back to the logical ones.
  POINTL back[2]{};
  // The determinant is 2*3 - 0.5*(-1) = 6.5. For (12, 9.5) the offset comes off first, leaving (2,
  // 13.5); then x = (2*3 + 13.5)/6.5 = 3 and y = (13.5*2 - 2*0.5)/6.5 = 4.
  ASSERT_TRUE(XFORMOBJ_bApplyXform(xo, XF_INV_FXTOL, 2, fx, back));
  EXPECT_EQ(back[0].x, 3);
  EXPECT_EQ(back[0].y, 4);
  EXPECT_EQ(back[1].x, -2);
  EXPECT_EQ(back[1].y, 1);
  // Whole device pixels do not map back exactly: (12, 9) gives about (2.92, 3.85), which has to be
  // rounded to the nearest, not cut off, to reach (3, 4).
  POINTL device[] = {{12, 9}};
  POINTL logical{};
  ASSERT_TRUE(XFORMOBJ_bApplyXform(xo, XF_INV_LTOL, 1, device, &logical));
  EXPECT_EQ(logical.x, 3);
  EXPECT_EQ(logical.y, 4);
  EXPECT_FALSE(XFORMOBJ_bApplyXform(xo, 7, 1, in, out)) << "unknown mode";
  tarn_DeleteXform(xo);

  // The determinant is 1*4 - 2*2 = 0. There is no inverse, so an inverse mode has to fail.
  XFORML singular{1, 2, 2, 4, 0, 0};
  XFORMOBJ* flat = tarn_CreateXform(&singular);
  EXPECT_FALSE(XFORMOBJ_bApplyXform(flat, XF_INV_LTOL, 1, device, &logical));
  tarn_DeleteXform(flat);
}

// Stands in for the driver's side of brush realisation. Its address is the context of the
// TarnBrushSource, and calls counts how often the engine asked.
struct Realizer {
  int calls = 0;
  // FALSE makes Realize fail before it allocates anything.
  BOOL store = TRUE;
  static BOOL Realize(void* context, BRUSHOBJ* brush) {
    auto* self = static_cast<Realizer*>(context);
    ++self->calls;
    if (!self->store) return FALSE;
    // The allocation is tied to the brush: it is what BRUSHOBJ_pvGetRbrush later returns, and the
    // test frees nothing but the brush.
    auto* block = static_cast<std::uint32_t*>(BRUSHOBJ_pvAllocRbrush(brush, 16));
    if (block == nullptr) return FALSE;
    block[0] = 0xCAFE;
    return TRUE;
  }
};

TEST(EngineObjects, BrushRealisationIsAskedOnce) {
  for (BOOL store : {TRUE, FALSE}) {
    Realizer realizer;
    realizer.store = store;
    TarnBrushSource source{&realizer, &Realizer::Realize};
    BRUSHOBJ* brush = tarn_CreateBrush(TARN_NOT_SOLID, 0, &source);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->iSolidColor, TARN_NOT_SOLID);
    void* first = BRUSHOBJ_pvGetRbrush(brush);
    void* second = BRUSHOBJ_pvGetRbrush(brush);
    // One call in both cases: a failed realisation is remembered too, so the second request
    // returns null without asking again.
    EXPECT_EQ(realizer.calls, 1) << "store " << store;
    EXPECT_EQ(first, second);
    if (store) {
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(*static_cast<std::uint32_t*>(first), 0xCAFEu);
      EXPECT_EQ(brush->pvRbrush, first);
    } else {
      EXPECT_EQ(first, nullptr);
    }
    tarn_DeleteBrush(brush);
  }
  // A solid brush needs no source, and asking for its realisation simply gives null.
  BRUSHOBJ* solid = tarn_CreateBrush(0x123456, 0, nullptr);
  ASSERT_NE(solid, nullptr);
  EXPECT_EQ(solid->iSolidColor, 0x123456u);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(solid), nullptr);
  tarn_DeleteBrush(solid);
}

TEST(EngineObjects, StringWholeOrInBatches) {
  std::vector<GLYPHPOS> glyphs;
  // Handles 10 to 14 at x 100, 120 and so on up to 180, so a lost, repeated or reordered glyph
  // shows in the list of handles.
  for (ULONG i = 0; i < 5; ++i) glyphs.push_back(GLYPHPOS{i + 10, nullptr, POINTL{LONG(100 + 20 * i), 50}});
  const WCHAR text[] = u"abcde";
  struct Case {
    ULONG batch;
    std::vector<ULONG> sizes;
  };
  // Batch 0 hands over the whole string at once. Size 2 splits five glyphs into 2, 2, 1; size 5
  // must not be followed by an empty batch; size 7 gives one short batch.
  const Case cases[] = {{0, {5}}, {2, {2, 2, 1}}, {5, {5}}, {7, {5}}};
  for (const Case& c : cases) {
    STROBJ* s = tarn_CreateString(5, glyphs.data(), text, SO_HORIZONTAL, 0, c.batch);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->cGlyphs, 5u);
    // pgp is set only when the string is whole; with a batch size, a reader has to enumerate.
    EXPECT_EQ(s->pgp != nullptr, c.batch == 0);
    EXPECT_EQ(std::u16string(s->pwszOrg), u"abcde");
    EXPECT_EQ(s->flAccel, static_cast<FLONG>(SO_HORIZONTAL));
    for (int pass = 0; pass < 2; ++pass) {
      STROBJ_vEnumStart(s);
      std::vector<ULONG> sizes;
      std::vector<HGLYPH> handles;
      BOOL more = TRUE;
      while (more) {
        ULONG n = 0;
        GLYPHPOS* batch = nullptr;
        more = STROBJ_bEnum(s, &n, &batch);
        // Recorded for every call, so a needless last call with no glyphs would appear as a 0.
        sizes.push_back(n);
        for (ULONG i = 0; i < n; ++i) handles.push_back(batch[i].hg);
      }
      EXPECT_EQ(sizes, c.sizes) << "batch " << c.batch;
      EXPECT_EQ(handles, (std::vector<HGLYPH>{10, 11, 12, 13, 14}));
    }
    tarn_DeleteString(s);
  }
}

// Supplies glyph images to the font under test and records what it was asked for. The font keeps a
// pointer to it, so it must live as long as the font is used.
struct GlyphMaker {
  ULONG calls = 0;
  HGLYPH last = 0;
  // Storage for one GLYPHBITS, declared as 64-bit words so that it is suitably aligned.
  std::uint64_t bits[4] = {};
  static ULONG Glyphs(void* context, ULONG mode, HGLYPH glyph, GLYPHDATA* data) {
    auto* self = static_cast<GlyphMaker*>(context);
    // Counted before the refusal below, so a refused glyph 99 counts as a call as well.
    ++self->calls;
    self->last = glyph;
    if (mode != FO_GLYPHBITS || glyph == 99) return 0;
    auto* bits = reinterpret_cast<GLYPHBITS*>(self->bits);
    bits->ptlOrigin = POINTL{1, -7};
    bits->sizlBitmap = SIZEL{3, 7};
    // The record belongs to the caller but the image stays in this object, and the next call
    // overwrites it.
    data->gdf.pgb = bits;
    data->hg = glyph;
    return 1;
  }
};

TEST(EngineObjects, FontAsksItsMaker) {
  IFIMETRICS ifi{};
  ifi.cjThis = sizeof ifi;
  ifi.fwdUnitsPerEm = 2048;
  const std::uint8_t file[] = {0, 1, 0, 0, 9, 9};
  GlyphMaker maker;
  TarnFontSource source{&ifi, XFORML{0.5f, 0, 0, 0.5f, 0, 0}, file, sizeof file, &maker, &GlyphMaker::Glyphs};
  FONTOBJ fields{};
  fields.flFontType = FO_TYPE_TRUETYPE | FO_SIM_BOLD;
  fields.iFace = 3;
  FONTOBJ* font = tarn_CreateFontObject(&fields, &source);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->flFontType, static_cast<FLONG>(FO_TYPE_TRUETYPE | FO_SIM_BOLD));
  EXPECT_EQ(font->iFace, 3u);
  // The same pointer, not a copy: the metrics in the source must outlive the font. The file bytes
  // below are handed back in the same way.
  EXPECT_EQ(FONTOBJ_pifi(font), &ifi);
  XFORML x{};
  EXPECT_EQ(XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(font), &x), static_cast<ULONG>(GX_SCALE));
  EXPECT_EQ(x.eM22, 0.5f);
  ULONG size = 0;
  EXPECT_EQ(FONTOBJ_pvTrueTypeFontFile(font, &size), file);
  EXPECT_EQ(size, sizeof file);
  HGLYPH hg = 42;
  void* out = nullptr;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &hg, &out), 1u);
  auto* data = static_cast<GLYPHDATA*>(out);
  EXPECT_EQ(maker.last, 42u);
  EXPECT_EQ(data->hg, 42u);
  EXPECT_EQ(data->gdf.pgb->sizlBitmap.cy, 7);
  hg = 99;
  EXPECT_EQ(FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &hg, &out), 0u);
  // Refused before the maker is reached. That is why calls is 2 below: one for glyph 42, one for
  // glyph 99, none for this request.
  EXPECT_EQ(FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 2, &hg, &out), 0u) << "one glyph a call";
  EXPECT_EQ(maker.calls, 2u);
  tarn_DeleteFontObject(font);

  // A device font: no file, no glyph images.
  TarnFontSource device{&ifi, XFORML{1, 0, 0, 1, 0, 0}, nullptr, 0, nullptr, nullptr};
  FONTOBJ* deviceFont = tarn_CreateFontObject(nullptr, &device);
  ASSERT_NE(deviceFont, nullptr);
  // Preset to a wrong value to show that the size is set to 0 even though there is no file.
  size = 5;
  EXPECT_EQ(FONTOBJ_pvTrueTypeFontFile(deviceFont, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(FONTOBJ_cGetGlyphs(deviceFont, FO_GLYPHBITS, 1, &hg, &out), 0u);
  tarn_DeleteFontObject(deviceFont);
}

// A call on an object of another kind is refused without reading past that
// object's end (each kind's public record has its own size).
TEST(EngineObjects, ObjectsOfAnotherKindAreRefused) {
  // A null matrix means identity, as the check near the end confirms.
  XFORMOBJ* xo = tarn_CreateXform(nullptr);
  ASSERT_NE(xo, nullptr);
  ULONG n = 7;
  GLYPHPOS* batch = nullptr;
  EXPECT_FALSE(STROBJ_bEnum(reinterpret_cast<STROBJ*>(xo), &n, &batch));
  EXPECT_EQ(FONTOBJ_pifi(reinterpret_cast<FONTOBJ*>(xo)), nullptr);
  EXPECT_EQ(CLIPOBJ_cEnumStart(reinterpret_cast<CLIPOBJ*>(xo), TRUE, CT_RECTANGLES, CD_ANY, 0), 0u);
  PATHDATA run{};
  EXPECT_FALSE(PATHOBJ_bEnum(reinterpret_cast<PATHOBJ*>(xo), &run));
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(reinterpret_cast<BRUSHOBJ*>(xo)), nullptr);
  tarn_DeleteString(reinterpret_cast<STROBJ*>(xo));  // not a string: left alone
  // The object still answers after tarn_DeleteString, so it was not freed. The matrix output may
  // be null when only the complexity is wanted.
  EXPECT_EQ(XFORMOBJ_iGetXform(xo, nullptr), static_cast<ULONG>(GX_IDENTITY));
  tarn_DeleteXform(xo);
  EXPECT_EQ(XFORMOBJ_iGetXform(nullptr, nullptr), DDI_ERROR);
}

}  // namespace
