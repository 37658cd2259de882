/*
 * Implements the in-memory SNMP message: a PDU holding header fields and a list of var-binds, each
 * of which pairs an OID with a value. The objects are tied together by raw owning pointers: the
 * PDU destroys its list, the list its var-binds, and a var-bind its OID and value. A set or a
 * successful add takes over what is passed in, while the detach, pop and take calls hand ownership
 * back to the caller. Getters only lend a pointer, which lasts until its holder replaces or
 * destroys the object. Memory failures are reported as status codes.
 */
#include <tarnsnmp/pms_pdu.h>

#include "pms_make.h"

#include <new>
#include <vector>

namespace {

// The pointer is passed by reference and ends up null, so a second release of the same member, for
// instance from a destructor, does nothing.
void release(IPmsOid*& oid) {
  if (oid) oid->destroy();
  oid = nullptr;
}
void release(IPmsValue*& value) {
  if (value) value->destroy();
  value = nullptr;
}

// Two nulls count as equal, and a null never equals an object. OIDs are compared through here too,
// since IPmsOid converts to IPmsValue.
bool values_equal(IPmsValue* a, IPmsValue* b) {
  if (!a || !b) return a == b;
  return a->equals(b);
}

// --- var-bind -------------------------------------------------------------------

class CPmsVarBind : public IPmsVarBind {
 public:
  ~CPmsVarBind() override {
    release(oid_);
    release(value_);
  }
  void destroy() override { delete this; }

  IPmsVarBind* clone(LONG* err) override {
    return pms_make_filled(err, pms_new<CPmsVarBind>, [this](CPmsVarBind* vb) {
      LONG e = PMC_OK;
      // A null member simply stays null in the copy. Only a failed clone of an existing object
      // ends the fill, with the code that the clone stored in e.
      if (oid_ && !(vb->oid_ = oid_->clone(&e))) return e;
      if (value_ && !(vb->value_ = value_->clone(&e))) return e;
      return e;
    });
  }

  bool equals(const IPmsVarBind* other) override {
    if (!other) return false;
    return values_equal(value_, other->get_value()) && values_equal(oid_, other->get_oid()) &&
           status_ == other->get_status();
  }

  // Takes over both pointers on success. The old content is released first, so if the NULL value
  // cannot be created the var-bind is left empty and the caller still owns oid.
  LONG set(IPmsOid* oid, IPmsValue* value) override {
    if (oid_ || value_) {
      release(oid_);
      release(value_);
    }
    // An SNMP var-bind carries a value field even in a request that only asks for one, so a null
    // pointer is replaced by an explicit NULL value.
    if (!value) {
      LONG e = PMC_OK;
      value = pms_create_value(PMS_TYPE_NULL, &e);
      if (!value) return e;
    }
    oid_ = oid;
    value_ = value;
    return PMC_OK;
  }
  LONG set_2(IPmsOid* oid, IPmsValue* value) override { return set(oid, value); }

  // Each part either goes to the caller or, where no out pointer is given, is destroyed. The
  // var-bind is empty afterwards, so destroying it cannot touch what was handed out.
  void detach(IPmsOid** oid, IPmsValue** value) override {
    if (oid)
      *oid = oid_;
    else
      release(oid_);
    if (value)
      *value = value_;
    else
      release(value_);
    oid_ = nullptr;
    value_ = nullptr;
  }

  void set_oid(IPmsOid* oid) override {
    // Setting the pointer that is already held must not release it, or the member would refer to a
    // destroyed object.
    if (oid != oid_) release(oid_);
    oid_ = oid;
  }
  void set_value(IPmsValue* value) override {
    if (value != value_) release(value_);
    value_ = value;
  }
  IPmsOid* get_oid() const override { return oid_; }
  IPmsValue* get_value() const override { return value_; }
  int get_status() const override { return status_; }
  void set_status(int status) override { status_ = status; }

 private:
  IPmsOid* oid_ = nullptr;
  IPmsValue* value_ = nullptr;
  int status_ = 0;
};

// --- var-bind list ------------------------------------------------------------

class CPmsVarBindList : public IPmsVarBindList {
 public:
  ~CPmsVarBindList() override {
    for (IPmsVarBind* vb : items_) vb->destroy();
  }
  void destroy() override { delete this; }

