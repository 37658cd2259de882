// Sessions: what sends a PDU to a target and brings its reply back into the
// same PDU. The dispatcher picks the community session (SNMPv1/SNMPv2c, our
// own codec) or the SNMPv3 session (the net-snmp engine) by the target.
#pragma once

#include <tarnsnmp/pms_target.h>

class IPmsSnmpSession {
 public:
  virtual void destroy() = 0;
  // Sends the PDU and waits for its reply, which replaces the PDU's content;
  // the target receives the address the reply came from.
  virtual LONG send_sync(IPmsPdu* pdu, IPmsSnmpTarget* target) = 0;
  virtual LONG send_sync(IPmsSnmpPacket* packet) = 0;
  // Sends to a broadcast destination and collects one reply packet per agent.
  virtual LONG send_broad_cast_sync(IPmsSnmpPacket* packet, IPmsSnmpPacketList** out) = 0;
  virtual LONG send_broad_cast_sync(IPmsPdu* pdu, IPmsSnmpTarget* target, IPmsSnmpPacketList** out) = 0;

 protected:
  ~IPmsSnmpSession() = default;
};

IPmsSnmpSession* pms_create_session_dispatcher(LONG* err);

// The next request id: one counter for the whole process and both sessions,
// advanced atomically; the first id handed out is 0.
LONG pms_next_request_id();
