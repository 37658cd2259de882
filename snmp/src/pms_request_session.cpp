// RequestSession: SNMPv1/SNMPv2c requests through our own codec over a
// datagram socket, with retries, splitting and broadcast; and the
// SessionDispatcher in front of it and of the SNMPv3 session.
#include "pms_session_internal.h"
#include "pms_v3_engine.h"

#include <tarnplat/winbase.h>
#include <tarnsnmp/pmc_log.h>
#include <tarnsnmp/pmc_socket.h>
#include <tarnsnmp/pmc_string.h>

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

IPmcLogSession* snmp_log() { return pmc_snmp_log().get(); }

// One datagram is read into a buffer of this size: the largest UDP payload,
// so an agent's reply is never cut by the receive (a cut datagram is a
// receive failure, and a long value would fail the whole exchange).
constexpr int kReceiveBufferSize = 65535;
// Characters of an IPX host text that name its network.
constexpr size_t kIpxNetworkDigits = 8;
// Must be kIpxNetworkDigits characters long, since on_local_network compares exactly that many.
constexpr char kIpxAnyNetwork[] = "00000000";

// Copies a received datagram into a byte buffer of exactly its size.
CPmcByteBuffer* datagram_buffer(const BYTE* data, int size, LONG* err) {
  // The caller owns the returned buffer. A null return comes with its reason in err.
  CPmcByteBuffer* b = pmc_create_byte_buffer(err);
  if (!b) return nullptr;
  if (!b->allocate(static_cast<ULONG>(size))) {
    b->destroy();
    pmc_set_error(err, PMC_E_OUTOFMEMORY);
    return nullptr;
  }
  // An empty datagram is legal in UDP; the copy is skipped for it because memcpy needs valid
  // pointers even for a size of 0.
  if (size > 0) std::memcpy(b->get_data(), data, static_cast<size_t>(size));
  return b;
}

// Milliseconds since the last mark (the platform's tick, which honours the
// test time scale like every wait of the platform).
class Stopwatch {
 public:
  // Returns the time since construction or the previous lap and starts the next one. The unsigned
  // subtraction stays right when the tick count wraps around: a mark of 0xFFFFFFFB and a now of 5
  // give 10.
  DWORD lap() {
    const DWORD now = GetTickCount();
    const DWORD elapsed = now - mark_;
    mark_ = now;
    return elapsed;
  }

 private:
  DWORD mark_ = GetTickCount();
};

}  // namespace

// Exchanges a request for its reply. send_sync opens or reuses the socket, and send_and_receive
// encodes, retries and decodes the reply into the same PDU. If the request or its reply is too
// big, fragment_process spreads the var-binds over several PDUs, sends each one and merges the
// replies. Broadcasts take a separate path, where collect turns the reply of a new sender into a
// packet. Calls share one socket and one receive buffer, so they must not overlap on a session.
class RequestSession final : public IPmsSnmpSession {
 public:
  void destroy() override { delete this; }
  LONG send_sync(IPmsPdu* pdu, IPmsSnmpTarget* target) override;
  LONG send_sync(IPmsSnmpPacket* packet) override { return pms_send_packet(this, packet); }
  LONG send_broad_cast_sync(IPmsSnmpPacket* packet, IPmsSnmpPacketList** out) override {
    return pms_broadcast_packet(this, packet, out);
  }
  LONG send_broad_cast_sync(IPmsPdu* pdu, IPmsSnmpTarget* target, IPmsSnmpPacketList** out) override;
  virtual LONG reserved(void*, void*, void*, void*) { return PMC_E_NOTSUPPORTED; }
  virtual ~RequestSession() {
    if (socket_) socket_->destroy();
  }

 private:
  LONG open_socket(IPmsSnmpTarget* target);
  LONG encode(IPmsPdu* pdu, IPmsSnmpTarget* target, CPmcByteBuffer* out, LONG* fragments);
  LONG send_and_receive(IPmsPdu* pdu, IPmsSnmpTarget* target, LONG* fragments);
  LONG fragment_pdu(IPmsPdu* pdu, LONG count, IPmcPtrList<IPmsPdu>** out);
  LONG fragment_process(IPmsPdu* pdu, IPmsSnmpTarget* target, LONG count);
  // Adds the reply of a new sender to the list; an error drops the datagram.
  LONG collect(IPmsSnmpTarget* target, LONG request_id, IPmcNetworkAddress* from, const BYTE* data, int size,
               IPmsSnmpPacketList* list);

