// SNMPv3 requests against Debian's snmpd on loopback.
#include <gtest/gtest.h>

#include "pms_v3_engine.h"
#include "snmp_test_util.h"
#include "fake_agent.h"
#include "snmpd_fixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using snmptest::FakeAddress;
using snmptest::Snmpd;
using snmptest::V3User;
using TargetPtr = std::unique_ptr<IPmsSnmpTarget, snmptest::Destroy>;
using PduPtr = std::unique_ptr<IPmsPdu, snmptest::Destroy>;

namespace {

// Derives from the suite class unchanged, giving these tests their own suite name; agent() comes
// from the base.
class V3Snmpd : public snmptest::SnmpdSuite {};

// The host and protocol have to agree: a caller that passes the IPv6 loopback address must also
// pass PROTOCOL_UDP6, since the defaults describe IPv4 only.
TargetPtr target_for(const V3User& user, USHORT port, const char* host = "127.0.0.1",
                     IPmcNetworkAddress::EProtocol protocol = IPmcNetworkAddress::PROTOCOL_UDP) {
  return TargetPtr(snmptest::usm_target(user, port, host, protocol));
}

// A GET only names the object, so the varbind carries a null value. The answer is later read from
// this same PDU.
PduPtr get_of(const char* oid) {
  PduPtr p(pms_create_pdu(nullptr));
  p->set_type(PMS_PDU_GET);
  p->add_varbind(snmptest::oid(oid), nullptr);
  return p;
}

// A missing or empty varbind list gives an empty string, so callers can compare the result with an
// expected text without checking the list first.
std::string first_text(IPmsPdu* pdu) {
  IPmsVarBindList* l = pdu->get_varbind_list();
  return l && l->count() ? snmptest::text_of(l->at(0)->get_value()) : "";
}

// Each call uses a new session, so whatever carries over between two calls, such as a learned
// engine ID, lives in the target. The text is filled in whatever the result code is, which lets a
// test check that a failed request brought no description back.
LONG get(IPmsSnmpTarget* t, const char* oid = snmptest::kSysDescrOid, std::string* text = nullptr) {
  PduPtr pdu = get_of(oid);
  v3RequestSession session;
  LONG e = session.send_sync(pdu.get(), t);
  if (text) *text = first_text(pdu.get());
  return e;
}

// The length is passed explicitly because an engine ID is a run of bytes and may contain a zero.
// An empty one is handled apart, so that c_str(), which can be null then, is not used.
std::string engine_id_of(IPmsSnmpTarget* t) {
  IPmcString* id = pms_usm_of(t)->get_engine_id();
  return id->length() ? std::string(id->c_str(), static_cast<size_t>(id->length())) : "";
}

// Everything written to the standard error stream while it lives.
class StderrCapture {
 public:
  // Flushing first sends text buffered earlier to the real stream and not into the file. The swap
  // is made on descriptor 2, so it covers the whole process, including library code and other
  // threads.
  StderrCapture() {
    std::fflush(stderr);
    saved_ = dup(2);
    file_ = std::tmpfile();
    dup2(fileno(file_), 2);
  }
  // Ends the capture as well as reading it, so call it once: the real stream is put back before
  // the file is read, and the saved descriptor is closed.
  std::string text() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    // Tells the destructor that the stream is already restored.
    saved_ = -1;
    std::string out;
    std::rewind(file_);
    // The character is kept in an int so that a 0xFF byte is not mistaken for EOF.
    for (int c; (c = std::fgetc(file_)) != EOF;) out.push_back(static_cast<char>(c));
    return out;
  }
  ~StderrCapture() {
    // Covers a scope left before text() was called; otherwise descriptor 2 would go on pointing at
    // the temporary file.
    if (saved_ >= 0) text();
    std::fclose(file_);
  }

 private:
  int saved_ = -1;
  FILE* file_ = nullptr;
};

// Three users over two address families make six exchanges. Each has a fresh target, so nothing
// learned for one user or family can help the next.
TEST_F(V3Snmpd, EachUserOverIpv4AndIpv6) {
  struct Where {
    const char* host;
    IPmcNetworkAddress::EProtocol protocol;
  };
  for (const V3User& user : {snmptest::kUserMd5Des, snmptest::kUserShaAes, snmptest::kUserMd5Auth}) {
    for (const Where& w : {Where{"127.0.0.1", IPmcNetworkAddress::PROTOCOL_UDP},
                           Where{"::1", IPmcNetworkAddress::PROTOCOL_UDP6}}) {
      TargetPtr t = target_for(user, agent()->port(), w.host, w.protocol);
      std::string text;
      EXPECT_EQ(get(t.get(), snmptest::kSysDescrOid, &text), 0) << user.name << " " << w.host;
      EXPECT_EQ(text, snmptest::kSysDescr) << user.name << " " << w.host;
      // The test never sets an engine ID on the target, so a match shows that the exchange itself
      // stored the agent's there.
      EXPECT_EQ(engine_id_of(t.get()), snmptest::kEngineId) << user.name << " " << w.host;
      EXPECT_STREQ(pms_usm_of(t.get())->get_user(), user.name);
      EXPECT_EQ(t->get_address()->get_port(), agent()->port());
    }
  }
}

