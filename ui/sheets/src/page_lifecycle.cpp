// The default handlers that carry a page through its life: init per page
// kind, the one-time check when a sheet opens, activation, kill-activation,
// apply, reset, the preview-picture click, labels, show-by-state and
// read-only mode.

#include <cstdlib>
#include <cstring>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncst/cst_apply.h"
#include "tarncst/cst_messages.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/favorites.h"
#include "tarndm/dm_core.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/compstui.h"
#include "tarnplat/winreg.h"
#include "tarnplat/win32ext.h"
#include "tarnstore/pd_user.h"
#include "tarnui/option_list.h"
#include "tarnui/page_tables.h"
#include "tarnui/ui_text.h"

using tarnui::CallContext;
using tarnui::ControlRow;
using tarnui::DispatchFrame;
using tarnui::SheetSession;
using tarnui::SheetState;

namespace {

// Serves property-sheet pages, wizard pages and modal dialogs through thin handlers that check the
// message and unpack a DispatchFrame, and workers that do the job. Init attaches a SheetSession to
// the window and finds its control rows; the workers pass those rows to the item store's callbacks
// and to pg_CallRowHandlers. The windows of a session share one SheetState, whose applyDone flag
// lets the first apply or reset do the sheet-wide work while later ones handle only their rows;
// activation clears it. Apply releases the row caches and marks the page record dirty, so the next
// activation rebuilds them.
const tarnui::ItemStoreOps* Store() { return pg_GetItemStore(); }

// Reads a numeric setting of the given settings (and the type it is held
// in); false when the read fails.
bool ReadSetting(std::uint16_t id, void* devmode, void* printerData, std::uint64_t* value,
                 std::uint16_t* heldType = nullptr) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  // On failure neither output is written, so callers keep the values they started with.
  if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != 0) return false;
  if (heldType) *heldType = type;
  std::uint64_t raw = holder.Raw();
  // Keeps only the bytes the setting occupies: for size 2 the mask is (1 << 16) - 1 = 65535. A
  // negative value is therefore not sign-extended, and -1 held in two bytes reads as 65535. Size 8
  // is left out because a shift by 64 bits is undefined.
  if (size > 0 && size < 8) raw &= (std::uint64_t{1} << (8 * size)) - 1;
  *value = raw;
  return true;
}

// The page's own dialog result for a notification: nonzero keeps the page
// (kill-activation) or refuses the apply. Set only with a nonzero answer,
// so a page that accepts leaves the sheet its default.
void SetNotifyResult(HWND page, INT_PTR result) {
  // A zero result is written as 0, and any nonzero one becomes 1, including the 2 that pg_OnApply
  // returns when the stored-job step fails.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, result != 0 ? 1 : 0);
}

// Tells the sheet that holds `page` that it has changes (Apply enabled).
void MarkSheetChanged(HWND page) {
  // A property page is a child of its sheet frame, so the parent is the window that understands
  // PSM_CHANGED.
  HWND frame = page ? GetParent(page) : nullptr;
  if (frame) SendMessageW(frame, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}

// Reports OK for the sheet's first page whichever page is being handled; a sheet without a host
// callback reports nothing.
void ReportResultToHost(SheetState* sheet) {
  if (sheet->hostCallback) sheet->hostCallback(sheet->hostHandle, CPSFUNC_SET_RESULT, sheet->firstPage, CPSUI_OK);
}

// The model's display name of the next dialog's title record, without line
// feeds; empty when it cannot be read.
void TakeNextTitle(HWND page, SheetState* sheet) {
  const std::int32_t number = sheet->nextTitle;
  // Zero means that no title is waiting, and the window keeps its caption.
  if (number == 0) return;
  sheet->nextTitle = 0;  // also when the record cannot be read
  if (!sheet->model) return;
  constexpr int kTitleRecordKind = 4;  // the model's setting records
  WCHAR* name = nullptr;
  if (ddd_ReadRecordName(&sheet->model->primary, &sheet->model->shared, kTitleRecordKind,
                         static_cast<WORD>(number), 0, &name) != 0 ||
      !name) {
    // The read may fail with or without a name allocated; free accepts null, so both cases end
    // here.
    std::free(name);
    return;
  }
  // Compacts the text in its own buffer: out never gets ahead of in, so no character is
  // overwritten before it is read. "Paper\r\nSource" becomes "PaperSource".
  WCHAR* out = name;
  for (const WCHAR* in = name; *in; ++in)
    if (*in != u'\n' && *in != u'\r') *out++ = *in;
  *out = 0;
  SetWindowTextW(page, name);
  std::free(name);
}

// In pixels. A tooltip control breaks its text into several lines only once a maximum width is
// set.
constexpr int kTooltipMaxWidth = 256;

// Keeps one tooltip window for each page kind in the sheet state. Windows destroys the popup
// together with its owner while the stored handle stays behind, which is why the handle is tested
// with IsWindow and not just for null. If creation fails, the page goes on without a tooltip.
void EnsureTooltip(HWND page, SheetState* sheet, std::int16_t kind) {
  // A dialog closed without apply or reset took its tooltip window with it.
  HWND existing = pg_GetTooltipWindow(sheet, kind);
  if (existing && IsWindow(existing)) return;
  HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, page, nullptr, nullptr, nullptr);
  if (!tip) return;
  SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, kTooltipMaxWidth);
  pg_SetTooltipWindow(sheet, kind, tip);
}

