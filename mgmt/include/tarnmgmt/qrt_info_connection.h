// QRTConnection: where and how the option object and the printer information
// object reach their printer. Both keep their own copy of every SNMPv3 text
// (not pointers into the session's parameter object), so they stay valid
// whatever happens to that object later.
#pragma once

#include <tarnmgmt/qrt_usm.h>
#include <tarnplat/wintypes.h>
#include <tarnsnmp/pmc_community.h>
#include <tarnsnmp/pmc_network_address.h>

#include <cstddef>

class IQRTPluginUSM;
class IPmcGetData;

// Field sizes, terminator included.
constexpr std::size_t QRT_ADDRESS_SIZE = 64;
constexpr std::size_t QRT_COMMUNITY_SIZE = PMC_COMMUNITY_MAX + 1;

struct QRTConnection {
  IPmcNetworkAddress::EProtocol protocol = IPmcNetworkAddress::PROTOCOL_NONE;
  char address[QRT_ADDRESS_SIZE] = {};
  USHORT port = 0;
  ULONG timeout = 0;  // milliseconds
  ULONG retries = 0;
  ULONG max_size = 0;
  LONG version = -1;
  char user[QRT_USM_TEXT_SIZE] = {};
  LONG security_level = 0;
  LONG auth_protocol = 0;
  LONG priv_protocol = 0;
  char auth_pass_phrase[QRT_USM_TEXT_SIZE] = {};
  char priv_pass_phrase[QRT_USM_TEXT_SIZE] = {};
  char context_name[QRT_USM_CONTEXT_SIZE] = {};
  char community[QRT_COMMUNITY_SIZE] = {};  // read community
  bool community_set = false;

  // Stores address, protocol, port, timing and the SNMPv3 parameters; sends
  // nothing. -2 for a protocol without an SNMP port (address and protocol
  // stay stored).
  LONG init(IPmcNetworkAddress::EProtocol proto, const char* addr, IQRTPluginUSM* parameters, ULONG timeout_ms,
            ULONG retry_count, ULONG maximum_size);
  // Copies the read community (cut to its field) and marks it set.
  void set_community(const char* text);
  // A request object set up for this printer: created, given the read
  // community when one is set (or the community named here), and
  // initialised. Null with *err on failure (traced).
  IPmcGetData* open_request(LONG* err, const char* community_override = nullptr) const;
};

// Copies text into a field of the given size, cut to fit and always
// terminated; null copies as empty.
void qrt_copy_text(char* field, std::size_t size, const char* text);
template <std::size_t N>
void qrt_copy_text(char (&field)[N], const char* text) {
  qrt_copy_text(field, N, text);
}
