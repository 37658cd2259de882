// Addresses and the name resolver. The same cases run in a program whose
// socket library has getaddrinfo (the getaddrinfo kind) and in one whose
// library lacks it (the host-entry kind); the expectations name the kind.
#include <gtest/gtest.h>

#include <tarnsnmp/pms_value.h>

#include "net_test_util.h"

namespace {

using namespace nettest;

bool getaddrinfo_kind() { return NPmcSocketAPI::has_getaddrinfo(); }

// A failed lookup is recorded with EXPECT, because ASSERT cannot be used in a function that
// returns a value. The caller then gets null, and since the tests dereference the result at once,
// a failure here ends in a crash rather than a clean report.
IPmcNameResolver* resolver() {
  IPmcNameResolver* r = nullptr;
  EXPECT_EQ(pmc_get_name_resolver(&r), PMC_OK);
  return r;
}

// Consumes its argument: the text is copied out before destroy(), so the caller must not touch the
// string afterwards. A null string and a null c_str() both come back as empty text.
std::string text_of(IPmcString* s) {
  std::string out = s && s->c_str() ? s->c_str() : "";
  if (s) s->destroy();
  return out;
}

// Compares the open count before and after the test body. Address objects local to a test are
// already destroyed when TearDown runs, so whatever they held must have been given back by then.
class AddressTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(counters_.ok()); }
  void TearDown() override { EXPECT_EQ(counters_.open(), open_at_start_); }
  WinsockCounters counters_;
  // Must stay below counters_: members are initialised in declaration order, and this one reads
  // the counter.
  LONG open_at_start_ = counters_.open();
};

TEST_F(AddressTest, KindFollowsTheSocketLibrary) {
#ifdef TARN_NET_HOSTENT_KIND
  EXPECT_FALSE(getaddrinfo_kind());
#else
  EXPECT_TRUE(getaddrinfo_kind());
#endif
}

// An address without a protocol takes the one the text implies, while one that already has a
// protocol refuses a text of another family. The refusal must leave the old host in place.
TEST_F(AddressTest, SetHostTakesOrChecksTheProtocol) {
  Address empty(pmc_create_network_address(nullptr));
  EXPECT_EQ(empty->set_host("10.0.0.1"), PMC_OK);
  EXPECT_EQ(empty->get_protocol(), kUdp);
  EXPECT_EQ(empty->get_port(), 0);

  Address v6 = address("::1", kUdp6, 161);
  EXPECT_EQ(v6->set_host("10.0.0.1"), PMC_E_INVALIDARG);
  EXPECT_EQ(host_of(v6.get()), "::1");  // unchanged
  EXPECT_EQ(empty->set_host(nullptr), PMC_E_INVALIDARG);
}