  DataGramSocket* socket_ = nullptr;
  // Protocol and local port that socket_ was opened for; send_sync compares them with the target
  // to decide on reuse.
  IPmcNetworkAddress::EProtocol socket_protocol_ = IPmcNetworkAddress::PROTOCOL_NONE;
  USHORT socket_port_ = 0;
  // Allocated once per session and overwritten by each receive, so its content holds only until
  // the next one; datagram_buffer makes the copy that is parsed.
  std::vector<BYTE> datagram_ = std::vector<BYTE>(kReceiveBufferSize);
};

// The old socket goes first, because the new one may ask for the same local port. With socket_
// null, send_sync does not take the reuse path.
LONG RequestSession::open_socket(IPmsSnmpTarget* target) {
  if (socket_) socket_->destroy();
  socket_ = nullptr;
  socket_protocol_ = target->get_address()->get_protocol();
  socket_port_ = target->get_local_port();
  return pmc_create_datagram_socket(socket_protocol_, socket_port_, &socket_);
}

LONG RequestSession::send_sync(IPmsPdu* pdu, IPmsSnmpTarget* target) {
  if (!pdu || !target || !target->get_address()) return PMC_E_INVALIDARG;
  // The socket of the previous request serves the next one of the same kind
  // (a walk's): replies to earlier requests are told apart by their ids.
  const bool same_socket = socket_ && socket_protocol_ == target->get_address()->get_protocol() &&
                           socket_port_ == target->get_local_port();
  LONG e = same_socket ? PMC_OK : open_socket(target);
  if (e != PMC_OK) return e;
  LONG fragments = 0;
  e = send_and_receive(pdu, target, &fragments);
  // A nonzero fragments means that the request or the reply was too big, and it overrides the
  // error in e. Nothing has been decoded into pdu in that case, so it still holds the request to
  // split.
  return fragments ? fragment_process(pdu, target, fragments) : e;
}

// Each call assigns a new request id, so every fragment has its own and a late reply to an earlier
// request does not match. A message that is too big but can be split returns PMC_E_TOOBIG, with
// fragments set to 2 or more.
LONG RequestSession::encode(IPmsPdu* pdu, IPmsSnmpTarget* target, CPmcByteBuffer* out, LONG* fragments) {
  pdu->set_request_id(pms_next_request_id());
  LONG written = 0;
  LONG e = pms_get_translator_registry()->encode(pdu, target, out, &written);
  const ULONG max = target->get_max_size();
  if (e == PMC_E_TOOBIG) {
    // written is used here as the number of var-binds that fitted, and the division rounds up: 10
    // var-binds with 4 written give (10 + 4 - 1) / 4 = 3. If written is not below the count, 2 is
    // taken so that the split still makes the parts smaller.
    IPmsVarBindList* list = pdu->get_varbind_list();
    const LONG n = list ? static_cast<LONG>(list->count()) : 0;
    // Not even one var-bind fitted, so splitting cannot help. fragments stays 0, which makes
    // send_sync return this error.
    if (written <= 0) return PMC_E_CANNOT_SPLIT;
    *fragments = written >= n ? 2 : (n + written - 1) / written;
    return PMC_E_TOOBIG;
  }
  if (e != PMC_OK) return e;
  // The message was encoded but exceeds the target's limit, so its size sets the number of parts,
  // rounded up: 3500 bytes with a limit of 1400 give (3500 + 1399) / 1400 = 3.
  if (out->remaining() > max) {
    *fragments = static_cast<LONG>((out->remaining() + max - 1) / max);
    return PMC_E_TOOBIG;
  }
  return PMC_OK;
}

