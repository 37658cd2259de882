// The watermark tab: stamp list, editor and delete buttons, the face lists
// of the stamp editors and the form overlay rows.
#include "tarnui/watermark_page.h"

#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include "page_set_ids.h"
#include "page_support.h"
#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/winstr.h"
#include "tarnstore/stamps.h"
#include "tarnui/control_kit.h"
#include "tarnui/advanced_page.h"
#include "tarnui/edit_format.h"
#include "tarnui/item_store.h"
#include "tarnui/list_controls.h"
#include "tarnui/push_buttons.h"
#include "tarnui/row_options.h"
#include "tarnui/stamp_editor.h"
#include "tarnui/stamp_preview.h"
#include "tarnui/stamp_sync.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"
#include "tarnui/ui_windows.h"
#include "watermark_ids.h"

namespace tarnui {
namespace {

// --- hooks and page-held data -------------------------------------------------------------------

std::mutex g_hookLock;
// Read and written only under g_hookLock. The submit row tests both callbacks before it uses them,
// so an empty hook sends nothing.
WatermarkSubmitHook g_submitHook;

// Hands out a copy, so the callbacks run with the lock already released. A submission may take
// long, and a callback that called wmk_SetSubmitHook under this non-recursive mutex would
// deadlock.
WatermarkSubmitHook SubmitHook() {
  std::lock_guard<std::mutex> hold(g_hookLock);
  return g_submitHook;
}

// The faces of the stamp fonts of each sheet while its watermark page is
// active, with the page that holds the two face lists. Sheets of different
// printers may run on threads of their own.
struct StampFaces {
  // The window that took the two face lists. opt_FreeStampFontLists compares it with the calling
  // page before it gives the lists back.
  HWND page = nullptr;
  // Copies, because the FontList they come from is freed before they are stored here.
  // Printer-resident faces are not among them, since those arrive as bare names without a
  // LOGFONTW.
  std::vector<LOGFONTW> fonts;
};
// Guards the map behind StampFonts(). It is not recursive, so nothing that holds it may call
// opt_BuildStampFontLists, opt_FreeStampFontLists or opt_GetStampFonts.
std::mutex g_fontLock;
// The map is created on first use. The returned reference carries no lock, so the caller must hold
// g_fontLock for as long as it uses the map or an iterator into it.
std::map<const SheetState*, StampFaces>& StampFonts() {
  static std::map<const SheetState*, StampFaces> fonts;
  return fonts;
}

using features::IsNotify;
using features::IsShowMessage;
using tarnui::RunDefault;

SheetState* SheetOf(const CallContext* context) { return pg_GetSheetState(pg_GetCallWindow(context)); }

// The stamp name of the call's settings (empty when it cannot be read).
std::u16string StampName(CallContext* context) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetCallSettings(context, &devmode, &printerData) || !devmode) return {};
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(kFidStampName, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk ||
      type != tarndm::kTypeString || !holder.Pointer())
    return {};
  // The conversion to std::u16string copies the text while the holder is still alive. A returned
  // pointer would depend on a holder that ends with this function.
  return static_cast<const WCHAR*>(holder.Pointer());
}

// Reads a setting as a yes or no. Settings or a value that cannot be read count as no, so a caller
// cannot tell "off" from "unreadable".
bool ReadFlag(CallContext* context, std::uint16_t id) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetCallSettings(context, &devmode, &printerData) || !devmode) return false;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk) return false;
  // Any non-zero number is true. The type is passed along because the ID decides which width the
  // holder contains.
  return fid_ValueToInt(type, &holder) != 0;
}

// Loads the settings' stamp from the store (a name). With no stamp chosen
// the stamp settings are cleared only when the user chose "none": a page
// that is merely shown leaves the settings of an unused stamp as they are.
void ReloadChosenStamp(CallContext* context, bool userChoice) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetCallSettings(context, &devmode, &printerData) || !devmode) return;
  const std::u16string name = StampName(context);
  if (name.empty() && !userChoice) return;
  // The null name and the clear mode belong together, as do a real name and the stored mode. An
  // empty name gets this far only when userChoice is true.
  stp_SelectStamp(name.empty() ? nullptr : name.c_str(), pg_GetCallWindow(context),
                  name.empty() ? kSelectStampClear : kSelectStampStored, pg_GetCallModel(context), devmode,
                  printerData);
}

// Visibility and enabling are separate: shown with enabled false leaves a greyed button in place,
// as for the text editor when no stamp is chosen. A control the page does not have is skipped.
void Show(HWND page, int id, bool shown, bool enabled) {
  HWND control = GetDlgItem(page, id);
  if (!control) return;
  EnableWindow(control, enabled ? TRUE : FALSE);
  ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
}

// kNone is also what ShowStampButtons returns when the settings or the stamp definition cannot be
// read.
enum class StampKind { kNone, kText, kBitmap };

