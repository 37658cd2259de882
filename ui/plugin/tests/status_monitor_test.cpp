// The status-monitor link: the key base stored at the printer's
// initialisation, the key rewritten and counted by document sheets, and the
// printer utility started with the queue's name as one argument.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "plugin_fixture.h"
#include "scoped_env.h"
#include "tarncore/fid.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/printer_data.h"
#include "tarndevmode/printer_info.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_file.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/winreg.h"
#include "tarnstore/pd_user.h"
#include "tarnui/plugin.h"
#include "tarnui/print_checks.h"
#include "tarnui/status_monitor.h"
#include "tarnui/ui_text.h"

namespace {

// One recorded start of the printer utility. Both strings are owned copies, so they can still be
// compared after the launching call has returned.
struct Launch {
  std::u16string program;
  std::u16string line;
};
// Global because the launcher is installed as a plain function pointer with no context argument.
// SetUp empties the list and resets the flag below, so no test sees another's launches.
std::vector<Launch> g_launches;
bool g_launchSucceeds = true;

// Stands in for starting a process. The attempt is recorded before the scripted answer is given,
// so a launch told to fail is listed too.
bool RecordLaunch(LPCWSTR program, std::u16string* line) {
  g_launches.push_back({program, *line});
  return g_launchSucceeds;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed mapping
// is reported and the caller goes on with whatever is in host.
std::string MonitorHostPath(const std::u16string& windowsPath) {
  std::string host;
  EXPECT_TRUE(tarn_MapPath(windowsPath, host)) << tarn_ToUtf8(windowsPath);
  return host;
}

// The two strings differ by 0x00040000, which is bit 18 of this 32-bit word; 32 + 18 gives the bit
// number 50 used below.
constexpr const char* kMonitorFeatureWords = "section 39 0x00004583";
// The same words with bit 50 (the model's own status page) added.
constexpr const char* kStatusPageWords = "section 39 0x00044583";

// Holds one queue with its context, printer data and devmode, and swaps the process launcher for
// RecordLaunch. Tests call the sheet hooks through Start and End, then read the results back from
// the monitor key, the launch list and the message box log.
class StatusMonitorTest : public uiplugintest::SamplePrinterTest {
 protected:
  // The base class goes first because Open needs printer_. An ASSERT inside Open only leaves Open,
  // so the wrapper is what stops SetUp as well.
  void SetUp() override {
    SamplePrinterTest::SetUp();
    g_launches.clear();
    g_launchSucceeds = true;
    tarnui::dev_SetProcessLauncher(RecordLaunch);
    ASSERT_NO_FATAL_FAILURE(Open(printer_));
  }
  // The null launcher removes RecordLaunch again. The context is closed before the printer handle
  // it may have been opened on, and both before the base class tears down. queue_ is not closed
  // here, as it only repeats printer_ or variant_.
  void TearDown() override {
    tarnui::dev_SetProcessLauncher(nullptr);
    if (context_) ddd_CloseContext(context_);
    if (variant_) ClosePrinter(variant_);
    SamplePrinterTest::TearDown();
  }

  // The queue's model and settings, with the link on and the printer's
  // address, community and SNMP version set.
  void Open(HANDLE printer) {
    // A test may call Open a second time to move the fixture to variant_, so the context from
    // SetUp is closed first. Both buffers are then zeroed afresh and no setting carries over from
    // the earlier queue.
    if (context_) ddd_CloseContext(context_);
    queue_ = printer;
    context_ = ddd_OpenContext(printer);
    ASSERT_NE(context_, nullptr);
    printerData_.assign(tarndm::kPrinterDataSize, 0);
    devmode_.assign(dm_DevmodeSize(0), 0);
    ASSERT_TRUE(pd_LoadPrinterData(printer, printerData_.data(), context_));
    // The settings are written after pd_LoadPrinterData, which fills the same printer data and
    // could otherwise replace them.
    ASSERT_NO_FATAL_FAILURE(SetNumber(tarncore::fid::kStatusLink, 1));
    ASSERT_NO_FATAL_FAILURE(SetText(tarncore::fid::kDeviceAddress, u"192.0.2.7"));
    ASSERT_NO_FATAL_FAILURE(SetText(tarncore::fid::kSnmpCommunity, u"public"));
    ASSERT_NO_FATAL_FAILURE(SetNumber(tarncore::fid::kSnmpVersion, 2));
  }
  // Reads the setting first only to learn its type, then writes the new value with that type. The
  // value read is not used.
  void SetNumber(std::uint16_t id, std::uint32_t value) {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    ASSERT_EQ(fid_GetValue(id, devmode_.data(), printerData_.data(), &type, &size, &holder), tarndm::kDmaOk) << id;
    ASSERT_EQ(fid_SetValueTypedV(devmode_.data(), printerData_.data(), id, type, value), tarndm::kDmaOk) << id;
  }
  // The size is in bytes and includes the terminator: u"public" gives (6 + 1) * 2 = 14. The call
  // receives the address of the text pointer, not the text itself.
  void SetText(std::uint16_t id, const char16_t* text) {
    const WCHAR* p = text;
    ASSERT_EQ(fid_SetValue(id, devmode_.data(), printerData_.data(), 6,
                           static_cast<std::int32_t>((std::char_traits<char16_t>::length(text) + 1) * 2), &p),
              tarndm::kDmaOk)
        << id;
  }
  void Start() { dev_OnDocumentSheetStart(queue_, context_, devmode_.data(), printerData_.data()); }
  void End() { dev_OnDocumentSheetEnd(queue_, context_, devmode_.data(), printerData_.data()); }

  // The key's value, or an empty vector when it cannot be read.
  std::vector<BYTE> Value(const char16_t* name) {
    std::vector<BYTE> v;
    // Every failure becomes an empty vector here. A test that must tell a missing value from a
    // missing key base calls dev_ReadMonitorValue directly.
    if (dev_ReadMonitorValue(queue_, &v, name) != tarnui::kMonitorValueRead) v.clear();
    return v;
  }
  // Returns "<missing>" for a value too short to hold one character, so an absent value cannot
  // pass for an empty text. For u"public" the 14 bytes become 7 units, and dropping the terminator
  // leaves 6.
  std::u16string Text(const char16_t* name) {
    const auto v = Value(name);
    if (v.size() < 2) return u"<missing>";
    std::u16string s(v.size() / 2, 0);
    std::memcpy(s.data(), v.data(), s.size() * 2);
    EXPECT_EQ(s.back(), 0) << tarn_ToUtf8(name);  // written with its terminator
    if (!s.empty() && s.back() == 0) s.pop_back();
    return s;
  }
  // A value that is absent or not exactly four bytes long leaves 0xDEADBEEF, which tests compare
  // against to show that no counter was written.
  DWORD Number(const char16_t* name) {
    const auto v = Value(name);
    DWORD n = 0xDEADBEEF;
    if (v.size() == sizeof n) std::memcpy(&n, v.data(), sizeof n);
    return n;
  }
  // The text is copied before its buffer is freed. Failure gives an empty string, so a caller
  // comparing with the result should first check that it is not empty.
  std::u16string DriverFile(int selector) {
    WCHAR* text = nullptr;
    std::u16string out;
    if (ddd_GetDriverFileName(&context_->primary, selector, &text) == kDddOk && text) out = text;
    if (text) ddd_FreeBuffer(text);
    return out;
  }
  // The file name is appended directly, so the directory must come with its trailing separator.
  // The result depends on queue_, so call it after Open has selected the queue under test.
  std::u16string UtilityPath() {
    WCHAR* dir = utl_GetDriverDirectory(queue_);
    EXPECT_NE(dir, nullptr);
    std::u16string path = dir ? std::u16string(dir) + u"tarnutil.exe" : u"";
    if (dir) GlobalFree(dir);
    return path;
  }
  // Adds and opens a printer but does not switch the fixture to it: the test must still call
  // Open(variant_). Tests that only need another queue name pass the same feature words for both.
  // Call it once per test, since a second call would overwrite the handle that TearDown closes.
  bool UseVariant(const char16_t* name, const std::string& to) {
    if (!AddVariant(name, kMonitorFeatureWords, to)) return false;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    return OpenPrinterW(const_cast<LPWSTR>(name), &variant_, &defaults);
  }

  tarn::testing::MessageBoxRecorder boxes_;
  // The queue the helpers act on, not owned: either printer_ or variant_.
  HANDLE queue_ = nullptr;
  HANDLE variant_ = nullptr;
  DddContext* context_ = nullptr;
  std::vector<std::uint8_t> printerData_;
  std::vector<std::uint8_t> devmode_;
};

TEST_F(StatusMonitorTest, KeyFollowsTwoOpenSheetsAndOneClose) {
  WCHAR base[tarnui::kMonitorKeyBaseChars] = {};
  ASSERT_FALSE(dev_GetMonitorKeyBase(queue_, base));  // made at the first sheet
  // Neither call has a key base to work with, yet the answers differ: a null vector gets
  // kMonitorValueMissing, a usable one kMonitorValueNoKeyBase.
  EXPECT_EQ(dev_ReadMonitorValue(queue_, nullptr, u"x"), tarnui::kMonitorValueMissing);
  std::vector<BYTE> none;
  EXPECT_EQ(dev_ReadMonitorValue(queue_, &none, tarnui::kMonitorReferenceCounter), tarnui::kMonitorValueNoKeyBase);
  Start();
  Start();
  End();

  // The key base: the model's per-user base and the identity in hex.
  ASSERT_TRUE(dev_GetMonitorKeyBase(queue_, base));
  BYTE id[16];
  ASSERT_TRUE(pd_ReadPrnId(queue_, id));
  std::u16string hex;
  // Writes the high half of each byte first, so 0x3A becomes "3A" and the 16 bytes give 32 digits.
  for (BYTE b : id)
    for (int shift : {4, 0}) hex.push_back(u"0123456789ABCDEF"[(b >> shift) & 15]);
  EXPECT_EQ(std::u16string(base), u"Software\\Venspar\\TQ820d\\" + hex);
  HKEY key = nullptr;
  // Opens the key through the registry itself, so its place under the current user is checked
  // without relying on dev_ReadMonitorValue.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (std::u16string(base) + u"\\StatusMonitor").c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);

  EXPECT_EQ(Number(tarnui::kMonitorReferenceCounter), 1u);
  EXPECT_EQ(Text(tarnui::kMonitorDeviceAddress), u"192.0.2.7");
  EXPECT_EQ(Text(tarnui::kMonitorCommunity), u"public");
  // Without this check, a failed lookup could match a stored value that holds only a terminator.
  ASSERT_FALSE(DriverFile(tarnui::kDriverFileMonitorData).empty());
  EXPECT_EQ(Text(tarnui::kMonitorDataFile), DriverFile(tarnui::kDriverFileMonitorData));
  EXPECT_EQ(Text(tarnui::kMonitorPalvernFile), DriverFile(tarnui::kDriverFilePalvern));
  EXPECT_EQ(Number(tarnui::kMonitorPollingInterval), 10u);
  EXPECT_EQ(Number(tarnui::kMonitorSnmpVersion), 2u);
  auto* driver = static_cast<DRIVER_INFO_3W*>(pd_GetPrinterDriverInfo(queue_, 3));
  ASSERT_NE(driver, nullptr);
  // The driver may name no help file, and then the value must be absent rather than a bare
  // ",1300".
  if (driver->pHelpFile && *driver->pHelpFile) {
    EXPECT_EQ(Text(tarnui::kMonitorHelpFileId), std::u16string(uiu_PathFileName(driver->pHelpFile)) + u",1300");
  } else {
    EXPECT_TRUE(Value(tarnui::kMonitorHelpFileId).empty());
  }
  GlobalFree(driver);

  // Each sheet started the utility, without "-u", with the queue's name.
  ASSERT_EQ(g_launches.size(), 2u);
  // Two starts and one end gave two launches, so closing a sheet starts nothing. The program is
  // passed unquoted, while the line quotes the path and the name separately.
  for (const auto& l : g_launches) {
    EXPECT_EQ(l.program, UtilityPath());
    EXPECT_EQ(l.line, u"\"" + UtilityPath() + u"\" \"" + std::u16string(Name()) + u"\"");
  }
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
}

TEST_F(StatusMonitorTest, ClosingCountsDownNeverBelowZero) {
  // The last case shows that only the low 16 bits are counted: 0x10005 holds 5 there, so closing
  // leaves 4 and not 0x10004.
  struct Case {
    DWORD before, after;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {5, 4}, {0x10005, 4}};
  for (const auto& c : cases) {
    // No sheet has been opened in this test, so the first write also has to create the key base.
    ASSERT_TRUE(dev_WriteMonitorValue(queue_, context_, &c.before, sizeof c.before, REG_DWORD,
                                      tarnui::kMonitorReferenceCounter));
    End();
    EXPECT_EQ(Number(tarnui::kMonitorReferenceCounter), c.after) << c.before;
  }
  // A counter that cannot rise further stays.
  const DWORD top = 0xFFFFFFFF;
  ASSERT_TRUE(
      dev_WriteMonitorValue(queue_, context_, &top, sizeof top, REG_DWORD, tarnui::kMonitorReferenceCounter));
  // An increment that wrapped would store 0, as if no sheet were open.
  Start();
  EXPECT_EQ(Number(tarnui::kMonitorReferenceCounter), top);
}

TEST_F(StatusMonitorTest, NothingWithoutTheLink) {
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarncore::fid::kStatusLink, 0));
  Start();
  End();
  EXPECT_FALSE(dev_IsMonitorLinkOn(context_, devmode_.data(), printerData_.data()));
  EXPECT_EQ(Number(tarnui::kMonitorReferenceCounter), 0xDEADBEEFu);  // no key, no counter
  EXPECT_TRUE(g_launches.empty());

