// The page-number list field's row handler: the list shown from the twenty
// page-number settings, what the user types kept within the field, and the
// list parsed, checked and stored when the field or the page is left.

#include <cstring>

#include "tarncore/fid.h"
#include "tarncst/cst_messages.h"
#include "tarncore/utils.h"
#include "tarndm/dm_core.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/win32ext.h"
#include "tarnplat/winuser.h"
#include "tarnui/control_kit.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"

using namespace tarnui;

namespace {

constexpr std::uint16_t kTypeWord = 3;
constexpr std::int32_t kWordSize = 2;

// The row's extra data is an array of format pointers, of which the first is used. A null array
// gives null, which ctl_PageListProc answers with 1 before it handles any message.
const EditFormat* FormatOf(const void* extra) {
  const auto* formats = static_cast<const EditFormat* const*>(extra);
  return formats ? formats[0] : nullptr;
}

// The record is kept per page and control id. Null means that the field has not been activated
// yet, or that its record was freed when the page was left.
EditPending* PendingOf(HWND page, std::int32_t id) {
  return static_cast<EditPending*>(pg_FindPageListData(kEditPendingList, page, id, 0));
}

// A null text becomes an empty string. GPTR zeroes the block, so the terminator is already in
// place and just the characters are copied. The caller owns the result and frees it with
// GlobalFree.
WCHAR* CopyText(LPCWSTR text) {
  const std::size_t length = text ? std::char_traits<char16_t>::length(text) : 0;
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (length + 1) * sizeof(WCHAR)));
  if (copy && length) std::memcpy(copy, text, length * sizeof(WCHAR));
  return copy;
}

// The buffer holds maxChars characters and the terminator, so a longer text is cut. A maxChars of
// zero or less still gives room for the terminator and yields an empty string. The format must not
// be null; the caller frees the result.
WCHAR* ReadControlText(HWND page, std::int32_t id, const EditFormat* format) {
  const int capacity = (format->maxChars > 0 ? format->maxChars : 0) + 1;
  auto* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(capacity) * sizeof(WCHAR)));
  if (text) GetDlgItemTextW(page, id, text, capacity);
  return text;
}

// The record leaves the page list before its memory is freed, so that PendingOf cannot return a
// dangling pointer. Calling this with no record does nothing.
void FreePending(HWND page, std::int32_t id) {
  EditPending* pending = PendingOf(page, id);
  if (!pending) return;
  pg_RemovePageListData(kEditPendingList, page, id, 0);
  utl_GlobalFreeIfSet(pending->storedText);
  utl_GlobalFreeIfSet(pending->shownText);
  GlobalFree(pending);
}

// The list text of the row's settings; false when one cannot be read.
bool BuildListText(CallContext* context, const ControlRow* row, WCHAR (&text)[kPageListTextBytes / sizeof(WCHAR)]) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  // The formatter reads kPageNumberCount items from the row, so a row with fewer is refused here
  // rather than read past its end.
  if (!pg_GetCallSettings(context, &devmode, &printerData) || !row->items || row->itemCount < kPageNumberCount)
    return false;
  return ctl_FormatPageListFromItems(text, sizeof text, nullptr, devmode, row->items, kPageNumberCount) != 0;
}

void FinishShow(HWND page, const ControlRow* row) {
  if (const ControlStoreOps* store = ctl_GetControlStore(); store && store->setRowCurrentIndex)
    store->setRowCurrentIndex(page, row, 0);
  ctl_ApplyRowState(page, row, nullptr);
}

// If the settings cannot be read, the control keeps its text and 0 is returned. Setting the text
// of an edit control raises EN_CHANGE, so OnChange can run before this returns.
int ShowPageList(CallContext* context, const ControlRow* row) {
  HWND page = pg_GetCallWindow(context);
  WCHAR text[kPageListTextBytes / sizeof(WCHAR)] = {};
  if (!BuildListText(context, row, text)) return 0;
  SetDlgItemTextW(page, row->controlId, text);
  return 1;
}

// Takes the text the field shows now as both the stored and the last accepted text, so it has to
// run after ShowPageList. On success the page list holds the record until FreePending; on failure
// nothing is kept, and the activation in ctl_PageListProc sees the missing record and returns 1.
void InitPending(HWND page, const ControlRow* row, const EditFormat* format) {
  auto* pending = static_cast<EditPending*>(GlobalAlloc(GPTR, sizeof(EditPending)));
  if (!pending) return;
  pending->storedText = ReadControlText(page, row->controlId, format);
  pending->shownText = pending->storedText ? CopyText(pending->storedText) : nullptr;
  // Zero from pg_AddPageListData is success. The tests are ordered so that a record without both
  // texts is never added.
  if (!pending->shownText || pg_AddPageListData(kEditPendingList, page, row->controlId, 0, pending) != 0) {
    utl_GlobalFreeIfSet(pending->storedText);
    utl_GlobalFreeIfSet(pending->shownText);
    GlobalFree(pending);
  }
}

