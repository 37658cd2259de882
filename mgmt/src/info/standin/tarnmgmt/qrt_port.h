// Stand-in for the library's SNMP port choice until it lands on main.
#pragma once

#include <tarnplat/wintypes.h>
#include <tarnsnmp/pmc_network_address.h>

USHORT qrt_snmp_port(IPmcNetworkAddress::EProtocol protocol);
