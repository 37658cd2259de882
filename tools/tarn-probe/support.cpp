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
  return tarntool::ParseNumber(text ? text : "", LLONG_MIN, LLONG_MAX, out, tarntool::NumberForm::kDecimalOrHex);
}
