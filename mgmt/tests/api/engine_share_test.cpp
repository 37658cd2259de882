// libtarnsnmp.so and libtarnmgmt.so each carry the SNMP library, but the
// SNMPv3 engine they drive is the process's one: both wait for the one
// engine mutex of the process, and requests of both from two threads at once
// all succeed, the agent refusing none of them for a wrong digest or a
// message it could not decrypt.
#include <gtest/gtest.h>

#include "pms_v3_engine.h"
#include "snmpd_fixture.h"

#include <tarnmgmt/qrt_api.h>
#include <tarnplat/winbase.h>
#include <tarnsnmp/pmc_get_data.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using CreateGetData = IPmcGetData* (*)(LONG*);
using Init = int32_t (*)(void**);
using UnInit = void (*)(void*);
using FindEx = int32_t (*)(void*, const char*, int32_t, int32_t, QRTUsmParams, int32_t, int32_t, int32_t*);

// Both libraries loaded, an agent with SNMPv3 users, and one SNMPv3 request
// through each library.
class EngineShare : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TARN_MODULE_PATH", TARN_MODULE_DIR, 1);
    HMODULE snmp = LoadLibraryW(u"tarnsnmp.dll");
    HMODULE mgmt = LoadLibraryW(u"tarnmgmt.dll");
    ASSERT_NE(snmp, nullptr);
    ASSERT_NE(mgmt, nullptr);
    create_get_data_ = reinterpret_cast<CreateGetData>(GetProcAddress(snmp, "pmc_create_get_data"));
    init_ = reinterpret_cast<Init>(GetProcAddress(mgmt, "QRTInit"));
    uninit_ = reinterpret_cast<UnInit>(GetProcAddress(mgmt, "QRTUnInit"));
    find_ = reinterpret_cast<FindEx>(GetProcAddress(mgmt, "QRTFindDeviceSNMPEx"));
    ASSERT_TRUE(create_get_data_ && init_ && uninit_ && find_);
    std::string why;
    ASSERT_TRUE(agent_.start(&why)) << why;
    setenv("TARN_SNMP_PORT", std::to_string(agent_.port()).c_str(), 1);
  }
  void TearDown() override { unsetenv("TARN_SNMP_PORT"); }

  // A GET of sysDescr through libtarnsnmp.so.
  bool snmp_request() {
    IPmcGetData* g = create_get_data_(nullptr);
    g->init("127.0.0.1", IPmcNetworkAddress::PROTOCOL_UDP, agent_.port(), 2, user_.name, user_.level, user_.auth,
            user_.priv, user_.auth_pass, user_.priv_pass, "", 10000, 1, 0);  // ends at the answer
    g->add_oid_string(snmptest::kSysDescrOid, false);
    char text[256] = {};
    const bool ok = g->get_data(text) == 0 && std::strcmp(text, snmptest::kSysDescr) == 0;
    g->destroy();
    return ok;
  }
  // What the agent refused for a wrong digest and for a message it could not
  // decrypt (usmStatsWrongDigests, usmStatsDecryptionErrors): what two
  // libraries driving one engine with mixed-up keys or salts would raise.
  // Read over SNMPv1; false when the agent did not answer.
  bool agent_refusals(LONG* refused) {
    *refused = 0;
    for (const char* counter : {kUsmStatsWrongDigests, kUsmStatsDecryptionErrors}) {
      IPmcGetData* g = create_get_data_(nullptr);
      g->set_community(snmptest::kReadCommunity);
      g->init("127.0.0.1", IPmcNetworkAddress::PROTOCOL_UDP, agent_.port(), 0, "", 0, 0, 0, "", "", "", 10000, 3,
              0);
      g->add_oid_string(counter, true);
      char text[256] = {};
      const bool ok = g->get_data(text) == 0 && text[0] >= '0' && text[0] <= '9';
      g->destroy();
      if (!ok) return false;
      *refused += std::strtol(text, nullptr, 10);
    }
    return true;
  }
  // Discoveries through libtarnmgmt.so; the test agent is of no supported
  // model, so an answered one keeps no device. A discovery listens for its
  // window whatever comes; one that heard nothing while the agent refused
  // nothing met a machine too busy to answer within it, and is made again.
  int mgmt_requests(int rounds) {
    void* s = nullptr;
    init_(&s);
    QRTUsmParams p{};
    std::strcpy(p.user, user_.name);
    p.security_level = user_.level;
    p.auth_protocol = user_.auth;
    p.priv_protocol = user_.priv;
    std::strcpy(p.auth_pass_phrase, user_.auth_pass);
    std::strcpy(p.priv_pass_phrase, user_.priv_pass);
    int ok = 0;
    for (int i = 0; i < rounds; ++i) {
      for (int attempt = 0; attempt < kDiscoveryAttempts; ++attempt) {
        int32_t found = -1;
        if (find_(s, "127.0.0.1", QRT_TRANSPORT_UDP, 2, p, 2000, 0, &found) == 0 && found == 0) {
          ++ok;
          break;
        }
        LONG refused = 0;
        if (!agent_refusals(&refused) || refused != 0) break;
        ++unheard_;
      }
    }
    uninit_(s);
    return ok;
  }

  static constexpr const char* kUsmStatsWrongDigests = "1.3.6.1.6.3.15.1.1.5";
  static constexpr const char* kUsmStatsDecryptionErrors = "1.3.6.1.6.3.15.1.1.6";
  // Unanswered discoveries made again before a round counts as failed.
  static constexpr int kDiscoveryAttempts = 10;
  std::atomic<int> unheard_{0};

  snmptest::Snmpd agent_{"tarn-engine-share", 10};
  const snmptest::V3User& user_ = snmptest::kUserShaAes;
  CreateGetData create_get_data_ = nullptr;
  Init init_ = nullptr;
  UnInit uninit_ = nullptr;
  FindEx find_ = nullptr;
};

