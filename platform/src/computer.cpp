// The computer name: a test's fixed name ($TARN_COMPUTER_NAME) or the host's.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "internal.h"
#include "tarnplat/test_switch.h"

namespace {

constexpr char kComputerNameVariable[] = "TARN_COMPUTER_NAME";

// Read at every call, so every copy of the platform in the process (and every
// program started from it) answers the same name.
std::u16string ComputerName() {
  if (const char* fixed = tarn_TestSwitch(kComputerNameVariable)) return tarn_FromUtf8(fixed);
  char host[256] = "";
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  std::string name(host);
  name = name.substr(0, name.find('.'));  // the NetBIOS name has no domain
  std::u16string wide = tarn_FromUtf8(name);
  for (char16_t& c : wide) c = tarn_ToUpperW(c);
  if (wide.size() > MAX_COMPUTERNAME_LENGTH) wide.resize(MAX_COMPUTERNAME_LENGTH);
  return wide;
}

// Copies `name` and its terminator when *size (characters) holds them.
template <class Char>
BOOL Answer(const std::basic_string<Char>& name, Char* buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < needed) {
    *size = needed;
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  name.copy(buffer, name.size());
  buffer[name.size()] = Char(0);
  *size = needed - 1;
  return TRUE;
}

}  // namespace

void tarn_SetComputerName(const char16_t* name) {
  if (name)
    setenv(kComputerNameVariable, tarn_ToUtf8(name).c_str(), 1);
  else
    unsetenv(kComputerNameVariable);
}

extern "C" {

BOOL WINAPI GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize) { return Answer(ComputerName(), lpBuffer, nSize); }

BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) {
  const std::u16string wide = ComputerName();
  std::string ansi;
  if (!wide.empty()) {
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      nullptr);
    if (n <= 0) return FALSE;
    ansi.assign(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), ansi.data(), n, nullptr, nullptr);
  }
  return Answer(ansi, lpBuffer, nSize);
}

}  // extern "C"
