// The window model's drawing where GDI is at hand: the dialog font in
// owner-drawn entries, picture statics sized to their image, and tree views
// in window pictures, read back a pixel at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/dialog_ids.h"
#include "message_log.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/snapshot.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/windows.h"
#include "tarnplat/winuser_gdi.h"

namespace {

using tarn::testing::WindowModelTest;
using DrawingTest = WindowModelTest;

// What the dialog saw of each WM_DRAWITEM: the font selected in the
// device context and its line height. It writes the entry's text in black.
struct SeenDrawing {
  HGDIOBJ font;
  LONG height;
};
std::vector<SeenDrawing> g_seen;
INT_PTR CALLBACK EntryDrawingProc(HWND h, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg != WM_DRAWITEM) return FALSE;
  const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
  TEXTMETRICW tm{};
  GetTextMetricsW(dis->hDC, &tm);
  g_seen.push_back(SeenDrawing{GetCurrentObject(dis->hDC, OBJ_FONT), tm.tmHeight});
  FillRect(dis->hDC, &dis->rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetTextColor(dis->hDC, RGB(0, 0, 0));
  SetBkMode(dis->hDC, TRANSPARENT);
  TextOutW(dis->hDC, dis->rcItem.left + 2, dis->rcItem.top, u"Eco print", 9);
  SetWindowLongPtrW(h, DWLP_MSGRESULT, TRUE);
  return TRUE;
}

// Rows of the picture inside `r` (picture coordinates) that hold dark pixels.
int InkedRows(const tarnplat::Picture& p, RECT r) {
  int rows = 0;
  for (LONG y = r.top; y < r.bottom; ++y) {
    bool inked = false;
    for (LONG x = r.left; x < r.right && !inked; ++x) {
      const std::uint8_t* px = &p.rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                                       static_cast<std::size_t>(x)) * 3];
      inked = px[0] < 96 && px[1] < 96 && px[2] < 96;
    }
    rows += inked ? 1 : 0;
  }
  return rows;
}

RECT PlaceIn(HWND parent, HWND child) {
  RECT r{};
  GetClientRect(child, &r);
  MapWindowPoints(child, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

TEST_F(DrawingTest, OwnerDrawnEntriesAreDrawnInTheDialogsFont) {
  HWND dlg = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_DRAWN), nullptr, EntryDrawingProc, 0);
  ASSERT_NE(dlg, nullptr);
  HWND list = GetDlgItem(dlg, IDC_LIST), combo = GetDlgItem(dlg, IDC_COMBO);
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Eco print"));
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Eco print"));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  ShowWindow(dlg, SW_SHOW);
  // The dialog's font is a real font: GDI's stock GUI font, the screen's
  // face at the size windows write.
  const auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(dlg, WM_GETFONT, 0, 0));
  EXPECT_EQ(font, GetStockObject(DEFAULT_GUI_FONT));
  LOGFONTW lf{};
  ASSERT_EQ(GetObjectW(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -TARN_SCREEN_TEXT_PIXELS);
  EXPECT_EQ(std::u16string(lf.lfFaceName), std::u16string(TARN_SCREEN_FONT_FAMILY));

  // In a picture: every entry drawn with it selected, and its text no taller
  // than the dialog's text.
  g_seen.clear();
  tarnplat::Picture p;
  ASSERT_TRUE(tarnplat::DrawWindow(dlg, &p));
  ASSERT_EQ(g_seen.size(), 2u) << "the list's entry and the combo box's";
  for (const SeenDrawing& s : g_seen) {
    EXPECT_EQ(s.font, font);
    EXPECT_GE(s.height, TARN_SCREEN_TEXT_PIXELS);
    EXPECT_LE(s.height, TARN_SCREEN_TEXT_PIXELS * 3 / 2);
  }
  RECT entry = PlaceIn(dlg, list);
  entry.bottom = entry.top + 16;
  const int inked = InkedRows(p, entry);
  EXPECT_GT(inked, 4);
  EXPECT_LE(inked, TARN_SCREEN_TEXT_PIXELS) << "text in the dialog's size, not a larger face";

  // The list's own painting selects it too, and gives the device context
  // back with the font it had.
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 100, 40);
  ReleaseDC(nullptr, screen);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  const HGDIOBJ before = GetCurrentObject(dc, OBJ_FONT);
  g_seen.clear();
  SendMessageW(list, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].font, font);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), before);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  DestroyWindow(dlg);
}

