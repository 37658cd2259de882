// Transparent blits. PCL XL has no colour-keyed image, so the pixels of the
// transparent colour become a 1-bit mask and the image is drawn in two or
// three ordinary passes whose raster operations leave the destination as it
// was where the mask says "transparent". What cannot be done here goes to
// the engine's own TransparentBlt.
#include <cstdlib>
#include <cstring>

#include "tarndraw/pdev_settings.h"
#include "tarnrender/image_blt.h"

using namespace tarnrender;

namespace {

// Raw values that may print white, in the order they are tried.
constexpr ULONG kWhite16[] = {0xFFFF, 0x7FFF, 0xFFFE};
constexpr ULONG kWhite24[] = {0xFFFFFF};
// White with the colour in the low three bytes, then with it in the high three. FirstWhite returns
// the first that the translation turns into white.
constexpr ULONG kWhite32[] = {0xFFFFFF, 0xFFFFFF00};

constexpr ULONG kMonoEntries = 2;

// Writes pixel `index` of a row (the layouts of img_ReadPixel).
void WritePixel(BYTE* row, int bitsPerPixel, std::uint32_t index, ULONG value) {
  switch (bitsPerPixel) {
    case 1: {
      // The leftmost pixel is the high bit: index 10 falls in byte 1 with bit 0x80 >> 2 = 0x20.
      // The other seven pixels of the byte must be kept.
      const BYTE bit = static_cast<BYTE>(0x80u >> (index % 8));
      row[index / 8] = static_cast<BYTE>((value & 1) != 0 ? row[index / 8] | bit : row[index / 8] & ~bit);
      return;
    }
    case 4: {
      // An even index is the high nibble, an odd one the low nibble: index 5 changes the low half
      // of byte 2 and keeps pixel 4 beside it.
      BYTE& b = row[index / 2];
      b = (index & 1) != 0 ? static_cast<BYTE>((b & 0xF0) | (value & 0xF))
                           : static_cast<BYTE>((b & 0x0F) | ((value & 0xF) << 4));
      return;
    }
    case 8:
      row[index] = static_cast<BYTE>(value);
      return;
    case 16:
      // The low byte goes first, so 0x7FFF is stored as FF 7F.
      row[2 * index] = static_cast<BYTE>(value);
      row[2 * index + 1] = static_cast<BYTE>(value >> 8);
      return;
    case 24:
      row[3 * index] = static_cast<BYTE>(value);
      row[3 * index + 1] = static_cast<BYTE>(value >> 8);
      row[3 * index + 2] = static_cast<BYTE>(value >> 16);
      return;
    case 32:
      // Copied bytewise, because a BYTE row gives no promise of ULONG alignment.
      std::memcpy(row + 4 * index, &value, 4);
      return;
    default:
      return;
  }
}

// Whether every row of a bitmap (rows stepped by lDelta from pvScan0) lies
// inside its cjBits bytes from pvBits.
bool RowsInsideBits(const SURFOBJ* s, int bitsPerPixel) {
  if (s->pvBits == nullptr || s->pvScan0 == nullptr || s->cjBits == 0 || s->sizlBitmap.cx <= 0 ||
      s->sizlBitmap.cy <= 0)
    return false;
  // Rounded up to whole bytes: 10 pixels at 1 bit take (10 + 7) / 8 = 2. The 64-bit type keeps a
  // wide bitmap from overflowing the product.
  const std::int64_t rowBytes = (static_cast<std::int64_t>(bitsPerPixel) * s->sizlBitmap.cx + 7) / 8;
  const std::int64_t first = static_cast<const BYTE*>(s->pvScan0) - static_cast<const BYTE*>(s->pvBits);
  // A negative lDelta walks towards lower addresses: with three rows, a step of -8 and pvScan0 at
  // offset 16, the last row starts at 16 - 16 = 0.
  const std::int64_t last = first + static_cast<std::int64_t>(s->lDelta) * (s->sizlBitmap.cy - 1);
  const std::int64_t size = s->cjBits;
  // The rows in between lie between the first and the last, so testing those two covers the whole
  // bitmap for either sign of lDelta. A step shorter than a row would make rows overlap and is
  // refused.
  return rowBytes <= std::llabs(s->lDelta) && first >= 0 && last >= 0 && first + rowBytes <= size &&
         last + rowBytes <= size;
}

template <std::size_t N>
std::int64_t FirstWhite(XLATEOBJ* xlate, const ULONG (&candidates)[N]) {
  for (ULONG v : candidates)
    if (XLATEOBJ_iXlate(xlate, v) == kColourWhite) return v;
  // The signed 64-bit result keeps -1 apart from every ULONG pixel value, 0xFFFFFFFF included.
  return -1;
}

}  // namespace

