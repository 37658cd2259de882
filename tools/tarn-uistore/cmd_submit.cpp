// submit: a stored print file sent again to a printer as a new job, its own
// PJL header replaced by one built from the printer's current settings.
//
//   tarn-uistore submit PRINTER [FILE]   FILE (C:\... or a Linux path) is
//                                        sent; without it, the stored file
//                                        the settings name (the form folder
//                                        and the file name); prints "sent"
#include <cstdio>
#include <string>
#include <vector>

#include "tarndevmode/printer_info.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/winspool.h"
#include "tarnui/print_file.h"
#include "uistore.h"

namespace uistore {
namespace {

int Submit(int argc, char** argv) {
  if (argc != 1 && argc != 2) return UsageError("submit takes PRINTER [FILE]");
  Printer printer(argv[0]);
  if (!printer.error().empty()) return Fail(printer.error());
  std::vector<std::uint8_t> devmode, printerData;
  if (std::string e = printer.LoadSettings(&devmode, &printerData); !e.empty()) return Fail(e);
  std::u16string path;
  if (argc == 2) {
    path = tarntool::WindowsPathOfArgument(argv[1]);
  } else if (!evt_BuildStoredFilePath(devmode.data(), printerData.data(), &path)) {
    return Fail("the settings name no stored file (or not a plain file name)");
  }
  auto* info = static_cast<PRINTER_INFO_2W*>(pd_GetPrinterInfo(printer.handle(), 2));
  const std::u16string port = info && info->pPortName ? info->pPortName : u"";
  if (info) GlobalFree(info);
  const int result = evt_SubmitPrintFile(printer.model(), devmode.data(), printerData.data(), path.c_str(),
                                         printer.name().c_str(), port.c_str());
  if (result == tarnui::kSubmitNoFile) return Fail("\"" + Utf8(path.c_str()) + "\" cannot be opened");
  if (result != tarnui::kSubmitSent) return Fail("\"" + Utf8(path.c_str()) + "\" was not sent (the job was aborted)");
  std::printf("sent\n");
  return 0;
}

}  // namespace

TARN_UISTORE_COMMAND("submit", "PRINTER [FILE]", Submit);

}  // namespace uistore
