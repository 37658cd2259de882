// Pictures of window trees: a PNG that decodes, with the frame's size.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <utility>
#include <cstdint>
#include <cstdio>
#include <string>

#include "data/dialog_ids.h"
#include "message_log.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/snapshot.h"
#include "tarnplat/windows.h"
#include "tarnplat/winuser_gdi.h"

namespace {

using tarn::testing::LoggingDialogProc;
using tarn::testing::WindowModelTest;

struct Decoded {
  bool ok = false;
  png_uint_32 width = 0, height = 0;
  std::vector<png_bytep> rows;
  std::vector<std::vector<png_byte>> data;
};

Decoded ReadPng(const std::string& path) {
  Decoded d;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return d;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_read_info(png, info);
    d.width = png_get_image_width(png, info);
    d.height = png_get_image_height(png, info);
    const auto rowBytes = png_get_rowbytes(png, info);
    d.data.assign(d.height, std::vector<png_byte>(rowBytes));
    for (auto& row : d.data) d.rows.push_back(row.data());
    png_read_image(png, d.rows.data());
    png_read_end(png, nullptr);
    d.ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return d;
}

using SnapshotTest = WindowModelTest;

TEST_F(SnapshotTest, DialogPictureDecodesWithTheFramesSize) {
  HWND dlg = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SAMPLE), nullptr, LoggingDialogProc, 0);
  ASSERT_NE(dlg, nullptr);
  for (const char16_t* s : {u"Letter", u"A4", u"Legal"}) {
    SendDlgItemMessageW(dlg, IDC_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendDlgItemMessageW(dlg, IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  }
  SendDlgItemMessageW(dlg, IDC_COMBO, CB_SETCURSEL, 1, 0);
  SendDlgItemMessageW(dlg, IDC_LIST, LB_SETCURSEL, 2, 0);
  SetDlgItemTextW(dlg, IDC_EDIT, u"3");
  SetDlgItemTextW(dlg, IDC_PASSWORD, u"secret");
  CheckDlgButton(dlg, IDC_CHECK, BST_CHECKED);
  CheckRadioButton(dlg, IDC_RADIO1, IDC_RADIO2, IDC_RADIO1);
  SendDlgItemMessageW(dlg, IDC_SLIDER, TBM_SETPOS, TRUE, 60);
  ShowWindow(dlg, SW_SHOW);

  const std::string path = std::string(TARN_BINARY_DIR) + "/platform/user/sample_dialog.png";
  ASSERT_TRUE(tarnplat::WriteWindowPng(dlg, path));
  const Decoded d = ReadPng(path);
  ASSERT_TRUE(d.ok);
  RECT frame{};
  GetWindowRect(dlg, &frame);
  EXPECT_EQ(d.width, static_cast<png_uint_32>(frame.right - frame.left));
  EXPECT_EQ(d.height, static_cast<png_uint_32>(frame.bottom - frame.top));
  // The edit box is white inside its border; the dialog face is not.
  RECT edit{};
  GetWindowRect(GetDlgItem(dlg, IDC_EDIT), &edit);
  const png_byte* inside = &d.rows[static_cast<std::size_t>(edit.top - frame.top + 2)][(edit.right - frame.left - 3) * 3];
  EXPECT_EQ(inside[0], 255);
  EXPECT_EQ(d.rows[1][3], 240);
  // The picture is the same every time (fixed font, fixed units).
  tarnplat::Picture a, b;
  ASSERT_TRUE(tarnplat::DrawWindow(dlg, &a));
  ASSERT_TRUE(tarnplat::DrawWindow(dlg, &b));
  EXPECT_EQ(a.rgb, b.rgb);
  // Text was drawn: some pixels are dark.
  EXPECT_NE(std::count_if(a.rgb.begin(), a.rgb.end(), [](std::uint8_t v) { return v < 64; }), 0);
}

INT_PTR CALLBACK QuietPage(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

TEST_F(SnapshotTest, PropertySheetPictureHasTheFramesSize) {
  PROPSHEETPAGEW pages[2]{};
  const char16_t* titles[2] = {u"General", u"Paper"};
  for (int i = 0; i < 2; ++i) {
    pages[i].dwSize = sizeof(PROPSHEETPAGEW);
    pages[i].dwFlags = PSP_USETITLE;
    pages[i].hInstance = GetModuleHandleW(nullptr);
    pages[i].pszTemplate = MAKEINTRESOURCEW(IDD_PAGE);
    pages[i].pszTitle = titles[i];
    pages[i].pfnDlgProc = QuietPage;
  }
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  h.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS | PSH_HASHELP;
  h.pszCaption = u"Printer";
  h.nPages = 2;
  h.ppsp = pages;
  HWND frame = reinterpret_cast<HWND>(PropertySheetW(&h));
  ASSERT_TRUE(IsWindow(frame));
  HWND page = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
  SetDlgItemTextW(page, IDC_EDIT, u"Office laser");
  const std::string path = std::string(TARN_BINARY_DIR) + "/platform/user/sample_sheet.png";
  ASSERT_TRUE(tarnplat::WriteWindowPng(frame, path));
  const Decoded d = ReadPng(path);
  ASSERT_TRUE(d.ok);
  RECT r{};
  GetWindowRect(frame, &r);
  EXPECT_EQ(d.width, static_cast<png_uint_32>(r.right - r.left));
  EXPECT_EQ(d.height, static_cast<png_uint_32>(r.bottom - r.top));
  // Every button lies inside the frame, however narrow the pages.
  for (int id : {IDOK, IDCANCEL, IDC_PS_APPLYNOW, IDHELP}) {
    RECT b{};
    ASSERT_TRUE(GetWindowRect(GetDlgItem(frame, id), &b)) << id;
    EXPECT_GE(b.left, r.left) << id;
    EXPECT_LE(b.right, r.right) << id;
  }
  DestroyWindow(frame);
}

TEST_F(SnapshotTest, NoWindowOrNoFileFails) {
  tarnplat::Picture p;
  EXPECT_FALSE(tarnplat::DrawWindow(nullptr, &p));
  HWND dlg = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SAMPLE), nullptr, LoggingDialogProc, 0);
  EXPECT_FALSE(tarnplat::WriteWindowPng(dlg, "/nonexistent-dir/x.png"));
}

