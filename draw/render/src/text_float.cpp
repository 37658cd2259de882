// The float routines of the text attributes. The character angle, scale and
// shear the printer receives are made with these, step for step in float,
// so a run is written with the same numbers on every build; the C library's
// routines would differ in the last bits.
#include "tarnrender/text.h"

namespace {

constexpr float kPi = 3.141592f;
constexpr float kTwoPi = 6.283184f;
constexpr float kHalfPi = 1.570796f;
constexpr float kRadiansPerDegree = 0.017453289f;
constexpr float kDegreesPerHalfTurn = 180.0f;
// Odd powers 1 .. 19 of the sine's Taylor series.
constexpr int kSineTerms = 10;
// Terms of the arc tangent's continued fraction.
constexpr int kArcTangentTerms = 10;

float Abs(float x) { return x < 0 ? -x : x; }

}  // namespace

float txt_SquareRoot(float x) {
  if (x <= 0) return 0;
  float r = x > 1 ? x : 1;
  for (;;) {
    const float next = (x / r + r) / 2;
    if (!(next < r)) return r;
    r = next;
  }
}

float txt_VectorLength(float a, float b) {
  if (a == 0) return Abs(b);
  if (b == 0) return Abs(a);
  const float s = a * a + b * b;
  return s == 1 ? s : txt_SquareRoot(s);
}

float txt_Sine(float x) {
  float y = x;
  bool negate = false;
  if (x > kPi) {
    y = x - kPi;
    negate = true;
  }
  float term = y;
  float sum = y;
  for (int n = 1; n < kSineTerms; ++n) {
    term = -term * y * y / static_cast<float>((2 * n) * (2 * n + 1));
    sum += term;
  }
  return negate ? -sum : sum;
}

float txt_Cosine(float x) { return txt_Sine((x > kPi ? kTwoPi - x : x) + kHalfPi); }

float txt_ArcTangent(float x) {
  const bool inverted = Abs(x) > 1;
  const float a = inverted ? 1 / x : x;
  float c = 0;
  for (int n = kArcTangentTerms; n >= 1; --n)
    c = static_cast<float>(n * n) * a * a / (static_cast<float>(2 * n + 1) + c);
  const float t = a / (1 + c);
  if (!inverted) return t;
  return (x > 0 ? kHalfPi : -kHalfPi) - t;
}

float txt_ArcSine(float x) {
  if (x == 1) return kHalfPi;
  if (x == -1) return -kHalfPi;
  const float root = txt_SquareRoot(1 - x * x);
  if (root == 0) return 0;
  return txt_ArcTangent(x / root);
}

int txt_VectorAngle(float a, float b) {
  if (b == 0) return a < 0 ? 180 : 0;
  if (a == 0) return b > 0 ? 90 : 270;
  const float length = txt_VectorLength(a, b);
  const float t = txt_ArcSine(b / length) * kDegreesPerHalfTurn / kPi;
  if (a / length < 0) return 180 - static_cast<int>(t);
  const int angle = static_cast<int>(t);
  return angle < 0 ? angle + 360 : angle;
}

void txt_DecomposeFontTransform(float m11, float m12, float m21, float m22, int* angle, float* scaleX,
                                float* scaleY, float* shearX) {
  const float e = txt_VectorLength(m11, m12);
  const float f = txt_VectorLength(m21, m22);
  const int g = txt_VectorAngle(m11, -m12);
  const int h = txt_VectorAngle(m21, -m22);
  *angle = g;
  *scaleX = e;
  *shearX = 0;
  *scaleY = 0;
  int l = (g - h) % 360;
  if (l < 0) l += 360;
  if (l == 0 || l == 180) return;
  if (l == 90) {
    *scaleY = f;
  } else if (l == 270) {
    *scaleY = -f;
  } else {
    const float radians = static_cast<float>(l) * kRadiansPerDegree;
    // A transform that flattens the x axis has no shear to speak of (and
    // must not divide by its zero length).
    *shearX = e == 0 ? 0 : -(txt_Cosine(radians) * f / e);
    *scaleY = txt_Sine(radians) * f;
  }
}
