// A user's change, from a control through the constraint engine and the
// resolution to the settings, and back to every row of the page: value
// changes, the page refresh, cycling a row's option, restoring defaults,
// the edit-row information of conflict messages, and the operations the
// page framework calls.

#include <cstring>
#include <memory>

#include "tarncore/core_base.h"
#include "tarncst/cst_apply.h"
#include "tarncst/cst_rules.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndefaults/fid_groups.h"
#include "tarndevmode/devmode.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/winbase.h"
#include "tarnui/item_resolution.h"
#include "tarnui/item_store.h"
#include "item_internal.h"

using namespace tarnui;
using tarnui::items::ValueAddress;

namespace {

// Takes a setting change through a fixed chain: the constraint engine fills a conflict report,
// itm_ResolveChange acts on that report and writes the settings, and the output tray and enforced
// settings are put in order afterwards. itm_CycleRowOption picks an option and sends it down the
// same chain through itm_ChangeValue, then hands the changed IDs to pg_SetChangeResult;
// itm_RefreshPage takes such a list and brings the rows up to date. Restoring defaults calls the
// engine and the resolution directly, without the sheet's change flag or the page's cached
// reports. The page framework reaches these functions through the operations table at the end.
EditRowFormatReader g_editRowFormat = nullptr;

// Holds the sheet's change-in-progress flag for one change and clears it on
// every way out.
class ChangeGuard {
 public:
  // A flag that is already set belongs to an outer change. The guard then drops its sheet pointer,
  // so Held() is false and the destructor leaves the outer change's flag alone.
  explicit ChangeGuard(SheetState* sheet) : sheet_(sheet) {
    if (sheet_->changeInProgress != 0) {
      sheet_ = nullptr;
      return;
    }
    sheet_->changeInProgress = 1;
  }
  ~ChangeGuard() {
    if (sheet_ != nullptr) sheet_->changeInProgress = 0;
  }
  // A copy would clear the flag when it is destroyed, while the original still stands for a
  // running change.
  ChangeGuard(const ChangeGuard&) = delete;
  ChangeGuard& operator=(const ChangeGuard&) = delete;
  bool Held() const { return sheet_ != nullptr; }

 private:
  SheetState* sheet_;
};


// Judges options, not the item: itm_CycleRowOption may land on an option in one of the two cycle
// states, but the item itself must be exactly kStateEnabled.
bool Cyclable(std::int16_t state) { return state == kStateEnabled || state == kStateCycleA || state == kStateCycleB; }

}  // namespace

void itm_SetEditRowFormatReader(EditRowFormatReader reader) { g_editRowFormat = reader; }

// Stops at the first edit row of the current page class that shows the setting. The result is 0
// only for null outputs; with no sheet or no matching row it is still 1, with kRowInfoNoRow set,
// so callers must test the flag.
int itm_GetConflictRowInfo(HWND page, int mode, WORD functionId, std::int32_t* decimals, std::int16_t* flags) {
  if (decimals == nullptr || flags == nullptr) return 0;
  *decimals = 0;
  *flags = kRowInfoNoRow;
  const SheetState* sheet = pg_GetSheetState(page);
  if (sheet == nullptr) return 1;
  const ControlRow* rows = nullptr;
  std::int32_t count = 0;
  if (!pg_GetPageControls(page, sheet->currentPageClass, &rows, &count) || rows == nullptr) return 1;
  for (std::int32_t r = 0; r < count; ++r) {
    const ControlRow* row = &rows[r];
    if (row->kind != kKindEdit) continue;
    std::int32_t index = 0;
    // Mode 0 accepts a row only while the setting is its active item. In other modes it is enough
    // that the setting is among the row's items.
    const bool shows = mode != 0 ? ctl_FindRowItemIndex(row, functionId, &index) != 0
                                 : itm_GetRowActiveItem(page, row) == functionId;
    if (!shows) continue;
    *flags = 0;
    // With no reader, or one that returns false, the outputs stay at 0 decimals and no flags,
    // which means whole stored numbers.
    if (g_editRowFormat != nullptr) {
      EditRowNumberFormat format;
      if (g_editRowFormat(row, &format)) {
        *decimals = format.decimals;
        // The bits combine: a dimension that also converts for display gives 2 | 1 = 3.
        if (format.dimension) *flags |= kRowInfoDimension;
        if (format.convertForDisplay) *flags |= kRowInfoConvert;
      }
    }
    return 1;
  }
  return 1;
}

