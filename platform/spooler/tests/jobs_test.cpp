// Print jobs of the spooler stand-in: spool files, job records, output
// files, call order and the WritePrinter fault.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "spool_fixture.h"
#include "tarnplat/testing/held_sleep.h"

using namespace tarn::testing;
using tarnplat::SpoolJob;

namespace {

class JobsTest : public SpoolerFixture {
 protected:
  void TearDown() override {
    tarn_SetWritePrinterFault(nullptr);
    unsetenv("TARN_WRITEPRINTER_FAULT");
    SpoolerFixture::TearDown();
  }

  DWORD StartDoc(HANDLE h, const char16_t* name, const char16_t* output = nullptr,
                 const char16_t* datatype = nullptr) {
    DOC_INFO_1W doc{const_cast<LPWSTR>(name), const_cast<LPWSTR>(output), const_cast<LPWSTR>(datatype)};
    return StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  }

  static BOOL Write(HANDLE h, const std::string& bytes, DWORD* written) {
    return WritePrinter(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), written);
  }

  static std::string Bytes(DWORD id) {
    auto b = tarnplat::SpoolJobBytes(id);
    return std::string(b.begin(), b.end());
  }
};

TEST_F(JobsTest, AJobKeepsItsBytesPagesAndCallsInItsOwnSpoolFile) {
  HANDLE h = Open(kOffice, 0);
  ASSERT_NE(nullptr, h);
  DWORD id = StartDoc(h, u"Quarterly report");
  ASSERT_NE(0u, id);
  EXPECT_TRUE(StartPagePrinter(h));
  DWORD w = 99;
  EXPECT_TRUE(Write(h, "\x1b%-12345X@PJL\r\n", &w));
  EXPECT_EQ(15u, w);
  EXPECT_TRUE(WritePrinter(h, nullptr, 0, &w));
  EXPECT_EQ(0u, w);
  EXPECT_TRUE(Write(h, "tail", &w));
  EXPECT_TRUE(EndPagePrinter(h));

  // A second job on another handle has its own file and id.
  HANDLE h2 = Open(kOffice, 0);
  DWORD id2 = StartDoc(h2, u"Other");
  ASSERT_NE(0u, id2);
  EXPECT_NE(id, id2);
  EXPECT_TRUE(Write(h2, "second", &w));

  SpoolJob job;
  ASSERT_TRUE(tarnplat::ReadSpoolJob(id, &job));
  EXPECT_EQ(SpoolJob::State::kSpooling, job.state);
  EXPECT_TRUE(EndDocPrinter(h));
  EXPECT_TRUE(EndDocPrinter(h2));

  ASSERT_TRUE(tarnplat::ReadSpoolJob(id, &job));
  EXPECT_EQ(SpoolJob::State::kComplete, job.state);
  EXPECT_EQ(std::u16string(kOffice), job.printer);
  EXPECT_EQ(u"Quarterly report", job.document);
  EXPECT_EQ(u"RAW", job.datatype);
  EXPECT_EQ(u"", job.outputFile);
  EXPECT_EQ(1u, job.pagesStarted);
  EXPECT_EQ(1u, job.pagesEnded);
  ASSERT_EQ(3u, job.writes.size());
  EXPECT_EQ(15u, job.writes[0].asked);
  EXPECT_EQ(15u, job.writes[0].written);
  EXPECT_TRUE(job.writes[0].ok);
  EXPECT_EQ(0u, job.writes[1].asked);
  EXPECT_EQ(4u, job.writes[2].written);
  EXPECT_EQ(std::string("\x1b%-12345X@PJL\r\ntail"), Bytes(id));
  EXPECT_EQ("second", Bytes(id2));
  EXPECT_EQ((std::vector<DWORD>{id, id2}), tarnplat::SpoolJobIds(kOffice));
  EXPECT_TRUE(tarnplat::SpoolJobIds(kLocked).empty());
}

