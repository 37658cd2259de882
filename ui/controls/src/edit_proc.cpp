// The edit-field row handler: shows a setting in its field, checks and
// applies what the user typed when the field or the page is left, warns
// about refused texts and redisplays after changes elsewhere.
//
// Typed texts are never traced: a scrambled field holds a password.

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tarncore/messages.h"
#include "tarncst/cst_messages.h"
#include "tarncore/utils.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/win32ext.h"
#include "tarnplat/winuser.h"
#include "tarnui/control_kit.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"

using namespace tarnui;

namespace {

// Set while a field's text is put back from inside its own change
// notification, so the notification that this gives does not restore
// again. Per thread: it only guards the nested notification of the thread
// that sets it, and sheets on other threads never wait on it.
thread_local bool t_typingGuard = false;
// Set while the kit writes a field's text itself: that text is no typing
// and must not come back as a value change.
thread_local bool t_settingText = false;

// Holds a flag for one scope; every way out clears it.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

class BusyScope {
 public:
  explicit BusyScope(EditPending* pending) : pending_(pending) { pending_->busy = 1; }
  ~BusyScope() { pending_->busy = 0; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  EditPending* pending_;
};

const EditFormat* FormatOf(const void* extra) {
  const auto* formats = static_cast<const EditFormat* const*>(extra);
  return formats ? formats[0] : nullptr;
}

const ControlStoreOps* Store() { return ctl_GetControlStore(); }

EditPending* PendingOf(HWND page, std::int32_t id) {
  return static_cast<EditPending*>(pg_FindPageListData(kEditPendingList, page, id, 0));
}

void FreePendingRecord(EditPending* pending) {
  if (!pending) return;
  utl_GlobalFreeIfSet(pending->storedText);
  utl_GlobalFreeIfSet(pending->shownText);
  GlobalFree(pending);
}

WCHAR* CopyText(LPCWSTR text) {
  const std::size_t length = text ? std::char_traits<char16_t>::length(text) : 0;
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (length + 1) * sizeof(WCHAR)));
  if (copy && length) std::memcpy(copy, text, length * sizeof(WCHAR));
  return copy;
}

void ReplaceText(WCHAR** slot, WCHAR* text) {
  utl_GlobalFreeIfSet(*slot);
  *slot = text;
}

// The stored form of a typed text: scrambled for kEditScrambled, else a copy.
WCHAR* StoredForm(const EditFormat* format, LPCWSTR text) {
  // An empty text has no scrambled form: it is stored empty.
  if (!(format->flags & kEditScrambled) || !text || !text[0]) return CopyText(text);
  WCHAR* scrambled = nullptr;
  return utl_CodeStoredString(1, text, &scrambled) ? scrambled : nullptr;
}

// The field's text, at most its maximum characters.
WCHAR* ReadControlText(HWND page, std::int32_t id, const EditFormat* format) {
  const int capacity = (format->maxChars > 0 ? format->maxChars : 0) + 1;
  auto* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(capacity) * sizeof(WCHAR)));
  if (text) GetDlgItemTextW(page, id, text, capacity);
  return text;
}

void SetControlText(HWND page, std::int32_t id, LPCWSTR text) {
  const std::u16string next = text ? text : u"";
  // A field that already shows the text is left alone: writing it again
  // would move the caret of a user who is typing there.
  HWND control = GetDlgItem(page, id);
  const int length = control ? GetWindowTextLengthW(control) : 0;
  if (control && static_cast<std::size_t>(length) == next.size()) {
    std::u16string current(static_cast<std::size_t>(length) + 1, u'\0');
    GetWindowTextW(control, current.data(), length + 1);
    current.resize(static_cast<std::size_t>(length));
    if (current == next) return;
  }
  FlagScope scope(t_settingText);
  SetDlgItemTextW(page, id, next.c_str());
}

// The row's format for this message: dimensions take the decimals and the
// fixed-point form of the sheet's unit.
bool PrepareFormat(CallContext* context, const ControlRow* row, const EditFormat* format, EditFormatCopy* copy) {
  ctl_CopyEditFormat(format, copy);
  if ((format->flags & (kEditNumber | kEditDimension)) != (kEditNumber | kEditDimension)) return true;
  const ControlStoreOps* store = Store();
  std::uint16_t id = 0, type = 0;
  tarncore::FidValueHolder holder;
  if (!store || !store->rowValue || !store->rowValue(context, row, &id, &type, &holder)) return false;
  std::int32_t ignored = 0;
  return ctl_ConvertUnitValue(pg_GetCallWindow(context), kUnitToShown, id, type, holder.bytes, &ignored, copy) >= 0;
}

