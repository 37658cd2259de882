/*
 * Checks the translation between PDU objects and the BER bytes of SNMP v1 and v2c messages, in
 * both directions. Encoding tests build a PDU and compare the bytes; decoding tests assemble a
 * message from small BER helpers, feed it to the shared translator registry and inspect the PDU
 * and target that come out. Many cases sit right at a limit, with an accepted input next to one
 * that is just too long or too large. The registry's selected translator is global state, so a
 * test that changes it has to put it back. The last test covers the byte buffer that carries the
 * messages, above all who owns its memory.
 */
#include <gtest/gtest.h>

#include "snmp_test_util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using snmptest::bytes;
using snmptest::cat;
using snmptest::decode;
using snmptest::encode;
using snmptest::make;
using snmptest::oid;
using snmptest::oid_text;
using snmptest::response;
using snmptest::varbind;
using snmptest::with_header;
using PduPtr = std::unique_ptr<IPmsPdu, snmptest::Destroy>;

namespace {

// The names go in with null values, which the encoder writes as NULL elements (05 00).
PduPtr get_request(std::initializer_list<const char*> names, int type = PMS_PDU_GET) {
  PduPtr p(pms_create_pdu(nullptr));
  p->set_type(type);
  for (const char* n : names) p->add_varbind(oid(n), nullptr);
  return p;
}

// Encodes one var-bind's value and returns the bytes of the value element.
std::vector<BYTE> value_bytes(IPmsValue* v) {
  PduPtr p(pms_create_pdu(nullptr));
  p->set_type(PMS_PDU_SET);
  // The name 1.3 packs into one byte, 1 * 40 + 3 = 43 = 0x2B, which gives the three-byte marker
  // searched for below. As this is the sole var-bind, its value is the last thing in the message,
  // and everything after the marker belongs to it.
  p->add_varbind(oid("1.3"), v);
  std::vector<BYTE> msg;
  EXPECT_EQ(encode(p.get(), 0, "", &msg), 0);
  // Message tail: ... 30 len 06 01 2B <value>
  for (size_t i = 0; i + 3 < msg.size(); ++i)
    if (msg[i] == 0x06 && msg[i + 1] == 0x01 && msg[i + 2] == 0x2B) return {msg.begin() + i + 3, msg.end()};
  // Without the marker an empty vector goes back, which no caller's expected bytes match.
  return {};
}

const std::vector<BYTE> kName = bytes({0x06, 0x03, 0x2B, 0x06, 0x01});  // 1.3.6.1

}  // namespace

TEST(PmsCodec, GetRequestBytes) {
  PduPtr p = get_request({"1.3.6.1.2.1.1.1.0"});
  p->set_request_id(1);
  std::vector<BYTE> msg;
  ASSERT_EQ(encode(p.get(), 0, "public", &msg), 0);
  // The lengths nest from the inside out. The var-bind holds 10 + 2 = 12 bytes (0x0C) and the list
  // 14 (0x0E). The PDU holds three 3-byte integers plus the 16-byte list, 25 (0x19). The message
  // holds 3 for the version, 8 for the community and 27 for the PDU, 38 (0x26).
  EXPECT_EQ(msg, bytes({0x30, 0x26, 0x02, 0x01, 0x00, 0x04, 0x06, 'p', 'u', 'b', 'l', 'i', 'c', 0xA0, 0x19,
                        0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x0E, 0x30, 0x0C, 0x06, 0x08,
                        0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00, 0x05, 0x00}));
  EXPECT_STREQ(pms_get_translator_registry()->get_current_name(), "TransStream");
}

