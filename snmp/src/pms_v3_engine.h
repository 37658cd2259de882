// SNMPv3 through the net-snmp engine: starting the engine, its process-wide
// lock, the request builder (our target and PDU to the engine's session and
// PDU), the reply reader (the engine's reply back into our PDU and target),
// the engine state a session keeps for its target, and the maps between the
// engine's numbers and ours.
//
// The engine keeps some state in process globals (its USM user list, the
// engine-time cache) and is started once per process. Each request runs in
// an engine session of its own through the single-session API (snmp_sess_*),
// and the globals are touched only under one process-wide lock, held for
// each step of engine work (open, send, read, time-out handling, close) and
// never while waiting for the network: a slow agent holds up only the
// sessions that talk to it. Before each step the session puts its own user
// (name, engine ID, localized keys) into the user list, so a user left by
// another session, with other keys, is never used in its place.
#pragma once

#include <tarnsnmp/pms_codec.h>
#include <tarnsnmp/pms_session.h>
#include <tarnsnmp/pms_target.h>
#include <tarnsnmp/pms_value_classes.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <memory>
#include <mutex>
#include <string>

// Codes of a USM target's security settings.
enum PmsSecurityLevel : int { PMS_SEC_NOAUTH_NOPRIV = 0, PMS_SEC_AUTH_NOPRIV = 1, PMS_SEC_AUTH_PRIV = 2 };
enum PmsAuthProtocol : int { PMS_AUTH_MD5 = 1, PMS_AUTH_SHA1 = 2 };
enum PmsPrivProtocol : int { PMS_PRIV_DES = 1, PMS_PRIV_AES128 = 2 };

// Session flag: the engine must not send its own engine-ID probe.
constexpr long PMS_V3_FLAG_DONT_PROBE = SNMP_FLAGS_DONT_PROBE;

namespace pms_v3 {

// Starts the engine once per process: no configuration, MIB or persistent
// file is read and the engine's own log goes to the "snmp" logger.
void engine_start();

// The lock every exchange with the engine runs under. The engine's state is
// the process's, and every module that carries a copy of this library (the
// SNMP library and the printer-management library) must take the same lock:
// it is a named platform mutex whose name holds the process id.
class EngineLock {
 public:
  void lock();
  void unlock();
};
EngineLock& engine_lock();

// The engine mutex's name, with the process id as its one argument.
inline constexpr char kEngineMutexFormat[] = "Local\\TarnSnmpV3Engine-%lu";


// Engine error number -> library code.
LONG map_engine_error(int engine_error);
// Status of a synchronous exchange (STAT_SUCCESS, STAT_ERROR, STAT_TIMEOUT)
// -> library code; the engine error is used for STAT_ERROR.
LONG map_exchange_status(int status, int engine_error);
// Reply error status -> library error status.
LONG map_error_status(long status);
// PDU type -> engine command; false for a type no caller sends.
bool command_of_pdu_type(int type, int* command);
// Engine command of a reply -> PDU type (-1 for an unknown command).
int pdu_type_of_command(int command);

// Logs an engine failure of `call` (Error): "%s(): ErrNo = %d, SnmpErrNo = %d, %s"
// or "%s(): unknown".
void log_failure(const char* call, int sys_errno, int engine_errno, const char* text);

// The builder and the reader visit targets (and values) only: every other
// message part is no business of theirs.
class CPmsV3TargetVisitor : public IPmsMessageVisitor, public IPmsValueVisitor {
 public:
  void destroy() override { delete this; }
  LONG on_packet(IPmsSnmpPacket*) override { return PMC_E_NOTSUPPORTED; }
  LONG on_pdu(IPmsPdu*) override { return PMC_E_NOTSUPPORTED; }
  LONG on_varbind_list(IPmsVarBindList*) override { return PMC_E_NOTSUPPORTED; }
  LONG on_varbind(IPmsVarBind*) override { return PMC_E_NOTSUPPORTED; }
  LONG on_pdu_fields(IPmsPdu*) override { return PMC_E_NOTSUPPORTED; }
  LONG on_v1_trap(IPmsPdu*) override { return PMC_E_NOTSUPPORTED; }
  LONG on_v2_trap(IPmsPdu*) override { return PMC_E_NOTSUPPORTED; }
  LONG visit_udp_address(CPmsUdpAddressValue*) override { return PMC_E_NOTSUPPORTED; }
  LONG visit_ipx_address(CPmsIpxAddressValue*) override { return PMC_E_NOTSUPPORTED; }
};

// One request: the engine session opened for a USM target and the engine PDU
// built from ours. The session is closed and an unsent PDU freed on
// destruction.
class CPmsV3RequestBuilder final : public CPmsV3TargetVisitor {
 public:
  explicit CPmsV3RequestBuilder(bool probe = false) : probe_(probe) {}
  ~CPmsV3RequestBuilder() override;
  CPmsV3RequestBuilder(const CPmsV3RequestBuilder&) = delete;
  CPmsV3RequestBuilder& operator=(const CPmsV3RequestBuilder&) = delete;

