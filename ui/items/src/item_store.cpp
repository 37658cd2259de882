// The item store's caches: row accessors, option lists shared by reference,
// row states (the active item and each item's value), value caches (the
// engine's judgement of an item and of each of its options), and building
// and releasing them for a page.

#include "tarnui/item_store.h"

#include "item_internal.h"

#include <cstring>
#include <new>

#include "tarncore/core_base.h"
#include "tarncst/cst_rules.h"
#include "tarndefaults/fid_groups.h"
#include "tarndevmode/devmode.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/winbase.h"

using namespace tarnui;
using tarnui::items::ValueAddress;

namespace {

// Row states and value caches live in the page's SheetSession, so a page without a session gives
// null here. Callers either test for it or hand it on to the list functions.
KeyedList* RowStates(HWND page) {
  SheetSession* session = pg_GetPageData(page);
  return session != nullptr ? session->rowStates : nullptr;
}

KeyedList* ValueCaches(HWND page) {
  SheetSession* session = pg_GetPageData(page);
  return session != nullptr ? session->valueCache : nullptr;
}

// The cast through 32 unsigned bits keeps a negative control id from being sign-extended in a
// 64-bit build: -1 becomes 0xFFFFFFFF, not sixteen F digits. Every add, find and remove of a row
// state has to build its key the same way, or the entry is not found again.
std::uintptr_t Key(std::int32_t controlId) {
  return static_cast<std::uintptr_t>(static_cast<std::uint32_t>(controlId));
}
// The window handle is the second half of a row state's key, so the same control id on two pages
// can have two entries in one list. Option lists and value caches use kAnySubkey instead and are
// found by function id alone.
std::uintptr_t Subkey(HWND page) { return reinterpret_cast<std::uintptr_t>(page); }


// Releases the state with its item array but leaves the list node alone. A caller that found the
// state in a list must also remove the node, or the list keeps a dangling pointer.
void FreeRowState(RowState* state) {
  if (state == nullptr) return;
  delete[] state->items;
  delete state;
}

// Also serves a half-built cache from itm_CreateValueCache: absent slots make itm_FreeValueSlots
// return 0, and deleting a null item does nothing. The slots go first because they are reached
// through the record.
void FreeValueCacheRecord(ValueCache* cache) {
  if (cache == nullptr) return;
  itm_FreeValueSlots(cache);
  delete cache->item;
  delete cache;
}

// Decides which states let itm_SyncRowStates keep or choose an item as the row's active one.
// kStateDisabled is not among them, so an item dimmed by the configuration is passed over.
bool UsableAsActive(std::int16_t state) {
  return state == kStateEnabled || state == kStateReadOnly || state == kStateDisabledToo;
}

// Gives back the option lists and value caches of a row's first n items.
void ReleaseItems(HWND page, SheetSession* session, const ControlRow* row, std::int32_t n) {
  for (std::int32_t i = 0; i < n && row->items != nullptr; ++i) {
    // Zero comes back when the item has no cached list. The build makes no value cache for such an
    // item either, so there is nothing to drop.
    if (itm_ReleaseOptionList(page, row->items[i].functionId) != 0) {
      itm_DropValueCache(row->items[i].functionId, session->valueCache);
    }
  }
}

}  // namespace

// --- rows ---------------------------------------------------------------------------------

int ctl_GetRowControlId(const ControlRow* row, std::int32_t* out) {
  if (row == nullptr || out == nullptr) return 0;
  *out = row->controlId;
  return 1;
}

// A missing row answers -1, which keeps it distinct from a row that has zero items.
std::int32_t ctl_GetRowItemCount(const ControlRow* row) { return row != nullptr ? row->itemCount : -1; }

const void* ctl_GetRowExtra(const ControlRow* row) { return row != nullptr ? row->extra : nullptr; }

int ctl_GetRowKind(const ControlRow* row, std::int16_t* out) {
  if (row == nullptr || out == nullptr) return 0;
  *out = row->kind;
  return 1;
}

// The bounds check is what lets callers pass an index straight from itm_GetRowCurrentIndex: its -1
// for "no active item" comes back as null instead of reading before the array.
const ControlItem* ctl_GetRowItem(const ControlRow* row, std::int32_t n) {
  if (row == nullptr || row->items == nullptr || n < 0 || n >= row->itemCount) return nullptr;
  return &row->items[n];
}

// No row count is passed in, so only a negative index is caught. The caller must keep n below the
// count it got together with the rows.
const ControlRow* ctl_RowAt(const ControlRow* rows, std::int32_t n) {
  return rows != nullptr && n >= 0 ? &rows[n] : nullptr;
}

// Searches the page's rows in order and returns the first with this control id. Null means either
// that the page has no such row or that its controls could not be had.
const ControlRow* ctl_FindRowById(HWND page, std::int32_t pageClass, std::int32_t controlId) {
  const ControlRow* rows = nullptr;
  std::int32_t count = 0;
  if (!pg_GetPageControls(page, pageClass, &rows, &count) || rows == nullptr) return nullptr;
  for (std::int32_t i = 0; i < count; ++i) {
    if (rows[i].controlId == controlId) return &rows[i];
  }
  return nullptr;
}

