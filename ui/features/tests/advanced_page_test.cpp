// The advanced page's tables and its job-note check, the layout dialog's
// picture choice, played over the sample model as a user would.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "advanced_fixture.h"
#include "advanced_ids.h"
#include "page_set_ids.h"
#include "tarnui/advanced_page.h"
#include "tarnui/guide_pages.h"
#include "tarnui/push_buttons.h"
#include "tarnui/item_store.h"
#include "tarncore/core_base.h"

namespace advanced_page_tests {

using namespace tarnui;
using advanced_testing::ModelSheet;
using tarnplat::UiDriver;

TEST(AdvancedPageTables, RowsListAndDialogs) {
  ASSERT_NE(kAdvancedPageEntry.page, nullptr);
  EXPECT_EQ(kAdvancedPageEntry.page->templateId, static_cast<std::uintptr_t>(IDD_ADVANCED_PAGE));
  EXPECT_EQ(kAdvancedPageEntry.pageClass, PGC_ADVANCED);
  EXPECT_EQ(kAdvancedPageEntry.controls->rowCount, 14);
  EXPECT_EQ(kAdvancedPageEntry.controls->helpContext, kTabHelpContext);
  std::vector<std::int32_t> subs;
  for (std::int32_t i = 0; i < kAdvancedPageEntry.page->subEntryCount; ++i)
    subs.push_back(kAdvancedPageEntry.page->subEntries[i]->pageClass);
  EXPECT_EQ(subs, (std::vector<std::int32_t>{4, 8}));

  // The list, the value combo and the description share the 41 settings, in
  // their order, the placeholder last.
  for (const int control : {IDC_ADV_LIST, IDC_ADV_VALUE, IDC_ADV_DESCRIPTION}) {
    const ControlRow* row = advanced_testing::FindRow(kAdvancedPageEntry, control);
    ASSERT_NE(row, nullptr) << control;
    ASSERT_EQ(row->itemCount, kAdvancedSettingCount);
    EXPECT_EQ(row->items[0].functionId, 457);
    EXPECT_EQ(row->items[2].functionId, kFidScaleOn);
    EXPECT_EQ(row->items[kAdvancedSettingCount - 2].functionId, 471);
    EXPECT_EQ(row->items[kAdvancedSettingCount - 1].functionId, kItemShowsNothing);
  }
  struct Dialog {
    const WndInfo* entry;
    std::int32_t pageClass;
    std::int32_t rows;
    std::int32_t help;
  } const dialogs[] = {{&kBannerDialogEntry, 21, 6, 91030},
                       {&kSlipSheetsEntry, 10, 7, 1550},
                       {&kDialog20Entry, 20, 13, 1990}};
  for (const Dialog& d : dialogs) {
    EXPECT_EQ(d.entry->pageClass, d.pageClass);
    EXPECT_EQ(d.entry->controls->rowCount, d.rows) << d.pageClass;
    EXPECT_EQ(d.entry->controls->helpContext, d.help) << d.pageClass;
    EXPECT_EQ(d.entry->page, nullptr);
  }
}

TEST(LayoutDialog, PictureFollowsPaperOrientationBindingAndFolding) {
  struct Case {
    std::int64_t paper, orientation, binding, fold;
    bool wide;
    std::int32_t picture;
  } const cases[] = {
      {9, 1, 2, 0, false, kLayoutPictureB},      // A4 portrait, short-edge binding
      {9, 1, 2, 0, true, kLayoutPictureWideB},   // ... with the wide pictures
      {9, 1, 1, 0, false, kLayoutPictureA},
      {9, 1, 2, 1, false, kLayoutPictureA},      // another folding turns the choice round
      {9, 2, 1, 3, false, kLayoutPictureA},
      {8, 2, 1, 0, false, kLayoutPictureB},      // A3: the landscape, long-edge case is the other one
      {8, 2, 1, 2, true, kLayoutPictureWideA},
      {283, 2, 2, 0, false, kLayoutPictureA},
      {5, 1, 1, 0, false, kLayoutNoPicture},     // a paper without pictures
      {9, 3, 1, 0, false, kLayoutNoPicture},     // an unknown orientation
      {9, 1, 3, 0, false, kLayoutNoPicture},     // an unknown binding
  };
  for (const Case& c : cases)
    EXPECT_EQ(dlg_ChooseLayoutPicture(c.paper, c.orientation, c.binding, c.fold, c.wide), c.picture)
        << c.paper << " " << c.orientation << " " << c.binding << " " << c.fold << " " << c.wide;
}

// --- the advanced page over the sample model ------------------------------------------------------

class AdvancedSheet : public ModelSheet {
 protected:
  // Plays the steps on the advanced page (the first of two pages).
  void RunPage(std::vector<UiDriver::Step> steps) {
    RunPages({&kAdvancedPageTemplate, &advanced_testing::kOtherPage}, std::move(steps));
  }
  std::vector<tarnplat::MessageBoxCall> RequiredTextMessages() {
    std::vector<tarnplat::MessageBoxCall> found;
    for (const tarnplat::MessageBoxCall& call : tarnplat::MessageBoxLog())
      if (call.text.find(u"Job note") != std::u16string::npos) found.push_back(call);
    return found;
  }
};

TEST_F(AdvancedSheet, ANoteSwitchedOnWithoutTextKeepsThePageAndTells) {
  ASSERT_EQ(Number(kFidNoteOn), 0);
  bool stayed = false;
  bool focused = false;
  RunPage({
      UiDriver::Click(IDC_ADV_NOTE_ON),
      UiDriver::Do("leave", [](HWND frame) {
        SendMessageW(frame, PSM_SETCURSEL, 1, 0);
        return true;
      }),
      Look([&](HWND page) {
        stayed = GetDlgItem(page, IDC_ADV_NOTE) != nullptr;
        focused = GetFocus() == GetDlgItem(page, IDC_ADV_NOTE);
        EXPECT_EQ(Number(kFidNoteOn), 1);
      }),
  });
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(focused);
  const auto messages = RequiredTextMessages();
  ASSERT_EQ(messages.size(), 1u);
  // Both settings' names, the switch's state and what the note lacks.
  EXPECT_EQ(messages[0].text,
            u"Add a job note is \"On\", but Job note is (not entered). Enter a note or turn the switch off.");
  EXPECT_EQ(messages[0].caption, String(265));
  EXPECT_EQ(messages[0].type, static_cast<UINT>(MB_ICONWARNING));
}

TEST_F(AdvancedSheet, ANoteWithTextOrSwitchedOffLetsThePageGo) {
  struct Case {
    bool switchOn;
    const char16_t* text;
  } const cases[] = {{true, u"Room 4"}, {false, u""}};
  for (const Case& c : cases) {
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    bool left = false;
    std::vector<UiDriver::Step> steps;
    if (c.switchOn) steps.push_back(UiDriver::Click(IDC_ADV_NOTE_ON));
    steps.push_back(UiDriver::TypeInto(IDC_ADV_NOTE, c.text));
    steps.push_back(UiDriver::Do("leave", [](HWND frame) {
      SendMessageW(frame, PSM_SETCURSEL, 1, 0);
      return true;
    }));
    steps.push_back(Look([&](HWND page) { left = GetDlgItem(page, IDC_ADV_NOTE) == nullptr; }));
    RunPage(std::move(steps));
    EXPECT_TRUE(left) << c.switchOn;
    EXPECT_TRUE(RequiredTextMessages().empty()) << c.switchOn;
  }
}

TEST_F(AdvancedSheet, TheFontButtonWaitsForTheNote) {
  bool focused = false;
  RunPage({
      UiDriver::Click(IDC_ADV_NOTE_ON),
      UiDriver::Click(IDC_ADV_FONTS),
      Look([&](HWND page) { focused = GetFocus() == GetDlgItem(page, IDC_ADV_NOTE); }),
  });
  EXPECT_TRUE(focused);
  EXPECT_EQ(RequiredTextMessages().size(), 1u);
}

TEST_F(AdvancedSheet, RestoreDefaultsPutsTheNoteBackForAUserWithoutChangeRights) {
  sheet_.permission = 0;
  SetNumber(kFidNoteOn, 1);
  RunPage({
      UiDriver::Click(kIdDefaults),
      Look([&](HWND page) {
        EXPECT_EQ(Number(kFidNoteOn), 0);
        EXPECT_EQ(IsDlgButtonChecked(page, IDC_ADV_NOTE_ON), BST_UNCHECKED);
      }),
  });
}

}  // namespace advanced_page_tests

