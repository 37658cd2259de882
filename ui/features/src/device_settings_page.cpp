// The device settings page (template 501), its variant with an account
// dialog (template 3580) and that account settings dialog (3520): the job
// owner and accounting settings in their two parallel sets, and the buttons
// of the font substitution and custom paper dialogs.
#include <algorithm>
#include <iterator>
#include <string>

#include "custompaper_ids.h"
#include "devices_ids.h"
#include "page_support.h"
#include "page_set_ids.h"
#include "tarncore/fid.h"
#include "tarncore/typed_format.h"
#include "tarncore/utils.h"
#include "tarndevmode/devmode.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/form_db.h"
#include "tarnui/control_kit.h"
#include "tarnui/custom_papers.h"
#include "tarnui/device_pages.h"
#include "tarnui/edit_format.h"
#include "tarnui/font_dialogs.h"
#include "tarnui/item_store.h"
#include "tarnui/list_controls.h"
#include "tarnui/push_buttons.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"

namespace tarnui {
namespace {

bool IsNotify(UINT message, LPARAM lParam, UINT code) {
  return message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == code;
}
bool IsActivate(UINT message, LPARAM lParam) { return IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE)); }
bool IsActivateOrRefresh(UINT message, LPARAM lParam) { return message == UIM_REFRESH || IsActivate(message, lParam); }

using tarnui::RunDefault;

SheetState* SheetOf(const CallContext* context) { return pg_GetSheetState(pg_GetCallWindow(context)); }

// Only the value 1 grants the right. A permission that cannot be read counts as none, so in doubt
// controls are closed.
bool HasPermission(const CallContext* context) {
  std::int32_t permission = 0;
  return pg_GetCallPermission(context, &permission) && permission == 1;
}

// Without sheet state the answer is false, whichever flag is asked for.
bool SheetFlag(const CallContext* context, DWORD flag) {
  const SheetState* sheet = SheetOf(context);
  return sheet != nullptr && uiu_TestSheetFlag(sheet, flag);
}

// The setting is read twice: the first call tells its type, which the second needs to give the
// value as a number. The callers here leave the fallback at 0, so a setting that cannot be read
// acts as if it were 0.
std::int64_t Number(CallContext* context, std::uint16_t id, std::int64_t fallback = 0) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetCallSettings(context, &devmode, &printerData)) return fallback;
  tarncore::FidValueHolder holder;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk) return fallback;
  return static_cast<std::int64_t>(fid_GetValueOfType(devmode, printerData, id, type));
}

// A control the current template lacks is passed over. That is needed because the two tabs and the
// account dialog share handlers but not all controls.
void Show(HWND page, int id, std::int16_t state) {
  if (HWND control = GetDlgItem(page, id)) ctl_ShowByState(control, state);
}

// An id that is not among the row's items leaves the current item as it was.
void MakeActive(HWND page, const ControlRow* row, std::uint16_t id) {
  std::int32_t index = 0;
  if (ctl_FindRowItemIndex(row, id, &index)) itm_SetRowCurrentIndex(page, row, index);
}

// --- the two sets of account settings ------------------------------------------------------

struct AccountPair {
  std::int32_t controlId;
  // The setting edited in account mode 0 and its counterpart for mode 1, such as 5166 and 5167 for
  // the department.
  std::uint16_t modeZero, modeOne;
};
// Both prompt buttons name the same pair, because they are two choices of one setting. A control
// missing from this table gets only the default handling from dlg_AccountPairHandler.
constexpr AccountPair kAccountPairs[] = {
    {IDC_ACCT_PROMPT_ADMIN, 5164, 5165}, {IDC_ACCT_PROMPT_USER, 5164, 5165}, {IDC_ACCT_OWNER_SOURCE, 5127, 5178},
    {IDC_ACCT_DEPARTMENT, 5166, 5167},   {IDC_ACCT_FIRST_TEXT, 5179, 5180},  {IDC_ACCT_SECOND_TEXT, 5181, 5182},
    {IDC_ACCT_CHECK_A, 5168, 5169},      {IDC_ACCT_CHECK_B, 5170, 5171},     {IDC_ACCT_CHECK_C, 5172, 5173},
};

// Owner text choice: {mode, owner-source setting, its value, shown setting}.
struct OwnerChoice {
  // An entry applies when mode, source setting and source value all match; shown is then the
  // setting the edit works on.
  std::int64_t mode;
  std::uint16_t combo;
  std::int64_t value;
  std::uint16_t shown;
};
// Every source that sends a typed name (the job owner attribute takes the
// set's name for sources 1 and 4 to 7) shows it for typing: the name alone
// (7), or the name the printer sends with the user's or department's
// number after it (4, 6).
constexpr OwnerChoice kOwnerNameChoices[] = {
    {0, kFidOwnerSourceA, 0, kFidDefaultOwner}, {1, kFidOwnerSourceB, 0, kFidDefaultOwner},
    {0, kFidOwnerSourceA, 7, kFidOwnerNameA},   {1, kFidOwnerSourceB, 7, kFidOwnerNameB},
    {0, kFidOwnerSourceA, 4, kFidOwnerNameA},   {1, kFidOwnerSourceB, 4, kFidOwnerNameB},
    {0, kFidOwnerSourceA, 6, kFidOwnerNameA},   {1, kFidOwnerSourceB, 6, kFidOwnerNameB}};
// Only sources 0 and 7 have an owner text. With source 4 or 6 the lookup finds no entry here, so
// the text field is hidden while the name field stays.
constexpr OwnerChoice kOwnerTextChoices[] = {
    {0, kFidOwnerSourceA, 0, 5152}, {1, kFidOwnerSourceB, 0, 5148}, {0, kFidOwnerSourceA, 7, 5152}, {1, kFidOwnerSourceB, 7, 5148}};

// Every value other than 0 counts as mode 1, so the tables and tests below have just two modes to
// deal with.
std::int64_t AccountMode(CallContext* context) { return Number(context, kFidAccountMode) != 0 ? 1 : 0; }
std::uint16_t OwnerSource(CallContext* context) {
  return AccountMode(context) == 0 ? kFidOwnerSourceA : kFidOwnerSourceB;
}

