// What ties a page window to its data. The SheetSession sits behind every
// page window (its DWLP_USER data, the sheet state its first field) and holds
// the settings the page edits as three copies: current, initial and saved. A
// CallContext is made for one dispatched message and carries to every handler
// the message, the page and its owner, the page class and kind, the
// permission, the model and the current settings, plus the result of a value
// change. The sheet tables hold a sheet's copies of the page records and its
// option-list cache.
//
// Everything here runs on the thread that owns the sheet; nothing is locked.
// Accessors tolerate null records and answer 0, -1 or null.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarnplat/winuser.h"
#include "tarnui/keyed_list.h"
#include "tarnui/option_list.h"
#include "tarnui/ui_units.h"

struct DddContext;

namespace tarnui {

struct CallContext;
struct ControlRow;
struct PageControls;

// One set of settings: a full driver DEVMODE, the printer-data block and the
// per-document byte block that travels with them (owned; may be empty).
struct SettingsCopy {
  void* devmode = nullptr;      // dm_AllocDevmode(kSettingsDevmodeKind)
  void* printerData = nullptr;  // tarndm::kPrinterDataSize bytes
  std::int32_t blobSize = 0;
  void* blob = nullptr;
};

// The DEVMODE kind a settings copy holds: the whole driver DEVMODE.
inline constexpr int kSettingsDevmodeKind = 2;

// Number of per-control data lists a session keeps for the control kit.
inline constexpr int kPageListCount = 3;

struct SheetSession {
  SheetState* sheet = nullptr;  // not owned; must stay the first field
  SettingsCopy current;         // what the pages edit
  SettingsCopy initial;         // the settings at creation
  SettingsCopy saved;           // what the last Apply kept (empty until then)
  HWND owner = nullptr;         // the sheet frame, or the opener of a dialog
  KeyedList* pageLists[kPageListCount] = {};
  KeyedList* rowStates = nullptr;   // the item store's row states
  KeyedList* valueCache = nullptr;  // the item store's value caches
  std::int32_t refs = 1;            // see itm_RetainSheetSession
};

// A row handler or a control kind's default handler: (context, message,
// wParam, lParam, row, the row's extra) -> result.
using RowHandler = std::int32_t (*)(CallContext*, UINT, WPARAM, LPARAM, const ControlRow*, const void*);

struct CallContext {
  std::int32_t message = 0;
  std::int32_t result = 0;
  HWND page = nullptr;
  HWND owner = nullptr;
  std::int32_t permission = 0;  // 1: the user may change settings
  std::int32_t pageClass = 0;
  std::int32_t changeCode = 0;              // 1: a change is pending, refresh the page
  std::uint16_t* changedIds = nullptr;      // zero-terminated; GlobalAlloc, owned
  RowHandler defaultHandler = nullptr;      // of the current row's kind
  const ControlRow* changeRow = nullptr;    // row of the last change
  std::int32_t busy = 0;                    // a push-button action is running
  DddContext* model = nullptr;
  void* devmode = nullptr;                  // the session's current copy
  void* printerData = nullptr;
  std::int16_t pageKind = 0;                // kPageKind*
};

// Page classes name pages and dialogs in every table.
inline constexpr int kPageClassCount = 61;          // 0..60
inline constexpr std::int32_t kPageClassOpenerGives = -4;  // a dialog without page record

// An entry of the sheet's option-list cache: every row item that shows the
// list holds one reference; the list goes with the last one.
struct OptionListRef {
  std::uint16_t functionId = 0;
  OptionList* list = nullptr;  // opt_FreeOptionList
  std::int32_t refs = 0;
};

struct SheetTables {
  PageControls** pageRecords = nullptr;  // kPageClassCount slots, each a private copy or null
  KeyedList* optionCache = nullptr;      // of OptionListRef, keyed by FunctionID
};

// Data of the page lists.
struct PageListEntry {
  std::int32_t key = 0;
  void* data = nullptr;
};

// What pg_GetCallSettingsAll hands out.
struct CallSettings {
  void* devmode = nullptr;
  void* printerData = nullptr;
  std::int32_t blobSize = 0;
  void* blob = nullptr;
};

struct WndInfo;

// What a subclassed picture control keeps: its two GDI objects (deleted
// with the record) and two values of its own.
struct SubclassRecord {
  std::int32_t controlId = 0;
  HANDLE objects[2] = {};
  std::int32_t values[2] = {};
  SubclassRecord* next = nullptr;
};

// A chain of memory device contexts with their bitmaps.
struct DcChainLink {
  HDC dc = nullptr;
  HANDLE bitmap = nullptr;
  DcChainLink* next = nullptr;  // GlobalAlloc
};

}  // namespace tarnui

// --- settings copies and sessions ------------------------------------------------
int itm_InitSettingsCopy(tarnui::SettingsCopy* copy);
int itm_FreeSettingsCopy(tarnui::SettingsCopy* copy);
int itm_CopySettings(tarnui::SettingsCopy* destination, const tarnui::SettingsCopy* source);
bool itm_IsSettingsCopyValid(const tarnui::SettingsCopy* copy);
// Null when the sheet state is null, the settings are not a valid copy or
// anything fails (nothing stays allocated then). The session starts with
// one reference.
tarnui::SheetSession* itm_CreateSheetSession(HWND owner, tarnui::SheetState* sheet,
                                             const tarnui::SettingsCopy* settings,
                                             const tarnui::SettingsCopy* saved);
