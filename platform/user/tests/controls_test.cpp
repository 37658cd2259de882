// The built-in controls through the UI driver: what each user action makes
// the dialog hear, and what code setting a control's state makes it hear.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/dialog_ids.h"
#include "message_log.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/commdlg.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/windows.h"
#include "tarnplat/winuser.h"

namespace {

using tarn::testing::Cmd;
using tarn::testing::Log;
using tarn::testing::LoggingDialogProc;
using tarn::testing::Note;
using tarn::testing::Scroll;
using tarn::testing::WindowModelTest;
using tarnplat::UiDriver;

// The dialog template IDD_SAMPLE is looked up in the test program itself, so its own module handle
// is the instance to pass.
HINSTANCE ControlsSelf() { return GetModuleHandleW(nullptr); }

// Builds one modeless sample dialog per test, with known contents, and plays user steps on it.
// LoggingDialogProc writes what the dialog hears to the shared Log(), which the tests compare with
// expected lines.
class ControlsTest : public WindowModelTest {
 protected:
  void SetUp() override {
    WindowModelTest::SetUp();
    dlg_ = CreateDialogParamW(ControlsSelf(), MAKEINTRESOURCEW(IDD_SAMPLE), nullptr, LoggingDialogProc, 0);
    ASSERT_NE(dlg_, nullptr);
    ShowWindow(dlg_, SW_SHOW);  // a user acts only on what is shown
    // The order fixes the indexes used later: Letter 0, A4 1, Legal 2 in both boxes. The list then
    // gets B5 as 3 and A5 as 4, so it has five entries and the combo box three.
    for (const char16_t* s : {u"Letter", u"A4", u"Legal"}) {
      SendDlgItemMessageW(dlg_, IDC_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      SendDlgItemMessageW(dlg_, IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    }
    for (const char16_t* s : {u"B5", u"A5"}) SendDlgItemMessageW(dlg_, IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendDlgItemMessageW(dlg_, IDC_SPIN, UDM_SETRANGE32, 1, 999);
    // The position lies inside the range set one line above. The slider gets 0 to 10, which holds
    // the 7 and the 4 that tests move it to.
    SendDlgItemMessageW(dlg_, IDC_SPIN, UDM_SETPOS32, 0, 5);
    SendDlgItemMessageW(dlg_, IDC_SLIDER, TBM_SETRANGE, FALSE, MAKELPARAM(0, 10));
    SetFocus(GetDlgItem(dlg_, IDC_CHECK));  // not the edit, so typing starts by focusing it
    // Filling the controls and moving the focus can itself be heard, so the log is emptied last
    // and tests start from nothing.
    Log().clear();
  }
  // Plays one step on the dialog and returns a copy of what was heard during it. The log is not
  // emptied afterwards, so a test can still look at it. A failed step is reported by EXPECT, since
  // ASSERT cannot be used in a function that returns a value.
  std::vector<std::string> Play(UiDriver::Step step) {
    Log().clear();
    UiDriver driver;
    driver.Queue({std::move(step)});
    EXPECT_TRUE(driver.RunOn(dlg_));
    return Log();
  }
  HWND Item(int id) { return GetDlgItem(dlg_, id); }
  HWND dlg_ = nullptr;
};

TEST_F(ControlsTest, UserActionsGiveTheSystemsNotificationOrder) {
  const auto spin = static_cast<UINT>(UDN_DELTAPOS);
  struct Case {
    const char* what;
    UiDriver::Step step;
    std::vector<std::string> heard;
  };
  // The cases run in this order on one dialog, and focus and selection carry over. The check box
  // click expects EN_KILLFOCUS because the case before it typed into the edit, and the slider
  // expects LBN_KILLFOCUS because the up-down press left the focus in the list. Moving or removing
  // a case changes what its successors hear.
  std::vector<Case> cases = {
      {"type two digits into the edit", UiDriver::TypeInto(IDC_EDIT, u"12"),
       {Cmd(IDC_EDIT, EN_SETFOCUS), Cmd(IDC_EDIT, EN_UPDATE), Cmd(IDC_EDIT, EN_CHANGE), Cmd(IDC_EDIT, EN_UPDATE),
        Cmd(IDC_EDIT, EN_CHANGE)}},
      {"click the check box after typing: the edit lets go first", UiDriver::Click(IDC_CHECK),
       {Cmd(IDC_EDIT, EN_KILLFOCUS), Cmd(IDC_CHECK, BN_CLICKED)}},
      {"click the second radio button", UiDriver::Click(IDC_RADIO2), {Cmd(IDC_RADIO2, BN_CLICKED)}},
      {"pick a combo box item", UiDriver::SelectItem(IDC_COMBO, 2),
       {Cmd(IDC_COMBO, CBN_SETFOCUS), Cmd(IDC_COMBO, CBN_DROPDOWN), Cmd(IDC_COMBO, CBN_SELCHANGE),
        Cmd(IDC_COMBO, CBN_SELENDOK), Cmd(IDC_COMBO, CBN_CLOSEUP)}},
      {"an arrow key on the closed combo box is a finished choice", UiDriver::PressKey(VK_UP),
       {Cmd(IDC_COMBO, CBN_SELCHANGE), Cmd(IDC_COMBO, CBN_SELENDOK)}},
      {"and back", UiDriver::PressKey(VK_DOWN), {Cmd(IDC_COMBO, CBN_SELCHANGE), Cmd(IDC_COMBO, CBN_SELENDOK)}},
      {"then a list box item: the combo box lets go", UiDriver::SelectItem(IDC_LIST, 4),
       {Cmd(IDC_COMBO, CBN_KILLFOCUS), Cmd(IDC_LIST, LBN_SETFOCUS), Cmd(IDC_LIST, LBN_SELCHANGE)}},
      {"the same item again changes nothing", UiDriver::SelectItem(IDC_LIST, 4), {}},
      {"double-click a list item", UiDriver::DoubleClickItem(IDC_LIST, 1),
       {Cmd(IDC_LIST, LBN_SELCHANGE), Cmd(IDC_LIST, LBN_DBLCLK)}},
      {"press the up-down's up arrow", UiDriver::Spin(IDC_SPIN, true),
       {Note(IDC_SPIN, spin), Cmd(IDC_EDIT, EN_UPDATE), Cmd(IDC_EDIT, EN_CHANGE), Scroll(WM_VSCROLL, SB_THUMBPOSITION, 13),
        Scroll(WM_VSCROLL, SB_ENDSCROLL, 13)}},
      {"slide the trackbar", UiDriver::Slide(IDC_SLIDER, 7),
       {Cmd(IDC_LIST, LBN_KILLFOCUS), Scroll(WM_HSCROLL, TB_THUMBTRACK, 7), Scroll(WM_HSCROLL, TB_THUMBPOSITION, 7),
        Scroll(WM_HSCROLL, TB_ENDTRACK, 0)}},
      {"press OK", UiDriver::Click(IDOK), {Cmd(IDOK, BN_CLICKED)}},
  };
  // The loop variable is not const because the step is moved out of the case; the expected lines
  // stay in place for the comparison.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Play(std::move(c.step)), c.heard);
  }
  // What the actions left behind.
  WCHAR text[16];
  GetDlgItemTextW(dlg_, IDC_EDIT, text, 16);
  // "12" was typed and one press of the up arrow added 1. The up-down therefore counted from the
  // typed text and not from the position 5 given in SetUp.
  EXPECT_EQ(std::u16string(text), u"13");
  EXPECT_EQ(IsDlgButtonChecked(dlg_, IDC_CHECK), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dlg_, IDC_RADIO2), static_cast<UINT>(BST_CHECKED));
  // Checking the second radio button cleared the first without any code in the test doing so.
  EXPECT_EQ(IsDlgButtonChecked(dlg_, IDC_RADIO1), static_cast<UINT>(BST_UNCHECKED));
  // Item 2 was picked, the up key went to 1 and the down key came back to 2.
  EXPECT_EQ(SendDlgItemMessageW(dlg_, IDC_COMBO, CB_GETCURSEL, 0, 0), 2);
  // The double click on item 1 replaced the earlier choice of item 4.
  EXPECT_EQ(SendDlgItemMessageW(dlg_, IDC_LIST, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendDlgItemMessageW(dlg_, IDC_SLIDER, TBM_GETPOS, 0, 0), 7);
}

TEST_F(ControlsTest, CodeSettingStateIsSilentExceptAnEditsText) {
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> heard;
  };
  // These are the same kinds of change a user makes in the test above, but done by messages and
  // calls. A dialog that sets its own edit's text must expect to hear EN_UPDATE and EN_CHANGE for
  // it; the other cases bring nothing back.
  std::vector<Case> cases = {
      {"CB_SETCURSEL", [&] { SendMessageW(Item(IDC_COMBO), CB_SETCURSEL, 1, 0); }, {}},
      {"BM_SETCHECK", [&] { SendMessageW(Item(IDC_CHECK), BM_SETCHECK, BST_CHECKED, 0); }, {}},
      {"CheckRadioButton", [&] { CheckRadioButton(dlg_, IDC_RADIO1, IDC_RADIO2, IDC_RADIO2); }, {}},
      {"LB_SETCURSEL", [&] { SendMessageW(Item(IDC_LIST), LB_SETCURSEL, 3, 0); }, {}},
      {"TBM_SETPOS", [&] { SendMessageW(Item(IDC_SLIDER), TBM_SETPOS, TRUE, 4); }, {}},
      {"SetDlgItemTextW on the edit",
       [&] { SetDlgItemTextW(dlg_, IDC_EDIT, u"42"); },
       {Cmd(IDC_EDIT, EN_UPDATE), Cmd(IDC_EDIT, EN_CHANGE)}},
      {"SetWindowTextW on a static", [&] { SetDlgItemTextW(dlg_, IDC_LABEL, u"Count:"); }, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied before each act, so a line left by one case cannot be counted against the next.
    Log().clear();
    c.act();
    EXPECT_EQ(Log(), c.heard);
  }
  // Silence alone could also mean that nothing happened, so the new state is read back. Combo item
  // 1 gives "A4" as the box's own text.
  WCHAR text[16];
  GetDlgItemTextW(dlg_, IDC_COMBO, text, 16);
  EXPECT_EQ(std::u16string(text), u"A4");
  EXPECT_EQ(SendDlgItemMessageW(dlg_, IDC_LIST, LB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(GetDlgItemInt(dlg_, IDC_EDIT, nullptr, FALSE), 42u);
}

TEST_F(ControlsTest, EditUndoPasswordAndLimits) {
  HWND edit = Item(IDC_EDIT);
  HWND password = Item(IDC_PASSWORD);
  // The password style reads back, with its character, and can be turned off.
  EXPECT_TRUE(GetWindowLongW(password, GWL_STYLE) & ES_PASSWORD);
  EXPECT_EQ(SendMessageW(password, EM_GETPASSWORDCHAR, 0, 0), u'*');
  SendMessageW(password, EM_SETPASSWORDCHAR, u'#', 0);
  EXPECT_EQ(SendMessageW(password, EM_GETPASSWORDCHAR, 0, 0), u'#');
  // A password character of 0 means plain text, and the style bit follows it: ES_PASSWORD is gone
  // although no code touched the style directly.
  SendMessageW(password, EM_SETPASSWORDCHAR, 0, 0);
  EXPECT_FALSE(GetWindowLongW(password, GWL_STYLE) & ES_PASSWORD);

  SetWindowTextW(edit, u"5");
  EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));  // code's text starts the undo afresh
  UiDriver driver;
  driver.Queue({UiDriver::TypeInto(IDC_EDIT, u"7x8")});  // a number field takes digits only
  EXPECT_TRUE(driver.RunOn(dlg_));
  WCHAR text[16];
  // The typed text replaces the "5" instead of following it, and the "x" is dropped without
  // failing the step: "7x8" leaves "78".
  GetWindowTextW(edit, text, 16);
  EXPECT_EQ(std::u16string(text), u"78");
  EXPECT_TRUE(SendMessageW(edit, EM_CANUNDO, 0, 0));
  Log().clear();
  // One undo takes back one typed character, so "78" becomes "7" and not the "5" from before the
  // typing. The dialog hears it as another change of the text.
  EXPECT_TRUE(SendMessageW(edit, EM_UNDO, 0, 0));
  GetWindowTextW(edit, text, 16);
  EXPECT_EQ(std::u16string(text), u"7");
  EXPECT_EQ(Log(), (std::vector<std::string>{Cmd(IDC_EDIT, EN_UPDATE), Cmd(IDC_EDIT, EN_CHANGE)}));

  // With a limit of 3, typing "12345" keeps "123" and refuses the 4 and the 5. Each refused
  // character sends one EN_MAXTEXT, which gives the count of 2 below, and the driver still counts
  // the step as done.
  SendMessageW(edit, EM_LIMITTEXT, 3, 0);
  SetWindowTextW(edit, u"");
  // Emptying the edit by code is heard as well, so the log is cleared between that and the typing.
  Log().clear();
  driver.Queue({UiDriver::TypeInto(IDC_EDIT, u"12345")});
  EXPECT_TRUE(driver.RunOn(dlg_));
  GetWindowTextW(edit, text, 16);
  EXPECT_EQ(std::u16string(text), u"123");
  EXPECT_EQ(std::count(Log().begin(), Log().end(), Cmd(IDC_EDIT, EN_MAXTEXT)), 2);
  // Read-only: typing changes nothing.
  SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
  EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
  // The character goes straight to the control without the driver, so the outcome depends on the
  // edit's own handling of its read-only style.
  SendMessageW(edit, WM_CHAR, u'9', 0);
  GetWindowTextW(edit, text, 16);
  EXPECT_EQ(std::u16string(text), u"123");
}

// A multi-line edit keeps its margins and a vertical range of its lines
// (long lines wrap between the margins) with a page of the lines it shows;
// ShowScrollBar shows and hides a window's own bars.
TEST_F(ControlsTest, MultiLineEditMarginsLinesAndScrollBar) {
  // The low word is the average character width and the high word the height of the system font.
  // Sizing the window from them keeps the expected line counts the same whatever the font
  // measures.
  const LONG units = GetDialogBaseUnits();
  const int charWidth = LOWORD(units), lineHeight = HIWORD(units);
  // Room for 20 characters between 3-pixel margins and for 3 lines.
  HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, 0, 0,
                              20 * charWidth + 6, 3 * lineHeight, dlg_, nullptr, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  // The margins take 3 + 3 pixels from a width of 20 characters plus 6, which leaves exactly 20
  // characters for a line.
  SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(3, 3));
  EXPECT_EQ(SendMessageW(edit, EM_GETMARGINS, 0, 0), MAKELONG(3, 3));
  // The last two texts sit on either side of the wrap: 20 characters fill one line, 21 need a
  // second. An empty text still counts as one line.
  struct Case {
    const char16_t* text;
    int lines;
  } const cases[] = {
      {u"", 1},
      {u"one line", 1},
      {u"one\r\ntwo\r\nthree\r\nfour", 4},
      {u"twenty characters!!!", 1},
      {u"twenty-one characters", 2},
  };
  for (const Case& c : cases) {
    SetWindowTextW(edit, c.text);
    // The range runs from 0 to the last line's index, so four lines give a maximum of 3. The page
    // is the window's height in lines, 3, however short the text is.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(edit, SB_VERT, &info));
    EXPECT_EQ(info.nMin, 0);
    EXPECT_EQ(info.nMax, c.lines - 1) << c.lines;
    EXPECT_EQ(info.nPage, 3u);
  }
  // The scroll range above was kept without a visible bar; the style bit appears when the bar is
  // shown.
  EXPECT_FALSE(GetWindowLongW(edit, GWL_STYLE) & WS_VSCROLL);
  EXPECT_TRUE(ShowScrollBar(edit, SB_VERT, TRUE));
  EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & WS_VSCROLL);
  // Showing one bar leaves the other's style bit alone, while SB_BOTH below clears the two
  // together.
  EXPECT_FALSE(GetWindowLongW(edit, GWL_STYLE) & WS_HSCROLL);
  EXPECT_TRUE(ShowScrollBar(edit, SB_BOTH, FALSE));
  EXPECT_FALSE(GetWindowLongW(edit, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL));
  EXPECT_FALSE(ShowScrollBar(nullptr, SB_VERT, TRUE));
  DestroyWindow(edit);
}

// RedrawWindow paints at once when asked to invalidate and update now.
TEST_F(ControlsTest, RedrawWindowPaintsAtOnce) {
  // Static because the window procedure below must be a plain function pointer, and a lambda that
  // captures cannot become one. It is set to 0 again so that a repeated run of the test starts
  // fresh.
  static int paints = 0;
  paints = 0;
  HWND label = CreateWindowExW(0, u"Static", u"step", WS_CHILD | WS_VISIBLE, 0, 0, 40, 12, dlg_, nullptr, nullptr,
                               nullptr);
  ASSERT_NE(label, nullptr);
  static WNDPROC previous = nullptr;
  // The label gets a counting procedure in front of its own. SetWindowLongPtrW hands back the old
  // one, and passing messages on to it keeps the label working, painting included.
  previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      label, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_PAINT) ++paints;
        return CallWindowProcW(previous, h, m, w, l);
      })));
  // Invalidating only marks the area for a later paint, so the count stays 0. RDW_UPDATENOW sends
  // WM_PAINT before the call returns, which makes it 1.
  EXPECT_TRUE(RedrawWindow(label, nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE));
  EXPECT_EQ(paints, 0);
  EXPECT_TRUE(RedrawWindow(label, nullptr, nullptr, RDW_UPDATENOW | RDW_NOERASE | RDW_INVALIDATE));
  EXPECT_EQ(paints, 1);
  EXPECT_FALSE(RedrawWindow(nullptr, nullptr, nullptr, RDW_UPDATENOW | RDW_INVALIDATE));
  DestroyWindow(label);
}

