// Discovery with SNMPv3 against snmpd serving a simulated printer of the
// supported model: the built-in user, a SHA/AES user named by the machine's
// settings, a wrong pass phrase; and no secret in any log.
#include <gtest/gtest.h>

#include "fake_agent.h"
#include "mgmt_test_util.h"
#include "snmpd_peer.h"

#include <tarnmgmt/qrt_api.h>
#include <tarnmgmt/qrt_port.h>
#include <tarnmgmt/qrt_trace.h>
#include <tarnmgmt/qrt_usm.h>
#include <tarnplat/testing/temp_root.h>
#include <tarnsnmp/pmc_log.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

const std::string kPrinter = std::string(TARN_SOURCE_DIR) + "/testdata/printers/tq820.txt";
constexpr char kPrinterObjectId[] = "1.3.6.1.4.1.297.1.11.93.1.36.7.1.1";
const tarnsim::SnmpV3User kBuiltInUser{QRT_BUILTIN_USM_USER, "MD5", QRT_BUILTIN_USM_AUTH_PASS_PHRASE, "DES",
                                       QRT_BUILTIN_USM_PRIV_PASS_PHRASE};
const tarnsim::SnmpV3User kSiteUser{"site-admin", "SHA", "site-secret-auth-9", "AES", "site-secret-priv-9"};

// The machine's settings name the SHA/AES user as the default.
void name_site_user() {
  mgmttest::SetSetting(QRT_USM_USER_VALUE_NAME, mgmttest::Wide(kSiteUser.name));
  mgmttest::SetSetting(QRT_USM_AUTH_PROTOCOL_VALUE_NAME, u"SHA");
  mgmttest::SetSetting(QRT_USM_PRIV_PROTOCOL_VALUE_NAME, u"AES");
  mgmttest::SetSetting(QRT_USM_AUTH_PASS_PHRASE_VALUE_NAME, mgmttest::Wide(kSiteUser.authPass));
  mgmttest::SetSetting(QRT_USM_PRIV_PASS_PHRASE_VALUE_NAME, mgmttest::Wide(kSiteUser.privPass));
}

class SnmpdV3 : public ::testing::Test {
 protected:
  // A v3-only agent of the printer with the user.
  void start(const tarnsim::SnmpV3User& user) {
    auto params = tarntest::PrinterSnmpdParams::V3Only(user);
    params.description = kPrinter;
    agent_ = std::make_unique<tarntest::PrinterSnmpd>(params, std::string(root_.path()) + "/sim-state", "");
    std::string why;
    ASSERT_TRUE(agent_->Start(&why)) << why;
    port_ = std::make_unique<mgmttest::ScopedEnv>(QRT_SNMP_PORT_VARIABLE, std::to_string(agent_->port()));
    ASSERT_EQ(QRTInit(&s_), 0);
  }
  void TearDown() override {
    if (s_) QRTUnInit(s_);
  }
  // One unicast discovery with SNMPv3 and the record; the found device's sysObjectID.
  int32_t find(const QRTUsmParams& p, int32_t* found, std::string* object_id) {
    const int32_t e = QRTFindDeviceSNMPEx(s_, "127.0.0.1", QRT_TRANSPORT_UDP, 2, p, 1500, 0, found);
    char address[64] = "", model[64] = "", reserved[64], id[64] = "";
    if (QRTGetDeviceNext(s_, address, model, reserved, id) == 1) *object_id = id;
    return e;
  }

  tarn::testing::TempRoot root_;
  std::unique_ptr<tarntest::PrinterSnmpd> agent_;
  std::unique_ptr<mgmttest::ScopedEnv> port_;
  void* s_ = nullptr;
};

