// The stand-in "compstui.dll": the module a printer interface loads for the
// common property sheet, as Windows programs load compstui. Its one export
// runs the host of the process's window model (tarnplat::CommonPropertySheetHost),
// so the sheet, its pages and the UI driver of a test are those of every
// other module in the process.
#include "tarnplat/compstui.h"
#include "tarnplat/windows.h"

TARN_EXPORT LONG WINAPI CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam,
                                               LPDWORD pResult) {
  return tarnplat::CommonPropertySheetHost(hWndOwner, pfnPropSheetUI, lParam, pResult);
}