int ctl_FindRowItemIndex(const ControlRow* row, std::uint16_t functionId, std::int32_t* index) {
  // The index is cleared before the search, so 0 is left there on failure too. Only the return
  // value tells "found at position 0" from "not found".
  if (index != nullptr) *index = 0;
  if (row == nullptr || row->items == nullptr) return 0;
  for (std::int32_t i = 0; i < row->itemCount; ++i) {
    if (row->items[i].functionId == functionId) {
      if (index != nullptr) *index = i;
      return 1;
    }
  }
  return 0;
}

const ControlRow* ctl_FindRowByItems(const CallContext* context, HWND page, const ControlRow* row,
                                     std::int16_t kind) {
  std::int32_t pageClass = 0;
  if (row == nullptr || !pg_GetCallPageClass(context, &pageClass)) return nullptr;
  const ControlRow* rows = nullptr;
  std::int32_t count = 0;
  if (!pg_GetPageControls(page, pageClass, &rows, &count) || rows == nullptr) return nullptr;
  for (std::int32_t i = 0; i < count; ++i) {
    // The item arrays are compared by address, not by content: this finds a row built on the very
    // same array but with the wanted kind. Another array with equal entries does not match.
    if (rows[i].items == row->items && rows[i].kind == kind) return &rows[i];
  }
  return nullptr;
}

// --- value records -------------------------------------------------------------------------

int itm_GetValueRecord(const ValueRecord* record, std::uint16_t* id, std::uint16_t* type, std::int32_t* size,
                       const void** value) {
  // Each output is optional, which lets the three single-value getters below pass null for what
  // they don't need. For a value that isn't text, the address handed out lies inside the record
  // itself, so it is good only while the record lives and shows whatever the next read puts there.
  if (record == nullptr) return 0;
  if (id != nullptr) *id = record->functionId;
  if (type != nullptr) *type = record->type;
  if (size != nullptr) *size = record->size;
  if (value != nullptr) *value = ValueAddress(record->type, record->value);
  return 1;
}

int itm_GetValueType(const ValueRecord* record, std::uint16_t* out) {
  return itm_GetValueRecord(record, nullptr, out, nullptr, nullptr);
}

int itm_GetValuePtr(const ValueRecord* record, const void** out) {
  return itm_GetValueRecord(record, nullptr, nullptr, nullptr, out);
}

int itm_GetValueItemId(const ValueRecord* record, std::uint16_t* out) {
  return itm_GetValueRecord(record, out, nullptr, nullptr, nullptr);
}

// --- option lists ----------------------------------------------------------------------------

int itm_AcquireOptionList(HWND page, HMODULE module, DddContext* model, std::uint16_t functionId,
                          std::uint16_t flags, const void* extra, OptionList** out) {
  // Lists are shared by function id and counted. A hit adds a reference and returns the list as
  // first built, so module, model, flags and extra matter only on the first call. Each success
  // needs one itm_ReleaseOptionList. The result is 0 for a list, kNoOptionList when none could be
  // created, and -1 for other failures.
  KeyedList* cache = pg_GetOptionCache(page);
  if (cache == nullptr || out == nullptr) return -1;
  *out = nullptr;
  if (auto* ref = static_cast<OptionListRef*>(uiu_ListFindData(cache, functionId, kAnySubkey))) {
    ++ref->refs;
    *out = ref->list;
    return 0;
  }
  const SheetState* sheet = pg_GetSheetState(page);
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (sheet == nullptr || !pg_GetPageSettings(page, &devmode, &printerData)) return -1;
  std::int32_t unitFlags[2] = {0, 0};
  // Unknown units are no reason to fail: the list is then built with both unit flags at 0.
  if (!uiu_GetUnitFlags(sheet, unitFlags)) unitFlags[0] = unitFlags[1] = 0;
  const UnitFlags units{unitFlags[0], unitFlags[1]};
  OptionList* list = dm_CreateOptionList(sheet->printer, model, functionId, module, static_cast<std::int16_t>(flags),
                                         extra, devmode, printerData, &units);
  // This result is kept apart from -1 because itm_BuildRowCaches skips such an item and goes on,
  // while it gives up the whole build on -1.
  if (list == nullptr) return kNoOptionList;
  // Cache entries are the sheet tables' to free with the cache (GlobalFree).
  auto* ref = static_cast<OptionListRef*>(GlobalAlloc(GPTR, sizeof(OptionListRef)));
  if (ref != nullptr) *ref = OptionListRef{functionId, list, 1};
  // One branch undoes both a failed allocation and a failed push. Until the push succeeds the
  // cache doesn't know the list, so it must be freed here, and the caller's pointer is still null.
  if (ref == nullptr || !uiu_ListPush(cache, functionId, kAnySubkey, ref)) {
    GlobalFree(ref);
    opt_FreeOptionList(list);
    return -1;
  }
  *out = list;
  return 0;
}

