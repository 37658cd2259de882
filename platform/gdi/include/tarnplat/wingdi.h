// The application side of GDI for printer device contexts: a front that
// loads the printer's graphics driver and drives it through its DDI table in
// the order the graphics engine does (tarnplat/winddi.h). Only what printing
// applications and the print host use is here; there is no display.
#pragma once

#include "tarnplat/syscolours.h"
#include "tarnplat/winddi.h"
#include "tarnplat/wingdi_types.h"
#include "tarnplat/wintypes.h"

typedef struct _DOCINFOW {
  int cbSize;
  LPCWSTR lpszDocName;
  LPCWSTR lpszOutput;
  LPCWSTR lpszDatatype;
  DWORD fwType;
} DOCINFOW, *LPDOCINFOW;

// GetDeviceCaps indexes.
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMMARKERS 20
#define NUMFONTS 22
#define NUMCOLORS 24
#define PDEVICESIZE 26
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SCALINGFACTORX 114
#define SCALINGFACTORY 115

// TECHNOLOGY answers.
#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASCAMERA 3

// Printer escapes (Escape/ExtEscape numbers).
#define NEWFRAME 1
#define ABORTDOC 2
#define NEXTBAND 3
#define SETCOLORTABLE 4
#define GETCOLORTABLE 5
#define FLUSHOUTPUT 6
#define DRAFTMODE 7
#define QUERYESCSUPPORT 8
#define SETABORTPROC 9
#define STARTDOC 10
#define ENDDOC 11
#define GETPHYSPAGESIZE 12
#define GETPRINTINGOFFSET 13
#define GETSCALINGFACTOR 14
#define SETCOPYCOUNT 17
#define PASSTHROUGH 19
#define GETTECHNOLOGY 20
#define SETLINECAP 21
#define SETLINEJOIN 22
#define SETMITERLIMIT 23
#define GETEXTENDEDTEXTMETRICS 256
#define GETPAIRKERNTABLE 258
#define POSTSCRIPT_PASSTHROUGH 4115
#define SPCLPASSTHROUGH2 4568

extern "C" {

// A printer device context for the printer `pwszDevice` (`pwszDriver` and
// `pszPort` are not used, as for printers on Windows). The printer's driver
// file is loaded and enabled (DrvEnableDriver, once per loaded driver), then
// a PDEV is enabled, completed and given its surface. `pdm` is the DEVMODE
// handed to DrvEnablePDEV as it stands (a copy of its dmSize +
// dmDriverExtra bytes); null hands it the printer's DEVMODE from the
// spooler. Null on failure, everything done so far undone, with the last
// error the driver or the spooler set.
HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
// Ends a running document as AbortDoc does, disables surface and PDEV, and
// with the driver's last device context disables the driver
// (DrvDisableDriver) and unloads it; closes the printer. Its saved states
// (SaveDC) go with it.
BOOL WINAPI DeleteDC(HDC hdc);
// Starts a spooler job (StartDocPrinterW) and hands its id to DrvStartDoc.
// The job id, or SP_ERROR; when the driver refuses, the job is aborted
// (deleted) and the driver's last error kept.
int WINAPI StartDocW(HDC hdc, const DOCINFOW* lpdi);
// StartPagePrinter, then DrvStartPage. 1 or SP_ERROR.
int WINAPI StartPage(HDC hdc);
// DrvSendPage, then EndPagePrinter; SP_ERROR when either fails (the driver's
// last error kept) or no page is open.
int WINAPI EndPage(HDC hdc);
// DrvEndDoc, then EndDocPrinter; SP_ERROR when either fails or no document
// runs.
int WINAPI EndDoc(HDC hdc);
// DrvEndDoc with ED_ABORTDOC, then AbortPrinter (the job is deleted).
int WINAPI AbortDoc(HDC hdc);
// Enables a PDEV for the new DEVMODE and moves the device context to it
// (DrvResetPDEV, then the new PDEV's completion and surface; within a
// document DrvStartDoc on the new surface with the running job); the old
// PDEV is then disabled. The same HDC on success, null when the driver
// refused (the old PDEV then stays, the new one is disabled).
HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW* lpdm);
// DrvEscape's answer; 0 when the driver has no DrvEscape, less than 0 for
// an unknown device context or buffers that do not match their sizes.
int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData);
// From the GDIINFO (and DEVINFO) the driver filled; 0 for an index the
// stand-in does not answer or an unknown device context.
int WINAPI GetDeviceCaps(HDC hdc, int index);

