// Printer nodes with the status manager's stand-in: which printers get a
// node and a bound manager, the manager's terminate request, and closing
// ports and removing nodes while their notification threads run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <tarnplat/tarnspool.h>
#include <tarnplat/testing/temp_root.h>

#include "lm_clients.h"
#include "lm_status.h"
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
typedef LONG(WINAPI* PFN_Update)(LPCWSTR, LPCSTR, DWORD, void*, DWORD, DWORD*);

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
    update_ = reinterpret_cast<PFN_Update>(GetProcAddress(stat_, "TarnStat_Update"));
    ASSERT_TRUE(setItem_ && counts_ && update_);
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
  static void AddPrinter(const char16_t* name, const char16_t* driver, const char16_t* port,
                         DWORD attributes = PRINTER_ATTRIBUTE_LOCAL) {
    ASSERT_TRUE(tarn_AddPrinter(name, driver, port, attributes, FALSE)) << GetLastError();
  }
  static void Register(const char16_t* model) {
    std::u16string key = std::u16string(kSettingsKey) + u"\\" + model + u"\\" + kStatusVariablesSubkey;
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    RegCloseKey(k);
  }
  static void Unregister(const char16_t* model) {
    std::u16string key = std::u16string(kSettingsKey) + u"\\" + model + u"\\" + kStatusVariablesSubkey;
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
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
  // Waits (up to five minutes of real time, whatever the time scale) until
  // the condition holds; a condition that holds ends the wait at once.
  template <class F>
  static bool Eventually(F f) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < end) {
      if (f()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return f();
  }

  // Whether a printer's managers received an item since the record was cleared.
  bool Received(const char16_t* printer, const char* item) {
    return update_(printer, item, 0, nullptr, 0, nullptr) >= 0;
  }
  static std::vector<std::u16string> NodeNames(PortContext* ctx) {
    std::vector<std::u16string> names;
    mon_EnterLock(ctx);
    for (PrinterNode* n = ctx->nodes; n; n = n->next) names.push_back(n->printerName);
    mon_LeaveLock(ctx);
    return names;
  }
  static PrinterNode* Node(PortContext* ctx, const char16_t* name) {
    mon_EnterLock(ctx);
    PrinterNode* node = mon_FindPrinterNode(ctx, name);
    mon_LeaveLock(ctx);
    return node;
  }

  HMODULE stat_ = nullptr;
  PFN_SetItem setItem_ = nullptr;
  PFN_Counts counts_ = nullptr;
  PFN_Update update_ = nullptr;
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
    // A close that never returns hangs the test, which the test run's
    // time limit reports; the clock (scaled in these tests) proves nothing.
    EXPECT_TRUE(ClosePort(ctx));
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

// The node list follows the spooler's printers of the port that use this
// monitor: two queues of the known driver on one port get two nodes with two
// managers; a queue without bidirectional support is marked so; a deleted
// printer's node goes and a new printer's node comes; when the port's own
// printer is gone the port takes the first node's name.
TEST_F(NodeTest, TheRefreshFollowsThePrintersOfThePort) {
  constexpr DWORD kBidi = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI;
  std::string dir;
  ASSERT_TRUE(tarn_MapPath(u"C:\\drv", dir));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(std::string(TARN_MODULE_DIR) + "/libtarnlm.so", dir + "/libtarnlm.so",
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(tarn_SetPrinterDriverMonitor(kKnownDriver, kDefaultMonitorName, u"tarnlm.dll"));
  AddPrinter(u"Office", kKnownDriver, u"USB001", kBidi);
  AddPrinter(u"Office 2", kKnownDriver, u"USB001");
  AddPrinter(u"Elsewhere", kKnownDriver, u"USB002", kBidi);
  AddPrinter(u"Other", kOtherDriver, u"USB001", kBidi);
  Register(u"Venspar TQ820 d PCL 6");
  PortContext* ctx = Open(u"USB001");
  const std::vector<LONG> before = Counts();
  mon_RefreshPrinterNodes(ctx);
  EXPECT_EQ((std::vector<std::u16string>{u"Office", u"Office 2"}), NodeNames(ctx));
  PrinterNode* office = Node(ctx, u"Office");
  PrinterNode* office2 = Node(ctx, u"Office 2");
  ASSERT_TRUE(office && office2);
  EXPECT_TRUE(office->bound && office2->bound);
  EXPECT_NE(office->printer, nullptr);
  EXPECT_EQ(0u, office->flags & kNodeBidiDisabled);
  EXPECT_EQ(kNodeBidiDisabled, office2->flags & kNodeBidiDisabled);
  EXPECT_EQ(2, Counts()[0] - before[0]) << "one manager per queue";
  mon_RefreshPrinterNodes(ctx);
  EXPECT_EQ(office, Node(ctx, u"Office")) << "a second refresh keeps the nodes";

  ASSERT_TRUE(tarn_DeletePrinter(u"Office 2"));
  mon_RefreshPrinterNodes(ctx);
  EXPECT_EQ((std::vector<std::u16string>{u"Office"}), NodeNames(ctx));
  EXPECT_EQ(1, Counts()[1] - before[1]) << "its manager closed";

  ASSERT_TRUE(tarn_DeletePrinter(u"Office"));
  AddPrinter(u"New", kKnownDriver, u"USB001", kBidi);
  mon_RefreshPrinterNodes(ctx);
  EXPECT_EQ((std::vector<std::u16string>{u"New"}), NodeNames(ctx));
  EXPECT_EQ(std::u16string(u"New"), std::u16string(ctx->printerName));
  update_(nullptr, nullptr, 0, nullptr, 0, nullptr);
  ClosePort(ctx);
  EXPECT_EQ(0, Counts()[4]);
  // The port's close tells the printer's manager the port bits are gone.
  DWORD ext = 0xFFFFFFFF;
  ASSERT_EQ(4, update_(u"New", var::kPrinterExtStatus, 0, &ext, sizeof ext, nullptr));
  EXPECT_EQ(0u, ext & 0x7);
}

// A queue with bidirectional support switched off keeps its node and
// manager but receives no status.
TEST_F(NodeTest, AQueueWithoutBidirectionalSupportGetsNoStatus) {
  AddPrinter(u"Office", kKnownDriver, u"USB001", PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI);
  AddPrinter(u"Office 2", kKnownDriver, u"USB001");
  Register(u"Venspar TQ820 d PCL 6");
  PortContext* ctx = Open(u"USB001");
  mon_RefreshPrinterNodes(ctx);
  ASSERT_EQ(2u, NodeNames(ctx).size());
  update_(nullptr, nullptr, 0, nullptr, 0, nullptr);
  mon_SetPollingExtBit(ctx, true);
  EXPECT_TRUE(Received(u"Office", var::kPrinterExtStatus));
  EXPECT_FALSE(Received(u"Office 2", var::kPrinterExtStatus));
}

// A printer registered with the status monitor after its node was made is
// bound by the next bind; a manager that asks to terminate is not kept and
// holds off every later bind.
TEST_F(NodeTest, ANodeWithoutManagerIsBoundLater) {
  AddPrinter(u"Office", kKnownDriver, u"USB001");
  AddPrinter(u"Office 2", kKnownDriver, u"USB001");
  PortContext* ctx = Open(u"USB001");
  PrinterNode* node = mon_CreatePrinterNode(ctx, u"Office");
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(node->bound);
  const std::vector<LONG> before = Counts();
  Register(u"Venspar TQ820 d PCL 6");
  mon_BindStatusManagers(ctx);
  EXPECT_TRUE(node->bound);
  EXPECT_NE(node->thread, nullptr);
  EXPECT_EQ(1, Counts()[0] - before[0]);

  const DWORD one = 1;
  Unregister(u"Venspar TQ820 d PCL 6");
  PrinterNode* second = mon_CreatePrinterNode(ctx, u"Office 2");
  ASSERT_NE(second, nullptr);
  Register(u"Venspar TQ820 d PCL 6");
  setItem_(nullptr, "TerminateManager", &one, sizeof(one));
  mon_BindStatusManagers(ctx);
  EXPECT_TRUE(ctx->flags & kFlagTerminate);
  // The bound node hears the request and lets go; the other one is never
  // bound (whether the bind saw its manager's request or the port's mark).
  EXPECT_TRUE(Eventually([&] {
    mon_ReapRemovedNodes(ctx);
    return Node(ctx, u"Office") == nullptr;
  }));
  PrinterNode* unbound = Node(ctx, u"Office 2");
  EXPECT_TRUE(!unbound || !unbound->bound);
  EXPECT_EQ(nullptr, mon_CreatePrinterNode(ctx, u"Office")) << "no node while the manager asks to terminate";
  ClosePort(ctx);
  const std::vector<LONG> after = Counts();
  EXPECT_EQ(after[0] - before[0], after[1] - before[1]) << "every manager opened is closed";
}

// The status monitor starting anew lets go of the manager; the next refresh
// makes the node again and binds it to a new manager.
TEST_F(NodeTest, TheStatusMonitorsStartRebindsTheNode) {
  AddPrinter(u"Office", kKnownDriver, u"USB001", PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI);
  Register(u"Venspar TQ820 d PCL 6");
  PortContext* ctx = Open(u"USB001");
  mon_RefreshPrinterNodes(ctx);
  PrinterNode* node = Node(ctx, u"Office");
  ASSERT_TRUE(node && node->bound);
  const std::vector<LONG> before = Counts();
  HANDLE start = CreateEventW(nullptr, FALSE, FALSE, kStartStatusEventName);
  ASSERT_NE(start, nullptr);
  // The thread watches once it has registered; keep signalling until it hears.
  ASSERT_TRUE(Eventually([&] {
    SetEvent(start);
    return node->removed.load();
  }));
  CloseHandle(start);
  EXPECT_TRUE(Eventually([&] { return Counts()[1] - before[1] == 1; })) << "the manager is closed";
  mon_RefreshPrinterNodes(ctx);
  PrinterNode* again = Node(ctx, u"Office");
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->bound);
  EXPECT_EQ(1u, NodeNames(ctx).size());
  EXPECT_EQ(1, Counts()[0] - before[0]);
}

// Lookups of the printer's job table: short names never match, and a job
// is taken only after the one before it showed its start.
TEST_F(NodeTest, AJobTableNameFindsItsJobInOrder) {
  PortContext* ctx = Open(u"USB001");
  JobNode* first = mon_AppendJobNode(ctx, 1);
  JobNode* second = mon_AppendJobNode(ctx, 2);
  ASSERT_TRUE(first && second);
  std::strcpy(first->jcid, "0300000000AAAA00000001");
  std::strcpy(second->jcid, "0300000000AAAA00000002");
  std::strcpy(second->eojName, "0300000000AAAA00000002");
  std::strcpy(first->eojName, "short");
  struct Case {
    const char* name;
    JobNode* found;
  } cases[] = {{"0300000000AAAA00000001", first}, {"0300000000AAAA00000002", nullptr}, {"short", nullptr},
               {nullptr, nullptr}, {"0300000000AAAA00000009", nullptr}};
  for (const Case& c : cases) EXPECT_EQ(c.found, mon_FindJobNodeByJcid(ctx, c.name)) << (c.name ? c.name : "null");
  first->jcid[0] = '\0';  // its start was reported
  EXPECT_EQ(second, mon_FindJobNodeByJcid(ctx, "0300000000AAAA00000002"));
  mon_FreeJobNodes(ctx);
}

// What the monitor asks the spooler about the port's current job: whether
// it exists, whether it is paused (JobStatus bit of the job's manager) and
// how many jobs of the job printer wait; flushing reports every followed job
// ejected once.
TEST_F(NodeTest, TheSpoolersJobsAsTheMonitorSeesThem) {
  AddPrinter(u"Office", kKnownDriver, u"USB001", PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI);
  Register(u"Venspar TQ820 d PCL 6");
  PortContext* ctx = Open(u"USB001");
  PrinterNode* node = mon_CreatePrinterNode(ctx, u"Office");
  ASSERT_TRUE(node && node->bound);
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Office"), &printer, nullptr));
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Queued"), nullptr, const_cast<LPWSTR>(u"RAW")};
  const DWORD job = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(0u, job);
  mon_EnterLock(ctx);
  ctx->jobNode = node;
  ctx->jobId = job;
  mon_LeaveLock(ctx);
  ctx->flags |= kFlagJobActive;

  EXPECT_TRUE(mon_JobExists(ctx));
  EXPECT_EQ(1u, mon_CountPendingJobs(ctx)) << "a spooling job waits";
  ASSERT_TRUE(SetJobW(printer, job, 0, nullptr, JOB_CONTROL_PAUSE));
  EXPECT_EQ(0u, mon_CountPendingJobs(ctx)) << "a paused job does not";
  update_(nullptr, nullptr, 0, nullptr, 0, nullptr);
  mon_CheckJobPaused(ctx);
  DWORD status = 0;
  ASSERT_EQ(4, update_(u"Office", var::kJobStatus, 0, &status, sizeof status, nullptr));
  EXPECT_EQ(kJobStatusPaused, status & kJobStatusPaused);
  ASSERT_TRUE(SetJobW(printer, job, 0, nullptr, JOB_CONTROL_RESUME));
  mon_CheckJobPaused(ctx);
  ASSERT_EQ(4, update_(u"Office", var::kJobStatus, 1, &status, sizeof status, nullptr));
  EXPECT_EQ(0u, status & kJobStatusPaused);

  // A handle that no longer works is opened again for the node.
  mon_EnterLock(ctx);
  ClosePrinter(node->printer);
  node->printer = reinterpret_cast<HANDLE>(0x7777);
  mon_LeaveLock(ctx);
  EXPECT_TRUE(mon_JobExists(ctx));
  EXPECT_NE(reinterpret_cast<HANDLE>(0x7777), node->printer);
  ctx->jobId = job + 1000;
  EXPECT_FALSE(mon_JobExists(ctx));
  ctx->jobId = job;

  mon_EnterLock(ctx);
  JobNode* first = mon_AppendJobNode(ctx, job);
  JobNode* second = mon_AppendJobNode(ctx, job);
  mon_LeaveLock(ctx);
  ASSERT_TRUE(first && second);
  second->flags |= kJobNodeEjectedReported;  // already told
  mon_FlushJobNodes(ctx);
  EXPECT_EQ(nullptr, ctx->jobsHead);
  tarnplat::SpoolJob record;
  ASSERT_TRUE(tarnplat::ReadSpoolJob(job, &record));
  EXPECT_EQ(1, std::count(record.controls.begin(), record.controls.end(), DWORD{JOB_CONTROL_LAST_PAGE_EJECTED}));
  ctx->flags &= ~kFlagJobActive;
  ClosePrinter(printer);
}

// A PrinterExtStatus notification of the manager wakes the port's polling.
TEST_F(NodeTest, APrinterExtStatusNotificationWakesPolling) {
  AddPrinter(u"Office", kKnownDriver, u"USB001", PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI);
  Register(u"Venspar TQ820 d PCL 6");
  PortContext* ctx = Open(u"USB001");
  ASSERT_NE(nullptr, mon_CreatePrinterNode(ctx, u"Office"));
  const DWORD value = 1;
  EXPECT_TRUE(Eventually([&] {
    setItem_(u"Office", var::kPrinterExtStatus, &value, sizeof value);
    return ctx->clients && ctx->clients->wakeUpRequest.load();
  }));
}

}  // namespace
