// Property sheets: pages made from templates inside a frame with a tab
// control and the OK, Cancel, Apply and Help buttons (or a wizard's Back,
// Next and Finish), and the notifications pages rely on.
#include <algorithm>
#include <cstring>
#include <memory>

#include "tarnplat/windows.h"
#include "model_table.h"
#include "user_internal.h"

// Runs a property sheet or wizard as a frame window whose procedure turns button clicks, tab
// notifications and PSM_ messages into calls on one shared Sheet record. Page handles are made
// from the caller's records, and each page's window is created on first activation or up front
// when flagged premature. Pages are asked through WM_NOTIFY and reply in their DWLP_MSGRESULT
// slot, which decides whether the sheet may switch, apply or close. The frame owns the Sheet once
// it is stored in DWLP_USER: WM_DESTROY releases the pages, WM_NCDESTROY deletes the record.
struct _PSP {
  // The caller's record as given, whatever its size (drivers keep their own
  // data after the system's fields); pages see this copy.
  std::vector<BYTE> record;
  // The tab text, held here as a copy because the tab items are filled from its buffer and
  // PSH_USEPSTARTPAGE compares against it.
  std::u16string title;
  // Stays null until MakePage succeeds. Notifications, Apply and Cancel skip a page without a
  // window, so a page the user never opened hears nothing.
  HWND hwnd = nullptr;
  bool created = false;  // PSPCB_CREATE answered and the window made
  // The pointer leads into the vector's buffer and is handed to page callbacks and to the page's
  // creation, so record must not be resized after MakeHandle fills it.
  PROPSHEETPAGEW* Page() { return reinterpret_cast<PROPSHEETPAGEW*>(record.data()); }
};