LRESULT CALLBACK DrawingPlainProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(h, msg, wp, lp); }

TEST_F(DrawingTest, PictureStaticsTakeTheirImagesSize) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DrawingPlainProc;
  wc.lpszClassName = u"DrawingStaticHost";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND top = CreateWindowExW(0, u"DrawingStaticHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 5, 3);
  ReleaseDC(nullptr, screen);
  const BYTE mask[4] = {0, 0, 0, 0};
  const BYTE colour[32] = {};
  HICON icon = CreateIcon(nullptr, 4, 2, 1, 32, mask, colour);
  ASSERT_NE(icon, nullptr);
  struct Case {
    const char* what;
    DWORD style;
    UINT message;
    HANDLE image;
    SIZE size;
  };
  const Case cases[] = {
      {"a bitmap static takes the bitmap's size", SS_BITMAP, STM_SETIMAGE, bitmap, {5, 3}},
      {"an icon static the icon's", SS_ICON, STM_SETICON, icon, {4, 2}},
      {"one that centres its image keeps its own", SS_BITMAP | SS_CENTERIMAGE, STM_SETIMAGE, bitmap, {20, 20}},
      {"one that sizes its image to itself too", SS_BITMAP | SS_REALSIZECONTROL, STM_SETIMAGE, bitmap, {20, 20}},
      {"a text static is no picture", SS_LEFT, STM_SETIMAGE, bitmap, {20, 20}},
  };
  for (const Case& c : cases) {
    HWND s = CreateWindowExW(0, WC_STATICW, u"", WS_CHILD | WS_VISIBLE | c.style, 10, 12, 20, 20, top, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(s, nullptr);
    if (c.message == STM_SETICON)
      SendMessageW(s, STM_SETICON, reinterpret_cast<WPARAM>(c.image), 0);
    else
      SendMessageW(s, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(c.image));
    const RECT r = PlaceIn(top, s);
    EXPECT_EQ(r.left, 10) << c.what;
    EXPECT_EQ(r.top, 12) << c.what;
    EXPECT_EQ(r.right - r.left, c.size.cx) << c.what;
    EXPECT_EQ(r.bottom - r.top, c.size.cy) << c.what;
    DestroyWindow(s);
  }
  DestroyWindow(top);
  DestroyIcon(icon);
  DeleteObject(bitmap);
  UnregisterClassW(u"DrawingStaticHost", nullptr);
}

// A host that measures its owner-drawn entries 20 pixels high and notes
// where each is drawn.
std::vector<LONG> g_entryTops;
LRESULT CALLBACK TallEntriesProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_MEASUREITEM) {
    reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->itemHeight = 20;
    return TRUE;
  }
  if (msg == WM_DRAWITEM) {
    g_entryTops.push_back(reinterpret_cast<const DRAWITEMSTRUCT*>(lp)->rcItem.top);
    return TRUE;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

TEST_F(DrawingTest, OwnerDrawnRowsAreAsHighAsMeasured) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = TallEntriesProc;
  wc.lpszClassName = u"DrawingTallHost";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND top = CreateWindowExW(0, u"DrawingTallHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
  HWND list = CreateWindowExW(0, WC_LISTBOXW, u"", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 0, 0,
                              80, 50, top, reinterpret_cast<HMENU>(3), nullptr, nullptr);
  for (const char16_t* text : {u"one", u"two", u"three", u"four"})
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), 20);
  // Two rows and a half show; selecting the fourth scrolls by whole rows.
  SendMessageW(list, LB_SETCURSEL, 3, 0);
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 2);
  g_entryTops.clear();
  tarnplat::Picture p;
  ASSERT_TRUE(tarnplat::DrawWindow(top, &p));
  EXPECT_EQ(g_entryTops, (std::vector<LONG>{1, 21}));
  DestroyWindow(top);
  UnregisterClassW(u"DrawingTallHost", nullptr);
}

