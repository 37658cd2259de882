// Push buttons: the kind's default handler and the actions a click runs.

#include "tarnui/push_buttons.h"

#include <algorithm>
#include <mutex>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarncore/fid.h"
#include "tarncore/messages.h"
#include "tarncst/cst_apply.h"
#include "tarncst/cst_messages.h"
#include "tarncst/cst_rules.h"
#include "tarndevmode/devmode.h"
#include "tarndm/dm_core.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodel/ddd_file.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/commdlg.h"
#include "tarnplat/shellapi.h"
#include "tarnui/control_kit.h"
#include "tarnui/item_resolution.h"
#include "tarnui/item_store.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"

using namespace tarnui;

namespace {

// Settings the engine owns as device options: restoring the defaults never
// sets them back, even when the conflict pass names them.
constexpr std::uint16_t kFirstDeviceOptionId = 0x1001;
// Both ends count as device options: ResolveAfterDefaults skips 0x1001 and 0x1113 themselves,
// while 0x1114 would be set back to its default like any other setting.
constexpr std::uint16_t kLastDeviceOptionId = 0x1113;

// The conflict pass settles within a few rounds for any real model; a model
// whose rules keep handing two settings back and forth would otherwise keep
// the page busy for ever. Past this many rounds the restore is given up and
// the settings are put back.
constexpr int kMaxResolveRounds = 4 * tarndevmode::kConflictMemoryEntries;

// Character checks of chosen file names: a name of blanks only is refused.
constexpr DWORD kFileNameCharFlags = kTextBlankInvalid;

// Used only when a target's flags equal kFileDialogDefaultFlags. Any other flags value replaces
// this set entirely instead of adding to it.
constexpr std::uint32_t kUsualFileDialogFlags = OFN_READONLY | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
                                                OFN_NONETWORKBUTTON;

// Returns at most `chars` characters of a string resource; a longer string is cut by LoadStringW.
// An empty result stands for no id, a bad id, a missing string or an empty one, so callers cannot
// tell these apart.
std::u16string LoadText(std::int32_t id, int chars) {
  if (id == kNoControl || id <= 0 || chars <= 0) return {};
  std::vector<WCHAR> buffer(static_cast<std::size_t>(chars) + 1, 0);
  // The size passed counts the terminating 0, hence chars + 1. The check above keeps it from ever
  // being 0, a size for which LoadStringW would hand back a pointer to the resource instead of
  // copying text.
  const int n = LoadStringW(pg_GetResourceModule(), static_cast<UINT>(id), buffer.data(), chars + 1);
  return n > 0 ? std::u16string(buffer.data(), static_cast<std::size_t>(n)) : std::u16string();
}

// The model of the call wins over the one of the sheet. The result can be null, so callers test it
// before use, and they do not free it.
DddContext* ModelOf(const CallContext* context, const SheetState* sheet) {
  DddContext* model = pg_GetCallModel(context);
  return model ? model : (sheet ? sheet->model : nullptr);
}

void FocusButton(HWND page, const ControlRow* row) {
  if (page && row && row->controlId != kNoControl) SetFocus(GetDlgItem(page, row->controlId));
}

// Turns fid_GetValue's 0 for success into true. The size is dropped because callers work from the
// type and the holder alone.
bool ReadValue(std::uint16_t id, void* devmode, void* printerData, std::uint16_t* type,
               tarncore::FidValueHolder* value) {
  std::int32_t size = 0;
  return fid_GetValue(id, devmode, printerData, type, &size, value) == 0;
}

// A text setting's value; empty when it cannot be read or is no text.
std::u16string ReadText(std::uint16_t id, void* devmode, void* printerData) {
  std::uint16_t type = 0;
  tarncore::FidValueHolder value;
  // Id 0 means that the target names no setting, so it is answered before anything is read.
  if (id == 0 || !ReadValue(id, devmode, printerData, &type, &value) || type != tarndm::kTypeString) return {};
  // The text is copied into a string while the local holder still exists, so the result does not
  // depend on the holder's lifetime.
  const auto* text = static_cast<const WCHAR*>(value.Pointer());
  return text ? std::u16string(text) : std::u16string();
}

// Compares one setting in two copies. A value that cannot be read, or whose type differs, counts
// as not the same, so ctl_FilterChangedIds keeps such an id and the user is asked about it.
bool SameValue(std::uint16_t id, const SettingsCopy* a, const SettingsCopy* b) {
  std::uint16_t typeA = 0, typeB = 0;
  tarncore::FidValueHolder valueA, valueB;
  if (!ReadValue(id, a->devmode, a->printerData, &typeA, &valueA) ||
      !ReadValue(id, b->devmode, b->printerData, &typeB, &valueB) || typeA != typeB)
    return false;
  return fid_CompareValues(typeA, &valueA, &valueB) == 0;
}

// Builds a list of ids ended by 0. GPTR zeroes the block, so the extra slot is the terminator:
// three ids take 8 bytes, the last two of them 0. An empty vector gives a list holding just the
// terminator, and a failed allocation gives null. Released with GlobalFree.
std::uint16_t* NewIdList(const std::vector<std::uint16_t>& ids) {
  auto* list = static_cast<std::uint16_t*>(GlobalAlloc(GPTR, (ids.size() + 1) * sizeof(std::uint16_t)));
  if (list && !ids.empty()) std::memcpy(list, ids.data(), ids.size() * sizeof(std::uint16_t));
  return list;
}

// The action number of a row's extra. The common rows' extras are bare
// action numbers, so the number is read without assuming the whole record.
std::int32_t ActionNumber(const PushButtonAction* action) {
  // Stays kActionNone for a null action, which lets callers ask for the number before they have
  // tested the pointer.
  std::int32_t number = kActionNone;
  if (action) std::memcpy(&number, static_cast<const void*>(action), sizeof number);
  return number;
}

// True only when the page has at least one row, so callers that got true may walk `rows` without
// testing it again.
bool PageRows(HWND page, const CallContext* context, const ControlRow** rows, std::int32_t* count) {
  std::int32_t pageClass = 0;
  pg_GetCallPageClass(context, &pageClass);
  return pg_GetPageControls(page, pageClass, rows, count) && *rows && *count > 0;
}

}  // namespace

// --- the handler and the click ------------------------------------------------------------

std::int32_t ctl_PushButtonProc(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const ControlRow* row, const void* extra) {
  // lParam is an NMHDR only for WM_NOTIFY. The cast is harmless for other messages because the
  // code field is read only after the message has been tested.
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  const bool show = (message == WM_NOTIFY && header && header->code == static_cast<UINT>(PSN_SETACTIVE)) ||
                    message == UIM_REFRESH;
  if (show) {
    // Buttons of their own (the frame's, restore defaults) bind no setting.
    if (row && row->itemCount > 0 && row->items) ctl_ShowConstraintState(context, message, wParam, lParam, row, extra);
    return 0;
  }
  // For WM_COMMAND the notification code is in the high word of wParam; other button notifications
  // fall through to the return of 0.
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
    return ctl_PushButtonAction(context, message, wParam, lParam, row, static_cast<const PushButtonAction*>(extra));
  return 0;
}