int itm_ReleaseOptionList(HWND page, std::uint16_t functionId) {
  KeyedList* cache = pg_GetOptionCache(page);
  auto* ref = static_cast<OptionListRef*>(uiu_ListFindData(cache, functionId, kAnySubkey));
  if (ref == nullptr) return 0;
  // With two rows holding the same item the count is 2: the first release brings it to 1 and
  // returns here with the list intact, the second brings it to 0 and frees it.
  if (--ref->refs > 0) return 1;
  // The list goes before its reference record, which holds the pointer to it, and the node goes
  // last, by its keys. Nothing may look this function id up in between, since the node still
  // points at freed memory.
  opt_FreeOptionList(ref->list);
  GlobalFree(ref);
  return uiu_ListRemove(cache, functionId, kAnySubkey);
}

OptionList* itm_GetCachedOptionList(const CallContext* context, std::uint16_t functionId) {
  // Takes no reference, so the pointer is borrowed: it holds until the last counted reference is
  // released. Use itm_AcquireOptionList to keep a list.
  auto* ref = static_cast<OptionListRef*>(
      uiu_ListFindData(pg_GetOptionCache(pg_GetCallWindow(context)), functionId, kAnySubkey));
  return ref != nullptr ? ref->list : nullptr;
}

OptionList* itm_GetRowOptionList(HWND page, const ControlRow* row, std::int32_t n) {
  const ControlItem* item = ctl_GetRowItem(row, n);
  if (item == nullptr) return nullptr;
  auto* ref = static_cast<OptionListRef*>(uiu_ListFindData(pg_GetOptionCache(page), item->functionId, kAnySubkey));
  return ref != nullptr ? ref->list : nullptr;
}

OptionList* itm_GetRowCurrentOptionList(HWND page, const ControlRow* row) {
  const std::int32_t n = itm_GetRowCurrentIndex(page, row);
  // A row without an active item has no current list; the negative index stops here.
  return n < 0 ? nullptr : itm_GetRowOptionList(page, row, n);
}

const WCHAR* itm_GetRowItemName(HWND page, const ControlRow* row, std::int32_t n) {
  const OptionList* list = itm_GetRowOptionList(page, row, n);
  return list != nullptr ? list->name : nullptr;
}

namespace {

// The cached list, or a list built for the question and cached with one
// reference, which the sheet's tables free with the cache.
OptionList* ListFor(const CallContext* context, std::uint16_t functionId) {
  if (OptionList* list = itm_GetCachedOptionList(context, functionId)) return list;
  OptionList* list = nullptr;
  // Flags of 0 and no extra data match what itm_BuildRowCaches passes, so a list first built for a
  // question serves the rows equally well.
  if (itm_AcquireOptionList(pg_GetCallWindow(context), utl_GetResourceModule(), pg_GetCallModel(context), functionId,
                            0, nullptr, &list) != 0) {
    return nullptr;
  }
  return list;
}

}  // namespace

int itm_GetItemName(const CallContext* context, std::uint16_t functionId, const WCHAR** out) {
  if (out == nullptr) return 0;
  const OptionList* list = ListFor(context, functionId);
  // The name handed out belongs to the cached list and must not be freed or used after the list is
  // released.
  if (list == nullptr || list->name == nullptr) return 0;
  *out = list->name;
  return 1;
}

int itm_GetCurrentOption(const CallContext* context, std::uint16_t functionId, OptionEntry** out) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (out == nullptr || !pg_GetCallSettings(context, &devmode, &printerData)) return 0;
  OptionList* list = ListFor(context, functionId);
  if (list == nullptr) return 0;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  // The value is read from the page's settings at this moment, not from the row state, so the
  // answer doesn't depend on itm_ReadRowValues having run since the last change.
  if (fid_GetValue(functionId, devmode, printerData, &type, &size, &holder) != 0) return 0;
  const std::int32_t n = opt_FindEntryByValue(list, &holder, type);
  // A stored value that matches no entry is reported as failure, and the caller's pointer stays
  // untouched.
  if (n < 0) return 0;
  *out = opt_GetEntry(list, n);
  return *out != nullptr ? 1 : 0;
}

int itm_GetCurrentOptionText(const CallContext* context, std::uint16_t functionId, const WCHAR** out) {
  OptionEntry* entry = nullptr;
  if (out == nullptr || !itm_GetCurrentOption(context, functionId, &entry) || entry->text == nullptr) return 0;
  *out = entry->text;
  return 1;
}

// --- row states -------------------------------------------------------------------------------

int itm_AddRowState(HWND page, const ControlRow* row, KeyedList* list) {
  // Returns 0 for a new state, kEntryExists when this page already has one for the control, and -1
  // on failure. An existing state is left as it is, with its active item and values.
  if (row == nullptr || list == nullptr || row->itemCount < 0) return -1;
  if (uiu_ListFindData(list, Key(row->controlId), Subkey(page)) != nullptr) return kEntryExists;
  auto* state = new (std::nothrow) RowState;
  if (state == nullptr) return -1;
  state->controlId = row->controlId;
  state->itemCount = row->itemCount;
  if (row->itemCount > 0) {
    state->items = new (std::nothrow) RowItemValue[row->itemCount];
    if (state->items == nullptr) {
      delete state;
      return -1;
    }
    for (std::int32_t i = 0; i < row->itemCount; ++i) {
      // The function id is copied into the record because later steps, such as itm_ReadRowValue
      // and itm_SyncRowStates, take it from there and not from the row. A row without an item
      // array gets 0.
      state->items[i].record.functionId = row->items != nullptr ? row->items[i].functionId : 0;
    }
  }
  // The list owns the state only once the push has succeeded; until then it has to be freed here.
  if (!uiu_ListPush(list, Key(row->controlId), Subkey(page), state)) {
    FreeRowState(state);
    return -1;
  }
  return 0;
}

