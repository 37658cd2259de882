// Device configuration read from the printer: the two sources of device
// attributes (the language monitor's printer data on local bidirectional
// queues, the outside device-configuration library elsewhere), the model's
// rules that turn attributes into setting values, and the mapping of the
// device's input trays onto the per-tray settings.
//
// Nothing here shows a window or a message; every failure is a result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tarncore/setting_ids.h"
#include "tarnplat/windows.h"

struct DddContext;

namespace tarnui {

// Attribute value kinds (the numbers of the setting value types).
inline constexpr DWORD kAttrBool = 1;
inline constexpr DWORD kAttrInt = 4;
inline constexpr DWORD kAttrUInt = 5;
inline constexpr DWORD kAttrText = 6;
// Texts of attributes: fewer than this many characters, terminator included.
inline constexpr int kAttrTextChars = 256;

// Attribute names the driver itself knows.
inline constexpr const char* kAttrTrayCount = "NumberOfInputTray";
inline constexpr const char* kAttrTrayIndex = "InputTrayIndex";
inline constexpr const char* kAttrTrayDirection = "InputTrayMediaDirection";
inline constexpr const char* kAttrTrayFeedDim = "InputTrayMediaDimFeedDirChosen";
inline constexpr const char* kAttrTrayCrossDim = "InputTrayMediaDimXFeedDirChosen";
inline constexpr const char* kAttrTrayMediaType = "InputTrayMediaType";
inline constexpr const char* kAttrTrayCapacity = "InputTrayMaxCapacityInSheets";
inline constexpr const char* kAttrTrayModelName = "InputTrayModelName";
inline constexpr const char* kAttrCapacityLevel = "EMU_InputTrayMaxCapacityLevel";
inline constexpr const char* kAttrTrayEx1 = "EMU_InTrayEx1";
inline constexpr const char* kAttrTrayEx2 = "EMU_InTrayEx2";
inline constexpr const char* kAttrNetworkAddress = "_QVZADC_NetworkAddress";
inline constexpr const char* kAttrCommunity = "_QVZADC_CommunityName";
inline constexpr const char* kAttrSnmpVersion = "_QVZADC_SNMPVersion";
// Control attributes set on the library.
inline constexpr const char* kAttrLangId = "_QVZADC_LangId";
inline constexpr const char* kAttrMode = "_QVZADC_Mode";
inline constexpr const char* kAttrTryAddress = "_QVZADC_EWSTryAddress";

// Printer-data names of the language monitor's answers.
inline constexpr const WCHAR* kLmInputTray = u"LM_InputTray";
inline constexpr const char* kLmPrefix = "LM_";
// "LM_InputTray": a u32 count, then records of eight u32 fields.
inline constexpr DWORD kLmTrayFields = 8;
inline constexpr DWORD kLmTrayRecordBytes = kLmTrayFields * 4;
inline constexpr DWORD kLmMaxTrays = 5;
inline constexpr DWORD kLmTrayTableBytes = 4 + kLmMaxTrays * kLmTrayRecordBytes;
inline constexpr DWORD kLmNoCount = 0xFFFFFFFFu;  // no communication
// Field positions inside one tray record.
inline constexpr int kLmFieldNumber = 0;
inline constexpr int kLmFieldKind = 1;
inline constexpr int kLmFieldMedia = 3;
inline constexpr int kLmFieldWidth = 5;
inline constexpr int kLmFieldLength = 6;
inline constexpr int kLmFieldFeed = 7;
// Texts from the language monitor: 8-bit text to its NUL, at most this long.
inline constexpr DWORD kLmMaxTextBytes = 512;

// Library modes.
inline constexpr WORD kModeReadConfiguration = 1;
inline constexpr WORD kModeFindAddress = 2;

// Settings written or read here.
inline constexpr WORD kFidPrinterName = tarncore::fid::kDeviceName;
inline constexpr WORD kFidModelName = tarncore::fid::kModelName;
inline constexpr WORD kFidCommunity = tarncore::fid::kSnmpCommunity;
inline constexpr WORD kFidNetworkAddress = tarncore::fid::kDeviceAddress;
inline constexpr WORD kFidSnmpVersion = tarncore::fid::kSnmpVersion;
inline constexpr WORD kFidCustomMediaNameBase = 6400;  // + (media code - 12)
inline constexpr WORD kFidCustomWidthBase = 5888;     // + slot
inline constexpr WORD kFidCustomLengthBase = 5908;    // + slot
inline constexpr WORD kFidCustomNameBase = 5928;      // + slot
inline constexpr BYTE kSnmpVersionFromMonitor = 255;

// Model features.
inline constexpr unsigned kFeatureFeedAlongIsLong = 31;  // feed-direction rule reversed
inline constexpr unsigned kFeatureCommunity = 49;
inline constexpr unsigned kFeatureQvUsbPorts = 59;
inline constexpr unsigned kFeatureSnmpVersion = 60;  // also: the library of selector 24

// Driver-file selectors and model strings of the library.
inline constexpr int kSelectorLibrary = 6;
inline constexpr int kSelectorLibraryAlt = 24;
inline constexpr int kSelectorOpenFirst = 7;
inline constexpr int kSelectorOpenSecond = 8;
inline constexpr int kSectionDeviceModelString = 37;

// Resource strings of the status monitor's registration: the key base, the
// models' subkey (the model's name follows; the whole key at most
// kMonitorKeyChars characters) and the name of the program-path value under
// the key base.
inline constexpr UINT kIdsMonitorKeyBase = 9600;
inline constexpr UINT kIdsMonitorModelKey = 9601;
inline constexpr UINT kIdsMonitorProgramValue = 9602;
inline constexpr std::size_t kMonitorKeyChars = 99;

// Paper codes of the tray mapping.
inline constexpr WORD kPaperTrayCustom = 275;  // the tray's own user size
inline constexpr WORD kPaperUnknown = 273;
inline constexpr WORD kMediaNoMatch = 28;
inline constexpr WORD kMediaCustomFirst = 13;
inline constexpr WORD kMediaCustomLast = 17;
inline constexpr int kCustomSlots = 20;
// Size tolerance of the tray mapping, micrometres.
inline constexpr LONG kSizeToleranceUm = 1000;

// One (setting, value) pair. A text is a std::malloc'd UTF-16 string whose
// address is the value; `size` then counts its bytes with the terminator.
struct ConfigSettingValue {
  WORD functionId = 0;  // 0: empty slot
  WORD type = 0;
  DWORD size = 0;
  std::uint64_t value = 0;
};

struct DeviceConfigResult {
  ConfigSettingValue address;      // setting 8213, or functionId 0
  ConfigSettingValue community;    // setting 8212, or functionId 0
  ConfigSettingValue snmpVersion;  // setting 8214, or functionId 0
  DWORD optionCount = 0;
  ConfigSettingValue* options = nullptr;
  DWORD trayCount = 0;  // six slots per device tray
  ConfigSettingValue* trays = nullptr;
  DWORD otherCount = 0;
  ConfigSettingValue* others = nullptr;
};

// The texts the library calls need (ANSI).
struct DeviceConfigLibraryInfo {
  char* portName = nullptr;
  char* modelName = nullptr;
  char* printerName = nullptr;
  char* libraryPath = nullptr;
  char* openFirst = nullptr;   // driver-file name of selector 7
  char* openSecond = nullptr;  // driver-file name of selector 8
  char* deviceModel = nullptr; // model string 37
};

// What one query works with: the page's owner window (handed to the
// library's device selection), the queue, the model and the page's
// settings, and the user-interface language id.
struct DeviceConfigContext {
  HWND owner = nullptr;
  HANDLE printer = nullptr;
  DddContext* model = nullptr;
  void* devmode = nullptr;
  void* printerData = nullptr;
  WORD langId = 0;
  bool hasSheet = true;
};

// An attribute as read.
struct DeviceAttribute {
  DWORD kind = 0;
  std::uint32_t number = 0;  // kinds 1, 4, 5 (kind 4 as its bits)
  WCHAR text[kAttrTextChars] = {};
};

// An open device of the library: the library path travels with it, so two
// models with libraries at two paths work in one process.
struct ConfigDevice;

// A (paper code, width, length) of a user custom size, 0.1 mm.
struct CustomPaperSize {
  WORD code = 0;
  WORD width = 0;
  WORD length = 0;
};

// The media-type name of a language-monitor media code ("Anything" when the
// code is not listed).
const char* MediaTypeName(DWORD code);

}  // namespace tarnui

