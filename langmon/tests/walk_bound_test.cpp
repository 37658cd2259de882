// The monitor's job tracking against an agent on loopback whose job table
// never ends (every GETNEXT answers the next row under the column): the
// walk ends at its row limit or its time bound, and a port closed while its
// polling thread walks closes at once, without waiting for the agent. The
// same holds for a question to a printer that does not answer: a device-ID
// question to a silent agent, a PJL text to a silent raw port.
#include <gtest/gtest.h>

#include <tarnplat/tarnspool.h>
#include <tarnplat/testing/held_sleep.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clients_fixture.h"
#include "fake_agent.h"
#include "lm_commands.h"
#include "monitor_fixture.h"
#include "sim_peer.h"
#include "snmp_test_util.h"

namespace tarnlm::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char16_t* kDriver = u"QV Venspar TQ820 d PCL 6";
constexpr const char16_t* kPort = u"IP_endless";
constexpr const char16_t* kPrinter = u"Endless";

// The row after the one asked for: the column's first row for the column
// itself, else the asked row's last arc plus one; a job name as its value.
void AnswerTheNextRow(int type, IPmsPdu* reply) {
  if (type != PMS_PDU_GETNEXT) return;
  IPmsVarBind* bind = reply->get_varbind_list()->at(0);
  const std::string asked = snmptest::oid_text(bind->get_oid());
  const std::string column = kSnmpJobNameColumn;
  std::string next = column + ".1";
  if (asked.size() > column.size() + 1 && asked.compare(0, column.size() + 1, column + ".") == 0)
    next = column + "." + std::to_string(std::stoul(asked.substr(column.size() + 1)) + 1);
  bind->set_oid(snmptest::oid(next.c_str()));
  bind->set_value(snmptest::make(PMS_TYPE_OCTET_STRING, ("row " + next.substr(column.size() + 1)).c_str()));
}

class WalkBoundTest : public MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    InstallSnmpLibrary(root_);
    agent_.set_responder(AnswerTheNextRow);
    snmpPort_ = std::make_unique<ScopedEnv>(kSnmpPortSetting, std::to_string(agent_.port()));
    ASSERT_TRUE(tarn_AddTcpPort(kPort, u"127.0.0.1", 9100));
  }
  size_t GetNexts() {
    size_t n = 0;
    for (const snmptest::LoggedRequest& r : agent_.requests()) n += r.type == PMS_PDU_GETNEXT;
    return n;
  }
  static void SetLimits(DWORD rows, DWORD ms) {
    SetNumberSetting(kDriverRegistryKey, kJobTableRowLimitValue, rows);
    SetNumberSetting(kDriverRegistryKey, kJobTableWalkMsValue, ms);
  }
  // A printer of the driver on the port with a job followed, and the port's
  // polling thread woken: it walks the printer's job table every step.
  PortContext* PolledPortWithAJob() {
    mon_SetModuleFolder(u"" TARNSTAT_DIR);
    tarn_SetSpoolerCallerAdmin(1);
    if (!tarn_InstallPrinterDriver(kDriver, u"C:\\drv", u"tarndraw.dll", u"VTQ820.DDD", u"tarnui.dll",
                                   u"tarnui.hlp") ||
        !tarn_AddPrinter(kPrinter, kDriver, kPort, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE))
      return nullptr;
    return PolledPortOpened();
  }
  // The same port opened again for the printer already added.
  PortContext* PolledPortOpened() {
    PortContext* ctx = OpenPort(kPort, NullPortMonitor::Table(), nullptr, kPrinter);
    if (!ctx || !mon_CreatePrinterNode(ctx, kPrinter) || !mon_AppendJobNode(ctx, 7)) return nullptr;
    mon_StoreJobNodeIds(ctx, "NEVER-LISTED-0001", 1);
    std::u16string wake = kCmdWakeUp;
    DWORD answer = 0, got = 0;
    mon_GetPrinterDataFromPort(ctx, 0, wake.data(), nullptr, 0, reinterpret_cast<LPWSTR>(&answer), sizeof answer,
                               &got);
    return ctx;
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

  snmptest::FakeAgent agent_;
  std::unique_ptr<ScopedEnv> snmpPort_;
};

