// Drawing and text through the GDI front: what the fake driver's
// DrvStrokePath, DrvFillPath, DrvStrokeAndFillPath and DrvTextOut are
// handed (points, flags, clips, line attributes, transforms, glyphs and
// their images), objects and regions, and calls the driver cannot take.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "freetype_reference.h"
#include "front_fixture.h"
#include "front_internal.h"

namespace {

using namespace gditest;

// Calls the GDI front as an application would and checks what reaches a fake driver, which records
// a drawing as a FakeDrawCall with its points, clip, pen, brush, glyphs and bitmaps. FrontDrawTest
// installs three fonts and opens pages, and its OneDrawCall runs one drawing and returns the
// record it added. FrontTextTest adds a FreeType library for reference glyphs, and
// FrontMeasureTest a reference face and a selected font for checking extents. Order matters
// throughout: the page is opened before drawing, and a pen, brush or font is deselected before it
// is deleted.
constexpr const char* kDrawDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDrawDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kDrawLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// Asks the file system for the length without reading the file; a missing file throws and so fails
// the test.
ULONG ReadSize(const char* path) { return static_cast<ULONG>(std::filesystem::file_size(path)); }

// Path points reach the driver in 28.4 fixed point, sixteenths of a pixel: Fix(10, 20) is {160,
// 320}.
POINTFIX Fix(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

// Copies as many entries as the record counts, leaving out the unused rest of its array.
std::vector<POINTFIX> Points(const FakeDrawCall& c) { return {c.points, c.points + c.pointCount}; }
std::vector<RECTL> ClipRects(const FakeDrawCall& c) { return {c.clipRects, c.clipRects + c.clipCount}; }

// Order counts: both lists must run in bands from the top and from left to right within a band.
// The bytes can be compared because RECTL is four LONGs with no padding.
bool SameRects(const std::vector<RECTL>& a, const std::vector<RECTL>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(RECTL)) != 0) return false;
  return true;
}

// Compares in order and exactly, so a difference of a sixteenth of a pixel fails.
bool SamePoints(const std::vector<POINTFIX>& a, const std::vector<POINTFIX>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
  return true;
}

// Gives failure messages the rectangles that came instead, as "{0,0,100,50} " for each.
std::string Describe(const std::vector<RECTL>& rects) {
  std::string s;
  for (const RECTL& r : rects)
    s += "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "} ";
  return s;
}

class FrontDrawTest : public FrontTest {
 protected:
  // Set by OpenPage and closed by TearDown. A test that deletes the context itself must set this
  // back to null.
  HDC dc_ = nullptr;

  void SetUp() override {
    FrontTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here before going on.
    if (HasFatalFailure()) return;
    // The order matters: DejaVu Sans stands first, and FacesWeightsAndSimulations expects an
    // unknown face name to get the first family.
    const TarnInstalledFont fonts[] = {
        Installed(u"DejaVu Sans", u"Book", kDrawDejaVu), Installed(u"DejaVu Sans", u"Bold", kDrawDejaVuBold),
        Installed(u"Liberation Sans", u"Regular", kDrawLiberation)};
    ASSERT_TRUE(tarn_SetInstalledFonts(fonts, 3));
  }
  void TearDown() override {
    // Page, document and context are closed in that order, before the font list is emptied and the
    // base fixture goes.
    if (dc_) {
      EndPage(dc_);
      EndDoc(dc_);
      DeleteDC(dc_);
    }
    tarn_SetInstalledFonts(nullptr, 0);
    FrontTest::TearDown();
  }

  // Copies each name with its terminator, size() + 1 units of two bytes. The strings must fit the
  // arrays of TarnInstalledFont. Zeroing the entry first leaves faceIndex at 0, the first face of
  // the file.
  static TarnInstalledFont Installed(const char16_t* family, const char16_t* style, const char* path) {
    TarnInstalledFont f{};
    std::memcpy(f.family, family, (std::u16string(family).size() + 1) * 2);
    std::memcpy(f.style, style, (std::u16string(style).size() + 1) * 2);
    std::strcpy(f.path, path);
    f.fontType = TRUETYPE_FONTTYPE;
    return f;
  }

  // A device context in a page of a document.
  HDC OpenPage() {
    int job = 0;
    // The function returns a value, so it can only use EXPECT; tests assert on the returned
    // context instead.
    dc_ = OpenInDocument(u"drawing", &job);
    EXPECT_NE(dc_, nullptr);
    if (dc_) {
      EXPECT_EQ(StartPage(dc_), 1);
    }
    return dc_;
  }

  // The one drawing call `draw` made.
  FakeDrawCall OneDrawCall(const std::function<BOOL()>& draw) {
    // Counting before and after pins the record to this drawing: one call more, neither none nor
    // two.
    size_t before = DrawCalls().size();
    EXPECT_TRUE(draw()) << GetLastError();
    std::vector<FakeDrawCall> calls = DrawCalls();
    EXPECT_EQ(calls.size(), before + 1);
    // With no record at all an empty one is returned, so the caller's comparisons fail instead of
    // reading past the end of the list.
    return calls.empty() ? FakeDrawCall{} : calls.back();
  }
};

// --- paths -------------------------------------------------------------------------------
TEST_F(FrontDrawTest, LinesCurvesAndShapesHandTheDriverTheirPoints) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  const POINT polyline[] = {{10, 10}, {50, 10}, {50, 60}};
  const POINT bezier[] = {{0, 0}, {10, 30}, {40, 30}, {50, 0}};
  struct Case {
    const char* what;
    std::function<BOOL()> draw;
    ULONG index;
    FLONG pathFlags;
    // This and runPoints run side by side, one entry for each run of the path. The point counts of
    // the runs add up to the points of the whole path.
    std::vector<FLONG> runFlags;
    std::vector<ULONG> runPoints;
    std::vector<POINTFIX> points;  // empty: not compared
  };
  // Marks a run that both starts and finishes its figure, as happens when a figure has a single
  // run.
  const FLONG whole = PD_BEGINSUBPATH | PD_ENDSUBPATH;
  // A line of two points gets its first from MoveToEx. A rectangle is four corners, its last side
  // coming from the close flag. An ellipse is one starting point and four arcs of three points, 1
  // + 4 * 3 = 13. The ellipse must stay last, since the checks after the loop read the latest
  // record.
  const Case cases[] = {
      {"LineTo", [&] { return MoveToEx(dc, 10, 20, nullptr) && LineTo(dc, 30, 40); }, INDEX_DrvStrokePath, 0,
       {whole}, {2}, {Fix(10, 20), Fix(30, 40)}},
      {"Polyline", [&] { return Polyline(dc, polyline, 3); }, INDEX_DrvStrokePath, 0, {whole}, {3},
       {Fix(10, 10), Fix(50, 10), Fix(50, 60)}},
      {"PolyBezier", [&] { return PolyBezier(dc, bezier, 4); }, INDEX_DrvStrokePath, PO_BEZIERS,
       {whole | PD_BEZIERS}, {4}, {Fix(0, 0), Fix(10, 30), Fix(40, 30), Fix(50, 0)}},
      {"Rectangle", [&] { return Rectangle(dc, 10, 20, 110, 70); }, INDEX_DrvStrokeAndFillPath, 0,
       {whole | PD_CLOSEFIGURE}, {4}, {Fix(10, 20), Fix(110, 20), Fix(110, 70), Fix(10, 70)}},
      {"Ellipse", [&] { return Ellipse(dc, 0, 0, 100, 50); }, INDEX_DrvStrokeAndFillPath, PO_ELLIPSE | PO_BEZIERS,
       {whole | PD_CLOSEFIGURE | PD_BEZIERS}, {13}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDrawCall call = OneDrawCall(c.draw);
    EXPECT_EQ(call.index, c.index);
    EXPECT_EQ(call.pathFlags, c.pathFlags);
    EXPECT_EQ(std::vector<FLONG>(call.runFlags, call.runFlags + call.runCount), c.runFlags);
    EXPECT_EQ(std::vector<ULONG>(call.runPoints, call.runPoints + call.runCount), c.runPoints);
    if (!c.points.empty()) {
      EXPECT_TRUE(SamePoints(Points(call), c.points));
    }
    EXPECT_EQ(call.clipComplexity, DC_TRIVIAL);
    // A mix holds the foreground operation in its low byte and the background one in the next;
    // here both are R2_COPYPEN.
    EXPECT_EQ(call.mix, MIX(R2_COPYPEN | R2_COPYPEN << 8));
    EXPECT_EQ(call.strokeColour, c.index == INDEX_DrvFillPath ? TARN_NOT_SOLID : 0u) << "the black pen";
  }
  // The ellipse: four quarter arcs from the rightmost point, up first.
  FakeDrawCall ellipse = DrawCalls().back();
  ASSERT_EQ(ellipse.pointCount, 13u);
  // The box (0, 0)-(100, 50) has its centre at (50, 25), so the rightmost point is (100, 25). The
  // first arc ends at point 3, the top (50, 0), and point 12 is back at x = 100.
  EXPECT_EQ(ellipse.points[0].x, 100 * 16);
  EXPECT_EQ(ellipse.points[0].y, 25 * 16);
  EXPECT_EQ(ellipse.points[3].x, 50 * 16);
  EXPECT_EQ(ellipse.points[3].y, 0);
  EXPECT_EQ(ellipse.points[12].x, 100 * 16);
  EXPECT_EQ(ellipse.fillColour, 0xFFFFFFu) << "the white brush";
  EXPECT_EQ(ellipse.fillOptions, FLONG(FP_ALTERNATEMODE));
  // The current position follows LineTo.
  POINT at{};
  // MoveToEx hands back the position it replaces. It is still LineTo's end (30, 40), so the shapes
  // drawn after that case did not move it.
  MoveToEx(dc, 0, 0, &at);
  EXPECT_EQ(at.x, 30);
  EXPECT_EQ(at.y, 40);
}

