// The message-to-slot table, the default handler tables, the dispatcher and
// the small default handlers every page shares (control messages, help,
// paint, colours, queued warnings).

#include <cstring>

#include "tarncore/core_base.h"
#include "tarncst/cst_messages.h"
#include "tarnplat/htmlhelp.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/win32ext.h"
#include "tarnui/page_tables.h"
#include "tarnui/ui_text.h"

using tarnui::CallContext;
using tarnui::ControlRow;
using tarnui::DispatchFrame;
using tarnui::PageHandler;

namespace tarnui {

// Notification codes as the table holds them (16 bits, signed).
constexpr std::int16_t Notify(UINT code) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(code)); }

// The slot is the column index into kDefaultHandlers: WM_NOTIFY with PSN_APPLY gives slot 5, which
// holds pg_OnApplyNotify for each page kind. The WM_NOTIFY rows must stay next to each other,
// because the lookup stops comparing codes at the first row with another message. The zero row
// ends the scan, so message 0 can have no entry of its own.
const MessageSlot kMessageSlotTable[] = {
    {WM_COMMAND, 0, 0},
    {WM_INITDIALOG, 0, 1},
    {WM_NOTIFY, Notify(PSN_SETACTIVE), 2},
    {WM_NOTIFY, Notify(PSN_KILLACTIVE), 3},
    {WM_NOTIFY, Notify(PSN_RESET), 4},
    {WM_NOTIFY, Notify(PSN_APPLY), 5},
    {WM_NOTIFY, Notify(PSN_HELP), 6},
    {WM_NOTIFY, Notify(TCN_SELCHANGE), 7},
    {WM_NOTIFY, Notify(PSN_WIZFINISH), 8},
    {WM_VSCROLL, 0, 9},
    {WM_HSCROLL, 0, 10},
    {WM_HELP, 0, 11},
    {WM_CONTEXTMENU, 0, 12},
    {WM_MEASUREITEM, 0, 13},
    {WM_DRAWITEM, 0, 14},
    {WM_ERASEBKGND, 0, 15},
    {WM_VKEYTOITEM, 0, 16},
    {WM_QUERYNEWPALETTE, 0, 17},
    {WM_PALETTECHANGED, 0, 18},
    {WM_PAINT, 0, 19},
    {WM_MOUSEMOVE, 0, 20},
    {WM_DESTROY, 0, 21},
    {UIM_QUERYPAGECLASS, 0, 22},
    {UIM_GETROWEXTRA, 0, 23},
    {UIM_ROWMESSAGE, 0, 24},
    {UIM_SHOWWARNINGS, 0, 25},
    {UIM_PICTURECLICK, 0, 26},
    {UIM_ROWCOMMAND, 0, 27},
    {WM_CTLCOLOR, 0, 28},
    {WM_CTLCOLORSTATIC, 0, 29},
    {WM_CTLCOLORLISTBOX, 0, 30},
    {0, 0, 0},
};

// Slots 0-30 per page kind (slot 31 always empty).
#define TARN_SHARED_SLOTS(init)                                                                                  \
  init, pg_OnSetActiveNotify, pg_OnKillActiveNotify, pg_OnResetNotify, pg_OnApplyNotify, pg_OnHelpMessage,        \
      nullptr, pg_IsNotWizFinish, pg_OnControlMessage, pg_OnControlMessage, pg_OnHelpMessage, pg_OnHelpMessage,   \
      pg_OnMeasureItem, pg_OnControlMessage, nullptr, pg_OnControlMessage, pg_OnPaintMessage, pg_OnPaintMessage, \
      pg_OnPaintMessage, nullptr

