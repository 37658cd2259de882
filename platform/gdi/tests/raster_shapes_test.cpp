// Polygons, wide and dashed pens and Bézier curves on memory device
// contexts, read back a pixel at a time from small pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnplat/windows.h"
#include "tarnplat/wingdi.h"

namespace {

// A white 24-bit picture of `size` x `size` pixels with a memory device
// context on it, the pen and brush given selected (both put back and
// deleted at the end).
class Picture {
 public:
  explicit Picture(int size, HGDIOBJ pen = nullptr, HGDIOBJ brush = nullptr) : size_(size) {
    BITMAPINFOHEADER header{sizeof header, size, -size, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    dc_ = CreateCompatibleDC(nullptr);
    oldBitmap_ = SelectObject(dc_, bitmap_);
    PatBlt(dc_, 0, 0, size, size, WHITENESS);
    pen_ = pen;
    brush_ = brush;
    oldPen_ = SelectObject(dc_, pen != nullptr ? pen : GetStockObject(BLACK_PEN));
    oldBrush_ = SelectObject(dc_, brush != nullptr ? brush : GetStockObject(NULL_BRUSH));
  }
  ~Picture() {
    SelectObject(dc_, oldPen_);
    SelectObject(dc_, oldBrush_);
    SelectObject(dc_, oldBitmap_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
    if (pen_ != nullptr) DeleteObject(pen_);
    if (brush_ != nullptr) DeleteObject(brush_);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  HDC dc() const { return dc_; }
  // A character a pixel: '.' white, 'r' red, 'b' blue, 'k' black, '?' other.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int y = 0; y < size_; ++y) rows.push_back(Row(y));
    return rows;
  }
  std::string Row(int y) const {
    std::string row;
    for (int x = 0; x < size_; ++x) row += At(x, y);
    return row;
  }
  std::string Column(int x) const {
    std::string column;
    for (int y = 0; y < size_; ++y) column += At(x, y);
    return column;
  }
  char At(int x, int y) const {
    const COLORREF c = GetPixel(dc_, x, y);
    return c == RGB(255, 255, 255) ? '.' : c == RGB(255, 0, 0) ? 'r' : c == RGB(0, 0, 255) ? 'b' : c == 0 ? 'k' : '?';
  }

 private:
  int size_;
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr, oldPen_ = nullptr, oldBrush_ = nullptr, pen_ = nullptr, brush_ = nullptr;
};

HPEN RedPen(int width, int style = PS_SOLID) { return CreatePen(style, width, RGB(255, 0, 0)); }
HBRUSH BlueBrush() { return CreateSolidBrush(RGB(0, 0, 255)); }
HPEN GeometricPen(DWORD style, DWORD width) {
  const LOGBRUSH brush{BS_SOLID, RGB(255, 0, 0), 0};
  return ExtCreatePen(PS_GEOMETRIC | style, width, &brush, 0, nullptr);
}

TEST(RasterShapes, PolygonsFillWithTheBrushAndOutlineWithThePen) {
  Picture p(8, RedPen(1), BlueBrush());
  const POINT square[4] = {{1, 1}, {6, 1}, {6, 6}, {1, 6}};
  ASSERT_TRUE(Polygon(p.dc(), square, 4));
  EXPECT_EQ(p.Rows(), (std::vector<std::string>{"........", ".rrrrrr.", ".rbbbbr.", ".rbbbbr.", ".rbbbbr.",
                                                ".rbbbbr.", ".rrrrrr.", "........"}));
  // A hollow brush leaves the inside; a null pen leaves the outline.
  Picture hollow(8, RedPen(1));
  ASSERT_TRUE(Polygon(hollow.dc(), square, 4));
  EXPECT_EQ(hollow.Row(3), ".r....r.");
  Picture unlined(8, CreatePen(PS_NULL, 1, 0), BlueBrush());
  ASSERT_TRUE(Polygon(unlined.dc(), square, 4));
  EXPECT_EQ(unlined.Row(1), ".bbbbb..") << "right and bottom edges are the outline's";
  EXPECT_EQ(unlined.Row(6), "........");
  // Too few points are refused.
  SetLastError(0);
  EXPECT_FALSE(Polygon(p.dc(), square, 1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(RasterShapes, PolyPolygonFollowsTheFillMode) {
  // A square inside a square, both drawn the same way round: ALTERNATE
  // leaves the inner one open, WINDING fills it.
  const POINT points[8] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}, {2, 2}, {6, 2}, {6, 6}, {2, 6}};
  const INT counts[2] = {4, 4};
  struct Case {
    int mode;
    std::string middle;
  };
  for (const Case& c : {Case{ALTERNATE, "bb....bb"}, Case{WINDING, "bbbbbbbb"}}) {
    Picture p(8, CreatePen(PS_NULL, 1, 0), BlueBrush());
    ASSERT_EQ(SetPolyFillMode(p.dc(), c.mode), ALTERNATE);
    ASSERT_TRUE(PolyPolygon(p.dc(), points, counts, 2));
    EXPECT_EQ(p.Row(4), c.middle) << c.mode;
    EXPECT_EQ(p.Row(0), "bbbbbbbb");
  }
  Picture p(8);
  const INT bad[2] = {4, 1};
  EXPECT_FALSE(PolyPolygon(p.dc(), points, bad, 2));
  EXPECT_FALSE(PolyPolygon(p.dc(), points, counts, 0));
}

TEST(RasterShapes, WidePensAreAsWideAsAskedWithTheirEnds) {
  // A line from (3, 6) to (8, 6) with a pen 3 wide: rows 5 to 7; the ends
  // as the pen has them.
  struct Case {
    const char* name;
    HPEN pen;
    std::string middle;
  };
  const Case cases[] = {{"round (CreatePen)", RedPen(3), "..rrrrrrrr.."},
                        {"flat", GeometricPen(PS_ENDCAP_FLAT, 3), "...rrrrr...."},
                        {"square", GeometricPen(PS_ENDCAP_SQUARE, 3), "..rrrrrrrr.."}};
  for (const Case& c : cases) {
    Picture p(12, c.pen);
    MoveToEx(p.dc(), 3, 6, nullptr);
    ASSERT_TRUE(LineTo(p.dc(), 8, 6));
    EXPECT_EQ(p.Row(6), c.middle) << c.name;
    EXPECT_EQ(p.Column(5), ".....rrr....") << c.name;
  }
}

TEST(RasterShapes, WideOutlinesOfRectanglesEllipsesAndPolygons) {
  // A 3-wide frame of an 8-pixel square: a band three pixels across over
  // each edge, the inside left to the (hollow) brush.
  Picture p(12, RedPen(3));
  const POINT square[4] = {{2, 2}, {9, 2}, {9, 9}, {2, 9}};
  ASSERT_TRUE(Polygon(p.dc(), square, 4));
  EXPECT_EQ(p.Row(5), ".rrr....rrr.");
  EXPECT_EQ(p.Column(5), ".rrr....rrr.");
  EXPECT_EQ(p.Row(2), ".rrrrrrrrrr.");
  Picture r(12, RedPen(3), BlueBrush());
  ASSERT_TRUE(Rectangle(r.dc(), 2, 2, 10, 10));
  EXPECT_EQ(r.Row(5), ".rrrbbbbrrr.");
  Picture e(12, RedPen(3));
  ASSERT_TRUE(Ellipse(e.dc(), 1, 1, 11, 11));
  EXPECT_EQ(e.Row(5), "rrr......rrr") << "the pen centred on the ellipse through the box's edge pixels";
  EXPECT_EQ(e.At(5, 5), '.');
}

TEST(RasterShapes, EachPixelOfAWideFigureIsPaintedOnce) {
  // With R2_XORPEN overlapping joins and ends would cancel out; the shape
  // is painted once, so drawing it twice takes it away.
  Picture p(12, RedPen(3));
  SetROP2(p.dc(), R2_XORPEN);
  const POINT zigzag[4] = {{1, 1}, {9, 2}, {2, 9}, {10, 10}};
  ASSERT_TRUE(Polyline(p.dc(), zigzag, 4));
  for (int y = 0; y < 12; ++y)
    for (char c : p.Row(y)) ASSERT_TRUE(c == '.' || c == '?' || c == 'r') << y;
  ASSERT_TRUE(Polyline(p.dc(), zigzag, 4));
  for (int y = 0; y < 12; ++y) EXPECT_EQ(p.Row(y), "............") << y;
}

TEST(RasterShapes, DashedPensDrawTheirDashes) {
  struct Case {
    const char* name;
    HPEN pen;
    std::string row;
  };
  // Cosmetic dashes in steps of three pixels; geometric ones as many pen
  // widths long (flat ends, so only the dashes show).
  const Case cases[] = {
      {"dash", RedPen(1, PS_DASH), "rrrrrrrrr...rrrrrrrrr...rr"},
      {"dot", RedPen(1, PS_DOT), "rrr...rrr...rrr...rrr...rr"},
      {"dash-dot", RedPen(1, PS_DASHDOT), "rrrrrrrrr...rrr...rrrrrrrr"},
      {"wide dash", GeometricPen(PS_DASH | PS_ENDCAP_FLAT, 2), "rrrrrr..rrrrrr..rrrrrr..rr"},
  };
  for (const Case& c : cases) {
    Picture p(26, c.pen);
    MoveToEx(p.dc(), 0, 4, nullptr);
    ASSERT_TRUE(LineTo(p.dc(), 26, 4));
    EXPECT_EQ(p.Row(4), c.row) << c.name;
  }
  // A far longer line than the picture costs no more: the dashes outside
  // it only move on.
  Picture p(26, RedPen(1, PS_DOT));
  const POINT far[2] = {{-(1 << 26), 4}, {(1 << 26), 4}};
  ASSERT_TRUE(Polyline(p.dc(), far, 2));
  const std::string row = p.Row(4);
  EXPECT_NE(row.find("rrr...rrr"), std::string::npos) << row;
}

TEST(RasterShapes, BezierCurvesPassThroughTheirEnds) {
  Picture p(12, RedPen(1));
  // Control points on the line: the curve is the line.
  const POINT straight[4] = {{1, 2}, {4, 2}, {7, 2}, {10, 2}};
  ASSERT_TRUE(PolyBezier(p.dc(), straight, 4));
  EXPECT_EQ(p.Row(2), ".rrrrrrrrr..") << "the last point left out, as lines do";
  // An arch: its start and its top half-way (x = (1 + 3 + 30 + 10) / 8 =
  // 5.5, y = (11 + 12 + 12 + 11) / 8 = 5.75, the pixel (6, 6)) are drawn;
  // the control points are not.
  const POINT arch[4] = {{1, 11}, {1, 4}, {10, 4}, {10, 11}};
  ASSERT_TRUE(PolyBezier(p.dc(), arch, 4));
  EXPECT_EQ(p.At(1, 11), 'r');
  EXPECT_EQ(p.Column(6).substr(3, 4), "...r") << "the top of the curve";
  EXPECT_EQ(p.At(1, 4), '.');
  EXPECT_EQ(p.At(10, 4), '.');
  // PolyBezierTo starts at the current position and moves it to the end.
  MoveToEx(p.dc(), 0, 0, nullptr);
  const POINT on[3] = {{3, 0}, {6, 0}, {9, 0}};
  ASSERT_TRUE(PolyBezierTo(p.dc(), on, 3));
  EXPECT_EQ(p.Row(0), "rrrrrrrrr...");
  POINT at{};
  MoveToEx(p.dc(), 0, 0, &at);
  EXPECT_EQ(at.x, 9);
  // Point counts that make no curves are refused.
  EXPECT_FALSE(PolyBezier(p.dc(), straight, 3));
  EXPECT_FALSE(PolyBezierTo(p.dc(), straight, 4));
}

}  // namespace
