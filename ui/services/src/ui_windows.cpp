// Window-side services: mirroring a sheet frame, telling the sheet that a
// page changed, and the palettes and icons of option entries made from
// packed DIBs.
#include "tarnui/ui_windows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "tarnplat/byte_order.h"
#include "tarnplat/commctrl.h"
#include "tarnui/option_list.h"

namespace {

// Case-insensitive comparison of a window's class name.
bool ClassIs(HWND window, const char16_t* name) {
  WCHAR cls[64] = {};
  if (GetClassNameW(window, cls, 64) <= 0) return false;
  return lstrcmpiW(cls, name) == 0;
}

// What the icon builder reads of a DIB's header, from either header form.
struct DibShape {
  std::int32_t width = 0;
  std::int32_t height = 0;  // as stored (an icon DIB: colour image and mask)
  int bits = 0;
  DWORD compression = BI_RGB;
  DWORD colours = 0;        // entries of the colour table
  std::size_t colourSize = 4;  // bytes of one entry: RGBQUAD, or RGBTRIPLE after a core header
  std::size_t headerSize = 0;
};

DWORD ColoursForBits(int bits) { return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0; }

bool ReadShape(const void* dib, DibShape* out) {
  if (dib == nullptr) return false;
  DWORD size = 0;
  std::memcpy(&size, dib, sizeof size);
  if (size == sizeof(BITMAPCOREHEADER)) {
    BITMAPCOREHEADER h;
    std::memcpy(&h, dib, sizeof h);
    out->width = h.bcWidth;
    out->height = h.bcHeight;
    out->bits = h.bcBitCount;
    out->colours = ColoursForBits(h.bcBitCount);
    out->colourSize = 3;
    out->headerSize = sizeof h;
    return true;
  }
  if (size < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof h);
  out->width = h.biWidth;
  out->height = h.biHeight;
  out->bits = h.biBitCount;
  out->compression = h.biCompression;
  out->colours = h.biClrUsed != 0 ? h.biClrUsed : ColoursForBits(h.biBitCount);
  out->colourSize = 4;
  out->headerSize = size;
  return true;
}

// Colour table entry n as blue, green, red (both entry forms start so).
RGBQUAD ColourAt(const void* dib, const DibShape& s, DWORD n) {
  RGBQUAD q{};
  const auto* p = static_cast<const BYTE*>(dib) + s.headerSize + n * s.colourSize;
  q.rgbBlue = p[0];
  q.rgbGreen = p[1];
  q.rgbRed = p[2];
  return q;
}

std::size_t DibRowBytes(std::int32_t width, int bits) {
  return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
}

// Pixel x of a DIB row as blue, green, red.
RGBQUAD PixelAt(const void* dib, const DibShape& s, const BYTE* row, std::int32_t x) {
  const auto ux = static_cast<std::size_t>(x);
  switch (s.bits) {
    case 1:
    case 4:
    case 8: {
      const std::size_t bit = ux * static_cast<std::size_t>(s.bits);
      const BYTE b = row[bit / 8];
      const int shift = 8 - s.bits - static_cast<int>(bit % 8);
      const DWORD index = (b >> shift) & ((1u << s.bits) - 1);
      return index < s.colours ? ColourAt(dib, s, index) : RGBQUAD{};
    }
    case 16: {
      // 5-5-5, each channel widened to 8 bits.
      const unsigned v = tarnplat::GetLe16(row + ux * 2);
      const auto widen = [](unsigned c) { return static_cast<BYTE>((c << 3) | (c >> 2)); };
      return RGBQUAD{widen(v & 0x1F), widen((v >> 5) & 0x1F), widen((v >> 10) & 0x1F), 0};
    }
    case 24:
      return RGBQUAD{row[ux * 3], row[ux * 3 + 1], row[ux * 3 + 2], 0};
    default:  // 32
      return RGBQUAD{row[ux * 4], row[ux * 4 + 1], row[ux * 4 + 2], 0};
  }
}

int ReleaseIcon(void* icon) { return DestroyIcon(static_cast<HICON>(icon)); }

}  // namespace

int uiu_MirrorSheetFrame(HWND page) {
  const HWND frame = GetParent(page);
  if (frame == nullptr) return 0;
  const auto style = static_cast<DWORD>(GetWindowLongW(frame, GWL_EXSTYLE));
  if (style == 0) return 0;
  SetWindowLongW(frame, GWL_EXSTYLE, static_cast<LONG>(style | tarnui::kMirroredLayout));
  for (HWND child = GetWindow(frame, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!ClassIs(child, tarnui::kTabControlClass)) continue;
    const auto childStyle = static_cast<DWORD>(GetWindowLongW(child, GWL_EXSTYLE));
    SetWindowLongW(child, GWL_EXSTYLE, static_cast<LONG>(childStyle | tarnui::kMirroredLayout));
  }
  return 1;
}

