// Dialogs: templates read with bounds, the dialog class, modal and modeless
// dialogs, dialog units and the dialog-item helpers.
#include <algorithm>
#include <cstring>
#include <optional>

#include "tarnplat/windows.h"
#include "model_table.h"
#include "user_internal.h"

namespace tarnplat::user {
namespace {

// Dialog units come from one fixed dialog font, whatever the template
// names, so layouts (and snapshots) are the same on every machine. The
// base units are that font's as Windows measures a dialog font: the width
// of the 52 letters A-Z and a-z, over 26, plus 1, halved (DejaVu Sans at 11
// pixels: 353 pixels, so 7), and the font's height (13). Narrower units
// would lay text out in less room than the text the windows draw takes.
constexpr int kBaseUnitX = 7;
constexpr int kBaseUnitY = 13;

}  // namespace

// value * num / den, rounded half away from zero (as dialog units are).
LONG ScaleRounded(LONG value, int num, int den) {
  // The product is taken in 64 bits so a large LONG can't overflow. The sign is split off because
  // integer division cuts toward zero: 50 * 7 / 4 is 87.5 and gives (350 + 2) / 4 = 88, and -50
  // gives -88, where adding 2 to -350 directly would give -87.
  const long long p = static_cast<long long>(value) * num;
  return static_cast<LONG>(p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den));
}
// Dialog units to pixels: x in quarters, y in eighths of the base unit.
void ToPixels(RECT* r) {
  // Edges are scaled, not sizes, so the rectangle 0, 0, 4, 8 becomes 0, 0, 7, 13.
  r->left = ScaleRounded(r->left, kBaseUnitX, 4);
  r->right = ScaleRounded(r->right, kBaseUnitX, 4);
  r->top = ScaleRounded(r->top, kBaseUnitY, 8);
  r->bottom = ScaleRounded(r->bottom, kBaseUnitY, 8);
}

namespace {

// The atoms that stand for the standard classes in a template.
struct AtomClass {
  WORD atom;
  const char16_t* name;
};
constexpr AtomClass kTemplateAtoms[] = {
    {0x0080, u"Button"}, {0x0081, u"Edit"},      {0x0082, u"Static"},
    {0x0083, u"ListBox"}, {0x0084, u"ScrollBar"}, {0x0085, u"ComboBox"},
};

constexpr WORD kDialogExVersion = 1;
constexpr WORD kDialogExSignature = 0xFFFF;
constexpr WORD kOrdinalMark = 0xFFFF;
// No real dialog has more controls; a count above it is a corrupt template.
constexpr WORD kMaxItems = 1024;

// One control as the template gives it. Position and size stay in dialog units until
// CreateFromTemplate converts them, and Parse lets no item through with an empty class.
struct Item {
  DWORD helpId = 0;
  DWORD exStyle = 0;
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  std::u16string cls;
  std::u16string title;
  WORD titleOrdinal = 0;  // an icon or bitmap by number
  // Creation data, handed to the control as the last argument of CreateWindowExW, or null when
  // empty.
  std::vector<BYTE> data;
};

struct Template {
  DWORD helpId = 0;
  DWORD exStyle = 0;
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::u16string cls;
  std::u16string title;
  WORD pointSize = 0;
  std::u16string face;
  std::vector<Item> items;
};

// Reads little-endian fields and strings, never past the end; every read
// after an overrun fails.
class Reader {
 public:
  Reader(const BYTE* p, std::size_t n) : p_(p), n_(n) {}
  bool ok() const { return ok_; }
  std::size_t pos() const { return pos_; }
  // Rounds up to a multiple of 4, counted from the start of the buffer: 5 becomes 8, and 8 stays.
  // The step can pass the end, so it must clear ok_; otherwise n_ - pos_, being unsigned, would
  // wrap to a huge count of bytes left.
  void AlignDword() {
    pos_ = (pos_ + 3) & ~static_cast<std::size_t>(3);
    if (pos_ > n_) ok_ = false;
  }
  template <typename T>
  T Get() {
    T v{};
    // ok_ is tested first because the subtraction only holds while pos_ is within n_. A failed
    // read yields zero and leaves the position alone, so callers may read a run of fields and test
    // ok() once afterwards.
    if (!ok_ || n_ - pos_ < sizeof(T)) {
      ok_ = false;
      return v;
    }
    std::memcpy(&v, p_ + pos_, sizeof(T));  // little-endian hosts only, as the whole platform
    pos_ += sizeof(T);
    return v;
  }
  std::u16string String() {
    std::u16string s;
    for (;;) {
      const WORD c = Get<WORD>();
      // A failed read ends the loop too, so text without a terminator stops at the end of the
      // buffer. The part read so far is returned, and the caller must look at ok().
      if (!ok_ || c == 0) return s;
      s.push_back(static_cast<char16_t>(c));
    }
  }
  // A name or ordinal: 0 none, 0xFFFF and a number, else a string.
  std::u16string NameOrOrdinal(WORD* ordinal) {
    const WORD first = Get<WORD>();
    if (!ok_ || first == 0) return {};
    if (first == kOrdinalMark) {
      const WORD n = Get<WORD>();
      if (ordinal) *ordinal = n;
      return NameOf(MAKEINTRESOURCEW(n));
    }
    // The word just read was the first character of a string, so step back and let String() read
    // it again.
    pos_ -= sizeof(WORD);
    return String();
  }
  bool Bytes(std::size_t count, std::vector<BYTE>* out) {
    // Sets the failed state and returns false in one go. The comparison is on the bytes left, not
    // on pos_ + count, which could overflow.
    if (!ok_ || n_ - pos_ < count) return ok_ = false;
    out->assign(p_ + pos_, p_ + pos_ + count);
    pos_ += count;
    return true;
  }