#define SP_ERROR (-1)

// --- installed fonts --------------------------------------------------------------------
// EnumFontFamiliesW's font types.
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004

// The fonts installed on this machine as GDI sees them: one entry per face
// (family name, style name, the file and the face's index in it, e.g. a
// TTC member, and its font type). Process-wide: every copy of the platform
// in a process (a host's, a driver's) sees the same table.
struct TarnInstalledFont {
  WCHAR family[LF_FACESIZE];
  WCHAR style[LF_FACESIZE];
  char path[MAX_PATH];
  ULONG faceIndex;
  DWORD fontType;
};
// Replaces the table (copied); FALSE (nothing changed) without memory.
BOOL WINAPI tarn_SetInstalledFonts(const TarnInstalledFont* fonts, ULONG count);
// Copies up to `capacity` entries and answers how many the table holds.
ULONG WINAPI tarn_GetInstalledFonts(TarnInstalledFont* fonts, ULONG capacity);
// Replaces the table with the faces of the font files (.ttf, .otf, .ttc,
// .otc) under `directory` and its subfolders, or under the system's font
// folders for null: files in name order, each face once per file (a face
// in two files is listed twice, as Windows lists it), TrueType outlines as
// TRUETYPE_FONTTYPE, bitmap-only faces as RASTER_FONTTYPE. A face made for
// an East Asian script (its OS/2 code pages) is followed by its vertical
// twin, the family named with a leading "@". Files that cannot be read are
// left out. How many entries the table holds; 0 also when it could not be
// replaced.
ULONG WINAPI tarn_LoadInstalledFonts(const char* directory);

// --- drawing ----------------------------------------------------------------------------
// Drawing calls hand the driver the engine's objects (tarnplat/winddi.h):
// points in 28.4 device pixels after the world transform, the clip region
// as a CLIPOBJ (trivial without one, else its rectangles on the page), the
// pen as LINEATTRS with a solid BRUSHOBJ, the world transform as XFORMOBJ.
// A call whose DDI entry the driver does not have, or whose drawing its
// surface does not take (HOOK_*), fails with ERROR_NOT_SUPPORTED; so do
// drawing calls outside a page. A call whose figure lies wholly outside
// the clip does nothing and succeeds.
#define CLR_INVALID 0xFFFFFFFFu

typedef struct tagXFORM {
  FLOAT eM11;
  FLOAT eM12;
  FLOAT eM21;
  FLOAT eM22;
  FLOAT eDx;
  FLOAT eDy;
} XFORM, *LPXFORM;

typedef struct tagLOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
} LOGBRUSH;


// Pen styles (CreatePen, ExtCreatePen).
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000

// Brush styles (LOGBRUSH::lbStyle); ExtCreatePen takes solid and hollow ones.
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_DIBPATTERNPT 6

// Hatch styles of CreateHatchBrush.
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// Device-independent bitmaps: a BITMAPINFOHEADER, its colours (RGBQUADs, or
// three masks for BI_BITFIELDS), then rows padded to 4 bytes, bottom-up for
// a positive height.
#define BI_RGB 0L
#define BI_BITFIELDS 3L
#define DIB_RGB_COLORS 0
// The colours are WORD indexes into the device context's selected palette.
#define DIB_PAL_COLORS 1

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER;

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO;

// The older header (its colours are three-byte RGBTRIPLEs).
typedef struct tagBITMAPCOREHEADER {
  DWORD bcSize;
  WORD bcWidth;
  WORD bcHeight;
  WORD bcPlanes;
  WORD bcBitCount;
} BITMAPCOREHEADER;

// Logical palettes.
typedef struct tagPALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
} PALETTEENTRY, *LPPALETTEENTRY;

typedef struct tagLOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
} LOGPALETTE;
inline constexpr WORD kLogPaletteVersion = 0x300;
// peFlags: the entry gets a slot of its own even when it equals another.
#define PC_NOCOLLAPSE 0x04

