// Local tables and the source-address search over tables a test sets. The
// same cases run in a program whose tables come from IP Helper and in one
// whose IP Helper cannot be bound, so that the MIB-II agent serves them.
#include <gtest/gtest.h>

#include <tarnplat/iphlpapi.h>
#include <tarnsnmp/pmc_local_tables.h>
#include <tarnsnmp/pmc_walk.h>

#ifdef TARN_NET_MIB2_SOURCE
#include <tarnplat/testing/temp_root.h>

#include "driver_setting.h"
#endif

#include <cstring>
#include <vector>

#include "fake_tables.h"
#include "net_test_util.h"

namespace {

using namespace nettest;

// Packs four octets in host byte order: ip(10, 0, 0, 5) is 0x0A000005. The casts come before the
// shifts because shifting 192 left by 24 would overflow a signed int.
constexpr DWORD ip(int a, int b, int c, int d) {
  return (DWORD(a) << 24) | (DWORD(b) << 16) | (DWORD(c) << 8) | DWORD(d);
}

// One complete set of fake rows. Routes are written as destination, mask, next hop, type,
// interface index.
struct Tables {
  std::vector<TarnFakeRoute> routes;
  std::vector<TarnFakeInterface> ifs;
  std::vector<TarnFakeAddress> addrs;
};

// Sets the tables in every test module of this program that serves them.
// The modules stay loaded for the program's life, so that the tables do.
void set_tables(const Tables& t) {
  static HMODULE modules[] = {LoadLibraryA("iphlpapi.dll"), LoadLibraryA("inetmib1.dll")};
  for (HMODULE m : modules) {
    // A module that did not load, or that does not export the setter, is passed over, so the same
    // code runs whichever module serves the tables.
    if (!m) continue;
    if (auto set = reinterpret_cast<LPFN_TARNFAKE_SETTABLES>(GetProcAddress(m, "TarnFake_SetTables")))
      set(t.routes.data(), static_cast<ULONG>(t.routes.size()), t.ifs.data(), static_cast<ULONG>(t.ifs.size()),
          t.addrs.data(), static_cast<ULONG>(t.addrs.size()));
  }
}

// Interfaces 1 and 2 with an address each, 3 without; routes in
// destination order (the agent serves them so).
Tables two_networks(std::vector<TarnFakeRoute> routes) {
  Tables t;
  t.routes = std::move(routes);
  t.ifs = {{1, IF_TYPE_ETHERNET_CSMACD, "eth0"}, {2, IF_TYPE_ETHERNET_CSMACD, "eth1"}, {3, IF_TYPE_TUNNEL, "tun0"}};
  t.addrs = {{1, ip(10, 0, 0, 5), ip(255, 0, 0, 0), 1}, {2, ip(192, 168, 1, 5), ip(255, 255, 255, 0), 1}};
  return t;
}

// Runs one search and returns the found host as text, passing the status back through result. The
// source must carry the destination's protocol and port.
std::string source_of(const char* destination, EProtocol protocol, LONG* result) {
  // A non-null marker, so that a failed search is seen to set the output to null rather than leave
  // it alone.
  IPmcNetworkAddress* out = reinterpret_cast<IPmcNetworkAddress*>(1);
  Address dest = address(destination, protocol, 161);
  *result = pmc_find_source_address(dest.get(), &out);
  // Takes over the found address so that it is released on return, after host_of has built the
  // text.
  Address held(out);
  if (*result == PMC_OK) {
    EXPECT_EQ(out->get_protocol(), protocol);
    EXPECT_EQ(out->get_port(), 161);
  } else {
    EXPECT_EQ(out, nullptr);
  }
  return host_of(out);
}

TEST(LocalTables, SourceIsTheOneThatBinds) {
  set_tables(two_networks({}));
  CPmcLocalTables* t = pmc_get_local_tables();
  ASSERT_NE(t, nullptr);
  // A value no call here is expected to return, so the later check proves that the status was
  // written.
  LONG e = -99;
  // Counts interface 3 too, although it has no address.
  EXPECT_EQ(t->get_interface_count(&e), 3u);
  EXPECT_EQ(e, PMC_OK);
#ifdef TARN_NET_MIB2_SOURCE
  EXPECT_STREQ(t->source_name(), "inetmib1.dll");  // this iphlpapi lacks GetIpAddrTable
#else
  EXPECT_STREQ(t->source_name(), "iphlpapi.dll");
#endif
}

TEST(LocalTables, RowsInHostByteOrder) {
  set_tables(two_networks({{0, 0, ip(10, 0, 0, 1), MIB_IPROUTE_TYPE_INDIRECT, 1},
                           {ip(192, 168, 1, 0), ip(255, 255, 255, 0), 0, MIB_IPROUTE_TYPE_DIRECT, 2}}));
  CPmcLocalTables* t = pmc_get_local_tables();
  LONG e = -99;
  // The caller owns each table it gets, and the Destroy deleter releases it together with its
  // rows.
  std::unique_ptr<PmcRouteTable, Destroy> routes(t->get_route_table(&e));
  ASSERT_EQ(e, PMC_OK);
  ASSERT_EQ(routes->count(), 2u);
  // Comparing with ip() checks the byte order: a row left in network order would not match on a
  // little-endian machine.
  EXPECT_EQ(routes->front()->next_hop, ip(10, 0, 0, 1));
  EXPECT_EQ(routes->at(1)->destination, ip(192, 168, 1, 0));
  EXPECT_EQ(routes->at(1)->mask, ip(255, 255, 255, 0));
  EXPECT_EQ(routes->at(1)->type, static_cast<DWORD>(MIB_IPROUTE_TYPE_DIRECT));
  EXPECT_EQ(routes->at(1)->if_index, 2u);
  // An index equal to the count gives null rather than a row.
  EXPECT_EQ(routes->at(2), nullptr);

  std::unique_ptr<PmcInterfaceTable, Destroy> ifs(t->get_interface_table(&e));
  ASSERT_EQ(e, PMC_OK);
  ASSERT_EQ(ifs->count(), 3u);
  EXPECT_STREQ(ifs->at(1)->description, "eth1");
  EXPECT_EQ(ifs->at(2)->if_type, static_cast<DWORD>(IF_TYPE_TUNNEL));

  std::unique_ptr<PmcAddressTable, Destroy> addrs(t->get_address_table(&e));
  ASSERT_EQ(e, PMC_OK);
  ASSERT_EQ(addrs->count(), 2u);
  EXPECT_EQ(addrs->front()->address, ip(10, 0, 0, 5));
  EXPECT_EQ(addrs->front()->mask, ip(255, 0, 0, 0));
  EXPECT_EQ(addrs->front()->broadcast, 1u);
  EXPECT_EQ(addrs->at(1)->if_index, 2u);
}

#ifdef TARN_NET_MIB2_SOURCE
// The MIB-II agent's walk is bounded like every walk: a route table that
// never ends stops at the row limit with an error, and no table is handed out.
TEST(LocalTables, AnAgentWhoseTableNeverEndsStopsAtTheRowLimit) {
  tarn::testing::TempRoot root;
  // The limit must be in place before the walk starts; the endless table then exceeds 300 rows and
  // the walk gives up.
  snmptest::set_driver_number(PMC_WALK_ROW_LIMIT_VALUE_NAME, 300);
  set_tables(two_networks({}));
  HMODULE mib2 = LoadLibraryA("inetmib1.dll");
  ASSERT_NE(mib2, nullptr);
  auto endless = reinterpret_cast<LPFN_TARNFAKE_SETENDLESSROUTES>(GetProcAddress(mib2, "TarnFake_SetEndlessRoutes"));
  ASSERT_NE(endless, nullptr);
  endless(TRUE);
  CPmcLocalTables* t = pmc_get_local_tables();
  LONG e = -99;
  std::unique_ptr<PmcRouteTable, Destroy> routes(t->get_route_table(&e));
  // Switched off before the checks, so that a failing one cannot leave the endless table on for
  // the cases that follow.
  endless(FALSE);
  EXPECT_EQ(e, PMC_E_WALK_TOO_MANY_ROWS);
  EXPECT_EQ(routes, nullptr);
  // The other tables are read as ever.
  std::unique_ptr<PmcInterfaceTable, Destroy> ifs(t->get_interface_table(&e));
  EXPECT_EQ(e, PMC_OK);
  // Drops only the reference taken above; set_tables holds its own, so the module stays loaded.
  FreeLibrary(mib2);
}
#endif

TEST(LocalTables, TableOperations) {
  LONG e = -99;
  std::unique_ptr<PmcRouteTable, Destroy> t(pmc_create_local_table<PmcRouteEntry>(&e));
  ASSERT_EQ(e, PMC_OK);
  EXPECT_TRUE(t->is_empty());
  EXPECT_EQ(t->front(), nullptr);
  // A null row is ignored, not stored, so the count stays 0.
  t->push_back(nullptr);
  EXPECT_EQ(t->count(), 0u);
  t->push_back(new PmcRouteEntry{1, 2, 3, 4, 5});
  t->push_back(new PmcRouteEntry{6, 7, 8, 9, 10});
  EXPECT_EQ(t->count(), 2u);
  EXPECT_EQ(t->front()->destination, 1u);
  // Removes and releases the last row, leaving the one with destination 1.
  t->pop_back();
  EXPECT_EQ(t->count(), 1u);
  t->clear();
  EXPECT_TRUE(t->is_empty());
  t->pop_back();  // nothing to release
  std::unique_ptr<PmcInterfaceTable, Destroy> ifs(pmc_create_local_table<PmcInterfaceEntry>(&e));
  // Allocated with new[] because the entry owns its description and releases it; a string literal
  // must not be put here.
  char* descr = new char[4]{'l', 'o', 0, 0};
  ifs->push_back(new PmcInterfaceEntry{descr, 1, IF_TYPE_SOFTWARE_LOOPBACK});  // released with its description
}

TEST(LocalTables, SourceAddressSearch) {
  const std::vector<TarnFakeRoute> default_and_subnet = {
      {0, 0, ip(10, 0, 0, 1), MIB_IPROUTE_TYPE_INDIRECT, 1},
      {ip(192, 168, 1, 0), ip(255, 255, 255, 0), 0, MIB_IPROUTE_TYPE_DIRECT, 2}};
  const std::vector<TarnFakeRoute> host_route_without_address = {
      {0, 0, ip(10, 0, 0, 1), MIB_IPROUTE_TYPE_INDIRECT, 1},
      {ip(192, 168, 1, 0), ip(255, 255, 255, 0), 0, MIB_IPROUTE_TYPE_DIRECT, 2},
      {ip(192, 168, 1, 20), ip(255, 255, 255, 255), 0, MIB_IPROUTE_TYPE_DIRECT, 3}};
  const std::vector<TarnFakeRoute> nested_prefixes = {
      {ip(192, 168, 0, 0), ip(255, 255, 0, 0), 0, MIB_IPROUTE_TYPE_DIRECT, 1},
      {ip(192, 168, 1, 0), ip(255, 255, 255, 0), 0, MIB_IPROUTE_TYPE_DIRECT, 2}};
  const std::vector<TarnFakeRoute> subnet_only = {
      {ip(192, 168, 1, 0), ip(255, 255, 255, 0), 0, MIB_IPROUTE_TYPE_DIRECT, 2}};
  // One search: the routes to install, the destination, and the expected status and source. The
  // source is empty wherever a failure is expected.
  struct Case {
    const char* name;
    const std::vector<TarnFakeRoute>* routes;
    const char* destination;
    EProtocol protocol;
    LONG result;
    const char* source;
  } cases[] = {
      {"subnet route", &default_and_subnet, "192.168.1.20", kUdp, PMC_OK, "192.168.1.5"},
      {"default route", &default_and_subnet, "10.1.1.1", kUdp, PMC_OK, "10.0.0.5"},
      {"host route wins, no address", &host_route_without_address, "192.168.1.20", kUdp, PMC_E_INVALIDARG, ""},
      {"host route elsewhere", &host_route_without_address, "192.168.1.21", kUdp, PMC_OK, "192.168.1.5"},
      {"longer prefix", &nested_prefixes, "192.168.1.9", kUdp, PMC_OK, "192.168.1.5"},
      {"shorter prefix", &nested_prefixes, "192.168.7.9", kUdp, PMC_OK, "10.0.0.5"},
      {"no route", &subnet_only, "172.16.0.1", kUdp, PMC_E_FAIL, ""},
      {"IPX", &default_and_subnet, "00000000:0a0b0c0d0e0f", kIpx, PMC_E_NOTSUPPORTED, ""},
      {"not an address", &default_and_subnet, "x.y", kUdp, PMC_E_INVALIDARG, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The tables are replaced before each search. The routes are passed by value, so the shared
    // lists stay intact for later cases.
    set_tables(two_networks(*c.routes));
    LONG e = -99;
    EXPECT_EQ(source_of(c.destination, c.protocol, &e), c.source);
    EXPECT_EQ(e, c.result);
  }
  IPmcNetworkAddress* out = nullptr;
  // Both a missing destination and a missing output are refused with a status.
  EXPECT_EQ(pmc_find_source_address(nullptr, &out), PMC_E_INVALIDARG);
  EXPECT_EQ(pmc_find_source_address(address("10.1.1.1", kUdp).get(), nullptr), PMC_E_INVALIDARG);
  // The resolver hands UDP/IPv4 destinations to the tables.
  set_tables(two_networks(default_and_subnet));
  IPmcNameResolver* r = nullptr;
  ASSERT_EQ(pmc_get_name_resolver(&r), PMC_OK);
  ASSERT_EQ(r->get_source_address(address("192.168.1.77", kUdp, 9).get(), &out), PMC_OK);
  Address held(out);
  EXPECT_EQ(host_of(out), "192.168.1.5");
}

// The IPv4 check asks the adapter list, where a loopback adapter does not count.
TEST(LocalTables, Ipv4IsUsableOnlyWithAnAdapterBeyondLoopback) {
  IPmcNameResolver* r = nullptr;
  ASSERT_EQ(pmc_get_name_resolver(&r), PMC_OK);
  // This set has both an interface and an IPv4 address, so a check that merely looked for either
  // would wrongly report IPv4 as usable.
  Tables loopback_only;
  loopback_only.ifs = {{1, IF_TYPE_SOFTWARE_LOOPBACK, "lo"}};
  loopback_only.addrs = {{1, ip(127, 0, 0, 1), ip(255, 0, 0, 0), 0}};
  Tables with_ethernet = two_networks({});
  struct Case {
    const char* name;
    const Tables* tables;
    bool usable;
  } cases[] = {{"loopback only", &loopback_only, false}, {"ethernet", &with_ethernet, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_tables(*c.tables);
    // Starts as the opposite of the expected answer, so a call that succeeds without writing it
    // fails the case.
    bool usable = !c.usable;
    EXPECT_EQ(r->check_protocol(kUdp, &usable), PMC_OK);
    EXPECT_EQ(usable, c.usable);
  }
}

}  // namespace