 private:
  const BYTE* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// A known atom becomes its class name. An ordinal that isn't in the table keeps the name
// NameOrOrdinal made from the number, and creating the window then decides whether such a class
// exists.
std::u16string ItemClass(Reader& r) {
  WORD atom = 0;
  std::u16string name = r.NameOrOrdinal(&atom);
  if (atom != 0)
    for (const auto& a : kTemplateAtoms)
      if (a.atom == atom) return a.name;
  return name;
}

// Turns template bytes into a Template, or nothing if they are cut short or inconsistent. No
// window exists yet at this point, so a bad template costs the caller no cleanup. The order of the
// reads is the file format, and fields whose values aren't used must still be read to keep the
// position right.
std::optional<Template> Parse(const BYTE* bytes, std::size_t size) {
  if (bytes == nullptr) return std::nullopt;
  Reader r(bytes, size);
  Template t;
  const WORD version = r.Get<WORD>();
  const WORD signature = r.Get<WORD>();
  const bool ex = version == kDialogExVersion && signature == kDialogExSignature;
  WORD count = 0;
  if (ex) {
    t.helpId = r.Get<DWORD>();
    t.exStyle = r.Get<DWORD>();
    t.style = r.Get<DWORD>();
  } else {
    // The older form has no version or signature: the four bytes just read are its style. Start
    // again from the first byte. Note that style and extended style come in the opposite order to
    // the extended form.
    r = Reader(bytes, size);
    t.style = r.Get<DWORD>();
    t.exStyle = r.Get<DWORD>();
  }
  count = r.Get<WORD>();
  t.x = r.Get<short>();
  t.y = r.Get<short>();
  t.cx = r.Get<short>();
  t.cy = r.Get<short>();
  WORD unused = 0;
  r.NameOrOrdinal(&unused);  // menu: dialogs of this driver have none
  t.cls = r.NameOrOrdinal(&unused);
  t.title = r.String();
  // The font fields are present only with this style bit. They are read to reach the items; the
  // dialog and its controls get DialogFont() whatever is named here.
  if (t.style & DS_SETFONT) {
    t.pointSize = r.Get<WORD>();
    if (ex) {
      r.Get<WORD>();  // weight
      r.Get<BYTE>();  // italic
      r.Get<BYTE>();  // character set
    }
    t.face = r.String();
  }
  // Tested before the loop, so a count from a failed or corrupt header never drives it.
  if (!r.ok() || count > kMaxItems) return std::nullopt;
  for (WORD i = 0; i < count; ++i) {
    // Each item starts on a 4-byte boundary, and the strings and data before it can end anywhere.
    r.AlignDword();
    Item it;
    if (ex) {
      it.helpId = r.Get<DWORD>();
      it.exStyle = r.Get<DWORD>();
      it.style = r.Get<DWORD>();
    } else {
      it.style = r.Get<DWORD>();
      it.exStyle = r.Get<DWORD>();
    }
    it.x = r.Get<short>();
    it.y = r.Get<short>();
    it.cx = r.Get<short>();
    it.cy = r.Get<short>();
    // The id takes 32 bits in the extended form and 16 in the older one; reading the wrong width
    // would shift everything after it.
    it.id = ex ? r.Get<DWORD>() : r.Get<WORD>();
    it.cls = ItemClass(r);
    it.title = r.NameOrOrdinal(&it.titleOrdinal);
    const WORD extra = r.Get<WORD>();
    if (extra != 0) {
      if (!ex) {
        // The older form counts the size word itself.
        if (extra < sizeof(WORD)) return std::nullopt;
        // A size word of 6 means 4 bytes of data here and 6 in the extended form. A size word of 2
        // means none.
        r.Bytes(extra - sizeof(WORD), &it.data);
      } else {
        r.Bytes(extra, &it.data);
      }
    }
    // One test covers the reads of the whole item, since the reader stays failed after the first
    // overrun.
    if (!r.ok() || it.cls.empty()) return std::nullopt;
    t.items.push_back(std::move(it));
  }
  return t;
}

RECT DialogUnits(short x, short y, short cx, short cy) {
  // The far edges are summed in dialog units and then scaled, so controls that touch in the
  // template touch in pixels. The pixel width therefore depends on the position: a width of 1
  // covers 2 to 4 at x = 1, but 4 to 5 at x = 2.
  RECT r{x, y, x + cx, y + cy};
  ToPixels(&r);
  return r;
}

bool IsTabStop(HWND h) {
  // Looks at the control's own style bits, not at whether it can be seen on screen, so it also
  // works while the dialog is still hidden during creation.
  const LONG style = GetWindowLongW(h, GWL_STYLE);
  return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

HWND FirstTabStop(HWND dlg) {
  for (HWND c : Children(dlg))
    if (IsTabStop(c)) return c;
  return nullptr;
}

}  // namespace

// Builds the dialog in a fixed order: parse, create the window hidden, create the controls, send
// WM_INITDIALOG, set the focus, show. It returns null with nothing left behind if the template is
// bad or a control can't be created, and also null if the procedure destroys the dialog while it
// initializes. param reaches the procedure only as the lParam of WM_INITDIALOG.
HWND CreateFromTemplate(HINSTANCE instance, const BYTE* bytes, std::size_t size, HWND parent, DLGPROC proc,
                        LPARAM param, bool asChild) {
  auto t = Parse(bytes, size);
  if (!t) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  if (asChild) {
    // A page inside a frame: a child without a caption of its own.
    t->style = (t->style & ~static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU)) | WS_CHILD;
    t->x = t->y = 0;
  }
  const RECT r = DialogUnits(t->x, t->y, t->cx, t->cy);
  // WS_VISIBLE is remembered and taken out of the creation style, so the dialog doesn't appear
  // before its controls exist and WM_INITDIALOG has run.
  const DWORD visible = t->style & WS_VISIBLE;
  const std::u16string cls = t->cls.empty() ? NameOf(WC_DIALOG) : t->cls;
  HWND dlg = CreateWindowExW(t->exStyle, cls.c_str(), t->title.c_str(), t->style & ~static_cast<DWORD>(WS_VISIBLE),
                             r.left, r.top, r.right - r.left, r.bottom - r.top, parent, nullptr, instance, nullptr);
  if (dlg == nullptr) return nullptr;
  auto w = Get(dlg);
  w->dialog = true;
  // Stored only once the window exists, so messages sent during CreateWindowExW don't reach the
  // procedure. It must be in place before WM_INITDIALOG below.
  SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  w->font = DialogFont();
  for (const Item& it : t->items) {
    const RECT ir = DialogUnits(it.x, it.y, it.cx, it.cy);
    std::u16string title = it.title;
    HWND c = CreateWindowExW(it.exStyle, it.cls.c_str(), title.c_str(), it.style | WS_CHILD, ir.left, ir.top,
                             ir.right - ir.left, ir.bottom - ir.top, dlg,
                             reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(it.id)), instance,
                             it.data.empty() ? nullptr : const_cast<BYTE*>(it.data.data()));
    if (c == nullptr) {
      // Destroy the half-built dialog first and set the error afterwards, so that nothing done
      // during the teardown can replace the code the caller reads.
      DestroyWindow(dlg);
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont()), FALSE);
  }
  HWND first = FirstTabStop(dlg);
  // A nonzero answer asks for the default focus; zero means the procedure has placed the focus
  // itself. IsWindow comes second because the procedure may have destroyed the dialog.
  if (SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(dlg)) {
    first = FirstTabStop(dlg);  // the procedure may have changed the controls
    if (first != nullptr) SetFocus(first);
  }
  if (IsWindow(dlg) && visible) ShowWindow(dlg, SW_SHOW);
  return IsWindow(dlg) ? dlg : nullptr;
}

