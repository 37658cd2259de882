// v3RequestSession: SNMPv3 requests and engine discovery through net-snmp.
#include "pms_session_internal.h"
#include "pms_v3_engine.h"

#include <tarnsnmp/pmc_log.h>

#include <sys/select.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <new>

using namespace pms_v3;

namespace {

IPmcLogSession* snmp_log() { return pmc_snmp_log().get(); }

using Hold = std::lock_guard<EngineLock>;

// What a synchronous exchange waits for (the engine's callback fills it).
struct WaitState {
  bool waiting = false;
  int status = STAT_SUCCESS;
  long request_id = 0;
  netsnmp_pdu* reply = nullptr;
  // The session's engine state, whose user goes into the engine's user list
  // before each step (none for a probe, which is sent as no user).
  CPmsV3Peer* peer = nullptr;
};

// A probe of one destination: the first engine that answers.
struct ProbeState {
  WaitState wait;
  std::string engine_id;
};

// The discovery's wait state and the engines found so far.
struct DiscoveryState {
  WaitState wait;
  IPmsSnmpTarget* request_target = nullptr;
  IPmcPtrList<IPmsSnmpTarget>* engines = nullptr;
};

bool engine_known(IPmcPtrList<IPmsSnmpTarget>* engines, const std::string& host) {
  IPmcPtrListIterator* it = engines->create_iterator(nullptr);
  if (!it) return false;
  bool found = false;
  for (IPmsSnmpTarget* t; !found && (t = engines->get_at(it)) != nullptr; engines->next(it)) {
    IPmcNetworkAddress* a = t->get_address();
    const char* text = a ? a->get_host_text() : nullptr;
    found = text && host == text;
  }
  engines->release_iterator(it);
  return found;
}

// Adds the sender of a discovery reply as a new engine, unless it is known.
void add_engine(DiscoveryState* state, netsnmp_pdu* pdu) {
  std::string host;
  IPmcNetworkAddress::EProtocol protocol = IPmcNetworkAddress::PROTOCOL_NONE;
  USHORT port = 0;
  if (!sender_of(pdu, &host, &protocol, &port) || engine_known(state->engines, host)) return;
  LONG e = PMC_OK;
  IPmsSnmpTarget* engine = pms_create_usm_target(&e);
  if (!engine) return;
  e = engine->set_address(state->request_target->get_address());
  if (e == PMC_OK) e = readdress(engine, host.c_str(), protocol, port);
  if (e == PMC_OK)
    e = pms_usm_of(engine)->set_engine_id(pdu->securityEngineID, static_cast<ULONG>(pdu->securityEngineIDLen));
  if (e != PMC_OK || state->engines->add_tail(engine) != PMC_OK) {
    engine->destroy();
    return;
  }
  snmp_log()->print(PMC_LOG_DEBUG, "discovery: engine at %s", host.c_str());
}

// The engine's callback during discovery: collects every engine that answers
// the probe until the engine has used its retries.
int broadcast_callback(int operation, netsnmp_session* session, int request_id, netsnmp_pdu* pdu, void* magic) {
  PmcTraceScope trace(pmc_snmp_log(), "broadcast_callback");
  auto* state = static_cast<DiscoveryState*>(magic);
  // The session carries the probe alone: its time-out and send failure end
  // the wait whatever request id the engine reports with them.
  const bool ours = request_id == state->wait.request_id || !pdu || pdu->command == SNMP_MSG_REPORT ||
                    operation != NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE;
  if (!ours) return 2;
  switch (operation) {
    case NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE:
      if (pdu) add_engine(state, pdu);
      break;
    case NETSNMP_CALLBACK_OP_TIMED_OUT:
      state->wait.waiting = false;
      if (state->engines->count() == 0) {
        state->wait.status = STAT_TIMEOUT;
        session->s_snmp_errno = SNMPERR_TIMEOUT;
      } else {
        state->wait.status = STAT_SUCCESS;
      }
      break;
    case NETSNMP_CALLBACK_OP_SEND_FAILED:
      state->wait.waiting = false;
      state->wait.status = STAT_ERROR;
      state->wait.reply = nullptr;
      session->s_snmp_errno = SNMPERR_ABORT;
      break;
    default: break;
  }
  // Not 1: the request stays pending, so replies of further engines still
  // reach this callback and the engine keeps retrying until it times out.
  return 2;
}

// The engine's callback of an ordinary request: the reply (or report) to
// the request sent ends the wait, as the engine's own synchronous loop does.
int response_callback(int operation, netsnmp_session* session, int request_id, netsnmp_pdu* pdu, void* magic) {
  auto* state = static_cast<WaitState*>(magic);
  if (pdu && request_id != state->request_id && pdu->command != SNMP_MSG_REPORT) return 0;
  state->waiting = false;
  switch (operation) {
    case NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE:
      if (pdu->command == SNMP_MSG_REPORT) {
        // A report the engine did not handle itself (it resends after a
        // time-window or engine-ID report): the agent refused the request.
        state->status = STAT_ERROR;
        session->s_snmp_errno = snmpv3_get_report_type(pdu);
      } else if (pdu->command == SNMP_MSG_RESPONSE) {
        state->reply = snmp_clone_pdu(pdu);
        state->status = state->reply ? STAT_SUCCESS : STAT_ERROR;
        session->s_snmp_errno = state->reply ? SNMPERR_SUCCESS : SNMPERR_MALLOC;
      } else {
        state->status = STAT_ERROR;
        session->s_snmp_errno = SNMPERR_PROTOCOL;
      }
      break;
    case NETSNMP_CALLBACK_OP_TIMED_OUT:
      state->status = STAT_TIMEOUT;
      session->s_snmp_errno = SNMPERR_TIMEOUT;
      break;
    default:
      state->status = STAT_ERROR;
      if (session->s_snmp_errno == SNMPERR_SUCCESS) session->s_snmp_errno = SNMPERR_ABORT;
      break;
  }
  return 1;
}

// The engine's callback of a probe to one destination: the first engine to
// answer ends the wait.
int probe_callback(int operation, netsnmp_session* session, int request_id, netsnmp_pdu* pdu, void* magic) {
  auto* state = static_cast<ProbeState*>(magic);
  const bool ours = request_id == state->wait.request_id || !pdu || pdu->command == SNMP_MSG_REPORT ||
                    operation != NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE;
  if (!ours) return 0;
  switch (operation) {
    case NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE:
      if (pdu && pdu->securityEngineIDLen > 0) {
        state->engine_id.assign(reinterpret_cast<const char*>(pdu->securityEngineID), pdu->securityEngineIDLen);
        state->wait.waiting = false;
        state->wait.status = STAT_SUCCESS;
      }
      break;
    case NETSNMP_CALLBACK_OP_TIMED_OUT:
      state->wait.waiting = false;
      state->wait.status = STAT_TIMEOUT;
      session->s_snmp_errno = SNMPERR_TIMEOUT;
      break;
    default:
      state->wait.waiting = false;
      state->wait.status = STAT_ERROR;
      session->s_snmp_errno = SNMPERR_ABORT;
      break;
  }
  return 1;
}

// The engine's synchronous loop with a callback of our own: sends the PDU
// (consumed) and serves the session until the callback ends the wait. Each
// step of engine work runs under the engine lock with the session's user in
// place; the wait for the network runs without it.
int synch_response_cb(void* handle, netsnmp_pdu* pdu, netsnmp_pdu** reply, netsnmp_callback callback,
                      WaitState* state, void* magic = nullptr) {
  netsnmp_session* session = snmp_sess_session(handle);
  netsnmp_callback saved_callback = session->callback;
  void* saved_magic = session->callback_magic;
  session->callback = callback;
  session->callback_magic = magic ? magic : state;
  state->waiting = true;
  state->status = STAT_SUCCESS;
  state->reply = nullptr;
  {
    Hold hold(engine_lock());
    if (state->peer) state->peer->install_user();
    // The engine would otherwise discover an engine ID it does not know by a
    // synchronous exchange inside the send, under the engine lock: every
    // other printer's request would wait for this one's round trip. Our
    // sessions know their engine ID, or are the probe that discovers it.
    session->flags |= PMS_V3_FLAG_DONT_PROBE;
    const int sent = snmp_sess_send(handle, pdu);
    if (sent == 0) {
      snmp_free_pdu(pdu);
      state->waiting = false;
      state->status = STAT_ERROR;
    } else {
      state->request_id = sent;
    }
  }
  while (state->waiting) {
    int fds = 0;
    int block = 1;
    fd_set readable;
    FD_ZERO(&readable);
    timeval timeout{};
    {
      Hold hold(engine_lock());
      snmp_sess_select_info(handle, &fds, &readable, &timeout, &block);
    }
    const int count = select(fds, &readable, nullptr, nullptr, block ? nullptr : &timeout);
    if (count >= 0) {
      Hold hold(engine_lock());
      if (state->peer) state->peer->install_user();
      if (count > 0)
        snmp_sess_read(handle, &readable);
      else
        snmp_sess_timeout(handle);
    } else if (errno != EINTR) {
      session->s_snmp_errno = SNMPERR_GENERR;
      session->s_errno = errno;
      state->status = STAT_ERROR;
      state->waiting = false;
    }
  }
  session->callback = saved_callback;
  session->callback_magic = saved_magic;
  *reply = state->reply;
  return state->status;
}

void log_exchange_failure(const char* call, void* handle) {
  int sys_errno = 0, engine_errno = 0;
  char* text = nullptr;
  snmp_sess_error(handle, &sys_errno, &engine_errno, &text);
  log_failure(call, sys_errno, engine_errno, text);
  free(text);
}

int engine_errno_of(void* handle) {
  int sys_errno = 0, engine_errno = 0;
  char* text = nullptr;
  snmp_sess_error(handle, &sys_errno, &engine_errno, &text);
  free(text);
  return engine_errno;
}

// The codes with which one engine of a broadcast is skipped.
bool skips_engine(LONG code) {
  return code == PMC_E_TIMEOUT || code == PMC_E_RECEIVE || code == PMC_E_SECURITY || code == PMC_E_MALFORMED;
}

}  // namespace

