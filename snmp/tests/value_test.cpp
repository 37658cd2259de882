/*
 * Checks the SNMP value classes, the OID class and the heap string through their public factories
 * and interfaces. Values are made from a numeric type code, set from numbers or text, and read
 * back through conversions that a given type may not support. Failures show up as a return code or
 * through an optional error pointer, usually along with a fixed default result, so the tests check
 * both. Objects are released with destroy(), clones and returned strings included.
 */
#include <gtest/gtest.h>

#include "snmp_test_util.h"

using snmptest::make;
using snmptest::text_of;

TEST(PmsValue, FactoryTypesAndErrors) {
  const LONG types[] = {2, 4, 5, 6, 64, 65, 66, 67, 68, 70, 72, 128, 129, 130, 0xFF02, 0xFF03};
  for (LONG t : types) {
    // Starts at a value no call is expected to give, so the 0 below must have been written by the
    // factory.
    LONG e = -99;
    IPmsValue* v = pms_create_value(t, &e);
    ASSERT_NE(v, nullptr) << t;
    EXPECT_EQ(e, 0);
    EXPECT_EQ(v->get_type(), t);
    IPmsValue* c = v->clone(&e);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->equals(v)) << t;
    c->destroy();
    v->destroy();
  }
  // Several of these sit right beside valid codes: 69 and 71 around 70, 127 and 131 around 128 to
  // 130, and 0xFF01 just below 0xFF02.
  for (LONG bad : {0, 1, 3, 7, 69, 71, 127, 131, 0xFF01}) {
    LONG e = 0;
    EXPECT_EQ(pms_create_value(bad, &e), nullptr) << bad;
    EXPECT_EQ(e, PMC_E_INVALIDARG);
  }
  EXPECT_EQ(pms_create_value(71, nullptr), nullptr);  // a null error pointer is allowed
}

TEST(PmsValue, SettingFactories) {
  LONG e = 0;
  IPmsValue* v = pms_create_value_from_long(-5, 2, &e);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->to_long(nullptr), -5);
  v->destroy();
  // Type 66 refuses a signed source, and the factory then returns no object instead of one left
  // unset.
  EXPECT_EQ(pms_create_value_from_long(7, 66, &e), nullptr);
  EXPECT_EQ(e, PMC_E_NOTSUPPORTED);
  EXPECT_EQ(pms_create_value_from_string(nullptr, 2, &e), nullptr);
  EXPECT_EQ(e, PMC_E_INVALIDARG);
  v = pms_create_value_from_string("1.3.6.1.2.1.1.1.0", 6, &e);
  ASSERT_NE(v, nullptr);
  // The length of an OID counts its numbers, not the characters: 1.3.6.1.2.1.1.1.0 has nine.
  EXPECT_EQ(v->get_length(), 9);
  v->destroy();
  EXPECT_EQ(pms_create_value_from_string("1.3..6", 6, &e), nullptr);
  EXPECT_EQ(e, PMC_E_INVALIDARG);
  EXPECT_EQ(pms_create_value_from_string("300.1.1.1", 64, &e), nullptr);
  EXPECT_EQ(e, PMC_E_INVALIDARG);
  v = pms_create_value_from_string("anything", 2, &e);  // decimal classes accept any text
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->to_long(nullptr), 0);
  v->destroy();
  // Null text gives an empty OID here, whereas the general factory above rejects null text.
  IPmsOid* o = pms_create_oid_from_string(nullptr, &e);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(o->get_length(), 0);
  o->destroy();
  // A leading zero in a number is refused, not skipped.
  EXPECT_EQ(pms_create_oid_from_string("01.3", &e), nullptr);
  EXPECT_EQ(e, PMC_E_INVALIDARG);
  IPmsValue* ip = pms_create_value(64, nullptr);
  EXPECT_EQ(text_of(ip), "0.0.0.0");
  ip->destroy();
}