// Raster operations of PatBlt (the ROP3 in bits 16-23).
#define PATCOPY 0x00F00021
#define PATINVERT 0x005A0049
#define DSTINVERT 0x00550009
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062
#define SRCCOPY 0x00CC0020
#define SRCAND 0x008800C6
#define SRCPAINT 0x00EE0086
#define SRCINVERT 0x00660046
#define SRCERASE 0x00440328
#define NOTSRCCOPY 0x00330008
#define NOTSRCERASE 0x001100A6
#define MERGECOPY 0x00C000CA
#define MERGEPAINT 0x00BB0226
// Stretch modes.
#define COLORONCOLOR 3

// GetStockObject.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define DEFAULT_GUI_FONT 17

// SetPolyFillMode.
#define ALTERNATE 1
#define WINDING 2
// SetGraphicsMode.
#define GM_COMPATIBLE 1
#define GM_ADVANCED 2
// ModifyWorldTransform.
#define MWT_IDENTITY 1
#define MWT_LEFTMULTIPLY 2
#define MWT_RIGHTMULTIPLY 3
// SetBkMode.
#define TRANSPARENT 1
#define OPAQUE 2
// SetTextAlign.
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define TA_RTLREADING 256
// ExtTextOutW options.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define ETO_GLYPH_INDEX 0x0010

// Regions: CombineRgn modes and the answers of the region calls.
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
#define RGN_ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RDH_RECTANGLES 1

typedef struct _RGNDATAHEADER {
  DWORD dwSize;
  DWORD iType;
  DWORD nCount;
  DWORD nRgnSize;
  RECT rcBound;
} RGNDATAHEADER;

typedef struct _RGNDATA {
  RGNDATAHEADER rdh;
  char Buffer[1];
} RGNDATA;

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900
#define FW_BLACK 900

// Objects. A pen, brush, font or region is one handle until DeleteObject;
// an object selected into a device context cannot be deleted (FALSE);
// stock objects are never deleted.
HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color);
// PS_COSMETIC pens are one pixel wide; PS_GEOMETRIC ones are `cWidth`
// logical units wide, with their end caps and joins. PS_USERSTYLE takes
// `cStyle` (at most 16) dash and gap lengths.
HPEN WINAPI ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle, const DWORD* pstyle);
HBRUSH WINAPI CreateSolidBrush(COLORREF color);
// A hatch (HS_*) of the colour on the device context's background colour.
HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color);
// A pattern of a packed DIB (1 to 32 bits a pixel, BI_RGB or BI_BITFIELDS;
// `iUsage` DIB_RGB_COLORS), copied. Null (ERROR_INVALID_PARAMETER) for a
// header it cannot read.
HBRUSH WINAPI CreateDIBPatternBrushPt(const void* lpPackedDIB, UINT iUsage);
// Fills the rectangle with the selected brush and the raster operation
// (PATCOPY, PATINVERT, DSTINVERT, BLACKNESS, WHITENESS or any ROP3 that does
// not read a source): the driver's DrvBitBlt.
BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
// Draws SrcWidth x SrcHeight pixels of a DIB (ySrc counted from the DIB's
// last row when it is bottom-up) into the destination rectangle: SRCCOPY
// through the driver's DrvCopyBits (same size) or DrvStretchBlt, other ROP3s
// through DrvBitBlt or DrvStretchBltROP with the selected brush. The rows
// drawn (SrcHeight), or 0 on failure.
// Memory device contexts hold a DIB section to blit from (only bitmaps are
// selected into them; they take no drawing of their own).
HDC WINAPI CreateCompatibleDC(HDC hdc);
// A DIB of the header's size and format whose zero-filled pixels the caller
// writes through *ppvBits; `hSection` must be null.
HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                                DWORD offset);
// A pattern brush of a DIB section's pixels (copied).
HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm);
// From the DIB section of the memory device context `hdcSrc` (rows top
// first): as StretchDIBits at the same size; a ROP3 that reads no source is
// PatBlt.
BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
// The same, leaving the destination where the source has `crTransparent`:
// the driver's DrvTransparentBlt, given the colour as the source's raw value.
BOOL WINAPI TransparentBlt(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                           int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, UINT crTransparent);
int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                         int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                         DWORD rop);
// A font for the LOGFONT: realised when text is written, from the installed
// fonts (tarn_GetInstalledFonts, by family name with the nearest weight and
// slant; what the face lacks is simulated) or the printer's device fonts.
HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf);
HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2);
// A logical palette (version 0x300, at least one entry); its entries are
// copied. Freed with DeleteObject.
HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal);
// Copies up to cEntries entries from iStart; the number copied. With no
// buffer, the palette's number of entries. 0 for a handle that is no palette.
UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries);
// A region of the given rectangles (RDH_RECTANGLES); `lpx` must be null.
HRGN WINAPI ExtCreateRegion(const XFORM* lpx, DWORD nCount, const RGNDATA* lpData);
// NULLREGION, SIMPLEREGION, COMPLEXREGION or RGN_ERROR.
int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
// The region's rectangles (disjoint, in bands top to bottom, left to right).
DWORD WINAPI GetRegionData(HRGN hrgn, DWORD nCount, RGNDATA* lpRgnData);
HGDIOBJ WINAPI GetStockObject(int i);
// The previously selected object; for a region, the region kind (a copy of
// it becomes the clip) or RGN_ERROR.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
BOOL WINAPI DeleteObject(HGDIOBJ ho);

