// What `tarn-printer print` reports when the printer does not take the job:
// a printer simulator that closes the connection part-way through (on a
// USB-kind queue whose printer the language monitor follows, on one it
// passes jobs through, and on a standard TCP/IP queue), and printers that
// stop reading. Every run either leaves the whole job at the printer or
// exits 1 with the job recorded failed and never reported printed, naming
// why. And `query`, which fails when the printer gave no answer, saying
// whether the printer is out of reach or the text was refused.
#include "delivery_fixture.h"

namespace {

using namespace tarnprinter_testing;

// A printer that drops the connection after N bytes, once: at the first
// byte, at 4096, in the middle and at the job's last byte but one, five
// runs each, on each kind of queue.
TEST_F(DeliveryTest, ADroppedConnectionIsNeverReportedPrinted) {
  struct Queue {
    const char16_t* printer;
    const char16_t* port;
    bool tcp;
    DWORD attributes;
  } queues[] = {
      {u"Followed USB", u"USB001", false, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI},
      {u"Plain USB", u"USB002", false, PRINTER_ATTRIBUTE_LOCAL},
      {u"Network", u"IP_sim", true, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI},
  };
  const std::uint64_t drops[] = {1, 4096, kJobSize / 2, kJobSize - 1};
  constexpr int kRuns = 5;
  int run = 0;
  for (const Queue& q : queues) {
    for (std::uint64_t dropAfter : drops) {
      int delivered = 0, failed = 0;
      for (int r = 0; r < kRuns; ++r, ++run) {
        tarnsim::ServerOptions options;
        options.logFolder = fs::path(root_.path()) / ("sim" + std::to_string(run));
        options.dropAfter = dropAfter;
        options.dropConnections = 1;
        tarnsim::Server sim(options);
        std::string why;
        ASSERT_TRUE(sim.Start(&why)) << why;
        if (q.tcp) {
          ASSERT_TRUE(tarn_AddTcpPort(q.port, u"127.0.0.1", sim.port()));
        } else {
          ASSERT_TRUE(tarn_AddLocalPort(q.port, sim.port(), 0));
        }
        if (r == 0 && dropAfter == drops[0]) {
          ASSERT_TRUE(tarn_AddPrinter(q.printer, tarnlm::testing::kMonitoredDriver, q.port, q.attributes, FALSE));
        }
        const std::string printer = tarn_ToUtf8(q.printer);
        const std::vector<DWORD> before = tarnplat::SpoolJobIds(q.printer);
        const ToolRun printed = Tool({"print", printer, job_.string()});
        sim.Stop();
        bool whole = false;
        for (const tarnsim::JobRecord& j : sim.Jobs())
          whole = whole || tarntool::testing::ReadText(sim.logFolder() / j.file).find(jobBytes_) != std::string::npos;
        // A job the printer took has ended and leaves no record in the
        // spool folder; so does a failed one, once reported.
        std::vector<DWORD> added;
        for (DWORD id : tarnplat::SpoolJobIds(q.printer))
          if (std::find(before.begin(), before.end(), id) == before.end()) added.push_back(id);
        const std::string what = printer + ", drop after " + std::to_string(dropAfter) + ", run " +
                                 std::to_string(r) + ": " + printed.err;
        if (printed.status == 0) {
          ++delivered;
          EXPECT_TRUE(whole) << "reported printed, so the printer has it whole: " << what;
          EXPECT_TRUE(added.empty()) << "a printed job's record goes with it: " << what;
        } else {
          ++failed;
          EXPECT_EQ(printed.status, 1) << what;
          EXPECT_NE(printed.err.find("print failed"), std::string::npos) << what;
          EXPECT_NE(printed.err.find("did not take all of job"), std::string::npos) << "names why: " << what;
          EXPECT_TRUE(added.empty()) << "a failed job goes once its port let go of it: " << what;
        }
      }
      EXPECT_EQ(delivered + failed, kRuns);
    }
  }
}

// The port's drop knob ends the connection right behind byte N of a job on
// a followed USB queue, once; the job goes on on a new connection. However
// much the socket still held when the knob acted (little at 1,000 bytes, up
// to the whole job at 150,000 and 199,999), every byte reaches the printer:
// the two connections carry the whole job between them, and the job is
// reported printed.
TEST_F(DeliveryTest, TheDropKnobLosesNoByteOfTheJob) {
  tarnsim::ServerOptions options;
  options.logFolder = fs::path(root_.path()) / "knobsim";
  const std::unique_ptr<tarnsim::Server> printer = UsbPrinter(u"Knob USB", u"USB001", options);
  ASSERT_NE(printer, nullptr);
  tarnsim::Server& sim = *printer;
  size_t seen = 0;
  for (DWORD dropAfter : {1000u, 4096u, 100000u, 150000u, 199999u}) {
    ASSERT_TRUE(tarn_SetPortKnob(u"USB001", TARN_PORT_KNOB_DROP_AFTER, dropAfter));
    const ToolRun printed = Tool({"print", "Knob USB", job_.string()});
    EXPECT_EQ(printed.status, 0) << "drop after " << dropAfter << ": " << printed.err;
    // The bytes of this job's connections, in the order they ended (a
    // connection's record may follow its close by a moment).
    std::string carried;
    std::vector<tarnsim::JobRecord> jobs = sim.Jobs();
    for (int more = 0; more < 20 && carried.find(jobBytes_) == std::string::npos; ++more) {
      jobs = sim.WaitForJobs(jobs.size() + 1, 500ms);
      carried.clear();
      for (size_t i = seen; i < jobs.size(); ++i) carried += tarntool::testing::ReadText(sim.logFolder() / jobs[i].file);
    }
    seen = jobs.size();
    EXPECT_NE(carried.find(jobBytes_), std::string::npos)
        << "drop after " << dropAfter << ": the printer has " << carried.size() << " bytes, not the whole job";
  }
}

// A printer that hangs (the simulator's stop knob): before the job (it
// never reads a byte, its device ID never answers) and part-way through (it
// takes the job's first bytes, then nothing more, and answers nothing). The
// job fails once the printer has taken nothing for the stall limit, saying
// the printer stopped taking data, not that somebody cancelled it. In real
// time: the monitor's stall limit is made short instead, and every wait on
// the stopped printer (a write, its device ID) is bounded by it; the printer
// still has that long to answer the first question of the part-way job.
// The failed job goes.
TEST_F(DeliveryTest, AStoppedPrinterFailsTheJobSayingSo) {
  tarnlm::testing::SetMonitorWait(tarnlm::kStalledJobLimitValue, 1000);
  // Part-way: more than the sockets between the port and the printer hold,
  // so that the writes themselves find the printer stopped.
  const fs::path bigJob = BigJob();
  ASSERT_FALSE(HasFailure());
  struct Case {
    const char* name;
    std::uint64_t stopAfter;
    const fs::path* job;
  } cases[] = {{"stopped before the job", 0, &job_}, {"stopped part-way", 64 * 1024, &bigJob}};
  int n = 0;
  for (const Case& c : cases) {
    tarnsim::ServerOptions options;
    options.logFolder = fs::path(root_.path()) / ("stopping" + std::to_string(n));
    options.stopAfter = c.stopAfter;
    const std::u16string port = u"USB01" + std::u16string(1, static_cast<char16_t>(u'0' + n));
    const std::u16string name = u"Stopping " + std::u16string(1, static_cast<char16_t>(u'A' + n++));
    const std::unique_ptr<tarnsim::Server> printer = UsbPrinter(name, port, options);
    ASSERT_NE(printer, nullptr);
    tarnsim::Server& sim = *printer;
    const ToolRun printed = Tool({"print", tarn_ToUtf8(name.c_str()), c.job->string()}, {{"TARN_TIME_SCALE", "1"}});
    EXPECT_TRUE(sim.Stopped()) << c.name;
    sim.Stop();
    EXPECT_EQ(printed.status, 1) << c.name << ": " << printed.err;
    EXPECT_NE(printed.err.find("stopped taking data"), std::string::npos) << c.name << ": " << printed.err;
    EXPECT_EQ(printed.err.find("cancelled"), std::string::npos) << c.name << ": " << printed.err;
    EXPECT_NE(printed.err.find("did not take all of job"), std::string::npos) << c.name << ": " << printed.err;
    // The failure is the last word: the job does not "go on" after it.
    EXPECT_EQ(printed.err.find("goes on", printed.err.find("print failed")), std::string::npos)
        << c.name << ": " << printed.err;
    // The job was reported, and once its port let go of it, it went: its
    // bytes and its record with its number.
    EXPECT_EQ(std::vector<DWORD>{}, tarnplat::SpoolJobIds(name.c_str())) << c.name;
  }
}

// A USB printer that stops part-way (the simulator's stop knob after 64 KiB
// of a job far bigger than the connection holds) while no stall limit is
// set: whichever call of the job then waits on it first (a write that finds
// no room, or a device-ID question it leaves unanswered for the port's whole
// answer window), the job says that it waits once a polling period has
// passed. No poll gives the job up: it waits until the printer goes on, and
// then prints whole.
TEST_F(DeliveryTest, AUsbJobSaysItWaitsForItsStoppedPrinterAndIsNotGivenUp) {
  constexpr std::uint64_t kStopAfter = 64 * 1024;
  const fs::path bigJob = BigJob();
  ASSERT_FALSE(HasFailure());
  tarnsim::ServerOptions options;
  options.logFolder = fs::path(root_.path()) / "given-up";
  options.stopAfter = kStopAfter;
  const std::unique_ptr<tarnsim::Server> printer = UsbPrinter(u"Given up", u"USB060", options);
  ASSERT_NE(printer, nullptr);
  tarntool::testing::StartedTool tool(kTool, {"print", "Given up", bigJob.string()}, {},
                                      fs::path(root_.path()) / "given-up-tool");
  const fs::path err = fs::path(root_.path()) / "given-up-tool.err";
  for (int i = 0; i < 6000 && tarntool::testing::ReadText(err).find("waits: ") == std::string::npos &&
                  !EndsWithin(tool, 0ms);
       ++i)
    std::this_thread::sleep_for(20ms);
  // Longer than the polls that once gave such a job up (at the tool's
  // time scale, a tenth).
  std::this_thread::sleep_for(4s);
  ASSERT_FALSE(EndsWithin(tool, 0ms)) << tool.Wait().err;
  EXPECT_TRUE(printer->Stopped());
  std::uint64_t got = 0;
  for (const tarnsim::JobRecord& j : printer->Jobs()) got += j.bytes;
  EXPECT_LE(got, kStopAfter) << "the printer took more than it read before it stopped";
  printer->Resume();
  const ToolRun printed = tool.Wait();
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_NE(printed.err.find("waits: the printer stopped taking data"), std::string::npos) << printed.err;
  EXPECT_NE(printed.err.find("goes on"), std::string::npos) << printed.err;
  const std::string whole = tarntool::testing::ReadText(bigJob);
  bool printedWhole = false;
  for (const tarnsim::JobRecord& j : EndedWithBytes(*printer))
    printedWhole = printedWhole || (j.end == tarnsim::JobEnd::kClosed &&
                                    tarntool::testing::ReadText(printer->logFolder() / j.file).find(whole) !=
                                        std::string::npos);
  EXPECT_TRUE(printedWhole) << "not printed whole";
  printer->Stop();
}

// A printer that stops taking data (the simulator's stop knob: before the
// job, and part-way) while no stall limit is set: the job waits for it, for
// twice as long as the old limit failed it, and prints whole once the
// printer goes on; tarn-printer reports it printed.
TEST_F(DeliveryTest, AJobWaitsForAStoppedPrinterAndPrintsWholeWhenItGoesOn) {
  // The old limit, 50 s, at the tool's time scale (0.1), twice.
  constexpr auto kStoppedFor = std::chrono::seconds(10);
  int n = 0;
  for (std::uint64_t stopAfter : {std::uint64_t{0}, std::uint64_t{64 * 1024}}) {
    const std::u16string name = u"Waiting" + std::u16string(1, static_cast<char16_t>(u'A' + n++));
    std::unique_ptr<tarnsim::Server> printer = StoppingNetworkPrinter(name, stopAfter);
    tarnsim::Server& sim = *printer;
    tarntool::testing::StartedTool tool(kTool, {"print", tarn_ToUtf8(name.c_str()), job_.string()}, {},
                                        fs::path(root_.path()) / ("waiting-tool" + std::to_string(n)));
    std::this_thread::sleep_for(kStoppedFor);
    EXPECT_TRUE(sim.Stopped()) << stopAfter;
    sim.Resume();
    const ToolRun printed = tool.Wait();
    EXPECT_EQ(printed.status, 0) << "stopped after " << stopAfter << ": " << printed.err;
    EXPECT_NE(printed.err.find("waits: the printer stopped taking data"), std::string::npos)
        << "stopped after " << stopAfter << ": " << printed.err;
    EXPECT_NE(printed.err.find("goes on"), std::string::npos) << "stopped after " << stopAfter << ": " << printed.err;
    std::string logged;
    for (const tarnsim::JobRecord& j : EndedWithBytes(sim))
      if (j.end == tarnsim::JobEnd::kClosed) logged += tarntool::testing::ReadText(sim.logFolder() / j.file);
    EXPECT_NE(logged.find(jobBytes_), std::string::npos) << "stopped after " << stopAfter << ": not printed whole";
    sim.Stop();
  }
}

// The same job deleted while it waits, its tarn-printer interrupted, or its
// printer deleted: it ends, reported deleted, and the printer, once it goes
// on, prints nothing of it (no connection of the job ends in good order).
// Its spool files are gone once the tool has ended, and its number is free:
// the next tool's first job gets it again.
TEST_F(DeliveryTest, AWaitingJobDeletedOrInterruptedEndsAndNeverPrints) {
  int n = 0;
  std::vector<DWORD> ids;
  enum How { kDeleteJob, kInterrupt, kDeletePrinter };
  for (How how : {kDeleteJob, kInterrupt, kDeletePrinter}) {
    const int interrupt = how;  // which of them, in the messages
    const std::u16string name = u"Deleted" + std::u16string(1, static_cast<char16_t>(u'A' + n++));
    std::unique_ptr<tarnsim::Server> printer = StoppingNetworkPrinter(name, 0);
    tarnsim::Server& sim = *printer;
    tarntool::testing::StartedTool tool(kTool, {"print", tarn_ToUtf8(name.c_str()), job_.string()}, {},
                                        fs::path(root_.path()) / ("deleted-tool" + std::to_string(n)));
    // Waiting: the job is being sent to the printer, which reads nothing.
    tarnplat::SpoolJob record;
    for (int i = 0; i < 600; ++i) {
      record = LatestJob(name.c_str());
      if (record.port == tarnplat::PortOutcome::kSending && !record.portWrites.empty()) break;
      std::this_thread::sleep_for(100ms);
    }
    ASSERT_NE(record.id, 0u) << interrupt;
    if (how == kInterrupt) {
      ASSERT_EQ(kill(tool.pid(), SIGINT), 0);
    } else if (how == kDeletePrinter) {
      EXPECT_TRUE(tarn_DeletePrinter(name.c_str())) << GetLastError();
    } else {
      HANDLE h = nullptr;
      ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &h, nullptr));
      EXPECT_TRUE(SetJobW(h, record.id, 0, nullptr, JOB_CONTROL_DELETE));
      ClosePrinter(h);
    }
    const ToolRun printed = tool.Wait();
    EXPECT_EQ(printed.status, 1) << interrupt << ": " << printed.err;
    EXPECT_NE(printed.err.find("was deleted"), std::string::npos) << interrupt << ": " << printed.err;
    // The printer took nothing: the job never went on. Once interrupted, it
    // is deleted and waits for nothing.
    EXPECT_EQ(printed.err.find("goes on"), std::string::npos) << interrupt << ": " << printed.err;
    if (how == kInterrupt) {
      const size_t at = printed.err.find("interrupted: deleting the job");
      EXPECT_NE(at, std::string::npos) << printed.err;
      if (at != std::string::npos) {
        EXPECT_EQ(printed.err.find("waits", at), std::string::npos) << printed.err;
      }
    }
    ids.push_back(record.id);
    // No record (of any job) nor the job's bytes stay in the spool folder.
    EXPECT_EQ(std::vector<DWORD>{}, tarnplat::SpoolJobIds(nullptr)) << interrupt;
    EXPECT_TRUE(tarnplat::SpoolJobBytes(record.id).empty()) << interrupt;
    sim.Resume();
    for (const tarnsim::JobRecord& j : EndedWithBytes(sim))
      EXPECT_TRUE(j.bytes == 0 || j.end != tarnsim::JobEnd::kClosed)
          << interrupt << ": the printer printed " << j.bytes << " bytes of it";
    sim.Stop();
  }
  ASSERT_EQ(3u, ids.size());
  EXPECT_EQ(ids[0], ids[1]) << "the deleted job's number did not come free";
  EXPECT_EQ(ids[0], ids[2]) << "the deleted job's number did not come free";
}

