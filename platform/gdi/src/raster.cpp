// Pixels of the front's bitmaps (raster.h).
#include "raster.h"

#include <algorithm>
#include <new>

#include "tarnplat/byte_order.h"

namespace tarn::gdi::raster {

namespace {

// Holds a bitmap's pixels in memory and converts between stored pixel values and COLORREFs.
// MakePixels fixes the format, row stride, colour table and masks, and the other functions depend
// on these. Drawing can run as ReadRaw, Rop3, then WriteRaw on raw values, with ColourOfRaw and
// RawOfColour translating at the edges. Formats up to 8 bits hold indexes into the colour table,
// while deeper ones hold the channels themselves. Coordinates are not range-checked here, so
// callers must clip x and y first.
constexpr ULONG kNoColour = 0xFFFFFFFFu;
// The usual masks of 16- and 32-bit pixels (red, green, blue).
constexpr FLONG k555[3] = {0x7C00, 0x03E0, 0x001F};
constexpr FLONG k888[3] = {0xFF0000, 0x00FF00, 0x0000FF};

BYTE* RowOf(Pixels& p, LONG y) {
  // Row y counts from the top of the picture. A bottom-up bitmap stores its last row first, so
  // with height 4, y = 0 lies in stored row 3.
  const LONG row = p.topDown ? y : p.height - 1 - y;
  return p.bits.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(p.stride);
}

// The cast only reuses the address arithmetic; the result is const again, so nothing is written
// through it.
const BYTE* RowOf(const Pixels& p, LONG y) { return RowOf(const_cast<Pixels&>(p), y); }

// A mask's lowest bit and its width.
void MaskShape(FLONG mask, int* shift, int* bits) {
  *shift = 0;
  *bits = 0;
  // Without this return a zero mask would keep the search for its lowest set bit from ending.
  if (mask == 0) return;
  while (((mask >> *shift) & 1u) == 0) ++*shift;
  while (*shift + *bits < 32 && ((mask >> (*shift + *bits)) & 1u) != 0) ++*bits;
}

// Extracts one channel and scales it to 8 bits, whatever the mask's width.
ULONG Channel(ULONG raw, FLONG mask) {
  int shift, bits;
  MaskShape(mask, &shift, &bits);
  if (bits == 0) return 0;
  const ULONG value = (raw & mask) >> shift;
  if (bits >= 8) return value >> (bits - 8);
  // Widen by repeating the bits, so the largest value becomes 255.
  ULONG wide = 0;
  for (int filled = 0; filled < 8; filled += bits) wide = wide << bits | value;
  // Drops the surplus low bits of the last repeat. With 5 bits, 16 is repeated to 528 in 10 bits,
  // and shifting by 2 gives 132.
  return (wide >> (((8 + bits - 1) / bits) * bits - 8)) & 0xFF;
}

ULONG Pack(ULONG channel, FLONG mask) {
  int shift, bits;
  MaskShape(mask, &shift, &bits);
  if (bits == 0) return 0;
  // Narrowing truncates rather than rounds: 132 in a 5-bit channel becomes 16, which Channel
  // widens to 132 again.
  const ULONG value = bits >= 8 ? channel << (bits - 8) : channel >> (8 - bits);
  return (value << shift) & mask;
}

// Squared distance over the three colour bytes; the top byte of either COLORREF is ignored. The
// largest result is 3 * 255 * 255 = 195075, well below kNoColour.
ULONG Distance(COLORREF a, COLORREF b) {
  const int dr = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  const int db = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  return static_cast<ULONG>(dr * dr + dg * dg + db * db);
}

}  // namespace

int BitsOf(ULONG format) {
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

ULONG FormatOfBits(int bits) {
  switch (bits) {
    case 1: return BMF_1BPP;
    case 4: return BMF_4BPP;
    case 8: return BMF_8BPP;
    case 16: return BMF_16BPP;
    case 24: return BMF_24BPP;
    case 32: return BMF_32BPP;
    // MakePixels takes 0 to mean an unsupported depth and refuses the bitmap.
    default: return 0;
  }
}

ULONG RawMask(const Pixels& p) {
  const int bits = BitsOf(p.format);
  // 32 bits is handled apart because shifting a 32-bit value by 32 is undefined.
  return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

ULONG ReadRaw(const Pixels& p, LONG x, LONG y) {
  const BYTE* row = RowOf(p, y);
  const auto ux = static_cast<std::size_t>(x);
  switch (p.format) {
    // The leftmost pixel is the byte's highest bit: x = 10 is in byte 1, shifted down by 5.
    case BMF_1BPP: return (row[ux / 8] >> (7 - ux % 8)) & 1u;
    case BMF_4BPP: return ux % 2 == 0 ? row[ux / 2] >> 4 : row[ux / 2] & 0x0Fu;
    case BMF_8BPP: return row[ux];
    case BMF_16BPP: return tarnplat::GetLe16(row + ux * 2);
    // Bytes are stored lowest first, so blue comes first in memory and the raw value reads
    // 0xRRGGBB.
    case BMF_24BPP: return static_cast<ULONG>(row[ux * 3] | row[ux * 3 + 1] << 8 | row[ux * 3 + 2] << 16);
    case BMF_32BPP: return tarnplat::GetLe32(row + ux * 4);
    default: return 0;
  }
}

void WriteRaw(Pixels& p, LONG x, LONG y, ULONG raw) {
  BYTE* row = RowOf(p, y);
  const auto ux = static_cast<std::size_t>(x);
  switch (p.format) {
    case BMF_1BPP: {
      const auto bit = static_cast<BYTE>(0x80u >> (ux % 8));
      // Only this pixel's bit changes; the other seven pixels share the byte and must survive. The
      // 4-bit case keeps its neighbour's nibble likewise.
      row[ux / 8] = static_cast<BYTE>((raw & 1u) ? row[ux / 8] | bit : row[ux / 8] & ~bit);
      break;
    }
    case BMF_4BPP:
      row[ux / 2] = static_cast<BYTE>(ux % 2 == 0 ? (row[ux / 2] & 0x0F) | (raw & 0x0F) << 4
                                                  : (row[ux / 2] & 0xF0) | (raw & 0x0F));
      break;
    case BMF_8BPP: row[ux] = static_cast<BYTE>(raw); break;
    case BMF_16BPP: tarnplat::PutLe16(row + ux * 2, static_cast<std::uint16_t>(raw)); break;
    case BMF_24BPP:
      for (int i = 0; i < 3; ++i) row[ux * 3 + i] = static_cast<BYTE>(raw >> (8 * i));
      break;
    case BMF_32BPP: tarnplat::PutLe32(row + ux * 4, static_cast<std::uint32_t>(raw)); break;
    default: break;
  }
}

// An index past the end of the colour table gives black, so a short table is allowed.
COLORREF ColourOfRaw(const Pixels& p, ULONG raw) {
  if (p.format == BMF_1BPP || p.format == BMF_4BPP || p.format == BMF_8BPP)
    return raw < p.colours.size() ? p.colours[raw] & 0xFFFFFF : RGB(0, 0, 0);
  // Raw values carry red in the high byte but a COLORREF carries it in the low one, hence the
  // swap. 16-bit pixels need masked set, or they would be split as 8-8-8 here.
  if (p.format == BMF_24BPP || !p.masked) return RGB((raw >> 16) & 0xFF, (raw >> 8) & 0xFF, raw & 0xFF);
  return RGB(Channel(raw, p.masks[0]), Channel(raw, p.masks[1]), Channel(raw, p.masks[2]));
}

ULONG RawOfColour(const Pixels& p, COLORREF colour) {
  colour &= 0xFFFFFF;
  if (p.format == BMF_1BPP || p.format == BMF_4BPP || p.format == BMF_8BPP) {
    // Starting above the largest possible distance lets the first entry always win. On a tie the
    // lowest index stays, and an empty table yields 0.
    ULONG best = 0, bestDistance = kNoColour;
    for (std::size_t i = 0; i < p.colours.size(); ++i) {
      const ULONG d = Distance(p.colours[i], colour);
      if (d < bestDistance) {
        best = static_cast<ULONG>(i);
        bestDistance = d;
        if (d == 0) break;
      }
    }
    return best;
  }
  const ULONG red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
  if (p.format == BMF_24BPP || !p.masked) return red << 16 | green << 8 | blue;
  return Pack(red, p.masks[0]) | Pack(green, p.masks[1]) | Pack(blue, p.masks[2]);
}

// With a colour table, only an identical colour counts, and kNoColour reports that there is none.
// Without one, the result is RawOfColour's, which may have lost low bits to narrow masks.
ULONG ExactRawOfColour(const Pixels& p, COLORREF colour) {
  if (!p.colours.empty()) {
    for (std::size_t i = 0; i < p.colours.size(); ++i)
      if ((p.colours[i] & 0xFFFFFF) == (colour & 0xFFFFFF)) return static_cast<ULONG>(i);
    return kNoColour;
  }
  return RawOfColour(p, colour);
}

// Combines whole raw values bitwise, by OR-ing the terms whose bit is set in rop. For 0x88, bits 3
// and 7 are set, leaving source & destination. Complements can set bits above a narrow pixel's
// depth; RawMask gives the ones that count.
ULONG Rop3(BYTE rop, ULONG pattern, ULONG source, ULONG destination) {
  // Bit i of the ROP3 is the result where (pattern, source, destination)
  // spell i in binary.
  ULONG result = 0;
  for (int i = 0; i < 8; ++i) {
    if (((rop >> i) & 1u) == 0) continue;
    const ULONG p = (i & 4) ? pattern : ~pattern;
    const ULONG s = (i & 2) ? source : ~source;
    const ULONG d = (i & 1) ? destination : ~destination;
    result |= p & s & d;
  }
  return result;
}

// Compares result bits that differ only in the source input, i against i + 2. 0xCC differs there,
// so it reads the source; 0xF0 does not. The pattern test below pairs i with i + 4.
bool RopReadsSource(BYTE rop) { return ((rop >> 2) ^ rop) & 0x33; }
bool RopReadsPattern(BYTE rop) { return ((rop >> 4) ^ rop) & 0x0F; }

// Refused sizes and depths leave out untouched, but a failed allocation can leave it partly
// changed, so it must not be used after false.
bool MakePixels(LONG width, LONG height, int bits, const COLORREF* colours, ULONG colourCount, bool topDown,
                Pixels* out) {
  const ULONG format = FormatOfBits(bits);
  if (width <= 0 || height <= 0 || format == 0) return false;
  // Rows are padded to 32 bits: 10 pixels of 24 bits take 240 bits, giving 32 bytes. The 64-bit
  // arithmetic keeps large sizes from wrapping before the limit check.
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * static_cast<ULONG>(bits) + 31) / 32 * 4;
  if (stride * static_cast<std::uint64_t>(height) > front::kMaxPixelBytes) return false;
  try {
    out->format = format;
    out->width = width;
    out->height = height;
    out->topDown = topDown;
    out->stride = static_cast<LONG>(stride);
    out->bits.assign(static_cast<std::size_t>(stride * static_cast<std::uint64_t>(height)), 0);
    // Deeper formats must end with an empty table, since ExactRawOfColour decides by that.
    out->colours.clear();
    if (bits <= 8) {
      if (colours != nullptr && colourCount != 0) {
        // Entries beyond what the depth can index are dropped; a shorter table is kept without
        // padding.
        out->colours.assign(colours, colours + std::min<ULONG>(colourCount, 1u << bits));
      } else {
        out->colours = DefaultColours(bits);
      }
    }
    out->masked = bits == 16 || bits == 32;
    const FLONG* masks = bits == 16 ? k555 : k888;
    std::copy(masks, masks + 3, out->masks);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

std::vector<COLORREF> DefaultColours(int bits) {
  if (bits == 1) return {RGB(0, 0, 0), RGB(255, 255, 255)};
  static const COLORREF kVga[16] = {
      RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0), RGB(0, 0, 128),   RGB(128, 0, 128),
      RGB(0, 128, 128),   RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0),
      RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};
  std::vector<COLORREF> colours(kVga, kVga + 16);
  if (bits == 4) return colours;
  // The VGA colours, a 6 x 6 x 6 cube, then greys up to 256 entries.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) colours.push_back(RGB(r * 51, g * 51, b * 51));
  // 16 + 216 entries leave room for 24 greys, running from 8 to 238, so the byte range is never
  // exceeded.
  for (int i = 0; colours.size() < 256; ++i) {
    const int grey = 8 + i * 10;
    colours.push_back(RGB(grey, grey, grey));
  }
  return colours;
}

}  // namespace tarn::gdi::raster
