// Settings copies, sessions, the call context and the page lists.

#include "tarnui/sheet_session.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tarndm/dm_core.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/win32ext.h"
#include "tarnui/page_tables.h"

namespace {

using tarnui::SettingsCopy;
using tarnui::SheetSession;

// A settings copy whose first printer-data byte and blob say which one it is.
struct Copy {
  SettingsCopy settings;
  // The mark goes into byte 0 of the printer data and byte 100 of the DEVMODE, so a test can tell
  // whether both blocks were copied. With the default size of 0 the blob stays as
  // itm_InitSettingsCopy left it. A blob made here belongs to the settings and is released with
  // them in the destructor.
  explicit Copy(std::uint8_t mark, int blobSize = 0) {
    // A constructor cannot use gtest's ASSERT macros, which return from the function, so a failure
    // here is only recorded.
    EXPECT_EQ(itm_InitSettingsCopy(&settings), 1);
    static_cast<std::uint8_t*>(settings.printerData)[0] = mark;
    static_cast<std::uint8_t*>(settings.devmode)[100] = mark;
    if (blobSize > 0) {
      settings.blob = GlobalAlloc(GPTR, static_cast<SIZE_T>(blobSize));
      std::memset(settings.blob, mark, static_cast<std::size_t>(blobSize));
      settings.blobSize = blobSize;
    }
  }
  ~Copy() { itm_FreeSettingsCopy(&settings); }
};

// Looks at the printer data alone; the DEVMODE and the blob need their own checks.
std::uint8_t Mark(const SettingsCopy& copy) { return static_cast<const std::uint8_t*>(copy.printerData)[0]; }

TEST(SettingsCopy, InitCopyAndFree) {
  // Different marks and only one blob: after the copy, b must have changed from mark 2 without a
  // blob to mark 1 with 16 bytes.
  Copy a(1, 16), b(2);
  EXPECT_TRUE(itm_IsSettingsCopyValid(&a.settings));
  EXPECT_EQ(GlobalSize(a.settings.printerData), tarndm::kPrinterDataSize);
  ASSERT_EQ(itm_CopySettings(&b.settings, &a.settings), 1);
  EXPECT_EQ(Mark(b.settings), 1);
  EXPECT_EQ(static_cast<std::uint8_t*>(b.settings.devmode)[100], 1);
  ASSERT_EQ(b.settings.blobSize, 16);
  // The blob is duplicated, not shared: each copy frees its own in its destructor, so a shared
  // pointer would be freed twice.
  EXPECT_NE(b.settings.blob, a.settings.blob);
  EXPECT_EQ(std::memcmp(b.settings.blob, a.settings.blob, 16), 0);
  // An empty blob clears the destination's.
  Copy empty(3);
  // At this point b still holds the 16 bytes taken from a, so the copy has something to clear.
  ASSERT_EQ(itm_CopySettings(&b.settings, &empty.settings), 1);
  EXPECT_EQ(b.settings.blob, nullptr);
  EXPECT_EQ(b.settings.blobSize, 0);
  SettingsCopy invalid{};
  EXPECT_FALSE(itm_IsSettingsCopyValid(&invalid));
  EXPECT_EQ(itm_CopySettings(&invalid, &a.settings), 0);
  // Freeing a copy that holds nothing counts as success, although the same copy is refused as a
  // destination.
  EXPECT_EQ(itm_FreeSettingsCopy(&invalid), 1);
}

TEST(SheetSession, CreateRefusesWithoutSheetOrSettings) {
  tarnui::SheetState sheet;
  Copy settings(1);
  SettingsCopy invalid{};
  EXPECT_EQ(itm_CreateSheetSession(nullptr, nullptr, &settings.settings, nullptr), nullptr);
  EXPECT_EQ(itm_CreateSheetSession(nullptr, &sheet, &invalid, nullptr), nullptr);
  EXPECT_EQ(itm_CreateSheetSession(nullptr, &sheet, nullptr, nullptr), nullptr);
  // Two kinds of null: no address of a pointer is refused with 0, while the address of a pointer
  // that is already null succeeds with 1.
  SheetSession** none = nullptr;
  EXPECT_EQ(itm_DestroySheetSession(none), 0);
  SheetSession* null = nullptr;
  EXPECT_EQ(itm_DestroySheetSession(&null), 1);
}

TEST(SheetSession, RestoreTakesInitialUntilSavedThenSaved) {
  tarnui::SheetState sheet;
  Copy start(1);
  SheetSession* session = itm_CreateSheetSession(nullptr, &sheet, &start.settings, nullptr);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->sheet, &sheet);
  EXPECT_FALSE(itm_IsSettingsCopyValid(&session->saved));
  // Changes the live settings in place, as a page's edit would, and leaves the initial and saved
  // copies alone.
  auto edit = [&](std::uint8_t v) { static_cast<std::uint8_t*>(session->current.printerData)[0] = v; };

