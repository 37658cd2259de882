// Windows: classes, the records beside the window table, window longs,
// text, rectangles, visibility, focus, properties, sent and posted messages
// and modal loops.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

#include "tarnplat/tarnplat.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/windows.h"
#include "model_table.h"
#include "user_internal.h"

namespace tarnplat::user {
namespace {

// Models windows without a screen: handles come from a separate window table, and this code keeps
// a record beside each one it creates, in one process-wide model behind a recursive mutex.
// CreateWindowExW makes the handle, stores the record and then sends the creation messages,
// because SendMessageW finds the procedure through that record. Most calls look the record up with
// Get and then read it, change it or send a message, and DefWindowProcW is where the stored text
// and font are finally read and written. Posted messages wait in a queue that PeekMessageW serves
// before timers and the quit flag, and RunModalLoop pumps it. Destruction returns from the table
// through the Forget hook, which sends the last messages and drops the records.
struct Model {
  std::recursive_mutex mu;
  std::unordered_map<HWND, std::shared_ptr<Wnd>> windows;
  std::vector<std::shared_ptr<ClassRec>> classes;
  // Class atoms count up from here, so the first class gets 0xC000 and the next 0xC001. The value
  // is not handed back when a class is unregistered.
  ATOM nextAtom = 0xC000;
  std::deque<MSG> queue;
  HWND focus = nullptr;
  HWND active = nullptr;
  // The quit is a flag and not a queued message, which lets PeekMessageW hold it back until the
  // queue is empty. A second PostQuitMessage before it is taken just replaces the exit code.
  bool quit = false;
  int quitCode = 0;
  std::map<std::u16string, UINT> registeredMessages;
  // Asked by RunModalLoop when no message is left. True means it did something and the loop should
  // look for messages again.
  std::function<bool(HWND)> idle;
  std::vector<HWND> modal;  // windows whose modal loop runs, innermost last
  struct Timer {
    HWND window;
    UINT_PTR id;
    UINT interval;
    // The tick count at which the timer next fires. It may wrap past zero, so compare it by signed
    // difference, as PeekMessageW does.
    DWORD due;
  };
  std::vector<Timer> timers;
};

Model& M() {
  static Model* m = tarn_Kept(new Model);  // lives past static destructors
  return *m;
}

// A class is found by its name or by its atom written as text: atom 0xC000 is found as "#49152",
// which is what NameOf makes of MAKEINTRESOURCEW(0xC000). The shared pointer keeps the class
// record alive for a window even after the class is unregistered.
std::shared_ptr<ClassRec> FindClass(const std::u16string& name) {
  Model& m = M();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  for (auto& c : m.classes)
    if (SameName(c->name, name) || (name.size() > 1 && name[0] == u'#' && NameOf(MAKEINTRESOURCEW(c->atom)) == name))
      return c;
  return nullptr;
}

void Forget(const HWND* windows, size_t count);

BOOL GetLongHook(HWND h, int index, LONG_PTR* value);

HWND BoxOpening();
void BoxClosed(HWND hadFocus);

const WindowHooks kHooks{&Forget, &GetLongHook, &BoxOpening, &BoxClosed};

// The static initialiser runs once, however often this is called. CreateWindowExW calls it before
// it asks the table for a handle, so the hooks are in place before the first record exists.
void InstallHooks() {
  static const bool once = [] {
    SetWindowHooks(&kHooks);
    return true;
  }();
  (void)once;
}

// The extra bytes of a window at `index`, or null when they are not all there.
BYTE* ExtraAt(Wnd& w, int index, std::size_t size) {
  // The index is checked against the size before the subtraction, so the unsigned difference
  // cannot wrap. With 16 extra bytes and an 8-byte value, index 8 fits (16 - 8 = 8), while index 9
  // leaves 7 and gives null.
  if (index < 0 || static_cast<std::size_t>(index) > w.extra.size() ||
      w.extra.size() - static_cast<std::size_t>(index) < size)
    return nullptr;
  return w.extra.data() + index;
}

// Answers a window long from the record. FALSE means the record has no such value: the window is
// unknown, or the index is neither listed here nor a place in the extra bytes with room for a
// whole LONG_PTR.
BOOL GetLongHook(HWND h, int index, LONG_PTR* value) {
  auto w = Get(h);
  if (!w) return FALSE;
  switch (index) {
    case GWLP_WNDPROC:
      *value = reinterpret_cast<LONG_PTR>(w->proc);
      return TRUE;
    // One index serves both relations: a child answers its parent, a top-level window its owner,
    // or null without one.
    case GWLP_HWNDPARENT:
      *value = reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
      return TRUE;
    // The cast through LONG sign-extends the 32 bits, so a style with WS_POPUP (0x80000000) reads
    // as a negative number, as it would from the 32-bit call.
    case GWL_STYLE:
      *value = static_cast<LONG>(w->style);
      return TRUE;
    case GWL_EXSTYLE:
      *value = static_cast<LONG>(w->exStyle);
      return TRUE;
    case GWLP_USERDATA:
      *value = w->userData;
      return TRUE;
    case GWLP_ID:
      *value = w->id;
      return TRUE;
    default:
      if (BYTE* p = ExtraAt(*w, index, sizeof(LONG_PTR))) {
        // Copied bytewise because the caller picks the offset, which need not be aligned for a
        // LONG_PTR.
        std::memcpy(value, p, sizeof(LONG_PTR));
        return TRUE;
      }
      return FALSE;
  }
}

// A message box opens: it takes the focus (headless, nobody holds it while
// the box is up).
HWND BoxOpening() {
  HWND had = GetFocus();
  if (had != nullptr) SetFocus(nullptr);
  return had;
}

// The box is answered: the window that had the focus gets it back, unless
// the focus went elsewhere meanwhile or the window can no longer take it.
void BoxClosed(HWND hadFocus) {
  if (hadFocus == nullptr || GetFocus() != nullptr || !IsWindow(hadFocus) || !IsWindowEnabled(hadFocus)) return;
  SetFocus(hadFocus);
}

// DestroyWindow of the table is about to remove these windows: each hears
// WM_DESTROY (a parent before its children) and WM_NCDESTROY, and its record
// goes.
void Forget(const HWND* windows, size_t count) {
  Model& m = M();
  // The handles are copied first, so the passes below do not depend on the caller's array while
  // window procedures run.
  std::vector<HWND> hwnds(windows, windows + count);
  for (HWND h : hwnds) {
    auto w = Get(h);
    if (!w || w->destroying) continue;
    // A WM_DESTROY handler may destroy the same window again and come back here. The mark keeps
    // that inner call from sending WM_DESTROY a second time.
    w->destroying = true;
    // The focus goes before the message does, and without WM_KILLFOCUS, so a WM_DESTROY handler
    // that asks GetFocus no longer gets this window.
    if (m.focus == h) m.focus = nullptr;
    SendMessageW(h, WM_DESTROY, 0, 0);
  }
  // Walked backwards, so with parents listed first the children hear WM_NCDESTROY before their
  // parent. The records are still in place here, so a handler can still read its text, properties
  // and user data. A window that an inner call has already removed is skipped.
  for (auto it = hwnds.rbegin(); it != hwnds.rend(); ++it) {
    auto w = Get(*it);
    if (!w) continue;
    SendMessageW(*it, WM_NCDESTROY, 0, 0);
  }
  // The lock is taken after the messages are sent, so this function does not hold it while window
  // procedures run.
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  for (HWND h : hwnds) {
    auto it = m.windows.find(h);
    if (it == m.windows.end()) continue;
    // The parent may have been erased earlier in this same loop, or be null for a top-level
    // window. Either way there is no list to unlink from.
    if (auto p = m.windows.find(it->second->parent); p != m.windows.end()) {
      auto& kids = p->second->children;
      kids.erase(std::remove(kids.begin(), kids.end(), h), kids.end());
    }
    if (m.active == h) m.active = nullptr;
    // Checked again because a handler in the passes above may have given the focus to a window
    // that is going away.
    if (m.focus == h) m.focus = nullptr;
    m.windows.erase(it);
  }
  // Messages posted to windows that are gone are dropped.
  m.queue.erase(std::remove_if(m.queue.begin(), m.queue.end(),
                               [&](const MSG& msg) { return msg.hwnd && !m.windows.count(msg.hwnd); }),
                m.queue.end());
}

// Adds a class and returns its atom, or 0 when the name is taken. Names are compared without
// regard to case and the instance plays no part, so two modules cannot both register the same
// name.
ATOM AddClass(const std::u16string& name, WNDPROC proc, UINT style, int clsExtra, int wndExtra, HINSTANCE instance,
              HBRUSH background, bool builtin) {
  Model& m = M();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  for (auto& c : m.classes)
    if (SameName(c->name, name)) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  auto c = std::make_shared<ClassRec>();
  c->name = name;
  c->proc = proc;
  c->style = style;
  c->clsExtra = clsExtra;
  c->wndExtra = wndExtra;
  c->instance = instance;
  c->background = background;
  c->atom = m.nextAtom++;
  c->builtin = builtin;
  m.classes.push_back(c);
  return c->atom;
}

}  // namespace

bool SameName(const std::u16string& a, const std::u16string& b) {
  return tarn_SameNoCase(a, b, TarnCaseRule::kAscii);
}

std::u16string NameOf(LPCWSTR name) {
  if (name == nullptr) return {};
  const auto value = reinterpret_cast<std::uintptr_t>(name);
  // Values up to 0xFFFF are integers packed into the pointer by MAKEINTRESOURCE, not addresses,
  // and must not be read as strings. Larger values are taken as pointers to terminated text.
  if (value <= 0xFFFF) {
    std::string digits = std::to_string(value);
    return u"#" + std::u16string(digits.begin(), digits.end());
  }
  return std::u16string(name);
}

int CopyOut(const std::u16string& text, LPWSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // The size counts the terminator: "Hello" into a buffer of 5 copies "Hell", writes the null at
  // index 4 and returns 4. With a size of 0 nothing is written, not even a terminator.
  const int n = std::min<int>(size - 1, static_cast<int>(text.size()));
  std::copy(text.begin(), text.begin() + n, buffer);
  buffer[n] = 0;
  return n;
}

std::shared_ptr<Wnd> Get(HWND h) {
  Model& m = M();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  auto it = m.windows.find(h);
  if (h == nullptr || it == m.windows.end()) {
    // A null handle fails the same way as a dead one. Callers that report a more exact error set
    // it after this call, as CreateWindowExW does for a child without a parent.
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return it->second;
}

std::vector<HWND> Children(HWND h) {
  auto w = Get(h);
  if (!w) return {};
  std::lock_guard<std::recursive_mutex> lock(M().mu);
  return w->children;
}

// Marks the class as built in, which is what makes UnregisterClassW pass over it.
void RegisterClassInternal(const std::u16string& name, WNDPROC proc, int wndExtra) {
  AddClass(name, proc, 0, 0, wndExtra, nullptr, nullptr, true);
}

// The message is sent, not posted, so the parent has handled it on return. The id is cut to 16
// bits in the low word with the code above it: id 1001 (0x03E9) with EN_CHANGE (0x0300) gives
// 0x030003E9. A control without a parent tells nobody.
void NotifyCommand(HWND control, UINT code) {
  auto w = Get(control);
  if (!w || w->parent == nullptr) return;
  SendMessageW(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), code), reinterpret_cast<LPARAM>(control));
}

