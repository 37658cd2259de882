// The net-snmp engine behind SNMPv3: start, lock, maps, request builder and
// reply reader.
#include "pms_v3_engine.h"

#include <tarnsnmp/pmc_log.h>

#include <tarnplat/windows.h>

#include <arpa/inet.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace pms_v3 {
namespace {

IPmcLogSession* snmp_log() { return pmc_snmp_log().get(); }

// Where the engine would look for configuration, MIBs and persistent state:
// a path that is no directory, so nothing is read or created.
constexpr char kNoDirectory[] = "/dev/null";

// The engine's own log lines go to the "snmp" logger.
int forward_engine_log(int, int, void* server_arg, void*) {
  // For logging callbacks net-snmp passes the message record as the server argument.
  const auto* m = static_cast<const snmp_log_message*>(server_arg);
  if (!m || !m->msg) return 0;
  LONG level = PMC_LOG_DEBUG;
  // Syslog priorities fall as severity rises: 0 to 3 become errors, 4 a warning, 5 and 6
  // information, and 7 stays debug.
  if (m->priority <= LOG_ERR)
    level = PMC_LOG_ERROR;
  else if (m->priority == LOG_WARNING)
    level = PMC_LOG_WARN;
  else if (m->priority <= LOG_INFO)
    level = PMC_LOG_INFO;
  // Engine lines end with a newline of their own.
  std::string line(m->msg);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // The line is passed as an argument, not as the format, so a percent sign in the engine's text
  // is printed as it is.
  snmp_log()->print(level, "net-snmp: %s", line.c_str());
  return 0;
}

// Both ends are inclusive and first must be the smaller number. Engine errors are negative, so the
// range from SNMPERR_TOO_LONG (-5) to SNMPERR_BAD_ADDRESS (-3) also takes in -4.
struct ErrorRange {
  int first;
  int last;
  LONG code;
};

// Engine errors by what they mean to a caller.
constexpr ErrorRange kErrorMap[] = {
    {SNMPERR_SUCCESS, SNMPERR_SUCCESS, PMC_OK},
    // protocol, parse, decryption, report and build errors
    {SNMPERR_PROTOCOL, SNMPERR_PROTOCOL, PMC_E_MALFORMED},
    {SNMPERR_USM_DECRYPTIONERROR, SNMPERR_USM_PARSEERROR, PMC_E_MALFORMED},
    {SNMPERR_UNKNOWN_REPORT, SNMPERR_UNKNOWN_REPORT, PMC_E_MALFORMED},
    {SNMPERR_SC_GENERAL_FAILURE, SNMPERR_SC_GENERAL_FAILURE, PMC_E_MALFORMED},
    {SNMPERR_INVALID_MSG, SNMPERR_INVALID_MSG, PMC_E_MALFORMED},
    {SNMPERR_ASN_PARSE_ERR, SNMPERR_ASN_PARSE_ERR, PMC_E_MALFORMED},
    {SNMPERR_BAD_PARSE, SNMPERR_BAD_PARSE, PMC_E_MALFORMED},
    {SNMPERR_BAD_ASN1_BUILD, SNMPERR_BAD_ASN1_BUILD, PMC_E_MALFORMED},
    {SNMPERR_MALLOC, SNMPERR_MALLOC, PMC_E_OUTOFMEMORY},
    // bad arguments, names, values, levels, versions, addresses
    {SNMPERR_VAR_TYPE, SNMPERR_BAD_NAME, PMC_E_INVALIDARG},
    {SNMPERR_USM_ENCRYPTIONERROR, SNMPERR_USM_ENCRYPTIONERROR, PMC_E_INVALIDARG},
    {SNMPERR_BAD_SEC_LEVEL, SNMPERR_BAD_SEC_NAME, PMC_E_INVALIDARG},
    {SNMPERR_UNKNOWN_PDU, SNMPERR_UNKNOWN_PDU, PMC_E_INVALIDARG},
    {SNMPERR_NOAUTH_DESPRIV, SNMPERR_NOAUTH_DESPRIV, PMC_E_INVALIDARG},
    {SNMPERR_BAD_CONTEXT, SNMPERR_BAD_CONTEXT, PMC_E_INVALIDARG},
    {SNMPERR_BAD_VERSION, SNMPERR_BAD_VERSION, PMC_E_INVALIDARG},
    {SNMPERR_TOO_LONG, SNMPERR_BAD_ADDRESS, PMC_E_INVALIDARG},
    // authentication, unknown user or security model, level, time window, decryption
    {SNMPERR_USM_AUTHENTICATIONFAILURE, SNMPERR_USM_AUTHENTICATIONFAILURE, PMC_E_SECURITY},
    {SNMPERR_USM_UNSUPPORTEDSECURITYLEVEL, SNMPERR_USM_GENERICERROR, PMC_E_SECURITY},
    {SNMPERR_DECRYPTION_ERR, SNMPERR_UNKNOWN_USER_NAME, PMC_E_SECURITY},
    {SNMPERR_UNKNOWN_SEC_MODEL, SNMPERR_UNKNOWN_SEC_MODEL, PMC_E_SECURITY},
    {SNMPERR_UNKNOWN_ENG_ID, SNMPERR_UNKNOWN_ENG_ID, PMC_E_RECEIVE},
    {SNMPERR_BAD_RECVFROM, SNMPERR_BAD_RECVFROM, PMC_E_RECEIVE},
    {SNMPERR_TIMEOUT, SNMPERR_TIMEOUT, PMC_E_TIMEOUT},
    {SNMPERR_BAD_SENDTO, SNMPERR_BAD_SENDTO, PMC_E_SEND},
};

// Copies the arcs of one of the engine's protocol identifiers.
template <size_t N>
void copy_protocol(oid (&to)[N], const oid* from, size_t n) {
  // The shorter of source and destination decides, so a longer identifier is cut instead of
  // written past the array.
  std::copy(from, from + std::min(n, N), to);
}

// The engine outlives this library when another module of the process links
// it too: when the library is unloaded, the engine must not keep calling
// into it.
struct LogForwarding {
  // Set by engine_start only when the registration succeeded, so the destructor never removes a
  // callback that was not added.
  bool registered = false;
  ~LogForwarding() {
    // The final 1 makes the engine match the callback argument too, so the arguments must be the
    // ones used to register.
    if (registered) snmp_unregister_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, forward_engine_log, nullptr, 1);
  }
} g_log_forwarding;

}  // namespace

