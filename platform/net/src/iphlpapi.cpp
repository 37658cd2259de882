// The IP Helper stand-in ("iphlpapi.dll"): interface, address and route
// tables and adapter lists of this machine, in Windows' layouts, from
// if_nameindex, getifaddrs, /sys/class/net and rtnetlink.
//
// The route table is the kernel's main and local tables: like Windows, it
// lists the host and loopback routes (127.0.0.0/8, each local address as a
// host route, the broadcast routes), which /proc/net/route leaves out.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <tarnplat/iphlpapi.h>
#include <tarnplat/windows.h>

#include "netconv.h"

namespace {

// --- what the kernel tells ------------------------------------------------------------------------
struct Interface {
  DWORD index = 0;
  // Also the directory name under /sys/class/net from which the other fields are read.
  std::string name;
  DWORD type = IF_TYPE_OTHER;
  DWORD mtu = 0;
  // At most eight bytes; empty for loopback and where the kernel gives no address text.
  std::vector<BYTE> mac;
  bool up = false;
};

// One entry per address, so an interface with several addresses appears several times; index ties
// it to its Interface.
struct Address {
  DWORD index = 0;
  int family = 0;  // the kernel's
  sockaddr_storage addr{};
  DWORD mask = 0;  // IPv4, network byte order
  bool broadcast = false;
};

// All zero in dest and mask means the default route; a zero gateway means the destination is
// reached directly.
struct Route {
  DWORD dest = 0, mask = 0, gateway = 0;  // network byte order
  DWORD index = 0;
  DWORD metric = 0;
  bool local = false;  // from the kernel's local table
};

// A missing or unreadable attribute gives an empty string, which the callers turn into a zero
// number, no address bytes or a state that is not up.
std::string ReadSys(const std::string& name, const char* what) {
  std::ifstream f("/sys/class/net/" + name + "/" + what);
  std::string line;
  std::getline(f, line);
  return line;
}

// Maps the kernel's ARPHRD number to the Windows interface type. Empty text parses as 0 and falls
// to the default.
DWORD IfTypeOf(const std::string& arphrd) {
  int t = std::atoi(arphrd.c_str());
  switch (t) {
    case 1: return IF_TYPE_ETHERNET_CSMACD;  // ARPHRD_ETHER
    case 772: return IF_TYPE_SOFTWARE_LOOPBACK;
    case 768: case 769: case 776: case 778: case 823: return IF_TYPE_TUNNEL;  // IPIP, IP6IP6, SIT, GRE, IP6GRE
    default: return IF_TYPE_OTHER;
  }
}

// Takes a fresh snapshot on each call, sorted by index. If if_nameindex fails the list is empty,
// which callers cannot tell from a machine without interfaces.
std::vector<Interface> Interfaces() {
  std::vector<Interface> out;
  struct if_nameindex* list = if_nameindex();
  if (!list) return out;
  // The array has no count; an entry with index 0 ends it.
  for (struct if_nameindex* i = list; i->if_index != 0; ++i) {
    Interface it;
    it.index = i->if_index;
    it.name = i->if_name;
    it.type = IfTypeOf(ReadSys(it.name, "type"));
    it.mtu = static_cast<DWORD>(std::strtoul(ReadSys(it.name, "mtu").c_str(), nullptr, 10));
    std::string mac = ReadSys(it.name, "address");
    unsigned b[8];
    // Returns how many bytes were parsed, or a negative EOF for empty text, in which case the loop
    // below does not run. Six pairs give n = 6.
    int n = std::sscanf(mac.c_str(), "%x:%x:%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]);
    for (int k = 0; k < n && k < MAXLEN_PHYSADDR; ++k) it.mac.push_back(static_cast<BYTE>(b[k]));
    // The kernel reports an all-zero hardware address for loopback; clearing it makes the address
    // length 0 in the tables.
    if (it.type == IF_TYPE_SOFTWARE_LOOPBACK) it.mac.clear();
    std::string state = ReadSys(it.name, "operstate");
    // Drivers that do not track link state, loopback among them, report "unknown", so that counts
    // as up.
    it.up = state == "up" || state == "unknown";
    out.push_back(it);
  }
  if_freenameindex(list);
  // GetIfTable relies on this order and does not sort again.
  std::sort(out.begin(), out.end(), [](const Interface& a, const Interface& b) { return a.index < b.index; });
  return out;
}

// Collects the IPv4 and IPv6 addresses of all interfaces. A failing getifaddrs gives an empty
// list.
std::vector<Address> Addresses() {
  std::vector<Address> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // getifaddrs also yields entries without an address and link-layer (AF_PACKET) ones; the copy
    // below only knows the two IP sizes.
    if (!a->ifa_addr || (a->ifa_addr->sa_family != AF_INET && a->ifa_addr->sa_family != AF_INET6)) continue;
    Address r;
    r.index = if_nametoindex(a->ifa_name);
    r.family = a->ifa_addr->sa_family;
    // Only the family's own struct is copied, since the source need not be as large as
    // sockaddr_storage.
    std::memcpy(&r.addr, a->ifa_addr, r.family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
    if (r.family == AF_INET && a->ifa_netmask)
      r.mask = reinterpret_cast<sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr;
    r.broadcast = (a->ifa_flags & IFF_BROADCAST) != 0;
    out.push_back(r);
  }
  freeifaddrs(list);
  return out;
}

// Prefix 24 gives 0xFFFFFFFF >> 24 = 0xFF, inverted 0xFFFFFF00, then put in network order.
// Prefixes 0 and 32 are handled apart: 0 must give an empty mask, and shifting a 32-bit value by
// 32 is undefined.
DWORD MaskOf(int prefix) { return prefix <= 0 ? 0 : htonl(prefix >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix)); }

// One rtnetlink request; calls each(message) for every answer until done.
template <class Each>
bool Netlink(nlmsghdr* request, Each each) {
  // Opened anew for each request, so no answers left from an earlier one can be read; SOCK_CLOEXEC
  // keeps the socket out of programs started by exec.
  int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return false;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  // The caller must have set nlmsg_len to the whole message, attributes included, because that is
  // the number of bytes sent.
  bool ok = sendto(fd, request, request->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) >= 0;
  bool done = !ok;
  std::vector<char> buf(32768);
  // A dump arrives over several datagrams, each holding several messages, so reading goes on until
  // a message sets done. The breaks in the inner loop leave only that loop; done is what ends this
  // one.
  while (!done) {
    ssize_t n = recv(fd, buf.data(), buf.size(), 0);
    if (n <= 0) {
      ok = false;
      break;
    }
    int left = static_cast<int>(n);
    // NLMSG_OK compares the header's unsigned length with the signed count.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
    for (auto* h = reinterpret_cast<nlmsghdr*>(buf.data()); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_type == NLMSG_DONE) {
        done = true;
        break;
      }
      // An error message with code 0 is an acknowledgement and counts as success; any other code
      // is the kernel's refusal.
      if (h->nlmsg_type == NLMSG_ERROR) {
        ok = reinterpret_cast<nlmsgerr*>(NLMSG_DATA(h))->error == 0;
        done = true;
        break;
      }
      // h points into buf, which the next recv overwrites, so the callback must copy what it wants
      // to keep.
      each(h);
      // Without the dump flag the kernel sends a single answer and no NLMSG_DONE; waiting for more
      // would block in recv.
      if (!(request->nlmsg_flags & NLM_F_DUMP)) done = true;
    }
#pragma GCC diagnostic pop
  }
  close(fd);
  return ok;
}

