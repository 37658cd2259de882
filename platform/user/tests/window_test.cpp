// Windows: classes, the tree, longs and subclassing, text, rectangles,
// properties, visibility, focus, sent and posted messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "message_log.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winuser.h"

namespace {

using tarn::testing::Log;
using tarn::testing::WindowModelTest;

// Drives a Win32-style window API from creation to destruction and checks return values, last
// errors and the order of messages. The fixture registers one window class whose procedure writes
// chosen messages to the shared Log(), and the tests build small trees from it with Top() and
// Child(). Creation and focus changes write to that log too, so a test that compares its whole
// contents clears it just before the step under test. Timer intervals and icon bits are read back
// through tarnplat helpers.
const HINSTANCE kInstance = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x7000));

// Log entries read "base <message number> <control id>", so a destroyed child with id 11 gives
// "base 2 11"; the popups made by Top() show id 0. WM_APP answers 100 so that the subclass tests
// can see what each layer adds. The 0 returned for WM_CREATE matters as well, since -1 would make
// the creation fail.
LRESULT CALLBACK RecordingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
    case WM_DESTROY:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_APP:
    case WM_APP + 1:
    case WM_APP + 2:
      Log().push_back("base " + std::to_string(msg) + " " + std::to_string(GetDlgCtrlID(h)));
      return msg == WM_APP ? 100 : 0;
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

class WindowTest : public WindowModelTest {
 protected:
  void SetUp() override {
    WindowModelTest::SetUp();
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    // Room for exactly two pointer-sized slots, at offsets 0 and sizeof(LONG_PTR); the extra-bytes
    // test relies on this limit.
    wc.cbWndExtra = 2 * sizeof(LONG_PTR);
    wc.hInstance = kInstance;
    wc.lpszClassName = u"TestRecorder";
    registered_ = RegisterClassW(&wc) != 0;
  }
  void TearDown() override {
    // The base teardown runs first because a window class cannot be unregistered while windows of
    // it still exist.
    WindowModelTest::TearDown();
    UnregisterClassW(u"TestRecorder", kInstance);
  }
  // A popup without a border, so its client area starts at its own corner. Tests add child offsets
  // straight to (10, 20): a child at (5, 5) lies at (15, 25) on the screen.
  HWND Top() {
    return CreateWindowExW(WS_EX_CONTROLPARENT, u"TestRecorder", u"top", WS_POPUP | WS_VISIBLE, 10, 20, 300, 200,
                           nullptr, nullptr, kInstance, nullptr);
  }
  // For a WS_CHILD window the menu argument carries the control id, hence the cast. A style passed
  // in replaces the default instead of adding to it: 0 makes a hidden child, and a visible tab
  // stop has to name WS_VISIBLE again. Each child is 50 by 20.
  HWND Child(HWND parent, int id, int x, int y, DWORD style = WS_VISIBLE) {
    return CreateWindowExW(0, u"TestRecorder", u"", WS_CHILD | style, x, y, 50, 20, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), kInstance, nullptr);
  }
  bool registered_ = false;
};

