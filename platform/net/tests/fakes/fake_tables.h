// Tables that a test sets in the test-only "iphlpapi" and "inetmib1"
// modules, which then serve them instead of this machine's. Addresses and
// masks in host byte order (the first dotted number most significant).
#pragma once

#include <tarnplat/wintypes.h>

#include <string>
#include <vector>

struct TarnFakeRoute {
  DWORD dest, mask, next_hop, type, if_index;
};

struct TarnFakeInterface {
  DWORD index, type;
  const char* descr;
};

struct TarnFakeAddress {
  DWORD if_index, addr, mask, bcast;
};

// Replaces the module's tables (copies them). Exported as TarnFake_SetTables.
typedef void(WINAPI* LPFN_TARNFAKE_SETTABLES)(const TarnFakeRoute* routes, ULONG route_count,
                                              const TarnFakeInterface* ifs, ULONG if_count,
                                              const TarnFakeAddress* addrs, ULONG addr_count);

// The MIB-II agent only: with on, its route table never ends (every GETNEXT
// within a route column answers the column's next instance, however far a
// walk goes). Exported as TarnFake_SetEndlessRoutes.
typedef void(WINAPI* LPFN_TARNFAKE_SETENDLESSROUTES)(BOOL on);

namespace tarnfake {

struct Interface {
  DWORD index, type;
  std::string descr;
};

// The module's copy of what the test set.
struct Tables {
  std::vector<TarnFakeRoute> routes;
  std::vector<Interface> ifs;
  std::vector<TarnFakeAddress> addrs;
};

Tables& Current();

}  // namespace tarnfake
