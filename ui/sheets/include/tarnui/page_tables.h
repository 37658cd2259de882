// Pages and dialogs driven by tables. A page is described once in read-only
// data: its template, procedure, page class, help context and a list of
// control rows that bind each control to settings (FunctionIDs) and to a
// control kind. Every page procedure is the same three steps: look up the
// default handler of the message for the page's kind, maybe replace it with
// its own for some slots, and dispatch. The dispatcher makes a CallContext
// for the message; most default handlers walk the page's rows and call each
// row's handler or its kind's default handler.
//
// The page lifecycle (init per page kind, activation, kill-activation,
// apply, reset, picture click, labels, read-only mode) is here too, since
// the default handler tables name it.
#pragma once

#include <cstdint>

#include "tarnplat/commctrl.h"
#include "tarnplat/winuser.h"
#include "tarnui/sheet_session.h"

namespace tarnui {

// Page kinds.
inline constexpr std::int16_t kPageKindSheet = 1;   // a page of the document or device sheet
inline constexpr std::int16_t kPageKindNested = 3;  // a page of a sheet opened from a page
inline constexpr std::int16_t kPageKindModal = 4;   // a modal dialog

// The framework's private window messages.
inline constexpr UINT UIM_REFRESH = 2524;         // to rows; lParam: zero-terminated changed IDs
inline constexpr UINT UIM_VALIDATE = 2526;        // to rows; the first objecting row ends the round
inline constexpr UINT UIM_RESETDISPLAY = 2527;    // to rows, before PSN_RESET
inline constexpr UINT UIM_SHOWWARNINGS = 2528;    // posted to a page: show the queued warnings
inline constexpr UINT UIM_QUERYPAGECLASS = 2529;  // lParam: std::int32_t* that receives the class
inline constexpr UINT UIM_GETROWEXTRA = 2530;     // routed to the row whose control ID is wParam
inline constexpr UINT UIM_ROWMESSAGE = 2531;      // routed like UIM_GETROWEXTRA
inline constexpr UINT UIM_PICTURECLICK = 2532;    // wParam: the preview picture's control ID
inline constexpr UINT UIM_ROWCOMMAND = 2533;      // posted by a row: run a row command later

// The notification code the re-activation after a refused kill-activation
// passes as wParam, so it does not commit the pending unit.
inline constexpr WPARAM kReactivateAfterKillActive = static_cast<WPARAM>(-201);

// Control IDs and strings the framework knows by number.
inline constexpr std::int32_t kNoControl = -3;  // a page-level row; also "no label", "no string"
inline constexpr int kIdOk = 1092;
inline constexpr int kIdCancel = 1091;
inline constexpr int kIdFrameCancel = 2;
inline constexpr int kIdDefaults = 1090;
inline constexpr int kIdHelp = 1341;
inline constexpr int kWarningCaptionChars = 128;
inline constexpr std::int32_t kTabHelpContext = 9999;

// Settings, strings and keys the lifecycle names.
inline constexpr std::uint16_t kFidKeepDeviceChoices = 439;  // device sheet: 0 merges the user's saved choices
inline constexpr std::uint16_t kFidStoredJob = 1339;         // nonzero: the job is stored on the device
inline constexpr std::uint16_t kItemShowsNothing = 0x9039;   // the item of rows that show nothing
// Pseudo settings (push-button markers and the like) start here; they are
// never read from the settings.
inline constexpr std::uint16_t kFirstPseudoId = 0x9000;
inline constexpr int kUserChoicesShared = 3;                 // the shared record of the user's choices
// The favourites' selection, forgotten at apply (under tarndevmode::kFavoriteKey).
inline constexpr const char16_t* kFavoriteSelPosition = u"SelPosition";

// Push-button actions the common rows carry.
inline constexpr std::int32_t kActionOk = 1;
inline constexpr std::int32_t kActionCancel = 2;
inline constexpr std::int32_t kActionDefaults = 3;
inline constexpr std::int32_t kActionHelp = 6;

// Row flags (the byte a row's flags point to).
inline constexpr std::uint8_t kRowAlwaysEnabled = 1;  // also in read-only mode
inline constexpr std::uint8_t kRowNotCounted = 2;     // the item counters skip the row
inline constexpr std::uint8_t kRowLabelByState = 4;   // read-only: label follows state and control

// Refresh masks of a row item.
inline constexpr std::uint16_t kRefreshOnActivate = 1;
inline constexpr std::uint16_t kRefreshAfterChange = 2;

// Item states the lifecycle reads.
inline constexpr std::int16_t kStateEnabled = 0;
inline constexpr std::int16_t kStateDisabled = 1;
inline constexpr std::int16_t kStateHidden = 6;
inline constexpr std::int16_t kStateDisabledToo = 15;

// Control kinds.
enum ControlKind : std::int16_t {
  kKindNone = 0,
  kKindCombo = 1,
  kKindList = 2,
  kKindOwnerPicture = 3,
  kKindEdit = 4,
  kKindRadio = 5,
  kKindPushButton = 6,
  kKindCheckBox = 7,
  kKindScrollBar = 8,
  kKindUpDown = 9,
  kKindStatic = 10,
  kKindLabel = 11,
  kKindTrackbar = 12,
  kKindPalettePicture = 13,
  kKindPreview = 14,
  kKindStateButton = 15,
};
inline constexpr int kControlKindCount = 16;

struct ControlItem {
  std::uint16_t functionId;
  std::uint16_t refreshMask;  // kRefreshOnActivate | kRefreshAfterChange
};

struct ControlRow {
  std::int32_t controlId;  // kNoControl: a page-level row, still gets every row message
  std::int32_t itemCount;
  const ControlItem* items;
  std::int16_t kind;       // ControlKind
  RowHandler handler;      // null: the kind's default handler
  const void* extra;       // kind-specific record or null
  std::int32_t labelId;    // kNoControl: none; may be the control itself
  std::int32_t accessKeyString;  // kNoControl: none
  const std::uint8_t* flags;     // kRow* bits, or null
};

// {control ID, help ID} pairs ended by a control ID of 0.
struct HelpMapEntry {
  std::int32_t controlId;
  std::int32_t helpId;
};

struct PageControls {
  const ControlRow* rows;
  std::int32_t rowCount;
  std::int32_t helpContext;
  const HelpMapEntry* helpMap;
  const std::int32_t* readOnlyExtra;  // control IDs ended by kNoControl, or null
  std::int32_t dirty;                 // 1: rebuild the item caches at the next activation
};

struct PageTemplate {
  std::uintptr_t templateId;  // a resource ID in tarnres
  DLGPROC procedure;
  std::int32_t pageClass;
  std::int32_t titleString;  // kNoControl: none
  std::int32_t modelTitle;   // model record whose name becomes the tab title; 0: none
  const WndInfo* const* subEntries;
  std::int32_t subEntryCount;
};

struct WndInfo {
  std::int32_t pageClass;
  const PageControls* controls;
  const PageTemplate* page;  // null for dialogs and nested pages reached from a tab
};

struct DispatchFrame {
  CallContext* context;
  const ControlRow* rows;
  std::int32_t count;
  std::int16_t kind;
};

// A page-level handler: (page, message, wParam, lParam, page class, frame)
// -> the page procedure's result.
using PageHandler = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM, std::int32_t, DispatchFrame*);