// Has to run before the engine is used. call_once lets concurrent first callers wait until the
// whole start is done, so nobody meets a half-configured engine.
void engine_start() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The engine hashes pass phrases and encrypts with OpenSSL, which would
    // tear itself down at the process's end from an exit handler of its own,
    // registered at its first use: after the exit work of a caller that
    // waits for a request still running (a question to a printer that does
    // not answer), and so run before that work. The request would then use
    // a torn-down library. Left alone, it stays usable to the end.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    // These switches have to be in place before init_snmp, which is the call that would read
    // configuration files and load saved state.
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR, kNoDirectory);
    netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_CONFIGURATION_DIR, kNoDirectory);
    netsnmp_set_mib_directory(kNoDirectory);
    // Registered ahead of the handler below and of init_snmp, so lines the engine logs while
    // starting are forwarded as well.
    g_log_forwarding.registered =
        snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, forward_engine_log, nullptr) ==
        SNMPERR_SUCCESS;
    // LOG_DEBUG is the least severe priority, so the engine passes on every line and the "snmp"
    // logger does the filtering.
    netsnmp_register_loghandler(NETSNMP_LOGHANDLER_CALLBACK, LOG_DEBUG);
    init_snmp("");
  });
}

namespace {

// This module's handle of the process's engine mutex, opened at its first
// use and never closed. A thread the process's end still waits for (a
// question to a printer that does not answer, left by its port) may take
// the lock after every static object has been destroyed, and the handle
// must be valid then; a plain HANDLE has no destructor to run at the end.
// A copy of the module unloaded leaves its one handle behind.
HANDLE engine_mutex() {
  // The language runs this initializer once even when several threads arrive together.
  static const HANDLE handle = [] {
    char name[64];
    // The process ID in the name keeps processes apart, while modules within one process that
    // build the same name get the same mutex; a static std::mutex would give each module its own.
    std::snprintf(name, sizeof name, kEngineMutexFormat, static_cast<unsigned long>(GetCurrentProcessId()));
    return CreateMutexA(nullptr, FALSE, name);
  }();
  return handle;
}

}  // namespace

void EngineLock::lock() {
  // An abandoned mutex (its owner thread ended) is owned by this wait all the same.
  const DWORD rc = WaitForSingleObject(engine_mutex(), INFINITE);
  // There is no way to report failure from here, and going on would let two threads into the
  // engine at once. This also catches a mutex that could not be created.
  if (rc != WAIT_OBJECT_0 && rc != WAIT_ABANDONED) std::abort();
}

// Must be called by the thread that took the lock, as a mutex belongs to its owner thread.
void EngineLock::unlock() { ReleaseMutex(engine_mutex()); }

// The object merely gives std::lock_guard something to call; the real state is the mutex behind
// engine_mutex(), so all users exclude one another.
EngineLock& engine_lock() {
  static EngineLock lock;
  return lock;
}

// Walks the table in order and takes the first range that holds the number; a number in no range
// becomes PMC_E_ENGINE.
LONG map_engine_error(int engine_error) {
  for (const ErrorRange& r : kErrorMap)
    if (engine_error >= r.first && engine_error <= r.last) return r.code;
  return PMC_E_ENGINE;
}

LONG map_exchange_status(int status, int engine_error) {
  if (status == STAT_SUCCESS) return PMC_OK;
  if (status == STAT_TIMEOUT) return PMC_E_TIMEOUT;
  LONG code = map_engine_error(engine_error);
  // A failed exchange must not look like success: STAT_ERROR with an engine error of 0 would map
  // to PMC_OK, so it becomes PMC_E_ENGINE.
  return code == PMC_OK ? PMC_E_ENGINE : code;
}

// Values from 0 to PMS_ERROR_STATUS_MAX pass unchanged; anything else an agent sends, -1 for
// example, becomes PMS_ERROR_STATUS_UNKNOWN.
LONG map_error_status(long status) {
  return status >= 0 && status <= PMS_ERROR_STATUS_MAX ? static_cast<LONG>(status) : PMS_ERROR_STATUS_UNKNOWN;
}

// Lists the types that can be sent, fewer than pdu_type_of_command can read. On false *command is
// left alone, and build() refuses the request.
bool command_of_pdu_type(int type, int* command) {
  switch (type) {
    case PMS_PDU_GET: *command = SNMP_MSG_GET; return true;
    case PMS_PDU_GETNEXT: *command = SNMP_MSG_GETNEXT; return true;
    case PMS_PDU_SET: *command = SNMP_MSG_SET; return true;
    case PMS_PDU_TRAP: *command = SNMP_MSG_TRAP2; return true;
    default: return false;
  }
}

