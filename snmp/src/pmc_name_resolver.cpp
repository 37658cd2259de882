// The process's name resolver, of two kinds: over getaddrinfo/getnameinfo
// (IPv4, IPv6, IPX texts) when the socket library has them, otherwise over
// the host-entry functions (IPv4 and IPX). Every operation that reaches the
// socket library brackets its own Winsock start-up and clean-up.
#include <tarnplat/iphlpapi.h>
#include <tarnplat/windows.h>
#include <tarnsnmp/pmc_local_tables.h>
#include <tarnsnmp/pmc_network_address.h>
#include <tarnsnmp/pmc_result.h>
#include <tarnsnmp/pmc_socket.h>
#include <tarnsnmp/pms_value.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "pms_make.h"

namespace {

using EProtocol = IPmcNetworkAddress::EProtocol;
using NPmcSocketAPI::api;

// Each %2x takes at most two hex digits, so the text is four bytes, a colon and six bytes. Written
// in full that is 8 + 1 + 12 = 21 characters, the length kIpxTextLength demands.
constexpr char kIpxFormatRead[] = "%2x%2x%2x%2x:%2x%2x%2x%2x%2x%2x";
constexpr size_t kIpxTextLength = 21;
constexpr size_t kHostNameSize = WS_NI_MAXHOST;
constexpr char kIpHelper[] = "iphlpapi.dll";
constexpr char kBroadcastText[] = "255.255.255.255";
// Adapter lists without anycast, multicast and DNS-server entries, with prefixes.
constexpr ULONG kAdapterFlags =
    GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_INCLUDE_PREFIX;

bool read_ipv4_numbers(const char* text, unsigned n[4]) {
  char extra = 0;
  return std::sscanf(text, "%u.%u.%u.%u%c", &n[0], &n[1], &n[2], &n[3], &extra) == 4 && n[0] < 256 &&
         n[1] < 256 && n[2] < 256 && n[3] < 256;
}

// The length test is needed beside the scan because sscanf would ignore characters after the tenth
// byte and would also accept one-digit fields.
bool is_ipx_text(const char* text) {
  unsigned b[10];
  return std::strlen(text) == kIpxTextLength &&
         std::sscanf(text, kIpxFormatRead, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8], &b[9]) == 10;
}

// Every failure is reported as out of memory; the code that pms_make_filled leaves in e is not
// passed on. On success the string belongs to the caller.
LONG new_string(const char* text, IPmcString** out) {
  LONG e = PMC_OK;
  *out = pms_make_filled(&e, pmc_create_string, [&](IPmcString* s) { return s->assign(text); });
  return *out ? PMC_OK : PMC_E_OUTOFMEMORY;
}

// A new address (text, protocol, port), or the error of making it.
LONG new_address(const char* text, EProtocol protocol, USHORT port, IPmcNetworkAddress** out) {
  // The creator's name is overloaded, so the cast below picks the form that takes only an error
  // pointer. The set call does not consult the resolver, so the resolver can build addresses
  // without calling itself.
  LONG e = PMC_OK;
  *out = pms_make_filled(&e, static_cast<IPmcNetworkAddress* (*)(LONG*)>(pmc_create_network_address),
                         [&](IPmcNetworkAddress* a) { return a->set(text, protocol, port); });
  return e;
}

// A library of the machine's loaded for one operation, freed when it ends.
class ScopedLibrary {
 public:
  // A library that does not load leaves a null module, and find then answers null, so callers
  // handle a missing library and a missing function with one test. Pointers from find must not be
  // called after this object's scope ends.
  explicit ScopedLibrary(const char* name) : module_(pmc_load_library(name)) {}
  ~ScopedLibrary() { pmc_free_library(module_); }
  ScopedLibrary(const ScopedLibrary&) = delete;
  ScopedLibrary& operator=(const ScopedLibrary&) = delete;
  template <class T>
  T find(const char* name) const {
    return module_ ? reinterpret_cast<T>(GetProcAddress(module_, name)) : nullptr;
  }

 private:
  HMODULE module_;
};