bool TemplateCaption(const BYTE* bytes, std::size_t size, std::u16string* caption) {
  // The whole template is parsed, so one with a good title but a broken item gives no caption.
  auto t = Parse(bytes, size);
  if (!t || caption == nullptr) return false;
  *caption = t->title;
  return true;
}

// A template of a module's resources, with its size.
bool FindTemplate(HINSTANCE instance, LPCWSTR name, const BYTE** bytes, DWORD* size) {
  HRSRC res = FindResourceW(instance, name, RT_DIALOG);
  if (res == nullptr) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  HGLOBAL data = LoadResource(instance, res);
  *bytes = static_cast<const BYTE*>(LockResource(data));
  *size = SizeofResource(instance, res);
  return *bytes != nullptr;
}


namespace {

// Runs a dialog until EndDialog marks it ended, and returns its result, or -1 if it couldn't be
// created.
INT_PTR RunModal(HINSTANCE instance, const BYTE* bytes, std::size_t size, HWND owner, DLGPROC proc, LPARAM param) {
  // The owner takes no input while the dialog is up.
  HWND top = owner != nullptr ? GetAncestor(owner, GA_ROOT) : nullptr;
  // Remember whether the owner was enabled. One that was already disabled, say by another modal
  // dialog, must stay so when this one closes.
  const bool reenable = top != nullptr && IsWindowEnabled(top);
  HWND dlg = CreateFromTemplate(instance, bytes, size, owner, proc, param, false);
  if (dlg == nullptr) return -1;
  // Done after creation, so a failed dialog leaves the owner untouched.
  if (reenable) EnableWindow(top, FALSE);
  auto w = Get(dlg);
  // A modal dialog is shown even if its template lacks WS_VISIBLE, unless the procedure ended it
  // during WM_INITDIALOG.
  if (!w->ended) ShowWindow(dlg, SW_SHOW);
  RunModalLoop(
      dlg, [&] { return w->ended; }, [&] { SendMessageW(dlg, WM_CLOSE, 0, 0); });
  // The loop can also stop without EndDialog having been called; that counts as Cancel.
  const INT_PTR result = w->ended ? w->result : IDCANCEL;
  // Enable the owner before the dialog is destroyed: a disabled window can't take over the
  // activation when the dialog goes.
  if (reenable) EnableWindow(top, TRUE);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  // The owner becomes active again and its dialog gives the focus back to
  // the control that had it.
  if (top != nullptr && IsWindow(top)) SetFocus(top);
  return result;
}

}  // namespace