TEST_F(FrontDrawTest, PathsBuildFiguresAndDrawThemOnce) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  const POINT curve[] = {{30, 10}, {40, 10}, {50, 0}};
  // Builds a closed triangle and then an open figure that goes from a line into a curve and back.
  // It is run again before each drawing below, because drawing uses the path up.
  auto build = [&] {
    EXPECT_TRUE(BeginPath(dc));
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 20, 0);
    LineTo(dc, 20, 20);
    EXPECT_TRUE(CloseFigure(dc));
    MoveToEx(dc, 100, 100, nullptr);
    LineTo(dc, 110, 100);
    PolyBezierTo(dc, curve, 3);
    LineTo(dc, 60, 60);
    EXPECT_TRUE(EndPath(dc));
  };
  EXPECT_EQ(DrawCalls().size(), 0u) << "nothing drawn while the path is built";
  build();
  FakeDrawCall stroke = OneDrawCall([&] { return StrokePath(dc); });
  EXPECT_EQ(stroke.index, ULONG(INDEX_DrvStrokePath));
  EXPECT_EQ(stroke.pathFlags, FLONG(PO_BEZIERS));
  // The closed triangle, then a figure of lines, curves and lines: one run each.
  const std::vector<FLONG> flags = {PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE, PD_BEGINSUBPATH, PD_BEZIERS,
                                    PD_ENDSUBPATH};
  // A run holds either line points or curve points, so the open figure splits where the curve
  // begins and ends: 2, 3 and 1 points. Only its first run carries the begin flag and only its
  // last the end flag.
  EXPECT_EQ(std::vector<FLONG>(stroke.runFlags, stroke.runFlags + stroke.runCount), flags);
  EXPECT_EQ(std::vector<ULONG>(stroke.runPoints, stroke.runPoints + stroke.runCount),
            (std::vector<ULONG>{3, 2, 3, 1}));
  EXPECT_TRUE(SamePoints(Points(stroke), {Fix(0, 0), Fix(20, 0), Fix(20, 20), Fix(100, 100), Fix(110, 100),
                                          Fix(30, 10), Fix(40, 10), Fix(50, 0), Fix(60, 60)}));
  EXPECT_FALSE(StrokePath(dc)) << "the path was drawn and discarded";

  // Filling closes every figure and takes the fill mode.
  build();
  // Set after the path was built, which shows that the fill mode is taken when the path is filled.
  SetPolyFillMode(dc, WINDING);
  FakeDrawCall fill = OneDrawCall([&] { return FillPath(dc); });
  EXPECT_EQ(fill.index, ULONG(INDEX_DrvFillPath));
  EXPECT_EQ(fill.fillOptions, FLONG(FP_WINDINGMODE));
  // Run 3 is the last of the open figure. When stroked it carried only the end flag; filling adds
  // the close flag to it.
  EXPECT_NE(fill.runFlags[3] & PD_CLOSEFIGURE, 0u);
  build();
  FakeDrawCall both = OneDrawCall([&] { return StrokeAndFillPath(dc); });
  EXPECT_EQ(both.index, ULONG(INDEX_DrvStrokeAndFillPath));
  EXPECT_TRUE(both.hasLine);
  // A polyline's figure can be closed; a line from elsewhere starts a new one.
  const POINT zigzag[] = {{0, 0}, {10, 10}, {20, 0}};
  EXPECT_TRUE(BeginPath(dc));
  EXPECT_TRUE(Polyline(dc, zigzag, 3));
  EXPECT_TRUE(CloseFigure(dc));
  // Moves to where the next polyline will end, not where it starts. Polyline takes its own first
  // point and leaves the current position alone, so the LineTo after it starts at (20, 0).
  MoveToEx(dc, 20, 0, nullptr);
  EXPECT_TRUE(Polyline(dc, zigzag, 3));
  LineTo(dc, 30, 30);  // continues the second polyline, which ends where the line starts
  MoveToEx(dc, 50, 50, nullptr);
  LineTo(dc, 60, 60);
  EXPECT_TRUE(EndPath(dc));
  FakeDrawCall figures = OneDrawCall([&] { return StrokePath(dc); });
  EXPECT_EQ(std::vector<FLONG>(figures.runFlags, figures.runFlags + figures.runCount),
            (std::vector<FLONG>{PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE, PD_BEGINSUBPATH | PD_ENDSUBPATH,
                                PD_BEGINSUBPATH | PD_ENDSUBPATH}));
  // The closed zigzag has 3 points, the second one has 3 and the joined line's (30, 30), and the
  // last line has 2.
  EXPECT_EQ(std::vector<ULONG>(figures.runPoints, figures.runPoints + figures.runCount),
            (std::vector<ULONG>{3, 4, 2}));
  // A path that was not ended is not drawn.
  EXPECT_TRUE(BeginPath(dc));
  LineTo(dc, 5, 5);
  EXPECT_FALSE(FillPath(dc));
  // Aborting still succeeds, so the refused FillPath left the path open.
  EXPECT_TRUE(AbortPath(dc));
}

TEST_F(FrontDrawTest, PensBecomeLineAttributes) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  LOGBRUSH red{BS_SOLID, RGB(255, 0, 0), 0};
  const DWORD user[] = {5, 2, 1, 2};
  struct Case {
    const char* what;
    std::function<HPEN()> make;
    // From here on the fields are what the LINEATTRS should hold: flags, join, end cap, width and
    // dash lengths.
    FLONG fl;
    ULONG join, cap;
    float width;  // geometric: elWidth.e; cosmetic: elWidth.l
    std::vector<float> style;
  };
  // Dash lengths are in pen widths for geometric pens with a stock style: 3 and 1 at width 4 give
  // {12, 4}. Cosmetic ones stay {3, 1}, and a caller's own lengths pass unchanged, as {5, 2, 1, 2}
  // does at width 6.
  const Case cases[] = {
      {"cosmetic solid", [] { return CreatePen(PS_SOLID, 0, RGB(255, 0, 0)); }, 0, JOIN_ROUND, ENDCAP_ROUND, 1, {}},
      {"cosmetic dash", [] { return CreatePen(PS_DASH, 1, RGB(255, 0, 0)); }, LA_STYLED, JOIN_ROUND, ENDCAP_ROUND, 1,
       {3, 1}},
      {"cosmetic dash dot", [] { return CreatePen(PS_DASHDOT, 1, RGB(255, 0, 0)); }, LA_STYLED, JOIN_ROUND,
       ENDCAP_ROUND, 1, {3, 1, 1, 1}},
      {"wide pens are geometric and solid", [] { return CreatePen(PS_DASH, 8, RGB(255, 0, 0)); }, LA_GEOMETRIC,
       JOIN_ROUND, ENDCAP_ROUND, 8, {}},
      {"geometric dash", [&] { return ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT | PS_JOIN_MITER, 4, &red, 0, nullptr); },
       LA_GEOMETRIC, JOIN_MITER, ENDCAP_BUTT, 4, {12, 4}},
      {"geometric user style", [&] { return ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_SQUARE | PS_JOIN_BEVEL, 6, &red, 4, user); },
       LA_GEOMETRIC, JOIN_BEVEL, ENDCAP_SQUARE, 6, {5, 2, 1, 2}},
      {"cosmetic alternate", [&] { return ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &red, 0, nullptr); }, LA_ALTERNATE,
       JOIN_ROUND, ENDCAP_ROUND, 1, {}},
      {"cosmetic user style", [&] { return ExtCreatePen(PS_COSMETIC | PS_USERSTYLE, 1, &red, 4, user); }, LA_STYLED,
       JOIN_ROUND, ENDCAP_ROUND, 1, {5, 2, 1, 2}},
  };
  FLOAT old = 0;
  // The miter limit belongs to the device context, so the one value set here is expected with each
  // pen of the loop. The call also hands back the limit before it, 10.
  ASSERT_TRUE(SetMiterLimit(dc, 3.0f, &old));
  EXPECT_EQ(old, 10.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HPEN pen = c.make();
    ASSERT_NE(pen, nullptr);
    HGDIOBJ previous = SelectObject(dc, pen);
    ASSERT_NE(previous, nullptr);
    FakeDrawCall call = OneDrawCall([&] { return MoveToEx(dc, 0, 0, nullptr) && LineTo(dc, 100, 0); });
    ASSERT_TRUE(call.hasLine);
    const LINEATTRS& la = call.line;
    EXPECT_EQ(la.fl, c.fl);
    EXPECT_EQ(la.iJoin, c.join);
    EXPECT_EQ(la.iEndCap, c.cap);
    // Widths and dash lengths are unions of a float and a LONG. A geometric pen fills the float
    // and a cosmetic one the LONG, so reading the wrong member would compare unrelated bits.
    const bool geometric = c.fl & LA_GEOMETRIC;
    if (geometric) {
      EXPECT_EQ(la.elWidth.e, c.width);
    } else {
      EXPECT_EQ(la.elWidth.l, LONG(c.width));
    }
    EXPECT_EQ(la.eMiterLimit, 3.0f);
    ASSERT_EQ(la.cstyle, c.style.size());
    for (size_t i = 0; i < c.style.size(); ++i) {
      if (geometric) {
        EXPECT_EQ(call.style[i].e, c.style[i]);
      } else {
        EXPECT_EQ(call.style[i].l, LONG(c.style[i]));
      }
    }
    // In this layout red is the low byte, so RGB(255, 0, 0) arrives as 0x0000FF.
    EXPECT_EQ(call.strokeColour, 0x0000FFu) << "red, as the driver's colour";
    EXPECT_TRUE(call.hasXform);
    EXPECT_EQ(call.xformComplexity, ULONG(GX_IDENTITY));
    // The pen has to leave the context before it can be deleted.
    SelectObject(dc, previous);
    EXPECT_TRUE(DeleteObject(pen));
  }
  EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 3, &red, 0, nullptr), nullptr) << "cosmetic pens are one pixel";
  // Seventeen lengths are refused by their count alone; `user` holds only four.
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 3, &red, 17, user), nullptr);
  // A miter limit below 1 is refused.
  EXPECT_FALSE(SetMiterLimit(dc, 0.5f, nullptr));
}

TEST_F(FrontDrawTest, WorldTransformMovesPointsAndGoesWithThePen) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  // Doubles x and triples y, then moves by (100, 50): (10, 10) becomes (120, 80) and (20, 5)
  // becomes (140, 65).
  const XFORM scale{2, 0, 0, 3, 100, 50};
  EXPECT_FALSE(SetWorldTransform(dc, &scale)) << "needs the advanced mode";
  ASSERT_EQ(SetGraphicsMode(dc, GM_ADVANCED), GM_COMPATIBLE);
  ASSERT_TRUE(SetWorldTransform(dc, &scale));
  FakeDrawCall call = OneDrawCall([&] { return MoveToEx(dc, 10, 10, nullptr) && LineTo(dc, 20, 5); });
  EXPECT_TRUE(SamePoints(Points(call), {Fix(120, 80), Fix(140, 65)}));
  EXPECT_EQ(call.xformComplexity, ULONG(GX_SCALE));
  EXPECT_EQ(call.xform.eM22, 3.0f);
  EXPECT_EQ(call.xform.eDx, 100.0f);
  // A quarter turn before it: (x, y) -> (-y, x), then the scale.
  const XFORM turn{0, 1, -1, 0, 0, 0};
  // Multiplying from the left puts the turn before the scale. The product has eM12 = 1 * 3 = 3 and
  // eM21 = -1 * 2 = -2, with zeros on the diagonal.
  ASSERT_TRUE(ModifyWorldTransform(dc, &turn, MWT_LEFTMULTIPLY));
  XFORM now{};
  ASSERT_TRUE(GetWorldTransform(dc, &now));
  EXPECT_EQ(now.eM12, 3.0f);
  EXPECT_EQ(now.eM21, -2.0f);
  call = OneDrawCall([&] { return MoveToEx(dc, 10, 0, nullptr) && LineTo(dc, 0, 10); });
  // (10, 0) turns to (0, 10) and lands on (100, 80); (0, 10) turns to (-10, 0) and lands on (80,
  // 50).
  EXPECT_TRUE(SamePoints(Points(call), {Fix(100, 80), Fix(80, 50)}));
  EXPECT_EQ(call.xformComplexity, ULONG(GX_GENERAL));
  // The determinant is 1 * 4 - 2 * 2 = 0: the plane falls onto a line.
  const XFORM flat{1, 2, 2, 4, 0, 0};
  EXPECT_FALSE(SetWorldTransform(dc, &flat)) << "cannot be inverted";
  // The previous transform is still set, as the failed call changed nothing, so leaving the
  // advanced mode is refused until the identity is back.
  EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), 0) << "only with the identity";
  ASSERT_TRUE(ModifyWorldTransform(dc, nullptr, MWT_IDENTITY));
  EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), GM_ADVANCED);
}

