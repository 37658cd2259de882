// The device options page: installable options, the paper of each tray, the
// printer's network address, the status-monitor link and reading the
// configuration from the printer.
#include <cstring>
#include <iterator>
#include <vector>

#include "devices_ids.h"
#include "page_support.h"
#include "page_set_ids.h"
#include "tarncore/fid.h"
#include "tarncore/fid_number.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnui/control_kit.h"
#include "tarnui/devcfg.h"
#include "tarnui/device_pages.h"
#include "tarnui/item_store.h"
#include "tarnui/list_controls.h"
#include "tarnui/page_sets.h"
#include "tarnui/push_buttons.h"
#include "tarnui/row_options.h"
#include "tarnui/sheet_session.h"
#include "tarnui/status_tools.h"
#include "tarnui/tooltips.h"
#include "tarnui/trays.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"

namespace tarnui {
namespace {

// FeatureBit turns the feature constant into the mask that uiu_TestSheetFlag is given.
// dlg_ConfigureFromPrinter tests this mask and the next one before it stores a community or SNMP
// version the printer reported.
constexpr DWORD kFeatureCommunityBit = FeatureBit(kFeatureCommunity);
constexpr DWORD kFeatureSnmpVersionBit = FeatureBit(kFeatureSnmpVersion);

// The null test on lParam stands before the cast, so a notification without a header gives false
// and is not followed.
bool IsNotify(UINT message, LPARAM lParam, UINT code) {
  return message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == code;
}

// These are the two moments at which the row handlers choose what they show. The cast keeps the
// comparison in the unsigned type of the header's code.
bool IsActivateOrRefresh(UINT message, LPARAM lParam) {
  return message == UIM_REFRESH || IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE));
}

using tarnui::RunDefault;

SheetState* SheetOf(const CallContext* context) { return pg_GetSheetState(pg_GetCallWindow(context)); }

// A call whose window has no sheet state counts as lacking the feature, so callers need no null
// check of their own.
bool ModelHas(const CallContext* context, DWORD feature) {
  const SheetState* sheet = SheetOf(context);
  return sheet != nullptr && uiu_TestSheetFlag(sheet, feature);
}

// A text setting's value (empty when it cannot be read or is no text).
std::u16string ReadText(void* devmode, void* printerData, std::uint16_t id) {
  tarncore::FidValueHolder holder;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  // Only a setting whose stored type is text gets past this line; the value of any other type must
  // not be read as a character pointer.
  if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk || type != kAttrText) return {};
  // The pointer comes from the local holder, so the characters are copied into the returned string
  // before the holder goes out of scope.
  const auto* text = static_cast<const WCHAR*>(holder.Pointer());
  return text ? std::u16string(text) : std::u16string();
}

// The setter gets the address of the pointer variable, not the characters themselves. An empty
// string is how a text setting is cleared.
bool WriteText(void* devmode, void* printerData, std::uint16_t id, const WCHAR* text) {
  return fid_SetValueSized(id, devmode, printerData, -1, static_cast<std::uint16_t>(kAttrText), &text);
}

// The present value is read only to learn the type the setting is stored with, and the number is
// then written under that type. A setting that cannot be read stays unwritten and gives false.
bool WriteNumber(void* devmode, void* printerData, std::uint16_t id, std::int64_t value) {
  tarncore::FidValueHolder holder;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk) return false;
  return fid_SetValueTypedV(devmode, printerData, id, type, value) == tarndm::kDmaOk;
}

// The value an entry of the configuration result carries: texts by their
// address, numbers in place.
bool StoreEntry(void* devmode, void* printerData, const ConfigSettingValue& entry) {
  // For a text the value field holds an address, which is turned back into a pointer here. A null
  // address stores an empty text.
  if (entry.type == kAttrText) {
    const auto* text = reinterpret_cast<const WCHAR*>(static_cast<std::uintptr_t>(entry.value));
    return WriteText(devmode, printerData, entry.functionId, text ? text : u"");
  }
  // A number is passed by the address of the entry's own value field, with the size and type the
  // entry states.
  return fid_SetValueSized(entry.functionId, devmode, printerData, static_cast<std::int32_t>(entry.size), entry.type,
                           &entry.value);
}