std::int32_t ctl_PushButtonAction(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const ControlRow* row, const PushButtonAction* action) {
  // A missing row is the one case that returns 1. Success, a missing action, a missing window and
  // a failed action all return 0; what the action achieved travels through pg_SetCallResult
  // instead.
  if (!row) return 1;
  HWND page = pg_GetCallWindow(context);
  if (!action || !page) return 0;
  const std::int32_t number = ActionNumber(action);
  // The call is marked busy with the action's number until the line after the switch clears it.
  // Cases must therefore leave with break: a return inside the switch would leave the mark set.
  pg_SetCallBusy(context, number);
  switch (number) {
    case kActionOk:
      // Both this and the cancel handler end the dialog themselves, with the action number as its
      // result; their return values are not needed here.
      ctl_OnDialogOk(page, context, message, wParam, lParam, row, action);
      break;
    case kActionCancel:
      ctl_OnDialogCancel(page, context, message, wParam, lParam, row, action);
      break;
    case kActionDefaults:
      FocusButton(page, row);
      ctl_RestoreDefaults(context, row);
      break;
    case kActionModalDialog:
    case kActionNestedSheet:
      ctl_OpenNestedDialog(page, context, row, action);
      // The focus goes back to the button after the nested dialog has closed, whatever its
      // outcome.
      FocusButton(page, row);
      break;
    case kActionHelp: {
      // The click is passed on in the form a property sheet uses for its own Help button, a
      // WM_NOTIFY whose header carries PSN_HELP.
      NMHDR header{page, 0, static_cast<UINT>(PSN_HELP)};
      std::int32_t pageClass = 0;
      pg_GetCallPageClass(context, &pageClass);
      pg_ShowHelp(page, WM_NOTIFY, wParam, reinterpret_cast<LPARAM>(&header), pageClass);
      break;
    }
    case kActionOpenFile:
    case kActionSaveFile: {
      const ControlRow* rows = nullptr;
      std::int32_t count = 0;
      if (!PageRows(page, context, &rows, &count)) break;
      const int result = ctl_FileDialogAction(page, context, row, action);
      // Recorded for all outcomes, cancel and failure included; only kFileStored goes on to report
      // changed settings.
      pg_SetCallResult(context, result);
      if (result == kFileStored) {
        // Every setting the choice wrote is refreshed, the full path too
        // (the colour-profile choosers store nothing else).
        const auto* target = static_cast<const FileDialogTarget*>(action->target);
        // Targets use 0 for a setting they do not have. A chooser with only a full path setting
        // thus ends up with a list of one id.
        std::vector<std::uint16_t> ids;
        for (std::uint16_t id : {target->pathSetting, target->fileNameSetting, target->fullPathSetting})
          if (id != 0) ids.push_back(id);
        // The ids are added to the list the call already carries, and that combined list is then
        // reported, so ids gathered earlier in the call are not lost.
        if (ctl_AppendChangedIds(context, ids.data(), static_cast<std::int32_t>(ids.size())))
          pg_SetChangeResult(context, 1, pg_GetChangedIds(context), row);
      }
      FocusButton(page, row);
      break;
    }
    case kActionOpenDocument: {
      const auto* document = static_cast<const DocumentTarget*>(action->target);
      if (!document) break;
      // kModelDocument is a marker, not a resource id: the document's name then comes from the
      // model's document section. Any other value is loaded as a string resource.
      if (document->stringId == kModelDocument) {
        SheetState* sheet = pg_GetSheetState(page);
        DddContext* model = ModelOf(context, sheet);
        WCHAR* text = nullptr;
        // An empty text is not opened. The buffer is freed below even then, and only after
        // ShellExecuteW has returned, since that call reads it.
        if (model && ddd_ReadSectionString(&model->primary, kSectionDocument, 0, &text) == kDddOk && text && text[0])
          ShellExecuteW(nullptr, u"open", text, u"", u"", SW_SHOW);
        if (text) ddd_FreeBuffer(text);
      } else {
        const std::u16string text = LoadText(document->stringId, kDocumentChars);
        if (!text.empty()) ShellExecuteW(nullptr, u"open", text.c_str(), u"", u"", SW_SHOW);
      }
      break;
    }
    default:  // none, nothing
      break;
  }
  pg_SetCallBusy(context, 0);
  return 0;
}

// --- OK and cancel of modal dialogs -----------------------------------------------------------

int ctl_OnDialogOk(HWND page, CallContext* context, UINT, WPARAM, LPARAM, const ControlRow*,
                   const PushButtonAction* action) {
  // The order is validate, leave the page, apply, end the dialog. Each step runs only if the ones
  // before it raised no objection, so nothing is applied from a page that a row refused. Returns 0
  // when the page has no rows and 1 otherwise, even when the dialog stays open.
  const ControlRow* rows = nullptr;
  std::int32_t count = 0;
  if (!PageRows(page, context, &rows, &count)) return 0;
  // A non-zero answer means a row refused its content; the leave step is then skipped and the
  // dialog stays open.
  std::int32_t refused = pg_CallRowHandlers(context, UIM_VALIDATE, 0, 0, rows, count, 0);
  if (refused == 0) {
    NMHDR leave{page, 0, static_cast<UINT>(PSN_KILLACTIVE)};
    // A row that still objects when the dialog is left keeps it open: what
    // it holds was not taken.
    refused = pg_OnKillActive(context, page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&leave), rows, count);
  }
  if (refused == 0) {
    PSHNOTIFY apply{};
    apply.hdr = NMHDR{page, 0, static_cast<UINT>(PSN_APPLY)};
    // In a property sheet, TRUE in this field tells a PSN_APPLY sent by OK from one sent by Apply.
    // A modal dialog has no sheet to send it, so it is built by hand.
    apply.lParam = TRUE;
    pg_OnApply(context, page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&apply), rows, count, context->pageKind);
    // ctl_OpenNestedDialog compares this number with kActionOk to decide whether the nested
    // settings are copied back.
    EndDialog(page, action ? ActionNumber(action) : kActionOk);
    return 1;
  }
  // Reached only when the page refused. The dialog remains open, so the page is refreshed with the
  // changed ids gathered so far before that list is dropped.
  if (pg_SetChangeCode(context, 0)) {
    const ItemStoreOps* store = pg_GetItemStore();
    if (store && store->refreshPage) store->refreshPage(context, pg_GetChangedIds(context));
    if (std::uint16_t* list = pg_GetChangedIds(context)) {
      // The list is detached from the context before it is freed, so that the context never holds
      // a pointer to released memory.
      pg_SetChangedIds(context, nullptr);
      GlobalFree(list);
    }
  }
  return 1;
}

