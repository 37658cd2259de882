// Job registration with the document-monitor client stand-in, found through
// the registry; the stand-in records what it receives under the test root.
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "pjl_support.h"
#include "tarnpjl/ovm.h"
#include "tarnplat/byte_order.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/winreg.h"

using namespace pjltest;

namespace {

// Reads a little-endian 32-bit word at byte offset `at`, so the result does not depend on the
// host's byte order. Nothing checks the range: `at + 4` must not pass the end of `b`, and callers
// check the size or cut the record out first.
std::uint32_t Word(const std::string& b, std::size_t at) {
  return tarnplat::GetLe32(reinterpret_cast<const std::uint8_t*>(b.data() + at));
}
// Reads a fixed-width text field up to its first NUL. A field filled to the brim has no NUL and
// comes back whole, `size` characters long. `at + size` must lie within `b`.
std::string Text(const std::string& b, std::size_t at, std::size_t size) {
  return std::string(b.data() + at, strnlen(b.data() + at, size));
}

class OvmTest : public PjlTest {
 protected:
  void SetUp() override {
    PjlTest::SetUp();
    // Fixed ids, so that records can be compared whole.
    setenv("TARN_OVM_CLIENT_ID", "CL0001", 1);
    setenv("TARN_OVM_JOB_ID", "J000042", 1);
    const std::string models = std::string(TARN_BINARY_DIR) + "/testdata/models/VTQ820D.DDD";
    model_ = ddd_OpenContextForFile(WinPath(models).c_str());
    ASSERT_NE(model_, nullptr);
  }
  void TearDown() override {
    ddd_CloseContext(model_);
    // The environment belongs to the process, so anything left here would reach the next test.
    // TARN_OVM_FAIL is set by JobIdLimit alone.
    for (const char* v : {"TARN_OVM_CLIENT_ID", "TARN_OVM_JOB_ID", "TARN_OVM_FAIL"}) unsetenv(v);
    PjlTest::TearDown();
  }
  // Installs the client: the key, its default value naming an existing
  // file, and "OvmApi" naming the library (in the module directory, or
  // `folder`).
  void Install(const char16_t* library, const std::string& folder = TARN_MODULE_DIR) {
    // A failed assertion leaves only this function; the calling test runs on without an installed
    // client.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kOvmClientKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string home = WinPath(std::string(TARN_MODULE_DIR) + "/libtarnovm.so");
    const std::u16string api = WinPath(folder) + u"\\" + library;
    // An empty value name addresses the key's default value. REG_SZ sizes are in bytes and count
    // the NUL, hence `(size + 1) * 2`.
    RegSetValueExW(key, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(home.c_str()),
                   static_cast<DWORD>((home.size() + 1) * 2));
    RegSetValueExW(key, u"OvmApi", 0, REG_SZ, reinterpret_cast<const BYTE*>(api.c_str()),
                   static_cast<DWORD>((api.size() + 1) * 2));
    RegCloseKey(key);
  }
  // The event only borrows: its settings and printer data point into the vectors of `job`, which
  // must outlive it.
  OvmEventContext Event(Job& job) {
    OvmEventContext e;
    e.model = model_;
    e.settings = job.devmode.data();
    e.printerData = job.printerData.data();
    e.documentName = u"Report";
    e.portName = u"USB001";
    e.printerName = u"Office";
    return e;
  }
  // Registers and ends one job; the job id, or empty on failure.
  std::string Register(Job& job) {
    OvmEventContext e = Event(job);
    // 64 bytes hold the longest accepted id, 47 characters and its NUL (see JobIdLimit).
    char id[64] = {};
    HANDLE h = ovm_RegisterJob(&e, id);
    if (h == nullptr) return {};
    // Not fatal, so the id is still returned when the second step fails; the test is marked as
    // failed all the same.
    EXPECT_EQ(ovm_ExecPellicAndRelease(h), kOvmOk);
    return id;
  }
  std::string Calls() { return ReadFile(root_->path() + "/ovm_calls.txt"); }
  std::string Data() { return ReadFile(root_->path() + "/ovm_data.bin"); }
  DddContext* model_ = nullptr;
};

TEST_F(OvmTest, AbsentClient) {
  EXPECT_EQ(ovm_ProbePellic(), 0);
  Job job;
  EXPECT_EQ(Register(job), "");
  // The count tells how many loads are held at the moment: JobIdLimit sees 1 between creating and
  // releasing a job, and 0 afterwards.
  EXPECT_EQ(tarnpjl::testing::OvmLoadCount(), 0u);
  // a key whose default value names no existing file counts as absent
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kOvmClientKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string missing = u"C:\\nowhere\\pellic.exe";
  RegSetValueExW(key, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(missing.c_str()),
                 static_cast<DWORD>((missing.size() + 1) * 2));
  RegCloseKey(key);
  EXPECT_EQ(ovm_ProbePellic(), 0);
}

TEST_F(OvmTest, RegistersAnOrdinaryJob) {
  Install(u"tarnovm.dll");
  EXPECT_NE(ovm_ProbePellic(), 0);
  EXPECT_EQ(tarnpjl::testing::OvmLoadCount(), 0u);
  // Drops whatever the probe logged, so that the comparison of the calls below covers the
  // registration alone. Removing a file that does not exist is no error.
  std::filesystem::remove(root_->path() + "/ovm_calls.txt");

  Job job;
  job.Set(266, 3, 2);   // output tray: "Finisher tray"
  job.devmode[680] = 1;  // staple (setting 320) on, written in place: its setter derives a position
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  // FILETIME counts 100 ns ticks from 1601. Subtracting the ticks up to 1970 and dividing by ten
  // million gives Unix seconds. This is the system clock, not the fixture's fixed one, because the
  // record's time word is checked against it.
  const auto before = static_cast<std::uint32_t>(
      (((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) - 116444736000000000ULL) / 10000000ULL);
  EXPECT_EQ(Register(job), "CL0001.J000042");
  EXPECT_EQ(tarnpjl::testing::OvmLoadCount(), 0u);
  EXPECT_EQ(Calls(), "InitializePellic 0\nCreateClientId\nCreateJobId\nSetOvmDataEx\nExecPellic\nUnInitializePellic ok\n");

  const std::string data = Data();
  // Two blocks stand one after the other: 608 bytes about the client, then the 812-byte job
  // record. Each starts with its own size, and `rec` below has offsets counted from the second
  // block.
  ASSERT_EQ(data.size(), 608u + 812u);
  EXPECT_EQ(Word(data, 0), 608u);
  EXPECT_EQ(Word(data, 4), 1u);
  EXPECT_EQ(Word(data, 8), 3u);
  EXPECT_EQ(Word(data, 12), 11u);
  EXPECT_EQ(Text(data, 16, 260), "USB001");
  EXPECT_EQ(Text(data, 276, 256), "Office");
  EXPECT_EQ(Text(data, 532, 64), "alice");
  const std::string rec = data.substr(608);
  EXPECT_EQ(Word(rec, 0), 812u);
  EXPECT_EQ(Word(rec, 4), 0u);  // ordinary job
  EXPECT_GE(Word(rec, 8), before);
  // The stamp is taken during the registration, so it may be later than `before`; a minute leaves
  // room for a slow machine.
  EXPECT_LE(Word(rec, 8), before + 60);
  EXPECT_EQ(Text(rec, 12, 260), "USB001");
  EXPECT_EQ(Text(rec, 272, 64), "CL0001.J000042");
  EXPECT_EQ(Text(rec, 336, 260), "Report");
  // The staple setting shows up here as 1; the fax test sets the same byte and expects 0.
  EXPECT_EQ(Word(rec, 660), 1u);
  EXPECT_EQ(Word(rec, 664), 0u);
  EXPECT_EQ(Text(rec, 732, 80), "Finisher tray");
  // The bytes between the delay word (664 to 667) and the tray name (from 732) must be zero, so
  // stray memory in the record would be noticed.
  for (std::size_t i = 668; i < 732; ++i) ASSERT_EQ(rec[i], 0) << i;
}

// Without fixed ids the client is this machine (its host name as the network
// names it) and every job gets an id of its own.
TEST_F(OvmTest, IdsAreThisMachinesAndNewForEveryJob) {
  Install(u"tarnovm.dll");
  unsetenv("TARN_OVM_CLIENT_ID");
  unsetenv("TARN_OVM_JOB_ID");
  char host[256] = "";
  // The buffer starts zeroed and its last byte is withheld from the call, so a name cut to fit
  // still ends in a NUL.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  std::string client;
  // The expected client part stops at the first dot or after 15 characters, in capitals, with a
  // dash for anything but letters and digits: "lab_pc7.lan" gives "LAB-PC7".
  for (const char* p = host; *p != 0 && *p != '.' && client.size() < 15; ++p)
    client += std::isalnum(static_cast<unsigned char>(*p)) ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p)))
                                                           : '-';
  Job job;
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(Register(job));
  for (const std::string& id : ids) {
    ASSERT_EQ(id.substr(0, id.find('.')), client) << id;
    EXPECT_EQ(id.size(), client.size() + 1 + 16) << id;  // "J", 8 hex digits of time, 7 random ones
  }
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
  EXPECT_NE(ids[0], ids[2]);
}

