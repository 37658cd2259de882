// submit: a stored print file sent again to a printer as a new job, its own
// PJL header replaced by one built from the printer's current settings.
//
//   tarn-uistore submit PRINTER [FILE]   FILE (C:\... or a Linux path) is
//                                        sent; without it, the stored file
//                                        the settings name (the form folder
//                                        and the file name); prints "sent"
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tarndevmode/printer_info.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/winspool.h"
#include "tarntool/error_text.h"
#include "tarntool/served_port.h"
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
  // The file as the user named it, or the stored file the settings name
  // with where it lies on this machine.
  std::string shown = "\"" + (argc == 2 ? std::string(argv[1]) : Utf8(path.c_str())) + "\"";
  if (std::string onDisk; argc == 1 && tarn_MapPath(path, onDisk)) shown += " (" + onDisk + ")";
  // What is wrong with the file is said first: a file the driver did not
  // store (a job printed to a file, say) is no job for any port.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail(tarntool::WithErrorWords(shown + " cannot be opened", GetLastError()));
  std::uint64_t size = 0, start = 0, end = 0;
  int kind = 0;
  const bool stored = evt_ScanPrintFile(file, &size, &start, &end, &kind) != 0;
  CloseHandle(file);
  if (!stored)
    return Fail(shown + " was not sent: it is no print file the driver stored (its header line, or the "
                        "universal exit after its pages, is missing)");
  // A job on a port no port monitor here serves would stay in the spool
  // folder for good: refused before anything is spooled, as every tool
  // that prints refuses it.
  if (const std::string unserved = tarntool::UnservedPort(Utf8(port.c_str())); !unserved.empty())
    return Fail(shown + " was not sent: " + unserved + " (add it with 'tarn-printer port')");
  SetLastError(0);
  const int result = evt_SubmitPrintFile(printer.model(), devmode.data(), printerData.data(), path.c_str(),
                                         printer.name().c_str(), port.c_str());
  if (result == tarnui::kSubmitNoFile)
    return Fail(tarntool::WithErrorWords(shown + " cannot be opened", GetLastError()));
  if (result != tarnui::kSubmitSent)
    return Fail(tarntool::WithErrorWords(shown + " was not sent: the printer did not take the job", GetLastError()));
  std::printf("sent\n");
  return 0;
}

}  // namespace

TARN_UISTORE_COMMAND("submit", "PRINTER [FILE]", Submit);

}  // namespace uistore