// A rule value goes through the change path, so its constraints run as if
// the user had chosen it.
void ApplyRuleEntry(CallContext* context, const ControlRow* row, void* devmode, void* printerData,
                    const ConfigSettingValue& entry) {
  // An entry with id 0 carries no setting and is passed over, the same test
  // dlg_ConfigureFromPrinter makes before its direct stores.
  if (entry.functionId == 0) return;
  // The change path starts from a record of the setting's present type, size and value, so these
  // are read before the new value is handed over.
  ValueRecord record;
  record.functionId = entry.functionId;
  if (fid_GetValue(entry.functionId, devmode, printerData, &record.type, &record.size, &record.value) !=
      tarndm::kDmaOk) {
    return;
  }
  std::uint16_t* changed = nullptr;
  // The list of changed ids is not used, because the callers of dlg_ConfigureFromPrinter refresh
  // the whole page after a successful read. It still has to be released; GlobalFree accepts the
  // null that remains when no list came back.
  itm_ChangeValue(context, row, &record, entry.type, &entry.value, &changed);
  GlobalFree(changed);
}

// The paper settings have consecutive ids from kFidFirstTrayPaper on, so the lists of all trays
// are rebuilt, not just that of the tray now picked.
void RebuildTrayPaperLists(HWND page) {
  for (int i = 0; i < kTrayPaperSettings; ++i) {
    dlg_RebuildRowOptionList(page, kPageClassDeviceOptions, static_cast<std::uint16_t>(kFidFirstTrayPaper + i));
  }
}

// Address and community go together: dlg_ConfigureFromPrinter takes both from one answer, and
// keeping one of them would mix the values of two printers.
void ClearAddressAndCommunity(void* devmode, void* printerData) {
  WriteText(devmode, printerData, kFidNetworkAddress, u"");
  WriteText(devmode, printerData, kFidCommunity, u"");
}

// The printer could not be asked: the address the user typed stays (it may
// be what lets the next try reach it), and the user is told.
void SayPrinterNotReached(HWND page) {
  uiu_ShowResourceMessage(page, static_cast<int>(kIdsAccountCaption), nullptr, MB_ICONWARNING | MB_OK,
                          static_cast<int>(kIdsPrinterNotReached), nullptr);
}

// Set while a click on the status link runs (sheet thread only).
thread_local bool linkClickRunning = false;

// The null stands where other refreshes pass a list of changed ids. The change code is 1 during
// the refresh and 0 afterwards, so a code set before this call does not survive it.
void RefreshWholePage(CallContext* context) {
  pg_SetChangeCode(context, 1);
  itm_RefreshPage(context, nullptr);
  pg_SetChangeCode(context, 0);
}

// --- rows ----------------------------------------------------------------------------------

constexpr std::uint8_t kLabelByState = kRowLabelByState;

// The option list and the option value combo share this table, so an index means the same setting
// in both. The ids run in two blocks, 4097 to 4128 (32) and 4353 to 4364 (12). If
// kInstallableOptionCount grew without new entries here, the rest would silently be zero entries.
constexpr ControlItem kInstallableOptions[kInstallableOptionCount] = {
    {4097, 3}, {4098, 3}, {4099, 3}, {4100, 3}, {4101, 3}, {4102, 3}, {4103, 3}, {4104, 3}, {4105, 3},
    {4106, 3}, {4107, 3}, {4108, 3}, {4109, 3}, {4110, 3}, {4111, 3}, {4112, 3}, {4113, 3}, {4114, 3},
    {4115, 3}, {4116, 3}, {4117, 3}, {4118, 3}, {4119, 3}, {4120, 3}, {4121, 3}, {4122, 3}, {4123, 3},
    {4124, 3}, {4125, 3}, {4126, 3}, {4127, 3}, {4128, 3}, {4353, 3}, {4354, 3}, {4355, 3}, {4356, 3},
    {4357, 3}, {4358, 3}, {4359, 3}, {4360, 3}, {4361, 3}, {4362, 3}, {4363, 3}, {4364, 3}};

