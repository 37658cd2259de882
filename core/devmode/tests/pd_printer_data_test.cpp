// The per-printer settings block: loading (defaults, the stored blob, the
// user's fields laid over, the printer's identity only with rights), storing
// without the user's identity, the export, the user-mode driver name and the
// driver's files.
#include <cstring>

#include "devmode_fixture.h"
#include "migrate_support.h"
#include "tarncore/core_base.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/printer_data.h"
#include "tarndm/dm_core.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/as_user.h"
#include "tarnplat/winspool.h"
#include "tarnstore/pd_blob.h"
#include "tarnstore/pd_user.h"

namespace dmtest {
namespace {

using namespace tarndevmode;

// Size in bytes of a whole settings block. A stored blob may be shorter, but a loaded block always
// has this length, and setting 0x200A inside it says so after loading.
constexpr DWORD kPdBlockSize = 6148;
constexpr const char16_t* kLockedPrinter = u"Locked TQ820";

// Besides printer_ and model_ from the base fixture, each test gets full_, a full-access handle
// for planting and inspecting what the printer stores, and a second printer whose full access
// depends on the caller being an administrator. Loading is mostly done through printer_ and
// checked through full_, so the two views of one printer must agree.
class PrinterDataStore : public DevmodeTest {
 protected:
  void SetUp() override {
    DevmodeTest::SetUp();
    // The final TRUE sets this printer apart: a caller who is no administrator is refused
    // PRINTER_ALL_ACCESS on it but can still open it with PRINTER_ACCESS_USE.
    ASSERT_TRUE(
        tarn_AddPrinter(kLockedPrinter, tarn::testing::kSampleDriverName, u"LPT1:", PRINTER_ATTRIBUTE_LOCAL, TRUE));
    full_ = Open(tarn::testing::kSamplePrinterName, PRINTER_ALL_ACCESS);
    ASSERT_NE(full_, nullptr);
  }
  void TearDown() override {
    for (HANDLE h : opened_) ClosePrinter(h);
    // OpenLockedAsAdmin leaves the caller set to 0, so this keeps that state from reaching the
    // next test.
    tarn_SetSpoolerCallerAdmin(-1);
    DevmodeTest::TearDown();
  }
  // Returns null on refusal without failing the test, so callers check the handle themselves. A
  // handle that is returned belongs to opened_ and is closed in TearDown; a test must not close
  // it.
  HANDLE Open(const char16_t* name, ACCESS_MASK access) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(name), &h, &defaults)) return nullptr;
    opened_.push_back(h);
    return h;
  }
  // The caller is an administrator only while the handle is being opened. The handle keeps the
  // rights it was granted, so a test can write through it although the caller is an ordinary user
  // again. The state is set to 0 afterwards, not put back to what it was.
  HANDLE OpenLockedAsAdmin() {
    tarn_SetSpoolerCallerAdmin(1);
    HANDLE h = Open(kLockedPrinter, PRINTER_ALL_ACCESS);
    tarn_SetSpoolerCallerAdmin(0);
    return h;
  }
  // The default block as a stored blob of another version.
  Bytes StoreBlock(HANDLE printer, WORD version, WORD revision, const std::u16string& user = u"Someone") {
    // Works on a copy, so printerData_ stays the plain default block that other helpers start
    // from. Version and revision are set separately because loading treats them differently.
    Bytes b = printerData_;
    SetSetting(nullptr, b.data(), 0x200C, 3, version);
    SetSetting(nullptr, b.data(), 0x200B, 3, revision);
    // A mark that the tests look for after loading, to see that the stored block was carried over.
    SetSetting(nullptr, b.data(), 0x1407, 3, 3);
    SetSettingText(nullptr, b.data(), 0x141E, user);
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one. The other helpers with a result do the same.
    EXPECT_EQ(pd_WriteBlob(printer, b.data(), kPdBlockSize, tarnstore::kBlobPrinterData), 1);
    return b;
  }
  // Reads the blob directly and not through pd_LoadPrinterData, so the bytes are seen before any
  // migration or laying over of user fields.
  Bytes StoredBlob(HANDLE printer) {
    Bytes b(kPdBlockSize);
    DWORD size = kPdBlockSize;
    EXPECT_EQ(pd_ReadBlob(printer, tarnstore::kBlobPrinterData, b.data(), &size), 1);
    return b;
  }
  // Stores a user record whose user name is `user`.
  void StoreUserRecord(HANDLE printer, const std::u16string& user) {
    // The record is built from a default block in which only the name differs, then stored for the
    // current user with both groups of fields.
    Bytes b = printerData_;
    SetSettingText(nullptr, b.data(), 0x141E, user);
    BYTE record[tarnstore::kUserSettingInfoSize];
    ASSERT_EQ(pd_BuildUserSettingInfo(printer, model_, b.data(), record), 1);
    ASSERT_EQ(pd_StoreUserSettingInfo(printer, model_, record, tarnstore::kUserBothGroups), 1);
  }
  std::u16string UserRecordName(HANDLE printer) {
    BYTE record[tarnstore::kUserSettingInfoSize];
    EXPECT_EQ(pd_LoadUserSettingInfo(printer, model_, record, tarnstore::kUserBothGroups, false), 1);
    // The name is read by laying the record over a scratch block, so the test need not know where
    // the record keeps it.
    Bytes b = printerData_;
    EXPECT_EQ(pd_ApplyUserSettingInfo(b.data(), record, tarnstore::kUserBothGroups), 1);
    return GetSettingText(nullptr, b.data(), 0x141E);
  }
  bool HasPrnId(HANDLE printer) {
    BYTE id[tarnstore::kPrnIdSize];
    return pd_ReadPrnId(printer, id) == 1;
  }
  std::u16string PrinterDataText(HANDLE printer, const char16_t* name) {
    WCHAR text[260] = {};
    DWORD type = 0, needed = 0;
    if (GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(text), sizeof text,
                        &needed) != ERROR_SUCCESS ||
        type != REG_SZ)
      return u"<none>";
    return text;
  }
  // The file is written before the context is opened again, so that the new context sees it.
  // printerData_ is not rebuilt and still holds the defaults from before the change; tests that
  // need the new defaults build them again.
  void ReopenModelWithConfig(const std::string& cfg) {
    ASSERT_TRUE(driver_.Write("VTQ8FAM.cfg", cfg));
    ddd_CloseContext(model_);
    model_ = ddd_OpenContext(printer_);
    ASSERT_NE(model_, nullptr);
  }

  // Also listed in opened_, so it needs no closing of its own.
  HANDLE full_ = nullptr;
  std::vector<HANDLE> opened_;
};