TEST_F(ControlsTest, StepsOnControlsAUserCannotReachFail) {
  // Four ways for a step to miss its target: a disabled control, a hidden one, an id the dialog
  // lacks, and an item index past the combo box's three entries.
  EnableWindow(Item(IDC_CHECK), FALSE);
  ShowWindow(Item(IDC_LIST), SW_HIDE);
  UiDriver driver;
  driver.Queue({UiDriver::Click(IDC_CHECK), UiDriver::SelectItem(IDC_LIST, 0), UiDriver::Click(4242),
                UiDriver::SelectItem(IDC_COMBO, 9)});
  // A failed step does not stop the queue: RunOn answers false for the whole run, and all four
  // steps appear among the failures in the order queued, named by control id.
  EXPECT_FALSE(driver.RunOn(dlg_));
  EXPECT_EQ(driver.Failures(), (std::vector<std::string>{"click 1003", "select item 0 of 1007", "click 4242",
                                                         "select item 9 of 1006"}));
  // The failed click had no effect on the disabled box.
  EXPECT_EQ(IsDlgButtonChecked(dlg_, IDC_CHECK), static_cast<UINT>(BST_UNCHECKED));
}

TEST_F(ControlsTest, ListAndComboItemsReadBack) {
  HWND list = Item(IDC_LIST);
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 5);
  // A search begins after the index in wParam, so -1 starts at the first entry. Case is ignored:
  // "a5" finds A5 at 4. LB_FINDSTRING takes a beginning, so "le" finds Letter at 0 and, started
  // after 0, Legal at 2.
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"a5")), 4);
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"le")), 0);
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRING, 0, reinterpret_cast<LPARAM>(u"le")), 2);  // after item 0
  EXPECT_EQ(SendMessageW(list, LB_SETITEMDATA, 2, 77), TRUE);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 2, 0), 77);
  // Index 9 is past the five entries. Reading data, reading a length and selecting all answer
  // LB_ERR for it, and afterwards there is still no selection.
  EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 9, 0), LB_ERR);
  EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 9, 0), LB_ERR);
  EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 9, 0), LB_ERR);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
  WCHAR text[16];
  // The answer is the length without the terminator, so the buffer needs one more character than
  // the 2 reported.
  EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text)), 2);
  EXPECT_EQ(std::u16string(text), u"A4");
  HWND combo = Item(IDC_COMBO);
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  // Deleting answers how many entries remain, 3 - 1 = 2. The deleted entry was the selected one,
  // and the selection goes with it instead of passing to the next entry.
  EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 5, reinterpret_cast<LPARAM>(text)), CB_ERR);
}