// The pointers refer into the netlink message being read and are valid only while its buffer is;
// null means the attribute was absent.
struct RouteAttrs {
  rtmsg* rt = nullptr;
  const void* dst = nullptr;
  const void* gateway = nullptr;
  const void* prefsrc = nullptr;
  int oif = 0;
  DWORD priority = 0;
  DWORD table = 0;
};

RouteAttrs ReadRoute(nlmsghdr* h) {
  RouteAttrs a;
  a.rt = static_cast<rtmsg*>(NLMSG_DATA(h));
  // The header field has only eight bits; an RTA_TABLE attribute, when present, replaces it with
  // the full 32-bit table number.
  a.table = a.rt->rtm_table;
  int len = static_cast<int>(RTM_PAYLOAD(h));
  for (rtattr* at = RTM_RTA(a.rt); RTA_OK(at, len); at = RTA_NEXT(at, len)) {
    switch (at->rta_type) {
      case RTA_DST: a.dst = RTA_DATA(at); break;
      case RTA_GATEWAY: a.gateway = RTA_DATA(at); break;
      case RTA_PREFSRC: a.prefsrc = RTA_DATA(at); break;
      // Numbers are copied with memcpy since attribute data is only guaranteed 4-byte alignment
      // and has no type of its own.
      case RTA_OIF: std::memcpy(&a.oif, RTA_DATA(at), sizeof(int)); break;
      case RTA_PRIORITY: std::memcpy(&a.priority, RTA_DATA(at), sizeof(DWORD)); break;
      case RTA_TABLE: std::memcpy(&a.table, RTA_DATA(at), sizeof(DWORD)); break;
      default: break;
    }
  }
  return a;
}

