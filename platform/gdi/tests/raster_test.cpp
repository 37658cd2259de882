// Memory device contexts drawing into their bitmaps: the raster operations
// at 1, 8, 24 and 32 bits a pixel, colour and monochrome conversion, pattern
// brushes, palettes, DIB transfers, stretching and mirrored layouts, all on
// bitmaps a few pixels wide whose bytes the tests read directly.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tarnplat/windows.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winuser_gdi.h"

namespace {

// A top-down DIB section of `bits` with the colours given (indexed formats).
struct Dib {
  HBITMAP bitmap = nullptr;
  BYTE* bits = nullptr;
  LONG stride = 0;

  // ASSERT macros can't be used in a constructor, so a failed creation only leaves bitmap null.
  // The raster operation test checks for that before it writes through bits.
  Dib(LONG width, LONG height, WORD bitCount, const std::vector<COLORREF>& colours = {}, bool topDown = true) {
    // Room for a header and a full 256-entry table directly behind it, where a BITMAPINFO keeps
    // its colours. A longer colour list would run past the end.
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    // A negative height makes the section top-down, so Row(0) is the picture's top row; with
    // topDown false Row(0) is the bottom one.
    header.biHeight = topDown ? -height : height;
    header.biPlanes = 1;
    header.biBitCount = bitCount;
    header.biCompression = BI_RGB;
    header.biClrUsed = static_cast<DWORD>(colours.size());
    std::memcpy(info.data(), &header, sizeof header);
    for (std::size_t i = 0; i < colours.size(); ++i) {
      // A COLORREF is 0x00BBGGRR while an RGBQUAD starts with blue, so the channels are taken from
      // the high end down: RGB(1, 2, 3) is 0x030201 and gives {3, 2, 1, 0}.
      const RGBQUAD q{static_cast<BYTE>((colours[i] >> 16) & 0xFF), static_cast<BYTE>((colours[i] >> 8) & 0xFF),
                      static_cast<BYTE>(colours[i] & 0xFF), 0};
      std::memcpy(info.data() + sizeof header + i * sizeof q, &q, sizeof q);
    }
    void* pixels = nullptr;
    bitmap = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &pixels,
                              nullptr, 0);
    bits = static_cast<BYTE*>(pixels);
    // DIB rows are padded to whole 4-byte units. Three pixels at 24 bits are 72 bits, and (72 +
    // 31) / 32 = 3 units make 12 bytes; two pixels take 8 bytes for 6 of data.
    stride = ((width * bitCount + 31) / 32) * 4;
  }
  // A bitmap still selected into a device context is not deleted, so a MemDc on it has to be
  // declared after the Dib. Locals are destroyed in reverse order, and the MemDc then puts the old
  // bitmap back first.
  ~Dib() { DeleteObject(bitmap); }
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;
  BYTE* Row(LONG y) { return bits + y * stride; }
};