TEST_F(ControlsTest, ListTabStopsAreKeptInPixels) {
  HWND list = Item(IDC_LIST);
  // TARN_LB_GETTABSTOPS answers how many stops are set and copies up to wParam of them into the
  // array at lParam. With a count of 0 no array is needed.
  EXPECT_EQ(SendMessageW(list, TARN_LB_GETTABSTOPS, 0, 0), 0);  // the default stops
  const int stops[] = {40, 100};
  EXPECT_EQ(SendMessageW(list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops)), TRUE);
  int got[4] = {};
  ASSERT_EQ(SendMessageW(list, TARN_LB_GETTABSTOPS, 4, reinterpret_cast<LPARAM>(got)), 2);
  // LB_SETTABSTOPS takes dialog units, but the list gives pixels back. MapDialogRect makes the
  // same conversion for this dialog's font; left and right are both horizontal, so one rectangle
  // converts 40 and 100 together.
  RECT units{40, 0, 100, 0};
  MapDialogRect(dlg_, &units);
  EXPECT_EQ(got[0], units.left);
  EXPECT_EQ(got[1], units.right);
  // Only as many as asked for are written.
  int one[2] = {-1, -1};
  // The answer is the number of stops set, 2, even when room for one was given; the second slot
  // keeps its -1.
  EXPECT_EQ(SendMessageW(list, TARN_LB_GETTABSTOPS, 1, reinterpret_cast<LPARAM>(one)), 2);
  EXPECT_EQ(one[1], -1);
  EXPECT_EQ(SendMessageW(list, LB_SETTABSTOPS, 1, 0), FALSE);  // a count without stops
  // A count of 0 with no array is valid and restores the default stops, unlike the count of 1 just
  // refused.
  EXPECT_EQ(SendMessageW(list, LB_SETTABSTOPS, 0, 0), TRUE);
  EXPECT_EQ(SendMessageW(list, TARN_LB_GETTABSTOPS, 0, 0), 0);
}

TEST_F(ControlsTest, TabsAndTooltips) {
  // For a child window the menu argument carries the control id, so the tab's notifications are
  // logged under 77.
  HWND tab = CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, dlg_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(77)), ControlsSelf(), nullptr);
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  for (const char16_t* name : {u"Main", u"Paper", u"Finish"}) {
    item.pszText = const_cast<LPWSTR>(name);
    // Index 9 lies past the end, so each tab is appended and the order stays Main, Paper, Finish.
    // The first one inserted becomes the current tab, as the 0 below shows.
    SendMessageW(tab, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&item));
  }
  EXPECT_EQ(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 0);
  // The user's move from tab 0 to tab 2 is announced before and after it happens, and the current
  // index is 2 from then on.
  EXPECT_EQ(Play(UiDriver::TabToPage(2)),
            (std::vector<std::string>{Note(77, TCN_SELCHANGING), Note(77, TCN_SELCHANGE)}));
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendMessageW(tab, TCM_SETCURSEL, 1, 0), 2);  // silent, answers the old one
  // Play emptied the log before its two notifications, and TCM_SETCURSEL added none, so there are
  // still two.
  EXPECT_TRUE(Log().size() == 2u);

  HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, u"", WS_POPUP, 0, 0, 0, 0, dlg_, nullptr, ControlsSelf(), nullptr);
  TOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  // TTF_IDISHWND makes uId a window handle: the tool is the check box itself and needs no
  // rectangle.
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = dlg_;
  ti.uId = reinterpret_cast<UINT_PTR>(Item(IDC_CHECK));
  ti.lpszText = const_cast<LPWSTR>(u"Sorts the copies");
  EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  EXPECT_EQ(UiDriver::TipFor(tip, Item(IDC_CHECK)), u"Sorts the copies");
  WCHAR buf[8];
  ti.lpszText = buf;
  // wParam is the buffer's size in characters, terminator included, so 8 leaves room for the 7
  // characters of "Sorts t".
  SendMessageW(tip, TTM_GETTEXTW, 8, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(std::u16string(buf), u"Sorts t");  // cut to the buffer
  ti.cbSize = 8;  // a record too short to hold the text is refused
  EXPECT_FALSE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  // The width's lParam is a number, never a record.
  SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 256);
  EXPECT_EQ(SendMessageW(tip, TTM_GETMAXTIPWIDTH, 0, 0), 256);

  // Tools given by a rectangle of the window: the pointer shows the tool
  // whose rectangle holds it; a moved rectangle moves the tip; an empty one
  // never shows.
  TOOLINFOW area{};
  area.cbSize = sizeof area;
  area.uFlags = TTF_SUBCLASS;
  area.hwnd = dlg_;
  // A tool is found again by its window and this number together. The later calls that move it or
  // read it back must carry the same pair.
  area.uId = 7;
  area.rect = {10, 10, 20, 20};
  area.lpszText = const_cast<LPWSTR>(u"Tray 2");
  ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&area)));
  // The left and top edges belong to the rectangle, the right and bottom ones do not: x = 20
  // misses the range 10 to 20, while the point 30,0 hits the moved rectangle at its corner.
  EXPECT_EQ(UiDriver::TipAt(tip, dlg_, {15, 15}), u"Tray 2");
  EXPECT_EQ(UiDriver::TipAt(tip, dlg_, {20, 15}), u"");  // right edge is outside
  area.rect = {30, 0, 40, 5};
  SendMessageW(tip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&area));
  EXPECT_EQ(UiDriver::TipAt(tip, dlg_, {15, 15}), u"");
  EXPECT_EQ(UiDriver::TipAt(tip, dlg_, {30, 0}), u"Tray 2");
  TOOLINFOW read{};
  read.cbSize = sizeof read;
  read.hwnd = dlg_;
  read.uId = 7;
  // Only the window and the number were filled in; the rectangle and the flags come from the tip.
  // The rectangle is the moved one, so TTM_NEWTOOLRECTW changed the stored tool.
  ASSERT_TRUE(SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&read)));
  EXPECT_EQ(read.rect.left, 30);
  EXPECT_EQ(read.rect.bottom, 5);
  EXPECT_EQ(read.uFlags, UINT(TTF_SUBCLASS));
  // With all edges at 0 the rectangle contains no point, not even its own corner.
  area.rect = {};
  SendMessageW(tip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&area));
  EXPECT_EQ(UiDriver::TipAt(tip, dlg_, {0, 0}), u"");
  read.uId = 8;  // no such tool
  EXPECT_FALSE(SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&read)));
}

// A dialog that warns when its edit lets go of a number above 100, and
// does nothing else about it: whatever happens to the focus and to a press
// is the message box's doing.
INT_PTR CALLBACK WarningDialogProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // The edit's text is read as an unsigned number, and 100 itself gives no warning.
  if (msg == WM_COMMAND && LOWORD(wp) == IDC_EDIT && HIWORD(wp) == EN_KILLFOCUS &&
      GetDlgItemInt(h, IDC_EDIT, nullptr, FALSE) > 100) {
    // Written before the box opens, while LoggingDialogProc logs the EN_KILLFOCUS after the box
    // has closed. That is why "box" comes first in the expected lines.
    Log().push_back("box");
    MessageBoxW(h, u"Copies can be set from 1 to 100.", u"Sample", MB_ICONWARNING);
  }
  return LoggingDialogProc(h, msg, wp, lp);
}