// `record` is the value the row last read; it is only compared here, and itm_RefreshPage rereads
// the rows later. `*changed` is cleared first, so every later exit other than kChangeDone leaves
// it null.
int itm_ChangeValue(CallContext* context, const ControlRow*, const ValueRecord* record, std::uint16_t valueType,
                    const void* newValue, std::uint16_t** changed) {
  if (context == nullptr || record == nullptr || newValue == nullptr || changed == nullptr) return kChangeError;
  *changed = nullptr;
  const HWND page = pg_GetCallWindow(context);
  SheetState* sheet = pg_GetSheetState(page);
  if (sheet == nullptr) return kChangeError;
  // Held until the function returns, so it also covers message boxes shown during the resolution,
  // whose message loops can deliver another change.
  const ChangeGuard guard(sheet);
  if (!guard.Held()) return kChangeRefused;
  DddContext* model = pg_GetCallModel(context);
  if (model == nullptr) return kChangeError;
  const std::uint16_t id = record->functionId;
  // Tested before the comparison, so choosing the current value of an enforced setting gives
  // kChangeRefused and not kChangeSameValue.
  if (cfg_IsSettingEnforced(id, model->overrides)) return kChangeRefused;
  tarncore::FidValueHolder proposed;
  if (!fid_CopyValueToHolder(valueType, &proposed, newValue)) return kChangeError;
  if (fid_CompareValues(valueType, &record->value, &proposed) == 0) return kChangeSameValue;

  OptionList* list = itm_GetCachedOptionList(context, id);
  void* devmode = nullptr;
  void* printerData = nullptr;
  ValueCache* cache = itm_FindValueCache(page, id);
  if (list == nullptr || cache == nullptr || !pg_GetCallSettings(context, &devmode, &printerData)) return kChangeError;
  CstConflictReport* report = nullptr;
  int valueKind = 0;
  // A range has no options to judge singly, so it uses the item's own report and valueKind 1.
  // Other lists use the slot of the proposed option with valueKind 2: a value found at entry 2
  // uses slot 2.
  switch (list->kind) {
    case tarndefaults::kListRange:
    case tarndefaults::kListRange16:
      report = cache->item;
      valueKind = 1;
      break;
    case tarndefaults::kListNone:
      return kChangeError;
    default:
      report = itm_GetValueSlot(cache, opt_FindEntryByValue(list, &proposed, valueType));
      valueKind = 2;
      break;
  }
  if (report == nullptr) return kChangeError;  // a value that is no option
  // Must run before itm_ResolveChange, which works from the report filled here.
  if (cst_SetValueWithConstraints(tarncst::kCstModeAll, sheet->printer, model, devmode, printerData, nullptr, id,
                                  valueType, newValue, report, nullptr, valueKind) != tarncst::kCstOk) {
    return kChangeError;
  }
  WORD* ids = nullptr;
  const WORD resolved =
      itm_ResolveChange(page, sheet->printer, 0, model, devmode, printerData, id, valueType, newValue, &ids, report);
  if (resolved == kResolveError) return kChangeError;
  // A cancelled change and one that changed nothing both end as kChangeRefused. There is no list
  // to free, since itm_ResolveChange hands one out only with kResolveApplied.
  if (resolved != kResolveApplied) return kChangeRefused;
  // The change is already written at this point. The result is kept and tested only after
  // cfg_ApplyOverrides, so enforced settings are put back even when the derivation fails.
  const bool derived = cst_DeriveOutputTrayAndCheck(model, devmode, printerData) != 0;
  // Whatever the site enforces stays as it is.
  cfg_ApplyOverrides(model->overrides, devmode, printerData, 1);
  if (!derived) {
    GlobalFree(ids);
    return kChangeError;
  }
  *changed = ids;
  return kChangeDone;
}

// Values are read before anything is judged against them. The row states are synced twice, once
// for the values just read and once for what itm_RefreshRowValues changed, and only then do the
// row handlers and labels run. Returns the second sync's result, or 0 without a page or page
// class.
int itm_RefreshPage(CallContext* context, const std::uint16_t* changedIds) {
  const HWND page = pg_GetCallWindow(context);
  std::int32_t pageClass = 0;
  std::int16_t kind = 0;
  if (page == nullptr || !pg_GetCallPageClass(context, &pageClass)) return 0;
  pg_SetCallMessage(context, static_cast<std::int32_t>(UIM_REFRESH));
  if (pg_GetCallPageKind(context, &kind) && kind == kPageKindSheet) {
    // Apply becomes available.
    SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
  }
  const ControlRow* rows = nullptr;
  std::int32_t count = 0;
  pg_GetPageControls(page, pageClass, &rows, &count);
  itm_ReadRowValues(context, rows, count);
  itm_SyncRowStates(context, rows, count);
  itm_RefreshRowValues(context, rows, count, static_cast<std::int16_t>(kRefreshAfterChange), changedIds);
  const int synced = itm_SyncRowStates(context, rows, count);
  pg_CallRowHandlers(context, UIM_REFRESH, 0, reinterpret_cast<LPARAM>(changedIds), rows, count, 0);
  pg_UpdateRowLabels(context, rows, count, 1);
  return synced;
}