// A shown number from its stored form, or the other way round.
bool ConvertNumber(CallContext* context, int direction, std::uint16_t id, std::uint16_t type,
                   const EditFormatCopy* copy, std::int32_t in, std::int32_t* out) {
  HWND page = pg_GetCallWindow(context);
  std::int32_t v = in;
  EditFormatCopy scratch = *copy;
  scratch.format.number = scratch.hasNumber ? &scratch.number : nullptr;
  if (direction == kUnitToShown) {
    if (copy->hasNumber && copy->number.convertForDisplay) uiu_ConvertDisplayValue(kStoredToShown, id, type, &in, &v);
    if (copy->format.flags & kEditDimension) {
      std::int32_t shown = 0;
      if (ctl_ConvertUnitValue(page, kUnitToShown, id, type, &v, &shown, &scratch) < 0) return false;
      v = shown;
    }
  } else {
    if (copy->format.flags & kEditDimension) {
      std::int32_t stored = 0;
      if (ctl_ConvertUnitValue(page, kUnitToStored, id, type, &v, &stored, &scratch) < 0) return false;
      v = stored;
    }
    if (copy->hasNumber && copy->number.convertForDisplay) {
      const std::int32_t shown = v;
      uiu_ConvertDisplayValue(kShownToStored, id, type, &shown, &v);
    }
  }
  *out = v;
  return true;
}

int ShowValue(CallContext* context, const ControlRow* row, const EditFormatCopy* copy) {
  HWND page = pg_GetCallWindow(context);
  const ControlStoreOps* store = Store();
  std::uint16_t id = 0, type = 0;
  tarncore::FidValueHolder holder;
  if (!page || !GetDlgItem(page, row->controlId) || !store || !store->rowValue ||
      !store->rowValue(context, row, &id, &type, &holder))
    return 0;
  const EditFormat* format = &copy->format;
  if (format->flags & kEditNumber) {
    std::int32_t shown = 0;
    if (!ConvertNumber(context, kUnitToShown, id, type, copy, fid_ValueToInt(type, &holder), &shown)) return 0;
    WCHAR* text = ctl_FormatEditNumber(format, type, shown);
    if (!text) return 0;
    SetControlText(page, row->controlId, text);
    GlobalFree(text);
  } else {
    const auto* stored = static_cast<LPCWSTR>(holder.Pointer());
    WCHAR* plain = nullptr;
    if ((format->flags & kEditScrambled) && stored && utl_CodeStoredString(2, stored, &plain)) {
      SetControlText(page, row->controlId, plain);
      GlobalFree(plain);
    } else {
      SetControlText(page, row->controlId, stored);
    }
  }
  std::int32_t permission = 0;
  const int read = pg_GetCallPermission(context, &permission);
  if (permission == 1) ctl_ApplyRowState(page, row, nullptr);
  return read;
}

// A row's range: allowed values for numbers, allowed ANSI byte lengths for texts.
struct Range {
  std::int32_t minimum = 0, maximum = 0;
};

int Commit(CallContext* context, UINT message, const ControlRow* row, const EditFormatCopy* copy, int checkChars);

}  // namespace

int ctl_ShowEditValue(CallContext* context, const ControlRow* row, const EditFormat* format) {
  if (!context || !row || !format) return 0;
  EditFormatCopy copy;
  if (!PrepareFormat(context, row, format, &copy)) return 0;
  return ShowValue(context, row, &copy);
}

int ctl_InitEdit(HWND page, CallContext* context, const ControlRow* row, const EditFormat* format) {
  if (!page || !context || !row || !format) return 0;
  SendDlgItemMessageW(page, row->controlId, row->kind == kKindCombo ? CB_LIMITTEXT : EM_LIMITTEXT,
                      static_cast<WPARAM>(format->maxChars > 0 ? format->maxChars : 0), 0);
  if (!ctl_ShowEditValue(context, row, format)) return 0;
  auto* pending = static_cast<EditPending*>(GlobalAlloc(GPTR, sizeof(EditPending)));
  if (!pending) return 0;
  if (format->flags & kEditText) {
    pending->shownText = ReadControlText(page, row->controlId, format);
    pending->storedText = pending->shownText ? StoredForm(format, pending->shownText) : nullptr;
    if (!pending->shownText || !pending->storedText) {
      FreePendingRecord(pending);
      return 0;
    }
  }
  // A record left from an activation that was not closed stays; the new
  // one is dropped rather than lost in the list.
  if (pg_AddPageListData(kEditPendingList, page, row->controlId, 0, pending) != 0) {
    FreePendingRecord(pending);
    return PendingOf(page, row->controlId) ? 1 : 0;
  }
  return 1;
}