TEST_F(WalkBoundTest, TheDefaultsBoundEveryWalk) {
  PortContext* ctx = OpenPort(kPort, NullPortMonitor::Table());
  ASSERT_NE(ctx, nullptr);
  const SnmpWalkLimits limits = mon_JobTableWalkLimits(ctx);
  EXPECT_EQ(limits.rowLimit, kDefaultJobTableRowLimit);
  EXPECT_EQ(limits.deadlineMs, kDefaultJobTableWalkMs);
  EXPECT_GT(limits.rowLimit, 0u);
  EXPECT_GT(limits.deadlineMs, 0u);
}

// Job tracking returns, with the rows it could read, once the walk reaches
// the bound that comes first; the agent is not asked for more rows than the
// row limit allows.
TEST_F(WalkBoundTest, JobTrackingEndsAtTheFirstBoundOfAWalkThatNeverEnds) {
  struct Case {
    const char* name;
    DWORD rows;
    DWORD ms;
  } cases[] = {{"rows", 40, 24 * 3600 * 1000}, {"time", 0xFFFFFFFF, 1000}};
  PortContext* ctx = OpenPort(kPort, NullPortMonitor::Table());
  ASSERT_NE(ctx, nullptr);
  ASSERT_NE(ctx->clients, nullptr);
  ASSERT_NE(ctx->clients->snmp, nullptr);
  for (const Case& c : cases) {
    SetLimits(c.rows, c.ms);
    const size_t before = GetNexts();
    auto tracked = std::async(std::launch::async, [ctx] { return mon_TrackTcpIpJobs(ctx); });
    ASSERT_EQ(tracked.wait_for(5min), std::future_status::ready) << c.name << ": the walk never ended";
    EXPECT_TRUE(tracked.get()) << c.name;
    const size_t asked = GetNexts() - before;
    EXPECT_GT(asked, 0u) << c.name;
    if (c.rows != 0xFFFFFFFF) {
      EXPECT_LE(asked, c.rows + 1) << c.name << ": one request past the last row kept at most";
    }
    EXPECT_EQ(ctx->clients->snmp->walkHead, nullptr) << c.name << ": the rows are let go";
  }
}

// The polling thread walks an endless table (no bound reached for the life
// of the test); ClosePort ends the walk and returns without waiting for it,
// and the agent is asked nothing more afterwards.
TEST_F(WalkBoundTest, APortClosedDuringAnEndlessWalkClosesAtOnce) {
  SetLimits(0xFFFFFFFF, 0xFFFFFFFF);
  PortContext* ctx = PolledPortWithAJob();
  ASSERT_NE(ctx, nullptr);
  ASSERT_TRUE(Eventually([this] { return GetNexts() > 200; })) << "the polling thread walks the table";
  auto closed = std::async(std::launch::async, [this, ctx] { return ClosePort(ctx); });
  ASSERT_EQ(closed.wait_for(5min), std::future_status::ready) << "ClosePort waits for the agent";
  EXPECT_TRUE(closed.get());
  const size_t after = GetNexts();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(GetNexts(), after) << "nothing is asked of the printer once its port is closed";
  tarn_SetSpoolerCallerAdmin(-1);
}