// Appends the IPv4 routes to out in the kernel's order. When it returns false, out may already
// hold the routes read before the failure.
bool Routes(std::vector<Route>& out) {
  struct {
    nlmsghdr h;
    rtmsg r;
  } req{};
  req.h.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
  req.h.nlmsg_type = RTM_GETROUTE;
  req.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  req.r.rtm_family = AF_INET;
  return Netlink(&req.h, [&](nlmsghdr* h) {
    if (h->nlmsg_type != RTM_NEWROUTE) return;
    RouteAttrs a = ReadRoute(h);
    // The dump covers all routing tables, so those used only by policy rules are dropped here.
    if (a.table != RT_TABLE_MAIN && a.table != RT_TABLE_LOCAL && a.table != RT_TABLE_DEFAULT) return;
    // Leaves out kinds that deliver nowhere or are not wanted here, such as blackhole, unreachable
    // and multicast routes.
    if (a.rt->rtm_type != RTN_UNICAST && a.rt->rtm_type != RTN_LOCAL && a.rt->rtm_type != RTN_BROADCAST) return;
    if (a.oif == 0) return;  // multipath and unreachable routes name no one interface
    Route r;
    // The kernel omits RTA_DST for a default route, so dest stays 0 and, with a prefix length of
    // 0, the mask is 0 too. GetAdaptersInfo finds its gateway by that pair.
    if (a.dst) std::memcpy(&r.dest, a.dst, 4);
    r.mask = MaskOf(a.rt->rtm_dst_len);
    if (a.gateway) std::memcpy(&r.gateway, a.gateway, 4);
    r.index = static_cast<DWORD>(a.oif);
    r.metric = a.priority;
    r.local = a.table == RT_TABLE_LOCAL;
    out.push_back(r);
  });
}

