// The option object: queries by name, Init and the model check, the readers
// against the scripted agent (limits, short rows, over-long texts) and
// against snmpd serving a printer description.
#include <gtest/gtest.h>

#include <tarndm/driver_key.h>
#include <tarnmgmt/qrt_api.h>
#include <tarnmgmt/qrt_options.h>
#include <tarnplat/winreg.h>
#include <tarnsnmp/pmc_walk.h>
#include <tarnplat/testing/temp_root.h>

#include "driver_setting.h"
#include "info_test_util.h"
#include "qrt_info_request.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using mgbtest::FakeMib;
using mgbtest::kSupportedObjectId;
using mgbtest::kUdp;
using mgbtest::SnmpPortForTest;
using mgbtest::TestUsm;
using mgbtest::Tray;

namespace {

// The option object with its protected members in reach.
class Options : public CQRTDerrowSFPQRNOption {
 public:
  using CQRTDevCommOption::ConvertMediumLevel;
  using CQRTDevCommOption::MediaDimensionToMediumSize;
  using CQRTDevCommOption::parse_version_value;
  using CQRTDevCommOption::has_device_index;
  const QRTConnection& connection() const { return connection_; }
  LONG device_count() const { return device_count_; }
  // Index 0 answers the major number, 1 the minor, and any other index the patch number, with no
  // range check. The tests read the patch number as version(2).
  LONG version(int i) const { return i == 0 ? version_major_ : i == 1 ? version_minor_ : version_patch_; }
};

// For calls that may fail: the result code is returned instead of expected to be 0, and the value
// goes to `out` only when the caller passes a pointer. A getter that writes nothing leaves -12345
// there.
LONG long_option(CQRTDevCommOption& o, const char* name, int tray = 0, LONG* out = nullptr) {
  LONG value = -12345;
  const LONG e = o.get_option(name, &value, tray);
  if (out) *out = value;
  return e;
}

// Expects the query to succeed and returns the value. The start value -12345 is no answer a test
// expects, so a getter that reports 0 without writing still fails the caller's comparison.
LONG value_of(CQRTDevCommOption& o, const char* name, int tray = 0) {
  LONG value = -12345;
  EXPECT_EQ(o.get_option(name, &value, tray), 0) << name;
  return value;
}

// The start value is false, so an expected true proves that the getter wrote, while an expected
// false rests on the result code checked here as well.
bool flag_of(CQRTDevCommOption& o, const char* name) {
  bool value = false;
  EXPECT_EQ(o.get_option(name, &value, 0), 0) << name;
  return value;
}

// The answer is copied into a string of its own, so it does not depend on the option object's
// storage after the return. A null pointer becomes "(null)", because a std::string must not be
// built from null.
std::string text_of(CQRTDevCommOption& o, const char* name, int tray = 0) {
  const char* value = nullptr;
  EXPECT_EQ(o.get_option(name, &value, tray), 0) << name;
  return value ? value : "(null)";
}

TEST(OptionQueries, ANewObjectAnswersEmptyValuesAndRefusesWhatIsNoOption) {
  Options o;
  EXPECT_EQ(value_of(o, QRT_OPT_NUMBER_OF_INPUT_TRAYS), 0);
  EXPECT_EQ(value_of(o, QRT_OPT_MEMORY_KB), 0);
  EXPECT_FALSE(flag_of(o, QRT_OPT_HARD_DISK));
  EXPECT_EQ(text_of(o, QRT_OPT_SYS_NAME), "");
  // `got` is filled while the array below is built: the queries run there, in the order of the
  // rows, and the loop afterwards only compares the codes. That way one failing row does not hide
  // the others.
  struct Case {
    const char* what;
    LONG result;
    LONG got;
  };
  // One variable for each value type selects the get_option overload. Their contents are not
  // looked at; only the result codes count here.
  LONG l = 0;
  ULONG u = 0;
  bool b = false;
  const char* t = nullptr;
  const Case cases[] = {
      {"HardDisk asked as an integer", PMC_E_NOTSUPPORTED, o.get_option(QRT_OPT_HARD_DISK, &l, 0)},
      {"HardDisk in other letter case", PMC_E_NOTSUPPORTED, o.get_option("harddisk", &b, 0)},
      {"an integer asked as text", PMC_E_NOTSUPPORTED, o.get_option(QRT_OPT_MEMORY_KB, &t, 0)},
      {"no option is unsigned", PMC_E_NOTSUPPORTED, o.get_option(QRT_OPT_MEMORY_KB, &u, 0)},
      {"null name", PMC_E_INVALIDARG, o.get_option(nullptr, &l, 0)},
      {"null value", PMC_E_INVALIDARG, o.get_option(QRT_OPT_MEMORY_KB, static_cast<LONG*>(nullptr), 0)},
      {"null text value", PMC_E_INVALIDARG, o.get_option(QRT_OPT_SYS_NAME, static_cast<const char**>(nullptr), 0)},
      {"null unsigned value", PMC_E_INVALIDARG, o.get_option(QRT_OPT_MEMORY_KB, static_cast<ULONG*>(nullptr), 0)},
      {"a tray option without trays", -11, o.get_option(QRT_OPT_TRAY_TYPE, &l, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.result) << c.what;
}

TEST(OptionInit, AProtocolWithoutAnSnmpPortIsRefusedWithoutARequest) {
  // The agent listens on the port the library is pointed at, so a request sent in spite of the
  // refusal would show up in its log.
  snmptest::FakeAgent agent;
  SnmpPortForTest port(agent.port());
  TestUsm usm;
  Options o;
  // Value 3 is cast in as a protocol the library has no SNMP port for. Init stores the address and
  // the protocol before it refuses, which the next two checks rely on.
  EXPECT_EQ(o.Init(static_cast<IPmcNetworkAddress::EProtocol>(3), "127.0.0.1", &usm, 500, 0, 0), PMC_E_INVALIDARG);
  EXPECT_STREQ(o.connection().address, "127.0.0.1") << "address and protocol stay stored";
  EXPECT_EQ(o.connection().protocol, 3);
  EXPECT_TRUE(agent.requests().empty());
}

TEST(OptionInit, TheModelCheckByTheSysObjectId) {
  struct Case {
    const char* object_id;
    LONG result;
  };
  // The match is by whole sub-identifiers, not by characters. An id that goes on below the model's
  // (".7.1.5.2") is accepted, while ".7.10" is refused although its text begins with ".7.1". A
  // sibling (".7.2") and another enterprise's id are refused too.
  const Case cases[] = {
      {kSupportedObjectId, 0},
      {"1.3.6.1.4.1.297.1.11.93.1.36.7.1.5.2", 0},
      {"1.3.6.1.4.1.297.1.11.93.1.36.7.2", PMC_E_INVALIDARG},
      {"1.3.6.1.4.1.297.1.11.93.1.36.7.10", PMC_E_INVALIDARG},
      {"1.3.6.1.4.1.253.8.62.1.20.1.1.1", PMC_E_INVALIDARG},
  };
  // Each case gets its own agent, MIB and option object, so the request count at the end of the
  // loop belongs to this case alone and no kept id carries over from the case before.
  for (const Case& c : cases) {
    snmptest::FakeAgent agent;
    FakeMib mib(agent);
    mib.object_id("1.3.6.1.2.1.1.2.0", c.object_id);
    SnmpPortForTest port(agent.port());
    TestUsm usm;
    usm.version = 1;
    Options o;
    EXPECT_EQ(o.Init(kUdp, "127.0.0.1", &usm, 500, 0, 0), c.result) << c.object_id;
    // 15 is the length of "1.3.6.1.4.1.297", so the right side is true for the ids of that
    // enterprise and false for the one under 253. The answer must agree even where Init has just
    // refused the model, as with ".7.2".
    EXPECT_TRUE(o.is_supported_OID("1.3.6.1.4.1.297") == (std::strncmp(c.object_id, "1.3.6.1.4.1.297", 15) == 0))
        << c.object_id << ": answered from the text kept, also after a failed check";
    // A null prefix asks for nothing in particular and is answered with true, whichever id was
    // kept.
    EXPECT_TRUE(o.is_supported_OID(nullptr));
    EXPECT_TRUE(o.is_supported_OID(""));
    EXPECT_FALSE(o.is_supported_OID("1.3.6.1.4.1.9"));
    // One request in all: Init asks for the sysObjectID once, does not ask again after a failed
    // check, and the is_supported_OID calls above answer without going to the printer.
    const auto log = agent.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].oids, std::vector<std::string>{"1.3.6.1.2.1.1.2.0"});
  }
}

// A reply naming another object than the sysObjectID asked is refused,
// though it holds the supported model's id: the model check fails with the
// library's refusal, and the id kept stays empty (it is not the model's).
TEST(OptionInit, AReplyNamingAnotherObjectIsRefusedAndNothingIsKept) {
  snmptest::FakeAgent agent;
  // Rewrites the first binding of each GET reply: the instance becomes .2.1 where .2.0 was asked,
  // and the value is the supported model's id. Only the name is wrong, so a check of the value
  // alone would accept the reply.
  agent.set_responder([](int type, IPmsPdu* reply) {
    IPmsVarBind* vb = reply->get_varbind_list()->at(0);
    if (type != PMS_PDU_GET || !vb) return;
    vb->set_oid(pms_create_oid_from_string("1.3.6.1.2.1.1.2.1", nullptr));
    vb->set_value(pms_create_oid_from_string(kSupportedObjectId, nullptr));
  });
  SnmpPortForTest port(agent.port());
  TestUsm usm;
  usm.version = 1;
  Options o;
  EXPECT_EQ(o.Init(kUdp, "127.0.0.1", &usm, 500, 0, 0), PMC_E_REPLY_NAME);
  // The supported id begins with this prefix, so the answer would be true if the value had been
  // stored before the name was checked.
  EXPECT_FALSE(o.is_supported_OID("1.3.6.1.4.1.297")) << "the other object's value was kept";
  // The request list must hold an entry before the next line takes element 0; ASSERT ends the test
  // where EXPECT would go on and read past the end.
  ASSERT_FALSE(agent.requests().empty());
  EXPECT_EQ(agent.requests()[0].oids, std::vector<std::string>{"1.3.6.1.2.1.1.2.0"});
}

TEST(OptionInit, AnAddressOfAnotherProtocolFailsTheModelCheck) {
  snmptest::FakeAgent agent;
  FakeMib mib(agent);
  // The agent could answer the model check correctly, so the refusal can come only from the IPv4
  // address given together with the UDP6 protocol. It comes before any request is sent.
  mib.object_id("1.3.6.1.2.1.1.2.0", kSupportedObjectId);
  SnmpPortForTest port(agent.port());
  TestUsm usm;
  Options o;
  EXPECT_EQ(o.Init(mgbtest::kUdp6, "127.0.0.1", &usm, 500, 0, 0), PMC_E_INVALIDARG);
  EXPECT_TRUE(agent.requests().empty());
}

TEST(OptionInit, ParametersAndCommunityAreCopiedAndCutToTheirFields) {
  snmptest::FakeAgent agent;
  FakeMib mib(agent);
  mib.object_id("1.3.6.1.2.1.1.2.0", kSupportedObjectId);
  SnmpPortForTest port(agent.port());
  // On the heap, so that the test can destroy the parameters while the option object lives on. Had
  // Init kept pointers to them, the checks after the reset would read freed memory.
  auto usm = std::make_unique<TestUsm>();
  usm->version = 1;
  usm->user = std::string(100, 'u');
  usm->auth_pass = "first-auth";
  usm->context = std::string(600, 'c');
  Options o;
  // The community has to be set before Init, because Init already sends the model check with it.
  // The agent's log further down shows it in that very request.
  o.SetCommunityStr(std::string(300, 'k').c_str());
  ASSERT_EQ(o.Init(kUdp, "127.0.0.1", usm.get(), 500, 0, 0), 0);
  // The session's parameter object changes and goes; the option object keeps its copies.
  usm->auth_pass = "changed";
  usm.reset();
  // Each text is cut to its own field's limit: 100 user characters become 63, 600 of the context
  // name 511, and 300 of the community 255. The expected strings are rebuilt at the cut length, so
  // a missing terminator would show as well.
  EXPECT_EQ(std::string(o.connection().user), std::string(63, 'u'));
  EXPECT_STREQ(o.connection().auth_pass_phrase, "first-auth");
  EXPECT_EQ(std::string(o.connection().context_name), std::string(511, 'c'));
  EXPECT_EQ(std::string(o.connection().community), std::string(255, 'k'));
  EXPECT_TRUE(o.connection().community_set);
  // Copying an option object takes the connection along, with its pass phrase and the port, so the
  // copy needs no Init of its own.
  Options copy(o);
  EXPECT_STREQ(copy.connection().auth_pass_phrase, "first-auth");
  EXPECT_EQ(copy.connection().port, agent.port());
  // A snapshot taken before the second object's Init below, so the single entry is the first
  // object's model check. Its community is the cut one: what is stored is also what is sent.
  const auto log = agent.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].community, std::string(255, 'k'));
  Options over_long_address;
  TestUsm plain;
  // The result is ignored on purpose: 200 digits are no usable address, and only the cut to 63
  // characters matters here.
  over_long_address.Init(kUdp, std::string(200, '1').c_str(), &plain, 500, 0, 0);
  EXPECT_EQ(std::strlen(over_long_address.connection().address), 63u);
}