// Drops the caller's reference; the last one frees the copies, the lists
// (with whatever entries they still hold) and the record. Clears *session.
// 0 for a null pointer; 1 otherwise.
int itm_DestroySheetSession(tarnui::SheetSession** session);
// Another holder of the session (a page that keeps it past its opener):
// each reference is given back with itm_DestroySheetSession.
tarnui::SheetSession* itm_RetainSheetSession(tarnui::SheetSession* session);
int itm_FreeSettingsCopies(tarnui::SheetSession* session);
// Copies the saved copy (or the initial one when there is none or `force`)
// into the current copy.
void itm_RestoreSettingsCopy(tarnui::SheetSession* session, std::int16_t force);
int itm_SaveSettingsCopy(tarnui::SheetSession* session);

// --- page window to records ----------------------------------------------------------
tarnui::SheetSession* pg_GetPageData(HWND page);
int pg_GetPageSettings(HWND page, void** devmode, void** printerData);
int pg_GetInitialSettings(HWND page, void** devmode, void** printerData);
// pg_GetSheetState(page) is declared with the sheet state (tarnui/ui_units.h).

// --- call context ------------------------------------------------------------------
int pg_InitCallContext(tarnui::CallContext* context, HWND page, HWND owner, std::int32_t pageClass,
                       std::int32_t message, std::int16_t kind);
int pg_SetCallMessage(tarnui::CallContext* context, std::int32_t message);
int pg_SetCallResult(tarnui::CallContext* context, std::int32_t value);
int pg_GetCallResult(const tarnui::CallContext* context, std::int32_t* out);
HWND pg_GetCallWindow(const tarnui::CallContext* context);
HWND pg_GetRecordWindow(const tarnui::CallContext* context);
int pg_GetCallPermission(const tarnui::CallContext* context, std::int32_t* out);
int pg_GetCallPageClass(const tarnui::CallContext* context, std::int32_t* out);
int pg_GetCallPageKind(const tarnui::CallContext* context, std::int16_t* out);
// Takes `list` (GlobalAlloc); the old list is freed when it is another one.
int pg_SetChangeResult(tarnui::CallContext* context, std::int32_t code, std::uint16_t* list,
                       const tarnui::ControlRow* row);
int pg_GetChangeResult(const tarnui::CallContext* context, std::int32_t* out);
int pg_SetChangeCode(tarnui::CallContext* context, std::int32_t code);
std::uint16_t* pg_GetChangedIds(const tarnui::CallContext* context);
// Replaces the pointer without freeing the old list.
int pg_SetChangedIds(tarnui::CallContext* context, std::uint16_t* list);
int pg_IsIdChanged(const tarnui::CallContext* context, std::uint32_t functionId);
tarnui::RowHandler pg_GetCallDefaultHandler(const tarnui::CallContext* context);
const tarnui::ControlRow* pg_GetCallRow(const tarnui::CallContext* context);
std::int32_t pg_GetCallBusy(const tarnui::CallContext* context);
std::int32_t pg_SetCallBusy(tarnui::CallContext* context, std::int32_t flag);
DddContext* pg_GetCallModel(const tarnui::CallContext* context);
int pg_GetCallSettings(const tarnui::CallContext* context, void** devmode, void** printerData);
void* pg_GetCallPrinterData(const tarnui::CallContext* context);
int pg_GetCallSettingsAll(const tarnui::CallContext* context, tarnui::CallSettings* out);

// --- sheet tables ------------------------------------------------------------------
tarnui::SheetTables* pg_CreateSheetTables(const tarnui::WndInfo* const* entries, std::int32_t count);
tarnui::PageControls** pg_BuildPageRecordTable(const tarnui::WndInfo* const* entries, std::int32_t count);
int pg_FreePageRecordTable(tarnui::PageControls** table);
int pg_FreeSheetTables(tarnui::SheetTables* tables);
tarnui::PageControls** pg_GetPageRecordTable(HWND page);
tarnui::KeyedList* pg_GetOptionCache(HWND page);
tarnui::PageControls* pg_GetPageRecord(HWND page, std::int32_t pageClass);
int pg_GetPageControls(HWND page, std::int32_t pageClass, const tarnui::ControlRow** rows, std::int32_t* count);
const tarnui::ControlRow* pg_GetPageRows(HWND page, std::int32_t pageClass);
std::int32_t pg_GetPageRowCount(HWND page, std::int32_t pageClass);

// --- page lists (index 0, 1 or 2 of the page's session) -------------------------------
tarnui::KeyedList** pg_GetPageList(int index, HWND page);
void* pg_FindPageListData(int index, HWND page, std::int32_t key, std::uintptr_t subkey);
// 0 added, 2 already there, -1 for null data, a missing list or no memory.
int pg_AddPageListData(int index, HWND page, std::int32_t key, std::uintptr_t subkey, void* data);
// The data stays with the caller. 1 removed, 0 when absent.
int pg_RemovePageListData(int index, HWND page, std::int32_t key, std::uintptr_t subkey);