// The buttons that follow the kind of the chosen stamp: a bitmap stamp is
// edited with the picture editor, a text stamp with the text editor, and
// with no stamp only the (disabled) text editor button is left.
StampKind ShowStampButtons(CallContext* context) {
  HWND page = pg_GetCallWindow(context);
  void* devmode = nullptr;
  void* printerData = nullptr;
  tarnstore::StampDefinition stamp{};
  // On failure the function leaves before it touches a button, so the page keeps the buttons of
  // the last stamp that could be read.
  if (!pg_GetCallSettings(context, &devmode, &printerData) ||
      !stp_BuildStampDefinition(page, pg_GetCallModel(context), devmode, printerData, &stamp))
    return StampKind::kNone;
  StampKind kind = StampKind::kNone;
  // The name is tested before the path: a name with a path is a bitmap stamp, a name without one
  // is a text stamp, and a path without a name still counts as no stamp.
  if (stamp.record.name[0] != 0) kind = stamp.bitmapPath[0] != 0 ? StampKind::kBitmap : StampKind::kText;
  switch (kind) {
    case StampKind::kBitmap:
      Show(page, IDC_WMK_EDIT_BITMAP, true, true);
      Show(page, IDC_WMK_EDIT_TEXT, false, false);
      break;
    case StampKind::kText:
      Show(page, IDC_WMK_EDIT_BITMAP, false, false);
      Show(page, IDC_WMK_EDIT_TEXT, true, true);
      Show(page, IDC_WMK_PREVIEW, true, true);
      break;
    case StampKind::kNone:
      Show(page, IDC_WMK_EDIT_BITMAP, false, false);
      // The button must really be disabled here, not just look idle: the list's double click opens
      // an editor only if its button is enabled, so with no stamp it does nothing.
      Show(page, IDC_WMK_EDIT_TEXT, true, false);
      break;
  }
  return kind;
}

// Appends `ids` to the call's changed IDs and asks for a refresh.
int AppendChangedIds(CallContext* context, const std::uint16_t* ids, std::size_t count) {
  // Builds a new list from the old IDs followed by the new ones and hands it to the call. Returns
  // 0 without a context or when the allocation fails, and the IDs marked earlier then stay as they
  // were.
  if (!context) return 0;
  // The list ends at the first 0 and may be null, which counts as empty. For that reason 0 can
  // never be passed as an ID to report.
  const std::uint16_t* old = pg_GetChangedIds(context);
  std::size_t had = 0;
  while (old && old[had]) ++had;
  // Sized for the case without duplicates, plus the closing 0: with 2 old and 3 new IDs that is 6
  // entries, or 12 bytes.
  auto* list = static_cast<std::uint16_t*>(GlobalAlloc(GPTR, (had + count + 1) * sizeof(std::uint16_t)));
  if (!list) return 0;
  std::size_t at = 0;
  for (std::size_t i = 0; i < had; ++i) list[at++] = old[i];
  for (std::size_t i = 0; i < count; ++i) {
    bool known = false;
    // The search covers old IDs and those just added, so a repeat within ids is dropped too. Old
    // {5, 7} with new {7, 9} gives {5, 7, 9, 0}.
    for (std::size_t k = 0; k < at && !known; ++k) known = list[k] == ids[i];
    if (!known) list[at++] = ids[i];
  }
  list[at] = 0;
  // The list is handed over here and not freed afterwards. The call's row is passed back in, so
  // reporting more IDs does not change which row the result names.
  pg_SetChangeResult(context, 1, list, pg_GetCallRow(context));
  return 1;
}

// Whether the page's model prints form overlays.
bool HasFormOverlay(const CallContext* context) {
  // The call's own model comes first and the sheet's model is the fallback. With neither, the
  // answer is no and the form overlay rows are hidden.
  DddContext* model = pg_GetCallModel(context);
  if (!model) {
    const SheetState* sheet = SheetOf(context);
    model = sheet ? sheet->model : nullptr;
  }
  return model && utl_HasModelFeature(&model->primary, kFeatureFormOverlay);
}


}  // namespace

// Installs a copy of the hook, so the caller's object need not outlive the call. A null pointer
// puts the empty hook back.
void wmk_SetSubmitHook(const WatermarkSubmitHook* hook) {
  std::lock_guard<std::mutex> hold(g_hookLock);
  g_submitHook = hook ? *hook : WatermarkSubmitHook{};
}

// Returns the computer fonts kept for the sheet, or null with a count of 0 when there are none.
// The pointer leads into the stored vector and the lock ends with this call, so it may be used
// only until the sheet's lists are rebuilt or freed; do not keep it past the page's active time.
const LOGFONTW* opt_GetStampFonts(const SheetState* sheet, std::int32_t* count) {
  if (count) *count = 0;
  std::lock_guard<std::mutex> hold(g_fontLock);
  auto found = StampFonts().find(sheet);
  // A null sheet is simply a key that is not found, so the lookup before this test does no harm.
  if (!sheet || found == StampFonts().end() || found->second.fonts.empty()) return nullptr;
  if (count) *count = static_cast<std::int32_t>(found->second.fonts.size());
  return found->second.fonts.data();
}

}  // namespace tarnui

using namespace tarnui;

// --- the face lists -------------------------------------------------------------------------------

