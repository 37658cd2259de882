// The page matrix: how xl_SetPageCtm writes it, and the cache that writes it
// only when it changes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_ctm_cache.h"
#include "tarndraw/xl_writer.h"
#include "xl_test_support.h"

namespace {

using namespace xltest;

// The pieces of one page transformation as ReadCtm decodes them from the written operators.
// baseAngle comes from the rotation written before the default matrix and angle from the one after
// the scale. origins is a list because a long translation is split into several steps.
struct CtmWritten {
  std::string comment;  // empty when none
  double baseAngle;
  std::vector<std::pair<double, double>> origins;
  double sx, sy;
  double angle;
};

// Walks the operators in the one order it accepts: an optional comment, base rotation, default
// matrix, origin steps, scale, final rotation. A wrong count is recorded as a failure and the
// partly filled result is returned, since the fatal ASSERT macros cannot be used in a function
// that returns a value.
CtmWritten ReadCtm(const Bytes& bytes) {
  CtmWritten w{};
  auto ops = Decode(bytes);
  std::size_t i = 0;
  if (i < ops.size() && ops[i].tag == xlop::kComment)
    w.comment = Attr(ops[i++], xlattr::kCommentData)->value.Text();
  EXPECT_GE(ops.size(), i + 5);
  // EXPECT_GE lets the function run on, so this return is what keeps the indexing below inside
  // ops. Five is the shortest form: rotation, default matrix, one origin step, scale, rotation.
  if (ops.size() < i + 5) return w;
  EXPECT_EQ(ops[i].tag, xlop::kSetPageRotation);
  w.baseAngle = Num(ops[i++], xlattr::kPageAngle);
  EXPECT_EQ(ops[i++].tag, xlop::kSetPageDefaultCTM);
  while (i < ops.size() && ops[i].tag == xlop::kSetPageOrigin) {
    w.origins.push_back({Num(ops[i], xlattr::kPageOrigin, 0), Num(ops[i], xlattr::kPageOrigin, 1)});
    ++i;
  }
  EXPECT_EQ(ops.size(), i + 2);
  // Exactly the scale and the final rotation may remain, so an operator trailing the
  // transformation is caught here too.
  if (ops.size() != i + 2) return w;
  EXPECT_EQ(ops[i].tag, xlop::kSetPageScale);
  w.sx = Num(ops[i], xlattr::kPageScale, 0);
  w.sy = Num(ops[i++], xlattr::kPageScale, 1);
  EXPECT_EQ(ops[i].tag, xlop::kSetPageRotation);
  w.angle = Num(ops[i], xlattr::kPageAngle);
  return w;
}

// Expected scales are the lengths of the matrix rows, hence positive: {3, 4, -4, 3} gives 5 and 5,
// and the half turn {-1, 0, 0, -2} gives 1 and 2. A mirror or a general matrix is not turned into
// an exact equivalent but announced by a comment; the general one keeps angle 0.
TEST(XlPageCtm, Classification) {
  const struct {
    const char* name;
    float m[6];
    // Set on the device, not derived from the matrix, and expected in the first rotation only:
    // "mirrored in x" has 90 here and still ends with angle 0.
    std::int32_t baseRotation;
    const char* comment;
    double angle, sx, sy, baseAngle;
  } cases[] = {
      {"identity", {1, 0, 0, 1, 0, 0}, kBaseRotationNone, "", 0, 1, 1, 0},
      {"scaled", {0.5f, 0, 0, 2, 0, 0}, kBaseRotationNone, "", 0, 0.5, 2, 0},
      {"half turn", {-1, 0, 0, -2, 0, 0}, kBaseRotation180, "", 180, 1, 2, 180},
      {"mirrored in x", {-1, 0, 0, 1, 0, 0}, kBaseRotation90, "MIRROR!!!", 0, 1, 1, 90},
      {"quarter turn", {0, -1, 3, 0, 0, 0}, kBaseRotation270, "", 90, 1, 3, 270},
      {"three quarters", {0, 2, -1, 0, 0, 0}, 0, "", 270, 2, 1, 0},
      {"mirror across the diagonal", {0, 1, 1, 0, 0, 0}, kBaseRotationNone, "MIRROR!!!", 90, 1, 1,
       0},
      {"general", {3, 4, -4, 3, 0, 0}, kBaseRotationNone, "CTM!!!", 0, 5, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestPdev t;
    t->pageBaseRotation = c.baseRotation;
    ASSERT_EQ(xl_SetPageCtm(t.get(), c.m), 0);
    CtmWritten w = ReadCtm(t.Take());
    EXPECT_EQ(w.comment, c.comment);
    EXPECT_EQ(w.baseAngle, c.baseAngle);
    EXPECT_EQ(w.angle, c.angle);
    EXPECT_NEAR(w.sx, c.sx, 1e-6);
    EXPECT_NEAR(w.sy, c.sy, 1e-6);
    ASSERT_EQ(w.origins.size(), 1u);  // (0, 0) still writes one step
    EXPECT_EQ(w.origins[0], std::make_pair(0.0, 0.0));
  }
}

TEST(XlPageCtm, TranslationInOriginSteps) {
  TestPdev t;
  const float m[6] = {1, 0, 0, 1, 40000.7f, -5.9f};
  ASSERT_EQ(xl_SetPageCtm(t.get(), m), 0);
  CtmWritten w = ReadCtm(t.Take());
  // Fractions are cut toward zero, so 40000.7 becomes 40000 and -5.9 becomes -5. One step moves at
  // most 32767 to the right, which leaves 40000 - 32767 = 7233 for the second; y is used up in the
  // first.
  ASSERT_EQ(w.origins.size(), 2u);
  EXPECT_EQ(w.origins[0], std::make_pair(32767.0, -5.0));
  EXPECT_EQ(w.origins[1], std::make_pair(7233.0, 0.0));
}

// A translation that is no number, or beyond 32 bits, cannot become whole
// units as it is: no move for NaN, the 32-bit limit beyond it.
TEST(XlPageCtm, WildTranslationIsHeldToTheIntegerRange) {
  TestPdev t;
  const float m[6] = {1, 0, 0, 1, std::nanf(""), -1e12f};
  ASSERT_EQ(xl_SetPageCtm(t.get(), m), 0);
  CtmWritten w = ReadCtm(t.Take());
  // A step holds 16-bit values, so reaching INT32_MIN takes at least 65536 of them. The test
  // therefore adds the steps up; a double holds these sums exactly.
  double dx = 0, dy = 0;
  for (const auto& [x, y] : w.origins) {
    dx += x;
    dy += y;
  }
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, static_cast<double>(INT32_MIN));
}

TEST(XlPageCtm, Hypot) {
  // With one side zero the result must be exact; the pairs below are allowed a relative error of
  // 1e-6.
  EXPECT_EQ(xl_Hypot(0, -7), 7.0f);
  EXPECT_EQ(xl_Hypot(0, 0), 0.0f);
  const float pairs[][2] = {{3, 4}, {-5, 12}, {1, 1}, {1e-3f, 2e-3f}, {1e6f, 1}, {0.8f, -0.6f}};
  for (const auto& p : pairs)
    EXPECT_NEAR(xl_Hypot(p[0], p[1]), std::hypot(p[0], p[1]), 1e-6 * std::hypot(p[0], p[1]))
        << p[0] << "," << p[1];
}

// The cache keeps a pointer to the device as its owner, so t has to outlive it. TearDown frees the
// cache while the member t still exists.
class CtmCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cache = xl_CtmCacheCreate(t.get(), 1);
    ASSERT_NE(cache, nullptr);
    t->pageCtmCache = cache;
  }
  // Also runs when the assertion in SetUp fails; cache is then null, which xl_CtmCacheFree
  // accepts.
  void TearDown() override { xl_CtmCacheFree(cache); }
  // How many page transformations were written since the last call.
  int Written() {
    int n = 0;
    // One page transformation contains a single SetPageDefaultCTM, whereas origin steps and
    // rotations can repeat, so this is the operator to count.
    for (const auto& o : Decode(t.Take())) n += o.tag == xlop::kSetPageDefaultCTM;
    return n;
  }

  TestPdev t;
  PageCtmCache* cache = nullptr;
  const float m1[6] = {1, 0, 0, 1, 100, 200};
  const float m2[6] = {0.5f, 0, 0, 0.5f, 100, 200};
};