// Keeps the last text that fitted in shownText and puts it back when a new one does not fit.
// Without a record, as when the text is first set during activation, the change is left alone.
std::int32_t OnChange(HWND page, const ControlRow* row, const EditFormat* format) {
  EditPending* pending = PendingOf(page, row->controlId);
  if (!pending) return 1;
  WCHAR* text = ReadControlText(page, row->controlId, format);
  if (!text) return 1;
  char* ansi = nullptr;
  int bytes = 0;
  // The limit is applied to the byte count of the ANSI form, whereas EM_LIMITTEXT counts
  // characters. A text whose characters convert to two bytes each can therefore pass the control's
  // own limit and be put back here.
  const bool fits = uiu_WideToAnsiStrict(text, &ansi, &bytes) && bytes <= format->maxChars;
  utl_GlobalFreeIfSet(ansi);
  if (fits) {
    utl_GlobalFreeIfSet(pending->shownText);
    // The record takes over the buffer, which is why this path does not free it.
    pending->shownText = text;
    return 0;
  }
  GlobalFree(text);
  // Putting the kept text back gives one more change notification, which
  // finds a text that fits.
  SetDlgItemTextW(page, row->controlId, pending->shownText ? pending->shownText : u"");
  return 1;
}

// Nonzero keeps the user on the page. A cancel or a property sheet reset goes through unchecked,
// since the typed list is being given up anyway.
std::int32_t CheckPageList(CallContext* context, WPARAM /*wParam*/, LPARAM lParam, const ControlRow* row,
                           const EditFormat* format, int check) {
  if (pg_GetCallBusy(context) == kActionCancel || !check) return 0;
  if (lParam && context->message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_RESET) return 0;
  // A refused list alone stops here, because its warning has been dealt with in the commit.
  // Failure and a disabled control go on to the empty-field test.
  if (ctl_CommitPageList(context, row, format) == kCommitRefused) return 1;
  HWND page = pg_GetCallWindow(context);
  HWND control = GetDlgItem(page, row->controlId);
  // An empty text counts as valid in the parser, so the commit does not refuse it; this test does.
  // A disabled control is exempt because the user could not fill it in.
  if (control && IsWindowEnabled(control) && GetWindowTextLengthW(control) == 0) {
    uiu_ShowResourceMessage(page, static_cast<int>(tarncst::kIdsConflictCaption), nullptr, MB_ICONWARNING,
                            static_cast<int>(kIdsPageListBadNumber), nullptr);
    SetFocus(control);
    return 1;
  }
  return 0;
}

}  // namespace

// Supplies the row's range and the sheet's feature level to ctl_ParsePageListText. An empty text
// is valid and writes nothing to values, so the caller must have initialized the array.
int ctl_ParsePageList(CallContext* context, const ControlRow* row, LPCWSTR text, const EditFormat* format,
                      std::uint16_t* values, std::int32_t capacity) {
  if (!context || !row || !text || !format || !values) return kPageListFailure;
  if (!text[0]) return kPageListValid;
  const ControlStoreOps* store = ctl_GetControlStore();
  std::int32_t minimum = 0, maximum = 0;
  if (!store || !store->rowRange || !store->rowRange(context, row, &minimum, &maximum)) return kPageListFailure;
  int level = 0;
  // When the level cannot be read, the list is neither checked for duplicates nor sorted.
  if (!uiu_GetFeatureLevel(pg_GetSheetState(pg_GetCallWindow(context)), &level)) level = kPageListLevelNone;
  return ctl_ParsePageListText(text, format, minimum, maximum, level, values, capacity);
}