int opt_BuildStampFontLists(HWND page, CallContext* context) {
  // Collects the face names once, takes the stamp and annotation option lists with them, and only
  // then records the fonts for the sheet. Returns 1 when both lists are held; on 0 the sheet has
  // no entry and neither list is kept.
  SheetState* sheet = pg_GetSheetState(page);
  if (!sheet) return 0;
  // Gives back what an earlier activation may still hold, so the lists are not taken twice. This
  // call locks g_fontLock itself and so has to come before the lock below.
  opt_FreeStampFontLists(page, context);
  FontList* fonts = uiu_BuildFontList(sheet->model);
  if (!fonts) return 0;
  // The names as one double-NUL list, computer fonts first.
  std::vector<LOGFONTW> faces;
  // Filled in step with faces in the first loop, so names[i] and faces[i] are the same font for
  // every i below faces.size(). Names without a LOGFONTW may therefore only be added after that
  // loop.
  std::vector<std::u16string> names;
  for (const FontNode* node = fonts->first; node; node = node->next) {
    // Windows lists the vertical variant of a font under its name with a leading @. Those are left
    // out, as is a node without a name or a font description.
    if (!node->name || !node->logFont || node->name[0] == u'@') continue;
    faces.push_back(*node->logFont);
    names.emplace_back(node->name);
  }
  // Adds the printer's own faces by name only. With computer fonts Arial and Batang and device
  // fonts Arial and Roman, names becomes Arial, Batang, Roman while faces keeps two entries.
  for (std::uint16_t i = 0; fonts->deviceNames && i < fonts->deviceCount; ++i) {
    const WCHAR* name = fonts->deviceNames[i];
    if (!name[0] || name[0] == u'@') continue;
    bool listed = false;
    // The comparison is exact, so two spellings that differ in case are listed as two faces.
    for (const std::u16string& known : names) listed = listed || known == name;
    if (!listed) names.emplace_back(name);
  }
  // Possible only now that every name and LOGFONTW wanted from the list has been copied; the nodes
  // must not be used after this.
  uiu_FreeFontList(fonts);
  // Each name is followed by a NUL and the whole by one more: A and B become A, NUL, B, NUL, NUL.
  // The terminators must be appended as characters, because appending a literal would stop before
  // them.
  std::u16string list;
  for (const std::u16string& name : names) {
    list += name;
    list += u'\0';
  }
  // When there are no names, this NUL and the one that c_str() supplies still form a well-ended
  // empty list.
  list += u'\0';

  OptionList* stampFaces = nullptr;
  OptionList* annotationFaces = nullptr;
  HMODULE module = utl_GetResourceModule();
  // Success needs both a return of 0 and a list. The same text serves both settings, so the two
  // face lists always offer the same names.
  if (itm_AcquireOptionList(page, module, sheet->model, kFidStampFace, 0, list.c_str(), &stampFaces) != 0 ||
      !stampFaces) {
    return 0;
  }
  if (itm_AcquireOptionList(page, module, sheet->model, kFidAnnotationFont, 0, list.c_str(), &annotationFaces) != 0 ||
      !annotationFaces) {
    // The first list is already held at this point. Without an entry in the map,
    // opt_FreeStampFontLists would not find it later, so it has to be given back here.
    itm_ReleaseOptionList(page, kFidStampFace);
    return 0;
  }
  std::lock_guard<std::mutex> hold(g_fontLock);
  // Recorded last, because the entry is what tells opt_FreeStampFontLists that both lists are
  // held. The vector is moved, so faces is not to be used after this.
  StampFonts()[sheet] = StampFaces{page, std::move(faces)};
  return 1;
}

// Forgets the sheet's fonts and gives back both option lists. A repeated call finds no entry and
// returns at once, which lets leaving, applying, cancelling and rebuilding all call it without
// keeping track of each other.
void opt_FreeStampFontLists(HWND page, CallContext* context) {
  SheetState* sheet = pg_GetSheetState(page);
  if (!sheet) return;
  bool held = false;
  {
    // The lock covers only the map and ends with this block, so the option lists are released
    // without holding up the threads of other sheets.
    std::lock_guard<std::mutex> hold(g_fontLock);
    auto found = StampFonts().find(sheet);
    if (found == StampFonts().end()) return;
    // Only the page that took the lists gives them back.
    held = found->second.page == page;
    StampFonts().erase(found);
  }
  if (!held) return;
  // The same two IDs that opt_BuildStampFontLists acquires; a list added there must be added here
  // as well.
  for (std::uint16_t id : {kFidStampFace, kFidAnnotationFont}) {
    itm_ReleaseOptionList(page, id);
    // The rows' value slots belong to the list just given back.
    if (SheetSession* session = pg_GetPageData(context ? pg_GetCallWindow(context) : page))
      itm_DropValueCache(id, session->valueCache);
  }
}

// --- changes ---------------------------------------------------------------------------------------

int itm_MarkStampItemsChanged(CallContext* context) {
  // Loading or clearing a stamp replaces its settings as a group, so all of them are reported
  // together, and a row that shows any of them can be refreshed. A new stamp setting has to be
  // added to this list.
  std::vector<std::uint16_t> ids = {kFidStampName,         kFidStampText,   kFidStampColour,    kFidCustomColour,
                                    kFidStampTransparent,  kFidStampFrame,  kFidStampAlignment, kFidStampRepeat,
                                    kFidStampColourChoice, kFidStampFont};
  // Both ends are included. The loop relies on the font's member IDs being consecutive, so a
  // member numbered outside this range would not be reported.
  for (std::uint16_t id = kFidStampFontFirstMember; id <= kFidStampFontLastMember; ++id) ids.push_back(id);
  ids.push_back(kFidStampScale);
  ids.push_back(kFidStampBitmapPath);
  return AppendChangedIds(context, ids.data(), ids.size());
}

// Takes the stamp list again after stamps were added, edited or deleted. The result is that of the
// rebuild alone; a failure to record the changed IDs is not reported.
int stp_RefreshStampList(HWND page, CallContext* context, const ControlRow*) {
  const int rebuilt = dlg_RebuildRowOptionList(page, PGC_WATERMARK, kFidChosenStamp);
  // kFidChosenStamp is the ID that stp_StampListHandler looks for in UIM_REFRESH. Without it the
  // rebuilt options would exist but the list box would keep its old lines.
  const std::uint16_t ids[] = {kFidStampName, kFidChosenStamp};
  AppendChangedIds(context, ids, std::size(ids));
  return rebuilt;
}

// --- the stamp rows ---------------------------------------------------------------------------------

