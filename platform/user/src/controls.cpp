// The built-in controls as state machines: buttons, statics, edits, list
// boxes, combo boxes, scroll bars, up-downs, trackbars, tooltips, tabs and tree views.
// Each answers its messages and tells its parent what a user's action did,
// in the order the system's controls do; changes made by code are silent
// except where the system's are not (setting an edit's text).
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "tarnplat/windows.h"
#include "user_internal.h"

namespace tarnplat::user {
namespace {

// Keeps each built-in control's data in a state object found through its window handle, and
// answers its messages in a window procedure. RegisterBuiltinClasses ties the class names to these
// procedures. User actions come in as mouse and key messages or as the kUser messages, change the
// state and are reported to the parent as commands, notifications or scroll messages. A parent may
// change or destroy things while it handles a report, so parts of the code look the state up again
// afterwards. List boxes and combo boxes share ItemList and its message handling.
WORD Low(LPARAM v) { return LOWORD(static_cast<DWORD_PTR>(v)); }
// The cast through short keeps the sign, so a coordinate left of or above a window, packed as
// 0xFFFF, reads as -1 and not as 65535.
short LowS(LPARAM v) { return static_cast<short>(Low(v)); }
short HighS(LPARAM v) { return static_cast<short>(HIWORD(static_cast<DWORD_PTR>(v))); }

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }
// True when all of the bits are set; code that needs any one of several tests StyleOf itself, as
// OwnerDrawn does.
bool Has(HWND h, DWORD bits) { return (StyleOf(h) & bits) == bits; }

std::u16string Text(HWND h) {
  auto w = Get(h);
  return w ? w->text : std::u16string();
}

// Compares the start of s with prefix, or the whole of s when exact is set; it does not look
// further inside s. The size check comes first, so substr yields a piece just as long as prefix.
bool ContainsNoCase(const std::u16string& s, const std::u16string& prefix, bool exact) {
  if (exact ? s.size() != prefix.size() : s.size() < prefix.size()) return false;
  return SameName(s.substr(0, prefix.size()), prefix);
}

// --- items of list boxes and combo boxes --------------------------------

struct Entry {
  std::u16string text;
  LPARAM data = 0;
};

// The entries and the selected index, -1 when there is none. Insert and Delete move current along,
// so the selection stays on the same entry while the indexes shift.
struct ItemList {
  std::vector<Entry> items;
  int current = -1;

  // The cast turns an index of -1 into a huge number, so one comparison refuses both negative and
  // too large indexes.
  bool Valid(WPARAM i) const { return static_cast<std::size_t>(i) < items.size(); }

