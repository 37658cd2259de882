// IPmcGetData: the request object through which every caller outside the
// library reads and writes SNMP objects. One object holds one destination and
// one request PDU; init builds them, add_oid_string fills the PDU, and each
// get_data or set_data sends it (a walk repeatedly) and reads the reply out of
// the same PDU, popping what it reads. The order of the operations is part of
// the calling contract with the library's callers.
#pragma once

#include <tarnsnmp/pmc_network_address.h>
#include <tarnsnmp/pmc_ptr_list.h>
#include <tarnsnmp/pms_pdu.h>

class IPmcGetData {
 public:
  virtual void destroy() = 0;
  // Copies the community used at the next init; the bytes copied (length and
  // terminator), or -2 for null or a text over 255 characters.
  virtual LONG set_community(const char* text) = 0;
  // Builds the address, the target (USM for version 2, else a community
  // target sending SNMPv1) and an empty PDU; a second init releases the first
  // one's. User, security and context arguments serve version 2 only.
  virtual LONG init(const char* address, IPmcNetworkAddress::EProtocol protocol, USHORT port, int version,
                    const char* user, int security_level, int auth_protocol, int priv_protocol,
                    const char* auth_pass_phrase, const char* priv_pass_phrase, const char* context_name,
                    int timeout_ms, int retries, ULONG max_size) = 0;
  virtual LONG add_oid_string(const char* oid, bool instance0) = 0;
  virtual LONG add_oid_string(const char* oid, const char* instance, LONG value) = 0;
  virtual LONG set_data() = 0;
  // Walk of the subtree by GETNEXT: one reply PDU per row into out. Bounded
  // (tarnsnmp/pmc_walk.h): -261 when the row limit is reached with the table
  // going on (out holds the rows up to the limit), -262 when the deadline
  // passes (no exchange waits past it), -260 when the agent answers a name
  // within the subtree that is not after the one asked for.
  virtual LONG get_data(IPmcPtrList<IPmsPdu>* out, const char* root) = 0;
  // GET; the first value as text (at most 255 characters and the terminator).
  virtual LONG get_data(char* text) = 0;
  virtual LONG get_data(LONG* values, int count) = 0;
  virtual LONG get_data(LONG* value) = 0;
  virtual LONG get_address_protocol(const char* text, int* protocol) = 0;
  virtual ~IPmcGetData() = default;
  // This object's walk bounds in place of the machine's (0 keeps the
  // machine's): a caller that must return promptly gives a short deadline.
  // After the destructor, so that the operations before keep their places.
  virtual LONG set_walk_bounds(ULONG max_rows, ULONG deadline_ms) = 0;
};

// Exported under its plain name; hands out a pointer to the C++ interface.
extern "C" __attribute__((visibility("default"))) IPmcGetData* pmc_create_get_data(LONG* err);

// Largest message sizes: what init makes of a max size of 0 or above them.
constexpr ULONG PMC_MAX_SIZE_UDP = 1400;
constexpr ULONG PMC_MAX_SIZE_IPX = 546;
