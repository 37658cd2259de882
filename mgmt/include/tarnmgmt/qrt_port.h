// The SNMP port of a printer by transport. A test may name another port for
// UDP (over IPv4 and IPv6) in the environment variable TARN_SNMP_PORT, so
// that its agents need not own the well-known port.
#pragma once

#include <tarnplat/wintypes.h>
#include <tarnsnmp/pmc_network_address.h>

inline constexpr char QRT_SNMP_PORT_VARIABLE[] = "TARN_SNMP_PORT";
constexpr USHORT QRT_SNMP_PORT_UDP = 161;
constexpr USHORT QRT_SNMP_PORT_IPX = 36879;

// The port for the protocol: TARN_SNMP_PORT (1..65535) when set, else 161
// for UDP over IPv4 and IPv6 and 36879 for IPX; 0 for any other protocol.
USHORT qrt_snmp_port(IPmcNetworkAddress::EProtocol protocol);
