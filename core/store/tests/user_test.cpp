// The printer identity, the per-user key and values, and the user-settings
// record, also as two users of one printer and as a user without rights.
#include <algorithm>
#include <cstring>
#include <string>

#include "store_fixture.h"
#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarnstore/pd_blob.h"
#include "tarnstore/pd_user.h"

using namespace storetest;
using namespace tarnstore;

namespace {

// Identities are made from the clock as well as the printer, so the time is pinned to make the
// golden id below repeatable.
constexpr std::int64_t kFixedTime = 1700000000;
std::int64_t FixedClock() { return kFixedTime; }
// One hour later, 1700003600, gives the same printer a different new id. That shows whether a
// stored identity was kept or made again.
std::int64_t LaterClock() { return kFixedTime + 3600; }

// UserKeyExists and the key path tests build their registry paths from this text too. If the way
// identities are made changes, those tests fail along with the golden one.
const char* const kGoldenPrnId = "D6E8C0A4596D8F53F7B729D6F72D69CC";  // the sample printer at kFixedTime
// Ends in a backslash because the hex id is appended directly after it.
const char16_t* const kUserKeyBase = u"Software\\Venspar\\TQ820d\\";

// Two upper-case digits per byte, high half first, so 0xD6 becomes "D6". It is written apart from
// pd_FormatKeyPath so that the golden check does not depend on the code under test. The pointer
// must reach kPrnIdSize bytes.
std::string Hex(const BYTE* id) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < kPrnIdSize; ++i) {
    s.push_back(kDigits[id[i] >> 4]);
    s.push_back(kDigits[id[i] & 15]);
  }
  return s;
}

// Runs each test with the identity clock fixed, on top of the installed sample printer. A fresh
// printer has no stored identity, so a test decides for itself which call makes the first one.
class UserStore : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    SetPrnIdClock(FixedClock);
  }
  void TearDown() override {
    // The clock setting belongs to no object and would outlive the test, so it is dropped here,
    // also after a test that switched to LaterClock.
    SetPrnIdClock(nullptr);
    StoreTest::TearDown();
  }
  // Looks for the key without making it, since RegOpenKeyExW never creates one. The argument is
  // either empty or starts with its own backslash. Any failure to open counts as absent, and a key
  // under an id other than the golden one is not seen.
  bool UserKeyExists(const std::u16string& below) {
    HKEY key = nullptr;
    const std::u16string path = std::u16string(kUserKeyBase) + tarn_FromUtf8(kGoldenPrnId) + below;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
};

TEST(PrnIdText, HexFormAndKeyPath) {
  BYTE id[kPrnIdSize];
  // Counting bytes show both the digit order and the leading zeros: 0 must appear as "00" and 10
  // as "0A".
  for (std::size_t i = 0; i < kPrnIdSize; ++i) id[i] = static_cast<BYTE>(i);
  WCHAR path[kKeyPathCapacity];
  ASSERT_EQ(pd_FormatKeyPath(u"Base\\", id, nullptr, path, kKeyPathCapacity), 1);
  EXPECT_EQ(std::u16string(path), u"Base\\000102030405060708090A0B0C0D0E0F");
  // The function puts the backslash between id and subkey itself, but adds none between base and
  // id.
  ASSERT_EQ(pd_FormatKeyPath(u"Base\\", id, u"Stamps\\Others", path, kKeyPathCapacity), 1);
  EXPECT_EQ(std::u16string(path), u"Base\\000102030405060708090A0B0C0D0E0F\\Stamps\\Others");
  // The base has 5 characters and the id 32 digits, which makes 37 before the terminator. A
  // capacity of 37 is therefore one short, and 38 is the exact fit.
  EXPECT_EQ(pd_FormatKeyPath(u"Base\\", id, nullptr, path, 37), 0);  // 38 characters with the NUL
  EXPECT_EQ(pd_FormatKeyPath(u"Base\\", id, nullptr, path, 38), 1);
}

