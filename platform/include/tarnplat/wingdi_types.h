// Fixed-layout GDI records that the driver stores and exchanges.
#pragma once

#include "tarnplat/wintypes.h"

// Sizes and rectangles in 32-bit device units (spooler forms, the DDI).
typedef struct _SIZEL {
  LONG cx;
  LONG cy;
} SIZEL, *PSIZEL, *LPSIZEL;

typedef struct _RECTL {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECTL, *PRECTL, *LPRECTL;
// LONG must be exactly 32 bits for this to hold: two make 8 bytes and four make 16. A 64-bit LONG
// would double both sizes and stop the build here.
static_assert(sizeof(SIZEL) == 8 && sizeof(RECTL) == 16, "SIZEL/RECTL layout");

// Points and rectangles of GDI and of windows.
typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *LPPOINT;

// Same members in the same order as RECTL, yet a separate type: a RECTL* doesn't convert to a
// RECT* without a cast.
typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *LPRECT;

// Extents of text and of windows.
typedef struct tagSIZE {
  LONG cx;
  LONG cy;
} SIZE, *LPSIZE;

typedef DWORD COLORREF;
// Red lands in the low byte and blue in the third, so RGB(0x12, 0x34, 0x56) gives 0x00563412. The
// BYTE casts keep only the low eight bits of each argument: 256 becomes 0 instead of spilling into
// the next colour.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))

// GDI object handles (windows carry fonts, brushes and icons too).
typedef void* HGDIOBJ;
// These handle types are all plain void*, so the compiler accepts a brush where a font is
// expected; callers must keep them apart.
typedef HGDIOBJ HPEN;
typedef HGDIOBJ HBRUSH;
typedef HGDIOBJ HFONT;
typedef HGDIOBJ HRGN;

// Counts of characters, not bytes: an array of 32 WCHARs takes 64 bytes.
#define CCHDEVICENAME 32
#define CCHFORMNAME 32
#define LF_FACESIZE 32

// DEVMODEW, printer view of the header (220 bytes). The display-only members
// share storage with the printer ones in the system record; only the printer
// members are named here, the rest keep their bytes.
#pragma pack(push, 2)
struct DEVMODEW {
  WCHAR dmDeviceName[CCHDEVICENAME];  // 0
  WORD dmSpecVersion;                 // 64
  WORD dmDriverVersion;               // 66
  // Covers the public part only; the dmDriverExtra bytes of private driver data follow it, so a
  // whole record takes dmSize + dmDriverExtra bytes.
  WORD dmSize;                        // 68
  WORD dmDriverExtra;                 // 70
  // The DM_ bits set here tell which of the members below hold meaningful values.
  DWORD dmFields;                     // 72
  SHORT dmOrientation;                // 76
  SHORT dmPaperSize;                  // 78
  SHORT dmPaperLength;                // 80
  SHORT dmPaperWidth;                 // 82
  SHORT dmScale;                      // 84
  SHORT dmCopies;                     // 86
  SHORT dmDefaultSource;              // 88
  SHORT dmPrintQuality;               // 90
  SHORT dmColor;                      // 92
  SHORT dmDuplex;                     // 94
  SHORT dmYResolution;                // 96
  SHORT dmTTOption;                   // 98
  SHORT dmCollate;                    // 100
  WCHAR dmFormName[CCHFORMNAME];      // 102
  // The form name ends at 102 + 64 = 166, and this WORD brings the next DWORD to 168. Each DWORD
  // here falls on a multiple of 4, so the 2-byte packing adds no shift, but it lowers the
  // alignment of the whole record to 2.
  WORD dmLogPixels;                   // 166
  DWORD dmBitsPerPel;                 // 168
  DWORD dmPelsWidth;                  // 172
  DWORD dmPelsHeight;                 // 176
  DWORD dmNup;                        // 180 (dmDisplayFlags)
  DWORD dmDisplayFrequency;           // 184
  DWORD dmICMMethod;                  // 188
  DWORD dmICMIntent;                  // 192
  DWORD dmMediaType;                  // 196
  DWORD dmDitherType;                 // 200
  DWORD dmReserved1;                  // 204
  DWORD dmReserved2;                  // 208
  DWORD dmPanningWidth;               // 212
  DWORD dmPanningHeight;              // 216
};
#pragma pack(pop)
typedef DEVMODEW* PDEVMODEW;
typedef DEVMODEW* LPDEVMODEW;
static_assert(sizeof(DEVMODEW) == 220, "DEVMODEW is 220 bytes");
// The size check alone would miss two swapped members of equal width; these offsets pin members
// along the record.
static_assert(offsetof(DEVMODEW, dmFields) == 72 && offsetof(DEVMODEW, dmPrintQuality) == 90 &&
                  offsetof(DEVMODEW, dmYResolution) == 96 && offsetof(DEVMODEW, dmFormName) == 102 &&
                  offsetof(DEVMODEW, dmICMMethod) == 188 && offsetof(DEVMODEW, dmDitherType) == 200,
              "DEVMODEW offsets");

// Five LONGs (20 bytes) and eight BYTEs reach offset 28 without padding; 32 WCHARs then make 92.
struct LOGFONTW {
  LONG lfHeight;          // 0
  LONG lfWidth;           // 4
  LONG lfEscapement;      // 8
  LONG lfOrientation;     // 12
  LONG lfWeight;          // 16
  BYTE lfItalic;          // 20
  BYTE lfUnderline;       // 21
  BYTE lfStrikeOut;       // 22
  BYTE lfCharSet;         // 23
  BYTE lfOutPrecision;    // 24
  BYTE lfClipPrecision;   // 25
  BYTE lfQuality;         // 26
  BYTE lfPitchAndFamily;  // 27
  WCHAR lfFaceName[LF_FACESIZE];  // 28
};
static_assert(sizeof(LOGFONTW) == 92 && offsetof(LOGFONTW, lfFaceName) == 28, "LOGFONTW layout");

// The first 28 bytes match LOGFONTW; only the face name differs, 32 bytes instead of 64. A name
// that fits there may not fit here once converted to a multi-byte code page.
struct LOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTA) == 60, "LOGFONTA layout");

