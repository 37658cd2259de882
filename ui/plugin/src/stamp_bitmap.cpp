// Bitmap stamps: the file read as a checked packed DIB, and its printed size.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "tarnplat/winbase.h"
#include "tarnui/doc_events.h"
#include "tarnui/watermark.h"

namespace tarnui {
namespace {

// BITMAPFILEHEADER: "BM", u32 file size, 4 reserved bytes, u32 offset of the rows.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kRowsOffsetAt = 10;
constexpr std::uint16_t kBitmapMagic = 0x4D42;  // "BM"
constexpr DWORD kMinInfoSize = sizeof(BITMAPINFOHEADER);
// A stamp is a small picture; anything larger is not read into memory.
constexpr std::uint64_t kMaxFileBytes = 64u << 20;
// Pixels per metre of a bitmap that does not say (96 dots per inch).
constexpr double kDefaultPixelsPerMetre = 3780;
constexpr double kMillimetresPerInch = 25.4;

bool ReadWholeFile(const char16_t* path, std::vector<std::uint8_t>* bytes) {
  HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
            static_cast<std::uint64_t>(size.QuadPart) <= kMaxFileBytes;
  if (ok) {
    bytes->resize(static_cast<std::size_t>(size.QuadPart));
    DWORD read = 0;
    ok = ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) && read == bytes->size();
  }
  CloseHandle(file);
  return ok;
}

}  // namespace

bool stp_LoadBitmapFile(const char16_t* path, std::vector<std::uint8_t>* packedDib) {
  if (!path || !*path || !packedDib) return false;
  std::vector<std::uint8_t> file;
  if (!ReadWholeFile(path, &file) || file.size() < kFileHeaderSize + kMinInfoSize) return false;
  std::uint16_t magic;
  std::uint32_t rowsAt;
  std::memcpy(&magic, file.data(), sizeof magic);
  std::memcpy(&rowsAt, file.data() + kRowsOffsetAt, sizeof rowsAt);
  BITMAPINFOHEADER header;
  std::memcpy(&header, file.data() + kFileHeaderSize, sizeof header);
  const WORD bits = header.biBitCount;
  if (magic != kBitmapMagic || header.biSize < kMinInfoSize || header.biWidth <= 0 || header.biHeight == 0 ||
      header.biHeight == std::numeric_limits<LONG>::min() || header.biPlanes != 1 ||
      header.biCompression != BI_RGB || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
    return false;
  const std::uint64_t height = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(header.biHeight)));
  const std::uint64_t stride = (static_cast<std::uint64_t>(header.biWidth) * bits + 31) / 32 * 4;
  const std::uint64_t rowBytes = stride * height;
  std::uint64_t colours = 0;
  if (bits <= 8) {
    colours = header.biClrUsed != 0 ? header.biClrUsed : (1u << bits);
    if (colours > (1u << bits)) return false;
  }
  const std::uint64_t infoBytes = std::uint64_t{header.biSize} + colours * sizeof(RGBQUAD);
  // The header and colours must end before the rows, and the rows inside the file.
  if (kFileHeaderSize + infoBytes > file.size() || rowsAt < kFileHeaderSize + infoBytes || rowsAt > file.size() ||
      rowBytes > file.size() - rowsAt)
    return false;
  packedDib->assign(file.begin() + kFileHeaderSize, file.begin() + static_cast<std::ptrdiff_t>(kFileHeaderSize + infoBytes));
  packedDib->insert(packedDib->end(), file.begin() + rowsAt, file.begin() + static_cast<std::ptrdiff_t>(rowsAt + rowBytes));
  return true;
}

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
  // A stamp file that cannot be read draws nothing; the page goes on.
  if (stp_LoadBitmapFile(bitmapPath, &dib)) {
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib.data(), sizeof header);
    if (wmk_BitmapStampSize(header, scale, resolution, &width, &height)) {
      const std::size_t colours = header.biBitCount <= 8 ? (header.biClrUsed ? header.biClrUsed : 1u << header.biBitCount) : 0;
      const void* bits = dib.data() + header.biSize + colours * sizeof(RGBQUAD);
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
