/*
 * Checks object identifiers, which keep their dotted text and are compared, counted, cut and
 * extended arc by arc. Changes are followed by a look at both the text and the arc count, since
 * the two must stay in step. Later tests move index values into and out of identifiers, where a
 * length arc may precede the value. OidPtr calls destroy() on leaving scope, even when an ASSERT
 * ends the test early; plain pointers are destroyed by hand.
 */
#include <gtest/gtest.h>

#include "snmp_test_util.h"

#include <memory>

using snmptest::oid;
using snmptest::oid_text;
using OidPtr = std::unique_ptr<IPmsOid, snmptest::Destroy>;

TEST(PmsOid, CompareFollowsTextOrder) {
  struct Case {
    const char* a;
    const char* b;
    // 0 means equal, 1 that a is a prefix of b, 2 that b is a prefix of a, 3 that a sorts first
    // and 4 that b does. Prefixes match whole arcs, so 1.3.6 is none of 1.3.61. Order is that of
    // text: 10 sorts before 2. An empty a against "1" gives 3, not 1.
    LONG result;
  } cases[] = {
      {"1.3.6", "1.3.6", 0},       {"1.3.6", "1.3.6.1", 1},   {"1.3.6", "1.3", 2},
      {"1.3.6", "1.3.61", 3},      {"1.3.61", "1.3.6", 4},    {"1.3.6.1.2.1.10", "1.3.6.1.2.1.2", 3},
      {"1.3.7", "1.3.6.1", 4},     {"", "1", 3},              {"", "", 0},
  };
  for (const Case& c : cases) {
    OidPtr a(pms_create_oid(nullptr));
    a->from_string(c.a);
    LONG e = 9;
    EXPECT_EQ(a->compare(c.b, &e), c.result) << c.a << " vs " << c.b;
    EXPECT_EQ(e, 0);
    OidPtr b(pms_create_oid(nullptr));
    b->from_string(c.b);
    EXPECT_EQ(a->compare(b.get(), &e), c.result);
  }
  OidPtr a(oid("1.3"));
  LONG e = 0;
  // -1 lies outside the five comparison results, so it can't be taken for one.
  EXPECT_EQ(a->compare(static_cast<const char*>(nullptr), &e), -1);
  EXPECT_EQ(e, PMC_E_INVALIDARG);
}

TEST(PmsOid, Validity) {
  // Empty text is valid, and so is 4294967295, the largest 32-bit arc.
  for (const char* good : {"", "0", "1.3.0.5", "2.100.3", "4294967295.1"}) {
    OidPtr o(pms_create_oid(nullptr));
    o->from_string(good);
    EXPECT_TRUE(o->is_valid()) << good;
  }
  for (const char* bad : {"1.03", "1..3", ".1", "1.", "1.a", "00", " 1", "1.-3"}) {
    OidPtr o(pms_create_oid(nullptr));
    EXPECT_EQ(o->from_string(bad), 0);  // stored unchecked
    EXPECT_FALSE(o->is_valid()) << bad;
  }
}

