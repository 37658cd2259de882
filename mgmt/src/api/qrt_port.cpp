/*
 * Gives the SNMP port for a protocol, 0 for one without a port, with a test switch able to replace
 * the default.
 */
#include <tarnmgmt/qrt_port.h>

#include <cstdlib>
#include "tarnplat/test_switch.h"

USHORT qrt_snmp_port(IPmcNetworkAddress::EProtocol protocol) {
  USHORT port = 0;
  switch (protocol) {
    case IPmcNetworkAddress::PROTOCOL_UDP:
    case IPmcNetworkAddress::PROTOCOL_UDP6: port = QRT_SNMP_PORT_UDP; break;
    case IPmcNetworkAddress::PROTOCOL_IPX: port = QRT_SNMP_PORT_IPX; break;
    default: return 0;
  }
  if (const char* text = tarn_TestSwitch(QRT_SNMP_PORT_VARIABLE); text && *text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // "1161" replaces the port; "1161x", "0" and "65536" keep the default.
    if (*end == '\0' && value > 0 && value <= 0xFFFF) port = static_cast<USHORT>(value);
  }
  return port;
}
