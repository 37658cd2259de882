// stamps PRINTER: the names of the current user's stamps of the printer (the
// store is made on first use), then their count.
#include <cstdio>
#include <vector>

#include "probe.h"
#include "tarnstore/stamps.h"

int probe::Stamps(int argc, char** argv) {
  if (argc != 1) return UsageError("stamps takes PRINTER");
  Printer printer(argv[0]);
  if (!printer.error().empty()) return Fail(printer.error());
  DWORD bytes = 0;
  int count = 0;
  int rc = stm_ListStampNames(printer.handle(), nullptr, &count, &bytes, printer.model());
  if (rc != tarnstore::kStmDone && rc != tarnstore::kStmBufferTooSmall)
    return Fail("the stamps cannot be listed (code " + std::to_string(rc) + ")");
  std::vector<WCHAR> names(bytes / sizeof(WCHAR) + 1, 0);
  rc = stm_ListStampNames(printer.handle(), names.data(), &count, &bytes, printer.model());
  if (rc != tarnstore::kStmDone) return Fail("the stamps cannot be listed (code " + std::to_string(rc) + ")");
  for (const WCHAR* p = names.data(); *p; p += std::char_traits<char16_t>::length(p) + 1)
    std::printf("%s\n", Utf8(p).c_str());
  std::printf("%d stamps\n", count);
  return 0;
}