// Moves the check's texts (std::free heap) into the sheet's warning queue
// (two global-heap texts).
void QueueWarnings(SheetState* sheet, WCHAR** messages) {
  // With no messages the queue already in the sheet is left alone; otherwise it is freed and
  // replaced.
  if (!messages) return;
  uiu_WarningListFree(&sheet->warnings);
  // GPTR zeroes the array, so a slot whose text is missing or could not be allocated stays null.
  auto** queue = static_cast<WCHAR**>(GlobalAlloc(GPTR, tarncst::kApplyMessageCount * sizeof(WCHAR*)));
  for (int i = 0; queue && i < tarncst::kApplyMessageCount; ++i) {
    if (!messages[i]) continue;
    // The count includes the terminating zero, so a text of 5 characters is copied as 6 WCHARs.
    const std::size_t n = std::char_traits<char16_t>::length(messages[i]) + 1;
    queue[i] = static_cast<WCHAR*>(GlobalAlloc(GPTR, n * sizeof(WCHAR)));
    if (queue[i]) std::memcpy(queue[i], messages[i], n * sizeof(WCHAR));
  }
  // The source texts are consumed even when the queue could not be allocated, so the caller must
  // not use or free them afterwards.
  cst_FreeApplyMessages(messages);
  // With only a second text, { null, B } becomes { B, null }. Without the move, pg_ValidateOnOpen,
  // which tests slot 0, would not post the message that shows it.
  if (queue && !queue[0] && queue[1]) {  // the first slot is what is shown first
    queue[0] = queue[1];
    queue[1] = nullptr;
  }
  // After the move an empty first slot means both are empty, so only the array needs freeing. A
  // queue that is stored thus has a text in slot 0.
  if (queue && !queue[0]) {
    GlobalFree(queue);
    queue = nullptr;
  }
  sheet->warnings = queue;
}

}  // namespace

// --- init -----------------------------------------------------------------------------------

std::int32_t pg_OnInitPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, SheetSession* session,
                           std::int32_t pageClass, CallContext* context, const ControlRow** rows, std::int32_t* count,
                           std::int16_t kind) {
  if (!session || !page) return 0;
  // DWLP_USER is the dialog's slot for application data. The session is attached before anything
  // else runs, so that code called during init can already find it.
  SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(session));
  SheetState* sheet = session->sheet;
  TakeNextTitle(page, sheet);
  const ControlRow* pageRows = nullptr;
  std::int32_t pageCount = 0;
  // A page without a control table is no failure: it still gets its call context, the opening
  // check and a tooltip, and init ends before the row work.
  if (!pg_GetPageControls(page, pageClass, &pageRows, &pageCount)) {
    pageRows = nullptr;
    pageCount = 0;
  }
  if (rows) *rows = pageRows;
  if (count) *count = pageCount;
  // Must come before the cache build and the row handlers, which are both given this context.
  pg_InitCallContext(context, page, session->owner, pageClass, static_cast<std::int32_t>(message), kind);
  // Runs before the row caches are built, because it can change the settings by merging the user's
  // choices and by renaming the paper. Its result is not needed here; warnings arrive by a posted
  // message.
  pg_ValidateOnOpen(page, session);
  EnsureTooltip(page, sheet, kind);
  if (!pageRows) return 0;
  const tarnui::ItemStoreOps* store = Store();
  // A callback the store does not provide is skipped, but one that fails ends init before a row
  // handler runs.
  if (store && store->buildRowCaches && !store->buildRowCaches(page, context, session, pageRows, pageCount)) return 0;
  return pg_CallRowHandlers(context, WM_INITDIALOG, wParam, lParam, pageRows, pageCount, 0);
}

