// A job whose printer takes nothing, on every kind of queue: a USB-kind and
// a standard TCP/IP queue with the language monitor and the printer's status
// manager (the monitor follows the printer; on TCP/IP with the printer's
// SNMP agent answering, silent or answering an empty device ID), with the
// monitor alone, and with no monitor; a printer stopped from the job's first
// byte, stopped part-way, or switched off a moment after the job before it;
// the stall limit off or set. Each job ends at its bound (the limit the user
// set; where no monitor follows the printer and none is set, the longest a
// single write waits) and not before it, or waits, saying so, and prints
// whole, once, when the printer comes back. And the same waiting jobs
// deleted by every means end at once.
#include <signal.h>

#include "delivery_fixture.h"
#include "read_community.h"
#include "snmpd_peer.h"

namespace {

using namespace tarnprinter_testing;

enum class Queue {
  kUsbFollowed,     // USB-kind, the monitor and the status manager
  kUsbMonitor,      // USB-kind, the monitor alone
  kUsbPlain,        // USB-kind, no monitor
  kTcpAgent,        // standard TCP/IP, the monitor and the status manager, the agent answers
  kTcpSilentAgent,  // ... no agent answers
  kTcpEmptyId,      // ... the agent answers an empty device ID
  kTcpMonitor,      // standard TCP/IP, the monitor alone
  kTcpPlain,        // standard TCP/IP, no monitor
};

const char* QueueName(Queue q) {
  switch (q) {
    case Queue::kUsbFollowed: return "UsbFollowed";
    case Queue::kUsbMonitor: return "UsbMonitorAlone";
    case Queue::kUsbPlain: return "UsbNoMonitor";
    case Queue::kTcpAgent: return "TcpAgentAnswers";
    case Queue::kTcpSilentAgent: return "TcpAgentSilent";
    case Queue::kTcpEmptyId: return "TcpAgentEmptyId";
    case Queue::kTcpMonitor: return "TcpMonitorAlone";
    case Queue::kTcpPlain: return "TcpNoMonitor";
  }
  return "";
}

bool IsTcp(Queue q) { return q >= Queue::kTcpAgent; }
bool HasMonitor(Queue q) { return q != Queue::kUsbPlain && q != Queue::kTcpPlain; }
bool HasManager(Queue q) { return HasMonitor(q) && q != Queue::kUsbMonitor && q != Queue::kTcpMonitor; }
bool HasAgent(Queue q) { return q == Queue::kTcpAgent || q == Queue::kTcpEmptyId; }
// Whether a job waits for a printer that is switched off (its port cannot
// connect): the monitor waits for a USB-kind printer; a standard TCP/IP
// port's job, and a job no monitor is on, fail as their port cannot
// connect.
bool WaitsForAPrinterThatIsOff(Queue q) { return q == Queue::kUsbFollowed || q == Queue::kUsbMonitor; }

enum class Printer {
  kStoppedFromStart,  // the stop knob at 0: it takes no byte of the job
  kStoppedPartWay,    // the stop knob after 1 MB of a 5 MB job
  kOffAfterJob,       // switched off a moment after a job it printed; the next job meets it off
};

// The longest a single write waits for a printer that takes nothing (the
// bound of a job no monitor follows and no stall limit bounds).
constexpr DWORD kWriteWaitMs = 10000;
constexpr std::uint64_t kPartWay = 1 << 20;
constexpr size_t kPartWayJobSize = 5 << 20;
// Far more than the connection to a stopped printer holds (the port's and
// the printer's socket buffers), so that the job's writes find the printer
// stopped: a standard TCP/IP job whose last bytes the port has taken waits
// at its end until it is deleted, whatever the stall limit.
constexpr size_t kStoppedJobSize = 16 << 20;
// Longer than any row takes, however busy the machine: a job still running
// then is a job that never ends.
constexpr auto kHangGuard = 120s;

// One row: a queue kind, a printer, the stall limit (0: off), and for a
// printer switched off after a job, how long after it (in the monitor's
// clock).
struct Row {
  Queue queue;
  Printer printer;
  DWORD limitMs;
  DWORD offAfterMs = 0;
};

std::string RowName(const Row& r) {
  std::string name = QueueName(r.queue);
  switch (r.printer) {
    case Printer::kStoppedFromStart: name += "StoppedFromStart"; break;
    case Printer::kStoppedPartWay: name += "StoppedPartWay"; break;
    case Printer::kOffAfterJob: name += "Off" + std::to_string(r.offAfterMs / 1000) + "sAfterAJob"; break;
  }
  return name + (r.limitMs ? "Limit" + std::to_string(r.limitMs / 1000) + "s" : "NoLimit");
}

// The test's and the tool's clock: the monitor's, which runs at the tool's
// time scale; an agent's rows run in real time (snmpd's answers must not
// miss a scaled time-out).
class WaitsTest : public DeliveryTest {
 protected:
  void SetUp() override {
    DeliveryTest::SetUp();
    ASSERT_TRUE(tarn_MapPath(tarnlm::testing::kMonitoredDriverDir, driverDir_));
  }