LONG v3RequestSession::send_sync(IPmsSnmpPacket* packet) {
  PmcTraceScope trace(pmc_snmp_log(), "v3RequestSession::send_sync(IPmsSnmpPacket*)");
  return pms_send_packet(this, packet);
}

LONG v3RequestSession::send_broad_cast_sync(IPmsSnmpPacket* packet, IPmsSnmpPacketList** out) {
  PmcTraceScope trace(pmc_snmp_log(), "v3RequestSession::send_broad_cast_sync(IPmsSnmpPacket*, IPmsSnmpPacketList**)");
  return pms_broadcast_packet(this, packet, out);
}

v3RequestSession::~v3RequestSession() { delete peer_; }

LONG v3RequestSession::send_sync(IPmsPdu* pdu, IPmsSnmpTarget* target) {
  PmcTraceScope trace(pmc_snmp_log(), "v3RequestSession::send_sync(IPmsSnmpPacket*)");
  engine_start();
  return send_sync_internal(pdu, target);
}

LONG v3RequestSession::send_sync_internal(IPmsPdu* pdu, IPmsSnmpTarget* target) {
  PmcTraceScope trace(pmc_snmp_log(), "v3RequestSession::send_sync_internal(IPmsPdu*, IPmsSnmpTarget*)");
  if (!pdu || !target) return PMC_E_INVALIDARG;
  // The engine state of the target served last goes on serving it (a walk
  // discovers the engine and derives its keys once); another target gets
  // its own.
  if (peer_ && !peer_->serves(target)) {
    delete peer_;
    peer_ = nullptr;
  }
  if (!peer_) {
    auto* peer = new (std::nothrow) CPmsV3Peer();
    if (!peer) return PMC_E_OUTOFMEMORY;
    const LONG e = peer->open(target);
    if (e != PMC_OK) {
      delete peer;
      return e;
    }
    peer_ = peer;
  }
  const LONG e = peer_->exchange(pdu, target);
  if (e != PMC_OK && e != PMC_E_SECURITY) {
    // What failed may be the engine state itself (an agent restarted with
    // another engine ID): the next request starts afresh.
    delete peer_;
    peer_ = nullptr;
  }
  return e;
}