namespace {

// Shared by the three init handlers. It leaves the rows and their count in the frame, where
// pg_OnInitModalDialog picks them up for the activation. Clearing dirty keeps the first activation
// from building again the caches that init has just built.
INT_PTR InitAndClearDirty(HWND page, UINT message, WPARAM wParam, LPARAM lParam, SheetSession* session,
                          std::int32_t pageClass, DispatchFrame* frame) {
  const std::int32_t result = pg_OnInitPage(page, message, wParam, lParam, session, pageClass, frame->context,
                                            &frame->rows, &frame->count, frame->kind);
  if (tarnui::PageControls* record = pg_GetPageRecord(page, pageClass)) record->dirty = 0;
  return result;
}

}  // namespace

// For a property page, the lParam of WM_INITDIALOG points to its PROPSHEETPAGEW, and that
// structure's own lParam carries the session. A message or argument that does not fit is answered
// with 1 and changes nothing.
INT_PTR pg_OnInitSheetPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                           DispatchFrame* frame) {
  HWND sheetFrame = page ? GetParent(page) : nullptr;
  const auto* sheetPage = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
  if (message != WM_INITDIALOG || !sheetFrame || !frame || !sheetPage) return 1;
  auto* session = reinterpret_cast<SheetSession*>(sheetPage->lParam);
  // The first page to open supplies the frame as owner and later pages keep it. It has to be set
  // before init, which passes the owner to the call context and to the host classification.
  if (session && !session->owner) session->owner = sheetFrame;
  return InitAndClearDirty(page, message, wParam, lParam, session, pageClass, frame);
}

// Finds the session as a sheet page does, but does not fill in session->owner; init uses whatever
// owner the session already has.
INT_PTR pg_OnInitWizardPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                            DispatchFrame* frame) {
  const auto* sheetPage = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
  if (message != WM_INITDIALOG || !page || !GetParent(page) || !frame || !sheetPage) return 1;
  return InitAndClearDirty(page, message, wParam, lParam, reinterpret_cast<SheetSession*>(sheetPage->lParam),
                           pageClass, frame);
}

// Here lParam is the session itself, with no PROPSHEETPAGEW around it. Property sheets send
// PSN_SETACTIVE and a plain dialog gets none, so the activation is made up here after init. The
// init result is dropped and the activation's is returned.
INT_PTR pg_OnInitModalDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                             DispatchFrame* frame) {
  if (message != WM_INITDIALOG || !page || !frame) return 1;
  InitAndClearDirty(page, message, wParam, lParam, reinterpret_cast<SheetSession*>(lParam), pageClass, frame);
  // A dialog is shown activated: values, states and labels in place.
  NMHDR header{page, 0, PSN_SETACTIVE};
  return pg_OnSetActive(frame->context, page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header), frame->rows,
                        frame->count);
}

// --- the one-time check ------------------------------------------------------------------

int pg_ValidateOnOpen(HWND page, SheetSession* session) {
  SheetState* sheet = session ? session->sheet : nullptr;
  // A zero result means that the check was not run or that warnings were posted; 1 means that
  // there is nothing to show.
  if (!sheet || sheet->skipValidation) return 0;
  void* devmode = session->current.devmode;
  void* printerData = session->current.printerData;

  // Decides whether the user's saved choices are laid over the settings. A device sheet does so
  // only when the keep setting can be read and is 0, so a failed read means no merge. A document
  // sheet does so when its host is classified as 0. If both kind bits are set, the device rule
  // applies.
  bool merge = false;
  if (sheet->sheetKind & tarnui::kSheetDevice) {
    std::uint64_t keep = 0;
    merge = ReadSetting(tarnui::kFidKeepDeviceChoices, devmode, printerData, &keep) && keep == 0;
  } else if (sheet->sheetKind & tarnui::kSheetDocument) {
    merge = ui_ClassifySheetHost(session->owner, sheet->printerName, sheet->sheetFlags) == 0;
  }
  if (merge && sheet->model) {
    // The record is applied only after a successful load, and only the printer data is passed for
    // change, not the DEVMODE.
    BYTE record[tarnstore::kUserSettingInfoSize] = {};
    if (pd_LoadUserSettingInfo(sheet->printer, sheet->model, record, tarnui::kUserChoicesShared, false))
      pd_ApplyUserSettingInfo(printerData, record, tarnui::kUserChoicesShared);
  }

  std::int32_t units[2] = {};
  if (!uiu_GetUnitFlags(sheet, units)) return 0;
  WCHAR** messages = nullptr;
  // The margin part of the check is asked for on document sheets only.
  const int marginCheck = (sheet->sheetKind & tarnui::kSheetDocument) ? 1 : 0;
  // The settings come as a DEVMODE names its paper: a custom paper by its
  // form's number. That is the model's paper of the form (as the pages name
  // it once shown), not an unknown paper for the check to replace by the
  // default; a form the model does not name is judged as it is.
  const CstSettingsRef named{sheet->model, devmode, printerData};
  cst_MapFormToModelPaper(sheet->printer, &named);
  if (!cst_CheckBeforeApply(pg_GetResourceModule(), sheet->printer, sheet->model, devmode, nullptr, printerData, 0,
                            tarncst::kCheckConstraints | tarncst::kCheckPageLayout, marginCheck,
                            tarncst::kIdsValueChanges, units, page, &messages)) {
    return 1;
  }
  QueueWarnings(sheet, messages);
  // The flag belongs to the sheet, so pages opened later return at the top and do not repeat the
  // check or its warnings.
  sheet->skipValidation = 1;
  if (sheet->warnings && sheet->warnings[0]) {
    // Posted and not sent, so the warnings come up from the message loop after the page's init has
    // returned.
    PostMessageW(page, tarnui::UIM_SHOWWARNINGS, 0, 0);
    return 0;
  }
  return 1;
}