// Moves the active item to the next option that may be chosen, wrapping at the end. Returns 1 also
// when there is nothing to cycle or no other option qualifies; 0 means the item is not enabled, a
// lookup failed or the change did not go through.
int itm_CycleRowOption(CallContext* context, UINT, WPARAM, LPARAM, const ControlRow* row) {
  const HWND page = pg_GetCallWindow(context);
  OptionList* list = itm_GetRowCurrentOptionList(page, row);
  if (list == nullptr ||
      (list->kind != tarndefaults::kListTwoState && list->kind != tarndefaults::kListEnumerated)) {
    return 1;
  }
  const std::int32_t item = itm_GetRowCurrentIndex(page, row);
  ValueRecord* record = itm_GetRowCurrentValue(page, row);
  if (record == nullptr) return 0;
  if (row->kind == kKindCombo) {
    // A combo row's option states may be stale: judge them again.
    void* devmode = nullptr;
    void* printerData = nullptr;
    // Mode 1 is needed because the search below may look at every option's state.
    if (!pg_GetCallSettings(context, &devmode, &printerData) ||
        !itm_LoadItemValues(page, devmode, printerData, row, record->functionId, record->type, list, item, 1,
                            nullptr)) {
      return 0;
    }
  }
  std::int16_t state = 0;
  std::int32_t value = 0;
  if (!itm_GetRowItemState(page, row, &state, &value) || state != kStateEnabled) return 0;
  const std::int32_t current = itm_GetRowCurrentOptionIndex(page, row);
  std::int32_t next = current;
  // With 4 options and current 2, the steps try 3, 0, 1, 2; with no current option (-1) they try
  // 0, 1, 2, 3. The last step returns to the current option, so a round without another candidate
  // leaves next equal to current.
  for (std::int32_t step = 1; step <= list->count; ++step) {
    const std::int32_t n = (current < 0 ? step - 1 : current + step) % list->count;
    std::int16_t optionState = 0;
    if (itm_GetItemSlotState(page, record->functionId, n, &optionState, nullptr) && Cyclable(optionState)) {
      next = n;
      break;
    }
  }
  if (next == current) return 1;
  const OptionEntry* entry = opt_GetEntry(list, next);
  if (entry == nullptr) return 0;
  const auto type = static_cast<std::uint16_t>(list->valueType);
  std::uint16_t* changed = nullptr;
  if (itm_ChangeValue(context, row, record, type, ValueAddress(type, entry->value), &changed) != kChangeDone) {
    return 0;
  }
  // The list passes to pg_SetChangeResult here, so it must not be freed afterwards.
  pg_SetChangeResult(context, 1, changed, row);
  return 1;
}

// Returns 1 when the default was applied and also when the setting has none. A resolution that is
// cancelled or changes nothing gives 0. The direct setting skips engine and resolution and needs
// no sheet.
int itm_ApplyItemDefault(HWND page, DddContext* model, void* devmode, std::uint16_t functionId, void* printerData) {
  if (functionId == kFidDirectDefault) return dm_ApplyDefaultValue(model, devmode, functionId, printerData) ? 1 : 0;
  const SheetState* sheet = pg_GetSheetState(page);
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder value;
  const std::int32_t got = fid_GetDefaultValue(model, functionId, &type, &size, &value);
  if (got == 2) return 1;  // no default
  if (got != 1) return 0;
  // Releases the fetched default on every return below, which is why the sheet is tested only
  // after this. `value` is declared earlier and so outlives the holder that points to it.
  struct Hold {
    std::uint16_t id, type;
    tarncore::FidValueHolder* value;
    ~Hold() { fid_FreeDefaultValue(id, value, type); }
  } hold{functionId, type, &value};
  if (sheet == nullptr) return 0;
  // A local report, so a default can be judged without an option list or value cache for the
  // setting.
  CstConflictReport report;
  const void* address = ValueAddress(type, value);
  if (cst_SetValueWithConstraints(tarncst::kCstModeDefaults, sheet->printer, model, devmode, printerData, nullptr,
                                  functionId, type, address, &report, nullptr, 0) != tarncst::kCstOk) {
    return 0;
  }
  WORD* changed = nullptr;
  const WORD rc =
      itm_ResolveChange(page, sheet->printer, 1, model, devmode, printerData, functionId, type, address, &changed,
                        &report);
  // The IDs that followed along are dropped; itm_CountPageItems records only the setting it asked
  // for.
  GlobalFree(changed);
  return rc == kResolveApplied ? 1 : 0;
}

