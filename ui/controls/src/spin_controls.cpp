// Controls that set a number by position: the up-down control beside an
// edit field, the scroll bar and the trackbar. Their ranges come from the
// setting's range; a movement becomes a value change.

#include <algorithm>

#include "tarncore/utils.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/winuser.h"
#include "tarnui/control_kit.h"
#include "tarnui/ui_units.h"

using namespace tarnui;

namespace {

// The active setting of a row that edits nothing (a marker row).
constexpr std::uint16_t kNoSetting = 0xFFFF;

const ControlStoreOps* Store() { return ctl_GetControlStore(); }

bool IsNotify(UINT message, LPARAM lParam, UINT code) {
  return message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == code;
}

bool RowValue(CallContext* context, const ControlRow* row, std::uint16_t* id, std::uint16_t* type,
              tarncore::FidValueHolder* value) {
  const ControlStoreOps* store = Store();
  return store && store->rowValue && store->rowValue(context, row, id, type, value);
}

bool RowRange(CallContext* context, const ControlRow* row, std::int32_t* minimum, std::int32_t* maximum) {
  const ControlStoreOps* store = Store();
  return store && store->rowRange && store->rowRange(context, row, minimum, maximum);
}

// A number of setting `id` converted for display (or back) when the row
// asks for it; otherwise the number itself.
std::int32_t Convert(int direction, std::uint16_t id, std::uint16_t type, std::int32_t number, bool convert) {
  if (!convert) return number;
  std::int32_t out = number;
  uiu_ConvertDisplayValue(direction, id, type, &number, &out);
  return out;
}

int RowNumber(CallContext* context, const ControlRow* row, bool convert, std::int32_t* out) {
  std::uint16_t id = 0, type = 0;
  tarncore::FidValueHolder value;
  if (!RowValue(context, row, &id, &type, &value)) return 0;
  *out = Convert(kStoredToShown, id, type, fid_ValueToInt(type, &value), convert);
  return 1;
}

// The row's range for display. False without a range or value.
bool ShownRange(CallContext* context, const ControlRow* row, bool convert, std::int32_t* minimum,
                std::int32_t* maximum) {
  std::uint16_t id = 0, type = 0;
  tarncore::FidValueHolder value;
  if (!RowRange(context, row, minimum, maximum) || !RowValue(context, row, &id, &type, &value)) return false;
  *minimum = Convert(kStoredToShown, id, type, *minimum, convert);
  *maximum = Convert(kStoredToShown, id, type, *maximum, convert);
  return true;
}

// A value change of the row to a stored number; a change is left for the
// framework's refresh. The store's result.
int ChangeNumber(CallContext* context, const ControlRow* row, std::int32_t number) {
  const ControlStoreOps* store = Store();
  if (!store || !store->changeValue) return kValueError;
  std::uint16_t* changed = nullptr;
  const int result = store->changeValue(context, row, &number, &changed);
  if (result == kValueChanged) pg_SetChangeResult(context, 1, changed, row);
  else utl_GlobalFreeIfSet(changed);
  return result;
}

const EditFormat* EditFormatOf(const ControlRow* row) {
  if (!row || row->kind != kKindEdit || !row->extra) return nullptr;
  return static_cast<const EditFormat* const*>(row->extra)[0];
}

const ControlRow* PartnerOf(CallContext* context, const ControlRow* row) {
  const ControlStoreOps* store = Store();
  if (!store || !store->findRowByItems) return nullptr;
  return store->findRowByItems(context, pg_GetCallWindow(context), row, kKindEdit);
}

// --- up-down ---------------------------------------------------------------------------------------

// True when the up-down control `spin` writes its position into the edit
// field of `partner` itself (UDS_SETBUDDYINT with that field as its buddy):
// it then steps from the number the field shows before it reports a step.
bool WritesPartner(HWND page, HWND spin, const ControlRow* partner) {
  if (!spin || !partner || !(GetWindowLongW(spin, GWL_STYLE) & UDS_SETBUDDYINT)) return false;
  HWND edit = GetDlgItem(page, partner->controlId);
  return edit && reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)) == edit;
}

