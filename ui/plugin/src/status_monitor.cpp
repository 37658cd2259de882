// The status-monitor link: the key base as printer data, the per-queue key
// under HKEY_CURRENT_USER with its open-sheet counter, and the printer
// utility's start.
#include "tarnui/status_monitor.h"

#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "plugin_internal.h"
#include "tarncore/core_base.h"
#include "tarncore/messages.h"
#include "tarncore/typed_format.h"
#include "tarncst/cst_messages.h"
#include "tarndevmode/printer_data.h"
#include "tarndevmode/printer_info.h"
#include "tarnmodel/ddd_file.h"
#include "tarnplat/byte_order.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/resource.h"
#include "tarnplat/winreg.h"
#include "tarnplat/winspool.h"
#include "tarnstore/pd_user.h"
#include "tarnui/print_checks.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"

namespace tarnui {
namespace {

// Selector of the per-user key base (model section 33).
constexpr int kUserKeyBaseSelector = 1;
constexpr char16_t kUtilityExtension[] = u".exe";
// The leading space is needed because the flag is appended straight after the closing printer-name
// argument.
constexpr char16_t kUpdateFlag[] = u" -u";

// Starts the program and returns once the process exists, without waiting for it to finish. The
// command line comes as a non-const string because CreateProcessW may change that buffer in place,
// so a literal must not be passed here.
bool LaunchWithCreateProcess(LPCWSTR program, std::u16string* commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program, commandLine->data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  // Closing both handles does not end the new process; it only gives up this process's hold on it.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// dev_LaunchPrinterUtility starts the program through this pointer. It is never null, because
// dev_SetProcessLauncher puts the default back when given null.
ProcessLauncher g_launcher = LaunchWithCreateProcess;

// Loads a resource string of at most chars characters, the terminator not counted; LoadStringW
// cuts a longer one. A missing module, a missing string and an empty string all give empty text,
// so callers test for empty before they use a name.
std::u16string ResourceText(UINT id, int chars) {
  std::vector<WCHAR> buffer(static_cast<std::size_t>(chars) + 1, 0);
  HMODULE resources = utl_GetResourceModule();
  if (!resources || LoadStringW(resources, id, buffer.data(), chars + 1) <= 0) return {};
  return std::u16string(buffer.data());
}

struct PrinterCloser {
  void operator()(void* p) const { ClosePrinter(p); }
};

// The queue's identity: read, else made and stored (and read back, so an
// identity another process stored first is the one used).
bool QueueIdentity(HANDLE printer, BYTE* id) {
  if (pd_ReadPrnId(printer, id)) return true;
  BYTE made[tarnstore::kPrnIdSize];
  return pd_CreatePrnId(printer, made) && pd_StorePrnId(printer, made) && pd_ReadPrnId(printer, id);
}

// HKCU\<key base>\<key name>, storing the key base first when it is missing.
bool MonitorKeyPath(HANDLE printer, DddContext* model, WCHAR* out, DWORD capacity) {
  // Both ways leave the same text in base: the read fills it directly, and the store copies out
  // what it has just written. The capacity is in characters and includes the terminator.
  WCHAR base[kMonitorKeyBaseChars] = {};
  if (!dev_GetMonitorKeyBase(printer, base) && !dev_StoreMonitorKeyBase(printer, model, base)) return false;
  return dev_BuildMonitorKeyPath(base, out, capacity);
}

// Accepts the value only when it is exactly four bytes long. On false the counter is left
// untouched, so the callers set it to 0 themselves.
bool ReadCounter(HANDLE printer, DWORD* counter) {
  std::vector<BYTE> value;
  if (dev_ReadMonitorValue(printer, &value, kMonitorReferenceCounter) != kMonitorValueRead ||
      value.size() != sizeof(DWORD))
    return false;
  std::memcpy(counter, value.data(), sizeof *counter);
  return true;
}

// The size is in bytes and includes the terminator, as REG_SZ expects: "abc" is stored as 8 bytes,
// and an empty text is still written, as 2 bytes.
bool WriteText(HANDLE printer, DddContext* model, const std::u16string& text, LPCWSTR name) {
  return dev_WriteMonitorValue(printer, model, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)),
                               REG_SZ, name);
}

bool WriteNumber(HANDLE printer, DddContext* model, DWORD value, LPCWSTR name) {
  return dev_WriteMonitorValue(printer, model, &value, sizeof value, REG_DWORD, name);
}

// Returns a copy of the name, or empty text when the model gives none. The model's buffer goes
// back through ddd_FreeBuffer, not GlobalFree.
std::u16string DriverFileName(DddContext* model, int selector) {
  WCHAR* text = nullptr;
  std::u16string out;
  if (ddd_GetDriverFileName(&model->primary, selector, &text) == kDddOk && text) out = text;
  // Stands outside the success test so that a buffer handed over along with an error code is
  // released too.
  if (text) ddd_FreeBuffer(text);
  return out;
}

// "<help file name>,1300" from the driver's help file; false without one.
bool HelpFileId(HANDLE printer, std::u16string* out) {
  auto* info = static_cast<DRIVER_INFO_3W*>(pd_GetPrinterDriverInfo(printer, 3));
  if (!info) return false;
  bool ok = false;
  if (info->pHelpFile && *info->pHelpFile) {
    // std::to_string yields plain ASCII digits, so widening them one by one gives correct UTF-16.
    const std::string context = std::to_string(kMonitorHelpContext);
    *out = std::u16string(uiu_PathFileName(info->pHelpFile)) + u"," + std::u16string(context.begin(), context.end());
    ok = true;
  }
  GlobalFree(info);
  return ok;
}

// Reads leading digits and stops at the first other character: "30 s" gives 30, while "" and "x5"
// give 0. A number above the DWORD range, such as 4294967296, gives 0 instead of wrapping. Testing
// after each digit also keeps the 64-bit sum from overflowing on long input.
DWORD ParseDecimal(const std::u16string& text) {
  std::uint64_t v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    v = v * 10 + static_cast<std::uint64_t>(c - u'0');
    if (v > std::numeric_limits<DWORD>::max()) return 0;
  }
  return static_cast<DWORD>(v);
}

}  // namespace