// The three tray combos: the 15 trays' settings of their column, then the
// 15 of the further column block.
template <std::uint16_t kFirst, std::uint16_t kSecond>
struct TrayColumn {
  // With 15 trays this makes 30 entries. In the paper column index 0 is 6145, index 14 is 6159,
  // index 15 is 6220 and index 29 is 6234.
  ControlItem items[2 * kTrayPaperSettings];
  // The empty braces give every entry a value before the loop runs, which a constexpr constructor
  // needs before C++20.
  constexpr TrayColumn() : items{} {
    for (int i = 0; i < kTrayPaperSettings; ++i) {
      items[i] = {static_cast<std::uint16_t>(kFirst + i), 3};
      items[kTrayPaperSettings + i] = {static_cast<std::uint16_t>(kSecond + i), 3};
    }
  }
};
// The columns follow one another without a gap: paper ends at 6159 and feed begins at 6160, feed
// ends at 6174 and media begins at 6175. A sixteenth tray would therefore make the ids of two
// columns overlap.
constexpr TrayColumn<6145, 6220> kTrayPaperItems;
constexpr TrayColumn<6160, 6235> kTrayFeedItems;
constexpr TrayColumn<6175, 6250> kTrayMediaItems;

constexpr ControlItem kTrayItems[] = {{kFidSelectedTray, 3}};
// kItemShowsNothing is in the table so that dlg_TypeNameEditHandler has an item to make current
// when the media code maps to no name.
constexpr ControlItem kTypeNameItems[] = {{kItemShowsNothing, 3}, {6401, 3}, {6402, 3}, {6403, 3}, {6404, 3},
                                          {6405, 3}};
// Two rows use this one setting, the push button and the state button.
constexpr ControlItem kConfigureItems[] = {{kFidConfigureButton, 3}};
constexpr ControlItem kAddressItems[] = {{kFidNetworkAddress, 3}};
constexpr ControlItem kStatusLinkItems[] = {{kFidStatusLink, 3}};
constexpr ControlItem kPageRowItems[] = {{8210, 3}};
constexpr ControlItem kRefreshAItems[] = {{4129, 3}};
// The row that uses this table has no control kind and no handler; it ties the ids to a control id
// and nothing more.
constexpr ControlItem kRefreshBItems[] = {{4609, 3}, {4610, 3}, {4611, 3}, {4612, 3}, {4614, 3}, {4615, 3},
                                          {4616, 3}, {4617, 3}, {4618, 3}, {4619, 3}, {4613, 3}, {4621, 3},
                                          {4622, 3}};

// This list has one entry for each setting of its row, with name and value. kOptionsOfItem is the
// other way round: it lists the options of the one setting that is current in the row.
constexpr ListFormat kOptionList = {kListModeItems, kListItemName | kListItemValue, 120, 0,
                                    nullptr,        nullptr,                        nullptr, nullptr};
constexpr ListFormat kOptionsOfItem = {kListModeOptions, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};
// The trays, each drawn with the paper and media it holds.
constexpr ListFormat kTrays = {kListModeOptions, 0, 0, kListOwnDraw, nullptr, nullptr, ctl_TrayListDrawHandler, nullptr};
constexpr EditFormat kTypeNameEdit = {kEditText | kEditLenient, 32, nullptr, nullptr, 0, nullptr};
constexpr EditFormat kAddressEdit = {kEditText | kEditLenient, 255, nullptr, nullptr, 0, nullptr};
// Edit rows name their format through a list of formats.
constexpr const EditFormat* kTypeNameFormats[] = {&kTypeNameEdit};
constexpr const EditFormat* kAddressFormats[] = {&kAddressEdit};
// The button has no action of its own, because dlg_ConfigureButtonHandler does the work once the
// default handling of the click is over.
constexpr PushButtonAction kConfigureAction = {kActionNone, nullptr};