// getaddrinfo results freed when the scope ends.
class AddrInfo {
 public:
  // This calls the socket library, so an AddrInfo has to be declared after the PmcWinsockScope it
  // works under; reverse destruction then frees the list before Winsock is cleaned up.
  ~AddrInfo() {
    if (list_) api().freeaddrinfo(list_);
  }
  // 0 or the failing call's answer.
  int get(const char* node, const char* service, int flags, int family) {
    ws::addrinfo hints{};
    hints.ai_flags = flags;
    hints.ai_family = family;
    // Naming one socket type keeps getaddrinfo from returning the same address once for each type
    // it supports.
    hints.ai_socktype = WS_SOCK_DGRAM;
    int rc = api().getaddrinfo(node, service, &hints, &list_);
    // Success with no list becomes -1, so after a 0 callers may use first() without a null test.
    // Use one object for one call: a second get would overwrite list_ without freeing it.
    return rc != 0 ? rc : (list_ ? 0 : -1);
  }
  // WS_AI_NUMERICHOST makes a host name fail instead of starting a name lookup, and the
  // unspecified family lets the text itself decide between IPv4 and IPv6.
  int numeric(const char* text) { return get(text, nullptr, WS_AI_NUMERICHOST | WS_AI_PASSIVE, WS_AF_UNSPEC); }
  const ws::addrinfo* first() const { return list_; }

 private:
  ws::addrinfo* list_ = nullptr;
};

// The numeric host and service of a socket address as an address of its
// family's protocol: 0, -1 when it cannot be converted, or the error of
// making the address.
LONG address_of(const ws::sockaddr* sa, int length, IPmcNetworkAddress** out) {
  char host[kHostNameSize], service[WS_NI_MAXSERV];
  if (api().getnameinfo(sa, length, host, sizeof host, service, sizeof service,
                        WS_NI_NUMERICHOST | WS_NI_NUMERICSERV) != 0)
    return PMC_E_FAIL;
  // WS_NI_NUMERICSERV makes the service decimal digits, so atoi yields the port in host order; a
  // socket address holding port 161 gives "161" and then 161.
  return new_address(host, pmc_protocol_of(sa->sa_family), static_cast<USHORT>(std::atoi(service)), out);
}

// Appends to an owning list; an address the list did not take is destroyed.
LONG append(IPmcPtrList<IPmcNetworkAddress>* list, IPmcNetworkAddress* a) {
  LONG e = list->add_tail(a);
  if (e != PMC_OK) a->destroy();
  return e;
}

// A datagram socket of the protocol can be made on any port.
bool can_make_socket(EProtocol protocol) {
  // The socket is only a probe: if it can be created, the protocol is taken as usable, and it is
  // destroyed at once.
  DataGramSocket* s = nullptr;
  if (pmc_create_datagram_socket(protocol, &s) != PMC_OK) return false;
  s->destroy();
  return true;
}

// Asks twice: first without a buffer to learn the size, then with one of that size. The first call
// is expected to report an overflow; any other answer ends with PMC_E_FAIL and overflow_seen
// false. There is no retry if the list has grown between the calls.
LONG adapters_addresses(LPFN_GETADAPTERSADDRESSES get, ULONG family, std::unique_ptr<BYTE, decltype(&std::free)>& buffer,
                        bool* overflow_seen) {
  ULONG size = 0;
  *overflow_seen = get(family, kAdapterFlags, nullptr, nullptr, &size) == ERROR_BUFFER_OVERFLOW;
  if (!*overflow_seen) return PMC_E_FAIL;
  // At least one byte is requested because calloc may return null for zero bytes, which the next
  // test would take for lack of memory. The buffer belongs to the caller, and the adapter entries
  // point into it, so it must outlive every walk over them.
  buffer.reset(static_cast<BYTE*>(std::calloc(1, size ? size : 1)));
  if (!buffer) return PMC_E_OUTOFMEMORY;
  if (get(family, kAdapterFlags, nullptr, reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.get()), &size) != NO_ERROR)
    return PMC_E_FAIL;
  return PMC_OK;
}

class CPmcNameResolverBase : public IPmcNameResolver {
 public:
  virtual ~CPmcNameResolverBase() = default;