void dev_SetProcessLauncher(ProcessLauncher launcher) { g_launcher = launcher ? launcher : LaunchWithCreateProcess; }

}  // namespace tarnui

using namespace tarnui;

// Builds the queue's key base from the model's per-user registry path and the queue's identity,
// then stores it as printer data. Returns 1 only after the store succeeded and 0 on every failure.
// A non-null outPath must have room for kMonitorKeyBaseChars characters, because the whole array
// is copied, not just the text.
int dev_StoreMonitorKeyBase(HANDLE printer, DddContext* model, WCHAR* outPath) {
  if (!printer || !model) return 0;
  auto* info = static_cast<PRINTER_INFO_5W*>(pd_GetPrinterInfo(printer, 5));
  if (!info) return 0;
  // Writing printer data needs more rights than the caller's handle may carry, so the queue is
  // opened again by name with full access. A user without those rights ends up with 0 here.
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE opened = nullptr;
  const BOOL ok = info->pPrinterName && OpenPrinterW(info->pPrinterName, &opened, &access);
  // Freed only after OpenPrinterW, which still reads the printer name through this block.
  GlobalFree(info);
  if (!ok || !opened) return 0;
  // From here on every return closes the second handle; the caller's own handle stays open.
  std::unique_ptr<void, PrinterCloser> queue(opened);
  BYTE id[tarnstore::kPrnIdSize];
  if (!QueueIdentity(opened, id)) return 0;
  WCHAR* userBase = nullptr;
  if (ddd_GetRegistryPath(&model->primary, kUserKeyBaseSelector, &userBase) != kDddOk || !userBase) return 0;
  WCHAR base[kMonitorKeyBaseChars] = {};
  const int formatted = pd_FormatKeyPath(userBase, id, nullptr, base, kMonitorKeyBaseChars);
  // Released before the result is tested, so a failed format does not leak it.
  ddd_FreeBuffer(userBase);
  if (!formatted) return 0;
  std::u16string name = ResourceText(kIdsMonitorKeyBaseName, kMonitorNameChars);
  if (name.empty()) return 0;
  const DWORD bytes = static_cast<DWORD>((std::u16string(base).size() + 1) * sizeof(WCHAR));
  if (SetPrinterDataW(opened, name.data(), REG_SZ, reinterpret_cast<LPBYTE>(base), bytes) != ERROR_SUCCESS) return 0;
  if (outPath) std::memcpy(outPath, base, sizeof base);
  return 1;
}

