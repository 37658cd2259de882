// The favourites manager: the list of favourites with its buttons, the
// name and comment fields with their checks, the settings tree of the
// selected line, import and export through the framework's file dialogs,
// and OK and Cancel, which hand the main page its new selection.
#include "tarnui/row_support.h"
#include "tarnui/favorites_manager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tarncore/fid.h"
#include "tarncore/messages.h"
#include "tarncore/typed_format.h"
#include "tarncst/cst_apply.h"
#include "tarncst/cst_messages.h"
#include "tarndevmode/favorites.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_file.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/resource.h"
#include "tarnplat/winuser.h"
#include "tarnplat/winuser_gdi.h"
#include "tarnui/edit_format.h"
#include "tarnui/favorites_combo.h"
#include "tarnui/favorite_file.h"
#include "tarnui/keyed_list.h"
#include "tarnui/list_controls.h"
#include "tarnui/main_page.h"
#include "tarnui/push_buttons.h"
#include "tarnui/save_favorite_dialog.h"
#include "tarnui/settings_tree.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"
#include "tarnui/ui_windows.h"

namespace tarnui {

namespace {

// OK and Cancel name just an action and no target. Both Cancel rows of kManagerRows, the button
// and Escape, share kCancelAction.
const PushButtonAction kOkAction{kActionOk, nullptr};
const PushButtonAction kCancelAction{kActionCancel, nullptr};
// The rows hold a pointer to their enabled state, so the constant needs an address that lasts as
// long as the table.
constexpr std::uint8_t kAlwaysEnabled = kRowAlwaysEnabled;

// The initialisers are positional and have to stay in the order of FileDialogTarget's members. The
// import works through the callback: the dialog hands the chosen path to fav_ImportFromFile, which
// reads the file, and no setting is named to receive the path.
const FileDialogTarget kImportTarget = {
    static_cast<std::int32_t>(kIdsFavoriteFileFilterName),
    static_cast<std::int32_t>(kIdsFavoriteFileFilterPattern),
    1,
    kFavoriteFileNameChars,
    kFavoriteFolderBytes,
    0,
    static_cast<std::int32_t>(kIdsPathTooLong),
    0,  // a refused file reports itself, then the dialog comes again
    0,
    kNoControl,
    kFidSharedDocumentsFolder,
    static_cast<std::int32_t>(kIdsImportTitle),
    kFileDialogDefaultFlags,
    static_cast<std::int32_t>(kIdsFavoriteFileExtension),
    fav_ImportFromFile,
    0,
    0,
    0,
    kFileCheckFileNameLength | kFileCheckDirectoryLength,
    nullptr,
    nullptr};

// Unlike the import target this one names no callback. The chosen path goes through the setting
// kFidExportFile: fav_ExportButtonHandler puts the proposed name there, runs the dialog, reads the
// path back from it and writes the file itself.
const FileDialogTarget kExportTarget = {
    static_cast<std::int32_t>(kIdsFavoriteFileFilterName),
    static_cast<std::int32_t>(kIdsFavoriteFileFilterPattern),
    1,
    kFavoriteFileNameChars,
    kFavoriteFolderBytes,
    kExportPathChars,
    kNoControl,
    0,
    kFidExportFile,
    kNoControl,
    kFidSharedDocumentsFolder,
    static_cast<std::int32_t>(kIdsExportTitle),
    kFileDialogDefaultFlags,
    static_cast<std::int32_t>(kIdsFavoriteFileExtension),
    nullptr,
    0,
    0,
    kFidExportFile,
    kFileCheckFileNameLength | kFileCheckDirectoryLength,
    nullptr,
    nullptr};

const PushButtonAction kImportAction{kActionOpenFile, &kImportTarget};
const PushButtonAction kExportAction{kActionSaveFile, &kExportTarget};

// One row ties a control to its handler, its action and its label. The settings tree has no row:
// ShowLine fills it whenever the shown line changes. A null handler argument means that the
// handler finds all it needs through the call context.
const ControlRow kManagerRows[] = {
    {kIdcManagerList, 0, nullptr, kKindList, fav_ManagerListHandler, nullptr, kIdcManagerListLabel, kNoControl,
     nullptr},
    {kIdcManagerUp, 0, nullptr, kKindPushButton, fav_MoveUpHandler, nullptr, kNoControl, kNoControl, nullptr},
    {kIdcManagerDown, 0, nullptr, kKindPushButton, fav_MoveDownHandler, nullptr, kNoControl, kNoControl, nullptr},
    {kIdcManagerDelete, 0, nullptr, kKindPushButton, fav_DeleteFavoriteHandler, nullptr, kNoControl, kNoControl,
     nullptr},
    {kIdcManagerName, 0, nullptr, kKindEdit, fav_ManagerNameEditHandler, nullptr, kIdcManagerNameLabel, kNoControl,
     nullptr},
    {kIdcManagerComment, 0, nullptr, kKindEdit, fav_ManagerCommentEditHandler, nullptr, kIdcManagerCommentLabel,
     kNoControl, nullptr},
    {kIdcManagerImport, 0, nullptr, kKindPushButton, fav_ImportButtonHandler, &kImportAction, kNoControl,
     kNoControl, nullptr},
    {kIdcManagerExport, 0, nullptr, kKindPushButton, fav_ExportButtonHandler, &kExportAction, kNoControl,
     kNoControl, nullptr},
    {kIdOk, 0, nullptr, kKindPushButton, fav_ManagerOkHandler, &kOkAction, kNoControl, kNoControl, nullptr},
    {kIdCancel, 0, nullptr, kKindPushButton, fav_ManagerCancelHandler, &kCancelAction, kNoControl, kNoControl,
     &kAlwaysEnabled},
    // Escape: the same as Cancel, so the selection is remapped either way.
    {kIdFrameCancel, 0, nullptr, kKindPushButton, fav_ManagerCancelHandler, &kCancelAction, kNoControl, kNoControl,
     &kAlwaysEnabled},
};

// A label carries the help number of the control it belongs to. The pair of zeros ends the table,
// so new entries go before it.
const HelpMapEntry kManagerHelp[] = {
    {kIdcManagerList, 93010},      {kIdcManagerListLabel, 93010},   {kIdcManagerUp, 93020},
    {kIdcManagerDown, 93030},      {kIdcManagerDelete, 93040},      {kIdcManagerName, 93050},
    {kIdcManagerNameLabel, 93050}, {kIdcManagerComment, 93060},     {kIdcManagerCommentLabel, 93060},
    {kIdcManagerImport, 93070},    {kIdcManagerExport, 93080},      {kIdcManagerTree, 93090},
    {kIdcManagerTreeLabel, 93090}, {kIdcManagerNote, 93110},        {kIdOk, 1520},
    {kIdCancel, 1530},             {kIdDefaults, 1190},             {kIdHelp, 7777},
    {0, 0}};

// The row count is taken from the array itself, so a row added to kManagerRows is counted without
// a change here.
const PageControls kManagerControls{kManagerRows, static_cast<std::int32_t>(std::size(kManagerRows)),
                                    kFavoritesManagerHelpContext, kManagerHelp, nullptr, 0};

// These two lengths just fill the text of the range warning. The decision is made by fav_CheckName
// and fav_CheckComment, so a change here alters what the user reads and not what is accepted.
constexpr int kNameShortest = 1;
constexpr int kCommentShortest = 0;

HWND PageOf(CallContext* context) { return pg_GetCallWindow(context); }
FavoritesState* StateOf(HWND page) { return static_cast<FavoritesState*>(pg_GetPageFavoritesState(page)); }

// The message is tested first because lParam points to an NMHDR for WM_NOTIFY alone; the
// short-circuit keeps other messages from being read as one.
bool IsNotify(UINT message, LPARAM lParam, UINT code) {
  return message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == code;
}
// The low word of wParam holds the control's id and the high word its notification code. The edit
// and list handlers compare both.
bool IsCommand(UINT message, WPARAM wParam, const ControlRow* row, UINT code) {
  return message == WM_COMMAND && row && static_cast<int>(LOWORD(wParam)) == row->controlId &&
         HIWORD(wParam) == code;
}
// No control id is compared here, so the handler relies on being called for its own row.
// BN_CLICKED is 0, which is also the high word of the command that the dialog manager sends for
// Escape, so that command passes as a click.
bool IsClick(UINT message, WPARAM wParam) { return message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED; }

// Reads a control's text at whatever length it has. For "abc" the length is 3, the buffer gets 4
// places for the terminator, and the resize cuts it back to the 3 characters copied. A missing
// control gives an empty string.
std::u16string WindowText(HWND control) {
  if (!control) return {};
  const int length = GetWindowTextLengthW(control);
  std::u16string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, u'\0');
  const int got = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
  // The length asked for beforehand may be larger than what is copied, so the count returned by
  // GetWindowTextW decides the final size.
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

// A resource text longer than 255 characters is cut to the buffer, and a missing one gives an
// empty string, so callers need no error path.
std::u16string LoadText(UINT id) {
  WCHAR text[256] = {};
  const int n = LoadStringW(pg_GetResourceModule(), id, text, 256);
  return n > 0 ? std::u16string(text, static_cast<std::size_t>(n)) : std::u16string();
}

// A formatted message with the shared caption; its answer, -1 when the
// text cannot be had.
int Say(HWND page, UINT id, UINT style, std::span<const tarncore::FormatArg> args) {
  // The text is allocated by the loader and freed here after the box has closed, also when the
  // loader reports failure but has set the pointer. Callers can tell -1 from a button: the delete
  // handler goes on for IDOK alone, so a box that could not be shown deletes nothing.
  WCHAR* text = nullptr;
  int answer = -1;
  if (uiu_LoadFormattedString(page, &text, 0x1000, id, args) && text)
    answer = uiu_ShowResourceMessage(page, static_cast<int>(tarncst::kIdsConflictCaption), nullptr, style,
                                     kTextGiven, text);
  if (text) GlobalFree(text);
  return answer;
}

// Limits are counted in bytes of the ANSI form, and the message gives them in both measures. With
// a limit of 20 the arguments are the label, the shortest length, 20, 20 and 10, the last being
// the number of two-byte characters that fit.
void WarnLength(HWND page, UINT label, int shortest, int longestBytes) {
  const std::u16string name = LoadText(label);
  const tarncore::FormatArg args[] = {name, shortest, longestBytes, longestBytes, longestBytes / 2};
  Say(page, kIdsRangeWarning, MB_ICONWARNING | MB_OK, args);
}

void WarnNameTaken(HWND page, const std::u16string& name) {
  const std::u16string term = LoadText(kIdsFavoriteTerm);
  const tarncore::FormatArg args[] = {term, name};
  Say(page, kIdsFavoriteNameTaken, MB_ICONWARNING | MB_OK, args);
}

// A warning about a file: `id` says what went wrong with it.
void WarnFile(HWND page, UINT id, LPCWSTR path) {
  const std::u16string shown(path ? path : u"");
  const tarncore::FormatArg args[] = {shown};
  Say(page, id, MB_ICONWARNING | MB_OK, args);
}

// A message box moves the focus, and a field that loses it checks itself:
// one warning at a time.
thread_local int tWarning = 0;
// The counter goes down again on every way out of the scope, and copying is barred because a
// second destructor would lower it twice. It marks a warning and blocks nothing by itself: code
// that may warn during another warning has to test tWarning, as RefuseName and the leave checks of
// both fields do.
struct WarningScope {
  WarningScope() { ++tWarning; }
  ~WarningScope() { --tWarning; }
  WarningScope(const WarningScope&) = delete;
  WarningScope& operator=(const WarningScope&) = delete;
};

// --- the lines ----------------------------------------------------------------------------------

HWND ListOf(HWND page) { return GetDlgItem(page, kIdcManagerList); }

// LB_ERR is negative and becomes 0, so loops over the lines simply do not run.
int LineCount(HWND page) {
  const LRESULT n = SendMessageW(ListOf(page), LB_GETCOUNT, 0, 0);
  return n > 0 ? static_cast<int>(n) : 0;
}

int Selection(HWND page) {
  const LRESULT n = SendMessageW(ListOf(page), LB_GETCURSEL, 0, 0);
  return n >= 0 && n < LineCount(page) ? static_cast<int>(n) : -1;
}

// Accepts a position of -1, so ItemAt(page, Selection(page)) gives null when nothing is selected.
// The pointer is still owned by the line and goes bad once the item is freed.
FavoriteListItem* ItemAt(HWND page, int line) {
  if (line < 0 || line >= LineCount(page)) return nullptr;
  const LRESULT data = SendMessageW(ListOf(page), LB_GETITEMDATA, static_cast<WPARAM>(line), 0);
  return data == LB_ERR ? nullptr : reinterpret_cast<FavoriteListItem*>(data);
}

// Builds an item of two allocations: the structure with its fixed name buffer, and the comment of
// any length. If either fails, nothing stays allocated and the result is null. Null texts become
// empty ones.
FavoriteListItem* NewItem(LPCWSTR name, LPCWSTR comment, DWORD userFlag, DWORD number, WORD picture) {
  auto* item = static_cast<FavoriteListItem*>(GlobalAlloc(GPTR, sizeof(FavoriteListItem)));
  if (!item) return nullptr;
  const std::u16string text(comment ? comment : u"");
  // GPTR zeroes the memory and one extra character is allocated, so the copy below needs no
  // terminator of its own.
  item->comment = static_cast<WCHAR*>(GlobalAlloc(GPTR, (text.size() + 1) * sizeof(WCHAR)));
  if (!item->comment) {
    GlobalFree(item);
    return nullptr;
  }
  std::copy(text.begin(), text.end(), item->comment);
  // The count given to lstrcpynW includes the terminator, so a name keeps at most kEntryNameChars
  // - 1 characters.
  lstrcpynW(item->name, name ? name : u"", kEntryNameChars);
  item->userFlag = userFlag;
  item->number = number;
  item->picture = picture;
  item->imported = false;
  return item;
}

// Accepts null; fav_ImportFromFile relies on that when NewItem has failed.
void FreeItem(FavoriteListItem* item) {
  if (!item) return;
  if (item->comment) GlobalFree(item->comment);
  GlobalFree(item);
}

// The new copy is made before the old comment is freed, so the item keeps its former comment when
// memory runs out.
bool SetItemComment(FavoriteListItem* item, const std::u16string& comment) {
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (comment.size() + 1) * sizeof(WCHAR)));
  if (!copy) return false;
  std::copy(comment.begin(), comment.end(), copy);
  if (item->comment) GlobalFree(item->comment);
  item->comment = copy;
  return true;
}

