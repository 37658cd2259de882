// Composing a picture: the background (the snapshot behind the control,
// the button face or the pattern), then each layer with magenta as its
// transparent colour, either straight onto the control or through a
// memory image that is copied in one go.

#include <cstring>
#include <vector>

#include "pictures_ids.h"
#include "tarncore/utils.h"
#include "tarnplat/winbase.h"
#include "tarnui/picture_compose.h"
#include "tarnui/sheet_session.h"

namespace tarnui {
namespace {

// The pixels of a 32-bit top-down image of w x h.
BITMAPINFO TopDown32(std::int32_t w, std::int32_t h) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

bool BitmapSize(HBITMAP bitmap, std::int32_t* w, std::int32_t* h) {
  BITMAP b{};
  if (!bitmap || GetObjectW(bitmap, sizeof b, &b) != static_cast<int>(sizeof b) || b.bmWidth <= 0 ||
      b.bmHeight <= 0)
    return false;
  *w = b.bmWidth;
  *h = b.bmHeight;
  return true;
}

// A memory DC with `bitmap` selected; the old bitmap in *old.
HDC DcWith(HDC like, HBITMAP bitmap, HGDIOBJ* old) {
  HDC dc = CreateCompatibleDC(like);
  if (!dc) return nullptr;
  *old = SelectObject(dc, bitmap);
  return dc;
}

void ReleaseDcWith(HDC dc, HGDIOBJ old) {
  if (!dc) return;
  SelectObject(dc, old);
  DeleteDC(dc);
}

}  // namespace
}  // namespace tarnui

using namespace tarnui;

int prv_KeyColourToMask(HDC like, HBITMAP image, std::int32_t w, std::int32_t h) {
  // Only pure white (where the layer was magenta) stays white; everything
  // else becomes black.
  BITMAPINFO info = TopDown32(w, h);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  if (GetDIBits(like, image, 0, static_cast<UINT>(h), pixels.data(), &info, DIB_RGB_COLORS) != h) return 0;
  for (std::uint32_t& p : pixels) p = (p & 0x00FFFFFF) == 0x00FFFFFF ? 0x00FFFFFF : 0;
  info = TopDown32(w, h);
  return SetDIBits(like, image, 0, static_cast<UINT>(h), pixels.data(), &info, DIB_RGB_COLORS) == h ? 1 : 0;
}

HBITMAP prv_BuildLayerMask(HDC target, HDC layerDc, std::int32_t w, std::int32_t h) {
  HBITMAP mask = CreateCompatibleBitmap(target, w, h);
  if (!mask) return nullptr;
  HGDIOBJ old = nullptr;
  HDC dc = DcWith(target, mask, &old);
  bool ok = dc != nullptr;
  if (ok) {
    // Magenta inverted, then the layer XORed in: white exactly where the
    // layer is magenta.
    HBRUSH key = CreateSolidBrush(kPictureKeyColour);
    const RECT all{0, 0, w, h};
    ok = key && FillRect(dc, &all, key) != 0 && PatBlt(dc, 0, 0, w, h, DSTINVERT) &&
         BitBlt(dc, 0, 0, w, h, layerDc, 0, 0, SRCINVERT);
    if (key) DeleteObject(key);
  }
  ReleaseDcWith(dc, old);
  if (ok) ok = prv_KeyColourToMask(target, mask, w, h) != 0;
  if (!ok) {
    DeleteObject(mask);
    return nullptr;
  }
  return mask;
}