// --- clips and regions ------------------------------------------------------------------------
TEST_F(FrontDrawTest, RegionArithmetic) {
  struct Case {
    int mode;
    int kind;
    // Bands from the top, each from left to right. For the union, rows 0 to 50 hold only A, rows
    // 50 to 100 both, joined into 0 to 150, and rows 100 to 150 only B. For XOR the middle band
    // splits in two around the shared square.
    std::vector<RECTL> rects;
  };
  // A = (0,0)-(100,100), B = (50,50)-(150,150).
  const Case cases[] = {
      {RGN_AND, SIMPLEREGION, {{50, 50, 100, 100}}},
      {RGN_OR, COMPLEXREGION, {{0, 0, 100, 50}, {0, 50, 150, 100}, {50, 100, 150, 150}}},
      {RGN_XOR, COMPLEXREGION, {{0, 0, 100, 50}, {0, 50, 50, 100}, {100, 50, 150, 100}, {50, 100, 150, 150}}},
      {RGN_DIFF, COMPLEXREGION, {{0, 0, 100, 50}, {0, 50, 50, 100}}},
      {RGN_COPY, SIMPLEREGION, {{0, 0, 100, 100}}},
  };
  HRGN a = CreateRectRgn(100, 100, 0, 0);  // corners in any order
  HRGN b = CreateRectRgn(50, 50, 150, 150);
  HRGN out = CreateRectRgn(0, 0, 0, 0);
  ASSERT_TRUE(a && b && out);
  for (const Case& c : cases) {
    // The answer tells the shape of the result: SIMPLEREGION for one rectangle, COMPLEXREGION for
    // several.
    EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.kind) << c.mode;
    // Without a buffer the call answers the number of bytes needed, header included.
    DWORD size = GetRegionData(out, 0, nullptr);
    // Made of 64-bit units, rounded up, so that the RGNDATA laid over it is aligned.
    std::vector<std::uint64_t> buffer((size + 7) / 8);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    ASSERT_EQ(GetRegionData(out, size, data), size);
    std::vector<RECTL> got(data->rdh.nCount);
    std::memcpy(got.data(), data->Buffer, got.size() * sizeof(RECTL));
    EXPECT_TRUE(SameRects(got, c.rects)) << c.mode << ": " << Describe(got);
  }
  // The combining modes end at RGN_COPY, 5.
  EXPECT_EQ(CombineRgn(out, a, b, 9), RGN_ERROR);
  // A region of rectangles, overlapping ones merged.
  struct {
    // Laid out like RGNDATA: the header and the rectangles right behind it. The two overlap from x
    // = 5 to 10 and merge into (0, 0)-(20, 10), hence one simple region.
    RGNDATAHEADER rdh;
    RECT rects[2];
  } data{{sizeof(RGNDATAHEADER), RDH_RECTANGLES, 2, 0, {}}, {{0, 0, 10, 10}, {5, 0, 20, 10}}};
  HRGN made = ExtCreateRegion(nullptr, sizeof data, reinterpret_cast<const RGNDATA*>(&data));
  ASSERT_NE(made, nullptr);
  // RGN_COPY reads only the first source, so the second may be null.
  EXPECT_EQ(CombineRgn(out, made, nullptr, RGN_COPY), SIMPLEREGION);
  // Three rectangles would need 32 + 3 * 16 = 80 bytes, and the structure has 64.
  data.rdh.nCount = 3;  // more than the buffer holds
  EXPECT_EQ(ExtCreateRegion(nullptr, sizeof data, reinterpret_cast<const RGNDATA*>(&data)), nullptr);
  for (HRGN r : {a, b, out, made}) EXPECT_TRUE(DeleteObject(r));
  EXPECT_EQ(CombineRgn(out, a, b, RGN_AND), RGN_ERROR) << "deleted";
}

TEST_F(FrontDrawTest, ClipRegionsReachTheDriver) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  const TarnDcInfo info = Info(dc);
  TarnSurfaceInfo surface{};
  // The page's own size is needed for the first check: with no clip region set, the bounds are
  // those of the surface.
  ASSERT_TRUE(tarn_GetSurfaceInfo(info.surface, &surface));
  auto rectangle = [&] { return Rectangle(dc, 20, 20, 260, 90); };

  FakeDrawCall call = OneDrawCall(rectangle);
  EXPECT_EQ(call.clipComplexity, DC_TRIVIAL);
  EXPECT_EQ(call.clipBounds.right, surface.size.cx) << "the page";

  HRGN left = CreateRectRgn(0, 0, 100, 100), right = CreateRectRgn(200, 0, 300, 50);
  // The result replaces `left`, which is also a source. Rows 0 to 50 now hold two rectangles and
  // rows 50 to 100 one.
  ASSERT_EQ(CombineRgn(left, left, right, RGN_OR), COMPLEXREGION);
  ASSERT_EQ(SelectClipRgn(dc, left), COMPLEXREGION);
  call = OneDrawCall(rectangle);
  EXPECT_EQ(call.clipComplexity, DC_COMPLEX);
  EXPECT_TRUE(SameRects(ClipRects(call), {{0, 0, 100, 50}, {200, 0, 300, 50}, {0, 50, 100, 100}}))
      << Describe(ClipRects(call));
  // The clip's bounds are not cut to the figure: the rectangle drawn ends at 260 and 90, the clip
  // at 300 and 100.
  EXPECT_EQ(call.clipBounds.right, 300);
  EXPECT_EQ(call.clipBounds.bottom, 100);

  // Narrows the clip already set. The first band becomes 50 to 100 and 200 to 250 from row 10, and
  // the second ends at row 80.
  ASSERT_EQ(IntersectClipRect(dc, 50, 10, 250, 80), COMPLEXREGION);
  call = OneDrawCall(rectangle);
  EXPECT_TRUE(SameRects(ClipRects(call), {{50, 10, 100, 50}, {200, 10, 250, 50}, {50, 50, 100, 80}}))
      << Describe(ClipRects(call));
  // A figure wholly outside the clip is not handed to the driver.
  const size_t before = DrawCalls().size();
  // Succeeds all the same: being clipped away is not an error.
  EXPECT_TRUE(Rectangle(dc, 400, 400, 500, 500));
  EXPECT_EQ(DrawCalls().size(), before);

  // RGN_COPY replaces the earlier clip instead of combining with it. One rectangle is DC_RECT;
  // several were DC_COMPLEX.
  ASSERT_EQ(ExtSelectClipRgn(dc, right, RGN_COPY), SIMPLEREGION);
  call = OneDrawCall(rectangle);
  EXPECT_EQ(call.clipComplexity, DC_RECT);
  EXPECT_TRUE(SameRects(ClipRects(call), {{200, 0, 300, 50}}));
  // A null region removes the clip, and the driver sees the trivial case again.
  ASSERT_EQ(SelectClipRgn(dc, nullptr), SIMPLEREGION);
  call = OneDrawCall(rectangle);
  EXPECT_EQ(call.clipComplexity, DC_TRIVIAL);
  // A region selected as an object becomes the clip too; the region stays the caller's.
  EXPECT_EQ(SelectObject(dc, right), reinterpret_cast<HGDIOBJ>(static_cast<INT_PTR>(SIMPLEREGION)));
  EXPECT_TRUE(DeleteObject(right));
  // Drawn after the region was deleted, so the clip does not depend on the caller's handle.
  call = OneDrawCall(rectangle);
  EXPECT_EQ(call.clipComplexity, DC_RECT);
  EXPECT_TRUE(DeleteObject(left));
}

// --- objects and refusals --------------------------------------------------------------------------
TEST_F(FrontDrawTest, HollowPensAndBrushesChooseTheEntry) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  SelectObject(dc, GetStockObject(NULL_PEN));
  // With no pen only the fill is left, and with no brush only the outline, so the front picks a
  // different driver entry from the one for stroke and fill.
  EXPECT_EQ(OneDrawCall([&] { return Rectangle(dc, 0, 0, 10, 10); }).index, ULONG(INDEX_DrvFillPath));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  EXPECT_EQ(OneDrawCall([&] { return Ellipse(dc, 0, 0, 10, 10); }).index, ULONG(INDEX_DrvStrokePath));
  SelectObject(dc, GetStockObject(NULL_PEN));
  const size_t before = DrawCalls().size();
  // With neither pen nor brush the call succeeds without reaching the driver.
  EXPECT_TRUE(Rectangle(dc, 0, 0, 10, 10)) << "nothing to paint";
  EXPECT_EQ(DrawCalls().size(), before);

  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  SelectObject(dc, blue);
  SetROP2(dc, R2_XORPEN);
  FakeDrawCall call = OneDrawCall([&] { return Rectangle(dc, 0, 0, 10, 10); });
  EXPECT_EQ(call.fillColour, 0xFF0000u);
  // The raster operation of the context fills both halves of the mix.
  EXPECT_EQ(call.mix, MIX(R2_XORPEN | R2_XORPEN << 8));
  EXPECT_FALSE(DeleteObject(blue)) << "selected";
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(blue));
  // The stale handle is refused rather than selected.
  EXPECT_EQ(SelectObject(dc, blue), nullptr) << "deleted";
  // Deleting a stock object reports success but does nothing, as the next selection shows.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN))) << "stock objects stay";
  EXPECT_NE(SelectObject(dc, GetStockObject(BLACK_PEN)), nullptr);
}

// Colours reach the driver in its palette's layout.
TEST_F(FrontDrawTest, ColoursFollowTheDevicePalette) {
  // Set before the page is opened, so that the context is made for a device with this palette.
  setOptions_(kFakeBgrPalette);
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(0x12, 0x34, 0x56));
  HBRUSH brush = CreateSolidBrush(RGB(0xAB, 0xCD, 0xEF));
  SelectObject(dc, pen);
  SelectObject(dc, brush);
  FakeDrawCall call = OneDrawCall([&] { return Rectangle(dc, 0, 0, 10, 10); });
  // This palette has red in the high byte, so the three parts read in the order they were given to
  // RGB. Elsewhere in these tests red is the low byte.
  EXPECT_EQ(call.strokeColour, 0x123456u);
  EXPECT_EQ(call.fillColour, 0xABCDEFu);
  SetTextColor(dc, RGB(1, 2, 3));
  SetBkColor(dc, RGB(4, 5, 6));
  HGDIOBJ font = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  call = OneDrawCall([&] { return ExtTextOutW(dc, 0, 0, 0, nullptr, u"a", 1, nullptr); });
  // For text, the stroke colour of the record is the text colour, and the opaque colour is the
  // background.
  EXPECT_EQ(call.strokeColour, 0x010203u);
  EXPECT_EQ(call.opaqueColour, 0x040506u);
  // Puts back the font that was selected first. The pen and the brush must be swapped for stock
  // ones too before they can be deleted.
  SelectObject(dc, font);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(brush));
}

TEST_F(FrontDrawTest, CallsTheDriverDoesNotTakeFail) {
  // The driver now takes no paths, so lines and shapes fail with ERROR_NOT_SUPPORTED and leave no
  // record.
  setOptions_(kFakeNoPaths);
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  SetLastError(0);
  EXPECT_FALSE(LineTo(dc, 10, 10));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(Rectangle(dc, 0, 0, 10, 10));
  EXPECT_EQ(DrawCalls().size(), 0u);
  // Outside a page nothing is drawn either.
  setOptions_(0);
  EXPECT_EQ(EndPage(dc), 1);
  EXPECT_FALSE(ExtTextOutW(dc, 0, 0, 0, nullptr, u"x", 1, nullptr));
  // Opens a page again, so that the EndPage in TearDown has one to end.
  EXPECT_EQ(StartPage(dc), 1);
}

// --- text -------------------------------------------------------------------------------------------
LOGFONTW Font(const char16_t* face, LONG height, LONG weight = FW_NORMAL, LONG escapement = 0) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfEscapement = escapement;
  std::memcpy(lf.lfFaceName, face, (std::u16string(face).size() + 1) * 2);
  return lf;
}

// Adds the FreeType library that reference faces are opened from. It is made after the base
// fixture's setup and released before the base fixture is torn down.
class FrontTextTest : public FrontDrawTest {
 protected:
  FT_Library library_ = nullptr;
  void SetUp() override {
    FrontDrawTest::SetUp();
    ASSERT_EQ(FT_Init_FreeType(&library_), 0);
  }
  void TearDown() override {
    FT_Done_FreeType(library_);
    FrontDrawTest::TearDown();
  }