// Puts a line (text and item) at `at`, -1 for the end. The line's position,
// -1 on failure (the item stays the caller's).
int InsertLine(HWND page, int at, FavoriteListItem* item) {
  HWND list = ListOf(page);
  // LB_INSERTSTRING does not sort, unlike LB_ADDSTRING in a sorted list, so the lines stay in the
  // order that OK will store. Its two error codes are both negative.
  const LRESULT line =
      SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(item->name));
  if (line < 0) return -1;
  // The item is attached in a second step. If that fails the new text is taken out again, because
  // a line without an item could be neither drawn nor stored.
  if (SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(item)) == LB_ERR) {
    SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(line), 0);
    return -1;
  }
  return static_cast<int>(line);
}

// Takes a line out; its item is the caller's.
FavoriteListItem* TakeLine(HWND page, int line) {
  // The item has to be fetched before the deletion: afterwards the same position belongs to the
  // next line. Where there is no item, nothing is deleted and null is returned.
  FavoriteListItem* item = ItemAt(page, line);
  if (item) SendMessageW(ListOf(page), LB_DELETESTRING, static_cast<WPARAM>(line), 0);
  return item;
}

// Looks for an exact match, case included, and leaves out the line `except`, so that a line does
// not clash with its own name.
bool OtherLineHasName(HWND page, int except, const std::u16string& name) {
  for (int i = 0; i < LineCount(page); ++i) {
    const FavoriteListItem* item = ItemAt(page, i);
    if (i != except && item && name == item->name) return true;
  }
  return false;
}

