// The row operations of the image emitters: how a translation maps deep
// pixels, pixels made three bytes or one bit, rows realigned and mirrored,
// and the copy of a source rectangle into a packed, top-down block.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "tarnrender/image_blt.h"

using namespace tarnrender;

namespace {

// Colours the classification asks the translation for.
constexpr ULONG kProbeBlue = 0x0000FF;
constexpr ULONG kProbeGreen = 0x00FF00;
constexpr ULONG kProbeRed = 0xFF0000;
// Only the byte above the three colour bytes is set; the answer shows whether the translation
// drops or keeps it.
constexpr ULONG kProbeTop = 0xFF000000;

// The bit order of every byte reversed; made by the compiler, so every
// thread reads the same finished table.
constexpr std::array<BYTE, 256> BuildBitReverse() {
  std::array<BYTE, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned r = 0;
    // Bit n moves to bit 7 - n: 0x06 (bits 1 and 2) becomes 0x60 (bits 6 and 5).
    for (unsigned bit = 0; bit < 8; ++bit)
      if ((v & (1u << bit)) != 0) r |= 0x80u >> bit;
    table[v] = static_cast<BYTE>(r);
  }
  return table;
}
constexpr std::array<BYTE, 256> kBitReverse = BuildBitReverse();

// Moves a row of `length` bytes left by `bits` (1-7) bits; zero bits enter at its end.
void ShiftRowLeft(BYTE* row, std::uint32_t length, std::uint32_t bits) {
  if (bits == 0) return;
  for (std::uint32_t i = 0; i < length; ++i) {
    // Going forward, the next byte is still unshifted when its top bits are taken, so the row can
    // be moved in place. 0x12 0x34 moved by 4 becomes 0x23 0x40.
    const unsigned next = i + 1 < length ? row[i + 1] : 0;
    row[i] = static_cast<BYTE>((row[i] << bits) | (next >> (8 - bits)));
  }
}

bool IsBlackOrWhite(ULONG colour) { return colour == kColourBlack || colour == kColourWhite; }

// The engine's colour of a raw pixel: palette formats through the table,
// deep pixels through the translation when the classification says so,
// else as their three bytes.
ULONG ColourOf(ULONG raw, XLATEOBJ* xlate, std::uint8_t flags, int bitsPerPixel) {
  // Palette formats reach the translation whatever the flags say, so the caller must have ruled
  // out a null one for them.
  if (bitsPerPixel <= 8 || (flags & kXlateTranslate) != 0) return XLATEOBJ_iXlate(xlate, raw);
  return raw & kColourWhite;
}

}  // namespace

ULONG img_ReadPixel(const BYTE* row, int bitsPerPixel, std::uint32_t index) {
  switch (bitsPerPixel) {
    case 1:
      // The leftmost pixel is the highest bit: pixel 10 is bit 5 of byte 1.
      return (row[index / 8] >> (7 - index % 8)) & 1u;
    case 4:
      // An even pixel is the high half of its byte, an odd one the low half.
      return (index & 1) != 0 ? row[index / 2] & 0xFu : row[index / 2] >> 4;
    case 8:
      return row[index];
    case 16:
      return row[2 * index] | (static_cast<ULONG>(row[2 * index + 1]) << 8);
    case 24:
      return row[3 * index] | (static_cast<ULONG>(row[3 * index + 1]) << 8) |
             (static_cast<ULONG>(row[3 * index + 2]) << 16);
    case 32: {
      ULONG v;
      // Copied rather than read through a pointer cast, so the row needs no 4-byte alignment.
      std::memcpy(&v, row + 4 * index, 4);
      return v;
    }
    default:
      return 0;
  }
}

bool img_SourceRectInside(const SURFOBJ* source, BltExtent extent, POINTL origin) {
  if (source == nullptr || source->pvScan0 == nullptr || extent.width <= 0 || extent.height <= 0) return false;
  if (origin.x < 0 || origin.y < 0) return false;
  // The sums are made in 64 bits so that a large origin plus extent cannot wrap and pass. A
  // rectangle may end exactly at the surface's edge.
  return static_cast<std::int64_t>(origin.x) + extent.width <= source->sizlBitmap.cx &&
         static_cast<std::int64_t>(origin.y) + extent.height <= source->sizlBitmap.cy;
}

