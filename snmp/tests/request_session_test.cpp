// The community session against our scripted agent: retries, stray and
// malformed datagrams, splitting, broadcast; and the dispatcher's choice.
#include <gtest/gtest.h>

#include "fake_agent.h"
#include "snmp_test_util.h"

#include <tarnsnmp/pms_session.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <memory>
#include <string>

using snmptest::FakeAgent;
using snmptest::Step;
using SessionPtr = std::unique_ptr<IPmsSnmpSession, snmptest::Destroy>;
using TargetPtr = std::unique_ptr<IPmsSnmpTarget, snmptest::Destroy>;
using PduPtr = std::unique_ptr<IPmsPdu, snmptest::Destroy>;

namespace {

// Builds the target the tests send to, by default with a 300 ms timeout and one retry, so two
// tries in all. A failed address lookup is recorded but does not stop the test, which is why the
// address is checked before it is destroyed.
TargetPtr community_target(USHORT port, int timeout = 300, int retries = 1, const char* host = "127.0.0.1") {
  TargetPtr t(pms_create_community_target(nullptr));
  t->set_version(PMS_SNMP_V1);
  t->set_timeout(timeout);
  t->set_retries(retries);
  t->set_max_size(1400);
  pms_community_of(t.get())->set_community("public");
  LONG e = 0;
  IPmcNetworkAddress* a = pmc_create_network_address(host, port, &e);
  EXPECT_NE(a, nullptr) << host;
  // The address is destroyed right after this call, while tests go on reading it through the
  // target, so the target must keep a copy of its own.
  t->set_address(a);
  if (a) a->destroy();
  return t;
}

// Builds a GET whose names end in consecutive arcs from first_arc on. The scripted agent answers
// with that last arc as the value, so a test can tell which var-bind a value belongs to: with
// first_arc 7 the reply holds 7.
PduPtr get_pdu(int n, int first_arc = 1) {
  PduPtr p(pms_create_pdu(nullptr));
  p->set_type(PMS_PDU_GET);
  for (int i = 0; i < n; ++i)
    p->add_varbind(snmptest::oid(("1.3.6.1.4.1.99999.9." + std::to_string(first_arc + i)).c_str()), nullptr);
  return p;
}

class RequestSessionTest : public ::testing::Test {
 protected:
  // Sends through a new dispatcher, so no session state passes from one call to the next. The
  // reply replaces the request in pdu, which means a PDU that was answered can't be sent again as
  // a GET.
  LONG send(IPmsPdu* pdu, IPmsSnmpTarget* t) {
    SessionPtr s(pms_create_session_dispatcher(nullptr));
    return s->send_sync(pdu, t);
  }
  // GoogleTest builds a new fixture for each test, so scripts and the request log don't carry over
  // between tests.
  FakeAgent agent_;
};

TEST_F(RequestSessionTest, EachScriptGivesItsResult) {
  struct Case {
    const char* name;
    // The list refers to an array that lives as long as the case it was initialised in. The cases
    // are therefore written in place; a copied list would not keep the array alive.
    std::initializer_list<Step> steps;
    LONG result;
    // The number of requests the agent should see: 1 when the first try settles the matter, 2 when
    // a retry is needed. A request beyond the end of the script gets a normal answer, so one kDrop
    // is enough to test a successful retry.
    size_t requests;
  };
  const Case cases[] = {
      {"answer", {{Step::kAnswer}}, 0, 1},
      {"drop, then answer on the retry", {{Step::kDrop}}, 0, 2},
      {"drop every try", {{Step::kDrop}, {Step::kDrop}}, PMC_E_TIMEOUT, 2},
      {"late within the timeout", {{Step::kLate, 100}}, 0, 1},
      {"late past the timeout: its reply is stale on the retry", {{Step::kLate, 450}}, 0, 2},
      {"wrong request id, then the right one", {{Step::kWrongIdFirst}}, 0, 1},
      {"right id from another address, then from the agent", {{Step::kOtherAddress}}, 0, 1},
      {"right id from another address only", {{Step::kOtherAddressOnly}, {Step::kOtherAddressOnly}},
       PMC_E_TIMEOUT, 2},
      {"malformed, then the reply", {{Step::kMalformedFirst}}, 0, 1},
      {"trailing bytes after the reply", {{Step::kTrailingBytes}}, 0, 1},
      {"error status", {{Step::kErrorStatus, 0, 5, 1}}, 0, 1},
      // Replies that are no answer are dropped: the try goes on waiting, and
      // the retry's proper reply is taken.
      {"a GetRequest in place of the reply", {{Step::kRequestEcho}}, 0, 2},
      {"a zero-length INTEGER", {{Step::kEmptyInteger}}, 0, 2},
      {"a zero-length name", {{Step::kEmptyName}}, 0, 2},
      {"noSuchName at index 500", {{Step::kErrorStatus, 0, PMS_ERROR_STATUS_NOSUCHNAME, 500}}, 0, 2},
      {"noSuchName at index -5", {{Step::kErrorStatus, 0, PMS_ERROR_STATUS_NOSUCHNAME, -5}}, 0, 2},
      {"nothing but GetRequests", {{Step::kRequestEcho}, {Step::kRequestEcho}}, PMC_E_TIMEOUT, 2},
      {"nothing but zero-length INTEGERs", {{Step::kEmptyInteger}, {Step::kEmptyInteger}}, PMC_E_TIMEOUT, 2},
      {"tooBig for one var-bind", {{Step::kTooBig}}, PMC_E_CANNOT_SPLIT, 1},
      // A value of 3,000 bytes: every datagram UDP can carry is read whole.
      {"a reply of more than 3,000 bytes", {{Step::kHuge}}, 0, 1},
  };
  // The cases share one agent whose log keeps growing, so the requests of a case are the log size
  // less what was there before.
  size_t seen = 0;
  for (const Case& c : cases) {
    agent_.script(c.steps);
    PduPtr pdu = get_pdu(1, 7);
    TargetPtr t = community_target(agent_.port());
    EXPECT_EQ(send(pdu.get(), t.get()), c.result) << c.name;
    // Let a late reply land before the next case.
    std::this_thread::sleep_for(std::chrono::milliseconds(c.steps.begin()->kind == Step::kLate ? 500 : 0));
    const auto log = agent_.requests();
    EXPECT_EQ(log.size() - seen, c.requests) << c.name;
    seen = log.size();
    // An error status in the reply still counts as a completed exchange: send_sync returns 0 and
    // the PDU carries the status.
    if (c.result == 0) {
      ASSERT_EQ(pdu->get_varbind_list()->count(), 1u) << c.name;
      if (c.steps.begin()->kind == Step::kHuge) {
        EXPECT_EQ(snmptest::text_of(pdu->get_varbind_list()->at(0)->get_value()), std::string(3000, 'x'));
      } else {
        EXPECT_EQ(pdu->get_varbind_list()->at(0)->get_value()->to_long(nullptr), 7) << c.name;
      }
      EXPECT_EQ(pdu->get_type(), PMS_PDU_RESPONSE) << c.name;
      // A datagram from another address must not redirect the target to its sender.
      EXPECT_STREQ(t->get_address()->get_host_text(), "127.0.0.1") << c.name;
    }
    // The request count singles out the case with a usable error index. Those with index 500 or -5
    // have their reply dropped and end with the normal answer of the retry.
    if (c.steps.begin()->kind == Step::kErrorStatus && c.requests == 1) {
      EXPECT_EQ(pdu->get_error_status(), 5);
    }
  }
}

TEST_F(RequestSessionTest, StrayDatagramsDoNotStretchATry) {
  agent_.script({{Step::kStrays, 1500}});
  PduPtr pdu = get_pdu(1);
  // With no retries the whole exchange is a single 300 ms try. If each stray datagram restarted
  // the wait, the exchange would run on past the 700 ms bound, which leaves room for a slow
  // machine.
  TargetPtr t = community_target(agent_.port(), 300, 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(send(pdu.get(), t.get()), PMC_E_TIMEOUT);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(700)) << "a try lasts its timeout, whatever arrives meanwhile";
}

TEST_F(RequestSessionTest, TriesAreCounted) {
  // Four drops are scripted for three expected tries, so one try too many would also go unanswered
  // and show up in the log.
  agent_.script({{Step::kDrop}, {Step::kDrop}, {Step::kDrop}, {Step::kDrop}});
  PduPtr pdu = get_pdu(1);
  TargetPtr t = community_target(agent_.port(), 100, 2);
  EXPECT_EQ(send(pdu.get(), t.get()), PMC_E_TIMEOUT);
  const auto log = agent_.requests();
  ASSERT_EQ(log.size(), 3u) << "one try and two retries";
  EXPECT_EQ(log[0].request_id, log[2].request_id) << "one encoding per exchange, sent on every try";
}

TEST_F(RequestSessionTest, ATooBigRequestIsSplitAndMergedInOrder) {
  PduPtr pdu = get_pdu(20);
  TargetPtr t = community_target(agent_.port());
  // Small enough that 20 var-binds can't go out in one message, so the session has to split before
  // the agent sees anything.
  t->set_max_size(100);
  ASSERT_EQ(send(pdu.get(), t.get()), 0);
  const auto log = agent_.requests();
  // The encoder counts the var-binds that fit before the message header is
  // written: 5 here, so four fragments of 5, each of which is split once
  // more (3 and 2) when its header does not fit either.
  ASSERT_EQ(log.size(), 8u);
  // Runs on across the requests, so a var-bind that is lost, repeated or out of order breaks every
  // comparison after it.
  int arc = 1;
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].oids.size(), i % 2 ? 2u : 3u) << i;
    for (const auto& o : log[i].oids) EXPECT_EQ(o, "1.3.6.1.4.1.99999.9." + std::to_string(arc++));
  }
  IPmsVarBindList* l = pdu->get_varbind_list();
  ASSERT_EQ(l->count(), 20u);
  for (ULONG i = 0; i < 20; ++i) EXPECT_EQ(l->at(i)->get_value()->to_long(nullptr), static_cast<LONG>(i + 1));
  EXPECT_EQ(pdu->get_type(), PMS_PDU_RESPONSE);
}