TEST_F(JobsTest, TheOutputFileReceivesTheCompletedJob) {
  HANDLE h = Open(kOffice, 0);
  DWORD id = StartDoc(h, u"To file", u"C:\\out.prn", u"raw");
  ASSERT_NE(0u, id);
  DWORD w = 0;
  EXPECT_TRUE(Write(h, "job bytes", &w));
  std::string out = root_.drive_c() + "/out.prn";
  EXPECT_FALSE(std::filesystem::exists(out));  // nothing until the job is complete
  EXPECT_TRUE(EndDocPrinter(h));
  std::ifstream in(out, std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ("job bytes", got);
  SpoolJob job;
  ASSERT_TRUE(tarnplat::ReadSpoolJob(id, &job));
  EXPECT_EQ(u"C:\\out.prn", job.outputFile);
}

// A job copied to its output file or aborted has ended: both its files
// leave the spool folder, however many jobs run, while the process that ran
// it still reads how it went.
TEST_F(JobsTest, EndedJobsLeaveNothingInTheSpoolFolder) {
  const std::string dir = root_.drive_c() + "/Windows/System32/spool/PRINTERS";
  HANDLE h = Open(kOffice, 0);
  std::vector<DWORD> ids;
  for (int i = 0; i < 100; ++i) {
    const bool aborted = i % 10 == 9;
    DWORD id = StartDoc(h, u"To file", u"C:\\delivered.prn");
    ASSERT_NE(0u, id) << i;
    DWORD w = 0;
    EXPECT_TRUE(Write(h, "job bytes", &w));
    if (i == 0) {
      EXPECT_EQ("job bytes", Bytes(id));  // spooling
    }
    EXPECT_TRUE(aborted ? AbortPrinter(h) : EndDocPrinter(h)) << i;
    ids.push_back(id);
  }
  EXPECT_TRUE(std::filesystem::exists(root_.drive_c() + "/delivered.prn"));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) left.push_back(entry.path().filename().string());
  EXPECT_TRUE(left.empty()) << left.size() << " files, the first " << left.front();
  SpoolJob job;
  ASSERT_TRUE(tarnplat::ReadSpoolJob(ids[98], &job));
  EXPECT_EQ(SpoolJob::State::kComplete, job.state);
  EXPECT_EQ(u"C:\\delivered.prn", job.outputFile);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(job.spoolFile.c_str()));
  ASSERT_TRUE(tarnplat::ReadSpoolJob(ids[99], &job));
  EXPECT_EQ(SpoolJob::State::kAborted, job.state);
  const std::vector<DWORD> listed = tarnplat::SpoolJobIds(kOffice);
  EXPECT_TRUE(std::find(listed.begin(), listed.end(), ids[99]) != listed.end());
  EXPECT_TRUE(ClosePrinter(h));
}

// Records that ended jobs of killed processes left behind do not hold their
// ids: the sweep takes them and a new job gets an id as if they were never
// there.
TEST_F(JobsTest, IdsOfEndedJobsComeFree) {
  const std::string dir = root_.drive_c() + "/Windows/System32/spool/PRINTERS/";
  std::filesystem::create_directories(dir);
  char name[16];
  // More ids than this test program starts jobs, so the new job's id is
  // one of them.
  constexpr DWORD kStale = 3000;
  for (DWORD id = 1; id <= kStale; ++id) {
    std::snprintf(name, sizeof name, "%05u.SHD", static_cast<unsigned>(id));
    std::ofstream(dir + name) << "printer Office\ndocument d\noutput C:\\x.prn\ndatatype RAW\nsubmitted 1\n"
                                 "process 999999999\ncomplete\n";
  }
  HANDLE h = Open(kOffice, 0);
  const DWORD id = StartDoc(h, u"fresh");
  EXPECT_NE(0u, id);
  EXPECT_LE(id, kStale);
  EXPECT_TRUE(AbortPrinter(h));
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  EXPECT_TRUE(ClosePrinter(h));
}

