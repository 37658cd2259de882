// The job types' details dialogs: their tables and the handlers that make
// them more than plain framework rows. Typed texts are never traced: the
// dialogs hold passwords.
#include "tarnui/row_support.h"
#include "tarnui/job_type_dialogs.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tarncore/fid.h"
#include "tarncore/typed_format.h"
#include "tarncst/cst_engine.h"
#include "tarncst/cst_messages.h"
#include "tarndevmode/devmode.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/cfg_overrides.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/resource.h"
#include "tarnplat/winstr.h"
#include "tarnplat/winuser.h"
#include "tarnui/control_kit.h"
#include "tarnui/item_store.h"
#include "tarnui/list_controls.h"
#include "tarnui/push_buttons.h"
#include "tarnui/option_list.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"

namespace tarnui {

// --- formats ------------------------------------------------------------------------------

namespace {

// The class lists end with 0. CharRule takes only their pointers and no lengths, so the 0 has to
// stay the last element when a class is added.
constexpr UINT kIdClassesSingle[] = {9235, 9220, 9221, 0};
constexpr UINT kIdClassesDoubleWide[] = {9222, 0};
constexpr UINT kDigits[] = {kIdsDigits, 0};
constexpr UINT kWideDigits[] = {kIdsWideDigits, 0};

// The first two members are the classes allowed for single and for double characters, the order in
// which jtd_CheckBoxNumber copies them into its CharClassLists. The last member is the warning
// that goes with the rule, so two rules with the same classes can still differ in what the user is
// told, as the last two here do.
constexpr CharRule kLongIdRule{kIdClassesSingle, kIdClassesDoubleWide, nullptr, nullptr, kIdsRangeWarning};
constexpr CharRule kShortIdRule{kIdClassesSingle, kWideDigits, nullptr, nullptr, kIdsLengthWarningA};
constexpr CharRule kDigitRule{kDigits, kWideDigits, nullptr, nullptr, kNoWarning};
constexpr CharRule kBoxNumberRule{kDigits, kWideDigits, nullptr, nullptr, static_cast<std::int32_t>(kIdsBoxNumberChars)};

// 0xFF sets all eight trigger bits. The box number uses a narrower mask: 0x35 is binary 0011 0101,
// so just bits 0, 2, 4 and 5 are set.
constexpr std::uint8_t kAllTriggers = 0xFF;
constexpr std::uint8_t kBoxNumberTriggers = 0x35;

// Members in order: flags, longest text in characters, character rule, number format, triggers.
// Three characters allow at most 999. The upper limit for the printer at hand is tested separately
// in jtd_CheckBoxNumber. This object also serves as the fallback when a row brings no format list.
constexpr EditFormat kBoxNumberFormat{0x102, 3, &kBoxNumberRule, nullptr, kBoxNumberTriggers, nullptr};
constexpr NumberFormat kWholeNumber{0, 0};
// The time fields have a number format in place of a character rule. Two characters are enough for
// hours and minutes, and jtd_TimeEditHandler selects exactly two when the field gets the focus.
constexpr EditFormat kTimeFormat{0x21, 2, nullptr, &kWholeNumber, kAllTriggers, nullptr};
constexpr UpDownFormat kSpinFormat{0};
// Edit rows point at their format through a list of format pointers.
const EditFormat* const kBoxNumberFormats[] = {&kBoxNumberFormat};
// Hours and minutes share this one list, so a change to the format reaches both fields.
const EditFormat* const kTimeFormats[] = {&kTimeFormat};

// ControlRow stores a pointer to its flags, so the values need named objects that live as long as
// the tables. Rows without special flags pass nullptr.
constexpr std::uint8_t kLabelByState = kRowLabelByState;
constexpr std::uint8_t kAlwaysEnabled = kRowAlwaysEnabled;
const ListFormat kDocNameList{kListModeOptions, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};

}  // namespace

// The formats come in long and short pairs, and the row handlers pick one of a pair on each
// message from the sheet's flags: a user id may have 24 or 8 characters, a password 12 and a PIN
// 4. Handlers pass these objects on by pointer, so they must stay static and unchanged.
const EditFormat JobTypeFormats::kUserIdLong{0x302, 24, &kLongIdRule, nullptr, kAllTriggers, nullptr};
const EditFormat JobTypeFormats::kUserIdShort{0x302, 8, &kShortIdRule, nullptr, kAllTriggers, nullptr};
const EditFormat JobTypeFormats::kPassword{0x2602, 12, &kDigitRule, nullptr, kAllTriggers, nullptr};
const EditFormat JobTypeFormats::kPin{0x602, 4, &kDigitRule, nullptr, kAllTriggers, nullptr};
const EditFormat JobTypeFormats::kBoxPassword{0x2602, 20, &kDigitRule, nullptr, kAllTriggers, nullptr};
const EditFormat JobTypeFormats::kBoxPin{0x602, 4, &kDigitRule, nullptr, kAllTriggers, nullptr};
const EditFormat JobTypeFormats::kDocNameLong{0x202, 24, &kLongIdRule, nullptr, kAllTriggers, nullptr};
const EditFormat JobTypeFormats::kDocNameShort{0x202, 12, &kShortIdRule, nullptr, kAllTriggers, nullptr};

// --- tables -------------------------------------------------------------------------------

namespace {

// Rows with these flags are refreshed both when the page is activated and after a change, which
// lets a field follow a setting that another row or the Defaults button altered.
constexpr std::uint16_t kRefreshAll = kRefreshOnActivate | kRefreshAfterChange;

const ControlItem kUserIdItems[] = {{kFidJobUserId, kRefreshAll}};
// The order matters: item 0 is the PIN and item 1 the password. jtd_PasswordEditHandler selects
// the row's active item by these indexes, so swapping the entries would store a typed PIN under
// the password's setting.
const ControlItem kPasswordItems[] = {{kFidJobPin, kRefreshAll}, {kFidJobPassword, kRefreshAll}};
const ControlItem kBoxNumberItems[] = {{kFidBoxNumber, kRefreshAll}};
// Same order as in kPasswordItems, PIN first, because jtd_BoxPasswordEditHandler uses the same 0
// and 1.
const ControlItem kBoxPasswordItems[] = {{kFidBoxPin, kRefreshAll}, {kFidBoxPassword, kRefreshAll}};
const ControlItem kHourItems[] = {{kFidPrintHour, kRefreshAll}};
const ControlItem kMinuteItems[] = {{kFidPrintMinute, kRefreshAll}};
const ControlItem kDocNameChoiceItems[] = {{kFidDocNameChoice, kRefreshAll}};
const ControlItem kDocNameItems[] = {{kFidDocName, kRefreshAll}};

const PushButtonAction kDefaultsAction{kActionDefaults, nullptr};
const PushButtonAction kOkAction{kActionOk, nullptr};

// The item count comes from std::size, so `items` must be a real array; a pointer does not
// compile. The push button rows have no items and are therefore written out by hand.
#define JTD_ROW(control, items, kind, handler, extra, label, key, flags) \
  ControlRow { control, static_cast<std::int32_t>(std::size(items)), items, kind, handler, extra, label, key, flags }

// Rows used by more than one dialog are defined once and copied by value into the row arrays
// below. A row that reaches a handler is thus an element of such an array and not this object:
// identify rows by control id, as FindRow does, and not by address.
const ControlRow kUserIdRow =
    JTD_ROW(kIdcJobUserId, kUserIdItems, kKindEdit, jtd_UserIdEditHandler, nullptr, kIdcJobUserIdLabel, 9209,
            &kLabelByState);
const ControlRow kPasswordRow =
    JTD_ROW(kIdcJobPassword, kPasswordItems, kKindEdit, jtd_PasswordEditHandler, nullptr, kIdcJobPasswordLabel, 9142,
            &kLabelByState);
const ControlRow kDocNameChoiceRow = JTD_ROW(kIdcJobDocNameChoice, kDocNameChoiceItems, kKindCombo, nullptr,
                                             &kDocNameList, kIdcJobDocNameChoiceLabel, 9210, nullptr);
const ControlRow kDocNameRow = JTD_ROW(kIdcJobDocName, kDocNameItems, kKindEdit, jtd_DocNameEditHandler, nullptr,
                                       kIdcJobDocNameLabel, 9211, nullptr);
const ControlRow kDefaultsRow{kIdDefaults, 0, nullptr, kKindPushButton, jtd_DefaultsButtonHandler, &kDefaultsAction,
                              kNoControl, kNoControl, &kAlwaysEnabled};

// The secure and sample dialogs differ in the password row. Since the sample dialog lacks it, code
// that looks at the password field has to test the page class first.
const ControlRow kSecureRows[] = {kUserIdRow, kPasswordRow, kDocNameChoiceRow, kDocNameRow, kDefaultsRow};
const ControlRow kSampleRows[] = {kUserIdRow, kDocNameChoiceRow, kDocNameRow, kDefaultsRow};
// The OK button has its own row here because jtd_BoxOkButtonHandler has to see the click before
// the default action does, to hold the dialog open while the document name is empty.
const ControlRow kBoxRows[] = {
    JTD_ROW(kIdcJobBoxNumber, kBoxNumberItems, kKindEdit, jtd_BoxNumberEditHandler, kBoxNumberFormats,
            kIdcJobBoxNumberLabel, 9070, nullptr),
    JTD_ROW(kIdcJobBoxPassword, kBoxPasswordItems, kKindEdit, jtd_BoxPasswordEditHandler, nullptr,
            kIdcJobBoxPasswordLabel, 9071, nullptr),
    kDocNameChoiceRow,
    kDocNameRow,
    ControlRow{kIdOk, 0, nullptr, kKindPushButton, jtd_BoxOkButtonHandler, &kOkAction, kNoControl, kNoControl,
               &kAlwaysEnabled},
};
// Each time setting has two rows, an edit and a spin control, on the same item. Both change the
// same value, so a step of the spin control and a typed number end up in one place.
const ControlRow kDelayRows[] = {
    JTD_ROW(kIdcJobHours, kHourItems, kKindEdit, jtd_TimeEditHandler, kTimeFormats, kIdcJobHoursLabel, 9022, nullptr),
    JTD_ROW(kIdcJobHoursSpin, kHourItems, kKindUpDown, jtd_TimeSpinHandler, &kSpinFormat, kNoControl, kNoControl,
            nullptr),
    JTD_ROW(kIdcJobMinutes, kMinuteItems, kKindEdit, jtd_TimeEditHandler, kTimeFormats, kIdcJobMinutesLabel, 9023,
            nullptr),
    JTD_ROW(kIdcJobMinutesSpin, kMinuteItems, kKindUpDown, jtd_TimeSpinHandler, &kSpinFormat, kNoControl, kNoControl,
            nullptr),
    kDocNameChoiceRow,
    kDocNameRow,
};
#undef JTD_ROW

// Pairs of control and help topic, closed by {0, 0}, which must stay last. Several controls may
// lead to one topic: 1545 and 1549 both map to 90010, for instance.
const HelpMapEntry kSecureHelp[] = {
    {1545, 90010}, {1549, 90010}, {1546, 90020}, {1550, 90020}, {1547, 90030}, {1553, 90030}, {1548, 90060},
    {1552, 90060}, {1554, 90070}, {1092, 1520},  {1091, 1530},  {1090, 1190},  {1341, 7777},  {0, 0}};
const HelpMapEntry kSampleHelp[] = {{1545, 90010}, {1549, 90010}, {1547, 90030}, {1553, 90030}, {1548, 90060},
                                    {1552, 90060}, {1554, 90070}, {1092, 1520},  {1091, 1530},  {1090, 1190},
                                    {1341, 7777},  {0, 0}};
const HelpMapEntry kDelayHelp[] = {{3370, 90130}, {3371, 90130}, {3372, 90130}, {3373, 90140}, {3374, 90140},
                                   {3375, 90140}, {1547, 90030}, {1553, 90030}, {1548, 90060}, {1552, 90060},
                                   {1554, 90070}, {1092, 1520},  {1091, 1530},  {1090, 1540},  {1341, 7777},
                                   {0, 0}};
const HelpMapEntry kBoxHelp[] = {{1547, 90030}, {1553, 90030}, {1548, 90060}, {1552, 90060}, {1554, 90070},
                                 {1551, 90120}, {1557, 90120}, {1559, 90120}, {1556, 90110}, {1558, 90110},
                                 {1560, 90110}, {1092, 1520},  {1091, 1530},  {1090, 1540},  {1341, 7777},
                                 {0, 0}};

// The row count is taken from the array, so a row added to or removed from a dialog needs no
// change here.
const PageControls kSecureControls{kSecureRows, static_cast<std::int32_t>(std::size(kSecureRows)), 90080,
                                   kSecureHelp, nullptr, 0};
const PageControls kSampleControls{kSampleRows, static_cast<std::int32_t>(std::size(kSampleRows)), 90150,
                                   kSampleHelp, nullptr, 0};
const PageControls kDelayControls{kDelayRows, static_cast<std::int32_t>(std::size(kDelayRows)), 90160, kDelayHelp,
                                  nullptr, 0};
const PageControls kBoxControls{kBoxRows, static_cast<std::int32_t>(std::size(kBoxRows)), 90170, kBoxHelp, nullptr,
                                0};

// The settings the Defaults button resets.
constexpr std::uint16_t kSecureResets[] = {kFidJobUserId, kFidJobPin, kFidJobPassword};
// Only the user id: the sample dialog has no password row whose setting would need a reset.
constexpr std::uint16_t kSampleResets[] = {kFidJobUserId};

// Common body of the four dialog procedures. It looks up the framework's handler for the message,
// offers jtd_OnInitDialog as the replacement for slot 1, and dispatches with the dialog's page
// class. A message without a handler gives 0, which tells the system that the dialog procedure did
// not process it.
INT_PTR DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass) {
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindModal, &handler, &slot)) return 0;
  pg_OverrideHandler(jtd_OnInitDialog, 1, &handler, slot);
  return pg_Dispatch(page, message, wParam, lParam, pageClass, kPageKindModal, handler);
}

}  // namespace

