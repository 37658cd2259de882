// libtarnsnmp.so and libtarnmgmt.so each carry the SNMP library, but the
// SNMPv3 engine they drive is the process's one: both wait for the one
// engine mutex of the process, and requests of both from two threads at once
// all succeed.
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

TEST(EngineShare, BothLibrariesAtOnce) {
  setenv("TARN_MODULE_PATH", TARN_MODULE_DIR, 1);
  HMODULE snmp = LoadLibraryW(u"tarnsnmp.dll");
  HMODULE mgmt = LoadLibraryW(u"tarnmgmt.dll");
  ASSERT_NE(snmp, nullptr);
  ASSERT_NE(mgmt, nullptr);
  auto create_get_data = reinterpret_cast<CreateGetData>(GetProcAddress(snmp, "pmc_create_get_data"));
  auto init = reinterpret_cast<Init>(GetProcAddress(mgmt, "QRTInit"));
  auto uninit = reinterpret_cast<UnInit>(GetProcAddress(mgmt, "QRTUnInit"));
  auto find = reinterpret_cast<FindEx>(GetProcAddress(mgmt, "QRTFindDeviceSNMPEx"));
  ASSERT_TRUE(create_get_data && init && uninit && find);

  snmptest::Snmpd agent("tarn-engine-share", 10);
  std::string why;
  ASSERT_TRUE(agent.start(&why)) << why;
  setenv("TARN_SNMP_PORT", std::to_string(agent.port()).c_str(), 1);
  const snmptest::V3User& u = snmptest::kUserShaAes;
  constexpr int kRounds = 15;
  int snmp_ok = 0, mgmt_ok = 0;
  std::thread a([&] {
    for (int i = 0; i < kRounds; ++i) {
      IPmcGetData* g = create_get_data(nullptr);
      g->init("127.0.0.1", IPmcNetworkAddress::PROTOCOL_UDP, agent.port(), 2, u.name, u.level, u.auth, u.priv,
              u.auth_pass, u.priv_pass, "", 1000, 1, 0);
      g->add_oid_string(snmptest::kSysDescrOid, false);
      char text[256] = {};
      if (g->get_data(text) == 0 && std::strcmp(text, snmptest::kSysDescr) == 0) ++snmp_ok;
      g->destroy();
    }
  });
  std::thread b([&] {
    void* s = nullptr;
    init(&s);
    QRTUsmParams p{};
    std::strcpy(p.user, u.name);
    p.security_level = u.level;
    p.auth_protocol = u.auth;
    p.priv_protocol = u.priv;
    std::strcpy(p.auth_pass_phrase, u.auth_pass);
    std::strcpy(p.priv_pass_phrase, u.priv_pass);
    for (int i = 0; i < kRounds; ++i) {
      int32_t found = -1;
      // The test agent is of no supported model: an answered discovery keeps none.
      if (find(s, "127.0.0.1", QRT_TRANSPORT_UDP, 2, p, 300, 0, &found) == 0 && found == 0) ++mgmt_ok;
    }
    uninit(s);
  });
  a.join();
  b.join();
  unsetenv("TARN_SNMP_PORT");
  EXPECT_EQ(snmp_ok, kRounds);
  EXPECT_EQ(mgmt_ok, kRounds);
}

TEST(EngineShare, BothLibrariesWaitForTheProcesssEngineMutex) {
  setenv("TARN_MODULE_PATH", TARN_MODULE_DIR, 1);
  HMODULE snmp = LoadLibraryW(u"tarnsnmp.dll");
  HMODULE mgmt = LoadLibraryW(u"tarnmgmt.dll");
  ASSERT_NE(snmp, nullptr);
  ASSERT_NE(mgmt, nullptr);
  auto create_get_data = reinterpret_cast<CreateGetData>(GetProcAddress(snmp, "pmc_create_get_data"));
  auto init = reinterpret_cast<Init>(GetProcAddress(mgmt, "QRTInit"));
  auto uninit = reinterpret_cast<UnInit>(GetProcAddress(mgmt, "QRTUnInit"));
  auto find = reinterpret_cast<FindEx>(GetProcAddress(mgmt, "QRTFindDeviceSNMPEx"));
  ASSERT_TRUE(create_get_data && init && uninit && find);
  snmptest::Snmpd agent("tarn-engine-wait", 10);
  std::string why;
  ASSERT_TRUE(agent.start(&why)) << why;
  setenv("TARN_SNMP_PORT", std::to_string(agent.port()).c_str(), 1);
  const snmptest::V3User& u = snmptest::kUserShaAes;

  // This test holds the process's engine mutex, by its name.
  char name[64];
  std::snprintf(name, sizeof name, pms_v3::kEngineMutexFormat, static_cast<unsigned long>(GetCurrentProcessId()));
  // (It may exist already: asking for it is then what makes it ours.)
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
    IPmcGetData* g = create_get_data(nullptr);
    g->init("127.0.0.1", IPmcNetworkAddress::PROTOCOL_UDP, agent.port(), 2, u.name, u.level, u.auth, u.priv,
            u.auth_pass, u.priv_pass, "", 1000, 1, 0);
    g->add_oid_string(snmptest::kSysDescrOid, false);
    char text[256] = {};
    g->get_data(text);
    g->destroy();
    ++done;
  });
  std::thread b([&] {
    void* s = nullptr;
    init(&s);
    QRTUsmParams p{};
    std::strcpy(p.user, u.name);
    p.security_level = u.level;
    p.auth_protocol = u.auth;
    p.priv_protocol = u.priv;
    std::strcpy(p.auth_pass_phrase, u.auth_pass);
    std::strcpy(p.priv_pass_phrase, u.priv_pass);
    int32_t found = -1;
    find(s, "127.0.0.1", QRT_TRANSPORT_UDP, 2, p, 300, 0, &found);
    uninit(s);
    ++done;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(done.load(), 0) << "neither library's SNMPv3 request runs while the process's engine mutex is held";
  ReleaseMutex(held);
  a.join();
  b.join();
  EXPECT_EQ(done.load(), 2);
  CloseHandle(held);
  unsetenv("TARN_SNMP_PORT");
}

}  // namespace
