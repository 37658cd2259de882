// Registry records of the driver's temporary files and the sweep of the ones
// that ended jobs left behind; writes that keep failing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "retry_answers.h"
#include "tarndraw/temp_file.h"
#include "tarnmodel/ddd_file.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/testing/held_file.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"

namespace {

std::string Utf8(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// The registry root the sample model names (section 30, string 0).
std::u16string SampleModelRoot() {
  DddFile primary{}, shared{};
  const std::u16string path = tarn_UnmapPath(TARN_MODEL_DIR "/VTQ820D.DDD");
  if (ddd_OpenModelFiles(path.c_str(), &primary, &shared) != kDddOk) return {};
  WCHAR* text = ddd_GetSectionString(&primary, 30, 0);
  std::u16string root = text ? text : u"";
  ddd_FreeBuffer(text);
  ddd_CloseFilePair(&primary, &shared);
  return root;
}

bool KeyExists(const std::u16string& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

bool FileExists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void MakeFile(const std::u16string& path) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h) << Utf8(path);
  CloseHandle(h);
}

class TempFileRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDirectoryW(u"C:\\temp", nullptr);
    CreateDirectoryW(u"C:\\data", nullptr);
  }
  void TearDown() override { spl_TempFileSetRegistryRoot(tarndraw::kTempFileDefaultRoot); }
  tarn::testing::TempRoot root_;
};

TEST_F(TempFileRecords, KeyJoinsRootAndPathWithOneBackslashAndSlashes) {
  const std::u16string model = SampleModelRoot();
  ASSERT_EQ("SOFTWARE\\Venspar\\Printers\\TQ820d\\", Utf8(model));  // the model's paths end with one
  const std::u16string bare = model.substr(0, model.size() - 1);
  const std::u16string longRoot(200, u'R');
  struct Case {
    std::u16string root;
    const char16_t* path;
    std::u16string key;
  } cases[] = {
      {tarndraw::kTempFileDefaultRoot, u"C:\\TEMP\\QVP1A2.tmp",
       u"Software\\Tamber Quillon\\QV QZN Printer Driver\\TempFile\\C:/TEMP/QVP1A2.tmp"},
      {model, u"C:\\TEMP\\QVP1A2.tmp", u"SOFTWARE\\Venspar\\Printers\\TQ820d\\TempFile\\C:/TEMP/QVP1A2.tmp"},
      {bare, u"Z:\\tmp\\x\\QVP1.tmp", u"SOFTWARE\\Venspar\\Printers\\TQ820d\\TempFile\\Z:/tmp/x/QVP1.tmp"},
      {longRoot, u"C:\\QVP1.tmp", std::u16string(127, u'R') + u"\\TempFile\\C:/QVP1.tmp"},  // 127 kept
  };
  for (const Case& c : cases) {
    ASSERT_EQ(0, spl_TempFileSetRegistryRoot(c.root.c_str()));
    EXPECT_EQ(Utf8(c.key), Utf8(spl_TempFileRecordKey(c.path))) << Utf8(c.root);
  }
  EXPECT_EQ(-1, spl_TempFileSetRegistryRoot(nullptr));
}

TEST_F(TempFileRecords, RecordHoldsTheCreationTimeAndGoesTwiceWithoutError) {
  ASSERT_EQ(0, spl_TempFileSetRegistryRoot(SampleModelRoot().c_str()));
  const char16_t* path = u"C:\\TEMP\\QVP1A2.tmp";
  ASSERT_EQ(0, spl_TempFileAddRecord(path));
  const std::u16string key = u"SOFTWARE\\Venspar\\Printers\\TQ820d\\TempFile\\C:/TEMP/QVP1A2.tmp";
  ASSERT_TRUE(KeyExists(key));
  WCHAR stamp[64] = {};
  DWORD type = 0, bytes = sizeof(stamp);
  HKEY h = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h));
  const LSTATUS rc = RegQueryValueExW(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(stamp), &bytes);
  RegCloseKey(h);
  ASSERT_EQ(ERROR_SUCCESS, rc);
  EXPECT_EQ(DWORD(REG_SZ), type);
  // "[yyyy,mm/dd,hh:mm:ss]"
  const std::u16string s(stamp);
  ASSERT_EQ(21u, s.size()) << Utf8(s);
  const std::u16string shape = u"[0000,00/00,00:00:00]";
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (shape[i] == u'0') {
      EXPECT_TRUE(s[i] >= u'0' && s[i] <= u'9') << Utf8(s);
    }
    else EXPECT_EQ(shape[i], s[i]) << Utf8(s);
  }
  EXPECT_EQ(0, spl_TempFileRemoveRecord(path));
  EXPECT_FALSE(KeyExists(key));
  EXPECT_EQ(0, spl_TempFileRemoveRecord(path));  // already gone (another sweep took it)
}