// A dialog's page class links three places: the WndInfo entry with its controls, the PageTemplate,
// and the constant its dialog procedure hands to DialogProc. They have to agree, or a dialog would
// run with the rows of another one.
const WndInfo kSecurePrintEntry{kDialogSecurePrint, &kSecureControls, nullptr};
const WndInfo kSamplePrintEntry{kDialogSamplePrint, &kSampleControls, nullptr};
const WndInfo kDelayPrintEntry{kDialogDelayPrint, &kDelayControls, nullptr};
const WndInfo kBoxPrintEntry{kDialogBoxPrint, &kBoxControls, nullptr};
const PageTemplate kSecurePrintDialog{kIddSecurePrint, jtd_SecurePrintDialogProc, kDialogSecurePrint, kNoControl, 0,
                                      nullptr, 0};
const PageTemplate kSamplePrintDialog{kIddSamplePrint, jtd_SamplePrintDialogProc, kDialogSamplePrint, kNoControl, 0,
                                      nullptr, 0};
const PageTemplate kDelayPrintDialog{kIddDelayPrint, jtd_DelayPrintDialogProc, kDialogDelayPrint, kNoControl, 0,
                                     nullptr, 0};
const PageTemplate kBoxPrintDialog{kIddBoxPrint, jtd_BoxPrintDialogProc, kDialogBoxPrint, kNoControl, 0, nullptr, 0};