// The interface through which the kernel would send to addr, or 0.
DWORD KernelRouteInterface(const sockaddr_storage& addr) {
  struct {
    nlmsghdr h;
    rtmsg r;
    // Room behind the rtmsg for the one destination attribute, which takes 8 bytes for IPv4 and 20
    // for IPv6.
    char attrs[64];
  } req{};
  req.h.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
  req.h.nlmsg_type = RTM_GETROUTE;
  req.h.nlmsg_flags = NLM_F_REQUEST;
  req.r.rtm_family = addr.ss_family;
  const void* bytes;
  int n;
  if (addr.ss_family == AF_INET) {
    bytes = &reinterpret_cast<const sockaddr_in&>(addr).sin_addr;
    n = 4;
  } else {
    bytes = &reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr;
    n = 16;
  }
  // The full address length, 32 or 128 bits, asks for the route to this one host.
  req.r.rtm_dst_len = static_cast<unsigned char>(n * 8);
  // The attribute starts at the aligned end of the header and rtmsg: 16 + 12 = 28 bytes in. For
  // IPv4 it adds 8, so the final nlmsg_len is 36; for IPv6 it adds 20, giving 48.
  auto* at = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&req.h) + NLMSG_ALIGN(req.h.nlmsg_len));
  at->rta_type = RTA_DST;
  at->rta_len = static_cast<unsigned short>(RTA_LENGTH(n));
  std::memcpy(RTA_DATA(at), bytes, static_cast<size_t>(n));
  req.h.nlmsg_len = NLMSG_ALIGN(req.h.nlmsg_len) + RTA_ALIGN(at->rta_len);
  DWORD index = 0;
  if (addr.ss_family == AF_INET6) {
    int scope = static_cast<int>(reinterpret_cast<const sockaddr_in6&>(addr).sin6_scope_id);
    // Link-local addresses can exist on several interfaces at once, so the zone decides and the
    // kernel is not asked.
    if (scope) return static_cast<DWORD>(scope);  // a zone names its interface
  }
  // The result needs no check: on a failure or a refusal the callback does not run and index stays
  // 0, which means no route.
  Netlink(&req.h, [&](nlmsghdr* h) {
    if (h->nlmsg_type == RTM_NEWROUTE) index = static_cast<DWORD>(ReadRoute(h).oif);
  });
  return index;
}

std::string Ipv4Text(DWORD network_order) {
  char buf[INET_ADDRSTRLEN] = "0.0.0.0";
  in_addr a{};
  a.s_addr = network_order;
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

// The size check every table call makes: the table is written only when the
// caller's buffer holds it; otherwise the size it needs.
DWORD CheckSize(void* table, PULONG size, size_t need) {
  if (!size) return ERROR_INVALID_PARAMETER;
  if (!table || *size < need) {
    *size = static_cast<ULONG>(need);
    return ERROR_INSUFFICIENT_BUFFER;
  }
  return NO_ERROR;
}

// Rounds up to a multiple of 8, so 10 becomes 16 and 16 stays; it keeps structs that hold pointers
// aligned when they follow strings in one buffer.
size_t Align8(size_t n) { return (n + 7) & ~size_t(7); }

}  // namespace

// Reads the routes first, since their number decides the size, then checks the buffer and fills
// it. Nothing is written to the table unless all rows fit.
TARN_EXPORT DWORD WINAPI GetIpForwardTable(PMIB_IPFORWARDTABLE table, PULONG size, BOOL order) {
  std::vector<Route> routes;
  if (!Routes(routes)) return ERROR_NOT_SUPPORTED;
  if (routes.empty()) return ERROR_NO_DATA;
  if (order) {
    // Compared in host order, because on a little-endian machine the raw network-order value would
    // rank the last octet highest. Equal destinations go by mask, the shorter prefix first, and
    // full ties keep the kernel's order.
    std::stable_sort(routes.begin(), routes.end(), [](const Route& a, const Route& b) {
      if (ntohl(a.dest) != ntohl(b.dest)) return ntohl(a.dest) < ntohl(b.dest);
      return ntohl(a.mask) < ntohl(b.mask);
    });
  }
  // offsetof counts just the bytes ahead of the row array, so the need is that header plus exactly
  // one row per route.
  DWORD rc = CheckSize(table, size, offsetof(MIB_IPFORWARDTABLE, table) + routes.size() * sizeof(MIB_IPFORWARDROW));
  if (rc != NO_ERROR) return rc;
  table->dwNumEntries = static_cast<DWORD>(routes.size());
  for (size_t i = 0; i < routes.size(); ++i) {
    const Route& r = routes[i];
    MIB_IPFORWARDROW& row = table->table[i];
    std::memset(&row, 0, sizeof row);
    row.dwForwardDest = r.dest;
    row.dwForwardMask = r.mask;
    row.dwForwardNextHop = r.gateway;
    row.dwForwardIfIndex = r.index;
    row.dwForwardType = r.gateway ? MIB_IPROUTE_TYPE_INDIRECT : MIB_IPROUTE_TYPE_DIRECT;
    row.dwForwardProto = r.local ? MIB_IPPROTO_LOCAL : MIB_IPPROTO_NETMGMT;
    row.dwForwardMetric1 = r.metric;
    // All ones marks a metric as unused.
    row.dwForwardMetric2 = row.dwForwardMetric3 = row.dwForwardMetric4 = row.dwForwardMetric5 = 0xFFFFFFFFu;
  }
  return NO_ERROR;
}

