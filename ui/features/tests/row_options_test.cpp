// Rebuilding a setting's option list under an open page: the page's
// reference is given back, the list taken again and the value slots follow
// the new list; a failing step leaves neither list nor slots behind.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "feature_sheet.h"
#include "res/devices_test_ids.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/item_store.h"
#include "tarnui/list_controls.h"
#include "tarnui/row_options.h"
#include "tarnui/testing/model_sheet.h"
#include "tarnui/testing/page_in_sheet.h"

namespace row_options_tests {

using namespace tarnui;
using tarnplat::UiDriver;

constexpr std::int32_t kPageClass = 6;
constexpr int kCombo = 1743;
constexpr std::uint16_t kPaper = 8;
// A setting for which the rebuild finds no option list; the last test expects 0 for it.
constexpr std::uint16_t kNoSuchSetting = 0x7A01;

const ControlItem kItems[] = {{kPaper, kRefreshOnActivate | kRefreshAfterChange}};
const ListFormat kList = {kListModeOptions, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};
const ControlRow kRows[] = {{kCombo, 1, kItems, kKindCombo, nullptr, &kList, kNoControl, kNoControl, nullptr}};
const PageControls kControls = {kRows, 1, 0, nullptr, nullptr, 0};
const WndInfo kEntry = {kPageClass, &kControls, nullptr};

// Opens a model sheet over the sample driver and shows one page with a single combo row. The tests
// inspect the page's option cache and value slots from inside the running page.
class RowOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    ctl_InstallControlKit();
    sheet_testing::OpenModelSheet(driver_, tarn::testing::SampleModelSource(), "MAIN.DDD", "MAINFAM.DDD",
                                  {0, 1, kPageClass}, {&kEntry}, &model_, &printer_, &sheet_, &session_);
    // An ASSERT that fails in OpenModelSheet returns from that function only, so the failure has
    // to be asked for here. prepared_ then stays false and TearDown does not close a sheet that
    // never opened fully.
    if (HasFatalFailure()) return;
    prepared_ = true;
  }
  void TearDown() override {
    // The order matters: the windows go first, then the sheet and session, and the control kit,
    // installed first, is removed last.
    tarnplat::ResetWindowModel();
    if (prepared_) {
      sheet_testing::CloseModelSheet(driver_, model_, printer_, &sheet_, &session_);
    }
    ctl_UninstallControlKit();
  }

  // Runs the callback on the open page; cache pointers it reads belong to that page and should not
  // be kept past the call.
  void RunPage(std::function<void(HWND)> look) {
    static const PageTemplate page{IDD_ROW_OPTIONS_TEST_PAGE, PlainPageProc<kPageClass, kPageKindSheet>, kPageClass,
                                   kNoControl, 0, nullptr, 0};
    sheet_testing::RunPageInSheet(session_, page.templateId, page.procedure, u"Options",
                                  {feature_testing::LookAtPage(std::move(look))}, IDCANCEL);
  }

  static OptionListRef* CachedRef(HWND page, std::uint16_t id) {
    // This is the cache's own entry, not a copy, and null when the page has none for the setting.
    return static_cast<OptionListRef*>(uiu_ListFindData(pg_GetOptionCache(page), id, kAnySubkey));
  }

  // Declared before driver_, which is built from it: members are constructed in this order and
  // destroyed in reverse.
  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  SheetState sheet_;
  SheetSession* session_ = nullptr;
  bool prepared_ = false;
};

TEST_F(RowOptions, RebuildTakesTheListAgainWithSlotsForEveryEntry) {
  RunPage([&](HWND page) {
    OptionListRef* before = CachedRef(page, kPaper);
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(before->refs, 1);
    // Copied now, because the rebuild gives this list back and it must not be read through the old
    // reference afterwards.
    const std::int32_t count = before->list->count;
    ASSERT_GT(count, 1);
    // Slots made for a different count are replaced by the new list's.
    ValueCache* cache = itm_FindValueCache(page, kPaper);
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(itm_FreeValueSlots(cache), 1);
    // One slot is certain to be wrong, as count was just asserted to be above 1. Without this step
    // the slotCount check below would pass even if the rebuild left the slots alone.
    ASSERT_EQ(itm_AllocValueSlots(cache, 1), 1);

    EXPECT_EQ(dlg_RebuildRowOptionList(page, kPageClass, kPaper), 1);
    // Looked up afresh, since the entry found before the rebuild may be gone.
    OptionListRef* after = CachedRef(page, kPaper);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->refs, 1);
    EXPECT_EQ(after->list->count, count);
    EXPECT_EQ(itm_FindValueCache(page, kPaper)->slotCount, count);
    // The highest index, count - 1, proves that the slots reach the last entry.
    EXPECT_NE(itm_GetValueSlot(itm_FindValueCache(page, kPaper), count - 1), nullptr);
    // The row must resolve to the very list the cache holds, not to an equal second one.
    EXPECT_EQ(itm_GetRowOptionList(page, &kRows[0], 0), after->list);
  });
}

TEST_F(RowOptions, RefusesAPageWithoutRowsOfTheClass) {
  RunPage([&](HWND page) {
    OptionListRef* before = CachedRef(page, kPaper);
    ASSERT_NE(before, nullptr);
    const OptionList* list = before->list;
    // The sheet has a single entry, for class 6, so class 7 finds no rows.
    EXPECT_EQ(dlg_RebuildRowOptionList(page, kPageClass + 1, kPaper), 0);
    EXPECT_EQ(dlg_RebuildRowOptionList(nullptr, kPageClass, kPaper), 0);
    // Nothing was given back.
    ASSERT_EQ(CachedRef(page, kPaper), before);
    EXPECT_EQ(before->list, list);
    EXPECT_EQ(before->refs, 1);
  });
}

TEST_F(RowOptions, ASettingWithoutAListLeavesNothingBehind) {
  RunPage([&](HWND page) {
    // The page has rows of this class, so the call gets past the check of the previous test and
    // fails over the missing list.
    EXPECT_EQ(dlg_RebuildRowOptionList(page, kPageClass, kNoSuchSetting), 0);
    EXPECT_EQ(CachedRef(page, kNoSuchSetting), nullptr);
    // The page's own list is untouched.
    EXPECT_NE(CachedRef(page, kPaper), nullptr);
  });
}

}  // namespace row_options_tests