// The -1 for "not found" can go straight into LB_SETCURSEL, where it clears the selection.
int FirstLineOfNumber(HWND page, DWORD number) {
  for (int i = 0; i < LineCount(page); ++i) {
    const FavoriteListItem* item = ItemAt(page, i);
    if (item && item->number == number) return i;
  }
  return -1;
}

// The store key of an imported favourite that is not kept goes with its
// line: it is in no order list, so nothing could ever show or free it.
void DropImported(HWND page, const FavoriteListItem* item) {
  const SheetState* sheet = pg_GetSheetState(page);
  // The flag is set after a successful import and cleared by OK once the order list is written.
  // The lines freed when the dialog closes after OK therefore keep their store keys, while those
  // freed after Cancel lose them.
  if (item && item->imported && sheet)
    fav_RemoveStoredFavorite(sheet->printer, sheet->model, static_cast<WORD>(item->number));
}

// Works from the last line back. Imported favourites that OK has not accepted also lose their
// stored data on the way.
void FreeAllLines(HWND page) {
  while (LineCount(page) > 0) {
    FavoriteListItem* item = TakeLine(page, LineCount(page) - 1);
    // TakeLine deletes nothing when a line has no item, so without this exit the count would stay
    // the same and the loop would not end.
    if (!item) break;
    DropImported(page, item);
    FreeItem(item);
  }
}

// --- showing a line -----------------------------------------------------------------------------

void EmptyTree(HWND page) {
  HWND tree = GetDlgItem(page, kIdcManagerTree);
  if (tree) SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
}

// Brings the tree, both fields and the buttons in line with the selection. LB_SETCURSEL sends no
// LBN_SELCHANGE, so code that moves the selection to another favourite has to call this itself.
// Without a selection the fields and the tree are emptied by fav_UpdateManagerControls.
void ShowLine(CallContext* context, HWND page) {
  const int line = Selection(page);
  const FavoriteListItem* item = ItemAt(page, line);
  if (item) {
    if (!fav_ShowFavoriteSettings(context, page, pg_GetModel(page), nullptr, static_cast<WORD>(item->number),
                                  kIdcManagerTree))
      EmptyTree(page);
    SetDlgItemTextW(page, kIdcManagerName, item->name);
    SetDlgItemTextW(page, kIdcManagerComment, item->comment);
  }
  fav_UpdateManagerControls(page);
}

void Enable(HWND page, int id, bool on) {
  if (HWND control = GetDlgItem(page, id)) EnableWindow(control, on ? TRUE : FALSE);
}

// The name field's text is refused for the selected line where it stops
// something (OK, a move, an import, an export): the user is told why and
// the focus goes to the name field. Nothing else would say it: the field's
// leave check has put a typed name back already, or the field holds the
// line's own name, which another line bears (an import, two favourites
// stored under one name).
void RefuseName(HWND page, const std::u16string& name, bool taken) {
  // While another warning is open no second box appears, but the focus still goes to the field. A
  // name that is both taken and refused by the check is reported as taken.
  HWND edit = GetDlgItem(page, kIdcManagerName);
  if (!tWarning) {
    WarningScope scope;
    if (taken)
      WarnNameTaken(page, name);
    else
      WarnLength(page, kIdsFavoriteNameLabel, kNameShortest, kFavoriteNameBytes);
  }
  SetFocus(edit);
}

// The name field's text passes the name check and no other line bears it.
// Otherwise the user learns why (RefuseName) and the caller does nothing
// more.
bool CheckManagerName(HWND page) {
  // With no line selected there is no name to check and the answer is true, so an import into an
  // empty list can go on.
  const int line = Selection(page);
  const FavoriteListItem* item = ItemAt(page, line);
  // A preset's name is not edited here: there is nothing to check.
  if (!item || item->userFlag == tarndevmode::kPresetFavoriteFlag) return true;
  // The field's text is what is checked, not the item's name, so a name that is typed but not yet
  // taken over counts.
  const std::u16string name = WindowText(GetDlgItem(page, kIdcManagerName));
  const bool taken = OtherLineHasName(page, line, name);
  if (fav_CheckName(name.c_str(), false) && !taken) return true;
  RefuseName(page, name, taken);
  return false;
}

// The selected line takes the name field's text as its name (the line is
// put back at its place with the same item, and selected).
void RenameSelected(HWND page, const std::u16string& name) {
  // A list box has no message for changing a line's text, so the line is taken out and inserted
  // again. The item keeps its address, its number and its imported flag; only its name changes.
  const int line = Selection(page);
  FavoriteListItem* item = ItemAt(page, line);
  if (!item || name == item->name) return;
  TakeLine(page, line);
  lstrcpynW(item->name, name.c_str(), kEntryNameChars);
  if (InsertLine(page, line, item) < 0) {
    FreeItem(item);  // out of memory: the line is gone with its item
    return;
  }
  // Deleting the line also dropped its selection, so it is selected again. Its position is the
  // same as before.
  SendMessageW(ListOf(page), LB_SETCURSEL, static_cast<WPARAM>(line), 0);
}

// Lets the leave checks of both fields stand aside when the focus is on its way to Cancel, so a
// bad text does not keep the user from cancelling. GetFocus gives null when the focus went to a
// window of another thread; the checks then run as usual.
bool FocusOnCancel(HWND page) {
  HWND focus = GetFocus();
  return focus && (focus == GetDlgItem(page, kIdCancel) || focus == GetDlgItem(page, kIdFrameCancel));
}

// Undoes a change that makes the field's ANSI form longer than `limit`
// bytes and puts the caret at the limit.
void KeepWithin(HWND edit, int limit) {
  // EM_LIMITTEXT counts characters while the limit is in bytes. With a limit of 10, ten two-byte
  // characters pass EM_LIMITTEXT but take 20 bytes, so the text is measured again after each
  // change.
  const std::u16string text = WindowText(edit);
  if (uiu_AnsiByteLength(text.c_str()) > limit) {
    // The undo takes back the last change as a whole. With a limit of 10 and 8 bytes in the field,
    // pasting 4 more gives 12, and the paste is undone to leave 8.
    SendMessageW(edit, EM_UNDO, 0, 0);
    // A second EM_UNDO would bring the refused text back, so the undo buffer is emptied. The caret
    // position set next may lie past the end of the text; the control then puts the caret at the
    // end.
    SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(limit), limit);
  } else {
    // An accepted change is made final. The next undo then reaches back to this text and not
    // further.
    SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
  }
}

// Takes a setting of whatever type fid_GetValue reports and turns it into an integer. On failure
// *out is left as it was, so the caller has to test the result.
bool ReadByte(void* devmode, void* printerData, std::uint16_t id, std::int32_t* out) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk) return false;
  *out = fid_ValueToInt(type, &holder);
  return true;
}