  // A model with its own status page: the link never applies.
  ASSERT_TRUE(UseVariant(u"Web status printer", kStatusPageWords));
  // Open turns kStatusLink on again, so from here only the model's feature bit can keep the link
  // off.
  ASSERT_NO_FATAL_FAILURE(Open(variant_));
  EXPECT_FALSE(dev_IsMonitorLinkOn(context_, devmode_.data(), printerData_.data()));
  Start();
  EXPECT_EQ(Number(tarnui::kMonitorReferenceCounter), 0xDEADBEEFu);
  EXPECT_TRUE(g_launches.empty());
}

TEST_F(StatusMonitorTest, PrinterInitialisationStoresTheKeyBase) {
  WCHAR base[tarnui::kMonitorKeyBaseChars] = {};
  ASSERT_FALSE(dev_GetMonitorKeyBase(queue_, base));
  EXPECT_TRUE(DrvPrinterEvent(Name(), PRINTER_EVENT_INITIALIZE, 0, 0));
  ASSERT_TRUE(dev_GetMonitorKeyBase(queue_, base));
  EXPECT_EQ(std::u16string(base).rfind(u"Software\\Venspar\\TQ820d\\", 0), 0u);
  // The identity's 16 bytes take two hex digits each, hence 32 characters after the prefix.
  EXPECT_EQ(std::u16string(base).size(), std::u16string(u"Software\\Venspar\\TQ820d\\").size() + 32);
  // The counter starts from the stored base.
  Start();
  EXPECT_EQ(Number(tarnui::kMonitorReferenceCounter), 1u);
}

