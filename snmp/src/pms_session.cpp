// The request-id counter, the packet forms shared by the sessions and the
// session dispatcher.
#include "pms_session_internal.h"

#include <tarnsnmp/pmc_log.h>

#include <atomic>
#include <mutex>
#include <new>

LONG pms_next_request_id() {
  // Unsigned, so passing 2^31 wraps instead of overflowing.
  static std::atomic<ULONG> next{0};
  return static_cast<LONG>(next.fetch_add(1, std::memory_order_relaxed));
}

namespace {

// Takes the PDU and target out of the packet for one call and puts them back.
template <class Call>
LONG with_packet_contents(IPmsSnmpPacket* packet, Call call) {
  if (!packet) return PMC_E_INVALIDARG;
  IPmsPdu* pdu = packet->take_pdu();
  IPmsSnmpTarget* target = packet->take_target();
  const LONG e = call(pdu, target);
  packet->set_pdu(pdu);
  packet->set_target(target);
  return e;
}

}  // namespace

LONG pms_send_packet(IPmsSnmpSession* session, IPmsSnmpPacket* packet) {
  return with_packet_contents(packet, [&](IPmsPdu* pdu, IPmsSnmpTarget* target) {
    return session->send_sync(pdu, target);
  });
}

LONG pms_broadcast_packet(IPmsSnmpSession* session, IPmsSnmpPacket* packet, IPmsSnmpPacketList** out) {
  if (!out) return PMC_E_INVALIDARG;
  return with_packet_contents(packet, [&](IPmsPdu* pdu, IPmsSnmpTarget* target) {
    return session->send_broad_cast_sync(pdu, target, out);
  });
}