// The cast keeps the low 8 bits: 300 would be stored as 44. Values passed here have to lie between
// 0 and 255.
bool WriteByte(void* devmode, void* printerData, std::uint16_t id, std::int32_t value) {
  const auto byte = static_cast<BYTE>(value);
  return fid_SetValue(id, devmode, printerData, tarndm::kTypeByte, 1, &byte) == tarndm::kDmaOk;
}

// A string setting is passed as the address of a pointer to the text, where WriteByte passes the
// address of the value itself.
bool WriteExportName(void* devmode, void* printerData, const std::u16string& text) {
  const WCHAR* value = text.c_str();
  return fid_SetValue(kFidExportFile, devmode, printerData, tarndm::kTypeString, kExportNameBytes, &value) ==
         tarndm::kDmaOk;
}

// The text is copied into a string because the holder ends with this function. A failed read,
// another type or a null pointer gives an empty string, which the export treats as having no path.
std::u16string ReadText(void* devmode, void* printerData, std::uint16_t id) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk ||
      type != tarndm::kTypeString || !holder.Pointer())
    return {};
  return std::u16string(static_cast<const WCHAR*>(holder.Pointer()));
}

// A null entry is kept as 0 instead of being skipped, so that index i of the result stays position
// i of the entry list. The selection functions index it by position.
std::vector<DWORD> EntryNumbers(const FavoritesState* state) {
  std::vector<DWORD> numbers;
  for (std::int32_t i = 0; i < itm_ListCount(state->entries); ++i) {
    const auto* entry = static_cast<const FavoriteEntry*>(uiu_ListDataAt(state->entries, i));
    numbers.push_back(entry ? entry->number : 0);
  }
  return numbers;
}

// Display order of the lines, with 0 for a line that has no item, so that an index here is also a
// line position.
std::vector<DWORD> LineNumbers(HWND page) {
  std::vector<DWORD> numbers;
  for (int i = 0; i < LineCount(page); ++i) {
    const FavoriteListItem* item = ItemAt(page, i);
    numbers.push_back(item ? item->number : 0);
  }
  return numbers;
}

// Creates the folder the export dialog opens in.
void PrepareExportFolder(DddContext* model) {
  if (!model) return;
  std::u16string folder;
  // The folder comes from one of two places: for model kinds 3 and 4 from the shared documents
  // path, for others from the model's default for kFidSharedDocumentsFolder, whose macros are
  // expanded first. If neither gives a path, no folder is made and the export goes on.
  if (utl_IsModelKind3Or4(&model->primary)) {
    WCHAR path[kExpandedPathChars + 2] = {};
    if (utl_GetSharedDocumentsPath(kSharedDocumentsKind, path, kExpandedPathChars + 1)) folder = path;
  } else {
    std::uintptr_t value = 0;
    WORD type = 0;
    std::uint16_t error = 0;
    // The default arrives as a plain integer that is a pointer when the type is a string, hence
    // the type test before the cast. Both the expanded text and the default are released here,
    // after the path has been copied into `folder`.
    if (ddd_GetIdDefault(model, kFidSharedDocumentsFolder, &value, &type, &error)) {
      WCHAR* expanded = nullptr;
      if (type == tarndm::kTypeString && value &&
          ctl_ExpandPathMacro(reinterpret_cast<const WCHAR*>(value), &expanded) && expanded)
        folder = expanded;
      if (expanded) GlobalFree(expanded);
      ddd_FreeIdDefault(value, type);
    }
  }
  if (!folder.empty()) uiu_CreateDirectoryPath(folder.c_str());
}

// Lets a unique_ptr give the message list back through cst_FreeApplyMessages on each way out of
// fav_ImportFromFile.
struct ApplyMessages {
  void operator()(WCHAR** messages) const {
    if (messages) cst_FreeApplyMessages(messages);
  }
};

// A parent gets WM_DESTROY before its child windows are destroyed, so the list box can still be
// asked for its items at that point. The message then takes the normal way to its handler; one for
// which no handler is found returns 0 and is left to the dialog manager.
INT_PTR DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // The lines own their items whichever way the dialog goes.
  if (message == WM_DESTROY) FreeAllLines(page);
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindModal, &handler, &slot)) return 0;
  return pg_Dispatch(page, message, wParam, lParam, kDialogFavoriteManager, kPageKindModal, handler);
}

// A null array contains nothing, and a negative count is treated as 0.
bool Contains(const DWORD* values, std::int32_t count, DWORD value) {
  return values && std::find(values, values + std::max(count, 0), value) != values + std::max(count, 0);
}

// The position a line had when the dialog opened, from its position in
// the entry list now (which earlier deletions shortened): the selection
// that OK and Cancel remap is a position of the list as it was opened.
DWORD PositionAtStart(const FavoritesState* state, std::int32_t position) {
  // Opened as A B C D E, with D (3) and then B (1) deleted, the list is A C E. For E, now at 2,
  // the sorted positions 1 and 3 lift it to 3 and then to 4, where it began. Unsorted, 3 would be
  // compared with 2 first and be missed, giving 3, so the sort is needed.
  std::vector<DWORD> earlier(state->deleted, state->deleted + std::max(state->deletedCount, 0));
  std::sort(earlier.begin(), earlier.end());
  auto at = static_cast<DWORD>(position);
  for (DWORD d : earlier)
    if (d <= at) ++at;
  return at;
}

// Counts the deletions in front of the selected position, which is how far the selection has slid
// down. The deleted position itself is not counted.
std::int32_t DeletedBelow(const DWORD* deleted, std::int32_t count, std::int32_t selected) {
  std::int32_t below = 0;
  for (std::int32_t i = 0; deleted && i < count; ++i)
    if (static_cast<std::int32_t>(deleted[i]) < selected) ++below;
  return below;
}

}  // namespace

// kDialogFavoriteManager links the pieces: this entry gives the rows under that id, the template
// below opens the dialog under it, and DialogProc and the OK handler pass the same id to reach the
// rows.
const WndInfo kFavoritesManagerEntry{kDialogFavoriteManager, &kManagerControls, nullptr};
const PageTemplate kFavoritesManagerDialog{kIddFavoriteManager, fav_EditFavoritesDialogProc, kDialogFavoriteManager,
                                           kNoControl, 0, nullptr, 0};

std::int32_t SelectionAfterManagerOk(std::int32_t selected, const DWORD* deleted, std::int32_t deletedCount,
                                     const DWORD* entryNumbers, std::int32_t entryCount, const DWORD* lineNumbers,
                                     std::int32_t lineCount, bool keepWhenMissing) {
  auto lineOf = [&](DWORD number) {
    for (std::int32_t i = 0; lineNumbers && i < lineCount; ++i)
      if (lineNumbers[i] == number) return i;
    return static_cast<std::int32_t>(-1);
  };
  // When the selected favourite was deleted, the reference favourite takes its place. If no line
  // bears that number the old position is returned as it is.
  if (Contains(deleted, deletedCount, static_cast<DWORD>(selected))) {
    const std::int32_t first = lineOf(kReferenceFavorite);
    return first >= 0 ? first : selected;
  }
  const std::int32_t p = selected - DeletedBelow(deleted, deletedCount, selected);
  // The position matches no entry, so there is no number to look for. The caller chooses between
  // keeping the old position and -1, which makes OK refuse.
  if (p < 0 || p >= entryCount || !entryNumbers) return keepWhenMissing ? selected : -1;
  const std::int32_t line = lineOf(entryNumbers[p]);
  return line >= 0 ? line : selected;
}

