// Icons through GDI: made from bitmaps, read back as bitmaps, drawn with
// their masks into memory device contexts, and loaded with bitmaps from
// this program's own resources (data/images.rc).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tarnplat/uidriver.h"
#include "tarnplat/windows.h"
#include "tarnplat/winuser_gdi.h"

namespace {

// A middle grey shows each raster step: AND with black gives 0, AND with white leaves 100, and XOR
// with white gives 155, all different from the grey itself or from pure white.
constexpr COLORREF kGrey = RGB(100, 100, 100);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A 24-bit memory picture of one colour, deleted at the end.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  Canvas(int w, int h, COLORREF fill) {
    // The negative height makes the bitmap top-down, with its first row at the top.
    BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), w, -h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr,
                              0);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(fill);
    const RECT all{0, 0, w, h};
    FillRect(dc, &all, brush);
    // FillRect takes the brush as an argument and it is not selected into the device context, so
    // it can be deleted at once.
    DeleteObject(brush);
  }
  ~Canvas() {
    // The order matters: a bitmap cannot be deleted properly while it is selected, so the old one
    // goes back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  // A copy would own the same handles, and both destructors would delete them.
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
};

// A 2 x 2 icon: pixel (0, 0) transparent, the others red, green, blue.
HICON MakeIcon() {
  // The leftmost pixel is the top bit, so 0x80 sets the mask at (0, 0) and leaves the other three
  // pixels opaque. The second byte of each row is padding.
  const BYTE mask[4] = {0x80, 0, 0x00, 0};  // rows of 16 bits
  // These pixels are 0x00RRGGBB, the reverse of a COLORREF: 0x00FF0000 is red here. The
  // transparent pixel is white instead of black so that the XOR with the background can be seen.
  const DWORD image[4] = {0x00FFFFFF, 0x00FF0000, 0x0000FF00, 0x000000FF};
  return CreateIcon(nullptr, 2, 2, 1, 32, mask, reinterpret_cast<const BYTE*>(image));
}