TEST_F(WindowTest, TreeIdsStylesAndClassesReadBack) {
  ASSERT_TRUE(registered_);
  HWND top = Top();
  ASSERT_NE(top, nullptr);
  HWND a = Child(top, 11, 5, 5);
  HWND b = Child(top, 12, 60, 5, WS_VISIBLE | WS_TABSTOP);
  EXPECT_EQ(GetParent(a), top);
  EXPECT_EQ(GetAncestor(b, GA_ROOT), top);
  EXPECT_EQ(GetDlgItem(top, 12), b);
  EXPECT_EQ(GetDlgCtrlID(a), 11);
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindowLongW(b, GWL_STYLE), static_cast<LONG>(WS_CHILD | WS_VISIBLE | WS_TABSTOP));
  EXPECT_EQ(GetWindowLongW(top, GWL_EXSTYLE), WS_EX_CONTROLPARENT);
  EXPECT_EQ(GetWindowLongPtrW(a, GWLP_HINSTANCE), reinterpret_cast<LONG_PTR>(kInstance));
  WCHAR cls[32];
  // The count leaves out the terminator: "TestRecorder" has 12 characters.
  EXPECT_EQ(GetClassNameW(a, cls, 32), 12);
  EXPECT_EQ(std::u16string(cls), u"TestRecorder");
  // Owned windows report their owner as parent and go with it.
  HWND owned = CreateWindowExW(0, u"TestRecorder", u"", WS_POPUP, 0, 0, 10, 10, b, nullptr, kInstance, nullptr);
  // The window was created with the child b as its owner, but a child cannot own windows, so
  // ownership passes up to b's top-level window.
  EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
  EXPECT_EQ(GetParent(owned), top);
  EXPECT_EQ(GetAncestor(owned, GA_ROOTOWNER), top);
  Log().clear();
  EXPECT_TRUE(DestroyWindow(top));
  EXPECT_FALSE(IsWindow(a));
  EXPECT_FALSE(IsWindow(owned));
  // A window hears WM_DESTROY before what it owns and its children.
  std::vector<std::string> rest(Log().begin() + 1, Log().end());
  // Only the first entry has a fixed place; sorting keeps the test from depending on the order
  // among the owned window and the children. The owned popup has id 0 too, which is why "base 2 0"
  // turns up again here.
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(Log().front(), "base 2 0");
  EXPECT_EQ(rest, (std::vector<std::string>{"base 2 0", "base 2 11", "base 2 12"}));
}

TEST_F(WindowTest, UnknownClassAndOrphanChildFail) {
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, kInstance, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  // WS_CHILD without a parent is refused, although the class exists.
  EXPECT_EQ(CreateWindowExW(0, u"TestRecorder", u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, kInstance, nullptr),
            nullptr);
  WNDCLASSW again{};
  again.lpfnWndProc = RecordingProc;
  again.lpszClassName = u"testrecorder";  // names ignore case
  // The instance is left null here, unlike in the fixture, and the name is still expected to
  // clash.
  EXPECT_EQ(RegisterClassW(&again), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
}

// Subclass procedures chain through CallWindowProcW to the class procedure.
WNDPROC g_firstPrev = nullptr;
// A window procedure gets no context argument, so each subclass finds the next procedure in a
// global. The test must fill it before it sends a message through that subclass.
WNDPROC g_secondPrev = nullptr;
// Adds 1 to the WM_APP result on the way back, and answers WM_APP + 1 itself, so nothing further
// down the chain runs for that message.
LRESULT CALLBACK FirstSubclass(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP) Log().push_back("first");
  if (msg == WM_APP + 1) return 7;  // swallowed here
  return CallWindowProcW(g_firstPrev, h, msg, wp, lp) + (msg == WM_APP ? 1 : 0);
}
// Adds 10 for WM_APP, a different amount from the first subclass, so the sum tells which layers
// ran. Other results pass through unchanged.
LRESULT CALLBACK SecondSubclass(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP) Log().push_back("second");
  return CallWindowProcW(g_secondPrev, h, msg, wp, lp) + (msg == WM_APP ? 10 : 0);
}

TEST_F(WindowTest, SubclassChainsRunNewestFirstAndUnwind) {
  HWND top = Top();
  // Setting GWLP_WNDPROC returns the procedure it replaces, which is the one this subclass must
  // chain to.
  g_firstPrev = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FirstSubclass)));
  EXPECT_EQ(g_firstPrev, RecordingProc);
  g_secondPrev =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SecondSubclass)));
  EXPECT_EQ(g_secondPrev, FirstSubclass);
  Log().clear();
  // The calls go second, first, base and the results unwind the other way: 100 from the base, plus
  // 1, plus 10.
  EXPECT_EQ(SendMessageW(top, WM_APP, 0, 0), 111);
  EXPECT_EQ(Log(), (std::vector<std::string>{"second", "first", "base 32768 0"}));
  Log().clear();
  EXPECT_EQ(SendMessageW(top, WM_APP + 1, 0, 0), 7);
  EXPECT_TRUE(Log().empty());  // the base procedure never saw it
  // Taking the second subclass out restores the first alone.
  SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_secondPrev));
  // 100 plus 1; the missing 10 shows that the second subclass is out of the chain.
  EXPECT_EQ(SendMessageW(top, WM_APP, 0, 0), 101);
  EXPECT_EQ(GetWindowLongPtrW(top, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(FirstSubclass));
}