// Mirrors the OK path without a way to refuse: the answers of the row handlers and of the leave
// step are ignored, so a row with invalid content cannot keep a cancelled dialog open.
int ctl_OnDialogCancel(HWND page, CallContext* context, UINT, WPARAM, LPARAM, const ControlRow*,
                       const PushButtonAction* action) {
  const ControlRow* rows = nullptr;
  std::int32_t count = 0;
  if (!PageRows(page, context, &rows, &count)) return 0;
  pg_CallRowHandlers(context, UIM_RESETDISPLAY, 0, 0, rows, count, 0);
  NMHDR leave{page, 0, static_cast<UINT>(PSN_KILLACTIVE)};
  pg_OnKillActive(context, page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&leave), rows, count);
  PSHNOTIFY reset{};
  reset.hdr = NMHDR{page, 0, static_cast<UINT>(PSN_RESET)};
  pg_OnReset(context, page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&reset), rows, count, context->pageKind);
  // ctl_OpenNestedDialog takes any result other than kActionOk, 0 and -1 as a cancel.
  EndDialog(page, action ? ActionNumber(action) : kActionCancel);
  return 1;
}

// --- restore defaults ------------------------------------------------------------------------------

std::int32_t ctl_FilterChangedIds(std::uint16_t* resolved, std::int32_t count, const std::uint16_t* applied,
                                  std::int32_t appliedCount, const SettingsCopy* afterDefaults,
                                  const SettingsCopy* current) {
  // Drops ids whose value is still what the page's defaults made it; what stays is what the
  // conflict pass changed beyond them. Works in place and returns the new count. With resolved {5,
  // 7, 9}, applied {5, 9} and only 5 unchanged since, 5 is skipped, 7 moves to slot 0 and 9 to
  // slot 1. The result is 2 and the array reads {7, 9, 9}; entries past the count are leftovers.
  if (!resolved || count <= 0) return 0;
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint16_t id = resolved[i];
    // A null `applied` means that no default was applied, so every id is kept.
    const bool wasApplied = applied && std::find(applied, applied + appliedCount, id) != applied + appliedCount;
    if (wasApplied && afterDefaults && current && SameValue(id, afterDefaults, current)) continue;
    resolved[kept++] = id;
  }
  return kept;
}

namespace {

// kFailed covers both an error from the conflict pass and running out of rounds; the caller treats
// them alike and puts the settings back.
enum class Resolution { kResolved, kFailed };

// Runs the conflict pass until it is settled; every setting it names
// (device options aside) goes back to its default, and each one whose value
// that changed is added to `resolved`.
Resolution ResolveAfterDefaults(HWND page, SheetState* sheet, DddContext* model, SettingsCopy* current,
                                std::vector<std::uint16_t>* resolved) {
  // The memory and lastId are handed to every round, so they are declared outside the loop. Inside
  // it, each pass would start blank.
  tarndevmode::ConflictMemoryEntry memory[tarndevmode::kConflictMemoryEntries] = {};
  WORD lastId = 0;
  for (int round = 0; round < kMaxResolveRounds; ++round) {
    WORD* changed = nullptr;
    const int answer = dm_ResolveAllConflicts(pg_GetResourceModule(), sheet->printer, model, current->devmode,
                                              current->printerData, &changed, page, memory, &lastId);
    if (answer == tarndevmode::kConflictsResolved) {
      // This list is released with std::free on every path out of a round, unlike the one from
      // itm_ResolveChange in PreCheck, which takes GlobalFree.
      std::free(changed);
      return Resolution::kResolved;
    }
    if (answer != tarndevmode::kConflictsChanged) {
      std::free(changed);
      return Resolution::kFailed;
    }
    // The list ends with an id of 0 and may be null, in which case the round changes nothing and
    // the next one starts.
    for (const WORD* id = changed; id && *id; ++id) {
      if (*id >= kFirstDeviceOptionId && *id <= kLastDeviceOptionId) continue;
      std::uint16_t typeBefore = 0, typeAfter = 0;
      tarncore::FidValueHolder before, after;
      // The value must be read before the default is applied and again after it; the comparison of
      // the two decides whether the setting is listed.
      const bool readBefore = ReadValue(*id, current->devmode, current->printerData, &typeBefore, &before);
      dm_ApplyDefaultValue(model, current->devmode, *id, current->printerData);
      const bool readAfter = ReadValue(*id, current->devmode, current->printerData, &typeAfter, &after);
      // A value that could not be read on either side counts as changed. The types are compared
      // first because fid_CompareValues is given a single type for both values.
      const bool differs = !readBefore || !readAfter || typeBefore != typeAfter ||
                           fid_CompareValues(typeAfter, &before, &after) != 0;
      // A setting named in several rounds is listed once, at the place of its first change. Going
      // back to its earlier value in a later round does not remove it.
      if (differs && std::find(resolved->begin(), resolved->end(), *id) == resolved->end()) resolved->push_back(*id);
    }
    std::free(changed);
  }
  // All rounds were used and the pass still reported changes.
  return Resolution::kFailed;
}

}  // namespace

