// Device configuration from the printer: the library road through the
// scripted stand-in library (its log gives the order of the calls and the
// load and free around each), the language-monitor road through the
// printer data of a local bidirectional queue, the rules of every kind,
// the tray assignment and the tray mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/devmode.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/shellapi.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/winuser.h"
#include "tarnplat/winspool.h"
#include "tarnui/devcfg.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_text.h"
#include "tarnui/trays.h"

using namespace tarnui;
using tarn::testing::ReadTextFile;
using tarn::testing::WriteTextFile;

namespace {

constexpr const char16_t* kNetPrinter = u"Network TQ821";
constexpr const char16_t* kUsbPrinter = u"Desk TQ821";
constexpr WORD kLangId = 1033;

// Setting values carry texts as a pointer stored in a 64-bit integer, so this turns the number
// back into a pointer and copies what it points at. A null pointer yields the marker "(null)",
// which keeps a missing text apart from an empty one in a failed comparison. The pointer must
// still be alive, so call this before dev_FreeConfigResult releases the list.
std::u16string Text(std::uint64_t value) {
  const auto* p = reinterpret_cast<const WCHAR*>(static_cast<std::uintptr_t>(value));
  return p ? std::u16string(p) : std::u16string(u"(null)");
}

// The value of a setting in a list, if it is there.
std::optional<ConfigSettingValue> Find(const ConfigSettingValue* list, DWORD count, WORD fid) {
  // The first entry with the id wins and comes back as a copy, though a text inside it still
  // points into the result's memory. With a count of 0 the loop never touches the pointer, so a
  // null list is acceptable here.
  for (DWORD i = 0; i < count; ++i)
    if (list[i].functionId == fid) return list[i];
  return std::nullopt;
}

// Splits a log at its newlines. std::getline drops the newline and adds no empty entry after a
// final one, so "load", call, "free" written as three ended lines give exactly three elements. The
// check that a log's line count divides by three depends on this.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The attributes of a device the tests start from.
std::map<std::string, std::string> BaseScript() {
  // The key is an attribute name plus the position asked for, the value the answer; a test that
  // erases a key makes that read fail. Dimensions are in thousandths of a millimetre while results
  // are in tenths, so 210400 becomes 2104. The tray's direction decides which of the two is the
  // width: direction 1 takes the cross-feed value (210400), direction 2 the feed value (211100).
  return {
      {"_QVZADC_NetworkAddress 0", "192.0.2.17"},
      {"_QVZADC_CommunityName 0", "tq-read"},
      {"_QVZADC_SNMPVersion 0", "0x103"},
      {"HardDisk 0", "1"},
      {"MemorySize 2", "2048"},
      {"MemorySize 0", "512"},
      {"SysName 0", "TQ821 in room 4"},
      {"FwMajor 0", "1"},
      {"FwMinor 0", "5"},
      {"FwBuild 0", "9"},
      {"FinisherKind 0", "2"},
      {"RamSize 0", "300"},
      {"Tray3Present 0", "1"},
      {"Tray4Present 0", "0"},
      {"DuplexKind 0", "1"},
      {"StaplerKind 0", "8"},
      {"InputTrayMaxCapacityInSheets 1", "500"},
      {"InputTrayModelName 1", "PF-500"},
      {"NumberOfInputTray 0", "3"},
      // Device tray 1: A4 reported 0.4 mm wider, long edge along the feed.
      {"InputTrayIndex 0", "1"},
      {"InputTrayMediaDirection 0", "1"},
      {"InputTrayMediaDimFeedDirChosen 0", "297000"},
      {"InputTrayMediaDimXFeedDirChosen 0", "210400"},
      {"InputTrayMediaType 0", "transparency"},
      // Device tray 2: 1.1 mm wider than A4.
      {"InputTrayIndex 1", "2"},
      {"InputTrayMediaDirection 1", "2"},
      {"InputTrayMediaDimFeedDirChosen 1", "211100"},
      {"InputTrayMediaDimXFeedDirChosen 1", "297000"},
      {"InputTrayMediaType 1", "customPaper2(Glossy 200)"},
      // Device tray 3: larger than the lower cassette takes.
      {"InputTrayIndex 2", "3"},
      {"InputTrayMediaDirection 2", "3"},
      {"InputTrayMediaDimFeedDirChosen 2", "500000"},
      {"InputTrayMediaDimXFeedDirChosen 2", "400000"},
      {"InputTrayMediaType 2", "no such media"},
  };
}

// Fixture for the library road. It compiles two variants of the sample model, puts a scripted
// library beside the driver, adds a network and a USB queue, and fills a printer-data block. A
// test then edits the script, runs Query and reads both the result and the log the library wrote.
// The derived fixtures add a language monitor or a DEVMODE on top of this state.
class DevConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(driver_.Install(), "");
    std::string errors;
    source_ = ReadTextFile(TARN_DEVCFG_MODEL_SOURCE);
    ASSERT_FALSE(source_.empty());
    ASSERT_TRUE(driver_.Compile(source_, "VTQ821N.DDD", "", &errors)) << errors;
    // The second model is the same source with its format number lowered from 5632 to 4095. That
    // single difference lets a test attribute every changed result to the format and not to other
    // rules or trays.
    std::string old = source_;
    const std::string formatLine = "format  5632";
    // std::string::replace throws when given npos, so the search is asserted first. If the model
    // source ever changes its format line or the two spaces in it, the test stops here with a
    // plain failure.
    ASSERT_NE(old.find(formatLine), std::string::npos);
    old.replace(old.find(formatLine), formatLine.size(), "format  4095");
    ASSERT_TRUE(driver_.Compile(old, "VTQ821O.DDD", "", &errors)) << errors;
    ASSERT_TRUE(driver_.CopyIn(TARN_DEVCFG_STANDIN_A, "libtarncfg.so"));
    ASSERT_TRUE(tarn_AddPrinter(kNetPrinter, tarn::testing::kSampleDriverName, u"IP_192.0.2.17",
                                PRINTER_ATTRIBUTE_LOCAL, FALSE));
    ASSERT_TRUE(tarn_AddPrinter(kUsbPrinter, tarn::testing::kSampleDriverName, u"USB001",
                                PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
    // Both files lie under the temporary root, and the library learns their paths through the
    // environment. The variables and the first script have to be in place before any query runs,
    // and TearDown removes the variables again.
    log_ = root_.path() + "/qvzadc.log";
    script_ = root_.path() + "/qvzadc.script";
    setenv("TARN_QVZADC_LOG", log_.c_str(), 1);
    setenv("TARN_QVZADC_SCRIPT", script_.c_str(), 1);
    Script(BaseScript());
    model_ = Open(u"VTQ821N.DDD");
    ASSERT_NE(model_, nullptr);
    printerData_.assign(tarndm::kPrinterDataSize, 0);
    // The defaults are written first and the community afterwards, so the block holds a known text
    // that tests can look for in the log. A text setting is passed as the address of the pointer,
    // not as the pointer itself, hence &community.
    ASSERT_TRUE(fid_BuildDefaults(model_, nullptr, printerData_.data(), kNetPrinter));
    const WCHAR* community = u"public-tq";
    ASSERT_TRUE(fid_SetValueSized(kFidCommunity, nullptr, printerData_.data(), -1, kAttrText, &community));
  }
  void TearDown() override {
    // Closes the contexts the tests opened as well as the one from SetUp, since Open records them
    // all. A test must therefore not close a context it got from Open, or it would be closed
    // twice.
    for (DddContext* c : contexts_) ddd_CloseContext(c);
    unsetenv("TARN_QVZADC_LOG");
    unsetenv("TARN_QVZADC_SCRIPT");
    // Withdraws the module directory that the two-libraries test sets. Without this, later tests
    // in the same process would look for the library in that test's folder.
    tarncore::testing::SetModuleDirectory(nullptr);
  }

  // Opens a compiled model by file name and notes it for TearDown. A failed open returns null and
  // is not noted, so callers assert on the pointer themselves.
  DddContext* Open(const std::u16string& file) {
    DddContext* c = ddd_OpenContextForFile(driver_.PathWin(file).c_str());
    if (c) contexts_.push_back(c);
    return c;
  }

  // Replaces the whole script: first the attribute answers, then control lines such as "refuse
  // SelectDevice". Nothing carries over from the previous script, so a caller passes the complete
  // set each time. The assertion inside is fatal for this helper alone; GoogleTest returns from
  // here and the calling test goes on.
  void Script(const std::map<std::string, std::string>& lines, const std::vector<std::string>& controls = {}) {
    std::string text;
    for (const auto& [k, v] : lines) text += k + " " + v + "\n";
    for (const std::string& c : controls) text += c + "\n";
    ASSERT_TRUE(WriteTextFile(script_, text));
  }

  // Builds a context that borrows the fixture's printer data and leaves the DEVMODE unset. With no
  // printer handle the query takes the library road; a handle to a local bidirectional queue sends
  // it to the monitor instead.
  DeviceConfigContext Context(HANDLE printer = nullptr, DddContext* model = nullptr) {
    DeviceConfigContext c;
    c.printer = printer;
    c.model = model ? model : model_;
    c.printerData = printerData_.data();
    c.langId = kLangId;
    return c;
  }

  // The old log is removed first, so afterwards the log holds this query's calls and nothing
  // earlier. The custom sizes are taken by value, which keeps their array alive for the length of
  // the call; an empty vector passes a count of 0.
  int Query(const DeviceConfigContext& c, DeviceConfigResult* r, std::vector<CustomPaperSize> custom = {}) {
    std::remove(log_.c_str());
    return dev_QueryDeviceConfiguration(c, u"IP_192.0.2.17", u"Venspar TQ821 n", kNetPrinter,
                                        static_cast<DWORD>(custom.size()), custom.data(), r);
  }

  // The caller owns the handle and closes it with ClosePrinter. A failed open is recorded as a
  // non-fatal failure and the test carries on.
  HANDLE OpenPrinter(const char16_t* name) {
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name), &h, nullptr));
    return h;
  }

  // The declaration order matters: driver_ is built from root_, so root_ must come first.
  // Destruction runs in reverse, which keeps the temporary root in existence until the driver is
  // gone.
  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {tarn::testing::kSpoolDriverDir, true, true}};
  std::string source_, log_, script_;
  DddContext* model_ = nullptr;
  std::vector<DddContext*> contexts_;
  std::vector<BYTE> printerData_;
};

