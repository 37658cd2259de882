// libtarnsnmp.so and libtarnmgmt.so each carry the SNMP library, but the
// SNMPv3 engine they drive is the process's one: SNMPv3 requests of both,
// from two threads at once, all succeed.
#include <gtest/gtest.h>

#include "snmpd_fixture.h"

#include <tarnmgmt/qrt_api.h>
#include <tarnplat/winbase.h>
#include <tarnsnmp/pmc_get_data.h>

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

}  // namespace
