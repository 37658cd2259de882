// IPmcNetworkAddress: a destination, source or sender of a datagram: a host
// held as text, a transport protocol and a port. Targets hold one and copy it
// through clone().
#pragma once

#include <tarnplat/wintypes.h>

class IPmcString;

class IPmcNetworkAddress {
 public:
  enum EProtocol : LONG { PROTOCOL_NONE = 0, PROTOCOL_UDP = 1, PROTOCOL_IPX = 2, PROTOCOL_UDP6 = 4 };

  virtual void destroy() = 0;
  virtual LONG set_host(const char* text) = 0;
  virtual LONG set(const char* text, EProtocol protocol, USHORT port) = 0;
  virtual IPmcString* get_host_value() = 0;
  virtual LONG get(IPmcString** host, EProtocol* protocol, USHORT* port) = 0;
  virtual LONG set_protocol(EProtocol protocol) = 0;
  virtual LONG set_port(USHORT port) = 0;
  virtual EProtocol get_protocol() = 0;
  virtual USHORT get_port() = 0;
  virtual bool equals(const IPmcNetworkAddress* other) = 0;
  virtual LONG clone(IPmcNetworkAddress** out) = 0;
  virtual bool is_valid() = 0;
  virtual LONG normalize() = 0;
  virtual const char* get_host_text() = 0;

 protected:
  ~IPmcNetworkAddress() = default;
};