// A job deleted before its end, on a USB-kind and a standard TCP/IP queue
// the language monitor follows: before any byte, part-way while it is
// spooled, or after all its bytes. Its end (EndDocPrinter) hands it to no
// port: the job is recorded deleted without a port write, and the printer
// takes no byte of it. Its files and number go.
TEST_F(DeliveryTest, AJobDeletedBeforeItsEndNeverReachesThePrinter) {
  tarnsim::ServerOptions options;
  options.logFolder = fs::path(root_.path()) / "usb-deleted";
  const std::unique_ptr<tarnsim::Server> usb = UsbPrinter(u"Deleted USB", u"USB040", options);
  ASSERT_NE(usb, nullptr);
  options.logFolder = fs::path(root_.path()) / "tcp-deleted";
  auto tcp = std::make_unique<tarnsim::Server>(options);
  std::string why;
  ASSERT_TRUE(tcp->Start(&why)) << why;
  ASSERT_TRUE(tarn_AddTcpPort(u"IP_deleted", u"127.0.0.1", tcp->port()));
  ASSERT_TRUE(tarn_AddPrinter(u"Deleted TCP", tarnlm::testing::kMonitoredDriver, u"IP_deleted",
                              PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
  const std::string& bytes = jobBytes_;
  const DWORD part = 50000;
  for (const char16_t* printer : {u"Deleted USB", u"Deleted TCP"}) {
    for (const DWORD before : {DWORD{0}, part, static_cast<DWORD>(bytes.size())}) {
      const std::string what = tarn_ToUtf8(printer) + ", deleted after " + std::to_string(before) + " bytes";
      HANDLE h = nullptr, other = nullptr;
      ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr));
      ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer), &other, nullptr));
      std::u16string doc = u"deleted";
      DOC_INFO_1W info{doc.data(), nullptr, nullptr};
      const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
      ASSERT_NE(id, 0u) << what;
      DWORD written = 0;
      if (before > 0) {
        EXPECT_TRUE(WritePrinter(h, const_cast<char*>(bytes.data()), before, &written)) << what;
      }
      EXPECT_TRUE(SetJobW(other, id, 0, nullptr, JOB_CONTROL_DELETE)) << what;
      if (before < bytes.size()) {
        // Deleted, it takes no byte more.
        EXPECT_FALSE(WritePrinter(h, const_cast<char*>(bytes.data() + before),
                                  static_cast<DWORD>(bytes.size() - before), &written))
            << what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED)) << what;
        EXPECT_EQ(written, 0u) << what;
      }
      // Its end says it did not print; its port never got it.
      EXPECT_FALSE(EndDocPrinter(h)) << what;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED)) << what;
      tarnplat::SpoolJob record;
      ASSERT_TRUE(tarnplat::ReadSpoolJob(id, &record)) << what;
      EXPECT_EQ(record.port, tarnplat::PortOutcome::kNone) << what;
      EXPECT_EQ(record.deliveryError, static_cast<DWORD>(ERROR_PRINT_CANCELLED)) << what;
      EXPECT_EQ(record.portWriteCalls, 0u) << what;
      EXPECT_EQ(tarnlm::testing::EjectedReports(record), 0u) << what;
      EXPECT_EQ(GetFileAttributesW(record.spoolFile.c_str()), INVALID_FILE_ATTRIBUTES) << what;
      ClosePrinter(other);
      ClosePrinter(h);
    }
  }
  // Every connection the ports still hold ends here: none carried a byte.
  tarn_ClosePrinterPorts();
  for (tarnsim::Server* sim : {usb.get(), tcp.get()}) {
    for (const tarnsim::JobRecord& j : sim->Jobs()) EXPECT_EQ(j.bytes, 0u) << "the printer took " << j.file;
    sim->Stop();
  }
  std::string spool;
  ASSERT_TRUE(tarn_MapPath(u"C:\\Windows\\System32\\spool\\PRINTERS", spool));
  EXPECT_TRUE(fs::is_empty(spool));
}