LRESULT CALLBACK DialogClassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return DefDlgProcW(h, msg, wp, lp); }

}  // namespace tarnplat::user

using tarnplat::user::Get;

namespace tarnplat::user::local {

// The dialog procedure sees each message first. Nonzero means it handled the message, and the
// answer for the sender is then normally in DWLP_MSGRESULT; zero passes the message on to the
// defaults below.
LRESULT WINAPI DefDlgProcWImpl(HWND hDlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto w = Get(hDlg);
  if (!w) return 0;
  const auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hDlg, DWLP_DLGPROC));
  if (proc != nullptr) {
    // Cleared before the call, so a handler that sets no result answers 0 and not a value left
    // from an earlier message.
    SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 0);
    const INT_PTR r = proc(hDlg, msg, wp, lp);
    if (r != 0) {
      switch (msg) {
        // These answer with the procedure's own return value.
        case WM_INITDIALOG:
        case WM_VKEYTOITEM:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
          return r;
        default:
          return IsWindow(hDlg) ? GetWindowLongPtrW(hDlg, DWLP_MSGRESULT) : 0;
      }
    }
    // The procedure may destroy the dialog and still return zero, and the defaults below need a
    // live window.
    if (!IsWindow(hDlg)) return 0;
  }
  switch (msg) {
    case WM_INITDIALOG:
      return 0;
    case WM_CLOSE: {
      // Closing a dialog is its Cancel button.
      HWND cancel = GetDlgItem(hDlg, IDCANCEL);
      // Sent even if there is no Cancel button; the lParam is then null. Nothing is destroyed
      // here: the procedure must answer IDCANCEL by ending or destroying the dialog.
      SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_SETFOCUS:
      // The remembered control may have been destroyed or moved elsewhere since, hence the IsChild
      // test. RunModal relies on this case when it sets the focus to the owner.
      if (w->lastFocus != nullptr && IsChild(hDlg, w->lastFocus)) SetFocus(w->lastFocus);
      return 0;
    case DM_GETDEFID:
      for (HWND c : tarnplat::user::Children(hDlg))
        if ((GetWindowLongW(c, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
          WCHAR cls[16];
          GetClassNameW(c, cls, 16);
          // The style bits alone don't identify a button, since each class gives them its own
          // meaning: ES_CENTER in an edit control has the same value as BS_DEFPUSHBUTTON.
          // DC_HASDEFID in the high word tells a found button from the plain 0 returned when there
          // is none.
          if (tarnplat::user::SameName(cls, u"Button")) return MAKELONG(GetDlgCtrlID(c), DC_HASDEFID);
        }
      return 0;
    default:
      return DefWindowProcW(hDlg, msg, wp, lp);
  }
}

INT_PTR WINAPI DialogBoxParamWImpl(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  const BYTE* bytes = nullptr;
  DWORD size = 0;
  if (!tarnplat::user::FindTemplate(hInstance, lpTemplateName, &bytes, &size)) return -1;
  return tarnplat::user::RunModal(hInstance, bytes, size, hWndParent, lpDialogFunc, dwInitParam);
}

INT_PTR WINAPI DialogBoxIndirectParamWImpl(HINSTANCE hInstance, LPCDLGTEMPLATEW t, HWND hWndParent, DLGPROC proc,
                                       LPARAM param) {
  // The caller passes no size with a template in memory, so this bound is the limit for the
  // reader.
  return tarnplat::user::RunModal(hInstance, reinterpret_cast<const BYTE*>(t),
                                  tarnplat::user::kIndirectTemplateBound, hWndParent, proc, param);
}

HWND WINAPI CreateDialogParamWImpl(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  const BYTE* bytes = nullptr;
  DWORD size = 0;
  if (!tarnplat::user::FindTemplate(hInstance, lpTemplateName, &bytes, &size)) return nullptr;
  return tarnplat::user::CreateFromTemplate(hInstance, bytes, size, hWndParent, lpDialogFunc, dwInitParam, false);
}

HWND WINAPI CreateDialogIndirectParamWImpl(HINSTANCE hInstance, LPCDLGTEMPLATEW t, HWND hWndParent, DLGPROC proc,
                                       LPARAM param) {
  return tarnplat::user::CreateFromTemplate(hInstance, reinterpret_cast<const BYTE*>(t),
                                            tarnplat::user::kIndirectTemplateBound, hWndParent, proc, param, false);
}

// Only marks the dialog and hides it, so a procedure can call it in the middle of a message.
// RunModal sees the mark, reads the result and destroys the window. A modeless dialog is only
// hidden and still needs DestroyWindow.
BOOL WINAPI EndDialogImpl(HWND hDlg, INT_PTR nResult) {
  auto w = Get(hDlg);
  if (!w) return FALSE;
  w->ended = true;
  w->result = nResult;
  ShowWindow(hDlg, SW_HIDE);
  return TRUE;
}

BOOL WINAPI MapDialogRectImpl(HWND hDlg, LPRECT r) {
  if (!Get(hDlg) || r == nullptr) return FALSE;
  tarnplat::user::ToPixels(r);
  return TRUE;
}

LONG WINAPI GetDialogBaseUnitsImpl(void) { return MAKELONG(tarnplat::user::kBaseUnitX, tarnplat::user::kBaseUnitY); }

LRESULT WINAPI SendDlgItemMessageWImpl(HWND hDlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND c = GetDlgItem(hDlg, id);
  return c ? SendMessageW(c, msg, wp, lp) : 0;
}

BOOL WINAPI SetDlgItemTextWImpl(HWND hDlg, int id, LPCWSTR s) {
  HWND c = GetDlgItem(hDlg, id);
  return c ? SetWindowTextW(c, s) : FALSE;
}

UINT WINAPI GetDlgItemTextWImpl(HWND hDlg, int id, LPWSTR s, int cchMax) {
  // Leaves an empty string if the control doesn't exist. GetDlgItemIntImpl depends on this, as its
  // buffer has no initial value.
  if (s != nullptr && cchMax > 0) s[0] = 0;
  HWND c = GetDlgItem(hDlg, id);
  return c ? static_cast<UINT>(GetWindowTextW(c, s, cchMax)) : 0;
}

BOOL WINAPI SetDlgItemIntImpl(HWND hDlg, int id, UINT value, BOOL bSigned) {
  // The same bits print in two ways: 0xFFFFFFFF is "-1" when signed and "4294967295" when not.
  const std::string digits = bSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  const std::u16string text(digits.begin(), digits.end());
  return SetDlgItemTextW(hDlg, id, text.c_str());
}

// Accepts spaces, a minus sign if signed, digits, then spaces: " -12 " gives -12, while "12a" and
// an empty text fail. A failure returns 0, so only translated tells it from a real zero.
UINT WINAPI GetDlgItemIntImpl(HWND hDlg, int id, BOOL* translated, BOOL bSigned) {
  if (translated) *translated = FALSE;
  WCHAR buf[64];
  GetDlgItemTextW(hDlg, id, buf, 64);
  std::size_t i = 0;
  while (buf[i] == u' ') ++i;
  bool negative = false;
  if (bSigned && buf[i] == u'-') {
    negative = true;
    ++i;
  }
  if (buf[i] < u'0' || buf[i] > u'9') return 0;
  long long v = 0;
  for (; buf[i] >= u'0' && buf[i] <= u'9'; ++i) {
    v = v * 10 + (buf[i] - u'0');
    // Testing after each digit also keeps v far from overflowing: 4294967295 passes and 4294967296
    // stops here.
    if (v > 0xFFFFFFFFll) return 0;  // does not fit
  }
  while (buf[i] == u' ') ++i;
  if (buf[i] != 0) return 0;
  if (negative) v = -v;
  // The signed range is narrower than the test in the loop: "3000000000" is accepted unsigned and
  // refused signed.
  if (bSigned && (v < INT32_MIN || v > INT32_MAX)) return 0;
  if (translated) *translated = TRUE;
  return static_cast<UINT>(v);
}

BOOL WINAPI CheckDlgButtonImpl(HWND hDlg, int id, UINT check) {
  HWND c = GetDlgItem(hDlg, id);
  if (!c) return FALSE;
  SendMessageW(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT WINAPI IsDlgButtonCheckedImpl(HWND hDlg, int id) {
  // A missing control gives 0, the same as BST_UNCHECKED.
  return static_cast<UINT>(SendDlgItemMessageW(hDlg, id, BM_GETCHECK, 0, 0));
}

BOOL WINAPI CheckRadioButtonImpl(HWND hDlg, int first, int last, int check) {
  // Both ends are included and ids without a control are skipped. If check lies outside the range,
  // all the buttons in it are cleared.
  for (int id = first; id <= last; ++id)
    if (HWND c = GetDlgItem(hDlg, id)) SendMessageW(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

HWND WINAPI GetNextDlgTabItemImpl(HWND hDlg, HWND hCtl, BOOL bPrevious) {
  auto kids = tarnplat::user::Children(hDlg);
  std::vector<HWND> stops;
  for (HWND c : kids)
    if (tarnplat::user::IsTabStop(c)) stops.push_back(c);
  if (stops.empty()) return hCtl;
  auto it = std::find(stops.begin(), stops.end(), hCtl);
  // hCtl may be null or not a tab stop, as when nothing in the dialog has the focus; start from
  // the end that fits the direction. From a real stop the search wraps around at both ends.
  if (it == stops.end()) return bPrevious ? stops.back() : stops.front();
  if (bPrevious) return it == stops.begin() ? stops.back() : *(it - 1);
  return it + 1 == stops.end() ? stops.front() : *(it + 1);
}

// TRUE means the key was used up here and the message loop must not dispatch it again. Anything
// but Tab, Escape and Enter going down is left to the caller.
BOOL WINAPI IsDialogMessageWImpl(HWND hDlg, LPMSG msg) {
  if (msg == nullptr || hDlg == nullptr || (msg->hwnd != hDlg && !IsChild(hDlg, msg->hwnd))) return FALSE;
  if (msg->message != WM_KEYDOWN) return FALSE;
  switch (msg->wParam) {
    case VK_TAB:
      SetFocus(GetNextDlgTabItem(hDlg, GetFocus(), FALSE));
      return TRUE;
    case VK_ESCAPE:
      SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
      return TRUE;
    case VK_RETURN: {
      const LRESULT def = SendMessageW(hDlg, DM_GETDEFID, 0, 0);
      // The high word decides, not the id. Without a default button Enter counts as IDOK, even if
      // no control has that id.
      const int id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
      SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, id)));
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace tarnplat::user::local
