// The device-driver interface between the graphics engine and a printer
// graphics driver: the records the engine and the driver exchange, the
// function indexes of the driver's table, the capability and hook bits, and
// the engine services a driver calls (Eng*). Records are laid out as on
// 64-bit Windows; their sizes are checked below.
//
// Engine objects (surfaces, palettes, glyph sets, the engine's devices) are
// handles to self-describing records in process memory: every copy of the
// platform in a process (the host's and each driver's) reads and frees them
// alike, and refuses a handle of another kind or one already deleted.
#pragma once

#include <cstddef>

#include "tarnplat/wingdi_types.h"
#include "tarnplat/wintypes.h"

typedef struct _POINTL {
  LONG x;
  LONG y;
} POINTL, *PPOINTL;

typedef ULONG FLONG;
typedef LONG LDECI4;
typedef LONG FIX;
typedef FLOAT FLOATL;  // user-mode drivers see engine floats as floats
typedef void* HSURF;
typedef void* DHSURF;
typedef void* DHPDEV;
typedef void* HDEV;
typedef void* HPALETTE;
typedef void* HBITMAP;
typedef void* HDC;
typedef ULONG ROP4;
typedef ULONG MIX;
typedef ULONG HGLYPH;
typedef LONG_PTR (*PFN)();

// Font records the engine and driver exchange (tarnplat/winddi_objects.h).
typedef struct _IFIMETRICS IFIMETRICS, *PIFIMETRICS;
typedef struct _GLYPHDATA GLYPHDATA;
typedef struct _GLYPHPOS GLYPHPOS;

typedef union _FLOAT_LONG {
  FLOATL e;
  LONG l;
} FLOAT_LONG, *PFLOAT_LONG;

// --- driver enable --------------------------------------------------------------
#define DDI_DRIVER_VERSION_NT4 0x00020000
#define DDI_DRIVER_VERSION_NT5 0x00030000
#define DRVQUERY_USERMODE 1

typedef struct _DRVFN {
  ULONG iFunc;
  PFN pfn;
} DRVFN, *PDRVFN;

typedef struct _DRVENABLEDATA {
  ULONG iDriverVersion;
  ULONG c;
  DRVFN* pdrvfn;
} DRVENABLEDATA, *PDRVENABLEDATA;

// Function indexes of the driver's table (DRVFN::iFunc).
#define INDEX_DrvEnablePDEV 0L
#define INDEX_DrvCompletePDEV 1L
#define INDEX_DrvDisablePDEV 2L
#define INDEX_DrvEnableSurface 3L
#define INDEX_DrvDisableSurface 4L
#define INDEX_DrvResetPDEV 7L
#define INDEX_DrvDisableDriver 8L
#define INDEX_DrvRealizeBrush 12L
#define INDEX_DrvStrokePath 14L
#define INDEX_DrvFillPath 15L
#define INDEX_DrvStrokeAndFillPath 16L
#define INDEX_DrvBitBlt 18L
#define INDEX_DrvCopyBits 19L
#define INDEX_DrvStretchBlt 20L
#define INDEX_DrvTextOut 23L
#define INDEX_DrvEscape 24L
#define INDEX_DrvQueryFont 26L
#define INDEX_DrvQueryFontTree 27L
#define INDEX_DrvQueryFontData 28L
#define INDEX_DrvSendPage 32L
#define INDEX_DrvStartPage 33L
#define INDEX_DrvEndDoc 34L
#define INDEX_DrvStartDoc 35L
#define INDEX_DrvGetGlyphMode 37L
#define INDEX_DrvQueryAdvanceWidths 53L
#define INDEX_DrvStretchBltROP 69L
#define INDEX_DrvTransparentBlt 74L
#define INDEX_LAST 89L

// --- device description -----------------------------------------------------------
typedef struct _CIECHROMA {
  LDECI4 x;
  LDECI4 y;
  LDECI4 Y;
} CIECHROMA;

