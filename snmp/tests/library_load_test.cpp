// A program that loads libtarnsnmp.so through the module loader, binds the
// two factories by their plain names and walks snmpd with what they hand out.
#include <gtest/gtest.h>

#include "snmpd_fixture.h"
#include "snmp_test_util.h"

#include <tarnplat/winbase.h>
#include <tarnsnmp/pmc_get_data.h>

#include <cstdlib>

namespace {

using CreateGetData = IPmcGetData* (*)(LONG*);
using CreatePduList = IPmcPtrList<IPmsPdu>* (*)(LONG*);

TEST(LoadedLibrary, BindsBothNamesAndWalks) {
  setenv("TARN_MODULE_PATH", TARN_MODULE_DIR, 1);
  HMODULE lib = LoadLibraryW(u"tarnsnmp.dll");
  ASSERT_NE(lib, nullptr);
  auto create_get_data = reinterpret_cast<CreateGetData>(GetProcAddress(lib, "pmc_create_get_data"));
  auto create_pdu_list = reinterpret_cast<CreatePduList>(GetProcAddress(lib, "pms_create_pdu_list"));
  ASSERT_NE(create_get_data, nullptr);
  ASSERT_NE(create_pdu_list, nullptr);

  snmptest::Snmpd agent("tarn-engine-load", 100);
  std::string why;
  ASSERT_TRUE(agent.start(&why)) << why;
  LONG e = -1;
  IPmcGetData* g = create_get_data(&e);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(e, 0);
  IPmcPtrList<IPmsPdu>* rows = create_pdu_list(&e);
  ASSERT_NE(rows, nullptr);
  g->set_community(snmptest::kReadCommunity);
  ASSERT_EQ(g->init("127.0.0.1", IPmcNetworkAddress::PROTOCOL_UDP, agent.port(), 1, nullptr, 0, 0, 0, nullptr, nullptr,
                    nullptr, 1000, 1, 0),
            0);
  ASSERT_EQ(g->add_oid_string(snmptest::kTableColumn, false), 0);
  EXPECT_EQ(g->get_data(rows, snmptest::kTableColumn), 0);
  EXPECT_EQ(rows->count(), 100u);
  rows->destroy();
  g->destroy();

  // SNMPv3 through the loaded library's engine.
  const snmptest::V3User& u = snmptest::kUserShaAes;
  IPmcGetData* v3 = create_get_data(&e);
  ASSERT_EQ(v3->init("::1", IPmcNetworkAddress::PROTOCOL_UDP6, agent.port(), 2, u.name, u.level, u.auth, u.priv,
                     u.auth_pass, u.priv_pass, "", 1000, 1, 0),
            0);
  v3->add_oid_string(snmptest::kSysDescrOid, false);
  char text[256] = {};
  EXPECT_EQ(v3->get_data(text), 0);
  EXPECT_STREQ(text, snmptest::kSysDescr);
  v3->destroy();
  // The library stays loaded, as in the monitor while its port is open: the
  // platform copy inside it keeps its loader tables for the process's life,
  // so unloading it here would leave them behind.
}

}  // namespace
