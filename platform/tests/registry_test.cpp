// The registry: types, persistence, names, enumeration, deletion, access
// rights, and two processes sharing the database.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tarnplat/registry_move.h"
#include "tarnplat/testing/as_user.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"

namespace {

// Runs the registry calls on real HKEY handles against registry.db, a SQLite file in a temporary
// root that belongs to the fixture. Tests write with RegSetValueExW, read back through the
// fixture's Query or the enumeration calls, and compare raw bytes built by Bytes. Several call
// tarn_ResetPlatform halfway: it closes the database, so the next registry call opens the file
// again and has to find there what was written before. Some change the file between the two with
// sqlite3 or chmod, and others fork a child that writes to the same keys. The last fixture points
// TARN_ROOT at folders that do not exist yet and checks the permission bits of what gets made.
std::vector<BYTE> Bytes(const void* p, size_t n) {
  auto* b = static_cast<const BYTE*>(p);
  return std::vector<BYTE>(b, b + n);
}

// GoogleTest builds a new fixture object for each test, so root_ is made before the test body and
// destroyed after it. Handles should be closed by the test itself, since the fixture keeps no list
// of them.
class RegistryTest : public ::testing::Test {
 protected:
  tarn::testing::TempRoot root_;
  // Opens the key or makes it, with the missing keys on the way to it, and leaves the handle to
  // the caller to close. A failure is recorded with EXPECT, as ASSERT cannot be used in a function
  // that returns a value; the test then goes on with whatever k holds, null if the call left it
  // alone.
  HKEY Create(HKEY parent, const char16_t* path, REGSAM sam = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
    HKEY k = nullptr;
    LSTATUS s = RegCreateKeyExW(parent, path, 0, nullptr, 0, sam, nullptr, &k, disposition);
    EXPECT_EQ(s, ERROR_SUCCESS) << tarn_ToUtf8(path);
    return k;
  }
  // Asks for the size first, then reads into a buffer of that size. If the first call fails, the
  // answer is the single byte 0xEE, which keeps an absent value apart from a present but empty
  // one, which gives an empty vector. No test may therefore store that one byte as real data.
  std::vector<BYTE> Query(HKEY k, const char16_t* name, DWORD* type = nullptr) {
    DWORD size = 0;
    if (RegQueryValueExW(k, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return {0xEE};
    // For a value of no bytes data.data() may be null, which turns the second call into another
    // size query; it succeeds all the same.
    std::vector<BYTE> data(size);
    EXPECT_EQ(RegQueryValueExW(k, name, nullptr, type, data.data(), &size), ERROR_SUCCESS);
    data.resize(size);
    return data;
  }
};

// One row of the round trip below. A null name stands for the key's default value, and data holds
// the exact bytes to store, string terminators included.
struct TypedValue {
  const char16_t* name;
  DWORD type;
  std::vector<BYTE> data;
};

TEST_F(RegistryTest, ValuesOfEachTypeSurviveAReopen) {
  DWORD dword = 0xDEADBEEF;
  ULONGLONG qword = 0x0123456789ABCDEFULL;
  const char16_t sz[] = u"Hello \u00e9";
  // The written \0 after "two" ends that string and the literal's own NUL ends the list: 4 + 4 + 1
  // = 9 units, so sizeof gives 18 bytes.
  const char16_t multi[] = u"one\0two\0";
  // The sizes given as numbers count the NUL too: %TEMP%\x is 8 units and a NUL, 18 bytes, and
  // "default" is 7 and a NUL, 16 bytes. The binary row has zeros inside and at its end, so a store
  // that treated data as a C string would cut it short.
  const TypedValue values[] = {
      {u"Sz", REG_SZ, Bytes(sz, sizeof sz)},
      {u"Expand", REG_EXPAND_SZ, Bytes(u"%TEMP%\\x", 18)},
      {u"Multi", REG_MULTI_SZ, Bytes(multi, sizeof multi)},
      {u"Dword", REG_DWORD, Bytes(&dword, 4)},
      {u"Binary", REG_BINARY, {0, 1, 2, 0xFF, 0}},
      {u"EmptyBinary", REG_BINARY, {}},
      {u"Qword", REG_QWORD, Bytes(&qword, 8)},
      {u"None", REG_NONE, {9}},
      {nullptr, REG_SZ, Bytes(u"default", 16)},
  };
  DWORD disposition = 0;
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Tarn\\Types", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  for (const auto& v : values)
    ASSERT_EQ(RegSetValueExW(k, v.name, 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size())), ERROR_SUCCESS);
  RegCloseKey(k);
  tarn_ResetPlatform();  // closes the database; the same root stays
  // The file has to be at this path in the root, or the reopening below would prove nothing about
  // what was kept on disk.
  struct stat st;
  EXPECT_EQ(stat((root_.path() + "/registry.db").c_str(), &st), 0);

  k = Create(HKEY_LOCAL_MACHINE, u"Software\\Tarn\\Types", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  for (const auto& v : values) {
    // Starts at a number that no row uses, so a query that left the type unset would fail the
    // comparison.
    DWORD type = 0xFFFF;
    EXPECT_EQ(Query(k, v.name, &type), v.data) << (v.name ? tarn_ToUtf8(v.name) : "(default)");
    EXPECT_EQ(type, v.type);
  }
  RegCloseKey(k);
  // Another root is another tree.
  HKEY other;
  // The same path below HKEY_CURRENT_USER must not lead to the key made below HKEY_LOCAL_MACHINE.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tarn\\Types", 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND);
}

// A database that lost its root keys (or never had them) gets them back
// when it is opened, as a new one does; one that has them is used as it is.
TEST_F(RegistryTest, ADatabaseWithoutItsRootsGetsThemBackWhenOpened) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Tarn\\Kept");
  RegCloseKey(k);
  tarn_ResetPlatform();
  sqlite3* db = nullptr;
  // The platform has closed its connection by now, so this plain SQLite connection has the file to
  // itself while it takes rows away.
  ASSERT_EQ(sqlite3_open((root_.path() + "/registry.db").c_str(), &db), SQLITE_OK);
  // Takes away the rows of the roots alone. The rows of Software\Tarn\Kept stay in the table and
  // for now hang below a root that is not there.
  ASSERT_EQ(sqlite3_exec(db, "DELETE FROM keys WHERE id IN (1, 2, 3, 4)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  // The first Create opens the database again, and that is when the roots must come back. A root
  // still missing would make Create fail; the disposition shows that the last key of the path is
  // new, even under HKEY_LOCAL_MACHINE, where Software\Tarn was there before.
  for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE, HKEY_USERS}) {
    DWORD disposition = 0;
    k = Create(root, u"Software\\Tarn\\Again", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    RegCloseKey(k);
  }
  // The tree below the old roots is where it was: only the roots were made again.
  tarn_ResetPlatform();
  // Kept can be reached from HKEY_LOCAL_MACHINE only if the new root took the place of the old one
  // for the rows below it; a root made as an unrelated row would leave them unreachable.
  HKEY kept = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tarn\\Kept", 0, KEY_READ, &kept), ERROR_SUCCESS);
  if (kept != nullptr) RegCloseKey(kept);
}

// A database made before values had their index in the order of writing
// gets it when opened (a key's values are then read in order without being
// sorted at every index asked), and answers in the same order as before.
TEST_F(RegistryTest, AnOlderDatabaseGetsTheIndexOfValuesWhenOpened) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Tarn\\Older");
  DWORD v = 0;
  // Written as c, a, b so that the order of writing differs from the order of names; sorted names
  // would show up as a, b, c.
  for (const char16_t* n : {u"c", u"a", u"b"}) RegSetValueExW(k, n, 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
  RegCloseKey(k);
  tarn_ResetPlatform();
  const std::string path = root_.path() + "/registry.db";
  // Counts the indexes on vals over a connection of its own, closed again before it returns.
  // SQLite lists the indexes it makes for constraints in sqlite_master as well, so the tests
  // compare counts with each other and expect no fixed number. A query that gives no row counts as
  // -1.
  const auto indexes = [&path] {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'vals'",
                                 -1, &st, nullptr),
              SQLITE_OK);
    const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
  };
  const int made = indexes();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // Puts the file into the state of an older database: same rows, one index fewer. The count taken
  // next confirms that exactly one went.
  ASSERT_EQ(sqlite3_exec(db, "DROP INDEX vals_in_order", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ASSERT_EQ(indexes(), made - 1);

  // This call opens the database for the first time since the index was dropped, so the index has
  // to be made here.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tarn\\Older", 0, KEY_READ, &k), ERROR_SUCCESS);
  std::vector<std::u16string> values;
  WCHAR name[16];
  for (DWORD i = 0;; ++i) {
    // cch is the room in the buffer on the way in and the length of the name on the way out, so it
    // must be set again for each index. Left alone, the 1 returned for "c" would be too little
    // room for the next name.
    DWORD cch = 16;
    if (RegEnumValueW(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    values.push_back(name);
  }
  RegCloseKey(k);
  EXPECT_EQ(values, (std::vector<std::u16string>{u"c", u"a", u"b"}));
  // Closes the platform's connection before the file is looked at from outside. The count must be
  // back at the one taken before the drop.
  tarn_ResetPlatform();
  EXPECT_EQ(indexes(), made);
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheFirstSpelling) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\MyKey");
  HKEY same;
  // Differs from the created path in case and has a trailing backslash; both must still lead to
  // the same key.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\mykey\\", 0, KEY_READ, &same), ERROR_SUCCESS);
  DWORD one = 1, two = 2;
  RegSetValueExW(k, u"Color", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4);
  // Sets the value that is there already instead of adding a second: the data becomes 2 and the
  // name stays Color. That is why index 1 below is past the end.
  RegSetValueExW(k, u"COLOR", 0, REG_DWORD, reinterpret_cast<BYTE*>(&two), 4);
  EXPECT_EQ(Query(same, u"color"), Bytes(&two, 4));
  WCHAR name[32];
  DWORD cch = 32;
  ASSERT_EQ(RegEnumValueW(same, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Color");
  cch = 32;
  EXPECT_EQ(RegEnumValueW(same, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  HKEY sw;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software", 0, KEY_READ, &sw), ERROR_SUCCESS);
  cch = 32;
  ASSERT_EQ(RegEnumKeyExW(sw, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"MyKey");
  // The length that comes back leaves out the NUL: MyKey is 5, though it needs 6 units of buffer.
  EXPECT_EQ(cch, 5u);
  // Names that look like SQL are only names.
  HKEY odd = Create(HKEY_CURRENT_USER, u"Software\\x'); DROP TABLE keys;--");
  RegCloseKey(odd);
  // Opening by another spelling shows two things at once: the name was stored as plain text, and
  // the keys table is still there to be searched.
  ASSERT_EQ(RegOpenKeyExW(sw, u"X'); drop table KEYS;--", 0, KEY_READ, &odd), ERROR_SUCCESS);
  RegCloseKey(odd);
  RegCloseKey(sw);
  RegCloseKey(same);
  RegCloseKey(k);
}

TEST_F(RegistryTest, SizeQueriesAndShortBuffers) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Sizes");
  const char16_t text[] = u"twelve chars";
  // The text is 12 characters and a NUL, so 13 units or 26 bytes; this is the size the queries
  // below must report.
  ASSERT_EQ(RegSetValueExW(k, u"T", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  ASSERT_EQ(RegQueryValueExW(k, u"T", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, sizeof text);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  BYTE buf[64];
  // 10 bytes are too few for 26. The call must fail with ERROR_MORE_DATA and still put 26 into
  // size, so that a caller can make room and ask again.
  size = 10;
  EXPECT_EQ(RegQueryValueExW(k, u"T", nullptr, &type, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof text);
  size = sizeof text;
  EXPECT_EQ(RegQueryValueExW(k, u"T", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::memcmp(buf, text, sizeof text), 0);
  // A buffer without a size cannot be filled, as the call would not know its room; this is an
  // error of the caller and not a short buffer.
  EXPECT_EQ(RegQueryValueExW(k, u"T", nullptr, &type, buf, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(k, u"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(k, nullptr, nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);  // no default

  // Enumeration with a short data buffer: the name comes back, the size too.
  WCHAR name[8];
  DWORD cch = 8;
  size = 4;
  // The name fits in 8 units but the data does not fit in 4 bytes, so the call fails because of
  // the data alone.
  EXPECT_EQ(RegEnumValueW(k, 0, name, &cch, nullptr, &type, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof text);
  cch = 1;  // no room for "T" and its NUL
  EXPECT_EQ(RegEnumValueW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  // RegGetValueW terminates strings and checks types.
  const char16_t raw[] = {u'a', u'b'};  // stored without a NUL
  RegSetValueExW(k, u"Raw", 0, REG_SZ, reinterpret_cast<const BYTE*>(raw), sizeof raw);
  size = 0;
  ASSERT_EQ(RegGetValueW(k, nullptr, u"Raw", RRF_RT_REG_SZ, &type, nullptr, &size), ERROR_SUCCESS);
  // The two stored units are 4 bytes; RegGetValueW counts the NUL that it will add, which makes 6.
  EXPECT_EQ(size, 6u);
  WCHAR out[8];
  size = sizeof out;
  // The same value by way of a root and a subkey path, without a handle opened first. size is in
  // bytes, 16 for the 8 units of out.
  ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"Software\\Sizes", u"Raw", RRF_RT_REG_SZ, &type, out, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(out), u"ab");
  DWORD d = 0;
  size = 4;
  // The flags name the types the caller accepts. A string is refused when only a DWORD is allowed,
  // even though its 4 stored bytes would fit.
  EXPECT_EQ(RegGetValueW(k, nullptr, u"Raw", RRF_RT_DWORD, &type, &d, &size), ERROR_UNSUPPORTED_TYPE);
  DWORD seven = 7;
  RegSetValueExW(k, u"D", 0, REG_DWORD, reinterpret_cast<BYTE*>(&seven), 4);
  size = 4;
  EXPECT_EQ(RegGetValueW(k, nullptr, u"D", RRF_RT_DWORD, &type, &d, &size), ERROR_SUCCESS);
  EXPECT_EQ(d, 7u);
  setenv("TARN_REG_TEST_DIR", "/x/y", 1);
  const char16_t exp[] = u"%TARN_REG_TEST_DIR%\\z";
  RegSetValueExW(k, u"E", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(exp), sizeof exp);
  size = sizeof out;
  // REG_EXPAND_SZ passes a filter for REG_SZ because the variable is replaced before the text is
  // handed out. The stored text takes 44 bytes and would not fit in out; the expanded /x/y\z takes
  // 14 and does.
  ASSERT_EQ(RegGetValueW(k, nullptr, u"E", RRF_RT_REG_SZ, &type, out, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(out), u"/x/y\\z");
  RegCloseKey(k);
}

TEST_F(RegistryTest, EnumerationOrderIsStable) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Order");
  // Made in an order that is not the order of names, so the sorted list below cannot come from the
  // order of creation.
  for (const char16_t* sub : {u"b", u"A", u"c", u"a2"}) RegCloseKey(Create(k, sub));
  std::vector<std::u16string> keys;
  WCHAR name[16];
  for (DWORD i = 0;; ++i) {
    DWORD cch = 16;
    LSTATUS s = RegEnumKeyExW(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (s == ERROR_NO_MORE_ITEMS) break;
    // A failure other than the end of the list must stop the test: without this the loop would go
    // on for as long as the call kept failing.
    ASSERT_EQ(s, ERROR_SUCCESS);
    keys.push_back(name);
  }
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"A", u"a2", u"b", u"c"}));

  DWORD v = 0;
  // z is set twice. The second write must leave it in first place and add no entry, so three
  // values remain from four writes.
  for (const char16_t* n : {u"z", u"y", u"x", u"z"}) RegSetValueExW(k, n, 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
  std::vector<std::u16string> values;
  for (DWORD i = 0;; ++i) {
    DWORD cch = 16;
    if (RegEnumValueW(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    values.push_back(name);
  }
  EXPECT_EQ(values, (std::vector<std::u16string>{u"z", u"y", u"x"}));  // order of first setting

  // The longest lengths are counted in characters without the NUL: 2 for the subkey a2, 1 for each
  // value name. maxData is in bytes, 4 for a DWORD.
  DWORD subKeys = 0, maxSub = 0, nValues = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &nValues, &maxName, &maxData,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 4u);
  EXPECT_EQ(maxSub, 2u);
  EXPECT_EQ(nValues, 3u);
  EXPECT_EQ(maxName, 1u);
  EXPECT_EQ(maxData, 4u);
  RegCloseKey(k);
}

// A walk of a key's values in index order answers what counting each
// index from the start answers, also when the key changes between two
// steps (by this handle, another handle, or another process) and when the
// walk goes back or skips.
TEST_F(RegistryTest, ValueWalksSeeEveryChangeBetweenSteps) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Walk");
  // A second handle of the same key. A position remembered for k must not outlive a change made
  // through this one.
  HKEY other = Create(HKEY_LOCAL_MACHINE, u"Software\\Walk");
  // ASSERT_EQ leaves the lambda and not the test, so a write that fails is recorded and the steps
  // after it still run.
  auto set = [&](HKEY key, const char16_t* name, DWORD v) {
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
  };
  // The value at `index` as "name=data", or "" past the end.
  auto at = [&](DWORD index) -> std::string {
    WCHAR name[16];
    DWORD cch = 16, data = 0, size = 4;
    if (RegEnumValueW(k, index, name, &cch, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS)
      return "";
    return tarn_ToUtf8(name) + "=" + std::to_string(data);
  };
  // Gives a=0, b=1, c=2, d=3, e=4. Name and data differ for each index, so a walk that is off by
  // one shows at once.
  for (DWORD i = 0; i < 5; ++i) set(k, std::u16string(1, char16_t(u'a' + i)).c_str(), i);
  EXPECT_EQ("a=0", at(0));
  EXPECT_EQ("b=1", at(1));
  // Index 1 was read last. With c gone the list is a, b, d, e, so index 2 must now be d; a walk
  // that simply went on from stored rows would still give c.
  RegDeleteValueW(other, u"c");  // through another handle
  EXPECT_EQ("d=3", at(2));
  set(other, u"e", 40);  // a change of data
  EXPECT_EQ("e=40", at(3));
  EXPECT_EQ("", at(4));
  EXPECT_EQ("b=1", at(1));  // back
  EXPECT_EQ("e=40", at(3));  // a skip
  EXPECT_EQ("", at(4));
  // Another process deletes the first value and adds one between two steps.
  EXPECT_EQ("a=0", at(0));
  // The parent has just read index 0, so its walk stands at a value that the child is about to
  // delete.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HKEY there = nullptr;
    bool ok = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Walk", 0, KEY_ALL_ACCESS, &there) == ERROR_SUCCESS;
    DWORD v = 6;
    ok = ok && RegDeleteValueW(there, u"a") == ERROR_SUCCESS &&
         RegSetValueExW(there, u"f", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) == ERROR_SUCCESS;
    // _exit ends the child without running destructors or the rest of the tests, so the fixture's
    // root_ is not destroyed in the child while the parent still uses it. The exit code carries
    // the result to the parent.
    _exit(ok ? 0 : 1);
  }
  int status = -1;
  // Waiting here puts both changes of the child before the parent's next read, so the expected
  // answers do not depend on timing.
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The list is now b, d, e, f. Index 1 is d although b, which has become index 0, was never read
  // in this walk: indexes count from the start of the list as it is now.
  EXPECT_EQ("d=3", at(1));
  EXPECT_EQ("e=40", at(2));
  EXPECT_EQ("f=6", at(3));
  EXPECT_EQ("", at(4));
  RegCloseKey(other);
  RegCloseKey(k);
}

TEST_F(RegistryTest, AllValuesAreReadAtOnceWithTheirLastWriteTime) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\All");
  DWORD v = 7;
  const char16_t* names[] = {u"zeta", u"Alpha", u"mid"};
  for (const char16_t* n : names) ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, n, 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
  // Another spelling, type and length for a value that exists. It keeps its second place and the
  // name Alpha, and takes the new type and bytes.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, u"ALPHA", 0, REG_BINARY, reinterpret_cast<const BYTE*>("ab"), 2));
  std::vector<TarnRegValue> values;
  FILETIME read{}, queried{};
  ASSERT_EQ(ERROR_SUCCESS, tarn_RegReadValues(k, &values, &read));
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, &queried));
  // The time handed out with the values must equal the one RegQueryInfoKeyW reports, so that a
  // caller can later tell from the time alone whether its copy is stale.
  EXPECT_EQ(0, std::memcmp(&read, &queried, sizeof read));
  // The order of first setting, the name as first written, the data as last.
  ASSERT_EQ(3u, values.size());
  EXPECT_EQ(u"zeta", values[0].name);
  EXPECT_EQ(u"Alpha", values[1].name);
  EXPECT_EQ(static_cast<DWORD>(REG_BINARY), values[1].type);
  EXPECT_EQ(Bytes("ab", 2), values[1].data);
  EXPECT_EQ(u"mid", values[2].name);
  EXPECT_EQ(Bytes(&v, 4), values[2].data);
  HKEY readOnly = nullptr;
  // This handle has KEY_SET_VALUE and no right to query, so reading the values through it must be
  // refused.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\All", 0, KEY_SET_VALUE, &readOnly));
  EXPECT_EQ(ERROR_ACCESS_DENIED, tarn_RegReadValues(readOnly, &values, &read));
  // The vector still held the three values of the first read; a refused call must empty it, or a
  // caller could take old values for current ones.
  EXPECT_TRUE(values.empty());
  RegCloseKey(readOnly);
  RegCloseKey(k);
}

// Every change of a key's values moves its last write time on, however
// close together the changes come.
TEST_F(RegistryTest, EveryValueChangeMovesTheLastWriteTimeOn) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Stamp");
  // Joins the two halves of the FILETIME into one 64-bit number, so that two times compare with a
  // plain greater-than.
  auto written = [&] {
    FILETIME ft{};
    EXPECT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, &ft));
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  };
  DWORD v = 1;
  // The rows run in this order and build on each other: the delete needs the v set before it, and
  // the last row empties a key that holds w. Setting the same data again counts as a change too.
  const struct {
    const char* what;
    std::function<LSTATUS()> change;
  } changes[] = {
      {"a value added", [&] { return RegSetValueExW(k, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4); }},
      {"the same value set again", [&] { return RegSetValueExW(k, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4); }},
      {"a value deleted", [&] { return RegDeleteValueW(k, u"v"); }},
      {"another added", [&] { return RegSetValueExW(k, u"w", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4); }},
      {"the values emptied", [&] { return RegDeleteTreeW(k, nullptr); }},
  };
  ULONGLONG before = written();
  for (const auto& c : changes) {
    ASSERT_EQ(ERROR_SUCCESS, c.change()) << c.what;
    const ULONGLONG after = written();
    // Strictly greater, not equal: two changes within one tick of the clock must still get
    // different times.
    EXPECT_GT(after, before) << c.what;
    before = after;
  }
  RegCloseKey(k);
}

TEST_F(RegistryTest, DeletingValuesKeysAndTrees) {
  HKEY top = Create(HKEY_LOCAL_MACHINE, u"Software\\Del");
  HKEY deep = Create(top, u"a\\b\\c");
  DWORD v = 1;
  RegSetValueExW(deep, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
  RegSetValueExW(top, u"keep", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);

  EXPECT_EQ(RegDeleteValueW(deep, u"missing"), ERROR_FILE_NOT_FOUND);
  // v was stored in lower case; deleting ignores case just as reading does.
  EXPECT_EQ(RegDeleteValueW(deep, u"V"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(top, u"a"), ERROR_ACCESS_DENIED);  // has subkeys
  // c has no subkeys, so it can go, and its path may have several parts. The handle deep stays
  // open on it and from now on answers ERROR_KEY_DELETED, not ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(RegDeleteKeyW(top, u"a\\b\\c"), ERROR_SUCCESS);
  DWORD size = 4;
  EXPECT_EQ(RegQueryValueExW(deep, u"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  RegCloseKey(deep);

  // Makes a new key at the old path and needs a new handle: one opened on the deleted key does not
  // come back to life with the path.
  deep = Create(top, u"a\\b\\c");
  RegSetValueExW(deep, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
  // Takes a with everything below it, where RegDeleteKeyW refused. The handle on a\b\c must
  // notice, though only its ancestor was named.
  EXPECT_EQ(RegDeleteTreeW(top, u"A"), ERROR_SUCCESS);
  HKEY gone;
  EXPECT_EQ(RegOpenKeyExW(top, u"a\\b", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegSetValueExW(deep, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_KEY_DELETED);
  RegCloseKey(deep);
  EXPECT_EQ(Query(top, u"keep"), Bytes(&v, 4));

  // Without a subkey the key itself stays, emptied.
  RegCloseKey(Create(top, u"x\\y"));
  EXPECT_EQ(RegDeleteTreeW(top, nullptr), ERROR_SUCCESS);
  // Start at 9 so that the zeros expected below must have been written by the call.
  DWORD subKeys = 9, values = 9;
  ASSERT_EQ(RegQueryInfoKeyW(top, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(values, 0u);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED);  // a root stays
  EXPECT_EQ(RegDeleteTreeW(top, u"nothing"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(top);
}

TEST_F(RegistryTest, HandlesAndAccessRights) {
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\Acl"));
  HKEY ro;
  // The rights are fixed when a handle is opened. The key is the same for ro and wo, so each
  // refusal below comes from the handle and not from the key.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Acl", 0, KEY_READ, &ro), ERROR_SUCCESS);
  DWORD v = 1;
  EXPECT_EQ(RegSetValueExW(ro, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueW(ro, u"v"), ERROR_ACCESS_DENIED);
  HKEY sub;
  // Making a subkey is a right on the parent handle; asking for KEY_ALL_ACCESS on the new key does
  // not help.
  EXPECT_EQ(RegCreateKeyExW(ro, u"new", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
  HKEY wo;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Acl", 0, KEY_SET_VALUE, &wo), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(wo, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  DWORD size = 4;
  EXPECT_EQ(RegQueryValueExW(wo, u"v", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  WCHAR name[8];
  DWORD cch = 8;
  EXPECT_EQ(RegEnumKeyExW(wo, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(ro), ERROR_SUCCESS);
  // A closed handle must be recognised as closed, both by a second close and by a write, and give
  // ERROR_INVALID_HANDLE rather than reach some other key.
  EXPECT_EQ(RegCloseKey(ro), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValueExW(ro, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_INVALID_HANDLE);
  RegCloseKey(wo);
  // A predefined root can be closed without harm and stays usable, as the two calls after it show.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  // A leading backslash and an empty part in the middle are malformed paths, which is a different
  // error from a key that does not exist. A single trailing backslash is accepted, as the test of
  // names shows.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"\\Software", 0, KEY_READ, &sub), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"a\\\\b", 0, KEY_READ, &sub), ERROR_BAD_PATHNAME);
}

TEST_F(RegistryTest, ThreadsWritingAtOnceLoseNothing) {
  constexpr int kThreads = 4, kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      // Each thread has its own handle, and the threads may race to create the key; whichever
      // comes first, all of them must end up with the same one.
      HKEY k = nullptr;
      ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Threads", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                nullptr),
                ERROR_SUCCESS);
      for (int i = 0; i < kEach; ++i) {
        char text[32];
        // Thread and step are both in the name, t0_0 to t3_49, so no write replaces another and
        // the key must end with 4 * 50 = 200 values.
        std::snprintf(text, sizeof text, "t%d_%d", t, i);
        std::u16string name = tarn_FromUtf8(text);
        DWORD d = static_cast<DWORD>(i);
        EXPECT_EQ(RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&d), 4), ERROR_SUCCESS);
      }
      RegCloseKey(k);
    });
  for (auto& t : threads) t.join();
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Threads");
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, static_cast<DWORD>(kThreads * kEach));
  RegCloseKey(k);
}

TEST_F(RegistryTest, TwoProcessesSeeEachOthersWrites) {
  constexpr int kEach = 150;
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Shared");
  DWORD v = 1;
  ASSERT_EQ(RegSetValueExW(k, u"FromParent", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  RegCloseKey(k);

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child opens its own connection; it must see the parent's value and
    // write its own while the parent writes too.
    bool ok = true;
    HKEY ck = nullptr;
    ok &= RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Shared", 0, KEY_ALL_ACCESS, &ck) == ERROR_SUCCESS;
    DWORD size = 4, got = 0;
    ok &= RegQueryValueExW(ck, u"FromParent", nullptr, nullptr, reinterpret_cast<BYTE*>(&got), &size) == ERROR_SUCCESS;
    ok &= got == 1;
    for (int i = 0; i < kEach && ok; ++i) {
      std::u16string name = u"child" + tarn_FromUtf8(std::to_string(i));
      DWORD d = static_cast<DWORD>(i);
      ok &= RegSetValueExW(ck, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&d), 4) == ERROR_SUCCESS;
    }
    DWORD two = 2;
    ok &= RegSetValueExW(ck, u"FromChild", 0, REG_DWORD, reinterpret_cast<BYTE*>(&two), 4) == ERROR_SUCCESS;
    // Checks made in the child would not count in the parent's test run, so ok gathers them and
    // the exit code reports them. _exit also skips the destructor of root_, which the parent still
    // needs.
    _exit(ok ? 0 : 1);
  }
  // The child is not waited for yet: both processes write to the same key during this loop, which
  // is the contention the test is after.
  k = Create(HKEY_LOCAL_MACHINE, u"Software\\Shared");
  for (int i = 0; i < kEach; ++i) {
    std::u16string name = u"parent" + tarn_FromUtf8(std::to_string(i));
    DWORD d = static_cast<DWORD>(i);
    ASSERT_EQ(RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&d), 4), ERROR_SUCCESS);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  DWORD two = 2;
  EXPECT_EQ(Query(k, u"FromChild"), Bytes(&two, 4));
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  // FromParent and FromChild make 2, and each process adds 150 of its own: 302. The two sets of
  // names have different prefixes, so a smaller count means a lost write.
  EXPECT_EQ(values, static_cast<DWORD>(2 + 2 * kEach));  // no write lost
  RegCloseKey(k);
}


// A key written under a private name and moved appears whole at its place,
// with its values and subkeys; it never replaces a key already there, nor
// goes below itself; handles of the moved key stay valid.
TEST_F(RegistryTest, AMovedKeyAppearsWholeAndNeverReplacesAnother) {
  // The key is filled in with a value and a subkey first and moved last, so a reader of Place
  // finds either nothing or the complete key.
  HKEY staged = Create(HKEY_LOCAL_MACHINE, u"Software\\Staging\\k1");
  const DWORD one = 1;
  ASSERT_EQ(RegSetValueExW(staged, u"A", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  HKEY sub = Create(staged, u"Sub");
  ASSERT_EQ(RegSetValueExW(sub, u"B", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  HKEY place = Create(HKEY_LOCAL_MACHINE, u"Software\\Place");
  HKEY taken = Create(place, u"Taken");
  EXPECT_EQ(tarn_RegMoveKey(staged, place, u"TAKEN"), ERROR_ALREADY_EXISTS);  // names compare without case
  // The new name is a single part, not a path, and must not be empty.
  EXPECT_EQ(tarn_RegMoveKey(staged, place, u"a\\b"), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(tarn_RegMoveKey(staged, place, u""), ERROR_INVALID_PARAMETER);
  // Moving a key below itself or its own subkey would cut the branch off from the root and close
  // it into a ring.
  EXPECT_EQ(tarn_RegMoveKey(staged, sub, u"Loop"), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(tarn_RegMoveKey(staged, staged, u"Loop"), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(tarn_RegMoveKey(HKEY_LOCAL_MACHINE, place, u"Root"), ERROR_ACCESS_DENIED);
  // The refused moves above must have left staged as it was, since this one still has to succeed
  // and bring both values along.
  ASSERT_EQ(tarn_RegMoveKey(staged, place, u"Moved"), ERROR_SUCCESS);
  HKEY gone = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Staging\\k1", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
  HKEY movedSub = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Place\\moved\\Sub", 0, KEY_READ, &movedSub),
            ERROR_SUCCESS);
  EXPECT_EQ(Query(movedSub, u"B"), Bytes(&one, 4));
  EXPECT_EQ(Query(staged, u"A"), Bytes(&one, 4));  // the old handle follows the key
  // Taken never had a value A, so Query must give its marker for failure; the staged 1 here would
  // mean that the first refused move had changed it.
  EXPECT_EQ(Query(taken, u"A"), std::vector<BYTE>{0xEE});  // the key already there is untouched
  for (HKEY k : {staged, sub, place, taken, movedSub}) RegCloseKey(k);
}

}  // namespace

using tarn::testing::AsUser;

TEST_F(RegistryTest, CurrentUserIsTheHiveOfTheLoggedOnUser) {
  DWORD one = 1, two = 2, shared = 7;
  {
    AsUser a(u"akiko");
    HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Tarn");
    ASSERT_EQ(RegSetValueExW(k, u"Mine", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
    RegCloseKey(k);
    HKEY m = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn");
    ASSERT_EQ(RegSetValueExW(m, u"Shared", 0, REG_DWORD, reinterpret_cast<BYTE*>(&shared), 4), ERROR_SUCCESS);
    RegCloseKey(m);
  }
  {
    AsUser b(u"bruno");
    HKEY k = nullptr;
    // The first user made this very path, so finding nothing shows that HKEY_CURRENT_USER now
    // leads to another hive.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tarn", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    k = Create(HKEY_CURRENT_USER, u"Software\\Tarn");
    ASSERT_EQ(RegSetValueExW(k, u"Mine", 0, REG_DWORD, reinterpret_cast<BYTE*>(&two), 4), ERROR_SUCCESS);
    RegCloseKey(k);
    HKEY m = nullptr;
    // HKEY_LOCAL_MACHINE does not depend on the user: the key and value written in the first block
    // are visible here.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn", 0, KEY_READ, &m), ERROR_SUCCESS);
    EXPECT_EQ(Query(m, u"Shared"), Bytes(&shared, 4));
    RegCloseKey(m);
  }
  AsUser a(u"AKIKO");  // names compare without case, as account names do
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tarn", 0, KEY_READ, &k), ERROR_SUCCESS);
  // Must still be 1: the second user's write of 2 to the same path and name went to the other
  // hive.
  EXPECT_EQ(Query(k, u"Mine"), Bytes(&one, 4));
  RegCloseKey(k);
  // Each hive is HKEY_USERS\<name>.
  ASSERT_EQ(RegOpenKeyExW(HKEY_USERS, u"bruno\\Software\\Tarn", 0, KEY_READ, &k), ERROR_SUCCESS);
  EXPECT_EQ(Query(k, u"Mine"), Bytes(&two, 4));
  RegCloseKey(k);
}

TEST_F(RegistryTest, CurrentUserWithoutANameIsTheDefaultHive) {
  AsUser nobody(u"");
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Tarn");
  RegCloseKey(k);
  // Looks for the same key by its full place in HKEY_USERS, which shows in which hive the write
  // through HKEY_CURRENT_USER landed.
  EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, u".DEFAULT\\Software\\Tarn", 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);
}

// The registry holds the user's settings, PINs among them: the data folder
// the platform makes (and every folder on the way to it, and the folders it
// makes inside) is the user's alone, and so is the database with its
// journal, whatever the umask lets; a database an older run left readable
// by others is made the user's alone when it is opened.
class PrivateDataFolderTest : public ::testing::Test {
 protected:
  // A umask of 022 lets group and others read, so plain creation would give 0755 folders and 0644
  // files; the tighter modes expected below must come from the platform. None of the folders from
  // home down exist yet, and the reset comes after setenv so that the next call starts from the
  // new root.
  void SetUp() override {
    saved_ = umask(022);
    data_ = root_.path() + "/home/.local/share/tarn";
    setenv("TARN_ROOT", data_.c_str(), 1);
    tarn_ResetPlatform();
  }
  // The database is closed while its folder still exists, since root_ is destroyed after this. The
  // umask belongs to the whole process and would otherwise carry over into later tests.
  void TearDown() override {
    tarn_ResetPlatform();
    setenv("TARN_ROOT", root_.path().c_str(), 1);
    umask(saved_);
  }
  // A path that cannot be read gives 07777, which equals neither 0700 nor 0600, so a missing file
  // fails the test instead of passing unnoticed.
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
  }
  // The first registry call after SetUp, which is what makes the folders and the database; the
  // tests look at modes only after it.
  void WriteAValue() {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Tarn", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    const char16_t pin[] = u"9061";
    EXPECT_EQ(RegSetValueExW(k, u"Pin", 0, REG_SZ, reinterpret_cast<const BYTE*>(pin), sizeof pin), ERROR_SUCCESS);
    RegCloseKey(k);
  }
  tarn::testing::TempRoot root_;
  std::string data_;
  mode_t saved_ = 0;
};

TEST_F(PrivateDataFolderTest, TheDataFolderAndTheRegistryAreTheUsersAlone) {
  WriteAValue();
  // Each level between the temporary root and the data folder is checked, as the platform had to
  // make every one of them.
  for (const std::string& folder : {root_.path() + "/home", root_.path() + "/home/.local",
                                    root_.path() + "/home/.local/share", data_}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(0700u, Mode(folder));
  }
  EXPECT_EQ(0600u, Mode(data_ + "/registry.db"));
  // The journal SQLite keeps beside it while the database is open.
  EXPECT_EQ(0600u, Mode(data_ + "/registry.db-wal"));
  // A folder the platform makes inside (the C: drive, the temporary folder).
  WCHAR temp[MAX_PATH] = {};
  // Asking for the temporary path is what makes drive_c and temp, so it has to come before their
  // modes are read.
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  EXPECT_EQ(0700u, Mode(data_ + "/drive_c"));
  EXPECT_EQ(0700u, Mode(data_ + "/drive_c/temp"));
}

TEST_F(PrivateDataFolderTest, ARegistryLeftReadableByOthersIsMadeTheUsersAlone) {
  WriteAValue();
  // The database must be closed before its mode is loosened, because the mode is put right on
  // opening; a connection still open would not be opened again.
  tarn_ResetPlatform();
  ASSERT_EQ(0, chmod((data_ + "/registry.db").c_str(), 0644));
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tarn", 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD size = 0;
  // The value must still be found after the mode was narrowed: the old file is kept and not
  // replaced by a new, empty one.
  EXPECT_EQ(RegQueryValueExW(k, u"Pin", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_EQ(0600u, Mode(data_ + "/registry.db"));
}
