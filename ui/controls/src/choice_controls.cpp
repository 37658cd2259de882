// Check boxes, radio-button groups and state buttons, with the small
// routines page handlers share with them: the changed-ID list a handler
// extends, the partner test and a button's constraint state.

#include <cstring>

#include "tarncore/utils.h"
#include "tarncst/cst_rules.h"
#include "tarndm/dm_core.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/winuser.h"
#include "tarnui/control_kit.h"
#include "tarnui/ui_units.h"

using namespace tarnui;

namespace {

// A check box's option list: entry 0 means on, entry 1 off.
constexpr std::int32_t kCheckOnEntry = 0;
constexpr std::int32_t kCheckOffEntry = 1;

// Asked anew for each use instead of being kept: ctl_InstallControlKit sets the table and
// ctl_UninstallControlKit can clear it. It may be null, so callers test both the table and each
// operation they use.
const ControlStoreOps* Store() { return ctl_GetControlStore(); }

bool IsNotify(UINT message, LPARAM lParam, UINT code) {
  // lParam is tested before it is read as an NMHDR, and only WM_NOTIFY carries one there.
  return message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == code;
}

bool IsShowMessage(UINT message, LPARAM lParam) {
  // A page coming to the front is treated like a refresh, so a control is brought up to date
  // before the user sees it.
  return message == UIM_REFRESH || IsNotify(message, lParam, PSN_SETACTIVE);
}

// The value the engine reads for an option entry: a text by its address,
// any other value at its type's width.
const void* EntryValue(std::uint16_t type, const OptionEntry* entry) {
  return type == tarndm::kTypeString ? entry->value.Pointer() : static_cast<const void*>(entry->value.bytes);
}

// Option entry `index` as the row's new value, through the store's value
// change. A change is left for the framework's refresh.
int ChangeToEntry(CallContext* context, const ControlRow* row, OptionList* list, std::int32_t index) {
  const ControlStoreOps* store = Store();
  const OptionEntry* entry = opt_GetEntry(list, index);
  std::uint16_t id = 0, type = 0;
  tarncore::FidValueHolder current;
  // Whatever is missing, the answer is kValueError before the store is touched; both click
  // handlers turn it into 1 through their default case.
  if (!entry || !store || !store->changeValue || !store->rowValue || !store->rowValue(context, row, &id, &type, &current))
    return kValueError;
  std::int32_t number = 0;
  const void* value = nullptr;
  if (type == tarndm::kTypeString) {
    value = entry->value.Pointer();
  } else {
    // changeValue reads a number as a 32-bit integer whatever the setting's width, so the entry's
    // bytes cannot be passed as they are. The local must live until the call returns.
    number = fid_ValueToInt(type, &entry->value);
    value = &number;
  }
  std::uint16_t* changed = nullptr;
  const int result = store->changeValue(context, row, value, &changed);
  // The ID list goes into the call's change result only on a real change; on every other result it
  // is freed here.
  if (result == kValueChanged) pg_SetChangeResult(context, 1, changed, row);
  else utl_GlobalFreeIfSet(changed);
  return result;
}

// A button's place in the group is also the index of its option entry: with IDs {101, 102, 103},
// control 102 gives 1 and so stands for entry 1. A control outside the group, or a group without
// an ID array, gives -1.
std::int32_t ButtonPosition(const RadioButtonList* buttons, std::int32_t controlId) {
  for (std::int32_t i = 0; buttons->controlIds && i < buttons->count; ++i)
    if (buttons->controlIds[i] == controlId) return i;
  return -1;
}

// The engine's judgement of the row's current value, as a button state
// (ctl_ShowConstraintState's steps). 1 when judged or the engine declined,
// 0 when something it needs is missing.
int ShowConstraintStateOf(CallContext* context, const ControlRow* row) {
  HWND page = pg_GetCallWindow(context);
  SheetState* sheet = page ? pg_GetSheetState(page) : nullptr;
  void* devmode = nullptr;
  void* printerData = nullptr;
  const ControlStoreOps* store = Store();
  if (!sheet || !pg_GetCallSettings(context, &devmode, &printerData) || !devmode || !store || !store->rowValue)
    return 0;
  std::uint16_t id = 0, type = 0;
  tarncore::FidValueHolder value;
  if (!store->rowValue(context, row, &id, &type, &value)) return 0;
  CstConflictReport* report = cst_NewConflictReport();
  if (!report) return 0;
  // The call's own model takes precedence; the sheet's is used when the call has none.
  DddContext* model = pg_GetCallModel(context) ? pg_GetCallModel(context) : sheet->model;
  // No new value is proposed here: the type is 0 and the value null, where ctl_ShowRadioGroup
  // passes an option's. If the engine declines, the button keeps the look it has.
  if (cst_SetValueWithConstraints(0, sheet->printer, model, devmode, printerData, nullptr, id, 0, nullptr, report,
                                  nullptr, 0) == 0) {
    auto state = static_cast<std::int16_t>(report->kind);
    // Starts at 0, so a permission that is not filled in counts as none. Without permission an
    // enabled or hidden state stands, and every other state becomes disabled.
    std::int32_t permission = 0;
    pg_GetCallPermission(context, &permission);
    if (!permission && state != kStateEnabled && state != kStateHidden) state = kStateDisabled;
    ctl_ShowByState(GetDlgItem(page, row->controlId), state);
  }
  cst_FreeConflictReport(report);
  return 1;
}

}  // namespace