// The buffer must hold kMonitorKeyBaseBytes bytes. Every failure after the argument check leaves
// it as an empty string.
bool dev_GetMonitorKeyBase(HANDLE printer, WCHAR* buffer) {
  if (!printer || !buffer) return false;
  buffer[0] = 0;
  std::u16string name = ResourceText(kIdsMonitorKeyBaseName, kMonitorNameChars);
  if (name.empty()) return false;
  DWORD type = 0, needed = 0;
  // One character short of the buffer, so the text always ends in it.
  const DWORD room = kMonitorKeyBaseBytes - sizeof(WCHAR);
  std::memset(buffer, 0, kMonitorKeyBaseBytes);
  // A value too long for the room makes the call fail, so a base cut short is never used. The
  // reset below matters because a value of the wrong type may already have been copied in.
  if (GetPrinterDataW(printer, name.data(), &type, reinterpret_cast<LPBYTE>(buffer), room, &needed) != ERROR_SUCCESS ||
      type != REG_SZ || buffer[0] == 0) {
    buffer[0] = 0;
    return false;
  }
  return true;
}

// Joins base, backslash and key name. The capacity is in characters: a base of 10 and a name of 5
// make a path of 16, which needs a capacity of 17.
bool dev_BuildMonitorKeyPath(LPCWSTR keyBase, WCHAR* out, DWORD capacity) {
  if (!keyBase || !out || capacity == 0) return false;
  const std::u16string key = ResourceText(kIdsMonitorKeyName, kMonitorNameChars);
  const std::u16string path = std::u16string(keyBase) + u"\\" + key;
  // An empty key name is refused, as the path would otherwise end in a bare backslash and not name
  // the monitor's own key.
  if (key.empty() || path.size() + 1 > capacity) {
    out[0] = 0;
    return false;
  }
  std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  return true;
}

// Reads one value as raw bytes and never creates anything. A missing key base has its own result,
// apart from a missing key or value. The vector is empty unless the result is kMonitorValueRead.
int dev_ReadMonitorValue(HANDLE printer, std::vector<BYTE>* value, LPCWSTR valueName) {
  if (!value || !valueName) return kMonitorValueMissing;
  value->clear();
  WCHAR base[kMonitorKeyBaseChars] = {};
  if (!dev_GetMonitorKeyBase(printer, base)) return kMonitorValueNoKeyBase;
  WCHAR path[kMonitorKeyBaseChars + kMonitorNameChars + 2] = {};
  if (!dev_BuildMonitorKeyPath(base, path, sizeof path / sizeof path[0])) return kMonitorValueMissing;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return kMonitorValueMissing;
  DWORD type = 0, size = 0;
  int result = kMonitorValueMissing;
  // The first query asks only for the size, the second fetches the data. A value that grew in
  // between makes the second fail and counts as missing.
  if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    value->resize(size);
    if (RegQueryValueExW(key, valueName, nullptr, &type, value->data(), &size) == ERROR_SUCCESS) {
      // The second query reports the bytes really copied, which can be fewer than the first
      // announced.
      value->resize(size);
      result = kMonitorValueRead;
    } else {
      value->clear();
    }
  }
  RegCloseKey(key);
  return result;
}