typedef struct _COLORINFO {
  CIECHROMA Red;
  CIECHROMA Green;
  CIECHROMA Blue;
  CIECHROMA Cyan;
  CIECHROMA Magenta;
  CIECHROMA Yellow;
  CIECHROMA AlignmentWhite;
  LDECI4 RedGamma;
  LDECI4 GreenGamma;
  LDECI4 BlueGamma;
  LDECI4 MagentaInCyanDye;
  LDECI4 YellowInCyanDye;
  LDECI4 CyanInMagentaDye;
  LDECI4 YellowInMagentaDye;
  LDECI4 CyanInYellowDye;
  LDECI4 MagentaInYellowDye;
} COLORINFO, *PCOLORINFO;

typedef struct _GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  ULONG ulHorzSize;
  ULONG ulVertSize;
  ULONG ulHorzRes;
  ULONG ulVertRes;
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulNumColors;
  ULONG flRaster;
  ULONG ulLogPixelsX;
  ULONG ulLogPixelsY;
  ULONG flTextCaps;
  ULONG ulDACRed;
  ULONG ulDACGreen;
  ULONG ulDACBlue;
  ULONG ulAspectX;
  ULONG ulAspectY;
  ULONG ulAspectXY;
  LONG xStyleStep;
  LONG yStyleStep;
  LONG denStyleStep;
  POINTL ptlPhysOffset;
  SIZEL szlPhysSize;
  ULONG ulNumPalReg;
  COLORINFO ciDevice;
  ULONG ulDevicePelsDPI;
  ULONG ulPrimaryOrder;
  ULONG ulHTPatternSize;
  ULONG ulHTOutputFormat;
  ULONG flHTFlags;
  ULONG ulVRefresh;
  ULONG ulBltAlignment;
  ULONG ulPanningHorzRes;
  ULONG ulPanningVertRes;
  ULONG xPanningAlignment;
  ULONG yPanningAlignment;
  ULONG cxHTPat;
  ULONG cyHTPat;
  LPBYTE pHTPatA;
  LPBYTE pHTPatB;
  LPBYTE pHTPatC;
  ULONG flShadeBlend;
  ULONG ulPhysicalPixelCharacteristics;
  ULONG ulPhysicalPixelGamma;
} GDIINFO, *PGDIINFO;

typedef struct _DEVINFO {
  FLONG flGraphicsCaps;
  LOGFONTW lfDefaultFont;
  LOGFONTW lfAnsiVarFont;
  LOGFONTW lfAnsiFixFont;
  ULONG cFonts;
  ULONG iDitherFormat;
  USHORT cxDither;
  USHORT cyDither;
  HPALETTE hpalDefault;
  FLONG flGraphicsCaps2;
} DEVINFO, *PDEVINFO;

#define GDI_DRIVER_VERSION 0x4000
#define DT_RASPRINTER 2

// DEVINFO::flGraphicsCaps.
#define GCAPS_BEZIERS 0x00000001
#define GCAPS_GEOMETRICWIDE 0x00000002
#define GCAPS_ALTERNATEFILL 0x00000004
#define GCAPS_WINDINGFILL 0x00000008
#define GCAPS_HALFTONE 0x00000010
#define GCAPS_COLOR_DITHER 0x00000020
#define GCAPS_HORIZSTRIKE 0x00000040
#define GCAPS_VERTSTRIKE 0x00000080
#define GCAPS_OPAQUERECT 0x00000100
#define GCAPS_VECTORFONT 0x00000200
#define GCAPS_MONO_DITHER 0x00000400
#define GCAPS_ASYNCCHANGE 0x00000800
#define GCAPS_ASYNCMOVE 0x00001000
#define GCAPS_DONTJOURNAL 0x00002000