  IPmsVarBindList* clone(LONG* err) override {
    // sub_list rejects a start at or past the end, which 0 is for an empty list, so that case
    // needs a new empty list instead.
    if (!items_.empty()) return sub_list(0, count(), err);
    return pms_create_varbind_list(err);
  }

  // Compares position by position: the same var-binds in another order are not equal.
  bool equals(const IPmsVarBindList* other) override {
    if (!other || other->count() != count()) return false;
    for (ULONG i = 0; i < count(); ++i)
      if (!items_[i]->equals(other->at(i))) return false;
    return true;
  }

  ULONG count() const override { return static_cast<ULONG>(items_.size()); }

  LONG add(IPmsOid* oid, IPmsValue* value) override { return put(oid, value, false); }
  LONG add(IPmsVarBind* vb) override { return put(vb, false); }
  LONG insert(IPmsOid* oid, IPmsValue* value) override { return put(oid, value, true); }
  LONG insert(IPmsVarBind* vb) override { return put(vb, true); }

  // With an out pointer the caller receives the var-bind and must destroy it; without one it is
  // destroyed here. A bad index changes nothing.
  LONG remove(ULONG index, IPmsVarBind** out) override {
    if (index >= count()) return PMC_E_INVALIDARG;
    IPmsVarBind* vb = items_[index];
    items_.erase(items_.begin() + index);
    if (out)
      *out = vb;
    else
      vb->destroy();
    return PMC_OK;
  }

  // An empty list leaves the out pointers untouched, so the caller has to initialise them to
  // notice that case.
  void pop_front(IPmsOid** oid, IPmsValue** value) override {
    if (items_.empty()) return;
    IPmsVarBind* vb = items_.front();
    items_.erase(items_.begin());
    vb->detach(oid, value);
    vb->destroy();
  }

  IPmsVarBind* pop_front() override {
    if (items_.empty()) return nullptr;
    IPmsVarBind* vb = items_.front();
    items_.erase(items_.begin());
    return vb;
  }

  IPmsVarBind* at(ULONG index) const override { return index < count() ? items_[index] : nullptr; }

  // Copies up to n var-binds from start on; n may reach past the end. With 5 items, a start of 3
  // and an n of 10, items 3 and 4 are copied.
  IPmsVarBindList* sub_list(ULONG start, ULONG n, LONG* err) override {
    if (start >= count()) {
      pmc_set_error(err, PMC_E_INVALIDARG);
      return nullptr;
    }
    return pms_make_filled(err, pms_new<CPmsVarBindList>, [&](CPmsVarBindList* list) {
      LONG e = PMC_OK;
      // The difference i - start is compared instead of a sum start + n, which could wrap around
      // for a large n.
      for (ULONG i = start; i < count() && i - start < n; ++i) {
        IPmsVarBind* copy = items_[i]->clone(&e);
        if (!copy) return e;
        // The copy belongs to the new list only after put succeeds; until then it has to be
        // destroyed here.
        if ((e = list->put(copy, false)) != PMC_OK) {
          copy->destroy();
          return e;
        }
      }
      return e;
    });
  }

  // Moves the first n var-binds, or all of them if there are fewer, without cloning.
  IPmsVarBindList* take_front(ULONG n, LONG* err) override {
    return pms_make_filled(err, pms_new<CPmsVarBindList>, [&](CPmsVarBindList* list) -> LONG {
      ULONG moved = n < count() ? n : count();
      try {
        list->items_.assign(items_.begin(), items_.begin() + moved);
      } catch (const std::bad_alloc&) {
        return PMC_E_OUTOFMEMORY;
      }
      // Erased only once the other list holds the pointers. A failed assign thus leaves this list
      // complete, and after the erase each var-bind has a single owner again.
      items_.erase(items_.begin(), items_.begin() + moved);
      return PMC_OK;
    });
  }

  // index counts from 1, as the SNMP error-index does: with 3 items and an index of 2, items_[1]
  // gets status and the other two get PMS_VARBIND_STATUS_OTHER. Index 0 matches no item. The
  // widening cast keeps the comparison signed, so a negative index matches none either.
  void set_error(int status, int index) override {
    for (ULONG i = 0; i < count(); ++i)
      items_[i]->set_status(static_cast<LONGLONG>(i) + 1 == index ? status : PMS_VARBIND_STATUS_OTHER);
  }

  ULONG set_status_all(int status) override {
    for (IPmsVarBind* vb : items_) vb->set_status(status);
    return count();
  }