  // With sorted set, walks past the entries that compare lower or equal, so a text equal to others
  // goes after them. Adding b to a, b, c stops at c and inserts at 2. The scan takes the list to
  // be in order already, while Insert puts entries wherever it is told.
  LRESULT Add(LPCWSTR text, bool sorted) {
    std::u16string s = text ? text : u"";
    std::size_t at = items.size();
    if (sorted) {
      at = 0;
      while (at < items.size() && lstrcmpiW(items[at].text.c_str(), s.c_str()) <= 0) ++at;
    }
    return Insert(static_cast<int>(at), std::move(s));
  }
  // An index below 0 or past the end appends, so -1 means the end. With current at 2, inserting at
  // 2 makes it 3, still the same entry; with no selection current is -1 and stays so.
  LRESULT Insert(int at, std::u16string s) {
    if (at < 0 || static_cast<std::size_t>(at) > items.size()) at = static_cast<int>(items.size());
    items.insert(items.begin() + at, Entry{std::move(s), 0});
    if (current >= at) ++current;
    return at;
  }
  // Deleting the selected entry leaves no selection rather than moving it to a neighbour; deleting
  // 1 with current at 3 makes it 2. Returns the number of entries left, or -1 for a bad index.
  LRESULT Delete(WPARAM i) {
    if (!Valid(i)) return -1;
    const int at = static_cast<int>(i);
    items.erase(items.begin() + at);
    if (current == at)
      current = -1;
    else if (current > at)
      --current;
    return static_cast<LRESULT>(items.size());
  }
  // Searches the entries behind `after`, wraps round and looks at the starting entry last. With 3
  // entries and a start of 1 the order is 2, 0, 1. A start of -1 or out of range gives 0, 1, 2.
  LRESULT Find(WPARAM after, LPCWSTR text, bool exact) const {
    if (text == nullptr || items.empty()) return -1;
    const std::u16string s(text);
    const int n = static_cast<int>(items.size());
    int start = static_cast<int>(static_cast<INT_PTR>(after));
    if (start < -1 || start >= n) start = -1;
    for (int k = 1; k <= n; ++k) {
      const int i = (start + k) % n;
      if (ContainsNoCase(items[static_cast<std::size_t>(i)].text, s, exact)) return i;
    }
    return -1;
  }
  // Returns the length without the terminator, and with a null buffer does nothing else. A buffer
  // needs room for one character more than that length.
  LRESULT GetText(WPARAM i, LPARAM buffer) const {
    if (!Valid(i)) return -1;
    const auto& t = items[i].text;
    if (buffer != 0) {
      // The caller's buffer is sized by LB_GETTEXTLEN, as the system expects.
      auto* out = reinterpret_cast<LPWSTR>(buffer);
      std::copy(t.begin(), t.end(), out);
      out[t.size()] = 0;
    }
    return static_cast<LRESULT>(t.size());
  }
};

// The item messages list boxes and combo boxes answer alike, each with
// their own numbers and failure answer.
struct ListMessages {
  // The two tables below fill this by position, so the order of the fields must stay in step with
  // both of them.
  UINT count, getText, getTextLen, getData, setData, find, findExact;
  LRESULT error;
  // What a successful setData answers: TRUE for a list box, CB_OKAY for a combo box.
  LRESULT setDone;
};
constexpr ListMessages kListBoxMessages{LB_GETCOUNT,    LB_GETTEXT,    LB_GETTEXTLEN,      LB_GETITEMDATA, LB_SETITEMDATA,
                                        LB_FINDSTRING, LB_FINDSTRINGEXACT, LB_ERR,         TRUE};
constexpr ListMessages kComboBoxMessages{CB_GETCOUNT,   CB_GETLBTEXT,  CB_GETLBTEXTLEN,    CB_GETITEMDATA, CB_SETITEMDATA,
                                         CB_FINDSTRING, CB_FINDSTRINGEXACT, CB_ERR,        CB_OKAY};

// Answers one of those messages; FALSE when `msg` is none of them.
bool AnswerItemMessage(ItemList& l, const ListMessages& m, UINT msg, WPARAM wp, LPARAM lp, LRESULT* out) {
  if (msg == m.count) {
    *out = static_cast<LRESULT>(l.items.size());
  } else if (msg == m.getText) {
    *out = l.Valid(wp) ? l.GetText(wp, lp) : m.error;
  } else if (msg == m.getTextLen) {
    *out = l.Valid(wp) ? static_cast<LRESULT>(l.items[wp].text.size()) : m.error;
  } else if (msg == m.getData) {
    *out = l.Valid(wp) ? l.items[wp].data : m.error;
  } else if (msg == m.setData) {
    if (l.Valid(wp)) l.items[wp].data = lp;
    *out = l.Valid(wp) ? m.setDone : m.error;
  } else if (msg == m.find || msg == m.findExact) {
    *out = l.Find(wp, reinterpret_cast<LPCWSTR>(lp), msg == m.findExact);
  } else {
    // Nothing was written to out, so a caller may use it after a TRUE alone.
    return false;
  }
  return true;
}

constexpr int kItemHeight = 16;  // a list row in pixels, with the fixed dialog font

// --- owner-drawn entries ------------------------------------------------------
// List and combo boxes share the owner-draw bits; only the bit that keeps
// strings differs.
bool OwnerDrawn(HWND h) { return (StyleOf(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }

// An owner-drawn box without strings keeps the value given for each entry
// as the entry's data, never as a text.
bool KeepsStrings(HWND h, DWORD hasStrings) { return !OwnerDrawn(h) || Has(h, hasStrings); }

// The height the parent gives owner-drawn entries (the default when it
// leaves the height as it was asked).
int MeasureItem(HWND h, UINT type, UINT itemId) {
  RECT r{};
  GetClientRect(h, &r);
  MEASUREITEMSTRUCT m{type, static_cast<UINT>(GetDlgCtrlID(h)), itemId, static_cast<UINT>(r.right - r.left),
                      static_cast<UINT>(kItemHeight), 0};
  SendMessageW(GetParent(h), WM_MEASUREITEM, m.CtlID, reinterpret_cast<LPARAM>(&m));
  // A height of 0 from the parent also falls back to the default, because click handling divides
  // by the row height.
  return m.itemHeight > 0 ? static_cast<int>(m.itemHeight) : kItemHeight;
}

// The parent draws an entry with the control's font selected, as it would
// measure the entry's text.
void DrawItem(HWND h, UINT type, HDC dc, int itemId, UINT state, RECT r, LPARAM data) {
  DRAWITEMSTRUCT d{type, static_cast<UINT>(GetDlgCtrlID(h)), static_cast<UINT>(itemId), ODA_DRAWENTIRE, state, h, dc,
                   r, static_cast<ULONG_PTR>(data)};
  auto w = Get(h);
  // The former font is put back after the parent has drawn, so the caller's device context keeps
  // the font it came with.
  const HGDIOBJ old = w ? SelectFont(dc, w->font) : nullptr;
  SendMessageW(GetParent(h), WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
  if (old != nullptr) SelectFont(dc, static_cast<HFONT>(old));
}

// The item messages of a box that keeps no strings: texts are the entries'
// data, and a search compares data.
LRESULT FindData(const ItemList& l, WPARAM after, LPARAM data) {
  // Uses the same wrap-round order as ItemList::Find, with the starting entry looked at last.
  const int n = static_cast<int>(l.items.size());
  int start = static_cast<int>(static_cast<INT_PTR>(after));
  if (start < -1 || start >= n) start = -1;
  for (int k = 1; k <= n; ++k) {
    const int i = (start + k) % n;
    if (l.items[static_cast<std::size_t>(i)].data == data) return i;
  }
  return -1;
}

// Runs before AnswerItemMessage for a box without strings and takes over the messages that deal in
// texts; the count and the data messages fall through to that function. The data's bytes go into
// the buffer without a terminator, and with 8-byte data and 2-byte characters the length answered
// is 4.
bool AnswerDataItemMessage(ItemList& l, const ListMessages& m, UINT msg, WPARAM wp, LPARAM lp, LRESULT* out) {
  // A text length counts characters; the data fills this many of them.
  constexpr LRESULT kDataChars = static_cast<LRESULT>(sizeof(ULONG_PTR) / sizeof(WCHAR));
  if (msg == m.getText) {
    if (!l.Valid(wp)) {
      *out = m.error;
    } else {
      const auto data = static_cast<ULONG_PTR>(l.items[wp].data);
      if (lp != 0) std::memcpy(reinterpret_cast<void*>(lp), &data, sizeof data);
      *out = kDataChars;
    }
  } else if (msg == m.getTextLen) {
    *out = l.Valid(wp) ? kDataChars : m.error;
  } else if (msg == m.find || msg == m.findExact) {
    *out = FindData(l, wp, lp);
  } else {
    return false;
  }
  return true;
}

LRESULT AddData(ItemList& l, int at, LPARAM data) {
  const LRESULT i = l.Insert(at, std::u16string());
  // Uses the index Insert returned, since `at` may have been out of range and moved to the end.
  l.items[static_cast<std::size_t>(i)].data = data;
  return i;
}

// --- buttons ---------------------------------------------------------------

struct ButtonState : ControlState {
  UINT check = BST_UNCHECKED;
  // True from the press until the release or the loss of the focus; a release that finds it false
  // is no click.
  bool pushed = false;
  bool focused = false;
  HANDLE image = nullptr;
};

DWORD ButtonType(HWND h) { return StyleOf(h) & BS_TYPEMASK; }
bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

// The radio buttons of the group `h` is in: from the last WS_GROUP at or
// before it to the next WS_GROUP after it.
std::vector<HWND> RadioGroup(HWND h) {
  // With siblings A, B, C and D, and WS_GROUP on A and D, the group of C is A, B and C. Controls
  // of other types in that stretch are passed over without ending it.
  auto w = Get(h);
  std::vector<HWND> group;
  if (!w || w->parent == nullptr) return group;
  auto sibs = Children(w->parent);
  auto it = std::find(sibs.begin(), sibs.end(), h);
  auto first = it;
  while (first != sibs.begin() && !Has(*first, WS_GROUP)) --first;
  for (auto k = first; k != sibs.end(); ++k) {
    if (k != first && Has(*k, WS_GROUP)) break;
    if (ButtonType(*k) == BS_AUTORADIOBUTTON) group.push_back(*k);
  }
  return group;
}

// Changes the check of the auto types first and tells the parent afterwards, so a BN_CLICKED
// handler that asks for the check reads the new value. For the plain types nothing changes here,
// and the parent has to set the check itself.
void Click(HWND h) {
  auto* s = State<ButtonState>(h);
  if (s == nullptr) return;
  switch (ButtonType(h)) {
    case BS_AUTOCHECKBOX:
      s->check = s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      break;
    case BS_AUTO3STATE:
      // Goes 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
      s->check = (s->check + 1) % 3;
      break;
    case BS_AUTORADIOBUTTON:
      // The others are cleared by message, so their own procedures change their state. BM_SETCHECK
      // is silent, so the parent hears a single BN_CLICKED for the whole group.
      for (HWND r : RadioGroup(h))
        if (r != h) SendMessageW(r, BM_SETCHECK, BST_UNCHECKED, 0);
      s->check = BST_CHECKED;
      break;
    default:
      break;
  }
  NotifyCommand(h, BN_CLICKED);
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = State<ButtonState>(h);
  if (s == nullptr) return 0;
  const bool notify = Has(h, BS_NOTIFY);
  switch (msg) {
    case BM_GETCHECK:
      return IsRadio(ButtonType(h)) || ButtonType(h) == BS_CHECKBOX || ButtonType(h) == BS_AUTOCHECKBOX ||
                     ButtonType(h) == BS_3STATE || ButtonType(h) == BS_AUTO3STATE
                 ? s->check
                 : BST_UNCHECKED;
    case BM_SETCHECK:  // silent: code setting a check is not a click
      s->check = static_cast<UINT>(wp) & 3;
      // A type without a third state takes indeterminate as checked.
      if (s->check == BST_INDETERMINATE && ButtonType(h) != BS_3STATE && ButtonType(h) != BS_AUTO3STATE)
        s->check = BST_CHECKED;
      return 0;
    case BM_GETSTATE:
      // The check sits in the low two bits with the pushed and focus flags above it, so one number
      // carries all three.
      return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
      s->pushed = wp != 0;
      return 0;
    case BM_SETSTYLE: {
      auto w = Get(h);
      // The low word holds the button's own style bits and is replaced; the high word holds window
      // styles such as WS_VISIBLE and is kept.
      w->style = (w->style & 0xFFFF0000u) | static_cast<WORD>(wp);
      return 0;
    }
    case BM_SETIMAGE: {
      HANDLE old = s->image;
      s->image = reinterpret_cast<HANDLE>(lp);
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
      return reinterpret_cast<LRESULT>(s->image);
    case BM_CLICK:
      // Goes through the same two messages as a click of the mouse, so a disabled button ignores
      // it and the focus moves in the same way.
      SendMessageW(h, WM_LBUTTONDOWN, 0, 0);
      SendMessageW(h, WM_LBUTTONUP, 0, 0);
      return 0;
    case WM_LBUTTONDOWN:
      if (!IsWindowEnabled(h)) return 0;
      // Set before SetFocus, because moving the focus can bring a WM_KILLFOCUS back to this
      // button, which has to find the press in order to drop it.
      s->pushed = true;
      if (GetFocus() != h && ButtonType(h) != BS_GROUPBOX) SetFocus(h);
      return 0;
    case WM_LBUTTONUP:
      if (s->pushed) {
        // Cleared before Click, so a BN_CLICKED handler that asks for BM_GETSTATE sees the button
        // released.
        s->pushed = false;
        if (ButtonType(h) != BS_GROUPBOX) Click(h);
      }
      return 0;
    case WM_LBUTTONDBLCLK:
      // Buttons that report double clicks send BN_DBLCLK alone; for the rest the second press of a
      // fast pair counts as another plain click.
      if (notify || IsRadio(ButtonType(h)) || ButtonType(h) == BS_OWNERDRAW)
        NotifyCommand(h, BN_DBLCLK);
      else
        SendMessageW(h, BM_CLICK, 0, 0);
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_SPACE) SendMessageW(h, BM_CLICK, 0, 0);
      return 0;
    case WM_SETFOCUS:
      s->focused = true;
      if (notify) NotifyCommand(h, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // A press the button loses the focus in (a warning box of the field
      // it took the focus from, or that field taking it back) is dropped:
      // the release that follows is no click.
      s->focused = false;
      s->pushed = false;
      if (notify) NotifyCommand(h, BN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE:
      return 0;
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

// --- statics ---------------------------------------------------------------

namespace {
struct StaticState : ControlState {
  // What STM_GETIMAGE answers. It may belong to the caller, so the destructor frees loaded and
  // leaves this one alone.
  HANDLE image = nullptr;
  // The icon an icon static loaded for the name in its text. It goes with
  // the static, unless a caller set another image and so took it back.
  HICON loaded = nullptr;
  ~StaticState() override {
    if (loaded != nullptr) DestroyIcon(loaded);
  }
};

// A picture static takes its image's size, its top left corner staying,
// unless it centres the image in itself or sizes the image to itself.
void FitToImage(HWND h, HANDLE image) {
  const DWORD style = StyleOf(h);
  const DWORD type = style & SS_TYPEMASK;
  if ((type != SS_BITMAP && type != SS_ICON) || (style & (SS_CENTERIMAGE | SS_REALSIZECONTROL)) != 0) return;
  SIZE size{};
  // An image whose size cannot be found, or is empty, leaves the static's size as it is.
  if (!ImageSize(image, type == SS_ICON, &size) || size.cx <= 0 || size.cy <= 0) return;
  SetWindowPos(h, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
}

// An icon static's text names its icon in the resources of the module that
// made it (a template's number arrives as "#123"): loaded at the system's
// icon size, or at its stored size with SS_REALSIZEIMAGE. A name that finds
// no icon leaves the static as it was.
void ShowNamedIcon(HWND h, StaticState* s, const std::u16string& name) {
  if ((StyleOf(h) & SS_TYPEMASK) != SS_ICON) return;
  auto w = Get(h);
  HICON icon = w ? LoadNamedIcon(w->instance, name, Has(h, SS_REALSIZEIMAGE)) : nullptr;
  if (icon == nullptr) return;
  // The former icon is destroyed last, when image no longer refers to it. If a caller has swapped
  // the image in the meantime, loaded is null and nothing is freed.
  HICON before = s->loaded;
  s->image = icon;
  s->loaded = icon;
  FitToImage(h, icon);
  if (before != nullptr) DestroyIcon(before);
}
}  // namespace

LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = State<StaticState>(h);
  if (s == nullptr) return 0;
  switch (msg) {
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
      // At creation the icon's name comes from the create data, later from WM_SETTEXT.
      if (cs != nullptr && cs->lpszName != nullptr) ShowNamedIcon(h, s, cs->lpszName);
      return 0;
    }
    case WM_SETTEXT: {
      // The default procedure handles the text first and its answer is returned, whether or not
      // the name finds an icon.
      const LRESULT set = DefWindowProcW(h, msg, wp, lp);
      if (lp != 0) ShowNamedIcon(h, s, reinterpret_cast<LPCWSTR>(lp));
      return set;
    }
    case STM_SETICON:
    case STM_SETIMAGE: {
      HANDLE old = s->image;
      // STM_SETICON passes the handle in wParam, STM_SETIMAGE in lParam. If loaded were kept when
      // its icon is handed back, the caller and the destructor would both destroy it.
      s->image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? static_cast<LPARAM>(wp) : lp);
      // The icon handed back is the caller's from now on.
      if (old == s->loaded) s->loaded = nullptr;
      FitToImage(h, s->image);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
    case STM_GETIMAGE:
      return reinterpret_cast<LRESULT>(s->image);
    case WM_LBUTTONUP:
      if (Has(h, SS_NOTIFY) && IsWindowEnabled(h)) NotifyCommand(h, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (Has(h, SS_NOTIFY) && IsWindowEnabled(h)) NotifyCommand(h, STN_DBLCLK);
      return 0;
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

// --- edits -----------------------------------------------------------------

namespace {

constexpr std::size_t kDefaultEditLimit = 30000;

struct EditState : ControlState {
  // The whole text as it was before the last edit that can be undone, not just the part that
  // changed, so there is one level of undo.
  std::u16string undo;
  bool canUndo = false;
  // Either end may be the larger one, and selEnd may lie one past the text when Delete is pressed
  // at its end. ReplaceSelection sorts and caps both before using them.
  DWORD selStart = 0, selEnd = 0;
  std::size_t limit = kDefaultEditLimit;
  WCHAR password = 0;
  bool modified = false;
  WORD leftMargin = 0, rightMargin = 0;  // EM_SETMARGINS, pixels
};

// A multi-line edit's vertical range: its lines (a line wider than the room
// between the margins wraps, at the fixed dialog font's average character)
// and a page of the lines its client area holds.
void UpdateEditScroll(HWND h, const EditState* s) {
  auto w = Get(h);
  if (!w || (w->style & ES_MULTILINE) == 0) return;
  const LONG units = GetDialogBaseUnits();
  // The floors of 1 on these sizes and on the room keep the divisions below from dividing by zero,
  // and keep a row count sensible when the margins fill the control.
  const int charWidth = std::max(1, static_cast<int>(LOWORD(units)));
  const int lineHeight = std::max(1, static_cast<int>(HIWORD(units)));
  RECT client{};
  GetClientRect(h, &client);
  const int room = std::max(1, static_cast<int>(client.right) - s->leftMargin - s->rightMargin);
  const std::size_t perLine = static_cast<std::size_t>(std::max(1, room / charWidth));
  int lines = 0;
  std::size_t start = 0;
  const std::u16string& text = w->text;
  // Walks the text line by line. With 4 characters to a row, a line of 10 takes (10 + 3) / 4 = 3
  // rows; a line of one character after it takes 1, so the total is 4 and the range 0 to 3. An
  // empty line takes a row as well, and so does an empty text.
  while (true) {
    std::size_t end = text.find(u'\n', start);
    const std::size_t stop = end == std::u16string::npos ? text.size() : end;
    std::size_t length = stop - start;
    // The carriage return of a CR LF pair takes up no width.
    if (length > 0 && text[stop - 1] == u'\r') --length;
    lines += static_cast<int>(std::max<std::size_t>(1, (length + perLine - 1) / perLine));
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  SCROLLINFO range{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, lines - 1,
                   static_cast<UINT>(std::max(1, static_cast<int>(client.bottom) / lineHeight)), 0, 0};
  SetScrollInfo(h, SB_VERT, &range, FALSE);
}

// Replaces the selection with `insert` as the user would; FALSE when the
// text would pass the limit (EN_MAXTEXT) or nothing changed.
bool ReplaceSelection(HWND h, EditState* s, std::u16string insert, bool keepUndo) {
  // Works out the whole new text first and stores it only if it differs. An insert that is too
  // long is cut to the room left: with a limit of 5, the text abcd and the caret at its end, xyz
  // sends EN_MAXTEXT, goes in as x, and the result is TRUE.
  auto w = Get(h);
  const DWORD style = w->style;
  // The case styles come first, so the comparison with the old text below sees the characters as
  // they would be stored.
  if (style & ES_UPPERCASE)
    for (auto& c : insert)
      c = tarn_AsciiToUpperW(c);
  if (style & ES_LOWERCASE)
    for (auto& c : insert)
      c = tarn_AsciiToLowerW(c);
  const std::size_t len = w->text.size();
  // The ends are sorted and capped here, so callers may leave them reversed or past the text.
  const std::size_t a = std::min<std::size_t>(std::min(s->selStart, s->selEnd), len);
  const std::size_t b = std::min<std::size_t>(std::max(s->selStart, s->selEnd), len);
  if (len - (b - a) + insert.size() > s->limit) {
    NotifyCommand(h, EN_MAXTEXT);
    insert.resize(s->limit > len - (b - a) ? s->limit - (len - (b - a)) : 0);
    // Nothing fits and nothing is selected, so there is no change to make. With a selection the
    // call goes on and deletes it.
    if (insert.empty() && a == b) return false;
  }
  std::u16string next = w->text.substr(0, a) + insert + w->text.substr(b);
  if (next == w->text) {
    // Typing a selected text over with the same characters changes nothing
    // but still leaves the caret after them.
    s->selStart = s->selEnd = static_cast<DWORD>(a + insert.size());
    return false;
  }
  if (keepUndo) {
    // Has to be saved before the text is replaced in the next step.
    s->undo = w->text;
    s->canUndo = true;
  }
  w->text = std::move(next);
  s->selStart = s->selEnd = static_cast<DWORD>(a + insert.size());
  s->modified = true;
  UpdateEditScroll(h, s);
  // The text, the caret and the scroll range are in place before the parent is told, since its
  // handlers may read or set the text at once.
  NotifyCommand(h, EN_UPDATE);
  NotifyCommand(h, EN_CHANGE);
  return true;
}

}  // namespace

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = State<EditState>(h);
  auto w = Get(h);
  if (s == nullptr || !w) return 0;
  switch (msg) {
    case WM_CREATE:
      if (w->style & ES_PASSWORD) s->password = u'*';
      s->selStart = s->selEnd = 0;
      UpdateEditScroll(h, s);
      return 0;
    case WM_SIZE:
      UpdateEditScroll(h, s);
      return DefWindowProcW(h, msg, wp, lp);
    case EM_SETMARGINS:
      if (wp & EC_LEFTMARGIN) s->leftMargin = LOWORD(lp);
      if (wp & EC_RIGHTMARGIN) s->rightMargin = HIWORD(lp);
      UpdateEditScroll(h, s);
      return 0;
    case EM_GETMARGINS:
      return MAKELONG(s->leftMargin, s->rightMargin);
    case WM_SETTEXT: {
      // Code setting the text is a change too: the parent hears EN_CHANGE,
      // and the undo buffer starts afresh.
      std::u16string next = lp ? std::u16string(reinterpret_cast<LPCWSTR>(lp)) : std::u16string();
      // The limit holds for text set by code too; the excess is cut without an EN_MAXTEXT.
      if (next.size() > s->limit) next.resize(s->limit);
      w->text = std::move(next);
      s->canUndo = false;
      s->undo.clear();
      s->modified = false;
      s->selStart = s->selEnd = 0;
      UpdateEditScroll(h, s);
      NotifyCommand(h, EN_UPDATE);
      NotifyCommand(h, EN_CHANGE);
      return TRUE;
    }
    case WM_CHAR: {
      // Read-only stops the keys. WM_SETTEXT and EM_REPLACESEL do not look at the style and still
      // change the text.
      if (w->style & ES_READONLY) return 0;
      const auto c = static_cast<char16_t>(wp);
      if (c == VK_BACK) {
        // With no selection, Backspace selects the character before the caret and then deletes the
        // selection. At position 0 the range stays empty, ReplaceSelection finds no change and the
        // parent hears nothing.
        if (s->selStart == s->selEnd && s->selStart > 0) --s->selStart;
        ReplaceSelection(h, s, u"", true);
        return 0;
      }
      if (c < 0x20) return 0;
      if ((w->style & ES_NUMBER) && (c < u'0' || c > u'9')) return 0;
      ReplaceSelection(h, s, std::u16string(1, c), true);
      return 0;
    }
    case WM_KEYDOWN:
      if (wp == VK_DELETE && !(w->style & ES_READONLY)) {
        // With no selection, Delete selects the character after the caret. At the end of the text
        // selEnd goes one too far, and ReplaceSelection caps it to an empty range.
        if (s->selStart == s->selEnd) ++s->selEnd;
        ReplaceSelection(h, s, u"", true);
      } else if (wp == VK_END) {
        s->selStart = s->selEnd = static_cast<DWORD>(w->text.size());
      } else if (wp == VK_HOME) {
        s->selStart = s->selEnd = 0;
      }
      return 0;
    case EM_REPLACESEL:
      ReplaceSelection(h, s, lp ? std::u16string(reinterpret_cast<LPCWSTR>(lp)) : std::u16string(), wp != 0);
      return 0;
    case EM_SETSEL: {
      const auto len = static_cast<DWORD>(w->text.size());
      const auto start = static_cast<INT_PTR>(wp), end = static_cast<INT_PTR>(lp);
      // A start of -1 drops the selection and leaves the caret where the selection ended. An end
      // of -1 means the end of the text, so 0 and -1 select everything.
      if (start < 0) {
        s->selStart = s->selEnd = std::min(s->selEnd, len);  // no selection
        return 0;
      }
      s->selStart = std::min(static_cast<DWORD>(start), len);
      s->selEnd = end < 0 ? len : std::min(static_cast<DWORD>(end), len);
      return 0;
    }
    case EM_GETSEL: {
      const DWORD a = std::min(s->selStart, s->selEnd), b = std::max(s->selStart, s->selEnd);
      if (wp) *reinterpret_cast<DWORD*>(wp) = a;
      if (lp) *reinterpret_cast<DWORD*>(lp) = b;
      // The answer has 16 bits for each end, so larger positions are capped at 65535; the pointers
      // in wParam and lParam receive the full values.
      return MAKELONG(std::min<DWORD>(a, 0xFFFF), std::min<DWORD>(b, 0xFFFF));
    }
    case EM_UNDO:
      if (!s->canUndo) return FALSE;
      std::swap(w->text, s->undo);  // a second undo redoes, as the system's
      s->selStart = s->selEnd = static_cast<DWORD>(w->text.size());
      s->modified = true;
      UpdateEditScroll(h, s);
      NotifyCommand(h, EN_UPDATE);
      NotifyCommand(h, EN_CHANGE);
      return TRUE;
    case EM_CANUNDO:
      return s->canUndo ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER:
      s->canUndo = false;
      s->undo.clear();
      return 0;
    case EM_SETPASSWORDCHAR:
      s->password = static_cast<WCHAR>(wp);
      // The ES_PASSWORD style follows the character, so code that looks at the style agrees with
      // EM_GETPASSWORDCHAR.
      if (s->password)
        w->style |= ES_PASSWORD;
      else
        w->style &= ~static_cast<DWORD>(ES_PASSWORD);
      return 0;
    case EM_GETPASSWORDCHAR:
      return s->password;
    case EM_LIMITTEXT:
      // 0 stands for the largest limit, not for an edit that takes nothing. Text that is already
      // longer is not cut here.
      s->limit = wp == 0 ? 0x7FFFFFFE : static_cast<std::size_t>(wp);
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(s->limit);
    case EM_SETREADONLY:
      if (wp)
        w->style |= ES_READONLY;
      else
        w->style &= ~static_cast<DWORD>(ES_READONLY);
      return TRUE;
    case EM_GETMODIFY:
      return s->modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      s->modified = wp != 0;
      return 0;
    case EM_GETLINECOUNT:
      return 1 + static_cast<LRESULT>(std::count(w->text.begin(), w->text.end(), u'\n'));
    case WM_LBUTTONDOWN:
      if (IsWindowEnabled(h) && GetFocus() != h) SetFocus(h);
      return 0;
    case WM_SETFOCUS:
      NotifyCommand(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      NotifyCommand(h, EN_KILLFOCUS);
      return 0;
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

// --- list boxes ------------------------------------------------------------

namespace {
struct ListBoxState : ControlState {
  ItemList list;
  // Runs parallel to list.items, one flag for each entry. ListBoxMessage brings the size into line
  // at its start, and adding or deleting an entry does the same to its flag.
  std::vector<bool> selected;  // multiple-selection boxes
  int top = 0;
  int itemHeight = kItemHeight;
  std::vector<int> tabStops;  // pixels from the entry's left edge; empty: the default stops
};

// The most tab stops a list keeps.
constexpr WPARAM kMaxTabStops = 64;

bool Multi(HWND h) { return (StyleOf(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

// The rows the list has room for (at least one).
int VisibleRows(HWND h, const ListBoxState* s) {
  RECT client{};
  GetClientRect(h, &client);
  // Counts whole rows: a client area 50 high with entries of 16 has 3. The floor of 1 keeps paging
  // from standing still in a very small list.
  return std::max(1, static_cast<int>(client.bottom - client.top) / std::max(1, s->itemHeight));
}

// Scrolls the list so entry `i` shows: the fewest rows moved, the top row
// when the list has room for less than one.
void ShowEntry(HWND h, ListBoxState* s, int i) {
  if (i < 0) return;
  // With 3 rows and top at 0, entry 5 moves top to 3, so that 3, 4 and 5 show. An entry already in
  // view moves nothing, and the -1 of no selection was turned away above.
  const int rows = VisibleRows(h, s);
  if (i < s->top)
    s->top = i;
  else if (i >= s->top + rows)
    s->top = i - rows + 1;
}

// A list with WS_VSCROLL and more entries than rows shows its vertical
// scroll bar along its right edge; its entries take the rest of the width.
bool ShowsScrollBar(HWND h, const ListBoxState* s) {
  return Has(h, WS_VSCROLL) && static_cast<int>(s->list.items.size()) > VisibleRows(h, s);
}

// Painting and click handling both use this edge, so a click counts as on the bar just where the
// entries stop.
int EntriesRight(HWND h, const ListBoxState* s) {
  RECT client{};
  GetClientRect(h, &client);
  return static_cast<int>(client.right) - (ShowsScrollBar(h, s) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
}

// The window's vertical scroll range follows the list (entries, rows shown,
// the top entry), so whoever draws the list can draw its bar.
void SyncScrollBar(HWND h, const ListBoxState* s) {
  const int n = static_cast<int>(s->list.items.size());
  // The range ends at the last index and not at the count: 10 entries give 0 to 9. An empty list
  // gives 0 to 0.
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, n - 1),
                  static_cast<UINT>(VisibleRows(h, s)), s->top, 0};
  SetScrollInfo(h, SB_VERT, &info, FALSE);
}

// WM_VSCROLL: the top entry moved by a row, a page, to an end or to the
// thumb's position, within the entries (the last page stays full).
void ScrollList(HWND h, ListBoxState* s, UINT code, int position) {
  const int rows = VisibleRows(h, s);
  // The highest top row that still fills the list: 10 entries in 3 rows give 7. A list that fits
  // gives 0, so the clamp below holds it still.
  const int last = std::max(0, static_cast<int>(s->list.items.size()) - rows);
  int top = s->top;
  switch (code) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= rows; break;
    case SB_PAGEDOWN: top += rows; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: top = position; break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = last; break;
    // Codes that move nothing, such as SB_ENDSCROLL, leave the top row as it was.
    default: return;
  }
  s->top = std::clamp(top, 0, last);
}

// A click on the list's scroll bar (client coordinates): the arrows move a
// row, the track above or below the thumb a page; the thumb itself stays.
void ClickScrollBar(HWND h, ListBoxState* s, int y) {
  RECT client{};
  GetClientRect(h, &client);
  const int arrow = GetSystemMetrics(SM_CYVSCROLL);
  const int n = std::max(1, static_cast<int>(s->list.items.size()));
  const int rows = VisibleRows(h, s);
  const int track = std::max(1, static_cast<int>(client.bottom) - 2 * arrow);
  // The thumb lies in proportion to the entries. With arrows of 16, a client area 132 high, 10
  // entries, 8 rows and top at 1, the track is 100 and the thumb runs from 26 up to, not
  // including, 106. A click at 20 then pages up and one at 110 pages down.
  const int thumbTop = arrow + track * s->top / n;
  const int thumbBottom = arrow + track * std::min(n, s->top + rows) / n;
  UINT code;
  if (y < arrow)
    code = SB_LINEUP;
  else if (y >= client.bottom - arrow)
    code = SB_LINEDOWN;
  else if (y < thumbTop)
    code = SB_PAGEUP;
  else if (y >= thumbBottom)
    code = SB_PAGEDOWN;
  else
    return;
  // Sent as a message instead of a call to ScrollList, so that it passes through ListBoxProc, and
  // a program that has subclassed the list sees the scroll.
  SendMessageW(h, WM_VSCROLL, MAKEWPARAM(code, 0), 0);
}

LRESULT ListBoxMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp);
}  // namespace

LRESULT CALLBACK ListBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // The real handler runs first, and then the window's scroll range is brought up to date,
  // whatever the message changed. The state is looked up afresh because handling the message may
  // have destroyed the window; the two destroy messages skip the update altogether.
  const LRESULT r = ListBoxMessage(h, msg, wp, lp);
  if (msg != WM_DESTROY && msg != WM_NCDESTROY)
    if (const auto* s = State<ListBoxState>(h)) SyncScrollBar(h, s);
  return r;
}

namespace {

LRESULT ListBoxMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = State<ListBoxState>(h);
  if (s == nullptr) return 0;
  auto& l = s->list;
  s->selected.resize(l.items.size());
  const bool notify = Has(h, LBS_NOTIFY);
  const bool strings = KeepsStrings(h, LBS_HASSTRINGS);
  // The data version must come first: AnswerItemMessage knows the text messages too and would
  // answer them from texts that a box without strings leaves empty.
  if (LRESULT r; !strings && AnswerDataItemMessage(l, kListBoxMessages, msg, wp, lp, &r)) return r;
  if (LRESULT r; AnswerItemMessage(l, kListBoxMessages, msg, wp, lp, &r)) return r;
  switch (msg) {
    case WM_CREATE:
      // Asked once, for entry 0; the answer serves as the height of all rows.
      if (OwnerDrawn(h)) s->itemHeight = MeasureItem(h, ODT_LISTBOX, 0);
      return 0;
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      // Used by LB_INSERTSTRING and by boxes without strings. For a box with strings, Add picks
      // the place of an added text, which depends on LBS_SORT.
      const int position =
          msg == LB_ADDSTRING ? static_cast<int>(l.items.size()) : static_cast<int>(static_cast<INT_PTR>(wp));
      LRESULT at;
      if (!strings)
        at = AddData(l, position, lp);  // no texts to sort by
      else
        at = msg == LB_ADDSTRING ? l.Add(reinterpret_cast<LPCWSTR>(lp), Has(h, LBS_SORT))
                                 : l.Insert(position, lp ? reinterpret_cast<LPCWSTR>(lp) : u"");
      // The index really used, after sorting or capping, so the new flag lands beside its entry.
      s->selected.insert(s->selected.begin() + at, false);
      return at;
    }
    case WM_PAINT:
    case WM_PRINTCLIENT: {
      // The device context comes in wParam. Without one, or for a box that is not owner-drawn, the
      // default procedure handles the message.
      HDC dc = reinterpret_cast<HDC>(wp);
      if (!OwnerDrawn(h) || dc == nullptr) return DefWindowProcW(h, msg, wp, lp);
      RECT client{};
      GetClientRect(h, &client);
      const bool focused = GetFocus() == h;
      const UINT disabled = IsWindowEnabled(h) ? 0 : ODS_DISABLED;
      const int n = static_cast<int>(l.items.size());
      const int right = EntriesRight(h, s);
      // y starts at 0 for the top row and the loop goes on while a row begins inside the client
      // area, so a last row that shows in part is drawn too.
      for (int i = std::max(s->top, 0), y = 0; i < n && y < client.bottom; ++i, y += s->itemHeight) {
        // In a multiple-selection box the flags say what is selected and current is just the entry
        // with the focus; in the others current is both.
        const bool chosen = Multi(h) ? s->selected[static_cast<std::size_t>(i)] : i == l.current;
        UINT state = disabled | (chosen ? ODS_SELECTED : 0);
        if (focused && i == l.current) state |= ODS_FOCUS;
        DrawItem(h, ODT_LISTBOX, dc, i, state, RECT{0, y, right, y + s->itemHeight},
                 l.items[static_cast<std::size_t>(i)].data);
      }
      return 0;
    }
    case LB_DELETESTRING:
      if (!l.Valid(wp)) return LB_ERR;
      // The flag and its entry must go together, or each later flag would describe the entry's
      // neighbour.
      s->selected.erase(s->selected.begin() + static_cast<std::ptrdiff_t>(wp));
      return l.Delete(wp);
    case LB_RESETCONTENT:
      l = ItemList{};
      s->selected.clear();
      s->top = 0;
      return 0;
    case LB_SETCURSEL:  // silent
      if (Multi(h)) return LB_ERR;
      // An index of -1 clears the selection and answers LB_ERR, which is the answer for a bad
      // index as well.
      l.current = l.Valid(wp) ? static_cast<int>(wp) : -1;
      ShowEntry(h, s, l.current);
      return l.current < 0 ? LB_ERR : l.current;
    case LB_GETCURSEL:
      return l.current;
    case LB_SETSEL: {
      if (!Multi(h)) return LB_ERR;
      const auto i = static_cast<INT_PTR>(lp);
      // -1 sets or clears all entries at once and leaves current where it is.
      if (i == -1) {
        std::fill(s->selected.begin(), s->selected.end(), wp != 0);
        return 0;
      }
      if (!l.Valid(static_cast<WPARAM>(i))) return LB_ERR;
      s->selected[static_cast<std::size_t>(i)] = wp != 0;
      // The entry also becomes current, which paints it with the focus and is what LB_GETCURSEL
      // answers.
      l.current = static_cast<int>(i);
      return 0;
    }
    case LB_GETSEL:
      if (!l.Valid(wp)) return LB_ERR;
      return Multi(h) ? (s->selected[wp] ? 1 : 0) : (static_cast<int>(wp) == l.current ? 1 : 0);
    case LB_GETSELCOUNT:
      if (!Multi(h)) return LB_ERR;
      return std::count(s->selected.begin(), s->selected.end(), true);
    case LB_GETSELITEMS: {
      if (!Multi(h)) return LB_ERR;
      int n = 0;
      auto* out = reinterpret_cast<int*>(lp);
      // Writes at most wParam indexes, in rising order, and answers how many were written.
      for (std::size_t i = 0; i < s->selected.size() && n < static_cast<int>(wp); ++i)
        if (s->selected[i]) out[n++] = static_cast<int>(i);
      return n;
    }
    case LB_SELECTSTRING: {
      const LRESULT i = strings ? l.Find(wp, reinterpret_cast<LPCWSTR>(lp), false) : FindData(l, wp, lp);
      if (i >= 0 && !Multi(h)) {
        l.current = static_cast<int>(i);
        ShowEntry(h, s, l.current);
      }
      return i;
    }
    case LB_GETTOPINDEX:
      return s->top;
    case LB_GETITEMHEIGHT:
      return s->itemHeight;
    case LB_SETTOPINDEX:
      if (!l.Valid(wp)) return LB_ERR;
      // As Windows does: the list scrolls no further than its last page,
      // which stays full.
      s->top = std::min(static_cast<int>(wp),
                        std::max(0, static_cast<int>(l.items.size()) - VisibleRows(h, s)));
      return 0;
    case LB_SETTABSTOPS: {
      // Kept in pixels for whoever draws the entries.
      const auto* stops = reinterpret_cast<const int*>(lp);
      // Refused before tabStops is cleared, so a bad call keeps the old stops. A wParam of 0 is
      // valid and brings back the default stops.
      if (wp > kMaxTabStops || (wp != 0 && stops == nullptr)) return FALSE;
      const int baseX = LOWORD(GetDialogBaseUnits());
      s->tabStops.clear();
      // Stops come in dialog units, four to an average character: with a base width of 8, a stop
      // at 20 becomes 20 * 8 / 4 = 40 pixels.
      for (WPARAM i = 0; i < wp; ++i) s->tabStops.push_back(stops[i] * baseX / 4);
      return TRUE;
    }
    case TARN_LB_GETTABSTOPS: {
      auto* out = reinterpret_cast<int*>(lp);
      // Copies no more than the caller has room for but answers the full count, so a caller may
      // ask with a null buffer first.
      for (std::size_t i = 0; out != nullptr && i < s->tabStops.size() && i < wp; ++i) out[i] = s->tabStops[i];
      return static_cast<LRESULT>(s->tabStops.size());
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(h)) return 0;
      if (GetFocus() != h) SetFocus(h);
      const int y = HighS(lp);
      // The bar is checked before the entries, because it covers the right end of their rows.
      if (ShowsScrollBar(h, s) && LowS(lp) >= EntriesRight(h, s)) {
        ClickScrollBar(h, s, y);
        return 0;
      }
      // With top at 3 and rows of 16, a click at y 40 is on entry 3 + 40 / 16 = 5. Below the last
      // entry the index is not valid, and the click does no more than take the focus.
      const int i = s->top + (y < 0 ? -1 : y / s->itemHeight);
      if (i < 0 || !l.Valid(static_cast<WPARAM>(i))) return 0;
      // The first press of the pair has already taken the entry, so this one changes no selection
      // and just reports.
      if (msg == WM_LBUTTONDBLCLK) {
        if (notify) NotifyCommand(h, LBN_DBLCLK);
        return 0;
      }
      bool changed;
      // A multiple-selection box toggles the entry, which is a change each time; the others report
      // one just when current moves.
      if (Multi(h)) {
        s->selected[static_cast<std::size_t>(i)] = !s->selected[static_cast<std::size_t>(i)];
        changed = true;
      } else {
        changed = l.current != i;
        l.current = i;
      }
      if (changed && notify) NotifyCommand(h, LBN_SELCHANGE);
      return 0;
    }
    case WM_KEYDOWN: {
      if (Has(h, LBS_WANTKEYBOARDINPUT)) {
        // The owner goes first: -2 it did everything, an index is the entry
        // to take, anything else leaves the key to the list.
        const WPARAM keyAndCaret = MAKEWPARAM(static_cast<WORD>(wp), static_cast<WORD>(std::max(l.current, 0)));
        const LRESULT answer = SendMessageW(GetParent(h), WM_VKEYTOITEM, keyAndCaret, reinterpret_cast<LPARAM>(h));
        if (answer == -2) return 0;
        if (answer >= 0) {
          if (!Multi(h) && l.Valid(static_cast<WPARAM>(answer)) && answer != l.current) {
            l.current = static_cast<int>(answer);
            if (notify) NotifyCommand(h, LBN_SELCHANGE);
          }
          return 0;
        }
      }
      if (Multi(h) || l.items.empty() || (wp != VK_DOWN && wp != VK_UP)) return 0;
      const int n = static_cast<int>(l.items.size());
      // From no selection, -1, Down gives 0 and Up is clamped to 0 as well. At either end next
      // equals current and the parent hears nothing.
      const int next = std::clamp(l.current + (wp == VK_DOWN ? 1 : -1), 0, n - 1);
      if (next != l.current) {
        l.current = next;
        ShowEntry(h, s, l.current);
        if (notify) NotifyCommand(h, LBN_SELCHANGE);
      }
      return 0;
    }
    case WM_SETFOCUS:
      if (notify) NotifyCommand(h, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (notify) NotifyCommand(h, LBN_KILLFOCUS);
      return 0;
    case WM_VSCROLL:
      // The thumb's position sits in the high word as 16 signed bits, so this way reaches entries
      // up to 32767; kUserScroll brings the whole number in lParam.
      ScrollList(h, s, LOWORD(wp), HighS(static_cast<LPARAM>(wp)));
      return 0;
    default:
      if (msg == kUserScroll) {
        // The user works the list's own scroll bar; a list that shows none
        // cannot be scrolled so.
        if (!IsWindowEnabled(h) || !ShowsScrollBar(h, s)) return FALSE;
        ScrollList(h, s, static_cast<UINT>(wp), static_cast<int>(lp));
        return TRUE;
      }
      return DefWindowProcW(h, msg, wp, lp);
  }
}
}  // namespace

// --- combo boxes -----------------------------------------------------------

namespace {
struct ComboState : ControlState {
  ItemList list;
  bool dropped = false;
  std::size_t limit = kDefaultEditLimit;
  int fieldHeight = kItemHeight;  // the selection field of an owner-drawn box
  int itemHeight = kItemHeight;   // its list's entries
};

// The low two bits hold the type as a number, not as flags: CBS_DROPDOWNLIST is 3, the bits of
// CBS_SIMPLE and CBS_DROPDOWN together. Compare the result and do not test single bits.
DWORD ComboType(HWND h) { return StyleOf(h) & 3; }

// Copies the selected entry's text into the window text, or clears it when nothing is selected. In
// a box without strings the entries' texts are empty, and so the window text is too.
void SetComboText(HWND h, ComboState* s) {
  auto w = Get(h);
  w->text = s->list.current >= 0 ? s->list.items[static_cast<std::size_t>(s->list.current)].text : u"";
}

// Does nothing when the list is closed, so the loss of the focus can call it at any time. dropped
// is cleared before the parent hears of it, so a handler that closes the list again or moves the
// focus sets off no second round of commands.
void CloseUp(HWND h, ComboState* s, bool ok) {
  if (!s->dropped) return;
  s->dropped = false;
  NotifyCommand(h, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
  NotifyCommand(h, CBN_CLOSEUP);
}
}  // namespace

LRESULT CALLBACK ComboBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = State<ComboState>(h);
  auto w = Get(h);
  if (s == nullptr || !w) return 0;
  auto& l = s->list;
  const bool strings = KeepsStrings(h, CBS_HASSTRINGS);
  if (LRESULT r; !strings && AnswerDataItemMessage(l, kComboBoxMessages, msg, wp, lp, &r)) return r;
  if (LRESULT r; AnswerItemMessage(l, kComboBoxMessages, msg, wp, lp, &r)) return r;
  switch (msg) {
    case WM_CREATE:
      if (OwnerDrawn(h)) {
        // Item -1 asks for the height of the selection field and item 0 for that of the list's
        // rows; the two may differ.
        s->fieldHeight = MeasureItem(h, ODT_COMBOBOX, static_cast<UINT>(-1));
        s->itemHeight = MeasureItem(h, ODT_COMBOBOX, 0);
      }
      return 0;
    case CB_ADDSTRING:
      if (!strings) return AddData(l, static_cast<int>(l.items.size()), lp);
      return l.Add(reinterpret_cast<LPCWSTR>(lp), Has(h, CBS_SORT));
    case CB_INSERTSTRING:
      if (!strings) return AddData(l, static_cast<int>(static_cast<INT_PTR>(wp)), lp);
      // Unlike CB_ADDSTRING this pays no heed to CBS_SORT: the text goes to the index given, or to
      // the end for -1.
      return l.Insert(static_cast<int>(static_cast<INT_PTR>(wp)), lp ? reinterpret_cast<LPCWSTR>(lp) : u"");
    case WM_PAINT:
    case WM_PRINTCLIENT: {
      // The selection field, then the open list's entries below it.
      HDC dc = reinterpret_cast<HDC>(wp);
      if (!OwnerDrawn(h) || dc == nullptr) return DefWindowProcW(h, msg, wp, lp);
      RECT client{};
      GetClientRect(h, &client);
      const UINT disabled = IsWindowEnabled(h) ? 0 : ODS_DISABLED;
      // While the list is open the field gives up its highlight, and the current entry in the list
      // has it instead.
      const UINT focus = GetFocus() == h && !s->dropped ? ODS_FOCUS | ODS_SELECTED : 0;
      const LPARAM fieldData = l.current >= 0 ? l.items[static_cast<std::size_t>(l.current)].data : 0;
      // With nothing selected the parent is still asked to draw the field, with item -1 and data
      // 0.
      DrawItem(h, ODT_COMBOBOX, dc, l.current, ODS_COMBOBOXEDIT | disabled | focus,
               RECT{0, 0, client.right, s->fieldHeight}, fieldData);
      if (!s->dropped) return 0;
      int y = s->fieldHeight;
      for (std::size_t i = 0; i < l.items.size(); ++i, y += s->itemHeight)
        DrawItem(h, ODT_COMBOBOX, dc, static_cast<int>(i), static_cast<int>(i) == l.current ? ODS_SELECTED : 0,
                 RECT{0, y, client.right, y + s->itemHeight}, l.items[i].data);
      return 0;
    }
    case CB_DELETESTRING:
      return l.Delete(wp);
    case CB_RESETCONTENT:
      l = ItemList{};
      w->text.clear();
      return CB_OKAY;
    case CB_SETCURSEL:  // silent
      l.current = l.Valid(wp) ? static_cast<int>(wp) : -1;
      SetComboText(h, s);
      return l.current < 0 ? CB_ERR : l.current;
    case CB_GETCURSEL:
      return l.current;
    case CB_SELECTSTRING: {
      const LRESULT i = strings ? l.Find(wp, reinterpret_cast<LPCWSTR>(lp), false) : FindData(l, wp, lp);
      if (i >= 0) {
        l.current = static_cast<int>(i);
        SetComboText(h, s);
      }
      return i;
    }
    case CB_SHOWDROPDOWN:
      // A CBS_SIMPLE box is never marked as dropped. For the others CBN_DROPDOWN goes out before
      // the list counts as open, so a parent can fill the list in its handler.
      if (wp && !s->dropped && ComboType(h) != CBS_SIMPLE) {
        NotifyCommand(h, CBN_DROPDOWN);
        s->dropped = true;
      } else if (!wp && s->dropped) {
        s->dropped = false;
        NotifyCommand(h, CBN_CLOSEUP);
      }
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return s->dropped ? TRUE : FALSE;
    case CB_LIMITTEXT:
      // As for an edit, 0 stands for the largest limit. Typing in WM_CHAR is held to it; texts
      // taken from the list are not.
      s->limit = wp == 0 ? 0x7FFFFFFE : static_cast<std::size_t>(wp);
      return TRUE;
    case CB_SETMINVISIBLE:  // the drop-down list has no height of its own in the model
      return wp > 0 ? TRUE : FALSE;
    case WM_KEYDOWN: {
      // Arrow keys on a closed list step the selection; each step is a
      // finished choice (CBN_SELCHANGE, then CBN_SELENDOK).
      if (s->dropped || l.items.empty() || (wp != VK_DOWN && wp != VK_UP)) return 0;
      const int n = static_cast<int>(l.items.size());
      // From no selection, -1, both keys lead to entry 0. At either end nothing moves and no
      // command is sent.
      const int next = std::clamp(l.current + (wp == VK_DOWN ? 1 : -1), 0, n - 1);
      if (next == l.current) return 0;
      l.current = next;
      SetComboText(h, s);
      NotifyCommand(h, CBN_SELCHANGE);
      NotifyCommand(h, CBN_SELENDOK);
      return 0;
    }
    case WM_CHAR: {
      // Typing into the edit part of a drop-down combo box.
      if (ComboType(h) == CBS_DROPDOWNLIST) return 0;
      const auto c = static_cast<char16_t>(wp);
      if (c == VK_BACK) {
        if (!w->text.empty()) w->text.pop_back();
      } else if (c >= 0x20 && w->text.size() < s->limit) {
        w->text.push_back(c);
      } else {
        return 0;
      }
      // Both commands follow the change, so a handler that reads the text gets the new one.
      NotifyCommand(h, CBN_EDITUPDATE);
      NotifyCommand(h, CBN_EDITCHANGE);
      return 0;
    }
    case WM_LBUTTONDOWN:
      // A click on the box opens (or closes) its list.
      if (!IsWindowEnabled(h)) return 0;
      if (GetFocus() != h) SetFocus(h);
      // A click on an open box closes it without a choice, so the parent gets CBN_SELENDCANCEL and
      // then CBN_CLOSEUP.
      if (s->dropped)
        CloseUp(h, s, false);
      else
        SendMessageW(h, CB_SHOWDROPDOWN, TRUE, 0);
      return 0;
    case WM_SETFOCUS:
      NotifyCommand(h, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // Losing the focus counts as a cancel, and the commands of the closing list come before
      // CBN_KILLFOCUS.
      CloseUp(h, s, false);
      NotifyCommand(h, CBN_KILLFOCUS);
      return 0;
    default:
      if (msg == kUserPickItem) {
        // The user opens the list, points at an item and lets go on it.
        if (!IsWindowEnabled(h) || !l.Valid(wp)) return FALSE;
        if (GetFocus() != h) SetFocus(h);
        if (!s->dropped) SendMessageW(h, CB_SHOWDROPDOWN, TRUE, 0);
        // Compared before current is overwritten. Picking the entry that is already selected sends
        // no CBN_SELCHANGE, but a drop-down list still closes with CBN_SELENDOK.
        const bool changed = l.current != static_cast<int>(wp);
        l.current = static_cast<int>(wp);
        SetComboText(h, s);
        if (changed) NotifyCommand(h, CBN_SELCHANGE);
        // A simple box has no list to close, so it stops here; a non-zero lParam stands for a
        // double click on the entry.
        if (ComboType(h) == CBS_SIMPLE) {
          if (lp) NotifyCommand(h, CBN_DBLCLK);
          return TRUE;
        }
        CloseUp(h, s, true);
        return TRUE;
      }
      return DefWindowProcW(h, msg, wp, lp);
  }
}

// --- scroll bars -----------------------------------------------------------

namespace {
struct ScrollState : ControlState {
  ScrollRange range;
};
}  // namespace

int ScrollRange::Clamp(int p) const {
  // The highest position leaves a full page in view: for 0 to 99 with a page of 10 it is 90.
  // Without a page it is max itself. The outer std::max in the return covers a range whose max
  // lies below min, because std::clamp needs its bounds in order.
  const int top = page > 0 ? std::max(min, max - static_cast<int>(page) + 1) : max;
  return std::clamp(p, min, std::max(min, top));
}

// Takes the fields the mask names, then clamps the position whatever was given, so a smaller range
// or a larger page pulls pos in. The range and the page have to be stored before pos is clamped
// against them.
int ScrollRange::Set(const SCROLLINFO& info) {
  if (info.fMask & SIF_RANGE) {
    min = info.nMin;
    max = info.nMax;
  }
  if (info.fMask & SIF_PAGE) page = info.nPage;
  if (info.fMask & SIF_POS) pos = info.nPos;
  pos = Clamp(pos);
  return pos;
}

void ScrollRange::Get(SCROLLINFO* info) const {
  if (info->fMask & SIF_RANGE) {
    info->nMin = min;
    info->nMax = max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = page;
  if (info->fMask & SIF_POS) info->nPos = pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = pos;
}

LRESULT CALLBACK ScrollBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* state = State<ScrollState>(h);
  if (state == nullptr) return 0;
  ScrollRange* s = &state->range;
  switch (msg) {
    case SBM_SETPOS: {
      // Answers the position before the change, whereas SBM_SETSCROLLINFO answers the new one
      // after clamping.
      const int old = s->pos;
      s->pos = s->Clamp(static_cast<int>(static_cast<INT_PTR>(wp)));
      return old;
    }
    case SBM_GETPOS:
      return s->pos;
    case SBM_SETRANGE:
      s->min = static_cast<int>(static_cast<INT_PTR>(wp));
      s->max = static_cast<int>(lp);
      // The new range may leave the old position outside it.
      s->pos = s->Clamp(s->pos);
      return 0;
    case SBM_GETRANGE:
      if (wp) *reinterpret_cast<int*>(wp) = s->min;
      if (lp) *reinterpret_cast<int*>(lp) = s->max;
      return 0;
    case SBM_SETSCROLLINFO: {
      const auto* si = reinterpret_cast<const SCROLLINFO*>(lp);
      if (si == nullptr) return 0;
      return s->Set(*si);
    }
    case SBM_GETSCROLLINFO: {
      auto* si = reinterpret_cast<SCROLLINFO*>(lp);
      if (si == nullptr) return FALSE;
      s->Get(si);
      return TRUE;
    }
    default:
      if (msg == kUserScroll) {
        // A scroll bar only reports; its owner moves the thumb.
        auto w = Get(h);
        if (!w || w->parent == nullptr || !IsWindowEnabled(h)) return FALSE;
        const UINT code = static_cast<UINT>(wp);
        // The two thumb codes carry a position and the others send 0. It travels in the high word
        // of wParam, which has 16 bits.
        const int pos = (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) ? static_cast<int>(lp) : 0;
        const UINT scroll = (w->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        // One action makes two messages, the scroll itself and SB_ENDSCROLL. The bar's handle in
        // lParam tells the parent which control the scroll comes from.
        SendMessageW(w->parent, scroll, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(h));
        SendMessageW(w->parent, scroll, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(h));
        return TRUE;
      }
      return DefWindowProcW(h, msg, wp, lp);
  }
}

// --- up-down ---------------------------------------------------------------

namespace {
struct UpDownState : ControlState {
  int lower = 100, upper = 0;  // the system's start: up counts down until a range is set
  int pos = 0;
  HWND buddy = nullptr;
};

void ShowOnBuddy(HWND h, UpDownState* s) {
  if (s->buddy == nullptr || !Has(h, UDS_SETBUDDYINT)) return;
  const std::string digits = std::to_string(s->pos);
  std::u16string text(digits.begin(), digits.end());
  if (!Has(h, UDS_NOTHOUSANDS) && std::abs(s->pos) >= 1000) {
    // The commas go in from the right, so the places still to come do not shift. For -123456 the
    // first goes in at 4 and gives -123,456; the next would be at 1, right after the sign, and the
    // lower bound of 1 stops it there.
    for (int at = static_cast<int>(text.size()) - 3; at > (s->pos < 0 ? 1 : 0); at -= 3)
      text.insert(text.begin() + at, u',');
  }
  SetWindowTextW(s->buddy, text.c_str());
}

// The position the buddy shows, when it shows a number in range.
bool ReadBuddy(UpDownState* s, int* out) {
  if (s->buddy == nullptr) return false;
  std::u16string t = Text(s->buddy);
  // Drops the separators that ShowOnBuddy puts in, so a position it wrote reads back as the same
  // number.
  t.erase(std::remove(t.begin(), t.end(), u','), t.end());
  if (t.empty()) return false;
  long long v = 0;
  std::size_t i = t[0] == u'-' ? 1 : 0;
  // A minus sign on its own is no number.
  if (i == t.size()) return false;
  for (; i < t.size(); ++i) {
    if (t[i] < u'0' || t[i] > u'9') return false;
    v = v * 10 + (t[i] - u'0');
    // Checked after each digit, so v cannot overflow however long the text is. out is written on
    // success alone, and callers rely on it keeping their old value otherwise.
    if (v > 0x7FFFFFFF) return false;
  }
  *out = static_cast<int>(t[0] == u'-' ? -v : v);
  return true;
}
}  // namespace

LRESULT CALLBACK UpDownProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = State<UpDownState>(h);
  auto w = Get(h);
  if (s == nullptr || !w) return 0;
  // Sorted here because a range may run downwards, such as lower 100 and upper 0, while std::clamp
  // and the comparisons below need the smaller bound first.
  const int lo = std::min(s->lower, s->upper), hi = std::max(s->lower, s->upper);
  switch (msg) {
    case WM_CREATE:
      if ((w->style & UDS_AUTOBUDDY) && w->parent != nullptr) {
        // The buddy is the window just before this one among its siblings, so the control it
        // belongs to has to be created first.
        HWND prev = GetWindow(h, GW_HWNDPREV);
        if (prev != nullptr) s->buddy = prev;
      }
      return 0;
    case UDM_SETRANGE:
      // The low word is the upper bound and the high word the lower one; UDM_SETRANGE32 passes the
      // lower bound first.
      s->upper = LowS(lp);
      s->lower = HighS(lp);
      return 0;
    case UDM_SETRANGE32:
      s->lower = static_cast<int>(static_cast<INT_PTR>(wp));
      s->upper = static_cast<int>(lp);
      return 0;
    case UDM_GETRANGE:
      return MAKELONG(static_cast<WORD>(s->upper), static_cast<WORD>(s->lower));
    case UDM_GETRANGE32:
      if (wp) *reinterpret_cast<int*>(wp) = s->lower;
      if (lp) *reinterpret_cast<int*>(lp) = s->upper;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      const int old = s->pos;
      // UDM_SETPOS carries 16 signed bits, UDM_SETPOS32 the whole number. Either is held within
      // the range before the buddy shows it.
      s->pos = std::clamp(msg == UDM_SETPOS ? static_cast<int>(LowS(lp)) : static_cast<int>(lp), lo, hi);
      ShowOnBuddy(h, s);
      return old;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: {
      int v = s->pos;
      bool bad = false;
      // The user may have typed into the buddy, so its number is read before answering. If it is
      // no number or is out of range, pos keeps its last value and the error is reported, through
      // lParam for UDM_GETPOS32 and in the high word for UDM_GETPOS.
      if (s->buddy != nullptr && Has(h, UDS_SETBUDDYINT)) {
        if (ReadBuddy(s, &v) && v >= lo && v <= hi)
          s->pos = v;
        else
          bad = true;
      }
      if (msg == UDM_GETPOS32) {
        if (lp) *reinterpret_cast<BOOL*>(lp) = bad ? TRUE : FALSE;
        return s->pos;
      }
      return MAKELONG(static_cast<WORD>(s->pos), bad ? 1 : 0);
    }
    case UDM_SETBUDDY: {
      HWND old = s->buddy;
      s->buddy = reinterpret_cast<HWND>(wp);
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(s->buddy);
    default:
      if (msg == kUserSpin) {
        // One press of an arrow: the parent may refuse it through
        // UDN_DELTAPOS, then hears the new position as a scroll.
        if (!IsWindowEnabled(h)) return FALSE;
        int current = s->pos;
        // A number typed into the buddy becomes the starting point of the step, if it is within
        // the range.
        if (ReadBuddy(s, &current) && current >= lo && current <= hi) s->pos = current;
        const int step = wp ? 1 : -1;
        // The up arrow moves towards upper. With lower 100 and upper 0 that makes its step -1.
        const int delta = s->lower <= s->upper ? step : -step;
        NMUPDOWN nm{};
        nm.iPos = s->pos;
        nm.iDelta = delta;
        if (NotifyParent(h, UDN_DELTAPOS, &nm.hdr) != 0) return FALSE;
        // Read back from nm, because the parent may have changed the position or the step in its
        // handler.
        int next = nm.iPos + nm.iDelta;
        // With a range of 0 to 10, a step up from 10 gives 11, which becomes 0 with UDS_WRAP and
        // 10 without it.
        if (next > hi) next = Has(h, UDS_WRAP) ? lo : hi;
        if (next < lo) next = Has(h, UDS_WRAP) ? hi : lo;
        s->pos = next;
        // The buddy is written before the scroll messages go out, so a parent that reads the buddy
        // in its handler finds the new number.
        ShowOnBuddy(h, s);
        const UINT scroll = Has(h, UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
        SendMessageW(w->parent, scroll, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(s->pos)),
                     reinterpret_cast<LPARAM>(h));
        SendMessageW(w->parent, scroll, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(s->pos)),
                     reinterpret_cast<LPARAM>(h));
        return TRUE;
      }
      return DefWindowProcW(h, msg, wp, lp);
  }
}

// --- trackbars -------------------------------------------------------------

namespace {
struct TrackbarState : ControlState {
  int min = 0, max = 100, pos = 0;
  int page = 20, line = 1, tic = 1;
};
}  // namespace

LRESULT CALLBACK TrackbarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = State<TrackbarState>(h);
  auto w = Get(h);
  if (s == nullptr || !w) return 0;
  switch (msg) {
    case TBM_GETPOS:
      return s->pos;
    case TBM_SETPOS:  // silent
      // std::clamp needs its bounds in order, and the bounds can be set one at a time, so max may
      // lie below min for a while. The inner std::max then makes min the single position allowed.
      // The range messages use the same form to pull pos in.
      s->pos = std::clamp(static_cast<int>(lp), s->min, std::max(s->min, s->max));
      return 0;
    case TBM_SETRANGE:
      s->min = LowS(lp);
      s->max = HighS(lp);
      s->pos = std::clamp(s->pos, s->min, std::max(s->min, s->max));
      return 0;
    case TBM_SETRANGEMIN:
      s->min = static_cast<int>(lp);
      s->pos = std::clamp(s->pos, s->min, std::max(s->min, s->max));
      return 0;
    case TBM_SETRANGEMAX:
      s->max = static_cast<int>(lp);
      s->pos = std::clamp(s->pos, s->min, std::max(s->min, s->max));
      return 0;
    case TBM_GETRANGEMIN:
      return s->min;
    case TBM_GETRANGEMAX:
      return s->max;
    case TBM_SETPAGESIZE: {
      const int old = s->page;
      s->page = static_cast<int>(lp);
      return old;
    }
    case TBM_GETPAGESIZE:
      return s->page;
    case TBM_SETLINESIZE: {
      const int old = s->line;
      s->line = static_cast<int>(lp);
      return old;
    }
    case TBM_GETLINESIZE:
      return s->line;
    case TBM_SETTICFREQ:
      s->tic = static_cast<int>(wp);
      return 0;
    default:
      if (msg == kUserSlide) {
        // The user drags the thumb to a position and lets go.
        if (!IsWindowEnabled(h) || w->parent == nullptr) return FALSE;
        if (GetFocus() != h) SetFocus(h);
        // Stored before the first message, so a parent that asks for TBM_GETPOS in its handler
        // gets the new position.
        s->pos = std::clamp(static_cast<int>(static_cast<INT_PTR>(wp)), s->min, std::max(s->min, s->max));
        const UINT scroll = (w->style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        const auto from = reinterpret_cast<LPARAM>(h);
        // Sends what a drag sends: the track, the drop and the end. The position in the high word
        // has 16 bits, while TBM_GETPOS answers all of it.
        SendMessageW(w->parent, scroll, MAKEWPARAM(TB_THUMBTRACK, static_cast<WORD>(s->pos)), from);
        SendMessageW(w->parent, scroll, MAKEWPARAM(TB_THUMBPOSITION, static_cast<WORD>(s->pos)), from);
        SendMessageW(w->parent, scroll, MAKEWPARAM(TB_ENDTRACK, 0), from);
        return TRUE;
      }
      return DefWindowProcW(h, msg, wp, lp);
  }
}

// --- tooltips --------------------------------------------------------------

namespace {
struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE hinst = nullptr;
  // Set when the tool's window is to be asked for the text at the time it is needed; text is empty
  // then.
  bool callback = false;
  std::u16string text;
  LPARAM param = 0;
};
struct TooltipState : ControlState {
  std::vector<Tool> tools;
  bool active = true;
  int maxWidth = -1;
  // A tool is known by its window and its id together. ti must not be null, which the callers make
  // sure of by testing validInfo first.
  std::vector<Tool>::iterator Find(const TOOLINFOW* ti) {
    return std::find_if(tools.begin(), tools.end(), [&](const Tool& t) { return t.hwnd == ti->hwnd && t.id == ti->uId; });
  }
};

// The caller's record must reach at least up to its text and lParam.
constexpr UINT kMinToolInfoSize = offsetof(TOOLINFOW, lpReserved);

std::u16string ToolText(const TOOLINFOW* ti, bool* callback) {
  *callback = false;
  // LPSTR_TEXTCALLBACKW is a marker value and not an address, so it has to be sorted out before
  // the pointer is read as a text.
  if (ti->lpszText == LPSTR_TEXTCALLBACKW) {
    *callback = true;
    return {};
  }
  const auto value = reinterpret_cast<std::uintptr_t>(ti->lpszText);
  // A value that fits into 16 bits is a string resource number in the module ti->hinst, not a
  // pointer. A string that cannot be loaded gives an empty text.
  if (ti->lpszText != nullptr && value <= 0xFFFF) {
    WCHAR buf[512];
    const int n = LoadStringW(ti->hinst, static_cast<UINT>(value), buf, 512);
    return std::u16string(buf, static_cast<std::size_t>(std::max(0, n)));
  }
  return ti->lpszText ? std::u16string(ti->lpszText) : std::u16string();
}
}  // namespace

LRESULT CALLBACK TooltipProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = State<TooltipState>(h);
  if (s == nullptr) return 0;
  // Only the tool messages carry a TOOLINFOW; the others' lParam is a
  // number (TTM_SETMAXTIPWIDTH's width) and must not be read through.
  const bool toolMessage =
      msg == TTM_ADDTOOLW || msg == TTM_DELTOOLW || msg == TTM_UPDATETIPTEXTW || msg == TTM_GETTEXTW ||
      msg == TTM_NEWTOOLRECTW || msg == TTM_GETTOOLINFOW;
  const auto* ti = toolMessage ? reinterpret_cast<const TOOLINFOW*>(lp) : nullptr;
  // False for the messages without a record too, as ti is null for them; it has to be tested
  // before ti is used.
  const bool validInfo = ti != nullptr && ti->cbSize >= kMinToolInfoSize;
  switch (msg) {
    case TTM_ADDTOOLW: {
      if (!validInfo) return FALSE;
      Tool t;
      t.flags = ti->uFlags;
      t.hwnd = ti->hwnd;
      t.id = ti->uId;
      t.rect = ti->rect;
      t.hinst = ti->hinst;
      t.text = ToolText(ti, &t.callback);
      t.param = ti->lParam;
      auto it = s->Find(ti);
      // Adding a tool that is already known replaces it in its place, so a pair of window and id
      // occurs once in the list.
      if (it != s->tools.end())
        *it = t;
      else
        s->tools.push_back(t);
      return TRUE;
    }
    case TTM_DELTOOLW:
      if (validInfo)
        if (auto it = s->Find(ti); it != s->tools.end()) s->tools.erase(it);
      return 0;
    case TTM_NEWTOOLRECTW:
      if (validInfo)
        if (auto it = s->Find(ti); it != s->tools.end()) it->rect = ti->rect;
      return 0;
    case TTM_GETTOOLINFOW: {
      // Fills the caller's record but its text pointer: the text is asked
      // for with TTM_GETTEXTW, into a buffer of a known size.
      if (!validInfo) return FALSE;
      auto it = s->Find(ti);
      if (it == s->tools.end()) return FALSE;
      auto* out = reinterpret_cast<TOOLINFOW*>(lp);
      out->uFlags = it->flags;
      out->rect = it->rect;
      out->hinst = it->hinst;
      out->lParam = it->param;
      return TRUE;
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(s->tools.size());
    case TTM_UPDATETIPTEXTW:
      if (validInfo)
        if (auto it = s->Find(ti); it != s->tools.end()) it->text = ToolText(ti, &it->callback);
      return 0;
    case TTM_GETTEXTW: {
      if (!validInfo || ti->lpszText == nullptr) return 0;
      auto it = s->Find(ti);
      if (it == s->tools.end()) {
        // An unknown tool still leaves a terminated, empty text in the caller's buffer.
        ti->lpszText[0] = 0;
        return 0;
      }
      // wParam is the buffer's size in characters; without one the system
      // assumes 80.
      const int size = wp ? static_cast<int>(wp) : 80;
      return CopyOut(it->text, ti->lpszText, size);
    }
    case TTM_ACTIVATE:
      s->active = wp != 0;
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      const int old = s->maxWidth;
      s->maxWidth = static_cast<int>(lp);
      return old;
    }
    case TTM_GETMAXTIPWIDTH:
      return s->maxWidth;
    default:
      if (msg == kUserHoverAt) {
        // The pointer resting at a point of a window (wParam, the point in
        // its client coordinates at lParam's HoverAt): the first tool of
        // that window whose rectangle holds the point shows its text. An
        // empty rectangle holds no point, so such a tool never shows.
        auto* at = reinterpret_cast<user::HoverAt*>(lp);
        const auto window = reinterpret_cast<HWND>(wp);
        if (!s->active || at == nullptr || at->text == nullptr) return FALSE;
        for (auto& t : s->tools) {
          // Tools that stand for a whole window are passed over here, since they are found by
          // their window and not by a rectangle.
          if ((t.flags & TTF_IDISHWND) || t.hwnd != window) continue;
          const POINT& p = at->point;
          // The left and top edges belong to the rectangle, the right and bottom ones do not, so
          // tools side by side do not both claim a point.
          if (p.x < t.rect.left || p.x >= t.rect.right || p.y < t.rect.top || p.y >= t.rect.bottom) continue;
          *at->text = t.text;
          return TRUE;
        }
        return FALSE;
      }
      if (msg == kUserHover) {
        // The text the tip would show for the tool under the pointer; tools
        // with a callback ask their window with TTN_GETDISPINFOW.
        auto* out = reinterpret_cast<std::u16string*>(lp);
        const auto tool = reinterpret_cast<HWND>(wp);
        if (!s->active || out == nullptr) return FALSE;
        for (auto& t : s->tools) {
          // With TTF_IDISHWND the tool is the window whose handle is stored as the id; otherwise
          // it is the window in hwnd.
          const bool match = (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) == tool : t.hwnd == tool;
          if (!match) continue;
          if (!t.callback) {
            *out = t.text;
            return TRUE;
          }
          NMTTDISPINFOW di{};
          di.hdr.hwndFrom = h;
          di.hdr.idFrom = t.id;
          di.hdr.code = TTN_GETDISPINFOW;
          di.uFlags = t.flags;
          di.lParam = t.param;
          SendMessageW(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&di));
          // The window may answer in three ways: in szText, with lpszText left null, by a resource
          // number, or by a pointer to a text. szText is searched within its 80 characters, so a
          // text that fills it without a terminator ends there.
          if (di.lpszText == nullptr)
            *out = std::u16string(di.szText, std::find(di.szText, di.szText + 80, u'\0'));
          else if (reinterpret_cast<std::uintptr_t>(di.lpszText) <= 0xFFFF) {
            WCHAR buf[512];
            const int n = LoadStringW(di.hinst, static_cast<UINT>(reinterpret_cast<std::uintptr_t>(di.lpszText)),
                                      buf, 512);
            *out = std::u16string(buf, static_cast<std::size_t>(std::max(0, n)));
          } else {
            *out = di.lpszText;
          }
          return TRUE;
        }
        return FALSE;
      }
      return DefWindowProcW(h, msg, wp, lp);
  }
}

// --- tabs ------------------------------------------------------------------

namespace {
struct TabItem {
  std::u16string text;
  int image = -1;
  LPARAM param = 0;
};
struct TabState : ControlState {
  std::vector<TabItem> items;
  // -1 while there are no tabs; once the first one is in, one of them is current.
  int current = -1;
};
constexpr int kTabHeaderHeight = 20;  // the row of tabs above the display area
constexpr int kTabMargin = 4;

// Takes just the fields the mask names, so TCM_SETITEMW can change one and leave the others alone.
// A null text pointer keeps the old text.
void SetTabItem(TabItem& item, const TCITEMW* t) {
  if ((t->mask & TCIF_TEXT) && t->pszText != nullptr) item.text = t->pszText;
  if (t->mask & TCIF_IMAGE) item.image = t->iImage;
  if (t->mask & TCIF_PARAM) item.param = t->lParam;
}
}  // namespace

LRESULT CALLBACK TabProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = State<TabState>(h);
  if (s == nullptr) return 0;
  const auto n = static_cast<int>(s->items.size());
  const int i = static_cast<int>(static_cast<INT_PTR>(wp));
  switch (msg) {
    case TCM_INSERTITEMW: {
      const auto* t = reinterpret_cast<const TCITEMW*>(lp);
      if (t == nullptr || i < 0) return -1;
      // An index past the end appends, and the answer is the index really used.
      const int at = std::min(i, n);
      TabItem item;
      SetTabItem(item, t);
      s->items.insert(s->items.begin() + at, item);
      // The selection stays on its tab: inserting at 0 with current at 0 makes it 1. The first tab
      // in an empty control becomes current without a notification.
      if (s->current >= at) ++s->current;
      if (s->current < 0) s->current = 0;
      return at;
    }
    case TCM_SETITEMW:
      if (i < 0 || i >= n || lp == 0) return FALSE;
      SetTabItem(s->items[static_cast<std::size_t>(i)], reinterpret_cast<const TCITEMW*>(lp));
      return TRUE;
    case TCM_GETITEMW: {
      auto* t = reinterpret_cast<TCITEMW*>(lp);
      if (i < 0 || i >= n || t == nullptr) return FALSE;
      const auto& item = s->items[static_cast<std::size_t>(i)];
      if (t->mask & TCIF_TEXT) CopyOut(item.text, t->pszText, t->cchTextMax);
      if (t->mask & TCIF_IMAGE) t->iImage = item.image;
      if (t->mask & TCIF_PARAM) t->lParam = item.param;
      return TRUE;
    }
    case TCM_DELETEITEM:
      if (i < 0 || i >= n) return FALSE;
      s->items.erase(s->items.begin() + i);
      if (s->current >= static_cast<int>(s->items.size())) s->current = static_cast<int>(s->items.size()) - 1;
      return TRUE;
    case TCM_DELETEALLITEMS:
      s->items.clear();
      s->current = -1;
      return TRUE;
    case TCM_GETITEMCOUNT:
      return n;
    case TCM_GETCURSEL:
    case TCM_GETCURFOCUS:
      return s->current;
    case TCM_SETCURSEL:
    case TCM_SETCURFOCUS: {  // silent
      if (i < 0 || i >= n) return -1;
      const int old = s->current;
      s->current = i;
      return old;
    }
    case TCM_ADJUSTRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (r == nullptr) return 0;
      // A window rectangle of 0, 0, 200, 100 gives a display area of 4, 24, 196, 96. The other
      // branch is the exact reverse.
      if (!wp) {  // window rectangle to display area
        r->left += kTabMargin;
        r->right -= kTabMargin;
        r->top += kTabHeaderHeight + kTabMargin;
        r->bottom -= kTabMargin;
      } else {
        r->left -= kTabMargin;
        r->right += kTabMargin;
        r->top -= kTabHeaderHeight + kTabMargin;
        r->bottom += kTabMargin;
      }
      return 0;
    }
    default:
      if (msg == kUserPickItem) {
        // A click on a tab: the parent may keep the current one
        // (TCN_SELCHANGING answering TRUE), else hears TCN_SELCHANGE.
        if (i < 0 || i >= n || !IsWindowEnabled(h)) return FALSE;
        if (i == s->current) return TRUE;
        if (NotifyParent(h, TCN_SELCHANGING, nullptr) != 0) return TRUE;  // clicked, but the parent kept its tab
        s->current = i;
        NotifyParent(h, TCN_SELCHANGE, nullptr);
        return TRUE;
      }
      return DefWindowProcW(h, msg, wp, lp);
  }
}

// --- tree views ------------------------------------------------------------

namespace {
struct TreeNode {
  std::u16string text;
  UINT state = 0;
  int image = 0, selectedImage = 0;
  LPARAM param = 0;
  HTREEITEM parent = nullptr;           // null at the top level
  std::vector<HTREEITEM> children;      // in order
};
struct TreeState : ControlState {
  // Owns the items. roots and the children lists hold handles in display order and parent links
  // back, so inserting and deleting have to keep the map, the list and the link in step. std::map
  // leaves the other nodes in place when one is added or removed, so a TreeNode pointer stays good
  // until its own item goes.
  std::map<HTREEITEM, TreeNode> nodes;
  std::vector<HTREEITEM> roots;
  ULONG_PTR next = 1;  // handles are never reused within one control
  // caret is the selected item. firstVisible may name an item that has been hidden since; TreeTop
  // then climbs to an ancestor that shows.
  HTREEITEM caret = nullptr, firstVisible = nullptr;

  TreeNode* Find(HTREEITEM h) {
    auto it = nodes.find(h);
    return it == nodes.end() ? nullptr : &it->second;
  }
  // operator[] would create a node for an unknown handle, so callers make sure first that the
  // parent exists.
  std::vector<HTREEITEM>& Siblings(HTREEITEM parent) { return parent == nullptr ? roots : nodes[parent].children; }
  void Erase(HTREEITEM h) {
    auto it = nodes.find(h);
    if (it == nodes.end()) return;
    // The children go first, and the selection or the top item is dropped if it is among those
    // erased. h itself is not taken out of its parent's list here; TVM_DELETEITEM does that
    // beforehand.
    for (HTREEITEM c : std::vector<HTREEITEM>(it->second.children)) Erase(c);
    if (caret == h) caret = nullptr;
    if (firstVisible == h) firstVisible = nullptr;
    nodes.erase(h);
  }
  // The items a user sees, top to bottom when nothing is scrolled: the
  // roots and the children of every expanded item shown.
  std::vector<HTREEITEM> Shown() {
    // Built afresh on each call. Indexes into the result hold until an item is added, removed,
    // opened or closed.
    std::vector<HTREEITEM> out;
    std::function<void(const std::vector<HTREEITEM>&)> add = [&](const std::vector<HTREEITEM>& items) {
      for (HTREEITEM i : items) {
        out.push_back(i);
        const TreeNode* n = Find(i);
        if (n != nullptr && (n->state & TVIS_EXPANDED) != 0) add(n->children);
      }
    };
    add(roots);
    return out;
  }
  int Level(HTREEITEM h) {
    int level = 0;
    for (TreeNode* n = Find(h); n != nullptr && n->parent != nullptr; n = Find(n->parent)) ++level;
    return level;
  }
  bool Below(HTREEITEM item, HTREEITEM ancestor) {
    // Climbs the parent links. An item does not count as below itself, and null is below nothing.
    for (TreeNode* n = Find(item); n != nullptr && n->parent != nullptr; n = Find(n->parent))
      if (n->parent == ancestor) return true;
    return false;
  }
};

// Rows as tall as a list's, each level indented by one column; a column
// holds an item's expand button and the lines to it.
constexpr int kTreeIndent = 19;
constexpr int kTreeTextGap = 3;

void SetTreeItem(TreeNode& n, const TVITEMW& t) {
  if ((t.mask & TVIF_TEXT) && t.pszText != nullptr) n.text = t.pszText;
  // Only the bits in stateMask change: a state of 0x22 with a mask of 0x20 and a new state of 0
  // becomes 0x02.
  if (t.mask & TVIF_STATE) n.state = (n.state & ~t.stateMask) | (t.state & t.stateMask);
  if (t.mask & TVIF_IMAGE) n.image = t.iImage;
  if (t.mask & TVIF_SELECTEDIMAGE) n.selectedImage = t.iSelectedImage;
  if (t.mask & TVIF_PARAM) n.param = t.lParam;
}

int TreeRows(HWND h) {
  RECT client{};
  GetClientRect(h, &client);
  return std::max(1, static_cast<int>(client.bottom - client.top) / kItemHeight);
}

// The index of the top row in the items shown: the top item's, or that of
// the closed item it is hidden in (the first when it is gone).
int TreeTop(TreeState* s, const std::vector<HTREEITEM>& shown) {
  for (HTREEITEM top = s->firstVisible; top != nullptr;) {
    auto it = std::find(shown.begin(), shown.end(), top);
    if (it != shown.end()) return static_cast<int>(it - shown.begin());
    const TreeNode* n = s->Find(top);
    top = n == nullptr ? nullptr : n->parent;
  }
  return 0;
}

// Code may put any item at the top; a user scrolls no further than a full
// last page (`fullPage`).
void SetTreeTop(HWND h, TreeState* s, const std::vector<HTREEITEM>& shown, int top, bool fullPage = true) {
  const int count = static_cast<int>(shown.size());
  // With 10 items and 4 rows a full last page stops the top at 6; without that rule even the last
  // item, 9, may be the top one.
  const int last = fullPage ? std::max(0, count - TreeRows(h)) : std::max(0, count - 1);
  top = std::clamp(top, 0, last);
  // The item is stored and not its index, so the view keeps its place when items above it come or
  // go.
  s->firstVisible = shown.empty() ? nullptr : shown[static_cast<std::size_t>(top)];
}

// The column an item's text starts in: its level, one more when the roots
// have lines or buttons of their own.
int TreeColumn(HWND h, TreeState* s, HTREEITEM item) {
  // TVS_LINESATROOT counts just when there are lines or buttons to show; otherwise the text of a
  // root starts in column 0.
  const bool rootsMarked = Has(h, TVS_LINESATROOT) && (StyleOf(h) & (TVS_HASLINES | TVS_HASBUTTONS)) != 0;
  return s->Level(item) + (rootsMarked ? 1 : 0);
}

// The row of a shown item (client coordinates, possibly scrolled out) and
// the box of its text; false for an item below a collapsed one.
bool TreeItemRect(HWND h, TreeState* s, HTREEITEM item, RECT* row, RECT* label) {
  const auto shown = s->Shown();
  auto it = std::find(shown.begin(), shown.end(), item);
  if (it == shown.end()) return false;
  RECT client{};
  GetClientRect(h, &client);
  // Counted from the top row: with top at 3, the item at index 5 has y = 2 * 16 = 32, and an item
  // above the top row gets a negative y.
  const int y = (static_cast<int>(it - shown.begin()) - TreeTop(s, shown)) * kItemHeight;
  *row = RECT{0, y, client.right, y + kItemHeight};
  // Text is measured in the dialog font's average characters.
  const int left = TreeColumn(h, s, item) * kTreeIndent + kTreeTextGap;
  // In column 1 the text starts at 19 + 3 = 22. The box begins 3 before that, at 19, and leaves 3
  // free on either side of the text.
  const int width = static_cast<int>(s->Find(item)->text.size()) * LOWORD(GetDialogBaseUnits()) + 2 * kTreeTextGap;
  *label = RECT{left - kTreeTextGap, y, left - kTreeTextGap + width, y + kItemHeight};
  return true;
}

HTREEITEM TreeHitTest(HWND h, TreeState* s, POINT p, UINT* flags) {
  RECT client{};
  GetClientRect(h, &client);
  *flags = 0;
  if (p.x < 0) *flags |= TVHT_TOLEFT;
  if (p.x >= client.right) *flags |= TVHT_TORIGHT;
  if (p.y < 0) *flags |= TVHT_ABOVE;
  if (p.y >= client.bottom) *flags |= TVHT_BELOW;
  // Outside the client area the flags name the side, or two sides at a corner, and no item is
  // looked for.
  if (*flags != 0) return nullptr;
  const auto shown = s->Shown();
  // p.y is not negative at this point, so the division gives the row counted from the top one.
  const int index = TreeTop(s, shown) + p.y / kItemHeight;
  if (index >= static_cast<int>(shown.size())) {
    *flags = TVHT_NOWHERE;
    return nullptr;
  }
  const HTREEITEM item = shown[static_cast<std::size_t>(index)];
  RECT row{}, label{};
  TreeItemRect(h, s, item, &row, &label);
  const int column = TreeColumn(h, s, item);
  // An item's button sits in the column before its text, when there is one.
  const bool button = Has(h, TVS_HASBUTTONS) && !s->Find(item)->children.empty() && column > 0 &&
                      p.x >= (column - 1) * kTreeIndent && p.x < column * kTreeIndent;
  // For an item in column 1 the button takes x from 0 to 18, the whole column before its text.
  if (button)
    *flags = TVHT_ONITEMBUTTON;
  else if (p.x >= label.left && p.x < label.right)
    *flags = TVHT_ONITEMLABEL;
  else
    *flags = p.x < label.left ? TVHT_ONITEMINDENT : TVHT_ONITEMRIGHT;
  return item;
}

// The parent hears a change: TVN_SEL* with the old and new items, or
// TVN_ITEMEXPAND* with the item in itemNew. Its answer.
LRESULT TreeNotify(HWND h, TreeState* s, UINT code, UINT action, HTREEITEM oldItem, HTREEITEM newItem) {
  NMTREEVIEWW nm{};
  nm.action = action;
  // For no item the handle is null and the state and data stay 0; handles start at 1, so null
  // finds no node.
  auto fill = [&](TVITEMW* t, HTREEITEM item) {
    t->mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    t->hItem = item;
    if (const TreeNode* n = s->Find(item)) {
      t->state = n->state;
      t->stateMask = ~0u;
      t->lParam = n->param;
    }
  };
  fill(&nm.itemOld, oldItem);
  fill(&nm.itemNew, newItem);
  return NotifyParent(h, code, &nm.hdr);
}

// Scrolls so a shown item is in view; its collapsed ancestors open first
// (quietly, as the system does for an item it must show).
void TreeShow(HWND h, TreeState* s, HTREEITEM item) {
  // Opens the items above this one but not the item itself, which TreeExpandByUser relies on when
  // it selects an item it has just closed.
  for (TreeNode* n = s->Find(item); n != nullptr && n->parent != nullptr; n = s->Find(n->parent))
    if (TreeNode* p = s->Find(n->parent)) p->state |= TVIS_EXPANDED;
  const auto shown = s->Shown();
  auto it = std::find(shown.begin(), shown.end(), item);
  if (it == shown.end()) return;
  // With 4 rows and top at 0, an item at index 6 moves top to 6 - 4 + 1 = 3, the smallest move
  // that shows it.
  const int index = static_cast<int>(it - shown.begin()), top = TreeTop(s, shown), rows = TreeRows(h);
  if (index < top)
    SetTreeTop(h, s, shown, index);
  else if (index >= top + rows)
    SetTreeTop(h, s, shown, index - rows + 1);
}

// Makes `item` (null: none) the selected item, with TVN_SELCHANGING (the
// parent may keep the selection) and TVN_SELCHANGED; false when kept or
// when the window went meanwhile.
bool TreeSelect(HWND h, HTREEITEM item, UINT action) {
  auto* s = State<TreeState>(h);
  if (s == nullptr || (item != nullptr && s->Find(item) == nullptr)) return false;
  // Selecting the selected item again tells the parent nothing but still scrolls the item into
  // view.
  if (item == s->caret) {
    if (item != nullptr) TreeShow(h, s, item);
    return true;
  }
  const HTREEITEM old = s->caret;
  if (TreeNotify(h, s, TVN_SELCHANGINGW, action, old, item) != 0) return false;
  // The parent's handler may have destroyed the window or deleted the item, so both are looked up
  // again before either is touched.
  s = IsWindow(h) ? State<TreeState>(h) : nullptr;
  if (s == nullptr || (item != nullptr && s->Find(item) == nullptr)) return false;
  // Takes s->caret and not old, since the handler may have moved the selection or deleted the old
  // item.
  if (TreeNode* n = s->Find(s->caret)) n->state &= ~static_cast<UINT>(TVIS_SELECTED);
  s->caret = item;
  if (TreeNode* n = s->Find(item)) {
    n->state |= TVIS_SELECTED;
    TreeShow(h, s, item);
  }
  // Sent last, with the new selection in place and in view. s must not be used after this, as the
  // handler may destroy the window.
  TreeNotify(h, s, TVN_SELCHANGEDW, action, old, item);
  return true;
}

// A user opens or closes an item: TVN_ITEMEXPANDING (the parent may keep
// it as it is), the change, TVN_ITEMEXPANDED. Closing an item over the
// selection selects the item.
bool TreeExpandByUser(HWND h, HTREEITEM item, UINT code, UINT action) {
  auto* s = State<TreeState>(h);
  TreeNode* n = s == nullptr ? nullptr : s->Find(item);
  // An item without children neither opens nor closes, and the parent is not asked.
  if (n == nullptr || n->children.empty()) return false;
  const bool open = (n->state & TVIS_EXPANDED) != 0;
  if (code == TVE_TOGGLE) code = open ? TVE_COLLAPSE : TVE_EXPAND;
  // The item is already as asked, which counts as success and sends no notification.
  if ((code == TVE_EXPAND) == open) return true;
  // Here the parent gets code, opening or closing, as the action; `action`, mouse or keyboard,
  // serves the selection change alone.
  if (TreeNotify(h, s, TVN_ITEMEXPANDINGW, code, nullptr, item) != 0) return false;
  s = IsWindow(h) ? State<TreeState>(h) : nullptr;
  n = s == nullptr ? nullptr : s->Find(item);
  if (n == nullptr) return false;
  if (code == TVE_EXPAND) {
    n->state |= TVIS_EXPANDED;
  } else {
    n->state &= ~static_cast<UINT>(TVIS_EXPANDED);
    // Runs after the item is marked closed. Selecting it opens the items above it but not the item
    // itself, so the closing is not undone.
    if (s->Below(s->caret, item) && !TreeSelect(h, item, action)) {
      // The parent kept a selection that would be hidden: the item stays open.
      if ((s = IsWindow(h) ? State<TreeState>(h) : nullptr) != nullptr)
        if (TreeNode* again = s->Find(item)) again->state |= TVIS_EXPANDED;
      return false;
    }
    // The selection change may have told the parent, whose handler can end the window, so the
    // state is fetched again and n is not used any more.
    s = IsWindow(h) ? State<TreeState>(h) : nullptr;
    if (s == nullptr) return false;
  }
  TreeNotify(h, s, TVN_ITEMEXPANDEDW, code, nullptr, item);
  return true;
}

void TreeScroll(HWND h, TreeState* s, UINT code, int position) {
  const auto shown = s->Shown();
  const int top = TreeTop(s, shown), rows = TreeRows(h);
  int next = top;
  switch (code) {
    case SB_LINEUP: next = top - 1; break;
    case SB_LINEDOWN: next = top + 1; break;
    case SB_PAGEUP: next = top - rows; break;
    case SB_PAGEDOWN: next = top + rows; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: next = position; break;
    case SB_TOP: next = 0; break;
    case SB_BOTTOM: next = static_cast<int>(shown.size()); break;
    default: return;
  }
  // SetTreeTop clamps the result, so the steps above may go past either end; this is why SB_BOTTOM
  // can simply use the count.
  SetTreeTop(h, s, shown, next);
}

// The item a key moves the selection to (null: none), or a change of the
// item's expansion (*expand set to TVE_EXPAND or TVE_COLLAPSE).
HTREEITEM TreeKeyTarget(HWND h, TreeState* s, WPARAM key, UINT* expand) {
  *expand = 0;
  const auto shown = s->Shown();
  if (shown.empty()) return nullptr;
  auto it = std::find(shown.begin(), shown.end(), s->caret);
  if (it == shown.end()) return shown.front();
  const int at = static_cast<int>(it - shown.begin()), last = static_cast<int>(shown.size()) - 1;
  // A page is one row less than fits, so one item of the old page stays in view: with 4 rows, Page
  // Down moves by 3.
  const int page = std::max(1, TreeRows(h) - 1);
  TreeNode* n = s->Find(s->caret);
  switch (key) {
    case VK_UP: return shown[static_cast<std::size_t>(std::max(0, at - 1))];
    case VK_DOWN: return shown[static_cast<std::size_t>(std::min(last, at + 1))];
    case VK_PRIOR: return shown[static_cast<std::size_t>(std::max(0, at - page))];
    case VK_NEXT: return shown[static_cast<std::size_t>(std::min(last, at + page))];
    case VK_HOME: return shown.front();
    case VK_END: return shown.back();
    case VK_LEFT:
      // Left closes an open item first; on a closed item or one without children it goes to the
      // parent. At the top level it gives the selected item itself, which TreeSelect merely
      // scrolls into view.
      if (!n->children.empty() && (n->state & TVIS_EXPANDED) != 0) {
        *expand = TVE_COLLAPSE;
        return s->caret;
      }
      return n->parent != nullptr ? n->parent : s->caret;
    case VK_RIGHT:
      // Right opens a closed item first and, pressed again, goes to its first child. On an item
      // without children it stays where it is.
      if (n->children.empty()) return s->caret;
      if ((n->state & TVIS_EXPANDED) == 0) {
        *expand = TVE_EXPAND;
        return s->caret;
      }
      return n->children.front();
    default: return nullptr;
  }
}
}  // namespace

LRESULT CALLBACK TreeViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = State<TreeState>(h);
  if (s == nullptr) return 0;
  switch (msg) {
    case TVM_INSERTITEMW: {
      const auto* ins = reinterpret_cast<const TVINSERTSTRUCTW*>(lp);
      if (ins == nullptr) return 0;
      // TVI_ROOT is turned into null, the form in which the parent links name the top level. An
      // unknown parent is refused before Siblings is called, which would otherwise create a node
      // for it.
      HTREEITEM parent = ins->hParent == TVI_ROOT ? nullptr : ins->hParent;
      if (parent != nullptr && s->Find(parent) == nullptr) return 0;
      auto& siblings = s->Siblings(parent);
      auto at = siblings.end();
      // A null hInsertAfter appends, as TVI_LAST does. A handle has to be that of a sibling, or
      // nothing is inserted and the answer is 0.
      if (ins->hInsertAfter == TVI_FIRST) {
        at = siblings.begin();
      } else if (ins->hInsertAfter != TVI_LAST && ins->hInsertAfter != nullptr) {
        auto after = std::find(siblings.begin(), siblings.end(), ins->hInsertAfter);
        if (after == siblings.end()) return 0;
        at = after + 1;
      }
      auto item = reinterpret_cast<HTREEITEM>(s->next++);
      TreeNode node;
      SetTreeItem(node, ins->item);
      node.parent = parent;
      siblings.insert(at, item);  // before the map insert: Siblings() may add to the map
      s->nodes.emplace(item, std::move(node));
      return reinterpret_cast<LRESULT>(item);
    }
    case TVM_DELETEITEM: {
      auto item = reinterpret_cast<HTREEITEM>(lp);
      // Deletes everything in one go. next is not set back, so an old handle cannot come to mean a
      // new item.
      if (item == TVI_ROOT || item == nullptr) {
        s->nodes.clear();
        s->roots.clear();
        s->caret = s->firstVisible = nullptr;
        return TRUE;
      }
      TreeNode* n = s->Find(item);
      if (n == nullptr) return FALSE;
      // Taken out of its siblings first, because afterwards the node is gone and the parent link
      // with it. Deleting the selected item leaves no selection and sends no notification.
      auto& siblings = s->Siblings(n->parent);
      siblings.erase(std::find(siblings.begin(), siblings.end(), item));
      s->Erase(item);
      return TRUE;
    }
    case TVM_EXPAND: {  // silent, as the system's
      const auto item = reinterpret_cast<HTREEITEM>(lp);
      TreeNode* n = s->Find(item);
      if (n == nullptr) return FALSE;
      switch (wp & 3) {
        case TVE_EXPAND: n->state |= TVIS_EXPANDED; break;
        case TVE_COLLAPSE: n->state &= ~static_cast<UINT>(TVIS_EXPANDED); break;
        case TVE_TOGGLE: n->state ^= TVIS_EXPANDED; break;
        default: return FALSE;
      }
      // A selection that closing hid moves to the closed item.
      if ((n->state & TVIS_EXPANDED) == 0 && s->Below(s->caret, item)) TreeSelect(h, item, TVC_UNKNOWN);
      return TRUE;
    }
    case TVM_GETCOUNT:
      return static_cast<LRESULT>(s->nodes.size());
    case TVM_GETNEXTITEM: {
      auto item = reinterpret_cast<HTREEITEM>(lp);
      // step is 1 or -1. An unknown item, or a step past either end of the list, gives null.
      auto sibling = [&](int step) -> HTREEITEM {
        TreeNode* n = s->Find(item);
        if (n == nullptr) return nullptr;
        const auto& sib = s->Siblings(n->parent);
        auto at = std::find(sib.begin(), sib.end(), item) - sib.begin() + step;
        return at < 0 || at >= static_cast<std::ptrdiff_t>(sib.size()) ? nullptr : sib[static_cast<std::size_t>(at)];
      };
      auto visible = [&](int step) -> HTREEITEM {
        const auto shown = s->Shown();
        auto at = std::find(shown.begin(), shown.end(), item);
        if (at == shown.end()) return nullptr;
        const auto i = (at - shown.begin()) + step;
        return i < 0 || i >= static_cast<std::ptrdiff_t>(shown.size()) ? nullptr : shown[static_cast<std::size_t>(i)];
      };
      HTREEITEM out = nullptr;
      switch (wp) {
        case TVGN_ROOT: out = s->roots.empty() ? nullptr : s->roots.front(); break;
        case TVGN_NEXT: out = sibling(1); break;
        case TVGN_PREVIOUS: out = sibling(-1); break;
        case TVGN_PARENT: {
          TreeNode* n = s->Find(item);
          out = n == nullptr ? nullptr : n->parent;
          break;
        }
        case TVGN_CHILD: {
          if (item == TVI_ROOT || item == nullptr) {
            out = s->roots.empty() ? nullptr : s->roots.front();
            break;
          }
          TreeNode* n = s->Find(item);
          out = n == nullptr || n->children.empty() ? nullptr : n->children.front();
          break;
        }
        case TVGN_FIRSTVISIBLE: {
          const auto shown = s->Shown();
          // The top row is worked out and not read from firstVisible, which may be null or name a
          // hidden item.
          out = shown.empty() ? nullptr : shown[static_cast<std::size_t>(TreeTop(s, shown))];
          break;
        }
        case TVGN_NEXTVISIBLE: out = visible(1); break;
        case TVGN_PREVIOUSVISIBLE: out = visible(-1); break;
        case TVGN_LASTVISIBLE: {
          const auto shown = s->Shown();
          out = shown.empty() ? nullptr : shown.back();
          break;
        }
        case TVGN_CARET: out = s->caret; break;
        default: break;
      }
      return reinterpret_cast<LRESULT>(out);
    }
    case TVM_SELECTITEM: {
      auto item = reinterpret_cast<HTREEITEM>(lp);
      if (item != nullptr && s->Find(item) == nullptr) return FALSE;
      if (wp == TVGN_FIRSTVISIBLE) {
        if (item == nullptr) return FALSE;
        // Opens the items above first, so that the item is in the shown list and the search below
        // finds it. Then false for fullPage lets it stand at the top even when too few items
        // follow to fill the rows.
        TreeShow(h, s, item);
        const auto shown = s->Shown();
        SetTreeTop(h, s, shown, static_cast<int>(std::find(shown.begin(), shown.end(), item) - shown.begin()),
                   false);
        return TRUE;
      }
      if (wp != TVGN_CARET) return FALSE;
      // As the system's: the parent hears the change (TVC_UNKNOWN).
      return TreeSelect(h, item, TVC_UNKNOWN) ? TRUE : FALSE;
    }
    case TVM_GETITEMW: {
      auto* t = reinterpret_cast<TVITEMW*>(lp);
      TreeNode* n = t == nullptr ? nullptr : s->Find(t->hItem);
      if (n == nullptr) return FALSE;
      if (t->mask & TVIF_TEXT) CopyOut(n->text, t->pszText, t->cchTextMax);
      if (t->mask & TVIF_STATE) t->state = n->state & t->stateMask;
      if (t->mask & TVIF_IMAGE) t->iImage = n->image;
      if (t->mask & TVIF_SELECTEDIMAGE) t->iSelectedImage = n->selectedImage;
      if (t->mask & TVIF_PARAM) t->lParam = n->param;
      if (t->mask & TVIF_CHILDREN) t->cChildren = n->children.empty() ? 0 : 1;
      return TRUE;
    }
    case TVM_SETITEMW: {
      const auto* t = reinterpret_cast<const TVITEMW*>(lp);
      TreeNode* n = t == nullptr ? nullptr : s->Find(t->hItem);
      if (n == nullptr) return FALSE;
      SetTreeItem(*n, *t);
      return TRUE;
    }
    case TVM_GETITEMRECT: {
      // In: the item's handle at the start of the rectangle; wParam: the
      // text's box rather than the whole row.
      auto* r = reinterpret_cast<RECT*>(lp);
      if (r == nullptr) return FALSE;
      HTREEITEM item = nullptr;
      // Copied byte by byte because a RECT is aligned for its 32-bit members and may not be
      // aligned for a pointer.
      std::memcpy(&item, r, sizeof item);
      RECT row{}, label{};
      if (s->Find(item) == nullptr || !TreeItemRect(h, s, item, &row, &label)) return FALSE;
      *r = wp ? label : row;
      return TRUE;
    }
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(lp);
      if (info == nullptr) return 0;
      info->hItem = TreeHitTest(h, s, info->pt, &info->flags);
      return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_ENSUREVISIBLE: {
      const auto item = reinterpret_cast<HTREEITEM>(lp);
      if (s->Find(item) == nullptr) return FALSE;
      TreeShow(h, s, item);
      return TRUE;
    }
    case TVM_GETVISIBLECOUNT:
      return TreeRows(h);
    case TVM_GETITEMHEIGHT:
      return kItemHeight;
    case TVM_GETINDENT:
      return kTreeIndent;
    case WM_LBUTTONDOWN: {
      if (!IsWindowEnabled(h)) return 0;
      if (GetFocus() != h) SetFocus(h);
      UINT where = 0;
      const HTREEITEM item = TreeHitTest(h, s, POINT{LowS(lp), HighS(lp)}, &where);
      if (item == nullptr) return 0;
      // A click in the indent or to the right of the text passes both tests and changes nothing.
      if (where & TVHT_ONITEMBUTTON)
        TreeExpandByUser(h, item, TVE_TOGGLE, TVC_BYMOUSE);
      else if (where & TVHT_ONITEM)
        TreeSelect(h, item, TVC_BYMOUSE);
      return 0;
    }
    case WM_LBUTTONUP:
      if (IsWindowEnabled(h)) NotifyParent(h, NM_CLICK, nullptr);
      return 0;
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(h)) return 0;
      // A non-zero answer means the parent has dealt with the double click, and the item is left
      // alone. The handler may also have destroyed the window, so the state is fetched again
      // before the hit test.
      if (NotifyParent(h, NM_DBLCLK, nullptr) != 0 || !IsWindow(h)) return 0;
      s = State<TreeState>(h);
      UINT where = 0;
      const HTREEITEM item = s == nullptr ? nullptr : TreeHitTest(h, s, POINT{LowS(lp), HighS(lp)}, &where);
      if (item != nullptr && (where & TVHT_ONITEM)) TreeExpandByUser(h, item, TVE_TOGGLE, TVC_BYMOUSE);
      return 0;
    }
    case WM_KEYDOWN: {
      UINT expand = 0;
      const HTREEITEM target = TreeKeyTarget(h, s, wp, &expand);
      if (target == nullptr) return 0;
      // A key asks for either an expansion or a move of the selection, not both; expand tells
      // which.
      if (expand != 0)
        TreeExpandByUser(h, target, expand, TVC_BYKEYBOARD);
      else
        TreeSelect(h, target, TVC_BYKEYBOARD);
      return 0;
    }
    case WM_VSCROLL:
      TreeScroll(h, s, Low(static_cast<LPARAM>(wp)), static_cast<short>(HIWORD(static_cast<DWORD_PTR>(wp))));
      return 0;
    default:
      if (msg == kUserScroll) {
        TreeScroll(h, s, static_cast<UINT>(wp), static_cast<int>(lp));
        return TRUE;
      }
      return DefWindowProcW(h, msg, wp, lp);
  }
}

void RegisterBuiltinClasses() {
  // The initialiser of a function static runs once, even if several threads arrive together, so
  // calling this again registers nothing twice.
  static const bool once = [] {
    RegisterClassInternal(u"Button", ButtonProc, 0);
    RegisterClassInternal(u"Static", StaticProc, 0);
    RegisterClassInternal(u"Edit", EditProc, 0);
    RegisterClassInternal(u"ListBox", ListBoxProc, 0);
    RegisterClassInternal(u"ComboBox", ComboBoxProc, 0);
    RegisterClassInternal(u"ScrollBar", ScrollBarProc, 0);
    RegisterClassInternal(UPDOWN_CLASSW, UpDownProc, 0);
    RegisterClassInternal(TRACKBAR_CLASSW, TrackbarProc, 0);
    RegisterClassInternal(TOOLTIPS_CLASSW, TooltipProc, 0);
    RegisterClassInternal(WC_TABCONTROLW, TabProc, 0);
    RegisterClassInternal(WC_TREEVIEWW, TreeViewProc, 0);
    RegisterClassInternal(u"#32770", DialogClassProc, DLGWINDOWEXTRA);
    return true;
  }();
  (void)once;
}

}  // namespace tarnplat::user