// GDIINFO::flTextCaps.
#define TC_OP_CHARACTER 0x00000001
#define TC_OP_STROKE 0x00000002
#define TC_CP_STROKE 0x00000004
#define TC_CR_90 0x00000008
#define TC_CR_ANY 0x00000010
#define TC_SF_X_YINDEP 0x00000020
#define TC_SA_DOUBLE 0x00000040
#define TC_SA_INTEGER 0x00000080
#define TC_SA_CONTIN 0x00000100
#define TC_EA_DOUBLE 0x00000200
#define TC_IA_ABLE 0x00000400
#define TC_UA_ABLE 0x00000800
#define TC_SO_ABLE 0x00001000
#define TC_RA_ABLE 0x00002000
#define TC_VA_ABLE 0x00004000

// GDIINFO::flHTFlags.
#define HT_FLAG_SQUARE_DEVICE_PEL 0x00000001
#define HT_FLAG_HAS_BLACK_DYE 0x00000002

// --- surfaces ---------------------------------------------------------------------
#define BMF_1BPP 1L
#define BMF_4BPP 2L
#define BMF_8BPP 3L
#define BMF_16BPP 4L
#define BMF_24BPP 5L
#define BMF_32BPP 6L

#define STYPE_BITMAP 0L
#define STYPE_DEVICE 1L
#define STYPE_DEVBITMAP 3L

// EngCreateBitmap flags (also SURFOBJ::fjBitmap).
#define BMF_TOPDOWN 0x0001
#define BMF_NOZEROINIT 0x0002
#define BMF_DONTCACHE 0x0004
#define BMF_USERMEM 0x0008

// Drawing calls a device surface takes itself (EngAssociateSurface).
#define HOOK_BITBLT 0x00000001
#define HOOK_STRETCHBLT 0x00000002
#define HOOK_PLGBLT 0x00000004
#define HOOK_TEXTOUT 0x00000008
#define HOOK_PAINT 0x00000010
#define HOOK_STROKEPATH 0x00000020
#define HOOK_FILLPATH 0x00000040
#define HOOK_STROKEANDFILLPATH 0x00000080
#define HOOK_LINETO 0x00000100
#define HOOK_COPYBITS 0x00000400
#define HOOK_STRETCHBLTROP 0x00002000
#define HOOK_TRANSPARENTBLT 0x00008000
#define HOOK_ALPHABLEND 0x00010000
#define HOOK_GRADIENTFILL 0x00020000

typedef struct _SURFOBJ {
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;
  HDEV hdev;
  SIZEL sizlBitmap;
  ULONG cjBits;
  PVOID pvBits;
  PVOID pvScan0;
  LONG lDelta;
  ULONG iUniq;
  ULONG iBitmapFormat;
  USHORT iType;
  USHORT fjBitmap;
} SURFOBJ;

// --- drawing objects (the public fields) ----------------------------------------------
typedef struct _CLIPOBJ {
  ULONG iUniq;
  RECTL rclBounds;
  BYTE iDComplexity;
  BYTE iFComplexity;
  BYTE iMode;
  BYTE fjOptions;
} CLIPOBJ;

#define DC_TRIVIAL 0
#define DC_RECT 1
#define DC_COMPLEX 3

typedef struct _BRUSHOBJ {
  ULONG iSolidColor;
  PVOID pvRbrush;
  FLONG flColorType;
} BRUSHOBJ;

typedef struct _PATHOBJ {
  FLONG fl;
  ULONG cCurves;
} PATHOBJ;

typedef struct _STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;
  ULONG ulCharInc;
  RECTL rclBkGround;
  GLYPHPOS* pgp;
  LPWSTR pwszOrg;
} STROBJ;

typedef struct _FONTOBJ {
  ULONG iUniq;
  ULONG iFace;
  ULONG cxMax;
  FLONG flFontType;
  ULONG_PTR iTTUniq;
  ULONG_PTR iFile;
  SIZEL sizLogResPpi;
  ULONG ulStyleSize;
  PVOID pvConsumer;
  PVOID pvProducer;
} FONTOBJ;

typedef struct _XFORMOBJ {
  ULONG ulReserved;
} XFORMOBJ;