int ctl_FreeEditPending(CallContext* context, const ControlRow* row) {
  HWND page = pg_GetCallWindow(context);
  if (!page || !row) return 0;
  EditPending* pending = PendingOf(page, row->controlId);
  if (!pending) return 0;
  const int removed = pg_RemovePageListData(kEditPendingList, page, row->controlId, 0);
  FreePendingRecord(pending);
  return removed;
}

int ctl_ReadEditValue(CallContext* context, const ControlRow* row, std::int32_t* value, WCHAR** text,
                      const EditFormat* format, int checkChars) {
  if (text) *text = nullptr;
  HWND page = pg_GetCallWindow(context);
  const ControlStoreOps* store = Store();
  Range range;
  if (!page || !row || !format || !GetDlgItem(page, row->controlId) || !store || !store->rowRange ||
      !store->rowRange(context, row, &range.minimum, &range.maximum))
    return kEditFailure;
  // Page handlers hand in the table's format: a dimension is read with the
  // decimals of the sheet's unit all the same.
  EditFormatCopy prepared;
  if (!PrepareFormat(context, row, format, &prepared)) return kEditFailure;
  format = &prepared.format;
  WCHAR* typed = ReadControlText(page, row->controlId, format);
  if (!typed) return kEditFailure;
  std::int32_t number = 0;
  int result = ctl_ParseEditText(typed, format, checkChars, range.minimum, range.maximum, &number);
  if (format->flags & kEditNumber) {
    if (result == kEditValid) {
      if (value) *value = number;
    } else if (result == kEditInvalid && value) {
      // One above the highest shown value: the value change refuses it and
      // the field shows its value again.
      std::uint16_t id = 0, type = 0;
      tarncore::FidValueHolder holder;
      std::int32_t shownMax = range.maximum;
      if (store->rowValue && store->rowValue(context, row, &id, &type, &holder))
        ConvertNumber(context, kUnitToShown, id, type, &prepared, range.maximum, &shownMax);
      *value = shownMax + 1;
    }
  }
  if (result == kEditValid && text) {
    *text = typed;
  } else {
    GlobalFree(typed);
  }
  return result;
}

int ctl_ShowEditWarning(HWND page, CallContext* context, const ControlRow* row, std::int32_t controlId,
                        const EditFormat* format) {
  if (!page || !row || !format) return 0;
  EditPending* pending = PendingOf(page, controlId);
  if (!pending || pending->busy) return 0;
  BusyScope busy(pending);
  if (!format->rule || format->rule->warningId == kNoWarning) return 0;
  const ControlStoreOps* store = Store();
  Range range;
  if (!store || !store->rowRange || !store->rowRange(context, row, &range.minimum, &range.maximum)) return 0;
  const WCHAR* name = store->rowName ? store->rowName(page, row) : nullptr;
  if (!name) return 0;
  const auto id = static_cast<UINT>(format->rule->warningId);
  const std::int32_t shownMinimum =
      row->itemCount > 0 && row->items && row->items[0].functionId == kFidOneBasedName ? 1 : range.minimum;
  std::vector<tarncore::FormatArg> args;
  switch (id) {
    case kIdsRangeWarning:
      args = {name, range.minimum, range.maximum, range.maximum, range.maximum / 2};
      break;
    case kIdsLengthWarningA:
    case kIdsLengthWarningB:
    case kIdsLengthWarningC:
      args = {name, range.minimum, range.maximum};
      break;
    case kIdsMaxLengthWarning:
      args = {name, range.maximum};
      break;
    case kIdsCharsWarning:
      args = {name, shownMinimum, range.maximum};
      break;
    default:
      break;
  }
  WCHAR* text = nullptr;
  if (!uiu_LoadFormattedString(page, &text, 0, id, args)) return 0;
  const int answer = uiu_ShowResourceMessage(page, static_cast<int>(tarncst::kIdsConflictCaption), nullptr, MB_ICONWARNING,
                                             kTextGiven, text);
  GlobalFree(text);
  return answer == -1 ? 0 : 1;
}