// A row ties a control to its settings, its kind, its handler and the format that handler receives
// as extra. The combos and the type name edit may hold many settings but show one at a time, the
// row's current item, which their handlers choose on activation and refresh. The item count must
// match the table: 30 for each tray combo, 6 for the type name.
constexpr ControlRow kRows[] = {
    {IDC_DEVOPT_OPTION_LIST, kInstallableOptionCount, kInstallableOptions, kKindList, nullptr, &kOptionList,
     kNoControl, kNoControl, nullptr},
    {IDC_DEVOPT_OPTION_VALUE, kInstallableOptionCount, kInstallableOptions, kKindCombo, dlg_OptionValueComboHandler,
     &kOptionsOfItem, kNoControl, kNoControl, nullptr},
    {IDC_DEVOPT_TRAY_LIST, 1, kTrayItems, kKindList, dlg_TrayListHandler, &kTrays, IDC_DEVOPT_TRAY_LABEL,
     9089, nullptr},
    {IDC_DEVOPT_TRAY_PAPER, 2 * kTrayPaperSettings, kTrayPaperItems.items, kKindCombo, dlg_TrayItemComboHandler,
     &kOptionsOfItem, IDC_DEVOPT_TRAY_PAPER_LABEL, 9090, nullptr},
    {IDC_DEVOPT_TRAY_FEED, 2 * kTrayPaperSettings, kTrayFeedItems.items, kKindCombo, dlg_TrayItemComboHandler,
     &kOptionsOfItem, IDC_DEVOPT_TRAY_FEED_LABEL, 9091, nullptr},
    {IDC_DEVOPT_TRAY_MEDIA, 2 * kTrayPaperSettings, kTrayMediaItems.items, kKindCombo, dlg_TrayItemComboHandler,
     &kOptionsOfItem, IDC_DEVOPT_TRAY_MEDIA_LABEL, 9092, nullptr},
    {IDC_DEVOPT_TYPE_NAME, static_cast<std::int32_t>(std::size(kTypeNameItems)), kTypeNameItems, kKindEdit,
     dlg_TypeNameEditHandler, kTypeNameFormats, kNoControl, kNoControl, &kLabelByState},
    {IDC_DEVOPT_CONFIGURE, 1, kConfigureItems, kKindPushButton, dlg_ConfigureButtonHandler, &kConfigureAction,
     kNoControl, kNoControl, nullptr},
    {IDC_DEVOPT_CONFIGURE_STATE, 1, kConfigureItems, kKindStateButton, nullptr, nullptr, kNoControl, kNoControl,
     nullptr},
    {IDC_DEVOPT_ADDRESS, 1, kAddressItems, kKindEdit, dlg_AddressEditHandler, kAddressFormats,
     IDC_DEVOPT_ADDRESS_LABEL, kNoControl, nullptr},
    {IDC_DEVOPT_STATUS_LINK, 1, kStatusLinkItems, kKindCheckBox, dlg_StatusLinkHandler, nullptr, kNoControl, 9312,
     nullptr},
    {kNoControl, 1, kPageRowItems, kKindNone, nullptr, nullptr, kNoControl, kNoControl, nullptr},
    {IDC_DEVOPT_REFRESH_A, 1, kRefreshAItems, kKindNone, nullptr, nullptr, kNoControl, kNoControl, nullptr},
    {IDC_DEVOPT_REFRESH_B, static_cast<std::int32_t>(std::size(kRefreshBItems)), kRefreshBItems, kKindNone, nullptr,
     nullptr, kNoControl, kNoControl, nullptr},
};

// A field and its label carry the same help number, so help is the same for either of them.
constexpr HelpMapEntry kHelpMap[] = {
    {IDC_DEVOPT_OPTION_LABEL, 5000},       {IDC_DEVOPT_OPTION_LIST, 5000},      {3740, 50080},
    {IDC_DEVOPT_OPTION_VALUE_LABEL, 50080}, {IDC_DEVOPT_OPTION_VALUE, 50080},    {IDC_DEVOPT_PICTURE, 5010},
    {1330, 5010},                           {IDC_DEVOPT_TRAY_LABEL, 50010},      {IDC_DEVOPT_TRAY_LIST, 50010},
    {IDC_DEVOPT_CONFIGURE, 50020},          {IDC_DEVOPT_TRAY_PAPER_LABEL, 50030}, {IDC_DEVOPT_TRAY_PAPER, 50030},
    {IDC_DEVOPT_TRAY_FEED_LABEL, 50040},    {IDC_DEVOPT_TRAY_FEED, 50040},       {IDC_DEVOPT_TRAY_MEDIA_LABEL, 50050},
    {IDC_DEVOPT_TRAY_MEDIA, 50050},         {IDC_DEVOPT_TYPE_NAME_LABEL, 50060}, {IDC_DEVOPT_TYPE_NAME, 50060},
    {IDC_DEVOPT_ADDRESS_LABEL, 50070},      {IDC_DEVOPT_ADDRESS, 50070},         {IDC_DEVOPT_STATUS_LINK, 50090},
    {kIdDefaults, 1190},                    {0, 0}};

// The rows come with their count, but the help map has none, so its closing zero pair must stay
// last.
constexpr PageControls kControls = {kRows, static_cast<std::int32_t>(std::size(kRows)), kTabHelpContext, kHelpMap,
                                    nullptr, 0};