// An output file that cannot be put where asked fails the job when it
// starts, before anything is spooled; one whose folder goes while the job
// spools fails at the end and is recorded as failed, not complete.
TEST_F(JobsTest, AnOutputFileThatCannotBeMadeFailsTheJobAndIsRecordedSo) {
  HANDLE h = Open(kOffice, 0);
  const std::vector<DWORD> before = tarnplat::SpoolJobIds();
  const struct {
    const char16_t* output;
    DWORD error;
  } refused[] = {{u"C:\\no\\such\\folder\\out.prn", ERROR_PATH_NOT_FOUND}, {u"C:\\", ERROR_ACCESS_DENIED}};
  for (const auto& c : refused) {
    SetLastError(0);
    EXPECT_EQ(0u, StartDoc(h, u"Nowhere", c.output));
    EXPECT_EQ(c.error, GetLastError());
  }
  EXPECT_EQ(before, tarnplat::SpoolJobIds());

  ASSERT_TRUE(CreateDirectoryW(u"C:\\going", nullptr));
  const DWORD id = StartDoc(h, u"Folder goes", u"C:\\going\\out.prn");
  ASSERT_NE(0u, id);
  DWORD w = 0;
  EXPECT_TRUE(Write(h, "job bytes", &w));
  ASSERT_TRUE(RemoveDirectoryW(u"C:\\going"));
  SetLastError(0);
  EXPECT_FALSE(EndDocPrinter(h));
  EXPECT_EQ(DWORD{ERROR_PATH_NOT_FOUND}, GetLastError());
  SpoolJob job;
  ASSERT_TRUE(tarnplat::ReadSpoolJob(id, &job));
  EXPECT_EQ(SpoolJob::State::kFailed, job.state);
  EXPECT_EQ(DWORD{ERROR_PATH_NOT_FOUND}, job.deliveryError);
  // The spooler tells it as an error.
  DWORD needed = 0;
  GetJobW(h, id, 1, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetJobW(h, id, 1, buffer.data(), needed, &needed));
  EXPECT_NE(0u, reinterpret_cast<const JOB_INFO_1W*>(buffer.data())->Status & JOB_STATUS_ERROR);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(job.spoolFile.c_str()));
}

