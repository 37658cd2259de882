// The SNMPv3 request builder and reply reader against engine PDUs built in
// the test, and the maps between the engine's numbers and ours. No agent.
#include <gtest/gtest.h>

#include "pms_v3_engine.h"
#include "snmp_test_util.h"
#include "snmpd_fixture.h"

#include <arpa/inet.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <string>
#include <vector>

using snmptest::FakeAddress;
using snmptest::text_of;
using TargetPtr = std::unique_ptr<IPmsSnmpTarget, snmptest::Destroy>;
using PduPtr = std::unique_ptr<IPmsPdu, snmptest::Destroy>;

namespace {

// Wraps the fixture's function of the same name for cases that need unusual levels or protocol
// numbers. The user is "someone" throughout, and version 3, the 1000 ms timeout and the single
// retry come from the fixture.
TargetPtr usm_target(int level, int auth, int priv, const char* auth_pass, const char* priv_pass,
                     const char* host = "127.0.0.1", IPmcNetworkAddress::EProtocol protocol = IPmcNetworkAddress::PROTOCOL_UDP,
                     USHORT port = 161) {
  const snmptest::V3User someone{"someone", level, auth, priv, auth_pass, priv_pass};
  return TargetPtr(snmptest::usm_target(someone, port, host, protocol));
}

// The expected key, computed by the engine's own pass phrase derivation. Net-SNMP refuses phrases
// shorter than eight characters, so an empty phrase must not be passed here.
std::vector<u_char> ku(const oid* proto, const char* phrase) {
  u_char key[USM_AUTH_KU_LEN];
  size_t len = sizeof key;
  // The MD5 length serves for SHA too: both protocol OIDs have the same number of arcs. The length
  // of the key itself comes back in len and differs between the two.
  EXPECT_EQ(generate_Ku(proto, USM_AUTH_PROTO_MD5_LEN, reinterpret_cast<const u_char*>(phrase), std::strlen(phrase),
                        key, &len),
            SNMPERR_SUCCESS);
  return std::vector<u_char>(key, key + len);
}

std::vector<u_char> key_of(const u_char* key, size_t len) { return std::vector<u_char>(key, key + len); }

bool same_oid(const oid* a, size_t an, const oid* b, size_t bn) {
  return snmp_oid_compare(a, an, b, bn) == 0;
}

class V3Engine : public ::testing::Test {
 protected:
  // Runs once before the first case of the suite. The request ID test at the end does not use this
  // fixture, as it needs no engine.
  static void SetUpTestSuite() { pms_v3::engine_start(); }
};

TEST_F(V3Engine, EngineErrorsMapToLibraryCodes) {
  struct Case {
    int engine;
    LONG code;
  };
  // Many engine errors fold into few library codes, so the table is the contract: a bad setting is
  // an invalid argument, an unreadable message is malformed, and a refused user or key is a
  // security error. Errors with no closer match, such as SNMPERR_GENERR, become PMC_E_ENGINE.
  const Case cases[] = {
      {SNMPERR_SUCCESS, 0},
      {SNMPERR_AUTHENTICATION_FAILURE, PMC_E_SECURITY},
      {SNMPERR_TIMEOUT, PMC_E_TIMEOUT},
      {SNMPERR_BAD_SENDTO, PMC_E_SEND},
      {SNMPERR_JUST_A_CONTEXT_PROBE, PMC_E_ENGINE},
      {SNMPERR_PROTOCOL, PMC_E_MALFORMED},
      {SNMPERR_USM_DECRYPTIONERROR, PMC_E_MALFORMED},
      {SNMPERR_USM_PARSEERROR, PMC_E_MALFORMED},
      {SNMPERR_UNKNOWN_REPORT, PMC_E_MALFORMED},
      {SNMPERR_SC_GENERAL_FAILURE, PMC_E_MALFORMED},
      {SNMPERR_INVALID_MSG, PMC_E_MALFORMED},
      {SNMPERR_ASN_PARSE_ERR, PMC_E_MALFORMED},
      {SNMPERR_BAD_PARSE, PMC_E_MALFORMED},
      {SNMPERR_BAD_ASN1_BUILD, PMC_E_MALFORMED},
      {SNMPERR_MALLOC, PMC_E_OUTOFMEMORY},
      {SNMPERR_VAR_TYPE, PMC_E_INVALIDARG},
      {SNMPERR_BAD_NAME, PMC_E_INVALIDARG},
      {SNMPERR_USM_ENCRYPTIONERROR, PMC_E_INVALIDARG},
      {SNMPERR_BAD_SEC_NAME, PMC_E_INVALIDARG},
      {SNMPERR_BAD_SEC_LEVEL, PMC_E_INVALIDARG},
      {SNMPERR_UNKNOWN_PDU, PMC_E_INVALIDARG},
      {SNMPERR_NOAUTH_DESPRIV, PMC_E_INVALIDARG},
      {SNMPERR_BAD_CONTEXT, PMC_E_INVALIDARG},
      {SNMPERR_BAD_VERSION, PMC_E_INVALIDARG},
      {SNMPERR_TOO_LONG, PMC_E_INVALIDARG},
      {SNMPERR_BAD_ADDRESS, PMC_E_INVALIDARG},
      {SNMPERR_USM_AUTHENTICATIONFAILURE, PMC_E_SECURITY},
      {SNMPERR_USM_UNSUPPORTEDSECURITYLEVEL, PMC_E_SECURITY},
      {SNMPERR_USM_GENERICERROR, PMC_E_SECURITY},
      {SNMPERR_DECRYPTION_ERR, PMC_E_SECURITY},
      {SNMPERR_UNKNOWN_USER_NAME, PMC_E_SECURITY},
      {SNMPERR_NOT_IN_TIME_WINDOW, PMC_E_SECURITY},
      {SNMPERR_UNKNOWN_SEC_MODEL, PMC_E_SECURITY},
      {SNMPERR_UNKNOWN_ENG_ID, PMC_E_RECEIVE},
      {SNMPERR_BAD_RECVFROM, PMC_E_RECEIVE},
      {SNMPERR_GENERR, PMC_E_ENGINE},
      {SNMPERR_BAD_LOCPORT, PMC_E_ENGINE},
      {SNMPERR_ABORT, PMC_E_ENGINE},
  };
  for (const Case& c : cases) EXPECT_EQ(pms_v3::map_engine_error(c.engine), c.code) << c.engine;
  // A synchronous exchange: its status first, the engine error only for errors.
  EXPECT_EQ(pms_v3::map_exchange_status(STAT_SUCCESS, SNMPERR_TIMEOUT), 0);
  // The status alone decides here: a timeout is reported even though the engine error is 0, just
  // as the success above ignores a leftover SNMPERR_TIMEOUT.
  EXPECT_EQ(pms_v3::map_exchange_status(STAT_TIMEOUT, 0), PMC_E_TIMEOUT);
  EXPECT_EQ(pms_v3::map_exchange_status(STAT_ERROR, SNMPERR_AUTHENTICATION_FAILURE), PMC_E_SECURITY);
  EXPECT_EQ(pms_v3::map_exchange_status(STAT_ERROR, 0), PMC_E_ENGINE) << "an error is never a success";
}

TEST_F(V3Engine, ErrorStatusesAndCommands) {
  // The statuses 0 to 18 have the same numbers on both sides and pass unchanged; the neighbours on
  // either side, -1 and 19, become the unknown status.
  for (long s = 0; s <= 18; ++s) EXPECT_EQ(pms_v3::map_error_status(s), s);
  EXPECT_EQ(pms_v3::map_error_status(19), PMS_ERROR_STATUS_UNKNOWN);
  EXPECT_EQ(pms_v3::map_error_status(-1), PMS_ERROR_STATUS_UNKNOWN);

  struct Type {
    int type;
    int command;
  };
  for (const Type& t : {Type{PMS_PDU_GET, SNMP_MSG_GET}, Type{PMS_PDU_GETNEXT, SNMP_MSG_GETNEXT},
                        Type{PMS_PDU_SET, SNMP_MSG_SET}, Type{PMS_PDU_TRAP, SNMP_MSG_TRAP2}}) {
    int command = 0;
    EXPECT_TRUE(pms_v3::command_of_pdu_type(t.type, &command)) << t.type;
    EXPECT_EQ(command, t.command) << t.type;
  }
  int command = 0;
  // GetBulk and Response cannot be sent through this path. The two maps are therefore not
  // inverses: a GetBulk command is still recognised in the other direction below, as type 5.
  EXPECT_FALSE(pms_v3::command_of_pdu_type(PMS_PDU_GETBULK, &command));
  EXPECT_FALSE(pms_v3::command_of_pdu_type(PMS_PDU_RESPONSE, &command));

  const std::pair<int, int> replies[] = {
      {SNMP_MSG_GET, 0},    {SNMP_MSG_GETNEXT, 1}, {SNMP_MSG_RESPONSE, 2}, {SNMP_MSG_SET, 3}, {SNMP_MSG_GETBULK, 5},
      {SNMP_MSG_INFORM, 6}, {SNMP_MSG_TRAP2, 4},   {SNMP_MSG_REPORT, 8},   {0xA4, -1},        {0x30, -1}};
  // The last two entries are commands with no library type and give -1, so a caller must check for
  // that before using the result as a type.
  for (auto [cmd, type] : replies) EXPECT_EQ(pms_v3::pdu_type_of_command(cmd), type) << cmd;
}

TEST_F(V3Engine, SecuritySettingsDeriveTheKeysFromThePassPhrases) {
  struct Case {
    const char* name;
    int level, auth, priv;
    const char* auth_pass;
    const char* priv_pass;
    int engine_level;
    const oid* auth_proto;
    const oid* priv_proto;
  };
  // Numbers that the level makes irrelevant are filled with unsupported values on purpose: privacy
  // protocol 7 at level 1, and 9 for both protocols at level 0. prepare() must accept them,
  // because it looks only at what the level uses.
  const Case cases[] = {
      {"MD5 and DES", 2, 1, 1, "auth-phrase-1", "priv-phrase-1", SNMP_SEC_LEVEL_AUTHPRIV, usmHMACMD5AuthProtocol,
       usmDESPrivProtocol},
      {"SHA and AES", 2, 2, 2, "auth-phrase-2", "priv-phrase-2", SNMP_SEC_LEVEL_AUTHPRIV, usmHMACSHA1AuthProtocol,
       usmAESPrivProtocol},
      {"MD5, empty priv phrase", 2, 1, 1, "auth-phrase-3", "", SNMP_SEC_LEVEL_AUTHPRIV, usmHMACMD5AuthProtocol,
       usmDESPrivProtocol},
      {"MD5 without privacy", 1, 1, 7, "auth-phrase-4", "ignored-phrase", SNMP_SEC_LEVEL_AUTHNOPRIV,
       usmHMACMD5AuthProtocol, nullptr},
      {"no authentication", 0, 9, 9, "", "", SNMP_SEC_LEVEL_NOAUTH, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    TargetPtr t = usm_target(c.level, c.auth, c.priv, c.auth_pass, c.priv_pass);
    pms_v3::CPmsV3RequestBuilder b;
    ASSERT_EQ(b.prepare(t.get()), 0) << c.name;
    const netsnmp_session& s = b.settings();
    EXPECT_EQ(s.version, SNMP_VERSION_3) << c.name;
    EXPECT_EQ(s.securityLevel, c.engine_level) << c.name;
    EXPECT_EQ(std::string(s.securityName, s.securityNameLen), "someone") << c.name;
    EXPECT_EQ(s.retries, 1) << c.name;
    // The target holds 1000 ms and the engine session counts microseconds, hence the factor of
    // 1000.
    EXPECT_EQ(s.timeout, 1000000) << c.name;
    if (c.auth_proto) {
      EXPECT_TRUE(same_oid(s.securityAuthProto, s.securityAuthProtoLen, c.auth_proto, USM_AUTH_PROTO_MD5_LEN))
          << c.name;
      EXPECT_EQ(key_of(s.securityAuthKey, s.securityAuthKeyLen), ku(c.auth_proto, c.auth_pass)) << c.name;
    }
    if (c.priv_proto) {
      EXPECT_TRUE(same_oid(s.securityPrivProto, s.securityPrivProtoLen, c.priv_proto, USM_PRIV_PROTO_DES_LEN))
          << c.name;
      // The privacy key is derived with the hash of the authentication protocol, not with anything
      // from the cipher: for SHA and AES the expected key is the SHA one. An empty phrase gives no
      // key at all, though the level stays authPriv.
      if (*c.priv_pass)
        EXPECT_EQ(key_of(s.securityPrivKey, s.securityPrivKeyLen), ku(c.auth_proto, c.priv_pass)) << c.name;
      else
        EXPECT_EQ(s.securityPrivKeyLen, 0u) << c.name;
    } else {
      // Holds for level 1 even though a privacy phrase was set: the phrase is not turned into a
      // key.
      EXPECT_EQ(s.securityPrivKeyLen, 0u) << c.name;
    }
  }
}

TEST_F(V3Engine, UnsupportedSettingsAreRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    int level, auth, priv;
  };
  // Each row has one unsupported number that its level really uses. Authentication protocol 3 is
  // tried at level 1 and privacy protocol 3 at level 2, since a lower level would ignore them.
  for (const Case& c : {Case{"auth protocol 3", 1, 3, 1}, Case{"priv protocol 3", 2, 1, 3},
                        Case{"security level 3", 3, 1, 1}, Case{"security level -1", -1, 1, 1}}) {
    TargetPtr t = usm_target(c.level, c.auth, c.priv, "auth-phrase", "priv-phrase");
    pms_v3::CPmsV3RequestBuilder b;
    EXPECT_EQ(b.prepare(t.get()), PMC_E_INVALIDARG) << c.name;
    // A failed prepare() leaves the builder unprepared, so a caller that overlooks the first error
    // still gets no session handle.
    EXPECT_EQ(b.open(), PMC_E_INVALIDARG) << c.name << ": nothing prepared, nothing opened";
    EXPECT_EQ(b.handle(), nullptr) << c.name;
  }
  TargetPtr v1 = usm_target(0, 0, 0, "", "");
  v1->set_version(PMS_SNMP_V1);
  pms_v3::CPmsV3RequestBuilder b;
  EXPECT_EQ(b.prepare(v1.get()), PMC_E_INVALIDARG) << "a USM target must be version 2";
}

TEST_F(V3Engine, PeerNameFromTheAddress) {
  struct Case {
    const char* host;
    IPmcNetworkAddress::EProtocol protocol;
    USHORT port, local_port;
    const char* peer;
  };
  const Case cases[] = {
      {"::1", IPmcNetworkAddress::PROTOCOL_UDP6, 161, 0, "udp6:[::1]:161"},
      {"127.0.0.1", IPmcNetworkAddress::PROTOCOL_UDP, 161, 0, "127.0.0.1:161"},
      {"127.0.0.1", IPmcNetworkAddress::PROTOCOL_UDP, 0, 0, "127.0.0.1"},
      {"127.0.0.1", IPmcNetworkAddress::PROTOCOL_UDP, 0, 9161, "127.0.0.1:9161"},
  };
  for (const Case& c : cases) {
    TargetPtr t = usm_target(0, 0, 0, "", "", c.host, c.protocol, c.port);
    t->set_local_port(c.local_port);
    pms_v3::CPmsV3RequestBuilder b;
    ASSERT_EQ(b.prepare(t.get()), 0) << c.peer;
    EXPECT_STREQ(b.settings().peername, c.peer);
  }
  for (auto protocol : {IPmcNetworkAddress::PROTOCOL_NONE, IPmcNetworkAddress::PROTOCOL_IPX}) {
    TargetPtr t = usm_target(0, 0, 0, "", "", "0000000a:00a0c9123456", protocol, 161);
    pms_v3::CPmsV3RequestBuilder b;
    EXPECT_EQ(b.prepare(t.get()), PMC_E_INVALIDARG) << "protocol " << protocol << ": no SNMPv3 over it";
  }
}

TEST_F(V3Engine, CommunityTargetsAreNotCarried) {
  TargetPtr t(pms_create_community_target(nullptr));
  // The version is set to the one a USM target needs, so the refusal below can only come from the
  // kind of target.
  t->set_version(PMS_SNMP_V3);
  pms_v3::CPmsV3RequestBuilder b;
  EXPECT_EQ(b.prepare(t.get()), PMC_E_NOTSUPPORTED);
  PduPtr pdu(pms_create_pdu(nullptr));
  pdu->set_type(PMS_PDU_GET);
  v3RequestSession session;
  EXPECT_EQ(session.send_sync(pdu.get(), t.get()), PMC_E_NOTSUPPORTED);
  IPmsSnmpPacketList* out = nullptr;
  // The broadcast path makes the same check before it creates a result, so the list pointer stays
  // null and there is nothing to free.
  EXPECT_EQ(session.send_broad_cast_sync(pdu.get(), t.get(), &out), PMC_E_NOTSUPPORTED);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(session.send_sync(static_cast<IPmsSnmpPacket*>(nullptr)), PMC_E_INVALIDARG);
}

TEST_F(V3Engine, TheEnginePduCarriesEveryValueByType) {
  PduPtr pdu(pms_create_pdu(nullptr));
  pdu->set_type(PMS_PDU_SET);
  pdu->set_request_id(77);
  struct Value {
    LONG type;
    const char* text;
    u_char engine_type;
  };
  const Value values[] = {
      {PMS_TYPE_INTEGER, "-5", ASN_INTEGER},      {PMS_TYPE_OCTET_STRING, "abc", ASN_OCTET_STR},
      {PMS_TYPE_OID, "1.3.6.1.4", ASN_OBJECT_ID}, {PMS_TYPE_COUNTER32, "4000000000", ASN_COUNTER},
      {PMS_TYPE_GAUGE32, "12", ASN_GAUGE},        {PMS_TYPE_TIMETICKS, "300", ASN_TIMETICKS},
      {PMS_TYPE_COUNTER64, "4294967301", ASN_COUNTER64}, {PMS_TYPE_IPADDRESS, "10.1.2.3", ASN_IPADDRESS},
      {PMS_TYPE_OPAQUE, nullptr, ASN_OPAQUE},     {PMS_TYPE_NULL, nullptr, ASN_NULL},
  };
  // The last arc numbers the values from 1, so the loop over the engine's list can tell from the
  // name alone that the order was kept.
  int arc = 1;
  for (const Value& v : values) {
    IPmsValue* value = snmptest::make(v.type, v.text);
    pdu->add_varbind(snmptest::oid(("1.3.6.1.4.1.99999.9." + std::to_string(arc++)).c_str()), value);
  }
  // An eleventh var-bind, with no value object at all, as a GET request would carry.
  pdu->add_varbind(snmptest::oid("1.3.6.1.4.1.99999.9.99"), nullptr);

  pms_v3::CPmsV3RequestBuilder b;
  ASSERT_EQ(b.build(pdu.get()), 0);
  netsnmp_pdu* e = b.pdu();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->command, SNMP_MSG_SET);
  EXPECT_EQ(e->reqid, 77);
  netsnmp_variable_list* var = e->variables;
  // Leaves var at the entry after the table, which is the var-bind without a value.
  for (size_t i = 0; i < std::size(values); ++i, var = var->next_variable) {
    ASSERT_NE(var, nullptr) << i;
    EXPECT_EQ(var->type, values[i].engine_type) << i;
    EXPECT_EQ(var->name[var->name_length - 1], i + 1) << i;
  }
  ASSERT_NE(var, nullptr);
  EXPECT_EQ(var->type, ASN_NULL) << "a var-bind without a value is NULL";
  EXPECT_EQ(var->next_variable, nullptr);