std::int32_t stp_StampListHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const ControlRow* row, const void* extra) {
  HWND page = pg_GetCallWindow(context);
  // Once the page is up the settings carry the stored form of the chosen
  // stamp. Not while the page initialises: the synchronisation that follows
  // must still see the settings' own form, or a stamp that differs from the
  // stored one would be replaced without the user being asked.
  if (message != WM_INITDIALOG) {
    // This runs for every later message, not only for a choice, so it passes false: with no stamp
    // chosen the settings are then left alone.
    ReloadChosenStamp(context, false);
    ShowStampButtons(context);
  }
  if (message == WM_COMMAND && HIWORD(wParam) == kListDoubleClick) {
    HWND editText = GetDlgItem(page, IDC_WMK_EDIT_TEXT);
    HWND editBitmap = GetDlgItem(page, IDC_WMK_EDIT_BITMAP);
    // ShowStampButtons has just enabled the button that fits the stamp's kind, so the enabled
    // state picks the editor. The click is posted and runs after this handler has returned.
    if (editText && IsWindowEnabled(editText)) {
      PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_WMK_EDIT_TEXT, BN_CLICKED), reinterpret_cast<LPARAM>(editText));
    } else if (editBitmap && IsWindowEnabled(editBitmap)) {
      // The picture editor is called directly instead of posted, so it needs the button's own row
      // and its extra data; without that row nothing is opened.
      if (const ControlRow* button = ctl_FindRowById(page, PGC_WATERMARK, IDC_WMK_EDIT_BITMAP)) {
        const RowHandler previous = context->defaultHandler;
        // The context still carries the default handler of the list row. The button's handler must
        // find the one for its own kind, and the list's is put back afterwards for whatever still
        // uses this context.
        context->defaultHandler = pg_GetKindDefaultHandler(button->kind);
        stp_BitmapStampButtonHandler(context, WM_COMMAND, MAKEWPARAM(IDC_WMK_EDIT_BITMAP, BN_CLICKED),
                                     reinterpret_cast<LPARAM>(editBitmap), button, button->extra);
        context->defaultHandler = previous;
      }
    }
    // The double click ends here; the list's default handling does not see it.
    return 1;
  }
  // Must come before the checks below: the default handling stores the new choice and its change
  // result, and both are read afterwards.
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  // A list taken again from the store (a stamp added or deleted) is shown
  // anew, not only its choice.
  if (message == UIM_REFRESH && pg_IsIdChanged(context, kFidChosenStamp))
    ctl_FillList(context, row, static_cast<const ListFormat*>(extra), kListBoxIndex, 1, 0);
  std::int32_t code = 0;
  // Keyboard messages are included beside commands, so a choice made with a key loads its stamp
  // too. Only a change result with code 1 counts as a new choice.
  if ((message == WM_COMMAND || message == WM_VKEYTOITEM) && pg_GetChangeResult(context, &code) && code == 1) {
    // Passes true, unlike the call at the top: choosing "none" in the list has to clear the
    // stamp's settings.
    ReloadChosenStamp(context, true);
    ShowStampButtons(context);
    itm_MarkStampItemsChanged(context);
  }
  return result;
}

namespace {

// What both editor buttons do around the dialog.
std::int32_t RunEditorButton(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                             const void* extra, bool skipKillActive) {
  // Only a click opens an editor; other messages go to the default handling and leave the stamp
  // list alone.
  if (message != WM_COMMAND) return RunDefault(context, message, wParam, lParam, row, extra);
  HWND page = pg_GetCallWindow(context);
  // The editor's own pages must not check this page's fields on the way.
  if (skipKillActive) pg_SetKillActiveSkip(SheetOf(context), 1);
  // The button's action is a modal dialog, so this returns after the editor has closed. The list
  // is then rebuilt whatever the result, even if the user cancelled.
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  stp_RefreshStampList(page, context, row);
  return result;
}

}  // namespace

// Shared by the new and edit text buttons; which dialog opens is decided by the action in the
// row's extra data.
std::int32_t stp_TextStampButtonHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const ControlRow* row, const void* extra) {
  return RunEditorButton(context, message, wParam, lParam, row, extra, true);
}

// Shared by the new and edit picture buttons. Unlike the text editor, the picture editor is opened
// without setting the kill-active skip.
std::int32_t stp_BitmapStampButtonHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                          const ControlRow* row, const void* extra) {
  // Runs first so that the disabling below has the last word over the default handling of the same
  // show message.
  const std::int32_t result = RunEditorButton(context, message, wParam, lParam, row, extra, false);
  // In account mode no picture stamp can be made.
  if (IsShowMessage(message, lParam) && row && row->controlId == IDC_WMK_NEW_BITMAP &&
      ReadFlag(context, tarndraw::fid::kAccountMode))
    Show(pg_GetCallWindow(context), IDC_WMK_NEW_BITMAP, true, false);
  return result;
}