// The setting an owner edit shows for the current source value.
std::uint16_t PickOwnerSetting(CallContext* context, const OwnerChoice* table, std::size_t count, bool* digits) {
  const std::int64_t mode = AccountMode(context);
  const std::uint16_t combo = OwnerSource(context);
  const std::int64_t value = Number(context, combo);
  // The flag is cleared before the first return, so the caller gets a defined value on every path.
  // A caller that does not need it passes null.
  if (digits) *digits = false;
  // Source 0 stands for the default owner and needs the sheet's flag. Without the flag nothing is
  // shown, even though the tables have entries for value 0.
  if (value == 0 && !SheetFlag(context, kSheetFlagDefaultOwner)) return kItemShowsNothing;
  // In mode 1 with source 7, for example, the text table gives 5148, and on a sheet with numeric
  // owners that becomes 5161.
  for (std::size_t i = 0; i < count; ++i) {
    if (table[i].mode != mode || table[i].combo != combo || table[i].value != value) continue;
    std::uint16_t shown = table[i].shown;
    // On such sheets 5148 is replaced by 5161 and 5152 by 5160, and digits reports that one of
    // these two is shown. The owner name settings pass through unchanged.
    if (SheetFlag(context, kSheetFlagNumericOwner)) {
      if (shown == 5148) shown = 5161;
      if (shown == 5152) shown = 5160;
      if (digits) *digits = shown == 5161 || shown == 5160;
    }
    return shown;
  }
  return kItemShowsNothing;
}

// The typed fields and the three checks are open in turn: with 0 the fields are enabled and the
// checks disabled, with any other value the reverse. The 0 branch leaves the second text alone,
// because SyncSecondText opens it only when the first text is filled.
void ApplyUserPromptState(HWND page, std::int64_t promptUser) {
  const int prompted[] = {IDC_ACCT_OWNER_SOURCE, IDC_ACCT_OWNER_NAME, IDC_ACCT_OWNER_TEXT, IDC_ACCT_DEPARTMENT,
                          IDC_ACCT_FIRST_TEXT};
  const int checks[] = {IDC_ACCT_CHECK_A, IDC_ACCT_CHECK_B, IDC_ACCT_CHECK_C};
  if (promptUser == 0) {
    for (int id : prompted) Show(page, id, kStateEnabled);
    for (int id : checks) Show(page, id, kStateDisabled);
  } else {
    for (int id : prompted) Show(page, id, kStateDisabled);
    Show(page, IDC_ACCT_SECOND_TEXT, kStateDisabled);
    for (int id : checks) Show(page, id, kStateEnabled);
  }
}

void SyncSecondText(CallContext* context, std::uint16_t first) {
  const HWND page = pg_GetCallWindow(context);
  // The length is taken from the edit and not from the setting, so this must run after the default
  // handling has put the text there.
  if (GetWindowTextLengthW(GetDlgItem(page, IDC_ACCT_FIRST_TEXT)) == 0) {
    void* devmode = nullptr;
    void* printerData = nullptr;
    const WCHAR* empty = u"";
    // A second text without a first is not kept. Each set clears its own: 5179 goes with 5181, and
    // 5180 with 5182.
    if (pg_GetCallSettings(context, &devmode, &printerData))
      fid_SetValueSized(first == 5179 ? 5181 : 5182, devmode, printerData, -1, 6, &empty);
    Show(page, IDC_ACCT_SECOND_TEXT, kStateDisabled);
  } else {
    Show(page, IDC_ACCT_SECOND_TEXT, kStateEnabled);
  }
}

// Gives the prompt setting of the set in use, 5164 in mode 0 and 5165 in mode 1.
std::int64_t PromptSwitch(CallContext* context) {
  return Number(context, AccountMode(context) == 0 ? 5164 : 5165);
}

}  // namespace
}  // namespace tarnui

using namespace tarnui;

// Writes the name of the logged-on user to out, cut to limit bytes. Returns 1 when out was filled
// and 0 for a null or empty buffer, a limit below 1 or a name that does not fit; out is then left
// untouched.
int dlg_GetDefaultOwnerName(int limit, const CharClassLists* lists, DWORD flags, WCHAR* out, std::size_t chars) {
  if (out == nullptr || chars == 0 || limit <= 0) return 0;
  WCHAR name[261] = {};
  DWORD capacity = static_cast<DWORD>(std::size(name));
  const CharClassLists none{};
  // The fallback name is used in three cases: the name cannot be read, it is empty, or it holds
  // characters that the lists and flags refuse. Null lists are replaced by empty ones.
  if (utl_GetUserName(name, &capacity) == nullptr || name[0] == 0 ||
      !uiu_ValidateTextChars(name, lists ? *lists : none, flags, 0)) {
    lstrcpynW(name, kUnknownOwner, static_cast<int>(std::size(name)));
  }
  // The limit counts ANSI bytes, not characters. In a double-byte code page 20 such characters
  // take 40 bytes, so a limit of 32 leaves 16 of them.
  uiu_TruncateToAnsiBytes(limit, name);
  // The closing zero is counted too: a name of 10 characters needs room for 11. A buffer that is
  // too small gets no name at all, not a cut one.
  if (std::char_traits<char16_t>::length(name) + 1 > chars) return 0;
  lstrcpynW(out, name, static_cast<int>(chars));
  return 1;
}