TEST_F(OvmTest, DelayedPrintUsesTheHeadersDayRule) {
  Install(u"tarnovm.dll");
  struct Case {
    int hour, minute, second;
    std::uint32_t delay;
  } cases[] = {
      {9, 0, 0, 82800},  // 08:00 asked at 09:00: tomorrow
      {7, 0, 0, 3600},
      {8, 0, 0, 0},      // the current minute: now, as the header dates it today
      {8, 0, 40, 0},
  };
  for (const Case& c : cases) {
    // Names the failing case by its time as hhmmss digits: 08:00:40 shows as 80040.
    SCOPED_TRACE(c.hour * 10000 + c.minute * 100 + c.second);
    SetClock(2026, 12, 14, c.hour, c.minute, c.second);
    Job job;
    job.Set(334, 3, 4);
    // Settings 451 and 452 hold the hour and minute asked for, 08:00. At 09:00 that is 23 hours
    // away, 23 * 3600 = 82800 seconds; at 07:00 it is one hour, 3600. At 08:00:40 the minute still
    // matches, so the delay is 0 and not nearly a day.
    job.Set(451, 8, 8);
    job.Set(452, 8, 0);
    ASSERT_FALSE(Register(job).empty());
    // Read again for each case: the data file has to hold the latest job's blocks at the same
    // offsets, not a growing list.
    const std::string rec = Data().substr(608);
    EXPECT_EQ(Word(rec, 4), 5u);
    EXPECT_EQ(Word(rec, 664), c.delay);
  }
}