// On success pdu holds the reply instead of the request. If fragments is nonzero on return, the
// caller has to split the PDU; otherwise the return value is the outcome.
LONG RequestSession::send_and_receive(IPmsPdu* pdu, IPmsSnmpTarget* target, LONG* fragments) {
  LONG e = PMC_OK;
  CPmcByteBuffer* request = pmc_create_byte_buffer(&e);
  if (!request) return e;
  e = encode(pdu, target, request, fragments);
  if (e != PMC_OK) {
    request->destroy();
    return e;
  }
  IPmcNetworkAddress* to = target->get_address();
  snmp_log()->print(PMC_LOG_INFO, "_send_and_receive(): timeout= %d, retries=%d", target->get_timeout(),
                    target->get_retries());
  CPmsTranslatorRegistry* registry = pms_get_translator_registry();
  BYTE* const datagram = datagram_.data();
  LONG result = PMC_E_TIMEOUT;
  bool done = false;
  // Attempt 0 is the first send, so 2 retries mean up to three sends. All carry the same bytes and
  // request id, so a slow answer to an earlier try is still accepted during a later one.
  for (int attempt = 0; !done && attempt <= target->get_retries(); ++attempt) {
    snmp_log()->print(PMC_LOG_DEBUG, "_send_and_receive(): try %d, destination=%s", attempt, to->get_host_text());
    e = socket_->send(request->get_current(), static_cast<int>(request->remaining()), to);
    // A failed send ends the exchange at once; retries are only for replies that do not come.
    if (e != PMC_OK) {
      result = e;
      break;
    }
    // Each attempt gets the full timeout anew. Datagrams that are not the answer use up part of it
    // without ending the wait.
    long remaining = target->get_timeout();
    Stopwatch watch;
    while (!done && remaining > 0) {
      int received = 0;
      IPmcNetworkAddress* from = nullptr;
      e = socket_->receive(datagram, kReceiveBufferSize, remaining, &received, &from);
      if (e == PMC_E_TIMEOUT) {
        snmp_log()->print(PMC_LOG_ERROR, "_send_and_receive(): receive timeout.");
        // This ends only the current attempt: done stays false, so the outer loop sends again
        // while retries are left.
        result = e;
        break;
      }
      if (e != PMC_OK) {
        snmp_log()->print(PMC_LOG_ERROR, "_send_and_receive(): error=%d.", static_cast<int>(e));
        result = e;
        done = true;
        break;
      }
      snmp_log()->print(PMC_LOG_DEBUG, "_send_and_receive(): receive from %s", from->get_host_text());
      // Whatever happens to this datagram, the wait never grows past the timeout.
      remaining -= static_cast<long>(watch.lap());
      // A datagram from any address but the target's is dropped, and the wait goes on with the
      // time that is left.
      if (!to->equals(from)) {
        from->destroy();
        continue;
      }
      CPmcByteBuffer* reply = datagram_buffer(datagram, received, &e);
      if (!reply) {
        from->destroy();
        result = e;
        done = true;
        break;
      }
      LONG status = 0, id = 0, type = PMS_PDU_UNSET;
      // The header values are read before anything is decoded into pdu, because pdu must keep the
      // request and its id until the right reply is found.
      e = registry->peek(reply, &status, &id, &type, target->get_kind());
      if (e == PMC_OK && type != PMS_PDU_RESPONSE) {
        // Only a Response answers a request: a request or trap that carries
        // our id (an echo, a loop, a forgery) is dropped like any message
        // that is not the reply.
        snmp_log()->print(PMC_LOG_ERROR, "_send_and_receive(): received pdu is not a response.");
        // Not final: done stays false, and a later datagram, timeout or attempt overwrites this
        // result. A wrong request id is handled the same way.
        result = PMC_E_MALFORMED;
      } else if (e == PMC_OK && id != pdu->get_request_id()) {
        snmp_log()->print(PMC_LOG_DEBUG,
                          "[RequestSession::check_received_raw_packet] request id not match. "
                          "sended packet[%ud]:received packet[%ud].",
                          static_cast<unsigned>(pdu->get_request_id()), static_cast<unsigned>(id));
        result = PMC_E_REQID;
      } else if (e == PMC_OK && status == PMS_ERROR_STATUS_TOOBIG) {
        // The agent could not fit its answer into one message. Two fragments halve the var-binds
        // asked for at once; if a half is still too much, fragment_process splits it again.
        snmp_log()->print(PMC_LOG_DEBUG, "_send_and_receive(): receive packet is too big.");
        *fragments = 2;
        result = PMC_E_TOOBIG_REPLY;
        done = true;
      } else {
        if (e == PMC_OK) e = registry->decode(reply, pdu, target, -1);
        // e may come from peek as well as from decode. A malformed message does not end the wait,
        // since the real reply may still arrive; any other outcome, success included, is final.
        if (e == PMC_E_MALFORMED) {
          result = e;
        } else {
          result = e;
          done = true;
          if (e == PMC_OK) target->set_address(from);
        }
      }
      reply->destroy();
      from->destroy();
    }
  }
  request->destroy();
  return result;
}