// The configuration turns setting 0x1003 from 1 to 0, so the result can be told from the block the
// fixture built earlier. The whole block is compared with a fresh set of defaults from the same
// context.
TEST_F(PrinterDataStore, WithoutABlobTheDefaultsAreLoaded) {
  ASSERT_EQ(GetSetting(nullptr, printerData_.data(), 0x1003), 1);  // the model's default
  ReopenModelWithConfig("[Venspar_TQ820_d]\nOption_HardDisk.enforced=off\n");
  Bytes devmode(5896), expected(kPdBlockSize);
  ASSERT_TRUE(fid_BuildDefaults(model_, devmode.data(), expected.data(), kDummyDeviceName));

  // The fill makes any byte that loading leaves unwritten show up in the comparison.
  Bytes dst(kPdBlockSize, 0xEE);
  EXPECT_EQ(pd_LoadPrinterData(printer_, dst.data(), model_), 1);
  EXPECT_EQ(dst, expected);
  EXPECT_EQ(GetSetting(nullptr, dst.data(), 0x1003), 0);
  EXPECT_EQ(pd_LoadPrinterData(nullptr, dst.data(), model_), 0);
  EXPECT_EQ(pd_LoadPrinterData(printer_, nullptr, model_), 0);
  EXPECT_EQ(pd_LoadPrinterData(printer_, dst.data(), nullptr), 0);
}