// Puts three objects in one GET to check that answers come back in request order and that one
// unknown object doesn't fail the others.
TEST_F(V3Snmpd, NumbersAndTextsOfTheAgent) {
  TargetPtr t = target_for(snmptest::kUserShaAes, agent()->port());
  PduPtr pdu(pms_create_pdu(nullptr));
  pdu->set_type(PMS_PDU_GET);
  pdu->add_varbind(snmptest::oid(snmptest::kReadOnlyCell), nullptr);
  pdu->add_varbind(snmptest::oid(snmptest::kTextCell), nullptr);
  pdu->add_varbind(snmptest::oid("1.3.6.1.4.1.99999.1.77.0"), nullptr);
  v3RequestSession session;
  ASSERT_EQ(session.send_sync(pdu.get(), t.get()), 0);
  IPmsVarBindList* l = pdu->get_varbind_list();
  ASSERT_EQ(l->count(), 3u);
  EXPECT_EQ(l->at(0)->get_value()->to_long(nullptr), snmptest::kReadOnlyValue);
  EXPECT_EQ(snmptest::text_of(l->at(1)->get_value()), snmptest::kTextValue);
  // The missing object is reported as the type of its own varbind, which is why send_sync still
  // returns 0 above.
  EXPECT_EQ(l->at(2)->get_value()->get_type(), PMS_TYPE_NOSUCHOBJECT);
  // The PDU went out as a GET: the response replaces its contents in place.
  EXPECT_EQ(pdu->get_type(), PMS_PDU_RESPONSE);
}

// Each bad user is a copy of a working one with a single field changed, so a refusal can only come
// from that field.
TEST_F(V3Snmpd, SecurityFailures) {
  V3User unknown = snmptest::kUserMd5Des;
  unknown.name = "nobody";
  V3User wrong_auth = snmptest::kUserMd5Des;
  wrong_auth.auth_pass = "not-the-auth-pass";
  V3User wrong_priv = snmptest::kUserMd5Des;
  wrong_priv.priv_pass = "not-the-priv-pass";

  TargetPtr u = target_for(unknown, agent()->port());
  EXPECT_EQ(get(u.get()), PMC_E_SECURITY) << "unknown user";

  // A right pass phrase first: the engine must not keep the user it made.
  TargetPtr right = target_for(snmptest::kUserMd5Des, agent()->port());
  ASSERT_EQ(get(right.get()), 0);
  TargetPtr wrong = target_for(wrong_auth, agent()->port());
  EXPECT_EQ(get(wrong.get()), PMC_E_SECURITY) << "wrong auth pass phrase after a right one";
  TargetPtr wrong_again = target_for(wrong_auth, agent()->port());
  // The size less one leaves out the terminating zero, which would otherwise become part of the
  // engine ID. With the ID preset, the wrong pass phrase is tried without an exchange to learn it.
  pms_usm_of(wrong_again.get())->set_engine_id(reinterpret_cast<const unsigned char*>(snmptest::kEngineId),
                                               sizeof snmptest::kEngineId - 1);
  EXPECT_EQ(get(wrong_again.get()), PMC_E_SECURITY) << "wrong auth pass phrase with a known engine ID";

  TargetPtr p = target_for(wrong_priv, agent()->port());
  std::string text;
  // No particular error code is pinned down here; what matters is that the request doesn't succeed
  // and the description doesn't come through.
  EXPECT_NE(get(p.get(), snmptest::kSysDescrOid, &text), 0) << "wrong priv pass phrase";
  EXPECT_NE(text, snmptest::kSysDescr);
}

// The pass phrase has five characters, while SNMPv3 key derivation wants at least eight, so the
// failure arises on our side and is told apart from PMC_E_SECURITY.
TEST_F(V3Snmpd, AShortPassPhraseIsAnEngineErrorAndStderrStaysEmpty) {
  V3User shortish = snmptest::kUserMd5Des;
  shortish.auth_pass = "short";
  TargetPtr t = target_for(shortish, agent()->port());
  StderrCapture capture;
  const LONG e = get(t.get());
  // Read before the expectations, so that the real stream is back by the time they run.
  const std::string err = capture.text();
  EXPECT_EQ(e, PMC_E_ENGINE);
  EXPECT_EQ(err, "");
}

