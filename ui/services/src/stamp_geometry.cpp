// Where the copies of a stamp go on the page: shared by the print-time
// drawing and the stamp editors' preview, so it needs no DC.
#include "tarnui/stamp_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarnui {
namespace {

// Device coordinates are kept well inside LONG so that adding an announced
// offset or a pen width cannot overflow; NaN (a broken placement) gives 0.
constexpr float kCoordLimit = 1 << 30;

LONG ToDeviceCoord(float v) {
  if (!(v == v)) return 0;
  return static_cast<LONG>(std::clamp(v, -kCoordLimit, kCoordLimit));
}

// Cells of `size` needed to cover `extent`, kept to what a u16 grid holds.
std::uint16_t CoverCount(float extent, float size) {
  if (!(extent > 0)) return 0;
  const double n = std::ceil(static_cast<double>(extent) / size);
  return static_cast<std::uint16_t>(std::min(n, 65535.0));
}

}  // namespace

int wmk_ComputeStampPlacement(float areaWidth, float areaHeight, float stampWidth, float stampHeight,
                              std::int16_t angle, int centreMode, std::uint16_t alignment, StampMatrix* out) {
  if (!out) return -1;
  // A stamp without area cannot be placed, let alone tiled.
  if (!(stampWidth > 0) || !(stampHeight > 0)) return -1;
  const double theta = angle * std::numbers::pi / 180.0;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  StampMatrix m{};
  m.m00 = static_cast<float>(c);
  m.m01 = static_cast<float>(s);
  m.m10 = static_cast<float>(-s);
  m.m11 = static_cast<float>(c);
  double boxW = stampWidth;
  double boxH = stampHeight;
  if (centreMode == kTurnAboutCentre) {
    // Turning about the centre keeps the stamp's own box.
    m.tx = static_cast<float>(-(stampWidth / 2.0 * c + stampHeight / 2.0 * s - stampWidth / 2.0));
    m.ty = static_cast<float>(-(-stampWidth / 2.0 * s + stampHeight / 2.0 * c - stampHeight / 2.0));
  } else {
    // The turned stamp's box, and the shift that brings its top-left corner
    // to the origin, from the four turned corners: this covers every angle
    // (the box grows with |cos|, |sin|, never shrinks below zero).
    const double xs[4] = {0, stampWidth * c, stampHeight * s, stampWidth * c + stampHeight * s};
    const double ys[4] = {0, -stampWidth * s, stampHeight * c, -stampWidth * s + stampHeight * c};
    const auto [minX, maxX] = std::minmax_element(xs, xs + 4);
    const auto [minY, maxY] = std::minmax_element(ys, ys + 4);
    m.tx = static_cast<float>(-*minX);
    m.ty = static_cast<float>(-*minY);
    boxW = *maxX - *minX;
    boxH = *maxY - *minY;
  }
  if (!(boxW > 0) || !(boxH > 0)) return -1;
  m.tileWidth = static_cast<float>(boxW);
  m.tileHeight = static_cast<float>(boxH);
  if (alignment != kAlignRepeat) {
    switch (alignment & kAlignHorizontalMask) {
      case kAlignCentre: m.tx += static_cast<float>((areaWidth - boxW) / 2); break;
      case kAlignRight: m.tx += static_cast<float>(areaWidth - boxW); break;
      default: break;
    }
    switch (alignment & kAlignVerticalMask) {
      case kAlignMiddle: m.ty += static_cast<float>((areaHeight - boxH) / 2); break;
      case kAlignBottom: m.ty += static_cast<float>(areaHeight - boxH); break;
      default: break;
    }
    *out = m;
    return 1;
  }
  const int tiles = wmk_CountStampTiles(areaWidth, areaHeight, m.tileWidth, m.tileHeight, &m.columns, &m.rows);
  *out = m;
  return tiles;
}

int wmk_CountStampTiles(float areaWidth, float areaHeight, float width, float height, std::uint16_t* columns,
                        std::uint16_t* rows) {
  if (!columns || !rows || !(width > 0) || !(height > 0)) return -1;
  *columns = CoverCount(areaWidth, width);
  *rows = CoverCount(areaHeight, height);
  const std::int64_t tiles = std::int64_t{*columns} * *rows;
  return static_cast<int>(std::min<std::int64_t>(tiles, kMaxStampTiles));
}

int wmk_TransformStampPoint(const StampMatrix* matrix, StampPoint point, int tile, StampPoint* out) {
  if (!matrix || !out) return -1;
  const StampMatrix& m = *matrix;
  StampPoint p{point.x * m.m00 + point.y * m.m01 + m.tx, point.x * m.m10 + point.y * m.m11 + m.ty};
  const std::int64_t tiles = std::int64_t{m.columns} * m.rows;
  if (tiles != 0) {
    if (tile < 0 || tile >= tiles) return -1;
    p.x += m.tileWidth * static_cast<float>(tile % m.columns);
    p.y += m.tileHeight * static_cast<float>(tile / m.columns);
  }
  *out = p;
  return 0;
}

int wmk_LayoutStamp(const StampMatrix* matrix, int frame, StampPoint offset, StampPoint frameSize, float pen,
                    int tile, StampFrame* out) {
  if (!matrix || !out) return 0;
  const float half = pen / 2;
  StampFrame f{};
  if (frame == kFrameRectangle) {
    const StampPoint corners[4] = {{offset.x + half, offset.y + half},
                                   {offset.x + frameSize.x - half, offset.y + half},
                                   {offset.x + frameSize.x - half, offset.y + frameSize.y - half},
                                   {offset.x + half, offset.y + frameSize.y - half}};
    for (int i = 0; i < 4; ++i) {
      StampPoint p;
      if (wmk_TransformStampPoint(matrix, corners[i], tile, &p) != 0) return 0;
      f.points[i] = {ToDeviceCoord(p.x), ToDeviceCoord(p.y)};
    }
  } else if (frame == kFrameCircle) {
    StampPoint centre;
    if (wmk_TransformStampPoint(matrix, {offset.x + frameSize.x / 2, offset.y + frameSize.y / 2}, tile, &centre) != 0)
      return 0;
    const float radius = frameSize.x / 2 - half;
    f.points[0] = {ToDeviceCoord(centre.x - radius), ToDeviceCoord(centre.y - radius)};
    f.points[1] = {ToDeviceCoord(centre.x + radius), ToDeviceCoord(centre.y + radius)};
  } else {
    return 0;
  }
  *out = f;
  return 1;
}

}  // namespace tarnui
