// The two sources of device attributes, the opening of a library device and
// the reading of one attribute.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/resource.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnui/devcfg.h"
#include "tarnui/ui_text.h"
#include "devcfg_internal.h"

using namespace tarnui;

// Reads device attributes from one of two sources: the language monitor behind a printer handle,
// or a device library opened as a ConfigDevice. For the library, dev_GetConfigLibraryInfo gathers
// the strings, dev_OpenConfigDevice opens and selects the device, dev_ReadDeviceAttribute reads
// from it and dev_CloseConfigDevice ends it. dev_ReadDeviceAttribute is also the entry for monitor
// reads and for values derived from the tray data, and a printer handle wins when both sources are
// given. The remaining functions build on these reads or stand beside them: they make setting
// values, find the network address, check and format a web page address, and start the status
// monitor program.
struct tarnui::ConfigDevice {
  // The library calls made after opening take the path together with the handle, so the two are
  // kept in one object.
  std::string path;
  void* handle = nullptr;
};

namespace {

struct MediaName {
  DWORD code;
  const char* name;
};
// The lookup goes by code, so the order is free except for the first entry, which is also the
// answer for an unknown code.
constexpr MediaName kMediaTypeNames[] = {
    {0, "Anything"},
    {1, "stationery"},
    {17, "stationery(reverse)"},
    {8, "fineQuality"},
    {24, "fineQuality(reverse)"},
    {6, "recycled"},
    {22, "recycled(reverse)"},
    {4, "heavyWeight"},
    {20, "heavyWeight(reverse)"},
    {10, "heavyWeight2"},
    {26, "heavyWeight2(reverse)"},
    {11, "coated2"},
    {27, "coated2(reverse)"},
    {12, "coated3"},
    {28, "coated3(reverse)"},
    {2, "transparency"},
    {3, "labels"},
    {15, "envelope"},
    {14, "postcard"},
    {30, "postcard(reverse)"},
    {7, "coated"},
    {23, "coated(reverse)"},
    {5, "stationery(letterhead)"},
    {25, "stationery(color)"},
    {29, "special"},
    {9, "pre-punched"},
    {31, "preprinted"},
    {32, "stationery(color reverse)"},
    {13, "customPaper1"},
    {18, "customPaper2"},
    {19, "customPaper3"},
    {16, "customPaper4"},
    {21, "customPaper5"},
};

// Capacity classes and the levels they give.
constexpr DWORD kCapacityClassSmall = 3;
constexpr DWORD kCapacityClassLarge = 4;
constexpr DWORD kLevelSmall = 3;
constexpr DWORD kLevelSmallLong = 4;
constexpr DWORD kLevelLarge = 5;
constexpr LONG kSheetsSmall = 250;
constexpr LONG kSheetsLarge = 500;
constexpr const char* kLongTrayMark = "(L)";

// Gives a malloc'd copy in the ANSI code page, which the caller must release with std::free. A
// null result means null text or no memory; empty text gives a real one-byte string, and
// dev_GetConfigLibraryInfo relies on that difference.
char* NewAnsi(LPCWSTR text) {
  if (!text) return nullptr;
  std::string s = devcfg::ToAnsi(text);
  char* out = static_cast<char*>(std::malloc(s.size() + 1));
  if (out) std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

// The language monitor's tray table: false unless it reads in full with a count.
bool ReadLmTrayTable(HANDLE printer, std::vector<std::uint32_t>* fields, DWORD* count) {
  BYTE buffer[kLmTrayTableBytes] = {};
  DWORD type = 0, needed = 0;
  DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(kLmInputTray), &type, buffer, sizeof buffer, &needed);
  // The first four bytes hold the record count, so a shorter answer cannot be a table.
  if (rc != ERROR_SUCCESS || needed < 4 || needed > sizeof buffer) return false;
  std::uint32_t n = 0;
  std::memcpy(&n, buffer, 4);
  // The count is limited before it is multiplied, so the size sum cannot be driven past its range
  // by a wild count. The answer must then really hold that many records after the four count
  // bytes. A count of zero passes and gives an empty table.
  if (n == kLmNoCount || n > kLmMaxTrays || 4 + n * kLmTrayRecordBytes > needed) return false;
  // The records are flattened into one array of 32-bit fields. The outputs are written from here
  // on, so a refused table leaves them as the caller set them.
  fields->assign(n * kLmTrayFields, 0);
  if (n) std::memcpy(fields->data(), buffer + 4, n * kLmTrayRecordBytes);
  *count = n;
  return true;
}

// Position is the zero-based place of the record in the table, not the tray number stored inside
// it. There is no bounds check, so callers must first compare it with the count from
// ReadLmTrayTable.
std::uint32_t Field(const std::vector<std::uint32_t>& fields, DWORD position, int field) {
  return fields[position * kLmTrayFields + static_cast<DWORD>(field)];
}

// Text that does not fit with its NUL is refused, not cut, so a caller cannot mistake a shortened
// address or name for the whole one. On refusal the attribute is left unchanged.
bool SetText(DeviceAttribute* out, const std::u16string& text) {
  if (text.size() >= static_cast<size_t>(kAttrTextChars)) return false;
  std::memcpy(out->text, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  out->kind = kAttrText;
  return true;
}

// Tray attributes are picked out of the single tray table, which is read again for each request;
// other names are looked up as printer data under the prefixed name. The requested kind must suit
// the attribute, otherwise the result is 0.
int ReadFromMonitor(DWORD kind, HANDLE printer, const char* name, WORD index, DeviceAttribute* out) {
  const std::string n = name;
  const bool trayNumber = n == kAttrTrayIndex || n == kAttrTrayDirection || n == kAttrTrayFeedDim ||
                          n == kAttrTrayCrossDim;
  if (n == kAttrTrayCount || trayNumber || n == kAttrTrayMediaType) {
    std::vector<std::uint32_t> fields;
    DWORD count = 0;
    if (!ReadLmTrayTable(printer, &fields, &count)) return 0;
    if (n == kAttrTrayCount) {
      if (kind != kAttrInt) return 0;
      out->kind = kAttrInt;
      out->number = count;
      return 1;
    }
    // Here index is the record's position: with a count of 3, indexes 0 to 2 are taken and 3
    // fails.
    if (index >= count) return 0;
    if (n == kAttrTrayMediaType) {
      if (kind != kAttrText) return 0;
      std::string media = MediaTypeName(Field(fields, index, kLmFieldMedia));
      // The media names are plain ASCII, so widening them character by character gives correct
      // UTF-16 without a code page conversion.
      return SetText(out, std::u16string(media.begin(), media.end())) ? 1 : 0;
    }
    if (kind != kAttrInt) return 0;
    out->kind = kAttrInt;
    if (n == kAttrTrayIndex) out->number = Field(fields, index, kLmFieldNumber);
    if (n == kAttrTrayDirection) out->number = Field(fields, index, kLmFieldFeed);
    if (n == kAttrTrayFeedDim) out->number = Field(fields, index, kLmFieldLength);
    if (n == kAttrTrayCrossDim) out->number = Field(fields, index, kLmFieldWidth);
    return 1;
  }
  const std::u16string value = devcfg::ToWide((std::string(kLmPrefix) + n).c_str());
  // One byte more than the longest answer taken, so that a longer one shows
  // (the monitor copies what fits), and one more for the terminator.
  BYTE buffer[kLmMaxTextBytes + 2] = {};
  DWORD type = 0, needed = 0;
  DWORD rc =
      GetPrinterDataW(printer, const_cast<LPWSTR>(value.c_str()), &type, buffer, kLmMaxTextBytes + 1, &needed);
  if (rc != ERROR_SUCCESS || needed > kLmMaxTextBytes) return 0;
  switch (kind) {
    case kAttrBool: {
      // The monitor's boolean is a 16-bit value. The exact size test keeps a value of another type
      // from being read as one.
      if (needed != 2) return 0;
      std::uint16_t v = 0;
      std::memcpy(&v, buffer, 2);
      out->kind = kind;
      out->number = v;
      return 1;
    }
    case kAttrInt:
    case kAttrUInt:
      if (needed != 4) return 0;
      std::memcpy(&out->number, buffer, 4);
      out->kind = kind;
      return 1;
    case kAttrText: {
      // The monitor's texts have their own sizes ("LM_SysName" is 32
      // bytes): any answer of 1 to 512 bytes is 8-bit text up to its NUL.
      if (needed < 1) return 0;
      // The length is at most kLmMaxTextBytes here, so this write stays inside the buffer even for
      // the longest accepted answer.
      buffer[needed] = 0;
      return SetText(out, devcfg::ToWide(reinterpret_cast<const char*>(buffer))) ? 1 : 0;
    }
    default:
      return 0;
  }
}

// Each kind has its own library call, and a return of 0 from the library means success. The result
// here is turned round: 1 for success, 0 for failure.
int ReadFromLibrary(DWORD kind, ConfigDevice* device, const char* name, WORD index, DeviceAttribute* out) {
  if (!device) return 0;
  const char* path = device->path.c_str();
  switch (kind) {
    case kAttrBool: {
      DWORD v = 0;
      if (QVZADC_GetValueBoolean(path, device->handle, name, index, &v) != 0) return 0;
      out->kind = kind;
      out->number = v;
      return 1;
    }
    case kAttrInt: {
      LONG v = 0;
      if (QVZADC_GetValueInteger(path, device->handle, name, index, &v) != 0) return 0;
      out->kind = kind;
      // The signed value is stored by its bit pattern, so -1 is held as 4294967295. Readers that
      // need the sign cast it back to LONG, as ReadTrayCount and CapacityLevel do.
      out->number = static_cast<std::uint32_t>(v);
      return 1;
    }
    case kAttrUInt: {
      DWORD v = 0;
      if (QVZADC_GetValueUInteger(path, device->handle, name, index, &v) != 0) return 0;
      out->kind = kind;
      out->number = v;
      return 1;
    }
    case kAttrText: {
      char buffer[kAttrTextChars] = {};
      if (QVZADC_GetValueString(path, device->handle, name, index, buffer) != 0) return 0;
      buffer[kAttrTextChars - 1] = 0;  // the library's text is never trusted to end
      return SetText(out, devcfg::ToWide(buffer)) ? 1 : 0;
    }
    default:
      return 0;
  }
}

// Goes back through dev_ReadDeviceAttribute, so the count comes from whichever source is in use.
// This does not recurse further, because the tray count is not one of the derived names.
int ReadTrayCount(HANDLE printer, ConfigDevice* device, LONG* count) {
  DeviceAttribute a;
  if (!dev_ReadDeviceAttribute(kAttrInt, printer, device, kAttrTrayCount, 0, &a)) return 0;
  *count = static_cast<LONG>(a.number);
  return 1;
}

// Turns tray data into a level. From the monitor, class 3 gives level 3 and class 4 gives level 5.
// From the library, 250 sheets give level 3, or 4 when the model name contains "(L)", and 500
// sheets give level 5. Anything else succeeds with level 0, so 0 means "no known level" and not a
// failed read.
int CapacityLevel(HANDLE printer, ConfigDevice* device, WORD index, DWORD* level) {
  *level = 0;
  if (printer) {
    std::vector<std::uint32_t> fields;
    DWORD count = 0;
    if (!ReadLmTrayTable(printer, &fields, &count)) return 0;
    for (DWORD i = 0; i < count; ++i) {
      // The tray is found by its stored number, which counts from one: index 0 looks for tray
      // number 1, wherever that record stands. If no record has the number, the level stays 0.
      if (Field(fields, i, kLmFieldNumber) != static_cast<DWORD>(index) + 1) continue;
      // The monitor's records carry no variant: a small tray is never the long one.
      const DWORD cls = Field(fields, i, kLmFieldKind);
      if (cls == kCapacityClassSmall) *level = kLevelSmall;
      if (cls == kCapacityClassLarge) *level = kLevelLarge;
      break;
    }
    return 1;
  }
  DeviceAttribute sheets, model;
  if (!ReadFromLibrary(kAttrInt, device, kAttrTrayCapacity, index, &sheets)) return 0;
  if (!ReadFromLibrary(kAttrText, device, kAttrTrayModelName, index, &model)) return 0;
  // The sheet counts are compared for equality, not as ranges, so a tray reporting 300 sheets
  // keeps level 0.
  const LONG n = static_cast<LONG>(sheets.number);
  if (n == kSheetsSmall) {
    *level = devcfg::ToAnsi(model.text).find(kLongTrayMark) != std::string::npos ? kLevelSmallLong : kLevelSmall;
  } else if (n == kSheetsLarge) {
    *level = kLevelLarge;
  }
  return 1;
}

}  // namespace

namespace tarnui::devcfg {

// Null gives an empty string, so callers need not test for it. ToAnsi treats null the same way.
std::u16string ToWide(const char* text) {
  std::u16string out;
  if (text) tarn_FromCodePage(CP_ACP, text, &out);
  return out;
}

std::string ToAnsi(LPCWSTR text) {
  std::string out;
  if (text) tarn_ToCodePage(CP_ACP, text, &out);
  return out;
}

// Stores a malloc'd copy whose address travels as an integer in the value field. The size is in
// bytes and includes the terminator: "abc" gives 8. The caller owns the copy and releases it with
// dev_FreeSettingValue. If memory runs out, the output is left unchanged.
bool MakeTextValue(WORD functionId, const std::u16string& text, ConfigSettingValue* out) {
  const size_t bytes = (text.size() + 1) * sizeof(WCHAR);
  auto* copy = static_cast<WCHAR*>(std::malloc(bytes));
  if (!copy) return false;
  std::memcpy(copy, text.c_str(), bytes);
  out->functionId = functionId;
  out->type = kAttrText;
  out->size = static_cast<DWORD>(bytes);
  out->value = reinterpret_cast<std::uintptr_t>(copy);
  return true;
}

}  // namespace tarnui::devcfg

// Returns a pointer to a constant string, which must not be freed. Code 5 gives
// "stationery(letterhead)"; a code that is not in the table, such as 99, gives "Anything".
const char* tarnui::MediaTypeName(DWORD code) {
  for (const MediaName& m : kMediaTypeNames)
    if (m.code == code) return m.name;
  return kMediaTypeNames[0].name;
}

bool dev_IsLocalBidiPort(HANDLE printer, DddContext* model) {
  if (!printer) return false;
  DWORD needed = 0;
  // The first call passes no buffer and serves only to learn the size. Its result is ignored
  // because failing for lack of space is expected.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return false;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return false;
  // The strings of the structure lie inside the same buffer, so the port name must be read while
  // the buffer lives.
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  if (!info->pPortName || !(info->Attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI)) return false;
  const std::u16string port = info->pPortName;
  // Parallel ports must match in full, while USB ports are matched by prefix, so "USB001" passes.
  // A "QVUSB" name does not start with "USB" and counts only when the model has the feature for
  // such ports.
  if (port == u"LPT1:" || port == u"LPT2:" || port == u"LPT3:") return true;
  if (port.rfind(u"USB", 0) == 0) return true;
  return port.rfind(u"QVUSB", 0) == 0 && model &&
         utl_HasModelFeature(&model->primary, FeatureBit(kFeatureQvUsbPorts));
}

// Fills the strings needed to open a device: either all seven are set and the result is 1, or all
// are null and the result is 0. On success the caller owns them and releases them with
// dev_FreeConfigLibraryInfo.
int dev_GetConfigLibraryInfo(DddContext* model, LPCWSTR portName, LPCWSTR modelName, LPCWSTR printerName,
                             DeviceConfigLibraryInfo* info) {
  if (!model || !info) return 0;
  *info = DeviceConfigLibraryInfo{};
  WCHAR directory[MAX_PATH] = {};
  const int selector =
      utl_HasModelFeature(&model->primary, FeatureBit(kFeatureSnmpVersion)) ? kSelectorLibraryAlt : kSelectorLibrary;
  WCHAR* library = nullptr;
  WCHAR* first = nullptr;
  WCHAR* second = nullptr;
  WCHAR* deviceModel = nullptr;
  // The chain stops at the first failure, leaving the later pointers null. The loop at the end
  // relies on this to free just the buffers that were handed out.
  bool ok = utl_GetModuleDirectory(directory, sizeof directory) &&
            ddd_GetDriverFileName(&model->primary, selector, &library) == kDddOk &&
            ddd_GetDriverFileName(&model->primary, kSelectorOpenFirst, &first) == kDddOk &&
            ddd_GetDriverFileName(&model->primary, kSelectorOpenSecond, &second) == kDddOk &&
            ddd_ReadSectionString(&model->primary, kSectionDeviceModelString, 0, &deviceModel) == kDddOk;
  if (ok) {
    // The two parts are joined with no separator, so the directory must already end with one.
    const std::u16string path = std::u16string(directory) + library;
    // A missing name becomes an empty string, so a null field after these calls signals failure
    // and not an omitted argument.
    info->portName = NewAnsi(portName ? portName : u"");
    info->modelName = NewAnsi(modelName ? modelName : u"");
    info->printerName = NewAnsi(printerName ? printerName : u"");
    info->libraryPath = NewAnsi(path.c_str());
    info->openFirst = NewAnsi(first);
    info->openSecond = NewAnsi(second);
    info->deviceModel = NewAnsi(deviceModel);
    ok = info->portName && info->modelName && info->printerName && info->libraryPath && info->openFirst &&
         info->openSecond && info->deviceModel;
  }
  for (WCHAR* t : {library, first, second, deviceModel})
    if (t) ddd_FreeBuffer(t);
  // Some copies may already exist when a later one fails; this frees them and clears the
  // structure.
  if (!ok) dev_FreeConfigLibraryInfo(info);
  return ok ? 1 : 0;
}

// Clearing the structure after freeing makes a second call harmless, since std::free accepts null.
void dev_FreeConfigLibraryInfo(DeviceConfigLibraryInfo* info) {
  if (!info) return;
  for (char* t : {info->portName, info->modelName, info->printerName, info->libraryPath, info->openFirst,
                  info->openSecond, info->deviceModel})
    std::free(t);
  *info = DeviceConfigLibraryInfo{};
}

// The steps run in a fixed order: open, set language and mode, pass the optional address and
// community settings, then select the device. A null result means that nothing is left open.
// Otherwise the caller owns the device and must pass it to dev_CloseConfigDevice.
ConfigDevice* dev_OpenConfigDevice(const DeviceConfigContext& context, const DeviceConfigLibraryInfo& info, WORD mode,
                                   const char* tryAddress) {
  if (!info.libraryPath || !*info.libraryPath || std::strlen(info.libraryPath) >= MAX_PATH) return nullptr;
  auto* device = new ConfigDevice;
  device->path = info.libraryPath;
  // This points into the device's own string, so it is valid only until the device is deleted.
  const char* path = device->path.c_str();
  device->handle = QVZADC_OpenDevice(path, info.openFirst, info.openSecond, 0);
  if (!device->handle) {
    // There is no library handle to close yet, so the object is deleted directly instead of
    // through dev_CloseConfigDevice.
    delete device;
    return nullptr;
  }
  bool ok = context.langId != 0;
  if (ok) {
    WORD lang = context.langId;
    ok = QVZADC_SetAttribute(path, device->handle, kAttrLangId, &lang) == 0;
  }
  // A context without a sheet, or with a zero language id, ends in failure. The function still
  // runs down to the common exit, which closes the handle that is already open.
  if (ok && context.hasSheet) {
    ok = QVZADC_SetAttribute(path, device->handle, kAttrMode, &mode) == 0;
  } else {
    ok = false;
  }
  DddFile* file = context.model ? &context.model->primary : nullptr;
  // The known address is offered only in the address-finding mode. The results of setting it and
  // the SNMP version are ignored, so a library that refuses these hints can still go on to select
  // the device.
  if (ok && mode == kModeFindAddress && tryAddress) {
    QVZADC_SetAttribute(path, device->handle, kAttrTryAddress, tryAddress);
    tarncore::FidValueHolder holder;
    std::uint16_t type = 0;
    std::int32_t size = 0;
    if (file && utl_HasModelFeature(file, FeatureBit(kFeatureSnmpVersion)) &&
        fid_GetValue(kFidSnmpVersion, context.devmode, context.printerData, &type, &size, &holder) == 0) {
      const DWORD version = holder.bytes[0];
      QVZADC_SetAttribute(path, device->handle, kAttrSnmpVersion, &version);
    }
  }
  if (ok && file && utl_HasModelFeature(file, FeatureBit(kFeatureCommunity))) {
    tarncore::FidValueHolder holder;
    std::uint16_t type = 0;
    std::int32_t size = 0;
    // On models with this feature the community name is required: if it cannot be read, or is not
    // text, the open fails.
    ok = fid_GetValue(kFidCommunity, context.devmode, context.printerData, &type, &size, &holder) == 0 &&
         type == kAttrText;
    if (ok) {
      const WCHAR* text = nullptr;
      // For text the holder's bytes contain a pointer to the string, not the characters
      // themselves. The pointer is copied out and converted while the holder is still in scope.
      std::memcpy(&text, holder.bytes, sizeof text);
      const std::string community = devcfg::ToAnsi(text);
      QVZADC_SetAttribute(path, device->handle, kAttrCommunity, community.c_str());
    }
  }
  // Selection comes last so that the language, mode and community are already set when the library
  // is asked for the device.
  if (ok) ok = QVZADC_SelectDevice(path, device->handle, context.owner, info.portName, info.modelName,
                                   info.deviceModel) == 0;
  if (!ok) {
    dev_CloseConfigDevice(device);
    return nullptr;
  }
  return device;
}

void dev_CloseConfigDevice(ConfigDevice* device) {
  if (!device) return;
  QVZADC_CloseDevice(device->path.c_str(), device->handle);
  delete device;
}

// Clears the output, answers the derived names itself and hands the others to one source. There is
// no falling back: if the monitor cannot answer, the library is not tried, even when a device was
// given.
int dev_ReadDeviceAttribute(DWORD kind, HANDLE printer, ConfigDevice* device, const char* name, WORD index,
                            DeviceAttribute* out) {
  if (!name || !out || (!printer && !device)) return 0;
  *out = DeviceAttribute{};
  const std::string n = name;
  if (n == kAttrCapacityLevel) {
    DWORD level = 0;
    if (!CapacityLevel(printer, device, index, &level)) return 0;
    // Index 1 is answered with a flag instead of a level: 0 for the small level and 1 for any
    // other. Level 5 therefore becomes 1, and so does level 0.
    if (index == 1) level = level != kLevelSmall ? 1 : 0;
    out->kind = kind;
    out->number = level;
    return 1;
  }
  if (n == kAttrTrayEx1 || n == kAttrTrayEx2) {
    LONG count = 0;
    if (!ReadTrayCount(printer, device, &count)) return 0;
    out->kind = kind;
    // Both flags derive from the tray count alone. A count of 3 gives 1 for the first and 0 for
    // the second, 4 gives 0 and 1, 5 gives 1 and 1, and 2 gives 0 for both.
    out->number = n == kAttrTrayEx1 ? (count == 3 || count == 5) : (count > 3);
    return 1;
  }
  return printer ? ReadFromMonitor(kind, printer, name, index, out) : ReadFromLibrary(kind, device, name, index, out);
}

// The output is cleared before anything can fail, so dev_FreeSettingValue may be called on it
// whatever the result. The address comes from the library source, with no printer handle passed.
int dev_ReadNetworkAddress(ConfigDevice* device, ConfigSettingValue* out) {
  if (!out) return 0;
  *out = ConfigSettingValue{};
  DeviceAttribute a;
  if (!device || !dev_ReadDeviceAttribute(kAttrText, nullptr, device, kAttrNetworkAddress, 0, &a)) return 0;
  return devcfg::MakeTextValue(kFidNetworkAddress, a.text, out) ? 1 : 0;
}

int dev_ReadCommunityName(HANDLE printer, ConfigDevice* device, ConfigSettingValue* out) {
  if (!out) return 0;
  *out = ConfigSettingValue{};
  // With a printer handle the answer is an empty text and the call succeeds without asking the
  // monitor. It is still an allocated value that must be freed.
  if (printer) return devcfg::MakeTextValue(kFidCommunity, u"", out) ? 1 : 0;
  DeviceAttribute a;
  if (!device || !dev_ReadDeviceAttribute(kAttrText, nullptr, device, kAttrCommunity, 0, &a)) return 0;
  return devcfg::MakeTextValue(kFidCommunity, a.text, out) ? 1 : 0;
}

void dev_FreeSettingValue(ConfigSettingValue* value) {
  if (!value) return;
  // Only text values hold an address in this field; for other types it is a plain number and must
  // not be freed. Clearing the value afterwards prevents a second free.
  if (value->type == kAttrText) std::free(reinterpret_cast<void*>(static_cast<std::uintptr_t>(value->value)));
  *value = ConfigSettingValue{};
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsIpv4(const std::string& s) {
  int parts = 0;
  size_t i = 0;
  // The loop also runs when i equals the length. That is how an empty string or a trailing dot, as
  // in "1.2.3.4.", reaches the test for an empty part and is refused.
  while (i <= s.size()) {
    size_t j = i;
    int value = 0;
    while (j < s.size() && IsDigit(s[j]) && j - i < 3) value = value * 10 + (s[j++] - '0');
    if (j == i || value > 255 || (j - i > 1 && s[i] == '0')) return false;
    ++parts;
    if (j == s.size()) break;
    if (s[j] != '.') return false;
    i = j + 1;
  }
  return parts == 4;
}

// Accepts hexadecimal groups only, with no dotted IPv4 tail and no zone suffix. The limit of 39
// characters is eight groups of four digits plus seven colons.
bool IsIpv6(const std::string& s) {
  if (s.size() < 2 || s.size() > 39) return false;
  const size_t gap = s.find("::");
  // The second search starts one character after the first match, so it catches a later "::" and
  // also the overlapping one in ":::".
  if (gap != std::string::npos && s.find("::", gap + 1) != std::string::npos) return false;
  int groups = 0;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ':') {
      if (i + 1 < s.size() && s[i + 1] == ':') {
        i += 2;
        continue;
      }
      if (i == 0 || i + 1 == s.size()) return false;
      ++i;
      continue;
    }
    size_t j = i;
    while (j < s.size() && IsHex(s[j])) ++j;
    if (j == i || j - i > 4) return false;
    ++groups;
    i = j;
  }
  // A "::" stands for at least one group, so at most seven may be written out. "fe80::1" has two
  // groups and passes; without the gap there must be exactly eight.
  return gap != std::string::npos ? groups <= 7 : groups == 8;
}