  var = e->variables;
  EXPECT_EQ(*var->val.integer, -5);
  var = var->next_variable;
  EXPECT_EQ(std::string(reinterpret_cast<char*>(var->val.string), var->val_len), "abc");
  var = var->next_variable;
  // The engine counts an OID value in bytes, not in arcs: 1.3.6.1.4 has five arcs.
  EXPECT_EQ(var->val_len, 5 * sizeof(oid));
  var = var->next_variable;
  // Above the signed 32-bit range, so it shows that the value was not cut or given a sign on the
  // way.
  EXPECT_EQ(static_cast<unsigned long>(*var->val.integer), 4000000000ul);
  // From the Counter32 past the Gauge32 and the TimeTicks to the Counter64. The steps follow the
  // order of the table, so a row inserted there changes them.
  var = var->next_variable->next_variable->next_variable;
  // 4294967301 is 1 * 2^32 + 5, so the halves are 1 and 5.
  EXPECT_EQ(var->val.counter64->high, 1u);
  EXPECT_EQ(var->val.counter64->low, 5u);
  var = var->next_variable;
  EXPECT_EQ(var->val_len, 4u);
  EXPECT_EQ(var->val.string[3], 3);
}

TEST_F(V3Engine, ValuesAndPduTypesTheEngineDoesNotCarry) {
  // These types exist in the library but have no counterpart in the request builder. build() must
  // fail as a whole instead of leaving the var-bind out, which would send a different request from
  // the one asked for.
  for (LONG type : {PMS_TYPE_IPV6ADDRESS, PMS_TYPE_UDPADDRESS, PMS_TYPE_IPXADDRESS, PMS_TYPE_NOSUCHOBJECT}) {
    PduPtr pdu(pms_create_pdu(nullptr));
    pdu->set_type(PMS_PDU_SET);
    pdu->add_varbind(snmptest::oid("1.3.6.1.4.1.99999.9.1"), pms_create_value(type, nullptr));
    pms_v3::CPmsV3RequestBuilder b;
    EXPECT_EQ(b.build(pdu.get()), PMC_E_NOTSUPPORTED) << type;
  }
  PduPtr bulk(pms_create_pdu(nullptr));
  bulk->set_type(PMS_PDU_GETBULK);
  pms_v3::CPmsV3RequestBuilder b;
  EXPECT_EQ(b.build(bulk.get()), PMC_E_NOTSUPPORTED);
  EXPECT_EQ(b.build(nullptr), PMC_E_INVALIDARG);
}