// Sets the skip only for a click, before the dialog opens. The stamp list is not rebuilt
// afterwards, in contrast to the editor buttons.
std::int32_t stp_AnnotationButtonHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                         const ControlRow* row, const void* extra) {
  if (message == WM_COMMAND) pg_SetKillActiveSkip(SheetOf(context), 1);
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// On a click, checks that the stamp is the user's own, asks, deletes it from the store and then
// brings settings, buttons and list into line. Every early exit comes before the deletion has
// succeeded and leaves the settings unchanged.
std::int32_t stp_DeleteStampHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const ControlRow* row, const void* extra) {
  if (message != WM_COMMAND) return RunDefault(context, message, wParam, lParam, row, extra);
  HWND page = pg_GetCallWindow(context);
  SheetState* sheet = SheetOf(context);
  DddContext* model = pg_GetCallModel(context);
  // A copy of its own, because the name is needed for the question and the deletion, and the
  // setting it comes from is cleared further down.
  const std::u16string name = StampName(context);
  // Only the user's own stamps go; the built-in ones stay.
  if (!sheet || name.empty() || stm_UserStampExists(sheet->printer, name.c_str(), model) != tarnstore::kStmDone)
    return 1;
  // Holds a pointer into name, so name must stay alive and unchanged until the text has been
  // formatted.
  const tarncore::FormatArg args[] = {name.c_str()};
  WCHAR* text = nullptr;
  if (!uiu_LoadFormattedString(page, &text, 0, kIdsDeleteStamp, args)) return 1;
  const int answer =
      uiu_ShowResourceMessage(page, kIdsWatermarkCaption, nullptr, MB_ICONWARNING | MB_OKCANCEL, kTextGiven, text);
  // Freed before the answer is looked at, so that Cancel and OK both release the text.
  GlobalFree(text);
  if (answer != IDOK) return 1;
  // The store comes first: if the deletion fails, the settings still name a stamp that exists and
  // the page needs no change.
  if (stm_DeleteStamp(sheet->printer, name.c_str(), model) != tarnstore::kStmDone) return 1;
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (pg_GetCallSettings(context, &devmode, &printerData) && devmode)
    stp_SelectStamp(nullptr, page, kSelectStampClear, model, devmode, printerData);
  // Sets the no-stamp state directly, the same as the kNone case of ShowStampButtons, and leaves
  // the preview visible and enabled.
  Show(page, IDC_WMK_EDIT_BITMAP, false, false);
  Show(page, IDC_WMK_EDIT_TEXT, true, false);
  Show(page, IDC_WMK_PREVIEW, true, true);
  itm_MarkStampItemsChanged(context);
  stp_RefreshStampList(page, context, row);
  // Moves the keyboard focus from the delete button to the list, where the next stamp can be
  // chosen.
  if (HWND list = GetDlgItem(page, IDC_WMK_LIST)) SetFocus(list);
  return 1;
}

// --- the form overlay rows -----------------------------------------------------------------------------

std::int32_t dlg_HideWithoutFormOverlay(CallContext* context, UINT message, WPARAM, LPARAM lParam,
                                        const ControlRow* row) {
  // Acts only on the show message and only when the model lacks form overlays. The result is 1
  // either way, and both callers ignore it.
  if (!row || !IsShowMessage(message, lParam) || HasFormOverlay(context)) return 1;
  HWND page = pg_GetCallWindow(context);
  if (row->controlId != kNoControl) ctl_ShowByState(GetDlgItem(page, row->controlId), kStateHidden);
  // A row may name its own control as its label; the second test keeps that control from being
  // handled twice.
  if (row->labelId != kNoControl && row->labelId != row->controlId)
    ctl_ShowByState(GetDlgItem(page, row->labelId), kStateHidden);
  // Besides the windows, the row's item is marked hidden, so its recorded state agrees with what
  // the page shows. 0 means the row has no active item.
  const std::uint16_t active = itm_GetRowActiveItem(page, row);
  if (active != 0) itm_SetItemState(page, active, kStateHidden);
  return 1;
}

// The default handling goes first, since it may show the control; hiding afterwards makes the
// model's missing feature win.
std::int32_t dlg_FormOverlayRowHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const ControlRow* row, const void* extra) {
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  dlg_HideWithoutFormOverlay(context, message, wParam, lParam, row);
  return result;
}

std::int32_t dlg_SubmitFormFileHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const ControlRow* row, const void* extra) {
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  HWND page = pg_GetCallWindow(context);
  void* devmode = nullptr;
  void* printerData = nullptr;
  // Computed once for both the show and the click part; without a devmode the handler neither
  // updates the name nor sends anything.
  const bool settings = pg_GetCallSettings(context, &devmode, &printerData) && devmode;
  if (IsShowMessage(message, lParam) && settings) {
    // The file the button sends, for the user to see.
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    // Stays in place when the setting is missing or is not a string, so the field is blanked
    // instead of keeping an older name. Otherwise name points into the holder, which must live
    // until the text has been set.
    const WCHAR* name = u"";
    if (fid_GetValue(kFidStoredFileName, devmode, printerData, &type, &size, &holder) == tarndm::kDmaOk &&
        type == tarndm::kTypeString && holder.Pointer())
      name = static_cast<const WCHAR*>(holder.Pointer());
    SetDlgItemTextW(page, IDC_WMK_SUBMIT_NAME, name);
  }
  if (message == WM_COMMAND && settings) {
    // Nothing returns between here and the matching SetCursor below, so the old cursor comes back
    // on every path.
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(kWaitCursor)));
    const WatermarkSubmitHook hook = SubmitHook();
    SheetState* sheet = SheetOf(context);
    std::u16string path;
    // The order matters: both callbacks and the sheet are checked before buildPath is called, and
    // nothing is submitted if buildPath fails.
    if (hook.buildPath && hook.submit && sheet && hook.buildPath(devmode, printerData, &path)) {
      // The port name is passed to the submission from the sheet, so it has to be loaded before
      // that call.
      pg_LoadPortName(sheet);
      const int sent = hook.submit(pg_GetCallModel(context), devmode, printerData, path.c_str(), sheet->printerName,
                                   sheet->portName);
      // Only a missing stored file is reported here; any other result passes without a message
      // from this handler.
      if (sent == kStoredFileMissing) {
        uiu_ShowResourceMessage(page, kIdsWatermarkCaption, nullptr, MB_ICONWARNING,
                                static_cast<int>(kIdsStoredFileMissing), nullptr);
        if (HWND name = GetDlgItem(page, IDC_WMK_SUBMIT_NAME)) SetFocus(name);
      }
    }
    SetCursor(previous);
  }
  // Comes after the name was filled in, so on a model without form overlays the button still ends
  // up hidden.
  dlg_HideWithoutFormOverlay(context, message, wParam, lParam, row);
  if (!HasFormOverlay(context) && IsShowMessage(message, lParam)) {
    // The stored file's two texts have no row of their own.
    for (int id : {IDC_WMK_SUBMIT_LABEL, IDC_WMK_SUBMIT_NAME}) ctl_ShowByState(GetDlgItem(page, id), kStateHidden);
  }
  return result;
}

