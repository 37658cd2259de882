// The driver's side of the DDI: driver enable and disable, the PDEV and
// surface lifecycle, the setting reads the rendering code uses, and the job
// bodies behind DrvStartDoc .. DrvEndDoc. The exported Drv* entry points
// (the deliverable's) trace and call these.
#pragma once

#include <cstdint>

#include "tarndraw/pdev.h"
#include "tarndraw/pdev_settings.h"
#include "tarnplat/winddi.h"

namespace tarndraw {
// The engine version the driver needs and answers (DRVENABLEDATA).
inline constexpr ULONG kDdiDriverVersion = DDI_DRIVER_VERSION_NT4;
inline constexpr ULONG kDrvFnCount = 26;
// Hooks of the device surface.
inline constexpr FLONG kSurfaceHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
                                      HOOK_STROKEANDFILLPATH | HOOK_COPYBITS | HOOK_STRETCHBLTROP |
                                      HOOK_TRANSPARENTBLT;
static_assert(kSurfaceHooks == 0xA4EB);
}  // namespace tarndraw

// The driver's function table, in the order the engine is handed it.
extern const DRVFN g_DrvFunctionTable[tarndraw::kDrvFnCount];

BOOL gd_EnableDriver(ULONG engineVersion, ULONG size, DRVENABLEDATA* data);
void gd_DisableDriver();
BOOL gd_QueryDriverInfo(DWORD mode, PVOID buffer, DWORD size, PDWORD needed);

DriverPdev* gd_EnablePdev(DEVMODEW* devmode, LPWSTR logicalAddress, ULONG patternCount, HSURF* patterns,
                          ULONG gdiInfoSize, GDIINFO* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo,
                          HDEV engineDevice, LPWSTR deviceName, HANDLE printer);
BOOL gd_ResetPdev(DriverPdev* oldPdev, DriverPdev* newPdev);
void gd_CompletePdev(DriverPdev* pdev, HDEV engineDevice);
HSURF gd_EnableSurface(DriverPdev* pdev);
void gd_DisableSurface(DriverPdev* pdev);
void gd_DisablePdev(DriverPdev* pdev);
void gd_FreePdev(DriverPdev* pdev);

// Job bodies of the DDI entries (the PDEV comes from the surface).
BOOL job_StartDoc(SURFOBJ* surface, LPWSTR documentName, DWORD jobId);
BOOL job_StartPage(SURFOBJ* surface);
BOOL job_SendPage(SURFOBJ* surface);
BOOL job_EndDoc(SURFOBJ* surface, FLONG flags);

// The body of DrvEscape: QUERYESCSUPPORT, SETCOPYCOUNT, GETTECHNOLOGY and
// the UI plug-in's private escapes (tarndraw/escape.h); the applications'
// extension escapes answer 0 (not supported) until their entry is wired in.
// A null surface answers -1; an invalid PDEV sets ERROR_INVALID_PARAMETER and
// answers 0 (QUERYESCSUPPORT is answered without it).
ULONG gd_Escape(SURFOBJ* surface, ULONG escape, ULONG inputSize, PVOID input, ULONG outputSize, PVOID output);