INT_PTR CALLBACK QuietDrawnDialog(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

// Icon statics as a user sees them: the icon a template names is loaded from
// the dialog's module (at the system's icon size, or at its stored size with
// SS_REALSIZEIMAGE) and the static takes its size; an icon given by code is
// centred with SS_CENTERIMAGE. Pixels the icon's mask lets through show the
// dialog. The icons the statics loaded go with them, unless a caller took
// one back by setting another.
TEST_F(DrawingTest, IconStaticsShowTheIconsTheirTemplatesName) {
  const std::size_t iconsBefore = tarnplat::LiveIconCount();
  HMODULE self = GetModuleHandleW(nullptr);
  HWND dlg = CreateDialogParamW(self, MAKEINTRESOURCEW(IDD_ICONS), nullptr, QuietDrawnDialog, 0);
  ASSERT_NE(dlg, nullptr);
  HWND named = GetDlgItem(dlg, IDC_ICON_NAMED), stored = GetDlgItem(dlg, IDC_ICON_STORED_SIZE),
       centred = GetDlgItem(dlg, IDC_ICON_CENTRED);
  HICON given = LoadIconW(self, MAKEINTRESOURCEW(IDI_TEST_ICON));
  ASSERT_NE(given, nullptr);
  EXPECT_EQ(SendMessageW(centred, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(given)), 0);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(centred, STM_GETICON, 0, 0)), given);
  const RECT centredBefore = PlaceIn(dlg, centred);
  ShowWindow(dlg, SW_SHOW);

  const RECT n = PlaceIn(dlg, named), s = PlaceIn(dlg, stored), c = PlaceIn(dlg, centred);
  EXPECT_EQ(n.right - n.left, TARN_ICON_SIZE);
  EXPECT_EQ(n.bottom - n.top, TARN_ICON_SIZE);
  EXPECT_EQ(s.right - s.left, 16);
  EXPECT_EQ(s.bottom - s.top, 16);
  EXPECT_EQ(c.right - c.left, centredBefore.right - centredBefore.left) << "a centring static keeps its size";

  tarnplat::Picture p;
  ASSERT_TRUE(tarnplat::DrawWindow(dlg, &p));
  const auto colour = [&](LONG x, LONG y) {
    const std::uint8_t* px = &p.rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                                     static_cast<std::size_t>(x)) * 3];
    return RGB(px[0], px[1], px[2]);
  };
  const COLORREF dialog = colour(p.width - 2, p.height - 2);
  const LONG cx = c.left + (c.right - c.left - TARN_ICON_SIZE) / 2, cy = c.top + (c.bottom - c.top - TARN_ICON_SIZE) / 2;
  struct Probe {
    const char* what;
    LONG x, y;
    COLORREF expected;
  } const probes[] = {
      {"the named icon's red half", n.left + 4, n.top + 20, RGB(255, 0, 0)},
      {"its blue half", n.left + 28, n.top + 20, RGB(0, 0, 255)},
      {"its transparent rows", n.left + 4, n.top + 2, dialog},
      {"the icon at its stored size, all green", s.left + 8, s.top + 8, RGB(0, 255, 0)},
      {"the centred icon's red half", cx + 4, cy + 20, RGB(255, 0, 0)},
      {"its blue half", cx + 28, cy + 20, RGB(0, 0, 255)},
      {"the centring static's corner", c.left + 1, c.bottom - 2, dialog},
  };
  for (const Probe& probe : probes) EXPECT_EQ(colour(probe.x, probe.y), probe.expected) << probe.what;

  // Setting another icon hands the loaded one back: it is the caller's now.
  HICON other = LoadIconW(self, MAKEINTRESOURCEW(IDI_TEST_ICON));
  ASSERT_NE(other, nullptr);
  HICON back = reinterpret_cast<HICON>(SendMessageW(named, STM_SETICON, reinterpret_cast<WPARAM>(other), 0));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(DestroyIcon(back));
  DestroyWindow(dlg);
  EXPECT_TRUE(DestroyIcon(given));
  EXPECT_TRUE(DestroyIcon(other));
  EXPECT_EQ(tarnplat::LiveIconCount(), iconsBefore) << "the icons the statics loaded went with them";
}

HTREEITEM AddTreeRow(HWND tree, HTREEITEM parent, const char16_t* text) {
  TVINSERTSTRUCTW ins{};
  ins.hParent = parent;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT;
  ins.item.pszText = const_cast<LPWSTR>(text);
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
}