  // The result is written even when the lookup fails, so a text that is no address gives false
  // together with the error of get_protocol, not PMC_OK.
  LONG is_valid_address(const char* text, bool* out) override {
    EProtocol protocol = IPmcNetworkAddress::PROTOCOL_NONE;
    LONG e = get_protocol(text, &protocol);
    if (out) *out = protocol != IPmcNetworkAddress::PROTOCOL_NONE;
    return e;
  }

  LONG compare_addresses(const char* a, const char* b, bool* equal) override {
    IPmcString* na = nullptr;
    IPmcString* nb = nullptr;
    LONG e = normalize_address(a, &na);
    // The second text is tried only if the first succeeded. There is no early return, so both
    // strings reach the clean-up below on every path.
    LONG e2 = e == PMC_OK ? normalize_address(b, &nb) : PMC_OK;
    if (e == PMC_OK) e = e2;
    if (e == PMC_OK && equal) *equal = na->equals(nb);
    if (na) na->destroy();
    if (nb) nb->destroy();
    return e;
  }

  LONG get_source_address(const IPmcNetworkAddress* destination, IPmcNetworkAddress** out) override {
    if (!destination || !out) return PMC_E_INVALIDARG;
    // The getters of the address interface are not const, hence the cast; the destination is only
    // read.
    auto* dest = const_cast<IPmcNetworkAddress*>(destination);
    switch (dest->get_protocol()) {
      case IPmcNetworkAddress::PROTOCOL_UDP:
      case IPmcNetworkAddress::PROTOCOL_IPX: return pmc_find_source_address(destination, out);
      case IPmcNetworkAddress::PROTOCOL_UDP6: return ipv6_source_address(dest, out);
      default: return PMC_E_INVALIDARG;
    }
  }

  LONG check_protocol(EProtocol protocol, bool* out) override {
    if (!out) return PMC_E_INVALIDARG;
    *out = false;
    switch (protocol) {
      case IPmcNetworkAddress::PROTOCOL_UDP: return check_ipv4(out);
      case IPmcNetworkAddress::PROTOCOL_UDP6: return check_ipv6(out);
      // Other protocols have no adapter list to consult here, so they are judged by whether a
      // socket can be created.
      default: *out = can_make_socket(protocol); return PMC_OK;
    }
  }

