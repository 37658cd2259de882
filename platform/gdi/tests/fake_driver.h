// A small printer graphics driver for the front's tests (libgdifakedrv.so in
// a folder of its own). It links its own copy of the platform, makes its
// surface with the engine services, notes every call it gets with its
// arguments, and fails the steps a test names.
#pragma once

#include "tarnplat/winddi.h"
#include "tarnplat/wingdi.h"

// A call the driver got. `index` is the DRVFN index, or
// TARN_DDI_CALL_ENABLE_DRIVER / TARN_DDI_CALL_DISABLE_DRIVER.
struct FakeDriverCall {
  ULONG index;
  DHPDEV pdev;      // the PDEV called (from the SURFOBJ for document calls)
  DHPDEV newPdev;   // DrvResetPDEV: the new PDEV
  HDEV hdev;        // DrvEnablePDEV, DrvCompletePDEV
  HANDLE printer;   // DrvEnablePDEV
  HSURF surface;    // document calls: the SURFOBJ's surface
  DHSURF dhsurf;    // ... and its driver surface
  SIZEL size;       // ... and its size
  USHORT type;      // ... and its type
  ULONG value;      // DrvEnableDriver: engine version; DrvStartDoc: job id; DrvEndDoc: flags; DrvEscape: escape
  WCHAR text[64];   // DrvEnablePDEV: device name; DrvStartDoc: document name
  WCHAR devmodeName[32];  // DrvEnablePDEV: dmDeviceName of the DEVMODE it got ("" for none)
};

// GDIINFO values of the fake's PDEVs; the dots per inch come from the
// DEVMODE's dmPrintQuality when it is positive.
inline constexpr ULONG kFakeDefaultDpi = 600;
inline constexpr ULONG kFakeGdiVersion = 0x5001;
inline constexpr ULONG kFakeHorzSize = 203, kFakeVertSize = 271;  // millimetres
inline constexpr LONG kFakePhysWidth = 5100, kFakePhysHeight = 6600;
inline constexpr LONG kFakeOffsetX = 118, kFakeOffsetY = 97;
inline constexpr ULONG kFakeFonts = 7;
inline constexpr ULONG kFakeEscapeAnswer = 4000;  // DrvEscape answers this plus the escape

// Options of the fake's table.
inline constexpr ULONG kFakeNoEscape = 0x1;  // no DrvEscape entry
inline constexpr ULONG kFakeNoPaths = 0x2;   // no DrvStrokePath, DrvFillPath, DrvStrokeAndFillPath
inline constexpr ULONG kFakeBgrPalette = 0x4;  // a PAL_BGR default palette (colours as 0x00RRGGBB), as printers have

// What a drawing call (DrvStrokePath, DrvFillPath, DrvStrokeAndFillPath,
// DrvTextOut) was handed, read through the engine calls as a driver reads
// it.
inline constexpr ULONG kFakeMaxRuns = 16, kFakeMaxPoints = 128, kFakeMaxRects = 16, kFakeMaxGlyphs = 16;
inline constexpr ULONG kFakeMaxGlyphBytes = 2048;
struct FakeGlyph {
  HGLYPH hg;
  POINTL ptl;        // where the string puts it
  ULONG rendered;    // FONTOBJ_cGetGlyphs(FO_GLYPHBITS) answered 1
  POINTL origin;     // ... its image
  SIZEL size;
  FIX advance;       // GLYPHDATA::fxD
  BYTE bits[kFakeMaxGlyphBytes];
};
struct FakeDrawCall {
  ULONG index;
  // The path: its flags and runs (whole enumeration).
  FLONG pathFlags;
  ULONG runCount;
  FLONG runFlags[kFakeMaxRuns];
  ULONG runPoints[kFakeMaxRuns];
  ULONG pointCount;
  POINTFIX points[kFakeMaxPoints];
  // The clip: complexity, bounds and its rectangles (CD_RIGHTDOWN).
  BYTE clipComplexity;
  RECTL clipBounds;
  ULONG clipCount;
  RECTL clipRects[kFakeMaxRects];
  // Pen, brushes, mix, fill options, the world transform.
  BOOL hasLine;
  LINEATTRS line;  // pstyle not kept
  FLOAT_LONG style[16];
  BOOL hasXform;
  ULONG xformComplexity;
  XFORML xform;
  ULONG strokeColour;  // TARN_NOT_SOLID when no brush
  ULONG fillColour;
  MIX mix;
  FLONG fillOptions;
  // Text.
  ULONG glyphCount;
  FLONG accel;
  RECTL background;
  WCHAR text[kFakeMaxGlyphs + 1];
  FakeGlyph glyphs[kFakeMaxGlyphs];
  FLONG fontType;
  ULONG face;              // FONTOBJ::iFace
  XFORML fontXform;
  WCHAR fontFace[64];      // the IFIMETRICS face name
  ULONG fontFileSize;      // FONTOBJ_pvTrueTypeFontFile
  BOOL hasOpaque;
  RECTL opaque;
  ULONG opaqueColour;
  ULONG extraCount;
  RECTL extra[4];
  // Blits: the target rectangle, the ROP4, whether a source came; the
  // source's format and size, the source rectangle's top left (also the
  // source point), its right and bottom (stretches), and the translated
  // pixel at its top left.
  RECTL target;
  ROP4 rop4;
  BOOL hasSource;
  ULONG sourceFormat;
  SIZEL sourceSize;
  RECTL sourceRect;
  ULONG sourcePixel;
  ULONG stretchMode;
  ULONG transparentColour;  // DrvTransparentBlt
  // The fill brush's realisation, when it is not one colour (asked with
  // BRUSHOBJ_pvGetRbrush; the fake's DrvRealizeBrush keeps these).
  BOOL realised;
  ULONG brushStyle;      // DrvRealizeBrush's iHatch
  ULONG brushFormat;     // the pattern bitmap's
  SIZEL brushSize;
  ULONG brushColours[2];  // XLATEOBJ_iXlate of 0 and 1 (16- to 32-bit patterns: of their first two pixels)
  BYTE brushRow[8];       // the pattern's top row, its first bytes
};

// The fake's device font (face 1 of DrvQueryFont): a fixed-pitch face
// whose glyph handles are the characters plus kFakeHandleBase.
inline constexpr const char16_t* kFakeDeviceFace = u"Fake Courier";
inline constexpr FWORD kFakeDeviceEm = 1000, kFakeDeviceWidth = 600, kFakeDeviceAscent = 800, kFakeDeviceDescent = 200;
inline constexpr HGLYPH kFakeHandleBase = 0x100;

extern "C" {
// Forgets calls, failures and options.
typedef void (*FakeDrv_Reset_fn)();
// Every later call of `index` (a DRVFN index or TARN_DDI_CALL_ENABLE_DRIVER)
// fails with `error` as its last error.
typedef void (*FakeDrv_Fail_fn)(ULONG index, DWORD error);
typedef void (*FakeDrv_SetOptions_fn)(ULONG options);
// The calls so far: copies up to `capacity`, answers how many there were.
typedef ULONG (*FakeDrv_GetCalls_fn)(FakeDriverCall* calls, ULONG capacity);
// PDEVs enabled and not yet disabled.
typedef ULONG (*FakeDrv_LivePdevs_fn)();
// The drawing calls so far, like FakeDrv_GetCalls.
typedef ULONG (*FakeDrv_GetDrawCalls_fn)(FakeDrawCall* calls, ULONG capacity);
}
