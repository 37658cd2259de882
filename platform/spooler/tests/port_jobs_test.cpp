// Print jobs sent to ports: straight to the stand-in port monitor, or
// through a language monitor the driver names, and how the spooler copes
// with ports that take part of a write, nothing, or fail.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "port_fixture.h"
#include "tarnplat/winsock2.h"

using namespace tarn::testing;
using tarnplat::PortOutcome;
using tarnplat::SpoolWriteCall;
using tarnplat::SpoolJob;

namespace {

constexpr const char16_t* kFilePrinter = u"File TQ820";
constexpr const char16_t* kTcpPrinter = u"Network TQ820";
constexpr const char16_t* kOutFile = u"C:\\out\\com1.prn";

class PortJobsTest : public PortFixture {
 protected:
  void SetUp() override {
    PortFixture::SetUp();
    std::string dir;
    ASSERT_TRUE(tarn_MapPath(u"C:\\out", dir));
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(tarn_AddFilePort(u"COM1", kOutFile));
    ASSERT_TRUE(tarn_AddTcpPort(u"IP_127.0.0.1", u"127.0.0.1", peer_.port()));
    AddPrinter(kFilePrinter, u"COM1");
    AddPrinter(kTcpPrinter, u"IP_127.0.0.1");
  }

  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  static std::vector<std::pair<DWORD, DWORD>> Writes(const SpoolJob& job) {
    std::vector<std::pair<DWORD, DWORD>> out;
    for (const SpoolWriteCall& w : job.portWrites) out.emplace_back(w.asked, w.written);
    return out;
  }

  // Whether the job's file of that kind (".SPL" the bytes, ".SHD" the
  // record, which holds its number) is in the spool folder.
  static bool OnDisk(DWORD id, const char16_t* extension) {
    std::u16string path = Job(id).spoolFile;  // this process keeps the record of a job it ended
    if (path.size() < 4) {
      ADD_FAILURE() << "no record of job " << id;
      return false;
    }
    path.replace(path.size() - 4, 4, extension);
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  LoopbackPeer peer_;
};

TEST_F(PortJobsTest, AJobOnAFilePortReachesTheFileByteForByte) {
  // Longer than one piece the spooler reads from the spool file at a time.
  const std::string bytes = AllBytes(150000);
  DWORD id = PrintJob(kFilePrinter, bytes);
  ASSERT_NE(0u, id);
  EXPECT_EQ(bytes, FileBytes(kOutFile));
  SpoolJob job = Job(id);
  EXPECT_EQ(PortOutcome::kSent, job.port);
  EXPECT_EQ((std::vector<std::pair<DWORD, DWORD>>{{65536, 65536}, {65536, 65536}, {18928, 18928}}), Writes(job));
  // Delivered: the spool file is gone.
  EXPECT_TRUE(tarnplat::SpoolJobBytes(id).empty());
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(job.spoolFile.c_str()));
}

TEST_F(PortJobsTest, JobsOnPortsOfNoMonitorStayInTheirSpoolFiles) {
  DWORD id = PrintJob(kOffice, "spooled only");  // port IP_10.0.0.5 was never added
  ASSERT_NE(0u, id);
  SpoolJob job = Job(id);
  EXPECT_EQ(SpoolJob::State::kComplete, job.state);
  EXPECT_EQ(PortOutcome::kNone, job.port);
  EXPECT_TRUE(job.portWrites.empty());
}

TEST_F(PortJobsTest, AJobWithAnOutputFileGoesToThatFileAndNotToThePort) {
  HANDLE h = Open(kFilePrinter, 0);
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"To file"), const_cast<LPWSTR>(u"C:\\out\\job.prn"), nullptr};
  DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(0u, id);
  DWORD w = 0;
  ASSERT_TRUE(WritePrinter(h, const_cast<char*>("abc"), 3, &w));
  ASSERT_TRUE(EndDocPrinter(h));
  EXPECT_EQ("abc", FileBytes(u"C:\\out\\job.prn"));
  EXPECT_EQ("", FileBytes(kOutFile));
  EXPECT_EQ(PortOutcome::kNone, Job(id).port);
}

