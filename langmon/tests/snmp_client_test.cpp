// The monitor's SNMP client against the simulated printer's snmpd: the
// library bound from the spooler's driver folder, GET and walk, the choice of
// SNMPv1 or SNMPv3 per port, long texts, IPv6 hosts, the port's address from
// the port monitor, and the settings the client reads.
#include <gtest/gtest.h>

#include <tarnplat/tarnspool.h>
#include <tarnplat/winlocale.h>
#include <tarnplat/winreg.h>
#include <tarnplat/winspool.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "clients_fixture.h"
#include "snmpd_peer.h"
#include "tarnsim/server.h"
#include "tarnsim/snmp_agent.h"

namespace tarnlm::testing {
namespace {

using tarntest::PrinterSnmpd;
using tarntest::PrinterSnmpdParams;

const tarnsim::SnmpV3User kMonitorUser{"lmuser", "MD5", "lmuser-auth-phrase", "DES", "lmuser-priv-phrase"};
constexpr char kCommunity[] = "lm-community";
const std::string kDeviceIdOid(tarnsim::kOidDeviceId);

struct SessionCloser {
  void operator()(SnmpSession* s) const { mon_SnmpClose(s); }
};
using SessionPtr = std::unique_ptr<SnmpSession, SessionCloser>;

class SnmpClientTest : public ClientsFixture {
 protected:
  void StartPrinter(PrinterSnmpdParams params) { net_.Start(root_, std::move(params)); }
  // The monitor's SNMPv3 settings naming the agent's user.
  static void SetV3Settings(const tarnsim::SnmpV3User& u) {
    SetTextSetting(kSnmpV3UserValue, u.name);
    SetTextSetting(kSnmpV3AuthPassPhraseValue, u.authPass);
    SetTextSetting(kSnmpV3PrivPassPhraseValue, u.privPass);
  }
  SessionPtr Open(const char* host, const char* community = nullptr) {
    return SessionPtr(mon_CreateSnmpSession(host, community));
  }
  // A printer that answers only SNMPv3, the monitor's settings naming its
  // user and the read community, and a session to it that it has answered
  // (the process now on SNMPv3); null when any of it failed.
  SessionPtr AnsweredV3Printer() {
    InstallSnmpLibrary();
    SetV3Settings(kMonitorUser);
    SetTextSetting(PMC_READ_COMMUNITY_VALUE_NAME, kCommunity);
    StartPrinter(PrinterSnmpdParams::V3Only(kMonitorUser));
    SessionPtr s = Open("127.0.0.1");
    char text[kSnmpTextSize] = {};
    if (!s || !mon_SnmpGet(s.get(), text, nullptr, kDeviceIdOid.c_str()) ||
        mon_SnmpVersionToggle().load() != kSnmpVersion3)
      return nullptr;
    return s;
  }

