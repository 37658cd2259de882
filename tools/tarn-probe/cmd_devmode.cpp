// defaults PRINTER OUT: the model's default DEVMODE, both parts (5896
// bytes), into OUT.
//
// merge PRINTER IN OUT: the DEVMODE in IN merged into the default DEVMODE as
// a document's DEVMODE is merged. The caller vouches for IN's bytes and no
// more, whatever the DEVMODE's own sizes say; the merge's answer is printed
// and the merged DEVMODE (5896 bytes) written to OUT.
#include <cstdio>
#include <string>
#include <vector>

#include "probe.h"
#include "tarndevmode/devmode.h"

int probe::Defaults(int argc, char** argv) {
  if (argc != 2) return Fail("defaults takes PRINTER OUT");
  Printer printer(argv[0]);
  if (!printer.error().empty()) return Fail(printer.error());
  std::vector<std::uint8_t> devmode, printerData;
  std::string error = printer.BuildDefaults(&devmode, &printerData);
  if (error.empty()) error = WriteWholeFile(argv[1], devmode.data(), devmode.size());
  if (!error.empty()) return Fail(error);
  std::printf("%zu bytes\n", devmode.size());
  return 0;
}

int probe::Merge(int argc, char** argv) {
  if (argc != 3) return Fail("merge takes PRINTER IN OUT");
  // In a block of exactly its length: nothing past it is the merge's to read.
  std::vector<std::uint8_t> input;
  std::string error = ReadWholeFile(argv[1], &input);
  if (!error.empty()) return Fail(error);
  Printer printer(argv[0]);
  if (!printer.error().empty()) return Fail(printer.error());
  std::vector<std::uint8_t> devmode, printerData;
  error = printer.BuildDefaults(&devmode, &printerData);
  if (!error.empty()) return Fail(error);
  const int rc = dm_MergeDevmode(printer.model(), devmode.data(), input.data(), static_cast<DWORD>(input.size()),
                                 printerData.data(), printer.handle(), tarndevmode::kMergeForDocument);
  std::printf("result %d\n", rc);
  if (rc != 1) return Fail("the merge failed");
  error = WriteWholeFile(argv[2], devmode.data(), devmode.size());
  if (!error.empty()) return Fail(error);
  return 0;
}
