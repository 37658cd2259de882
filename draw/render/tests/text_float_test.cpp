// The float routines behind the character angle, scale and shear: the values
// the printer receives are pinned bit for bit (they are what every build must
// write), and each routine is checked against the true function too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "tarnrender/text.h"

namespace {

// Pins the float routines of the text code in two ways: by the exact bit pattern of each result,
// and for several of them by closeness to the standard library's function. Bits turns a float into
// its pattern, so an equality check sees even a change in the last bit. The basic routines come
// first, then the vector helpers, and last the split of a font transform into angle, scales and
// shear.
std::uint32_t Bits(float f) {
  std::uint32_t u = 0;
  // Copying the bytes reads the pattern without breaking the aliasing rules that a pointer cast
  // would.
  std::memcpy(&u, &f, sizeof u);
  return u;
}

struct Unary {
  float x;
  std::uint32_t bits;
};

TEST(TextFloat, SineAndCosineAreTheTaylorSeriesAroundPi) {
  // The pinned value may differ from the true one by a last bit: for 1.570796 the pattern
  // 0x3F7FFFFF is the float just below 1, and the 2e-6 tolerance below accepts it.
  const Unary sines[] = {{0.5f, 0x3EF57743}, {1.0f, 0x3F576AA4}, {1.570796f, 0x3F7FFFFF},
                         {3.0f, 0x3E1081C9}, {4.0f, 0xBF41BDD7}, {6.0f, 0xBE8F0F7C}};
  for (const Unary& c : sines) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(c.bits, Bits(txt_Sine(c.x)));
    EXPECT_NEAR(std::sin(c.x), txt_Sine(c.x), 2e-6);
  }
  const Unary cosines[] = {{0.5f, 0x3F60A943}, {1.0f, 0x3F0A5147}, {1.570796f, 0x35493F6D},
                           {3.0f, 0xBF7D7027}, {4.0f, 0xBF275524}, {6.0f, 0x3F75CDC0}};
  for (const Unary& c : cosines) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(c.bits, Bits(txt_Cosine(c.x)));
    EXPECT_NEAR(std::cos(c.x), txt_Cosine(c.x), 2e-6);
  }
}

TEST(TextFloat, RootsArcTangentAndArcSine) {
  EXPECT_EQ(0x3FB504F3u, Bits(txt_SquareRoot(2)));
  EXPECT_EQ(0x404A62C2u, Bits(txt_SquareRoot(10)));
  EXPECT_EQ(0.0f, txt_SquareRoot(0));
  // A negative argument answers 0 and not NaN.
  EXPECT_EQ(0.0f, txt_SquareRoot(-4));
  EXPECT_EQ(0.5f, txt_SquareRoot(0.25f));
  EXPECT_EQ(0x3EED6338u, Bits(txt_ArcTangent(0.5f)));
  EXPECT_EQ(0x3F8DB70Au, Bits(txt_ArcTangent(2)));
  EXPECT_EQ(0xBF9FE0B9u, Bits(txt_ArcTangent(-3)));
  EXPECT_NEAR(std::atan(2.0), txt_ArcTangent(2), 2e-6);
  EXPECT_EQ(0x3F060A92u, Bits(txt_ArcSine(0.5f)));
  // Exactly 1 and -1 still give a quarter turn; only beyond them does the answer drop to 0.
  EXPECT_EQ(1.570796f, txt_ArcSine(1));
  EXPECT_EQ(-1.570796f, txt_ArcSine(-1));
  // Outside [-1, 1] the root is 0, and so is the answer (no NaN reaches a stream).
  EXPECT_EQ(0.0f, txt_ArcSine(1.5f));
}

TEST(TextFloat, VectorLengthAndAngle) {
  EXPECT_EQ(5.0f, txt_VectorLength(3, 4));
  EXPECT_EQ(2.0f, txt_VectorLength(0, -2));
  EXPECT_EQ(7.0f, txt_VectorLength(-7, 0));
  EXPECT_EQ(1.0f, txt_VectorLength(0.6f, 0.8f));
  struct Angle {
    float a, b;
    int degrees;
  };
  // Answers are whole degrees from 0 to 359, cut and not rounded: (1, 3) is 71.57 degrees and
  // gives 71. The zero vector gives 0.
  const Angle angles[] = {{1, 0, 0},    {0, 1, 90},   {-1, 0, 180},  {0, -1, 270},  {0, 0, 0},
                          {1, 1, 45},   {-1, 1, 135}, {1, -1, 315},  {-1, -1, 225}, {3, 1, 18},
                          {1, 3, 71},   {-3, -1, 198}};
  for (const Angle& c : angles) {
    SCOPED_TRACE(testing::Message() << c.a << "," << c.b);
    EXPECT_EQ(c.degrees, txt_VectorAngle(c.a, c.b));
  }
}

TEST(TextFloat, FontTransformDecomposition) {
  struct Case {
    const char* what;
    float m11, m12, m21, m22;
    int angle;
    std::uint32_t scaleX, scaleY, shearX;
  };
  // 0x42480000 is 50. The slanted row shows the effect of whole degrees: the second axis is 52.2
  // long and leans 16.7 degrees, but its results match 17 degrees, with a height of 52.2 * cos 17
  // = 49.92 and a shear of 52.2 * sin 17 / 50 = 0.305. Without an x axis the shear is 0, and
  // mirroring shows as a negative y scale.
  const Case cases[] = {
      {"upright", 50, 0, 0, 50, 0, 0x42480000, 0x42480000, 0},
      {"turned a quarter", 0, -50, 50, 0, 90, 0x42480000, 0x42480000, 0},
      {"slanted", 50, 0, -15, 50, 0, 0x42480000, 0x4247AEAC, 0x3E9C490B},
      {"turned an eighth", 35.355339f, -35.355339f, 35.355339f, 35.355339f, 45, 0x42480000, 0x42480000, 0},
      {"upside down", -50, 0, 0, -50, 180, 0x42480000, 0x42480000, 0},
      {"wide", 60, 0, 0, 40, 0, 0x42700000, 0x42200000, 0},
      {"mirrored", 50, 0, 0, -50, 0, 0x42480000, 0xC2480000, 0},
      {"flattened", 50, 0, 50, 0, 0, 0x42480000, 0, 0},
      {"no x axis", 0, 0, -15, 50, 0, 0, 0x4247AEAC, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No row expects -1, so an output that the routine leaves unwritten fails its check.
    int angle = -1;
    float sx = -1, sy = -1, shear = -1;
    txt_DecomposeFontTransform(c.m11, c.m12, c.m21, c.m22, &angle, &sx, &sy, &shear);
    EXPECT_EQ(c.angle, angle);
    EXPECT_EQ(c.scaleX, Bits(sx));
    EXPECT_EQ(c.scaleY, Bits(sy));
    EXPECT_EQ(c.shearX, Bits(shear));
  }
}

}  // namespace