// Cancel drops the new order, so the result is a position in the entry list, which deletions alone
// have shortened. With 3 selected and 1 deleted the result is 2 and `changed` is true; with 0
// selected and 2 deleted the result is 0 and `changed` is false.
std::int32_t SelectionAfterManagerCancel(std::int32_t selected, const DWORD* deleted, std::int32_t deletedCount,
                                         const DWORD* entryNumbers, std::int32_t entryCount, bool* changed) {
  const std::int32_t below = DeletedBelow(deleted, deletedCount, selected);
  const bool wasDeleted = Contains(deleted, deletedCount, static_cast<DWORD>(selected));
  // Deletions behind the selection do not count as a change, which lets the Cancel handler leave
  // the opener's settings alone.
  if (changed) *changed = wasDeleted || below > 0;
  if (wasDeleted) {
    for (std::int32_t i = 0; entryNumbers && i < entryCount; ++i)
      if (entryNumbers[i] == kReferenceFavorite) return i;
    return selected;
  }
  return selected - below;
}

}  // namespace tarnui

using namespace tarnui;

INT_PTR CALLBACK fav_EditFavoritesDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return DialogProc(page, message, wParam, lParam);
}

// Sets the enabled state of everything that depends on the selection and the number of lines. It
// has to run after each change to either of them; ShowLine ends with it.
void fav_UpdateManagerControls(HWND page) {
  const FavoritesState* state = StateOf(page);
  const int count = LineCount(page);
  const int line = Selection(page);
  const FavoriteListItem* item = ItemAt(page, line);
  // Importing depends on free room and not on a selection, so it is set before the branch for an
  // empty selection.
  const bool roomLeft = state && count < state->maxFavorites;
  Enable(page, kIdcManagerImport, roomLeft);
  if (!item) {
    for (int id : {kIdcManagerName, kIdcManagerNameLabel, kIdcManagerComment, kIdcManagerCommentLabel}) {
      // Of the four controls just the two fields are emptied; the labels keep their captions and
      // are greyed.
      if (id == kIdcManagerName || id == kIdcManagerComment) SetDlgItemTextW(page, id, u"");
      Enable(page, id, false);
    }
    EmptyTree(page);
    for (int id : {kIdcManagerUp, kIdcManagerDown, kIdcManagerDelete, kIdcManagerExport}) Enable(page, id, false);
    return;
  }
  // A preset can be moved like any other line, but its name and comment cannot be edited, and it
  // can be neither deleted nor exported.
  const bool user = item->userFlag != tarndevmode::kPresetFavoriteFlag;
  for (int id : {kIdcManagerName, kIdcManagerNameLabel, kIdcManagerComment, kIdcManagerCommentLabel})
    Enable(page, id, user);
  Enable(page, kIdcManagerUp, line > 0);
  Enable(page, kIdcManagerDown, line < count - 1);
  Enable(page, kIdcManagerDelete, user);
  Enable(page, kIdcManagerExport, user);
}

// Moves the selected line one place by taking it out and inserting it again with the same item.
// Returns 1 when the line has moved and 0 when nothing could be done. The new order lives in the
// list box alone until OK writes it.
int fav_MoveFavorite(HWND page, int delta) {
  const int count = LineCount(page);
  const int line = Selection(page);
  const int target = line + delta;
  // A missing selection needs its own test: -1 with a delta of 1 gives target 0, which would pass
  // the range test.
  if (line < 0 || (delta != -1 && delta != 1) || target < 0 || target >= count) return 0;
  FavoriteListItem* item = TakeLine(page, line);
  if (!item) return 0;
  if (InsertLine(page, target == count - 1 ? -1 : target, item) < 0) {
    // Put back where it was; failing that the line is lost with its item.
    if (InsertLine(page, line == count - 1 ? -1 : line, item) < 0) FreeItem(item);
    return 0;
  }
  SendMessageW(ListOf(page), LB_SETCURSEL, static_cast<WPARAM>(target), 0);
  if (target == 0) {
    SetFocus(GetDlgItem(page, kIdcManagerDown));
    Enable(page, kIdcManagerUp, false);
    Enable(page, kIdcManagerDown, count > 1);
  } else if (target == count - 1) {
    SetFocus(GetDlgItem(page, kIdcManagerUp));
    Enable(page, kIdcManagerDown, false);
    Enable(page, kIdcManagerUp, true);
  } else {
    Enable(page, kIdcManagerUp, true);
    Enable(page, kIdcManagerDown, true);
  }
  return 1;
}

std::int32_t fav_ManagerListHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const ControlRow* row, const void*) {
  HWND page = PageOf(context);
  FavoritesState* state = StateOf(page);
  if (!page || !state) return 0;
  // Fills the list from the entry list, giving each line an item with its own copies. Edits in the
  // dialog therefore leave the entries untouched until OK rebuilds them. If memory runs out, the
  // lines made so far stay.
  if (message == WM_INITDIALOG) {
    FreeAllLines(page);
    for (std::int32_t i = 0; i < itm_ListCount(state->entries); ++i) {
      const auto* entry = static_cast<const FavoriteEntry*>(uiu_ListDataAt(state->entries, i));
      if (!entry) continue;
      FavoriteListItem* item = NewItem(entry->name, entry->comment, entry->userFlag, entry->number, entry->picture);
      if (!item) break;
      if (InsertLine(page, -1, item) < 0) {
        FreeItem(item);
        break;
      }
    }
    // This sends no LBN_SELCHANGE. The fields and the tree are filled when PSN_SETACTIVE comes.
    SendMessageW(ListOf(page), LB_SETCURSEL, static_cast<WPARAM>(state->managerStart), 0);
    // Remembered deletions are positions in the list as it is now being opened, so those of an
    // earlier run must not be carried over.
    state->deletedCount = 0;
  } else if (IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE)) ||
             IsCommand(message, wParam, row, LBN_SELCHANGE)) {
    ShowLine(context, page);
  } else if (message == WM_DRAWITEM) {
    const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    // Focus changes alone are not drawn. An empty list reports itemID as -1, and a line that is
    // still being inserted has no item data yet; neither has anything to draw from.
    if (!draw || (draw->itemAction != ODA_DRAWENTIRE && draw->itemAction != ODA_SELECT) ||
        draw->itemID == static_cast<UINT>(-1) || !draw->itemData)
      return 0;
    const auto* item = reinterpret_cast<const FavoriteListItem*>(draw->itemData);
    HICON picture = nullptr;
    HPALETTE palette = nullptr;
    // The icon and the palette are made for this one drawing and belong to this handler, which
    // destroys both below. Keeping them would use up handles with each repaint.
    fav_CreatePresetIcon(page, item->picture, &picture, &palette);
    static const ListFormat kLineFormat = {kListModeOptions, 0, 0, kListStateIcons, nullptr, nullptr, nullptr,
                                           nullptr};
    ctl_DrawListItem(context, row, &kLineFormat, draw, kListBoxIndex, nullptr, item->name, 0);
    if (picture) {
      const int side = draw->rcItem.bottom - draw->rcItem.top;
      DrawIconEx(draw->hDC, draw->rcItem.left, draw->rcItem.top, picture, side, side, 0, nullptr, DI_NORMAL);
      DestroyIcon(picture);
    }
    if (palette) DeleteObject(palette);
  }
  return 0;
}

std::int32_t fav_MoveUpHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM, const ControlRow*,
                               const void*) {
  HWND page = PageOf(context);
  // The name check comes before the move, so a refused name leaves the order as it was and the
  // user in the name field.
  if (IsClick(message, wParam) && page && CheckManagerName(page)) fav_MoveFavorite(page, -1);
  return 0;
}

std::int32_t fav_MoveDownHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM, const ControlRow*,
                                 const void*) {
  HWND page = PageOf(context);
  if (IsClick(message, wParam) && page && CheckManagerName(page)) fav_MoveFavorite(page, 1);
  return 0;
}

