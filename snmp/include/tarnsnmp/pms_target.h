// Targets (where and how a PDU is sent) and packets (a PDU with its target).
#pragma once

#include <tarnsnmp/pmc_network_address.h>
#include <tarnsnmp/pmc_ptr_list.h>
#include <tarnsnmp/pms_pdu.h>

// Describes where a PDU goes and pairs it with that destination, through abstract interfaces.
// Callers work with the general target interface and, for settings that belong to one kind, obtain
// a second interface of the same target with pms_community_of or pms_usm_of. A packet holds one
// target and one PDU, and that is the form the packet list carries.
class IPmsMessageVisitor;

enum PmsTargetKind : int { PMS_TARGET_COMMUNITY = 0, PMS_TARGET_USM = 1 };

// The first two values equal the version number in an SNMP message, but SNMPv3 is 3 on the wire
// and 2 here, so an encoder has to map this value rather than write it.
enum PmsSnmpVersion : int { PMS_SNMP_V1 = 0, PMS_SNMP_V2C = 1, PMS_SNMP_V3 = 2 };

// query_interface identifiers of a target.
enum : int {
  PMS_TID_TARGET = 0,
  PMS_TID_TARGET_IMPL = 1,
  PMS_TID_COMMUNITY = 2,
  PMS_TID_COMMUNITY_ALT = 3,
  PMS_TID_USM = 4,
  PMS_TID_USM_ALT = 5,
};

// Counted in octets; a buffer that holds the name as a C string needs one more for the terminator.
constexpr ULONG PMS_USM_USER_MAX = 32;

class IPmsSnmpTarget {
 public:
  virtual LONG accept(IPmsMessageVisitor* visitor) = 0;
  virtual void destroy() = 0;
  virtual void clear() = 0;
  virtual IPmsSnmpTarget* clone(LONG* err) = 0;
  virtual LONG copy_from(const IPmsSnmpTarget* other) = 0;
  virtual bool equals(const IPmsSnmpTarget* other) = 0;
  virtual int get_kind() const = 0;
  // The result comes back as void*, so the compiler checks nothing: the caller must read it as
  // exactly the interface the identifier stands for.
  virtual void query_interface(int id, void** out) = 0;
  virtual void set_version(int version) = 0;
  virtual void set_timeout(int milliseconds) = 0;
  virtual void set_retries(int retries) = 0;
  virtual void set_max_size(ULONG bytes) = 0;
  virtual void set_local_port(USHORT port) = 0;
  virtual int get_version() const = 0;
  virtual int get_timeout() const = 0;
  virtual int get_retries() const = 0;
  virtual ULONG get_max_size() const = 0;
  virtual USHORT get_local_port() const = 0;
  virtual LONG set_address(IPmcNetworkAddress* address) = 0;
  virtual IPmcNetworkAddress* get_address() const = 0;

 protected:
  ~IPmsSnmpTarget() = default;
};

// Has no inheritance link to IPmsSnmpTarget, so a static_cast between the two does not compile;
// pms_community_of() is the way across, and its null result has to be handled.
class IPmsCommunityTarget {
 public:
  virtual LONG set_community(const char* text) = 0;
  virtual const char* get_community() const = 0;
  virtual void destroy() = 0;

 protected:
  ~IPmsCommunityTarget() = default;
};

class IPmsUsmTarget {
 public:
  virtual const char* get_user() const = 0;
  virtual int get_security_level() const = 0;
  virtual int get_auth_protocol() const = 0;
  virtual int get_priv_protocol() const = 0;
  virtual const char* get_auth_pass_phrase() const = 0;
  virtual const char* get_priv_pass_phrase() const = 0;
  virtual const char* get_context_name() const = 0;
  virtual IPmcString* get_engine_id() const = 0;
  virtual LONG set_user(const char* user) = 0;
  virtual LONG set_security_level(int level) = 0;
  virtual LONG set_auth_protocol(int protocol) = 0;
  virtual LONG set_priv_protocol(int protocol) = 0;
  virtual LONG set_auth_pass_phrase(const char* text) = 0;
  virtual LONG set_priv_pass_phrase(const char* text) = 0;
  virtual LONG set_context_name(const char* text) = 0;
  // Takes a length because an engine id is binary and may contain zero bytes, where a C string
  // would end early.
  virtual LONG set_engine_id(const unsigned char* bytes, ULONG length) = 0;
  virtual void destroy() = 0;

 protected:
  ~IPmsUsmTarget() = default;
};

class IPmsSnmpPacket {
 public:
  virtual void destroy() = 0;
  virtual IPmsSnmpPacket* clone(LONG* err) = 0;
  virtual bool equals(const IPmsSnmpPacket* other) = 0;
  virtual void set_target(IPmsSnmpTarget* target) = 0;
  virtual void set_pdu(IPmsPdu* pdu) = 0;
  virtual IPmsSnmpTarget* take_target() = 0;
  virtual IPmsPdu* take_pdu() = 0;
  virtual IPmsSnmpTarget* get_target() const = 0;
  virtual IPmsPdu* get_pdu() const = 0;
  virtual ~IPmsSnmpPacket() = default;
};

using IPmsSnmpPacketList = IPmcPtrList<IPmsSnmpPacket>;

IPmsSnmpTarget* pms_create_community_target(LONG* err);
IPmsSnmpTarget* pms_create_usm_target(LONG* err);
IPmsSnmpTarget* pms_create_target(int kind, LONG* err);
IPmsSnmpPacket* pms_create_packet(LONG* err);
IPmsSnmpPacketList* pms_create_packet_list(LONG* err);

// The kind interfaces of a target, or null for a target of the other kind.
IPmsCommunityTarget* pms_community_of(IPmsSnmpTarget* target);
IPmsUsmTarget* pms_usm_of(IPmsSnmpTarget* target);