RowState* itm_GetRowState(HWND page, const ControlRow* row) {
  if (row == nullptr) return nullptr;
  return static_cast<RowState*>(uiu_ListFindData(RowStates(page), Key(row->controlId), Subkey(page)));
}

std::int32_t itm_GetRowCurrentIndex(HWND page, const ControlRow* row) {
  if (row == nullptr) return -1;
  // A row with one item has no choice to make, so it answers 0 without looking at the state, even
  // if no state was ever added. Other rows need a state and otherwise give -1.
  if (row->itemCount == 1) return 0;
  const RowState* state = itm_GetRowState(page, row);
  return state != nullptr ? state->activeIndex : -1;
}

int itm_SetRowCurrentIndex(HWND page, const ControlRow* row, std::int32_t index) {
  RowState* state = itm_GetRowState(page, row);
  // Only the range is checked, not whether the item is usable. itm_SyncRowStates may therefore
  // replace the chosen item later.
  if (state == nullptr || index < 0 || index >= state->itemCount) return 0;
  state->activeIndex = index;
  return 1;
}

std::int32_t itm_GetRowOptionIndex(HWND page, const ControlRow* row, std::int32_t n) {
  const RowState* state = itm_GetRowState(page, row);
  if (state == nullptr || n < 0 || n >= state->itemCount) return -1;
  return state->items[n].optionIndex;
}

std::int32_t itm_GetRowCurrentOptionIndex(HWND page, const ControlRow* row) {
  const std::int32_t n = itm_GetRowCurrentIndex(page, row);
  return n < 0 ? -1 : itm_GetRowOptionIndex(page, row, n);
}

std::uint16_t itm_GetRowActiveItem(HWND page, const ControlRow* row) {
  // Combines two guarded steps: a missing row or active item ends as a null item and so as 0.
  // Callers treat 0 as "no item".
  const ControlItem* item = ctl_GetRowItem(row, itm_GetRowCurrentIndex(page, row));
  return item != nullptr ? item->functionId : 0;
}

ValueRecord* itm_GetRowValueAt(const CallContext* context, const ControlRow* row, std::int32_t n) {
  RowState* state = itm_GetRowState(pg_GetCallWindow(context), row);
  if (state == nullptr || n < 0 || n >= state->itemCount) return nullptr;
  // The record is part of the row state, so the pointer dies with it when itm_RemoveCacheEntry or
  // itm_DropSessionCaches runs.
  return &state->items[n].record;
}

ValueRecord* itm_GetRowCurrentValue(HWND page, const ControlRow* row) {
  RowState* state = itm_GetRowState(page, row);
  const std::int32_t n = itm_GetRowCurrentIndex(page, row);
  // The index needs its own check here: for a row with one item it is 0 whether or not a state
  // exists.
  if (state == nullptr || n < 0 || n >= state->itemCount) return nullptr;
  return &state->items[n].record;
}

int itm_RemoveCacheEntry(std::uintptr_t subkey, std::uintptr_t key, KeyedList* list) {
  // The data is taken to be a RowState, so this must be used on the row state list only; value
  // caches go through itm_DropValueCache. Note the argument order, with the subkey before the key,
  // unlike the list functions.
  auto* state = static_cast<RowState*>(uiu_ListFindData(list, key, subkey));
  if (state == nullptr) return 0;
  FreeRowState(state);
  return uiu_ListRemove(list, key, subkey);
}

int itm_ReadRowValue(const CallContext* context, const ControlRow* row) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (row == nullptr || !pg_GetCallSettings(context, &devmode, &printerData)) return 0;
  for (std::int32_t i = 0; i < row->itemCount; ++i) {
    ValueRecord* record = itm_GetRowValueAt(context, row, i);
    // The row state has to be added first, since the values are read into its records.
    if (record == nullptr) return 0;
    // Ids from kFirstPseudoId up are not read from the settings; their records keep what they
    // hold.
    if (record->functionId >= kFirstPseudoId) continue;
    // Type, size and value are filled together because ValueAddress and opt_FindEntryByValue need
    // the type that belongs to the value. A failure ends the row at once, with the records before
    // it already renewed.
    if (fid_GetValue(record->functionId, devmode, printerData, &record->type, &record->size, &record->value) != 0) {
      return 0;
    }
  }
  return 1;
}

int itm_ReadRowValues(const CallContext* context, const ControlRow* rows, std::int32_t count) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  // Checked here as well as per row, so a page without settings fails even when there are no rows
  // to read.
  if (!pg_GetCallSettings(context, &devmode, &printerData)) return 0;
  for (std::int32_t r = 0; r < count && rows != nullptr; ++r) {
    if (!itm_ReadRowValue(context, &rows[r])) return 0;
  }
  return 1;
}