// Header and pixels share one allocation, so a single GlobalFree releases both. All cjBits bytes
// are copied, padding included, which lets the source's lDelta stay valid for the copy. The caller
// owns the result; null means a missing source, an unknown format, rows outside the bits or no
// memory.
SURFOBJ* img_CopySurface(const SURFOBJ* source) {
  if (source == nullptr) return nullptr;
  const int bpp = img_FormatBitsPerPixel(source->iBitmapFormat);
  if (bpp == 0 || !RowsInsideBits(source, bpp)) return nullptr;
  auto* copy = static_cast<SURFOBJ*>(GlobalAlloc(GPTR, sizeof(SURFOBJ) + source->cjBits));
  if (copy == nullptr) return nullptr;
  *copy = *source;
  BYTE* bits = reinterpret_cast<BYTE*>(copy + 1);
  std::memcpy(bits, source->pvBits, source->cjBits);
  copy->pvBits = bits;
  // The first row keeps its offset within the bits; for a bottom-up bitmap that is not offset 0.
  copy->pvScan0 = bits + (static_cast<const BYTE*>(source->pvScan0) - static_cast<const BYTE*>(source->pvBits));
  return copy;
}

// Serves the mask as well, since img_CreateMaskSurface also builds one block. Null is accepted, so
// a caller can release whatever it managed to create.
void img_FreeSurfaceCopy(SURFOBJ* copy) {
  if (copy != nullptr) GlobalFree(copy);
}

SURFOBJ* img_CreateMaskSurface(const SURFOBJ* source) {
  if (source == nullptr || source->sizlBitmap.cx <= 0 || source->sizlBitmap.cy <= 0) return nullptr;
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(source->sizlBitmap.cx) + 7) / 8;
  const std::uint64_t bytes = rowBytes * static_cast<std::uint64_t>(source->sizlBitmap.cy);
  // Keeps the size within cjBits and the row step within the signed lDelta.
  if (bytes > 0x7FFFFFFF) return nullptr;
  auto* mask = static_cast<SURFOBJ*>(GlobalAlloc(GPTR, sizeof(SURFOBJ) + static_cast<SIZE_T>(bytes)));
  if (mask == nullptr) return nullptr;
  *mask = *source;
  BYTE* bits = reinterpret_cast<BYTE*>(mask + 1);
  // Every pixel starts as 1, "opaque"; img_BuildTransparentMask only clears the transparent ones.
  std::memset(bits, 0xFF, static_cast<std::size_t>(bytes));
  mask->iBitmapFormat = BMF_1BPP;
  mask->cjBits = static_cast<ULONG>(bytes);
  mask->pvBits = bits;
  mask->pvScan0 = bits;
  mask->lDelta = static_cast<LONG>(rowBytes);
  // The header came from the source, which may be bottom-up, while the mask's rows run downwards
  // with a positive lDelta.
  mask->fjBitmap = static_cast<USHORT>(mask->fjBitmap | BMF_TOPDOWN);
  mask->iType = STYPE_BITMAP;
  return mask;
}

// Translation for the mask passes: bit 0 is black and bit 1 white. The table sits right behind the
// header in the same block, so pulXlate lives exactly as long as the object.
XLATEOBJ* img_CreateMonoXlate() {
  auto* xlate = static_cast<XLATEOBJ*>(GlobalAlloc(GPTR, sizeof(XLATEOBJ) + kMonoEntries * sizeof(ULONG)));
  if (xlate == nullptr) return nullptr;
  auto* table = reinterpret_cast<ULONG*>(xlate + 1);
  table[0] = kColourBlack;
  table[1] = kColourWhite;
  xlate->flXlate = XO_TABLE;
  xlate->cEntries = kMonoEntries;
  xlate->pulXlate = table;
  return xlate;
}

void img_FreeMonoXlate(XLATEOBJ* xlate) {
  if (xlate != nullptr) GlobalFree(xlate);
}

// Finds a raw pixel value that the translation turns into white, or -1. Indexed formats search the
// colour table and take the lowest matching index; deeper formats have no table to search, so a
// few likely values are tried.
std::int64_t img_FindWhiteIndex(const SURFOBJ* source, XLATEOBJ* xlate) {
  if (source == nullptr) return -1;
  switch (img_FormatBitsPerPixel(source->iBitmapFormat)) {
    case 1:
    case 4:
    case 8:
      if (xlate == nullptr || (xlate->flXlate & XO_TABLE) == 0 || xlate->pulXlate == nullptr) return -1;
      for (ULONG i = 0; i < xlate->cEntries; ++i)
        if (xlate->pulXlate[i] == kColourWhite) return i;
      return -1;
    case 16:
      return FirstWhite(xlate, kWhite16);
    case 24:
      return FirstWhite(xlate, kWhite24);
    case 32:
      return FirstWhite(xlate, kWhite32);
    default:
      return -1;
  }
}