// --- activation ----------------------------------------------------------------------------

std::int32_t pg_OnSetActive(CallContext* context, HWND page, UINT message, WPARAM wParam, LPARAM lParam,
                            const ControlRow* rows, std::int32_t count) {
  SheetSession* session = pg_GetPageData(page);
  SheetState* sheet = session ? session->sheet : nullptr;
  // Every path returns 0, including this one, so a caller cannot tell a skipped activation from a
  // finished one.
  if (!context || !sheet || !sheet->model || !pg_GetResourceModule() ||
      !itm_IsSettingsCopyValid(&session->current))
    return 0;
  sheet->currentPageClass = context->pageClass;
  // Activation normally takes over the pending unit; the repeat made by pg_OnKillActive passes a
  // marker in wParam to prevent that.
  if (wParam != tarnui::kReactivateAfterKillActive) pg_CommitUnit(sheet);
  sheet->killActiveSkip = 0;
  // Opens the sheet-wide part of apply and reset again. If it stayed set, a second Apply would run
  // the row handlers but neither finalise the settings nor report to the host.
  sheet->applyDone = 0;
  // For this page class activation stops at the sheet's bookkeeping; its rows are not touched.
  if (context->pageClass == tarnui::kPageClassOpenerGives) return 0;

  const tarnui::ItemStoreOps* store = Store();
  tarnui::PageControls* record = pg_GetPageRecord(page, context->pageClass);
  bool rebuilt = false;
  // Set by pg_OnApply after it released the row caches, so they have to exist again before the row
  // values are read below.
  if (record && record->dirty) {
    if (store && store->buildRowCaches && !store->buildRowCaches(page, context, session, rows, count)) return 0;
    rebuilt = true;
  }
  if (record) record->dirty = 0;
  // The apply that made the page dirty may have gone through dm_UpdateFormName, so the paper is
  // mapped back to the model's paper, as pg_ValidateOnOpen does on opening.
  if (rebuilt) {
    const CstSettingsRef settings{sheet->model, session->current.devmode, session->current.printerData};
    cst_MapFormToModelPaper(sheet->printer, &settings);
  }
  // The order matters: values are read, states are set from them, the refresh may change values,
  // and the second sync brings the states in line with the result. A step that fails ends the
  // activation before handlers, labels and read-only mode.
  if (store) {
    if (store->readRowValues && !store->readRowValues(context, rows, count)) return 0;
    if (store->syncRowStates && !store->syncRowStates(context, rows, count)) return 0;
    if (store->refreshRowValues && !store->refreshRowValues(context, rows, count, tarnui::kRefreshOnActivate, nullptr))
      return 0;
    if (store->syncRowStates && !store->syncRowStates(context, rows, count)) return 0;
  }
  pg_CallRowHandlers(context, message, wParam, lParam, rows, count, 0);
  pg_UpdateRowLabels(context, rows, count, 0);
  // Comes last because the state sync and the row handlers work on the same controls and could
  // enable them again.
  if (!context->permission) {
    DispatchFrame frame{context, rows, count, context->pageKind};
    pg_ApplyReadOnly(page, context->pageClass, &frame);
  }
  return 0;
}

INT_PTR pg_OnSetActiveNotify(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t,
                             DispatchFrame* frame) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (message != WM_NOTIFY || !header || header->code != PSN_SETACTIVE || !frame) return 1;
  return pg_OnSetActive(frame->context, page, message, wParam, lParam, frame->rows, frame->count);
}