// One walk serves both counting and applying, so a first pass can size `ids`, which needs room for
// `total` entries. Items are counted, not distinct settings: one that appears in two rows counts
// twice.
int itm_CountPageItems(CallContext* context, void* devmode, void* printerData, std::int32_t* total,
                       std::int32_t* applied, std::uint16_t* ids, int apply) {
  const HWND page = pg_GetCallWindow(context);
  std::int32_t pageClass = 0;
  if (total == nullptr || applied == nullptr || (apply && ids == nullptr) ||
      !pg_GetCallPageClass(context, &pageClass)) {
    return 0;
  }
  *total = 0;
  *applied = 0;
  const ControlRow* rows = nullptr;
  std::int32_t count = 0;
  if (!pg_GetPageControls(page, pageClass, &rows, &count)) return 0;
  DddContext* model = pg_GetCallModel(context);
  for (std::int32_t r = 0; r < count && rows != nullptr; ++r) {
    const ControlRow* row = &rows[r];
    if (row->controlId == kNoControl || row->itemCount <= 0 || row->items == nullptr) continue;
    // A row without a flags pointer is counted.
    if (row->flags != nullptr && (*row->flags & kRowNotCounted) != 0) continue;
    for (std::int32_t i = 0; i < row->itemCount; ++i) {
      ++*total;
      // Each default is resolved against the settings that the earlier ones left, so the row order
      // can affect the outcome.
      if (apply && itm_ApplyItemDefault(page, model, devmode, row->items[i].functionId, printerData) == 1) {
        ids[(*applied)++] = row->items[i].functionId;
      }
    }
  }
  return 1;
}

// Counts first, allocates, then walks again to apply. On success the caller owns the list, even
// when `*count` is 0.
int itm_ApplyPageDefaults(CallContext* context, void* devmode, void* printerData, std::int32_t* count,
                          std::uint16_t** ids) {
  if (count == nullptr || ids == nullptr) return 0;
  *count = 0;
  *ids = nullptr;
  std::int32_t total = 0, applied = 0;
  if (!itm_CountPageItems(context, devmode, printerData, &total, &applied, nullptr, 0)) return 0;
  // The extra entry and the zeroed memory end the list with 0 however many defaults apply: 5 items
  // with 3 applied give 3 IDs followed by 3 zeros.
  auto* list = static_cast<std::uint16_t*>(GlobalAlloc(GPTR, (static_cast<SIZE_T>(total) + 1) * sizeof(std::uint16_t)));
  if (list == nullptr) return 0;
  std::int32_t again = 0;
  if (!itm_CountPageItems(context, devmode, printerData, &again, &applied, list, 1) || again != total) {
    GlobalFree(list);
    return 0;
  }
  *count = applied;
  *ids = list;
  return 1;
}

// --- the framework's view of the store ----------------------------------------------------

namespace {

// Before an item is chosen the index is negative (kNoActiveItem is -6), and the first item's name
// stands in. The result is a separate GlobalAlloc copy, or null without a name or memory.
WCHAR* RowLabel(CallContext* context, const ControlRow* row, int) {
  const HWND page = pg_GetCallWindow(context);
  const std::int32_t n = itm_GetRowCurrentIndex(page, row);
  const WCHAR* name = itm_GetRowItemName(page, row, n < 0 ? 0 : n);
  if (name == nullptr) return nullptr;
  const std::size_t length = std::char_traits<WCHAR>::length(name);
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (length + 1) * sizeof(WCHAR)));
  // The terminator is not copied; the zeroed allocation already supplies it.
  if (copy != nullptr) std::memcpy(copy, name, length * sizeof(WCHAR));
  return copy;
}

// The entries are positional and must keep the member order of ItemStoreOps. Lambdas without
// captures convert to plain function pointers; the last one discards the int result of
// itm_DropSessionCaches.
const ItemStoreOps kOperations = {
    itm_BuildRowCaches,
    itm_ReleaseRowCaches,
    [](CallContext* c, const ControlRow* rows, std::int32_t count) { return itm_ReadRowValues(c, rows, count); },
    [](CallContext* c, const ControlRow* rows, std::int32_t count) { return itm_SyncRowStates(c, rows, count); },
    [](CallContext* c, const ControlRow* rows, std::int32_t count, std::int16_t mask, const std::uint16_t* ids) {
      return itm_RefreshRowValues(c, rows, count, mask, ids);
    },
    itm_RefreshPage,
    itm_CycleRowOption,
    itm_GetRowActiveItem,
    itm_GetRowItemState,
    RowLabel,
    [](SheetSession* session) { itm_DropSessionCaches(session); },
};

}  // namespace

const ItemStoreOps* tarnui::ItemStoreOperations() { return &kOperations; }
