// Test support: .bmp files of any depth and header kind built at test time.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "tarnplat/wingdi.h"

namespace uitest {

// Builds whole .bmp files in memory from a shape and a block of pixel rows. RowBytes and
// PatternRows derive the rows from the shape; BuildBmp then puts the file header, info header,
// masks and colours in front of them. The rows are passed separately and their size is not
// compared with the shape, so a caller can also pass rows that are too short or too long.
struct BmpShape {
  WORD bits = 8;
  LONG width = 3;
  LONG height = 2;             // negative: top-down
  bool core = false;           // the 12-byte header with three-byte colours
  DWORD headerSize = 40;       // 40, or 108/124 for the later headers
  bool fields = false;         // BI_BITFIELDS with `masks`
  std::uint32_t masks[3] = {};
  std::vector<RGBQUAD> colours;  // written as given; biClrUsed = their count unless `clrUsed` is set
  DWORD clrUsed = 0xFFFFFFFF;
  DWORD sizeImage = 0;
  WORD planes = 1;
  bool offBits = true;  // bfOffBits given (else 0: rows follow the colours)
};

// Rounds a row up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
// units, 12 bytes.
inline std::uint32_t Stride(WORD bits, LONG width) {
  return (static_cast<std::uint32_t>(width) * bits + 31) / 32 * 4;
}

inline std::uint32_t RowBytes(const BmpShape& s) {
  const std::uint32_t rows = static_cast<std::uint32_t>(s.height < 0 ? -s.height : s.height);
  return Stride(s.bits, s.width) * rows;
}

// Rows of a distinct byte pattern, for comparing what was loaded.
inline std::vector<std::uint8_t> PatternRows(const BmpShape& s) {
  std::vector<std::uint8_t> rows(RowBytes(s));
  // The step 7 is odd, so values repeat only after 256 bytes, and a shifted or swapped row shows
  // up.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return rows;
}

template <typename T>
void Put(std::vector<std::uint8_t>& out, T v) {
  const auto at = out.size();
  out.resize(at + sizeof v);
  std::memcpy(out.data() + at, &v, sizeof v);
}

inline std::vector<std::uint8_t> BuildBmp(const BmpShape& s, const std::vector<std::uint8_t>& rows) {
  std::vector<std::uint8_t> head;
  const DWORD headerSize = s.core ? 12 : s.headerSize;
  if (s.core) {
    Put<DWORD>(head, 12);
    Put<WORD>(head, static_cast<WORD>(s.width));
    // This header has 16-bit sizes: a height of -2 would be written as 65534, so top-down shapes
    // need the longer header.
    Put<WORD>(head, static_cast<WORD>(s.height));
    Put<WORD>(head, s.planes);
    Put<WORD>(head, s.bits);
  } else {
    BITMAPINFOHEADER h{};
    h.biSize = headerSize;
    h.biWidth = s.width;
    h.biHeight = s.height;
    h.biPlanes = s.planes;
    h.biBitCount = s.bits;
    h.biCompression = s.fields ? BI_BITFIELDS : BI_RGB;
    h.biSizeImage = s.sizeImage;
    h.biXPelsPerMeter = 3780;
    h.biYPelsPerMeter = 3780;
    h.biClrUsed = s.clrUsed != 0xFFFFFFFF ? s.clrUsed : static_cast<DWORD>(s.colours.size());
    Put(head, h);
    // headerSize must be at least 40 here, as the unsigned subtraction would wrap; 108 gives 68
    // zero bytes.
    std::vector<std::uint8_t> rest(headerSize - sizeof h, 0);
    // Later headers hold the masks inside, at offset 40; with a 40-byte header they follow it as
    // three more DWORDs.
    if (s.fields && headerSize > 40) std::memcpy(rest.data(), s.masks, sizeof s.masks);
    head.insert(head.end(), rest.begin(), rest.end());
    if (s.fields && headerSize == 40)
      for (auto m : s.masks) Put(head, m);
  }
  for (const auto& c : s.colours) {
    head.push_back(c.rgbBlue);
    head.push_back(c.rgbGreen);
    head.push_back(c.rgbRed);
    if (!s.core) head.push_back(c.rgbReserved);
  }
  std::vector<std::uint8_t> file;
  // 14 is the size of the file header: 40 header bytes and 256 colours give 14 + 40 + 1024 = 1078.
  const DWORD rowsAt = static_cast<DWORD>(14 + head.size());
  Put<WORD>(file, 0x4D42);
  Put<DWORD>(file, static_cast<DWORD>(rowsAt + rows.size()));
  Put<DWORD>(file, 0);
  Put<DWORD>(file, s.offBits ? rowsAt : 0);
  file.insert(file.end(), head.begin(), head.end());
  file.insert(file.end(), rows.begin(), rows.end());
  return file;
}

inline std::vector<RGBQUAD> Palette(std::size_t n) {
  std::vector<RGBQUAD> p(n);
  for (std::size_t i = 0; i < n; ++i)
    p[i] = RGBQUAD{static_cast<BYTE>(i * 3), static_cast<BYTE>(i * 5 + 1), static_cast<BYTE>(255 - i), 0};
  return p;
}

}  // namespace uitest
