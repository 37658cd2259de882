// Winsock over BSD sockets. A SOCKET is the file descriptor. Every number,
// flag and record crosses the boundary translated (netconv.h); the error of
// a failed call is the thread's last error, as WSAGetLastError reads it.
// Calls that need a started library fail with WSANOTINITIALISED before the
// first WSAStartup and after the last WSACleanup, so a caller's unmatched
// start-up or clean-up shows.
#include "ws_impl.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <tarnplat/tarnplat.h>
#include <tarnplat/windows.h>

#include "netconv.h"

namespace tarnnet {
namespace {

constexpr WORD kHighestVersion = 0x0202;
constexpr int kMaxUdpDatagram = 65467;  // what a version 1.1 start-up reports

// Start-ups not yet matched by a clean-up. It is atomic so that Started can read it without taking
// a lock.
std::atomic<LONG> g_started{0};

// Guards g_stats alone; g_started changes outside it.
std::mutex g_statsLock;
TarnNetStats g_stats{};

// Returns SOCKET_ERROR so that int functions can fail in one statement. Functions that answer a
// SOCKET or a pointer call it only to set the error and then return their own failure value.
int Fail(int code) {
  SetLastError(static_cast<DWORD>(code));
  return SOCKET_ERROR;
}

// errno must still belong to the failed call, so nothing that could change it may run in between.
int FailErrno() { return Fail(WsaErrorFromErrno(errno)); }

// getaddrinfo and getnameinfo answer their error and set it as the last error.
int EaiFail(int code) {
  SetLastError(static_cast<DWORD>(code));
  return code;
}

bool Started() {
  if (g_started.load() > 0) return true;
  SetLastError(WSANOTINITIALISED);
  return false;
}

// Values above INT_MAX, such as INVALID_SOCKET, become -1 instead of being cut down to a number
// that might be an open descriptor. A bind or recv on -1 gives EBADF, which is reported as
// WSAENOTSOCK.
int Fd(SOCKET s) { return s > static_cast<SOCKET>(INT_MAX) ? -1 : static_cast<int>(s); }

// Socket options by (Winsock level, Winsock name): the kernel's pair.
struct OptionMap {
  int ws_level, ws_name, level, name;
};
// An option missing here is refused with WSAENOPROTOOPT. WS_SO_RCVTIMEO is left out because its
// value needs converting, which SetSockOpt does before it looks here.
constexpr OptionMap kOptions[] = {
    {WS_SOL_SOCKET, WS_SO_REUSEADDR, SOL_SOCKET, SO_REUSEADDR},
    {WS_SOL_SOCKET, WS_SO_BROADCAST, SOL_SOCKET, SO_BROADCAST},
    {WS_SOL_SOCKET, WS_SO_SNDBUF, SOL_SOCKET, SO_SNDBUF},
    {WS_SOL_SOCKET, WS_SO_RCVBUF, SOL_SOCKET, SO_RCVBUF},
    {WS_SOL_SOCKET, WS_SO_ERROR, SOL_SOCKET, SO_ERROR},
    {WS_SOL_SOCKET, WS_SO_TYPE, SOL_SOCKET, SO_TYPE},
    {WS_IPPROTO_IP, WS_IP_ADD_MEMBERSHIP, IPPROTO_IP, IP_ADD_MEMBERSHIP},
    {WS_IPPROTO_IPV6, WS_IPV6_ADD_MEMBERSHIP, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP},
    {WS_IPPROTO_IPV6, WS_IPV6_V6ONLY, IPPROTO_IPV6, IPV6_V6ONLY},
};

const OptionMap* FindOption(int level, int name) {
  for (const auto& o : kOptions)
    if (o.ws_level == level && o.ws_name == name) return &o;
  return nullptr;
}

// These two options carry a structure instead of an int, so SetSockOpt converts them separately
// and GetSockOpt refuses them.
bool IsMembership(const OptionMap* o) {
  return (o->level == IPPROTO_IP && o->name == IP_ADD_MEMBERSHIP) ||
         (o->level == IPPROTO_IPV6 && o->name == IPV6_ADD_MEMBERSHIP);
}

// For EAI_SYSTEM the real cause is in errno, so this must run straight after the failed resolver
// call.
int EaiToWsa(int eai) {
  switch (eai) {
    case 0: return 0;
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_BADFLAGS: return WSAEINVAL;
    case EAI_FAIL: return WSANO_RECOVERY;
    case EAI_FAMILY: return WSAEAFNOSUPPORT;
    case EAI_MEMORY: return WSA_NOT_ENOUGH_MEMORY;
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
    case EAI_NODATA: return WSANO_DATA;
    case EAI_SERVICE: return WSATYPE_NOT_FOUND;
    case EAI_SOCKTYPE: return WSAESOCKTNOSUPPORT;
    case EAI_OVERFLOW: return WSAEFAULT;
    case EAI_SYSTEM: return WsaErrorFromErrno(errno);
    default: return WSANO_RECOVERY;
  }
}

// --- per-thread database answers --------------------------------------------------------
struct HostEntry {
  // Holds pointers into the members below, so those must stay unchanged for as long as the caller
  // may read the answer.
  ws::hostent entry{};
  std::string name;
  std::vector<std::array<char, 4>> addresses;
  std::vector<char*> address_list;
  char* no_aliases[1] = {nullptr};
};

// Same arrangement as HostEntry: the strings own the text and the entry points into them.
struct ServiceEntry {
  ws::servent entry{};
  std::string name, proto;
  char* no_aliases[1] = {nullptr};
};

// One per thread, so lookups in different threads do not overwrite each other and no lock is
// needed.
thread_local HostEntry t_host;
thread_local ServiceEntry t_service;
thread_local char t_ntoa[16];

ws::hostent* FillHost(const std::string& name, const std::vector<std::array<char, 4>>& addresses) {
  HostEntry& h = t_host;
  h.name = name;
  h.addresses = addresses;
  h.address_list.clear();
  // The pointers are collected from the thread's own copy, and only once that copy is complete;
  // growing the vector afterwards could move the bytes and leave them dangling.
  for (auto& a : h.addresses) h.address_list.push_back(a.data());
  h.address_list.push_back(nullptr);
  h.entry.h_name = h.name.data();
  h.entry.h_aliases = h.no_aliases;
  h.entry.h_addrtype = WS_AF_INET;
  h.entry.h_length = 4;
  h.entry.h_addr_list = h.address_list.data();
  return &h.entry;
}

}  // namespace

// The major version is in the low byte and the minor in the high byte, so 1.1 is 0x0101 and 2.1 is
// 0x0102. Failures are returned before the count goes up and therefore need no Cleanup.
int Startup(WORD version, ws::LPWSADATA data) {
  BYTE major = LOBYTE(version), minor = HIBYTE(version);
  if (major < 1) return WSAVERNOTSUPPORTED;
  if (!data) return WSAEFAULT;
  // Anything from 2.2 upwards is granted 2.2; lower versions are granted as asked. A request for
  // 3.0 (0x0003) gets 0x0202, while 2.0 (0x0002) stays 0x0002.
  WORD granted = (major > 2 || (major == 2 && minor >= 2)) ? kHighestVersion : version;
  std::memset(data, 0, sizeof *data);
  data->wVersion = granted;
  data->wHighVersion = kHighestVersion;
  std::strcpy(data->szDescription, "Tarn sockets");
  std::strcpy(data->szSystemStatus, "Running");
  // Only a 1.x caller gets these limits; for 2.x they stay 0 from the memset.
  if (LOBYTE(granted) < 2) {
    data->iMaxSockets = 32767;
    data->iMaxUdpDg = kMaxUdpDatagram;
  }
  ++g_started;
  std::lock_guard<std::mutex> lock(g_statsLock);
  ++g_stats.startups;
  return 0;
}

int Cleanup() {
  LONG now = g_started.load();
  // Takes one off only while the count is above zero, so it can never go negative even when
  // threads clean up together. A failed exchange reloads now, and the loop tests it afresh. On
  // success now keeps the old, positive value, which the check below relies on.
  while (now > 0 && !g_started.compare_exchange_weak(now, now - 1)) {
  }
  if (now <= 0) return Fail(WSANOTINITIALISED);
  std::lock_guard<std::mutex> lock(g_statsLock);
  ++g_stats.cleanups;
  return 0;
}

int GetLastWsaError() { return static_cast<int>(GetLastError()); }
void SetLastWsaError(int code) { SetLastError(static_cast<DWORD>(code)); }

SOCKET Socket(int af, int type, int protocol) {
  if (!Started()) return INVALID_SOCKET;
  int family = FamilyToPosix(af);
  // AF_UNSPEC converts without error but names no family to create a socket in, so it is refused
  // here too.
  if (family < 0 || family == AF_UNSPEC) {
    Fail(WSAEAFNOSUPPORT);
    return INVALID_SOCKET;
  }
  int kind = type == WS_SOCK_DGRAM ? SOCK_DGRAM : type == WS_SOCK_STREAM ? SOCK_STREAM : -1;
  if (kind < 0) {
    Fail(WSAESOCKTNOSUPPORT);
    return INVALID_SOCKET;
  }
  if (protocol != 0 && protocol != WS_IPPROTO_UDP && protocol != WS_IPPROTO_TCP) {
    Fail(WSAEPROTONOSUPPORT);
    return INVALID_SOCKET;
  }
  // The protocol passes through as it is, because TCP and UDP have the same numbers on both sides.
  // SOCK_CLOEXEC keeps the descriptor from leaking into programs started by exec.
  int fd = ::socket(family, kind | SOCK_CLOEXEC, protocol);
  if (fd < 0) {
    FailErrno();
    return INVALID_SOCKET;
  }
  if (family == AF_INET6) {
    int on = 1;  // Windows sockets of family 23 take IPv6 only unless told otherwise
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  }
  return static_cast<SOCKET>(fd);
}

// The address is translated before the descriptor is used, so a bad address is reported first even
// when the socket is bad as well.
int Bind(SOCKET s, const ws::sockaddr* name, int namelen) {
  if (!Started()) return SOCKET_ERROR;
  sockaddr_storage ss;
  socklen_t len = 0;
  int err = 0;
  if (!AddressToPosix(name, namelen, &ss, &len, &err)) return Fail(err);
  if (::bind(Fd(s), reinterpret_cast<sockaddr*>(&ss), len) != 0) return FailErrno();
  return 0;
}

int Connect(SOCKET s, const ws::sockaddr* name, int namelen) {
  if (!Started()) return SOCKET_ERROR;
  sockaddr_storage ss;
  socklen_t len = 0;
  int err = 0;
  if (!AddressToPosix(name, namelen, &ss, &len, &err)) return Fail(err);
  if (::connect(Fd(s), reinterpret_cast<sockaddr*>(&ss), len) != 0) {
    // A non-blocking connect under way is WSAEWOULDBLOCK in Winsock.
    if (errno == EINPROGRESS) return Fail(WSAEWOULDBLOCK);
    return FailErrno();
  }
  return 0;
}

int GetSockName(SOCKET s, ws::sockaddr* name, int* namelen) {
  if (!Started()) return SOCKET_ERROR;
  sockaddr_storage ss;
  // Goes in as the room in ss and comes back as the size of the address, which AddressFromPosix
  // then checks.
  socklen_t len = sizeof ss;
  if (::getsockname(Fd(s), reinterpret_cast<sockaddr*>(&ss), &len) != 0) return FailErrno();
  int err = 0;
  if (!AddressFromPosix(reinterpret_cast<sockaddr*>(&ss), len, name, namelen, &err)) return Fail(err);
  return 0;
}

int GetHostName(char* name, int namelen) {
  if (!Started()) return SOCKET_ERROR;
  if (!name || namelen <= 0) return Fail(WSAEFAULT);
  // One byte more than the call may fill, and zeroed, so the text is terminated even if the name
  // takes up all the room.
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return FailErrno();
  // The terminator counts: a name of 9 characters needs namelen of at least 10. A name that does
  // not fit is refused whole and the caller's buffer stays untouched.
  if (std::strlen(buf) + 1 > static_cast<size_t>(namelen)) return Fail(WSAEFAULT);
  std::strcpy(name, buf);
  return 0;
}

ws::hostent* GetHostByName(const char* name) {
  if (!Started()) return nullptr;
  char local[HOST_NAME_MAX + 1] = {};
  if (!name) {  // the local host
    if (::gethostname(local, sizeof local - 1) != 0) {
      FailErrno();
      return nullptr;
    }
    name = local;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps the resolver from listing an address once for each type.
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* res = nullptr;
  int rc = ::getaddrinfo(name, nullptr, &hints, &res);
  if (rc != 0) {
    Fail(EaiToWsa(rc));
    return nullptr;
  }
  std::vector<std::array<char, 4>> addresses;
  for (addrinfo* a = res; a; a = a->ai_next) {
    std::array<char, 4> bytes;
    std::memcpy(bytes.data(), &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, 4);
    // Repeated addresses are dropped and the first occurrence keeps its place, so the resolver's
    // order is preserved.
    bool seen = false;
    for (const auto& b : addresses) seen = seen || b == bytes;
    if (!seen) addresses.push_back(bytes);
  }
  // Copied before the list is freed, because ai_canonname points into it.
  std::string canonical = res->ai_canonname ? res->ai_canonname : name;
  ::freeaddrinfo(res);
  return FillHost(canonical, addresses);
}

ws::hostent* GetHostByAddr(const char* addr, int len, int type) {
  if (!Started()) return nullptr;
  if (!addr) {
    Fail(WSAEFAULT);
    return nullptr;
  }
  // Only four-byte IPv4 addresses are taken; a wrong length is WSAEFAULT and another family
  // WSAEAFNOSUPPORT.
  if (type != WS_AF_INET || len != 4) {
    Fail(type == WS_AF_INET ? WSAEFAULT : WSAEAFNOSUPPORT);
    return nullptr;
  }
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  std::memcpy(&sin.sin_addr, addr, 4);
  char host[NI_MAXHOST];
  // Without NI_NAMEREQD an address that has no name would succeed and return its digits as the
  // host name.
  int rc = ::getnameinfo(reinterpret_cast<sockaddr*>(&sin), sizeof sin, host, sizeof host, nullptr, 0, NI_NAMEREQD);
  if (rc != 0) {
    Fail(rc == EAI_NONAME ? WSAHOST_NOT_FOUND : EaiToWsa(rc));
    return nullptr;
  }
  std::array<char, 4> bytes;
  std::memcpy(bytes.data(), addr, 4);
  return FillHost(host, {bytes});
}

ws::servent* GetServByName(const char* name, const char* proto) {
  if (!Started()) return nullptr;
  if (!name) {
    Fail(WSAEFAULT);
    return nullptr;
  }
  servent result{}, *found = nullptr;
  char buf[4096];
  // The call can return 0 and still find nothing, so found must be checked too. The strings it
  // returns lie in buf, which ends with this function, hence the copies into t_service.
  if (getservbyname_r(name, proto, &result, buf, sizeof buf, &found) != 0 || !found) {
    Fail(WSANO_DATA);
    return nullptr;
  }
  ServiceEntry& s = t_service;
  s.name = found->s_name;
  s.proto = found->s_proto ? found->s_proto : "";
  s.entry.s_name = s.name.data();
  s.entry.s_aliases = s.no_aliases;
  s.entry.s_proto = s.proto.data();
  // Ports above 32767 may show as negative in a short, but the 16 bits are unchanged.
  s.entry.s_port = static_cast<short>(found->s_port);  // both in network byte order
  return &s.entry;
}

int GetSockOpt(SOCKET s, int level, int optname, char* optval, int* optlen) {
  if (!Started()) return SOCKET_ERROR;
  const OptionMap* o = FindOption(level, optname);
  if (!o || IsMembership(o)) return Fail(WSAENOPROTOOPT);
  if (!optval || !optlen || *optlen < static_cast<int>(sizeof(int))) return Fail(WSAEFAULT);
  int value = 0;
  socklen_t len = sizeof value;
  if (::getsockopt(Fd(s), o->level, o->name, &value, &len) != 0) return FailErrno();
  // The option's value is itself an errno and needs translating. 0 means no pending error and must
  // bypass the table, which would make it WSAEINVAL.
  if (o->name == SO_ERROR && o->level == SOL_SOCKET) value = value ? WsaErrorFromErrno(value) : 0;
  std::memcpy(optval, &value, sizeof value);
  *optlen = sizeof value;
  return 0;
}

int SetSockOpt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  if (!Started()) return SOCKET_ERROR;
  if (level == WS_SOL_SOCKET && optname == WS_SO_RCVTIMEO) {
    // Milliseconds in a DWORD (0: wait for ever), scaled like every wait.
    if (!optval || optlen < static_cast<int>(sizeof(DWORD))) return Fail(WSAEFAULT);
    DWORD ms = 0;
    std::memcpy(&ms, optval, sizeof ms);
    // Example: 1500 ms at scale 0.5 gives 750000 microseconds, stored as 0 seconds and 750000
    // microseconds.
    long long us = static_cast<long long>(std::ceil(static_cast<double>(ms) * 1000.0 * tarn_GetTimeScale()));
    // Rounding up already lifts any fraction to 1, so this matters at a time scale of 0: there a
    // real time-out would become 0, which the kernel takes as no time-out at all.
    if (ms && us == 0) us = 1;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(us / 1000000);
    tv.tv_usec = static_cast<suseconds_t>(us % 1000000);
    if (::setsockopt(Fd(s), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return FailErrno();
    return 0;
  }
  const OptionMap* o = FindOption(level, optname);
  if (!o) return Fail(WSAENOPROTOOPT);
  if (!optval) return Fail(WSAEFAULT);
  if (IsMembership(o) && o->level == IPPROTO_IP) {
    if (optlen < static_cast<int>(sizeof(ws::ip_mreq))) return Fail(WSAEFAULT);
    ip_mreq m{};
    std::memcpy(&m, optval, sizeof m);  // the same two addresses in the same order
    if (::setsockopt(Fd(s), IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) return FailErrno();
    return 0;
  }
  if (IsMembership(o)) {
    if (optlen < static_cast<int>(sizeof(ws::ipv6_mreq))) return Fail(WSAEFAULT);
    const auto* w = reinterpret_cast<const ws::ipv6_mreq*>(optval);
    ipv6_mreq m{};
    // Copied by field, so the conversion does not depend on the two records having the same
    // layout.
    std::memcpy(&m.ipv6mr_multiaddr, &w->ipv6mr_multiaddr, 16);
    m.ipv6mr_interface = w->ipv6mr_interface;
    if (::setsockopt(Fd(s), IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, &m, sizeof m) != 0) return FailErrno();
    return 0;
  }
  // Boolean and integer options: a BOOL may be passed in one byte.
  int value = 0;
  // With four bytes or more the first int is used; with one to three only the first byte counts,
  // so a one-byte 1 still switches an option on.
  if (optlen >= static_cast<int>(sizeof(int)))
    std::memcpy(&value, optval, sizeof value);
  else if (optlen >= 1)
    value = static_cast<unsigned char>(optval[0]);
  else
    return Fail(WSAEFAULT);
  if (::setsockopt(Fd(s), o->level, o->name, &value, sizeof value) != 0) return FailErrno();
  return 0;
}

// Needs no start-up and sets no error; null or unreadable text is told only by WS_INADDR_NONE. The
// result is already in network order.
ULONG InetAddr(const char* text) {
  if (!text) return WS_INADDR_NONE;
  in_addr a{};
  if (::inet_aton(text, &a) == 0) return WS_INADDR_NONE;
  return a.s_addr;
}

char* InetNtoa(ws::in_addr in) {
  const auto& b = in.S_un.S_un_b;
  // The longest text is four groups of three digits, three dots and a terminator, exactly the 16
  // bytes of t_ntoa.
  std::snprintf(t_ntoa, sizeof t_ntoa, "%u.%u.%u.%u", b.s_b1, b.s_b2, b.s_b3, b.s_b4);
  return t_ntoa;
}

int SendTo(SOCKET s, const char* buf, int len, int flags, const ws::sockaddr* to, int tolen) {
  if (!Started()) return SOCKET_ERROR;
  if ((!buf && len > 0) || len < 0) return Fail(WSAEFAULT);
  if (flags & ~0x4) return Fail(WSAEOPNOTSUPP);  // MSG_DONTROUTE alone is known
  sockaddr_storage ss;
  socklen_t sslen = 0;
  int err = 0;
  // With a null destination tolen is ignored and the kernel uses the peer the socket is connected
  // to.
  if (to && !AddressToPosix(to, tolen, &ss, &sslen, &err)) return Fail(err);
  // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
  // could end the process.
  ssize_t n = ::sendto(Fd(s), buf, static_cast<size_t>(len), MSG_NOSIGNAL | (flags & 0x4 ? MSG_DONTROUTE : 0),
                       to ? reinterpret_cast<sockaddr*>(&ss) : nullptr, to ? sslen : 0);
  if (n < 0) return FailErrno();
  return static_cast<int>(n);
}

// A datagram longer than the buffer is an error, as on Windows: the buffer
// holds its first len bytes, the rest is lost, and the answer is WSAEMSGSIZE
// (the kernel would report the cut length as success; MSG_TRUNC tells).
int RecvFrom(SOCKET s, char* buf, int len, int flags, ws::sockaddr* from, int* fromlen) {
  if (!Started()) return SOCKET_ERROR;
  if ((!buf && len > 0) || len < 0) return Fail(WSAEFAULT);
  if (from && (!fromlen || *fromlen < static_cast<int>(sizeof(ws::sockaddr)))) return Fail(WSAEFAULT);
  if (flags & ~WS_MSG_PEEK) return Fail(WSAEOPNOTSUPP);
  // Cleared so that the family AddressFromPosix reads is defined even when the kernel supplies no
  // address.
  sockaddr_storage ss{};
  socklen_t sslen = sizeof ss;
  ssize_t n = ::recvfrom(Fd(s), buf, static_cast<size_t>(len), MSG_TRUNC | (flags & WS_MSG_PEEK ? MSG_PEEK : 0),
                         reinterpret_cast<sockaddr*>(&ss), &sslen);
  if (n < 0) return FailErrno();
  if (from) {
    int err = 0;
    // Done before the length check, so the sender is filled in even when the datagram proves too
    // long.
    if (!AddressFromPosix(reinterpret_cast<sockaddr*>(&ss), sslen, from, fromlen, &err)) return Fail(err);
  }
  // With MSG_TRUNC n is the datagram's full length: 150 bytes into a buffer of 100 give n = 150,
  // and the 100 bytes that fit are already in buf.
  if (n > len) return Fail(WSAEMSGSIZE);
  return static_cast<int>(n);
}

int Select(ws::fd_set* readfds, ws::fd_set* writefds, ws::fd_set* exceptfds, const ws::timeval* timeout) {
  if (!Started()) return SOCKET_ERROR;
  ws::fd_set* sets[3] = {readfds, writefds, exceptfds};
  const short events[3] = {POLLIN, POLLOUT, POLLPRI};
  std::vector<pollfd> fds;
  // Lets each poll result be traced back to its slot. A socket in two sets gets two entries, and
  // counts twice in the result if both are ready.
  std::vector<std::pair<int, UINT>> origin;  // (set, position) of each pollfd
  for (int k = 0; k < 3; ++k) {
    if (!sets[k]) continue;
    if (sets[k]->fd_count > WS_FD_SETSIZE) return Fail(WSAEINVAL);
    for (UINT i = 0; i < sets[k]->fd_count; ++i) {
      fds.push_back(pollfd{Fd(sets[k]->fd_array[i]), events[k], 0});
      origin.emplace_back(k, i);
    }
  }
  if (fds.empty()) return Fail(WSAEINVAL);  // Windows refuses a select on nothing
  if (timeout && (timeout->tv_sec < 0 || timeout->tv_usec < 0)) return Fail(WSAEINVAL);
  {
    // Counted once the arguments have passed and before the wait, so a select that then fails is
    // counted too. The time-out is recorded as the caller gave it, before scaling.
    std::lock_guard<std::mutex> lock(g_statsLock);
    ++g_stats.selects;
    g_stats.last_infinite = timeout ? FALSE : TRUE;
    g_stats.last_sec = timeout ? timeout->tv_sec : 0;
    g_stats.last_usec = timeout ? timeout->tv_usec : 0;
  }
  // A null tsp makes ppoll wait without limit, while a zero time-out gives a zero ts and returns
  // at once.
  timespec ts{}, *tsp = nullptr;
  if (timeout) {
    // The wait honours the platform's time scale, like every other wait.
    double us = (static_cast<double>(timeout->tv_sec) * 1e6 + timeout->tv_usec) * tarn_GetTimeScale();
    // Example: 1 s and 500000 us at scale 0.5 make 750000 us, that is 0 s and 750000000 ns.
    // Rounding up keeps a short wait from becoming no wait.
    long long whole = static_cast<long long>(std::ceil(us));
    ts.tv_sec = static_cast<time_t>(whole / 1000000);
    ts.tv_nsec = static_cast<long>(whole % 1000000) * 1000;
    tsp = &ts;
  }
  int rc;
  // Only an endless wait resumes after a signal. Repeating a timed one would start its full time
  // again, so it ends with WSAEINTR instead.
  do {
    rc = ::ppoll(fds.data(), fds.size(), tsp, nullptr);
  } while (rc < 0 && errno == EINTR && !tsp);
  if (rc < 0) return FailErrno();
  // Checked before any set is rewritten, so after this failure the caller's sets are still as
  // passed.
  for (const auto& p : fds)
    if (p.revents & POLLNVAL) return Fail(WSAENOTSOCK);
  // Each set keeps the sockets ready for its purpose, in their order.
  UINT kept[3] = {0, 0, 0};
  int ready = 0;
  for (size_t j = 0; j < fds.size(); ++j) {
    auto [k, i] = origin[j];
    // The kernel reports POLLHUP and POLLERR unasked. They count as readable so that the caller
    // goes on to recv and learns that the connection has ended or failed.
    short want = k == 0 ? (POLLIN | POLLHUP | POLLERR) : k == 1 ? (POLLOUT | POLLERR) : POLLPRI;
    if (fds[j].revents & want) {
      // Compacts in place: kept[k] never exceeds i, so no slot is overwritten before it has been
      // read. From 5, 7, 9 with 7 and 9 ready, slots 0 and 1 become 7 and 9 and the count 2.
      sets[k]->fd_array[kept[k]++] = sets[k]->fd_array[i];
      ++ready;
    }
  }
  // Also reached when the wait runs out: nothing was kept, so the sets passed in become empty and
  // the result is 0.
  for (int k = 0; k < 3; ++k)
    if (sets[k]) sets[k]->fd_count = kept[k];
  return ready;
}

int Send(SOCKET s, const char* buf, int len, int flags) {
  if (!Started()) return SOCKET_ERROR;
  if ((!buf && len > 0) || len < 0) return Fail(WSAEFAULT);
  if (flags) return Fail(WSAEOPNOTSUPP);
  // May send fewer than len bytes on a stream; the caller must go on from the returned count.
  ssize_t n = ::send(Fd(s), buf, static_cast<size_t>(len), MSG_NOSIGNAL);
  if (n < 0) return FailErrno();
  return static_cast<int>(n);
}

// A receive time-out (SO_RCVTIMEO) that runs out is WSAETIMEDOUT in Winsock;
// on a non-blocking socket with nothing to read it is WSAEWOULDBLOCK.
int Recv(SOCKET s, char* buf, int len, int flags) {
  if (!Started()) return SOCKET_ERROR;
  if ((!buf && len > 0) || len < 0) return Fail(WSAEFAULT);
  if (flags & ~WS_MSG_PEEK) return Fail(WSAEOPNOTSUPP);
  const int fd = Fd(s);
  ssize_t n = ::recv(fd, buf, static_cast<size_t>(len), flags & WS_MSG_PEEK ? MSG_PEEK : 0);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // The kernel gives the same errno for a time-out and for an empty non-blocking socket, so
      // the descriptor's mode decides. In non-blocking mode FailErrno maps it to WSAEWOULDBLOCK.
      int fl = fcntl(fd, F_GETFL);
      if (fl >= 0 && !(fl & O_NONBLOCK)) return Fail(WSAETIMEDOUT);
    }
    return FailErrno();
  }
  return static_cast<int>(n);
}

int IoctlSocket(SOCKET s, LONG cmd, ULONG* argp) {
  if (!Started()) return SOCKET_ERROR;
  // The command's top bit is set, which makes it negative as a LONG; the comparison is therefore
  // made unsigned.
  if (static_cast<ULONG>(cmd) != WS_FIONBIO) return Fail(WSAEINVAL);
  if (!argp) return Fail(WSAEFAULT);
  const int fd = Fd(s);
  int fl = fcntl(fd, F_GETFL);
  if (fl < 0) return FailErrno();
  // Starts from the current flags so that only O_NONBLOCK changes and the others survive.
  fl = *argp ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
  if (fcntl(fd, F_SETFL, fl) != 0) return FailErrno();
  return 0;
}

int CloseSocket(SOCKET s) {
  // Sockets must be closed before the last Cleanup; after it this refuses and the descriptor stays
  // open.
  if (!Started()) return SOCKET_ERROR;
  if (::close(Fd(s)) != 0) return FailErrno();
  return 0;
}

int GetAddrInfo(const char* node, const char* service, const ws::addrinfo* hints, ws::addrinfo** result) {
  if (!Started()) return WSANOTINITIALISED;
  if (!result) return EaiFail(WSAEINVAL);
  *result = nullptr;
  addrinfo h{};
  if (hints) {
    constexpr int kKnown = WS_AI_PASSIVE | WS_AI_CANONNAME | WS_AI_NUMERICHOST;
    if (hints->ai_flags & ~kKnown) return EaiFail(WS_EAI_BADFLAGS);
    // The flags are translated bit by bit, since the two sides need not give them the same values.
    h.ai_flags = (hints->ai_flags & WS_AI_PASSIVE ? AI_PASSIVE : 0) |
                 (hints->ai_flags & WS_AI_CANONNAME ? AI_CANONNAME : 0) |
                 (hints->ai_flags & WS_AI_NUMERICHOST ? AI_NUMERICHOST : 0);
    h.ai_family = FamilyToPosix(hints->ai_family);
    if (h.ai_family < 0) return EaiFail(WS_EAI_FAMILY);
    h.ai_socktype = hints->ai_socktype == WS_SOCK_DGRAM    ? SOCK_DGRAM
                    : hints->ai_socktype == WS_SOCK_STREAM ? SOCK_STREAM
                    : hints->ai_socktype == 0              ? 0
                                                           : -1;
    if (h.ai_socktype < 0) return EaiFail(WS_EAI_SOCKTYPE);
    // Passed on untranslated, as in Socket.
    h.ai_protocol = hints->ai_protocol;
  }
  addrinfo* res = nullptr;
  int rc = ::getaddrinfo(node, service, hints ? &h : nullptr, &res);
  if (rc != 0) return EaiFail(EaiToWsa(rc));
  ws::addrinfo* head = nullptr;
  ws::addrinfo** tail = &head;
  for (addrinfo* a = res; a; a = a->ai_next) {
    int size = WsAddressSize(a->ai_family);
    // Only IPv4 and IPv6 have a Winsock record. If every entry is skipped, head stays null and the
    // call ends in WSANO_DATA.
    if (size == 0) continue;
    size_t canon = a->ai_canonname ? std::strlen(a->ai_canonname) + 1 : 0;
    // One block per entry: the record, its address, its canonical name.
    auto* e = static_cast<ws::addrinfo*>(std::calloc(1, sizeof(ws::addrinfo) + sizeof(ws::sockaddr_storage) + canon));
    // Both lists must go: the resolver's through its own function, and the part built so far
    // through FreeAddrInfo. That part is properly ended because calloc leaves ai_next null.
    if (!e) {
      ::freeaddrinfo(res);
      FreeAddrInfo(head);
      return EaiFail(WS_EAI_MEMORY);
    }
    e->ai_flags = hints ? hints->ai_flags : 0;
    e->ai_family = FamilyFromPosix(a->ai_family);
    e->ai_socktype = a->ai_socktype == SOCK_DGRAM ? WS_SOCK_DGRAM : a->ai_socktype == SOCK_STREAM ? WS_SOCK_STREAM : 0;
    e->ai_protocol = a->ai_protocol;
    // The address starts right after the record, and the name after a full sockaddr_storage, so
    // the name's place does not depend on the family.
    e->ai_addr = reinterpret_cast<ws::sockaddr*>(e + 1);
    // Goes in as the room and comes back as the size written: 16 for IPv4, 28 for IPv6.
    int len = sizeof(ws::sockaddr_storage), err = 0;
    AddressFromPosix(a->ai_addr, a->ai_addrlen, e->ai_addr, &len, &err);
    e->ai_addrlen = static_cast<SIZE_T>(len);
    if (canon) {
      e->ai_canonname = reinterpret_cast<char*>(e + 1) + sizeof(ws::sockaddr_storage);
      std::memcpy(e->ai_canonname, a->ai_canonname, canon);
    }
    *tail = e;
    // tail is the link to fill next, so entries are appended in the resolver's order.
    tail = &e->ai_next;
  }
  ::freeaddrinfo(res);
  if (!head) return EaiFail(WSANO_DATA);
  *result = head;
  return 0;
}

int GetNameInfo(const ws::sockaddr* sa, int salen, char* host, DWORD hostlen, char* serv, DWORD servlen, int flags) {
  if (!Started()) return WSANOTINITIALISED;
  sockaddr_storage ss;
  socklen_t len = 0;
  int err = 0;
  // A family without a counterpart becomes the resolver's own code; a record that is null or too
  // short stays WSAEFAULT.
  if (!AddressToPosix(sa, salen, &ss, &len, &err)) return EaiFail(err == WSAEAFNOSUPPORT ? WS_EAI_FAMILY : err);
  constexpr int kKnown = WS_NI_NOFQDN | WS_NI_NUMERICHOST | WS_NI_NAMEREQD | WS_NI_NUMERICSERV | WS_NI_DGRAM;
  if (flags & ~kKnown) return EaiFail(WS_EAI_BADFLAGS);
  int f = (flags & WS_NI_NOFQDN ? NI_NOFQDN : 0) | (flags & WS_NI_NUMERICHOST ? NI_NUMERICHOST : 0) |
          (flags & WS_NI_NAMEREQD ? NI_NAMEREQD : 0) | (flags & WS_NI_NUMERICSERV ? NI_NUMERICSERV : 0) |
          (flags & WS_NI_DGRAM ? NI_DGRAM : 0);
  // A null host or serv is given length 0, which tells the library that this half is not wanted.
  int rc = ::getnameinfo(reinterpret_cast<sockaddr*>(&ss), len, host, host ? hostlen : 0, serv, serv ? servlen : 0, f);
  if (rc != 0) return EaiFail(EaiToWsa(rc));
  // A zone is printed as its number, as Windows does (the C library names
  // the interface).
  const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
  if (host && (flags & WS_NI_NUMERICHOST) && ss.ss_family == AF_INET6 && in6->sin6_scope_id) {
    if (char* zone = std::strchr(host, '%')) {
      // Room from the percent sign to the end of the buffer, terminator included. With the sign at
      // index 7 of a 46-byte buffer it is 39. snprintf returns the length without the terminator,
      // so a result equal to room already means the text was cut.
      size_t room = hostlen - static_cast<size_t>(zone - host);
      if (std::snprintf(zone, room, "%%%u", in6->sin6_scope_id) >= static_cast<int>(room)) return EaiFail(WSAEFAULT);
    }
  }
  return 0;
}

void FreeAddrInfo(ws::addrinfo* ai) {
  while (ai) {
    // The link is read before the block that holds it is freed. Address and name go with the
    // record, and a null list does nothing.
    ws::addrinfo* next = ai->ai_next;
    std::free(ai);
    ai = next;
  }
}

// Serves both directions, because the conversion is its own inverse.
USHORT HostToNet16(USHORT v) { return htons(v); }
ULONG HostToNet32(ULONG v) { return htonl(v); }

void GetStats(TarnNetStats* out) {
  if (!out) return;
  // The copy is made under the lock, so the counters in it belong together.
  std::lock_guard<std::mutex> lock(g_statsLock);
  *out = g_stats;
}

// Clears the counters only; start-ups still open remain counted in g_started, so sockets go on
// working.
void ResetStats() {
  std::lock_guard<std::mutex> lock(g_statsLock);
  g_stats = TarnNetStats{};
}

}  // namespace tarnnet