// State of a device context.
int WINAPI SetROP2(HDC hdc, int rop2);
int WINAPI SetPolyFillMode(HDC hdc, int mode);
int WINAPI SetGraphicsMode(HDC hdc, int iMode);
// Need GM_ADVANCED; FALSE for a transform that cannot be inverted.
BOOL WINAPI SetWorldTransform(HDC hdc, const XFORM* lpxf);
BOOL WINAPI ModifyWorldTransform(HDC hdc, const XFORM* lpxf, DWORD mode);
BOOL WINAPI GetWorldTransform(HDC hdc, LPXFORM lpxf);
BOOL WINAPI SetMiterLimit(HDC hdc, FLOAT limit, FLOAT* old);
COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
int WINAPI SetBkMode(HDC hdc, int mode);
UINT WINAPI SetTextAlign(HDC hdc, UINT align);

// Saved states of a device context (front_state.cpp). SaveDC answers the
// new level (0 on failure); RestoreDC takes a level, or a negative count
// back from the latest, and drops that state and every later one.
int WINAPI SaveDC(HDC hdc);
BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC);
// Logical units are device pixels moved by the world transform alone: only
// MM_TEXT and a zero viewport and window origin are offered; other requests
// fail (ERROR_INVALID_PARAMETER) rather than draw somewhere else.
#define MM_TEXT 1
int WINAPI SetMapMode(HDC hdc, int iMode);
BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppoint);
// ExtTextOutW without options, rectangle or advances.
BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
// A closed figure through the points, outlined with the pen and filled
// with the brush (inside a path: the figure is added to it).
BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt);
// `csz` polygons, the i-th of asz[i] points (at least 2), filled together
// by the fill mode (SetPolyFillMode) and each outlined.
BOOL WINAPI PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz);


// Clipping, in device pixels; a null region removes the clip.
int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn);
int WINAPI ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode);
// The clip becomes its intersection with the rectangle (logical units,
// its bounding box on the device under a rotating world transform).
int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);

// Lines, curves and shapes (logical units).
BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL WINAPI LineTo(HDC hdc, int x, int y);
BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt);
BOOL WINAPI PolyBezier(HDC hdc, const POINT* apt, DWORD cpt);
BOOL WINAPI PolyBezierTo(HDC hdc, const POINT* apt, DWORD cpt);
BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom);

// Paths: between BeginPath and EndPath the calls above build the path
// instead of drawing; StrokePath, FillPath and StrokeAndFillPath draw it
// and discard it.
BOOL WINAPI BeginPath(HDC hdc);
BOOL WINAPI EndPath(HDC hdc);
BOOL WINAPI CloseFigure(HDC hdc);
BOOL WINAPI AbortPath(HDC hdc);
BOOL WINAPI StrokePath(HDC hdc);
BOOL WINAPI FillPath(HDC hdc);
BOOL WINAPI StrokeAndFillPath(HDC hdc);

// Text at (x, y) in the selected font: glyph positions from the font's
// advances under the font and world transforms (or `lpDx`, logical units
// along the baseline), one DrvTextOut with the glyphs' handles (glyph
// indices for font files, the driver's handles for its device fonts).
BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                        const INT* lpDx);

