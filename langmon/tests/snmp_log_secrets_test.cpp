// The SNMP library's whole log, every level raised, after the monitor's
// requests: a build of the library that switches its log on at load is
// installed as the monitor's, and the log it wrote must hold none of the
// community, the pass phrases or the keys derived from them, in clear or in
// any hex form a dump could take.
//
// One test per program: the monitor keeps the first library it loads for the
// life of the process, so the log switch must be in the environment before
// that first load.
#include <gtest/gtest.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "clients_fixture.h"
#include "sim_peer.h"
#include "snmpd_peer.h"
#include "tarnsim/server.h"
#include "tarnsim/snmp_agent.h"

namespace tarnlm::testing {
namespace {

using tarntest::PrinterSnmpdParams;

// The environment variable the logged build of the library reads at load.
constexpr char kLogFileSetting[] = "TARN_SNMP_LOG_FILE";

constexpr char kCommunity[] = "Zq7-log-community";
const tarnsim::SnmpV3User kUser{"lm-log-user", "MD5", "Zq7-log-auth-phrase", "DES", "Zq7-log-priv-phrase"};
// The agent's own phrases for a user the settings name with other phrases.
const tarnsim::SnmpV3User kUserWithOtherPhrases{"lm-log-user", "MD5", "agent-side-auth-phrase", "DES",
                                                "agent-side-priv-phrase"};
const std::string kDeviceIdOid(tarnsim::kOidDeviceId);
constexpr char kWalkRoot[] = "1.3.6.1.2.1.1";  // the system group

struct SessionCloser {
  void operator()(SnmpSession* s) const { mon_SnmpClose(s); }
};
using SessionPtr = std::unique_ptr<SnmpSession, SessionCloser>;

std::string Hex(const std::string& bytes, const char* separator, bool upper) {
  std::string out;
  char pair[3];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += separator;
    std::snprintf(pair, sizeof pair, upper ? "%02X" : "%02x", static_cast<unsigned char>(bytes[i]));
    out += pair;
  }
  return out;
}

// A secret in clear and in the hex forms a dump could print it in. A BER
// octet string holds the bytes themselves after its header, so the bare
// bytes' hex forms cover it too.
std::vector<std::string> Forms(const std::string& secret) {
  std::vector<std::string> forms{secret};
  for (const char* separator : {"", " ", ":", "-", "\\x"}) {
    for (bool upper : {false, true}) forms.push_back(Hex(secret, separator, upper));
  }
  return forms;
}

// The first form of the secret the log holds, "" when none.
std::string FoundForm(const std::string& log, const std::string& secret) {
  for (const std::string& form : Forms(secret))
    if (log.find(form) != std::string::npos) return form;
  return "";
}

// The SNMPv3 user key of a pass phrase (the MD5 password-to-key result),
// and that key localized to the agent's engine.
std::string UserKey(const std::string& phrase) {
  u_char key[SNMP_MAXBUF_SMALL];
  size_t length = sizeof key;
  oid md5[] = {1, 3, 6, 1, 6, 3, 10, 1, 1, 2};
  EXPECT_EQ(SNMPERR_SUCCESS,
            generate_Ku(md5, OID_LENGTH(md5), reinterpret_cast<const u_char*>(phrase.data()), phrase.size(), key,
                        &length));
  return std::string(reinterpret_cast<const char*>(key), length);
}

// The agent is configured with its exact engine ID: the text's own bytes.
std::string LocalizedKey(const std::string& userKey, std::string engine) {
  u_char key[SNMP_MAXBUF_SMALL];
  size_t length = sizeof key;
  oid md5[] = {1, 3, 6, 1, 6, 3, 10, 1, 1, 2};
  std::string ku = userKey;
  EXPECT_EQ(SNMPERR_SUCCESS, generate_kul(md5, OID_LENGTH(md5), reinterpret_cast<u_char*>(engine.data()),
                                          engine.size(), reinterpret_cast<u_char*>(ku.data()), ku.size(), key, &length));
  return std::string(reinterpret_cast<const char*>(key), length);
}

class SnmpLogSecretsTest : public ClientsFixture {};

TEST_F(SnmpLogSecretsTest, NoSecretReachesTheLibraryLogAtEveryLevel) {
  const std::filesystem::path logFile = std::filesystem::path(root_.path()) / "tarnsnmp.log";
  ScopedEnv logSwitch(kLogFileSetting, logFile.string());
  InstallSnmpLibrary();
  SetTextSetting(PMC_READ_COMMUNITY_VALUE_NAME, kCommunity);
  SetTextSetting(kSnmpV3UserValue, kUser.name);
  SetTextSetting(kSnmpV3AuthPassPhraseValue, kUser.authPass);
  SetTextSetting(kSnmpV3PrivPassPhraseValue, kUser.privPass);

  // Answered SNMPv1 and SNMPv3 requests, and failed ones: a community the
  // agent does not know (tried as SNMPv1, then SNMPv3), and pass phrases
  // other than the agent's.
  struct Phase {
    const char* what;
    PrinterSnmpdParams params;
    bool answers;
    decltype(kSnmpVersion1) version;
  } phases[] = {
      {"SNMPv1", PrinterSnmpdParams::V1Only(kCommunity), true, kSnmpVersion1},
      {"SNMPv3", PrinterSnmpdParams::V3Only(kUser), true, kSnmpVersion3},
      {"unknown community", PrinterSnmpdParams::V1Only("another-community"), false, 0},
      {"other pass phrases", PrinterSnmpdParams::V3Only(kUserWithOtherPhrases), false, 0},
  };
  for (Phase& phase : phases) {
    SCOPED_TRACE(phase.what);
    NetworkPrinter printer;
    printer.Start(root_, phase.params);
    SessionPtr s(mon_CreateSnmpSession("127.0.0.1", nullptr));
    ASSERT_NE(s, nullptr);
    char text[kSnmpTextSize] = {};
    EXPECT_EQ(mon_SnmpGet(s.get(), text, nullptr, kDeviceIdOid.c_str()), phase.answers ? TRUE : FALSE);
    EXPECT_EQ(mon_SnmpWalk(s.get(), kWalkRoot), phase.answers ? TRUE : FALSE);
    if (phase.answers) {
      EXPECT_EQ(std::string(text), printer.server->printer().DeviceIdText().substr(0, 255));
      EXPECT_NE(s->walkHead, nullptr);
      EXPECT_EQ(mon_SnmpVersionToggle().load(), phase.version);
    }
  }

  const std::string log = ReadAll(logFile);
  // The switch works: the library's own lines of the requests are there.
  ASSERT_FALSE(log.empty()) << "nothing logged at " << logFile;
  EXPECT_NE(log.find("_send_and_receive"), std::string::npos) << "no SNMPv1 request line";
  EXPECT_NE(log.find("v3RequestSession::send_sync"), std::string::npos) << "no SNMPv3 request line";

  std::vector<std::string> secrets{kCommunity, kUser.authPass, kUser.privPass};
  // The keys: the DES privacy key comes from its phrase through the
  // authentication hash.
  for (const std::string& phrase : {kUser.authPass, kUser.privPass}) {
    const std::string ku = UserKey(phrase);
    secrets.push_back(ku);
    secrets.push_back(LocalizedKey(ku, PrinterSnmpdParams{}.engineId));
  }
  for (const std::string& secret : secrets) {
    const std::string found = FoundForm(log, secret);
    EXPECT_EQ(found, "") << "\"" << found << "\" in the log:\n" << log;
  }
}

// The search itself: each way a dump could print the community is found,
// and a line without it is not.
TEST(SnmpLogSecretForms, EveryDumpFormIsFound) {
  const std::string community = "pub";
  struct Case {
    const char* line;
    bool found;
  } cases[] = {
      {"community=pub", true},
      {"packet 30 0e 02 01 00 04 03 70 75 62 a0", true},
      {"packet 30 0E 02 01 00 04 03 70 75 62 A0", true},
      {"packet 300e020100040370756 2a0", false},
      {"packet 300e02010004037075 62a0", false},
      {"packet 300e0201000403707562a0", true},
      {"packet 300E0201000403707562A0", true},
      {"bytes 70:75:62", true},
      {"bytes 70-75-62", true},
      {"bytes \\x70\\x75\\x62", true},
      {"community=p*b 04 03 70 75 00", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FoundForm(c.line, community) != "", c.found) << c.line;
}

}  // namespace
}  // namespace tarnlm::testing
