// The printer-status button's opener: the status monitor on a local
// bidirectional queue, else (or when the monitor does not start) the
// printer's own web page at the address the device reports.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/shellapi.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnui/devcfg.h"
#include "tarnui/sheet_session.h"
#include "devcfg_internal.h"

using namespace tarnui;

namespace {

// A text setting of the page's settings; nothing when it cannot be read or
// is no text.
std::optional<std::u16string> TextSetting(WORD fid, const DeviceConfigContext& context) {
  tarncore::FidValueHolder holder;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  if (fid_GetValue(fid, context.devmode, context.printerData, &type, &size, &holder) != 0 || type != kAttrText)
    return std::nullopt;
  const WCHAR* text = nullptr;
  std::memcpy(&text, holder.bytes, sizeof text);
  return text ? std::u16string(text) : std::u16string();
}

// The queue's port, from its printer information.
std::u16string PortOf(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return {};
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return {};
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  return info->pPortName ? std::u16string(info->pPortName) : std::u16string();
}

// The device's own address: opened to find it, with the known one offered.
int OpenWebPage(const DeviceConfigContext& context, LPCWSTR portName, const std::u16string& printerName) {
  const std::optional<std::u16string> known = TextSetting(kFidNetworkAddress, context);
  const std::optional<std::u16string> modelName = TextSetting(kFidModelName, context);
  if (!known || !modelName || !context.model) return 0;
  DeviceConfigLibraryInfo info;
  if (!dev_GetConfigLibraryInfo(context.model, portName, modelName->c_str(), printerName.c_str(), &info)) {
    dev_FreeConfigLibraryInfo(&info);
    return 0;
  }
  WCHAR address[kAttrTextChars] = {};
  const std::string knownAnsi = devcfg::ToAnsi(known->c_str());
  const int found = dev_GetPrinterNetworkAddress(context, info, knownAnsi.c_str(), address);
  dev_FreeConfigLibraryInfo(&info);
  if (!found) return 0;
  // The address is checked as 8-bit text: a character beyond 7 bits can be
  // part of no host name, so it must not be folded into one.
  std::string host;
  for (const WCHAR* p = address; *p; ++p) {
    if (*p > 0x7F) return 0;
    host.push_back(static_cast<char>(*p));
  }
  WCHAR url[kAttrTextChars + 16] = {};
  if (!dev_BuildWebPageAddress(host.c_str(), url, sizeof url / sizeof url[0])) return 0;
  const HINSTANCE opened = ShellExecuteW(context.owner, u"open", url, u"", u"", SW_SHOW);
  return reinterpret_cast<std::uintptr_t>(opened) > SE_ERR_SUCCESS_LIMIT ? 1 : 0;
}

}  // namespace

int dev_OpenStatusMonitorOrWebPage(const DeviceConfigContext& context, HMODULE resources, LPCWSTR portName) {
  if (!context.model || !portName) return 0;
  const std::optional<std::u16string> printerName = TextSetting(kFidPrinterName, context);
  if (!printerName) return 0;
  if (context.printer && dev_IsLocalBidiPort(context.printer, context.model) &&
      dev_LaunchStatusMonitor(resources, context.model, printerName->c_str()))
    return 1;
  return OpenWebPage(context, portName, *printerName);
}

int dev_OpenStatusMonitorOrWebPage(HWND page, DddContext* model) {
  DeviceConfigContext context;
  context.owner = page;
  context.model = model;
  const SheetState* sheet = pg_GetSheetState(page);
  context.hasSheet = sheet != nullptr;
  context.printer = sheet ? sheet->printer : nullptr;
  pg_GetPageSettings(page, &context.devmode, &context.printerData);
  int language = 0;
  if (utl_GetUiLanguageId(&language)) context.langId = static_cast<WORD>(language);
  const std::u16string port = context.printer ? PortOf(context.printer) : std::u16string();
  return dev_OpenStatusMonitorOrWebPage(context, utl_GetResourceModule(), port.c_str());
}