// The outer index is the table number pg_LookupDefaultHandler derives from the page kind: 0 sheet,
// 1 nested, 2 modal. Handlers are found by position alone, so inserting one shifts everything
// after it; the macro fills slots 1 to 20. The three rows differ in slots 0, 1 and 21. Slots 7, 15
// and 20 are null in all of them: the message is known but has no default, and it is up to the
// page to override it.
const PageHandler kDefaultHandlers[3][kSlotCount] = {
    {pg_OnSheetCommand, TARN_SHARED_SLOTS(pg_OnInitSheetPage), pg_CloseHelp, pg_OnQueryPageClass,
     pg_OnControlMessage, pg_OnControlMessage, pg_ShowQueuedWarnings, pg_OnPictureClick, pg_OnControlMessage,
     pg_IsNotCtlColor, pg_IsNotCtlColor, pg_IsNotCtlColor, nullptr},
    {pg_OnControlMessage, TARN_SHARED_SLOTS(pg_OnInitWizardPage), nullptr, pg_OnQueryPageClass,
     pg_OnControlMessage, pg_OnControlMessage, pg_ShowQueuedWarnings, pg_OnPictureClick, pg_OnControlMessage,
     pg_IsNotCtlColor, pg_IsNotCtlColor, pg_IsNotCtlColor, nullptr},
    {pg_OnControlMessage, TARN_SHARED_SLOTS(pg_OnInitModalDialog), nullptr, pg_OnQueryPageClass,
     pg_OnControlMessage, pg_OnControlMessage, pg_ShowQueuedWarnings, pg_OnPictureClick, pg_OnControlMessage,
     pg_IsNotCtlColor, pg_IsNotCtlColor, pg_IsNotCtlColor, nullptr},
};
#undef TARN_SHARED_SLOTS

// Matched by position with kCommonRows, whose rows keep pointers into this array. Cancel appears
// twice because kIdCancel and kIdFrameCancel each have a row.
const std::int32_t kCommonRowActions[5] = {kActionOk, kActionCancel, kActionCancel, kActionDefaults, kActionHelp};

namespace {
// A named object rather than a literal because the rows store its address.
const std::uint8_t kAlwaysEnabled = kRowAlwaysEnabled;
}  // namespace

// Fallback rows for buttons a page does not list itself. pg_FindRowByControlId tries them after
// the page's rows, so a page row with the same ID wins. None has a handler, so a click runs the
// default of kKindPushButton. They take no part in pg_CallRowHandlers or in the lookup by window,
// which see the page's rows alone.
const ControlRow kCommonRows[5] = {
    {kIdOk, 0, nullptr, kKindPushButton, nullptr, &kCommonRowActions[0], kNoControl, kNoControl, &kAlwaysEnabled},
    {kIdCancel, 0, nullptr, kKindPushButton, nullptr, &kCommonRowActions[1], kNoControl, kNoControl,
     &kAlwaysEnabled},
    {kIdFrameCancel, 0, nullptr, kKindPushButton, nullptr, &kCommonRowActions[2], kNoControl, kNoControl,
     &kAlwaysEnabled},
    {kIdDefaults, 0, nullptr, kKindPushButton, nullptr, &kCommonRowActions[3], kNoControl, kNoControl, nullptr},
    {kIdHelp, 0, nullptr, kKindPushButton, nullptr, &kCommonRowActions[4], kNoControl, kNoControl, &kAlwaysEnabled},
};

}  // namespace tarnui

namespace {

// Shared by all pages and indexed by control kind. An entry stays null until
// pg_SetKindDefaultHandler fills it; until then a row of that kind without its own handler is
// skipped by pg_CallRowHandlers and answered with 0 by pg_OnControlMessage.
tarnui::RowHandler g_kindHandlers[tarnui::kControlKindCount] = {};
// While this is null, pg_OnMeasureItem leaves the height that came with the message.
int (*g_listItemHeight)(HWND, int) = nullptr;

// Valid kinds run from 1 to kControlKindCount - 1. kKindOwnerPicture is refused although it lies
// in that range, so it can be given no default handler and a lookup for it gives null.
int KindIndex(std::int16_t kind) {
  return kind > 0 && kind < tarnui::kControlKindCount && kind != tarnui::kKindOwnerPicture ? kind : -1;
}

}  // namespace

// Replaces whatever was registered for the kind; a null handler takes the default away. 0 means
// the kind was refused and the table is unchanged.
int pg_SetKindDefaultHandler(std::int16_t kind, tarnui::RowHandler handler) {
  const int i = KindIndex(kind);
  if (i < 0) return 0;
  g_kindHandlers[i] = handler;
  return 1;
}

void pg_SetListItemHeightSource(int (*source)(HWND page, int controlId)) { g_listItemHeight = source; }

tarnui::RowHandler pg_GetKindDefaultHandler(std::int16_t kind) {
  const int i = KindIndex(kind);
  return i < 0 ? nullptr : g_kindHandlers[i];
}

