// The QRT functions: argument checks, the session's communities and
// objects, the caller's buffers, against the scripted agent on loopback.
#include <gtest/gtest.h>

#include "fake_agent.h"
#include "mgmt_test_util.h"

#include <tarnmgmt/qrt_api.h>
#include <tarnmgmt/qrt_device_finder.h>
#include <tarnmgmt/qrt_usm.h>
#include <tarnmgmt/qrt_port.h>
#include <tarnmgmt/qrt_session.h>
#include <tarnmgmt/qrt_trace.h>
#include <tarnplat/testing/temp_root.h>
#include <tarnsnmp/pmc_log.h>
#include <tarnsnmp/pms_value.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <cstring>
#include <memory>
#include <new>
#include <string>

using snmptest::FakeAgent;
using snmptest::Step;

// Allocation failure on demand: the next nothrow allocation of exactly this
// size fails (0: none). Lets a test see what QRTInit makes of it.
static std::atomic<std::size_t> g_fail_size{0};

// Replaces the nothrow allocator for the whole test program, so allocations made that way inside
// QRTInit pass through here as well as the test's own.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  std::size_t want = size;
  // The exchange succeeds only when the size equals the armed one, and it writes 0 back in the
  // same step, so one arming fails one allocation. A mismatch overwrites only the local copy, and
  // the arming stays for a later allocation.
  if (g_fail_size.compare_exchange_strong(want, 0)) return nullptr;
  try {
    // Going through the ordinary operator new keeps the memory fit for the ordinary operator
    // delete. Its exception has to become null here, because this function is noexcept.
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

// Gives each test a session of its own. GoogleTest runs TearDown even after a failed SetUp; the
// handle starts as null, which QRTUnInit accepts.
class Api : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(QRTInit(&s_), 0); }
  void TearDown() override { QRTUnInit(s_); }
  tarn::testing::TempRoot root_;
  void* s_ = nullptr;
};

// Fails the allocations of QRTInit one at a time, by size, and checks that each failure gives -3
// and leaves the caller's handle alone.
TEST(ApiInit, NullPointerAndOutOfMemory) {
  tarn::testing::TempRoot root;
  EXPECT_EQ(QRTInit(nullptr), -2);
  QRTUnInit(nullptr);  // does nothing
  struct Case {
    const char* what;
    std::size_t size;
  };
  const Case cases[] = {
      {"the session", sizeof(CQRTSession)},
      {"the finder", sizeof(CQRTDeviceFinder)},
      {"the SNMPv3 parameters", sizeof(CQRTPluginUSM)},
  };
  // A marker that is neither null nor a real session: a failing QRTInit that stored null would be
  // noticed just like one that stored a half-built session.
  void* s = reinterpret_cast<void*>(0x1);
  for (const Case& c : cases) {
    g_fail_size = c.size;
    EXPECT_EQ(QRTInit(&s), -3) << c.what << ": out of memory is a failure, not a positive code";
    // The hook clears the size only on a hit, so 0 proves that QRTInit did ask for an object of
    // this size and that the -3 comes from that refusal.
    EXPECT_EQ(g_fail_size, 0u) << c.what << " was allocated";
    EXPECT_EQ(s, reinterpret_cast<void*>(0x1)) << c.what << ": the handle is not written";
  }
  // Disarms the hook in case a size above was never asked for; otherwise the QRTInit that has to
  // succeed could be the one to fail.
  g_fail_size = 0;
  ASSERT_EQ(QRTInit(&s), 0);
  EXPECT_NE(s, nullptr);
  QRTUnInit(s);
}

// Separates the two refusals: -2 for a null argument, -5 for a command that is not known. Names
// are matched by case, so "CmdSetCommunityfind" is unknown although "CmdSetCommunityFind" is
// taken.
TEST_F(Api, Commands) {
  struct Case {
    const char* name;
    void* handle;
    const char* command;
    const char* value;
    int32_t want;
  };
  const Case cases[] = {
      {"read community", s_, "CmdSetCommunityGetOption", "r", 0},
      {"find community", s_, "CmdSetCommunityFind", "f", 0},
      {"write community", s_, "CmdSetCommunityWrite", "w", 0},
      {"another case", s_, "CmdSetCommunityfind", "f", -5},
      {"unknown", s_, "CmdSetSomething", "f", -5},
      {"empty command", s_, "", "f", -5},
      {"null handle", nullptr, "CmdSetCommunityFind", "f", -2},
      {"null command", s_, nullptr, "f", -2},
      {"null value", s_, "CmdSetCommunityFind", nullptr, -2},
  };
  for (const Case& c : cases) EXPECT_EQ(QRTCommandString(c.handle, c.command, c.value), c.want) << c.name;
  int32_t v = 0;
  EXPECT_EQ(QRTCommandInteger(s_, "CmdAnything", &v), -5);
  // Unlike QRTCommandString, a null command counts as an unknown one here and gives -5; only a
  // null handle or a null value gives -2.
  EXPECT_EQ(QRTCommandInteger(s_, nullptr, &v), -5);
  EXPECT_EQ(QRTCommandInteger(s_, "CmdAnything", nullptr), -2);
  EXPECT_EQ(QRTCommandInteger(nullptr, "CmdAnything", &v), -2);
}