// Builds a new zero-terminated list and swaps it in. With {5, 9, 0} held and {12} added, have is
// 2, total is 2 + 1 + 1 = 4 and the result is {5, 9, 12, 0}. Duplicates are kept, and a zero among
// the new IDs would end the list early for its readers. On failure the old list stays in place.
int ctl_AppendChangedIds(CallContext* context, const std::uint16_t* ids, std::int32_t count) {
  if (!context || count < 0 || (count > 0 && !ids)) return 0;
  std::uint16_t* old = pg_GetChangedIds(context);
  std::size_t have = 0;
  while (old && old[have] != 0) ++have;
  const std::size_t total = have + static_cast<std::size_t>(count) + 1;
  auto* list = static_cast<std::uint16_t*>(GlobalAlloc(GPTR, total * sizeof(std::uint16_t)));
  if (!list) return 0;
  if (have) std::memcpy(list, old, have * sizeof(std::uint16_t));
  if (count) std::memcpy(list + have, ids, static_cast<std::size_t>(count) * sizeof(std::uint16_t));
  list[total - 1] = 0;
  // Freed only after its IDs are copied, and replaced in the context at once so that no freed
  // pointer stays there. The old list must therefore come from GlobalAlloc.
  utl_GlobalFreeIfSet(old);
  pg_SetChangedIds(context, list);
  return 1;
}

// The return value tells whether the question could be answered at all; the answer itself is in
// *answer, which is left alone when 0 is returned.
int ctl_IsPartnerValue(CallContext* context, HWND page, const ControlRow* row, const PartnerCondition* condition,
                       std::int32_t* answer) {
  const ControlStoreOps* store = Store();
  if (!context || !page || !row || !condition || !answer || !store || !store->findRowById || !store->rowValue)
    return 0;
  std::int32_t pageClass = 0;
  pg_GetCallPageClass(context, &pageClass);
  const ControlRow* partner = store->findRowById(page, pageClass, condition->partnerId);
  if (!partner) return 0;
  std::uint16_t id = 0, type = 0;
  tarncore::FidValueHolder value;
  // A partner that exists but has no current value counts as a match.
  if (!store->rowValue(context, partner, &id, &type, &value)) {
    *answer = 1;
    return 1;
  }
  // The partner's current function ID must match first. Unless the condition asks for
  // kPartnerCompareValue, that alone decides.
  bool matches = id == condition->functionId;
  if (matches && condition->compare == kPartnerCompareValue) {
    tarncore::FidValueHolder wanted;
    // Widened with its sign, so a negative value keeps its meaning at a narrower width: -1 fills
    // all 64 bits, and its low 16 or 32 bits still read as -1.
    wanted.SetRaw(static_cast<std::uint64_t>(static_cast<std::int64_t>(condition->value)));
    // A text never matches a number. The type is tested first because the wanted value is a raw
    // number, not the address of a text.
    matches = type != tarndm::kTypeString && fid_CompareValues(type, &value, &wanted) == 0;
  }
  *answer = matches ? 1 : 0;
  return 1;
}