// --- the page ----------------------------------------------------------------------------------------

INT_PTR CALLBACK dlg_WatermarkPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  // Returning 0 from a dialog procedure tells Windows that the message was not handled, which
  // leaves it to the dialog manager.
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindSheet, &handler, &slot)) return 0;
  // The lookup above fills both handler and slot. The numbers 1 to 5 name the slots this page
  // replaces, and messages in other slots keep the sheet's default handler. They must agree with
  // the numbering that pg_LookupDefaultHandler uses.
  pg_OverrideHandler(stp_WatermarkPageInit, 1, &handler, slot);
  pg_OverrideHandler(stp_WatermarkPageActivate, 2, &handler, slot);
  pg_OverrideHandler(stp_WatermarkPageKillActive, 3, &handler, slot);
  pg_OverrideHandler(stp_WatermarkPageReset, 4, &handler, slot);
  pg_OverrideHandler(stp_WatermarkPageApply, 5, &handler, slot);
  return pg_Dispatch(page, message, wParam, lParam, PGC_WATERMARK, kPageKindSheet, handler);
}

// Runs the default setup first and synchronises the stamp afterwards. stp_StampListHandler skips
// WM_INITDIALOG for this reason: the comparison needs the stamp as the settings brought it.
INT_PTR stp_WatermarkPageInit(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                              DispatchFrame* frame) {
  const INT_PTR result = pg_OnInitSheetPage(page, message, wParam, lParam, pageClass, frame);
  void* devmode = nullptr;
  void* printerData = nullptr;
  // A store that cannot be read leaves the settings as they are; the page
  // opens either way.
  if (pg_GetPageSettings(page, &devmode, &printerData) && devmode)
    stp_SyncStampList(page, pg_GetModel(page), devmode, printerData);
  return result;
}

// Takes the face lists before the default activation, so they are there for anything it refreshes.
// A failed build is ignored and the page still becomes active, only without the lists.
INT_PTR stp_WatermarkPageActivate(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                                  DispatchFrame* frame) {
  opt_BuildStampFontLists(page, frame ? frame->context : nullptr);
  return pg_OnSetActiveNotify(page, message, wParam, lParam, pageClass, frame);
}

// Lets the default checks run first and frees the face lists only on a result of 0. With any other
// result the lists are kept, because the page may stay active and still need them.
INT_PTR stp_WatermarkPageKillActive(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                                    DispatchFrame* frame) {
  const INT_PTR result = pg_OnKillActiveNotify(page, message, wParam, lParam, pageClass, frame);
  if (result == 0) opt_FreeStampFontLists(page, frame ? frame->context : nullptr);
  return result;
}

// Frees the lists whatever the default returns, because a cancelled sheet has no further use for
// them.
INT_PTR stp_WatermarkPageReset(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                               DispatchFrame* frame) {
  const INT_PTR result = pg_OnResetNotify(page, message, wParam, lParam, pageClass, frame);
  opt_FreeStampFontLists(page, frame ? frame->context : nullptr);
  return result;
}

// Frees the lists only on a result of 0, as on leaving the page. If they are already gone, the
// second release does nothing.
INT_PTR stp_WatermarkPageApply(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                               DispatchFrame* frame) {
  const INT_PTR result = pg_OnApplyNotify(page, message, wParam, lParam, pageClass, frame);
  if (result == 0) opt_FreeStampFontLists(page, frame ? frame->context : nullptr);
  return result;
}

// --- the tables ----------------------------------------------------------------------------------------