LRESULT NotifyParent(HWND control, UINT code, NMHDR* header) {
  auto w = Get(control);
  if (!w || w->parent == nullptr) return 0;
  NMHDR plain{};
  if (header == nullptr) header = &plain;
  header->hwndFrom = control;
  header->idFrom = static_cast<UINT_PTR>(w->id);
  header->code = code;
  return SendMessageW(w->parent, WM_NOTIFY, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(header));
}

void RunModalLoop(HWND window, const std::function<bool()>& done, const std::function<void()>& close) {
  Model& m = M();
  {
    std::lock_guard<std::recursive_mutex> lock(m.mu);
    m.modal.push_back(window);
  }
  bool closing = false;
  // The window is tested as well as the condition, since a handler may destroy it without ever
  // making the condition true.
  while (!done() && IsWindow(window)) {
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // Leave the quit for the outer loop, as a modal loop does.
        PostQuitMessage(static_cast<int>(msg.wParam));
        close();
        break;
      }
      // The dialog gets the first look, for keys such as Tab and Enter. A message it takes must
      // not be dispatched too, or it would be handled twice.
      if (!IsDialogMessageW(window, &msg)) DispatchMessageW(&msg);
      // Going round again drains the waiting messages, and tests the condition after each one,
      // before the idle handler is asked.
      continue;
    }
    std::function<bool(HWND)> idle;
    {
      std::lock_guard<std::recursive_mutex> lock(m.mu);
      // A copy is called, outside the lock, so the handler may replace itself or reset the model
      // while it runs.
      idle = m.idle;
    }
    if (idle && idle(window)) continue;
    // Nobody is left to act: the user closes the window, once; a window
    // that will not close is left by force, so a test never hangs.
    if (closing) break;
    // After the close the loop goes round again, so messages posted by closing are still handled.
    // If the window is there the next time nothing is left to do, the test above ends the loop.
    closing = true;
    close();
  }
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  m.modal.erase(std::remove(m.modal.begin(), m.modal.end(), window), m.modal.end());
}

}  // namespace tarnplat::user

