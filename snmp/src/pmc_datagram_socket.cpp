// Datagram sockets over the bound socket library: UDP over IPv4 and IPX
// (Winsock 1.1 start-up), UDP over IPv6 (2.2).
#include <tarnplat/byte_order.h>
#include <tarnsnmp/pmc_log.h>
#include <tarnsnmp/pmc_result.h>
#include <tarnsnmp/pmc_socket.h>
#include <tarnsnmp/pms_value.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using EProtocol = IPmcNetworkAddress::EProtocol;
using NPmcSocketAPI::api;

// Opens a datagram socket for one of three protocols and sends and receives through it with
// protocol-neutral addresses. The factory picks the class and runs open(), which starts Winsock,
// creates and binds the socket and reads back the bound address; only then can send() and
// receive() be used. The base class holds that sequence and the shared I/O, while the derived
// classes supply the start-up version, the wildcard address, the socket family and the conversion
// to and from a socket address. The handle, the local address and the start-up flag record what
// the destructor has to undo.
constexpr char kBroadcastText[] = "255.255.255.255";
constexpr char kIpxFormatRead[] = "%2x%2x%2x%2x:%2x%2x%2x%2x%2x%2x";
// The zero padding matters: the read format splits the text into pairs of digits, so a byte 0x0A
// has to appear as "0a" or the following digits would shift into it.
constexpr char kIpxFormatWrite[] = "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x";

IPmcLogSession* log() { return pmc_socket_log().get(); }
// Has to be read straight after the failing call, since a later Winsock call can replace the
// value.
int last_error() { return api().WSAGetLastError(); }

bool begins_with_broadcast(const char* text) {
  // sizeof counts the terminating zero, so one is subtracted to compare the 15 visible characters;
  // text after them is not looked at.
  return text && std::strncmp(text, kBroadcastText, sizeof kBroadcastText - 1) == 0;
}

// inet_addr of a text; INADDR_NONE is an answer only for the broadcast text.
bool read_ipv4(const char* text, ULONG* out) {
  if (!text) return false;
  *out = api().inet_addr(text);
  return *out != WS_INADDR_NONE || begins_with_broadcast(text);
}

// The length of the socket address of a protocol.
int sockaddr_length(EProtocol protocol) {
  switch (protocol) {
    case IPmcNetworkAddress::PROTOCOL_UDP: return sizeof(ws::sockaddr_in);
    case IPmcNetworkAddress::PROTOCOL_IPX: return sizeof(ws::sockaddr_ipx);
    case IPmcNetworkAddress::PROTOCOL_UDP6: return sizeof(ws::sockaddr_in6);
    default: return PMC_SOCKADDR_SIZE;
  }
}

// Runs the common sequence and calls protected virtual methods for the protocol-specific steps.
// These calls are made from open() and later, not from the constructor, where they would not reach
// the derived class.
class CPmcDataGramSocket : public DataGramSocket {
 public:
  void destroy() override { delete this; }

  LONG send(const void* buffer, int size, const IPmcNetworkAddress* to) override {
    if (!buffer || !to) return PMC_E_INVALIDARG;
    auto* dest = const_cast<IPmcNetworkAddress*>(to);
    USHORT local = local_->get_port(), port = dest->get_port();
    log()->print(PMC_LOG_DEBUG, "[DataGramSocket::send] send packet. port:%d(0x%x) -> %s:%d(0x%x).", local, local,
                 text_of(dest), port, port);
    // Cleared first because sendto() is given PMC_SOCKADDR_SIZE whatever the family, so bytes the
    // conversion does not fill are passed as zeros.
    ws::sockaddr_storage sa{};
    if (!to_sockaddr(reinterpret_cast<ws::sockaddr*>(&sa), to)) return PMC_E_INVALIDARG;
    int sent = api().sendto(handle_, static_cast<const char*>(buffer), size, 0, reinterpret_cast<ws::sockaddr*>(&sa),
                            PMC_SOCKADDR_SIZE);
    if (sent == SOCKET_ERROR) {
      log()->print(PMC_LOG_ERROR, "fail send(). WSAGetLastError()=%d", last_error());
      return PMC_E_SEND;
    }
    // A short send is only logged; the caller still gets PMC_OK.
    if (sent != size) log()->print(PMC_LOG_WARN, "send(). size of sended bytes is not same that of buffer.");
    return PMC_OK;
  }