int itm_SelectRowItemFromRow(HWND page, const ControlRow* row, std::int32_t pageClass, std::int32_t controlId) {
  const ControlRow* other = ctl_FindRowById(page, pageClass, controlId);
  const std::uint16_t shown = itm_GetRowActiveItem(page, other);
  std::int32_t index = 0;
  // The items are matched by function id, not by position: if the other row shows an id that
  // stands at index 2 in this row, index 2 becomes active. When this row lacks the id, its active
  // item stays unchanged.
  if (shown == 0 || !ctl_FindRowItemIndex(row, shown, &index)) return 0;
  return itm_SetRowCurrentIndex(page, row, index);
}

int itm_GetRowRange(const CallContext* context, const ControlRow* row, std::int32_t* min, std::int32_t* max) {
  const HWND page = pg_GetCallWindow(context);
  if (row == nullptr || min == nullptr || max == nullptr) return 0;
  // A combo row takes its limits from constants, without an option list. For an active item other
  // than the three named, the call still returns 1 and leaves the caller's two numbers as they
  // were, so preset them.
  if (row->kind == kKindCombo) {
    switch (itm_GetRowActiveItem(page, row)) {
      case kFidCopies:
        *min = kFidCopiesMin, *max = kFidCopiesMax;
        break;
      case kFidFontSize:
        *min = kFidFontSizeMin, *max = kFidFontSizeMax;
        break;
      case kFidZoom:
        *min = kFidZoomMin, *max = kFidZoomMax;
        break;
      default:
        break;
    }
    return 1;
  }
  OptionList* list = itm_GetRowCurrentOptionList(page, row);
  if (list == nullptr) return 0;
  switch (list->kind) {
    // The range counts options from 1, while entries are indexed from 0: a list of five gives 1 to
    // 5 for entries 0 to 4.
    case tarndefaults::kListEnumerated:
      *min = 1;
      *max = list->count;
      return 1;
    case tarndefaults::kListRange:
    case tarndefaults::kListRange16: {
      // A range list keeps its lower limit in entry 0 and its upper limit in entry 1; if either is
      // missing there is no range to report.
      const OptionEntry* low = opt_GetEntry(list, 0);
      const OptionEntry* high = opt_GetEntry(list, 1);
      if (low == nullptr || high == nullptr) return 0;
      // The two range kinds differ in how the limits are read: one uses the list's own value type,
      // the other reads them as 16-bit numbers with a fixed type.
      if (list->kind == tarndefaults::kListRange) {
        const auto type = static_cast<std::uint16_t>(list->valueType);
        *min = fid_ValueToInt(type, &low->value);
        *max = fid_ValueToInt(type, &high->value);
      } else {
        *min = fid_ValueToShort(2, &low->value);
        *max = fid_ValueToShort(2, &high->value);
      }
      return 1;
    }
    default:
      return 0;
  }
}

int itm_GetRowChangedIds(HWND page, const ControlRow* row, const WORD** ids, WORD* count) {
  // The ids handed out point into the cached report of the active item. They are not a copy, so
  // the caller must neither free them nor keep them past the next judgement or release.
  if (ids == nullptr || count == nullptr || itm_GetRowCurrentValue(page, row) == nullptr) return 0;
  const ValueCache* cache = itm_FindValueCache(page, itm_GetRowActiveItem(page, row));
  if (cache == nullptr || cache->item == nullptr) return 0;
  *ids = cache->item->involved.list.ids;
  *count = cache->item->involved.list.count;
  return 1;
}

// --- value caches and states ---------------------------------------------------------------------

int itm_CreateValueCache(HWND page, std::uint16_t functionId, std::int32_t slotCount) {
  // Returns 0 for a new cache, kEntryExists when the item already has one, and -1 on failure. The
  // item gets one report for itself and one slot per option; a count of 0 is valid and leaves the
  // slots null.
  KeyedList* list = ValueCaches(page);
  if (list == nullptr || slotCount < 0) return -1;
  if (uiu_ListFindData(list, functionId, kAnySubkey) != nullptr) return kEntryExists;
  auto* cache = new (std::nothrow) ValueCache;
  if (cache == nullptr) return -1;
  cache->functionId = functionId;
  cache->item = new (std::nothrow) CstConflictReport;
  // The steps run in this order and stop at the first failure. The push comes last, so the list
  // never sees an incomplete cache, and the branch can free whatever was made.
  if (cache->item == nullptr || !itm_AllocValueSlots(cache, slotCount) ||
      !uiu_ListPush(list, functionId, kAnySubkey, cache)) {
    FreeValueCacheRecord(cache);
    return -1;
  }
  return 0;
}

int itm_AllocValueSlots(ValueCache* cache, std::int32_t n) {
  // Slots already present are refused rather than replaced, which would leak them. To change the
  // count, call itm_FreeValueSlots first.
  if (cache == nullptr || cache->slots != nullptr || n < 0) return 0;
  if (n > 0) {
    cache->slots = new (std::nothrow) CstConflictReport[n];
    if (cache->slots == nullptr) return 0;
  }
  // Set only after the allocation has worked, so the count never promises slots that aren't there;
  // itm_GetValueSlot relies on it for its bounds.
  cache->slotCount = n;
  return 1;
}