// --- conversions ----------------------------------------------------------------

TEST(OptionConversions, TrayDimensionsToMediaSizes) {
  struct Case {
    LONG unit, feed, xfeed, size, direction;
  };
  // Unit 4 is micrometres. Each side may differ from the nominal size by up to 2,000: 299000 by
  // 212000 is still size 25 (297 by 210 mm), and 299001 is not. Swapping the sides changes
  // direction 3 to 2. Another unit, a negative side, zeros, or a square of 210000 give no match,
  // which is size 10000 and direction 1.
  const Case cases[] = {
      {4, 297000, 210000, 25, 3},    {4, 210000, 297000, 25, 2},     {4, 299000, 212000, 25, 3},
      {4, 299001, 210000, 10000, 1}, {4, 295000, 208000, 25, 3},     {4, 294999, 210000, 10000, 1},
      {3, 297000, 210000, 10000, 1}, {4, -1, 210000, 10000, 1},      {4, 279400, 215900, 1, 3},
      {4, 220000, 110000, 70, 3},    {4, 351000, 215000, 10025, 3},  {4, 420000, 297000, 24, 3},
      {4, 210000, 210000, 10000, 1}, {4, 0, 0, 10000, 1},
  };
  Options o;
  for (const Case& c : cases) {
    // Both start at the no-match answer, so a row expecting 10000 and 1 holds whether the
    // converter writes those values or leaves the variables alone.
    LONG size = 10000, direction = 1;
    o.MediaDimensionToMediumSize(c.unit, c.feed, c.xfeed, &size, &direction);
    EXPECT_EQ(size, c.size) << c.unit << " " << c.feed << "x" << c.xfeed;
    EXPECT_EQ(direction, c.direction) << c.unit << " " << c.feed << "x" << c.xfeed;
  }
}