// Counts loopback too, unlike GetAdaptersInfo, which leaves it out.
TARN_EXPORT DWORD WINAPI GetNumberOfInterfaces(PDWORD count) {
  if (!count) return ERROR_INVALID_PARAMETER;
  *count = static_cast<DWORD>(Interfaces().size());
  return NO_ERROR;
}

// The order flag is ignored because the rows come out sorted by index either way.
TARN_EXPORT DWORD WINAPI GetIfTable(PMIB_IFTABLE table, PULONG size, BOOL) {
  std::vector<Interface> ifs = Interfaces();  // already in index order
  DWORD rc = CheckSize(table, size, offsetof(MIB_IFTABLE, table) + ifs.size() * sizeof(MIB_IFROW));
  if (rc != NO_ERROR) return rc;
  table->dwNumEntries = static_cast<DWORD>(ifs.size());
  for (size_t i = 0; i < ifs.size(); ++i) {
    const Interface& it = ifs[i];
    MIB_IFROW& row = table->table[i];
    std::memset(&row, 0, sizeof row);
    // Stops one short of the array's end, so the zero left by memset ends the name even when it is
    // cut.
    for (size_t k = 0; k < it.name.size() && k + 1 < MAX_INTERFACE_NAME_LEN; ++k)
      row.wszName[k] = static_cast<WCHAR>(it.name[k]);
    row.dwIndex = it.index;
    row.dwType = it.type;
    row.dwMtu = it.mtu;
    row.dwPhysAddrLen = static_cast<DWORD>(it.mac.size());
    std::copy(it.mac.begin(), it.mac.end(), row.bPhysAddr);
    row.dwAdminStatus = it.up ? MIB_IF_ADMIN_STATUS_UP : MIB_IF_ADMIN_STATUS_DOWN;
    row.dwOperStatus = it.up ? MIB_IF_OPER_STATUS_OPERATIONAL : MIB_IF_OPER_STATUS_NON_OPERATIONAL;
    // Cut the same way, leaving a zero byte after the text; dwDescrLen does not count that byte.
    size_t n = std::min(it.name.size(), static_cast<size_t>(MAXLEN_IFDESCR - 1));
    std::memcpy(row.bDescr, it.name.data(), n);
    row.dwDescrLen = static_cast<DWORD>(n);
  }
  return NO_ERROR;
}

