// Bitmap stamps: the file read through the checked bitmap loader, its printed
// size, and its copies drawn on the page.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "tarnplat/winbase.h"
#include "tarnui/bitmap_file.h"
#include "tarnui/doc_events.h"
#include "tarnui/watermark.h"

namespace tarnui {
namespace {

// Pixels per metre of a bitmap that does not say (96 dots per inch).
constexpr double kDefaultPixelsPerMetre = 3780;
constexpr double kMillimetresPerInch = 25.4;

}  // namespace

bool wmk_BitmapStampSize(const BITMAPINFOHEADER& header, float scale, int resolution, int* width, int* height) {
  auto side = [&](LONG pixels, LONG perMetre) {
    const double ppm = perMetre > 0 ? perMetre : kDefaultPixelsPerMetre;
    return std::fabs(static_cast<double>(pixels)) / ppm * scale * resolution / kMillimetresPerInch;
  };
  const double w = side(header.biWidth, header.biXPelsPerMeter);
  const double h = side(header.biHeight, header.biYPelsPerMeter);
  // Truncated to whole pixels: a side under one pixel draws nothing.
  if (!(w >= 1) || !(h >= 1) || w > std::numeric_limits<int>::max() || h > std::numeric_limits<int>::max())
    return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

}  // namespace tarnui

namespace tarnui {
namespace {

constexpr double kCoordLimit = 1 << 30;

// Where one aligned copy of `size` starts along an area of `extent`.
int AlignedStart(std::uint16_t part, std::uint16_t middle, std::uint16_t high, float extent, int size) {
  double start = 0;
  if (part == middle) start = (static_cast<double>(extent) - size) / 2;
  if (part == high) start = static_cast<double>(extent) - size;
  // The area comes from the graphics driver: keep the start a valid int.
  if (!(start == start)) return 0;
  return static_cast<int>(std::clamp(start, -kCoordLimit, kCoordLimit));
}

// An announced offset of a tile, kept inside the i32 the escape carries.
std::int32_t TileOffset(int size, int index) {
  const std::int64_t v = std::int64_t{size} * index;
  return static_cast<std::int32_t>(std::min<std::int64_t>(v, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

int wmk_DrawBitmapStamp(HDC dc, const AnnotationPlacement* placement, int resolution, std::uint16_t alignment,
                        const char16_t* bitmapPath, bool transparent, float scale, bool firstRectangle) {
  if (!placement) return -1;
  const int saved = SaveDC(dc);
  if (saved == 0) return -1;
  SetMapMode(dc, MM_TEXT);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SelectClipRgn(dc, nullptr);
  float areaWidth = 0, areaHeight = 0;
  wmk_GetStampSize(placement, firstRectangle, &areaWidth, &areaHeight);
  int result = 1;
  std::vector<std::uint8_t> dib;
  int width = 0, height = 0;
  BITMAPINFOHEADER header{};
  // A stamp file that cannot be read draws nothing (its warning is shown
  // once, owned by no window); the page goes on. The picture is printed in
  // its own colours: a black-only printer's graphics driver renders colours
  // as grey itself.
  if (stp_LoadBitmapFile(bitmapPath, nullptr, false, &dib) && stp_GetDibHeader(dib, &header)) {
    if (wmk_BitmapStampSize(header, scale, resolution, &width, &height)) {
      const void* bits = dib.data() + header.biSize + stp_GetDibColorTableSize(header);
      const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
      const LONG sourceHeight = header.biHeight < 0 ? -header.biHeight : header.biHeight;
      const DWORD rop = transparent ? SRCAND : SRCCOPY;
      auto draw = [&](int x, int y) {
        StretchDIBits(dc, x, y, width, height, 0, 0, header.biWidth, sourceHeight, bits, info, DIB_RGB_COLORS, rop);
      };
      if (alignment != kAlignRepeat) {
        draw(AlignedStart(alignment & kAlignHorizontalMask, kAlignCentre, kAlignRight, areaWidth, width),
             AlignedStart(alignment & kAlignVerticalMask, kAlignMiddle, kAlignBottom, areaHeight, height));
      } else {
        std::uint16_t columns = 0, rows = 0;
        const int tiles = wmk_CountStampTiles(areaWidth, areaHeight, static_cast<float>(width),
                                              static_cast<float>(height), &columns, &rows);
        for (int t = 0; t < tiles; ++t) {
          // The graphics driver moves the copy drawn next by the announced offset.
          const std::int32_t offset[2] = {TileOffset(width, t % columns), TileOffset(height, t / columns)};
          if (!evt_Escape(dc, tarndraw::esc::kOverlayOffset, sizeof offset, offset)) {
            result = -1;
            break;
          }
          draw(0, 0);
        }
      }
    }
  }
  RestoreDC(dc, saved);
  return result;
}

}  // namespace tarnui