// The last two members are the list of nested dialogs and its length; this page names none.
constexpr PageTemplate kTemplate = {
    IDD_DEVICE_OPTIONS_PAGE, dlg_DeviceOptionsTabProc, kPageClassDeviceOptions, kNoControl, 0, nullptr, 0};

}  // namespace

// The page class here must be the one given to PlainPageProc and to the row lookups in the
// handlers, since it is what connects them to these rows.
const WndInfo kDeviceOptionsEntry = {kPageClassDeviceOptions, &kControls, &kTemplate};

}  // namespace tarnui

using namespace tarnui;

// The picture is adjusted on WM_INITDIALOG, but that message still goes on to PlainPageProc like
// every other one.
INT_PTR CALLBACK dlg_DeviceOptionsTabProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // The printer's picture is drawn the same way in every reading order.
    if (HWND picture = GetDlgItem(page, IDC_DEVOPT_PICTURE)) {
      // Only the WS_EX_LAYOUTRTL bit is cleared and the other extended styles stay. In a mirrored
      // window the picture would be drawn flipped.
      SetWindowLongPtrW(picture, GWL_EXSTYLE, GetWindowLongPtrW(picture, GWL_EXSTYLE) & ~LONG_PTR{WS_EX_LAYOUTRTL});
    }
  }
  return PlainPageProc<kPageClassDeviceOptions, kPageKindSheet>(page, message, wParam, lParam);
}

// Asks the printer for its configuration and stores the answer in the settings. Returns 1 when the
// printer answered. On 0 this function has stored nothing, which is why a typed address survives a
// failed try. The refresh of the page is left to the callers.
int dlg_ConfigureFromPrinter(CallContext* context, const ControlRow* row) {
  const HWND page = pg_GetCallWindow(context);
  SheetState* sheet = pg_GetSheetState(page);
  DddContext* model = pg_GetCallModel(context);
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (page == nullptr || sheet == nullptr || model == nullptr || !pg_GetCallSettings(context, &devmode, &printerData))
    return 0;
  // Both names are held in strings that live to the end of the function, so the c_str() pointers
  // stay valid throughout the query.
  const std::u16string modelName = ReadText(devmode, printerData, kFidModelName);
  const std::u16string deviceName = ReadText(devmode, printerData, kFidPrinterName);

  // The stored custom sizes let the printer's trays be matched to them.
  int count = 0;
  std::vector<CustomPaperSize> sizes;
  // With null outputs the call is used for the number of sizes alone; the loop then calls it again
  // to read each slot.
  if (dev_CollectCustomPaperSizes(&count, printerData, nullptr, nullptr, nullptr, nullptr, 0) && count > 0) {
    sizes.resize(static_cast<std::size_t>(count));
    for (int slot = 1; slot <= count; ++slot) {
      WCHAR name[32] = {};
      // Slots count from 1 and the vector from 0, so slot 3 fills sizes[2].
      CustomPaperSize& size = sizes[static_cast<std::size_t>(slot - 1)];
      // The slot number is passed by address, so a copy is given and the loop counter cannot be
      // changed by the call.
      int n = slot;
      if (!dev_CollectCustomPaperSizes(&n, printerData, &size.code, &size.width, &size.length, name,
                                       static_cast<DWORD>(std::size(name)))) {
        // A slot that cannot be read stays as an empty entry, so the sizes after it keep the index
        // that belongs to their slot.
        size = CustomPaperSize{};
      }
    }
  }
  // The port name is loaded on first need and kept in the sheet state, where a later query finds
  // it.
  if (sheet->portName == nullptr) pg_LoadPortName(sheet);
  DeviceConfigResult result;
  if (!dev_QueryDeviceConfiguration(page, model, sheet->portName, modelName.c_str(), deviceName.c_str(),
                                    static_cast<DWORD>(sizes.size()), sizes.data(), &result)) {
    // The result is released on the failed way out as well as at the end.
    dev_FreeConfigResult(&result);
    return 0;
  }
  // With id 0 the answer holds no address, and the stored one stays.
  if (result.address.functionId != 0) StoreEntry(devmode, printerData, result.address);
  // Community and SNMP version need both an entry in the answer and the feature on the sheet.
  if (result.community.functionId != 0 && uiu_TestSheetFlag(sheet, kFeatureCommunityBit))
    StoreEntry(devmode, printerData, result.community);
  if (result.snmpVersion.functionId != 0 && uiu_TestSheetFlag(sheet, kFeatureSnmpVersionBit))
    StoreEntry(devmode, printerData, result.snmpVersion);
  // Options go through the change path, and their constraints may alter other settings. The tray
  // values are stored after them and directly, so a reported tray value replaces what an option's
  // constraints did to that tray.
  for (DWORD i = 0; i < result.optionCount; ++i)
    ApplyRuleEntry(context, row, devmode, printerData, result.options[i]);
  for (DWORD i = 0; i < result.trayCount; ++i)
    if (result.trays[i].functionId != 0) StoreEntry(devmode, printerData, result.trays[i]);
  for (DWORD i = 0; i < result.otherCount; ++i)
    ApplyRuleEntry(context, row, devmode, printerData, result.others[i]);
  // The edit is filled from the stored setting, which also covers an answer without an address:
  // the field then shows the address that was kept.
  SetDlgItemTextW(page, IDC_DEVOPT_ADDRESS, ReadText(devmode, printerData, kFidNetworkAddress).c_str());
  // The options have just changed, so paper lists built under the earlier ones are built anew.
  RebuildTrayPaperLists(page);
  // The entries are read from the result up to this point, texts even through addresses, so it
  // must not be released earlier.
  dev_FreeConfigResult(&result);
  return 1;
}