// Gives the details dialog of a job type, or nullptr where the type has none, kJobTypeNormal
// included, so the result must be tested before use. The value is compared whole, so pass the bare
// job type with no higher bits set.
const PageTemplate* jtd_DialogForJobType(std::uint32_t jobType) {
  switch (jobType) {
    case kJobTypeSecure:
      return &kSecurePrintDialog;
    case kJobTypeSample:
      return &kSamplePrintDialog;
    case kJobTypeBox:
      return &kBoxPrintDialog;
    case kJobTypeDelay:
      return &kDelayPrintDialog;
    default:
      return nullptr;
  }
}

// --- helpers ------------------------------------------------------------------------------

namespace {

// unique_ptr calls its deleter for non-null pointers only, so a list that could not be created
// needs no extra test here.
struct ListFreer {
  void operator()(OptionList* list) const { opt_FreeOptionList(list); }
};
using ListHolder = std::unique_ptr<OptionList, ListFreer>;

// Texts held this way come from GlobalAlloc, as in CopyPart, and must go back through GlobalFree;
// delete or free would use the wrong heap functions.
struct TextFreer {
  void operator()(WCHAR* text) const {
    if (text) GlobalFree(text);
  }
};
using TextHolder = std::unique_ptr<WCHAR, TextFreer>;

HWND PageOf(CallContext* context) { return pg_GetCallWindow(context); }

const SheetState* SheetOf(CallContext* context) { return pg_GetSheetState(PageOf(context)); }

// Without a sheet state every flag reads as false. The handlers then treat fields as required and,
// where they rely on this function alone, take the short formats.
bool SheetFlag(CallContext* context, DWORD flag) {
  const SheetState* sheet = SheetOf(context);
  return sheet && utl_TestFeatureBit(&sheet->flags, flag);
}

bool NothingRequired(CallContext* context) { return SheetFlag(context, kSheetFlagNothingRequired); }

// lParam is read as an NMHDR only once the message is known to be WM_NOTIFY; for other messages it
// may be any number. Codes are compared as UINT, the type of NMHDR::code, which is why callers
// cast the PSN_ constants.
bool IsNotify(UINT message, LPARAM lParam, UINT code) {
  return message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == code;
}

// Two messages count as showing the row: the framework's own refresh and the property sheet's
// PSN_SETACTIVE. Handlers do their setup of limits, active items and padding on either.
bool IsActivation(UINT message, LPARAM lParam) {
  return message == UIM_REFRESH || IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE));
}

