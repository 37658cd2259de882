// The socket library as the SNMP library reaches it: never linked, loaded at
// run time ("ws2_32.dll", else "wsock32.dll") and bound by name
// (NPmcSocketAPI); and DataGramSocket, a bound datagram socket for UDP over
// IPv4, IPX or UDP over IPv6 that sends one datagram to an address and waits
// for one with a time-out. Socket events and failures go to the logger
// "socket".
#pragma once

#include <tarnplat/winsock2.h>
#include <tarnsnmp/pmc_network_address.h>

// Loading a library by name: LoadLibraryA, and when that fails LoadLibraryExA
// with LOAD_WITH_ALTERED_SEARCH_PATH. Null for a null name or no library.
HMODULE pmc_load_library(const char* name);
void pmc_free_library(HMODULE module);

namespace NPmcSocketAPI {

// The bound entry points; read them only after a successful load().
struct EntryPoints {
  ws::LPFN_WSASTARTUP WSAStartup;
  ws::LPFN_WSACLEANUP WSACleanup;
  ws::LPFN_WSAGETLASTERROR WSAGetLastError;
  ws::LPFN_SOCKET socket;
  ws::LPFN_BIND bind;
  ws::LPFN_HTONS htons;
  ws::LPFN_NTOHS ntohs;
  ws::LPFN_GETSOCKNAME getsockname;
  ws::LPFN_GETHOSTNAME gethostname;
  ws::LPFN_GETHOSTBYNAME gethostbyname;
  ws::LPFN_GETSOCKOPT getsockopt;
  ws::LPFN_SETSOCKOPT setsockopt;
  ws::LPFN_INET_ADDR inet_addr;
  ws::LPFN_INET_NTOA inet_ntoa;
  ws::LPFN_SENDTO sendto;
  ws::LPFN_RECVFROM recvfrom;
  ws::LPFN_SELECT select;
  ws::LPFN_CLOSESOCKET closesocket;
  ws::LPFN_GETHOSTBYADDR gethostbyaddr;
  ws::LPFN_GETSERVBYNAME getservbyname;
  // Optional: present together or not used at all.
  ws::LPFN_GETADDRINFO getaddrinfo;
  ws::LPFN_GETNAMEINFO getnameinfo;
  ws::LPFN_FREEADDRINFO freeaddrinfo;
};

const EntryPoints& api();

// Resolves the entry points of a loaded library into a table of the caller's
// (the process's table when null): 0, or -1 when a required name is missing
// or an optional one fails for a reason other than its absence.
LONG set_api(HMODULE module, EntryPoints* into = nullptr, bool* optional_present = nullptr);
// Loads the socket library once per process: 0, -10 when neither library
// loads, or the set_api error (the library is then freed and the next use
// tries again).
LONG load();
bool is_loaded();
bool has_getaddrinfo();  // loads first; false when loading fails
// Loads, then WSAStartup 1.1 or 2.2: 0, the load error, or -1.
LONG startup_1_1();
LONG startup_2_2();
void cleanup();

}  // namespace NPmcSocketAPI

// One Winsock start-up, cleaned up when the scope ends (when it succeeded).
class PmcWinsockScope {
 public:
  explicit PmcWinsockScope(bool version_2_2)
      : result_(version_2_2 ? NPmcSocketAPI::startup_2_2() : NPmcSocketAPI::startup_1_1()) {}
  ~PmcWinsockScope() {
    if (result_ == 0) NPmcSocketAPI::cleanup();
  }
  PmcWinsockScope(const PmcWinsockScope&) = delete;
  PmcWinsockScope& operator=(const PmcWinsockScope&) = delete;
  LONG result() const { return result_; }

 private:
  LONG result_;
};

// Socket addresses are handled in buffers of this size.
constexpr int PMC_SOCKADDR_SIZE = sizeof(ws::sockaddr_storage);

class DataGramSocket {
 public:
  virtual void destroy() = 0;
  virtual LONG send(const void* buffer, int size, const IPmcNetworkAddress* to) = 0;
  // timeout_ms -1 waits without limit. A datagram longer than size is -204.
  virtual LONG receive(void* buffer, int size, LONG timeout_ms, int* received, IPmcNetworkAddress** from) = 0;
  virtual IPmcNetworkAddress* get_local_address() = 0;
  virtual LONG set_broadcast(bool on) = 0;
  virtual LONG join_multicast_group(const char* group) = 0;
  virtual ~DataGramSocket() = default;

 protected:
  virtual LONG startup() = 0;
  virtual LONG set_any_address(IPmcNetworkAddress* local) = 0;
  virtual bool from_sockaddr(const ws::sockaddr* address, IPmcNetworkAddress* out) = 0;
  virtual bool to_sockaddr(ws::sockaddr* out, const IPmcNetworkAddress* address) = 0;
  virtual LONG create_socket() = 0;
};

LONG pmc_create_datagram_socket(IPmcNetworkAddress::EProtocol protocol, USHORT port, DataGramSocket** out);
LONG pmc_create_datagram_socket(IPmcNetworkAddress::EProtocol protocol, DataGramSocket** out);

// The IPv6 group reader of join_multicast_group: the text into 16 bytes
// (high byte of each group first); -2 when it does not read as eight groups.
LONG pmc_read_ipv6_group(const char* text, BYTE out[16]);