// Gathers the settings from the registry, the device settings, the model and the resources. Only a
// null printer, model or out fails; a source that yields nothing leaves its field empty or 0.
bool dev_CollectMonitorSettings(HANDLE printer, DddContext* model, void* devmode, void* printerData,
                                MonitorSettings* out) {
  if (!printer || !model || !out) return false;
  *out = MonitorSettings{};
  if (!ReadCounter(printer, &out->referenceCounter)) out->referenceCounter = 0;
  ReadSettingText(tarncore::fid::kDeviceAddress, devmode, printerData, &out->address);
  ReadSettingText(tarncore::fid::kSnmpCommunity, devmode, printerData, &out->community);
  out->dataFile = DriverFileName(model, kDriverFileMonitorData);
  out->palvernFile = DriverFileName(model, kDriverFilePalvern);
  out->hasHelpFileId = HelpFileId(printer, &out->helpFileId);
  out->pollingInterval = ParseDecimal(ResourceText(kIdsMonitorPollingInterval, kPollingIntervalChars));
  // Only the lowest byte is kept: 0x0103 would become 3.
  out->snmpVersion = SettingNumber(tarncore::fid::kSnmpVersion, devmode, printerData) & 0xFF;
  return true;
}

void dev_FreeMonitorSettings(MonitorSettings* settings) {
  if (settings) *settings = MonitorSettings{};
}

