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

// The core is wired before the printer's model is opened.
Printer::Printer(const char* name) : tarntool::OpenedPrinter((WireCore(), name)) {}

std::string Printer::LoadSettings(std::vector<std::uint8_t>* devmode, std::vector<std::uint8_t>* printerData) const {
  std::string error = BuildDefaults(devmode, printerData);
  if (!error.empty()) return error;
  if (!pd_LoadPrinterData(handle(), printerData->data(), model()))
    return "the printer data of \"" + Utf8(name().c_str()) + "\" cannot be loaded";
  return {};
}

std::u16string Wide(const char* text) { return tarn_FromUtf8(text ? text : ""); }

}  // namespace uistore
