// The save-favourite dialog: the name and comment fields with their checks,
// and OK, which saves the settings the dialog was opened with as a new user
// favourite (replacing a user favourite of the same name).
#include "tarnui/row_support.h"
#include "tarnui/save_favorite_dialog.h"

#include <span>
#include <string>
#include <vector>

#include "tarncore/typed_format.h"
#include "tarncst/cst_messages.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/resource.h"
#include "tarnplat/winuser.h"
#include "tarnui/edit_format.h"
#include "tarnui/favorites_state.h"
#include "tarnui/keyed_list.h"
#include "tarnui/push_buttons.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_text.h"

namespace tarnui {

namespace {

const PushButtonAction kOkAction{kActionOk, nullptr};
constexpr std::uint8_t kAlwaysEnabled = kRowAlwaysEnabled;

const ControlRow kSaveFavoriteRows[] = {
    {kIdcFavoriteName, 0, nullptr, kKindCombo, fav_SaveNameComboHandler, nullptr, kIdcFavoriteNameLabel, kNoControl,
     nullptr},
    {kIdcFavoriteComment, 0, nullptr, kKindEdit, fav_SaveCommentEditHandler, nullptr, kIdcFavoriteCommentLabel,
     kNoControl, nullptr},
    {kIdOk, 0, nullptr, kKindPushButton, fav_SaveFavoriteOkHandler, &kOkAction, kNoControl, kNoControl,
     &kAlwaysEnabled},
};

const HelpMapEntry kSaveFavoriteHelp[] = {{kIdcFavoriteName, 92010},    {kIdcFavoriteNameLabel, 92010},
                                          {kIdcFavoriteComment, 92020}, {kIdcFavoriteCommentLabel, 92020},
                                          {kIdOk, 1520},                {kIdCancel, 1530},
                                          {kIdDefaults, 1190},          {kIdHelp, 7777},
                                          {0, 0}};

const PageControls kSaveFavoriteControls{kSaveFavoriteRows, static_cast<std::int32_t>(std::size(kSaveFavoriteRows)),
                                         kSaveFavoriteHelpContext, kSaveFavoriteHelp, nullptr, 0};

// The length warning's arguments: shortest, longest in bytes, the longest
// again and the longest in double-byte characters.
constexpr int kShortestText = 1;

// A comment read from its field may be longer than the limit (a paste); it
// is read whole so that the check sees what the user typed.
std::u16string WindowText(HWND control) {
  if (!control) return {};
  const int length = GetWindowTextLengthW(control);
  std::u16string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, u'\0');
  const int got = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

HWND PageOf(CallContext* context) { return pg_GetCallWindow(context); }

FavoritesState* StateOf(HWND page) { return static_cast<FavoritesState*>(pg_GetPageFavoritesState(page)); }

bool IsNotify(UINT message, LPARAM lParam, UINT code) {
  return message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == code;
}

bool IsCommand(UINT message, WPARAM wParam, const ControlRow* row, UINT code) {
  return message == WM_COMMAND && row && static_cast<int>(LOWORD(wParam)) == row->controlId &&
         HIWORD(wParam) == code;
}

// The focus went to a Cancel button: leaving a field then checks nothing,
// so cancelling never stops at a warning about what is thrown away.
bool FocusOnCancel(HWND page) {
  HWND focus = GetFocus();
  return focus && (focus == GetDlgItem(page, kIdCancel) || focus == GetDlgItem(page, kIdFrameCancel));
}

std::u16string LoadText(UINT id) {
  WCHAR text[256] = {};
  const int n = LoadStringW(pg_GetResourceModule(), id, text, 256);
  return n > 0 ? std::u16string(text, static_cast<std::size_t>(n)) : std::u16string();
}

// A formatted warning with the shared caption; nothing when the text cannot
// be had.
void Warn(HWND page, UINT id, std::span<const tarncore::FormatArg> args) {
  WCHAR* text = nullptr;
  if (uiu_LoadFormattedString(page, &text, 0, id, args) && text)
    uiu_ShowResourceMessage(page, static_cast<int>(tarncst::kIdsConflictCaption), nullptr, MB_ICONWARNING | MB_OK,
                            kTextGiven, text);
  if (text) GlobalFree(text);
}

void WarnLength(HWND page, UINT label, int longestBytes) {
  const std::u16string name = LoadText(label);
  const tarncore::FormatArg args[] = {name, kShortestText, longestBytes, longestBytes, longestBytes / 2};
  Warn(page, kIdsRangeWarning, args);
}

// A warning opens a message box, and the focus moves that follow it make
// the other field check itself: one warning at a time.
thread_local int tWarning = 0;
struct WarningScope {
  WarningScope() { ++tWarning; }
  ~WarningScope() { --tWarning; }
  WarningScope(const WarningScope&) = delete;
  WarningScope& operator=(const WarningScope&) = delete;
};

// The name check of the dialog (an empty name passes until OK), and no
// preset's name.
bool NameAcceptable(const FavoritesState* state, const std::u16string& name) {
  return fav_CheckName(name.c_str(), true) && !fav_IsPresetName(state, name.c_str());
}

// Checks the name field when it is left; a refused name is reported and
// the field gets the last accepted one back, keeping the focus.
void LeaveName(HWND page, FavoritesState* state) {
  HWND combo = GetDlgItem(page, kIdcFavoriteName);
  const std::u16string name = WindowText(combo);
  if (NameAcceptable(state, name)) {
    lstrcpynW(state->saveName, name.c_str(), kSaveNameChars);
    return;
  }
  if (tWarning) return;
  WarningScope scope;
  if (fav_IsPresetName(state, name.c_str())) {
    const std::u16string term = LoadText(kIdsFavoriteTerm);
    const tarncore::FormatArg args[] = {term, name};
    Warn(page, kIdsFavoriteNameTaken, args);
  } else {
    WarnLength(page, kIdsFavoriteNameLabel, kFavoriteNameBytes);
  }
  SetWindowTextW(combo, state->saveName);
  SetFocus(combo);
}

void LeaveComment(HWND page, FavoritesState* state) {
  HWND edit = GetDlgItem(page, kIdcFavoriteComment);
  const std::u16string comment = WindowText(edit);
  if (fav_CheckComment(comment.c_str())) {
    lstrcpynW(state->comment, comment.c_str(), kFavoriteCommentChars);
    return;
  }
  if (tWarning) return;
  WarningScope scope;
  WarnLength(page, kIdsFavoriteCommentLabel, kFavoriteCommentBytes);
  SetWindowTextW(edit, state->comment);
  SetFocus(edit);
}

INT_PTR DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindModal, &handler, &slot)) return 0;
  pg_OverrideHandler(fav_SaveFavoriteOnInitDialog, 1, &handler, slot);
  return pg_Dispatch(page, message, wParam, lParam, kDialogSaveFavorite, kPageKindModal, handler);
}

}  // namespace