// The first job of a process sweeps the spool directory: the files of jobs
// that no longer exist go (an ended job whose process was killed before it
// took its record out included, and a record that names no process, which
// no job can have left since records are born with that line), a queued job
// and a job still spooling keep theirs. Staging files of records go with
// their ended process.
TEST_F(JobsTest, TheFirstJobSweepsFilesOfJobsThatNoLongerExist) {
  const std::string dir = root_.drive_c() + "/Windows/System32/spool/PRINTERS/";
  std::filesystem::create_directories(dir);
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir + name, std::ios::binary) << text;
  };
  const std::string head = "printer Office\ndocument d\noutput \ndatatype RAW\nsubmitted 1\n";
  constexpr char kEndedProcess[] = "process 999999999\n";  // above any process id
  const std::string alive = "process " + std::to_string(GetCurrentProcessId()) + "\n";
  const ULONGLONG started = tarn_ProcessStartTicks(GetCurrentProcessId());
  ASSERT_NE(0u, started);
  // This process's id, of a process that started at another time: its
  // job's process was killed and the id went to another.
  const std::string reused = alive + "started " + std::to_string(started + 1) + "\n";
  // A child that has ended and is not yet waited for.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  const std::string unreaped = "process " + std::to_string(child) + "\n";
  siginfo_t ended{};
  ASSERT_EQ(0, waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT));
  struct Case {
    const char* what;
    DWORD id;
    std::string record;  // empty: no record
    bool stays;          // both files
  } cases[] = {
      {"no record", 90001, "", false},
      {"aborted", 90002, head + kEndedProcess + "aborted\n", false},
      {"printed through its port", 90003, head + kEndedProcess + "complete\nprinting\nprinted\n", false},
      {"its process ended while spooling", 90004, head + kEndedProcess + "write 4 4 1\n", false},
      {"queued on a port of no monitor", 90005, head + kEndedProcess + "complete\n", true},
      {"spooling in a live process", 90006, head + alive, true},
      {"copied to its file", 90007, head.substr(0, head.find("output")) + "output C:\\out.prn\ndatatype RAW\n" +
                                        kEndedProcess + "complete\n", false},
      {"no process line", 90008, "printer Office\ndocument d\n", false},
      {"an empty record", 90009, "\n", false},
      {"spooling when its process was killed and its id reused", 90012, reused + head + "write 4 4 1\n", false},
      {"spooling in a live process that started then", 90013,
       alive + "started " + std::to_string(started) + "\n" + head, true},
      {"spooling when its process ended, not yet waited for", 90014, unreaped + head + "write 4 4 1\n", false},
  };
  const std::string deadStaging = dir + "90010.SHD.tarn-new-999999999";
  const std::string liveStaging = dir + "90011.SHD.tarn-new-" + std::to_string(GetCurrentProcessId());
  write("90010.SHD.tarn-new-999999999", "process 999999999\n");
  write("90011.SHD.tarn-new-" + std::to_string(GetCurrentProcessId()), "process 1\n");
  char name[16];
  for (const Case& c : cases) {
    std::snprintf(name, sizeof name, "%05u", static_cast<unsigned>(c.id));
    write(std::string(name) + ".SPL", "data");
    if (!c.record.empty()) write(std::string(name) + ".SHD", c.record);
  }
  HANDLE h = Open(kOffice, 0);
  ASSERT_NE(0u, StartDoc(h, u"Sweeps"));
  for (const Case& c : cases) {
    std::snprintf(name, sizeof name, "%05u", static_cast<unsigned>(c.id));
    EXPECT_EQ(c.stays, std::filesystem::exists(dir + name + ".SPL")) << c.what;
    EXPECT_EQ(c.stays, std::filesystem::exists(dir + name + ".SHD")) << c.what;
  }
  EXPECT_FALSE(std::filesystem::exists(deadStaging));
  EXPECT_TRUE(std::filesystem::exists(liveStaging));
  std::filesystem::remove(liveStaging);
  SpoolJob gone;
  EXPECT_FALSE(tarnplat::ReadSpoolJob(90004, &gone));
  SpoolJob live;
  ASSERT_TRUE(tarnplat::ReadSpoolJob(90006, &live));
  EXPECT_EQ(SpoolJob::State::kSpooling, live.state);
  EXPECT_EQ(GetCurrentProcessId(), live.process);
  EXPECT_TRUE(AbortPrinter(h));
  waitpid(child, nullptr, 0);
}