TEST(OptionConversions, LevelsToPercent) {
  struct Case {
    LONG unit, max, current, capacity, percent;
  };
  // The percentage is 100 * current / max, rounded down: 125 of 250 is 50, and 1 of 250 is 0. A
  // negative level or a maximum of 0 gives -1, so nothing is divided by zero. A level above the
  // maximum is not clamped (500 of 250 is 200), but a result too large for the type stops at
  // 2147483647. Unit 19 is not converted: capacity and percentage stay -1.
  const Case cases[] = {
      {8, 250, 125, 250, 50}, {8, 250, 1, 250, 0},  {8, 250, -2, 250, -1}, {8, 0, 5, 0, -1},
      {19, 250, 125, -1, -1}, {8, 250, 500, 250, 200},
      {8, 1, 2147483647, 1, 2147483647},
  };
  Options o;
  for (const Case& c : cases) {
    LONG capacity = -1, percent = -1;
    o.ConvertMediumLevel(c.unit, c.max, c.current, &capacity, &percent);
    EXPECT_EQ(capacity, c.capacity) << c.unit << " " << c.max << " " << c.current;
    EXPECT_EQ(percent, c.percent) << c.unit << " " << c.max << " " << c.current;
  }
}

// --- readers against the scripted agent ------------------------------------------------