// --- kill-activation ----------------------------------------------------------------------

std::int32_t pg_OnKillActive(CallContext* context, HWND page, UINT message, WPARAM wParam, LPARAM lParam,
                             const ControlRow* rows, std::int32_t count) {
  if (!context || context->pageClass == tarnui::kPageClassOpenerGives) return 0;
  // Only a result of exactly 1 shows the page again below; any other value is just passed back.
  const std::int32_t result = pg_CallRowHandlers(context, message, wParam, lParam, rows, count, 0);
  if (result == 1) {
    // The page stays: show its values and labels again, without taking
    // the pending unit.
    NMHDR header{page, 0, PSN_SETACTIVE};
    // The repeated activation also clears applyDone and killActiveSkip, as a normal one does.
    pg_OnSetActive(context, page, WM_NOTIFY, tarnui::kReactivateAfterKillActive, reinterpret_cast<LPARAM>(&header),
                   rows, count);
  }
  return result;
}

INT_PTR pg_OnKillActiveNotify(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t,
                              DispatchFrame* frame) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (message != WM_NOTIFY || !header || header->code != PSN_KILLACTIVE || !frame) return 1;
  const std::int32_t result = pg_OnKillActive(frame->context, page, message, wParam, lParam, frame->rows, frame->count);
  SetNotifyResult(page, result);
  return result;
}

// --- apply ------------------------------------------------------------------------------------

int pg_ApplyStoredJobSetting(HWND, SheetState*, void* devmode, void* printerData, tarnui::SettingsCopy* current,
                             const tarnui::SettingsCopy* initial) {
  // No device query answers for a stored job here, so the setting is
  // dropped and the per-document block goes back to what the sheet
  // started with; the apply goes on.
  const std::uint32_t zero = 0;
  fid_SetValue(tarnui::kFidStoredJob, devmode, printerData, tarndm::kTypeInt32, sizeof zero, &zero);
  // Without both copies there is no block to put back, and dropping the setting alone counts as
  // success.
  if (!current || !initial) return 1;
  void* blob = nullptr;
  // The new block is allocated before the old one is freed, so when memory runs out the current
  // copy keeps its block and size. An empty initial block leaves current with null and size 0.
  if (initial->blob && initial->blobSize > 0) {
    blob = GlobalAlloc(GPTR, static_cast<SIZE_T>(initial->blobSize));
    if (!blob) return 0;
    std::memcpy(blob, initial->blob, static_cast<std::size_t>(initial->blobSize));
  }
  if (current->blob) GlobalFree(current->blob);
  // The current copy owns this block; the initial copy keeps its own, so each can be freed
  // separately.
  current->blob = blob;
  current->blobSize = blob ? initial->blobSize : 0;
  return 1;
}

// Brings the dependent fields in line with the chosen settings before they are handed out. It
// stops with 0 at the first step that fails and does not undo the steps already done.
int pg_FinaliseSettings(HWND, SheetState* sheet, void* devmode, void* printerData) {
  if (!sheet || !sheet->model) return 1;
  std::uint64_t paper = 0;
  if (!ReadSetting(tarncst::kFidPaperSize, devmode, printerData, &paper)) return 0;
  std::uint64_t sizeFlagsAdded = 0;
  if (paper == tarncst::kFidUserSize) {
    if (!utl_SyncCustomPaperSize(0, devmode, printerData)) return 0;
    std::uint64_t fields = 0;
    // The flags are written back in the type they were read in.
    std::uint16_t type = 0;
    if (!ReadSetting(tarncst::kFidDevmodeFields, devmode, printerData, &fields, &type)) return 0;
    // Records only the size flags that were not set before. If length were 4 and width 8, fields
    // of 4 would give (4 | 8) & ~4 = 8, so a later removal takes away the width flag and leaves
    // the length flag that was already there.
    sizeFlagsAdded = (tarncst::kFieldLength | tarncst::kFieldWidth) & ~fields;
    if (fid_SetValueTypedV(devmode, printerData, tarncst::kFidDevmodeFields, type, fields | sizeFlagsAdded) != 0)
      return 0;
  }
  if (!dm_UpdateFormName(sheet->model, sheet->printer, devmode, printerData)) return 0;
  if (sizeFlagsAdded != 0) {
    // A user size that found a form of its size (a custom paper slot's) is
    // that form's paper, named as a slot chosen from the list is: without
    // the size flags, so that the DEVMODE opens again as it was handed out.
    std::uint64_t named = 0, fields = 0;
    // The paper and the flags are read again because dm_UpdateFormName ran in between and may have
    // changed them.
    std::uint16_t type = 0;
    if (!ReadSetting(tarncst::kFidPaperSize, devmode, printerData, &named) ||
        !ReadSetting(tarncst::kFidDevmodeFields, devmode, printerData, &fields, &type))
      return 0;
    // If the paper is still the user size, the size flags stay, since the size then comes from the
    // length and width.
    if (named != tarncst::kFidUserSize &&
        fid_SetValueTypedV(devmode, printerData, tarncst::kFidDevmodeFields, type, fields & ~sizeFlagsAdded) != 0)
      return 0;
  }
  if (!dm_SyncTrueTypeOption(devmode, printerData, tarndraw::fid::kTrueTypeMode)) return 0;
  if (!dm_UpdateColorAdjustFlags(devmode, printerData)) return 0;
  if (!dm_SyncDefaultSource(devmode, printerData)) return 0;
  if (!dm_SyncIcmMethod(devmode, printerData)) return 0;
  if (!dm_SyncColorSetting(devmode, printerData)) return 0;
  return opt_SyncScaleFieldFlag(devmode) ? 1 : 0;
}

