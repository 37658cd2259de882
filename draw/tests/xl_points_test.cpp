// Point frames, point types and embedded point runs: what is written
// rebuilds the caller's points.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_writer.h"
#include "xl_test_support.h"

namespace {

using namespace xltest;

// Follows points from the caller to the stream and back. Tables check the lower steps: which
// number types hold a value, which type a mask gives, how a page frame brings far points into 16
// bits, and how a run is cut and encoded. The path writers are then tested as a whole: they take
// the current point by pointer and move it on, and the decoded runs are rebuilt into points and
// compared with the input.
TEST(XlPoints, PointTypeMaskAtTheBoundaries) {
  const unsigned U8 = kXlMaskUByte, S8 = kXlMaskSByte, U16 = kXlMaskUInt16, S16 = kXlMaskSInt16;
  // Each limit is tried on both sides: -128 still fits a signed byte and -129 does not, 65535 is
  // the last uint16 and 65536 fits nothing.
  const struct {
    std::int64_t value;
    unsigned mask;
  } cases[] = {
      {-32769, 0},          {-32768, S16},        {-129, S16},
      {-128, S16 | S8},     {-1, S16 | S8},       {0, U8 | S8 | U16 | S16},
      {127, U8 | S8 | U16 | S16},                 {128, S16 | U16 | U8},
      {255, S16 | U16 | U8}, {256, S16 | U16},    {32767, S16 | U16},
      {32768, U16},         {65535, U16},         {65536, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(xl_PointTypeMask(c.value), c.mask) << c.value;
}

TEST(XlPoints, PickPointType) {
  // One-byte types go before two-byte types and signed before unsigned, so a mask with all four
  // bits gives signed bytes. The size is that of a whole point, x and y: 2 or 4 bytes. An empty
  // mask is an error.
  const struct {
    unsigned mask;
    int rc;
    std::uint8_t type;
    std::uint32_t size;
  } cases[] = {
      {0xF, 0, xlenum::kSByte, 2},
      {kXlMaskUByte | kXlMaskUInt16, 0, xlenum::kUByte, 2},
      {kXlMaskUInt16 | kXlMaskSInt16, 0, xlenum::kSInt16, 4},
      {kXlMaskUInt16, 0, xlenum::kUInt16, 4},
      {0, -1, 0, 0},
  };
  for (const auto& c : cases) {
    std::uint8_t type = 0;
    std::uint32_t size = 0;
    EXPECT_EQ(xl_PickPointType(c.mask, &type, &size), c.rc) << c.mask;
    if (c.rc == 0) {
      EXPECT_EQ(type, c.type) << c.mask;
      EXPECT_EQ(size, c.size) << c.mask;
    }
  }
}

TEST(XlPoints, FitPointFrame) {
  // Points that fit already keep the identity frame. Otherwise the origin is the middle of their
  // box, rounded down, and the scale is the least whole number that brings the larger offset to
  // 32767 or less. A span of 200000 has the offset 100000: a third is still 33333, a quarter is
  // 25000, so the scale is 4. Both axes share it, and quotients are cut towards zero, as with 5 /
  // 4 = 1.
  const struct {
    const char* name;
    std::vector<XlPoint> points;
    PointFrame frame;
    std::vector<XlPoint> framed;
  } cases[] = {
      {"within 16 bits", {{-32768, 32767}, {5, 6}}, kIdentityPointFrame, {{-32768, 32767}, {5, 6}}},
      {"one far point", {{100000, 5}}, {100000, 5, 0, 1, 1}, {{0, 0}}},
      {"box centre", {{40000, 0}, {40010, 11}}, {40005, 5, 0, 1, 1}, {{-5, -5}, {5, 6}}},
      {"span of 65534", {{0, 0}, {65534, 40000}}, {32767, 20000, 0, 1, 1},
       {{-32767, -20000}, {32767, 20000}}},
      // The larger half of an odd span of 65535 is 32768: halved instead.
      {"span of 65535", {{1, 0}, {65536, 0}}, {32768, 0, 0, 2, 2}, {{-16383, 0}, {16384, 0}}},
      {"span of 200000", {{0, 0}, {200000, 10}}, {100000, 5, 0, 4, 4}, {{-25000, -1}, {25000, 1}}},
      {"full 32-bit span",
       {{INT32_MIN, 0}, {INT32_MAX, 0}},
       {-1, 0, 0, 65537, 65537},
       {{-32767, 0}, {32767, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<XlPoint> pts = c.points;
    PointFrame f = xl_FitPointFrame(static_cast<std::uint32_t>(pts.size()), pts.data());
    EXPECT_EQ(f.originX, c.frame.originX);
    EXPECT_EQ(f.originY, c.frame.originY);
    EXPECT_EQ(f.rotation, 0);
    EXPECT_EQ(f.scaleX, c.frame.scaleX);
    EXPECT_EQ(f.scaleY, c.frame.scaleY);
    for (std::size_t i = 0; i < pts.size(); ++i) {
      EXPECT_EQ(pts[i].x, c.framed[i].x) << i;
      EXPECT_EQ(pts[i].y, c.framed[i].y) << i;
      EXPECT_TRUE(pts[i].x >= -32768 && pts[i].x <= 32767 && pts[i].y >= -32768 &&
                  pts[i].y <= 32767);
    }
  }
}

TEST(XlPoints, ScaledFrameIsEnteredAndLeft) {
  TestPdev t;
  // 70000 needs three moves of the origin (32767, 32767, 4466) and so does the way back (-32768,
  // -32768, -4464). Leaving undoes the steps in reverse: first the scale, by 1/4, then the origin.
  PointFrame f{70000, -3, 0, 4, 4};
  ASSERT_EQ(xl_EnterPointFrame(t.get(), f), 0);
  ASSERT_EQ(xl_LeavePointFrame(t.get(), f), 0);
  auto ops = Decode(t.Take());
  EXPECT_EQ(ToHex(Ops(ops)), "75 75 75 77 77 75 75 75");
  EXPECT_EQ(Num(ops[3], xlattr::kPageScale, 0), 4);
  EXPECT_EQ(Num(ops[4], xlattr::kPageScale, 1), 0.25);
  // The identity frame writes nothing.
  ASSERT_EQ(xl_EnterPointFrame(t.get(), kIdentityPointFrame), 0);
  ASSERT_EQ(xl_LeavePointFrame(t.get(), kIdentityPointFrame), 0);
  EXPECT_TRUE(t.Take().empty());
  // A rotated frame turns the page and back.
  PointFrame r{0, 0, 30, 1, 1};
  ASSERT_EQ(xl_EnterPointFrame(t.get(), r), 0);
  ASSERT_EQ(xl_LeavePointFrame(t.get(), r), 0);
  ops = Decode(t.Take());
  ASSERT_EQ(ToHex(Ops(ops)), "76 76");
  EXPECT_EQ(Num(ops[1], xlattr::kPageAngle), -30);
}

TEST(XlPoints, MovePageOriginWritesAtLeastOneStep) {
  TestPdev t;
  // A move by nothing still writes one operator, unlike entering the identity frame.
  ASSERT_EQ(xl_MovePageOrigin(t.get(), 0, 0), 0);
  EXPECT_EQ(ToHex(t.Take()), "D3 00 00 00 00 F8 2A 75");
  // The axes are split independently, each step going as far as 16 bits allow. y is used up after
  // two steps, 32767 + 7233, and moves by 0 in the third, which x still needs.
  ASSERT_EQ(xl_MovePageOrigin(t.get(), -70000, 40000), 0);
  auto ops = Decode(t.Take());
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(Num(ops[0], xlattr::kPageOrigin, 0), -32768);
  EXPECT_EQ(Num(ops[0], xlattr::kPageOrigin, 1), 32767);
  EXPECT_EQ(Num(ops[1], xlattr::kPageOrigin, 0), -32768);
  EXPECT_EQ(Num(ops[1], xlattr::kPageOrigin, 1), 7233);
  EXPECT_EQ(Num(ops[2], xlattr::kPageOrigin, 0), -4464);
  EXPECT_EQ(Num(ops[2], xlattr::kPageOrigin, 1), 0);
}

TEST(XlPoints, BuildEmbeddedPointsChoosesTheSmallerEncoding) {
  // The smaller encoding is expected, and the relative one on a tie. From (0, 0), the points (200,
  // 200) and (10, 250) have the steps (200, 200) and (-190, 50), which need sint16 and 4 bytes a
  // point, while the absolute values fit ubyte and 2 bytes.
  const struct {
    const char* name;
    std::vector<XlPoint> points;
    bool withReference;
    XlPoint reference;
    bool bezier;
    std::uint32_t count;
    bool relative;
    std::uint8_t type;
    // The last point taken, or for curves the end of the last whole one: with four bezier points,
    // the third.
    XlPoint referenceAfter;
  } cases[] = {
      {"small steps: sbyte relative", {{10, 10}, {20, 0}}, true, {0, 0}, false, 2, true,
       xlenum::kSByte, {20, 0}},
      {"absolute ubyte is as small as relative sint16", {{200, 200}, {10, 250}}, true, {0, 0},
       false, 2, false, xlenum::kUByte, {10, 250}},
      {"relative not larger wins the tie", {{100, 100}, {101, 101}}, true, {99, 99}, false, 2,
       true, xlenum::kSByte, {101, 101}},
      {"no reference: absolute", {{-5, 3}}, false, {0, 0}, false, 1, false, xlenum::kSByte, {0, 0}},
      {"uint16 only", {{40000, 60000}}, false, {0, 0}, false, 1, false, xlenum::kUInt16, {0, 0}},
      {"stops before a point neither fits", {{1, 1}, {70000, 1}}, false, {0, 0}, false, 1, false,
       xlenum::kSByte, {0, 0}},
      {"relative survives far absolutes", {{70000, 0}, {70010, 0}}, true, {69990, 0}, false, 2,
       true, xlenum::kSByte, {70010, 0}},
      {"nothing fits", {{70000, 0}}, true, {0, 0}, false, 0, false, 0, {0, 0}},
      {"curves are relative to their start",
       {{10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}, {60, 0}}, true, {0, 0}, true, 6, true,
       xlenum::kSByte, {60, 0}},
      {"reference at the last whole curve",
       {{10, 0}, {20, 0}, {30, 0}, {40, 0}}, true, {0, 0}, true, 4, true, xlenum::kSByte, {30, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XlPoint ref = c.reference;
    XlPointRun run;
    ASSERT_EQ(xl_BuildEmbeddedPoints(static_cast<std::uint32_t>(c.points.size()),
                                     c.points.data(), kIdentityPointFrame,
                                     c.withReference ? &ref : nullptr, c.bezier, &run),
              0);
    EXPECT_EQ(run.count, c.count);
    // With no point taken the reference must stay where it was; type and encoding mean nothing
    // then and are not compared.
    if (c.count == 0) {
      EXPECT_TRUE(run.data.empty());
      EXPECT_TRUE(ref == c.reference);
      continue;
    }
    EXPECT_EQ(run.relative, c.relative);
    EXPECT_EQ(run.pointType, c.type);
    // Relies on the byte types being numbered before the 16-bit ones: up to kSByte a point is 2
    // bytes, above it 4.
    EXPECT_EQ(run.data.size(), c.count * (c.type <= xlenum::kSByte ? 2u : 4u));
    if (c.withReference) {
      EXPECT_EQ(ref.x, c.referenceAfter.x);
      EXPECT_EQ(ref.y, c.referenceAfter.y);
    }
  }
}

TEST(XlPoints, RunsHoldAtMost65535Points) {
  std::vector<XlPoint> pts(70000);
  // x switches between 0 and 1, so the steps are 0, 1 or -1 and nothing but the count limits the
  // run.
  for (std::size_t i = 0; i < pts.size(); ++i) pts[i] = {static_cast<std::int32_t>(i % 2), 0};
  XlPointRun run;
  XlPoint ref{0, 0};
  ASSERT_EQ(xl_BuildEmbeddedPoints(70000, pts.data(), kIdentityPointFrame, &ref, false, &run), 0);
  EXPECT_EQ(run.count, kXlMaxRunPoints);

  TestPdev t;
  XlPoint cur{0, 0};
  ASSERT_EQ(xl_LinePathPoints(t.get(), 70000, pts.data(), &cur), 0);
  auto ops = Decode(t.Take());
  ASSERT_EQ(ToHex(Ops(ops)), "9D 9D");
  // The largest count a uint16 holds; the other 4465 points go into a second run.
  EXPECT_EQ(Num(ops[0], xlattr::kNumberOfPoints), 65535);
  EXPECT_EQ(Num(ops[1], xlattr::kNumberOfPoints), 70000 - 65535);
  EXPECT_EQ(ops[0].data.size(), 65535u * 2);
  EXPECT_TRUE(RebuildPoints(ops, {0, 0}) == pts);
}

// Seeded random paths: the points rebuilt from the written runs and frames
// are the input points, and the current point ends at the last one.
struct PathShape {
  const char* name;
  std::int32_t spread;  // range of the first points
  std::int32_t step;    // largest step between consecutive points
  double farJump;       // chance of a jump anywhere in the spread
};

std::vector<XlPoint> RandomPoints(std::mt19937& rng, std::size_t n, const PathShape& s) {
  std::uniform_int_distribution<std::int32_t> any(-s.spread, s.spread);
  std::uniform_int_distribution<std::int32_t> step(-s.step, s.step);
  std::bernoulli_distribution jump(s.farJump);
  std::vector<XlPoint> pts;
  XlPoint p{any(rng), any(rng)};
  for (std::size_t i = 0; i < n; ++i) {
    if (jump(rng)) p = {any(rng), any(rng)};
    else p = {std::clamp(p.x + step(rng), -s.spread, s.spread),
              std::clamp(p.y + step(rng), -s.spread, s.spread)};
    pts.push_back(p);
  }
  return pts;
}

// Writes the points from `start` and checks that the runs rebuild them, with
// the two operators of the path kind only, and that the current point ends
// at the last point.
using PathWriter = int (*)(DriverPdev*, std::uint32_t, const XlPoint*, XlPoint*);
void ExpectRebuilt(PathWriter write, const std::vector<XlPoint>& pts, XlPoint start,
                   std::uint8_t absoluteOp, std::uint8_t relativeOp) {
  TestPdev t;
  XlPoint cur = start;
  // The ASSERTs here leave this helper and not the test that calls it, so later rounds still run.
  // pts must not be empty, as its last point is read below.
  ASSERT_EQ(write(t.get(), static_cast<std::uint32_t>(pts.size()), pts.data(), &cur), 0);
  std::vector<std::uint8_t> pathOps;
  auto rebuilt = RebuildPoints(Decode(t.Take()), start, &pathOps);
  ASSERT_EQ(rebuilt.size(), pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i) {
    ASSERT_EQ(rebuilt[i].x, pts[i].x) << i;
    ASSERT_EQ(rebuilt[i].y, pts[i].y) << i;
  }
  EXPECT_TRUE(cur == pts.back());
  for (std::uint8_t op : pathOps) EXPECT_TRUE(op == absoluteOp || op == relativeOp);
}

// The first three shapes stay within 16 bits; the last two go far beyond and need relative runs or
// a moved origin. In the third a jump can span 60000, more than a signed 16-bit step holds.
const PathShape kShapes[] = {
    {"small steps near the origin", 300, 100, 0.0},
    {"ubyte-sized steps", 20000, 200, 0.05},
    {"16-bit steps", 30000, 30000, 0.1},
    {"far from the origin", 1000000, 1000, 0.1},
    {"anywhere", 3000000, 20000, 0.3},
};

TEST(XlPoints, RandomPolylinesRebuild) {
  std::mt19937 rng(20240613);
  for (const PathShape& shape : kShapes) {
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(std::string(shape.name) + " round " + std::to_string(round));
      // 1 to 400 points; 0 would break the use of the last point in ExpectRebuilt.
      std::size_t n = 1 + rng() % 400;
      auto pts = RandomPoints(rng, n, shape);
      XlPoint start = RandomPoints(rng, 1, shape)[0];
      ExpectRebuilt(xl_LinePathPoints, pts, start, xlop::kLinePath, xlop::kLineRelPath);
    }
  }
}

TEST(XlPoints, RandomBeziersRebuild) {
  std::mt19937 rng(1234567);
  for (const PathShape& shape : kShapes) {
    // Curves start anywhere but keep their three points within a 16-bit
    // span, so that frames need no scale and every point comes back exactly.
    PathShape s = shape;
    // Two steps of at most 10000 lie between a curve's three points, so its box is at most 20000
    // wide, and no jump may widen it.
    s.step = std::min(s.step, 10000);
    s.farJump = 0;
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(std::string(shape.name) + " round " + std::to_string(round));
      std::size_t n = 3 * (1 + rng() % 150);
      std::vector<XlPoint> pts;
      while (pts.size() < n) {
        auto curve = RandomPoints(rng, 3, s);
        pts.insert(pts.end(), curve.begin(), curve.end());
      }
      XlPoint start = RandomPoints(rng, 1, s)[0];
      ExpectRebuilt(xl_BezierPathPoints, pts, start, xlop::kBezierPath, xlop::kBezierRelPath);
    }
  }
}

// A curve wider than 16 bits is written in a scaled frame: its points come
// back within the scale.
TEST(XlPoints, WideBezierIsScaled) {
  // x spans 300001, so the larger offset from the middle is 150001: a quarter of it is 37500 and
  // too large, a fifth is 30000, which gives the scale 5 looked for below.
  const XlPoint pts[] = {{0, 0}, {150000, 90000}, {300001, -7}};
  TestPdev t;
  XlPoint cur{0, 0};
  ASSERT_EQ(xl_BezierPathPoints(t.get(), 3, pts, &cur), 0);
  auto ops = Decode(t.Take());
  bool scaled = false;
  for (const auto& o : ops)
    if (o.tag == xlop::kSetPageScale && Num(o, xlattr::kPageScale) == 5) scaled = true;
  EXPECT_TRUE(scaled);
  auto rebuilt = RebuildPoints(ops, {0, 0});
  ASSERT_EQ(rebuilt.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // Cutting the quotient loses less than one scaled unit, that is less than 5.
    EXPECT_LE(std::abs(rebuilt[i].x - pts[i].x), 5) << i;
    EXPECT_LE(std::abs(rebuilt[i].y - pts[i].y), 5) << i;
  }
}

TEST(XlPoints, PolylineWithoutCurrentPointIsAbsolute) {
  const XlPoint pts[] = {{10, 20}, {300, 20}, {100000, 100000}, {100010, 100020}};
  TestPdev t;
  // With no current point there is nothing to count steps from, so the near pair at the end is
  // absolute too, in a moved frame.
  ASSERT_EQ(xl_LinePathPoints(t.get(), 4, pts, nullptr), 0);
  std::vector<std::uint8_t> pathOps;
  auto rebuilt = RebuildPoints(Decode(t.Take()), {0, 0}, &pathOps);
  ASSERT_EQ(rebuilt.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(rebuilt[i] == pts[i]) << i;
  for (std::uint8_t op : pathOps) EXPECT_EQ(op, xlop::kLinePath);
}

// Bezier points come in threes; a count that is not a multiple of 3 would
// have the writer fit a frame beyond the caller's points.
TEST(XlPoints, BezierCountNotAMultipleOfThreeIsRefused) {
  const XlPoint pts[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
  TestPdev t;
  XlPoint cur{0, 0};
  EXPECT_EQ(xl_BezierPathPoints(t.get(), 4, pts, &cur), -1);
  EXPECT_TRUE(t.Take().empty());
  EXPECT_TRUE(cur == XlPoint({0, 0}));
}

TEST(XlPoints, ShapesFitTheirPoints) {
  TestPdev t;
  // 300 and 400 need 16 bits, so the corner (10, 20) is written in 16 bits as well; the ellipse
  // fits in bytes. The -5 of the line needs a signed type and is written as FB FF.
  ASSERT_EQ(xl_Rectangle(t.get(), {10, 20}, {300, 400}), 0);
  ASSERT_EQ(xl_Ellipse(t.get(), {1, 2}, {3, 4}), 0);
  ASSERT_EQ(xl_LineTo(t.get(), {-5, 7}), 0);
  EXPECT_EQ(ToHex(t.Take()), ToHex(Hex("E3 0A 00 14 00 2C 01 90 01 F8 42 A0  "
                                       "E0 01 02 03 04 F8 42 98  D3 FB FF 07 00 F8 45 9B")));
  // The middle is (100050, 25), which takes four moves there and four back. The corners become -50
  // and 50 in x, and no scale is needed.
  ASSERT_EQ(xl_Rectangle(t.get(), {100000, 0}, {100100, 50}), 0);
  auto ops = Decode(t.Take());
  ASSERT_EQ(ToHex(Ops(ops)), "75 75 75 75 A0 75 75 75 75");
  EXPECT_EQ(Num(ops[4], xlattr::kBoundingBox, 0), -50);
  EXPECT_EQ(Num(ops[4], xlattr::kBoundingBox, 2), 50);
}

}  // namespace