class OptionReaders : public ::testing::Test {
 protected:
  // The MIB and the port both need the agent, which the declaration order below builds first. The
  // port variable is set here, before any test body can call Init.
  OptionReaders() : mib_(agent_), port_(agent_.port()) {}

  // Init (model check) and refresh; the refresh's result.
  LONG refresh() {
    usm_.version = 1;
    // A failed model check is recorded but does not stop the helper. Every call runs Init again,
    // so a test that wants a second refresh of the same connection calls refresh_options itself.
    EXPECT_EQ(o_.Init(kUdp, "127.0.0.1", &usm_, 500, 0, 0), 0);
    return o_.refresh_options();
  }

  // Keep this order: members are built from top to bottom and destroyed in reverse, so the agent
  // outlives the MIB and the port setting made from it.
  snmptest::FakeAgent agent_;
  FakeMib mib_;
  SnmpPortForTest port_;
  TestUsm usm_;
  Options o_;
};

TEST_F(OptionReaders, ThreeTraysAndTheScalarOptions) {
  mgbtest::add_base_printer(mib_);
  Tray manual;
  // Type 5 is the Printer-MIB's manual feed; it is the only row of that type here, so the
  // IN_TRAY_MSI flag checked below can come from this tray only.
  manual.type = 5;
  manual.name = "Bypass";
  add_tray(mib_, 1, manual);
  Tray a3;
  a3.feed = 420000;
  a3.xfeed = 297000;
  // Unit 19 makes the level converter answer -1 for both capacity and percentage, although this
  // tray keeps the default maximum of 250 and level of 125.
  a3.capacity_unit = 19;
  a3.name = "Tray 1";
  add_tray(mib_, 2, a3);
  Tray letter;
  // Letter paper with the short side in the feed direction: the same size code as the other way
  // round, but direction 2 instead of 3. Its level of 1 in 250 sheets rounds down to 0 percent.
  letter.feed = 215900;
  letter.xfeed = 279400;
  letter.level = 1;
  letter.name = "Tray 2";
  add_tray(mib_, 3, letter);
  ASSERT_EQ(refresh(), 0);

  EXPECT_EQ(text_of(o_, QRT_OPT_SYS_NAME), "fake name");
  EXPECT_EQ(text_of(o_, QRT_OPT_SYS_LOCATION), "fake location");
  EXPECT_EQ(text_of(o_, QRT_OPT_NETWARE_UNIT), "fake-nw");
  EXPECT_EQ(text_of(o_, QRT_OPT_ROM_VERSION), "Printer Controller v1.2.3 - Processor");
  EXPECT_EQ(value_of(o_, QRT_OPT_MEMORY_KB), 131071);
  // Megabytes are the kilobytes divided by 1024 and rounded down: 131071 is one short of 128 *
  // 1024, so the answer is 127.
  EXPECT_EQ(value_of(o_, QRT_OPT_MEMORY_MB), 127);
  EXPECT_TRUE(flag_of(o_, QRT_OPT_IN_TRAY_MSI));
  EXPECT_FALSE(flag_of(o_, QRT_OPT_DUPLEX_MODULE));
  EXPECT_FALSE(flag_of(o_, QRT_OPT_HARD_DISK)) << "only RAM storage";
  EXPECT_FALSE(flag_of(o_, QRT_OPT_RAM_DISK)) << "only RAM storage";
  EXPECT_EQ(o_.device_count(), 2);
  // The base printer's device rows have the indexes 1 and 5. Index 105 must not be found through
  // its last digit.
  EXPECT_TRUE(o_.has_device_index(5));
  EXPECT_FALSE(o_.has_device_index(105));
  // The parser takes 1.2.3 out of the ROM text "Printer Controller v1.2.3 - Processor". It has to
  // succeed before the version numbers are worth reading, hence the ASSERT.
  ASSERT_EQ(o_.parse_version_value(), 0);
  EXPECT_EQ(o_.version(0), 1);
  EXPECT_EQ(o_.version(2), 3);

  ASSERT_EQ(value_of(o_, QRT_OPT_NUMBER_OF_INPUT_TRAYS), 3);
  struct Row {
    LONG index, type, size, direction, capacity, percent;
    const char* name;
  };
  // Worked from the rows above: 297000 by 210000 is size 25 in direction 3, 420000 by 297000 is
  // size 24, and 215900 by 279400 is size 1 in direction 2.
  const Row rows[] = {{1, 5, 25, 3, 250, 50, "Bypass"},
                      {2, 4, 24, 3, -1, -1, "Tray 1"},
                      {3, 4, 1, 2, 250, 0, "Tray 2"}};
  // Trays are asked by position from 0, while TRAY_INDEX answers the row number of the printer's
  // table, which begins at 1.
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(value_of(o_, QRT_OPT_TRAY_INDEX, t), rows[t].index);
    EXPECT_EQ(value_of(o_, QRT_OPT_TRAY_TYPE, t), rows[t].type);
    EXPECT_EQ(value_of(o_, QRT_OPT_TRAY_MEDIA_SIZE, t), rows[t].size);
    EXPECT_EQ(value_of(o_, QRT_OPT_TRAY_MEDIA_DIRECTION, t), rows[t].direction);
    EXPECT_EQ(value_of(o_, QRT_OPT_TRAY_MAX_CAPACITY, t), rows[t].capacity);
    EXPECT_EQ(value_of(o_, QRT_OPT_TRAY_LEVEL, t), rows[t].percent);
    EXPECT_EQ(text_of(o_, QRT_OPT_TRAY_NAME, t), rows[t].name);
    EXPECT_EQ(text_of(o_, QRT_OPT_TRAY_MEDIA_TYPE, t), "stationery");
  }
  // The dimension options give the printer's own micrometres, not the nominal size the tray was
  // matched to.
  EXPECT_EQ(value_of(o_, QRT_OPT_TRAY_FEED_DIM, 2), 215900);
  EXPECT_EQ(value_of(o_, QRT_OPT_TRAY_XFEED_DIM, 2), 279400);
  LONG v = 0;
  // Three trays allow the positions 0 to 2. Position 3 and position -1 both answer -11, for
  // numbers and, at 3, for texts.
  EXPECT_EQ(long_option(o_, QRT_OPT_TRAY_TYPE, 2, &v), 0);
  EXPECT_EQ(long_option(o_, QRT_OPT_TRAY_TYPE, 3), -11);
  EXPECT_EQ(long_option(o_, QRT_OPT_TRAY_TYPE, -1), -11);
  const char* t = nullptr;
  EXPECT_EQ(o_.get_option(QRT_OPT_TRAY_NAME, &t, 3), -11);
}

