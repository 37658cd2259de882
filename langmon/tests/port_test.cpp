// The monitor's entry, port contexts, the port list, port kinds, MyPortMode,
// Winsock's life and the heap helpers, with a recording port monitor
// underneath.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tarnnet/standin.h>
#include <tarnplat/tarnspool.h>
#include <tarnplat/testing/exports_check.h>
#include <tarnplat/testing/temp_root.h>
#include <tarnplat/winlocale.h>
#include <tarnplat/winsock2.h>

#include "monitor_fixture.h"

using namespace tarnlm;

namespace {

// A port monitor that opens every port except "Refused" and counts closes.
struct FakePortMonitor {
  // The counters are static because the monitor table holds plain function pointers, which have no
  // object to count in.
  static inline int opens = 0;
  static inline int closes = 0;
  static BOOL WINAPI OpenPort(HANDLE, LPWSTR name, PHANDLE handle) {
    if (std::u16string(name) == u"Refused") {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    ++opens;
    *handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x1000 + opens));
    return TRUE;
  }
  static BOOL WINAPI ClosePort(HANDLE) {
    ++closes;
    return TRUE;
  }
  // Only open and close are filled in; the other entries stay null from the value initialisation.
  static MONITOR2 Table() {
    MONITOR2 t{};
    t.cbSize = sizeof(MONITOR2);
    t.pfnOpenPort = OpenPort;
    t.pfnClosePort = ClosePort;
    return t;
  }
};

class LangMonTest : public tarnlm::testing::MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    // The counts outlive a test, so they restart here. Tests that expect handle 0x1001 or exact
    // close counts depend on it.
    FakePortMonitor::opens = FakePortMonitor::closes = 0;
  }
  // Opens a port over the fake port monitor; closed with the test.
  HANDLE Open(const char16_t* name, const char16_t* printer = u"Office") {
    return OpenPort(name, FakePortMonitor::Table(), nullptr, printer);
  }
  BOOL Close(HANDLE h) { return ClosePort(h); }
};

TEST_F(LangMonTest, TheTableOffersExactlyTheEightMembers) {
  // With 64-bit pointers, 160 is the 4-byte size, 4 bytes of padding and 19 pointers of 8 bytes:
  // the 8 offered and the 11 left null below. A new member in the structure changes this number.
  EXPECT_EQ(160u, table_->cbSize);
  EXPECT_TRUE(table_->pfnOpenPortEx && table_->pfnStartDocPort && table_->pfnWritePort && table_->pfnReadPort &&
              table_->pfnEndDocPort && table_->pfnClosePort && table_->pfnGetPrinterDataFromPort &&
              table_->pfnShutdown);
  EXPECT_FALSE(table_->pfnEnumPorts || table_->pfnOpenPort || table_->pfnAddPort || table_->pfnAddPortEx ||
               table_->pfnConfigurePort || table_->pfnDeletePort || table_->pfnSetPortTimeOuts ||
               table_->pfnXcvOpenPort || table_->pfnXcvDataPort || table_->pfnXcvClosePort ||
               table_->pfnSendRecvBidiDataFromPort);
  // Compared by address: the monitor keeps the caller's pointer, not a copy of the structure.
  EXPECT_EQ(static_cast<MonitorHandle*>(monitor_)->init, &init_);
}

TEST_F(LangMonTest, InitialisationWithoutTheSpoolersPartsIsRefused) {
  struct Case {
    bool spooler, root, reg;
  } cases[] = {{false, true, true}, {true, false, true}, {true, true, false}};
  for (const Case& c : cases) {
    // A fresh copy for each case, so that just one part is missing at a time and init_ stays
    // whole.
    MONITORINIT init = init_;
    if (!c.spooler) init.hSpooler = nullptr;
    if (!c.root) init.hckRegistryRoot = nullptr;
    if (!c.reg) init.pMonitorReg = nullptr;
    HANDLE h = nullptr;
    SetLastError(0);
    EXPECT_EQ(nullptr, mon_InitializePrintMonitor2(&init, &h));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    // A refusal must leave the caller's handle as it was.
    EXPECT_EQ(nullptr, h);
  }
  EXPECT_EQ(0x1195u, mon_JobIgnoreMask());
}