 private:
  // Finds the interface that the best route to the destination uses, then returns the first
  // unicast address of the adapter with that index, carrying the destination's protocol and port.
  static LONG ipv6_source_address(IPmcNetworkAddress* dest, IPmcNetworkAddress** out) {
    *out = nullptr;
    // The scope comes first so that it is destroyed last, after the address list and the helper
    // library have been released.
    PmcWinsockScope winsock(true);
    if (winsock.result() != PMC_OK) return winsock.result();
    ScopedLibrary helper(kIpHelper);
    auto best = helper.find<LPFN_GETBESTINTERFACEEX>("GetBestInterfaceEx");
    auto adapters = helper.find<LPFN_GETADAPTERSADDRESSES>("GetAdaptersAddresses");
    // This method serves both resolver kinds, and under the host-entry kind getaddrinfo can be
    // absent, so its pointer is tested too.
    if (!best || !adapters || !api().getaddrinfo) return PMC_E_NOTSUPPORTED;
    AddrInfo target;
    const char* text = dest->get_host_text();
    if (!text || target.numeric(text) != 0) return PMC_E_FAIL;
    DWORD index = 0;
    if (best(target.first()->ai_addr, &index) != NO_ERROR) return PMC_E_NOTSUPPORTED;
    // The family comes from the parsed host text rather than from the protocol; it selects both
    // the adapter list and the index compared below.
    int family = target.first()->ai_family;
    std::unique_ptr<BYTE, decltype(&std::free)> buffer(nullptr, &std::free);
    bool overflow = false;
    LONG e = adapters_addresses(adapters, static_cast<ULONG>(family), buffer, &overflow);
    if (e != PMC_OK) return e;
    for (auto* a = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.get()); a; a = a->Next) {
      PIP_ADAPTER_UNICAST_ADDRESS u = a->FirstUnicastAddress;
      if (!u || !u->Address.lpSockaddr || u->Address.lpSockaddr->sa_family != family) continue;
      // An adapter has separate interface indexes for IPv4 and IPv6, and the index to match
      // belongs to the destination's family.
      DWORD adapter_index = family == WS_AF_INET6 ? a->Ipv6IfIndex : a->IfIndex;
      if (adapter_index != index) continue;
      char host[kHostNameSize];
      if (api().getnameinfo(u->Address.lpSockaddr, u->Address.iSockaddrLength, host, sizeof host, nullptr, 0,
                            WS_NI_NUMERICHOST) != 0)
        return PMC_E_FAIL;
      return new_address(host, dest->get_protocol(), dest->get_port(), out);
    }
    return PMC_E_FAIL;
  }

  static LONG check_ipv4(bool* out) {
    {
      ScopedLibrary helper(kIpHelper);
      // A missing function, or an answer not handled below, falls through to the socket probe at
      // the end, so that probe decides only when the adapter list cannot.
      if (auto get = helper.find<LPFN_GETADAPTERSINFO>("GetAdaptersInfo")) {
        ULONG size = 0;
        DWORD rc = get(nullptr, &size);
        // No adapters at all is a valid answer: out keeps the false that check_protocol stored.
        if (rc == ERROR_NO_DATA) return PMC_OK;
        if (rc == ERROR_BUFFER_OVERFLOW) {
          if (size == 0) return PMC_E_OUTOFMEMORY;
          std::unique_ptr<BYTE, decltype(&std::free)> buffer(static_cast<BYTE*>(std::calloc(1, size)), &std::free);
          if (!buffer) return PMC_E_OUTOFMEMORY;
          auto* info = reinterpret_cast<PIP_ADAPTER_INFO>(buffer.get());
          if (get(info, &size) == NO_ERROR) {
            for (auto* a = info; a; a = a->Next)
              if (a->Type != IF_TYPE_SOFTWARE_LOOPBACK && std::strcmp(a->IpAddressList.IpAddress.String, "0.0.0.0") != 0)
                *out = true;
            return PMC_OK;
          }
        }
      }
    }
    *out = can_make_socket(IPmcNetworkAddress::PROTOCOL_UDP);
    return PMC_OK;
  }

  static LONG check_ipv6(bool* out) {
    ScopedLibrary helper(kIpHelper);
    auto get = helper.find<LPFN_GETADAPTERSADDRESSES>("GetAdaptersAddresses");
    // There is no socket probe here, unlike check_ipv4: without this function IPv6 is reported as
    // not available, with PMC_OK.
    if (!get) return PMC_OK;
    std::unique_ptr<BYTE, decltype(&std::free)> buffer(nullptr, &std::free);
    bool overflow = false;
    LONG e = adapters_addresses(get, WS_AF_INET6, buffer, &overflow);
    // Only lack of memory is passed on as an error; any other failure to list IPv6 adapters means
    // that none are available.
    if (e == PMC_E_OUTOFMEMORY) return e;
    if (e != PMC_OK) return PMC_OK;
    for (auto* a = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.get()); a; a = a->Next) {
      PIP_ADAPTER_UNICAST_ADDRESS u = a->FirstUnicastAddress;
      if (!u || !u->Address.lpSockaddr || a->IfType == IF_TYPE_SOFTWARE_LOOPBACK || a->IfType == IF_TYPE_TUNNEL)
        continue;
      // The list was requested for WS_AF_INET6 alone, which is what makes this cast valid. Any
      // nonzero byte among the sixteen counts as an address, so a link-local one such as fe80::1
      // is enough.
      const auto* in6 = reinterpret_cast<const ws::sockaddr_in6*>(u->Address.lpSockaddr);
      for (BYTE b : in6->sin6_addr.u.Byte)
        if (b != 0) *out = true;
    }
    return PMC_OK;
  }
};

// --- the host-entry kind ----------------------------------------------------------------------
class CPmcHostEntResolver final : public CPmcNameResolverBase {
 public:
  // Decides from the text's form alone and needs no Winsock. IPv6 texts such as "::1" match
  // neither form and give PROTOCOL_NONE with PMC_E_NOVALUE.
  LONG get_protocol(const char* text, EProtocol* out) override {
    if (!text || !out) return PMC_E_INVALIDARG;
    unsigned n[4];
    if (read_ipv4_numbers(text, n)) {
      *out = IPmcNetworkAddress::PROTOCOL_UDP;
      return PMC_OK;
    }
    if (is_ipx_text(text)) {
      *out = IPmcNetworkAddress::PROTOCOL_IPX;
      return PMC_OK;
    }
    *out = IPmcNetworkAddress::PROTOCOL_NONE;
    return PMC_E_NOVALUE;
  }

