// Round trips between our codec and net-snmp's own message builder and
// parser, in both directions.
#include <gtest/gtest.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "snmp_test_util.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using snmptest::bytes;
using snmptest::decode;
using snmptest::encode;
using snmptest::make;
using snmptest::oid_text;
using snmptest::response;
using snmptest::text_of;
using snmptest::varbind;
using PduPtr = std::unique_ptr<IPmsPdu, snmptest::Destroy>;

namespace {

// Owns the PDU that parse fills in and frees it with its variables at the end of the scope, also
// after a refused message or a failed ASSERT. It is handed on by pointer, because a copy would
// free the same PDU twice.
struct NetSnmpPdu {
  netsnmp_pdu* p = nullptr;
  ~NetSnmpPdu() {
    if (p) snmp_free_pdu(p);
  }
};

class NetSnmp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_QUICK_PRINT, 1);
  }

  // net-snmp's parser over a whole message.
  static int parse(const std::vector<BYTE>& msg, NetSnmpPdu* out) {
    netsnmp_session session;
    snmp_sess_init(&session);
    // The PDU goes to its owner before parsing, so a refused message doesn't leak it. out must
    // come in empty, since an earlier PDU would be overwritten without being freed.
    out->p = snmp_pdu_create(0);
    std::vector<BYTE> copy = msg;
    return snmp_parse(nullptr, &session, out->p, copy.data(), copy.size());
  }

  // net-snmp's builder; the message is written at the end of its buffer.
  static std::vector<BYTE> build(netsnmp_pdu* pdu, long version, const char* community) {
    netsnmp_session session;
    snmp_sess_init(&session);
    session.version = version;
    session.community = reinterpret_cast<u_char*>(const_cast<char*>(community));
    session.community_len = std::strlen(community);
    pdu->version = version;
    if (!pdu->community) {
      // snmp_free_pdu frees the community, so the PDU needs a heap copy of its own; the session
      // merely borrows the caller's string, as it is never closed.
      pdu->community = reinterpret_cast<u_char*>(strdup(community));
      pdu->community_len = std::strlen(community);
    }
    size_t len = 4096, offset = 0;
    u_char* pkt = static_cast<u_char*>(malloc(len));
    // net-snmp may reallocate the buffer, which is why pkt and len go in by address and are read
    // again afterwards. offset counts the bytes written from the end: a 40-byte message in the
    // 4096-byte buffer fills positions 4056 to 4095. On failure the vector stays empty, which the
    // callers assert against.
    int rc = snmp_build(&pkt, &len, &offset, &session, pdu);
    std::vector<BYTE> out;
    if (rc == 0) out.assign(pkt + len - offset, pkt + len);
    free(pkt);
    return out;
  }

  static std::string oid_string(const oid* name, size_t len) {
    std::string s;
    for (size_t i = 0; i < len; ++i) s += (i ? "." : "") + std::to_string(name[i]);
    return s;
  }
};

// Makes an OID of the given number of arcs, six at least, with the largest 32-bit value last. For
// 128 arcs, the 121 arcs from 200006 to 200126 take three bytes each and the last takes five. With
// five bytes for the prefix the encoded OID has 373 bytes, so its length needs the long form.
std::string long_oid_text(int arcs) {
  std::string s = "1.3.6.1.4.1";
  for (int i = 6; i < arcs; ++i) s += "." + std::to_string(i == arcs - 1 ? 4294967295u : 200000u + i);
  return s;
}

}  // namespace

