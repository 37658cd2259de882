// The polling thread of a USB port with a bound printer node: "Wake Up",
// "Stop Polling" and "Suspend", the idle poll interval under the time scale,
// USTATUSOFF when polling is suspended between jobs, and ports closed while
// their polling thread runs.
#include <gtest/gtest.h>

#include <tarnplat/tarnplat.h>
#include <tarnplat/tarnspool.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lm_clients.h"
#include "lm_status.h"
#include "monitor_fixture.h"

namespace tarnlm::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char16_t* kKnownDriver = u"QV Venspar TQ820 d PCL 6";
constexpr char kKnownDeviceId[] = "MFG:Venspar;MDL:Venspar TQ820 d;CMD:PJL,PCLXL;";

// A USB port monitor whose printer is the known model: it counts device-ID
// queries and keeps what was written.
struct UsbPortMonitor {
  static inline std::atomic<int> deviceIdQueries{0};
  static inline std::atomic<bool> silent{false};  // the printer does not answer
  // The printer takes the question and never answers: the question waits
  // until its thread's wait is cancelled (or the test lets it go).
  static inline std::atomic<bool> hang{false}, letGo{false};
  static inline std::atomic<bool> inQuestion{false};
  static inline std::atomic<int> cancelledQuestions{0};
  static inline std::atomic<DWORD> questionThread{0};  // the thread that asked the hanging question
  static inline std::mutex lock;
  static inline std::string written;

  static BOOL WINAPI OpenPort(HANDLE, LPWSTR, PHANDLE h) {
    *h = reinterpret_cast<HANDLE>(0x66);
    return TRUE;
  }
  static BOOL WINAPI ClosePort(HANDLE) { return TRUE; }
  static BOOL WINAPI StartDoc(HANDLE, LPWSTR, DWORD, DWORD, LPBYTE) { return TRUE; }
  static BOOL WINAPI EndDoc(HANDLE) { return TRUE; }
  static BOOL WINAPI Write(HANDLE, LPBYTE bytes, DWORD count, LPDWORD done) {
    std::lock_guard<std::mutex> g(lock);
    written.append(reinterpret_cast<const char*>(bytes), count);
    *done = count;
    return TRUE;
  }
  static BOOL WINAPI Read(HANDLE, LPBYTE, DWORD, LPDWORD got) {
    *got = 0;
    return TRUE;
  }
  static BOOL WINAPI Data(HANDLE, DWORD control, LPWSTR, LPWSTR, DWORD, LPWSTR out, DWORD size, LPDWORD got) {
    if (control != IOCTL_PAR_QUERY_DEVICE_ID || size < sizeof kKnownDeviceId) return FALSE;
    ++deviceIdQueries;
    if (hang) return Hang();
    if (silent) return FALSE;
    std::memcpy(out, kKnownDeviceId, sizeof kKnownDeviceId - 1);
    *got = sizeof kKnownDeviceId - 1;
    return TRUE;
  }
  static BOOL Hang() {
    tarn_BeginCancellableIo();
    questionThread = GetCurrentThreadId();
    inQuestion = true;
    while (!tarn_IoCancelled() && !letGo) std::this_thread::sleep_for(1ms);
    const bool cancelled = tarn_IoCancelled();
    inQuestion = false;
    tarn_EndCancellableIo();
    if (cancelled) ++cancelledQuestions;
    SetLastError(cancelled ? ERROR_OPERATION_ABORTED : ERROR_TIMEOUT);
    return FALSE;
  }
  static MONITOR2 Table() {
    MONITOR2 t{};
    t.cbSize = sizeof t;
    t.pfnOpenPort = OpenPort;
    t.pfnClosePort = ClosePort;
    t.pfnStartDocPort = StartDoc;
    t.pfnEndDocPort = EndDoc;
    t.pfnWritePort = Write;
    t.pfnReadPort = Read;
    t.pfnGetPrinterDataFromPort = Data;
    return t;
  }
  static std::string Written() {
    std::lock_guard<std::mutex> g(lock);
    return written;
  }
};

