// Dialogs from compiled templates: the template-to-window round trip,
// dialog units, modal loops and corrupt templates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/dialog_ids.h"
#include "message_log.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/windows.h"
#include "tarnplat/winuser.h"

namespace {

using tarn::testing::Log;
using tarn::testing::LoggingDialogProc;
using tarn::testing::WindowModelTest;

// A null name gives the running executable's own module, which is where the tests look for their
// compiled templates.
HINSTANCE Self() { return GetModuleHandleW(nullptr); }

std::u16string ClassOf(HWND h) {
  WCHAR buf[64];
  GetClassNameW(h, buf, 64);
  return buf;
}

// A rectangle in dialog units, in pixels of the fixed dialog font.
RECT Du(HWND dlg, LONG x, LONG y, LONG cx, LONG cy) {
  // MapDialogRect scales edges, not sizes, so the width goes in as a right edge. A caller wanting
  // the pixel width takes right minus left, which includes the rounding of both edges.
  RECT r{x, y, x + cx, y + cy};
  MapDialogRect(dlg, &r);
  return r;
}

using DialogTest = WindowModelTest;

TEST_F(DialogTest, TemplateRoundTripsToWindows) {
  HWND dlg = CreateDialogParamW(Self(), MAKEINTRESOURCEW(IDD_SAMPLE), nullptr, LoggingDialogProc, 0);
  ASSERT_NE(dlg, nullptr);
  // The first tab stop takes the focus after WM_INITDIALOG answered TRUE.
  EXPECT_EQ(Log(), (std::vector<std::string>{"init", tarn::testing::Cmd(IDC_EDIT, EN_SETFOCUS)}));
  WCHAR title[32];
  GetWindowTextW(dlg, title, 32);
  EXPECT_EQ(std::u16string(title), u"Sample");
  EXPECT_EQ(ClassOf(dlg), u"#32770");
  // WS_VISIBLE is masked out so the check holds whether or not the dialog has been shown. Every
  // other style bit must match exactly.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(dlg, GWL_STYLE)) & ~static_cast<DWORD>(WS_VISIBLE),
            static_cast<DWORD>(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(dlg, GWL_EXSTYLE)), static_cast<DWORD>(WS_EX_CONTEXTHELP));
  RECT frame{};
  GetWindowRect(dlg, &frame);
  const RECT want = Du(dlg, 10, 20, 200, 120);
  EXPECT_EQ(frame.left, want.left);
  EXPECT_EQ(frame.top, want.top);
  EXPECT_EQ(frame.right, want.right);
  EXPECT_EQ(frame.bottom, want.bottom);