// The sweep decides and takes files out under the spool folder's lock.
// Here it is held between its decision to take the files of an ended job
// and the delete, while those files go another way (as their own process
// would take them out) and another job starts: that job takes its number
// only once the sweep is done, so the sweep's delete cannot take its files,
// and both jobs deliver their own bytes whole.
TEST_F(JobsTest, AJobStartingWhileTheSweepDecidesWaitsForItAndNoJobIsLost) {
  const std::string dir = root_.drive_c() + "/Windows/System32/spool/PRINTERS/";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "00001.SHD") << "process 999999999\nprinter Office\ndocument d\noutput \ndatatype RAW\n"
                                      "submitted 1\naborted\n";
  std::ofstream(dir + "00001.SPL") << "old bytes";
  HANDLE first = Open(kOffice, 0), second = Open(kOffice, 0);
  ASSERT_TRUE(first && second);
  SleepHold hold;
  std::function<void()> holding = [&hold] { hold.Hold(); };
  DWORD firstId = 0, secondId = 0;
  std::thread sweeping([&] {
    HoldNextSpoolSweepOfThisThread(&holding);
    firstId = StartDoc(first, u"first", u"C:\\first.prn");
  });
  ASSERT_TRUE(hold.WaitUntilHeld(std::chrono::minutes(5)));
  std::filesystem::remove(dir + "00001.SPL");
  std::filesystem::remove(dir + "00001.SHD");
  std::atomic<bool> started{false};
  std::thread starting([&] {
    secondId = StartDoc(second, u"second", u"C:\\second.prn");
    started = true;
  });
  // The second job either waits for the folder's lock or (were its number
  // free to take meanwhile) has started.
  for (int i = 0; i < 300000 && !started && SpoolFolderLockWaiters() == 0; ++i) Sleep(1);
  EXPECT_FALSE(started) << "a job took a number while the sweep was between its decision and its delete";
  hold.Release();
  sweeping.join();
  starting.join();
  ASSERT_NE(0u, firstId);
  ASSERT_NE(0u, secondId);
  EXPECT_NE(firstId, secondId);
  DWORD w = 0;
  EXPECT_TRUE(Write(second, "second job", &w));
  EXPECT_TRUE(Write(first, "first job", &w));
  EXPECT_TRUE(EndDocPrinter(second)) << GetLastError();
  EXPECT_TRUE(EndDocPrinter(first)) << GetLastError();
  auto text = [&](const char* name) {
    std::ifstream in(root_.drive_c() + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ("first job", text("first.prn"));
  EXPECT_EQ("second job", text("second.prn"));
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// A deleted job takes no more bytes, as the system's spooler refuses them:
// WritePrinter fails with ERROR_PRINT_CANCELLED and writes nothing, call
// after call, whether the delete came through another handle of this
// process or from another process (which appends it to the job's record:
// the job's own later lines go behind it, so the delete stays there). The
// failed calls are recorded with that error.
TEST_F(JobsTest, ADeletedJobTakesNoMoreBytes) {
  struct Case {
    const char* what;
    std::function<void(DWORD id)> remove;
  } cases[] = {
      {"deleted through another handle",
       [this](DWORD id) {
         HANDLE other = Open(kOffice, 0);
         ASSERT_TRUE(SetJobW(other, id, 0, nullptr, JOB_CONTROL_DELETE));
       }},
      {"deleted by another process",
       [](DWORD id) {
         SpoolJob job;
         ASSERT_TRUE(tarnplat::ReadSpoolJob(id, &job));
         std::u16string record = job.spoolFile;
         record.replace(record.size() - 4, 4, u".SHD");
         std::string path;
         ASSERT_TRUE(tarn_MapPath(record, path));
         std::ofstream(path, std::ios::binary | std::ios::app) << "control " << JOB_CONTROL_DELETE << "\n";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE h = Open(kOffice, 0);
    const DWORD id = StartDoc(h, u"Deleted");
    ASSERT_NE(0u, id);
    DWORD w = 0;
    ASSERT_TRUE(StartPagePrinter(h));
    ASSERT_TRUE(Write(h, "taken", &w));
    c.remove(id);
    for (const char* refused : {"refused", "again"}) {
      w = 1;
      SetLastError(0);
      EXPECT_FALSE(Write(h, refused, &w));
      EXPECT_EQ(static_cast<DWORD>(ERROR_PRINT_CANCELLED), GetLastError());
      EXPECT_EQ(0u, w);
    }
    EXPECT_EQ("taken", Bytes(id));
    SpoolJob job;
    ASSERT_TRUE(tarnplat::ReadSpoolJob(id, &job));
    EXPECT_EQ(std::vector<DWORD>{JOB_CONTROL_DELETE}, job.controls);
    EXPECT_EQ(3u, job.writeCalls);
    EXPECT_EQ(2u, job.failedWrites);
    EXPECT_EQ(static_cast<DWORD>(ERROR_PRINT_CANCELLED), job.writeError);
    EXPECT_EQ(1u, job.pagesStarted);
    EXPECT_TRUE(AbortPrinter(h));
  }
}

TEST_F(JobsTest, AbortDeletesTheSpoolFileAndClosingCompletesAnOpenJob) {
  HANDLE h = Open(kOffice, 0);
  DWORD id = StartDoc(h, u"Aborted");
  DWORD w = 0;
  EXPECT_TRUE(Write(h, "partial", &w));
  EXPECT_TRUE(AbortPrinter(h));
  SpoolJob job;
  ASSERT_TRUE(tarnplat::ReadSpoolJob(id, &job));
  EXPECT_EQ(SpoolJob::State::kAborted, job.state);
  EXPECT_TRUE(tarnplat::SpoolJobBytes(id).empty());

  HANDLE h2 = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kOffice), &h2, nullptr));
  DWORD id2 = StartDoc(h2, u"Closed");
  EXPECT_TRUE(Write(h2, "kept", &w));
  EXPECT_TRUE(ClosePrinter(h2));
  ASSERT_TRUE(tarnplat::ReadSpoolJob(id2, &job));
  EXPECT_EQ(SpoolJob::State::kComplete, job.state);
  EXPECT_EQ("kept", Bytes(id2));
}

TEST_F(JobsTest, CallsOutOfOrderOrMalformedAreRefused) {
  HANDLE h = Open(kOffice, 0);
  DWORD w = 5;
  struct Case {
    const char* label;
    std::function<BOOL()> call;
    DWORD error;
  };
  const Case before[] = {
      {"write before start", [&] { return Write(h, "x", &w); }, ERROR_SPL_NO_STARTDOC},
      {"start page before start", [&] { return StartPagePrinter(h); }, ERROR_SPL_NO_STARTDOC},
      {"end page before start", [&] { return EndPagePrinter(h); }, ERROR_SPL_NO_STARTDOC},
      {"end before start", [&] { return EndDocPrinter(h); }, ERROR_SPL_NO_STARTDOC},
      {"abort before start", [&] { return AbortPrinter(h); }, ERROR_SPL_NO_STARTDOC},
      {"level 2", [&] { return BOOL(StartDocPrinterW(h, 2, reinterpret_cast<LPBYTE>(&w)) != 0); }, ERROR_INVALID_LEVEL},
      {"no document", [&] { return BOOL(StartDocPrinterW(h, 1, nullptr) != 0); }, ERROR_INVALID_PARAMETER},
      {"EMF datatype", [&] { return BOOL(StartDoc(h, u"d", nullptr, u"NT EMF 1.008") != 0); }, ERROR_INVALID_DATATYPE},
      {"bad handle", [&] { return BOOL(StartDoc(reinterpret_cast<HANDLE>(8), u"d") != 0); }, ERROR_INVALID_HANDLE},
      {"write to bad handle", [&] { return Write(reinterpret_cast<HANDLE>(8), "x", &w); }, ERROR_INVALID_HANDLE},
  };
  for (const auto& c : before) {
    SCOPED_TRACE(c.label);
    SetLastError(0);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(c.error, GetLastError());
  }
  EXPECT_EQ(0u, w);  // a refused write reports nothing written
  EXPECT_TRUE(tarnplat::SpoolJobIds().empty());

  ASSERT_NE(0u, StartDoc(h, u"once"));
  SetLastError(0);
  EXPECT_EQ(0u, StartDoc(h, u"twice"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PRINTER_STATE), GetLastError());
  EXPECT_FALSE(WritePrinter(h, nullptr, 3, &w));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(WritePrinter(h, const_cast<char*>("x"), 1, nullptr));
  EXPECT_TRUE(EndDocPrinter(h));
  EXPECT_FALSE(EndDocPrinter(h));
  EXPECT_EQ(1u, tarnplat::SpoolJobIds().size());
}

// Two threads starting a job on one handle at once: one job starts, the
// other start is refused and leaves no job behind that nobody could end.
TEST_F(JobsTest, RacingStartsOnOneHandleLeaveOneJob) {
  HANDLE h = Open(kOffice, 0);
  ASSERT_NE(nullptr, h);
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    std::atomic<int> ready{0};
    DWORD ids[2] = {0, 0};
    DWORD errors[2] = {0, 0};
    auto start = [&](int i) {
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      ids[i] = StartDoc(h, u"race");
      errors[i] = ids[i] ? 0 : GetLastError();
    };
    std::thread a(start, 0), b(start, 1);
    a.join();
    b.join();
    ASSERT_EQ(1, (ids[0] != 0) + (ids[1] != 0));
    EXPECT_EQ(DWORD(ERROR_INVALID_PRINTER_STATE), errors[ids[0] ? 1 : 0]);
    EXPECT_TRUE(EndDocPrinter(h));
  }
  const auto jobs = tarnplat::SpoolJobIds();
  EXPECT_EQ(size_t(kRounds), jobs.size());
  for (DWORD id : jobs) {
    SpoolJob job;
    ASSERT_TRUE(tarnplat::ReadSpoolJob(id, &job));
    EXPECT_EQ(SpoolJob::State::kComplete, job.state) << id;
  }
}