std::int32_t pg_OnApply(CallContext* context, HWND page, UINT message, WPARAM wParam, LPARAM lParam,
                        const ControlRow* rows, std::int32_t count, std::int16_t kind) {
  SheetSession* session = pg_GetPageData(page);
  SheetState* sheet = session ? session->sheet : nullptr;
  if (!context || !sheet) return 0;
  // Forgets the dialog's tooltip, so that the next dialog of this kind creates its own in
  // EnsureTooltip.
  if (kind != tarnui::kPageKindSheet) pg_SetTooltipWindow(sheet, kind, nullptr);

  // A sheet sends PSN_APPLY to its pages in turn. The first to arrive does this block, and the
  // others go straight to their rows.
  if (!sheet->applyDone) {
    if (kind == tarnui::kPageKindSheet) {
      void* devmode = session->current.devmode;
      void* printerData = session->current.printerData;
      std::uint64_t storedJob = 0;
      if (!ReadSetting(tarnui::kFidStoredJob, devmode, printerData, &storedJob)) return 0;
      // The 2 is nonzero, so pg_OnApplyNotify refuses the apply. applyDone is still 0 at this
      // point, and the next attempt runs the whole block again.
      if (storedJob != 0 &&
          !pg_ApplyStoredJobSetting(page, sheet, devmode, printerData, &session->current, &session->initial))
        return 2;
      HKEY favorites = nullptr;
      // Removes the stored list position of the favourites; when the key cannot be opened or holds
      // no such value, the apply simply goes on.
      if (sheet->model && pd_OpenUserKey(sheet->printer, sheet->model, tarndevmode::kFavoriteKey, &favorites)) {
        RegDeleteValueW(favorites, tarnui::kFavoriteSelPosition);
        RegCloseKey(favorites);
      }
      // The result is not looked at: the host is told OK even when a step in there stopped early.
      pg_FinaliseSettings(page, sheet, devmode, printerData);
      sheet->applied = 1;
      sheet->resultReported = 1;
      ReportResultToHost(sheet);
      const auto* notify = reinterpret_cast<const PSHNOTIFY*>(lParam);
      if (notify && notify->lParam == 0) {  // the Apply button: the sheet stays open
        // A cancel can still follow while the sheet is open, and pg_OnReset then calls
        // itm_RestoreSettingsCopy. A failed save ends the apply before applyDone is set and before
        // the row handlers run.
        if (!itm_SaveSettingsCopy(session)) return 0;
        sheet->resultReported = 1;
      }
    } else if (context->owner) {
      // A dialog's OK reaches neither the host nor the finalising step; it only marks the page
      // that opened it as changed, which leaves those to the sheet's own apply.
      MarkSheetChanged(context->owner);
    }
    sheet->applyDone = 1;
  }

  if (context->pageClass == tarnui::kPageClassOpenerGives) return 0;
  // The row handlers receive this header, so its code is made PSN_APPLY whatever notification led
  // here.
  if (auto* header = reinterpret_cast<NMHDR*>(lParam)) header->code = PSN_APPLY;
  const std::int32_t result = pg_CallRowHandlers(context, message, wParam, lParam, rows, count, 0);
  const tarnui::ItemStoreOps* store = Store();
  if (store && store->releaseRowCaches) store->releaseRowCaches(context, rows, count);
  // The caches are gone even when a handler refused the apply, so the page is marked in that case
  // too.
  if (tarnui::PageControls* record = pg_GetPageRecord(page, context->pageClass)) record->dirty = 1;
  return result;
}