// Returns -1 if the surfaces do not fit together, 0 if only the mask could be made, and 1 if the
// transparent pixels of the copy are white too. The result picks the raster operations in
// img_TransparentBlt; 1 does not mean that a transparent pixel was found.
int img_BuildTransparentMask(const SURFOBJ* source, XLATEOBJ* xlate, ULONG transparentColour, SURFOBJ* copy,
                             SURFOBJ* mask) {
  if (source == nullptr || copy == nullptr || mask == nullptr) return -1;
  const int bpp = img_FormatBitsPerPixel(source->iBitmapFormat);
  // The loops take their limits and depth from the source alone, so copy and mask must agree with
  // it before anything is written.
  if (bpp == 0 || source->pvScan0 == nullptr || mask->iBitmapFormat != BMF_1BPP ||
      copy->iBitmapFormat != source->iBitmapFormat || copy->sizlBitmap.cx != source->sizlBitmap.cx ||
      copy->sizlBitmap.cy != source->sizlBitmap.cy || mask->sizlBitmap.cx != source->sizlBitmap.cx ||
      mask->sizlBitmap.cy != source->sizlBitmap.cy)
    return -1;
  const std::int64_t white = img_FindWhiteIndex(source, xlate);
  for (LONG y = 0; y < source->sizlBitmap.cy; ++y) {
    const BYTE* in = img_SourceRow(source, y);
    BYTE* maskRow = const_cast<BYTE*>(img_SourceRow(mask, y));
    BYTE* copyRow = const_cast<BYTE*>(img_SourceRow(copy, y));
    for (LONG x = 0; x < source->sizlBitmap.cx; ++x) {
      // The comparison uses the raw value, before translation. Opaque pixels need no work: their
      // mask bit is already 1 and the copy already holds their colour.
      if (img_ReadPixel(in, bpp, static_cast<std::uint32_t>(x)) != transparentColour) continue;
      WritePixel(maskRow, 1, static_cast<std::uint32_t>(x), 0);
      if (white >= 0) WritePixel(copyRow, bpp, static_cast<std::uint32_t>(x), static_cast<ULONG>(white));
    }
  }
  return white >= 0 ? 1 : 0;
}

BOOL img_TransparentBlt(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* targetRect,
                        RECTL* sourceRect, ULONG transparentColour, ULONG reserved) {
  if (target == nullptr || !gd_IsValidPdev(static_cast<DriverPdev*>(target->dhpdev))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SURFOBJ* copy = nullptr;
  SURFOBJ* mask = nullptr;
  XLATEOBJ* mono = nullptr;
  // Stays -1 if an argument, a format or an allocation is missing, which leads to the engine's
  // routine below.
  int white = -1;
  if (source != nullptr && sourceRect != nullptr && targetRect != nullptr &&
      img_FormatBitsPerPixel(source->iBitmapFormat) != 0) {
    copy = img_CopySurface(source);
    mask = img_CreateMaskSurface(source);
    mono = img_CreateMonoXlate();
    if (copy != nullptr && mask != nullptr && mono != nullptr)
      white = img_BuildTransparentMask(source, xlate, transparentColour, copy, mask);
  }
  // Nothing has been drawn yet, so the engine can still do the whole blit. Some of the three
  // objects may be null here.
  if (white < 0) {
    img_FreeSurfaceCopy(copy);
    img_FreeSurfaceCopy(mask);
    img_FreeMonoXlate(mono);
    return EngTransparentBlt(target, source, clip, xlate, targetRect, sourceRect, transparentColour, reserved);
  }
  POINTL origin{sourceRect->left, sourceRect->top};
  auto pass = [&](SURFOBJ* from, XLATEOBJ* colours, ROP4 rop4) {
    return img_BltCore(target, from, nullptr, clip, colours, targetRect, sourceRect, &origin, nullptr, nullptr,
                       nullptr, rop4, kBltTransparentPass, nullptr, 0) != FALSE;
  };
  // Each pass builds on the one before: a failing pass ends the call.
  bool ok;
  // Per bit, with destination D and source S: an opaque pixel gives D | 1 = 1, then 1 & S = S; a
  // transparent one gives D | 0 = D, then D & 1 = D. In the XOR way an opaque pixel goes D ^ S, 0,
  // S, and a transparent one D ^ S, D ^ S, D.
  if (white == 1) {
    // The drawn area goes white but for the transparent pixels, then the
    // copy (transparent pixels now white) is ANDed in.
    ok = pass(mask, mono, kRop4SourcePaint) && pass(copy, xlate, kRop4SourceAnd);
  } else {
    // XOR the source in, black out the opaque pixels, XOR again: opaque
    // pixels end as the source, transparent ones as they were.
    ok = pass(source, xlate, kRop4SourceInvert) && pass(mask, mono, kRop4DestAndNotSource) &&
         pass(source, xlate, kRop4SourceInvert);
  }
  img_FreeSurfaceCopy(copy);
  img_FreeSurfaceCopy(mask);
  img_FreeMonoXlate(mono);
  return ok ? TRUE : FALSE;
}
