/*
 * Exercises the pointer list, PDU, varbind and varbind list objects, checking order, error codes
 * and above all who destroys what. The list cases store a small element type that logs its name
 * when destroyed, so ownership shows up as an ordered log. The PDU cases compare pointers, counts
 * and rendered OIDs instead. Each case builds its own objects and ends them with destroy(), so no
 * state passes between cases.
 */
#include <gtest/gtest.h>

#include "snmp_test_util.h"

#include <string>
#include <vector>

using snmptest::oid;
using snmptest::oid_text;

namespace {

// An element that reports its own destruction. It deletes itself, so only an instance made with
// new may be destroyed through destroy(), and the log must outlive it.
struct Tracked {
  explicit Tracked(std::vector<std::string>* log, const char* n) : log(log), name(n) {}
  void destroy() {
    log->push_back(name);
    delete this;
  }
  std::vector<std::string>* log;
  std::string name;
};

// Collects names from head to tail. A null from get_at marks the end, which is unambiguous because
// the list refuses null elements. The elements stay with the list; only the iterator is released.
std::vector<std::string> walk(IPmcPtrList<Tracked>* list) {
  std::vector<std::string> out;
  IPmcPtrListIterator* it = list->create_iterator(nullptr);
  for (Tracked* t; (t = list->get_at(it)) != nullptr; list->next(it)) out.push_back(t->name);
  list->release_iterator(it);
  return out;
}

}  // namespace

TEST(PmcPtrList, OrderIterationAndOwnership) {
  std::vector<std::string> freed;
  auto* list = new CPmcPtrList<Tracked>();
  IPmcPtrListIterator* it = list->create_iterator(nullptr);
  EXPECT_EQ(list->get_at(it), nullptr);
  // Stepping an iterator that is already at the end leaves it there.
  list->next(it);
  EXPECT_EQ(list->get_at(it), nullptr);
  list->release_iterator(it);

  // The list grows as x, then x y, then z x y; the refused null leaves the count at 3.
  EXPECT_EQ(list->add_head(new Tracked(&freed, "x")), 0);
  EXPECT_EQ(list->add_tail(new Tracked(&freed, "y")), 0);
  EXPECT_EQ(list->add_head(new Tracked(&freed, "z")), 0);
  EXPECT_EQ(list->add_tail(nullptr), PMC_E_INVALIDARG);
  EXPECT_EQ(list->count(), 3u);
  EXPECT_EQ(walk(list), (std::vector<std::string>{"z", "x", "y"}));

  // Removing from the tail destroys the element, so its name reaches the log at once.
  EXPECT_EQ(list->remove_tail(), 0);
  EXPECT_EQ(freed, std::vector<std::string>{"y"});
  it = list->create_iterator(nullptr);
  list->next(it);
  // Fetched before the removal because remove_at neither destroys the element nor returns it;
  // without this pointer it would leak.
  Tracked* x = list->get_at(it);
  list->remove_at(it);  // the last element: the iterator reaches the end
  EXPECT_EQ(list->get_at(it), nullptr);
  EXPECT_EQ(x->name, "x");
  EXPECT_EQ(list->count(), 1u);
  list->rewind(it);
  EXPECT_EQ(list->get_at(it)->name, "z");
  list->release_iterator(it);
  x->destroy();  // the caller took it over

  // The list now holds z and w and destroys them from the head, so they follow the earlier y and x
  // in the log.
  list->add_tail(new Tracked(&freed, "w"));
  list->destroy();
  EXPECT_EQ(freed, (std::vector<std::string>{"y", "x", "z", "w"}));

  auto* empty = new CPmcPtrList<Tracked>();
  EXPECT_EQ(empty->remove_head(), 0);
  EXPECT_EQ(empty->remove_all(), 0);
  empty->remove_at(nullptr);
  EXPECT_EQ(empty->get_at(nullptr), nullptr);
  empty->destroy();

  // With the borrowing policy the list must leave its elements alone: keep lives on the stack, and
  // deleting it would be invalid. The log therefore stays at four names.
  auto* borrowed = new CPmcPtrList<Tracked, CPmcBorrowingPolicy<Tracked>>();
  Tracked keep(&freed, "kept");
  borrowed->add_tail(&keep);
  borrowed->destroy();
  EXPECT_EQ(freed.size(), 4u);
}