  // Waits with select() and then reads one datagram. On success the caller owns *from and must
  // destroy it; on an error after the argument check *from is null. A timeout leaves *received
  // untouched.
  LONG receive(void* buffer, int size, LONG timeout_ms, int* received, IPmcNetworkAddress** from) override {
    if (!buffer || !received || !from) return PMC_E_INVALIDARG;
    *from = nullptr;
    // A Winsock fd_set is a count and an array of handles, so one socket is entered by setting
    // both directly.
    ws::fd_set readable{};
    readable.fd_count = 1;
    readable.fd_array[0] = handle_;
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us. For -1
    // the structure is not used, as select() gets a null pointer and waits without limit; 0 only
    // polls.
    ws::timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    int ready = api().select(0, &readable, nullptr, nullptr, timeout_ms == -1 ? nullptr : &limit);
    if (ready == SOCKET_ERROR) {
      log()->print(PMC_LOG_ERROR, "fail select(). WSAGetLastError()=%d", last_error());
      return PMC_E_RECEIVE;
    }
    if (ready == 0) {
      log()->print(PMC_LOG_TRACE, "select API timeout.");
      return PMC_E_TIMEOUT;
    }
    ws::sockaddr_storage sender{};
    int sender_length = PMC_SOCKADDR_SIZE;
    *received = api().recvfrom(handle_, static_cast<char*>(buffer), size, 0, reinterpret_cast<ws::sockaddr*>(&sender),
                               &sender_length);
    // Winsock also reports an error for a datagram larger than the buffer, so that case ends here.
    // A result of 0 is an empty datagram and counts as success.
    if (*received < 0) {
      log()->print(PMC_LOG_ERROR, "fail recvfrom(). WSAGetLastError()=%d", last_error());
      return PMC_E_RECEIVE;
    }
    LONG e = PMC_OK;
    IPmcNetworkAddress* address = pmc_create_network_address(&e);
    if (!address) return PMC_E_OUTOFMEMORY;
    // The datagram has already been taken from the socket at this point, so a sender address that
    // cannot be converted loses it for the caller.
    if (!from_sockaddr(reinterpret_cast<ws::sockaddr*>(&sender), address)) {
      log()->print(PMC_LOG_ERROR, "[DataGramSocket::receive] fail create CPmcNetworkAddress ( success recvfrom() ).");
      address->destroy();
      return PMC_E_FAIL;
    }
    USHORT local = local_->get_port(), port = address->get_port();
    log()->print(PMC_LOG_DEBUG, "[DataGramSocket::receive] receive packet port:%d(0x%x) <- %s:%d(0x%x).", local, local,
                 text_of(address), port, port);
    *from = address;
    return PMC_OK;
  }

  // The socket keeps ownership and destroys the address in its destructor, so the caller must
  // neither free the pointer nor use it after destroy().
  IPmcNetworkAddress* get_local_address() override { return local_; }

  LONG set_broadcast(bool on) override {
    EProtocol p = local_->get_protocol();
    // IPv6 has no broadcast, so the request is accepted there without doing anything.
    if (p != IPmcNetworkAddress::PROTOCOL_UDP && p != IPmcNetworkAddress::PROTOCOL_IPX) return PMC_OK;
    LONG value = on ? 1 : 0;
    if (api().setsockopt(handle_, WS_SOL_SOCKET, WS_SO_BROADCAST, reinterpret_cast<const char*>(&value),
                         sizeof value) == SOCKET_ERROR) {
      log()->print(PMC_LOG_ERROR, "fail setsockopt(). can't set broadcast flag. WSAGetLastError()=%d", last_error());
      return PMC_E_FAIL;
    }
    return PMC_OK;
  }

