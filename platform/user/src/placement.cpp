// Window placement over the model's exported entry points, so every copy of
// the platform in a process answers from the one window table; and the
// screen metrics that do not depend on it.
#include "tarnplat/window.h"
#include "tarnplat/windows.h"
#include "tarnplat/winuser.h"

BOOL WINAPI GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl) {
  if (lpwndpl == nullptr || lpwndpl->length != sizeof(WINDOWPLACEMENT)) return FALSE;
  RECT r{};
  if (!GetWindowRect(hWnd, &r)) return FALSE;
  if (HWND parent = GetParent(hWnd)) MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&r), 2);
  lpwndpl->flags = 0;
  lpwndpl->showCmd = IsWindowVisible(hWnd) ? SW_SHOWNORMAL : SW_HIDE;
  lpwndpl->ptMinPosition = POINT{-1, -1};
  lpwndpl->ptMaxPosition = POINT{-1, -1};
  lpwndpl->rcNormalPosition = r;
  return TRUE;
}

BOOL WINAPI BringWindowToTop(HWND hWnd) { return IsWindow(hWnd); }

int WINAPI GetSystemMetrics(int nIndex) {
  constexpr int kIconSide = 32;
  constexpr int kScrollBarSide = 16;
  switch (nIndex) {
    case SM_CXVSCROLL:
    case SM_CYVSCROLL:
      return kScrollBarSide;
    case SM_CXICON:
    case SM_CYICON:
      return kIconSide;
    default:
      return 0;
  }
}