// The format's length goes to the control when the dialog shows the row.
std::int32_t RunEditWithFormat(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const ControlRow* row, const EditFormat* format) {
  // The list is a local array, so the pointer given to RunDefault is good only during that call.
  const EditFormat* const formats[] = {format};
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, formats);
  // The limit is sent again on each activation because the format can differ between the long and
  // short variant. EM_LIMITTEXT restricts what the user types; it does not shorten text that the
  // program puts into the field.
  if (IsActivation(message, lParam))
    SendDlgItemMessageW(PageOf(context), row->controlId, EM_LIMITTEXT, static_cast<WPARAM>(format->maxChars), 0);
  return result;
}

// The size is in bytes and includes the terminator: an empty text is passed as (0 + 1) * 2 = 2
// bytes. The value goes in as the address of the string pointer.
bool WriteText(void* devmode, void* printerData, std::uint16_t id, const std::u16string& text) {
  const char16_t* value = text.c_str();
  return fid_SetValue(id, devmode, printerData, tarndm::kTypeString,
                      static_cast<std::int32_t>((text.size() + 1) * sizeof(char16_t)), &value) == tarndm::kDmaOk;
}

// The number of option record n of a setting.
bool OptionNumber(CallContext* context, std::uint16_t id, WORD n, std::int64_t* out) {
  // Fails without a model, without record n, or when the record's value is not a number, so
  // callers must test the result before they use the output. The value is read before the record
  // is freed, since it was obtained from that record.
  DddOptionInfo* info = nullptr;
  std::uint16_t error = 0;
  if (!context->model || !ddd_GetOptionInfo(context->model, id, n, &info, &error) || !info) return false;
  const void* value = nullptr;
  WORD type = 0;
  ddd_GetOptionInfoFields(info, &value, nullptr, &type, nullptr);
  const bool read = value && cst_ReadNumber(type, value, out);
  ddd_FreeOptionInfo(&info);
  return read;
}

// Builds a new list from the context's current settings on each call, and the holder owns it. The
// holder can be empty, so callers test it. A list made before a setting changes does not have to
// match the settings afterwards.
ListHolder ListOf(CallContext* context, std::uint16_t id) {
  const SheetState* sheet = SheetOf(context);
  const UnitFlags units{};
  return ListHolder(dm_CreateOptionList(sheet ? sheet->printer : nullptr, context->model, id, pg_GetResourceModule(),
                                        0, nullptr, context->devmode, context->printerData, &units));
}

// The entry text of the setting's current value in its list; empty when
// there is none.
std::u16string CurrentEntryText(CallContext* context, OptionList* list, std::uint16_t id) {
  // Reads the setting, finds the entry with that value and copies its text. A missing list, a
  // failed read, a value without an entry (negative index) and an entry without text all give an
  // empty string, so callers need no error path.
  if (!list) return {};
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, context->devmode, context->printerData, &type, &size, &holder) != tarndm::kDmaOk) return {};
  const std::int32_t index = opt_FindEntryByValue(list, &holder, type);
  const WCHAR* text = index >= 0 ? opt_GetEntryText(list, index) : nullptr;
  return text ? text : u"";
}

// Copies the name into a string and hands the allocated buffer to a TextHolder, so the caller has
// nothing to free.
std::u16string NamePart(const std::u16string& entry) {
  WCHAR* name = nullptr;
  std::u16string out;
  if (jtd_CopyEntryName(entry.c_str(), &name) && name) out = name;
  TextHolder hold(name);
  return out;
}

std::u16string ListName(OptionList* list) {
  const WCHAR* name = list ? opt_GetListName(list) : nullptr;
  return name ? name : u"";
}

// LoadStringW returns the length without the terminator and 0 on failure, which becomes an empty
// string. Texts longer than 511 characters are cut to the buffer.
std::u16string LoadText(UINT id) {
  WCHAR text[512] = {};
  const int n = LoadStringW(pg_GetResourceModule(), id, text, 512);
  return n > 0 ? std::u16string(text, static_cast<std::size_t>(n)) : std::u16string();
}

// Gives an empty string when the text cannot be loaded or formatted. Warn ignores empty texts, so
// in that case no blank message box appears.
std::u16string Formatted(HWND page, UINT id, std::span<const tarncore::FormatArg> args) {
  WCHAR* text = nullptr;
  std::u16string out;
  if (uiu_LoadFormattedString(page, &text, 0, id, args) && text) out = text;
  TextHolder hold(text);
  return out;
}

void Warn(HWND page, const std::u16string& text) {
  if (text.empty()) return;
  uiu_ShowResourceMessage(page, static_cast<int>(tarncst::kIdsConflictCaption), nullptr, MB_ICONWARNING, kTextGiven,
                          text.c_str());
}

// The record kept for an edit control, or null if there is none. Its busy mark is shared by the
// handlers in order to keep a warning from setting off another one while its message box is open.
EditPending* PendingOf(HWND page, int control) {
  return static_cast<EditPending*>(pg_FindPageListData(kEditPendingList, page, control, 0));
}

// The password setting of the secure dialog: the scrambled password where
// the sheet has long passwords, else the PIN.
std::uint16_t PasswordSetting(CallContext* context) {
  return SheetFlag(context, kSheetFlagLongPasswords) ? kFidJobPassword : kFidJobPin;
}

// Finds the row of a control on the current page. The result is null when the page has no rows or
// none with this control id.
const ControlRow* FindRow(CallContext* context, int control) {
  std::int32_t pageClass = 0;
  pg_GetCallPageClass(context, &pageClass);
  const ControlRow* rows = pg_GetPageRows(PageOf(context), pageClass);
  const std::int32_t count = pg_GetPageRowCount(PageOf(context), pageClass);
  const ControlRow* row = nullptr;
  return rows && pg_FindRowByControlId(control, rows, count, &row) && row ? row : nullptr;
}

std::int32_t CallPageClass(CallContext* context) {
  std::int32_t pageClass = 0;
  pg_GetCallPageClass(context, &pageClass);
  return pageClass;
}

}  // namespace

}  // namespace tarnui

using namespace tarnui;

// --- dialog procedures --------------------------------------------------------------------

