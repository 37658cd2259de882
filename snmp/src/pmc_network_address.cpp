// Network addresses: host text, protocol, port. Texts are stored with the
// letters A-F lowered; the process's name resolver answers for them.
#include <tarnsnmp/pmc_network_address.h>
#include <tarnsnmp/pmc_result.h>
#include <tarnsnmp/pms_value.h>

#include <tarnplat/winsock2.h>

#include <cstring>
#include <new>
#include <string>

#include "pms_make.h"

namespace {

using EProtocol = IPmcNetworkAddress::EProtocol;

// Lowers only the hex digits, so "FE80::1" becomes "fe80::1" while letters from G onward keep
// their case.
std::string lower_hex_letters(const char* text) {
  std::string s = text;
  for (char& c : s)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Returns the shared resolver, which the caller must not delete, or null with the reason in err.
IPmcNameResolver* resolver(LONG* err) {
  IPmcNameResolver* r = nullptr;
  *err = pmc_get_name_resolver(&r);
  return r;
}

class CPmcNetworkAddress final : public IPmcNetworkAddress {
 public:
  void destroy() override { delete this; }

  // Everything is checked before anything is replaced, so a failure leaves the old host and
  // protocol in place. The first accepted text fixes the protocol when none is set; after that an
  // address of PROTOCOL_UDP refuses "::1" with PMC_E_INVALIDARG.
  LONG set_host(const char* text) override {
    if (!text) return PMC_E_INVALIDARG;
    LONG e = PMC_OK;
    IPmcString* s = make_string(lower_hex_letters(text).c_str(), &e);
    if (!s) return e;
    IPmcNameResolver* r = resolver(&e);
    EProtocol protocol = PROTOCOL_NONE;
    if (r) e = r->get_protocol(text, &protocol);
    if (e == PMC_OK && protocol_ != PROTOCOL_NONE && protocol_ != protocol) e = PMC_E_INVALIDARG;
    if (e != PMC_OK) {
      s->destroy();
      return e;
    }
    if (protocol_ == PROTOCOL_NONE) protocol_ = protocol;
    replace_host(s);
    return PMC_OK;
  }

  // Stores the text without asking the resolver whether it is an address. PROTOCOL_NONE and port 0
  // mean keep the present value, so clearing either takes set_protocol or set_port.
  LONG set(const char* text, EProtocol protocol, USHORT port) override {
    if (!text) return PMC_E_INVALIDARG;
    LONG e = PMC_OK;
    IPmcString* s = make_string(lower_hex_letters(text).c_str(), &e);
    if (!s) return e;
    replace_host(s);
    if (protocol != PROTOCOL_NONE) protocol_ = protocol;
    if (port != 0) port_ = port;
    return PMC_OK;
  }

  // The string stays owned by this address and is destroyed when the host is next replaced.
  IPmcString* get_host_value() override { return host_; }

  LONG get(IPmcString** host, EProtocol* protocol, USHORT* port) override {
    if (!host) return PMC_E_INVALIDARG;
    if (!host_) return PMC_E_INVALIDARG;
    // The caller gets its own copy of the host. Protocol and port are written even if the copy
    // fails.
    LONG e = host_->clone(host);
    if (protocol) *protocol = protocol_;
    if (port) *port = port_;
    return e;
  }

  LONG set_protocol(EProtocol protocol) override {
    protocol_ = protocol;
    return PMC_OK;
  }
  LONG set_port(USHORT port) override {
    port_ = port;
    return PMC_OK;
  }
  EProtocol get_protocol() override { return protocol_; }
  USHORT get_port() override { return port_; }

  bool equals(const IPmcNetworkAddress* other) override {
    if (!other) return false;
    auto* o = const_cast<IPmcNetworkAddress*>(other);
    const char* mine = get_host_text();
    const char* theirs = o->get_host_text();
    if (!mine || !theirs) return false;
    LONG e = PMC_OK;
    IPmcNameResolver* r = resolver(&e);
    bool same = false;
    if (!r || r->compare_addresses(mine, theirs, &same) != PMC_OK) return false;
    // Port 0 in the other address matches any port, but not the reverse: an address with port 161
    // equals one with port 0, while the one with port 0 does not equal it.
    return same && protocol_ == o->get_protocol() && (o->get_port() == 0 || o->get_port() == port_);
  }

  LONG clone(IPmcNetworkAddress** out) override {
    if (!out) return PMC_E_INVALIDARG;
    auto* copy = new (std::nothrow) CPmcNetworkAddress;
    if (!copy) return PMC_E_INVALIDARG;
    // An address without a host cannot be cloned, because set refuses a null text. The values set
    // would skip, PROTOCOL_NONE and port 0, are already the defaults of a new object.
    LONG e = copy->set(get_host_text(), protocol_, port_);
    if (e != PMC_OK) {
      copy->destroy();
      return e;
    }
    *out = copy;
    return PMC_OK;
  }

  bool is_valid() override {
    const char* text = get_host_text();
    LONG e = PMC_OK;
    IPmcNameResolver* r = resolver(&e);
    EProtocol protocol = PROTOCOL_NONE;
    return text && r && r->get_protocol(text, &protocol) == PMC_OK && protocol != PROTOCOL_NONE;
  }

  LONG normalize() override {
    const char* text = get_host_text();
    if (!text) return PMC_E_INVALIDARG;
    LONG e = PMC_OK;
    IPmcNameResolver* r = resolver(&e);
    if (!r) return e;
    IPmcString* canonical = nullptr;
    e = r->normalize_address(text, &canonical);
    if (e != PMC_OK) return e;
    // The host string is rewritten in place, so the object from get_host_value remains the same
    // one. If the resolver fails, the host is left as it was.
    e = host_->assign(canonical->c_str() ? canonical->c_str() : "");
    canonical->destroy();
    return e;
  }

  const char* get_host_text() override { return host_ ? host_->c_str() : nullptr; }

 private:
  // Private, so an address can only be released through destroy() and cannot live on the stack.
  ~CPmcNetworkAddress() {
    if (host_) host_->destroy();
  }

  static IPmcString* make_string(const char* text, LONG* err) {
    return pms_make_filled(err, pmc_create_string, [&](IPmcString* s) { return s->assign(text); });
  }

  // Takes ownership of s and frees the string it replaces.
  void replace_host(IPmcString* s) {
    if (host_) host_->destroy();
    host_ = s;
  }

  IPmcString* host_ = nullptr;
  EProtocol protocol_ = PROTOCOL_NONE;
  USHORT port_ = 0;
};

}  // namespace

IPmcNetworkAddress* pmc_create_network_address(LONG* error) { return pms_new<CPmcNetworkAddress>(error); }

IPmcNetworkAddress* pmc_create_network_address(const char* host, USHORT port, LONG* error) {
  LONG e = PMC_OK;
  IPmcNetworkAddress* a = pms_new<CPmcNetworkAddress>(&e);
  if (!a) {
    pmc_set_error(error, e);
    return nullptr;
  }
  IPmcNameResolver* r = resolver(&e);
  EProtocol protocol = IPmcNetworkAddress::PROTOCOL_NONE;
  // The protocol is derived from the host text, so a host name that is not an address fails here
  // and the new object is destroyed.
  if (r) e = host ? r->get_protocol(host, &protocol) : PMC_E_INVALIDARG;
  if (e != PMC_OK) {
    a->destroy();
    pmc_set_error(error, e);
    return nullptr;
  }
  pmc_set_error(error, a->set(host, protocol, port));
  return a;
}

int pmc_family_of(IPmcNetworkAddress::EProtocol protocol) {
  switch (protocol) {
    case IPmcNetworkAddress::PROTOCOL_NONE: return WS_AF_UNSPEC;
    case IPmcNetworkAddress::PROTOCOL_UDP: return WS_AF_INET;
    case IPmcNetworkAddress::PROTOCOL_IPX: return WS_AF_IPX;
    case IPmcNetworkAddress::PROTOCOL_UDP6: return WS_AF_INET6;
    // A value outside the list passes through as a family number. The way back is not symmetrical:
    // pmc_protocol_of turns unknown families into PROTOCOL_NONE.
    default: return static_cast<int>(protocol);
  }
}

IPmcNetworkAddress::EProtocol pmc_protocol_of(int family) {
  switch (family) {
    case WS_AF_INET: return IPmcNetworkAddress::PROTOCOL_UDP;
    case WS_AF_IPX: return IPmcNetworkAddress::PROTOCOL_IPX;
    case WS_AF_INET6: return IPmcNetworkAddress::PROTOCOL_UDP6;
    default: return IPmcNetworkAddress::PROTOCOL_NONE;
  }
}