// Moves the var-binds of pdu, in their order, into count new PDUs that carry a copy of its header.
// out is written only on success.
LONG RequestSession::fragment_pdu(IPmsPdu* pdu, LONG count, IPmcPtrList<IPmsPdu>** out) {
  IPmsVarBindList* all = pdu->take_varbind_list();
  const LONG n = all ? static_cast<LONG>(all->count()) : 0;
  // The remainder is handed out one by one to the first fragments: 10 var-binds and a count of 3
  // give a share of 3 and fragments of 4, 3 and 3. With fewer var-binds than fragments the share
  // is 0 and the split is refused, which is also what ends the recursion in fragment_process.
  const LONG share = count > 0 ? n / count : 0;
  if (share == 0) {
    snmp_log()->print(PMC_LOG_ERROR, "[RequestSession::fragment_pdu] can't fragment the packet[%d] any more.",
                      pdu->get_request_id());
    pdu->set_varbind_list(all);
    return PMC_E_CANNOT_SPLIT;
  }
  LONG e = PMC_OK;
  IPmcPtrList<IPmsPdu>* list = pms_create_pdu_list(&e);
  for (LONG k = 0; list && k < count && e == PMC_OK; ++k) {
    IPmsPdu* fragment = pms_create_pdu(&e);
    if (!fragment) break;
    e = fragment->copy_header(pdu);
    IPmsVarBindList* part = e == PMC_OK ? all->take_front(static_cast<ULONG>(share + (k < n % count ? 1 : 0)), &e)
                                        : nullptr;
    if (part) fragment->set_varbind_list(part);
    if (e == PMC_OK) e = list->add_tail(fragment);
    if (e != PMC_OK) fragment->destroy();
  }
  if (!list || e != PMC_OK) {
    // The PDU gets back every var-bind, the moved ones in their order first.
    IPmsVarBindList* back = nullptr;
    if (list) {
      back = pms_create_varbind_list(nullptr);
      IPmcPtrListIterator* it = list->create_iterator(nullptr);
      for (IPmsPdu* f; back && it && (f = list->get_at(it)) != nullptr; list->next(it))
        while (IPmsVarBind* vb = f->pop_varbind()) back->add(vb);
      if (it) list->release_iterator(it);
      list->destroy();
    }
    if (back) {
      while (IPmsVarBind* vb = all->pop_front()) back->add(vb);
      all->destroy();
      all = back;
    }
    pdu->set_varbind_list(all);
    return e != PMC_OK ? e : PMC_E_OUTOFMEMORY;
  }
  // The PDU keeps the emptied list because fragment_process merges the replies into it.
  pdu->set_varbind_list(all);  // now empty
  *out = list;
  return PMC_OK;
}

// Works in two passes: first each fragment is sent and turned into its own reply, then the replies
// are merged into pdu. Nothing is merged unless every fragment was answered.
LONG RequestSession::fragment_process(IPmsPdu* pdu, IPmsSnmpTarget* target, LONG count) {
  IPmcPtrList<IPmsPdu>* fragments = nullptr;
  LONG e = fragment_pdu(pdu, count, &fragments);
  if (e != PMC_OK) return e;
  snmp_log()->print(PMC_LOG_INFO, "[RequestSession::fragment_process] packet[%d] is fragmented to %d.",
                    pdu->get_request_id(), static_cast<int>(fragments->count()));
  IPmcPtrListIterator* it = fragments->create_iterator(&e);
  for (IPmsPdu* f; it && e == PMC_OK && (f = fragments->get_at(it)) != nullptr; fragments->next(it)) {
    LONG again = 0;
    e = send_and_receive(f, target, &again);
    // This fragment is still too big, so the outcome of splitting it replaces the error in e. The
    // callers pass a count of at least 2, so each level has fewer var-binds per PDU and the
    // recursion is bounded.
    if (again) e = fragment_process(f, target, again);
  }
  if (e != PMC_OK) {
    if (it) fragments->release_iterator(it);
    fragments->destroy();
    return e;
  }
  // The first pass left the iterator at the end of the list.
  fragments->rewind(it);
  bool first = true;
  LONG before = 0;
  IPmsVarBindList* merged = pdu->get_varbind_list();
  for (IPmsPdu* f; (f = fragments->get_at(it)) != nullptr; fragments->next(it)) {
    if (first) {
      // The first reply turns pdu from a request into a response. Its error fields are cleared so
      // that the test below can find the first fragment that reports an error.
      pdu->set_type(f->get_type());
      pdu->set_error_status(0);
      pdu->set_error_index(0);
      first = false;
    }
    // The first error wins. Its index counts within its own fragment, so the var-binds merged so
    // far are added: index 2 in the second fragment, after 4 var-binds, becomes 6. This has to run
    // before the loop below, which adds this fragment's own var-binds to before.
    if (pdu->get_error_status() == 0 && f->get_error_status() != 0) {
      pdu->set_error_status(f->get_error_status());
      pdu->set_error_index(f->get_error_index() + before);
    }
    while (IPmsVarBind* vb = f->pop_varbind()) {
      merged->add(vb);
      ++before;
    }
  }
  fragments->release_iterator(it);
  fragments->destroy();
  return PMC_OK;
}