TEST(PmcPtrList, PduListDestroysItsPdus) {
  // Starts nonzero so that the check for 0 proves the factory wrote the result.
  LONG e = 1;
  IPmcPtrList<IPmsPdu>* list = pms_create_pdu_list(&e);
  ASSERT_EQ(e, 0);
  list->add_tail(pms_create_pdu(nullptr));
  list->add_tail(pms_create_pdu(nullptr));
  EXPECT_EQ(list->count(), 2u);
  list->destroy();  // the leak checker sees any PDU left behind
}

// A cleared PDU differs from a new one: its error status is -1 instead of 0. The request id
// survives clear(), while the varbind list is dropped.
TEST(PmsPdu, NewAndClearedState) {
  IPmsPdu* p = pms_create_pdu(nullptr);
  EXPECT_EQ(p->get_type(), -1);
  EXPECT_EQ(p->get_error_status(), 0);
  EXPECT_EQ(p->get_varbind_list(), nullptr);
  p->set_request_id(77);
  p->add_varbind(oid("1.3"), nullptr);
  p->clear();
  EXPECT_EQ(p->get_type(), -1);
  EXPECT_EQ(p->get_error_status(), -1);
  EXPECT_EQ(p->get_varbind_list(), nullptr);
  EXPECT_EQ(p->get_request_id(), 77);
  p->destroy();
}

TEST(PmsPdu, TrapFieldsAreTypeChecked) {
  IPmsPdu* p = pms_create_pdu(nullptr);
  IPmsValue* ticks = pms_create_value(67, nullptr);
  ticks->from_unsigned_long(5);
  EXPECT_EQ(p->set_time_stamp(ticks), 0);
  IPmsValue* integer = pms_create_value(2, nullptr);
  EXPECT_EQ(p->set_time_stamp(integer), PMC_E_INVALIDARG);
  // The same pointer comes back, so the PDU keeps the value itself, and the refused integer has
  // not replaced it.
  EXPECT_EQ(p->get_time_stamp(), ticks);
  EXPECT_EQ(p->set_trap_oid(integer), PMC_E_INVALIDARG);
  // Both setters refused this value, so it still belongs to the test. The accepted ticks must not
  // be destroyed here.
  integer->destroy();
  IPmsValue* trap = pms_create_value_from_string("1.3.6.1.4.1.9.0.1", 6, nullptr);
  EXPECT_EQ(p->set_trap_oid(trap), 0);
  EXPECT_EQ(oid_text(p->get_trap_oid()), "1.3.6.1.4.1.9.0.1");
  // Taking the OID empties the PDU's field and passes ownership to the caller.
  IPmsOid* taken = p->take_trap_oid();
  EXPECT_EQ(p->get_trap_oid(), nullptr);
  taken->destroy();
  p->destroy();
}

TEST(PmsPdu, PoppingVarbinds) {
  IPmsPdu* p = pms_create_pdu(nullptr);
  // Marker pointers, never dereferenced, that would reveal any write to the outputs.
  IPmsOid* o = reinterpret_cast<IPmsOid*>(1);
  IPmsValue* v = reinterpret_cast<IPmsValue*>(1);
  p->pop_varbind(&o, &v);  // no list: nothing written
  EXPECT_EQ(o, reinterpret_cast<IPmsOid*>(1));
  EXPECT_EQ(v, reinterpret_cast<IPmsValue*>(1));
  EXPECT_EQ(p->pop_varbind(), nullptr);
  ASSERT_EQ(p->add_varbind(oid("1.1"), snmptest::make(2, "1")), 0);
  ASSERT_EQ(p->add_varbind(oid("1.2"), snmptest::make(2, "2")), 0);
  // Insertion goes to the front, giving 1.0, 1.1, 1.2. A varbind added without a value reads back
  // as one of null type.
  ASSERT_EQ(p->insert_varbind(oid("1.0"), nullptr), 0);
  EXPECT_EQ(p->get_varbind_list()->at(0)->get_value()->get_type(), PMS_TYPE_NULL);
  // Pops from the front. The first call drops 1.0, the second drops 1.1 and hands out only its
  // value, 1, which the caller must destroy.
  p->pop_varbind(nullptr, nullptr);
  v = nullptr;
  p->pop_varbind(nullptr, &v);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->to_long(nullptr), 1);
  v->destroy();
  EXPECT_EQ(p->get_varbind_list()->count(), 1u);
  EXPECT_EQ(oid_text(p->get_varbind_list()->at(0)->get_oid()), "1.2");
  EXPECT_EQ(p->add_varbind(nullptr, nullptr), PMC_E_INVALIDARG);
  p->destroy();
}

