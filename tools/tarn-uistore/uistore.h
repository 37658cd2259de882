// tarn-uistore: the user interface's stores and files worked without
// windows, for trying them by hand and for the command-line tests. Each
// command lives in a source file of its own and registers itself with
// TARN_UISTORE_COMMAND; main.cpp dispatches by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarnplat/windows.h"
#include "tarntool/cli.h"
#include "tarntool/paths.h"
#include "tarntool/tool_printer.h"

struct DddContext;

namespace uistore {

struct Command {
  const char* name;
  const char* usage;  // the arguments after the command's name
  int (*run)(int argc, char** argv);  // argv[0] is the command's first argument
};

// Adds a command to the table main.cpp dispatches from; the table is sorted
// by name when the usage is printed.
struct Registration {
  explicit Registration(const Command& command);
};

#define TARN_UISTORE_CONCAT2(a, b) a##b
#define TARN_UISTORE_CONCAT(a, b) TARN_UISTORE_CONCAT2(a, b)
// TARN_UISTORE_COMMAND("name", "ARGS", Function);
#define TARN_UISTORE_COMMAND(name, usage, fn) \
  static const ::uistore::Registration TARN_UISTORE_CONCAT(uistoreCommand, __LINE__)({name, usage, fn})

// A printer opened with its model; the driver core is wired (as the
// plug-in wires it) for the rest of the process once one is opened.
class Printer : public tarntool::OpenedPrinter {
 public:
  explicit Printer(const char* name);
  // The printer's current document settings (the model's defaults) and its
  // printer-data block. Empty when built, else what failed.
  std::string LoadSettings(std::vector<std::uint8_t>* devmode, std::vector<std::uint8_t>* printerData) const;
};

using tarntool::Utf8;
// Prints "tarn-uistore: what" to stderr and answers 1.
inline int Fail(const std::string& what) { return tarntool::Fail("tarn-uistore", what); }
// The commands and their arguments, as --help prints them.
std::string UsageText();
// Prints "tarn-uistore: what" and the usage to stderr and answers 2: the
// command line is wrong.
inline int UsageError(const std::string& what) { return tarntool::UsageError("tarn-uistore", what, UsageText()); }
// A setting or value the printer's model refuses: a wrong command line (exit
// 2, as for tarn-print), named without the usage, which it does not break.
inline int Refused(const std::string& what) {
  tarntool::Fail("tarn-uistore", what);
  return tarntool::kExitUsage;
}
std::u16string Wide(const char* text);

}  // namespace uistore