  NetworkPrinter net_;
};


// A printer that answers neither version: the GET within a job's hold-back
// spends no more tries than fit in it, and the next request, in the
// printer's back-off, one short try per version; a request once the printer
// answers again is answered.
TEST_F(SnmpClientTest, APrinterWithoutAnAgentIsAskedBrieflyUntilItsBackOffEnds) {
  InstallSnmpLibrary();
  SetTextSetting(PMC_READ_COMMUNITY_VALUE_NAME, kCommunity);
  SilentAgent silent;
  ScopedEnv port(kSnmpPortSetting, std::to_string(silent.port()));
  SessionPtr s = Open("127.0.0.1");
  ASSERT_NE(s, nullptr);
  char text[kSnmpTextSize] = {};
  // Two SNMPv1 tries of 3 s, then the SNMPv3 engine probe once in what is left.
  EXPECT_FALSE(mon_SnmpGet(s.get(), text, nullptr, kDeviceIdOid.c_str(), kTcpIpStatusWaitDefault));
  const int first = silent.datagrams();
  EXPECT_EQ(first, (kSnmpRetries + 1) + 1);
  EXPECT_TRUE(s->silent.load());
  EXPECT_FALSE(mon_SnmpGet(s.get(), text, nullptr, kDeviceIdOid.c_str(), kTcpIpStatusWaitDefault));
  EXPECT_EQ(silent.datagrams() - first, 2) << "one short try per version";
  EXPECT_FALSE(mon_SnmpWalk(s.get(), kSnmpJobNameColumn));
  EXPECT_EQ(silent.datagrams() - first, 4) << "the walk, too, one short try per version";
}

TEST_F(SnmpClientTest, NoSessionWithoutTheLibraryOrAHost) {
  EXPECT_EQ(Open("127.0.0.1"), nullptr) << "the library is not in the driver folder yet";
  InstallSnmpLibrary();
  EXPECT_EQ(Open(nullptr), nullptr);
  EXPECT_EQ(Open(""), nullptr);
  EXPECT_NE(Open("127.0.0.1"), nullptr);
}

TEST_F(SnmpClientTest, UnreadableSettingsGiveNoSession) {
  InstallSnmpLibrary();
  SetTextSetting(PMC_READ_COMMUNITY_VALUE_NAME, "tab\there");
  EXPECT_EQ(Open("127.0.0.1"), nullptr) << "a community that is none is never replaced by another";
  SetTextSetting(PMC_READ_COMMUNITY_VALUE_NAME, kCommunity);
  SetNumberSetting(kDriverRegistryKey, kSnmpV3SecurityLevelValue, 1);
  SetTextSetting(kSnmpV3UserValue, "someone");
  SessionPtr s = Open("127.0.0.1");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->community, kCommunity);
  EXPECT_STREQ(s->v3.user, "someone");
  EXPECT_EQ(s->v3.securityLevel, 1u);
  EXPECT_EQ(s->v3.authProtocol, kDefaultSnmpV3AuthProtocol);
  EXPECT_STREQ(s->v3.authPassPhrase, kDefaultSnmpV3AuthPassPhrase);
  EXPECT_STREQ(s->v3.contextName, "");
  SetTextSetting(kSnmpV3PrivPassPhraseValue, std::string(256, 'p'));
  EXPECT_EQ(Open("127.0.0.1"), nullptr) << "an over-long pass phrase is refused, not cut";
}

TEST_F(SnmpClientTest, GetOverSnmpV1CutsALongDeviceIdTo255) {
  InstallSnmpLibrary();
  SetTextSetting(PMC_READ_COMMUNITY_VALUE_NAME, kCommunity);
  PrinterSnmpdParams params = PrinterSnmpdParams::V1Only(kCommunity);
  std::string longId = "MFG:Quillon;CMD:PJL,PCLXL;MDL:Venspar TQ820 d;DES:";
  longId += std::string(300 - longId.size() - 1, 'D') + ";";
  ASSERT_EQ(longId.size(), 300u);
  params.deviceId = longId;
  StartPrinter(params);
  SessionPtr s = Open("127.0.0.1");
  ASSERT_NE(s, nullptr);
  char text[kSnmpTextSize];
  std::memset(text, 'z', sizeof text);
  ASSERT_TRUE(mon_SnmpGet(s.get(), text, nullptr, kDeviceIdOid.c_str()));
  EXPECT_EQ(std::strlen(text), 255u);
  EXPECT_EQ(std::string(text), longId.substr(0, 255));
  EXPECT_EQ(mon_SnmpVersionToggle().load(), kSnmpVersion1);

  LONG value = 0;
  EXPECT_TRUE(mon_SnmpGet(s.get(), nullptr, &value, kSnmpDisplayLangOid));
  EXPECT_EQ(value, 1) << "English";
  EXPECT_FALSE(mon_SnmpGet(s.get(), text, &value, kDeviceIdOid.c_str())) << "exactly one answer buffer";
  EXPECT_FALSE(mon_SnmpGet(s.get(), nullptr, nullptr, kDeviceIdOid.c_str()));
  EXPECT_FALSE(mon_SnmpGet(s.get(), text, nullptr, nullptr));
}

// A printer that answers only SNMPv3 and refuses the monitor's user (one
// it does not know, or the right one with a wrong pass phrase): the GET
// fails, and the session says the printer refused our credentials rather
// than that it did not answer; asked with the right ones, it answers.
TEST_F(SnmpClientTest, AnSnmpV3RefusalIsToldApartFromAPrinterThatDoesNotAnswer) {
  InstallSnmpLibrary();
  StartPrinter(PrinterSnmpdParams::V3Only(kMonitorUser));
  const struct {
    const char* what;
    tarnsim::SnmpV3User user;
    bool refused;
  } cases[] = {
      {"an unknown user", {"nobody", "MD5", "nobody-auth-phrase", "DES", "nobody-priv-phrase"}, true},
      {"a wrong pass phrase", {kMonitorUser.name, "MD5", "wrong-auth-phrase", "DES", kMonitorUser.privPass}, true},
      {"the right ones", kMonitorUser, false},
  };
  for (const auto& c : cases) {
    SetV3Settings(c.user);
    SessionPtr s = Open("127.0.0.1");
    ASSERT_NE(s, nullptr) << c.what;
    char text[kSnmpTextSize] = {};
    EXPECT_EQ(mon_SnmpGet(s.get(), text, nullptr, kDeviceIdOid.c_str()) != FALSE, !c.refused) << c.what;
    EXPECT_EQ(s->refused.load(), c.refused) << c.what;
    EXPECT_FALSE(s->silent.load()) << c.what << ": a refusing printer is no silent one";
  }
}

TEST_F(SnmpClientTest, V3OnlyPrinterAnswersOnTheRetryAndEveryPortThenStartsWithV3) {
  InstallSnmpLibrary();
  SetV3Settings(kMonitorUser);
  StartPrinter(PrinterSnmpdParams::V3Only(kMonitorUser));
  SessionPtr s = Open("127.0.0.1");
  ASSERT_NE(s, nullptr);
  char text[kSnmpTextSize] = {};
  ASSERT_TRUE(mon_SnmpGet(s.get(), text, nullptr, kDeviceIdOid.c_str()));
  EXPECT_EQ(std::string(text), net_.server->printer().DeviceIdText().substr(0, 255));
  EXPECT_EQ(mon_SnmpVersionToggle().load(), kSnmpVersion3);

  // Another port's session starts where the process is: with SNMPv3.
  SessionPtr other = Open("127.0.0.1");
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(mon_SnmpGet(other.get(), text, nullptr, kDeviceIdOid.c_str()));
  EXPECT_EQ(mon_SnmpVersionToggle().load(), kSnmpVersion3);

  // The printer goes quiet: neither version is answered, so the process
  // keeps the version that last answered.
  net_.agent->Stop();
  EXPECT_FALSE(mon_SnmpGet(s.get(), text, nullptr, kDeviceIdOid.c_str()));
  EXPECT_EQ(mon_SnmpVersionToggle().load(), kSnmpVersion3);
}

// Two printers that answer only SNMPv3, one of them switched off (its
// address takes every datagram and answers none): while the monitor asks the
// silent one, the other one's GET is answered, before the silent one's
// request has spent its tries.
TEST_F(SnmpClientTest, ASilentPrinterHoldsUpNoOtherOne) {
  InstallSnmpLibrary();
  SetV3Settings(kMonitorUser);
  StartPrinter(PrinterSnmpdParams::V3Only(kMonitorUser));
  // The process has found SNMPv3 to answer already (its first try of
  // SNMPv1 is another test's).
  mon_SnmpVersionToggle().store(kSnmpVersion3);
  SessionPtr live = Open("127.0.0.1");
  ASSERT_NE(live, nullptr);
  char text[kSnmpTextSize] = {};
  ASSERT_TRUE(mon_SnmpGet(live.get(), text, nullptr, kDeviceIdOid.c_str()));
  // The switched-off printer at another loopback address, same SNMP port.
  SilentAgent silent("127.0.0.2", net_.agent->port());
  SessionPtr dead = Open("127.0.0.2");
  ASSERT_NE(dead, nullptr);
  std::atomic<bool> deadEnded{false};
  std::thread asking([&] {
    char none[kSnmpTextSize] = {};
    // One whole try (3 s) and a short one in the other version: no more.
    EXPECT_FALSE(mon_SnmpGet(dead.get(), none, nullptr, kDeviceIdOid.c_str(), kSnmpTimeoutMs + kSnmpShortestTryMs));
    deadEnded = true;
  });
  // Once the silent printer has been asked, its request waits for an answer.
  EXPECT_TRUE(silent.WaitAsked(1));
  std::memset(text, 0, sizeof text);
  EXPECT_TRUE(mon_SnmpGet(live.get(), text, nullptr, kDeviceIdOid.c_str()));
  EXPECT_EQ(std::string(text), net_.server->printer().DeviceIdText().substr(0, 255));
  EXPECT_FALSE(deadEnded.load()) << "the live printer was answered only after the silent one's tries";
  asking.join();
}

TEST_F(SnmpClientTest, APrinterThatAnsweredV3IsAskedByV1AgainWhenV3Fails) {
  SessionPtr s = AnsweredV3Printer();
  ASSERT_NE(s, nullptr);
  char text[kSnmpTextSize] = {};
  // The printer is set up again to answer SNMPv1 only.
  net_.snmpPort.reset();
  net_.agent.reset();
  net_.server.reset();
  StartPrinter(PrinterSnmpdParams::V1Only(kCommunity));
  ASSERT_TRUE(mon_SnmpGet(s.get(), text, nullptr, kDeviceIdOid.c_str()));
  EXPECT_EQ(mon_SnmpVersionToggle().load(), kSnmpVersion1);
}

// Of two printers that answer only SNMPv3, one switched off: its request
// (both versions tried, neither answered) leaves the process on SNMPv3, so
// the live printer's next request goes out as SNMPv3 at once. Its budget
// holds one whole try and no other version: only a first try in SNMPv3 can
// be answered.
TEST_F(SnmpClientTest, ASwitchedOffPrinterLeavesTheVersionTheOthersAnswered) {
  SessionPtr live = AnsweredV3Printer();
  ASSERT_NE(live, nullptr);
  char text[kSnmpTextSize] = {};
  SilentAgent silent("127.0.0.2", net_.agent->port());
  SessionPtr dead = Open("127.0.0.2");
  ASSERT_NE(dead, nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const int before = silent.datagrams();
    // Room for one whole try and a short one in the other version.
    EXPECT_FALSE(
        mon_SnmpGet(dead.get(), text, nullptr, kDeviceIdOid.c_str(), kSnmpTimeoutMs + 2 * kSnmpShortestTryMs));
    EXPECT_GT(silent.datagrams(), before) << "the switched-off printer was asked";
    EXPECT_EQ(mon_SnmpVersionToggle().load(), kSnmpVersion3) << "nobody answered SNMPv1";
    std::memset(text, 0, sizeof text);
    EXPECT_TRUE(mon_SnmpGet(live.get(), text, nullptr, kDeviceIdOid.c_str(), kSnmpTimeoutMs));
    EXPECT_EQ(std::string(text), net_.server->printer().DeviceIdText().substr(0, 255));
  }
  // A walk of the switched-off printer leaves it the same.
  EXPECT_FALSE(mon_SnmpWalk(dead.get(), kSnmpJobNameColumn));
  EXPECT_EQ(mon_SnmpVersionToggle().load(), kSnmpVersion3);
}

// A failed request leaves the version that last answered: a printer that
// answers SNMPv1 again is asked by SNMPv1 first.
TEST_F(SnmpClientTest, AFailedRequestKeepsTheVersionThatLastAnswered) {
  InstallSnmpLibrary();
  SetTextSetting(PMC_READ_COMMUNITY_VALUE_NAME, kCommunity);
  StartPrinter(PrinterSnmpdParams::V1Only(kCommunity));
  SessionPtr s = Open("127.0.0.1");
  ASSERT_NE(s, nullptr);
  char text[kSnmpTextSize] = {};
  EXPECT_EQ(mon_SnmpVersionToggle().load(), kSnmpVersionNone) << "nothing answered yet";
  net_.agent->Stop();
  EXPECT_FALSE(mon_SnmpGet(s.get(), text, nullptr, kDeviceIdOid.c_str()));
  EXPECT_EQ(mon_SnmpVersionToggle().load(), kSnmpVersionNone) << "a version nobody answered is not kept";
  std::string why;
  ASSERT_TRUE(net_.agent->Start(&why)) << why;
  ASSERT_TRUE(mon_SnmpGet(s.get(), text, nullptr, kDeviceIdOid.c_str()));
  EXPECT_EQ(mon_SnmpVersionToggle().load(), kSnmpVersion1);
  net_.agent->Stop();
  EXPECT_FALSE(mon_SnmpGet(s.get(), text, nullptr, kDeviceIdOid.c_str()));
  EXPECT_EQ(mon_SnmpVersionToggle().load(), kSnmpVersion1);
}

// The monitor writes no log of its own, and the library it loads keeps its
// loggers at mask 0 with no way in from outside (the library's log with every
// level raised is read in snmp_log_secrets_test.cpp); what could still leak
// is the standard error stream of the process, which must hold no secret
// after requests with a wrong community and wrong pass phrases.
TEST_F(SnmpClientTest, NoSecretReachesTheStandardErrorStream) {
  InstallSnmpLibrary();
  const std::string community = "secret-community-lm", auth = "secret-auth-phrase-lm", priv = "secret-priv-phrase-lm";
  SetTextSetting(PMC_READ_COMMUNITY_VALUE_NAME, community);
  SetTextSetting(kSnmpV3UserValue, "secret-user-lm");
  SetTextSetting(kSnmpV3AuthPassPhraseValue, auth);
  SetTextSetting(kSnmpV3PrivPassPhraseValue, priv);
  StartPrinter(PrinterSnmpdParams::V3Only(kMonitorUser));
  std::fflush(stderr);
  const int saved = dup(2);
  FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  dup2(fileno(err), 2);
  {
    SessionPtr s = Open("127.0.0.1");
    char text[kSnmpTextSize] = {};
    if (s) {
      mon_SnmpGet(s.get(), text, nullptr, kDeviceIdOid.c_str());
      mon_SnmpWalk(s.get(), "1.3.6.1.2.1.1");
    }
    EXPECT_NE(s, nullptr);
  }
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  std::rewind(err);
  for (int c; (c = std::fgetc(err)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(err);
  for (const std::string& secret : {community, auth, priv})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in: " << text;
}

TEST_F(SnmpClientTest, IPv6HostGoesOutOverUdp6) {
  InstallSnmpLibrary();
  SetTextSetting(PMC_READ_COMMUNITY_VALUE_NAME, kCommunity);
  StartPrinter(PrinterSnmpdParams::V1Only(kCommunity));
  SessionPtr s = Open("::1");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->addressFamily, WS_AF_INET6);
  EXPECT_STREQ(s->host, "::1");
  char text[kSnmpTextSize] = {};
  ASSERT_TRUE(mon_SnmpGet(s.get(), text, nullptr, kDeviceIdOid.c_str()));
  EXPECT_EQ(std::string(text), net_.server->printer().DeviceIdText().substr(0, 255));
}

TEST_F(SnmpClientTest, HostNamesAreResolvedToTheirNumericForm) {
  InstallSnmpLibrary();
  SessionPtr s = Open("localhost");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(std::string(s->host) == "127.0.0.1" || std::string(s->host) == "::1") << s->host;
  SessionPtr unknown = Open("no-such-host.invalid");
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->addressFamily, WS_AF_INET) << "an unresolved name counts as IPv4";
  EXPECT_STREQ(unknown->host, "no-such-host.invalid");
}

TEST_F(SnmpClientTest, WalkCollectsOneResultPerRowAndPopsThemInOrder) {
  InstallSnmpLibrary();
  SetTextSetting(PMC_READ_COMMUNITY_VALUE_NAME, kCommunity);
  PrinterSnmpdParams params = PrinterSnmpdParams::V1Only(kCommunity);
  params.description = std::filesystem::path(TARN_PRINTERS_DIR) / "tq820.txt";
  StartPrinter(params);
  SessionPtr s = Open("127.0.0.1");
  ASSERT_NE(s, nullptr);
  const char* root = "1.3.6.1.2.1.1";  // the system group
  ASSERT_TRUE(mon_SnmpWalk(s.get(), root));
  int rows = 0;
  std::string previous;
  char oid[kSnmpTextSize], text[kSnmpTextSize];
  for (WalkResult* r = s->walkHead; r; r = r->next) {
    ++rows;
    EXPECT_EQ(std::string(r->oid).rfind(root, 0), 0u) << r->oid;
    EXPECT_NE(std::string(r->oid), previous);
    previous = r->oid;
  }
  ASSERT_GT(rows, 1);
  const std::string firstOid = s->walkHead->oid;
  ASSERT_TRUE(mon_SnmpNextWalkResult(s.get(), text, nullptr, nullptr, oid));
  EXPECT_EQ(std::string(oid), firstOid);
  LONG value = 0;
  EXPECT_FALSE(mon_SnmpNextWalkResult(s.get(), text, &value, nullptr, nullptr)) << "exactly one value buffer";
  EXPECT_FALSE(mon_SnmpNextWalkResult(s.get(), nullptr, nullptr, nullptr, oid));
  mon_SnmpClearWalkResults(s.get());
  EXPECT_EQ(s->walkHead, nullptr);
  EXPECT_FALSE(mon_SnmpNextWalkResult(s.get(), text, nullptr, nullptr, oid));
}

TEST_F(SnmpClientTest, PortAddressComesFromThePortMonitor) {
  ASSERT_TRUE(tarn_AddTcpPort(u"IP_printer", u"printer.example", 9100));
  ASSERT_TRUE(tarn_AddFilePort(u"FILE_A", u"C:\\out.prn"));
  LPSTR address = mon_GetTcpIpPortAddress(u"IP_printer");
  ASSERT_NE(address, nullptr);
  EXPECT_STREQ(address, "printer.example");
  mon_FreeStringA(address);
  EXPECT_EQ(mon_GetTcpIpPortAddress(u"FILE_A"), nullptr) << "no address on other kinds";
  EXPECT_EQ(mon_GetTcpIpPortAddress(u"IP_none"), nullptr);
  EXPECT_EQ(mon_GetTcpIpPortAddress(nullptr), nullptr);
}

// Before Vista the port monitor answers no XcvData: the address is read
// where that port monitor keeps it, the host name when the address is empty.
TEST_F(SnmpClientTest, BeforeVistaThePortAddressComesFromThePortMonitorsKeys) {
  struct Case {
    const char16_t* port;
    const char16_t* address;  // null: no value
    const char16_t* host;
    const char* want;  // null: no answer
  } cases[] = {
      {u"IP_a", u"10.1.2.3", u"printer-a", "10.1.2.3"},
      {u"IP_b", u"", u"printer-b", "printer-b"},
      {u"IP_c", nullptr, u"printer-c", "printer-c"},
      {u"IP_d", u"", nullptr, ""},
      {u"IP_missing", nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    if (!c.address && !c.host) continue;
    const std::u16string key = std::u16string(tarnlm::kTcpIpPortsKey) + c.port;
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &k, nullptr));
    auto set = [&](const char16_t* name, const char16_t* text) {
      if (!text) return;
      const DWORD bytes = static_cast<DWORD>((std::u16string(text).size() + 1) * sizeof(char16_t));
      ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes));
    };
    set(tarnlm::kTcpIpPortAddressValue, c.address);
    set(tarnlm::kTcpIpPortHostNameValue, c.host);
    RegCloseKey(k);
  }
  tarnplat::OsVersionSetting xp;
  xp.major = 5;
  xp.minor = 1;
  tarnplat::SetOsVersion(xp);
  mon_ReadOsVersion();
  for (const Case& c : cases) {
    LPSTR address = mon_GetTcpIpPortAddress(c.port);
    if (!c.want) {
      EXPECT_EQ(address, nullptr);
    } else {
      ASSERT_NE(address, nullptr);
      EXPECT_STREQ(address, c.want);
    }
    mon_FreeStringA(address);
  }
  tarnplat::ResetLocaleAndOsSettings();
  mon_ReadOsVersion();
}

TEST_F(SnmpClientTest, PortSettingsAndTheirDefaults) {
  struct Case {
    const char* text;
    USHORT want;
  } cases[] = {{nullptr, kDefaultSnmpPort}, {"1161", 1161}, {"0", kDefaultSnmpPort},
               {"70000", kDefaultSnmpPort}, {"12ab", kDefaultSnmpPort}, {"", kDefaultSnmpPort}};
  for (const Case& c : cases) {
    std::unique_ptr<ScopedEnv> env;
    if (c.text) {
      env = std::make_unique<ScopedEnv>(kSnmpPortSetting, c.text);
    } else {
      unsetenv(kSnmpPortSetting);
    }
    EXPECT_EQ(mon_SnmpPort(), c.want) << (c.text ? c.text : "(unset)");
  }
  unsetenv(kRawTcpPortSetting);
  EXPECT_EQ(mon_RawTcpPort(), kDefaultRawTcpPort);
}

}  // namespace
}  // namespace tarnlm::testing