TEST_F(EngineShare, BothLibrariesAtOnce) {
  constexpr int kRounds = 15;
  int snmp_ok = 0, mgmt_ok = 0;
  std::thread a([&] {
    for (int i = 0; i < kRounds; ++i) snmp_ok += snmp_request() ? 1 : 0;
  });
  std::thread b([&] { mgmt_ok = mgmt_requests(kRounds); });
  a.join();
  b.join();
  EXPECT_EQ(snmp_ok, kRounds);
  EXPECT_EQ(mgmt_ok, kRounds) << unheard_.load() << " discoveries heard nothing and were made again";
  LONG refused = -1;
  ASSERT_TRUE(agent_refusals(&refused));
  EXPECT_EQ(refused, 0) << "the agent refused requests for a wrong digest or an undecryptable message";
}

TEST_F(EngineShare, BothLibrariesWaitForTheProcesssEngineMutex) {
  // This test holds the process's engine mutex, by its name. (It may exist
  // already: asking for it is then what makes it ours.)
  char name[64];
  std::snprintf(name, sizeof name, pms_v3::kEngineMutexFormat, static_cast<unsigned long>(GetCurrentProcessId()));
  HANDLE held = CreateMutexA(nullptr, FALSE, name);
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(WaitForSingleObject(held, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  std::thread probe([&] {
    HANDLE other = CreateMutexA(nullptr, FALSE, name);
    EXPECT_EQ(WaitForSingleObject(other, 100), static_cast<DWORD>(WAIT_TIMEOUT)) << "held by the test";
    CloseHandle(other);
  });
  probe.join();
  std::atomic<int> done{0};
  std::thread a([&] {
    snmp_request();
    ++done;
  });
  std::thread b([&] {
    mgmt_requests(1);
    ++done;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(done.load(), 0) << "neither library's SNMPv3 request runs while the process's engine mutex is held";
  ReleaseMutex(held);
  a.join();
  b.join();
  EXPECT_EQ(done.load(), 2);
  CloseHandle(held);
}

}  // namespace