std::int32_t ctl_ShowConstraintState(CallContext* context, UINT message, WPARAM, LPARAM lParam, const ControlRow* row,
                                     const void*) {
  // Messages that show nothing give 1 here, while ctl_StateButtonProc gives 0 for them.
  if (!IsShowMessage(message, lParam)) return 1;
  if (!context || !row) return 0;
  return ShowConstraintStateOf(context, row);
}

// --- check box ---------------------------------------------------------------------------------

int ctl_ShowCheckBox(CallContext* context, const ControlRow* row) {
  HWND page = context ? pg_GetCallWindow(context) : nullptr;
  const ControlStoreOps* store = Store();
  if (!page || !row || !GetDlgItem(page, row->controlId) || !store || !store->rowOptionIndex) return 0;
  const std::int32_t index = store->rowOptionIndex(page, row);
  // Any index other than the on entry leaves the box clear, including -1 for no current option.
  CheckDlgButton(page, row->controlId, index == kCheckOnEntry ? BST_CHECKED : BST_UNCHECKED);
  ctl_ApplyRowState(page, row, nullptr);
  return 1;
}

int ctl_OnCheckBoxClicked(CallContext* context, WPARAM, const ControlRow* row) {
  HWND page = context ? pg_GetCallWindow(context) : nullptr;
  HWND control = page && row ? GetDlgItem(page, row->controlId) : nullptr;
  const ControlStoreOps* store = Store();
  if (!control || !store || !store->rowOptionList) return 1;
  OptionList* list = store->rowOptionList(page, row);
  if (!list) return 1;
  // The mark is read after the click, so this relies on a box that toggles itself before it sends
  // BN_CLICKED. An indeterminate box counts as off.
  const bool on = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
  switch (ChangeToEntry(context, row, list, on ? kCheckOnEntry : kCheckOffEntry)) {
    case kValueChanged:
    case kValueEqual:
      return 0;
    case kValueRefused:
      // The control has already changed its mark but the setting has not, so the mark is drawn
      // again from the store's current option.
      ctl_ShowCheckBox(context, row);
      return 0;
    default:
      return 1;
  }
}

std::int32_t ctl_CheckBoxProc(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const ControlRow* row, const void*) {
  if (IsShowMessage(message, lParam)) {
    ctl_ShowCheckBox(context, row);
    return 0;
  }
  if (message == WM_COMMAND) {
    if (HIWORD(wParam) != BN_CLICKED) return 1;
    return ctl_OnCheckBoxClicked(context, wParam, row);
  }
  return 0;
}

// --- radio-button group ------------------------------------------------------------------------------