LRESULT CALLBACK PlainProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(h, msg, wp, lp); }

TEST_F(SnapshotTest, RightToLeftWindowsPlaceTheirChildrenFromTheRight) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = u"SnapshotPlain";
  ASSERT_NE(RegisterClassW(&wc), 0);
  struct Case {
    DWORD exStyle;
    int whiteX;  // inside the edit box
    int faceX;   // on the bare window
  };
  for (const Case& c : {Case{0, 25, 175}, Case{WS_EX_LAYOUTRTL, 175, 25}}) {
    HWND top = CreateWindowExW(c.exStyle, u"SnapshotPlain", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 40, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(CreateWindowExW(0, WC_EDITW, u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, top, nullptr, nullptr, nullptr),
              nullptr);
    // A check box across the lower half: its white box at the start of its reading order.
    HWND check = CreateWindowExW(0, WC_BUTTONW, u"", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 22, 200, 16, top,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(check, nullptr);
    tarnplat::Picture p;
    ASSERT_TRUE(tarnplat::DrawWindow(top, &p));
    ASSERT_EQ(p.width, 200);
    const auto at = [&](int x, int y) { return p.rgb[(static_cast<std::size_t>(y) * 200 + static_cast<std::size_t>(x)) * 3]; };
    EXPECT_EQ(at(c.whiteX, 10), 255) << c.exStyle;
    EXPECT_NE(at(c.faceX, 10), 255) << c.exStyle;
    const int boxX = c.exStyle ? 200 - 6 : 6;
    EXPECT_EQ(at(boxX, 30), 255) << c.exStyle;
    EXPECT_NE(at(200 - boxX, 30), 255) << c.exStyle;
    DestroyWindow(top);
  }
  UnregisterClassW(u"SnapshotPlain", nullptr);
}

// A radio button is drawn round, a check box square: the corner of the
// radio's box shows the window's face where the check box has its frame
// and white inside; both show their mark at the centre when chosen.
TEST_F(SnapshotTest, RadioButtonsAreRoundAndCheckBoxesSquare) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = u"SnapshotRound";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND top = CreateWindowExW(0, u"SnapshotRound", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 40, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  HWND check = CreateWindowExW(0, WC_BUTTONW, u"", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 0, 200, 16, top,
                               nullptr, nullptr, nullptr);
  HWND radio = CreateWindowExW(0, WC_BUTTONW, u"", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 20, 200, 16, top,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(check, nullptr);
  ASSERT_NE(radio, nullptr);
  SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(radio, BM_SETCHECK, BST_CHECKED, 0);
  tarnplat::Picture p;
  ASSERT_TRUE(tarnplat::DrawWindow(top, &p));
  ASSERT_EQ(p.width, 200);
  const auto at = [&](int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * 200 + static_cast<std::size_t>(x)) * 3;
    return std::array<std::uint8_t, 3>{p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]};
  };
  const std::array<std::uint8_t, 3> white{255, 255, 255};
  const std::array<std::uint8_t, 3> face = at(199, 38);  // the bare window
  // The boxes are 12 pixels, centred on their button's middle row.
  const int checkTop = 8 - 6, radioTop = 28 - 6;
  EXPECT_NE(at(0, checkTop), face) << "the check box's corner is its frame";
  EXPECT_EQ(at(1, checkTop + 1), white);
  EXPECT_EQ(at(0, radioTop), face) << "the radio button's corner lies outside its ring";
  EXPECT_EQ(at(1, radioTop + 1), face);
  EXPECT_NE(at(6, radioTop), face) << "the ring's top";
  EXPECT_EQ(at(6, radioTop + 2), white) << "inside the ring";
  EXPECT_LT(at(6, checkTop + 6)[0], 128) << "the check box's mark";
  EXPECT_LT(at(6, radioTop + 6)[0], 128) << "the radio button's dot";
  DestroyWindow(top);
  UnregisterClassW(u"SnapshotRound", nullptr);
}