TEST(DevConfigTables, MediaTypeNamesAndTheFallback) {
  // The custom paper codes are not consecutive (13, 18, 19, 16, 21), so the names cannot be
  // computed from a base number. Code 32 is the last one with a name of its own in these cases; 33
  // and 0xFFFFFFFF check that a code past the table falls back to "Anything" and does not index
  // beyond it.
  const std::pair<DWORD, const char*> cases[] = {
      {0, "Anything"},        {1, "stationery"},   {17, "stationery(reverse)"}, {13, "customPaper1"},
      {18, "customPaper2"},   {19, "customPaper3"}, {16, "customPaper4"},        {21, "customPaper5"},
      {32, "stationery(color reverse)"}, {28, "coated3(reverse)"}, {33, "Anything"}, {0xFFFFFFFF, "Anything"}};
  for (const auto& [code, name] : cases) EXPECT_STREQ(MediaTypeName(code), name) << code;
}

// Pins the operator numbers and their three-way outcome: 1 for true, 0 for false, -1 for a number
// that is no operator. Six numbers (1, 7, 8, 10, 11, 12) all mean equality, while 2 to 6 are not
// equal, greater, greater or equal, less, and less or equal.
TEST(DevConfigTables, EveryOperatorSignedAndUnsigned) {
  struct Case {
    int op;
    int lt, eq, gt;  // left < right, left = right, left > right
  } cases[] = {{1, 0, 1, 0},  {7, 0, 1, 0},  {8, 0, 1, 0},  {10, 0, 1, 0}, {11, 0, 1, 0}, {12, 0, 1, 0},
               {2, 1, 0, 1},  {3, 0, 0, 1},  {4, 0, 1, 1},  {5, 1, 0, 0},  {6, 1, 1, 0},  {0, -1, -1, -1},
               {9, -1, -1, -1}, {13, -1, -1, -1}, {255, -1, -1, -1}};
  // The operands are chosen to expose a mix-up of signedness. 0xFFFFFFFF read as signed is -1 and
  // would sort below 3, so the unsigned calls would return the opposite of what is expected for
  // operators 3 to 6.
  for (const Case& c : cases) {
    EXPECT_EQ(dev_CompareSigned(c.op, -5, 3), c.lt) << c.op;
    EXPECT_EQ(dev_CompareSigned(c.op, 3, 3), c.eq) << c.op;
    EXPECT_EQ(dev_CompareSigned(c.op, 3, -5), c.gt) << c.op;
    EXPECT_EQ(dev_CompareUnsigned(c.op, 3, 0xFFFFFFFFu), c.lt) << c.op;
    EXPECT_EQ(dev_CompareUnsigned(c.op, 7, 7), c.eq) << c.op;
    EXPECT_EQ(dev_CompareUnsigned(c.op, 0xFFFFFFFFu, 3), c.gt) << c.op;
  }
}

// The right side is written as setting id, type, size and value. A comparison gives -1 when the
// types differ, the size does not suit the type, or the operator is not allowed for it. The same
// bits answer differently by type: all ones is -1 for type 4, so less than 1 holds, but the
// largest number for type 5, so greater than 1 holds.
TEST(DevConfigTables, TypedComparisonsNeedOneTypeAndAFittingSize) {
  const std::int32_t minusOne = -1;
  const std::uint16_t word = 7;
  const BYTE byte = 2;
  const WCHAR* text = u"abc";
  struct Case {
    const char* what;
    int op;
    WORD leftType;
    const void* left;
    WORD leftSize;
    ConfigSettingValue right;
    int expected;
  } cases[] = {
      {"signed 32", 5, 4, &minusOne, 4, {1, 4, 4, 1}, 1},
      {"unsigned 32", 3, 5, &minusOne, 4, {1, 5, 4, 1}, 1},
      {"type 10 signed", 6, 10, &minusOne, 4, {1, 10, 4, 0}, 1},
      {"unsigned 16", 1, 3, &word, 2, {1, 3, 2, 7}, 1},
      {"byte", 4, 8, &byte, 1, {1, 8, 1, 3}, 0},
      {"types differ", 1, 3, &word, 2, {1, 2, 2, 7}, -1},
      {"result too wide", 1, 3, &word, 2, {1, 3, 4, 7}, -1},
      {"bool takes only eq and ne", 3, 1, &minusOne, 4, {1, 1, 4, 1}, -1},
      {"bool ne", 2, 1, &minusOne, 4, {1, 1, 4, 0}, 1},
      {"no such type", 1, 7, &minusOne, 4, {1, 7, 4, 0}, -1},
      {"operator 9", 9, 4, &minusOne, 4, {1, 4, 4, 0}, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dev_CompareTypedValues(c.op, c.leftType, c.left, c.leftSize, c.right), c.expected) << c.what;
  // "abc" with its terminator is four units of 2 bytes, which gives the size 8. The left text is
  // passed directly as a pointer, whereas the right one sits in the value field as a number. Texts
  // can be tested for equal and not equal; asking for an order (operator 3) gives -1.
  ConfigSettingValue same{1, 6, 8, reinterpret_cast<std::uintptr_t>(u"abc")};
  ConfigSettingValue other{1, 6, 8, reinterpret_cast<std::uintptr_t>(u"abd")};
  EXPECT_EQ(dev_CompareTypedValues(1, 6, text, 8, same), 1);
  EXPECT_EQ(dev_CompareTypedValues(2, 6, text, 8, other), 1);
  EXPECT_EQ(dev_CompareTypedValues(3, 6, text, 8, other), -1);
}

// Checks the conversation with the library from the raw log. The loop reduces it to the real calls
// while proving that each is wrapped in its own load and free, and the fixed positions then prove
// the opening order: the language, mode and community are set before the device is selected, and
// values are read after that.
TEST_F(DevConfig, TheLibraryRoadOpensInOrderAndLoadsTheLibraryAroundEveryCall) {
  DeviceConfigResult r;
  ASSERT_EQ(Query(Context(), &r), 1);
  const std::vector<std::string> calls = Lines(ReadTextFile(log_));
  std::vector<std::string> entries;
  for (size_t i = 0; i < calls.size(); ++i) {
    // The load and free lines are skipped here because they are checked as neighbours of a real
    // call below. The two assertions after this keep i - 1 from wrapping around and i + 1 inside
    // the vector.
    if (calls[i] == "load A" || calls[i] == "free A") continue;
    // Every call sits alone between a load and a free of the library.
    ASSERT_GE(i, 1u);
    ASSERT_LT(i + 1, calls.size());
    EXPECT_EQ(calls[i - 1], "load A") << calls[i];
    EXPECT_EQ(calls[i + 1], "free A") << calls[i];
    entries.push_back(calls[i]);
  }
  ASSERT_GE(entries.size(), 6u);
  EXPECT_EQ(entries[0], "OpenDevice TQ821OPEN TQ821FAMILY 0");
  EXPECT_EQ(entries[1], "SetAttribute _QVZADC_LangId 1033");
  EXPECT_EQ(entries[2], "SetAttribute _QVZADC_Mode 1");
  EXPECT_EQ(entries[3], "SetAttribute _QVZADC_CommunityName public-tq");
  EXPECT_EQ(entries[4], "SelectDevice IP_192.0.2.17 Venspar TQ821 n TQ821n");
  EXPECT_EQ(entries[5], "GetValueString _QVZADC_NetworkAddress 0");
  EXPECT_EQ(entries.back(), "CloseDevice");
  // Together with the check on the last entry this proves that the device is closed exactly once
  // and that no call follows the close.
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "CloseDevice"), 1);

  EXPECT_EQ(r.address.functionId, kFidNetworkAddress);
  EXPECT_EQ(Text(r.address.value), u"192.0.2.17");
  // The size counts bytes with the terminator: ten characters and a zero are 11 units of 2 bytes,
  // so 22.
  EXPECT_EQ(r.address.size, 22u);
  EXPECT_EQ(r.community.functionId, kFidCommunity);
  EXPECT_EQ(Text(r.community.value), u"tq-read");
  EXPECT_EQ(r.snmpVersion.functionId, kFidSnmpVersion);
  EXPECT_EQ(r.snmpVersion.type, 8);
  EXPECT_EQ(r.snmpVersion.size, 1u);
  EXPECT_EQ(r.snmpVersion.value, 3u);  // the low byte of 0x103
  dev_FreeConfigResult(&r);
  // Freeing also clears the list pointers, which is why tests can reuse one result object for the
  // next query.
  EXPECT_EQ(r.options, nullptr);
}