namespace advanced_page_tests {

// The main page opens the guide and the banner, slip-sheet and layout
// dialogs from templates of its own; their installed procedures run them.
TEST(AdvancedPageTables, InstalledProceduresRunTheDialogsWhereverTheyOpen) {
  ASSERT_EQ(feat_InstallFeaturePages(), 1);
  struct Case {
    std::int32_t pageClass;
    DLGPROC procedure;
  } const cases[] = {{21, dlg_BannerDialogProc}, {10, dlg_Dialog10Proc}, {20, dlg_Dialog20Proc},
                     {58, gde_GuidePage1Proc},   {59, gde_GuidePage2Proc}, {60, gde_GuidePage3Proc}};
  for (const Case& c : cases) {
    const PageTemplate plain{1, PlainPageProc<1, kPageKindModal>, c.pageClass, kNoControl, 0, nullptr, 0};
    EXPECT_EQ(ctl_PageProcedure(&plain), c.procedure) << c.pageClass;
  }
  // A class nobody installed keeps the template's own procedure.
  const PageTemplate other{1, PlainPageProc<1, kPageKindModal>, 41, kNoControl, 0, nullptr, 0};
  EXPECT_EQ(ctl_PageProcedure(&other), other.procedure);
  EXPECT_EQ(ctl_PageProcedure(nullptr), nullptr);
  EXPECT_EQ(ctl_InstallPageProcedure(61, gde_GuidePage1Proc), 0);
}

}  // namespace advanced_page_tests