// The reverse direction for replies; a command it does not know gives PMS_PDU_UNSET instead of an
// error.
int pdu_type_of_command(int command) {
  switch (command) {
    case SNMP_MSG_GET: return PMS_PDU_GET;
    case SNMP_MSG_GETNEXT: return PMS_PDU_GETNEXT;
    case SNMP_MSG_RESPONSE: return PMS_PDU_RESPONSE;
    case SNMP_MSG_SET: return PMS_PDU_SET;
    case SNMP_MSG_GETBULK: return PMS_PDU_GETBULK;
    case SNMP_MSG_INFORM: return PMS_PDU_INFORM;
    case SNMP_MSG_TRAP2: return PMS_PDU_TRAP;
    case SNMP_MSG_REPORT: return PMS_PDU_REPORT;
    default: return PMS_PDU_UNSET;
  }
}

void log_failure(const char* call, int sys_errno, int engine_errno, const char* text) {
  // The detailed line needs both numbers to be nonzero and a text. An engine error with errno 0 is
  // therefore logged as "unknown".
  if (sys_errno != 0 && engine_errno != 0 && text && *text)
    snmp_log()->print(PMC_LOG_ERROR, "%s(): ErrNo = %d, SnmpErrNo = %d, %s", call, sys_errno, engine_errno, text);
  else
    snmp_log()->print(PMC_LOG_ERROR, "%s(): unknown", call);
}

namespace {
// Logs a failure of an engine call made without a session.
void log_engine_failure(const char* call, int engine_errno) {
  // Takes the system error from errno, so it has to be called before other work can change it.
  log_failure(call, errno, engine_errno, snmp_api_errstring(engine_errno));
}
}  // namespace

// --- request builder ----------------------------------------------------------------

CPmsV3RequestBuilder::~CPmsV3RequestBuilder() {
  close();
  // Keys never outlive the session.
  explicit_bzero(settings_.securityAuthKey, sizeof settings_.securityAuthKey);
  explicit_bzero(settings_.securityPrivKey, sizeof settings_.securityPrivKey);
}

void CPmsV3RequestBuilder::close() {
  // With nothing held the lock is not touched. Both pointers are cleared below, so the destructor
  // may call this again after an explicit close.
  if (!pdu_ && !handle_) return;
  std::lock_guard<EngineLock> hold(engine_lock());
  // Only a message still held here is freed; one handed out by take_pdu() is no longer in pdu_.
  if (pdu_) snmp_free_pdu(pdu_);
  pdu_ = nullptr;
  if (handle_) snmp_sess_close(handle_);
  handle_ = nullptr;
}

void CPmsV3RequestBuilder::set_engine_id(const std::string& id) {
  engine_id_ = id;
  // settings_ points into engine_id_, so pointer and length must be renewed whenever the string
  // changes. An empty ID becomes null, which makes the engine probe for it on opening.
  settings_.securityEngineID = engine_id_.empty() ? nullptr : reinterpret_cast<u_char*>(engine_id_.data());
  settings_.securityEngineIDLen = engine_id_.size();
}

LONG CPmsV3RequestBuilder::prepare(IPmsSnmpTarget* target) {
  if (!target) return PMC_E_INVALIDARG;
  // The target calls back the method for its kind: a USM target arrives in on_usm_target, a
  // community target in on_community_target, which refuses it.
  return target->accept(this);
}

LONG CPmsV3RequestBuilder::on_community_target(IPmsSnmpTarget*) { return PMC_E_NOTSUPPORTED; }

// Fills settings_ for open(). The session record only borrows its texts from members such as
// user_, context_ and peer_, so these must stay unchanged until snmp_sess_open has made its own
// copies.
LONG CPmsV3RequestBuilder::on_usm_target(IPmsSnmpTarget* target) {
  IPmsUsmTarget* usm = pms_usm_of(target);
  if (!usm) return PMC_E_NOTSUPPORTED;
  // Resets the record to the engine's defaults, so it has to come before the first assignment.
  // Optional fields skipped below, such as an empty context, keep those defaults.
  snmp_sess_init(&settings_);
  if (target->get_version() != PMS_SNMP_V3) return PMC_E_INVALIDARG;
  settings_.version = SNMP_VERSION_3;
  settings_.retries = target->get_retries();
  // The engine counts in microseconds and the target in milliseconds: 5000 becomes 5000000.
  settings_.timeout = static_cast<long>(target->get_timeout()) * 1000L;

  if (const char* user = usm->get_user(); user && *user) {
    // strnlen caps the name at PMS_USM_USER_MAX even for a target that does not enforce the limit
    // itself.
    user_.assign(user, strnlen(user, PMS_USM_USER_MAX));
    settings_.securityName = user_.data();
    settings_.securityNameLen = user_.size();
  }
  if (LONG e = set_keys(usm); e != PMC_OK) return e;
  if (const char* context = usm->get_context_name(); context && *context) {
    context_ = context;
    settings_.contextName = context_.data();
    settings_.contextNameLen = context_.size();
  }

  IPmcNetworkAddress* address = target->get_address();
  if (!address || !address->get_host_text()) return PMC_E_INVALIDARG;
  const char* host = address->get_host_text();
  // Debian's engine has no IPX transport: IPX targets are refused here.
  switch (address->get_protocol()) {
    // The brackets keep the colons of an IPv6 address apart from the one before the port: port 161
    // gives "udp6:[host]:161", whereas IPv4 gives "host:161".
    case IPmcNetworkAddress::PROTOCOL_UDP6: peer_ = std::string("udp6:[") + host + "]"; break;
    case IPmcNetworkAddress::PROTOCOL_UDP: peer_ = host; break;
    default: return PMC_E_INVALIDARG;
  }
  // An address without a port of its own uses the target's local port as the remote port. If both
  // are 0 no port is written and the engine applies its default.
  unsigned port = address->get_port() ? address->get_port() : target->get_local_port();
  if (port != 0) peer_ += ":" + std::to_string(port);
  // Taken only now because appending the port may move the string's buffer.
  settings_.peername = peer_.data();

  // A known engine ID saves the probe on opening. It is copied by length, since it may contain
  // zero bytes.
  if (IPmcString* id = usm->get_engine_id(); id && id->length() > 0) {
    engine_id_.assign(id->c_str(), static_cast<size_t>(id->length()));
    settings_.securityEngineID = reinterpret_cast<u_char*>(engine_id_.data());
    settings_.securityEngineIDLen = engine_id_.size();
  }
  // Reached only when each setting was accepted; until then open() refuses.
  prepared_ = true;
  return PMC_OK;
}