TEST_F(OptionReaders, TwentyFiveTraysKeepTwentyAndAManualTrayBeyondStillCounts) {
  mgbtest::add_base_printer(mib_);
  for (int row = 1; row <= 25; ++row) {
    Tray t;
    // The manual tray is row 23, past the 20 rows that are kept. The flag therefore has to be
    // worked out while the rows are read, not from the stored trays afterwards.
    t.type = row == 23 ? 5 : 4;
    add_tray(mib_, row, t);
  }
  ASSERT_EQ(refresh(), 0);
  EXPECT_EQ(value_of(o_, QRT_OPT_NUMBER_OF_INPUT_TRAYS), 20);
  EXPECT_EQ(value_of(o_, QRT_OPT_TRAY_INDEX, 19), 20);
  EXPECT_TRUE(flag_of(o_, QRT_OPT_IN_TRAY_MSI));
}

TEST_F(OptionReaders, TheRomTextComesFromDeviceOneOnly) {
  mgbtest::add_base_printer(mib_);
  // Replaces the base printer's ROM text with one that holds no version. Device 7 carries a text
  // that would parse, so taking the ROM text from the wrong device would show in both checks at
  // the end.
  mib_.text("1.3.6.1.2.1.25.3.2.1.3.1", "any form at all");
  mib_.integer("1.3.6.1.2.1.25.3.2.1.1.7", 7);
  mib_.text("1.3.6.1.2.1.25.3.2.1.3.7", "Printer Controller v9.9.9 - Processor");
  mib_.integer("1.3.6.1.2.1.25.3.2.1.5.7", 2);
  ASSERT_EQ(refresh(), 0);
  EXPECT_EQ(text_of(o_, QRT_OPT_ROM_VERSION), "any form at all");
  EXPECT_EQ(o_.parse_version_value(), PMC_E_FAIL);
}