INT_PTR CALLBACK jtd_SecurePrintDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // The four procedures differ only in the page class, which selects the rows that DialogProc
  // works with.
  return DialogProc(page, message, wParam, lParam, kDialogSecurePrint);
}
INT_PTR CALLBACK jtd_SamplePrintDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return DialogProc(page, message, wParam, lParam, kDialogSamplePrint);
}
INT_PTR CALLBACK jtd_DelayPrintDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return DialogProc(page, message, wParam, lParam, kDialogDelayPrint);
}
INT_PTR CALLBACK jtd_BoxPrintDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return DialogProc(page, message, wParam, lParam, kDialogBoxPrint);
}

INT_PTR jtd_OnInitDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                         DispatchFrame* frame) {
  // The framework's initialization runs first, and the context is looked at only afterwards. Its
  // result is returned unchanged because for WM_INITDIALOG the return value decides whether the
  // system sets the default focus.
  const INT_PTR result = pg_OnInitModalDialog(page, message, wParam, lParam, pageClass, frame);
  if (frame && frame->context) {
    CallContext* context = frame->context;
    ListHolder list = ListOf(context, kFidJobType);
    WCHAR* description = nullptr;
    // The description is the part of the job type's entry text after the last carriage return. An
    // entry without one yields an empty description, which clears the control.
    if (jtd_CopyEntryDescription(CurrentEntryText(context, list.get(), kFidJobType).c_str(), &description) &&
        description)
      SetDlgItemTextW(page, kIdcJobDescription, description);
    TextHolder hold(description);
  }
  return result;
}

// --- texts --------------------------------------------------------------------------------

namespace {

// Splits an entry text at its last carriage return: "Secure\rNeeds a PIN" gives the name "Secure"
// and the description "Needs a PIN", and "A\rB\rC" gives "A\rB" and "C". Without a carriage return
// the whole text is the name and the description is empty, still with result 1 and a buffer. The
// caller owns the buffer and frees it with GlobalFree. On 0 there is no buffer; with a null
// argument the output is not even written.
int CopyPart(LPCWSTR entryText, WCHAR** out, bool name) {
  if (!entryText || !out) return 0;
  *out = nullptr;
  const std::u16string text(entryText);
  const auto cr = text.rfind(u'\r');
  std::u16string part;
  if (cr == std::u16string::npos)
    part = name ? text : std::u16string();
  else
    part = name ? text.substr(0, cr) : text.substr(cr + 1);
  // GPTR gives fixed memory, so the returned handle is the pointer itself. The size counts the
  // terminator: a name of 6 characters takes (6 + 1) * 2 = 14 bytes.
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (part.size() + 1) * sizeof(WCHAR)));
  if (!copy) return 0;
  std::memcpy(copy, part.c_str(), (part.size() + 1) * sizeof(WCHAR));
  *out = copy;
  return 1;
}

}  // namespace

int jtd_CopyEntryName(LPCWSTR entryText, WCHAR** out) { return CopyPart(entryText, out, true); }
int jtd_CopyEntryDescription(LPCWSTR entryText, WCHAR** out) { return CopyPart(entryText, out, false); }

// Looks at the first character only, so a text of blanks counts as filled. For a control the
// dialog does not have, nothing is copied and the zeroed buffer reads as empty; callers therefore
// check that the field belongs to the dialog first.
bool jtd_IsEditEmpty(CallContext* context, int control) {
  WCHAR text[kEmptyCheckChars + 1] = {};
  GetDlgItemTextW(PageOf(context), control, text, kEmptyCheckChars + 1);
  return text[0] == 0;
}

// Builds the warning in two stages: a line from the field's name and the text for an empty value,
// then the message from the job type setting's name, the chosen job type and that line.
void jtd_WarnMissingField(CallContext* context, std::uint16_t setting) {
  HWND page = PageOf(context);
  ListHolder jobTypes = ListOf(context, kFidJobType);
  ListHolder field = ListOf(context, setting);
  const std::u16string jobName = NamePart(CurrentEntryText(context, jobTypes.get(), kFidJobType));
  const std::u16string empty = LoadText(tarncst::kIdsEmptyText5129);
  // The field's name comes from its option list. If no list could be made, the name is taken from
  // the model's record for the setting, and it is copied before that record is freed.
  const std::u16string fieldName = field ? ListName(field.get()) : [&] {
    const WCHAR* name = nullptr;
    DddRecord* record = nullptr;
    std::uint16_t error = 0;
    std::u16string out;
    if (context->model && ddd_GetIdRecord(context->model, setting, nullptr, nullptr, &name, &record, &error) && name)
      out = name;
    if (record) ddd_FreeRecord(record);
    return out;
  }();
  const tarncore::FormatArg lineArgs[] = {fieldName, empty};
  const std::u16string line = Formatted(page, tarncst::kIdsSettingLine, lineArgs);
  const std::u16string jobTypeName = ListName(jobTypes.get());
  const tarncore::FormatArg args[] = {jobTypeName, jobName, line};
  Warn(page, Formatted(page, tarncst::kIdsConflict, args));
}

// Warns and then sets the job type back to normal, in this dialog's settings and in the opener's.
// The names are collected first, because after the change the current entry would be the normal
// one and the message could no longer name the type the user chose. Returns 0 only when a write
// fails.
int jtd_FallBackToNormalPrint(CallContext* context) {
  HWND page = PageOf(context);
  ListHolder jobTypes = ListOf(context, kFidJobType);
  // Entry 0 of the job type list supplies the name of normal printing for the message, so this
  // relies on that entry being first.
  const WCHAR* normal = jobTypes ? opt_GetEntryText(jobTypes.get(), 0) : nullptr;
  const std::u16string jobTypeName = ListName(jobTypes.get());
  const std::u16string chosen = NamePart(CurrentEntryText(context, jobTypes.get(), kFidJobType));
  const std::u16string normalName = NamePart(normal ? normal : u"");
  const tarncore::FormatArg lineArgs[] = {jobTypeName, normalName};
  const std::u16string line = Formatted(page, tarncst::kIdsSettingLine, lineArgs);
  // The user chose the other job type and gave up on its details: the
  // message says why the job type changes back.
  const tarncore::FormatArg args[] = {chosen, line};
  Warn(page, Formatted(page, kIdsDetailsNotEntered, args));
  // An enforced job type must not be altered here. The user still gets the warning, but the
  // settings stay as they are and the call counts as successful.
  if (context->model && cfg_IsSettingEnforced(kFidJobType, context->model->overrides)) return 1;
  if (fid_SetValueTypedV(context->devmode, context->printerData, kFidJobType, tarndm::kTypeWord, kJobTypeNormal) !=
      tarndm::kDmaOk)
    return 0;
  // A cancelled dialog hands its settings back to nobody: the job type is
  // turned back in the opener's settings too, where the job takes it from.
  SheetSession* session = pg_GetPageData(page);
  // The opener is found through the session's owner window. Comparing it with the dialog's own
  // session avoids writing the same settings twice.
  SheetSession* opener = session && session->owner ? pg_GetPageData(session->owner) : nullptr;
  if (opener && opener != session &&
      fid_SetValueTypedV(opener->current.devmode, opener->current.printerData, kFidJobType, tarndm::kTypeWord,
                         kJobTypeNormal) != tarndm::kDmaOk)
    return 0;
  return 1;
}