// Each row feeds one text to one type and lists both conversions with their error codes, then the
// text read back. An unsupported conversion returns -1 or 0xFFFFFFFF, which are also possible real
// values, so only the error code tells them apart: type 2 reads "4294967295" as a true -1 with
// code 0, while type 66 gives -1 with PMC_E_NOTSUPPORTED.
TEST(PmsValue, NumericConversions) {
  struct Case {
    LONG type;
    const char* text;
    LONG err_long;
    LONG as_long;
    LONG err_ulong;
    ULONG as_ulong;
    const char* back;
  } cases[] = {
      {2, "-129", 0, -129, PMC_E_NOTSUPPORTED, 0xFFFFFFFFu, "-129"},
      {2, "  +12abc", 0, 12, PMC_E_NOTSUPPORTED, 0xFFFFFFFFu, "12"},
      {2, "", 0, 0, PMC_E_NOTSUPPORTED, 0xFFFFFFFFu, "0"},
      {2, "4294967295", 0, -1, PMC_E_NOTSUPPORTED, 0xFFFFFFFFu, "-1"},
      {66, "-1", PMC_E_NOTSUPPORTED, -1, 0, 4294967295u, "4294967295"},
      {65, "17", PMC_E_NOTSUPPORTED, -1, 0, 17u, "17"},
      {67, "4294967296", PMC_E_NOTSUPPORTED, -1, 0, 0u, "0"},
      {70, "18446744073709551615", PMC_E_NOTSUPPORTED, -1, 0, 0xFFFFFFFFu, "18446744073709551615"},
      {70, "4294967297", PMC_E_NOTSUPPORTED, -1, 0, 1u, "4294967297"},
  };
  for (const Case& c : cases) {
    IPmsValue* v = make(c.type, c.text);
    LONG e = 99;
    EXPECT_EQ(v->to_long(&e), c.as_long) << c.text;
    EXPECT_EQ(e, c.err_long);
    // Values are cut to 32 bits: type 67 turns 4294967296 into 0. Type 70 keeps 4294967297 whole
    // for its text, but this call returns only the low half, 1.
    EXPECT_EQ(v->to_unsigned_long(&e), c.as_ulong) << c.text;
    EXPECT_EQ(e, c.err_ulong);
    EXPECT_EQ(text_of(v), c.back);
    v->destroy();
  }
}