TEST(PmsCodec, ValueEncodings) {
  struct Case {
    LONG type;
    const char* text;
    // Integers use the fewest bytes that keep the sign: 128 needs a leading 00, since 80 alone
    // would read as -128, and an unsigned 4294967295 takes five bytes for the same reason. In
    // 2.100.3 the first two arcs merge into 2 * 40 + 100 = 180, which is 1 * 128 + 52 and so
    // becomes 81 34.
    std::vector<BYTE> expected;
  } cases[] = {
      {2, "-129", bytes({0x02, 0x02, 0xFF, 0x7F})},
      {2, "0", bytes({0x02, 0x01, 0x00})},
      {2, "127", bytes({0x02, 0x01, 0x7F})},
      {2, "128", bytes({0x02, 0x02, 0x00, 0x80})},
      {2, "-2147483648", bytes({0x02, 0x04, 0x80, 0x00, 0x00, 0x00})},
      {66, "4294967295", bytes({0x42, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF})},
      {65, "0", bytes({0x41, 0x01, 0x00})},
      {67, "255", bytes({0x43, 0x02, 0x00, 0xFF})},
      {70, "4294967296", bytes({0x46, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00})},
      {70, "18446744073709551615", bytes({0x46, 0x09, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {6, "2.100.3", bytes({0x06, 0x03, 0x81, 0x34, 0x03})},
      {6, "1.3", bytes({0x06, 0x01, 0x2B})},
      {6, "", bytes({0x06, 0x00})},
      {64, "10.0.0.1", bytes({0x40, 0x04, 10, 0, 0, 1})},
      {4, "ab", bytes({0x04, 0x02, 'a', 'b'})},
      {68, "ab", bytes({0x44, 0x02, 'a', 'b'})},
      {5, nullptr, bytes({0x05, 0x00})},
      {130, nullptr, bytes({0x82, 0x00})},
  };
  // Types 5 and 130 have a null text; gtest streams a null char pointer as "(null)", so the
  // message is harmless for them.
  for (const Case& c : cases) EXPECT_EQ(value_bytes(make(c.type, c.text)), c.expected) << c.text;
  // 200 is above 127, the largest short-form length, so the length must take the long form: 81 for
  // one length byte, then C8 for 200.
  std::string long_text(200, 'x');
  std::vector<BYTE> long_value = value_bytes(make(4, long_text.c_str()));
  ASSERT_GE(long_value.size(), 3u);
  EXPECT_EQ(long_value[1], 0x81);
  EXPECT_EQ(long_value[2], 0xC8);
}

TEST(PmsCodec, RefusedValuesAndTargets) {
  for (LONG t : {0xFF02, 0xFF03}) {
    PduPtr p(pms_create_pdu(nullptr));
    p->set_type(PMS_PDU_SET);
    p->add_varbind(oid("1.3"), pms_create_value(t, nullptr));
    std::vector<BYTE> msg;
    EXPECT_EQ(encode(p.get(), 0, "c", &msg), PMC_E_NOTSUPPORTED);
  }
  // BER merges the first two arcs into one sub-identifier, so a name with a single arc has no
  // encoding.
  PduPtr single = get_request({"1"});
  std::vector<BYTE> msg;
  EXPECT_EQ(encode(single.get(), 0, "c", &msg), PMC_E_INVALIDARG);

  PduPtr p = get_request({"1.3.6"});
  IPmsSnmpTarget* usm = pms_create_usm_target(nullptr);
  usm->set_max_size(484);
  CPmcByteBuffer* buf = pmc_create_byte_buffer(nullptr);
  CPmsTranslatorRegistry* reg = pms_get_translator_registry();
  EXPECT_EQ(reg->encode(p.get(), usm, buf, nullptr), PMC_E_NOTSUPPORTED);
  // The cast picks the packet overload, which a bare nullptr would not identify.
  EXPECT_EQ(reg->encode(static_cast<IPmsSnmpPacket*>(nullptr), buf, nullptr), PMC_E_INVALIDARG);
  ASSERT_EQ(reg->select("nothing"), PMC_E_INVALIDARG);
  // Selecting null leaves the registry without a translator, which encode() reports as
  // PMC_E_EMPTY, a different code from the one for a target the translator does not support.
  ASSERT_EQ(reg->select(nullptr), 0);
  EXPECT_EQ(reg->get_current_name(), nullptr);
  EXPECT_EQ(reg->encode(p.get(), usm, buf, nullptr), PMC_E_EMPTY);
  // The registry is shared by the whole process, so the tests that follow depend on this
  // translator being selected again.
  ASSERT_EQ(reg->select("TransStream"), 0);
  buf->destroy();
  usm->destroy();
}

TEST(PmsCodec, TooBigForTheTarget) {
  PduPtr p = get_request({"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0", "1.3.6.1.2.1.1.3.0"});
  std::vector<BYTE> full;
  ASSERT_EQ(encode(p.get(), 0, "public", &full), 0);
  IPmsSnmpTarget* t = pms_create_community_target(nullptr);
  t->set_version(0);
  pms_community_of(t)->set_community("public");
  // One byte short of the known size, the tightest limit that must still fail.
  t->set_max_size(static_cast<ULONG>(full.size()) - 1);
  CPmcByteBuffer* buf = pmc_create_byte_buffer(nullptr);
  LONG written = -1;
  EXPECT_EQ(pms_get_translator_registry()->encode(p.get(), t, buf, &written), PMC_E_TOOBIG);
  EXPECT_EQ(written, 3);  // all var-binds fitted; the header did not
  // A failed encode leaves the position at the start of the buffer, with no partial message to
  // skip.
  EXPECT_EQ(buf->get_current(), buf->get_data());
  // Each var-bind takes 14 bytes here, so two need 28 and three need 42. With a limit of 40 the
  // third is the one that does not fit, and written tells the caller how many did.
  t->set_max_size(40);
  EXPECT_EQ(pms_get_translator_registry()->encode(p.get(), t, buf, &written), PMC_E_TOOBIG);
  EXPECT_EQ(written, 2);
  t->set_max_size(static_cast<ULONG>(full.size()));
  EXPECT_EQ(pms_get_translator_registry()->encode(p.get(), t, buf, &written), 0);
  EXPECT_EQ(buf->get_current(), buf->get_data());
  EXPECT_EQ(std::vector<BYTE>(buf->get_current(), buf->get_current() + buf->remaining()), full);
  buf->destroy();
  t->destroy();
}

TEST(PmsCodec, DecodeResponseIntoTheRequest) {
  auto vbs = cat({varbind(kName, bytes({0x02, 0x01, 0x07})), varbind(kName, bytes({0x04, 0x02, 'h', 'i'})),
                  varbind(kName, bytes({0x80, 0x00}))});
  // Five names are asked for and three come back: the decoder must overwrite the request's
  // var-binds, names included, and drop the two left over.
  PduPtr p = get_request({"1.1", "1.2", "1.3", "1.4", "1.5"});
  IPmsSnmpTarget* t = nullptr;
  ASSERT_EQ(decode(response(1, 0xA2, 0, 0, vbs), p.get(), &t), 0);
  EXPECT_EQ(p->get_type(), PMS_PDU_RESPONSE);
  EXPECT_EQ(p->get_request_id(), 5);
  EXPECT_EQ(t->get_version(), 1);
  EXPECT_STREQ(pms_community_of(t)->get_community(), "c");
  t->destroy();
  IPmsVarBindList* l = p->get_varbind_list();
  ASSERT_EQ(l->count(), 3u);
  EXPECT_EQ(oid_text(l->at(0)->get_oid()), "1.3.6.1");
  EXPECT_EQ(l->at(0)->get_value()->to_long(nullptr), 7);
  EXPECT_EQ(snmptest::text_of(l->at(1)->get_value()), "hi");
  EXPECT_EQ(l->at(2)->get_value()->get_type(), PMS_TYPE_NOSUCHOBJECT);
  // An exception such as noSuchObject travels as the value's type and does not count as an error
  // status of the var-bind.
  EXPECT_EQ(l->at(2)->get_status(), 0);

  PduPtr q = get_request({"1.1", "1.2"});
  // Error status 2 with index 2 points at the second var-bind, as indexes start at 1. That one
  // gets the status itself, and the first is marked with 100 instead.
  ASSERT_EQ(decode(response(0, 0xA2, 2, 2, vbs), q.get()), 0);
  EXPECT_EQ(q->get_varbind_list()->count(), 3u);  // further var-binds are appended
  EXPECT_EQ(q->get_varbind_list()->at(0)->get_status(), 100);
  EXPECT_EQ(q->get_varbind_list()->at(1)->get_status(), 2);
}

TEST(PmsCodec, IntegerReadingRules) {
  struct Case {
    std::vector<BYTE> value;
    LONG result;
    LONG type;
    // The low 32 bits of the value. A signed result is compared as its bit pattern, so an INTEGER
    // of -1 (02 01 FF) is listed as 0xFFFFFFFF.
    ULONG bits;
    // Holds the upper half: 00 FF FF FF FE FF FF FF FD drops its leading zero and splits into high
    // FFFFFFFE and low FFFFFFFD. Nine bytes pass only with that zero in front, and ten are refused
    // even if the number is small.
    ULONG high = 0;  // Counter64 only
  } cases[] = {
      {bytes({0x42, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}), 0, 66, 0xFFFFFFFFu},
      {bytes({0x42, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}), 0, 66, 0xFFFFFFFFu},
      {bytes({0x42, 0x05, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}), PMC_E_MALFORMED, 0, 0},
      {bytes({0x02, 0x01, 0xFF}), 0, 2, 0xFFFFFFFFu},
      // An INTEGER without content is no number, not 0.
      {bytes({0x02, 0x00}), PMC_E_MALFORMED, 0, 0},
      {bytes({0x41, 0x02, 0xFF, 0x00}), 0, 65, 0xFFFFFF00u},
      {bytes({0x46, 0x02, 0x01, 0x02}), 0, 70, 0x0102},
      {bytes({0x46, 0x00}), 0, 70, 0},
      {bytes({0x40, 0x03, 1, 2, 3}), PMC_E_INVALIDARG, 0, 0},
      {bytes({0x48, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), PMC_E_MALFORMED, 0, 0},
      {bytes({0x47, 0x01, 0x00}), PMC_E_MALFORMED, 0, 0},
      {bytes({0x05, 0x01, 0x00}), PMC_E_MALFORMED, 0, 0},
      // Contents longer than the type holds are refused, not cut to their
      // low 32 or 64 bits.
      {bytes({0x02, 0x04, 0x80, 0x00, 0x00, 0x00}), 0, 2, 0x80000000u},
      {bytes({0x02, 0x05, 0x00, 0x80, 0x00, 0x00, 0x00}), PMC_E_MALFORMED, 0, 0},
      {bytes({0x02, 0x05, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}), PMC_E_MALFORMED, 0, 0},
      {bytes({0x02, 0x05, 0x00, 0x00, 0x00, 0x00, 0x01}), PMC_E_MALFORMED, 0, 0},
      {bytes({0x41, 0x06, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}), PMC_E_MALFORMED, 0, 0},
      {bytes({0x43, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}), PMC_E_MALFORMED, 0, 0},
      {bytes({0x46, 0x09, 0x00, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFD}), 0, 70, 0xFFFFFFFDu, 0xFFFFFFFEu},
      {bytes({0x46, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02}), 0, 70, 2, 1},
      {bytes({0x46, 0x09, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}), PMC_E_MALFORMED, 0, 0},
      {bytes({0x46, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}), PMC_E_MALFORMED, 0, 0},
  };
  for (const Case& c : cases) {
    PduPtr p(pms_create_pdu(nullptr));
    LONG r = decode(response(1, 0xA2, 0, 0, varbind(kName, c.value)), p.get());
    EXPECT_EQ(r, c.result);
    if (r == 0) {
      IPmsValue* v = p->get_varbind_list()->at(0)->get_value();
      EXPECT_EQ(v->get_type(), c.type);
      // INTEGER is read through the signed getter and the other types through the unsigned one.
      // For Counter64 the unsigned getter yields the low half, so the high half needs its own
      // check.
      ULONG got = c.type == 2 ? static_cast<ULONG>(v->to_long(nullptr)) : v->to_unsigned_long(nullptr);
      EXPECT_EQ(got, c.bits);
      if (c.type == PMS_TYPE_COUNTER64) {
        EXPECT_EQ(v->get_high(nullptr), c.high);
      }
    }
  }
}

TEST(PmsCodec, ObjectIdentifierReading) {
  struct Case {
    std::vector<BYTE> name;
    LONG result;
    // The first sub-identifier X splits by range: 0x27 = 39 gives 0.39, 0x2B = 43 gives 1.3, and
    // from 80 upwards the first arc is 2 and the second X - 80. The largest X, 4294967295,
    // therefore reads as 2.4294967215, while 90 80 80 80 00 is 2^32 and is refused.
    const char* text;
  } cases[] = {
      {bytes({0x06, 0x03, 0x81, 0x34, 0x03}), 0, "2.100.3"},
      {bytes({0x06, 0x01, 0x2B}), 0, "1.3"},
      {bytes({0x06, 0x01, 0x27}), 0, "0.39"},
      {bytes({0x06, 0x00}), PMC_E_MALFORMED, nullptr},  // a name has at least one sub-identifier
      {bytes({0x06, 0x06, 0x2B, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}), 0, "1.3.4294967295"},
      {bytes({0x06, 0x02, 0x2B, 0x81}), PMC_E_MALFORMED, nullptr},
      // Sub-identifiers beyond 32 bits are refused rather than wrapped onto
      // another name; leading 0x80 bytes alone do not make one too large.
      {bytes({0x06, 0x07, 0x2B, 0x90, 0x80, 0x80, 0x80, 0x80, 0x01}), PMC_E_MALFORMED, nullptr},
      {bytes({0x06, 0x06, 0x2B, 0x90, 0x80, 0x80, 0x80, 0x00}), PMC_E_MALFORMED, nullptr},
      {bytes({0x06, 0x06, 0x90, 0x80, 0x80, 0x80, 0x80, 0x01}), PMC_E_MALFORMED, nullptr},
      {bytes({0x06, 0x07, 0x2B, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), 0, "1.3.1"},
      {bytes({0x06, 0x05, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}), 0, "2.4294967215"},
  };
  for (const Case& c : cases) {
    PduPtr p(pms_create_pdu(nullptr));
    LONG r = decode(response(1, 0xA2, 0, 0, varbind(c.name, bytes({0x05, 0x00}))), p.get());
    EXPECT_EQ(r, c.result);
    if (r == 0) {
      EXPECT_EQ(oid_text(p->get_varbind_list()->at(0)->get_oid()), c.text);
    }
  }
}

TEST(PmsCodec, MessageLevelChecks) {
  auto vbs = varbind(kName, bytes({0x05, 0x00}));
  std::vector<BYTE> good = response(1, 0xA2, 0, 0, vbs);
  PduPtr p(pms_create_pdu(nullptr));
  std::vector<BYTE> padded = good;
  padded.insert(padded.end(), {1, 2, 3, 4, 5});
  EXPECT_EQ(decode(padded, p.get()), 0);  // extra datagram bytes are ignored
  // One byte less than the outer length promises, so the message must be refused even though its
  // beginning is intact.
  std::vector<BYTE> cut(good.begin(), good.end() - 1);
  EXPECT_EQ(decode(cut, p.get()), PMC_E_MALFORMED);
  // 18 is the highest error status the protocol defines, so 19 is the first value out of range.
  EXPECT_EQ(decode(response(1, 0xA2, 19, 0, vbs), p.get()), PMC_E_MALFORMED);
  // An error's index names one of the var-binds, or none (0).
  struct Index {
    // The message carries a single var-bind, so 2 is the first index too many; the negative case
    // makes sure the check has a lower bound as well.
    int index;
    LONG result;
  } indexes[] = {{0, 0}, {1, 0}, {2, PMC_E_MALFORMED}, {0x7F, PMC_E_MALFORMED}, {-5, PMC_E_MALFORMED}};
  for (const Index& x : indexes) {
    PduPtr q(pms_create_pdu(nullptr));
    EXPECT_EQ(decode(response(0, 0xA2, PMS_ERROR_STATUS_NOSUCHNAME, x.index, vbs), q.get()), x.result) << x.index;
  }
  // 0xA7 is the tag of the SNMPv2 trap, known but not handled, while 0xA9 belongs to no PDU. The
  // two must stay distinguishable by their codes.
  EXPECT_EQ(decode(response(1, 0xA7, 0, 0, vbs), p.get()), PMC_E_NOTSUPPORTED);
  EXPECT_EQ(decode(response(1, 0xA9, 0, 0, vbs), p.get()), PMC_E_MALFORMED);
  EXPECT_EQ(decode(response(3, 0xA2, 0, 0, vbs), p.get()), PMC_E_MALFORMED);
  EXPECT_EQ(decode({}, p.get()), PMC_E_MALFORMED);
  std::vector<BYTE> not_seq = good;
  // 0x31 is the tag of a SET; the message has to open with a SEQUENCE, 0x30.
  not_seq[0] = 0x31;
  EXPECT_EQ(decode(not_seq, p.get()), PMC_E_MALFORMED);
  // A var-bind whose value overruns its own length.
  auto bad_vb = cat({bytes({0x30, 0x06}), kName, bytes({0x05, 0x00})});
  // The var-bind claims 6 bytes, but its name takes 5 and its NULL value 2. The bytes do exist in
  // the message, so a check against the end of the datagram would miss this; the value has to be
  // held to the var-bind's own end.
  EXPECT_EQ(decode(response(1, 0xA2, 0, 0, bad_vb), p.get()), PMC_E_MALFORMED);
  // A request-id of four bytes is read; one of five does not fit the field.
  struct Id {
    std::vector<BYTE> element;
    LONG result;
  } ids[] = {{bytes({0x02, 0x04, 0x80, 0x00, 0x00, 0x05}), 0},
             {bytes({0x02, 0x05, 0x00, 0x80, 0x00, 0x00, 0x05}), PMC_E_MALFORMED}};
  for (const Id& id : ids) {
    // Put together by hand because the request-id element itself varies here. The remaining fields
    // are kept valid, so the id alone decides the result.
    auto pdu = with_header(0xA2, cat({id.element, bytes({2, 1, 0}), bytes({2, 1, 0}), with_header(0x30, vbs)}));
    PduPtr q(pms_create_pdu(nullptr));
    ASSERT_EQ(decode(with_header(0x30, cat({bytes({2, 1, 1}), bytes({4, 1, 'c'}), pdu})), q.get()), id.result);
    if (id.result == 0) {
      // 0x80000005 is negative as a LONG, hence the comparison as an unsigned number.
      EXPECT_EQ(static_cast<ULONG>(q->get_request_id()), 0x80000005u);
    }
  }
}

TEST(PmsCodec, LongObjectIdentifierDecodesAndEncodesBack) {
  // 30000 arcs of two bytes each nearly fill a 64 kB datagram.
  constexpr int kArcs = 30000;
  // The first two arcs, 1 and 3, share this one byte, which is why the loop below starts at 2.
  std::vector<BYTE> content{0x2B};
  std::string text = "1.3";
  for (int i = 2; i < kArcs; ++i) {
    // Runs from 128 to 16127, inside the two-byte range of 128 to 16383. The first arc is 130,
    // written as 81 02. The content comes to 1 + 2 * 29998 = 59997 bytes.
    ULONG arc = 128u + static_cast<ULONG>(i) % 16000u;  // always two bytes
    content.push_back(static_cast<BYTE>(0x80 | (arc >> 7)));
    content.push_back(static_cast<BYTE>(arc & 0x7F));
    text += "." + std::to_string(arc);
  }
  std::vector<BYTE> msg = response(1, 0xA2, 0, 0, varbind(with_header(0x06, content), bytes({0x05, 0x00})));
  ASSERT_LE(msg.size(), 65535u);
  PduPtr p(pms_create_pdu(nullptr));
  ASSERT_EQ(decode(msg, p.get()), 0);
  IPmsOid* name = p->get_varbind_list()->at(0)->get_oid();
  EXPECT_EQ(name->get_length(), kArcs);
  EXPECT_EQ(oid_text(name), text);
  std::vector<BYTE> again;
  // Version 1 and community "c" repeat what the message was built with, otherwise the bytes could
  // not match. The size limit is given explicitly to leave room for a message close to 64 kB.
  ASSERT_EQ(encode(p.get(), 1, "c", &again, 65535), 0);
  EXPECT_EQ(again, msg);
}

TEST(PmsCodec, MalformedLengthsAreRefused) {
  // The message header's length in long forms that wrap or overrun: five
  // length bytes that would wrap modulo 2^32 to the real size, an indefinite
  // length, and a length far beyond the datagram.
  std::vector<BYTE> body = cat({bytes({2, 1, 1}), bytes({4, 1, 'c'}),
                                with_header(0xA2, cat({bytes({2, 1, 5}), bytes({2, 1, 0}), bytes({2, 1, 0}),
                                                       with_header(0x30, {})}))});
  BYTE n = static_cast<BYTE>(body.size());
  // The body is 19 bytes long. The first header says 0x0100000013, which cut to 32 bits would be
  // exactly 19 and look right. The last one announces two length bytes but supplies one, so the
  // body's first byte, 02, completes it to 0x0102 = 258, far more than is left.
  std::vector<std::vector<BYTE>> headers = {
      bytes({0x30, 0x85, 0x01, 0x00, 0x00, 0x00, n}),
      bytes({0x30, 0x80}),
      bytes({0x30, 0x84, 0x7F, 0xFF, 0xFF, 0xFF}),
      bytes({0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFF}),
      bytes({0x30, 0x82, 0x01}),
  };
  for (const auto& h : headers) {
    PduPtr p(pms_create_pdu(nullptr));
    EXPECT_EQ(decode(cat({h, body}), p.get()), PMC_E_MALFORMED);
  }
  PduPtr ok(pms_create_pdu(nullptr));
  // The counterpart that must pass: four length bytes with leading zeros are wasteful but legal in
  // BER, and they give the true size of 19.
  EXPECT_EQ(decode(cat({bytes({0x30, 0x84, 0, 0, 0, n}), body}), ok.get()), 0);

  // Inner elements: a community length past the end, and an OCTET STRING
  // value whose 4-byte length wraps a pointer past the end of the buffer.
  std::vector<BYTE> inner = bytes({0x30, 0x08, 2, 1, 1, 4, 0x84, 0xFF, 0xFF, 0xFF});
  PduPtr p(pms_create_pdu(nullptr));
  EXPECT_EQ(decode(inner, p.get()), PMC_E_MALFORMED);
  // A length like this must be compared with the bytes remaining; added to a 32-bit pointer it
  // would wrap and land before the end.
  auto huge_value = varbind(kName, bytes({0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xF0}));
  EXPECT_EQ(decode(response(1, 0xA2, 0, 0, huge_value), p.get()), PMC_E_MALFORMED);
  auto five_byte_value = varbind(kName, bytes({0x04, 0x85, 0x01, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(decode(response(1, 0xA2, 0, 0, five_byte_value), p.get()), PMC_E_MALFORMED);
}

TEST(PmsCodec, PeekReadsTheHeaderOnly) {
  auto bad_vbs = varbind(kName, bytes({0x47, 0x00}));  // unreadable, but peek stops before it
  std::vector<BYTE> msg = response(0, 0xA2, 1, 1, bad_vbs);
  CPmcByteBuffer* buf = pmc_create_byte_buffer(nullptr);
  // The buffer refers to the vector's bytes without copying or owning them, so msg must outlive
  // its use and must not be resized meanwhile.
  buf->attach(msg.data(), static_cast<ULONG>(msg.size()), CPmcByteBuffer::BORROWED);
  LONG status = -1, id = -1;
  EXPECT_EQ(pms_get_translator_registry()->peek(buf, &status, &id, 0), 0);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(id, 5);
  EXPECT_EQ(pms_get_translator_registry()->peek(buf, nullptr, &id, 0), PMC_E_INVALIDARG);
  EXPECT_EQ(pms_get_translator_registry()->peek(buf, &status, &id, -1), PMC_E_INVALIDARG);
  buf->destroy();  // borrowed: the vector keeps its bytes
}

TEST(PmsCodec, V1TrapFollowsRfc3584) {
  struct Case {
    const char* trap_oid;
    const char* enterprise_text;
    int generic;
    int specific;
    // The decoded name can differ from the one sent. For a specific trap the decoder joins the
    // enterprise, a 0 and the specific number, so a name sent without the 0 (...2435.17) returns
    // with it (...2435.0.17). For a standard trap the generic number is the last arc minus 1:
    // linkUp ends in 4 and is written as 3.
    const char* decoded;
  } cases[] = {
      {"1.3.6.1.6.3.1.1.5.1", "1.3.6.1.6.3.1.1.5", 0, 0, "1.3.6.1.6.3.1.1.5.1"},   // coldStart
      {"1.3.6.1.6.3.1.1.5.4", "1.3.6.1.6.3.1.1.5", 3, 0, "1.3.6.1.6.3.1.1.5.4"},   // linkUp
      {"1.3.6.1.4.1.2435.0.17", "1.3.6.1.4.1.2435", 6, 17, "1.3.6.1.4.1.2435.0.17"},
      {"1.3.6.1.4.1.2435.17", "1.3.6.1.4.1.2435", 6, 17, "1.3.6.1.4.1.2435.0.17"},
  };
  for (const Case& c : cases) {
    PduPtr p(pms_create_pdu(nullptr));
    p->set_type(PMS_PDU_TRAP);
    p->set_trap_oid(pms_create_value_from_string(c.trap_oid, 6, nullptr));
    IPmsValue* ts = pms_create_value(67, nullptr);
    ts->from_unsigned_long(12345);
    p->set_time_stamp(ts);
    p->add_varbind(oid("1.3.6.1.2.1.1.5.0"), make(4, "printer"));
    std::vector<BYTE> msg;
    ASSERT_EQ(encode(p.get(), 0, "public", &msg), 0) << c.trap_oid;

    // The Trap-PDU fields as written: enterprise, agent-addr, generic, specific.
    IPmsValue* ent = pms_create_value_from_string(c.enterprise_text, 6, nullptr);
    // Borrows the encoder to get the enterprise as a complete element, tag and length included, so
    // it can be located in the message by a plain byte search.
    std::vector<BYTE> ent_bytes = value_bytes(ent);
    auto it = std::search(msg.begin(), msg.end(), ent_bytes.begin(), ent_bytes.end());
    ASSERT_NE(it, msg.end()) << c.trap_oid;
    std::vector<BYTE> tail(it + static_cast<long>(ent_bytes.size()), it + static_cast<long>(ent_bytes.size()) + 9);
    EXPECT_EQ(tail, bytes({0x40, 0x04, 0, 0, 0, 0, 0x02, 0x01, c.generic})) << c.trap_oid;

    PduPtr back(pms_create_pdu(nullptr));
    ASSERT_EQ(decode(msg, back.get()), 0);
    EXPECT_EQ(back->get_type(), PMS_PDU_TRAP);
    EXPECT_EQ(oid_text(back->get_trap_oid()), c.decoded);
    EXPECT_EQ(back->get_time_stamp()->to_unsigned_long(nullptr), 12345u);
    EXPECT_EQ(back->get_varbind_list()->count(), 1u);
  }
  PduPtr v2(pms_create_pdu(nullptr));
  v2->set_type(PMS_PDU_TRAP);
  v2->set_trap_oid(pms_create_value_from_string("1.3.6.1.6.3.1.1.5.1", 6, nullptr));
  v2->set_time_stamp(pms_create_value(67, nullptr));
  std::vector<BYTE> msg;
  // This trap layout exists in version 1 messages alone, so the same kind of PDU is refused when
  // the target speaks version 2c.
  EXPECT_EQ(encode(v2.get(), 1, "public", &msg), PMC_E_NOTSUPPORTED);
  PduPtr no_stamp(pms_create_pdu(nullptr));
  no_stamp->set_type(PMS_PDU_TRAP);
  // Neither a trap name nor a time stamp was set, and the encoder must refuse rather than fill
  // them in.
  EXPECT_EQ(encode(no_stamp.get(), 0, "public", &msg), PMC_E_INVALIDARG);
}

TEST(PmsCodec, V1TrapWithBadGenericIsRefused) {
  // Generic trap numbers run from 0 to 6, so 7 is the first invalid one. The other fields are well
  // formed and the empty var-bind list is legal, which leaves the number as the reason for the
  // refusal.
  auto trap = with_header(0xA4, cat({bytes({0x06, 0x02, 0x2B, 0x06}), bytes({0x40, 0x04, 0, 0, 0, 0}),
                                      bytes({0x02, 0x01, 0x07}), bytes({0x02, 0x01, 0x00}),
                                      bytes({0x43, 0x01, 0x00}), with_header(0x30, {})}));
  auto msg = with_header(0x30, cat({bytes({2, 1, 0}), bytes({4, 1, 'c'}), trap}));
  PduPtr p(pms_create_pdu(nullptr));
  EXPECT_EQ(decode(msg, p.get()), PMC_E_MALFORMED);
}

TEST(PmsCodec, SeedMessagesRoundTrip) {
  // Messages written by net-snmp (the fuzzer's seeds): each decodes and our
  // encoding of the result gives the same bytes back.
  const std::string dir = std::string(TARN_SOURCE_DIR) + "/testdata/snmp/ber_seeds/";
  for (const char* name : {"get-v1.ber", "getbulk-v2c.ber", "response-v2c.ber", "set-v1.ber", "trap-v1.ber"}) {
    FILE* f = std::fopen((dir + name).c_str(), "rb");
    ASSERT_NE(f, nullptr) << name;
    // Room for the largest seed expected; the vector is then cut to the number of bytes actually
    // read. A longer file would be truncated and fail to decode.
    std::vector<BYTE> msg(4096);
    msg.resize(std::fread(msg.data(), 1, msg.size(), f));
    std::fclose(f);
    PduPtr p(pms_create_pdu(nullptr));
    IPmsSnmpTarget* t = nullptr;
    ASSERT_EQ(decode(msg, p.get(), &t), 0) << name;
    std::vector<BYTE> again;
    // Version and community are not part of the PDU, so they come from the target that decode()
    // produced; that target belongs to the test and is destroyed below.
    EXPECT_EQ(encode(p.get(), t->get_version(), pms_community_of(t)->get_community(), &again), 0) << name;
    EXPECT_EQ(again, msg) << name;
    t->destroy();
  }
}

TEST(CPmcByteBuffer, AttachDetachAndPositions) {
  LONG e = 1;
  CPmcByteBuffer* b = pmc_create_byte_buffer(&e);
  ASSERT_EQ(e, 0);
  EXPECT_EQ(b->get_data(), nullptr);
  EXPECT_EQ(b->remaining(), 0u);
  // Must come from malloc, since the test later returns the block with std::free.
  auto* heap = static_cast<BYTE*>(std::malloc(16));  // the session's receive blocks
  b->attach(heap, 16, CPmcByteBuffer::OWNED_HEAP);
  EXPECT_EQ(b->seek(10), heap + 10);
  EXPECT_EQ(b->remaining(), 6u);
  // Attaching the block already held must not free it first. Its size becomes 8 and the position
  // goes back from 10 to the start.
  b->attach(heap, 8, CPmcByteBuffer::OWNED_HEAP);  // the same block again is kept
  EXPECT_EQ(b->get_size(), 8u);
  EXPECT_EQ(b->get_current(), heap);
  ULONG size = 0;
  // detach() hands the block back to the caller and leaves the buffer empty, so the free below is
  // the test's duty and destroy() will not free it a second time.
  BYTE* out = b->detach(&size);
  EXPECT_EQ(out, heap);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(b->get_data_2(), nullptr);
  std::free(out);
  ASSERT_TRUE(b->allocate(32));
  EXPECT_EQ(b->get_size(), 32u);
  EXPECT_EQ(b->remaining(), 32u);
  b->release();
  EXPECT_EQ(b->get_size(), 0u);
  b->destroy();
}