// A memory device context with a bitmap selected, put back and deleted at
// the end.
struct MemDc {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = nullptr;
  // The member initializer has made dc before this body runs. The old bitmap is kept because the
  // destructor must take ours out again before its owner can delete it.
  explicit MemDc(HBITMAP bitmap) { old = SelectObject(dc, bitmap); }
  ~MemDc() {
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  MemDc(const MemDc&) = delete;
  MemDc& operator=(const MemDc&) = delete;
};

// A 256-entry table whose colours are all different, so that every index
// is the exact (nearest) match of its own colour.
std::vector<COLORREF> DistinctColours() {
  std::vector<COLORREF> colours;
  // Red alone tells the entries apart, since it equals the index; entry 10 is RGB(10, 245, 70).
  // Green and blue vary as well, so a mix-up of channels shows.
  for (int i = 0; i < 256; ++i) colours.push_back(RGB(i, 255 - i, (i * 7) & 0xFF));
  return colours;
}

// What each raster operation does, written out as expressions (the raster
// itself evaluates the ROP3 truth table).
struct RopCase {
  const char* name;
  DWORD rop;
  // Works on raw pixel values in full 32-bit arithmetic, so a complement also sets bits above the
  // pixel's depth. The caller masks the result before comparing.
  std::function<ULONG(ULONG p, ULONG s, ULONG d)> expected;
};

const std::vector<RopCase>& RopCases() {
  static const std::vector<RopCase> cases = {
      {"SRCCOPY", SRCCOPY, [](ULONG, ULONG s, ULONG) { return s; }},
      {"SRCAND", SRCAND, [](ULONG, ULONG s, ULONG d) { return s & d; }},
      {"SRCPAINT", SRCPAINT, [](ULONG, ULONG s, ULONG d) { return s | d; }},
      {"SRCINVERT", SRCINVERT, [](ULONG, ULONG s, ULONG d) { return s ^ d; }},
      {"NOTSRCCOPY", NOTSRCCOPY, [](ULONG, ULONG s, ULONG) { return ~s; }},
      {"SRCERASE", SRCERASE, [](ULONG, ULONG s, ULONG d) { return s & ~d; }},
      {"MERGECOPY", MERGECOPY, [](ULONG p, ULONG s, ULONG) { return p & s; }},
      {"DSTINVERT", DSTINVERT, [](ULONG, ULONG, ULONG d) { return ~d; }},
      {"PATCOPY", PATCOPY, [](ULONG p, ULONG, ULONG) { return p; }},
      {"PATINVERT", PATINVERT, [](ULONG p, ULONG, ULONG d) { return p ^ d; }},
      {"BLACKNESS", BLACKNESS, [](ULONG, ULONG, ULONG) { return 0u; }},
      {"WHITENESS", WHITENESS, [](ULONG, ULONG, ULONG) { return 0xFFFFFFFFu; }},
  };
  return cases;
}

// Raw pixel access of the tests' own (independent of the raster's).
ULONG ReadPixel(const BYTE* row, int bits, int x) {
  switch (bits) {
    // The leftmost pixel is the byte's top bit: in 0x40, x = 1 shifts by 6 and gives 1, while x =
    // 0 and x = 2 give 0.
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1u;
    case 8: return row[x];
    // The lowest byte comes first, so the bytes 56 34 12 read as 0x123456, which is 0xRRGGBB and
    // not a COLORREF.
    case 24: return static_cast<ULONG>(row[x * 3] | row[x * 3 + 1] << 8 | row[x * 3 + 2] << 16);
    default: {
      ULONG v;
      // Copied rather than read through a cast pointer, which keeps clear of alignment and
      // aliasing rules on a byte row.
      std::memcpy(&v, row + x * 4, 4);
      return v;
    }
  }
}

void WritePixel(BYTE* row, int bits, int x, ULONG v) {
  switch (bits) {
    case 1:
      // Only the one bit changes; the seven neighbours in the byte are other pixels and must keep
      // their values.
      if (v & 1u) row[x / 8] = static_cast<BYTE>(row[x / 8] | (0x80u >> (x % 8)));
      else row[x / 8] = static_cast<BYTE>(row[x / 8] & ~(0x80u >> (x % 8)));
      break;
    case 8: row[x] = static_cast<BYTE>(v); break;
    case 24:
      // Mirrors ReadPixel: the low byte is stored first, and the top byte of v is dropped.
      for (int i = 0; i < 3; ++i) row[x * 3 + i] = static_cast<BYTE>(v >> (8 * i));
      break;
    default: std::memcpy(row + x * 4, &v, 4); break;
  }
}

TEST(RasterTest, EveryRopAtOneEightTwentyFourAndThirtyTwoBits) {
  struct Format {
    int bits;
    std::vector<COLORREF> colours;
    // Four source, destination and brush values (raw), and the brush
    // colour that gives that raw value.
    ULONG source[4], destination[4];
    // The same brush twice: as the raw value the expressions use and as the COLORREF that
    // CreateSolidBrush needs. At 8 bits the raw value is a table index, at 24 and 32 bits it is
    // 0xRRGGBB. The two must agree or each pattern operation would seem wrong.
    ULONG brushRaw;
    COLORREF brushColour;
  };
  const std::vector<COLORREF> distinct = DistinctColours();
  // The first 1-bit entry takes source and destination through the pairs 00, 01, 10 and 11 with
  // the brush at 1, and the second takes the same four in another order with the brush at 0.
  // Together they reach all eight inputs of a ROP3 truth table.
  const std::vector<Format> formats = {
      {1, {RGB(0, 0, 0), RGB(255, 255, 255)}, {0, 0, 1, 1}, {0, 1, 0, 1}, 1, RGB(255, 255, 255)},
      {1, {RGB(0, 0, 0), RGB(255, 255, 255)}, {0, 1, 1, 0}, {1, 1, 0, 0}, 0, RGB(0, 0, 0)},
      {8, distinct, {0x5A, 0x00, 0xFF, 0x0F}, {0x3C, 0xFF, 0x81, 0xF0}, 0x96, distinct[0x96]},
      {24, {}, {0x123456, 0xFF00FF, 0x000000, 0xA5A5A5}, {0x0F0F0F, 0x00FFFF, 0xFFFFFF, 0x5A5A5A}, 0x336699,
       RGB(0x33, 0x66, 0x99)},
      {32, {}, {0x00123456, 0x00FF00FF, 0, 0x00A5A5A5}, {0x000F0F0F, 0x0000FFFF, 0x00FFFFFF, 0x005A5A5A},
       0x00336699, RGB(0x33, 0x66, 0x99)},
  };
  for (const Format& f : formats) {
    // 32 is handled apart because shifting a 32-bit one by 32 is undefined. For 8 bits the mask is
    // 0xFF, so NOTSRCCOPY of 0x5A, which the expression makes 0xFFFFFFA5, is compared as 0xA5.
    const ULONG mask = f.bits == 32 ? 0xFFFFFFFFu : (1u << f.bits) - 1;
    for (const RopCase& c : RopCases()) {
      SCOPED_TRACE(testing::Message() << f.bits << " bits, " << c.name);
      // Both bitmaps are made afresh for each operation, since the blit overwrites the destination
      // values that the next case needs.
      Dib source(4, 1, static_cast<WORD>(f.bits), f.colours);
      Dib target(4, 1, static_cast<WORD>(f.bits), f.colours);
      ASSERT_NE(source.bitmap, nullptr);
      ASSERT_NE(target.bitmap, nullptr);
      for (int x = 0; x < 4; ++x) {
        WritePixel(source.Row(0), f.bits, x, f.source[x]);
        WritePixel(target.Row(0), f.bits, x, f.destination[x]);
      }
      MemDc from(source.bitmap);
      MemDc to(target.bitmap);
      HBRUSH brush = CreateSolidBrush(f.brushColour);
      HGDIOBJ oldBrush = SelectObject(to.dc, brush);
      // Source and target have the same format and colour table, so no conversion changes the
      // values and the operation acts on raw pixels, even on indexes: SRCINVERT of 0x5A and 0x3C
      // gives index 0x66.
      ASSERT_TRUE(BitBlt(to.dc, 0, 0, 4, 1, from.dc, 0, 0, c.rop));
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(ReadPixel(target.Row(0), f.bits, x), c.expected(f.brushRaw, f.source[x], f.destination[x]) & mask)
            << "pixel " << x;
      SelectObject(to.dc, oldBrush);
      DeleteObject(brush);
    }
  }
}

TEST(RasterTest, PatBltRefusesRopsThatReadASource) {
  Dib target(2, 1, 24);
  MemDc to(target.bitmap);
  // Cleared first, so that an error left by an earlier call can't satisfy the check below.
  SetLastError(0);
  // PatBlt is given no source device context, so an operation whose result depends on one has
  // nothing to read and is refused as a bad parameter.
  EXPECT_FALSE(PatBlt(to.dc, 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(PatBlt(to.dc, 0, 0, 2, 1, WHITENESS));
  EXPECT_EQ(GetPixel(to.dc, 1, 0), RGB(255, 255, 255));
  // A null brush paints nothing.
  HGDIOBJ old = SelectObject(to.dc, GetStockObject(NULL_BRUSH));
  // The call still succeeds. The pixel is white from the WHITENESS before, so a brush that painted
  // black would show.
  EXPECT_TRUE(PatBlt(to.dc, 0, 0, 2, 1, PATCOPY));
  EXPECT_EQ(GetPixel(to.dc, 0, 0), RGB(255, 255, 255));
  SelectObject(to.dc, old);
}

TEST(RasterTest, ColourToMonochromeUsesTheSourcesBackgroundColour) {
  const COLORREF back = RGB(255, 0, 255);
  Dib source(3, 1, 24);
  MemDc from(source.bitmap);
  SetPixel(from.dc, 0, 0, back);
  SetPixel(from.dc, 1, 0, RGB(255, 255, 255));
  // One step of red away from the background colour, to show that the match is exact and not the
  // nearest.
  SetPixel(from.dc, 2, 0, RGB(254, 0, 255));
  // Set on the source device context, not on the target: for colour to monochrome the source's
  // background colour decides which pixels become 1.
  SetBkColor(from.dc, back);
  HBITMAP mono = CreateBitmap(3, 1, 1, 1, nullptr);
  ASSERT_NE(mono, nullptr);
  {
    // The inner scope ends this device context before mono is deleted below; while selected, the
    // bitmap could not be deleted.
    MemDc to(mono);
    ASSERT_TRUE(BitBlt(to.dc, 0, 0, 3, 1, from.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(to.dc, 0, 0), RGB(255, 255, 255)) << "the background colour becomes 1 (white)";
    EXPECT_EQ(GetPixel(to.dc, 1, 0), RGB(0, 0, 0)) << "white is no background colour here";
    EXPECT_EQ(GetPixel(to.dc, 2, 0), RGB(0, 0, 0)) << "only the exact colour";
  }
  EXPECT_TRUE(DeleteObject(mono));
}

TEST(RasterTest, MonochromeToColourUsesTheDestinationsTextAndBackgroundColours) {
  // CreateBitmap takes rows padded to 16 bits, so four 1-bit pixels still need two bytes.
  const BYTE row[2] = {0x40, 0};  // 0 1 0 0
  HBITMAP mono = CreateBitmap(4, 1, 1, 1, row);
  ASSERT_NE(mono, nullptr);
  for (WORD bits : {WORD(8), WORD(24), WORD(32)}) {
    SCOPED_TRACE(bits);
    Dib target(4, 1, bits, bits == 8 ? DistinctColours() : std::vector<COLORREF>{});
    // mono is selected anew in each pass. That works because the MemDc of the pass before has put
    // it back, and a bitmap can be in only one device context at a time.
    MemDc from(mono);
    MemDc to(target.bitmap);
    // At 8 bits the colours come from the target's own table, entries 10 and 20, so GetPixel can
    // return them exactly. A colour outside the table could only come back as its nearest entry.
    const COLORREF text = bits == 8 ? DistinctColours()[10] : RGB(200, 0, 0);
    const COLORREF back = bits == 8 ? DistinctColours()[20] : RGB(0, 0, 200);
    SetTextColor(to.dc, text);
    SetBkColor(to.dc, back);
    // The source device context's own colours play no part.
    SetTextColor(from.dc, RGB(1, 2, 3));
    SetBkColor(from.dc, RGB(4, 5, 6));
    ASSERT_TRUE(BitBlt(to.dc, 0, 0, 4, 1, from.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(to.dc, 0, 0), text);
    EXPECT_EQ(GetPixel(to.dc, 1, 0), back);
    EXPECT_EQ(GetPixel(to.dc, 2, 0), text);
  }
  EXPECT_TRUE(DeleteObject(mono));
}

TEST(RasterTest, IconStyleMaskAndImageCompose) {
  // AND with the mask (white keeps, black clears), then XOR the image: the
  // classic transparent drawing of icons and keyed layers.
  Dib target(4, 1, 24);
  MemDc to(target.bitmap);
  for (int x = 0; x < 4; ++x) SetPixel(to.dc, x, 0, RGB(0, 128, 0));
  const BYTE maskRow[2] = {0x50, 0};  // 0 1 0 1: pixels 1 and 3 transparent
  HBITMAP mask = CreateBitmap(4, 1, 1, 1, maskRow);
  // The image has to be black where the mask keeps the target, since XOR with 0 changes nothing. A
  // new DIB section starts zeroed, so pixels 1 and 3 are simply left alone.
  Dib image(4, 1, 24);
  MemDc imageDc(image.bitmap);
  SetPixel(imageDc.dc, 0, 0, RGB(255, 0, 0));
  SetPixel(imageDc.dc, 2, 0, RGB(0, 0, 255));
  {
    MemDc maskDc(mask);
    // The mask is converted with the target's default colours, 0 to black text and 1 to white
    // background. Pixel 0 becomes black and then takes the image's red through XOR; pixel 1 is
    // ANDed with white, stays green, and XOR with black keeps it.
    ASSERT_TRUE(BitBlt(to.dc, 0, 0, 4, 1, maskDc.dc, 0, 0, SRCAND));
    ASSERT_TRUE(BitBlt(to.dc, 0, 0, 4, 1, imageDc.dc, 0, 0, SRCINVERT));
  }
  EXPECT_EQ(GetPixel(to.dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(to.dc, 1, 0), RGB(0, 128, 0));
  EXPECT_EQ(GetPixel(to.dc, 2, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(to.dc, 3, 0), RGB(0, 128, 0));
  EXPECT_TRUE(DeleteObject(mask));
}

TEST(RasterTest, PatternBrushesTileFromTheOrigin) {
  Dib tile(2, 2, 24);
  {
    // Scoped so that the tile is out of any device context before a brush is made from it.
    MemDc tileDc(tile.bitmap);
    SetPixel(tileDc.dc, 0, 0, RGB(255, 0, 0));
    SetPixel(tileDc.dc, 1, 0, RGB(0, 255, 0));
    SetPixel(tileDc.dc, 0, 1, RGB(0, 0, 255));
    SetPixel(tileDc.dc, 1, 1, RGB(255, 255, 0));
  }
  HBRUSH brush = CreatePatternBrush(tile.bitmap);
  ASSERT_NE(brush, nullptr);
  // Five is no multiple of the 2-pixel tile, so the last column and row hold a partial tile: (4,
  // 4) shows the tile's (0, 0).
  Dib target(5, 5, 32);
  MemDc to(target.bitmap);
  const RECT all{0, 0, 5, 5};
  ASSERT_TRUE(FillRect(to.dc, &all, brush));
  const COLORREF expected[2][2] = {{RGB(255, 0, 0), RGB(0, 255, 0)}, {RGB(0, 0, 255), RGB(255, 255, 0)}};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(GetPixel(to.dc, x, y), expected[y % 2][x % 2]) << x << "," << y;
  // A region that starts off the origin keeps the tiling of the device.
  const RECT part{1, 1, 3, 2};
  // Blacked out first; otherwise the old pattern, which has the same colours in the same places,
  // would pass the checks even if the second fill did nothing.
  ASSERT_TRUE(FillRect(to.dc, &part, GetStockObject(BLACK_BRUSH)));
  ASSERT_TRUE(FillRect(to.dc, &part, brush));
  // The tile's (1, 1), yellow. Tiling from the rectangle's own corner would give the tile's (0,
  // 0), red, instead.
  EXPECT_EQ(GetPixel(to.dc, 1, 1), expected[1][1]);
  EXPECT_EQ(GetPixel(to.dc, 2, 1), expected[1][0]);
  EXPECT_TRUE(DeleteObject(brush));

  // A monochrome pattern takes the device context's text (0) and
  // background (1) colours.
  const BYTE rows[4] = {0x80, 0, 0x40, 0};  // 1 0 / 0 1
  HBITMAP mono = CreateBitmap(2, 2, 1, 1, rows);
  HBRUSH checker = CreatePatternBrush(mono);
  // Set after the brush was made, and still used: the two colours of a monochrome pattern are
  // looked up when it paints, not when it is created.
  SetTextColor(to.dc, RGB(10, 20, 30));
  SetBkColor(to.dc, RGB(200, 210, 220));
  ASSERT_TRUE(FillRect(to.dc, &all, checker));
  EXPECT_EQ(GetPixel(to.dc, 0, 0), RGB(200, 210, 220));
  EXPECT_EQ(GetPixel(to.dc, 1, 0), RGB(10, 20, 30));
  EXPECT_EQ(GetPixel(to.dc, 0, 1), RGB(10, 20, 30));
  // (3, 3) falls on the tile's (1, 1), a set bit, hence the background colour.
  EXPECT_EQ(GetPixel(to.dc, 3, 3), RGB(200, 210, 220));
  EXPECT_TRUE(DeleteObject(checker));
  EXPECT_TRUE(DeleteObject(mono));
}

TEST(RasterTest, FillRectTakesSystemColourNumbers) {
  Dib target(2, 1, 24);
  MemDc to(target.bitmap);
  const RECT all{0, 0, 2, 1};
  // A system colour is passed as its number plus one in place of a brush handle, because number 0
  // would otherwise be a null handle.
  ASSERT_TRUE(FillRect(to.dc, &all, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_HIGHLIGHT + 1))));
  EXPECT_EQ(GetPixel(to.dc, 1, 0), tarn_SystemColour(COLOR_HIGHLIGHT));
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), face) << "one brush per colour";
  LOGBRUSH lb{};
  ASSERT_EQ(GetObjectW(face, sizeof lb, &lb), int(sizeof lb));
  EXPECT_EQ(lb.lbColor, tarn_SystemColour(COLOR_BTNFACE));
  // Deleting reports success yet must leave the brush usable, since the same handle is handed to
  // each caller that asks for this colour.
  EXPECT_TRUE(DeleteObject(face));
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), face) << "system brushes are never deleted";
}

TEST(RasterTest, PaletteSelectionGivesDibPalColoursAndPaletteIndexes) {
  // LOGPALETTE already contains one entry, so room for three more gives the four that
  // palNumEntries announces.
  std::vector<BYTE> storage(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
  auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
  logical->palVersion = kLogPaletteVersion;
  logical->palNumEntries = 4;
  const PALETTEENTRY entries[4] = {{10, 0, 0, 0}, {0, 20, 0, 0}, {0, 0, 30, 0}, {40, 40, 40, 0}};
  std::memcpy(logical->palPalEntry, entries, sizeof entries);
  HPALETTE palette = CreatePalette(logical);
  ASSERT_NE(palette, nullptr);

  Dib target(4, 1, 24);
  MemDc to(target.bitmap);
  HPALETTE old = SelectPalette(to.dc, palette, FALSE);
  EXPECT_EQ(old, GetStockObject(DEFAULT_PALETTE));
  EXPECT_EQ(RealizePalette(to.dc), 4u);
  EXPECT_EQ(GetCurrentObject(to.dc, OBJ_PAL), palette);
  SetLastError(0);
  // The palette is refused here and deleted at the end, after the old one has been selected back.
  // The order at the end of the test depends on this.
  EXPECT_FALSE(DeleteObject(palette)) << "selected";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BUSY));

