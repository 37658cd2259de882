// Stamp geometry and the ANSI-limited copy: no DC needed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tarnui/watermark.h"

namespace {

using tarnui::StampFrame;
using tarnui::StampMatrix;
using tarnui::StampPoint;

// 250 / 100 is 2.5 and 120 / 50 is 2.4, so both round up to 3 and the last column and row run over
// the edge.
TEST(StampPlacement, RepeatedStampTilesTheAreaAndRefusesTilesOutsideTheGrid) {
  StampMatrix m;
  ASSERT_EQ(tarnui::wmk_ComputeStampPlacement(250, 120, 100, 50, 0, 0, tarnui::kAlignRepeat, &m), 9);
  EXPECT_EQ(m.columns, 3);
  EXPECT_EQ(m.rows, 3);
  StampPoint p;
  // Valid tiles are 0 to 8. Tile 8 is the third column and third row, so its origin is 2 * 100
  // across and 2 * 50 down.
  ASSERT_EQ(tarnui::wmk_TransformStampPoint(&m, {0, 0}, 8, &p), 0);
  EXPECT_FLOAT_EQ(p.x, 200);
  EXPECT_FLOAT_EQ(p.y, 100);
  EXPECT_EQ(tarnui::wmk_TransformStampPoint(&m, {0, 0}, 9, &p), -1);
  EXPECT_EQ(tarnui::wmk_TransformStampPoint(&m, {0, 0}, -1, &p), -1);
  EXPECT_EQ(tarnui::wmk_TransformStampPoint(nullptr, {0, 0}, 0, &p), -1);
}

TEST(StampPlacement, CentredAtTheBottom) {
  StampMatrix m;
  ASSERT_EQ(tarnui::wmk_ComputeStampPlacement(250, 120, 100, 50, 0, 0, 0x203, &m), 1);
  // A single copy has a grid of 0 by 0, yet tile 0 is still accepted below. Code that loops over
  // tiles must use the returned count, not columns * rows.
  EXPECT_EQ(m.columns, 0);
  EXPECT_EQ(m.rows, 0);
  StampPoint p;
  ASSERT_EQ(tarnui::wmk_TransformStampPoint(&m, {0, 0}, 0, &p), 0);
  // (250 - 100) / 2 is 75 and 120 - 50 is 70.
  EXPECT_FLOAT_EQ(p.x, 75);
  EXPECT_FLOAT_EQ(p.y, 70);
}

// The high byte of a code places the stamp across (1 left, 2 centre, 3 right) and the low byte
// down (1 top, 2 middle, 3 bottom). So 0x102 gives x 0 and y (120 - 50) / 2 = 35.
TEST(StampPlacement, AlignmentCodesPlaceOneCopy) {
  struct Case {
    std::uint16_t alignment;
    float x, y;
  } cases[] = {{0x101, 0, 0}, {0x102, 0, 35}, {0x301, 150, 0}, {0x303, 150, 70}, {0x202, 75, 35}};
  for (const auto& c : cases) {
    StampMatrix m;
    ASSERT_EQ(tarnui::wmk_ComputeStampPlacement(250, 120, 100, 50, 0, 0, c.alignment, &m), 1) << c.alignment;
    StampPoint p;
    ASSERT_EQ(tarnui::wmk_TransformStampPoint(&m, {0, 0}, 0, &p), 0);
    EXPECT_FLOAT_EQ(p.x, c.x) << std::hex << c.alignment;
    EXPECT_FLOAT_EQ(p.y, c.y) << std::hex << c.alignment;
  }
}

// Any angle keeps the turned stamp inside its box at the origin and gives a
// positive number of tiles.
TEST(StampPlacement, EveryAngleGivesAPositiveBoxAndTileCount) {
  const std::int16_t angles[] = {0, 30, 45, 90, 135, 180, 270, -45, -90, -135};
  for (const auto a : angles) {
    StampMatrix m;
    const int tiles = tarnui::wmk_ComputeStampPlacement(1000, 800, 100, 50, a, 0, tarnui::kAlignRepeat, &m);
    EXPECT_GT(tiles, 0) << a;
    EXPECT_GT(m.tileWidth, 0) << a;
    EXPECT_GT(m.tileHeight, 0) << a;
    const double t = a * 3.14159265358979 / 180;
    // The box of a turned rectangle is w|cos| + h|sin| wide. At 90 degrees the 100 by 50 stamp is
    // 50 wide, at 0 and 180 it is 100.
    EXPECT_NEAR(m.tileWidth, 100 * std::fabs(std::cos(t)) + 50 * std::fabs(std::sin(t)), 1e-3) << a;
    // The corners bound the whole stamp, so if all four land in the box of tile 0, nothing of the
    // stamp sticks out. The slack of 1e-3 takes up float rounding.
    const StampPoint corners[4] = {{0, 0}, {100, 0}, {0, 50}, {100, 50}};
    for (const auto& c : corners) {
      StampPoint p;
      ASSERT_EQ(tarnui::wmk_TransformStampPoint(&m, c, 0, &p), 0);
      EXPECT_GE(p.x, -1e-3) << a;
      EXPECT_GE(p.y, -1e-3) << a;
      EXPECT_LE(p.x, m.tileWidth + 1e-3) << a;
      EXPECT_LE(p.y, m.tileHeight + 1e-3) << a;
    }
  }
}

// The offset brings the turned stamp back to the origin. At 45 degrees the top right corner rises
// by 100 * 0.7071, so everything moves down 70.71. At -45 the bottom left corner swings left by 50
// * 0.7071, so everything moves right 35.36.
TEST(StampPlacement, FortyFiveDegreesBothWays) {
  const float s = static_cast<float>(std::sqrt(0.5));
  StampMatrix m;
  ASSERT_EQ(tarnui::wmk_ComputeStampPlacement(1000, 1000, 100, 50, 45, 0, 0x101, &m), 1);
  EXPECT_NEAR(m.tx, 0, 1e-3);
  EXPECT_NEAR(m.ty, 100 * s, 1e-3);
  ASSERT_EQ(tarnui::wmk_ComputeStampPlacement(1000, 1000, 100, 50, -45, 0, 0x101, &m), 1);
  EXPECT_NEAR(m.tx, 50 * s, 1e-3);
  EXPECT_NEAR(m.ty, 0, 1e-3);
}

TEST(StampPlacement, StampWithoutAreaIsRefused) {
  // NaN has its own row because each ordered comparison with it is false: a test for size <= 0
  // alone would let it through.
  const float sizes[][2] = {{0, 50}, {100, 0}, {-100, 50}, {100, -1}, {NAN, 50}};
  for (const auto& size : sizes) {
    StampMatrix m;
    EXPECT_EQ(tarnui::wmk_ComputeStampPlacement(250, 120, size[0], size[1], 0, 0, tarnui::kAlignRepeat, &m), -1);
    EXPECT_EQ(tarnui::wmk_ComputeStampPlacement(250, 120, size[0], size[1], 0, 0, 0x202, &m), -1);
  }
  EXPECT_EQ(tarnui::wmk_ComputeStampPlacement(250, 120, 100, 50, 0, 0, 0, nullptr), -1);
}

TEST(StampPlacement, TinyStampTilesAreCapped) {
  StampMatrix m;
  // 1e9 / 0.001 is far beyond 16 bits, so each count stops at 65535. Their product, 4294836225,
  // would not fit a 32-bit int either, so the tile count has its own cap and need not equal
  // columns * rows.
  EXPECT_EQ(tarnui::wmk_ComputeStampPlacement(1e9f, 1e9f, 0.001f, 0.001f, 0, 0, tarnui::kAlignRepeat, &m),
            tarnui::kMaxStampTiles);
  EXPECT_EQ(m.columns, 65535);
  EXPECT_EQ(m.rows, 65535);
}

// The circle frame turns about its centre: the box stays the stamp's.
TEST(StampPlacement, CircleTurnsAboutItsCentre) {
  for (const std::int16_t a : {0, 30, 90, -60, 135}) {
    StampMatrix m;
    ASSERT_EQ(tarnui::wmk_ComputeStampPlacement(500, 500, 80, 80, a, tarnui::kTurnAboutCentre, 0x101, &m), 1);
    // Turned about its corner, an 80 by 80 stamp at 30 degrees would need a box 109.3 wide. Here
    // the box must stay 80.
    EXPECT_FLOAT_EQ(m.tileWidth, 80) << a;
    EXPECT_FLOAT_EQ(m.tileHeight, 80) << a;
    StampPoint centre;
    ASSERT_EQ(tarnui::wmk_TransformStampPoint(&m, {40, 40}, 0, &centre), 0);
    EXPECT_NEAR(centre.x, 40, 1e-3) << a;
    EXPECT_NEAR(centre.y, 40, 1e-3) << a;
    StampFrame f;
    // A circle is given by two points, the corners of its bounding box. Half of the pen width 4 is
    // taken off each side, so 0 to 80 becomes 2 to 78 at each angle.
    ASSERT_EQ(tarnui::wmk_LayoutStamp(&m, tarnui::kFrameCircle, {0, 0}, {80, 80}, 4, 0, &f), 1);
    EXPECT_EQ(f.points[0].x, 2);
    EXPECT_EQ(f.points[0].y, 2);
    EXPECT_EQ(f.points[1].x, 78);
    EXPECT_EQ(f.points[1].y, 78);
  }
}

TEST(StampLayout, RectangleCornersAreInsetAndFollowTheTile) {
  StampMatrix m;
  ASSERT_EQ(tarnui::wmk_ComputeStampPlacement(250, 120, 100, 50, 0, 0, tarnui::kAlignRepeat, &m), 9);
  StampFrame f;
  ASSERT_EQ(tarnui::wmk_LayoutStamp(&m, tarnui::kFrameRectangle, {0, 0}, {100, 50}, 4, 4, &f), 1);
  // Tile 4 is the middle one and starts at (100, 50). The inset of half a pen, 2, gives 102 to 198
  // and 52 to 98, listed from the top left through the top right.
  const POINT expected[4] = {{102, 52}, {198, 52}, {198, 98}, {102, 98}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(f.points[i].x, expected[i].x) << i;
    EXPECT_EQ(f.points[i].y, expected[i].y) << i;
  }
  // The layout answers a tile outside the grid with 0, not with the -1 of the point transform.
  EXPECT_EQ(tarnui::wmk_LayoutStamp(&m, tarnui::kFrameRectangle, {0, 0}, {100, 50}, 4, 9, &f), 0);
  EXPECT_EQ(tarnui::wmk_LayoutStamp(&m, tarnui::kFrameNone, {0, 0}, {100, 50}, 4, 0, &f), 0);
  EXPECT_EQ(tarnui::wmk_LayoutStamp(&m, 3, {0, 0}, {100, 50}, 4, 0, &f), 0);
}

TEST(StampSize, ChosenRectangleAsAbsoluteDifferences) {
  tarnui::AnnotationPlacement p{};
  const float inside[4] = {50, 60, 950, 1260};
  // The left edge is greater than the right one here, so a plain right - left would give -1000.
  const float page[4] = {1000, 0, 0, 1300};
  std::copy(inside, inside + 4, p.pageArea);
  std::copy(page, page + 4, p.paperArea);
  float w = 0, h = 0;
  EXPECT_EQ(tarnui::wmk_GetStampSize(&p, true, &w, &h), 1);
  EXPECT_FLOAT_EQ(w, 900);
  EXPECT_FLOAT_EQ(h, 1200);
  EXPECT_EQ(tarnui::wmk_GetStampSize(&p, false, &w, &h), 1);
  EXPECT_FLOAT_EQ(w, 1000);
  EXPECT_FLOAT_EQ(h, 1300);
}

TEST(CopyAnsiLimited, KeepsTextsThatFitAndEmptiesTheRest) {
  struct Case {
    std::u16string text;
    int n;
    int length;
    std::u16string out;
  } cases[] = {
      {u"alice", 31, 5, u"alice"},
      {u"", 31, 0, u""},
      {std::u16string(31, u'h'), 31, 31, std::u16string(31, u'h')},
      {std::u16string(32, u'h'), 31, 0, u""},  // one byte too long: empty, not cut
      {std::u16string(63, u'u'), 63, 63, std::u16string(63, u'u')},
  };
  for (const auto& c : cases) {
    char16_t out[1024];
    // The mark shows that a refused text really writes an empty string and does not just leave the
    // buffer alone.
    out[0] = u'?';
    EXPECT_EQ(tarnui::evt_CopyAnsiLimited(c.text.c_str(), out, c.n), c.length) << c.text.size();
    EXPECT_EQ(std::u16string(out), c.out) << c.text.size();
  }
}

// A limit that is too large differs from a text that is too long: the buffer is not even emptied.
TEST(CopyAnsiLimited, LimitAbove1023WritesNothing) {
  char16_t out[4] = {u'x', 0};
  EXPECT_EQ(tarnui::evt_CopyAnsiLimited(u"abc", out, 1024), 0);
  EXPECT_EQ(out[0], u'x');
}

}  // namespace