  FakeDrawCall Write(HDC dc, const LOGFONTW& lf, int x, int y, const char16_t* text, UINT options = 0,
                     const RECT* rect = nullptr, const INT* dx = nullptr) {
    // The font lives only for this call: selected, used for one drawing, swapped for the earlier
    // one and deleted. What a test checks afterwards is the record.
    HFONT font = CreateFontIndirectW(&lf);
    EXPECT_NE(font, nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    FakeDrawCall call = OneDrawCall([&] {
      // The length comes from the terminator, so a string of glyph indices must end in 0 and
      // cannot contain glyph 0.
      return ExtTextOutW(dc, x, y, options, rect, text, static_cast<UINT>(std::u16string(text).size()), dx);
    });
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(font));
    return call;
  }
};

TEST_F(FrontTextTest, TrueTypeGlyphsArePlacedByTheirAdvancesAndRenderedAsFreeTypeDoes) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  FT_Face ref = nullptr;
  ASSERT_EQ(FT_New_Face(library_, kDrawDejaVu, 0, &ref), 0);
  // With DejaVu's 2048 units to the em this is 1/32, so the scaled advances carry no rounding
  // error.
  const double s = 64.0 / ref->units_per_EM;  // 64 pixels to the em: exact in 26.6
  SetTextAlign(dc, TA_BASELINE);
  // "AV" is a pair that is often kerned, and the space has no ink. The places expected below come
  // from the plain advances alone.
  const char16_t* text = u"AVa j";
  // The family is asked for in lower case, so matching must ignore case.
  FakeDrawCall call = Write(dc, Font(u"dejavu sans", -64), 100, 200, text);
  EXPECT_EQ(call.index, ULONG(INDEX_DrvTextOut));
  EXPECT_EQ(call.fontType & (FO_TYPE_TRUETYPE | FO_TYPE_DEVICE | FO_SIM_BOLD | FO_SIM_ITALIC), FLONG(FO_TYPE_TRUETYPE));
  EXPECT_EQ(Text(call.fontFace), u"DejaVu Sans");
  EXPECT_EQ(call.fontFileSize, ReadSize(kDrawDejaVu));
  EXPECT_FLOAT_EQ(call.fontXform.eM11, float(s));
  EXPECT_FLOAT_EQ(call.fontXform.eM22, float(s));
  EXPECT_EQ(call.fontXform.eM12, 0.0f);
  EXPECT_EQ(Text(call.text), text);
  EXPECT_EQ(call.accel, FLONG(SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL));
  ASSERT_EQ(call.glyphCount, 5u);
  // The pen position stays unrounded and only the place of each glyph is rounded. Rounding the
  // advances instead would let the error grow along the line.
  double x = 100;
  for (ULONG i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const FakeGlyph& g = call.glyphs[i];
    const FT_UInt index = FT_Get_Char_Index(ref, text[i]);
    EXPECT_EQ(g.hg, index);
    EXPECT_EQ(g.ptl.x, std::lround(std::floor(x + 0.5)));
    EXPECT_EQ(g.ptl.y, 200);
    ASSERT_EQ(FT_Load_Glyph(ref, index, FT_LOAD_NO_SCALE), 0);
    x += ref->glyph->advance.x * s;
    ASSERT_TRUE(g.rendered);
    // The record keeps the bitmap in separate fields, so they are put together into an Image for
    // the comparison. A row takes (width + 7) / 8 bytes.
    Image got;
    got.origin = g.origin;
    got.size = g.size;
    got.rows.assign(g.bits, g.bits + (g.size.cx + 7) / 8 * g.size.cy);
    // Reference leaves the identity matrix on the face, so the advance loaded for the next glyph
    // is not altered.
    ExpectSame(got, Reference(ref, index, 64, FT_Matrix{0x10000, 0, 0, 0x10000}), "glyph");
  }
  EXPECT_FALSE(call.hasOpaque == FALSE) << "the background is opaque by default";
  EXPECT_EQ(call.opaqueColour, 0xFFFFFFu);
  EXPECT_EQ(call.mix, MIX(R2_COPYPEN | R2_COPYPEN << 8));
  FT_Done_Face(ref);
}

TEST_F(FrontTextTest, FacesWeightsAndSimulations) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  struct Case {
    LOGFONTW lf;
    std::u16string face;
    // Zero where an installed file already has the style. Liberation Sans has only its regular
    // file, so bold is simulated, and italic DejaVu Sans is too, as no oblique file is installed
    // here.
    FLONG simulations;
  };
  LOGFONTW italic = Font(u"DejaVu Sans", -40);
  italic.lfItalic = 1;
  const Case cases[] = {
      {Font(u"DejaVu Sans", -40, FW_BOLD), u"DejaVu Sans Bold", 0},
      {Font(u"Liberation Sans", -40), u"Liberation Sans", 0},
      {Font(u"Liberation Sans", -40, FW_BOLD), u"Liberation Sans", FO_SIM_BOLD},
      {italic, u"DejaVu Sans", FO_SIM_ITALIC},
      {Font(u"No Such Face", -40), u"DejaVu Sans", 0},  // the first installed family
  };
  for (const Case& c : cases) {
    FakeDrawCall call = Write(dc, c.lf, 10, 10, u"Hi");
    EXPECT_EQ(Text(call.fontFace), c.face);
    EXPECT_EQ(call.fontType & (FO_SIM_BOLD | FO_SIM_ITALIC), c.simulations) << tarn_ToUtf8(c.face);
    EXPECT_TRUE(call.glyphs[0].rendered);
  }
}

// The machine's DejaVu Sans files, loaded as the system's fonts are: the
// family lists its ExtraLight and Condensed faces beside the regular one,
// and they sort before it. A plain family name gets the regular face; the
// light or condensed face only when its weight is asked for.
TEST_F(FrontTextTest, APlainFamilyNameGetsTheRegularFace) {
  const std::filesystem::path folder = root_.path() + "/fonts";
  std::filesystem::create_directories(folder);
  for (const char* file : {"DejaVuSans-ExtraLight.ttf", "DejaVuSansCondensed.ttf", "DejaVuSans.ttf",
                           "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf"})
    std::filesystem::copy_file(std::filesystem::path(kDrawDejaVu).parent_path() / file, folder / file);
  // The count shows that all five copied files were taken up before any text is drawn.
  ASSERT_EQ(tarn_LoadInstalledFonts(folder.c_str()), 5u);
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  LOGFONTW italic = Font(u"DejaVu Sans", -40);
  italic.lfItalic = 1;
  // FW_DONTCARE states no weight and must get the regular face, like a plain request.
  LOGFONTW any = Font(u"DejaVu Sans", -40, FW_DONTCARE);
  struct Case {
    LOGFONTW lf;
    std::u16string face;
    // Zero in all of these cases: a real file comes close enough to each request. Semibold takes
    // the Bold file, light the ExtraLight one, and italic the Oblique one.
    FLONG simulations;
  } cases[] = {
      {Font(u"DejaVu Sans", -40), u"DejaVu Sans", 0},
      {any, u"DejaVu Sans", 0},
      {Font(u"DejaVu Sans", -40, FW_BOLD), u"DejaVu Sans Bold", 0},
      {Font(u"DejaVu Sans", -40, FW_SEMIBOLD), u"DejaVu Sans Bold", 0},
      {Font(u"DejaVu Sans", -40, FW_EXTRALIGHT), u"DejaVu Sans ExtraLight", 0},
      {Font(u"DejaVu Sans", -40, FW_LIGHT), u"DejaVu Sans ExtraLight", 0},
      {italic, u"DejaVu Sans Oblique", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lf.lfWeight);
    FakeDrawCall call = Write(dc, c.lf, 10, 10, u"Hi");
    // Compared as UTF-8 so that a failure prints readable names.
    EXPECT_EQ(tarn_ToUtf8(Text(call.fontFace)), tarn_ToUtf8(c.face));
    EXPECT_EQ(call.fontType & (FO_SIM_BOLD | FO_SIM_ITALIC), c.simulations);
  }
}

TEST_F(FrontTextTest, PlacementAlignmentWidthsAndRotation) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  FT_Face ref = nullptr;
  ASSERT_EQ(FT_New_Face(library_, kDrawDejaVu, 0, &ref), 0);
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ref, FT_SFNT_OS2));
  const double s = 64.0 / ref->units_per_EM;

  // Top alignment (the default) puts the baseline an ascender below y.
  FakeDrawCall top = Write(dc, Font(u"DejaVu Sans", -64), 100, 200, u"H");
  EXPECT_EQ(top.glyphs[0].ptl.y, std::lround(200 + os2->usWinAscent * s));

  // The caller's widths, a glyph-index string, an opaque rectangle, no background.
  SetTextAlign(dc, TA_BASELINE);
  SetBkMode(dc, TRANSPARENT);
  SetBkColor(dc, RGB(0, 255, 0));
  // Each width is the step to the next glyph: places 100, 100 + 50 = 150 and 150 + 70 = 220. The
  // last one places nothing.
  const INT widths[] = {50, 70, 10};
  const RECT box{90, 150, 300, 220};
  // Glyph indices rather than characters; the final 0 only tells Write where the string ends.
  const char16_t indices[] = {36, 37, 38, 0};
  FakeDrawCall placed = Write(dc, Font(u"DejaVu Sans", -64), 100, 200, indices, ETO_GLYPH_INDEX | ETO_OPAQUE, &box, widths);
  EXPECT_EQ(placed.glyphs[0].hg, 36u);
  EXPECT_EQ(placed.glyphs[1].ptl.x, 150);
  EXPECT_EQ(placed.glyphs[2].ptl.x, 220);
  // The default-placement flag is absent, since the caller's widths decide where the glyphs stand.
  EXPECT_EQ(placed.accel, FLONG(SO_GLYPHINDEX_TEXTOUT | SO_HORIZONTAL));
  ASSERT_TRUE(placed.hasOpaque);
  EXPECT_EQ(placed.opaque.left, 90);
  EXPECT_EQ(placed.opaque.bottom, 220);
  EXPECT_EQ(placed.opaqueColour, 0x00FF00u);
  // Transparent background mode gives R2_NOP for the background half. The rectangle of ETO_OPAQUE
  // is still painted in the background colour.
  EXPECT_EQ(placed.mix, MIX(R2_COPYPEN | R2_NOP << 8));
  // Without ETO_OPAQUE, transparent mode leaves no background rectangle at all.
  FakeDrawCall clear = Write(dc, Font(u"DejaVu Sans", -64), 100, 200, u"H");
  EXPECT_FALSE(clear.hasOpaque);
  // No text, but an opaque rectangle: it is still painted.
  FakeDrawCall empty = Write(dc, Font(u"DejaVu Sans", -64), 100, 200, u"", ETO_OPAQUE, &box);
  EXPECT_EQ(empty.glyphCount, 0u);
  ASSERT_TRUE(empty.hasOpaque);
  EXPECT_EQ(empty.opaque.right, 300);
  const size_t before = DrawCalls().size();
  // With neither text nor a rectangle to paint, the call succeeds and the driver is not asked.
  EXPECT_TRUE(ExtTextOutW(dc, 0, 0, 0, nullptr, u"", 0, nullptr));
  EXPECT_EQ(DrawCalls().size(), before) << "nothing to draw";
  // ETO_CLIPPED: the rectangle clips.
  FakeDrawCall clipped = Write(dc, Font(u"DejaVu Sans", -64), 100, 200, u"H", ETO_CLIPPED, &box);
  EXPECT_EQ(clipped.clipComplexity, DC_RECT);
  EXPECT_TRUE(SameRects(ClipRects(clipped), {{90, 150, 300, 220}}));

  // Turned a quarter left: the baseline runs up the page.
  FakeDrawCall turned = Write(dc, Font(u"DejaVu Sans", -64, FW_NORMAL, 900), 300, 400, u"HH");
  // The cosine of 90 degrees does not come out as exactly zero in floating point, hence the
  // tolerance.
  EXPECT_NEAR(turned.fontXform.eM11, 0.0, 1e-6);
  // With y down, a negative eM12 carries the text's direction towards smaller y, up the page.
  EXPECT_FLOAT_EQ(turned.fontXform.eM12, float(-s));
  EXPECT_FLOAT_EQ(turned.fontXform.eM21, float(s));
  EXPECT_EQ(turned.accel & (SO_VERTICAL | SO_REVERSED), FLONG(SO_VERTICAL | SO_REVERSED));
  EXPECT_EQ(turned.glyphs[0].ptl.x, 300);
  ASSERT_EQ(FT_Load_Glyph(ref, FT_Get_Char_Index(ref, 'H'), FT_LOAD_NO_SCALE), 0);
  // The second letter stands one advance higher: y falls from 400 while x stays on the baseline.
  EXPECT_EQ(turned.glyphs[1].ptl.y, std::lround(400 - ref->glyph->advance.x * s));
  Image got;
  got.origin = turned.glyphs[0].origin;
  got.size = turned.glyphs[0].size;
  got.rows.assign(turned.glyphs[0].bits, turned.glyphs[0].bits + (got.size.cx + 7) / 8 * got.size.cy);
  // FreeType's matrix for the same turn has the opposite signs, because its y axis points up.
  ExpectSame(got, Reference(ref, FT_Get_Char_Index(ref, 'H'), 64, FT_Matrix{0, -0x10000, 0x10000, 0}), "turned H");

  // A world transform scales the font and the places.
  SetGraphicsMode(dc, GM_ADVANCED);
  // A 32-pixel font doubled has the scale of the 64-pixel one, so `s` still serves, and (50, 100)
  // becomes (100, 200).
  const XFORM twice{2, 0, 0, 2, 0, 0};
  SetWorldTransform(dc, &twice);
  FakeDrawCall scaled = Write(dc, Font(u"DejaVu Sans", -32), 50, 100, u"H");
  EXPECT_FLOAT_EQ(scaled.fontXform.eM11, float(s));
  EXPECT_EQ(scaled.glyphs[0].ptl.x, 100);
  EXPECT_EQ(scaled.glyphs[0].ptl.y, 200);
  FT_Done_Face(ref);
}

