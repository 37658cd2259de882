// The request object behind pmc_create_get_data.
#include <tarnsnmp/pmc_community.h>
#include <tarnsnmp/pmc_get_data.h>
#include <tarnsnmp/pmc_network_address.h>
#include <tarnsnmp/pmc_request.h>
#include <tarnsnmp/pmc_result.h>
#include <tarnsnmp/pmc_walk.h>
#include <tarnsnmp/pms_session.h>
#include <tarnsnmp/pms_target.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Whether a is after b in the order of their arcs (the order agents walk in;
// IPmsOid::compare orders texts).
bool arcs_after(IPmsOid* a, IPmsOid* b) {
  const LONG na = a->get_length(), nb = b->get_length();
  for (LONG i = 0; i < na && i < nb; ++i) {
    const ULONG x = a->get_sub_id(static_cast<ULONG>(i), nullptr);
    const ULONG y = b->get_sub_id(static_cast<ULONG>(i), nullptr);
    if (x != y) return x > y;
  }
  return na > nb;
}

bool is_exception(IPmsValue* v) {
  const LONG t = v ? v->get_type() : 0;
  return t == PMS_TYPE_NOSUCHOBJECT || t == PMS_TYPE_NOSUCHINSTANCE || t == PMS_TYPE_ENDOFMIBVIEW;
}

// Whether each var-bind of a GET or SET reply names the object the request
// asked for in its place. An agent may answer fewer (an SNMPv1 agent's
// error echoes the request), never another object nor more: a value under
// another name is not the asked object's, whatever its type.
bool names_what_was_asked(IPmsVarBindList* asked, IPmsVarBindList* reply) {
  if (!reply) return true;
  if (!asked || reply->count() > asked->count()) return false;
  for (ULONG i = 0; i < reply->count(); ++i) {
    IPmsOid* a = asked->at(i) ? asked->at(i)->get_oid() : nullptr;
    IPmsOid* r = reply->at(i) ? reply->at(i)->get_oid() : nullptr;
    LONG err = PMC_OK;
    if (!a || !r || r->compare(a, &err) != PMS_OID_EQUAL || err != PMC_OK) return false;
  }
  return true;
}

class CPmcGetData final : public IPmcGetData {
 public:
  void destroy() override { delete this; }

  LONG set_community(const char* text) override { return request_.set_community(text); }

  LONG init(const char* address, IPmcNetworkAddress::EProtocol protocol, USHORT port, int version, const char* user,
            int security_level, int auth_protocol, int priv_protocol, const char* auth_pass_phrase,
            const char* priv_pass_phrase, const char* context_name, int timeout_ms, int retries,
            ULONG max_size) override {
    return request_.init(address, protocol, port, version, user, security_level, auth_protocol, priv_protocol,
                         auth_pass_phrase, priv_pass_phrase, context_name, timeout_ms, retries, max_size);
  }

  LONG add_oid_string(const char* oid, bool instance0) override { return request_.add_oid_string(oid, instance0); }

  LONG add_oid_string(const char* oid, const char* instance, LONG value) override {
    if (!pdu()) return PMC_E_INVALIDARG;
    LONG e = PMC_OK;
    IPmsOid* o = pms_create_oid_from_string(oid, &e);
    if (!o) return e;
    IPmsValue* v = pms_create_value_from_long(value, PMS_TYPE_INTEGER, &e);
    if (v) e = o->append(instance);
    if (!v || e != PMC_OK) {
      o->destroy();
      if (v) v->destroy();
      return e;
    }
    return pdu()->add_varbind(o, v);
  }

  LONG set_data() override {
    LONG e = send_checked(PMS_PDU_SET);
    if (e != PMC_OK) return e;
    // Every refusal is a failure (noSuchName, noAccess, notWritable, ...).
    return pdu()->get_error_status() != PMS_ERROR_STATUS_NONE ? PMC_E_NOVALUE : PMC_OK;
  }

  LONG get_data(IPmcPtrList<IPmsPdu>* out, const char* root) override;