TEST_F(SnmpdV3, TheBuiltInUserFindsThePrinter) {
  start(kBuiltInUser);
  int32_t found = -1;
  std::string id;
  // The all-zero record asks for noAuthNoPriv, which this agent refuses:
  // no device, and no error either (a broadcast keeps what it can read).
  EXPECT_EQ(find(QRTUsmParams{}, &found, &id), 0);
  EXPECT_EQ(found, 0);
  // The built-in level and protocols come from a record whose codes are out of range.
  QRTUsmParams defaults{};
  defaults.security_level = defaults.auth_protocol = defaults.priv_protocol = -1;
  EXPECT_EQ(find(defaults, &found, &id), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(id, kPrinterObjectId);
}

TEST_F(SnmpdV3, ASiteUserFromTheSettings) {
  name_site_user();
  start(kSiteUser);
  QRTUsmParams defaults{};
  defaults.security_level = defaults.auth_protocol = defaults.priv_protocol = -1;
  int32_t found = -1;
  std::string id;
  EXPECT_EQ(find(defaults, &found, &id), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(id, kPrinterObjectId);

  // A wrong pass phrase from the caller finds nothing.
  QRTUsmParams wrong = defaults;
  std::strcpy(wrong.auth_pass_phrase, "wrong-secret-auth-1");
  id.clear();
  find(wrong, &found, &id);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(id, "");
}

TEST_F(SnmpdV3, NoSecretInAnyLogWithEveryMaskRaised) {
  mgmttest::LogCapture capture(std::string(root_.path()) + "/all.log", "mgmt-v3-secrets");
  name_site_user();
  start(kSiteUser);
  QRTCommandString(s_, QRT_CMD_COMMUNITY_FIND, "find-secret-community");
  QRTCommandString(s_, QRT_CMD_COMMUNITY_GET_OPTION, "read-secret-community");
  QRTCommandString(s_, QRT_CMD_COMMUNITY_WRITE, "write-secret-community");
  QRTUsmParams defaults{};
  defaults.security_level = defaults.auth_protocol = defaults.priv_protocol = -1;
  int32_t found = -1;
  std::string id;
  find(defaults, &found, &id);
  QRTUsmParams wrong = defaults;
  std::strcpy(wrong.auth_pass_phrase, "wrong-secret-auth-1");
  std::strcpy(wrong.priv_pass_phrase, "wrong-secret-priv-1");
  find(wrong, &found, &id);
  EXPECT_EQ(QRTFindDeviceSNMP(s_, "127.0.0.1", QRT_TRANSPORT_UDP, 300, 0, &found), 0) << "SNMPv1 to a v3-only agent: no device";
  QRTInitDeviceEx(s_, "127.0.0.1", QRT_TRANSPORT_UDP, 2, defaults, 1500, 0);
  QRTInitDevice(s_, "127.0.0.1", QRT_TRANSPORT_UDP, 300, 0);
  const std::string log = capture.text();
  EXPECT_NE(log.find("broad cast"), std::string::npos) << "the log was written";
  for (const std::string& secret :
       {kSiteUser.authPass, kSiteUser.privPass, std::string("wrong-secret-auth-1"), std::string("wrong-secret-priv-1"),
        std::string("find-secret-community"), std::string("read-secret-community"),
        std::string("write-secret-community"), std::string(QRT_BUILTIN_USM_AUTH_PASS_PHRASE),
        std::string(QRT_BUILTIN_USM_PRIV_PASS_PHRASE), std::string("soventa"), std::string("mirdak")})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in the log";
}

// One session reads a printer that keeps every answer back (its SNMP port
// on 127.0.0.9 answers only when the test lets it) while another reads the
// live one: each of the live printer's answers comes while the late
// printer's first request still waits, so none waited for it. Let go, the
// late printer is read as well.
TEST_F(SnmpdV3, APrinterThatHoldsItsAnswersBackHoldsUpNoOtherOne) {
  start(kBuiltInUser);
  snmptest::DelayRelay late(static_cast<USHORT>(agent_->port()), snmptest::DelayRelay::kUntilReleased, "127.0.0.9",
                            static_cast<USHORT>(agent_->port()));
  QRTUsmParams defaults{};
  defaults.security_level = defaults.auth_protocol = defaults.priv_protocol = -1;
  std::atomic<bool> late_done{false};
  int32_t late_result = -1;
  std::thread asking([&] {
    void* d = nullptr;
    QRTInit(&d);
    // One try that waits minutes: only the release ends it.
    QRTInitDeviceEx(d, "127.0.0.9", QRT_TRANSPORT_UDP, 2, defaults, 300000, 0);
    int32_t values[2] = {};
    late_result = QRTGetPrinterInfo(d, values);
    late_done = true;
    QRTUnInit(d);
  });
  // The late printer has a request of ours.
  for (int i = 0; i < 60000 && late.requests() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(late.requests(), 0);
  EXPECT_EQ(QRTInitDeviceEx(s_, "127.0.0.1", QRT_TRANSPORT_UDP, 2, defaults, 3000, 2), 0);
  for (int i = 0; i < 3; ++i) {
    int32_t values[2] = {-1, -1};
    EXPECT_EQ(QRTGetPrinterInfo(s_, values), 0) << i;
    int32_t count = -1;
    EXPECT_EQ(QRTGetNumberOfDeviceInfo(s_, &count), 0) << i;
    EXPECT_GT(count, 0) << i;
  }
  EXPECT_FALSE(late_done.load()) << "the live printer's answers waited for the late one";
  late.release();
  asking.join();
  EXPECT_EQ(late_result, 0) << "the late printer is read once it answers";
}

}  // namespace
