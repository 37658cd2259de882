// Windows' device contexts (tarnplat/winuser_gdi.h): views of the picture
// a snapshot draws, or bitmaps of their own, made by the GDI front; the
// window model tells the client area.
#include "tarnplat/windows.h"
#include "tarnplat/winuser_gdi.h"

extern "C" {

// Hands out device contexts for windows and paints simple frames through them. A null window gives
// the screen, a window that has a view gives a context on that view's picture, and another
// existing window gives one sized from its client area with no picture. BeginPaint builds on
// GetDC, and EndPaint must follow to release the context. The rectangle functions borrow the
// caller's context, and DrawFocusRect puts back the colours and brush it changes there.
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
  // A right-to-left layout style on the window makes the view mirrored.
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
  // Checked before GetDC, which would take a null window as a request for the screen.
  if (hWnd == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HDC dc = GetDC(hWnd);
  if (dc == nullptr) return nullptr;
  lpPaint->hdc = dc;
  // The paint rectangle is the whole client area, not a smaller invalid region.
  GetClientRect(hWnd, &lpPaint->rcPaint);
  // A window procedure answers WM_ERASEBKGND with nonzero once it has erased. Zero therefore sets
  // fErase, which tells the painter that the background is still to be drawn.
  lpPaint->fErase = SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
  return dc;
}

BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
  if (lpPaint == nullptr) return FALSE;
  return ReleaseDC(hWnd, lpPaint->hdc) == 1;
}

int WINAPI FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  if (lprc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // An empty or inverted rectangle has no frame to draw and counts as success.
  if (lprc->right <= lprc->left || lprc->bottom <= lprc->top) return 1;
  // Four strips one pixel thick, inside the rectangle because right and bottom are exclusive. For
  // {0, 0, 10, 5} the bottom strip is row 4 and the right strip column 9. The strips overlap at
  // the corners, which does no harm when filling with the same brush.
  const RECT edges[4] = {{lprc->left, lprc->top, lprc->right, lprc->top + 1},
                         {lprc->left, lprc->bottom - 1, lprc->right, lprc->bottom},
                         {lprc->left, lprc->top, lprc->left + 1, lprc->bottom},
                         {lprc->right - 1, lprc->top, lprc->right, lprc->bottom}};
  for (const RECT& edge : edges)
    if (!FillRect(hDC, &edge, hbr)) return 0;
  return 1;
}

BOOL WINAPI InvertRect(HDC hDC, const RECT* lprc) {
  if (lprc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Inverting is its own reverse, so a second call with the same rectangle restores the pixels.
  return PatBlt(hDC, lprc->left, lprc->top, lprc->right - lprc->left, lprc->bottom - lprc->top, DSTINVERT);
}

BOOL WINAPI DrawFocusRect(HDC hDC, const RECT* lprc) {
  if (lprc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (lprc->right <= lprc->left || lprc->bottom <= lprc->top) return TRUE;
  // A checkerboard whose set pixels invert: white (1 bits, the background
  // colour) XOR the destination, black (0 bits, the text colour) leaves it.
  const BYTE rows[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
  // Each 8-pixel row takes two bytes, since CreateBitmap expects 16-bit rows; the second byte is
  // padding. 0xAA is 10101010 and 0x55 is 01010101, so neighbouring rows are shifted by one pixel.
  HBITMAP checker = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH brush = checker != nullptr ? CreatePatternBrush(checker) : nullptr;
  if (brush == nullptr) {
    if (checker != nullptr) DeleteObject(checker);
    return FALSE;
  }
  HGDIOBJ old = SelectObject(hDC, brush);
  const COLORREF text = SetTextColor(hDC, RGB(0, 0, 0));
  const COLORREF back = SetBkColor(hDC, RGB(255, 255, 255));
  const LONG w = lprc->right - lprc->left, h = lprc->bottom - lprc->top;
  // The edges must not overlap, because a pixel inverted twice would show no change. The top and
  // bottom rows take the corners and the sides run between them. For 5 by 4 that is 5 + 5 + 2 + 2
  // = 14 pixels, the exact outline. The conditions skip edges that coincide in rectangles one
  // pixel high or wide.
  BOOL done = old != nullptr && PatBlt(hDC, lprc->left, lprc->top, w, 1, PATINVERT);
  if (done && h > 1) done = PatBlt(hDC, lprc->left, lprc->bottom - 1, w, 1, PATINVERT);
  if (done && h > 2) done = PatBlt(hDC, lprc->left, lprc->top + 1, 1, h - 2, PATINVERT);
  if (done && h > 2 && w > 1) done = PatBlt(hDC, lprc->right - 1, lprc->top + 1, 1, h - 2, PATINVERT);
  SetTextColor(hDC, text);
  SetBkColor(hDC, back);
  // The brush has to be out of the caller's device context before it is deleted.
  if (old != nullptr) SelectObject(hDC, old);
  DeleteObject(brush);
  DeleteObject(checker);
  return done;
}

// A stock object, which the caller does not need to delete.
HFONT WINAPI tarn_GetDialogFont(void) { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

BOOL WINAPI tarn_GetBitmapSize(HBITMAP bitmap, SIZE* size) {
  BITMAP bm{};
  // GetObjectW fills a whole BITMAP for bitmaps only, so a shorter answer means another kind of
  // object. The size is left untouched on failure.
  if (bitmap == nullptr || size == nullptr || GetObjectW(bitmap, sizeof bm, &bm) < static_cast<int>(sizeof bm))
    return FALSE;
  *size = SIZE{bm.bmWidth, bm.bmHeight};
  return TRUE;
}

}  // extern "C"