// Applies the page's defaults to the live settings, lets the conflict pass settle them, and asks
// the user if that touched more than the defaults. Unless the result is accepted, the backup is
// copied back. The outcome goes to the call result; the return value only says whether a change
// was reported, so a cancelled restore also returns 1.
int ctl_RestoreDefaults(CallContext* context, const ControlRow* row) {
  // Set first so that each early return below leaves the call marked as failed.
  pg_SetCallResult(context, kDefaultsFailed);
  HWND page = pg_GetCallWindow(context);
  SheetSession* session = page ? pg_GetPageData(page) : nullptr;
  SheetState* sheet = session ? session->sheet : nullptr;
  DddContext* model = ModelOf(context, sheet);
  if (!page || !sheet || !model || !itm_IsSettingsCopyValid(&session->current)) return 0;
  SettingsCopy* current = &session->current;
  // Runs before the backup is taken, so anything it writes into the settings is part of the backup
  // and survives a put-back.
  pg_CommitUnit(sheet);

  SettingsCopy backup;
  if (!itm_InitSettingsCopy(&backup)) return 0;
  if (!itm_CopySettings(&backup, current)) {
    itm_FreeSettingsCopy(&backup);
    return 0;
  }

  std::int32_t result = kDefaultsFailed;
  // Stays true through every failure and through a refused question; only the two accepting
  // branches clear it.
  bool putBack = true;
  std::int32_t appliedCount = 0;
  std::uint16_t* applied = nullptr;
  SettingsCopy afterDefaults;
  std::vector<std::uint16_t> resolved;
  // The order matters: afterDefaults has to be taken after the page's defaults and before the
  // conflict pass, because the filter uses it to tell the two apart. The first step that fails
  // stops the chain, leaving the result at failed and the put-back on.
  if (itm_ApplyPageDefaults(context, current->devmode, current->printerData, &appliedCount, &applied) &&
      itm_InitSettingsCopy(&afterDefaults) && itm_CopySettings(&afterDefaults, current) &&
      ResolveAfterDefaults(page, sheet, model, current, &resolved) == Resolution::kResolved &&
      cst_DeriveOutputTrayAndCheck(model, current->devmode, current->printerData)) {
    std::int32_t shown = static_cast<std::int32_t>(resolved.size());
    if (shown > 0)
      shown = ctl_FilterChangedIds(resolved.data(), shown, applied, appliedCount, &afterDefaults, current);
    if (shown == 0) {
      // Nothing the user has not asked for changed: no question.
      result = kDefaultsAccepted;
      putBack = false;
    } else {
      // Only the first `shown` ids are valid after filtering. The terminating 0 is added to the
      // list but not counted in the number passed along with it.
      std::vector<WORD> ids(resolved.begin(), resolved.begin() + shown);
      ids.push_back(0);
      const WORD answer = cst_ShowDefaultsConflict(page, model, current->devmode, current->printerData, ids.data(),
                                                   shown);
      // 0 accepts the changes. Cancel is reported as such, while any other answer leaves
      // kDefaultsFailed; both have the backup restored.
      if (answer == 0) {
        result = kDefaultsAccepted;
        putBack = false;
      } else if (answer == tarncst::kCstDefaultsCancelled) {
        result = kDefaultsCancelled;
      }
    }
  }

  bool reported = false;
  if (putBack) {
    // The put-back is reported as a change without a list of ids. If the copy fails, nothing is
    // reported and the function returns 0.
    if (itm_CopySettings(current, &backup)) {
      pg_SetChangeResult(context, 1, nullptr, row);
      reported = true;
    }
  } else if (appliedCount > 0) {
    // The report covers the applied defaults and everything in `resolved`, not just the ids shown
    // to the user. Filtering may have overwritten some entries of `resolved`, but an id is dropped
    // there only if it is also in `applied`, so none goes missing. An id can appear twice.
    std::vector<std::uint16_t> changed(applied, applied + appliedCount);
    changed.insert(changed.end(), resolved.begin(), resolved.end());
    // Once handed to pg_SetChangeResult the list is not freed here. If its allocation fails, the
    // change is still reported, with null in place of a list.
    std::uint16_t* list = NewIdList(changed);
    pg_SetChangeResult(context, 1, list, row);
    reported = true;
  } else {
    pg_SetChangeResult(context, 1, nullptr, row);
    reported = true;
  }

  if (applied) GlobalFree(applied);
  itm_FreeSettingsCopy(&afterDefaults);
  itm_FreeSettingsCopy(&backup);
  // Replaces the failure recorded at the start, after every step that could still alter the
  // outcome.
  pg_SetCallResult(context, result);
  return reported ? 1 : 0;
}

// --- nested dialogs and sheets -------------------------------------------------------------------------

namespace {

// The pre-check of a dialog: the engine judges the pseudo setting; 1 go on,
// 0 do not open (failure), 2 do not open (the engine showed its message).
int PreCheck(HWND page, SheetState* sheet, DddContext* model, void* devmode, void* printerData, std::uint16_t id) {
  CstConflictReport* report = cst_NewConflictReport();
  if (!report) return 0;
  int verdict = 1;
  // Any answer but 0 means the pseudo setting could not be applied, and the conflict step is then
  // skipped.
  if (cst_SetValueWithConstraints(0, sheet->printer, model, devmode, printerData, nullptr, id, 0, nullptr, report,
                                  nullptr, 0) != 0) {
    verdict = 0;
  } else {
    // Only the resolution matters here; the list of changed ids is released unread.
    WORD* changed = nullptr;
    WORD resolution = itm_ResolveChange(page, sheet->printer, 0, model, devmode, printerData, id, 0, nullptr,
                                        &changed, report);
    if (changed) GlobalFree(changed);
    // Runs even after the user cancelled, and its failure replaces the cancel: the verdict is then
    // 0, not 2.
    if (!cst_DeriveOutputTrayAndCheck(model, devmode, printerData)) resolution = kResolveError;
    // Any resolution other than cancelled or error leaves the verdict at 1, so the dialog opens.
    if (resolution == kResolveCancelled)
      verdict = 2;
    else if (resolution == kResolveError)
      verdict = 0;
  }
  cst_FreeConflictReport(report);
  return verdict;
}

}  // namespace

// Tells whether an action that should open a dialog or sheet has none to open. Other actions give
// false, even with a null target. A null action is read as kActionNone, so it reaches the default
// case without being dereferenced.
bool ctl_ActionDialogMissing(const PushButtonAction* action) {
  switch (ActionNumber(action)) {
    case kActionModalDialog:
      return !action->target || static_cast<const ModalDialogTarget*>(action->target)->dialog == nullptr;
    case kActionNestedSheet:
      return !action->target || static_cast<const NestedSheetTarget*>(action->target)->pageCount == 0;
    default:
      return false;
  }
}

bool ctl_ActionOpensNothing(const PushButtonAction* action) {
  // The null test comes first, so a null action counts as opening nothing here although
  // ctl_ActionDialogMissing alone would answer false for it.
  return action == nullptr || ActionNumber(action) == kActionNothing || ctl_ActionDialogMissing(action);
}

