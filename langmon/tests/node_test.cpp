// Printer nodes with the status manager's stand-in: which printers get a
// node and a bound manager, the manager's terminate request, and closing
// ports and removing nodes while their notification threads run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <tarnplat/tarnspool.h>
#include <tarnplat/testing/temp_root.h>

#include "monitor_fixture.h"

using namespace tarnlm;

namespace {

constexpr const char16_t* kKnownDriver = u"QV Venspar TQ820 d PCL 6";
constexpr const char16_t* kOtherDriver = u"Other Laser PCL 6";

BOOL WINAPI FOpen(HANDLE, LPWSTR, PHANDLE h) {
  *h = reinterpret_cast<HANDLE>(0x55);
  return TRUE;
}
BOOL WINAPI FClose(HANDLE) { return TRUE; }

typedef void(WINAPI* PFN_SetItem)(LPCWSTR, LPCSTR, const void*, DWORD);
typedef void(WINAPI* PFN_Counts)(LONG*);

struct PortItem {
  DWORD count = 0;
  char16_t first[128] = {};
  char16_t second[128] = {};
};

class NodeTest : public tarnlm::testing::MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    mon_SetModuleFolder(u"" TARNSTAT_DIR);
    stat_ = LoadLibraryW(u"" TARNSTAT_DIR "/tarnstat.DLL");
    ASSERT_NE(stat_, nullptr);
    setItem_ = reinterpret_cast<PFN_SetItem>(GetProcAddress(stat_, "TarnStat_SetItem"));
    counts_ = reinterpret_cast<PFN_Counts>(GetProcAddress(stat_, "TarnStat_Counts"));
    ASSERT_TRUE(setItem_ && counts_);
    setItem_(nullptr, "Port", nullptr, 0);
    setItem_(nullptr, "TerminateManager", nullptr, 0);
    tarn_SetSpoolerCallerAdmin(1);
    ASSERT_TRUE(tarn_InstallPrinterDriver(kKnownDriver, u"C:\\drv", u"tarndraw.dll", u"VTQ820.DDD", u"tarnui.dll",
                                          u"tarnui.hlp"));
    ASSERT_TRUE(tarn_InstallPrinterDriver(kOtherDriver, u"C:\\drv", u"other.dll", u"OTHER.DDD", u"otherui.dll",
                                          u"otherui.hlp"));
  }
  void TearDown() override {
    MonitorFixture::TearDown();
    tarn_SetSpoolerCallerAdmin(-1);
    FreeLibrary(stat_);
  }
  static void AddPrinter(const char16_t* name, const char16_t* driver, const char16_t* port) {
    ASSERT_TRUE(tarn_AddPrinter(name, driver, port, PRINTER_ATTRIBUTE_LOCAL, FALSE)) << GetLastError();
  }
  static void Register(const char16_t* model) {
    std::u16string key = std::u16string(kSettingsKey) + u"\\" + model + u"\\" + kStatusVariablesSubkey;
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    RegCloseKey(k);
  }
  PortContext* Open(const char16_t* port) {
    MONITOR2 pm{};
    pm.cbSize = sizeof(pm);
    pm.pfnOpenPort = FOpen;
    pm.pfnClosePort = FClose;
    PortContext* ctx = OpenPort(port, pm);
    EXPECT_NE(ctx, nullptr);
    return ctx;
  }
  void SetPortItem(LPCWSTR printer, const char16_t* first, const char16_t* second) {
    PortItem item;
    item.count = first ? (second ? 2 : 1) : 0;
    if (first) std::u16string(first).copy(item.first, 127);
    if (second) std::u16string(second).copy(item.second, 127);
    setItem_(printer, "Port", &item, sizeof(item));
  }
  std::vector<LONG> Counts() {
    std::vector<LONG> c(5);
    counts_(c.data());
    return c;
  }
  // Waits (bounded) until the condition holds.
  template <class F>
  static bool Eventually(F f) {
    for (int i = 0; i < 500; ++i) {
      if (f()) return true;
      Sleep(100);
    }
    return f();
  }

  HMODULE stat_ = nullptr;
  PFN_SetItem setItem_ = nullptr;
  PFN_Counts counts_ = nullptr;
};