TEST_F(StatusMonitorTest, UtilityLinesQuoteTheName) {
  // The name has spaces, quotes and a part that looks like an option. In the expected lines it
  // stays one quoted argument with each inner quote escaped by a backslash; only the third
  // parameter adds "-u", outside the quotes.
  const char16_t* name = u"Office 3 \"West\" -x";
  ASSERT_TRUE(UseVariant(name, kMonitorFeatureWords));
  ASSERT_NO_FATAL_FAILURE(Open(variant_));
  EXPECT_EQ(dev_LaunchPrinterUtility(queue_, nullptr, true), 1);
  EXPECT_EQ(dev_LaunchPrinterUtility(queue_, nullptr, false), 1);
  ASSERT_EQ(g_launches.size(), 2u);
  const std::u16string program = u"\"" + UtilityPath() + u"\"";
  EXPECT_EQ(g_launches[0].line, program + u" \"Office 3 \\\"West\\\" -x\" -u");
  EXPECT_EQ(g_launches[1].line, program + u" \"Office 3 \\\"West\\\" -x\"");

  // A utility that does not start warns with its file name.
  g_launchSucceeds = false;
  EXPECT_EQ(dev_LaunchPrinterUtility(queue_, nullptr, true), 0);
  const auto log = tarnplat::MessageBoxLog();
  // Exactly one box also shows that the two successful launches above gave no warning.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].caption, u"Printer settings");
  EXPECT_NE(log[0].text.find(u"tarnutil.exe"), std::u16string::npos);
}