// Before a device is opened, the option, count, printer, job and character set calls answer -8,
// while the calls that walk or reset the found devices are harmless, also on a null handle.
TEST_F(Api, NothingOpenYet) {
  char t[4][64];
  EXPECT_EQ(QRTGetDeviceNext(s_, t[0], t[1], t[2], t[3]), 0);
  QRTFindResetPosition(s_);
  QRTFindClearFilter(s_);
  QRTFindResetPosition(nullptr);
  QRTFindClearFilter(nullptr);
  EXPECT_EQ(QRTGetDeviceNext(nullptr, t[0], t[1], t[2], t[3]), 0);
  EXPECT_EQ(QRTGetDeviceNext(s_, nullptr, t[1], t[2], t[3]), 0);

  int32_t n = 0;
  int16_t b = 0;
  int32_t i = 0;
  uint32_t u = 0;
  char text[256];
  int32_t values[2];
  struct Case {
    const char* name;
    int32_t got;
  };
  // The calls run while this table is built, from top to bottom; the loop below only compares the
  // results they left.
  const Case cases[] = {
      {"QRTRefreshOptions", QRTRefreshOptions(s_)},
      {"QRTGetOptionValueBoolean", QRTGetOptionValueBoolean(s_, "DuplexModule", 0, &b)},
      {"QRTGetOptionValueInteger", QRTGetOptionValueInteger(s_, "NumberOfInputTray", 0, &i)},
      {"QRTGetOptionValueUInteger", QRTGetOptionValueUInteger(s_, "NumberOfInputTray", 0, &u)},
      {"QRTGetOptionValueString", QRTGetOptionValueString(s_, "SysName", 0, text)},
      {"QRTGetNumberOfStorageInfo", QRTGetNumberOfStorageInfo(s_, &n)},
      {"QRTGetNumberOfDeviceInfo", QRTGetNumberOfDeviceInfo(s_, &n)},
      {"QRTGetNumberOfInputTrayInfo", QRTGetNumberOfInputTrayInfo(s_, &n)},
      {"QRTGetNumberOfOutputTrayInfo", QRTGetNumberOfOutputTrayInfo(s_, &n)},
      {"QRTGetNumberOfTonerInfo", QRTGetNumberOfTonerInfo(s_, &n)},
      {"QRTGetNumberOfAlertInfo", QRTGetNumberOfAlertInfo(s_, &n)},
      {"QRTGetNumberOfJobInfo", QRTGetNumberOfJobInfo(s_, 0, &n)},
      {"QRTGetPrinterInfo", QRTGetPrinterInfo(s_, values)},
      {"QRTCancelJob", QRTCancelJob(s_, "ABC")},
      {"QRTGetCharSet", QRTGetCharSet(s_, 1, &n)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, -8) << c.name;
  EXPECT_EQ(QRTIsSupportedOID(s_, "1.3"), 0) << "no device open";
  // The cast compares the answer as 16 unsigned bits, where -2 is 65536 - 2 = 65534, or 0xFFFE. A
  // null handle thus stays distinct from the 0 given when no device is open.
  EXPECT_EQ(static_cast<uint16_t>(QRTIsSupportedOID(nullptr, "1.3")), 0xFFFE);
}

// No device is open here either, yet the answer is -2 and not -8, so arguments are checked before
// the device. QRTGetNumberOfTonerInfo, for example, gives -2 for a null count but -8 for a valid
// one in the test above.
TEST_F(Api, NullArgumentsAndKinds) {
  int32_t n = 0;
  struct Case {
    const char* name;
    int32_t got;
  };
  // The bad kinds lie just outside accepted ones: job kind 0 and character set kind 1 get past the
  // argument check in the test above and reach -8.
  const Case cases[] = {
      {"refresh, null handle", QRTRefreshOptions(nullptr)},
      {"count, null count", QRTGetNumberOfTonerInfo(s_, nullptr)},
      {"count, null handle", QRTGetNumberOfAlertInfo(nullptr, &n)},
      {"record, null record", QRTGetAlertInfo(s_, 0, nullptr)},
      {"jobs of kind 3", QRTGetNumberOfJobInfo(s_, 3, &n)},
      {"jobs of kind -1", QRTGetNumberOfJobInfo(s_, -1, &n)},
      {"character set kind 2", QRTGetCharSet(s_, 2, &n)},
      {"cancel, null id", QRTCancelJob(s_, nullptr)},
      {"printer info, null values", QRTGetPrinterInfo(s_, nullptr)},
      {"option name null", QRTGetOptionValueString(s_, nullptr, 0, nullptr)},
      {"open, null address", QRTInitDevice(s_, nullptr, 1, 100, 0)},
      {"open, null handle", QRTInitDevice(nullptr, "127.0.0.1", 1, 100, 0)},
      {"open, transport 4", QRTInitDevice(s_, "127.0.0.1", 4, 100, 0)},
      {"open, transport 0", QRTInitDevice(s_, "127.0.0.1", 0, 100, 0)},
      {"filter, null prefix", QRTFindAddFilter(s_, nullptr)},
      {"filter, null handle", QRTFindAddFilter(nullptr, "1.3")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, -2) << c.name;
}

TEST(ApiTransport, Codes) {
  tarn::testing::TempRoot root;
  mgmttest::ScopedEnv modules("TARN_MODULE_PATH", TARN_NET_MODULE_PATH);
  struct Case {
    int32_t transport;
    int16_t want;
  };
  // This machine has IPv4 beyond loopback; no code but 1, 2 and 5 is a transport.
  const Case cases[] = {{4, 0}, {3, 0}, {0, 0}, {6, 0}, {-1, 0}, {1, 1}};
  for (const Case& c : cases) EXPECT_EQ(QRTTransportAvailable(c.transport), c.want) << c.transport;
  // Whether IPv6 is there depends on the machine, so both answers pass, but no other value does.
  const int16_t v6 = QRTTransportAvailable(5);
  EXPECT_TRUE(v6 == 0 || v6 == 1);
}

// Over a scripted agent on loopback (TARN_SNMP_PORT names its port).
class ApiAgent : public Api {
 protected:
  // The agent is a member and so exists before SetUp runs, which is why its port can be read here.
  // The variable has to be set before the first request. TearDown ends the session while agent and
  // variable are still in place, and the variable's guard is destroyed before the agent.
  void SetUp() override {
    Api::SetUp();
    port_ = std::make_unique<mgmttest::ScopedEnv>(QRT_SNMP_PORT_VARIABLE, std::to_string(agent_.port()));
  }
  FakeAgent agent_;
  std::unique_ptr<mgmttest::ScopedEnv> port_;
};

// Makes a responder that puts the given object identifier into the first variable of each reply,
// whatever was asked. The text is captured by value because the responder outlives this call.
std::function<void(IPmsPdu*)> answers_object_id(const std::string& object_id) {
  return [object_id](IPmsPdu* reply) {
    IPmsValue* v = pms_create_value(PMS_TYPE_OID, nullptr);
    v->from_string(object_id.c_str());
    reply->get_varbind_list()->at(0)->set_value(v);
  };
}

// A community of 400 characters is accepted with 0 and cut without an error; the cut shows only in
// what the agent receives, the first 255 characters.
TEST_F(ApiAgent, CommunitiesAreBoundedTo255Characters) {
  agent_.set_responder(answers_object_id("1.3.6.1.4.1.297.1.11.93.1.36.7.1"));
  const std::string long_community(400, 'k');
  ASSERT_EQ(QRTCommandString(s_, "CmdSetCommunityFind", long_community.c_str()), 0);
  // Starts at a value that is no count, so the 1 checked below must have been written by the call.
  int32_t found = -1;
  ASSERT_EQ(QRTFindDeviceSNMP(s_, "127.0.0.1", 1, 300, 0, &found), 0);
  EXPECT_EQ(found, 1);
  ASSERT_FALSE(agent_.requests().empty());
  EXPECT_EQ(agent_.requests().back().community, std::string(255, 'k'));
}

// A device whose object identifier lies under 253 instead of 297 is refused with -2, but its
// identifier is kept: the prefix ending in 253 matches, the one ending in 297 does not, and an
// empty or null prefix matches. The information calls still answer as if nothing were open.
TEST_F(ApiAgent, AnotherModelIsRefusedButStillAnswersTheModelCheck) {
  agent_.set_responder(answers_object_id("1.3.6.1.4.1.253.8.62.1.20.3.2.1"));
  EXPECT_EQ(QRTInitDevice(s_, "127.0.0.1", 1, 300, 0), -2);
  EXPECT_EQ(QRTIsSupportedOID(s_, "1.3.6.1.4.1.253"), 1) << "answered from the opened device's sysObjectID";
  EXPECT_EQ(QRTIsSupportedOID(s_, "1.3.6.1.4.1.297"), 0);
  EXPECT_EQ(QRTIsSupportedOID(s_, ""), 1);
  EXPECT_EQ(QRTIsSupportedOID(s_, nullptr), 1);
  int32_t n = 0;
  EXPECT_EQ(QRTGetNumberOfAlertInfo(s_, &n), -8);
}

// Opens a supported model, then a refused one in the same session. The toner count must fall back
// to -8, the answer of a session without a device, instead of serving what the first opening
// gathered.
TEST_F(ApiAgent, AFailedOpeningDropsTheEarlierDevicesInformation) {
  agent_.set_responder(answers_object_id("1.3.6.1.4.1.297.1.11.93.1.36.7.1.5"));
  ASSERT_EQ(QRTInitDevice(s_, "127.0.0.1", 1, 300, 0), 0);
  agent_.set_responder(answers_object_id("1.3.6.1.4.1.253.8.62.1.20.3.2.1"));
  EXPECT_EQ(QRTInitDevice(s_, "127.0.0.1", 1, 300, 0), -2);
  int32_t n = 0;
  EXPECT_EQ(QRTGetNumberOfTonerInfo(s_, &n), -8) << "no answer of the earlier device is given for this one";
}

TEST_F(ApiAgent, OptionTextsFitTheCallersBuffer) {
  agent_.set_responder([](IPmsPdu* reply) {
    IPmsVarBindList* list = reply->get_varbind_list();
    // A request may ask for several variables at once, so each one gets a value, chosen by its own
    // identifier.
    for (LONG i = 0; i < static_cast<LONG>(list->count()); ++i) {
      IPmsVarBind* vb = list->at(i);
      LONG e = 0;
      IPmcString* name = vb->get_oid()->to_string(&e);
      const std::string oid = name && name->c_str() ? name->c_str() : "";
      // The text object has to be destroyed by its receiver, which is possible here because its
      // characters were copied into a std::string first.
      if (name) name->destroy();
      IPmsValue* v = nullptr;
      // The object identifier must still name a supported model, or the opening below would be
      // refused before an option could be read. Everything else gets 600 characters, more than the
      // caller's buffer holds.
      if (oid.rfind("1.3.6.1.2.1.1.2", 0) == 0) {
        v = pms_create_value(PMS_TYPE_OID, nullptr);
        v->from_string("1.3.6.1.4.1.297.1.11.93.1.36.7.1.5");
      } else {
        v = pms_create_value(PMS_TYPE_OCTET_STRING, nullptr);
        const std::string text(600, 'n');
        v->from_bytes(reinterpret_cast<const BYTE*>(text.data()), static_cast<LONG>(text.size()));
      }
      vb->set_value(v);
    }
  });
  ASSERT_EQ(QRTInitDevice(s_, "127.0.0.1", 1, 500, 0), 0);
  QRTRefreshOptions(s_);
  auto text = std::make_unique<char[]>(256);  // ASan sees a write past it
  const int32_t e = QRTGetOptionValueString(s_, "SysName", 0, text.get());
  EXPECT_EQ(e, 0);
  EXPECT_EQ(std::strlen(text.get()), 255u) << "the text cut to 255 characters and the terminator";
}

// An index of 5 must give the same code and value as index 0. The two calls are compared with each
// other, not with a fixed result, since this agent answers with an object identifier whatever is
// asked.
TEST_F(ApiAgent, BooleanOptionsAreNotPerTray) {
  agent_.set_responder(answers_object_id("1.3.6.1.4.1.297.1.11.93.1.36.7.1.5"));
  ASSERT_EQ(QRTInitDevice(s_, "127.0.0.1", 1, 300, 0), 0);
  QRTRefreshOptions(s_);
  int16_t at0 = -1, at5 = -1;
  const int32_t e0 = QRTGetOptionValueBoolean(s_, "DuplexModule", 0, &at0);
  EXPECT_EQ(QRTGetOptionValueBoolean(s_, "DuplexModule", 5, &at5), e0);
  EXPECT_EQ(at5, at0);
  EXPECT_EQ(QRTIsSupportedOID(s_, ""), 1);
}

// Sends recognisable communities and pass phrases through the discovery and opening calls, then
// searches the captured log for them.
TEST_F(ApiAgent, NoCommunityOrPassPhraseInTheTrace) {
  auto capture = std::make_unique<mgmttest::LogCapture>(std::string(root_.path()) + "/qrt.log", "mgmt-secrets");

  const std::string secrets[] = {"secret-find-community", "secret-read-community", "secret-write-community",
                                 "secret-auth-pass", "secret-priv-pass"};
  QRTCommandString(s_, "CmdSetCommunityFind", secrets[0].c_str());
  QRTCommandString(s_, "CmdSetCommunityGetOption", secrets[1].c_str());
  QRTCommandString(s_, "CmdSetCommunityWrite", secrets[2].c_str());
  // Dropped requests get no answer, so the calls below also run, and may trace, their failure
  // paths.
  agent_.script({{Step::kDrop}, {Step::kDrop}, {Step::kDrop}, {Step::kDrop}});
  int32_t found = 0;
  QRTFindDeviceSNMP(s_, "127.0.0.1", 1, 100, 0, &found);
  QRTUsmParams p{};
  std::strcpy(p.user, "secret-user");
  std::strcpy(p.auth_pass_phrase, secrets[3].c_str());
  std::strcpy(p.priv_pass_phrase, secrets[4].c_str());
  QRTFindDeviceSNMPEx(s_, "127.0.0.1", 1, 2, p, 100, 0, &found);
  QRTInitDevice(s_, "127.0.0.1", 1, 100, 0);
  QRTInitDeviceEx(s_, "127.0.0.1", 1, 2, p, 100, 0);
  // Writes a line known in advance. Without it an empty log would pass the searches for secrets,
  // and the test would prove nothing.
  qrt_trace("m_pFindDeviceSnmp->init()", -203);
  const std::string log = capture->text();
  capture.reset();
  EXPECT_NE(log.find("QRT"), std::string::npos) << "the trace was written";
  EXPECT_NE(log.find("m_pFindDeviceSnmp->init()"), std::string::npos);
  for (const std::string& secret : secrets) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  for (const char* builtin : {"7bolKiwPOnuT52odep9y", "MEKOL39fabEnkotyi6wa", "soventa", "mirdak"})
    EXPECT_EQ(log.find(builtin), std::string::npos) << builtin;
}

}  // namespace

namespace {

// A SET the agent refuses gives -7 whichever error status it names, and one it never answers gives
// -203, so a caller can tell a refusal from silence.
TEST_F(ApiAgent, CancelJobReportsTheSetsOutcome) {
  agent_.set_responder(answers_object_id("1.3.6.1.4.1.297.1.11.93.1.36.7.1.5"));
  ASSERT_EQ(QRTInitDevice(s_, "127.0.0.1", 1, 300, 0), 0);
  ASSERT_EQ(QRTCommandString(s_, "CmdSetCommunityWrite", "w-community"), 0) << "taken at the next opening";
  // The write community is read when a device is opened, so the device is opened a second time;
  // without that, the SETs below would not carry "w-community".
  ASSERT_EQ(QRTInitDevice(s_, "127.0.0.1", 1, 300, 0), 0);
  struct Case {
    const char* name;
    Step step;
    int32_t want;
  };
  const Case cases[] = {
      {"done", {Step::kAnswer}, 0},
      {"noSuchName", {Step::kErrorStatus, 0, 2, 1}, -7},
      {"notWritable", {Step::kErrorStatus, 0, 17, 1}, -7},
      {"genErr", {Step::kErrorStatus, 0, 5, 1}, -7},
      {"no answer", {Step::kDrop}, -203},
  };
  for (const Case& c : cases) {
    // The step is queued twice, so that a second request within the same case would meet the same
    // outcome.
    agent_.script({c.step, c.step});
    EXPECT_EQ(QRTCancelJob(s_, "ABC"), c.want) << c.name;
    const auto requests = agent_.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().type, 3) << c.name << ": a SET";
    EXPECT_EQ(requests.back().community, "w-community") << c.name;
  }
}

}  // namespace