int InitUpDown(CallContext* context, const ControlRow* row, const UpDownFormat* format) {
  HWND page = pg_GetCallWindow(context);
  std::int32_t minimum = 0, maximum = 0;
  if (!ShownRange(context, row, format->convertForDisplay != 0, &minimum, &maximum)) return 0;
  // A control that writes its field writes plain digits: the field reads
  // numbers without thousands separators ("1,000" would be refused).
  HWND spin = GetDlgItem(page, row->controlId);
  if (WritesPartner(page, spin, PartnerOf(context, row))) {
    const LONG style = GetWindowLongW(spin, GWL_STYLE);
    if (!(style & UDS_NOTHOUSANDS)) SetWindowLongW(spin, GWL_STYLE, style | UDS_NOTHOUSANDS);
  }
  SendDlgItemMessageW(page, row->controlId, UDM_SETRANGE, 0,
                      MAKELONG(static_cast<WORD>(maximum), static_cast<WORD>(minimum)));
  return 1;
}

int ShowUpDown(CallContext* context, const ControlRow* row, const UpDownFormat* format) {
  HWND page = pg_GetCallWindow(context);
  std::int32_t shown = 0;
  if (!RowNumber(context, row, format->convertForDisplay != 0, &shown)) return 0;
  SendDlgItemMessageW(page, row->controlId, UDM_SETPOS, 0, MAKELONG(static_cast<WORD>(shown), 0));
  return ctl_ApplyRowState(page, row, nullptr);
}

int OnUpDownStep(CallContext* context, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                 const UpDownFormat* format, const ControlRow* partner, const EditFormat* partnerFormat) {
  HWND page = pg_GetCallWindow(context);
  std::int32_t value = 0;
  const int computed = ctl_ComputeSpinValue(page, context, wParam, lParam, row, format,
                                            (partnerFormat->flags & kEditDimension) != 0, &value);
  if (!computed) return 0;
  if (computed == kSpinUnchanged) {
    ctl_ShowEditValue(context, partner, partnerFormat);
    return 1;
  }
  if (partnerFormat->check && partnerFormat->check(context, WM_VSCROLL, partner, partnerFormat, &value, nullptr) !=
                                  kCheckAccept)
    return 0;
  if (ChangeNumber(context, row, value) == kValueChanged) return 1;
  ShowUpDown(context, row, format);
  return ctl_ShowEditValue(context, partner, partnerFormat);
}

// --- scroll bar --------------------------------------------------------------------------------------

int ShowScrollBar(CallContext* context, const ControlRow* row) {
  HWND page = pg_GetCallWindow(context);
  std::int32_t value = 0, minimum = 0, maximum = 0;
  if (!RowNumber(context, row, false, &value) || !RowRange(context, row, &minimum, &maximum)) return 0;
  std::int16_t state = kStateEnabled;
  ctl_ApplyRowState(page, row, &state);
  if (state == kStateDisabled || state == kStateHidden) return 1;
  SetScrollPos(GetDlgItem(page, row->controlId), SB_CTL, minimum < 0 ? value - minimum : value, TRUE);
  return 1;
}

// The new value for a scroll code; false for codes that move nothing.
bool ScrollTarget(const ScrollFormat* format, UINT code, WPARAM wParam, std::int32_t value, std::int32_t minimum,
                  std::int32_t maximum, std::int32_t* out) {
  const bool maxAtEnd = format->direction == kScrollMaxAtEnd;
  const std::int32_t line = maxAtEnd ? 1 : -1;
  const std::int32_t pageStep = maxAtEnd ? format->pageStep : -static_cast<std::int32_t>(format->pageStep);
  switch (code) {
    case SB_BOTTOM: *out = maxAtEnd ? maximum : minimum; return true;
    case SB_TOP: *out = maxAtEnd ? minimum : maximum; return true;
    case SB_LINEDOWN: *out = value + line; return true;
    case SB_LINEUP: *out = value - line; return true;
    case SB_PAGEDOWN: *out = value + pageStep; return true;
    case SB_PAGEUP: *out = value - pageStep; return true;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      const std::int32_t position = static_cast<std::int16_t>(HIWORD(wParam));
      *out = minimum < 0 ? position + minimum : position;
      return true;
    }
    default: return false;
  }
}

int OnScroll(CallContext* context, WPARAM wParam, const ControlRow* row, const ScrollFormat* format) {
  std::uint16_t id = 0, type = 0;
  tarncore::FidValueHolder current;
  std::int32_t minimum = 0, maximum = 0, value = 0;
  if (!RowValue(context, row, &id, &type, &current) || !RowRange(context, row, &minimum, &maximum)) return 0;
  if (!ScrollTarget(format, LOWORD(wParam), wParam, fid_ValueToInt(type, &current), minimum, maximum, &value))
    return 0;
  value = std::clamp(value, minimum, std::max(minimum, maximum));
  if (id != kNoSetting && ChangeNumber(context, row, value) == kValueRefused) ShowScrollBar(context, row);
  return 1;
}

// --- trackbar ------------------------------------------------------------------------------------------

