// Icons in list and combo entries: the entry icon a row's function names,
// and icons drawn on right-to-left device contexts, which are mirrored
// first so that the picture keeps its orientation.

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tarnplat/wingdi.h"
#include "tarnplat/winuser.h"
#include "tarnplat/winuser_gdi.h"
#include "tarnui/list_controls.h"

using namespace tarnui;

namespace {

// Drawing an entry starts from the text the list or combo box holds for it: that text finds the
// option entry, the row's format function turns the entry into an icon resource id, and the loaded
// icon goes to the layout-aware drawing step. There, a right-to-left context gets a temporary
// flipped copy, built by reading the icon's mask and colour pixels, reversing each row and
// creating a new icon. If no copy can be made, the icon is drawn as it is. Each function destroys
// the icons it loads or has made for it once they are drawn.
constexpr int kMirrorSide = 32;        // the only icon size that is mirrored
constexpr int kMaskRowBytes = 4;       // one bit a pixel, 32 pixels a row
constexpr std::uint8_t kClear = 0xFF;  // a mask byte of eight transparent pixels

struct MaskRows {
  std::array<std::uint8_t, kMirrorSide * kMaskRowBytes> bytes{};
  std::uint8_t At(int row, int byte) const { return bytes[static_cast<std::size_t>(row * kMaskRowBytes + byte)]; }
  // The leftmost pixel is the highest bit, and a set bit means transparent. Pixel x = 10 is in
  // byte 1, shifted down by 7 - 2 = 5.
  bool Pixel(int row, int x) const { return (At(row, x / 8) >> (7 - x % 8)) & 1; }
};

// How far the picture stays clear of the right edge: a 16-pixel picture in
// the top-left quarter, a 24-pixel one in the top-left, or the whole icon.
int PictureShift(const MaskRows& mask) {
  const auto clear = [&](int firstRow, int lastRow, int firstByte, int lastByte) {
    for (int r = firstRow; r <= lastRow; ++r)
      for (int b = firstByte; b <= lastByte; ++b)
        if (mask.At(r, b) != kClear) return false;
    return true;
  };
  const bool lastColumnsClear = clear(0, kMirrorSide - 1, 3, 3);
  // This test must come before the next one, because a mask that passes it passes the 24-pixel
  // test too. A wholly transparent mask also gives 16.
  if (lastColumnsClear && clear(0, 15, 2, 2) && clear(16, kMirrorSide - 1, 0, 2)) return 16;
  if (lastColumnsClear && clear(24, kMirrorSide - 1, 0, 2)) return 8;
  return 0;
}

BITMAPINFO TopDownInfo(int bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = kMirrorSide;
  // A negative height makes row 0 the top row, which PictureShift relies on and which is the order
  // CreateBitmap expects.
  info.bmiHeader.biHeight = -kMirrorSide;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bits);
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// A 1-bit DIB's info with its two colours (black, white).
struct MaskInfo {
  BITMAPINFOHEADER header;
  // GetDIBits writes two colour entries for a 1-bit bitmap, while a plain BITMAPINFO has room for
  // one.
  RGBQUAD colours[2];
};

}  // namespace