TEST_F(WindowTest, ExtraBytesUserDataAndPropsAreBounded) {
  HWND top = Top();
  // The return value is the slot's previous content, and extra bytes start out as zero.
  EXPECT_EQ(SetWindowLongPtrW(top, 0, 42), 0);
  EXPECT_EQ(GetWindowLongPtrW(top, 0), 42);
  EXPECT_EQ(SetWindowLongPtrW(top, sizeof(LONG_PTR), 43), 0);
  EXPECT_EQ(GetWindowLongPtrW(top, sizeof(LONG_PTR)), 43);
  // Past the class's extra bytes: refused, nothing written.
  SetLastError(0);
  // Returning 0 could also mean that the old value was 0, so the last error, cleared beforehand,
  // is what tells a refusal apart. With 8-byte slots this is offset 16 of 16 bytes.
  EXPECT_EQ(SetWindowLongPtrW(top, 2 * sizeof(LONG_PTR), 44), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  // This offset lies inside the extra bytes, but the read would run past them: 9 + 8 = 17 of 16
  // with 8-byte slots. The answer is 0, not part of the 43.
  EXPECT_EQ(GetWindowLongPtrW(top, 1 + sizeof(LONG_PTR)), 0);
  SetWindowLongPtrW(top, GWLP_USERDATA, 9);
  EXPECT_EQ(GetWindowLongPtrW(top, GWLP_USERDATA), 9);
  int value = 0;
  EXPECT_TRUE(SetPropW(top, u"Page", &value));
  // Property names ignore case; the three spellings reach one entry.
  EXPECT_EQ(GetPropW(top, u"PAGE"), &value);
  EXPECT_EQ(RemovePropW(top, u"page"), &value);
  EXPECT_EQ(GetPropW(top, u"Page"), nullptr);
}

TEST_F(WindowTest, TextRectanglesAndHitTesting) {
  HWND top = Top();
  HWND a = Child(top, 11, 5, 5);
  HWND hidden = Child(top, 12, 60, 5, 0);
  HWND disabled = Child(top, 13, 120, 5, WS_VISIBLE | WS_DISABLED);
  EXPECT_TRUE(SetWindowTextW(a, u"hello"));
  WCHAR buf[4];
  EXPECT_EQ(GetWindowTextW(a, buf, 4), 3);  // cut to the buffer, terminated
  EXPECT_EQ(std::u16string(buf), u"hel");
  EXPECT_EQ(GetWindowTextLengthW(a), 5);
  RECT r{};
  EXPECT_TRUE(GetWindowRect(a, &r));
  // Screen coordinates: the parent's (10, 20) plus the child's (5, 5), and the right edge 50
  // further on at 65.
  EXPECT_EQ(r.left, 15);
  EXPECT_EQ(r.top, 25);
  EXPECT_EQ(r.right, 65);
  // A client rectangle starts at (0, 0), so right and bottom are the width and height.
  EXPECT_TRUE(GetClientRect(a, &r));
  EXPECT_EQ(r.right, 50);
  EXPECT_EQ(r.bottom, 20);
  // Points are in the client coordinates of the top window. Across, the children cover 5 to 55
  // (plain), 60 to 110 (hidden) and 120 to 170 (disabled). A skipped child lets the hit fall
  // through to the parent. Right and bottom edges are exclusive: (299, 199) is the last pixel
  // inside, while x = 300 is outside and gives null.
  struct Case {
    POINT pt;
    UINT flags;
    HWND want;
  } cases[] = {
      {{10, 10}, CWP_ALL, a},
      {{70, 10}, CWP_ALL, hidden},
      {{70, 10}, CWP_SKIPINVISIBLE, top},
      {{130, 10}, CWP_SKIPDISABLED, top},
      {{130, 10}, CWP_SKIPINVISIBLE, disabled},
      {{299, 199}, CWP_ALL, top},
      {{300, 10}, CWP_ALL, nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChildWindowFromPointEx(top, c.pt, c.flags), c.want) << c.pt.x << "," << c.pt.y;
}

TEST_F(WindowTest, FocusMovesWithKillBeforeSet) {
  HWND top = Top();
  HWND a = Child(top, 11, 5, 5);
  HWND b = Child(top, 12, 60, 5);
  SetFocus(a);
  Log().clear();
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  // 8 is WM_KILLFOCUS and 7 is WM_SETFOCUS: the window losing the focus hears first.
  EXPECT_EQ(Log(), (std::vector<std::string>{"base 8 11", "base 7 12"}));
  // A disabled or hidden window gives the focus up.
  EnableWindow(b, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_FALSE(IsWindowEnabled(b));
  // A disabled window cannot take the focus back.
  EXPECT_EQ(SetFocus(b), nullptr);
  SetFocus(a);
  ShowWindow(a, SW_HIDE);
  // Only a's loss of the focus is checked; where it goes is left open.
  EXPECT_NE(GetFocus(), a);
  EXPECT_FALSE(IsWindowVisible(a));
}

TEST_F(WindowTest, PostedMessagesQueueAndDropWithTheirWindow) {
  HWND top = Top();
  EXPECT_TRUE(PostMessageW(top, WM_APP + 2, 0, 0));
  MSG msg;
  // PM_NOREMOVE leaves the message queued, so the GetMessageW that follows has something to fetch
  // and does not block.
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.hwnd, top);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 2));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  // Messages for a window that goes are dropped.
  PostMessageW(top, WM_APP, 0, 0);
  DestroyWindow(top);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostMessageW(top, WM_APP, 0, 0));
  PostQuitMessage(3);
  // GetMessageW returns 0 for WM_QUIT, which ends a normal message loop; the exit code arrives in
  // wParam.
  EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
}

