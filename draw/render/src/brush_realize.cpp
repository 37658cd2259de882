// Realised brushes (DrvRealizeBrush): a hatch keeps its style and the two
// colours of its translation; a pattern keeps its rows, 16- and 32-bit
// pixels translated to the device's three bytes, and its palette. Also the
// hatch patterns and the colour raster patterns img_SelectBrush draws them
// with.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "tarndraw/pdev_settings.h"
#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_writer.h"
#include "tarnrender/brush.h"
#include "tarnrender/colour.h"

using tarnrender::kHatchSize;
using tarnrender::kHatchStyles;
using tarnrender::kSelectBoth;
using tarnrender::kSelectBrush;
using tarnrender::kSelectPen;

namespace {

// Kept rows are padded to this many bytes. OnePattern gives the same number as the pad of an
// indexed pattern, so those rows can be sent straight from the brush.
constexpr std::uint32_t kRowAlign = 4;
constexpr std::uint32_t kKeptPixelBytes = 3;  // 16-, 24- and 32-bit patterns are kept as three bytes
constexpr std::uint32_t kMaxPaletteEntries = 256;
// A realisation must fit the engine's 32-bit block size.
constexpr std::uint64_t kMaxRealization = 0x7FFFFFFF;

// The values are indexes into the table Hatches() builds, and img_RealizeBrush stores the same
// number as the brush's kind, so the order must not change.
enum HatchStyle : std::uint32_t {
  kHorizontal = 0,
  kVertical,
  kForwardDiagonal,
  kBackwardDiagonal,
  kCross,
  kDiagonalCross
};

using HatchRows = std::array<BYTE, kHatchSize * kRowAlign>;

// A hatch line pixel is a clear bit; lines are two pixels wide.
void ClearPixel(HatchRows& rows, std::uint32_t row, std::uint32_t column) {
  // The leftmost pixel is the high bit of its byte: column 10 falls in byte 1 with mask 0x20, so
  // that byte is ANDed with 0xDF.
  rows[row * kRowAlign + column / 8] &= static_cast<BYTE>(~(0x80u >> (column % 8)));
}

// Builds one tile by starting from all bits set and clearing the line pixels. The two cross styles
// simply switch on both of their directions, so they need no case of their own.
HatchRows MakeHatch(std::uint32_t style) {
  HatchRows rows{};
  // Only the first two bytes of a row hold its 16 pixels; the other two are padding and stay zero.
  for (std::uint32_t r = 0; r < kHatchSize; ++r) rows[r * kRowAlign] = rows[r * kRowAlign + 1] = 0xFF;
  const bool horizontal = style == kHorizontal || style == kCross;
  const bool vertical = style == kVertical || style == kCross;
  const bool forward = style == kForwardDiagonal || style == kDiagonalCross;
  const bool backward = style == kBackwardDiagonal || style == kDiagonalCross;
  constexpr std::uint32_t kMiddle = kHatchSize / 2 - 1;  // lines on pixels 7 and 8
  for (std::uint32_t r = 0; r < kHatchSize; ++r) {
    for (std::uint32_t c = 0; c < kHatchSize; ++c) {
      // The remainders wrap a diagonal round the tile's edge so that neighbouring tiles join.
      // Forward, row 15 clears columns 15 and 0; backward, row 0 clears columns 15 and 0, and row
      // 1 clears 14 and 15.
      const bool line = (horizontal && (r == kMiddle || r == kMiddle + 1)) ||
                        (vertical && (c == kMiddle || c == kMiddle + 1)) ||
                        (forward && (c == r || c == (r + 1) % kHatchSize)) ||
                        (backward && (c == kHatchSize - 1 - r || c == (kHatchSize - r) % kHatchSize));
      if (line) ClearPixel(rows, r, c);
    }
  }
  return rows;
}

const std::array<HatchRows, kHatchStyles>& Hatches() {
  // Built once, on the first call, and kept from then on, so the row pointers img_HatchPattern
  // hands out stay valid.
  static const std::array<HatchRows, kHatchStyles> hatches = [] {
    std::array<HatchRows, kHatchStyles> all{};
    for (std::uint32_t style = 0; style < kHatchStyles; ++style) all[style] = MakeHatch(style);
    return all;
  }();
  return hatches;
}

// Bits a pixel of a pattern format; 0 for one a brush cannot have.
std::uint32_t FormatBits(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

// Subtracting in unsigned arithmetic keeps the most negative LONG defined: it gives 0x80000000,
// where negating the signed value would overflow.
std::uint32_t Abs(LONG v) { return v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v); }

// A row of 16- or 32-bit pixels through the translation, as the device's
// three bytes a pixel.
template <class Pixel>
void TranslateRow(const BYTE* in, std::uint32_t width, XLATEOBJ* xlate, BYTE* out) {
  for (std::uint32_t x = 0; x < width; ++x) {
    Pixel v;
    // Copying the bytes avoids reading a pixel through a pointer that may not be aligned for its
    // type.
    std::memcpy(&v, in + sizeof(Pixel) * x, sizeof v);
    img_ColourBytes(XLATEOBJ_iXlate(xlate, v), out + kKeptPixelBytes * x);
  }
}

// Fills the kept rows from the top scan line down. It checks nothing itself: img_RealizeBrush must
// already have shown that the size is positive, that the row step covers a row, and that `rows`
// has room for height times rowBytes.
void CopyRows(const SURFOBJ* pattern, XLATEOBJ* xlate, std::uint32_t sourceBits, std::uint32_t rowBytes,
              BYTE* rows) {
  const std::uint32_t width = static_cast<std::uint32_t>(pattern->sizlBitmap.cx);
  const std::uint32_t height = static_cast<std::uint32_t>(pattern->sizlBitmap.cy);
  const std::uint32_t sourceRow = (width * sourceBits + 7) / 8;
  for (std::uint32_t y = 0; y < height; ++y) {
    // The step is signed, because a bottom-up bitmap has a negative lDelta; the offset therefore
    // has to be computed in a signed type.
    const BYTE* in = static_cast<const BYTE*>(pattern->pvScan0) + static_cast<std::ptrdiff_t>(y) * pattern->lDelta;
    BYTE* out = rows + static_cast<std::size_t>(y) * rowBytes;
    switch (sourceBits) {
      case 16:
        TranslateRow<std::uint16_t>(in, width, xlate, out);
        break;
      case 32:
        TranslateRow<std::uint32_t>(in, width, xlate, out);
        break;
      default:
        // 1, 4, 8 and 24 bits are kept as they are. Only the row's own bytes
        // are read (the bitmap's rows may be packed tighter than ours); the
        // padding stays zero.
        std::memcpy(out, in, sourceRow);
        break;
    }
  }
}

}  // namespace