// Lets one control serve both sets of account settings. On activation and refresh the setting of
// the current mode is made the row's item before the default handling; the states that depend on
// permission and on the first text are set after it, so that they stand.
std::int32_t dlg_AccountPairHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const ControlRow* row, const void* extra) {
  const HWND page = pg_GetCallWindow(context);
  const std::int64_t mode = AccountMode(context);
  std::uint16_t chosen = 0;
  // A control that is not in the table leaves chosen at 0, which switches off everything here but
  // the default handling.
  for (const AccountPair& pair : kAccountPairs)
    if (pair.controlId == row->controlId) chosen = mode == 0 ? pair.modeZero : pair.modeOne;
  const bool show = IsActivateOrRefresh(message, lParam);
  if (show && chosen != 0) MakeActive(page, row, chosen);
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  if (!show || chosen == 0) return result;
  // Without permission there are two cases. On a sheet with the account dialog, the prompt row in
  // mode 1 opens and closes the other fields by its value. On a sheet without it, the mode 0
  // fields are disabled together with their labels. Mode 0 in the dialog is left to
  // dlg_AccountDialogPageHandler.
  if (!HasPermission(context)) {
    if (SheetFlag(context, kSheetFlagAccountDialog)) {
      if (chosen == 5165) ApplyUserPromptState(page, Number(context, 5165));
    } else if (mode == 0) {
      Show(page, row->controlId, kStateDisabled);
      if (row->labelId != kNoControl) Show(page, row->labelId, kStateDisabled);
    }
  }
  // The first text decides whether the second can be used, so its row brings the second up to date
  // once its own text is in place.
  if (chosen == 5179 || chosen == 5180) SyncSecondText(context, chosen);
  return result;
}

// Chooses which owner text setting the edit works on, and hides the field and its label when the
// current source has none.
std::int32_t dlg_OwnerTextEditHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const ControlRow* row, const void* extra) {
  const HWND page = pg_GetCallWindow(context);
  if (!IsActivateOrRefresh(message, lParam)) return RunDefault(context, message, wParam, lParam, row, extra);
  bool digits = false;
  const std::uint16_t shown = PickOwnerSetting(context, kOwnerTextChoices, std::size(kOwnerTextChoices), &digits);
  HWND edit = GetDlgItem(page, row->controlId);
  // ES_NUMBER is added to the present style, so the other styles stay. It makes the edit accept
  // only digits as they are typed.
  if (IsActivate(message, lParam) && digits && edit)
    SetWindowLongPtrW(edit, GWL_STYLE, GetWindowLongPtrW(edit, GWL_STYLE) | ES_NUMBER);
  MakeActive(page, row, shown);
  // Another owner source makes the text typed for the old one meaningless.
  if (message == UIM_REFRESH && shown != kItemShowsNothing && pg_IsIdChanged(context, OwnerSource(context))) {
    if (ValueRecord* record = itm_GetRowCurrentValue(page, row)) {
      const WCHAR* empty = u"";
      std::uint16_t* changed = nullptr;
      // The empty text goes through the change path and not straight into the setting. The list of
      // changed ids that may come back is released here.
      itm_ChangeValue(context, row, record, 6, &empty, &changed);
      GlobalFree(changed);
    }
  }
  std::int32_t low = 0, high = 0;
  // Only an upper end above 0 is passed on, because EM_LIMITTEXT takes 0 as a request for the
  // largest limit and not for an empty field.
  if (edit && itm_GetRowRange(context, row, &low, &high) && high > 0) SendMessageW(edit, EM_LIMITTEXT, high, 0);
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  // Field and label get the same state, so a hidden field does not leave its label behind.
  const std::int16_t partnerState = shown == kItemShowsNothing ? kStateHidden : kStateEnabled;
  Show(page, row->controlId, partnerState);
  if (row->labelId != kNoControl) Show(page, row->labelId, partnerState);
  // Without permission the mode 0 texts can only be read. The mode 1 text 5148 and its numeric
  // partner 5161 stay open; they are also among the settings dlg_AccountDefaultsHandler lets such
  // a user restore.
  if (!HasPermission(context) && shown != kItemShowsNothing && shown != 5148 && shown != 5161 && shown != 5209) {
    Show(page, row->controlId, kStateDisabled);
    if (row->labelId != kNoControl) Show(page, row->labelId, kStateDisabled);
  }
  return result;
}

// Asks whether the typed text may be cut to limit bytes. The answer is 3 when the cut text was
// stored, 0 when the user cancelled and the previous owner source was put back, and 1 in the
// remaining cases, such as an empty field or a question that could not be loaded. The caller goes
// on only with 3.
int dlg_ConfirmTruncateText(CallContext* context, std::uint16_t setting, int limit, const ControlRow* row) {
  const HWND page = pg_GetCallWindow(context);
  WCHAR text[129] = {};
  GetDlgItemTextW(page, row->controlId, text, static_cast<int>(std::size(text)));
  if (text[0] == 0) return 1;
  WCHAR* question = nullptr;
  const tarncore::FormatArg args[] = {static_cast<const char16_t*>(text)};
  if (!uiu_LoadFormattedString(page, &question, 0x400, kIdsConfirmTruncate, args) || question == nullptr) return 1;
  const int answer = uiu_ShowResourceMessage(page, static_cast<int>(kIdsAccountCaption), nullptr,
                                             MB_ICONINFORMATION | MB_OKCANCEL, kTextGiven, question);
  // The question text was allocated for this call and is released as soon as the box is closed,
  // ahead of all the returns below.
  GlobalFree(question);
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetCallSettings(context, &devmode, &printerData)) return 1;
  SheetState* sheet = SheetOf(context);
  if (answer == IDOK) {
    // The cut is made in the local copy, which is then stored. The edit itself still holds the
    // long text until the caller goes on to the default handling.
    uiu_TruncateToAnsiBytes(limit, text);
    const WCHAR* cut = text;
    return fid_SetValueSized(setting, devmode, printerData, -1, 6, &cut) ? 3 : 1;
  }
  if (answer == IDCANCEL && sheet != nullptr) {
    // The previous owner source comes back, and with it the text.
    const std::uint16_t previous = pg_GetSavedItemValue(sheet);
    const std::uint16_t source = OwnerSource(context);
    tarncore::FidValueHolder holder;
    std::uint16_t type = 0;
    std::int32_t size = 0;
    // The source is read only for its type, which the write needs.
    if (fid_GetValue(source, devmode, printerData, &type, &size, &holder) == tarndm::kDmaOk)
      fid_SetValueTypedV(devmode, printerData, source, type, previous);
    itm_RefreshPage(context, pg_GetChangedIds(context));
    // The refresh can reach dlg_OwnerNameEditHandler, which saves a source of its own, so the
    // previous one is put back once the refresh is over.
    pg_SetSavedItemValue(sheet, previous);
    return 0;
  }
  return 1;
}