int itm_FreeValueSlots(ValueCache* cache) {
  if (cache == nullptr || cache->slots == nullptr) return 0;
  delete[] cache->slots;
  // Clearing pointer and count makes a second call harmless and lets itm_AllocValueSlots fill the
  // cache again.
  cache->slots = nullptr;
  cache->slotCount = 0;
  return 1;
}

ValueCache* itm_FindValueCache(HWND page, std::uint16_t functionId) {
  return static_cast<ValueCache*>(uiu_ListFindData(ValueCaches(page), functionId, kAnySubkey));
}

CstConflictReport* itm_GetValueSlot(ValueCache* cache, std::int32_t n) {
  if (cache == nullptr || cache->slots == nullptr || n < 0 || n >= cache->slotCount) return nullptr;
  return &cache->slots[n];
}

int itm_FreeValueCache(std::uint16_t, KeyedList*, ValueCache* cache) {
  // Frees the record only and ignores the id and the list. The node remains until
  // itm_DropValueCache, which calls this, removes it.
  if (cache == nullptr) return 0;
  FreeValueCacheRecord(cache);
  return 1;
}

int itm_DropValueCache(std::uint16_t functionId, KeyedList* list) {
  auto* cache = static_cast<ValueCache*>(uiu_ListFindData(list, functionId, kAnySubkey));
  if (cache == nullptr) return 0;
  itm_FreeValueCache(functionId, list, cache);
  return uiu_ListRemove(list, functionId, kAnySubkey);
}

int itm_GetItemState(HWND page, std::uint16_t functionId, std::int16_t* state, std::int32_t* value) {
  // The first source with an answer decides: the site's configuration, then whether the model has
  // the setting, then the engine's judgement in the item's cache. Within the configuration, hide
  // comes before dim and dim before show, so an item flagged both hide and show is hidden. The
  // first two sources report a value of 0.
  if (state == nullptr || value == nullptr) return 0;
  const SheetState* sheet = pg_GetSheetState(page);
  std::int16_t flags = 0;
  if (sheet != nullptr && sheet->model != nullptr &&
      cfg_GetOverrideFlags(functionId, sheet->model->overrides, &flags) != 0) {
    // What the site's configuration says about the control wins.
    if ((flags & kCfgHide) != 0) {
      *state = kStateHidden, *value = 0;
      return 1;
    }
    if ((flags & kCfgDim) != 0) {
      *state = kStateDisabled, *value = 0;
      return 1;
    }
    if ((flags & kCfgShow) != 0) {
      *state = kStateEnabled, *value = 0;
      return 1;
    }
  }
  // A setting the model does not have takes no change (the engine has no
  // record to judge it by), whatever list the data model gives it: it is
  // shown disabled, never enabled and inert.
  if (sheet != nullptr && sheet->model != nullptr && functionId < kFirstPseudoId &&
      !ddd_HasSetting(sheet->model, functionId)) {
    *state = kStateDisabled, *value = 0;
    return 1;
  }
  const ValueCache* cache = itm_FindValueCache(page, functionId);
  // An item without a value cache has no known state, and the outputs are left untouched. The
  // build makes no cache for an item that has no option list.
  if (cache == nullptr || cache->item == nullptr) return 0;
  *state = static_cast<std::int16_t>(cache->item->kind);
  *value = cache->item->involvedMask;
  return 1;
}

int itm_SetItemState(HWND page, std::uint16_t functionId, std::int16_t state) {
  ValueCache* cache = itm_FindValueCache(page, functionId);
  if (cache == nullptr || cache->item == nullptr) return 0;
  // The state is kept in the kind field of the item's report, the same field itm_GetItemState
  // reads. Configuration flags and a setting the model lacks are still looked at before it.
  cache->item->kind = static_cast<WORD>(state);
  return 1;
}

CstConflictReport* itm_GetItemSlot(HWND page, std::uint16_t functionId, std::int32_t n) {
  return itm_GetValueSlot(itm_FindValueCache(page, functionId), n);
}

int itm_GetItemSlotState(HWND page, std::uint16_t functionId, std::int32_t n, std::int16_t* state,
                         std::int32_t* value) {
  const CstConflictReport* slot = itm_GetItemSlot(page, functionId, n);
  // Unlike itm_GetItemState, this asks neither the configuration nor the model: a slot holds just
  // the judgement of one option. The value output is optional here.
  if (slot == nullptr || state == nullptr) return 0;
  *state = static_cast<std::int16_t>(slot->kind);
  if (value != nullptr) *value = slot->involvedMask;
  return 1;
}

int itm_SetItemSlotState(HWND page, std::uint16_t functionId, std::int32_t n, std::int16_t state) {
  CstConflictReport* slot = itm_GetItemSlot(page, functionId, n);
  if (slot == nullptr) return 0;
  slot->kind = static_cast<WORD>(state);
  return 1;
}

int itm_GetRowItemState(HWND page, const ControlRow* row, std::int16_t* state, std::int32_t* value) {
  const std::uint16_t id = itm_GetRowActiveItem(page, row);
  return id != 0 ? itm_GetItemState(page, id, state, value) : 0;
}

