// The window manager's calls that need GDI objects or draw with them:
// icons as bitmaps (CreateIconIndirect, GetIconInfo), drawing icons
// (DrawIcon, DrawIconEx) and images from a module's resources (LoadImageW,
// LoadIconW, LoadBitmapW). Icons themselves are the window model's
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
// the most colours among equals; icons are not stretched. Files
// (LR_LOADFROMFILE) are not read. Null with ERROR_RESOURCE_NAME_NOT_FOUND or
// ERROR_INVALID_DATA for a resource that is not there or cannot be read.
HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);

}  // extern "C"
