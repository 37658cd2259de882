// The item store as the control kit sees it, and the one call that wires
// the framework, the store and the kit together.

#include "tarnui/control_kit_install.h"

#include "tarndm/dm_core.h"
#include "tarnui/item_store.h"
#include "tarnui/list_controls.h"
#include "tarnui/push_buttons.h"
#include "tarnui/static_texts.h"

using namespace tarnui;

namespace {

int RowValue(CallContext* context, const ControlRow* row, std::uint16_t* id, std::uint16_t* type,
             tarncore::FidValueHolder* value) {
  const ValueRecord* record = itm_GetRowCurrentValue(pg_GetCallWindow(context), row);
  if (!record || !id || !type || !value) return 0;
  *id = record->functionId;
  *type = record->type;
  *value = record->value;
  return 1;
}

// The kit hands numbers as 32-bit values; the store reads a value at its
// type's width, so the number is widened into a holder first.
int ChangeValue(CallContext* context, const ControlRow* row, const void* newValue, std::uint16_t** changed) {
  if (changed) *changed = nullptr;
  const ValueRecord* record = itm_GetRowCurrentValue(pg_GetCallWindow(context), row);
  if (!record || !newValue) return kChangeError;
  if (record->type == tarndm::kTypeString) return itm_ChangeValue(context, row, record, record->type, newValue, changed);
  tarncore::FidValueHolder number;
  number.SetRaw(static_cast<std::uint64_t>(static_cast<std::int64_t>(*static_cast<const std::int32_t*>(newValue))));
  return itm_ChangeValue(context, row, record, record->type, number.bytes, changed);
}

int RowRange(CallContext* context, const ControlRow* row, std::int32_t* minimum, std::int32_t* maximum) {
  return itm_GetRowRange(context, row, minimum, maximum);
}

int RowItemState(HWND page, const ControlRow* row, std::int16_t* state) {
  std::int32_t value = 0;
  return itm_GetRowItemState(page, row, state, &value);
}

const WCHAR* RowName(HWND page, const ControlRow* row) {
  const OptionList* list = itm_GetRowCurrentOptionList(page, row);
  return list ? list->name : nullptr;
}

const ControlStoreOps kOps = {
    RowValue,
    ChangeValue,
    RowRange,
    RowItemState,
    itm_SetRowCurrentIndex,
    RowName,
    itm_GetRowCurrentOptionList,
    itm_GetRowCurrentOptionIndex,
    itm_GetItemSlot,
    ctl_FindRowById,
    ctl_FindRowByItems,
};

// The kinds that show rather than edit: they read option lists and row
// items of the store, so they are installed with it.
const ControlKindEntry kShowKinds[] = {
    {kKindStatic, ctl_StaticProc},
    {kKindLabel, ctl_LabelProc},
};

bool ReadEditRowFormat(const ControlRow* row, EditRowNumberFormat* out) {
  return out && ctl_GetEditRowNumberFormat(row, &out->decimals, &out->dimension, &out->convertForDisplay);
}

}  // namespace

const ControlStoreOps* tarnui::ControlStoreOperations() { return &kOps; }

void ctl_InstallControlKit() {
  pg_SetItemStore(ItemStoreOperations());
  ctl_SetControlStore(&kOps);
  itm_SetEditRowFormatReader(ReadEditRowFormat);
  // Before the kinds are registered: the list kinds need their store.
  ctl_SetListStore(ctl_ItemStoreListOps());
  ctl_RegisterKindHandlers();
  pg_SetKindDefaultHandler(kKindPushButton, ctl_PushButtonProc);
  for (const ControlKindEntry& entry : kShowKinds) pg_SetKindDefaultHandler(entry.kind, entry.handler);
}

void ctl_UninstallControlKit() {
  for (const ControlKindEntry& entry : kShowKinds)
    if (pg_GetKindDefaultHandler(entry.kind) == entry.handler) pg_SetKindDefaultHandler(entry.kind, nullptr);
  if (pg_GetKindDefaultHandler(kKindPushButton) == ctl_PushButtonProc) pg_SetKindDefaultHandler(kKindPushButton, nullptr);
  ctl_UnregisterKindHandlers();
  if (ctl_GetListStore() == ctl_ItemStoreListOps()) ctl_SetListStore(nullptr);
  itm_SetEditRowFormatReader(nullptr);
  if (ctl_GetControlStore() == &kOps) ctl_SetControlStore(nullptr);
  if (pg_GetItemStore() == ItemStoreOperations()) pg_SetItemStore(nullptr);
}