// XLATEOBJ::flXlate
#define XO_TRIVIAL 0x00000001
#define XO_TABLE 0x00000002
#define XO_TO_MONO 0x00000004
#define XO_FROM_CMYK 0x00000008

typedef struct _XLATEOBJ {
  ULONG iUniq;
  FLONG flXlate;
  USHORT iSrcType;
  USHORT iDstType;
  ULONG cEntries;
  ULONG* pulXlate;
} XLATEOBJ;

typedef struct _COLORADJUSTMENT {
  WORD caSize;
  WORD caFlags;
  WORD caIlluminantIndex;
  WORD caRedGamma;
  WORD caGreenGamma;
  WORD caBlueGamma;
  WORD caReferenceBlack;
  WORD caReferenceWhite;
  SHORT caContrast;
  SHORT caBrightness;
  SHORT caColorfulness;
  SHORT caRedGreenTint;
} COLORADJUSTMENT;

typedef struct _LINEATTRS {
  FLONG fl;
  ULONG iJoin;
  ULONG iEndCap;
  FLOAT_LONG elWidth;
  FLOATL eMiterLimit;
  ULONG cstyle;
  PFLOAT_LONG pstyle;
  FLOAT_LONG elStyleState;
} LINEATTRS, *PLINEATTRS;

#define LA_GEOMETRIC 0x00000001
#define LA_ALTERNATE 0x00000002
#define LA_STARTGAP 0x00000004
#define LA_STYLED 0x00000008

// Glyph set of EngComputeGlyphSet.
typedef struct _WCRUN {
  WCHAR wcLow;
  USHORT cGlyphs;
  HGLYPH* phg;
} WCRUN;

// FD_GLYPHSET::flAccel: how wide the glyph handles are.
#define GS_UNICODE_HANDLES 0x00000001
#define GS_8BIT_HANDLES 0x00000002
#define GS_16BIT_HANDLES 0x00000004

typedef struct _FD_GLYPHSET {
  ULONG cjThis;  // the bytes of the set with its runs and glyph handles
  FLONG flAccel;
  ULONG cGlyphsSupported;
  ULONG cRuns;
  WCRUN awcrun[1];
} FD_GLYPHSET;

// DrvGetGlyphMode answers.
#define FO_HGLYPHS 0L
#define FO_GLYPHBITS 1L
#define FO_PATHOBJ 2L

// DrvEndDoc flags.
#define ED_ABORTDOC 0x00000001

// Palette kinds of EngCreatePalette.
#define PAL_INDEXED 0x00000001
#define PAL_BITFIELDS 0x00000002
#define PAL_RGB 0x00000004
#define PAL_BGR 0x00000008

static_assert(sizeof(POINTL) == 8, "POINTL layout");
static_assert(sizeof(DRVFN) == 16 && sizeof(DRVENABLEDATA) == 16, "DRVFN/DRVENABLEDATA layout");
static_assert(sizeof(COLORINFO) == 120, "COLORINFO layout");
static_assert(offsetof(GDIINFO, ptlPhysOffset) == 88 && offsetof(GDIINFO, ciDevice) == 108, "GDIINFO layout");
static_assert(offsetof(GDIINFO, pHTPatA) == 280 && sizeof(GDIINFO) == 320, "GDIINFO layout");
static_assert(offsetof(DEVINFO, cFonts) == 280 && offsetof(DEVINFO, hpalDefault) == 296 && sizeof(DEVINFO) == 312,
              "DEVINFO layout");
static_assert(offsetof(SURFOBJ, sizlBitmap) == 32 && offsetof(SURFOBJ, iType) == 76 && sizeof(SURFOBJ) == 80,
              "SURFOBJ layout");
static_assert(offsetof(LINEATTRS, pstyle) == 24 && sizeof(LINEATTRS) == 40, "LINEATTRS layout");

// --- driver entry points ------------------------------------------------------------------
// Standard fill patterns the engine offers a PDEV (DrvEnablePDEV's pattern
// handles); a printer driver leaves them null.
#define HS_DDI_MAX 6