// Works on the owner name in a fixed order: refuse to let the user go without a needed name,
// choose the setting for the current source, check the length, run the default handling, and set
// the field's state last. A refusal returns before the default handling.
std::int32_t dlg_OwnerNameEditHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const ControlRow* row, const void* extra) {
  const HWND page = pg_GetCallWindow(context);
  SheetState* sheet = SheetOf(context);
  // This test applies whatever the owner source is, when the sheet has the account dialog and the
  // prompt is off. It looks at the length alone, so a name made of blanks is left to the next
  // check.
  if (message == UIM_VALIDATE && SheetFlag(context, kSheetFlagAccountDialog) && PromptSwitch(context) == 0 &&
      GetWindowTextLengthW(GetDlgItem(page, row->controlId)) == 0) {
    uiu_ShowResourceMessage(page, static_cast<int>(kIdsAccountCaption), nullptr, MB_ICONWARNING | MB_OK,
                            static_cast<int>(kIdsOwnerRequired), nullptr);
    return 1;  // the page stays
  }
  // A typed source with nothing typed would send every job without an
  // owner: the page (or the dialog) stays until a name is typed or another
  // source chosen.
  // (The dialog's OK asks its rows; the page's rows are asked as it is
  // left, unless the owner fields live in the dialog.)
  if (message == UIM_VALIDATE || (IsNotify(message, lParam, static_cast<UINT>(PSN_KILLACTIVE)) &&
                                  !SheetFlag(context, kSheetFlagAccountDialog))) {
    const std::uint16_t active = itm_GetRowActiveItem(page, row);
    HWND edit = GetDlgItem(page, row->controlId);
    WCHAR typed[261] = {};
    if (edit) GetWindowTextW(edit, typed, static_cast<int>(std::size(typed)));
    // Plain and ideographic spaces (U+3000) both count as blank. all_of is true for an empty
    // range, so an empty field counts as blank as well.
    const bool blank = std::all_of(typed, typed + std::char_traits<char16_t>::length(typed),
                                   [](WCHAR c) { return c == u' ' || c == u'\u3000'; });
    // The field must also be enabled, or the user would be held on the page by a field he cannot
    // type in.
    if ((active == kFidOwnerNameA || active == kFidOwnerNameB) && edit && IsWindowEnabled(edit) && blank) {
      uiu_ShowResourceMessage(page, static_cast<int>(kIdsAccountCaption), nullptr, MB_ICONWARNING | MB_OK,
                              static_cast<int>(kIdsOwnerNotTyped), nullptr);
      SetFocus(edit);
      return 1;
    }
  }
  const std::int64_t source = Number(context, OwnerSource(context));
  // The source in force on activation is remembered, so dlg_ConfirmTruncateText has one to go back
  // to if the user later picks a source with less room and then cancels.
  if (IsActivate(message, lParam) && sheet) pg_SetSavedItemValue(sheet, static_cast<std::uint16_t>(source));
  const bool show = IsActivateOrRefresh(message, lParam);
  std::uint16_t shown = kItemShowsNothing;
  if (show) {
    // The name typed for the source shown so far; sources 4 and 6 send it
    // with a suffix, so it must fit in fewer bytes.
    const std::uint16_t previous = itm_GetRowActiveItem(page, row);
    shown = PickOwnerSetting(context, kOwnerNameChoices, std::size(kOwnerNameChoices), nullptr);
    // From here on the row's active item is the new one, which is why the previous one is read
    // above.
    MakeActive(page, row, shown);
    std::int32_t low = 0, high = 0;
    // A range that cannot be read, or that has no positive end, is replaced by kOwnerNameBytes.
    // With an upper end of 32, sources 4 and 6 leave 32 less kOwnerSuffixBytes for the name.
    int limit = itm_GetRowRange(context, row, &low, &high) && high > 0 ? high : kOwnerNameBytes;
    if (source == 4 || source == 6) limit -= kOwnerSuffixBytes;
    WCHAR text[260] = {};
    GetDlgItemTextW(page, row->controlId, text, static_cast<int>(std::size(text)));
    const auto typedName = [](std::uint16_t id) { return id == kFidOwnerNameA || id == kFidOwnerNameB; };
    // The text to measure belongs to the new setting if that is a typed name, otherwise to the
    // previous one. If neither is, typed is 0 and no length is checked.
    const std::uint16_t typed = typedName(shown) ? shown : typedName(previous) ? previous : 0;
    // The default handling has not run yet, so the edit still holds the text from before the
    // change of source.
    if (limit > 0 && typed != 0 && uiu_AnsiByteLength(text) > limit) {
      const int answer = dlg_ConfirmTruncateText(context, typed, limit, row);
      // Any answer but 3 ends the call before the default handling. After a cancel the page has
      // already been refreshed for the restored source, and going on would work with the choice
      // that was just undone.
      if (answer != 3) return answer;
    }
    // The source is saved only once the length is settled. Saved before the question, it would
    // make a cancel bring back the very source the user had just turned down.
    if (sheet) pg_SetSavedItemValue(sheet, static_cast<std::uint16_t>(Number(context, OwnerSource(context))));
    // The control counts characters while the limit is in bytes, so this stops typing at the right
    // place only for single-byte text. The byte count above remains the real test.
    if (limit > 0) SendDlgItemMessageW(page, row->controlId, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
  }
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  if (!show) return result;
  HWND edit = GetDlgItem(page, row->controlId);
  // For the default owner the user's name is worked out now and written over the text from the
  // default handling, so this has to come after it.
  if (shown == kFidDefaultOwner) {
    WCHAR name[261] = {};
    if (dlg_GetDefaultOwnerName(kOwnerNameBytes, nullptr, 0, name, std::size(name))) SetWindowTextW(edit, name);
  }
  // A prompt value of 1 and switched-off accounting each disable the field. If there is nothing to
  // show, hiding wins over both.
  const bool enabled = PromptSwitch(context) != 1 && Number(context, kFidAccountEnabled) != 0;
  const std::int16_t state = shown == kItemShowsNothing ? kStateHidden : enabled ? kStateEnabled : kStateDisabled;
  Show(page, row->controlId, state);
  // The field never stands without its label.
  if (row->labelId != kNoControl) Show(page, row->labelId, state);
  // This is sent on every activation and refresh, with the outcome of the comparison as its value,
  // so the field becomes writable again when another source follows the default owner.
  if (edit) SendMessageW(edit, EM_SETREADONLY, shown == kFidDefaultOwner, 0);
  // This comes after the general state and can only close the field further: without permission
  // the mode 0 name may be read but not changed.
  if (AccountMode(context) == 0 && !HasPermission(context) && shown != kItemShowsNothing) {
    Show(page, row->controlId, kStateDisabled);
    if (row->labelId != kNoControl) Show(page, row->labelId, kStateDisabled);
  }
  return result;
}

// With permission the button's own defaults action does the work. Without it, a command restores a
// short list of settings here and other messages are ignored.
std::int32_t dlg_AccountDefaultsHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const ControlRow* row, const void* extra) {
  if (HasPermission(context)) return RunDefault(context, message, wParam, lParam, row, extra);
  if (message != WM_COMMAND) return 0;
  // Without the right to change the printer's settings the user restores
  // only what belongs to the user.
  void* devmode = nullptr;
  void* printerData = nullptr;
  SheetState* sheet = SheetOf(context);
  if (sheet == nullptr || !pg_GetCallSettings(context, &devmode, &printerData)) return 1;
  // 5178 is the mode 1 owner source, followed by its name and its text settings; the mode 0
  // settings are left out. The first one that cannot be restored ends the handler with 1, so the
  // change result is set only after the whole list went through.
  for (std::uint16_t id : {std::uint16_t{5178}, kFidOwnerNameB, std::uint16_t{5148}, std::uint16_t{5161},
                           std::uint16_t{5209}}) {
    if (!dm_ApplyDefaultValue(sheet->model, devmode, id, printerData)) return 1;
  }
  pg_SetChangeResult(context, 1, nullptr, row);
  SetFocus(GetDlgItem(pg_GetCallWindow(context), row->controlId));
  return 0;
}

