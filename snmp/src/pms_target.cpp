/*
 * Holds the SNMP targets, one identified by a community name and one by a USM user, and the packet
 * that joins a target with a PDU. Both targets share a base that keeps version, timing and an
 * owned clone of the network address; the kind-specific interface is reached through
 * query_interface, which pms_community_of and pms_usm_of wrap. Cloning creates a fresh target of
 * the same kind and fills it with copy_from, which takes the shared settings first and then those
 * of the kind. accept hands a target to a visitor, which lets a request builder tell the kinds
 * apart.
 */
#include <tarnsnmp/pms_codec.h>
#include <tarnsnmp/pms_target.h>
#include <tarnsnmp/pmc_string.h>

#include "pms_make.h"

#include <cstring>
#include <new>

namespace {

// The text must not be null. The copy includes the terminator, hence n + 1 bytes, and belongs to
// the caller, who frees it with delete[]; null means no memory.
char* copy_text(const char* text) {
  size_t n = std::strlen(text);
  char* p = new (std::nothrow) char[n + 1];
  if (p) std::memcpy(p, text, n + 1);
  return p;
}

// A null text equals only another null, so null and "" count as different.
bool texts_equal(const char* a, const char* b) {
  if (!a || !b) return a == b;
  return std::strcmp(a, b) == 0;
}

class CPmsTargetBase : public virtual IPmsSnmpTarget {
 public:
  // The base owns address_, so the derived destructors free only their own members.
  virtual ~CPmsTargetBase() {
    if (address_) address_->destroy();
  }
  // The setters store what they are given unchecked; a wrong version, for one, comes to light only
  // when the v3 request builder prepares and refuses it.
  void set_version(int v) override { version_ = v; }
  void set_timeout(int v) override { timeout_ = v; }
  void set_retries(int v) override { retries_ = v; }
  void set_max_size(ULONG v) override { max_size_ = v; }
  void set_local_port(USHORT v) override { local_port_ = v; }
  int get_version() const override { return version_; }
  int get_timeout() const override { return timeout_; }
  int get_retries() const override { return retries_; }
  ULONG get_max_size() const override { return max_size_; }
  USHORT get_local_port() const override { return local_port_; }

  // Stores a clone, so the caller keeps its own object and still has to destroy it. The old
  // address goes first, which means a failed clone leaves the target with no address; null simply
  // clears it.
  LONG set_address(IPmcNetworkAddress* address) override {
    if (address_) address_->destroy();
    address_ = nullptr;
    if (!address) return PMC_OK;
    IPmcNetworkAddress* copy = nullptr;
    LONG e = address->clone(&copy);
    if (e == PMC_OK) address_ = copy;
    return e;
  }
  // The pointer stays the target's property and is dead after the next set_address or copy_from.
  IPmcNetworkAddress* get_address() const override { return address_; }

  // Creates an empty target of this object's kind and lets its copy_from read this one, so a
  // setting missing from copy_from is also missing from each clone.
  IPmsSnmpTarget* clone(LONG* err) override {
    auto make = [this](LONG* e) {
      return get_kind() == PMS_TARGET_USM ? pms_create_usm_target(e) : pms_create_community_target(e);
    };
    return pms_make_filled(err, make, [this](IPmsSnmpTarget* t) { return t->copy_from(this); });
  }

 protected:
  LONG copy_common(const IPmsSnmpTarget* other) {
    // A self copy has to stop here: set_address destroys the held address before cloning its
    // argument, and the two would be the same object.
    if (other == this) return PMC_OK;
    LONG e = set_address(other->get_address());
    if (e != PMC_OK) return e;
    version_ = other->get_version();
    timeout_ = other->get_timeout();
    retries_ = other->get_retries();
    max_size_ = other->get_max_size();
    local_port_ = other->get_local_port();
    return PMC_OK;
  }