// A one-page job to a USB printer that is stopped before it (the
// simulator's stop knob at 0), on a queue as the demo makes it: its driver
// names the language monitor with no status manager beside it (the monitor
// passes the job through), its port a local one; and on a queue whose
// driver names no language monitor, on a local port and on a standard
// TCP/IP one (nothing follows that printer while the job waits). The job
// fits in the connection's buffers, so no write waits; its end does. It
// fails once the printer has taken nothing for the stall limit when one is
// set, and for the longest a single write waits when none is, saying the
// printer stopped taking data, and is never reported printed; the printer
// gets nothing of it whole.
TEST_F(DeliveryTest, ASmallJobToAStoppedPrinterOnAPassedThroughQueueFailsAtItsBound) {
  std::string dir;
  ASSERT_TRUE(tarn_MapPath(tarnlm::testing::kMonitoredDriverDir, dir));
  ASSERT_TRUE(fs::remove(fs::path(dir) / "libtarnstat.so"));
  const char16_t* kPlainDriver = u"Plain TQ820";
  ASSERT_TRUE(tarn_InstallPrinterDriver(kPlainDriver, tarnlm::testing::kMonitoredDriverDir, u"tarndraw.dll",
                                        u"VTQ820.DDD", u"tarnui.dll", u"tarnui.hlp"));
  const struct {
    const char* limit;
    const char16_t* driver;
    const char* portKind;
  } cases[] = {{"1000", tarnlm::testing::kMonitoredDriver, "--local"},
               {"off", tarnlm::testing::kMonitoredDriver, "--local"},
               {"off", kPlainDriver, "--local"},
               {"off", kPlainDriver, "--tcp"}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string what = std::string(c.limit) + " " + tarn_ToUtf8(c.driver) + " " + c.portKind;
    const char* limit = what.c_str();
    const ToolRun set = Tool({"monitor-setting", "StalledJobLimitMs", c.limit});
    ASSERT_EQ(set.status, 0) << set.err;
    tarnsim::ServerOptions options;
    options.logFolder = fs::path(root_.path()) / ("demo" + std::to_string(n));
    options.stopAfter = 0;
    tarnsim::Server sim(options);
    std::string why;
    ASSERT_TRUE(sim.Start(&why)) << why;
    const bool tcp = std::string(c.portKind) == "--tcp";
    const std::string name = (tcp ? "Demo TCP " : "Demo USB ") + std::to_string(n);
    const std::string port = (tcp ? "IP_demo" : "USB04") + std::to_string(n++);
    const ToolRun added = Tool({"add", name, tarn_ToUtf8(c.driver), port, c.portKind,
                                (tcp ? "127.0.0.1:" : "") + std::to_string(sim.port())});
    ASSERT_EQ(added.status, 0) << added.err;
    const ToolRun printed = Tool({"print", name, job_.string()});
    EXPECT_TRUE(sim.Stopped()) << limit;
    sim.Stop();
    EXPECT_EQ(printed.status, 1) << limit << ": " << printed.err;
    EXPECT_NE(printed.err.find("did not take all of job"), std::string::npos) << limit << ": " << printed.err;
    EXPECT_NE(printed.err.find("stopped taking data"), std::string::npos) << limit << ": " << printed.err;
    const tarnplat::SpoolJob record = LatestJob(tarn_FromUtf8(name).c_str());
    if (record.id != 0) {
      EXPECT_EQ(record.port, tarnplat::PortOutcome::kFailed) << limit;
      EXPECT_EQ(tarnlm::testing::EjectedReports(record), 0u) << limit;
    }
    for (const tarnsim::JobRecord& j : sim.Jobs())
      EXPECT_NE(j.end, tarnsim::JobEnd::kClosed) << limit << ": the printer has " << j.bytes << " bytes of it";
  }
}