TEST_F(ControlsTest, AMessageBoxTakesTheFocusAndGivesItBack) {
  HWND edit = Item(IDC_EDIT);
  SetFocus(edit);
  Log().clear();
  // No answer was queued, and the box still returns IDOK. The edit hears it as a loss and a return
  // of the focus.
  EXPECT_EQ(MessageBoxW(dlg_, u"Saved.", u"Tarn", MB_OK), IDOK);
  EXPECT_EQ(Log(), (std::vector<std::string>{Cmd(IDC_EDIT, EN_KILLFOCUS), Cmd(IDC_EDIT, EN_SETFOCUS)}));
  EXPECT_EQ(GetFocus(), edit);
  // Nobody had the focus: nobody gets it.
  SetFocus(nullptr);
  Log().clear();
  EXPECT_EQ(MessageBoxW(dlg_, u"Saved.", u"Tarn", MB_OK), IDOK);
  EXPECT_EQ(Log(), std::vector<std::string>{});
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(ControlsTest, AButtonPressedWhileABoxOpensDoesNotClick) {
  // A second sample dialog, because the fixture's own one does not open a box when its edit loses
  // the focus.
  HWND dialog = CreateDialogParamW(ControlsSelf(), MAKEINTRESOURCEW(IDD_SAMPLE), nullptr, WarningDialogProc, 0);
  ASSERT_NE(dialog, nullptr);
  ShowWindow(dialog, SW_SHOW);
  struct Case {
    const char* typed;
    std::vector<std::string> heard;
  };
  // 999 is above 100 and opens the box; 50 is not, so the same press on OK arrives as a normal
  // click. Typing replaces the text, so the second case does not see the 999.
  const std::vector<Case> cases = {
      // The press takes the focus from the edit, whose warning box takes it
      // from the button: the release is no click.
      {"999", {"box", Cmd(IDC_EDIT, EN_KILLFOCUS)}},
      {"50", {Cmd(IDC_EDIT, EN_KILLFOCUS), Cmd(IDOK, BN_CLICKED)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Copies the characters one by one into UTF-16, which holds for plain digits like these.
    std::u16string typed(c.typed, c.typed + std::char_traits<char>::length(c.typed));
    UiDriver driver;
    driver.Queue({UiDriver::TypeInto(IDC_EDIT, typed)});
    ASSERT_TRUE(driver.RunOn(dialog));
    Log().clear();
    // Typing and pressing run through separate drivers so that the log can be emptied between them
    // and holds nothing but the effects of the press.
    UiDriver click;
    click.Queue({UiDriver::Click(IDOK)});
    // The step counts as done even when the release is no click; whether the button clicked shows
    // in the log alone.
    EXPECT_TRUE(click.RunOn(dialog));
    EXPECT_EQ(Log(), c.heard);
  }
  DestroyWindow(dialog);
}

TEST_F(ControlsTest, MessageBoxAndFileDialogStepsScriptTheNextOnes) {
  // The queued file dialog answers are shared by the whole program, so they are emptied before and
  // after the test.
  tarnplat::ResetFileDialogs();
  UiDriver driver;
  // These steps do not touch the dialog. Running them stores answers, and the dialogs opened
  // afterwards use them up in order: first the message box, then the open dialog, then the save
  // dialog.
  driver.Queue({UiDriver::AnswerNextMessageBox(IDCANCEL), UiDriver::ChooseFile(u"C:\\forms\\logo.prn"),
                UiDriver::CancelFileDialog()});
  EXPECT_TRUE(driver.RunOn(dlg_));
  EXPECT_EQ(MessageBoxW(dlg_, u"Apply?", u"Tarn", MB_OKCANCEL), IDCANCEL);
  WCHAR file[64] = u"";
  WCHAR title[16];
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = dlg_;
  ofn.lpstrFile = file;
  ofn.nMaxFile = 64;
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = 16;
  EXPECT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), u"C:\\forms\\logo.prn");
  EXPECT_EQ(std::u16string(title), u"logo.prn");
  // Offsets count characters from 0: in "C:\forms\logo.prn" the name begins at 9, after the last
  // backslash, and the extension at 14, after the dot.
  EXPECT_EQ(ofn.nFileOffset, 9);
  EXPECT_EQ(ofn.nFileExtension, 14);
  EXPECT_FALSE(GetSaveFileNameW(&ofn));  // cancelled
  // A user's cancel and a failure both answer FALSE. An extended error of 0 is what tells the
  // cancel apart.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  // A buffer too small: failure, never a cut path.
  tarnplat::PushFileDialogAnswer(u"C:\\a\\very\\long\\path.txt");
  ofn.nMaxFile = 8;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  // The path has 23 characters, so 24 are needed with the terminator. The first character of the
  // buffer carries that number, and the buffer then holds no path.
  EXPECT_EQ(file[0], 24);  // the characters needed, with the terminator
  // A structure size that is not a known one is refused with an error of its own.
  ofn.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
  tarnplat::ResetFileDialogs();
}

TEST_F(ControlsTest, ColourDialogStepsScriptTheNextOnesAndRecordTheCalls) {
  tarnplat::ResetColorDialogs();
  UiDriver driver;
  driver.Queue({UiDriver::ChooseColour(RGB(10, 20, 30)), UiDriver::CancelColourDialog()});
  EXPECT_TRUE(driver.RunOn(dlg_));
  // Running the steps opened no dialog, so both answers are still waiting.
  EXPECT_EQ(tarnplat::PendingColorDialogAnswers(), 2u);
  COLORREF custom[16];
  for (COLORREF& c : custom) c = RGB(255, 255, 255);
  // Gives the first custom colour a value different from the other fifteen, so that the record
  // checked below shows their order was kept.
  custom[0] = RGB(1, 2, 3);
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = dlg_;
  cc.rgbResult = RGB(1, 2, 3);
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  EXPECT_TRUE(ChooseColorW(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(10, 20, 30));
  EXPECT_FALSE(ChooseColorW(&cc));  // cancelled: the colour stays
  // Still the colour from the first call: cancelling writes nothing to the structure.
  EXPECT_EQ(cc.rgbResult, RGB(10, 20, 30));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_FALSE(ChooseColorW(&cc));  // an empty script cancels too
  const auto log = tarnplat::ColorDialogLog();
  // Cancelled calls are recorded too, the one with no answer left included.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].owner, dlg_);
  EXPECT_EQ(log[0].flags, static_cast<DWORD>(CC_RGBINIT | CC_FULLOPEN));
  // The structure's colour has since become 10, 20, 30, so the record must have taken the starting
  // colour before the answer was written.
  EXPECT_EQ(log[0].initial, RGB(1, 2, 3));
  ASSERT_EQ(log[0].custom.size(), 16u);
  EXPECT_EQ(log[0].custom[0], RGB(1, 2, 3));
  EXPECT_EQ(log[0].custom[15], RGB(255, 255, 255));
  EXPECT_TRUE(log[0].chosen);
  EXPECT_FALSE(log[1].chosen);
  // ChooseColorW needs the array of sixteen custom colours, and a null pointer fails with
  // CDERR_INITIALIZATION.
  cc.lpCustColors = nullptr;
  EXPECT_FALSE(ChooseColorW(&cc));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_INITIALIZATION));
  // The colours pointer is still null here, yet the error is about the size: the size is checked
  // first.
  cc.lStructSize = 12;
  EXPECT_FALSE(ChooseColorW(&cc));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
  tarnplat::ResetColorDialogs();
  EXPECT_TRUE(tarnplat::ColorDialogLog().empty());
}

}  // namespace

// --- owner-drawn boxes and keys the owner takes -------------------------------