// An agent that answers 60 rows and then no GETNEXT at all (GETs still
// answered): while the polling thread's walk waits for it, the port's mutex
// is free for the next job, and ClosePort leaves the walk waiting for the
// printer rather than wait for it. A walk whose tries ran out before
// ClosePort looked at it shows nothing either way: then the port is opened
// and the agent stopped again, a few times at most.
TEST_F(WalkBoundTest, AnAgentThatStopsMidWalkHoldsNeitherTheNextJobNorTheClose) {
  SetLimits(0xFFFFFFFF, 0xFFFFFFFF);
  bool left = false;
  for (int attempt = 0; attempt < 5 && !left; ++attempt) {
    SCOPED_TRACE(attempt);
    const size_t start = GetNexts();
    agent_.drop_getnext_after(start + 60);
    PortContext* ctx = attempt == 0 ? PolledPortWithAJob() : PolledPortOpened();
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(Eventually([this, start] { return GetNexts() > start + 60; })) << "the polling thread walks the table";
    ASSERT_EQ(WaitForSingleObject(ctx->portMutex, 0), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the walk holds the port mutex";
    ReleaseMutex(ctx->portMutex);
    const DWORD leftBefore = mon_StepTasksLeft();
    auto closed = std::async(std::launch::async, [this, ctx] { return ClosePort(ctx); });
    ASSERT_EQ(closed.wait_for(5min), std::future_status::ready) << "ClosePort waits for the agent";
    EXPECT_TRUE(closed.get());
    left = mon_StepTasksLeft() > leftBefore;
    // The walk left behind ends on its own before the next attempt.
    ASSERT_TRUE(Eventually([] { return mon_StepTasksRunningLeft() == 0; }));
  }
  EXPECT_TRUE(left) << "ClosePort waited for the stalled walk every time";
  tarn_SetSpoolerCallerAdmin(-1);
}

// A walk that stops midway on a time-out was not refused: the printer is not
// asked again in the other version, and its table is asked again only with
// short tries until its back-off ends.
TEST_F(WalkBoundTest, AWalkThatTimesOutMidwayIsNotAskedAgainInTheOtherVersion) {
  SetLimits(0xFFFFFFFF, 0xFFFFFFFF);
  agent_.drop_getnext_after(60);
  PortContext* ctx = OpenPort(kPort, NullPortMonitor::Table());
  ASSERT_NE(ctx, nullptr);
  ASSERT_NE(ctx->clients->snmp, nullptr);
  mon_SnmpVersionToggle() = kSnmpVersionNone;  // as at the process's start
  EXPECT_FALSE(mon_TrackTcpIpJobs(ctx));
  EXPECT_EQ(mon_SnmpVersionToggle().load(), kSnmpVersion1) << "the rows came as SNMPv1: that version answered";
  EXPECT_TRUE(ctx->clients->snmp->walkSilent.load());
  // A walk asked again as SNMPv3 would have timed out without a row and
  // marked the whole printer silent.
  EXPECT_FALSE(ctx->clients->snmp->silent.load()) << "the printer answered; only its table stalled";
}

// A reply whose var-bind names another object than the display language
// the monitor asked for is refused: the language stays as it was and the
// query says the agent answered wrongly (not that nothing answered). A
// right reply is then taken.
TEST_F(WalkBoundTest, AReplyNamingAnotherObjectLeavesTheDisplayLanguageAsItWas) {
  std::atomic<bool> rename{true};
  agent_.set_responder([&rename](int type, IPmsPdu* reply) {
    IPmsVarBind* bind = reply->get_varbind_list()->at(0);
    if (type != PMS_PDU_GET || !bind) return;
    bind->set_value(snmptest::make(PMS_TYPE_INTEGER, "3"));
    if (rename) bind->set_oid(snmptest::oid((std::string(kSnmpDisplayLangOid) + ".2").c_str()));
  });
  PortContext* ctx = OpenPort(kPort, NullPortMonitor::Table());
  ASSERT_NE(ctx, nullptr);
  ctx->clients->displayLang = 7;
  EXPECT_FALSE(mon_QueryDisplayLangBySnmp(ctx));
  EXPECT_EQ(ctx->clients->displayLang, 7u) << "the other object's value was stored";
  EXPECT_EQ(ctx->clients->displayLangStatus, kQueryWrongReply);
  rename = false;
  EXPECT_TRUE(mon_QueryDisplayLangBySnmp(ctx));
  EXPECT_EQ(ctx->clients->displayLang, 3u);
  EXPECT_EQ(ctx->clients->displayLangStatus, kQueryAnswered);
  EXPECT_TRUE(ClosePort(ctx));
}

// An agent that answers every GET with a reply naming another object: the
// printer's device ID cannot be read, so the port has no communication,
// but a query of the display language says that the agent answered wrongly,
// not that the printer cannot be reached.
TEST_F(WalkBoundTest, AnAgentThatAnswersOtherObjectsIsNotCalledUnreachable) {
  agent_.set_responder([](int type, IPmsPdu* reply) {
    IPmsVarBind* bind = reply->get_varbind_list()->at(0);
    if (type != PMS_PDU_GET || !bind) return;
    bind->set_value(snmptest::make(PMS_TYPE_INTEGER, "3"));
    bind->set_oid(snmptest::oid("1.3.6.1.2.1.1.3.0"));
  });
  PortContext* ctx = OpenPort(kPort, NullPortMonitor::Table());
  ASSERT_NE(ctx, nullptr);
  mon_PollDeviceId(ctx);
  EXPECT_TRUE(ctx->flags & kFlagNoComm);
  BYTE out[4] = {};
  mon_QueryDisplayLang(ctx, out, sizeof out);
  EXPECT_EQ(ctx->clients->displayLangStatus, kQueryWrongReply);
  EXPECT_TRUE(ClosePort(ctx));
}

// A printer switched off: a UDP port on loopback that takes every datagram
// and answers none (they wait unread); the test sees whether one came.
class SilentPort {
 public:
  SilentPort() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
  }
  ~SilentPort() { close(fd_); }
  USHORT port() const { return port_; }
  // Waits (generously) until a request has come.
  bool Asked() {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 60000) == 1;
  }

 private:
  int fd_ = -1;
  USHORT port_ = 0;
};