// A right-to-left sheet (its tab strip inherits the layout) starts its tabs
// at the right: the current tab's white face is at the other end.
TEST_F(SnapshotTest, RightToLeftSheetStartsItsTabsAtTheRight) {
  for (const DWORD flags : {DWORD{0}, DWORD{PSH_RTLREADING}}) {
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_USETITLE;
    page.hInstance = GetModuleHandleW(nullptr);
    page.pszTemplate = MAKEINTRESOURCEW(IDD_PAGE);
    page.pszTitle = u"General";
    page.pfnDlgProc = QuietPage;
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS | flags;
    h.pszCaption = u"Printer";
    h.nPages = 1;
    h.ppsp = &page;
    HWND frame = reinterpret_cast<HWND>(PropertySheetW(&h));
    ASSERT_TRUE(IsWindow(frame));
    HWND tab = nullptr;
    for (HWND c = GetWindow(frame, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      WCHAR cls[64] = {};
      GetClassNameW(c, cls, 64);
      if (std::u16string(cls) == WC_TABCONTROLW) tab = c;
    }
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ((GetWindowLongW(tab, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, flags != 0);
    RECT fr{}, tr{};
    GetWindowRect(frame, &fr);
    GetWindowRect(tab, &tr);
    if (flags) {
      ASSERT_TRUE(tarnplat::WriteWindowPng(frame, std::string(TARN_BINARY_DIR) + "/platform/user/sample_sheet_rtl.png"));
    }
    tarnplat::Picture p;
    ASSERT_TRUE(tarnplat::DrawWindow(frame, &p));
    const auto at = [&](LONG x, LONG y) {
      return p.rgb[(static_cast<std::size_t>(y - fr.top) * static_cast<std::size_t>(p.width) +
                    static_cast<std::size_t>(x - fr.left)) * 3];
    };
    // The strip sits in the middle of the frame, so mirroring keeps its place.
    const LONG y = tr.top + 5;
    EXPECT_EQ(at(flags ? tr.right - 5 : tr.left + 4, y), 255) << flags;
    EXPECT_NE(at(flags ? tr.left + 4 : tr.right - 5, y), 255) << flags;
    DestroyWindow(frame);
  }
}

// An icon static shows its icon; the pixels its mask lets through show the
// window below.
TEST_F(SnapshotTest, IconStaticsShowTheirIcon) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = u"SnapshotIconHost";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND top = CreateWindowExW(0, u"SnapshotIconHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, 60, 40, nullptr, nullptr,
                             nullptr, nullptr);
  HWND picture = CreateWindowExW(0, WC_STATICW, u"", WS_CHILD | WS_VISIBLE | SS_ICON, 10, 10, 32, 32, top, nullptr,
                                 nullptr, nullptr);
  ASSERT_NE(picture, nullptr);
  // 2 by 1: a red pixel, then one the mask lets through.
  const BYTE mask[2] = {0x40, 0x00};
  const BYTE colour[8] = {0, 0, 255, 0, 0, 255, 0, 0};
  HICON icon = CreateIcon(nullptr, 2, 1, 1, 32, mask, colour);
  ASSERT_NE(icon, nullptr);
  SendMessageW(picture, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  tarnplat::Picture p;
  ASSERT_TRUE(tarnplat::DrawWindow(top, &p));
  const auto at = [&](int x, int y) { return &p.rgb[(static_cast<std::size_t>(y) * 60 + static_cast<std::size_t>(x)) * 3]; };
  EXPECT_EQ(at(10, 10)[0], 255);
  EXPECT_EQ(at(10, 10)[1], 0);
  EXPECT_EQ(at(11, 10)[1], at(20, 20)[1]);  // as the window around it
  DestroyWindow(top);
  DestroyIcon(icon);
  UnregisterClassW(u"SnapshotIconHost", nullptr);
}

// A host whose own painting and answers the picture shows: it paints its
// client area with a pattern of its own (WM_PAINT through BeginPaint), gives
// its statics a yellow background and blue text (WM_CTLCOLORSTATIC) and
// draws its owner-drawn buttons green (WM_DRAWITEM).
HBRUSH g_yellow = nullptr;
LRESULT CALLBACK PaintingHostProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      const RECT corner{0, 0, 4, 4};
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      FillRect(dc, &corner, red);
      DeleteObject(red);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_CTLCOLORSTATIC:
      SetTextColor(reinterpret_cast<HDC>(wp), RGB(0, 0, 255));
      return reinterpret_cast<LRESULT>(g_yellow);
    case WM_DRAWITEM: {
      const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
      FillRect(dis->hDC, &dis->rcItem, green);
      DeleteObject(green);
      return TRUE;
    }
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

TEST_F(SnapshotTest, WindowsOwnPaintingShowsInThePicture) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PaintingHostProc;
  wc.lpszClassName = u"SnapshotPainter";
  ASSERT_NE(RegisterClassW(&wc), 0);
  g_yellow = CreateSolidBrush(RGB(255, 255, 0));
  for (DWORD exStyle : {DWORD(0), DWORD(WS_EX_LAYOUTRTL)}) {
    SCOPED_TRACE(exStyle);
    HWND top = CreateWindowExW(exStyle, u"SnapshotPainter", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 60, nullptr,
                               nullptr, nullptr, nullptr);
    HWND label = CreateWindowExW(0, WC_STATICW, u"Label", WS_CHILD | WS_VISIBLE | SS_LEFT, 10, 10, 40, 14, top,
                                 nullptr, nullptr, nullptr);
    HWND owner = CreateWindowExW(0, WC_BUTTONW, u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 60, 30, 20, 10, top,
                                 reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(owner, nullptr);
    tarnplat::Picture p;
    ASSERT_TRUE(tarnplat::DrawWindow(top, &p));
    const auto at = [&](int x, int y) {
      const std::uint8_t* px = &p.rgb[(static_cast<std::size_t>(y) * 100 + static_cast<std::size_t>(x)) * 3];
      return RGB(px[0], px[1], px[2]);
    };
    const bool mirrored = exStyle != 0;
    // The window's own corner: its logical (0, 0), the right edge when mirrored.
    EXPECT_EQ(at(mirrored ? 99 : 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(at(mirrored ? 0 : 99, 0), RGB(240, 240, 240));
    // The static's background from its parent's brush, its text in blue.
    const int labelLeft = mirrored ? 100 - 10 - 40 : 10;
    EXPECT_EQ(at(labelLeft + 39, 23), RGB(255, 255, 0));
    bool blue = false;
    for (int y = 10; y < 24; ++y)
      for (int x = labelLeft; x < labelLeft + 40; ++x) blue = blue || at(x, y) == RGB(0, 0, 255);
    EXPECT_TRUE(blue) << "the text colour the parent set";
    // The owner-drawn button as its parent drew it.
    const int ownerLeft = mirrored ? 100 - 60 - 20 : 60;
    EXPECT_EQ(at(ownerLeft, 30), RGB(0, 200, 0));
    EXPECT_EQ(at(ownerLeft + 19, 39), RGB(0, 200, 0));
    EXPECT_EQ(at(ownerLeft + 20, 39), RGB(240, 240, 240));
    DestroyWindow(top);
  }
  DeleteObject(g_yellow);
  UnregisterClassW(u"SnapshotPainter", nullptr);
}

TEST_F(SnapshotTest, BitmapStaticsShowTheirBitmap) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = u"SnapshotBitmapHost";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND top = CreateWindowExW(0, u"SnapshotBitmapHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr,
                             nullptr, nullptr);
  HWND plain = CreateWindowExW(0, WC_STATICW, u"", WS_CHILD | WS_VISIBLE | SS_BITMAP, 2, 2, 10, 10, top, nullptr,
                               nullptr, nullptr);
  HWND centred = CreateWindowExW(0, WC_STATICW, u"", WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_CENTERIMAGE, 20, 2, 10,
                                 10, top, nullptr, nullptr, nullptr);
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 2, 2);
  ReleaseDC(nullptr, screen);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  PatBlt(dc, 0, 0, 2, 2, BLACKNESS);
  SelectObject(dc, old);
  DeleteDC(dc);
  for (HWND s : {plain, centred}) SendMessageW(s, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
  tarnplat::Picture p;
  ASSERT_TRUE(tarnplat::DrawWindow(top, &p));
  const auto black = [&](int x, int y) {
    const std::uint8_t* px = &p.rgb[(static_cast<std::size_t>(y) * 40 + static_cast<std::size_t>(x)) * 3];
    return px[0] == 0 && px[1] == 0 && px[2] == 0;
  };
  EXPECT_TRUE(black(2, 2));
  EXPECT_TRUE(black(3, 3));
  EXPECT_FALSE(black(4, 4));
  EXPECT_FALSE(black(20, 2));
  EXPECT_TRUE(black(24, 6)) << "centred in the static";
  DestroyWindow(top);
  DeleteObject(bitmap);
  UnregisterClassW(u"SnapshotBitmapHost", nullptr);
}

// Owner-drawn lists and combo boxes: their parent draws each item shown,
// selected ones blue, others by their item data's colour; a dialog-like
// host answers WM_CTLCOLORDLG for its own background.
std::vector<UINT> g_drawn;
HBRUSH g_background = nullptr;
LRESULT CALLBACK ItemDrawingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DRAWITEM) {
    const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
    g_drawn.push_back(dis->CtlType * 100 + dis->itemID);
    HBRUSH brush = CreateSolidBrush((dis->itemState & ODS_SELECTED) ? RGB(0, 0, 255) : static_cast<COLORREF>(dis->itemData));
    FillRect(dis->hDC, &dis->rcItem, brush);
    DeleteObject(brush);
    return TRUE;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

TEST_F(SnapshotTest, OwnerDrawnListsAreDrawnByTheirParent) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ItemDrawingProc;
  wc.lpszClassName = u"SnapshotItemHost";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND top = CreateWindowExW(0, u"SnapshotItemHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, 120, 80, nullptr, nullptr,
                             nullptr, nullptr);
  HWND list = CreateWindowExW(0, WC_LISTBOXW, u"", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 0, 0,
                              60, 40, top, reinterpret_cast<HMENU>(5), nullptr, nullptr);
  HWND combo = CreateWindowExW(0, WC_COMBOBOXW, u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED |
                               CBS_HASSTRINGS, 60, 0, 60, 60, top, reinterpret_cast<HMENU>(6), nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(combo, nullptr);
  for (const char16_t* text : {u"one", u"two", u"three"}) {
    const LRESULT i = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(RGB(255, 0, 0)));
    const LRESULT j = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(j), static_cast<LPARAM>(RGB(0, 160, 0)));
  }
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  SendMessageW(combo, CB_SETCURSEL, 2, 0);
  g_drawn.clear();
  tarnplat::Picture p;
  ASSERT_TRUE(tarnplat::DrawWindow(top, &p));
  // Every row that starts inside the list (16 pixels each, inside its
  // border) is drawn, and the combo box's closed box shows its selection.
  EXPECT_EQ(g_drawn, (std::vector<UINT>{ODT_LISTBOX * 100 + 0, ODT_LISTBOX * 100 + 1, ODT_LISTBOX * 100 + 2,
                                          ODT_COMBOBOX * 100 + 2}));
  const auto at = [&](int x, int y) {
    const std::uint8_t* px = &p.rgb[(static_cast<std::size_t>(y) * 120 + static_cast<std::size_t>(x)) * 3];
    return RGB(px[0], px[1], px[2]);
  };
  EXPECT_EQ(at(5, 5), RGB(255, 0, 0));
  EXPECT_EQ(at(5, 20), RGB(0, 0, 255)) << "the selected row";
  EXPECT_EQ(at(70, 8), RGB(0, 160, 0)) << "the combo box's item";
  DestroyWindow(top);
  UnregisterClassW(u"SnapshotItemHost", nullptr);
}

// Dialog units are the window text's own, as Windows measures a dialog's
// font (the 52 letters' width over 26, plus one, halved; its height), so a
// text laid out for so many units takes the room the windows draw it in.
TEST_F(SnapshotTest, DialogUnitsAreTheWindowFontsOwn) {
  HDC dc = GetDC(nullptr);
  ASSERT_NE(dc, nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  constexpr char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc, kLetters, 52, &size));
  TEXTMETRICW metrics{};
  ASSERT_TRUE(GetTextMetricsW(dc, &metrics));
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  const LONG units = GetDialogBaseUnits();
  EXPECT_EQ(LOWORD(units), (size.cx / 26 + 1) / 2);
  EXPECT_EQ(HIWORD(units), metrics.tmHeight);
}

TEST_F(SnapshotTest, TallStaticsBreakTheirTextIntoLines) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"SnapshotLineHost";
  ASSERT_NE(RegisterClassW(&wc), 0);
  constexpr int kWidth = 200;
  HWND top = CreateWindowExW(0, u"SnapshotLineHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, 120, nullptr, nullptr,
                             nullptr, nullptr);
  // A line feed, and a text wider than its box, in boxes of four lines; a
  // one-line box keeps its text on one line.
  HWND fed = CreateWindowExW(0, WC_STATICW, u"First\nSecond", WS_CHILD | WS_VISIBLE, 0, 0, kWidth, 60, top, nullptr,
                             nullptr, nullptr);
  HWND wide = CreateWindowExW(0, WC_STATICW, u"Word word word word word word word word word word word word", WS_CHILD |
                              WS_VISIBLE, 0, 60, kWidth, 60, top, nullptr, nullptr, nullptr);
  ASSERT_NE(fed, nullptr);
  ASSERT_NE(wide, nullptr);
  tarnplat::Picture p;
  ASSERT_TRUE(tarnplat::DrawWindow(top, &p));
  // The rows with dark pixels, as bands of consecutive rows.
  const auto bands = [&](int from, int to) {
    int n = 0;
    bool inside = false;
    for (int y = from; y < to; ++y) {
      bool dark = false;
      for (int x = 0; x < kWidth && !dark; ++x) {
        const std::uint8_t* px = &p.rgb[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3];
        dark = px[0] < 128 && px[1] < 128 && px[2] < 128;
      }
      if (dark && !inside) ++n;
      inside = dark;
    }
    return n;
  };
  EXPECT_EQ(bands(0, 60), 2);
  EXPECT_GE(bands(60, 120), 2);
  DestroyWindow(top);
  UnregisterClassW(u"SnapshotLineHost", nullptr);
}