int itm_LoadItemValues(HWND page, void* devmode, void* printerData, const ControlRow* row,
                       std::uint16_t functionId, std::uint16_t valueType, OptionList* list, std::int32_t itemIndex,
                       int mode, const std::uint16_t* changedIds) {
  // Has the engine judge the item itself first and then its options, each into its own report in
  // the value cache. The cache must exist already, and the settings passed in are the ones judged
  // against.
  ValueCache* cache = itm_FindValueCache(page, functionId);
  const SheetState* sheet = pg_GetSheetState(page);
  if (cache == nullptr || list == nullptr || sheet == nullptr) return 0;
  auto judge = [&](const void* value, std::uint16_t type, CstConflictReport* report) {
    return report != nullptr && cst_SetValueWithConstraints(tarncst::kCstModeAll, sheet->printer, sheet->model, devmode,
                                                            printerData, changedIds, functionId, type, value, report,
                                                            nullptr, 0) == tarncst::kCstOk;
  };
  // A null value asks about the item as a whole, not about one of its values; the answer goes to
  // the item's report, which itm_GetItemState reads.
  if (!judge(nullptr, valueType, cache->item)) return 0;
  switch (list->kind) {
    case tarndefaults::kListNone:  // a text: no options to judge
    case tarndefaults::kListRange:
    case tarndefaults::kListRange16:
      return 1;
    default:
      break;
  }
  // Options are judged with the list's value type, since their values come from the list and not
  // from the row's record.
  const auto type = static_cast<std::uint16_t>(list->valueType);
  auto judgeOption = [&](std::int32_t n) {
    const OptionEntry* entry = opt_GetEntry(list, n);
    return entry != nullptr && judge(ValueAddress(type, entry->value), type, itm_GetValueSlot(cache, n));
  };
  // In mode 2 only the option currently selected in the row is judged. If none is selected there
  // is nothing to do, which counts as success.
  if (mode == 2) {
    const std::int32_t n = itm_GetRowOptionIndex(page, row, itemIndex);
    return n < 0 || judgeOption(n) ? 1 : 0;
  }
  // Both limits are needed: the slot count was fixed when the cache was created, and an option
  // without a slot would make the judgement fail. The first failure stops the loop, leaving the
  // slots before it renewed.
  for (std::int32_t n = 0; n < list->count && n < cache->slotCount; ++n) {
    if (!judgeOption(n)) return 0;
  }
  return 1;
}

int itm_RefreshRowValues(const CallContext* context, const ControlRow* rows, std::int32_t count, std::int16_t mask,
                         const std::uint16_t* changedIds) {
  const HWND page = pg_GetCallWindow(context);
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetCallSettings(context, &devmode, &printerData)) return 0;
  for (std::int32_t r = 0; r < count && rows != nullptr; ++r) {
    const ControlRow* row = &rows[r];
    for (std::int32_t i = 0; i < row->itemCount && row->items != nullptr; ++i) {
      // One shared bit is enough: with a mask of 0x02, an item with refreshMask 0x06 is judged and
      // one with 0x04 is skipped.
      if ((row->items[i].refreshMask & mask) == 0) continue;
      const ValueRecord* record = itm_GetRowValueAt(context, row, i);
      OptionList* list = itm_GetRowOptionList(page, row, i);
      // An item without a row state or an option list has nothing to judge and is passed over;
      // only a failed judgement ends the refresh.
      if (record == nullptr || list == nullptr) continue;
      // Mode 1 judges every option that has a slot, not just the selected one.
      if (!itm_LoadItemValues(page, devmode, printerData, row, record->functionId, record->type, list, i, 1,
                              changedIds)) {
        return 0;
      }
    }
  }
  return 1;
}

int itm_SyncRowStates(const CallContext* context, const ControlRow* rows, std::int32_t count) {
  const HWND page = pg_GetCallWindow(context);
  // Brings each row's active item and option indexes into line with the values and judgements
  // already stored. Run it after itm_ReadRowValues and itm_RefreshRowValues; with older data it
  // would choose by outdated states.
  if (page == nullptr) return 0;
  for (std::int32_t r = 0; r < count && rows != nullptr; ++r) {
    const ControlRow* row = &rows[r];
    RowState* state = itm_GetRowState(page, row);
    if (state == nullptr) continue;
    std::int16_t itemState = 0;
    std::int32_t value = 0;
    // An item can be active only if it has an option list, its state is known, and UsableAsActive
    // accepts that state. itemState and value are mere scratch space for the query.
    auto usable = [&](std::int32_t n) {
      return itm_GetRowOptionList(page, row, n) != nullptr &&
             itm_GetItemState(page, state->items[n].record.functionId, &itemState, &value) &&
             UsableAsActive(itemState);
    };
    // An active item that is still usable is kept, so the row doesn't jump back to its first item
    // on each call. Otherwise the choice is reset for the loop below.
    if (state->activeIndex >= 0 && (state->activeIndex >= state->itemCount || !usable(state->activeIndex))) {
      state->activeIndex = kNoActiveItem;
    }
    for (std::int32_t i = 0; i < state->itemCount; ++i) {
      OptionList* list = itm_GetRowOptionList(page, row, i);
      if (list == nullptr) continue;
      // The first usable item in row order takes over. If item 1 of three was active and has
      // become hidden, item 0 is tried first, then item 2.
      if (state->activeIndex == kNoActiveItem && usable(i)) state->activeIndex = i;
      // Only these two list kinds have entries that stand for selectable values. In a range list
      // the entries are limits, so an index would mean nothing there.
      if (list->kind == tarndefaults::kListTwoState || list->kind == tarndefaults::kListEnumerated) {
        const ValueRecord& record = state->items[i].record;
        state->items[i].optionIndex = opt_FindEntryByValue(list, &record.value, record.type);
      }
    }
    // A lone item stays active even when it is not usable, in step with itm_GetRowCurrentIndex,
    // which answers 0 for such a row.
    if (state->itemCount == 1 && state->activeIndex == kNoActiveItem) state->activeIndex = 0;
  }
  return 1;
}