inline constexpr int kSlotCount = 32;  // slot 31 is always empty
inline constexpr int kLastSlot = 30;

struct MessageSlot {
  std::uint16_t message;
  std::int16_t notifyCode;  // WM_NOTIFY rows only
  std::uint16_t slot;
};

struct ControlKindEntry {
  std::int16_t kind;
  RowHandler handler;
};

struct CommonRowAction {
  std::int32_t controlId;
  std::int32_t action;
};

// The constant tables (ended as described: MessageSlotTable by message 0).
extern const MessageSlot kMessageSlotTable[];
extern const PageHandler kDefaultHandlers[3][kSlotCount];  // kinds 1, 3, 4
extern const ControlRow kCommonRows[5];
extern const std::int32_t kCommonRowActions[5];  // the push-button action of each common row

// What the framework asks of the item store. Installed once by whoever
// assembles the plug-in (pg_SetItemStore); without one, pages have no item
// caches: activation shows what the rows show by themselves and a change
// left pending is dropped.
struct ItemStoreOps {
  int (*buildRowCaches)(HWND page, CallContext* context, SheetSession* session, const ControlRow* rows,
                        std::int32_t count);
  int (*releaseRowCaches)(CallContext* context, const ControlRow* rows, std::int32_t count);
  int (*readRowValues)(CallContext* context, const ControlRow* rows, std::int32_t count);
  int (*syncRowStates)(CallContext* context, const ControlRow* rows, std::int32_t count);
  int (*refreshRowValues)(CallContext* context, const ControlRow* rows, std::int32_t count, std::int16_t mask,
                          const std::uint16_t* changedIds);
  int (*refreshPage)(CallContext* context, const std::uint16_t* changedIds);
  int (*cycleRowOption)(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row);
  // The active item's FunctionID (0 none) and its state (1 found).
  std::uint16_t (*rowActiveItem)(HWND page, const ControlRow* row);
  int (*rowItemState)(HWND page, const ControlRow* row, std::int16_t* state, std::int32_t* value);
  // The label text of the row's active item (a GlobalAlloc text the caller
  // frees), null when it has none; `mode` as pg_UpdateRowLabels.
  WCHAR* (*rowLabel)(CallContext* context, const ControlRow* row, int mode);
  // Frees what the session's row-state and value-cache lists still hold
  // when the session goes.
  void (*dropSessionCaches)(SheetSession* session);
};

}  // namespace tarnui

