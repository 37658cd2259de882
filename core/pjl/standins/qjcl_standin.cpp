// Stand-in for the job-attribute library that the model names as driver
// file 3: the five entries the job header asks for job-control attribute
// texts. Its answers are built from what it is given and from this machine:
// its address (the one its default route leaves from, else its first
// non-loopback IPv4 address, else the loopback), its host name and the user
// the process runs as.
// A build with the tests also reads test switches: $TARN_QJCL_HOST_ADDRESS,
// $TARN_QJCL_HOSTNAME and $TARN_QJCL_USER replace the machine's answers,
// $TARN_QJCL_FAIL lists entries (Nup, HostAddress, HostName, OwnerUser,
// OwnerInput) that answer failure, and where $TARN_QJCL_LOG names a file,
// every call is appended to it (a test reads what was asked).
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarnplat/test_switch.h"

#define QJCL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using BOOL = int;

bool Fails(const char* entry) {
  const char* list = tarn_TestSwitch("TARN_QJCL_FAIL");
  return list != nullptr && std::strstr(list, entry) != nullptr;
}

void Record(const std::string& line) {
  const char* path = tarn_TestSwitch("TARN_QJCL_LOG");
  if (path == nullptr || *path == 0) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

std::string Dotted(const in_addr& a) {
  char text[INET_ADDRSTRLEN] = "";
  return inet_ntop(AF_INET, &a, text, sizeof text) ? text : "";
}

// The IPv4 address this machine's default route leaves from: a datagram
// socket connected (nothing is sent) to an address of the documentation
// range takes the source address the routing table picks.
std::string RouteAddress() {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return "";
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9);
  inet_pton(AF_INET, "192.0.2.1", &to.sin_addr);
  std::string found;
  sockaddr_in from{};
  socklen_t size = sizeof from;
  if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&from), &size) == 0 && from.sin_addr.s_addr != htonl(INADDR_ANY))
    found = Dotted(from.sin_addr);
  close(s);
  return found;
}

// The first IPv4 address of an interface that is up and not the loopback.
std::string InterfaceAddress() {
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return "";
  std::string found;
  for (const ifaddrs* i = all; i != nullptr && found.empty(); i = i->ifa_next)
    if (i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_INET && (i->ifa_flags & IFF_UP) != 0 &&
        (i->ifa_flags & IFF_LOOPBACK) == 0)
      found = Dotted(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr);
  freeifaddrs(all);
  return found;
}

std::string HostAddress() {
  if (const char* fixed = tarn_TestSwitch("TARN_QJCL_HOST_ADDRESS")) return fixed;
  std::string address = RouteAddress();
  if (address.empty()) address = InterfaceAddress();
  return address.empty() ? "127.0.0.1" : address;
}

std::string HostName() {
  if (const char* fixed = tarn_TestSwitch("TARN_QJCL_HOSTNAME")) return fixed;
  char host[256] = "";
  if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
  const std::string name(host);
  return name.substr(0, name.find('.'));  // the host's own name, without its domain
}

std::string UserName() {
  if (const char* fixed = tarn_TestSwitch("TARN_QJCL_USER")) return fixed;
  passwd pw{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(geteuid(), &pw, buffer, sizeof buffer, &found) == 0 && found != nullptr && found->pw_name != nullptr)
    return found->pw_name;
  return std::to_string(geteuid());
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
  return Answer("@HOAD=" + HostAddress(), buffer, size, out);
}

QJCL_EXPORT BOOL DHGetQJCLStringOfHostNameEx(DWORD kind, char* buffer, WORD* size, DWORD reserved, DWORD* out) {
  Record("HostName " + std::to_string(kind) + " " + std::to_string(size ? *size : 0) + " " + std::to_string(reserved));
  if (Fails("HostName")) return 0;
  return Answer("@HONM=" + HostName(), buffer, size, out);
}

QJCL_EXPORT BOOL DHGetQJCLStringOfJobOwnerStringFromUserHostName(WORD kind, WORD sheet, WORD tray, char* buffer,
                                                                 WORD* size, DWORD* out) {
  Record("OwnerUser " + std::to_string(kind) + " " + std::to_string(sheet) + " " + std::to_string(tray));
  if (Fails("OwnerUser")) return 0;
  return Answer("@JOWN=" + std::to_string(kind) + ":" + std::to_string(sheet) + ":" + std::to_string(tray) + ":" +
                    UserName() + "@" + HostName(),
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