TEST_F(PortJobsTest, AJobPassesTheDriversLanguageMonitorToAFileAndATcpListener) {
  InstallTestMonitor();
  SetMonitorDword(u"PrintingPriority", 2);
  const std::string bytes = AllBytes(5000);
  DWORD fileJob = PrintJob(kFilePrinter, bytes, u"Through the monitor");
  DWORD tcpJob = PrintJob(kTcpPrinter, bytes);
  ASSERT_NE(0u, fileJob);
  ASSERT_NE(0u, tcpJob);
  EXPECT_EQ(bytes, FileBytes(kOutFile));
  EXPECT_EQ((std::vector<std::string>{bytes}), peer_.Received(1));
  EXPECT_EQ(PortOutcome::kSent, Job(fileJob).port);
  EXPECT_EQ(PortOutcome::kSent, Job(tcpJob).port);

  // The monitor was started once, with the spooler's registry functions on
  // its own key, opened each port with the port monitor's table and saw
  // both jobs through; the ports stay open until they are closed.
  EXPECT_EQ(2u, tarn_ClosePrinterPorts());
  const std::string job = "level 1 Port job\nPrintingPriority 2\nWritePort 5000 5000 ok\nEndDocPort\n";
  EXPECT_EQ("InitializePrintMonitor2 cbSize 48 registry ok\n"
            "OpenPortEx COM1 File TQ820 cbSize 160\n"
            "StartDocPort File TQ820 job " + std::to_string(fileJob) + " level 1 Through the monitor\n"
            "PrintingPriority 2\nWritePort 5000 5000 ok\nEndDocPort\n"
            "OpenPortEx IP_127.0.0.1 Network TQ820 cbSize 160\n"
            "StartDocPort Network TQ820 job " + std::to_string(tcpJob) + " " + job +
            "ClosePort\nClosePort\nShutdown\n",
            MonitorCalls());

  HANDLE h = Open(kFilePrinter, 0);
  std::vector<BYTE> d3 = QueryRecord([&](LPBYTE b, DWORD n, LPDWORD need) {
    return GetPrinterDriverW(h, nullptr, 3, b, n, need);
  });
  EXPECT_EQ(std::u16string(kTestMonitor), reinterpret_cast<DRIVER_INFO_3W*>(d3.data())->pMonitorName);
}

// Ports stay open between jobs, as the system keeps them: the monitor is
// started and the port opened once; a driver that names another monitor
// (here none) has the port closed and opened anew for its next job.
TEST_F(PortJobsTest, APortStaysOpenForTheJobsThatFollowUntilItIsClosed) {
  InstallTestMonitor();
  DWORD first = PrintJob(kFilePrinter, "one");
  DWORD second = PrintJob(kFilePrinter, "two");
  EXPECT_EQ(PortOutcome::kSent, Job(first).port);
  EXPECT_EQ(PortOutcome::kSent, Job(second).port);
  std::string calls = MonitorCalls();
  EXPECT_EQ(1u, Count(calls, "InitializePrintMonitor2"));
  EXPECT_EQ(1u, Count(calls, "OpenPortEx"));
  EXPECT_EQ(2u, Count(calls, "EndDocPort"));
  EXPECT_EQ(0u, Count(calls, "ClosePort"));

  ASSERT_TRUE(tarn_SetPrinterDriverMonitor(kDriver, nullptr, nullptr));
  DWORD third = PrintJob(kFilePrinter, "three");
  EXPECT_EQ(PortOutcome::kSent, Job(third).port);
  EXPECT_EQ("three", FileBytes(kOutFile));
  calls = MonitorCalls();
  const std::string end = "EndDocPort\nClosePort\nShutdown\n";
  EXPECT_EQ(end, calls.substr(calls.size() - std::min(calls.size(), end.size()))) << calls;
  EXPECT_EQ(2u, Count(calls, "WritePort"));  // the third job went past the monitor
  EXPECT_EQ(1u, tarn_ClosePrinterPorts());    // the port, opened without a monitor
  EXPECT_EQ(0u, tarn_ClosePrinterPorts());
}

TEST_F(PortJobsTest, AJobOnALocalPortReachesItsPrinterThroughTheMonitor) {
  InstallTestMonitor();
  LoopbackPeer usbPrinter;
  ASSERT_TRUE(tarn_AddLocalPort(u"USB001", usbPrinter.port(), 0));
  AddPrinter(u"USB TQ820", u"USB001");
  const std::string bytes = "\x1b%-12345X@PJL ENTER LANGUAGE=PCLXL\r\n" + AllBytes(4000);
  DWORD id = PrintJob(u"USB TQ820", bytes);
  EXPECT_EQ(PortOutcome::kSent, Job(id).port);
  EXPECT_EQ((std::vector<std::string>{bytes}), usbPrinter.Received(1));
  EXPECT_NE(std::string::npos, MonitorCalls().find("OpenPortEx USB001 USB TQ820 cbSize 160\n"));
}

