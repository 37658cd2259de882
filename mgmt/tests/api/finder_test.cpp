// Device discovery: the model rule, filters, the found list and its cursor,
// against scripted agents behind one loopback destination.
#include <gtest/gtest.h>

#include "fake_agent.h"
#include "mgmt_test_util.h"

#include <tarnmgmt/qrt_api.h>
#include <tarnmgmt/qrt_device_finder.h>
#include <tarnmgmt/qrt_port.h>
#include <tarnplat/testing/temp_root.h>
#include <tarnsnmp/pms_value.h>

#include <memory>
#include <string>
#include <vector>

using snmptest::FakeAgent;
using snmptest::Step;

namespace {

// Runs discovery through the library's C calls and checks what ends up in the session's found
// list. The fixture opens a session and points the port variable at a relay in front of two fake
// agents; a test then scripts the agents, runs find() and reads the list with walk(). Agents have
// to be scripted before find(), since the replies arrive while that call runs. List, cursor and
// filters live in the session, so a test with several rounds has to renew them itself.
constexpr char kModel[] = "Venspar TQ820 d";
constexpr char kPrefix[] = "1.3.6.1.4.1.297.1.11.93.1.36.7.1";

TEST(ModelMatch, PrefixRule) {
  struct Case {
    const char* object_id;
    const char* model;  // null: no match
  };
  // A match needs the whole prefix followed by either the end of the text or a dot. So "...7.1"
  // and "...7.1.12" match, while "...7.10" does not: it holds the prefix character for character,
  // but the next one is '0'. A text shorter than the prefix and an empty one match nothing.
  const Case cases[] = {
      {"1.3.6.1.4.1.297.1.11.93.1.36.7.1.5.2", kModel},
      {"1.3.6.1.4.1.297.1.11.93.1.36.7.10", nullptr},
      {"1.3.6.1.4.1.297.1.11.93.1.36.7.1", kModel},
      {"1.3.6.1.4.1.297.1.11.93.1.36.7.1.1", kModel},
      {"1.3.6.1.4.1.297.1.11.93.1.36.7.1.12", kModel},
      {"1.3.6.1.4.1.297.1.11.93.1.36.7", nullptr},
      {"1.3.6.1.4.1.253.8.62.1.20.3.2.1", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const char* got = qrt_match_model(c.object_id, qrt_supported_models);
    // Null becomes "(none)" on both sides, because a std::string must not be built from a null
    // pointer.
    EXPECT_EQ(got ? std::string(got) : "(none)", c.model ? std::string(c.model) : "(none)") << c.object_id;
  }
  EXPECT_EQ(qrt_match_model(nullptr, qrt_supported_models), nullptr);
}

// A reply value: the sysObjectID the agent claims.
std::function<void(IPmsPdu*)> answers(const std::string& object_id) {
  // The text is captured by value, since the responder runs later, when the caller's argument may
  // be gone.
  return [object_id](IPmsPdu* reply) {
    IPmsValue* v = pms_create_value(PMS_TYPE_OID, nullptr);
    v->from_string(object_id.c_str());
    reply->get_varbind_list()->at(0)->set_value(v);
  };
}

struct Found {
  std::string address, model, object_id;
};

// Walks the found list through the API.
std::vector<Found> walk(void* session) {
  std::vector<Found> out;
  // The bound turns a cursor that never ends into a failed comparison instead of a hang.
  for (int guard = 0; guard < 100; ++guard) {
    // Filled beforehand so that the check for an empty text proves the call wrote to it.
    char address[64], model[64], reserved[64] = "untouched", object_id[64];
    if (QRTGetDeviceNext(session, address, model, reserved, object_id) != 1) break;
    EXPECT_STREQ(reserved, "");
    out.push_back({address, model, object_id});
  }
  return out;
}

std::vector<std::string> object_ids(const std::vector<Found>& found) {
  std::vector<std::string> out;
  for (const Found& f : found) out.push_back(f.object_id);
  return out;
}

// Two agents behind one loopback destination: A answers from 127.0.0.2, B
// (a little later) from 127.0.0.3.
class Discovery : public ::testing::Test {
 protected:
  // The port is set only after QRTInit, so these tests rely on the library reading the variable at
  // discovery time.
  void SetUp() override {
    ASSERT_EQ(QRTInit(&session_), 0);
    port_ = std::make_unique<mgmttest::ScopedEnv>(QRT_SNMP_PORT_VARIABLE, std::to_string(relay_.port()));
  }
  void TearDown() override { QRTUnInit(session_); }

  // Both agents answer; B after A.
  void answer_in_order(const std::string& a, const std::string& b) {
    a_.set_responder(answers(a));
    b_.set_responder(answers(b));
    // A delay of 150 within find()'s window of 500 puts B's reply behind A's and still inside the
    // window.
    b_.script({{Step::kLate, 150}, {Step::kLate, 150}});
  }
  int32_t find(int32_t* found) { return QRTFindDeviceSNMP(session_, "127.0.0.1", QRT_TRANSPORT_UDP, 500, 0, found); }

  tarn::testing::TempRoot root_;
  FakeAgent a_, b_;
  // Built from the agents' ports, so it has to be declared after both of them.
  snmptest::UdpRelay relay_{a_.port(), b_.port()};
  std::unique_ptr<mgmttest::ScopedEnv> port_;
  void* session_ = nullptr;
};

// Its text starts with the prefix plus ".1", although ".12" is another component; the filter test
// uses this to tell a plain text prefix from the dotted model rule.
const std::string kA = std::string(kPrefix) + ".12";
const std::string kB = std::string(kPrefix) + ".2";

TEST_F(Discovery, NewestFirstAndTheCursor) {
  answer_in_order(kA, kB);
  int32_t found = -1;
  ASSERT_EQ(find(&found), 0);
  EXPECT_EQ(found, 2);
  std::vector<Found> first = walk(session_);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].object_id, kB) << "the later reply comes first";
  EXPECT_EQ(first[0].address, "127.0.0.3");
  EXPECT_EQ(first[0].model, kModel);
  EXPECT_EQ(first[1].object_id, kA);
  EXPECT_EQ(first[1].address, "127.0.0.2");
  char t[4][64];
  EXPECT_EQ(QRTGetDeviceNext(session_, t[0], t[1], t[2], t[3]), 0) << "after the last, nothing until a reset";
  QRTFindResetPosition(session_);
  EXPECT_EQ(object_ids(walk(session_)), object_ids(first));
}

