// The size of the area a stamp is placed on, and the ANSI round trip of the
// annotation texts.
#include <cmath>

#include "tarnplat/winnls.h"
#include "tarnui/watermark.h"

namespace tarnui {

int wmk_GetStampSize(const AnnotationPlacement* placement, bool firstRectangle, float* width, float* height) {
  const float* r = firstRectangle ? placement->pageArea : placement->paperArea;
  *width = std::fabs(r[2] - r[0]);
  *height = std::fabs(r[3] - r[1]);
  return 1;
}

int evt_CopyAnsiLimited(const char16_t* text, char16_t* out, int n) {
  constexpr int kMaxBytes = 1023;
  if (!text || !out || n < 0 || n > kMaxBytes) return 0;
  char ansi[kMaxBytes + 1];
  const int bytes = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWCH>(text), -1, ansi, n + 1, nullptr, nullptr);
  if (bytes <= 0) {
    // Does not fit: an empty text rather than a cut character.
    out[0] = 0;
    return 0;
  }
  const int chars = MultiByteToWideChar(CP_ACP, 0, ansi, bytes, reinterpret_cast<LPWSTR>(out), n + 1);
  if (chars <= 0) {
    out[0] = 0;
    return 0;
  }
  out[chars - 1] = 0;
  return bytes - 1;
}

}  // namespace tarnui