TEST_F(NetSnmp, OurRequestsParse) {
  struct Case {
    int type;
    int version;
    u_char command;
  } cases[] = {{PMS_PDU_GET, 0, SNMP_MSG_GET},
               {PMS_PDU_GETNEXT, 0, SNMP_MSG_GETNEXT},
               {PMS_PDU_GET, 1, SNMP_MSG_GET},
               {PMS_PDU_GETBULK, 1, SNMP_MSG_GETBULK}};
  for (const Case& c : cases) {
    PduPtr p(pms_create_pdu(nullptr));
    p->set_type(c.type);
    p->set_request_id(0x12345678);
    // GetBulk has its two counts in the places where other PDUs carry error status and error
    // index, so the same setters fill them.
    if (c.type == PMS_PDU_GETBULK) {
      p->set_error_status(1);  // non-repeaters
      p->set_error_index(10);  // max-repetitions
    }
    // A varbind added without a value has to go out as NULL, which is checked below; the second
    // OID has 128 arcs, the most that SNMP allows.
    p->add_varbind(snmptest::oid("1.3.6.1.2.1.1.1.0"), nullptr);
    p->add_varbind(snmptest::oid(long_oid_text(128).c_str()), nullptr);
    std::vector<BYTE> msg;
    ASSERT_EQ(encode(p.get(), c.version, "public", &msg), 0);
    NetSnmpPdu ns;
    ASSERT_EQ(parse(msg, &ns), 0) << c.type;
    EXPECT_EQ(ns.p->command, c.command);
    EXPECT_EQ(ns.p->version, c.version);
    EXPECT_EQ(ns.p->reqid, 0x12345678);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ns.p->community), ns.p->community_len), "public");
    if (c.type == PMS_PDU_GETBULK) {
      EXPECT_EQ(ns.p->non_repeaters, 1);
      EXPECT_EQ(ns.p->max_repetitions, 10);
    }
    netsnmp_variable_list* v = ns.p->variables;
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(oid_string(v->name, v->name_length), "1.3.6.1.2.1.1.1.0");
    EXPECT_EQ(v->type, ASN_NULL);
    ASSERT_NE(v->next_variable, nullptr);
    EXPECT_EQ(oid_string(v->next_variable->name, v->next_variable->name_length), long_oid_text(128));
    EXPECT_EQ(v->next_variable->next_variable, nullptr);
  }
}