// Runs one query over the unchanged script and checks one setting per rule variant. The expected
// numbers follow from the script: trays 3 and 4 answer 1 and 0, so the bit rule sees mask 1, and a
// RAM size of 300 is not a key itself, so the rule takes the pair of the next key, 512.
TEST_F(DevConfig, EveryRuleVariantGivesItsValue) {
  DeviceConfigResult r;
  ASSERT_EQ(Query(Context(), &r), 1);
  struct Expect {
    WORD fid;
    bool option;
    std::uint64_t value;
  } expected[] = {
      {0x1003, true, 1},      // direct boolean
      {8300, false, 2048},    // direct integer at the rule's index 2
      {8301, false, 0},       // flag 0x8: the setting without the value
      {8303, false, 2},       // packed 1.5.9 = 0x010509: first key above it is 0x020000
      {0x1002, true, 20},     // equal key 2
      {8304, false, 2},       // first key not below 300 is 512
      {0x1001, true, 1},      // bits: tray 3 only = mask 1
      {8305, false, 1},       // equal byte key
      {8306, false, 800},     // typed key 8
      {8307, false, 1},       // capacity level of tray index 1: 500 sheets is not level 3
      {8308, false, 1},       // three trays
  };
  for (const Expect& e : expected) {
    // The rules feed two separate lists, and the flag says which one a setting belongs to. Looking
    // in the wrong list would report the setting as missing.
    auto v = e.option ? Find(r.options, r.optionCount, e.fid) : Find(r.others, r.otherCount, e.fid);
    ASSERT_TRUE(v.has_value()) << e.fid;
    EXPECT_EQ(v->value, e.value) << e.fid;
  }
  auto name = Find(r.others, r.otherCount, 8302);
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(Text(name->value), u"TQ821 in room 4");
  // "TQ821 in room 4" has 15 characters; with the terminator that is 16 units, or 32 bytes.
  EXPECT_EQ(name->size, 32u);  // the text's bytes with the terminator, not the setting's size
  // The options are the three ids 0x1001 to 0x1003 and the others the nine ids 8300 to 8308. The
  // setting that comes without a value (8301) still takes an entry, so it is part of the nine.
  EXPECT_EQ(r.optionCount, 3u);
  EXPECT_EQ(r.otherCount, 9u);
  dev_FreeConfigResult(&r);
}

// Shows what each rule variant does with an answer outside its keys. Range rules fall back to the
// last pair: version 255.255.255 packs to 0xFFFFFF, above every key, and gives 3. Rules that need
// an equal key give no setting at all, and the bit rule gives 0 for a mask it does not know.
TEST_F(DevConfig, RulesFallBackOrGiveNothingAsTheirVariantSays) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> changes;
    WORD fid;
    bool option;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"packed above every key: the last pair", {{"FwMajor 0", "255"}, {"FwMinor 0", "255"}, {"FwBuild 0", "255"}}, 8303, false, 3},
      {"not below: none, the last pair", {{"RamSize 0", "4096"}}, 8304, false, 3},
      {"not below: equal counts", {{"RamSize 0", "256"}}, 8304, false, 1},
      {"equal 16 without a key: no value", {{"FinisherKind 0", "5"}}, 0x1002, true, std::nullopt},
      {"equal 8 without a key: no value", {{"DuplexKind 0", "9"}}, 8305, false, std::nullopt},
      {"typed without a key: no value", {{"StaplerKind 0", "9"}}, 8306, false, std::nullopt},
      {"bits without a key: 0", {{"Tray3Present 0", "0"}, {"Tray4Present 0", "1"}}, 0x1001, true, 0},
      {"bits 1 and 2", {{"Tray4Present 0", "1"}}, 0x1001, true, 2},
      {"capacity 250 at index 1: 0", {{"InputTrayMaxCapacityInSheets 1", "250"}}, 8307, false, 0},
      {"two trays: not Ex1", {{"NumberOfInputTray 0", "2"}}, 8308, false, 0},
      {"failed read: no value", {{"MemorySize 2", ""}}, 8300, false, std::nullopt},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy of the base answers, so a change made for one rule cannot
    // influence the next. An empty replacement value stands for erasing the key, which turns the
    // read into a failure.
    auto script = BaseScript();
    for (const auto& [k, v] : c.changes) {
      if (v.empty())
        script.erase(k);
      else
        script[k] = v;
    }
    Script(script);
    DeviceConfigResult r;
    // The query has to succeed even in the case where a rule's attribute cannot be read: that
    // costs the one setting and nothing more. A missing tray attribute is treated differently and
    // ends the whole query.
    ASSERT_EQ(Query(Context(), &r), 1) << c.what;
    auto v = c.option ? Find(r.options, r.optionCount, c.fid) : Find(r.others, r.otherCount, c.fid);
    // Presence is compared on its own first, and the values only when both sides have one. A
    // missing setting is then reported as such and the empty optional is never dereferenced.
    EXPECT_EQ(v.has_value(), c.value.has_value()) << c.what;
    if (v && c.value) {
      EXPECT_EQ(v->value, *c.value) << c.what;
    }
    dev_FreeConfigResult(&r);
  }
}

// Follows three device trays through the paper search. A model paper matches within one
// millimetre: 210.4 mm is 0.4 off A4 and counts, 211.1 mm is 1.1 off and does not. What is left is
// tried against the custom sizes, then against the range the tray takes, and finally becomes the
// unknown paper.
TEST_F(DevConfig, TraysTakeModelPapersWithinAMillimetreThenCustomSizesThenTheTrayRange) {
  std::uint16_t bypass[5], upper[5], lower[5];
  // The five ids are, in order, the paper, the feed orientation, the media, the width and the
  // length. The first argument is the model's tray code and not the device's tray number: device
  // tray 2 lands in the upper cassette, whose code is 3, and device tray 3 in the lower one, whose
  // code is 2.
  ASSERT_TRUE(dlg_GetTraySettingIds(1, bypass));
  ASSERT_TRUE(dlg_GetTraySettingIds(3, upper));
  ASSERT_TRUE(dlg_GetTraySettingIds(2, lower));
  struct Case {
    const char* what;
    std::vector<CustomPaperSize> custom;
    WORD upperPaper;
  } cases[] = {
      {"a custom size 0.1 mm off", {{262, 1480, 2100}, {287, 2110, 2970}}, 287},
      {"no custom size: the tray's own size", {}, kPaperTrayCustom},
  };
  for (const Case& c : cases) {
    DeviceConfigResult r;
    ASSERT_EQ(Query(Context(), &r, c.custom), 1) << c.what;
    // Six slots are set aside for each of the three device trays, so the count is 18 whether or
    // not a slot gets filled. The slots of the third tray are 12 to 17.
    ASSERT_EQ(r.trayCount, 18u) << c.what;
    // Reads a number from the tray list and checks that its type is 3. A missing setting is
    // reported and answered with 0xDEAD, so the comparison that follows fails visibly and nothing
    // is read from an empty optional.
    auto value = [&](WORD fid) {
      auto v = Find(r.trays, r.trayCount, fid);
      EXPECT_TRUE(v.has_value()) << c.what << " " << fid;
      if (v) {
        EXPECT_EQ(v->type, 3) << fid;
      }
      return v ? v->value : 0xDEAD;
    };
    // Device tray 1 in the bypass: A4 though 0.4 mm wider.
    EXPECT_EQ(value(bypass[0]), 9u) << c.what;
    // The tray keeps the size it measured: A4 is recognised, yet the width stays 2104 and is not
    // rounded to the model's 2100.
    EXPECT_EQ(value(bypass[3]), 2104u);
    EXPECT_EQ(value(bypass[4]), 2970u);
    EXPECT_EQ(value(bypass[1]), 1u);  // direction 1, across (210.4) below along (297)
    EXPECT_EQ(value(bypass[2]), 2u);  // "transparency"
    // Device tray 2 in the upper cassette: 1.1 mm off A4 is no longer A4.
    EXPECT_EQ(value(upper[0]), c.upperPaper) << c.what;
    EXPECT_EQ(value(upper[3]), 2111u);
    EXPECT_EQ(value(upper[1]), 2u);   // direction 2
    EXPECT_EQ(value(upper[2]), 14u);  // customPaper2(...)
    // The text in the parentheses of customPaper2 goes to its own setting, 6400 plus the custom
    // number 2.
    auto custom = Find(r.trays, r.trayCount, 6402);
    ASSERT_TRUE(custom.has_value());
    EXPECT_EQ(Text(custom->value), u"Glossy 200");
    // Device tray 3 in the lower cassette (the finisher is of kind 20): too large.
    EXPECT_EQ(value(lower[0]), kPaperUnknown);
    EXPECT_EQ(value(lower[1]), 1u);  // direction 3 without feature 31
    EXPECT_EQ(value(lower[2]), kMediaNoMatch);
    dev_FreeConfigResult(&r);
  }
}

// A single negative dimension spoils the pair. The other one still reads 210.4 mm, but both size
// settings become 0, so no half-known format is shown. The query itself succeeds.
TEST_F(DevConfig, ANegativeDimensionGivesTheUnknownPaperAndNoSizes) {
  auto script = BaseScript();
  script["InputTrayMediaDimFeedDirChosen 0"] = "-1";
  Script(script);
  std::uint16_t bypass[5];
  ASSERT_TRUE(dlg_GetTraySettingIds(1, bypass));
  DeviceConfigResult r;
  ASSERT_EQ(Query(Context(), &r), 1);
  EXPECT_EQ(Find(r.trays, r.trayCount, bypass[0])->value, kPaperUnknown);
  EXPECT_EQ(Find(r.trays, r.trayCount, bypass[3])->value, 0u);
  EXPECT_EQ(Find(r.trays, r.trayCount, bypass[4])->value, 0u);
  dev_FreeConfigResult(&r);
}