  // Joins on the interface the system chooses, for IPv4 and IPv6 only; an IPX socket gets
  // PMC_E_INVALIDARG.
  LONG join_multicast_group(const char* group) override {
    int rc;
    switch (local_->get_protocol()) {
      case IPmcNetworkAddress::PROTOCOL_UDP: {
        ULONG address = 0;
        if (!read_ipv4(group, &address)) {
          log()->print(PMC_LOG_ERROR, "fail inet_addr(). WSAGetLastError()=%d", last_error());
          return PMC_E_FAIL;
        }
        ws::ip_mreq request{};
        request.imr_multiaddr.S_un.S_addr = address;
        request.imr_interface.S_un.S_addr = WS_INADDR_ANY;
        rc = api().setsockopt(handle_, WS_IPPROTO_IP, WS_IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&request),
                              sizeof request);
        break;
      }
      case IPmcNetworkAddress::PROTOCOL_UDP6: {
        ws::ipv6_mreq request{};
        // Writes the 16 address bytes directly into the request, already in network order, and
        // needs no resolver call.
        LONG e = pmc_read_ipv6_group(group, request.ipv6mr_multiaddr.u.Byte);
        if (e != PMC_OK) return e;
        request.ipv6mr_interface = 0;
        rc = api().setsockopt(handle_, WS_IPPROTO_IPV6, WS_IPV6_ADD_MEMBERSHIP,
                              reinterpret_cast<const char*>(&request), sizeof request);
        break;
      }
      default: return PMC_E_INVALIDARG;
    }
    if (rc == SOCKET_ERROR) {
      log()->print(PMC_LOG_ERROR, "fail setsockopt(). can't set multicast flag. WSAGetLastError()=%d", last_error());
      return PMC_E_FAIL;
    }
    return PMC_OK;
  }

  // Also runs for a socket whose open() stopped halfway, so each step is undone only if it
  // happened. The handle must be closed before cleanup(), because closesocket() needs Winsock to
  // be running.
  ~CPmcDataGramSocket() override {
    if (local_) local_->destroy();
    if (handle_ != INVALID_SOCKET) api().closesocket(handle_);
    if (started_) NPmcSocketAPI::cleanup();
  }

  // The factory's steps after construction; any error leaves the socket for
  // the factory to destroy.
  LONG open(EProtocol protocol, USHORT port) {
    LONG e = PMC_OK;
    local_ = pmc_create_network_address(&e);
    if (!local_) return PMC_E_OUTOFMEMORY;
    // The protocol has to be set before set_any_address(), which in the IPv6 class reads it back
    // to choose the wildcard text.
    local_->set_protocol(protocol);
    local_->set_port(port);
    e = set_any_address(local_);
    if (e != PMC_OK) return e;
    e = startup();
    if (e != PMC_OK) return e;
    // Set only after a successful start-up, so that the destructor's cleanup() is paired with
    // exactly one startup.
    started_ = true;
    e = create_socket();
    if (e != PMC_OK) {
      log()->print(PMC_LOG_ERROR, "fail socket(). WSAGetLastError()=%d", last_error());
      return PMC_E_SOCKET;
    }
    ws::sockaddr_storage sa{};
    if (!to_sockaddr(reinterpret_cast<ws::sockaddr*>(&sa), local_)) return PMC_E_BIND;
    if (api().bind(handle_, reinterpret_cast<ws::sockaddr*>(&sa), PMC_SOCKADDR_SIZE) == SOCKET_ERROR) {
      log()->print(PMC_LOG_ERROR, "fail bind(). WSAGetLastError()=%d", last_error());
      return PMC_E_BIND;
    }
    // Port 0 asks the system for a free port, so the real number is known only after bind().
    // Reading it back makes local_ show, for example, 50123 instead of 0.
    ws::sockaddr_storage bound{};
    int length = PMC_SOCKADDR_SIZE;
    if (api().getsockname(handle_, reinterpret_cast<ws::sockaddr*>(&bound), &length) == SOCKET_ERROR ||
        !from_sockaddr(reinterpret_cast<ws::sockaddr*>(&bound), local_))
      return PMC_E_FAIL;
    USHORT p = local_->get_port();
    log()->print(PMC_LOG_DEBUG, "create socket. id:0x%x port:%d(0x%x)", static_cast<unsigned>(handle_), p, p);
    return PMC_OK;
  }

 protected:
  static const char* text_of(IPmcNetworkAddress* a) {
    const char* t = a->get_host_text();
    // Replaces null by an empty text, because the log formats print it with %s.
    return t ? t : "";
  }

  // socket(family, datagram, protocol) into the handle.
  LONG make_socket(int family, int protocol) {
    handle_ = api().socket(family, WS_SOCK_DGRAM, protocol);
    // open() tests this only against PMC_OK and reports its own PMC_E_SOCKET for a failure.
    return handle_ == INVALID_SOCKET ? PMC_E_BIND : PMC_OK;
  }

  SOCKET handle_ = INVALID_SOCKET;
  IPmcNetworkAddress* local_ = nullptr;
  bool started_ = false;
};

