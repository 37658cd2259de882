// The colour transforms of the colour state: applying input curves and a
// matrix or a three-dimensional table, encoding the 12-bit linear result as
// sRGB bytes, the monitor simulation and the gray curves.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "colour_math.h"
#include "tarnrender/colour_state.h"

namespace tarnrender::detail {

// Row-major product: applied to a vector, `b` acts first and `a` second, so the chains below read
// from right to left.
Mat3 Multiply(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
  return r;
}

Vec3 Apply(const Mat3& m, const Vec3& v) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i * 3] * v[0] + m[i * 3 + 1] * v[1] + m[i * 3 + 2] * v[2];
  return r;
}

// Divides the cofactors by the determinant. Returns false and leaves `out` alone if the
// determinant is not finite or nearly zero. The entries are copied first, so `out` may be `m`
// itself.
bool Invert(const Mat3& m, Mat3* out) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
  *out = {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
          (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
          (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
  return true;
}

namespace {
// The cone space of the white-point adaptation (XYZ to cone responses):
// Bradford's, the one the profile connection space's adaptation uses.
constexpr Mat3 kConeMatrix = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
// The D65 white from its chromaticity (x 0.3127, y 0.3290).
constexpr double kD65x = 0.3127, kD65y = 0.3290;
}  // namespace

// Builds the matrix from XYZ under `white` to linear sRGB: into cone space, each response scaled
// so that `white` lands on D65, back to XYZ, then to sRGB. A cone response of `white` that is
// nearly zero or not finite makes it fail, as it would be a divisor.
bool AdaptToSrgb(const Vec3& white, Mat3* out) {
  Mat3 inverse{};
  if (!Invert(kConeMatrix, &inverse)) return false;
  // XYZ with Y = 1 from the chromaticity: X = 0.3127 / 0.3290 = 0.9505 and Z = 0.3583 / 0.3290 =
  // 1.0891.
  const Vec3 d65 = {kD65x / kD65y, 1.0, (1.0 - kD65x - kD65y) / kD65y};
  const Vec3 from = Apply(kConeMatrix, white);
  const Vec3 to = Apply(kConeMatrix, d65);
  Mat3 scale{};
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(from[i]) || std::fabs(from[i]) < 1e-9) return false;
    scale[i * 4] = to[i] / from[i];
  }
  *out = Multiply(kXyzToLinearSrgb, Multiply(inverse, Multiply(scale, kConeMatrix)));
  return true;
}

// 16.16 fixed point, so 1.0 becomes 65536, held to the 32-bit range. The negated comparisons
// matter: a NaN fails the first one and returns INT32_MIN before the cast, which would be
// undefined for it.
std::int32_t ToFixed16(double v) {
  const double scaled = std::round(v * 65536.0);
  if (!(scaled > -2147483648.0)) return INT32_MIN;
  if (!(scaled < 2147483647.0)) return INT32_MAX;
  return static_cast<std::int32_t>(scaled);
}

void StoreMatrix(const Mat3& m, std::int32_t out[9]) {
  for (int i = 0; i < 9; ++i) out[i] = ToFixed16(m[i]);
}

}  // namespace tarnrender::detail

namespace {
using namespace tarnrender;
using namespace tarnrender::detail;

constexpr std::size_t kBytesPerPixel = 3;
constexpr int kFractionBits = 12;  // grid coordinates and near-white positions are 4.12
constexpr int kFractionOne = 1 << kFractionBits;
constexpr int kFractionMask = kFractionOne - 1;
// Curve values above this are near white (the top 1/16 of the range).
constexpr std::uint32_t kNearWhiteLevel = 0xEFFF;
constexpr std::uint32_t kFullLevel = 0xFFFF;

// Tetrahedral interpolation inside one cube: corner values by index (bit 2
// red, bit 1 green, bit 0 blue), fractions 0..4095. The sum carries the
// 12 fraction bits.
std::int64_t Tetrahedral(const std::int64_t corner[8], const int fraction[3]) {
  // The fractions, largest first, give the path from corner 0 to corner 7. With red 1024, green
  // 3072 and blue 2048 the order is green, blue, red; v1 is 2, v2 is 3, and corners 0, 2, 3 and 7
  // each weigh 1024, together 4096.
  int order[3] = {0, 1, 2};
  std::sort(order, order + 3, [&](int a, int b) { return fraction[a] > fraction[b]; });
  const int f1 = fraction[order[0]], f2 = fraction[order[1]], f3 = fraction[order[2]];
  const int v1 = 4 >> order[0];
  const int v2 = v1 | (4 >> order[1]);
  return corner[0] * (kFractionOne - f1) + corner[v1] * (f1 - f2) + corner[v2] * (f2 - f3) + corner[7] * f3;
}

int Clamp12(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, kLinearMax)); }

