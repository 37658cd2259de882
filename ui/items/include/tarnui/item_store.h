// The item store: the memory between a page's control rows and the settings
// of the sheet session's current copy. For every bound item of an open page
// it keeps the item's current value, the option list the control shows and
// the enable state of the item and of each option as the constraint engine
// judges them; it answers the control kit's questions (the active item of a
// multi-item row, the current option, which options may be chosen, a
// numeric row's range) and carries a user's change from a control through
// the constraint engine and the resolution back to every row of the page.
//
// UI thread only. A per-sheet change-in-progress flag keeps changes from
// re-entering through the nested message loops of message boxes.
#pragma once

#include <cstdint>

#include "tarncore/fid.h"
#include "tarncst/cst_engine.h"
#include "tarnui/keyed_list.h"
#include "tarnui/option_list.h"
#include "tarnui/page_tables.h"
#include "tarnui/sheet_session.h"

struct DddContext;

namespace tarnui {

// Results of itm_ChangeValue (the row handlers' contract).
inline constexpr int kChangeDone = 1;       // settings written, changed IDs handed out
inline constexpr int kChangeRefused = 2;    // enforced, another change running, refused or cancelled
inline constexpr int kChangeSameValue = 3;  // the new value is the current one
inline constexpr int kChangeError = -1;

// itm_AcquireOptionList: the setting has no list.
inline constexpr int kNoOptionList = -2;
// itm_AddRowState / itm_CreateValueCache: the entry exists already.
inline constexpr int kEntryExists = 2;

// A row's active item before one is chosen.
inline constexpr std::int32_t kNoActiveItem = -6;

// Item states the store tests.
inline constexpr std::int16_t kStateReadOnly = 14;
inline constexpr std::int16_t kStateCycleA = 4;
inline constexpr std::int16_t kStateCycleB = 9;

// Settings of combo rows with a range of their own (typed values).
inline constexpr std::uint16_t kFidCopies = 306;
inline constexpr std::uint16_t kFidCopiesMin = 7, kFidCopiesMax = 600;
inline constexpr std::uint16_t kFidFontSize = 359;
inline constexpr std::uint16_t kFidFontSizeMin = 5, kFidFontSizeMax = 24;
inline constexpr std::uint16_t kFidZoom = 385;
inline constexpr std::uint16_t kFidZoomMin = 50, kFidZoomMax = 240;
// The setting whose default is applied directly, without the engine.
inline constexpr std::uint16_t kFidDirectDefault = 12;

// The value of one row item: scalars at their width, texts and log fonts as
// addresses inside the current settings copy.
struct ValueRecord {
  std::uint16_t functionId = 0;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder value;
};

struct RowItemValue {
  std::int32_t optionIndex = -1;  // the current option (list kinds 1 and 2)
  ValueRecord record;
};

// Key: the row's control ID; subkey: the page window.
struct RowState {
  std::int32_t controlId = 0;
  std::int32_t activeIndex = kNoActiveItem;
  std::int32_t itemCount = 0;
  RowItemValue* items = nullptr;
};

// Key: the FunctionID. The conflict kind of each report is an ItemState.
struct ValueCache {
  std::uint16_t functionId = 0;
  std::int32_t slotCount = 0;
  CstConflictReport* item = nullptr;   // the item itself
  CstConflictReport* slots = nullptr;  // one per option
};

// The number format of an edit row as conflict messages need it: the
// decimals shown, whether the value is a dimension in the sheet's unit and
// whether the format converts stored values for display. The control kit
// that owns edit rows installs the reader (itm_SetEditRowFormatReader);
// without one an edit row shows whole stored numbers.
struct EditRowNumberFormat {
  std::int32_t decimals = 0;
  bool dimension = false;
  bool convertForDisplay = false;
};
using EditRowFormatReader = bool (*)(const ControlRow* row, EditRowNumberFormat* out);

// The store's operations, for pg_SetItemStore.
const ItemStoreOps* ItemStoreOperations();

}  // namespace tarnui

void itm_SetEditRowFormatReader(tarnui::EditRowFormatReader reader);