// Chooses level and protocols and turns the pass phrases into keys. Without authentication neither
// protocols nor keys are needed; the other levels need an authentication protocol, and the privacy
// protocol is looked at for PMS_SEC_AUTH_PRIV only.
LONG CPmsV3RequestBuilder::set_keys(IPmsUsmTarget* usm) {
  switch (usm->get_security_level()) {
    case PMS_SEC_NOAUTH_NOPRIV: settings_.securityLevel = SNMP_SEC_LEVEL_NOAUTH; return PMC_OK;
    case PMS_SEC_AUTH_NOPRIV: settings_.securityLevel = SNMP_SEC_LEVEL_AUTHNOPRIV; break;
    case PMS_SEC_AUTH_PRIV: settings_.securityLevel = SNMP_SEC_LEVEL_AUTHPRIV; break;
    default: return PMC_E_INVALIDARG;
  }
  switch (usm->get_auth_protocol()) {
    case PMS_AUTH_MD5: copy_protocol(auth_proto_, usmHMACMD5AuthProtocol, USM_AUTH_PROTO_MD5_LEN); break;
    case PMS_AUTH_SHA1: copy_protocol(auth_proto_, usmHMACSHA1AuthProtocol, USM_AUTH_PROTO_SHA_LEN); break;
    default: return PMC_E_INVALIDARG;
  }
  settings_.securityAuthProto = auth_proto_;
  // The MD5 and SHA-1 identifiers both have ten arcs, so one length serves either.
  settings_.securityAuthProtoLen = USM_AUTH_PROTO_MD5_LEN;
  // Derives the user's master key, which does not depend on the agent; the engine localizes it
  // once the engine ID is known. The length works both ways: it goes in as the buffer's capacity
  // and comes back as the key's size.
  auto derive = [this](const char* phrase, u_char* key, size_t* length) -> LONG {
    // An absent phrase is no error here; it leaves a key of length 0.
    if (!phrase || !*phrase) {
      *length = 0;
      return PMC_OK;
    }
    *length = USM_AUTH_KU_LEN;
    int rc = generate_Ku(auth_proto_, USM_AUTH_PROTO_MD5_LEN, reinterpret_cast<const u_char*>(phrase),
                         std::strlen(phrase), key, length);
    if (rc == SNMPERR_SUCCESS) return PMC_OK;
    *length = 0;
    log_engine_failure("generate_Ku", rc);
    // Passing STAT_ERROR guarantees that the result is never PMC_OK, whatever number generate_Ku
    // returned.
    return map_exchange_status(STAT_ERROR, rc);
  };
  if (LONG e = derive(usm->get_auth_pass_phrase(), settings_.securityAuthKey, &settings_.securityAuthKeyLen);
      e != PMC_OK)
    return e;
  if (settings_.securityLevel != SNMP_SEC_LEVEL_AUTHPRIV) return PMC_OK;
  switch (usm->get_priv_protocol()) {
    case PMS_PRIV_DES: copy_protocol(priv_proto_, usmDESPrivProtocol, USM_PRIV_PROTO_DES_LEN); break;
    case PMS_PRIV_AES128: copy_protocol(priv_proto_, usmAESPrivProtocol, USM_PRIV_PROTO_AES_LEN); break;
    default: return PMC_E_INVALIDARG;
  }
  settings_.securityPrivProto = priv_proto_;
  // The DES and AES identifiers are ten arcs long as well.
  settings_.securityPrivProtoLen = USM_PRIV_PROTO_DES_LEN;
  // The privacy key is hashed with the authentication protocol too, as USM prescribes, so derive
  // must run after auth_proto_ is set.
  return derive(usm->get_priv_pass_phrase(), settings_.securityPrivKey, &settings_.securityPrivKeyLen);
}