  // An 8-bit DIB whose colour table holds palette indexes, in reverse.
  struct {
    BITMAPINFOHEADER header;
    WORD indexes[4];
  } info{};
  // The 4 near the end is biClrUsed: it limits the table to the four WORD indexes that follow the
  // header, where 0 would mean a full table of 256.
  info.header = {sizeof(BITMAPINFOHEADER), 4, 1, 1, 8, BI_RGB, 0, 0, 0, 4, 0};
  const WORD indexes[4] = {3, 2, 1, 0};
  std::memcpy(info.indexes, indexes, sizeof indexes);
  const BYTE pixels[4] = {0, 1, 2, 3};
  // The result is the number of scan lines, 1, not a truth value. Each pixel takes two steps:
  // pixel 0 holds 0, the table's entry 0 is 3, and palette entry 3 is RGB(40, 40, 40).
  ASSERT_EQ(StretchDIBits(to.dc, 0, 0, 4, 1, 0, 0, 4, 1, pixels, reinterpret_cast<const BITMAPINFO*>(&info),
                          DIB_PAL_COLORS, SRCCOPY),
            1);
  for (int x = 0; x < 4; ++x) {
    const PALETTEENTRY& e = entries[3 - x];
    EXPECT_EQ(GetPixel(to.dc, x, 0), RGB(e.peRed, e.peGreen, e.peBlue)) << x;
  }
  // PALETTEINDEX names an entry of the selected palette.
  EXPECT_EQ(SetPixel(to.dc, 0, 0, PALETTEINDEX(2)), RGB(0, 0, 30));
  // CreateSolidBrush is given no device context, so the index can only be resolved while painting,
  // from the palette selected into to.dc: entry 1, RGB(0, 20, 0).
  HBRUSH brush = CreateSolidBrush(PALETTEINDEX(1));
  const RECT one{1, 0, 2, 1};
  ASSERT_TRUE(FillRect(to.dc, &one, brush));
  EXPECT_EQ(GetPixel(to.dc, 1, 0), RGB(0, 20, 0));
  DeleteObject(brush);