void jtd_ClearPassword(CallContext* context) {
  const std::uint16_t setting = PasswordSetting(context);
  // Where the dialog shows the password, the change goes through its row
  // so that the field and its kept value follow.
  const ControlRow* row = CallPageClass(context) == kDialogSecurePrint ? FindRow(context, kIdcJobPassword) : nullptr;
  const ControlStoreOps* store = ctl_GetControlStore();
  // The row is used only while its active item is the setting to clear. If the row currently
  // stands for the other of PIN and password, a change through it would clear the wrong one, so
  // the setting is then written directly below.
  if (row && store && store->changeValue && itm_GetRowActiveItem(PageOf(context), row) == setting) {
    WCHAR empty[1] = {0};
    std::uint16_t* changed = nullptr;
    // On kValueChanged the list of changed ids is handed on with the change result; otherwise it
    // is released here. The direct write below is not tried in either case.
    if (store->changeValue(context, row, empty, &changed) == kValueChanged)
      pg_SetChangeResult(context, 1, changed, row);
    else if (changed)
      GlobalFree(changed);
    return;
  }
  WriteText(context->devmode, context->printerData, setting, u"");
}

int dlg_RestoreItemDefaults(CallContext* context, const ControlRow* row, const std::uint16_t* ids,
                            std::int32_t count) {
  // Sets each listed setting to its default and goes on after a failure. If the second of three
  // fails, the first and third are still reset and reported to the rows, and the result is 0; 1
  // means that all of them were reset. Bad arguments also give 0.
  if (!context || !ids || count <= 0) return 0;
  int all = 1;
  std::vector<std::uint16_t> changed;
  for (std::int32_t i = 0; i < count; ++i) {
    if (dm_ApplyDefaultValue(context->model, context->devmode, ids[i], context->printerData) == 1)
      changed.push_back(ids[i]);
    else
      all = 0;
  }
  // The rows hear the change as one made by the button's row, so every
  // field shows its setting's new value.
  if (!changed.empty() && ctl_AppendChangedIds(context, changed.data(), static_cast<std::int32_t>(changed.size())))
    pg_SetChangeResult(context, 1, pg_GetChangedIds(context), row);
  return all;
}

// --- row handlers -------------------------------------------------------------------------

std::int32_t jtd_UserIdEditHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const ControlRow* row, const void* extra) {
  (void)extra;
  // The format is chosen anew for each message, so the field follows the sheet's long name flag:
  // 24 characters with it, 8 without.
  const EditFormat* format =
      SheetFlag(context, kSheetFlagLongNames) ? &JobTypeFormats::kUserIdLong : &JobTypeFormats::kUserIdShort;
  const std::uint16_t password = PasswordSetting(context);
  std::int64_t minimum = 0;
  // Option record 1 of the password setting holds a number; above 0 it makes the password
  // required. If it cannot be read, the field works as a plain edit row and none of the checks
  // below apply.
  if (!OptionNumber(context, password, 1, &minimum)) return RunEditWithFormat(context, message, wParam, lParam, row, format);
  const bool secure = CallPageClass(context) == kDialogSecurePrint;
  const bool required = !NothingRequired(context);
  // Returning 1 ends the validation here, before the default handling runs. The user id is checked
  // first, so with both fields empty the user sees a single warning, the one about the user id.
  if (message == UIM_VALIDATE && required) {
    if (jtd_IsEditEmpty(context, kIdcJobUserId)) {
      jtd_WarnMissingField(context, kFidJobUserId);
      return 1;
    }
    // The test for the secure dialog is needed because the sample dialog has no password field,
    // and jtd_IsEditEmpty would report the absent control as empty.
    if (secure && minimum > 0 && jtd_IsEditEmpty(context, kIdcJobPassword)) {
      jtd_WarnMissingField(context, password);
      return 1;
    }
  }
  // PSN_RESET means the dialog was cancelled. If required details are still missing at that point,
  // the job type cannot be kept and goes back to normal. The fields are read before the default
  // handling of the message.
  if (IsNotify(message, lParam, static_cast<UINT>(PSN_RESET)) && required &&
      (jtd_IsEditEmpty(context, kIdcJobUserId) || (secure && minimum > 0 && jtd_IsEditEmpty(context, kIdcJobPassword))))
    jtd_FallBackToNormalPrint(context);
  const std::int32_t result = RunEditWithFormat(context, message, wParam, lParam, row, format);
  // This has to come after the default handling, which brings the stored value into the field. A
  // password without a user id is then dropped when the dialog is shown.
  if (IsActivation(message, lParam) && jtd_IsEditEmpty(context, kIdcJobUserId)) jtd_ClearPassword(context);
  return result;
}

std::int32_t jtd_PasswordEditHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const ControlRow* row, const void* extra) {
  (void)extra;
  const bool longPasswords = SheetFlag(context, kSheetFlagLongPasswords) || !SheetOf(context);
  // The active item is set before the default handling runs, so that the field is filled from the
  // matching setting: item 1 is the password, item 0 the PIN.
  if (IsActivation(message, lParam)) itm_SetRowCurrentIndex(PageOf(context), row, longPasswords ? 1 : 0);
  const EditFormat* format = longPasswords ? &JobTypeFormats::kPassword : &JobTypeFormats::kPin;
  return RunEditWithFormat(context, message, wParam, lParam, row, format);
}