// A multi-line edit shows its text from its top, as a one-line edit
// centres its line.
TEST_F(SnapshotTest, AMultiLineEditsTextStartsAtItsTop) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"SnapshotEditHost";
  ASSERT_NE(RegisterClassW(&wc), 0);
  constexpr int kWidth = 200, kHeight = 90;
  HWND top = CreateWindowExW(0, u"SnapshotEditHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                             nullptr, nullptr, nullptr);
  HWND edit = CreateWindowExW(0, WC_EDITW, u"Comment", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, kWidth, kHeight,
                              top, nullptr, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  tarnplat::Picture p;
  ASSERT_TRUE(tarnplat::DrawWindow(top, &p));
  // The first and last rows with text (dark pixels inside the frame).
  int first = -1, last = -1;
  for (int y = 1; y < kHeight - 1; ++y)
    for (int x = 2; x < kWidth - 2; ++x) {
      const std::uint8_t* px = &p.rgb[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3];
      if (px[0] < 128 && px[1] < 128 && px[2] < 128) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  const int line = tarnplat::PictureLineHeight();
  ASSERT_GT(line, 0);
  EXPECT_GE(first, 0);
  EXPECT_LT(last, 2 + line + 2) << "the text is not on the top line";
  DestroyWindow(top);
  UnregisterClassW(u"SnapshotEditHost", nullptr);
}

TEST_F(SnapshotTest, ListsWithTabStopsStartEachPartAtItsStop) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"SnapshotTabHost";
  ASSERT_NE(RegisterClassW(&wc), 0);
  constexpr int kWidth = 300;
  HWND top = CreateWindowExW(0, u"SnapshotTabHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, 60, nullptr, nullptr,
                             nullptr, nullptr);
  HWND tabbed = CreateWindowExW(0, WC_LISTBOXW, u"", WS_CHILD | WS_VISIBLE | LBS_USETABSTOPS, 0, 0, kWidth, 30, top,
                                reinterpret_cast<HMENU>(5), nullptr, nullptr);
  HWND plain = CreateWindowExW(0, WC_LISTBOXW, u"", WS_CHILD | WS_VISIBLE, 0, 30, kWidth, 30, top,
                               reinterpret_cast<HMENU>(6), nullptr, nullptr);
  ASSERT_NE(tabbed, nullptr);
  ASSERT_NE(plain, nullptr);
  const int stop[] = {120};  // dialog units
  SendMessageW(tabbed, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(stop));
  for (HWND list : {tabbed, plain}) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A\tB"));
  int pixels = 0;
  SendMessageW(tabbed, TARN_LB_GETTABSTOPS, 1, reinterpret_cast<LPARAM>(&pixels));
  ASSERT_GT(pixels, 40);
  ASSERT_LT(pixels + 20, kWidth);
  tarnplat::Picture p;
  ASSERT_TRUE(tarnplat::DrawWindow(top, &p));
  // Dark pixels of a row between two columns.
  const auto inked = [&](int top, int from, int to) {
    int n = 0;
    for (int y = top + 2; y < top + 16; ++y)
      for (int x = from; x < to; ++x) {
        const std::uint8_t* px = &p.rgb[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3];
        if (px[0] < 128 && px[1] < 128 && px[2] < 128) ++n;
      }
    return n;
  };
  // The tabbed list: "A" at the left, nothing up to the stop, "B" at it.
  EXPECT_GT(inked(0, 2, 14), 0);
  EXPECT_EQ(inked(0, 30, pixels - 2), 0);
  EXPECT_GT(inked(0, pixels, pixels + 14), 0);
  // Without the style the tab is a character: the text stays together.
  EXPECT_GT(inked(30, 2, 14), 0);
  EXPECT_EQ(inked(30, pixels - 10, pixels + 20), 0);
  DestroyWindow(top);
  UnregisterClassW(u"SnapshotTabHost", nullptr);
}

// How many dark (text) pixels a part of a picture holds.
int DarkPixels(const tarnplat::Picture& p, RECT r) {
  int n = 0;
  for (LONG y = std::max<LONG>(0, r.top); y < std::min<LONG>(p.height, r.bottom); ++y)
    for (LONG x = std::max<LONG>(0, r.left); x < std::min<LONG>(p.width, r.right); ++x) {
      const std::uint8_t* px =
          &p.rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)) * 3];
      if (px[0] < 128 && px[1] < 128 && px[2] < 128) ++n;
    }
  return n;
}