TEST_F(AddressTest, HostTexts) {
  const bool gai = getaddrinfo_kind();
  struct Case {
    const char* text;
    // The same code is expected from the resolver's is_valid_address, so both paths have to judge
    // a text alike.
    LONG result;  // of set_host on an empty address
    EProtocol protocol;
    const char* stored;
  } cases[] = {
      {"00000000:0A0B0C0D0E0F", PMC_OK, kIpx, "00000000:0a0b0c0d0e0f"},
      {"192.168.1.20", PMC_OK, kUdp, "192.168.1.20"},
      {"1.2.3.256", gai ? PMC_E_FAIL : PMC_E_NOVALUE, IPmcNetworkAddress::PROTOCOL_NONE, ""},
      {"1.2.3.4x", gai ? PMC_E_FAIL : PMC_E_NOVALUE, IPmcNetworkAddress::PROTOCOL_NONE, ""},
      {"FE80::1", gai ? PMC_OK : PMC_E_NOVALUE, gai ? kUdp6 : IPmcNetworkAddress::PROTOCOL_NONE,
       gai ? "fe80::1" : ""},
      {"printer.example", gai ? PMC_E_FAIL : PMC_E_NOVALUE, IPmcNetworkAddress::PROTOCOL_NONE, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Address a(pmc_create_network_address(nullptr));
    EXPECT_EQ(a->set_host(c.text), c.result);
    EXPECT_EQ(a->get_protocol(), c.protocol);
    EXPECT_EQ(host_of(a.get()), c.stored);
    // Starts as true so that a refused text passes only if the call really writes false.
    bool valid = true;
    EXPECT_EQ(resolver()->is_valid_address(c.text, &valid), c.result);
    EXPECT_EQ(valid, c.result == PMC_OK);
  }
}

TEST_F(AddressTest, SetStoresWithoutAskingAndKeepsWhatIsZero) {
  Address a(pmc_create_network_address(nullptr));
  EXPECT_EQ(a->set("FE80::1", kUdp6, 161), PMC_OK);
  EXPECT_EQ(host_of(a.get()), "fe80::1");
  EXPECT_EQ(a->get_protocol(), kUdp6);
  EXPECT_EQ(a->get_port(), 161);
  // PROTOCOL_NONE and port 0 mean "leave as it is" here, so kUdp6 and 161 from the first set()
  // survive. The text is no address at all, yet it is stored, because set() does not consult the
  // resolver as set_host() does.
  EXPECT_EQ(a->set("ABCDEF.GHI", IPmcNetworkAddress::PROTOCOL_NONE, 0), PMC_OK);
  EXPECT_EQ(host_of(a.get()), "abcdef.GHI");  // only A-F are lowered
  EXPECT_EQ(a->get_protocol(), kUdp6);
  EXPECT_EQ(a->get_port(), 161);
  EXPECT_EQ(a->set(nullptr, kUdp, 1), PMC_E_INVALIDARG);

  IPmcString* host = nullptr;
  EProtocol p = IPmcNetworkAddress::PROTOCOL_NONE;
  USHORT port = 0;
  EXPECT_EQ(a->get(nullptr, &p, &port), PMC_E_INVALIDARG);
  EXPECT_EQ(a->get(&host, &p, &port), PMC_OK);
  EXPECT_EQ(text_of(host), "abcdef.GHI");
  EXPECT_EQ(p, kUdp6);
  EXPECT_EQ(port, 161);
  EXPECT_EQ(a->get_host_value()->c_str(), a->get_host_text());
}

TEST_F(AddressTest, Factory) {
  // A value the factory would not report, so PMC_OK below proves that the error slot is written on
  // success too. On failure the factory returns null and passes on the code that set_host() gives
  // for the same text.
  LONG e = -99;
  Address a(pmc_create_network_address("10.1.2.3", 161, &e));
  EXPECT_EQ(e, PMC_OK);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->get_protocol(), kUdp);
  EXPECT_EQ(a->get_port(), 161);
  Address none(pmc_create_network_address("1.2.3.4x", 161, &e));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(e, getaddrinfo_kind() ? PMC_E_FAIL : PMC_E_NOVALUE);
}

TEST_F(AddressTest, EqualsNormalisesAndLetsPortZeroMatchAny) {
  const bool gai = getaddrinfo_kind();
  Address a = address("010.1.1.1", kUdp, 161);
  Address b = address("10.1.1.1", kUdp, 161);
  Address b0 = address("10.1.1.1", kUdp, 0);
  Address c = address("10.1.1.1", kUdp, 162);
  // The host-entry kind reads 010 as ten; getaddrinfo reads it as octal.
  EXPECT_EQ(a->equals(b.get()), !gai);
  EXPECT_TRUE(b->equals(b0.get()));   // the other's port 0 matches any port
  EXPECT_FALSE(b0->equals(b.get()));  // but not the reverse
  EXPECT_FALSE(b->equals(c.get()));
  // Host and port agree, so the protocol alone must make the two unequal. The temporary address
  // lives until the end of the full expression, long enough for the call.
  EXPECT_FALSE(b->equals(address("10.1.1.1", kIpx, 161).get()));
  EXPECT_FALSE(b->equals(nullptr));

  Address x1 = address("00000000:0a0b0c0d0e0f", kIpx, 1);
  Address x2 = address("00000000:0A0B0C0D0E0F", kIpx, 1);
  // The getaddrinfo kind cannot normalise IPX texts: never equal there.
  EXPECT_EQ(x1->equals(x2.get()), !gai);
  EXPECT_EQ(x1->normalize(), gai ? PMC_E_FAIL : PMC_OK);
}