TEST_F(CtmCacheTest, SameMatrixIsWrittenOnce) {
  EXPECT_EQ(cache->owner, t.get());
  EXPECT_EQ(cache->holder->compare, 1);
  ASSERT_EQ(xl_CtmCacheApply(cache, m1), 0);
  ASSERT_EQ(xl_CtmCacheApply(cache, m1), 0);
  EXPECT_EQ(Written(), 1);
  ASSERT_EQ(xl_CtmCacheApply(cache, m2), 0);
  EXPECT_EQ(Written(), 1);
  // The page reset drops the held matrix, so m2 goes out again although it has not changed.
  ASSERT_EQ(xl_CtmCacheResetPage(cache), 0);
  ASSERT_EQ(xl_CtmCacheApply(cache, m2), 0);
  EXPECT_EQ(Written(), 1);
}

TEST_F(CtmCacheTest, CompareOffWritesEveryTime) {
  // The return value is the previous setting: 1 here, and 0 when comparison is switched back on
  // below.
  EXPECT_EQ(xl_CtmCacheSetCompare(cache, 0), 1);
  ASSERT_EQ(xl_CtmCacheApply(cache, m1), 0);
  ASSERT_EQ(xl_CtmCacheApply(cache, m1), 0);
  EXPECT_EQ(Written(), 2);
  EXPECT_EQ(xl_CtmCacheSetCompare(cache, 1), 0);
  // Nothing is written because the calls made with comparison off still stored m1.
  ASSERT_EQ(xl_CtmCacheApply(cache, m1), 0);
  EXPECT_EQ(Written(), 0);
}

