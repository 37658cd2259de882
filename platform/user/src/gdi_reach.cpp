// The few things the window model asks of GDI. The 64-bit model's programs
// that draw link the GDI front; the 32-bit twin has none. The calls are
// weak references: where the program has no GDI they are null and the
// model does without (a font token, no image sizes, no icons loaded,
// nothing selected).
#include "tarnplat/uidriver.h"
#include "tarnplat/windows.h"
#include "user_internal.h"

extern "C" {
HFONT WINAPI tarn_GetDialogFont(void) __attribute__((weak));
BOOL WINAPI tarn_GetBitmapSize(HBITMAP bitmap, SIZE* size) __attribute__((weak));
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) __attribute__((weak));
HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) __attribute__((weak));
HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) __attribute__((weak));
}

namespace tarnplat::user {

HFONT DialogFont() {
  if (tarn_GetDialogFont != nullptr)
    if (HFONT font = tarn_GetDialogFont()) return font;
  // Text is measured with the fixed dialog font all the same.
  static int token;
  return reinterpret_cast<HFONT>(&token);
}

bool ImageSize(HANDLE image, bool icon, SIZE* size) {
  if (image == nullptr) return false;
  if (icon) {
    IconView v;
    if (!GetIconView(static_cast<HICON>(image), &v)) return false;
    *size = SIZE{v.width, v.height};
    return true;
  }
  return tarn_GetBitmapSize != nullptr && tarn_GetBitmapSize(static_cast<HBITMAP>(image), size) != FALSE;
}

HICON LoadNamedIcon(HINSTANCE instance, const std::u16string& name, bool realSize) {
  if (name.empty()) return nullptr;
  // The icon's own size takes the first image of the group (no flags);
  // otherwise the image nearest the system's icon size, as LoadIconW loads.
  if (realSize)
    return LoadImageW != nullptr ? static_cast<HICON>(LoadImageW(instance, name.c_str(), IMAGE_ICON, 0, 0, 0))
                                 : nullptr;
  return LoadIconW != nullptr ? LoadIconW(instance, name.c_str()) : nullptr;
}

HGDIOBJ SelectFont(HDC dc, HFONT font) {
  if (SelectObject == nullptr || dc == nullptr || font == nullptr) return nullptr;
  return SelectObject(dc, font);
}

}  // namespace tarnplat::user