TEST_F(PrinterDataStore, TheEnforcedSettingsAreLaidOverAStoredBlock) {
  Bytes b = StoreBlock(full_, 21048, 8599);
  ASSERT_EQ(GetSetting(nullptr, b.data(), 0x1003), 1);
  // Stored as off while the configuration below preselects it as on, so the two sources disagree
  // and the result shows which one wins. The blob is then written again, replacing the one from
  // StoreBlock.
  SetSetting(nullptr, b.data(), 0x1002, 1, 0);
  ASSERT_EQ(pd_WriteBlob(full_, b.data(), kPdBlockSize, tarnstore::kBlobPrinterData), 1);
  ReopenModelWithConfig("[Venspar_TQ820_d]\nOption_HardDisk.enforced=off\nOption_OCT.default=on\n");
  Bytes dst(kPdBlockSize);
  ASSERT_EQ(pd_LoadPrinterData(printer_, dst.data(), model_), 1);
  EXPECT_EQ(GetSetting(nullptr, dst.data(), 0x1003), 0);  // enforced
  EXPECT_EQ(GetSetting(nullptr, dst.data(), 0x1002), 0);  // only preselected: the stored value stays
}

// Only the revision decides between copying and migrating here: 8599 is current, so the block is
// taken as it is, although its version 0x5100 (20736) is not the current 21048.
TEST_F(PrinterDataStore, ABlobOfTheCurrentRevisionIsCopiedWhateverItsDriverVersion) {
  StoreBlock(full_, 0x5100, 8599);
  Bytes dst(kPdBlockSize);
  ASSERT_EQ(pd_LoadPrinterData(printer_, dst.data(), model_), 1);
  EXPECT_EQ(GetSetting(nullptr, dst.data(), 0x200C), 0x5100);  // a migration would have taken defaults
  EXPECT_EQ(GetSetting(nullptr, dst.data(), 0x1407), 3);
}

// Revision 8000 is below 8599, so the block is converted: revision and version come out as the
// current ones, while the mark in 0x1407 survives.
TEST_F(PrinterDataStore, AnOlderRevisionIsMigrated) {
  StoreBlock(full_, 0x5140, 8000);
  Bytes dst(kPdBlockSize);
  ASSERT_EQ(pd_LoadPrinterData(printer_, dst.data(), model_), 1);
  EXPECT_EQ(GetSetting(nullptr, dst.data(), 0x200B), 8599);
  EXPECT_EQ(GetSetting(nullptr, dst.data(), 0x200C), 21048);
  EXPECT_EQ(GetSetting(nullptr, dst.data(), 0x1407), 3);
}

TEST_F(PrinterDataStore, ABlobShorterThanABlockIsReadIntoAWholeOne) {
  Bytes b = printerData_;
  SetSetting(nullptr, b.data(), 0x200B, 3, 8000);
  SetSetting(nullptr, b.data(), 0x200C, 3, 0x5140);
  // The block's own size field is made to match the 3000 bytes that are stored; after loading it
  // must read 6148.
  SetSetting(nullptr, b.data(), 0x200A, 3, 3000);
  SetSetting(nullptr, b.data(), 0x1407, 3, 3);
  ASSERT_EQ(pd_WriteBlob(full_, b.data(), 3000, tarnstore::kBlobPrinterData), 1);
  Bytes dst(kPdBlockSize);
  ASSERT_EQ(pd_LoadPrinterData(printer_, dst.data(), model_), 1);
  EXPECT_EQ(GetSetting(nullptr, dst.data(), 0x1407), 3);
  EXPECT_EQ(GetSetting(nullptr, dst.data(), 0x200A), kPdBlockSize);
}

