// Window placement over the model's exported entry points, so every copy of
// the platform in a process answers from the one window table.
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