// A monitor whose module is not there is refused and leaves the driver's
// monitor as it was; one whose module went after it was named fails its job.
TEST_F(PortJobsTest, AMonitorThatCannotBeLoadedIsRefusedOrFailsTheJob) {
  for (const char16_t* file : {u"missing.dll", u"C:\\nowhere\\missing.dll"}) {
    SetLastError(0);
    EXPECT_FALSE(tarn_SetPrinterDriverMonitor(kDriver, u"Other Monitor", file));
    EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
  }
  HANDLE h = Open(kFilePrinter, 0);
  std::vector<BYTE> d3 = QueryRecord([&](LPBYTE b, DWORD n, LPDWORD need) {
    return GetPrinterDriverW(h, nullptr, 3, b, n, need);
  });
  EXPECT_EQ(std::u16string(), reinterpret_cast<DRIVER_INFO_3W*>(d3.data())->pMonitorName);

  InstallTestMonitor();
  std::string dir;
  ASSERT_TRUE(tarn_MapPath(kDriverDir, dir));
  ASSERT_TRUE(std::filesystem::remove(dir + "/libtarntestlm.so"));
  DWORD id = PrintJob(kFilePrinter, "lost?");
  SpoolJob job = Job(id);
  EXPECT_EQ(PortOutcome::kFailed, job.port);
  EXPECT_NE(0u, job.portError);
  EXPECT_EQ("", FileBytes(kOutFile));
}

// A write that takes nothing and succeeds asks the spooler to call again;
// whether the port monitor or the language monitor says so.
TEST_F(PortJobsTest, ZeroByteReportsAreRetriedUntilTheBytesAreTaken) {
  struct Case {
    bool monitor;
    const char16_t* knob;
  };
  for (const Case& c : {Case{false, TARN_PORT_KNOB_ZERO_WRITES}, Case{true, u"ZeroFirst"}}) {
    SCOPED_TRACE(c.monitor ? "language monitor" : "port monitor");
    if (c.monitor) {
      InstallTestMonitor();
      SetMonitorDword(c.knob, 2);
      ASSERT_TRUE(tarn_SetPortKnob(u"COM1", TARN_PORT_KNOB_ZERO_WRITES, 0));
    } else {
      ASSERT_TRUE(tarn_SetPortKnob(u"COM1", c.knob, 2));
    }
    DWORD id = PrintJob(kFilePrinter, "twelve bytes");
    SpoolJob job = Job(id);
    EXPECT_EQ(PortOutcome::kSent, job.port);
    EXPECT_EQ((std::vector<std::pair<DWORD, DWORD>>{{12, 0}, {12, 0}, {12, 12}}), Writes(job));
    EXPECT_EQ("twelve bytes", FileBytes(kOutFile));
  }
}

// A port that never takes anything is given up, not called for ever.
TEST_F(PortJobsTest, APortThatTakesNothingIsGivenUpAfterAMinuteOfRetries) {
  tarn_SetTimeScale(0.0001);  // a minute of pauses in a few milliseconds
  ASSERT_TRUE(tarn_SetPortKnob(u"COM1", TARN_PORT_KNOB_ZERO_WRITES, 100000));
  DWORD id = PrintJob(kFilePrinter, "stuck for good");
  tarn_SetTimeScale(0);
  SpoolJob job = Job(id);
  EXPECT_EQ(PortOutcome::kFailed, job.port);
  EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), job.portError);
  EXPECT_EQ(600u, job.portWrites.size());
}

// A language monitor that claims more than it was given, or offers no
// WritePort, fails the job; it is not believed, nor called through null.
TEST_F(PortJobsTest, AMonitorThatMisreportsOrLacksWritePortFailsTheJob) {
  InstallTestMonitor();
  struct Case {
    const char16_t* setting;
    DWORD error;
    const char* callsEnd;
  };
  for (const Case& c : {Case{u"OverReport", ERROR_INVALID_DATA, "WritePort 4 5 ok\nEndDocPort\nClosePort\nShutdown\n"},
                        Case{u"NoWritePort", ERROR_INVALID_PRINT_MONITOR, "registry ok\nShutdown\n"}}) {
    SCOPED_TRACE(tarn_ToUtf8(c.setting));
    SetMonitorDword(c.setting, 1);
    DWORD id = PrintJob(kFilePrinter, "four");
    tarn_ClosePrinterPorts();  // the monitor reads its settings when it starts
    SetMonitorDword(c.setting, 0);
    SpoolJob job = Job(id);
    EXPECT_EQ(PortOutcome::kFailed, job.port);
    EXPECT_EQ(c.error, job.portError);
    // The monitor is shut down either way, so it frees what it holds.
    std::string calls = MonitorCalls(), end = c.callsEnd;
    EXPECT_EQ(end, calls.substr(calls.size() - std::min(calls.size(), end.size()))) << calls;
  }
}