  // The queue "Waits" of the row's kind on a new simulator (stopped from
  // `stopAfter` bytes, when given) and, on a queue with an agent, the
  // agent; false when something could not be made.
  bool MakeQueue(Queue q, std::optional<std::uint64_t> stopAfter) {
    if (!HasMonitor(q)) {
      if (!tarn_InstallPrinterDriver(kPlainDriver, tarnlm::testing::kMonitoredDriverDir, u"tarndraw.dll",
                                     u"VTQ820.DDD", u"tarnui.dll", u"tarnui.hlp"))
        return false;
    } else if (!HasManager(q)) {
      fs::remove(fs::path(driverDir_) / "libtarnstat.so");
    }
    tarnsim::ServerOptions options;
    options.logFolder = fs::path(root_.path()) / ("sim" + std::to_string(sims_++));
    options.stopAfter = stopAfter;
    options.stateFile = fs::path(root_.path()) / "state.txt";
    sim_ = std::make_unique<tarnsim::Server>(options);
    std::string why;
    if (!sim_->Start(&why)) {
      ADD_FAILURE() << why;
      return false;
    }
    logs_.push_back(sim_->logFolder());
    if (HasAgent(q)) {
      if (Tool({"install-snmp", std::string(TARN_MODULE_DIR) + "/libtarnsnmp.so"}, {{"TARN_MODULE_PATH", std::nullopt}})
              .status != 0)
        return false;
      SetReadCommunity(kCommunity);
      agent_ = std::make_unique<tarntest::PrinterSnmpd>(tarntest::PrinterSnmpdParams::V1Only(kCommunity),
                                                        options.stateFile,
                                                        q == Queue::kTcpEmptyId ? "" : sim_->printer().DeviceIdText());
      if (!agent_->Start(&why)) {
        ADD_FAILURE() << why;
        return false;
      }
      env_["TARN_SNMP_PORT"] = std::to_string(agent_->port());
      // The agent's answers are waited for as a user's queue waits for them
      // (an empty device ID holds the job back for that wait, longer than a
      // short stall limit).
      tarnlm::testing::SetMonitorWait(tarnlm::kTcpIpStatusWaitValue, tarnlm::kTcpIpStatusWaitDefault);
      env_["TARN_TIME_SCALE"] = "1";
      realTime_ = true;

    }
    const char16_t* driver = HasMonitor(q) ? tarnlm::testing::kMonitoredDriver : kPlainDriver;
    const BOOL port = IsTcp(q) ? tarn_AddTcpPort(kPort(q), u"127.0.0.1", sim_->port())
                               : tarn_AddLocalPort(kPort(q), sim_->port(), 0);
    return port && tarn_AddPrinter(kName, driver, kPort(q), PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI,
                                   FALSE);
  }

  static const char16_t* kPort(Queue q) { return IsTcp(q) ? u"IP_waits" : u"USB001"; }

  // Switches the printer off: its listener and connections go.
  void SwitchOff() { sim_->Stop(); }

  // Switches it on again, on the same port: a new simulator.
  void SwitchOn() {
    tarnsim::ServerOptions options;
    options.port = sim_->port();
    options.logFolder = fs::path(root_.path()) / ("sim" + std::to_string(sims_++));
    options.stateFile = fs::path(root_.path()) / "state.txt";
    sim_ = std::make_unique<tarnsim::Server>(options);
    std::string why;
    ASSERT_TRUE(sim_->Start(&why)) << why;
    logs_.push_back(sim_->logFolder());
  }

  // How many jobs the printer (every simulator the row started) ended in
  // good order that hold `bytes` whole.
  int PrintedWhole(const std::string& bytes) {
    int whole = 0;
    for (const fs::path& folder : logs_) {
      if (!fs::exists(folder)) continue;
      for (const auto& entry : fs::directory_iterator(folder)) {
        if (tarntool::testing::ReadText(entry.path()).find(bytes) != std::string::npos) ++whole;
      }
    }
    return whole;
  }