// Runs a modal dialog or property sheet on a separate session and copies its settings back only
// when it was confirmed. Returns 1 when it ran, or when a pre-check or the page itself stopped it;
// 0 when it could not be opened or the copy back failed; -1 when showing it failed.
int ctl_OpenNestedDialog(HWND page, CallContext* context, const ControlRow* row, const PushButtonAction* action) {
  const ControlRow* rows = nullptr;
  std::int32_t count = 0;
  if (!page || !action || !action->target || !PageRows(page, context, &rows, &count)) return 0;
  SheetSession* session = pg_GetPageData(page);
  SheetState* sheet = session ? session->sheet : nullptr;
  if (!sheet || !itm_IsSettingsCopyValid(&session->current)) return 0;
  DddContext* model = ModelOf(context, sheet);

  const bool isSheet = ActionNumber(action) == kActionNestedSheet;
  const PageTemplate* first = nullptr;
  std::int32_t preCheck = 0;
  std::uint16_t preCheckId = 0;
  if (isSheet) {
    const auto* target = static_cast<const NestedSheetTarget*>(action->target);
    // A sheet without pages leaves `first` null and is turned away below, before a session is
    // created.
    if (target->pageCount > 0) first = pg_PageEntryAt(target->pages, 0);
    preCheck = target->preCheck;
    preCheckId = target->preCheckId;
  } else {
    const auto* target = static_cast<const ModalDialogTarget*>(action->target);
    first = target->dialog;
    preCheck = target->preCheck;
    preCheckId = target->preCheckId;
  }
  // The pre-check works on the page's own settings, not on a nested copy, so it has to come before
  // the nested session is created from them.
  if (preCheck == kPreCheckBeforeOpening) {
    const int verdict =
        PreCheck(page, sheet, model, session->current.devmode, session->current.printerData, preCheckId);
    if (verdict == 0) return 0;
    // The user has already seen a message, so this counts as handled rather than as a failure.
    if (verdict == 2) return 1;
  }
  if (!first || first->templateId == 0) return 0;

  SheetSession* nested = itm_CreateSheetSession(page, sheet, &session->current, nullptr);
  if (!nested) return 0;
  // The title id is kept on the shared sheet, not on the nested session, so every path from here
  // on has to reset it to 0.
  if (first->modelTitle != 0) pg_SetTitleStringId(sheet, first->modelTitle);

  NMHDR leave{page, 0, static_cast<UINT>(PSN_KILLACTIVE)};
  // The opening page is left as if the user had switched tabs. An answer of 1 means a row objects:
  // the title and the nested session are undone and the page stays as it is.
  if (pg_OnKillActive(context, page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&leave), rows, count) == 1) {
    pg_SetTitleStringId(sheet, 0);
    itm_DestroySheetSession(&nested);
    return 1;
  }

  bool confirmed = false;
  bool failed = false;
  if (isSheet) {
    const int outcome = ctl_OpenNestedSheet(page, context, row, action, nested);
    confirmed = outcome == kNestedConfirmed;
    failed = outcome == kPushFailed;
  } else {
    // The nested session reaches the dialog procedure as the lParam of WM_INITDIALOG. The call
    // returns what EndDialog was given, which is the action number of the button that closed the
    // dialog.
    const INT_PTR outcome =
        DialogBoxParamW(pg_GetResourceModule(), MAKEINTRESOURCEW(first->templateId), page, ctl_PageProcedure(first),
                        reinterpret_cast<LPARAM>(nested));
    confirmed = outcome == kActionOk;
    // DialogBoxParamW answers -1 when the dialog could not be created and 0 when the parent window
    // is invalid; neither is a choice of the user.
    failed = outcome == -1 || outcome == 0;
  }
  // The opener learns how the dialog ended (one opened for a choice just
  // made takes that choice back when the dialog is cancelled).
  pg_SetCallResult(context, failed ? kPushFailed : confirmed ? kNestedConfirmed : kNestedCancelled);
  // A title the dialog did not take is not left for the next one.
  pg_SetTitleStringId(sheet, 0);

  int result = failed ? -1 : 1;
  // Only a confirmed dialog or sheet hands its settings back; a cancelled
  // or failed one leaves the page's settings as they were.
  if (confirmed) {
    pg_SetApplyPending(context, 0);
    // The page takes over the nested working settings first. If this copy fails, the saved
    // settings are left alone.
    bool copied = itm_CopySettings(&session->current, &nested->current) != 0;
    if (copied && itm_IsSettingsCopyValid(&nested->saved)) {
      // The page may not have a saved copy yet; one is set up before it is filled, and a failure
      // here makes the function return 0.
      if (!itm_IsSettingsCopyValid(&session->saved)) copied = itm_InitSettingsCopy(&session->saved) != 0;
      copied = copied && itm_CopySettings(&session->saved, &nested->saved) != 0;
    }
    if (!copied) result = 0;
  }
  // Must come after the copies above, which read from this session.
  itm_DestroySheetSession(&nested);

  // Pairs with the leave step before the dialog. It runs for confirmed, cancelled and failed
  // dialogs alike, so the page is active again and its rows can show settings that were copied
  // back.
  NMHDR active{page, 0, static_cast<UINT>(PSN_SETACTIVE)};
  pg_OnSetActive(context, page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&active), rows, count);
  return result;
}

namespace {
// One optional procedure per page class, guarded by the lock. A null slot means that none is
// installed and the page template's own procedure applies.
struct InstalledProcedures {
  std::mutex lock;
  DLGPROC procedures[kPageClassCount] = {};
};
InstalledProcedures& Procedures() {
  // Created at the first call, and the language guarantees that this happens once even with
  // several threads. Code that installs a procedure during start-up thus does not depend on the
  // order of static objects.
  static InstalledProcedures installed;
  return installed;
}
}  // namespace

// Replaces whatever was installed for the class; a null procedure clears the slot. A class out of
// range is refused with 0.
int ctl_InstallPageProcedure(std::int32_t pageClass, DLGPROC procedure) {
  if (pageClass < 0 || pageClass >= kPageClassCount) return 0;
  InstalledProcedures& installed = Procedures();
  std::lock_guard<std::mutex> hold(installed.lock);
  installed.procedures[pageClass] = procedure;
  return 1;
}

// An installed procedure takes precedence over the template's own. A class outside the table is
// not an error: the template's procedure is returned. That one may be null, which
// ctl_OpenNestedSheet checks for.
DLGPROC ctl_PageProcedure(const PageTemplate* entry) {
  if (!entry) return nullptr;
  if (entry->pageClass >= 0 && entry->pageClass < kPageClassCount) {
    InstalledProcedures& installed = Procedures();
    // The slot is tested and read under a single lock, so another thread cannot clear it between
    // the two.
    std::lock_guard<std::mutex> hold(installed.lock);
    if (installed.procedures[entry->pageClass]) return installed.procedures[entry->pageClass];
  }
  return entry->procedure;
}

