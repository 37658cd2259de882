// Realised brushes: what DrvRealizeBrush keeps of a hatch or pattern brush,
// and the hatch and colour-pattern setters img_SelectBrush uses for them.
#pragma once

#include <cstdint>

#include "tarnrender/render.h"

namespace tarnrender {
// Brush kinds below this are the engine's hatch styles (horizontal,
// vertical, forward diagonal, backward diagonal, cross, diagonal cross).
inline constexpr std::uint32_t kHatchStyles = 6;
// Hatch patterns: 16 x 16 pixels, rows of 4 bytes.
inline constexpr std::uint32_t kHatchSize = 16;
}  // namespace tarnrender

// The block a realised brush lives in (BRUSHOBJ_pvAllocRbrush, owned by the
// engine): this record, the pattern rows (top row first, each padded to a
// multiple of 4 bytes), then the palette. Hatches keep no rows.
struct RealizedBrush {
  std::uint32_t width;
  std::uint32_t height;
  // BMF_1BPP, BMF_4BPP, BMF_8BPP, or BMF_24BPP for 16-, 24- and 32-bit
  // patterns, which are kept as three bytes a pixel (blue, green, red).
  std::uint32_t format;
  std::uint16_t flags;  // the pattern bitmap's, with BMF_TOPDOWN set
  std::uint32_t paletteEntries;
  std::uint32_t paletteOffset;  // from the record's start; 32-bit device colours
  std::uint32_t kind;           // a hatch style (below kHatchStyles) or a pattern
  std::uint32_t rowBytes;       // of the kept rows; 0 for a hatch
};

// The kept pattern rows and palette of a realised brush.
const BYTE* img_RealizedRows(const RealizedBrush* brush);
const ULONG* img_RealizedPalette(const RealizedBrush* brush);

// The rows of a hatch style's pattern (kHatchSize rows of 4 bytes; a set bit
// is background, a clear one the hatch line); null for another style.
const BYTE* img_HatchPattern(std::uint32_t style);

// A hatch of `style` as a 1-bit pattern of the two colours; 1 or 0.
int img_SetHatch(DriverPdev* pdev, int kind, int mode, ULONG foreground, ULONG background, const POINTL* origin,
                 std::uint32_t style);
// A realised pattern of 4, 8 or 24 bits (or a 1-bit one with its own
// palette) as a colour raster pattern, or a solid colour when it has only
// one; 1 or 0.
int img_SetColourPattern(DriverPdev* pdev, int kind, const POINTL* origin, const RealizedBrush* brush);

// Shared with the mono patterns: the engine's three bytes of a colour
// (blue, green, red), and a pattern's size on the page (false when it has
// none or does not fit the attribute).
void img_ColourBytes(ULONG colour, BYTE* out);
// Paint and source transfer modes (xlenum::kOpaque or kTransparent); 1 or 0.
int img_SetTransferModes(DriverPdev* pdev, std::uint8_t mode);
bool img_PatternDestinationSize(DriverPdev* pdev, ULONG width, ULONG height, int hatch, std::uint16_t* w,
                                std::uint16_t* h);