TEST_F(FrontTextTest, UnderlineAndClip) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  LOGFONTW lf = Font(u"DejaVu Sans", -64);
  lf.lfUnderline = 1;
  lf.lfStrikeOut = 1;
  // Two separate rectangles joined into one region, so that the text meets a complex clip.
  HRGN a = CreateRectRgn(0, 0, 100, 100), b = CreateRectRgn(150, 0, 400, 300);
  CombineRgn(a, a, b, RGN_OR);
  SelectClipRgn(dc, a);
  SetTextAlign(dc, TA_BASELINE);
  FakeDrawCall call = Write(dc, lf, 10, 100, u"Hello");
  EXPECT_EQ(call.clipComplexity, DC_COMPLEX);
  // Underline and strike-out come as extra rectangles beside the glyphs, the underline first.
  ASSERT_EQ(call.extraCount, 2u);
  EXPECT_EQ(call.extra[0].left, 10);
  EXPECT_GT(call.extra[0].top, 100) << "the underline is below the baseline";
  EXPECT_LT(call.extra[1].bottom, 100) << "the strike-out above it";
  // Both lines span the same text, so they end at the same place.
  EXPECT_EQ(call.extra[0].right, call.extra[1].right);
  DeleteObject(a);
  DeleteObject(b);
}

// A collection's member: its face, and the whole collection for download.
TEST_F(FrontTextTest, CollectionMembers) {
  const std::string path = root_.path() + "/pair.ttc";
  const std::vector<std::uint8_t> ttc = WriteCollection(path, {kDrawDejaVu, kDrawLiberation});
  TarnInstalledFont member = Installed(u"Liberation Sans", u"Regular", path.c_str());
  // The second font of the collection. With the default 0 the face would be DejaVu Sans.
  member.faceIndex = 1;
  // Replaces the three fonts of SetUp before the page is opened.
  ASSERT_TRUE(tarn_SetInstalledFonts(&member, 1));
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  FakeDrawCall call = Write(dc, Font(u"Liberation Sans", -40), 10, 10, u"Ag");
  EXPECT_EQ(Text(call.fontFace), u"Liberation Sans");
  // The driver gets the size of the whole collection and not of the one member.
  EXPECT_EQ(call.fontFileSize, ttc.size());
  EXPECT_TRUE(call.glyphs[1].rendered);
}

// The views of `path` in /proc/self/maps, a file deleted since included.
int ViewsOfFile(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  int views = 0;
  // Searches the whole line, since the system puts " (deleted)" behind the name of a file that is
  // gone.
  for (std::string line; std::getline(maps, line);)
    if (line.find(path) != std::string::npos) ++views;
  return views;
}

// An installed face is read once and kept for the jobs after it, as a
// system keeps the fonts it has read; a font file replaced since is read
// afresh and the face of the old file goes.
TEST_F(FrontTextTest, InstalledFacesAreKeptAcrossJobsUntilTheirFileChanges) {
  const std::string path = root_.path() + "/kept.ttf";
  std::filesystem::copy_file(kDrawDejaVu, path);
  // The list's family name is what an application asks for. The face name the driver sees comes
  // from inside the file, which is how the test tells the two fonts apart.
  TarnInstalledFont installed = Installed(u"Kept Face", u"Book", path.c_str());
  ASSERT_TRUE(tarn_SetInstalledFonts(&installed, 1));
  // One complete job, from opening the document to deleting the context. Nothing of the job itself
  // is then left to hold the face, so a view found afterwards belongs to what is kept between
  // jobs.
  auto job = [&](const char16_t* face) {
    SCOPED_TRACE(tarn_ToUtf8(face));
    HDC dc = OpenPage();
    ASSERT_NE(dc, nullptr);
    FakeDrawCall call = Write(dc, Font(u"Kept Face", -40), 10, 10, u"Ag");
    EXPECT_EQ(Text(call.fontFace), face);
    EXPECT_EQ(call.fontFileSize, ReadSize(path.c_str()));
    EXPECT_TRUE(call.glyphs[1].rendered);
    EXPECT_EQ(EndPage(dc), 1);
    EXPECT_GT(EndDoc(dc), 0);
    EXPECT_TRUE(DeleteDC(dc));
    // The context is already deleted, so TearDown must not close it again.
    dc_ = nullptr;
  };
  job(u"DejaVu Sans");
  EXPECT_EQ(ViewsOfFile(path), 1) << "the face outlives its job";
  job(u"DejaVu Sans");
  EXPECT_EQ(ViewsOfFile(path), 1) << "the second job reads the face the first one read";
  // Another font put in the file's place, as an installer does.
  const std::string replacement = path + ".new";
  std::filesystem::copy_file(kDrawLiberation, replacement);
  // Renaming puts a new file under the old name. A view of the old file stays valid and would
  // still be counted, so a single view after the next job shows that the old one went and only the
  // new one is kept.
  std::filesystem::rename(replacement, path);
  job(u"Liberation Sans");
  EXPECT_EQ(ViewsOfFile(path), 1) << "the replaced file's face is let go";
}

TEST_F(FrontTextTest, DeviceFontsComeFromTheDriver) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  SetTextAlign(dc, TA_BASELINE);
  FakeDrawCall call = Write(dc, Font(kFakeDeviceFace, -50), 100, 300, u"Hi!");
  EXPECT_EQ(call.fontType & (FO_TYPE_DEVICE | FO_TYPE_TRUETYPE), FLONG(FO_TYPE_DEVICE));
  // Device fonts are named by the driver's face number; there is no font file behind them, so the
  // file size is zero.
  EXPECT_EQ(call.face, 1u);
  EXPECT_EQ(Text(call.fontFace), kFakeDeviceFace);
  EXPECT_EQ(call.fontFileSize, 0u);
  EXPECT_FLOAT_EQ(call.fontXform.eM11, 50.0f / kFakeDeviceEm);
  ASSERT_EQ(call.glyphCount, 3u);
  // Each glyph of the fake font has the same width, scaled from its em to 50 pixels in whole
  // numbers.
  const LONG advance = 50 * kFakeDeviceWidth / kFakeDeviceEm;
  const char16_t text[] = u"Hi!";
  for (ULONG i = 0; i < 3; ++i) {
    // The driver gets back its own glyph handles, which are the characters shifted by a fixed
    // base, so a front that passed plain characters would fail here.
    EXPECT_EQ(call.glyphs[i].hg, text[i] + kFakeHandleBase) << "the driver's handles";
    EXPECT_EQ(call.glyphs[i].ptl.x, LONG(100 + advance * i));
    EXPECT_EQ(call.glyphs[i].ptl.y, 300);
    EXPECT_FALSE(call.glyphs[i].rendered) << "no images of device fonts";
  }
  // The metrics and widths of a device font can only come from the driver, so both queries must
  // have reached it.
  EXPECT_FALSE(DriverCalls(INDEX_DrvQueryFont).empty());
  EXPECT_FALSE(DriverCalls(INDEX_DrvQueryAdvanceWidths).empty());
}

// --- hatch and pattern brushes, PatBlt ----------------------------------------------------------

// A packed DIB: header, colours (or masks), rows as given (padded already).
std::vector<BYTE> PackedDib(WORD bits, LONG width, LONG height, DWORD compression, const std::vector<DWORD>& colours,
                            const std::vector<BYTE>& rows) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = bits;
  header.biCompression = compression;
  // With BI_BITFIELDS the `colours` are three masks and not a palette, so no palette entries are
  // counted.
  header.biClrUsed = compression == BI_BITFIELDS ? 0 : static_cast<DWORD>(colours.size());
  // Header, colours and rows lie one behind the other with no gaps. With empty rows the result is
  // just the description, used below where the pixels are kept apart.
  std::vector<BYTE> dib(sizeof header + colours.size() * 4 + rows.size());
  std::memcpy(dib.data(), &header, sizeof header);
  // An empty vector may hand out a null pointer, which memcpy does not accept even for zero bytes.
  if (!colours.empty()) std::memcpy(dib.data() + sizeof header, colours.data(), colours.size() * 4);
  if (!rows.empty()) std::memcpy(dib.data() + sizeof header + colours.size() * 4, rows.data(), rows.size());
  return dib;
}

