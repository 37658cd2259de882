// Windows' device contexts: over their place in a picture while one is
// drawn, over bitmaps of their own otherwise; BeginPaint and EndPaint.
#include <gtest/gtest.h>

#include <vector>

#include "tarnplat/uidriver.h"
#include "tarnplat/windows.h"
#include "tarnplat/winuser_gdi.h"

namespace {

// Checks where a window's drawing lands: in a shared 20 x 10 picture while views are set, in a
// bitmap of the window's own otherwise. The fixture makes an 8 x 6 popup whose procedure fills its
// paint rectangle red, and a picture whose memory the tests read directly. tarn_SetWindowViews
// ties the two together, so a WM_PAINT sent afterwards shows up at the view's place. TearDown
// clears the views before it deletes the picture, because a picture that views still use can't be
// deleted.
const HINSTANCE kInstance = reinterpret_cast<HINSTANCE>(0x5000);
// Shared by the tests, so each one that checks it sets it to 0 just before sending WM_PAINT;
// erasing during window creation then doesn't count.
int g_erased = 0;

// Paints its client area red through BeginPaint.
LRESULT CALLBACK PaintingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND:
      ++g_erased;
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      FillRect(dc, &ps.rcPaint, red);
      DeleteObject(red);
      EndPaint(h, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

class PaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tarnplat::ResetWindowModel();
    WNDCLASSW wc{};
    wc.lpfnWndProc = PaintingProc;
    wc.hInstance = kInstance;
    wc.lpszClassName = u"RasterPainter";
    ASSERT_NE(RegisterClassW(&wc), 0);
    window_ = CreateWindowExW(0, u"RasterPainter", u"", WS_POPUP | WS_VISIBLE, 0, 0, 8, 6, nullptr, nullptr,
                              kInstance, nullptr);
    ASSERT_NE(window_, nullptr);
    // The negative height puts the top row first in memory, which At relies on.
    BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), 20, -10, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    picture_ = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                nullptr, 0);
    pixels_ = static_cast<DWORD*>(bits);
  }
  void TearDown() override {
    tarn_SetWindowViews(nullptr, nullptr, 0);
    DeleteObject(picture_);
    tarnplat::ResetWindowModel();
    UnregisterClassW(u"RasterPainter", kInstance);
  }
  // Rows are 20 DWORDs without padding, so (11, 3) is element 71. The value reads 0xRRGGBB, the
  // reverse of a COLORREF: blue is 0x0000FF here.
  DWORD At(int x, int y) const { return pixels_[y * 20 + x] & 0xFFFFFF; }

  HWND window_ = nullptr;
  HBITMAP picture_ = nullptr;
  DWORD* pixels_ = nullptr;
};

TEST_F(PaintTest, WindowsPaintTheirPlaceInThePicture) {
  // The window's client area at (10, 2), its drawing kept to 6 x 6 of it.
  const TarnWindowView view{window_, POINT{10, 2}, RECT{10, 2, 16, 8}, SIZE{8, 6}, FALSE};
  ASSERT_TRUE(tarn_SetWindowViews(picture_, &view, 1));
  g_erased = 0;
  SendMessageW(window_, WM_PAINT, 0, 0);
  EXPECT_EQ(g_erased, 1) << "BeginPaint has the background erased first";
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      // The clip's right and bottom are exclusive. The window is 8 wide, so without the clip
      // columns 16 and 17 would turn red too.
      const bool inside = x >= 10 && x < 16 && y >= 2 && y < 8;
      EXPECT_EQ(At(x, y), inside ? 0xFF0000u : 0u) << x << "," << y;
    }
  // GetDC gives the same view: logical (0, 0) is the window's corner.
  HDC dc = GetDC(window_);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  SetPixel(dc, 1, 1, RGB(0, 0, 255));
  // Client (1, 1) plus the corner (10, 2) is the picture's (11, 3).
  EXPECT_EQ(At(11, 3), 0x0000FFu);
  EXPECT_EQ(ReleaseDC(window_, dc), 1);
  EXPECT_TRUE(DeleteObject(picture_) == FALSE) << "the views still use the picture";
}

TEST_F(PaintTest, MirroredWindowsDrawFromTheirRightEdge) {
  const TarnWindowView view{window_, POINT{2, 0}, RECT{2, 0, 10, 6}, SIZE{8, 6}, TRUE};
  ASSERT_TRUE(tarn_SetWindowViews(picture_, &view, 1));
  HDC dc = GetDC(window_);
  EXPECT_EQ(GetLayout(dc), DWORD(LAYOUT_RTL));
  SetPixel(dc, 0, 0, RGB(0, 255, 0));
  // The 8 columns start at 2, so the right edge is column 2 + 8 - 1 = 9.
  EXPECT_EQ(At(9, 0), 0x00FF00u) << "logical 0 is the window's right edge";
  ReleaseDC(window_, dc);
}

TEST_F(PaintTest, WithoutAPictureWindowsDrawIntoBitmapsOfTheirOwn) {
  g_erased = 0;
  SendMessageW(window_, WM_PAINT, 0, 0);
  EXPECT_EQ(g_erased, 1);
  EXPECT_EQ(At(0, 0), 0u) << "no picture is drawn";
  HDC dc = GetDC(window_);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
  const RECT all{0, 0, 8, 6};
  FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
  EXPECT_EQ(GetPixel(dc, 7, 5), tarn_SystemColour(COLOR_WINDOW));
  EXPECT_EQ(GetPixel(dc, 8, 5), CLR_INVALID) << "the bitmap is the client area's size";
  EXPECT_EQ(ReleaseDC(window_, dc), 1);
  // Only device contexts GetDC gave are released.
  HDC memory = CreateCompatibleDC(nullptr);
  EXPECT_EQ(ReleaseDC(window_, memory), 0);
  EXPECT_TRUE(DeleteDC(memory));
  DestroyWindow(window_);
  SetLastError(0);
  // The handle is stale by now, and GetDC must refuse it rather than take it for the screen.
  EXPECT_EQ(GetDC(window_), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

}  // namespace
