// The account prompt dialog shown at print time. Every answer lives in the
// job's printer settings block; the dialog writes an answer when its edit is
// left and all of them again at OK. Typed texts are never traced: two of
// the five are passwords.
#include "tarnui/auth_prompt.h"

#include <cstring>
#include <string>
#include <vector>

#include "tarncore/fid.h"
#include "tarncore/messages.h"
#include "tarncore/utils.h"
#include "tarncst/cst_engine.h"
#include "tarncst/cst_messages.h"
#include "tarndevmode/devmode.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnstore/pd_user.h"
#include "tarnplat/htmlhelp.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/resource.h"
#include "tarnplat/winstr.h"
#include "tarnplat/winuser.h"
#include "tarnui/print_checks.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_text.h"
#include "plugin_internal.h"

namespace tarnui {
namespace {

// Character classes of the answers.
constexpr UINT kSingleIdClasses[] = {9235, 9220, 9221, 0};
// The closing 0 ends the list: a rule is given the array alone, with no count beside it.
constexpr UINT kSingleTextClasses[] = {9235, 9220, 0};
constexpr UINT kSingleDigits[] = {kIdsDigits, 0};
constexpr UINT kDoubleIdClasses[] = {9222, 0};
constexpr UINT kDoubleWide[] = {kIdsWideDigits, 0};

// The last member is the string id of the warning. auth_WarnInvalidAnswer picks the message's
// arguments by that id, so a rule with a new id also needs a case there; without one the message
// is loaded as plain text with no arguments filled in.
constexpr CharRule kUserRule{kSingleIdClasses, kDoubleIdClasses, nullptr, nullptr, kIdsRangeWarning};
constexpr CharRule kTextRule{kSingleTextClasses, kDoubleWide, nullptr, nullptr, kIdsCharsWarning};
constexpr CharRule kPinRule{kSingleDigits, kDoubleWide, nullptr, nullptr, kIdsLengthWarningC};

constexpr std::uint8_t kAllTriggers = kCheckAtKillActive | kCheckAtKillFocus | kCheckAtValidate | kCheckAtReset;
constexpr EditFormat kUserFormat{0x302, 32, &kUserRule, nullptr, kAllTriggers, nullptr};
constexpr EditFormat kPasswordFormat{0x2202, 12, &kTextRule, nullptr, kAllTriggers, nullptr};
constexpr EditFormat kThirdFormat{0x202, 32, &kTextRule, nullptr, kAllTriggers, nullptr};
constexpr EditFormat kNameFormat{0x302, 24, &kUserRule, nullptr, kAllTriggers, nullptr};
constexpr EditFormat kNamePasswordFormat{0x2602, 12, &kPinRule, nullptr, kAllTriggers, nullptr};

// Edits in the order their answers are shown, and stored at OK.
constexpr int kShowOrder[] = {kIdcAuthPassword, kIdcAuthNamePassword, kIdcAuthUser, kIdcAuthName, kIdcAuthThird};
// OnOk stops at the first answer that is not stored, so this order decides which bad answer the
// user is told about first. Every id here and in kShowOrder must have a row in kAuthAnswerFields,
// because the loops use the found row without a null check.
constexpr int kStoreOrder[] = {kIdcAuthUser, kIdcAuthPassword, kIdcAuthThird, kIdcAuthName, kIdcAuthNamePassword};

// At OK the list of the mode that was not chosen is set back to its defaults. A setting added to
// one mode belongs in its list, or its answer would go out with jobs of the other mode.
constexpr std::uint16_t kMode0Answers[] = {tarncore::fid::kOverrideOwnerText, kFidPromptPassword, kFidPromptThird};
constexpr std::uint16_t kMode1Answers[] = {kFidPromptName, kFidPromptNamePassword};

// Texts read from an edit: the longest answer with room to spare, so that a
// text longer than its format is seen as such.
constexpr int kReadChars = 64;
constexpr int kMessageBufferChars = 512;

// Null until WM_INITDIALOG has stored the pointer in DWLP_USER.
AuthPromptContext* ContextOf(HWND window) {
  return reinterpret_cast<AuthPromptContext*>(GetWindowLongPtrW(window, DWLP_USER));
}

std::uint16_t PickSetting(const AuthPromptContext* context, std::uint16_t admin, std::uint16_t user) {
  return context->administrator == 1 ? admin : user;
}

// Read from the settings on each call instead of being cached, so a click on a mode button takes
// effect at once. Callers compare with 1 only; any other number counts as mode 0.
std::uint32_t Mode(const AuthPromptContext* context) {
  return SettingNumber(kFidPromptMode, context->settings, context->printerData);
}

// The size is in bytes and includes the terminator: "abc" gives (3 + 1) * 2 = 8. The setter is
// handed the address of the text pointer, not the text itself.
bool WriteAnswer(AuthPromptContext* context, std::uint16_t setting, const std::u16string& text) {
  const char16_t* value = text.c_str();
  return fid_SetValue(setting, context->settings, context->printerData, tarndm::kTypeString,
                      static_cast<std::int32_t>((text.size() + 1) * sizeof(char16_t)), &value) == tarndm::kDmaOk;
}

// The stored answer as the user sees it (descrambled for scrambled formats);
// empty when it cannot be read or decoded.
std::u16string ShownAnswer(AuthPromptContext* context, std::uint16_t setting, const EditFormat* format) {
  std::u16string stored;
  if (!ReadSettingText(setting, context->settings, context->printerData, &stored)) return {};
  if (!(format->flags & kEditScrambled) || stored.empty()) return stored;
  WCHAR* plain = nullptr;
  std::u16string shown;
  // When decoding fails the result stays empty, so the coded form is not put into the edit. The
  // buffer is tested and freed apart from the result code.
  if (utl_CodeStoredString(kCodeShow, stored.c_str(), &plain) == 1 && plain) shown = plain;
  if (plain) GlobalFree(plain);
  return shown;
}

std::u16string EditText(HWND window, int edit) {
  // The count passed on includes the terminator, so at most 64 characters are read. The zeroed
  // buffer makes a missing control read as an empty text.
  WCHAR text[kReadChars + 2] = {};
  GetDlgItemTextW(window, edit, text, kReadChars + 1);
  return text;
}

// Hiding alone is not enough: a hidden control that is still enabled can answer its access key in
// a dialog, so it is disabled as well.
void ShowControl(HWND window, int id, bool on) {
  HWND control = GetDlgItem(window, id);
  if (!control) return;
  EnableWindow(control, on ? TRUE : FALSE);
  ShowWindow(control, on ? SW_SHOW : SW_HIDE);
}

bool ModelFeature(AuthPromptContext* context, DWORD feature) {
  return context->model && utl_HasModelFeature(&context->model->primary, feature);
}

// Stops at the first setting that cannot be reset; those before it in the list keep the defaults
// just applied.
int ResetList(AuthPromptContext* context, const std::uint16_t* ids, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (dm_ApplyDefaultValue(context->model, context->settings, ids[i], context->printerData) != 1) return 0;
  return 1;
}

// The number of an option record of the answer's setting.
bool OptionNumber(AuthPromptContext* context, std::uint16_t setting, WORD n, int* out) {
  DddOptionInfo* info = nullptr;
  std::uint16_t error = 0;
  if (!context->model || !ddd_GetOptionInfo(context->model, setting, n, &info, &error) || !info) return false;
  const void* value = nullptr;
  WORD type = 0;
  ddd_GetOptionInfoFields(info, &value, nullptr, &type, nullptr);
  std::int64_t number = 0;
  // Numbers outside 0 to 65535 are refused. The value is converted before the option record is
  // freed, since the pointer was obtained from that record.
  const bool read = value && cst_ReadNumber(type, value, &number) && number >= 0 && number <= 0xFFFF;
  ddd_FreeOptionInfo(&info);
  if (read) *out = static_cast<int>(number);
  return read;
}

// Overwrites what the edits hold with the stored answers, so typed text that has not been stored
// is lost.
void ShowAllAnswers(HWND window, AuthPromptContext* context) {
  for (int edit : kShowOrder) {
    const AuthAnswerField* field = auth_FindAnswerField(edit);
    auth_ShowAnswer(window, context, edit, field->format);
  }
}

// Storing again is needed because Enter confirms the dialog without moving the focus, so the edit
// being typed in has not had its EN_KILLFOCUS. A result other than 1 leaves the dialog open.
void OnOk(HWND window, AuthPromptContext* context) {
  for (int edit : kStoreOrder) {
    const AuthAnswerField* field = auth_FindAnswerField(edit);
    if (auth_StoreAnswer(window, edit, context, field->format, field->setting) != 1) return;
  }
  // Only the answers of the chosen mode go with the job.
  if (Mode(context) == 1)
    ResetList(context, kMode0Answers, std::size(kMode0Answers));
  else
    ResetList(context, kMode1Answers, std::size(kMode1Answers));
  // 1 is the one result for which auth_RunPromptDialog copies the edited blocks back to the job.
  EndDialog(window, 1);
}

void OnContextMenu(HWND window, AuthPromptContext* context, LPARAM lParam) {
  // The coordinates are signed: on a monitor left of the primary one x can be negative, and 0xFF38
  // must become -200, not 65336.
  POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  ScreenToClient(window, &point);
  HWND child = ChildWindowFromPointEx(window, point, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
  DWORD helpId = child ? auth_FindHelpId(window, child, kAuthHelpMap) : 0;
  // The first search passes over transparent children so that a control beneath one is found. If
  // that gives no help id, the second lets transparent children count too. Disabled controls are
  // not skipped in either, so a greyed edit still has its help.
  if (helpId == 0) {
    child = ChildWindowFromPointEx(window, point, CWP_SKIPINVISIBLE);
    helpId = child ? auth_FindHelpId(window, child, kAuthHelpMap) : 0;
  }
  if (helpId != 0)
    auth_ShowHelp(child, HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(kAuthHelpMap), context, helpId);
}

}  // namespace

// Ties each edit to its label, its setting and its format. The dialog procedure uses this table to
// recognise the edits, so an edit without a row would get neither storing nor length checks.
const AuthAnswerField kAuthAnswerFields[kAuthAnswerCount] = {
    {kIdcAuthUser, kIdcAuthUserLabel, tarncore::fid::kOverrideOwnerText, &kUserFormat},
    {kIdcAuthPassword, kIdcAuthPasswordLabel, kFidPromptPassword, &kPasswordFormat},
    {kIdcAuthThird, kIdcAuthThirdLabel, kFidPromptThird, &kThirdFormat},
    {kIdcAuthName, kIdcAuthNameLabel, kFidPromptName, &kNameFormat},
    {kIdcAuthNamePassword, kIdcAuthNamePasswordLabel, kFidPromptNamePassword, &kNamePasswordFormat},
};

// WinHelpW receives this array as it stands and reads it as pairs of DWORDs up to a zero pair, so
// the entry layout and the closing {0, 0} must stay. A label shares the help id of its edit.
const HelpMapEntry kAuthHelpMap[] = {
    {kIdcAuthMode0, 42710},  {kIdcAuthMode1, 42720},
    {kIdcAuthUserLabel, 40080}, {kIdcAuthUser, 40080},
    {kIdcAuthPasswordLabel, 40090}, {kIdcAuthPassword, 40090},
    {kIdcAuthThirdLabel, 42530}, {kIdcAuthThird, 42530},
    {kIdcAuthNameLabel, 42580}, {kIdcAuthName, 42580},
    {kIdcAuthNamePasswordLabel, 42590}, {kIdcAuthNamePassword, 42590},
    {kIdcAuthOk, 1520},      {kIdcAuthCancel, 1530},
    {kIdcAuthHelp, 7777},    {0, 0},
};

const AuthAnswerField* auth_FindAnswerField(int edit) {
  for (const AuthAnswerField& field : kAuthAnswerFields)
    if (field.edit == edit) return &field;
  return nullptr;
}

}  // namespace tarnui

using namespace tarnui;

// 0 means "no help". The walk ends at the entry with control id 0, so a control whose own id is 0
// is not found.
DWORD auth_FindHelpId(HWND window, HWND child, const HelpMapEntry* map) {
  (void)window;
  if (!child || !map) return 0;
  const int id = GetDlgCtrlID(child);
  for (const HelpMapEntry* entry = map; entry->controlId != 0; ++entry)
    if (entry->controlId == id) return static_cast<DWORD>(entry->helpId);
  return 0;
}

int auth_ShowHelp(HWND window, UINT command, ULONG_PTR data, AuthPromptContext* context, DWORD helpId) {
  if (!context) return 0;
  WCHAR* file = pg_GetDriverHelpFile(context->printer);
  if (!file) return 0;
  const std::u16string path(file);
  GlobalFree(file);
  // A dot before the last separator belongs to a folder, not to the file: in "C:\a.b\file" the dot
  // is at 4 and the separator at 6, so there is no extension and no help is shown.
  const auto dot = path.rfind(u'.');
  const auto slash = path.find_last_of(u"\\/");
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return 0;
  const std::u16string extension = path.substr(dot);
  if (extension == u".chm") {
    // HTML Help needs a plain topic number. For the context commands `data` is that number; for
    // the pop-up commands `data` is the address of the map, so the caller's `helpId` is used. F1
    // on the user edit thus opens 40080, while the Help button, which passes 0 as `helpId`, opens
    // kAuthHelpContext.
    const DWORD_PTR number = (command == HELP_CONTEXT || command == kHelpContextCommand) ? data : helpId;
    HtmlHelpW(window, path.c_str(), HH_HELP_CONTEXT, number);
    return 1;
  }
  if (extension == u".hlp") {
    WinHelpW(window, path.c_str(), command, data);
    return 1;
  }
  return 0;
}

// The third answer has a mask setting of its own; other edits passed in share one. Each comes in
// an administrator and a user variant.
void auth_SetPasswordChar(HWND window, AuthPromptContext* context, int edit) {
  if (!context) return;
  const std::uint16_t setting = edit == kIdcAuthThird ? PickSetting(context, kFidMaskThirdAdmin, kFidMaskThirdUser)
                                                      : PickSetting(context, kFidMaskUserAdmin, kFidMaskUserUser);
  const bool mask = SettingNumber(setting, context->settings, context->printerData) != 0;
  // Sending 0 removes the mask character and shows the text as typed.
  SendDlgItemMessageW(window, edit, EM_SETPASSWORDCHAR, mask ? u'*' : 0, 0);
}

// A `which` that matches none of the three choices resets nothing and still answers 1. With
// kResetAllAnswers a failure in the first list leaves the second untouched.
int auth_ResetAnswers(AuthPromptContext* context, int which) {
  if (!context) return 0;
  if (which == kResetMode0Answers || which == kResetAllAnswers)
    if (!ResetList(context, kMode0Answers, std::size(kMode0Answers))) return 0;
  if (which == kResetMode1Answers || which == kResetAllAnswers)
    if (!ResetList(context, kMode1Answers, std::size(kMode1Answers))) return 0;
  return 1;
}

void auth_InitModeRadios(HWND window, AuthPromptContext* context) {
  if (!context) return;
  if (context->modeFixed == 1) {
    // Mode 0 is written to the settings, not just shown on the buttons, because the layout, the OK
    // state and the reset at OK all read the mode from there.
    fid_SetValueTypedV(context->settings, context->printerData, kFidPromptMode, tarndm::kTypeByte, 0);
    CheckRadioButton(window, kIdcAuthMode0, kIdcAuthMode1, kIdcAuthMode0);
    EnableWindow(GetDlgItem(window, kIdcAuthMode0), FALSE);
    EnableWindow(GetDlgItem(window, kIdcAuthMode1), FALSE);
  } else {
    CheckRadioButton(window, kIdcAuthMode0, kIdcAuthMode1, Mode(context) == 1 ? kIdcAuthMode1 : kIdcAuthMode0);
  }
  // Only the choice disappears: the mode already in the settings stays in force and still decides
  // which answers are shown.
  if (ModelFeature(context, kFeatureNoPromptModeChoice)) {
    ShowControl(window, kIdcAuthMode0, false);
    ShowControl(window, kIdcAuthMode1, false);
    ShowWindow(GetDlgItem(window, kIdcAuthModeLabel), SW_HIDE);
  }
}

void auth_ShowAnswer(HWND window, AuthPromptContext* context, int edit, const EditFormat* format) {
  const AuthAnswerField* field = auth_FindAnswerField(edit);
  if (!context || !format || !field) return;
  // EM_LIMITTEXT restrains typing and pasting but not SetDlgItemTextW, so a longer stored answer
  // is still shown whole.
  SendDlgItemMessageW(window, edit, EM_LIMITTEXT, static_cast<WPARAM>(format->maxChars), 0);
  SetDlgItemTextW(window, edit, ShownAnswer(context, field->setting, format).c_str());
}

// Reads the mode from the settings, so a new mode must be written before this is called.
void auth_LayoutForMode(HWND window, AuthPromptContext* context) {
  if (!context) return;
  const bool mode0 = Mode(context) != 1;
  for (int id : {kIdcAuthUserLabel, kIdcAuthPasswordLabel, kIdcAuthUser, kIdcAuthPassword}) ShowControl(window, id, mode0);
  // The third answer belongs to mode 0 but is left out when the model has kFeatureNoThirdAnswer.
  const bool third = mode0 && !ModelFeature(context, kFeatureNoThirdAnswer);
  ShowControl(window, kIdcAuthThirdLabel, third);
  ShowControl(window, kIdcAuthThird, third);
  ShowControl(window, kIdcAuthNameLabel, !mode0);
  ShowControl(window, kIdcAuthName, !mode0);
  // The name's password follows the name (see auth_UpdateOkState).
  for (int id : {kIdcAuthNamePasswordLabel, kIdcAuthNamePassword})
    ShowWindow(GetDlgItem(window, id), mode0 ? SW_HIDE : SW_SHOW);
}

// Both numbers are read before either output is set, so on 0 the caller's variables are unchanged.
// The callers take 0 as "limits unknown" and then neither store, warn nor undo.
int auth_GetLengthLimits(AuthPromptContext* context, std::uint16_t setting, int* maximum, int* minimum) {
  if (!context || !maximum || !minimum) return 0;
  int low = 0, high = 0;
  if (!OptionNumber(context, setting, kOptionMinLength, &low) || !OptionNumber(context, setting, kOptionMaxLength, &high))
    return 0;
  *minimum = low;
  *maximum = high;
  return 1;
}

void auth_UpdateOkState(HWND window, AuthPromptContext* context, int edit, const EditFormat* format) {
  (void)format;
  if (!context) return;
  const bool filled = GetWindowTextLengthW(GetDlgItem(window, edit)) > 0;
  const bool mode1 = Mode(context) == 1;
  // OK depends on the leading answer of the mode in force: the user in mode 0, the name in mode 1.
  // A change to the user edit while mode 1 is on leaves the button alone.
  if ((edit == kIdcAuthUser && !mode1) || (edit == kIdcAuthName && mode1))
    EnableWindow(GetDlgItem(window, kIdcAuthOk), filled ? TRUE : FALSE);
  if (edit == kIdcAuthName) {
    // In mode 0 the name's password is disabled even when a name is present.
    const BOOL on = mode1 && filled ? TRUE : FALSE;
    EnableWindow(GetDlgItem(window, kIdcAuthNamePasswordLabel), on);
    EnableWindow(GetDlgItem(window, kIdcAuthNamePassword), on);
  }
}

void auth_OnAnswerNotify(HWND window, int edit, AuthPromptContext* context, WPARAM wParam, LPARAM lParam,
                         const EditFormat* format, std::uint16_t setting) {
  (void)lParam;
  switch (HIWORD(wParam)) {
    case EN_KILLFOCUS:
      auth_StoreAnswer(window, edit, context, format, setting);
      break;
    case EN_CHANGE:
      auth_GuardAnswerLength(window, edit, context, format, setting);
      break;
    default:
      break;
  }
}

// Answers 1 only when the text was valid and has been written to the settings; OnOk relies on this
// to keep the dialog open otherwise.
int auth_StoreAnswer(HWND window, int edit, AuthPromptContext* context, const EditFormat* format,
                     std::uint16_t setting) {
  if (!context || !format) return 0;
  int maximum = 0, minimum = 0;
  if (!auth_GetLengthLimits(context, setting, &maximum, &minimum)) return 0;
  const std::u16string text = EditText(window, edit);
  // A text over the format's length is refused here, before parsing and without a warning. This
  // works because EditText reads up to 64 characters, well beyond the formats' limits.
  if (static_cast<int>(text.size()) > format->maxChars) return 0;
  if (ctl_ParseEditText(text.c_str(), format, 1, minimum, maximum, nullptr) == kEditValid) {
    std::u16string stored = text;
    // An empty answer is stored empty: there is nothing to hide.
    if ((format->flags & kEditScrambled) && !text.empty()) {
      WCHAR* coded = nullptr;
      const bool coding = utl_CodeStoredString(kCodeStore, text.c_str(), &coded) == 1 && coded;
      if (coding) stored = coded;
      if (coded) GlobalFree(coded);
      // A password is never written in clear when its coding fails.
      if (!coding) return 0;
    }
    return WriteAnswer(context, setting, stored) ? 1 : 0;
  }
  // The busy flag covers the focus going back too, so that the edit the
  // user clicked into does not warn in turn as it loses the focus again.
  if (context->busy) return 0;
  if (auth_WarnInvalidAnswer(window, context, setting, format) == 1) {
    context->busy = 1;
    SetFocus(GetDlgItem(window, edit));
    // The refused text gives way to the last stored answer. When no warning could be shown, the
    // typed text stays in the edit instead.
    SetDlgItemTextW(window, edit, ShownAnswer(context, setting, format).c_str());
    context->busy = 0;
  }
  return 0;
}

// Answers 1 when the message was shown, which tells auth_StoreAnswer to put the focus and the
// stored text back. While `busy` is set it does nothing, so warnings cannot nest.
int auth_WarnInvalidAnswer(HWND window, AuthPromptContext* context, std::uint16_t setting, const EditFormat* format) {
  if (!context || !format || !format->rule || context->busy || format->rule->warningId == kNoWarning) return 0;
  int maximum = 0, minimum = 0;
  if (!auth_GetLengthLimits(context, setting, &maximum, &minimum)) return 0;
  const WCHAR* name = nullptr;
  DddRecord* record = nullptr;
  std::uint16_t error = 0;
  const bool named = context->model && ddd_GetIdRecord(context->model, setting, nullptr, nullptr, &name, &record, &error);
  // The name is copied before the record it came with is freed.
  const std::u16string displayName(named && name ? name : u"");
  if (record) ddd_FreeRecord(record);
  if (!named || !name) return 0;
  const auto id = static_cast<UINT>(format->rule->warningId);
  std::vector<tarncore::FormatArg> args;
  switch (id) {
    case kIdsRangeWarning:
      // The order must match the placeholders of the message text. The last argument is half the
      // maximum in whole numbers: 32 gives 16.
      args = {displayName, minimum, maximum, maximum, maximum / 2};
      break;
    case kIdsLengthWarningA:
    case kIdsLengthWarningB:
    case kIdsCharsWarning:
    case kIdsLengthWarningC:
      args = {displayName, minimum, maximum};
      break;
    case kIdsMaxLengthWarning:
      args = {displayName, maximum};
      break;
    default:
      break;
  }
  WCHAR* text = nullptr;
  std::u16string message;
  if (!args.empty() && uiu_LoadFormattedString(window, &text, kMessageBufferChars, id, args) && text) {
    message = text;
  } else {
    // Fallback for an id without arguments or a failed formatting: the raw resource string is
    // shown, with its placeholders unfilled.
    WCHAR plain[kMessageBufferChars] = {};
    if (LoadStringW(pg_GetResourceModule(), id, plain, kMessageBufferChars) > 0) message = plain;
  }
  if (text) GlobalFree(text);
  // The message box takes the focus from the dialog, which can send EN_KILLFOCUS to an edit and
  // lead back here; `busy` stops a second warning on top of the first.
  context->busy = 1;
  const int answer = uiu_ShowResourceMessage(window, static_cast<int>(tarncst::kIdsConflictCaption), nullptr,
                                             MB_ICONWARNING, kTextGiven, message.c_str());
  context->busy = 0;
  return answer == -1 ? 0 : 1;
}

// Runs at each EN_CHANGE and takes back the last change when the text has become too long, so the
// user sees the excess vanish instead of getting a warning.
void auth_GuardAnswerLength(HWND window, int edit, AuthPromptContext* context, const EditFormat* format,
                            std::uint16_t setting) {
  if (!context || !format) return;
  int maximum = 0, minimum = 0;
  if (!auth_GetLengthLimits(context, setting, &maximum, &minimum)) return;
  HWND control = GetDlgItem(window, edit);
  if (!control) return;
  const std::u16string text = EditText(window, edit);
  char* ansi = nullptr;
  int length = 0;
  const bool converted = uiu_WideToAnsiStrict(text.c_str(), &ansi, &length) != 0;
  if (ansi) GlobalFree(ansi);
  // The length counted is that of the ANSI form, where a character can take two bytes: with a
  // maximum of 32, 17 full-width characters on a double-byte code page count as 34 and are
  // refused. Text that cannot be converted is refused as well.
  if (converted && length <= maximum && length <= format->maxChars) {
    // Emptying the undo buffer makes this accepted text the state that a later EM_UNDO returns to.
    SendMessageW(control, EM_EMPTYUNDOBUFFER, 0, 0);
    return;
  }
  // Setting an edit's text from the program clears its undo flag, so an overlong answer put in by
  // auth_ShowAnswer is left as it is.
  if (SendMessageW(control, EM_CANUNDO, 0, 0)) {
    SendMessageW(control, EM_UNDO, 0, 0);
    // Undoing an undo would bring the refused text back, so the buffer is emptied once more.
    SendMessageW(control, EM_EMPTYUNDOBUFFER, 0, 0);
    // A position beyond the text is taken as its end, so the caret lands behind the last
    // character.
    SendMessageW(control, EM_SETSEL, static_cast<WPARAM>(format->maxChars), static_cast<LPARAM>(format->maxChars));
  }
}

// Answers kCheckGoOn only after the user confirmed. `settings` and `printerData` must point to
// whole blocks of kDriverDevmodeSize and kPrinterDataSize bytes, as both are copied in full.
int tarnui::auth_RunPromptDialog(HANDLE printer, HWND owner, void* settings, void* printerData, DddContext* context) {
  HMODULE resources = pg_GetResourceModule();
  if (!resources || !context) return kCheckStop;
  // The dialog works on copies of both blocks: the job keeps them only when
  // the user confirms, so a cancelled prompt leaves no half-edited answers.
  std::vector<std::uint8_t> settingsCopy(static_cast<const std::uint8_t*>(settings),
                                         static_cast<const std::uint8_t*>(settings) + tarndm::kDriverDevmodeSize);
  std::vector<std::uint8_t> dataCopy(static_cast<const std::uint8_t*>(printerData),
                                     static_cast<const std::uint8_t*>(printerData) + tarndm::kPrinterDataSize);
  AuthPromptContext prompt{};
  prompt.printer = printer;
  prompt.settings = settingsCopy.data();
  prompt.printerData = dataCopy.data();
  prompt.model = context;
  // A fax job is held to mode 0 unless kFidFaxPromptFree is 1; auth_InitModeRadios acts on this
  // flag.
  prompt.modeFixed = utl_IsFaxJob(&context->primary, settings, printerData) &&
                             SettingNumber(kFidFaxPromptFree, settings, printerData) != 1
                         ? 1
                         : 0;
  // Setting value 0 selects the administrator variants of the mask and keep-answers settings, any
  // other value the user variants.
  prompt.administrator = SettingNumber(kFidAccountPromptMode, settings, printerData) == 0 ? 1 : 0;
  const INT_PTR answer = DialogBoxParamW(resources, MAKEINTRESOURCEW(kIddAuthPrompt), owner, auth_PromptDialogProc,
                                         reinterpret_cast<LPARAM>(&prompt));
  // Covers both cancelling (0) and a dialog that could not be created (-1). The job's blocks have
  // not been touched at this point.
  if (answer != 1) return kCheckStop;
  std::memcpy(settings, settingsCopy.data(), settingsCopy.size());
  std::memcpy(printerData, dataCopy.data(), dataCopy.size());
  // Comes after the copying back, so the record is built from printer data that holds the
  // confirmed answers. A protected-mode process deletes the stored user information instead. The
  // outcome of either does not affect the result: the job goes on.
  if (utl_IsProtectedModeProcess()) {
    pd_DeleteUserSettingInfo(printer, context);
  } else {
    BYTE record[tarnstore::kUserSettingInfoSize] = {};
    if (pd_BuildUserSettingInfo(printer, context, printerData, record))
      pd_StoreUserSettingInfo(printer, context, record, 0);
  }
  return kCheckGoOn;
}

INT_PTR CALLBACK auth_PromptDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Handled ahead of the context lookup below, because this message is what brings the context.
  if (message == WM_INITDIALOG) {
    auto* context = reinterpret_cast<AuthPromptContext*>(lParam);
    // Must come before the edits are filled: setting their text can send EN_CHANGE straight back
    // to this procedure, which needs the context to update the OK button.
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    if (!context) return TRUE;
    const std::uint16_t keep = PickSetting(context, kFidKeepAnswersAdmin, kFidKeepAnswersUser);
    // Runs before the answers are shown, so that answers not to be kept do not appear in the
    // edits.
    if (SettingNumber(keep, context->settings, context->printerData) == 0)
      auth_ResetAnswers(context, kResetAllAnswers);
    for (int edit : {kIdcAuthThird, kIdcAuthUser, kIdcAuthName}) auth_SetPasswordChar(window, context, edit);
    // May force mode 0, so it comes before the calls that depend on the mode.
    auth_InitModeRadios(window, context);
    ShowAllAnswers(window, context);
    auth_LayoutForMode(window, context);
    return TRUE;
  }
  AuthPromptContext* context = ContextOf(window);
  // Windows sends some messages, such as WM_SETFONT, before WM_INITDIALOG; they are left to the
  // default handling.
  if (!context) return FALSE;
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (const AuthAnswerField* field = auth_FindAnswerField(id)) {
        if (id == kIdcAuthUser || id == kIdcAuthName) auth_UpdateOkState(window, context, id, field->format);
        auth_OnAnswerNotify(window, id, context, wParam, lParam, field->format, field->setting);
        return TRUE;
      }
      switch (id) {
        case kIdcAuthMode0:
        case kIdcAuthMode1:
          if (HIWORD(wParam) != BN_CLICKED) return FALSE;
          if (fid_SetValueTypedV(context->settings, context->printerData, kFidPromptMode, tarndm::kTypeByte,
                                 id == kIdcAuthMode1 ? 1 : 0) == tarndm::kDmaOk) {
            // The mode is already written here, so the EN_CHANGE messages from refilling the edits
            // set the OK button and the name's password for the new mode. If the write fails, the
            // layout stays as it was.
            ShowAllAnswers(window, context);
            auth_LayoutForMode(window, context);
          }
          return TRUE;
        case kIdcAuthOk:
        // Enter can arrive as IDOK, and Esc or the close box as IDCANCEL, so the standard ids are
        // handled along with the dialog's own buttons.
        case IDOK:
          OnOk(window, context);
          return TRUE;
        case kIdcAuthCancel:
        case IDCANCEL:
          uiu_ShowResourceMessage(window, static_cast<int>(tarncst::kIdsConflictCaption), nullptr, MB_ICONWARNING,
                                  static_cast<int>(kIdsPromptCancelled), nullptr);
          // 0 makes auth_RunPromptDialog drop the edited copies and answer kCheckStop.
          EndDialog(window, 0);
          return TRUE;
        case kIdcAuthHelp:
          auth_ShowHelp(window, HELP_CONTEXT, kAuthHelpContext, context, 0);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_HELP: {
      const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
      HWND item = info ? static_cast<HWND>(info->hItemHandle) : nullptr;
      const DWORD helpId = item ? auth_FindHelpId(window, item, kAuthHelpMap) : 0;
      // A control without an entry in the map is left to the default handling.
      if (helpId == 0) return FALSE;
      auth_ShowHelp(item, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(kAuthHelpMap), context, helpId);
      return TRUE;
    }
    case WM_CONTEXTMENU:
      OnContextMenu(window, context, lParam);
      return TRUE;
    default:
      return FALSE;
  }
}