TEST_F(NetSnmp, OurResponseWithEveryValueTypeParses) {
  PduPtr p(pms_create_pdu(nullptr));
  p->set_type(PMS_PDU_RESPONSE);
  p->set_request_id(-7);
  p->set_error_status(5);
  p->set_error_index(3);
  // The zero byte and 0xFF catch code that treats octets as a C string or as text.
  const BYTE raw[] = {'a', 0, 0xFF};
  IPmsValue* octets = pms_create_value(4, nullptr);
  octets->from_bytes(raw, 3);
  const char* names[] = {"1.3.6.1.2.1.1.1", "1.3.6.1.2.1.1.2", "1.3.6.1.2.1.1.3", "1.3.6.1.2.1.1.4",
                         "1.3.6.1.2.1.1.5", "1.3.6.1.2.1.1.6", "1.3.6.1.2.1.1.7", "1.3.6.1.2.1.1.8",
                         "1.3.6.1.2.1.1.9", "1.3.6.1.2.1.1.10", "1.3.6.1.2.1.1.11", "1.3.6.1.2.1.1.12",
                         "1.3.6.1.2.1.1.13"};
  // The type numbers equal the BER tags: 64 is 0x40 for IpAddress, 70 is 0x46 for Counter64, and
  // 128 to 130 are the exception tags 0x80 to 0x82. An entry's position ties together names,
  // values and, after parsing, v, so the three have to be changed in step.
  IPmsValue* values[] = {make(2, "-2147483648"), octets, pms_create_value(5, nullptr),
                         make(6, long_oid_text(100).c_str()), make(64, "192.168.1.20"), make(65, "4294967295"),
                         make(66, "4294967295"), make(67, "8640000"), make(68, "op"),
                         make(70, "18446744073709551615"), pms_create_value(128, nullptr),
                         pms_create_value(129, nullptr), pms_create_value(130, nullptr)};
  for (int i = 0; i < 13; ++i) ASSERT_EQ(p->add_varbind(snmptest::oid(names[i]), values[i]), 0);
  std::vector<BYTE> msg;
  // Version 1 on the wire is SNMPv2c; Counter64 and the three exceptions don't exist in SNMPv1.
  ASSERT_EQ(encode(p.get(), 1, "private", &msg), 0);
  NetSnmpPdu ns;
  ASSERT_EQ(parse(msg, &ns), 0);
  EXPECT_EQ(ns.p->command, SNMP_MSG_RESPONSE);
  EXPECT_EQ(ns.p->reqid, -7);
  EXPECT_EQ(ns.p->errstat, 5);
  EXPECT_EQ(ns.p->errindex, 3);
  std::vector<netsnmp_variable_list*> v;
  for (netsnmp_variable_list* x = ns.p->variables; x; x = x->next_variable) v.push_back(x);
  ASSERT_EQ(v.size(), 13u);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(oid_string(v[i]->name, v[i]->name_length), names[i]);
  EXPECT_EQ(v[0]->type, ASN_INTEGER);
  EXPECT_EQ(*v[0]->val.integer, -2147483648L);
  EXPECT_EQ(v[1]->type, ASN_OCTET_STR);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(v[1]->val.string), v[1]->val_len), std::string("a\0\xff", 3));
  EXPECT_EQ(v[2]->type, ASN_NULL);
  EXPECT_EQ(v[3]->type, ASN_OBJECT_ID);
  // val_len counts bytes, not arcs: with an 8-byte oid, 100 arcs give 800.
  EXPECT_EQ(oid_string(v[3]->val.objid, v[3]->val_len / sizeof(oid)), long_oid_text(100));
  EXPECT_EQ(v[4]->type, ASN_IPADDRESS);
  EXPECT_EQ(std::vector<BYTE>(v[4]->val.string, v[4]->val.string + 4), snmptest::bytes({192, 168, 1, 20}));
  EXPECT_EQ(v[5]->type, ASN_COUNTER);
  EXPECT_EQ(static_cast<unsigned long>(*v[5]->val.integer), 4294967295ul);
  EXPECT_EQ(v[6]->type, ASN_GAUGE);
  EXPECT_EQ(static_cast<unsigned long>(*v[6]->val.integer), 4294967295ul);
  EXPECT_EQ(v[7]->type, ASN_TIMETICKS);
  EXPECT_EQ(*v[7]->val.integer, 8640000);
  EXPECT_EQ(v[8]->type, ASN_OPAQUE);
  EXPECT_EQ(v[9]->type, ASN_COUNTER64);
  EXPECT_EQ(v[9]->val.counter64->high, 0xFFFFFFFFul);
  EXPECT_EQ(v[9]->val.counter64->low, 0xFFFFFFFFul);
  EXPECT_EQ(v[10]->type, SNMP_NOSUCHOBJECT);
  EXPECT_EQ(v[11]->type, SNMP_NOSUCHINSTANCE);
  EXPECT_EQ(v[12]->type, SNMP_ENDOFMIBVIEW);
}