const WndInfo kSaveFavoriteEntry{kDialogSaveFavorite, &kSaveFavoriteControls, nullptr};
const PageTemplate kSaveFavoriteDialog{kIddSaveFavorite, fav_SaveFavoriteDialogProc, kDialogSaveFavorite, kNoControl,
                                       0, nullptr, 0};

}  // namespace tarnui

using namespace tarnui;

INT_PTR CALLBACK fav_SaveFavoriteDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return DialogProc(page, message, wParam, lParam);
}

INT_PTR fav_SaveFavoriteOnInitDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                                     DispatchFrame* frame) {
  const INT_PTR result = pg_OnInitModalDialog(page, message, wParam, lParam, pageClass, frame);
  const FavoritesState* state = StateOf(page);
  if (!state) return result;
  HWND combo = GetDlgItem(page, kIdcFavoriteName);
  for (std::int32_t i = 0; i < itm_ListCount(state->entries); ++i) {
    const auto* entry = static_cast<const FavoriteEntry*>(uiu_ListDataAt(state->entries, i));
    if (entry && entry->userFlag != 0)
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry->name));
  }
  SetWindowTextW(combo, state->saveName);
  SetDlgItemTextW(page, kIdcFavoriteComment, state->comment);
  return result;
}

int fav_IsPresetName(const void* favoritesState, LPCWSTR name) {
  const auto* state = static_cast<const FavoritesState*>(favoritesState);
  if (!state || !name) return 0;
  for (std::int32_t i = 0; i < itm_ListCount(state->entries); ++i) {
    const auto* entry = static_cast<const FavoriteEntry*>(uiu_ListDataAt(state->entries, i));
    if (entry && entry->userFlag == 0 && std::u16string_view(entry->name) == std::u16string_view(name)) return 1;
  }
  return 0;
}