TEST_F(UserStore, PrnIdGoldenForAFixedClockAndName) {
  BYTE id[kPrnIdSize];
  // Creating only computes an id into the caller's buffer. Storing it is a separate step, which is
  // why the printer data is still empty below.
  ASSERT_EQ(pd_CreatePrnId(printer_, id), 1);
  EXPECT_EQ(Hex(id), kGoldenPrnId);
  EXPECT_FALSE(HasValue(printer_, kPrnIdValueName));  // made, not stored
  EXPECT_EQ(pd_CreatePrnId(printer_, nullptr), 0);
  EXPECT_EQ(pd_CreatePrnId(nullptr, id), 0);
}

TEST_F(UserStore, PrnIdIsMadeOnceByTheFirstWriter) {
  BYTE id[kPrnIdSize];
  // Zero means that the printer has no identity yet, the state from which the next call starts.
  EXPECT_EQ(pd_ReadPrnId(printer_, id), 0);
  HKEY key = nullptr;
  // Opening the user key for use makes and stores the identity as a side effect, because the key's
  // path contains it.
  ASSERT_EQ(pd_OpenUserKey(printer_, Model(), nullptr, &key), 1);
  RegCloseKey(key);
  ASSERT_EQ(pd_ReadPrnId(printer_, id), 1);
  EXPECT_EQ(Hex(id), kGoldenPrnId);
  EXPECT_TRUE(UserKeyExists(u""));
  // Later writers at another time keep it.
  SetPrnIdClock(LaterClock);
  BYTE other[kPrnIdSize];
  ASSERT_EQ(pd_CreatePrnId(printer_, other), 1);
  EXPECT_NE(Hex(other), kGoldenPrnId);
  // The result is 1 although the stored id stays the old one. A caller must not take 1 to mean
  // that its own id is now in use, and has to read the identity back, as done below.
  EXPECT_EQ(pd_StorePrnId(printer_, other), 1);
  // A write after the clock change must land under the golden id. With a newly made id the value
  // would go to another key, and the user's earlier settings would no longer be found.
  ASSERT_EQ(pd_WriteUserValue(printer_, Model(), "x", 1, REG_BINARY, u"Paper Margin", u"v"), 1);
  ASSERT_EQ(pd_ReadPrnId(printer_, id), 1);
  EXPECT_EQ(Hex(id), kGoldenPrnId);
  EXPECT_TRUE(UserKeyExists(u"\\Paper Margin"));
}

// Without an identity there is no per-user key to look in, so readers report absence and leave the
// printer data untouched. Reading must not have the side effect that opening the key for writing
// has.
TEST_F(UserStore, ReadersNeverMakeAnIdentity) {
  void* buffer = nullptr;
  DWORD size = 0;
  // The readers' results are 0 for found, 1 for absent and -1 for an error.
  EXPECT_EQ(pd_ReadUserValueAlloc(printer_, Model(), &buffer, &size, nullptr, nullptr, u"UserSettingInfo"), 1);
  BYTE small[4];
  size = sizeof small;
  EXPECT_EQ(pd_ReadUserValue(printer_, Model(), small, &size, nullptr, nullptr, u"UserSettingInfo"), 1);
  EXPECT_EQ(pd_HasUserSettingInfo(printer_, Model()), 0);
  EXPECT_EQ(pd_DeleteUserSettingInfo(printer_, Model()), 0);
  BYTE record[kUserSettingInfoSize];
  // Loading succeeds even with nothing stored.
  EXPECT_EQ(pd_LoadUserSettingInfo(printer_, Model(), record, kUserBothGroups, false), 1);
  EXPECT_FALSE(HasValue(printer_, kPrnIdValueName));
  // Missing arguments are errors, not absence.
  EXPECT_EQ(pd_ReadUserValueAlloc(printer_, nullptr, &buffer, &size, nullptr, nullptr, u"x"), -1);
  EXPECT_EQ(pd_ReadUserValueAlloc(printer_, Model(), nullptr, &size, nullptr, nullptr, u"x"), -1);
  EXPECT_EQ(pd_ReadUserValue(printer_, Model(), nullptr, &size, nullptr, nullptr, u"x"), -1);
}