// The driver's entries as the engine calls them: DrvEnableDriver and
// DrvDisableDriver are exported by name, the others come from the DRVFN
// table DrvEnableDriver answers (INDEX_*).
typedef BOOL(WINAPI* PFN_DrvEnableDriver)(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
typedef void(WINAPI* PFN_DrvDisableDriver)(void);
typedef DHPDEV(WINAPI* PFN_DrvEnablePDEV)(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns,
                                          ULONG cjCaps, GDIINFO* pGdiInfo, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                                          LPWSTR pwszDeviceName, HANDLE hDriver);
typedef void(WINAPI* PFN_DrvCompletePDEV)(DHPDEV dhpdev, HDEV hdev);
typedef void(WINAPI* PFN_DrvDisablePDEV)(DHPDEV dhpdev);
typedef BOOL(WINAPI* PFN_DrvResetPDEV)(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
typedef HSURF(WINAPI* PFN_DrvEnableSurface)(DHPDEV dhpdev);
typedef void(WINAPI* PFN_DrvDisableSurface)(DHPDEV dhpdev);
typedef BOOL(WINAPI* PFN_DrvStartDoc)(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
typedef BOOL(WINAPI* PFN_DrvStartPage)(SURFOBJ* pso);
typedef BOOL(WINAPI* PFN_DrvSendPage)(SURFOBJ* pso);
typedef BOOL(WINAPI* PFN_DrvEndDoc)(SURFOBJ* pso, FLONG fl);
typedef ULONG(WINAPI* PFN_DrvEscape)(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);

#include "tarnplat/winddi_objects.h"

// LINEATTRS::iJoin and iEndCap.
#define JOIN_ROUND 0L
#define JOIN_BEVEL 1L
#define JOIN_MITER 2L
#define ENDCAP_ROUND 0L
#define ENDCAP_SQUARE 1L
#define ENDCAP_BUTT 2L

// DrvFillPath/DrvStrokeAndFillPath flOptions: the fill rule.
#define FP_ALTERNATEMODE 1L
#define FP_WINDINGMODE 2L

// DrvQueryAdvanceWidths modes; the widths are USHORTs in 28.4.
#define QAW_GETWIDTHS 0L
#define QAW_GETEASYWIDTHS 1L

// The drawing entries and the device-font queries.
typedef BOOL(WINAPI* PFN_DrvStrokePath)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                        POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
typedef BOOL(WINAPI* PFN_DrvFillPath)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                      MIX mix, FLONG flOptions);
typedef BOOL(WINAPI* PFN_DrvStrokeAndFillPath)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                               BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                               POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
typedef BOOL(WINAPI* PFN_DrvTextOut)(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                     RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                                     MIX mix);
typedef BOOL(WINAPI* PFN_DrvRealizeBrush)(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                                          XLATEOBJ* pxlo, ULONG iHatch);
typedef BOOL(WINAPI* PFN_DrvBitBlt)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                    RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                                    POINTL* pptlBrush, ROP4 rop4);
typedef BOOL(WINAPI* PFN_DrvCopyBits)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                      RECTL* prclDest, POINTL* pptlSrc);
typedef BOOL(WINAPI* PFN_DrvStretchBlt)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                        XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                        RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
typedef BOOL(WINAPI* PFN_DrvStretchBltROP)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                           XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
                                           RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode,
                                           BRUSHOBJ* pbo, DWORD rop4);
typedef BOOL(WINAPI* PFN_DrvTransparentBlt)(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                            RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved);
typedef PIFIMETRICS(WINAPI* PFN_DrvQueryFont)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
typedef PVOID(WINAPI* PFN_DrvQueryFontTree)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid);
typedef LONG(WINAPI* PFN_DrvQueryFontData)(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd,
                                           PVOID pv, ULONG cjSize);
typedef BOOL(WINAPI* PFN_DrvQueryAdvanceWidths)(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg,
                                                PVOID plWidths, ULONG cGlyphs);