TEST_F(OvmTest, FaxJobReadsAndRemovesItsSideFile) {
  Install(u"tarnovm.dll");
  WCHAR tempDir[MAX_PATH + 1] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH + 1, tempDir), 0u);
  const std::u16string job1 = std::u16string(tempDir) + u"QVP2B.tmp";
  std::string side;
  ASSERT_TRUE(tarn_MapPath(job1 + u".qx", side));
  // GetTempPathW only names the folder; under a fresh root it may not exist yet.
  std::filesystem::create_directories(std::filesystem::path(side).parent_path());
  // The side file is two 32-byte fields padded with zeros: the sender at 0 and the department at
  // 32.
  std::string bytes(64, '\0');
  std::memcpy(bytes.data(), "Sender \"A\"", 10);
  std::memcpy(bytes.data() + 32, "Dept 7", 6);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the registration reads it.
  std::ofstream(side, std::ios::binary) << bytes;

  Job job;
  job.Set(334, 3, 5);
  job.Set(1800, 3, 1);
  job.devmode[680] = 1;  // staple on (setting 320): no finishing flag for fax jobs
  job.SetText(1799, job1);
  ASSERT_EQ(Register(job), "CL0001.J000042");
  EXPECT_FALSE(std::filesystem::exists(side));
  const std::string rec = Data().substr(608);
  EXPECT_EQ(Word(rec, 4), 6u);
  // Double quotes in the sender arrive as single quotes.
  EXPECT_EQ(Text(rec, 596, 32), "Sender 'A'");
  EXPECT_EQ(Text(rec, 628, 32), "Dept 7");
  EXPECT_EQ(Word(rec, 660), 0u);
  EXPECT_EQ(Text(rec, 732, 80), "");

  // the file is gone now: the next registration of that fax fails
  EXPECT_EQ(Register(job), "");
  // and a side file outside the temporary folder is never opened
  std::filesystem::create_directories(root_->drive_c());
  std::ofstream(root_->drive_c() + "/other.tmp.qx", std::ios::binary) << bytes;
  job.SetText(1799, u"C:\\other.tmp");
  EXPECT_EQ(Register(job), "");
  EXPECT_TRUE(std::filesystem::exists(root_->drive_c() + "/other.tmp.qx"));
  EXPECT_EQ(tarnpjl::testing::OvmLoadCount(), 0u);
}