// Writes one value under the queue's key, making the key base and the key on the way when they are
// missing. Null data is accepted only together with size 0.
bool dev_WriteMonitorValue(HANDLE printer, DddContext* model, const void* data, DWORD size, DWORD type,
                           LPCWSTR valueName) {
  if (!printer || !valueName || (!data && size)) return false;
  WCHAR path[kMonitorKeyBaseChars + kMonitorNameChars + 2] = {};
  if (!MonitorKeyPath(printer, model, path, sizeof path / sizeof path[0])) return false;
  HKEY key = nullptr;
  // Creation is tried only when opening fails. RegCreateKeyExW also makes the missing keys along
  // the path, so no parent has to exist beforehand.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS &&
      RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const bool ok = RegSetValueExW(key, valueName, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

// Stops at the first value that cannot be written; those written before it stay. Each value goes
// through dev_WriteMonitorValue, which opens and closes the key anew.
bool dev_WriteMonitorSettings(HANDLE printer, DddContext* model, const MonitorSettings& s) {
  if (!WriteText(printer, model, s.address, kMonitorDeviceAddress) ||
      !WriteText(printer, model, s.community, kMonitorCommunity) ||
      !WriteText(printer, model, s.dataFile, kMonitorDataFile) ||
      !WriteText(printer, model, s.palvernFile, kMonitorPalvernFile))
    return false;
  // Without a help file this value is skipped, not erased, so one stored earlier remains.
  if (s.hasHelpFileId && !WriteText(printer, model, s.helpFileId, kMonitorHelpFileId)) return false;
  return WriteNumber(printer, model, s.pollingInterval, kMonitorPollingInterval) &&
         WriteNumber(printer, model, s.referenceCounter, kMonitorReferenceCounter) &&
         WriteNumber(printer, model, s.snmpVersion, kMonitorSnmpVersion);
}

// Takes one open sheet off the counter. A missing counter is taken as 0 and written back as 0.
bool dev_ReleaseMonitorReference(HANDLE printer, DddContext* model) {
  DWORD counter = 0;
  if (!ReadCounter(printer, &counter)) counter = 0;
  counter &= 0xFFFF;
  // Keeps the unsigned counter from wrapping below zero: 3 becomes 2, while 1 and 0 both become 0.
  const DWORD next = counter < 2 ? 0 : counter - 1;
  return WriteNumber(printer, model, next, kMonitorReferenceCounter);
}

// The link needs the setting switched on and a model without the status web page feature; a null
// model counts as off.
bool dev_IsMonitorLinkOn(DddContext* model, void* devmode, void* printerData) {
  if (!model) return false;
  return SettingNumber(tarncore::fid::kStatusLink, devmode, printerData) != 0 &&
         !utl_HasModelFeature(&model->primary, kFeatureStatusWebPage);
}

// Answers the same question for a property page, taking model and settings from the sheet behind
// it. A page without sheet state or settings gets false.
bool dev_IsPrinterUtilityOffered(HWND page) {
  SheetState* sheet = pg_GetSheetState(page);
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!sheet || !pg_GetPageSettings(page, &devmode, &printerData)) return false;
  return dev_IsMonitorLinkOn(sheet->model, devmode, printerData);
}

// Returns 1 when the utility was started. Otherwise it shows a warning naming the program file and
// returns 0; a missing utility name or a null printer returns 0 without a message.
int dev_LaunchPrinterUtility(HANDLE printer, HWND owner, bool withUpdateFlag) {
  const std::u16string name = ResourceText(kIdsPrinterUtilityName, kUtilityNameChars);
  if (name.empty() || !printer) return 0;
  WCHAR* directory = utl_GetDriverDirectory(printer);
  auto* info = static_cast<PRINTER_INFO_2W*>(pd_GetPrinterInfo(printer, 2));
  bool started = false;
  if (directory && info && info->pPrinterName) {
    // The name is joined on directly, so the directory text has to end in a separator.
    const std::u16string program = std::u16string(directory) + name + kUtilityExtension;
    // The printer's name is the user's text: quoted and escaped, it stays
    // one argument whatever it holds.
    std::u16string line = uiu_QuoteCommandArgument(program) + u" " + uiu_QuoteCommandArgument(info->pPrinterName);
    if (withUpdateFlag) line += kUpdateFlag;
    started = g_launcher(reinterpret_cast<LPCWSTR>(program.c_str()), &line);
  }
  // Either lookup may have failed alone, so each block is tested and freed separately.
  if (directory) GlobalFree(directory);
  if (info) GlobalFree(info);
  if (started) return 1;
  WCHAR* text = nullptr;
  // Kept in a named local because the format argument below points into its text.
  const std::u16string shown = name + kUtilityExtension;
  const tarncore::FormatArg args[] = {reinterpret_cast<LPCWSTR>(shown.c_str())};
  if (uiu_LoadFormattedString(owner, &text, 0, kIdsPrinterUtilityFailed, args)) {
    uiu_ShowResourceMessage(owner, static_cast<int>(tarncst::kIdsConflictCaption), nullptr, MB_ICONWARNING,
                            kTextGiven, text);
    GlobalFree(text);
  }
  return 0;
}

// Counts the new sheet and refreshes the monitor's values before the utility starts, so they are
// already there when it looks. A counter of 1 becomes 2 here, and dev_OnDocumentSheetEnd brings it
// back to 1. The start is attempted even when the settings could not be collected or written.
void dev_OnDocumentSheetStart(HANDLE printer, DddContext* model, void* devmode, void* printerData) {
  if (!dev_IsMonitorLinkOn(model, devmode, printerData)) return;
  MonitorSettings settings;
  if (dev_CollectMonitorSettings(printer, model, devmode, printerData, &settings)) {
    // A counter that cannot rise further stays where it is.
    if (settings.referenceCounter < std::numeric_limits<DWORD>::max()) ++settings.referenceCounter;
    dev_WriteMonitorSettings(printer, model, settings);
    dev_FreeMonitorSettings(&settings);
  }
  dev_LaunchPrinterUtility(printer, nullptr, false);
}

// Counterpart of dev_OnDocumentSheetStart, behind the same link test. It lowers the counter only
// and does not stop the utility.
void dev_OnDocumentSheetEnd(HANDLE printer, DddContext* model, void* devmode, void* printerData) {
  if (!dev_IsMonitorLinkOn(model, devmode, printerData)) return;
  dev_ReleaseMonitorReference(printer, model);
}

namespace {

// The utility's "BidiLink" value: a 32-bit number.
bool ReadBidiLink(HANDLE printer, DWORD* value) {
  // The length has to be checked before the number is decoded, since decoding takes four bytes
  // from the buffer whatever its size.
  std::vector<BYTE> bytes;
  if (!value || dev_ReadMonitorValue(printer, &bytes, kMonitorBidiLink) != kMonitorValueRead ||
      bytes.size() != sizeof(DWORD))
    return false;
  *value = tarnplat::GetLe32(bytes.data());
  return true;
}

}  // namespace

// Fills three of the tools and leaves openStatusMonitor alone; ui_FillStatusPageTool sets that
// one.
void dev_FillUtilityTools(MainPageStatusTools* tools) {
  if (!tools) return;
  tools->utilityOffered = dev_IsPrinterUtilityOffered;
  tools->launchUtility = dev_LaunchPrinterUtility;
  tools->readBidiLink = ReadBidiLink;
}