// The array's length is not known here, so the caller must keep n below the number of entries.
const tarnui::PageTemplate* pg_PageEntryAt(const tarnui::PageTemplate* entries, int n) {
  return entries && n >= 0 ? &entries[n] : nullptr;
}

// --- lookup, override, dispatch ----------------------------------------------------

int pg_LookupDefaultHandler(UINT message, WPARAM, LPARAM lParam, std::int16_t kind, PageHandler* handler,
                            std::int32_t* slot) {
  // Preset so that a failed lookup can be told from slot 0, which is WM_COMMAND. *handler is not
  // touched on failure, so the caller has to initialise it.
  if (slot) *slot = -1;
  const tarnui::MessageSlot* row = tarnui::kMessageSlotTable;
  while (row->message != 0 && row->message != message) ++row;
  if (row->message == 0) return 0;
  // All notifications share one message number, so the code in the header picks the row. Both
  // sides are compared as unsigned 16-bit values because the table holds the codes cut to 16 bits:
  // PSN_APPLY is -202, 0xFFFFFF36 as a UINT, and matches as 0xFF36.
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header) return 0;
    const auto code = static_cast<std::uint16_t>(header->code);
    while (row->message == WM_NOTIFY && static_cast<std::uint16_t>(row->notifyCode) != code) ++row;
    // The scan has left the block of WM_NOTIFY rows, so this code has no slot.
    if (row->message != WM_NOTIFY) return 0;
  }
  // Stored before the kind is checked: with an unknown kind the function returns 0, yet *slot
  // already names the message's slot.
  if (slot) *slot = row->slot;
  int table = -1;
  switch (kind) {
    case tarnui::kPageKindSheet: table = 0; break;
    case tarnui::kPageKindNested: table = 1; break;
    case tarnui::kPageKindModal: table = 2; break;
    default: return 0;
  }
  // May store null for a slot without a default and still return 1; pg_DispatchMessage accepts a
  // null handler and answers 0.
  if (handler) *handler = tarnui::kDefaultHandlers[table][row->slot];
  return 1;
}

// Meant to follow pg_LookupDefaultHandler, once for each handler a page brings. The result tells
// whether the arguments were usable, not whether anything was replaced: own slot 5 against slot 5
// stores `own`, own slot 5 against slot 2 leaves *handler alone, and both return 1.
int pg_OverrideHandler(PageHandler own, std::int32_t ownSlot, PageHandler* handler, std::int32_t slot) {
  if (ownSlot > tarnui::kLastSlot || slot > tarnui::kLastSlot || !handler) return 0;
  if (ownSlot == slot) *handler = own;
  return 1;
}

int pg_OverrideHandlerEx(PageHandler own, std::int32_t ownSlot, PageHandler* handler, std::int32_t slot) {
  return pg_OverrideHandler(own, ownSlot, handler, slot);
}

INT_PTR pg_Dispatch(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass, std::int16_t kind,
                    PageHandler handler) {
  return pg_DispatchMessage(page, message, wParam, lParam, pageClass, kind, handler);
}

// Builds the context and the frame on the stack for this one message, so a handler must not keep a
// pointer to either. A message sent to a page from inside a handler gets a fresh context when it
// is dispatched, and its pending change stays apart from this one.
INT_PTR pg_DispatchMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                           std::int16_t kind, PageHandler handler) {
  if (!handler) return 0;
  const ControlRow* rows = nullptr;
  std::int32_t count = 0;
  // A page without controls on record is still dispatched, with an empty row list; lookups by
  // control ID can then still find the common buttons.
  if (!pg_GetPageControls(page, pageClass, &rows, &count)) {
    rows = nullptr;
    count = 0;
  }
  HWND owner = nullptr;
  // A sheet page is a child of the frame, so its parent is the owner. The other kinds take the
  // owner from the session, and it stays null while the page has no session.
  if (kind == tarnui::kPageKindSheet) {
    owner = GetParent(page);
  } else if (tarnui::SheetSession* session = pg_GetPageData(page)) {
    owner = session->owner;
  }
  CallContext context;
  pg_InitCallContext(&context, page, owner, pageClass, static_cast<std::int32_t>(message), kind);
  DispatchFrame frame{&context, rows, count, kind};
  const INT_PTR result = handler(page, message, wParam, lParam, pageClass, &frame);
  // pg_RunPendingRefresh frees the list and nulls the pointer on its way, so this catches a list
  // left by a path that does not call it, such as pg_OnPaintMessage.
  if (context.changedIds) GlobalFree(context.changedIds);
  return result;
}