TEST_F(V3Engine, TheProbeIsAnEmptyUnauthenticatedGet) {
  PduPtr pdu(pms_create_pdu(nullptr));
  pdu->set_type(PMS_PDU_SET);
  pdu->add_varbind(snmptest::oid("1.3.6.1.2.1.1.1.0"), nullptr);
  // With true the builder makes a probe and ignores the content of the PDU: the SET with one
  // var-bind comes out as a GET with none. Such a message needs no user or keys, which is how
  // SNMPv3 asks an agent for its engine ID.
  pms_v3::CPmsV3RequestBuilder b(true);
  ASSERT_EQ(b.build(pdu.get()), 0);
  netsnmp_pdu* e = b.pdu();
  EXPECT_EQ(e->command, SNMP_MSG_GET);
  EXPECT_EQ(e->version, SNMP_VERSION_3);
  EXPECT_EQ(e->securityLevel, SNMP_SEC_LEVEL_NOAUTH);
  EXPECT_EQ(e->securityModel, SNMP_SEC_MODEL_USM);
  EXPECT_EQ(e->securityNameLen, 0u);
  EXPECT_EQ(e->variables, nullptr);
}

// An engine reply as the engine hands it over.
netsnmp_pdu* engine_reply() {
  // Strings and blocks are allocated with strdup, malloc and calloc because snmp_free_pdu releases
  // these fields with free(). A literal or a stack buffer put in their place would crash there.
  netsnmp_pdu* r = snmp_pdu_create(SNMP_MSG_RESPONSE);
  r->version = SNMP_VERSION_3;
  r->securityLevel = SNMP_SEC_LEVEL_AUTHPRIV;
  r->securityName = strdup("md5des");
  r->securityNameLen = 6;
  r->contextName = strdup("ctx");
  r->contextNameLen = 3;
  static const u_char id[] = {0x80, 0x00, 0x1f, 0x88, 0x04, 't', 'a', 'r', 'n'};
  r->securityEngineID = static_cast<u_char*>(malloc(sizeof id));
  std::memcpy(r->securityEngineID, id, sizeof id);
  r->securityEngineIDLen = sizeof id;
  r->reqid = 4242;
  r->errstat = 0;
  r->errindex = 0;
  auto* pair = static_cast<netsnmp_indexed_addr_pair*>(calloc(1, sizeof(netsnmp_indexed_addr_pair)));
  pair->remote_addr.sin.sin_family = AF_INET;
  pair->remote_addr.sin.sin_port = htons(1161);
  inet_pton(AF_INET, "127.0.0.9", &pair->remote_addr.sin.sin_addr);
  r->transport_data = pair;
  r->transport_data_length = sizeof *pair;
  return r;
}