namespace tarnui {
namespace {

// For items that are to be shown anew both when the page becomes active and after another setting
// changes.
constexpr std::uint16_t kRefreshAll = kRefreshOnActivate | kRefreshAfterChange;
// An object rather than a bare flag because the rows store its address; it must keep static
// lifetime.
constexpr std::uint8_t kAlwaysEnabled = kRowAlwaysEnabled;

const ControlItem kStampListItems[] = {{kFidChosenStamp, kRefreshAll}};
// Shared by the new picture and new text rows, so both buttons follow the state of the same item.
const ControlItem kNewItems[] = {{kFidNewStampButton, kRefreshAll}};
const ControlItem kEditItems[] = {{kFidEditStampButton, kRefreshAll}};
const ControlItem kDeleteItems[] = {{kFidDeleteStampButton, kRefreshAll}};
const ControlItem kOptionItems[] = {{tarndraw::fid::kAnnotateFirstOnly, kRefreshAll}};
// The stamp text belongs to the page without a control that shows it.
const ControlItem kTextItems[] = {{kFidStampText, 0}};
const ControlItem kFormModeItems[] = {{tarndraw::fid::kFormMode, kRefreshAll}};
const ControlItem kFormFileItems[] = {{tarndraw::fid::kFormFile, kRefreshAll}};
const ControlItem kBrowseItems[] = {{kFidFormBrowse, kRefreshAll}};

// Also the extra data of the list row, which stp_StampListHandler casts back to ListFormat when it
// refills the list; another type here would break that cast.
const ListFormat kStampList = {kListModeOptions, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};

// The editors and the annotation dialog: their rows are the editors' own
// entries of the same classes.
constexpr PageControls kNoRows{nullptr, 0, 0, nullptr, nullptr, 0};
// These entries carry only a dialog class and no rows. They exist so that kWatermarkSubs can name
// the dialogs that belong to the page.
constexpr WndInfo kNewTextEntry{kDialogNewTextStamp, &kNoRows, nullptr};
constexpr WndInfo kEditTextEntry{kDialogEditTextStamp, &kNoRows, nullptr};
constexpr WndInfo kAnnotationsEntry{kDialogAnnotations, &kNoRows, nullptr};
constexpr WndInfo kNewBitmapEntry{kDialogNewBitmapStamp, &kNoRows, nullptr};
constexpr WndInfo kEditBitmapEntry{kDialogEditBitmapStamp, &kNoRows, nullptr};

// The check before opening uses the same item as the button's row, here kFidNewStampButton. If the
// button is tied to another item, both places have to change.
const ModalDialogTarget kOpenNewText = {&kNewTextStampDialog, kPreCheckBeforeOpening, kFidNewStampButton};
const ModalDialogTarget kOpenEditText = {&kEditTextStampDialog, kPreCheckBeforeOpening, kFidEditStampButton};
const ModalDialogTarget kOpenNewBitmap = {&kNewBitmapStampDialog, kPreCheckBeforeOpening, kFidNewStampButton};
// Opens without a check beforehand and names no item, in line with its row, which has no items
// either.
const ModalDialogTarget kOpenEditBitmap = {&kEditBitmapStampDialog, 0, 0};
const ModalDialogTarget kOpenAnnotations = {&kAnnotationDialogTemplate, 0, 0};
const PushButtonAction kNewTextAction = {kActionModalDialog, &kOpenNewText};
const PushButtonAction kEditTextAction = {kActionModalDialog, &kOpenEditText};
const PushButtonAction kNewBitmapAction = {kActionModalDialog, &kOpenNewBitmap};
const PushButtonAction kEditBitmapAction = {kActionModalDialog, &kOpenEditBitmap};
const PushButtonAction kAnnotationsAction = {kActionModalDialog, &kOpenAnnotations};
// For the submit button: the default handling has no action to run, and dlg_SubmitFormFileHandler
// does the sending itself.
const PushButtonAction kOwnAction = {kActionNone, nullptr};

// The form file: a path whose last part (the form's name) has 1 to 8
// characters; the setting holds at most this many characters.
constexpr std::int32_t kFormFileChars = 127;
// The upper limit for the form's name, used by the browse dialog together with a minimum of 1. The
// edit field's format carries only the 127-character limit of the whole path.
constexpr std::int32_t kFormNameChars = 8;
constexpr EditFormat kFormFileFormat{kEditText | kEditLenient, kFormFileChars, nullptr, nullptr,
                                     kCheckAtKillActive | kCheckAtValidate, nullptr};
// The edit row takes an array of format pointers as its extra data, so even a single format needs
// this wrapper.
const EditFormat* const kFormFileFormats[] = {&kFormFileFormat};
// The browse button picks a form file; the path is stored without its
// extension.
const FileDialogTarget kFormFileDialog = {
    kNoControl, kNoControl, 1, kFormNameChars, kFormFileChars, kFormFileChars, static_cast<std::int32_t>(kIdsBadFileName),
    kNoControl, 0, kNoControl, 0, kNoControl, kFileDialogDefaultFlags, kNoControl, nullptr,
    tarndraw::fid::kFormFile, 0, 0, static_cast<std::uint8_t>(kFileCutExtension | kFileCheckFileNameLength), nullptr,
    nullptr};
const PushButtonAction kBrowseAction = {kActionOpenFile, &kFormFileDialog};

const std::int32_t kFormModeButtons[] = {IDC_WMK_FORM_NONE, IDC_WMK_FORM_CREATE, IDC_WMK_FORM_OVERLAY};
// All three form mode rows point to this group. The 3 is written by hand and must change together
// with kFormModeButtons.
const RadioButtonList kFormModeGroup = {3, kFormModeButtons};

// Takes the item count from the array itself, so it cannot be used with a null item list; rows
// without items are written out in full with 0 and nullptr.
#define WM_ROW(control, items, kind, handler, extra, label, key, flags)                                           \
  ControlRow {                                                                                                    \
    control, static_cast<std::int32_t>(std::size(items)), items, kind, handler, extra, label, key, flags         \
  }

// Connects each control with its items, kind, handler and extra data. The extra data must have the
// type that the kind and the handler expect, since it travels as an untyped pointer.
const ControlRow kWatermarkRows[] = {
    WM_ROW(IDC_WMK_NEW_BITMAP, kNewItems, kKindPushButton, stp_BitmapStampButtonHandler, &kNewBitmapAction,
           kNoControl, kNoControl, nullptr),
    {IDC_WMK_EDIT_BITMAP, 0, nullptr, kKindPushButton, stp_BitmapStampButtonHandler, &kEditBitmapAction, kNoControl,
     kNoControl, nullptr},
    WM_ROW(IDC_WMK_NEW_TEXT, kNewItems, kKindPushButton, stp_TextStampButtonHandler, &kNewTextAction, kNoControl,
           kNoControl, nullptr),
    WM_ROW(IDC_WMK_EDIT_TEXT, kEditItems, kKindPushButton, stp_TextStampButtonHandler, &kEditTextAction, kNoControl,
           kNoControl, nullptr),
    WM_ROW(IDC_WMK_DELETE, kDeleteItems, kKindPushButton, stp_DeleteStampHandler, nullptr, kNoControl, kNoControl,
           nullptr),
    // After the buttons, so the kind of the chosen stamp has the last word
    // on which editor button shows.
    WM_ROW(IDC_WMK_LIST, kStampListItems, kKindList, stp_StampListHandler, &kStampList, IDC_WMK_LIST_LABEL,
           kNoControl, nullptr),
    WM_ROW(IDC_WMK_OPTION, kOptionItems, kKindCheckBox, nullptr, nullptr, IDC_WMK_OPTION, IDS_WMK_OPTION_KEY,
           nullptr),
    WM_ROW(kNoControl, kTextItems, kKindNone, nullptr, nullptr, kNoControl, kNoControl, nullptr),
    {IDC_WMK_FORM_GROUP, 0, nullptr, kKindStatic, dlg_FormOverlayRowHandler, nullptr, kNoControl, kNoControl,
     nullptr},
    WM_ROW(IDC_WMK_FORM_NONE, kFormModeItems, kKindRadio, dlg_FormOverlayRowHandler, &kFormModeGroup, kNoControl,
           kNoControl, nullptr),
    WM_ROW(IDC_WMK_FORM_CREATE, kFormModeItems, kKindRadio, dlg_FormOverlayRowHandler, &kFormModeGroup, kNoControl,
           kNoControl, nullptr),
    WM_ROW(IDC_WMK_FORM_OVERLAY, kFormModeItems, kKindRadio, dlg_FormOverlayRowHandler, &kFormModeGroup,
           kNoControl, kNoControl, nullptr),
    WM_ROW(IDC_WMK_FORM_PATH, kFormFileItems, kKindEdit, dlg_FormOverlayRowHandler, kFormFileFormats,
           IDC_WMK_FORM_PATH_LABEL, IDS_WMK_FORM_PATH_KEY, nullptr),
    WM_ROW(IDC_WMK_FORM_BROWSE, kBrowseItems, kKindPushButton, dlg_FormOverlayRowHandler, &kBrowseAction,
           kNoControl, kNoControl, nullptr),
    {IDC_WMK_FORM_NOTE, 0, nullptr, kKindStatic, dlg_FormOverlayRowHandler, nullptr, kNoControl, kNoControl,
     nullptr},
    {IDC_WMK_SUBMIT, 0, nullptr, kKindPushButton, dlg_SubmitFormFileHandler, &kOwnAction, kNoControl, kNoControl,
     nullptr},
    {IDC_WMK_PREVIEW, 0, nullptr, kKindNone, stp_SubclassPreview, nullptr, kNoControl, kNoControl, &kAlwaysEnabled},
    {IDC_WMK_ANNOTATIONS, 0, nullptr, kKindPushButton, stp_AnnotationButtonHandler, &kAnnotationsAction,
     kNoControl, kNoControl, &kAlwaysEnabled},
};
#undef WM_ROW

// The table is passed on without a count, so the {0, 0} entry has to stay last. Several controls
// may share one help number, as 1541 and 1542 do.
const HelpMapEntry kWatermarkHelp[] = {
    {1363, 7000},   {1451, 7010},   {1361, 7020},   {1358, 7030},   {1359, 7040},  {1360, 7050},  {1362, 7060},
    {1537, 70000},  {1541, 70020},  {1542, 70020},  {1544, 17510},  {1545, 70040}, {1546, 70040}, {1543, 70060},
    {1091, 70080},  {1357, 17010},  {1356, 17020},  {1364, 17510},  {1365, 17520}, {1366, 17530}, {1367, 17540},
    {1538, 17560},  {1539, 17560},  {1540, 17550},  {1090, 1190},   {0, 0},
};
// Read-only mode disables these too, beside the rows.
const std::int32_t kReadOnlyExtra[] = {IDC_WMK_LIST_LABEL, IDC_WMK_FORM_GROUP, kNoControl};

// The row count follows the array, so a new row needs no change here.
const PageControls kWatermarkControls{kWatermarkRows, static_cast<std::int32_t>(std::size(kWatermarkRows)),
                                      kWatermarkHelpContext, kWatermarkHelp, kReadOnlyExtra, 0};

// The dialogs the page opens, in the order of the sheet's page set.
const WndInfo* const kWatermarkSubs[] = {&kNewTextEntry, &kEditTextEntry, &kAnnotationsEntry, &kNewBitmapEntry,
                                         &kEditBitmapEntry};
// Ties the dialog resource to dlg_WatermarkPageProc and the page class. That procedure dispatches
// with the same class, so the two must stay equal.
const PageTemplate kWatermarkPageTemplate{IDD_WATERMARK_PAGE, dlg_WatermarkPageProc, PGC_WATERMARK, kNoControl, 0,
                                          kWatermarkSubs, static_cast<std::int32_t>(std::size(kWatermarkSubs))};

}  // namespace

// The one table outside the unnamed namespace. The rows, handlers, page procedure and sub-dialogs
// are all reached through its two pointers.
const WndInfo kWatermarkPageEntry{PGC_WATERMARK, &kWatermarkControls, &kWatermarkPageTemplate};

}  // namespace tarnui
