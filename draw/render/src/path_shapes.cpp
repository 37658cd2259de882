// Rectangles, axis-aligned rectangle paths and the pen's transform, shared
// by the clip and the path body.
#include <algorithm>

#include "tarnrender/path.h"

namespace {

// Points of an axis rectangle's run.
constexpr ULONG kRectanglePoints = 4;

}  // namespace

void path_NormaliseRect(const POINTL& a, const POINTL& b, RECTL* out) {
  *out = RECTL{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

void path_NormaliseRectNonEmpty(const POINTL& a, const POINTL& b, RECTL* out) {
  path_NormaliseRect(a, b, out);
  if (out->left == out->right && out->top == out->bottom) {
    ++out->right;
    ++out->bottom;
  }
}

bool path_IsAxisRect(const PATHDATA& run) {
  if (run.count != kRectanglePoints || run.pptfx == nullptr) return false;
  if ((run.flags & PD_BEZIERS) != 0 || (run.flags & PD_CLOSEFIGURE) == 0) return false;
  const POINTFIX* p = run.pptfx;
  return p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
}

bool path_ApplyPenTransform(XFORMOBJ* transform, AffineMatrix* out) {
  if (transform == nullptr) return false;
  XFORML x{};
  switch (XFORMOBJ_iGetXform(transform, &x)) {
    case GX_SCALE: *out = AffineMatrix{x.eM11, 0.0f, 0.0f, x.eM22, 0.0f, 0.0f}; return true;
    case GX_OFFSET:
    case GX_GENERAL: *out = AffineMatrix{x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy}; return true;
    default: return false;  // identity, or no transform to be had
  }
}