struct FaultCase {
  const char* fault;
  std::vector<DWORD> written;  // per call of four 10-byte writes
  std::vector<bool> ok;
};

TEST_F(JobsTest, TheFaultMakesOneCallOfEachJobFailOrWriteShort) {
  const FaultCase cases[] = {
      {"2:fail", {10, 0, 10, 10}, {true, false, true, true}},
      {"3:short:4", {10, 10, 4, 10}, {true, true, true, true}},
      {"1:short:0", {0, 10, 10, 10}, {true, true, true, true}},
      {"", {10, 10, 10, 10}, {true, true, true, true}},
  };
  for (bool fromEnvironment : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.fault) + (fromEnvironment ? " (environment)" : " (call)"));
      if (fromEnvironment) {
        ASSERT_TRUE(tarn_SetWritePrinterFault(nullptr));
        setenv("TARN_WRITEPRINTER_FAULT", c.fault, 1);
      } else {
        ASSERT_TRUE(tarn_SetWritePrinterFault(c.fault));
      }
      HANDLE h = Open(kOffice, 0);
      DWORD id = StartDoc(h, u"faulty");
      std::string expected;
      for (size_t i = 0; i < 4; ++i) {
        std::string piece(10, static_cast<char>('a' + i));
        DWORD w = 77;
        SetLastError(0);
        EXPECT_EQ(c.ok[i], bool(Write(h, piece, &w)));
        EXPECT_EQ(c.written[i], w);
        if (!c.ok[i]) {
          EXPECT_EQ(static_cast<DWORD>(ERROR_PRINT_CANCELLED), GetLastError());
        }
        expected += piece.substr(0, w);
      }
      EXPECT_TRUE(EndDocPrinter(h));
      EXPECT_EQ(expected, Bytes(id));
      SpoolJob job;
      ASSERT_TRUE(tarnplat::ReadSpoolJob(id, &job));
      ASSERT_EQ(4u, job.writes.size());
      for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(10u, job.writes[i].asked);
        EXPECT_EQ(c.written[i], job.writes[i].written);
        EXPECT_EQ(c.ok[i], job.writes[i].ok);
      }
    }
  }
  // The call's choice wins over the environment's; "" clears both.
  setenv("TARN_WRITEPRINTER_FAULT", "1:fail", 1);
  ASSERT_TRUE(tarn_SetWritePrinterFault(""));
  HANDLE h = Open(kOffice, 0);
  StartDoc(h, u"clean");
  DWORD w = 0;
  EXPECT_TRUE(Write(h, "ok", &w));
}

