// The item-store table of the kit, the show-by-state routines and the
// registration of the kit's default handlers.

#include "tarnui/control_kit.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnui/sheet_session.h"

#include "tarnplat/winuser.h"
#include "tarnui/list_controls.h"
#include "tarnui/static_texts.h"

using namespace tarnui;

namespace {
const ControlStoreOps* g_store = nullptr;

// Item states shown disabled.
constexpr std::int16_t kStateComboDisabled = 14;
}  // namespace

void ctl_SetControlStore(const ControlStoreOps* ops) { g_store = ops; }
const ControlStoreOps* ctl_GetControlStore() { return g_store; }

namespace {
// The kit's default handler of each kind it runs. Kinds 0 and 3 have none:
// their rows are run by handlers of their own.
const ControlKindEntry kKitKinds[] = {
    {kKindEdit, ctl_EditProc},
    {kKindRadio, ctl_RadioGroupProc},
    {kKindCheckBox, ctl_CheckBoxProc},
    {kKindScrollBar, ctl_ScrollBarProc},
    {kKindUpDown, ctl_UpDownProc},
    {kKindTrackbar, ctl_TrackbarProc},
    {kKindStateButton, ctl_StateButtonProc},
    {kKindPalettePicture, ctl_PalettePictureProc},
};
// The list kinds: run only once a list store is installed, since without
// one their rows could show nothing.
const ControlKindEntry kListKinds[] = {
    {kKindCombo, ctl_ComboProc},
    {kKindList, ctl_ListProc},
};
}  // namespace

RowHandler ctl_GetKindHandler(std::int16_t kind) {
  for (const ControlKindEntry& entry : kKitKinds)
    if (entry.kind == kind) return entry.handler;
  if (ctl_GetListStore())
    for (const ControlKindEntry& entry : kListKinds)
      if (entry.kind == kind) return entry.handler;
  return nullptr;
}

void ctl_RegisterKindHandlers() {
  for (const ControlKindEntry& entry : kKitKinds) pg_SetKindDefaultHandler(entry.kind, entry.handler);
  if (!ctl_GetListStore()) return;
  for (const ControlKindEntry& entry : kListKinds) pg_SetKindDefaultHandler(entry.kind, entry.handler);
  pg_SetListItemHeightSource(ctl_GetListItemHeight);
}

void ctl_UnregisterKindHandlers() {
  for (const ControlKindEntry& entry : kKitKinds)
    if (pg_GetKindDefaultHandler(entry.kind) == entry.handler) pg_SetKindDefaultHandler(entry.kind, nullptr);
  for (const ControlKindEntry& entry : kListKinds)
    if (pg_GetKindDefaultHandler(entry.kind) == entry.handler) pg_SetKindDefaultHandler(entry.kind, nullptr);
  pg_SetListItemHeightSource(nullptr);
}

bool ctl_GetEditRowNumberFormat(const ControlRow* row, std::int32_t* decimals, bool* dimension,
                                bool* convertForDisplay) {
  if (!row || row->kind != kKindEdit || !row->extra || !decimals || !dimension || !convertForDisplay) return false;
  const EditFormat* format = static_cast<const EditFormat* const*>(row->extra)[0];
  if (!format || !(format->flags & kEditNumber)) return false;
  *decimals = format->number ? static_cast<std::int32_t>(format->number->decimals) : 0;
  *dimension = (format->flags & kEditDimension) != 0;
  *convertForDisplay = format->number && format->number->convertForDisplay != 0;
  return true;
}

int ctl_ShowByState(HWND control, std::int16_t state) {
  if (!control) return 0;
  if (state == kStateDisabled || state == kStateDisabledToo) {
    ShowWindow(control, SW_SHOW);
    EnableWindow(control, FALSE);
  } else if (state == kStateHidden) {
    EnableWindow(control, FALSE);
    ShowWindow(control, SW_HIDE);
  } else {
    ShowWindow(control, SW_SHOW);
    EnableWindow(control, TRUE);
  }
  return 1;
}

int ctl_ShowComboByState(HWND combo, std::int16_t state) {
  if (!combo) return 0;
  return ctl_ShowByState(combo, state == kStateComboDisabled ? kStateDisabled : state);
}

int ctl_ShowEditByState(HWND edit, std::int32_t controlId, std::int16_t state) {
  if (!edit) return 0;
  HWND parent = GetParent(edit);
  const auto setReadOnly = [&](bool on) {
    SendDlgItemMessageW(parent, controlId, EM_SETREADONLY, on ? TRUE : FALSE, 0);
  };
  if (state == kStateDisabled) {
    ShowWindow(edit, SW_SHOW);
    setReadOnly(false);
    EnableWindow(edit, FALSE);
  } else if (state == kStateHidden) {
    setReadOnly(false);
    EnableWindow(edit, FALSE);
    ShowWindow(edit, SW_HIDE);
  } else {
    ShowWindow(edit, SW_SHOW);
    EnableWindow(edit, TRUE);
    setReadOnly(state == kStateReadOnlyEdit);
  }
  return 1;
}

bool ctl_RowLacksSetting(HWND page, const ControlRow* row) {
  if (!page || !row || row->itemCount <= 0 || !row->items || !g_store || !g_store->rowOptionList) return false;
  const SheetState* sheet = pg_GetSheetState(page);
  // Without a model nothing can be said to be missing from it.
  bool anyInModel = !sheet || !sheet->model;
  for (std::int32_t i = 0; i < row->itemCount; ++i) {
    const std::uint16_t id = row->items[i].functionId;
    if (id >= tarnui::kFirstPseudoId) return false;
    if (!anyInModel && ddd_HasSetting(sheet->model, id)) anyInModel = true;
  }
  return !anyInModel || g_store->rowOptionList(page, row) == nullptr;
}

int ctl_ApplyRowState(HWND page, const ControlRow* row, std::int16_t* state) {
  if (!page || !row || row->controlId == kNoControl || !g_store || !g_store->rowItemState) return 0;
  std::int16_t s = 0;
  if (!g_store->rowItemState(page, row, &s)) {
    // A setting with no option list has no state either: its control is
    // shown disabled, as a list without options is, rather than taking
    // input that changes nothing.
    if (!ctl_RowLacksSetting(page, row)) return 0;
    s = kStateDisabled;
  }
  if (state) *state = s;
  HWND control = GetDlgItem(page, row->controlId);
  if (row->kind == kKindEdit) return ctl_ShowEditByState(control, row->controlId, s);
  if (row->kind == kKindCombo) return ctl_ShowComboByState(control, s);
  return ctl_ShowByState(control, s);
}