// Builds and runs a modal property sheet whose pages all share `session`. It leaves the copying
// back of settings to ctl_OpenNestedDialog, which acts on the outcome returned here.
int ctl_OpenNestedSheet(HWND page, CallContext* context, const ControlRow*, const PushButtonAction* action,
                        SheetSession* session) {
  if (!page || !action || !action->target || !session || !session->sheet) return kPushFailed;
  const auto* target = static_cast<const NestedSheetTarget*>(action->target);
  SheetState* sheet = session->sheet;
  DddContext* model = ModelOf(context, sheet);

  std::u16string title;
  // A title from the model is preferred to a string resource. A sheet that ends up with neither is
  // not opened, and a model title that cannot be found does not fall back to the string.
  if (target->modelTitle != 0) {
    DddRecord* record = nullptr;
    const WCHAR* name = nullptr;
    std::uint16_t error = 0;
    if (!model || !ddd_GetIdRecord(model, static_cast<WORD>(target->modelTitle), nullptr, nullptr, &name, &record,
                                   &error) ||
        !name) {
      if (record) ddd_FreeRecord(record);
      return kPushFailed;
    }
    // The name is cut to kSheetTitleChars and copied before its record is freed, so the caption
    // does not depend on the record.
    title.assign(name, std::min<std::size_t>(std::char_traits<WCHAR>::length(name), kSheetTitleChars));
    ddd_FreeRecord(record);
  } else if (target->titleString != kNoControl) {
    title = LoadText(target->titleString, kSheetTitleChars);
    if (title.empty()) return kPushFailed;
  } else {
    return kPushFailed;
  }

  const bool noSubPages = uiu_TestSheetFlag(sheet, kSheetFlagNoSubPages) != 0;
  std::vector<PROPSHEETPAGEW> pages;
  UINT start = 0;
  bool wizard = false;
  for (std::uint16_t i = 0; i < target->pageCount; ++i) {
    const PageTemplate* entry = pg_PageEntryAt(target->pages, i);
    if (!entry) return kPushFailed;
    // A skipped sub page is passed over before its template and procedure are checked, so it
    // cannot make the whole sheet fail.
    if (entry->pageClass == kPageClassSubPage && noSubPages) continue;
    const DLGPROC procedure = ctl_PageProcedure(entry);
    if (entry->templateId == 0 || !procedure) return kPushFailed;
    PROPSHEETPAGEW sheetPage{};
    sheetPage.dwSize = sizeof sheetPage;
    sheetPage.dwFlags = PSP_HASHELP;
    sheetPage.hInstance = pg_GetResourceModule();
    sheetPage.pszTemplate = MAKEINTRESOURCEW(entry->templateId);
    sheetPage.pfnDlgProc = procedure;
    // Every page gets the same session, so what one page changes in it is there for the others.
    sheetPage.lParam = reinterpret_cast<LPARAM>(session);
    // The start index is the number of pages added so far, which allows for skipped ones: with
    // pages A, a skipped sub page and B, starting at B gives 1, not 2. A start page that is itself
    // skipped leaves the index at 0.
    if (target->startTemplate != kNoControl && entry->templateId == static_cast<std::uintptr_t>(target->startTemplate))
      start = static_cast<UINT>(pages.size());
    // A single guide page is enough to show the whole sheet as a wizard.
    if (entry->pageClass >= kPageClassFirstGuide && entry->pageClass <= kPageClassLastGuide) wizard = true;
    pages.push_back(sheetPage);
  }
  if (pages.empty()) return kPushFailed;

  PROPSHEETHEADERW header{};
  header.dwSize = sizeof header;
  // A guide ends on its last page with Finish.
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | (wizard ? PSH_WIZARD | PSH_WIZARDHASFINISH : 0);
  header.hwndParent = page;
  header.hInstance = pg_GetResourceModule();
  // The header only points to the title and the page array. Both are locals, which is enough
  // because PropertySheetW is modal here and returns after the sheet has closed.
  header.pszCaption = title.c_str();
  header.nPages = static_cast<UINT>(pages.size());
  header.nStartPage = start;
  header.ppsp = pages.data();
  const INT_PTR outcome = PropertySheetW(&header);
  // Only 1 and 0 are read as confirmed and cancelled. Everything else, -1 included, is a failure.
  if (outcome == 1) return kNestedConfirmed;
  if (outcome == 0) return kNestedCancelled;
  return kPushFailed;
}

// --- file dialogs ----------------------------------------------------------------------------------------

int ctl_ExpandPathMacro(LPCWSTR text, WCHAR** out) {
  // The result pointer is cleared before anything is checked, so after a return of 0 the caller
  // finds null and has nothing to free.
  if (out) *out = nullptr;
  if (!text || !out) return 0;
  const std::u16string source(text);
  std::u16string result;
  // Only the first pair of percent signs is expanded. A text without any is returned as an
  // unchanged copy.
  const std::size_t open = source.find(u'%');
  if (open == std::u16string::npos) {
    result = source;
  } else {
    const std::size_t close = source.find(u'%', open + 1);
    // A percent sign without a partner and an empty name (%%) are both refused.
    if (close == std::u16string::npos || close == open + 1) return 0;
    // For %ICM%\\a.icm the signs are at 0 and 4, so the name is the 3 characters from 1. With the
    // system folder C:\\Windows\\System32 the result is
    // C:\\Windows\\System32\\Spool\\Drivers\\Color\\a.icm. Names are matched exactly, so %icm% is
    // refused.
    const std::u16string name = source.substr(open + 1, close - open - 1);
    const char16_t* tail = nullptr;
    if (name == u"SYSTEM")
      tail = u"";
    else if (name == u"ICM")
      tail = u"\\Spool\\Drivers\\Color";
    else if (name == u"DRIVER")
      tail = u"\\Spool\\Drivers\\x64\\3";
    else
      return 0;
    WCHAR system[kExpandedPathChars + 1] = {};
    const UINT n = GetSystemDirectoryW(system, kExpandedPathChars + 1);
    // When the buffer is too small, GetSystemDirectoryW returns the size it needs and not a
    // length. A value above kExpandedPathChars therefore means that the buffer holds no usable
    // path.
    if (n == 0 || n > kExpandedPathChars) return 0;
    // The macro stands for a folder; what follows it (a file name, a
    // subfolder) is the rest of the path.
    result = source.substr(0, open) + std::u16string(system, n) + tail + source.substr(close + 1);
  }
  // The limit applies to the finished path, whether or not it contained a macro.
  if (result.size() > static_cast<std::size_t>(kExpandedPathChars)) return 0;
  // GPTR zeroes the block, which supplies the terminator that the memcpy below leaves out. The
  // caller releases the block with GlobalFree.
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (result.size() + 1) * sizeof(WCHAR)));
  if (!copy) return 0;
  std::memcpy(copy, result.data(), result.size() * sizeof(WCHAR));
  *out = copy;
  return 1;
}

namespace {

// What one showing of the file dialog holds; rebuilt for every round.
struct FileDialogRound {
  // Holds pointers into the members below, so a round must stay where it is between
  // PrepareFileDialog and the end of the dialog; copying it would leave the copy pointing into the
  // old one.
  OPENFILENAMEW ofn{};
  // Goes in as the suggested name and comes back as the full path chosen.
  WCHAR file[kFileBufferChars] = {};
  std::u16string directory;
  std::u16string title;
  std::u16string extension;
  std::u16string filter;  // name, pattern and an empty text, each ended by a 0
};

bool ExpandInto(const std::u16string& text, std::u16string* out) {
  WCHAR* expanded = nullptr;
  if (!ctl_ExpandPathMacro(text.c_str(), &expanded)) return false;
  out->assign(expanded);
  GlobalFree(expanded);
  return true;
}

bool SharedDocuments(std::u16string* out) {
  WCHAR path[kExpandedPathChars + 2] = {};
  if (!utl_GetSharedDocumentsPath(kSharedDocumentsKind, path, kExpandedPathChars + 1)) return false;
  out->assign(path);
  return true;
}

// Fills one round from the target and the current settings. False means that the dialog cannot be
// shown at all, and ctl_FileDialogAction then gives up instead of trying again.
bool PrepareFileDialog(HWND page, CallContext* context, const FileDialogTarget* target, FileDialogRound* round) {
  SheetState* sheet = pg_GetSheetState(page);
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetCallSettings(context, &devmode, &printerData) || !devmode) return false;
  const bool sharedFolder = target->directoryDefaultId == kFidSharedDocumentsFolder;