// --- the engine state of one target -----------------------------------------------------

namespace {

// Everything that makes the engine session and the keys of a target.
std::string signature_of(IPmsSnmpTarget* target) {
  IPmsUsmTarget* usm = pms_usm_of(target);
  IPmcNetworkAddress* a = target->get_address();
  if (!usm || !a || !a->get_host_text()) return {};
  std::string s;
  auto add = [&s](const std::string& part) {
    s += std::to_string(part.size());
    s += ':';
    s += part;
  };
  auto text = [](const char* t) { return std::string(t ? t : ""); };
  add(text(a->get_host_text()));
  add(std::to_string(a->get_protocol()) + "/" + std::to_string(a->get_port()) + "/" +
      std::to_string(target->get_local_port()) + "/" + std::to_string(target->get_version()));
  add(text(usm->get_user()));
  add(std::to_string(usm->get_security_level()) + "/" + std::to_string(usm->get_auth_protocol()) + "/" +
      std::to_string(usm->get_priv_protocol()));
  add(text(usm->get_auth_pass_phrase()));
  add(text(usm->get_priv_pass_phrase()));
  add(text(usm->get_context_name()));
  return s;
}

std::string engine_id_of(IPmsSnmpTarget* target) {
  IPmsUsmTarget* usm = pms_usm_of(target);
  IPmcString* id = usm ? usm->get_engine_id() : nullptr;
  return id && id->length() > 0 ? std::string(id->c_str(), static_cast<size_t>(id->length())) : std::string();
}

void wipe(std::string& s) {
  explicit_bzero(s.data(), s.size());
  s.clear();
}

bool same_bytes(const u_char* a, size_t na, const std::string& b) {
  return na == b.size() && (na == 0 || std::memcmp(a, b.data(), na) == 0);
}

bool same_oid(const oid* a, size_t na, const oid* b, size_t nb) {
  if (!a || !b) return !a && !b;
  return snmp_oid_compare(a, na, b, nb) == 0;
}

// A user's keys are wiped before the engine frees them.
void remove_user(struct usmUser* u) {
  usm_remove_user(u);
  if (u->authKey) explicit_bzero(u->authKey, u->authKeyLen);
  if (u->privKey) explicit_bzero(u->privKey, u->privKeyLen);
  usm_free_user(u);
}

u_char* copy_bytes(const std::string& b) {
  if (b.empty()) return nullptr;
  auto* p = static_cast<u_char*>(malloc(b.size()));
  if (p) std::memcpy(p, b.data(), b.size());
  return p;
}

// Opens a probe builder for the target's destination: the engine's discovery
// message, sent as the empty user without authentication, so the session
// carries none of the target's credentials.
LONG open_probe(IPmsSnmpTarget* target, CPmsV3RequestBuilder* builder) {
  LONG e = PMC_OK;
  IPmsPdu* probe = pms_create_pdu(&e);
  if (!probe) return e;
  probe->set_request_id(pms_next_request_id());
  IPmsSnmpTarget* anonymous = target->clone(&e);
  if (anonymous) {
    if (IPmsUsmTarget* usm = pms_usm_of(anonymous)) {
      usm->set_user("");
      usm->set_security_level(PMS_SEC_NOAUTH_NOPRIV);
      usm->set_engine_id(nullptr, 0);
    }
  }
  if (e == PMC_OK) e = builder->prepare(anonymous);
  if (e == PMC_OK) e = builder->open(PMS_V3_FLAG_DONT_PROBE);
  if (e == PMC_OK) e = builder->build(probe);
  probe->destroy();
  if (anonymous) anonymous->destroy();
  return e;
}

// The engine of the target's destination, by a probe of our own (the wait
// without the engine lock).
LONG discover_engine(IPmsSnmpTarget* target, std::string* engine_id) {
  CPmsV3RequestBuilder builder(true);
  if (LONG e = open_probe(target, &builder); e != PMC_OK) return e;
  ProbeState state;
  netsnmp_pdu* reply = nullptr;
  const int status = synch_response_cb(builder.handle(), builder.take_pdu(), &reply, probe_callback, &state.wait, &state);
  if (reply) snmp_free_pdu(reply);
  if (status == STAT_SUCCESS && !state.engine_id.empty()) {
    *engine_id = state.engine_id;
    return PMC_OK;
  }
  log_exchange_failure("snmpv3_probe", builder.handle());
  const LONG code = map_exchange_status(status == STAT_SUCCESS ? STAT_ERROR : status, engine_errno_of(builder.handle()));
  return code;
}

}  // namespace