bool IsHostName(const std::string& s) {
  if (s.empty() || s.size() > 253) return false;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find('.', i);
    if (j == std::string::npos) j = s.size();
    if (j == i || j - i > 63 || s[i] == '-' || s[j - 1] == '-') return false;
    // A last label of digits only is a malformed IPv4 literal, no name.
    if (j == s.size() && s.find_first_not_of("0123456789", i) >= j) return false;
    for (size_t k = i; k < j; ++k)
      if (!IsAlnum(s[k]) && s[k] != '-') return false;
    i = j + 1;
    if (j + 1 == s.size()) return false;  // a trailing dot
  }
  return true;
}

}  // namespace

int dev_BuildWebPageAddress(const char* host, WCHAR* out, DWORD chars) {
  if (!host || !out || !chars) return 0;
  const std::string h = host;
  std::string url;
  // The address comes from the printer: anything but a plain host name or
  // IP literal could turn the opened "page" into another command or file.
  if (IsIpv4(h) || IsHostName(h)) {
    url = "http://" + h + "/";
  } else if (IsIpv6(h)) {
    url = "http://[" + h + "]/";
  } else {
    return 0;
  }
  if (url.size() + 1 > chars) return 0;
  for (size_t i = 0; i <= url.size(); ++i) out[i] = static_cast<WCHAR>(static_cast<unsigned char>(url.c_str()[i]));
  return 1;
}

