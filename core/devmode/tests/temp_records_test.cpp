// Temporary-file records: which records the cleaner keeps, drops or acts on,
// which files it deletes (only the driver's own), recording without
// duplicates under the first free number, and the two lists' paths.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "devmode_fixture.h"
#include "tarncore/messages.h"
#include "tarndevmode/temp_records.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/testing/test_window.h"
#include "tarnplat/window.h"

namespace dmtest {
namespace {

using namespace tarndevmode;
using tarn::testing::TestWindow;

constexpr const char16_t* kGeneralList = u"Software\\Venspar\\TQ820d\\TempFile";
constexpr const char16_t* kFaxList = u"SOFTWARE\\Venspar\\Printers\\TQ820d\\DirectFax\\TempFile";
constexpr long kDay = 24 * 60 * 60;

// Makes a handle from a plain number. The tests only store and compare it.
HINSTANCE Instance(std::uintptr_t n) { return reinterpret_cast<HINSTANCE>(n); }

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Last written `seconds` ago.
void SetAge(const std::u16string& path, long seconds) {
  // utimensat needs a path of the host system, so the Windows-style path is mapped first.
  std::string linux;
  ASSERT_TRUE(tarn_MapPath(path, linux));
  timespec times[2];
  // Access and modification time are set alike. A negative age gives a time in the future: -kDay
  // means tomorrow.
  times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - seconds;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, linux.c_str(), times, 0), 0);
}

// The record starts zeroed, so the path is followed by zeros. The copy takes the terminator too,
// two bytes for each character, and the path must fit the record because the length is not checked
// here.
UiTempFileRecord Record(const std::u16string& path, HWND window, HINSTANCE instance) {
  UiTempFileRecord r{};
  std::memcpy(r.path, path.c_str(), (path.size() + 1) * 2);
  r.window = reinterpret_cast<std::uintptr_t>(window);
  r.instance = reinterpret_cast<std::uintptr_t>(instance);
  return r;
}

// The helpers read and write the lists directly in the registry. That lets a test plant records
// the driver would not write itself, and check the result without relying on the code under test.
class TempRecords : public DevmodeTest {
 protected:
  // The file exists on return, in the driver's temporary folder and under a name the cleaner
  // accepts as the driver's own. Tests can therefore age or delete it at once.
  std::u16string MakeTempFile() {
    WCHAR made[MAX_PATH] = {};
    EXPECT_EQ(utl_MakeTempFileName(made, nullptr), 1);
    return made;
  }
  // The result ends with a backslash, as GetTempPathW returns it, so names are appended directly.
  std::u16string TempFolder() {
    WCHAR dir[MAX_PATH + 1] = {};
    EXPECT_GT(GetTempPathW(MAX_PATH + 1, dir), 0u);
    return dir;
  }
  // A file somewhere the driver's temporary files are not.
  std::u16string MakeFile(const std::u16string& path) {
    const HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(f, INVALID_HANDLE_VALUE);
    // Closed at once, so that an open handle is not what keeps the file from being deleted later.
    CloseHandle(f);
    return path;
  }

  // Creates the list if it is missing. Type and size are left to the caller, so that malformed
  // values can be planted as well.
  void PutValue(const char16_t* list, const char16_t* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, list, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void PutRecord(const char16_t* list, const char16_t* name, const UiTempFileRecord& r) {
    PutValue(list, name, REG_BINARY, &r, sizeof r);
  }

  // The value names of a list, sorted.
  std::vector<std::string> Names(const char16_t* list) {
    std::vector<std::string> names;
    HKEY key = nullptr;
    // A list that does not exist gives the same empty result as one without values.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, list, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
      WCHAR name[300];
      DWORD chars = 300;
      if (RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.push_back(Narrow(name));
    }
    RegCloseKey(key);
    // The order is by character code, so capitals come before small letters: "Other" sorts before
    // "dfaxinfo_5".
    std::sort(names.begin(), names.end());
    return names;
  }

  UiTempFileRecord Stored(const char16_t* list, const char16_t* name) {
    // Zeroed first, so a value that cannot be read fails the test and yields an empty record
    // instead of leftover memory.
    UiTempFileRecord r{};
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, list, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD size = sizeof r;
    EXPECT_EQ(RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&r), &size), ERROR_SUCCESS);
    RegCloseKey(key);
    return r;
  }
};