  std::u16string path = ReadText(target->pathSetting, devmode, printerData);
  const std::u16string initialName = ReadText(target->initialFileNameId, devmode, printerData);
  // For the shared documents folder the path read from the setting is replaced, and failing to
  // find that folder ends the preparation.
  if (sharedFolder && !SharedDocuments(&path)) return false;
  // This setting holds a file and not a folder, so the last part is cut off: C:\\forms\\a.frm
  // becomes C:\\forms. A text without a backslash leaves no folder.
  if (target->pathSetting == tarndraw::fid::kFormFile) {
    const std::size_t slash = path.find_last_of(u'\\');
    path = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
  }

  // A name that does not fit the dialog's buffer is not offered at all
  // rather than offered cut.
  if (initialName.size() < static_cast<std::size_t>(kFileBufferChars))
    std::copy(initialName.begin(), initialName.end(), round->file);

  // A stored folder is used only while it exists as a directory; otherwise the target's own
  // starting folder takes over.
  if (target->pathSetting != 0 && !path.empty() && uiu_IsDirectory(path.c_str())) {
    round->directory = path;
  } else {
    std::u16string folder;
    if (target->initialDirectoryString != kNoControl) {
      folder = LoadText(target->initialDirectoryString, kFileBufferChars);
    } else if (target->directoryDefaultId != 0 && !sharedFolder) {
      DddContext* model = ModelOf(context, sheet);
      std::uintptr_t value = 0;
      WORD type = 0;
      std::uint16_t error = 0;
      // A default that cannot be read from the model is a failure, not an empty folder.
      if (!model || !ddd_GetIdDefault(model, target->directoryDefaultId, &value, &type, &error)) return false;
      // Copied into `folder` before the default is freed on the next line.
      if (type == tarndm::kTypeString && value) folder = reinterpret_cast<const WCHAR*>(value);
      ddd_FreeIdDefault(value, type);
    }
    // The shared folder overrides a folder loaded from the string resource above.
    if (sharedFolder && !SharedDocuments(&folder)) return false;
    // Macros are expanded only in this fallback folder; a stored path is used as it is. An empty
    // folder is accepted and leaves the choice of starting folder to the dialog.
    if (!folder.empty() && !ExpandInto(folder, &round->directory)) return false;
  }

  round->title = LoadText(target->title, kFileBufferChars);
  round->extension = LoadText(target->defaultExtension, kFileBufferChars);
  if (target->filterName != kNoControl) {
    const std::u16string name = LoadText(target->filterName, kFilterPartChars);
    const std::u16string pattern = LoadText(target->filterPattern, kFilterPartChars);
    // The zeros are added as single characters because a string literal would end at the first
    // one. "Text" and "*.txt" give Text, 0, *.txt, 0, 0, which is 12 characters; the doubled 0
    // marks the end of the filter list.
    round->filter = name + u'\0' + pattern + u'\0' + u'\0';
  }

  OPENFILENAMEW& ofn = round->ofn;
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = page;
  ofn.hInstance = pg_GetResourceModule();
  // Optional texts are passed as null when empty, so that the dialog uses its own behaviour for
  // them.
  ofn.lpstrFilter = round->filter.empty() ? nullptr : round->filter.c_str();
  ofn.nFilterIndex = target->filterIndex;
  ofn.lpstrFile = round->file;
  ofn.nMaxFile = kFileBufferChars;
  ofn.lpstrInitialDir = round->directory.empty() ? nullptr : round->directory.c_str();
  ofn.lpstrTitle = round->title.empty() ? nullptr : round->title.c_str();
  ofn.Flags = target->flags == kFileDialogDefaultFlags ? kUsualFileDialogFlags : target->flags;
  ofn.lpstrDefExt = round->extension.empty() ? nullptr : round->extension.c_str();
  return true;
}

// Shows the message for a refused name. The two ids that take arguments are formatted here; any
// other id is shown straight from its resource. Nothing is shown for kNoWarning or for an id that
// is not positive.
void ShowFileNameWarning(HWND page, const CallContext* context, const FileDialogTarget* target,
                         std::int32_t warning, const std::u16string& path) {
  if (warning == kNoWarning || warning <= 0) return;
  const auto caption = static_cast<int>(tarncst::kIdsConflictCaption);
  WCHAR* text = nullptr;
  if (warning == static_cast<std::int32_t>(kIdsFileNameLength)) {
    std::int32_t pageClass = 0;
    pg_GetCallPageClass(context, &pageClass);
    // The order of the numbers follows the page class. With a directory limit of 100 and a name
    // limit of 31, the arguments are 1, 100, 31, 100, 50 for kPageClassNameLimitFirst and 1, 100,
    // 100, 50, 31 for the others.
    const std::int32_t dir = target->maxDirectoryBytes, name = target->maxFileNameChars;
    const bool nameFirst = pageClass == kPageClassNameLimitFirst;
    const tarncore::FormatArg args[] = {1, dir, nameFirst ? name : dir, nameFirst ? dir : dir / 2,
                                        nameFirst ? dir / 2 : name};
    // If the text cannot be formatted no message appears, but the name remains refused because the
    // caller has already decided that.
    if (!uiu_LoadFormattedString(page, &text, 0, kIdsFileNameLength, args)) return;
  } else if (warning == static_cast<std::int32_t>(kIdsPathTooLong)) {
    const tarncore::FormatArg args[] = {path.c_str()};
    if (!uiu_LoadFormattedString(page, &text, 0, kIdsPathTooLong, args)) return;
  }
  if (text) {
    uiu_ShowResourceMessage(page, caption, nullptr, MB_ICONWARNING, kTextGiven, text);
    GlobalFree(text);
  } else {
    uiu_ShowResourceMessage(page, caption, nullptr, MB_ICONWARNING, warning, nullptr);
  }
}

// ANSI bytes of a text, or -1 when it has no ANSI form.
int AnsiBytes(const std::u16string& text) {
  if (text.empty()) return 0;
  char* ansi = nullptr;
  int length = 0;
  if (!uiu_WideToAnsiStrict(text.c_str(), &ansi, &length)) return -1;
  GlobalFree(ansi);
  return length;
}

// Limits are compared in ANSI bytes, not characters: five characters of two bytes each take 10
// bytes and do not fit a limit of 8. A text without an ANSI form never fits.
bool Within(const std::u16string& text, std::int32_t limit) {
  const int bytes = AnsiBytes(text);
  return bytes >= 0 && bytes <= limit;
}