TEST_F(CtmCacheTest, MatrixIsZeroAfterAPageReset) {
  float out[6];
  ASSERT_EQ(xl_CtmCacheApply(cache, m1), 0);
  EXPECT_EQ(Written(), 1);
  ASSERT_EQ(xl_CtmCacheGetMatrix(cache, out), 0);
  EXPECT_EQ(std::memcmp(out, m1, sizeof out), 0);
  ASSERT_EQ(xl_CtmCacheResetPage(cache), 0);
  ASSERT_EQ(xl_CtmCacheGetMatrix(cache, out), 0);
  // Compares bits rather than values, so a negative zero would not pass as cleared.
  for (float v : out) EXPECT_EQ(std::bit_cast<std::uint32_t>(v), 0u);
  // Store holds without writing.
  ASSERT_EQ(xl_CtmCacheStore(cache, m2), 0);
  EXPECT_EQ(Written(), 0);
  ASSERT_EQ(xl_CtmCacheGetMatrix(cache, out), 0);
  EXPECT_EQ(std::memcmp(out, m2, sizeof out), 0);
  ASSERT_EQ(xl_CtmCacheApply(cache, m2), 0);
  EXPECT_EQ(Written(), 0);
}

// 0.0f == -0.0f holds, but their bits differ. Two writes show that the cache compares
// representations, not numeric values.
TEST_F(CtmCacheTest, SignOfZeroMakesADifferentMatrix) {
  const float plus[6] = {1, 0.0f, 0, 1, 0, 0};
  const float minus[6] = {1, -0.0f, 0, 1, 0, 0};
  ASSERT_EQ(xl_CtmCacheApply(cache, plus), 0);
  ASSERT_EQ(xl_CtmCacheApply(cache, minus), 0);
  EXPECT_EQ(Written(), 2);
}

// The new matrix may be held only after it was written. If m2 were stored on failure, the retry
// would find it equal and the page would stay on m1.
TEST_F(CtmCacheTest, FailedWriteKeepsTheHeldMatrix) {
  ASSERT_EQ(xl_CtmCacheApply(cache, m1), 0);
  t.FailWrites();
  EXPECT_EQ(xl_CtmCacheApply(cache, m2), -1);
  float out[6];
  ASSERT_EQ(xl_CtmCacheGetMatrix(cache, out), 0);
  EXPECT_EQ(std::memcmp(out, m1, sizeof out), 0);
  t.ResumeWrites();
  // Empties the output gathered so far, so that the count below covers the retry alone.
  t.Take();
  ASSERT_EQ(xl_CtmCacheApply(cache, m2), 0);
  EXPECT_EQ(Written(), 1);
}