// Deletes the selected favourite after a confirmation. Unlike moves and edits, this takes effect
// in the store at once and is not undone by Cancel, which is why both closing handlers have to
// correct the selection.
std::int32_t fav_DeleteFavoriteHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM, const ControlRow*,
                                       const void*) {
  HWND page = PageOf(context);
  FavoritesState* state = StateOf(page);
  const SheetState* sheet = pg_GetSheetState(page);
  // The name field belongs to the line that goes: its text is not checked,
  // so a line under a name another line bears (an import) can be deleted.
  if (!IsClick(message, wParam) || !page || !state || !sheet) return 0;
  const int line = Selection(page);
  FavoriteListItem* item = ItemAt(page, line);
  if (!item) return 0;
  // A preset is not deleted even if the command gets here; the button is greyed to match.
  if (item->userFlag == tarndevmode::kPresetFavoriteFlag) {
    Enable(page, kIdcManagerDelete, false);
    return 0;
  }
  const std::u16string term = LoadText(kIdsFavoriteTerm);
  const tarncore::FormatArg args[] = {term};
  int answer = 0;
  {
    // The box takes the focus away from the dialog. The scope keeps a leave check that this sets
    // off from opening a warning of its own, and it ends before the deletion begins.
    WarningScope scope;
    answer = Say(page, kIdsConfirmDelete, MB_ICONINFORMATION | MB_OKCANCEL, args);
  }
  if (answer != IDOK) return 0;

  // The deletion is stored at once: the order list loses the number, the
  // entry list its entry, and the position is remembered for the
  // selection that OK or Cancel hands back.
  std::int32_t position = -1;
  for (std::int32_t i = 0; i < itm_ListCount(state->entries); ++i) {
    const auto* entry = static_cast<const FavoriteEntry*>(uiu_ListDataAt(state->entries, i));
    if (entry && entry->number == item->number) position = i;
  }
  // An item imported in this run of the dialog has no entry yet, so position stays -1 and the
  // order list is left alone. Its stored data goes through DropImported further down.
  if (position >= 0) {
    const int max = std::max(state->maxFavorites, 1);
    // One place more than the order list can hold, so that a zero can always move in from the end.
    // With 4 7 9 0 in the buffer, removing 7 shifts the rest left and leaves 4 9 0 0.
    std::vector<WORD> order(static_cast<std::size_t>(max) + 1, 0);
    // The lock is held from the read to the write, so that no other holder of it can change the
    // order list in between and have its change overwritten.
    FavoriteStoreLock lock;
    if (!lock.held() || !pd_ReadFavoriteIndex(sheet->printer, sheet->model, order.data(), max)) return 0;
    order[static_cast<std::size_t>(max)] = 0;
    const auto at = std::find(order.begin(), order.begin() + max, static_cast<WORD>(item->number));
    if (at != order.begin() + max) {
      std::move(at + 1, order.end(), at);
      order.back() = 0;
    }
    // The order list is written before anything else is removed. If that fails, the stored
    // favourite, the entry and the line are all still there.
    if (!pd_WriteFavoriteIndex(sheet->printer, sheet->model, order.data(), max)) return 0;
    // The favourite goes from the store too: a stored favourite the order
    // list leaves out comes back into it when the list is read.
    fav_RemoveStoredFavorite(sheet->printer, sheet->model, static_cast<WORD>(item->number));
    // The entry is freed before its slot goes, since the list can no longer give the pointer
    // afterwards.
    fav_FreeEntry(static_cast<FavoriteEntry*>(uiu_ListDataAt(state->entries, position)));
    uiu_ListRemoveAt(state->entries, position);
    // The right side of an assignment is evaluated first, so PositionAtStart still sees the count
    // without the new deletion. Opened as A B C D: deleting B stores 1, and then deleting C, now
    // also at 1, stores 2.
    if (state->deletedCount < kMaxDeletedPositions)
      state->deleted[state->deletedCount++] = PositionAtStart(state, position);
  }
  TakeLine(page, line);
  // The item's flag and number are still needed here, so this comes before FreeItem.
  DropImported(page, item);
  FreeItem(item);
  // The reference favourite becomes the selection. If no line has its number, -1 clears the
  // selection, and ShowLine then empties the fields.
  const int first = FirstLineOfNumber(page, kReferenceFavorite);
  SendMessageW(ListOf(page), LB_SETCURSEL, static_cast<WPARAM>(first), 0);
  SetFocus(ListOf(page));
  ShowLine(context, page);
  return 0;
}

// Takes the field's text over at two moments: when the focus leaves and when OK asks for
// validation. On leaving, a bad name is reported and replaced by the old one. At validation the
// answer 1 stops OK, and the text stays for the user to correct.
std::int32_t fav_ManagerNameEditHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const ControlRow* row, const void*) {
  HWND page = PageOf(context);
  if (!page) return 0;
  HWND edit = GetDlgItem(page, kIdcManagerName);
  if (IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE))) {
    // This limit counts characters and is a first bound; KeepWithin applies the limit in bytes
    // after each change.
    SendMessageW(edit, EM_LIMITTEXT, kFavoriteNameBytes, 0);
    return 0;
  }
  if (IsCommand(message, wParam, row, EN_CHANGE)) {
    KeepWithin(edit, kFavoriteNameBytes);
    return 0;
  }
  const bool leaving = IsCommand(message, wParam, row, EN_KILLFOCUS);
  if (!leaving && message != UIM_VALIDATE) return 0;
  const int line = Selection(page);
  const FavoriteListItem* item = ItemAt(page, line);
  if (!item || item->userFlag == tarndevmode::kPresetFavoriteFlag) return 0;
  if (leaving && FocusOnCancel(page)) return 0;
  const std::u16string name = WindowText(edit);
  // Leaving the field with the line's own name changes nothing. A name
  // that another line bears too is said where it stops something, not each
  // time the focus moves on: the line can still be deleted.
  if (leaving && name == item->name) return 0;
  // At validation a line's own unchanged name gets this far too, so two lines of one name, as an
  // import can bring, stop OK.
  const bool taken = OtherLineHasName(page, line, name);
  if (fav_CheckName(name.c_str(), false) && !taken) {
    RenameSelected(page, name);
    return 0;
  }
  if (!leaving) {
    RefuseName(page, name, taken);
    return 1;
  }
  // The focus was lost to a warning that is already open, so the check neither adds a second box
  // nor touches the text.
  if (tWarning) return 0;
  WarningScope scope;
  if (taken)
    WarnNameTaken(page, name);
  else
    WarnLength(page, kIdsFavoriteNameLabel, kNameShortest, kFavoriteNameBytes);
  // The item is looked up again instead of reusing the pointer from above, because the message box
  // has processed messages while it was open.
  SetWindowTextW(edit, ItemAt(page, line) ? ItemAt(page, line)->name : u"");
  SetFocus(edit);
  return 0;
}