int uiu_ScaleToDpi(HDC dc, int value, char axis) {
  constexpr std::int64_t kLayoutDpi = 96;
  const int dpi = dc ? GetDeviceCaps(dc, axis == 'X' ? LOGPIXELSX : LOGPIXELSY) : 0;
  if (dpi <= 0) return value;
  const std::int64_t scaled = static_cast<std::int64_t>(value) * dpi;
  const std::int64_t half = kLayoutDpi / 2;
  return static_cast<int>(scaled >= 0 ? (scaled + half) / kLayoutDpi : -((-scaled + half) / kLayoutDpi));
}

int uiu_MarkPageChanged(HWND page) {
  const HWND sheet = GetParent(page);
  if (sheet == nullptr) return 0;
  const HWND apply = GetDlgItem(sheet, IDC_PS_APPLYNOW);
  if (apply == nullptr || !IsWindowVisible(apply)) return 0;
  SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
  return 1;
}

HPALETTE uiu_CreateDibPalette(const void* packedDib) {
  DibShape s;
  if (!ReadShape(packedDib, &s) || s.colours == 0 || s.colours > tarnui::kMaxDibPaletteEntries) return nullptr;
  std::vector<BYTE> storage(sizeof(LOGPALETTE) + s.colours * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(storage.data());
  lp->palVersion = kLogPaletteVersion;
  lp->palNumEntries = static_cast<WORD>(s.colours);
  for (DWORD i = 0; i < s.colours; ++i) {
    const RGBQUAD q = ColourAt(packedDib, s, i);
    lp->palPalEntry[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
  }
  return CreatePalette(lp);
}

int uiu_CreateIconFromDib(HMODULE module, const void* packedDib, HICON* icon, HPALETTE* palette) {
  if (icon) *icon = nullptr;
  if (palette) *palette = nullptr;
  DibShape s;
  if (icon == nullptr || !ReadShape(packedDib, &s)) return 0;
  const bool knownBits = s.bits == 1 || s.bits == 4 || s.bits == 8 || s.bits == 16 || s.bits == 24 || s.bits == 32;
  // The height holds the colour image and the mask below it; rows run bottom-up.
  const std::int32_t width = s.width;
  const std::int32_t height = s.height / 2;
  if (!knownBits || s.compression != BI_RGB || width <= 0 || height <= 0 || width > tarnui::kMaxDibIconSide ||
      height > tarnui::kMaxDibIconSide || s.colours > tarnui::kMaxDibPaletteEntries ||
      (s.bits <= 8 && s.colours > ColoursForBits(s.bits)))
    return 0;
  HPALETTE own = nullptr;
  if (s.bits == 8) {
    own = uiu_CreateDibPalette(packedDib);
    if (own == nullptr) return 0;
  }
  const BYTE* colourRows = static_cast<const BYTE*>(packedDib) + s.headerSize + s.colours * s.colourSize;
  const std::size_t colourStride = DibRowBytes(width, s.bits);
  const BYTE* maskRows = colourRows + colourStride * static_cast<std::size_t>(height);
  const std::size_t maskStride = DibRowBytes(width, 1);  // one 32-bit word
  const auto h = static_cast<std::size_t>(height);
  const auto w = static_cast<std::size_t>(width);
  // The screen's bitmap rows (32 bits a pixel) and the mask in 16-bit
  // padded rows, both top row first.
  std::vector<BYTE> colour(w * 4 * h);
  const std::size_t andStride = (w + 15) / 16 * 2;
  std::vector<BYTE> mask(andStride * h);
  for (std::size_t y = 0; y < h; ++y) {
    const std::size_t from = h - 1 - y;
    const BYTE* row = colourRows + from * colourStride;
    for (std::int32_t x = 0; x < width; ++x) {
      const RGBQUAD q = PixelAt(packedDib, s, row, x);
      BYTE* out = &colour[(y * w + static_cast<std::size_t>(x)) * 4];
      out[0] = q.rgbBlue;
      out[1] = q.rgbGreen;
      out[2] = q.rgbRed;
      out[3] = 0;
    }
    std::memcpy(&mask[y * andStride], maskRows + from * maskStride, andStride);
  }
  *icon = CreateIcon(static_cast<HINSTANCE>(module), width, height, 1, tarnui::kScreenBitsPixel, mask.data(),
                     colour.data());
  if (*icon == nullptr) {
    if (own) DeleteObject(own);
    return 0;
  }
  // Lists that hold these icons destroy them with the list.
  tarnui::SetIconRelease(&ReleaseIcon);
  if (palette)
    *palette = own;
  else if (own)
    DeleteObject(own);
  return 1;
}