TEST(PmsOid, ArcsAndCounts) {
  OidPtr o(oid("1.3.6"));
  LONG e = 0;
  EXPECT_EQ(o->get_sub_id(2, &e), 6u);
  EXPECT_EQ(e, 0);
  // 0xFFFFFFFF is also a valid arc, so callers need the error code to tell a failure from a value.
  EXPECT_EQ(o->get_sub_id(3, &e), 0xFFFFFFFFu);
  EXPECT_EQ(e, PMC_E_NOVALUE);
  OidPtr empty(pms_create_oid(nullptr));
  EXPECT_EQ(empty->get_sub_id(0, &e), 0xFFFFFFFFu);
  EXPECT_EQ(e, PMC_E_EMPTY);
  EXPECT_EQ(empty->append(0u), 0);
  EXPECT_EQ(oid_text(empty.get()), "0");
  OidPtr o2(oid("1.3"));
  o2->append(0u);
  EXPECT_EQ(oid_text(o2.get()), "1.3.0");
  o2->append("7.8");
  EXPECT_EQ(o2->get_length(), 5);
  o2->append(o.get());
  EXPECT_EQ(oid_text(o2.get()), "1.3.0.7.8.1.3.6");
  // The length was read as 5 before this append, so a count kept from that read would be wrong
  // now: 5 + 3 = 8.
  EXPECT_EQ(o2->get_length(), 8);
  EXPECT_EQ(o2->append(static_cast<IPmsOid*>(nullptr)), PMC_E_INVALIDARG);
  EXPECT_EQ(o->to_unsigned_long(nullptr), 1u);
  EXPECT_EQ(o->to_long(&e), -1);
  EXPECT_EQ(e, PMC_E_NOTSUPPORTED);
  o->from_unsigned_long(42);
  EXPECT_EQ(oid_text(o.get()), "42");
  EXPECT_EQ(o->get_length(), 1);
}

TEST(PmsOid, RemovePrefixAndArcs) {
  OidPtr o(oid("1.3.6.1.2.1.2.2.1.2"));
  EXPECT_EQ(o->remove_prefix("1.3.6.1.2.1.2.2.1.2.7"), PMC_E_INVALIDARG);
  EXPECT_EQ(o->remove_prefix("1.3.6.1.2.1.2.2.1"), 0);
  EXPECT_EQ(oid_text(o.get()), "2");
  OidPtr p(oid("1.3.6.1.2.1.2.2.1.2"));
  EXPECT_EQ(p->remove_prefix("1.3.6.1.2.1.2.2.1.2"), 0);
  EXPECT_EQ(oid_text(p.get()), "");
  OidPtr q(oid("1.3.61"));
  // "1.3.6" matches the start of the text but ends inside the arc 61, so it is no prefix.
  EXPECT_EQ(q->remove_prefix("1.3.6"), PMC_E_INVALIDARG);

  struct Case {
    // first counts from zero, and n is cut to the arcs that remain. In 32 bits 3 + 0xFFFFFFFF
    // wraps to 2, so the end can't be found by plain addition.
    ULONG first, n;
    LONG result;
    const char* left;
  } cases[] = {
      {1, 2, 0, "1.4.5"},       {0, 2, 0, "3.4.5"},    {3, 0xFFFFFFFFu, 0, "1.2.3"}, {0, 5, 0, ""},
      {4, 9, 0, "1.2.3.4"},     {5, 1, PMC_E_INVALIDARG, "1.2.3.4.5"},               {2, 0, 0, "1.2.3.4.5"},
  };
  for (const Case& c : cases) {
    OidPtr r(oid("1.2.3.4.5"));
    // Read before the removal and discarded, so that a count kept from this call would show up
    // below as stale.
    r->get_length();
    EXPECT_EQ(r->remove_arcs(c.first, c.n), c.result);
    EXPECT_EQ(oid_text(r.get()), c.left) << c.first << "," << c.n;
    OidPtr fresh(oid(c.left));
    EXPECT_EQ(r->get_length(), fresh->get_length()) << c.first << "," << c.n;
  }
}

