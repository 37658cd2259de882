// printer-data PRINTER OUT [--save]: the printer's settings block as the
// driver loads it (the user's fields laid over, migrated from an older
// layout, or the model's defaults) into OUT (6148 bytes). With --save the
// block is then stored as the driver stores it (the user-mode driver name
// written, the stored blob without the user's fields), which needs full
// access to the printer; the answer is printed.
#include <cstdio>
#include <cstring>
#include <vector>

#include "probe.h"
#include "tarndevmode/printer_data.h"
#include "tarndm/dm_core.h"

int probe::PrinterData(int argc, char** argv) {
  if (argc != 2 && !(argc == 3 && std::strcmp(argv[2], "--save") == 0))
    return UsageError("printer-data takes PRINTER OUT [--save]");
  if (const int refused = RefuseOutput(argv[1])) return refused;
  Printer printer(argv[0]);
  if (!printer.error().empty()) return Fail(printer.error());
  std::vector<std::uint8_t> block(tarndm::kPrinterDataSize, 0);
  if (!pd_LoadPrinterData(printer.handle(), block.data(), printer.model()))
    return Fail("the settings block of \"" + std::string(argv[0]) + "\" cannot be loaded");
  const std::string error = WriteWholeFile(argv[1], block.data(), block.size(), FileReaders::kOwnerOnly);
  if (!error.empty()) return Fail(error);
  std::printf("loaded %zu bytes\n", block.size());
  if (argc == 3) {
    const int rc = pd_SavePrinterSettings(printer.handle(), block.data(), printer.model(), 1);
    std::printf("stored %d\n", rc);
    if (rc != 1) return Fail("the settings block cannot be stored (full access to the printer is needed)");
  }
  return 0;
}