  struct Row {
    int id;
    const char16_t* cls;
    DWORD style;  // besides WS_CHILD | WS_VISIBLE
    // In dialog units, relative to the dialog.
    LONG x, y, cx, cy;
    const char16_t* text;
  } rows[] = {
      {IDC_LABEL, u"Static", SS_LEFT | WS_GROUP, 7, 9, 40, 8, u"Copies:"},
      {IDC_EDIT, u"Edit", ES_LEFT | ES_AUTOHSCROLL | ES_NUMBER | WS_BORDER | WS_TABSTOP, 50, 7, 60, 14, u""},
      {IDC_SPIN, UPDOWN_CLASSW, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS, 110, 7, 10, 14, u""},
      {IDC_CHECK, u"Button", BS_AUTOCHECKBOX | WS_TABSTOP, 7, 26, 80, 10, u"Collate"},
      {IDC_RADIO1, u"Button", BS_AUTORADIOBUTTON | WS_GROUP, 7, 40, 60, 10, u"Portrait"},
      {IDC_RADIO2, u"Button", BS_AUTORADIOBUTTON | WS_TABSTOP, 70, 40, 60, 10, u"Landscape"},
      {IDC_COMBO, u"ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 7, 54, 100, 60, u""},
      {IDC_LIST, u"ListBox", LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP | WS_BORDER, 120, 26, 70, 40, u""},
      {IDC_SLIDER, TRACKBAR_CLASSW, TBS_AUTOTICKS | WS_TABSTOP, 7, 72, 100, 14, u""},
      {IDOK, u"Button", BS_DEFPUSHBUTTON | WS_TABSTOP, 86, 100, 50, 14, u"OK"},
      {IDCANCEL, u"Button", BS_PUSHBUTTON | WS_TABSTOP, 143, 100, 50, 14, u"Cancel"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    HWND c = GetDlgItem(dlg, row.id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(ClassOf(c), row.cls);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(c, GWL_STYLE)), row.style | WS_CHILD | WS_VISIBLE);
    RECT r{};
    // GetWindowRect answers screen coordinates, so the frame's corner is taken off before
    // comparing with the template's position. This expects the client area to start at that
    // corner, with no offset for caption or border. The edit (50 to 110) and the spin (from 110)
    // must both keep their template rectangles, although they are buddies.
    GetWindowRect(c, &r);
    const RECT du = Du(dlg, row.x, row.y, row.cx, row.cy);
    EXPECT_EQ(r.left - frame.left, du.left);
    EXPECT_EQ(r.top - frame.top, du.top);
    EXPECT_EQ(r.right - r.left, du.right - du.left);
    EXPECT_EQ(r.bottom - r.top, du.bottom - du.top);
    WCHAR text[32];
    GetWindowTextW(c, text, 32);
    EXPECT_EQ(std::u16string(text), row.text);
  }
  // The up-down found its buddy.
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_EDIT));
  // UDS_AUTOBUDDY picks the control just before the up-down in z-order, so the edit has to come
  // directly before the spin in the template.
  EXPECT_EQ(reinterpret_cast<HWND>(SendDlgItemMessageW(dlg, IDC_SPIN, UDM_GETBUDDY, 0, 0)), GetDlgItem(dlg, IDC_EDIT));
  DestroyWindow(dlg);
}

TEST_F(DialogTest, DialogUnitsComeFromTheFixedFont) {
  HWND dlg = CreateDialogParamW(Self(), MAKEINTRESOURCEW(IDD_SAMPLE), nullptr, LoggingDialogProc, 0);
  ASSERT_NE(dlg, nullptr);
  // Horizontal units are quarters of the base width 7 and vertical ones eighths of the base height
  // 13: 4 * 7 / 4 = 7, 8 * 13 / 8 = 13, 200 * 7 / 4 = 350 and 120 * 13 / 8 = 195. All four divide
  // evenly, so rounding plays no part.
  RECT r{4, 8, 200, 120};
  EXPECT_TRUE(MapDialogRect(dlg, &r));
  EXPECT_EQ(r.left, 7);
  EXPECT_EQ(r.top, 13);
  EXPECT_EQ(r.right, 350);
  EXPECT_EQ(r.bottom, 195);
  EXPECT_EQ(LOWORD(GetDialogBaseUnits()), 7);
  EXPECT_EQ(HIWORD(GetDialogBaseUnits()), 13);
  EXPECT_FALSE(MapDialogRect(nullptr, &r));
}

// The template's bytes, as compiled.
std::vector<BYTE> TemplateBytes(int id) {
  // The id must name a dialog of this module, as the lookup's result is used unchecked. The bytes
  // are copied out so that the tests can cut and alter them.
  HRSRC res = FindResourceW(Self(), MAKEINTRESOURCEW(id), RT_DIALOG);
  const auto* p = static_cast<const BYTE*>(LockResource(LoadResource(Self(), res)));
  return std::vector<BYTE>(p, p + SizeofResource(Self(), res));
}

// Serves only as a key to register resources under. Each image is unregistered before the next one
// takes the same handle.
const HMODULE kCorrupt = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x6b6b0000));