// Through the platform's CreateProcessW: the program writes back its argv,
// so the name is seen arriving as one argument.
TEST_F(StatusMonitorTest, UtilityReceivesTheNameAsOneArgument) {
  // Takes RecordLaunch out, so that this test starts a real process.
  tarnui::dev_SetProcessLauncher(nullptr);
  const char16_t* name = u"Office 3 \"West\" -x";
  ASSERT_TRUE(UseVariant(name, kMonitorFeatureWords));
  ASSERT_NO_FATAL_FAILURE(Open(variant_));
  // Puts the argv writer where the utility is expected. This must follow Open(variant_), because
  // UtilityPath asks for the directory of queue_.
  std::filesystem::copy_file(TARN_ARGV_WRITER, MonitorHostPath(UtilityPath()),
                             std::filesystem::copy_options::overwrite_existing);
  const std::string out = root_.path() + "/argv";
  // Set before the launch so that the child process inherits it.
  snmptest::ScopedEnv env("TARN_ARGV_OUT", out);
  ASSERT_EQ(dev_LaunchPrinterUtility(queue_, nullptr, true), 1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string all;
  // The writer may still be writing: wait for its last argument's end.
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream in(out, std::ios::binary);
    all.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The explicit length 3 keeps the zero byte in the searched text, and the size check keeps
    // all.size() - 3 from wrapping. On a timeout the loop simply ends and the checks below judge
    // what was read.
    if (all.size() >= 3 && all.compare(all.size() - 3, 3, std::string("-u\0", 3)) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::vector<std::string> args;
  std::size_t start = 0;
  // Each argument ends with a zero byte; a tail without one is dropped.
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i] == 0) {
      args.push_back(all.substr(start, i - start));
      start = i + 1;
    }
  // Program, name and "-u". A name split at its spaces would give more than three.
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[1], "Office 3 \"West\" -x");
  EXPECT_EQ(args[2], "-u");
}

}  // namespace
