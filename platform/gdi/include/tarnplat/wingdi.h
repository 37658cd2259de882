// The application side of GDI for printer device contexts: a front that
// loads the printer's graphics driver and drives it through its DDI table in
// the order the graphics engine does (tarnplat/winddi.h). Only what printing
// applications and the print host use is here; there is no display.
#pragma once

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
// (DrvDisableDriver) and unloads it; closes the printer.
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