// One target serves all three requests, and their order matters: the first learns the engine ID,
// the second reuses it and the third runs with it overwritten.
TEST_F(V3Snmpd, AKnownEngineIdIsUsedAsItIs) {
  TargetPtr t = target_for(snmptest::kUserMd5Auth, agent()->port());
  ASSERT_EQ(get(t.get()), 0);
  ASSERT_EQ(engine_id_of(t.get()), snmptest::kEngineId);
  // The same target again: its engine ID goes along, and it is the agent's.
  std::string text;
  EXPECT_EQ(get(t.get(), snmptest::kSysDescrOid, &text), 0);
  EXPECT_EQ(text, snmptest::kSysDescr);
  // Another engine ID is sent as it is (no discovery) and the agent refuses it.
  const unsigned char other[] = "not-this-engine";
  pms_usm_of(t.get())->set_engine_id(other, sizeof other - 1);
  EXPECT_NE(get(t.get()), 0);
}

TEST_F(V3Snmpd, NobodyAnswering) {
  const USHORT silent = snmptest::free_udp_port();
  TargetPtr t = target_for(snmptest::kUserMd5Des, silent);
  t->set_timeout(200);
  // Without retries each of the two requests waits for just one timeout of 200 ms.
  t->set_retries(0);
  EXPECT_EQ(get(t.get()), PMC_E_TIMEOUT) << "the engine's own discovery times out";
  pms_usm_of(t.get())->set_engine_id(reinterpret_cast<const unsigned char*>(snmptest::kEngineId),
                                     sizeof snmptest::kEngineId - 1);
  EXPECT_EQ(get(t.get()), PMC_E_TIMEOUT) << "a request with a known engine ID times out";
}

// Runs its own agent instead of the suite's, because a restart would disturb the state other tests
// rely on.
TEST(V3SnmpdRestart, SuccessAfterTheAgentRestarted) {
  Snmpd agent("tarn-engine-restart", 0);
  std::string why;
  ASSERT_TRUE(agent.start(&why)) << why;
  TargetPtr t = target_for(snmptest::kUserShaAes, agent.port());
  ASSERT_EQ(get(t.get()), 0);
  ASSERT_TRUE(agent.restart(&why)) << why;
  // Same engine ID, boots advanced: the cached target goes on working.
  std::string text;
  EXPECT_EQ(get(t.get(), snmptest::kSysDescrOid, &text), 0) << agent.log();
  EXPECT_EQ(text, snmptest::kSysDescr);
  // This target has no state from before the restart, so it covers the path where everything is
  // learned from the restarted agent.
  TargetPtr fresh = target_for(snmptest::kUserMd5Des, agent.port());
  EXPECT_EQ(get(fresh.get()), 0);
}

// Makes 40 requests in all, ten per thread. Threads 1 and 3 use the same user, both over IPv6, so
// the same credentials are also in use from two threads at once.
TEST_F(V3Snmpd, FourThreadsAtOnce) {
  const V3User users[] = {snmptest::kUserMd5Des, snmptest::kUserShaAes, snmptest::kUserMd5Auth,
                          snmptest::kUserShaAes};
  std::vector<std::thread> threads;
  // Each thread writes only its own element and the main thread reads them after the joins, so no
  // lock is needed.
  int failures[4] = {};
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      // The index is captured by value because the loop that starts the threads goes on changing
      // it.
      for (int k = 0; k < 10; ++k) {
        TargetPtr t = target_for(users[i], agent()->port(), i % 2 ? "::1" : "127.0.0.1",
                                 i % 2 ? IPmcNetworkAddress::PROTOCOL_UDP6 : IPmcNetworkAddress::PROTOCOL_UDP);
        std::string text;
        if (get(t.get(), snmptest::kSysDescrOid, &text) != 0 || text != snmptest::kSysDescr) ++failures[i];
      }
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(failures[i], 0) << "thread " << i;
}

