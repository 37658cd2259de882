// IPmcGetData against snmpd (SNMPv1 and SNMPv3) and against our scripted
// agent.
#include <gtest/gtest.h>

#include "driver_setting.h"
#include "fake_agent.h"
#include "log_capture.h"
#include "snmp_test_util.h"
#include "snmpd_fixture.h"

#include <tarnplat/tarnplat.h>
#include <tarnplat/testing/stepping_clock.h>
#include <tarnplat/testing/temp_root.h>
#include <tarnplat/winreg.h>
#include <tarndm/driver_key.h>
#include <tarnsnmp/pmc_community.h>
#include <tarnsnmp/pmc_get_data.h>
#include <tarnsnmp/pmc_log.h>
#include <tarnsnmp/pmc_walk.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using snmptest::FakeAgent;
using snmptest::Snmpd;
using snmptest::Step;
using snmptest::V3User;
using GetDataPtr = std::unique_ptr<IPmcGetData, snmptest::Destroy>;
using PduListPtr = std::unique_ptr<IPmcPtrList<IPmsPdu>, snmptest::Destroy>;

namespace {

constexpr auto kUdp = IPmcNetworkAddress::PROTOCOL_UDP;
constexpr auto kUdp6 = IPmcNetworkAddress::PROTOCOL_UDP6;

// A null community skips the setter, so init has to take the community from the machine setting.
// The helper uses EXPECT because a fatal gtest assertion cannot stand in a function that returns a
// value; a failed init therefore shows up here and the test goes on.
GetDataPtr v1(USHORT port, const char* community = snmptest::kReadCommunity, const char* host = "127.0.0.1",
              IPmcNetworkAddress::EProtocol protocol = kUdp, ULONG max_size = 1400, int timeout = 1000) {
  GetDataPtr g(pmc_create_get_data(nullptr));
  if (community) g->set_community(community);
  EXPECT_EQ(g->init(host, protocol, port, 1, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, timeout, 1, max_size), 0);
  return g;
}

// Differs from v1 in the version argument, 2 instead of 1, and in passing the user's security
// level, protocols and pass phrases where v1 passes zeros and nulls. No community is set.
GetDataPtr v3(USHORT port, const V3User& u, const char* host = "127.0.0.1", IPmcNetworkAddress::EProtocol protocol = kUdp) {
  GetDataPtr g(pmc_create_get_data(nullptr));
  EXPECT_EQ(g->init(host, protocol, port, 2, u.name, u.level, u.auth, u.priv, u.auth_pass, u.priv_pass, "", 1000, 1, 0),
            0);
  return g;
}

class GetDataSnmpd : public snmptest::SnmpdSuite {
 protected:
  tarn::testing::TempRoot root_;
};

std::string text_get(IPmcGetData* g, LONG* result) {
  // The sentinel tells a call that wrote nothing from one that wrote an empty text. The buffer
  // holds the longest text get_data writes, 255 characters and the terminator.
  char text[256] = "untouched";
  *result = g->get_data(text);
  return text;
}

// Each single-value read takes the oldest OID still queued and asks for it alone, so three adds
// serve exactly three reads.
TEST_F(GetDataSnmpd, V1GetsInTheOrderTheyWereAdded) {
  GetDataPtr g = v1(agent()->port());
  ASSERT_EQ(g->add_oid_string(snmptest::kReadOnlyCell, false), 0);
  // Added by the object's name with the flag set, while its neighbours are full instance names
  // with the flag clear.
  ASSERT_EQ(g->add_oid_string("1.3.6.1.4.1.99999.1.2", true), 0);
  ASSERT_EQ(g->add_oid_string(snmptest::kSysDescrOid, false), 0);
  LONG value = 0;
  EXPECT_EQ(g->get_data(&value), 0);
  EXPECT_EQ(value, snmptest::kReadOnlyValue);
  EXPECT_EQ(g->get_data(&value), 0) << "the second OID alone";
  EXPECT_EQ(value, snmptest::kWritableValue);
  LONG e = 0;
  EXPECT_EQ(text_get(g.get(), &e), snmptest::kSysDescr);
  EXPECT_EQ(e, 0);
  // The three reads above used up the queue.
  EXPECT_EQ(g->get_data(&value), PMC_E_NOVALUE) << "a GET without var-binds";
}

// Two OIDs are queued and three values wanted: the call fails, yet the values it did get are
// delivered.
TEST_F(GetDataSnmpd, CountedReadsStopAtTheLastValue) {
  GetDataPtr g = v1(agent()->port());
  g->add_oid_string(snmptest::kReadOnlyCell, false);
  g->add_oid_string(snmptest::kWritableCell, false);
  // -9 is not a value the agent serves here, so it shows which fields were written.
  LONG values[3] = {-9, -9, -9};
  EXPECT_EQ(g->get_data(values, 3), PMC_E_NOVALUE);
  EXPECT_EQ(values[0], snmptest::kReadOnlyValue);
  EXPECT_EQ(values[1], snmptest::kWritableValue);
  EXPECT_EQ(values[2], -9);
  // A count of zero succeeds even though nothing is queued any more.
  EXPECT_EQ(g->get_data(values, 0), 0);
}

// A walk starts with the name after `start` and goes on while names lie under `root`. Leaving the
// subtree or the agent's view is the normal end and returns 0, also with no rows at all.
TEST_F(GetDataSnmpd, WalksEnd) {
  struct Case {
    const char* name;
    const char* root;
    const char* start;
    size_t rows;
  };
  // Rows are numbered up to 10000, so a walk that starts at 9998 yields 9999 and 10000.
  const Case cases[] = {
      {"the whole table", snmptest::kTableColumn, snmptest::kTableColumn, snmptest::kTableRows},
      {"the last rows, then past the agent's view", "1.3.6.1.4.1.99999.2", "1.3.6.1.4.1.99999.2.1.1.9998", 2},
      {"a first reply already outside the subtree", "1.3.6.1.4.1.99999.1.9", "1.3.6.1.4.1.99999.1.9", 0},
  };
  for (const Case& c : cases) {
    GetDataPtr g = v1(agent()->port());
    g->add_oid_string(c.start, false);
    PduListPtr rows(pms_create_pdu_list(nullptr));
    EXPECT_EQ(g->get_data(rows.get(), c.root), 0) << c.name;
    EXPECT_EQ(rows->count(), c.rows) << c.name;
  }
  GetDataPtr g = v1(agent()->port());
  g->add_oid_string(snmptest::kTableColumn, false);
  PduListPtr rows(pms_create_pdu_list(nullptr));
  // The start name is a good one; the root alone makes the call fail.
  EXPECT_EQ(g->get_data(rows.get(), "not.an.oid"), PMC_E_INVALIDARG) << "parse error, nothing sent";
}

TEST_F(GetDataSnmpd, AWalkRowHoldsItsValue) {
  GetDataPtr g = v1(agent()->port());
  g->add_oid_string(snmptest::kTableColumn, false);
  PduListPtr rows(pms_create_pdu_list(nullptr));
  ASSERT_EQ(g->get_data(rows.get(), snmptest::kTableColumn), 0);
  // The iterator belongs to the list that made it and goes back through release_iterator while the
  // list still lives.
  IPmcPtrListIterator* it = rows->create_iterator(nullptr);
  int row = 1;
  // Each row is a PDU with one var-bind. The first three rows are enough to show that names and
  // values belong together, and get_at returns null should the list be shorter.
  for (IPmsPdu* p; (p = rows->get_at(it)) != nullptr && row <= 3; rows->next(it), ++row) {
    IPmsVarBind* vb = p->get_varbind_list()->at(0);
    EXPECT_EQ(snmptest::oid_text(vb->get_oid()), std::string(snmptest::kTableColumn) + "." + std::to_string(row));
    EXPECT_EQ(vb->get_value()->to_long(nullptr), row);
  }
  rows->release_iterator(it);
}

TEST_F(GetDataSnmpd, SetIsReadBackAndRefusals) {
  GetDataPtr w = v1(agent()->port(), snmptest::kWriteCommunity);
  // For a SET the object and its instance are given apart; "0" completes the name of the cell that
  // is read back below through kWritableCell.
  ASSERT_EQ(w->add_oid_string("1.3.6.1.4.1.99999.1.2", "0", 1234), 0);
  EXPECT_EQ(w->set_data(), 0);
  // A separate object with the read community does the reading, so the value must come from the
  // agent and not from state left in the writer.
  GetDataPtr r = v1(agent()->port());
  r->add_oid_string(snmptest::kWritableCell, false);
  LONG value = 0;
  EXPECT_EQ(r->get_data(&value), 0);
  EXPECT_EQ(value, 1234);

  // The two refusals differ in their cause: here the community may write but the cell may not be
  // written, below the cell is writable but the community is not. Both come back as the same
  // error.
  GetDataPtr refused = v1(agent()->port(), snmptest::kWriteCommunity);
  refused->add_oid_string("1.3.6.1.4.1.99999.1.1", "0", 5);
  EXPECT_EQ(refused->set_data(), PMC_E_NOVALUE) << "a read-only cell";
  GetDataPtr read_only = v1(agent()->port(), snmptest::kReadCommunity);
  read_only->add_oid_string("1.3.6.1.4.1.99999.1.2", "0", 5);
  EXPECT_EQ(read_only->set_data(), PMC_E_NOVALUE) << "the read community";
}

// An SNMPv1 agent gives no answer to an unknown community, so the caller can see only a time-out.
// The 200 ms keep the test short, as the request is also retried once.
TEST_F(GetDataSnmpd, WrongCommunityTimesOut) {
  GetDataPtr g = v1(agent()->port(), "not-a-community", "127.0.0.1", kUdp, 1400, 200);
  g->add_oid_string(snmptest::kSysDescrOid, false);
  LONG e = 0;
  EXPECT_EQ(text_get(g.get(), &e), "untouched");
  EXPECT_EQ(e, PMC_E_TIMEOUT);
}

// Each var-bind takes 18 bytes here (a 12-byte name, its header, an empty value and the sequence
// header), so twenty need 360 bytes and cannot travel in one message of 100. The values must still
// come back in the order the names were added.
TEST_F(GetDataSnmpd, MaxSize100SplitsTheRequest) {
  GetDataPtr g = v1(agent()->port(), snmptest::kReadCommunity, "127.0.0.1", kUdp, 100);
  for (int i = 1; i <= 20; ++i)
    g->add_oid_string((std::string(snmptest::kTableColumn) + "." + std::to_string(i)).c_str(), false);
  LONG values[20] = {};
  ASSERT_EQ(g->get_data(values, 20), 0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(values[i], i + 1);
}

TEST_F(GetDataSnmpd, Ipv6) {
  GetDataPtr g = v1(agent()->port(), snmptest::kReadCommunity, "::1", kUdp6);
  g->add_oid_string(snmptest::kSysDescrOid, false);
  LONG e = 0;
  EXPECT_EQ(text_get(g.get(), &e), snmptest::kSysDescr);
  EXPECT_EQ(e, 0);
}

// With no community given and no setting written by this test, init falls back to the built-in
// default, which the agent accepts for reading.
TEST_F(GetDataSnmpd, TheBuiltInCommunityIsTheMachineSettingsDefault) {
  GetDataPtr g = v1(agent()->port(), nullptr);
  g->add_oid_string(snmptest::kReadOnlyCell, false);
  LONG value = 0;
  EXPECT_EQ(g->get_data(&value), 0);
  EXPECT_EQ(value, snmptest::kReadOnlyValue);
}

void set_community_setting(DWORD type, const std::u16string& text) {
  snmptest::set_driver_setting(PMC_READ_COMMUNITY_VALUE_NAME, type, text);
}

// Covers the setting from both sides: what the reader function returns, and whether init accepts
// or refuses an object that depends on it.
TEST_F(GetDataSnmpd, TheMachineSettingNamesTheCommunity) {
  set_community_setting(REG_SZ, u"public");
  // One more than the longest community, for the terminator.
  char community[PMC_COMMUNITY_MAX + 1];
  ASSERT_EQ(pmc_read_community_setting(community), 0);
  EXPECT_STREQ(community, "public");
  GetDataPtr g = v1(agent()->port(), nullptr);
  g->add_oid_string(snmptest::kReadOnlyCell, false);
  LONG value = 0;
  EXPECT_EQ(g->get_data(&value), 0);

  struct Case {
    const char* name;
    DWORD type;
    std::u16string text;
  };
  // Each entry breaks one rule: not empty, at most 255 characters, no control characters, ASCII
  // only, and the type REG_SZ. The last one has a good text and fails for its type alone.
  const Case bad[] = {
      {"empty", REG_SZ, u""},
      {"256 characters", REG_SZ, std::u16string(256, u'c')},
      {"control character", REG_SZ, u"pub\tlic"},
      {"not ASCII", REG_SZ, u"publ\u00efc"},
      {"expandable text", REG_EXPAND_SZ, u"public"},
  };
  for (const Case& c : bad) {
    // Overwrites the value of the pass before, so each case stands alone under the same name.
    set_community_setting(c.type, c.text);
    EXPECT_EQ(pmc_read_community_setting(community), PMC_E_INVALIDARG) << c.name;
    // The buffer held a community from the earlier read; a refused setting must leave it empty,
    // not stale.
    EXPECT_STREQ(community, "") << c.name;
    GetDataPtr refused(pmc_create_get_data(nullptr));
    // The refusal comes from init, before any OID is added or request sent.
    EXPECT_EQ(refused->init("127.0.0.1", kUdp, agent()->port(), 0, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, 500, 0, 0),
              PMC_E_INVALIDARG)
        << c.name;
    // A community given by the caller does not need the setting.
    GetDataPtr given(pmc_create_get_data(nullptr));
    // Must come before init, which reads the setting only when no community has been given. The
    // setting is still the bad one of this pass.
    given->set_community("public");
    EXPECT_EQ(given->init("127.0.0.1", kUdp, agent()->port(), 0, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, 500, 0, 0),
              0)
        << c.name;
  }
  // The other side of the 256-character case: the longest accepted text fills the buffer exactly,
  // terminator included.
  set_community_setting(REG_SZ, std::u16string(255, u'c'));
  EXPECT_EQ(pmc_read_community_setting(community), 0) << "255 characters fit";
}

// Runs three users over IPv4 and IPv6, six combinations in all, each with a text and a number read
// through the same object.
TEST_F(GetDataSnmpd, V3UsersOverBothProtocols) {
  struct Where {
    const char* host;
    IPmcNetworkAddress::EProtocol protocol;
  };
  for (const V3User& u : {snmptest::kUserMd5Des, snmptest::kUserShaAes, snmptest::kUserMd5Auth}) {
    for (const Where& w : {Where{"127.0.0.1", kUdp}, Where{"::1", kUdp6}}) {
      GetDataPtr g = v3(agent()->port(), u, w.host, w.protocol);
      g->add_oid_string(snmptest::kSysDescrOid, false);
      g->add_oid_string(snmptest::kReadOnlyCell, false);
      LONG e = 0;
      EXPECT_EQ(text_get(g.get(), &e), snmptest::kSysDescr) << u.name << " " << w.host;
      EXPECT_EQ(e, 0);
      LONG value = 0;
      EXPECT_EQ(g->get_data(&value), 0) << u.name << " " << w.host;
      EXPECT_EQ(value, snmptest::kReadOnlyValue);
    }
  }
  // The walk starts after row 9990 and gets rows 9991 to 10000. SNMPv3 marks the end with an
  // endOfMibView value in a normal reply, where SNMPv1 reports noSuchName, so this takes another
  // way out of the walk than the v1 cases.
  GetDataPtr g = v3(agent()->port(), snmptest::kUserShaAes);
  g->add_oid_string("1.3.6.1.4.1.99999.2.1.1.9990", false);
  PduListPtr rows(pms_create_pdu_list(nullptr));
  EXPECT_EQ(g->get_data(rows.get(), "1.3.6.1.4.1.99999.2"), 0);
  EXPECT_EQ(rows->count(), 10u) << "the walk ends at the agent's endOfMibView";
}

// Threads 0 and 2 speak SNMPv1, over IPv4 and IPv6; threads 1 and 3 speak SNMPv3 with different
// users. Each thread makes its own request objects, so what is tested is the state the library
// shares between them.
TEST_F(GetDataSnmpd, FourThreadsMixingV1AndV3) {
  int failures[4] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      for (int k = 0; k < 5; ++k) {
        GetDataPtr g = i % 2 ? v3(agent()->port(), i == 1 ? snmptest::kUserMd5Des : snmptest::kUserShaAes)
                             : v1(agent()->port(), snmptest::kReadCommunity, i ? "::1" : "127.0.0.1", i ? kUdp6 : kUdp);
        g->add_oid_string("1.3.6.1.4.1.99999.2.1.1.9980", false);
        PduListPtr rows(pms_create_pdu_list(nullptr));
        // Row 9980 is the start, so 9981 to 10000 make 20 rows. Each thread writes only its own
        // counter, and the counters are read after the joins, so they need no lock.
        if (g->get_data(rows.get(), snmptest::kTableColumn) != 0 || rows->count() != 20) ++failures[i];
      }
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(failures[i], 0) << "thread " << i;
}

// Runs good and failing requests with the log captured and stderr redirected, then searches both
// for each community and pass phrase listed below. The failing ones matter because error paths are
// where a message is likely to quote its input.
TEST_F(GetDataSnmpd, NoSecretReachesTheLogOrStderr) {
  snmptest::LogCapture capture(std::string(root_.path()) + "/snmp.log", "secrets");

  std::fflush(stderr);
  // The descriptor itself is redirected, which also catches output written to it without going
  // through stdio. The flush before it keeps earlier buffered text out of the file.
  const int saved = dup(2);
  FILE* err = std::tmpfile();
  dup2(fileno(err), 2);
  {
    // The objects live in an inner scope, so whatever their destructors print is still captured.
    GetDataPtr a = v1(agent()->port(), snmptest::kWriteCommunity);
    a->add_oid_string(snmptest::kSysDescrOid, false);
    LONG e = 0;
    text_get(a.get(), &e);
    // An unknown community leads to the time-out path; 100 ms keeps it short.
    GetDataPtr wrong = v1(agent()->port(), "secret-community-x", "127.0.0.1", kUdp, 1400, 100);
    wrong->add_oid_string(snmptest::kSysDescrOid, false);
    text_get(wrong.get(), &e);
    for (const V3User& u : {snmptest::kUserMd5Des, snmptest::kUserShaAes, snmptest::kUserMd5Auth}) {
      GetDataPtr g = v3(agent()->port(), u);
      g->add_oid_string(snmptest::kSysDescrOid, false);
      text_get(g.get(), &e);
    }
    // A known user with wrong pass phrases, so that the failed authentication is logged as well.
    V3User bad = snmptest::kUserMd5Des;
    bad.auth_pass = "secret-wrong-auth";
    bad.priv_pass = "secret-wrong-priv";
    GetDataPtr g = v3(agent()->port(), bad);
    g->add_oid_string(snmptest::kSysDescrOid, false);
    text_get(g.get(), &e);
  }
  // Text still buffered has to reach the temporary file before descriptor 2 goes back to the real
  // stderr.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  capture.stop();
  std::string err_text;
  std::rewind(err);
  for (int c; (c = std::fgetc(err)) != EOF;) err_text.push_back(static_cast<char>(c));
  std::fclose(err);

  const std::string log = capture.text();
  // Without this check an empty log would pass the searches below and prove nothing.
  EXPECT_NE(log.find("_send_and_receive"), std::string::npos) << "the log was written";
  const std::vector<std::string> secrets = {snmptest::kWriteCommunity,
                                            "secret-community-x",
                                            "secret-wrong-auth",
                                            "secret-wrong-priv",
                                            snmptest::kUserMd5Des.auth_pass,
                                            snmptest::kUserMd5Des.priv_pass,
                                            snmptest::kUserShaAes.auth_pass,
                                            snmptest::kUserShaAes.priv_pass,
                                            snmptest::kUserMd5Auth.auth_pass};
  for (const auto& secret : secrets) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in the log";
    EXPECT_EQ(err_text.find(secret), std::string::npos) << secret << " on stderr";
  }
}

// --- the scripted agent ----------------------------------------------------------

class GetDataFake : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so script, log and responder start out empty.
  FakeAgent agent_;
};

