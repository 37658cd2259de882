// Picture bitmaps from packed DIBs: the checks that keep a bad DIB from
// being read past its bytes, palettes of 8-bit DIBs and layer lists.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tarnplat/wingdi.h"
#include "tarnui/picture_compose.h"

namespace {

using namespace tarnui;

// A packed DIB of the given shape with every byte of its rows set to `fill`.
std::vector<BYTE> MakeDib(LONG width, LONG height, WORD bits, DWORD colours, DWORD compression = BI_RGB,
                          BYTE fill = 0) {
  // Lays the block out as header, optional colour masks, colour table and rows, with no gaps,
  // which is the order a packed DIB has. Tests spoil the result afterwards, so it has to be whole
  // to begin with.
  BITMAPINFOHEADER h{};
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bits;
  h.biCompression = compression;
  h.biClrUsed = colours;
  // BI_BITFIELDS puts three DWORD masks, 12 bytes, between a 40-byte header and whatever follows.
  const std::size_t masks = compression == BI_BITFIELDS ? 12 : 0;
  // A colour count of 0 means a full table up to 8 bits: 8 bits give 256 entries or 1024 bytes,
  // while a count of 7 gives 28. Deeper pictures have a table only if a count is given.
  const std::size_t table = bits <= 8 ? (colours ? colours : (1u << bits)) * 4u : colours * 4u;
  // Rows are padded to whole DWORDs. Seven pixels of 24 bits are 168 bits, (168 + 31) / 32 is 6,
  // so a row takes 24 bytes instead of 21.
  const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  // A negative height marks a top-down picture; its size in bytes is that of the positive height.
  const std::size_t rows = stride * static_cast<std::size_t>(height < 0 ? -height : height);
  std::vector<BYTE> dib(sizeof h + masks + table + rows, fill);
  std::memcpy(dib.data(), &h, sizeof h);
  // The vector was created full of the fill byte; masks and table are cleared so that the unused
  // fourth byte of an entry is 0.
  std::memset(dib.data() + sizeof h, 0, masks + table);
  // Gives the entries recognisable colours: entry 5 becomes blue 5, green 250, red 15. Red wraps
  // at 256, so entry 86 has red 2.
  for (std::size_t i = 0; i < table / 4; ++i) {
    dib[sizeof h + masks + i * 4 + 0] = static_cast<BYTE>(i);        // blue
    dib[sizeof h + masks + i * 4 + 1] = static_cast<BYTE>(255 - i);  // green
    dib[sizeof h + masks + i * 4 + 2] = static_cast<BYTE>(i * 3);    // red
  }
  if (masks) {
    // The 5-6-5 layout, red in the top five bits.
    const DWORD m[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(dib.data() + sizeof h, m, sizeof m);
  }
  return dib;
}

// Gives access to the header inside the vector. The reference is void once the vector is resized,
// and the vector must hold at least a whole header.
BITMAPINFOHEADER& Header(std::vector<BYTE>& dib) { return *reinterpret_cast<BITMAPINFOHEADER*>(dib.data()); }

// Covers the accepted depths, short palettes, a top-down picture and both mask cases, so that the
// strictness tested next does not refuse valid input.
TEST(PackedDib, AcceptsWholeDibs) {
  struct Case {
    LONG w, h;
    WORD bits;
    DWORD colours, compression;
  };
  const Case good[] = {{8, 4, 1, 0, BI_RGB},  {5, 3, 4, 16, BI_RGB}, {3, 3, 8, 0, BI_RGB},    {3, 3, 8, 7, BI_RGB},
                       {7, -2, 24, 0, BI_RGB}, {2, 2, 32, 0, BI_RGB}, {3, 2, 16, 0, BI_BITFIELDS},
                       {1, 1, 32, 0, BI_BITFIELDS}};
  for (const Case& c : good) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.bits);
    std::vector<BYTE> dib = MakeDib(c.w, c.h, c.bits, c.colours, c.compression);
    DibLayout layout;
    ASSERT_TRUE(prv_CheckPackedDib(dib.data(), dib.size(), &layout));
    EXPECT_EQ(layout.width, c.w);
    EXPECT_EQ(layout.height, c.h);
    // Header bytes count everything before the rows, masks and colour table included, so both
    // parts together must use up the block exactly.
    EXPECT_EQ(layout.headerBytes + layout.imageBytes, dib.size());
  }
}

