// The body of DrvStrokePath, DrvFillPath and DrvStrokeAndFillPath: an engine
// path as PCL XL. An ellipse and an axis-aligned rectangle go out as one
// operator each, everything else as a general path; a geometric pen under a
// world transform is painted under that transform, so that its width, joins
// and dashes are transformed as the application drew them.
#include <algorithm>

#include "tarndraw/job_pipeline.h"
#include "tarndraw/xl_ctm_cache.h"
#include "tarndraw/xl_writer.h"
#include "tarnrender/path.h"

namespace {

// Device pixel of the far edge of 28.4 bounds (exclusive), without overflow.
LONG FarEdge(FIX value) { return path_FixToDevice(value) + 1; }

// The first run of the path, and whether more follow.
bool FirstRun(PATHOBJ* path, PATHDATA* run) {
  PATHOBJ_vEnumStart(path);
  *run = PATHDATA{};
  return PATHOBJ_bEnum(path, run) != FALSE;
}

// A one-point rectangle: its opposite corners coincide.
bool path_IsZeroSizeRect(PATHOBJ* path) {
  PATHDATA run;
  FirstRun(path, &run);
  if (!path_IsAxisRect(run)) return false;
  return run.pptfx[1].x == run.pptfx[3].x && run.pptfx[1].y == run.pptfx[3].y;
}

// The source the object does not use is made null.
int path_NullUnusedSource(DriverPdev* pdev, int mode) {
  if (mode == tarnrender::kPathStroke) return xl_SetBrushNull(pdev) == 0 ? 1 : 0;
  if (mode == tarnrender::kPathFill) return xl_SetPenNull(pdev) == 0 ? 1 : 0;
  return 1;
}

int path_Paint(DriverPdev* pdev, int mode) {
  if (path_NullUnusedSource(pdev, mode) == 0) return 0;
  return xl_PaintPath(pdev) == 0 ? 1 : 0;
}

int path_DrawEllipseFromBounds(DriverPdev* pdev, PATHOBJ* path, int mode) {
  RECTFX b{};
  PATHOBJ_vGetBounds(path, &b);
  if (path_NullUnusedSource(pdev, mode) == 0) return 0;
  return xl_Ellipse(pdev, XlPoint{path_FixToDevice(b.xLeft), path_FixToDevice(b.yTop)},
                    XlPoint{path_FixToDevice(b.xRight), path_FixToDevice(b.yBottom)}) == 0
             ? 1
             : 0;
}

int path_DrawRectanglePath(DriverPdev* pdev, PATHOBJ* path, CLIPOBJ* clip, int mode) {
  RECTFX b{};
  PATHOBJ_vGetBounds(path, &b);
  const RECTL bounds{path_FixToDevice(b.xLeft), path_FixToDevice(b.yTop), FarEdge(b.xRight), FarEdge(b.yBottom)};
  PATHDATA run;
  if (FirstRun(path, &run) || !path_IsAxisRect(run)) return 0;
  RECTL r;  // 28.4
  path_NormaliseRectNonEmpty(POINTL{run.pptfx[1].x, run.pptfx[1].y}, POINTL{run.pptfx[3].x, run.pptfx[3].y}, &r);
  if (mode == tarnrender::kPathFill && path_CanIntersectClipRect(path, clip, bounds)) {
    // The clip step set no clip for this rectangle: it is cut here.
    RECTL c;
    path_NormaliseRect(POINTL{clip->rclBounds.left, clip->rclBounds.top},
                       POINTL{clip->rclBounds.right, clip->rclBounds.bottom}, &c);
    const std::int64_t cl = std::int64_t{c.left} * 16, ct = std::int64_t{c.top} * 16;
    const std::int64_t cr = std::int64_t{c.right} * 16, cb = std::int64_t{c.bottom} * 16;
    const std::int64_t l = std::max<std::int64_t>(r.left, cl), t = std::max<std::int64_t>(r.top, ct);
    const std::int64_t rr = std::min<std::int64_t>(r.right, cr), bb = std::min<std::int64_t>(r.bottom, cb);
    if (l >= rr || t >= bb) {
      r = RECTL{0, 0, 0, 0};
    } else {
      // Inside both, so inside the 28.4 range of the path.
      r = RECTL{static_cast<LONG>(l), static_cast<LONG>(t), static_cast<LONG>(rr), static_cast<LONG>(bb)};
    }
  }
  if (path_NullUnusedSource(pdev, mode) == 0) return 0;
  return xl_Rectangle(pdev, XlPoint{path_FixToDevice(r.left), path_FixToDevice(r.top)},
                      XlPoint{path_FixToDevice(r.right), path_FixToDevice(r.bottom)}) == 0
             ? 1
             : 0;
}

int path_DrawGeneralPath(DriverPdev* pdev, PATHOBJ* path, XFORMOBJ* transform, const LINEATTRS* line, int mode) {
  if (path_EmitPath(pdev, path, nullptr, nullptr) == 0) return 0;
  if (mode == tarnrender::kPathFill) return path_Paint(pdev, mode);
  AffineMatrix world{};
  const bool transformed =
      line != nullptr && (line->fl & LA_GEOMETRIC) != 0 && path_ApplyPenTransform(transform, &world);
  AffineMatrix saved{};
  if (transformed) {
    // The points are written already; only the paint step sees the pen's
    // transform.
    float page[6];
    if (xl_CtmCacheGetMatrix(pdev->pageCtmCache, page) != 0) return 0;
    saved = AffineMatrix{page[0], page[1], page[2], page[3], page[4], page[5]};
    const AffineMatrix pen = path_MultiplyMatrix(world, saved);
    if (job_ApplyPageMatrix(pdev, &pen) != 0) return 0;
  }
  if (path_Paint(pdev, mode) == 0) return 0;
  if (transformed && job_ApplyPageMatrix(pdev, &saved) != 0) return 0;
  return 1;
}

int DrawByClass(DriverPdev* pdev, int cls, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, const LINEATTRS* line,
                int mode) {
  switch (cls) {
    case tarnrender::kPathEllipse: return path_DrawEllipseFromBounds(pdev, path, mode);
    case tarnrender::kPathAxisRectangle: return path_DrawRectanglePath(pdev, path, clip, mode);
    default: return path_DrawGeneralPath(pdev, path, transform, line, mode);
  }
}

}  // namespace