  // Fills the session settings from the target (accept: a community target
  // gives -5) without opening anything.
  LONG prepare(IPmsSnmpTarget* target);
  // Opens the engine session with the prepared settings.
  LONG open(long extra_flags = 0);
  // Closes the engine session and frees an unsent PDU (under the engine lock).
  void close();
  // The engine ID the session is opened for (a discovered one).
  void set_engine_id(const std::string& id);
  const std::string& engine_id() const { return engine_id_; }
  // Builds the engine PDU from ours (the probe when the builder is one).
  LONG build(IPmsPdu* pdu);

  const netsnmp_session& settings() const { return settings_; }
  void* handle() const { return handle_; }
  netsnmp_pdu* pdu() const { return pdu_; }
  // Hands the built PDU over (the engine consumes it on sending).
  netsnmp_pdu* take_pdu();

  LONG on_community_target(IPmsSnmpTarget* target) override;
  LONG on_usm_target(IPmsSnmpTarget* target) override;

  // IPmsValueVisitor: adds one typed engine var-bind for the current name.
  LONG visit_oid(CPmsOidValue* value) override;
  LONG visit_octet_string(CPmsOctetStringValue* value) override;
  LONG visit_integer(CPmsIntegerValue* value) override;
  LONG visit_null(CPmsNullValue* value) override;
  LONG visit_counter32(CPmsCounter32Value* value) override;
  LONG visit_gauge32(CPmsGauge32Value* value) override;
  LONG visit_timeticks(CPmsTimeTicksValue* value) override;
  LONG visit_counter64(CPmsCounter64Value* value) override;
  LONG visit_ip_address(CPmsIpAddressValue* value) override;
  LONG visit_ipv6_address(CPmsIpv6AddressValue*) override { return PMC_E_NOTSUPPORTED; }
  LONG visit_exception(CPmsExceptionValue*) override { return PMC_E_NOTSUPPORTED; }

 private:
  LONG set_keys(IPmsUsmTarget* usm);
  LONG add_variable(u_char type, const void* data, size_t size);

  bool probe_;
  bool prepared_ = false;
  netsnmp_session settings_{};
  void* handle_ = nullptr;
  netsnmp_pdu* pdu_ = nullptr;
  std::string user_;
  std::string context_;
  std::string peer_;
  std::string engine_id_;
  oid auth_proto_[USM_AUTH_PROTO_MD5_LEN] = {};
  oid priv_proto_[USM_PRIV_PROTO_DES_LEN] = {};
  oid name_[MAX_OID_LEN] = {};
  size_t name_length_ = 0;
};

// One reply: the engine's reply PDU (freed on destruction) read into our PDU
// and the USM target it came through.
class CPmsV3ReplyReader final : public CPmsV3TargetVisitor {
 public:
  explicit CPmsV3ReplyReader(netsnmp_pdu* reply) : reply_(reply) {}
  ~CPmsV3ReplyReader() override;
  CPmsV3ReplyReader(const CPmsV3ReplyReader&) = delete;
  CPmsV3ReplyReader& operator=(const CPmsV3ReplyReader&) = delete;

  // The target takes the reply's security data and sender; the PDU its type,
  // ids, status and var-binds.
  LONG read(IPmsPdu* pdu, IPmsSnmpTarget* target);