const BYTE* img_RealizedRows(const RealizedBrush* brush) {
  return reinterpret_cast<const BYTE*>(brush) + sizeof(RealizedBrush);
}

// The palette follows the last row. Rows are multiples of four bytes long, so they do not disturb
// the alignment of the ULONGs behind them.
const ULONG* img_RealizedPalette(const RealizedBrush* brush) {
  return reinterpret_cast<const ULONG*>(reinterpret_cast<const BYTE*>(brush) + brush->paletteOffset);
}

const BYTE* img_HatchPattern(std::uint32_t style) {
  return style < kHatchStyles ? Hatches()[style].data() : nullptr;
}

// Checks sizes first, then allocates one block laid out as record, rows, palette, and fills it.
// Nothing is allocated on a failed check. Only bad arguments set the last error here; the other
// failures just return FALSE.
BOOL img_RealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ*, XLATEOBJ* xlate, ULONG hatch) {
  if (brush == nullptr || target == nullptr || pattern == nullptr || xlate == nullptr ||
      !gd_IsValidPdev(static_cast<const DriverPdev*>(target->dhpdev))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Any hatch number outside the known styles means a pattern brush. For a hatch, width, height
  // and rowBytes stay 0 and the bitmap's pixels are not read, though its format must still be a
  // known one.
  const bool isHatch = hatch < kHatchStyles;
  const std::uint32_t bits = FormatBits(pattern->iBitmapFormat);
  if (bits == 0) return FALSE;
  std::uint32_t rowBytes = 0, width = 0, height = 0;
  if (!isHatch) {
    if (pattern->sizlBitmap.cx <= 0 || pattern->sizlBitmap.cy <= 0 || pattern->pvScan0 == nullptr) return FALSE;
    width = static_cast<std::uint32_t>(pattern->sizlBitmap.cx);
    height = static_cast<std::uint32_t>(pattern->sizlBitmap.cy);
    // A bitmap whose row step cannot hold its rows would be read past them.
    if (static_cast<std::uint64_t>(Abs(pattern->lDelta)) < (static_cast<std::uint64_t>(width) * bits + 7) / 8)
      return FALSE;
    // Formats above 8 bits are sized by what is kept, not by the source. A 16-bit row of 5 pixels
    // takes 120 bits, which rounds up to four 32-bit words, or 16 bytes.
    const std::uint64_t keptBits = static_cast<std::uint64_t>(width) * (bits > 8 ? kKeptPixelBytes * 8 : bits);
    const std::uint64_t row = (keptBits + 31) / 32 * kRowAlign;
    // The product fits 64 bits even for the largest LONG sizes. As height is at least 1, passing
    // this test also means that the row length fits the 32-bit cast below.
    if (row * height > kMaxRealization) return FALSE;
    rowBytes = static_cast<std::uint32_t>(row);
  }
  // A translation without a table gives no palette entries, and its pulXlate is then not touched.
  const bool table = (xlate->flXlate & XO_TABLE) != 0 && xlate->pulXlate != nullptr;
  const std::uint32_t entries = table ? xlate->cEntries : 0;
  const std::uint64_t patternBytes = static_cast<std::uint64_t>(rowBytes) * height;
  const std::uint64_t paletteBytes = static_cast<std::uint64_t>(entries) * sizeof(ULONG);
  const std::uint64_t total = sizeof(RealizedBrush) + patternBytes + paletteBytes;
  // Tested again because the record and the palette add to the rows, and the total is about to be
  // narrowed to a ULONG.
  if (total > kMaxRealization) return FALSE;
  auto* realized = static_cast<RealizedBrush*>(BRUSHOBJ_pvAllocRbrush(brush, static_cast<ULONG>(total)));
  if (realized == nullptr) return FALSE;
  realized->width = width;
  realized->height = height;
  // Must agree with CopyRows, which leaves three bytes a pixel for every format above 8 bits;
  // readers choose between pixels and palette by this field.
  realized->format = bits > 8 ? BMF_24BPP : pattern->iBitmapFormat;
  realized->flags = static_cast<std::uint16_t>(pattern->fjBitmap | BMF_TOPDOWN);
  // Holds the style for a hatch and a number of kHatchStyles or more for a pattern, which is how
  // the two can be told apart.
  realized->kind = hatch;
  realized->rowBytes = rowBytes;
  realized->paletteEntries = entries;
  realized->paletteOffset = static_cast<std::uint32_t>(sizeof(RealizedBrush) + patternBytes);
  BYTE* rows = reinterpret_cast<BYTE*>(realized) + sizeof(RealizedBrush);
  if (entries != 0) std::memcpy(rows + patternBytes, xlate->pulXlate, static_cast<std::size_t>(paletteBytes));
  if (!isHatch) CopyRows(pattern, xlate, bits, rowBytes, rows);
  return TRUE;
}

// Returns 0 for an unknown style before anything is selected. The hatch goes out as a one-bit
// pattern, so its two colours come from the caller and not from the tile.
int img_SetHatch(DriverPdev* pdev, int kind, int mode, ULONG foreground, ULONG background, const POINTL* origin,
                 std::uint32_t style) {
  const BYTE* rows = img_HatchPattern(style);
  if (rows == nullptr) return 0;
  return img_SetMonoPattern(pdev, kind, mode, foreground, background, origin, kHatchSize, kHatchSize, rows, 1);
}

namespace {

// The colour shared by every pixel of a kept 24-bit pattern, or by every
// palette entry; false when they differ.
bool OneColour(const RealizedBrush* brush, ULONG* colour) {
  // Direct pixels are compared with the first one, row padding left out. The colour is packed with
  // the first byte lowest: bytes 10 20 30 (hex) give 0x302010.
  if (brush->format == BMF_24BPP) {
    const BYTE* rows = img_RealizedRows(brush);
    const BYTE* first = rows;
    for (std::uint32_t y = 0; y < brush->height; ++y)
      for (std::uint32_t x = 0; x < brush->width; ++x)
        if (std::memcmp(rows + static_cast<std::size_t>(y) * brush->rowBytes + kKeptPixelBytes * x, first,
                        kKeptPixelBytes) != 0)
          return false;
    *colour = static_cast<ULONG>(first[0]) | static_cast<ULONG>(first[1]) << 8 | static_cast<ULONG>(first[2]) << 16;
    return true;
  }
  // For indexed patterns only the palette is compared, never the pixels, so a pattern that uses a
  // single index of a mixed palette still counts as differing. Without a palette there is no
  // colour to report.
  const std::uint32_t entries = std::min(brush->paletteEntries, kMaxPaletteEntries);
  if (entries == 0) return false;
  const ULONG* palette = img_RealizedPalette(brush);
  for (std::uint32_t i = 1; i < entries; ++i)
    if (palette[i] != palette[0]) return false;
  *colour = palette[0];
  return true;
}

// Ties a kept format to its PCL XL depth and to the full palette size of that depth, two to the
// power of its bits.
struct IndexedDepth {
  ULONG format;
  std::uint8_t depth;
  std::uint32_t entries;  // the palette the depth needs
};
constexpr IndexedDepth kIndexedDepths[] = {
    {BMF_1BPP, xlenum::kColorDepth1Bit, 2},
    {BMF_4BPP, xlenum::kColorDepth4Bit, 16},
    {BMF_8BPP, xlenum::kColorDepth8Bit, 256},
};

// Selects the pattern for the pen or the brush alone and returns 1, or 0 on failure. A pattern of
// one colour becomes a solid source; otherwise the pixels (24-bit) or the palette (indexed) go
// through colour conversion before the pattern is written.
int OnePattern(DriverPdev* pdev, int kind, const POINTL* origin, const RealizedBrush* brush) {
  if (!img_SetTransferModes(pdev, xlenum::kOpaque)) return 0;
  ULONG colour = 0;
  if (OneColour(brush, &colour)) return img_SetSolidSource(pdev, colour, kind, 0);
  if (brush->width == 0 || brush->height == 0 || brush->width > 0xFFFF || brush->height > 0xFFFF) return 0;

  XlRasterPattern out{};
  if (!img_PatternDestinationSize(pdev, brush->width, brush->height, 0, &out.destinationWidth,
                                  &out.destinationHeight))
    return 0;
  out.sourceWidth = static_cast<std::uint16_t>(brush->width);
  out.sourceHeight = static_cast<std::uint16_t>(brush->height);
  // Without an origin the pattern starts at 0, 0, from the zeroed record.
  if (origin != nullptr) {
    out.originX = static_cast<std::int16_t>(origin->x);
    out.originY = static_cast<std::int16_t>(origin->y);
  }
  // Declared outside the try block because `out` points into `converted` or `palette`, which must
  // live until the writer call at the end.
  std::vector<BYTE> pixels, converted, palette;
  try {
    if (brush->format == BMF_24BPP) {
      const std::size_t count = static_cast<std::size_t>(brush->width) * brush->height;
      pixels.resize(count * kKeptPixelBytes);
      converted.resize(count * kKeptPixelBytes);
      const std::size_t row = static_cast<std::size_t>(brush->width) * kKeptPixelBytes;
      // Drops the row padding, since the converter gets only a width and a height: a row of 5
      // pixels is 15 bytes here but 16 in the brush.
      for (std::uint32_t y = 0; y < brush->height; ++y)
        std::memcpy(pixels.data() + y * row, img_RealizedRows(brush) + static_cast<std::size_t>(y) * brush->rowBytes,
                    row);
      const int result = clr_ConvertBrushColours(pdev, pdev->render.pageColourFlag, pdev->render.colourState,
                                                 pixels.data(), brush->width, brush->height, converted.data(), 0);
      if (result == 0) return 0;
      const bool gray = result == tarnrender::kConvertedGray;
      // A gray result has one byte a pixel and nothing to swap. For colour the first and third
      // bytes change places to match the RGB space declared below.
      if (!gray)
        for (std::size_t i = 0; i < count; ++i) std::swap(converted[i * 3], converted[i * 3 + 2]);
      out.colorSpace = gray ? xlenum::kGray : xlenum::kRGB;
      out.colorMapping = xlenum::kDirectPixel;
      out.colorDepth = xlenum::kColorDepth8Bit;
      // The converted rows are packed without padding, so the pad must be 1; with 4, a gray row of
      // 5 pixels would be taken as 8 bytes.
      out.padBytes = 1;
      out.dataLength = static_cast<std::uint32_t>(gray ? count : count * kKeptPixelBytes);
      out.data = converted.data();
    } else {
      const IndexedDepth* depth = nullptr;
      for (const IndexedDepth& d : kIndexedDepths)
        if (d.format == brush->format) depth = &d;
      if (depth == nullptr) return 0;
      // The palette the depth needs, entries the brush lacks black: an index
      // past its palette reads nothing outside it.
      const std::uint32_t entries = std::min(brush->paletteEntries, depth->entries);
      // A 4-bit brush with 3 entries gets 48 zeroed bytes, of which the loop below fills the first
      // 9.
      pixels.assign(static_cast<std::size_t>(depth->entries) * kKeptPixelBytes, 0);
      converted.assign(pixels.size(), 0);
      for (std::uint32_t i = 0; i < entries; ++i) img_ColourBytes(img_RealizedPalette(brush)[i], &pixels[i * 3]);
      // The palette is converted as if it were an image one row high, so the indexes in the pixels
      // stay as they are.
      const int result = clr_ConvertBrushColours(pdev, pdev->render.pageColourFlag, pdev->render.colourState,
                                                 pixels.data(), depth->entries, 1, converted.data(), 0);
      if (result == 0) return 0;
      const bool gray = result == tarnrender::kConvertedGray;
      if (!gray)
        for (std::uint32_t i = 0; i < depth->entries; ++i) std::swap(converted[i * 3], converted[i * 3 + 2]);
      // Gray keeps one byte an entry, colour three: 16 or 48 bytes for a 4-bit pattern.
      palette.assign(converted.begin(), converted.begin() + (gray ? depth->entries : depth->entries * 3));
      out.colorSpace = gray ? xlenum::kGray : xlenum::kRGB;
      out.paletteDepth = xlenum::kColorDepth8Bit;
      out.paletteLength = static_cast<std::uint32_t>(palette.size());
      out.palette = palette.data();
      out.colorMapping = xlenum::kIndexedPixel;
      out.colorDepth = depth->depth;
      out.padBytes = kRowAlign;
      // The length counts the row padding, as padBytes says. The data is the brush's own memory,
      // so the brush must stay valid until the writer returns.
      out.dataLength = brush->rowBytes * brush->height;
      out.data = img_RealizedRows(brush);
    }
  } catch (const std::bad_alloc&) {
    // Nothing is written, and the selection says so.
    return 0;
  }
  // The writer reports success as 0, while the selection functions here report it as 1.
  const int rc = kind == kSelectPen ? xl_SetPenRasterPattern(pdev, out) : xl_SetBrushRasterPattern(pdev, out);
  return rc == 0 ? 1 : 0;
}

}  // namespace

// The range test relies on the pen, brush and both kinds being consecutive numbers. For both, the
// pen is set first and the brush only if that worked; a failure of the brush returns 0 with the
// pen pattern already written.
int img_SetColourPattern(DriverPdev* pdev, int kind, const POINTL* origin, const RealizedBrush* brush) {
  if (pdev == nullptr || brush == nullptr || kind < kSelectPen || kind > kSelectBoth) return 0;
  if (kind == kSelectBoth)
    return OnePattern(pdev, kSelectPen, origin, brush) && OnePattern(pdev, kSelectBrush, origin, brush) ? 1 : 0;
  return OnePattern(pdev, kind, origin, brush);
}