// Until init has succeeded, adding, reading, walking and setting fail with PMC_E_INVALIDARG.
// Setting the community and looking up an address's protocol work without it.
TEST_F(GetDataFake, OperationsBeforeInitAndLimits) {
  GetDataPtr g(pmc_create_get_data(nullptr));
  LONG value = 0;
  char text[256];
  PduListPtr rows(pms_create_pdu_list(nullptr));
  EXPECT_EQ(g->add_oid_string("1.3.6.1", false), PMC_E_INVALIDARG);
  EXPECT_EQ(g->add_oid_string("1.3.6.1", "0", 1), PMC_E_INVALIDARG);
  EXPECT_EQ(g->get_data(&value), PMC_E_INVALIDARG);
  EXPECT_EQ(g->get_data(&value, 1), PMC_E_INVALIDARG);
  EXPECT_EQ(g->get_data(text), PMC_E_INVALIDARG);
  EXPECT_EQ(g->get_data(rows.get(), "1.3"), PMC_E_INVALIDARG);
  EXPECT_EQ(g->set_data(), PMC_E_INVALIDARG);

  // The result counts the terminator: 255 characters give 256 and "abc" gives 4. One character
  // more is refused.
  EXPECT_EQ(g->set_community(std::string(255, 'c').c_str()), 256);
  EXPECT_EQ(g->set_community(std::string(256, 'c').c_str()), PMC_E_INVALIDARG);
  EXPECT_EQ(g->set_community(nullptr), PMC_E_INVALIDARG);
  EXPECT_EQ(g->set_community("abc"), 4);
  int protocol = -1;
  EXPECT_EQ(g->get_address_protocol("::1", &protocol), 0);
  EXPECT_EQ(protocol, kUdp6);
}