// Opens the engine session from the prepared settings. A failure to open is logged and turned into
// one of the library's codes; PMC_E_INVALIDARG is the answer when the engine's number says nothing
// more precise.
LONG CPmsV3RequestBuilder::open(long extra_flags) {
  if (!prepared_) return PMC_E_INVALIDARG;
  settings_.flags |= extra_flags;
  // Cleared so that a number read after a failure belongs to this attempt.
  settings_.s_snmp_errno = 0;
  {
    std::lock_guard<EngineLock> hold(engine_lock());
    // The lock stays held for the whole call, including any wait for an answer to the engine ID
    // probe, so other engine users wait as long.
    handle_ = snmp_sess_open(&settings_);
  }
  if (handle_) return PMC_OK;
  // On failure there is no handle to ask, but the engine leaves both error numbers in the record
  // passed in.
  int sys_errno = settings_.s_errno, engine_errno = settings_.s_snmp_errno;
  log_failure("snmp_open", sys_errno, engine_errno, snmp_api_errstring(engine_errno));
  // The engine probes an unknown engine ID while opening; a probe nobody
  // answered is a time-out, not a bad argument.
  if (engine_errno == SNMPERR_TIMEOUT) return PMC_E_TIMEOUT;
  if (engine_errno != 0) {
    LONG code = map_engine_error(engine_errno);
    // PMC_E_ENGINE only means that the table has no entry, so such numbers fall through to
    // PMC_E_INVALIDARG.
    if (code != PMC_E_ENGINE) return code;
  }
  return PMC_E_INVALIDARG;
}

// Ownership moves to the caller, and neither build() nor close() will free the message afterwards.
netsnmp_pdu* CPmsV3RequestBuilder::take_pdu() {
  netsnmp_pdu* p = pdu_;
  pdu_ = nullptr;
  return p;
}

// Translates a library PDU into an engine message held in pdu_. If it fails part way, the
// incomplete message stays there until the next build() or close(), so take_pdu() is meant for use
// after PMC_OK only.
LONG CPmsV3RequestBuilder::build(IPmsPdu* pdu) {
  if (!pdu) return PMC_E_INVALIDARG;
  // Drops a message that was built earlier but never taken.
  if (pdu_) snmp_free_pdu(pdu_);
  pdu_ = nullptr;
  if (probe_) {
    // The engine's discovery message: an unauthenticated, empty GET of the
    // empty user (RFC 3414, 4), which every agent answers with a report
    // naming its engine ID.
    pdu_ = snmp_pdu_create(SNMP_MSG_GET);
    if (!pdu_) {
      log_engine_failure("snmpv3_build_probe_pdu", SNMPERR_MALLOC);
      return PMC_E_OUTOFMEMORY;
    }
    pdu_->version = SNMP_VERSION_3;
    pdu_->securityModel = SNMP_SEC_MODEL_USM;
    pdu_->securityLevel = SNMP_SEC_LEVEL_NOAUTH;
    // Must be a heap copy, because snmp_free_pdu frees the name with the message.
    pdu_->securityName = strdup("");
    pdu_->securityNameLen = 0;
    pdu_->reqid = pdu->get_request_id();
    // The message ID repeats the request ID, so one number identifies the probe at both levels.
    pdu_->msgid = pdu->get_request_id();
    return pdu_->securityName ? PMC_OK : PMC_E_OUTOFMEMORY;
  }
  int command = 0;
  if (!command_of_pdu_type(pdu->get_type(), &command)) return PMC_E_NOTSUPPORTED;
  pdu_ = snmp_pdu_create(command);
  if (!pdu_) {
    log_engine_failure("snmp_pdu_create", SNMPERR_MALLOC);
    return PMC_E_OUTOFMEMORY;
  }
  // Version, user and security level are not set on an ordinary request; the engine takes them
  // from the session when sending.
  pdu_->reqid = pdu->get_request_id();
  IPmsVarBindList* list = pdu->get_varbind_list();
  const ULONG n = list ? list->count() : 0;
  for (ULONG i = 0; i < n; ++i) {
    IPmsVarBind* vb = list->at(i);
    if (!vb || !vb->get_oid()) return PMC_E_INVALIDARG;
    IPmsOid* name = vb->get_oid();
    const LONG arcs = name->get_length();
    // Bounds the writes into name_: 128 arcs, the engine's MAX_OID_LEN, still pass, while 129 or
    // none are refused.
    if (arcs <= 0 || arcs > MAX_OID_LEN) {
      snmp_log()->print(PMC_LOG_ERROR, "snmp_parse_oid(): unknown");
      return PMC_E_INVALIDARG;
    }
    for (LONG k = 0; k < arcs; ++k) {
      LONG e = PMC_OK;
      name_[k] = name->get_sub_id(static_cast<ULONG>(k), &e);
      if (e != PMC_OK) return PMC_E_INVALIDARG;
    }
    // name_ and name_length_ carry the name to add_variable, as the visit methods receive only the
    // value. Both must be set before accept.
    name_length_ = static_cast<size_t>(arcs);
    IPmsValue* value = vb->get_value();
    // accept calls back the visit method for the value's type, which appends the variable. A
    // var-bind without a value is sent as NULL, the usual form in a GET.
    LONG e = value ? value->accept(this) : add_variable(ASN_NULL, nullptr, 0);
    if (e != PMC_OK) return e;
  }
  return PMC_OK;
}

// The engine copies name and data, so callers may pass locals and name_ can be reused for the next
// variable. Any refusal is reported as a shortage of memory.
LONG CPmsV3RequestBuilder::add_variable(u_char type, const void* data, size_t size) {
  if (snmp_pdu_add_variable(pdu_, name_, name_length_, type, data, size)) return PMC_OK;
  log_engine_failure("snmp_add_var", SNMPERR_MALLOC);
  return PMC_E_OUTOFMEMORY;
}