// A followed network printer whose SNMP agent does not answer (none is
// there) while its raw port takes data: its job is held back for the status
// wait and then goes out whole, and meanwhile `print` says that the agent
// is silent, never that the printer stopped taking data.
TEST_F(DeliveryTest, AJobHeldBackForASilentAgentSaysWhyItWaits) {
  tarnlm::testing::SetMonitorWait(tarnlm::kTcpIpStatusWaitValue, 20000);
  std::unique_ptr<tarnsim::Server> printer = StoppingNetworkPrinter(u"Agentless", std::uint64_t{1} << 40);
  const ToolRun printed = Tool({"print", "Agentless", job_.string()});
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_NE(printed.err.find("waits: the printer's SNMP agent does not answer"), std::string::npos) << printed.err;
  EXPECT_EQ(printed.err.find("stopped taking data"), std::string::npos) << printed.err;
  const auto jobs = printer->WaitForJobs(1, 5min);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_NE(tarnlm::testing::ReadAll(printer->logFolder() / jobs[0].file).find(jobBytes_), std::string::npos) << "the job whole";
  printer->Stop();
}

// The stall limit is the bound of a job whose printer takes nothing (out of
// paper from the job's start) on every queue the language monitor is on:
// with the printer's status manager installed (the monitor follows the
// printer) and without (the monitor passes the job through, where a single
// write waits at most 10 s), for a job bigger than the connection holds
// (its writes wait) and for one that fits (its end waits). The job fails
// once the printer has taken nothing for the limit, not before it, and
// meanwhile `print` tells that it waits. A case a queue kind and a limit:
// the twelve waiting jobs took minutes in one case, and as cases of their
// own the program's shards share them out.
struct StallLimit {
  DWORD ms;
  bool waitTold;  // whether the wait outlasts the monitor's polling period (3 s), after which `print` tells it
};
const StallLimit kStallLimits[] = {{3000, false}, {20000, true}, {60000, true}};