  edit(2);
  itm_RestoreSettingsCopy(session, 0);
  EXPECT_EQ(Mark(session->current), 1);  // no saved copy: the initial one

  edit(3);
  ASSERT_EQ(itm_SaveSettingsCopy(session), 1);  // an Apply
  edit(4);
  itm_RestoreSettingsCopy(session, 0);
  EXPECT_EQ(Mark(session->current), 3);  // the applied state
  // The saved copy with mark 3 still exists here; the nonzero second argument passes over it.
  itm_RestoreSettingsCopy(session, 1);
  EXPECT_EQ(Mark(session->current), 1);  // forced: the initial one
  EXPECT_EQ(itm_DestroySheetSession(&session), 1);
  EXPECT_EQ(session, nullptr);
}

TEST(SheetSession, SavedSettingsGivenAtCreation) {
  tarnui::SheetState sheet;
  Copy start(1), saved(7, 4);
  SheetSession* session = itm_CreateSheetSession(nullptr, &sheet, &start.settings, &saved.settings);
  ASSERT_NE(session, nullptr);
  // With a saved copy given at creation, an unforced restore yields mark 7 rather than the initial
  // 1, and brings the 4-byte blob that the initial settings lack.
  itm_RestoreSettingsCopy(session, 0);
  EXPECT_EQ(Mark(session->current), 7);
  EXPECT_EQ(session->current.blobSize, 4);
  itm_DestroySheetSession(&session);
}

TEST(SheetSession, ReferencesKeepItUntilTheLastRelease) {
  tarnui::SheetState sheet;
  Copy start(1);
  SheetSession* first = itm_CreateSheetSession(nullptr, &sheet, &start.settings, nullptr);
  ASSERT_NE(first, nullptr);
  // Each reference is given up by its own itm_DestroySheetSession call, which nulls just the
  // pointer it is handed; second therefore stays usable after first is released.
  SheetSession* second = itm_RetainSheetSession(first);
  // Entries left in the lists go with the session (ASan sees any leak).
  ASSERT_EQ(uiu_ListPush(first->rowStates, 1, 2, first), 1);
  ASSERT_EQ(itm_DestroySheetSession(&first), 1);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(Mark(second->current), 1);  // still alive
  ASSERT_EQ(itm_DestroySheetSession(&second), 1);
}