namespace owner {

// What the owner window was sent, kept as copies because the structures behind lParam belong to
// the sender and last only for the message. The last two fields work the other way: tests set them
// to choose the owner's answers.
struct Heard {
  std::vector<MEASUREITEMSTRUCT> measured;
  std::vector<DRAWITEMSTRUCT> drawn;
  std::vector<WPARAM> keys;
  // -1 leaves the key to the list's default action.
  LRESULT keyAnswer = -1;
  UINT measureHeight = 0;  // 0: leave the asked height
};
// One record shared by the window procedures and the tests. SetUp assigns a new one, which also
// puts the two answers back to their defaults.
Heard& H() {
  static Heard heard;
  return heard;
}

LRESULT CALLBACK OwnerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      // The height is changed before the copy is stored, so the record shows what the owner
      // answered and not what it was asked.
      if (H().measureHeight) m->itemHeight = H().measureHeight;
      H().measured.push_back(*m);
      return TRUE;
    }
    case WM_DRAWITEM:
      H().drawn.push_back(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
      return TRUE;
    case WM_VKEYTOITEM:
      H().keys.push_back(wp);
      return H().keyAnswer;
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace owner

// Gives owner-drawn boxes a parent whose procedure records their requests. A box asks for its
// measures while it is being created, so a test must set measureHeight before it calls Make.
class OwnerDrawTest : public WindowModelTest {
 protected:
  void SetUp() override {
    WindowModelTest::SetUp();
    owner::H() = owner::Heard{};
    WNDCLASSW cls{};
    cls.lpfnWndProc = owner::OwnerProc;
    cls.hInstance = Self();
    cls.lpszClassName = u"OwnerDrawTestParent";
    RegisterClassW(&cls);
    parent_ = CreateWindowExW(0, u"OwnerDrawTestParent", u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 300, nullptr,
                              nullptr, Self(), nullptr);
    ASSERT_NE(parent_, nullptr);
  }
  HWND Make(const char16_t* cls, DWORD style, int id, int height = 64) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 10, 10, 120, height, parent_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Self(), nullptr);
  }
  HWND parent_ = nullptr;
  // Its address serves as a device context handle: it is not null and can be recognised again.
  // That is enough here because OwnerProc records the handle without drawing on it.
  int dcToken_ = 0;
  HDC Dc() { return reinterpret_cast<HDC>(&dcToken_); }
};

TEST_F(OwnerDrawTest, ListBoxMeasuresOnceAndDrawsItsVisibleEntries) {
  owner::H().measureHeight = 20;
  HWND list = Make(u"ListBox", LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 301, 50);
  ASSERT_NE(list, nullptr);
  // One question, sent before any entry existed: with a fixed height the answer holds for all
  // rows, and the four entries added later ask nothing more.
  ASSERT_EQ(owner::H().measured.size(), 1u);
  EXPECT_EQ(owner::H().measured[0].CtlType, static_cast<UINT>(ODT_LISTBOX));
  EXPECT_EQ(owner::H().measured[0].CtlID, 301u);
  EXPECT_EQ(owner::H().measured[0].itemID, 0u);
  for (const char16_t* s : {u"Plain", u"Glossy", u"Film", u"Card"})
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageW(list, LB_SETITEMDATA, 1, 77);
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  WCHAR text[16] = {};
  EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text)), 4);  // strings are kept
  EXPECT_EQ(std::u16string(text), u"Film");
  EXPECT_TRUE(owner::H().drawn.empty());  // nothing is drawn until the box paints

  // WM_PRINTCLIENT makes the box paint into the given context before the call returns, so the
  // requests can be checked at once.
  SendMessageW(list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(Dc()), 0);
  // 50 pixels hold three rows of 20: the fourth entry is not visible.
  ASSERT_EQ(owner::H().drawn.size(), 3u);
  for (UINT i = 0; i < 3; ++i) {
    const DRAWITEMSTRUCT& d = owner::H().drawn[i];
    EXPECT_EQ(d.CtlType, static_cast<UINT>(ODT_LISTBOX));
    EXPECT_EQ(d.CtlID, 301u);
    EXPECT_EQ(d.itemID, i);
    EXPECT_EQ(d.itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
    EXPECT_EQ(d.hwndItem, list);
    EXPECT_EQ(d.hDC, Dc());
    // The rows begin at 0, 20 and 40. The third one ends at 60, below the 50 pixel box, and is
    // still drawn with its full rectangle.
    EXPECT_EQ(d.rcItem.top, static_cast<LONG>(i * 20));
    EXPECT_EQ(d.rcItem.bottom, static_cast<LONG>(i * 20 + 20));
    EXPECT_EQ((d.itemState & ODS_SELECTED) != 0, i == 1) << i;
  }
  // The value set with LB_SETITEMDATA reaches the owner with the draw request, which is how it can
  // tell what to draw for an entry.
  EXPECT_EQ(owner::H().drawn[1].itemData, 77u);
  // The measured height is the height a click counts rows by.
  SendMessageW(list, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 45));
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
  // Disabled: every entry is drawn so.
  owner::H().drawn.clear();
  EnableWindow(list, FALSE);
  SendMessageW(list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(Dc()), 0);
  ASSERT_FALSE(owner::H().drawn.empty());
  for (const DRAWITEMSTRUCT& d : owner::H().drawn) EXPECT_NE(d.itemState & ODS_DISABLED, 0u);
  // Without a device context there is nothing to draw on.
  owner::H().drawn.clear();
  SendMessageW(list, WM_PRINTCLIENT, 0, 0);
  EXPECT_TRUE(owner::H().drawn.empty());
}

TEST_F(OwnerDrawTest, BoxesWithoutStringsKeepTheirValuesAsData) {
  // Without LBS_HASSTRINGS the box treats the lParam of an added entry as its data. The same
  // numbers would be followed as text pointers if the style were present.
  HWND list = Make(u"ListBox", LBS_OWNERDRAWFIXED | LBS_SORT, 302);
  HWND combo = Make(u"ComboBox", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 303);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(combo, nullptr);
  // Values that are no texts: never read as one.
  for (LPARAM v : {LPARAM{30}, LPARAM{10}, LPARAM{20}}) {
    SendMessageW(list, LB_ADDSTRING, 0, v);
    SendMessageW(combo, CB_ADDSTRING, 0, v);
  }
  const LRESULT kept[] = {30, 10, 20};  // in the order given: there are no texts to sort by
  for (LRESULT i = 0; i < 3; ++i) {
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0), kept[i]) << i;
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0),
              SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
  }
  // Searching compares the stored values themselves: 20 is at index 2 and 10 at index 1, while 99
  // matches nothing.
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), 20), 2);
  EXPECT_EQ(SendMessageW(combo, CB_FINDSTRING, static_cast<WPARAM>(-1), 10), 1);
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRING, static_cast<WPARAM>(-1), 99), LB_ERR);
  ULONG_PTR data[2] = {0, 0};
  // The "text" of such an entry is its value, so its length is that of a ULONG_PTR in characters:
  // 4 in a 64-bit program, 2 in a 32-bit one. LB_GETTEXT copies the value into the buffer, which
  // must be large enough for it.
  EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 2, 0), static_cast<LRESULT>(sizeof(ULONG_PTR) / sizeof(WCHAR)));
  EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(data)),
            static_cast<LRESULT>(sizeof(ULONG_PTR) / sizeof(WCHAR)));
  EXPECT_EQ(data[0], 20u);
  EXPECT_EQ(SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), 20), 2);
}

TEST_F(OwnerDrawTest, ComboMeasuresFieldAndEntriesAndDrawsTheFieldThenTheOpenList) {
  owner::H().measureHeight = 18;
  HWND combo = Make(u"ComboBox", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 304);
  ASSERT_NE(combo, nullptr);
  // A combo box asks twice at creation, since its selection field and its list rows may differ in
  // height.
  ASSERT_EQ(owner::H().measured.size(), 2u);
  EXPECT_EQ(owner::H().measured[0].itemID, static_cast<UINT>(-1));  // the selection field
  EXPECT_EQ(owner::H().measured[1].itemID, 0u);
  EXPECT_EQ(owner::H().measured[0].CtlType, static_cast<UINT>(ODT_COMBOBOX));
  for (const char16_t* s : {u"One", u"Two"}) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageW(combo, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(Dc()), 0);
  // While the list is closed a paint draws the field alone, and -1 stands for a field with nothing
  // in it.
  ASSERT_EQ(owner::H().drawn.size(), 1u);
  EXPECT_EQ(owner::H().drawn[0].itemID, static_cast<UINT>(-1));  // nothing chosen yet
  EXPECT_NE(owner::H().drawn[0].itemState & ODS_COMBOBOXEDIT, 0u);
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  owner::H().drawn.clear();
  SendMessageW(combo, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(Dc()), 0);
  // One request for the field and two for the open list's entries. The field shows entry 1, and
  // the list's first row starts at 18, below the field's measured height. ODS_COMBOBOXEDIT
  // separates the field from the same entry drawn in the list.
  ASSERT_EQ(owner::H().drawn.size(), 3u);
  EXPECT_EQ(owner::H().drawn[0].itemID, 1u);
  EXPECT_EQ(owner::H().drawn[1].itemID, 0u);
  EXPECT_EQ(owner::H().drawn[1].rcItem.top, 18);
  EXPECT_EQ(owner::H().drawn[1].itemState & ODS_SELECTED, 0u);
  EXPECT_NE(owner::H().drawn[2].itemState & ODS_SELECTED, 0u);
  EXPECT_EQ(owner::H().drawn[2].itemState & ODS_COMBOBOXEDIT, 0u);
}