const BYTE* img_SourceRow(const SURFOBJ* source, std::int32_t y) {
  // The arithmetic is signed because lDelta is negative for a bottom-up surface, where pvScan0
  // still points at the top row. `y` is not checked here; img_SourceRectInside does that
  // beforehand.
  return static_cast<const BYTE*>(source->pvScan0) + static_cast<std::ptrdiff_t>(y) * source->lDelta;
}

std::uint8_t img_ClassifyTranslation(XLATEOBJ* xlate, int bitsPerPixel) {
  if (xlate == nullptr) return 0;
  // 16-bit pixels do not hold three colour bytes, so they need the translation whatever it does.
  if (bitsPerPixel == 16) return kXlateTranslate;
  if (bitsPerPixel != 24 && bitsPerPixel != 32) return 0;
  const ULONG b = XLATEOBJ_iXlate(xlate, kProbeBlue);
  const ULONG g = XLATEOBJ_iXlate(xlate, kProbeGreen);
  const ULONG r = XLATEOBJ_iXlate(xlate, kProbeRed);
  const ULONG t = XLATEOBJ_iXlate(xlate, kProbeTop);
  // Red and blue change places, green stays and the fourth byte vanishes: the bytes can be
  // exchanged without a call for each pixel.
  if (b == kProbeRed && g == kProbeGreen && r == kProbeBlue && t == 0) return kXlateTranslate | kXlateSwap;
  const bool same = b == kProbeBlue && g == kProbeGreen && r == kProbeRed;
  // With the colours unchanged and the fourth byte dropped, 32-bit pixels need only their first
  // three bytes copied. The translate flag is set as well, because img_CopySourceRows refuses to
  // keep 32-bit pixels without it.
  if (same && t == 0) return bitsPerPixel == 32 ? kXlateTranslate | kXlateDropFourth : kXlateTranslate;
  // A translation that returns all four probes unchanged leaves 24-bit pixels as they are, so rows
  // can be copied directly.
  if (same && t == kProbeTop && bitsPerPixel == 24) return 0;
  return kXlateTranslate;
}

void img_TranslateRowTo24(const BYTE* row, BYTE* out, XLATEOBJ* xlate, std::uint8_t flags, int bitsPerPixel,
                          std::uint32_t count) {
  if (bitsPerPixel == 16) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const ULONG v = XLATEOBJ_iXlate(xlate, img_ReadPixel(row, 16, i));
      out[3 * i] = static_cast<BYTE>(v);
      out[3 * i + 1] = static_cast<BYTE>(v >> 8);
      out[3 * i + 2] = static_cast<BYTE>(v >> 16);
    }
    return;
  }
  if (bitsPerPixel != 24 && bitsPerPixel != 32) return;
  const std::uint32_t stride = static_cast<std::uint32_t>(bitsPerPixel) / 8;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Input and output must be separate buffers: in place, to[0] would overwrite in[0] before the
    // exchange has read it.
    const BYTE* in = row + stride * i;
    BYTE* to = out + 3 * i;
    if ((flags & kXlateSwap) != 0) {
      // A translation that only exchanges red and blue: the byte exchange
      // is the whole translation (translating as well would undo it).
      to[0] = in[2];
      to[1] = in[1];
      to[2] = in[0];
    } else if ((flags & kXlateDropFourth) != 0) {
      to[0] = in[0];
      to[1] = in[1];
      to[2] = in[2];
    } else {
      const ULONG v = XLATEOBJ_iXlate(xlate, img_ReadPixel(row, bitsPerPixel, i));
      to[0] = static_cast<BYTE>(v);
      to[1] = static_cast<BYTE>(v >> 8);
      to[2] = static_cast<BYTE>(v >> 16);
    }
  }
}