// Returns a new icon that the caller must destroy, or null if the icon is not 32 by 32, has no
// colour bitmap, or a step fails. The source icon is left unchanged.
HICON ctl_MirrorIcon(HICON icon) {
  if (!icon) return nullptr;
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return nullptr;
  HICON mirrored = nullptr;
  BITMAP maskShape{}, colourShape{};
  const bool handled = info.hbmMask && info.hbmColor && GetObjectW(info.hbmMask, sizeof maskShape, &maskShape) &&
                       GetObjectW(info.hbmColor, sizeof colourShape, &colourShape) &&
                       maskShape.bmWidth == kMirrorSide && maskShape.bmHeight == kMirrorSide &&
                       maskShape.bmPlanes == 1 && maskShape.bmBitsPixel == 1 && colourShape.bmWidth == kMirrorSide &&
                       colourShape.bmHeight == kMirrorSide;
  HDC dc = handled ? CreateCompatibleDC(nullptr) : nullptr;
  if (dc) {
    MaskInfo maskInfo{};
    maskInfo.header = TopDownInfo(1).bmiHeader;
    maskInfo.colours[1] = RGBQUAD{255, 255, 255, 0};
    MaskRows mask;
    std::vector<std::uint32_t> colour(kMirrorSide * kMirrorSide, 0);
    BITMAPINFO colourInfo = TopDownInfo(32);
    if (GetDIBits(dc, info.hbmMask, 0, kMirrorSide, mask.bytes.data(), reinterpret_cast<BITMAPINFO*>(&maskInfo),
                  DIB_RGB_COLORS) == kMirrorSide &&
        GetDIBits(dc, info.hbmColor, 0, kMirrorSide, colour.data(), &colourInfo, DIB_RGB_COLORS) == kMirrorSide) {
      // Each row's picture columns are turned round within themselves; the
      // columns right of the picture stay transparent.
      const int width = kMirrorSide - PictureShift(mask);
      MaskRows turnedMask;
      turnedMask.bytes.fill(kClear);
      std::vector<std::uint32_t> turned(colour.size(), 0);
      for (int r = 0; r < kMirrorSide; ++r) {
        for (int x = 0; x < width; ++x) {
          // With a shift of 16 the width is 16, so column 0 takes column 15 and column 15 takes
          // column 0. Reversing all 32 columns instead would move a small picture to the right
          // half.
          const int from = width - 1 - x;
          auto& byte = turnedMask.bytes[static_cast<std::size_t>(r * kMaskRowBytes + x / 8)];
          // The mask starts fully transparent, so only opaque pixels need their bit cleared.
          if (!mask.Pixel(r, from)) byte = static_cast<std::uint8_t>(byte & ~(1u << (7 - x % 8)));
          const auto row = static_cast<std::size_t>(r * kMirrorSide);
          turned[row + static_cast<std::size_t>(x)] = colour[row + static_cast<std::size_t>(from)];
        }
      }
      HBITMAP newMask = CreateBitmap(kMirrorSide, kMirrorSide, 1, 1, turnedMask.bytes.data());
      HBITMAP newColour = CreateBitmap(kMirrorSide, kMirrorSide, 1, 32, turned.data());
      if (newMask && newColour) {
        ICONINFO made{TRUE, 0, 0, newMask, newColour};
        // CreateIconIndirect copies both bitmaps, so they are still ours to delete.
        mirrored = CreateIconIndirect(&made);
      }
      if (newMask) DeleteObject(newMask);
      if (newColour) DeleteObject(newColour);
    }
    DeleteDC(dc);
  }
  // GetIconInfo hands over new bitmaps, which must be deleted whether or not mirroring went ahead.
  if (info.hbmMask) DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  return mirrored;
}

int ctl_DrawIconForLayout(HDC dc, int x, int y, HICON icon) {
  if (!icon) return 0;
  const DWORD layout = GetLayout(dc);
  // GDI_ERROR has all its bits set, so without the first check a failed call would look like a
  // right-to-left layout.
  if (layout != GDI_ERROR && (layout & LAYOUT_RTL)) {
    if (HICON mirrored = ctl_MirrorIcon(icon)) {
      const BOOL drawn = DrawIcon(dc, x, y, mirrored);
      DestroyIcon(mirrored);
      return drawn;
    }
  }
  return DrawIcon(dc, x, y, icon);
}

// Returns 0 when nothing was drawn, be it for a missing argument, an unknown text or an entry
// without an icon.
int ctl_DrawEntryIcon(CallContext* context, const ControlRow* row, const ListFormat* format, HWND control,
                      UINT itemId, int controlIndex, HDC dc, int x, int y) {
  const ListStoreOps* store = ctl_GetListStore();
  HWND page = pg_GetCallWindow(context);
  if (!row || !format || !format->entryIcon || !control || !dc || !page || !store || !store->itemOptions) return 0;
  const bool combo = controlIndex == kComboBoxIndex;
  const LRESULT length = SendMessageW(control, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, itemId, 0);
  // Both controls report an error as a negative value, which must not reach the size calculation
  // below.
  if (length < 0) return 0;
  // The reported length leaves out the terminating null, hence the extra element.
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  if (SendMessageW(control, combo ? CB_GETLBTEXT : LB_GETTEXT, itemId, reinterpret_cast<LPARAM>(text.data())) < 0)
    return 0;
  OptionEntry* entry = opt_FindEntryByText(store->itemOptions(page, row, -1), text.c_str());
  if (!entry) return 0;
  void* devmode = nullptr;
  void* printerData = nullptr;
  pg_GetCallSettings(context, &devmode, &printerData);
  const UINT iconId = format->entryIcon(row->controlId, entry, devmode, printerData);
  if (iconId == 0) return 0;
  // Zero sizes without LR_DEFAULTSIZE load the icon at its resource's own size, and that size
  // decides whether it can be mirrored.
  auto icon = static_cast<HICON>(
      LoadImageW(pg_GetResourceModule(), MAKEINTRESOURCEW(iconId), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
  if (!icon) return 0;
  const int drawn = ctl_DrawIconForLayout(dc, x, y, icon);
  DestroyIcon(icon);
  return drawn;
}