TEST_F(RequestSessionTest, AFragmentErrorIsPlacedInTheMergedPdu) {
  agent_.script({{Step::kAnswer}, {Step::kAnswer}, {Step::kErrorStatus, 0, 2, 1}, {Step::kAnswer}});
  PduPtr pdu = get_pdu(20);
  TargetPtr t = community_target(agent_.port());
  t->set_max_size(100);
  ASSERT_EQ(send(pdu.get(), t.get()), 0);
  // The third request holds var-binds 6 to 8 (fragments 3, 2, 3, 2...), so
  // its index 1 is the sixth var-bind of the whole.
  EXPECT_EQ(pdu->get_error_status(), 2);
  // The two requests before it hold 3 + 2 = 5 var-binds, and index 1 within the third gives 5 + 1
  // = 6.
  EXPECT_EQ(pdu->get_error_index(), 6);
}

TEST_F(RequestSessionTest, TooBigSplitsInTwo) {
  // This split is forced by the agent's reply, not by the size limit: all four var-binds fit in
  // the first request. With a single var-bind the same reply gives PMC_E_CANNOT_SPLIT.
  agent_.script({{Step::kTooBig}});
  PduPtr pdu = get_pdu(4);
  TargetPtr t = community_target(agent_.port());
  ASSERT_EQ(send(pdu.get(), t.get()), 0);
  const auto log = agent_.requests();
  ASSERT_EQ(log.size(), 3u) << "the whole request, then two halves";
  EXPECT_EQ(log[1].oids.size(), 2u);
  EXPECT_EQ(log[2].oids.size(), 2u);
  EXPECT_EQ(pdu->get_varbind_list()->count(), 4u);
}