  LONG get_data(char* text) override {
    if (!text) return PMC_E_INVALIDARG;
    LONG e = send_checked(PMS_PDU_GET);
    if (e != PMC_OK) return e;
    IPmsValue* v = pop();
    if (!v) return PMC_E_NOVALUE;
    LONG ignored = PMC_OK;
    IPmcString* s = v->to_string(&ignored);
    if (s && s->c_str()) {
      const size_t n = std::min<size_t>(static_cast<size_t>(s->length()), PMC_COMMUNITY_MAX);
      std::memcpy(text, s->c_str(), n);
      text[n] = '\0';
    }
    if (s) s->destroy();
    v->destroy();
    return PMC_OK;
  }

  LONG get_data(LONG* values, int count) override {
    if (!values && count > 0) return PMC_E_INVALIDARG;
    LONG e = send_checked(PMS_PDU_GET);
    if (e != PMC_OK) return e;
    for (int i = 0; i < count; ++i) {
      IPmsValue* v = pop();
      if (!v) return PMC_E_NOVALUE;
      values[i] = v->to_long(nullptr);
      v->destroy();
    }
    return PMC_OK;
  }

  LONG get_data(LONG* value) override { return value ? get_data(value, 1) : PMC_E_INVALIDARG; }

  LONG get_address_protocol(const char* text, int* protocol) override {
    return pmc_address_protocol(text, protocol);
  }

  LONG set_walk_bounds(ULONG max_rows, ULONG deadline_ms) override {
    walk_bounds_.max_rows = max_rows;
    walk_bounds_.deadline_ms = deadline_ms;
    return PMC_OK;
  }

 private:
  IPmsPdu* pdu() const { return request_.pdu(); }

  // One exchange of the PDU as the given type through a fresh dispatcher.
  LONG send(int type, IPmsSnmpSession* dispatcher = nullptr) {
    if (!pdu()) return PMC_E_INVALIDARG;
    pdu()->set_type(type);
    LONG e = PMC_OK;
    IPmsSnmpSession* own = dispatcher ? nullptr : pms_create_session_dispatcher(&e);
    IPmsSnmpSession* d = dispatcher ? dispatcher : own;
    if (!d) return e;
    e = d->send_sync(pdu(), request_.target());
    if (own) own->destroy();
    return e;
  }

  // A GET or SET exchanged and its reply checked against the request. A
  // reply that names another object is refused: nothing of it is read, and
  // the PDU asks what it asked before.
  LONG send_checked(int type) {
    if (!pdu()) return PMC_E_INVALIDARG;
    LONG e = PMC_OK;
    IPmsVarBindList* asked = pdu()->get_varbind_list() ? pdu()->get_varbind_list()->clone(&e) : nullptr;
    if (pdu()->get_varbind_list() && !asked) return e != PMC_OK ? e : PMC_E_OUTOFMEMORY;
    e = send(type);
    if (e == PMC_OK && !names_what_was_asked(asked, pdu()->get_varbind_list())) {
      pdu()->set_varbind_list(asked);
      asked = nullptr;
      e = PMC_E_REPLY_NAME;
    }
    if (asked) asked->destroy();
    return e;
  }

  IPmsValue* pop() {
    IPmsValue* v = nullptr;
    pdu()->pop_varbind(nullptr, &v);
    return v;
  }

  CPmcRequest request_;
  PmcWalkBounds walk_bounds_{0, 0};
};