// Nothing is sent between the two inits, so the single logged request shows what survived the
// second one: its own community and the OID added after it.
TEST_F(GetDataFake, Version1GoesOutAsSnmpV1AndASecondInitStartsAfresh) {
  GetDataPtr g(pmc_create_get_data(nullptr));
  g->set_community("first");
  ASSERT_EQ(g->init("127.0.0.1", kUdp, agent_.port(), 1, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, 500, 0, 60000),
            0);
  g->add_oid_string("1.3.6.1.4.1.99999.9.3", false);
  g->set_community("second");
  ASSERT_EQ(g->init("127.0.0.1", kUdp, agent_.port(), 1, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, 500, 0, 0), 0);
  g->add_oid_string("1.3.6.1.4.1.99999.9.4", false);
  LONG value = 0;
  ASSERT_EQ(g->get_data(&value), 0);
  // The agent answers with the last arc of the name, so 4 stands for ...9.4; the OID from before
  // the second init would have given 3.
  EXPECT_EQ(value, 4);
  const auto log = agent_.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].version, PMS_SNMP_V1);
  EXPECT_EQ(log[0].community, "second");
  EXPECT_EQ(log[0].oids, std::vector<std::string>{"1.3.6.1.4.1.99999.9.4"}) << "the first init's PDU is gone";
}

