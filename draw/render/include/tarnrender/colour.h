// Page colour scans, the colour conversion of pens and brushes, and the
// pattern setters behind img_SelectBrush (the shared entry points are in
// render.h).
#pragma once

#include <cstdint>

#include "tarnrender/render.h"

namespace tarnrender {
// What a scan found (the page colour flag holds the last one).
inline constexpr std::uint32_t kScanColour = 1;     // a colour was found
inline constexpr std::uint32_t kScanExactGray = 2;  // every pixel is an exact gray
inline constexpr std::uint32_t kScanNearGray = 3;   // every pixel is gray within tolerance
inline constexpr std::uint32_t kScanNotExamined = 4;
// How a scan tests a pixel.
inline constexpr int kScanExact = 1;     // three equal bytes
inline constexpr int kScanTolerant = 2;  // clr_IsGray
// Image kinds of clr_TrackColour.
inline constexpr int kTrackRgb = 4;       // three-byte pixels, 24 bits
inline constexpr int kTrackIndexed = 11;  // 1, 4 or 8 bits with a palette of three-byte entries
// clr_ColourTableAddImage's colour flag.
inline constexpr int kPixelsGray = 0;    // 24-bit rows hold one gray byte a pixel
inline constexpr int kPixelsColour = 1;  // three-byte pixels or a colour palette
// Results of the colour conversions.
inline constexpr int kConvertedRgb = 1;   // three bytes a pixel
inline constexpr int kConvertedGray = 2;  // one byte a pixel
// Background modes of the pattern setters.
inline constexpr int kPatternOpaque = 1;
inline constexpr int kPatternTransparent = 2;
// path_PatternScale kinds.
inline constexpr int kPatternHatch = 0;
inline constexpr int kPatternBrush = 1;
inline constexpr int kPatternFixed = 2;
}  // namespace tarnrender

// --- scans and the colour table -----------------------------------------------------------------
// Rows of three-byte pixels (no padding): kScanColour at the first pixel that
// fails the mode's gray test, else kScanExactGray (exact) or kScanNearGray
// (tolerant), also for no rows; kScanNotExamined for another mode.
int clr_ScanRgbRows(const BYTE* pixels, ULONG width, ULONG rows, int mode);
// Rows of 1-, 4- or 8-bit indices, (width x bits + 7) / 8 bytes each, over a
// palette of `entries` three-byte entries. A palette of grays answers without
// reading a pixel; an index past the palette has no known colour and counts
// as a colour. kScanNotExamined for other pixel sizes or modes.
int clr_ScanIndexedRows(const BYTE* pixels, ULONG width, ULONG rows, int bitsPerPixel, const BYTE* palette,
                        ULONG entries, int mode);
// The previous result when it is kScanExactGray, or kScanColour with
// `keepColour`; else the exact scan of 24-bit pixels; -1 for other data.
int clr_RecheckRgbRows(int previous, int keepColour, const BYTE* pixels, ULONG width, ULONG rows, int bitsPerPixel);
// gray = (77 R + 151 G + 28 B) >> 8 for each pixel (blue first).
void clr_RgbToGrayRows(const BYTE* pixels, BYTE* out, ULONG width, ULONG rows);
// Records the colour of every pixel (rows without padding; 1-bit rows bit 7
// first, 4-bit rows high nibble first; 24-bit rows three bytes a pixel, or
// one gray byte with kPixelsGray) in an enabled table, over a palette of
// `entries` three-byte entries for 1, 4 and 8 bits. An index past the
// palette is a colour the table cannot know: the table stops. 0, or -1 for
// missing data, a disabled table or another pixel size.
int clr_ColourTableAddImage(ColourTable* table, const BYTE* rows, ULONG width, ULONG height, int bitsPerPixel,
                            int colourFlag, const BYTE* palette, ULONG entries);
// For an unsettled page: 1 when automatic colour detection is off; 0
// otherwise (also for a settled page).
int job_IsColourDetectOff(const DriverPdev* pdev);

// --- colour conversion of pens, brushes and patterns ------------------------------------------------
// Tracks `width` x `height` three-byte pixels for the page colour, then
// converts them for a text (textFlag 1) or graphics object: kConvertedRgb,
// kConvertedGray, or 0 on failure.
int clr_ConvertBrushColours(DriverPdev* pdev, std::uint32_t* pageColourFlag, ColourState* state, const BYTE* pixels,
                            ULONG width, ULONG height, BYTE* out, int textFlag);
// The per-object steps of a text (graphicsFlag 0) or graphics object over
// three-byte pixels: the gray conversion of gray objects and the black and
// white threshold. `scanFlag` keeps a page colour flag that says colour
// instead of scanning again. kConvertedRgb, kConvertedGray, or -1.
int clr_ConvertGraphicsColours(ColourState* state, std::uint32_t* pageColourFlag, DriverPdev* pdev, const BYTE* pixels,
                               BYTE* out, ULONG width, ULONG height, int graphicsFlag, int scanFlag);
// Every pixel that is not white becomes black (three bytes, or one with
// `bytesPerPixel` 1).
void clr_ThresholdWhite(BYTE* pixels, std::size_t count, int bytesPerPixel);

// --- patterns ---------------------------------------------------------------------------------
// Pen and/or brush (kind) of a 1-bit pattern: bit 0 the foreground, bit 1
// the background (white with kPatternTransparent), rows padded to 4 bytes;
// uniform patterns become solids. 1 or 0.
int img_SetMonoPattern(DriverPdev* pdev, int kind, int mode, ULONG foreground, ULONG background, const POINTL* origin,
                       ULONG width, ULONG height, const BYTE* bits, int hatch);
// The scale of raster patterns of a kind (tarnrender::kPattern*); 0 when the
// resolution settings cannot give one.
int path_PatternScale(DriverPdev* pdev, int kind);