void pg_SetItemStore(const tarnui::ItemStoreOps* ops);
const tarnui::ItemStoreOps* pg_GetItemStore();

// The control kit registers each kind's default row handler (kinds 1-15
// except 3); until then rows of that kind without a handler of their own
// are skipped.
int pg_SetKindDefaultHandler(std::int16_t kind, tarnui::RowHandler handler);
tarnui::RowHandler pg_GetKindDefaultHandler(std::int16_t kind);
// The owner-draw item height of a list or combo control, which the control
// kit knows; without a source WM_MEASUREITEM keeps the height it came with.
void pg_SetListItemHeightSource(int (*source)(HWND page, int controlId));
// After a row handler left a change pending (change code 1): refresh the
// page with the changed IDs, then clear the code and free the list.
void pg_RunPendingRefresh(tarnui::CallContext* context);

// Entry n of an array of page descriptors (a nested sheet's page set); null
// for a null array or a negative index.
const tarnui::PageTemplate* pg_PageEntryAt(const tarnui::PageTemplate* entries, int n);

// --- lookup, override, dispatch ----------------------------------------------------
int pg_LookupDefaultHandler(UINT message, WPARAM wParam, LPARAM lParam, std::int16_t kind,
                            tarnui::PageHandler* handler, std::int32_t* slot);
int pg_OverrideHandler(tarnui::PageHandler own, std::int32_t ownSlot, tarnui::PageHandler* handler,
                       std::int32_t slot);
// The same for handlers of the colour messages (slot 29), which answer a
// brush through the page procedure's result.
int pg_OverrideHandlerEx(tarnui::PageHandler own, std::int32_t ownSlot, tarnui::PageHandler* handler,
                         std::int32_t slot);
INT_PTR pg_Dispatch(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                    std::int16_t kind, tarnui::PageHandler handler);
INT_PTR pg_DispatchMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                           std::int16_t kind, tarnui::PageHandler handler);
std::int32_t pg_CallRowHandlers(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const tarnui::ControlRow* rows, std::int32_t count, std::int32_t defaultResult);
int pg_FindRowForMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, const tarnui::ControlRow* rows,
                         std::int32_t count, const tarnui::ControlRow** row);
int pg_FindRowByControlId(std::int32_t id, const tarnui::ControlRow* rows, std::int32_t count,
                          const tarnui::ControlRow** row);
int pg_FindRowByControlWindow(HWND page, HWND control, const tarnui::ControlRow* rows, std::int32_t count,
                              const tarnui::ControlRow** row);

// Page procedures of dialogs and nested pages that override nothing: the
// page class and kind in their names (37, 48, 41, 40 dialogs; 39 a nested page).
INT_PTR CALLBACK dlg_Dialog37Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK dlg_Dialog48Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK dlg_SubPage39Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK dlg_Dialog41Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK dlg_Dialog40Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

namespace tarnui {
// A page procedure that overrides nothing: the default handler of its kind,
// dispatched with its page class.
template <std::int32_t kClass, std::int16_t kKind>
INT_PTR CALLBACK PlainPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kKind, &handler, &slot)) return 0;
  return pg_Dispatch(page, message, wParam, lParam, kClass, kKind, handler);
}
}  // namespace tarnui