TEST_F(GetDataFake, UdpMessagesAreBoundedTo1400Bytes) {
  // 0 leaves the size to the library, 60000 lies above the bound and 1400 is the bound itself; all
  // three must end up with the same limit.
  for (ULONG max : {0u, 60000u, 1400u}) {
    // The log grows over all three passes, so each pass looks only at the entries after this mark.
    const size_t seen = agent_.requests().size();
    GetDataPtr g = v1(agent_.port(), "public", "127.0.0.1", kUdp, max);
    // A var-bind takes 16 bytes here, so 120 of them come to 1920 bytes and need more than one
    // message.
    for (int i = 1; i <= 120; ++i) g->add_oid_string(("1.3.6.1.4.1.99999.9." + std::to_string(i)).c_str(), false);
    LONG values[120] = {};
    ASSERT_EQ(g->get_data(values, 120), 0) << max;
    EXPECT_EQ(values[119], 120) << max;
    const auto log = agent_.requests();
    EXPECT_GT(log.size() - seen, 1u) << max << ": the request was split";
    for (size_t i = seen; i < log.size(); ++i) EXPECT_LE(log[i].bytes, PMC_MAX_SIZE_UDP) << max;
  }
}

// Status 0 is the one success; each other status listed gives the same PMC_E_NOVALUE, so a caller
// cannot tell the refusals apart.
TEST_F(GetDataFake, SetRefusedByEveryErrorStatus) {
  struct Case {
    int status;
    LONG result;
  };
  for (const Case& c : {Case{0, 0}, Case{2, PMC_E_NOVALUE}, Case{6, PMC_E_NOVALUE}, Case{17, PMC_E_NOVALUE},
                        Case{5, PMC_E_NOVALUE}, Case{3, PMC_E_NOVALUE}}) {
    // The fields are kind, delay, status and index; the index 1 points at the only var-bind.
    agent_.script({{Step::kErrorStatus, 0, c.status, 1}});
    GetDataPtr g = v1(agent_.port(), "private");
    g->add_oid_string("1.3.6.1.4.1.99999.9", "1", 5);
    EXPECT_EQ(g->set_data(), c.result) << c.status;
  }
}

