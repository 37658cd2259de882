// The paper page, the edge shift dialog of the paper-options sheet and the
// row handlers that the dimension rows of several dialogs share.
#include "tarnui/paper_page.h"

#include <cwctype>
#include <iterator>
#include <string>

#include "call_settings.h"
#include "page_set_ids.h"
#include "paperpage_ids.h"
#include "tarncore/messages.h"
#include "tarncore/utils.h"
#include "tarncst/cst_apply.h"
#include "tarncst/cst_engine.h"
#include "tarndraw/setting_ids.h"
#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/msgbox.h"
#include "tarnui/control_kit.h"
#include "tarnui/edit_format.h"
#include "tarnui/item_store.h"
#include "tarnui/list_controls.h"
#include "tarnui/main_page.h"
#include "tarnui/pictures.h"
#include "tarnui/push_buttons.h"
#include "tarnui/page_sets.h"
#include "tarnui/picture_sources.h"
#include "tarnui/picture_window.h"
#include "tarnui/sheet_session.h"
#include "tarnui/static_texts.h"
#include "tarnui/tooltips.h"
#include "tarnui/ui_units.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_windows.h"

namespace tarnui {
namespace {

// The null test on lParam has to stay ahead of the cast, because the notification header is read
// straight from that pointer.
bool IsNotify(UINT message, LPARAM lParam, UINT code) {
  return message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == code;
}

// The messages on which dimension rows show their texts.
bool IsShowMessage(UINT message, LPARAM lParam) {
  // PSN_SETACTIVE covers a page coming to the front, UIM_REFRESH a change while it is already
  // there. Handlers that test for this fill their texts again in both cases, so a unit chosen
  // elsewhere shows up on return to the page.
  return message == UIM_REFRESH || IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE));
}

using docsheet::SheetOf;

// The unit the pages show (the one the unit radios last chose).
std::int16_t ShownUnit(const SheetState* sheet) {
  // A missing sheet, or a stored unit other than kUnitInch, counts as millimetres, so callers need
  // no null test of their own.
  return sheet && sheet->committedUnit == kUnitInch ? kUnitInch : kUnitMm;
}


// Appends `text` to `out` (capacity characters with the terminator), cutting
// what does not fit.
void Append(WCHAR* out, std::size_t capacity, std::size_t* length, LPCWSTR text) {
  // A null text leaves the buffer as it is, without even writing a terminator, so the caller must
  // have ended the string already. *length must be below capacity on entry. With capacity 4 and
  // length 2, appending "ab" stores the 'a' at index 2 and the terminator at index 3.
  if (!text) return;
  while (*text && *length + 1 < capacity) out[(*length)++] = *text++;
  out[*length] = 0;
}

// A resource string of at most `chars` characters, empty for kNoLabelString
// or a missing string.
void LoadPart(HMODULE module, int id, WCHAR* out, int chars) {
  // The buffer must hold chars + 1 characters, since LoadStringW is given the size with the
  // terminator. Emptying it first means the early return below also leaves a valid string.
  out[0] = 0;
  if (id == kNoLabelString || id < 0) return;
  if (LoadStringW(module, static_cast<UINT>(id), out, chars + 1) <= 0) out[0] = 0;
}

}  // namespace
}  // namespace tarnui

using namespace tarnui;

// --- labels -------------------------------------------------------------------------------------

int dlg_SetUnitLabels(HWND page, std::int16_t unit, const std::int32_t* controlIds) {
  // Writes one unit text into a list of controls that ends with ID 0. Returns 0 without touching
  // the page when the list or the resource module is missing.
  HMODULE module = pg_GetResourceModule();
  if (!controlIds || !module) return 0;
  WCHAR text[kUnitLabelChars + 1] = {};
  // If the string cannot be loaded the text is emptied, so the labels go blank instead of keeping
  // the name of the unit shown before.
  if (LoadStringW(module, unit == kUnitInch ? kIdsUnitInch : kIdsUnitMm, text, kUnitLabelChars + 1) <= 0)
    text[0] = 0;
  // The list carries no count, so an array without the closing 0 would be read past its end.
  for (const std::int32_t* id = controlIds; *id; ++id) SetDlgItemTextW(page, *id, text);
  return 1;
}

// Builds name, extra, access key part and suffix into one label. The template supplies the key
// letter. If the name contains that letter, an ampersand goes before its first occurrence and the
// template text is dropped; otherwise the whole template is appended. With "&" as marker and
// "(&Z)" as template, "Zoom" becomes "&Zoom", while "Scale" becomes "Scale(&Z)".
int dlg_BuildMnemonicLabel(HMODULE module, WCHAR* out, std::size_t capacity, LPCWSTR name, int templateId,
                           int suffixId, LPCWSTR extra) {
  if (!module || !out || capacity == 0) return 0;
  // With a null name the copying block is skipped, so this is what ends the string before Append
  // runs.
  out[0] = 0;
  WCHAR pattern[kLabelPartChars + 1] = {};
  WCHAR suffix[kLabelPartChars + 1] = {};
  WCHAR marker[kLabelPartChars + 1] = {};
  LoadPart(module, templateId, pattern, kLabelPartChars);
  LoadPart(module, suffixId, suffix, kLabelPartChars);
  LoadPart(module, static_cast<int>(kIdsAccessKeyMarker), marker, kLabelPartChars);

  // The access key is the template's character after the marker.
  WCHAR key = 0;
  // An empty marker must skip the search: comparing zero characters succeeds at once, and the
  // first character of the template would be taken for the key.
  if (marker[0]) {
    const std::size_t markerLength = static_cast<std::size_t>(lstrlenW(marker));
    for (const WCHAR* p = pattern; *p; ++p) {
      if (std::char_traits<WCHAR>::compare(p, marker, markerLength) == 0) {
        // If the marker is the last thing in the template, this reads the terminator. The key then
        // stays 0, the name gets no ampersand and the template is appended as it is.
        key = p[markerLength];
        break;
      }
    }
  }
  std::size_t length = 0;
  bool placed = false;
  if (name) {
    const WCHAR* at = nullptr;
    if (key) {
      // Both cases are tried, so a template key 'Z' also finds a 'z' inside the name. The name
      // keeps its own spelling, as the key letter is used just for the search.
      const auto upper = static_cast<wint_t>(std::towupper(static_cast<wint_t>(key)));
      const auto lower = static_cast<wint_t>(std::towlower(static_cast<wint_t>(key)));
      for (const WCHAR* p = name; *p; ++p) {
        if (static_cast<wint_t>(*p) == upper || static_cast<wint_t>(*p) == lower) {
          // The first match wins, so a letter that occurs twice in the name is marked once.
          at = p;
          break;
        }
      }
    }
    for (const WCHAR* p = name; *p && length + 1 < capacity; ++p) {
      // The ampersand needs room for itself, the letter and the terminator. Without that room the
      // letter is copied plain and `placed` stays false, so the label cannot end in a lone
      // ampersand. With capacity 3 and the key on the first letter of "AB" the result is "&A".
      if (p == at && length + 2 < capacity) {
        out[length++] = u'&';
        placed = true;
      }
      out[length++] = *p;
    }
    out[length] = 0;
  }
  // The extra text goes directly behind the name and before an appended template, giving for
  // example name, range, "(&Z)", suffix. Changing the order of these calls changes the visible
  // label.
  Append(out, capacity, &length, extra);
  if (!placed) Append(out, capacity, &length, pattern);
  Append(out, capacity, &length, suffix);
  return 1;
}

