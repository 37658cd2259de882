// The clip the printer holds for the page: at every page start it is unknown,
// so that the first drawing of the page sets its clip again.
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
