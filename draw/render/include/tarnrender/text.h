// Text output and font download: how a glyph run is written (resident font,
// TrueType outlines or bitmaps downloaded for the page), the character
// attributes taken from the font's transform with the driver's own float
// routines, and the list of fonts downloaded during the page.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarndraw/pdev.h"
#include "tarnplat/winddi.h"
#include "tarnrender/device_fonts.h"
#include "tarnrender/truetype.h"

namespace tarnrender {

// How a run's font reaches the printer (the coverage check's kinds for a
// run that leaves the resident font are the same numbers).
inline constexpr int kFontKindDevice = 0;                     // printer-resident
inline constexpr int kFontKindTrueType = kRunDownloadOutline;  // downloaded as TrueType outlines
inline constexpr int kFontKindBitmap = kRunDownloadBitmap;     // downloaded as glyph bitmaps
// No device-font match entry.
inline constexpr std::uint32_t kNoDeviceFont = kNoSubstitute;

// Symbol sets of downloaded fonts (TrueType fonts take the Unicode set that
// resident fonts default to).
inline constexpr std::uint16_t kSymbolSetTrueType = kDefaultSymbolSet;
inline constexpr std::uint16_t kSymbolSetBitmap = 309;

// A face name keeps at most this many ANSI bytes in a font name.
inline constexpr std::size_t kFaceNameBytes = 94;
// The longest font name: a bitmap font's face name, ":" size (8 hex digits),
// ":" angle (4), ":" scale (8), ":BM", ":B", ":I" — 124 bytes. Names are kept
// whole, so two sizes or angles of a long face never share a font.
inline constexpr std::size_t kFontNameBytes = kFaceNameBytes + 9 + 5 + 9 + 3 + 2 + 2;
static_assert(kFontNameBytes == 124);

// Glyph slots of a downloaded font kept inside its record; runs of this many
// glyphs or more get a table of their own.
inline constexpr std::uint32_t kInlineSlots = 1024;
// A font with an inline table takes at most this many glyphs before it is
// removed and downloaded again.
inline constexpr std::uint32_t kInlineSlotLimit = kInlineSlots - 1;
// The character code of a composite glyph's components.
inline constexpr std::uint16_t kComponentCharCode = 0xFFFF;

// Model feature (feature word 0): TrueType characters carry their own
// metrics (character class 1) and the font header leaves hhea and hmtx out.
inline constexpr DWORD kFeatureGlyphMetricsInChars = 0x20000000u;

// Engine flags read by the text body (the STROBJ and FONTOBJ ones are in
// tarnplat/winddi_objects.h).
inline constexpr ULONG kEngineGlyphIndexString = SO_GLYPHINDEX_TEXTOUT;

// Character attributes of a glyph run.
struct TextAttributes {
  std::int16_t angle;  // degrees 0-359
  float scaleX;
  float scaleY;
  float shearX;
  float shearY;
  float boldValue;
  std::uint8_t subMode;      // 1 for a vertical face
  std::uint8_t writingMode;  // 1 for a vertical face
  char fontName[kFontNameBytes + 1];
  float charSize;  // device pixels
  std::uint16_t symbolSet;
};

// One font downloaded during the page.
struct DownloadedFont {
  DownloadedFont* next;
  char name[kFontNameBytes + 1];
  std::uint8_t kind;     // kFontKindTrueType or kFontKindBitmap
  std::uint16_t count;   // slots in use
  std::uint32_t capacity;
  bool separate;         // the slots live in `table`, not `inlineSlots`
  std::uint16_t* table;  // GlobalAlloc'ed when separate
  std::uint16_t inlineSlots[kInlineSlots];
};

}  // namespace tarnrender

// --- the driver's float routines ---------------------------------------------------
// The printer sees the values these give, so they are the driver's own
// (pi as 3.141592), not the C library's.
float txt_VectorLength(float a, float b);
int txt_VectorAngle(float a, float b);
float txt_Sine(float x);
float txt_Cosine(float x);
float txt_SquareRoot(float x);
float txt_ArcTangent(float x);
float txt_ArcSine(float x);
// Angle (degrees), scale X and Y and shear X of a font transform (shear Y
// is always 0).
void txt_DecomposeFontTransform(float m11, float m12, float m21, float m22, int* angle, float* scaleX,
                                float* scaleY, float* shearX);

// --- text body -------------------------------------------------------------------------
int txt_DrawGlyphRun(DriverPdev* pdev, BRUSHOBJ* foreground, ULONG count, GLYPHPOS* glyphs, FONTOBJ* font,
                     STROBJ* text, const WCHAR* chars, MIX mix, int pass);
int txt_SelectTextBrush(DriverPdev* pdev, BRUSHOBJ* foreground, MIX mix, int pass);
// 0 with the kind, the device index and the glyph-index flag; -1 on failure.
int txt_ChooseFontKind(DriverPdev* pdev, FONTOBJ* font, STROBJ* text, int* kind, std::uint32_t* deviceIndex,
                       int* glyphIndexFlag);
// 0, or -1; may turn kind 1 into 2 (vertical faces, fonts that cannot be read).
int txt_PrepareTextAttributes(DriverPdev* pdev, FONTOBJ* font, STROBJ* text, int* kind, std::uint32_t deviceIndex,
                              tarnrender::TextAttributes* attributes, tarnrender::TrueTypeFontTables* tables);
// The run's font name and symbol set; 0, or -1 (no device entry, no face name).
int txt_BuildFontName(DriverPdev* pdev, FONTOBJ* font, int kind, std::uint32_t deviceIndex,
                      tarnrender::TextAttributes* attributes);
int txt_EmitText(DriverPdev* pdev, ULONG count, const std::uint16_t* codes, const GLYPHPOS* glyphs, STROBJ* text,
                 const tarnrender::TextAttributes& attributes);

// --- font download -----------------------------------------------------------------------
// The face name of the font object (IFIMETRICS face), UTF-16; null for none.
const WCHAR* txt_FaceName(FONTOBJ* font);
int txt_LoadTrueTypeTables(DriverPdev* pdev, FONTOBJ* font, const WCHAR* faceName,
                           tarnrender::TrueTypeFontTables* tables);
int txt_DownloadFontHeader(DriverPdev* pdev, FONTOBJ* font, STROBJ* text, ULONG count, int kind,
                           const tarnrender::TextAttributes& attributes, const tarnrender::TrueTypeFontTables* tables);
int txt_DownloadGlyphs(DriverPdev* pdev, FONTOBJ* font, STROBJ* text, ULONG count, const GLYPHPOS* glyphs, int kind,
                       const tarnrender::TextAttributes& attributes, const tarnrender::TrueTypeFontTables* tables,
                       std::uint16_t* ids, const WCHAR* chars);
// The font downloaded under this name, or null.
tarnrender::DownloadedFont* txt_FindDownloadedFont(DriverPdev* pdev, const char* name);