TEST_F(OptionReaders, StorageAndMediaPathFlags) {
  mgbtest::add_base_printer(mib_);
  // Storage type 4 is a fixed disk and type 8 a RAM disk; each must set its own flag. They come as
  // rows 2 and 3, after the RAM row of the base printer, so the reader has to look at all rows.
  mib_.integer("1.3.6.1.2.1.25.2.3.1.1.2", 2);
  mib_.object_id("1.3.6.1.2.1.25.2.3.1.2.2", "1.3.6.1.2.1.25.2.1.4");
  mib_.integer("1.3.6.1.2.1.25.2.3.1.1.3", 3);
  mib_.object_id("1.3.6.1.2.1.25.2.3.1.2.3", "1.3.6.1.2.1.25.2.1.8");
  // A second media path, of type 4 (short-edge duplex). The base printer's own path has type 2 and
  // leaves the duplex flag false.
  mib_.integer("1.3.6.1.2.1.43.13.4.1.9.1.2", 4);
  ASSERT_EQ(refresh(), 0);
  EXPECT_TRUE(flag_of(o_, QRT_OPT_HARD_DISK));
  EXPECT_TRUE(flag_of(o_, QRT_OPT_RAM_DISK));
  EXPECT_TRUE(flag_of(o_, QRT_OPT_DUPLEX_MODULE));
}

TEST_F(OptionReaders, AFailingTrayWalkKeepsWhatWasReadBeforeAndClearsTheRest) {
  mgbtest::add_base_printer(mib_);
  add_tray(mib_, 1, Tray{});
  // A good refresh first, so the object holds a tray, a memory size and a NetWare name that the
  // failing refresh must not leave behind as stale values.
  ASSERT_EQ(refresh(), 0);
  ASSERT_EQ(value_of(o_, QRT_OPT_NUMBER_OF_INPUT_TRAYS), 1);
  mib_.fail_walk_of("1.3.6.1.2.1.43.8.2.1");
  // Called directly, without another Init, so the same object goes from good values to the
  // failure. System texts and devices are read ahead of the trays and stay; trays, memory and
  // NetWare name are cleared.
  EXPECT_EQ(o_.refresh_options(), PMC_E_NOVALUE);
  EXPECT_EQ(text_of(o_, QRT_OPT_SYS_NAME), "fake name");
  EXPECT_EQ(text_of(o_, QRT_OPT_SYS_LOCATION), "fake location");
  EXPECT_EQ(o_.device_count(), 2);
  EXPECT_EQ(value_of(o_, QRT_OPT_NUMBER_OF_INPUT_TRAYS), 0);
  EXPECT_EQ(value_of(o_, QRT_OPT_MEMORY_KB), 0);
  EXPECT_EQ(text_of(o_, QRT_OPT_NETWARE_UNIT), "");
}

TEST_F(OptionReaders, ADeviceWithoutTheScalarsLeavesThemEmpty) {
  // No sysName, memory size or NetWare name: GETs answer noSuchName.
  FakeMib bare(agent_);
  // The bare MIB needs the supported model's id, or Init would already fail at the model check.
  bare.object_id("1.3.6.1.2.1.1.2.0", kSupportedObjectId);
  ASSERT_EQ(refresh(), 0);
  EXPECT_EQ(text_of(o_, QRT_OPT_SYS_NAME), "");
  // A refresh that asked for the memory size and got no value leaves -1. A new object, and one
  // whose refresh broke off earlier, answer 0 instead.
  EXPECT_EQ(value_of(o_, QRT_OPT_MEMORY_KB), -1);
  EXPECT_EQ(text_of(o_, QRT_OPT_NETWARE_UNIT), "");
}