CPmsV3Peer::~CPmsV3Peer() {
  if (builder_.handle()) {
    Hold hold(engine_lock());
    forget_user();
  }
  builder_.close();
  wipe(signature_);
  wipe(auth_key_);
  wipe(priv_key_);
}

LONG CPmsV3Peer::open(IPmsSnmpTarget* target) {
  LONG e = builder_.prepare(target);  // the pass phrases' keys (Ku), once
  if (e != PMC_OK) return e;
  if (builder_.engine_id().empty()) {
    std::string id;
    e = discover_engine(target, &id);
    if (e != PMC_OK) return e;
    builder_.set_engine_id(id);
  }
  // The keys localized for this engine, once.
  const netsnmp_session& s = builder_.settings();
  auto localize = [&](const u_char* ku, size_t ku_length, std::string* out) -> LONG {
    if (ku_length == 0) return PMC_OK;
    u_char kul[USM_LENGTH_KU_HASHBLOCK] = {};
    size_t length = sizeof kul;
    const int rc = generate_kul(s.securityAuthProto, s.securityAuthProtoLen,
                                reinterpret_cast<const u_char*>(builder_.engine_id().data()),
                                builder_.engine_id().size(), ku, ku_length, kul, &length);
    if (rc == SNMPERR_SUCCESS) out->assign(reinterpret_cast<const char*>(kul), length);
    explicit_bzero(kul, sizeof kul);
    if (rc == SNMPERR_SUCCESS) return PMC_OK;
    log_failure("generate_kul", 0, rc, snmp_api_errstring(rc));
    return map_exchange_status(STAT_ERROR, rc);
  };
  if (s.securityLevel != SNMP_SEC_LEVEL_NOAUTH) {
    if ((e = localize(s.securityAuthKey, s.securityAuthKeyLen, &auth_key_)) != PMC_OK) return e;
    if (s.securityLevel == SNMP_SEC_LEVEL_AUTHPRIV &&
        (e = localize(s.securityPrivKey, s.securityPrivKeyLen, &priv_key_)) != PMC_OK)
      return e;
  }
  // The engine ID is known: the engine has nothing to probe while opening.
  e = builder_.open(PMS_V3_FLAG_DONT_PROBE);
  if (e != PMC_OK) return e;
  signature_ = signature_of(target);
  return PMC_OK;
}