  // A DIB section made with DIB_PAL_COLORS takes the palette's colours.
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(to.dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_PAL_COLORS, &bits,
                                     nullptr, 0);
  ASSERT_NE(section, nullptr);
  // One row of four 8-bit pixels is exactly 4 bytes, so there is no padding to fill.
  std::memcpy(bits, pixels, 4);
  {
    MemDc from(section);
    // The test selects no palette into this device context and still gets entry 3's colour: the
    // section has its colours from to.dc's palette, given when it was made.
    EXPECT_EQ(GetPixel(from.dc, 0, 0), RGB(40, 40, 40));
    EXPECT_EQ(GetPixel(from.dc, 3, 0), RGB(10, 0, 0));
  }
  DeleteObject(section);

  EXPECT_EQ(SelectPalette(to.dc, old, FALSE), palette);
  EXPECT_TRUE(DeleteObject(palette));
}

TEST(RasterTest, EightBitBitmapsKeepTheirColourTableThroughBlits) {
  // An 8-bit picture drawn through its own colour table onto a 24-bit
  // target, then back into an 8-bit bitmap of another table: colours, not
  // indexes, travel.
  std::vector<COLORREF> table = DistinctColours();
  Dib picture(2, 1, 8, table);
  picture.Row(0)[0] = 7;
  picture.Row(0)[1] = 200;
  // In the reversed table the colour of index i sits at 255 - i. A blit that copied indexes would
  // leave 7 and 200, one that goes by colour leaves 248 and 55.
  std::vector<COLORREF> reversed(table.rbegin(), table.rend());
  Dib other(2, 1, 8, reversed);
  MemDc from(picture.bitmap);
  MemDc to(other.bitmap);
  ASSERT_TRUE(BitBlt(to.dc, 0, 0, 2, 1, from.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(other.Row(0)[0], 255 - 7);
  EXPECT_EQ(other.Row(0)[1], 255 - 200);
  EXPECT_EQ(GetPixel(to.dc, 0, 0), table[7]);
}

TEST(RasterTest, GetAndSetDibitsRoundTripInBothRowOrders) {
  // Colours every format shows exactly: black, white, pure red and green.
  const COLORREF colours[3][2] = {{RGB(0, 0, 0), RGB(255, 255, 255)},
                                  {RGB(255, 0, 0), RGB(0, 255, 0)},
                                  {RGB(255, 255, 255), RGB(0, 0, 0)}};
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << (topDown ? "top-down" : "bottom-up"));
      const bool mono = bits == 1;
      HBITMAP bitmap = CreateBitmap(2, 3, 1, static_cast<UINT>(bits), nullptr);
      ASSERT_NE(bitmap, nullptr);
      // The rows as a 24-bit DIB (3 bytes a pixel, rows padded to 8).
      struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
      } info{};
      // The height's sign alone tells SetDIBits and GetDIBits the row order, so rows has to be
      // filled to match it below.
      info.header = {sizeof(BITMAPINFOHEADER), 2, topDown ? -3 : 3, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
      BYTE rows[3][8] = {};
      // A monochrome bitmap shows red and green as black (the nearer of its
      // two colours): the rows hold what the bitmap can show.
      auto colourAt = [&](int y, int x) {
        const COLORREF c = colours[y][x];
        return mono && c != RGB(255, 255, 255) ? RGB(0, 0, 0) : c;
      };
      for (int y = 0; y < 3; ++y) {
        // Bottom-up data starts with the lowest row: y = 0 goes to rows[2] and y = 2 to rows[0],
        // while the middle row stays at 1.
        const int row = topDown ? y : 2 - y;  // DIB row order
        for (int x = 0; x < 2; ++x) {
          const COLORREF c = colourAt(y, x);
          // Blue first, as DIB pixels are stored; blue is the COLORREF's third byte.
          rows[row][x * 3] = static_cast<BYTE>((c >> 16) & 0xFF);
          rows[row][x * 3 + 1] = static_cast<BYTE>((c >> 8) & 0xFF);
          rows[row][x * 3 + 2] = static_cast<BYTE>(c & 0xFF);
        }
      }
      ASSERT_EQ(SetDIBits(nullptr, bitmap, 0, 3, rows, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS),
                3);
      {
        MemDc dc(bitmap);
        for (int y = 0; y < 3; ++y)
          for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(GetPixel(dc.dc, x, y), colourAt(y, x)) << x << "," << y;
          }
      }
      // Back out in the bitmap's own format, the other row order.
      struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
      } out{};
      out.header.biSize = sizeof(BITMAPINFOHEADER);
      // With no buffer and biBitCount still 0, GetDIBits only describes the bitmap in the header.
      // biSize must be set beforehand, and biSizeImage, filled in here, sizes the buffer below.
      ASSERT_NE(GetDIBits(nullptr, bitmap, 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&out), DIB_RGB_COLORS), 0);
      EXPECT_EQ(out.header.biBitCount, bits);
      EXPECT_EQ(out.header.biWidth, 2);
      EXPECT_EQ(out.header.biHeight, 3);
      // The opposite order to the one the rows went in with, so that each pass uses both; the
      // header keeps this sign for the SetDIBits that follows.
      out.header.biHeight = topDown ? 3 : -3;
      std::vector<BYTE> own(static_cast<std::size_t>(out.header.biSizeImage));
      // For 1, 4 and 8 bits this also writes the colour table behind the header, which is why out
      // has room for 256 entries. SetDIBits below needs that table to read the indexes.
      ASSERT_EQ(GetDIBits(nullptr, bitmap, 0, 3, own.data(), reinterpret_cast<BITMAPINFO*>(&out), DIB_RGB_COLORS), 3);
      // ... and into a second bitmap through SetDIBits, row for row the same.
      HBITMAP copy = CreateBitmap(2, 3, 1, static_cast<UINT>(bits), nullptr);
      ASSERT_EQ(SetDIBits(nullptr, copy, 0, 3, own.data(), reinterpret_cast<const BITMAPINFO*>(&out), DIB_RGB_COLORS),
                3);
      BYTE again[3][8] = {};
      // Both bitmaps are read through info, so their rows have the same format and order as rows
      // and can be compared byte for byte. The two padding bytes of each row are compared too, and
      // are zero in the input.
      ASSERT_EQ(GetDIBits(nullptr, copy, 0, 3, again, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 3);
      BYTE first[3][8] = {};
      ASSERT_EQ(GetDIBits(nullptr, bitmap, 0, 3, first, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 3);
      EXPECT_EQ(std::memcmp(again, first, sizeof again), 0);
      EXPECT_EQ(std::memcmp(first, rows, sizeof rows), 0) << "the 24-bit rows come back as they went in";
      // Part of the rows: scan line 1 alone (counted from the bottom for a
      // bottom-up request).
      BYTE line[8] = {};
      ASSERT_EQ(GetDIBits(nullptr, bitmap, 1, 1, line, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 1);
      EXPECT_EQ(std::memcmp(line, rows[1], sizeof line), 0);
      EXPECT_TRUE(DeleteObject(copy));
      EXPECT_TRUE(DeleteObject(bitmap));
    }
  }
}