// A part wider than its column does not run into the next one: the text
// after the tab starts at the first stop past it, as TabbedTextOut places
// it.
TEST_F(SnapshotTest, ATextWiderThanItsColumnPushesTheNextPartToTheNextStop) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"SnapshotWideTabHost";
  ASSERT_NE(RegisterClassW(&wc), 0);
  constexpr int kWidth = 300;
  HWND top = CreateWindowExW(0, u"SnapshotWideTabHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, 30, nullptr,
                             nullptr, nullptr, nullptr);
  HWND list = CreateWindowExW(0, WC_LISTBOXW, u"", WS_CHILD | WS_VISIBLE | LBS_USETABSTOPS, 0, 0, kWidth, 30, top,
                              reinterpret_cast<HMENU>(5), nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  const int stops[] = {16, 120};  // dialog units
  SendMessageW(list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops));
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"WWWWW\tB"));
  int pixels[2] = {};
  ASSERT_EQ(SendMessageW(list, TARN_LB_GETTABSTOPS, 2, reinterpret_cast<LPARAM>(pixels)), 2);
  ASSERT_LT(pixels[1] + 20, kWidth);
  tarnplat::Picture p;
  ASSERT_TRUE(tarnplat::DrawWindow(top, &p));
  const auto inked = [&](LONG from, LONG to) { return DarkPixels(p, RECT{from, 2, to, 16}); };
  // The first part reaches past the first stop ...
  ASSERT_GT(inked(pixels[0] + 2, pixels[0] + 8), 0);
  // ... so "B" stands at the second stop, with nothing between.
  EXPECT_EQ(inked(80, pixels[1] - 1), 0);
  EXPECT_GT(inked(pixels[1], pixels[1] + 14), 0);
  DestroyWindow(top);
  UnregisterClassW(u"SnapshotWideTabHost", nullptr);
}