TEST_F(OvmTest, JobIdLimit) {
  Install(u"tarnovm.dll");
  setenv("TARN_OVM_CLIENT_ID", std::string(30, 'C').c_str(), 1);
  OvmJobRequest r;
  HANDLE h = nullptr;
  char id[64];
  setenv("TARN_OVM_JOB_ID", std::string(17, 'J').c_str(), 1);
  EXPECT_EQ(ovm_CreateJobAndSetData(&h, id, &r), kOvmTooLong);  // 30 + 1 + 17 = 48
  // A refused id leaves the handle untouched and no library loaded.
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(tarnpjl::testing::OvmLoadCount(), 0u);
  setenv("TARN_OVM_JOB_ID", std::string(16, 'J').c_str(), 1);
  ASSERT_EQ(ovm_CreateJobAndSetData(&h, id, &r), kOvmOk);
  EXPECT_EQ(std::strlen(id), 47u);
  // A created job keeps the library loaded until ovm_ExecPellicAndRelease gives it back.
  EXPECT_EQ(tarnpjl::testing::OvmLoadCount(), 1u);
  EXPECT_EQ(ovm_ExecPellicAndRelease(h), kOvmOk);
  EXPECT_EQ(ovm_ExecPellicAndRelease(nullptr), kOvmMissingArgument);
  r.mode = 2;
  EXPECT_EQ(ovm_CreateJobAndSetData(&h, id, &r), kOvmBadMode);
  EXPECT_EQ(ovm_CreateJobAndSetData(nullptr, id, &r), kOvmMissingArgument);
  setenv("TARN_OVM_FAIL", "SetData", 1);
  // Back to an accepted mode, so that the call gets past the mode check and reaches the failing
  // client step. That failure must also undo the load made for it.
  r.mode = 0;
  EXPECT_EQ(ovm_CreateJobAndSetData(&h, id, &r), kOvmClientFailed);
  EXPECT_EQ(tarnpjl::testing::OvmLoadCount(), 0u);
}

TEST_F(OvmTest, OlderClientGetsTheOlderBlock) {
  Install(u"tarnovmold.dll", TARN_TEST_MODULE_DIR);
  Job job;
  ASSERT_EQ(Register(job), "CL0001.J000042");
  const std::string old = ReadFile(root_->path() + "/ovm_old.bin");
  // The older client block has no leading size word, so port and printer names sit 4 bytes
  // earlier, at 12 and 272. The job record keeps its offsets but ends at 660, before the finishing
  // flag, the delay and the tray name.
  ASSERT_EQ(old.size(), 536u + 660u);
  EXPECT_EQ(Word(old, 0), 1u);
  EXPECT_EQ(Word(old, 4), 2u);
  EXPECT_EQ(Word(old, 8), 11u);
  EXPECT_EQ(Text(old, 12, 260), "USB001");
  EXPECT_EQ(Text(old, 272, 256), "Office");
  EXPECT_EQ(Word(old, 536), 660u);
  EXPECT_EQ(Word(old, 540), 0u);
  EXPECT_EQ(Text(old, 536 + 12, 260), "USB001");
  EXPECT_EQ(Text(old, 536 + 272, 64), "CL0001.J000042");
  EXPECT_EQ(Text(old, 536 + 336, 260), "Report");
}

TEST_F(OvmTest, MissingRequiredEntryLeavesNothingLoaded) {
  Install(u"tarnovmbad.dll", TARN_TEST_MODULE_DIR);
  int status = 0;
  // The library is found but lacks an entry the binding needs. The caller gets null with the
  // reason in `status`, and the load is undone, as the count below shows.
  EXPECT_EQ(ovm_BindClientDll(0, &status), nullptr);
  EXPECT_EQ(status, kOvmMissingEntry);
  EXPECT_EQ(ovm_ProbePellic(), 0);
  EXPECT_EQ(tarnpjl::testing::OvmLoadCount(), 0u);
}

TEST_F(OvmTest, ConcurrentRegistrationsShareOneBinding) {
  Install(u"tarnovm.dll");
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        // Request, handle and id belong to one iteration; the threads share only the counter and
        // the library's binding. The fixed ids of SetUp make all the jobs carry the same id.
        OvmJobRequest r;
        HANDLE h = nullptr;
        char id[64];
        // The release runs only for a job that was created, and a job counts only when both steps
        // succeed: 4 threads of 10 make 40.
        if (ovm_CreateJobAndSetData(&h, id, &r) == kOvmOk && ovm_ExecPellicAndRelease(h) == kOvmOk) ++ok;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 40);
  EXPECT_EQ(tarnpjl::testing::OvmLoadCount(), 0u);
}

}  // namespace
