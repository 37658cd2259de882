// What several commands share: numbers from the command line.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "probe.h"
#include "tarntool/numbers.h"

bool probe::ParseInteger(const char* text, long long* out) {
  // The bounds admit every long long, so callers narrow the result themselves, as ParseId does to
  // 0 through 65535; null text is parsed as empty.
  return tarntool::ParseNumber(text ? text : "", LLONG_MIN, LLONG_MAX, out, tarntool::NumberForm::kDecimalOrHex);
}

int probe::RefuseOutput(const char* out, std::vector<tarntool::UsedFile> inputs) {
  std::vector<tarntool::UsedFile> used = tarntool::PlatformFiles();
  used.push_back(tarntool::ThisProgram());
  used.insert(used.end(), inputs.begin(), inputs.end());
  // The nonzero answer doubles as the exit status: PrinterData returns it unchanged before opening
  // the printer.
  if (const std::string clash = tarntool::OutputClash({{out, "the output"}}, used); !clash.empty())
    return UsageError(clash);
  return 0;
}