// Offers one message to each row in table order. A result equal to defaultResult counts as no
// answer, and the last different one wins: with default 0 and rows answering 0, 5, 0, 7 the result
// is 7. UIM_VALIDATE stops at the first different answer instead, so there it would be 5 and the
// fourth row would not be asked.
std::int32_t pg_CallRowHandlers(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const ControlRow* rows, std::int32_t count, std::int32_t defaultResult) {
  std::int32_t result = defaultResult;
  if (!rows) return result;
  for (std::int32_t i = 0; i < count; ++i) {
    const ControlRow& row = rows[i];
    const tarnui::RowHandler kindHandler = pg_GetKindDefaultHandler(row.kind);
    // Set even when the row has its own handler, so that handler can pass the message on through
    // RunDefault. After the loop it still holds the kind default of the last row visited.
    if (context) context->defaultHandler = kindHandler;
    const tarnui::RowHandler handler = row.handler ? row.handler : kindHandler;
    if (!handler) continue;
    // Written again for each row, so a message number that one handler left in the context does
    // not reach the next.
    pg_SetCallMessage(context, static_cast<std::int32_t>(message));
    const std::int32_t r = handler(context, message, wParam, lParam, &row, row.extra);
    if (r == defaultResult) continue;
    result = r;
    if (message == tarnui::UIM_VALIDATE) return result;
  }
  return result;
}

// The first match wins, in the page's rows and then in kCommonRows. Null rows are allowed and
// leave just the common ones to search.
int pg_FindRowByControlId(std::int32_t id, const ControlRow* rows, std::int32_t count, const ControlRow** row) {
  if (row) *row = nullptr;
  const ControlRow* found = nullptr;
  for (std::int32_t i = 0; rows && i < count && !found; ++i)
    if (rows[i].controlId == id) found = &rows[i];
  for (const ControlRow& common : tarnui::kCommonRows)
    if (!found && common.controlId == id) found = &common;
  if (row) *row = found;
  return found ? 1 : 0;
}

// Returns 1 whether or not a row matched, so callers must test *row. The common rows are not
// searched here.
int pg_FindRowByControlWindow(HWND page, HWND control, const ControlRow* rows, std::int32_t count,
                              const ControlRow** row) {
  if (row) *row = nullptr;
  for (std::int32_t i = 0; rows && control && i < count; ++i) {
    // Such a row has no window to compare with.
    if (rows[i].controlId == tarnui::kNoControl) continue;
    if (GetDlgItem(page, rows[i].controlId) == control) {
      if (row) *row = &rows[i];
      break;
    }
  }
  return 1;
}

// Where the control is named depends on the message. WM_COMMAND has its ID in the low word of
// wParam, below the notification code: 0x00010005 means control 5 with code 1.
int pg_FindRowForMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* rows,
                         std::int32_t count, const ControlRow** row) {
  switch (message) {
    case WM_COMMAND:
      return pg_FindRowByControlId(LOWORD(wParam), rows, count, row);
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case tarnui::UIM_GETROWEXTRA:
    case tarnui::UIM_ROWMESSAGE:
    case tarnui::UIM_PICTURECLICK:
    case tarnui::UIM_ROWCOMMAND:
      return pg_FindRowByControlId(static_cast<std::int32_t>(wParam), rows, count, row);
    // These carry the control's window in lParam. A scroll message from a window's own scroll bar
    // has 0 there, which finds no row.
    case WM_VKEYTOITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
      return pg_FindRowByControlWindow(page, reinterpret_cast<HWND>(lParam), rows, count, row);
    default:
      if (row) *row = nullptr;
      return 0;
  }
}

