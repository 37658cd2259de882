// The bodies of the drawing entry points not built yet: the blits. Each
// checks its PDEV first; a call on a valid PDEV fails with
// ERROR_CALL_NOT_IMPLEMENTED and never reports a page it did not draw.
#include "tarndraw/pdev_settings.h"
#include "tarnrender/render.h"

namespace {

// Sets the error of a call that draws nothing: ERROR_INVALID_PARAMETER for a
// PDEV that is not the driver's, else ERROR_CALL_NOT_IMPLEMENTED.
void RefuseDrawing(const void* pdev) {
  SetLastError(gd_IsValidPdev(static_cast<const DriverPdev*>(pdev)) ? ERROR_CALL_NOT_IMPLEMENTED
                                                                    : ERROR_INVALID_PARAMETER);
}

const void* PdevOf(const SURFOBJ* surface) { return surface != nullptr ? surface->dhpdev : nullptr; }

}  // namespace

BOOL img_BltCore(SURFOBJ* target, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*,
                 POINTL*, ROP4, int, COLORADJUSTMENT*, ULONG) {
  RefuseDrawing(PdevOf(target));
  return FALSE;
}

BOOL img_TransparentBlt(SURFOBJ* target, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG, ULONG) {
  RefuseDrawing(PdevOf(target));
  return FALSE;
}