TEST_F(OwnerDrawTest, KeysGoToTheOwnerFirst) {
  HWND list = Make(u"ListBox", LBS_NOTIFY | LBS_WANTKEYBOARDINPUT | LBS_HASSTRINGS, 305);
  ASSERT_NE(list, nullptr);
  for (const char16_t* s : {u"a", u"b", u"c", u"d"}) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  struct Case {
    LRESULT answer;
    LRESULT selected;
  };
  // The cases build on one another, starting from entry 1. -2 keeps it at 1, -1 lets the down key
  // step to 2, then 0 and 3 select those entries, and 9 leaves the 3.
  const Case cases[] = {
      {-2, 1},  // the owner did everything
      {-1, 2},  // the key's own step
      {0, 0},   // the entry the owner names
      {3, 3},
      {9, 3},   // no such entry: nothing changes
  };
  for (const Case& c : cases) {
    owner::H().keyAnswer = c.answer;
    owner::H().keys.clear();
    // Read before the key is sent, because the message carries the position the list had when the
    // key arrived, not the one it ends on.
    const LRESULT before = SendMessageW(list, LB_GETCURSEL, 0, 0);
    SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
    ASSERT_EQ(owner::H().keys.size(), 1u) << c.answer;
    EXPECT_EQ(LOWORD(owner::H().keys[0]), VK_DOWN);
    EXPECT_EQ(HIWORD(owner::H().keys[0]), static_cast<WORD>(before));  // the caret
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), c.selected) << c.answer;
  }
  // Without the style the owner is not asked.
  HWND plain = Make(u"ListBox", LBS_NOTIFY | LBS_HASSTRINGS, 306);
  owner::H().keys.clear();
  SendMessageW(plain, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_TRUE(owner::H().keys.empty());
}

// A dialog procedure answers with its own return value; one that does not
// take the key leaves it to the list.
INT_PTR CALLBACK KeyDialogProc(HWND, UINT msg, WPARAM, LPARAM) {
  // For WM_VKEYTOITEM the dialog procedure's return value is itself the answer, without
  // DWLP_MSGRESULT.
  if (msg == WM_VKEYTOITEM) return owner::H().keyAnswer;
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

TEST_F(OwnerDrawTest, DialogsAnswerKeysWithTheProceduresValue) {
  HWND dlg = CreateDialogParamW(Self(), MAKEINTRESOURCEW(IDD_SAMPLE), nullptr, KeyDialogProc, 0);
  ASSERT_NE(dlg, nullptr);
  // A window procedure can answer 0 to name the first entry, as the test above shows. From a
  // dialog procedure 0 is FALSE and comes out as -1, so it cannot name that entry this way.
  for (LRESULT answer : {LRESULT{-2}, LRESULT{2}, LRESULT{0}}) {
    owner::H().keyAnswer = answer;
    const LRESULT expected = answer == 0 ? -1 : answer;  // FALSE: not taken, the list's default
    EXPECT_EQ(SendMessageW(dlg, WM_VKEYTOITEM, MAKEWPARAM(VK_DOWN, 0), 0), expected) << answer;
  }
  DestroyWindow(dlg);
}

namespace {
// Returns the new item's handle, or null when the tree refuses the insertion, as for an unknown
// parent. The const_cast fits the structure's field, which also serves for reading text back.
HTREEITEM InsertTreeItem(HWND tree, HTREEITEM parent, HTREEITEM after, const char16_t* text) {
  TVINSERTSTRUCTW ins{};
  ins.hParent = parent;
  ins.hInsertAfter = after;
  ins.item.mask = TVIF_TEXT;
  ins.item.pszText = const_cast<LPWSTR>(text);
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
}
HTREEITEM NextTreeItem(HWND tree, WPARAM how, HTREEITEM from) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(from)));
}
std::u16string TreeText(HWND tree, HTREEITEM item, UINT* state = nullptr) {
  WCHAR buf[64] = {};
  TVITEMW t{};
  t.mask = TVIF_TEXT | TVIF_STATE;
  t.hItem = item;
  t.stateMask = TVIS_EXPANDED | TVIS_SELECTED;
  t.pszText = buf;
  t.cchTextMax = 64;
  if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&t))) return u"<none>";
  if (state != nullptr) *state = t.state;
  return buf;
}
// The whole tree as "text" lines indented by depth, with "+" for an expanded item.
std::u16string TreeOutline(HWND tree, HTREEITEM first, int depth = 0) {
  std::u16string out;
  // Writes an item, then its children one level deeper, then moves to the next sibling. Children
  // of closed items are written too: "Width : 210" appears with two spaces under "Size : A4",
  // which carries no "+".
  for (HTREEITEM i = first; i != nullptr; i = NextTreeItem(tree, TVGN_NEXT, i)) {
    UINT state = 0;
    const std::u16string text = TreeText(tree, i, &state);
    out += std::u16string(static_cast<std::size_t>(depth), u' ') + ((state & TVIS_EXPANDED) ? u"+" : u"") + text + u"\n";
    out += TreeOutline(tree, NextTreeItem(tree, TVGN_CHILD, i), depth + 1);
  }
  return out;
}
}  // namespace

TEST_F(ControlsTest, TreeViewKeepsOrderExpansionAndDeletion) {
  HWND tree = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, 0, 0, 200, 100, dlg_,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(78)), Self(), nullptr);
  ASSERT_NE(tree, nullptr);
  HTREEITEM paper = InsertTreeItem(tree, TVI_ROOT, TVI_LAST, u"Paper");
  HTREEITEM colour = InsertTreeItem(tree, TVI_ROOT, TVI_LAST, u"Colour");
  // TVI_FIRST puts Job before the two roots already there. Under Paper the same happens with
  // Source, and *Type goes after Size, so the order becomes Source, Size, *Type.
  HTREEITEM job = InsertTreeItem(tree, TVI_ROOT, TVI_FIRST, u"Job");
  HTREEITEM size = InsertTreeItem(tree, paper, TVI_LAST, u"Size : A4");
  InsertTreeItem(tree, paper, TVI_FIRST, u"Source : Auto");
  InsertTreeItem(tree, paper, size, u"*Type : Thick");  // after a given sibling
  InsertTreeItem(tree, size, TVI_LAST, u"Width : 210");
  ASSERT_TRUE(paper && colour && job && size);
  EXPECT_EQ(InsertTreeItem(tree, reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(999)), TVI_LAST, u"x"), nullptr);
  // Three roots, three children of Paper and one of Size make 7; the refused insertion left
  // nothing behind.
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 7);
  EXPECT_TRUE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(paper)));
  // Toggling opens Colour and the next line closes it again, so the outline shows it without a
  // "+".
  EXPECT_TRUE(SendMessageW(tree, TVM_EXPAND, TVE_TOGGLE, reinterpret_cast<LPARAM>(colour)));
  EXPECT_TRUE(SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(colour)));
  EXPECT_EQ(TreeOutline(tree, NextTreeItem(tree, TVGN_ROOT, nullptr)),
            u"Job\n+Paper\n Source : Auto\n Size : A4\n  Width : 210\n *Type : Thick\nColour\n");
  EXPECT_EQ(NextTreeItem(tree, TVGN_PARENT, size), paper);
  EXPECT_EQ(NextTreeItem(tree, TVGN_PARENT, paper), nullptr);
  EXPECT_EQ(NextTreeItem(tree, TVGN_PREVIOUS, paper), job);
  // Asking for the child of TVI_ROOT gives the first root item, as TVGN_ROOT does.
  EXPECT_EQ(NextTreeItem(tree, TVGN_CHILD, TVI_ROOT), job);

  TVITEMW set{};
  set.mask = TVIF_TEXT;
  set.hItem = colour;
  set.pszText = const_cast<LPWSTR>(u"Colours");
  EXPECT_TRUE(SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&set)));
  EXPECT_EQ(TreeText(tree, colour), u"Colours");
  // With TVGN_FIRSTVISIBLE this message scrolls the item to the top and selects nothing.
  EXPECT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(paper)));
  EXPECT_EQ(NextTreeItem(tree, TVGN_FIRSTVISIBLE, nullptr), paper);

  // Deleting an item takes its subtree; its handle and its children's are gone.
  EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(paper)));
  // Paper goes with its three children and one grandchild, 5 items, which leaves 2 of the 7.
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(TreeText(tree, size), u"<none>");
  EXPECT_FALSE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(paper)));
  EXPECT_EQ(NextTreeItem(tree, TVGN_NEXT, job), colour);
  // The item at the top of the view was the deleted one, so the view falls back to the first
  // remaining item.
  EXPECT_EQ(NextTreeItem(tree, TVGN_FIRSTVISIBLE, nullptr), job);
  // TVI_ROOT stands for the whole tree here and empties it.
  EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(NextTreeItem(tree, TVGN_ROOT, nullptr), nullptr);
  EXPECT_TRUE(Log().empty());  // changes made by code are silent
}