// The kind of target and its version have to agree: a community target set to version 3 is
// refused, and so is a USM target set to version 1. The refused calls leave the PDU a GET, so the
// last send can still use it.
TEST_F(RequestSessionTest, TheDispatcherPicksBySessionKindAndVersion) {
  SessionPtr s(pms_create_session_dispatcher(nullptr));
  PduPtr pdu = get_pdu(1);
  TargetPtr c = community_target(agent_.port());
  c->set_version(PMS_SNMP_V3);
  EXPECT_EQ(s->send_sync(pdu.get(), c.get()), PMC_E_INVALIDARG);
  TargetPtr u(pms_create_usm_target(nullptr));
  u->set_version(PMS_SNMP_V1);
  EXPECT_EQ(s->send_sync(pdu.get(), u.get()), PMC_E_INVALIDARG);
  EXPECT_EQ(s->send_sync(nullptr, c.get()), PMC_E_INVALIDARG);
  EXPECT_EQ(s->send_sync(pdu.get(), nullptr), PMC_E_INVALIDARG);
  EXPECT_EQ(s->send_sync(static_cast<IPmsSnmpPacket*>(nullptr)), PMC_E_INVALIDARG);
  IPmsSnmpPacketList* out = nullptr;
  EXPECT_EQ(s->send_broad_cast_sync(pdu.get(), c.get(), &out), PMC_E_INVALIDARG);
  // Version 1 (SNMPv2c) goes through the community session.
  c->set_version(PMS_SNMP_V2C);
  EXPECT_EQ(s->send_sync(pdu.get(), c.get()), 0);
  EXPECT_EQ(agent_.requests().back().version, PMS_SNMP_V2C);
}