void ApplyMatrix(const std::int32_t matrix[9], const std::uint32_t value[3], int out[3]) {
  for (int i = 0; i < 3; ++i) {
    std::int64_t sum = 0;
    // A quarter of a 16.16 entry has 14 fraction bits, so 1.0 is 16384. An input of 65535 then
    // gives 1073725440, which the shift by 18 turns into 4095. Negative sums end at 0 through the
    // clamp.
    for (int j = 0; j < 3; ++j) sum += static_cast<std::int64_t>(value[j]) * (matrix[i * 3 + j] / 4);
    out[i] = Clamp12(sum >> 18);
  }
}

void ApplyTable(const std::uint16_t* table, const std::uint32_t value[3], int out[3]) {
  int index[3], fraction[3];
  for (int c = 0; c < 3; ++c) {
    // The top four bits choose the cube and the low 12 the place in it: 0x8400 is index 8,
    // fraction 1024. The index reaches 15 and the corners add 1, so each axis needs 17 grid
    // points.
    index[c] = static_cast<int>(value[c] >> kFractionBits);
    fraction[c] = static_cast<int>(value[c] & kFractionMask);
  }
  for (int ch = 0; ch < 3; ++ch) {
    std::int64_t corner[8];
    for (int k = 0; k < 8; ++k) {
      const std::size_t r = index[0] + ((k >> 2) & 1), g = index[1] + ((k >> 1) & 1), b = index[2] + (k & 1);
      corner[k] = table[((r * kLutPoints + g) * kLutPoints + b) * 3 + ch];
    }
    // Drops the 12 fraction bits and 4 more to bring 16-bit entries to 12 bits: corners of 65535
    // give 4095.
    out[ch] = Clamp12(Tetrahedral(corner, fraction) >> 16);
  }
}

// Needs all three values above kNearWhiteLevel: from 0xF000 up, the low 12 bits alone are the
// position in the top cube. The corners are already linear results, so only the fraction bits are
// shifted out.
void ApplyNearWhite(const ColourTransform& t, const std::uint32_t value[3], int out[3]) {
  const int fraction[3] = {static_cast<int>(value[0] & kFractionMask), static_cast<int>(value[1] & kFractionMask),
                           static_cast<int>(value[2] & kFractionMask)};
  for (int ch = 0; ch < 3; ++ch) {
    std::int64_t corner[8];
    for (int k = 0; k < 8; ++k) corner[k] = t.nearWhiteCorner[k][ch];
    out[ch] = Clamp12(Tetrahedral(corner, fraction) >> kFractionBits);
  }
}

double SrgbEncode(double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055; }

struct EncodeTable {
  BYTE value[kLinearMax + 1];
  EncodeTable() {
    for (int i = 0; i <= kLinearMax; ++i)
      value[i] = static_cast<BYTE>(std::lround(255.0 * SrgbEncode(static_cast<double>(i) / kLinearMax)));
  }
};

// Monitor simulation: RGB to XYZ of each white point (rows X, Y, Z).
constexpr Mat3 kMonitorWhite[3] = {
    {0.4333, 0.3961, 0.1349, 0.2178, 0.7125, 0.0697, 0.0147, 0.0911, 0.7236},  // 5,000 K
    {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505},  // 6,500 K
    {0.3918, 0.3208, 0.2368, 0.2074, 0.7177, 0.0749, 0.0249, 0.1534, 1.2275},  // 9,300 K
};
constexpr int kMonitorGammas[] = {10, 14, 18, 22, 26};

constexpr int kSliderLimit = 100;
constexpr double kContrastStep = 0.003;
constexpr double kBrightnessStep = 0.5;
constexpr int kGrayMax = 255;

}  // namespace

BYTE clr_EncodeLinear(int value) {
  static const EncodeTable table;
  return table.value[std::clamp(value, 0, kLinearMax)];
}

// The curves and the matrix keep their old contents; in mode kTransformNone clr_ApplyTransform
// does not read them.
void clr_ResetTransform(ColourTransform* transform) {
  if (transform == nullptr) return;
  transform->table.reset();
  transform->mode = kTransformNone;
  transform->nearWhite = false;
}

