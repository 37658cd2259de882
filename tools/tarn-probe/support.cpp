// What several commands share: numbers from the command line and whole files.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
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

std::string probe::ReadWholeFile(const char* path, std::vector<std::uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open \"" + std::string(path) + "\": " + std::strerror(errno);
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return "cannot read \"" + std::string(path) + "\"";
  return {};
}

std::string probe::WriteWholeFile(const char* path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) return "cannot write \"" + std::string(path) + "\"";
  return {};
}
