// tarn-probe: one driver-core call on an installed printer.
//
//   tarn-probe md5 TEXT                    MD5 of TEXT's UTF-8 bytes
//   tarn-probe prnid PRINTER [--time S]    the printer's identity (made with
//                                          clock S when it has none) and its
//                                          per-user key
//   tarn-probe stamps PRINTER              the current user's stamps
//   tarn-probe set PRINTER ID VALUE [ID=VALUE...]
//                                          what setting ID := VALUE causes on
//                                          the default settings with the
//                                          pairs applied first
//
// The data directory is the platform's ($TARN_ROOT, ...); printers are
// installed with tarn-printer. The resource file is looked for beside the
// program, as a deliverable looks for it beside itself.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "probe.h"
#include "tarncore/core_base.h"
#include "tarncst/cst_services.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/core_services.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/winspool.h"

namespace probe {

namespace {

constexpr Command kCommands[] = {
    {"md5", "TEXT", false, Md5},
    {"prnid", "PRINTER [--time S]", true, PrnId},
    {"stamps", "PRINTER", true, Stamps},
    {"set", "PRINTER ID VALUE [ID=VALUE...]", true, Set},
    {"defaults", "PRINTER OUT", true, Defaults},
    {"merge", "PRINTER IN OUT", true, Merge},
    {"convert", "PRINTER IN OUT", true, Convert},
    {"caps", "PRINTER INDEX [--flags N]", true, Caps},
    {"printer-data", "PRINTER OUT [--save]", true, PrinterData},
    {"track-temp", "PRINTER PATH", true, TrackTemp},
    {"clean-temp", "PRINTER", true, CleanTemp},
};


// The driver core wired as the printer-interface plug-in wires it.
class Core {
 public:
  Core() {
    core_SetLayout(tarncore::kTarnuiLayout);
    core_CreateLockSlots();
    ctx_InstallCoreServices();
    cst_InstallStoreServices();
    utl_AcquireResourceFile();
  }
  ~Core() {
    utl_ReleaseResourceFile();
    cst_RemoveStoreServices();
    ctx_RemoveCoreServices();
    core_DeleteLockSlots();
  }
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;
};

}  // namespace

std::string UsageText() {
  std::string text;
  for (const Command& c : kCommands)
    text += std::string(&c == kCommands ? "usage:" : "      ") + " tarn-probe " + c.name + " " + c.usage + "\n";
  return text + tarntool::kExitStatusHelp;
}

}  // namespace probe

int main(int argc, char** argv) {
  if (argc >= 2 && tarntool::AsksForHelp(argv[1])) return tarntool::PrintHelp(probe::UsageText());
  if (argc < 2) return probe::UsageError("no command given");
  for (const probe::Command& c : probe::kCommands) {
    if (std::strcmp(argv[1], c.name) != 0) continue;
    if (!c.needsCore) return c.run(argc - 2, argv + 2);
    probe::Core core;
    return c.run(argc - 2, argv + 2);
  }
  return probe::UsageError("unknown command \"" + std::string(argv[1]) + "\"");
}