// Follows the same pattern as the name field, but a comment may occur more than once, so no other
// line is compared. The accepted text goes into the item; the store gets it at OK.
std::int32_t fav_ManagerCommentEditHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                           const ControlRow* row, const void*) {
  HWND page = PageOf(context);
  if (!page) return 0;
  HWND edit = GetDlgItem(page, kIdcManagerComment);
  if (IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE))) {
    SendMessageW(edit, EM_LIMITTEXT, kFavoriteCommentBytes, 0);
    return 0;
  }
  if (IsCommand(message, wParam, row, EN_CHANGE)) {
    KeepWithin(edit, kFavoriteCommentBytes);
    return 0;
  }
  const bool leaving = IsCommand(message, wParam, row, EN_KILLFOCUS);
  if (!leaving && message != UIM_VALIDATE) return 0;
  FavoriteListItem* item = ItemAt(page, Selection(page));
  if (!item || item->userFlag == tarndevmode::kPresetFavoriteFlag) return 0;
  if (leaving && FocusOnCancel(page)) return 0;
  const std::u16string comment = WindowText(edit);
  if (fav_CheckComment(comment.c_str())) {
    // A comment typed without leaving the field (OK by the keyboard) is
    // taken at validation too.
    SetItemComment(item, comment);
    return 0;
  }
  if (!leaving) {
    // If the comment field has the focus, moving it sends EN_KILLFOCUS at once. The leave check
    // then shows the warning, puts the line's comment back and returns the focus to the comment
    // field.
    SetFocus(GetDlgItem(page, kIdcManagerName));
    return 1;
  }
  if (tWarning) return 0;
  WarningScope scope;
  WarnLength(page, kIdsFavoriteCommentLabel, kCommentShortest, kFavoriteCommentBytes);
  SetWindowTextW(edit, item->comment);
  SetFocus(edit);
  return 0;
}

// Called by the file dialog with the chosen path. The file is read and stored under a free number,
// checked against this printer, and shown as a new last line. Returns 1 when the line has been
// added and 0 otherwise; the failures after a successful read take the stored favourite out again.
int fav_ImportFromFile(CallContext* context, LPCWSTR path, std::uint16_t, std::uint16_t) {
  HWND page = PageOf(context);
  FavoritesState* state = StateOf(page);
  SheetState* sheet = pg_GetSheetState(page);
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!page || !state || !sheet || !path || !pg_GetCallSettings(context, &devmode, &printerData) || !devmode)
    return 0;
  if (LineCount(page) >= state->maxFavorites) return 0;
  std::int32_t units[2] = {};
  if (!uiu_GetUnitFlags(sheet, units)) return 0;

  // The new favourite takes a number no line uses (the lines of earlier
  // imports included, which the stored order list does not hold yet).
  std::vector<WORD> used(static_cast<std::size_t>(state->maxFavorites) + 1, 0);
  const std::vector<DWORD> lines = LineNumbers(page);
  for (std::size_t i = 0; i < lines.size() && i < used.size(); ++i) used[i] = static_cast<WORD>(lines[i]);

  FavoriteFileContext file{sheet->printer, sheet->model, devmode, printerData, state->maxFavorites};
  std::vector<std::uint8_t> settings(tarndm::kDriverDevmodeSize, 0);
  WCHAR name[kSaveNameChars] = {};
  WCHAR comment[kFavoriteCommentChars] = {};
  WORD number = 0;
  // On success the favourite is in the store under `number`. From here on each failing path has to
  // remove it, since no line exists yet that would do so when it is freed.
  if (!fav_ReadExportFile(file, used.data(), path, settings.data(), name, comment, &number)) {
    WarningScope scope;
    WarnFile(page, fav_IsFileOfOtherModel(file, path) ? kIdsImportOtherModel : kIdsImportRefused, path);
    return 0;
  }

  // Checked and resolved against this printer as a chosen favourite is
  // (the changes listed alone, for the import's own message).
  std::vector<std::uint8_t> data(tarndm::kPrinterDataSize, 0);
  std::memcpy(data.data(), printerData, data.size());
  WCHAR** raw = nullptr;
  if (!cst_CheckBeforeApply(pg_GetResourceModule(), sheet->printer, sheet->model, settings.data(), nullptr,
                            data.data(), 0, tarncst::kCheckConstraints | tarncst::kCheckPageLayout, 0,
                            tarncst::kListAlone, units, page, &raw)) {
    // Refused: nothing of the file stays stored.
    fav_RemoveStoredFavorite(sheet->printer, sheet->model, number);
    return 0;
  }
  std::unique_ptr<WCHAR*, ApplyMessages> messages(raw);
  // A first message means that the check changed something. The user is shown what it was, and the
  // settings are written again because the stored copy dates from before the check.
  if (messages && messages.get()[0]) {
    const std::u16string term = LoadText(kIdsFavoriteTerm);
    const std::u16string shownName(name);
    const std::u16string change(messages.get()[0]);
    const tarncore::FormatArg args[] = {term, shownName, change};
    {
      WarningScope scope;
      Say(page, kIdsImportChanged, MB_ICONWARNING | MB_OK, args);
    }
    if (!pd_WriteFavorite(sheet->printer, sheet->model, number, settings.data(), nullptr, nullptr, nullptr)) {
      fav_RemoveStoredFavorite(sheet->printer, sheet->model, number);
      return 0;
    }
  }

  FavoriteListItem* item = NewItem(name, comment, 1, number, static_cast<WORD>(fav_GetPresetOptionCount(sheet->model)));
  // Both failures share one way out: the item is null or was not taken by the list, and FreeItem
  // handles either.
  if (!item || InsertLine(page, -1, item) < 0) {
    FreeItem(item);
    fav_RemoveStoredFavorite(sheet->printer, sheet->model, number);
    return 0;
  }
  // Set once the line is in the list. Until OK clears it, deleting the line or closing the dialog
  // removes the favourite from the store.
  item->imported = true;
  return 1;
}

// Runs the import dialog and then deals with a name that is already in the list. Such a favourite
// is kept: its line is selected so that the user can rename it, and OK is refused while two lines
// share a name.
std::int32_t fav_ImportButtonHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM, const ControlRow* row,
                                     const void*) {
  HWND page = PageOf(context);
  if (!IsClick(message, wParam) || !page || !CheckManagerName(page)) return 0;
  const int before = LineCount(page);
  const int result = ctl_FileDialogAction(page, context, row, &kImportAction);
  const int count = LineCount(page);
  // The count is compared too, because the last line is the new one only if a line was really
  // added.
  if (result == kFileStored && count > before) {
    const int last = count - 1;
    const FavoriteListItem* item = ItemAt(page, last);
    if (item && OtherLineHasName(page, last, item->name)) {
      {
        WarningScope scope;
        WarnNameTaken(page, item->name);
      }
      SendMessageW(ListOf(page), LB_SETCURSEL, static_cast<WPARAM>(last), 0);
      // ShowLine enables the name field for the new line, so it has to come before the focus is
      // set there.
      ShowLine(context, page);
      SetFocus(GetDlgItem(page, kIdcManagerName));
      return 0;
    }
  }
  // The new line may have used up the last free place, in which case the import button is greyed,
  // and Down may now be possible.
  fav_UpdateManagerControls(page);
  return 0;
}