  // The monitor's clock: the tool's time scale is the test's, except on a
  // queue with an agent, whose tool runs in real time.
  DWORD Now() const {
    if (!realTime_) return GetTickCount();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count());
  }
  void Pause(DWORD ms) const {
    if (realTime_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else {
      Sleep(ms);
    }
  }

  tarntool::testing::StartedTool StartPrint(const fs::path& job, const std::string& stem) {
    return tarntool::testing::StartedTool(kTool, {"print", "Waits", job.string()}, env_,
                                          fs::path(root_.path()) / stem);
  }

  // Waits until the started tool has told that the job waits (true), or
  // ended first (false).
  bool ToldItWaits(const tarntool::testing::StartedTool& tool, const std::string& stem) {
    const fs::path err = fs::path(root_.path()) / (stem + ".err");
    for (int i = 0; i < 6000; ++i) {
      if (tarntool::testing::ReadText(err).find("waits: ") != std::string::npos) return true;
      if (EndsWithin(tool, 0ms)) return false;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // The monitor's clock when the started tool has said `text` (or ended);
  // a tool that does neither within the hang guard is ended.
  DWORD SaidWithin(const tarntool::testing::StartedTool& tool, const std::string& stem, const std::string& text) {
    const fs::path err = fs::path(root_.path()) / (stem + ".err");
    const auto guard = std::chrono::steady_clock::now() + kHangGuard;
    while (tarntool::testing::ReadText(err).find(text) == std::string::npos && !EndsWithin(tool, 0ms)) {
      if (std::chrono::steady_clock::now() > guard) {
        ADD_FAILURE() << "the tool never said " << text;
        kill(tool.pid(), SIGKILL);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    return Now();
  }

  static constexpr const char16_t* kName = u"Waits";
  static constexpr const char16_t* kPlainDriver = u"Plain TQ820";
  static constexpr char kCommunity[] = "waits-community";
  std::string driverDir_;
  int sims_ = 0;
  std::unique_ptr<tarnsim::Server> sim_;
  std::unique_ptr<tarntest::PrinterSnmpd> agent_;
  std::vector<fs::path> logs_;
  tarntool::testing::EnvChanges env_;
  bool realTime_ = false;
};

class StalledPrinterTest : public WaitsTest, public ::testing::WithParamInterface<Row> {};

// The row's job: it ends at its bound and not before it, failed, saying the
// printer stopped taking data (or cannot be reached); or, with no bound, it
// waits, saying so, until the printer comes back, and then prints whole,
// once.
TEST_P(StalledPrinterTest, EndsAtItsBoundOrWaitsAndPrintsWholeOnce) {
  const Row row = GetParam();
  const std::string what = RowName(row);
  if (row.limitMs) {
    tarnlm::testing::SetMonitorWait(tarnlm::kStalledJobLimitValue, row.limitMs);
  }
  // The job's bound: the limit where the monitor is on the queue and one is
  // set; else, where no monitor follows the printer, a single write's wait.
  const bool failsAtOnce = row.printer == Printer::kOffAfterJob && !WaitsForAPrinterThatIsOff(row.queue);
  const DWORD bound = failsAtOnce                            ? 0
                      : HasMonitor(row.queue) && row.limitMs ? row.limitMs
                      : HasManager(row.queue)                ? 0
                                                             : kWriteWaitMs;
  fs::path job = job_;
  std::string bytes = jobBytes_;
  std::optional<std::uint64_t> stopAfter;
  if (row.printer != Printer::kOffAfterJob) {
    stopAfter = row.printer == Printer::kStoppedPartWay ? kPartWay : 0;
    // A job that ends at its bound on a standard TCP/IP queue the monitor is
    // on is bigger than the connection holds; one that waits for the
    // printer, or goes to a USB-kind queue, need not be.
    const bool fillsTheConnection = bound && IsTcp(row.queue) && HasMonitor(row.queue);
    if (fillsTheConnection) {
      job = RepeatedJob("big.prn", kStoppedJobSize);
    } else if (row.printer == Printer::kStoppedPartWay) {
      job = RepeatedJob("part-way.prn", kPartWayJobSize);
    }
    bytes = tarntool::testing::ReadText(job);
  }
  ASSERT_TRUE(MakeQueue(row.queue, stopAfter)) << what;
  DWORD stoppedAt = Now();
  if (row.printer == Printer::kOffAfterJob) {
    // A job it prints first: other bytes than the row's job.
    const fs::path first = fs::path(root_.path()) / "first.prn";
    {
      std::FILE* f = std::fopen(first.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      const std::string text = "@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL;2;0\r\nthe job before";
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    const ToolRun printed = RunTool(kTool, {"print", "Waits", first.string()}, env_, fs::path(root_.path()) / "first");
    ASSERT_EQ(printed.status, 0) << what << ": " << printed.err;
    if (row.offAfterMs) Pause(row.offAfterMs);
    SwitchOff();
    stoppedAt = Now();
  }
  tarntool::testing::StartedTool tool = StartPrint(job, "waits-tool");
  if (row.printer == Printer::kStoppedPartWay) {
    for (int i = 0; i < 3000 && !sim_->Stopped(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(sim_->Stopped()) << what;
    stoppedAt = Now();
  }
  if (bound || failsAtOnce) {
    // When the tool tells the failure (its end may wait a moment more for
    // the monitor's threads).
    const DWORD took = SaidWithin(tool, "waits-tool", "print failed") - stoppedAt;
    const ToolRun printed = tool.Wait();
    std::printf("%s: ended %.1f s after the printer stopped\n", what.c_str(), took / 1000.0);
    EXPECT_EQ(printed.status, 1) << what << ": " << printed.err;
    EXPECT_NE(printed.err.find("did not take all of job"), std::string::npos) << what << ": " << printed.err;
    EXPECT_EQ(printed.err.find("cancelled"), std::string::npos) << what << ": " << printed.err;
    if (failsAtOnce) {
      // Nothing waits for it: the port, which cannot connect to it, fails
      // the job, saying so.
      const bool says = printed.err.find("connection failed") != std::string::npos ||
                        printed.err.find("refused the connection") != std::string::npos;
      EXPECT_TRUE(says) << what << ": " << printed.err;
    } else {
      const bool says = printed.err.find("stopped taking data") != std::string::npos ||
                        printed.err.find("cannot be reached") != std::string::npos;
      EXPECT_TRUE(says) << what << ": " << printed.err;
      // Ended by its bound, not before it (by a poll that found the printer
      // silent, or a wait of the monitor's own).
      EXPECT_GE(took, bound) << what << ": " << printed.err;
    }
    EXPECT_EQ(std::vector<DWORD>{}, tarnplat::SpoolJobIds(nullptr)) << what;
    return;
  }
  // No bound: the job waits, saying so, for longer than any wait of the
  // monitor's own (a device-ID poll's, a write's), then the printer comes
  // back and the job prints.
  ASSERT_TRUE(ToldItWaits(tool, "waits-tool")) << what << ": " << tool.Wait().err;
  const DWORD waited = Now();
  const DWORD longer = realTime_ ? kWriteWaitMs + 2000 : 3 * kWriteWaitMs;
  while (Now() - waited < longer && !EndsWithin(tool, 0ms)) std::this_thread::sleep_for(20ms);
  ASSERT_FALSE(EndsWithin(tool, 0ms)) << what << ": " << tool.Wait().err;
  if (row.printer == Printer::kOffAfterJob) {
    SwitchOn();
  } else {
    sim_->Resume();
  }
  const bool ended = EndsWithin(tool, kHangGuard);
  EXPECT_TRUE(ended) << what << ": the job did not go on";
  if (!ended) kill(tool.pid(), SIGKILL);
  const ToolRun printed = tool.Wait();
  EXPECT_EQ(printed.status, 0) << what << ": " << printed.err;
  EXPECT_NE(printed.err.find("goes on"), std::string::npos) << what << ": " << printed.err;
  sim_->WaitForJobs(1, 10s);
  sim_->Stop();
  EXPECT_EQ(PrintedWhole(bytes), 1) << what << ": printed whole once";
}

std::vector<Row> StalledRows() {
  std::vector<Row> rows;
  for (Queue q : {Queue::kUsbFollowed, Queue::kUsbMonitor, Queue::kUsbPlain, Queue::kTcpAgent, Queue::kTcpSilentAgent,
                  Queue::kTcpEmptyId, Queue::kTcpMonitor, Queue::kTcpPlain}) {
    for (Printer p : {Printer::kStoppedFromStart, Printer::kStoppedPartWay}) {
      for (DWORD limit : {0u, 3000u}) rows.push_back({q, p, limit});
    }
    for (DWORD off : {0u, 3000u, 8000u}) rows.push_back({q, Printer::kOffAfterJob, off == 3000u ? 3000u : 0u, off});
  }
  // The long limits, where the status manager once cut them short.
  for (DWORD limit : {20000u, 60000u}) {
    rows.push_back({Queue::kUsbFollowed, Printer::kStoppedPartWay, limit});
    rows.push_back({Queue::kTcpSilentAgent, Printer::kStoppedFromStart, limit});
  }
  rows.push_back({Queue::kUsbFollowed, Printer::kOffAfterJob, 20000u, 0});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(OnEveryQueue, StalledPrinterTest, ::testing::ValuesIn(StalledRows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return RowName(info.param); });

struct DeleteRow {
  Queue queue;
  Printer printer;
  DeleteBy how;
};

std::string DeleteRowName(const DeleteRow& r) {
  const char* how[] = {"Interrupt", "SetJob", "DeletePrinter"};
  return RowName({r.queue, r.printer, 0, r.printer == Printer::kOffAfterJob ? 3000u : 0u}) + "By" +
         how[static_cast<int>(r.how)];
}

class DeletedWaitingJobTest : public WaitsTest, public ::testing::WithParamInterface<DeleteRow> {};

// The row's job, waiting for its printer (no stall limit), is deleted: the
// tool ends at once, saying the job was deleted; nothing of it stays in the
// spool folder and the printer, once back, prints nothing of it. The tool
// runs in real time, so that the monitor's own pauses (a second after a
// reset, four seconds between looks for the printer's confirmation, a
// write's ten seconds) would show in how long the delete takes.
TEST_P(DeletedWaitingJobTest, EndsAtOnce) {
  const DeleteRow row = GetParam();
  const std::string what = DeleteRowName(row);
  env_["TARN_TIME_SCALE"] = "1";
  realTime_ = true;
  fs::path job = job_;
  std::optional<std::uint64_t> stopAfter;
  if (row.printer == Printer::kStoppedFromStart) stopAfter = 0;
  if (row.printer == Printer::kStoppedPartWay) {
    stopAfter = kPartWay;
    job = RepeatedJob("part-way.prn", kPartWayJobSize);
  }
  ASSERT_TRUE(MakeQueue(row.queue, stopAfter)) << what;
  if (row.printer == Printer::kOffAfterJob) {
    const ToolRun printed = RunTool(kTool, {"print", "Waits", job_.string()}, env_, fs::path(root_.path()) / "first");
    ASSERT_EQ(printed.status, 0) << what << ": " << printed.err;
    SwitchOff();
  }
  tarntool::testing::StartedTool tool = StartPrint(job, "deleted-tool");
  // Handed to its port, and (part-way) the printer stopped.
  tarnplat::SpoolJob record;
  for (int i = 0; i < 3000 && record.port != tarnplat::PortOutcome::kSending; ++i) {
    std::this_thread::sleep_for(10ms);
    record = LatestJob(kName);
  }
  ASSERT_EQ(record.port, tarnplat::PortOutcome::kSending) << what;
  if (row.printer == Printer::kStoppedPartWay) {
    for (int i = 0; i < 3000 && !sim_->Stopped(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(sim_->Stopped()) << what;
  }
  // Into its wait.
  std::this_thread::sleep_for(1s);
  ASSERT_FALSE(EndsWithin(tool, 0ms)) << what << ": " << tool.Wait().err;
  const auto deleted = std::chrono::steady_clock::now();
  ASSERT_TRUE(DeleteWaitingJob(row.how, tool, kName, record.id)) << what << ": " << GetLastError();
  // When the tool tells the job was deleted (its end may wait a moment
  // more for the monitor's threads).
  const fs::path err = fs::path(root_.path()) / "deleted-tool.err";
  const auto guard = deleted + kHangGuard;
  while (tarntool::testing::ReadText(err).find("was deleted") == std::string::npos && !EndsWithin(tool, 0ms) &&
         std::chrono::steady_clock::now() < guard)
    std::this_thread::sleep_for(10ms);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - deleted);
  std::printf("%s: deleted %.1f s after the delete\n", what.c_str(), took.count() / 1000.0);
  // The monitor's own waits that once held a delete (the printer's whole
  // answer window of 5 s for a device-ID question, a write's wait of 10 s
  // for a stopped printer to close a connection, a reset's 1 s pause and
  // 4 s between looks for its confirmation) are each longer than this.
  // A USB-kind printer the monitor follows that does not answer holds the
  // job in a device-ID question for the port's answer window (5 s), and
  // the job looks at its delete only after it.
  const bool question = row.queue == Queue::kUsbFollowed && row.printer == Printer::kStoppedFromStart;
  EXPECT_LT(took, question ? 9s : 4s) << what;
  ExpectEndedAsDeleted(tool, EndsWithin(tool, kHangGuard), what);
  if (row.printer == Printer::kOffAfterJob) {
    SwitchOn();
    std::this_thread::sleep_for(500ms);
  }
  ExpectNoFinishedJob(*sim_, what);
  sim_->Stop();
}

std::vector<DeleteRow> DeleteRows() {
  std::vector<DeleteRow> rows;
  for (Queue q : {Queue::kUsbFollowed, Queue::kUsbMonitor, Queue::kUsbPlain, Queue::kTcpAgent, Queue::kTcpSilentAgent,
                  Queue::kTcpEmptyId, Queue::kTcpMonitor, Queue::kTcpPlain}) {
    for (Printer p : {Printer::kStoppedFromStart, Printer::kStoppedPartWay, Printer::kOffAfterJob}) {
      // A job for a printer that is off waits only where it is waited for.
      if (p == Printer::kOffAfterJob && !WaitsForAPrinterThatIsOff(q)) continue;
      for (DeleteBy how : {DeleteBy::kInterrupt, DeleteBy::kSetJob,
                                         DeleteBy::kDeletePrinter})
        rows.push_back({q, p, how});
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(OnEveryQueue, DeletedWaitingJobTest, ::testing::ValuesIn(DeleteRows()),
                         [](const ::testing::TestParamInfo<DeleteRow>& info) { return DeleteRowName(info.param); });

// One program prints a job to a USB-kind printer the monitor follows and the
// printer is switched off at once or a moment after it; the program's next
// job meets it off, the port and its polling thread those of the first. The next job
// waits, its status saying so, and prints whole, once, when the printer is
// switched on again; the first is reported printed.
class SwitchedOffInOneProgramTest : public WaitsTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(SwitchedOffInOneProgramTest, TheNextJobWaitsAndPrintsWholeOnce) {
  const DWORD offAfter = GetParam();
  const std::string what = "switched off " + std::to_string(offAfter) + " ms after the first job";
  ASSERT_TRUE(MakeQueue(Queue::kUsbFollowed, std::nullopt)) << what;
  auto print = [](const std::string& bytes) {
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(kName), &h, nullptr)) return DWORD{0};
    std::u16string doc = u"waits";
    DOC_INFO_1W info{doc.data(), nullptr, nullptr};
    const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
    DWORD written = 0;
    const bool ok = id && WritePrinter(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written) &&
                    EndDocPrinter(h);
    ClosePrinter(h);
    return ok ? id : DWORD{0};
  };
  const std::string first = "@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL;2;0\r\nthe job before";
  ASSERT_NE(print(first), 0u) << what;
  if (offAfter) Pause(offAfter);
  SwitchOff();
  std::atomic<DWORD> second{0};
  std::thread next([&] { second = print(jobBytes_); });
  // The next job waits, saying so.
  bool told = false;
  for (int i = 0; i < 3000 && !told; ++i) {
    std::this_thread::sleep_for(20ms);
    const tarnplat::SpoolJob record = LatestJob(kName);
    told = record.statusText.find(TARN_JOB_STATUS_PRINTER_STOPPED) != std::u16string::npos;
  }
  EXPECT_TRUE(told) << what << ": the next job never said that it waits";
  // Longer than the polls that once gave it up.
  Pause(3 * kWriteWaitMs);
  EXPECT_EQ(second.load(), 0u) << what << ": the next job ended while the printer was off";
  SwitchOn();
  next.join();
  EXPECT_NE(second.load(), 0u) << what << ": the next job failed";
  tarn_ClosePrinterPorts();
  sim_->Stop();
  EXPECT_EQ(PrintedWhole(jobBytes_), 1) << what << ": printed whole once";
}

INSTANTIATE_TEST_SUITE_P(OnAFollowedUsbQueue, SwitchedOffInOneProgramTest, ::testing::Values(0u, 3000u, 8000u),
                         [](const ::testing::TestParamInfo<DWORD>& info) {
                           return "Off" + std::to_string(info.param / 1000) + "sAfterAJob";
                         });

}  // namespace