// --- the sheet state ------------------------------------------------------------------
// Each takes the sheet state unless it names a page or a context.
DddContext* pg_GetModel(HWND page);
WCHAR* pg_GetHelpFilePath(HWND page);
// Copies the driver's help file path into the sheet; 0 when there is none
// or it does not fit the sheet's buffer (then the buffer is left empty).
int pg_LoadHelpFilePath(void* ignored, tarnui::SheetState* sheet);
// A new copy (GlobalFree) of the driver's help file name; null on failure.
WCHAR* pg_GetDriverHelpFile(HANDLE printer);
HMODULE pg_GetResourceModule();
int pg_GetApplyPending(const tarnui::CallContext* context, std::int32_t* out);
int pg_SetApplyPending(tarnui::CallContext* context, std::int32_t value);
std::int32_t pg_GetCurrentPageClass(const tarnui::SheetState* sheet);
// Reads the printer's port name once; 1 when the sheet holds one.
int pg_LoadPortName(tarnui::SheetState* sheet);
int pg_FreePortName(tarnui::SheetState* sheet);
int pg_CommitUnit(tarnui::SheetState* sheet);
int pg_SetCommittedUnit(tarnui::SheetState* sheet, std::int16_t value);
// The unit the user picked: pending and committed alike, so it holds for
// every page and dialog the sheet opens after.
int pg_ChooseUnit(tarnui::SheetState* sheet, std::int16_t value);
std::uint16_t pg_GetSavedItemValue(const tarnui::SheetState* sheet);
int pg_SetSavedItemValue(tarnui::SheetState* sheet, std::uint16_t value);
std::int32_t pg_GetTitleStringId(const tarnui::SheetState* sheet);
int pg_SetTitleStringId(tarnui::SheetState* sheet, std::int32_t value);
// A zeroed table of `bytes` for the page-title strings (null-terminated);
// freeing frees each string, then the table.
WCHAR** pg_AllocTitleTable(tarnui::SheetState* sheet, std::size_t bytes);
int pg_FreeTitleTable(tarnui::SheetState* sheet);
std::int32_t pg_GetKillActiveSkip(const tarnui::SheetState* sheet);
int pg_SetKillActiveSkip(tarnui::SheetState* sheet, std::int32_t value);
// Kind 1 has a tooltip window of its own; the other kinds share one.
HWND pg_GetTooltipWindow(const tarnui::SheetState* sheet, std::int16_t kind);
int pg_SetTooltipWindow(tarnui::SheetState* sheet, std::int16_t kind, HWND window);
int pg_GetUserText(tarnui::SheetState* sheet, WCHAR** out);
// Stored only when its ANSI form is shorter than 128 bytes (1), else 0.
int pg_SetUserText(tarnui::SheetState* sheet, LPCWSTR text);
void* pg_GetIconPanelTips(const tarnui::SheetState* sheet);
int pg_SetIconPanelTips(tarnui::SheetState* sheet, void* tips);
int pg_GetSheetFlags(const tarnui::SheetState* sheet, ModelFeatureBits* out);
int pg_ClearSkipValidation(tarnui::SheetState* sheet);
std::int32_t pg_GetSkipValidation(const tarnui::SheetState* sheet);
int pg_SetSkipValidation(tarnui::SheetState* sheet, std::int32_t value);
// Probes once (the model's feature flag decides whether to) whether the
// outside COM component can be made; 1 when the probe ran.
int pg_CheckComComponent(tarnui::SheetState* sheet, DddContext* model);
int pg_GetComComponentAvailable(const tarnui::SheetState* sheet, std::int32_t* out);
void* pg_GetFavoritesState(const tarnui::SheetState* sheet);
int pg_SetFavoritesState(tarnui::SheetState* sheet, void* favorites);
void* pg_GetPageFavoritesState(HWND page);
void* pg_GetHotspotRecord(const tarnui::SheetState* sheet);
int pg_SetHotspotRecord(tarnui::SheetState* sheet, void* record);
// The record of the control's ID in the sheet of the control's page; null
// when there is none.
tarnui::SubclassRecord* pg_FindSubclassRecord(HWND control);
// Appends a record for the control (1; 0 without sheet or memory).
int pg_AddSubclassRecord(HWND control, HANDLE first, HANDLE second, std::int32_t value1, std::int32_t value2);
// Unlinks the control's record, deletes its two GDI objects and frees it (1;
// 0 when there is none).
int pg_RemoveBrushRecord(tarnui::SheetState* sheet, std::int32_t controlId);
// Frees the records the sheet state keeps for the sheet's life: the title
// table, the port name, the icon panel's tips and every control's subclass
// record with its objects.
void pg_FreeSheetRecords(tarnui::SheetState* sheet);
// Frees a chain from its tail: each link's DC, then its bitmap, then the link.
int pg_FreeDcChain(tarnui::DcChainLink* chain);