std::int32_t fav_ExportButtonHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM, const ControlRow* row,
                                     const void*) {
  HWND page = PageOf(context);
  FavoritesState* state = StateOf(page);
  SheetState* sheet = pg_GetSheetState(page);
  void* devmode = nullptr;
  void* printerData = nullptr;
  // CheckManagerName stands last because it can open a message box; the silent conditions are
  // settled before it. What is exported is state->treeSettings, so there has to be a set of
  // settings behind the tree.
  if (!IsClick(message, wParam) || !page || !state || !sheet || !state->treeSettings ||
      !pg_GetCallSettings(context, &devmode, &printerData) || !devmode || !CheckManagerName(page))
    return 0;
  const FavoriteListItem* item = ItemAt(page, Selection(page));
  if (!item || item->userFlag == tarndevmode::kPresetFavoriteFlag) return 0;

  // The line's name, without the characters a file name cannot hold, is
  // the proposed file name.
  WCHAR proposed[kEntryNameChars] = {};
  // Works on a copy, so the characters removed for the file name stay in the favourite's own name.
  lstrcpynW(proposed, item->name, kEntryNameChars);
  uiu_RemoveChars(proposed, kFileNameForbiddenChars);
  if (!WriteExportName(devmode, printerData, proposed)) return 0;
  PrepareExportFolder(sheet->model);

  if (ctl_FileDialogAction(page, context, row, &kExportAction) == kFileStored) {
    // The dialog has replaced the proposed name in this setting with the chosen path.
    const std::u16string path = ReadText(devmode, printerData, kFidExportFile);
    const std::u16string name = WindowText(GetDlgItem(page, kIdcManagerName));
    const std::u16string comment = WindowText(GetDlgItem(page, kIdcManagerComment));
    FavoriteFileContext file{sheet->printer, sheet->model, devmode, printerData, state->maxFavorites};
    // An empty path counts as a failure of the file, so the user still gets a message.
    const int written = path.empty() ? kExportFileFailed
                                     : fav_WriteExportFile(file, state->treeSettings, static_cast<WORD>(item->number),
                                                           name.c_str(), comment.c_str(), path.c_str());
    if (written != kExportWritten) {
      // The writer leaves no partial file; the user learns that none came,
      // and whether the file or the favourite was at fault.
      WarningScope scope;
      WarnFile(page, written == kExportSettingsFailed ? kIdsExportSettingsFailed : kIdsExportFailed, path.c_str());
    }
  }
  // The setting served as a means of passing the path. It is emptied after a cancelled dialog as
  // well as after an export, so neither the proposed name nor the path stays in the settings.
  WriteExportName(devmode, printerData, u"");
  return 0;
}

// Stores names, comments and order, then rebuilds the entry list and lets the default handling
// finish. Each failure returns 1 without reaching RunDefault, so kOkAction is not carried out.
std::int32_t fav_ManagerOkHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const ControlRow* row, const void* extra) {
  if (!IsClick(message, wParam)) return RunDefault(context, message, wParam, lParam, row, extra);
  HWND page = PageOf(context);
  FavoritesState* state = StateOf(page);
  SheetState* sheet = pg_GetSheetState(page);
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!page || !state || !sheet || !pg_GetCallSettings(context, &devmode, &printerData) || !devmode) return 1;
  const ControlRow* rows = pg_GetPageRows(page, kDialogFavoriteManager);
  const std::int32_t rowCount = pg_GetPageRowCount(page, kDialogFavoriteManager);
  // Has to come first: the name and comment handlers take over text that was typed without leaving
  // the field, and a nonzero answer stops OK before anything is written.
  if (pg_CallRowHandlers(context, UIM_VALIDATE, 0, 0, rows, rowCount, 0) != 0) return 1;

  // Both lists are recorded before the entry list is rebuilt. The remapping needs the old order of
  // the entries beside the new order of the lines.
  const std::vector<DWORD> lines = LineNumbers(page);
  const std::vector<DWORD> entries = EntryNumbers(state);
  std::int32_t selected = 0;
  if (!ReadByte(devmode, printerData, kFidSelectedFavorite, &selected)) return 1;
  const bool keep = sheet->model && utl_IsModelKind3Or4(&sheet->model->primary);
  const std::int32_t position =
      SelectionAfterManagerOk(selected, state->deleted, state->deletedCount, entries.data(),
                              static_cast<std::int32_t>(entries.size()), lines.data(),
                              static_cast<std::int32_t>(lines.size()), keep);
  // The byte goes into this dialog's own settings as a position in the new order. A result of -1,
  // possible when `keep` is false, ends OK here with nothing stored.
  if (position < 0 || !WriteByte(devmode, printerData, kFidSelectedFavorite, position)) return 1;

  // Names and comments, then the order list in display order. A preset
  // is never renamed here, and its stored name is what finds its model
  // option again (a name written back through the name field's room
  // would be cut, and the preset would drop out of every later list).
  for (int i = 0; i < LineCount(page); ++i) {
    const FavoriteListItem* item = ItemAt(page, i);
    if (item && item->userFlag != tarndevmode::kPresetFavoriteFlag &&
        !pd_WriteFavorite(sheet->printer, sheet->model, static_cast<WORD>(item->number), nullptr, item->name,
                          item->comment, nullptr))
      return 1;
  }
  // The size leaves at least one zero after the last number. With 3 lines and a maximum of 10
  // there are 10 places, 7 of them zero; with 10 lines and a maximum of 10 there are 11, the last
  // one zero.
  std::vector<WORD> order(std::max<std::size_t>(lines.size() + 1, static_cast<std::size_t>(state->maxFavorites)), 0);
  for (std::size_t i = 0; i < lines.size(); ++i) order[i] = static_cast<WORD>(lines[i]);
  if (!pd_WriteFavoriteIndex(sheet->printer, sheet->model, order.data(), static_cast<int>(order.size()))) return 1;
  // The imported favourites are in the order list now: theirs to keep.
  for (int i = 0; i < LineCount(page); ++i)
    if (FavoriteListItem* item = ItemAt(page, i)) item->imported = false;

  // The entry list follows the lines.
  std::vector<FavoriteEntry*> rebuilt;
  // The new entries are all made before the old ones are touched. If one cannot be made, those
  // already built are freed and the entry list is still whole.
  for (int i = 0; i < LineCount(page); ++i) {
    const FavoriteListItem* item = ItemAt(page, i);
    FavoriteEntry* entry = item ? fav_NewEntry(item->name, item->comment, item->userFlag, item->number, item->picture)
                                : nullptr;
    if (!entry) {
      for (FavoriteEntry* made : rebuilt) fav_FreeEntry(made);
      return 1;
    }
    rebuilt.push_back(entry);
  }
  while (itm_ListCount(state->entries) > 0) {
    fav_FreeEntry(static_cast<FavoriteEntry*>(uiu_ListDataAt(state->entries, 0)));
    uiu_ListRemoveAt(state->entries, 0);
  }
  // A push adds at the end of the display order.
  for (FavoriteEntry* entry : rebuilt)
    if (uiu_ListPush(state->entries, entry->number, 0, entry) != 1) fav_FreeEntry(entry);
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// Corrects the opener's selection after deletions and drops everything else. With position 3
// selected there and the favourite at 1 deleted, the opener is given 2.
std::int32_t fav_ManagerCancelHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const ControlRow* row, const void* extra) {
  if (!IsClick(message, wParam)) return RunDefault(context, message, wParam, lParam, row, extra);
  HWND page = PageOf(context);
  FavoritesState* state = StateOf(page);
  void* devmode = nullptr;
  void* printerData = nullptr;
  std::int32_t selected = 0;
  bool changed = false;
  std::int32_t position = 0;
  if (state && pg_GetCallSettings(context, &devmode, &printerData) && devmode &&
      ReadByte(devmode, printerData, kFidSelectedFavorite, &selected)) {
    // The entry list already lacks the deleted favourites but still has its old order, because
    // moves change the lines alone.
    const std::vector<DWORD> entries = EntryNumbers(state);
    position = SelectionAfterManagerCancel(selected, state->deleted, state->deletedCount, entries.data(),
                                           static_cast<std::int32_t>(entries.size()), &changed);
  }
  // Cancelling drops the dialog's copy of the settings; the deletions are
  // stored, so the opener's selection is moved past them there.
  SheetSession* own = page ? pg_GetPageData(page) : nullptr;
  // The opener's session is looked up before RunDefault, while this page and its link to the owner
  // can still be read.
  SheetSession* opener = own && own->owner ? pg_GetPageData(own->owner) : nullptr;
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  // Where no deletion touched the selection nothing is written, whatever was moved or imported.
  if (changed) {
    SheetSession* target = opener ? opener : own;
    if (target && itm_IsSettingsCopyValid(&target->current))
      WriteByte(target->current.devmode, target->current.printerData, kFidSelectedFavorite, position);
  }
  return result;
}