// Two printers polled from two threads: one answers every message 2 s late.
// The fast one's exchanges all complete while the slow one's first is still
// pending: no lock is held across the wait for a printer.
TEST_F(V3Snmpd, ASlowPrinterDoesNotHoldUpAnotherOne) {
  // The slow printer holds its answers back until the fast one has answered
  // (the slow request waits minutes for it: only a failing test takes them).
  snmptest::DelayRelay slow(agent()->port(), snmptest::DelayRelay::kUntilReleased);
  // Atomic because the main thread reads it while the poll is still running. The plain slow_result
  // is read only after the join.
  std::atomic<bool> slow_done{false};
  LONG slow_result = -1;
  std::thread slow_poll([&] {
    TargetPtr t = target_for(snmptest::kUserShaAes, slow.port());
    t->set_timeout(300000);
    t->set_retries(0);
    slow_result = get(t.get());
    slow_done = true;
  });
  // The slow printer has a message of ours and holds its answer back.
  for (int i = 0; i < 60000 && slow.requests() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GT(slow.requests(), 0);
  const V3User users[] = {snmptest::kUserMd5Des, snmptest::kUserShaAes, snmptest::kUserMd5Auth};
  for (const V3User& u : users) {
    TargetPtr fast = target_for(u, agent()->port());
    std::string text;
    EXPECT_EQ(get(fast.get(), snmptest::kSysDescrOid, &text), 0) << u.name;
    EXPECT_EQ(text, snmptest::kSysDescr) << u.name;
  }
  // Has to be checked before release(), after which the slow poll may finish at any moment.
  EXPECT_FALSE(slow_done.load()) << "the fast printer's answers waited for the slow one's";
  // Must come before the join, which would otherwise last until the slow request timed out.
  slow.release();
  slow_poll.join();
  EXPECT_EQ(slow_result, 0) << "the slow printer is answered all the same";
}

// Every packet of a broadcast: engine ID, sender and first value.
struct Answer {
  std::string engine;
  std::string host;
  std::string text;
  // Orders by engine ID alone, so the sorted answers don't depend on which agent replied first.
  bool operator<(const Answer& o) const { return engine < o.engine; }
};

// Sends one GET and collects every responder. The session's return code goes to result, while the
// answers are copied into plain strings, so they outlive the packet list.
std::vector<Answer> broadcast(IPmsSnmpTarget* t, LONG* result) {
  std::unique_ptr<IPmsSnmpSession, snmptest::Destroy> s(pms_create_session_dispatcher(nullptr));
  PduPtr pdu = get_of(snmptest::kSysDescrOid);
  IPmsSnmpPacketList* out = nullptr;
  *result = s->send_broad_cast_sync(pdu.get(), t, &out);
  std::vector<Answer> answers;
  // No list at all counts as no answers; the caller still has the code in result.
  if (!out) return answers;
  IPmcPtrListIterator* it = out->create_iterator(nullptr);
  // The list signals its end with a null packet.
  for (IPmsSnmpPacket* p; (p = out->get_at(it)) != nullptr; out->next(it))
    answers.push_back({engine_id_of(p->get_target()), p->get_target()->get_address()->get_host_text(),
                       first_text(p->get_pdu())});
  // The iterator belongs to the list, so it is given back before the list is destroyed.
  out->release_iterator(it);
  out->destroy();
  std::sort(answers.begin(), answers.end());
  return answers;
}

TEST(V3Discovery, TwoEnginesBehindOneDestination) {
  Snmpd a("tarn-engine-A", 0), b("tarn-engine-B", 0);
  std::string why;
  ASSERT_TRUE(a.start(&why)) << why;
  ASSERT_TRUE(b.start(&why)) << why;
  snmptest::UdpRelay relay(a.port(), b.port());
  TargetPtr t = target_for(snmptest::kUserMd5Des, relay.port());
  t->set_timeout(300);
  t->set_retries(1);  // the probe goes out twice: each engine answers twice
  LONG e = -1;
  const std::vector<Answer> answers = broadcast(t.get(), &e);
  EXPECT_EQ(e, 0);
  // Two engines answering two probes can send four replies, so exactly two entries means that
  // repeats from one engine are dropped.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].engine, "tarn-engine-A");
  // Both agents sit behind one destination port, yet each answer carries its own sender address
  // and not the one the request was sent to.
  EXPECT_EQ(answers[0].host, "127.0.0.2");
  EXPECT_EQ(answers[1].engine, "tarn-engine-B");
  EXPECT_EQ(answers[1].host, "127.0.0.3");
  for (const Answer& x : answers) EXPECT_EQ(x.text, snmptest::kSysDescr) << x.engine;
}

// Silence is not an error for a broadcast: it gives 0 and no answers, where a single GET to a
// silent port gives PMC_E_TIMEOUT. Starting from -1 shows that the 0 was really returned.
TEST(V3Discovery, NobodyAnswers) {
  TargetPtr t = target_for(snmptest::kUserMd5Des, snmptest::free_udp_port());
  t->set_timeout(200);
  t->set_retries(0);
  LONG e = -1;
  EXPECT_TRUE(broadcast(t.get(), &e).empty());
  EXPECT_EQ(e, 0);
}

}  // namespace