// The combo follows the setting picked in the option list. That setting is made current before the
// default handling; done afterwards, the combo would be handled for the setting picked earlier.
std::int32_t dlg_OptionValueComboHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                         const ControlRow* row, const void* extra) {
  if (IsActivateOrRefresh(message, lParam)) {
    itm_SelectRowItemFromRow(pg_GetCallWindow(context), row, kPageClassDeviceOptions, IDC_DEVOPT_OPTION_LIST);
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// On each activation the choice starts again at the first usable tray, whichever tray was picked
// before. All other messages get the default handling and nothing more.
std::int32_t dlg_TrayListHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const ControlRow* row, const void* extra) {
  const HWND page = pg_GetCallWindow(context);
  const bool activate = IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE));
  if (activate) RebuildTrayPaperLists(page);
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  if (!activate) return result;
  SendDlgItemMessageW(page, row->controlId, LB_SETCURSEL, 0, 0);
  void* devmode = nullptr;
  void* printerData = nullptr;
  OptionList* trays = itm_GetCachedOptionList(context, kFidSelectedTray);
  if (trays == nullptr || !pg_GetCallSettings(context, &devmode, &printerData)) return result;
  for (std::int32_t n = 0; n < trays->count; ++n) {
    std::int16_t state = 0;
    std::int32_t value = 0;
    if (!itm_GetItemSlotState(page, kFidSelectedTray, n, &state, &value)) continue;
    // Slots in a skip state still take up a slot number, so the first usable tray need not be slot
    // 0: with slots 0 and 1 skipped, slot 2 is stored. If no slot qualifies, the setting keeps its
    // value.
    if (state == kTraySlotSkipA || state == kTraySlotSkipB) continue;
    fid_SetValueSized(kFidSelectedTray, devmode, printerData, -1, static_cast<std::uint16_t>(trays->valueType),
                      trays->entries[n].value.bytes);
    break;
  }
  // The loop wrote the setting without going through the row, so the row has to read its value
  // again or it would keep the earlier tray.
  itm_ReadRowValue(context, row);
  return result;
}

namespace {

// The tray setting a tray row edits for the tray picked in the list; 0 when
// the tray has no settings.
std::uint16_t TraySettingOfRow(CallContext* context, const ControlRow* row) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  std::int64_t tray = 0;
  std::uint16_t ids[5] = {};
  // The order of the tests matters: the tray number is read through the two settings pointers, and
  // the ids are looked up by that number. The first failure stops the chain before an unset value
  // is used.
  if (!pg_GetCallSettings(context, &devmode, &printerData) ||
      !fid_GetNumber(kFidSelectedTray, devmode, printerData, &tray) ||
      !dlg_GetTraySettingIds(static_cast<std::uint16_t>(tray), ids)) {
    return 0;
  }
  // The first id is the tray's paper setting, the second its feed and the third its media. A row
  // that is neither paper nor feed gets the third.
  return row->controlId == IDC_DEVOPT_TRAY_PAPER  ? ids[0]
         : row->controlId == IDC_DEVOPT_TRAY_FEED ? ids[1]
                                                  : ids[2];
}