// --- rows ---------------------------------------------------------------------------------
int ctl_GetRowControlId(const tarnui::ControlRow* row, std::int32_t* out);
std::int32_t ctl_GetRowItemCount(const tarnui::ControlRow* row);
const void* ctl_GetRowExtra(const tarnui::ControlRow* row);
int ctl_GetRowKind(const tarnui::ControlRow* row, std::int16_t* out);
const tarnui::ControlItem* ctl_GetRowItem(const tarnui::ControlRow* row, std::int32_t n);
const tarnui::ControlRow* ctl_RowAt(const tarnui::ControlRow* rows, std::int32_t n);
const tarnui::ControlRow* ctl_FindRowById(HWND page, std::int32_t pageClass, std::int32_t controlId);
int ctl_FindRowItemIndex(const tarnui::ControlRow* row, std::uint16_t functionId, std::int32_t* index);
const tarnui::ControlRow* ctl_FindRowByItems(const tarnui::CallContext* context, HWND page,
                                             const tarnui::ControlRow* row, std::int16_t kind);

// --- value records -------------------------------------------------------------------------
int itm_GetValueRecord(const tarnui::ValueRecord* record, std::uint16_t* id, std::uint16_t* type,
                       std::int32_t* size, const void** value);
int itm_GetValueType(const tarnui::ValueRecord* record, std::uint16_t* out);
int itm_GetValuePtr(const tarnui::ValueRecord* record, const void** out);
int itm_GetValueItemId(const tarnui::ValueRecord* record, std::uint16_t* out);

// --- option lists ----------------------------------------------------------------------------
int itm_AcquireOptionList(HWND page, HMODULE module, DddContext* model, std::uint16_t functionId,
                          std::uint16_t flags, const void* extra, tarnui::OptionList** out);
int itm_ReleaseOptionList(HWND page, std::uint16_t functionId);
tarnui::OptionList* itm_GetCachedOptionList(const tarnui::CallContext* context, std::uint16_t functionId);
tarnui::OptionList* itm_GetRowOptionList(HWND page, const tarnui::ControlRow* row, std::int32_t n);
tarnui::OptionList* itm_GetRowCurrentOptionList(HWND page, const tarnui::ControlRow* row);
const WCHAR* itm_GetRowItemName(HWND page, const tarnui::ControlRow* row, std::int32_t n);
int itm_GetItemName(const tarnui::CallContext* context, std::uint16_t functionId, const WCHAR** out);
int itm_GetCurrentOption(const tarnui::CallContext* context, std::uint16_t functionId,
                         tarnui::OptionEntry** out);
int itm_GetCurrentOptionText(const tarnui::CallContext* context, std::uint16_t functionId, const WCHAR** out);

// --- row states -------------------------------------------------------------------------------
int itm_AddRowState(HWND page, const tarnui::ControlRow* row, tarnui::KeyedList* list);
tarnui::RowState* itm_GetRowState(HWND page, const tarnui::ControlRow* row);
std::int32_t itm_GetRowCurrentIndex(HWND page, const tarnui::ControlRow* row);
int itm_SetRowCurrentIndex(HWND page, const tarnui::ControlRow* row, std::int32_t index);
std::int32_t itm_GetRowOptionIndex(HWND page, const tarnui::ControlRow* row, std::int32_t n);
std::int32_t itm_GetRowCurrentOptionIndex(HWND page, const tarnui::ControlRow* row);
std::uint16_t itm_GetRowActiveItem(HWND page, const tarnui::ControlRow* row);
tarnui::ValueRecord* itm_GetRowValueAt(const tarnui::CallContext* context, const tarnui::ControlRow* row,
                                       std::int32_t n);
tarnui::ValueRecord* itm_GetRowCurrentValue(HWND page, const tarnui::ControlRow* row);
int itm_RemoveCacheEntry(std::uintptr_t subkey, std::uintptr_t key, tarnui::KeyedList* list);
int itm_ReadRowValues(const tarnui::CallContext* context, const tarnui::ControlRow* rows, std::int32_t count);
int itm_ReadRowValue(const tarnui::CallContext* context, const tarnui::ControlRow* row);
int itm_SelectRowItemFromRow(HWND page, const tarnui::ControlRow* row, std::int32_t pageClass,
                             std::int32_t controlId);