TEST_F(PrinterDataStore, TheUsersRecordIsLaidOverTheStoredBlock) {
  StoreUserRecord(full_, u"Ann");
  StoreBlock(full_, 21048, 8599, u"Someone");
  Bytes dst(kPdBlockSize);
  ASSERT_EQ(pd_LoadPrinterData(printer_, dst.data(), model_), 1);
  EXPECT_EQ(GetSettingText(nullptr, dst.data(), 0x141E), u"Ann");
  {
    // The same printer_ handle is used for both users, so the user is looked up at each load and
    // not fixed when the handle was opened.
    tarn::testing::AsUser bob(u"bob");  // no record of his own: neutral fields
    ASSERT_EQ(pd_LoadPrinterData(printer_, dst.data(), model_), 1);
    EXPECT_NE(GetSettingText(nullptr, dst.data(), 0x141E), u"Ann");
    EXPECT_NE(GetSettingText(nullptr, dst.data(), 0x141E), u"Someone");
  }
}

TEST_F(PrinterDataStore, TheIdentityIsMadeOnlyByACallerWithRights) {
  StoreBlock(full_, 21048, 8599);
  ASSERT_FALSE(HasPrnId(full_));
  Bytes dst(kPdBlockSize);
  ASSERT_EQ(pd_LoadPrinterData(printer_, dst.data(), model_), 1);  // a handle of its own with full access
  EXPECT_TRUE(HasPrnId(full_));

  HANDLE admin = OpenLockedAsAdmin();
  ASSERT_NE(admin, nullptr);
  StoreBlock(admin, 21048, 8599);
  HANDLE user = Open(kLockedPrinter, PRINTER_ACCESS_USE);
  ASSERT_NE(user, nullptr);
  // Proves the precondition of the next step: this caller really cannot get full access, so
  // loading has no way to a handle that could write the identity.
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE refused = nullptr;
  ASSERT_FALSE(OpenPrinterW(const_cast<LPWSTR>(kLockedPrinter), &refused, &all));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  ASSERT_EQ(pd_LoadPrinterData(user, dst.data(), model_), 1);
  EXPECT_EQ(GetSetting(nullptr, dst.data(), 0x1407), 3);  // still loaded, read-only
  // Asked through the administrator's handle, so that a missing right to read cannot pass for a
  // missing identity.
  EXPECT_FALSE(HasPrnId(admin));
}

// Here the version matters and not the revision. At 21048 the name in the block is never shown to
// a user without a record, but at 0x4004 (16388) the name in the block becomes that user's own
// record and also appears in the loaded block.
TEST_F(PrinterDataStore, AnOldBlockHandsItsUserFieldsToTheUser) {
  StoreBlock(full_, 0x4004, 8599, u"Carol");
  ASSERT_EQ(pd_HasUserSettingInfo(full_, model_), 0);
  Bytes dst(kPdBlockSize);
  ASSERT_EQ(pd_LoadPrinterData(printer_, dst.data(), model_), 1);
  EXPECT_EQ(pd_HasUserSettingInfo(full_, model_), 1);
  EXPECT_EQ(UserRecordName(full_), u"Carol");
  EXPECT_EQ(GetSettingText(nullptr, dst.data(), 0x141E), u"Carol");

  // Once the user has a record, it is laid over an old block too.
  StoreUserRecord(full_, u"Dave");
  ASSERT_EQ(pd_LoadPrinterData(printer_, dst.data(), model_), 1);
  EXPECT_EQ(GetSettingText(nullptr, dst.data(), 0x141E), u"Dave");
}