// Making an identity means writing printer data, which this user may not do. Each call that would
// need a new identity fails with 0, while a plain read still reports absence.
TEST_F(UserStore, NoIdentityForAUserWithoutRights) {
  HANDLE user = OpenLockedPrinter();
  ASSERT_NE(user, nullptr);
  HKEY key = nullptr;
  // On failure the key handle must stay null, so that a caller has nothing to close.
  EXPECT_EQ(pd_OpenUserKey(user, Model(), nullptr, &key), 0);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(pd_WriteUserValue(user, Model(), "x", 1, REG_BINARY, nullptr, u"v"), 0);
  BYTE record[kUserSettingInfoSize] = {};
  EXPECT_EQ(pd_StoreUserSettingInfo(user, Model(), record, kUserBothGroups), 0);
  WCHAR path[kKeyPathCapacity];
  // Even asking for a path fails, since the path contains the identity that cannot be made.
  EXPECT_EQ(pd_GetStampKeyPath(user, Model(), path, kKeyPathCapacity, 0), 0);
  void* buffer = nullptr;
  DWORD size = 0;
  EXPECT_EQ(pd_ReadUserValueAlloc(user, Model(), &buffer, &size, nullptr, nullptr, u"v"), 1);
  EXPECT_FALSE(HasValue(user, kPrnIdValueName));
  // Once a user with rights gave the printer its identity, the user's own
  // key (in the user's own hive) can be written.
  HANDLE admin = OpenLockedPrinterAsAdmin();
  ASSERT_NE(admin, nullptr);
  // The administrator's open stores the identity in the printer data that both handles share. The
  // locked user can read it there and needs no write access to the printer any more.
  ASSERT_EQ(pd_OpenUserKey(admin, Model(), nullptr, &key), 1);
  RegCloseKey(key);
  EXPECT_EQ(pd_WriteUserValue(user, Model(), "x", 1, REG_BINARY, nullptr, u"v"), 1);
  ASSERT_EQ(pd_ReadUserValueAlloc(user, Model(), &buffer, &size, nullptr, nullptr, u"v"), 0);
  EXPECT_EQ(size, 1u);
  // The buffer from pd_ReadUserValueAlloc belongs to the caller, who releases it with GlobalFree.
  GlobalFree(buffer);
}

// The size argument carries the capacity in and the data length out. With 20 bytes stored, 19 is
// refused with -1, 20 is the exact fit, and 64 comes back as 20.
TEST_F(UserStore, ReadIntoABufferOfGivenCapacity) {
  const auto data = Pattern(20);
  ASSERT_EQ(pd_WriteUserValue(printer_, Model(), data.data(), 20, REG_BINARY, u"Paper Margin", u"9"), 1);
  struct Case {
    DWORD capacity;
    int result;
  } cases[] = {{16, -1}, {19, -1}, {20, 0}, {64, 0}};
  for (const Case& c : cases) {
    // The fill byte makes any write past the data visible.
    std::vector<std::uint8_t> buffer(c.capacity, 0xEE);
    DWORD size = c.capacity, type = 0;
    EXPECT_EQ(pd_ReadUserValue(printer_, Model(), buffer.data(), &size, &type, u"Paper Margin", u"9"), c.result)
        << c.capacity;
    if (c.result == 0) {
      EXPECT_EQ(size, 20u);
      EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
      EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer.begin()));
      // A buffer of exactly 20 bytes has no index 20, so only the larger case can check the byte
      // after the data.
      if (c.capacity > 20) {
        EXPECT_EQ(buffer[20], 0xEE);
      }
    }
  }
  DWORD size = 4;
  BYTE small[4];
  // A missing value and a missing subkey both give 1, so callers need not tell them apart.
  EXPECT_EQ(pd_ReadUserValue(printer_, Model(), small, &size, nullptr, u"Paper Margin", u"8"), 1);
  EXPECT_EQ(pd_ReadUserValue(printer_, Model(), small, &size, nullptr, u"No Such Key", u"9"), 1);
}