// Refreshes the page after a row left a change pending, then forgets the
// change.
void pg_RunPendingRefresh(CallContext* context) {
  // Code 1 is what a row leaves after changing a setting; any other code keeps the list in the
  // context for pg_DispatchMessage to free.
  if (!context || context->changeCode != 1) return;
  const tarnui::ItemStoreOps* store = pg_GetItemStore();
  // The refresh reads the changed IDs, so the list may be freed only after it.
  if (store && store->refreshPage) store->refreshPage(context, context->changedIds);
  // A change after an Apply opens a new round: the next Apply saves it
  // and a Cancel goes back to what was applied.
  if (tarnui::SheetState* sheet = pg_GetSheetState(context->page)) sheet->applyDone = 0;
  // Whatever code or list the refresh itself left in this context is dropped here too. The pointer
  // must become null, or pg_DispatchMessage would free the list a second time.
  context->changeCode = 0;
  if (context->changedIds) GlobalFree(context->changedIds);
  context->changedIds = nullptr;
}

// Routes a message about one control to that control's row. 1 means there was no row to ask;
// otherwise the answer is the handler's, or 0 when neither the row nor its kind has one.
INT_PTR pg_OnControlMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t,
                            DispatchFrame* frame) {
  if (!page || !frame || !frame->context) return 1;
  const ControlRow* row = nullptr;
  // The row is tested as well because the lookup by window reports 1 even when it found nothing.
  if (!pg_FindRowForMessage(page, message, wParam, lParam, frame->rows, frame->count, &row) || !row) return 1;
  CallContext* context = frame->context;
  context->defaultHandler = pg_GetKindDefaultHandler(row->kind);
  const tarnui::RowHandler handler = row->handler ? row->handler : context->defaultHandler;
  const std::int32_t result = handler ? handler(context, message, wParam, lParam, row, row->extra) : 0;
  // Runs after the handler has returned, so the page is refreshed once per message, from the final
  // change code and list.
  pg_RunPendingRefresh(context);
  context->defaultHandler = nullptr;
  return result;
}

// Used for sheet pages; the other two kinds go straight to pg_OnControlMessage, where
// kIdFrameCancel finds its common row. The whole wParam is compared, so the same ID with a nonzero
// notification code is still passed on.
INT_PTR pg_OnSheetCommand(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                          DispatchFrame* frame) {
  // The frame's own cancel reaches the page as command 2; the frame
  // handles it.
  if (message == WM_COMMAND && wParam == static_cast<WPARAM>(tarnui::kIdFrameCancel)) return 0;
  return pg_OnControlMessage(page, message, wParam, lParam, pageClass, frame);
}

// Asks the registered source for the height by page and control ID, without going through the
// rows. 1 is returned just for a null structure.
INT_PTR pg_OnMeasureItem(HWND page, UINT, WPARAM wParam, LPARAM lParam, std::int32_t, DispatchFrame*) {
  auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
  if (!measure) return 1;
  if (g_listItemHeight) measure->itemHeight = static_cast<UINT>(g_listItemHeight(page, static_cast<int>(wParam)));
  return 0;
}

// The class travels back through the pointer in lParam, not through the result, which is 0 even
// when the pointer is null.
INT_PTR pg_OnQueryPageClass(HWND, UINT, WPARAM, LPARAM lParam, std::int32_t pageClass, DispatchFrame*) {
  if (auto* out = reinterpret_cast<std::int32_t*>(lParam)) *out = pageClass;
  return 0;
}

// The slot table sends three messages here, WM_CTLCOLOR, WM_CTLCOLORSTATIC and WM_CTLCOLORLISTBOX,
// and each gets 0. The range test also covers the edit, button, dialog and scroll bar messages
// between the two limits.
INT_PTR pg_IsNotCtlColor(HWND, UINT message, WPARAM, LPARAM, std::int32_t, DispatchFrame*) {
  return (message == WM_CTLCOLOR || (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)) ? 0 : 1;
}

// Reached from the slot table it answers 0, as slot 8 belongs to PSN_WIZFINISH. The full code is
// compared here, not its low 16 bits.
INT_PTR pg_IsNotWizFinish(HWND, UINT message, WPARAM, LPARAM lParam, std::int32_t, DispatchFrame*) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  return (message == WM_NOTIFY && header && header->code == PSN_WIZFINISH) ? 0 : 1;
}

// Painting concerns the whole page, so every row is offered the message and the last nonzero
// answer is returned. No pending refresh runs on this path: a change left by a row is not acted
// on.
INT_PTR pg_OnPaintMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t,
                          DispatchFrame* frame) {
  if (!page || !frame || !frame->context || !frame->rows) return 1;
  if (message != WM_PAINT && message != WM_QUERYNEWPALETTE && message != WM_PALETTECHANGED) return 1;
  return pg_CallRowHandlers(frame->context, message, wParam, lParam, frame->rows, frame->count, 0);
}

