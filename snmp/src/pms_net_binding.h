// What the community session and the request object need of the network
// layer: a bound datagram socket and an empty network address. The network
// layer (Winsock binding, CPmcNetworkAddress) plugs in here; until it is
// there the binding answers -201 and -10, and tests install stand-ins of
// their own.
#pragma once

#include <tarnsnmp/pmc_network_address.h>
#include <tarnsnmp/pmc_result.h>

// A bound datagram socket (the operations the sessions use, in the order of
// the library's socket class).
class IPmsDatagram {
 public:
  virtual void destroy() = 0;
  virtual LONG send(const void* buffer, int size, IPmcNetworkAddress* to) = 0;
  // One datagram within timeout_ms (-1: no limit): 0 with the sender (a new
  // address the caller destroys), -203 when none came, -204 when receiving
  // failed or the datagram did not fit the buffer.
  virtual LONG receive(void* buffer, int size, long timeout_ms, int* received, IPmcNetworkAddress** from) = 0;
  virtual IPmcNetworkAddress* get_local_address() = 0;
  virtual LONG set_broadcast(bool on) = 0;

 protected:
  ~IPmsDatagram() = default;
};

struct PmsNetBinding {
  // A socket of the protocol bound to the port (0: any port).
  LONG (*create_datagram)(IPmcNetworkAddress::EProtocol protocol, USHORT port, IPmsDatagram** out);
  // An address with no host, protocol 0 and port 0.
  IPmcNetworkAddress* (*create_address)(LONG* err);
  // The protocol of an address text or host name (the name resolver).
  LONG (*get_protocol)(const char* text, int* protocol);
};

const PmsNetBinding& pms_net();
// Replaces the binding (tests); returns the one it replaced.
PmsNetBinding pms_set_net_binding(const PmsNetBinding& binding);
