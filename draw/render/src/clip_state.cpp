// The clip the printer holds for the page, and the frame every drawing body
// runs before its object. At every page start the clip is unknown, so that
// the first drawing of the page sets its clip again; then the page clip, a
// clip rectangle or a clip path is made the printer's for the next object,
// written only when it differs from the clip in force.
#include <algorithm>

#include "tarndraw/job_pipeline.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_writer.h"
#include "tarnrender/path.h"

void path_ResetPageState(DriverPdev* pdev) {
  if (pdev == nullptr) return;
  ClipState& clip = pdev->clip;
  clip.state = tarndraw::kClipUnknown;
  for (std::int32_t& edge : clip.rectangle) edge = 0;
  if (clip.cachedPath != nullptr && pdev->heap != nullptr) HeapFree(pdev->heap, 0, clip.cachedPath);
  clip.cachedPath = nullptr;
  clip.pathSubpaths = 0;
  clip.pathBytes = 0;
}

// --- the frame ----------------------------------------------------------------------------------

int path_FrameBegin(DriverPdev* pdev, unsigned options) {
  if (!gd_IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A job or page that failed to start gets no drawing at all.
  if ((pdev->ddiState & tarndraw::kDdiJobFailed) != 0) return 0;
  // Deferred images go out first, so that the page keeps the drawing order.
  const int flushed = img_CacheFlush(pdev, tarnrender::kFlushInOrder);
  if (flushed != 0 && (options & tarnrender::kFrameFlushMustSucceed) != 0) return 0;
  return job_EnsurePageStarted(pdev) == 0 ? 1 : 0;
}

int path_FrameClip(DriverPdev* pdev, const CLIPOBJ* clip, const RECTL* bounds) {
  if (job_IsClipIgnored(pdev)) return 1;
  return path_ApplyClip(pdev, clip, bounds);
}

// --- clip -----------------------------------------------------------------------------------------

namespace {

bool Inside(const RECTL& inner, const std::int32_t outer[4]) {
  return inner.left >= outer[0] && inner.top >= outer[1] && inner.right <= outer[2] && inner.bottom <= outer[3];
}

// Back to the page clip unless it is in force.
int ToPageClip(DriverPdev* pdev) {
  if (pdev->clip.state == tarndraw::kClipPage) return 1;
  if (xl_SetClipToPage(pdev) != 0) return 0;
  pdev->clip.state = tarndraw::kClipPage;
  return 1;
}

int SetClipRectangle(DriverPdev* pdev, const CLIPOBJ& clip, const RECTL* bounds) {
  ClipState& state = pdev->clip;
  RECTL r;
  path_NormaliseRect(POINTL{clip.rclBounds.left, clip.rclBounds.top},
                     POINTL{clip.rclBounds.right, clip.rclBounds.bottom}, &r);
  const std::int32_t rect[4] = {r.left, r.top, r.right, r.bottom};
  // An object wholly inside the rectangle needs no clip.
  if (bounds != nullptr && Inside(*bounds, rect)) return ToPageClip(pdev);
  if (state.state == tarndraw::kClipRectangle) {
    if (std::equal(rect, rect + 4, state.rectangle)) return 1;
    // SetClipRectangle intersects: a rectangle inside the one in force
    // needs no reset first.
    if (!Inside(r, state.rectangle) && ToPageClip(pdev) == 0) return 0;
  } else if (ToPageClip(pdev) == 0) {
    return 0;
  }
  if (xl_SetClipRectangle(pdev, xlenum::kInterior, XlPoint{r.left, r.top}, XlPoint{r.right, r.bottom}) != 0) return 0;
  state.state = tarndraw::kClipRectangle;
  std::copy(rect, rect + 4, state.rectangle);
  return 1;
}

// A live clip path handed out by the engine, deleted on every way out.
struct EnginePath {
  PATHOBJ* path = nullptr;
  ~EnginePath() {
    if (path != nullptr) EngDeletePath(path);
  }
};

int SetClipPath(DriverPdev* pdev, const CLIPOBJ& clip, const ClipRecordSet* snapshot) {
  ClipState& state = pdev->clip;
  EnginePath live;
  int cached;
  if (snapshot != nullptr) {
    if (snapshot->records == nullptr) return 0;
    cached = path_UpdateClipCache(pdev, snapshot->records, snapshot->size, snapshot->subpaths);
  } else {
    live.path = CLIPOBJ_ppoGetPath(const_cast<CLIPOBJ*>(&clip));
    if (live.path == nullptr) return 0;
    cached = path_CacheClipPath(pdev, live.path);
  }
  if (cached == tarnrender::kClipCacheHit) return 1;
  if (cached != tarnrender::kClipCacheStored && cached != tarnrender::kClipCacheNotStored) return 0;
  if (state.state != tarndraw::kClipPage && ToPageClip(pdev) == 0) {
    // The cache no longer holds the path in force: it must not answer for it.
    if (state.state == tarndraw::kClipPath) state.state = tarndraw::kClipUnknown;
    return 0;
  }
  const ClipRecordSet fromCache{state.cachedPath, state.pathBytes, state.pathSubpaths};
  const ClipRecordSet* records = cached == tarnrender::kClipCacheStored ? &fromCache : snapshot;
  if (path_EmitPath(pdev, records != nullptr ? nullptr : live.path, records, nullptr) == 0) return 0;
  // A failed clip mode would clip with whatever rule the printer holds.
  if (xl_SetClipMode(pdev, xlenum::kEvenOdd) != 0) return 0;
  if (xl_SetClipReplace(pdev, xlenum::kInterior) != 0) return 0;
  state.state = tarndraw::kClipPath;
  return 1;
}

}  // namespace

int path_SetClip(DriverPdev* pdev, const CLIPOBJ* clip, const RECTL* bounds, const ClipRecordSet* snapshot) {
  if (pdev == nullptr) return 0;
  ClipState& state = pdev->clip;
  if (state.state == tarndraw::kClipUnknown) {
    if (xl_SetClipToPage(pdev) != 0) return 0;
    state.state = tarndraw::kClipPage;
  }
  if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) return ToPageClip(pdev);
  if (clip->iDComplexity == DC_RECT) return SetClipRectangle(pdev, *clip, bounds);
  if (clip->iDComplexity == DC_COMPLEX) return SetClipPath(pdev, *clip, snapshot);
  return 0;
}