// Reads, parses and stores the field's text. The callers tell the results apart: kCommitRefused
// means the user's list was bad, kCommitFailure that the work could not be done, kCommitDisabled
// that the settings were left alone.
int ctl_CommitPageList(CallContext* context, const ControlRow* row, const EditFormat* format) {
  HWND page = pg_GetCallWindow(context);
  HWND control = page && row ? GetDlgItem(page, row->controlId) : nullptr;
  if (!control || !format) return kCommitFailure;
  if (!IsWindowEnabled(control)) return kCommitDisabled;
  WCHAR* text = ReadControlText(page, row->controlId, format);
  if (!text) return kCommitFailure;
  // Zeroes mark unused places. The parser fills just the leading entries, so "1,3,5" stores 1, 3
  // and 5 followed by zeroes, and ctl_FormatPageList later stops at the first of those.
  std::uint16_t values[kPageNumberCount] = {};
  const int parsed = ctl_ParsePageList(context, row, text, format, values, kPageNumberCount);
  GlobalFree(text);
  if (parsed != kPageListValid) {
    const UINT warning = ctl_PageListWarning(parsed);
    EditPending* pending = PendingOf(page, row->controlId);
    // A parse result without a warning is an internal failure, not a mistake of the user, so no
    // message is shown and the text stays.
    if (!warning) return kCommitFailure;
    // One warning at a time: a second refusal while the first is open
    // shows nothing more.
    if (!pending || !pending->busy) {
      // The flag is set before the message opens, because the field can lose the focus to it and
      // the resulting EN_KILLFOCUS leads back into this function.
      if (pending) pending->busy = 1;
      const int answer = uiu_ShowResourceMessage(page, static_cast<int>(tarncst::kIdsConflictCaption), nullptr, MB_ICONWARNING,
                                                 static_cast<int>(warning), nullptr);
      if (pending) pending->busy = 0;
      if (answer == -1) return kCommitFailure;
      // The refused text is replaced by the list in the settings, which this call has not changed,
      // and the user is returned to the field.
      ShowPageList(context, row);
      SetFocus(control);
    }
    return kCommitRefused;
  }
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetCallSettings(context, &devmode, &printerData) || !row->items || row->itemCount < kPageNumberCount)
    return kCommitFailure;
  for (int i = 0; i < kPageNumberCount; ++i)
    if (fid_SetValue(row->items[i].functionId, devmode, printerData, kTypeWord, kWordSize, &values[i]) !=
        tarndm::kDmaOk)
      break;
  return kCommitApplied;
}

std::int32_t ctl_PageListProc(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const ControlRow* row, const void* extra) {
  const EditFormat* format = FormatOf(extra);
  HWND page = pg_GetCallWindow(context);
  if (!row || !format || !page) return 1;
  switch (message) {
    case WM_INITDIALOG:
      // A first limit, in characters, on typing; OnChange applies the byte limit.
      SendDlgItemMessageW(page, row->controlId, EM_LIMITTEXT, static_cast<WPARAM>(format->maxChars), 0);
      return 0;
    case WM_NOTIFY: {
      if (!lParam) return 0;
      const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
      if (code == PSN_SETACTIVE) {
        const int shown = ShowPageList(context, row);
        // The record is made after the list is shown, so that it starts from the settings' text.
        // An existing record is kept, since a second one under the same key would compete with it.
        if (shown && !PendingOf(page, row->controlId)) InitPending(page, row, format);
        FinishShow(page, row);
        return shown && PendingOf(page, row->controlId) ? 0 : 1;
      }
      if (code == PSN_KILLACTIVE) {
        const std::int32_t refused = CheckPageList(context, wParam, lParam, row, format, 1);
        // The record is freed when the page may be left. After a refusal the page stays active and
        // OnChange still needs it.
        if (!refused) FreePending(page, row->controlId);
        return refused;
      }
      return 0;
    }
    case WM_COMMAND:
      if (HIWORD(wParam) == EN_CHANGE) return OnChange(page, row, format);
      if (HIWORD(wParam) == EN_KILLFOCUS) {
        // Without a record the page is not being edited, so losing the focus stores nothing. A
        // refused list returns 0 here, as the commit has already shown its warning and set the
        // focus.
        if (!PendingOf(page, row->controlId)) return 0;
        return ctl_CommitPageList(context, row, format) == kCommitFailure ? 1 : 0;
      }
      return 1;
    case UIM_REFRESH: {
      // Only a refresh after restoring the defaults (their button has the
      // focus) replaces the text: other refreshes leave the user's typing.
      HWND defaults = GetDlgItem(page, kIdDefaults);
      WCHAR text[kPageListTextBytes / sizeof(WCHAR)] = {};
      if (BuildListText(context, row, text) && defaults && GetFocus() == defaults)
        SetDlgItemTextW(page, row->controlId, text);
      FinishShow(page, row);
      return 0;
    }
    case UIM_VALIDATE:
      // The same check as on leaving the page, but the record stays because the page remains open.
      return CheckPageList(context, wParam, lParam, row, format, 1);
    default:
      return 0;
  }
}
