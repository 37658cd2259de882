// Glyph images as FreeType renders them itself, to compare the engine's
// font objects with.
#pragma once

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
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

}  // namespace gditest