TEST(PackedDib, RefusesBadHeadersPalettesAndShortRows) {
  // 40 bytes of header, 1024 of colours and four rows of 4 bytes make 1080 bytes, with nothing to
  // spare; losing one byte already makes it invalid.
  std::vector<BYTE> base = MakeDib(4, 4, 8, 0);
  struct Case {
    const char* what;
    void (*spoil)(std::vector<BYTE>&);
  };
  // Each case spoils one property. A width of 5 needs rows of 8 bytes, 32 in total where 16 exist.
  // The huge sizes and counts would overflow a careless 32-bit size calculation, and the most
  // negative height has no positive counterpart in a LONG.
  const Case cases[] = {
      {"header size too small", [](std::vector<BYTE>& d) { Header(d).biSize = 12; }},
      {"header size past the bytes", [](std::vector<BYTE>& d) { Header(d).biSize = 0x10000; }},
      {"two planes", [](std::vector<BYTE>& d) { Header(d).biPlanes = 2; }},
      {"3 bits", [](std::vector<BYTE>& d) { Header(d).biBitCount = 3; }},
      {"compressed", [](std::vector<BYTE>& d) { Header(d).biCompression = 1; }},
      {"bitfields at 8 bits", [](std::vector<BYTE>& d) { Header(d).biCompression = BI_BITFIELDS; }},
      {"zero width", [](std::vector<BYTE>& d) { Header(d).biWidth = 0; }},
      {"negative width", [](std::vector<BYTE>& d) { Header(d).biWidth = -4; }},
      {"zero height", [](std::vector<BYTE>& d) { Header(d).biHeight = 0; }},
      {"huge height", [](std::vector<BYTE>& d) { Header(d).biHeight = 0x7FFFFFFF; }},
      {"most negative height", [](std::vector<BYTE>& d) { Header(d).biHeight = static_cast<LONG>(0x80000000u); }},
      {"more colours than 8 bits hold", [](std::vector<BYTE>& d) { Header(d).biClrUsed = 257; }},
      {"colour count past the bytes", [](std::vector<BYTE>& d) { Header(d).biClrUsed = 0xFFFFFFFF; }},
      {"one row short", [](std::vector<BYTE>& d) { d.resize(d.size() - 4); }},
      {"one byte short", [](std::vector<BYTE>& d) { d.pop_back(); }},
      {"wider than the rows", [](std::vector<BYTE>& d) { Header(d).biWidth = 5; }},
      {"taller than the rows", [](std::vector<BYTE>& d) { Header(d).biHeight = 5; }},
      {"header only", [](std::vector<BYTE>& d) { d.resize(sizeof(BITMAPINFOHEADER)); }},
      {"less than a header", [](std::vector<BYTE>& d) { d.resize(20); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Works on a copy, so one case's damage does not reach the next.
    std::vector<BYTE> dib = base;
    c.spoil(dib);
    EXPECT_FALSE(prv_CheckPackedDib(dib.data(), dib.size(), nullptr));
    // Starts with a value that is not null, to show that a refused DIB resets the output instead
    // of leaving it untouched.
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
    HPALETTE palette = nullptr;
    EXPECT_EQ(prv_CreateDibBitmap(nullptr, nullptr, dib.data(), dib.size(), &palette, &bitmap), kPicBadArgument);
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(palette, nullptr);
  }
  EXPECT_FALSE(prv_CheckPackedDib(nullptr, 100, nullptr));
  // A 16-bit picture with more than 256 colours listed.
  std::vector<BYTE> wide = MakeDib(2, 2, 24, 0);
  Header(wide).biClrUsed = 300;
  EXPECT_FALSE(prv_CheckPackedDib(wide.data(), wide.size(), nullptr));
}

// Follows one palette variable through several pictures: the first 8-bit one fills it, later ones
// leave it alone. The three bitmaps then go into one layer list.
TEST(PackedDib, EightBitPicturesShareOnePalette) {
  std::vector<BYTE> first = MakeDib(4, 2, 8, 16);
  std::vector<BYTE> second = MakeDib(2, 2, 8, 0);
  HPALETTE palette = nullptr;
  HBITMAP a = nullptr, b = nullptr;
  ASSERT_EQ(prv_CreateDibBitmap(nullptr, nullptr, first.data(), first.size(), &palette, &a), kPicDone);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(palette, nullptr);
  // The palette is the first picture's colour table.
  ASSERT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 16u);
  PALETTEENTRY entries[16];
  ASSERT_EQ(GetPaletteEntries(palette, 0, 16, entries), 16u);
  // Entry 5 of MakeDib's table: red 5 * 3 = 15, green 255 - 5 = 250, blue 5.
  EXPECT_EQ(entries[5].peRed, 15);
  EXPECT_EQ(entries[5].peGreen, 250);
  EXPECT_EQ(entries[5].peBlue, 5);
  // The second 8-bit picture keeps it.
  HPALETTE kept = palette;
  ASSERT_EQ(prv_CreateDibBitmap(nullptr, nullptr, second.data(), second.size(), &palette, &b), kPicDone);
  // The second picture lists 256 colours of its own, yet the 16-colour palette passed in must come
  // back unchanged.
  EXPECT_EQ(palette, kept);
  // Other depths make no palette.
  std::vector<BYTE> deep = MakeDib(2, 2, 24, 0);
  HPALETTE none = nullptr;
  HBITMAP c = nullptr;
  ASSERT_EQ(prv_CreateDibBitmap(nullptr, nullptr, deep.data(), deep.size(), &none, &c), kPicDone);
  EXPECT_EQ(none, nullptr);

  // A layer list frees its bitmaps.
  auto* list = static_cast<PictureLayer*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 4 * sizeof(PictureLayer)));
  ASSERT_NE(list, nullptr);
  list[0] = {a, 0, 0};
  list[1] = {b, 3, 4};
  list[2] = {c, 1, 1};
  // The list takes over the bitmaps, so a, b and c must not be used or deleted after this. A null
  // list is reported with 1 instead of 0.
  EXPECT_EQ(prv_FreeGdiObjectList(list), 0);
  EXPECT_EQ(prv_FreeGdiObjectList(nullptr), 1);
  // The palette does not belong to the list, so it must still exist here and be deleted by its
  // holder.
  EXPECT_TRUE(DeleteObject(palette));
}

TEST(PackedDib, OneLayerList) {
  std::vector<BYTE> dib = MakeDib(2, 2, 24, 0);
  HBITMAP bitmap = nullptr;
  // A caller that wants no palette may pass null for it.
  ASSERT_EQ(prv_CreateDibBitmap(nullptr, nullptr, dib.data(), dib.size(), nullptr, &bitmap), kPicDone);
  PictureLayer* list = prv_MakeOneLayerList(bitmap);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[0].bitmap, bitmap);
  EXPECT_EQ(list[0].x, 0);
  // The second entry is the end mark that readers of a list look for.
  EXPECT_EQ(list[1].bitmap, nullptr);
  // Freeing the list also disposes of the bitmap, so there is no separate DeleteObject.
  EXPECT_EQ(prv_FreeGdiObjectList(list), 0);
}

}  // namespace