bool CPmsV3Peer::serves(IPmsSnmpTarget* target) const {
  if (!builder_.handle() || signature_.empty()) return false;
  std::string signature = signature_of(target);
  const bool same = signature == signature_;
  wipe(signature);  // it holds the pass phrases
  if (!same) return false;
  const std::string id = engine_id_of(target);
  return id.empty() || id == builder_.engine_id();
}

void CPmsV3Peer::install_user() {
  const netsnmp_session& s = builder_.settings();
  if (s.securityNameLen == 0) return;
  const std::string& id = builder_.engine_id();
  const auto* engine = reinterpret_cast<const u_char*>(id.data());
  struct usmUser* u = usm_get_user(engine, id.size(), s.securityName);
  if (u && same_bytes(u->authKey, u->authKeyLen, auth_key_) && same_bytes(u->privKey, u->privKeyLen, priv_key_) &&
      (s.securityLevel == SNMP_SEC_LEVEL_NOAUTH ||
       same_oid(u->authProtocol, u->authProtocolLen, s.securityAuthProto, s.securityAuthProtoLen)) &&
      (s.securityLevel != SNMP_SEC_LEVEL_AUTHPRIV ||
       same_oid(u->privProtocol, u->privProtocolLen, s.securityPrivProto, s.securityPrivProtoLen)))
    return;
  if (u) remove_user(u);
  u = usm_create_user();
  if (!u) return;
  u->name = strdup(s.securityName);
  u->secName = strdup(s.securityName);
  u->engineID = copy_bytes(id);
  u->engineIDLen = id.size();
  if (s.securityLevel != SNMP_SEC_LEVEL_NOAUTH) {
    SNMP_FREE(u->authProtocol);
    u->authProtocol = snmp_duplicate_objid(s.securityAuthProto, s.securityAuthProtoLen);
    u->authProtocolLen = s.securityAuthProtoLen;
    u->authKey = copy_bytes(auth_key_);
    u->authKeyLen = u->authKey ? auth_key_.size() : 0;
  }
  if (s.securityLevel == SNMP_SEC_LEVEL_AUTHPRIV) {
    SNMP_FREE(u->privProtocol);
    u->privProtocol = snmp_duplicate_objid(s.securityPrivProto, s.securityPrivProtoLen);
    u->privProtocolLen = s.securityPrivProtoLen;
    u->privKey = copy_bytes(priv_key_);
    u->privKeyLen = u->privKey ? priv_key_.size() : 0;
  }
  if (!u->name || !u->secName || !u->engineID) {
    usm_free_user(u);
    return;
  }
  u->userStatus = RS_ACTIVE;
  u->userStorageType = ST_READONLY;
  usm_add_user(u);
}