void img_TranslateRowTo1(const BYTE* row, BYTE* out, XLATEOBJ* xlate, std::uint8_t flags, int bitsPerPixel,
                         std::uint32_t count) {
  // Only white pixels set a bit below, so black ones and the unused bits of the last byte depend
  // on this clearing.
  std::memset(out, 0, (static_cast<std::size_t>(count) + 7) / 8);
  for (std::uint32_t i = 0; i < count; ++i) {
    const ULONG raw = img_ReadPixel(row, bitsPerPixel, i);
    bool white;
    if (bitsPerPixel <= 8)
      white = XLATEOBJ_iXlate(xlate, raw) == kColourWhite;
    else if ((flags & (kXlateSwap | kXlateDropFourth)) != 0 || (bitsPerPixel == 24 && flags == 0))
      white = (raw & kColourWhite) == kColourWhite;
    else
      white = XLATEOBJ_iXlate(xlate, raw) == kColourWhite;
    // The first pixel takes the highest bit: pixel 9 sets 0x40 in byte 1.
    if (white) out[i / 8] |= static_cast<BYTE>(0x80u >> (i % 8));
  }
}

void img_AlignRowBits(const BYTE* row, BYTE* out, std::uint32_t bits, std::uint32_t shift) {
  const std::uint32_t outBytes = (bits + 7) / 8;
  const std::uint32_t inBytes = (bits + shift + 7) / 8;
  for (std::uint32_t i = 0; i < outBytes; ++i) {
    // The next byte is read only if it holds bits of this row, so nothing past the row's end is
    // touched. Ten bits at shift 3 lie in two bytes: the first output byte borrows from the
    // second, and the second borrows nothing.
    const unsigned next = shift != 0 && i + 1 < inBytes ? row[i + 1] >> (8 - shift) : 0;
    out[i] = static_cast<BYTE>((row[i] << shift) | next);
  }
}

// `length` must be just the bytes that hold the pixels. Padding bytes would be turned round with
// the rest and end up in front of the image.
void img_MirrorRow(BYTE* row, std::uint32_t pixels, std::uint32_t length, int bitsPerPixel) {
  if (row == nullptr || length == 0) return;
  switch (bitsPerPixel) {
    case 1:
      for (std::uint32_t i = 0; i < length; ++i) row[i] = kBitReverse[row[i]];
      std::reverse(row, row + length);
      // After the reversal the unused bits stand at the front and have to be shifted out. Ten
      // pixels in two bytes leave 6 unused bits, and (8 - 10 % 8) % 8 = 6; with 16 pixels the
      // shift is 0.
      ShiftRowLeft(row, length, (8 - pixels % 8) % 8);
      return;
    case 4:
      for (std::uint32_t i = 0; i < length; ++i) row[i] = static_cast<BYTE>((row[i] << 4) | (row[i] >> 4));
      std::reverse(row, row + length);
      // With an odd count, the unused half byte now stands first and is moved out.
      if ((pixels & 1) != 0) ShiftRowLeft(row, length, 4);
      return;
    case 8:
      std::reverse(row, row + length);
      return;
    case 24:
      // `j` is one past the right-hand pixel. With three pixels, 0 and 2 are exchanged, then i = 1
      // and j = 2 end the loop and the middle one stays.
      for (std::uint32_t i = 0, j = length / 3; i + 1 < j; ++i, --j) {
        BYTE* a = row + 3 * i;
        BYTE* b = row + 3 * (j - 1);
        std::swap_ranges(a, a + 3, b);
      }
      return;
    default:
      return;
  }
}

void img_SwapRedBlue(BYTE* pixels, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) std::swap(pixels[3 * i], pixels[3 * i + 2]);
}