// Gives one row per IPv4 address, so an interface may have several rows or none. With no addresses
// it still succeeds, with a count of 0.
TARN_EXPORT DWORD WINAPI GetIpAddrTable(PMIB_IPADDRTABLE table, PULONG size, BOOL order) {
  std::vector<Address> all = Addresses(), v4;
  for (const auto& a : all)
    if (a.family == AF_INET) v4.push_back(a);
  auto addr_of = [](const Address& a) { return reinterpret_cast<const sockaddr_in&>(a.addr).sin_addr.s_addr; };
  if (order)
    std::stable_sort(v4.begin(), v4.end(),
                     [&](const Address& a, const Address& b) { return ntohl(addr_of(a)) < ntohl(addr_of(b)); });
  DWORD rc = CheckSize(table, size, offsetof(MIB_IPADDRTABLE, table) + v4.size() * sizeof(MIB_IPADDRROW));
  if (rc != NO_ERROR) return rc;
  table->dwNumEntries = static_cast<DWORD>(v4.size());
  for (size_t i = 0; i < v4.size(); ++i) {
    MIB_IPADDRROW& row = table->table[i];
    std::memset(&row, 0, sizeof row);
    row.dwAddr = addr_of(v4[i]);
    row.dwIndex = v4[i].index;
    row.dwMask = v4[i].mask;
    // A flag, not an address: 1 when the interface can broadcast.
    row.dwBCastAddr = v4[i].broadcast ? 1 : 0;
    row.dwReasmSize = 65535;
    row.wType = MIB_IPADDR_PRIMARY;
  }
  return NO_ERROR;
}

// Converts the Windows-layout address to the kernel's, then asks the kernel's routing for the
// interface. *index is written only on success.
TARN_EXPORT DWORD WINAPI GetBestInterfaceEx(ws::sockaddr* destination, PDWORD index) {
  if (!destination || !index) return ERROR_INVALID_PARAMETER;
  sockaddr_storage ss;
  socklen_t len = 0;
  int err = 0;
  // The caller passes no length, so it is taken from the family; the buffer must really hold a
  // struct of that family.
  int size = destination->sa_family == WS_AF_INET6 ? sizeof(ws::sockaddr_in6) : sizeof(ws::sockaddr_in);
  if (!tarnnet::AddressToPosix(destination, size, &ss, &len, &err)) return ERROR_INVALID_PARAMETER;
  DWORD found = KernelRouteInterface(ss);
  if (found == 0) return ERROR_NOT_FOUND;
  *index = found;
  return NO_ERROR;
}