// A silent printer's port with the monitor's SNMP requests going to it.
class SilentPrinterTest : public WalkBoundTest {
 protected:
  void SetUp() override {
    WalkBoundTest::SetUp();
    snmpPort_.reset();  // the scripted agent's port setting goes first
    snmpPort_ = std::make_unique<ScopedEnv>(kSnmpPortSetting, std::to_string(silent_.port()));
  }
  SilentPort silent_;
};

// One thread asks a network port's display language over and over while the
// port is closed (as a program does at its end): the query in flight waits
// for the agent without any lock of the port, ClosePort does not wait for
// it, and the port is freed only once the query has left it (the sanitizer
// build sees every use of a freed port). Calls after the close are refused.
TEST_F(SilentPrinterTest, APortClosedDuringAQueryIsFreedAfterTheQuery) {
  PortContext* ctx = OpenPort(kPort, NullPortMonitor::Table());
  ASSERT_NE(ctx, nullptr);
  std::atomic<bool> closed{false};
  std::atomic<int> refusedAfterClose{0};
  std::thread asking([ctx, &closed, &refusedAfterClose] {
    for (;;) {
      const bool after = closed.load();
      std::u16string name = kCmdDisplayLang;
      char out[16] = {};
      DWORD got = 0;
      SetLastError(0);
      mon_GetPrinterDataFromPort(ctx, 0, name.data(), nullptr, 0, reinterpret_cast<LPWSTR>(out), sizeof out, &got);
      if (after) {
        refusedAfterClose += GetLastError() == ERROR_INVALID_PARAMETER;
        return;
      }
    }
  });
  ASSERT_TRUE(silent_.Asked()) << "the query asks the printer";
  ASSERT_EQ(WaitForSingleObject(ctx->portMutex, 0), static_cast<DWORD>(WAIT_OBJECT_0))
      << "the query holds the port mutex while it waits for the agent";
  ReleaseMutex(ctx->portMutex);
  EXPECT_TRUE(ClosePort(ctx));
  closed = true;
  asking.join();
  EXPECT_EQ(refusedAfterClose.load(), 1);
}