  int version_ = -1;
  int timeout_ = -1;
  int retries_ = 0;
  ULONG max_size_ = 0;
  IPmcNetworkAddress* address_ = nullptr;
  USHORT local_port_ = 0;
};

class CPmsCommunityTarget : public CPmsTargetBase, public IPmsCommunityTarget {
 public:
  ~CPmsCommunityTarget() override { delete[] community_; }
  LONG accept(IPmsMessageVisitor* v) override { return v ? v->on_community_target(this) : PMC_E_INVALIDARG; }
  void destroy() override { delete this; }
  // Drops the community only; address, version and timing stay.
  void clear() override {
    delete[] community_;
    community_ = nullptr;
  }
  LONG copy_from(const IPmsSnmpTarget* other) override {
    if (!other) return PMC_E_INVALIDARG;
    // The shared settings are taken before the kind is looked at, so a USM source still passes on
    // its address and timing although the call then returns PMC_E_INVALIDARG.
    LONG e = copy_common(other);
    if (e != PMC_OK) return e;
    if (other->get_kind() != PMS_TARGET_COMMUNITY) return PMC_E_INVALIDARG;
    if (other == this) return PMC_OK;
    auto* o = pms_community_of(const_cast<IPmsSnmpTarget*>(other));
    return set_community(o ? o->get_community() : nullptr);
  }
  // Compares the kind and the community text only; two targets with different addresses or
  // timeouts can be equal.
  bool equals(const IPmsSnmpTarget* other) override {
    if (!other || other->get_kind() != PMS_TARGET_COMMUNITY) return false;
    auto* o = pms_community_of(const_cast<IPmsSnmpTarget*>(other));
    return o && texts_equal(community_, o->get_community());
  }
  int get_kind() const override { return PMS_TARGET_COMMUNITY; }
  // A void pointer forgets which base it points to, so each case must cast to exactly the type the
  // receiver casts back to. With several bases these pointers can differ in value, and storing
  // plain this would break pms_community_of.
  void query_interface(int id, void** out) override {
    if (!out) return;
    switch (id) {
      case PMS_TID_TARGET: *out = static_cast<IPmsSnmpTarget*>(this); break;
      case PMS_TID_TARGET_IMPL: *out = static_cast<CPmsTargetBase*>(this); break;
      case PMS_TID_COMMUNITY:
      case PMS_TID_COMMUNITY_ALT: *out = static_cast<IPmsCommunityTarget*>(this); break;
      default: *out = nullptr; break;
    }
  }
  LONG set_community(const char* text) override {
    // Catches null over null and also the target's own text, which the delete below would free
    // before it could be copied.
    if (text == community_) return PMC_OK;
    delete[] community_;
    community_ = nullptr;
    if (!text) return PMC_OK;
    // If the copy fails the old community is already gone, leaving the target without one.
    community_ = copy_text(text);
    return community_ ? PMC_OK : PMC_E_OUTOFMEMORY;
  }
  const char* get_community() const override { return community_; }