namespace {

// The bitmap path's file name is checked whenever the path would be
// applied; a refused one is warned about and stays in the field to be
// corrected.
// The field loses the focus to the warning's box, and is checked again
// then: that second check refuses without a second box.
bool BitmapNameAccepted(HWND page, const ControlRow* row, const EditFormat* format) {
  WCHAR* path = ReadControlText(page, row->controlId, format);
  const bool valid = path && ctl_IsBitmapFileNameValid(path);
  utl_GlobalFreeIfSet(path);
  if (valid) return true;
  EditPending* pending = PendingOf(page, row->controlId);
  if (pending && pending->busy) return false;
  std::optional<BusyScope> busy;
  if (pending) busy.emplace(pending);
  uiu_ShowResourceMessage(page, static_cast<int>(tarncst::kIdsConflictCaption), nullptr, MB_ICONWARNING,
                          static_cast<int>(kIdsBadFileName), nullptr);
  return false;
}

// The stored form of a number shown in a field. A dimension whose shown
// form is that of the stored value or of a bound of the row's range is that
// value or bound: converted back from inches it could move by a rounding
// step (a setting the user left as it was changing, a bound typed as shown
// landing just outside the range).
bool ShownToStored(CallContext* context, const ControlRow* row, std::uint16_t id, std::uint16_t type,
                   const tarncore::FidValueHolder& current, const EditFormatCopy* copy, std::int32_t shown,
                   std::int32_t* stored) {
  if (copy->format.flags & kEditDimension) {
    std::vector<std::int32_t> exact = {static_cast<std::int32_t>(fid_ValueToInt(type, &current))};
    Range range;
    const ControlStoreOps* store = Store();
    if (store && store->rowRange && store->rowRange(context, row, &range.minimum, &range.maximum))
      exact.insert(exact.end(), {range.minimum, range.maximum});
    for (const std::int32_t value : exact) {
      std::int32_t same = 0;
      if (ConvertNumber(context, kUnitToShown, id, type, copy, value, &same) && same == shown) {
        *stored = value;
        return true;
      }
    }
  }
  return ConvertNumber(context, kUnitToStored, id, type, copy, shown, stored);
}

int Commit(CallContext* context, UINT message, const ControlRow* row, const EditFormatCopy* copy, int checkChars) {
  HWND page = pg_GetCallWindow(context);
  HWND control = page ? GetDlgItem(page, row->controlId) : nullptr;
  const ControlStoreOps* store = Store();
  if (!control || !store || !store->changeValue || !store->rowValue) return kCommitFailure;
  if (!IsWindowEnabled(control)) return kCommitDisabled;
  const EditFormat* format = &copy->format;
  if (row->controlId == kIdBitmapPath && !BitmapNameAccepted(page, row, format)) {
    SetFocus(control);
    return kCommitRefused;
  }
  std::uint16_t id = 0, type = 0;
  tarncore::FidValueHolder holder;
  if (!store->rowValue(context, row, &id, &type, &holder)) return kCommitFailure;
  std::int32_t number = 0;
  WCHAR* text = nullptr;
  const int read = ctl_ReadEditValue(context, row, &number, &text, format, checkChars);
  if (read == kEditFailure) return kCommitFailure;
  const bool isText = !(format->flags & kEditNumber);
  if (isText && read == kEditInvalid) {
    if (ctl_ShowEditWarning(page, context, row, row->controlId, format)) {
      SetFocus(control);
      ShowValue(context, row, copy);
      pg_SetChangeResult(context, 1, nullptr, row);
    } else {
      ShowValue(context, row, copy);
    }
    return kCommitRefused;
  }
  const void* newValue = nullptr;
  std::int32_t stored = 0;
  WCHAR* storedText = nullptr;
  if (!isText) {
    if (!ShownToStored(context, row, id, type, holder, copy, number, &stored)) return kCommitFailure;
    newValue = &stored;
  } else {
    storedText = StoredForm(format, text);
    if (!storedText) {
      GlobalFree(text);
      return kCommitFailure;
    }
    newValue = storedText;
  }
  int result = kCommitApplied;
  if (format->check) {
    const int checked = format->check(context, message, row, format, newValue, nullptr);
    if (checked == kCheckRefuseShow) {
      ShowValue(context, row, copy);
      SetFocus(control);
      result = kCommitRefused;
    } else if (checked != kCheckAccept) {
      result = checked;
    }
  }
  if (result == kCommitApplied) {
    std::uint16_t* changed = nullptr;
    const int change = store->changeValue(context, row, newValue, &changed);
    // The pending record follows only a text the setting took.
    if (isText && (change == kValueChanged || change == kValueEqual)) {
      if (EditPending* pending = PendingOf(page, row->controlId)) {
        ReplaceText(&pending->storedText, CopyText(storedText));
        ReplaceText(&pending->shownText, CopyText(text));
      }
    }
    if (change == kValueChanged) {
      pg_SetChangeResult(context, 1, changed, row);
    } else {
      utl_GlobalFreeIfSet(changed);
      if (change == kValueRefused || change == kValueEqual) ShowValue(context, row, copy);
      if (change == kValueRefused) {
        SetFocus(control);
        result = kCommitRefused;
      } else if (change != kValueEqual) {
        result = kCommitFailure;
      }
    }
  }
  utl_GlobalFreeIfSet(storedText);
  utl_GlobalFreeIfSet(text);
  return result;
}

// What the user typed, kept or put back on every change of a text field.
void OnEditChange(CallContext* context, const ControlRow* row, const EditFormatCopy* copy) {
  if (t_settingText) return;
  const EditFormat* format = &copy->format;
  HWND page = pg_GetCallWindow(context);
  EditPending* pending = PendingOf(page, row->controlId);
  const ControlStoreOps* store = Store();
  if (!(format->flags & kEditText) || !pending || !store || !store->rowRange || !store->changeValue) return;
  Range range;
  if (!store->rowRange(context, row, &range.minimum, &range.maximum)) return;
  WCHAR* text = ReadControlText(page, row->controlId, format);
  if (!text) return;
  char* ansi = nullptr;
  int bytes = 0;
  const bool converts = uiu_WideToAnsiStrict(text, &ansi, &bytes) != 0;
  utl_GlobalFreeIfSet(ansi);
  // A text that is still too short but otherwise passes is one being typed:
  // its length is judged when the field is left or the page validated.
  const bool stillShort = converts && bytes < range.minimum &&
                          ctl_ParseEditText(text, &copy->format, 1, 0, range.maximum, nullptr) == kEditValid;
  if (converts && bytes <= range.maximum && bytes <= format->maxChars) {
    // Kept as typed; applied at once only when it already passes the
    // field's checks, so a text the rule refuses never reaches the
    // settings (leaving the field warns about it and shows the value).
    // The bitmap path waits for the field to be left, where its file name
    // is checked: a half-typed path is no picture to store.
    const int checkChars = (format->triggers & kCheckAtKillFocus) != 0;
    WCHAR* storedText =
        row->controlId != kIdBitmapPath &&
                ctl_ParseEditText(text, format, checkChars, range.minimum, range.maximum, nullptr) == kEditValid
            ? StoredForm(format, text)
            : nullptr;
    if (storedText) {
      std::uint16_t* changed = nullptr;
      if (store->changeValue(context, row, storedText, &changed) == kValueChanged) {
        pg_SetChangeResult(context, 1, changed, row);
      } else {
        utl_GlobalFreeIfSet(changed);
      }
      ReplaceText(&pending->storedText, storedText);
    }
    ReplaceText(&pending->shownText, text);
    text = nullptr;
  } else if (!t_typingGuard) {
    FlagScope guard(t_typingGuard);
    SetControlText(page, row->controlId, pending->shownText);
    SendDlgItemMessageW(page, row->controlId, EM_SETSEL, static_cast<WPARAM>(range.maximum), range.maximum);
  }
  utl_GlobalFreeIfSet(text);
  HWND control = GetDlgItem(page, row->controlId);
  if ((format->flags & kEditCheckTyping) && !stillShort && control && IsWindowEnabled(control) &&
      GetFocus() == control && !t_typingGuard) {
    FlagScope guard(t_typingGuard);
    Commit(context, WM_COMMAND, row, copy, 1);
  }
}

std::int32_t OnEditCommand(CallContext* context, WPARAM wParam, const ControlRow* row, const EditFormatCopy* copy) {
  HWND page = pg_GetCallWindow(context);
  switch (HIWORD(wParam)) {
    case EN_KILLFOCUS: {
      EditPending* pending = PendingOf(page, row->controlId);
      if (pending && !pending->busy) Commit(context, WM_COMMAND, row, copy, (copy->format.triggers & kCheckAtKillFocus) != 0);
      return 0;
    }
    case EN_CHANGE:
      OnEditChange(context, row, copy);
      return 0;
    default:
      return 1;
  }
}

}  // namespace