// --- sources ---------------------------------------------------------------------
bool dev_IsLocalBidiPort(HANDLE printer, DddContext* model);
int dev_GetConfigLibraryInfo(DddContext* model, LPCWSTR portName, LPCWSTR modelName, LPCWSTR printerName,
                             tarnui::DeviceConfigLibraryInfo* info);
void dev_FreeConfigLibraryInfo(tarnui::DeviceConfigLibraryInfo* info);
tarnui::ConfigDevice* dev_OpenConfigDevice(const tarnui::DeviceConfigContext& context,
                                           const tarnui::DeviceConfigLibraryInfo& info, WORD mode,
                                           const char* tryAddress);
void dev_CloseConfigDevice(tarnui::ConfigDevice* device);
// 1 read, 0 failed. With a printer the language monitor answers, else the
// library through the device.
int dev_ReadDeviceAttribute(DWORD kind, HANDLE printer, tarnui::ConfigDevice* device, const char* name,
                            WORD index, tarnui::DeviceAttribute* out);
int dev_ReadNetworkAddress(tarnui::ConfigDevice* device, tarnui::ConfigSettingValue* out);
int dev_ReadCommunityName(HANDLE printer, tarnui::ConfigDevice* device, tarnui::ConfigSettingValue* out);
void dev_FreeSettingValue(tarnui::ConfigSettingValue* value);
// Opens the device to find its address (the known one offered to the
// library) and reads it; 1 with the address in `out`.
int dev_GetPrinterNetworkAddress(const tarnui::DeviceConfigContext& context,
                                 const tarnui::DeviceConfigLibraryInfo& info, const char* knownAddress,
                                 WCHAR out[tarnui::kAttrTextChars]);