TEST(PmsOid, TakingFromTheFront) {
  OidPtr o(oid("5.1.2"));
  LONG e = 9;
  EXPECT_EQ(o->take_front_arc(&e), 5u);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(oid_text(o.get()), "1.2");
  OidPtr empty(pms_create_oid(nullptr));
  EXPECT_EQ(empty->take_front_arc(&e), 0xFFFFFFFFu);
  EXPECT_EQ(e, PMC_E_EMPTY);

  OidPtr w(oid("1.3.6.1.4"));
  OidPtr front(w->take_front(2, &e));
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(oid_text(front.get()), "1.3");
  EXPECT_EQ(oid_text(w.get()), "6.1.4");
  // Asking for ten arcs when three are left returns those three and empties the identifier.
  IPmcString* s = w->take_front_text(10, &e);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->c_str(), "6.1.4");
  EXPECT_EQ(oid_text(w.get()), "");
  s->destroy();

  OidPtr idx(oid("3.1.3.6.9"));
  // The length arc 3 is taken along with its three arcs, which leaves 9.
  IPmsValue* v = idx->take_front_index(6, &e, false, -1);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(snmptest::text_of(v), "1.3.6");
  EXPECT_EQ(oid_text(idx.get()), "9");
  v->destroy();
  OidPtr imp(oid("1.3.6"));
  v = imp->take_front_index(6, &e, true, 2);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(snmptest::text_of(v), "1.3");
  EXPECT_EQ(oid_text(imp.get()), "6");
  v->destroy();
  OidPtr bad(oid("9.1"));
  EXPECT_EQ(bad->take_front_index(6, &e, false, -1), nullptr);
  EXPECT_EQ(e, PMC_E_BADINDEX);
  EXPECT_EQ(oid_text(bad.get()), "9.1");  // nothing taken on failure
}

TEST(PmsOid, IndexesInsideObjectIdentifiers) {
  OidPtr o(oid("1.3"));
  o->get_length();
  IPmsValue* seven = pms_create_value_from_long(7, 2, nullptr);
  EXPECT_EQ(o->append_index(seven, false), 0);
  EXPECT_EQ(o->get_length(), 3);
  EXPECT_EQ(o->append_index("AB", 4, false), 0);
  EXPECT_EQ(oid_text(o.get()), "1.3.7.2.65.66");
  EXPECT_EQ(o->append_index("x", 71, false), PMC_E_INVALIDARG);
  IPmsOid* other = oid("1.3.6");
  EXPECT_EQ(o->append_index(static_cast<IPmsValue*>(other), false), 0);
  EXPECT_EQ(oid_text(o.get()), "1.3.7.2.65.66.3.1.3.6");
  EXPECT_EQ(o->set_index(seven, false), 0);
  EXPECT_EQ(oid_text(o.get()), "7");
  LONG e = 0;
  IPmsValue* read = o->get_index_value(66, &e, false);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->to_unsigned_long(nullptr), 7u);
  EXPECT_EQ(oid_text(o.get()), "7");  // unchanged
  read->destroy();
  IPmsOid* src = oid("3.1.3.6");
  IPmsOid* target = pms_create_oid(nullptr);
  EXPECT_EQ(target->from_index(src, false, -1), 0);
  EXPECT_EQ(oid_text(target), "1.3.6");
  // The first read left src whole, so this one starts again at its first arc; implied, the 3 is
  // data and no longer a length.
  EXPECT_EQ(target->from_index(src, true, 2), 0);
  EXPECT_EQ(oid_text(target), "3.1");
  for (IPmsOid* x : {other, src, target}) x->destroy();
  seven->destroy();
}

TEST(PmsOid, CopyCloneAndEquality) {
  OidPtr a(oid("1.3.6.1"));
  LONG e = 1;
  OidPtr b(a->clone(&e));
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(a->equals(b.get()));
  // Changing the clone must leave the original alone.
  b->append(1u);
  EXPECT_FALSE(a->equals(b.get()));
  EXPECT_EQ(a->copy_from(b.get()), 0);
  EXPECT_EQ(oid_text(a.get()), "1.3.6.1.1");
  EXPECT_EQ(a->get_length(), 5);
  IPmsValue* s = snmptest::make(4, "1.3");
  EXPECT_EQ(a->copy_from(s), PMC_E_INVALIDARG);
  EXPECT_FALSE(a->equals(s));
  s->destroy();
  LONG n = 0;
  // The bytes are the dotted text itself: nine characters for five arcs.
  const BYTE* p = a->get_bytes(&n, &e);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)), "1.3.6.1.1");
}