TEST_F(PrinterDataStore, TheStoredBlockHoldsNoUserIdentity) {
  Bytes block = printerData_;
  SetSettingText(nullptr, block.data(), 0x141E, u"Ann");
  SetSettingText(nullptr, block.data(), 0x1436, u"Ann's mail");
  SetSettingText(nullptr, block.data(), 0x1409, u"4711");
  SetSetting(nullptr, block.data(), 0x1407, 3, 3);
  const Bytes before = block;

  // The expected blob is the caller's block with a neutralised record laid over it. Comparing
  // whole blocks then shows that storing changes the user's fields and nothing else, such as the 3
  // in 0x1407.
  BYTE neutral[tarnstore::kUserSettingInfoSize];
  ASSERT_EQ(pd_BuildUserSettingInfo(full_, model_, block.data(), neutral), 1);
  pd_NeutraliseUserFields(0, neutral);
  Bytes expected = block;
  ASSERT_EQ(pd_ApplyUserSettingInfo(expected.data(), neutral, tarnstore::kUserBothGroups), 1);

  EXPECT_EQ(pd_SavePrinterSettings(full_, block.data(), model_, 1), 1);
  EXPECT_EQ(block, before);  // the caller keeps the user's own fields
  Bytes stored = StoredBlob(full_);
  EXPECT_EQ(stored, expected);
  EXPECT_NE(GetSettingText(nullptr, stored.data(), 0x141E), u"Ann");
  EXPECT_NE(GetSettingText(nullptr, stored.data(), 0x141E), u"");
  // The neutral form is not simply empty: 0x141E and 0x1436 receive the same non-empty text, while
  // 0x1409 is cleared.
  EXPECT_EQ(GetSettingText(nullptr, stored.data(), 0x141E), GetSettingText(nullptr, stored.data(), 0x1436));
  EXPECT_EQ(GetSettingText(nullptr, stored.data(), 0x1409), u"");
  EXPECT_EQ(GetSetting(nullptr, stored.data(), 0x1407), 3);
  // Nor did storing make the fields any user's.
  EXPECT_EQ(pd_HasUserSettingInfo(full_, model_), 0);
  EXPECT_EQ(PrinterDataText(full_, kUserModeDriverValue), u"tarndraw.dll");
}

// The handle has no right to write, so the store fails. The caller's block must come back
// unchanged on this path as well as after success, or the user would lose the name from the
// settings in memory.
TEST_F(PrinterDataStore, AFailedStoreLeavesTheCallersFieldsAsTheyWere) {
  HANDLE user = Open(kLockedPrinter, PRINTER_ACCESS_USE);
  ASSERT_NE(user, nullptr);
  Bytes block = printerData_;
  SetSettingText(nullptr, block.data(), 0x141E, u"Ann");
  const Bytes before = block;
  EXPECT_EQ(pd_SavePrinterSettings(user, block.data(), model_, 1), 0);
  EXPECT_EQ(block, before);
  // A null buffer only asks for the size; the result 0 shows that the failed store left no blob
  // behind.
  DWORD size = 0;
  EXPECT_EQ(pd_ReadBlob(user, tarnstore::kBlobPrinterData, nullptr, &size), 0);
}

TEST_F(PrinterDataStore, WithoutStoringOnlyTheDriverNameIsWritten) {
  Bytes block = printerData_;
  // The result speaks only of storing the block, so it is 0 here although the driver name has been
  // written.
  EXPECT_EQ(pd_SavePrinterSettings(printer_, block.data(), model_, 0), 0);
  EXPECT_EQ(PrinterDataText(full_, kUserModeDriverValue), u"tarndraw.dll");
  DWORD size = 0;
  EXPECT_EQ(pd_ReadBlob(full_, tarnstore::kBlobPrinterData, nullptr, &size), 0);
  EXPECT_EQ(pd_WriteUserModeDriverName(nullptr), 0);
  // A user without rights cannot write it.
  HANDLE user = Open(kLockedPrinter, PRINTER_ACCESS_USE);
  EXPECT_EQ(pd_WriteUserModeDriverName(user), 0);
}