// The tray's own user size is offered only while it is the choice: the slot
// of its entry in the paper list when it has to be left out, else -1.
std::int32_t HiddenUserSizeSlot(CallContext* context, std::uint16_t id) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  OptionList* list = itm_GetCachedOptionList(context, id);
  if (list == nullptr || !pg_GetCallSettings(context, &devmode, &printerData)) return -1;
  tarncore::FidValueHolder userPaper;
  userPaper.SetRaw(kTrayUserPaperValue);
  // The entry is searched by value and in the list's own value type, because its slot can differ
  // from list to list.
  const std::int32_t n = opt_FindEntryByValue(list, &userPaper, static_cast<std::uint16_t>(list->valueType));
  std::int64_t current = 0;
  // The answer -1 covers a list without such an entry, a setting that cannot be read, and a user
  // size that is the current choice and so must stay on offer.
  if (n < 0 || !fid_GetNumber(id, devmode, printerData, &current) || current == kTrayUserPaperValue) return -1;
  return n;
}

}  // namespace

// Serves the paper, feed and media combos of the picked tray. Leaving out the user size concerns
// the paper combo alone.
std::int32_t dlg_TrayItemComboHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const ControlRow* row, const void* extra) {
  const HWND page = pg_GetCallWindow(context);
  const std::uint16_t id = TraySettingOfRow(context, row);
  const bool paperRow = row->controlId == IDC_DEVOPT_TRAY_PAPER && id != 0;
  if (IsActivateOrRefresh(message, lParam)) {
    std::int32_t index = 0;
    // The picked tray's setting becomes the row's current item, so the combo edits that tray:
    // paper id 6147 is at index 2, and 6220 at index 15.
    if (id != 0 && ctl_FindRowItemIndex(row, id, &index)) itm_SetRowCurrentIndex(page, row, index);
    // The state goes in before the list is filled, and again after the
    // default handling, which may judge the options anew.
    const std::int32_t hidden = paperRow ? HiddenUserSizeSlot(context, id) : -1;
    if (hidden >= 0) itm_SetItemSlotState(page, id, hidden, kStateDisabled);
    const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
    if (hidden >= 0) itm_SetItemSlotState(page, id, hidden, kStateDisabled);
    // A list whose own pick moved away from the user size keeps its entries
    // on a refresh: fill it again without that entry.
    if (hidden >= 0 && message == UIM_REFRESH)
      ctl_FillList(context, row, static_cast<const ListFormat*>(extra), kComboBoxIndex, 1, 0);
    return result;
  }
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  if (paperRow && message == WM_COMMAND && HIWORD(wParam) == CBN_DROPDOWN) {
    // Opening the list judged every option again: leave the user size out
    // of the list shown.
    const std::int32_t hidden = HiddenUserSizeSlot(context, id);
    // The list is filled again only if there is an entry to leave out and its state could be set;
    // otherwise the list from the default handling stands.
    if (hidden >= 0 && itm_SetItemSlotState(page, id, hidden, kStateDisabled))
      ctl_FillList(context, row, static_cast<const ListFormat*>(extra), kComboBoxIndex, 1, 0);
  }
  return result;
}

// Shows the name that belongs to the media chosen for the tray. The field is for reading: on
// activation and refresh it ends up hidden or disabled, never enabled.
std::int32_t dlg_TypeNameEditHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const ControlRow* row, const void* extra) {
  if (!IsActivateOrRefresh(message, lParam)) return RunDefault(context, message, wParam, lParam, row, extra);
  const HWND page = pg_GetCallWindow(context);
  const ControlRow* media = ctl_FindRowById(page, kPageClassDeviceOptions, IDC_DEVOPT_TRAY_MEDIA);
  const ValueRecord* value = itm_GetRowCurrentValue(page, media);
  UINT id = 0;
  // The media value is reduced to a number, with 0 standing for no value, and then mapped to an id
  // that is looked up among this row's items.
  const std::int32_t code = value ? fid_ValueToInt(value->type, &value->value) : 0;
  std::uint16_t shown = kItemShowsNothing;
  if (ctl_MapCodeToStringId(code, &id)) shown = static_cast<std::uint16_t>(id);
  std::int32_t index = 0;
  if (ctl_FindRowItemIndex(row, shown, &index)) itm_SetRowCurrentIndex(page, row, index);
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  // The text is blanked after the default handling, so that nothing written there remains in the
  // field.
  if (shown == kItemShowsNothing) SetDlgItemTextW(page, row->controlId, u"");
  std::int16_t mediaState = kStateEnabled;
  std::int32_t ignored = 0;
  // A media state that cannot be read counts as enabled, so the name is then shown disabled and
  // not hidden.
  if (!itm_GetRowItemState(page, media, &mediaState, &ignored)) mediaState = kStateEnabled;
  const std::int16_t state = mediaState == kStateHidden ? kStateHidden : kStateDisabled;
  ctl_ShowByState(GetDlgItem(page, row->controlId), state);
  ctl_ShowByState(GetDlgItem(page, IDC_DEVOPT_TYPE_NAME_LABEL), state);
  return result;
}