// On success the block stays locked and belongs to the caller, who hands it back through
// img_FreeRows; the returned pointer is good until then. On failure both the result and the handle
// are null.
BYTE* img_CopySourceRows(SURFOBJ* source, BltExtent extent, POINTL origin, XLATEOBJ* xlate, int target,
                         HGLOBAL* handle, DownsamplePlan* plan, std::uint8_t mirror) {
  if (handle == nullptr) return nullptr;
  *handle = nullptr;
  if (!img_SourceRectInside(source, extent, origin)) return nullptr;
  const int bpp = img_FormatBitsPerPixel(source->iBitmapFormat);
  if (bpp == 0 || (target != kRowsKeepDepth && target != kRowsOneBit)) return nullptr;
  const std::uint8_t c = img_ClassifyTranslation(xlate, bpp);
  // Palette depths keep their indices; deeper pixels come out as three bytes.
  const int o = bpp <= 8 ? bpp : 24;
  const bool translate = target == kRowsKeepDepth && (c & kXlateTranslate) != 0;
  // Deep pixels other than 24-bit ones cannot be kept without translating.
  if (target == kRowsKeepDepth && bpp > 8 && bpp != 24 && !translate) return nullptr;
  const auto width = static_cast<std::uint32_t>(extent.width);
  const auto height = static_cast<std::uint32_t>(extent.height);
  bool reduce = target == kRowsKeepDepth && plan != nullptr && plan->active != 0 && plan->reducer != nullptr;
  // The reducer is fed 24-bit rows only, so for palette images the plan is given up and the rows
  // go at full size.
  if (reduce && o != 24) {
    img_PlanAbandon(plan);
    reduce = false;
  }
  const std::uint32_t outWidth = reduce ? plan->targetWidth : width;
  const std::uint32_t outHeight = reduce ? plan->targetHeight : height;
  if (outWidth == 0 || outHeight == 0) return nullptr;
  const int rowBits = target == kRowsOneBit ? 1 : o;
  // Rows are packed to whole bytes without further alignment: five 24-bit pixels take 15 bytes,
  // ten one-bit pixels take 2.
  const std::uint64_t length = (static_cast<std::uint64_t>(rowBits) * outWidth + 7) / 8;
  const std::uint64_t total = length * outHeight;
  if (total > std::numeric_limits<std::size_t>::max() / 2) return nullptr;

  const std::uint64_t sourceBits = static_cast<std::uint64_t>(bpp) * width;
  // Nonzero only for 1 and 4-bit sources that start inside a byte. One-bit pixels from x = 13
  // begin in byte 1 at bit offset 5.
  const auto shift = static_cast<std::uint32_t>((static_cast<std::uint64_t>(bpp) * origin.x) % 8);
  std::unique_ptr<BYTE[]> aligned;
  if (shift != 0) {
    aligned.reset(new (std::nothrow) BYTE[(sourceBits + 7) / 8]);
    if (!aligned) return nullptr;
  }
  std::unique_ptr<BYTE[]> converted;
  // A one-bit source is copied as it stands for either target; its translation is not applied
  // here.
  const bool convert = translate || (target == kRowsOneBit && bpp != 1);
  if (convert) {
    converted.reset(new (std::nothrow) BYTE[length]);
    if (!converted) return nullptr;
  }
  // Every byte of the block is written below (or the block is given up), so
  // it is not cleared first.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(total));
  if (block == nullptr) return nullptr;
  auto* rows = static_cast<BYTE*>(GlobalLock(block));
  if (rows == nullptr) {
    GlobalFree(block);
    return nullptr;
  }

  const std::size_t firstByte = static_cast<std::size_t>((static_cast<std::uint64_t>(bpp) * origin.x) / 8);
  // Bits of the last byte past the row's last pixel are left zero, so that
  // a row's bytes depend on its pixels alone.
  const unsigned tailBits = static_cast<unsigned>((static_cast<std::uint64_t>(rowBits) * outWidth) % 8);
  // Ten one-bit pixels leave tailBits = 2, and 0xFF00 >> 2 cut to a byte is 0xC0, which keeps the
  // first two bits.
  const BYTE tailMask = tailBits == 0 ? 0xFF : static_cast<BYTE>(0xFF00u >> tailBits);
  const std::uint32_t sourceRowBytes = static_cast<std::uint32_t>((static_cast<std::uint64_t>(o) * width + 7) / 8);
  // Output rows are counted apart from source rows, since a reducer can take in several rows
  // before it yields one.
  std::uint32_t written = 0;
  bool lost = false;
  for (std::uint32_t r = 0; r < height && !lost; ++r) {
    // Vertical mirroring reads the source from its last row up, so a reducer too gets its rows in
    // output order. With origin.y = 2 and height 4, the first row read is 5.
    const std::int32_t y = (mirror & kMirrorY) != 0 ? origin.y + static_cast<std::int32_t>(height - 1 - r)
                                                   : origin.y + static_cast<std::int32_t>(r);
    const BYTE* in = img_SourceRow(source, y) + firstByte;
    if (shift != 0) {
      img_AlignRowBits(in, aligned.get(), static_cast<std::uint32_t>(sourceBits), shift);
      in = aligned.get();
    }
    if (translate) {
      img_TranslateRowTo24(in, converted.get(), xlate, c, bpp, width);
      in = converted.get();
    } else if (convert) {
      img_TranslateRowTo1(in, converted.get(), xlate, c, bpp, width);
      in = converted.get();
    }
    BYTE* to = rows + static_cast<std::size_t>(length) * written;
    if (reduce) {
      // A row that completes no output row is only buffered.
      const int made = img_DsFeedRow(plan->reducer, in, sourceRowBytes, 0, 24);
      if (made == 0) continue;
      // Once outHeight rows are written, `to` points past the block, so the count is tested before
      // the memory is touched. The test below then treats the surplus row as a failure.
      if (written < outHeight) std::memset(to, 0, static_cast<std::size_t>(length));  // a shorter row leaves zeros
      if (made < 0 || written >= outHeight ||
          img_DsTakeRow(plan->reducer, to, static_cast<std::uint32_t>(length)) != 1) {
        lost = true;
        continue;
      }
    } else {
      std::memcpy(to, in, static_cast<std::size_t>(length));
    }
    to[length - 1] &= tailMask;
    // Mirrored after any reduction, hence by the output's width and not the source's.
    if ((mirror & kMirrorX) != 0) img_MirrorRow(to, outWidth, static_cast<std::uint32_t>(length), rowBits);
    ++written;
  }
  if (lost || written != outHeight) {
    // A reduced image missing a row would shift every row after it: the
    // image goes at source size instead.
    img_FreeRows(block);
    if (!reduce) return nullptr;
    img_PlanAbandon(plan);
    // The second call must not reduce again: it relies on the abandoned plan failing the `reduce`
    // test above, or it would repeat itself.
    return img_CopySourceRows(source, extent, origin, xlate, target, handle, plan, mirror);
  }
  *handle = block;
  return rows;
}