int itm_GetRowRange(const tarnui::CallContext* context, const tarnui::ControlRow* row, std::int32_t* min,
                    std::int32_t* max);
// The IDs the engine named for the row's active item when it last judged it
// (its report's involved settings): the list stays the report's.
int itm_GetRowChangedIds(HWND page, const tarnui::ControlRow* row, const WORD** ids, WORD* count);

// --- value caches and states ---------------------------------------------------------------------
int itm_CreateValueCache(HWND page, std::uint16_t functionId, std::int32_t slotCount);
int itm_AllocValueSlots(tarnui::ValueCache* cache, std::int32_t n);
int itm_FreeValueSlots(tarnui::ValueCache* cache);
tarnui::ValueCache* itm_FindValueCache(HWND page, std::uint16_t functionId);
CstConflictReport* itm_GetValueSlot(tarnui::ValueCache* cache, std::int32_t n);
int itm_FreeValueCache(std::uint16_t functionId, tarnui::KeyedList* list, tarnui::ValueCache* cache);
int itm_DropValueCache(std::uint16_t functionId, tarnui::KeyedList* list);
int itm_GetItemState(HWND page, std::uint16_t functionId, std::int16_t* state, std::int32_t* value);
int itm_SetItemState(HWND page, std::uint16_t functionId, std::int16_t state);
CstConflictReport* itm_GetItemSlot(HWND page, std::uint16_t functionId, std::int32_t n);
int itm_GetItemSlotState(HWND page, std::uint16_t functionId, std::int32_t n, std::int16_t* state,
                         std::int32_t* value);
int itm_SetItemSlotState(HWND page, std::uint16_t functionId, std::int32_t n, std::int16_t state);
int itm_GetRowItemState(HWND page, const tarnui::ControlRow* row, std::int16_t* state, std::int32_t* value);
// mode 1: every option's state; mode 2: only the item's current option.
int itm_LoadItemValues(HWND page, void* devmode, void* printerData, const tarnui::ControlRow* row,
                       std::uint16_t functionId, std::uint16_t valueType, tarnui::OptionList* list,
                       std::int32_t itemIndex, int mode, const std::uint16_t* changedIds);
int itm_RefreshRowValues(const tarnui::CallContext* context, const tarnui::ControlRow* rows, std::int32_t count,
                         std::int16_t mask, const std::uint16_t* changedIds);
int itm_SyncRowStates(const tarnui::CallContext* context, const tarnui::ControlRow* rows, std::int32_t count);

// --- building and release ----------------------------------------------------------------------------
int itm_BuildRowCaches(HWND page, tarnui::CallContext* context, tarnui::SheetSession* session,
                       const tarnui::ControlRow* rows, std::int32_t count);
int itm_ReleaseRowCaches(tarnui::CallContext* context, const tarnui::ControlRow* rows, std::int32_t count);
// Frees whatever row states and value caches a session still holds (the
// session is going). 1; 0 for a null session.
int itm_DropSessionCaches(tarnui::SheetSession* session);

// --- changes ---------------------------------------------------------------------------------------------
// `changed` receives, with kChangeDone, a zero-terminated GlobalAlloc list
// that the caller hands to pg_SetChangeResult (or frees); else null.
int itm_ChangeValue(tarnui::CallContext* context, const tarnui::ControlRow* row, const tarnui::ValueRecord* record,
                    std::uint16_t valueType, const void* newValue, std::uint16_t** changed);
int itm_RefreshPage(tarnui::CallContext* context, const std::uint16_t* changedIds);
int itm_CycleRowOption(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                       const tarnui::ControlRow* row);
int itm_ApplyItemDefault(HWND page, DddContext* model, void* devmode, std::uint16_t functionId, void* printerData);
// `ids` (may be null without `apply`) receives the applied IDs.
int itm_CountPageItems(tarnui::CallContext* context, void* devmode, void* printerData, std::int32_t* total,
                       std::int32_t* applied, std::uint16_t* ids, int apply);
// `ids` receives a GlobalAlloc array of `count` applied IDs (and a 0).
int itm_ApplyPageDefaults(tarnui::CallContext* context, void* devmode, void* printerData, std::int32_t* count,
                          std::uint16_t** ids);