int ctl_ShowRadioGroup(CallContext* context, const ControlRow* row, const RadioButtonList* buttons,
                       std::int32_t wholeGroup) {
  HWND page = context ? pg_GetCallWindow(context) : nullptr;
  const ControlStoreOps* store = Store();
  if (!page || !row || !buttons || !store || !store->rowItemState || !store->rowOptionIndex || !store->rowOptionList ||
      !store->rowValue)
    return 0;
  // A position of 0 or more also proves that the ID array exists and is not empty, which the loops
  // below rely on.
  const std::int32_t own = ButtonPosition(buttons, row->controlId);
  if (own < 0) return 0;
  // For the second of three buttons the loop covers 1 to 1, or 0 to 2 when the whole group is
  // shown.
  const std::int32_t first = wholeGroup ? 0 : own;
  const std::int32_t last = wholeGroup ? buttons->count - 1 : own;
  if (ctl_RowLacksSetting(page, row)) {
    // Nothing the buttons could change: none is checked and none can be.
    for (std::int32_t i = first; i <= last; ++i) {
      CheckDlgButton(page, buttons->controlIds[i], BST_UNCHECKED);
      ctl_ShowByState(GetDlgItem(page, buttons->controlIds[i]), kStateDisabled);
    }
    return 1;
  }
  std::int16_t itemState = 0;
  // Asked only after the missing-setting case, since a row without an option list may have no
  // state to give.
  if (!store->rowItemState(page, row, &itemState)) return 0;
  const std::int32_t current = store->rowOptionIndex(page, row);
  if (current == -1) return 0;
  OptionList* list = store->rowOptionList(page, row);
  SheetState* sheet = pg_GetSheetState(page);
  void* devmode = nullptr;
  void* printerData = nullptr;
  std::uint16_t id = 0, type = 0;
  tarncore::FidValueHolder value;
  if (!list || !sheet || !pg_GetCallSettings(context, &devmode, &printerData) || !devmode ||
      !store->rowValue(context, row, &id, &type, &value))
    return 0;
  DddContext* model = pg_GetCallModel(context) ? pg_GetCallModel(context) : sheet->model;
  for (std::int32_t i = first; i <= last; ++i) {
    const std::int32_t buttonId = buttons->controlIds[i];
    CheckDlgButton(page, buttonId, i == current ? BST_CHECKED : BST_UNCHECKED);
    // Button i stands for option i, so the list needs an entry for each button shown.
    const OptionEntry* entry = opt_GetEntry(list, i);
    if (!entry) return 0;
    // Each option is judged on its own: a button is shown by the worse of
    // the item's state and what choosing that option would run into.
    CstConflictReport spare;
    // The verdict goes into the store's slot for this option when there is one; the local report
    // serves only when there is none.
    CstConflictReport* report = store->itemSlot ? store->itemSlot(page, id, i) : nullptr;
    if (!report) report = &spare;
    if (cst_SetValueWithConstraints(0, sheet->printer, model, devmode, printerData, nullptr, id, type,
                                    EntryValue(type, entry), report, nullptr, 0) != 0)
      return 0;
    // Starts again from the item's state for each button, so a conflict found for one option does
    // not carry over to the next.
    auto state = static_cast<WORD>(itemState);
    cst_RaiseConflictKind(&state, report->kind);
    ctl_ShowByState(GetDlgItem(page, buttonId), static_cast<std::int16_t>(state));
  }
  return 1;
}

int ctl_OnRadioClicked(CallContext* context, const ControlRow* row, const RadioButtonList* buttons) {
  HWND page = context ? pg_GetCallWindow(context) : nullptr;
  HWND control = page && row ? GetDlgItem(page, row->controlId) : nullptr;
  const ControlStoreOps* store = Store();
  if (!control || !buttons || !store || !store->rowOptionList) return 1;
  // ctl_RadioGroupProc passes on every WM_COMMAND without looking at its notification code; a
  // button that is not checked chooses nothing.
  if (SendMessageW(control, BM_GETCHECK, 0, 0) != BST_CHECKED) return 1;
  const std::int32_t position = ButtonPosition(buttons, row->controlId);
  OptionList* list = store->rowOptionList(page, row);
  if (position < 0 || !list) return 1;
  switch (ChangeToEntry(context, row, list, position)) {
    case kValueChanged:
    case kValueEqual:
      return 0;
    case kValueRefused:
      // The whole group: the button that was checked before comes back.
      return ctl_ShowRadioGroup(context, row, buttons, 1) ? 0 : 1;
    default:
      return 1;
  }
}

std::int32_t ctl_RadioGroupProc(CallContext* context, UINT message, WPARAM, LPARAM lParam, const ControlRow* row,
                                const void* extra) {
  const auto* buttons = static_cast<const RadioButtonList*>(extra);
  if (!buttons) return 0;
  if (IsShowMessage(message, lParam)) {
    // Shows only the row's own button, since a row names a single control; the whole group is
    // redrawn only after a refused click.
    ctl_ShowRadioGroup(context, row, buttons, 0);
    return 0;
  }
  if (message == WM_COMMAND) return ctl_OnRadioClicked(context, row, buttons);
  return 0;
}

// --- state button ---------------------------------------------------------------------------------

std::int32_t ctl_StateButtonProc(CallContext* context, UINT message, WPARAM, LPARAM lParam, const ControlRow* row,
                                 const void*) {
  // Clicks belong to the row's own handler; the kit only shows the state.
  if (!IsShowMessage(message, lParam) || !context || !row) return 0;
  return ShowConstraintStateOf(context, row);
}
