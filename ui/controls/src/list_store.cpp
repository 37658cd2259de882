// The item store as the list and combo boxes see it: option lists, the
// active item, item and option states, and the recomputation of the active
// item's option states.

#include "tarnui/item_store.h"
#include "tarnui/list_controls.h"

using namespace tarnui;

namespace {

// The bounds test that the functions below rely on before they index row->items. A null row, a row
// without an item array, a negative index and an index equal to itemCount fail alike.
bool ItemInRow(const ControlRow* row, std::int32_t item) {
  return row && row->items && item >= 0 && item < row->itemCount;
}

// A negative item selects the list of the row's current item. An item at or past itemCount gives
// null without asking the store.
OptionList* ItemOptions(HWND page, const ControlRow* row, std::int32_t item) {
  if (!page || !row) return nullptr;
  if (item < 0) return itm_GetRowCurrentOptionList(page, row);
  return ItemInRow(row, item) ? itm_GetRowOptionList(page, row, item) : nullptr;
}

// The index from the store is checked against the row before it is handed out. On failure *item
// keeps the caller's value, so it must not be read unless 1 came back.
int ActiveItem(HWND page, const ControlRow* row, std::int32_t* item) {
  if (!page || !row || !item) return 0;
  const std::int32_t index = itm_GetRowCurrentIndex(page, row);
  if (!ItemInRow(row, index)) return 0;
  *item = index;
  return 1;
}

int ItemState(HWND page, const ControlRow* row, std::int32_t item, std::int16_t* state) {
  if (!page || !state || !ItemInRow(row, item)) return 0;
  std::int32_t value = 0;
  return itm_GetItemState(page, row->items[item].functionId, state, &value);
}

int ItemCurrentOption(HWND page, const ControlRow* row, std::int32_t item, std::int32_t* option) {
  if (!page || !option || !ItemInRow(row, item)) return 0;
  *option = itm_GetRowOptionIndex(page, row, item);
  return 1;
}

// The option is refused here when negative; its upper bound is not compared with the option list.
int OptionState(HWND page, const ControlRow* row, std::int32_t item, std::int32_t option, std::int16_t* state) {
  if (!page || !state || !ItemInRow(row, item) || option < 0) return 0;
  std::int32_t value = 0;
  return itm_GetItemSlotState(page, row->items[item].functionId, option, state, &value);
}

// Every option of the active item judged again against the current settings.
int LoadOptionStates(CallContext* context, const ControlRow* row) {
  HWND page = pg_GetCallWindow(context);
  std::int32_t item = -1;
  if (!ActiveItem(page, row, &item)) return 0;
  OptionList* list = itm_GetRowOptionList(page, row, item);
  void* devmode = nullptr;
  void* printerData = nullptr;
  // Without an option list or the call's settings there is nothing to judge against, so the stored
  // states stay as they were.
  if (!list || !pg_GetCallSettings(context, &devmode, &printerData)) return 0;
  constexpr int kEveryOption = 1;
  return itm_LoadItemValues(page, devmode, printerData, row, row->items[item].functionId,
                            static_cast<std::uint16_t>(list->valueType), list, item, kEveryOption, nullptr)
             ? 1
             : 0;
}

// The initializer is positional, so the functions must stay in the order of the members of
// ListStoreOps.
const ListStoreOps kOps = {ItemOptions, ActiveItem, ItemState, ItemCurrentOption, OptionState, LoadOptionStates};

}  // namespace

const ListStoreOps* ctl_ItemStoreListOps() { return &kOps; }