// The reply carries error status 2 and a value as well, and the GET delivers the value. A SET with
// the same status fails, as the test above shows.
TEST_F(GetDataFake, GetsIgnoreTheErrorStatus) {
  agent_.script({{Step::kErrorStatus, 0, 2, 1}});
  GetDataPtr g = v1(agent_.port());
  g->add_oid_string("1.3.6.1.4.1.99999.9.8", false);
  LONG value = 0;
  EXPECT_EQ(g->get_data(&value), 0);
  EXPECT_EQ(value, 8);
}

// An agent whose reply names another object than the one asked (a
// neighbour, a prefix, a second var-bind nobody asked for): every form of
// GET and SET refuses the reply, writes nothing to the caller, and asks the
// same object again on the next call, which a right reply answers.
TEST_F(GetDataFake, AReplyNamingAnotherObjectIsRefusedAndWritesNothing) {
  // Left in the queue by each refused read, so it is added once and serves all four reads of a
  // pass.
  const char* kAsked = "1.3.6.1.4.1.99999.9.7";
  struct Case {
    const char* what;
    std::function<void(IPmsPdu*)> rename;
  } cases[] = {
      {"a neighbour", [](IPmsPdu* r) { r->get_varbind_list()->at(0)->set_oid(snmptest::oid("1.3.6.1.4.1.99999.9.8")); }},
      {"its parent", [](IPmsPdu* r) { r->get_varbind_list()->at(0)->set_oid(snmptest::oid("1.3.6.1.4.1.99999.9")); }},
      {"an object under it",
       [](IPmsPdu* r) { r->get_varbind_list()->at(0)->set_oid(snmptest::oid("1.3.6.1.4.1.99999.9.7.0")); }},
      {"one more var-bind",
       [](IPmsPdu* r) { r->add_varbind(snmptest::oid("1.3.6.1.4.1.99999.9.9"), snmptest::make(PMS_TYPE_INTEGER, "9")); }},
  };
  for (const Case& c : cases) {
    // Refers to the case of this pass, which works because another responder takes its place
    // before the pass ends.
    agent_.set_responder([&c](IPmsPdu* reply) {
      if (!reply->get_varbind_list()->at(0)) return;
      // The refused reply carries a plausible 42, so a caller's field that changed would show it
      // instead of -5.
      reply->get_varbind_list()->at(0)->set_value(snmptest::make(PMS_TYPE_INTEGER, "42"));
      c.rename(reply);
    });
    GetDataPtr g = v1(agent_.port());
    g->add_oid_string(kAsked, false);
    LONG value = -5;
    EXPECT_EQ(g->get_data(&value), PMC_E_REPLY_NAME) << c.what;
    EXPECT_EQ(value, -5) << c.what << ": the field changed";
    LONG values[1] = {-5};
    EXPECT_EQ(g->get_data(values, 1), PMC_E_REPLY_NAME) << c.what;
    EXPECT_EQ(values[0], -5) << c.what;
    char text[256] = "unchanged";
    EXPECT_EQ(g->get_data(text), PMC_E_REPLY_NAME) << c.what;
    EXPECT_STREQ(text, "unchanged") << c.what;
    GetDataPtr set = v1(agent_.port(), "private");
    // Object "9" and instance "7" make the same name as kAsked, so the renaming functions fit the
    // SET as well.
    set->add_oid_string("1.3.6.1.4.1.99999.9", "7", 5);
    EXPECT_EQ(set->set_data(), PMC_E_REPLY_NAME) << c.what;
    // The next call asks the same object again; a right reply is taken.
    agent_.set_responder([](IPmsPdu* reply) {
      if (reply->get_varbind_list()->at(0))
        reply->get_varbind_list()->at(0)->set_value(snmptest::make(PMS_TYPE_INTEGER, "42"));
    });
    // No OID is added again: the value can arrive only if the refused reads left the name queued.
    EXPECT_EQ(g->get_data(&value), PMC_OK) << c.what;
    EXPECT_EQ(value, 42) << c.what;
    const auto log = agent_.requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().oids, std::vector<std::string>{kAsked}) << c.what;
  }
}