int InitTrackbar(CallContext* context, const ControlRow* row, const TrackbarFormat* format) {
  HWND page = pg_GetCallWindow(context);
  std::int32_t minimum = 0, maximum = 0;
  if (!ShownRange(context, row, format->convertForDisplay != 0, &minimum, &maximum)) return 0;
  SendDlgItemMessageW(page, row->controlId, TBM_SETRANGE, TRUE,
                      MAKELONG(static_cast<WORD>(minimum), static_cast<WORD>(maximum)));
  SendDlgItemMessageW(page, row->controlId, TBM_SETPAGESIZE, 0, format->pageSize);
  if (format->tickFrequency) SendDlgItemMessageW(page, row->controlId, TBM_SETTICFREQ, format->tickFrequency, 0);
  return 1;
}

int ShowTrackbar(CallContext* context, const ControlRow* row, const TrackbarFormat* format) {
  HWND page = pg_GetCallWindow(context);
  std::int32_t shown = 0;
  if (!RowNumber(context, row, format->convertForDisplay != 0, &shown)) return 0;
  std::int16_t state = kStateEnabled;
  ctl_ApplyRowState(page, row, &state);
  if (state != kStateDisabled && state != kStateHidden)
    SendDlgItemMessageW(page, row->controlId, TBM_SETPOS, TRUE, shown);
  return 1;
}

std::int32_t OnTrackbarScroll(CallContext* context, WPARAM wParam, const ControlRow* row,
                              const TrackbarFormat* format) {
  switch (LOWORD(wParam)) {
    case TB_LINEUP:
    case TB_LINEDOWN:
    case TB_THUMBPOSITION:
    case TB_THUMBTRACK:
    case TB_ENDTRACK:
      break;
    default:
      // Page keys, home and end: the value follows when the movement ends.
      return 1;
  }
  HWND page = pg_GetCallWindow(context);
  std::uint16_t id = 0, type = 0;
  tarncore::FidValueHolder current;
  if (!RowValue(context, row, &id, &type, &current)) return 0;
  const auto position = static_cast<std::int32_t>(SendDlgItemMessageW(page, row->controlId, TBM_GETPOS, 0, 0));
  const std::int32_t stored = Convert(kShownToStored, id, type, position, format->convertForDisplay != 0);
  if (ChangeNumber(context, row, stored) == kValueRefused) ShowTrackbar(context, row, format);
  return 0;
}

}  // namespace

int ctl_GetRowNumber(HWND page, const ControlRow* row, std::int32_t displayConversion, std::int32_t* out) {
  if (!page || !row || !out) return 0;
  CallContext context;
  pg_InitCallContext(&context, page, nullptr, 0, 0, kPageKindSheet);
  return RowNumber(&context, row, displayConversion != 0, out);
}

int ctl_ComputeSpinValue(HWND page, CallContext* context, WPARAM wParam, LPARAM, const ControlRow* row,
                         const UpDownFormat* format, std::int32_t unitConversion, std::int32_t* value) {
  if (!page || !context || !row || !format || !value) return 0;
  const SheetState* sheet = pg_GetSheetState(page);
  const bool inch = unitConversion && sheet && sheet->committedUnit == kUnitInch;
  const bool convert = format->convertForDisplay != 0;
  std::uint16_t id = 0, type = 0;
  tarncore::FidValueHolder stored;
  std::int32_t current = 0, minimum = 0, maximum = 0;
  if (!RowValue(context, row, &id, &type, &stored) || !RowNumber(context, row, convert, &current) ||
      !RowRange(context, row, &minimum, &maximum))
    return 0;
  // What the partner field shows is in 0.01 inch in inch mode.
  const std::int32_t currentShown = inch ? utl_MmTenthsToInchHundredths(current) : current;
  std::int32_t position = static_cast<std::int16_t>(HIWORD(wParam));

  // The number the user typed, when it reads as valid, is where a step
  // starts: a click continues from what is on show, not from the last
  // stored value.
  HWND own = GetDlgItem(page, row->controlId);
  if (own) SetFocus(own);
  const ControlRow* partner = PartnerOf(context, row);
  if (WritesPartner(page, own, partner)) {
    // The control read the number on show, took the step from it and wrote
    // the result into the field: its position is the new value, and the
    // field no longer shows what was typed. Its positions are the shown
    // numbers of the range it was given, not the inch ones.
    if (position == current) {
      *value = current;
      return kSpinUnchanged;
    }
    *value = std::clamp(Convert(kShownToStored, id, type, position, convert), minimum, std::max(minimum, maximum));
    return kSpinNewValue;
  }
  std::int32_t typed = 0;
  bool haveTyped = false;
  if (const EditFormat* partnerFormat = EditFormatOf(partner)) {
    WCHAR* text = nullptr;
    haveTyped = ctl_ReadEditValue(context, partner, &typed, &text, partnerFormat, 1) == kEditValid;
    utl_GlobalFreeIfSet(text);
  }
  const auto toStored = [&](std::int32_t shown) {
    if (inch) shown = utl_InchHundredthsToMmTenths(shown);
    return Convert(kShownToStored, id, type, shown, convert);
  };

  if (position == current) {
    if (!haveTyped || typed == currentShown) {
      *value = current;
      return kSpinUnchanged;
    }
    // Pinned at an end: the click still means one step away from it.
    if (current == minimum) position -= 1;
    else if (current == maximum) position += 1;
  }
  std::int32_t base = inch ? currentShown : current;
  if (haveTyped) {
    const std::int32_t typedStored = toStored(typed);
    if (typedStored >= minimum && typedStored <= maximum) base = typed;
  }
  const std::int32_t next = toStored(base + (position - current));
  *value = std::clamp(next, minimum, std::max(minimum, maximum));
  return kSpinNewValue;
}