namespace {

// Whether a sender may answer a broadcast to the destination: every sender
// for IP; for IPX one on the destination's network, or any when that is the
// any-network.
bool on_local_network(IPmcNetworkAddress* destination, IPmcNetworkAddress* sender) {
  if (destination->get_protocol() != IPmcNetworkAddress::PROTOCOL_IPX) return true;
  const char* d = destination->get_host_text();
  const char* s = sender->get_host_text();
  if (!d || !s) return false;
  if (std::strncmp(d, kIpxAnyNetwork, kIpxNetworkDigits) == 0) return true;
  // Only the leading network digits must agree; the rest of the host text may differ.
  return std::strncmp(d, s, kIpxNetworkDigits) == 0;
}

// Whether a packet of the list already holds the sender; -1 on failure.
int known_sender(IPmsSnmpPacketList* list, IPmcNetworkAddress* sender) {
  LONG e = PMC_OK;
  IPmcPtrListIterator* it = list->create_iterator(&e);
  if (!it) return -1;
  bool found = false;
  for (IPmsSnmpPacket* p; !found && (p = list->get_at(it)) != nullptr; list->next(it)) {
    // A packet without a target or address matches no sender and is passed over.
    IPmcNetworkAddress* a = p->get_target() ? p->get_target()->get_address() : nullptr;
    found = a && a->equals(sender);
  }
  list->release_iterator(it);
  return found ? 1 : 0;
}

}  // namespace

// target supplies only the kind. The reply is decoded into a new target and PDU, so the
// broadcast's own PDU keeps the request id that later replies are checked against.
LONG RequestSession::collect(IPmsSnmpTarget* target, LONG request_id, IPmcNetworkAddress* from, const BYTE* data,
                             int size, IPmsSnmpPacketList* list) {
  LONG e = PMC_OK;
  CPmcByteBuffer* buffer = datagram_buffer(data, size, &e);
  if (!buffer) return e;
  // Only replies to this request count: a late reply to an earlier one, or
  // anything else sent to the port, is not an agent's answer.
  LONG status = 0, id = 0, type = PMS_PDU_UNSET;
  e = pms_get_translator_registry()->peek(buffer, &status, &id, &type, target->get_kind());
  if (e == PMC_OK && type != PMS_PDU_RESPONSE) e = PMC_E_MALFORMED;
  if (e == PMC_OK && id != request_id) e = PMC_E_REQID;
  if (e != PMC_OK) {
    buffer->destroy();
    return e;
  }
  snmp_log()->print(PMC_LOG_DEBUG, "broad cast: receive from new address:%s", from->get_host_text());
  // Each object is created only if the one before it was, so e keeps the first failure and a null
  // packet stands for any of the three.
  IPmsSnmpTarget* t = pms_create_target(target->get_kind(), &e);
  IPmsPdu* pdu = t ? pms_create_pdu(&e) : nullptr;
  IPmsSnmpPacket* packet = pdu ? pms_create_packet(&e) : nullptr;
  if (packet) e = pms_get_translator_registry()->decode(buffer, pdu, t, -1);
  // known_sender later compares this address to recognise another reply from the same agent.
  if (packet && e == PMC_OK) e = t->set_address(from);
  buffer->destroy();
  // Packet, PDU and target are still separate here and are destroyed one by one. Once they are
  // attached below, only the packet is destroyed.
  if (!packet || e != PMC_OK) {
    if (packet) packet->destroy();
    if (pdu) pdu->destroy();
    if (t) t->destroy();
    return e;
  }
  packet->set_pdu(pdu);
  packet->set_target(t);
  if (list->add_tail(packet) != PMC_OK) packet->destroy();
  return PMC_OK;
}