// An open window protects its file at any age, but only if the instance matches too, since a
// handle alone may by now belong to another window. Without that protection the age decides: 6
// days is kept and 7 days (604800 seconds) is deleted. A record whose file is gone is dropped even
// while its window is open.
TEST_F(TempRecords, WhatTheCleanerKeepsAndDeletes) {
  TestWindow live(nullptr, Instance(0x5000));
  TestWindow closed(nullptr, Instance(0x5000));
  closed.Destroy();
  // A handle made by another process: never in this process's table.
  const HWND foreign = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(((GetCurrentProcessId() + 1) & 0xFFFF) << 16 | 1));
  enum Outcome { kKept, kRecordGone, kBothGone };
  struct Case {
    const char* what;
    bool fileExists;
    long age;  // seconds since the file was written
    HWND window;
    std::uintptr_t instance;
    Outcome outcome;
  };
  const Case cases[] = {
      {"file gone, window open", false, 0, live.get(), 0x5000, kRecordGone},
      {"window open, same instance, months old", true, 120 * kDay, live.get(), 0x5000, kKept},
      {"window open, other instance, 8 days", true, 8 * kDay, live.get(), 0x6000, kBothGone},
      {"window gone, 6 days", true, 6 * kDay, closed.get(), 0x5000, kKept},
      {"window gone, 7 days", true, 7 * kDay, closed.get(), 0x5000, kBothGone},
      {"window of another process, 7 days", true, 7 * kDay, foreign, 0x5000, kBothGone},
      {"no window, 7 days", true, 7 * kDay, nullptr, 0, kBothGone},
      {"written in the future", true, -kDay, nullptr, 0, kKept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string file = MakeTempFile();
    if (c.fileExists) {
      SetAge(file, c.age);
    } else {
      // MakeTempFile has created the file, so the case without one must delete it again.
      ASSERT_TRUE(DeleteFileW(file.c_str()));
    }
    PutRecord(kGeneralList, u"DFaxInfo_1", Record(file, c.window, Instance(c.instance)));
    pd_CleanTempFiles(model_, nullptr, nullptr);
    EXPECT_EQ(Names(kGeneralList).size(), c.outcome == kKept ? 1u : 0u);
    if (c.fileExists) {
      EXPECT_EQ(Exists(file), c.outcome != kBothGone);
    }
    // A kept record would otherwise still be in the list when the next case counts its values.
    RegDeleteKeyW(HKEY_CURRENT_USER, kGeneralList);
  }
}

TEST_F(TempRecords, OnlyTheDriversTemporaryFilesAreEverDeleted) {
  // Each file fails a different condition: this one has a fitting name in the wrong folder, the
  // next the right folder with a foreign name. Only the third meets both.
  const std::u16string outside = MakeFile(driver_.PathWin(u"QVP1A.tmp"));  // a driver's name, another folder
  const std::u16string foreignName = MakeFile(TempFolder() + u"report.doc");
  const std::u16string ownFile = MakeTempFile();
  // All are well past 7 days, so age cannot be the reason a file survives.
  for (const std::u16string& f : {outside, foreignName, ownFile}) SetAge(f, 30 * kDay);
  PutRecord(kFaxList, u"DFaxInfo_1", Record(outside, nullptr, nullptr));
  PutRecord(kFaxList, u"DFaxInfo_2", Record(foreignName, nullptr, nullptr));
  PutRecord(kFaxList, u"DFaxInfo_3", Record(ownFile, nullptr, nullptr));
  // This path begins with the temporary folder but leaves it through "..", so comparing only the
  // start of the path would wrongly accept it.
  PutRecord(kFaxList, u"DFaxInfo_4", Record(TempFolder() + u"..\\" + outside.substr(outside.rfind(u'\\') + 1),
                                            nullptr, nullptr));
  pd_CleanTempFiles(model_, nullptr, nullptr);
  EXPECT_TRUE(Names(kFaxList).empty());  // every record goes
  EXPECT_TRUE(Exists(outside));
  EXPECT_TRUE(Exists(foreignName));
  EXPECT_FALSE(Exists(ownFile));
}