// A long job's record keeps what its status needs: its pages and the count
// of its writes and of the failed ones, the first writes one by one; read
// while the job spools and after it ended alike.
TEST_F(JobsTest, ALongJobsRecordCountsItsWritesAndListsTheFirst) {
  constexpr DWORD kPages = 3;
  const auto calls = static_cast<DWORD>(tarnplat::kSpoolWriteCallsListed + 500);
  const DWORD failing = calls - 7;  // beyond the listed ones
  ASSERT_TRUE(tarn_SetWritePrinterFault((std::to_string(failing) + ":fail").c_str()));
  HANDLE h = Open(kOffice, 0);
  const DWORD id = StartDoc(h, u"long", u"C:\\long.prn");
  ASSERT_NE(0u, id);
  auto check = [&](const char* when, SpoolJob::State state) {
    SCOPED_TRACE(when);
    SpoolJob job;
    ASSERT_TRUE(tarnplat::ReadSpoolJob(id, &job));
    EXPECT_EQ(state, job.state);
    EXPECT_EQ(kPages, job.pagesStarted);
    EXPECT_EQ(kPages, job.pagesEnded);
    EXPECT_EQ(calls, job.writeCalls);
    EXPECT_EQ(1u, job.failedWrites);
    ASSERT_EQ(tarnplat::kSpoolWriteCallsListed, job.writes.size());
    EXPECT_EQ(1u, job.writes.front().asked);
    EXPECT_EQ(1u + (tarnplat::kSpoolWriteCallsListed - 1) % 5, job.writes.back().asked);
    EXPECT_TRUE(std::all_of(job.writes.begin(), job.writes.end(), [](const tarnplat::SpoolWriteCall& w) {
      return w.ok && w.written == w.asked;
    }));
    EXPECT_EQ(u"long", job.document);
    EXPECT_EQ(GetCurrentProcessId(), job.process);
  };
  DWORD call = 0;
  for (DWORD page = 0; page < kPages; ++page) {
    ASSERT_TRUE(StartPagePrinter(h));
    for (; call < calls * (page + 1) / kPages; ++call) {
      DWORD w = 0;
      EXPECT_EQ(call + 1 != failing, bool(Write(h, std::string(1 + call % 5, 'x'), &w)));
    }
    ASSERT_TRUE(EndPagePrinter(h));
  }
  check("spooling", SpoolJob::State::kSpooling);
  ASSERT_TRUE(EndDocPrinter(h));
  check("ended", SpoolJob::State::kComplete);
  // Later lines still reach the ended record.
  ASSERT_TRUE(SetJobW(h, id, 0, nullptr, JOB_CONTROL_PAUSE));
  SpoolJob job;
  ASSERT_TRUE(tarnplat::ReadSpoolJob(id, &job));
  EXPECT_EQ((std::vector<DWORD>{JOB_CONTROL_PAUSE}), job.controls);
  EXPECT_EQ(calls, job.writeCalls);
}

TEST_F(JobsTest, MalformedFaultsAreRefused) {
  for (const char* bad : {"0:fail", "x:fail", "2", "2:short", "2:short:", "2:short:x", "2:crash", "-1:fail"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(tarn_SetWritePrinterFault(bad));
  }
  // A malformed environment text means no fault.
  setenv("TARN_WRITEPRINTER_FAULT", "1:explode", 1);
  HANDLE h = Open(kOffice, 0);
  ASSERT_NE(0u, StartDoc(h, u"d"));
  DWORD w = 0;
  EXPECT_TRUE(Write(h, "ok", &w));
  EXPECT_EQ(2u, w);
}

TEST_F(JobsTest, DocumentNamesWithLineEndsSurviveTheRecord) {
  HANDLE h = Open(kOffice, 0);
  const char16_t* name = u"two\nlines \\ and\r\u00e9";
  DWORD id = StartDoc(h, name);
  ASSERT_NE(0u, id);
  EXPECT_TRUE(EndDocPrinter(h));
  SpoolJob job;
  ASSERT_TRUE(tarnplat::ReadSpoolJob(id, &job));
  EXPECT_EQ(std::u16string(name), job.document);
  EXPECT_EQ(SpoolJob::State::kComplete, job.state);
}

}  // namespace