std::int32_t fav_SaveNameComboHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const ControlRow* row, const void* extra) {
  (void)extra;
  HWND page = PageOf(context);
  FavoritesState* state = StateOf(page);
  if (!page || !state) return 0;
  HWND combo = GetDlgItem(page, kIdcFavoriteName);
  if (IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE))) {
    SendMessageW(combo, CB_LIMITTEXT, kFavoriteNameBytes, 0);
  } else if (IsNotify(message, lParam, static_cast<UINT>(PSN_KILLACTIVE))) {
    if (pg_GetCallBusy(context) == kActionCancel) SetFocus(GetDlgItem(page, kIdCancel));
  } else if (IsCommand(message, wParam, row, CBN_EDITCHANGE)) {
    // The limit counts characters; the store's counts ANSI bytes, where a
    // double-byte character takes two. The text is cut back, never inside
    // a character.
    std::u16string text = WindowText(combo);
    if (uiu_AnsiByteLength(text.c_str()) > kFavoriteNameBytes &&
        uiu_TruncateToAnsiBytes(kFavoriteNameBytes, text.data())) {
      text.resize(std::u16string(text.c_str()).size());
      SetWindowTextW(combo, text.c_str());
      const auto end = static_cast<WORD>(text.size());
      SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(end, end));
    }
  } else if (IsCommand(message, wParam, row, CBN_KILLFOCUS)) {
    if (!FocusOnCancel(page)) LeaveName(page, state);
  } else if (message == UIM_VALIDATE) {
    const std::u16string name = WindowText(combo);
    if (NameAcceptable(state, name)) {
      lstrcpynW(state->saveName, name.c_str(), kSaveNameChars);
      return 0;
    }
    // The comment field taking the focus makes the name report itself.
    SetFocus(GetDlgItem(page, kIdcFavoriteComment));
    return 1;
  }
  return 0;
}

std::int32_t fav_SaveCommentEditHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const ControlRow* row, const void* extra) {
  (void)extra;
  HWND page = PageOf(context);
  FavoritesState* state = StateOf(page);
  if (!page || !state) return 0;
  HWND edit = GetDlgItem(page, kIdcFavoriteComment);
  if (IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE))) {
    SendMessageW(edit, EM_LIMITTEXT, kFavoriteCommentBytes, 0);
  } else if (IsCommand(message, wParam, row, EN_CHANGE)) {
    // A change that makes the ANSI form too long is taken back whole.
    const std::u16string text = WindowText(edit);
    if (uiu_AnsiByteLength(text.c_str()) > kFavoriteCommentBytes) {
      SendMessageW(edit, EM_UNDO, 0, 0);
      SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
      SendMessageW(edit, EM_SETSEL, kFavoriteCommentBytes, kFavoriteCommentBytes);
    } else {
      SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
    }
  } else if (IsCommand(message, wParam, row, EN_KILLFOCUS)) {
    if (!FocusOnCancel(page)) LeaveComment(page, state);
  } else if (message == UIM_VALIDATE) {
    // A comment typed without leaving the field (OK by the keyboard) is
    // taken too; a refused one reports itself when the name field takes
    // the focus.
    const std::u16string comment = WindowText(edit);
    if (fav_CheckComment(comment.c_str())) {
      lstrcpynW(state->comment, comment.c_str(), kFavoriteCommentChars);
      return 0;
    }
    SetFocus(GetDlgItem(page, kIdcFavoriteName));
    return 1;
  }
  return 0;
}

std::int32_t fav_SaveFavoriteOkHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const ControlRow* row, const void* extra) {
  if (!(message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED))
    return RunDefault(context, message, wParam, lParam, row, extra);
  HWND page = PageOf(context);
  FavoritesState* state = StateOf(page);
  const SheetState* sheet = pg_GetSheetState(page);
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!state || !sheet || !pg_GetCallSettings(context, &devmode, &printerData)) return 1;
  const ControlRow* rows = pg_GetPageRows(page, kDialogSaveFavorite);
  const std::int32_t count = pg_GetPageRowCount(page, kDialogSaveFavorite);
  if (pg_CallRowHandlers(context, UIM_VALIDATE, 0, 0, rows, count, 0) != 0) return 1;

  HWND name = GetDlgItem(page, kIdcFavoriteName);
  switch (fav_SaveFavorite(sheet->printer, sheet->model, state, devmode, printerData)) {
    case SaveResult::kSaved:
      // OK's own action: the rows' last checks, then the dialog closes and
      // hands its settings (the new selection among them) back.
      return RunDefault(context, message, wParam, lParam, row, extra);
    case SaveResult::kNameInvalid: {
      WarningScope scope;
      WarnLength(page, kIdsFavoriteNameLabel, kFavoriteNameBytes);
      SetFocus(name);
      return 1;
    }
    case SaveResult::kListFull: {
      WarningScope scope;
      const std::u16string term = LoadText(kIdsFavoriteTerm);
      const tarncore::FormatArg args[] = {term, state->maxFavorites};
      Warn(page, kIdsFavoriteListFull, args);
      SetFocus(name);
      return 1;
    }
    case SaveResult::kPresetName:  // reported when the name was left
    case SaveResult::kStoreFailed:
      return 1;
  }
  return 1;
}