TEST_F(CtmCacheTest, ResetsForgetTheWriterState) {
  ASSERT_EQ(xl_SetPenWidth(t.get(), 9), 0);
  ASSERT_EQ(xl_CtmCacheApply(cache, m1), 0);
  ASSERT_EQ(xl_CtmCacheResetState(cache), 0);
  // -1 marks the width as unknown, so the next request for 9 is written again.
  EXPECT_EQ(t->stateCache.penWidth, -1);
  // The state reset keeps the matrix.
  t.Take();
  ASSERT_EQ(xl_CtmCacheApply(cache, m1), 0);
  EXPECT_EQ(Written(), 0);
  // Puts a known width back; otherwise the -1 left by the state reset would satisfy the check
  // after the page reset.
  ASSERT_EQ(xl_SetPenWidth(t.get(), 9), 0);
  ASSERT_EQ(xl_CtmCacheResetPage(cache), 0);
  EXPECT_EQ(t->stateCache.penWidth, -1);
  EXPECT_EQ(t->stateCache.fontStateStale, 1);
}

TEST_F(CtmCacheTest, ClipToPage) {
  ASSERT_EQ(xl_CtmCacheClipToPage(cache), 0);
  EXPECT_EQ(ToHex(t.Take()), "69");
  ASSERT_EQ(xl_CtmCacheClipToPage(cache), 0);
  EXPECT_TRUE(t.Take().empty());
  // Changes the remembered clip. Without it the next call would have nothing to write, like the
  // second one above, and could not meet the failing stream.
  ASSERT_EQ(xl_SetClipReplace(t.get(), 0), 0);
  t.FailWrites();
  EXPECT_EQ(xl_CtmCacheClipToPage(cache), -1);
}

TEST(CtmCache, NotCreatedWithoutPdevOrWhenDisabled) {
  TestPdev t;
  EXPECT_EQ(xl_CtmCacheCreate(nullptr, 1), nullptr);
  EXPECT_EQ(xl_CtmCacheCreate(t.get(), 0), nullptr);
}

// A job without a cache still calls the operations: nothing is written, and
// those that would hand out or write a matrix fail.
TEST(CtmCache, MissingCache) {
  const float m[6] = {1, 0, 0, 1, 0, 0};
  float out[6];
  EXPECT_EQ(xl_CtmCacheApply(nullptr, m), -1);
  EXPECT_EQ(xl_CtmCacheGetMatrix(nullptr, out), -1);
  EXPECT_EQ(xl_CtmCacheClipToPage(nullptr), -1);
  EXPECT_EQ(xl_CtmCacheStore(nullptr, m), 0);
  EXPECT_EQ(xl_CtmCacheResetState(nullptr), 0);
  EXPECT_EQ(xl_CtmCacheResetPage(nullptr), 0);
  EXPECT_EQ(xl_CtmCacheSetCompare(nullptr, 0), 1);
  EXPECT_EQ(xl_CtmCacheFree(nullptr), 0);
}

TEST(CtmHolder, Primitives) {
  CtmHolder* h = xl_CtmHolderCreate();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->compare, 1);
  const float zero[6] = {};
  const float m[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_TRUE(xl_CtmHolderEquals(h, zero));
  xl_CtmHolderStore(h, m);
  EXPECT_TRUE(xl_CtmHolderEquals(h, m));
  EXPECT_EQ(xl_CtmHolderSetCompare(h, 0), 1);
  // With comparison off even the identical matrix counts as different, which is how the cache is
  // made to write each time.
  EXPECT_FALSE(xl_CtmHolderEquals(h, m));
  EXPECT_EQ(xl_CtmHolderSetCompare(h, 1), 0);
  float out[6];
  xl_CtmHolderGet(h, out);
  EXPECT_EQ(std::memcmp(out, m, sizeof m), 0);
  xl_CtmHolderClear(h);
  EXPECT_EQ(h->compare, 1);
  EXPECT_TRUE(xl_CtmHolderEquals(h, zero));
  xl_CtmHolderFree(h);
}

}  // namespace