std::int32_t jtd_BoxPasswordEditHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const ControlRow* row, const void* extra) {
  (void)extra;
  const bool longPasswords = SheetFlag(context, kSheetFlagLongPasswords);
  // As in jtd_PasswordEditHandler, the item has to be chosen before the row is shown. The format
  // picked below must belong to the same choice: 20 characters for the password, 4 for the PIN.
  if (IsActivation(message, lParam)) itm_SetRowCurrentIndex(PageOf(context), row, longPasswords ? 1 : 0);
  const EditFormat* format = longPasswords ? &JobTypeFormats::kBoxPassword : &JobTypeFormats::kBoxPin;
  return RunEditWithFormat(context, message, wParam, lParam, row, format);
}

std::int32_t jtd_DocNameEditHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const ControlRow* row, const void* extra) {
  (void)extra;
  // Only the low byte of the value is the job type, so 0x0103 would count as type 3. Box jobs take
  // names of 24 characters whatever the sheet says; other types do so only with the long name flag
  // and otherwise get 12.
  std::int64_t jobType = 0;
  uiu_GetPageItemValue(context, kFidJobType, &jobType);
  const bool longName = (jobType & 0xFF) == kJobTypeBox || SheetFlag(context, kSheetFlagLongNames);
  return RunEditWithFormat(context, message, wParam, lParam, row,
                           longName ? &JobTypeFormats::kDocNameLong : &JobTypeFormats::kDocNameShort);
}

// Finds the highest box number in the text of the list's first entry, after its last carriage
// return: "Box\r200" gives 200. Without a list, an entry or a carriage return, or when the rest is
// not a number above 0, kDefaultBoxLimit applies.
std::int32_t jtd_BoxNumberLimit(CallContext* context) {
  ListHolder list = ListOf(context, kFidBoxNumber);
  const WCHAR* entry = list ? opt_GetEntryText(list.get(), 0) : nullptr;
  if (!entry) return kDefaultBoxLimit;
  const std::u16string text(entry);
  const auto cr = text.rfind(u'\r');
  if (cr == std::u16string::npos) return kDefaultBoxLimit;
  char* ansi = nullptr;
  int length = 0;
  std::int32_t limit = 0;
  const bool parsed = uiu_WideToAnsi(text.substr(cr + 1).c_str(), &ansi, &length) && ansi &&
                      uiu_ParseInt32(ansi, &limit) && limit > 0;
  if (ansi) GlobalFree(ansi);
  return parsed ? limit : kDefaultBoxLimit;
}

// Returns 1 if the number may stay and 0 if it is refused. A refusal from a hidden wish to store
// is the same for all fields, but the warning needs an enabled control with a pending record;
// without one the result is 0 and no message appears.
int jtd_CheckBoxNumber(CallContext* context, const ControlRow* row, const EditFormat** format) {
  if (!context || !row || !format || !*format) return 0;
  HWND page = PageOf(context);
  HWND edit = GetDlgItem(page, row->controlId);
  EditPending* pending = edit && IsWindowEnabled(edit) ? PendingOf(page, row->controlId) : nullptr;
  const std::int32_t limit = jtd_BoxNumberLimit(context);
  WCHAR text[16] = {};
  GetDlgItemTextW(page, row->controlId, text, 16);
  // An empty field passes at this point, before the character and range tests; the cancel path in
  // jtd_BoxNumberEditHandler looks at emptiness separately.
  if (text[0] == 0) return 1;
  const EditFormat* f = *format;
  CharClassLists lists{};
  if (f->rule) lists = CharClassLists{f->rule->allowedSingle, f->rule->allowedDouble, nullptr, nullptr};
  bool accepted = false;
  if (uiu_ValidateTextChars(text, lists, f->flags, 0)) {
    char* ansi = nullptr;
    int length = 0;
    std::int32_t n = 0;
    // With a limit of 200, "1" and "200" are accepted while "0" and "201" are not. The unsigned
    // comparison also turns a negative number into a very large one: -1 becomes 4294967295 and
    // exceeds the limit.
    accepted = uiu_WideToAnsiStrict(text, &ansi, &length) && ansi && uiu_ParseInt32(ansi, &n) &&
               static_cast<std::uint32_t>(n) >= 1 && static_cast<std::uint32_t>(n) <= static_cast<std::uint32_t>(limit);
    if (ansi) GlobalFree(ansi);
  }
  if (accepted) return 1;
  // Only a shown, enabled field is warned about (one warning at a time).
  if (pending && !pending->busy) {
    // The message box takes the focus from the field, which can send EN_KILLFOCUS and lead back
    // into this check. The busy mark keeps that inner call from opening a second box. It is
    // cleared last, after the stored value is shown again and the focus is back in the field.
    pending->busy = 1;
    ListHolder list = ListOf(context, kFidBoxNumber);
    const std::u16string name = ListName(list.get());
    const tarncore::FormatArg args[] = {name, 1, limit};
    Warn(page, Formatted(page, kIdsBoxNumberRange, args));
    ctl_ShowEditValue(context, row, f);
    SetFocus(edit);
    pending->busy = 0;
  }
  return 0;
}

std::int32_t jtd_BoxNumberEditHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const ControlRow* row, const void* extra) {
  const auto* tables = static_cast<const EditFormat* const*>(extra);
  // A copy is needed because the flags may be changed for this one message; the table's format is
  // a shared constant.
  EditFormat format = tables && tables[0] ? *tables[0] : kBoxNumberFormat;
  // Where the sheet requires nothing, an empty box number is accepted. This
  // follows the sheet on every message rather than a process-wide switch, so
  // one printer's sheet never relaxes another's.
  if (NothingRequired(context)) format.flags |= kEditLenient;
  const EditFormat* current = &format;
  const bool leaving = message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS;
  // The number is checked both when the field loses the focus and on validation. A refused one
  // returns before RunDefault, so the default handling does not see it.
  if ((leaving || message == UIM_VALIDATE) && !jtd_CheckBoxNumber(context, row, &current)) return 1;
  if (IsNotify(message, lParam, static_cast<UINT>(PSN_RESET)) && !NothingRequired(context) &&
      jtd_IsEditEmpty(context, kIdcJobBoxNumber))
    jtd_FallBackToNormalPrint(context);
  const EditFormat* const formats[] = {&format};
  return RunDefault(context, message, wParam, lParam, row, formats);
}