class StallLimitTest : public DeliveryTest, public ::testing::WithParamInterface<std::tuple<bool, StallLimit>> {};

TEST_P(StallLimitTest, IsTheBoundOfAWaitingJob) {
  const auto& [manager, stall] = GetParam();
  const auto& [limit, waitTold] = stall;
  const fs::path big = BigJob();
  int n = 0;
  if (!manager) {
    std::string dir;
    ASSERT_TRUE(tarn_MapPath(tarnlm::testing::kMonitoredDriverDir, dir));
    ASSERT_TRUE(fs::remove(fs::path(dir) / "libtarnstat.so"));
  }
  for (const bool bigJob : {true, false}) {
    const std::string what = std::string(manager ? "with" : "without") + " the status manager, limit " +
                             std::to_string(limit) + " ms, " + (bigJob ? "8 MB job" : "small job");
    ASSERT_EQ(Tool({"monitor-setting", "StalledJobLimitMs", std::to_string(limit)}).status, 0);
    tarnsim::ServerOptions options;
    options.logFolder = fs::path(root_.path()) / ("stall" + std::to_string(n));
    options.stopAfter = 0;
    const std::u16string name = u"Stall " + tarn_FromUtf8(std::to_string(n));
    const std::u16string port = u"USB1" + tarn_FromUtf8(std::to_string(10 + n++));
    std::unique_ptr<tarnsim::Server> sim = UsbPrinter(name, port, options);
    ASSERT_NE(sim, nullptr);
    // The test's clock runs at the monitor's time scale.
    const DWORD began = GetTickCount();
    const ToolRun printed = Tool({"print", tarn_ToUtf8(name.c_str()), (bigJob ? big : job_).string()});
    const DWORD took = GetTickCount() - began;
    sim->Stop();
    std::printf("%s: ended after %.1f s\n", what.c_str(), took / 1000.0);
    EXPECT_EQ(printed.status, 1) << what << ": " << printed.err;
    EXPECT_NE(printed.err.find("did not take all of job"), std::string::npos) << what << ": " << printed.err;
    EXPECT_GE(took, limit) << what << ": the job ended before its printer had taken nothing for the limit";
    // A wait longer than the monitor's polling period is told.
    if (waitTold) {
      EXPECT_NE(printed.err.find("waits: the printer stopped taking data"), std::string::npos)
          << what << ": " << printed.err;
    }
    EXPECT_EQ(std::vector<DWORD>{}, tarnplat::SpoolJobIds(name.c_str())) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(OnEveryMonitoredQueue, StallLimitTest,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kStallLimits)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, StallLimit>>& info) {
                           return std::string(std::get<0>(info.param) ? "WithStatusManager" : "WithoutStatusManager") +
                                  "Limit" + std::to_string(std::get<1>(info.param).ms) + "ms";
                         });

// The bytes the loopback connections to `port` hold on their way to the
// printer: what the sending sides have not yet handed over (their send
// queues) and what the printer's side has received but not read (its
// receive queues), from the kernel's table of TCP sockets.
std::uint64_t BytesHeldTowards(unsigned port) {
  std::uint64_t held = 0;
  std::FILE* f = std::fopen("/proc/net/tcp", "r");
  if (!f) return held;
  char line[512];
  std::fgets(line, sizeof line, f);  // the heading
  while (std::fgets(line, sizeof line, f)) {
    unsigned local = 0, remote = 0, state = 0;
    unsigned long tx = 0, rx = 0;
    if (std::sscanf(line, " %*u: %*8x:%x %*8x:%x %x %lx:%lx", &local, &remote, &state, &tx, &rx) != 5) continue;
    if (remote == port) held += tx;  // the port's side
    if (local == port) held += rx;   // the printer's side
  }
  std::fclose(f);
  return held;
}