int path_ApplyClip(DriverPdev* pdev, const CLIPOBJ* clip, const RECTL* bounds) {
  return path_SetClip(pdev, clip, bounds, nullptr);
}

bool path_CanIntersectClipRect(PATHOBJ* path, const CLIPOBJ* clip, const RECTL& bounds) {
  if (clip == nullptr || clip->iDComplexity != DC_RECT) return false;
  RECTL r;
  path_NormaliseRect(POINTL{clip->rclBounds.left, clip->rclBounds.top},
                     POINTL{clip->rclBounds.right, clip->rclBounds.bottom}, &r);
  const std::int32_t rect[4] = {r.left, r.top, r.right, r.bottom};
  if (Inside(bounds, rect)) return false;
  if (path == nullptr) return true;
  PATHOBJ_vEnumStart(path);
  PATHDATA run{};
  const BOOL more = PATHOBJ_bEnum(path, &run);
  return !more && path_IsAxisRect(run);
}

int path_ClipForPath(DriverPdev* pdev, PATHOBJ* path, CLIPOBJ* clip, int mode) {
  if (pdev == nullptr || path == nullptr) return 0;
  RECTFX fx{};
  PATHOBJ_vGetBounds(path, &fx);
  // Right and bottom exclusive: one pixel past the last one touched.
  const RECTL bounds{path_FixToDevice(fx.xLeft), path_FixToDevice(fx.yTop), path_FixToDevice(fx.xRight) + 1,
                     path_FixToDevice(fx.yBottom) + 1};
  if (job_IsClipIgnored(pdev)) return 1;
  // A filled rectangle sticking out of the clip rectangle is cut to it
  // instead (path_DrawPath), without a clip.
  if (mode == tarnrender::kPathFill && path_CanIntersectClipRect(path, clip, bounds)) clip = nullptr;
  return path_ApplyClip(pdev, clip, &bounds);
}