// Takes the name from a resource string and leaves the rest to dlg_BuildMnemonicLabel. For
// kNoLabelString it returns 0 and leaves `out` untouched, whereas a string that fails to load
// counts as an empty name and the other parts are still composed.
int dlg_LoadMnemonicLabel(HMODULE module, WCHAR* out, std::size_t capacity, int nameId, int templateId,
                          int suffixId, LPCWSTR extra) {
  if (!module || !out || capacity == 0 || nameId == kNoLabelString) return 0;
  WCHAR name[kLabelNameChars + 1] = {};
  LoadPart(module, nameId, name, kLabelNameChars);
  return dlg_BuildMnemonicLabel(module, out, capacity, name, templateId, suffixId, extra);
}

// Takes the name from the model's record for the setting instead of from a resource. Without a
// sheet or model the name stays null, and the label is made of the extra text, template and
// suffix.
int dlg_ComposeItemLabel(HWND page, WCHAR* out, std::size_t capacity, std::uint16_t functionId, int templateId,
                         int suffixId, LPCWSTR extra) {
  HMODULE module = pg_GetResourceModule();
  if (!module || !out || capacity == 0) return 0;
  const SheetState* sheet = pg_GetSheetState(page);
  const WCHAR* name = nullptr;
  DddRecord* record = nullptr;
  BYTE listKind = 0;
  DWORD optionCount = 0;
  std::uint16_t error = 0;
  if (sheet && sheet->model)
    ddd_GetIdRecord(sheet->model, functionId, &listKind, &optionCount, &name, &record, &error);
  const int result = dlg_BuildMnemonicLabel(module, out, capacity, name, templateId, suffixId, extra);
  // The name came from the same lookup as this record, so the record is released after the label
  // has copied the text, not before.
  if (record) ddd_FreeRecord(record);
  return result;
}

// --- dimension rows -------------------------------------------------------------------------------