TEST_F(TempFileRecords, CreateAddsTheRecordAndDeleteRemovesIt) {
  TempFile file{};
  ASSERT_EQ(0, spl_TempFileInit(&file, 0, nullptr));
  ASSERT_EQ(0, spl_TempFileCreate(&file));
  const std::u16string key = spl_TempFileRecordKey(file.path);
  EXPECT_TRUE(KeyExists(key));
  EXPECT_EQ(0, spl_TempFileDelete(&file));
  EXPECT_FALSE(KeyExists(key));
}

// A temporary file whose writes keep failing (a full disk): a person's every
// OK writes again, past the bound of unattended retries, until they press
// Cancel; where nobody can answer, a script's OKs stop at the bound and an
// unscripted box ends it at once. The write leaves its own error, not one of
// the box's texts; the file then refuses everything.
TEST_F(TempFileRecords, AWriteThatKeepsFailingEndsWithTheWritesError) {
  tarn::testing::MessageBoxRecorder boxes;
  // The test program has no strings: loading the box's texts fails too.
  const HMODULE noStrings = GetModuleHandleW(nullptr);
  for (const tarndraw::testing::RetryAnswers& c : tarndraw::testing::kRetryAnswers) {
    SCOPED_TRACE(c.label);
    tarndraw::testing::AnswerRetries(c);
    TempFile file{};
    ASSERT_EQ(0, spl_TempFileInit(&file, 0, noStrings));
    ASSERT_EQ(0, spl_TempFileCreate(&file));
    // The file's handle can no longer write, as on a full disk.
    ASSERT_TRUE(CloseHandle(file.handle));
    file.handle = CreateFileW(file.path, GENERIC_READ, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file.handle);
    DWORD wrote = 0;
    ASSERT_FALSE(WriteFile(file.handle, "x", 1, &wrote, nullptr));
    const DWORD writeError = GetLastError();
    ASSERT_NE(DWORD{0}, writeError);
    EXPECT_EQ(-1, spl_TempFileWrite(&file, "page data", 9));
    EXPECT_EQ(writeError, GetLastError());
    EXPECT_EQ(c.boxes, tarnplat::MessageBoxLog().size());
    EXPECT_EQ(-1, spl_TempFileIsOpen(&file));
    EXPECT_EQ(0, spl_TempFileDelete(&file));
  }
}

TEST_F(TempFileRecords, SweepDeletesLeftOversAndKeepsWhatIsNotTheDrivers) {
  // A job that died: its file and record stay.
  TempFile left{};
  spl_TempFileInit(&left, 0, nullptr);
  ASSERT_EQ(0, spl_TempFileCreate(&left));
  const std::u16string leftPath = left.path;
  CloseHandle(left.handle);
  struct Case {
    const char16_t* path;
    bool makeFile;
    bool fileStays;
  } cases[] = {
      {leftPath.c_str(), false, false},           // left over: deleted
      {u"C:\\temp\\QVPFFF0.tmp", false, false},   // vanished already
      {u"C:\\data\\QVP12.tmp", true, true},       // the driver's name, another folder
      {u"C:\\temp\\report.txt", true, true},      // the temporary folder, another name
      {u"C:\\temp\\sub\\QVP13.tmp", true, true},  // below the temporary folder
  };
  CreateDirectoryW(u"C:\\temp\\sub", nullptr);
  for (const Case& c : cases) {
    if (c.makeFile) MakeFile(c.path);
    ASSERT_EQ(0, spl_TempFileAddRecord(c.path));
  }
  EXPECT_EQ(0, spl_TempFileSweep());
  for (const Case& c : cases) {
    EXPECT_FALSE(KeyExists(spl_TempFileRecordKey(c.path))) << Utf8(c.path);
    EXPECT_EQ(c.fileStays, FileExists(c.path)) << Utf8(c.path);
  }
}