int prv_DrawLayer(HDC target, const PictureLayer& layer, std::int32_t originX, std::int32_t originY,
                  const RECT& clip, std::int32_t compose) {
  std::int32_t w = 0, h = 0;
  if (!BitmapSize(layer.bitmap, &w, &h)) return 0;
  // Only the part of the layer inside the target is drawn.
  const std::int64_t left = static_cast<std::int64_t>(originX) + layer.x;
  const std::int64_t top = static_cast<std::int64_t>(originY) + layer.y;
  const std::int64_t x0 = left > clip.left ? left : clip.left;
  const std::int64_t y0 = top > clip.top ? top : clip.top;
  const std::int64_t x1 = left + w < clip.right ? left + w : clip.right;
  const std::int64_t y1 = top + h < clip.bottom ? top + h : clip.bottom;
  if (x0 >= x1 || y0 >= y1) return 1;  // nothing of it shows
  const int dx = static_cast<int>(x0), dy = static_cast<int>(y0);
  const int cw = static_cast<int>(x1 - x0), ch = static_cast<int>(y1 - y0);
  const int sx = static_cast<int>(x0 - left), sy = static_cast<int>(y0 - top);

  HGDIOBJ oldLayer = nullptr;
  HDC layerDc = DcWith(target, layer.bitmap, &oldLayer);
  if (!layerDc) return 0;
  bool ok = true;
  if (!compose) {
    ok = BitBlt(target, dx, dy, cw, ch, layerDc, sx, sy, SRCCOPY) != 0;
  } else {
    HBITMAP mask = prv_BuildLayerMask(target, layerDc, w, h);
    HGDIOBJ oldMask = nullptr;
    HDC maskDc = mask ? DcWith(target, mask, &oldMask) : nullptr;
    // Keep the target where the layer is magenta, clear it elsewhere; clear
    // the layer's magenta; then lay the layer over the target.
    ok = maskDc && BitBlt(target, dx, dy, cw, ch, maskDc, sx, sy, SRCAND) &&
         PatBlt(maskDc, 0, 0, w, h, DSTINVERT) && BitBlt(layerDc, 0, 0, w, h, maskDc, 0, 0, SRCAND) &&
         BitBlt(target, dx, dy, cw, ch, layerDc, sx, sy, SRCPAINT);
    ReleaseDcWith(maskDc, oldMask);
    if (mask) DeleteObject(mask);
  }
  ReleaseDcWith(layerDc, oldLayer);
  return ok ? 1 : 0;
}

int prv_FillBackground(HMODULE module, HWND control, HDC dc, const RECT& area, COLORREF colour) {
  const int w = area.right - area.left, h = area.bottom - area.top;
  if (colour == kPatternBackground) {
    HBITMAP pattern = nullptr;
    if (prv_LoadBitmapResource(module, control, IDB_PIC_PATTERN, nullptr, &pattern) != kPicDone) return 0;
    HBRUSH brush = CreatePatternBrush(pattern);
    const int done = brush ? FillRect(dc, &area, brush) : 0;
    if (brush) DeleteObject(brush);
    DeleteObject(pattern);
    return done ? 1 : 0;
  }
  if (colour == kSnapshotBackground) {
    SubclassRecord* record = pg_FindSubclassRecord(control);
    HBITMAP snapshot = record ? static_cast<HBITMAP>(record->objects[kSnapshotBitmapSlot]) : nullptr;
    if (!snapshot) return 1;  // nothing taken yet (or before XP): no background
    HGDIOBJ old = nullptr;
    HDC from = DcWith(dc, snapshot, &old);
    const BOOL done = from && BitBlt(dc, area.left, area.top, w, h, from, 0, 0, SRCCOPY);
    ReleaseDcWith(from, old);
    return done ? 1 : 0;
  }
  return FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE)) ? 1 : 0;
}

int prv_ComposeLayers(HMODULE module, HWND control, HDC dc, const RECT* rect, const PictureLayer* layers,
                      HPALETTE palette, std::int32_t compose, std::int32_t fill, COLORREF background) {
  if (!dc || !rect || rect->right <= rect->left || rect->bottom <= rect->top) return kPicBadArgument;
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;
  HPALETTE oldPalette = nullptr;
  if (palette) {
    oldPalette = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
  }
  HDC target = dc;
  HBITMAP image = nullptr;
  HGDIOBJ oldImage = nullptr;
  RECT area = *rect;
  std::int32_t originX = rect->left, originY = rect->top;
  bool ok = true;
  if (compose) {
    image = CreateCompatibleBitmap(dc, w, h);
    target = image ? DcWith(dc, image, &oldImage) : nullptr;
    ok = target != nullptr;
    if (ok && palette) {
      SelectPalette(target, palette, FALSE);
      RealizePalette(target);
    }
    area = RECT{0, 0, w, h};
    originX = originY = 0;
    // Without a background of its own the image starts as what the target
    // shows, so magenta still shows what lies below.
    if (ok && !fill) ok = BitBlt(target, 0, 0, w, h, dc, rect->left, rect->top, SRCCOPY) != 0;
  }
  if (ok && fill) ok = prv_FillBackground(module, control, target, area, background) != 0;
  for (const PictureLayer* l = layers; ok && l && l->bitmap; ++l)
    ok = prv_DrawLayer(target, *l, originX, originY, area, compose) != 0;
  if (ok && compose) ok = BitBlt(dc, rect->left, rect->top, w, h, target, 0, 0, SRCCOPY) != 0;
  if (compose) {
    ReleaseDcWith(target != dc ? target : nullptr, oldImage);
    if (image) DeleteObject(image);
  }
  if (palette) SelectPalette(dc, oldPalette, FALSE);
  return ok ? kPicDone : kPicFailed;
}

