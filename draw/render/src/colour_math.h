// Double-precision 3 x 3 matrix helpers the transform builders share.
#pragma once

#include <array>
#include <cstdint>

namespace tarnrender::detail {

using Mat3 = std::array<double, 9>;  // row by row
using Vec3 = std::array<double, 3>;

// XYZ to linear sRGB (IEC 61966-2-1).
inline constexpr Mat3 kXyzToLinearSrgb = {3.241, -1.5374, -0.4986, -0.9692, 1.876, 0.0416, 0.0556, -0.204, 1.057};
// The white of the profile connection space (D50): profiles give their
// colorants and table outputs adapted to it.
inline constexpr Vec3 kPcsWhite = {0.9642, 1.0, 0.8249};

Mat3 Multiply(const Mat3& a, const Mat3& b);
Vec3 Apply(const Mat3& m, const Vec3& v);
// False for a singular matrix.
bool Invert(const Mat3& m, Mat3* out);
// XYZ relative to `white` to linear sRGB: a von Kries scaling to the D65
// white in Bradford's cone space, then kXyzToLinearSrgb. False when the
// white has no usable cone response.
bool AdaptToSrgb(const Vec3& white, Mat3* out);
// A coefficient in 16.16, saturated to the 32-bit range.
std::int32_t ToFixed16(double v);
// Stores a double matrix as the transform's 16.16 matrix.
void StoreMatrix(const Mat3& m, std::int32_t out[9]);

}  // namespace tarnrender::detail
