// Composing pictures on memory DCs: magenta keying with and without the
// compose flag, layers clipped to the target, backgrounds, 8-bit layers
// through their palette, masks and mirroring.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tarnplat/wingdi.h"
#include "tarnplat/winuser.h"
#include "tarnui/picture_compose.h"

namespace {

using namespace tarnui;

// Draws small synthetic layers onto a memory DC and reads the pixels back, comparing whole rows
// with colours worked out by hand. Dib24 and Bitmap turn rows of colours into GDI bitmaps, Layers
// holds them as a list with an end mark, and Target provides the surface that prv_ComposeLayers
// draws on. Magenta is the key colour: it lets the background through when the compose flag is set
// and is an ordinary colour otherwise. The last tests call the mask and mirror helpers directly.
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kRed = RGB(200, 10, 20);
constexpr COLORREF kBlue = RGB(10, 20, 200);
constexpr COLORREF kGreen = RGB(0, 180, 0);

// A 24-bit packed DIB of w x h from rows of colours (top row first).
std::vector<BYTE> Dib24(const std::vector<std::vector<COLORREF>>& rows) {
  // The width comes from the first row, so there must be at least one row and the others must be
  // as long as the first.
  const LONG h = static_cast<LONG>(rows.size()), w = static_cast<LONG>(rows[0].size());
  // Rounds a row up to a multiple of 4 bytes: one pixel takes 4 bytes, two take 8 and four take
  // 12.
  const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
  BITMAPINFOHEADER hd{};
  hd.biSize = sizeof hd;
  hd.biWidth = w;
  hd.biHeight = h;
  hd.biPlanes = 1;
  hd.biBitCount = 24;
  hd.biCompression = BI_RGB;
  // The vector starts zeroed, which also takes care of the padding bytes.
  std::vector<BYTE> dib(sizeof hd + stride * static_cast<std::size_t>(h));
  std::memcpy(dib.data(), &hd, sizeof hd);
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) {
      BYTE* p = dib.data() + sizeof hd + static_cast<std::size_t>(h - 1 - y) * stride + static_cast<std::size_t>(x) * 3;
      const COLORREF c = rows[y][x];
      // A COLORREF holds red in its lowest byte, while the DIB wants blue first, hence the shifts
      // from high to low.
      p[0] = static_cast<BYTE>((c) >> 16);
      p[1] = static_cast<BYTE>((c) >> 8);
      p[2] = static_cast<BYTE>(c);
    }
  return dib;
}

// Hands the new bitmap to the caller, who has to delete it or give it to Layers. It uses EXPECT
// because ASSERT needs a function returning void; on failure the caller gets what the call left in
// b.
HBITMAP Bitmap(const std::vector<std::vector<COLORREF>>& rows, HPALETTE* palette = nullptr) {
  std::vector<BYTE> dib = Dib24(rows);
  HBITMAP b = nullptr;
  EXPECT_EQ(prv_CreateDibBitmap(nullptr, nullptr, dib.data(), dib.size(), palette, &b), kPicDone);
  return b;
}