 private:
  // On success the list owns vb; on an error, including a vector that cannot grow, it stays with
  // the caller.
  LONG put(IPmsVarBind* vb, bool front) {
    if (!vb) return PMC_E_INVALIDARG;
    try {
      if (front)
        items_.insert(items_.begin(), vb);
      else
        items_.push_back(vb);
    } catch (const std::bad_alloc&) {
      return PMC_E_OUTOFMEMORY;
    }
    return PMC_OK;
  }
  LONG put(IPmsOid* oid, IPmsValue* value, bool front) {
    if (!oid) return PMC_E_INVALIDARG;
    auto* vb = new (std::nothrow) CPmsVarBind();
    if (!vb) return PMC_E_OUTOFMEMORY;
    LONG e = vb->set(oid, value);
    if (e == PMC_OK) e = put(vb, front);
    if (e != PMC_OK) {
      // The caller keeps what it passed in; only a NULL value made here goes.
      IPmsOid* kept = nullptr;
      IPmsValue* held = nullptr;
      // Without this detach the destructor of vb would release the oid and value that still belong
      // to the caller.
      vb->detach(&kept, &held);
      if (held != value && held) held->destroy();
      vb->destroy();
    }
    return e;
  }

  std::vector<IPmsVarBind*> items_;
};

// --- PDU ---------------------------------------------------------------------------

class CPmsPdu : public IPmsPdu {
 public:
  ~CPmsPdu() override { drop_all(); }
  void destroy() override { delete this; }

  void clear() override {
    drop_all();
    type_ = PMS_PDU_UNSET;
    error_status_ = -1;
    error_index_ = 0;
  }

  IPmsPdu* clone(LONG* err) override {
    return pms_make_filled(err, pms_new<CPmsPdu>, [this](CPmsPdu* p) { return p->copy_from(this); });
  }

  // The new list is cloned before the old one is dropped, so a failed clone keeps the old list. A
  // source without a list removes the one held here.
  LONG copy_from(const IPmsPdu* other) override {
    if (!other) return PMC_E_INVALIDARG;
    if (other == this) return PMC_OK;
    LONG e = copy_header(other);
    if (e != PMC_OK) return e;
    IPmsVarBindList* list = nullptr;
    if (other->get_varbind_list()) {
      list = other->get_varbind_list()->clone(&e);
      if (!list) return e;
    }
    set_varbind_list(list);
    return PMC_OK;
  }

  // Both clones, the steps that can fail, come before the first assignment, so an error leaves
  // this PDU unchanged. The var-binds are not touched.
  LONG copy_header(const IPmsPdu* other) override {
    if (!other) return PMC_E_INVALIDARG;
    if (other == this) return PMC_OK;
    LONG e = PMC_OK;
    IPmsValue* stamp = nullptr;
    IPmsOid* trap = nullptr;
    if (other->get_time_stamp() && !(stamp = other->get_time_stamp()->clone(&e))) return e;
    if (other->get_trap_oid() && !(trap = other->get_trap_oid()->clone(&e))) {
      // The PDU does not own stamp yet, so nothing else would destroy it.
      if (stamp) stamp->destroy();
      return e;
    }
    type_ = other->get_type();
    request_id_ = other->get_request_id();
    error_status_ = other->get_error_status();
    error_index_ = other->get_error_index();
    if (stamp) {
      release(time_stamp_);
      time_stamp_ = stamp;
    }
    if (trap) {
      release(trap_oid_);
      trap_oid_ = trap;
    }
    return PMC_OK;
  }

  // The type decides which fields count: a trap is compared by time stamp and trap OID, other PDUs
  // by request id and error fields. A PDU of unset type equals nothing, not even itself.
  bool equals(const IPmsPdu* other) override {
    if (!other || type_ == PMS_PDU_UNSET || other->get_type() != type_) return false;
    if (type_ == PMS_PDU_TRAP) {
      if (!values_equal(time_stamp_, other->get_time_stamp()) || !values_equal(trap_oid_, other->get_trap_oid()))
        return false;
    } else if (request_id_ != other->get_request_id() || error_index_ != other->get_error_index() ||
               error_status_ != other->get_error_status()) {
      return false;
    }
    IPmsVarBindList* mine = list_;
    IPmsVarBindList* theirs = other->get_varbind_list();
    if (!mine && !theirs) return true;
    // If only theirs is null, the list's own equals returns false for it.
    return mine && mine->equals(theirs);
  }