// "http://HOST/" for a host name or IPv4 literal, "http://[HOST]/" for an
// IPv6 literal; 0 for anything else (the address comes from the device and
// is never trusted to be a plain address) or when `out` is too small.
int dev_BuildWebPageAddress(const char* host, WCHAR* out, DWORD chars);
// Starts the status monitor registered for the model (its key and program
// value named by the resource strings 9600-9602 of `resources`) for the
// printer; 1 when started.
int dev_LaunchStatusMonitor(HMODULE resources, DddContext* model, LPCWSTR printerName);
// The printer-status button: on a local bidirectional queue the status
// monitor registered for the model; otherwise, or when it does not start,
// the printer's own web page ("http://HOST/", opened by the shell) at the
// address the device reports when asked with the known one (setting 8213).
// The page's settings must give the printer name (setting 1), the known
// address and the model name (setting 259). 1 when something was opened.
int dev_OpenStatusMonitorOrWebPage(const tarnui::DeviceConfigContext& context, HMODULE resources,
                                   LPCWSTR portName);
// The page's form: the page's sheet gives the queue (and its port) and the
// settings, the resource file the registration and the language.
int dev_OpenStatusMonitorOrWebPage(HWND page, DddContext* model);

// The outside library, loaded from `path` for this one call and freed
// again. When loading or the entry point fails, OpenDevice answers 0 and
// the others 1.
void* QVZADC_OpenDevice(const char* path, const char* first, const char* second, int zero);
int QVZADC_SetAttribute(const char* path, void* device, const char* name, const void* value);
int QVZADC_SelectDevice(const char* path, void* device, HWND owner, const char* port, const char* model,
                        const char* deviceModel);
int QVZADC_GetValueBoolean(const char* path, void* device, const char* name, WORD index, DWORD* out);
int QVZADC_GetValueInteger(const char* path, void* device, const char* name, WORD index, LONG* out);
int QVZADC_GetValueUInteger(const char* path, void* device, const char* name, WORD index, DWORD* out);
int QVZADC_GetValueString(const char* path, void* device, const char* name, WORD index, char out[256]);
int QVZADC_CloseDevice(const char* path, void* device);

// --- rules, trays, query ----------------------------------------------------------------
int dev_CompareSigned(int op, std::int64_t left, std::int64_t right);
int dev_CompareUnsigned(int op, std::uint64_t left, std::uint64_t right);
// The entry's value (left) against a rule result (right): 1, 0, or -1 not comparable.
int dev_CompareTypedValues(int op, WORD leftType, const void* left, WORD leftSize, const tarnui::ConfigSettingValue& right);
int dev_ApplyConfigRules(HANDLE printer, tarnui::ConfigDevice* device, DddContext* model, DWORD* optionCount,
                         tarnui::ConfigSettingValue** options, DWORD* otherCount, tarnui::ConfigSettingValue** others);
bool dev_CollectTrayConfiguration(HANDLE printer, tarnui::ConfigDevice* device, DddContext* model,
                                  DWORD customCount, const tarnui::CustomPaperSize* customSizes, DWORD* trayCount,
                                  tarnui::ConfigSettingValue** trays, DWORD optionCount,
                                  const tarnui::ConfigSettingValue* options);
// With *slot 0 and no outputs: *slot becomes 20 and the answer is 1. For
// slot 1-20: the slot's paper code (width, length and name read from the
// block); 0 on a bad slot or a failed read. `name` holds 32 characters.
int dev_CollectCustomPaperSizes(int* slot, void* printerData, WORD* code, WORD* width, WORD* length, WCHAR* name,
                                DWORD nameChars);
int dev_QueryDeviceConfiguration(const tarnui::DeviceConfigContext& context, LPCWSTR portName, LPCWSTR modelName,
                                 LPCWSTR printerName, DWORD customCount, const tarnui::CustomPaperSize* customSizes,
                                 tarnui::DeviceConfigResult* result);
// The device options page's form: the page's sheet gives the queue and the
// settings, the resource file the user-interface language.
int dev_QueryDeviceConfiguration(HWND page, DddContext* model, LPCWSTR portName, LPCWSTR modelName,
                                 LPCWSTR printerName, DWORD customCount, const tarnui::CustomPaperSize* customSizes,
                                 tarnui::DeviceConfigResult* result);
void dev_FreeConfigResult(tarnui::DeviceConfigResult* result);