// A list box shows whole rows only, as Windows shows it, unless it asks for
// LBS_NOINTEGRALHEIGHT: then its last row shows as far as the frame lets
// it.
TEST_F(SnapshotTest, AListShowsWholeRowsUnlessItAsksForNoIntegralHeight) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"SnapshotRowsHost";
  ASSERT_NE(RegisterClassW(&wc), 0);
  constexpr int kWidth = 200, kHeight = 60;  // room for three rows and most of a fourth
  HWND top = CreateWindowExW(0, u"SnapshotRowsHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, 2 * kWidth, kHeight, nullptr,
                             nullptr, nullptr, nullptr);
  HWND whole = CreateWindowExW(0, WC_LISTBOXW, u"", WS_CHILD | WS_VISIBLE, 0, 0, kWidth, kHeight, top,
                               reinterpret_cast<HMENU>(5), nullptr, nullptr);
  HWND cut = CreateWindowExW(0, WC_LISTBOXW, u"", WS_CHILD | WS_VISIBLE | LBS_NOINTEGRALHEIGHT, kWidth, 0, kWidth,
                             kHeight, top, reinterpret_cast<HMENU>(6), nullptr, nullptr);
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(cut, nullptr);
  for (HWND list : {whole, cut})
    for (const char16_t* entry : {u"Hxy", u"Hxy", u"Hxy", u"Hxy", u"Hxy"})
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
  tarnplat::Picture p;
  ASSERT_TRUE(tarnplat::DrawWindow(top, &p));
  const auto inked = [&](LONG left, LONG from, LONG to) { return DarkPixels(p, RECT{left + 2, from, left + 40, to}); };
  constexpr int kRow = 16, kFourthRow = 1 + 3 * kRow;
  EXPECT_GT(inked(0, 1, kFourthRow), 0);
  EXPECT_EQ(inked(0, kFourthRow, kHeight - 1), 0) << "no row cut in half";
  EXPECT_GT(inked(kWidth, kFourthRow, kHeight - 1), 0) << "the fourth row, as far as it shows";
  DestroyWindow(top);
  UnregisterClassW(u"SnapshotRowsHost", nullptr);
}