// --- default page-level handlers -------------------------------------------------------
INT_PTR pg_OnControlMessage(HWND, UINT, WPARAM, LPARAM, std::int32_t, tarnui::DispatchFrame*);
INT_PTR pg_OnSheetCommand(HWND, UINT, WPARAM, LPARAM, std::int32_t, tarnui::DispatchFrame*);
INT_PTR pg_OnMeasureItem(HWND, UINT, WPARAM, LPARAM, std::int32_t, tarnui::DispatchFrame*);
INT_PTR pg_OnQueryPageClass(HWND, UINT, WPARAM, LPARAM, std::int32_t, tarnui::DispatchFrame*);
INT_PTR pg_IsNotCtlColor(HWND, UINT, WPARAM, LPARAM, std::int32_t, tarnui::DispatchFrame*);
INT_PTR pg_IsNotWizFinish(HWND, UINT, WPARAM, LPARAM, std::int32_t, tarnui::DispatchFrame*);
INT_PTR pg_OnPaintMessage(HWND, UINT, WPARAM, LPARAM, std::int32_t, tarnui::DispatchFrame*);
INT_PTR pg_OnHelpMessage(HWND, UINT, WPARAM, LPARAM, std::int32_t, tarnui::DispatchFrame*);
INT_PTR pg_CloseHelp(HWND, UINT, WPARAM, LPARAM, std::int32_t, tarnui::DispatchFrame*);
INT_PTR pg_ShowQueuedWarnings(HWND, UINT, WPARAM, LPARAM, std::int32_t, tarnui::DispatchFrame*);
int pg_ShowHelp(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass);

// --- page lifecycle -------------------------------------------------------------------
INT_PTR pg_OnInitSheetPage(HWND, UINT, WPARAM, LPARAM, std::int32_t, tarnui::DispatchFrame*);
INT_PTR pg_OnInitWizardPage(HWND, UINT, WPARAM, LPARAM, std::int32_t, tarnui::DispatchFrame*);
INT_PTR pg_OnInitModalDialog(HWND, UINT, WPARAM, LPARAM, std::int32_t, tarnui::DispatchFrame*);
INT_PTR pg_OnSetActiveNotify(HWND, UINT, WPARAM, LPARAM, std::int32_t, tarnui::DispatchFrame*);
INT_PTR pg_OnKillActiveNotify(HWND, UINT, WPARAM, LPARAM, std::int32_t, tarnui::DispatchFrame*);
INT_PTR pg_OnResetNotify(HWND, UINT, WPARAM, LPARAM, std::int32_t, tarnui::DispatchFrame*);
INT_PTR pg_OnApplyNotify(HWND, UINT, WPARAM, LPARAM, std::int32_t, tarnui::DispatchFrame*);
INT_PTR pg_OnPictureClick(HWND, UINT, WPARAM, LPARAM, std::int32_t, tarnui::DispatchFrame*);
std::int32_t pg_OnInitPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, tarnui::SheetSession* session,
                           std::int32_t pageClass, tarnui::CallContext* context, const tarnui::ControlRow** rows,
                           std::int32_t* count, std::int16_t kind);
std::int32_t pg_OnSetActive(tarnui::CallContext* context, HWND page, UINT message, WPARAM wParam, LPARAM lParam,
                            const tarnui::ControlRow* rows, std::int32_t count);
std::int32_t pg_OnKillActive(tarnui::CallContext* context, HWND page, UINT message, WPARAM wParam, LPARAM lParam,
                             const tarnui::ControlRow* rows, std::int32_t count);
std::int32_t pg_OnApply(tarnui::CallContext* context, HWND page, UINT message, WPARAM wParam, LPARAM lParam,
                        const tarnui::ControlRow* rows, std::int32_t count, std::int16_t kind);
void pg_OnReset(tarnui::CallContext* context, HWND page, UINT message, WPARAM wParam, LPARAM lParam,
                const tarnui::ControlRow* rows, std::int32_t count, std::int16_t kind);
int pg_ValidateOnOpen(HWND page, tarnui::SheetSession* session);
tarnui::PageControls* pg_ApplyReadOnly(HWND page, std::int32_t pageClass, const tarnui::DispatchFrame* frame);
int pg_UpdateRowLabels(tarnui::CallContext* context, const tarnui::ControlRow* rows, std::int32_t count, int mode);
void pg_ShowControlByState(HWND label, const tarnui::ControlRow* row, std::int32_t permission, std::int16_t state);
int pg_FinaliseSettings(HWND page, tarnui::SheetState* sheet, void* devmode, void* printerData);
// 1 go on, 0 refuse the apply.
int pg_ApplyStoredJobSetting(HWND page, tarnui::SheetState* sheet, void* devmode, void* printerData,
                             tarnui::SettingsCopy* current, const tarnui::SettingsCopy* initial);