TEST_F(PortJobsTest, PartialWritesGoOnFromWhereThePortStopped) {
  const std::string bytes = AllBytes(20);
  for (bool monitor : {false, true}) {
    SCOPED_TRACE(monitor ? "language monitor" : "port monitor");
    if (monitor) {
      InstallTestMonitor();
      SetMonitorDword(u"ChunkLimit", 7);
      ASSERT_TRUE(tarn_SetPortKnob(u"COM1", TARN_PORT_KNOB_WRITE_LIMIT, 0));
    } else {
      ASSERT_TRUE(tarn_SetPortKnob(u"COM1", TARN_PORT_KNOB_WRITE_LIMIT, 7));
    }
    DWORD id = PrintJob(kFilePrinter, bytes);
    SpoolJob job = Job(id);
    EXPECT_EQ(PortOutcome::kSent, job.port);
    EXPECT_EQ((std::vector<std::pair<DWORD, DWORD>>{{20, 7}, {13, 7}, {6, 6}}), Writes(job));
    EXPECT_EQ(bytes, FileBytes(kOutFile));
  }
}

TEST_F(PortJobsTest, AFailingStartDocPortFailsTheJobWithItsError) {
  ASSERT_TRUE(tarn_SetPortKnob(u"COM1", TARN_PORT_KNOB_START_DOC_ERROR, ERROR_NOT_READY));
  DWORD id = PrintJob(kFilePrinter, "never sent");  // EndDocPrinter itself succeeds
  SpoolJob job = Job(id);
  EXPECT_EQ(PortOutcome::kFailed, job.port);
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_READY), job.portError);
  EXPECT_TRUE(job.portWrites.empty());

  HANDLE h = Open(kFilePrinter, 0);
  std::vector<BYTE> info = QueryRecord([&](LPBYTE b, DWORD n, LPDWORD need) { return GetJobW(h, id, 1, b, n, need); });
  EXPECT_EQ(static_cast<DWORD>(JOB_STATUS_ERROR), reinterpret_cast<JOB_INFO_1W*>(info.data())->Status);
}

// A port that is busy (its StartDocPort fails with ERROR_BUSY, as the
// language monitor's does while a status tool's session holds the port) is
// asked again while the job waits, its status saying why; once the port is
// free the job goes through whole. A job deleted while it waits ends.
// The job of the file printer whose status says it waits for its busy port,
// once one does (0: none did within five minutes).
DWORD JobWaitingForTheBusyPort() {
  for (int i = 0; i < 3000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (DWORD j : tarnplat::SpoolJobIds(kFilePrinter)) {
      SpoolJob job;
      if (tarnplat::ReadSpoolJob(j, &job) && job.statusText == TARN_JOB_STATUS_PORT_BUSY) return j;
    }
  }
  return 0;
}

TEST_F(PortJobsTest, AJobWaitsForABusyPortAndGoesThroughOnceItIsFree) {
  ASSERT_TRUE(tarn_SetPortKnob(u"COM1", TARN_PORT_KNOB_START_DOC_ERROR, ERROR_BUSY));
  std::atomic<DWORD> id{0};
  std::thread printing([&] { id = PrintJob(kFilePrinter, "after the session"); });
  EXPECT_NE(0u, JobWaitingForTheBusyPort()) << "the job never said it waits for the busy port";
  ASSERT_TRUE(tarn_SetPortKnob(u"COM1", TARN_PORT_KNOB_START_DOC_ERROR, 0));
  printing.join();
  SpoolJob job = Job(id);
  EXPECT_EQ(PortOutcome::kSent, job.port);
  EXPECT_EQ("after the session", FileBytes(kOutFile));
  EXPECT_TRUE(job.statusText.empty());

  // Busy again, and the job deleted while it waits: it ends, not sent.
  ASSERT_TRUE(tarn_SetPortKnob(u"COM1", TARN_PORT_KNOB_START_DOC_ERROR, ERROR_BUSY));
  std::thread again([&] { id = PrintJob(kFilePrinter, "deleted while waiting"); });
  const DWORD waiting = JobWaitingForTheBusyPort();
  HANDLE h = Open(kFilePrinter, 0);
  EXPECT_TRUE(waiting != 0 && SetJobW(h, waiting, 0, nullptr, JOB_CONTROL_DELETE));
  again.join();
  EXPECT_EQ("after the session", FileBytes(kOutFile)) << "the deleted job reached the port";
  // It ended as deleted, not as refused by a busy port.
  job = Job(id);
  EXPECT_EQ(waiting, id.load());
  EXPECT_EQ(PortOutcome::kFailed, job.port);
  EXPECT_EQ(static_cast<DWORD>(ERROR_PRINT_CANCELLED), job.portError);
  EXPECT_TRUE(job.statusText.empty());
}

