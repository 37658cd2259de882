// What several commands share: numbers from the command line.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "probe.h"

bool probe::ParseInteger(const char* text, long long* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    if (!std::isxdigit(static_cast<unsigned char>(text[2]))) return false;
    const unsigned long long v = std::strtoull(text + 2, &end, 16);
    if (errno || *end || v > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return false;
    *out = static_cast<long long>(v);
    return true;
  }
  const char* digits = text[0] == '-' ? text + 1 : text;
  if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
  *out = std::strtoll(text, &end, 10);
  return errno == 0 && *end == 0;
}