HBITMAP prv_MirrorBitmap(HBITMAP bitmap) {
  std::int32_t w = 0, h = 0;
  if (!BitmapSize(bitmap, &w, &h)) return nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP mirrored = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ oldFrom = nullptr, oldTo = nullptr;
  HDC from = mirrored ? DcWith(screen, bitmap, &oldFrom) : nullptr;
  HDC to = from ? DcWith(screen, mirrored, &oldTo) : nullptr;
  // A right-to-left DC draws the picture the other way round.
  bool ok = to && SetLayout(to, LAYOUT_RTL) != GDI_ERROR && BitBlt(to, 0, 0, w, h, from, 0, 0, SRCCOPY);
  ReleaseDcWith(to, oldTo);
  ReleaseDcWith(from, oldFrom);
  ReleaseDC(nullptr, screen);
  if (!ok && mirrored) {
    DeleteObject(mirrored);
    mirrored = nullptr;
  }
  return mirrored;
}

int prv_SaveBackground(HWND control, std::int32_t eraseParent, std::int32_t sticky) {
  if (!utl_IsWindowsXpOrLater()) return kPicDone;
  if (!control) return kPicFailed;
  if (pg_FindSubclassRecord(control)) return kPicDone;
  RECT client{};
  if (!GetClientRect(control, &client) || client.right <= 0 || client.bottom <= 0) return kPicFailed;
  HDC dc = GetDC(control);
  if (!dc) return kPicFailed;
  HBITMAP snapshot = CreateCompatibleBitmap(dc, client.right, client.bottom);
  HGDIOBJ old = nullptr;
  HDC copy = snapshot ? DcWith(dc, snapshot, &old) : nullptr;
  const bool ok = copy && BitBlt(copy, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  ReleaseDcWith(copy, old);
  ReleaseDC(control, dc);
  // The record keeps the bitmap alone (not selected anywhere), so the
  // sheet can delete it with the record.
  if (ok && pg_AddSubclassRecord(control, nullptr, snapshot, eraseParent, sticky)) return kPicDone;
  if (snapshot) DeleteObject(snapshot);
  return kPicFailed;
}

int prv_RefreshBackground(HWND control, std::int32_t askStale) {
  std::int32_t eraseParent = 0;
  if (SubclassRecord* record = pg_FindSubclassRecord(control)) {
    if (askStale) eraseParent = record->values[kSnapshotStickySlot] == 0 ? 1 : 0;
    pg_RemoveBrushRecord(pg_GetSheetState(GetParent(control)), record->controlId);
  }
  return prv_SaveBackground(control, eraseParent, 0);
}

int prv_InvalidatePicture(HWND page, std::int32_t controlId) {
  HWND control = GetDlgItem(page, controlId);
  if (!control) return kPicFailed;
  SubclassRecord* record = utl_IsWindowsXpOrLater() ? pg_FindSubclassRecord(control) : nullptr;
  std::int32_t eraseParent = 0;
  if (record) {
    eraseParent = record->values[kSnapshotEraseSlot];
    record->values[kSnapshotEraseSlot] = 0;
    record->values[kSnapshotStickySlot] |= eraseParent;
  }
  if (eraseParent) {
    // The page behind the control repaints, and the next erase takes a
    // fresh snapshot of it.
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    InvalidateRect(page, &r, TRUE);
  } else {
    InvalidateRect(control, nullptr, FALSE);
  }
  return kPicDone;
}