// Gathers replies from any number of agents, so it does not stop at the first one but waits out
// the timeout of each attempt. A request that is too big is not split; the error from encode is
// returned. On success the caller receives the list in out, possibly empty.
LONG RequestSession::send_broad_cast_sync(IPmsPdu* pdu, IPmsSnmpTarget* target, IPmsSnmpPacketList** out) {
  PmcTraceScope trace(pmc_snmp_log(), "RequestSession::send_broad_cast_sync");
  if (!pdu || !target || !out || !target->get_address()) return PMC_E_INVALIDARG;
  // Unlike send_sync, this opens a new socket even when the present one would fit, so datagrams
  // still queued on the old one are not read here.
  LONG e = open_socket(target);
  if (e == PMC_OK) e = socket_->set_broadcast(true);
  if (e != PMC_OK) return e;
  CPmcByteBuffer* request = pmc_create_byte_buffer(&e);
  if (!request) return e;
  LONG fragments = 0;
  e = encode(pdu, target, request, &fragments);
  // The list is created only after a successful encode, so the null test below covers both
  // failures.
  IPmsSnmpPacketList* list = e == PMC_OK ? pms_create_packet_list(&e) : nullptr;
  if (!list) {
    request->destroy();
    return e;
  }
  IPmcNetworkAddress* to = target->get_address();
  snmp_log()->print(PMC_LOG_INFO, "broad cast: timeout= %d, retries=%d, destination=%s", target->get_timeout(),
                    target->get_retries(), to->get_host_text());
  BYTE* const datagram = datagram_.data();
  LONG result = PMC_OK;
  bool stop = false;
  // The request is repeated even if agents have answered, to reach those that did not get it.
  // Agents that are already in the list are skipped when they answer again.
  for (int attempt = 0; !stop && attempt <= target->get_retries(); ++attempt) {
    snmp_log()->print(PMC_LOG_DEBUG, "broad cast: try %d.", attempt);
    result = socket_->send(request->get_current(), static_cast<int>(request->remaining()), to);
    if (result != PMC_OK) break;
    long remaining = target->get_timeout();
    Stopwatch watch;
    while (remaining > 0) {
      int received = 0;
      IPmcNetworkAddress* from = nullptr;
      e = socket_->receive(datagram, kReceiveBufferSize, remaining, &received, &from);
      if (e == PMC_E_TIMEOUT) {
        // The usual end of an attempt, not a failure: the code after the loops treats it as
        // success.
        result = e;
        break;
      }
      // Charged before the error tests, so a datagram that is dropped below also costs time and a
      // stream of them cannot prolong the attempt.
      remaining -= static_cast<long>(watch.lap());
      if (e == PMC_E_RECEIVE) {
        // One datagram that could not be received (too big for the buffer):
        // dropped like any other that is no answer.
        snmp_log()->print(PMC_LOG_DEBUG, "broad cast: reply dropped (%d).", static_cast<int>(e));
        continue;
      }
      if (e != PMC_OK) {
        result = e;
        stop = true;
        break;
      }
      if (on_local_network(to, from)) {
        // Keeps one packet per agent, whether a further reply comes from a retry or from a
        // duplicated datagram.
        const int known = known_sender(list, from);
        if (known < 0) {
          snmp_log()->print(PMC_LOG_ERROR, "[RequestSession::send_broad_cast_sync] fail search_new_packet().");
          result = PMC_E_OUTOFMEMORY;
          stop = true;
        } else if (known == 0) {
          // A reply that cannot be read is dropped; collected packets stay.
          e = collect(target, pdu->get_request_id(), from, datagram, received, list);
          if (e != PMC_OK) snmp_log()->print(PMC_LOG_DEBUG, "broad cast: reply dropped (%d).", static_cast<int>(e));
        }
      }
      // Comes before the test of stop, so the address is also freed when the loop is left early.
      from->destroy();
      if (stop) break;
    }
  }
  request->destroy();
  // Agents that answer nothing (or only what cannot be read) leave the list
  // as it is; a broadcast fails only when it cannot send or receive at all.
  if (result == PMC_OK || result == PMC_E_TIMEOUT) {
    *out = list;
    return PMC_OK;
  }
  snmp_log()->print(PMC_LOG_ERROR, "broad cast: error=%d.", static_cast<int>(result));
  list->destroy();
  return result;
}