namespace {
// A window that hosts a tree view and writes down what the tree tells it:
// "code action old new" with the items by their text, and answers TRUE to
// TVN_SELCHANGING or TVN_ITEMEXPANDING while told to keep things.
struct TreeHeard {
  std::vector<std::string> notes;
  bool keepSelection = false;
  bool keepExpansion = false;
};
// Shared by TreeHostProc and the tests. Play empties the notes but leaves the two keep flags, so a
// test that sets one must clear it itself.
TreeHeard g_treeHeard;
std::string TreeItemName(HWND tree, HTREEITEM item) {
  // "-" stands for no item. Expansion notes have it in the old place, because such a notification
  // fills in only the new item.
  if (item == nullptr) return "-";
  WCHAR buf[32] = {};
  TVITEMW t{};
  t.mask = TVIF_TEXT;
  t.hItem = item;
  t.pszText = buf;
  t.cchTextMax = 32;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&t));
  // Narrows each UTF-16 unit to one char, which suits the plain English item names used here.
  return std::string(buf, buf + std::char_traits<char16_t>::length(buf));
}
LRESULT CALLBACK TreeHostProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_NOTIFY) return DefWindowProcW(h, msg, wp, lp);
  const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
  std::string note;
  switch (hdr->code) {
    // Clicks return before the cast below, because they carry a bare NMHDR and not the longer tree
    // record.
    case NM_CLICK: g_treeHeard.notes.push_back("click"); return 0;
    case NM_DBLCLK: g_treeHeard.notes.push_back("double-click"); return 0;
    case TVN_SELCHANGINGW: note = "selchanging"; break;
    case TVN_SELCHANGEDW: note = "selchanged"; break;
    case TVN_ITEMEXPANDINGW: note = "expanding"; break;
    case TVN_ITEMEXPANDEDW: note = "expanded"; break;
    default: return 0;
  }
  const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(lp);
  g_treeHeard.notes.push_back(note + " " + std::to_string(nm->action) + " " + TreeItemName(hdr->hwndFrom, nm->itemOld.hItem) +
                              " " + TreeItemName(hdr->hwndFrom, nm->itemNew.hItem));
  // The note is written before the veto. A change that is kept back therefore still shows its
  // "selchanging" or "expanding" line, but no line for the finished change.
  if (hdr->code == TVN_SELCHANGINGW && g_treeHeard.keepSelection) return TRUE;
  if (hdr->code == TVN_ITEMEXPANDINGW && g_treeHeard.keepExpansion) return TRUE;
  return 0;
}

// Hosts one tree in a window that logs its notifications. All items start closed: Paper holds Size
// (with Width) and Source, Colour holds Mode, and Copies, Staple, Punch and Fold stand alone, so
// six rows show at first.
class TreeTest : public WindowModelTest {
 protected:
  void SetUp() override {
    WindowModelTest::SetUp();
    g_treeHeard = TreeHeard{};
    WNDCLASSW wc{};
    wc.lpfnWndProc = TreeHostProc;
    wc.lpszClassName = u"TreeHost";
    // Registering must succeed in every test, which it would not if the class were left over from
    // the test before; TearDown unregisters it.
    ASSERT_NE(RegisterClassW(&wc), 0);
    host_ = CreateWindowExW(0, u"TreeHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 120, nullptr, nullptr, nullptr,
                            nullptr);
    // Five rows fit (16 pixels each).
    tree_ = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES |
                            TVS_LINESATROOT, 0, 0, 150, 80, host_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(9)),
                            nullptr, nullptr);
    ASSERT_NE(tree_, nullptr);
    paper_ = Add(TVI_ROOT, u"Paper");
    size_ = Add(paper_, u"Size");
    Add(size_, u"Width");
    source_ = Add(paper_, u"Source");
    colour_ = Add(TVI_ROOT, u"Colour");
    Add(colour_, u"Mode");
    for (const char16_t* text : {u"Copies", u"Staple", u"Punch", u"Fold"}) Add(TVI_ROOT, text);
    g_treeHeard.notes.clear();
  }
  void TearDown() override {
    // A class cannot be unregistered while a window of it exists, so the host goes first, and the
    // tree, its child, goes with it.
    DestroyWindow(host_);
    UnregisterClassW(u"TreeHost", nullptr);
  }
  // Appends under the parent, so the order of the calls in SetUp is the order of the rows.
  HTREEITEM Add(HTREEITEM parent, const char16_t* text) {
    TVINSERTSTRUCTW ins{};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<LPWSTR>(text);
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  }
  std::vector<std::string> Play(std::vector<UiDriver::Step> steps) {
    g_treeHeard.notes.clear();
    UiDriver driver;
    driver.Queue(std::move(steps));
    // Steps run on the host and not on the tree, as they find the tree by its id 9 among the
    // host's children.
    EXPECT_TRUE(driver.RunOn(host_));
    return g_treeHeard.notes;
  }
  HTREEITEM Caret() { return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_CARET, 0)); }
  bool Expanded(HTREEITEM item) {
    TVITEMW t{};
    t.mask = TVIF_STATE;
    t.hItem = item;
    t.stateMask = TVIS_EXPANDED;
    SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&t));
    // The state starts at 0, so an item the tree cannot find counts as closed.
    return (t.state & TVIS_EXPANDED) != 0;
  }
  // A press on the item's expand button.
  UiDriver::Step ClickButton(HTREEITEM item) {
    // The position is worked out when the step plays and not when it is queued, so rows that have
    // moved in between are still hit.
    return UiDriver::Do("click the button", [this, item](HWND) {
      RECT label{};
      // TVM_GETITEMRECT reads the item's handle from the start of the rectangle it then fills in.
      // memcpy puts it there without treating the RECT as another type.
      std::memcpy(&label, &item, sizeof item);
      if (!SendMessageW(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label))) return false;
      const auto indent = static_cast<int>(SendMessageW(tree_, TVM_GETINDENT, 0, 0));
      // The button sits in the column just left of the text, so half an indent back from the label
      // is its middle. For a root whose label starts at one indent, that is indent / 2.
      const LPARAM at = MAKELPARAM(label.left - indent / 2, (label.top + label.bottom) / 2);
      SendMessageW(tree_, WM_LBUTTONDOWN, 0, at);
      SendMessageW(tree_, WM_LBUTTONUP, 0, at);
      return true;
    });
  }
  HWND host_ = nullptr, tree_ = nullptr;
  HTREEITEM paper_ = nullptr, size_ = nullptr, source_ = nullptr, colour_ = nullptr;
};

TEST_F(TreeTest, ClicksAndKeysSelectOpenAndCloseWithTheTreesNotifications) {
  // Notes hold the action as a number, so the expected lines are built from the constants.
  const std::string mouse = std::to_string(TVC_BYMOUSE), keys = std::to_string(TVC_BYKEYBOARD);
  const std::string expand = std::to_string(TVE_EXPAND), collapse = std::to_string(TVE_COLLAPSE);
  struct Case {
    const char* what;
    std::vector<UiDriver::Step> steps;
    std::vector<std::string> heard;
  };
  // The cases share one tree and depend on their order. SelectItem counts the rows shown: while
  // Paper is closed row 1 is Colour. After Paper opens, Size and Source stand between them and
  // Copies still follows Colour, which is where the down key goes.
  std::vector<Case> cases;
  cases.push_back({"click the second row", {UiDriver::SelectItem(9, 1)},
                   {"selchanging " + mouse + " - Colour", "selchanged " + mouse + " - Colour", "click"}});
  cases.push_back({"the same row again: only the click", {UiDriver::SelectItem(9, 1)}, {"click"}});
  // Pressing the button opens the item but does not select it: Colour is still the old item when
  // the next case presses the down key.
  cases.push_back({"open Paper by its button", {ClickButton(paper_)},
                   {"expanding " + expand + " - Paper", "expanded " + expand + " - Paper", "click"}});
  cases.push_back({"down from Colour: the row below it", {UiDriver::PressKey(VK_DOWN)},
                   {"selchanging " + keys + " Colour Copies", "selchanged " + keys + " Colour Copies"}});
  cases.push_back({"home: Paper", {UiDriver::PressKey(VK_HOME)},
                   {"selchanging " + keys + " Copies Paper", "selchanged " + keys + " Copies Paper"}});
  cases.push_back({"right on an open item: its first child", {UiDriver::PressKey(VK_RIGHT)},
                   {"selchanging " + keys + " Paper Size", "selchanged " + keys + " Paper Size"}});
  cases.push_back({"right on a closed item: it opens", {UiDriver::PressKey(VK_RIGHT)},
                   {"expanding " + expand + " - Size", "expanded " + expand + " - Size"}});
  cases.push_back({"left on an open item: it closes", {UiDriver::PressKey(VK_LEFT)},
                   {"expanding " + collapse + " - Size", "expanded " + collapse + " - Size"}});
  cases.push_back({"left on a closed child: its parent", {UiDriver::PressKey(VK_LEFT)},
                   {"selchanging " + keys + " Size Paper", "selchanged " + keys + " Size Paper"}});
  // Paper is already selected, so neither click brings a selection note. Its open children close
  // with it.
  cases.push_back({"double-click Paper: the click, then it closes", {UiDriver::DoubleClickItem(9, 0)},
                   {"click", "double-click", "expanding " + collapse + " - Paper",
                    "expanded " + collapse + " - Paper", "click"}});
  for (Case& c : cases) EXPECT_EQ(Play(std::move(c.steps)), c.heard) << c.what;
  EXPECT_EQ(Caret(), paper_);
  EXPECT_FALSE(Expanded(paper_));
}