// The Winsock 1.1 branch: UDP over IPv4 and IPX.
class CPmcWinsock1Socket : public CPmcDataGramSocket {
 protected:
  LONG startup() override { return NPmcSocketAPI::startup_1_1(); }
};

class CPmcUdpSocket final : public CPmcWinsock1Socket {
 protected:
  LONG set_any_address(IPmcNetworkAddress* local) override { return local->set_host(PMC_ANY_HOST_UDP); }
  // Protocol 0 lets the system choose the default for an IPv4 datagram socket, which is UDP.
  LONG create_socket() override { return make_socket(WS_AF_INET, 0); }

  bool to_sockaddr(ws::sockaddr* out, const IPmcNetworkAddress* address) override {
    auto* in = reinterpret_cast<ws::sockaddr_in*>(out);
    ULONG host = 0;
    auto* a = const_cast<IPmcNetworkAddress*>(address);
    // Accepts numeric addresses only; inet_addr does not look up host names.
    if (!read_ipv4(a->get_host_text(), &host)) return false;
    in->sin_family = WS_AF_INET;
    in->sin_port = api().htons(a->get_port());
    // Not swapped, unlike the port: inet_addr already returns the address in network byte order.
    in->sin_addr.S_un.S_addr = host;
    return true;
  }

  bool from_sockaddr(const ws::sockaddr* address, IPmcNetworkAddress* out) override {
    const auto* in = reinterpret_cast<const ws::sockaddr_in*>(address);
    if (const char* text = api().inet_ntoa(in->sin_addr)) {
      if (out->set_host(text) != PMC_OK) return false;
    }
    out->set_port(api().ntohs(in->sin_port));
    return out->set_protocol(IPmcNetworkAddress::PROTOCOL_UDP) == PMC_OK;
  }
};

class CPmcIpxSocket final : public CPmcWinsock1Socket {
 protected:
  LONG set_any_address(IPmcNetworkAddress* local) override { return local->set_host(PMC_ANY_HOST_IPX); }
  LONG create_socket() override { return make_socket(WS_AF_IPX, WS_NSPROTO_IPX); }

  bool to_sockaddr(ws::sockaddr* out, const IPmcNetworkAddress* address) override {
    auto* ipx = reinterpret_cast<ws::sockaddr_ipx*>(out);
    auto* a = const_cast<IPmcNetworkAddress*>(address);
    unsigned b[10] = {};
    const char* text = a->get_host_text();
    // "00000001:00a0c9112233" gives network bytes 0, 0, 0, 1 and node bytes 00, a0, c9, 11, 22,
    // 33. Bytes missing from the text keep the zero set above, and a null text gives an all-zero
    // address.
    if (text) std::sscanf(text, kIpxFormatRead, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8], &b[9]);
    ipx->sa_family = WS_AF_IPX;
    for (int i = 0; i < 4; ++i) ipx->sa_netnum[i] = static_cast<char>(b[i]);
    for (int i = 0; i < 6; ++i) ipx->sa_nodenum[i] = static_cast<char>(b[4 + i]);
    ipx->sa_socket = api().htons(a->get_port());
    return true;
  }

  bool from_sockaddr(const ws::sockaddr* address, IPmcNetworkAddress* out) override {
    const auto* ipx = reinterpret_cast<const ws::sockaddr_ipx*>(address);
    // Going through unsigned char stops sign extension: where char is signed, 0xA0 would otherwise
    // print as ffffffa0 and break the fixed-width text.
    auto n = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)); };
    // The text takes 8 + 1 + 12 = 21 characters and a terminator, so it fits.
    char text[32];
    std::snprintf(text, sizeof text, kIpxFormatWrite, n(ipx->sa_netnum[0]), n(ipx->sa_netnum[1]), n(ipx->sa_netnum[2]),
                  n(ipx->sa_netnum[3]), n(ipx->sa_nodenum[0]), n(ipx->sa_nodenum[1]), n(ipx->sa_nodenum[2]),
                  n(ipx->sa_nodenum[3]), n(ipx->sa_nodenum[4]), n(ipx->sa_nodenum[5]));
    if (out->set_host(text) != PMC_OK) return false;
    if (out->set_port(api().ntohs(ipx->sa_socket)) != PMC_OK) return false;
    return out->set_protocol(IPmcNetworkAddress::PROTOCOL_IPX) == PMC_OK;
  }
};

