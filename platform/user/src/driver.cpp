// The UI driver: a user's gestures as the messages they give.
#include "tarnplat/uidriver.h"

#include <algorithm>
#include <cstring>

#include "tarnplat/commctrl.h"
#include "tarnplat/commdlg.h"
#include "tarnplat/windows.h"
#include "user_internal.h"

namespace tarnplat {
namespace {

// Builds named steps, each a closure that plays one gesture on a window by sending messages, and
// plays them back in order. Queue appends steps to a list; RunOne takes the next, runs it and
// notes its name as a failure when it answers false. The constructor installs RunOne as the modal
// idle handler, so steps queued before a modal call are played from inside its loop, while RunOn
// plays what is left on a given window. Controls are looked up when a step runs, so it may name
// one that does not exist yet when it is queued.
std::string Num(long long v) { return std::to_string(v); }

// A failed call gives length 0 and so an empty name; a name longer than 63 characters is cut to
// the buffer.
std::u16string ClassOf(HWND h) {
  WCHAR buf[64];
  const int n = GetClassNameW(h, buf, 64);
  return std::u16string(buf, static_cast<std::size_t>(std::max(0, n)));
}

// A control a user can reach: visible and enabled.
bool Reachable(HWND h) { return h != nullptr && IsWindowVisible(h) && IsWindowEnabled(h); }

// The middle of the client area, packed as a mouse message's lParam: an 80 x 20 control gives (40,
// 10).
LPARAM Centre(HWND h) {
  RECT r{};
  GetClientRect(h, &r);
  return MAKELPARAM(r.right / 2, r.bottom / 2);
}

// The children of a window through the model's own calls: the model may
// belong to another copy of the platform in this process.
std::vector<HWND> ChildrenOf(HWND window) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(window, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
  return out;
}

// Depth first, each match ahead of its own descendants; `window` itself is not tested. Duplicate
// ids are all kept, so that FindControl can choose among them.
void FindAll(HWND window, int id, std::vector<HWND>* out) {
  for (HWND c : ChildrenOf(window)) {
    if (GetDlgCtrlID(c) == id) out->push_back(c);
    FindAll(c, id, out);
  }
}

// The first visible match at any depth. Hidden children are still searched, but never returned
// themselves.
HWND FindByClass(HWND window, const char16_t* cls) {
  for (HWND c : ChildrenOf(window)) {
    if (user::SameName(ClassOf(c), cls) && IsWindowVisible(c)) return c;
    if (HWND d = FindByClass(c, cls)) return d;
  }
  return nullptr;
}

// The control a gesture is for; null when a user could not reach it.
HWND Target(HWND window, int id) {
  HWND h = UiDriver::FindControl(window, id);
  return Reachable(h) ? h : nullptr;
}

}  // namespace

// Prefers a visible match, since an id may occur more than once below a window. A hidden one is
// still returned when nothing better exists; Target is what keeps gestures away from it.
HWND UiDriver::FindControl(HWND window, int id) {
  std::vector<HWND> all;
  FindAll(window, id, &all);
  for (HWND h : all)
    if (IsWindowVisible(h)) return h;
  return all.empty() ? nullptr : all.front();
}

std::u16string UiDriver::TipFor(HWND tooltip, HWND tool) {
  std::u16string text;
  // SendMessageW returns only once the message is handled, so passing the address of a local
  // string is enough. It stays empty if nothing is written.
  SendMessageW(tooltip, user::kUserHover, reinterpret_cast<WPARAM>(tool), reinterpret_cast<LPARAM>(&text));
  return text;
}

std::u16string UiDriver::TipAt(HWND tooltip, HWND window, POINT point) {
  std::u16string text;
  // wParam already carries the window, so the point and the place for the answer travel together
  // behind lParam.
  user::HoverAt at{point, &text};
  SendMessageW(tooltip, user::kUserHoverAt, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(&at));
  return text;
}

UiDriver::Step UiDriver::TypeInto(int id, std::u16string text) {
  // Captured by value: the step runs long after this call has returned.
  return {"type into " + Num(id), [id, text](HWND window) {
            HWND h = Target(window, id);
            if (h == nullptr) return false;
            // Click into the field, select what is there and type over it.
            SendMessageW(h, WM_LBUTTONDOWN, 0, Centre(h));
            SendMessageW(h, WM_LBUTTONUP, 0, Centre(h));
            if (user::SameName(ClassOf(h), u"Edit")) {
              // From 0 to -1 selects the whole text, so the first character typed replaces it.
              SendMessageW(h, EM_SETSEL, 0, -1);
              // Typing replaces the selection; clearing a field is Backspace.
              if (text.empty()) SendMessageW(h, WM_CHAR, VK_BACK, 0);
            } else {
              // A combo box's edit part is emptied key by key.
              for (int n = GetWindowTextLengthW(h); n > 0; --n) SendMessageW(h, WM_CHAR, VK_BACK, 0);
            }
            // One message per UTF-16 unit; a character outside the basic plane arrives as two.
            for (char16_t c : text) SendMessageW(h, WM_CHAR, c, 0);
            return true;
          }};
}

UiDriver::Step UiDriver::Click(int id) {
  return {"click " + Num(id), [id](HWND window) {
            HWND h = Target(window, id);
            if (h == nullptr) return false;
            SendMessageW(h, WM_LBUTTONDOWN, 0, Centre(h));
            // The press is handled before SendMessageW returns and may destroy the control. The
            // click still counts as done then.
            if (IsWindow(h)) SendMessageW(h, WM_LBUTTONUP, 0, Centre(h));
            return true;
          }};
}

UiDriver::Step UiDriver::DoubleClick(int id) {
  return {"double-click " + Num(id), [id](HWND window) {
            HWND h = Target(window, id);
            if (h == nullptr) return false;
            SendMessageW(h, WM_LBUTTONDOWN, 0, Centre(h));
            if (IsWindow(h)) SendMessageW(h, WM_LBUTTONUP, 0, Centre(h));
            // The second press of a double click arrives as WM_LBUTTONDBLCLK in place of another
            // WM_LBUTTONDOWN, after a complete first click.
            if (IsWindow(h)) SendMessageW(h, WM_LBUTTONDBLCLK, 0, Centre(h));
            if (IsWindow(h)) SendMessageW(h, WM_LBUTTONUP, 0, Centre(h));
            return true;
          }};
}

namespace {
// List boxes and tree views get real mouse messages at a computed point; combo boxes and tabs are
// asked through kUserPickItem. False, for an unreachable control, a bad index or another class,
// makes the step a failure.
bool PickItem(HWND window, int id, int index, bool twice) {
  HWND h = Target(window, id);
  if (h == nullptr) return false;
  if (user::SameName(ClassOf(h), u"ListBox")) {
    const LRESULT count = SendMessageW(h, LB_GETCOUNT, 0, 0);
    if (index < 0 || index >= count) return false;
    // The user scrolls the item into view and clicks on its row.
    RECT r{};
    GetClientRect(h, &r);
    // At least 1, as the height divides below.
    const int row = std::max(1, static_cast<int>(SendMessageW(h, LB_GETITEMHEIGHT, 0, 0)));
    int top = static_cast<int>(SendMessageW(h, LB_GETTOPINDEX, 0, 0));
    // Whole rows only: 50 pixels at 20 a row give 2, so an item showing just its upper half is
    // scrolled to first.
    const int rows = std::max(1, static_cast<int>(r.bottom) / row);
    if (index < top || index >= top + rows) {
      SendMessageW(h, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
      top = static_cast<int>(SendMessageW(h, LB_GETTOPINDEX, 0, 0));  // the last page stays full
    }
    // The middle of the item's row, counted from the top one: item 3 with top 2 and rows of 20
    // gives y = 20 + 10 = 30.
    const LPARAM at = MAKELPARAM(2, (index - top) * row + row / 2);
    SendMessageW(h, WM_LBUTTONDOWN, 0, at);
    SendMessageW(h, WM_LBUTTONUP, 0, at);
    if (twice) {
      SendMessageW(h, WM_LBUTTONDBLCLK, 0, at);
      SendMessageW(h, WM_LBUTTONUP, 0, at);
    }
    return true;
  }
  if (user::SameName(ClassOf(h), WC_TREEVIEWW)) {
    // The index-th item shown (from the top, scrolled or not): the user
    // scrolls it into view and clicks on its text.
    auto next = [h](UINT how, HTREEITEM item) {
      return reinterpret_cast<HTREEITEM>(SendMessageW(h, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
    };
    HTREEITEM item = next(TVGN_ROOT, nullptr);
    // Index 0 is the root item itself; each step moves to the next item not hidden under a
    // collapsed parent.
    for (int k = 0; k < index && item != nullptr; ++k) item = next(TVGN_NEXTVISIBLE, item);
    // A negative index skips the loop and leaves the first item, so it needs its own test.
    if (index < 0 || item == nullptr) return false;
    // Has to come before the rectangle is read, because scrolling moves the item.
    SendMessageW(h, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    RECT label{};
    // TVM_GETITEMRECT takes the item's handle from the start of the RECT it then fills.
    std::memcpy(&label, &item, sizeof item);
    if (!SendMessageW(h, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label))) return false;
    const LPARAM at = MAKELPARAM(label.left + 2, (label.top + label.bottom) / 2);
    SendMessageW(h, WM_LBUTTONDOWN, 0, at);
    SendMessageW(h, WM_LBUTTONUP, 0, at);
    if (twice) {
      SendMessageW(h, WM_LBUTTONDBLCLK, 0, at);
      SendMessageW(h, WM_LBUTTONUP, 0, at);
    }
    return true;
  }
  if (user::SameName(ClassOf(h), u"ComboBox"))
    return SendMessageW(h, user::kUserPickItem, static_cast<WPARAM>(index), twice ? 1 : 0) != 0;
  // A tab has no double click here: `twice` is ignored.
  if (user::SameName(ClassOf(h), WC_TABCONTROLW))
    return SendMessageW(h, user::kUserPickItem, static_cast<WPARAM>(index), 0) != 0;
  return false;
}
}  // namespace

UiDriver::Step UiDriver::SelectItem(int id, int index) {
  return {"select item " + Num(index) + " of " + Num(id),
          [id, index](HWND window) { return PickItem(window, id, index, false); }};
}

UiDriver::Step UiDriver::DoubleClickItem(int id, int index) {
  return {"double-click item " + Num(index) + " of " + Num(id),
          [id, index](HWND window) { return PickItem(window, id, index, true); }};
}

// Needs no id: it takes the first visible tab control below the window.
UiDriver::Step UiDriver::TabToPage(int index) {
  return {"tab to page " + Num(index), [index](HWND window) {
            HWND tab = FindByClass(window, WC_TABCONTROLW);
            if (!Reachable(tab)) return false;
            return SendMessageW(tab, user::kUserPickItem, static_cast<WPARAM>(index), 0) != 0;
          }};
}

// Only stores the answer and always succeeds, so it must be queued ahead of the step that opens
// the box.
UiDriver::Step UiDriver::AnswerNextMessageBox(int answer) {
  return {"answer the next message box with " + Num(answer), [answer](HWND) {
            PushMessageBoxAnswer(answer);
            return true;
          }};
}

UiDriver::Step UiDriver::ChooseFile(std::u16string path) {
  return {"choose a file", [path](HWND) {
            PushFileDialogAnswer(path);
            return true;
          }};
}

UiDriver::Step UiDriver::CancelFileDialog() {
  return {"cancel the file dialog", [](HWND) {
            PushFileDialogAnswer(u"");
            return true;
          }};
}

UiDriver::Step UiDriver::ChooseColour(COLORREF colour) {
  return {"choose the colour " + Num(static_cast<long long>(colour)), [colour](HWND) {
            PushColorDialogAnswer(colour);
            return true;
          }};
}

UiDriver::Step UiDriver::CancelColourDialog() {
  return {"cancel the colour dialog", [](HWND) {
            PushColorDialogCancel();
            return true;
          }};
}

UiDriver::Step UiDriver::Spin(int id, bool up) {
  return {std::string(up ? "spin up " : "spin down ") + Num(id), [id, up](HWND window) {
            HWND h = Target(window, id);
            return h != nullptr && SendMessageW(h, user::kUserSpin, up ? 1 : 0, 0) != 0;
          }};
}

UiDriver::Step UiDriver::Slide(int id, int position) {
  return {"slide " + Num(id) + " to " + Num(position), [id, position](HWND window) {
            HWND h = Target(window, id);
            return h != nullptr &&
                   SendMessageW(h, user::kUserSlide, static_cast<WPARAM>(static_cast<INT_PTR>(position)), 0) != 0;
          }};
}

UiDriver::Step UiDriver::Scroll(int id, UINT code, int position) {
  return {"scroll " + Num(id), [id, code, position](HWND window) {
            HWND h = Target(window, id);
            return h != nullptr && SendMessageW(h, user::kUserScroll, code, position) != 0;
          }};
}

UiDriver::Step UiDriver::PressKey(UINT vk) {
  return {"press key " + Num(vk), [vk](HWND window) {
            HWND focus = GetFocus();
            // Focus outside the driven window would send the key elsewhere, so the window itself
            // gets it.
            if (focus == nullptr || (focus != window && !IsChild(window, focus))) focus = window;
            MSG msg{focus, WM_KEYDOWN, vk, 0, 0, POINT{0, 0}};
            // The dialog takes its keys first, as its message loop does.
            HWND dialog = GetAncestor(focus, GA_ROOT);
            if (!IsDialogMessageW(dialog, &msg)) SendMessageW(focus, WM_KEYDOWN, vk, 0);
            return true;
          }};
}

// `act` must hold a callable; RunOne calls it unchecked, and an empty std::function throws.
UiDriver::Step UiDriver::Do(std::string what, std::function<bool(HWND)> act) {
  return {std::move(what), std::move(act)};
}

UiDriver::UiDriver() {
  SetModalIdleHandler([this](HWND window) { return RunOne(window); });
}

// The handler captured `this`, so it must not outlive the driver.
UiDriver::~UiDriver() { SetModalIdleHandler(nullptr); }

void UiDriver::Queue(std::vector<Step> steps) {
  for (auto& s : steps) steps_.push_back(std::move(s));
}

// True means a step was taken, not that it succeeded; false tells the modal loop that none is
// left.
bool UiDriver::RunOne(HWND window) {
  if (next_ >= steps_.size()) return false;
  // Copied, and the index advanced, before the step runs: it may open a modal window whose loop
  // comes back here for the following step, or queue more and reallocate the vector.
  Step step = steps_[next_++];
  if (!step.act(window)) failures_.push_back(step.what);
  return true;
}

// Judges only the steps run by this call, nested ones included: with 1 failure before and 1 after,
// the answer is true.
bool UiDriver::RunOn(HWND window) {
  const std::size_t before = failures_.size();
  while (RunOne(window)) {
  }
  return failures_.size() == before;
}

}  // namespace tarnplat