 private:
  char* community_ = nullptr;
};

class CPmsUsmTarget : public CPmsTargetBase, public IPmsUsmTarget {
 public:
  ~CPmsUsmTarget() override {
    if (engine_id_) engine_id_->destroy();
  }
  // Must succeed before the target is used, because set_engine_id and copy_from work on engine_id_
  // without a null check; pms_create_usm_target sees to that.
  LONG init() {
    LONG e = PMC_OK;
    engine_id_ = pmc_create_string(&e);
    return e;
  }
  LONG accept(IPmsMessageVisitor* v) override { return v ? v->on_usm_target(this) : PMC_E_INVALIDARG; }
  void destroy() override { delete this; }
  void clear() override {}
  LONG copy_from(const IPmsSnmpTarget* other) override {
    if (!other) return PMC_E_INVALIDARG;
    LONG e = copy_common(other);
    if (e != PMC_OK) return e;
    if (other->get_kind() != PMS_TARGET_USM) return PMC_E_INVALIDARG;
    if (other == this) return PMC_OK;
    auto* o = pms_usm_of(const_cast<IPmsSnmpTarget*>(other));
    if (!o) return PMC_E_INVALIDARG;
    // Only the user name can be refused by length, so it goes first, before any other USM setting
    // has changed.
    if ((e = set_user(o->get_user())) != PMC_OK) return e;
    level_ = o->get_security_level();
    auth_ = o->get_auth_protocol();
    priv_ = o->get_priv_protocol();
    auth_pass_.assign(o->get_auth_pass_phrase());
    priv_pass_.assign(o->get_priv_pass_phrase());
    context_.assign(o->get_context_name());
    // The engine ID is binary and may contain zero bytes, so it travels with its length instead of
    // as a C string.
    IPmcString* id = o->get_engine_id();
    return set_engine_id(reinterpret_cast<const unsigned char*>(id->c_str()), static_cast<ULONG>(id->length()));
  }
  // Compares the user, level, protocols, pass phrases and context. Engine ID, address and timing
  // take no part, so a target still equals its former self after a reply has filled in the engine
  // ID.
  bool equals(const IPmsSnmpTarget* other) override {
    if (!other || other->get_kind() != PMS_TARGET_USM) return false;
    auto* o = pms_usm_of(const_cast<IPmsSnmpTarget*>(other));
    return o && user_.compare(o->get_user()) == 0 && level_ == o->get_security_level() &&
           auth_ == o->get_auth_protocol() && priv_ == o->get_priv_protocol() &&
           auth_pass_.compare(o->get_auth_pass_phrase()) == 0 &&
           priv_pass_.compare(o->get_priv_pass_phrase()) == 0 && context_.compare(o->get_context_name()) == 0;
  }
  int get_kind() const override { return PMS_TARGET_USM; }
  void query_interface(int id, void** out) override {
    if (!out) return;
    switch (id) {
      case PMS_TID_TARGET: *out = static_cast<IPmsSnmpTarget*>(this); break;
      case PMS_TID_TARGET_IMPL: *out = static_cast<CPmsTargetBase*>(this); break;
      case PMS_TID_USM:
      case PMS_TID_USM_ALT: *out = static_cast<IPmsUsmTarget*>(this); break;
      default: *out = nullptr; break;
    }
  }
  const char* get_user() const override { return user_.c_str(); }
  int get_security_level() const override { return level_; }
  int get_auth_protocol() const override { return auth_; }
  int get_priv_protocol() const override { return priv_; }
  const char* get_auth_pass_phrase() const override { return auth_pass_.c_str(); }
  const char* get_priv_pass_phrase() const override { return priv_pass_.c_str(); }
  const char* get_context_name() const override { return context_.c_str(); }
  IPmcString* get_engine_id() const override { return engine_id_; }
  LONG set_user(const char* user) override {
    // A name of exactly PMS_USM_USER_MAX characters passes; a longer one is refused and the old
    // name stays.
    if (user && std::strlen(user) > PMS_USM_USER_MAX) return PMC_E_INVALIDARG;
    user_.assign(user ? user : "");
    return PMC_OK;
  }
  LONG set_security_level(int v) override {
    level_ = v;
    return PMC_OK;
  }
  LONG set_auth_protocol(int v) override {
    auth_ = v;
    return PMC_OK;
  }
  LONG set_priv_protocol(int v) override {
    priv_ = v;
    return PMC_OK;
  }
  LONG set_auth_pass_phrase(const char* text) override {
    auth_pass_.assign(text ? text : "");
    return PMC_OK;
  }
  LONG set_priv_pass_phrase(const char* text) override {
    priv_pass_.assign(text ? text : "");
    return PMC_OK;
  }
  LONG set_context_name(const char* text) override {
    context_.assign(text ? text : "");
    return PMC_OK;
  }
  LONG set_engine_id(const unsigned char* bytes, ULONG length) override {
    // Null bytes or a zero length both clear the engine ID.
    if (!bytes || length == 0) return engine_id_->assign(nullptr, 0);
    return engine_id_->assign(bytes, static_cast<LONG>(length));
  }