using tarnplat::user::Get;
using tarnplat::user::M;
using tarnplat::user::Wnd;

namespace tarnplat::user::local {

// Replaces the previous handler. With an empty one, a modal loop closes its window as soon as no
// message is left.
void SetModalIdleHandlerImpl(std::function<bool(HWND)> handler) {
  auto& m = user::M();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  m.idle = std::move(handler);
}

// Answers the innermost modal window, or null when no modal loop is running.
HWND CurrentModalWindowImpl() {
  auto& m = user::M();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  return m.modal.empty() ? nullptr : m.modal.back();
}

void ResetWindowModelImpl() {
  // Destroy what tests left behind, top-level windows first.
  std::vector<HWND> tops;
  {
    auto& m = user::M();
    std::lock_guard<std::recursive_mutex> lock(m.mu);
    for (auto& [h, w] : m.windows)
      if (w->parent == nullptr && w->owner == nullptr) tops.push_back(h);
  }
  // The handles were gathered first because destroying a window erases records from the map that
  // was being walked. It also comes before the clearing below, so messages or a quit posted by
  // WM_DESTROY handlers do not reach the next test. Classes and registered message numbers stay.
  for (HWND h : tops) DestroyWindow(h);
  auto& m = user::M();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  m.queue.clear();
  m.timers.clear();
  m.quit = false;
  m.focus = nullptr;
  m.active = nullptr;
  m.idle = nullptr;
}

ATOM WINAPI RegisterClassWImpl(const WNDCLASSW* c) {
  // Negative extra sizes must be refused here: CreateWindowExW converts the window's extra size to
  // an unsigned count, and a negative one would become huge.
  if (c == nullptr || c->lpszClassName == nullptr || c->lpfnWndProc == nullptr || c->cbWndExtra < 0 ||
      c->cbClsExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The standard classes go in first, so that a class trying to take one of their names meets the
  // duplicate check.
  tarnplat::user::RegisterBuiltinClasses();
  return tarnplat::user::AddClass(tarnplat::user::NameOf(c->lpszClassName), c->lpfnWndProc, c->style, c->cbClsExtra,
                                  c->cbWndExtra, c->hInstance, c->hbrBackground, false);
}

ATOM WINAPI RegisterClassExWImpl(const WNDCLASSEXW* c) {
  if (c == nullptr || c->cbSize != sizeof(WNDCLASSEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSW plain{c->style,  c->lpfnWndProc,   c->cbClsExtra,    c->cbWndExtra,   c->hInstance,
                  c->hIcon,  c->hCursor,       c->hbrBackground, c->lpszMenuName, c->lpszClassName};
  return RegisterClassW(&plain);
}

// Existing windows of the class go on working, since each holds its own reference to the class
// record and its own copy of the procedure. Built-in classes are passed over and reported as not
// existing. The instance is not looked at.
BOOL WINAPI UnregisterClassWImpl(LPCWSTR lpClassName, HINSTANCE) {
  auto& m = M();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  const std::u16string name = tarnplat::user::NameOf(lpClassName);
  for (auto it = m.classes.begin(); it != m.classes.end(); ++it)
    if (!(*it)->builtin && tarnplat::user::SameName((*it)->name, name)) {
      m.classes.erase(it);
      return TRUE;
    }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

BOOL WINAPI GetClassInfoExWImpl(HINSTANCE, LPCWSTR lpszClass, WNDCLASSEXW* out) {
  tarnplat::user::RegisterBuiltinClasses();
  auto c = tarnplat::user::FindClass(tarnplat::user::NameOf(lpszClass));
  if (!c || out == nullptr) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *out = WNDCLASSEXW{};
  out->cbSize = sizeof(WNDCLASSEXW);
  out->style = c->style;
  out->lpfnWndProc = c->proc;
  out->cbClsExtra = c->clsExtra;
  out->cbWndExtra = c->wndExtra;
  out->hInstance = c->instance;
  out->hbrBackground = c->background;
  // This is the caller's own pointer handed back, valid as long as the caller keeps it. Icon,
  // cursor and menu name stay null because the class record does not hold them.
  out->lpszClassName = lpszClass;
  return TRUE;
}

int WINAPI GetClassNameWImpl(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
  auto w = Get(hWnd);
  if (!w) return 0;
  return tarnplat::user::CopyOut(w->cls->name, lpClassName, nMaxCount);
}

HWND WINAPI CreateWindowExWImpl(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam) {
  tarnplat::user::RegisterBuiltinClasses();
  tarnplat::user::InstallHooks();
  auto cls = tarnplat::user::FindClass(tarnplat::user::NameOf(lpClassName));
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  const bool child = (dwStyle & WS_CHILD) != 0;
  if (child && (hWndParent == nullptr || !Get(hWndParent))) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  // For a top-level window the parent argument means the owner, so it is passed in the other
  // place. The record's owner is then read back through GetParent, so that it agrees with the
  // table.
  const HWND h = tarnplat::CreateTableWindow(child ? hWndParent : nullptr, hInstance, child ? nullptr : hWndParent);
  if (h == nullptr) return nullptr;
  auto w = std::make_shared<Wnd>();
  w->self = h;
  w->parent = child ? hWndParent : nullptr;
  w->owner = child ? nullptr : GetParent(h);
  w->cls = cls;
  w->style = dwStyle;
  w->exStyle = dwExStyle;
  if (child) {
    // A child of a right-to-left window is laid out right to left too, unless
    // its parent keeps the layout to itself.
    auto p = Get(hWndParent);
    if (p && (p->exStyle & WS_EX_LAYOUTRTL) && !(p->exStyle & WS_EX_NOINHERITLAYOUT)) w->exStyle |= WS_EX_LAYOUTRTL;
  }
  // A child's menu argument carries its control id. A top-level window gets id 0 here.
  w->id = child ? reinterpret_cast<LONG_PTR>(hMenu) : 0;
  if (lpWindowName != nullptr) w->text = lpWindowName;
  // CW_USEDEFAULT in X decides for Y too, and in the width for the height, whatever the second
  // value says.
  if (X == CW_USEDEFAULT) X = Y = 0;
  if (nWidth == CW_USEDEFAULT) nWidth = nHeight = 0;
  // A negative size becomes 0: X 10 with width -5 gives left 10 and right 10.
  w->rect = RECT{X, Y, X + std::max(0, nWidth), Y + std::max(0, nHeight)};
  w->proc = cls->proc;
  w->instance = hInstance;
  w->extra.assign(static_cast<std::size_t>(cls->wndExtra), 0);
  {
    auto& m = M();
    std::lock_guard<std::recursive_mutex> lock(m.mu);
    // The record must be stored before the first message goes out, because SendMessageW reads the
    // procedure from it. Being added to the parent's list here also fixes the child's place in the
    // tab order.
    m.windows[h] = w;
    if (w->parent != nullptr) m.windows[w->parent]->children.push_back(h);
  }
  // The structure holds height before width and Y before X. Default coordinates are already 0
  // here, but the extended style is the one the caller passed, without an inherited
  // WS_EX_LAYOUTRTL.
  CREATESTRUCTW cs{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X,
                   static_cast<LONG>(dwStyle), lpWindowName, lpClassName, dwExStyle};
  // A zero answer to WM_NCCREATE stops the creation before WM_CREATE is sent, and -1 from
  // WM_CREATE stops it after. The last error is set after DestroyWindow, since the handlers that
  // run there may change it.
  if (!SendMessageW(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      SendMessageW(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  return h;
}

// Returns the previous value, so 0 can mean a failure or simply that the old value was 0. Style
// changes go straight into the record: unlike ShowWindow and EnableWindow, this sends no message
// and leaves the focus alone.
LONG_PTR WINAPI SetWindowLongPtrWImpl(HWND hWnd, int nIndex, LONG_PTR value) {
  auto w = Get(hWnd);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (nIndex) {
    case GWLP_WNDPROC:
      // SendMessageW calls the stored procedure without testing it, so a null one must not get in.
      if (value == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      // The old procedure goes back to the caller, who subclasses the window by passing messages
      // on to it with CallWindowProcW.
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWL_STYLE:
      old = static_cast<LONG>(w->style);
      w->style = static_cast<DWORD>(value);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWLP_HINSTANCE:
    case GWLP_HWNDPARENT:
      SetLastError(ERROR_INVALID_INDEX);  // fixed when the window is made
      return 0;
    default:
      if (BYTE* p = tarnplat::user::ExtraAt(*w, nIndex, sizeof(LONG_PTR))) {
        std::memcpy(&old, p, sizeof old);
        std::memcpy(p, &value, sizeof value);
        return old;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

// The value is cut to 32 bits, so pointers and other full-width values need the Ptr form on a
// 64-bit build.
LONG WINAPI GetWindowLongWImpl(HWND hWnd, int nIndex) { return static_cast<LONG>(GetWindowLongPtrW(hWnd, nIndex)); }
LONG WINAPI SetWindowLongWImpl(HWND hWnd, int nIndex, LONG v) {
  return static_cast<LONG>(SetWindowLongPtrW(hWnd, nIndex, v));
}

HWND WINAPI GetWindowImpl(HWND hWnd, UINT uCmd) {
  auto w = Get(hWnd);
  if (!w) return nullptr;
  if (uCmd == GW_OWNER) return w->owner;
  if (uCmd == GW_CHILD) {
    auto kids = tarnplat::user::Children(hWnd);
    return kids.empty() ? nullptr : kids.front();
  }
  if (w->parent == nullptr) return nullptr;  // top-level windows are not ordered here
  // Siblings stand in the order they were added to the parent, which serves here as the window
  // order.
  auto sibs = tarnplat::user::Children(w->parent);
  auto it = std::find(sibs.begin(), sibs.end(), hWnd);
  switch (uCmd) {
    case GW_HWNDFIRST:
      return sibs.front();
    case GW_HWNDLAST:
      return sibs.back();
    case GW_HWNDNEXT:
      return it + 1 < sibs.end() ? *(it + 1) : nullptr;
    case GW_HWNDPREV:
      return it != sibs.begin() ? *(it - 1) : nullptr;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND WINAPI SetParentImpl(HWND hWndChild, HWND hWndNewParent) {
  auto w = Get(hWndChild);
  if (!w || (hWndNewParent != nullptr && !Get(hWndNewParent))) return nullptr;
  const HWND old = w->parent;
  if (old == hWndNewParent) {
    SetLastError(ERROR_SUCCESS);
    return old;
  }
  // The table refuses a parent below the window itself.
  if (!tarnplat::SetTableParent(hWndChild, hWndNewParent)) return nullptr;
  {
    auto& m = M();
    std::lock_guard<std::recursive_mutex> lock(m.mu);
    if (auto p = m.windows.find(old); old != nullptr && p != m.windows.end()) {
      auto& kids = p->second->children;
      kids.erase(std::remove(kids.begin(), kids.end(), hWndChild), kids.end());
    }
    // The window joins the end of the new parent's list, so it comes last in tab order there
    // whatever its place was before.
    if (hWndNewParent != nullptr) m.windows[hWndNewParent]->children.push_back(hWndChild);
    w->parent = hWndNewParent;
    w->owner = nullptr;
  }
  // The rectangle keeps its numbers: it now counts in the new parent's client
  // coordinates. A top-level window's old parent is the desktop, which is null
  // here; the cleared last error tells that from a failure.
  SetLastError(ERROR_SUCCESS);
  return old;
}

// Climbs from the window through its parents, so a grandchild counts, but a window is not its own
// child. A null parent argument gives FALSE, because the climb stops where the parent is null.
BOOL WINAPI IsChildImpl(HWND hWndParent, HWND hWnd) {
  for (auto w = Get(hWnd); w && w->parent != nullptr; w = Get(w->parent))
    if (w->parent == hWndParent) return TRUE;
  return FALSE;
}

int WINAPI GetDlgCtrlIDImpl(HWND hWnd) {
  auto w = Get(hWnd);
  return w ? static_cast<int>(w->id) : 0;
}

// Looks at direct children and not at theirs. When two share an id, the one added first is found.
HWND WINAPI GetDlgItemImpl(HWND hDlg, int nIDDlgItem) {
  for (HWND c : tarnplat::user::Children(hDlg)) {
    auto w = Get(c);
    if (w && static_cast<int>(w->id) == nIDDlgItem) return c;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

// Walks depth first, a child before its own children. The callback may destroy windows: a sibling
// that has gone is skipped, and if the child itself goes, the inner call finds no children and
// answers TRUE, so the walk continues. FALSE from the callback ends the walk at every depth.
BOOL WINAPI EnumChildWindowsImpl(HWND hWndParent, BOOL(CALLBACK* fn)(HWND, LPARAM), LPARAM lParam) {
  if (fn == nullptr) return FALSE;
  for (HWND c : tarnplat::user::Children(hWndParent)) {
    if (!IsWindow(c)) continue;
    if (!fn(c, lParam)) return FALSE;
    if (!EnumChildWindows(c, fn, lParam)) return FALSE;
  }
  return TRUE;
}

BOOL WINAPI SetWindowTextWImpl(HWND hWnd, LPCWSTR lpString) {
  if (!Get(hWnd)) return FALSE;
  // Sent as a message and not written to the record, so that a control or a subclass can act on
  // the new text.
  return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

int WINAPI GetWindowTextWImpl(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  // The buffer is emptied first, so a caller that ignores the result reads an empty string when
  // the window is gone.
  if (lpString != nullptr && nMaxCount > 0) lpString[0] = 0;
  if (!Get(hWnd)) return 0;
  return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(std::max(0, nMaxCount)),
                                       reinterpret_cast<LPARAM>(lpString)));
}

int WINAPI GetWindowTextLengthWImpl(HWND hWnd) {
  if (!Get(hWnd)) return 0;
  return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

// The model has no frame or caption, so the client area is as large as the window: a rectangle of
// (10, 20, 110, 70) gives (0, 0, 100, 50).
BOOL WINAPI GetClientRectImpl(HWND hWnd, LPRECT r) {
  auto w = Get(hWnd);
  if (!w || r == nullptr) return FALSE;
  *r = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL WINAPI GetWindowRectImpl(HWND hWnd, LPRECT r) {
  auto w = Get(hWnd);
  if (!w || r == nullptr) return FALSE;
  *r = w->rect;
  // A top-level rectangle is already in screen coordinates. A child's is moved by its parent's
  // origin: left 10 in a parent at 100 becomes 110.
  if (w->parent != nullptr) {
    POINT p{0, 0};
    ClientToScreen(w->parent, &p);
    r->left += p.x;
    r->right += p.x;
    r->top += p.y;
    r->bottom += p.y;
  }
  return TRUE;
}

BOOL WINAPI MoveWindowImpl(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL) {
  auto w = Get(hWnd);
  if (!w) return FALSE;
  // Measured before the rectangle is replaced. WM_MOVE goes out even when nothing changed, but
  // WM_SIZE needs a different size.
  const bool sized = nWidth != w->rect.right - w->rect.left || nHeight != w->rect.bottom - w->rect.top;
  w->rect = RECT{X, Y, X + std::max(0, nWidth), Y + std::max(0, nHeight)};
  SendMessageW(hWnd, WM_MOVE, 0, MAKELPARAM(X, Y));
  if (sized) SendMessageW(hWnd, WM_SIZE, 0, MAKELPARAM(std::max(0, nWidth), std::max(0, nHeight)));
  return TRUE;
}

// The window to insert after is ignored, so the order of siblings does not change. A part that is
// flagged to stay is filled in from the current rectangle, and MoveWindow then sees no change in
// it.
BOOL WINAPI SetWindowPosImpl(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT uFlags) {
  auto w = Get(hWnd);
  if (!w) return FALSE;
  constexpr UINT kNoSize = 0x0001, kNoMove = 0x0002, kShow = 0x0040, kHide = 0x0080;
  if (uFlags & kNoMove) {
    X = w->rect.left;
    Y = w->rect.top;
  }
  if (uFlags & kNoSize) {
    cx = w->rect.right - w->rect.left;
    cy = w->rect.bottom - w->rect.top;
  }
  MoveWindow(hWnd, X, Y, cx, cy, TRUE);
  if (uFlags & kShow) ShowWindow(hWnd, SW_SHOW);
  if (uFlags & kHide) ShowWindow(hWnd, SW_HIDE);
  return TRUE;
}

BOOL WINAPI ClientToScreenImpl(HWND hWnd, LPPOINT p) {
  if (p == nullptr) return FALSE;
  auto w = Get(hWnd);
  if (!w) return FALSE;
  // Adds the origin of the window and of each ancestor up to the top-level one. Point (1, 2) in a
  // child at (10, 20) of a parent at (100, 50) becomes (111, 72).
  for (; w; w = w->parent ? Get(w->parent) : nullptr) {
    p->x += w->rect.left;
    p->y += w->rect.top;
  }
  return TRUE;
}

BOOL WINAPI ScreenToClientImpl(HWND hWnd, LPPOINT p) {
  if (p == nullptr) return FALSE;
  // The client origin mapped to the screen is the distance to take off: with an origin of (110,
  // 70), screen point (111, 72) goes back to (1, 2).
  POINT origin{0, 0};
  if (!ClientToScreen(hWnd, &origin)) return FALSE;
  p->x -= origin.x;
  p->y -= origin.y;
  return TRUE;
}

int WINAPI MapWindowPointsImpl(HWND from, HWND to, LPPOINT pts, UINT n) {
  POINT a{0, 0}, b{0, 0};
  if (from != nullptr && !ClientToScreen(from, &a)) return 0;
  if (to != nullptr && !ClientToScreen(to, &b)) return 0;
  // A null window stands for the screen and keeps origin (0, 0). From origin (110, 70) to (100,
  // 50) the shift is (10, 20), returned as 0x0014000A with the horizontal part in the low word. A
  // result of 0 means failure or no shift.
  const LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; pts != nullptr && i < n; ++i) {
    pts[i].x += dx;
    pts[i].y += dy;
  }
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// The point is in the window's client coordinates, the same space as the children's rectangles, so
// they compare directly. Right and bottom edges lie outside. A point outside the window gives
// null, and one that meets no accepted child gives the window itself. Deeper descendants are not
// searched.
HWND WINAPI ChildWindowFromPointExImpl(HWND hwnd, POINT pt, UINT flags) {
  auto w = Get(hwnd);
  if (!w) return nullptr;
  if (pt.x < 0 || pt.y < 0 || pt.x >= w->rect.right - w->rect.left || pt.y >= w->rect.bottom - w->rect.top)
    return nullptr;
  for (HWND c : tarnplat::user::Children(hwnd)) {  // the first child in order wins, as on top
    auto k = Get(c);
    if (!k) continue;
    if ((flags & CWP_SKIPINVISIBLE) && !(k->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (k->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (k->exStyle & WS_EX_TRANSPARENT)) continue;
    if (pt.x >= k->rect.left && pt.x < k->rect.right && pt.y >= k->rect.top && pt.y < k->rect.bottom) return c;
  }
  return hwnd;
}

BOOL WINAPI InvalidateRectImpl(HWND hWnd, const RECT*, BOOL) { return hWnd == nullptr || Get(hWnd) ? TRUE : FALSE; }
BOOL WINAPI UpdateWindowImpl(HWND hWnd) { return Get(hWnd) ? TRUE : FALSE; }
BOOL WINAPI RedrawWindowImpl(HWND hWnd, const RECT*, HRGN, UINT flags) {
  if (!Get(hWnd)) return FALSE;
  constexpr UINT kPaintNow = RDW_INVALIDATE | RDW_UPDATENOW;
  // WM_PAINT is sent at once, and needs both flags. Invalidating alone leaves nothing pending, as
  // the model tracks no dirty region.
  if ((flags & kPaintNow) == kPaintNow) SendMessageW(hWnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL WINAPI ShowWindowImpl(HWND hWnd, int nCmdShow) {
  auto w = Get(hWnd);
  if (!w) return FALSE;
  const BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  // Any command but SW_HIDE counts as showing, so minimising or maximising makes the window
  // visible without changing its rectangle.
  const bool show = nCmdShow != SW_HIDE;
  if (show != static_cast<bool>(was)) {
    if (show)
      w->style |= WS_VISIBLE;
    else
      w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    // The style bit is changed before the message, so a handler that asks sees the new state.
    SendMessageW(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    // A hidden window cannot keep the focus.
    if (!show && (GetFocus() == hWnd || IsChild(hWnd, GetFocus()))) SetFocus(w->parent);
  }
  return was;
}

BOOL WINAPI IsWindowVisibleImpl(HWND hWnd) {
  for (auto w = Get(hWnd); w; w = w->parent ? Get(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE)) return FALSE;
  // The loop is also left at once when the handle is unknown, so the window is looked up again to
  // tell that from a chain of visible windows.
  return Get(hWnd) ? TRUE : FALSE;
}

BOOL WINAPI EnableWindowImpl(HWND hWnd, BOOL bEnable) {
  auto w = Get(hWnd);
  if (!w) return FALSE;
  const BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  // One flag says enable and the other says disabled, so equal values mean a real change: enabling
  // a disabled window (both true) or disabling an enabled one (both false). Otherwise no message
  // is sent.
  if (static_cast<bool>(bEnable) == static_cast<bool>(wasDisabled)) {
    if (bEnable)
      w->style &= ~static_cast<DWORD>(WS_DISABLED);
    else
      w->style |= WS_DISABLED;
    // The focus leaves before WM_ENABLE is sent. This looks at the window itself, so a focused
    // child of a disabled parent keeps the focus.
    if (!bEnable && (GetFocus() == hWnd)) SetFocus(nullptr);
    SendMessageW(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
  }
  return wasDisabled;
}

BOOL WINAPI IsWindowEnabledImpl(HWND hWnd) {
  auto w = Get(hWnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

HWND WINAPI GetFocusImpl(void) {
  auto& m = M();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  return m.focus;
}

// Returns the window that had the focus before. Null as the argument clears the focus, while an
// unknown or disabled window is refused with null and the focus stays where it was.
HWND WINAPI SetFocusImpl(HWND hWnd) {
  auto& m = M();
  if (hWnd != nullptr) {
    auto w = Get(hWnd);
    if (!w || (w->style & WS_DISABLED)) return nullptr;
  }
  HWND old;
  {
    std::lock_guard<std::recursive_mutex> lock(m.mu);
    old = m.focus;
    // Setting the focus where it already is sends no messages.
    if (old == hWnd) return old;
    m.focus = hWnd;
  }
  // The window losing the focus hears it first, then the one gaining it.
  if (old != nullptr && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  // The WM_KILLFOCUS handler may have moved the focus elsewhere, in which case this window must
  // not hear that it gained it.
  if (hWnd != nullptr && GetFocus() == hWnd)
    SendMessageW(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  if (hWnd != nullptr) {
    // The dialog remembers which of its controls had the focus.
    HWND top = GetAncestor(hWnd, GA_ROOT);
    // Recorded when the root window is a dialog, and not when the dialog itself takes the focus,
    // so the note names a control.
    if (auto t = Get(top); t && t->dialog && top != hWnd) t->lastFocus = hWnd;
  }
  return old;
}

// Records the handle and sends no activation messages. Forget clears it when the window goes.
HWND WINAPI SetActiveWindowImpl(HWND hWnd) {
  auto& m = M();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  HWND old = m.active;
  m.active = hWnd;
  return old;
}

// The desktop is null in this model, in keeping with the null parent of top-level windows.
HWND WINAPI GetDesktopWindowImpl(void) { return nullptr; }

namespace {

// The range record of SB_HORZ or SB_VERT; null (ERROR_INVALID_PARAMETER) for
// another bar. SB_CTL is the control's own and goes by message.
tarnplat::user::ScrollRange* WindowBar(Wnd& w, int bar) {
  if (bar == SB_HORZ) return &w.hScroll;
  if (bar == SB_VERT) return &w.vScroll;
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

bool ScrollInfoSizeOk(const SCROLLINFO* info) {
  if (info != nullptr && info->cbSize == sizeof(SCROLLINFO)) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

}  // namespace

int WINAPI SetScrollInfoImpl(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL) {
  auto w = Get(hwnd);
  if (!w || !ScrollInfoSizeOk(lpsi)) return 0;
  // A scroll-bar control keeps its range in its own state and is asked by message, before the lock
  // is taken. The return value is the resulting position, which may differ from the one asked for.
  if (nBar == SB_CTL) return static_cast<int>(SendMessageW(hwnd, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(lpsi)));
  auto& m = M();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  tarnplat::user::ScrollRange* r = WindowBar(*w, nBar);
  return r ? r->Set(*lpsi) : 0;
}

BOOL WINAPI GetScrollInfoImpl(HWND hwnd, int nBar, LPSCROLLINFO lpsi) {
  auto w = Get(hwnd);
  if (!w || !ScrollInfoSizeOk(lpsi)) return FALSE;
  if (nBar == SB_CTL) return SendMessageW(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(lpsi)) ? TRUE : FALSE;
  auto& m = M();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  tarnplat::user::ScrollRange* r = WindowBar(*w, nBar);
  if (r == nullptr) return FALSE;
  r->Get(lpsi);
  return TRUE;
}

int WINAPI SetScrollPosImpl(HWND hWnd, int nBar, int nPos, BOOL bRedraw) {
  SCROLLINFO old{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  // Reading first gives the previous position to return, and ends the call with 0 when the bar
  // does not exist.
  if (!GetScrollInfo(hWnd, nBar, &old)) return 0;
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, nPos, 0};
  SetScrollInfo(hWnd, nBar, &info, bRedraw);
  return old.nPos;
}

int WINAPI GetScrollPosImpl(HWND hWnd, int nBar) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hWnd, nBar, &info) ? info.nPos : 0;
}

BOOL WINAPI SetScrollRangeImpl(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw) {
  if (!Get(hWnd)) return FALSE;
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, nMinPos, nMaxPos, 0, 0, 0};
  SCROLLINFO probe{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  // SetScrollInfo returns a position, and 0 is a valid one, so it cannot report failure. This read
  // shows that the window has the bar before the range is set.
  if (!GetScrollInfo(hWnd, nBar, &probe)) return FALSE;
  SetScrollInfo(hWnd, nBar, &info, bRedraw);
  return TRUE;
}

BOOL WINAPI GetScrollRangeImpl(HWND hWnd, int nBar, int* lpMinPos, int* lpMaxPos) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  if (lpMinPos == nullptr || lpMaxPos == nullptr || !GetScrollInfo(hWnd, nBar, &info)) return FALSE;
  *lpMinPos = info.nMin;
  *lpMaxPos = info.nMax;
  return TRUE;
}

BOOL WINAPI ShowScrollBarImpl(HWND hWnd, int wBar, BOOL bShow) {
  if (!Get(hWnd)) return FALSE;
  // With SB_CTL the window is itself the scroll bar and is shown or hidden whole. A window's own
  // bars are style bits, and SB_BOTH changes the two together.
  if (wBar == SB_CTL) {
    ShowWindow(hWnd, bShow ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  DWORD bars = 0;
  if (wBar == SB_HORZ || wBar == SB_BOTH) bars |= WS_HSCROLL;
  if (wBar == SB_VERT || wBar == SB_BOTH) bars |= WS_VSCROLL;
  if (bars == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto style = static_cast<DWORD>(GetWindowLongW(hWnd, GWL_STYLE));
  SetWindowLongW(hWnd, GWL_STYLE, static_cast<LONG>(bShow ? (style | bars) : (style & ~bars)));
  return TRUE;
}

BOOL WINAPI SetPropWImpl(HWND hWnd, LPCWSTR lpString, HANDLE hData) {
  auto w = Get(hWnd);
  if (!w || lpString == nullptr) return FALSE;
  const std::u16string name = tarnplat::user::NameOf(lpString);
  // Names are compared without regard to case, and setting an existing one replaces its value. A
  // property set by atom is kept under its "#123" text, so it must be read back by the same atom.
  for (auto& [n, v] : w->props)
    if (tarnplat::user::SameName(n, name)) {
      v = hData;
      return TRUE;
    }
  w->props.emplace_back(name, hData);
  return TRUE;
}

HANDLE WINAPI GetPropWImpl(HWND hWnd, LPCWSTR lpString) {
  auto w = Get(hWnd);
  if (!w || lpString == nullptr) return nullptr;
  const std::u16string name = tarnplat::user::NameOf(lpString);
  for (auto& [n, v] : w->props)
    if (tarnplat::user::SameName(n, name)) return v;
  return nullptr;
}

// Hands the value back so that the caller can release what it stands for. The record holds bare
// handles and frees none of them when the window goes.
HANDLE WINAPI RemovePropWImpl(HWND hWnd, LPCWSTR lpString) {
  auto w = Get(hWnd);
  if (!w || lpString == nullptr) return nullptr;
  const std::u16string name = tarnplat::user::NameOf(lpString);
  for (auto it = w->props.begin(); it != w->props.end(); ++it)
    if (tarnplat::user::SameName(it->first, name)) {
      HANDLE v = it->second;
      w->props.erase(it);
      return v;
    }
  return nullptr;
}

LRESULT WINAPI SendMessageWImpl(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // Holding the record keeps it alive when the procedure destroys its own window. The call runs on
  // the caller's thread and returns when the message is handled.
  auto w = Get(hWnd);
  if (!w) return 0;
  WNDPROC proc = w->proc;
  return proc(hWnd, Msg, wParam, lParam);
}

LRESULT WINAPI CallWindowProcWImpl(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (lpPrevWndFunc == nullptr) return 0;
  return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}

BOOL WINAPI PostMessageWImpl(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // A null window is allowed and queues a message that belongs to no window. DispatchMessageW
  // drops it, so the loop that takes it must act on it.
  if (hWnd != nullptr && !Get(hWnd)) return FALSE;
  auto& m = M();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  m.queue.push_back(MSG{hWnd, Msg, wParam, lParam, GetTickCount(), POINT{0, 0}});
  return TRUE;
}

void WINAPI PostQuitMessageImpl(int nExitCode) {
  auto& m = M();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  m.quit = true;
  m.quitCode = nExitCode;
}

// Looks in the queue, then at the timers, then at the quit flag. Both limits 0 means no filter on
// the message number. Without PM_REMOVE the message stays, and the next call finds it again. The
// lock is held while IsChild and Get take it again, which the recursive mutex allows.
BOOL WINAPI PeekMessageWImpl(LPMSG lpMsg, HWND hWnd, UINT lo, UINT hi, UINT wRemoveMsg) {
  if (lpMsg == nullptr) return FALSE;
  auto& m = M();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  for (auto it = m.queue.begin(); it != m.queue.end(); ++it) {
    if (hWnd != nullptr && it->hwnd != hWnd && !IsChild(hWnd, it->hwnd)) continue;
    if ((lo != 0 || hi != 0) && (it->message < lo || it->message > hi)) continue;
    *lpMsg = *it;
    if (wRemoveMsg & PM_REMOVE) m.queue.erase(it);
    return TRUE;
  }
  // A due timer when nothing else waits; timers of destroyed windows end.
  for (auto it = m.timers.begin(); it != m.timers.end();) {
    if (!Get(it->window)) {
      it = m.timers.erase(it);
      continue;
    }
    const bool wanted = (hWnd == nullptr || it->window == hWnd || IsChild(hWnd, it->window)) &&
                        ((lo == 0 && hi == 0) || (WM_TIMER >= lo && WM_TIMER <= hi));
    const DWORD now = GetTickCount();
    // The signed difference stays right when the tick count wraps: due at 0xFFFFFFF0 and now at
    // 0x00000010 gives 32, which is due, while now at 0xFFFFFFE0 gives -16, which is not.
    if (wanted && static_cast<std::int32_t>(now - it->due) >= 0) {
      *lpMsg = MSG{it->window, WM_TIMER, it->id, 0, now, POINT{0, 0}};
      // Counted from now and not from the old due time, so missed periods are not made up: an
      // interval of 100 due at 1000 but seen at 1350 gives one message and is next due at 1450.
      if (wRemoveMsg & PM_REMOVE) it->due = now + it->interval;
      return TRUE;
    }
    ++it;
  }
  // The quit comes once everything posted before it is handled.
  if (m.quit) {
    *lpMsg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(m.quitCode), 0, GetTickCount(), POINT{0, 0}};
    // Taking the quit clears it, so it is delivered once. The window and range filters do not hold
    // it back.
    if (wRemoveMsg & PM_REMOVE) m.quit = false;
    return TRUE;
  }
  return FALSE;
}

UINT_PTR WINAPI SetTimerImpl(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  // A timer needs a live window and a non-zero id. Callback timers are refused, since a timer here
  // is delivered as WM_TIMER from PeekMessageW.
  if (hWnd == nullptr || !Get(hWnd) || nIDEvent == 0 || lpTimerFunc != nullptr) return 0;
  auto& m = M();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  const DWORD due = GetTickCount() + uElapse;
  // Setting a timer that already runs restarts it with the new interval instead of adding a second
  // one.
  for (auto& timer : m.timers) {
    if (timer.window == hWnd && timer.id == nIDEvent) {
      timer.interval = uElapse;
      timer.due = due;
      return nIDEvent;
    }
  }
  m.timers.push_back(Model::Timer{hWnd, nIDEvent, uElapse, due});
  return nIDEvent;
}

// An expired timer puts nothing in the queue, because PeekMessageW builds its message on the spot.
// Once the entry is gone, no late message from it is left waiting.
BOOL WINAPI KillTimerImpl(HWND hWnd, UINT_PTR uIDEvent) {
  auto& m = M();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  for (auto it = m.timers.begin(); it != m.timers.end(); ++it) {
    if (it->window == hWnd && it->id == uIDEvent) {
      m.timers.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}

// Answers 0 when there is no such timer, and also for a timer set with an interval of 0.
UINT TimerIntervalImpl(HWND window, UINT_PTR id) {
  auto& m = M();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  if (!Get(window)) return 0;
  for (const auto& timer : m.timers)
    if (timer.window == window && timer.id == id) return timer.interval;
  return 0;
}

// Does not wait for a message: with nothing to take it answers FALSE at once, as it does for
// WM_QUIT, so a plain message loop ends when the work runs out. In the empty case the caller's
// structure is left unfilled.
BOOL WINAPI GetMessageWImpl(LPMSG lpMsg, HWND hWnd, UINT lo, UINT hi) {
  if (!PeekMessageW(lpMsg, hWnd, lo, hi, PM_REMOVE)) return FALSE;
  return lpMsg->message == WM_QUIT ? FALSE : TRUE;
}

LRESULT WINAPI DispatchMessageWImpl(const MSG* lpMsg) {
  if (lpMsg == nullptr || lpMsg->hwnd == nullptr) return 0;
  return SendMessageW(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

// Makes no character messages from key messages, so WM_CHAR has to be sent or posted directly.
BOOL WINAPI TranslateMessageImpl(const MSG*) { return FALSE; }

UINT WINAPI RegisterWindowMessageWImpl(LPCWSTR lpString) {
  if (lpString == nullptr) return 0;
  auto& m = M();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  std::u16string name(lpString);
  for (auto& c : name) c = tarn_AsciiToLowerW(c);
  // The map's size before the insertion gives the next number: the first name gets 0xC000, the
  // second 0xC001. A name already there keeps its first number, in any ASCII case. Entries are not
  // removed, so numbers do not repeat.
  auto [it, added] = m.registeredMessages.emplace(name, 0xC000u + static_cast<UINT>(m.registeredMessages.size()));
  return it->second;
}

LRESULT WINAPI DefWindowProcWImpl(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  auto w = Get(hWnd);
  if (!w) return 0;
  switch (Msg) {
    // The answer must be TRUE: a 0 here, as from the default case, would make CreateWindowExW give
    // up the window. For WM_CREATE the default 0 is right, since there -1 refuses.
    case WM_NCCREATE:
      return TRUE;
    case WM_SETTEXT:
      // Null text empties the caption. A control that keeps its text here relies on its procedure
      // passing the text messages on.
      w->text = lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
      return TRUE;
    case WM_GETTEXT:
      return tarnplat::user::CopyOut(w->text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_VKEYTOITEM:
      return -1;  // the list box does what the key does by default
    case WM_HELP:
    case WM_CONTEXTMENU:
      // Unhandled help goes up to the parent.
      if (w->parent != nullptr) return SendMessageW(w->parent, Msg, wParam, lParam);
      return 0;
    default:
      return 0;
  }
}

}  // namespace tarnplat::user::local

// Stateless, so every copy answers it alike: no need to go through the one
// model.
extern "C" {

// The classic Windows scheme: the model draws no themes, and owner-drawn
// controls must match what the built-in controls show.
DWORD WINAPI GetSysColor(int nIndex) { return tarn_SystemColour(nIndex); }

}  // extern "C"