class CPmcUdp6Socket final : public CPmcDataGramSocket {
 protected:
  LONG startup() override { return NPmcSocketAPI::startup_2_2(); }

  LONG set_any_address(IPmcNetworkAddress* local) override {
    switch (local->get_protocol()) {
      case IPmcNetworkAddress::PROTOCOL_UDP: return local->set_host(PMC_ANY_HOST_UDP);
      case IPmcNetworkAddress::PROTOCOL_IPX: return local->set_host(PMC_ANY_HOST_IPX);
      case IPmcNetworkAddress::PROTOCOL_UDP6: return local->set_host(PMC_ANY_HOST_UDP6);
      default: return PMC_E_NOVALUE;
    }
  }

  LONG create_socket() override { return make_socket(pmc_family_of(local_->get_protocol()), 0); }

  bool to_sockaddr(ws::sockaddr* out, const IPmcNetworkAddress* address) override {
    auto* a = const_cast<IPmcNetworkAddress*>(address);
    const char* text = a->get_host_text();
    // getaddrinfo is a pointer bound at run time and may be absent, so it is tested before the
    // call.
    if (!text || !api().getaddrinfo) return false;
    char port[16];
    // getaddrinfo takes the port as text and stores it in network order itself, so no htons is
    // needed here.
    std::snprintf(port, sizeof port, "%d", a->get_port());
    ws::addrinfo hints{};
    hints.ai_flags = WS_AI_PASSIVE;
    // Leaves the family open, so the text decides which kind of address comes back. Host names are
    // not excluded either, and a lookup can make the call block.
    hints.ai_family = WS_AF_UNSPEC;
    hints.ai_socktype = WS_SOCK_DGRAM;
    ws::addrinfo* result = nullptr;
    if (api().getaddrinfo(text, port, &hints, &result) != 0 || !result) return false;
    // Limits the copy to PMC_SOCKADDR_SIZE, the size the callers also pass on to Winsock. Only the
    // first result is used, and it is copied before the list is freed.
    size_t n = result->ai_addrlen < static_cast<SIZE_T>(PMC_SOCKADDR_SIZE) ? result->ai_addrlen : PMC_SOCKADDR_SIZE;
    std::memcpy(out, result->ai_addr, n);
    api().freeaddrinfo(result);
    return true;
  }

  bool from_sockaddr(const ws::sockaddr* address, IPmcNetworkAddress* out) override {
    if (!api().getnameinfo) return false;
    char host[WS_NI_MAXHOST], service[WS_NI_MAXSERV];
    // The numeric flags avoid a reverse name lookup for each datagram received and guarantee a
    // port in digits, which atoi() can read below.
    if (api().getnameinfo(address, sockaddr_length(local_->get_protocol()), host, sizeof host, service,
                          sizeof service, WS_NI_NUMERICHOST | WS_NI_NUMERICSERV) != 0)
      return false;
    out->set_host(host);
    out->set_port(static_cast<USHORT>(std::atoi(service)));
    out->set_protocol(pmc_protocol_of(address->sa_family));
    return true;
  }
};

}  // namespace