// --- building and release ----------------------------------------------------------------------------

int itm_BuildRowCaches(HWND page, CallContext* context, SheetSession* session, const ControlRow* rows,
                       std::int32_t count) {
  // An empty page is fine: null rows are refused only when the count says there should be some.
  if (page == nullptr || session == nullptr || (count > 0 && rows == nullptr)) return 0;
  DddContext* model = pg_GetCallModel(context);
  // The call's own model is preferred; the sheet's stands in when the call carries none.
  if (model == nullptr) model = session->sheet != nullptr ? session->sheet->model : nullptr;
  // A failed build leaves nothing of the page's caches behind.
  auto fail = [&](std::int32_t r, std::int32_t itemsOfLast) {
    // itemsOfLast says how many items of row r have been gone through with their lists acquired;
    // the rows before it were completed and are released in full. Items skipped for want of a list
    // do no harm, as releasing them finds nothing.
    ReleaseItems(page, session, &rows[r], itemsOfLast);
    itm_RemoveCacheEntry(Subkey(page), Key(rows[r].controlId), session->rowStates);
    for (std::int32_t q = 0; q < r; ++q) {
      ReleaseItems(page, session, &rows[q], rows[q].itemCount);
      itm_RemoveCacheEntry(Subkey(page), Key(rows[q].controlId), session->rowStates);
    }
    return 0;
  };
  for (std::int32_t r = 0; r < count; ++r) {
    const ControlRow* row = &rows[r];
    // No item of this row has been touched yet, hence 0 items to release.
    if (itm_AddRowState(page, row, session->rowStates) < 0) return fail(r, 0);
    for (std::int32_t i = 0; i < row->itemCount && row->items != nullptr; ++i) {
      OptionList* list = nullptr;
      const int got = itm_AcquireOptionList(page, utl_GetResourceModule(), model, row->items[i].functionId, 0,
                                            nullptr, &list);
      if (got == kNoOptionList) continue;  // an item without a list has nothing to cache
      // Item i got no list, so just the i items before it are released: a failure at item 2 gives
      // back items 0 and 1.
      if (got != 0) return fail(r, i);
      // Here item i does hold its list, so it is released too, hence i + 1. When another row has
      // already cached the same item, kEntryExists comes back and the rows share that cache; the
      // test for below zero must let it pass.
      if (itm_CreateValueCache(page, row->items[i].functionId, list->count) < 0) return fail(r, i + 1);
    }
  }
  return 1;
}

int itm_ReleaseRowCaches(CallContext* context, const ControlRow* rows, std::int32_t count) {
  const HWND page = pg_GetCallWindow(context);
  SheetSession* session = pg_GetPageData(page);
  for (std::int32_t r = 0; r < count && rows != nullptr; ++r) {
    const ControlRow* row = &rows[r];
    // Without a session there are no row states or value caches to reach, but the references to
    // option lists are still given back below.
    if (session != nullptr) itm_RemoveCacheEntry(Subkey(page), Key(row->controlId), session->rowStates);
    for (std::int32_t i = 0; i < row->itemCount && row->items != nullptr; ++i) {
      itm_ReleaseOptionList(page, row->items[i].functionId);
      if (session != nullptr) itm_DropValueCache(row->items[i].functionId, session->valueCache);
    }
  }
  return 1;
}

int itm_DropSessionCaches(SheetSession* session) {
  // Empties the session's row states and value caches for all pages at once. Option lists are not
  // touched, as they belong to the sheet's own cache.
  if (session == nullptr) return 0;
  // Newest first: removing by the first node's keys removes that node.
  for (KeyedList* list : {session->rowStates, session->valueCache}) {
    while (list != nullptr && list->first != nullptr) {
      KeyedListNode* node = list->first;
      // The nodes hold untyped pointers, so the list being emptied decides which type is freed.
      // The data goes first, because once the node is removed its pointer is lost; the node's keys
      // are still needed for the removal itself.
      if (list == session->rowStates) {
        FreeRowState(static_cast<RowState*>(node->data));
      } else {
        FreeValueCacheRecord(static_cast<ValueCache*>(node->data));
      }
      uiu_ListRemove(list, node->key, node->subkey);
    }
  }
  return 1;
}