namespace {

// The bitmap stamp's grid: the same cover and cap as the text stamp's.
TEST(StampTiles, GridCoversTheAreaAndIsCapped) {
  struct Case {
    float aw, ah, w, h;
    int tiles;
    std::uint16_t columns, rows;
  } cases[] = {
      {250, 120, 100, 50, 9, 3, 3},
      {200, 100, 100, 50, 4, 2, 2},
      {1e9f, 1e9f, 0.01f, 0.01f, tarnui::kMaxStampTiles, 65535, 65535},
      {0, 100, 10, 10, 0, 0, 10},
      {-5, 100, 10, 10, 0, 0, 10},
  };
  for (const auto& c : cases) {
    // The sevens show that both counts are written even when no tile fits: an area of width 0
    // gives 0 columns but still 100 / 10 = 10 rows.
    std::uint16_t columns = 7, rows = 7;
    EXPECT_EQ(tarnui::wmk_CountStampTiles(c.aw, c.ah, c.w, c.h, &columns, &rows), c.tiles) << c.aw;
    EXPECT_EQ(columns, c.columns) << c.aw;
    EXPECT_EQ(rows, c.rows) << c.aw;
  }
  std::uint16_t columns, rows;
  // A stamp without size is an error, -1, while an area without size above is just 0 tiles.
  EXPECT_EQ(tarnui::wmk_CountStampTiles(100, 100, 0, 10, &columns, &rows), -1);
  EXPECT_EQ(tarnui::wmk_CountStampTiles(100, 100, 10, -1, &columns, &rows), -1);
}

}  // namespace