TEST_F(Discovery, Filters) {
  answer_in_order(kA, kB);
  struct Case {
    const char* name;
    std::vector<std::string> add;  // after clearing
    std::vector<std::string> want;
  };
  // Fifty filters that match neither agent fill the store; the one after them would let A through
  // (".12" starts with ".1"). An empty result therefore shows that it was dropped, though
  // QRTFindAddFilter still returned 0.
  std::vector<std::string> fifty_others(50, "1.3.6.1.4.1.9");
  std::vector<std::string> fifty_then_a = fifty_others;
  fifty_then_a.push_back(std::string(kPrefix) + ".1");
  const Case cases[] = {
      {"no filter", {}, {kB, kA}},
      {"plain prefix, no dot rule", {std::string(kPrefix) + ".1"}, {kA}},
      {"either of two", {std::string(kPrefix) + ".2", std::string(kPrefix) + ".12"}, {kB, kA}},
      {"matching nothing", {"1.3.6.1.4.1.9"}, {}},
      {"a 51st filter is not stored", fifty_then_a, {}},
  };
  for (const Case& c : cases) {
    QRTFindClearFilter(session_);
    for (const std::string& f : c.add) EXPECT_EQ(QRTFindAddFilter(session_, f.c_str()), 0) << c.name;
    int32_t found = -1;
    EXPECT_EQ(find(&found), 0) << c.name;
    EXPECT_EQ(found, static_cast<int32_t>(c.want.size())) << c.name;
    EXPECT_EQ(object_ids(walk(session_)), c.want) << c.name;
    // Renews B's delay for the next find(), so that B stays the later reply and the expected order
    // holds.
    b_.script({{Step::kLate, 150}, {Step::kLate, 150}});
  }
  QRTFindClearFilter(session_);
  int32_t found = -1;
  EXPECT_EQ(find(&found), 0);
  EXPECT_EQ(found, 2) << "after clearing every supported device passes again";
}

TEST_F(Discovery, RepliesThatAreNoDevice) {
  struct Case {
    const char* name;
    std::string a_answers;
    Step a_step;
    std::vector<std::string> want;
  };
  const std::string other_model = "1.3.6.1.4.1.253.8.62.1.20.3.2.1";
  const Case cases[] = {
      {"another model", other_model, {Step::kAnswer}, {kB}},
      {"the character after the prefix is no dot", "1.3.6.1.4.1.297.1.11.93.1.36.7.10", {Step::kAnswer}, {kB}},
      {"a stray datagram first", kA, {Step::kMalformedFirst}, {kB, kA}},
      {"a reply to another request first", kA, {Step::kWrongIdFirst}, {kB, kA}},
      {"one agent answering twice", kA, {Step::kTwice}, {kB, kA}},
  };
  // B gives a good answer in each case, so an odd reply from A must neither end the discovery nor
  // cost B its entry.
  for (const Case& c : cases) {
    a_.set_responder(answers(c.a_answers));
    b_.set_responder(answers(kB));
    b_.script({{Step::kLate, 150}});
    a_.script({c.a_step});
    int32_t found = -1;
    EXPECT_EQ(find(&found), 0) << c.name;
    EXPECT_EQ(object_ids(walk(session_)), c.want) << c.name;
  }
}