// --- font files ------------------------------------------------------------------------
// A FONTOBJ over face `faceIndex` (a collection's member) of the TrueType
// or OpenType file at `path` (a host path), as the GDI front hands drivers:
// IFIMETRICS from the font's own tables (face name = full name, family =
// family name), the untouched file for FONTOBJ_pvTrueTypeFontFile,
// FO_TYPE_TRUETYPE for glyf fonts (FO_TYPE_OPENTYPE for CFF ones), and
// 1-bpp glyph images (FO_GLYPHBITS, glyph indices as handles) under
// `transform`, which maps notional units (y down) to device pixels: an
// upright font of s pixels per unit is (s, 0, 0, s). `simulations` may hold
// FO_SIM_BOLD and FO_SIM_ITALIC. Null when the file is not such a font.
FONTOBJ* WINAPI tarn_CreateTrueTypeFontObject(const char* path, ULONG faceIndex, const XFORML* transform,
                                              FLONG simulations);
void WINAPI tarn_DeleteTrueTypeFontObject(FONTOBJ* pfo);

// --- font enumeration ------------------------------------------------------------------------
#define LF_FULLFACESIZE 64
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128
#define FW_NORMAL 400
#define FW_BOLD 700
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50
// TEXTMETRICW::tmPitchAndFamily flags.
#define TMPF_FIXED_PITCH 0x01  // set for variable-pitch fonts
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define TMPF_DEVICE 0x08

typedef struct tagTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;

typedef struct tagENUMLOGFONTW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
} ENUMLOGFONTW, *LPENUMLOGFONTW;

// Called once per font enumerated: its logical font (an ENUMLOGFONTW), its
// metrics, its font type (RASTER/DEVICE/TRUETYPE_FONTTYPE) and the caller's
// value; 0 ends the enumeration.
typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW* lpelf, const TEXTMETRICW* lpntm, DWORD FontType,
                                     LPARAM lParam);

// Enumerates the installed-font table: with no family, the first face of
// each family (one call per family, in table order); with a family, every
// face of that family (compared without regard to case). The answer is the
// callback's last answer, 1 when nothing was enumerated. The table is the
// screen's: a null device context (the screen) and a printer's enumerate
// the same fonts here.
int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR lpszFamily, FONTENUMPROCW lpProc, LPARAM lParam);

// --- measuring text and text in rectangles ---------------------------------------------
// Text measured with the selected font as ExtTextOutW places it (logical
// units, before the font's escapement turns it): the advances of the
// characters and the font's cell height.
BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
// The selected font's metrics (logical units). Only the sizes, the weight,
// the slant and the pitch are filled; the character range is the Unicode
// plane's.
BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
// The family name of the face the selected font is realised with (the
// font mapper's choice for a face that is not installed), cut to `c`
// characters with its terminator; the characters copied, terminator
// included, or with no buffer the size needed. 0 on failure.
int WINAPI GetTextFaceW(HDC hdc, int c, LPWSTR lpName);

// Text in a rectangle. On Windows this is the window manager's call; here
// only printer device contexts draw, so the GDI front makes it. Lines break
// at line feeds (and, with DT_WORDBREAK, at spaces where a line would be
// wider than the rectangle); each line is as high as the font's cell. One
// line (DT_SINGLELINE) may be centred or put at the bottom (DT_VCENTER,
// DT_BOTTOM). Text is clipped to the rectangle unless DT_NOCLIP. Without
// DT_NOPREFIX an ampersand is dropped ("&&" shows one; the marked character
// is not underlined). Tabs are not expanded. DT_CALCRECT draws nothing and
// sets the rectangle's right and bottom to the text's extent. Answers the
// text's height, 0 on failure.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);

// --- memory device contexts and bitmaps ---------------------------------------------------
// A memory device context (CreateCompatibleDC) draws into the bitmap
// selected into it, pixel by pixel, as the display driver of a screen
// would: its first bitmap is a stock 1 x 1 monochrome one. Blits between
// memory device contexts convert colours as GDI does: a monochrome source
// gives the destination's text colour for 0 bits and its background colour
// for 1 bits; a colour source becomes monochrome by the source's background
// colour (pixels of exactly that colour become 1, all others 0). Pattern
// brushes of a monochrome bitmap take the text and background colours the
// same way. Raster operations are ROP3 codes applied to the destination's
// pixel values (indexes for bitmaps with colour tables). Stretching picks
// the nearest source pixel (COLORONCOLOR); nothing is anti-aliased.
typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP, *LPBITMAP;

typedef struct tagDIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
} DIBSECTION;

typedef struct tagLOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
} LOGPEN;