// dmFields bits.
#define DM_ORIENTATION 0x00000001L
#define DM_PAPERSIZE 0x00000002L
#define DM_PAPERLENGTH 0x00000004L
#define DM_PAPERWIDTH 0x00000008L
#define DM_SCALE 0x00000010L
#define DM_COPIES 0x00000100L
#define DM_DEFAULTSOURCE 0x00000200L
#define DM_PRINTQUALITY 0x00000400L
#define DM_COLOR 0x00000800L
#define DM_DUPLEX 0x00001000L
#define DM_YRESOLUTION 0x00002000L
#define DM_TTOPTION 0x00004000L
#define DM_COLLATE 0x00008000L
#define DM_FORMNAME 0x00010000L
// Out of numeric order: this bit lies between DM_SCALE and DM_COPIES.
#define DM_NUP 0x00000040L
#define DM_ICMMETHOD 0x00800000L
#define DM_ICMINTENT 0x01000000L
#define DM_MEDIATYPE 0x02000000L
#define DM_DITHERTYPE 0x04000000L
// A value for dmSpecVersion, not a dmFields bit. Used as a mask it would select DM_PRINTQUALITY
// and DM_ORIENTATION (0x400 + 0x1).
#define DM_SPECVERSION 0x0401

// Capability indexes of DeviceCapabilities (DrvDeviceCapabilities).
#define DC_FIELDS 1
#define DC_PAPERS 2
#define DC_PAPERSIZE 3
#define DC_MINEXTENT 4
#define DC_MAXEXTENT 5
#define DC_BINS 6
#define DC_DUPLEX 7
#define DC_SIZE 8
#define DC_EXTRA 9
#define DC_VERSION 10
#define DC_DRIVER 11
#define DC_BINNAMES 12
#define DC_ENUMRESOLUTIONS 13
#define DC_FILEDEPENDENCIES 14
#define DC_TRUETYPE 15
#define DC_PAPERNAMES 16
#define DC_ORIENTATION 17
#define DC_COPIES 18
#define DC_BINADJUST 19
// The indexes have gaps from here on (20, 21, 23 to 25 and 28), so a table indexed by them needs
// empty slots.
#define DC_COLLATE 22
#define DC_PRINTRATE 26
#define DC_PRINTRATEUNIT 27
#define DC_MEDIAREADY 29
#define DC_STAPLE 30
#define DC_PRINTRATEPPM 31
#define DC_COLORDEVICE 32

// DC_TRUETYPE answer bits.
#define DCTT_BITMAP 0x00000001L
#define DCTT_DOWNLOAD 0x00000002L
#define DCTT_SUBDEV 0x00000004L

// DC_PRINTRATEUNIT answers.
#define PRINTRATEUNIT_PPM 1
// Plain numbers, not bits: 3 means PRINTRATEUNIT_LPM, not the first two combined.
#define PRINTRATEUNIT_CPS 2
#define PRINTRATEUNIT_LPM 3
#define PRINTRATEUNIT_IPM 4

// Values of dmTTOption, dmColor, dmICMMethod and dmDefaultSource.
#define DMTT_BITMAP 1
#define DMTT_DOWNLOAD 2
// The DMTT_ values count 1, 2, 3 while the DCTT_ bits go 1, 2, 4, so the two sets aren't
// interchangeable: 3 read as DCTT_ bits would mean bitmap plus download.
#define DMTT_SUBDEV 3
// Monochrome is non-zero, so dmColor must be compared with these values and not tested as a truth
// value. The same goes for DMICMMETHOD_NONE.
#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2
#define DMICMMETHOD_NONE 1
#define DMICMMETHOD_SYSTEM 2
#define DMBIN_FORMSOURCE 15