bool PassesRule(const std::u16string& text, const CharRule* rule) {
  // No rule accepts everything. False thus implies that a rule exists, which is why AcceptFileName
  // may read the rule's warning id after a refusal.
  if (!rule) return true;
  const CharClassLists lists{rule->allowedSingle, rule->allowedDouble, rule->forbiddenSingle,
                             rule->forbiddenDouble};
  return uiu_ValidateTextChars(text.c_str(), lists, kFileNameCharFlags, 0) != 0;
}

bool StoreText(std::uint16_t id, std::int32_t capacity, const std::u16string& text, void* devmode,
               void* printerData) {
  const WCHAR* value = text.c_str();
  // The size is the setting's room in bytes, not the length of the text: a capacity of 31 gives 64
  // bytes, the terminator included. The setter receives the address of the text pointer, not the
  // text itself.
  return fid_SetValue(id, devmode, printerData, tarndm::kTypeString, capacity * 2 + 2, &value) == 0;
}

enum class Acceptance { kStored, kRefused };

// Checks a chosen path in the order length, characters, the target's own check, and stores it only
// after all of them have passed. A refusal makes ctl_FileDialogAction show the dialog again.
Acceptance AcceptFileName(HWND page, CallContext* context, const FileDialogTarget* target, const WCHAR* chosen,
                          std::uint16_t nameOffset, std::uint16_t extensionOffset) {
  std::u16string full(chosen);
  // substr throws when it starts beyond the end, so the offset is limited to the length of the
  // text.
  if (nameOffset > full.size()) nameOffset = static_cast<std::uint16_t>(full.size());
  // The extension (and its dot) goes only when the dialog found one.
  if ((target->checks & kFileCutExtension) && extensionOffset > nameOffset + 1 && extensionOffset < full.size() &&
      full[extensionOffset - 1] == u'.')
    full.resize(extensionOffset - 1u);
  const std::u16string name = full.substr(nameOffset);
  const std::u16string directory = full.substr(0, nameOffset);
  // Joining the two parts gives `full` again, so the path setting and the full path setting
  // receive the same text, each under its own limit.
  const std::u16string path = directory + name;

  // A setting is written only if the target gives both its id and a limit; a limit of 0 switches
  // the storing off.
  const bool storeName = target->fileNameSetting != 0 && target->maxFileNameChars != 0;
  const bool storePath = target->pathSetting != 0 && target->maxDirectoryBytes != 0;
  const bool storeFull = target->fullPathSetting != 0 && target->maxFullPathBytes != 0;
  bool fits = true;
  // The checks a target asks for count ANSI bytes, whereas the ones that follow count UTF-16 units
  // against the room of the setting. A text may pass one and fail the other.
  if ((target->checks & kFileCheckFileNameLength) && !Within(name, target->maxFileNameChars)) fits = false;
  if ((target->checks & kFileCheckDirectoryLength) && !Within(directory, target->maxDirectoryBytes)) fits = false;
  if ((target->checks & kFileCheckFullPathLength) && !Within(full, target->maxFullPathBytes)) fits = false;
  // Whatever the checks, a text is stored only when it fits its setting:
  // never cut, never written past the setting's room.
  if (storeName && name.size() > static_cast<std::size_t>(target->maxFileNameChars)) fits = false;
  if (storePath && path.size() > static_cast<std::size_t>(target->maxDirectoryBytes)) fits = false;
  if (storeFull && full.size() > static_cast<std::size_t>(target->maxFullPathBytes)) fits = false;
  if (!fits) {
    ShowFileNameWarning(page, context, target, target->lengthWarning, full);
    return Acceptance::kRefused;
  }

  if ((target->checks & kFileCheckFileNameChars) && !PassesRule(name, target->fileNameRule)) {
    ShowFileNameWarning(page, context, target, target->fileNameRule->warningId, full);
    return Acceptance::kRefused;
  }
  if ((target->checks & kFileCheckDirectoryChars) && !PassesRule(directory, target->directoryRule)) {
    ShowFileNameWarning(page, context, target, target->directoryRule->warningId, full);
    return Acceptance::kRefused;
  }
  // The extension offset is limited too, as the extension may have been cut: for the path
  // shortened to 10 characters, 11 becomes 10, the end of the text.
  if (target->check &&
      !target->check(context, full.c_str(), nameOffset, static_cast<std::uint16_t>(std::min(
                                                            static_cast<std::size_t>(extensionOffset), full.size())))) {
    // Without a warning id the name is refused without a message from here, and the dialog simply
    // comes back.
    if (target->checkWarning != 0) ShowFileNameWarning(page, context, target, target->checkWarning, full);
    return Acceptance::kRefused;
  }

  // The settings are fetched only now, so a name that fails one of the checks above has written
  // nothing.
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetCallSettings(context, &devmode, &printerData) || !devmode) return Acceptance::kRefused;
  if (storeName && !StoreText(target->fileNameSetting, target->maxFileNameChars, name, devmode, printerData))
    return Acceptance::kRefused;
  if (storePath && !StoreText(target->pathSetting, target->maxDirectoryBytes, path, devmode, printerData))
    return Acceptance::kRefused;
  if (storeFull && !StoreText(target->fullPathSetting, target->maxFullPathBytes, full, devmode, printerData))
    return Acceptance::kRefused;
  return Acceptance::kStored;
}

}  // namespace

// Returns kFileStored once a name has been taken, kFileCancelled when the user closes the dialog,
// and kPushFailed when the dialog cannot be prepared or shown.
int ctl_FileDialogAction(HWND page, CallContext* context, const ControlRow*, const PushButtonAction* action) {
  if (!page || !context || !action || !action->target) return kPushFailed;
  const auto* target = static_cast<const FileDialogTarget*>(action->target);
  const bool save = ActionNumber(action) == kActionSaveFile;
  // Shown again after every refusal, until a name is stored or the user
  // cancels.
  for (;;) {
    // A new round for each showing: the dialog writes into the file buffer, so after a refusal the
    // suggested name and folder are built again from the settings.
    FileDialogRound round;
    if (!PrepareFileDialog(page, context, target, &round)) return kPushFailed;
    const BOOL chosen = save ? GetSaveFileNameW(&round.ofn) : GetOpenFileNameW(&round.ofn);
    if (!chosen) {
      // Both a cancel and an error make the dialog function return FALSE; only this code tells
      // them apart, and 0 means that the user cancelled.
      const DWORD error = CommDlgExtendedError();
      if (error == 0) return kFileCancelled;
      // A path longer than the dialog's buffer is a path that does not fit.
      if (error == FNERR_BUFFERTOOSMALL) {
        // The dialog returned no usable path in this case, so the warning is given an empty one.
        ShowFileNameWarning(page, context, target, target->lengthWarning, std::u16string());
        continue;
      }
      return kPushFailed;
    }
    if (AcceptFileName(page, context, target, round.file, round.ofn.nFileOffset, round.ofn.nFileExtension) ==
        Acceptance::kStored)
      return kFileStored;
  }
}