INT_PTR pg_OnApplyNotify(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t, DispatchFrame* frame) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (message != WM_NOTIFY || !header || header->code != PSN_APPLY || !frame) return 1;
  const std::int32_t result =
      pg_OnApply(frame->context, page, message, wParam, lParam, frame->rows, frame->count, frame->kind);
  SetNotifyResult(page, result);
  return result;
}

// --- reset --------------------------------------------------------------------------------------

void pg_OnReset(CallContext* context, HWND page, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* rows,
                std::int32_t count, std::int16_t kind) {
  SheetSession* session = pg_GetPageData(page);
  SheetState* sheet = session ? session->sheet : nullptr;
  if (!context || !sheet) return;
  // Unlike apply, this is done for the sheet kind as well.
  pg_SetTooltipWindow(sheet, kind, nullptr);
  // The settings are restored once, by the first page that resets; later pages only run their
  // handlers and release their caches.
  if (!sheet->applyDone) {
    itm_RestoreSettingsCopy(session, 0);
    sheet->applyDone = 1;
    // After an Apply the host was told OK; a cancel keeps that answer.
    if (kind == tarnui::kPageKindSheet && sheet->resultReported) ReportResultToHost(sheet);
  }
  if (context->pageClass == tarnui::kPageClassOpenerGives) return;
  // The rows reset their display before they see PSN_RESET, and both calls come before the caches
  // are released.
  pg_CallRowHandlers(context, tarnui::UIM_RESETDISPLAY, 0, 0, rows, count, 0);
  if (auto* header = reinterpret_cast<NMHDR*>(lParam)) header->code = PSN_RESET;
  pg_CallRowHandlers(context, message, wParam, lParam, rows, count, 0);
  const tarnui::ItemStoreOps* store = Store();
  if (store && store->releaseRowCaches) store->releaseRowCaches(context, rows, count);
}

// A reset cannot be refused, so no dialog result is set here, unlike for kill-activation and
// apply.
INT_PTR pg_OnResetNotify(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t, DispatchFrame* frame) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (message != WM_NOTIFY || !header || header->code != PSN_RESET || !frame) return 1;
  pg_OnReset(frame->context, page, message, wParam, lParam, frame->rows, frame->count, frame->kind);
  return 1;
}

// --- picture click -------------------------------------------------------------------------------

INT_PTR pg_OnPictureClick(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t,
                          DispatchFrame* frame) {
  // Other messages get 0 here, while the notification handlers above answer 1 to what is not
  // theirs.
  if (message != tarnui::UIM_PICTURECLICK) return 0;
  if (!page || !GetParent(page) || !frame || !frame->context || !frame->rows) return 1;
  const ControlRow* row = nullptr;
  // The wParam holds the id of the clicked control; a control without a row is left alone.
  if (!pg_FindRowByControlId(static_cast<std::int32_t>(wParam), frame->rows, frame->count, &row) || !row) return 1;
  CallContext* context = frame->context;
  const tarnui::ItemStoreOps* store = Store();
  // Without the callback the result counts as 1, and the pending refresh still runs; a 0 from the
  // callback skips it.
  const int result = store && store->cycleRowOption ? store->cycleRowOption(context, message, wParam, lParam, row) : 1;
  if (result) pg_RunPendingRefresh(context);
  context->defaultHandler = nullptr;
  return result;
}

// --- labels, states and read-only mode ------------------------------------------------------

void pg_ShowControlByState(HWND label, const ControlRow* row, std::int32_t permission, std::int16_t state) {
  if (!label || !row) return;
  const bool hidden = state == tarnui::kStateHidden;
  // With permission the state alone decides, and a hidden label is disabled too.
  if (permission) {
    const bool disabled = state == tarnui::kStateDisabled || state == tarnui::kStateDisabledToo || hidden;
    EnableWindow(label, disabled ? FALSE : TRUE);
    ShowWindow(label, hidden ? SW_HIDE : SW_SHOW);
    return;
  }
  // Without permission, a row with flags has its label changed only if kRowLabelByState is set and
  // kRowAlwaysEnabled is not. A row with no flags pointer always goes on, and its label ends up
  // disabled.
  const std::uint8_t flags = row->flags ? *row->flags : 0;
  if (row->flags && ((flags & tarnui::kRowAlwaysEnabled) || !(flags & tarnui::kRowLabelByState))) return;
  ShowWindow(label, hidden ? SW_HIDE : SW_SHOW);
  if (row->flags) {
    // The label copies the enabled state of its control, and a control that does not exist counts
    // as disabled.
    HWND control = GetDlgItem(GetParent(label), row->controlId);
    EnableWindow(label, control && IsWindowEnabled(control) ? TRUE : FALSE);
  } else {
    EnableWindow(label, FALSE);
  }
}