TEST(RasterTest, SetDibitsToDeviceDrawsTheScanLinesGiven) {
  Dib target(2, 4, 24);
  MemDc to(target.bitmap);
  PatBlt(to.dc, 0, 0, 2, 4, BLACKNESS);
  // A bottom-up 2 x 4 DIB of which only scan lines 1 and 2 are handed over.
  BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), 2, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  BYTE lines[2][8] = {};
  for (int x = 0; x < 2; ++x) {
    // Offset 2 in a pixel is the red byte and offset 1 the green one. Each row is 8 bytes: 6 of
    // pixels and 2 of padding.
    lines[0][x * 3 + 2] = 255;  // scan line 1 (third row from the top): red
    lines[1][x * 3 + 1] = 255;  // scan line 2 (second row): green
  }
  ASSERT_EQ(SetDIBitsToDevice(to.dc, 0, 0, 2, 4, 0, 0, 1, 2, lines, reinterpret_cast<const BITMAPINFO*>(&header),
                              DIB_RGB_COLORS),
            2);
  EXPECT_EQ(GetPixel(to.dc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(to.dc, 0, 1), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(to.dc, 1, 2), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(to.dc, 1, 3), RGB(0, 0, 0));
}

TEST(RasterTest, StretchBltScalesByWholeFactorsAndMirrors) {
  Dib source(2, 1, 24);
  MemDc from(source.bitmap);
  SetPixel(from.dc, 0, 0, RGB(255, 0, 0));
  SetPixel(from.dc, 1, 0, RGB(0, 0, 255));
  Dib target(4, 2, 24);
  MemDc to(target.bitmap);
  // Two by one to four by two: each source pixel covers a 2 x 2 block, so both target rows are
  // red, red, blue, blue.
  ASSERT_TRUE(StretchBlt(to.dc, 0, 0, 4, 2, from.dc, 0, 0, 2, 1, SRCCOPY));
  const COLORREF doubled[4] = {RGB(255, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 0, 255)};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(to.dc, x, y), doubled[x]) << x << "," << y;
  // A negative width mirrors.
  ASSERT_TRUE(StretchBlt(to.dc, 4, 0, -4, 1, from.dc, 0, 0, 2, 1, SRCCOPY));
  // With x = 4 and width -4 the drawing runs leftwards from the right edge and covers the same
  // columns 0 to 3. Only row 0 is mirrored; row 1 keeps the doubled picture that the halving below
  // reads.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(to.dc, x, 0), doubled[3 - x]) << x;
  // Halving picks one source pixel of each pair.
  Dib small(1, 1, 24);
  MemDc shrunk(small.bitmap);
  // Reads pixels 0 and 1 of row 1, which are both red, so the check holds whichever of the pair is
  // picked.
  ASSERT_TRUE(StretchBlt(shrunk.dc, 0, 0, 1, 1, to.dc, 0, 1, 2, 1, SRCCOPY));
  EXPECT_EQ(GetPixel(shrunk.dc, 0, 0), RGB(255, 0, 0));
}