// The two version tests split at 5.1 and 6.0, so 5.2 passes the first and fails the second. The
// mask follows the first alone: below 5.1 it loses bit 0x1000, which turns 0x1195 into 0x195.
TEST_F(LangMonTest, TheMachinesWindowsVersionDecidesTheJobIgnoreMask) {
  struct Case {
    DWORD major, minor;
    bool xp, vista;
    DWORD mask;
  } cases[] = {
      {10, 0, true, true, 0x1195}, {6, 1, true, true, 0x1195}, {5, 2, true, false, 0x1195},
      {5, 1, true, false, 0x1195}, {5, 0, false, false, 0x195},
  };
  for (const Case& c : cases) {
    tarnplat::OsVersionSetting os;
    os.major = c.major;
    os.minor = c.minor;
    tarnplat::SetOsVersion(os);
    MONITORINIT init = init_;
    HANDLE h = nullptr;
    ASSERT_NE(nullptr, mon_InitializePrintMonitor2(&init, &h));
    EXPECT_EQ(c.xp, mon_IsOsXpOrLater()) << c.major << "." << c.minor;
    EXPECT_EQ(c.vista, mon_IsOsVistaOrLater()) << c.major << "." << c.minor;
    EXPECT_EQ(c.mask, mon_JobIgnoreMask()) << c.major << "." << c.minor;
    mon_Shutdown(h);
  }
  // The version and the mask are kept in module state, and the last case leaves them at 5.0.
  // Resetting the setting is not enough: the version is read again first, then the mask is
  // rebuilt, so that later tests see the usual values.
  tarnplat::ResetLocaleAndOsSettings();
  mon_ReadOsVersion();
  mon_InitJobIgnoreMask();
}

TEST_F(LangMonTest, PortNamesGiveTheirKinds) {
  ASSERT_TRUE(tarn_AddTcpPort(u"IP_10.0.0.5", u"10.0.0.5", 9100));
  ASSERT_TRUE(tarn_AddFilePort(u"FILE_OUT", u"C:\\out.prn"));
  struct Case {
    const char16_t* name;
    DWORD kind;
  } cases[] = {
      {u"USB001", 7},          {u"usb128", 7},           {u"USB129", 0x21},        {u"USB000", 0x21},
      {u"USB1", 0x21},         {u"USB00", 0x21},         {u"QVUSB", 7},            {u"qvUsb_7", 7},
      {u"COM1", 0x11},         {u"COM12", 0x11},         {u"COM0", 0x21},          {u"com9:", 0x11},
      {u"COM", 0x21},          {u"\\\\server\\share", 0x41}, {u"\\\\server\\share\\sub", 0x21},
      {u"\\\\server", 0x21},   {u"LPT1:", 0x21},         {u"IP_10.0.0.5", 0x105},  {u"ip_10.0.0.5", 0x21},
      {u"FILE_OUT", 0x21},     {u"USB99999999999999999999", 0x21},
  };
  for (const Case& c : cases) {
    HANDLE h = Open(c.name);
    ASSERT_NE(h, nullptr) << std::string(c.name, c.name + std::u16string(c.name).size());
    auto* ctx = static_cast<PortContext*>(h);
    EXPECT_EQ(c.kind, ctx->kind) << std::string(c.name, c.name + std::u16string(c.name).size());
    // The kinds in the table all have bit 0 set, so a kind is recognised by comparing the whole
    // masked value, not by a non-zero result.
    EXPECT_EQ((c.kind & kKindUsb) == kKindUsb || (c.kind & kKindTcp) == kKindTcp, mon_IsBidiPort(ctx));
    Close(h);
  }
}

TEST_F(LangMonTest, ANewContextCarriesItsNameSignatureAndDefaults) {
  HANDLE h = Open(u"USB001", u"Office TQ820");
  ASSERT_NE(h, nullptr);
  auto* ctx = static_cast<PortContext*>(h);
  EXPECT_EQ(0x4F50, ctx->signature);
  EXPECT_EQ(std::u16string(u"USB001"), ctx->portName);
  EXPECT_EQ(std::u16string(u"Office TQ820"), ctx->printerName);
  EXPECT_EQ(static_cast<DWORD>(kFlagStatusDue), ctx->flags);
  EXPECT_EQ(0xFFFFFFFFu, ctx->oneByteWriteTick);
  EXPECT_EQ(0u, ctx->modelMask);
  EXPECT_EQ(reinterpret_cast<HANDLE>(0x1001), ctx->portHandle);
  EXPECT_EQ(FakePortMonitor::OpenPort, ctx->portMonitor.pfnOpenPort);
  // Seven characters are USB001 and its terminator. The printer name is not part of this size.
  EXPECT_EQ(sizeof(PortContext) + 7 * sizeof(WCHAR), ctx->allocSize);
  HANDLE nameless = Open(u"COM1", u"");
  ASSERT_NE(nameless, nullptr);
  // An empty printer name is stored as null, so code that reads printerName must expect null.
  EXPECT_EQ(nullptr, static_cast<PortContext*>(nameless)->printerName);
}