// The lower cassette belongs to the model only if the finisher has value 20 or the lower unit is
// fitted. The device reports its third tray throughout; with both conditions false there is simply
// no model tray to assign it to.
TEST_F(DevConfig, WithoutTheConditionTheLowerCassetteIsNoDeviceTray) {
  auto script = BaseScript();
  script["FinisherKind 0"] = "1";     // finisher value 10
  script["Tray3Present 0"] = "0";     // lower unit value 0
  Script(script);
  std::uint16_t lower[5];
  ASSERT_TRUE(dlg_GetTraySettingIds(2, lower));
  DeviceConfigResult r;
  ASSERT_EQ(Query(Context(), &r), 1);
  EXPECT_FALSE(Find(r.trays, r.trayCount, lower[0]).has_value());
  // The slots of the unmatched device tray stay empty.
  ASSERT_EQ(r.trayCount, 18u);
  // Unfilled slots keep the setting id 0 while trayCount stays 18. Code that walks the list has to
  // skip id 0 and cannot take the count as the number of settings present.
  EXPECT_EQ(r.trays[12].functionId, 0);
  EXPECT_EQ(r.trays[17].functionId, 0);
  dev_FreeConfigResult(&r);
  // The lower unit alone satisfies the or-chain's second entry.
  script["Tray3Present 0"] = "1";
  Script(script);
  ASSERT_EQ(Query(Context(), &r), 1);
  EXPECT_TRUE(Find(r.trays, r.trayCount, lower[0]).has_value());
  dev_FreeConfigResult(&r);
}

// The script still answers every rule attribute, so the empty lists come from the model's older
// format alone. The bypass tray has no condition and is assigned; the lower cassette depends on
// one and is left out.
TEST_F(DevConfig, AModelWithoutRuleFlagsGivesNoRuleValuesAndOnlyUnconditionedTrays) {
  DddContext* old = Open(u"VTQ821O.DDD");
  ASSERT_NE(old, nullptr);
  std::uint16_t bypass[5], lower[5];
  ASSERT_TRUE(dlg_GetTraySettingIds(1, bypass));
  ASSERT_TRUE(dlg_GetTraySettingIds(2, lower));
  DeviceConfigResult r;
  ASSERT_EQ(Query(Context(nullptr, old), &r), 1);
  EXPECT_EQ(r.optionCount, 0u);
  EXPECT_EQ(r.otherCount, 0u);
  EXPECT_TRUE(Find(r.trays, r.trayCount, bypass[0]).has_value());
  EXPECT_FALSE(Find(r.trays, r.trayCount, lower[0]).has_value());
  // Below format 5632 the model has no features 49 and 60.
  EXPECT_EQ(r.community.functionId, 0);
  EXPECT_EQ(r.snmpVersion.functionId, 0);
  dev_FreeConfigResult(&r);
}

// Breaks the conversation at successive points. Whatever fails, the query returns 0 with an empty
// result, and the device is closed in all cases but the refused open, where there is nothing to
// close. The last case shows that a single missing tray attribute is enough to fail the query.
TEST_F(DevConfig, AFailedOpenOrReadEndsTheQueryAndClosesWhatWasOpened) {
  struct Case {
    const char* what;
    std::vector<std::string> controls;
    std::string erase;
    bool closed;
  } cases[] = {
      {"open refused", {"refuse OpenDevice"}, "", false},
      {"language id refused", {"refuse _QVZADC_LangId"}, "", true},
      {"mode refused", {"refuse _QVZADC_Mode"}, "", true},
      {"no device selected", {"refuse SelectDevice"}, "", true},
      {"no address", {}, "_QVZADC_NetworkAddress 0", true},
      {"no community", {}, "_QVZADC_CommunityName 0", true},
      {"no SNMP version", {}, "_QVZADC_SNMPVersion 0", true},
      {"a tray attribute missing", {}, "InputTrayMediaType 2", true},
  };
  for (const Case& c : cases) {
    auto script = BaseScript();
    if (!c.erase.empty()) script.erase(c.erase);
    Script(script, c.controls);
    DeviceConfigResult r;
    // A deliberately wrong count is planted before the call. Finding 0 afterwards proves that a
    // failed query resets the caller's result and does not just leave it untouched.
    r.optionCount = 77;
    EXPECT_EQ(Query(Context(), &r), 0) << c.what;
    EXPECT_EQ(r.optionCount, 0u) << c.what;
    EXPECT_EQ(r.options, nullptr) << c.what;
    const std::string log = ReadTextFile(log_);
    EXPECT_EQ(log.find("CloseDevice") != std::string::npos, c.closed) << c.what << "\n" << log;
    // Each call comes with its own load and free: nothing stays loaded.
    EXPECT_EQ(Lines(log).size() % 3, 0u) << c.what;
  }
}

// Queries once with the library beside the driver, then moves the module directory to a folder
// with the second build and queries again. The second log must mention only build B, which shows
// that the path is worked out anew and no earlier library is kept.
TEST_F(DevConfig, TwoModelsWithLibrariesAtTwoPathsWorkInOneProcess) {
  DeviceConfigResult r;
  ASSERT_EQ(Query(Context(), &r), 1);
  dev_FreeConfigResult(&r);
  EXPECT_NE(ReadTextFile(log_).find("load A"), std::string::npos);
  // A second driver folder with the other build of the library.
  std::string dirB;
  ASSERT_TRUE(tarn_MapPath(u"C:\\Drivers\\Second\\", dirB));
  std::filesystem::create_directories(dirB);
  std::filesystem::copy_file(TARN_DEVCFG_STANDIN_B, dirB + "/libtarncfg.so");
  tarncore::testing::SetModuleDirectory(u"C:\\Drivers\\Second\\");
  ASSERT_EQ(Query(Context(), &r), 1);
  const std::string log = ReadTextFile(log_);
  EXPECT_NE(log.find("load B"), std::string::npos) << log;
  EXPECT_EQ(log.find("load A"), std::string::npos) << log;
  EXPECT_EQ(Text(r.address.value), u"192.0.2.17");
  dev_FreeConfigResult(&r);
}

// The control line makes the library return a name without a terminator. The result is expected to
// be 255 characters, which leaves the last unit of a 256-unit buffer for the zero.
TEST_F(DevConfig, ALibraryTextWithoutItsEndIsCutInsideTheBuffer) {
  Script(BaseScript(), {"long SysName"});
  DeviceConfigResult r;
  ASSERT_EQ(Query(Context(), &r), 1);
  auto name = Find(r.others, r.otherCount, 8302);
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(Text(name->value), std::u16string(255, u'x'));
  dev_FreeConfigResult(&r);
}

// Both conditions have to hold: the queue's bidirectional attribute and a port of the accepted
// kinds. LPT1: and LPT3: pass while LPT4: does not, and a USB port without the attribute is
// refused as well.
TEST_F(DevConfig, LocalBidirectionalQueuesByPortAndAttribute) {
  struct Case {
    const char16_t* port;
    DWORD attributes;
    bool expected;
  } cases[] = {
      {u"LPT1:", PRINTER_ATTRIBUTE_ENABLE_BIDI, true},   {u"LPT3:", PRINTER_ATTRIBUTE_ENABLE_BIDI, true},
      {u"LPT1:", 0, false},                               {u"LPT4:", PRINTER_ATTRIBUTE_ENABLE_BIDI, false},
      {u"USB003", PRINTER_ATTRIBUTE_ENABLE_BIDI, true},  {u"USB003", 0, false},
      {u"COM1:", PRINTER_ATTRIBUTE_ENABLE_BIDI, false},  {u"IP_10.0.0.9", PRINTER_ATTRIBUTE_ENABLE_BIDI, false},
      {u"QVUSB001", PRINTER_ATTRIBUTE_ENABLE_BIDI, false},  // the model lacks feature 59
  };
  int n = 0;
  for (const Case& c : cases) {
    // Every case gets a queue of its own, named with a running letter from A on, because its port
    // and attributes are fixed when it is added. The failure text later takes five characters of
    // the port, which is the length of the shortest one, "LPT1:".
    const std::u16string name = u"Bidi " + std::u16string(1, static_cast<char16_t>(u'A' + n++));
    ASSERT_TRUE(tarn_AddPrinter(name.c_str(), tarn::testing::kSampleDriverName, c.port,
                                PRINTER_ATTRIBUTE_LOCAL | c.attributes, FALSE));
    HANDLE h = OpenPrinter(name.c_str());
    EXPECT_EQ(dev_IsLocalBidiPort(h, model_), c.expected) << std::string(c.port, c.port + 5);
    ClosePrinter(h);
  }
}