// A job deleted while its printer is stopped part-way (the simulator's stop
// knob, after 64 KiB of a job far bigger than the connection holds), on a
// USB-kind queue the monitor follows and on a standard TCP/IP queue. The
// printer goes on right after the delete: it may still get what the
// connection held at the delete, never more, and never the job's end.
// The tool ends saying the job was deleted, and no record of it stays.
TEST_F(DeliveryTest, AJobDeletedWhileItsPrinterIsStoppedGetsNoMoreThanTheConnectionHeld) {
  constexpr std::uint64_t kStopAfter = 64 * 1024;
  const fs::path bigJob = BigJob();
  ASSERT_FALSE(HasFailure());
  int n = 0;
  for (bool tcp : {false, true}) {
    const std::u16string name = u"Stopped " + std::u16string(1, static_cast<char16_t>(u'A' + n));
    std::unique_ptr<tarnsim::Server> printer;
    if (tcp) {
      printer = StoppingNetworkPrinter(name, kStopAfter);
    } else {
      tarnsim::ServerOptions options;
      options.logFolder = fs::path(root_.path()) / ("stopped" + std::to_string(n));
      options.stopAfter = kStopAfter;
      printer = UsbPrinter(name, u"USB05" + std::u16string(1, static_cast<char16_t>(u'0' + n)), options);
    }
    ++n;
    ASSERT_NE(printer, nullptr);
    tarnsim::Server& sim = *printer;
    const char* kind = tcp ? "TCP/IP" : "USB";
    // In real time, as a user's deletes are.
    tarntool::testing::StartedTool tool(kTool, {"print", tarn_ToUtf8(name.c_str()), bigJob.string()},
                                        {{"TARN_TIME_SCALE", "1"}},
                                        fs::path(root_.path()) / ("stopped-tool" + std::to_string(n)));
    // Stopped, and the connection full: what it holds no longer changes.
    tarnplat::SpoolJob record;
    std::uint64_t held = 0;
    for (int i = 0, same = 0; i < 3000 && same < 10; ++i) {
      std::this_thread::sleep_for(100ms);
      record = LatestJob(name.c_str());
      const std::uint64_t now = BytesHeldTowards(sim.port());
      same = sim.Stopped() && record.port == tarnplat::PortOutcome::kSending && now == held ? same + 1 : 0;
      held = now;
    }
    ASSERT_TRUE(sim.Stopped()) << kind;
    ASSERT_NE(record.id, 0u) << kind;
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &h, nullptr));
    EXPECT_TRUE(SetJobW(h, record.id, 0, nullptr, JOB_CONTROL_DELETE));
    ClosePrinter(h);
    sim.Resume();
    const ToolRun printed = tool.Wait();
    EXPECT_EQ(printed.status, 1) << kind << ": " << printed.err;
    EXPECT_NE(printed.err.find("was deleted"), std::string::npos) << kind << ": " << printed.err;
    EXPECT_EQ(std::vector<DWORD>{}, tarnplat::SpoolJobIds(name.c_str())) << kind;
    std::uint64_t got = 0;
    for (const tarnsim::JobRecord& j : EndedWithBytes(sim)) {
      EXPECT_TRUE(j.bytes == 0 || j.end != tarnsim::JobEnd::kClosed)
          << kind << ": the printer has the job's end (" << j.bytes << " bytes)";
      got += j.bytes;
    }
    EXPECT_LE(got, kStopAfter + held) << kind << ": the printer got more than it had read (" << kStopAfter
                                      << ") and the connection held (" << held << ") at the delete";
    sim.Stop();
  }
}

