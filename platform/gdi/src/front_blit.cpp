// Hatch and pattern brushes as the driver gets them (a brush object it
// realises with DrvRealizeBrush when it first needs it, from a pattern
// bitmap and a colour translation the engine makes), and PatBlt.
#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_set>

#include "front_internal.h"
#include "raster.h"

namespace tarn::gdi::front {

namespace {

namespace raster = tarn::gdi::raster;

constexpr DWORD kMinHeaderSize = sizeof(BITMAPINFOHEADER);
constexpr ULONG kMaxIndexedColours = 256;
// The colours a DIB of 16 or 32 bits without masks has.
constexpr FLONG k555[3] = {0x7C00, 0x03E0, 0x001F};
constexpr FLONG k888[3] = {0xFF0000, 0x00FF00, 0x0000FF};
// A hatch's pattern bitmap: the driver keeps the style, not these pixels.
constexpr LONG kHatchBitmapSize = 8;

// The layout of the device's colours (its default palette's).
ULONG DeviceMode(const DeviceContext& dc) {
  return tarn_GetPaletteMode(dc.pdev->devInfo.hpalDefault) == PAL_BGR ? PAL_BGR : PAL_RGB;
}

// A logical rectangle's corners on the device (pixels), in its own order.
RECTL DeviceRect(const DrawState& state, int x, int y, int w, int h) {
  double x0, y0, x1, y1;
  ToDevice(state, x, y, &x0, &y0);
  ToDevice(state, static_cast<double>(x) + w, static_cast<double>(y) + h, &x1, &y1);
  return RECTL{Round(x0), Round(y0), Round(x1), Round(y1)};
}

RECTL Normalised(const RECTL& r) {
  return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}

// A copy of the device context's brush; false when it is gone.
bool SelectedBrush(const DeviceContext& dc, GdiObject* brush) {
  std::lock_guard<std::mutex> lock(ObjectLock());
  GdiObject* b = FindObject(dc.draw.brush, ObjectKind::kBrush);
  if (b == nullptr) return false;
  *brush = *b;
  return true;
}


}  // namespace

bool ReadPackedDib(const void* dib, GdiObject::Pattern* pattern) { return ReadDib(dib, nullptr, pattern); }

bool ReadDib(const void* info, const void* rows, GdiObject::Pattern* pattern, bool borrow) {
  BITMAPINFOHEADER header;
  std::memcpy(&header, info, sizeof header);
  const ULONG format = raster::FormatOfBits(header.biBitCount);
  const bool masked = header.biCompression == BI_BITFIELDS;
  if (header.biSize < kMinHeaderSize || header.biWidth <= 0 || header.biHeight == 0 ||
      header.biHeight == std::numeric_limits<LONG>::min() || header.biPlanes != 1 || format == 0 ||
      (header.biCompression != BI_RGB && !masked) || (masked && format != BMF_16BPP && format != BMF_32BPP))
    return false;
  const LONG height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  const std::uint64_t stride = (static_cast<std::uint64_t>(header.biWidth) * header.biBitCount + 31) / 32 * 4;
  if (stride * static_cast<std::uint64_t>(height) > kMaxPixelBytes) return false;
  ULONG colours = 0;
  if (header.biBitCount <= 8) {
    colours = header.biClrUsed != 0 ? header.biClrUsed : 1u << header.biBitCount;
    if (colours > kMaxIndexedColours) return false;
  }
  const BYTE* after = static_cast<const BYTE*>(info) + header.biSize;
  try {
    pattern->format = format;
    pattern->width = header.biWidth;
    pattern->height = height;
    pattern->topDown = header.biHeight < 0;
    pattern->stride = static_cast<LONG>(stride);
    pattern->masked = masked || format == BMF_16BPP || format == BMF_32BPP;
    const FLONG* masks = format == BMF_16BPP ? k555 : k888;
    if (masked) {
      std::memcpy(pattern->masks, after, sizeof pattern->masks);
      after += sizeof pattern->masks;
    } else {
      std::copy(masks, masks + 3, pattern->masks);
    }
    pattern->colours.resize(colours);
    for (ULONG i = 0; i < colours; ++i) {
      RGBQUAD q;
      std::memcpy(&q, after + i * sizeof q, sizeof q);
      pattern->colours[i] = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    after += colours * sizeof(RGBQUAD);
    const std::size_t bytes = static_cast<std::size_t>(stride * static_cast<std::uint64_t>(height));
    if (rows == kZeroRows) {
      pattern->bits.assign(bytes, 0);
    } else if (borrow && rows != nullptr) {
      pattern->bits.clear();
      pattern->borrowed = static_cast<const BYTE*>(rows);
    } else {
      const BYTE* from = rows != nullptr ? static_cast<const BYTE*>(rows) : after;
      pattern->bits.assign(from, from + bytes);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool MakeDibObjects(const DeviceContext& dc, const GdiObject::Pattern& p, HBITMAP* bitmap, XLATEOBJ** xlate) {
  const ULONG deviceMode = DeviceMode(dc);
  // Borrowed rows become the bitmap's memory as they are (the driver only
  // reads a blit's source); owned ones are copied into a bitmap of its own.
  *bitmap = EngCreateBitmap(SIZEL{p.width, p.height}, p.stride, p.format, p.topDown ? BMF_TOPDOWN : 0,
                            const_cast<BYTE*>(p.borrowed));
  if (*bitmap == nullptr) return false;
  if (p.borrowed == nullptr) std::memcpy(EngLockSurface(*bitmap)->pvBits, p.bits.data(), p.bits.size());
  if (!p.colours.empty()) {
    std::vector<ULONG> colours;
    try {
      for (COLORREF c : p.colours) colours.push_back(DeviceColour(dc, c));
    } catch (const std::bad_alloc&) {
      return false;
    }
    *xlate = tarn_CreateXlate(PAL_INDEXED, static_cast<ULONG>(colours.size()), colours.data(), 0, 0, 0, deviceMode);
  } else if (p.masked) {
    *xlate = tarn_CreateXlate(PAL_BITFIELDS, 0, nullptr, p.masks[0], p.masks[1], p.masks[2], deviceMode);
  } else {
    // 24-bit pixels are blue, green, red in memory: 0x00RRGGBB.
    *xlate = tarn_CreateXlate(PAL_BGR, 0, nullptr, 0, 0, 0, deviceMode);
  }
  return *xlate != nullptr;
}

BrushMaker::~BrushMaker() {
  if (xlate_ != nullptr) tarn_DeleteXlate(xlate_);
  if (bitmap_ != nullptr) EngDeleteSurface(bitmap_);
}

Owned<BRUSHOBJ> BrushMaker::Make() {
  if (brush_.hatch < 0 && brush_.pattern.format == 0)
    return Owned<BRUSHOBJ>(tarn_CreateBrush(DeviceColour(dc_, brush_.colour), 0, nullptr));
  const TarnBrushSource source{this, &BrushMaker::Realize};
  return Owned<BRUSHOBJ>(tarn_CreateBrush(TARN_NOT_SOLID, 0, &source));
}

BOOL BrushMaker::Realize(void* context, BRUSHOBJ* brush) { return static_cast<BrushMaker*>(context)->Realize(brush); }

BOOL BrushMaker::Realize(BRUSHOBJ* brush) {
  if (!Has(dc_, INDEX_DrvRealizeBrush)) return FALSE;
  const ULONG deviceMode = DeviceMode(dc_);
  const GdiObject::Pattern& p = brush_.pattern;
  ULONG style = HS_DDI_MAX;
  if (brush_.hatch >= 0) {
    // The hatch line in the brush's colour (the translation's second
    // entry), its background the device context's background colour.
    style = static_cast<ULONG>(brush_.hatch);
    bitmap_ = EngCreateBitmap(SIZEL{kHatchBitmapSize, kHatchBitmapSize}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    ULONG colours[2] = {DeviceColour(dc_, dc_.draw.backColour), DeviceColour(dc_, brush_.colour)};
    xlate_ = tarn_CreateXlate(PAL_INDEXED, 2, colours, 0, 0, 0, deviceMode);
  } else if (!MakeDibObjects(dc_, p, &bitmap_, &xlate_)) {
    return FALSE;
  } else if (brush_.monoPattern && xlate_ != nullptr) {
    // A monochrome bitmap's pattern has no colours of its own: its 0 bits
    // take the device context's text colour, its 1 bits the background.
    tarn_DeleteXlate(xlate_);
    ULONG colours[2] = {DeviceColour(dc_, dc_.draw.textColour), DeviceColour(dc_, dc_.draw.backColour)};
    xlate_ = tarn_CreateXlate(PAL_INDEXED, 2, colours, 0, 0, 0, deviceMode);
  }
  if (bitmap_ == nullptr || xlate_ == nullptr) return FALSE;
  return Call<PFN_DrvRealizeBrush>(dc_, INDEX_DrvRealizeBrush, brush, SurfaceObject(*dc_.pdev),
                                   EngLockSurface(bitmap_), static_cast<SURFOBJ*>(nullptr), xlate_, style);
}

}  // namespace tarn::gdi::front

using namespace tarn::gdi::front;

namespace {

constexpr BYTE kRopSourceCopy = 0xCC;

// The engine objects of one StretchDIBits, freed together.
struct DibObjects {
  HBITMAP bitmap = nullptr;
  XLATEOBJ* xlate = nullptr;
  ~DibObjects() {
    if (xlate != nullptr) tarn_DeleteXlate(xlate);
    if (bitmap != nullptr) EngDeleteSurface(bitmap);
  }
};

}  // namespace

namespace {

// Draws the source rectangle (rows top first) of a DIB into the destination
// rectangle (logical): SRCCOPY through DrvCopyBits (same size) or
// DrvStretchBlt, other ROP3s through DrvBitBlt or DrvStretchBltROP with the
// selected brush; with a transparent colour (the source's raw value)
// through DrvTransparentBlt.
BOOL BlitFromDib(DeviceContext* dc, const GdiObject::Pattern& dib, int xDest, int yDest, int destWidth,
                 int destHeight, RECTL source, BYTE rop3, const ULONG* transparent) {
  const bool sameSize = destWidth == source.right - source.left && destHeight == source.bottom - source.top;
  const ULONG index = transparent != nullptr        ? INDEX_DrvTransparentBlt
                      : rop3 == kRopSourceCopy      ? (sameSize ? INDEX_DrvCopyBits : INDEX_DrvStretchBlt)
                      : sameSize                    ? INDEX_DrvBitBlt
                                                    : INDEX_DrvStretchBltROP;
  const FLONG hook = index == INDEX_DrvTransparentBlt ? HOOK_TRANSPARENTBLT
                     : index == INDEX_DrvCopyBits     ? HOOK_COPYBITS
                     : index == INDEX_DrvStretchBlt   ? HOOK_STRETCHBLT
                     : index == INDEX_DrvBitBlt       ? HOOK_BITBLT
                                                      : HOOK_STRETCHBLTROP;
  if (!CanDraw(*dc, index, hook)) return FALSE;
  GdiObject brush;
  try {
    if (!SelectedBrush(*dc, &brush)) return FALSE;
    RECTL target = DeviceRect(dc->draw, xDest, yDest, destWidth, destHeight);
    RECTL bounds = Normalised(target);
    bool nothing = false;
    Owned<CLIPOBJ> clip = MakeClip(*dc, nullptr, &bounds, &nothing);
    if (nothing) return TRUE;
    DibObjects objects;
    BrushMaker maker(*dc, brush);
    Owned<BRUSHOBJ> brushObject = maker.Make();
    if (!clip || !brushObject || !MakeDibObjects(*dc, dib, &objects.bitmap, &objects.xlate)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    SURFOBJ* so = SurfaceObject(*dc->pdev);
    SURFOBJ* src = EngLockSurface(objects.bitmap);
    POINTL sourcePoint{source.left, source.top};
    POINTL origin{0, 0};
    const ROP4 rop4 = static_cast<ROP4>(rop3) << 8 | rop3;
    switch (index) {
      case INDEX_DrvTransparentBlt:
        return Call<PFN_DrvTransparentBlt>(*dc, index, so, src, clip.get(), objects.xlate, &target, &source,
                                           *transparent, static_cast<ULONG>(0));
      case INDEX_DrvCopyBits:
        return Call<PFN_DrvCopyBits>(*dc, index, so, src, clip.get(), objects.xlate, &target, &sourcePoint);
      case INDEX_DrvStretchBlt:
        return Call<PFN_DrvStretchBlt>(*dc, index, so, src, static_cast<SURFOBJ*>(nullptr), clip.get(),
                                       objects.xlate, static_cast<COLORADJUSTMENT*>(nullptr), &origin, &target,
                                       &source, static_cast<POINTL*>(nullptr), static_cast<ULONG>(COLORONCOLOR));
      case INDEX_DrvBitBlt:
        return Call<PFN_DrvBitBlt>(*dc, index, so, src, static_cast<SURFOBJ*>(nullptr), clip.get(), objects.xlate,
                                   &target, &sourcePoint, static_cast<POINTL*>(nullptr), brushObject.get(), &origin,
                                   rop4);
      default:
        return Call<PFN_DrvStretchBltROP>(*dc, index, so, src, static_cast<SURFOBJ*>(nullptr), clip.get(),
                                          objects.xlate, static_cast<COLORADJUSTMENT*>(nullptr), &origin, &target,
                                          &source, static_cast<POINTL*>(nullptr), static_cast<ULONG>(COLORONCOLOR),
                                          brushObject.get(), rop4);
    }
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

// The pixels of the bitmap selected into the memory device context
// `hdc`: a copy, since the printer's driver reads them while other threads
// may draw.
bool SourceOf(HDC hdc, GdiObject::Pattern* pixels) { return CopyMemoryDcPixels(hdc, pixels); }

// The source rectangle of a memory device context's bitmap, rows top first.
RECTL SourceRect(int x, int y, int w, int h) { return RECTL{x, y, x + w, y + h}; }

}  // namespace

namespace tarn::gdi::front::local {

int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                         int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                         DWORD rop) {
  if (IsMemoryDc(hdc))
    return MemoryStretchDIBits(hdc, xDest, yDest, DestWidth, DestHeight, xSrc, ySrc, SrcWidth, SrcHeight, lpBits,
                               lpbmi, iUsage, rop);
  DeviceContext* dc = FindDc(hdc);
  if (dc == nullptr) return 0;
  GdiObject::Pattern dib;
  // The application's rows go to the driver in place: the call draws them
  // before it returns.
  if (lpBits == nullptr || lpbmi == nullptr || iUsage != DIB_RGB_COLORS || SrcWidth <= 0 || SrcHeight <= 0 ||
      !ReadDib(lpbmi, lpBits, &dib, true)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A bottom-up DIB counts ySrc from its last row.
  const LONG top = dib.topDown ? ySrc : dib.height - (ySrc + SrcHeight);
  const RECTL source{xSrc, top, xSrc + SrcWidth, top + SrcHeight};
  const BYTE rop3 = static_cast<BYTE>((rop >> 16) & 0xFF);
  return BlitFromDib(dc, dib, xDest, yDest, DestWidth, DestHeight, source, rop3, nullptr) ? SrcHeight : 0;
}

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  if (IsMemoryDc(hdc)) return MemoryPatBlt(hdc, x, y, w, h, rop);
  const BYTE rop3 = static_cast<BYTE>((rop >> 16) & 0xFF);
  if (raster::RopReadsSource(rop3)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DeviceContext* dc = DrawingDc(hdc, INDEX_DrvBitBlt, HOOK_BITBLT);
  if (dc == nullptr) return FALSE;
  GdiObject brush;
  try {
    if (!SelectedBrush(*dc, &brush)) return FALSE;
    RECTL target = Normalised(DeviceRect(dc->draw, x, y, w, h));
    if (target.left == target.right || target.top == target.bottom) return TRUE;
    bool nothing = false;
    Owned<CLIPOBJ> clip = MakeClip(*dc, nullptr, &target, &nothing);
    if (nothing) return TRUE;
    BrushMaker maker(*dc, brush);
    Owned<BRUSHOBJ> object = brush.hollow ? Owned<BRUSHOBJ>() : maker.Make();
    if (!clip || (!brush.hollow && !object)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    POINTL origin{0, 0};
    const ROP4 rop4 = FillRop4Of(dc->draw, brush, rop3);
    return Call<PFN_DrvBitBlt>(*dc, INDEX_DrvBitBlt, SurfaceObject(*dc->pdev), static_cast<SURFOBJ*>(nullptr),
                               static_cast<SURFOBJ*>(nullptr), clip.get(), static_cast<XLATEOBJ*>(nullptr), &target,
                               static_cast<POINTL*>(nullptr), static_cast<POINTL*>(nullptr), object.get(), &origin,
                               rop4);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  if (IsMemoryDc(hdc)) return MemoryStretchBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
  const BYTE rop3 = static_cast<BYTE>((rop >> 16) & 0xFF);
  if (!raster::RopReadsSource(rop3)) return PatBlt(hdc, x, y, cx, cy, rop);
  DeviceContext* dc = FindDc(hdc);
  if (dc == nullptr) return FALSE;
  GdiObject::Pattern dib;
  if (!SourceOf(hdcSrc, &dib)) return FALSE;
  return BlitFromDib(dc, dib, x, y, cx, cy, SourceRect(x1, y1, cx, cy), rop3, nullptr);
}

BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                       int wSrc, int hSrc, DWORD rop) {
  if (IsMemoryDc(hdcDest))
    return MemoryStretchBlt(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop);
  const BYTE rop3 = static_cast<BYTE>((rop >> 16) & 0xFF);
  if (!raster::RopReadsSource(rop3)) return PatBlt(hdcDest, xDest, yDest, wDest, hDest, rop);
  DeviceContext* dc = FindDc(hdcDest);
  if (dc == nullptr) return FALSE;
  if (wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A negative extent mirrors along its axis: the source is read left to
  // right and top down, and a mirrored axis reaches the driver as a
  // destination edge given right before left (or bottom before top).
  if (wSrc < 0) {
    xSrc += wSrc;
    wSrc = -wSrc;
    xDest += wDest;
    wDest = -wDest;
  }
  if (hSrc < 0) {
    ySrc += hSrc;
    hSrc = -hSrc;
    yDest += hDest;
    hDest = -hDest;
  }
  GdiObject::Pattern dib;
  if (!SourceOf(hdcSrc, &dib)) return FALSE;
  return BlitFromDib(dc, dib, xDest, yDest, wDest, hDest, SourceRect(xSrc, ySrc, wSrc, hSrc), rop3, nullptr);
}

int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                             UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse) {
  if (IsMemoryDc(hdc))
    return MemorySetDIBitsToDevice(hdc, xDest, yDest, w, h, xSrc, ySrc, StartScan, cLines, lpvBits, lpbmi, ColorUse);
  DeviceContext* dc = FindDc(hdc);
  if (dc == nullptr) return 0;
  constexpr auto kLongMax = static_cast<DWORD>(std::numeric_limits<LONG>::max());
  GdiObject::Pattern rows;
  bool bottomUp = false;
  if (w > kLongMax || h > kLongMax || cLines > kLongMax || StartScan > kLongMax ||
      !ReadRows(hdc, lpbmi, ColorUse, lpvBits, static_cast<LONG>(cLines), &rows, &bottomUp))
    return 0;
  // The buffer holds scan lines StartScan... of the whole DIB, and the
  // source rectangle is in the whole DIB's terms (bottom-up: ySrc counts
  // from the bottom). In the buffer's rows, top first:
  rows.topDown = !bottomUp;
  const std::int64_t first = StartScan;
  const std::int64_t top = bottomUp ? rows.height - (std::int64_t{ySrc} - first + h) : std::int64_t{ySrc} - first;
  // Only the part of the rectangle the buffer holds is drawn, unscaled, at
  // its place in the destination.
  const std::int64_t left = std::max<std::int64_t>(xSrc, 0), upper = std::max<std::int64_t>(top, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{xSrc} + w, rows.width);
  const std::int64_t lower = std::min<std::int64_t>(top + h, rows.height);
  if (right <= left || lower <= upper) return 0;
  const auto dx = static_cast<int>(left - xSrc), dy = static_cast<int>(upper - top);
  const RECTL source{static_cast<LONG>(left), static_cast<LONG>(upper), static_cast<LONG>(right),
                     static_cast<LONG>(lower)};
  if (!BlitFromDib(dc, rows, xDest + dx, yDest + dy, static_cast<int>(right - left), static_cast<int>(lower - upper),
                   source, kRopSourceCopy, nullptr))
    return 0;
  return static_cast<int>(rows.height);
}

BOOL WINAPI TransparentBlt(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                           int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, UINT crTransparent) {
  if (IsMemoryDc(hdcDest))
    return MemoryTransparentBlt(hdcDest, xoriginDest, yoriginDest, wDest, hDest, hdcSrc, xoriginSrc, yoriginSrc, wSrc,
                                hSrc, crTransparent);
  DeviceContext* dc = FindDc(hdcDest);
  if (dc == nullptr) return FALSE;
  if (wDest <= 0 || hDest <= 0 || wSrc <= 0 || hSrc <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  GdiObject::Pattern dib;
  if (!SourceOf(hdcSrc, &dib)) return FALSE;
  const ULONG raw = tarn::gdi::raster::ExactRawOfColour(dib, crTransparent);
  return BlitFromDib(dc, dib, xoriginDest, yoriginDest, wDest, hDest,
                     SourceRect(xoriginSrc, yoriginSrc, wSrc, hSrc), kRopSourceCopy, &raw);
}

}  // namespace tarn::gdi::front::local