TEST_F(UserStore, KeyPathsAndSubkeys) {
  WCHAR path[kKeyPathCapacity];
  const std::u16string key = std::u16string(kUserKeyBase) + tarn_FromUtf8(kGoldenPrnId);
  // No identity exists at this point, so this call has to make one, and the fixed clock turns it
  // into the golden id.
  ASSERT_EQ(pd_GetStampKeyPath(printer_, Model(), path, kKeyPathCapacity, 0), 1);
  EXPECT_EQ(std::u16string(path), key + u"\\Stamps");
  ASSERT_EQ(pd_GetStampKeyPath(printer_, Model(), path, kKeyPathCapacity, 1), 1);
  EXPECT_EQ(std::u16string(path), key + u"\\Stamps\\Others");
  // Only the selectors 0 and 1 give a path here; 2 is refused.
  EXPECT_EQ(pd_GetStampKeyPath(printer_, Model(), path, kKeyPathCapacity, 2), 0);
  ASSERT_EQ(pd_GetPaperMarginKeyPath(printer_, Model(), path, kKeyPathCapacity), 1);
  EXPECT_EQ(std::u16string(path), key + u"\\Paper Margin");
  HKEY k = nullptr;
  ASSERT_EQ(pd_OpenUserKey(printer_, Model(), u"Favorite", &k), 1);
  RegCloseKey(k);
  EXPECT_TRUE(UserKeyExists(u"\\Favorite"));
  EXPECT_EQ(pd_DeleteUserSubkey(printer_, Model(), u"Favorite"), 1);
  EXPECT_FALSE(UserKeyExists(u"\\Favorite"));
  // Deleting a subkey that is already gone gives 0, so the result tells whether something was
  // removed.
  EXPECT_EQ(pd_DeleteUserSubkey(printer_, Model(), u"Favorite"), 0);
}