int ctl_CommitEdit(CallContext* context, UINT message, const ControlRow* row, const EditFormat* format,
                   int checkChars) {
  if (!context || !row || !format) return kCommitFailure;
  EditFormatCopy copy;
  if (!PrepareFormat(context, row, format, &copy)) return kCommitFailure;
  return Commit(context, message, row, &copy, checkChars);
}

int ctl_ReadEditStoredValue(CallContext* context, const ControlRow* row, const EditFormat* format,
                            std::int32_t* stored) {
  const ControlStoreOps* store = Store();
  EditFormatCopy copy;
  std::uint16_t id = 0, type = 0;
  tarncore::FidValueHolder holder;
  if (!stored || !format || !(format->flags & kEditNumber) || !store || !store->rowValue ||
      !PrepareFormat(context, row, format, &copy) || !store->rowValue(context, row, &id, &type, &holder))
    return kEditFailure;
  std::int32_t shown = 0;
  const int read = ctl_ReadEditValue(context, row, &shown, nullptr, format, 0);
  if (read != kEditValid) return read;
  return ShownToStored(context, row, id, type, holder, &copy, shown, stored) ? kEditValid : kEditFailure;
}

std::int32_t ctl_CheckEdit(CallContext* context, UINT message, WPARAM /*wParam*/, LPARAM lParam,
                           const ControlRow* row, const void* /*extra*/, const EditFormat* format, int checkChars) {
  if (pg_GetCallBusy(context) == kActionCancel) return 0;
  if (message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_RESET)
    return 0;
  return ctl_CommitEdit(context, message, row, format, checkChars) == kCommitRefused ? 1 : 0;
}

