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

// What a synchronous exchange waits for (the engine's callback fills it).
struct WaitState {
  bool waiting = false;
  int status = STAT_SUCCESS;
  long request_id = 0;
  netsnmp_pdu* reply = nullptr;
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

// The engine's synchronous loop with a callback of our own: sends the PDU
// (consumed) and serves the session until the callback ends the wait.
int synch_response_cb(void* handle, netsnmp_pdu* pdu, netsnmp_pdu** reply, netsnmp_callback callback,
                      WaitState* state) {
  netsnmp_session* session = snmp_sess_session(handle);
  netsnmp_callback saved_callback = session->callback;
  void* saved_magic = session->callback_magic;
  session->callback = callback;
  session->callback_magic = state;
  state->waiting = true;
  state->status = STAT_SUCCESS;
  state->reply = nullptr;
  const int sent = snmp_sess_send(handle, pdu);
  if (sent == 0) {
    snmp_free_pdu(pdu);
    state->waiting = false;
    state->status = STAT_ERROR;
  } else {
    state->request_id = sent;
  }
  while (state->waiting) {
    int fds = 0;
    int block = 1;
    fd_set readable;
    FD_ZERO(&readable);
    timeval timeout{};
    snmp_sess_select_info(handle, &fds, &readable, &timeout, &block);
    const int count = select(fds, &readable, nullptr, nullptr, block ? nullptr : &timeout);
    if (count > 0) {
      snmp_sess_read(handle, &readable);
    } else if (count == 0) {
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

LONG v3RequestSession::send_sync(IPmsPdu* pdu, IPmsSnmpTarget* target) {
  PmcTraceScope trace(pmc_snmp_log(), "v3RequestSession::send_sync(IPmsSnmpPacket*)");
  engine_start();
  std::lock_guard<EngineLock> hold(engine_lock());
  engine_forget();
  return send_sync_internal(pdu, target);
}

LONG v3RequestSession::send_sync_internal(IPmsPdu* pdu, IPmsSnmpTarget* target) {
  PmcTraceScope trace(pmc_snmp_log(), "v3RequestSession::send_sync_internal(IPmsPdu*, IPmsSnmpTarget*)");
  if (!pdu || !target) return PMC_E_INVALIDARG;
  pdu->set_request_id(pms_next_request_id());
  CPmsV3RequestBuilder builder;
  LONG e = builder.prepare(target);
  if (e == PMC_OK) e = builder.open();
  if (e == PMC_OK) e = builder.build(pdu);
  if (e != PMC_OK) return e;

  netsnmp_pdu* reply = nullptr;
  const int status = snmp_sess_synch_response(builder.handle(), builder.take_pdu(), &reply);
  LONG mapped = PMC_OK;
  if (status != STAT_SUCCESS) {
    log_exchange_failure("snmp_synch_response", builder.handle());
    mapped = map_exchange_status(status, engine_errno_of(builder.handle()));
  }
  if (!reply) return mapped != PMC_OK ? mapped : PMC_E_RECEIVE;
  CPmsV3ReplyReader reader(reply);
  const LONG read = reader.read(pdu, target);
  return mapped != PMC_OK ? mapped : read;
}

LONG v3RequestSession::get_engine_id_broad_cast(IPmsSnmpTarget* target, IPmcPtrList<IPmsSnmpTarget>* engines) {
  PmcTraceScope trace(pmc_snmp_log(), "v3RequestSession::get_engine_id_broad_cast");
  if (!target || !engines) return PMC_E_INVALIDARG;
  LONG e = PMC_OK;
  IPmsPdu* probe = pms_create_pdu(&e);
  if (!probe) return e;
  probe->set_request_id(pms_next_request_id());
  // The probe is sent as the empty user without authentication, so the
  // session carries none of the target's credentials.
  IPmsSnmpTarget* anonymous = target->clone(&e);
  if (anonymous) {
    IPmsUsmTarget* usm = pms_usm_of(anonymous);
    if (usm) {
      usm->set_user("");
      usm->set_security_level(PMS_SEC_NOAUTH_NOPRIV);
      usm->set_engine_id(nullptr, 0);
    }
  }
  CPmsV3RequestBuilder builder(true);
  if (e == PMC_OK) e = builder.prepare(anonymous);
  if (e == PMC_OK) e = builder.open(PMS_V3_FLAG_DONT_PROBE);
  if (e == PMC_OK) e = builder.build(probe);
  probe->destroy();
  if (anonymous) anonymous->destroy();
  if (e != PMC_OK) return e;

  if (netsnmp_transport* transport = snmp_sess_transport(builder.handle()); transport && transport->sock >= 0) {
    int on = 1;
    if (setsockopt(transport->sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
      snmp_log()->print(PMC_LOG_ERROR, "fail setsockopt(). can't set broadcast flag. errno=%d", errno);
  }
  DiscoveryState state;
  state.request_target = target;
  state.engines = engines;
  netsnmp_pdu* reply = nullptr;
  const int status = synch_response_cb(builder.handle(), builder.take_pdu(), &reply, broadcast_callback, &state.wait);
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
  std::lock_guard<EngineLock> hold(engine_lock());
  engine_forget();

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
    // Each engine's exchange starts from an empty user cache as well.
    engine_forget();
    e = send_sync_internal(request, to);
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