// On success the caller owns *out and frees it with destroy(); once out has been checked, a
// failure leaves it null.
LONG pmc_create_datagram_socket(IPmcNetworkAddress::EProtocol protocol, USHORT port, DataGramSocket** out) {
  if (!out) return PMC_E_INVALIDARG;
  *out = nullptr;
  CPmcDataGramSocket* s;
  switch (protocol) {
    case IPmcNetworkAddress::PROTOCOL_UDP: s = new (std::nothrow) CPmcUdpSocket; break;
    case IPmcNetworkAddress::PROTOCOL_IPX: s = new (std::nothrow) CPmcIpxSocket; break;
    case IPmcNetworkAddress::PROTOCOL_UDP6: s = new (std::nothrow) CPmcUdp6Socket; break;
    default: return PMC_E_INVALIDARG;
  }
  if (!s) return PMC_E_OUTOFMEMORY;
  LONG e = s->open(protocol, port);
  if (e != PMC_OK) {
    // destroy() releases whatever open() had acquired before it failed, so the factory needs no
    // cleanup of its own.
    s->destroy();
    return e;
  }
  *out = s;
  return PMC_OK;
}

LONG pmc_create_datagram_socket(IPmcNetworkAddress::EProtocol protocol, DataGramSocket** out) {
  // With port 0 the system chooses the port; get_local_address() on the new socket then tells
  // which one.
  return pmc_create_datagram_socket(protocol, 0, out);
}

// "::" stands for as many zero groups as make eight: the number of ':' in the
// text (counted up to 8) picks the run. The expansion works in a buffer of
// 44 bytes; a text whose expansion would not fit is refused rather than cut.
LONG pmc_read_ipv6_group(const char* text, BYTE out[16]) {
  if (!text || !out) return PMC_E_INVALIDARG;
  constexpr size_t kBuffer = 44;
  char expanded[kBuffer];
  const char* gap = std::strstr(text, "::");
  if (gap) {
    int colons = 0;
    // Stopping at 8 keeps the index colons - 2 within 0 to 6, the bounds of the two seven-entry
    // tables.
    for (const char* p = text; *p && colons < 8; ++p)
      if (*p == ':') ++colons;
    if (colons < 2) return PMC_E_INVALIDARG;
    static const char* const kMiddle[] = {":0:0:0:0:0:0:", ":0:0:0:0:0:", ":0:0:0:0:", ":0:0:0:", ":0:0:", ":0:", ":"};
    static const char* const kFront[] = {"0:0:0:0:0:0:0:", "0:0:0:0:0:0:", "0:0:0:0:0:", "0:0:0:0:", "0:0:0:", "0:0:", "0:"};
    // "ff02::1" has two colons and takes kMiddle[0], giving ff02:0:0:0:0:0:0:1. "::1" starts with
    // the gap, so it takes kFront[0], whose seven zeros have no leading colon, giving
    // 0:0:0:0:0:0:0:1.
    const char* run = gap == text ? kFront[colons - 2] : kMiddle[colons - 2];
    size_t before = static_cast<size_t>(gap - text);
    const char* after = gap + 2;
    size_t need = before + std::strlen(run) + std::strlen(after);
    // Equality is refused too, since the terminating zero needs the last byte. The check has to
    // precede the copies below, which have no limit of their own.
    if (need >= kBuffer) return PMC_E_INVALIDARG;
    std::memcpy(expanded, text, before);
    std::strcpy(expanded + before, run);
    std::strcat(expanded, after);
  } else {
    std::snprintf(expanded, kBuffer, "%.43s", text);
  }
  // Exactly eight groups: anything after the eighth (an embedded dotted IPv4
  // form) makes the text unreadable rather than cut.
  unsigned g[8];
  char extra = 0;
  // A successful read of exactly eight groups returns 8. Any character left over is stored in
  // extra and makes it 9, and a second "::" stops the scan early; both are refused.
  if (std::sscanf(expanded, "%x:%x:%x:%x:%x:%x:%x:%x%c", &g[0], &g[1], &g[2], &g[3], &g[4], &g[5], &g[6], &g[7],
                  &extra) != 8)
    return PMC_E_INVALIDARG;
  for (int i = 0; i < 8; ++i) {
    // %x sets no limit on the digits, so a group such as 12345 gets this far and is refused here.
    // Earlier groups may already have been written, so out is meaningful only with PMC_OK.
    if (g[i] > 0xFFFF) return PMC_E_INVALIDARG;
    tarnplat::PutBe16(out + 2 * i, static_cast<std::uint16_t>(g[i]));
  }
  return PMC_OK;
}