// The agent sends 400 characters and the caller gets 255, although its buffer has room for more:
// the cut is at a fixed length, since the call is not told the buffer's size.
TEST_F(GetDataFake, ALongTextIsCut) {
  agent_.set_responder([](IPmsPdu* reply) {
    IPmsValue* v = pms_create_value(PMS_TYPE_OCTET_STRING, nullptr);
    const std::string long_text(400, 'z');
    v->from_bytes(reinterpret_cast<const BYTE*>(long_text.data()), static_cast<LONG>(long_text.size()));
    reply->get_varbind_list()->at(0)->set_value(v);
  });
  GetDataPtr g = v1(agent_.port());
  g->add_oid_string("1.3.6.1.4.1.99999.9.1", false);
  std::vector<char> buf(300, '#');
  ASSERT_EQ(g->get_data(buf.data()), 0);
  EXPECT_EQ(std::string(buf.data()), std::string(255, 'z'));
  // Characters fill 0 to 254 and the terminator is at 255, so 256 is the first byte that must keep
  // its filling.
  EXPECT_EQ(buf[256], '#') << "nothing written past 255 characters and the terminator";
}

// Sorts the answers into three groups: those that end the walk normally, those that end it with an
// error, and the one that must let it go on. A name that does not advance has to be an error, or
// the walk would ask for it forever.
TEST_F(GetDataFake, WalksEndOnEveryAgentAnswer) {
  struct Case {
    const char* name;
    std::function<void(IPmsPdu*)> responder;
    LONG result;
    ULONG rows;
  };
  // GETNEXT answers of an agent that does not advance, or that reports an error.
  auto same_oid = [](IPmsPdu*) {};
  // Arc 1 comes before the 9 that was asked, yet the name still lies under the root, so only the
  // order check can stop the walk.
  auto go_back = [](IPmsPdu* r) { r->get_varbind_list()->at(0)->set_oid(snmptest::oid("1.3.6.1.4.1.99999.5.1")); };
  auto exception = [](IPmsPdu* r) {
    // The name advances and stays under the root, which leaves the value as the only reason to
    // stop.
    r->get_varbind_list()->at(0)->set_oid(snmptest::oid("1.3.6.1.4.1.99999.5.9.1"));
    r->get_varbind_list()->at(0)->set_value(pms_create_value(PMS_TYPE_ENDOFMIBVIEW, nullptr));
  };
  auto status = [](int s) {
    return [s](IPmsPdu* r) {
      // As with the exception, a good name makes sure the error status alone decides.
      r->get_varbind_list()->at(0)->set_oid(snmptest::oid("1.3.6.1.4.1.99999.5.9.1"));
      r->set_error_status(s);
      r->set_error_index(1);
    };
  };
  auto text_order = [](IPmsPdu* r) {
    // Text order puts .10 before .9; arc order does not.
    r->get_varbind_list()->at(0)->set_oid(snmptest::oid("1.3.6.1.4.1.99999.5.10"));
  };
  // noSuchName is how an SNMPv1 agent says that nothing follows, so it counts as a normal end with
  // result 0; genErr is a real failure.
  const Case cases[] = {
      {"the agent repeats the name asked for", same_oid, PMC_E_WALK_NOT_ADVANCING, 0},
      {"the agent answers a name before the one asked for", go_back, PMC_E_WALK_NOT_ADVANCING, 0},
      {"an exception value", exception, 0, 0},
      {"noSuchName", status(2), 0, 0},
      {"genErr", status(5), PMC_E_NOVALUE, 0},
      {"a name after the one asked in arc order, before it in text order", text_order, 0, 1},
  };
  for (const Case& c : cases) {
    // A fresh counter for each case; the responder that refers to it is replaced in the next pass.
    int calls = 0;
    agent_.set_responder([&calls, &c](IPmsPdu* r) {
      // The first answer is the case's; a second one (if the walk goes on) leaves the subtree.
      if (calls++ == 0)
        c.responder(r);
      else
        r->get_varbind_list()->at(0)->set_oid(snmptest::oid("1.3.6.1.4.1.99999.6"));
    });
    GetDataPtr g = v1(agent_.port());
    g->add_oid_string("1.3.6.1.4.1.99999.5.9", false);
    PduListPtr rows(pms_create_pdu_list(nullptr));
    EXPECT_EQ(g->get_data(rows.get(), "1.3.6.1.4.1.99999.5"), c.result) << c.name;
    // Only the text-order case keeps a row: 5.10 is accepted after 5.9, and the second answer,
    // outside the subtree, ends the walk.
    EXPECT_EQ(rows->count(), c.rows) << c.name;
  }
}