// --- engine services -------------------------------------------------------------------
extern "C" {

// A device surface of the given size and format whose drawing the driver does
// itself; `dhsurf` is the driver's own handle for it. Null on failure.
HSURF WINAPI EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
// Ties a surface to the engine's device and says which drawing calls the
// driver takes (HOOK_*). FALSE for an unknown surface or device.
BOOL WINAPI EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
BOOL WINAPI EngDeleteSurface(HSURF hsurf);
// Fills a rectangle of a surface with a colour. The stand-in keeps no pixels:
// it records each erase on the surface (see tarn_GetSurfaceErases).
BOOL WINAPI EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor);
// A palette of one kind (PAL_*): PAL_INDEXED keeps `cColors` colours from
// `pulColors` (zeros when null), PAL_BITFIELDS the three masks, PAL_RGB and
// PAL_BGR nothing. Null (ERROR_INVALID_PARAMETER) for any other mode.
HPALETTE WINAPI EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                 FLONG flBlue);
BOOL WINAPI EngDeletePalette(HPALETTE hpal);
// The glyph set of the single-byte codes `iFirstChar` .. `iFirstChar` +
// `cChars` - 1 (within 0..255) of code page `codePage` (0: the ANSI code
// page): runs of consecutive characters whose glyph handles are the codes
// (GS_8BIT_HANDLES); a code the code page does not define has no glyph, and
// a character two codes share keeps the lower code. One block: `cjThis`
// counts the set, its runs and its handles. Free it with EngFreeGlyphSet.
FD_GLYPHSET* WINAPI EngComputeGlyphSet(INT codePage, INT iFirstChar, INT cChars);
void WINAPI EngFreeGlyphSet(FD_GLYPHSET* glyphSet);
// Resource `iName` of type `iType` of the module `h` (a driver's own, or a
// resource file loaded as data); the address of its bytes, which stay valid
// while the module is loaded, with their size in *pulSize. Null when there is
// no such resource (the last error says why).
PVOID WINAPI EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize);
// The Unicode text of `BytesInUnicodeString` bytes in the engine's ANSI code
// page, at most `MaxBytesInMultiByteString` bytes (no terminator added);
// *BytesInMultiByteString receives the bytes written (may be null). A
// character without an ANSI form becomes the code page's default character.
void WINAPI EngUnicodeToMultiByteN(PCHAR MultiByteString, ULONG MaxBytesInMultiByteString,
                                   PULONG BytesInMultiByteString, PWSTR UnicodeString, ULONG BytesInUnicodeString);

// A bitmap surface of `iFormat` (BMF_1BPP .. BMF_32BPP), `lWidth` bytes a
// row (0: the least whole number of 32-bit words), rows bottom-up (lDelta
// negative, pvScan0 at the top row) unless BMF_TOPDOWN is in `fl`. With `pvBits` the
// caller's pixels are used (they must outlive the surface), else the engine
// allocates them zero-filled. Null (ERROR_INVALID_PARAMETER) for an empty or
// oversized bitmap, an unknown format or a row width too small for it.
HBITMAP WINAPI EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
// The SURFOBJ of a live surface (bitmap or device); null for anything else.
// It stays valid until the surface is deleted.
SURFOBJ* WINAPI EngLockSurface(HSURF hsurf);
void WINAPI EngUnlockSurface(SURFOBJ* pso);

// Colour translation from a source's colours to the device's: a table
// (XO_TABLE), or computed from the source's kind by XLATEOBJ_iXlate.
// Answers 0xFFFFFFFF for an index outside the table.
ULONG WINAPI XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);

// The engine's own blits, for a driver that hands a call back. The stand-in
// cannot draw on a driver's surface: it records each call
// (tarn_GetEngineBlits) and fails it with ERROR_NOT_SUPPORTED, unless a test
// scripts another result with tarn_ScriptEngineBlits.
BOOL WINAPI EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                      ROP4 rop4);
BOOL WINAPI EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                             COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                             POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
BOOL WINAPI EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                              RECTL* prclSrc, ULONG TransColor, ULONG bCalledFromBitBlt);