LONG CPmsV3RequestBuilder::visit_oid(CPmsOidValue* value) {
  // A negative length counts as 0. The arcs are copied one by one because the engine's oid need
  // not be as wide as a ULONG.
  std::vector<oid> arcs(static_cast<size_t>(std::max<LONG>(value->get_length(), 0)));
  if (arcs.size() > MAX_OID_LEN) return PMC_E_INVALIDARG;
  for (size_t k = 0; k < arcs.size(); ++k) arcs[k] = value->get_sub_id(static_cast<ULONG>(k), nullptr);
  // The engine expects the size in bytes: ten arcs of 8 bytes make 80.
  return add_variable(ASN_OBJECT_ID, arcs.data(), arcs.size() * sizeof(oid));
}

LONG CPmsV3RequestBuilder::visit_octet_string(CPmsOctetStringValue* value) {
  // Opaque data shares the octet string class, so the value's own type decides the tag.
  const u_char type = value->get_type() == PMS_TYPE_OPAQUE ? ASN_OPAQUE : ASN_OCTET_STR;
  return add_variable(type, value->data(), value->size());
}

LONG CPmsV3RequestBuilder::visit_integer(CPmsIntegerValue* value) {
  // The engine reads integers through a long, so the value is widened first and the size is that
  // of a long, not of a LONG.
  long v = static_cast<IPmsValue*>(value)->to_long(nullptr);
  return add_variable(ASN_INTEGER, &v, sizeof v);
}

LONG CPmsV3RequestBuilder::visit_null(CPmsNullValue*) { return add_variable(ASN_NULL, nullptr, 0); }

LONG CPmsV3RequestBuilder::visit_counter32(CPmsCounter32Value* value) {
  // Unsigned types use u_long for the same reason; gauges and time ticks below differ only in the
  // tag.
  u_long v = static_cast<IPmsValue*>(value)->to_unsigned_long(nullptr);
  return add_variable(ASN_COUNTER, &v, sizeof v);
}

LONG CPmsV3RequestBuilder::visit_gauge32(CPmsGauge32Value* value) {
  u_long v = static_cast<IPmsValue*>(value)->to_unsigned_long(nullptr);
  return add_variable(ASN_GAUGE, &v, sizeof v);
}

LONG CPmsV3RequestBuilder::visit_timeticks(CPmsTimeTicksValue* value) {
  u_long v = static_cast<IPmsValue*>(value)->to_unsigned_long(nullptr);
  return add_variable(ASN_TIMETICKS, &v, sizeof v);
}

LONG CPmsV3RequestBuilder::visit_counter64(CPmsCounter64Value* value) {
  // Each half holds 32 bits: 4294967301, which is 2^32 + 5, has high 1 and low 5.
  counter64 v{};
  v.high = value->get_high(nullptr);
  v.low = value->get_low(nullptr);
  return add_variable(ASN_COUNTER64, &v, sizeof v);
}

LONG CPmsV3RequestBuilder::visit_ip_address(CPmsIpAddressValue* value) {
  return add_variable(ASN_IPADDRESS, value->data(), value->size());
}

// --- reply reader ---------------------------------------------------------------------

CPmsV3ReplyReader::~CPmsV3ReplyReader() {
  // The reader owns the reply, so pointers into it end with the reader.
  if (reply_) snmp_free_pdu(reply_);
}

LONG CPmsV3ReplyReader::read(IPmsPdu* pdu, IPmsSnmpTarget* target) {
  if (!pdu || !target || !reply_) return PMC_E_INVALIDARG;
  // The target goes first: if it refuses the reply, the PDU has not been touched.
  LONG e = target->accept(this);
  if (e != PMC_OK) return e;
  return on_pdu(pdu);
}

LONG CPmsV3ReplyReader::on_community_target(IPmsSnmpTarget*) { return PMC_E_NOTSUPPORTED; }

// Writes into the target what the reply reveals about the sender: user, level, context, address
// and engine ID. After a discovery probe this is how the agent's engine ID reaches the target.
LONG CPmsV3ReplyReader::on_usm_target(IPmsSnmpTarget* target) {
  IPmsUsmTarget* usm = pms_usm_of(target);
  if (!usm) return PMC_E_NOTSUPPORTED;
  if (reply_->version != SNMP_VERSION_3) return PMC_E_INVALIDARG;
  int level = 0;
  // Version and level are checked before the first setter runs, so a reply refused for either
  // leaves the target as it was.
  switch (reply_->securityLevel) {
    case SNMP_SEC_LEVEL_NOAUTH: level = PMS_SEC_NOAUTH_NOPRIV; break;
    case SNMP_SEC_LEVEL_AUTHNOPRIV: level = PMS_SEC_AUTH_NOPRIV; break;
    case SNMP_SEC_LEVEL_AUTHPRIV: level = PMS_SEC_AUTH_PRIV; break;
    default: return PMC_E_INVALIDARG;
  }
  target->set_version(PMS_SNMP_V3);
  // The engine gives names with a length, so they are copied by length to get a terminated text; a
  // missing name becomes empty.
  std::string user(reply_->securityName ? reply_->securityName : "", reply_->securityName ? reply_->securityNameLen : 0);
  usm->set_user(user.c_str());
  usm->set_security_level(level);
  std::string context(reply_->contextName ? reply_->contextName : "", reply_->contextName ? reply_->contextNameLen : 0);
  usm->set_context_name(context.c_str());
  std::string host;
  IPmcNetworkAddress::EProtocol protocol = IPmcNetworkAddress::PROTOCOL_NONE;
  USHORT port = 0;
  // If the sender cannot be read from the reply, the target keeps its address.
  if (sender_of(reply_, &host, &protocol, &port)) {
    LONG e = readdress(target, host.c_str(), protocol, port);
    if (e != PMC_OK) return e;
  }
  return usm->set_engine_id(reply_->securityEngineID, static_cast<ULONG>(reply_->securityEngineIDLen));
}