// The order of the cases matters, as ports stay open from one to the next: usb001 is busy only
// because USB001 was opened before it. The placeholder is matched whole and with case, so NExx:1
// and nexx: open normally.
TEST_F(LangMonTest, ThePlaceholderPortAndOpenPortsAreRefused) {
  struct Case {
    const char16_t* name;
    DWORD error;  // 0: opened
  } cases[] = {{u"NExx:", kErrorInvalidPrintMonitor}, {u"NExx:1", 0}, {u"Ne00:", 0}, {u"nexx:", 0},
               {u"USB001", 0},  {u"usb001", ERROR_BUSY}, {u"USB001", ERROR_BUSY}, {u"Refused", ERROR_ACCESS_DENIED}};
  for (const Case& c : cases) {
    SetLastError(0);
    HANDLE h = Open(c.name);
    EXPECT_EQ(c.error == 0, h != nullptr);
    if (c.error) {
      EXPECT_EQ(c.error, GetLastError());
    }
  }
  int listed = 0;
  for (PortContext* p = mon_PortList(); p; p = p->next) ++listed;
  // The four are NExx:1, Ne00:, nexx: and USB001.
  EXPECT_EQ(4, listed);  // nothing of the refusals stays behind
}

TEST_F(LangMonTest, ClosingANullOrUnknownHandle) {
  SetLastError(0);
  EXPECT_FALSE(table_->pfnClosePort(nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  // A context that was never put in the port list: closing it reports success but does not reach
  // the port monitor below.
  PortContext stranger;
  EXPECT_TRUE(table_->pfnClosePort(&stranger));
  EXPECT_EQ(0, FakePortMonitor::closes);
  HANDLE h = Open(u"COM1");
  ASSERT_TRUE(Close(h));
  EXPECT_EQ(1, FakePortMonitor::closes);
  EXPECT_EQ(nullptr, mon_PortList());
  EXPECT_TRUE(table_->pfnClosePort(h));  // closed already: no second close below
  EXPECT_EQ(1, FakePortMonitor::closes);
}

// Traced through the steps: two opens share one startup, a refused open changes nothing while
// others are open, the first close leaves Winsock running and the second cleans up. Opening again
// after that makes a second startup.
TEST_F(LangMonTest, WinsockStartsWithTheFirstPortAndEndsWithTheLast) {
  HMODULE ws2 = LoadLibraryA("ws2_32.dll");
  ASSERT_NE(ws2, nullptr);
  auto stats = reinterpret_cast<LPFN_TARNNET_GETSTATS>(GetProcAddress(ws2, "TarnNet_GetStats"));
  ASSERT_NE(stats, nullptr);
  // The counts are compared with this starting point, since earlier use in the process may already
  // have raised them.
  TarnNetStats base{};
  stats(&base);
  struct Step {
    const char16_t* open;  // else close the oldest open port
    LONG startups, cleanups;
  } steps[] = {{u"USB001", 1, 0}, {u"COM1", 1, 0},  {u"Refused", 1, 0}, {nullptr, 1, 0},
               {nullptr, 1, 1},   {u"COM1", 2, 1}, {nullptr, 2, 2}};
  std::vector<HANDLE> ports;
  for (const Step& s : steps) {
    if (s.open) {
      // A refused port gives null and is not queued, so the later closes meet only ports that were
      // opened.
      if (HANDLE h = Open(s.open)) ports.push_back(h);
    } else {
      ASSERT_FALSE(ports.empty());
      EXPECT_TRUE(Close(ports.front()));
      ports.erase(ports.begin());
    }
    TarnNetStats now{};
    stats(&now);
    EXPECT_EQ(s.startups, now.startups - base.startups);
    EXPECT_EQ(s.cleanups, now.cleanups - base.cleanups);
  }
  FreeLibrary(ws2);
}

// A stored value other than 0 replaces the mode. A missing value or a stored 0 keeps the mode the
// context had, and a mode of 0 then becomes 1: 3 with a stored 0 stays 3, 0 with a stored 0 gives
// 1.
TEST_F(LangMonTest, MyPortModeIsReadOrDefaults) {
  struct Case {
    DWORD before;
    bool present;
    DWORD value;
    DWORD after;
  } cases[] = {{0, false, 0, 1}, {0, true, 0, 1}, {0, true, 2, 2}, {3, false, 0, 3},
               {3, true, 0, 3},  {1, true, 2, 2}, {2, true, 1, 1}};
  HANDLE h = Open(u"USB001");
  ASSERT_NE(h, nullptr);
  auto* ctx = static_cast<PortContext*>(h);
  for (const Case& c : cases) {
    if (c.present) {
      SetPortMode(c.value);
    } else {
      DeletePortMode();
    }
    // Set by hand just before the read, so that neither the open nor the previous case decides the
    // starting mode.
    ctx->portMode = c.before;
    mon_ReadMyPortMode(ctx);
    EXPECT_EQ(c.after, ctx->portMode) << c.before << " " << c.present << " " << c.value;
  }
}

TEST_F(LangMonTest, AStatusResetKeepsOnlyThePortsLastingFlags) {
  HANDLE h = Open(u"USB001");
  ASSERT_NE(h, nullptr);
  auto* ctx = static_cast<PortContext*>(h);
  // With all bits set beforehand, the value after the reset shows which flags survive; the cleared
  // bits are those missing from 0xF4401D4E.
  ctx->flags = 0xFFFFFFFF;
  const BYTE bytes[] = {1, 2, 3};
  ASSERT_TRUE(mon_AppendBuffer(&ctx->pending, &ctx->pendingLength, bytes, 3));
  ctx->portBusy = true;
  mon_ResetPortStatusState(ctx);
  EXPECT_EQ(0xF4401D4Eu, ctx->flags);
  EXPECT_EQ(0u, ctx->pendingLength);
  EXPECT_EQ(nullptr, ctx->pending);
  EXPECT_FALSE(ctx->portBusy);
}

TEST_F(LangMonTest, HeapBuffersGrowAndShrink) {
  LPBYTE buf = nullptr;
  DWORD len = 0;
  // Null data succeeds and adds nothing, whatever length is given.
  EXPECT_TRUE(mon_AppendBuffer(&buf, &len, nullptr, 5));
  EXPECT_EQ(0u, len);
  ASSERT_TRUE(mon_AppendBuffer(&buf, &len, reinterpret_cast<const BYTE*>("abcdef"), 6));
  ASSERT_TRUE(mon_AppendBuffer(&buf, &len, reinterpret_cast<const BYTE*>("gh"), 2));
  // The buffer holds abcdefgh, 8 bytes; dropping 3 leaves defgh.
  mon_DropBufferHead(&buf, &len, 3);
  ASSERT_EQ(5u, len);
  EXPECT_EQ(0, mon_CompareChars(buf, "defgh", 5));
  // Dropping more than the 5 bytes left empties the buffer and nulls the pointer instead of
  // letting the length wrap below 0.
  mon_DropBufferHead(&buf, &len, 9);
  EXPECT_EQ(0u, len);
  EXPECT_EQ(nullptr, buf);
  EXPECT_LT(mon_CompareChars("ab\0c", "ab\0d", 4), 0);  // past the terminator
  LPSTR joined = mon_AppendStringA("@PJL ", "EOJ");
  EXPECT_STREQ("@PJL EOJ", joined);
  EXPECT_EQ(joined + 4, mon_FindChar(joined, ' '));
  mon_FreeStringA(joined);
  // The two bytes C3 A9 are one character in UTF-8, so the five bytes give four wide characters.
  LPWSTR wide = mon_Utf8ToWide("Caf\xC3\xA9");
  EXPECT_EQ(std::u16string(u"Caf\u00e9"), wide);
  mon_FreeStringW(wide);
  EXPECT_EQ(nullptr, mon_DupStringW(nullptr));
}

TEST(LangMonModule, TheModuleExportsExactlyItsList) {
  tarn::testing::CheckExports("libtarnlm.so", TARN_TARNLM_EXPORTS);
}

TEST(LangMonModule, TheModuleExportsItsEntry) {
  HMODULE m = LoadLibraryA(TARN_MODULE_DIR "/libtarnlm.so");
  ASSERT_NE(m, nullptr);
  auto init = reinterpret_cast<PFN_InitializePrintMonitor2>(GetProcAddress(m, TARN_MONITOR_INIT_ENTRY));
  ASSERT_NE(init, nullptr);
  SetLastError(0);
  HANDLE h = nullptr;
  EXPECT_EQ(nullptr, init(nullptr, &h));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  // Internal functions stay hidden: the spooler side reaches them through the table that the entry
  // returns.
  EXPECT_EQ(nullptr, GetProcAddress(m, "mon_OpenPortEx"));
  FreeLibrary(m);
}

}  // namespace
