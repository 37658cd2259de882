// Shared between the engine objects and the GDI front; not for callers.
#pragma once

#include "tarnplat/winddi.h"

namespace tarn::gdi {

// The engine's own device of one PDEV: the HDEV handed to DrvEnablePDEV and
// DrvCompletePDEV, which the driver names in EngAssociateSurface. An engine
// object like the others (counted, refused once deleted). Null on failure
// with the last error set.
HDEV CreateEngineDevice();
BOOL DeleteEngineDevice(HDEV hdev);
BOOL IsEngineDevice(HDEV hdev);

}  // namespace tarn::gdi
