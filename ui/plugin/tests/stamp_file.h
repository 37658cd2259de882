// Test support: an 8-bit stamp .bmp file (5 x 3 pixels, a 4-colour table,
// rows padded to 8 bytes) built at test time.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "tarnplat/wingdi.h"

namespace uiplugintest {

// Byte offsets of the file's parts.
inline constexpr std::uint32_t kStampColoursAt = 14 + sizeof(BITMAPINFOHEADER);
inline constexpr std::uint32_t kStampRowsAt = kStampColoursAt + 4 * 4;
inline constexpr std::uint32_t kStampFileSize = kStampRowsAt + 8 * 3;

inline std::vector<std::uint8_t> EightBitStamp(LONG ppm) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = 5;
  h.biHeight = 3;
  h.biPlanes = 1;
  h.biBitCount = 8;
  h.biCompression = BI_RGB;
  h.biXPelsPerMeter = ppm;
  h.biYPelsPerMeter = ppm;
  h.biClrUsed = 4;
  std::vector<std::uint8_t> file(kStampFileSize, 0);
  file[0] = 'B';
  file[1] = 'M';
  std::memcpy(&file[2], &kStampFileSize, 4);
  std::memcpy(&file[10], &kStampRowsAt, 4);
  std::memcpy(&file[14], &h, sizeof h);
  for (std::uint32_t i = kStampColoursAt; i < kStampRowsAt; ++i) file[i] = static_cast<std::uint8_t>(0x40 + i);
  for (std::uint32_t i = kStampRowsAt; i < kStampFileSize; ++i) file[i] = static_cast<std::uint8_t>(i % 4);
  return file;
}

}  // namespace uiplugintest