TEST_F(OptionReaders, OverLongTextsAreCutAndShortRowsSkipped) {
  mgbtest::add_base_printer(mib_);
  const std::string huge(400, 'x');
  mib_.text("1.3.6.1.2.1.25.3.2.1.3.1", huge);
  Tray t;
  t.name = huge;
  t.model = huge;
  t.description = huge;
  t.media_type = huge;
  // The over-long row is followed by an ordinary one, so that a text written past its field would
  // be likely to disturb the neighbour, whose name is checked below.
  add_tray(mib_, 1, t);
  add_tray(mib_, 2, Tray{});
  add_tray(mib_, 3, Tray{});
  // The last tray row and the second device row carry one value only.
  mib_.short_row_at(mgbtest::input_cell(2, 3));
  mib_.short_row_at("1.3.6.1.2.1.25.3.2.1.1.5");
  ASSERT_EQ(refresh(), 0);
  // The ROM text, tray name and tray model keep 63 characters, the description and media type 255,
  // out of 400 each.
  EXPECT_EQ(text_of(o_, QRT_OPT_ROM_VERSION), std::string(63, 'x'));
  ASSERT_EQ(value_of(o_, QRT_OPT_NUMBER_OF_INPUT_TRAYS), 2);
  EXPECT_EQ(text_of(o_, QRT_OPT_TRAY_NAME, 0), std::string(63, 'x'));
  EXPECT_EQ(text_of(o_, QRT_OPT_TRAY_MODEL, 0), std::string(63, 'x'));
  EXPECT_EQ(text_of(o_, QRT_OPT_TRAY_DESCRIPTION, 0), std::string(255, 'x'));
  EXPECT_EQ(text_of(o_, QRT_OPT_TRAY_MEDIA_TYPE, 0), std::string(255, 'x'));
  EXPECT_EQ(text_of(o_, QRT_OPT_TRAY_NAME, 1), "Tray");
  // A short device row is dropped entirely: it is neither counted nor found by its index 5.
  EXPECT_EQ(o_.device_count(), 1);
  EXPECT_FALSE(o_.has_device_index(5));
}

// --- the refresh through the API ---------------------------------------------------------

class RefreshThroughTheApi : public ::testing::Test {
 protected:
  RefreshThroughTheApi() : mib_(agent_), port_(agent_.port()) {}
  void SetUp() override { ASSERT_EQ(QRTInit(&s_), 0); }
  void TearDown() override { QRTUnInit(s_); }

  std::string option_text(const char* name) {
    // The longest text the tests expect is 255 characters, which fills this buffer together with
    // the terminator. The start text shows up in the comparison if the call reports success
    // without writing.
    char text[256] = "untouched";
    EXPECT_EQ(QRTGetOptionValueString(s_, name, 0, text), 0) << name;
    return text;
  }


  // Declared first, so the temporary root exists before the agent, the MIB and the port setting,
  // and goes after them. The session is opened in SetUp and closed in TearDown, while all of them
  // are alive.
  tarn::testing::TempRoot root_;
  snmptest::FakeAgent agent_;
  FakeMib mib_;
  SnmpPortForTest port_;
  void* s_ = nullptr;
};

// A printer name of 2,000 bytes (and more) is cut like every other text, and
// the rest of the refresh goes on.
TEST_F(RefreshThroughTheApi, AVeryLongSysNameIsCutAndTheRefreshGoesOn) {
  mgbtest::add_base_printer(mib_);
  ASSERT_EQ(QRTInitDevice(s_, "127.0.0.1", 1, 500, 0), 0);
  // The same session is refreshed for every length, without a new QRTInitDevice, so a reply that
  // upset the connection would also spoil the next round.
  for (const size_t length : {size_t{1200}, size_t{2000}, size_t{8000}}) {
    mib_.text("1.3.6.1.2.1.1.5.0", std::string(length, 'n'));
    ASSERT_EQ(QRTRefreshOptions(s_), 0) << length;
    EXPECT_EQ(option_text("SysName"), std::string(255, 'n')) << length;
    EXPECT_EQ(option_text("SysLocation"), "fake location") << length;
    EXPECT_EQ(option_text("NetWareSAPUnitName"), "fake-nw") << length;
  }
}