  LONG normalize_address(const char* text, IPmcString** out) override {
    if (!text || !out) return PMC_E_INVALIDARG;
    EProtocol protocol;
    LONG e = get_protocol(text, &protocol);
    if (e != PMC_OK) return e;
    // IPX text is returned as it came, letter case included; CPmcNetworkAddress has already
    // lowered A-F in the texts it stores.
    if (protocol == IPmcNetworkAddress::PROTOCOL_IPX) return new_string(text, out);
    unsigned n[4];
    read_ipv4_numbers(text, n);
    char canonical[16];
    std::snprintf(canonical, sizeof canonical, "%u.%u.%u.%u", n[0], n[1], n[2], n[3]);
    return new_string(canonical, out);
  }

  LONG resolve_host(const char* name, IPmcPtrList<IPmcNetworkAddress>** out) override {
    if (!name || !out) return PMC_E_INVALIDARG;
    *out = nullptr;
    PmcWinsockScope winsock(false);
    if (winsock.result() != PMC_OK) return winsock.result();
    // The entry belongs to Winsock and is reused by later calls on the same thread, so it is never
    // freed here and its contents are copied out below.
    ws::hostent* host = api().gethostbyname(name);
    if (!host) return PMC_E_FAIL;
    auto* list = new (std::nothrow) CPmcPtrList<IPmcNetworkAddress>;
    if (!list) return PMC_E_OUTOFMEMORY;
    for (char** entry = host->h_addr_list; entry && *entry; ++entry) {
      ws::in_addr in{};
      std::memcpy(&in, *entry, sizeof in);
      // inet_ntoa returns a buffer that its next call overwrites; new_address copies the text
      // before the loop comes round again.
      const char* text = api().inet_ntoa(in);
      if (!text) {
        list->destroy();
        return PMC_E_FAIL;
      }
      IPmcNetworkAddress* a = nullptr;
      LONG e = new_address(text, pmc_protocol_of(host->h_addrtype), 0, &a);
      if (e == PMC_OK) e = append(list, a);
      // append has already destroyed an address it could not add, so only the list, which owns the
      // earlier ones, remains to be released.
      if (e != PMC_OK) {
        list->destroy();
        return e;
      }
    }
    *out = list;
    return PMC_OK;
  }

  LONG get_host_name(const char* text, IPmcString** out) override {
    if (!text || !out) return PMC_E_INVALIDARG;
    PmcWinsockScope winsock(false);
    if (winsock.result() != PMC_OK) return winsock.result();
    ULONG address = api().inet_addr(text);
    // inet_addr answers WS_INADDR_NONE, all bits set, both for a bad text and for the broadcast
    // address, so the text itself has to tell the two apart.
    if (address == WS_INADDR_NONE && std::strncmp(text, kBroadcastText, sizeof kBroadcastText - 1) != 0)
      return PMC_E_FAIL;
    ws::hostent* host = api().gethostbyaddr(reinterpret_cast<const char*>(&address), 4, WS_AF_INET);
    if (!host || !host->h_name) return PMC_E_FAIL;
    return new_string(host->h_name, out);
  }

  LONG get_local_address(EProtocol protocol, IPmcNetworkAddress** out) override {
    if (!out) return PMC_E_INVALIDARG;
    if (protocol == IPmcNetworkAddress::PROTOCOL_IPX) return PMC_E_NOTSUPPORTED;
    PmcWinsockScope winsock(false);
    if (winsock.result() != PMC_OK) return winsock.result();
    char name[kHostNameSize];
    if (api().gethostname(name, sizeof name) != 0) return PMC_E_FAIL;
    // Takes the first address of the machine's own name. Apart from the IPX test, the requested
    // protocol does not steer the choice; the result carries the protocol of the family found.
    ws::hostent* host = api().gethostbyname(name);
    if (!host || !host->h_addr_list || !host->h_addr_list[0]) return PMC_E_FAIL;
    ws::in_addr in{};
    std::memcpy(&in, host->h_addr_list[0], sizeof in);
    const char* text = api().inet_ntoa(in);
    if (!text) return PMC_E_FAIL;
    return new_address(text, pmc_protocol_of(host->h_addrtype), 0, out);
  }

