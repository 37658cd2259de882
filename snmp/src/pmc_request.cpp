// What init builds for a request object: address, target and PDU.
#include <tarnsnmp/pmc_get_data.h>
#include <tarnsnmp/pmc_request.h>
#include <tarnsnmp/pmc_result.h>

#include <cstring>

namespace {

// Clears the pointer as well, so release_all can run repeatedly, from init and again from the
// destructor, without destroying an object twice.
template <class T>
void release(T*& p) {
  if (p) p->destroy();
  p = nullptr;
}

}  // namespace

// A failed read is only remembered here. init reports it when a community is needed, and a
// successful set_community clears it.
CPmcRequest::CPmcRequest() { community_error_ = pmc_read_community_setting(community_); }

CPmcRequest::~CPmcRequest() { release_all(); }

void CPmcRequest::release_all() {
  release(address_);
  release(pdu_);
  release(community_target_);
  release(usm_);
}

LONG CPmcRequest::set_community(const char* text) {
  if (!text) return PMC_E_INVALIDARG;
  // Looking one character past the limit tells a text of exactly PMC_COMMUNITY_MAX characters,
  // which fits, from a longer one, which is refused.
  const size_t n = strnlen(text, PMC_COMMUNITY_MAX + 1);
  if (n > PMC_COMMUNITY_MAX) return PMC_E_INVALIDARG;
  std::memcpy(community_, text, n + 1);
  community_error_ = PMC_OK;
  // Success returns the number of bytes stored with the terminator, not PMC_OK: "public" gives 7.
  return static_cast<LONG>(n + 1);
}

LONG CPmcRequest::init(const char* address, IPmcNetworkAddress::EProtocol protocol, USHORT port, int version,
                       const char* user, int security_level, int auth_protocol, int priv_protocol,
                       const char* auth_pass_phrase, const char* priv_pass_phrase, const char* context_name,
                       int timeout_ms, int retries, ULONG max_size) {
  // Starts from nothing on each call. If a later step fails, the objects made so far stay until
  // the next release_all, and pdu_ stays null, which makes add_oid_string refuse to work.
  release_all();
  LONG e = PMC_OK;
  address_ = pmc_create_network_address(&e);
  if (!address_) return e != PMC_OK ? e : PMC_E_OUTOFMEMORY;
  if ((e = address_->set(address, protocol, port)) != PMC_OK) return e;
  if (protocol == IPmcNetworkAddress::PROTOCOL_UDP || protocol == IPmcNetworkAddress::PROTOCOL_UDP6) {
    // Zero asks for the protocol's maximum, and larger values are cut down to it. For protocols
    // other than these three the size is passed on unchanged.
    if (max_size == 0 || max_size > PMC_MAX_SIZE_UDP) max_size = PMC_MAX_SIZE_UDP;
  } else if (protocol == IPmcNetworkAddress::PROTOCOL_IPX) {
    if (max_size == 0 || max_size > PMC_MAX_SIZE_IPX) max_size = PMC_MAX_SIZE_IPX;
  }
  version_ = version;
  IPmsSnmpTarget* target = nullptr;
  if (version == PMS_SNMP_V3) {
    usm_ = pms_create_usm_target(&e);
    if (!usm_) return e;
    usm_->set_timeout(timeout_ms);
    usm_->set_retries(retries);
    usm_->set_version(PMS_SNMP_V3);
    if ((e = usm_->set_address(address_)) != PMC_OK) return e;
    // The security settings are not part of the general target interface, so they are set through
    // the USM view of the same object.
    IPmsUsmTarget* u = pms_usm_of(usm_);
    u->set_user(user);
    u->set_security_level(security_level);
    u->set_auth_protocol(auth_protocol);
    u->set_priv_protocol(priv_protocol);
    u->set_auth_pass_phrase(auth_pass_phrase);
    u->set_priv_pass_phrase(priv_pass_phrase);
    u->set_context_name(context_name);
    target = usm_;
  } else {
    // A community the machine setting could not give is no community to send.
    if (community_error_ != PMC_OK) return community_error_;
    community_target_ = pms_create_community_target(&e);
    if (!community_target_) return e;
    community_target_->set_timeout(timeout_ms);
    community_target_->set_retries(retries);
    community_target_->set_version(PMS_SNMP_V1);
    if ((e = pms_community_of(community_target_)->set_community(community_)) != PMC_OK) return e;
    if ((e = community_target_->set_address(address_)) != PMC_OK) return e;
    target = community_target_;
  }
  target->set_max_size(max_size);
  pdu_ = pms_create_pdu(&e);
  return e;
}

LONG CPmcRequest::add_oid_string(const char* oid, bool instance0) {
  // The PDU exists only after a successful init, so this also catches calls made too early.
  if (!pdu_) return PMC_E_INVALIDARG;
  LONG e = PMC_OK;
  IPmsOid* o = pms_create_oid_from_string(oid, &e);
  if (!o) return e;
  // With instance0 set, the text "0" is appended to name a scalar's single instance:
  // 1.3.6.1.2.1.1.3 becomes 1.3.6.1.2.1.1.3.0.
  if (instance0 && (e = o->append("0")) != PMC_OK) {
    o->destroy();
    return e;
  }
  return pdu_->add_varbind(o, nullptr);
}

LONG pmc_address_protocol(const char* text, int* protocol) {
  if (!protocol) return PMC_E_INVALIDARG;
  IPmcNameResolver* resolver = nullptr;
  LONG e = pmc_get_name_resolver(&resolver);
  if (e != PMC_OK) return e;
  // Starting from PROTOCOL_NONE gives the caller a defined value even when get_protocol fails. If
  // the resolver itself cannot be had, protocol is not written.
  IPmcNetworkAddress::EProtocol p = IPmcNetworkAddress::PROTOCOL_NONE;
  e = resolver->get_protocol(text, &p);
  *protocol = p;
  return e;
}