// Without a usable transform the pixels are copied unchanged. `in` and `out` may be the same
// buffer, since a pixel's three values are read before its bytes are written.
void clr_ApplyTransform(const ColourTransform* transform, const BYTE* in, BYTE* out, std::size_t count) {
  if (in == nullptr || out == nullptr) return;
  if (transform == nullptr || transform->mode == kTransformNone ||
      (transform->mode == kTransformTable && transform->table == nullptr)) {
    if (in != out) std::memmove(out, in, count * kBytesPerPixel);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const BYTE* p = in + i * kBytesPerPixel;
    // Curve values in red, green, blue order; the pixel is blue, green, red.
    const std::uint32_t value[3] = {transform->curve[0][p[2]], transform->curve[1][p[1]], transform->curve[2][p[0]]};
    int linear[3];
    if (transform->mode == kTransformTable) {
      ApplyTable(transform->table.get(), value, linear);
    } else if (transform->nearWhite && value[0] > kNearWhiteLevel && value[1] > kNearWhiteLevel &&
               value[2] > kNearWhiteLevel) {
      ApplyNearWhite(*transform, value, linear);
    } else {
      ApplyMatrix(transform->matrix, value, linear);
    }
    BYTE* o = out + i * kBytesPerPixel;
    o[0] = clr_EncodeLinear(linear[2]);
    o[1] = clr_EncodeLinear(linear[1]);
    o[2] = clr_EncodeLinear(linear[0]);
  }
}

int clr_BuildMonitorTransform(ColourTransform* transform, int whitePoint, int gammaTimes10) {
  if (transform == nullptr) return -1;
  // The reset comes before the range checks, so a refused call leaves a transform that copies
  // pixels unchanged.
  clr_ResetTransform(transform);
  if (whitePoint < kWhite5000K || whitePoint > kWhite9300K) return -1;
  if (std::find(std::begin(kMonitorGammas), std::end(kMonitorGammas), gammaTimes10) == std::end(kMonitorGammas))
    return -1;
  const double gamma = gammaTimes10 / 10.0;
  for (int i = 0; i < kCurveEntries; ++i) {
    // Spreads the byte over 16 bits: with gamma 1.0, 128 gives 32896.
    const auto v = static_cast<std::uint16_t>(std::lround(65535.0 * std::pow(i / 255.0, gamma)));
    for (auto& curve : transform->curve) curve[i] = v;
  }
  StoreMatrix(Multiply(kXyzToLinearSrgb, kMonitorWhite[whitePoint]), transform->matrix);
  // 6,500 K is the white of sRGB itself. The other two tint white, so their brightest colours are
  // led back towards full white.
  transform->nearWhite = whitePoint != kWhite6500K;
  if (transform->nearWhite) {
    // The top corner of the near-white cube is full white; the others are
    // what the matrix gives there.
    for (int k = 0; k < 8; ++k) {
      const std::uint32_t level[3] = {(k & 4) != 0 ? kFullLevel : kNearWhiteLevel,
                                      (k & 2) != 0 ? kFullLevel : kNearWhiteLevel,
                                      (k & 1) != 0 ? kFullLevel : kNearWhiteLevel};
      int linear[3];
      ApplyMatrix(transform->matrix, level, linear);
      for (int ch = 0; ch < 3; ++ch) transform->nearWhiteCorner[k][ch] = k == 7 ? kLinearMax : linear[ch];
    }
  }
  transform->mode = kTransformMatrix;
  return 0;
}

// The curve is slope * value + offset. Contrast turns the line about 255: contrast 50 gives slope
// 1.15 and offset -38.25, and 255 * 1.15 - 38.25 is 255 again. Brightness adds half its value, so
// 20 adds 10. Inputs beyond 100 either way are clamped.
int clr_BuildGrayCurve(GrayCurve* curve, int brightness, int contrast) {
  if (curve == nullptr) return -1;
  const double b = std::clamp(brightness, -kSliderLimit, kSliderLimit);
  const double x = 1.0 + std::clamp(contrast, -kSliderLimit, kSliderLimit) * kContrastStep;
  curve->slope = ToFixed16(x);
  curve->offset = ToFixed16(b * kBrightnessStep + (1.0 - x) * kGrayMax);
  return 0;
}

void clr_ApplyGrayCurve(const GrayCurve* curve, const BYTE* in, BYTE* out, std::size_t count) {
  if (in == nullptr || out == nullptr) return;
  if (curve == nullptr) {
    if (in != out) std::memmove(out, in, count);
    return;
  }
  // The offset is 16.16 like the slope: only its whole part is added to a
  // pixel value.
  const std::int64_t offset = curve->offset >> 16;
  const std::int64_t slope = curve->slope / 4;
  for (std::size_t i = 0; i < count; ++i) {
    // The factor 257 spreads the byte over 16 bits; the division takes out those 8 extra bits and
    // the slope's 14. With brightness 20 and contrast 50, `slope` is 18841 and the offset -28.25
    // becomes -29, so 200 gives 230 - 29 = 201.
    const std::int64_t v = offset + (static_cast<std::int64_t>(in[i]) * 257 * slope) / (std::int64_t{1} << 22);
    out[i] = static_cast<BYTE>(std::clamp<std::int64_t>(v, 0, kGrayMax));
  }
}