TEST(PmsValue, Counter64Halves) {
  IPmsValue* v = make(70, "18446744073709551615");
  EXPECT_EQ(v->get_high(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(v->get_low(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(v->from_string("12x"), PMC_E_INVALIDARG);
  // A failed parse still changes the value: the digits before the bad character have been stored.
  EXPECT_EQ(text_of(v), "12");
  EXPECT_EQ(v->from_string("-1"), PMC_E_INVALIDARG);
  EXPECT_EQ(v->from_string(static_cast<const char*>(nullptr)), PMC_E_INVALIDARG);
  EXPECT_EQ(v->set_high(1), 0);
  EXPECT_EQ(v->set_low(2), 0);
  // The halves combine as 1 * 4294967296 + 2.
  EXPECT_EQ(text_of(v), "4294967298");
  EXPECT_EQ(v->from_unsigned_long(5), 0);
  // Setting from 32 bits clears the high half, which held 1 until now.
  EXPECT_EQ(v->get_high(nullptr), 0u);
  EXPECT_EQ(v->from_long(5), PMC_E_NOTSUPPORTED);
  IPmsOid* o = pms_create_oid(nullptr);
  EXPECT_EQ(v->append_index(o, false), PMC_E_NOTSUPPORTED);
  o->destroy();
  v->destroy();
}

TEST(PmsValue, UnsupportedOperationsAnswerDefaults) {
  IPmsValue* g = make(66, "5");
  LONG e = 0;
  EXPECT_EQ(g->from_long(1), PMC_E_NOTSUPPORTED);
  EXPECT_EQ(g->get_port(&e), 0xFFFF);
  EXPECT_EQ(e, PMC_E_NOTSUPPORTED);
  // Each getter has its own default for an unsupported type: 0xFFFF for the port, all bits set for
  // a half, null for bytes.
  EXPECT_EQ(g->get_high(&e), 0xFFFFFFFFu);
  EXPECT_EQ(g->get_bytes(nullptr, &e), nullptr);
  EXPECT_EQ(e, PMC_E_NOTSUPPORTED);
  EXPECT_EQ(g->to_unsigned_long(nullptr), 5u);  // unchanged
  g->destroy();

  for (LONG t : {5, 128, 129, 130}) {
    IPmsValue* v = pms_create_value(t, nullptr);
    IPmcString* s = v->to_string(&e);
    // A string object comes back even when the conversion is unsupported. It is empty, with a null
    // c_str(), and the caller must still destroy it.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(e, PMC_E_NOTSUPPORTED);
    EXPECT_EQ(s->c_str(), nullptr);
    s->destroy();
    EXPECT_EQ(v->to_long(&e), -1);
    EXPECT_EQ(e, PMC_E_NOTSUPPORTED);
    EXPECT_EQ(v->from_string("1"), PMC_E_NOTSUPPORTED);
    EXPECT_EQ(v->get_length(), 0);
    v->destroy();
  }
}

// Copying and equality both require the same type code; an equal number is not enough, as the two
// values of 7 show.
TEST(PmsValue, CopyAndEqualityFollowTypeCodes) {
  IPmsValue* c32 = make(65, "7");
  IPmsValue* g32 = make(66, "7");
  EXPECT_EQ(g32->copy_from(c32), PMC_E_INVALIDARG);
  EXPECT_FALSE(g32->equals(c32));
  EXPECT_FALSE(g32->equals(nullptr));
  EXPECT_EQ(g32->copy_from(nullptr), PMC_E_INVALIDARG);
  IPmsValue* g2 = make(66, "9");
  EXPECT_EQ(g32->copy_from(g2), 0);
  EXPECT_TRUE(g32->equals(g2));
  // These types convert to no number or text, so the type code alone has to keep them apart.
  IPmsValue* x1 = pms_create_value(128, nullptr);
  IPmsValue* x2 = pms_create_value(129, nullptr);
  EXPECT_FALSE(x1->equals(x2));
  EXPECT_EQ(x1->copy_from(x2), PMC_E_INVALIDARG);
  IPmsValue* x3 = x2->clone(nullptr);
  EXPECT_EQ(x3->get_type(), 129);
  for (IPmsValue* v : {c32, g32, g2, x1, x2, x3}) v->destroy();
}

TEST(PmsValue, ClassIdentifiers) {
  IPmsValue* t = pms_create_value(67, nullptr);
  void* p = nullptr;
  t->query_interface(PMS_CID_GAUGE32, &p);
  // The expected address is found by casting down to the concrete class and then up to its Gauge32
  // base, because a base subobject may lie at another address than the interface pointer.
  EXPECT_EQ(p, static_cast<void*>(static_cast<CPmsGauge32Value*>(dynamic_cast<CPmsTimeTicksValue*>(t))));
  t->query_interface(PMS_CID_TIMETICKS, &p);
  EXPECT_NE(p, nullptr);
  t->query_interface(PMS_CID_COUNTER32, &p);
  // The pointer was set by the query before, so null here shows that an unknown identifier clears
  // it.
  EXPECT_EQ(p, nullptr);
  t->query_interface(PMS_CID_VALUE_INTERFACE, &p);
  EXPECT_EQ(p, static_cast<void*>(t));
  t->query_interface(PMS_CID_VALUE_BASE, nullptr);  // no out pointer: nothing happens
  t->destroy();
  IPmsValue* udp = pms_create_value(0xFF02, nullptr);
  // One object of this type answers to both the octet string and the IP address identifiers.
  udp->query_interface(PMS_CID_OCTET_STRING, &p);
  EXPECT_NE(p, nullptr);
  udp->query_interface(PMS_CID_IPADDRESS, &p);
  EXPECT_NE(p, nullptr);
  udp->query_interface(PMS_CID_IPXADDRESS, &p);
  EXPECT_EQ(p, nullptr);
  udp->destroy();
  IPmsValue* o = pms_create_value(6, nullptr);
  o->query_interface(6, &p);
  // Both ways of reaching the OID interface must lead to the same pointer.
  EXPECT_EQ(p, static_cast<void*>(o->get_oid()));
  IPmsValue* i = pms_create_value(2, nullptr);
  EXPECT_EQ(i->get_oid(), nullptr);
  i->destroy();
  o->destroy();
}

TEST(PmsValue, IntegerAndGaugeIndexes) {
  IPmsOid* o = snmptest::oid("1.3");
  IPmsValue* i = make(2, "-1");
  EXPECT_EQ(i->append_index(o, false), 0);
  // An index number is unsigned 32-bit, so -1 is appended as 4294967295.
  EXPECT_EQ(snmptest::oid_text(o), "1.3.4294967295");
  IPmsValue* seven = make(2, "7");
  IPmsOid* o2 = snmptest::oid("1.3");
  // Asking for the length, 2, before the append makes sure that a count remembered from here would
  // be caught by the check for 3.
  o2->get_length();
  seven->append_index(o2, false);
  EXPECT_EQ(o2->get_length(), 3);
  // With true the OID is replaced instead of extended: 1.3.7 becomes just 7.
  EXPECT_EQ(seven->to_index(o2, true), 0);
  EXPECT_EQ(snmptest::oid_text(o2), "7");
  IPmsValue* g = make(66, "0");
  EXPECT_EQ(g->from_index(o, false, -1), 0);
  // The value is taken from the front of 1.3.4294967295, hence 1.
  EXPECT_EQ(g->to_unsigned_long(nullptr), 1u);
  IPmsOid* empty = pms_create_oid(nullptr);
  EXPECT_EQ(g->from_index(empty, false, -1), PMC_E_EMPTY);
  // Reading from an empty OID fails but still overwrites the old 1 with all bits set.
  EXPECT_EQ(g->to_unsigned_long(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(g->from_index(nullptr, false, -1), PMC_E_INVALIDARG);
  for (IPmsValue* v : {static_cast<IPmsValue*>(o), static_cast<IPmsValue*>(o2), static_cast<IPmsValue*>(empty), i,
                       seven, g})
    v->destroy();
}

TEST(PmcString, HeapStringOperations) {
  LONG e = 1;
  IPmcString* s = pmc_create_string(&e);
  ASSERT_EQ(e, 0);
  EXPECT_EQ(s->c_str(), nullptr);
  // A length of zero matches an empty string whatever the pointer holds, but a null text pointer
  // doesn't match even an empty one.
  EXPECT_TRUE(s->equals(reinterpret_cast<const BYTE*>("x"), 0));
  EXPECT_FALSE(s->equals(static_cast<const char*>(nullptr)));
  // The zero in the middle shows that lengths are counted and not found by a terminator; otherwise
  // this would equal "a".
  const BYTE raw[] = {'a', 0, 'b'};
  EXPECT_EQ(s->assign(raw, 3), 0);
  EXPECT_EQ(s->length(), 3);
  EXPECT_TRUE(s->equals(raw, 3));
  EXPECT_FALSE(s->equals("a"));
  s->append("cd");
  EXPECT_EQ(s->length(), 5);
  IPmcString* c = nullptr;
  EXPECT_EQ(s->clone(&c), 0);
  EXPECT_TRUE(c->equals(s));
  c->append(s);
  EXPECT_EQ(c->length(), 10);
  // Assigning no bytes brings back the initial state, with a null c_str() and not a pointer to an
  // empty text.
  EXPECT_EQ(s->assign(raw, 0), 0);
  EXPECT_EQ(s->c_str(), nullptr);
  EXPECT_EQ(s->length(), 0);
  s->destroy();
  c->destroy();
}