TEST_F(AddressTest, NormalizeAndClone) {
  // Each kind gets a text it can shorten: the host-entry kind has no IPv6, as HostTexts shows, so
  // it is given padded IPv4 octets instead.
  Address a = address(getaddrinfo_kind() ? "0:0::1" : "001.002.003.004", getaddrinfo_kind() ? kUdp6 : kUdp, 7);
  EXPECT_EQ(a->normalize(), PMC_OK);
  EXPECT_EQ(host_of(a.get()), getaddrinfo_kind() ? "::1" : "1.2.3.4");
  IPmcNetworkAddress* copy = nullptr;
  EXPECT_EQ(a->clone(nullptr), PMC_E_INVALIDARG);
  ASSERT_EQ(a->clone(&copy), PMC_OK);
  // Takes ownership of the clone; copy remains usable as a plain pointer while held exists.
  Address held(copy);
  EXPECT_EQ(host_of(copy), host_of(a.get()));
  EXPECT_EQ(copy->get_protocol(), a->get_protocol());
  EXPECT_EQ(copy->get_port(), 7);
  EXPECT_TRUE(copy->is_valid());
  Address bad = address("x.y", kUdp, 1);
  EXPECT_FALSE(bad->is_valid());
}

TEST_F(AddressTest, ResolverQuestions) {
  IPmcNameResolver* r = resolver();
  IPmcNetworkAddress* local = nullptr;
  EXPECT_EQ(r->get_local_address(kIpx, &local), PMC_E_NOTSUPPORTED);
  EXPECT_EQ(local, nullptr);

  USHORT port = 0;
  EXPECT_EQ(r->get_service_port("snmp", kUdp, &port), PMC_OK);
  EXPECT_EQ(port, 161);
  EXPECT_EQ(r->get_service_port("no-such-service", kUdp, &port), PMC_E_FAIL);

  IPmcPtrList<IPmcNetworkAddress>* list = nullptr;
  ASSERT_EQ(r->resolve_host("127.0.0.1", &list), PMC_OK);
  ASSERT_NE(list, nullptr);
  // A lower bound, since a resolver may return more than one entry for the same host.
  EXPECT_GE(list->count(), 1u);
  list->destroy();
  EXPECT_EQ(r->resolve_host(nullptr, &list), PMC_E_INVALIDARG);

  IPmcString* canonical = nullptr;
  EXPECT_EQ(r->normalize_address("printer.example", &canonical), getaddrinfo_kind() ? PMC_E_FAIL : PMC_E_NOVALUE);
  bool equal = false;
  EXPECT_EQ(r->compare_addresses("10.0.0.1", "10.0.0.1", &equal), PMC_OK);
  EXPECT_TRUE(equal);

  IPmcString* name = nullptr;
  ASSERT_EQ(r->get_host_name("127.0.0.1", &name), PMC_OK);
  EXPECT_FALSE(text_of(name).empty());  // whatever /etc/hosts calls it
  EXPECT_EQ(r->get_host_name("not an address", &name), PMC_E_FAIL);

  bool usable = false;
  // The result code and the answer are separate: asking about an unusable protocol succeeds and
  // answers false, whereas get_local_address() reports PMC_E_NOTSUPPORTED for the same protocol.
  EXPECT_EQ(r->check_protocol(kIpx, &usable), PMC_OK);
  EXPECT_FALSE(usable);
  EXPECT_EQ(r->check_protocol(kUdp, nullptr), PMC_E_INVALIDARG);
}

TEST_F(AddressTest, SourceAddressArguments) {
  IPmcNameResolver* r = resolver();
  IPmcNetworkAddress* out = nullptr;
  EXPECT_EQ(r->get_source_address(nullptr, &out), PMC_E_INVALIDARG);
  EXPECT_EQ(r->get_source_address(address("127.0.0.1", kUdp).get(), nullptr), PMC_E_INVALIDARG);
  // A host text without a protocol is refused as an argument, before the question of whether "x"
  // resolves can matter.
  EXPECT_EQ(r->get_source_address(address("x", IPmcNetworkAddress::PROTOCOL_NONE).get(), &out), PMC_E_INVALIDARG);
}

}  // namespace