// Another program holding the port (its status tool's session, its own job)
// makes a job of this one wait the same way, saying so, until that program
// lets go: here a child process holds COM1 until the test closes its pipe.
TEST_F(PortJobsTest, AJobWaitsWhileAnotherProgramHoldsThePort) {
  int toChild[2], fromChild[2];
  ASSERT_EQ(0, pipe(toChild));
  ASSERT_EQ(0, pipe(fromChild));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(toChild[1]);
    close(fromChild[0]);
    const char held = tarn_HoldPort(u"COM1") ? 'h' : 'n';
    if (write(fromChild[1], &held, 1) != 1) _exit(2);
    char c;
    while (read(toChild[0], &c, 1) > 0) {
    }
    _exit(0);  // the kernel lets go of the hold
  }
  close(toChild[0]);
  close(fromChild[1]);
  char held = 0;
  ASSERT_EQ(1, read(fromChild[0], &held, 1));
  close(fromChild[0]);
  ASSERT_EQ('h', held) << "the other program could not hold the port";
  EXPECT_EQ(nullptr, tarn_HoldPort(u"com1")) << "held twice";
  EXPECT_EQ(static_cast<DWORD>(ERROR_BUSY), GetLastError());

  std::atomic<DWORD> id{0};
  std::thread printing([&] { id = PrintJob(kFilePrinter, "after the other program"); });
  const DWORD waiting = JobWaitingForTheBusyPort();
  EXPECT_NE(0u, waiting) << "the job never said it waits for the port";
  EXPECT_EQ("", FileBytes(kOutFile)) << "the job went out while the other program held the port";
  close(toChild[1]);
  int status = 0;
  EXPECT_EQ(child, waitpid(child, &status, 0));
  printing.join();
  SpoolJob job = Job(id);
  EXPECT_EQ(waiting, id.load());
  EXPECT_EQ(PortOutcome::kSent, job.port);
  EXPECT_EQ("after the other program", FileBytes(kOutFile));
  EXPECT_TRUE(job.statusText.empty());
  // Let go of, the port can be held again.
  HANDLE again = tarn_HoldPort(u"COM1");
  EXPECT_NE(nullptr, again);
  tarn_LetGoOfPort(again);
}

TEST_F(PortJobsTest, ADroppedConnectionFailsTheJobAfterExactlyTheBytesItTook) {
  ASSERT_TRUE(tarn_SetPortKnob(u"IP_127.0.0.1", TARN_PORT_KNOB_DROP_AFTER, 10));
  const std::string bytes = AllBytes(25);
  DWORD id = PrintJob(kTcpPrinter, bytes);
  SpoolJob job = Job(id);
  EXPECT_EQ(PortOutcome::kFailed, job.port);
  EXPECT_EQ(static_cast<DWORD>(WSAECONNRESET), job.portError);
  ASSERT_EQ(2u, job.portWrites.size());
  EXPECT_EQ((std::pair<DWORD, DWORD>{25, 10}), Writes(job)[0]);
  EXPECT_TRUE(job.portWrites[0].ok);
  EXPECT_FALSE(job.portWrites[1].ok);
  EXPECT_EQ((std::vector<std::string>{bytes.substr(0, 10)}), peer_.Received(1));
  // One connection dropped: the job sent again arrives whole.
  id = PrintJob(kTcpPrinter, bytes);
  EXPECT_EQ(PortOutcome::kSent, Job(id).port);
  EXPECT_EQ((std::vector<std::string>{bytes.substr(0, 10), bytes}), peer_.Received(2));
}

TEST_F(PortJobsTest, ACancelledJobIsNotSentOn) {
  // The port takes nothing for a long time; the job is cancelled meanwhile.
  ASSERT_TRUE(tarn_SetPortKnob(u"COM1", TARN_PORT_KNOB_ZERO_WRITES, 100000));
  HANDLE h = Open(kFilePrinter, 0);
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Stuck"), nullptr, nullptr};
  DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  DWORD w = 0;
  ASSERT_TRUE(WritePrinter(h, const_cast<char*>("stuck"), 5, &w));
  std::thread cancel([id] {
    HANDLE other = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kFilePrinter), &other, nullptr));
    for (int i = 0; i < 500 && Job(id).port != PortOutcome::kSending; ++i) Sleep(10);
    Sleep(300);
    EXPECT_TRUE(SetJobW(other, id, 0, nullptr, JOB_CONTROL_DELETE));
    ClosePrinter(other);
  });
  EXPECT_TRUE(EndDocPrinter(h));
  cancel.join();
  SpoolJob job = Job(id);
  EXPECT_EQ(PortOutcome::kFailed, job.port);
  EXPECT_EQ(static_cast<DWORD>(ERROR_PRINT_CANCELLED), job.portError);
  // Once the spooler let go of it, a cancelled job is gone: its files and,
  // with its record, its number.
  DWORD need = 0;
  EXPECT_FALSE(GetJobW(h, id, 1, nullptr, 0, &need));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(OnDisk(id, u".SPL"));
  EXPECT_FALSE(OnDisk(id, u".SHD"));
}