// Works in two passes over one snapshot of interfaces and addresses: the first adds up the space,
// the second carves the structs and strings out of the caller's buffer. The pointers it stores
// lead into that same buffer, so a plain copy of it elsewhere still points to the old one.
TARN_EXPORT ULONG WINAPI GetAdaptersAddresses(ULONG family, ULONG flags, PVOID, PIP_ADAPTER_ADDRESSES addresses,
                                              PULONG size) {
  if (!size) return ERROR_INVALID_PARAMETER;
  int want = tarnnet::FamilyToPosix(static_cast<int>(family));
  if (want < 0) return ERROR_INVALID_PARAMETER;
  std::vector<Interface> ifs = Interfaces();
  std::vector<Address> addrs = Addresses();
  if (ifs.empty()) return ERROR_NO_DATA;
  // Used by both passes, so the addresses counted are exactly the addresses written. An adapter
  // with no listed address still gets an entry, with a null FirstUnicastAddress.
  auto listed = [&](const Address& a, const Interface& it) {
    return a.index == it.index && (want == AF_UNSPEC || a.family == want) && !(flags & GAA_FLAG_SKIP_UNICAST);
  };
  auto wide_size = [](const std::string& s) { return Align8((s.size() + 1) * sizeof(WCHAR)); };
  size_t need = 0;
  for (const auto& it : ifs) {
    // Must match every take() below, each rounded to 8. For a name of four letters the narrow copy
    // needs 5 bytes, so 8, and each wide copy 10, so 16. A new field stored in the buffer must be
    // added here as well, or the second pass runs past need.
    need += Align8(sizeof(IP_ADAPTER_ADDRESSES)) + Align8(it.name.size() + 1) + 2 * wide_size(it.name) +
            wide_size("");
    for (const auto& a : addrs)
      if (listed(a, it)) need += Align8(sizeof(IP_ADAPTER_UNICAST_ADDRESS)) + Align8(sizeof(ws::sockaddr_in6));
  }
  if (!addresses || *size < need) {
    *size = static_cast<ULONG>(need);
    return ERROR_BUFFER_OVERFLOW;
  }
  // The zeroes end the linked lists, terminate the wide strings and clear fields that are not set
  // below.
  std::memset(addresses, 0, need);
  char* p = reinterpret_cast<char*>(addresses);
  // Hands out the next block and advances by the rounded size, so each block begins as well
  // aligned as the buffer itself.
  auto take = [&](size_t n) {
    char* q = p;
    p += Align8(n);
    return q;
  };
  auto wide = [&](const std::string& s) {
    auto* w = reinterpret_cast<WCHAR*>(take((s.size() + 1) * sizeof(WCHAR)));
    for (size_t k = 0; k < s.size(); ++k) w[k] = static_cast<WCHAR>(s[k]);
    return w;
  };
  IP_ADAPTER_ADDRESSES* prev = nullptr;
  for (const auto& it : ifs) {
    auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(take(sizeof(IP_ADAPTER_ADDRESSES)));
    if (prev) prev->Next = a;
    prev = a;
    a->Length = sizeof(IP_ADAPTER_ADDRESSES);
    a->IfIndex = it.index;
    a->Ipv6IfIndex = it.index;
    a->AdapterName = take(it.name.size() + 1);
    std::memcpy(a->AdapterName, it.name.c_str(), it.name.size() + 1);
    a->DnsSuffix = wide("");
    a->Description = wide(it.name);
    a->FriendlyName = wide(it.name);  // present even when skipped: the name is all there is
    a->PhysicalAddressLength = static_cast<ULONG>(it.mac.size());
    std::copy(it.mac.begin(), it.mac.end(), a->PhysicalAddress);
    a->Mtu = it.mtu;
    a->IfType = it.type;
    a->OperStatus = it.up ? 1 : 2;
    IP_ADAPTER_UNICAST_ADDRESS* last = nullptr;
    for (const auto& ad : addrs) {
      if (!listed(ad, it)) continue;
      auto* u = reinterpret_cast<IP_ADAPTER_UNICAST_ADDRESS*>(take(sizeof(IP_ADAPTER_UNICAST_ADDRESS)));
      u->Length = sizeof(IP_ADAPTER_UNICAST_ADDRESS);
      // Takes room for the larger IPv6 struct whatever the family, as the first pass counted.
      auto* sa = reinterpret_cast<ws::sockaddr*>(take(sizeof(ws::sockaddr_in6)));
      int len = sizeof(ws::sockaddr_in6), err = 0;
      tarnnet::AddressFromPosix(reinterpret_cast<const sockaddr*>(&ad.addr),
                                ad.family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6), sa, &len, &err);
      u->Address.lpSockaddr = sa;
      u->Address.iSockaddrLength = len;
      u->ValidLifetime = u->PreferredLifetime = u->LeaseLifetime = 0xFFFFFFFFu;
      // Appends at the tail, which keeps the order in which Addresses() returned them.
      if (last)
        last->Next = u;
      else
        a->FirstUnicastAddress = u;
      last = u;
    }
  }
  *size = static_cast<ULONG>(need);
  return NO_ERROR;
}

