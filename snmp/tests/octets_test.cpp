/*
 * Checks values held as octets: strings, network addresses and addresses with ports. Values are
 * set from bytes, text or numbers and read back in another form, so a conversion that loses data
 * shows up as a mismatch. The table-driven tests also turn values into index arcs and rebuild them
 * from those arcs. The library hands out plain pointers, which are released with destroy() at the
 * end of a test or loop pass.
 */
#include <gtest/gtest.h>

#include "snmp_test_util.h"

#include <string>

using snmptest::make;
using snmptest::oid_text;
using snmptest::text_of;

TEST(PmsOctets, ZeroBytesAreKept) {
  IPmsValue* v = pms_create_value(4, nullptr);
  const BYTE raw[] = {'a', 0, 'b'};
  ASSERT_EQ(v->from_bytes(raw, 3), 0);
  // Starting e at 1 means the zero expected below must have been written by get_bytes.
  LONG n = 0, e = 1;
  const BYTE* p = v->get_bytes(&n, &e);
  EXPECT_EQ(e, 0);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 3), std::string("a\0b", 3));
  EXPECT_EQ(text_of(v), std::string("a\0b", 3));
  // The bytes may contain zeros, so the pointer is of no use without its length; a null length
  // pointer is refused.
  EXPECT_EQ(v->get_bytes(nullptr, &e), nullptr);
  EXPECT_EQ(e, PMC_E_INVALIDARG);
  EXPECT_EQ(v->from_string("x\0y"), 0);  // text stops at its zero byte
  EXPECT_EQ(v->get_length(), 1);
  // Null text empties a type 4 value and succeeds, whereas the address types in the next test
  // refuse it.
  EXPECT_EQ(v->from_string(static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(v->get_length(), 0);
  std::string big(1000, 'z');
  EXPECT_EQ(v->from_string(big.c_str()), 0);
  EXPECT_EQ(text_of(v), big);
  IPmsValue* opaque = pms_create_value(68, nullptr);
  opaque->from_string("zz");
  EXPECT_FALSE(opaque->equals(v));
  EXPECT_EQ(opaque->copy_from(v), PMC_E_INVALIDARG);
  v->destroy();
  opaque->destroy();
}

TEST(PmsOctets, AddressTextForms) {
  struct Case {
    LONG type;
    const char* in;
    LONG result;
    const char* out;
  } cases[] = {
      {64, "192.168.0.1/9100", 0, "192.168.0.1"},
      {64, "256.1.1.1", PMC_E_INVALIDARG, "0.0.0.0"},
      {64, "10.0.0.300", PMC_E_INVALIDARG, "10.0.0.0"},
      {64, "10.-1.0.0", PMC_E_INVALIDARG, "10.0.0.0"},
      {64, "1.2.3", PMC_E_INVALIDARG, "0.0.0.0"},
      {0xFF02, "192.168.0.1/9100", 0, "192.168.0.1/9100"},
      {0xFF02, "10.0.0.1/65536", PMC_E_INVALIDARG, "10.0.0.1/0"},
      {0xFF02, "10.0.0.1", PMC_E_INVALIDARG, "0.0.0.0/0"},
      {72, "fe80:0:0:0:0:0:0:1", 0, "fe80:0:0:0:0:0:0:1"},
      {72, "1:2:3:4:5:6:7", PMC_E_INVALIDARG, "0:0:0:0:0:0:0:0"},
      {72, "12345:0:0:0:0:0:0:ABCD", 0, "2345:0:0:0:0:0:0:abcd"},
  };
  for (const Case& c : cases) {
    IPmsValue* v = pms_create_value(c.type, nullptr);
    EXPECT_EQ(v->from_string(c.in), c.result) << c.in;
    EXPECT_EQ(text_of(v), c.out) << c.in;
    EXPECT_EQ(v->from_string(static_cast<const char*>(nullptr)), PMC_E_INVALIDARG);
    v->destroy();
  }
}

TEST(PmsOctets, IpxTextCountsItsTerminator) {
  IPmsValue* v = pms_create_value(0xFF03, nullptr);
  ASSERT_EQ(v->from_string("00000000:0000C0A80001/4000"), 0);
  EXPECT_EQ(v->get_port(nullptr), 0x4000);
  LONG e = 0;
  IPmcString* s = v->to_string(&e);
  ASSERT_NE(s, nullptr);
  // The text has 8 + 1 + 12 + 1 + 4 = 26 characters; length() gives 27 because it counts the final
  // zero. text_of would copy that zero into its string, so c_str() is compared instead.
  EXPECT_EQ(s->length(), 27);
  EXPECT_STREQ(s->c_str(), "00000000:0000c0a80001/4000");
  s->destroy();
  // The port is hexadecimal: 10000 is 65536, one more than 16 bits can hold.
  EXPECT_EQ(v->from_string("00000000:0000C0A80001/10000"), PMC_E_INVALIDARG);
  v->destroy();
}

TEST(PmsOctets, AddressNumbersAndPorts) {
  IPmsValue* ip = make(64, "10.1.2.3");
  EXPECT_EQ(ip->to_unsigned_long(nullptr), 0x0A010203u);
  EXPECT_EQ(ip->from_unsigned_long(0xC0A80001u), 0);
  EXPECT_EQ(text_of(ip), "192.168.0.1");
  // Type 64 has no port, which get_port reports as 0xFFFF.
  EXPECT_EQ(ip->get_port(nullptr), 0xFFFF);
  const BYTE five[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(ip->from_bytes(five, 5), PMC_E_INVALIDARG);
  EXPECT_EQ(ip->from_bytes(nullptr, 4), PMC_E_INVALIDARG);
  EXPECT_EQ(ip->from_bytes(five, 4), 0);
  EXPECT_EQ(text_of(ip), "1.2.3.4");
  ip->clear();
  EXPECT_EQ(text_of(ip), "0.0.0.0");
  IPmsValue* udp = make(0xFF02, "10.1.2.3/161");
  // The number replaces the address part alone; port 161 stays.
  EXPECT_EQ(udp->from_unsigned_long(0x7F000001u), 0);
  EXPECT_EQ(text_of(udp), "127.0.0.1/161");
  EXPECT_EQ(udp->set_port(9100), 0);
  EXPECT_EQ(udp->get_port(nullptr), 9100);
  IPmsValue* v6 = pms_create_value(72, nullptr);
  EXPECT_EQ(v6->to_unsigned_long(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(v6->get_length(), 16);
  for (IPmsValue* v : {ip, udp, v6}) v->destroy();
}

TEST(PmsOctets, TableIndexEncodings) {
  // RFC 2578, 7.7: variable-length strings carry their length unless IMPLIED;
  // fixed-size addresses never do.
  struct Case {
    LONG type;
    const char* value;
    bool implied;
    const char* arcs;
  } cases[] = {
      {4, "ABC", false, "3.65.66.67"},
      {4, "ABC", true, "65.66.67"},
      {4, "", false, "0"},
      {4, "", true, ""},
      {64, "10.1.2.3", false, "10.1.2.3"},
      {64, "10.1.2.3", true, "10.1.2.3"},
      {72, "fe80:0:0:0:0:0:0:1", false, "254.128.0.0.0.0.0.0.0.0.0.0.0.0.0.1"},
      {0xFF02, "10.1.2.3/161", false, "1.6.10.1.2.3.0.161"},
      {0xFF02, "10.1.2.3/161", true, "1.10.1.2.3.0.161"},
      {0xFF03, "0000000a:000000000001/4000", false, "5.12.0.0.0.10.0.0.0.0.0.1.64.0"},
  };
  for (const Case& c : cases) {
    IPmsValue* v = make(c.type, c.value);
    IPmsOid* o = pms_create_oid(nullptr);
    ASSERT_EQ(v->to_index(o, c.implied), 0);
    EXPECT_EQ(oid_text(o), c.arcs) << c.value;
    EXPECT_EQ(o->get_length(), v->get_index_length(c.implied)) << c.value;
    IPmsValue* back = pms_create_value(c.type, nullptr);
    EXPECT_EQ(back->from_index(o, c.implied, -1), 0) << c.value;
    EXPECT_TRUE(back->equals(v)) << c.value;
    back->destroy();
    o->destroy();
    v->destroy();
  }
}

TEST(PmsOctets, TableIndexErrors) {
  struct Case {
    LONG type;
    const char* arcs;
    bool implied;
    // Limits how many arcs an implied read takes; -1 sets no limit. Asking for 10 when three are
    // left still succeeds.
    LONG count;
    LONG result;
  } cases[] = {
      {4, "3.65.66", false, -1, PMC_E_NOVALUE},
      {4, "2.65.300", false, -1, PMC_E_BADINDEX},
      {4, "9.1", false, -1, PMC_E_BADINDEX},
      {4, "", false, -1, PMC_E_EMPTY},
      {4, "65.66.67", true, 2, 0},
      {4, "65.66.67", true, 10, 0},
      {64, "1.2.3", false, -1, PMC_E_NOVALUE},
      {64, "1.2.3.256", true, -1, PMC_E_BADINDEX},
      {0xFF02, "2.6.1.2.3.4.0.1", false, -1, PMC_E_BADINDEX},
      {0xFF02, "1.5.1.2.3.4.0.1", false, -1, PMC_E_BADINDEX},
      {0xFF03, "1.12", false, -1, PMC_E_BADINDEX},
  };
  for (const Case& c : cases) {
    IPmsValue* v = pms_create_value(c.type, nullptr);
    IPmsOid* o = pms_create_oid(nullptr);
    o->from_string(c.arcs);
    EXPECT_EQ(v->from_index(o, c.implied, c.count), c.result) << c.arcs;
    o->destroy();
    v->destroy();
  }
  IPmsValue* s = pms_create_value(4, nullptr);
  IPmsOid* o = snmptest::oid("65.66.67");
  // The table checks result codes alone; this shows that a count of 2 stops after 65.66.
  ASSERT_EQ(s->from_index(o, true, 2), 0);
  EXPECT_EQ(text_of(s), "AB");
  EXPECT_EQ(s->from_index(nullptr, true, 2), PMC_E_INVALIDARG);
  s->destroy();
  o->destroy();
}