void img_FreeRows(HGLOBAL handle) {
  if (handle == nullptr) return;
  // Freed also after a failed write: the write's error (a full disk) stays
  // the thread's last error for the caller to name, whatever the unlock sets.
  const DWORD error = GetLastError();
  GlobalUnlock(handle);
  GlobalFree(handle);
  SetLastError(error);
}

// 1 when the source, seen through its translation, holds nothing but black and white and is
// painted with a solid brush under one of two raster operations; 0 otherwise.
int img_IsTwoToneBlt(SURFOBJ* source, BltExtent extent, POINTL origin, XLATEOBJ* xlate, BRUSHOBJ* brush,
                     const POINTL* /*brushOrigin*/, int ropMode, std::uint8_t rop) {
  if (ropMode != kRopModeRop3 || (rop != kRop3BrushWhereBlack && rop != kRop3BrushWhereWhite)) return 0;
  if (brush == nullptr || brush->iSolidColor == TARN_NOT_SOLID || source == nullptr) return 0;
  const int bpp = img_FormatBitsPerPixel(source->iBitmapFormat);
  if (bpp == 0) return 0;
  // A one-bit source has just two colours, so checking both table entries replaces the scan of its
  // pixels.
  if (bpp == 1)
    return xlate != nullptr && IsBlackOrWhite(XLATEOBJ_iXlate(xlate, 0)) && IsBlackOrWhite(XLATEOBJ_iXlate(xlate, 1))
               ? 1
               : 0;
  if (!img_SourceRectInside(source, extent, origin)) return 0;
  // ColourOf passes palette pixels to the translation unconditionally, so without one the scan
  // cannot be made.
  if (bpp <= 8 && xlate == nullptr) return 0;
  const std::uint8_t c = img_ClassifyTranslation(xlate, bpp);
  for (std::int32_t y = 0; y < extent.height; ++y) {
    const BYTE* row = img_SourceRow(source, origin.y + y);
    for (std::int32_t x = 0; x < extent.width; ++x) {
      const ULONG raw = img_ReadPixel(row, bpp, static_cast<std::uint32_t>(origin.x + x));
      // The first other colour ends the scan; only an image that qualifies is read in full.
      if (!IsBlackOrWhite(ColourOf(raw, xlate, c, bpp))) return 0;
    }
  }
  return 1;
}