// Copies values of three types, one of them empty, and a nested key from one hive to another. The
// destination is the first argument and the source the second.
TEST_F(UserStore, CopyRegistryTree) {
  HKEY source = nullptr, destination = nullptr, sub = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Source", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &source,
                            nullptr),
            ERROR_SUCCESS);
  const DWORD number = 42;
  ASSERT_EQ(RegSetValueExW(source, u"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
  // A value without data still has a name and a type, and both must arrive in the copy.
  ASSERT_EQ(RegSetValueExW(source, u"Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  // This one call makes both A and B. A holds no values of its own, so the copy must also descend
  // through keys that contain only subkeys.
  ASSERT_EQ(RegCreateKeyExW(source, u"A\\B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
  // The size is in bytes: four characters and the terminator at two bytes each make 10.
  ASSERT_EQ(RegSetValueExW(sub, u"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"deep"), 10), ERROR_SUCCESS);
  RegCloseKey(sub);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Copy", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &destination, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(pd_CopyRegistryTree(destination, source), 1);
  DWORD type = 0, value = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(destination, u"Number", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 42u);
  // With no data buffer the query only answers type and size, which is enough to show that the
  // empty value exists.
  size = 0;
  EXPECT_EQ(RegQueryValueExW(destination, u"Empty", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  WCHAR text[8] = {};
  size = sizeof text;
  EXPECT_EQ(RegGetValueW(destination, u"A\\B", u"Text", RRF_RT_REG_SZ, nullptr, text, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"deep");
  RegCloseKey(destination);
  RegCloseKey(source);
  EXPECT_EQ(pd_CopyRegistryTree(nullptr, source), 0);
}

// --- user settings ------------------------------------------------------------------

constexpr char16_t kPassword[] = u"s3cr3t-PIN";

// Copies the terminator too, so "Ann" takes 8 bytes. Nothing checks the slot's size, so the offset
// and text must fit the record.
void PutText(BYTE* record, std::uint32_t offset, const char16_t* text) {
  std::memcpy(record + offset, text, (std::char_traits<char16_t>::length(text) + 1) * 2);
}
// Reads up to the first zero character, so the slot must hold a terminated text.
std::u16string TextAt(const BYTE* record, std::uint32_t offset) {
  return std::u16string(reinterpret_cast<const char16_t*>(record + offset));
}
// Copied with memcpy because a byte buffer promises no alignment for wider types.
std::uint32_t U32At(const BYTE* record, std::uint32_t offset) {
  std::uint32_t v = 0;
  std::memcpy(&v, record + offset, 4);
  return v;
}
std::uint16_t U16At(const BYTE* record, std::uint32_t offset) {
  std::uint16_t v = 0;
  std::memcpy(&v, record + offset, 2);
  return v;
}

// Slots of some fields (version 3).
constexpr std::uint32_t k1409 = 74, k141A = 134, k1427 = 394, k141E = 432, k1429 = 524, k1431 = 628, k143A = 640,
                        k1436 = 642, k1437 = 708, k1459 = 978;

// A user's full record: names in both groups and secrets in both.
std::vector<BYTE> UserRecord(const char16_t* owner, const char16_t* account) {
  // Slots not set below are empty texts and zeros. The group lengths at 72 and 428 stay 0 as well,
  // so storing and applying such a record must work without them.
  std::vector<BYTE> r(kUserSettingInfoSize, 0);
  r[0] = 3;
  PutText(r.data(), k1409, account);
  // This number and the 9 below are nonzero so that a test can see them being reset.
  r[k141A] = 5;
  // The same password goes into one slot of the first group and three of the second. A single
  // search for its bytes then finds a leak from either group.
  PutText(r.data(), k1427, kPassword);
  PutText(r.data(), k141E, owner);
  PutText(r.data(), k1429, kPassword);
  PutText(r.data(), k1437, kPassword);
  PutText(r.data(), k1459, kPassword);
  PutText(r.data(), k1436, owner);
  r[k1431] = 9;
  return r;
}

// Compares raw bytes at every position, not only at known slots, so a secret is found wherever it
// ended up. The terminator is left out, so the text also matches as part of a longer one.
bool Contains(const std::vector<std::uint8_t>& bytes, const char16_t* text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text);
  const std::size_t n = std::char_traits<char16_t>::length(text) * 2;
  return std::search(bytes.begin(), bytes.end(), p, p + n) != bytes.end();
}

// First builds a record from known fields of a printer data block, then applies a record to empty
// blocks in each mode.
TEST_F(UserStore, BuildAndApplyOverAPrinterDataBlock) {
  std::vector<std::uint8_t> block(tarndm::kPrinterDataSize, 0);
  tarncore::FidValueHolder text, number;
  // Both kinds of value travel through the holder's bytes: a text as a pointer, a number in raw
  // form.
  text.SetPointer(u"ACCT-7");
  number.SetRaw(77);
  ASSERT_EQ(fid_SetValue(0x1409, nullptr, block.data(), tarndm::kTypeString, 50, text.bytes), tarndm::kDmaOk);
  ASSERT_EQ(fid_SetValue(0x1431, nullptr, block.data(), tarndm::kTypeInt32, 4, number.bytes), tarndm::kDmaOk);
  BYTE record[kUserSettingInfoSize];
  ASSERT_EQ(pd_BuildUserSettingInfo(printer_, Model(), block.data(), record), 1);
  EXPECT_EQ(U16At(record, 0), 3);
  // Building fills in both group lengths. The one at 72 is read as 16 bits and the one at 428 as
  // 32.
  EXPECT_EQ(U16At(record, 72), kUserFirstGroupLength);
  EXPECT_EQ(U32At(record, 428), kUserSecondGroupLength);
  EXPECT_EQ(TextAt(record, kUserModelNameOffset), u"Venspar TQ820 d");
  EXPECT_EQ(TextAt(record, k1409), u"ACCT-7");
  EXPECT_EQ(U32At(record, k1431), 77u);
  EXPECT_EQ(pd_BuildUserSettingInfo(printer_, nullptr, block.data(), record), 0);

  const auto user = UserRecord(u"Ann", u"A-1");
  // Mode 0 applies both groups, 1 only the second, and 2 and 3 only the first. Other values are
  // refused and must leave the block as it was.
  struct Case {
    int mode;
    int result;
    bool first;
    bool second;
  } cases[] = {{0, 1, true, true}, {1, 1, false, true}, {2, 1, true, false}, {3, 1, true, false},
               {4, 0, false, false}, {-1, 0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::vector<std::uint8_t> target(tarndm::kPrinterDataSize, 0);
    EXPECT_EQ(pd_ApplyUserSettingInfo(target.data(), user.data(), c.mode), c.result);
    // The block is read back by building a record from it, so this part relies on the build checks
    // above.
    BYTE back[kUserSettingInfoSize];
    ASSERT_EQ(pd_BuildUserSettingInfo(printer_, Model(), target.data(), back), 1);
    // Compares the match itself with the expected flag, so a group that should have been left out
    // fails the test just as a missing one does.
    EXPECT_EQ(TextAt(back, k1409) == u"A-1", c.first);
    EXPECT_EQ(TextAt(back, k141E) == u"Ann", c.second);
  }
}

TEST_F(UserStore, NeutralFields) {
  std::vector<BYTE> record = UserRecord(u"Ann", u"A-1");
  record[k143A] = 4;
  // Argument 0 puts the neutral user name into the two name slots, while argument 1 further down
  // empties them.
  ASSERT_EQ(pd_NeutraliseUserFields(0, record.data()), 1);
  EXPECT_EQ(TextAt(record.data(), k141E), u"User");  // resource string 5052
  EXPECT_EQ(TextAt(record.data(), k1436), u"User");
  EXPECT_EQ(TextAt(record.data(), k1409), u"");
  EXPECT_EQ(TextAt(record.data(), k1427), u"");
  EXPECT_EQ(record[k141A], 0);
  EXPECT_EQ(U16At(record.data(), k143A), 0);
  // The neutral value of this field is 1, not 0, so clearing the whole record would not do the
  // same.
  EXPECT_EQ(U32At(record.data(), k1431), 1u);
  EXPECT_EQ(TextAt(record.data(), k1459), kPassword);  // left alone
  ASSERT_EQ(pd_NeutraliseUserFields(1, record.data()), 1);
  EXPECT_EQ(TextAt(record.data(), k141E), u"");
  EXPECT_EQ(TextAt(record.data(), k1436), u"");
}

TEST_F(UserStore, StoringOneGroupKeepsTheOtherAsStored) {
  const auto ann = UserRecord(u"Ann", u"A-1");
  ASSERT_EQ(pd_StoreUserSettingInfo(printer_, Model(), ann.data(), kUserBothGroups), 1);
  const auto bob = UserRecord(u"Bob", u"B-2");
  // Only Bob's second group is written. The stored value has to be read first and its first group
  // carried over, or Ann's account would be lost.
  ASSERT_EQ(pd_StoreUserSettingInfo(printer_, Model(), bob.data(), kUserSecondGroup), 1);
  BYTE record[kUserSettingInfoSize];
  ASSERT_EQ(pd_LoadUserSettingInfo(printer_, Model(), record, kUserBothGroups, false), 1);
  EXPECT_EQ(TextAt(record, k1409), u"A-1");
  EXPECT_EQ(TextAt(record, k141E), u"Bob");
  ASSERT_EQ(pd_StoreUserSettingInfo(printer_, Model(), ann.data(), kUserFirstGroup), 1);
  ASSERT_EQ(pd_LoadUserSettingInfo(printer_, Model(), record, kUserBothGroups, false), 1);
  EXPECT_EQ(TextAt(record, k1409), u"A-1");
  // Had the whole of Ann's record been written, "Ann" would be back here.
  EXPECT_EQ(TextAt(record, k141E), u"Bob");
}

TEST_F(UserStore, StoredGroupLengthsAreNeverTrusted) {
  // A stored value as the data-model library writes it (lengths 0) or with
  // a length beyond the record: the groups are still their fixed sizes.
  for (std::uint32_t bogus : {0u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(bogus);
    auto stored = UserRecord(u"Ann", u"A-1");
    // The first length field is 16 bits wide, so 0xFFFFFFFF leaves 0xFFFF there and the full value
    // at 428.
    std::memcpy(stored.data() + 72, &bogus, 2);
    std::memcpy(stored.data() + 428, &bogus, 4);
    // Written as a plain user value, because pd_StoreUserSettingInfo is the code under test and
    // might change the lengths.
    ASSERT_EQ(pd_WriteUserValue(printer_, Model(), stored.data(), kUserSettingInfoSize, REG_BINARY, nullptr,
                                u"UserSettingInfo"),
              1);
    const auto bob = UserRecord(u"Bob", u"B-2");
    // Keeping the first group means copying it from the stored value. A copy of the stored length
    // would take nothing for 0 and run past the record for 0xFFFFFFFF.
    ASSERT_EQ(pd_StoreUserSettingInfo(printer_, Model(), bob.data(), kUserSecondGroup), 1);
    BYTE record[kUserSettingInfoSize];
    ASSERT_EQ(pd_LoadUserSettingInfo(printer_, Model(), record, kUserBothGroups, false), 1);
    EXPECT_EQ(TextAt(record, k1409), u"A-1");
    // This slot lies far into the first group, at 394, so a copy that stopped early would show
    // here.
    EXPECT_EQ(TextAt(record, k1427), kPassword);
    EXPECT_EQ(TextAt(record, k141E), u"Bob");
  }
}

TEST_F(UserStore, AnOlderStoredValueIsUpgradedBeforeItsGroupIsKept) {
  // Version 1: 0x141E's text at 72, 0x1409's at 164.
  std::vector<BYTE> v1(484, 0);
  v1[0] = 1;
  // In version 3 offset 72 holds the first group's length, so an old value copied without
  // conversion would put this text into the wrong fields.
  PutText(v1.data(), 72, u"Old Owner");
  PutText(v1.data(), 164, u"OLD-ACCT");
  ASSERT_EQ(pd_WriteUserValue(printer_, Model(), v1.data(), 484, REG_BINARY, nullptr, u"UserSettingInfo"), 1);
  const auto bob = UserRecord(u"Bob", u"B-2");
  // Bob's first group replaces the old account, while the old owner has to move from 72 to its
  // version 3 slot at 432 to survive.
  ASSERT_EQ(pd_StoreUserSettingInfo(printer_, Model(), bob.data(), kUserFirstGroup), 1);
  BYTE record[kUserSettingInfoSize];
  ASSERT_EQ(pd_LoadUserSettingInfo(printer_, Model(), record, kUserBothGroups, false), 1);
  EXPECT_EQ(TextAt(record, k1409), u"B-2");
  EXPECT_EQ(TextAt(record, k141E), u"Old Owner");
}

TEST_F(UserStore, LoadingOlderAndUnknownVersions) {
  std::vector<BYTE> v1(484, 0);
  v1[0] = 1;
  PutText(v1.data(), 164, u"OLD-ACCT");
  ASSERT_EQ(pd_WriteUserValue(printer_, Model(), v1.data(), 484, REG_BINARY, nullptr, u"UserSettingInfo"), 1);
  BYTE record[kUserSettingInfoSize];
  ASSERT_EQ(pd_LoadUserSettingInfo(printer_, Model(), record, kUserBothGroups, true), 1);
  // The caller always gets the current layout here, even though the stored value is version 1.
  EXPECT_EQ(U16At(record, 0), 3);
  EXPECT_EQ(TextAt(record, k1409), u"OLD-ACCT");
  EXPECT_EQ(U16At(record, k143A), 7);         // account mode on
  EXPECT_EQ(TextAt(record, k1436), u"User");  // not in version 1: neutral
  // A version above 3 cannot be converted. Loading still succeeds, but with neutral fields and
  // nothing taken from the value.
  v1[0] = 4;
  ASSERT_EQ(pd_WriteUserValue(printer_, Model(), v1.data(), 484, REG_BINARY, nullptr, u"UserSettingInfo"), 1);
  ASSERT_EQ(pd_LoadUserSettingInfo(printer_, Model(), record, kUserBothGroups, true), 1);
  EXPECT_EQ(TextAt(record, k1409), u"");
  EXPECT_EQ(TextAt(record, k141E), u"User");
  // A value larger than a record is an error.
  const auto big = Pattern(kUserSettingInfoSize + 1);
  ASSERT_EQ(pd_WriteUserValue(printer_, Model(), big.data(), kUserSettingInfoSize + 1, REG_BINARY, nullptr,
                              u"UserSettingInfo"),
            1);
  EXPECT_EQ(pd_LoadUserSettingInfo(printer_, Model(), record, kUserBothGroups, true), 0);
}

TEST_F(UserStore, TheSharedRecordLeaksNoSecretBetweenUsers) {
  {
    // The switch to Ann lasts until the end of this block, so nothing below runs under her
    // account.
    AsUser ann(u"ann");
    const auto record = UserRecord(u"Ann", u"A-1");
    ASSERT_EQ(pd_StoreUserSettingInfo(printer_, Model(), record.data(), kUserShared), 1);
  }
  // The raw blob holds no password bytes.
  std::vector<std::uint8_t> blob(kUserSettingInfoSize);
  DWORD size = kUserSettingInfoSize;
  ASSERT_EQ(pd_ReadBlob(printer_, kBlobUserSettingInfo, blob.data(), &size), 1);
  EXPECT_FALSE(Contains(blob, kPassword));
  // Shows that the blob really holds Ann's record. Without this, an empty blob would pass the
  // password check above.
  EXPECT_TRUE(Contains(blob, u"A-1"));

  AsUser bob(u"bob");
  // Bob has no value of his own yet, so asking for both groups falls back to the shared blob and
  // must give the same result as asking for it directly.
  for (int mode : {kUserBothGroups, kUserShared}) {
    SCOPED_TRACE(mode);
    BYTE record[kUserSettingInfoSize];
    ASSERT_EQ(pd_LoadUserSettingInfo(printer_, Model(), record, mode, false), 1);
    const std::vector<std::uint8_t> bytes(record, record + kUserSettingInfoSize);
    EXPECT_FALSE(Contains(bytes, kPassword));
    EXPECT_EQ(TextAt(record, k1409), u"A-1");   // the blob's first group
    EXPECT_EQ(TextAt(record, k141E), u"User");  // a neutral second group
    EXPECT_EQ(TextAt(record, k1436), u"User");
  }
  // Even a shared blob written with secrets in it hands none out.
  const auto raw = UserRecord(u"Ann", u"A-1");
  // Writes the blob directly, past the step in pd_StoreUserSettingInfo that removes secrets.
  // Loading therefore has to remove them by itself.
  ASSERT_EQ(pd_WriteBlob(printer_, raw.data(), kUserSettingInfoSize, kBlobUserSettingInfo), 1);
  BYTE record[kUserSettingInfoSize];
  ASSERT_EQ(pd_LoadUserSettingInfo(printer_, Model(), record, kUserBothGroups, false), 1);
  EXPECT_FALSE(Contains(std::vector<std::uint8_t>(record, record + kUserSettingInfoSize), kPassword));
  // Bob's own value wins over the shared one, secrets and all.
  const auto own = UserRecord(u"Bob", u"B-2");
  ASSERT_EQ(pd_StoreUserSettingInfo(printer_, Model(), own.data(), kUserBothGroups), 1);
  ASSERT_EQ(pd_LoadUserSettingInfo(printer_, Model(), record, kUserBothGroups, false), 1);
  EXPECT_EQ(TextAt(record, k141E), u"Bob");
  // Secrets are held back only from the shared record. A user's own password must come back, or it
  // would be lost with the next load and store.
  EXPECT_EQ(TextAt(record, k1427), kPassword);
}

}  // namespace
