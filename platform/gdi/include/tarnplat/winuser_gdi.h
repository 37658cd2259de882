// The window manager's calls that need GDI objects or draw with them:
// icons as bitmaps (CreateIconIndirect, GetIconInfo), drawing icons
// (DrawIcon, DrawIconEx), images from a module's resources (LoadImageW,
// LoadIconW, LoadBitmapW), and windows' device contexts (GetDC, ReleaseDC,
// BeginPaint, EndPaint). Icons themselves are the window model's
// (CreateIcon, DestroyIcon: tarnplat/winuser.h); these calls sit in the
// GDI library, which the window model's 32-bit twin does without.
#pragma once

#include "tarnplat/wingdi.h"
#include "tarnplat/winuser.h"

typedef struct _ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
} ICONINFO, *PICONINFO;

// DrawIconEx flags.
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_DEFAULTSIZE 0x0008

// LoadImageW flags.
#define LR_DEFAULTCOLOR 0x00000000
#define LR_LOADFROMFILE 0x00000010
#define LR_DEFAULTSIZE 0x00000040
#define LR_CREATEDIBSECTION 0x00002000
#define LR_SHARED 0x00008000

typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

// Owner-drawn controls of WM_DRAWITEM besides lists and combo boxes.
#define ODT_BUTTON 4
#define ODT_STATIC 5
#define ODS_COMBOBOXEDIT 0x1000

// The size of icons LoadIconW loads and DI_DEFAULTSIZE draws.
#define TARN_ICON_SIZE 32

extern "C" {

// An icon of a mask bitmap (monochrome; twice the height with the image
// in its lower half when there is no colour bitmap) and a colour bitmap of
// the same size. The bitmaps are copied (the icon keeps 32 bits a pixel).
HICON WINAPI CreateIconIndirect(PICONINFO piconinfo);
// New bitmaps of the icon's mask and colour image (the caller deletes
// them); a monochrome icon answers a double-height mask and no colour
// bitmap. The hotspot is the icon's centre.
BOOL WINAPI GetIconInfo(HICON hIcon, PICONINFO piconinfo);
// Draws an icon as Windows does without alpha: the mask ANDed onto the
// destination (white keeps, black clears), then the image XORed onto it;
// DI_MASK or DI_IMAGE alone does one step (the image alone is copied).
// `cx`, `cy` 0 draw the icon's own size (DI_DEFAULTSIZE: TARN_ICON_SIZE),
// else the icon is stretched to them. `istepIfAniCur` and `hbrFlickerFreeDraw`
// are not used.
BOOL WINAPI DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur,
                       HBRUSH hbrFlickerFreeDraw, UINT diFlags);
BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon);
// From the module's RT_BITMAP resource: a bitmap compatible with the screen
// (monochrome for a 1-bit picture), a DIB section with LR_CREATEDIBSECTION.
// From its RT_GROUP_ICON resource: the icon of the group's entry nearest to
// cx x cy (0: the first entry's size, LR_DEFAULTSIZE: TARN_ICON_SIZE), of
// the most colours among equals; icons are not stretched. Every call makes
// a new icon or bitmap (LR_SHARED keeps none), which the caller destroys
// (DestroyIcon, DeleteObject). Files
// (LR_LOADFROMFILE) are not read. Null with ERROR_RESOURCE_NAME_NOT_FOUND or
// ERROR_INVALID_DATA for a resource that is not there or cannot be read.
HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);

// A window's device context: while a picture of the window is drawn
// (tarn_SetWindowViews), one over its place in the picture, its client
// area's top left corner at (0, 0), drawing kept inside the window, with
// LAYOUT_RTL for a right-to-left window; otherwise one over a bitmap of the
// client area's size that nothing keeps. hWnd null: the screen's
// (TARN_SCREEN_WIDTH x TARN_SCREEN_HEIGHT, 32 bits; nothing drawn is kept).
// Null (ERROR_INVALID_WINDOW_HANDLE) for a window that is not there.
HDC WINAPI GetDC(HWND hWnd);
// 1 for a device context GetDC or BeginPaint gave (it goes), else 0.
int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
// The window's device context for WM_PAINT: the whole client area is to be
// painted; WM_ERASEBKGND goes to the window first (with the device context
// as wParam) and fErase tells whether it left the background unerased.
HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);

// Rectangles (right and bottom edges left out): a one-pixel frame in the
// brush (or the system colour `(HBRUSH)(COLOR_x + 1)`), the pixels
// inverted, and the focus frame (every other pixel of the edge inverted,
// so drawing it twice takes it away).
int WINAPI FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
BOOL WINAPI InvertRect(HDC hDC, const RECT* lprc);
BOOL WINAPI DrawFocusRect(HDC hDC, const RECT* lprc);

// What the window model asks of GDI where the program has it (the model's
// 32-bit twin has none and does without): the font dialogs give their
// controls (the stock DEFAULT_GUI_FONT, the screen's face at the size
// windows draw text), and the size of a bitmap (FALSE for anything else).
HFONT WINAPI tarn_GetDialogFont(void);
BOOL WINAPI tarn_GetBitmapSize(HBITMAP bitmap, SIZE* size);

}  // extern "C"