// The default handling comes first, because the state set here has to be the one that stands.
std::int32_t dlg_AccountButtonHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const ControlRow* row, const void* extra) {
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  if (IsActivateOrRefresh(message, lParam)) {
    const SheetState* sheet = SheetOf(context);
    const bool com = sheet != nullptr && sheet->comComponentAvailable != 0;
    // Accounting must be on, and 5186 must be 0 where comComponentAvailable is set. With the
    // component there, 5186 at 1 disables the button; without it the same stored value is ignored
    // and the button stays enabled.
    const bool on = Number(context, kFidAccountEnabled) != 0 && (!com || Number(context, 5186) == 0);
    Show(pg_GetCallWindow(context), row->controlId, on ? kStateEnabled : kStateDisabled);
  }
  return result;
}

// Belongs to the dialog as a whole: its row has no control and no settings, so it acts on the
// other controls directly.
std::int32_t dlg_AccountDialogPageHandler(CallContext* context, UINT message, WPARAM, LPARAM lParam,
                                          const ControlRow*, const void*) {
  const HWND page = pg_GetCallWindow(context);
  if (IsActivate(message, lParam) && AccountMode(context) == 0 && !HasPermission(context)) {
    // In mode 0 without permission the dialog is there for reading only, so OK and the defaults
    // button are disabled along with the fields.
    for (int id : {IDC_ACCT_OWNER_SOURCE, IDC_ACCT_OWNER_NAME, IDC_ACCT_OWNER_TEXT, IDC_ACCT_DEPARTMENT,
                   IDC_ACCT_FIRST_TEXT, IDC_ACCT_SECOND_TEXT, IDC_ACCT_CHECK_A, IDC_ACCT_CHECK_B, IDC_ACCT_CHECK_C,
                   IDC_ACCT_PROMPT_ADMIN, IDC_ACCT_PROMPT_USER, IDC_ACCT_DEFAULTS, IDC_ACCT_OK})
      Show(page, id, kStateDisabled);
  }
  if (IsActivateOrRefresh(message, lParam)) {
    if (SheetFlag(context, kFeatureNoAccountTexts)) {
      for (int id : {IDC_ACCT_TEXTS_GROUP, IDC_ACCT_FIRST_TEXT, IDC_ACCT_SECOND_TEXT}) Show(page, id, kStateHidden);
      // The settings are hidden as well as the controls, so the stored item states agree with what
      // is on the screen. The range covers the first and second texts of both sets.
      for (std::uint16_t id = 5179; id <= 5182; ++id) itm_SetItemState(page, id, kStateHidden);
    }
    if (SheetFlag(context, kFeatureNoDepartment)) Show(page, IDC_ACCT_DEPARTMENT, kStateHidden);
  }
  return 0;
}

// Ties the check box to the model's form database, on activation and on each refresh.
std::int32_t dlg_FormDbItemHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const ControlRow* row, const void* extra) {
  if (!IsActivateOrRefresh(message, lParam)) return RunDefault(context, message, wParam, lParam, row, extra);
  const HWND page = pg_GetCallWindow(context);
  const DddContext* model = pg_GetCallModel(context);
  // A call without a model counts as having no form database.
  const bool present = model != nullptr && cfg_FormDbPresent(model->formDb);
  const std::uint16_t id = itm_GetRowActiveItem(page, row);
  // The item gets its state before the default handling runs, so that handling already works with
  // it.
  if (id != 0) itm_SetItemState(page, id, present ? kStateEnabled : kStateHidden);
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  // Without a form database the switch has nothing to switch.
  if (!present) Show(page, row->controlId, kStateHidden);
  return result;
}

// --- tables -----------------------------------------------------------------------------------