  LONG on_community_target(IPmsSnmpTarget* target) override;
  LONG on_usm_target(IPmsSnmpTarget* target) override;
  LONG on_pdu(IPmsPdu* pdu) override;

  LONG visit_oid(CPmsOidValue* value) override;
  LONG visit_octet_string(CPmsOctetStringValue* value) override;
  LONG visit_integer(CPmsIntegerValue* value) override;
  LONG visit_null(CPmsNullValue*) override { return PMC_OK; }
  LONG visit_counter32(CPmsCounter32Value* value) override;
  LONG visit_gauge32(CPmsGauge32Value* value) override;
  LONG visit_timeticks(CPmsTimeTicksValue* value) override;
  LONG visit_counter64(CPmsCounter64Value* value) override;
  LONG visit_ip_address(CPmsIpAddressValue* value) override;
  LONG visit_ipv6_address(CPmsIpv6AddressValue* value) override;
  LONG visit_exception(CPmsExceptionValue*) override { return PMC_OK; }

 private:
  LONG read_variable(IPmsVarBindList* list, ULONG index);

  netsnmp_pdu* reply_;
  netsnmp_variable_list* var_ = nullptr;
};

// The sender of a received engine PDU as host text, protocol and port; false
// when the PDU carries no UDP or UDP/IPv6 sender.
bool sender_of(const netsnmp_pdu* pdu, std::string* host, IPmcNetworkAddress::EProtocol* protocol,
               USHORT* port);

// Gives the target a copy of its address with the host, protocol and port
// replaced (no name resolution).
LONG readdress(IPmsSnmpTarget* target, const char* host, IPmcNetworkAddress::EProtocol protocol, USHORT port);

}  // namespace pms_v3

// The engine state a session keeps for one target: the engine session
// opened for it, the engine ID (discovered once, unless the target names
// one), and the user's keys, derived once from the pass phrases (Ku) and
// localized for that engine. Kept while the target stays the same
// (destination, user, levels, protocols, pass phrases, context); closed and
// its keys wiped when the session ends or the target changes.
class CPmsV3Peer {
 public:
  CPmsV3Peer() = default;
  ~CPmsV3Peer();
  CPmsV3Peer(const CPmsV3Peer&) = delete;
  CPmsV3Peer& operator=(const CPmsV3Peer&) = delete;

  // Derives the keys, discovers the engine when the target names none and
  // opens the engine session (no engine probe of its own).
  LONG open(IPmsSnmpTarget* target);
  // Whether this state serves the target as it is now.
  bool serves(IPmsSnmpTarget* target) const;
  // One request; the PDU and the target receive the reply.
  LONG exchange(IPmsPdu* pdu, IPmsSnmpTarget* target);
  // Puts this session's user into the engine's user list unless it is there
  // with these keys (engine lock held).
  void install_user();

 private:
  void forget_user();

  pms_v3::CPmsV3RequestBuilder builder_;
  std::string signature_;
  std::string auth_key_;  // localized
  std::string priv_key_;  // localized
};

// The SNMPv3 session behind the dispatcher: keeps the engine state of the
// target it last served, so a walk discovers the engine and derives its keys
// once.
class v3RequestSession final : public IPmsSnmpSession {
 public:
  void destroy() override { delete this; }
  LONG send_sync(IPmsPdu* pdu, IPmsSnmpTarget* target) override;
  LONG send_sync(IPmsSnmpPacket* packet) override;
  LONG send_broad_cast_sync(IPmsSnmpPacket* packet, IPmsSnmpPacketList** out) override;
  LONG send_broad_cast_sync(IPmsPdu* pdu, IPmsSnmpTarget* target, IPmsSnmpPacketList** out) override;
  virtual ~v3RequestSession();

  // Engine-ID discovery: one USM target (address and engine ID) per engine
  // that answered the probe sent to the target's destination.
  static LONG get_engine_id_broad_cast(IPmsSnmpTarget* target, IPmcPtrList<IPmsSnmpTarget>* engines);

 private:
  LONG send_sync_internal(IPmsPdu* pdu, IPmsSnmpTarget* target);

  CPmsV3Peer* peer_ = nullptr;
};