// The slot argument is read and written. Asking for slot 0 returns 1 and stores the number of
// slots, 20; the other pointers may then be null. Slots 1 to 20 return the paper code, and numbers
// on either side of that range return 0.
TEST_F(DevConfig, CustomPaperSlotsByNumber) {
  int slot = 0;
  EXPECT_EQ(dev_CollectCustomPaperSizes(&slot, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 1);
  EXPECT_EQ(slot, 20);
  const WCHAR* name = u"Photo";
  ASSERT_TRUE(fid_SetValueSized(kFidCustomNameBase + 6, nullptr, printerData_.data(), -1, kAttrText, &name));
  // The codes run in two blocks with a gap between them. The first ends at slot 5 with 266, and
  // slot 6 continues at 287, so a slot cannot be turned into a code by one addition over the whole
  // range.
  const std::pair<int, WORD> codes[] = {{1, 262}, {5, 266}, {6, 287}, {20, 301}};
  for (const auto& [s, code] : codes) {
    // A copy is passed because the function may write to the slot number, and the original is
    // still needed for the messages and the check on slot 6.
    int at = s;
    WORD c = 0, w = 0, l = 0;
    WCHAR text[32] = {};
    EXPECT_EQ(dev_CollectCustomPaperSizes(&at, printerData_.data(), &c, &w, &l, text, 32), code) << s;
    EXPECT_EQ(c, code);
    if (s == 6) {
      EXPECT_EQ(std::u16string(text), u"Photo");
    }
  }
  for (int bad : {-1, 21}) {
    int at = bad;
    WORD c = 0;
    EXPECT_EQ(dev_CollectCustomPaperSizes(&at, printerData_.data(), &c, nullptr, nullptr, nullptr, 0), 0);
  }
}

// --- the language-monitor road --------------------------------------------------

constexpr const char16_t* kMonitorName = u"Devcfg Test Monitor";
constexpr const char16_t* kMonitorKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Devcfg Test Monitor";

// The queue on USB001 goes through the stand-in language monitor, which
// answers the value names the spooler does not hold from its own key.
class DevConfigMonitor : public DevConfig {
 protected:
  void SetUp() override {
    // The base fixture comes first because it installs the driver and adds the queue that the
    // monitor is attached to. The queue is opened last, when its driver names the monitor and its
    // port has a file behind it.
    DevConfig::SetUp();
    ASSERT_TRUE(driver_.CopyIn(TARN_DEVCFG_MONITOR, "libtarndevlm.so"));
    ASSERT_TRUE(tarn_SetPrinterDriverMonitor(tarn::testing::kSampleDriverName, kMonitorName, u"tarndevlm.dll"));
    std::string dir;
    ASSERT_TRUE(tarn_MapPath(u"C:\\out", dir));
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(tarn_AddFilePort(u"USB001", u"C:\\out\\usb001.prn"));
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMonitorKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                              nullptr),
              ERROR_SUCCESS);
    printer_ = OpenPrinter(kUsbPrinter);
    ASSERT_NE(printer_, nullptr);
  }
  void TearDown() override {
    // Undoes SetUp from the outside in: the queue handle and the key are closed, then the ports,
    // and the base fixture goes last because it removes what the others were built on.
    if (printer_) ClosePrinter(printer_);
    if (key_) RegCloseKey(key_);
    tarn_ClosePrinterPorts();
    DevConfig::TearDown();
  }
  void Put(const char16_t* name, const void* data, DWORD size) {
    ASSERT_EQ(RegSetValueExW(key_, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  }
  // Writes the first bytes of a 32-bit number, which on a little-endian machine are its low ones:
  // the number 1 with size 2 becomes the bytes 1, 0. The size must not exceed 4, or the read would
  // run past the parameter.
  void PutNumber(const char16_t* name, std::uint32_t v, DWORD size) { Put(name, &v, size); }
  // The tray table: count, then eight fields per tray.
  void PutTrays(std::uint32_t count, const std::vector<std::vector<std::uint32_t>>& trays) {
    // The count is written as given and is not derived from the rows. Tests use this to announce
    // more trays than follow, or the value -1 that stands for a monitor without communication.
    std::vector<std::uint32_t> words{count};
    for (const auto& t : trays) words.insert(words.end(), t.begin(), t.end());
    Put(kLmInputTray, words.data(), static_cast<DWORD>(words.size() * 4));
  }
  std::string Asked() {
    // The size offered is one unit short of the buffer, which was cleared, so the text always ends
    // inside it. The monitor keeps the names it was asked for in this value, one per line; if it
    // is absent, the result is empty.
    WCHAR buf[4096] = {};
    DWORD size = sizeof buf - sizeof(WCHAR);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kMonitorKey, u"Asked", RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
      return "";
    std::string out;
    for (const WCHAR* p = buf; *p; ++p) out.push_back(static_cast<char>(*p));
    return out;
  }
  HKEY key_ = nullptr;
  HANDLE printer_ = nullptr;
};

// The same rules and tray mapping as on the library road, fed from monitor answers. Tray sizes
// arrive in tenths of a millimetre already, so 2104 must come out as 2104; scaling it a second
// time would lose the A4 match. Yes-or-no answers are 2 bytes wide and integers 4.
TEST_F(DevConfigMonitor, TheMonitorsAnswersGiveTraysAndRulesWithoutTheLibrary) {
  // number, kind, number, media, size code, width, length, feed
  PutTrays(3, {{1, 5, 1, 1, 2, 2104, 2970, 1}, {2, 3, 2, 13, 2, 2111, 2970, 2}, {3, 4, 3, 77, 0, 4000, 5000, 3}});
  PutNumber(u"LM_HardDisk", 1, 2);
  PutNumber(u"LM_MemorySize", 1024, 4);
  PutNumber(u"LM_FinisherKind", 2, 4);
  PutNumber(u"LM_Tray3Present", 1, 2);
  PutNumber(u"LM_Tray4Present", 0, 2);
  char sysName[32] = "TQ821 by USB";  // the monitor's 32-byte field
  Put(u"LM_SysName", sysName, sizeof sysName);
  std::uint16_t bypass[5], upper[5], lower[5];
  ASSERT_TRUE(dlg_GetTraySettingIds(1, bypass));
  ASSERT_TRUE(dlg_GetTraySettingIds(3, upper));
  ASSERT_TRUE(dlg_GetTraySettingIds(2, lower));

  DeviceConfigResult r;
  ASSERT_EQ(Query(Context(printer_), &r), 1);
  // Removing the log and finding nothing in it afterwards proves that no library call took place,
  // since every load would have left a line.
  EXPECT_EQ(ReadTextFile(log_), "");  // the library is never loaded
  const std::string asked = Asked();
  EXPECT_NE(asked.find("LM_InputTray\n"), std::string::npos) << asked;
  EXPECT_NE(asked.find("LM_HardDisk\n"), std::string::npos) << asked;
  EXPECT_EQ(r.address.functionId, 0);
  EXPECT_EQ(r.community.functionId, kFidCommunity);
  // The monitor knows no community, yet the setting is present with an empty text. Its size is 2,
  // the terminator alone.
  EXPECT_EQ(Text(r.community.value), u"");
  EXPECT_EQ(r.community.size, 2u);
  EXPECT_EQ(r.snmpVersion.value, kSnmpVersionFromMonitor);
  EXPECT_EQ(Find(r.options, r.optionCount, 0x1003)->value, 1u);
  EXPECT_EQ(Find(r.options, r.optionCount, 0x1002)->value, 20u);
  EXPECT_EQ(Find(r.options, r.optionCount, 0x1001)->value, 1u);
  EXPECT_EQ(Text(Find(r.others, r.otherCount, 8302)->value), u"TQ821 by USB");
  // Tray kind 3 (small) at tray number 2 is level 3, so index 1 gives 0.
  EXPECT_EQ(Find(r.others, r.otherCount, 8307)->value, 0u);
  EXPECT_EQ(Find(r.others, r.otherCount, 8308)->value, 1u);
  // 0.1 mm scaled once: 210.4 mm is A4.
  EXPECT_EQ(Find(r.trays, r.trayCount, bypass[0])->value, 9u);
  EXPECT_EQ(Find(r.trays, r.trayCount, bypass[3])->value, 2104u);
  EXPECT_EQ(Find(r.trays, r.trayCount, bypass[2])->value, 1u);  // code 1 "stationery"
  EXPECT_EQ(Find(r.trays, r.trayCount, upper[0])->value, kPaperTrayCustom);
  // Code 13 names "customPaper1" without a custom name: no model media.
  EXPECT_EQ(Find(r.trays, r.trayCount, upper[2])->value, kMediaNoMatch);
  EXPECT_EQ(Find(r.trays, r.trayCount, lower[0])->value, kPaperUnknown);
  EXPECT_EQ(Find(r.trays, r.trayCount, lower[1])->value, 1u);  // feed value 3 without feature 31
  dev_FreeConfigResult(&r);
}

// The size of an answer is checked against the kind asked for: 2 bytes for a yes-or-no value, 4
// for an integer, at most 512 for a text. A text of exactly 512 bytes passes the size limit but
// fills all of it with characters, and is refused for its length.
TEST_F(DevConfigMonitor, AnswersOfTheWrongSizeOrWithoutCommunicationAreRefused) {
  struct Case {
    const char* what;
    DWORD kind;
    const char16_t* value;
    std::vector<BYTE> bytes;
    bool ok;
  } cases[] = {
      {"boolean of 2 bytes", kAttrBool, u"LM_B", {1, 0}, true},
      {"boolean of 4 bytes", kAttrBool, u"LM_B", {1, 0, 0, 0}, false},
      {"integer of 2 bytes", kAttrInt, u"LM_I", {1, 0}, false},
      {"integer of 4 bytes", kAttrUInt, u"LM_I", {1, 0, 0, 0}, true},
      {"text of 1 byte", kAttrText, u"LM_T", {0}, true},
      {"text of 512 bytes", kAttrText, u"LM_T", std::vector<BYTE>(512, 'a'), false},  // 512 characters: too long
      {"text over 512 bytes", kAttrText, u"LM_T", std::vector<BYTE>(513, 0), false},
  };
  for (const Case& c : cases) {
    Put(c.value, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
    DeviceAttribute a;
    // The reader puts the "LM_" prefix on the name itself, so the test cuts it off: "LM_B" is
    // asked for as "B".
    const std::string name = std::string(c.value + 3, c.value + 4);
    EXPECT_EQ(dev_ReadDeviceAttribute(c.kind, printer_, nullptr, name.c_str(), 0, &a), c.ok ? 1 : 0) << c.what;
  }
  // Dimensions far beyond any paper: the unknown paper, no overflow.
  PutTrays(1, {{1, 5, 1, 1, 2, 0x7FFFFFFF, 0x7FFFFFFF, 1}});
  std::uint16_t bypass[5];
  ASSERT_TRUE(dlg_GetTraySettingIds(1, bypass));
  DeviceConfigResult r;
  ASSERT_EQ(Query(Context(printer_), &r), 1);
  EXPECT_EQ(Find(r.trays, r.trayCount, bypass[0])->value, kPaperUnknown);
  dev_FreeConfigResult(&r);
  // A monitor without communication answers -1 as the count.
  PutTrays(0xFFFFFFFFu, {});
  DeviceAttribute a;
  EXPECT_EQ(dev_ReadDeviceAttribute(kAttrInt, printer_, nullptr, kAttrTrayCount, 0, &a), 0);
  // A count beyond what came back is refused, so is a position past the count.
  PutTrays(2, {{1, 5, 1, 1, 2, 2100, 2970, 1}});
  // The header announces two trays but only one row follows, so even reading the count fails. A
  // caller can rely on a returned count being backed by that many rows.
  EXPECT_EQ(dev_ReadDeviceAttribute(kAttrInt, printer_, nullptr, kAttrTrayCount, 0, &a), 0);
  PutTrays(1, {{1, 5, 1, 1, 2, 2100, 2970, 1}});
  EXPECT_EQ(dev_ReadDeviceAttribute(kAttrInt, printer_, nullptr, kAttrTrayIndex, 0, &a), 1);
  // Positions count from 0, so with one tray the first is the last and position 1 is already
  // outside.
  EXPECT_EQ(dev_ReadDeviceAttribute(kAttrInt, printer_, nullptr, kAttrTrayIndex, 1, &a), 0);
  EXPECT_EQ(dev_ReadDeviceAttribute(kAttrText, printer_, nullptr, kAttrTrayIndex, 0, &a), 0);  // numbers only
}

}  // namespace

namespace {

TEST(DevConfigWebPage, OnlyHostNamesAndIpLiteralsBecomeAWebAddress) {
  // A null second member marks a host that must be refused. A text that looks like a numeric
  // address has to be a complete one: three parts, a part of 256 or a leading zero are not let
  // through as host names instead. IPv6 literals are put in brackets, because their colons would
  // otherwise read as the start of a port.
  const std::pair<const char*, const char*> cases[] = {
      {"192.0.2.17", "http://192.0.2.17/"},
      {"printer-4.example.net", "http://printer-4.example.net/"},
      {"TQ821", "http://TQ821/"},
      {"2001:db8::17", "http://[2001:db8::17]/"},
      {"fe80:0:0:0:1:2:3:4", "http://[fe80:0:0:0:1:2:3:4]/"},
      {"", nullptr},
      {"192.0.2.256", nullptr},
      {"192.0.2", nullptr},
      {"010.0.0.1", nullptr},
      {"evil.com/x?y", nullptr},
      {"a b", nullptr},
      {"\"x\" & calc", nullptr},
      {"file:///etc/passwd", nullptr},
      {"-lead.example", nullptr},
      {"trailing.", nullptr},
      {"user@host", nullptr},
      {"2001:db8::1::2", nullptr},
      {"1:2:3:4:5:6:7", nullptr},
  };
  for (const auto& [host, url] : cases) {
    WCHAR out[300] = {};
    EXPECT_EQ(dev_BuildWebPageAddress(host, out, 300), url ? 1 : 0) << host;
    if (url) {
      EXPECT_EQ(std::u16string(out), std::u16string(url, url + std::strlen(url))) << host;
    }
  }
  // A label of a DNS name may have 63 characters at most, so 64 is the first length to be refused.
  const std::string longLabel(64, 'a');
  WCHAR out[300] = {};
  EXPECT_EQ(dev_BuildWebPageAddress(longLabel.c_str(), out, 300), 0);
  // The finished address needs 18 characters and a terminator, 19 units in all. With room for 10
  // the function must report failure and not hand back a shortened address.
  EXPECT_EQ(dev_BuildWebPageAddress("192.0.2.17", out, 10), 0);  // does not fit
}

}  // namespace

// The address search talks to the library much as the query does, but in mode 2 and with the known
// address and SNMP version offered before the device is selected. The order of the list is part of
// the check: these settings have to be made before SelectDevice to take part in it.
TEST_F(DevConfig, FindingTheAddressOffersTheKnownOneAndTheSnmpVersion) {
  const BYTE version = 3;
  ASSERT_EQ(fid_SetValue(kFidSnmpVersion, nullptr, printerData_.data(), 8, 1, &version), 0);
  DeviceConfigLibraryInfo info;
  ASSERT_EQ(dev_GetConfigLibraryInfo(model_, u"IP_192.0.2.17", u"Venspar TQ821 n", kNetPrinter, &info), 1);
  // The log is cleared after the library information has been fetched, so the comparison below
  // sees the calls of the address search alone.
  std::remove(log_.c_str());
  WCHAR address[kAttrTextChars];
  ASSERT_EQ(dev_GetPrinterNetworkAddress(Context(), info, "192.0.2.5", address), 1);
  dev_FreeConfigLibraryInfo(&info);
  EXPECT_EQ(std::u16string(address), u"192.0.2.17");
  std::vector<std::string> entries;
  for (const std::string& l : Lines(ReadTextFile(log_)))
    if (l.rfind("load", 0) != 0 && l.rfind("free", 0) != 0) entries.push_back(l);
  const std::vector<std::string> expected = {
      "OpenDevice TQ821OPEN TQ821FAMILY 0", "SetAttribute _QVZADC_LangId 1033", "SetAttribute _QVZADC_Mode 2",
      "SetAttribute _QVZADC_EWSTryAddress 192.0.2.5", "SetAttribute _QVZADC_SNMPVersion 3",
      "SetAttribute _QVZADC_CommunityName public-tq", "SelectDevice IP_192.0.2.17 Venspar TQ821 n TQ821n",
      "GetValueString _QVZADC_NetworkAddress 0", "CloseDevice"};
  EXPECT_EQ(entries, expected);
}

namespace {

TEST(DevConfigStatusMonitor, ArgumentsAreQuotedSoThatTheyComeBackWhole) {
  // Backslashes are doubled only where they stand before a quote. A trailing one is doubled
  // because the closing quote follows it; left single, it would escape that quote and the argument
  // would run on. A backslash followed by a quote becomes three backslashes and a quote. The empty
  // text becomes a pair of quotes, so it still arrives as an argument.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"Desk", u"\"Desk\""},
      {u"Desk TQ821", u"\"Desk TQ821\""},
      {u"say \"hi\"", u"\"say \\\"hi\\\"\""},
      {u"C:\\dir\\", u"\"C:\\dir\\\\\""},
      {u"a\\\"b", u"\"a\\\\\\\"b\""},
      {u"", u"\"\""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(uiu_QuoteCommandArgument(text), quoted);
}

}  // namespace

namespace {

// A resource string of the driver's resource file.
std::u16string ResourceText(UINT id) {
  // LoadStringW returns the number of characters copied without the terminator, and 0 when the
  // string does not exist. The callers assert that the result is not empty, because a missing
  // string would silently shorten the registry path built from it.
  WCHAR buffer[260] = {};
  const int n = LoadStringW(utl_GetResourceModule(), id, buffer, 260);
  return n > 0 ? std::u16string(buffer, static_cast<size_t>(n)) : std::u16string();
}

}  // namespace

// Two registrations are needed before the status monitor starts: the program path under the base
// key, and a key for the model below it. The test creates them one after the other and starts a
// small program that writes down its arguments, so the quoting is checked by what a real child
// process receives.
TEST_F(DevConfig, TheStatusMonitorStartsWithThePrinterNameAsOneArgument) {
  // The registration as the resource file names it.
  const std::u16string base = ResourceText(kIdsMonitorKeyBase);
  const std::u16string models = ResourceText(kIdsMonitorModelKey);
  const std::u16string programValue = ResourceText(kIdsMonitorProgramValue);
  ASSERT_FALSE(base.empty());
  ASSERT_FALSE(models.empty());
  ASSERT_FALSE(programValue.empty());
  const std::u16string modelKey = base + models + u"Venspar TQ821 n";
  ASSERT_LE(modelKey.size(), kMonitorKeyChars);
  // The registered program is the argument writer.
  std::string dir;
  ASSERT_TRUE(tarn_MapPath(u"C:\\Monitor", dir));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(TARN_ARGV_WRITER, dir + "/tqstatus");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, base.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string program = u"C:\\Monitor\\tqstatus";
  // RegSetValueExW wants the size in bytes including the terminator, hence the added 1 and the
  // multiplication by the character size.
  ASSERT_EQ(RegSetValueExW(key, programValue.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()),
                           static_cast<DWORD>((program.size() + 1) * sizeof(WCHAR))),
            ERROR_SUCCESS);
  RegCloseKey(key);
  const std::string out = root_.path() + "/argv.out";
  setenv("TARN_ARGV_OUT", out.c_str(), 1);
  // The name combines what quoting has to survive: a space, inner quotes and a backslash at the
  // very end. An unquoted space would split it into several arguments.
  const WCHAR* name = u"Desk \"A\" TQ821\\";
  // Without the model's registration nothing starts.
  EXPECT_EQ(dev_LaunchStatusMonitor(utl_GetResourceModule(), model_, name), 0);
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, modelKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(dev_LaunchStatusMonitor(utl_GetResourceModule(), model_, name), 1);
  // The child writes its arguments once it runs: wait for them, generously.
  std::string argv;
  // Polls up to 3000 times with 10 ms between the reads, about 30 seconds in all. The loop ends as
  // soon as the file has content, so a quick child costs hardly any time.
  for (int i = 0; i < 3000 && argv.empty(); ++i) {
    argv = ReadTextFile(out);
    if (argv.empty()) Sleep(10);
  }
  unsetenv("TARN_ARGV_OUT");
  std::vector<std::string> args;
  // The child ends every argument with a zero byte, which lets arguments contain spaces and quotes
  // without doubt about where they end. A rest without its zero is dropped. Element 0 is the
  // program, so the printer name is expected in element 1.
  for (size_t at = 0; at < argv.size();) {
    const size_t end = argv.find('\0', at);
    if (end == std::string::npos) break;
    args.push_back(argv.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(args.size(), 2u) << argv;
  EXPECT_EQ(args[1], "/L:Desk \"A\" TQ821\\");
}

TEST_F(DevConfig, ThePageFormTakesTheQueueAndSettingsOfThePagesSheet) {
  // A dialog window holds the page's record (DWLP_USER).
  struct Dialog {
    // The dialog class is used because it provides the DWLP_USER slot that holds the page's
    // session. The destructor removes the window even when an assertion leaves the test early.
    HWND hwnd = CreateWindowExW(0, WC_DIALOG, u"page", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ~Dialog() { DestroyWindow(hwnd); }
    HWND get() const { return hwnd; }
  } page, bare;
  ASSERT_NE(page.get(), nullptr);
  HANDLE usb = OpenPrinter(kUsbPrinter);
  tarnui::SheetState sheet;
  HANDLE net = OpenPrinter(kNetPrinter);
  sheet.printer = net;  // not a local bidirectional queue: the library answers
  sheet.model = model_;
  tarnui::SheetSession session;
  session.sheet = &sheet;
  session.current.printerData = printerData_.data();
  // The page finds its settings through this pointer to a session on the test's stack. The session
  // is marked live only after the pointer is in place, and is marked as no longer live at the end,
  // before the object goes out of scope.
  SetWindowLongPtrW(page.get(), DWLP_USER, reinterpret_cast<LONG_PTR>(&session));
  pg_SetSessionRecordLive(&session, true);
  DeviceConfigResult r;
  std::remove(log_.c_str());
  EXPECT_EQ(dev_QueryDeviceConfiguration(page.get(), model_, u"IP_192.0.2.17", u"Venspar TQ821 n", kNetPrinter, 0,
                                         nullptr, &r),
            1);
  EXPECT_EQ(Text(r.address.value), u"192.0.2.17");
  dev_FreeConfigResult(&r);
  const std::string log = ReadTextFile(log_);
  // The page's settings give the community, the resource file the language.
  EXPECT_NE(log.find("SetAttribute _QVZADC_CommunityName public-tq"), std::string::npos) << log;
  EXPECT_NE(log.find("SetAttribute _QVZADC_LangId "), std::string::npos) << log;
  // The newline belongs to the pattern: without it the search for language 0 is not tied to the
  // end of the line. A 0 here would mean that the language had not been taken from the resources.
  EXPECT_EQ(log.find("SetAttribute _QVZADC_LangId 0\n"), std::string::npos) << log;
  // A window without a sheet opens no device.
  EXPECT_EQ(dev_QueryDeviceConfiguration(bare.get(), model_, u"IP_192.0.2.17", u"Venspar TQ821 n", kNetPrinter, 0,
                                         nullptr, &r),
            0);
  // The sheet of a local bidirectional queue takes the monitor's road: no library.
  sheet.printer = usb;
  std::remove(log_.c_str());
  // The return value is left unchecked, because no monitor is installed in this fixture and the
  // point is only which road is taken. The empty log proves that the library was not asked.
  dev_QueryDeviceConfiguration(page.get(), model_, u"USB001", u"Venspar TQ821 n", kUsbPrinter, 0, nullptr, &r);
  dev_FreeConfigResult(&r);
  EXPECT_EQ(ReadTextFile(log_), "");
  pg_SetSessionRecordLive(&session, false);
  // The session merely borrowed the fixture's printer data; the vector owns it and releases it.
  session.current.printerData = nullptr;
  ClosePrinter(usb);
  ClosePrinter(net);
}

// For n from 1 to 5 the media value is 12 + n and the name goes to setting 6400 + n, so
// customPaper3 gives 15 and 6403. The added ") (x)" shows where the name ends: the text after the
// first opening parenthesis is kept up to the last closing one, inner parentheses included.
TEST_F(DevConfig, CustomMediaNamesGoToTheirOwnSettings) {
  std::uint16_t upper[5];
  ASSERT_TRUE(dlg_GetTraySettingIds(3, upper));
  for (int n = 1; n <= 5; ++n) {
    auto script = BaseScript();
    const std::string name = "Own " + std::to_string(n);
    script["InputTrayMediaType 1"] = "customPaper" + std::to_string(n) + "(" + name + ") (x)";
    Script(script);
    DeviceConfigResult r;
    ASSERT_EQ(Query(Context(), &r), 1) << n;
    EXPECT_EQ(Find(r.trays, r.trayCount, upper[2])->value, static_cast<std::uint64_t>(12 + n)) << n;
    auto text = Find(r.trays, r.trayCount, static_cast<WORD>(6400 + n));
    ASSERT_TRUE(text.has_value()) << n;
    // The text runs to the last closing parenthesis.
    EXPECT_EQ(Text(text->value), tarn_FromUtf8(name + ") (x")) << n;
    dev_FreeConfigResult(&r);
  }
  // A name without the parenthesis is no custom media, and an empty one gives no name.
  auto script = BaseScript();
  script["InputTrayMediaType 1"] = "customPaper1";
  Script(script);
  DeviceConfigResult r;
  ASSERT_EQ(Query(Context(), &r), 1);
  EXPECT_EQ(Find(r.trays, r.trayCount, upper[2])->value, kMediaNoMatch);
  dev_FreeConfigResult(&r);
  // Empty parentheses still identify the custom media, 12 + 4 = 16, but with no name to store the
  // setting 6404 is left out.
  script["InputTrayMediaType 1"] = "customPaper4()";
  Script(script);
  ASSERT_EQ(Query(Context(), &r), 1);
  EXPECT_EQ(Find(r.trays, r.trayCount, upper[2])->value, 16u);
  EXPECT_FALSE(Find(r.trays, r.trayCount, 6404).has_value());
  dev_FreeConfigResult(&r);
}

// --- the printer-status button ---------------------------------------------------

class DevConfigStatusButton : public DevConfig {
 protected:
  void SetUp() override {
    DevConfig::SetUp();
    tarnplat::ResetShellCalls();
    // The printer and model names are settings of the page's DEVMODE.
    // (This model's samples leave some DEVMODE defaults unset; the names
    // are there, which is all these tests need.)
    devmode_.assign(dm_DevmodeSize(0), 0);
    // The defaults are built a second time, now with a DEVMODE, and this run covers the printer
    // data too. The community and the known address are therefore stored after it, so that they
    // are what the button finds.
    fid_BuildDefaults(model_, devmode_.data(), printerData_.data(), kNetPrinter);
    ASSERT_EQ(TextOf(kFidPrinterName), kNetPrinter);
    ASSERT_EQ(TextOf(kFidModelName), u"Venspar TQ821 n");
    const WCHAR* community = u"public-tq";
    ASSERT_TRUE(fid_SetValueSized(kFidCommunity, nullptr, printerData_.data(), -1, kAttrText, &community));
    const WCHAR* known = u"192.0.2.5";
    ASSERT_TRUE(fid_SetValueSized(kFidNetworkAddress, nullptr, printerData_.data(), -1, kAttrText, &known));
  }
  void TearDown() override {
    // The recorded calls outlive a single test, so they are cleared on the way out as well as on
    // the way in.
    tarnplat::ResetShellCalls();
    DevConfig::TearDown();
  }
  // The device reports `address` when asked for its own.
  void Reports(const std::string& address) {
    auto script = BaseScript();
    script["_QVZADC_NetworkAddress 0"] = address;
    Script(script);
  }
  // Reads a text setting in the same way as the code under test. The marker "(none)" stands for a
  // setting that cannot be read or is no text, which differs from one that is present but empty.
  std::u16string TextOf(WORD fid) {
    tarncore::FidValueHolder holder;
    std::uint16_t type = 0;
    std::int32_t size = 0;
    if (fid_GetValue(fid, devmode_.data(), printerData_.data(), &type, &size, &holder) != 0 || type != kAttrText)
      return u"(none)";
    const WCHAR* text = nullptr;
    // The holder contains the pointer to the text, not the text itself. The bytes are copied into
    // a pointer variable, which avoids reading them through a cast to another type.
    std::memcpy(&text, holder.bytes, sizeof text);
    return text ? std::u16string(text) : std::u16string();
  }
  DeviceConfigContext PageContext(HANDLE printer = nullptr) {
    DeviceConfigContext c = Context(printer);
    c.devmode = devmode_.data();
    return c;
  }
  // Clears the log and presses the button once. Without a handle the status monitor is not
  // considered and the call goes straight to the web page.
  int Press(HANDLE printer = nullptr, LPCWSTR port = u"IP_192.0.2.17") {
    std::remove(log_.c_str());
    return dev_OpenStatusMonitorOrWebPage(PageContext(printer), utl_GetResourceModule(), port);
  }
  std::vector<BYTE> devmode_;
};

TEST_F(DevConfigStatusButton, TheDevicesOwnAddressOpensItsWebPage) {
  struct Case {
    std::string reported;
    std::u16string url;
  } cases[] = {
      {"192.0.2.17", u"http://192.0.2.17/"},
      {"tq821.example.net", u"http://tq821.example.net/"},
      {"2001:db8::17", u"http://[2001:db8::17]/"},
  };
  for (const Case& c : cases) {
    Reports(c.reported);
    // Reset for every case, so that the count of one call and the element at position 0 belong to
    // the address just reported.
    tarnplat::ResetShellCalls();
    ASSERT_EQ(Press(), 1) << c.reported;
    const auto calls = tarnplat::ShellCalls();
    ASSERT_EQ(calls.size(), 1u) << c.reported;
    EXPECT_EQ(calls[0].verb, u"open");
    EXPECT_EQ(calls[0].file, c.url);
    EXPECT_EQ(calls[0].parameters, u"");
    EXPECT_EQ(calls[0].directory, u"");
    EXPECT_EQ(calls[0].show, SW_SHOW);
  }
  // The device was asked in the address-finding mode, with the known address.
  const std::string log = ReadTextFile(log_);
  EXPECT_NE(log.find("SetAttribute _QVZADC_Mode 2\n"), std::string::npos) << log;
  EXPECT_NE(log.find("SetAttribute _QVZADC_EWSTryAddress 192.0.2.5\n"), std::string::npos) << log;
  EXPECT_NE(log.find("CloseDevice"), std::string::npos) << log;
}

TEST_F(DevConfigStatusButton, AnAddressThatIsNoPlainHostOpensNothing) {
  // What the device reports is never trusted to be an address: none of
  // these may reach the shell, which would open them as files, other
  // schemes or other hosts' pages.
  const char* hostile[] = {
      "192.0.2.17/admin?x=1", "evil.example@192.0.2.17", "C:\\Windows\\notepad.exe", "file:///etc/passwd",
      "host name", "-tq821", "192.0.2.256", "", "\"192.0.2.17\"", "tq821.example.net.",
  };
  for (const char* h : hostile) {
    Reports(h);
    EXPECT_EQ(Press(), 0) << h;
  }
  // The calls are not reset inside the loop, so this one check covers all the addresses above.
  EXPECT_TRUE(tarnplat::ShellCalls().empty());
  // A character beyond 7 bits is no part of a host name, even where the
  // conversion to 8 bits would fold it into one.
  Reports("tq821\xC3\xA9.example.net");
  EXPECT_EQ(Press(), 0);
  EXPECT_TRUE(tarnplat::ShellCalls().empty());
}

TEST_F(DevConfigStatusButton, FailuresAreReportedAsFailures) {
  // The shell cannot open the page.
  Reports("192.0.2.17");
  // The page address is valid here and the shell is reached, hence one recorded call, but the
  // shell reports an error. The button must pass that on as 0 and not count the attempt as
  // success.
  tarnplat::FailShellCalls();
  EXPECT_EQ(Press(), 0);
  EXPECT_EQ(tarnplat::ShellCalls().size(), 1u);
  tarnplat::ResetShellCalls();
  // The device cannot be selected, or does not tell its address.
  Script(BaseScript(), {"refuse SelectDevice"});
  EXPECT_EQ(Press(), 0);
  Script(BaseScript(), {"fail _QVZADC_NetworkAddress"});
  EXPECT_EQ(Press(), 0);
  // Without the settings block (the known address) nothing is asked.
  Reports("192.0.2.17");
  DeviceConfigContext c = PageContext();
  // The printer and model names come from the DEVMODE and remain readable. The known address lives
  // in the printer data, so its absence alone stops the way to the web page.
  c.printerData = nullptr;
  EXPECT_EQ(dev_OpenStatusMonitorOrWebPage(c, utl_GetResourceModule(), u"IP_192.0.2.17"), 0);
  EXPECT_TRUE(tarnplat::ShellCalls().empty());
}

TEST_F(DevConfigStatusButton, ALocalBidirectionalQueueStartsTheStatusMonitorElseTheWebPage) {
  HANDLE usb = OpenPrinter(kUsbPrinter);
  ASSERT_NE(usb, nullptr);
  Reports("192.0.2.17");
  // No status monitor registered for the model: the web page instead.
  EXPECT_EQ(Press(usb, u"USB001"), 1);
  // The queue qualifies for the status monitor, but its start fails without a registration. That
  // failure must lead on to the web page, and the press still counts as a success.
  ASSERT_EQ(tarnplat::ShellCalls().size(), 1u);
  EXPECT_EQ(tarnplat::ShellCalls()[0].file, u"http://192.0.2.17/");
  tarnplat::ResetShellCalls();

  // The status monitor registered (the argument writer as its program):
  // it starts and the web page stays closed.
  const std::u16string base = ResourceText(kIdsMonitorKeyBase);
  const std::u16string modelKey = base + ResourceText(kIdsMonitorModelKey) + u"Venspar TQ821 n";
  const std::u16string programValue = ResourceText(kIdsMonitorProgramValue);
  std::string dir;
  ASSERT_TRUE(tarn_MapPath(u"C:\\Monitor", dir));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(TARN_ARGV_WRITER, dir + "/tqstatus");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, modelKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, base.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string program = u"C:\\Monitor\\tqstatus";
  ASSERT_EQ(RegSetValueExW(key, programValue.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()),
                           static_cast<DWORD>((program.size() + 1) * sizeof(WCHAR))),
            ERROR_SUCCESS);
  RegCloseKey(key);
  const std::string out = root_.path() + "/argv.out";
  setenv("TARN_ARGV_OUT", out.c_str(), 1);
  EXPECT_EQ(Press(usb, u"USB001"), 1);
  // No shell call and an empty library log together show that a started status monitor ends the
  // work: the device is not even asked for its address.
  EXPECT_TRUE(tarnplat::ShellCalls().empty());
  EXPECT_EQ(ReadTextFile(log_), "");  // the library is not asked
  // The child writes its arguments once it runs: wait for them, generously.
  std::string argv;
  for (int i = 0; i < 3000 && argv.empty(); ++i) {
    argv = ReadTextFile(out);
    if (argv.empty()) Sleep(10);
  }
  unsetenv("TARN_ARGV_OUT");
  // The printer name is the page's printer-name setting.
  EXPECT_NE(argv.find(std::string("/L:") + "Network TQ821"), std::string::npos) << argv;

  // A network queue never starts the status monitor.
  EXPECT_EQ(Press(), 1);
  // The list was empty before this press, so the single call is the web page opened for it,
  // although the status monitor is still registered for the model.
  EXPECT_EQ(tarnplat::ShellCalls().size(), 1u);
  ClosePrinter(usb);
}

// Calls the form that takes just a window and a model. Everything else has to be gathered from the
// page: the queue handle from the sheet, the port from the queue's printer information, and the
// names and known address from the session's settings blocks.
TEST_F(DevConfigStatusButton, ThePageFormTakesTheQueueItsPortAndTheSheetsSettings) {
  struct Dialog {
    HWND hwnd = CreateWindowExW(0, WC_DIALOG, u"page", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ~Dialog() { DestroyWindow(hwnd); }
    HWND get() const { return hwnd; }
  } page, bare;
  ASSERT_NE(page.get(), nullptr);
  HANDLE net = OpenPrinter(kNetPrinter);
  ASSERT_NE(net, nullptr);
  tarnui::SheetState sheet;
  sheet.printer = net;
  sheet.model = model_;
  tarnui::SheetSession session;
  session.sheet = &sheet;
  session.current.devmode = devmode_.data();
  session.current.printerData = printerData_.data();
  SetWindowLongPtrW(page.get(), DWLP_USER, reinterpret_cast<LONG_PTR>(&session));
  pg_SetSessionRecordLive(&session, true);
  Reports("192.0.2.17");
  std::remove(log_.c_str());
  EXPECT_EQ(dev_OpenStatusMonitorOrWebPage(page.get(), model_), 1);
  ASSERT_EQ(tarnplat::ShellCalls().size(), 1u);
  // The page becomes the owner window of the shell call, so messages the shell shows belong to the
  // dialog.
  EXPECT_EQ(tarnplat::ShellCalls()[0].owner, page.get());
  EXPECT_EQ(tarnplat::ShellCalls()[0].file, u"http://192.0.2.17/");
  // The device was selected on the queue's own port.
  const std::string log = ReadTextFile(log_);
  EXPECT_NE(log.find("SelectDevice IP_192.0.2.17 Venspar TQ821 n TQ821n"), std::string::npos) << log;
  // A window without a sheet opens nothing.
  tarnplat::ResetShellCalls();
  // With no sheet behind the window there is no queue, no port name and no settings to read the
  // printer name from, so the function returns 0 before it asks a device or the shell.
  EXPECT_EQ(dev_OpenStatusMonitorOrWebPage(bare.get(), model_), 0);
  EXPECT_TRUE(tarnplat::ShellCalls().empty());
  // The session is taken out of use before its borrowed pointers are cleared, and the queue handle
  // is closed last, when the sheet that refers to it can no longer be reached through the page.
  pg_SetSessionRecordLive(&session, false);
  session.current.devmode = nullptr;
  session.current.printerData = nullptr;
  ClosePrinter(net);
}