// Pads hours and minutes below 10 with a zero, so 7 is shown as "07". Values from 10 up already
// have two digits and are skipped, as are values that cannot be read. Only the display changes,
// not the setting.
void jtd_ShowTwoDigitTime(CallContext* context) {
  HWND page = PageOf(context);
  const std::pair<std::uint16_t, int> fields[] = {{kFidPrintHour, kIdcJobHours}, {kFidPrintMinute, kIdcJobMinutes}};
  for (const auto& [id, control] : fields) {
    std::int64_t value = 0;
    if (!uiu_GetPageItemValue(context, id, &value) || value < 0 || value >= 10) continue;
    WCHAR text[4] = {u'0', static_cast<WCHAR>(u'0' + value), 0, 0};
    WCHAR shown[4] = {};
    GetDlgItemTextW(page, control, shown, 4);
    // Setting the text makes an edit control send EN_CHANGE, so it is done only when the shown
    // text differs.
    if (std::u16string(shown) != text) SetDlgItemTextW(page, control, text);
  }
}

std::int32_t jtd_TimeEditHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const ControlRow* row, const void* extra) {
  // The default handling comes first, because it may rewrite the field from the stored value and
  // would undo the padding.
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  const bool killFocus = message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS;
  if (IsActivation(message, lParam) || killFocus) {
    const EditPending* pending = PendingOf(PageOf(context), row->controlId);
    // While the field is marked busy its text is left alone, so that padding does not interfere
    // with a warning in progress.
    if (!pending || !pending->busy) jtd_ShowTwoDigitTime(context);
  }
  // Selecting positions 0 to 2 covers both digits. The field holds two characters at most, so
  // without the selection the user would have to delete before typing.
  if (message == WM_COMMAND && HIWORD(wParam) == EN_SETFOCUS)
    SendDlgItemMessageW(PageOf(context), row->controlId, EM_SETSEL, 0, 2);
  return result;
}

std::int32_t jtd_TimeSpinHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const ControlRow* row, const void* extra) {
  // An up-down control reports its new position in the high word of wParam with SB_THUMBPOSITION.
  // At the end of the range a further step gives the same position again, and comparing it with
  // the stored value reveals that step.
  if (message == WM_VSCROLL && LOWORD(wParam) == SB_THUMBPOSITION && row->itemCount > 0) {
    const ControlStoreOps* store = ctl_GetControlStore();
    std::int32_t minimum = 0, maximum = 0;
    std::int64_t stored = 0;
    if (store && store->rowRange && store->rowRange(context, row, &minimum, &maximum) &&
        uiu_GetPageItemValue(context, row->items[0].functionId, &stored)) {
      const auto position = static_cast<std::int16_t>(HIWORD(wParam));
      std::int32_t wrapped = position;
      // With a range of 0 to 23, a stored 0 and position 0 mean a step down from the minimum,
      // which wraps to 23; a stored 23 and position 23 wrap to 0. Going from 1 to 0 does not wrap,
      // since the stored value is still 1.
      if (position == minimum && stored == minimum)
        wrapped = maximum;
      else if (position == maximum && stored == maximum)
        wrapped = minimum;
      if (wrapped != position) {
        SendDlgItemMessageW(PageOf(context), row->controlId, UDM_SETPOS, 0, MAKELONG(static_cast<WORD>(wrapped), 0));
        // The step is taken from the position the control now has.
        wParam = MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(wrapped));
      }
    }
  }
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  // The new value has been written to the field as a plain number by now, so the leading zero is
  // restored after each scroll message.
  if (message == WM_VSCROLL) jtd_ShowTwoDigitTime(context);
  return result;
}

std::int32_t jtd_BoxOkButtonHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const ControlRow* row, const void* extra) {
  if (message == WM_COMMAND) {
    HWND page = PageOf(context);
    HWND edit = GetDlgItem(page, kIdcJobDocName);
    std::int64_t jobType = 0;
    uiu_GetPageItemValue(context, kFidJobType, &jobType);
    // Applies only to box jobs whose name field is enabled; a disabled field cannot be filled in
    // by the user, so it must not block OK.
    if ((jobType & 0xFF) == kJobTypeBox && edit && IsWindowEnabled(edit) && jtd_IsEditEmpty(context, kIdcJobDocName)) {
      EditPending* pending = PendingOf(page, kIdcJobDocName);
      // As in jtd_CheckBoxNumber, the busy mark covers the message box and the focus change.
      // Afterwards the field gets back the text last kept for it, or stays empty if there is none.
      if (pending && !pending->busy) {
        pending->busy = 1;
        Warn(page, LoadText(kIdsDocNameRequired));
        SetDlgItemTextW(page, kIdcJobDocName, pending->shownText ? pending->shownText : u"");
        SetFocus(edit);
        pending->busy = 0;
      }
      // Returned even when no warning was shown, so that the OK action in RunDefault does not run
      // while the name is missing.
      return 1;
    }
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

std::int32_t jtd_DefaultsButtonHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const ControlRow* row, const void* extra) {
  (void)wParam;
  (void)lParam;
  (void)extra;
  // The button is handled entirely here, without RunDefault; messages other than the click need no
  // work.
  if (message != WM_COMMAND) return 0;
  // Only the secure dialog resets the password settings too. Any other dialog that used this
  // handler would reset just the user id.
  if (CallPageClass(context) == kDialogSecurePrint)
    dlg_RestoreItemDefaults(context, row, kSecureResets, static_cast<std::int32_t>(std::size(kSecureResets)));
  else
    dlg_RestoreItemDefaults(context, row, kSampleResets, static_cast<std::int32_t>(std::size(kSampleResets)));
  return 0;
}