std::int32_t ctl_EditProc(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                          const void* extra) {
  const EditFormat* format = FormatOf(extra);
  HWND page = pg_GetCallWindow(context);
  if (!row || !format || !page) return 0;
  switch (message) {
    case WM_NOTIFY: {
      if (!lParam) return 0;
      const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
      if (code == PSN_SETACTIVE) {
        ctl_InitEdit(page, context, row, format);
        return 0;
      }
      if (code == PSN_KILLACTIVE) {
        const std::int32_t refused =
            ctl_CheckEdit(context, message, wParam, lParam, row, extra, format, (format->triggers & kCheckAtKillActive) != 0);
        ctl_FreeEditPending(context, row);
        return refused;
      }
      if (code == PSN_RESET) {
        ctl_CheckEdit(context, message, wParam, lParam, row, extra, format, (format->triggers & kCheckAtReset) != 0);
        ctl_FreeEditPending(context, row);
        return 0;
      }
      if (code == PSN_APPLY) ctl_FreeEditPending(context, row);
      return 0;
    }
    case WM_COMMAND: {
      EditFormatCopy copy;
      if (!PrepareFormat(context, row, format, &copy)) return 1;
      return OnEditCommand(context, wParam, row, &copy);
    }
    case UIM_REFRESH: {
      const ControlRow* changed = pg_GetCallRow(context);
      if (!changed || changed->controlId == kNoControl || row->controlId == kNoControl) return 0;
      if (format->flags & kEditText) {
        if (changed->controlId == row->controlId) return 0;
        EditPending* pending = PendingOf(page, row->controlId);
        const ControlStoreOps* store = Store();
        std::uint16_t id = 0, type = 0;
        tarncore::FidValueHolder holder;
        if (pending && store && store->rowValue && store->rowValue(context, row, &id, &type, &holder))
          ReplaceText(&pending->storedText, CopyText(static_cast<LPCWSTR>(holder.Pointer())));
      }
      ctl_ShowEditValue(context, row, format);
      return 0;
    }
    case UIM_RESETDISPLAY:
      ctl_ShowEditValue(context, row, format);
      return 0;
    case UIM_VALIDATE:
      return ctl_CheckEdit(context, message, wParam, lParam, row, extra, format,
                           (format->triggers & kCheckAtValidate) != 0);
    default:
      return 0;
  }
}