  int get_type() const override { return type_; }
  void set_type(int type) override { type_ = type; }
  IPmsVarBindList* get_varbind_list() const override { return list_; }
  void set_varbind_list(IPmsVarBindList* list) override {
    if (list_ && list_ != list) list_->destroy();
    list_ = list;
  }
  // The caller owns the list from here on. A later add starts a new one through ensure_list.
  IPmsVarBindList* take_varbind_list() override {
    IPmsVarBindList* l = list_;
    list_ = nullptr;
    return l;
  }

  // On an error the caller keeps oid and value; a list created for this call stays in place,
  // empty.
  LONG add_varbind(IPmsOid* oid, IPmsValue* value) override {
    LONG e = ensure_list();
    return e != PMC_OK ? e : list_->add(oid, value);
  }
  LONG add_varbind(IPmsVarBind* vb) override {
    LONG e = ensure_list();
    return e != PMC_OK ? e : list_->add(vb);
  }
  LONG insert_varbind(IPmsOid* oid, IPmsValue* value) override {
    LONG e = ensure_list();
    return e != PMC_OK ? e : list_->insert(oid, value);
  }
  LONG insert_varbind(IPmsVarBind* vb) override {
    LONG e = ensure_list();
    return e != PMC_OK ? e : list_->insert(vb);
  }
  void pop_varbind(IPmsOid** oid, IPmsValue** value) override {
    if (list_) list_->pop_front(oid, value);
  }
  IPmsVarBind* pop_varbind() override { return list_ ? list_->pop_front() : nullptr; }

  int get_request_id() const override { return request_id_; }
  int get_error_status() const override { return error_status_; }
  int get_error_index() const override { return error_index_; }
  void set_request_id(int v) override { request_id_ = v; }
  void set_error_status(int v) override { error_status_ = v; }
  void set_error_index(int v) override { error_index_ = v; }

  IPmsValue* get_time_stamp() const override { return time_stamp_; }
  IPmsOid* get_trap_oid() const override { return trap_oid_; }
  IPmsValue* take_time_stamp() override {
    IPmsValue* v = time_stamp_;
    time_stamp_ = nullptr;
    return v;
  }
  IPmsOid* take_trap_oid() override {
    IPmsOid* v = trap_oid_;
    trap_oid_ = nullptr;
    return v;
  }
  // Only a TimeTicks value is accepted; a rejected one stays with the caller.
  LONG set_time_stamp(IPmsValue* value) override {
    if (!value || value->get_type() != PMS_TYPE_TIMETICKS) return PMC_E_INVALIDARG;
    if (value != time_stamp_) release(time_stamp_);
    time_stamp_ = value;
    return PMC_OK;
  }
  LONG set_trap_oid(IPmsValue* value) override {
    if (!value || value->get_type() != PMS_TYPE_OID || !value->get_oid()) return PMC_E_INVALIDARG;
    IPmsOid* oid = value->get_oid();
    if (oid != trap_oid_) release(trap_oid_);
    trap_oid_ = oid;
    return PMC_OK;
  }

 private:
  // The list is created by the first add or insert, so a PDU without var-binds may have a null
  // list rather than an empty one.
  LONG ensure_list() {
    if (list_) return PMC_OK;
    LONG e = PMC_OK;
    list_ = pms_create_varbind_list(&e);
    return list_ ? PMC_OK : e;
  }
  // Pointers are nulled as well as destroyed, because the PDU stays in use after clear.
  void drop_all() {
    if (list_) list_->destroy();
    list_ = nullptr;
    release(time_stamp_);
    release(trap_oid_);
  }

  int type_ = PMS_PDU_UNSET;
  IPmsVarBindList* list_ = nullptr;
  int request_id_ = 0;
  int error_status_ = 0;
  int error_index_ = 0;
  IPmsValue* time_stamp_ = nullptr;
  IPmsOid* trap_oid_ = nullptr;
};

}  // namespace

IPmsPdu* pms_create_pdu(LONG* err) { return pms_new<CPmsPdu>(err); }
IPmsVarBind* pms_create_varbind(LONG* err) { return pms_new<CPmsVarBind>(err); }
IPmsVarBindList* pms_create_varbind_list(LONG* err) { return pms_new<CPmsVarBindList>(err); }
extern "C" IPmcPtrList<IPmsPdu>* pms_create_pdu_list(LONG* err) { return pms_new<CPmcPtrList<IPmsPdu>>(err); }