TEST(RasterTest, RightToLeftLayoutMirrorsOneRow) {
  Dib source(4, 1, 24);
  MemDc from(source.bitmap);
  const COLORREF row[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
  for (int x = 0; x < 4; ++x) SetPixel(from.dc, x, 0, row[x]);
  Dib target(4, 1, 24);
  MemDc to(target.bitmap);
  EXPECT_EQ(GetLayout(to.dc), 0u);
  // SetLayout returns the layout it replaces, here 0 for left to right.
  EXPECT_EQ(SetLayout(to.dc, LAYOUT_RTL), 0u);
  EXPECT_EQ(GetLayout(to.dc), DWORD(LAYOUT_RTL));
  ASSERT_TRUE(BitBlt(to.dc, 0, 0, 4, 1, from.dc, 0, 0, SRCCOPY));
  // Logical x = 0 is the right edge; the picture itself is mirrored.
  for (int x = 0; x < 4; ++x) {
    // GetPixel mirrors its coordinate as well, so on its own it would pass even if nothing were
    // mirrored. The next check reads the bitmap's bytes, where logical x is column 3 - x.
    EXPECT_EQ(GetPixel(to.dc, x, 0), row[x]) << "logical " << x;
    EXPECT_EQ(ReadPixel(target.Row(0), 24, 3 - x), ReadPixel(source.Row(0), 24, x)) << "bitmap " << 3 - x;
  }
  // Keeping the bitmap's orientation: the row reads left to right on the
  // bitmap as in the source.
  SetLayout(to.dc, LAYOUT_RTL | LAYOUT_BITMAPORIENTATIONPRESERVED);
  ASSERT_TRUE(BitBlt(to.dc, 0, 0, 4, 1, from.dc, 0, 0, SRCCOPY));
  // Four pixels of three bytes fill the 12-byte row without padding, so the whole row can be
  // compared.
  EXPECT_EQ(std::memcmp(target.Row(0), source.Row(0), 12), 0);
  // One logical pixel at the left edge lands at the bitmap's right edge.
  SetLayout(to.dc, LAYOUT_RTL);
  SetPixel(to.dc, 0, 0, RGB(1, 2, 3));
  // The raw value is 0xRRGGBB, so RGB(1, 2, 3) reads as 0x010203.
  EXPECT_EQ(ReadPixel(target.Row(0), 24, 3), ULONG(0x010203));
  SetLastError(0);
  // GDI_ERROR is the failure result because 0 is a valid earlier layout.
  EXPECT_EQ(SetLayout(to.dc, 0x100), GDI_ERROR);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(RasterTest, BitmapsDescribeThemselves) {
  HBITMAP ddb = CreateBitmap(5, 3, 1, 1, nullptr);
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(ddb, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 5);
  EXPECT_EQ(bm.bmHeight, 3);
  EXPECT_EQ(bm.bmWidthBytes, 2) << "device rows are padded to 16 bits";
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(bm.bmBits, nullptr);
  // Without a buffer GetObjectW returns the size it would need.
  EXPECT_EQ(GetObjectW(ddb, 0, nullptr), int(sizeof bm));

  // Bottom-up, unlike the other sections here, so the height is reported as a plain 3. Five pixels
  // of three bytes are 15, padded to 16: DIB rows round to 32 bits where device rows round to 16.
  Dib section(5, 3, 24, {}, false);
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectW(section.bitmap, sizeof ds, &ds), int(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmWidthBytes, 16);
  EXPECT_EQ(ds.dsBm.bmBits, section.bits);
  EXPECT_EQ(ds.dsBmih.biHeight, 3);
  EXPECT_EQ(ds.dsBmih.biBitCount, 24);
  ASSERT_EQ(GetObjectW(section.bitmap, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmHeight, 3);

  // Compatible bitmaps take the format of the device context's bitmap.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP first = CreateCompatibleBitmap(dc, 2, 2);
  ASSERT_EQ(GetObjectW(first, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 1) << "a new memory device context holds a monochrome bitmap";
  // Selecting the section changes what counts as compatible with dc: the next compatible bitmap
  // has 24 bits, and so does BITSPIXEL.
  HGDIOBJ old = SelectObject(dc, section.bitmap);
  HBITMAP second = CreateCompatibleBitmap(dc, 2, 2);
  ASSERT_EQ(GetObjectW(second, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 24);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 24);
  // A bitmap is in one device context at a time.
  HDC other = CreateCompatibleDC(dc);
  SetLastError(0);
  // Refused because dc still holds the section; the null result means other keeps its own bitmap.
  EXPECT_EQ(SelectObject(other, section.bitmap), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_FALSE(DeleteObject(section.bitmap));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BUSY));
  // Takes the section out of dc again; without this its destructor could not delete it, as the
  // ERROR_BUSY above shows.
  SelectObject(dc, old);
  DeleteDC(other);
  DeleteDC(dc);
  for (HBITMAP b : {ddb, first, second}) EXPECT_TRUE(DeleteObject(b));

  // Refused: sizes and formats no bitmap has.
  EXPECT_EQ(CreateBitmap(0, 1, 1, 1, nullptr), nullptr);
  // Two planes, then 7 bits a pixel, then a size of 2^20 x 2^20 x 4 = 2^42 bytes, far beyond what
  // 32-bit size arithmetic can hold.
  EXPECT_EQ(CreateBitmap(1, 1, 2, 1, nullptr), nullptr);
  EXPECT_EQ(CreateBitmap(1, 1, 1, 7, nullptr), nullptr);
  EXPECT_EQ(CreateBitmap(1 << 20, 1 << 20, 1, 32, nullptr), nullptr);
}

TEST(RasterTest, CreateDibitmapMakesACompatibleBitmapFromTheDib) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), TARN_SCREEN_DPI);
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
  } info{{sizeof(BITMAPINFOHEADER), 2, 1, 1, 1, BI_RGB, 0, 0, 0, 2, 0}, {{0, 0, 255, 0}, {255, 0, 0, 0}}};
  // Bit 0 is the table's first entry, {0, 0, 255, 0}, which is red because an RGBQUAD starts with
  // blue; bit 1 is blue.
  const BYTE bits[4] = {0x40, 0, 0, 0};  // red, blue
  HBITMAP colour = CreateDIBitmap(screen, &info.header, CBM_INIT, bits, reinterpret_cast<const BITMAPINFO*>(&info),
                                  DIB_RGB_COLORS);
  ASSERT_NE(colour, nullptr);
  BITMAP bm{};
  GetObjectW(colour, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1) << "a 1-bit DIB gives a monochrome bitmap";
  DeleteObject(colour);
  // A 4-bit header: a bitmap in the screen's format.
  info.header.biBitCount = 4;
  // At 4 bits the high half of the byte is the left pixel, so 0x01 is index 0 and then index 1:
  // red and blue again from the same two-entry table.
  const BYTE nibbles[4] = {0x01, 0, 0, 0};
  colour = CreateDIBitmap(screen, &info.header, CBM_INIT, nibbles, reinterpret_cast<const BITMAPINFO*>(&info),
                          DIB_RGB_COLORS);
  ASSERT_NE(colour, nullptr);
  GetObjectW(colour, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  {
    MemDc dc(colour);
    EXPECT_EQ(GetPixel(dc.dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc.dc, 1, 0), RGB(0, 0, 255));
  }
  DeleteObject(colour);
  // Drawing on the screen keeps nothing, and succeeds; it is released,
  // never deleted.
  EXPECT_TRUE(PatBlt(screen, 0, 0, 10, 10, WHITENESS));
  EXPECT_EQ(GetPixel(screen, 0, 0), CLR_INVALID);
  EXPECT_FALSE(DeleteDC(screen));
  // Releasing does not end the screen's device context: the next GetDC(nullptr) returns the same
  // handle.
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_EQ(GetDC(nullptr), screen);
}