  LONG get_service_port(const char* service, EProtocol, USHORT* out) override {
    if (!service || !out) return PMC_E_INVALIDARG;
    PmcWinsockScope winsock(false);
    if (winsock.result() != PMC_OK) return winsock.result();
    // The protocol argument is ignored and only UDP services are searched. The port arrives in
    // network order: 161 reads as 41216 on a little-endian machine until ntohs turns it back.
    ws::servent* entry = api().getservbyname(service, "udp");
    if (!entry) return PMC_E_FAIL;
    *out = api().ntohs(static_cast<USHORT>(entry->s_port));
    return PMC_OK;
  }
};

// --- the getaddrinfo kind ---------------------------------------------------------------------
class CPmcAddrInfoResolver final : public CPmcNameResolverBase {
 public:
  LONG get_protocol(const char* text, EProtocol* out) override {
    if (!text || !out) return PMC_E_INVALIDARG;
    // IPX is tested first because it is recognized by form alone, which also spares that case the
    // Winsock start-up.
    if (is_ipx_text(text)) {
      *out = IPmcNetworkAddress::PROTOCOL_IPX;
      return PMC_OK;
    }
    *out = IPmcNetworkAddress::PROTOCOL_NONE;
    PmcWinsockScope winsock(true);
    if (winsock.result() != PMC_OK) return winsock.result();
    AddrInfo info;
    if (info.numeric(text) != 0) return PMC_E_FAIL;
    *out = pmc_protocol_of(info.first()->ai_family);
    return PMC_OK;
  }

  // Turns the text into a socket address and back, so all spellings of one address come out alike:
  // "0:0:0:0:0:0:0:1" gives "::1".
  LONG normalize_address(const char* text, IPmcString** out) override {
    if (!text || !out) return PMC_E_INVALIDARG;
    PmcWinsockScope winsock(true);
    if (winsock.result() != PMC_OK) return winsock.result();
    AddrInfo info;
    if (info.numeric(text) != 0) return PMC_E_FAIL;
    char host[kHostNameSize];
    if (api().getnameinfo(info.first()->ai_addr, static_cast<int>(info.first()->ai_addrlen), host, sizeof host,
                          nullptr, 0, WS_NI_NUMERICHOST) != 0)
      return PMC_E_FAIL;
    return new_string(host, out);
  }

  LONG resolve_host(const char* name, IPmcPtrList<IPmcNetworkAddress>** out) override {
    if (!name || !out) return PMC_E_INVALIDARG;
    *out = nullptr;
    PmcWinsockScope winsock(true);
    if (winsock.result() != PMC_OK) return winsock.result();
    AddrInfo info;
    // Without the numeric flag, names are looked up and address texts are accepted as well, in
    // whatever families the system offers.
    if (info.get(name, nullptr, WS_AI_PASSIVE, WS_AF_UNSPEC) != 0) return PMC_E_FAIL;
    auto* list = new (std::nothrow) CPmcPtrList<IPmcNetworkAddress>;
    if (!list) return PMC_E_OUTOFMEMORY;
    // If no result converts, the caller still receives PMC_OK with an empty list.
    for (const ws::addrinfo* r = info.first(); r; r = r->ai_next) {
      IPmcNetworkAddress* a = nullptr;
      LONG e = address_of(r->ai_addr, static_cast<int>(r->ai_addrlen), &a);
      if (e == PMC_E_FAIL) continue;  // a result that does not convert is left out
      if (e == PMC_OK) e = append(list, a);
      if (e != PMC_OK) {
        list->destroy();
        return e;
      }
    }
    *out = list;
    return PMC_OK;
  }