TEST_F(TempRecords, MalformedRecordsAreDroppedAndOtherValuesLeftAlone) {
  const std::u16string file = MakeTempFile();
  SetAge(file, 30 * kDay);
  // Apart from the unterminated one, the malformed values all carry this old, existing file. If
  // one of them were taken for a record, the file would be deleted and the last check would fail.
  const UiTempFileRecord whole = Record(file, nullptr, nullptr);
  std::vector<std::uint8_t> longer(600, 0);
  std::memcpy(longer.data(), &whole, sizeof whole);
  UiTempFileRecord unterminated = whole;
  // Fills the whole path field, leaving no terminating zero; reading it as a string would run past
  // its end.
  std::fill(std::begin(unterminated.path), std::end(unterminated.path), u'A');
  // One byte short; the next value is too long, although it starts with a whole record, and the
  // third has the right size but the wrong type. The size must match exactly.
  PutValue(kGeneralList, u"DFaxInfo_1", REG_BINARY, &whole, sizeof whole - 1);
  PutValue(kGeneralList, u"DFaxInfo_2", REG_BINARY, longer.data(), static_cast<DWORD>(longer.size()));
  PutValue(kGeneralList, u"DFaxInfo_3", REG_SZ, &whole, sizeof whole);
  PutRecord(kGeneralList, u"DFaxInfo_4", unterminated);
  // Not records: never touched.
  PutRecord(kGeneralList, u"Other", whole);
  PutRecord(kGeneralList, u"DFaxInfo", whole);
  PutRecord(kGeneralList, u"dfaxinfo_5", whole);
  pd_CleanTempFiles(model_, nullptr, nullptr);
  EXPECT_EQ(Names(kGeneralList), (std::vector<std::string>{"DFaxInfo", "Other", "dfaxinfo_5"}));
  EXPECT_TRUE(Exists(file));  // only a whole record's file is ever deleted
}