// Never expected to run: it is passed only to show that SetTimer turns down a callback.
void CALLBACK IgnoredTimerCallback(HWND, UINT, UINT_PTR, DWORD) {}

TEST_F(WindowTest, TimersComeAfterPostedMessagesAndEndWithTheirWindow) {
  HWND top = Top();
  // An interval of 0 is due at once; an hour is never due here.
  EXPECT_EQ(SetTimer(top, 7, 0, nullptr), 7u);
  EXPECT_EQ(SetTimer(top, 8, 3600 * 1000, nullptr), 8u);
  EXPECT_EQ(tarnplat::TimerInterval(top, 8), 3600u * 1000u);
  // A callback and a timer id of 0 are both refused with 0, the failure value of SetTimer.
  EXPECT_EQ(SetTimer(top, 9, 0, IgnoredTimerCallback), 0u);
  EXPECT_EQ(SetTimer(top, 0, 0, nullptr), 0u);
  EXPECT_EQ(tarnplat::TimerInterval(top, 9), 0u);
  PostMessageW(top, WM_APP, 0, 0);
  MSG msg;
  // Timer 7 was due before this message was posted, yet the posted message comes out first.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, top);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(msg.wParam, 7u);
  // Filtered out by the message range.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
  EXPECT_TRUE(KillTimer(top, 7));
  EXPECT_FALSE(KillTimer(top, 7));
  // Timer 8 is still set, but its hour has not passed.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(top);
  // Its interval was 3600000 before, so 0 now means the timer went with its window.
  EXPECT_EQ(tarnplat::TimerInterval(top, 8), 0u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(SetTimer(top, 7, 0, nullptr), 0u);
}

TEST_F(WindowTest, SetParentMovesAChildAndItsFateGoesWithIt) {
  HWND first = Top();
  HWND second = Top();
  HWND moved = Child(first, 21, 7, 8);
  HWND stays = Child(first, 22, 60, 8);
  HWND below = Child(moved, 23, 1, 1);
  ASSERT_NE(below, nullptr);
  SetLastError(ERROR_INVALID_FUNCTION);
  // The return value is the old parent.
  EXPECT_EQ(SetParent(moved, second), first);
  EXPECT_EQ(GetParent(moved), second);
  // Nothing was done to this window itself; it follows because its parent moved.
  EXPECT_EQ(GetAncestor(below, GA_ROOT), second);
  EXPECT_TRUE(IsChild(second, below));
  EXPECT_FALSE(IsChild(first, moved));
  EXPECT_EQ(GetDlgItem(second, 21), moved);
  EXPECT_EQ(GetDlgItem(first, 21), nullptr);
  // With the moved window unlinked, its next sibling becomes the first child.
  EXPECT_EQ(GetWindow(first, GW_CHILD), stays);
  // The rectangle keeps its numbers, now in the new parent's coordinates.
  RECT r{};
  ASSERT_TRUE(GetWindowRect(moved, &r));
  RECT top{};
  ASSERT_TRUE(GetWindowRect(second, &top));
  EXPECT_EQ(r.left, top.left + 7);
  EXPECT_EQ(r.top, top.top + 8);
  // Destroying the old parent leaves the moved window; the new one takes it along.
  Log().clear();
  DestroyWindow(first);
  EXPECT_TRUE(IsWindow(moved));
  EXPECT_FALSE(IsWindow(stays));
  DestroyWindow(second);
  EXPECT_FALSE(IsWindow(moved));
  EXPECT_FALSE(IsWindow(below));
  // The first two entries come from destroying the old parent, the other three from the new one.
  // In each group a parent logs before its child, and 21 appears only in the second.
  const std::vector<std::string> expected{"base 2 0", "base 2 22", "base 2 0", "base 2 21", "base 2 23"};
  EXPECT_EQ(Log(), expected);
}

TEST_F(WindowTest, SetParentToAndFromTheDesktopAndRefusedLoops) {
  HWND top = Top();
  HWND child = Child(top, 31, 0, 0);
  HWND grandchild = Child(child, 32, 0, 0);
  struct Refused {
    HWND window;
    HWND parent;
    DWORD error;
  };
  // Refused in turn: a window as its own parent, a child under its own child, a top-level window
  // under its descendant, a handle that names no window, and a null window. The first three would
  // make a loop in the tree.
  for (const Refused& c : {Refused{child, child, ERROR_INVALID_PARAMETER},
                           Refused{child, grandchild, ERROR_INVALID_PARAMETER},
                           Refused{top, child, ERROR_INVALID_PARAMETER},
                           Refused{child, reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x5)),
                                   ERROR_INVALID_WINDOW_HANDLE},
                           Refused{nullptr, top, ERROR_INVALID_WINDOW_HANDLE}}) {
    // Cleared on each pass, so an error left by the previous case cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(SetParent(c.window, c.parent), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
    // A refused call must leave the tree as it was.
    EXPECT_EQ(GetParent(child), top);
  }
  // A child taken out to the desktop becomes a top-level window of its own.
  EXPECT_EQ(SetParent(child, nullptr), top);
  EXPECT_EQ(GetParent(child), nullptr);
  EXPECT_EQ(GetAncestor(grandchild, GA_ROOT), child);
  // The child no longer belongs to this tree, so it outlives its former parent.
  DestroyWindow(top);
  EXPECT_TRUE(IsWindow(child));
  // And back: a top-level window's old parent is the desktop (null, no error).
  HWND host = Top();
  SetLastError(ERROR_INVALID_FUNCTION);
  // Null is also what a failure returns. The last error was set to a nonzero value first, so
  // finding ERROR_SUCCESS proves that the call itself cleared it.
  EXPECT_EQ(SetParent(child, host), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(GetParent(child), host);
  DestroyWindow(host);
  EXPECT_FALSE(IsWindow(grandchild));
}