// A .res image holding one dialog resource with these bytes.
std::vector<BYTE> ResImage(const std::vector<BYTE>& data) {
  std::vector<BYTE> out;
  // Both helpers write the low byte first, so 32 becomes 20 00 00 00.
  auto put32 = [&](DWORD v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i))); };
  auto put16 = [&](WORD v) { out.push_back(static_cast<BYTE>(v)); out.push_back(static_cast<BYTE>(v >> 8)); };
  // The empty first entry every .res starts with.
  put32(0); put32(32); put16(0xFFFF); put16(0); put16(0xFFFF); put16(0);
  put32(0); put16(0); put16(0); put32(0); put32(0);
  // The size counts the data alone, without header or padding, so a template cut short stays short
  // after the padding is added. The header is 32 bytes: two sizes (8), type and name (8), and the
  // remaining fields (16).
  put32(static_cast<DWORD>(data.size())); put32(32);
  // 0xFFFF marks a number in place of a string. Type 5 is RT_DIALOG, and the name is IDD_SAMPLE
  // whatever bytes are passed in.
  put16(0xFFFF); put16(5); put16(0xFFFF); put16(IDD_SAMPLE);
  put32(0); put16(0x1030); put16(0x0409); put32(0); put32(0);
  out.insert(out.end(), data.begin(), data.end());
  while (out.size() % 4) out.push_back(0);
  return out;
}

TEST_F(DialogTest, CorruptTemplatesFailWithMinusOne) {
  const std::vector<BYTE> good = TemplateBytes(IDD_SAMPLE);
  // The cases below cut at byte 20 and write from bytes 16 and 30 on, so the template must be long
  // enough for that.
  ASSERT_GT(good.size(), 100u);
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"header cut", std::vector<BYTE>(good.begin(), good.begin() + 20)});
  cases.push_back({"cut in the middle", std::vector<BYTE>(good.begin(), good.begin() + static_cast<long>(good.size() / 2))});
  cases.push_back({"last byte gone", std::vector<BYTE>(good.begin(), good.end() - 1)});
  {
    auto b = good;
    // The extended template header keeps its 16-bit item count at offset 16, low byte first, so
    // these two bytes make 0x7FFF, or 32767 items.
    b[16] = 0xFF;  // item count far beyond the data
    b[17] = 0x7F;
    cases.push_back({"item count", b});
  }
  {
    // The title never ends: every character from the title on is non-zero.
    auto b = good;
    // With no zero byte left, no 16-bit character can be a terminator, and a reader must stop at
    // the end of the data instead.
    for (std::size_t i = 30; i < b.size(); ++i)
      if (b[i] == 0) b[i] = 'x';
    cases.push_back({"unterminated strings", b});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto image = ResImage(c.bytes);
    // Registering succeeds even for a bad template, because the .res wrapper around it is well
    // formed. The failure has to come from reading the dialog itself.
    ASSERT_TRUE(tarnplat::RegisterModuleResources(kCorrupt, image.data(), image.size()));
    EXPECT_EQ(DialogBoxParamW(kCorrupt, MAKEINTRESOURCEW(IDD_SAMPLE), nullptr, LoggingDialogProc, 0), -1);
    EXPECT_EQ(CreateDialogParamW(kCorrupt, MAKEINTRESOURCEW(IDD_SAMPLE), nullptr, LoggingDialogProc, 0), nullptr);
    tarnplat::UnregisterModuleResources(kCorrupt);
  }
  EXPECT_EQ(DialogBoxParamW(Self(), MAKEINTRESOURCEW(999), nullptr, LoggingDialogProc, 0), -1);
  // The good bytes under the same handle do make the dialog.
  const auto image = ResImage(good);
  // This is the control case: it shows that the failures above come from the damaged bytes and not
  // from ResImage or the registration.
  ASSERT_TRUE(tarnplat::RegisterModuleResources(kCorrupt, image.data(), image.size()));
  HWND dlg = CreateDialogParamW(kCorrupt, MAKEINTRESOURCEW(IDD_SAMPLE), nullptr, LoggingDialogProc, 0);
  EXPECT_NE(dlg, nullptr);
  DestroyWindow(dlg);
  tarnplat::UnregisterModuleResources(kCorrupt);
}