TEST_F(FrontDrawTest, HatchBrushesAreRealisedByTheDriverForEachDrawing) {
  setOptions_(kFakeBgrPalette);
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(255, 0, 0));
  ASSERT_NE(hatch, nullptr);
  SetBkColor(dc, RGB(0, 0, 255));
  SelectObject(dc, hatch);
  // Counted beforehand so that one drawing can be shown to cause exactly one realisation.
  const size_t before = DriverCalls(INDEX_DrvRealizeBrush).size();
  FakeDrawCall call = OneDrawCall([&] { return Rectangle(dc, 10, 20, 110, 70); });
  // A brush without a single colour is marked as such, and its look comes from the realised brush
  // instead.
  EXPECT_EQ(call.fillColour, TARN_NOT_SOLID);
  ASSERT_TRUE(call.realised);
  EXPECT_EQ(call.brushStyle, ULONG(HS_CROSS));
  EXPECT_EQ(call.brushFormat, ULONG(BMF_1BPP));
  // A hatch is a one-bit pattern: colour 0 fills between the lines with the context's background
  // colour and colour 1 draws them. Here blue is the low byte and red the high one.
  EXPECT_EQ(call.brushColours[0], 0x0000FFu) << "the background";
  EXPECT_EQ(call.brushColours[1], 0xFF0000u) << "the hatch";
  EXPECT_EQ(DriverCalls(INDEX_DrvRealizeBrush).size(), before + 1);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(hatch));
  // Hatch styles run from 0 to 5.
  EXPECT_EQ(CreateHatchBrush(6, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(FrontDrawTest, PatternBrushesHandTheDriverTheirBitmapAndTranslation) {
  setOptions_(kFakeBgrPalette);
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  struct Case {
    const char* what;
    WORD bits;
    LONG width, height;  // negative height: top-down rows
    DWORD compression;
    std::vector<DWORD> colours;  // RGBQUADs (0x00RRGGBB) or masks
    std::vector<BYTE> rows;      // in the DIB's order, padded
    ULONG format;
    std::vector<BYTE> topRow;  // the first bytes of the top row
    // For formats with a palette these are its first two entries, translated. For 16 bits and more
    // they are the first two pixels of the top row: 0x7C00 and 0x001F in 555 give red and blue.
    ULONG colour0, colour1;
  };
  // With a positive height the last row in memory is the top one: the one-bit case stores 0x0F and
  // then 0xF0, and 0xF0 arrives first. Rows are padded to four bytes, so two 24-bit pixels take 6
  // + 2 bytes. A negative height means the first row is already the top.
  const Case cases[] = {
      {"1 bpp, bottom-up", 1, 8, 2, BI_RGB, {0x00FF0000, 0x000000FF}, {0x0F, 0, 0, 0, 0xF0, 0, 0, 0}, BMF_1BPP,
       {0xF0, 0, 0, 0}, 0xFF0000, 0x0000FF},
      {"4 bpp, top-down", 4, 2, -1, BI_RGB, {0x00123456, 0x00654321}, {0x10, 0, 0, 0}, BMF_4BPP, {0x10, 0, 0, 0},
       0x123456, 0x654321},
      {"8 bpp", 8, 1, 1, BI_RGB, {0x000000, 0xFFFFFF, 0x808080}, {2, 0, 0, 0}, BMF_8BPP, {2, 0, 0, 0}, 0x000000,
       0xFFFFFF},
      {"16 bpp as 555", 16, 2, -1, BI_RGB, {}, {0x00, 0x7C, 0x1F, 0x00}, BMF_16BPP, {0x00, 0x7C, 0x1F, 0x00},
       0xFF0000, 0x0000FF},
      {"16 bpp as 565", 16, 2, -1, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, {0xE0, 0x07, 0x00, 0xF8}, BMF_16BPP,
       {0xE0, 0x07, 0x00, 0xF8}, 0x00FF00, 0xFF0000},
      {"24 bpp, bottom-up", 24, 2, 2, BI_RGB, {},
       {1, 2, 3, 4, 5, 6, 0, 0, 0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0, 0}, BMF_24BPP,
       {0x30, 0x20, 0x10, 0x60, 0x50, 0x40}, 0x102030, 0x405060},
      {"32 bpp", 32, 2, 1, BI_RGB, {}, {0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66, 0}, BMF_32BPP,
       {0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66, 0}, 0x332211, 0x665544},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<BYTE> dib = PackedDib(c.bits, c.width, c.height, c.compression, c.colours, c.rows);
    HBRUSH brush = CreateDIBPatternBrushPt(dib.data(), DIB_RGB_COLORS);
    ASSERT_NE(brush, nullptr);
    SelectObject(dc, brush);
    // Of these shapes PatBlt is the plainest user of a brush: it needs no pen and no source
    // bitmap.
    FakeDrawCall call = OneDrawCall([&] { return PatBlt(dc, 5, 6, 20, 10, PATCOPY); });
    EXPECT_EQ(call.index, ULONG(INDEX_DrvBitBlt));
    // PATCOPY has the operation code 0xF0, and a ROP4 holds it twice, for foreground and
    // background.
    EXPECT_EQ(call.rop4, 0xF0F0u);
    EXPECT_FALSE(call.hasSource);
    ASSERT_TRUE(call.realised);
    EXPECT_EQ(call.brushStyle, ULONG(HS_DDI_MAX)) << "a pattern, not a hatch";
    EXPECT_EQ(call.brushFormat, c.format);
    EXPECT_EQ(call.brushSize.cx, c.width);
    // The driver gets a positive height whichever way the rows were stored.
    EXPECT_EQ(call.brushSize.cy, c.height < 0 ? -c.height : c.height);
    EXPECT_EQ(std::vector<BYTE>(call.brushRow, call.brushRow + c.topRow.size()), c.topRow);
    EXPECT_EQ(call.brushColours[0], c.colour0);
    EXPECT_EQ(call.brushColours[1], c.colour1);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(DeleteObject(brush));
  }
}

TEST_F(FrontDrawTest, PatBltFillsWithTheBrushAndAPatternRop) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  SelectObject(dc, red);
  struct Case {
    DWORD rop;
    // The code in bits 16 to 23 of the raster operation, repeated in both bytes: PATINVERT is
    // 0x005A0049 and gives 0x5A5A.
    ROP4 rop4;
  } cases[] = {{PATCOPY, 0xF0F0}, {PATINVERT, 0x5A5A}, {DSTINVERT, 0x5555}, {BLACKNESS, 0x0000}, {WHITENESS, 0xFFFF}};
  for (const Case& c : cases) {
    // A negative width reaches to the left: from x = 30 by -20 is the span 10 to 30.
    FakeDrawCall call = OneDrawCall([&] { return PatBlt(dc, 30, 40, -20, 10, c.rop); });
    EXPECT_EQ(call.rop4, c.rop4);
    EXPECT_EQ(call.fillColour, 0x0000FFu);
    EXPECT_FALSE(call.realised);
    EXPECT_EQ(call.target.left, 10);  // normalised
    EXPECT_EQ(call.target.top, 40);
    EXPECT_EQ(call.target.right, 30);
    EXPECT_EQ(call.target.bottom, 50);
  }
  const size_t before = DrawCalls().size();
  SetLastError(0);
  // PatBlt has no source bitmap, so an operation that reads one is refused before the driver is
  // called.
  EXPECT_FALSE(PatBlt(dc, 0, 0, 10, 10, 0x00CC0020)) << "SRCCOPY reads a source";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(PatBlt(dc, 0, 0, 0, 10, PATCOPY)) << "an empty rectangle draws nothing";
  EXPECT_EQ(DrawCalls().size(), before);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
}

// A brush the driver will not realise reaches it unrealised; the drawing
// still answers what the driver says.
TEST_F(FrontDrawTest, ABrushTheDriverRefusesStaysUnrealised) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  // Makes the driver's realisation fail while its drawing entries keep working.
  fail_(INDEX_DrvRealizeBrush, ERROR_NOT_ENOUGH_MEMORY);
  HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 0));
  SelectObject(dc, hatch);
  // OneDrawCall expects success, so the failed realisation must not fail the drawing itself.
  FakeDrawCall call = OneDrawCall([&] { return PatBlt(dc, 0, 0, 10, 10, PATCOPY); });
  EXPECT_FALSE(call.realised);
  EXPECT_EQ(call.fillColour, TARN_NOT_SOLID);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(hatch);
}

TEST_F(FrontDrawTest, UnreadablePatternsAreRefused) {
  // Enough for the two rows of four bytes that most of the descriptions below speak of.
  const std::vector<BYTE> rows(8, 0);
  struct Case {
    const char* what;
    std::vector<BYTE> dib;
    UINT usage;
  } cases[] = {
      {"3 bits a pixel", PackedDib(3, 8, 2, BI_RGB, {}, rows), DIB_RGB_COLORS},
      {"no width", PackedDib(8, 0, 2, BI_RGB, {}, rows), DIB_RGB_COLORS},
      {"no height", PackedDib(8, 4, 0, BI_RGB, {}, rows), DIB_RGB_COLORS},
      {"masks on 8 bits", PackedDib(8, 4, 2, BI_BITFIELDS, {1, 2, 4}, rows), DIB_RGB_COLORS},
      {"compressed", PackedDib(8, 4, 2, 1, {}, rows), DIB_RGB_COLORS},
      {"more than 256 colours", PackedDib(8, 4, 2, BI_RGB, std::vector<DWORD>(257, 0), rows), DIB_RGB_COLORS},
      {"too large", PackedDib(32, 0x10000, 0x1000, BI_RGB, {}, {}), DIB_RGB_COLORS},
      {"palette indices", PackedDib(8, 4, 2, BI_RGB, {}, rows), 1},
  };
  // Each description has one thing wrong. The too-large one claims 0x10000 * 0x1000 pixels of four
  // bytes, 1 GiB, with no rows behind it, so it has to be refused from its header alone.
  for (const Case& c : cases) {
    // Cleared for each case, so that an error left by the one before cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(CreateDIBPatternBrushPt(c.dib.data(), c.usage), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << c.what;
  }
  EXPECT_EQ(CreateDIBPatternBrushPt(nullptr, DIB_RGB_COLORS), nullptr);
}

// StretchDIBits: the entry by size and raster operation, the DIB as an
// engine bitmap with its translation, the source rectangle counted in the
// bitmap's rows top first.
TEST_F(FrontDrawTest, StretchDIBitsPicksTheEntryAndHandsTheBitmap) {
  setOptions_(kFakeBgrPalette);
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  // 2 x 3, 24 bits, bottom-up: the last row in memory is the top row.
  const std::vector<BYTE> rows = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0, 0,
                                  0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0, 0};
  // Only the description; StretchDIBits takes the pixels by a pointer of their own.
  const std::vector<BYTE> info = PackedDib(24, 2, 3, BI_RGB, {}, {});
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
  struct Case {
    const char* what;
    int destWidth, destHeight, ySrc, srcHeight;
    DWORD rop;
    // Equal sizes with a plain copy go to DrvCopyBits and scaled copies to DrvStretchBlt. Any
    // other operation goes to DrvBitBlt at equal size and to DrvStretchBltROP when scaled.
    ULONG index;
    // ySrc counts from the bottom of this bottom-up bitmap, while the driver counts from the top:
    // 3 rows - ySrc - srcHeight. The 1:1 copy takes ySrc 0 and 2 rows, so its top is 1 and its
    // first pixel is the one stored as 0x11, 0x12, 0x13.
    RECTL source;  // right and bottom compared for stretches only
    ULONG pixel;
    ROP4 rop4;
  } cases[] = {
      {"1:1 copy", 2, 2, 0, 2, SRCCOPY, INDEX_DrvCopyBits, {0, 1, 0, 0}, 0x131211, 0},
      {"stretched copy", 4, 6, 0, 3, SRCCOPY, INDEX_DrvStretchBlt, {0, 0, 2, 3}, 0x232221, 0},
      {"1:1 with a ROP", 2, 1, 2, 1, SRCAND, INDEX_DrvBitBlt, {0, 0, 0, 0}, 0x232221, 0x8888},
      {"stretched with a ROP", 8, 8, 1, 2, SRCAND, INDEX_DrvStretchBltROP, {0, 0, 2, 2}, 0x232221, 0x8888},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t before = DrawCalls().size();
    // The answer is the number of source rows, not of the rows drawn.
    EXPECT_EQ(StretchDIBits(dc, 10, 20, c.destWidth, c.destHeight, 0, c.ySrc, 2, c.srcHeight, rows.data(), bmi,
                            DIB_RGB_COLORS, c.rop),
              c.srcHeight);
    std::vector<FakeDrawCall> calls = DrawCalls();
    ASSERT_EQ(calls.size(), before + 1);
    const FakeDrawCall& call = calls.back();
    EXPECT_EQ(call.index, c.index);
    EXPECT_TRUE(call.hasSource);
    EXPECT_EQ(call.sourceFormat, ULONG(BMF_24BPP));
    EXPECT_EQ(call.sourceSize.cx, 2);
    EXPECT_EQ(call.sourceSize.cy, 3);
    EXPECT_EQ(call.target.left, 10);
    EXPECT_EQ(call.target.right, 10 + c.destWidth);
    EXPECT_EQ(call.target.bottom, 20 + c.destHeight);
    EXPECT_EQ(call.sourceRect.left, c.source.left);
    EXPECT_EQ(call.sourceRect.top, c.source.top);
    // Only the stretching entries need a full source rectangle; the others take a starting point
    // and the size of the target.
    if (c.index == INDEX_DrvStretchBlt || c.index == INDEX_DrvStretchBltROP) {
      EXPECT_EQ(call.sourceRect.right, c.source.right);
      EXPECT_EQ(call.sourceRect.bottom, c.source.bottom);
      EXPECT_EQ(call.stretchMode, ULONG(COLORONCOLOR));
    }
    EXPECT_EQ(call.sourcePixel, c.pixel);
    // A zero here marks the entries that are handed no raster operation.
    if (c.rop4 != 0) {
      EXPECT_EQ(call.rop4, c.rop4);
      EXPECT_EQ(call.fillColour, 0xFFFFFFu) << "the selected brush";
    }
  }
  SetLastError(0);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, nullptr, bmi, DIB_RGB_COLORS, SRCCOPY), 0);
  // An empty source width is refused as a bad parameter, whereas PatBlt accepts an empty
  // rectangle.
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 0, 2, rows.data(), bmi, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