// Sets the text and state of each row's label. Mode 1 limits the work to rows that may have
// changed. It returns 0 only when the page, its sheet state or the rows are missing; labels that
// are skipped do not count as failure.
int pg_UpdateRowLabels(CallContext* context, const ControlRow* rows, std::int32_t count, int mode) {
  HWND page = pg_GetCallWindow(context);
  if (!page || !pg_GetSheetState(page) || !rows) return 0;
  const tarnui::ItemStoreOps* store = Store();
  for (std::int32_t i = 0; i < count; ++i) {
    const ControlRow& row = rows[i];
    if (row.labelId == tarnui::kNoControl) continue;
    HWND label = GetDlgItem(page, row.labelId);
    if (!label || row.itemCount <= 0 || !row.items) continue;
    // Only a row with a single item can be skipped by its id. With several items another one may
    // have become active, so such a row is always updated.
    if (mode == 1 && row.itemCount == 1 && !pg_IsIdChanged(context, row.items[0].functionId)) continue;
    const std::uint16_t active =
        store && store->rowActiveItem ? store->rowActiveItem(page, &row) : row.items[0].functionId;
    std::int16_t state = 0;
    std::int32_t value = 0;
    // A state that cannot be read counts as 0, whatever the callback may have written.
    if (!store || !store->rowItemState || !store->rowItemState(page, &row, &state, &value)) state = 0;
    // An item that shows nothing clears the label. In mode 1, a hidden row without an access key
    // string keeps its old text, though its state is still applied below.
    if (active == tarnui::kItemShowsNothing) {
      SetWindowTextW(label, u"");
    } else if (store && store->rowLabel && !(mode == 1 && state == tarnui::kStateHidden && row.accessKeyString ==
                                                                                             tarnui::kNoControl)) {
      // The text is global-heap memory that belongs to this function once returned. The window
      // keeps its own copy, so it can be freed at once; null leaves the old label.
      if (WCHAR* text = store->rowLabel(context, &row, mode)) {
        SetWindowTextW(label, text);
        GlobalFree(text);
      }
    }
    pg_ShowControlByState(label, &row, context->permission, state);
  }
  return 1;
}

namespace {

// Rows fall into three groups: without a flags pointer the control is disabled, with
// kRowAlwaysEnabled it is enabled, and with other flags it is left as it is.
void ReadOnlyRow(HWND page, const ControlRow& row, const tarnui::ItemStoreOps* store) {
  if (row.controlId == tarnui::kNoControl) return;
  HWND control = GetDlgItem(page, row.controlId);
  if (!control) return;
  if (!row.flags) {
    // A control that is already disabled is skipped entirely, so its visibility does not change
    // either.
    if (!IsWindowEnabled(control)) return;
    std::int16_t state = 0;
    std::int32_t value = 0;
    // Hidden only when the state was really read; without a store or after a failed read the
    // control is shown, disabled.
    const bool hidden = store && store->rowItemState && store->rowItemState(page, &row, &state, &value) &&
                        state == tarnui::kStateHidden;
    ShowWindow(control, hidden ? SW_HIDE : SW_SHOW);
    EnableWindow(control, FALSE);
  } else if (*row.flags & tarnui::kRowAlwaysEnabled) {
    EnableWindow(control, TRUE);
  }
}

}  // namespace

// Goes through the rows common to all pages, then the page's own rows, then the extra controls in
// its record. The common rows are handled even without a frame. The record is returned and may be
// null.
tarnui::PageControls* pg_ApplyReadOnly(HWND page, std::int32_t pageClass, const DispatchFrame* frame) {
  const tarnui::ItemStoreOps* store = Store();
  for (const ControlRow& row : tarnui::kCommonRows) ReadOnlyRow(page, row, store);
  if (frame && frame->rows)
    for (std::int32_t i = 0; i < frame->count; ++i) ReadOnlyRow(page, frame->rows[i], store);
  tarnui::PageControls* record = pg_GetPageRecord(page, pageClass);
  if (record && record->readOnlyExtra) {
    // The list has no count and ends at kNoControl; without that entry the loop would run past its
    // end.
    for (const std::int32_t* id = record->readOnlyExtra; *id != tarnui::kNoControl; ++id) {
      HWND control = GetDlgItem(page, *id);
      if (!control || !IsWindowEnabled(control)) continue;
      ShowWindow(control, SW_SHOW);
      EnableWindow(control, FALSE);
    }
  }
  return record;
}