// A list with more entries than rows shows a scroll bar inside its right
// edge (arrows at both ends, the thumb as long and as far down as the rows
// shown are of all entries), and its rows stop short of it; a list whose
// entries all show, and one without WS_VSCROLL, show none. Owner-drawn rows
// are narrowed alike.
TEST_F(SnapshotTest, AListWithMoreEntriesThanRowsShowsAScrollBar) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"SnapshotBarHost";
  ASSERT_NE(RegisterClassW(&wc), 0);
  constexpr int kWidth = 100, kHeight = 4 * 16 + 2;  // four rows inside the border
  struct Case {
    const char* what;
    DWORD style;
    int entries;
    bool bar;
  };
  const Case cases[] = {{"eight entries, four rows", WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 8, true},
                        {"four entries, four rows", WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 4, false},
                        {"no WS_VSCROLL", LBS_NOINTEGRALHEIGHT, 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND top = CreateWindowExW(0, u"SnapshotBarHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                               nullptr, nullptr, nullptr);
    HWND list = CreateWindowExW(0, WC_LISTBOXW, u"", WS_CHILD | WS_VISIBLE | c.style, 0, 0, kWidth, kHeight, top,
                                reinterpret_cast<HMENU>(5), nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    // Entries as wide as the list: what shows of them right of the rows is
    // the bar's.
    for (int i = 0; i < c.entries; ++i)
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"MMMMMMMMMMMMMMMMMMMMMMMM"));
    const auto column = [&](const tarnplat::Picture& p, LONG x) {
      std::vector<COLORREF> out;
      for (LONG y = 1; y < kHeight - 1; ++y) {
        const std::uint8_t* px = &p.rgb[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3];
        out.push_back(RGB(px[0], px[1], px[2]));
      }
      return out;
    };
    // The thumb's rows in the bar's middle column: the first and last of
    // the track's grey.
    const auto thumb = [&](const tarnplat::Picture& p) {
      const std::vector<COLORREF> col = column(p, kWidth - 1 - 8);
      int first = -1, last = -1;
      for (int y = 16; y < static_cast<int>(col.size()) - 16; ++y)
        if (col[static_cast<std::size_t>(y)] == RGB(160, 160, 160)) {
          if (first < 0) first = y;
          last = y;
        }
      return std::make_pair(first, last);
    };
    tarnplat::Picture p;
    ASSERT_TRUE(tarnplat::DrawWindow(top, &p));
    const int barInk = DarkPixels(p, RECT{kWidth - 17, 1, kWidth - 1, kHeight - 1});
    if (!c.bar) {
      EXPECT_GT(barInk, 0) << "the entries run to the right edge";
      EXPECT_EQ(thumb(p).first, -1);
      DestroyWindow(top);
      continue;
    }
    EXPECT_GT(DarkPixels(p, RECT{kWidth - 17, 1, kWidth - 1, 17}), 0) << "the up arrow";
    EXPECT_GT(DarkPixels(p, RECT{kWidth - 17, kHeight - 17, kWidth - 1, kHeight - 1}), 0) << "the down arrow";
    EXPECT_EQ(DarkPixels(p, RECT{kWidth - 17, 18, kWidth - 1, kHeight - 18}), 0) << "no entry text on the track";
    EXPECT_GT(DarkPixels(p, RECT{2, 1, kWidth - 18, 17}), 0) << "the first entry";
    // Four of eight rows from the top: the thumb fills the track's upper half.
    const auto [first, last] = thumb(p);
    const int track = kHeight - 2 - 2 * 16;
    EXPECT_EQ(first, 16);
    EXPECT_NEAR(last - first + 1, track / 2, 1);
    // Scrolled to the end, the thumb sits at the bottom of the track.
    SendMessageW(list, WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 4);
    ASSERT_TRUE(tarnplat::DrawWindow(top, &p));
    const auto [first2, last2] = thumb(p);
    EXPECT_NEAR(first2, 16 + track / 2, 1);
    EXPECT_EQ(last2, 16 + track - 1);
    DestroyWindow(top);
  }
  UnregisterClassW(u"SnapshotBarHost", nullptr);
}

INT_PTR CALLBACK ColouredDialogProc(HWND, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_CTLCOLORDLG) return reinterpret_cast<INT_PTR>(g_background);
  return FALSE;
}

TEST_F(SnapshotTest, DialogsAnswerTheirOwnBackground) {
  g_background = CreateSolidBrush(RGB(10, 20, 30));
  HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SAMPLE), nullptr,
                                   ColouredDialogProc, 0);
  ASSERT_NE(dialog, nullptr);
  tarnplat::Picture p;
  ASSERT_TRUE(tarnplat::DrawWindow(dialog, &p));
  // The background shows wherever no control covers it.
  std::size_t coloured = 0;
  for (std::size_t i = 0; i + 2 < p.rgb.size(); i += 3)
    if (p.rgb[i] == 10 && p.rgb[i + 1] == 20 && p.rgb[i + 2] == 30) ++coloured;
  EXPECT_GT(coloured, p.rgb.size() / 3 / 4);
  DestroyWindow(dialog);
  DeleteObject(g_background);
}

}  // namespace