TEST_F(Discovery, ASecondDiscoveryThatFindsNothingLeavesNothing) {
  answer_in_order(kA, kB);
  int32_t found = -1;
  ASSERT_EQ(find(&found), 0);
  ASSERT_EQ(found, 2);
  a_.script({{Step::kDrop}});
  b_.script({{Step::kDrop}});
  EXPECT_EQ(find(&found), 0) << "nobody answering is no error";
  EXPECT_EQ(found, 0);
  char t[4][64];
  EXPECT_EQ(QRTGetDeviceNext(session_, t[0], t[1], t[2], t[3]), 0);
}

TEST_F(Discovery, OverLongTextsAreCutToTheirFields) {
  // A sysObjectID of the model far longer than a found device's field, and
  // a filter longer than a slot.
  std::string long_id = kPrefix;
  while (long_id.size() < 300) long_id += ".123456";
  // The prefix has 32 characters and each round adds 7, so the identifier ends at 32 + 39 * 7 =
  // 305.
  answer_in_order(long_id, kB);
  // The cut filter keeps the prefix, four ".123456" groups and ".12", 32 + 28 + 3 = 63 characters.
  // A's identifier starts with that; B's continues the prefix with ".2" and is filtered out.
  std::string long_filter = long_id.substr(0, 200);
  ASSERT_EQ(QRTFindAddFilter(session_, long_filter.c_str()), 0);
  int32_t found = -1;
  ASSERT_EQ(find(&found), 0);
  ASSERT_EQ(found, 1) << "the filter's first 63 characters are its prefix";
  // Buffers of exactly 64 bytes on the heap: ASan sees any write past them.
  auto address = std::make_unique<char[]>(64), model = std::make_unique<char[]>(64),
       reserved = std::make_unique<char[]>(64), object_id = std::make_unique<char[]>(64);
  ASSERT_EQ(QRTGetDeviceNext(session_, address.get(), model.get(), reserved.get(), object_id.get()), 1);
  EXPECT_EQ(std::string(object_id.get()), long_id.substr(0, 63));
}

TEST_F(Discovery, FinderCommunity) {
  answer_in_order(kA, kB);
  ASSERT_EQ(QRTCommandString(session_, QRT_CMD_COMMUNITY_FIND, "find-community"), 0);
  int32_t found = -1;
  ASSERT_EQ(find(&found), 0);
  bool seen = false;
  for (const auto& r : a_.requests()) seen = seen || r.community == "find-community";
  EXPECT_TRUE(seen) << "the discovery community goes out";
  for (const auto& r : a_.requests()) {
    ASSERT_EQ(r.oids.size(), 1u);
    EXPECT_EQ(r.oids[0], "1.3.6.1.2.1.1.2.0");
    EXPECT_EQ(r.type, 0) << "a GET";
  }
}

TEST(DiscoveryArguments, Transports) {
  tarn::testing::TempRoot root;
  void* s = nullptr;
  ASSERT_EQ(QRTInit(&s), 0);
  // Starts nonzero so that the 0 expected at the end shows that refused calls clear the count.
  int32_t found = 7;
  EXPECT_EQ(QRTFindDeviceSNMP(s, nullptr, 4, 100, 0, &found), -2);
  EXPECT_EQ(QRTFindDeviceSNMP(s, nullptr, 3, 100, 0, &found), -5);
  EXPECT_EQ(QRTFindDeviceSNMP(s, nullptr, 2, 100, 0, &found), -2) << "IPX needs an IPX address text";
  EXPECT_EQ(QRTFindDeviceSNMP(s, "::1", 1, 100, 0, &found), -2) << "an address of another protocol";
  EXPECT_EQ(QRTFindDeviceSNMP(s, nullptr, 1, 100, 0, nullptr), -2);
  EXPECT_EQ(QRTFindDeviceSNMP(nullptr, nullptr, 1, 100, 0, &found), -2);
  EXPECT_EQ(found, 0);
  QRTUnInit(s);
}

}  // namespace