TEST(IconTest, DrawIconAndsTheMaskThenXorsTheImage) {
  HICON icon = MakeIcon();
  ASSERT_NE(icon, nullptr);
  // The icon is drawn at (1, 1) on a larger canvas, covering columns and rows 1 and 2. Pixel (0,
  // 0) stays free to show that nothing is painted outside.
  Canvas canvas(4, 3, kGrey);
  // The destination's own colours do not colour the mask.
  SetTextColor(canvas.dc, RGB(1, 2, 3));
  // Drawing a one-bit bitmap into a colour device context normally uses the destination's text and
  // background colours. These odd values would show up in the result if the mask were drawn with
  // them.
  SetBkColor(canvas.dc, RGB(4, 5, 6));
  ASSERT_TRUE(DrawIcon(canvas.dc, 1, 1, icon));
  // Transparent and white in the image: the grey XOR white.
  EXPECT_EQ(GetPixel(canvas.dc, 1, 1), RGB(255 ^ 100, 255 ^ 100, 255 ^ 100));
  // Where the mask is 0 the AND gives black, and black XOR the image is the image's own colour.
  EXPECT_EQ(GetPixel(canvas.dc, 2, 1), kRed);
  EXPECT_EQ(GetPixel(canvas.dc, 1, 2), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(canvas.dc, 2, 2), kBlue);
  EXPECT_EQ(GetPixel(canvas.dc, 0, 0), kGrey) << "outside the icon";
  EXPECT_EQ(GetTextColor(canvas.dc), RGB(1, 2, 3)) << "colours put back";
  EXPECT_EQ(GetBkColor(canvas.dc), RGB(4, 5, 6));
  EXPECT_TRUE(DestroyIcon(icon));
  SetLastError(0);
  EXPECT_FALSE(DrawIcon(canvas.dc, 0, 0, icon));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(IconTest, DrawIconExStepsAndSizes) {
  HICON icon = MakeIcon();
  struct Case {
    const char* what;
    UINT flags;
    int size;
    COLORREF at00, at11;  // the canvas's (0, 0) and (1, 1) afterwards
  };
  // Size 0 without DI_DEFAULTSIZE draws the icon at its own 2 x 2. The mask alone keeps grey where
  // it is set and gives black elsewhere; the image alone is copied, so white stays white.
  // Stretched to 4 x 4, each icon pixel covers 2 x 2, so (1, 1) still shows the transparent pixel
  // and blue moves to (3, 3).
  const Case cases[] = {
      {"mask alone", DI_MASK, 0, kGrey, RGB(0, 0, 0)},
      {"image alone is copied", DI_IMAGE, 0, RGB(255, 255, 255), kBlue},
      {"both", DI_NORMAL, 0, RGB(155, 155, 155), kBlue},
      {"stretched to 4 x 4", DI_NORMAL, 4, RGB(155, 155, 155), RGB(155, 155, 155)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh canvas for each case, because the result depends on what was there before.
    Canvas canvas(4, 4, kGrey);
    ASSERT_TRUE(DrawIconEx(canvas.dc, 0, 0, icon, c.size, c.size, 0, nullptr, c.flags));
    EXPECT_EQ(GetPixel(canvas.dc, 0, 0), c.at00);
    EXPECT_EQ(GetPixel(canvas.dc, 1, 1), c.at11);
    if (c.size == 4) {
      EXPECT_EQ(GetPixel(canvas.dc, 3, 3), kBlue);
    }
  }
  Canvas canvas(2, 2, kGrey);
  SetLastError(0);
  // Flags that name neither mask nor image leave nothing to draw and are refused.
  EXPECT_FALSE(DrawIconEx(canvas.dc, 0, 0, icon, 0, 0, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  DestroyIcon(icon);
}

TEST(IconTest, IconsBecomeBitmapsAndBack) {
  HICON icon = MakeIcon();
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  EXPECT_TRUE(info.fIcon);
  // An icon has its hotspot at the centre: half of 2 is 1.
  EXPECT_EQ(info.xHotspot, 1u);
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(info.hbmMask, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(bm.bmHeight, 2);
  ASSERT_EQ(GetObjectW(info.hbmColor, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 32);
  HICON copy = CreateIconIndirect(&info);
  ASSERT_NE(copy, nullptr);
  tarnplat::IconView a, b;
  ASSERT_TRUE(tarnplat::GetIconView(icon, &a));
  ASSERT_TRUE(tarnplat::GetIconView(copy, &b));
  EXPECT_EQ(b.width, 2);
  EXPECT_EQ(b.bitsPixel, 32);
  // Equal mask and colour bits show that the trip through bitmaps loses nothing.
  EXPECT_EQ(a.andBits, b.andBits);
  EXPECT_EQ(a.colourBits, b.colourBits);
  // GetIconInfo hands out new bitmaps that belong to the caller, so the test deletes them itself.
  DeleteObject(info.hbmMask);
  DeleteObject(info.hbmColor);

  // A monochrome icon: the mask above the image in one bitmap.
  const BYTE andBits[2] = {0x40, 0};  // 0 1
  const BYTE xorBits[2] = {0xC0, 0};  // 1 1: white, and inverted where the mask lets through
  HICON mono = CreateIcon(nullptr, 2, 1, 1, 1, andBits, xorBits);
  ASSERT_NE(mono, nullptr);
  ASSERT_TRUE(GetIconInfo(mono, &info));
  EXPECT_EQ(info.hbmColor, nullptr);
  ASSERT_EQ(GetObjectW(info.hbmMask, sizeof bm, &bm), int(sizeof bm));
  // One row of mask and one of image, so the height is twice that of the icon. The null hbmColor
  // is what marks this form.
  EXPECT_EQ(bm.bmHeight, 2);
  HICON monoCopy = CreateIconIndirect(&info);
  ASSERT_NE(monoCopy, nullptr);
  Canvas canvas(2, 1, kGrey);
  ASSERT_TRUE(DrawIcon(canvas.dc, 0, 0, monoCopy));
  // The left pixel is opaque: 100 AND 0, XOR 255 gives 255. The right one is transparent: 100 XOR
  // 255 gives 155.
  EXPECT_EQ(GetPixel(canvas.dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(canvas.dc, 1, 0), RGB(155, 155, 155));
  DeleteObject(info.hbmMask);
  for (HICON i : {icon, copy, mono, monoCopy}) EXPECT_TRUE(DestroyIcon(i));
  // A colour bitmap of another size than the mask is refused.
  HBITMAP mask = CreateBitmap(2, 2, 1, 1, nullptr);
  HBITMAP colour = CreateBitmap(3, 2, 1, 32, nullptr);
  ICONINFO bad{TRUE, 0, 0, mask, colour};
  EXPECT_EQ(CreateIconIndirect(&bad), nullptr);
  DeleteObject(mask);
  DeleteObject(colour);
}

TEST(IconTest, MirroredLayoutMirrorsTheIcon) {
  HICON icon = MakeIcon();
  Canvas canvas(2, 2, kGrey);
  SetLayout(canvas.dc, LAYOUT_RTL);
  ASSERT_TRUE(DrawIcon(canvas.dc, 0, 0, icon));
  // The layout is put back before reading, since GetPixel would otherwise mirror its coordinates
  // too and hide the effect.
  SetLayout(canvas.dc, 0);
  EXPECT_EQ(GetPixel(canvas.dc, 0, 0), kRed) << "red was at the icon's right";
  EXPECT_EQ(GetPixel(canvas.dc, 0, 1), kBlue);
  DestroyIcon(icon);
}

// A null name returns the handle of the running program, where the test's resources are.
HINSTANCE Self() { return static_cast<HINSTANCE>(GetModuleHandleW(nullptr)); }

TEST(IconTest, IconsLoadFromTheModulesResources) {
  // The count from before the loads is compared after all three icons are destroyed, so an icon
  // left alive by the loader would show.
  const std::size_t before = tarnplat::LiveIconCount();
  // LoadIconW takes the 32 x 32 image of the group.
  HICON large = LoadIconW(Self(), MAKEINTRESOURCEW(1));
  ASSERT_NE(large, nullptr);
  tarnplat::IconView v;
  ASSERT_TRUE(tarnplat::GetIconView(large, &v));
  EXPECT_EQ(v.width, 32);
  EXPECT_EQ(v.height, 32);
  Canvas canvas(32, 32, kGrey);
  ASSERT_TRUE(DrawIcon(canvas.dc, 0, 0, large));
  EXPECT_EQ(GetPixel(canvas.dc, 0, 0), RGB(100 ^ 255, 100, 100)) << "the top rows are transparent (XOR red)";
  EXPECT_EQ(GetPixel(canvas.dc, 3, 10), kRed);
  EXPECT_EQ(GetPixel(canvas.dc, 20, 31), kBlue);
  // The 16 x 16 4-bit image when asked for that size.
  HICON small = static_cast<HICON>(LoadImageW(Self(), MAKEINTRESOURCEW(1), IMAGE_ICON, 16, 16, 0));
  ASSERT_NE(small, nullptr);
  ASSERT_TRUE(tarnplat::GetIconView(small, &v));
  EXPECT_EQ(v.width, 16);
  ASSERT_TRUE(DrawIcon(canvas.dc, 0, 0, small));
  EXPECT_EQ(GetPixel(canvas.dc, 5, 5), RGB(0, 255, 0));
  // Size 0 without LR_DEFAULTSIZE: the group's first image.
  HICON first = static_cast<HICON>(LoadImageW(Self(), MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, 0));
  ASSERT_TRUE(tarnplat::GetIconView(first, &v));
  // The result also tells the order within the group: the 16 x 16 image comes before the 32 x 32
  // one that LoadIconW picks.
  EXPECT_EQ(v.width, 16);
  for (HICON i : {large, small, first}) DestroyIcon(i);
  EXPECT_EQ(tarnplat::LiveIconCount(), before);
  SetLastError(0);
  EXPECT_EQ(LoadIconW(Self(), MAKEINTRESOURCEW(99)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST(IconTest, BitmapsLoadFromTheModulesResources) {
  HBITMAP picture = LoadBitmapW(Self(), MAKEINTRESOURCEW(2));
  ASSERT_NE(picture, nullptr);
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(picture, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 3);
  EXPECT_EQ(bm.bmHeight, 2);
  EXPECT_EQ(bm.bmBitsPixel, 32) << "the screen's format";
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, picture);
  const COLORREF colours[3] = {kRed, RGB(0, 255, 0), kBlue};
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(GetPixel(dc, x, 0), colours[x]);
    // The second row is the first one reversed, so a picture loaded upside down would fail.
    EXPECT_EQ(GetPixel(dc, x, 1), colours[2 - x]);
  }
  SelectObject(dc, old);
  DeleteObject(picture);

  HBITMAP section = static_cast<HBITMAP>(LoadImageW(Self(), MAKEINTRESOURCEW(2), IMAGE_BITMAP, 0, 0,
                                                    LR_CREATEDIBSECTION));
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectW(section, sizeof ds, &ds), int(sizeof ds));
  // A DIB section keeps the resource's 8 bits per pixel, while the same picture loaded above was
  // converted to 32.
  EXPECT_EQ(ds.dsBmih.biBitCount, 8);
  EXPECT_EQ(static_cast<const BYTE*>(ds.dsBm.bmBits)[0], 2) << "bottom row first: 2 1 0";
  DeleteObject(section);

  HBITMAP mono = LoadBitmapW(Self(), MAKEINTRESOURCEW(3));
  ASSERT_EQ(GetObjectW(mono, sizeof bm, &bm), int(sizeof bm));
  // A monochrome resource stays at one bit and is not converted to the screen's format.
  EXPECT_EQ(bm.bmBitsPixel, 1);
  old = SelectObject(dc, mono);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
  SelectObject(dc, old);
  DeleteObject(mono);
  DeleteDC(dc);

  SetLastError(0);
  // Resource 1 does exist, but as an icon. The type is part of the lookup, so the error is the
  // same as for a missing name.
  EXPECT_EQ(LoadBitmapW(Self(), MAKEINTRESOURCEW(1)), nullptr) << "an icon is no bitmap";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(LoadImageW(Self(), MAKEINTRESOURCEW(2), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
}

TEST(IconTest, DamagedResourcesAreRefusedNotReadPast) {
  SetLastError(0);
  EXPECT_EQ(LoadIconW(Self(), MAKEINTRESOURCEW(22)), nullptr);
  // The resource is found but its contents are rejected, so the error differs from that of a
  // missing resource.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  SetLastError(0);
  EXPECT_EQ(LoadBitmapW(Self(), MAKEINTRESOURCEW(21)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  // The same damaged bitmap is loaded as a DIB section too, so both ways of loading have to refuse
  // it.
  EXPECT_EQ(LoadImageW(Self(), MAKEINTRESOURCEW(21), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION), nullptr);
}

}  // namespace
