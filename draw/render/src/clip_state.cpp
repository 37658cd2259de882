// The clip the printer holds for the page: at every page start it is unknown,
// so that the first drawing of the page sets its clip again; a clip
// rectangle or the page clip is made the printer's for the next object.
#include <algorithm>

#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_writer.h"
#include "tarnrender/render.h"

void path_ResetPageState(DriverPdev* pdev) {
  if (pdev == nullptr) return;
  ClipState& clip = pdev->clip;
  clip.state = tarndraw::kClipUnknown;
  for (std::int32_t& edge : clip.rectangle) edge = 0;
  if (clip.cachedPath != nullptr && pdev->heap != nullptr) HeapFree(pdev->heap, 0, clip.cachedPath);
  clip.cachedPath = nullptr;
  clip.pathPoints = 0;
  clip.pathBytes = 0;
}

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

}  // namespace

int path_ApplyClip(DriverPdev* pdev, const CLIPOBJ* clip, const RECTL* bounds) {
  if (pdev == nullptr) return 0;
  ClipState& state = pdev->clip;
  if (state.state == tarndraw::kClipUnknown) {
    if (xl_SetClipToPage(pdev) != 0) return 0;
    state.state = tarndraw::kClipPage;
  }
  if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) return ToPageClip(pdev);
  if (clip->iDComplexity != DC_RECT) return 0;  // clip paths are not built yet

  const RECTL& b = clip->rclBounds;
  const RECTL r{std::min(b.left, b.right), std::min(b.top, b.bottom), std::max(b.left, b.right),
                std::max(b.top, b.bottom)};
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
