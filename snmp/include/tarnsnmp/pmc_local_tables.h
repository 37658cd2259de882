// This machine's IPv4 route, interface and address tables, read from IP
// Helper ("iphlpapi.dll") or, when that cannot be bound, from the MIB-II
// extension agent ("inetmib1.dll"), for one purpose: the local address
// through which a destination is reached.
#pragma once

#include <tarnplat/wintypes.h>
#include <tarnsnmp/pmc_network_address.h>

// The local IPv4 address through which the destination is reached, as a new
// address with the destination's protocol and port: 0; -1 no route; -2 an
// invalid argument or no address on the route's interface; -3 no memory;
// -5 not UDP over IPv4; -8 no table source; -10 a table could not be read.
LONG pmc_find_source_address(const IPmcNetworkAddress* destination, IPmcNetworkAddress** out);