namespace tarnplat::user {
namespace {

// Frame layout in pixels.
constexpr int kMargin = 7;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
// Distance from the top of the tab control to the top of the page: with the control at y = 7 the
// pages start at y = 31.
constexpr int kTabHeader = 24;

constexpr int kHelpButtonId = IDHELP;

// State of one open sheet. A unique_ptr holds it while PropertySheetWImpl prepares; afterwards the
// frame does. Its destructor does not free the page handles, so every path that drops a Sheet
// without a frame must call ReleasePages first.
struct Sheet {
  DWORD flags = 0;
  std::vector<HPROPSHEETPAGE> pages;
  // Index into pages, or -1 before the first activation; Current turns any value out of range into
  // null.
  int current = -1;
  bool done = false;
  // Meaningful only once done is set; a modal loop that ends otherwise takes FinalResult instead.
  INT_PTR result = 0;
  // Set by a successful Apply or by Finish and never cleared, so a later Cancel still reports that
  // something was saved.
  bool applied = false;
  int restart = 0;  // ID_PSRESTARTWINDOWS / ID_PSREBOOTSYSTEM asked by pages
  // Windows of the pages with unsaved changes. The Apply button is enabled when a page is added
  // and disabled when the list runs empty.
  std::vector<HWND> changed;
  // Null in a wizard, which has no tab control; code that touches the tab has to test for this.
  HWND tab = nullptr;
  // Where every page is placed, in the frame's client coordinates. It is sized from the start page
  // alone.
  RECT pageArea{};
  PFNPROPSHEETCALLBACK callback = nullptr;
  bool Wizard() const { return (flags & PSH_WIZARD) != 0; }
};

// Gives null before PropertySheetWImpl stores the record and after WM_NCDESTROY clears it, so
// messages sent during the frame's creation or after its teardown find no sheet.
Sheet* SheetOf(HWND frame) { return reinterpret_cast<Sheet*>(GetWindowLongPtrW(frame, DWLP_USER)); }

// Sends one PSN_ code synchronously, which is why the notification record can live on the stack. A
// page that has no window, or whose window is gone, counts as answering 0.
LRESULT NotifyPage(HWND frame, HPROPSHEETPAGE page, UINT code, LPARAM lParam) {
  if (page == nullptr || page->hwnd == nullptr || !IsWindow(page->hwnd)) return 0;
  PSHNOTIFY n{};
  n.hdr.hwndFrom = frame;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lParam = lParam;
  // Clears the answer slot first. Otherwise a page that ignores this notification would seem to
  // repeat its reply to the previous one, and an old refusal would block the sheet.
  SetWindowLongPtrW(page->hwnd, DWLP_MSGRESULT, 0);
  return SendMessageW(page->hwnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Bounds-checked access to the page on show; callers must expect null.
HPROPSHEETPAGE Current(Sheet* s) {
  return s->current >= 0 && s->current < static_cast<int>(s->pages.size()) ? s->pages[static_cast<std::size_t>(s->current)]
                                                                           : nullptr;
}

// Makes the page's window on first use. FALSE when the page cannot be made
// (its callback refused or its template is bad).
bool MakePage(HWND frame, Sheet* s, HPROPSHEETPAGE page) {
  // A page is made once. Later activations reuse the window, so what the user typed survives a
  // switch between tabs.
  if (page->hwnd != nullptr) return true;
  PROPSHEETPAGEW* p = page->Page();
  // The callback is asked before any window exists. A 0 here leaves hwnd null, so the next
  // activation asks again.
  if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback != nullptr && p->pfnCallback(nullptr, PSPCB_CREATE, p) == 0)
    return false;
  const BYTE* bytes = nullptr;
  DWORD size = 0;
  if (p->dwFlags & PSP_DLGINDIRECT) {
    bytes = reinterpret_cast<const BYTE*>(p->pResource);
    // An in-memory template comes without a length, so a fixed bound stands in for the size that
    // FindTemplate reports for a resource.
    size = static_cast<DWORD>(kIndirectTemplateBound);
  } else if (!FindTemplate(p->hInstance, p->pszTemplate, &bytes, &size)) {
    return false;
  }
  // The creation parameter is the page's own copy of the record, including any private data the
  // caller appended after the system's fields.
  page->hwnd = CreateFromTemplate(p->hInstance, bytes, size, frame, p->pfnDlgProc, reinterpret_cast<LPARAM>(p), true);
  if (page->hwnd == nullptr) return false;
  page->created = true;
  // Pages are fitted to the shared area whatever size their template asks for; a page larger than
  // the start page is therefore cut down.
  MoveWindow(page->hwnd, s->pageArea.left, s->pageArea.top, s->pageArea.right - s->pageArea.left,
             s->pageArea.bottom - s->pageArea.top, FALSE);
  return true;
}

// Leaves the current page: FALSE when it refuses (PSN_KILLACTIVE answering
// non-zero, for instance an invalid entry).
bool LeaveCurrent(HWND frame, Sheet* s) {
  HPROPSHEETPAGE page = Current(s);
  // With no page showing there is nobody to refuse, so leaving succeeds.
  if (page == nullptr || page->hwnd == nullptr) return true;
  NotifyPage(frame, page, PSN_KILLACTIVE, 0);
  // The verdict is read from the answer slot, not from SendMessageW's return. A page that
  // destroyed its own window during the notification counts as a refusal.
  return IsWindow(page->hwnd) && GetWindowLongPtrW(page->hwnd, DWLP_MSGRESULT) == 0;
}

// Sets Back and Next by position alone: on the first of three pages only Next works, on the last
// only Back. Activate calls this after each switch.
void UpdateWizardButtons(HWND frame, Sheet* s) {
  if (!s->Wizard()) return;
  const int last = static_cast<int>(s->pages.size()) - 1;
  EnableWindow(GetDlgItem(frame, IDC_PS_BACK), s->current > 0);
  EnableWindow(GetDlgItem(frame, IDC_PS_NEXT), s->current < last);
}

// Shows page `index` (already left by the old one): PSN_SETACTIVE, the tab
// follows silently and the page's first control takes the focus.
bool Activate(HWND frame, Sheet* s, int index) {
  // Out-of-range targets fail here, so callers may pass an unchecked sum such as -1 for Back from
  // page 0.
  if (index < 0 || index >= static_cast<int>(s->pages.size())) return false;
  HPROPSHEETPAGE page = s->pages[static_cast<std::size_t>(index)];
  // The new page is made before current changes or the old page is hidden, so a page that cannot
  // be created leaves the sheet as it was.
  if (!MakePage(frame, s, page)) return false;
  HPROPSHEETPAGE old = Current(s);
  // current moves before PSN_SETACTIVE is sent, so a page that asks for PSM_GETCURRENTPAGEHWND
  // while handling it already gets its own window.
  s->current = index;
  if (old != nullptr && old != page && old->hwnd != nullptr) ShowWindow(old->hwnd, SW_HIDE);
  NotifyPage(frame, page, PSN_SETACTIVE, 0);
  ShowWindow(page->hwnd, SW_SHOW);
  // TCM_SETCURSEL sends no TCN_ notifications, so this does not come back into FrameProc as
  // another page switch. When the user clicked the tab it merely repeats the selection.
  if (s->tab != nullptr) SendMessageW(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  UpdateWizardButtons(frame, s);
  HWND first = GetNextDlgTabItem(page->hwnd, nullptr, FALSE);
  SetFocus(first != nullptr ? first : page->hwnd);
  return true;
}

// Answers -1 for a handle that is not in this sheet, which PSM_SETCURSEL then rejects as out of
// range.
int IndexOf(Sheet* s, HPROPSHEETPAGE page) {
  auto it = std::find(s->pages.begin(), s->pages.end(), page);
  return it == s->pages.end() ? -1 : static_cast<int>(it - s->pages.begin());
}

// Apply: the current page is left, then every page made so far hears
// PSN_APPLY (lParam TRUE when the sheet closes). A page answering
// PSNRET_INVALID becomes current and the sheet stays.
bool Apply(HWND frame, Sheet* s, bool closing) {
  // PSN_KILLACTIVE lets the current page validate its entries before any page saves; a refusal
  // here means no page has heard PSN_APPLY.
  if (!LeaveCurrent(frame, s)) return false;
  for (std::size_t i = 0; i < s->pages.size(); ++i) {
    HPROPSHEETPAGE page = s->pages[i];
    if (page->hwnd == nullptr) continue;
    NotifyPage(frame, page, PSN_APPLY, closing ? TRUE : FALSE);
    // A page that lost its window while applying counts as having accepted.
    const LRESULT r = IsWindow(page->hwnd) ? GetWindowLongPtrW(page->hwnd, DWLP_MSGRESULT) : PSNRET_NOERROR;
    if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
      // Both codes stop the loop, but PSNRET_INVALID also brings the refusing page forward. Pages
      // earlier in the list have already applied and are not undone; if page 2 refuses, pages 0
      // and 1 have saved.
      if (r == PSNRET_INVALID && static_cast<int>(i) != s->current) Activate(frame, s, static_cast<int>(i));
      return false;
    }
  }
  s->applied = true;
  // Reached only when every page accepted. The list and the button are reset together, since an
  // enabled Apply stands for at least one reported change.
  s->changed.clear();
  EnableWindow(GetDlgItem(frame, IDC_PS_APPLYNOW), FALSE);
  return true;
}

// A restart or reboot request outranks the plain answer and is returned even after Cancel. Without
// one the value is 1 if anything was applied, else 0.
INT_PTR FinalResult(Sheet* s) {
  if (s->restart != 0) return s->restart;
  return s->applied ? 1 : 0;
}

void Cancel(HWND frame, Sheet* s) {
  // Only the current page may veto. A refusal is recognised both in the message's return value and
  // in the answer slot.
  if (NotifyPage(frame, Current(s), PSN_QUERYCANCEL, 0) != 0 ||
      (Current(s) && Current(s)->hwnd && GetWindowLongPtrW(Current(s)->hwnd, DWLP_MSGRESULT) != 0))
    return;  // the page keeps the sheet open
  // Every page made so far hears PSN_RESET, not just the visible one, so each can drop its pending
  // edits.
  for (HPROPSHEETPAGE page : s->pages)
    if (page->hwnd != nullptr) NotifyPage(frame, page, PSN_RESET, FALSE);
  s->done = true;
  // Not necessarily 0: Apply followed by Cancel gives 1, because the earlier Apply did save.
  s->result = FinalResult(s);
}

// Reads the reply to the last notification. It tolerates a null page and a window destroyed
// meanwhile, both of which read as 0, meaning consent.
LRESULT PageAnswer(HPROPSHEETPAGE page) {
  return page && page->hwnd && IsWindow(page->hwnd) ? GetWindowLongPtrW(page->hwnd, DWLP_MSGRESULT) : 0;
}

// Back and Next: 0 moves one page, -1 stays, else the page made from that
// template id.
void Step(HWND frame, Sheet* s, UINT code, int direction) {
  HPROPSHEETPAGE page = Current(s);
  NotifyPage(frame, page, code, 0);
  const LRESULT r = PageAnswer(page);
  if (r == -1) return;
  // From page 1, Next with answer 0 aims at page 2. An answer such as 105 aims at the page whose
  // pszTemplate is resource id 105; if no page has it, the neighbour remains the target.
  int target = s->current + direction;
  if (r != 0)
    for (std::size_t i = 0; i < s->pages.size(); ++i)
      if (reinterpret_cast<LRESULT>(s->pages[i]->Page()->pszTemplate) == r) target = static_cast<int>(i);
  // No PSN_KILLACTIVE is sent on this path: the answer to PSN_WIZBACK or PSN_WIZNEXT is the page's
  // say. An index past either end is refused by Activate.
  Activate(frame, s, target);
}

// The one place where button actions happen; clicks, PSM_PRESSBUTTON and the modal loop's cancel
// handler all come through here.
void Press(HWND frame, Sheet* s, int button) {
  switch (button) {
    case IDOK:
      // A failed Apply leaves done unset, so the sheet stays open with the refusing page in
      // charge.
      if (Apply(frame, s, true)) {
        s->done = true;
        s->result = FinalResult(s);
      }
      break;
    case IDCANCEL:
      Cancel(frame, s);
      break;
    case IDC_PS_APPLYNOW:
      Apply(frame, s, false);
      break;
    case kHelpButtonId:
      NotifyPage(frame, Current(s), PSN_HELP, 0);
      break;
    case IDC_PS_BACK:
      Step(frame, s, PSN_WIZBACK, -1);
      break;
    case IDC_PS_NEXT:
      Step(frame, s, PSN_WIZNEXT, +1);
      break;
    case IDC_PS_FINISH:
      NotifyPage(frame, Current(s), PSN_WIZFINISH, 0);
      // A non-zero answer keeps the wizard open. Finish marks the sheet as applied without sending
      // PSN_APPLY; wizard pages save on PSN_WIZFINISH.
      if (PageAnswer(Current(s)) == 0) {
        s->done = true;
        s->applied = true;
        s->result = FinalResult(s);
      }
      break;
    default:
      break;
  }
  // Closing only hides the frame. The modal caller destroys it after reading the result;
  // destroying it here would free the Sheet that this function and its callers still use.
  if (s->done) ShowWindow(frame, SW_HIDE);
}

// Destroys each handle and empties the list, so a second call does nothing.
void ReleasePages(Sheet* s) {
  for (HPROPSHEETPAGE page : s->pages) DestroyPropertySheetPage(page);
  s->pages.clear();
}

INT_PTR CALLBACK FrameProc(HWND frame, UINT msg, WPARAM wp, LPARAM lp) {
  Sheet* s = SheetOf(frame);
  if (s == nullptr) return FALSE;
  // A dialog procedure returns only whether it handled the message. The value meant for the sender
  // goes into DWLP_MSGRESULT, so a message with a real answer has to pass through this helper.
  auto answer = [&](LRESULT r) {
    SetWindowLongPtrW(frame, DWLP_MSGRESULT, r);
    return TRUE;
  };
  switch (msg) {
    case WM_COMMAND:
      // BN_CLICKED is 0, so a keyboard command that carries just IDOK or IDCANCEL in wParam is
      // treated like a click.
      if (HIWORD(wp) == BN_CLICKED) Press(frame, s, LOWORD(wp));
      return TRUE;
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
      if (hdr == nullptr || hdr->hwndFrom != s->tab) return FALSE;
      // TRUE forbids the tab change, hence the inversion: a page that refuses to be left yields
      // TRUE. TCN_SELCHANGE arrives only after consent, so Activate need not ask again.
      if (hdr->code == TCN_SELCHANGING) return answer(LeaveCurrent(frame, s) ? FALSE : TRUE);
      if (hdr->code == TCN_SELCHANGE) Activate(frame, s, static_cast<int>(SendMessageW(s->tab, TCM_GETCURSEL, 0, 0)));
      return TRUE;
    }
    case PSM_CHANGED: {
      const auto page = reinterpret_cast<HWND>(wp);
      // A page may report on every keystroke; it is listed once.
      if (std::find(s->changed.begin(), s->changed.end(), page) == s->changed.end()) s->changed.push_back(page);
      EnableWindow(GetDlgItem(frame, IDC_PS_APPLYNOW), TRUE);
      return answer(0);
    }
    case PSM_UNCHANGED: {
      s->changed.erase(std::remove(s->changed.begin(), s->changed.end(), reinterpret_cast<HWND>(wp)), s->changed.end());
      // One page withdrawing its change must not disable Apply while another still has some.
      if (s->changed.empty()) EnableWindow(GetDlgItem(frame, IDC_PS_APPLYNOW), FALSE);
      return answer(0);
    }
    case PSM_SETCURSEL: {
      int index = static_cast<int>(wp);
      // A page handle in lParam takes precedence over the index in wParam.
      if (lp != 0) index = IndexOf(s, reinterpret_cast<HPROPSHEETPAGE>(lp));
      // The range is tested before LeaveCurrent, so a bad index does not send the current page a
      // pointless PSN_KILLACTIVE.
      if (index < 0 || index >= static_cast<int>(s->pages.size()) || !LeaveCurrent(frame, s)) return answer(FALSE);
      return answer(Activate(frame, s, index) ? TRUE : FALSE);
    }
    case PSM_APPLY:
      return answer(Apply(frame, s, false) ? TRUE : FALSE);
    case PSM_PRESSBUTTON: {
      // Indexed by the PSBTN_ value in wParam, so the order is fixed: 0 is Back, 3 is OK, 6 is
      // Help.
      static constexpr int kButtons[] = {IDC_PS_BACK, IDC_PS_NEXT, IDC_PS_FINISH, IDOK,
                                         IDC_PS_APPLYNOW, IDCANCEL, kHelpButtonId};
      if (wp < std::size(kButtons)) {
        HWND b = GetDlgItem(frame, kButtons[wp]);
        // A button that is absent from this frame or disabled is ignored, just as the user could
        // not click it.
        if (b != nullptr && IsWindowEnabled(b)) Press(frame, s, kButtons[wp]);
      }
      return answer(0);
    }
    case PSM_SETWIZBUTTONS:
      EnableWindow(GetDlgItem(frame, IDC_PS_BACK), (lp & PSWIZB_BACK) ? TRUE : FALSE);
      EnableWindow(GetDlgItem(frame, IDC_PS_NEXT), (lp & PSWIZB_NEXT) ? TRUE : FALSE);
      // Finish is enabled only when PSWIZB_FINISH is set and PSWIZB_DISABLEDFINISH is not; with
      // both bits the masked value differs from PSWIZB_FINISH.
      EnableWindow(GetDlgItem(frame, IDC_PS_FINISH), (lp & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) == PSWIZB_FINISH);
      return answer(0);
    case PSM_RESTARTWINDOWS:
      s->restart |= ID_PSRESTARTWINDOWS;
      return answer(0);
    case PSM_REBOOTSYSTEM:
      // ID_PSREBOOTSYSTEM contains the bit of ID_PSRESTARTWINDOWS, so combining with OR lets a
      // reboot win whichever request came first.
      s->restart |= ID_PSREBOOTSYSTEM;
      return answer(0);
    case PSM_CANCELTOCLOSE:
      EnableWindow(GetDlgItem(frame, IDCANCEL), FALSE);
      SetDlgItemTextW(frame, IDOK, u"Close");
      return answer(0);
    case PSM_QUERYSIBLINGS:
      // Pages are asked in order and the first non-zero reply ends the round; pages without a
      // window are passed over.
      for (HPROPSHEETPAGE page : s->pages)
        if (page->hwnd != nullptr)
          if (LRESULT r = SendMessageW(page->hwnd, PSM_QUERYSIBLINGS, wp, lp)) return answer(r);
      return answer(0);
    case PSM_GETCURRENTPAGEHWND:
      return answer(reinterpret_cast<LRESULT>(Current(s) ? Current(s)->hwnd : nullptr));
    case PSM_GETTABCONTROL:
      return answer(reinterpret_cast<LRESULT>(s->tab));
    case PSM_SETTITLEW:
      // Values up to 0xFFFF are resource ids, not pointers, and must not be read as text.
      if (static_cast<std::uintptr_t>(lp) > 0xFFFF) SetWindowTextW(frame, reinterpret_cast<LPCWSTR>(lp));
      return answer(0);
    case PSM_ADDPAGE: {
      auto page = reinterpret_cast<HPROPSHEETPAGE>(lp);
      if (page == nullptr) return answer(FALSE);
      // From here the sheet owns the handle and releases it with the others. The page goes last,
      // which is why its tab is inserted at size() - 1.
      s->pages.push_back(page);
      if (s->tab != nullptr) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = page->title.data();
        SendMessageW(s->tab, TCM_INSERTITEMW, s->pages.size() - 1, reinterpret_cast<LPARAM>(&item));
      }
      return answer(TRUE);
    }
    case WM_HELP:
      NotifyPage(frame, Current(s), PSN_HELP, 0);
      return TRUE;
    case WM_DESTROY:
      // Pages go while the Sheet is still reachable, since their windows may send messages to the
      // frame as they close. The record itself has to last until WM_NCDESTROY.
      ReleasePages(s);
      return TRUE;
    case WM_NCDESTROY:
      // The pointer is cleared before the delete, so a late message makes SheetOf return null
      // instead of a freed record.
      SetWindowLongPtrW(frame, DWLP_USER, 0);
      delete s;
      return TRUE;
    default:
      return FALSE;
  }
}

HWND AddButton(HWND frame, int id, const char16_t* text, int x, int y, DWORD extra) {
  // For a child window the menu argument carries the control id, which GetDlgItem and WM_COMMAND
  // use later.
  return CreateWindowExW(0, u"Button", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | extra, x, y, kButtonWidth,
                         kButtonHeight, frame, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

// The size of a page's template in pixels; a default when it cannot be read.
SIZE PageSize(HPROPSHEETPAGE page) {
  // The numbers follow from 252 * 6 / 4 = 378 and 218 * 13 / 8 = 354.25, cut to 354.
  SIZE size{378, 354};  // 252 by 218 dialog units, the usual page
  PROPSHEETPAGEW* p = page->Page();
  const BYTE* bytes = nullptr;
  DWORD n = 0;
  if (p->dwFlags & PSP_DLGINDIRECT) return size;
  if (!FindTemplate(p->hInstance, p->pszTemplate, &bytes, &n) || n < 26) return size;
  // DIALOGEX keeps cx, cy at bytes 22..25; the older form at 14..17.
  const bool ex = bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0xFF && bytes[3] == 0xFF;
  const std::size_t at = ex ? 22 : 14;
  short cx = 0, cy = 0;
  // Copied bytewise because a template in memory need not be aligned for a direct read. The check
  // for 26 bytes above covers both layouts.
  std::memcpy(&cx, bytes + at, 2);
  std::memcpy(&cy, bytes + at + 2, 2);
  RECT r{0, 0, std::max<short>(cx, 0), std::max<short>(cy, 0)};
  // MapDialogRect needs a window to measure against and the frame does not exist yet, so an empty,
  // hidden one serves for the moment.
  HWND probe = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  MapDialogRect(probe, &r);
  DestroyWindow(probe);
  return SIZE{r.right, r.bottom};
}

HPROPSHEETPAGE MakeHandle(const PROPSHEETPAGEW* p) {
  // dwSize may exceed the structure, as callers append private data, but a smaller one would leave
  // fields that are read below outside the copy.
  if (p == nullptr || p->dwSize < sizeof(PROPSHEETPAGEW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* page = new _PSP;
  // A shallow copy: pszTemplate, pResource and the other pointers inside still refer to the
  // caller's memory, which has to outlive the page.
  page->record.assign(reinterpret_cast<const BYTE*>(p), reinterpret_cast<const BYTE*>(p) + p->dwSize);
  PROPSHEETPAGEW* own = page->Page();
  if ((own->dwFlags & PSP_USETITLE) && own->pszTitle != nullptr) {
    const auto value = reinterpret_cast<std::uintptr_t>(own->pszTitle);
    // Values up to 0xFFFF name a string resource. A failed load gives length 0 and an empty title.
    if (value <= 0xFFFF) {
      WCHAR buf[256];
      const int n = LoadStringW(own->hInstance, static_cast<UINT>(value), buf, 256);
      page->title.assign(buf, static_cast<std::size_t>(std::max(0, n)));
    } else {
      page->title = own->pszTitle;
    }
  } else {
    // Without a title of its own a page's tab shows its template's caption.
    const BYTE* bytes = nullptr;
    DWORD size = 0;
    if (own->dwFlags & PSP_DLGINDIRECT) {
      bytes = reinterpret_cast<const BYTE*>(own->pResource);
      size = static_cast<DWORD>(kIndirectTemplateBound);
    } else if (!FindTemplate(own->hInstance, own->pszTemplate, &bytes, &size)) {
      bytes = nullptr;
    }
    if (bytes != nullptr) TemplateCaption(bytes, size, &page->title);
  }
  // Paired with PSPCB_RELEASE in DestroyPropertySheetPageImpl, as is the count below with its
  // decrement there. The answer to this call is not used.
  if ((own->dwFlags & PSP_USECALLBACK) && own->pfnCallback != nullptr) own->pfnCallback(nullptr, PSPCB_ADDREF, own);
  if ((own->dwFlags & PSP_USEREFPARENT) && own->pcRefParent != nullptr) ++*own->pcRefParent;
  return page;
}

}  // namespace
}  // namespace tarnplat::user

using namespace tarnplat::user;

namespace tarnplat::user::local {

void WINAPI InitCommonControlsImpl(void) { RegisterBuiltinClasses(); }

HPROPSHEETPAGE WINAPI CreatePropertySheetPageWImpl(LPCPROPSHEETPAGEW p) { return MakeHandle(p); }

BOOL WINAPI DestroyPropertySheetPageImpl(HPROPSHEETPAGE page) {
  if (page == nullptr) return FALSE;
  PROPSHEETPAGEW* p = page->Page();
  // The window may already have gone with the frame, hence IsWindow. It is closed before
  // PSPCB_RELEASE so the page's procedure finishes with the record before the owner frees its
  // data.
  if (page->hwnd != nullptr && IsWindow(page->hwnd)) DestroyWindow(page->hwnd);
  if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback != nullptr) p->pfnCallback(nullptr, PSPCB_RELEASE, p);
  if ((p->dwFlags & PSP_USEREFPARENT) && p->pcRefParent != nullptr && *p->pcRefParent > 0) --*p->pcRefParent;
  // Last, because p points into the record that this frees.
  delete page;
  return TRUE;
}

INT_PTR WINAPI PropertySheetWImpl(LPCPROPSHEETHEADERW h) {
  // nPages of 0 is refused because the start page is indexed below without another check.
  if (h == nullptr || h->dwSize < sizeof(PROPSHEETHEADERW) || h->nPages == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  RegisterBuiltinClasses();
  auto sheet = std::make_unique<Sheet>();
  Sheet* s = sheet.get();
  s->flags = h->dwFlags;
  // Pages given as records are made here (each record says its own size);
  // pages given as handles belong to the sheet from now on.
  const BYTE* record = reinterpret_cast<const BYTE*>(h->ppsp);
  for (UINT i = 0; i < h->nPages; ++i) {
    HPROPSHEETPAGE page;
    if (h->dwFlags & PSH_PROPSHEETPAGE) {
      const auto* p = reinterpret_cast<const PROPSHEETPAGEW*>(record);
      page = MakeHandle(p);
      if (page == nullptr) break;
      // Steps by the size each record states, not by sizeof, since records with private data are
      // longer.
      record += p->dwSize;
    } else {
      page = h->phpage != nullptr ? h->phpage[i] : nullptr;
    }
    if (page != nullptr) s->pages.push_back(page);
  }
  // A bad record or a null handle leaves the list short. The whole sheet is then refused, and the
  // handles already taken are released, including those the caller passed in.
  if (s->pages.size() != h->nPages) {
    ReleasePages(s);
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  int start = 0;
  if (h->dwFlags & PSH_USEPSTARTPAGE) {
    // Compares with the resolved titles, so a page titled by a resource id can be found by its
    // text. The last match wins; without one the sheet opens on page 0.
    for (std::size_t i = 0; i < s->pages.size(); ++i)
      if (h->pStartPage != nullptr && reinterpret_cast<std::uintptr_t>(h->pStartPage) > 0xFFFF &&
          s->pages[i]->title == h->pStartPage)
        start = static_cast<int>(i);
  } else if (h->nStartPage < h->nPages) {
    start = static_cast<int>(h->nStartPage);
  }

  // The frame: pages above a row of buttons, with the tab control around
  // the pages of a property sheet.
  const SIZE page = PageSize(s->pages[static_cast<std::size_t>(start)]);
  const bool wizard = s->Wizard();
  const int tabTop = kMargin;
  // A wizard's page fills the frame from its corner. On a property sheet a page of 378 by 354 gets
  // left 11, top 31, right 389 and bottom 385.
  s->pageArea = wizard ? RECT{0, 0, page.cx, page.cy}
                       : RECT{kMargin + 4, tabTop + kTabHeader, kMargin + 4 + page.cx, tabTop + kTabHeader + page.cy};
  // The buttons of the frame, left to right.
  std::vector<std::pair<int, const char16_t*>> buttons;
  if (wizard) {
    buttons = {{IDC_PS_BACK, u"< Back"}, {IDC_PS_NEXT, u"Next >"}};
    if (h->dwFlags & PSH_WIZARDHASFINISH) buttons.push_back({IDC_PS_FINISH, u"Finish"});
    buttons.push_back({IDCANCEL, u"Cancel"});
  } else {
    buttons = {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    if (!(h->dwFlags & PSH_NOAPPLYNOW)) buttons.push_back({IDC_PS_APPLYNOW, u"&Apply"});
  }
  if (h->dwFlags & PSH_HASHELP) buttons.push_back({kHelpButtonId, u"Help"});
  // Three buttons take 3 * 81 - 6 + 14 = 251 pixels: the last gap is dropped and a margin added on
  // both sides.
  const int buttonsWidth = static_cast<int>(buttons.size()) * (kButtonWidth + kButtonGap) - kButtonGap + 2 * kMargin;
  // For that same page the width is max(389 + 11, 251) = 400, the buttons sit at 385 + 11 = 396
  // and the height is 396 + 23 + 7 = 426.
  const int width = std::max(static_cast<int>(s->pageArea.right) + (wizard ? 0 : kMargin + 4), buttonsWidth);
  const int buttonsTop = static_cast<int>(s->pageArea.bottom) + (wizard ? kMargin : kMargin + 4);
  const int height = buttonsTop + kButtonHeight + kMargin;
  std::u16string caption;
  if (h->pszCaption != nullptr) {
    const auto value = reinterpret_cast<std::uintptr_t>(h->pszCaption);
    if (value <= 0xFFFF) {
      WCHAR buf[256];
      const int n = LoadStringW(h->hInstance, static_cast<UINT>(value), buf, 256);
      caption.assign(buf, static_cast<std::size_t>(std::max(0, n)));
    } else {
      caption = h->pszCaption;
    }
  }
  if (h->dwFlags & PSH_PROPTITLE) caption += u" Properties";
  const DWORD exStyle = (h->dwFlags & PSH_RTLREADING) ? WS_EX_LAYOUTRTL | WS_EX_RTLREADING : 0;
  HWND frame = CreateWindowExW(exStyle | WS_EX_CONTROLPARENT, WC_DIALOG, caption.c_str(),
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, width, height, h->hwndParent,
                               nullptr, h->hInstance, nullptr);
  if (frame == nullptr) {
    // No frame means no WM_DESTROY to release the pages, so it is done by hand.
    ReleasePages(s);
    return -1;
  }
  Get(frame)->dialog = true;
  // Ownership passes from the unique_ptr to the window here; s stays usable only until the frame
  // is destroyed.
  SetWindowLongPtrW(frame, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet.release()));
  SetWindowLongPtrW(frame, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(FrameProc));
  if (!wizard) {
    s->tab = CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, kMargin, tabTop,
                             width - 2 * kMargin, static_cast<int>(s->pageArea.bottom) + 4 - tabTop, frame,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PS_TABCONTROL)), nullptr, nullptr);
    for (std::size_t i = 0; i < s->pages.size(); ++i) {
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = s->pages[i]->title.data();
      SendMessageW(s->tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
  }
  // Buttons along the bottom, ending at the right edge.
  int x = width - kMargin - static_cast<int>(buttons.size()) * (kButtonWidth + kButtonGap) + kButtonGap;
  // With three buttons and a width of 400, x runs 156, 237, 318, and the last button ends at 393,
  // one margin short of the edge.
  for (const auto& [id, text] : buttons) {
    AddButton(frame, id, text, x, buttonsTop, id == IDOK || id == IDC_PS_NEXT ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    x += kButtonWidth + kButtonGap;
  }
  // Apply waits for a page to report a change.
  EnableWindow(GetDlgItem(frame, IDC_PS_APPLYNOW), FALSE);
  // Pages flagged PSP_PREMATURE exist before the first one is shown. A failure is not fatal here:
  // the page is tried again when it is activated.
  for (std::size_t i = 0; i < s->pages.size(); ++i)
    if (s->pages[i]->Page()->dwFlags & PSP_PREMATURE) MakePage(frame, s, s->pages[i]);
  if (!Activate(frame, s, start)) {
    // Destroying the frame releases both the pages and the Sheet through FrameProc, so calling
    // ReleasePages as well would touch freed memory.
    DestroyWindow(frame);
    return -1;
  }
  s->callback = (h->dwFlags & PSH_USECALLBACK) ? h->pfnCallback : nullptr;
  if (s->callback != nullptr) s->callback(frame, PSCB_INITIALIZED, 0);
  ShowWindow(frame, SW_SHOW);
  // The caller now holds the frame and must destroy it; the Sheet and its pages live until then.
  if (h->dwFlags & PSH_MODELESS) return reinterpret_cast<INT_PTR>(frame);

  HWND top = h->hwndParent != nullptr ? GetAncestor(h->hwndParent, GA_ROOT) : nullptr;
  // An owner that was already disabled, say by an outer modal dialog, must stay so; only what this
  // call disabled is enabled again.
  const bool reenable = top != nullptr && IsWindowEnabled(top);
  if (reenable) EnableWindow(top, FALSE);
  // The second lambda sends a close request through Press as Cancel, so the current page can still
  // refuse it.
  RunModalLoop(
      frame, [&] { return s->done; }, [&] { Press(frame, s, IDCANCEL); });
  // Read before DestroyWindow, which deletes the Sheet.
  const INT_PTR result = s->done ? s->result : FinalResult(s);
  // The owner is enabled before the frame goes, because a disabled window cannot take over the
  // activation or the focus.
  if (reenable) EnableWindow(top, TRUE);
  DestroyWindow(frame);  // the pages go with it
  if (top != nullptr && IsWindow(top)) SetFocus(top);
  return result;
}

}  // namespace tarnplat::user::local