TEST_F(PrinterDataStore, GetUpgradedPrinterDataAnswersTheSizeOrTheLoadedBlock) {
  StoreBlock(full_, 0x5140, 8000);
  // Taken before the first call and compared at the end, so that refused and successful calls
  // alike must release the resource file they bind.
  const std::uint32_t references = utl_ResourceFileRefCount();
  DWORD size = 0;
  EXPECT_EQ(GetUpgradedPrinterData(printer_, nullptr, &size), TRUE);
  EXPECT_EQ(size, kPdBlockSize);
  // Without a buffer, only a size of 0 counts as a question; any other size is an error.
  size = 5;
  EXPECT_EQ(GetUpgradedPrinterData(printer_, nullptr, &size), FALSE);
  EXPECT_EQ(GetUpgradedPrinterData(printer_, nullptr, nullptr), FALSE);

  Bytes buffer(kPdBlockSize, 0xEE);
  // 6000 is less than 6148, so the call is refused, and the buffer must keep its fill to the last
  // byte instead of receiving part of a block.
  size = 6000;
  EXPECT_EQ(GetUpgradedPrinterData(printer_, buffer.data(), &size), FALSE);
  EXPECT_EQ(buffer, Bytes(kPdBlockSize, 0xEE));

  size = kPdBlockSize;
  ASSERT_EQ(GetUpgradedPrinterData(printer_, buffer.data(), &size), TRUE);
  Bytes expected(kPdBlockSize);
  ASSERT_EQ(pd_LoadPrinterData(printer_, expected.data(), model_), 1);
  EXPECT_EQ(buffer, expected);
  EXPECT_EQ(GetSetting(nullptr, buffer.data(), 0x200B), 8599);
  EXPECT_EQ(utl_ResourceFileRefCount(), references);
}

TEST_F(PrinterDataStore, DriverDirectoryAndFilePaths) {
  // The directory is returned with its trailing backslash, so a file name can be appended
  // directly.
  const std::u16string dir = std::u16string(tarn::testing::kSpoolDriverDir) + u"\\";
  WCHAR* d = utl_GetDriverDirectory(printer_);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(std::u16string(d), dir);
  // The caller owns the returned string and releases it with GlobalFree; the same holds for the
  // file path below.
  GlobalFree(d);

  WCHAR* path = utl_GetDriverFilePath(printer_, kGraphicsDriverFileSelector);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::u16string(path), dir + u"tarndraw.dll");
  GlobalFree(path);
  EXPECT_EQ(utl_GetDriverFilePath(printer_, 12), nullptr);  // no such selector
  EXPECT_EQ(utl_GetDriverDirectory(nullptr), nullptr);
}

// The directory is found through ".dll" in any case. The first match counts: in
// C:\Drivers\x.dll\tarndraw.dll it is the one in x.dll, and the backslash before it ends the
// result, giving C:\Drivers\. A path with no ".dll" gives null.
TEST_F(PrinterDataStore, ADriverPathWithoutADllHasNoDirectory) {
  struct Case {
    const char16_t* driverPath;
    const char16_t* expected;
  } cases[] = {
      {u"C:\\Drivers\\TARNDRAW.Dll", u"C:\\Drivers\\"},
      {u"C:\\Drivers\\x.dll\\tarndraw.dll", u"C:\\Drivers\\"},
      {u"C:\\Drivers\\tarndraw.drv", nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The letter advances only in the next line, so driver and printer share it: A for the first
    // case, then B and C. Each case thus has a driver and printer of its own.
    const std::u16string driver = u"Driver " + std::u16string(1, u'A' + n);
    const std::u16string name = u"Printer " + std::u16string(1, u'A' + n++);
    ASSERT_TRUE(tarn_InstallPrinterDriver(driver.c_str(), u"C:\\Drivers", c.driverPath, u"VTQ820D.DDD", u"tarnui.dll",
                                          nullptr));
    ASSERT_TRUE(tarn_AddPrinter(name.c_str(), driver.c_str(), u"LPT1:", PRINTER_ATTRIBUTE_LOCAL, FALSE));
    HANDLE h = Open(name.c_str(), PRINTER_ACCESS_USE);
    ASSERT_NE(h, nullptr);
    WCHAR* d = utl_GetDriverDirectory(h);
    if (c.expected) {
      ASSERT_NE(d, nullptr) << Narrow(c.driverPath);
      EXPECT_EQ(std::u16string(d), c.expected);
    } else {
      EXPECT_EQ(d, nullptr) << Narrow(c.driverPath);
    }
    // In the last case d is null, which GlobalFree accepts.
    GlobalFree(d);
  }
}

}  // namespace
}  // namespace dmtest