std::int32_t dlg_AddressEditHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const ControlRow* row, const void* extra) {
  if (message == UIM_REFRESH && ctl_ListHasDeviceItems(reinterpret_cast<const std::uint16_t*>(lParam))) {
    // Another set of options may be another printer: what was read from the
    // old one no longer holds.
    void* devmode = nullptr;
    void* printerData = nullptr;
    if (pg_GetCallSettings(context, &devmode, &printerData)) {
      ClearAddressAndCommunity(devmode, printerData);
      // The row reads the cleared setting before the default handling runs, or it would still hold
      // the old printer's address.
      itm_ReadRowValue(context, row);
    }
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// Every message gets the default handling first, and only a click goes on to ask the printer. The
// page is refreshed whether or not the printer answered, since the link setting may have changed
// either way.
std::int32_t dlg_ConfigureButtonHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const ControlRow* row, const void* extra) {
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return result;
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetCallSettings(context, &devmode, &printerData)) return result;
  const int read = dlg_ConfigureFromPrinter(context, row);
  // Where the sheet lacks the status web page, the link follows the outcome: 1 after a successful
  // read, 0 after a failed one. It is written before the refresh so that the box can show it.
  if (!ModelHas(context, kFeatureStatusWebPage)) WriteNumber(devmode, printerData, kFidStatusLink, read ? 1 : 0);
  RefreshWholePage(context);
  if (!read) SayPrinterNotReached(pg_GetCallWindow(context));
  return result;
}

// Where the sheet has the status web page, the box is hidden. Otherwise a click that switches the
// link on also reads the configuration, and a printer that does not answer switches it off again.
// A refresh takes the link back when no address is stored.
std::int32_t dlg_StatusLinkHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const ControlRow* row, const void* extra) {
  const HWND page = pg_GetCallWindow(context);
  if (ModelHas(context, kFeatureStatusWebPage)) {
    if (IsActivateOrRefresh(message, lParam)) itm_SetItemState(page, kFidStatusLink, kStateHidden);
    return RunDefault(context, message, wParam, lParam, row, extra);
  }
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetCallSettings(context, &devmode, &printerData))
    return RunDefault(context, message, wParam, lParam, row, extra);
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    // The click's own refresh must not take the link back for the address
    // that the printer is about to be asked for.
    linkClickRunning = true;
    // Without the flag, a refresh inside this call could find the address still empty and write
    // the link back to 0, and the printer would then never be asked.
    const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
    linkClickRunning = false;
    // The setting tells what the click left (the box may not show it yet).
    std::int64_t link = 0;
    // A click that switched the link off needs no printer and ends here.
    if (!fid_GetNumber(kFidStatusLink, devmode, printerData, &link) || link == 0) return result;
    if (dlg_ConfigureFromPrinter(context, row)) {
      RefreshWholePage(context);  // the page shows what was read
      CheckDlgButton(page, row->controlId, BST_CHECKED);
      return result;
    }
    // The printer cannot be reached: no link to a monitor that has nothing
    // to watch, and the user is told why the box did not stay ticked.
    WriteNumber(devmode, printerData, kFidStatusLink, 0);
    RefreshWholePage(context);
    CheckDlgButton(page, row->controlId, BST_UNCHECKED);
    SayPrinterNotReached(page);
    return 0;
  }
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  if (message == UIM_REFRESH && !linkClickRunning) {
    std::int64_t link = 0;
    if (ReadText(devmode, printerData, kFidNetworkAddress).empty() &&
        fid_GetNumber(kFidStatusLink, devmode, printerData, &link) && link != 0) {
      // Once the link is 0, the refresh started here finds nothing more to switch off, so it does
      // not start another one.
      WriteNumber(devmode, printerData, kFidStatusLink, 0);
      RefreshWholePage(context);
    }
  }
  return result;
}