// CreateDIBitmap's flag: set the new bitmap's pixels from the DIB.
#define CBM_INIT 0x04L
// Colours that name an entry of the selected palette, or an RGB colour
// matched in it.
#define PALETTEINDEX(i) ((COLORREF)(0x01000000 | (DWORD)(WORD)(i)))
#define PALETTERGB(r, g, b) (0x02000000 | RGB(r, g, b))
// GetCurrentObject kinds.
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
// SetLayout: LAYOUT_RTL mirrors the x axis (x = 0 is the right edge);
// with LAYOUT_BITMAPORIENTATIONPRESERVED, bitmaps blitted in are not
// mirrored themselves.
#define LAYOUT_RTL 0x00000001
#define LAYOUT_BITMAPORIENTATIONPRESERVED 0x00000008
#define GDI_ERROR 0xFFFFFFFFu
// Stretch modes.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define HALFTONE 4

// A device-dependent bitmap: monochrome (one plane, one bit a pixel) or of
// 4, 8, 16, 24 or 32 bits; `lpBits` (rows top first, each padded to 16
// bits) sets its pixels, null leaves them zero.
HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);
// A device-dependent bitmap in the format of the device context: its
// selected bitmap's for a memory device context (monochrome for a new one),
// 32 bits for the screen or a printer.
HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// A bitmap as CreateCompatibleBitmap makes it, of the header's size (a 1-bit
// header gives a monochrome bitmap), its pixels set from the DIB with
// CBM_INIT.
HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits,
                              const BITMAPINFO* pbmi, UINT iUsage);
// BITMAP (or, given room, DIBSECTION for a DIB section) of a bitmap,
// LOGBRUSH of a brush, LOGPEN of a pen, LOGFONTW of a font, the WORD number
// of entries of a palette. The bytes written; with no buffer, the bytes
// needed. 0 for an unknown handle.
int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv);
// A bitmap's rows in the DIB format of `lpbmi` (1 to 32 bits, BI_RGB, rows
// bottom-up for a positive height; `start` counts scan lines from the
// first row that order gives). With lpvBits null only the header (a zero
// bit count asks for the bitmap's own) and the colour table are filled.
// The number of rows copied, 0 on failure.
int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, BITMAPINFO* lpbmi, UINT usage);
// Sets `cLines` rows of a bitmap from a DIB's rows (starting at scan line
// `start`, counted as GetDIBits counts), colours converted. The rows set.
int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits, const BITMAPINFO* lpbmi,
                     UINT ColorUse);
// Draws a DIB's rows (`cLines` scan lines from `StartScan`) unscaled into a
// memory device context, or on a printer's page through the driver (the
// part of the rectangle the rows hold). The rows given; 0 on failure.
int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                             UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse);
// BitBlt with scaling (a negative width or height mirrors).
BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                       int wSrc, int hSrc, DWORD rop);
int WINAPI SetStretchBltMode(HDC hdc, int mode);
// Fills the rectangle (its right and bottom edges excluded) with the brush,
// or with the system colour `(HBRUSH)(COLOR_x + 1)`.
int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
// A solid brush of a system colour; never deleted.
HBRUSH WINAPI GetSysColorBrush(int nIndex);
// One pixel of a memory device context's bitmap: SetPixel answers the
// colour it could set, GetPixel the pixel's colour; CLR_INVALID outside the
// bitmap.
COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color);
COLORREF WINAPI GetPixel(HDC hdc, int x, int y);
COLORREF WINAPI GetTextColor(HDC hdc);
COLORREF WINAPI GetBkColor(HDC hdc);
int WINAPI GetBkMode(HDC hdc);
HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type);
// The palette PALETTEINDEX colours and DIB_PAL_COLORS tables refer to; the
// previous one (the stock DEFAULT_PALETTE at first). Memory device contexts
// only.
HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd);
// The number of the selected palette's entries (there is no hardware
// palette to map them into); GDI_ERROR for an unknown device context.
UINT WINAPI RealizePalette(HDC hdc);
// The index of the palette's entry nearest the colour (the first of
// equals); CLR_INVALID for a handle that is no palette.
UINT WINAPI GetNearestPaletteIndex(HPALETTE h, COLORREF color);
// The smallest rectangle (logical) around what a memory device context may
// draw on: its bitmap, its view and its clip; the region kind
// (NULLREGION, SIMPLEREGION, COMPLEXREGION) or RGN_ERROR.
int WINAPI GetClipBox(HDC hdc, LPRECT lprect);
// Memory device contexts: where logical (0, 0) lies, and moving it.
BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppoint);
BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
// The previous layout, GDI_ERROR on failure.
DWORD WINAPI SetLayout(HDC hdc, DWORD l);
DWORD WINAPI GetLayout(HDC hdc);
// The screen (GetDC(NULL), tarnplat/winuser_gdi.h): 32 bits a pixel, 96
// pixels an inch, of the size below; nothing drawn on it is kept, as no
// screen shows it.
#define TARN_SCREEN_WIDTH 1280
#define TARN_SCREEN_HEIGHT 1024
#define TARN_SCREEN_DPI 96
// The screen's font: memory device contexts write with it when no
// installed font answers a request (TARN_SCREEN_FONT_VARIABLE, a test switch
// read only in a build with the tests, may name another TrueType file);
// window pictures write with it too.
#define TARN_SCREEN_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#define TARN_SCREEN_FONT_VARIABLE "TARN_SNAPSHOT_FONT"
// The screen font's family (a request for it that no installed font
// answers gets the screen's font), and the em height in pixels of windows'
// text: the dialog font (DEFAULT_GUI_FONT) is that family at that size.
#define TARN_SCREEN_FONT_FAMILY u"DejaVu Sans"
#define TARN_SCREEN_TEXT_PIXELS 11
HDC WINAPI tarn_GetScreenDc(void);