bool path_IsSimplePen(const LINEATTRS* line, XFORMOBJ* transform, bool strict) {
  if (line == nullptr) return false;
  const bool unstyled = line->cstyle == 0 || line->pstyle == nullptr;
  const bool cosmetic = (line->fl & LA_GEOMETRIC) == 0;
  if (!unstyled) return false;
  if (cosmetic) return true;
  if (strict) return false;
  return transform == nullptr || XFORMOBJ_iGetXform(transform, nullptr) == GX_IDENTITY;
}

int path_Classify(PATHOBJ* path, const LINEATTRS* line, XFORMOBJ* transform, int mode) {
  const bool strokes = mode != tarnrender::kPathFill;
  if ((path->fl & PO_ELLIPSE) != 0 && (!strokes || path_IsSimplePen(line, transform, true)))
    return tarnrender::kPathEllipse;
  PATHDATA run;
  const bool more = FirstRun(path, &run);
  if (!more && path_IsAxisRect(run) && (!strokes || path_IsSimplePen(line, transform, false)))
    return tarnrender::kPathAxisRectangle;
  return tarnrender::kPathGeneral;
}

BOOL path_DrawPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* brush,
                   POINTL* brushOrigin, LINEATTRS* lineAttributes, BRUSHOBJ* fillBrush, MIX mix, FLONG options,
                   int mode) {
  const bool known = mode == tarnrender::kPathStroke || mode == tarnrender::kPathFill ||
                     mode == tarnrender::kPathStrokeAndFill;
  if (surface == nullptr || path == nullptr || !known ||
      (mode != tarnrender::kPathFill && lineAttributes == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* pdev = static_cast<DriverPdev*>(surface->dhpdev);
  if (path_FrameBegin(pdev, tarnrender::kFrameFlushMustSucceed) == 0) return FALSE;
  if (path_ClipForPath(pdev, path, clip, mode) == 0) return FALSE;

  const int cls = path_Classify(path, lineAttributes, transform, mode);
  LINEATTRS roundDot{};
  const LINEATTRS* pen = lineAttributes;
  if (cls == tarnrender::kPathAxisRectangle && mode != tarnrender::kPathFill && path_IsZeroSizeRect(path)) {
    // A rectangle collapsed to a point prints as a round dot.
    roundDot = *lineAttributes;
    roundDot.iJoin = tarnrender::kJoinRound;
    pen = &roundDot;
  }
  const bool seeThrough = job_IsAnnotationPass(pdev) != 0 && job_AnnotationSecondPass(pdev) != 0;
  for (bool secondPass : {false, true}) {
    if (secondPass && !seeThrough) break;
    if (path_SelectPenAndBrush(pdev, pen, brush, fillBrush, brushOrigin, mix, options, mode, secondPass) == 0)
      return FALSE;
    if (DrawByClass(pdev, cls, path, clip, transform, pen, mode) == 0) return FALSE;
  }
  return TRUE;
}
