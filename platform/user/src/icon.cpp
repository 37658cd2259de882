// Icons: the AND mask and the colour image a caller gives CreateIcon, kept
// as copies until DestroyIcon. Nothing draws them; tests read them back.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "tarnplat/tarnplat.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/windows.h"
#include "model_table.h"
#include "user_internal.h"

namespace {

struct Icons {
  std::mutex mu;
  std::unordered_map<HICON, std::unique_ptr<tarnplat::IconView>> live;
};

Icons& I() {
  static Icons* icons = tarn_Kept(new Icons);  // lives past static destructors
  return *icons;
}

// Bytes of a device-bitmap row: padded to 16 bits.
std::size_t RowBytes(int width, int bits) {
  return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 15) / 16 * 2;
}

// The size of the largest icon the model keeps; real displays stop well below.
constexpr int kMaxIconSide = 256;

}  // namespace

namespace tarnplat::user::local {

bool GetIconViewImpl(HICON icon, IconView* out) {
  auto& icons = I();
  std::lock_guard<std::mutex> lock(icons.mu);
  auto it = icons.live.find(icon);
  if (icon == nullptr || out == nullptr || it == icons.live.end()) return false;
  *out = *it->second;
  return true;
}

std::size_t LiveIconCountImpl() {
  auto& icons = I();
  std::lock_guard<std::mutex> lock(icons.mu);
  return icons.live.size();
}


HICON WINAPI CreateIconImpl(HINSTANCE, int nWidth, int nHeight, BYTE cPlanes, BYTE cBitsPixel, const BYTE* lpbANDbits,
                        const BYTE* lpbXORbits) {
  const bool knownBits = cBitsPixel == 1 || cBitsPixel == 4 || cBitsPixel == 8 || cBitsPixel == 16 ||
                         cBitsPixel == 24 || cBitsPixel == 32;
  if (nWidth <= 0 || nHeight <= 0 || nWidth > kMaxIconSide || nHeight > kMaxIconSide || cPlanes != 1 ||
      !knownBits || lpbANDbits == nullptr || lpbXORbits == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto view = std::make_unique<tarnplat::IconView>();
  view->width = nWidth;
  view->height = nHeight;
  view->planes = cPlanes;
  view->bitsPixel = cBitsPixel;
  const std::size_t h = static_cast<std::size_t>(nHeight);
  view->andBits.assign(lpbANDbits, lpbANDbits + RowBytes(nWidth, 1) * h);
  view->colourBits.assign(lpbXORbits, lpbXORbits + RowBytes(nWidth, cBitsPixel) * h);
  // The record's address is the handle: unique while the icon lives.
  auto* handle = static_cast<HICON>(view.get());
  auto& icons = I();
  std::lock_guard<std::mutex> lock(icons.mu);
  icons.live.emplace(handle, std::move(view));
  return handle;
}

BOOL WINAPI DestroyIconImpl(HICON hIcon) {
  auto& icons = I();
  std::lock_guard<std::mutex> lock(icons.mu);
  if (icons.live.erase(hIcon) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // namespace tarnplat::user::local
