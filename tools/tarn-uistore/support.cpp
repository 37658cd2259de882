// What every command shares: the printer with its model and the driver core
// wired as the printer-interface plug-in wires it, numbers and messages.
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "tarncore/core_base.h"
#include "tarncst/cst_services.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/printer_data.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/core_services.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/winspool.h"
#include "uistore.h"

namespace uistore {
namespace {

// The driver core's services, installed once for the life of the process
// (the first printer opened installs them).
void WireCore() {
  static const bool wired = [] {
    core_SetLayout(tarncore::kTarnuiLayout);
    core_CreateLockSlots();
    ctx_InstallCoreServices();
    cst_InstallStoreServices();
    utl_AcquireResourceFile();
    return true;
  }();
  (void)wired;
}

}  // namespace

Printer::Printer(const char* name) : name_(tarn_FromUtf8(name)) {
  WireCore();
  for (ACCESS_MASK access : {ACCESS_MASK(PRINTER_ALL_ACCESS), ACCESS_MASK(PRINTER_ACCESS_USE)}) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    if (OpenPrinterW(const_cast<LPWSTR>(name_.c_str()), &handle_, &defaults)) break;
    handle_ = nullptr;
  }
  if (!handle_) {
    error_ = "cannot open the printer \"" + std::string(name) + "\" (error " + std::to_string(GetLastError()) + ")";
    return;
  }
  model_ = ddd_OpenContext(handle_);
  if (!model_) error_ = "cannot open the model database of \"" + std::string(name) + "\"";
}

Printer::~Printer() {
  if (model_) ddd_CloseContext(model_);
  if (handle_) ClosePrinter(handle_);
}

std::string Printer::LoadSettings(std::vector<std::uint8_t>* devmode, std::vector<std::uint8_t>* printerData) const {
  devmode->assign(tarndm::kDriverDevmodeSize, 0);
  printerData->assign(tarndm::kPrinterDataSize, 0);
  if (!model_ || !fid_BuildDefaults(model_, devmode->data(), printerData->data(), name_.c_str()))
    return "the default settings of \"" + Utf8(name_.c_str()) + "\" cannot be built";
  if (!pd_LoadPrinterData(handle_, printerData->data(), model_))
    return "the printer data of \"" + Utf8(name_.c_str()) + "\" cannot be loaded";
  return {};
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "tarn-uistore: %s\n", what.c_str());
  return 1;
}

std::string Utf8(const WCHAR* text) { return text ? tarn_ToUtf8(text) : std::string(); }
std::u16string Wide(const char* text) { return tarn_FromUtf8(text ? text : ""); }

bool ParseInteger(const char* text, long long* out) {
  if (!text || !*text) return false;
  const char* digits = text[0] == '-' ? text + 1 : text;
  if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
  char* end = nullptr;
  errno = 0;
  *out = std::strtoll(text, &end, 10);
  return errno == 0 && *end == 0;
}

}  // namespace uistore
