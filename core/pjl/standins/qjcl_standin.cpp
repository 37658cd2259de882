// Stand-in for the job-attribute library that the model names as driver
// file 3: the five entries the job header asks for job-control attribute
// texts. Its answers are fixed texts built from what it is given, so a test
// can check the codes the driver chose. Where $TARN_QJCL_LOG names a file,
// every call is also appended to it (a test reads what was asked); without
// it nothing is written, so printing leaves no record that grows with every
// job. $TARN_QJCL_FAIL lists entries (Nup,
// HostAddress, HostName, OwnerUser, OwnerInput) that answer failure;
// $TARN_QJCL_HOSTNAME and $TARN_QJCL_USER replace the host and user names.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define QJCL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using BOOL = int;

bool Fails(const char* entry) {
  const char* list = std::getenv("TARN_QJCL_FAIL");
  return list != nullptr && std::strstr(list, entry) != nullptr;
}

void Record(const std::string& line) {
  const char* path = std::getenv("TARN_QJCL_LOG");
  if (path == nullptr || *path == 0) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

BOOL Answer(const std::string& text, char* buffer, WORD* size, DWORD* out) {
  if (buffer == nullptr || size == nullptr || *size == 0) return 0;
  const std::size_t n = text.size() < static_cast<std::size_t>(*size - 1) ? text.size() : *size - 1u;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  if (out) *out = static_cast<DWORD>(n);
  return 1;
}

}  // namespace

QJCL_EXPORT BOOL DHGetQJCLStringOfNup(WORD layout, char* buffer, WORD* size, DWORD* out) {
  Record("Nup " + std::to_string(layout) + " " + std::to_string(size ? *size : 0));
  if (Fails("Nup")) return 0;
  return Answer("@NUPL=" + std::to_string(layout), buffer, size, out);
}

QJCL_EXPORT BOOL DHGetQJCLStringOfHostAddress(char* buffer, WORD* size, DWORD* out) {
  Record("HostAddress " + std::to_string(size ? *size : 0));
  if (Fails("HostAddress")) return 0;
  return Answer("@HOAD=192.0.2.10", buffer, size, out);
}

QJCL_EXPORT BOOL DHGetQJCLStringOfHostNameEx(DWORD kind, char* buffer, WORD* size, DWORD reserved, DWORD* out) {
  Record("HostName " + std::to_string(kind) + " " + std::to_string(size ? *size : 0) + " " + std::to_string(reserved));
  if (Fails("HostName")) return 0;
  return Answer("@HONM=" + Env("TARN_QJCL_HOSTNAME", "TARNHOST"), buffer, size, out);
}

QJCL_EXPORT BOOL DHGetQJCLStringOfJobOwnerStringFromUserHostName(WORD kind, WORD sheet, WORD tray, char* buffer,
                                                                 WORD* size, DWORD* out) {
  Record("OwnerUser " + std::to_string(kind) + " " + std::to_string(sheet) + " " + std::to_string(tray));
  if (Fails("OwnerUser")) return 0;
  return Answer("@JOWN=" + std::to_string(kind) + ":" + std::to_string(sheet) + ":" + std::to_string(tray) + ":" +
                    Env("TARN_QJCL_USER", "user") + "@" + Env("TARN_QJCL_HOSTNAME", "TARNHOST"),
                buffer, size, out);
}

QJCL_EXPORT BOOL DHGetQJCLStringOfJobOwnerFromInputA(WORD kind, const char* owner, WORD sheet, WORD tray,
                                                     char* buffer, WORD* size, DWORD* out) {
  const std::string name = owner ? owner : "";
  Record("OwnerInput " + std::to_string(kind) + " " + name + " " + std::to_string(sheet) + " " + std::to_string(tray));
  if (Fails("OwnerInput")) return 0;
  return Answer("@JOWN=" + std::to_string(kind) + ":" + std::to_string(sheet) + ":" + std::to_string(tray) + ":" + name,
                buffer, size, out);
}