TEST(RasterTest, TransparentBltLeavesTheKeyColour) {
  Dib source(3, 1, 32);
  MemDc from(source.bitmap);
  SetPixel(from.dc, 0, 0, RGB(255, 0, 255));
  SetPixel(from.dc, 1, 0, RGB(1, 2, 3));
  SetPixel(from.dc, 2, 0, RGB(255, 0, 255));
  Dib target(3, 1, 24);
  MemDc to(target.bitmap);
  PatBlt(to.dc, 0, 0, 3, 1, WHITENESS);
  // Compares colours across formats, 32 bits to 24: the two key pixels are skipped and show the
  // white painted before, and only the middle one is copied.
  ASSERT_TRUE(TransparentBlt(to.dc, 0, 0, 3, 1, from.dc, 0, 0, 3, 1, RGB(255, 0, 255)));
  EXPECT_EQ(GetPixel(to.dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(to.dc, 1, 0), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(to.dc, 2, 0), RGB(255, 255, 255));
}

TEST(RasterTest, ClipRegionsLimitDrawing) {
  Dib target(4, 1, 24);
  MemDc to(target.bitmap);
  PatBlt(to.dc, 0, 0, 4, 1, BLACKNESS);
  // The right edge is exclusive, so the region covers columns 1 and 2.
  HRGN region = CreateRectRgn(1, 0, 3, 1);
  SelectObject(to.dc, region);
  PatBlt(to.dc, 0, 0, 4, 1, WHITENESS);
  EXPECT_EQ(GetPixel(to.dc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(to.dc, 1, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(to.dc, 2, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(to.dc, 3, 0), RGB(0, 0, 0));
  DeleteObject(region);
}

}  // namespace

namespace {

// The font is given by its path, so the text tests depend on the machine having it here.
constexpr const char* kDejaVuFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Memory device contexts write text with the installed fonts.
class RasterTextTest : public testing::Test {
 protected:
  void SetUp() override {
    TarnInstalledFont font{};
    const char16_t family[] = u"DejaVu Sans", style[] = u"Book";
    // sizeof counts bytes and includes the terminator: 11 letters and a zero at 2 bytes each are
    // 24.
    std::memcpy(font.family, family, sizeof family);
    std::memcpy(font.style, style, sizeof style);
    // One byte less than the field, which was zeroed above, so the path stays terminated even if
    // it is cut short.
    std::strncpy(font.path, kDejaVuFile, sizeof font.path - 1);
    font.fontType = TRUETYPE_FONTTYPE;
    ASSERT_TRUE(tarn_SetInstalledFonts(&font, 1));
    LOGFONTW lf{};
    // A negative height asks for the letters' em height, 12 pixels, rather than the whole cell's.
    // The cell may be taller, hence the test's check for at least 12.
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    std::memcpy(lf.lfFaceName, family, sizeof family);
    font_ = CreateFontIndirectW(&lf);
    ASSERT_NE(font_, nullptr);
  }
  void TearDown() override {
    DeleteObject(font_);
    // The font list is shared beyond this fixture, so it is emptied for the tests that run later.
    tarn_SetInstalledFonts(nullptr, 0);
  }

  // The columns and rows where the picture has the colour.
  static void Profile(HDC dc, int w, int h, COLORREF colour, std::vector<int>* columns, std::vector<int>* rows) {
    columns->assign(static_cast<std::size_t>(w), 0);
    rows->assign(static_cast<std::size_t>(h), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (GetPixel(dc, x, y) == colour) {
          // Counts pixels rather than marking them, so two profiles are equal only if each column
          // and row holds the same amount of ink.
          ++(*columns)[static_cast<std::size_t>(x)];
          ++(*rows)[static_cast<std::size_t>(y)];
        }
  }

  HFONT font_ = nullptr;
};

TEST_F(RasterTextTest, TextTakesTheTextColourInsideItsExtent) {
  Dib target(80, 24, 24);
  MemDc to(target.bitmap);
  PatBlt(to.dc, 0, 0, 80, 24, WHITENESS);
  HGDIOBJ old = SelectObject(to.dc, font_);
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32W(to.dc, u"Hill", 4, &size));
  EXPECT_GT(size.cx, 10);
  EXPECT_GE(size.cy, 12);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(to.dc, &tm));
  EXPECT_EQ(tm.tmHeight, size.cy);
  EXPECT_EQ(tm.tmDigitizedAspectY, TARN_SCREEN_DPI);
  SetTextColor(to.dc, RGB(200, 0, 0));
  SetBkMode(to.dc, TRANSPARENT);
  ASSERT_TRUE(TextOutW(to.dc, 5, 4, u"Hill", 4));
  int inked = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 80; ++x) {
      const COLORREF c = GetPixel(to.dc, x, y);
      if (c == RGB(255, 255, 255)) continue;
      EXPECT_EQ(c, RGB(200, 0, 0)) << "text is drawn in the text colour only";
      // Rows are held strictly to the cell, while one column past the extent is allowed for a
      // glyph that reaches over its advance.
      EXPECT_TRUE(x >= 5 && x < 5 + size.cx + 1 && y >= 4 && y < 4 + size.cy) << x << "," << y;
      ++inked;
    }
  // The checks in the loop would also hold for a picture with nothing drawn, so a least amount of
  // ink is required.
  EXPECT_GT(inked, 20);
  // An opaque background fills the text's cell with the background colour.
  SetBkMode(to.dc, OPAQUE);
  SetBkColor(to.dc, RGB(0, 0, 200));
  ASSERT_TRUE(TextOutW(to.dc, 5, 4, u"Hill", 4));
  // The cell's last pixel, at the far corner from (5, 4). The next check reads one column left of
  // the cell, which must still be white.
  EXPECT_EQ(GetPixel(to.dc, 5 + size.cx - 1, 4 + size.cy - 1), RGB(0, 0, 200));
  EXPECT_EQ(GetPixel(to.dc, 4, 4), RGB(255, 255, 255));
  // DrawTextW measures as GetTextExtentPoint32W does, and clips to its rectangle.
  RECT calc{0, 0, 0, 0};
  // DT_CALCRECT only measures: it writes the size into calc and returns the height without
  // drawing. A length of -1 means the text ends at its zero.
  EXPECT_EQ(DrawTextW(to.dc, u"Hill", -1, &calc, DT_CALCRECT | DT_SINGLELINE), size.cy);
  EXPECT_EQ(calc.right, size.cx);
  PatBlt(to.dc, 0, 0, 80, 24, WHITENESS);
  SetBkMode(to.dc, TRANSPARENT);
  // Wide enough for only half the text, so what lies beyond the middle must be cut off. The
  // picture was whitened before, so leftover ink can't confuse the check.
  RECT half{0, 0, size.cx / 2, 24};
  ASSERT_NE(DrawTextW(to.dc, u"Hill", -1, &half, DT_SINGLELINE), 0);
  for (int y = 0; y < 24; ++y)
    for (int x = size.cx / 2; x < 80; ++x) EXPECT_EQ(GetPixel(to.dc, x, y), RGB(255, 255, 255)) << x << "," << y;
  // The fixture's TearDown deletes the font, so it has to be out of the device context by then.
  SelectObject(to.dc, old);
}

TEST_F(RasterTextTest, MirroredLayoutMovesTextWithoutTurningIt) {
  std::vector<int> columns[2], rows[2];
  for (int mirrored = 0; mirrored < 2; ++mirrored) {
    Dib target(60, 20, 32);
    MemDc to(target.bitmap);
    PatBlt(to.dc, 0, 0, 60, 20, WHITENESS);
    if (mirrored) SetLayout(to.dc, LAYOUT_RTL);
    HGDIOBJ old = SelectObject(to.dc, font_);
    SetBkMode(to.dc, TRANSPARENT);
    // Neither letter is its own mirror image, so text that was turned round would give its columns
    // in another order.
    ASSERT_TRUE(TextOutW(to.dc, 2, 2, u"Lb", 2));
    SelectObject(to.dc, old);
    // Back to left to right before reading. GetPixel follows the layout, so the mirrored profile
    // would otherwise come out with its columns reversed.
    SetLayout(to.dc, 0);
    Profile(to.dc, 60, 20, RGB(0, 0, 0), &columns[mirrored], &rows[mirrored]);
  }
  EXPECT_EQ(rows[0], rows[1]);
  // The same columns, moved to the other side but in the same order.
  auto first = [](const std::vector<int>& c) {
    for (std::size_t i = 0; i < c.size(); ++i)
      if (c[i] != 0) return static_cast<int>(i);
    // No ink at all; the check on a below turns that into a failure.
    return -1;
  };
  const int a = first(columns[0]), b = first(columns[1]);
  ASSERT_GE(a, 0);
  ASSERT_GT(b, 30) << "at the right";
  // Lines the profiles up at their first inked columns and stops when either reaches the picture's
  // edge, 60.
  for (int x = 0; x + b < 60 && x + a < 60; ++x)
    EXPECT_EQ(columns[0][static_cast<std::size_t>(a + x)], columns[1][static_cast<std::size_t>(b + x)]) << x;
}

}  // namespace

namespace {

// What a 6 x 6 24-bit picture holds, a character a pixel: '.' white, 'r'
// red, 'b' blue, 'k' black, '?' anything else.
std::vector<std::string> Pixels6(HDC dc) {
  std::vector<std::string> rows;
  for (int y = 0; y < 6; ++y) {
    std::string row;
    for (int x = 0; x < 6; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      // The order of the tests matters little, but anything unexpected ends as '?', CLR_INVALID
      // included, so it can't pass for a known colour.
      row += c == RGB(255, 255, 255) ? '.' : c == RGB(255, 0, 0) ? 'r' : c == RGB(0, 0, 255) ? 'b' : c == 0 ? 'k' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// A 6 x 6 picture with a red pen and a blue brush selected. The member order is part of the
// design: initializers run from top to bottom, so the bitmap exists before its device context, and
// the pen and brush before they are selected. Going the other way, TearDown takes pen and brush
// out and deletes them, then the device context ends before the bitmap.
struct Shapes : testing::Test {
  Dib target{6, 6, 24};
  MemDc to{target.bitmap};
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ oldPen = SelectObject(to.dc, red);
  HGDIOBJ oldBrush = SelectObject(to.dc, blue);
  // A new DIB section is all zero, which is black, so it is whitened for each test.
  void SetUp() override { PatBlt(to.dc, 0, 0, 6, 6, WHITENESS); }
  void TearDown() override {
    SelectObject(to.dc, oldPen);
    SelectObject(to.dc, oldBrush);
    DeleteObject(red);
    DeleteObject(blue);
  }
};

TEST_F(Shapes, RectangleFramesWithThePenAndFillsWithTheBrush) {
  ASSERT_TRUE(Rectangle(to.dc, 1, 1, 5, 5));
  EXPECT_EQ(Pixels6(to.dc), (std::vector<std::string>{"......", ".rrrr.", ".rbbr.", ".rbbr.", ".rrrr.", "......"}));
  // Without a pen the brush fills up to the right and bottom edges, left out.
  SelectObject(to.dc, GetStockObject(NULL_PEN));
  PatBlt(to.dc, 0, 0, 6, 6, WHITENESS);
  // Coordinates 0 to 3 would cover three pixels with a pen; with the null pen one more row and
  // column is lost and 2 x 2 remain.
  ASSERT_TRUE(Rectangle(to.dc, 0, 0, 3, 3));
  EXPECT_EQ(Pixels6(to.dc)[0], "bb....");
  EXPECT_EQ(Pixels6(to.dc)[2], "......");
}

TEST_F(Shapes, LinesLeaveOutTheirLastPointAndFollowTheRop2) {
  MoveToEx(to.dc, 0, 0, nullptr);
  ASSERT_TRUE(LineTo(to.dc, 5, 0));
  // Starts at (5, 0), the point the first line left out, so the corner is drawn after all and the
  // top row is full.
  ASSERT_TRUE(LineTo(to.dc, 5, 5));
  const POINT diagonal[2] = {{0, 1}, {4, 5}};
  ASSERT_TRUE(Polyline(to.dc, diagonal, 2));
  // Each line starts at the current position and stops short of its end.
  EXPECT_EQ(Pixels6(to.dc), (std::vector<std::string>{"rrrrrr", "r....r", ".r...r", "..r..r", "...r.r", "......"}));
  POINT at{};
  // MoveToEx hands back the position it replaces. It is still (5, 5), the end of the second
  // LineTo, because Polyline neither uses nor moves the current position.
  MoveToEx(to.dc, 0, 0, &at);
  EXPECT_EQ(at.x, 5);
  EXPECT_EQ(at.y, 5);
  // XOR: drawing the same line twice takes it away.
  SetROP2(to.dc, R2_XORPEN);
  // Red XORed onto white gives RGB(0, 255, 255), shown as '?', on the three pixels 0 to 2; the
  // second pass turns them white again.
  for (const char* expected : {"???...", "......"}) {
    MoveToEx(to.dc, 0, 5, nullptr);
    LineTo(to.dc, 3, 5);
    EXPECT_EQ(Pixels6(to.dc)[5], expected);
  }
  SetROP2(to.dc, R2_COPYPEN);
}

TEST_F(Shapes, EllipsesStayInsideTheirBox) {
  ASSERT_TRUE(Ellipse(to.dc, 0, 0, 6, 6));
  const std::vector<std::string> p = Pixels6(to.dc);
  EXPECT_EQ(p[0][0], '.') << "corners stay";
  EXPECT_EQ(p[5][5], '.');
  EXPECT_EQ(p[0][2], 'r');
  // The brush colour shows inside, while the top edge above it, (2, 0), has the pen's.
  EXPECT_EQ(p[2][2], 'b');
}

TEST_F(Shapes, ClipsSavedStatesAndTheViewportOrigin) {
  // The right and bottom edges are exclusive, so drawing is now limited to columns 1 and 2 of rows
  // 1 and 2.
  ASSERT_EQ(IntersectClipRect(to.dc, 1, 1, 3, 3), SIMPLEREGION);
  const int saved = SaveDC(to.dc);
  ASSERT_NE(saved, 0);
  SetViewportOrgEx(to.dc, 1, 0, nullptr);
  PatBlt(to.dc, 0, 0, 6, 6, BLACKNESS);
  // The viewport moved logical (0, 0) to the bitmap's (1, 0); the clip
  // stays where it was on the bitmap.
  EXPECT_EQ(GetPixel(to.dc, 0, 1), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(to.dc, 1, 1), RGB(0, 0, 0));
  // Logical 2 is the bitmap's column 3, just outside the clip. It was not painted, yet GetPixel
  // still reads it.
  EXPECT_EQ(GetPixel(to.dc, 2, 1), RGB(255, 255, 255));
  // Brings back both the origin and the clip of that moment. The picture itself is no part of the
  // state and keeps the black.
  ASSERT_TRUE(RestoreDC(to.dc, saved));
  EXPECT_EQ(Pixels6(to.dc), (std::vector<std::string>{"......", ".kk...", ".kk...", "......", "......", "......"}))
      << "origin back at (0, 0)";
  // The clip went on; a null region takes it away.
  ASSERT_EQ(SelectClipRgn(to.dc, nullptr), SIMPLEREGION);
  PatBlt(to.dc, 0, 0, 6, 6, WHITENESS);
  EXPECT_EQ(Pixels6(to.dc)[0], "......");
  // Restoring a state removes it from the stack, so the same number can't be used twice.
  EXPECT_FALSE(RestoreDC(to.dc, saved)) << "that state was used up";
}

TEST_F(Shapes, FrameInvertAndFocusRectangles) {
  const RECT box{1, 1, 5, 4};
  // The frame is one pixel wide, drawn with the brush inside the box, whose last column is 4 and
  // last row 3. The interior is left alone.
  ASSERT_TRUE(FrameRect(to.dc, &box, blue));
  EXPECT_EQ(Pixels6(to.dc), (std::vector<std::string>{"......", ".bbbb.", ".b..b.", ".bbbb.", "......", "......"}));
  ASSERT_TRUE(InvertRect(to.dc, &box));
  EXPECT_EQ(GetPixel(to.dc, 2, 2), RGB(0, 0, 0));
  // Inverting covers the frame as well as the inside: blue (0, 0, 255) becomes (255, 255, 0), and
  // white becomes black.
  EXPECT_EQ(GetPixel(to.dc, 1, 1), RGB(255, 255, 0));
  PatBlt(to.dc, 0, 0, 6, 6, WHITENESS);
  ASSERT_TRUE(DrawFocusRect(to.dc, &box));
  const std::vector<std::string> focus = Pixels6(to.dc);
  // The exact dots are left open; it is enough that the edge changes and the inside doesn't.
  EXPECT_NE(focus[1], "......");
  EXPECT_EQ(focus[2][2], '.') << "inside stays";
  // The rectangle is drawn by XOR, so the second call undoes the first and gives back the white
  // picture without a saved copy.
  ASSERT_TRUE(DrawFocusRect(to.dc, &box));
  for (const std::string& row : Pixels6(to.dc)) EXPECT_EQ(row, "......") << "drawn twice, gone";
}

}  // namespace