void CPmsV3Peer::forget_user() {
  const netsnmp_session& s = builder_.settings();
  if (s.securityNameLen == 0) return;
  const std::string& id = builder_.engine_id();
  struct usmUser* u = usm_get_user(reinterpret_cast<const u_char*>(id.data()), id.size(), s.securityName);
  // Only our own keys go: another session may have put its user in since.
  if (u && same_bytes(u->authKey, u->authKeyLen, auth_key_) && same_bytes(u->privKey, u->privKeyLen, priv_key_))
    remove_user(u);
}

LONG CPmsV3Peer::exchange(IPmsPdu* pdu, IPmsSnmpTarget* target) {
  pdu->set_request_id(pms_next_request_id());
  LONG e = builder_.build(pdu);
  if (e != PMC_OK) return e;
  netsnmp_session* session = snmp_sess_session(builder_.handle());
  // The caller may change the time-out between requests (a walk cuts it to its deadline).
  session->retries = target->get_retries();
  session->timeout = static_cast<long>(target->get_timeout()) * 1000L;
  session->s_snmp_errno = 0;
  WaitState state;
  state.peer = this;
  netsnmp_pdu* reply = nullptr;
  const int status = synch_response_cb(builder_.handle(), builder_.take_pdu(), &reply, response_callback, &state);
  LONG mapped = PMC_OK;
  if (status != STAT_SUCCESS) {
    log_exchange_failure("snmp_synch_response", builder_.handle());
    mapped = map_exchange_status(status, engine_errno_of(builder_.handle()));
  }
  if (!reply) return mapped != PMC_OK ? mapped : PMC_E_RECEIVE;
  LONG read = PMC_OK;
  {
    Hold hold(engine_lock());  // the engine frees the reply
    CPmsV3ReplyReader reader(reply);
    read = reader.read(pdu, target);
  }
  return mapped != PMC_OK ? mapped : read;
}