// Adds one var-bind under a fixed prefix, with the last arc chosen by the caller. The size is in
// bytes, and the engine copies the value, so locals may be passed.
void add_var(netsnmp_pdu* r, oid last, u_char type, const void* value, size_t size) {
  const oid name[] = {1, 3, 6, 1, 4, 1, 99999, 9, last};
  snmp_pdu_add_variable(r, name, std::size(name), type, value, size);
}

TEST_F(V3Engine, TheReplyBecomesOurPduAndTarget) {
  netsnmp_pdu* r = engine_reply();
  // Beyond the known statuses 0 to 18, so it must be read as the unknown status. The index 2
  // counts from 1 and means the second var-bind.
  r->errstat = 25;
  r->errindex = 2;
  long i = -7;
  add_var(r, 1, ASN_INTEGER, &i, sizeof i);
  // High half first: 1 and 5 stand for 4294967301, the text expected below.
  counter64 big{1, 5};
  add_var(r, 2, ASN_COUNTER64, &big, sizeof big);
  add_var(r, 3, ASN_OCTET_STR, "text", 4);
  u_char bits[] = {0xF0};
  add_var(r, 4, ASN_BIT_STR, bits, 1);  // no library type: the var-bind keeps its place
  add_var(r, 5, SNMP_NOSUCHINSTANCE, nullptr, 0);
  u_long ticks = 123;
  add_var(r, 6, ASN_TIMETICKS, &ticks, sizeof ticks);

  PduPtr pdu(pms_create_pdu(nullptr));
  pdu->set_type(PMS_PDU_GET);
  // The request's first value is an INTEGER, the second a NULL: the first
  // is filled in place, the second replaced by a Counter64.
  pdu->add_varbind(snmptest::oid("1.3.6.1.4.1.99999.9.1"), snmptest::make(PMS_TYPE_INTEGER, "0"));
  pdu->add_varbind(snmptest::oid("1.3.6.1.4.1.99999.9.2"), nullptr);
  TargetPtr t = usm_target(0, 0, 0, "", "");
  // A name that differs from the reply's, so the check for "md5des" shows that it was overwritten.
  pms_usm_of(t.get())->set_user("before");

  pms_v3::CPmsV3ReplyReader reader(r);
  ASSERT_EQ(reader.read(pdu.get(), t.get()), 0);
  EXPECT_EQ(pdu->get_type(), PMS_PDU_RESPONSE);
  EXPECT_EQ(pdu->get_request_id(), 4242);
  EXPECT_EQ(pdu->get_error_status(), PMS_ERROR_STATUS_UNKNOWN);
  EXPECT_EQ(pdu->get_error_index(), 2);
  IPmsVarBindList* list = pdu->get_varbind_list();
  // The request had two var-binds and the reply six: the list grows to the length of the reply.
  ASSERT_EQ(list->count(), 6u);
  EXPECT_EQ(list->at(0)->get_value()->to_long(nullptr), -7);
  IPmsValue* c64 = list->at(1)->get_value();
  ASSERT_EQ(c64->get_type(), PMS_TYPE_COUNTER64);
  EXPECT_EQ(c64->get_high(nullptr), 1u);
  EXPECT_EQ(c64->get_low(nullptr), 5u);
  EXPECT_EQ(text_of(list->at(1)->get_value()), "4294967301");
  EXPECT_EQ(text_of(list->at(2)->get_value()), "text");
  EXPECT_EQ(snmptest::oid_text(list->at(3)->get_oid()), "1.3.6.1.4.1.99999.9.4");
  EXPECT_EQ(list->at(3)->get_value()->get_type(), PMS_TYPE_NULL);
  EXPECT_EQ(list->at(4)->get_value()->get_type(), PMS_TYPE_NOSUCHINSTANCE);
  EXPECT_EQ(list->at(5)->get_value()->get_type(), PMS_TYPE_TIMETICKS);
  EXPECT_EQ(list->at(5)->get_value()->to_unsigned_long(nullptr), 123u);
  // Error index 2 is at(1) in a list counted from 0. That var-bind carries the error status
  // itself, and the first is only marked as belonging to a failed request.
  EXPECT_EQ(list->at(1)->get_status(), PMS_ERROR_STATUS_UNKNOWN);
  EXPECT_EQ(list->at(0)->get_status(), PMS_VARBIND_STATUS_OTHER);

  IPmsUsmTarget* u = pms_usm_of(t.get());
  EXPECT_STREQ(u->get_user(), "md5des");
  // The engine numbers its levels from 1 and the library from 0, so authPriv, 3 in the engine,
  // reads as 2.
  EXPECT_EQ(u->get_security_level(), 2);
  EXPECT_STREQ(u->get_context_name(), "ctx");
  EXPECT_EQ(u->get_engine_id()->length(), 9);
  EXPECT_STREQ(t->get_address()->get_host_text(), "127.0.0.9");
  EXPECT_EQ(t->get_address()->get_port(), 1161);
}