// --- dispatcher ---------------------------------------------------------------------

namespace {

// Passes a request to the session that fits its target: RequestSession for community targets,
// v3RequestSession for USM ones. Each is created at first use and kept until the dispatcher is
// destroyed, so state such as the socket of RequestSession carries over to the next request.
class SessionDispatcher final : public IPmsSnmpSession {
 public:
  void destroy() override { delete this; }
  LONG send_sync(IPmsPdu* pdu, IPmsSnmpTarget* target) override {
    if (!pdu || !target) return PMC_E_INVALIDARG;
    IPmsSnmpSession* s = nullptr;
    LONG e = get_session(target, &s);
    return e != PMC_OK ? e : s->send_sync(pdu, target);
  }
  LONG send_sync(IPmsSnmpPacket* packet) override {
    if (!packet) return PMC_E_INVALIDARG;
    IPmsSnmpSession* s = nullptr;
    // A packet may come without a target; get_session answers a null one with PMC_E_INVALIDARG.
    LONG e = get_session(packet->get_target(), &s);
    return e != PMC_OK ? e : s->send_sync(packet);
  }
  LONG send_broad_cast_sync(IPmsSnmpPacket* packet, IPmsSnmpPacketList** out) override {
    if (!packet) return PMC_E_INVALIDARG;
    IPmsSnmpSession* s = nullptr;
    LONG e = get_session(packet->get_target(), &s);
    return e != PMC_OK ? e : s->send_broad_cast_sync(packet, out);
  }
  LONG send_broad_cast_sync(IPmsPdu* pdu, IPmsSnmpTarget* target, IPmsSnmpPacketList** out) override {
    PmcTraceScope trace(pmc_snmp_log(), "SessionDispatcher::send_broad_cast_sync");
    if (!pdu || !target || !out) return PMC_E_INVALIDARG;
    IPmsSnmpSession* s = nullptr;
    LONG e = get_session(target, &s);
    return e != PMC_OK ? e : s->send_broad_cast_sync(pdu, target, out);
  }
  virtual ~SessionDispatcher() {
    if (community_) community_->destroy();
    if (v3_) v3_->destroy();
  }

 private:
  template <class Session>
  LONG lazily(IPmsSnmpSession** slot, IPmsSnmpSession** out) {
    // Without the lock, two threads with the first request could each create a session, and one
    // would overwrite and leak the other's.
    std::lock_guard<std::mutex> hold(lock_);
    if (!*slot) *slot = new (std::nothrow) Session();
    // The slot stays null after a failed allocation, so the next request tries again.
    if (!*slot) return PMC_E_OUTOFMEMORY;
    *out = *slot;
    return PMC_OK;
  }
  // Kind and version must agree: a community target with v2c gets community_, while the same kind
  // with v3 is refused before any session is created.
  LONG get_session(IPmsSnmpTarget* target, IPmsSnmpSession** out) {
    if (!target) return PMC_E_INVALIDARG;
    const int kind = target->get_kind(), version = target->get_version();
    if (kind == PMS_TARGET_USM && version == PMS_SNMP_V3) return lazily<v3RequestSession>(&v3_, out);
    if (kind == PMS_TARGET_COMMUNITY && (version == PMS_SNMP_V1 || version == PMS_SNMP_V2C))
      return lazily<RequestSession>(&community_, out);
    return PMC_E_INVALIDARG;
  }

  IPmsSnmpSession* community_ = nullptr;
  IPmsSnmpSession* v3_ = nullptr;
  std::mutex lock_;
};

}  // namespace

// Only the dispatcher is created here; its sessions follow with the first requests. err is set on
// success as well as on failure.
IPmsSnmpSession* pms_create_session_dispatcher(LONG* err) {
  auto* d = new (std::nothrow) SessionDispatcher();
  pmc_set_error(err, d ? PMC_OK : PMC_E_OUTOFMEMORY);
  return d;
}