// Gives each test a page window whose DWLP_USER slot holds a session, which is where the pg_
// functions get it from. The sheet and the starting settings are members, so they outlive the
// session released in TearDown.
class PageWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dialog class matters: DWLP_USER lies in the extra window bytes that dialog windows
    // reserve.
    page_ = CreateWindowExW(0, WC_DIALOG, u"page", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(page_, nullptr);
    sheet_.permission = 1;
    session_ = itm_CreateSheetSession(nullptr, &sheet_, &start_.settings, nullptr);
    ASSERT_NE(session_, nullptr);
    SetWindowLongPtrW(page_, DWLP_USER, reinterpret_cast<LONG_PTR>(session_));
  }
  void TearDown() override {
    // gtest runs TearDown even after a fatal failure in SetUp; session_ may then still be null,
    // which the call accepts.
    itm_DestroySheetSession(&session_);
    tarnplat::ResetWindowModel();
  }
  HWND page_ = nullptr;
  tarnui::SheetState sheet_;
  Copy start_{5, 8};
  SheetSession* session_ = nullptr;
};

TEST_F(PageWindow, PageFindsItsRecords) {
  EXPECT_EQ(pg_GetPageData(page_), session_);
  EXPECT_EQ(pg_GetSheetState(page_), &sheet_);
  void* devmode = nullptr;
  void* printerData = nullptr;
  ASSERT_EQ(pg_GetPageSettings(page_, &devmode, &printerData), 1);
  // The getters hand out the session's own blocks, not copies, so a page that writes through them
  // edits the current settings.
  EXPECT_EQ(devmode, session_->current.devmode);
  EXPECT_EQ(printerData, session_->current.printerData);
  ASSERT_EQ(pg_GetInitialSettings(page_, &devmode, &printerData), 1);
  EXPECT_EQ(printerData, session_->initial.printerData);
  // The DEVMODE is written before the missing second pointer is seen.
  devmode = nullptr;
  EXPECT_EQ(pg_GetPageSettings(page_, &devmode, nullptr), 0);
  EXPECT_EQ(devmode, session_->current.devmode);
  EXPECT_EQ(pg_GetPageSettings(nullptr, &devmode, &printerData), 0);
}