std::int32_t dlg_UnitLabelHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const ControlRow* row, const void* extra) {
  if (IsShowMessage(message, lParam) && row) {
    // dlg_SetUnitLabels expects a list ended by 0, so the row's single control is wrapped in one.
    const std::int32_t controls[] = {row->controlId, 0};
    dlg_SetUnitLabels(pg_GetCallWindow(context), ShownUnit(SheetOf(context)), controls);
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// Shows the permitted range of the row's first item. The limits arrive as stored numbers, are
// converted for display, formatted in the sheet's unit and then written alone or as part of a
// composed label.
std::int32_t dlg_RangeLabelHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const ControlRow* row, const void* extra) {
  if (IsShowMessage(message, lParam) && row && row->itemCount > 0 && row->items) {
    HWND page = pg_GetCallWindow(context);
    const std::uint16_t id = row->items[0].functionId;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    // When no range can be obtained, the control keeps the text it has.
    if (itm_GetRowRange(context, row, &minimum, &maximum)) {
      void* devmode = nullptr;
      void* printerData = nullptr;
      std::uint16_t type = 0;
      std::int32_t size = 0;
      // The value itself is not used here. The read is made for the setting's type, which the two
      // conversions below need; if it is skipped, they get type 0.
      tarncore::FidValueHolder holder;
      if (pg_GetCallSettings(context, &devmode, &printerData) && devmode)
        fid_GetValue(id, devmode, printerData, &type, &size, &holder);
      // The results start out as the stored limits, so a conversion that writes nothing still
      // leaves usable numbers for the hint.
      std::int32_t shownMinimum = minimum;
      std::int32_t shownMaximum = maximum;
      uiu_ConvertDisplayValue(kStoredToShown, id, type, &minimum, &shownMinimum);
      uiu_ConvertDisplayValue(kStoredToShown, id, type, &maximum, &shownMaximum);
      WCHAR hint[64] = {};
      // This call takes the maximum before the minimum, the reverse of itm_GetRowRange above.
      ctl_FormatRangeHint(page, row->controlId, id, shownMaximum, shownMinimum, ShownUnit(SheetOf(context)), hint,
                          std::size(hint));
      // A range text without an access key of its own stands beside a
      // field that another label names: it shows the range alone.
      // Beside the setting's name the range is a word of its own.
      WCHAR label[kComposedLabelChars] = {};
      // This copy with a leading space is for the composed label; the plain hint is used where the
      // range stands alone.
      const std::u16string apart = u" " + std::u16string(hint);
      if (row->accessKeyString == kNoControl)
        SetDlgItemTextW(page, row->controlId, hint);
      else if (dlg_ComposeItemLabel(page, label, std::size(label), id, row->accessKeyString,
                                    static_cast<int>(kIdsRangeLabelSuffix), apart.c_str()))
        SetDlgItemTextW(page, row->controlId, label);
    }
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

std::int32_t dlg_UnitRadioHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const ControlRow* row, const void* extra) {
  // The default handling runs first, so the check marks set below are the last word on which radio
  // is selected.
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  SheetState* sheet = SheetOf(context);
  const auto* pair = static_cast<const RadioButtonList*>(extra);
  // The order of the pair carries meaning: index 0 is millimetres and index 1 is inches. With
  // fewer than two buttons neither marks nor unit are touched.
  if (!sheet || !pair || pair->count < 2 || !pair->controlIds) return 1;
  HWND page = pg_GetCallWindow(context);
  const std::int32_t first = pair->controlIds[0];
  const std::int32_t second = pair->controlIds[1];
  if (IsShowMessage(message, lParam)) {
    // CheckRadioButton clears the buttons in the ID range from first to second before it checks
    // one, so the two IDs must be ascending with no unrelated radio button between them.
    CheckRadioButton(page, first, second, ShownUnit(sheet) == kUnitInch ? second : first);
  } else if (message == WM_COMMAND) {
    // The unit is taken from which control sent the command, not from the check marks. An ID other
    // than the second button's counts as millimetres.
    pg_ChooseUnit(sheet, LOWORD(wParam) == static_cast<WORD>(second) ? kUnitInch : kUnitMm);
    // No list of changed setting IDs goes along, because the unit is state of the sheet and was
    // not written to the settings here.
    pg_SetChangeResult(context, 1, nullptr, row);
  }
  return result;
}

// Lets the picture code handle the message, then shows the picture just while a shift edge is set.
std::int32_t dlg_ShiftPictureHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const ControlRow* row, const void* extra) {
  HWND page = pg_GetCallWindow(context);
  if (row) prv_PicturePageHandler(page, message, wParam, lParam, row->controlId);
  if (IsShowMessage(message, lParam) && row) {
    std::int64_t edge = 0;
    // An edge that cannot be read is treated like edge 0, so the picture is hidden in both cases.
    const bool shown = uiu_GetPageItemValue(context, tarndraw::fid::kGutterEdge, &edge) && edge != 0;
    if (HWND control = GetDlgItem(page, row->controlId)) {
      // The enabled state follows the visibility, so the control does not stay enabled while it is
      // hidden.
      EnableWindow(control, shown ? TRUE : FALSE);
      ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
    }
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// --- zoom -----------------------------------------------------------------------------------------

namespace {

// The page-layout fit check of the zoom edit is running (its message box is
// open); the sheet thread's own flag, so the box's focus changes do not
// start a second one.
thread_local bool t_layoutCheckBusy = false;

// The value of a setting in the call's current settings, as the number the
// item store writes.
bool ReadSetting(CallContext* context, std::uint16_t id, std::uint16_t* type, tarncore::FidValueHolder* holder) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  // A missing devmode means there is nothing to read from, while the printer data pointer is
  // passed on as it comes. On false, callers must not use the type or the value.
  if (!pg_GetCallSettings(context, &devmode, &printerData) || !devmode) return false;
  std::int32_t size = 0;
  return fid_GetValue(id, devmode, printerData, type, &size, holder) == tarndm::kDmaOk;
}

// A user change of the row's value to `number`; the changed IDs go to the
// framework, which refreshes the page.
int ChangeRowNumber(CallContext* context, const ControlRow* row, const ValueRecord* record, std::int32_t number) {
  tarncore::FidValueHolder value;
  // The number is widened with its sign before it becomes raw bits: -5 is stored as
  // 0xFFFFFFFFFFFFFFFB, so a reader of the full 64 bits still sees -5 and not 4294967291.
  value.SetRaw(static_cast<std::uint64_t>(static_cast<std::int64_t>(number)));
  std::uint16_t* changed = nullptr;
  const int result = itm_ChangeValue(context, row, record, record->type, value.bytes, &changed);
  // The list of changed IDs has one owner on each path: after kChangeDone it is handed to the
  // framework, otherwise it is freed here.
  if (result == kChangeDone)
    pg_SetChangeResult(context, 1, changed, row);
  else
    utl_GlobalFreeIfSet(changed);
  return result;
}

// The fit check on the zoom the row holds.
void CheckLayoutFit(CallContext* context, const ControlRow* row) {
  // A second entry on this thread comes from inside the first call, while its box is open, so it
  // returns at once instead of waiting.
  if (t_layoutCheckBusy) return;
  HWND page = pg_GetCallWindow(context);
  const SheetState* sheet = SheetOf(context);
  const std::uint16_t id = itm_GetRowActiveItem(page, row);
  std::uint16_t type = 0;
  tarncore::FidValueHolder value;
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!sheet || !ReadSetting(context, id, &type, &value) || !pg_GetCallSettings(context, &devmode, &printerData))
    return;
  // Both structures just point at the sheet's settings and at the local value, so they are good
  // for the length of this call and must not be kept.
  const CstSettingsRef settings{sheet->model, devmode, printerData};
  const CstItem item{id, type, value.bytes};
  // The flag has to be cleared on the way out. An early return added between these lines would
  // switch the check off for this thread from then on.
  t_layoutCheckBusy = true;
  cst_CheckPageLayoutFit(page, &settings, &item);
  t_layoutCheckBusy = false;
}

}  // namespace

// The flag is thread-local, so the answer holds for the calling thread; asked from another thread,
// this reports that thread's own flag.
bool dlg_IsLayoutCheckBusy() { return t_layoutCheckBusy; }

// Brings the zoom field in line with the manual zoom switch. With the switch on, the user's zoom
// is kept; with it off, the computed zoom is written. Returns 0 when the page, row, value, option
// list or switch is unavailable, and dlg_ZoomEditHandler then ends the message without the default
// handling.
int dlg_SyncZoom(CallContext* context, UINT message, const ControlRow* row) {
  HWND page = pg_GetCallWindow(context);
  if (!page || !row) return 0;
  // The field shows its state first, so a zoom the model lacks is shown
  // disabled even though there is nothing to compute.
  std::int16_t state = 0;
  ctl_ApplyRowState(page, row, &state);
  const ValueRecord* record = itm_GetRowCurrentValue(page, row);
  // A setting without an option list ends here, after its state has been applied to the control.
  if (!record || !itm_GetCachedOptionList(context, record->functionId)) return 0;
  std::uint16_t type = 0;
  tarncore::FidValueHolder manual;
  if (!ReadSetting(context, tarndraw::fid::kZoomOn, &type, &manual)) return 0;
  // In manual mode an activation, or a refresh caused by another setting, leaves the number alone.
  // Without this split, coming back to the page would overwrite what the user typed.
  if (fid_ValueToInt(type, &manual) != 0) {
    // Only the switch itself moves the focus and starts the zoom over.
    if (message == UIM_REFRESH && pg_IsIdChanged(context, tarndraw::fid::kZoomOn)) {
      if (HWND edit = GetDlgItem(page, row->controlId)) SetFocus(edit);
      // The zoom restarts at kZoomNeutral, and the row is read again so that the edit shows the
      // number just stored. If the change does not go through, the edit keeps its text.
      if (ChangeRowNumber(context, row, record, kZoomNeutral) == kChangeDone) itm_ReadRowValue(context, row);
    }
    return 1;
  }
  // The computed zoom is written while the field is unrestricted or merely read-only. Read-only
  // must be let through, since it stops the user's typing but not this update. In other states the
  // setting is left alone.
  if (state == 0 || state == kStateReadOnly) {
    std::int32_t fit = 0;
    // If no effective zoom can be worked out, nothing is written, yet the function still returns 1
    // and the default handling goes on.
    if (ctl_GetEffectiveZoom(context, &fit) && ChangeRowNumber(context, row, record, fit) == kChangeDone)
      itm_ReadRowValue(context, row);
  }
  return 1;
}

// Joins three jobs of the zoom edit: syncing with the switch when shown, marking the page as
// changed while typing, and checking the layout fit once the user leaves the field or the page.
std::int32_t dlg_ZoomEditHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const ControlRow* row, const void* extra) {
  HWND page = pg_GetCallWindow(context);
  if (!page || !row) return RunDefault(context, message, wParam, lParam, row, extra);
  if (IsShowMessage(message, lParam)) {
    if (!dlg_SyncZoom(context, message, row)) return 0;
  } else if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
    WCHAR text[16] = {};
    GetDlgItemTextW(page, row->controlId, text, 16);
    WCHAR* end = nullptr;
    // The end pointer tells a complete number from a partial one. The casts work because wchar_t
    // is as wide as WCHAR, 16 bits, on Windows.
    const long typed = wcstol(reinterpret_cast<const wchar_t*>(text), reinterpret_cast<wchar_t**>(&end), 10);
    std::uint16_t type = 0;
    tarncore::FidValueHolder value;
    // The page is marked when the text is a whole number that differs from the stored zoom. With
    // 100 stored, "120" marks it, while "100", an empty field and "12x" do not. This also keeps
    // the program's own rewriting of the stored number from counting as an edit.
    if (text[0] != 0 && end && *end == 0 && ReadSetting(context, itm_GetRowActiveItem(page, row), &type, &value) &&
        typed != fid_ValueToInt(type, &value))
      uiu_MarkPageChanged(page);
  } else if (message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS) {
    // The edit procedure runs before the check, because CheckLayoutFit reads the zoom from the
    // settings and not from the text in the control.
    const std::int32_t result = ctl_EditProc(context, message, wParam, lParam, row, extra);
    HWND focus = GetFocus();
    // GetFocus returns null when the focus went to a window of another thread, for instance
    // another program, and then no box should appear. Moving to the manual zoom box is left out
    // too, since switching it replaces the zoom through dlg_SyncZoom anyway.
    if (focus && focus != GetDlgItem(page, IDC_PAPER_MANUAL_ZOOM)) CheckLayoutFit(context, row);
    return result;
  } else if (IsNotify(message, lParam, static_cast<UINT>(PSN_KILLACTIVE)) &&
             GetFocus() == GetDlgItem(page, row->controlId)) {
    // The page is being left with the focus still in the edit, so its EN_KILLFOCUS has not come
    // yet and the entry is handled here. The edit procedure's answer is returned whatever the fit
    // check finds.
    const std::int32_t result = ctl_EditProc(context, message, wParam, lParam, row, extra);
    CheckLayoutFit(context, row);
    return result;
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// --- paper source ---------------------------------------------------------------------------------

int dlg_ConfirmPaperSource(CallContext* context, const ControlRow* row, std::uint16_t functionId,
                           std::int32_t comboId, std::int64_t required, UINT messageId) {
  // Offers to switch the setting to the value a dialog works on. It returns 0 if the list, the
  // option, the current value or the message text is not available, and 1 otherwise, which
  // includes a "No" and a failed write.
  HWND page = pg_GetCallWindow(context);
  const OptionList* list = itm_GetCachedOptionList(context, functionId);
  if (!page || !list || !list->entries) return 0;
  std::int32_t index = -1;
  for (std::int32_t i = 0; i < list->count; ++i) {
    // Options are matched by value, not by position, and the first match is used. If the model
    // lacks the required source there is nothing to offer, so the function leaves without a
    // question.
    if (fid_ValueToInt(static_cast<std::uint16_t>(list->valueType), &list->entries[i].value) == required) {
      index = i;
      break;
    }
  }
  if (index < 0) return 0;
  std::int16_t state = 0;
  std::int32_t slotValue = 0;
  // A constraint limits the option: the engine answers for it, not a question.
  if (itm_GetItemSlotState(page, functionId, index, &state, &slotValue) && state != 0) return 1;
  std::uint16_t type = 0;
  tarncore::FidValueHolder current;
  if (!ReadSetting(context, functionId, &type, &current)) return 0;
  // The required source is already set, so the user is not asked. The type read here is used again
  // for the write further down.
  if (fid_ValueToInt(type, &current) == required) return 1;

  // The option or the list may come without a text; empty strings keep null pointers out of the
  // formatting.
  const WCHAR* option = list->entries[index].text ? list->entries[index].text : u"";
  const WCHAR* name = list->name ? list->name : u"";
  const tarncore::FormatArg args[] = {name, option, option};
  WCHAR* text = nullptr;
  if (!uiu_LoadFormattedString(page, &text, 0, messageId, args)) return 0;
  WCHAR caption[128] = {};
  LoadStringW(pg_GetResourceModule(), kIdsConfirmSourceCaption, caption, 128);
  const int answer = MessageBoxW(page, text, caption, MB_ICONINFORMATION | MB_YESNO);
  // The formatted text was allocated for this call and is needed just until the box closes.
  GlobalFree(text);
  if (answer != IDYES) return 1;

  void* devmode = nullptr;
  void* printerData = nullptr;
  // The settings pointers are fetched after the box has closed. A message box runs its own message
  // loop, so pointers taken before it could be out of date by now.
  if (!pg_GetCallSettings(context, &devmode, &printerData) || !devmode ||
      fid_SetValueTypedV(devmode, printerData, functionId, type, required) != 0)
    return 1;
  // The combo lists only the options that are not hidden.
  WPARAM position = 0;
  // Turns the index in the option list into a position in the combo by counting the earlier
  // options that are not hidden. For index 3 with option 1 hidden, options 0 and 2 count, which
  // gives position 2. An option whose state cannot be read counts as listed.
  for (std::int32_t i = 0; i < index; ++i) {
    std::int16_t before = 0;
    if (!itm_GetItemSlotState(page, functionId, i, &before, &slotValue) || before != kStateHidden) ++position;
  }
  // CB_SETCURSEL sends no CBN_SELCHANGE, so this moves the selection without starting the change
  // handling. The setting itself was already written above.
  SendDlgItemMessageW(page, comboId, CB_SETCURSEL, position, 0);
  itm_ReadRowValue(context, row);
  return 1;
}

// The source and tray buttons ask for the paper source their dialog works
// on; a button whose dialog no page builds would open nothing, so it asks
// nothing and is not offered.
// A button whose dialog no page builds is not offered. The label update that
// follows the rows' showing sets a button that is its own label by its
// item's state, so the hiding is posted to the row and done after it.
static std::int32_t HideWithoutItsDialog(CallContext* context, UINT message, LPARAM lParam, const ControlRow* row,
                                           const void* extra, std::int32_t result) {
  // The default result is passed through on each path; this function just adds the hiding. A
  // button whose dialog exists leaves here.
  if (!row || !ctl_ActionDialogMissing(static_cast<const PushButtonAction*>(extra))) return result;
  HWND page = pg_GetCallWindow(context);
  if (message == WM_INITDIALOG || IsShowMessage(message, lParam)) {
    // The post is repeated on each showing, because each one can make the button visible again.
    // wParam names the row's control and lParam tells this message from other row messages.
    PostMessageW(page, UIM_ROWMESSAGE, static_cast<WPARAM>(row->controlId), kRowMessageNotOffered);
  } else if (message == UIM_ROWMESSAGE && lParam == kRowMessageNotOffered) {
    if (HWND button = GetDlgItem(page, row->controlId)) {
      // Hiding alone is not enough: the dialog manager can still press a hidden button through its
      // access key, but not a disabled one.
      EnableWindow(button, FALSE);
      ShowWindow(button, SW_HIDE);
    }
  }
  return result;
}

std::int32_t dlg_PaperSourceDialogButton4(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                          const ControlRow* row, const void* extra) {
  // The question comes before the default handling of the click, so an accepted source is already
  // in the settings when the action runs. The return value is not looked at, so the action also
  // runs after a "No".
  if (message == WM_COMMAND && !ctl_ActionDialogMissing(static_cast<const PushButtonAction*>(extra)))
    dlg_ConfirmPaperSource(context, row, tarndraw::fid::kTray, kPaperSourceCombo, kSourceForDialog40,
                           kIdsConfirmSourceDialog40);
  // RunDefault is an argument here, so it has finished before HideWithoutItsDialog starts. The
  // hiding relies on that order.
  return HideWithoutItsDialog(context, message, lParam, row, extra,
                                RunDefault(context, message, wParam, lParam, row, extra));
}

std::int32_t dlg_PaperSourceDialogButton7(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                          const ControlRow* row, const void* extra) {
  if (message == WM_COMMAND && !ctl_ActionDialogMissing(static_cast<const PushButtonAction*>(extra))) {
    // Called ahead of the question, so that it is already in force when the message box takes the
    // focus from the page.
    dlg_AllowNextLeave(context);
    dlg_ConfirmPaperSource(context, row, tarndraw::fid::kTray, kPaperSourceCombo, kSourceForDialog41,
                           kIdsConfirmSourceDialog41);
  }
  return HideWithoutItsDialog(context, message, lParam, row, extra,
                                RunDefault(context, message, wParam, lParam, row, extra));
}

// --- the tables -----------------------------------------------------------------------------------

namespace tarnui {
namespace {

// For rows that must be read both when the page comes up and after a setting has changed.
constexpr std::uint16_t kRefreshAll = kRefreshOnActivate | kRefreshAfterChange;

// A fixed picture of a page: what the page does for it, then its row.
std::int32_t PicturePageRow(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                            const void* extra) {
  // The picture code sees the message before the default handling does, as in
  // dlg_ShiftPictureHandler, but here the picture's visibility is left alone.
  if (row) prv_PicturePageHandler(pg_GetCallWindow(context), message, wParam, lParam, row->controlId);
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// --- the paper page ---
const ControlItem kOrientationItems[] = {{tarndraw::fid::kOrientation, kRefreshAll}};
const ControlItem kLayoutItems[] = {{295, kRefreshAll}};
const ControlItem kOrderItems[] = {{tarndraw::fid::kNupOrder, kRefreshAll}};
const ControlItem kBorderItems[] = {{1337, kRefreshAll}};
// The button carries an ID of its own, and kOpenPaperDialog names the same one. The two places
// have to agree.
const ControlItem kPaperDialogItems[] = {{kFidPaperDialogButton, kRefreshAll}};
const ControlItem kOutputItems[] = {{tarndraw::fid::kOutputPaper, kRefreshAll}};
const ControlItem kManualZoomItems[] = {{tarndraw::fid::kZoomOn, kRefreshAll}};
// The zoom edit, its label and its unit text share this list, so the three follow the same
// setting.
const ControlItem kZoomItems[] = {{tarndraw::fid::kZoomPercent, kRefreshAll}};
const ControlItem kOptionsItems[] = {{kFidPaperOptionsButton, kRefreshAll}};

// A named constant is needed because rows take their flags by pointer, with null meaning that none
// are given.
constexpr std::uint8_t kAlwaysEnabled = kRowAlwaysEnabled;
const ListFormat kOptionList = {kListModeOptions, 0, 0, kListStateIcons, nullptr, nullptr, nullptr, nullptr};
// The page's preview is the job's finishing picture, or on a model without
// finishing pictures the settings icon panel in its place.
const PictureRowData kFinishingPicture = {prv_FinishingPicture, 0, nullptr, 0, 1, kBackgroundSnapshot, 1};

constexpr NumberFormat kWholeNumber{0, 0};
// Entries are checked when the page is left, when the field loses the focus and when the sheet
// validates. Both the zoom and the distance formats use this set.
constexpr std::uint8_t kEditChecks = kCheckAtKillActive | kCheckAtKillFocus | kCheckAtValidate;
// A sign is rejected for the zoom; the distance format below does not ask for that.
constexpr EditFormat kZoomFormat{kEditNumber | kEditRejectSign, 3, nullptr, &kWholeNumber, kEditChecks, nullptr};
// Edit rows receive an array of format pointers, not the format itself, unlike list rows, which
// get the address of their ListFormat. As the row data is untyped, a mix-up would compile.
const EditFormat* const kZoomFormats[] = {&kZoomFormat};
// The shift distances are stored in tenths and shown in the sheet's unit.
constexpr NumberFormat kDistanceNumber{0, 1};
constexpr EditFormat kDistanceFormat{kEditNumber, 6, nullptr, &kDistanceNumber, kEditChecks, nullptr};
const EditFormat* const kDistanceFormats[] = {&kDistanceFormat};
constexpr UpDownFormat kDistanceSpin{1};

// Shared by the three dialogs that have no rows. The null row pointer goes with the count 0, and
// both must change together if rows are added.
constexpr PageControls kNoRows{nullptr, 0, 0, nullptr, nullptr, 0};
constexpr WndInfo kPaperDialogEntry{kDialogPaper, &kNoRows, nullptr};
constexpr WndInfo kOptionsSecondEntry{kDialogPaperOptionsSecond, &kNoRows, nullptr};
constexpr WndInfo kMarginsEntry{kDialogMargins, &kNoRows, nullptr};

const PageTemplate kPaperDialog{IDD_PAPER_DIALOG, PlainPageProc<kDialogPaper, kPageKindModal>, kDialogPaper,
                                kNoControl, 0, nullptr, 0};
// The edge shift page must stay first, because kEdgeShiftTemplate is copied from element 0. The
// array size feeds the page count in kOpenPaperOptions, so a page added here is counted there by
// itself.
const PageTemplate kPaperOptionsPages[] = {
    {IDD_EDGE_SHIFT, dlg_SubPage14Proc, kDialogEdgeShift, kNoControl, 0, nullptr, 0},
    {IDD_PAPER_OPTIONS_SECOND, PlainPageProc<kDialogPaperOptionsSecond, kPageKindNested>,
     kDialogPaperOptionsSecond, kNoControl, 0, nullptr, 0},
    {IDD_MARGINS, PlainPageProc<kDialogMargins, kPageKindNested>, kDialogMargins, kNoControl, 0, nullptr, 0},
};

const ModalDialogTarget kOpenPaperDialog = {&kPaperDialog, kPreCheckBeforeOpening, kFidPaperDialogButton};
// The print position page of the paper options has no rows to show: the
// sheet is the three pages that do.
const NestedSheetTarget kOpenPaperOptions = {kPaperOptionsPages,
                                             static_cast<std::int32_t>(std::size(kPaperOptionsPages)),
                                             kNoControl,
                                             kPreCheckBeforeOpening,
                                             kFidPaperOptionsButton,
                                             kIdsPaperOptionsTitle,
                                             0};
// The action kind tells the receiver how to read the target pointer, so kActionModalDialog must go
// with a ModalDialogTarget and kActionNestedSheet with a NestedSheetTarget.
const PushButtonAction kPaperDialogAction = {kActionModalDialog, &kOpenPaperDialog};
const PushButtonAction kPaperOptionsAction = {kActionNestedSheet, &kOpenPaperOptions};

// The item count is taken with std::size, so `items` must be a real array; a plain pointer does
// not compile. Rows without items are therefore written out in full with 0 and nullptr.
#define PP_ROW(control, items, kind, handler, extra, label, key, flags)                                             \
  ControlRow {                                                                                                       \
    control, static_cast<std::int32_t>(std::size(items)), items, kind, handler, extra, label, key, flags            \
  }

// Check boxes and push buttons name themselves as their label control, while combos name the
// separate text beside them. The two dialog buttons carry kAlwaysEnabled, and the zoom edit has no
// label because a row of its own handles that text.
const ControlRow kPaperRows[] = {
    {IDC_PAPER_PREVIEW, 0, nullptr, kKindPreview, prv_FinishingPictureProc, &kFinishingPicture, kNoControl,
     kNoControl, nullptr},
    PP_ROW(IDC_PAPER_ORIENTATION, kOrientationItems, kKindCombo, nullptr, &kOptionList, IDC_PAPER_ORIENTATION_LABEL,
           9117, nullptr),
    PP_ROW(IDC_PAPER_LAYOUT, kLayoutItems, kKindCombo, nullptr, &kOptionList, IDC_PAPER_LAYOUT_LABEL, 9115, nullptr),
    PP_ROW(IDC_PAPER_ORDER, kOrderItems, kKindCombo, dlg_ComboStatesHandler, &kOptionList, IDC_PAPER_ORDER_LABEL,
           9116, nullptr),
    PP_ROW(IDC_PAPER_BORDER, kBorderItems, kKindCheckBox, nullptr, nullptr, IDC_PAPER_BORDER, 9282, nullptr),
    PP_ROW(IDC_PAPER_DIALOG, kPaperDialogItems, kKindPushButton, nullptr, &kPaperDialogAction, IDC_PAPER_DIALOG,
           9120, &kAlwaysEnabled),
    PP_ROW(IDC_PAPER_OUTPUT, kOutputItems, kKindCombo, dlg_PaperSizeComboHandler, &kOptionList,
           IDC_PAPER_OUTPUT_LABEL, 9114, nullptr),
    PP_ROW(IDC_PAPER_MANUAL_ZOOM, kManualZoomItems, kKindCheckBox, nullptr, nullptr, IDC_PAPER_MANUAL_ZOOM, 9110,
           nullptr),
    PP_ROW(IDC_PAPER_ZOOM, kZoomItems, kKindEdit, dlg_ZoomEditHandler, kZoomFormats, kNoControl, kNoControl,
           nullptr),
    PP_ROW(IDC_PAPER_ZOOM_LABEL, kZoomItems, kKindStatic, nullptr, nullptr, IDC_PAPER_ZOOM_LABEL, 9111, nullptr),
    PP_ROW(IDC_PAPER_ZOOM_UNIT, kZoomItems, kKindStatic, nullptr, nullptr, kNoControl, kNoControl, nullptr),
    PP_ROW(IDC_PAPER_OPTIONS, kOptionsItems, kKindPushButton, nullptr, &kPaperOptionsAction, IDC_PAPER_OPTIONS, 9108,
           &kAlwaysEnabled),
};

// The pair of zeros ends the table, so new entries go before it. Several first numbers may share a
// second one, as 1178 and 1355 do with 10140.
const HelpMapEntry kPaperHelp[] = {
    {1186, 1000}, {1178, 10140}, {1355, 10140}, {1350, 1080}, {1351, 1080}, {1176, 1195}, {1107, 1195},
    {3834, 1196}, {1175, 1040},  {1008, 1040},  {1184, 1050}, {1177, 1060}, {1010, 1065}, {1185, 1065},
    {1352, 1095}, {1354, 10120}, {1090, 1190},  {0, 0},
};

// --- the edge shift page ---
const ControlItem kEdgeItems[] = {{tarndraw::fid::kGutterEdge, kRefreshAll}};
const ControlItem kBothItems[] = {{1283, kRefreshAll}};
// The edit, the spin buttons, the unit text and the range text of the first distance share this
// list, so they follow the setting together. kSecondItems does the same for the second distance.
const ControlItem kFirstItems[] = {{tarndraw::fid::kGutterWidth1, kRefreshAll}};
const ControlItem kSecondItems[] = {{tarndraw::fid::kGutterWidth2, kRefreshAll}};
const ControlItem kUnitItems[] = {{kFidUnitRadios, kRefreshAll}};
// Settings whose changes redraw the page (its pictures follow them); the
// page shows none of them, so they are not read at activation.
constexpr std::uint16_t kRefreshOnChange = kRefreshAfterChange;
// The list hangs on a row with no control and no handler, whose one job is to tie these IDs to the
// page. An ID added here is picked up without a count to adjust.
const ControlItem kShiftRefreshItems[] = {
    {8, kRefreshOnChange},    {262, kRefreshOnChange},  {294, kRefreshOnChange},  {7, kRefreshOnChange},    {18, kRefreshOnChange},
    {16, kRefreshOnChange},   {270, kRefreshOnChange},  {1313, kRefreshOnChange}, {295, kRefreshOnChange},  {264, kRefreshOnChange},
    {321, kRefreshOnChange},  {296, kRefreshOnChange},  {1285, kRefreshOnChange}, {297, kRefreshOnChange},  {322, kRefreshOnChange},
    {446, kRefreshOnChange},  {320, kRefreshOnChange},  {341, kRefreshOnChange},  {342, kRefreshOnChange},  {343, kRefreshOnChange},
    {327, kRefreshOnChange},  {328, kRefreshOnChange},  {437, kRefreshOnChange},  {441, kRefreshOnChange},  {4363, kRefreshOnChange},
    {445, kRefreshOnChange},  {1328, kRefreshOnChange}, {332, kRefreshOnChange},  {458, kRefreshOnChange},  {339, kRefreshOnChange},
    {1330, kRefreshOnChange}, {448, kRefreshOnChange},  {449, kRefreshOnChange},  {450, kRefreshOnChange},  {404, kRefreshOnChange},
    {1340, kRefreshOnChange}, {405, kRefreshOnChange},  {406, kRefreshOnChange},  {1296, kRefreshOnChange}, {1297, kRefreshOnChange},
    {1298, kRefreshOnChange}, {1299, kRefreshOnChange}, {1300, kRefreshOnChange}, {1301, kRefreshOnChange},
};
// dlg_UnitRadioHandler relies on this order, millimetres first. Swapping the entries would swap
// the units the buttons choose.
const std::int32_t kUnitButtons[] = {IDC_SHIFT_UNIT_MM, IDC_SHIFT_UNIT_INCH};
const RadioButtonList kUnitPair = {2, kUnitButtons};

// The range rows have no label control but do have a label string, 9073 or 9074, which makes
// dlg_RangeLabelHandler write name and range together. Both unit radios get the same kUnitPair, so
// either row can set the marks of both.
const ControlRow kEdgeShiftRows[] = {
    PP_ROW(IDC_SHIFT_EDGE, kEdgeItems, kKindCombo, nullptr, &kOptionList, IDC_SHIFT_EDGE_LABEL, 9261, nullptr),
    PP_ROW(IDC_SHIFT_BOTH, kBothItems, kKindCheckBox, nullptr, nullptr, IDC_SHIFT_BOTH, 9072, nullptr),
    PP_ROW(IDC_SHIFT_FIRST, kFirstItems, kKindEdit, nullptr, kDistanceFormats, kNoControl, kNoControl, nullptr),
    PP_ROW(IDC_SHIFT_SECOND, kSecondItems, kKindEdit, nullptr, kDistanceFormats, kNoControl, kNoControl, nullptr),
    PP_ROW(IDC_SHIFT_FIRST_SPIN, kFirstItems, kKindUpDown, nullptr, &kDistanceSpin, kNoControl, kNoControl,
           nullptr),
    PP_ROW(IDC_SHIFT_SECOND_SPIN, kSecondItems, kKindUpDown, nullptr, &kDistanceSpin, kNoControl, kNoControl,
           nullptr),
    PP_ROW(IDC_SHIFT_FIRST_UNIT, kFirstItems, kKindStatic, dlg_UnitLabelHandler, nullptr, kNoControl, kNoControl,
           nullptr),
    PP_ROW(IDC_SHIFT_SECOND_UNIT, kSecondItems, kKindStatic, dlg_UnitLabelHandler, nullptr, kNoControl, kNoControl,
           nullptr),
    {IDC_SHIFT_PREVIEW, 0, nullptr, kKindNone, PicturePageRow, nullptr, kNoControl, kNoControl, nullptr},
    {IDC_SHIFT_PICTURE, 0, nullptr, kKindNone, dlg_ShiftPictureHandler, nullptr, kNoControl, kNoControl, nullptr},
    PP_ROW(IDC_SHIFT_FIRST_RANGE, kFirstItems, kKindStatic, dlg_RangeLabelHandler, nullptr, kNoControl, 9073,
           nullptr),
    PP_ROW(IDC_SHIFT_SECOND_RANGE, kSecondItems, kKindStatic, dlg_RangeLabelHandler, nullptr, kNoControl, 9074,
           nullptr),
    PP_ROW(kNoControl, kShiftRefreshItems, kKindNone, nullptr, nullptr, kNoControl, kNoControl, nullptr),
    PP_ROW(IDC_SHIFT_UNIT_GROUP, kUnitItems, kKindStateButton, nullptr, nullptr, kNoControl, kNoControl, nullptr),
    PP_ROW(IDC_SHIFT_UNIT_MM, kUnitItems, kKindStateButton, dlg_UnitRadioHandler, &kUnitPair, kNoControl, 9205,
           nullptr),
    PP_ROW(IDC_SHIFT_UNIT_INCH, kUnitItems, kKindStateButton, dlg_UnitRadioHandler, &kUnitPair, kNoControl, 9206,
           nullptr),
};
#undef PP_ROW

// Closed by a pair of zeros like kPaperHelp, with new entries going before it.
const HelpMapEntry kEdgeShiftHelp[] = {
    {1199, 1660},  {1205, 1670},  {1200, 1600},  {1006, 1600},  {1201, 1610}, {1202, 1620}, {1204, 1620},
    {1029, 1620},  {1208, 1620},  {1203, 1640},  {1010, 1640},  {1206, 1640}, {1209, 1640}, {1207, 1650},
    {1210, 1650},  {1092, 1520},  {1091, 1530},  {1090, 1190},  {1341, 7777}, {1756, 16010}, {1757, 16020},
    {1758, 16030}, {1691, 16040}, {0, 0},
};
constexpr std::int32_t kEdgeShiftHelpContext = 1630;

const PageControls kPaperControls{kPaperRows, static_cast<std::int32_t>(std::size(kPaperRows)), kTabHelpContext,
                                  kPaperHelp, nullptr, 0};
const PageControls kEdgeShiftControls{kEdgeShiftRows, static_cast<std::int32_t>(std::size(kEdgeShiftRows)),
                                      kEdgeShiftHelpContext, kEdgeShiftHelp, nullptr, 0};

// The dialogs the page opens, in the order of the sheet's page set.
const WndInfo* const kPaperSubs[] = {&kPaperDialogEntry, &kEdgeShiftEntry, &kOptionsSecondEntry, &kMarginsEntry};

}  // namespace

// kPaperSubs above already takes the address of this entry. That works because an address needs
// just the earlier declaration, not the definition.
const WndInfo kEdgeShiftEntry{kDialogEdgeShift, &kEdgeShiftControls, nullptr};
// dlg_PaperPageProc dispatches with the same PGC_PAPER that stands here and in kPaperPageEntry. If
// they differed, the procedure would run under another class than the one its rows are registered
// for.
const PageTemplate kPaperPageTemplate{IDD_PAPER_PAGE, dlg_PaperPageProc, PGC_PAPER, kNoControl, 0, kPaperSubs,
                                      static_cast<std::int32_t>(std::size(kPaperSubs))};
// This is a copy of the first page, not a reference to it, so its address differs from that of the
// array element.
const PageTemplate kEdgeShiftTemplate = kPaperOptionsPages[0];
const WndInfo kPaperPageEntry{PGC_PAPER, &kPaperControls, &kPaperPageTemplate};

}  // namespace tarnui

// --- the page procedures ----------------------------------------------------------------------------

INT_PTR CALLBACK dlg_PaperPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // Looks up the default handler for the message, swaps it for the page's own in two cases and
  // then dispatches. Messages without a default handler return 0, which tells the dialog manager
  // that they were not processed.
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindSheet, &handler, &slot)) return 0;
  // The override replaces the local handler for this one message, using the slot the lookup
  // returned, so it must stand between the lookup and the dispatch.
  if (message == WM_INITDIALOG) pg_OverrideHandler(dlg_PaperPageInitDialog, 1, &handler, slot);
  if (IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE)))
    pg_OverrideHandler(dlg_MainPageSetActive, 2, &handler, slot);
  return pg_Dispatch(page, message, wParam, lParam, PGC_PAPER, kPageKindSheet, handler);
}

INT_PTR dlg_PaperPageInitDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                                DispatchFrame* frame) {
  if (message != WM_INITDIALOG) return 1;
  // The general page setup runs first and supplies the return value, so hotspots and tooltips are
  // added to a page that is already set up.
  const INT_PTR result = pg_OnInitSheetPage(page, message, wParam, lParam, pageClass, frame);
  // The option tooltips depend on the hotspot record. If it cannot be created, the page opens
  // without them and the result stays the same.
  if (ctl_CreateHotspotRecord(page)) ctl_AddOptionTooltips(page);
  return result;
}

INT_PTR CALLBACK dlg_SubPage14Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  const INT_PTR found = pg_LookupDefaultHandler(message, wParam, lParam, kPageKindNested, &handler, &slot);
  if (!found) return found;
  // On a right-to-left interface the frame is mirrored before the dispatch, so the initialisation
  // of the rows already meets the mirrored window. This happens once per page, at WM_INITDIALOG.
  if (message == WM_INITDIALOG && utl_IsRightToLeftUi()) uiu_MirrorSheetFrame(page);
  return pg_Dispatch(page, message, wParam, lParam, kDialogEdgeShift, kPageKindNested, handler);
}
