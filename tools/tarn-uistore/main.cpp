// tarn-uistore: the user interface's stores and files on an installed
// printer, without windows. `tarn-uistore` alone lists the commands.
//
// The data directory is the platform's ($TARN_ROOT, ...); printers are
// installed with tarn-printer. The resource file is looked for beside the
// program, as a deliverable looks for it beside itself.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "uistore.h"

namespace uistore {
namespace {

std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}

}  // namespace

std::string UsageText() {
  std::vector<Command> sorted = Commands();
  std::sort(sorted.begin(), sorted.end(),
            [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
  std::string text;
  bool first = true;
  for (const Command& c : sorted) {
    text += std::string(first ? "usage:" : "      ") + " tarn-uistore " + c.name + " " + c.usage + "\n";
    first = false;
  }
  return text + tarntool::kExitStatusHelp;
}

Registration::Registration(const Command& command) { Commands().push_back(command); }

}  // namespace uistore

int main(int argc, char** argv) {
  if (argc >= 2 && tarntool::AsksForHelp(argv[1])) return tarntool::PrintHelp(uistore::UsageText());
  if (argc < 2) return uistore::UsageError("no command given");
  for (const uistore::Command& c : uistore::Commands())
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
  return uistore::UsageError("unknown command \"" + std::string(argv[1]) + "\"");
}