TEST(PmsVarBindList, ErrorsSubListsAndMoves) {
  IPmsVarBindList* l = pms_create_varbind_list(nullptr);
  for (const char* t : {"1.1", "1.2", "1.3", "1.4"}) l->add(oid(t), nullptr);
  // The error index counts from 1, so index 3 marks the element at position 2; the others get
  // status 100.
  l->set_error(2, 3);
  std::vector<int> statuses;
  for (ULONG i = 0; i < l->count(); ++i) statuses.push_back(l->at(i)->get_status());
  EXPECT_EQ(statuses, (std::vector<int>{100, 100, 2, 100}));
  EXPECT_EQ(l->set_status_all(0), 4u);
  // Positions count from 0 here: the first call removes 1.4, after which position 3 is out of
  // range.
  EXPECT_EQ(l->remove(3, nullptr), 0);
  EXPECT_EQ(l->remove(3, nullptr), PMC_E_INVALIDARG);

  LONG e = 1;
  // A length beyond the end is cut short: from position 1 of three elements, 10 yields two. They
  // are copies, and a start equal to the count is refused.
  IPmsVarBindList* sub = l->sub_list(1, 10, &e);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->count(), 2u);
  EXPECT_EQ(oid_text(sub->at(0)->get_oid()), "1.2");
  EXPECT_NE(sub->at(0), l->at(1));
  EXPECT_EQ(l->sub_list(3, 1, &e), nullptr);
  EXPECT_EQ(e, PMC_E_INVALIDARG);

  // Unlike sub_list, this moves the elements out and leaves the source empty; asking for 5 yields
  // the 3 there are.
  IPmsVarBindList* moved = l->take_front(5, &e);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->count(), 3u);
  EXPECT_EQ(l->count(), 0u);
  IPmsVarBindList* c = moved->clone(&e);
  EXPECT_TRUE(c->equals(moved));
  // Status takes part in equality, so changing it alone makes the clone differ.
  c->at(0)->set_status(5);
  EXPECT_FALSE(c->equals(moved));
  IPmsVarBindList* ec = l->clone(&e);
  EXPECT_EQ(ec->count(), 0u);
  for (IPmsVarBindList* x : {l, sub, moved, c, ec}) x->destroy();
}

TEST(PmsPdu, CopyCloneAndEquality) {
  IPmsPdu* a = pms_create_pdu(nullptr);
  a->set_type(PMS_PDU_RESPONSE);
  a->set_request_id(9);
  a->set_error_status(2);
  a->set_error_index(1);
  a->add_varbind(oid("1.3.6.1"), snmptest::make(4, "hello"));
  LONG e = 1;
  IPmsPdu* b = a->clone(&e);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(a->equals(b));
  EXPECT_NE(a->get_varbind_list()->at(0), b->get_varbind_list()->at(0));
  // Altering the clone's value must not reach the original; the two would still be equal if they
  // shared it.
  b->get_varbind_list()->at(0)->get_value()->from_string("other");
  EXPECT_FALSE(a->equals(b));
  IPmsPdu* unset = pms_create_pdu(nullptr);
  // A PDU fresh from the factory does not compare equal even to itself.
  EXPECT_FALSE(unset->equals(unset));
  // Copies fields such as the error index but no varbinds.
  EXPECT_EQ(unset->copy_header(a), 0);
  EXPECT_EQ(unset->get_error_index(), 1);
  EXPECT_EQ(unset->get_varbind_list(), nullptr);
  IPmsVarBind* vb = a->get_varbind_list()->at(0)->clone(&e);
  EXPECT_TRUE(vb->equals(a->get_varbind_list()->at(0)));
  IPmsOid* o = nullptr;
  // Empties both halves of the varbind although only the OID is asked for; the caller then owns
  // that OID.
  vb->detach(&o, nullptr);
  EXPECT_EQ(vb->get_oid(), nullptr);
  EXPECT_EQ(vb->get_value(), nullptr);
  o->destroy();
  vb->destroy();
  for (IPmsPdu* p : {a, b, unset}) p->destroy();
}
