// One GDI front per process. Every deliverable links its own copy of the
// platform, yet a process has one set of device contexts and GDI objects,
// as Windows has one gdi32: a plug-in draws on the DC its host made, with
// fonts and pens it creates itself. The first copy that uses the front
// publishes a table of its entry points in a process record
// (tarn_ProcessRecord) and pins its module so that it is never unloaded;
// every copy's exported front functions call through that table.
//
// The list names every entry point that takes a device context or a GDI
// object, or makes one. An implementation lives in the namespace `local`
// of its file (front*.cpp); the exported function of the same name
// forwards (front_table.cpp).
#pragma once

#include "tarnplat/windows.h"
#include "tarnplat/wingdi.h"

// X(result, name, (parameters), (arguments))
// clang-format off
#define TARN_GDI_FRONT_ENTRIES(X) \
  X(HDC, CreateDCW, (LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm), (pwszDriver, pwszDevice, pszPort, pdm)) \
  X(BOOL, DeleteDC, (HDC hdc), (hdc)) \
  X(int, StartDocW, (HDC hdc, const DOCINFOW* lpdi), (hdc, lpdi)) \
  X(int, StartPage, (HDC hdc), (hdc)) \
  X(int, EndPage, (HDC hdc), (hdc)) \
  X(int, EndDoc, (HDC hdc), (hdc)) \
  X(int, AbortDoc, (HDC hdc), (hdc)) \
  X(HDC, ResetDCW, (HDC hdc, const DEVMODEW* lpdm), (hdc, lpdm)) \
  X(int, ExtEscape, (HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData), (hdc, iEscape, cjInput, lpInData, cjOutput, lpOutData)) \
  X(int, GetDeviceCaps, (HDC hdc, int index), (hdc, index)) \
  X(BOOL, tarn_GetDcInfo, (HDC hdc, TarnDcInfo* info), (hdc, info)) \
  X(void, tarn_StartRecordingDdiCalls, (), ()) \
  X(ULONG, tarn_StopRecordingDdiCalls, (ULONG* indexes, ULONG capacity), (indexes, capacity)) \
  X(HDC, CreateCompatibleDC, (HDC hdc), (hdc)) \
  X(int, StretchDIBits, (HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc, int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop), (hdc, xDest, yDest, DestWidth, DestHeight, xSrc, ySrc, SrcWidth, SrcHeight, lpBits, lpbmi, iUsage, rop)) \
  X(BOOL, PatBlt, (HDC hdc, int x, int y, int w, int h, DWORD rop), (hdc, x, y, w, h, rop)) \
  X(BOOL, BitBlt, (HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop), (hdc, x, y, cx, cy, hdcSrc, x1, y1, rop)) \
  X(BOOL, TransparentBlt, (HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc, int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, UINT crTransparent), (hdcDest, xoriginDest, yoriginDest, wDest, hDest, hdcSrc, xoriginSrc, yoriginSrc, wSrc, hSrc, crTransparent)) \
  X(int, SetROP2, (HDC hdc, int rop2), (hdc, rop2)) \
  X(int, SetPolyFillMode, (HDC hdc, int mode), (hdc, mode)) \
  X(int, SetGraphicsMode, (HDC hdc, int iMode), (hdc, iMode)) \
  X(BOOL, SetWorldTransform, (HDC hdc, const XFORM* lpxf), (hdc, lpxf)) \
  X(BOOL, ModifyWorldTransform, (HDC hdc, const XFORM* lpxf, DWORD mode), (hdc, lpxf, mode)) \
  X(BOOL, GetWorldTransform, (HDC hdc, LPXFORM lpxf), (hdc, lpxf)) \
  X(BOOL, SetMiterLimit, (HDC hdc, FLOAT limit, FLOAT* old), (hdc, limit, old)) \
  X(int, SelectClipRgn, (HDC hdc, HRGN hrgn), (hdc, hrgn)) \
  X(int, ExtSelectClipRgn, (HDC hdc, HRGN hrgn, int mode), (hdc, hrgn, mode)) \
  X(int, IntersectClipRect, (HDC hdc, int left, int top, int right, int bottom), (hdc, left, top, right, bottom)) \
  X(BOOL, MoveToEx, (HDC hdc, int x, int y, LPPOINT lppt), (hdc, x, y, lppt)) \
  X(BOOL, LineTo, (HDC hdc, int x, int y), (hdc, x, y)) \
  X(BOOL, Polyline, (HDC hdc, const POINT* apt, int cpt), (hdc, apt, cpt)) \
  X(BOOL, PolyBezier, (HDC hdc, const POINT* apt, DWORD cpt), (hdc, apt, cpt)) \
  X(BOOL, PolyBezierTo, (HDC hdc, const POINT* apt, DWORD cpt), (hdc, apt, cpt)) \
  X(BOOL, Rectangle, (HDC hdc, int left, int top, int right, int bottom), (hdc, left, top, right, bottom)) \
  X(BOOL, Ellipse, (HDC hdc, int left, int top, int right, int bottom), (hdc, left, top, right, bottom)) \
  X(BOOL, BeginPath, (HDC hdc), (hdc)) \
  X(BOOL, EndPath, (HDC hdc), (hdc)) \
  X(BOOL, CloseFigure, (HDC hdc), (hdc)) \
  X(BOOL, AbortPath, (HDC hdc), (hdc)) \
  X(BOOL, StrokePath, (HDC hdc), (hdc)) \
  X(BOOL, FillPath, (HDC hdc), (hdc)) \
  X(BOOL, StrokeAndFillPath, (HDC hdc), (hdc)) \
  X(HPEN, CreatePen, (int iStyle, int cWidth, COLORREF color), (iStyle, cWidth, color)) \
  X(HPEN, ExtCreatePen, (DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle, const DWORD* pstyle), (iPenStyle, cWidth, plbrush, cStyle, pstyle)) \
  X(HBRUSH, CreateSolidBrush, (COLORREF color), (color)) \
  X(HBRUSH, CreateHatchBrush, (int iHatch, COLORREF color), (iHatch, color)) \
  X(HBITMAP, CreateDIBSection, (HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection, DWORD offset), (hdc, pbmi, usage, ppvBits, hSection, offset)) \
  X(HBRUSH, CreatePatternBrush, (HBITMAP hbm), (hbm)) \
  X(HBRUSH, CreateDIBPatternBrushPt, (const void* lpPackedDIB, UINT iUsage), (lpPackedDIB, iUsage)) \
  X(HFONT, CreateFontIndirectW, (const LOGFONTW* lplf), (lplf)) \
  X(HPALETTE, CreatePalette, (const LOGPALETTE* plpal), (plpal)) \
  X(UINT, GetPaletteEntries, (HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries), (hpal, iStart, cEntries, pPalEntries)) \
  X(HRGN, CreateRectRgn, (int x1, int y1, int x2, int y2), (x1, y1, x2, y2)) \
  X(HRGN, ExtCreateRegion, (const XFORM* lpx, DWORD nCount, const RGNDATA* lpData), (lpx, nCount, lpData)) \
  X(int, CombineRgn, (HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode), (hrgnDst, hrgnSrc1, hrgnSrc2, iMode)) \
  X(DWORD, GetRegionData, (HRGN hrgn, DWORD nCount, RGNDATA* lpRgnData), (hrgn, nCount, lpRgnData)) \
  X(HGDIOBJ, GetStockObject, (int i), (i)) \
  X(HGDIOBJ, SelectObject, (HDC hdc, HGDIOBJ h), (hdc, h)) \
  X(BOOL, DeleteObject, (HGDIOBJ ho), (ho)) \
  X(int, SaveDC, (HDC hdc), (hdc)) \
  X(BOOL, RestoreDC, (HDC hdc, int nSavedDC), (hdc, nSavedDC)) \
  X(int, SetMapMode, (HDC hdc, int iMode), (hdc, iMode)) \
  X(BOOL, SetViewportOrgEx, (HDC hdc, int x, int y, LPPOINT lppt), (hdc, x, y, lppt)) \
  X(BOOL, GetWindowOrgEx, (HDC hdc, LPPOINT lppoint), (hdc, lppoint)) \
  X(BOOL, TextOutW, (HDC hdc, int x, int y, LPCWSTR lpString, int c), (hdc, x, y, lpString, c)) \
  X(BOOL, Polygon, (HDC hdc, const POINT* apt, int cpt), (hdc, apt, cpt)) \
  X(BOOL, PolyPolygon, (HDC hdc, const POINT* apt, const INT* asz, int csz), (hdc, apt, asz, csz)) \
  X(COLORREF, SetTextColor, (HDC hdc, COLORREF color), (hdc, color)) \
  X(COLORREF, SetBkColor, (HDC hdc, COLORREF color), (hdc, color)) \
  X(int, SetBkMode, (HDC hdc, int mode), (hdc, mode)) \
  X(UINT, SetTextAlign, (HDC hdc, UINT align), (hdc, align)) \
  X(BOOL, ExtTextOutW, (HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c, const INT* lpDx), (hdc, x, y, options, lprect, lpString, c, lpDx)) \
  X(int, DrawTextW, (HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format), (hdc, lpchText, cchText, lprc, format)) \
  X(BOOL, GetTextExtentPoint32W, (HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl), (hdc, lpString, c, psizl)) \
  X(HBITMAP, CreateBitmap, (int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits), (nWidth, nHeight, nPlanes, nBitCount, lpBits)) \
  X(HBITMAP, CreateCompatibleBitmap, (HDC hdc, int cx, int cy), (hdc, cx, cy)) \
  X(HBITMAP, CreateDIBitmap, (HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits, const BITMAPINFO* pbmi, UINT iUsage), (hdc, pbmih, flInit, pjBits, pbmi, iUsage)) \
  X(int, GetObjectW, (HANDLE h, int c, LPVOID pv), (h, c, pv)) \
  X(int, GetDIBits, (HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, BITMAPINFO* lpbmi, UINT usage), (hdc, hbm, start, cLines, lpvBits, lpbmi, usage)) \
  X(int, SetDIBits, (HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits, const BITMAPINFO* lpbmi, UINT ColorUse), (hdc, hbm, start, cLines, lpBits, lpbmi, ColorUse)) \
  X(int, SetDIBitsToDevice, (HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan, UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse), (hdc, xDest, yDest, w, h, xSrc, ySrc, StartScan, cLines, lpvBits, lpbmi, ColorUse)) \
  X(BOOL, StretchBlt, (HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop), (hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop)) \
  X(int, SetStretchBltMode, (HDC hdc, int mode), (hdc, mode)) \
  X(int, FillRect, (HDC hDC, const RECT* lprc, HBRUSH hbr), (hDC, lprc, hbr)) \
  X(HBRUSH, GetSysColorBrush, (int nIndex), (nIndex)) \
  X(COLORREF, SetPixel, (HDC hdc, int x, int y, COLORREF color), (hdc, x, y, color)) \
  X(COLORREF, GetPixel, (HDC hdc, int x, int y), (hdc, x, y)) \
  X(COLORREF, GetTextColor, (HDC hdc), (hdc)) \
  X(COLORREF, GetBkColor, (HDC hdc), (hdc)) \
  X(int, GetBkMode, (HDC hdc), (hdc)) \
  X(HGDIOBJ, GetCurrentObject, (HDC hdc, UINT type), (hdc, type)) \
  X(HPALETTE, SelectPalette, (HDC hdc, HPALETTE hPal, BOOL bForceBkgd), (hdc, hPal, bForceBkgd)) \
  X(UINT, RealizePalette, (HDC hdc), (hdc)) \
  X(UINT, GetNearestPaletteIndex, (HPALETTE h, COLORREF color), (h, color)) \
  X(int, GetClipBox, (HDC hdc, LPRECT lprect), (hdc, lprect)) \
  X(BOOL, GetViewportOrgEx, (HDC hdc, LPPOINT lppoint), (hdc, lppoint)) \
  X(BOOL, OffsetViewportOrgEx, (HDC hdc, int x, int y, LPPOINT lppt), (hdc, x, y, lppt)) \
  X(DWORD, SetLayout, (HDC hdc, DWORD l), (hdc, l)) \
  X(DWORD, GetLayout, (HDC hdc), (hdc)) \
  X(HDC, tarn_GetScreenDc, (), ()) \
  X(BOOL, tarn_SetWindowViews, (HBITMAP picture, const TarnWindowView* views, ULONG count), (picture, views, count)) \
  X(BOOL, tarn_GetWindowView, (HWND window, TarnWindowView* view, HBITMAP* picture), (window, view, picture)) \
  X(HDC, tarn_CreateViewDc, (HBITMAP picture, const TarnWindowView* view), (picture, view)) \
  X(BOOL, tarn_ReleaseViewDc, (HDC hdc), (hdc)) \
  X(BOOL, GetTextMetricsW, (HDC hdc, LPTEXTMETRICW lptm), (hdc, lptm)) \
  X(int, GetTextFaceW, (HDC hdc, int c, LPWSTR lpName), (hdc, c, lpName))
// clang-format on

namespace tarn::gdi::front::local {
// Turns one row of the list into a prototype. The parameter list arrives with its own parentheses,
// so it can stand directly after the name: the SaveDC row becomes int WINAPI SaveDC(HDC hdc); and
// the row's last item, the bare argument names, is dropped because only the forwarders in
// front_table.cpp need it. The macro must still accept all four items, since the list passes four
// to whatever macro it is given.
#define TARN_GDI_FRONT_DECLARE(result, name, parameters, arguments) result WINAPI name parameters;
// These prototypes sit in a namespace and outside extern "C", so each can share its name and
// signature with the exported function without being the same symbol. LocalTable takes their
// addresses, so every row needs a definition in `local` with exactly these parameter types; a
// definition with other parameters is a separate overload and leaves the declared one unresolved
// at link time. A new row also adds a slot and a forwarder. Row order is slot order in a table
// that separately linked copies share: swapping two rows leaves sizeof(FrontTable) unchanged, so
// such an edit needs a new kFrontMagic.
TARN_GDI_FRONT_ENTRIES(TARN_GDI_FRONT_DECLARE)
#undef TARN_GDI_FRONT_DECLARE
}  // namespace tarn::gdi::front::local