std::int32_t ctl_UpDownProc(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                            const void* extra) {
  const auto* format = static_cast<const UpDownFormat*>(extra);
  HWND page = context ? pg_GetCallWindow(context) : nullptr;
  if (!format || !page || !row) return 0;
  if (IsNotify(message, lParam, PSN_SETACTIVE)) {
    if (InitUpDown(context, row, format)) ShowUpDown(context, row, format);
    return 0;
  }
  if (message == UIM_REFRESH) {
    ShowUpDown(context, row, format);
    return 0;
  }
  if (message != WM_VSCROLL) return 0;
  // The control reports the end of a press as well; the step was taken at
  // the position it reported first.
  if (LOWORD(wParam) == SB_ENDSCROLL) return 0;
  const ControlRow* partner = PartnerOf(context, row);
  const EditFormat* partnerFormat = EditFormatOf(partner);
  if (!partner || !partnerFormat) return 1;
  HWND edit = GetDlgItem(page, partner->controlId);
  if (!edit || (GetWindowLongW(edit, GWL_STYLE) & ES_READONLY)) return 0;
  // The field must not apply itself when the focus moves to the arrows.
  auto* pending = static_cast<EditPending*>(pg_FindPageListData(kEditPendingList, page, partner->controlId, 0));
  const std::int32_t wasBusy = pending ? pending->busy : 0;
  if (pending) pending->busy = 1;
  const int stepped = OnUpDownStep(context, wParam, lParam, row, format, partner, partnerFormat);
  if (pending) pending->busy = wasBusy;
  return stepped ? 0 : 1;
}

std::int32_t ctl_ScrollBarProc(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const ControlRow* row, const void* extra) {
  const auto* format = static_cast<const ScrollFormat*>(extra);
  HWND page = context ? pg_GetCallWindow(context) : nullptr;
  if (!format || !page || !row) return 0;
  if (IsNotify(message, lParam, PSN_SETACTIVE)) {
    std::int32_t minimum = 0, maximum = 0;
    if (RowRange(context, row, &minimum, &maximum)) {
      // Scroll positions start at 0: a range below zero is shifted up.
      if (minimum < 0) {
        maximum -= minimum;
        minimum = 0;
      }
      SetScrollRange(GetDlgItem(page, row->controlId), SB_CTL, minimum, maximum, FALSE);
      ShowScrollBar(context, row);
    }
    return 0;
  }
  if (message == UIM_REFRESH) {
    ShowScrollBar(context, row);
    return 0;
  }
  if (message == WM_HSCROLL || message == WM_VSCROLL) return OnScroll(context, wParam, row, format) ? 0 : 1;
  return 0;
}

std::int32_t ctl_TrackbarProc(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const ControlRow* row, const void* extra) {
  const auto* format = static_cast<const TrackbarFormat*>(extra);
  HWND page = context ? pg_GetCallWindow(context) : nullptr;
  if (!format || !page || !row) return 0;
  if (IsNotify(message, lParam, PSN_SETACTIVE)) {
    if (InitTrackbar(context, row, format)) ShowTrackbar(context, row, format);
    return 0;
  }
  if (message == UIM_REFRESH) {
    ShowTrackbar(context, row, format);
    return 0;
  }
  if (message == WM_HSCROLL || message == WM_VSCROLL) return OnTrackbarScroll(context, wParam, row, format);
  return 0;
}