// A DIB section selected into a memory device context is the source of
// BitBlt and TransparentBlt, rows top first whatever the DIB's order.
TEST_F(FrontDrawTest, BlitsFromADibSection) {
  setOptions_(kFakeBgrPalette);
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  // 2 x 2, 16 bits as 565, bottom-up.
  const std::vector<BYTE> info = PackedDib(16, 2, 2, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, {});
  void* bits = nullptr;
  // Gives both the bitmap handle and, through `bits`, the memory of its pixels, which the test
  // fills directly.
  HBITMAP section = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits,
                                     nullptr, 0);
  ASSERT_NE(section, nullptr);
  ASSERT_NE(bits, nullptr);
  // Memory rows bottom first: the bottom row red, green; the top row blue, white.
  const USHORT pixels[] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  // Written through the pointer after the section was made, so the blits must read the section's
  // own memory.
  std::memcpy(bits, pixels, sizeof pixels);
  HDC memory = CreateCompatibleDC(dc);
  ASSERT_NE(memory, nullptr);
  // A memory context starts out with a stock bitmap, so there is an earlier object to hand back.
  EXPECT_NE(SelectObject(memory, section), nullptr);

  struct Case {
    const char* what;
    std::function<BOOL()> blit;
    ULONG index;
    // The top row is blue and white, so a copy starts with blue, 0x0000FF. From the second row it
    // starts with red, 0xFF0000.
    ULONG pixel;  // the translated top left source pixel
    ROP4 rop4;
  } cases[] = {
      {"a copy", [&] { return BitBlt(dc, 1, 2, 2, 2, memory, 0, 0, SRCCOPY); }, INDEX_DrvCopyBits, 0x0000FF, 0},
      {"with a ROP, from the second row", [&] { return BitBlt(dc, 1, 2, 2, 1, memory, 0, 1, SRCAND); },
       INDEX_DrvBitBlt, 0xFF0000, 0x8888},
      {"no source: a pattern fill", [&] { return BitBlt(dc, 1, 2, 2, 1, memory, 0, 0, BLACKNESS); },
       INDEX_DrvBitBlt, 0, 0x0000},
      {"transparent green", [&] { return TransparentBlt(dc, 0, 0, 4, 4, memory, 0, 0, 2, 2, RGB(0, 255, 0)); },
       INDEX_DrvTransparentBlt, 0x0000FF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDrawCall call = OneDrawCall(c.blit);
    EXPECT_EQ(call.index, c.index);
    if (c.index == INDEX_DrvBitBlt) {
      EXPECT_EQ(call.rop4, c.rop4);
    }
    // Only the case without a source starts with this letter. BLACKNESS reads no source, so the
    // driver must not be handed the memory context's bitmap.
    if (c.what[0] == 'n') {
      EXPECT_FALSE(call.hasSource);
      continue;
    }
    EXPECT_TRUE(call.hasSource);
    EXPECT_EQ(call.sourceFormat, ULONG(BMF_16BPP));
    EXPECT_EQ(call.sourcePixel, c.pixel);
    if (c.index == INDEX_DrvTransparentBlt) {
      EXPECT_EQ(call.transparentColour, 0x07E0u) << "green as the source's 565 value";
      // The source rectangle of 2 x 2 and the target of 4 x 4 are passed separately; the driver
      // does the scaling.
      EXPECT_EQ(call.sourceRect.right, 2);
      EXPECT_EQ(call.target.right, 4);
    }
  }

  // The section also makes a pattern brush (its pixels copied).
  HBRUSH pattern = CreatePatternBrush(section);
  ASSERT_NE(pattern, nullptr);
  SelectObject(dc, pattern);
  FakeDrawCall fill = OneDrawCall([&] { return PatBlt(dc, 0, 0, 8, 8, PATCOPY); });
  ASSERT_TRUE(fill.realised);
  EXPECT_EQ(fill.brushFormat, ULONG(BMF_16BPP));
  // The first two pixels of the pattern's top row, blue and white, translated from 565.
  EXPECT_EQ(fill.brushColours[0], 0x0000FFu);
  EXPECT_EQ(fill.brushColours[1], 0xFFFFFFu);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(pattern));

  // A selected section cannot be deleted; a memory context is no printer
  // context; a printer context takes no bitmap; a new memory context blits
  // from its stock 1 x 1 monochrome bitmap.
  SetLastError(0);
  // Still selected into the memory context, hence ERROR_BUSY.
  EXPECT_FALSE(DeleteObject(section));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BUSY));
  EXPECT_EQ(SelectObject(dc, section), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(StartPage(memory), SP_ERROR);
  HDC empty = CreateCompatibleDC(dc);
  // Nothing was selected into the new context, so the format seen is that of the bitmap it starts
  // with.
  FakeDrawCall stock = OneDrawCall([&] { return BitBlt(dc, 0, 0, 1, 1, empty, 0, 0, SRCCOPY); });
  EXPECT_EQ(stock.sourceFormat, ULONG(BMF_1BPP));
  SetLastError(0);
  // SRCCOPY reads a source, so the missing context is an error.
  EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY)) << "no source device context";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(DeleteDC(empty));
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_FALSE(DeleteDC(memory));
  // Possible now, because deleting the memory context let go of the section.
  EXPECT_TRUE(DeleteObject(section));
  EXPECT_EQ(CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits,
                             reinterpret_cast<HANDLE>(1), 0),
            nullptr);
  // The refused call also clears the pointer, which still held the address in the deleted section.
  EXPECT_EQ(bits, nullptr);
}

// The transparent colour as each kind of source holds it.
TEST_F(FrontDrawTest, TransparentColourIsTheSourcesRawValue) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  struct Case {
    WORD bits;
    std::vector<DWORD> colours;
    COLORREF colour;
    // With a palette this is the index of the colour: green is entry 1. At 24 and 32 bits it is
    // the colour with red in the high byte. In 555, full red is 31 << 10 = 0x7C00.
    ULONG raw;
  } cases[] = {
      {8, {0x000000, 0x00FF00, 0xFFFFFF}, RGB(0, 255, 0), 1},
      {8, {0x000000, 0xFFFFFF}, RGB(0, 255, 0), 0xFFFFFFFF},  // no entry of that colour: nothing is transparent
      {24, {}, RGB(0x12, 0x34, 0x56), 0x123456},
      {32, {}, RGB(0x12, 0x34, 0x56), 0x123456},
      {16, {}, RGB(255, 0, 0), 0x7C00},  // 555
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const std::vector<BYTE> info = PackedDib(c.bits, 2, 2, BI_RGB, c.colours, {});
    // The pointer to the pixels is not asked for and none are written, since only the translated
    // colour is compared.
    HBITMAP section =
        CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, nullptr, nullptr, 0);
    ASSERT_NE(section, nullptr);
    HDC memory = CreateCompatibleDC(dc);
    SelectObject(memory, section);
    FakeDrawCall call = OneDrawCall([&] { return TransparentBlt(dc, 0, 0, 2, 2, memory, 0, 0, 2, 2, c.colour); });
    EXPECT_EQ(call.transparentColour, c.raw);
    // The context goes first; as long as it has the section selected, the section cannot be
    // deleted.
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_TRUE(DeleteObject(section));
  }
}

}  // namespace

// --- saved states, mapping, polygons and plain text ----------------------------------------

TEST_F(FrontDrawTest, SavedStatesComeBackByLevelAndDropLaterOnes) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  SetROP2(dc, R2_COPYPEN);
  SetTextColor(dc, RGB(1, 2, 3));
  // SaveDC answers the level of the saved state, counted from 1.
  ASSERT_EQ(SaveDC(dc), 1);
  SetROP2(dc, R2_NOT);
  SetTextColor(dc, RGB(9, 9, 9));
  ASSERT_EQ(SaveDC(dc), 2);
  SetROP2(dc, R2_BLACK);
  // A negative level counts back from the latest, so -1 is level 2, which held R2_NOT.
  ASSERT_TRUE(RestoreDC(dc, -1));
  // SetROP2 answers the operation it replaces, so setting it again reads the restored state.
  EXPECT_EQ(SetROP2(dc, R2_BLACK), R2_NOT) << "the latest state";
  // A positive level names the state itself. Level 1 was saved before R2_NOT and the second text
  // colour were set.
  ASSERT_TRUE(RestoreDC(dc, 1));
  EXPECT_EQ(SetROP2(dc, R2_COPYPEN), R2_COPYPEN);
  EXPECT_EQ(SetTextColor(dc, 0), RGB(1, 2, 3));
  // Both levels are gone now.
  const int gone[] = {1, -1, 0, 5, -5};
  // With no state left, neither kind of level finds one; 0 names no state at all.
  for (const int level : gone) {
    SetLastError(0);
    EXPECT_FALSE(RestoreDC(dc, level)) << level;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << level;
  }
  EXPECT_EQ(SaveDC(nullptr), 0);
  EXPECT_FALSE(RestoreDC(nullptr, -1));
}

TEST_F(FrontDrawTest, DeleteDcForgetsItsSavedStates) {
  // A later device context at the same address must not restore these.
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  ASSERT_EQ(SaveDC(dc), 1);
  ASSERT_EQ(SaveDC(dc), 2);
  // Asks the front directly, because once the context is deleted no public call could show what is
  // still stored for it.
  EXPECT_TRUE(tarn::gdi::front::HasSavedStates(dc));
  ASSERT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(tarn::gdi::front::HasSavedStates(dc));
}

TEST_F(FrontDrawTest, OnlyTheIdentityMappingIsOffered) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  // SetMapMode answers the previous mode, or 0 when it refuses.
  EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_TEXT);
  EXPECT_EQ(SetMapMode(dc, 2), 0) << "a scaling mode would draw elsewhere";
  POINT old{5, 5};
  // The origin (0, 0) is accepted because it changes nothing; the 5s in `old` must be overwritten.
  // Any shift, like the 10 below, is refused.
  EXPECT_TRUE(SetViewportOrgEx(dc, 0, 0, &old));
  EXPECT_EQ(old.x, 0);
  EXPECT_EQ(old.y, 0);
  EXPECT_FALSE(SetViewportOrgEx(dc, 10, 0, nullptr));
  // Starts with values other than zero, so that the zeros below must have been written by the
  // call.
  POINT window{7, 7};
  EXPECT_TRUE(GetWindowOrgEx(dc, &window));
  EXPECT_EQ(window.x, 0);
  EXPECT_EQ(window.y, 0);
  EXPECT_FALSE(GetWindowOrgEx(dc, nullptr));
}