// The files of a job running in another process: the sweep leaves them.
TEST_F(TempFileRecords, SweepLeavesFilesASecondProcessHolds) {
  struct Case {
    const char* what;
    DWORD access, share;
    bool recordStays;  // until a later sweep
  } cases[] = {
      // Held as the driver holds its files (no sharing): the probe cannot
      // open it; the record goes, the file stays for its job to delete.
      {"not shared", GENERIC_READ | GENERIC_WRITE, 0, false},
      // Readable but not deletable: still in use, record and file stay.
      {"shared for reading", GENERIC_READ, FILE_SHARE_READ, true},
  };
  for (const Case& c : cases) {
    TempFile file{};
    spl_TempFileInit(&file, 0, nullptr);
    ASSERT_EQ(0, spl_TempFileCreate(&file));
    const std::u16string path = file.path;
    CloseHandle(file.handle);  // as if this job had died
    const std::u16string key = spl_TempFileRecordKey(path.c_str());
    {
      tarn::testing::HeldFile held(path.c_str(), c.access, c.share);
      ASSERT_TRUE(held.opened()) << c.what;
      EXPECT_EQ(0, spl_TempFileSweep()) << c.what;
      EXPECT_TRUE(FileExists(path)) << c.what;
      EXPECT_EQ(c.recordStays, KeyExists(key)) << c.what;
    }
    // The other job has ended: a kept record now takes its file with it.
    EXPECT_EQ(0, spl_TempFileSweep()) << c.what;
    EXPECT_FALSE(KeyExists(key)) << c.what;
    EXPECT_EQ(!c.recordStays, FileExists(path)) << c.what;
    DeleteFileW(path.c_str());
  }
}

// A running job's file survives every sweep up to its own delete, also the
// moment its job deletes it; a job whose file is already gone counts its
// delete as done.
TEST_F(TempFileRecords, ALiveJobsFileOutlastsEverySweepAndGoneCountsAsDeleted) {
  TempFile live{};
  spl_TempFileInit(&live, 0, nullptr);
  ASSERT_EQ(0, spl_TempFileCreate(&live));
  const std::u16string path = live.path;
  ASSERT_EQ(5, spl_TempFileWrite(&live, "pages", 5));
  EXPECT_EQ(0, spl_TempFileSweep());
  EXPECT_TRUE(FileExists(path));
  // Another job's exclusive open, as a sweep deletes, is refused.
  const HANDLE other = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  EXPECT_EQ(INVALID_HANDLE_VALUE, other);
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  ASSERT_EQ(0, spl_TempFileSeek(&live, 0));
  char back[5] = {};
  ASSERT_EQ(5, spl_TempFileRead(&live, back, 5));
  EXPECT_EQ(std::string(back, 5), "pages");
  EXPECT_EQ(0, spl_TempFileDelete(&live));
  EXPECT_FALSE(FileExists(path));
  EXPECT_FALSE(KeyExists(spl_TempFileRecordKey(path.c_str())));

  // Gone before its job deleted it: the delete is done all the same.
  TempFile gone{};
  spl_TempFileInit(&gone, 0, nullptr);
  ASSERT_EQ(0, spl_TempFileCreate(&gone));
  const std::u16string gonePath = gone.path;
  ASSERT_TRUE(DeleteFileW(gonePath.c_str()));  // shared for deletion
  EXPECT_EQ(0, spl_TempFileDelete(&gone));
  EXPECT_FALSE(KeyExists(spl_TempFileRecordKey(gonePath.c_str())));
}

TEST_F(TempFileRecords, SweepWithoutRecordsFailsAndStreamOpenSweeps) {
  EXPECT_EQ(-1, spl_TempFileSweep());  // no records key yet
  ASSERT_EQ(0, spl_TempFileAddRecord(u"C:\\temp\\QVP7.tmp"));
  TempFile file{};
  EXPECT_EQ(0, spl_TempFileInit(&file, 1, nullptr));
  EXPECT_FALSE(KeyExists(spl_TempFileRecordKey(u"C:\\temp\\QVP7.tmp")));
  EXPECT_EQ(0, spl_TempFileSweep());  // the key is there, empty
}

}  // namespace