LONG v3RequestSession::get_engine_id_broad_cast(IPmsSnmpTarget* target, IPmcPtrList<IPmsSnmpTarget>* engines) {
  PmcTraceScope trace(pmc_snmp_log(), "v3RequestSession::get_engine_id_broad_cast");
  if (!target || !engines) return PMC_E_INVALIDARG;
  CPmsV3RequestBuilder builder(true);
  if (LONG e = open_probe(target, &builder); e != PMC_OK) return e;

  if (netsnmp_transport* transport = snmp_sess_transport(builder.handle()); transport && transport->sock >= 0) {
    int on = 1;
    if (setsockopt(transport->sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
      snmp_log()->print(PMC_LOG_ERROR, "fail setsockopt(). can't set broadcast flag. errno=%d", errno);
  }
  DiscoveryState state;
  state.request_target = target;
  state.engines = engines;
  netsnmp_pdu* reply = nullptr;
  const int status =
      synch_response_cb(builder.handle(), builder.take_pdu(), &reply, broadcast_callback, &state.wait, &state);
  if (reply) snmp_free_pdu(reply);
  if (status == STAT_SUCCESS) return PMC_OK;
  log_exchange_failure("snmp_sess_synch_response_cb", builder.handle());
  const LONG code = map_exchange_status(status, engine_errno_of(builder.handle()));
  return code == PMC_E_TIMEOUT ? PMC_OK : code;
}

LONG v3RequestSession::send_broad_cast_sync(IPmsPdu* pdu, IPmsSnmpTarget* target, IPmsSnmpPacketList** out) {
  PmcTraceScope trace(pmc_snmp_log(),
                      "v3RequestSession::send_broad_cast_sync(IPmsPdu*, IPmsSnmpTarget*, IPmsSnmpPacketList**)");
  if (!pdu || !target || !out) return PMC_E_INVALIDARG;
  if (!pms_usm_of(target)) return PMC_E_NOTSUPPORTED;
  engine_start();

  auto* engines = new (std::nothrow) CPmcPtrList<IPmsSnmpTarget>();
  if (!engines) return PMC_E_OUTOFMEMORY;
  LONG e = get_engine_id_broad_cast(target, engines);
  IPmsSnmpPacketList* packets = nullptr;
  if (e == PMC_OK) packets = pms_create_packet_list(&e);
  if (e != PMC_OK) {
    engines->destroy();
    return e;
  }
  IPmcPtrListIterator* it = engines->create_iterator(&e);
  for (IPmsSnmpTarget* engine; it && (engine = engines->get_at(it)) != nullptr; engines->next(it)) {
    LONG ce = PMC_OK;
    IPmsSnmpTarget* to = target->clone(&ce);
    if (!to) continue;
    IPmsUsmTarget* usm = pms_usm_of(to);
    if (!usm) {
      to->destroy();
      e = PMC_E_INVALIDARG;
      break;
    }
    IPmcString* id = pms_usm_of(engine)->get_engine_id();
    if (to->set_address(engine->get_address()) != PMC_OK ||
        usm->set_engine_id(reinterpret_cast<const unsigned char*>(id->c_str()), static_cast<ULONG>(id->length())) !=
            PMC_OK) {
      to->destroy();
      continue;
    }
    IPmsPdu* request = pdu->clone(&ce);
    if (!request) {
      to->destroy();
      continue;
    }
    // Each engine gets engine state of its own (its engine ID is known).
    CPmsV3Peer peer;
    e = peer.open(to);
    if (e == PMC_OK) e = peer.exchange(request, to);
    if (e != PMC_OK) {
      request->destroy();
      to->destroy();
      if (skips_engine(e)) continue;
      break;
    }
    IPmsSnmpPacket* packet = pms_create_packet(&ce);
    if (!packet) {
      request->destroy();
      to->destroy();
      continue;
    }
    packet->set_pdu(request);
    packet->set_target(to);
    if (packets->add_tail(packet) != PMC_OK) packet->destroy();
  }
  if (it) engines->release_iterator(it);
  engines->destroy();
  if (e == PMC_OK || skips_engine(e)) {
    *out = packets;
    return PMC_OK;
  }
  packets->destroy();
  return e;
}