TEST_F(NodeTest, WhichPrintersGetANodeAndABoundManager) {
  struct Case {
    const char16_t* driver;
    const char16_t* registered;  // model key, null: none
    const char16_t* portFirst;   // the manager's "Port" item
    const char16_t* portSecond;
    DWORD terminate;
    bool node, bound;
  } cases[] = {
      {kKnownDriver, u"Venspar TQ820 d PCL 6", nullptr, nullptr, 0, true, true},
      {kKnownDriver, u"QV Venspar TQ820 d PCL 6", u"USB001", nullptr, 0, true, true},
      {kKnownDriver, nullptr, nullptr, nullptr, 0, true, false},
      {kOtherDriver, u"Other Laser PCL 6", nullptr, nullptr, 0, false, false},
      {kKnownDriver, u"Venspar TQ820 d PCL 6", u"USB001", u"USB002", 0, false, false},
      {kKnownDriver, u"Venspar TQ820 d PCL 6", u"USB007", nullptr, 0, false, false},
      {kKnownDriver, u"Venspar TQ820 d PCL 6", nullptr, nullptr, 1, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    tarn::testing::TempRoot fresh;  // a registry of its own per case
    const std::u16string printer = u"Queue " + std::u16string(1, static_cast<char16_t>(u'A' + n++));
    tarn_SetSpoolerCallerAdmin(1);
    ASSERT_TRUE(tarn_InstallPrinterDriver(c.driver, u"C:\\drv", u"d.dll", u"D.DDD", u"u.dll", u"u.hlp"));
    AddPrinter(printer.c_str(), c.driver, u"USB001");
    if (c.registered) Register(c.registered);
    SetPortItem(nullptr, c.portFirst, c.portSecond);
    setItem_(nullptr, "TerminateManager", &c.terminate, sizeof(c.terminate));
    PortContext* ctx = Open(u"USB001");
    const std::vector<LONG> before = Counts();
    PrinterNode* node = mon_CreatePrinterNode(ctx, printer.c_str());
    EXPECT_EQ(c.node, node != nullptr) << n;
    if (node) {
      EXPECT_EQ(c.bound, node->bound) << n;
      EXPECT_EQ(0x8000000000ull, node->modelMask);
    }
    EXPECT_EQ(c.terminate != 0, (ctx->flags & kFlagTerminate) != 0);
    ClosePort(ctx);
    const std::vector<LONG> after = Counts();
    EXPECT_EQ(after[0] - before[0], after[1] - before[1]) << "every manager opened is closed";
    EXPECT_EQ(0, after[4]);
    setItem_(nullptr, "TerminateManager", nullptr, 0);
  }
}

TEST_F(NodeTest, TarnstatIsNeverLoadedBySearch) {
  AddPrinter(u"Office", kKnownDriver, u"USB001");
  Register(u"Venspar TQ820 d PCL 6");
  mon_SetModuleFolder(u"");  // no folder of our own: the search path is never asked
  setenv("TARN_MODULE_PATH", TARNSTAT_DIR, 1);
  PortContext* ctx = Open(u"USB001");
  PrinterNode* node = mon_CreatePrinterNode(ctx, u"Office");
  unsetenv("TARN_MODULE_PATH");
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(node->bound);
  EXPECT_EQ(nullptr, node->module);
}

TEST_F(NodeTest, AManagerThatLetsGoUnbindsItsNode) {
  AddPrinter(u"Office", kKnownDriver, u"USB001");
  Register(u"Venspar TQ820 d PCL 6");
  PortContext* ctx = Open(u"USB001");
  PrinterNode* node = mon_CreatePrinterNode(ctx, u"Office");
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(node->bound);
  ASSERT_TRUE(Eventually([&] { return Counts()[3] == 0 && node->thread; }));
  const DWORD one = 1;
  // The registration is made by the thread; keep asking until it hears.
  ASSERT_TRUE(Eventually([&] {
    setItem_(u"Office", "TerminateManager", &one, sizeof(one));
    return (ctx->flags & kFlagTerminate) != 0;
  }));
  EXPECT_TRUE(Eventually([&] { return !node->bound && Counts()[3] >= 1; }));
  EXPECT_EQ(nullptr, mon_CreatePrinterNode(ctx, u"Other"));  // no new node while the manager asks to terminate
}

TEST_F(NodeTest, ClosingPortsAndRemovingNodesWhileTheirThreadsRun) {
  AddPrinter(u"Office", kKnownDriver, u"USB001");
  AddPrinter(u"Office 2", kKnownDriver, u"USB001");
  Register(u"Venspar TQ820 d PCL 6");
  const std::vector<LONG> before = Counts();
  for (int round = 0; round < 20; ++round) {
    PortContext* ctx = Open(u"USB001");
    PrinterNode* a = mon_CreatePrinterNode(ctx, u"Office");
    PrinterNode* b = mon_CreatePrinterNode(ctx, u"Office 2");
    ASSERT_TRUE(a && b && a->bound && b->bound);
    if (round % 2) mon_RemovePrinterNode(ctx, a);  // while its thread waits
    DWORD start = GetTickCount();
    EXPECT_TRUE(ClosePort(ctx));
    EXPECT_LT(GetTickCount() - start, 30000u);
  }
  const std::vector<LONG> after = Counts();
  EXPECT_EQ(40, after[0] - before[0]);
  EXPECT_EQ(40, after[1] - before[1]);
  EXPECT_EQ(0, after[4]);
}

TEST_F(NodeTest, ADeletedPrinterGivesUpItsNodeAndARenamedOneIsWatchedUnderItsNewName) {
  AddPrinter(u"Office", kKnownDriver, u"USB001");
  Register(u"Venspar TQ820 d PCL 6");
  PortContext* ctx = Open(u"USB001");
  PrinterNode* node = mon_CreatePrinterNode(ctx, u"Office");
  ASSERT_TRUE(node && node->bound);
  const std::vector<LONG> before = Counts();
  // The status monitor renames the queue: the node follows.
  const char16_t renamed[] = u"Office renamed";
  ASSERT_TRUE(Eventually([&] {
    setItem_(u"Office", "PrinterName", renamed, sizeof(renamed));
    mon_EnterLock(ctx);
    bool done = std::u16string(node->printerName) == renamed;
    mon_LeaveLock(ctx);
    return done;
  }));
  // Deleting it under the old name is no longer heard; under the new one it is.
  HANDLE oldName = CreateEventW(nullptr, FALSE, FALSE, u"QVLQRVHNV:DEL_PRN:Office");
  SetEvent(oldName);
  Sleep(300);
  EXPECT_FALSE(node->removed);
  CloseHandle(oldName);
  ASSERT_TRUE(Eventually([&] {
    HANDLE e = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"QVLQRVHNV:DEL_PRN:Office renamed");
    if (e) {
      SetEvent(e);
      CloseHandle(e);
    }
    return node->removed.load();
  }));
  EXPECT_FALSE(node->bound);
  EXPECT_TRUE(Eventually([&] { return Counts()[1] - before[1] == 1; }));  // its manager closed
  mon_ReapRemovedNodes(ctx);
  EXPECT_EQ(nullptr, ctx->nodes);
  // The printer's next job gets a fresh node.
  EXPECT_NE(nullptr, mon_CreatePrinterNode(ctx, u"Office"));
}

TEST_F(NodeTest, AManagerMovedToAnotherPortGivesUpTheNode) {
  AddPrinter(u"Office", kKnownDriver, u"USB001");
  Register(u"Venspar TQ820 d PCL 6");
  PortContext* ctx = Open(u"USB001");
  PrinterNode* node = mon_CreatePrinterNode(ctx, u"Office");
  ASSERT_TRUE(node && node->bound);
  ASSERT_TRUE(Eventually([&] {
    SetPortItem(u"Office", u"USB002", nullptr);
    return node->removed.load();
  }));
  mon_ReapRemovedNodes(ctx);
  EXPECT_EQ(nullptr, ctx->nodes);
}

}  // namespace