// Opens a device just for this one read and closes it again. The output must have room for
// kAttrTextChars characters, as the whole array is copied, and it holds an empty string on
// failure.
int dev_GetPrinterNetworkAddress(const DeviceConfigContext& context, const DeviceConfigLibraryInfo& info,
                                 const char* knownAddress, WCHAR out[kAttrTextChars]) {
  if (!out) return 0;
  out[0] = 0;
  ConfigDevice* device = dev_OpenConfigDevice(context, info, kModeFindAddress, knownAddress);
  if (!device) return 0;
  DeviceAttribute a;
  const int ok = dev_ReadDeviceAttribute(kAttrText, nullptr, device, kAttrNetworkAddress, 0, &a);
  dev_CloseConfigDevice(device);
  if (ok) std::memcpy(out, a.text, sizeof a.text);
  return ok;
}

namespace {

constexpr int kResourceChars = 260;
// STARTUPINFO flag: wShowWindow is to be used (the platform layer's process
// start looks at no start-up field, so it does not name the flag).
constexpr DWORD kStartUseShowWindow = 0x00000001;

std::u16string LoadText(HMODULE module, UINT id) {
  WCHAR buffer[kResourceChars] = {};
  const int n = LoadStringW(module, id, buffer, kResourceChars);
  return n > 0 ? std::u16string(buffer, static_cast<size_t>(n)) : std::u16string();
}

}  // namespace