// Numbers 1 and 3 are taken, so the new record goes into the gap at 2 and not to 4. A record
// counts as a duplicate only if both file and window agree.
TEST_F(TempRecords, RecordingTakesTheFirstFreeNumberAndNoDuplicates) {
  TestWindow window(nullptr, Instance(0x7000));
  const std::u16string a = MakeTempFile(), b = MakeTempFile();
  PutRecord(kGeneralList, u"DFaxInfo_1", Record(a, window.get(), Instance(0x7000)));
  PutRecord(kGeneralList, u"DFaxInfo_3", Record(a, nullptr, nullptr));
  ASSERT_EQ(pd_RecordTempFile(kGeneralList, b.c_str(), window.get(), Instance(0x7000)), 1);
  EXPECT_EQ(Names(kGeneralList), (std::vector<std::string>{"DFaxInfo_1", "DFaxInfo_2", "DFaxInfo_3"}));
  const UiTempFileRecord two = Stored(kGeneralList, u"DFaxInfo_2");
  EXPECT_EQ(std::u16string(two.path), b);
  EXPECT_EQ(two.window, reinterpret_cast<std::uintptr_t>(window.get()));
  EXPECT_EQ(two.instance, 0x7000u);
  // The same file for the same window again (its name in other case): nothing new.
  std::u16string upper = b;
  for (char16_t& c : upper) c = tarn_AsciiToUpperW(c);
  // Returns 1 although nothing is written: a file that is already recorded counts as success.
  // Paths are compared without regard to case.
  ASSERT_EQ(pd_RecordTempFile(kGeneralList, upper.c_str(), window.get(), Instance(0x7000)), 1);
  ASSERT_EQ(pd_RecordTempFile(kGeneralList, b.c_str(), window.get(), Instance(0x7000)), 1);
  EXPECT_EQ(Names(kGeneralList).size(), 3u);
  // Another window is another record.
  ASSERT_EQ(pd_RecordTempFile(kGeneralList, b.c_str(), nullptr, nullptr), 1);
  EXPECT_EQ(Names(kGeneralList).size(), 4u);
  // A path that does not fit a record is refused.
  const std::u16string tooLong = TempFolder() + std::u16string(264, u'x');
  EXPECT_EQ(pd_RecordTempFile(kGeneralList, tooLong.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(Names(kGeneralList).size(), 4u);
}

TEST_F(TempRecords, TrackingRecordsTheTopLevelWindowAfterCleaning) {
  TestWindow top(nullptr, Instance(0x8000));
  // Its instance differs from the parent's, so the stored record shows whose handle and instance
  // were taken: 0x8000 belongs to the top-level window, 0x9000 would be the child's.
  TestWindow child(top.get(), Instance(0x9000));
  const std::u16string stale = MakeTempFile();
  SetAge(stale, 10 * kDay);
  // Planted in the fax list while the new file goes to the general one, which shows that tracking
  // cleans both.
  PutRecord(kFaxList, u"DFaxInfo_1", Record(stale, nullptr, nullptr));
  const std::u16string file = MakeTempFile();
  ASSERT_EQ(pd_TrackTempFile(model_, child.get(), file.c_str()), 1);
  EXPECT_FALSE(Exists(stale));  // both lists were cleaned first
  EXPECT_TRUE(Names(kFaxList).empty());
  ASSERT_EQ(Names(kGeneralList), (std::vector<std::string>{"DFaxInfo_1"}));
  const UiTempFileRecord r = Stored(kGeneralList, u"DFaxInfo_1");
  EXPECT_EQ(std::u16string(r.path), file);
  EXPECT_EQ(r.window, reinterpret_cast<std::uintptr_t>(top.get()));
  EXPECT_EQ(r.instance, 0x8000u);
  // While the sheet's window is open its file stays, whatever its age.
  SetAge(file, 30 * kDay);
  pd_CleanTempFiles(model_, nullptr, nullptr);
  EXPECT_TRUE(Exists(file));
  // Age and record are unchanged from the previous cleaning; only the window's closing makes the
  // file deletable now.
  top.Destroy();
  pd_CleanTempFiles(model_, nullptr, nullptr);
  EXPECT_FALSE(Exists(file));
  EXPECT_TRUE(Names(kGeneralList).empty());
  EXPECT_EQ(pd_TrackTempFile(nullptr, nullptr, file.c_str()), 0);
}

// Given roots replace the model's, and the cleaner adds the rest itself: DirectFax\TempFile to the
// fax root and TempFile to the general one. The roots therefore end with a backslash.
TEST_F(TempRecords, RootsInPlaceOfTheModelPaths) {
  const std::u16string faxFile = MakeTempFile(), generalFile = MakeTempFile();
  SetAge(faxFile, 10 * kDay);
  SetAge(generalFile, 10 * kDay);
  PutRecord(u"Software\\Roots\\Fax\\DirectFax\\TempFile", u"DFaxInfo_1", Record(faxFile, nullptr, nullptr));
  PutRecord(u"Software\\Roots\\General\\TempFile", u"DFaxInfo_1", Record(generalFile, nullptr, nullptr));
  // Without a context both roots are needed.
  pd_CleanTempFiles(nullptr, u"Software\\Roots\\Fax\\", nullptr);
  EXPECT_TRUE(Exists(faxFile));
  pd_CleanTempFiles(nullptr, u"Software\\Roots\\Fax\\", u"Software\\Roots\\General\\");
  EXPECT_FALSE(Exists(faxFile));
  EXPECT_FALSE(Exists(generalFile));
}

TEST_F(TempRecords, RecordNamesAndListPaths) {
  struct Case {
    const char16_t* name;
    bool record;
  };
  // Only the prefix "DFaxInfo_" counts, in exactly this case and at the start. What follows may be
  // no number or nothing at all.
  for (const Case& c : {Case{u"DFaxInfo_1", true}, Case{u"DFaxInfo_", true}, Case{u"DFaxInfo_x", true},
                        Case{u"DFaxInfo", false}, Case{u"dfaxinfo_1", false}, Case{u"", false},
                        Case{u"XDFaxInfo_1", false}}) {
    SCOPED_TRACE(Narrow(c.name));
    EXPECT_EQ(pd_IsTempFileRecordName(c.name), c.record);
  }
  EXPECT_FALSE(pd_IsTempFileRecordName(nullptr));
  WCHAR path[kTempListPathChars];
  ASSERT_EQ(pd_BuildTempListPath(model_, kFaxTempListSelector, kFaxTempListSuffix, path), 1);
  EXPECT_EQ(std::u16string(path), kFaxList);
  // Without a suffix the result is the bare root with its trailing backslash.
  ASSERT_EQ(pd_BuildTempListPath(model_, kGeneralTempListSelector, nullptr, path), 1);
  EXPECT_EQ(std::u16string(path), u"Software\\Venspar\\TQ820d\\");
  EXPECT_EQ(pd_BuildTempListPath(nullptr, kGeneralTempListSelector, nullptr, path), 0);
  // The 300 characters do not fit the path buffer, so the call fails instead of cutting the path
  // short, which would name another key.
  EXPECT_EQ(pd_BuildTempListPath(model_, kGeneralTempListSelector, std::u16string(300, u'x').c_str(), path), 0);
}

}  // namespace
}  // namespace dmtest
