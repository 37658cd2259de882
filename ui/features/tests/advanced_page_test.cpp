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

// The page activates although a setting it shows is a text (the job note):
// the list holds the model's advanced settings and the value combo the
// selected one's choice, and the scale rows stay hidden for it.
TEST_F(AdvancedSheet, ThePageShowsItsSettingsBesideATextSetting) {
  RunPage({Look([&](HWND page) {
    HWND list = GetDlgItem(page, IDC_ADV_LIST);
    ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
    WCHAR text[128] = {};
    SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::u16string(text).find(u"Account mode"), 0u);
    WCHAR value[64] = {};
    GetDlgItemTextW(page, IDC_ADV_VALUE, value, 64);
    EXPECT_EQ(std::u16string(value), u"Off");
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, IDC_ADV_SCALE)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, IDC_ADV_MONITOR_NOTE)));
  })});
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

// --- a model with the scale, its switch and a setting described elsewhere --------------------------

// Custom scale (1324) with its percentage (11, 25 to 400) and a setting the
// value combo does not choose (1854): with the sample model's account mode
// the list shows "Custom scale", "Account mode", "Described setting".
class ScaleSheet : public AdvancedSheet {
 protected:
  std::string ExtraSource() override {
    return R"(
record option @o_scale_off
  name  "Off"
  value bool 0
end
record option @o_scale_on
  name  "On"
  value bool 1
end
record setting @s_scale_on id 1324
  name      "Custom scale"
  list-kind 1
  default   1
  option    @o_scale_off @o_scale_on
end
record option @o_scale_min
  name  "Smallest"
  value i16 25
end
record option @o_scale_max
  name  "Largest"
  value i16 400
end
record option @o_scale_step
  name  "Step"
  value i16 1
end
record setting @s_scale id 11
  name      "Scale"
  list-kind 4
  default   1
  option    @o_scale_min @o_scale_max @o_scale_step
end
record option @o_described
  name  "Described setting"
  value text ""
end
record setting @s_described id 1854
  name      "Described setting"
  default   1
  option    @o_described
end
)";
  }
  static constexpr int kScaleEntry = 0;
  static constexpr int kAccountEntry = 1;
  static constexpr int kDescribedEntry = 2;

  enum class Shown { kHidden, kDisabled, kEnabled };
  static Shown StateOf(HWND page, int id) {
    HWND control = GetDlgItem(page, id);
    if (!control || !IsWindowVisible(control)) return Shown::kHidden;
    return IsWindowEnabled(control) ? Shown::kEnabled : Shown::kDisabled;
  }
  std::vector<tarnplat::MessageBoxCall> RangeMessages() {
    std::vector<tarnplat::MessageBoxCall> found;
    for (const tarnplat::MessageBoxCall& call : tarnplat::MessageBoxLog())
      if (call.text.find(u"Scale") != std::u16string::npos) found.push_back(call);
    return found;
  }
};

TEST_F(ScaleSheet, TheListShowsTheModelsSettingsInTheirOrder) {
  std::vector<std::u16string> entries;
  RunPage({Look([&](HWND page) {
    HWND list = GetDlgItem(page, IDC_ADV_LIST);
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      WCHAR text[128] = {};
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      std::u16string entry(text);
      entries.push_back(entry.substr(0, entry.find(u'\t')));
    }
  })});
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[kScaleEntry].find(u"Custom scale"), 0u);
  EXPECT_EQ(entries[kAccountEntry].find(u"Account mode"), 0u);
  EXPECT_EQ(entries[kDescribedEntry].find(u"Described setting"), 0u);
}