// A USB printer that cannot be reached (nothing listens at its port), with
// a stall limit set: the job fails once the limit passed, saying the printer
// cannot be reached, not that it stopped taking data.
TEST_F(DeliveryTest, AnUnreachablePrinterFailsTheJobSayingSo) {
  tarnlm::testing::SetMonitorWait(tarnlm::kStalledJobLimitValue, 1000);
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a));
  ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length));
  // Bound but never listening: a connection to it is refused.
  ASSERT_TRUE(tarn_AddLocalPort(u"USB020", ntohs(a.sin_port), 0));
  ASSERT_TRUE(tarn_AddPrinter(u"Unreachable", tarnlm::testing::kMonitoredDriver, u"USB020",
                              PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
  const ToolRun printed = Tool({"print", "Unreachable", job_.string()}, {{"TARN_TIME_SCALE", "1"}});
  close(listener);
  EXPECT_EQ(printed.status, 1) << printed.err;
  EXPECT_NE(printed.err.find("cannot be reached"), std::string::npos) << printed.err;
  // Reported, the failed job went.
  EXPECT_EQ(std::vector<DWORD>{}, tarnplat::SpoolJobIds(nullptr));
}

// A queue added on a port no port monitor here serves (no PORT-KIND): a
// print is refused before anything is spooled, naming the port, and leaves
// no job behind.
TEST_F(DeliveryTest, APrinterOnAPortThatDoesNotExistPrintsNothingAndKeepsNothing) {
  const ToolRun added = Tool({"add", "Portless", tarn_ToUtf8(tarnlm::testing::kMonitoredDriver), "F1:"});
  ASSERT_EQ(added.status, 0) << added.err;
  const ToolRun printed = Tool({"print", "Portless", job_.string()});
  EXPECT_EQ(printed.status, 1) << printed.err;
  EXPECT_NE(printed.err.find("the printer's port (F1:) is none the spooler sends to"), std::string::npos)
      << printed.err;
  EXPECT_EQ(std::vector<DWORD>{}, tarnplat::SpoolJobIds(nullptr));
}

// A PJL query through the language monitor: answered by a printer that is
// up; refused when it is no query; unanswered when the printer is down.
TEST_F(DeliveryTest, QueryFailsWhenNothingAnswersSayingWhy) {
  tarnsim::ServerOptions options;
  options.logFolder = fs::path(root_.path()) / "querysim";
  std::unique_ptr<tarnsim::Server> sim = UsbPrinter(u"Queried", u"USB001", options);
  ASSERT_NE(sim, nullptr);
  const ToolRun answered = Tool({"query", "Queried", "GetPJL:", "@PJL INFO STATUS\r\n"});
  EXPECT_EQ(answered.status, 0) << answered.err;
  EXPECT_NE(answered.out.find("@PJL INFO STATUS"), std::string::npos) << answered.out;

  const ToolRun refused = Tool({"query", "Queried", "GetPJL:", "@PJL SET COPIES=2\r\n"});
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_NE(refused.err.find("refused the PJL text"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.out.find("number: 0"), std::string::npos) << refused.out;

  // A USTATUS setting reaches the printer, which answers it later by status
  // messages: no failure. A text whose last line has no line end gets no
  // reply, and is not called refused.
  const ToolRun setting = Tool({"query", "Queried", "GetPJL:", "@PJL USTATUS DEVICE=ON\r\n"});
  EXPECT_EQ(setting.status, 0) << setting.err;
  EXPECT_NE(setting.out.find("no reply"), std::string::npos) << setting.out;
  const ToolRun unended = Tool({"query", "Queried", "GetPJL:", "@PJL INFO STATUS"});
  EXPECT_EQ(unended.status, 1) << unended.out;
  EXPECT_NE(unended.err.find("no line end"), std::string::npos) << unended.err;
  EXPECT_EQ(unended.err.find("refused"), std::string::npos) << unended.err;

  // A text the monitor refuses never reaches the printer: the tool says it
  // was refused and why, not that the printer answered none of it.
  const struct {
    std::string text;
    const char* why;
  } refusals[] = {
      {"@PJL INFO STATUS @PJL INFO ID\r\n", "line 1 holds more than one PJL command"},
      {"@PJL ECHO " + std::string(1100, 'x') + "\r\n", "the text is 1112 bytes long"},
      {"@PJL INFO STATUS\r\n@PJL INFO ID\f\r\n", "line 2 holds a control character"},
      {"@PJL INFO STATUS\r\nINFO ID\r\n", "line 2 is no PJL command"},
  };
  for (const auto& r : refusals) {
    const ToolRun run = Tool({"query", "Queried", "GetPJL:", r.text});
    EXPECT_EQ(run.status, 1) << r.why << ": " << run.out;
    EXPECT_NE(run.err.find("the language monitor refused the PJL text, and nothing of it reached the printer: " +
                           std::string(r.why)),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("answered none"), std::string::npos) << run.err;
  }
  // The longest text the monitor takes is answered.
  const std::string longest = "@PJL ECHO " + std::string(1024 - 12, 'x') + "\r\n";
  ASSERT_EQ(1024u, longest.size());
  const ToolRun echoed = Tool({"query", "Queried", "GetPJL:", longest});
  EXPECT_EQ(echoed.status, 0) << echoed.err;

  // A name the monitor does not answer is said to be one, not just "not
  // found"; the device ID in particular is no value name.
  for (const char* value : {"NoSuchValue", "DeviceID"}) {
    const ToolRun unknown = Tool({"query", "Queried", value});
    EXPECT_EQ(unknown.status, 1) << value << ": " << unknown.out;
    EXPECT_NE(unknown.err.find("the language monitor answers no value named \"" + std::string(value) + "\""),
              std::string::npos)
        << unknown.err;
    EXPECT_NE(unknown.err.find("the device ID is no value name"), std::string::npos) << unknown.err;
    EXPECT_EQ(unknown.err.find("error 2"), std::string::npos) << unknown.err;
  }

  sim->Stop();
  sim.reset();
  struct Case {
    std::vector<std::string> args;
  } cases[] = {{{"query", "Queried", "GetPJL:", "@PJL INFO STATUS\r\n"}}, {{"query", "Queried", "LM_ServiceTag"}}};
  for (const Case& c : cases) {
    const ToolRun down = Tool(c.args);
    EXPECT_EQ(down.status, 1) << c.args[2] << ": " << down.out;
    EXPECT_NE(down.err.find("not reachable"), std::string::npos) << c.args[2] << ": " << down.err;
  }
}


// The stall limit as a user sets it, with tarn-printer: shown off by
// default; set, a job whose printer is stopped before it starts (which
// otherwise waits for it) fails once the printer has taken nothing for that
// long, saying it stopped taking data; "off" gives the wait back.
TEST_F(DeliveryTest, TheStallLimitSetWithTheToolFailsAWaitingJob) {
  const ToolRun shown = Tool({"monitor-setting"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("StalledJobLimitMs: off (default)"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("TcpIpStatusWaitMs: 1 ms"), std::string::npos) << shown.out;
  const ToolRun set = Tool({"monitor-setting", "StalledJobLimitMs", "3000"});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_NE(set.out.find("StalledJobLimitMs: 3000 ms"), std::string::npos) << set.out;
  struct Refused {
    std::vector<std::string> args;
    const char* says;
  } refused[] = {{{"monitor-setting", "NoSuchSetting", "5"}, "no monitor setting"},
                 {{"monitor-setting", "StalledJobLimitMs", "soon"}, "is not a number"},
                 {{"monitor-setting", "StalledJobLimitMs", "0x10"}, "is not a number of milliseconds (decimal)"},
                 {{"monitor-setting", "StalledJobLimitMs", "999"}, "StalledJobLimitMs takes at least 1000 ms"},
                 {{"monitor-setting", "StalledJobLimitMs", "1", "2"}, "monitor-setting takes"}};
  for (const Refused& r : refused) {
    const ToolRun run = Tool(r.args);
    EXPECT_EQ(run.status, 2) << r.says;
    EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
  }

  tarnsim::ServerOptions options;
  options.logFolder = fs::path(root_.path()) / "limited";
  options.stopAfter = 0;
  const std::unique_ptr<tarnsim::Server> printer = UsbPrinter(u"Limited", u"USB030", options);
  ASSERT_NE(printer, nullptr);
  const ToolRun printed = Tool({"print", "Limited", job_.string()});
  printer->Stop();
  EXPECT_EQ(printed.status, 1) << printed.err;
  EXPECT_NE(printed.err.find("stopped taking data"), std::string::npos) << printed.err;
  // Reported, the failed job went, its bytes and its record with its number.
  EXPECT_EQ(std::vector<DWORD>{}, tarnplat::SpoolJobIds(nullptr));

  const ToolRun off = Tool({"monitor-setting", "stalledjoblimitms", "off"});
  EXPECT_EQ(off.status, 0) << off.err;
  EXPECT_NE(off.out.find("StalledJobLimitMs: off (default)"), std::string::npos) << off.out;
}

}  // namespace


// A job waiting for its stopped printer (the simulator's stop knob at 0),
// deleted by an interrupt of the tool, by SetJob and by deleting its
// printer, on a USB-kind and a standard TCP/IP queue, with the language
// monitor and without (a driver that names none). The tool runs in real
// time. The delete ends the job: the tool ends (long before a guard no
// passing run comes near) saying the job was deleted, which it says only
// when the port stopped for the delete (a wait that ran out says that the
// printer did not take it). Nothing of it stays in the spool folder and the
// printer gets no finished job, once it goes on. A case a queue kind (the
// three deletes each): the twelve jobs took minutes in one case, and as
// cases of their own the program's shards share them out.
class EndsByDeleteTest : public DeliveryTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(EndsByDeleteTest, AJobWaitingForItsStoppedPrinterEndsByItsDelete) {
  constexpr auto kHangGuard = 60s;
  const char16_t* kPlainDriver = u"Plain TQ820";
  ASSERT_TRUE(tarn_InstallPrinterDriver(kPlainDriver, tarnlm::testing::kMonitoredDriverDir, u"tarndraw.dll",
                                        u"VTQ820.DDD", u"tarnui.dll", u"tarnui.hlp"));
  enum How { kInterrupt, kSetJob, kDeletePrinter };
  const char* const kHowNames[] = {"an interrupt", "SetJob", "deleting the printer"};
  const auto& [monitored, tcp] = GetParam();
  const struct {
    const char16_t* driver;
    bool tcp;
  } q = {monitored ? tarnlm::testing::kMonitoredDriver : kPlainDriver, tcp};
  int n = 0;
  {
    for (How how : {kInterrupt, kSetJob, kDeletePrinter}) {
      const std::string what = std::string(q.tcp ? "TCP/IP" : "USB") +
                               (q.driver == kPlainDriver ? " without" : " with") + " the monitor, by " +
                               kHowNames[how];
      tarnsim::ServerOptions options;
      options.logFolder = fs::path(root_.path()) / ("ends" + std::to_string(n));
      options.stopAfter = 0;
      tarnsim::Server sim(options);
      std::string why;
      ASSERT_TRUE(sim.Start(&why)) << why;
      const std::u16string name = u"Ends " + tarn_FromUtf8(std::to_string(n));
      const std::u16string port = (q.tcp ? u"IP_ends" : u"USB06") + tarn_FromUtf8(std::to_string(n));
      ++n;
      ASSERT_TRUE(q.tcp ? tarn_AddTcpPort(port.c_str(), u"127.0.0.1", sim.port())
                        : tarn_AddLocalPort(port.c_str(), sim.port(), 0));
      ASSERT_TRUE(tarn_AddPrinter(name.c_str(), q.driver, port.c_str(),
                                  PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
      tarntool::testing::StartedTool tool(kTool, {"print", tarn_ToUtf8(name.c_str()), job_.string()},
                                          {{"TARN_TIME_SCALE", "1"}},
                                          fs::path(root_.path()) / ("ends-tool" + std::to_string(n)));
      const tarnplat::SpoolJob record = BeingSent(name.c_str());
      ASSERT_EQ(record.port, tarnplat::PortOutcome::kSending) << what;
      const auto deleted = std::chrono::steady_clock::now();
      ASSERT_TRUE(DeleteWaitingJob(static_cast<DeleteBy>(how), tool, name.c_str(), record.id))
          << what << ": " << GetLastError();
      const bool ended = EndsWithin(tool, kHangGuard);
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - deleted);
      RecordProperty("ms " + what, std::to_string(took.count()));
      ExpectEndedAsDeleted(tool, ended, what);
      ExpectNoFinishedJob(sim, what);
      sim.Stop();
      if (how != kDeletePrinter) {
        EXPECT_TRUE(tarn_DeletePrinter(name.c_str())) << what;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OnEveryQueue, EndsByDeleteTest, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& info) {
                           return std::string(std::get<1>(info.param) ? "TcpIp" : "Usb") +
                                  (std::get<0>(info.param) ? "WithTheMonitor" : "WithoutTheMonitor");
                         });

// A job to a stopped printer whose tool is interrupted twice (the second
// ending the tool at once), on a USB-kind and a standard TCP/IP queue the
// language monitor follows, with one interrupt and with two: once the
// printer goes on it gets no finished job (the connection the job held is
// reset, never ended in good order), and the spool folder is empty as soon
// as the tool has ended.
TEST_F(DeliveryTest, AnInterruptedJobNeverReachesThePrinterFinishedAndLeavesNoFiles) {
  const fs::path bigJob = BigJob();
  ASSERT_FALSE(HasFailure());
  int n = 0;
  for (bool tcp : {false, true}) {
    for (int interrupts : {1, 2}) {
      const std::string what = std::string(tcp ? "TCP/IP" : "USB") + ", " + std::to_string(interrupts) + " interrupts";
      const std::u16string name = u"Twice " + tarn_FromUtf8(std::to_string(n));
      std::unique_ptr<tarnsim::Server> printer;
      if (tcp) {
        printer = StoppingNetworkPrinter(name, 0);
      } else {
        tarnsim::ServerOptions options;
        options.logFolder = fs::path(root_.path()) / ("twice" + std::to_string(n));
        options.stopAfter = 0;
        printer = UsbPrinter(name, u"USB07" + tarn_FromUtf8(std::to_string(n)), options);
      }
      ++n;
      ASSERT_NE(printer, nullptr);
      tarnsim::Server& sim = *printer;
      tarntool::testing::StartedTool tool(kTool, {"print", tarn_ToUtf8(name.c_str()), bigJob.string()},
                                          {{"TARN_TIME_SCALE", "1"}},
                                          fs::path(root_.path()) / ("twice-tool" + std::to_string(n)));
      const tarnplat::SpoolJob record = BeingSent(name.c_str());
      ASSERT_EQ(record.port, tarnplat::PortOutcome::kSending) << what;
      ASSERT_EQ(kill(tool.pid(), SIGINT), 0);
      if (interrupts == 2) {
        // The second once the first was taken: the tool said so.
        const fs::path err = fs::path(root_.path()) / ("twice-tool" + std::to_string(n) + ".err");
        for (int i = 0; i < 600 && tarntool::testing::ReadText(err).find("interrupted") == std::string::npos; ++i)
          std::this_thread::sleep_for(10ms);
        ASSERT_EQ(kill(tool.pid(), SIGINT), 0);
      }
      const ToolRun printed = tool.Wait();
      EXPECT_EQ(printed.status, interrupts == 2 ? 128 + SIGINT : 1) << what << ": " << printed.err;
      EXPECT_NE(printed.err.find("interrupted: deleting the job"), std::string::npos) << what << ": " << printed.err;
      std::string spool;
      ASSERT_TRUE(tarn_MapPath(u"C:\\Windows\\System32\\spool\\PRINTERS", spool));
      std::vector<std::string> left;
      for (const auto& entry : fs::directory_iterator(spool)) left.push_back(entry.path().filename().string());
      EXPECT_EQ(std::vector<std::string>{}, left) << what;
      ExpectNoFinishedJob(sim, what);
      sim.Stop();
    }
  }
}