namespace tarnui {
namespace {

// Rows take their flags by address, so each flag value needs an object of its own that lives as
// long as the tables.
constexpr std::uint8_t kLabelByStateFlag = kRowLabelByState;
constexpr std::uint8_t kAlwaysEnabledFlag = kRowAlwaysEnabled;

constexpr ControlItem kAccountEnabledItems[] = {{kFidAccountEnabled, 3}};
constexpr ControlItem kAccountModeItems[] = {{kFidAccountMode, 3}};
// Where a row serves both sets, its table lists the settings of both. The handlers look the chosen
// id up here, so a setting missing from the table could not become current.
constexpr ControlItem kOwnerSourceItems[] = {{kFidOwnerSourceA, 3}, {kFidOwnerSourceB, 3}};
constexpr ControlItem kOwnerNameItems[] = {{kFidDefaultOwner, 3}, {kFidOwnerNameA, 3}, {kFidOwnerNameB, 3},
                                           {kItemShowsNothing, 3}};
constexpr ControlItem kOwnerTextItems[] = {{5148, 3}, {5152, 3}, {5161, 3}, {5160, 3},
                                           {5209, 3}, {5208, 3}, {kItemShowsNothing, 3}};
constexpr ControlItem kOwnerTextDialogItems[] = {{5148, 3}, {5152, 3}, {5161, 3}, {5160, 3}, {kItemShowsNothing, 3}};
constexpr ControlItem kSpoolItems[] = {{5138, 3}};
constexpr ControlItem kSpecialItems[] = {{5153, 3}};
constexpr ControlItem kPassItems[] = {{5202, 3}};
constexpr ControlItem kFormDbItems[] = {{5201, 3}};
constexpr ControlItem kCheck5200Items[] = {{5200, 3}};
constexpr ControlItem kCom5186Items[] = {{5186, 3}};
constexpr ControlItem kPromptItems[] = {{5164, 3}, {5165, 3}};
constexpr ControlItem kDepartmentItems[] = {{5166, 3}, {5167, 3}};
constexpr ControlItem kFirstTextItems[] = {{5179, 3}, {5180, 3}};
constexpr ControlItem kSecondTextItems[] = {{5181, 3}, {5182, 3}};
constexpr ControlItem kCheckAItems[] = {{5168, 3}, {5169, 3}};
constexpr ControlItem kCheckBItems[] = {{5170, 3}, {5171, 3}};
constexpr ControlItem kCheckCItems[] = {{5172, 3}, {5173, 3}};

constexpr ListFormat kCombo = {kListModeOptions, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};
// This one format serves the owner name, the owner text, the department and the two account texts,
// so a change here reaches all of them.
constexpr EditFormat kOwnerEdit = {kEditText | kEditLenient, 32, nullptr, nullptr, kCheckAtKillFocus, nullptr};
constexpr const EditFormat* kOwnerEditFormats[] = {&kOwnerEdit};

constexpr PageTemplate kCustomPaperDialogTemplate{IDD_CUSTOM_PAPER, cpap_CustomPaperDialogProc, kDialogCustomPaper,
                                                  kNoControl, 0, nullptr, 0};
// The dialog class must be the same as in kAccountSettingsEntry, which supplies the rows, and in
// dlg_AccountSettingsDialogProc.
constexpr PageTemplate kAccountDialogTemplate{IDD_ACCOUNT_SETTINGS, dlg_AccountSettingsDialogProc,
                                              kDialogAccountSettings, kNoControl, 0, nullptr, 0};
constexpr ModalDialogTarget kOpenFontSub = {&kFontSubstitutionDialog, 0, 0};
constexpr ModalDialogTarget kOpenCustomPaper = {&kCustomPaperDialogTemplate, 0, 0};
constexpr ModalDialogTarget kOpenAccount = {&kAccountDialogTemplate, 0, 0};
// The action kind decides what the second member points to: opening a modal dialog needs a target,
// while the defaults and OK actions need none.
constexpr PushButtonAction kFontSubAction = {kActionModalDialog, &kOpenFontSub};
constexpr PushButtonAction kCustomPaperAction = {kActionModalDialog, &kOpenCustomPaper};
constexpr PushButtonAction kAccountAction = {kActionModalDialog, &kOpenAccount};
constexpr PushButtonAction kDefaultsAction = {kActionDefaults, nullptr};
constexpr PushButtonAction kOkAction = {kActionOk, nullptr};

// The item count is taken with std::size, so the macro must be given the array itself; a pointer
// would not compile.
#define ROW(id, items, kind, handler, extra, label, key, flags) \
  {id, static_cast<std::int32_t>(std::size(items)), items, kind, handler, extra, label, key, flags}
// A button edits no setting, so its row has an empty item list and no label.
#define BUTTON(id, handler, extra, flags) {id, 0, nullptr, kKindPushButton, handler, extra, kNoControl, kNoControl, flags}

// A check box carries its own text, so it is named as its own label. The owner fields are on this
// page itself, while kAccountsRows has a button that opens them in a dialog.
constexpr ControlRow kSettingsRows[] = {
    ROW(IDC_ACCT_ENABLED, kAccountEnabledItems, kKindCheckBox, nullptr, nullptr, IDC_ACCT_ENABLED, 9278, nullptr),
    ROW(IDC_ACCT_MODE, kAccountModeItems, kKindCombo, nullptr, &kCombo, IDC_ACCT_MODE_LABEL, 9300, nullptr),
    ROW(IDC_ACCT_OWNER_SOURCE, kOwnerSourceItems, kKindCombo, dlg_AccountPairHandler, &kCombo,
        IDC_ACCT_OWNER_SOURCE_LABEL, 9060, &kLabelByStateFlag),
    ROW(IDC_ACCT_OWNER_NAME, kOwnerNameItems, kKindEdit, dlg_OwnerNameEditHandler, kOwnerEditFormats,
        IDC_ACCT_OWNER_NAME_LABEL, 9061, &kLabelByStateFlag),
    BUTTON(IDC_DEVSET_FONTS, nullptr, &kFontSubAction, &kAlwaysEnabledFlag),
    BUTTON(IDC_DEVSET_CUSTOM_PAPER, nullptr, &kCustomPaperAction, &kAlwaysEnabledFlag),
    ROW(IDC_ACCT_OWNER_TEXT, kOwnerTextItems, kKindEdit, dlg_OwnerTextEditHandler, kOwnerEditFormats,
        IDC_ACCT_OWNER_TEXT_LABEL, 9062, &kLabelByStateFlag),
    BUTTON(kIdDefaults, dlg_AccountDefaultsHandler, &kDefaultsAction, &kAlwaysEnabledFlag),
    ROW(IDC_DEVSET_SPOOL, kSpoolItems, kKindCombo, nullptr, &kCombo, IDC_DEVSET_SPOOL_LABEL, 9063, nullptr),
    ROW(IDC_DEVSET_SPECIAL, kSpecialItems, kKindCheckBox, nullptr, nullptr, IDC_DEVSET_SPECIAL, 9064, nullptr),
    ROW(IDC_DEVSET_PASS, kPassItems, kKindCombo, nullptr, &kCombo, IDC_DEVSET_PASS_LABEL, 9275, nullptr),
    ROW(IDC_DEVSET_FORM_DB, kFormDbItems, kKindCheckBox, dlg_FormDbItemHandler, nullptr, IDC_DEVSET_FORM_DB, 9276,
        nullptr),
    ROW(IDC_DEVSET_5200, kCheck5200Items, kKindCheckBox, nullptr, nullptr, IDC_DEVSET_5200, 9277, nullptr),
};

// Many of these rows repeat those of kSettingsRows, with the same items, handlers and keys, so a
// change to a shared row belongs in both tables.
constexpr ControlRow kAccountsRows[] = {
    ROW(IDC_ACCT_ENABLED, kAccountEnabledItems, kKindCheckBox, nullptr, nullptr, IDC_ACCT_ENABLED, 9278, nullptr),
    ROW(IDC_DEVSET_COM, kCom5186Items, kKindCheckBox, nullptr, nullptr, IDC_DEVSET_COM, 9262, nullptr),
    ROW(IDC_ACCT_MODE, kAccountModeItems, kKindCombo, nullptr, &kCombo, IDC_ACCT_MODE_LABEL, 9300, nullptr),
    BUTTON(IDC_DEVSET_ACCOUNT_BUTTON, dlg_AccountButtonHandler, &kAccountAction, &kLabelByStateFlag),
    BUTTON(IDC_DEVSET_FONTS, nullptr, &kFontSubAction, &kAlwaysEnabledFlag),
    BUTTON(IDC_DEVSET_CUSTOM_PAPER, nullptr, &kCustomPaperAction, &kAlwaysEnabledFlag),
    BUTTON(kIdDefaults, dlg_AccountDefaultsHandler, &kDefaultsAction, &kAlwaysEnabledFlag),
    ROW(IDC_DEVSET_SPOOL, kSpoolItems, kKindCombo, nullptr, &kCombo, IDC_DEVSET_SPOOL_LABEL, 9063, nullptr),
    ROW(IDC_DEVSET_SPECIAL, kSpecialItems, kKindCheckBox, nullptr, nullptr, IDC_DEVSET_SPECIAL, 9064, nullptr),
    ROW(IDC_DEVSET_PASS, kPassItems, kKindCombo, nullptr, &kCombo, IDC_DEVSET_PASS_LABEL, 9275, nullptr),
    ROW(IDC_DEVSET_FORM_DB, kFormDbItems, kKindCheckBox, dlg_FormDbItemHandler, nullptr, IDC_DEVSET_FORM_DB, 9276,
        nullptr),
    ROW(IDC_DEVSET_5200, kCheck5200Items, kKindCheckBox, nullptr, nullptr, IDC_DEVSET_5200, 9277, nullptr),
};

// Both prompt rows cover the same two settings and share a handler. The last row has no control;
// it is there so that dlg_AccountDialogPageHandler takes part in the dialog's messages.
constexpr ControlRow kAccountDialogRows[] = {
    ROW(IDC_ACCT_PROMPT_ADMIN, kPromptItems, kKindRadio, dlg_AccountPairHandler, nullptr, kNoControl, 9301,
        &kLabelByStateFlag),
    ROW(IDC_ACCT_OWNER_SOURCE, kOwnerSourceItems, kKindCombo, dlg_AccountPairHandler, &kCombo,
        IDC_ACCT_OWNER_SOURCE_LABEL, 9302, &kLabelByStateFlag),
    ROW(IDC_ACCT_OWNER_NAME, kOwnerNameItems, kKindEdit, dlg_OwnerNameEditHandler, kOwnerEditFormats,
        IDC_ACCT_OWNER_NAME_LABEL, 9303, &kLabelByStateFlag),
    ROW(IDC_ACCT_OWNER_TEXT, kOwnerTextDialogItems, kKindEdit, dlg_OwnerTextEditHandler, kOwnerEditFormats,
        IDC_ACCT_OWNER_TEXT_LABEL, 9304, &kLabelByStateFlag),
    ROW(IDC_ACCT_DEPARTMENT, kDepartmentItems, kKindEdit, dlg_AccountPairHandler, kOwnerEditFormats,
        IDC_ACCT_DEPARTMENT_LABEL, 9305, &kLabelByStateFlag),
    ROW(IDC_ACCT_FIRST_TEXT, kFirstTextItems, kKindEdit, dlg_AccountPairHandler, kOwnerEditFormats,
        IDC_ACCT_FIRST_TEXT_LABEL, 9252, &kLabelByStateFlag),
    ROW(IDC_ACCT_SECOND_TEXT, kSecondTextItems, kKindEdit, dlg_AccountPairHandler, kOwnerEditFormats,
        IDC_ACCT_SECOND_TEXT_LABEL, 9253, &kLabelByStateFlag),
    ROW(IDC_ACCT_PROMPT_USER, kPromptItems, kKindRadio, dlg_AccountPairHandler, nullptr, kNoControl, 9306,
        &kLabelByStateFlag),
    ROW(IDC_ACCT_CHECK_A, kCheckAItems, kKindCheckBox, dlg_AccountPairHandler, nullptr, IDC_ACCT_CHECK_A, 9307,
        &kLabelByStateFlag),
    ROW(IDC_ACCT_CHECK_B, kCheckBItems, kKindCheckBox, dlg_AccountPairHandler, nullptr, IDC_ACCT_CHECK_B, 9308,
        &kLabelByStateFlag),
    ROW(IDC_ACCT_CHECK_C, kCheckCItems, kKindCheckBox, dlg_AccountPairHandler, nullptr, IDC_ACCT_CHECK_C, 9309,
        &kLabelByStateFlag),
    BUTTON(IDC_ACCT_OK, nullptr, &kOkAction, &kLabelByStateFlag),
    BUTTON(IDC_ACCT_DEFAULTS, nullptr, &kDefaultsAction, &kLabelByStateFlag),
    {kNoControl, 0, nullptr, kKindNone, dlg_AccountDialogPageHandler, nullptr, kNoControl, kNoControl, nullptr},
};

#undef ROW
#undef BUTTON

// Both tabs use this map, so it also names controls that only one of them has rows for, such as
// the account button. The zero pair marks the end, as no count is passed along.
constexpr HelpMapEntry kSettingsHelp[] = {
    {IDC_ACCT_OWNER_SOURCE_LABEL, 40070}, {IDC_ACCT_OWNER_SOURCE, 40070}, {IDC_ACCT_OWNER_NAME_LABEL, 40080},
    {IDC_ACCT_OWNER_NAME, 40080},         {IDC_ACCT_OWNER_TEXT_LABEL, 40090}, {IDC_ACCT_OWNER_TEXT, 40090},
    {IDC_DEVSET_SPOOL_LABEL, 40100},      {IDC_DEVSET_SPOOL, 40100},        {IDC_DEVSET_SPECIAL, 40110},
    {IDC_DEVSET_FONTS, 4030},             {IDC_DEVSET_CUSTOM_PAPER, 4040},  {kIdDefaults, 1190},
    {IDC_ACCT_MODE_LABEL, 42420},         {IDC_ACCT_MODE, 42420},           {IDC_DEVSET_PASS_LABEL, 42440},
    {IDC_DEVSET_PASS, 42440},             {IDC_DEVSET_FORM_DB, 42450},      {IDC_DEVSET_5200, 42460},
    {IDC_ACCT_ENABLED, 42470},            {IDC_DEVSET_ACCOUNT_BUTTON, 42410}, {IDC_DEVSET_COM, 42430},
    {0, 0}};

constexpr PageControls kSettingsControls = {kSettingsRows, static_cast<std::int32_t>(std::size(kSettingsRows)),
                                            kTabHelpContext, kSettingsHelp, nullptr, 0};
constexpr PageControls kAccountsControls = {kAccountsRows, static_cast<std::int32_t>(std::size(kAccountsRows)),
                                            kTabHelpContext, kSettingsHelp, nullptr, 0};
constexpr PageControls kAccountDialogControls = {kAccountDialogRows,
                                                 static_cast<std::int32_t>(std::size(kAccountDialogRows)),
                                                 kAccountDialogHelp, nullptr, nullptr, 0};

// The dialogs the tabs' buttons open through the framework: the sheet's
// tables get their rows from here, and a dialog without rows could neither
// show its settings nor be closed. The custom paper dialog runs on its own.
constexpr const WndInfo* kSettingsSubs[] = {&kFontSubstitutionEntry};
// This tab opens the account dialog as well, so its list must name that dialog's entry; the plain
// settings tab has no button for it.
constexpr const WndInfo* kAccountsSubs[] = {&kAccountSettingsEntry, &kFontSubstitutionEntry};

// The list of nested dialogs is passed with its length, taken from the array, so a new entry is
// counted without a change here.
constexpr PageTemplate kSettingsTemplate = {IDD_DEVICE_SETTINGS_PAGE, dlg_DeviceSettingsTabProc, PGC_DEVICE_SETTINGS,
                                            kNoControl, 0, kSettingsSubs,
                                            static_cast<std::int32_t>(std::size(kSettingsSubs))};
constexpr PageTemplate kAccountsTemplate = {IDD_DEVICE_SETTINGS_ACCOUNTS, dlg_DeviceSettingsExTabProc,
                                            PGC_DEVICE_SETTINGS_ACCOUNTS, kNoControl, 0, kAccountsSubs,
                                            static_cast<std::int32_t>(std::size(kAccountsSubs))};

}  // namespace

const WndInfo kDeviceSettingsEntry = {PGC_DEVICE_SETTINGS, &kSettingsControls, &kSettingsTemplate};
const WndInfo kDeviceSettingsAccountsEntry = {PGC_DEVICE_SETTINGS_ACCOUNTS, &kAccountsControls, &kAccountsTemplate};
// No template is given here, because the account button opens the dialog through
// kAccountDialogTemplate; this entry supplies its rows.
const WndInfo kAccountSettingsEntry = {kDialogAccountSettings, &kAccountDialogControls, nullptr};

}  // namespace tarnui

// The work is done by PlainPageProc. The class given to it must match the one in the template that
// names this procedure, or the page would be run with another page's rows.
INT_PTR CALLBACK dlg_DeviceSettingsTabProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PlainPageProc<PGC_DEVICE_SETTINGS, kPageKindSheet>(page, message, wParam, lParam);
}
INT_PTR CALLBACK dlg_DeviceSettingsExTabProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PlainPageProc<PGC_DEVICE_SETTINGS_ACCOUNTS, kPageKindSheet>(page, message, wParam, lParam);
}
// This one runs as a modal dialog and not as a page of the sheet, hence the different page kind.
INT_PTR CALLBACK dlg_AccountSettingsDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PlainPageProc<kDialogAccountSettings, kPageKindModal>(page, message, wParam, lParam);
}