TEST_F(V3Engine, SurplusVarbindsOfTheRequestGo) {
  netsnmp_pdu* r = engine_reply();
  long i = 1;
  add_var(r, 1, ASN_INTEGER, &i, sizeof i);
  PduPtr pdu(pms_create_pdu(nullptr));
  // Three var-binds against one in the reply: the two left over must go, or a caller would take
  // old request entries for answers.
  for (int k = 0; k < 3; ++k) pdu->add_varbind(snmptest::oid("1.3.6.1.4.1.99999.9.1"), nullptr);
  TargetPtr t = usm_target(0, 0, 0, "", "");
  pms_v3::CPmsV3ReplyReader reader(r);
  ASSERT_EQ(reader.read(pdu.get(), t.get()), 0);
  EXPECT_EQ(pdu->get_varbind_list()->count(), 1u);
  EXPECT_EQ(pdu->get_error_status(), 0);
  // With error status 0 the var-bind is marked as good, unlike the failed reply in the case above.
  EXPECT_EQ(pdu->get_varbind_list()->at(0)->get_status(), 0);
}

TEST_F(V3Engine, ARepliedVersionOtherThanThreeIsRefused) {
  netsnmp_pdu* r = engine_reply();
  // Everything else in the reply stays valid, so the version alone causes the refusal.
  r->version = SNMP_VERSION_2c;
  PduPtr pdu(pms_create_pdu(nullptr));
  TargetPtr t = usm_target(0, 0, 0, "", "");
  pms_v3::CPmsV3ReplyReader reader(r);
  EXPECT_EQ(reader.read(pdu.get(), t.get()), PMC_E_INVALIDARG);
  TargetPtr community(pms_create_community_target(nullptr));
  // A second, unchanged version 3 reply: here the community target is the only reason to refuse,
  // and the code differs accordingly.
  pms_v3::CPmsV3ReplyReader other(engine_reply());
  EXPECT_EQ(other.read(pdu.get(), community.get()), PMC_E_NOTSUPPORTED);
}

TEST(RequestIds, UniqueAcrossThreads) {
  std::vector<LONG> ids[4];
  std::vector<std::thread> threads;
  // Each thread writes to its own vector, so the ID counter is the only thing the threads share
  // and the test needs no lock.
  for (auto& v : ids)
    threads.emplace_back([&v] {
      for (int i = 0; i < 1000; ++i) v.push_back(pms_next_request_id());
    });
  for (auto& t : threads) t.join();
  std::vector<LONG> all;
  for (auto& v : ids) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  // Four threads take 1000 IDs each. 4000 different numbers with a span of 3999 must be
  // consecutive, wherever the counter stood before. This holds only while nothing else in the
  // process draws IDs at the same time.
  EXPECT_EQ(all.back() - all.front(), 3999) << "no id skipped";
}

}  // namespace