// A memory DC over a w x h 32-bit picture filled with one colour.
class Target {
 public:
  Target(int w, int h, COLORREF fill) : w_(w) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // Negative, so that the first row in memory is the top one, as with screen coordinates.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    dc_ = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The bitmap that was in the DC is kept, since it has to be put back before the new one can be
    // deleted.
    old_ = SelectObject(dc_, bitmap_);
    HBRUSH brush = CreateSolidBrush(fill);
    const RECT all{0, 0, w, h};
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
  }
  ~Target() {
    // GDI does not delete a bitmap that is still selected, so the order is restore, delete the
    // bitmap, delete the DC.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
  // Reads one line from left to right over the full width, so the comparisons also cover pixels
  // that must stay untouched.
  std::vector<COLORREF> Row(int y) const {
    std::vector<COLORREF> r;
    for (int x = 0; x < w_; ++x) r.push_back(At(x, y));
    return r;
  }

 private:
  int w_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// One layer list of the given layers (owned by the list afterwards).
struct Layers {
  std::vector<PictureLayer> list;
  // Adds the entry with a null bitmap that ends the list, so tests give just their real layers.
  explicit Layers(std::initializer_list<PictureLayer> l) : list(l) { list.push_back({nullptr, 0, 0}); }
  // Skips the null end mark. A bitmap handed to Layers must not be deleted by the test as well.
  ~Layers() {
    for (PictureLayer& p : list)
      if (p.bitmap) DeleteObject(p.bitmap);
  }
  const PictureLayer* data() const { return list.data(); }
};

TEST(Compose, MagentaShowsWhatLiesBelowWithTheComposeFlag) {
  Target t(8, 4, kBlue);
  // The layer starts at column 2, row 1. Its first row has two magenta pixels and then two red
  // ones, so red appears in columns 4 and 5 of target row 1, and blue stays in columns 2 and 3.
  Layers layers{{Bitmap({{kMagenta, kMagenta, kRed, kRed}, {kRed, kMagenta, kMagenta, kRed}}), 2, 1}};
  const RECT rect{0, 0, 8, 4};
  ASSERT_EQ(prv_ComposeLayers(nullptr, nullptr, t.dc(), &rect, layers.data(), nullptr, 1, 0, 0), kPicDone);
  EXPECT_EQ(t.Row(0), std::vector<COLORREF>(8, kBlue));
  EXPECT_EQ(t.Row(1), (std::vector<COLORREF>{kBlue, kBlue, kBlue, kBlue, kRed, kRed, kBlue, kBlue}));
  EXPECT_EQ(t.Row(2), (std::vector<COLORREF>{kBlue, kBlue, kRed, kBlue, kBlue, kRed, kBlue, kBlue}));
  EXPECT_EQ(t.Row(3), std::vector<COLORREF>(8, kBlue));
}

TEST(Compose, WithoutTheComposeFlagMagentaIsCopied) {
  Target t(6, 2, kBlue);
  // With the flag at 0 the pixels are copied as they are, so the key colour itself lands in column
  // 1.
  Layers layers{{Bitmap({{kMagenta, kRed}}), 1, 1}};
  const RECT rect{0, 0, 6, 2};
  ASSERT_EQ(prv_ComposeLayers(nullptr, nullptr, t.dc(), &rect, layers.data(), nullptr, 0, 0, 0), kPicDone);
  EXPECT_EQ(t.Row(1), (std::vector<COLORREF>{kBlue, kMagenta, kRed, kBlue, kBlue, kBlue}));
}

TEST(Compose, LaterLayersLieOverEarlierOnes) {
  Target t(4, 1, kBlue);
  // The second layer starts at column 1. Its magenta pixel there must show the red of the first
  // layer, not the blue of the target, and its green pixel covers column 2.
  Layers layers{{Bitmap({{kRed, kRed, kRed, kRed}}), 0, 0}, {Bitmap({{kMagenta, kGreen}}), 1, 0}};
  const RECT rect{0, 0, 4, 1};
  ASSERT_EQ(prv_ComposeLayers(nullptr, nullptr, t.dc(), &rect, layers.data(), nullptr, 1, 0, 0), kPicDone);
  EXPECT_EQ(t.Row(0), (std::vector<COLORREF>{kRed, kRed, kGreen, kRed}));
}

TEST(Compose, LayersAreClippedToTheRectangle) {
  // The picture takes columns 2-5 of an 8-pixel row; a layer reaching out
  // on both sides (and one wholly outside) leaves the rest of the row alone.
  for (std::int32_t compose : {0, 1}) {
    // The two settings of the flag draw in different ways, so clipping is checked for both.
    SCOPED_TRACE(compose);
    Target t(8, 1, kBlue);
    // Positions count from the rectangle's left edge, 2. The six red pixels at -1 would cover
    // columns 1 to 6 and are cut down to 2 to 5. Counted from the DC's origin, they would leave
    // column 5 blue.
    Layers layers{{Bitmap({{kRed, kRed, kRed, kRed, kRed, kRed}}), -1, 0},
                  {Bitmap({{kGreen, kGreen}}), 40, 0},
                  {Bitmap({{kGreen}}), 1, -5}};
    const RECT rect{2, 0, 6, 1};
    ASSERT_EQ(prv_ComposeLayers(nullptr, nullptr, t.dc(), &rect, layers.data(), nullptr, compose, 0, 0), kPicDone);
    EXPECT_EQ(t.Row(0), (std::vector<COLORREF>{kBlue, kBlue, kRed, kRed, kRed, kRed, kBlue, kBlue}));
  }
}

// With the background argument at 1 the rectangle is filled with the system's button face before
// the layers are drawn.
TEST(Compose, ButtonFaceBackground) {
  Target t(3, 2, kBlue);
  Layers layers{{Bitmap({{kMagenta, kRed}}), 0, 0}};
  const RECT rect{0, 0, 3, 2};
  // The colour passed last differs from the button face on purpose: none of it may show up, as
  // this background kind does not use it.
  ASSERT_EQ(prv_ComposeLayers(nullptr, nullptr, t.dc(), &rect, layers.data(), nullptr, 1, 1, RGB(1, 2, 3)),
            kPicDone);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // Column 0 is magenta and shows the fill, column 1 is red, and column 2 lies beyond the
  // two-pixel layer.
  EXPECT_EQ(t.Row(0), (std::vector<COLORREF>{face, kRed, face}));
  EXPECT_EQ(t.Row(1), std::vector<COLORREF>(3, face));
}

TEST(Compose, EightBitLayersThroughTheirPalette) {
  // An 8-bit layer: index 0 magenta, 1 green, 2 red.
  BITMAPINFOHEADER hd{};
  hd.biSize = sizeof hd;
  hd.biWidth = 3;
  hd.biHeight = 1;
  hd.biPlanes = 1;
  hd.biBitCount = 8;
  hd.biClrUsed = 3;
  // Header, three colours of 4 bytes and one row of three index bytes padded to 4.
  std::vector<BYTE> dib(sizeof hd + 3 * 4 + 4);
  std::memcpy(dib.data(), &hd, sizeof hd);
  const BYTE table[] = {255, 0, 255, 0, 0, 180, 0, 0, 20, 10, 200, 0};  // blue, green, red, 0
  std::memcpy(dib.data() + sizeof hd, table, sizeof table);
  const BYTE row[] = {1, 0, 2, 0};
  std::memcpy(dib.data() + sizeof hd + sizeof table, row, sizeof row);
  HPALETTE palette = nullptr;
  HBITMAP layer = nullptr;
  ASSERT_EQ(prv_CreateDibBitmap(nullptr, nullptr, dib.data(), dib.size(), &palette, &layer), kPicDone);
  ASSERT_NE(palette, nullptr);
  Target t(3, 1, kBlue);
  Layers layers{{layer, 0, 0}};
  const RECT rect{0, 0, 3, 1};
  // Unlike in the other tests a palette is passed, so the indexes have to come out as the colours
  // of the table, and keying has to work on the colour magenta, not on an index.
  ASSERT_EQ(prv_ComposeLayers(nullptr, nullptr, t.dc(), &rect, layers.data(), palette, 1, 0, 0), kPicDone);
  EXPECT_EQ(t.Row(0), (std::vector<COLORREF>{kGreen, kBlue, kRed}));
  // The layer list owns bitmaps but not the palette, which is deleted here.
  DeleteObject(palette);
}

TEST(Compose, BadArguments) {
  Target t(2, 2, kBlue);
  // Left equals right, so the rectangle has no width although it has a height.
  const RECT empty{1, 1, 1, 2};
  const RECT rect{0, 0, 2, 2};
  EXPECT_EQ(prv_ComposeLayers(nullptr, nullptr, nullptr, &rect, nullptr, nullptr, 1, 0, 0), kPicBadArgument);
  EXPECT_EQ(prv_ComposeLayers(nullptr, nullptr, t.dc(), nullptr, nullptr, nullptr, 1, 0, 0), kPicBadArgument);
  EXPECT_EQ(prv_ComposeLayers(nullptr, nullptr, t.dc(), &empty, nullptr, nullptr, 1, 0, 0), kPicBadArgument);
  // A layer that is no bitmap stops the drawing with a failure.
  const PictureLayer bogus[] = {{reinterpret_cast<HBITMAP>(CreateSolidBrush(kRed)), 0, 0}, {nullptr, 0, 0}};
  EXPECT_EQ(prv_ComposeLayers(nullptr, nullptr, t.dc(), &rect, bogus, nullptr, 1, 0, 0), kPicFailed);
  // The list is a plain array and not a Layers object, so the brush has to be deleted by hand.
  DeleteObject(bogus[0].bitmap);
  // None of the failed calls may have left a mark on the target.
  EXPECT_EQ(t.Row(0), std::vector<COLORREF>(2, kBlue));
}

TEST(Compose, LayerMaskIsPureWhiteWhereMagenta) {
  // The third pixel misses magenta by one step of blue and must count as opaque: the match is
  // exact, with no tolerance.
  HBITMAP layer = Bitmap({{kMagenta, kRed, RGB(255, 0, 254), RGB(0, 255, 0)}});
  HDC layerDc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(layerDc, layer);
  Target t(4, 1, kBlue);
  // The layer has to be selected in layerDc already, as the mask is built from that DC's pixels.
  HBITMAP mask = prv_BuildLayerMask(t.dc(), layerDc, 4, 1);
  ASSERT_NE(mask, nullptr);
  HDC maskDc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldMask = SelectObject(maskDc, mask);
  EXPECT_EQ(GetPixel(maskDc, 0, 0), RGB(255, 255, 255));
  // The mask must hold just the two extremes, because combining it with other pixels by bit
  // operations would tint them with anything between.
  for (int x = 1; x < 4; ++x) EXPECT_EQ(GetPixel(maskDc, x, 0), RGB(0, 0, 0)) << x;
  SelectObject(maskDc, oldMask);
  DeleteDC(maskDc);
  DeleteObject(mask);
  SelectObject(layerDc, old);
  DeleteDC(layerDc);
  DeleteObject(layer);
}

TEST(Compose, MirroredBitmapReadsRightToLeft) {
  HBITMAP b = Bitmap({{kRed, kGreen, kBlue, kMagenta}, {kBlue, kBlue, kRed, kRed}});
  // The mirrored picture is a bitmap of its own, so both it and the source are deleted at the end.
  HBITMAP m = prv_MirrorBitmap(b);
  ASSERT_NE(m, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, m);
  std::vector<COLORREF> row0, row1;
  for (int x = 0; x < 4; ++x) {
    row0.push_back(GetPixel(dc, x, 0));
    row1.push_back(GetPixel(dc, x, 1));
  }
  EXPECT_EQ(row0, (std::vector<COLORREF>{kMagenta, kBlue, kGreen, kRed}));
  // The rows are mirrored one by one and keep their vertical order: the lower row is still the
  // lower one.
  EXPECT_EQ(row1, (std::vector<COLORREF>{kRed, kRed, kBlue, kBlue}));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(m);
  DeleteObject(b);
  // A null bitmap gives null back.
  EXPECT_EQ(prv_MirrorBitmap(nullptr), nullptr);
}

}  // namespace