// Rewrites the PDU in place from the reply: variables first, then type, request ID and error
// fields.
LONG CPmsV3ReplyReader::on_pdu(IPmsPdu* pdu) {
  LONG e = PMC_OK;
  IPmsVarBindList* list = pdu->get_varbind_list();
  if (!list) {
    list = pms_create_varbind_list(&e);
    if (!list) return e;
    // The PDU takes the new list over; it is filled through the pointer kept here.
    pdu->set_varbind_list(list);
  }
  // Matches variables by position and ends as their number. With two variables in the reply and
  // three in the request it stops at 2, and the loop below removes the third.
  ULONG index = 0;
  // var_ is the cursor that read_variable and the visit methods read from, so it must point at the
  // current variable before a value is visited.
  for (var_ = reply_->variables; var_; var_ = var_->next_variable, ++index) {
    // A value the library has no type for stays as the request had it; the
    // var-bind is still there, so later ones keep their positions.
    (void)read_variable(list, index);
  }
  while (list->count() > index) list->remove(list->count() - 1, nullptr);

  pdu->set_type(pdu_type_of_command(reply_->command));
  pdu->set_request_id(static_cast<int>(reply_->reqid));
  pdu->set_error_index(static_cast<int>(reply_->errindex));
  // The status is mapped on the way in and read back below, so list and PDU hold the same number.
  pdu->set_error_status(map_error_status(reply_->errstat));
  if (pdu->get_error_status() != 0)
    list->set_error(pdu->get_error_status(), pdu->get_error_index());
  else
    list->set_status_all(0);
  return PMC_OK;
}

// Puts the current variable at the given position: an existing var-bind is updated, otherwise one
// is appended. The result is informative only, as on_pdu goes on with the next variable whatever
// it is.
LONG CPmsV3ReplyReader::read_variable(IPmsVarBindList* list, ULONG index) {
  LONG e = PMC_OK;
  if (var_->name_length > MAX_OID_LEN) return PMC_E_MALFORMED;
  IPmsOid* name = pms_create_oid(&e);
  if (!name) return e;
  std::vector<ULONG> arcs(var_->name, var_->name + var_->name_length);
  // Until set_oid or add takes the name over, each early return has to destroy it.
  if (CPmsOidValue* o = pms_oid_value_of(name)) e = o->assign_arcs(arcs.data(), arcs.size());
  if (e != PMC_OK) {
    name->destroy();
    return e;
  }
  // Stays 0 for a tag without a library type. The three SNMPv2 exceptions, such as noSuchObject,
  // have types of their own and so do not count as failures.
  LONG type = 0;
  switch (var_->type) {
    case ASN_INTEGER: type = PMS_TYPE_INTEGER; break;
    case ASN_OCTET_STR:
    case ASN_PRIV_IMPLIED_OCTET_STR: type = PMS_TYPE_OCTET_STRING; break;
    case ASN_NULL: type = PMS_TYPE_NULL; break;
    case ASN_OBJECT_ID: type = PMS_TYPE_OID; break;
    case ASN_IPADDRESS: type = PMS_TYPE_IPADDRESS; break;
    case ASN_COUNTER: type = PMS_TYPE_COUNTER32; break;
    case ASN_GAUGE:
    case ASN_UINTEGER: type = PMS_TYPE_GAUGE32; break;
    case ASN_TIMETICKS: type = PMS_TYPE_TIMETICKS; break;
    case ASN_OPAQUE: type = PMS_TYPE_OPAQUE; break;
    case ASN_COUNTER64: type = PMS_TYPE_COUNTER64; break;
    case SNMP_NOSUCHOBJECT: type = PMS_TYPE_NOSUCHOBJECT; break;
    case SNMP_NOSUCHINSTANCE: type = PMS_TYPE_NOSUCHINSTANCE; break;
    case SNMP_ENDOFMIBVIEW: type = PMS_TYPE_ENDOFMIBVIEW; break;
    default: type = 0; break;
  }
  // Null means the reply has more variables than the list, and this one is appended.
  IPmsVarBind* vb = index < list->count() ? list->at(index) : nullptr;
  if (type == 0) {
    // Keep the position: the var-bind gets the reply's name and no value.
    if (vb) {
      vb->set_oid(name);
      vb->set_value(nullptr);
    } else if (list->add(name, nullptr) != PMC_OK) {
      name->destroy();
    }
    return PMC_E_UNAVAILABLE;
  }
  IPmsValue* value = vb ? vb->get_value() : nullptr;
  bool fresh = false;
  // A value of the right type is refilled in place. Otherwise a new one is made, as when the NULL
  // of a GET is answered by an integer.
  if (!value || value->get_type() != type) {
    value = pms_create_value(type, &e);
    if (!value) {
      name->destroy();
      return e;
    }
    fresh = true;
  }
  // Calls back the visit method that copies the data out of var_. If that fails, an existing
  // var-bind still gets the reply's name, and the error is returned.
  e = value->accept(this);
  if (vb) {
    vb->set_oid(name);
    // A reused value already belongs to the var-bind, so only a new one is handed over.
    if (fresh) vb->set_value(value);
    return e;
  }
  // Without a var-bind there was no old value either, so the value is always new here and may be
  // destroyed along with the name if add fails.
  LONG added = list->add(name, value);
  if (added != PMC_OK) {
    name->destroy();
    value->destroy();
    return added;
  }
  return e;
}