TEST_F(NetSnmp, TheirMessagesDecode) {
  struct Case {
    int command;
    long version;
    int type;
  } cases[] = {{SNMP_MSG_GET, SNMP_VERSION_1, PMS_PDU_GET},
               {SNMP_MSG_GETNEXT, SNMP_VERSION_2c, PMS_PDU_GETNEXT},
               {SNMP_MSG_SET, SNMP_VERSION_1, PMS_PDU_SET},
               {SNMP_MSG_RESPONSE, SNMP_VERSION_2c, PMS_PDU_RESPONSE}};
  for (const Case& c : cases) {
    netsnmp_pdu* pdu = snmp_pdu_create(c.command);
    pdu->reqid = 424242;
    if (c.command == SNMP_MSG_RESPONSE) {
      pdu->errstat = SNMP_ERR_NOSUCHNAME;
      pdu->errindex = 2;
    }
    oid n1[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
    // -129 is the first negative number that no longer fits one content byte, so the sign has to
    // survive an encoding of two bytes, FF 7F.
    long neg = -129;
    snmp_pdu_add_variable(pdu, n1, 9, ASN_INTEGER, &neg, sizeof neg);
    oid n2[] = {1, 3, 6, 1, 2, 1, 25, 3, 2, 1, 3, 1};
    snmp_pdu_add_variable(pdu, n2, 12, ASN_OCTET_STR, "LaserPrinter", 12);
    std::vector<BYTE> msg = build(pdu, c.version, "community");
    snmp_free_pdu(pdu);
    ASSERT_FALSE(msg.empty());

    PduPtr p(pms_create_pdu(nullptr));
    IPmsSnmpTarget* t = nullptr;
    ASSERT_EQ(decode(msg, p.get(), &t), 0) << c.command;
    EXPECT_EQ(t->get_version(), c.version);
    EXPECT_STREQ(pms_community_of(t)->get_community(), "community");
    t->destroy();
    EXPECT_EQ(p->get_type(), c.type);
    EXPECT_EQ(p->get_request_id(), 424242);
    IPmsVarBindList* l = p->get_varbind_list();
    ASSERT_EQ(l->count(), 2u);
    EXPECT_EQ(oid_text(l->at(0)->get_oid()), "1.3.6.1.2.1.1.5.0");
    EXPECT_EQ(l->at(0)->get_value()->to_long(nullptr), -129);
    EXPECT_EQ(text_of(l->at(1)->get_value()), "LaserPrinter");
    if (c.command == SNMP_MSG_RESPONSE) {
      EXPECT_EQ(p->get_error_status(), SNMP_ERR_NOSUCHNAME);
      EXPECT_EQ(p->get_error_index(), 2);
      // The error index counts from 1 and at() from 0, so index 2 marks at(1); the other varbind
      // shows 100 instead of the error.
      EXPECT_EQ(l->at(1)->get_status(), SNMP_ERR_NOSUCHNAME);
      EXPECT_EQ(l->at(0)->get_status(), 100);
    }
  }
}

TEST_F(NetSnmp, TheirValuesDecode) {
  netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_RESPONSE);
  pdu->reqid = 1;
  oid base[] = {1, 3, 6, 1, 4, 1, 99, 0};
  auto add = [&](oid last, u_char type, const void* value, size_t len) {
    // One array serves all the names: net-snmp copies name and value into the PDU, so only the
    // last arc has to change between calls.
    base[7] = last;
    snmp_pdu_add_variable(pdu, base, 8, type, value, len);
  };
  long i32 = 2147483647;
  add(1, ASN_INTEGER, &i32, sizeof i32);
  u_long gauge = 0xFFFFFFFFul;
  add(2, ASN_GAUGE, &gauge, sizeof gauge);
  // The top bit is set, so BER puts a zero byte in front, 00 80 00 00 00; a decoder that takes
  // four bytes at most or reads the value as signed fails here.
  u_long counter = 0x80000000ul;
  add(3, ASN_COUNTER, &counter, sizeof counter);
  u_long ticks = 0;
  add(4, ASN_TIMETICKS, &ticks, sizeof ticks);
  struct counter64 c64 = {0x00000001ul, 0xFFFFFFFEul};
  add(5, ASN_COUNTER64, &c64, sizeof c64);
  u_char ip[4] = {10, 20, 30, 40};
  add(6, ASN_IPADDRESS, ip, 4);
  oid long_value[128];
  // The first two arcs become 1 and 3, a valid start for an OID; the rest runs from 4294967293
  // down to 4294967168, each taking five bytes, the most that a 32-bit arc needs.
  for (int i = 0; i < 128; ++i) long_value[i] = i < 2 ? static_cast<oid>(1 + 2 * i) : 4294967295ul - i;
  add(7, ASN_OBJECT_ID, long_value, sizeof long_value);
  add(8, ASN_OPAQUE, "\x9f\x78\x04", 3);
  add(9, SNMP_NOSUCHOBJECT, nullptr, 0);
  add(10, SNMP_NOSUCHINSTANCE, nullptr, 0);
  add(11, SNMP_ENDOFMIBVIEW, nullptr, 0);
  add(12, ASN_OCTET_STR, "", 0);
  std::vector<BYTE> msg = build(pdu, SNMP_VERSION_2c, "public");
  snmp_free_pdu(pdu);
  ASSERT_FALSE(msg.empty());

  PduPtr p(pms_create_pdu(nullptr));
  ASSERT_EQ(decode(msg, p.get()), 0);
  IPmsVarBindList* l = p->get_varbind_list();
  ASSERT_EQ(l->count(), 12u);
  auto value = [&](ULONG i) { return l->at(i)->get_value(); };
  EXPECT_EQ(value(0)->to_long(nullptr), 2147483647);
  EXPECT_EQ(value(1)->get_type(), PMS_TYPE_GAUGE32);
  EXPECT_EQ(value(1)->to_unsigned_long(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(value(2)->get_type(), PMS_TYPE_COUNTER32);
  EXPECT_EQ(value(2)->to_unsigned_long(nullptr), 0x80000000u);
  EXPECT_EQ(value(3)->get_type(), PMS_TYPE_TIMETICKS);
  EXPECT_EQ(value(3)->to_unsigned_long(nullptr), 0u);
  EXPECT_EQ(value(4)->get_high(nullptr), 1u);
  EXPECT_EQ(value(4)->get_low(nullptr), 0xFFFFFFFEu);
  EXPECT_EQ(text_of(value(5)), "10.20.30.40");
  std::string expected = "1.3";
  for (int i = 2; i < 128; ++i) expected += "." + std::to_string(4294967295ul - i);
  EXPECT_EQ(text_of(value(6)), expected);
  EXPECT_EQ(value(7)->get_type(), PMS_TYPE_OPAQUE);
  EXPECT_EQ(value(7)->get_length(), 3);
  EXPECT_EQ(value(8)->get_type(), PMS_TYPE_NOSUCHOBJECT);
  EXPECT_EQ(value(9)->get_type(), PMS_TYPE_NOSUCHINSTANCE);
  EXPECT_EQ(value(10)->get_type(), PMS_TYPE_ENDOFMIBVIEW);
  EXPECT_EQ(value(11)->get_type(), PMS_TYPE_OCTET_STRING);
  EXPECT_EQ(value(11)->get_length(), 0);
  EXPECT_EQ(oid_text(l->at(11)->get_oid()), "1.3.6.1.4.1.99.12");

  // And back: our encoding of what we read is what net-snmp wrote.
  p->set_type(PMS_PDU_RESPONSE);
  std::vector<BYTE> again;
  // decode was called without a target, so version and community are given again and have to match
  // those passed to build. Comparing bytes is stricter than parsing: length forms and integer
  // padding must agree as well.
  ASSERT_EQ(encode(p.get(), 1, "public", &again), 0);
  EXPECT_EQ(again, msg);
}

TEST_F(NetSnmp, V1TrapsBothWays) {
  // Theirs to ours: a generic linkDown and an enterprise-specific trap.
  struct Case {
    long generic;
    long specific;
    const char* trap_oid;
  } cases[] = {{2, 0, "1.3.6.1.6.3.1.1.5.3"}, {6, 42, "1.3.6.1.4.1.2435.2.0.42"}};
  // A generic trap n maps to 1.3.6.1.6.3.1.1.5 followed by n + 1, so 2 gives .3 and the enterprise
  // plays no part. Generic 6 stands for enterprise-specific: the enterprise, a 0 and the specific
  // number make the OID, so 1.3.6.1.4.1.2435.2 and 42 give 1.3.6.1.4.1.2435.2.0.42.
  for (const Case& c : cases) {
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_TRAP);
    oid ent[] = {1, 3, 6, 1, 4, 1, 2435, 2};
    // snmp_free_pdu frees the enterprise too, so the PDU gets a heap copy and not the local array.
    pdu->enterprise = snmp_duplicate_objid(ent, 8);
    pdu->enterprise_length = 8;
    pdu->trap_type = c.generic;
    pdu->specific_type = c.specific;
    pdu->time = 777;
    u_char agent[4] = {192, 168, 0, 9};
    std::memcpy(pdu->agent_addr, agent, 4);
    oid n[] = {1, 3, 6, 1, 2, 1, 2, 2, 1, 1, 3};
    long ifindex = 3;
    snmp_pdu_add_variable(pdu, n, 11, ASN_INTEGER, &ifindex, sizeof ifindex);
    std::vector<BYTE> msg = build(pdu, SNMP_VERSION_1, "public");
    snmp_free_pdu(pdu);
    ASSERT_FALSE(msg.empty());
    PduPtr p(pms_create_pdu(nullptr));
    ASSERT_EQ(decode(msg, p.get()), 0);
    EXPECT_EQ(p->get_type(), PMS_PDU_TRAP);
    EXPECT_EQ(oid_text(p->get_trap_oid()), c.trap_oid);
    EXPECT_EQ(p->get_time_stamp()->to_unsigned_long(nullptr), 777u);
    // The trap OID and the time stamp have their own fields and don't appear as varbinds, so
    // ifindex is the only one.
    ASSERT_EQ(p->get_varbind_list()->count(), 1u);
  }

  // Ours to theirs: a standard trap and an enterprise-specific one.
  struct Out {
    const char* trap_oid;
    const char* enterprise;
    long generic;
    long specific;
  } outs[] = {{"1.3.6.1.6.3.1.1.5.5", "1.3.6.1.6.3.1.1.5", 4, 0},
              {"1.3.6.1.4.1.2435.2.0.42", "1.3.6.1.4.1.2435.2", 6, 42}};
  // The mapping runs backwards here: a last arc of 5 gives generic 5 - 1 = 4, with the OID before
  // it as enterprise, while the other OID gives up its last two arcs, 0 and 42, and keeps the rest
  // as enterprise.
  for (const Out& o : outs) {
    PduPtr p(pms_create_pdu(nullptr));
    p->set_type(PMS_PDU_TRAP);
    p->set_trap_oid(pms_create_value_from_string(o.trap_oid, 6, nullptr));
    IPmsValue* ts = pms_create_value(67, nullptr);
    ts->from_unsigned_long(99);
    p->set_time_stamp(ts);
    std::vector<BYTE> msg;
    ASSERT_EQ(encode(p.get(), 0, "public", &msg), 0);
    NetSnmpPdu ns;
    ASSERT_EQ(parse(msg, &ns), 0);
    EXPECT_EQ(ns.p->command, SNMP_MSG_TRAP);
    EXPECT_EQ(oid_string(ns.p->enterprise, ns.p->enterprise_length), o.enterprise);
    EXPECT_EQ(ns.p->trap_type, o.generic);
    EXPECT_EQ(ns.p->specific_type, o.specific);
    EXPECT_EQ(ns.p->time, 99);
  }
}

TEST_F(NetSnmp, SubIdentifierLimitAgrees) {
  // Both decoders refuse a sub-identifier beyond 32 bits and read one that
  // fits, leading 0x80 bytes or not.
  struct Case {
    // The complete BER name: tag 06, the length, then 0x2B for 1.3 (40 * 1 + 3 = 43) and one
    // sub-identifier in groups of seven bits.
    std::vector<BYTE> name;
    const char* text;  // null: refused
  } cases[] = {
      {bytes({0x06, 0x07, 0x2B, 0x90, 0x80, 0x80, 0x80, 0x80, 0x01}), nullptr},
      {bytes({0x06, 0x06, 0x2B, 0x90, 0x80, 0x80, 0x80, 0x00}), nullptr},
      {bytes({0x06, 0x06, 0x2B, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}), "1.3.4294967295"},
      {bytes({0x06, 0x07, 0x2B, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), "1.3.1"},
  };
  // The first name holds 2^39 + 1, which a 32-bit accumulator would wrap to 1, and the second
  // 2^32, which would wrap to 0. The third reaches 15 * 2^28 + 2^28 - 1 = 4294967295. The fourth
  // is as long as the first, but only leading zeros come before its 1, so a decoder can't decide
  // by counting bytes.
  for (const Case& c : cases) {
    std::vector<BYTE> msg = response(1, 0xA2, 0, 0, varbind(c.name, bytes({0x05, 0x00})));
    NetSnmpPdu ns;
    int theirs = parse(msg, &ns);
    PduPtr p(pms_create_pdu(nullptr));
    LONG ours = decode(msg, p.get());
    if (!c.text) {
      EXPECT_NE(theirs, 0);
      EXPECT_EQ(ours, PMC_E_MALFORMED);
      continue;
    }
    ASSERT_EQ(theirs, 0) << c.text;
    ASSERT_EQ(ours, 0) << c.text;
    EXPECT_EQ(oid_string(ns.p->variables->name, ns.p->variables->name_length), c.text);
    EXPECT_EQ(oid_text(p->get_varbind_list()->at(0)->get_oid()), c.text);
  }
}