// A PJL text to a printer whose raw port takes the connection and never
// answers. The exchange runs on a connection of its own and holds no lock
// of the port: while the query waits for the reply (a wait the test holds
// open for as long as it needs), the port mutex is free for the next job and
// ClosePort returns. Let go, the query ends without an answer, and only then
// is the port freed (the sanitizer build sees any use of a freed port).
TEST_F(WalkBoundTest, APjlTextWaitingForASilentRawPortHoldsNeitherTheNextJobNorTheClose) {
  agent_.set_responder([](int type, IPmsPdu* reply) {
    if (type != PMS_PDU_GET) return;
    reply->get_varbind_list()->at(0)->set_value(
        snmptest::make(PMS_TYPE_OCTET_STRING, "MFG:Tamber Quillon;MDL:Venspar TQ820;CMD:PJL,PCLXL;"));
  });
  SilentRawPort printer;
  ASSERT_TRUE(printer.ok());
  ScopedEnv raw(kRawTcpPortSetting, std::to_string(printer.port()));

  PortContext* ctx = OpenPort(kPort, NullPortMonitor::Table());
  ASSERT_NE(ctx, nullptr);
  const std::string text = kUelText + "@PJL INFO STATUS\r\n";
  tarn::testing::SleepHold replyWait;
  std::atomic<bool> answered{false};
  std::vector<BYTE> reply(1024, 0xEE);
  std::thread query([&] {
    // The name, then the text behind its characters, 8 bits each.
    std::u16string name = kCmdGetPjl;
    std::vector<char16_t> buffer(name.begin(), name.end());
    buffer.resize(buffer.size() + text.size() / 2 + 2, 0);
    std::memcpy(buffer.data() + name.size(), text.data(), text.size());
    DWORD got = 0;
    replyWait.HoldNextSleepOfThisThread();
    answered = mon_GetPrinterDataFromPort(ctx, 0, buffer.data(), nullptr, 0, reinterpret_cast<LPWSTR>(reply.data()),
                                          static_cast<DWORD>(reply.size()), &got) &&
               reply[0] != 0;
  });
  // The printer has the connection and the query; the query then waits for
  // its reply, held there until the test lets it go.
  const int inside = printer.Accept();
  EXPECT_GE(inside, 0) << "the query never connected";
  std::string received;
  char chunk[256];
  while (inside >= 0 && received.find("INFO STATUS\r\n") == std::string::npos) {
    pollfd r{inside, POLLIN, 0};
    ssize_t n = 0;
    if (poll(&r, 1, 300000) != 1 || (n = recv(inside, chunk, sizeof chunk, 0)) <= 0) break;
    received.append(chunk, static_cast<size_t>(n));
  }
  EXPECT_EQ(received, text);
  const bool held = replyWait.WaitUntilHeld(5min);
  EXPECT_TRUE(held) << "the query does not wait for a reply";

  EXPECT_EQ(WaitForSingleObject(ctx->portMutex, 0), static_cast<DWORD>(WAIT_OBJECT_0))
      << "the query holds the port mutex while it waits for the printer";
  ReleaseMutex(ctx->portMutex);
  auto closed = std::async(std::launch::async, [this, ctx] { return ClosePort(ctx); });
  const bool closedWhileHeld = closed.wait_for(5min) == std::future_status::ready;
  EXPECT_TRUE(closedWhileHeld) << "ClosePort waits for the query's reply";
  replyWait.Release();
  query.join();
  if (closedWhileHeld) {
    EXPECT_TRUE(closed.get());
  }
  EXPECT_FALSE(answered.load()) << "a printer that never answered gave an answer";
  if (inside >= 0) close(inside);
}