// Posting from inside a handler during a modal loop: the posted message is
// handled only after the current one returns.
INT_PTR CALLBACK PostingDialog(HWND h, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) {
    // Starts the chain; wParam carries the step number.
    PostMessageW(h, WM_APP, 1, 0);
    return TRUE;
  }
  if (msg != WM_APP) return FALSE;
  Log().push_back("handling " + std::to_string(wp));
  if (wp == 1) {
    PostMessageW(h, WM_APP, 2, 0);
    PostMessageW(h, WM_APP, 3, 0);
    // Logged after both posts, so a PostMessageW that called the procedure directly would put
    // "handling 2" ahead of it.
    Log().push_back("done 1");
  } else if (wp == 3) {
    // EndDialog only marks the dialog as finished, so the window still exists for the post below.
    // 77 becomes DialogBoxParamW's result.
    EndDialog(h, 77);
    PostMessageW(h, WM_APP, 4, 0);  // the loop ends first; the dialog goes with it
  }
  return TRUE;
}

TEST_F(DialogTest, ModalLoopHandlesPostedMessagesAfterTheCurrentOne) {
  EXPECT_EQ(DialogBoxParamW(Self(), MAKEINTRESOURCEW(IDD_SAMPLE), nullptr, PostingDialog, 0), 77);
  EXPECT_EQ(Log(), (std::vector<std::string>{"handling 1", "done 1", "handling 2", "handling 3"}));
  MSG msg;
  // Message 4 was never handled, and it must not stay in the queue for a later loop to find.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(DialogTest, ModalDialogWithNobodyActingIsCancelled) {
  // Closing is the Cancel button; the owner is disabled while the dialog runs.
  HWND owner = CreateDialogParamW(Self(), MAKEINTRESOURCEW(IDD_SAMPLE), nullptr, LoggingDialogProc, 0);
  // Starts as true so that the check below fails if the idle handler never runs.
  bool ownerEnabledInside = true;
  tarnplat::SetModalIdleHandler([&](HWND modal) {
    ownerEnabledInside = IsWindowEnabled(owner) != FALSE;
    EXPECT_EQ(tarnplat::CurrentModalWindow(), modal);
    // False says that nobody acted, and the loop then cancels the dialog, seen below as a click on
    // IDCANCEL.
    return false;
  });
  // Drops the entries from creating the owner, so the log holds only the modal run.
  Log().clear();
  EXPECT_EQ(DialogBoxParamW(Self(), MAKEINTRESOURCEW(IDD_SAMPLE), owner, LoggingDialogProc, 0), IDCANCEL);
  EXPECT_FALSE(ownerEnabledInside);
  EXPECT_TRUE(IsWindowEnabled(owner));
  // The owner's edit gives the focus up to the dialog's and has it back
  // once the dialog is gone.
  using tarn::testing::Cmd;
  // Both dialogs share one procedure and the same control ids, so only the order tells them apart:
  // the first kill and the last set of focus are the owner's edit, the two between are the
  // dialog's.
  EXPECT_EQ(Log(), (std::vector<std::string>{"init", Cmd(IDC_EDIT, EN_KILLFOCUS), Cmd(IDC_EDIT, EN_SETFOCUS),
                                             Cmd(IDCANCEL, BN_CLICKED), Cmd(IDC_EDIT, EN_KILLFOCUS),
                                             Cmd(IDC_EDIT, EN_SETFOCUS)}));
  EXPECT_EQ(GetFocus(), GetDlgItem(owner, IDC_EDIT));
  EXPECT_EQ(tarnplat::CurrentModalWindow(), nullptr);
}

}  // namespace
