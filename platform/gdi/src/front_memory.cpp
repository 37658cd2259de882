// Memory device contexts: a software raster that draws into the bitmap
// selected into the device context, as a display driver draws into video
// memory. Bitmaps (DIB sections and device-dependent bitmaps), blits with
// ROP3 codes and colour conversion, pattern brushes, palettes, pixels and
// the DIB transfers (GetDIBits, SetDIBits, SetDIBitsToDevice,
// StretchDIBits) live here; pixel formats are raster.cpp's.
//
// All drawing happens with the object lock held, so a bitmap that is
// drawn into is not freed or changed by another thread meanwhile.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <initializer_list>
#include <new>
#include <optional>
#include <unordered_set>
#include <utility>

#include "front_internal.h"
#include "raster.h"

namespace tarn::gdi::front {

namespace {

using raster::Pixels;

constexpr BYTE kRopSourceCopy = 0xCC;
constexpr BYTE kRopPatternCopy = 0xF0;
constexpr ULONG kMaxIndexedColours = 256;
constexpr int kHatchSize = 8;
// The high byte of a COLORREF that names an entry of the selected palette.
constexpr DWORD kPaletteIndexFlag = 0x01;

struct MemoryDc {
  HGDIOBJ bitmap = nullptr;  // the selected bitmap; null for the screen
  HGDIOBJ palette = nullptr;
  DWORD layout = 0;
  int stretchMode = COLORONCOLOR;
  DrawState draw;
  // A window's view of a picture (tarn_CreateViewDc): logical (0, 0) at
  // `origin` on the bitmap, drawing kept inside `limit`, a mirrored layout
  // turning round inside `viewWidth`; the bitmap is shared with the
  // picture's owner, or the view's own (`ownBitmap`, deleted with it).
  bool view = false;
  HGDIOBJ ownBitmap = nullptr;
  POINT origin{0, 0};
  bool limited = false;
  RECTL limit{};
  LONG viewWidth = 0;  // 0: the bitmap's width
};

std::mutex g_memoryLock;
std::unordered_set<MemoryDc*> g_memoryDcs;
// The windows' views of the picture being drawn (tarn_SetWindowViews).
HBITMAP g_picture = nullptr;
std::vector<TarnWindowView> g_views;

MemoryDc* FindMemoryDc(HDC hdc) {
  std::lock_guard<std::mutex> lock(g_memoryLock);
  auto* dc = static_cast<MemoryDc*>(hdc);
  return hdc != nullptr && g_memoryDcs.count(dc) ? dc : nullptr;
}

MemoryDc* NewMemoryDc(HGDIOBJ bitmap) {
  auto* dc = new (std::nothrow) MemoryDc();
  if (dc == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  dc->bitmap = bitmap;
  dc->palette = StockPalette();
  dc->draw.pen = StockPen();
  dc->draw.brush = StockBrush();
  dc->draw.font = StockFont();
  std::lock_guard<std::mutex> lock(g_memoryLock);
  try {
    g_memoryDcs.insert(dc);
  } catch (const std::bad_alloc&) {
    delete dc;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return dc;
}

// The pixels of a memory device context's bitmap; null for the screen.
// Call with the object lock held.
GdiObject* BitmapOf(const MemoryDc& dc) {
  return dc.bitmap != nullptr ? FindObject(dc.bitmap, ObjectKind::kBitmap) : nullptr;
}

// The colour a COLORREF means on the device context: PALETTEINDEX values
// are entries of its palette. Call with the object lock held.
COLORREF Resolve(const MemoryDc& dc, COLORREF colour) {
  if ((colour >> 24) == kPaletteIndexFlag) {
    const GdiObject* palette = FindObject(dc.palette, ObjectKind::kPalette);
    const std::size_t index = colour & 0xFFFF;
    if (palette == nullptr || palette->palette.empty()) return RGB(0, 0, 0);
    const PALETTEENTRY& e = palette->palette[index < palette->palette.size() ? index : 0];
    return RGB(e.peRed, e.peGreen, e.peBlue);
  }
  return colour & 0xFFFFFF;
}

// A logical x or y of the device context on its bitmap: the layout mirrors
// x (x = 0 is the right edge).
LONG DeviceX(const MemoryDc& dc, LONG width, LONG x) {
  const LONG span = dc.viewWidth > 0 ? dc.viewWidth : width;
  x += dc.draw.viewportOrigin.x;
  return dc.origin.x + ((dc.layout & LAYOUT_RTL) != 0 ? span - 1 - x : x);
}
LONG DeviceY(const MemoryDc& dc, LONG y) { return dc.origin.y + dc.draw.viewportOrigin.y + y; }

// True when the device context may draw the bitmap's pixel (x, y): inside
// its clip region and its view.
bool Visible(const MemoryDc& dc, LONG x, LONG y) {
  if (dc.limited && (x < dc.limit.left || x >= dc.limit.right || y < dc.limit.top || y >= dc.limit.bottom))
    return false;
  if (!dc.draw.clipped) return true;
  for (const RECTL& r : dc.draw.clip)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

// Raw destination values of a brush at device pixels. Call with the object
// lock held.
class BrushPixels {
 public:
  BrushPixels(const MemoryDc& dc, const GdiObject& brush, const Pixels& target) : brush_(brush), target_(target) {
    if (brush.hollow) return;
    if (brush.hatch >= 0) {
      hatchLine_ = raster::RawOfColour(target, Resolve(dc, brush.colour));
      hatchBack_ = raster::RawOfColour(target, Resolve(dc, dc.draw.backColour));
    } else if (brush.pattern.format != 0) {
      if (brush.monoPattern) {
        monoColours_[0] = raster::RawOfColour(target, Resolve(dc, dc.draw.textColour));
        monoColours_[1] = raster::RawOfColour(target, Resolve(dc, dc.draw.backColour));
      }
    } else {
      solid_ = raster::RawOfColour(target, Resolve(dc, brush.colour));
    }
  }

  bool Hollow() const { return brush_.hollow; }

  ULONG At(LONG x, LONG y) const {
    if (brush_.hatch >= 0) return Hatched(brush_.hatch, Modulo(x, kHatchSize), Modulo(y, kHatchSize)) ? hatchLine_ : hatchBack_;
    const Pixels& p = brush_.pattern;
    if (p.format == 0) return solid_;
    const ULONG raw = raster::ReadRaw(p, Modulo(x, p.width), Modulo(y, p.height));
    if (brush_.monoPattern) return monoColours_[raw & 1u];
    return raster::RawOfColour(target_, raster::ColourOfRaw(p, raw));
  }

 private:
  static LONG Modulo(LONG v, LONG n) { return ((v % n) + n) % n; }
  static bool Hatched(int style, LONG x, LONG y) {
    const bool horizontal = y == kHatchSize - 1;
    const bool vertical = x == kHatchSize - 1;
    const bool forward = x == y;                      // top left to bottom right
    const bool backward = x + y == kHatchSize - 1;    // bottom left to top right
    switch (style) {
      case HS_HORIZONTAL: return horizontal;
      case HS_VERTICAL: return vertical;
      case HS_FDIAGONAL: return forward;
      case HS_BDIAGONAL: return backward;
      case HS_CROSS: return horizontal || vertical;
      default: return forward || backward;  // HS_DIAGCROSS
    }
  }

  const GdiObject& brush_;
  const Pixels& target_;
  ULONG solid_ = 0;
  ULONG hatchLine_ = 0, hatchBack_ = 0;
  ULONG monoColours_[2] = {0, 0};
};

// What a blit reads: a rectangle of pixels (device, rows top first) and
// how its colours become the destination's.
struct Source {
  const Pixels* pixels = nullptr;
  std::int64_t x = 0, y = 0, width = 0, height = 0;  // positive sizes
  bool flipX = false, flipY = false;          // read right to left / bottom to top
  // A monochrome source drawn in the destination's text and background
  // colours (a bitmap selected into a device context), not its colour table.
  bool monoByColours = false;
  COLORREF backColour = 0;  // the source device context's, for colour to monochrome
  bool transparent = false;
  ULONG transparentRaw = 0;  // source pixels of this raw value are left out
};

// Source raw values as destination raw values, remembered for the last
// value seen (pictures are runs of one colour).
class SourceConverter {
 public:
  SourceConverter(const MemoryDc& dst, const Source& source, const Pixels& target)
      : source_(source), target_(target) {
    const Pixels& s = *source.pixels;
    if (s.format == BMF_1BPP && target.format == BMF_1BPP && source.monoByColours) {
      identity_ = true;
    } else if (s.format == BMF_1BPP && source.monoByColours) {
      table_ = true;
      values_[0] = raster::RawOfColour(target, Resolve(dst, dst.draw.textColour));
      values_[1] = raster::RawOfColour(target, Resolve(dst, dst.draw.backColour));
    } else if (s.format == target.format && s.colours == target.colours && s.masked == target.masked &&
               std::equal(s.masks, s.masks + 3, target.masks)) {
      identity_ = target.format != BMF_1BPP || !source.monoByColours;
    }
    toMono_ = target.format == BMF_1BPP && source.monoByColours && !identity_ && !table_;
  }

  ULONG operator()(ULONG raw) {
    if (identity_) return raw;
    if (table_) return values_[raw & 1u];
    if (cached_ && raw == lastRaw_) return lastValue_;
    const COLORREF colour = raster::ColourOfRaw(*source_.pixels, raw);
    // A colour source becomes monochrome by the source's background colour.
    lastValue_ = toMono_ ? (colour == (source_.backColour & 0xFFFFFF) ? 1u : 0u)
                         : raster::RawOfColour(target_, colour);
    lastRaw_ = raw;
    cached_ = true;
    return lastValue_;
  }

 private:
  const Source& source_;
  const Pixels& target_;
  bool identity_ = false, table_ = false, toMono_ = false;
  ULONG values_[2] = {0, 0};
  bool cached_ = false;
  ULONG lastRaw_ = 0, lastValue_ = 0;
};

// Draws into the memory device context's bitmap: the logical rectangle
// (x, y, w, h; a negative size mirrors the source), each pixel the ROP3 of
// the brush, the source's nearest pixel and the destination. Call with the
// object lock held. False (ERROR_INVALID_HANDLE) when the brush is gone.
BOOL Raster(MemoryDc& dc, LONG x, LONG y, LONG w, LONG h, const Source* source, BYTE rop, HGDIOBJ brushHandle) {
  GdiObject* bitmap = BitmapOf(dc);
  if (bitmap == nullptr) return dc.bitmap == nullptr;  // the screen keeps nothing
  Pixels& target = bitmap->pattern;
  const GdiObject* brush = nullptr;
  if (raster::RopReadsPattern(rop)) {
    brush = FindObject(brushHandle, ObjectKind::kBrush);
    if (brush == nullptr) return FALSE;
    if (brush->hollow) return TRUE;  // a null brush paints nothing
  }
  GdiObject solidBlack(ObjectKind::kBrush);
  BrushPixels pattern(dc, brush != nullptr ? *brush : solidBlack, target);
  // Sizes and positions in 64 bits: whatever the caller asks, only the
  // pixels on the bitmap are visited.
  const std::int64_t width = w < 0 ? -static_cast<std::int64_t>(w) : w;
  const std::int64_t height = h < 0 ? -static_cast<std::int64_t>(h) : h;
  if (width == 0 || height == 0) return TRUE;
  const std::int64_t left = w < 0 ? static_cast<std::int64_t>(x) + w : x;
  const std::int64_t top = h < 0 ? static_cast<std::int64_t>(y) + h : y;
  const ULONG mask = raster::RawMask(target);
  std::optional<SourceConverter> convert;
  bool flipX = false, flipY = false;
  // A blit within one bitmap reads the pixels as they were before it.
  Source copied;
  Pixels before;
  if (source != nullptr && source->pixels == &target) {
    try {
      before = target;
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    copied = *source;
    copied.pixels = &before;
    source = &copied;
  }
  if (source != nullptr) {
    convert.emplace(dc, *source, target);
    flipX = source->flipX != (w < 0);
    flipY = source->flipY != (h < 0);
    // In a mirrored layout the picture is mirrored too, unless asked not to.
    if ((dc.layout & LAYOUT_RTL) != 0 && (dc.layout & LAYOUT_BITMAPORIENTATIONPRESERVED) != 0) flipX = !flipX;
  }
  // The destination pixel of column i is at `first + step * i` on the bitmap.
  const bool mirrored = (dc.layout & LAYOUT_RTL) != 0;
  const std::int64_t span = dc.viewWidth > 0 ? dc.viewWidth : target.width;
  const std::int64_t logicalX = left + dc.draw.viewportOrigin.x;
  const std::int64_t firstX = mirrored ? dc.origin.x + span - 1 - logicalX : dc.origin.x + logicalX;
  const std::int64_t firstY = static_cast<std::int64_t>(dc.origin.y) + dc.draw.viewportOrigin.y + top;
  const std::int64_t fromI = mirrored ? std::max<std::int64_t>(0, firstX - target.width + 1)
                                      : std::max<std::int64_t>(0, -firstX);
  const std::int64_t toI = mirrored ? std::min<std::int64_t>(width, firstX + 1)
                                    : std::min<std::int64_t>(width, target.width - firstX);
  const std::int64_t fromJ = std::max<std::int64_t>(0, -firstY);
  const std::int64_t toJ = std::min<std::int64_t>(height, target.height - firstY);
  // The nearest source pixel of a destination column or row.
  auto nearest = [](std::int64_t index, std::int64_t sourceSize, std::int64_t size) {
    return static_cast<std::int64_t>((static_cast<__int128>(index) * 2 + 1) * sourceSize / (2 * static_cast<__int128>(size)));
  };
  for (std::int64_t j = fromJ; j < toJ; ++j) {
    const auto dy = static_cast<LONG>(firstY + j);
    std::int64_t sy = 0;
    if (source != nullptr) {
      const std::int64_t f = nearest(j, source->height, height);
      sy = flipY ? static_cast<std::int64_t>(source->y) + source->height - 1 - f : source->y + f;
      if (sy < 0 || sy >= source->pixels->height) continue;
    }
    for (std::int64_t i = fromI; i < toI; ++i) {
      const auto dx = static_cast<LONG>(mirrored ? firstX - i : firstX + i);
      if (!Visible(dc, dx, dy)) continue;
      ULONG s = 0;
      if (source != nullptr) {
        const std::int64_t f = nearest(i, source->width, width);
        const std::int64_t sx = flipX ? static_cast<std::int64_t>(source->x) + source->width - 1 - f : source->x + f;
        if (sx < 0 || sx >= source->pixels->width) continue;
        const ULONG raw = raster::ReadRaw(*source->pixels, static_cast<LONG>(sx), static_cast<LONG>(sy));
        if (source->transparent && raw == source->transparentRaw) continue;
        s = (*convert)(raw);
      }
      const ULONG p = brush != nullptr ? pattern.At(dx - dc.origin.x, dy - dc.origin.y) : 0;
      const ULONG d = raster::ReadRaw(target, dx, dy);
      raster::WriteRaw(target, dx, dy, raster::Rop3(rop, p, s, d) & mask);
    }
  }
  return TRUE;
}

// A source rectangle of a memory device context (logical, its layout
// applied), with the pixels of its bitmap. Call with the object lock held;
// false (ERROR_INVALID_HANDLE) for anything else or the screen.
bool SourceOfDc(HDC hdc, LONG x, LONG y, LONG w, LONG h, Source* source) {
  MemoryDc* dc = FindMemoryDc(hdc);
  GdiObject* bitmap = dc != nullptr ? BitmapOf(*dc) : nullptr;
  if (bitmap == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  source->pixels = &bitmap->pattern;
  source->width = w < 0 ? -static_cast<std::int64_t>(w) : w;
  source->height = h < 0 ? -static_cast<std::int64_t>(h) : h;
  const std::int64_t left = w < 0 ? static_cast<std::int64_t>(x) + w : x;
  const std::int64_t top = h < 0 ? static_cast<std::int64_t>(y) + h : y;
  source->flipX = w < 0;
  source->flipY = h < 0;
  const std::int64_t span = dc->viewWidth > 0 ? dc->viewWidth : bitmap->pattern.width;
  const std::int64_t logical = left + dc->draw.viewportOrigin.x;
  if ((dc->layout & LAYOUT_RTL) != 0) {
    // Mirrored: the logical rectangle lies at the other side, read backwards.
    source->x = dc->origin.x + span - 1 - (logical + source->width - 1);
    source->flipX = !source->flipX;
  } else {
    source->x = dc->origin.x + logical;
  }
  source->y = static_cast<std::int64_t>(dc->origin.y) + dc->draw.viewportOrigin.y + top;
  source->monoByColours = true;
  source->backColour = Resolve(*dc, dc->draw.backColour);
  return true;
}

// The colour table of a DIB with DIB_PAL_COLORS indexes, through the
// device context's palette.
bool PaletteColours(HDC hdc, const WORD* indexes, ULONG count, std::vector<RGBQUAD>* out) {
  MemoryDc* dc = FindMemoryDc(hdc);
  std::lock_guard<std::mutex> lock(ObjectLock());
  const GdiObject* palette = FindObject(dc != nullptr ? dc->palette : StockPalette(), ObjectKind::kPalette);
  if (palette == nullptr || palette->palette.empty()) return false;
  try {
    for (ULONG i = 0; i < count; ++i) {
      const PALETTEENTRY& e = palette->palette[indexes[i] < palette->palette.size() ? indexes[i] : 0];
      out->push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The number of colour-table entries a DIB header announces.
ULONG ColourCount(const BITMAPINFOHEADER& header) {
  if (header.biBitCount > 8) return 0;
  return header.biClrUsed != 0 ? header.biClrUsed : 1u << header.biBitCount;
}

}  // namespace

bool ReadRows(HDC hdc, const BITMAPINFO* info, UINT usage, const void* rows, LONG lines, Pixels* out,
              bool* bottomUp) {
  std::vector<BYTE> withColours;
  const BITMAPINFO* header = info != nullptr ? DibWithColours(hdc, info, usage, &withColours) : nullptr;
  Pixels shape;
  if (header == nullptr || rows == nullptr || !ReadDib(header, kZeroRows, &shape) || lines <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *bottomUp = !shape.topDown;
  lines = std::min(lines, shape.height);
  try {
    *out = std::move(shape);
    out->height = lines;
    out->topDown = true;  // the buffer's rows in its own order
    const auto* from = static_cast<const BYTE*>(rows);
    out->bits.assign(from, from + static_cast<std::size_t>(out->stride) * static_cast<std::size_t>(lines));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return true;
}

namespace {

// A new bitmap object of the given pixels.
HBITMAP NewBitmap(Pixels&& pixels, bool dibSection) {
  auto* bitmap = new (std::nothrow) GdiObject(ObjectKind::kBitmap);
  if (bitmap == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  bitmap->pattern = std::move(pixels);
  bitmap->dibSection = dibSection;
  return InsertObject(bitmap);
}

// The bit count of bitmaps compatible with a device context: its selected
// bitmap's for a memory device context, else the screen's.
int CompatibleBits(HDC hdc) {
  constexpr int kScreenBits = 32;
  MemoryDc* dc = hdc != nullptr ? FindMemoryDc(hdc) : nullptr;
  if (dc == nullptr || dc->bitmap == nullptr) return kScreenBits;
  std::lock_guard<std::mutex> lock(ObjectLock());
  GdiObject* bitmap = BitmapOf(*dc);
  return bitmap != nullptr ? raster::BitsOf(bitmap->pattern.format) : kScreenBits;
}

// The colour table of a device-dependent bitmap compatible with a device
// context of `bits` (1, 4, 8): the selected bitmap's when it has one of
// that size.
std::vector<COLORREF> CompatibleColours(HDC hdc, int bits) {
  MemoryDc* dc = hdc != nullptr ? FindMemoryDc(hdc) : nullptr;
  if (dc != nullptr && bits > 1 && bits <= 8) {
    std::lock_guard<std::mutex> lock(ObjectLock());
    GdiObject* bitmap = BitmapOf(*dc);
    if (bitmap != nullptr && raster::BitsOf(bitmap->pattern.format) == bits) return bitmap->pattern.colours;
  }
  return raster::DefaultColours(bits);
}

HBITMAP NewDeviceBitmap(HDC hdc, int cx, int cy, int bits) {
  Pixels pixels;
  std::vector<COLORREF> colours;
  try {
    if (bits <= 8) colours = CompatibleColours(hdc, bits);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (!raster::MakePixels(cx, cy, bits, colours.data(), static_cast<ULONG>(colours.size()), true, &pixels)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return NewBitmap(std::move(pixels), false);
}

// Copies `lines` rows between a bitmap and a DIB buffer's pixels, colours
// converted: buffer row i is scan line `start + i` of the bitmap, scan
// lines counted from the bottom for a bottom-up DIB. The rows copied.
LONG TransferRows(Pixels& bitmap, Pixels& buffer, LONG start, bool bottomUp, bool toBuffer) {
  LONG copied = 0;
  const Pixels& from = toBuffer ? bitmap : buffer;
  Pixels& to = toBuffer ? buffer : bitmap;
  const bool sameFormat = from.format == to.format && from.colours == to.colours && from.masked == to.masked &&
                          std::equal(from.masks, from.masks + 3, to.masks);
  for (LONG i = 0; i < buffer.height; ++i) {
    const LONG scan = start + i;
    if (scan < 0 || scan >= bitmap.height) continue;
    const LONG y = bottomUp ? bitmap.height - 1 - scan : scan;
    const LONG fromY = toBuffer ? y : i, toY = toBuffer ? i : y;
    const LONG width = std::min(bitmap.width, buffer.width);
    for (LONG x = 0; x < width; ++x) {
      const ULONG raw = raster::ReadRaw(from, x, fromY);
      raster::WriteRaw(to, x, toY, sameFormat ? raw : raster::RawOfColour(to, raster::ColourOfRaw(from, raw)));
    }
    ++copied;
  }
  return copied;
}

}  // namespace

bool IsMemoryDc(HDC hdc) { return FindMemoryDc(hdc) != nullptr; }

DrawState* MemoryState(HDC hdc) {
  MemoryDc* dc = FindMemoryDc(hdc);
  return dc != nullptr ? &dc->draw : nullptr;
}

DrawState* StateOf(HDC hdc) {
  if (DrawState* state = MemoryState(hdc)) return state;
  DeviceContext* dc = FindDc(hdc);
  return dc != nullptr ? &dc->draw : nullptr;
}

HGDIOBJ SelectIntoMemoryDc(HDC hdc, HGDIOBJ object) {
  MemoryDc* dc = FindMemoryDc(hdc);
  std::unique_lock<std::mutex> lock(ObjectLock());
  ObjectKind kind = ObjectKind::kPen;
  if (dc == nullptr || !KindOf(object, &kind)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ* slot = nullptr;
  switch (kind) {
    case ObjectKind::kPen: slot = &dc->draw.pen; break;
    case ObjectKind::kBrush: slot = &dc->draw.brush; break;
    case ObjectKind::kFont: slot = &dc->draw.font; break;
    case ObjectKind::kRegion: {
      // A copy of the region becomes the clip (device pixels); the answer
      // is its kind.
      GdiObject* region = FindObject(object, ObjectKind::kRegion);
      try {
        dc->draw.clip = region->rects;
        for (RECTL& r : dc->draw.clip) {
          r.left += dc->origin.x;
          r.right += dc->origin.x;
          r.top += dc->origin.y;
          r.bottom += dc->origin.y;
        }
      } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
      dc->draw.clipped = true;
      return reinterpret_cast<HGDIOBJ>(static_cast<INT_PTR>(RegionKind(dc->draw.clip)));
    }
    case ObjectKind::kBitmap: {
      if (dc->bitmap == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);  // the screen draws into no bitmap
        return nullptr;
      }
      lock.unlock();
      // A bitmap is selected into one device context at a time (the stock
      // one into any number).
      if (object != StockBitmap() && object != dc->bitmap && IsSelectedInMemoryDc(object)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      std::lock_guard<std::mutex> memory(g_memoryLock);
      return std::exchange(dc->bitmap, object);
    }
    case ObjectKind::kPalette:
      SetLastError(ERROR_INVALID_PARAMETER);  // palettes go through SelectPalette
      return nullptr;
  }
  return std::exchange(*slot, object);
}

bool DeleteMemoryDc(HDC hdc) {
  HGDIOBJ owned = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_memoryLock);
    auto* dc = static_cast<MemoryDc*>(hdc);
    // The screen's device context is released, never deleted.
    if (hdc == nullptr || !g_memoryDcs.count(dc) || dc->bitmap == nullptr) return false;
    g_memoryDcs.erase(dc);
    owned = dc->ownBitmap;
    // Its saved states go while the address is still this context's: once
    // freed, the address may be a new context's at once.
    ForgetSavedStates(hdc);
    delete dc;
  }
  // A view's own bitmap goes with it (outside the memory lock, which
  // DeleteObject takes after the object lock).
  if (owned != nullptr) local::DeleteObject(owned);
  return true;
}

bool IsSelectedInMemoryDc(HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(g_memoryLock);
  if (object != nullptr && object == g_picture) return true;  // windows' views draw into it
  for (const MemoryDc* dc : g_memoryDcs)
    if (dc->bitmap == object || dc->palette == object || dc->draw.pen == object || dc->draw.brush == object ||
        dc->draw.font == object)
      return true;
  return false;
}

bool CopyMemoryDcPixels(HDC hdc, GdiObject::Pattern* pixels) {
  MemoryDc* dc = FindMemoryDc(hdc);
  std::lock_guard<std::mutex> lock(ObjectLock());
  GdiObject* bitmap = dc != nullptr ? BitmapOf(*dc) : nullptr;
  if (bitmap == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  try {
    *pixels = bitmap->pattern;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return true;
}

const BITMAPINFO* DibWithColours(HDC hdc, const BITMAPINFO* info, UINT usage, std::vector<BYTE>* out) {
  if (usage == DIB_RGB_COLORS) return info;
  BITMAPINFOHEADER header;
  std::memcpy(&header, info, sizeof header);
  const ULONG count = ColourCount(header);
  if (usage != DIB_PAL_COLORS || header.biSize < sizeof header || count > kMaxIndexedColours ||
      header.biCompression != BI_RGB) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<WORD> indexes(count);
  std::memcpy(indexes.data(), reinterpret_cast<const BYTE*>(info) + header.biSize, count * sizeof(WORD));
  std::vector<RGBQUAD> colours;
  if (!PaletteColours(hdc, indexes.data(), count, &colours)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  header.biSize = sizeof header;
  out->resize(sizeof header + colours.size() * sizeof(RGBQUAD));
  std::memcpy(out->data(), &header, sizeof header);
  if (!colours.empty()) std::memcpy(out->data() + sizeof header, colours.data(), colours.size() * sizeof(RGBQUAD));
  return reinterpret_cast<const BITMAPINFO*>(out->data());
}

int MemoryStretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                        int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                        DWORD rop) {
  MemoryDc* dc = FindMemoryDc(hdc);
  std::vector<BYTE> withColours;
  const BITMAPINFO* header = info != nullptr ? DibWithColours(hdc, info, usage, &withColours) : nullptr;
  Pixels dib;
  if (dc == nullptr || bits == nullptr || header == nullptr || srcWidth == 0 || srcHeight == 0 ||
      !ReadDib(header, bits, &dib)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Source source;
  source.pixels = &dib;
  source.width = srcWidth < 0 ? -static_cast<std::int64_t>(srcWidth) : srcWidth;
  source.height = srcHeight < 0 ? -static_cast<std::int64_t>(srcHeight) : srcHeight;
  source.x = srcWidth < 0 ? static_cast<std::int64_t>(xSrc) + srcWidth : xSrc;
  const std::int64_t ySource = srcHeight < 0 ? static_cast<std::int64_t>(ySrc) + srcHeight : ySrc;
  // A bottom-up DIB counts ySrc from its last row.
  source.y = dib.topDown ? ySource : dib.height - (ySource + source.height);
  source.flipX = srcWidth < 0;
  source.flipY = srcHeight < 0;
  const BYTE rop3 = static_cast<BYTE>((rop >> 16) & 0xFF);
  std::lock_guard<std::mutex> lock(ObjectLock());
  if (!Raster(*dc, xDest, yDest, destWidth, destHeight, &source, rop3, dc->draw.brush)) return 0;
  return static_cast<int>(std::min<std::int64_t>(source.height, std::numeric_limits<int>::max()));
}

BOOL MemoryStretchBlt(HDC hdc, int x, int y, int w, int h, HDC sourceDc, int xSrc, int ySrc, int wSrc, int hSrc,
                      DWORD rop) {
  const BYTE rop3 = static_cast<BYTE>((rop >> 16) & 0xFF);
  if (!raster::RopReadsSource(rop3)) return MemoryPatBlt(hdc, x, y, w, h, rop);
  MemoryDc* dc = FindMemoryDc(hdc);
  if (dc == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(ObjectLock());
  Source source;
  if (!SourceOfDc(sourceDc, xSrc, ySrc, wSrc, hSrc, &source)) return FALSE;
  return Raster(*dc, x, y, w, h, &source, rop3, dc->draw.brush);
}

BOOL MemoryPatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  const BYTE rop3 = static_cast<BYTE>((rop >> 16) & 0xFF);
  MemoryDc* dc = FindMemoryDc(hdc);
  if (dc == nullptr || raster::RopReadsSource(rop3)) {
    SetLastError(dc == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(ObjectLock());
  return Raster(*dc, x, y, w, h, nullptr, rop3, dc->draw.brush);
}

BOOL MemoryTransparentBlt(HDC hdc, int x, int y, int w, int h, HDC sourceDc, int xSrc, int ySrc, int wSrc, int hSrc,
                          UINT transparent) {
  MemoryDc* dc = FindMemoryDc(hdc);
  if (dc == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (w <= 0 || h <= 0 || wSrc <= 0 || hSrc <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(ObjectLock());
  Source source;
  if (!SourceOfDc(sourceDc, xSrc, ySrc, wSrc, hSrc, &source)) return FALSE;
  source.transparent = true;
  source.transparentRaw = raster::ExactRawOfColour(*source.pixels, transparent);
  return Raster(*dc, x, y, w, h, &source, kRopSourceCopy, nullptr);
}

BOOL MemoryTextOut(HDC hdc, const MemoryText& text) {
  MemoryDc* dc = FindMemoryDc(hdc);
  if (dc == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(ObjectLock());
  GdiObject* bitmap = BitmapOf(*dc);
  if (bitmap == nullptr) return dc->bitmap == nullptr;  // the screen keeps nothing
  Pixels& target = bitmap->pattern;
  const LONG width = dc->viewWidth > 0 ? dc->viewWidth : target.width;
  const bool mirrored = (dc->layout & LAYOUT_RTL) != 0;
  // A box on the bitmap: moved by the viewport origin, mirrored as a whole
  // in a right-to-left layout, then moved to the view's origin.
  const POINT vp = dc->draw.viewportOrigin;
  auto place = [&](const RECTL& box) {
    const RECTL r{box.left + vp.x, box.top + vp.y, box.right + vp.x, box.bottom + vp.y};
    const RECTL m = mirrored ? RECTL{width - r.right, r.top, width - r.left, r.bottom} : r;
    return RECTL{m.left + dc->origin.x, m.top + dc->origin.y, m.right + dc->origin.x, m.bottom + dc->origin.y};
  };
  // Glyphs and bars move with the text's box, but are not turned round.
  const LONG shift =
      dc->origin.x + vp.x + (mirrored ? width - (text.extent.left + vp.x) - (text.extent.right + vp.x) : 0);
  const LONG down = dc->origin.y + vp.y;
  const RECTL clip = place(text.clip);
  auto fill = [&](const RECTL& r, ULONG raw) {
    for (LONG y = std::max<LONG>(r.top, 0); y < std::min(r.bottom, target.height); ++y)
      for (LONG x = std::max<LONG>(r.left, 0); x < std::min(r.right, target.width); ++x)
        if (Visible(*dc, x, y) &&
            (!text.clipped || (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)))
          raster::WriteRaw(target, x, y, raw);
  };
  const ULONG fore = raster::RawOfColour(target, Resolve(*dc, text.textColour));
  if (text.opaque) fill(place(text.opaqueRect), raster::RawOfColour(target, Resolve(*dc, text.backColour)));
  for (const MemoryGlyph& g : text.glyphs) {
    const std::size_t rowBytes = (static_cast<std::size_t>(g.size.cx) + 7) / 8;
    if (g.rows.size() < rowBytes * static_cast<std::size_t>(g.size.cy)) continue;
    for (LONG gy = 0; gy < g.size.cy; ++gy)
      for (LONG gx = 0; gx < g.size.cx; ++gx) {
        const BYTE bits = g.rows[static_cast<std::size_t>(gy) * rowBytes + static_cast<std::size_t>(gx) / 8];
        if (((bits >> (7 - gx % 8)) & 1u) == 0) continue;
        const LONG x = g.at.x + gx + shift, y = g.at.y + gy + down;
        fill(RECTL{x, y, x + 1, y + 1}, fore);
      }
  }
  for (const RECTL& bar : text.bars)
    fill(RECTL{bar.left + shift, bar.top + down, bar.right + shift, bar.bottom + down}, fore);
  return TRUE;
}

namespace {

// The ROP3 that applies a binary raster operation (R2_*) with the pattern
// as the pen or brush.
BYTE RopOfRop2(int rop2) {
  const int table = rop2 - 1;  // bit (pen * 2 + destination) of the result
  BYTE rop = 0;
  for (int i = 0; i < 8; ++i) {
    const int pen = (i >> 2) & 1, destination = i & 1;
    if ((table >> (pen * 2 + destination)) & 1) rop = static_cast<BYTE>(rop | (1u << i));
  }
  return rop;
}

// The selected pen's colour; false for a null pen or none. Call with the
// object lock held.
bool PenColour(const MemoryDc& dc, COLORREF* colour) {
  const GdiObject* pen = FindObject(dc.draw.pen, ObjectKind::kPen);
  if (pen == nullptr || pen->hollow || (pen->penStyle & PS_STYLE_MASK) == PS_NULL) return false;
  *colour = Resolve(dc, pen->colour);
  return true;
}

// Coordinates of lines and shapes beyond this are refused, as GDI keeps
// coordinates to 27 bits.
constexpr std::int64_t kMaxCoordinate = std::int64_t{1} << 27;

bool CoordinatesFit(std::initializer_list<std::int64_t> values) {
  for (std::int64_t v : values)
    if (v < -kMaxCoordinate || v > kMaxCoordinate) return false;
  return true;
}

// The logical columns [*left, *right) and rows [*top, *bottom) that land on
// the bitmap.
void LogicalBounds(const MemoryDc& dc, const Pixels& target, std::int64_t* left, std::int64_t* right,
                   std::int64_t* top, std::int64_t* bottom) {
  const std::int64_t span = dc.viewWidth > 0 ? dc.viewWidth : target.width;
  const std::int64_t vx = dc.draw.viewportOrigin.x, vy = dc.draw.viewportOrigin.y;
  if ((dc.layout & LAYOUT_RTL) != 0) {
    // device = origin + span - 1 - (x + vx), in [0, width)
    *left = dc.origin.x + span - vx - target.width;
    *right = dc.origin.x + span - vx;
  } else {
    *left = -static_cast<std::int64_t>(dc.origin.x) - vx;
    *right = *left + target.width;
  }
  *top = -static_cast<std::int64_t>(dc.origin.y) - vy;
  *bottom = *top + target.height;
}

// One logical pixel in the pen's colour. Call with the object lock held.
void Plot(MemoryDc& dc, Pixels& target, LONG x, LONG y, ULONG raw, BYTE rop) {
  const LONG dx = DeviceX(dc, target.width, x), dy = DeviceY(dc, y);
  if (dx < 0 || dx >= target.width || dy < 0 || dy >= target.height || !Visible(dc, dx, dy)) return;
  raster::WriteRaw(target, dx, dy,
                   raster::Rop3(rop, raw, 0, raster::ReadRaw(target, dx, dy)) & raster::RawMask(target));
}

// A one-pixel line from `a` towards `b`, `b` itself left out.
void Line(MemoryDc& dc, Pixels& target, POINT a, POINT b, ULONG raw, BYTE rop) {
  const LONG dx = b.x > a.x ? b.x - a.x : a.x - b.x, dy = b.y > a.y ? b.y - a.y : a.y - b.y;
  const LONG sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  LONG error = dx - dy, x = a.x, y = a.y;
  std::int64_t left, right, top, bottom;
  LogicalBounds(dc, target, &left, &right, &top, &bottom);
  bool entered = false;
  while (x != b.x || y != b.y) {
    const bool on = x >= left && x < right && y >= top && y < bottom;
    if (entered && !on) break;  // a straight line does not come back
    entered = entered || on;
    if (on) Plot(dc, target, x, y, raw, rop);
    const LONG twice = 2 * error;
    if (twice > -dy) {
      error -= dy;
      x += sx;
    }
    if (twice < dx) {
      error += dx;
      y += sy;
    }
  }
}

// --- wide and styled pens, polygons and curves ------------------------------------------

// A point of a shape in logical units, between pixel centres or on them.
struct Spot {
  double x, y;
};
using Outline = std::vector<Spot>;

// The logical pixels a shape covers, gathered before any is painted so
// that each is painted once (a raster operation such as R2_XORPEN sees
// every pixel one time, where strokes and joins overlap too).
class Coverage {
 public:
  Coverage(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom)
      : left_(left), top_(top), width_(std::max<std::int64_t>(0, right - left)),
        height_(std::max<std::int64_t>(0, bottom - top)),
        bits_(static_cast<std::size_t>(width_ * height_), 0) {}
  std::int64_t left() const { return left_; }
  std::int64_t top() const { return top_; }
  std::int64_t right() const { return left_ + width_; }
  std::int64_t bottom() const { return top_ + height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  // Pixels [x0, x1) of row y.
  void Span(std::int64_t y, std::int64_t x0, std::int64_t x1) {
    if (y < top_ || y >= bottom()) return;
    x0 = std::max(x0, left_);
    x1 = std::min(x1, right());
    for (std::int64_t x = x0; x < x1; ++x) bits_[Index(x, y)] = 1;
  }
  bool At(std::int64_t x, std::int64_t y) const {
    return x >= left_ && x < right() && y >= top_ && y < bottom() && bits_[Index(x, y)] != 0;
  }

 private:
  std::size_t Index(std::int64_t x, std::int64_t y) const { return static_cast<std::size_t>((y - top_) * width_ + (x - left_)); }
  std::int64_t left_, top_, width_, height_;
  std::vector<std::uint8_t> bits_;
};

// The pixels whose centres lie inside the figures under the fill mode
// (ALTERNATE: an odd number of crossings to the left; WINDING: a non-zero
// sum of the edges' directions).
void FillFigures(const std::vector<Outline>& figures, int mode, Coverage* out) {
  struct Crossing {
    double x;
    int direction;
  };
  std::vector<Crossing> crossings;
  for (std::int64_t y = out->top(); y < out->bottom(); ++y) {
    const double centre = static_cast<double>(y) + 0.5;
    crossings.clear();
    for (const Outline& f : figures) {
      for (std::size_t i = 0; i < f.size(); ++i) {
        const Spot a = f[i], b = f[(i + 1) % f.size()];
        if (a.y == b.y) continue;
        const bool down = b.y > a.y;
        const double lo = down ? a.y : b.y, hi = down ? b.y : a.y;
        if (centre < lo || centre >= hi) continue;
        crossings.push_back(Crossing{a.x + (centre - a.y) * (b.x - a.x) / (b.y - a.y), down ? 1 : -1});
      }
    }
    std::sort(crossings.begin(), crossings.end(), [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
    int winding = 0;
    for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
      winding += mode == WINDING ? crossings[i].direction : 1;
      const bool inside = mode == WINDING ? winding != 0 : (winding & 1) != 0;
      if (!inside) continue;
      // Pixels whose centre x + 0.5 lies in [from, to).
      const double from = std::ceil(crossings[i].x - 0.5), to = std::ceil(crossings[i + 1].x - 0.5);
      const double lo = static_cast<double>(out->left()), hi = static_cast<double>(out->right());
      out->Span(y, static_cast<std::int64_t>(std::clamp(from, lo, hi)), static_cast<std::int64_t>(std::clamp(to, lo, hi)));
    }
  }
}

void FillConvex(std::initializer_list<Spot> corners, Coverage* out) {
  FillFigures({Outline(corners)}, WINDING, out);
}

// A round dot of the pen's width centred on `c`.
void FillDisc(Spot c, double radius, Coverage* out) {
  const auto top = static_cast<std::int64_t>(std::floor(c.y - radius));
  const auto bottom = static_cast<std::int64_t>(std::ceil(c.y + radius));
  for (std::int64_t y = std::max(top, out->top()); y < std::min(bottom + 1, out->bottom()); ++y) {
    const double dy = static_cast<double>(y) + 0.5 - c.y;
    const double half2 = radius * radius - dy * dy;
    if (half2 < 0) continue;
    const double half = std::sqrt(half2);
    out->Span(y, static_cast<std::int64_t>(std::ceil(c.x - half - 0.5)),
              static_cast<std::int64_t>(std::ceil(c.x + half - 0.5)));
  }
}

// The dash lengths of a pen along its line (logical units), empty for a
// solid one: cosmetic dashes in kCosmeticStyleStep steps, geometric ones
// as many pen widths long, user styles as given.
constexpr double kCosmeticStyleStep = 3.0;
std::vector<double> DashesOf(const GdiObject& pen) {
  const DWORD kind = pen.penStyle & PS_STYLE_MASK;
  const bool geometric = (pen.penStyle & PS_TYPE_MASK) == PS_GEOMETRIC;
  const double unit = geometric ? static_cast<double>(std::max<DWORD>(pen.penWidth, 1)) : kCosmeticStyleStep;
  std::vector<double> out;
  if (kind == PS_USERSTYLE) {
    for (DWORD v : pen.userStyle) out.push_back(static_cast<double>(v));  // logical units either way
  } else if (kind == PS_ALTERNATE) {
    out = {1.0, 1.0};
  } else {
    const PenStyleTable table = PenStyleOf(kind);
    for (ULONG i = 0; i < table.count; ++i) out.push_back(static_cast<double>(table.elements[i]) * unit);
  }
  double total = 0;
  for (double d : out) total += d;
  if (total <= 0) out.clear();
  return out;
}

// The part [*t0, *t1] of the segment a-b inside the box (false: none).
bool ClipSegment(Spot a, Spot b, double left, double top, double right, double bottom, double* t0, double* t1) {
  *t0 = 0;
  *t1 = 1;
  const double d[2] = {b.x - a.x, b.y - a.y};
  const double from[2] = {a.x, a.y}, lo[2] = {left, top}, hi[2] = {right, bottom};
  for (int axis = 0; axis < 2; ++axis) {
    if (d[axis] == 0) {
      if (from[axis] < lo[axis] || from[axis] > hi[axis]) return false;
      continue;
    }
    double enter = (lo[axis] - from[axis]) / d[axis], leave = (hi[axis] - from[axis]) / d[axis];
    if (enter > leave) std::swap(enter, leave);
    *t0 = std::max(*t0, enter);
    *t1 = std::min(*t1, leave);
  }
  return *t0 <= *t1;
}

// The stretches of a polyline the dashes draw (each its own open line)
// that come near the box; whatever lies outside only moves the dashes on,
// so a long line far outside costs no more than a short one.
std::vector<Outline> DashedPieces(const Outline& line, const std::vector<double>& dashes, const Coverage& box,
                                  double margin) {
  const double left = static_cast<double>(box.left()) - margin, top = static_cast<double>(box.top()) - margin;
  const double right = static_cast<double>(box.right()) + margin, bottom = static_cast<double>(box.bottom()) + margin;
  double period = 0;
  for (double d : dashes) period += d;
  std::vector<Outline> pieces;
  std::size_t dash = 0;
  double remaining = dashes.empty() ? 0 : dashes[0];  // of the current dash or gap
  bool on = true;
  Outline current;
  auto close = [&] {
    if (current.size() > 1) pieces.push_back(current);
    current.clear();
  };
  // Moves the dashes on by `length` without drawing.
  auto skip = [&](double length) {
    if (dashes.empty()) return;
    if (length > remaining + period) length = remaining + std::fmod(length - remaining, period);
    while (length > remaining) {
      length -= remaining;
      on = !on;
      dash = (dash + 1) % dashes.size();
      remaining = dashes[dash];
    }
    remaining -= length;
  };
  for (std::size_t i = 1; i < line.size(); ++i) {
    const Spot a = line[i - 1], b = line[i];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    double t0 = 0, t1 = 0;
    if (!ClipSegment(a, b, left, top, right, bottom, &t0, &t1)) {
      close();
      skip(length);
      continue;
    }
    if (t0 > 0) close();
    skip(length * t0);
    Spot from{a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0};
    const Spot to{a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1};
    if (dashes.empty()) {
      if (current.empty()) current.push_back(from);
      current.push_back(to);
    } else {
      double rest = length * (t1 - t0);
      if (on && current.empty()) current.push_back(from);
      while (rest > remaining) {
        const double t = remaining / rest;
        const Spot cut{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
        if (on) {
          current.push_back(cut);
          close();
        } else {
          current = {cut};
        }
        rest -= remaining;
        from = cut;
        on = !on;
        dash = (dash + 1) % dashes.size();
        remaining = dashes[dash];
      }
      remaining -= rest;
      if (on) current.push_back(to);
    }
    if (t1 < 1) {
      close();
      skip(length * (1 - t1));
    }
  }
  close();
  return pieces;
}

// A wide line along `line` (closed: back to its start) with the pen's ends
// and joins.
void StrokeWide(const Outline& line, bool closed, const GdiObject& pen, double miterLimit, Coverage* out) {
  const double half = static_cast<double>(pen.penWidth) / 2.0;
  const DWORD join = pen.penStyle & PS_JOIN_MASK, cap = pen.penStyle & PS_ENDCAP_MASK;
  Outline points;
  for (const Spot& p : line)
    if (points.empty() || p.x != points.back().x || p.y != points.back().y) points.push_back(p);
  if (closed && points.size() > 1 && points.front().x == points.back().x && points.front().y == points.back().y)
    points.pop_back();
  if (points.size() == 1) {  // a dot
    if (cap == PS_ENDCAP_ROUND) FillDisc(points[0], half, out);
    else if (cap == PS_ENDCAP_SQUARE)
      FillConvex({{points[0].x - half, points[0].y - half}, {points[0].x + half, points[0].y - half},
                  {points[0].x + half, points[0].y + half}, {points[0].x - half, points[0].y + half}}, out);
    return;
  }
  const std::size_t n = points.size();
  const std::size_t segments = closed ? n : n - 1;
  auto normal = [&](std::size_t i) {
    const Spot a = points[i], b = points[(i + 1) % n];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    return Spot{-(b.y - a.y) / length * half, (b.x - a.x) / length * half};
  };
  for (std::size_t i = 0; i < segments; ++i) {
    Spot a = points[i], b = points[(i + 1) % n];
    const Spot nv = normal(i);
    if (!closed && cap == PS_ENDCAP_SQUARE) {  // square ends reach half a width past the points
      const Spot along{nv.y, -nv.x};
      if (i == 0) a = Spot{a.x - along.x, a.y - along.y};
      if (i + 1 == segments) b = Spot{b.x + along.x, b.y + along.y};
    }
    FillConvex({{a.x + nv.x, a.y + nv.y}, {b.x + nv.x, b.y + nv.y}, {b.x - nv.x, b.y - nv.y}, {a.x - nv.x, a.y - nv.y}},
               out);
  }
  if (!closed && cap == PS_ENDCAP_ROUND) {
    FillDisc(points.front(), half, out);
    FillDisc(points.back(), half, out);
  }
  // Joins at the points between two segments.
  for (std::size_t j = closed ? 0 : 1; j < (closed ? n : n - 1); ++j) {
    const Spot p = points[j];
    if (join == PS_JOIN_ROUND) {
      FillDisc(p, half, out);
      continue;
    }
    const Spot n0 = normal((j + n - 1) % n), n1 = normal(j);
    // The outer side is where the turn opens: both sides are filled, the
    // inner one lies inside the segments anyway.
    for (double side : {1.0, -1.0}) {
      const Spot e0{p.x + side * n0.x, p.y + side * n0.y}, e1{p.x + side * n1.x, p.y + side * n1.y};
      FillConvex({p, e0, e1}, out);
      if (join != PS_JOIN_MITER) continue;
      // The miter's tip: where the two outer edges meet.
      const Spot mid{(n0.x + n1.x) / 2, (n0.y + n1.y) / 2};
      const double m2 = mid.x * mid.x + mid.y * mid.y;
      if (m2 <= 0) continue;
      const double scale = half * half / m2;  // |tip - p| = half / cos(theta / 2)
      const Spot tip{p.x + side * mid.x * scale, p.y + side * mid.y * scale};
      if (std::hypot(tip.x - p.x, tip.y - p.y) > miterLimit * half) continue;
      FillConvex({p, e0, tip, e1}, out);
    }
  }
}

// Points of a cubic Bézier from `a` (left out) to `d`, flat to about half a
// pixel.
void Flatten(Spot a, Spot b, Spot c, Spot d, Outline* out) {
  const double reach = std::hypot(b.x - a.x, b.y - a.y) + std::hypot(c.x - b.x, c.y - b.y) +
                       std::hypot(d.x - c.x, d.y - c.y);
  const int steps = static_cast<int>(std::clamp(std::ceil(reach / 2.0), 1.0, 1024.0));
  for (int i = 1; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps, u = 1 - t;
    const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    out->push_back(Spot{w0 * a.x + w1 * b.x + w2 * c.x + w3 * d.x, w0 * a.y + w1 * b.y + w2 * c.y + w3 * d.y});
  }
}

// The Bézier curves from `start` through `points` (three a curve).
Outline CurvePoints(POINT start, const POINT* points, std::size_t count) {
  auto at = [](POINT p) { return Spot{static_cast<double>(p.x), static_cast<double>(p.y)}; };
  Outline out{at(start)};
  for (std::size_t i = 0; i + 2 < count; i += 3)
    Flatten(out.back(), at(points[i]), at(points[i + 1]), at(points[i + 2]), &out);
  return out;
}

// Paints the covered pixels with one raw value, or the brush's.
void Paint(MemoryDc& dc, Pixels& target, const Coverage& cov, ULONG raw, const BrushPixels* brush, BYTE rop) {
  for (std::int64_t y = cov.top(); y < cov.bottom(); ++y)
    for (std::int64_t x = cov.left(); x < cov.right(); ++x) {
      if (!cov.At(x, y)) continue;
      const auto lx = static_cast<LONG>(x), ly = static_cast<LONG>(y);
      if (brush == nullptr) {
        Plot(dc, target, lx, ly, raw, rop);
        continue;
      }
      const LONG dx = DeviceX(dc, target.width, lx), dy = DeviceY(dc, ly);
      if (dx >= 0 && dx < target.width && dy >= 0 && dy < target.height)
        Plot(dc, target, lx, ly, brush->At(dx - dc.origin.x, dy - dc.origin.y), rop);
    }
}

// The logical area of the bitmap within the shape's bounds (`grow` more on
// every side).
Coverage CoverageFor(const MemoryDc& dc, const Pixels& target, const std::vector<Outline>& figures, double grow) {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool first = true;
  for (const Outline& f : figures)
    for (const Spot& p : f) {
      minX = first ? p.x : std::min(minX, p.x);
      maxX = first ? p.x : std::max(maxX, p.x);
      minY = first ? p.y : std::min(minY, p.y);
      maxY = first ? p.y : std::max(maxY, p.y);
      first = false;
    }
  std::int64_t left, right, top, bottom;
  LogicalBounds(dc, target, &left, &right, &top, &bottom);
  if (first) return Coverage(0, 0, 0, 0);
  return Coverage(std::max(left, static_cast<std::int64_t>(std::floor(minX - grow)) - 1),
                  std::max(top, static_cast<std::int64_t>(std::floor(minY - grow)) - 1),
                  std::min(right, static_cast<std::int64_t>(std::ceil(maxX + grow)) + 2),
                  std::min(bottom, static_cast<std::int64_t>(std::ceil(maxY + grow)) + 2));
}

// The pen along the figures: a wide pen as its shape, a one-pixel pen as
// lines between pixel centres, dashed by its style. Call with the object
// lock held.
void StrokeFigures(MemoryDc& dc, Pixels& target, const std::vector<Outline>& figures, bool closed) {
  const GdiObject* pen = FindObject(dc.draw.pen, ObjectKind::kPen);
  COLORREF colour = 0;
  if (pen == nullptr || !PenColour(dc, &colour)) return;
  const ULONG raw = raster::RawOfColour(target, colour);
  const BYTE rop = RopOfRop2(dc.draw.rop2);
  const std::vector<double> dashes = DashesOf(*pen);
  const bool wide = (pen->penStyle & PS_TYPE_MASK) == PS_GEOMETRIC && pen->penWidth > 1;
  // Points name pixels; a line runs through their centres.
  std::vector<Outline> centred;
  for (const Outline& f : figures) {
    if (f.empty()) continue;
    Outline c;
    for (const Spot& p : f) c.push_back(Spot{p.x + 0.5, p.y + 0.5});
    if (closed) c.push_back(c.front());
    centred.push_back(std::move(c));
  }
  Coverage cov = CoverageFor(dc, target, centred, wide ? pen->penWidth : 1.0);
  if (cov.empty()) return;
  const double reach = wide ? static_cast<double>(pen->penWidth) + 2 : 2;
  for (const Outline& f : centred) {
    std::vector<Outline> pieces = DashedPieces(f, dashes, cov, reach);
    // A solid closed figure joins its ends, unless part of it was cut away.
    const bool whole = dashes.empty() && pieces.size() == 1 && pieces[0].size() == f.size();
    if (whole) pieces[0] = f;
    for (const Outline& piece : pieces) {
      if (wide) {
        StrokeWide(piece, closed && whole, *pen, std::max<double>(dc.draw.miterLimit, 1.0), &cov);
        continue;
      }
      // One pixel wide: the pixels a line from centre to centre crosses,
      // the last point left out (as LineTo leaves it).
      for (std::size_t i = 1; i < piece.size(); ++i) {
        const Spot a = piece[i - 1], b = piece[i];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const int steps = static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
        for (int k = 0; k < steps; ++k) {
          const double t = static_cast<double>(k) / steps;
          const auto x = static_cast<std::int64_t>(std::floor(a.x + dx * t + 1e-9));
          const auto y = static_cast<std::int64_t>(std::floor(a.y + dy * t + 1e-9));
          cov.Span(y, x, x + 1);
        }
      }
    }
  }
  Paint(dc, target, cov, raw, nullptr, rop);
}

// True when the pen needs the shapes' general stroke (wide or dashed).
bool NeedsGeneralStroke(const MemoryDc& dc) {
  const GdiObject* pen = FindObject(dc.draw.pen, ObjectKind::kPen);
  if (pen == nullptr || pen->hollow) return false;
  const DWORD kind = pen->penStyle & PS_STYLE_MASK;
  return ((pen->penStyle & PS_TYPE_MASK) == PS_GEOMETRIC && pen->penWidth > 1) ||
         (kind != PS_SOLID && kind != PS_NULL && kind != PS_INSIDEFRAME);
}

// The brush inside the figures, then the pen along them. Call with the
// object lock held.
void DrawShape(MemoryDc& dc, Pixels& target, const std::vector<Outline>& figures) {
  const GdiObject* brush = FindObject(dc.draw.brush, ObjectKind::kBrush);
  if (brush != nullptr && !brush->hollow) {
    Coverage cov = CoverageFor(dc, target, figures, 0);
    if (!cov.empty()) {
      FillFigures(figures, dc.draw.polyFillMode, &cov);
      const BrushPixels pixels(dc, *brush, target);
      Paint(dc, target, cov, 0, &pixels, RopOfRop2(dc.draw.rop2));
    }
  }
  StrokeFigures(dc, target, figures, true);
}

bool PointsFit(const POINT* points, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (!CoordinatesFit({points[i].x, points[i].y})) return false;
  return true;
}

Outline OutlineOf(const POINT* points, std::size_t count) {
  Outline out;
  for (std::size_t i = 0; i < count; ++i)
    out.push_back(Spot{static_cast<double>(points[i].x), static_cast<double>(points[i].y)});
  return out;
}

}  // namespace

BOOL MemoryPolyPolygon(HDC hdc, const POINT* points, const INT* counts, int figures) {
  MemoryDc* dc = FindMemoryDc(hdc);
  if (dc == nullptr || points == nullptr || counts == nullptr || figures <= 0) {
    SetLastError(dc == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<Outline> outlines;
  std::size_t at = 0;
  for (int i = 0; i < figures; ++i) {
    if (counts[i] < 2 || !PointsFit(points + at, static_cast<std::size_t>(counts[i]))) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    outlines.push_back(OutlineOf(points + at, static_cast<std::size_t>(counts[i])));
    at += static_cast<std::size_t>(counts[i]);
  }
  std::lock_guard<std::mutex> lock(ObjectLock());
  GdiObject* bitmap = BitmapOf(*dc);
  if (bitmap == nullptr) return TRUE;
  DrawShape(*dc, bitmap->pattern, outlines);
  return TRUE;
}

BOOL MemoryPolyBezier(HDC hdc, const POINT* points, DWORD count, bool fromPosition) {
  MemoryDc* dc = FindMemoryDc(hdc);
  const bool shaped = fromPosition ? count >= 3 && count % 3 == 0 : count >= 4 && (count - 1) % 3 == 0;
  if (dc == nullptr || points == nullptr || !shaped || !PointsFit(points, count)) {
    SetLastError(dc == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const POINT start = fromPosition ? dc->draw.position : points[0];
  const POINT* rest = fromPosition ? points : points + 1;
  const std::size_t restCount = fromPosition ? count : count - 1;
  {
    std::lock_guard<std::mutex> lock(ObjectLock());
    if (GdiObject* bitmap = BitmapOf(*dc)) StrokeFigures(*dc, bitmap->pattern, {CurvePoints(start, rest, restCount)}, false);
  }
  if (fromPosition) dc->draw.position = points[count - 1];
  return TRUE;
}

BOOL MemoryPolyline(HDC hdc, const POINT* points, int count) {
  MemoryDc* dc = FindMemoryDc(hdc);
  if (dc == nullptr || points == nullptr || count < 2) {
    SetLastError(dc == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (int i = 0; i < count; ++i)
    if (!CoordinatesFit({points[i].x, points[i].y})) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  std::lock_guard<std::mutex> lock(ObjectLock());
  GdiObject* bitmap = BitmapOf(*dc);
  COLORREF colour = 0;
  if (bitmap == nullptr || !PenColour(*dc, &colour)) return TRUE;  // nothing to draw with, or on
  if (NeedsGeneralStroke(*dc)) {
    StrokeFigures(*dc, bitmap->pattern, {OutlineOf(points, static_cast<std::size_t>(count))}, false);
    return TRUE;
  }
  const ULONG raw = raster::RawOfColour(bitmap->pattern, colour);
  const BYTE rop = RopOfRop2(dc->draw.rop2);
  for (int i = 1; i < count; ++i) Line(*dc, bitmap->pattern, points[i - 1], points[i], raw, rop);
  return TRUE;
}

BOOL MemoryRectangle(HDC hdc, int left, int top, int right, int bottom) {
  MemoryDc* dc = FindMemoryDc(hdc);
  if (dc == nullptr || !CoordinatesFit({left, top, right, bottom})) {
    SetLastError(dc == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  std::lock_guard<std::mutex> lock(ObjectLock());
  GdiObject* bitmap = BitmapOf(*dc);
  if (bitmap == nullptr) return TRUE;
  if (NeedsGeneralStroke(*dc)) {
    // The pen runs along the edges (the right and bottom ones a pixel in).
    const double r = right - 1, b = bottom - 1;
    DrawShape(*dc, bitmap->pattern, {Outline{{static_cast<double>(left), static_cast<double>(top)}, {r, static_cast<double>(top)}, {r, b}, {static_cast<double>(left), b}}});
    return TRUE;
  }
  const BYTE rop = RopOfRop2(dc->draw.rop2);
  COLORREF colour = 0;
  // The outline covers the rectangle's edges but its right and bottom
  // ones; the brush fills inside it (without a pen, up to those edges).
  const bool outlined = PenColour(*dc, &colour);
  const int inset = outlined ? 1 : 0;
  const GdiObject* brush = FindObject(dc->draw.brush, ObjectKind::kBrush);
  if (brush != nullptr && !brush->hollow && right - left - 1 - inset > 0 && bottom - top - 1 - inset > 0)
    Raster(*dc, left + inset, top + inset, right - left - 1 - inset, bottom - top - 1 - inset, nullptr, rop,
           dc->draw.brush);
  if (outlined && right - left >= 1 && bottom - top >= 1) {
    const ULONG raw = raster::RawOfColour(bitmap->pattern, colour);
    const POINT corners[5] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}, {left, top}};
    for (int i = 1; i < 5; ++i) Line(*dc, bitmap->pattern, corners[i - 1], corners[i], raw, rop);
    if (right - left == 1 || bottom - top == 1) Plot(*dc, bitmap->pattern, right - 1, bottom - 1, raw, rop);
  }
  return TRUE;
}

BOOL MemoryEllipse(HDC hdc, int left, int top, int right, int bottom) {
  MemoryDc* dc = FindMemoryDc(hdc);
  if (dc == nullptr || !CoordinatesFit({left, top, right, bottom})) {
    SetLastError(dc == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  std::lock_guard<std::mutex> lock(ObjectLock());
  GdiObject* bitmap = BitmapOf(*dc);
  if (bitmap == nullptr || right - left < 2 || bottom - top < 2) return TRUE;
  if (NeedsGeneralStroke(*dc)) {
    // The pen runs along the ellipse through the centres of the box's edge
    // pixels, as four Bézier arcs.
    const double cx = (left + right - 1) / 2.0, cy = (top + bottom - 1) / 2.0;
    const double rx = (right - left - 1) / 2.0, ry = (bottom - top - 1) / 2.0;
    const double kx = rx * kEllipseKappa, ky = ry * kEllipseKappa;
    Outline ring{{cx + rx, cy}};
    Flatten(ring.back(), {cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry}, &ring);
    Flatten(ring.back(), {cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy}, &ring);
    Flatten(ring.back(), {cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry}, &ring);
    Flatten(ring.back(), {cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy}, &ring);
    ring.pop_back();  // back at the start
    DrawShape(*dc, bitmap->pattern, {ring});
    return TRUE;
  }
  Pixels& target = bitmap->pattern;
  const BYTE rop = RopOfRop2(dc->draw.rop2);
  COLORREF colour = 0;
  const bool outlined = PenColour(*dc, &colour);
  const ULONG penRaw = raster::RawOfColour(target, colour);
  const GdiObject* brush = FindObject(dc->draw.brush, ObjectKind::kBrush);
  std::optional<BrushPixels> fill;
  if (brush != nullptr && !brush->hollow) fill.emplace(*dc, *brush, target);
  // Pixel centres inside the ellipse of the bounding box (its right and
  // bottom edges left out); those with a neighbour outside are the outline.
  const double cx = (left + right - 1) / 2.0, cy = (top + bottom - 1) / 2.0;
  const double rx = (right - left - 1) / 2.0 + 0.5, ry = (bottom - top - 1) / 2.0 + 0.5;
  auto inside = [&](LONG x, LONG y) {
    const double u = (x - cx) / rx, v = (y - cy) / ry;
    return u * u + v * v <= 1.0;
  };
  std::int64_t onLeft, onRight, onTop, onBottom;
  LogicalBounds(*dc, target, &onLeft, &onRight, &onTop, &onBottom);
  const auto fromY = static_cast<LONG>(std::max<std::int64_t>(top, onTop));
  const auto toY = static_cast<LONG>(std::min<std::int64_t>(bottom, onBottom));
  const auto fromX = static_cast<LONG>(std::max<std::int64_t>(left, onLeft));
  const auto toX = static_cast<LONG>(std::min<std::int64_t>(right, onRight));
  for (LONG y = fromY; y < toY; ++y)
    for (LONG x = fromX; x < toX; ++x) {
      if (!inside(x, y)) continue;
      const bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
      if (edge && outlined) {
        Plot(*dc, target, x, y, penRaw, rop);
      } else if (fill) {
        const LONG dx = DeviceX(*dc, target.width, x), dy = DeviceY(*dc, y);
        if (dx >= 0 && dx < target.width && dy >= 0 && dy < target.height) Plot(*dc, target, x, y, fill->At(dx - dc->origin.x, dy - dc->origin.y), rop);
      }
    }
  return TRUE;
}

int MemorySelectClip(HDC hdc, const std::vector<RECTL>* rects, int mode) {
  MemoryDc* dc = FindMemoryDc(hdc);
  if (dc == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return RGN_ERROR;
  }
  if (rects == nullptr) {
    dc->draw.clipped = false;
    dc->draw.clip.clear();
    return SIMPLEREGION;
  }
  try {
    std::vector<RECTL> moved = *rects;
    for (RECTL& r : moved) {
      r.left += dc->origin.x;
      r.right += dc->origin.x;
      r.top += dc->origin.y;
      r.bottom += dc->origin.y;
    }
    if (mode == RGN_COPY || !dc->draw.clipped) {
      // Without a clip, the region combines with the whole bitmap.
      if (mode != RGN_COPY && mode != RGN_AND) {
        std::lock_guard<std::mutex> lock(ObjectLock());
        GdiObject* bitmap = BitmapOf(*dc);
        const RECTL all = bitmap != nullptr ? RECTL{0, 0, bitmap->pattern.width, bitmap->pattern.height} : RECTL{};
        moved = CombineRects({all}, moved, mode);
      }
      dc->draw.clip = std::move(moved);
    } else {
      dc->draw.clip = CombineRects(dc->draw.clip, moved, mode);
    }
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return RGN_ERROR;
  }
  dc->draw.clipped = true;
  return RegionKind(dc->draw.clip);
}

int MemoryIntersectClip(HDC hdc, int left, int top, int right, int bottom) {
  MemoryDc* dc = FindMemoryDc(hdc);
  if (dc == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return RGN_ERROR;
  }
  LONG width = 0;
  {
    std::lock_guard<std::mutex> lock(ObjectLock());
    GdiObject* bitmap = BitmapOf(*dc);
    width = bitmap != nullptr ? bitmap->pattern.width : 0;
  }
  // The logical rectangle's pixels on the bitmap, relative to the view.
  const LONG x0 = DeviceX(*dc, width, left), x1 = DeviceX(*dc, width, right - 1);
  RECTL r{std::min(x0, x1) - dc->origin.x, DeviceY(*dc, top) - dc->origin.y, std::max(x0, x1) + 1 - dc->origin.x,
          DeviceY(*dc, bottom) - dc->origin.y};
  if (right <= left || bottom <= top) r = RECTL{0, 0, 0, 0};
  const std::vector<RECTL> rects{r};
  return MemorySelectClip(hdc, &rects, RGN_AND);
}

int MemoryDeviceCaps(HDC hdc, int index) {
  MemoryDc* dc = FindMemoryDc(hdc);
  if (dc == nullptr) return 0;
  const int bits = CompatibleBits(hdc);
  switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: return TARN_SCREEN_WIDTH;
    case VERTRES: return TARN_SCREEN_HEIGHT;
    case BITSPIXEL: return bits;
    case PLANES: return 1;
    case NUMCOLORS: return bits <= 8 ? 1 << bits : -1;
    case LOGPIXELSX:
    case LOGPIXELSY: return TARN_SCREEN_DPI;
    case SIZEPALETTE: return 0;  // no hardware palette
    case COLORRES: return 24;
    default: return 0;
  }
}

int MemorySetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                            UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse) {
  MemoryDc* dc = FindMemoryDc(hdc);
  if (dc == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  Pixels rows;
  bool bottomUp = false;
  constexpr auto kLongMax = static_cast<DWORD>(std::numeric_limits<LONG>::max());
  if (w > kLongMax || h > kLongMax || cLines > kLongMax || StartScan > kLongMax ||
      !ReadRows(hdc, lpbmi, ColorUse, lpvBits, static_cast<LONG>(cLines), &rows, &bottomUp))
    return 0;
  // The buffer holds scan lines StartScan... of the whole DIB; the source
  // rectangle is in the whole DIB's terms (bottom-up: ySrc from the bottom).
  Source source;
  source.pixels = &rows;
  source.x = xSrc;
  source.width = static_cast<LONG>(w);
  source.height = static_cast<LONG>(h);
  const auto first = static_cast<LONG>(StartScan);
  // Bottom-up, buffer row i is scan line first + i counted from the bottom:
  // the rectangle's top row, scan line ySrc + h - 1, is buffer row
  // ySrc + h - 1 - first, and the rows are read upwards from there.
  source.y = static_cast<std::int64_t>(ySrc) - first;
  source.flipY = bottomUp;
  std::lock_guard<std::mutex> lock(ObjectLock());
  if (!Raster(*dc, xDest, yDest, static_cast<LONG>(w), static_cast<LONG>(h), &source, kRopSourceCopy, nullptr))
    return 0;
  return static_cast<int>(rows.height);
}

}  // namespace tarn::gdi::front

using namespace tarn::gdi::front;
using tarn::gdi::raster::Pixels;
namespace raster = tarn::gdi::raster;

namespace {

// The screen's device context: one, made on first use and never deleted.
HDC ScreenDc() {
  static HDC screen = [] { return static_cast<HDC>(NewMemoryDc(nullptr)); }();
  return screen;
}

// A bitmap's object. Call with the object lock held.
GdiObject* BitmapObject(HBITMAP hbm) { return FindObject(hbm, ObjectKind::kBitmap); }

// A DDB's rows are padded to 16 bits; a DIB's to 32.
LONG DeviceStride(LONG width, int bits) { return ((width * bits + 15) / 16) * 2; }

}  // namespace

namespace tarn::gdi::front::local {

HDC WINAPI CreateCompatibleDC(HDC) { return static_cast<HDC>(NewMemoryDc(StockBitmap())); }

HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits) {
  const int bits = static_cast<int>(nBitCount);
  if (nPlanes != 1 || raster::FormatOfBits(bits) == 0 || nWidth <= 0 || nHeight <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Pixels pixels;
  std::vector<COLORREF> colours;
  try {
    if (bits <= 8) colours = raster::DefaultColours(bits);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (!raster::MakePixels(nWidth, nHeight, bits, colours.data(), static_cast<ULONG>(colours.size()), true,
                          &pixels)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (lpBits != nullptr) {
    const auto stride = static_cast<std::size_t>(DeviceStride(nWidth, bits));
    const auto* from = static_cast<const BYTE*>(lpBits);
    for (LONG y = 0; y < nHeight; ++y)
      std::memcpy(pixels.bits.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pixels.stride),
                  from + static_cast<std::size_t>(y) * stride, stride);
  }
  return NewBitmap(std::move(pixels), false);
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  if (hdc == nullptr || (!IsMemoryDc(hdc) && FindDc(hdc) == nullptr)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return NewDeviceBitmap(hdc, cx, cy, CompatibleBits(hdc));
}

HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits,
                              const BITMAPINFO* pbmi, UINT iUsage) {
  if (pbmih == nullptr || pbmih->biSize < sizeof(BITMAPINFOHEADER) || pbmih->biWidth <= 0 || pbmih->biHeight == 0 ||
      pbmih->biHeight == std::numeric_limits<LONG>::min()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const LONG height = pbmih->biHeight < 0 ? -pbmih->biHeight : pbmih->biHeight;
  const int bits = pbmih->biBitCount == 1 ? 1 : CompatibleBits(hdc);
  HBITMAP bitmap = NewDeviceBitmap(hdc, pbmih->biWidth, height, bits);
  if (bitmap == nullptr || (flInit & CBM_INIT) == 0) return bitmap;
  if (pjBits == nullptr || pbmi == nullptr ||
      local::SetDIBits(hdc, bitmap, 0, static_cast<UINT>(height), pjBits, pbmi, iUsage) == 0) {
    DeleteObject(bitmap);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return bitmap;
}

int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv) {
  std::lock_guard<std::mutex> lock(ObjectLock());
  auto* object = static_cast<GdiObject*>(h);
  ObjectKind kind = ObjectKind::kPen;
  if (!KindOf(h, &kind)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  auto answer = [&](const void* record, std::size_t size) {
    if (pv == nullptr) return static_cast<int>(size);
    const std::size_t n = std::min(size, static_cast<std::size_t>(c < 0 ? 0 : c));
    std::memcpy(pv, record, n);
    return static_cast<int>(n);
  };
  switch (kind) {
    case ObjectKind::kBitmap: {
      const Pixels& p = object->pattern;
      const int bits = raster::BitsOf(p.format);
      DIBSECTION ds{};
      ds.dsBm.bmWidth = p.width;
      ds.dsBm.bmHeight = p.height;
      ds.dsBm.bmWidthBytes = object->dibSection ? p.stride : DeviceStride(p.width, bits);
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = static_cast<WORD>(bits);
      if (!object->dibSection) return answer(&ds.dsBm, sizeof ds.dsBm);
      ds.dsBm.bmBits = const_cast<BYTE*>(p.bits.data());
      ds.dsBmih.biSize = sizeof ds.dsBmih;
      ds.dsBmih.biWidth = p.width;
      ds.dsBmih.biHeight = p.topDown ? -p.height : p.height;
      ds.dsBmih.biPlanes = 1;
      ds.dsBmih.biBitCount = static_cast<WORD>(bits);
      ds.dsBmih.biCompression = (bits == 16 || bits == 32) && p.masked ? BI_BITFIELDS : BI_RGB;
      ds.dsBmih.biSizeImage = static_cast<DWORD>(p.bits.size());
      ds.dsBmih.biClrUsed = static_cast<DWORD>(p.colours.size());
      for (int i = 0; i < 3; ++i) ds.dsBitfields[i] = static_cast<DWORD>(p.masks[i]);
      // A DIB section's answer is a DIBSECTION when there is room for one.
      if (pv != nullptr && c >= static_cast<int>(sizeof ds)) return answer(&ds, sizeof ds);
      return answer(&ds.dsBm, sizeof ds.dsBm);
    }
    case ObjectKind::kBrush: {
      LOGBRUSH lb{object->hollow ? static_cast<UINT>(BS_NULL)
                  : object->hatch >= 0 ? static_cast<UINT>(BS_HATCHED)
                  : object->pattern.format != 0 ? static_cast<UINT>(BS_DIBPATTERNPT)
                                                 : static_cast<UINT>(BS_SOLID),
                  object->colour, object->hatch >= 0 ? static_cast<ULONG_PTR>(object->hatch) : 0};
      return answer(&lb, sizeof lb);
    }
    case ObjectKind::kPen: {
      LOGPEN lp{object->penStyle & PS_STYLE_MASK, POINT{static_cast<LONG>(object->penWidth), 0}, object->colour};
      return answer(&lp, sizeof lp);
    }
    case ObjectKind::kFont: return answer(&object->logFont, sizeof object->logFont);
    case ObjectKind::kPalette: {
      const auto count = static_cast<WORD>(object->palette.size());
      return answer(&count, sizeof count);
    }
    case ObjectKind::kRegion: break;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

int WINAPI GetDIBits(HDC, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, BITMAPINFO* lpbmi, UINT usage) {
  if (lpbmi == nullptr || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) ||
      lpbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lock(ObjectLock());
  GdiObject* bitmap = BitmapObject(hbm);
  if (bitmap == nullptr) return 0;
  Pixels& p = bitmap->pattern;
  BITMAPINFOHEADER& header = lpbmi->bmiHeader;
  if (header.biBitCount == 0) {
    // The caller asks for the bitmap's own format.
    const int bits = raster::BitsOf(p.format);
    header.biWidth = p.width;
    header.biHeight = p.height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bits);
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(((p.width * bits + 31) / 32) * 4 * p.height);
    header.biClrUsed = 0;
    header.biClrImportant = 0;
    return 1;
  }
  const int bits = header.biBitCount;
  if (raster::FormatOfBits(bits) == 0 || (header.biCompression != BI_RGB && header.biCompression != BI_BITFIELDS) ||
      header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == std::numeric_limits<LONG>::min()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::vector<COLORREF> colours;
  try {
    if (bits <= 8) colours = raster::BitsOf(p.format) == bits && !p.colours.empty() ? p.colours : raster::DefaultColours(bits);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // The colour table (or, for DIB_PAL_COLORS, indexes 0, 1, 2...).
  BYTE* table = reinterpret_cast<BYTE*>(lpbmi) + header.biSize;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    if (usage == DIB_PAL_COLORS) {
      const auto index = static_cast<WORD>(i);
      std::memcpy(table + i * sizeof index, &index, sizeof index);
    } else {
      const COLORREF c = colours[i];
      const RGBQUAD q{static_cast<BYTE>((c >> 16) & 0xFF), static_cast<BYTE>((c >> 8) & 0xFF),
                      static_cast<BYTE>(c & 0xFF), 0};
      std::memcpy(table + i * sizeof q, &q, sizeof q);
    }
  }
  const LONG height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  const std::uint64_t stride = (static_cast<std::uint64_t>(header.biWidth) * static_cast<ULONG>(bits) + 31) / 32 * 4;
  header.biSizeImage = static_cast<DWORD>(std::min<std::uint64_t>(stride * static_cast<std::uint64_t>(height),
                                                                   std::numeric_limits<DWORD>::max()));
  header.biClrUsed = static_cast<DWORD>(colours.size());
  if (header.biCompression == BI_BITFIELDS && (bits == 16 || bits == 32)) {
    const FLONG masks[3] = {bits == 16 ? 0x7C00u : 0xFF0000u, bits == 16 ? 0x03E0u : 0x00FF00u,
                            bits == 16 ? 0x001Fu : 0x0000FFu};
    for (int i = 0; i < 3; ++i) {
      const auto m = static_cast<DWORD>(masks[i]);
      std::memcpy(table + i * sizeof m, &m, sizeof m);
    }
  }
  if (lpvBits == nullptr) return static_cast<int>(height);
  if (start >= static_cast<UINT>(height)) return 0;
  const auto lines = static_cast<LONG>(std::min<UINT>(cLines, static_cast<UINT>(height) - start));
  Pixels buffer;
  if (lines <= 0 || !raster::MakePixels(header.biWidth, lines, bits, colours.data(),
                                        static_cast<ULONG>(colours.size()), true, &buffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const LONG copied = TransferRows(p, buffer, static_cast<LONG>(start), header.biHeight > 0, true);
  std::memcpy(lpvBits, buffer.bits.data(), buffer.bits.size());
  return static_cast<int>(copied);
}

int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits, const BITMAPINFO* lpbmi,
                     UINT ColorUse) {
  Pixels rows;
  bool bottomUp = false;
  if (cLines > static_cast<UINT>(std::numeric_limits<LONG>::max()) ||
      !ReadRows(hdc, lpbmi, ColorUse, lpBits, static_cast<LONG>(cLines), &rows, &bottomUp))
    return 0;
  std::lock_guard<std::mutex> lock(ObjectLock());
  GdiObject* bitmap = BitmapObject(hbm);
  if (bitmap == nullptr) return 0;
  return static_cast<int>(TransferRows(bitmap->pattern, rows, static_cast<LONG>(start), bottomUp, false));
}

int WINAPI SetStretchBltMode(HDC hdc, int mode) {
  MemoryDc* dc = FindMemoryDc(hdc);
  if (dc == nullptr) {
    if (FindDc(hdc) == nullptr) return 0;
    return COLORONCOLOR;  // printers stretch in their driver
  }
  if (mode < BLACKONWHITE || mode > HALFTONE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return std::exchange(dc->stretchMode, mode);
}

int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  if (lprc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A small number is a system colour plus one.
  const auto value = reinterpret_cast<std::uintptr_t>(hbr);
  constexpr std::uintptr_t kLastSystemColour = 64;
  if (value != 0 && value <= kLastSystemColour) hbr = GetSysColorBrush(static_cast<int>(value - 1));
  const LONG w = lprc->right - lprc->left, h = lprc->bottom - lprc->top;
  if (w <= 0 || h <= 0) return 1;
  if (MemoryDc* dc = FindMemoryDc(hDC)) {
    std::lock_guard<std::mutex> lock(ObjectLock());
    return Raster(*dc, lprc->left, lprc->top, w, h, nullptr, kRopPatternCopy, hbr) ? 1 : 0;
  }
  HGDIOBJ previous = SelectObject(hDC, hbr);
  if (previous == nullptr) return 0;
  const BOOL done = PatBlt(hDC, lprc->left, lprc->top, w, h, PATCOPY);
  SelectObject(hDC, previous);
  return done ? 1 : 0;
}

HBRUSH WINAPI GetSysColorBrush(int nIndex) {
  constexpr int kBrushes = 64;
  static std::mutex lock;
  static HGDIOBJ brushes[kBrushes] = {};
  if (nIndex < 0 || nIndex >= kBrushes) return nullptr;
  std::lock_guard<std::mutex> guard(lock);
  if (brushes[nIndex] == nullptr) {
    auto* brush = new (std::nothrow) GdiObject(ObjectKind::kBrush);
    if (brush == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    brush->colour = tarn_SystemColour(nIndex);
    brush->stock = true;  // never deleted, as the system's own brushes
    brushes[nIndex] = InsertObject(brush);
  }
  return brushes[nIndex];
}

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
  MemoryDc* dc = FindMemoryDc(hdc);
  if (dc == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return CLR_INVALID;
  }
  std::lock_guard<std::mutex> lock(ObjectLock());
  GdiObject* bitmap = BitmapOf(*dc);
  if (bitmap == nullptr) return CLR_INVALID;
  Pixels& p = bitmap->pattern;
  const LONG dx = DeviceX(*dc, p.width, x), dy = DeviceY(*dc, y);
  if (dx < 0 || dx >= p.width || dy < 0 || dy >= p.height || !Visible(*dc, dx, dy)) return CLR_INVALID;
  const ULONG raw = raster::RawOfColour(p, Resolve(*dc, color));
  raster::WriteRaw(p, dx, dy, raw);
  return raster::ColourOfRaw(p, raw);
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
  MemoryDc* dc = FindMemoryDc(hdc);
  if (dc == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return CLR_INVALID;
  }
  std::lock_guard<std::mutex> lock(ObjectLock());
  GdiObject* bitmap = BitmapOf(*dc);
  if (bitmap == nullptr) return CLR_INVALID;
  const Pixels& p = bitmap->pattern;
  const LONG dx = DeviceX(*dc, p.width, x), dy = DeviceY(*dc, y);
  if (dx < 0 || dx >= p.width || dy < 0 || dy >= p.height || (dc->limited && !Visible(*dc, dx, dy)))
    return CLR_INVALID;
  return raster::ColourOfRaw(p, raster::ReadRaw(p, dx, dy));
}

COLORREF WINAPI GetTextColor(HDC hdc) {
  DrawState* state = StateOf(hdc);
  return state != nullptr ? state->textColour : CLR_INVALID;
}

COLORREF WINAPI GetBkColor(HDC hdc) {
  DrawState* state = StateOf(hdc);
  return state != nullptr ? state->backColour : CLR_INVALID;
}

int WINAPI GetBkMode(HDC hdc) {
  DrawState* state = StateOf(hdc);
  return state != nullptr ? state->backMode : 0;
}

HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
  MemoryDc* memory = FindMemoryDc(hdc);
  DrawState* state = StateOf(hdc);
  if (state == nullptr) return nullptr;
  switch (type) {
    case OBJ_PEN: return state->pen;
    case OBJ_BRUSH: return state->brush;
    case OBJ_FONT: return state->font;
    case OBJ_PAL: return memory != nullptr ? memory->palette : StockPalette();
    case OBJ_BITMAP: return memory != nullptr ? memory->bitmap : nullptr;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL) {
  MemoryDc* dc = FindMemoryDc(hdc);
  if (dc == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(ObjectLock());
  if (FindObject(hPal, ObjectKind::kPalette) == nullptr) return nullptr;
  std::lock_guard<std::mutex> memory(g_memoryLock);
  return std::exchange(dc->palette, hPal);
}

UINT WINAPI RealizePalette(HDC hdc) {
  MemoryDc* dc = FindMemoryDc(hdc);
  if (dc == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return GDI_ERROR;
  }
  std::lock_guard<std::mutex> lock(ObjectLock());
  GdiObject* palette = FindObject(dc->palette, ObjectKind::kPalette);
  return palette != nullptr ? static_cast<UINT>(palette->palette.size()) : GDI_ERROR;
}

UINT WINAPI GetNearestPaletteIndex(HPALETTE h, COLORREF color) {
  std::lock_guard<std::mutex> lock(ObjectLock());
  GdiObject* palette = FindObject(h, ObjectKind::kPalette);
  if (palette == nullptr || palette->palette.empty()) return CLR_INVALID;
  Pixels table;
  table.format = BMF_8BPP;
  try {
    for (const PALETTEENTRY& e : palette->palette) table.colours.push_back(RGB(e.peRed, e.peGreen, e.peBlue));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return CLR_INVALID;
  }
  return raster::RawOfColour(table, color & 0xFFFFFF);
}

int WINAPI GetClipBox(HDC hdc, LPRECT lprect) {
  MemoryDc* dc = FindMemoryDc(hdc);
  if (dc == nullptr || lprect == nullptr) {
    SetLastError(dc == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return RGN_ERROR;
  }
  std::lock_guard<std::mutex> lock(ObjectLock());
  GdiObject* bitmap = BitmapOf(*dc);
  *lprect = RECT{0, 0, 0, 0};
  if (bitmap == nullptr) return NULLREGION;
  // The bitmap pixels the device context may draw, as a box.
  std::vector<RECTL> area{RECTL{0, 0, bitmap->pattern.width, bitmap->pattern.height}};
  try {
    if (dc->limited) area = CombineRects(area, {dc->limit}, RGN_AND);
    if (dc->draw.clipped) area = CombineRects(area, dc->draw.clip, RGN_AND);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return RGN_ERROR;
  }
  const int kind = RegionKind(area);
  if (area.empty()) return kind;
  RECTL box = area.front();
  for (const RECTL& r : area) {
    box.left = std::min(box.left, r.left);
    box.top = std::min(box.top, r.top);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
  }
  // Back to logical units: the inverse of DeviceX and DeviceY.
  const LONG span = dc->viewWidth > 0 ? dc->viewWidth : bitmap->pattern.width;
  const POINT vp = dc->draw.viewportOrigin;
  const LONG top = box.top - dc->origin.y - vp.y, bottom = box.bottom - dc->origin.y - vp.y;
  LONG left, right;
  if ((dc->layout & LAYOUT_RTL) != 0) {
    left = dc->origin.x + span - box.right - vp.x;
    right = dc->origin.x + span - box.left - vp.x;
  } else {
    left = box.left - dc->origin.x - vp.x;
    right = box.right - dc->origin.x - vp.x;
  }
  *lprect = RECT{left, top, right, bottom};
  return kind;
}

BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppoint) {
  DrawState* state = StateOf(hdc);
  if (state == nullptr || lppoint == nullptr) {
    if (lppoint == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lppoint = state->viewportOrigin;
  return TRUE;
}

BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  DrawState* state = MemoryState(hdc);
  if (state == nullptr) {
    // Printers keep their origin at (0, 0).
    if (FindDc(hdc) == nullptr) return FALSE;
    if (x != 0 || y != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (lppt != nullptr) *lppt = POINT{0, 0};
    return TRUE;
  }
  if (lppt != nullptr) *lppt = state->viewportOrigin;
  state->viewportOrigin = POINT{state->viewportOrigin.x + x, state->viewportOrigin.y + y};
  return TRUE;
}

DWORD WINAPI SetLayout(HDC hdc, DWORD l) {
  MemoryDc* dc = FindMemoryDc(hdc);
  if (dc == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return GDI_ERROR;
  }
  if ((l & ~(LAYOUT_RTL | LAYOUT_BITMAPORIENTATIONPRESERVED)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return GDI_ERROR;
  }
  return std::exchange(dc->layout, l);
}

DWORD WINAPI GetLayout(HDC hdc) {
  MemoryDc* dc = FindMemoryDc(hdc);
  if (dc == nullptr) {
    if (FindDc(hdc) != nullptr) return 0;  // printers are laid out left to right
    return GDI_ERROR;
  }
  return dc->layout;
}

HDC WINAPI tarn_GetScreenDc(void) { return ScreenDc(); }

BOOL WINAPI tarn_SetWindowViews(HBITMAP picture, const TarnWindowView* views, ULONG count) {
  if (count != 0 && (views == nullptr || picture == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(g_memoryLock);
  try {
    g_views.assign(views, views + count);
  } catch (const std::bad_alloc&) {
    g_views.clear();
    g_picture = nullptr;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  g_picture = count != 0 ? picture : nullptr;
  return TRUE;
}

BOOL WINAPI tarn_GetWindowView(HWND window, TarnWindowView* view, HBITMAP* picture) {
  std::lock_guard<std::mutex> lock(g_memoryLock);
  for (const TarnWindowView& v : g_views)
    if (v.window == window && window != nullptr) {
      if (view != nullptr) *view = v;
      if (picture != nullptr) *picture = g_picture;
      return TRUE;
    }
  return FALSE;
}

HDC WINAPI tarn_CreateViewDc(HBITMAP picture, const TarnWindowView* view) {
  if (view == nullptr || view->size.cx < 0 || view->size.cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HBITMAP bitmap = picture;
  if (bitmap == nullptr) {
    // A window no picture shows: its drawing goes to a bitmap of its own.
    bitmap = NewDeviceBitmap(nullptr, std::max<LONG>(view->size.cx, 1), std::max<LONG>(view->size.cy, 1), 32);
    if (bitmap == nullptr) return nullptr;
  } else {
    std::lock_guard<std::mutex> lock(ObjectLock());
    if (BitmapObject(bitmap) == nullptr) return nullptr;
  }
  MemoryDc* dc = NewMemoryDc(bitmap);
  if (dc == nullptr) {
    if (picture == nullptr) DeleteObject(bitmap);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_memoryLock);
  dc->view = true;
  if (picture == nullptr) dc->ownBitmap = bitmap;
  if (picture != nullptr) {
    dc->origin = view->origin;
    dc->limited = true;
    dc->limit = RECTL{view->clip.left, view->clip.top, view->clip.right, view->clip.bottom};
  }
  dc->viewWidth = view->size.cx;
  dc->layout = view->mirrored ? LAYOUT_RTL : 0;
  return static_cast<HDC>(dc);
}

BOOL WINAPI tarn_ReleaseViewDc(HDC hdc) {
  if (hdc != nullptr && hdc == ScreenDc()) return TRUE;
  MemoryDc* dc = FindMemoryDc(hdc);
  if (dc == nullptr || !dc->view) return FALSE;
  return DeleteMemoryDc(hdc);
}

}  // namespace tarn::gdi::front::local