LONG CPmcGetData::get_data(IPmcPtrList<IPmsPdu>* out, const char* root) {
  if (!pdu() || !out) return PMC_E_INVALIDARG;
  PmcWalkBounds bounds = pmc_read_walk_bounds();
  if (walk_bounds_.max_rows) bounds.max_rows = walk_bounds_.max_rows;
  if (walk_bounds_.deadline_ms) bounds.deadline_ms = walk_bounds_.deadline_ms;
  CPmcWalkGuard guard(bounds);
  LONG e = PMC_OK;
  IPmsSnmpSession* dispatcher = pms_create_session_dispatcher(&e);
  if (!dispatcher) return e;
  IPmsOid* root_oid = pms_create_oid_from_string(root, &e);
  if (!root_oid) {
    dispatcher->destroy();
    return e;
  }
  IPmsSnmpTarget* target = request_.target();
  const int timeout = target ? target->get_timeout() : 0;
  const int retries = target ? target->get_retries() : 0;
  for (;;) {
    // The clock is read once a step: a second reading could find the
    // deadline passed after the first found time left, and the tries below
    // would then be cut to nothing.
    const ULONG left = guard.remaining_ms();
    if (left == 0) {
      e = PMC_E_WALK_DEADLINE;
      break;
    }
    // No exchange waits past the walk's deadline: the tries are cut to it
    // (per_try is at least 1 ms and at most left, so left / per_try >= 1).
    bool cut = false;
    if (target) {
      const ULONG per_try = std::min<ULONG>(static_cast<ULONG>(std::max(timeout, 1)), left);
      const ULONG tries = std::min<ULONG>(static_cast<ULONG>(std::max(retries, 0)), left / per_try - 1);
      cut = per_try < static_cast<ULONG>(timeout) || tries < static_cast<ULONG>(retries);
      target->set_timeout(static_cast<int>(per_try));
      target->set_retries(static_cast<int>(tries));
    }
    // The name asked for: the walk ends when the reply does not go past it.
    IPmsVarBindList* asked_list = pdu()->get_varbind_list();
    IPmsOid* asked = asked_list && asked_list->count() ? asked_list->at(0)->get_oid()->clone(&e) : nullptr;
    e = send(PMS_PDU_GETNEXT, dispatcher);
    if (e != PMC_OK) {
      // Tries cut to the deadline that ran out: the deadline ended the walk.
      if (e == PMC_E_TIMEOUT && cut) e = PMC_E_WALK_DEADLINE;
      if (asked) asked->destroy();
      break;
    }
    const int status = pdu()->get_error_status();
    IPmsVarBindList* list = pdu()->get_varbind_list();
    IPmsVarBind* first = list && list->count() ? list->at(0) : nullptr;
    bool go_on = false;
    if (status == PMS_ERROR_STATUS_NOSUCHNAME) {
      e = PMC_OK;  // an SNMPv1 agent's end of its view
    } else if (status != PMS_ERROR_STATUS_NONE) {
      e = PMC_E_NOVALUE;
    } else if (!first) {
      e = PMC_E_NOVALUE;
    } else if (is_exception(first->get_value())) {
      e = PMC_OK;
    } else {
      const LONG where = first->get_oid()->compare(root_oid, &e);
      if (e == PMC_OK) go_on = where == PMS_OID_OTHER_IS_PREFIX || where == PMS_OID_THIS_IS_PREFIX;
      // Within the subtree, an agent that does not move forward would walk
      // forever: that is its fault, not the table's end.
      if (go_on && asked && !arcs_after(first->get_oid(), asked)) {
        e = PMC_E_WALK_NOT_ADVANCING;
        go_on = false;
      }
    }
    if (asked) asked->destroy();
    if (!go_on) break;
    e = guard.add_row();
    if (e != PMC_OK) break;
    IPmsPdu* row = pdu()->clone(&e);
    if (!row) break;
    // A list that takes no more rows (its owner's bounds reached) ends the walk.
    e = out->add_tail(row);
    if (e != PMC_OK) {
      row->destroy();
      break;
    }
  }
  if (target) {
    target->set_timeout(timeout);
    target->set_retries(retries);
  }
  root_oid->destroy();
  dispatcher->destroy();
  return e;
}

}  // namespace

extern "C" IPmcGetData* pmc_create_get_data(LONG* err) {
  auto* g = new (std::nothrow) CPmcGetData();
  pmc_set_error(err, g ? PMC_OK : PMC_E_OUTOFMEMORY);
  return g;
}