TEST_F(PageWindow, CallContextCarriesTheSession) {
  tarnui::CallContext context;
  // An invented handle that is only stored and compared; no window stands behind it.
  HWND owner = reinterpret_cast<HWND>(std::uintptr_t{0x10});
  ASSERT_EQ(pg_InitCallContext(&context, page_, owner, 12, WM_COMMAND, tarnui::kPageKindModal), 1);
  std::int32_t value = 0;
  std::int16_t kind = 0;
  EXPECT_EQ(pg_GetCallWindow(&context), page_);
  EXPECT_EQ(pg_GetRecordWindow(&context), owner);
  ASSERT_EQ(pg_GetCallPermission(&context, &value), 1);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(pg_GetCallPageClass(&context, &value), 1);
  EXPECT_EQ(value, 12);
  ASSERT_EQ(pg_GetCallPageKind(&context, &kind), 1);
  EXPECT_EQ(kind, tarnui::kPageKindModal);
  void* devmode = nullptr;
  void* printerData = nullptr;
  ASSERT_EQ(pg_GetCallSettings(&context, &devmode, &printerData), 1);
  EXPECT_EQ(printerData, session_->current.printerData);
  tarnui::CallSettings all;
  ASSERT_EQ(pg_GetCallSettingsAll(&context, &all), 1);
  // The 8 bytes come from the fixture's start_{5, 8}, by way of the session's current settings.
  EXPECT_EQ(all.blobSize, 8);
  EXPECT_EQ(all.blob, session_->current.blob);

  // Without a session: no permission, no settings.
  HWND bare = CreateWindowExW(0, WC_DIALOG, u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  // The context is used again on purpose: nothing of the first session may survive the second
  // initialisation.
  ASSERT_EQ(pg_InitCallContext(&context, bare, nullptr, 1, 0, 1), 1);
  ASSERT_EQ(pg_GetCallPermission(&context, &value), 1);
  // The permission getter still succeeds and overwrites the 12 left in value with 0, whereas the
  // settings getter below fails.
  EXPECT_EQ(value, 0);
  EXPECT_EQ(pg_GetCallPrinterData(&context), nullptr);
  EXPECT_EQ(pg_GetCallSettingsAll(&context, &all), 0);
}

TEST(CallContext, ChangedIdsAndNullTolerance) {
  tarnui::CallContext context;
  // Room for two ids and the 0 that ends the list, supplied by GPTR's zero fill. Once set, the
  // list belongs to the context.
  auto* list = static_cast<std::uint16_t*>(GlobalAlloc(GPTR, 3 * sizeof(std::uint16_t)));
  list[0] = 8;
  list[1] = 0x9010;
  ASSERT_EQ(pg_SetChangeResult(&context, 1, list, nullptr), 1);
  EXPECT_EQ(pg_IsIdChanged(&context, 8), 1);
  EXPECT_EQ(pg_IsIdChanged(&context, 0x10000 | 0x9010), 1);  // compared as 16 bits
  EXPECT_EQ(pg_IsIdChanged(&context, 9), 0);
  // A new list frees the old one (ASan would report the leak otherwise).
  auto* second = static_cast<std::uint16_t*>(GlobalAlloc(GPTR, 2 * sizeof(std::uint16_t)));
  second[0] = 9;
  ASSERT_EQ(pg_SetChangeResult(&context, 1, second, nullptr), 1);
  EXPECT_EQ(pg_IsIdChanged(&context, 8), 0);
  std::int32_t code = 0;
  ASSERT_EQ(pg_GetChangeResult(&context, &code), 1);
  EXPECT_EQ(code, 1);
  // The test takes the last list back and frees it, then clears the context's pointer so that it
  // does not dangle. This relies on pg_SetChangedIds not freeing the old list, unlike
  // pg_SetChangeResult.
  GlobalFree(pg_GetChangedIds(&context));
  pg_SetChangedIds(&context, nullptr);

  // The busy calls report a null context as -1; the other calls here answer 0 or null.
  EXPECT_EQ(pg_GetCallBusy(nullptr), -1);
  EXPECT_EQ(pg_SetCallBusy(nullptr, 2), -1);
  EXPECT_EQ(pg_GetCallWindow(nullptr), nullptr);
  EXPECT_EQ(pg_GetCallDefaultHandler(nullptr), nullptr);
  EXPECT_EQ(pg_GetCallPageClass(&context, nullptr), 0);
  EXPECT_EQ(pg_SetCallMessage(nullptr, 1), 0);
  EXPECT_EQ(pg_IsIdChanged(nullptr, 1), 0);
}

TEST_F(PageWindow, PageListsKeepEntries) {
  int a = 1, b = 2;
  EXPECT_EQ(pg_AddPageListData(0, page_, 1040, 0, &a), 0);
  // The same list, page and id again: the answer is 2 and the first entry stays, as the search
  // below still finds a.
  EXPECT_EQ(pg_AddPageListData(0, page_, 1040, 0, &b), 2);
  EXPECT_EQ(pg_AddPageListData(0, page_, 1041, 0, nullptr), -1);
  // Valid list numbers are 0 to 2, so 3 is refused here and -1 at the end.
  EXPECT_EQ(pg_AddPageListData(3, page_, 1041, 0, &b), -1);
  EXPECT_EQ(pg_AddPageListData(2, page_, 1041, 0, &b), 0);
  EXPECT_EQ(pg_FindPageListData(0, page_, 1040, 0), &a);
  EXPECT_EQ(pg_FindPageListData(1, page_, 1040, 0), nullptr);
  EXPECT_EQ(pg_RemovePageListData(0, page_, 1040, 0), 1);
  // A second removal finds nothing, which shows that the repeated add of b stored no hidden entry.
  EXPECT_EQ(pg_RemovePageListData(0, page_, 1040, 0), 0);
  EXPECT_EQ(pg_FindPageListData(0, page_, 1040, 0), nullptr);
  EXPECT_EQ(pg_GetPageList(-1, page_), nullptr);
  // The entry left in list 2 goes with the session.
}

}  // namespace