LONG CPmsV3ReplyReader::visit_oid(CPmsOidValue* value) {
  // val_len counts bytes, so 80 bytes of 8-byte arcs give 10 arcs.
  std::vector<ULONG> arcs(var_->val.objid, var_->val.objid + var_->val_len / sizeof(oid));
  return value->assign_arcs(arcs.data(), arcs.size());
}

LONG CPmsV3ReplyReader::visit_octet_string(CPmsOctetStringValue* value) {
  return value->from_bytes(var_->val.string, static_cast<LONG>(var_->val_len));
}

LONG CPmsV3ReplyReader::visit_integer(CPmsIntegerValue* value) {
  // The engine stores the number as a long, which is narrowed to the library's LONG.
  return static_cast<IPmsValue*>(value)->from_long(static_cast<LONG>(*var_->val.integer));
}

LONG CPmsV3ReplyReader::visit_counter32(CPmsCounter32Value* value) {
  // Unsigned numbers sit behind the same signed pointer; the cast to ULONG keeps 4294967295 from
  // turning into -1.
  return static_cast<IPmsValue*>(value)->from_unsigned_long(static_cast<ULONG>(*var_->val.integer));
}

LONG CPmsV3ReplyReader::visit_gauge32(CPmsGauge32Value* value) {
  return static_cast<IPmsValue*>(value)->from_unsigned_long(static_cast<ULONG>(*var_->val.integer));
}

LONG CPmsV3ReplyReader::visit_timeticks(CPmsTimeTicksValue* value) {
  return static_cast<IPmsValue*>(value)->from_unsigned_long(static_cast<ULONG>(*var_->val.integer));
}

LONG CPmsV3ReplyReader::visit_counter64(CPmsCounter64Value* value) {
  // The low half is written only if the high half was accepted, and the first error is returned.
  LONG e = value->set_high(static_cast<ULONG>(var_->val.counter64->high));
  return e != PMC_OK ? e : value->set_low(static_cast<ULONG>(var_->val.counter64->low));
}

LONG CPmsV3ReplyReader::visit_ip_address(CPmsIpAddressValue* value) {
  return value->from_bytes(var_->val.string, static_cast<LONG>(var_->val_len));
}

LONG CPmsV3ReplyReader::visit_ipv6_address(CPmsIpv6AddressValue* value) {
  return value->from_bytes(var_->val.string, static_cast<LONG>(var_->val_len));
}

// --- addresses ------------------------------------------------------------------------

bool sender_of(const netsnmp_pdu* pdu, std::string* host, IPmcNetworkAddress::EProtocol* protocol, USHORT* port) {
  // False leaves the outputs untouched. The length check makes sure that at least an IPv4 socket
  // address is present before the family is read.
  if (!pdu || !pdu->transport_data || pdu->transport_data_length < static_cast<int>(sizeof(sockaddr_in)))
    return false;
  // The engine's UDP transports store a pair of addresses here, and the remote one is the reply's
  // sender.
  const auto* pair = static_cast<const netsnmp_indexed_addr_pair*>(pdu->transport_data);
  char text[INET6_ADDRSTRLEN] = {};
  switch (pair->remote_addr.sa.sa_family) {
    case AF_INET:
      if (!inet_ntop(AF_INET, &pair->remote_addr.sin.sin_addr, text, sizeof text)) return false;
      *protocol = IPmcNetworkAddress::PROTOCOL_UDP;
      *port = ntohs(pair->remote_addr.sin.sin_port);
      break;
    case AF_INET6:
      // An IPv6 socket address is larger than an IPv4 one (28 bytes against 16 on Linux), so the
      // check above is not enough.
      if (pdu->transport_data_length < static_cast<int>(sizeof(sockaddr_in6))) return false;
      if (!inet_ntop(AF_INET6, &pair->remote_addr.sin6.sin6_addr, text, sizeof text)) return false;
      *protocol = IPmcNetworkAddress::PROTOCOL_UDP6;
      *port = ntohs(pair->remote_addr.sin6.sin6_port);
      break;
    default: return false;
  }
  *host = text;
  return true;
}

// Gives the target the sender's host, protocol and port while keeping the class of its address
// object. The change is made on a clone, so a host that set() refuses leaves the target's address
// as it was.
LONG readdress(IPmsSnmpTarget* target, const char* host, IPmcNetworkAddress::EProtocol protocol, USHORT port) {
  IPmcNetworkAddress* current = target->get_address();
  if (!current) return PMC_OK;  // nothing to copy the address kind from
  IPmcNetworkAddress* copy = nullptr;
  LONG e = current->clone(&copy);
  if (e != PMC_OK) return e;
  e = copy->set(host, protocol, port);
  if (e == PMC_OK) e = target->set_address(copy);
  // set_address stores a clone of its own, so the working copy is destroyed on success and failure
  // alike.
  copy->destroy();
  return e;
}

}  // namespace pms_v3