TEST_F(FrontDrawTest, PolygonIsOneClosedFilledFigure) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  const POINT corners[] = {{10, 10}, {60, 10}, {60, 40}, {10, 40}};
  FakeDrawCall call = OneDrawCall([&] { return Polygon(dc, corners, 4); });
  EXPECT_EQ(call.index, ULONG(INDEX_DrvStrokeAndFillPath));
  ASSERT_EQ(call.runCount, 1u);
  EXPECT_EQ(call.runFlags[0], FLONG(PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE));
  // Four points, the first not repeated at the end: the close flag supplies the last side.
  EXPECT_TRUE(SamePoints(Points(call), {Fix(10, 10), Fix(60, 10), Fix(60, 40), Fix(10, 40)}));
  // One point makes no polygon, and a null array is refused as well.
  EXPECT_FALSE(Polygon(dc, corners, 1));
  EXPECT_FALSE(Polygon(dc, nullptr, 4));
}

TEST_F(FrontDrawTest, TextOutIsExtTextOutWithoutOptions) {
  HDC dc = OpenPage();
  ASSERT_NE(dc, nullptr);
  // No font is selected here, so the text is drawn with the one the context starts with.
  FakeDrawCall call = OneDrawCall([&] { return TextOutW(dc, 100, 200, u"Draft", 5); });
  EXPECT_EQ(call.index, ULONG(INDEX_DrvTextOut));
  // A negative count does not mean "up to the terminator" here; it is refused.
  EXPECT_FALSE(TextOutW(dc, 0, 0, u"x", -1));
}

// --- measuring text and text in rectangles -------------------------------------------------

namespace {

// Keeps one DejaVu Sans face of FreeType open and works out from its tables the ascent, cell
// height and text widths that the front should report. The font under test is held in font_ and
// swapped by SelectFont, so a test can measure at several escapements on one page.
class FrontMeasureTest : public FrontTextTest {
 protected:
  void SetUp() override {
    FrontTextTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(FT_New_Face(library_, kDrawDejaVu, 0, &ref_), 0);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ref_, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    // Pixels to a font unit at an em of 64 pixels, the size SelectFont asks for.
    scale_ = 64.0 / ref_->units_per_EM;
    ascent_ = std::lround(os2->usWinAscent * scale_);
    // Ascent and descent are added before rounding. Rounding each first could make the cell a
    // pixel taller or shorter.
    cell_ = std::lround((double(os2->usWinAscent) + os2->usWinDescent) * scale_);
  }
  void TearDown() override {
    // Takes the font out of the context and deletes it while the context still exists; the base
    // TearDown deletes the context. The face must go before the library it came from.
    SelectFont(nullptr);
    if (ref_) FT_Done_Face(ref_);
    FrontTextTest::TearDown();
  }
  // Selects DejaVu Sans at 64 pixels to the em (null: the stock font),
  // deleting the one selected before.
  void SelectFont(const LONG* escapement) {
    HFONT font = nullptr;
    if (escapement) {
      const LOGFONTW lf = Font(u"DejaVu Sans", -64, FW_NORMAL, *escapement);
      font = CreateFontIndirectW(&lf);
      ASSERT_NE(font, nullptr);
    }
    // The new font is selected before the old one is deleted, as a selected object cannot be
    // deleted. If no page was opened, there is nothing to select into.
    if (dc_) SelectObject(dc_, font ? font : GetStockObject(SYSTEM_FONT));
    if (font_) DeleteObject(font_);
    // Null stands for the stock font, which is not deleted.
    font_ = font;
  }
  // A page with the 64-pixel font selected.
  HDC PageWithFont(LONG escapement = 0) {
    HDC dc = OpenPage();
    if (dc) SelectFont(&escapement);
    return dc;
  }
  // The width FreeType gives the text at 64 pixels to the em.
  long Width(std::u16string_view text) {
    // Adds up unrounded advances and rounds once at the end, with no kerning, as the text drawing
    // tests expect of the placed glyphs.
    double width = 0;
    for (char16_t c : text) {
      EXPECT_EQ(FT_Load_Glyph(ref_, FT_Get_Char_Index(ref_, c), FT_LOAD_NO_SCALE), 0);
      width += ref_->glyph->advance.x * scale_;
    }
    return std::lround(width);
  }

  FT_Face ref_ = nullptr;
  HFONT font_ = nullptr;
  double scale_ = 0;
  long ascent_ = 0, cell_ = 0;
};

TEST_F(FrontMeasureTest, ExtentsAreTheAdvancesAndTheCell) {
  HDC dc = PageWithFont();
  ASSERT_NE(dc, nullptr);
  struct Case {
    const char16_t* text;
    // In tenths of a degree: 450 is an eighth of a turn, 900 a quarter.
    LONG escapement;
  } const cases[] = {{u"AVa j", 0}, {u"W", 0}, {u"", 0}, {u"AVa j", 450}, {u"Draft", 900}};
  for (const Case& c : cases) {
    SCOPED_TRACE(tarn_ToUtf8(c.text) + " at " + std::to_string(c.escapement));
    SelectFont(&c.escapement);
    // Starts at -1, so that for the empty text the width 0 must have been written.
    SIZE size{-1, -1};
    const std::u16string text = c.text;
    ASSERT_TRUE(GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size)) << GetLastError();
    // One pixel of tolerance, as the front may round at another point than Width does.
    EXPECT_NEAR(size.cx, Width(text), 1) << "an escapement does not change the extent";
    EXPECT_EQ(size.cy, cell_);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_EQ(tm.tmAscent, ascent_);
    EXPECT_EQ(tm.tmHeight, cell_);
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
    EXPECT_NE(tm.tmPitchAndFamily & TMPF_TRUETYPE, 0);
  }
}

TEST_F(FrontMeasureTest, MeasuringRefusesBadArguments) {
  HDC dc = PageWithFont();
  ASSERT_NE(dc, nullptr);
  SIZE size{};
  TEXTMETRICW tm{};
  RECT rect{0, 0, 10, 10};
  SetLastError(0);
  EXPECT_FALSE(GetTextExtentPoint32W(dc, u"a", 1, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // Here -1 is not a request to find the terminator, unlike in DrawTextW.
  EXPECT_FALSE(GetTextExtentPoint32W(dc, u"a", -1, &size));
  EXPECT_FALSE(GetTextExtentPoint32W(dc, nullptr, 2, &size));
  EXPECT_FALSE(GetTextExtentPoint32W(nullptr, u"a", 1, &size));
  EXPECT_FALSE(GetTextMetricsW(dc, nullptr));
  EXPECT_FALSE(GetTextMetricsW(nullptr, &tm));
  EXPECT_EQ(DrawTextW(dc, u"a", 1, nullptr, DT_CALCRECT), 0);
  EXPECT_EQ(DrawTextW(dc, nullptr, 1, &rect, DT_CALCRECT), 0);
  // -2 and not -1, since DrawTextW takes -1 as "up to the terminator".
  EXPECT_EQ(DrawTextW(dc, u"a", -2, &rect, DT_CALCRECT), 0);
  EXPECT_EQ(DrawTextW(nullptr, u"a", 1, &rect, DT_CALCRECT), 0);
}

TEST_F(FrontMeasureTest, DrawTextCalcRectGivesTheBoxOfItsLines) {
  HDC dc = PageWithFont();
  ASSERT_NE(dc, nullptr);
  // Two pixels more than the first word needs, so that rounding cannot break the line too early.
  const LONG narrow = static_cast<LONG>(Width(u"Draft") + 2);  // "Draft" fits, "Draft copy" does not
  struct Case {
    const char16_t* text;
    UINT format;
    LONG width;              // of the rectangle handed in
    // What remains after the format is applied: prefixes turn "R&&D &Copy" into "R&D Copy" unless
    // DT_NOPREFIX is given, and DT_SINGLELINE measures the line break as a character instead of
    // breaking there.
    const char16_t* widest;  // the line that gives the box its width
    // An empty text still counts as one line, so its box has the height of one cell and no width.
    int lines;
  } const cases[] = {
      {u"Draft", DT_NOCLIP, 0, u"Draft", 1},
      {u"Draft\r\nCopy", 0, 0, u"Draft", 2},
      {u"Draft\nCopy", DT_SINGLELINE | DT_NOPREFIX, 0, u"Draft\nCopy", 1},
      {u"Draft copy", DT_WORDBREAK, narrow, u"Draft", 2},
      {u"Draft copy", DT_WORDBREAK, 10000, u"Draft copy", 1},
      {u"R&&D &Copy", 0, 0, u"R&D Copy", 1},
      {u"R&&D", DT_NOPREFIX, 0, u"R&&D", 1},
      {u"", 0, 0, u"", 1},
  };
  const size_t before = DrawCalls().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(tarn_ToUtf8(c.text));
    // The height starts at zero and the width at the case's value. Both are replaced: a width of
    // 10000 shrinks to that of the text, and 0 grows to it.
    RECT rect{10, 20, 10 + c.width, 20};
    const int height = DrawTextW(dc, c.text, -1, &rect, DT_CALCRECT | c.format);
    EXPECT_EQ(height, c.lines * cell_);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_NEAR(rect.right, 10 + Width(c.widest), 1);
    EXPECT_EQ(rect.bottom, 20 + height);
  }
  EXPECT_EQ(DrawCalls().size(), before) << "measuring draws nothing";
}

TEST_F(FrontMeasureTest, DrawTextPlacesEachLineInTheRectangle) {
  HDC dc = PageWithFont();
  ASSERT_NE(dc, nullptr);
  SetTextAlign(dc, TA_BASELINE | TA_RIGHT);  // DrawTextW places lines by their top left corner
  const long draft = Width(u"Draft");
  // A box 600 wide and 400 high, which the centred case splits as (600 - width) / 2 and (400 -
  // cell) / 2.
  RECT rect{100, 50, 700, 450};
  struct Case {
    UINT format;
    long x, top;  // of the first line
  } const cases[] = {
      {DT_LEFT | DT_TOP, 100, 50},
      {DT_CENTER | DT_SINGLELINE | DT_VCENTER, 100 + (600 - draft) / 2, 50 + (400 - cell_) / 2},
      {DT_RIGHT | DT_SINGLELINE | DT_BOTTOM, 700 - draft, 450 - cell_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // DrawTextW answers the height of the text, so comparing it with one cell gives OneDrawCall
    // the success it expects.
    FakeDrawCall call = OneDrawCall([&] { return DrawTextW(dc, u"Draft", 5, &rect, c.format) == cell_; });
    EXPECT_EQ(call.index, ULONG(INDEX_DrvTextOut));
    ASSERT_EQ(call.glyphCount, 5u);
    EXPECT_NEAR(call.glyphs[0].ptl.x, c.x, 1);
    // The recorded place is on the baseline, one ascent below the top of the line.
    EXPECT_NEAR(call.glyphs[0].ptl.y, c.top + ascent_, 1);
    EXPECT_EQ(Text(call.text), u"Draft");
  }
  // Two lines, one below the other; the caller's alignment is back afterwards.
  const size_t before = DrawCalls().size();
  EXPECT_EQ(DrawTextW(dc, u"Draft\nCopy", -1, &rect, DT_LEFT), 2 * cell_);
  std::vector<FakeDrawCall> calls = DrawCalls();
  // Each line is a drawing call of its own, so the two places can be compared.
  ASSERT_EQ(calls.size(), before + 2);
  EXPECT_NEAR(calls[before + 1].glyphs[0].ptl.y - calls[before].glyphs[0].ptl.y, cell_, 1);
  // SetTextAlign answers the alignment it replaces, which must be the one set at the start and not
  // the one used for placing the lines.
  EXPECT_EQ(SetTextAlign(dc, TA_LEFT), UINT(TA_BASELINE | TA_RIGHT));
}

}  // namespace
