// The status-monitor link: the per-queue key under HKEY_CURRENT_USER where
// the outside printer utility and status monitor learn where a queue's
// printer is, the count of open document sheets kept there, and the
// utility's start.
//
// Key base: a REG_SZ printer-data value of the queue (its name is resource
// string kIdsMonitorKeyBaseName): the model's per-user key base followed by
// the queue's identity in 32 upper-case hex digits. The key itself is
// HKCU\<key base>\<resource string kIdsMonitorKeyName>.
//
// All of this applies only when the status link (setting tarncore::fid::kStatusLink) is
// on and the model does not use its own status page (kFeatureStatusWebPage).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarncore/setting_ids.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"
#include "tarnui/status_tools.h"  // kFeatureStatusWebPage

namespace tarnui {

// Resource strings: the key base's printer-data value name, the key's name
// (both at most 32 characters), the polling interval (a number), the
// utility's file name (without extension in the warning) and the warning of
// a utility that does not start (%1s: "<name>.exe").
inline constexpr UINT kIdsMonitorKeyBaseName = 5323;
inline constexpr UINT kIdsMonitorKeyName = 5324;
inline constexpr UINT kIdsMonitorPollingInterval = 5325;
inline constexpr UINT kIdsPrinterUtilityName = 5326;
inline constexpr UINT kIdsPrinterUtilityFailed = 5327;
inline constexpr int kMonitorNameChars = 32;
inline constexpr int kUtilityNameChars = 260;
inline constexpr int kPollingIntervalChars = 11;
// The key base value holds at most 520 bytes.
inline constexpr DWORD kMonitorKeyBaseBytes = 520;
inline constexpr DWORD kMonitorKeyBaseChars = kMonitorKeyBaseBytes / sizeof(WCHAR);

// Driver-file selectors of the monitor's data file and Palvern file.
inline constexpr int kDriverFileMonitorData = 20;
inline constexpr int kDriverFilePalvern = 8;
// The help context the utility opens, after the help file's name.
inline constexpr DWORD kMonitorHelpContext = 1300;

// Value names of the key.
inline constexpr char16_t kMonitorDeviceAddress[] = u"DeviceAddress";
inline constexpr char16_t kMonitorCommunity[] = u"SNMPCNString";
inline constexpr char16_t kMonitorDataFile[] = u"DataFileName";
inline constexpr char16_t kMonitorPalvernFile[] = u"PalvernFileName";
inline constexpr char16_t kMonitorHelpFileId[] = u"HelpFileID";
inline constexpr char16_t kMonitorPollingInterval[] = u"PollingInterval";
inline constexpr char16_t kMonitorReferenceCounter[] = u"ReferenceCounter";
inline constexpr char16_t kMonitorSnmpVersion[] = u"SNMPVersion";
inline constexpr char16_t kMonitorBidiLink[] = u"BidiLink";

// The values written to the key, in the key's order: five texts (the help
// file id may be missing: not written), then three numbers.
struct MonitorSettings {
  std::u16string address;
  std::u16string community;
  std::u16string dataFile;
  std::u16string palvernFile;
  std::u16string helpFileId;
  bool hasHelpFileId = false;
  DWORD pollingInterval = 0;
  DWORD referenceCounter = 0;
  DWORD snmpVersion = 0;
};

// Results of dev_ReadMonitorValue.
inline constexpr int kMonitorValueNoMemory = 0;
inline constexpr int kMonitorValueRead = 1;
inline constexpr int kMonitorValueNoKeyBase = 2;
inline constexpr int kMonitorValueMissing = 3;

// Starts the utility: the program (named apart from the command line, so
// nothing on the line decides which program runs) and the command line.
// True when it started. Tests replace it; null restores CreateProcessW.
using ProcessLauncher = bool (*)(LPCWSTR program, std::u16string* commandLine);
void dev_SetProcessLauncher(ProcessLauncher launcher);

}  // namespace tarnui

// Builds the key base and stores it as the queue's printer data (the queue
// opened anew by name with full access; its identity made when missing).
// `outPath` (kMonitorKeyBaseChars, or null) receives the key base. 1 on
// success; 0 when the printer cannot be opened, the model has no per-user
// key base or the write fails.
int dev_StoreMonitorKeyBase(HANDLE printer, DddContext* model, WCHAR* outPath);
// Reads the stored key base into `buffer` (kMonitorKeyBaseChars).
bool dev_GetMonitorKeyBase(HANDLE printer, WCHAR* buffer);
// key base + "\" + the key's name into `out` (capacity in characters).
bool dev_BuildMonitorKeyPath(LPCWSTR keyBase, WCHAR* out, DWORD capacity);
// One value of the key into `value` (kMonitorValue* results).
int dev_ReadMonitorValue(HANDLE printer, std::vector<BYTE>* value, LPCWSTR valueName);
// The record to write for the given settings: the current counter (0 when
// unreadable) and the values from the settings and the model.
bool dev_CollectMonitorSettings(HANDLE printer, DddContext* model, void* devmode, void* printerData,
                                tarnui::MonitorSettings* out);
void dev_FreeMonitorSettings(tarnui::MonitorSettings* settings);
// Writes every value of the record (key base stored first when missing);
// stops at the first failure and then answers false.
bool dev_WriteMonitorSettings(HANDLE printer, DddContext* model, const tarnui::MonitorSettings& settings);
bool dev_WriteMonitorValue(HANDLE printer, DddContext* model, const void* data, DWORD size, DWORD type,
                           LPCWSTR valueName);
// Counts one document sheet down (never below 0).
bool dev_ReleaseMonitorReference(HANDLE printer, DddContext* model);
// Whether the link applies to these settings and model.
bool dev_IsMonitorLinkOn(DddContext* model, void* devmode, void* printerData);
// True when the page's current settings have the status link on and the
// model has no status page of its own.
bool dev_IsPrinterUtilityOffered(HWND page);
// Starts the utility for the queue with its name as the one argument (and
// "-u" when asked); a failure warns, owned by `owner`. 1 when started.
int dev_LaunchPrinterUtility(HANDLE printer, HWND owner, bool withUpdateFlag);

// The main page's ways to the utility: whether it is offered, its start
// and its "BidiLink" value (the status monitor is filled in elsewhere).
void dev_FillUtilityTools(tarnui::MainPageStatusTools* tools);

// The document sheet's hooks: at its start the key is rewritten with the
// counter raised by one and the utility started; at its end the counter
// falls by one. Both do nothing unless the link applies.
void dev_OnDocumentSheetStart(HANDLE printer, DddContext* model, void* devmode, void* printerData);
void dev_OnDocumentSheetEnd(HANDLE printer, DddContext* model, void* devmode, void* printerData);