TEST_F(DrawingTest, TreeViewsDrawTheirRowsLinesButtonsAndSelection) {
  HWND dlg = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_DRAWN), nullptr, QuietDrawnDialog, 0);
  ASSERT_NE(dlg, nullptr);
  HWND tree = GetDlgItem(dlg, IDC_TREE);
  HTREEITEM paper = AddTreeRow(tree, TVI_ROOT, u"Paper");
  HTREEITEM size = AddTreeRow(tree, paper, u"Size");
  AddTreeRow(tree, paper, u"Source");
  HTREEITEM colour = AddTreeRow(tree, TVI_ROOT, u"Colour");
  AddTreeRow(tree, colour, u"Mode");
  AddTreeRow(tree, TVI_ROOT, u"Copies");
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(paper));
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(size));
  ShowWindow(dlg, SW_SHOW);
  SetFocus(tree);
  tarnplat::Picture p;
  ASSERT_TRUE(tarnplat::DrawWindow(dlg, &p));
  const RECT at = PlaceIn(dlg, tree);
  const auto indent = static_cast<LONG>(SendMessageW(tree, TVM_GETINDENT, 0, 0));
  const auto row = static_cast<LONG>(SendMessageW(tree, TVM_GETITEMHEIGHT, 0, 0));
  const auto pixel = [&](LONG x, LONG y) {
    const std::uint8_t* px = &p.rgb[(static_cast<std::size_t>(at.top + y) * static_cast<std::size_t>(p.width) +
                                     static_cast<std::size_t>(at.left + x)) * 3];
    return RGB(px[0], px[1], px[2]);
  };
  const COLORREF white = RGB(255, 255, 255), grey = RGB(160, 160, 160), border = RGB(122, 122, 122);
  const COLORREF selection = RGB(0, 120, 215), ink = RGB(0, 0, 0);
  // Rows: Paper (open), Size (selected), Source, Colour (closed), Copies.
  const LONG middle = indent / 2, half = row / 2;
  EXPECT_EQ(pixel(middle - 4, half), border) << "Paper's button";
  EXPECT_EQ(pixel(middle, half), ink) << "its minus";
  EXPECT_EQ(pixel(middle, half - 2), white) << "no plus: it is open";
  EXPECT_EQ(pixel(middle, 3 * row + half - 2), ink) << "Colour's plus: it is closed";
  EXPECT_NE(pixel(middle - 4, 4 * row + half), border) << "Copies has no button";
  // The selected row's text on the selection colour, two columns in.
  EXPECT_EQ(pixel(2 * indent + 1, row + 2), selection);
  // Dotted lines: from Size to its parent's line, and the roots' line
  // running on past Paper's children to Colour.
  const bool branch = pixel(indent + middle + 2, row + half) == grey || pixel(indent + middle + 3, row + half) == grey;
  EXPECT_TRUE(branch) << "the line from Size";
  const bool roots = pixel(middle, 2 * row + 4) == grey || pixel(middle, 2 * row + 5) == grey;
  EXPECT_TRUE(roots) << "the roots' line past Paper's children";
  // The selected row's text in white on it.
  bool whiteText = false;
  for (LONG x = 2 * indent + 2; x < 2 * indent + 20; ++x)
    for (LONG y = row + 2; y < 2 * row - 2; ++y) whiteText = whiteText || pixel(x, y) == white;
  EXPECT_TRUE(whiteText);
  // Dark text in each other row shown; nothing below the last.
  for (LONG r : {0, 2, 3, 4}) {
    RECT text{at.left + indent, at.top + r * row, at.right - 2, at.top + (r + 1) * row};
    EXPECT_GT(InkedRows(p, text), 3) << "row " << r;
  }
  RECT below{at.left + 2, at.top + 5 * row + 1, at.right - 2, at.bottom - 2};
  EXPECT_EQ(InkedRows(p, below), 0);
  // Without the focus the selection is not shown (the tree does not ask
  // to show it always).
  SetFocus(nullptr);
  ASSERT_TRUE(tarnplat::DrawWindow(dlg, &p));
  EXPECT_EQ(pixel(2 * indent + 1, row + 2), white);
  DestroyWindow(dlg);
}

}  // namespace