// An agent whose table never ends: every GETNEXT is answered with the next
// name under the root (root.1, root.2, ...), as fast as it can.
class EndlessTable : public ::testing::Test {
 protected:
  static constexpr char kRoot[] = "1.3.6.1.4.1.99999.7";

  // The agent hands the responder a reply that still has the name asked for, so the next name is
  // computed from it alone and no counter is needed: the root gives root.1, and root.41 gives
  // root.42.
  EndlessTable() {
    agent_.set_responder([](IPmsPdu* r) {
      IPmsVarBind* vb = r->get_varbind_list()->at(0);
      IPmsOid* asked = vb->get_oid();
      const std::string root = kRoot;
      std::string text = snmptest::oid_text(asked);
      if (text == root) {
        text += ".1";
      } else {
        const ULONG last = asked->get_sub_id(static_cast<ULONG>(asked->get_length() - 1), nullptr);
        text = root + "." + std::to_string(last + 1);
      }
      vb->set_oid(snmptest::oid(text.c_str()));
    });
  }


  tarn::testing::TempRoot root_;
  FakeAgent agent_;
};

// The table has no end, so a walk returns only because of a bound. Each case sets the row limit or
// the deadline, on the machine or on the object, and the last two show that the object's smaller
// bound applies before the machine's larger one.
TEST_F(EndlessTable, EveryWalkEndsAtItsBoundWithAnError) {
  struct Case {
    const char* name;
    DWORD machine_rows, machine_deadline_ms;  // 0: no machine setting
    ULONG object_rows, object_deadline_ms;    // 0: the machine's
    LONG result;
    ULONG rows;  // rows kept; 0: fewer than the default row limit
  };
  const Case cases[] = {
      {"the machine's row limit", 40, 0, 0, 0, PMC_E_WALK_TOO_MANY_ROWS, 40},
      {"the machine's deadline", 0, 300, 0, 0, PMC_E_WALK_DEADLINE, 0},
      {"the object's row limit", 0, 0, 25, 0, PMC_E_WALK_TOO_MANY_ROWS, 25},
      {"the object's deadline before the machine's", 0, 600000, 0, 200, PMC_E_WALK_DEADLINE, 0},
      {"the object's row limit before the machine's", 1000, 0, 10, 0, PMC_E_WALK_TOO_MANY_ROWS, 10},
  };
  for (const Case& c : cases) {
    // Both numbers are written in each pass, zeros included, so that no bound from the case before
    // stays in force.
    snmptest::set_driver_number(PMC_WALK_ROW_LIMIT_VALUE_NAME, c.machine_rows);
    snmptest::set_driver_number(PMC_WALK_DEADLINE_VALUE_NAME, c.machine_deadline_ms);
    GetDataPtr g = v1(agent_.port());
    g->add_oid_string(kRoot, false);
    // Cases that test the machine's bounds leave the object untouched.
    if (c.object_rows || c.object_deadline_ms) {
      EXPECT_EQ(g->set_walk_bounds(c.object_rows, c.object_deadline_ms), 0);
    }
    PduListPtr rows(pms_create_pdu_list(nullptr));
    // Rows collected before the bound are kept and returned along with the error.
    EXPECT_EQ(g->get_data(rows.get(), kRoot), c.result) << c.name;
    if (c.rows) {
      EXPECT_EQ(rows->count(), c.rows) << c.name;
    } else {
      // How many rows fit before a deadline depends on the machine's speed. Staying below the
      // default row limit shows that the deadline, not that limit, ended the walk.
      EXPECT_LT(rows->count(), PMC_WALK_ROW_LIMIT_DEFAULT) << c.name;
    }
  }
}