// --- help ---------------------------------------------------------------------------------

namespace {

enum class HelpKind { kNone, kHtml, kWinHelp };

// Only the last four characters decide, and they must match in lower case: for "a.chm" the
// comparison starts at index 1. The path must not be null.
HelpKind HelpKindOf(const WCHAR* path) {
  const std::size_t n = std::char_traits<char16_t>::length(path);
  constexpr std::size_t kSuffix = 4;
  if (n < kSuffix) return HelpKind::kNone;
  if (std::char_traits<char16_t>::compare(path + n - kSuffix, u".chm", kSuffix) == 0) return HelpKind::kHtml;
  if (std::char_traits<char16_t>::compare(path + n - kSuffix, u".hlp", kSuffix) == 0) return HelpKind::kWinHelp;
  return HelpKind::kNone;
}

// The help pair of the control `window` is: the first whose control is it.
const tarnui::HelpMapEntry* FindHelpPair(HWND page, const tarnui::HelpMapEntry* map, HWND window) {
  // The map ends with an entry whose controlId is 0.
  if (!map || !window) return nullptr;
  for (const tarnui::HelpMapEntry* pair = map; pair->controlId != 0; ++pair)
    if (GetDlgItem(page, pair->controlId) == window) return pair;
  return nullptr;
}

// The message holds screen coordinates as two signed 16-bit halves. The casts to short keep
// positions left of or above the primary monitor negative: 0xFFF6 becomes -10, not 65526.
HWND ControlAtCursor(HWND page, LPARAM lParam) {
  POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  ScreenToClient(page, &point);
  HWND child = ChildWindowFromPointEx(page, point, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
  // A group box over the control is transparent: ask again without
  // skipping transparent windows.
  if (!child || child == page) child = ChildWindowFromPointEx(page, point, CWP_SKIPINVISIBLE);
  return child;
}

}  // namespace

// Returns 1 on every path, whether help was shown or not. WM_NOTIFY opens the page's own topic
// without looking at the notification code, so the caller must pass just the help notification;
// WM_HELP and WM_CONTEXTMENU open the topic of one control and do nothing when it has no help
// pair.
int pg_ShowHelp(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass) {
  // This class stands for a dialog without a page record, so there is no help map or context to
  // look up.
  if (pageClass == tarnui::kPageClassOpenerGives) return 1;
  const tarnui::PageControls* record = pg_GetPageRecord(page, pageClass);
  tarnui::SheetState* sheet = pg_GetSheetState(page);
  if (!record || !sheet || !sheet->helpPath[0]) return 1;
  const HelpKind kind = HelpKindOf(sheet->helpPath);
  if (kind == HelpKind::kNone) return 1;

  const tarnui::HelpMapEntry* pair = nullptr;
  HWND item = nullptr;
  if (message == WM_HELP || message == WM_CONTEXTMENU) {
    if (message == WM_HELP) {
      const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
      if (!info) return 1;
      item = static_cast<HWND>(info->hItemHandle);
    } else {
      // A menu opened from the keyboard carries -1, -1, which usually hits no control; the window
      // in wParam is then tried below.
      item = ControlAtCursor(page, lParam);
    }
    pair = FindHelpPair(page, record->helpMap, item);
    // A group box drawn over its controls is what the point finds; the
    // control the user clicked comes with the message.
    if (!pair && message == WM_CONTEXTMENU && IsChild(page, reinterpret_cast<HWND>(wParam)))
      pair = FindHelpPair(page, record->helpMap, reinterpret_cast<HWND>(wParam));
    if (!pair) return 1;
  } else if (message != WM_NOTIFY) {
    return 1;
  }

  if (kind == HelpKind::kHtml) {
    // `pair` is set whenever the message is not WM_NOTIFY, as the branch above returns without
    // one. A helpContext of 0 is still passed to HTML Help, while the WinHelp branch skips it.
    const DWORD_PTR context = message == WM_NOTIFY ? static_cast<DWORD_PTR>(record->helpContext)
                                                   : static_cast<DWORD_PTR>(pair->helpId);
    HtmlHelpW(nullptr, sheet->helpPath, HH_HELP_CONTEXT, context);
    return 1;
  }
  // WinHelp gets the whole map and looks up the control itself; the pair found above just decides
  // whether to call it. HelpMapEntry must therefore keep the layout WinHelp reads: pairs of
  // DWORDs, control ID then help ID, ending with zero.
  const auto map = reinterpret_cast<ULONG_PTR>(record->helpMap);
  if (message == WM_NOTIFY) {
    if (record->helpContext != 0)
      WinHelpW(page, sheet->helpPath, HELP_CONTEXT, static_cast<ULONG_PTR>(record->helpContext));
  } else if (message == WM_HELP) {
    WinHelpW(item, sheet->helpPath, HELP_WM_HELP, map);
  } else {
    WinHelpW(reinterpret_cast<HWND>(wParam), sheet->helpPath, HELP_CONTEXTMENU, map);
  }
  return 1;
}

INT_PTR pg_OnHelpMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                         DispatchFrame*) {
  if (message != WM_NOTIFY && message != WM_HELP && message != WM_CONTEXTMENU) return 1;
  return pg_ShowHelp(page, message, wParam, lParam, pageClass);
}