// IPv4 adapters; like Windows, the loopback interface is not among them.
TARN_EXPORT DWORD WINAPI GetAdaptersInfo(PIP_ADAPTER_INFO info, PULONG size) {
  // The size pointer is required even when only the needed size is asked for.
  if (!size) return ERROR_INVALID_PARAMETER;
  std::vector<Interface> ifs;
  for (const auto& it : Interfaces())
    if (it.type != IF_TYPE_SOFTWARE_LOOPBACK) ifs.push_back(it);
  if (ifs.empty()) return ERROR_NO_DATA;
  std::vector<Address> addrs = Addresses();
  std::vector<Route> routes;
  // The result is not checked, since routes serve only to fill in gateways; without any, the
  // gateway text stays the zero address.
  Routes(routes);
  // Returns pointers into addrs, which must therefore not change while they are in use.
  auto v4_of = [&](const Interface& it) {
    std::vector<const Address*> out;
    for (const auto& a : addrs)
      if (a.index == it.index && a.family == AF_INET) out.push_back(&a);
    return out;
  };
  size_t need = 0;
  for (const auto& it : ifs) {
    size_t n = v4_of(it).size();
    // The first address sits in the adapter struct itself, so only the others need extra room:
    // three addresses add two IP_ADDR_STRINGs, one or none adds nothing. The test for n > 1 keeps
    // the unsigned n - 1 from wrapping at 0.
    need += sizeof(IP_ADAPTER_INFO) + (n > 1 ? n - 1 : 0) * sizeof(IP_ADDR_STRING);
  }
  if (!info || *size < need) {
    *size = static_cast<ULONG>(need);
    return ERROR_BUFFER_OVERFLOW;
  }
  std::memset(info, 0, need);
  // Blocks follow each other without rounding: both struct types hold pointers, so their sizes are
  // already multiples of the pointer alignment.
  auto* p = reinterpret_cast<char*>(info);
  IP_ADAPTER_INFO* prev = nullptr;
  // Writes address and mask as dotted text; both arguments are in network byte order.
  auto put = [](IP_ADDR_STRING& s, DWORD addr, DWORD mask) {
    std::snprintf(s.IpAddress.String, sizeof s.IpAddress.String, "%s", Ipv4Text(addr).c_str());
    std::snprintf(s.IpMask.String, sizeof s.IpMask.String, "%s", Ipv4Text(mask).c_str());
  };
  for (const auto& it : ifs) {
    auto* a = reinterpret_cast<IP_ADAPTER_INFO*>(p);
    p += sizeof(IP_ADAPTER_INFO);
    if (prev) prev->Next = a;
    prev = a;
    a->ComboIndex = it.index;
    std::snprintf(a->AdapterName, sizeof a->AdapterName, "%s", it.name.c_str());
    std::snprintf(a->Description, sizeof a->Description, "%s", it.name.c_str());
    a->AddressLength = static_cast<UINT>(it.mac.size());
    std::copy(it.mac.begin(), it.mac.end(), a->Address);
    a->Index = it.index;
    a->Type = it.type;
    auto v4 = v4_of(it);
    // Filled in beforehand, so an adapter without an IPv4 address shows zero addresses and not
    // blank text; the first real address overwrites it.
    put(a->IpAddressList, 0, 0);
    IP_ADDR_STRING* last = nullptr;
    for (const Address* ad : v4) {
      // The first round uses the embedded entry and leaves p alone; later rounds take the next
      // free block and link it to the one before.
      IP_ADDR_STRING* s = last ? reinterpret_cast<IP_ADDR_STRING*>(p) : &a->IpAddressList;
      if (last) {
        p += sizeof(IP_ADDR_STRING);
        last->Next = s;
      }
      put(*s, reinterpret_cast<const sockaddr_in&>(ad->addr).sin_addr.s_addr, ad->mask);
      last = s;
    }
    put(a->GatewayList, 0, 0);
    // Takes the first default route through this interface that has a gateway, in the kernel's
    // order, and stops, so at most one gateway is reported.
    for (const auto& r : routes)
      if (r.index == it.index && r.dest == 0 && r.mask == 0 && r.gateway) {
        put(a->GatewayList, r.gateway, 0xFFFFFFFFu);
        break;
      }
    put(a->DhcpServer, 0, 0);
    put(a->PrimaryWinsServer, 0, 0);
    put(a->SecondaryWinsServer, 0, 0);
  }
  *size = static_cast<ULONG>(need);
  return NO_ERROR;
}
