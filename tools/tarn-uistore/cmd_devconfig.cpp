// devconfig: "get information from the printer" without the page: reads the
// printer's device configuration (through its language monitor on a local
// bidirectional queue, else through the model's configuration library in
// the tool's folder) and prints the values the device options page would
// write.
//
//   tarn-uistore devconfig PRINTER   one line per value:
//                                    "address|community|snmp-version|option|tray|other
//                                     <setting> <value>" (texts quoted)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarncore/core_base.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/printer_data.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/winspool.h"
#include "tarnui/devcfg.h"
#include "uistore.h"

namespace uistore {
namespace {

void PrintValue(const char* what, const tarnui::ConfigSettingValue& v) {
  if (v.functionId == 0) return;
  if (v.type == tarnui::kAttrText) {
    const auto* text = reinterpret_cast<const WCHAR*>(static_cast<std::uintptr_t>(v.value));
    std::printf("%s %u \"%s\"\n", what, v.functionId, Utf8(text).c_str());
  } else {
    std::printf("%s %u %llu\n", what, v.functionId, static_cast<unsigned long long>(v.value));
  }
}

std::u16string PortName(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return {};
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return {};
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  return info->pPortName ? info->pPortName : u"";
}

// The name of the language monitor of the printer's driver; empty for none.
std::u16string MonitorOf(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_3W)) return {};
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) return {};
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
  return info->pMonitorName ? info->pMonitorName : u"";
}

// Why the device configuration could not be read, as far as the tool can
// tell: which way it was asked (the language monitor on a local port, else
// the model's configuration library in the tool's folder) and what of that
// way is missing.
std::string WhyNoConfiguration(const Printer& printer, const std::u16string& port, const WCHAR* modelName) {
  const std::string portText = Utf8(port.c_str());
  if (dev_IsLocalBidiPort(printer.handle(), printer.model())) {
    if (MonitorOf(printer.handle()).empty())
      return "on the local port " + portText +
             " it is asked of the printer through the driver's language monitor, and the driver has none";
    return "the printer on the local port " + portText + " did not answer its language monitor's questions";
  }
  tarnui::DeviceConfigLibraryInfo info;
  if (!dev_GetConfigLibraryInfo(printer.model(), port.c_str(), modelName, printer.name().c_str(), &info)) {
    dev_FreeConfigLibraryInfo(&info);
    return "the printer's model names no configuration library to read it with";
  }
  const std::string windowsPath = info.libraryPath ? info.libraryPath : "";
  dev_FreeConfigLibraryInfo(&info);
  const std::u16string wide = tarn_FromUtf8(windowsPath);
  // Named as the user finds it on this machine, a Linux path.
  std::string library;
  if (!tarn_MapPath(wide, library)) library = windowsPath;
  HMODULE found = LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (found == nullptr)
    return "the configuration library the model names, " + library + ", is not there (it goes beside the tool)";
  FreeLibrary(found);
  return "the configuration library " + library + " did not get the printer's configuration (port " + portText + ")";
}

int DevConfig(int argc, char** argv) {
  if (argc != 1) return UsageError("devconfig takes PRINTER");
  Printer printer(argv[0]);
  if (!printer.error().empty()) return Fail(printer.error());
  // Only the printer's own block is read: the device options page works on
  std::vector<std::uint8_t> printerData(tarndm::kPrinterDataSize, 0);
  // the printer's settings: its stored block, else the model's defaults.
  if (!fid_BuildDefaults(printer.model(), nullptr, printerData.data(), printer.name().c_str()))
    return Fail("the printer data of \"" + std::string(argv[0]) + "\" cannot be built");
  std::vector<std::uint8_t> stored(tarndm::kPrinterDataSize, 0);
  if (pd_LoadPrinterData(printer.handle(), stored.data(), printer.model())) printerData = stored;

  // The user custom sizes the tray mapping may choose.
  std::vector<tarnui::CustomPaperSize> custom;
  int slots = 0;
  dev_CollectCustomPaperSizes(&slots, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  for (int slot = 1; slot <= slots; ++slot) {
    tarnui::CustomPaperSize size;
    int at = slot;
    if (dev_CollectCustomPaperSizes(&at, printerData.data(), &size.code, &size.width, &size.length, nullptr, 0))
      custom.push_back(size);
  }
  int language = 0;
  tarnui::DeviceConfigContext context;
  context.printer = printer.handle();
  context.model = printer.model();
  context.printerData = printerData.data();
  context.langId = utl_GetUiLanguageId(&language) ? static_cast<WORD>(language) : 0;
  std::uint16_t error = 0;
  WCHAR* modelName = ddd_GetModelName(printer.model(), &error);
  const std::u16string port = PortName(printer.handle());
  tarnui::DeviceConfigResult result;
  const int ok = dev_QueryDeviceConfiguration(context, port.c_str(), modelName ? modelName : u"",
                                              printer.name().c_str(), static_cast<DWORD>(custom.size()),
                                              custom.data(), &result);
  if (!ok) {
    const std::string why = WhyNoConfiguration(printer, port, modelName ? modelName : u"");
    std::free(modelName);
    return Fail("the device configuration of \"" + std::string(argv[0]) + "\" cannot be read: " + why);
  }
  std::free(modelName);
  PrintValue("address", result.address);
  PrintValue("community", result.community);
  PrintValue("snmp-version", result.snmpVersion);
  for (DWORD i = 0; i < result.optionCount; ++i) PrintValue("option", result.options[i]);
  for (DWORD i = 0; i < result.trayCount; ++i) PrintValue("tray", result.trays[i]);
  for (DWORD i = 0; i < result.otherCount; ++i) PrintValue("other", result.others[i]);
  dev_FreeConfigResult(&result);
  return 0;
}

TARN_UISTORE_COMMAND("devconfig", "PRINTER", DevConfig);

}  // namespace
}  // namespace uistore