TEST_F(WindowTest, ScrollInfoOfTheWindowsBarsAndOfAControl) {
  HWND top = Top();
  HWND bar = CreateWindowExW(0, WC_SCROLLBARW, u"", WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, 10, 100, top,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(40)), kInstance, nullptr);
  ASSERT_NE(bar, nullptr);
  // Each case writes with set, expects answer back, then reads everything and compares it with
  // got. The order of the cases matters: the last one builds on the range and page that the first
  // one stored.
  struct Case {
    HWND window;
    int bar;
    SCROLLINFO set;
    int answer;  // SetScrollInfo's: the position kept
    SCROLLINFO got;
  };
  const UINT all = SIF_RANGE | SIF_PAGE | SIF_POS;
  // The highest position is nMax - (nPage - 1) when there is a page. For 10 to 40 with a page of 5
  // that is 36, so 99 is cut to 36. For 0 to 50 with a page of 10 it is 41, which the last case
  // reaches exactly.
  const Case cases[] = {
      // Inside the range: kept as given.
      {top, SB_VERT, {sizeof(SCROLLINFO), all, 0, 50, 10, 20, 0}, 20, {sizeof(SCROLLINFO), all, 0, 50, 10, 20, 0}},
      // Past the last page: the last page's start.
      {top, SB_HORZ, {sizeof(SCROLLINFO), all, 10, 40, 5, 99, 0}, 36, {sizeof(SCROLLINFO), all, 10, 40, 5, 36, 0}},
      // Below the range.
      {bar, SB_CTL, {sizeof(SCROLLINFO), all, -5, 5, 0, -9, 0}, -5, {sizeof(SCROLLINFO), all, -5, 5, 0, -5, 0}},
      // Only the position: range and page stay.
      {top, SB_VERT, {sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 41, 0}, 41, {sizeof(SCROLLINFO), all, 0, 50, 10, 41, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetScrollInfo(c.window, c.bar, &c.set, TRUE), c.answer);
    SCROLLINFO got{sizeof(SCROLLINFO), all | SIF_TRACKPOS, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(c.window, c.bar, &got));
    EXPECT_EQ(got.nMin, c.got.nMin);
    EXPECT_EQ(got.nMax, c.got.nMax);
    EXPECT_EQ(got.nPage, c.got.nPage);
    EXPECT_EQ(got.nPos, c.got.nPos);
    // No thumb is being dragged, so the track position equals the position.
    EXPECT_EQ(got.nTrackPos, c.got.nPos);
  }
  // The two bars of a window are apart, and a fresh window starts at 0-100.
  EXPECT_EQ(GetScrollPos(top, SB_HORZ), 36);
  // Returns the position before the change.
  EXPECT_EQ(SetScrollPos(top, SB_HORZ, 12, TRUE), 36);
  EXPECT_EQ(GetScrollPos(top, SB_VERT), 41);
  HWND fresh = Child(top, 41, 0, 0);
  int lo = -1, hi = -1;
  ASSERT_TRUE(GetScrollRange(fresh, SB_VERT, &lo, &hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 100);
  ASSERT_TRUE(SetScrollRange(bar, SB_CTL, 0, 3, TRUE));
  // The new range 0 to 3 pulls the old position of -5 up to 0, and the control's own message reads
  // the same state as the API calls.
  EXPECT_EQ(SendMessageW(bar, SBM_GETPOS, 0, 0), 0);
  // A bad size, another bar or no window fail.
  SCROLLINFO bad{sizeof(SCROLLINFO) + 4, SIF_POS, 0, 0, 0, 0, 0};
  EXPECT_FALSE(GetScrollInfo(top, SB_VERT, &bad));
  EXPECT_EQ(SetScrollInfo(top, SB_VERT, &bad, TRUE), 0);
  SCROLLINFO good{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  // 7 names none of the bars.
  EXPECT_FALSE(GetScrollInfo(top, 7, &good));
  EXPECT_FALSE(GetScrollInfo(nullptr, SB_VERT, &good));
  EXPECT_FALSE(GetScrollInfo(top, SB_VERT, nullptr));
}

TEST_F(WindowTest, RightToLeftLayoutIsInheritedUnlessTheParentKeepsIt) {
  struct Case {
    DWORD parentEx;
    bool childMirrored;
  };
  // A plain parent, a mirrored one whose child takes the flag over, and a mirrored one that also
  // sets WS_EX_NOINHERITLAYOUT and so keeps it to itself.
  for (const Case& c : {Case{0, false}, Case{WS_EX_LAYOUTRTL, true},
                        Case{WS_EX_LAYOUTRTL | WS_EX_NOINHERITLAYOUT, false}}) {
    HWND top = CreateWindowExW(c.parentEx, u"TestRecorder", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                               kInstance, nullptr);
    HWND child = Child(top, 51, 0, 0);
    EXPECT_EQ(GetWindowLongW(top, GWL_EXSTYLE), static_cast<LONG>(c.parentEx));
    EXPECT_EQ((GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, c.childMirrored) << c.parentEx;
    DestroyWindow(top);
  }
}

TEST_F(WindowTest, IconsKeepTheirBitsUntilDestroyed) {
  // Counts are compared with this starting value, so icons that are already alive do not matter.
  const std::size_t before = tarnplat::LiveIconCount();
  // 4 by 2 pixels: mask rows padded to 2 bytes, 32-bit colour rows of 16 bytes.
  const BYTE mask[4] = {0xA0, 0x00, 0x50, 0x00};
  BYTE colour[32];
  // Every byte differs, so a shifted or swapped row would show in the comparison.
  for (int i = 0; i < 32; ++i) colour[i] = static_cast<BYTE>(i);
  HICON icon = CreateIcon(kInstance, 4, 2, 1, 32, mask, colour);
  ASSERT_NE(icon, nullptr);
  tarnplat::IconView view;
  ASSERT_TRUE(tarnplat::GetIconView(icon, &view));
  EXPECT_EQ(view.width, 4);
  EXPECT_EQ(view.height, 2);
  EXPECT_EQ(view.bitsPixel, 32);
  EXPECT_EQ(view.andBits, std::vector<BYTE>(mask, mask + 4));
  EXPECT_EQ(view.colourBits, std::vector<BYTE>(colour, colour + 32));
  EXPECT_EQ(tarnplat::LiveIconCount(), before + 1);
  EXPECT_TRUE(DestroyIcon(icon));
  // The handle is dead after the first call, so a second destroy reports failure and must not
  // lower the count again.
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_FALSE(tarnplat::GetIconView(icon, &view));
  EXPECT_EQ(tarnplat::LiveIconCount(), before);
  struct Bad {
    int w, h;
    BYTE planes, bits;
  };
  // Each entry spoils one thing: zero width, negative height, two planes, 12 bits per pixel, and a
  // width of 257.
  for (const Bad& b : {Bad{0, 2, 1, 32}, Bad{4, -1, 1, 32}, Bad{4, 2, 2, 32}, Bad{4, 2, 1, 12}, Bad{257, 2, 1, 1}})
    EXPECT_EQ(CreateIcon(kInstance, b.w, b.h, b.planes, b.bits, mask, colour), nullptr);
  // The mask is required even when colour bits are given.
  EXPECT_EQ(CreateIcon(kInstance, 4, 2, 1, 32, nullptr, colour), nullptr);
}

}  // namespace
