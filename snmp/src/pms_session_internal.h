// Helpers shared by the sessions.
#pragma once

#include <tarnsnmp/pms_session.h>

// The packet forms of a session: take the PDU and the target out of the
// packet, call the (pdu, target) form and put both back; -2 for no packet.
LONG pms_send_packet(IPmsSnmpSession* session, IPmsSnmpPacket* packet);
LONG pms_broadcast_packet(IPmsSnmpSession* session, IPmsSnmpPacket* packet, IPmsSnmpPacketList** out);
