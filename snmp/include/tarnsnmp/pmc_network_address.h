// IPmcNetworkAddress: a destination, source or sender of a datagram: a host
// held as text, a transport protocol and a port. The text is the address's
// identity; two addresses compare by their texts after normalisation.
// IPmcNameResolver answers the questions about texts (protocol, canonical
// form, lookups); one per process, of a kind fixed when it is created.
#pragma once

#include <tarnplat/wintypes.h>
#include <tarnsnmp/pmc_ptr_list.h>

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

// An empty address (no host, protocol or port); *error 0, or -3 with null.
IPmcNetworkAddress* pmc_create_network_address(LONG* error);
// An address of the host text's protocol and the port. A text of no known
// protocol gives its error and null; otherwise the address, with *error the
// result of storing the text.
IPmcNetworkAddress* pmc_create_network_address(const char* host, USHORT port, LONG* error);

// Winsock's address family of a protocol and back (UDP 2, IPX 6, UDP/IPv6 23).
// An unknown family maps to PROTOCOL_NONE; an unknown protocol passes unchanged.
int pmc_family_of(IPmcNetworkAddress::EProtocol protocol);
IPmcNetworkAddress::EProtocol pmc_protocol_of(int family);

// The wildcard ("any") host texts.
#define PMC_ANY_HOST_UDP "0.0.0.0"
#define PMC_ANY_HOST_IPX "00000000:000000000000"
#define PMC_ANY_HOST_UDP6 "0000:0000:0000:0000:0000:0000:0000:0000"

class IPmcNameResolver {
 public:
  using EProtocol = IPmcNetworkAddress::EProtocol;

  virtual LONG normalize_address(const char* text, IPmcString** out) = 0;
  virtual LONG get_protocol(const char* text, EProtocol* out) = 0;
  virtual LONG resolve_host(const char* name, IPmcPtrList<IPmcNetworkAddress>** out) = 0;
  virtual LONG get_host_name(const char* text, IPmcString** out) = 0;
  virtual LONG get_local_address(EProtocol protocol, IPmcNetworkAddress** out) = 0;
  virtual LONG get_service_port(const char* service, EProtocol protocol, USHORT* out) = 0;
  virtual LONG get_source_address(const IPmcNetworkAddress* destination, IPmcNetworkAddress** out) = 0;
  virtual LONG check_protocol(EProtocol protocol, bool* out) = 0;
  // Built on the above, the same for both kinds.
  virtual LONG is_valid_address(const char* text, bool* out) = 0;
  virtual LONG compare_addresses(const char* a, const char* b, bool* equal) = 0;

 protected:
  ~IPmcNameResolver() = default;
};

// Creates the process's resolver when there is none (0, or -3); *out (when
// given) receives it. The kind is chosen once: the getaddrinfo kind when the
// socket library offers getaddrinfo, getnameinfo and freeaddrinfo.
LONG pmc_get_name_resolver(IPmcNameResolver** out = nullptr);