 private:
  CPmcString user_;
  int level_ = 0;
  int auth_ = 0;
  int priv_ = 0;
  CPmcString auth_pass_;
  CPmcString priv_pass_;
  CPmcString context_;
  IPmcString* engine_id_ = nullptr;
};

// Owns its PDU and its target: both die with the packet unless a take method has released them.
class CPmsSnmpPacket : public IPmsSnmpPacket {
 public:
  ~CPmsSnmpPacket() override {
    if (pdu_) pdu_->destroy();
    if (target_) target_->destroy();
  }
  void destroy() override { delete this; }
  IPmsSnmpPacket* clone(LONG* err) override {
    return pms_make_filled(err, pms_new<CPmsSnmpPacket>, [this](CPmsSnmpPacket* p) {
      LONG e = PMC_OK;
      // The target's clone reports its error through e, which starts as PMC_OK; an absent part is
      // skipped and stays null in the copy.
      if (target_ && !(p->target_ = target_->clone(&e))) return e;
      if (pdu_ && !(p->pdu_ = pdu_->clone(&e))) return e;
      return e;
    });
  }
  bool equals(const IPmsSnmpPacket* other) override {
    if (!other) return false;
    IPmsPdu* op = other->get_pdu();
    IPmsSnmpTarget* ot = other->get_target();
    // Two missing parts match. A part present on one side only does not: a target's equals returns
    // false for null.
    bool pdus = (!pdu_ && !op) || (pdu_ && pdu_->equals(op));
    bool targets = (!target_ && !ot) || (target_ && target_->equals(ot));
    return pdus && targets;
  }
  void set_target(IPmsSnmpTarget* t) override {
    // Ownership passes to the packet. Setting the pointer it already holds must not destroy it,
    // hence the comparison.
    if (target_ && target_ != t) target_->destroy();
    target_ = t;
  }
  void set_pdu(IPmsPdu* p) override {
    if (pdu_ && pdu_ != p) pdu_->destroy();
    pdu_ = p;
  }
  IPmsSnmpTarget* take_target() override {
    // Ownership goes to the caller and the packet forgets the pointer, so a later set_target with
    // the same object puts it back without destroying anything.
    IPmsSnmpTarget* t = target_;
    target_ = nullptr;
    return t;
  }
  IPmsPdu* take_pdu() override {
    IPmsPdu* p = pdu_;
    pdu_ = nullptr;
    return p;
  }
  IPmsSnmpTarget* get_target() const override { return target_; }
  IPmsPdu* get_pdu() const override { return pdu_; }

 private:
  IPmsPdu* pdu_ = nullptr;
  IPmsSnmpTarget* target_ = nullptr;
};

}  // namespace

IPmsSnmpTarget* pms_create_community_target(LONG* err) { return pms_new<CPmsCommunityTarget>(err); }

IPmsSnmpTarget* pms_create_usm_target(LONG* err) {
  // Any failure to set the target up is a shortage of memory.
  return pms_make_filled(err, pms_new<CPmsUsmTarget>, [](CPmsUsmTarget* t) -> LONG {
    return t->init() == PMC_OK ? PMC_OK : PMC_E_OUTOFMEMORY;
  });
}

// Makes community targets only; a USM target comes from pms_create_usm_target, and each other kind
// gets null with PMC_E_INVALIDARG.
IPmsSnmpTarget* pms_create_target(int kind, LONG* err) {
  if (kind != PMS_TARGET_COMMUNITY) {
    pmc_set_error(err, PMC_E_INVALIDARG);
    return nullptr;
  }
  return pms_create_community_target(err);
}

IPmsSnmpPacket* pms_create_packet(LONG* err) {
  auto* p = new (std::nothrow) CPmsSnmpPacket();
  pmc_set_error(err, p ? PMC_OK : PMC_E_OUTOFMEMORY);
  return p;
}

IPmsSnmpPacketList* pms_create_packet_list(LONG* err) {
  auto* p = new (std::nothrow) CPmcPtrList<IPmsSnmpPacket>();
  pmc_set_error(err, p ? PMC_OK : PMC_E_OUTOFMEMORY);
  return p;
}

// Returns the same object seen through its community interface, not a new one, so there is nothing
// extra to destroy. The result is null for a null target or one of another kind, since
// query_interface then stores null.
IPmsCommunityTarget* pms_community_of(IPmsSnmpTarget* target) {
  if (!target) return nullptr;
  void* p = nullptr;
  target->query_interface(PMS_TID_COMMUNITY, &p);
  return static_cast<IPmsCommunityTarget*>(p);
}

IPmsUsmTarget* pms_usm_of(IPmsSnmpTarget* target) {
  if (!target) return nullptr;
  void* p = nullptr;
  target->query_interface(PMS_TID_USM, &p);
  return static_cast<IPmsUsmTarget*>(p);
}