// Starts the program registered under the base key, provided that the key for this printer model
// exists. A result of 1 means that the process was created, not that it is ready or still running.
int dev_LaunchStatusMonitor(HMODULE resources, DddContext* model, LPCWSTR printerName) {
  if (!resources || !model || !printerName) return 0;
  std::uint16_t error = 0;
  WCHAR* modelName = ddd_GetModelName(model, &error);
  if (!modelName) return 0;
  const std::u16string base = LoadText(resources, kIdsMonitorKeyBase);
  // The model name is copied into the key path here, so its buffer can be freed before the checks
  // that may return early.
  const std::u16string modelKey = base + LoadText(resources, kIdsMonitorModelKey) + modelName;
  std::free(modelName);
  const std::u16string valueName = LoadText(resources, kIdsMonitorProgramValue);
  if (base.empty() || valueName.empty() || modelKey.size() > kMonitorKeyChars) return 0;
  HKEY key = nullptr;
  // The model key is opened only to prove that it exists, and nothing is read from it. The program
  // path comes from the base key, shared by the models.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, modelKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  RegCloseKey(key);
  WCHAR program[MAX_PATH] = {};
  // The size is in bytes and leaves out the last character of the zeroed array, which therefore
  // stays a terminator.
  DWORD size = sizeof program - sizeof(WCHAR);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, base.c_str(), valueName.c_str(), RRF_RT_REG_SZ, nullptr, program, &size) !=
          ERROR_SUCCESS ||
      !program[0])
    return 0;
  const std::u16string path = program;
  // A path never holds a quote; one that does would end the quoted program.
  if (path.find(u'"') != std::u16string::npos) return 0;
  // The printer name is a single argument however it is written: quoted and
  // escaped, so blanks and quotes in it cannot add arguments.
  std::u16string line = u"\"" + path + u"\" /L:" + uiu_QuoteCommandArgument(printerName);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = kStartUseShowWindow;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION process{};
  // No application name is passed, so Windows takes the program from the quoted start of the line;
  // the quotes keep a path with blanks whole. CreateProcessW may write to the command line, so it
  // needs the string's own modifiable buffer.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return 0;
  // Closing the handles does not end the program; it only gives up this process's references to
  // it.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 1;
}