// The scale rows show only for the custom-scale entry, editable while the
// switch is on and the user may change settings; the value combo and its
// label show while the entry holds a setting chosen there.
TEST_F(ScaleSheet, ScaleRowsAndValueComboFollowTheSelectedEntry) {
  struct Case {
    int entry;
    std::int64_t scaleOn;
    std::int32_t permission;
    Shown scale;
    Shown combo;
  } const cases[] = {
      {kScaleEntry, 1, 1, Shown::kEnabled, Shown::kEnabled},
      {kScaleEntry, 0, 1, Shown::kDisabled, Shown::kEnabled},
      {kScaleEntry, 1, 0, Shown::kDisabled, Shown::kDisabled},
      {kAccountEntry, 1, 1, Shown::kHidden, Shown::kEnabled},
      {kDescribedEntry, 1, 1, Shown::kHidden, Shown::kHidden},
  };
  for (const Case& c : cases) {
    SetNumber(kFidScaleOn, c.scaleOn);
    sheet_.permission = c.permission;
    std::vector<std::pair<int, Shown>> scale;
    Shown combo = Shown::kHidden;
    Shown label = Shown::kHidden;
    std::vector<UiDriver::Step> steps;
    // A user without change rights cannot pick in the list: the page opens
    // on its first entry.
    if (c.permission) steps.push_back(UiDriver::SelectItem(IDC_ADV_LIST, c.entry));
    steps.push_back(Look([&](HWND page) {
          for (const int id : {IDC_ADV_SCALE, IDC_ADV_SCALE_SPIN, IDC_ADV_SCALE_LABEL, IDC_ADV_SCALE_RANGE})
            scale.emplace_back(id, StateOf(page, id));
          combo = StateOf(page, IDC_ADV_VALUE);
          label = StateOf(page, IDC_ADV_VALUE_LABEL);
        }));
    RunPage(std::move(steps));
    ASSERT_EQ(scale.size(), 4u) << c.entry;
    for (const auto& [id, state] : scale)
      EXPECT_EQ(state, c.scale) << "entry " << c.entry << " switch " << c.scaleOn << " control " << id;
    EXPECT_EQ(combo, c.combo) << "entry " << c.entry << " permission " << c.permission;
    EXPECT_EQ(label, c.combo) << "entry " << c.entry << " permission " << c.permission;
  }
}

// A typed scale is checked against the setting's range when the field loses
// the focus: outside it, the user is told the range and the focus returns.
TEST_F(ScaleSheet, ATypedScaleOutsideTheRangeIsRefusedWithTheRange) {
  struct Case {
    const char16_t* typed;
    bool refused;
    std::int64_t value;  // the setting's value while the page shows
  } const cases[] = {{u"500", true, 100}, {u"24", true, 100}, {u"150", false, 150}, {u"400", false, 400}};
  for (const Case& c : cases) {
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    SetNumber(kFidScaleOn, 1);
    SetNumber(kFidScale, 100);
    bool focusBack = false;
    // What was shown before the sheet is cancelled (leaving the field for
    // the Cancel button checks it once more).
    std::vector<tarnplat::MessageBoxCall> messages;
    std::int64_t scale = 0;
    RunPage({
        UiDriver::SelectItem(IDC_ADV_LIST, kScaleEntry),
        UiDriver::TypeInto(IDC_ADV_SCALE, c.typed),
        UiDriver::Do("focus elsewhere", [](HWND frame) {
          HWND page = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
          SetFocus(GetDlgItem(page, IDC_ADV_LIST));
          return true;
        }),
        Look([&](HWND page) {
          focusBack = GetFocus() == GetDlgItem(page, IDC_ADV_SCALE);
          messages = RangeMessages();
          scale = Number(kFidScale);
        }),
    });
    if (c.refused) {
      ASSERT_EQ(messages.size(), 1u) << std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed));
      EXPECT_EQ(messages[0].text, u"Scale can be set from 25 to 400.");
      EXPECT_EQ(messages[0].caption, String(kIdsAdvancedCaption));
      EXPECT_EQ(messages[0].type, static_cast<UINT>(MB_ICONWARNING));
      EXPECT_TRUE(focusBack);
      EXPECT_EQ(scale, c.value);
    } else {
      EXPECT_TRUE(messages.empty());
      EXPECT_FALSE(focusBack);
      EXPECT_EQ(scale, c.value);
    }
  }
}

// Leaving the page with an out-of-range scale typed keeps the page.
TEST_F(ScaleSheet, LeavingThePageWithAScaleOutsideTheRangeKeepsThePage) {
  SetNumber(kFidScaleOn, 1);
  SetNumber(kFidScale, 100);
  bool stayed = false;
  std::int64_t scale = 0;
  RunPage({
      UiDriver::SelectItem(IDC_ADV_LIST, kScaleEntry),
      UiDriver::TypeInto(IDC_ADV_SCALE, u"500"),
      UiDriver::Do("leave", [](HWND frame) {
        SendMessageW(frame, PSM_SETCURSEL, 1, 0);
        return true;
      }),
      Look([&](HWND page) {
        stayed = GetDlgItem(page, IDC_ADV_SCALE) != nullptr;
        scale = Number(kFidScale);
      }),
  });
  EXPECT_TRUE(stayed);
  EXPECT_EQ(scale, 100);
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
