// Glyph images as FreeType renders them itself, to compare the engine's
// font objects with, and font collections made of font files.
#pragma once

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tarnplat/windows.h"
#include "tarnplat/winddi.h"

namespace gditest {

struct Image {
  POINTL origin{};
  SIZEL size{};
  std::vector<std::uint8_t> rows;  // (cx + 7) / 8 bytes a row
  int Ink() const {
    int n = 0;
    for (std::uint8_t b : rows) n += __builtin_popcount(b);
    return n;
  }
};

inline Image FromGlyphBits(const GLYPHBITS* bits) {
  Image image;
  image.origin = bits->ptlOrigin;
  image.size = bits->sizlBitmap;
  image.rows.assign(bits->aj, bits->aj + (bits->sizlBitmap.cx + 7) / 8 * bits->sizlBitmap.cy);
  return image;
}

// FreeType's own unhinted mono rendering at `ppem` pixels under `matrix`
// (y up, 16.16).
inline Image Reference(FT_Face face, FT_UInt glyph, unsigned ppem, FT_Matrix matrix) {
  EXPECT_EQ(FT_Set_Pixel_Sizes(face, 0, ppem), 0);
  FT_Set_Transform(face, &matrix, nullptr);
  EXPECT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
  EXPECT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO), 0);
  const FT_Bitmap& b = face->glyph->bitmap;
  Image image;
  image.size = SIZEL{LONG(b.width), LONG(b.rows)};
  image.origin = b.width ? POINTL{face->glyph->bitmap_left, -face->glyph->bitmap_top} : POINTL{0, 0};
  const unsigned rowBytes = (b.width + 7) / 8;
  for (unsigned r = 0; r < b.rows; ++r) image.rows.insert(image.rows.end(), b.buffer + r * b.pitch, b.buffer + r * b.pitch + rowBytes);
  return image;
}

inline void ExpectSame(const Image& got, const Image& want, const std::string& what) {
  EXPECT_EQ(got.origin.x, want.origin.x) << what;
  EXPECT_EQ(got.origin.y, want.origin.y) << what;
  EXPECT_EQ(got.size.cx, want.size.cx) << what;
  EXPECT_EQ(got.size.cy, want.size.cy) << what;
  EXPECT_EQ(got.rows, want.rows) << what;
}

inline std::uint32_t Be32(const std::uint8_t* p) { return (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
inline void PutBe32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  v[at] = x >> 24;
  v[at + 1] = x >> 16;
  v[at + 2] = x >> 8;
  v[at + 3] = x;
}

// A collection of the given fonts: its header, then each font whole, with
// the table offsets of its directory moved to where the font now lies.
inline std::vector<std::uint8_t> MakeCollection(const std::vector<std::vector<std::uint8_t>>& fonts) {
  std::vector<std::uint8_t> out(12 + 4 * fonts.size(), 0);
  const char tag[] = {'t', 't', 'c', 'f'};
  std::copy(tag, tag + 4, out.begin());
  PutBe32(out, 4, 0x00010000);
  PutBe32(out, 8, static_cast<std::uint32_t>(fonts.size()));
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    while (out.size() % 4) out.push_back(0);
    const std::uint32_t base = static_cast<std::uint32_t>(out.size());
    PutBe32(out, 12 + 4 * i, base);
    out.insert(out.end(), fonts[i].begin(), fonts[i].end());
    const unsigned tables = (out[base + 4] << 8) | out[base + 5];
    for (unsigned t = 0; t < tables; ++t) {
      const std::size_t record = base + 12 + 16 * t;
      PutBe32(out, record + 8, Be32(&out[record + 8]) + base);
    }
  }
  return out;
}

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes a collection of the font files at `paths` to `to`; its bytes.
inline std::vector<std::uint8_t> WriteCollection(const std::string& to, const std::vector<std::string>& paths) {
  std::vector<std::vector<std::uint8_t>> fonts;
  for (const std::string& p : paths) fonts.push_back(ReadFile(p));
  std::vector<std::uint8_t> ttc = MakeCollection(fonts);
  std::ofstream out(to, std::ios::binary);
  out.write(reinterpret_cast<const char*>(ttc.data()), static_cast<std::streamsize>(ttc.size()));
  return ttc;
}

}  // namespace gditest