// On a busy machine time passes between any two readings of the clock. With
// a tick count that moves 1 ms at every reading, a walk's last step before
// its deadline falls on each reading of a step for one of these deadlines
// (a step reads the clock a few times): every walk ends with the deadline
// error, never with a fault.
TEST_F(EndlessTable, AWalkOnAClockThatMovesAtEveryReadingEndsAtItsDeadline) {
  // Restores the normal clock from its destructor, so a failed ASSERT that leaves the test early
  // does not leave the stepping clock to later tests.
  struct RunningClock {
    ~RunningClock() { tarn_SetFixedClock(nullptr, nullptr); }
  } running_again;
  for (ULONG deadline_ms = 1; deadline_ms <= 24; ++deadline_ms) {
    // Set again in each pass, so each walk begins at the same tick and only the deadline differs.
    ASSERT_TRUE(tarn_SetSteppingTicks(5000000, 1));
    GetDataPtr g = v1(agent_.port());
    g->add_oid_string(kRoot, false);
    // The 0 leaves the row limit to the machine's setting; only the deadline is set here.
    ASSERT_EQ(g->set_walk_bounds(0, deadline_ms), 0);
    PduListPtr rows(pms_create_pdu_list(nullptr));
    EXPECT_EQ(g->get_data(rows.get(), kRoot), PMC_E_WALK_DEADLINE) << deadline_ms << " ms";
    // With a deadline of 5 ms, for example, at most four rows can have been kept.
    EXPECT_LT(rows->count(), deadline_ms) << "a row costs at least one reading of the clock";
  }
}

TEST_F(EndlessTable, AnAgentThatStopsAnsweringMidWalkIsCutAtTheDeadline) {
  // The first rows come at once; then every request is dropped, and the
  // request object's own time-out (10 s, 2 retries) is far beyond the
  // walk's deadline: the walk ends with the deadline, not after 30 s.
  agent_.script({Step{}, Step{}, Step{Step::kDrop}, Step{Step::kDrop}, Step{Step::kDrop}});
  snmptest::set_driver_number(PMC_WALK_DEADLINE_VALUE_NAME, 400);
  GetDataPtr g(pmc_create_get_data(nullptr));
  g->set_community(snmptest::kReadCommunity);
  ASSERT_EQ(g->init("127.0.0.1", kUdp, agent_.port(), 1, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, 10000, 2, 0), 0);
  g->add_oid_string(kRoot, false);
  PduListPtr rows(pms_create_pdu_list(nullptr));
  // The deadline must cut short a wait already under way: the first time-out alone would last 10 s
  // against the 400 ms allowed.
  EXPECT_EQ(g->get_data(rows.get(), kRoot), PMC_E_WALK_DEADLINE);
  EXPECT_EQ(rows->count(), 2u);
}

}  // namespace