TEST_F(RequestSessionTest, APacketCarriesTheReply) {
  SessionPtr s(pms_create_session_dispatcher(nullptr));
  IPmsSnmpPacket* packet = pms_create_packet(nullptr);
  // release() gives the PDU and the target to the packet, whose destroy() then frees them; keeping
  // them in smart pointers as well would free them twice.
  packet->set_pdu(get_pdu(1, 9).release());
  packet->set_target(community_target(agent_.port()).release());
  ASSERT_EQ(s->send_sync(packet), 0);
  ASSERT_NE(packet->get_pdu(), nullptr);
  EXPECT_EQ(packet->get_pdu()->get_varbind_list()->at(0)->get_value()->to_long(nullptr), 9);
  packet->destroy();
}

// Sends one broadcast and returns the number of packets collected. The code goes to result, and
// the senders' addresses are added to senders when it is given.
ULONG broadcast(IPmsSnmpTarget* t, LONG* result, std::vector<std::string>* senders = nullptr) {
  SessionPtr s(pms_create_session_dispatcher(nullptr));
  PduPtr pdu = get_pdu(1);
  IPmsSnmpPacketList* out = nullptr;
  *result = s->send_broad_cast_sync(pdu.get(), t, &out);
  // No list counts as no packets; the caller can still tell a failure by the result.
  if (!out) return 0;
  ULONG n = out->count();
  IPmcPtrListIterator* it = out->create_iterator(nullptr);
  // senders is tested first, so without it the list is not walked and p is never read. The walk
  // ends when get_at returns null.
  for (IPmsSnmpPacket* p; senders && (p = out->get_at(it)) != nullptr; out->next(it))
    senders->push_back(p->get_target()->get_address()->get_host_text());
  // The iterator belongs to the list, so it goes back before the list is destroyed.
  out->release_iterator(it);
  out->destroy();
  return n;
}

TEST_F(RequestSessionTest, BroadcastCollectsOnePacketPerAgent) {
  struct Case {
    const char* name;
    std::initializer_list<Step> steps;
    // Packets are counted by sender, not by reply. Two replies on each of two tries make four
    // datagrams, but two packets if they come from two addresses and one if they come from the
    // same agent.
    ULONG packets;
  };
  const Case cases[] = {
      {"two senders answering on both tries", {{Step::kOtherAddress}, {Step::kOtherAddress}}, 2},
      {"one agent answering twice", {{Step::kTwice}, {Step::kTwice}}, 1},
      {"nobody", {{Step::kDrop}, {Step::kDrop}}, 0},
      {"a reply to another request is not an answer", {{Step::kWrongIdFirst}, {Step::kDrop}}, 1},
      {"a malformed datagram fails nothing", {{Step::kMalformedFirst}, {Step::kDrop}}, 1},
      {"a reply too big to receive", {{Step::kHuge}, {Step::kAnswer}}, 1},
  };
  for (const Case& c : cases) {
    agent_.script(c.steps);
    TargetPtr t = community_target(agent_.port(), 200, 1);
    LONG e = -1;
    std::vector<std::string> senders;
    EXPECT_EQ(broadcast(t.get(), &e, &senders), c.packets) << c.name;
    // Silence is no error for a broadcast: with no reply the result is 0 and the count is 0, where
    // send_sync would return PMC_E_TIMEOUT.
    EXPECT_EQ(e, 0) << c.name;
    if (c.packets == 2) {
      // Replies may arrive in either order, so the addresses are sorted before they are compared.
      std::sort(senders.begin(), senders.end());
      EXPECT_EQ(senders, (std::vector<std::string>{"127.0.0.1", "127.0.0.2"})) << c.name;
    }
  }
}

}  // namespace