// Installed for WM_DESTROY in the sheet kind alone, so closing a nested page or a modal dialog
// leaves the help window open. 1 is returned just when WinHelp refuses to quit.
INT_PTR pg_CloseHelp(HWND page, UINT, WPARAM, LPARAM, std::int32_t, DispatchFrame*) {
  tarnui::SheetState* sheet = pg_GetSheetState(page);
  if (!sheet || HelpKindOf(sheet->helpPath) != HelpKind::kWinHelp) return 0;
  return WinHelpW(page, sheet->helpPath, HELP_QUIT, 0) ? 0 : 1;
}

// Shows at most the first two warnings, one box each, and then frees the list.
INT_PTR pg_ShowQueuedWarnings(HWND page, UINT, WPARAM, LPARAM, std::int32_t, DispatchFrame*) {
  tarnui::SheetState* sheet = pg_GetSheetState(page);
  if (!sheet || !sheet->warnings) return 0;
  LPWSTR first = uiu_WarningListGet(sheet->warnings, 0, nullptr);
  if (!first) return 0;
  HMODULE resources = pg_GetResourceModule();
  constexpr int kCaptionBuffer = tarnui::kWarningCaptionChars + 1;
  WCHAR caption[kCaptionBuffer] = {};
  // Leaving here keeps the list, so the warnings can still be shown by a later message.
  if (!resources || LoadStringW(resources, tarncst::kIdsConflictCaption, caption, kCaptionBuffer) <= 0) return 0;
  uiu_ShowResourceMessage(page, tarnui::kTextGiven, caption, MB_ICONWARNING, tarnui::kTextGiven, first);
  if (LPWSTR second = uiu_WarningListGet(sheet->warnings, 1, nullptr))
    uiu_ShowResourceMessage(page, tarnui::kTextGiven, caption, MB_ICONWARNING, tarnui::kTextGiven, second);
  // Freed last because both texts shown come from the list; the call gets the address of the
  // sheet's pointer.
  return uiu_WarningListFree(&sheet->warnings);
}

// --- plain page procedures ----------------------------------------------------------

using tarnui::PlainPageProc;

// The page class and kind are template arguments, so each dialog needs a function of its own to
// serve as its dialog procedure.
INT_PTR CALLBACK dlg_Dialog37Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PlainPageProc<37, tarnui::kPageKindModal>(page, message, wParam, lParam);
}
INT_PTR CALLBACK dlg_Dialog48Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PlainPageProc<48, tarnui::kPageKindModal>(page, message, wParam, lParam);
}
// Passed as the nested kind, unlike the four dialogs around it: the default in slot 1 is then
// pg_OnInitWizardPage instead of pg_OnInitModalDialog.
INT_PTR CALLBACK dlg_SubPage39Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PlainPageProc<39, tarnui::kPageKindNested>(page, message, wParam, lParam);
}
INT_PTR CALLBACK dlg_Dialog41Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PlainPageProc<41, tarnui::kPageKindModal>(page, message, wParam, lParam);
}
INT_PTR CALLBACK dlg_Dialog40Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PlainPageProc<40, tarnui::kPageKindModal>(page, message, wParam, lParam);
}
