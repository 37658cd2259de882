// The destination, targets and request PDU of one request object, built from
// the arguments of IPmcGetData::init. The request object of this library and
// the printer-management library's find-device object share it, so both
// accept the same arguments with the same bounds.
#pragma once

#include <tarnsnmp/pmc_community.h>
#include <tarnsnmp/pmc_network_address.h>
#include <tarnsnmp/pms_pdu.h>
#include <tarnsnmp/pms_target.h>

class CPmcRequest {
 public:
  // Starts with the machine's read community setting.
  CPmcRequest();
  ~CPmcRequest();
  CPmcRequest(const CPmcRequest&) = delete;
  CPmcRequest& operator=(const CPmcRequest&) = delete;

  // Copies the community used at the next init; the bytes copied (length and
  // terminator), or -2 for null or a text over 255 characters.
  LONG set_community(const char* text);
  // Builds the address, the target (USM for version 2, else a community
  // target sending SNMPv1) and an empty PDU; a second init releases the
  // first one's.
  LONG init(const char* address, IPmcNetworkAddress::EProtocol protocol, USHORT port, int version, const char* user,
            int security_level, int auth_protocol, int priv_protocol, const char* auth_pass_phrase,
            const char* priv_pass_phrase, const char* context_name, int timeout_ms, int retries, ULONG max_size);
  // Adds a var-bind with a NULL value, the instance "0" appended when asked.
  LONG add_oid_string(const char* oid, bool instance0);

  IPmsPdu* pdu() const { return pdu_; }
  // The target init made: USM for version 2, else the community target.
  IPmsSnmpTarget* target() const { return version_ == PMS_SNMP_V3 ? usm_ : community_target_; }

 private:
  void release_all();

  IPmsPdu* pdu_ = nullptr;
  IPmsSnmpTarget* community_target_ = nullptr;
  IPmsSnmpTarget* usm_ = nullptr;
  IPmcNetworkAddress* address_ = nullptr;
  char community_[PMC_COMMUNITY_MAX + 1] = {};
  LONG community_error_ = 0;
  int version_ = -1;
};

// The protocol of an address text, as the process's name resolver sees it.
LONG pmc_address_protocol(const char* text, int* protocol);