// --- stand-in views, for hosts and tests -------------------------------------------------
// A surface's description as the engine knows it; FALSE for a handle that is
// not a live surface.
struct TarnSurfaceInfo {
  DHSURF dhsurf;
  SIZEL size;
  ULONG format;
  HDEV hdev;        // null until associated
  FLONG hooks;
  ULONG eraseCount;  // EngEraseSurface calls so far
};
BOOL WINAPI tarn_GetSurfaceInfo(HSURF hsurf, TarnSurfaceInfo* info);
// An engine device of its own, for a host that drives a driver without the
// GDI front (tests of a driver's own code); null without memory.
HDEV WINAPI tarn_CreateEngineDevice(void);
BOOL WINAPI tarn_DeleteEngineDevice(HDEV hdev);
// The erases recorded on a surface, oldest first: up to `capacity` rectangles
// and colours; answers how many were recorded.
ULONG WINAPI tarn_GetSurfaceErases(HSURF hsurf, RECTL* rects, ULONG* colours, ULONG capacity);
// A translation from colours of the kind of a palette (PAL_INDEXED: the
// `count` entries of `colours`, already in the device's colours;
// PAL_BITFIELDS: the three masks, as 16- and 32-bit DIBs have them; PAL_RGB,
// PAL_BGR: 0x00BBGGRR or 0x00RRGGBB) to the device's (PAL_RGB or PAL_BGR).
// Trivial when the source already is the device's kind. Null
// (ERROR_INVALID_PARAMETER) for another kind, a bitfield mask of none or
// more than 16 bits, or an empty table.
XLATEOBJ* WINAPI tarn_CreateXlate(ULONG sourceMode, ULONG count, const ULONG* colours, FLONG red, FLONG green,
                                  FLONG blue, ULONG deviceMode);
void WINAPI tarn_DeleteXlate(XLATEOBJ* pxlo);

// The engine blits recorded in this process (every copy of the platform
// alike), oldest first.
#define TARN_ENGINE_BITBLT 1L
#define TARN_ENGINE_STRETCHBLTROP 2L
#define TARN_ENGINE_TRANSPARENTBLT 3L
struct TarnEngineBlit {
  ULONG call;  // TARN_ENGINE_*
  SURFOBJ* target;
  SURFOBJ* source;
  SURFOBJ* mask;
  CLIPOBJ* clip;
  XLATEOBJ* xlate;
  BRUSHOBJ* brush;
  COLORADJUSTMENT* colourAdjustment;
  // Whether each pointer argument was given, and its value when it was.
  BOOL hasTargetRect, hasSourceRect, hasSourceOrigin, hasMaskOrigin, hasBrushOrigin;
  RECTL targetRect;
  RECTL sourceRect;
  POINTL sourceOrigin;
  POINTL maskOrigin;
  POINTL brushOrigin;  // EngStretchBltROP: the halftone origin
  ULONG rop4;
  ULONG mode;  // EngStretchBltROP: the stretch mode; EngTransparentBlt: the reserved argument
  ULONG transparentColour;
};
// Up to `capacity` recorded calls into `calls` (may be null); answers how
// many are kept (the latest 64 at most).
ULONG WINAPI tarn_GetEngineBlits(TarnEngineBlit* calls, ULONG capacity);
// Forgets the recorded calls; the engine blits answer `result` from now on.
void WINAPI tarn_ScriptEngineBlits(BOOL result);

// The mode of a live palette, 0 for anything else.
ULONG WINAPI tarn_GetPaletteMode(HPALETTE hpal);
// Live engine objects made by every copy of the platform in this process
// (surfaces, palettes, glyph sets and the engine devices of the GDI front's
// PDEVs), for leak checks.
ULONG WINAPI tarn_CountEngineObjects(void);

}  // extern "C"
