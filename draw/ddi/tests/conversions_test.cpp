// The driver's length unit (1/18432 inch) against micrometres and dots:
// single precision, truncated toward zero.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "tarndraw/page_geometry.h"

namespace {

TEST(UnitConversions, TruncateTowardZero) {
  struct Case {
    std::int32_t in;
    std::int32_t units;   // gd_MicronsToUnits(in)
    std::int32_t microns;  // gd_UnitsToMicrons(in)
  } cases[] = {
      {0, 0, 0},
      {25400, 18432, 35002},       // an inch of micrometres; 25400 units are 35002.6 um
      {210000, 152390, 289388},    // 152390.55 units; 289388.0 um
      {4200, 3047, 5787},          // 3047.8; 5787.76
      {-4200, -3047, -5787},       // toward zero, not down
      {1, 0, 1},                   // 0.73; 1.38
      {-1, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.units, gd_MicronsToUnits(c.in)) << c.in;
    EXPECT_EQ(c.microns, gd_UnitsToMicrons(c.in)) << c.in;
  }
}

TEST(UnitConversions, UnitsToDotsUseTheGivenResolution) {
  struct Case {
    std::int32_t units, dpi, dots;
  } cases[] = {
      {18432, 600, 600},
      {18432, 1200, 1200},
      {146295, 600, 4762},   // 4762.2
      {152390, 600, 4960},   // 4960.6: truncated, not rounded
      {-152390, 600, -4960},
      {30, 600, 0},          // 0.98
      {100, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.dots, gd_UnitsToDots(c.units, c.dpi)) << c.units << " at " << c.dpi;
}

// Single precision: the product is rounded to 24 bits before it is divided.
TEST(UnitConversions, ProductIsSinglePrecision) {
  // 123456789 um: 89588800.x units in double precision, 89588808 in single
  // precision, where the product is rounded before the division.
  const float single = static_cast<float>(static_cast<float>(123456789) * 18432.0f) / 25400.0f;
  EXPECT_EQ(static_cast<std::int32_t>(single), gd_MicronsToUnits(123456789));
  EXPECT_NE(static_cast<std::int32_t>(123456789.0 * 18432.0 / 25400.0), gd_MicronsToUnits(123456789));
}

// A result beyond 32 bits keeps the nearest representable value instead of
// an undefined conversion.
TEST(UnitConversions, ResultsBeyondThirtyTwoBitsSaturate) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(kMax, gd_UnitsToMicrons(kMax));
  EXPECT_EQ(kMin, gd_UnitsToMicrons(kMin));
  EXPECT_EQ(kMax, gd_UnitsToDots(kMax, 20000));
  EXPECT_EQ(kMin, gd_UnitsToDots(kMin, 20000));
}

}  // namespace