// Windows drawn into a picture (the window model's snapshots): each
// window's client area at `origin` on the picture's bitmap, its drawing
// kept inside `clip` (picture pixels), `size` its client size, `mirrored`
// for a right-to-left window (its device contexts have LAYOUT_RTL).
struct TarnWindowView {
  HWND window;
  POINT origin;
  RECT clip;
  SIZE size;
  BOOL mirrored;
};
// Replaces the views the window model's device contexts (GetDC(hwnd),
// BeginPaint) draw through; no views: windows draw into bitmaps of their
// own that nothing keeps. The views are copied; the bitmap must live until
// they are replaced.
BOOL WINAPI tarn_SetWindowViews(HBITMAP picture, const TarnWindowView* views, ULONG count);
// The window's view and the picture; FALSE when no view has the window.
BOOL WINAPI tarn_GetWindowView(HWND window, TarnWindowView* view, HBITMAP* picture);
// A memory device context of a view of the picture (logical (0, 0) at the
// view's origin, drawing kept inside its clip), or with a null picture
// over a new 32-bit bitmap of the view's size that goes with it.
HDC WINAPI tarn_CreateViewDc(HBITMAP picture, const TarnWindowView* view);
// Deletes a device context tarn_CreateViewDc made (TRUE for the screen's,
// which stays); FALSE for any other.
BOOL WINAPI tarn_ReleaseViewDc(HDC hdc);

// --- stand-in views, for hosts and tests ------------------------------------------------
struct TarnDcInfo {
  HMODULE driver;        // the loaded graphics driver
  DHPDEV pdev;           // the driver's PDEV of the device context
  HSURF surface;         // its device surface, null when none
  HANDLE printer;        // the printer handle the PDEV was enabled with
  DWORD jobId;           // the running spooler job, 0 when none
  GDIINFO gdiInfo;       // as the driver filled it
  DEVINFO devInfo;
  BOOL inDocument;       // between StartDoc and EndDoc/AbortDoc
  BOOL inPage;           // between StartPage and EndPage
};
BOOL WINAPI tarn_GetDcInfo(HDC hdc, TarnDcInfo* info);
#define TARN_DDI_CALL_ENABLE_DRIVER 0xFFFF0000u   // DrvEnableDriver
#define TARN_DDI_CALL_DISABLE_DRIVER 0xFFFF0001u  // DrvDisableDriver
// Records every DDI call the front makes (by DRVFN index, in order, and the
// two exported entries by the values below) until tarn_StopRecordingDdiCalls,
// which copies up to `capacity` of them, forgets them and answers how many
// were recorded.
void WINAPI tarn_StartRecordingDdiCalls(void);
ULONG WINAPI tarn_StopRecordingDdiCalls(ULONG* indexes, ULONG capacity);

}  // extern "C"