// A printer whose device table never ends: the refresh returns at the walk's
// deadline (or row limit) with its error, and the options read before stay.
// For the deadline, the agent stops answering the walk well before any row
// limit, so the deadline is the only bound the walk can meet however fast
// the machine walks; for the row limit it answers on.
TEST_F(RefreshThroughTheApi, ATableThatNeverEndsEndsTheRefreshAtItsBound) {
  mgbtest::add_base_printer(mib_);
  mib_.endless_under("1.3.6.1.2.1.25.3.2.1");
  ASSERT_EQ(QRTInitDevice(s_, "127.0.0.1", 1, 500, 0), 0);
  struct Case {
    const char* name;
    DWORD rows, deadline_ms;
    bool stalls;
    int32_t result;
  };
  // Each case sets one bound and gives 0 for the other, so the expected error names the bound that
  // was set.
  const Case cases[] = {
      {"deadline", 0, 300, true, PMC_E_WALK_DEADLINE},
      {"row limit", 60, 0, false, PMC_E_WALK_TOO_MANY_ROWS},
  };
  constexpr size_t kRowsBeforeTheStall = 100;
  for (const Case& c : cases) {
    // The agent's threshold includes the GETNEXTs it has already had, so those logged so far are
    // added. With 40 in the log, the stall would begin after the 140th, 100 into this refresh.
    size_t getnexts = 0;
    for (const snmptest::LoggedRequest& r : agent_.requests()) getnexts += r.type == PMS_PDU_GETNEXT;
    // SIZE_MAX lifts the stall again. Without it, the row-limit case would run with the threshold
    // left by the deadline case and meet unanswered requests.
    agent_.drop_getnext_after(c.stalls ? getnexts + kRowsBeforeTheStall : SIZE_MAX);
    // The settings change while the session stays open, and the second case expects a different
    // error from the first. A refresh must therefore work with the bounds as they are at that
    // time.
    snmptest::set_driver_number(PMC_WALK_ROW_LIMIT_VALUE_NAME, c.rows);
    snmptest::set_driver_number(PMC_WALK_DEADLINE_VALUE_NAME, c.deadline_ms);
    EXPECT_EQ(QRTRefreshOptions(s_), c.result) << c.name;
    EXPECT_EQ(option_text("SysName"), "fake name") << c.name;
    EXPECT_EQ(option_text("SysLocation"), "fake location") << c.name;
  }
}

}  // namespace

// The library's own calls bound their walks whatever the machine allows: a
// table that never ends costs each call its row limit, then the call fails
// with the bound's error (the machine's row limit is left at its default,
// 50,000 rows). The row limit is the bound met, whatever the machine's
// speed: the walk's deadline (the longer of 10 s and one request's tries)
// is made ten minutes, by the connection's time-out and the machine's
// deadline, a hang guard that no walk of 1,000 rows comes near.
TEST_F(RefreshThroughTheApi, EachCallStopsAnEndlessTableAtItsOwnBound) {
  mgbtest::add_base_printer(mib_);
  // The tables the four calls walk: devices (the refresh and the device count), printer status,
  // and the three job tables. Each call meets at least one that does not end.
  for (const char* entry : {"1.3.6.1.2.1.25.3.2.1", "1.3.6.1.2.1.25.3.5.1", "1.3.6.1.4.1.253.8.59.6.1.1",
                            "1.3.6.1.4.1.253.8.59.10.1.1", "1.3.6.1.4.1.253.8.59.16.1.1"})
    mib_.endless_under(entry);
  constexpr int32_t kHangGuardMs = 600000;
  snmptest::set_driver_number(PMC_WALK_DEADLINE_VALUE_NAME, kHangGuardMs);
  ASSERT_EQ(QRTInitDevice(s_, "127.0.0.1", 1, kHangGuardMs / 2, 1), 0);  // two tries of 300 s each
  struct Case {
    const char* name;
    std::function<int32_t()> call;
  };
  // The lambdas below write to these through references, so they have to be declared ahead of the
  // table and outlive its last call.
  int32_t count = -1;
  int32_t values[2] = {};
  const Case cases[] = {
      {"QRTRefreshOptions", [&] { return QRTRefreshOptions(s_); }},
      {"QRTGetNumberOfDeviceInfo", [&] { return QRTGetNumberOfDeviceInfo(s_, &count); }},
      {"QRTGetPrinterInfo", [&] { return QRTGetPrinterInfo(s_, values); }},
      {"QRTGetNumberOfJobInfo", [&] { return QRTGetNumberOfJobInfo(s_, 0, &count); }},
  };
  for (const Case& c : cases) {
    // The log keeps growing over all four calls; counting starts at this position, so each call is
    // measured by its own requests.
    const size_t before = agent_.requests().size();
    EXPECT_EQ(c.call(), PMC_E_WALK_TOO_MANY_ROWS) << c.name;
    size_t getnexts = 0;
    const auto log = agent_.requests();
    for (size_t i = before; i < log.size(); ++i) getnexts += log[i].type == PMS_PDU_GETNEXT;
    // The table's rows up to the limit, one more that finds it reached, and
    // the walks of the tables before it (the refresh's).
    EXPECT_GE(getnexts, kQRTWalkRowLimit) << c.name;
    // The upper bound also shows that a call gives up at the first table that reaches the limit.
    // The job call would need about three times as many requests if it went on to its other
    // endless tables.
    EXPECT_LE(getnexts, kQRTWalkRowLimit + 50) << c.name;
  }
}