TEST_F(TreeTest, TheParentMayKeepTheSelectionOrTheExpansion) {
  // Done before the flag is set, so that there is a selection to keep.
  ASSERT_TRUE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(colour_)));
  g_treeHeard.keepSelection = true;
  Play({UiDriver::SelectItem(9, 0)});
  EXPECT_EQ(Caret(), colour_) << "kept by TVN_SELCHANGING";
  // The veto holds for code as well as for the user: the message answers FALSE and Colour stays
  // selected.
  EXPECT_FALSE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(paper_)));
  g_treeHeard.keepSelection = false;
  g_treeHeard.keepExpansion = true;
  // The parent is asked about the opening and refuses, so no "expanded" note follows; the click
  // itself is still reported.
  EXPECT_EQ(Play({ClickButton(paper_)}), (std::vector<std::string>{"expanding " + std::to_string(TVE_EXPAND) +
                                                                   " - Paper", "click"}));
  EXPECT_FALSE(Expanded(paper_)) << "kept by TVN_ITEMEXPANDING";
  // Code that selects an item is heard too (the action unknown); code that
  // expands one is not.
  g_treeHeard.keepExpansion = false;
  g_treeHeard.notes.clear();
  ASSERT_TRUE(SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(paper_)));
  ASSERT_TRUE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(source_)));
  EXPECT_EQ(g_treeHeard.notes, (std::vector<std::string>{"selchanging 0 Colour Source", "selchanged 0 Colour Source"}));
  // Closing the item over the selection moves the selection to it.
  g_treeHeard.notes.clear();
  ASSERT_TRUE(SendMessageW(tree_, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(paper_)));
  // Source, the selected item, is hidden when Paper closes, so the selection moves up to Paper.
  EXPECT_EQ(Caret(), paper_);
}

TEST_F(TreeTest, RowsHitTestsAndScrolling) {
  SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(paper_));
  // Shown: Paper, Size, Source, Colour, Copies, Staple, Punch, Fold; five rows fit.
  EXPECT_EQ(SendMessageW(tree_, TVM_GETVISIBLECOUNT, 0, 0), 5);
  const auto indent = static_cast<LONG>(SendMessageW(tree_, TVM_GETINDENT, 0, 0));
  const auto height = static_cast<LONG>(SendMessageW(tree_, TVM_GETITEMHEIGHT, 0, 0));
  RECT label{};
  // The handle goes in through the rectangle's first bytes, as in ClickButton; TRUE asks for the
  // text's rectangle instead of the whole row.
  std::memcpy(&label, &source_, sizeof source_);
  ASSERT_TRUE(SendMessageW(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)));
  // Source is the third row shown, index 2, after Paper and Size.
  EXPECT_EQ(label.top, 2 * height);
  EXPECT_EQ(label.left, 2 * indent) << "a child's text two columns in (the roots have lines)";
  struct Hit {
    POINT at;
    UINT flags;
    HTREEITEM item;
  };
  // The points run across the parts of a row: text, button, empty space left of a child's button,
  // and space right of the text. All of them name the row's item; a point above the first row
  // names none.
  const Hit hits[] = {{{label.left + 2, label.top + 2}, TVHT_ONITEMLABEL, source_},
                      {{indent / 2, 2}, TVHT_ONITEMBUTTON, paper_},
                      {{2, 2 * height + 2}, TVHT_ONITEMINDENT, source_},
                      {{140, 2}, TVHT_ONITEMRIGHT, paper_},
                      {{2, -1}, TVHT_ABOVE, nullptr}};
  for (const Hit& h : hits) {
    // The point goes in and the flags come out in the same record; the item is also the message's
    // return value.
    TVHITTESTINFO info{h.at, 0, nullptr};
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info))), h.item);
    EXPECT_EQ(info.flags, h.flags) << h.at.x << "," << h.at.y;
  }
  // A user scrolls no further than a full last page.
  UiDriver driver;
  // Eight rows are shown and five fit, so the first visible row can be at most 8 - 5 = 3, which is
  // Colour, and not the last row.
  driver.Queue({UiDriver::Scroll(9, SB_BOTTOM, 0)});
  EXPECT_TRUE(driver.RunOn(host_));
  EXPECT_EQ(TreeItemName(tree_, reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0))),
            "Colour");
  // Selecting a row out of view brings it in; a hidden one opens its parents.
  HTREEITEM width = reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_CHILD,
                                                             reinterpret_cast<LPARAM>(size_)));
  // Width lies under Size, which is still closed, and above the first visible row. Selecting it
  // therefore has to open Size and scroll back up.
  ASSERT_TRUE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(width)));
  EXPECT_TRUE(Expanded(size_));
  std::memcpy(&label, &width, sizeof width);
  ASSERT_TRUE(SendMessageW(tree_, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&label)));
  // The row's top must lie within the five visible rows, from 0 up to but not including 5 row
  // heights; where exactly it lands is left open.
  EXPECT_GE(label.top, 0);
  EXPECT_LT(label.top, 5 * height);
}

TEST_F(ControlsTest, ListScrollsTheSelectedEntryIntoView) {
  // The list shows four of its five entries (40 dialog units, 16-pixel rows).
  HWND list = Item(IDC_LIST);
  struct Case {
    const char* what;
    std::function<void()> act;
    LRESULT top;
  };
  // The cases run in order, each from the view the last one left. With four of five entries
  // showing, the top index can be 0 or 1: entry 4 needs rows 1 to 4, while entry 2 is in view from
  // either position.
  const Case cases[] = {
      {"the last entry selected", [&] { SendMessageW(list, LB_SETCURSEL, 4, 0); }, 1},
      {"one in view: nothing moves", [&] { SendMessageW(list, LB_SETCURSEL, 2, 0); }, 1},
      {"the first again", [&] { SendMessageW(list, LB_SETCURSEL, 0, 0); }, 0},
      {"found by its text", [&] { SendMessageW(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"A5")); }, 1},
      {"none selected: nothing moves", [&] { SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0); }, 1},
      // Asked to put the last entry on top, the list stops at its last
      // page, which stays full, as Windows' list does.
      {"the last entry asked on top", [&] { SendMessageW(list, LB_SETTOPINDEX, 4, 0); }, 1},
      {"the first on top", [&] { SendMessageW(list, LB_SETTOPINDEX, 0, 0); }, 0},
      {"the driver picks the last", [&] { Play(UiDriver::SelectItem(IDC_LIST, 4)); }, 1},
  };
  for (const Case& c : cases) {
    c.act();
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), c.top) << c.what;
  }
  // Keys move the selection and the view with it.
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  SetFocus(list);
  // Four presses go from entry 0 to entry 4. The first three targets are already in view, so the
  // last press is the one that moves the top to 1.
  for (int i = 0; i < 4; ++i) Play(UiDriver::PressKey(VK_DOWN));
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 4);
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 1);
}

// The list shows four of its five entries, so it has a scroll bar: its
// arrows move the view a row, the track beside the thumb a page, never past
// a full last page; a click on the bar picks no entry. The window's scroll
// range tells what the bar shows.
TEST_F(ControlsTest, AListsScrollBarMovesTheViewAndPicksNothing) {
  HWND list = Item(IDC_LIST);
  RECT client{};
  GetClientRect(list, &client);
  // Mouse positions on the bar are given in the list's client coordinates, so 8 pixels in from the
  // right edge lands on it.
  const int barX = client.right - 8;
  const auto clickAt = [&](int y) {
    SendMessageW(list, WM_LBUTTONDOWN, 0, MAKELPARAM(barX, y));
    SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(barX, y));
  };
  struct Case {
    const char* what;
    std::function<void()> act;
    LRESULT top;
  };
  // Clicks near the bottom and the top edge hit the arrows, and 17 pixels up from the bottom is
  // just above the down arrow, in the track. A page would be more than the one row left to scroll,
  // so the view stops at 1.
  const Case cases[] = {
      {"the down arrow", [&] { clickAt(client.bottom - 4); }, 1},
      {"the down arrow at the last page", [&] { clickAt(client.bottom - 4); }, 1},
      {"the up arrow", [&] { clickAt(4); }, 0},
      {"the up arrow at the top", [&] { clickAt(4); }, 0},
      {"the track below the thumb", [&] { clickAt(client.bottom - 17); }, 1},
      {"the driver's line up", [&] { Play(UiDriver::Scroll(IDC_LIST, SB_LINEUP, 0)); }, 0},
      {"the driver's line down", [&] { Play(UiDriver::Scroll(IDC_LIST, SB_LINEDOWN, 0)); }, 1},
  };
  for (const Case& c : cases) {
    c.act();
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), c.top) << c.what;
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR) << c.what << ": no entry picked";
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &info));
    EXPECT_EQ(info.nMin, 0);
    // The range is the entry indexes 0 to 4 and the page is 4 rows, so the highest position is 4 -
    // 4 + 1 = 1, the same limit the top index obeys.
    EXPECT_EQ(info.nMax, 4);
    EXPECT_EQ(info.nPage, 4u);
    EXPECT_EQ(info.nPos, c.top) << c.what;
  }
  // A click left of the bar still picks the row under it.
  SendMessageW(list, WM_LBUTTONDOWN, 0, MAKELPARAM(4, 4));
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  // With all its entries in view the list has no bar to work.
  SendMessageW(list, LB_DELETESTRING, 4, 0);
  SendMessageW(list, LB_SETTOPINDEX, 0, 0);
  UiDriver driver;
  driver.Queue({UiDriver::Scroll(IDC_LIST, SB_LINEDOWN, 0)});
  EXPECT_FALSE(driver.RunOn(dlg_));
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
}

}  // namespace