// A job that failed at its port is reported, then it goes: once the port
// let go of it, its spool file and its record leave the folder, and its
// number is free; the process that ran it still tells how it went. So for
// each way a port fails a job: it refuses the job's start, its printer
// refuses the connection, its language monitor cannot be loaded, it takes
// nothing for a minute.
TEST_F(PortJobsTest, AFailedJobGoesOnceItsPortLetsGoOfIt) {
  const unsigned closedPort = [] {
    LoopbackPeer gone;
    return gone.port();
  }();  // nothing listens there any more: a connection is refused
  ASSERT_TRUE(tarn_AddTcpPort(u"IP_refusing", u"127.0.0.1", closedPort));
  AddPrinter(u"Refusing TQ820", u"IP_refusing");
  struct Case {
    const char* what;
    const char16_t* printer;
    std::function<void()> before;
    DWORD error;  // 0: any
  } cases[] = {
      {"start refused", kFilePrinter,
       [] { ASSERT_TRUE(tarn_SetPortKnob(u"COM1", TARN_PORT_KNOB_START_DOC_ERROR, ERROR_NOT_READY)); },
       ERROR_NOT_READY},
      {"connection refused", u"Refusing TQ820", [] {}, WSAECONNREFUSED},
      {"monitor cannot be loaded", kFilePrinter,
       [this] {
         ASSERT_TRUE(tarn_SetPortKnob(u"COM1", TARN_PORT_KNOB_START_DOC_ERROR, 0));
         InstallTestMonitor();
         std::string dir;
         ASSERT_TRUE(tarn_MapPath(kDriverDir, dir));
         ASSERT_TRUE(std::filesystem::remove(dir + "/libtarntestlm.so"));
       },
       0},
      {"nothing taken for a minute", kFilePrinter,
       [] {
         ASSERT_TRUE(tarn_SetPrinterDriverMonitor(kDriver, nullptr, nullptr));
         ASSERT_TRUE(tarn_SetPortKnob(u"COM1", TARN_PORT_KNOB_ZERO_WRITES, 100000));
         tarn_SetTimeScale(0.0001);  // a minute of pauses in a few milliseconds
       },
       ERROR_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE h = Open(c.printer, 0);
    c.before();
    const DWORD id = PrintJob(c.printer, "failing");
    tarn_SetTimeScale(0);
    ASSERT_NE(0u, id);
    const SpoolJob job = Job(id);
    EXPECT_EQ(PortOutcome::kFailed, job.port);
    if (c.error != 0) {
      EXPECT_EQ(c.error, job.portError);
    } else {
      EXPECT_NE(0u, job.portError);
    }
    EXPECT_FALSE(OnDisk(id, u".SPL"));
    EXPECT_FALSE(OnDisk(id, u".SHD"));
    // Told in error to this process, which ran it.
    std::vector<BYTE> info =
        QueryRecord([&](LPBYTE b, DWORD n, LPDWORD need) { return GetJobW(h, id, 1, b, n, need); });
    EXPECT_NE(0u, reinterpret_cast<JOB_INFO_1W*>(info.data())->Status & JOB_STATUS_ERROR);
  }
  EXPECT_EQ("", FileBytes(kOutFile));
  // No number stays taken: the next job gets the first again.
  tarn_ClosePrinterPorts();
  ASSERT_TRUE(tarn_SetPortKnob(u"COM1", TARN_PORT_KNOB_ZERO_WRITES, 0));
  std::string spool;
  ASSERT_TRUE(tarn_MapPath(u"C:\\Windows\\System32\\spool\\PRINTERS", spool));
  EXPECT_TRUE(std::filesystem::is_empty(spool));
}

// A job deleted before its end is never handed to its port, nor copied to
// its output file: deleted before any byte, part-way while it is spooled, or
// after all its bytes, it takes no byte more (WritePrinter fails with
// ERROR_PRINT_CANCELLED and writes nothing), and its end records it deleted
// and opens no port job, so the printer (a file, a TCP listener, both behind
// the language monitor) gets nothing of it, and an output file it was to
// replace stays as it was. Its end fails with ERROR_PRINT_CANCELLED, as the
// job did not print, whether it was to go to a port or to an output file.
// Its files and number go.
TEST_F(PortJobsTest, AJobDeletedBeforeItsEndIsNeverHandedToItsPort) {
  InstallTestMonitor();
  const std::string bytes = AllBytes(150000);
  constexpr const char16_t* kOutputFile = u"C:\\out\\deleted.prn";
  std::string output;
  ASSERT_TRUE(tarn_MapPath(kOutputFile, output));
  std::ofstream(output) << "the file as it was";
  const struct {
    const char* what;
    const char16_t* printer;
    const char16_t* outputFile;  // null: the printer's port
  } destinations[] = {{"file port", kFilePrinter, nullptr},
                      {"TCP port", kTcpPrinter, nullptr},
                      {"output file", kFilePrinter, kOutputFile}};
  enum class When { kBeforeAnyByte, kPartWay, kAfterAllBytes };
  for (const auto& to : destinations) {
    for (When when : {When::kBeforeAnyByte, When::kPartWay, When::kAfterAllBytes}) {
      SCOPED_TRACE(std::string(to.what) + " deleted " +
                   (when == When::kBeforeAnyByte ? "before any byte"
                    : when == When::kPartWay     ? "part-way"
                                                 : "after all bytes"));
      HANDLE h = Open(to.printer, 0), other = Open(to.printer, 0);
      DOC_INFO_1W doc{const_cast<LPWSTR>(u"Deleted"), const_cast<LPWSTR>(to.outputFile), nullptr};
      const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
      ASSERT_NE(0u, id);
      const DWORD first = when == When::kBeforeAnyByte ? 0 : when == When::kPartWay ? 50000 : 150000;
      DWORD w = 0;
      if (first) {
        ASSERT_TRUE(WritePrinter(h, const_cast<char*>(bytes.data()), first, &w));
      }
      ASSERT_TRUE(SetJobW(other, id, 0, nullptr, JOB_CONTROL_DELETE));
      if (first < bytes.size()) {
        w = 1;
        EXPECT_FALSE(WritePrinter(h, const_cast<char*>(bytes.data() + first), DWORD(bytes.size() - first), &w));
        EXPECT_EQ(static_cast<DWORD>(ERROR_PRINT_CANCELLED), GetLastError());
        EXPECT_EQ(0u, w);
        EXPECT_EQ(first, tarnplat::SpoolJobBytes(id).size());
      }
      EXPECT_FALSE(EndDocPrinter(h));
      EXPECT_EQ(static_cast<DWORD>(ERROR_PRINT_CANCELLED), GetLastError());
      const SpoolJob job = Job(id);
      EXPECT_EQ(SpoolJob::State::kFailed, job.state);
      EXPECT_EQ(static_cast<DWORD>(ERROR_PRINT_CANCELLED), job.deliveryError);
      EXPECT_EQ(PortOutcome::kNone, job.port);
      EXPECT_TRUE(job.portWrites.empty());
      EXPECT_FALSE(OnDisk(id, u".SPL"));
      EXPECT_FALSE(OnDisk(id, u".SHD"));
      EXPECT_EQ(std::string::npos, MonitorCalls().find("job " + std::to_string(id) + " ")) << MonitorCalls();
      ClosePrinter(other);
      ClosePrinter(h);
    }
  }
  tarn_ClosePrinterPorts();
  EXPECT_EQ(std::string::npos, MonitorCalls().find("StartDocPort")) << MonitorCalls();
  EXPECT_EQ("", FileBytes(kOutFile));
  EXPECT_EQ("the file as it was", FileBytes(kOutputFile));
  EXPECT_TRUE(peer_.Received().empty());
}

// A job whose output is a named pipe nobody reads yet (its output file, or
// its printer's file port) waits for the pipe's reader; deleted meanwhile,
// it stops waiting: its end fails it deleted (an output file) or records
// its port failed so (a port), the pipe gets nothing, and its files and
// number go.
TEST_F(PortJobsTest, AJobWaitingForAPipesReaderEndsWhenDeleted) {
  std::string pipe;
  ASSERT_TRUE(tarn_MapPath(u"C:\\out\\pipe", pipe));
  ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
  ASSERT_TRUE(tarn_AddFilePort(u"PIPE1", u"C:\\out\\pipe"));
  AddPrinter(u"Pipe TQ820", u"PIPE1");
  const struct {
    const char* what;
    const char16_t* printer;
    const char16_t* outputFile;  // null: the printer's port
  } destinations[] = {{"output file", kFilePrinter, u"C:\\out\\pipe"}, {"file port", u"Pipe TQ820", nullptr}};
  for (const auto& to : destinations) {
    SCOPED_TRACE(to.what);
    HANDLE h = Open(to.printer, 0);
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Waiting"), const_cast<LPWSTR>(to.outputFile), nullptr};
    const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(0u, id);
    DWORD w = 0;
    ASSERT_TRUE(WritePrinter(h, const_cast<char*>("never read"), 10, &w));
    std::atomic<bool> ended{false};
    BOOL endedOk = TRUE;
    DWORD endError = 0;
    std::thread end([&] {
      endedOk = EndDocPrinter(h);
      endError = GetLastError();
      ended = true;
    });
    // Its end waits for the pipe's reader, which never comes: nothing ends
    // it but the delete. A port job is seen waiting (it is printing from
    // its port's start on); an output file's copy waits unseen, or the
    // delete comes before it and it never begins.
    if (!to.outputFile)
      for (int i = 0; i < 1000 && Job(id).port != PortOutcome::kSending; ++i) Sleep(10);
    HANDLE other = Open(to.printer, 0);
    ASSERT_TRUE(SetJobW(other, id, 0, nullptr, JOB_CONTROL_DELETE));
    end.join();
    EXPECT_TRUE(ended);
    if (to.outputFile) {
      EXPECT_FALSE(endedOk);
      EXPECT_EQ(static_cast<DWORD>(ERROR_PRINT_CANCELLED), endError);
      EXPECT_EQ(static_cast<DWORD>(ERROR_PRINT_CANCELLED), Job(id).deliveryError);
    } else {
      EXPECT_TRUE(endedOk);
      EXPECT_EQ(PortOutcome::kFailed, Job(id).port);
      EXPECT_EQ(static_cast<DWORD>(ERROR_PRINT_CANCELLED), Job(id).portError);
    }
    EXPECT_FALSE(OnDisk(id, u".SPL"));
    EXPECT_FALSE(OnDisk(id, u".SHD"));
    ClosePrinter(other);
    ClosePrinter(h);
  }
  // Still a pipe, which nobody wrote into: a reader now finds no writer.
  struct stat st {};
  ASSERT_EQ(0, stat(pipe.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  tarn_ClosePrinterPorts();
  std::string spool;
  ASSERT_TRUE(tarn_MapPath(u"C:\\Windows\\System32\\spool\\PRINTERS", spool));
  EXPECT_TRUE(std::filesystem::is_empty(spool));
}

// Deleting a printer deletes its jobs: one queued on it by a process that
// has ended goes at once; one still spooled is not handed to its port at
// its end, and goes then. Another printer's job stays.
TEST_F(PortJobsTest, DeletingAPrinterDeletesItsJobs) {
  std::string dir;
  ASSERT_TRUE(tarn_MapPath(u"C:\\Windows\\System32\\spool\\PRINTERS", dir));
  std::filesystem::create_directories(dir);
  const std::string queued = "process 999999999\ndocument d\noutput \ndatatype RAW\nsubmitted 1\ncomplete\n";
  std::ofstream(dir + "/90001.SHD") << queued << "printer " << tarn_ToUtf8(kFilePrinter) << "\n";
  std::ofstream(dir + "/90001.SPL") << "queued";
  std::ofstream(dir + "/90002.SHD") << queued << "printer " << tarn_ToUtf8(kOffice) << "\n";
  std::ofstream(dir + "/90002.SPL") << "another printer's";
  HANDLE h = Open(kFilePrinter, 0);
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Spooling"), nullptr, nullptr};
  const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(0u, id);
  DWORD w = 0;
  ASSERT_TRUE(WritePrinter(h, const_cast<char*>("spooling"), 8, &w));
  ASSERT_TRUE(tarn_DeletePrinter(kFilePrinter)) << GetLastError();
  EXPECT_FALSE(std::filesystem::exists(dir + "/90001.SPL"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/90001.SHD"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/90002.SPL"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/90002.SHD"));
  // Its end says it did not print.
  EXPECT_FALSE(EndDocPrinter(h));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PRINT_CANCELLED), GetLastError());
  const SpoolJob job = Job(id);
  EXPECT_EQ(PortOutcome::kNone, job.port);
  EXPECT_EQ(static_cast<DWORD>(ERROR_PRINT_CANCELLED), job.deliveryError);
  EXPECT_FALSE(OnDisk(id, u".SPL"));
  EXPECT_FALSE(OnDisk(id, u".SHD"));
  EXPECT_EQ("", FileBytes(kOutFile));
}

}  // namespace