// A port followed while its printer's agent goes silent: the polling
// thread's device-ID question waits for the agent without the port mutex,
// so the next job takes the port at once, and ClosePort leaves the question
// to end on its own rather than wait for it.
TEST_F(SilentPrinterTest, ADeviceIdQuestionToASilentAgentHoldsNeitherTheNextJobNorTheClose) {
  PortContext* ctx = PolledPortWithAJob();
  ASSERT_NE(ctx, nullptr);
  ASSERT_TRUE(silent_.Asked()) << "the polling thread asks the printer";
  ASSERT_EQ(WaitForSingleObject(ctx->portMutex, 0), static_cast<DWORD>(WAIT_OBJECT_0))
      << "the polling thread holds the port mutex while it waits for the agent";
  ReleaseMutex(ctx->portMutex);
  const DWORD leftBefore = mon_StepTasksLeft();
  auto closed = std::async(std::launch::async, [this, ctx] { return ClosePort(ctx); });
  ASSERT_EQ(closed.wait_for(5min), std::future_status::ready);
  EXPECT_TRUE(closed.get());
  EXPECT_GT(mon_StepTasksLeft(), leftBefore) << "ClosePort waited for the question to the silent agent";
  ASSERT_TRUE(Eventually([] { return mon_StepTasksRunningLeft() == 0; }));
  tarn_SetSpoolerCallerAdmin(-1);
}

// What the monitor left running when the process ends. It runs last of the
// end's work and ends the process there: the leak check after it would only
// list what the test left for the end to take.
void ReportLeftTasks() {
  std::fprintf(stderr, "left %lu, still running at the end %lu\n", static_cast<unsigned long>(mon_StepTasksLeft()),
               static_cast<unsigned long>(mon_StepTasksRunningLeft()));
  std::fflush(stderr);
  _exit(0);
}

// A port closed while its question to a silent agent waits, then the
// process's end: the end waits for the question left running (it runs in
// the SNMP library and its socket library, which the end lets go of), and
// the process ends cleanly.
TEST_F(SilentPrinterTest, TheProcessEndWaitsForTheNetworkWorkItLeft) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Registered before the monitor's own wait: it runs after that.
        mon_StepTasksLeft();
        std::atexit(ReportLeftTasks);
        PortContext* ctx = PolledPortWithAJob();
        if (!ctx || !silent_.Asked() || !ClosePort(ctx)) std::_Exit(2);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "left [1-9][0-9]*, still running at the end 0");
}

// The same end while the question left waits for a silent SNMPv3 agent. The
// question asks as SNMPv1 first; meanwhile another request of the program
// goes to the printer as SNMPv3 after the port was closed (so the SNMPv3
// engine is first used after the monitor's end-of-process wait was set up),
// and the left question turns to SNMPv3 while the process ends. Everything
// it uses then is still there: the process ends cleanly, not in an abort.
// The child runs in real time: the SNMPv3 engine's waits are not scaled,
// and the other request must be over before the left question turns.
TEST_F(SilentPrinterTest, TheProcessEndWaitsForLeftWorkOnASilentSnmpV3Agent) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScopedEnv realTime("TARN_TIME_SCALE", "1");
  EXPECT_EXIT(
      {
        mon_StepTasksLeft();
        std::atexit(ReportLeftTasks);
        PortContext* ctx = PolledPortWithAJob();
        if (!ctx || !silent_.Asked() || !ClosePort(ctx)) std::_Exit(2);
        PortContext* other = OpenPort(kPort, NullPortMonitor::Table());
        if (!other || !other->clients || !other->clients->snmp) std::_Exit(3);
        mon_SnmpVersionToggle() = kSnmpVersion3;
        char id[kSnmpTextSize] = {};
        if (mon_SnmpGet(other->clients->snmp, id, nullptr, kSnmpDeviceIdOid, kSnmpShortestTryMs)) std::_Exit(4);
        // The left question's second try is the other version than its first.
        mon_SnmpVersionToggle() = kSnmpVersion1;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "left [1-9][0-9]*, still running at the end 0");
}

}  // namespace
}  // namespace tarnlm::testing
