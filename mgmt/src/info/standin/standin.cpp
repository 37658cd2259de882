// Stand-ins for the session's helpers until they land on main.
#include <tarnmgmt/qrt_port.h>
#include <tarnmgmt/qrt_trace.h>
#include <tarnsnmp/pmc_log.h>

#include <cstdlib>

// Picks the port SNMP requests go to, which the environment can override for UDP, and discards
// trace calls.
void qrt_trace(const char*, long) {}

USHORT qrt_snmp_port(IPmcNetworkAddress::EProtocol protocol) {
  const char* forced = std::getenv("TARN_SNMP_PORT");
  if (protocol == IPmcNetworkAddress::PROTOCOL_UDP || protocol == IPmcNetworkAddress::PROTOCOL_UDP6) {
    // An unset or empty variable leaves 161 in force.
    if (forced && *forced) return static_cast<USHORT>(std::atoi(forced));
    return 161;
  }
  return protocol == IPmcNetworkAddress::PROTOCOL_IPX ? 36879 : 0;
}