class PollTest : public MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    mon_SetModuleFolder(u"" TARNSTAT_DIR);
    tarn_SetSpoolerCallerAdmin(1);
    ASSERT_TRUE(tarn_InstallPrinterDriver(kKnownDriver, u"C:\\drv", u"tarndraw.dll", u"VTQ820.DDD", u"tarnui.dll",
                                          u"tarnui.hlp"));
    ASSERT_TRUE(tarn_AddPrinter(u"Office", kKnownDriver, u"USB001", PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
    std::u16string key = std::u16string(kSettingsKey) + u"\\Venspar TQ820 d PCL 6\\" + kStatusVariablesSubkey;
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    RegCloseKey(k);
    UsbPortMonitor::deviceIdQueries = 0;
    UsbPortMonitor::silent = false;
    UsbPortMonitor::hang = UsbPortMonitor::letGo = false;
    UsbPortMonitor::cancelledQuestions = 0;
    UsbPortMonitor::written.clear();
  }
  void TearDown() override {
    MonitorFixture::TearDown();
    tarn_SetSpoolerCallerAdmin(-1);
  }
  PortContext* OpenWithNode() {
    PortContext* ctx = OpenPort(u"USB001", UsbPortMonitor::Table());
    EXPECT_NE(ctx, nullptr);
    if (ctx) {
      EXPECT_NE(mon_CreatePrinterNode(ctx, u"Office"), nullptr);
    }
    return ctx;
  }
  static LONG Command(PortContext* ctx, const char16_t* name) {
    std::u16string n = name;
    DWORD answer = 0xEEEEEEEE, got = 0;
    SetLastError(0);
    EXPECT_FALSE(mon_GetPrinterDataFromPort(ctx, 0, n.data(), nullptr, 0, reinterpret_cast<LPWSTR>(&answer),
                                            sizeof answer, &got));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(got, 4u);
    return static_cast<LONG>(answer);
  }
  template <class F>
  static bool Eventually(F f) {
    // Minutes: a loaded machine may take long; a condition that holds ends the wait at once.
    for (int i = 0; i < 30000; ++i) {
      if (f()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return f();
  }
};

TEST_F(PollTest, WakeUpAndStopPollingAnswers) {
  PortContext* ctx = OpenWithNode();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(Command(ctx, kCmdWakeUp), 0);
  EXPECT_TRUE(ctx->flags & kFlagPollAlive);
  EXPECT_EQ(Command(ctx, kCmdWakeUp), kResultNotAvailable) << "a wake-up is already pending";
  EXPECT_EQ(Command(ctx, kCmdStopPolling), 0);
  EXPECT_EQ(Command(ctx, kCmdStopPolling), kResultNotAvailable);
  EXPECT_TRUE(Eventually([ctx] { return !(ctx->flags & kFlagPollAlive); })) << "polling ends without a reason";
  EXPECT_EQ(Command(ctx, kCmdIsWakeup), static_cast<LONG>(kIsWakeupAnswer));
}

// Idle with a wake-up request, a step every 4000 ms: 40 ms at the tests'
// time scale of 0.01. Polling goes on step after step, and five steps take
// at least four scaled pauses (no upper bound on time: a loaded machine may
// be slow).
TEST_F(PollTest, IdlePollingStepsFollowTheTimeScale) {
  PortContext* ctx = OpenWithNode();
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(Command(ctx, kCmdWakeUp), 0);
  ASSERT_TRUE(Eventually([] { return UsbPortMonitor::deviceIdQueries > 0; }));
  const int start = UsbPortMonitor::deviceIdQueries;
  const auto begun = std::chrono::steady_clock::now();
  ASSERT_TRUE(Eventually([start] { return UsbPortMonitor::deviceIdQueries - start >= 5; }));
  EXPECT_GE(std::chrono::steady_clock::now() - begun, 4 * 40ms);
  EXPECT_TRUE(ctx->flags & kFlagModelKnown);
  EXPECT_EQ(Command(ctx, kCmdStopPolling), 0);
}

TEST_F(PollTest, SuspendBetweenJobsSendsUstatusOffAndIsRefusedDuringAJob) {
  PortContext* ctx = OpenWithNode();
  ASSERT_NE(ctx, nullptr);
  ASSERT_NE(mon_AppendJobNode(ctx, 7), nullptr);  // a job still listed
  ASSERT_EQ(Command(ctx, kCmdWakeUp), 0);
  ASSERT_TRUE(Eventually([ctx] { return (ctx->flags & kFlagModelKnown) != 0; }));

  ctx->flags |= kFlagJobActive;
  EXPECT_EQ(Command(ctx, kCmdSuspend), kResultNotAvailable);
  ctx->flags &= ~kFlagJobActive;

  EXPECT_EQ(Command(ctx, kCmdSuspend), 0);
  ASSERT_TRUE(Eventually([ctx] { return !(ctx->flags & kFlagPollAlive); }));
  const std::string written = UsbPortMonitor::Written();
  const std::string off(kUstatusOff, kUstatusOffLength);
  ASSERT_EQ(off.size(), 35u);
  const size_t at = written.find(off);
  ASSERT_NE(at, std::string::npos) << written;
  EXPECT_EQ(written.find(off, at + 1), std::string::npos) << "sent once";
}

// A second of the monitor's clock lasts a minute.
constexpr double kSlowClockScale = 60.0;

TEST_F(PollTest, DeviceConfigurationAnswersComeFromTheTableWhileFresh) {
  // The table stays fresh for a second of the monitor's clock: with the
  // clock slowed down that second is far longer than any pause a busy
  // machine puts between two questions. Set before the port opens (the tick
  // count jumps when the pace changes) and undone at the end.
  struct SlowClock {
    SlowClock() { tarn_SetTimeScale(kSlowClockScale); }
    ~SlowClock() { tarn_SetTimeScale(0); }
  } slowClock;
  PortContext* ctx = OpenWithNode();
  ASSERT_NE(ctx, nullptr);
  std::u16string tray = u"LM_InputTray";
  DWORD got = 0;
  SetLastError(0);
  EXPECT_FALSE(mon_GetPrinterDataFromPort(ctx, 0, tray.data(), nullptr, 0, nullptr, 0, &got));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(got, 4u) << "no tray reported: the count alone";
  const int asked = UsbPortMonitor::deviceIdQueries;
  EXPECT_GE(asked, 1);
  std::u16string name = u"LM_SysName";
  char sysName[32] = {};
  EXPECT_FALSE(mon_GetPrinterDataFromPort(ctx, 0, name.data(), nullptr, 0, reinterpret_cast<LPWSTR>(sysName),
                                          sizeof sysName, &got));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(got, 32u);
  EXPECT_EQ(UsbPortMonitor::deviceIdQueries, asked) << "within the fresh second the table answers";
}

TEST_F(PollTest, DeviceConfigurationOfAPrinterThatDoesNotAnswerIsMinusOne) {
  PortContext* ctx = OpenWithNode();
  ASSERT_NE(ctx, nullptr);
  UsbPortMonitor::silent = true;
  EXPECT_EQ(Command(ctx, u"LM_SysName"), kLmNoCommunication);
  EXPECT_TRUE(ctx->flags & kFlagNoComm);
}

// Once a port closes (ClosePort marks it first), nothing asks its printer
// again: a printer that has just gone off would hold the close for the
// port's whole answer window per question (a command's, a polling step's
// queued behind the one in progress). What the port knew stays.
TEST_F(PollTest, AClosingPortAsksItsPrinterNothingMore) {
  PortContext* ctx = OpenWithNode();
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(mon_PollDeviceId(ctx), 1);
  ASSERT_TRUE(ctx->flags & kFlagModelKnown);
  struct Asker {
    const char* name;
    std::function<void(PortContext*)> ask;
  };
  const Asker askers[] = {
      {"device-ID poll", [](PortContext* c) { mon_PollDeviceId(c); }},
      {"polling step", [](PortContext* c) { mon_PollOnce(c); }},
      {"LM value command", [](PortContext* c) { Command(c, u"LM_SysName"); }},
  };
  UsbPortMonitor::silent = true;  // asked, it would be found gone
  for (const Asker& a : askers) {
    const int asked = UsbPortMonitor::deviceIdQueries;
    ctx->flags |= kFlagClosing;
    a.ask(ctx);
    ctx->flags &= ~kFlagClosing;
    EXPECT_EQ(UsbPortMonitor::deviceIdQueries, asked) << a.name;
    EXPECT_TRUE(ctx->flags & kFlagModelKnown) << a.name;
    EXPECT_FALSE(ctx->flags & kFlagNoComm) << a.name;
  }
  // Open again, the port asks as before.
  mon_PollDeviceId(ctx);
  EXPECT_TRUE(ctx->flags & kFlagNoComm);
}

// A printer that goes off while the polling thread asks it holds that
// question for the port's whole answer window, and with it the port lock
// the close needs. The close cuts the question short: it ends cancelled
// (neither answered nor given up), and since nothing was learned the
// printer is taken neither for gone nor for another one.
TEST_F(PollTest, ClosingAPortCutsItsOpenQuestionShort) {
  PortContext* ctx = OpenWithNode();
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(mon_PollDeviceId(ctx), 1);
  DWORD before[kStatusWords];
  mon_GetPrinterStatusWords(ctx, before);
  UsbPortMonitor::hang = true;
  const int asked = UsbPortMonitor::deviceIdQueries;
  ASSERT_EQ(Command(ctx, kCmdWakeUp), 0);
  ASSERT_TRUE(Eventually([] { return UsbPortMonitor::inQuestion.load(); })) << "the polling thread asked nothing";
  // What ClosePort does first, apart, so that the port can be looked at
  // before it goes; a hang guard lets the question go if nothing cuts it.
  std::atomic<bool> abandoned{false};
  std::thread closing([&] {
    ctx->flags |= kFlagClosing;
    mon_AbandonDeviceIdQuestion(ctx);
    abandoned = true;
  });
  const bool cut = Eventually([&] { return abandoned.load(); });
  UsbPortMonitor::letGo = true;
  closing.join();
  ASSERT_TRUE(cut) << "the close waited for the printer";
  EXPECT_EQ(UsbPortMonitor::cancelledQuestions, 1) << "the question ended otherwise than cancelled";
  EXPECT_EQ(UsbPortMonitor::deviceIdQueries, asked + 1) << "the closing port asked again";
  EXPECT_TRUE(ctx->flags & kFlagModelKnown);
  EXPECT_FALSE(ctx->flags & kFlagNoComm) << "a cut question taken for a printer that is gone";
  DWORD after[kStatusWords];
  mon_GetPrinterStatusWords(ctx, after);
  EXPECT_NE(after[1], kWord1Offline);
  EXPECT_EQ(std::vector<DWORD>(after, after + kStatusWords), std::vector<DWORD>(before, before + kStatusWords));
  EXPECT_TRUE(ClosePort(ctx));
}

// The whole close, the question asked by the thread that answers a command
// of the status monitor's or a ToolBox program's: ClosePort returns with the
// question cut short, whichever command asked it and whoever made that
// thread (the platform, as for the polling thread, or the program, as for
// the spooler's caller, a thread of the program's own). The command then
// sends the printer nothing (its exchange with a printer that may be gone
// would hold the close for the port's write and read waits) and answers as
// for a printer that does not communicate: offline, never done.
TEST_F(PollTest, ClosePortCutsTheQuestionOfACommandShort) {
  HMODULE stat = LoadLibraryW(u"" TARNSTAT_DIR "/tarnstat.DLL");
  ASSERT_NE(stat, nullptr);
  typedef void(WINAPI * PFN_SetItem)(LPCWSTR, LPCSTR, const void*, DWORD);
  auto setItem = reinterpret_cast<PFN_SetItem>(GetProcAddress(stat, "TarnStat_SetItem"));
  ASSERT_NE(setItem, nullptr);
  // A ToolBox relay carries the request its manager holds.
  const std::string relayed = std::string(kUel) + "@PJL INFO STATUS\r\n" + kUel;
  setItem(u"Office", kItemToolBoxValue, relayed.data(), static_cast<DWORD>(relayed.size()));
  setItem(u"Office", kItemToolBoxValue2, relayed.data(), static_cast<DWORD>(relayed.size()));
  // Commands that ask the printer first, with the answer of each when its
  // question was cut (none: an answer of other bytes).
  struct Command {
    std::u16string name;
    std::optional<LONG> answer;
  };
  const Command commands[] = {
      {u"LM_SysName", kLmNoCommunication},
      {std::u16string(kCmdToolBox) + u"Office", kResultOffline},
      {std::u16string(kCmdToolBox2) + u"Office", kResultOffline},
      {std::u16string(kCmdToolBoxStart) + u"Office", std::nullopt},  // answers in its manager's items
      {kCmdServiceTag, std::nullopt},
  };
  struct Ask {
    PortContext* ctx;
    std::u16string name;
    std::atomic<DWORD> thread{0};
    LONG answer = 0;
    void Run() {
      thread = GetCurrentThreadId();
      char bytes[32] = {};
      DWORD got = 0;
      mon_GetPrinterDataFromPort(ctx, 0, name.data(), nullptr, 0, reinterpret_cast<LPWSTR>(bytes), sizeof bytes,
                                 &got);
      std::memcpy(&answer, bytes, sizeof answer);
    }
    static DWORD WINAPI RunThread(LPVOID p) {
      static_cast<Ask*>(p)->Run();
      return 0;
    }
  };
  struct Asker {
    const char* name;
    // Starts the asking thread; answers how to wait for its end.
    std::function<std::function<void()>(Ask*)> start;
  };
  const Asker askers[] = {
      {"a thread of the platform's",
       [](Ask* ask) {
         HANDLE t = CreateThread(nullptr, 0, Ask::RunThread, ask, 0, nullptr);
         EXPECT_NE(t, nullptr);
         return std::function<void()>([t] {
           if (!t) return;
           EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
           CloseHandle(t);
         });
       }},
      {"a std::thread",
       [](Ask* ask) {
         auto t = std::make_shared<std::thread>([ask] { ask->Run(); });
         return std::function<void()>([t] { t->join(); });
       }},
  };
  for (const Command& command : commands) {
    for (const Asker& asker : askers) {
      SCOPED_TRACE(tarn_ToUtf8(command.name.c_str()) + " asked by " + asker.name);
      UsbPortMonitor::cancelledQuestions = 0;
      UsbPortMonitor::letGo = false;
      PortContext* ctx = OpenWithNode();
      ASSERT_NE(ctx, nullptr);
      UsbPortMonitor::hang = true;
      // A call inside the port, as the spooler makes it: the port is freed
      // by the last one out.
      Ask ask{ctx, command.name};
      const std::string writtenBefore = UsbPortMonitor::Written();
      std::function<void()> asked = asker.start(&ask);
      const bool inQuestion = Eventually([] { return UsbPortMonitor::inQuestion.load(); });
      const DWORD askedBy = UsbPortMonitor::questionThread;
      std::atomic<bool> closed{false};
      std::thread closing([&] {
        EXPECT_TRUE(ClosePort(ctx));
        closed = true;
      });
      // The question never ends by itself: only a cut lets the close return.
      const bool cut = Eventually([&] { return closed.load(); });
      UsbPortMonitor::letGo = true;
      closing.join();
      asked();
      UsbPortMonitor::hang = false;
      ASSERT_TRUE(inQuestion) << "the command asked nothing";
      EXPECT_EQ(askedBy, ask.thread.load()) << "the question was not the command's";
      ASSERT_TRUE(cut) << "the close waited for the printer";
      EXPECT_EQ(UsbPortMonitor::cancelledQuestions, 1) << "the question ended otherwise than cancelled";
      EXPECT_EQ(UsbPortMonitor::Written(), writtenBefore) << "the closing port sent the printer the command";
      if (command.answer) {
        EXPECT_EQ(ask.answer, *command.answer);
      }
    }
  }
  FreeLibrary(stat);
}

TEST_F(PollTest, PortsClosedWhilePollingEndTheirThreadFirst) {
  for (int i = 0; i < 10; ++i) {
    PortContext* ctx = OpenWithNode();
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(Command(ctx, kCmdWakeUp), 0);
    if (i % 2) std::this_thread::sleep_for(std::chrono::milliseconds(5 * i));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(ClosePort(ctx));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
  }
}

// A spooled job waiting on a printer whose status is an error, with the
// port idle: the job event of the printer's node starts the job-wait thread,
// which marks PrinterExtStatus as polling and polls the device. It ends when
// no job waits any more, or with the port; repeated, closing the port while
// it and the node's thread run.
TEST_F(PollTest, AJobWaitingOnAPrinterInErrorIsWatchedByTheJobWaitThread) {
  const DWORD kDoorOpen[kStatusWords] = {0, 0, 0x8000};
  auto extPolling = [](PortContext* ctx) {
    mon_EnterLock(ctx);
    StatusVariable* row = mon_FindStatusVar(var::kPrinterExtStatus, ctx);
    DWORD value = 0;
    if (row && row->data) std::memcpy(&value, row->data, sizeof value);
    mon_LeaveLock(ctx);
    return (value & kExtPolling) != 0;
  };
  for (int round = 0; round < 6; ++round) {
    PortContext* ctx = OpenWithNode();
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(mon_TakePortMutex(ctx));
    mon_PollDeviceId(ctx);  // the printer is recognised
    mon_GivePortMutex(ctx);
    ASSERT_TRUE(mon_SetPrinterStatusWords(ctx, kDoorOpen));
    mon_PublishPrinterStatus(ctx);
    ASSERT_EQ(1u, mon_Status(ctx)->severity) << "an error status";

    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Office"), &printer, nullptr));
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Waiting"), nullptr, const_cast<LPWSTR>(u"RAW")};
    ASSERT_NE(0u, StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc)));

    HANDLE jobEvent = CreateEventW(nullptr, FALSE, FALSE, u"Global\\HNVJOBEVENT:Office");
    ASSERT_NE(jobEvent, nullptr);
    // The node's thread watches once it has registered; signal until it hears.
    ASSERT_TRUE(Eventually([&] {
      SetEvent(jobEvent);
      return ctx->jobWaitRunning.load();
    })) << round;
    EXPECT_TRUE(Eventually([&] { return extPolling(ctx); }));
    if (round % 2) {
      // The job leaves the queue's waiting jobs: the thread ends by itself.
      ASSERT_TRUE(EndDocPrinter(printer));
      EXPECT_TRUE(Eventually([&] { return !ctx->jobWaitRunning.load(); }));
      EXPECT_TRUE(Eventually([&] { return !extPolling(ctx); }));
    }
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(ClosePort(ctx));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
    ClosePrinter(printer);
    CloseHandle(jobEvent);
  }
}

}  // namespace
}  // namespace tarnlm::testing
