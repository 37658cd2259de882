#include "tarndraw/ddi.h"

ULONG gd_Escape(SURFOBJ* surface, ULONG /*escape*/, ULONG /*inputSize*/, PVOID /*input*/, ULONG /*outputSize*/,
                PVOID /*output*/) {
  if (surface == nullptr || !gd_IsValidPdev(static_cast<DriverPdev*>(surface->dhpdev))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return 0;
}
