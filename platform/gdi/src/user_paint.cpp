// Windows' device contexts (tarnplat/winuser_gdi.h): views of the picture
// a snapshot draws, or bitmaps of their own, made by the GDI front; the
// window model tells the client area.
#include "tarnplat/windows.h"
#include "tarnplat/winuser_gdi.h"

extern "C" {

HDC WINAPI GetDC(HWND hWnd) {
  if (hWnd == nullptr) return tarn_GetScreenDc();
  TarnWindowView view{};
  HBITMAP picture = nullptr;
  if (tarn_GetWindowView(hWnd, &view, &picture)) return tarn_CreateViewDc(picture, &view);
  RECT client{};
  if (!IsWindow(hWnd) || !GetClientRect(hWnd, &client)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  view.window = hWnd;
  view.size = SIZE{client.right - client.left, client.bottom - client.top};
  view.clip = client;
  view.mirrored = (static_cast<DWORD>(GetWindowLongW(hWnd, GWL_EXSTYLE)) & WS_EX_LAYOUTRTL) != 0;
  return tarn_CreateViewDc(nullptr, &view);
}

int WINAPI ReleaseDC(HWND, HDC hDC) { return tarn_ReleaseViewDc(hDC) ? 1 : 0; }

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  if (lpPaint == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *lpPaint = PAINTSTRUCT{};
  if (hWnd == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HDC dc = GetDC(hWnd);
  if (dc == nullptr) return nullptr;
  lpPaint->hdc = dc;
  GetClientRect(hWnd, &lpPaint->rcPaint);
  lpPaint->fErase = SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
  return dc;
}

BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
  if (lpPaint == nullptr) return FALSE;
  return ReleaseDC(hWnd, lpPaint->hdc) == 1;
}

}  // extern "C"