  LONG get_host_name(const char* text, IPmcString** out) override {
    if (!text || !out) return PMC_E_INVALIDARG;
    PmcWinsockScope winsock(true);
    if (winsock.result() != PMC_OK) return winsock.result();
    AddrInfo info;
    if (info.numeric(text) != 0) return PMC_E_FAIL;
    char host[kHostNameSize];
    // WS_NI_NOFQDN shortens the names of local hosts to the host part. As no name is demanded, an
    // address without one comes back as its numeric text instead of failing.
    if (api().getnameinfo(info.first()->ai_addr, static_cast<int>(info.first()->ai_addrlen), host, sizeof host,
                          nullptr, 0, WS_NI_NOFQDN) != 0)
      return PMC_E_FAIL;
    return new_string(host, out);
  }

  LONG get_local_address(EProtocol protocol, IPmcNetworkAddress** out) override {
    if (!out) return PMC_E_INVALIDARG;
    if (protocol == IPmcNetworkAddress::PROTOCOL_IPX) return PMC_E_NOTSUPPORTED;
    PmcWinsockScope winsock(true);
    if (winsock.result() != PMC_OK) return winsock.result();
    char name[kHostNameSize];
    if (api().gethostname(name, sizeof name) != 0) return PMC_E_FAIL;
    AddrInfo info;
    // The protocol narrows the search to its family, while PROTOCOL_NONE maps to the unspecified
    // family and accepts any. The first result is used, and a failed conversion is returned
    // instead of trying the next.
    if (info.get(name, nullptr, WS_AI_PASSIVE, pmc_family_of(protocol)) != 0) return PMC_E_FAIL;
    return address_of(info.first()->ai_addr, static_cast<int>(info.first()->ai_addrlen), out);
  }

  LONG get_service_port(const char* service, EProtocol protocol, USHORT* out) override {
    if (!service || !out) return PMC_E_INVALIDARG;
    PmcWinsockScope winsock(true);
    if (winsock.result() != PMC_OK) return winsock.result();
    AddrInfo info;
    // With no node, the lookup yields a wildcard address whose only useful part is the port;
    // getnameinfo below reads it back as digits, whatever the family.
    if (info.get(nullptr, service, WS_AI_PASSIVE, pmc_family_of(protocol)) != 0) return PMC_E_FAIL;
    char number[WS_NI_MAXSERV];
    if (api().getnameinfo(info.first()->ai_addr, static_cast<int>(info.first()->ai_addrlen), nullptr, 0, number,
                          sizeof number, WS_NI_NUMERICSERV) != 0)
      return PMC_E_FAIL;
    *out = static_cast<USHORT>(std::atoi(number));
    return PMC_OK;
  }
};

std::mutex g_resolver_lock;
// Set once on first use and then read without the lock; g_resolver_lock only guards its creation.
std::atomic<IPmcNameResolver*> g_resolver{nullptr};

// The resolver is freed when the process ends.
struct ResolverOwner {
  // The delete goes through CPmcNameResolverBase because its destructor is virtual, so either kind
  // is destroyed completely.
  ~ResolverOwner() { delete static_cast<CPmcNameResolverBase*>(g_resolver.exchange(nullptr)); }
} g_resolver_owner;

}  // namespace

// Creates the resolver on the first call and hands the same one to all later callers, who borrow
// it and must not delete it. A failed allocation stores nothing, so the next call tries again.
LONG pmc_get_name_resolver(IPmcNameResolver** out) {
  IPmcNameResolver* r = g_resolver.load(std::memory_order_acquire);
  if (!r) {
    std::lock_guard<std::mutex> lock(g_resolver_lock);
    // Another thread may have created the resolver while this one waited for the lock. A relaxed
    // load is enough, since the mutex already orders the two.
    r = g_resolver.load(std::memory_order_relaxed);
    if (!r) {
      if (NPmcSocketAPI::has_getaddrinfo())
        r = new (std::nothrow) CPmcAddrInfoResolver;
      else
        r = new (std::nothrow) CPmcHostEntResolver;
      if (!r) return PMC_E_OUTOFMEMORY;
      // Pairs with the acquire load above, so a thread that sees the pointer also sees the
      // finished object.
      g_resolver.store(r, std::memory_order_release);
    }
  }
  if (out) *out = r;
  return PMC_OK;
}
