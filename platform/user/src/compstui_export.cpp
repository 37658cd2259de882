// CommonPropertySheetUIW for programs that link the window model. It is an
// object of its own so that the stand-in module "compstui.dll", which
// exports a function of the same name, links the model without it.
#include "tarnplat/compstui.h"

extern "C" LONG WINAPI CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam,
                                              LPDWORD pResult) {
  return tarnplat::CommonPropertySheetHost(hWndOwner, pfnPropSheetUI, lParam, pResult);
}
