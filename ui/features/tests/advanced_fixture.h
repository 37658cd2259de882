// A sheet over the sample model with the settings of the advanced page, the
// about box and the guide, and the steps the tests play on its pages.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "feature_sheet.h"
#include "res/advanced_test_ids.h"
#include "tarncore/fid.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/feature_pages.h"
#include "tarnui/page_sets.h"
#include "tarnui/testing/model_sheet.h"

namespace advanced_testing {

using namespace tarnui;

// The job note pair, the guide's step and first choice, and the about box's
// notice switches.
inline const char kAdvancedSettingsSource[] = R"(
record option @o_note_off
  name  "Off"
  value u16 0
end
record option @o_note_on
  name  "On"
  value u16 1
end
record setting @s_note_on id 5146
  name      "Add a job note"
  list-kind 1
  default   2
  option    @o_note_on @o_note_off
end
record option @o_note_text
  name  "Job note"
  value text ""
end
record setting @s_note_text id 5147
  name      "Job note"
  default   1
  option    @o_note_text
end
record option @o_step_0
  name  "Outside the guide"
  value u16 0
end
record option @o_step_1
  name  "Layout"
  value u16 1
end
record option @o_step_2
  name  "Finishing"
  value u16 2
end
record option @o_step_3
  name  "Check"
  value u16 3
end
record setting @s_guide_step id 1887
  name      "Guide step"
  list-kind 1
  default   1
  option    @o_step_0 @o_step_1 @o_step_2 @o_step_3
end
record option @o_choice_0
  name  "One page"
  value u16 0
end
record option @o_choice_1
  name  "Two pages"
  value u16 1
end
record option @o_choice_2
  name  "Four pages"
  value u16 2
end
record setting @s_guide_choice id 1882
  name      "Layout"
  list-kind 1
  default   1
  option    @o_choice_0 @o_choice_1 @o_choice_2
end
)";

// A second page to leave the tested page for.
constexpr std::int32_t kOtherPageClass = 53;
// A page with no control rows. The zero row count matters because the rows pointer is null:
// FindRow's loop ends before reading it.
inline constexpr PageControls kNoRows{nullptr, 0, 0, nullptr, nullptr, 0};
inline const WndInfo kOtherEntry{kOtherPageClass, &kNoRows, nullptr};
// Its class is the one kOtherEntry carries, so the sheet opened in SetUp has an entry for this
// page when a test switches to it.
inline const PageTemplate kOtherPage{IDD_OTHER_TEST_PAGE, PlainPageProc<kOtherPageClass, kPageKindSheet>,
                                     kOtherPageClass, kNoControl, 0, nullptr, 0};

// Linear search that returns the first match as a pointer into the entry's own table, or null when
// no row has the id. The entry must have controls.
inline const ControlRow* FindRow(const WndInfo& entry, std::int32_t controlId) {
  for (std::int32_t i = 0; i < entry.controls->rowCount; ++i)
    if (entry.controls->rows[i].controlId == controlId) return &entry.controls->rows[i];
  return nullptr;
}

// SetUp builds the model and session once per test. RunPages can then run several sheets in turn
// on that session, so settings and permission carry over from one run to the next unless the test
// resets them.
class ModelSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    ctl_InstallControlKit();
    ASSERT_EQ(feat_InstallFeaturePages(), 1);
    // The model source is the sample, then the settings above, then the test's own. Both hooks are
    // virtual and are called here, after construction, so a derived fixture's override takes
    // effect.
    sheet_testing::OpenModelSheet(driver_, tarn::testing::WithSettings(SampleSource(), kAdvancedSettingsSource + ExtraSource()),
                                  "MAIN.DDD",
                                  "MAINFAM.DDD", {0, 1, PGC_ADVANCED},
                                  {pg_ResolvePageEntry(pg_BuiltinTabEntry(IDD_ADVANCED_PAGE)), pg_PageClassEntry(8),
                                   pg_PageClassEntry(58), pg_PageClassEntry(59), pg_PageClassEntry(60),
                                   pg_PageClassEntry(20), pg_PageClassEntry(25),
                                   pg_ResolvePageEntry(pg_BuiltinTabEntry(IDD_FAX_PAGE)), &kOtherEntry},
                                  &model_, &printer_, &sheet_, &session_);
    // A fatal assertion in the helper leaves only the helper, so it is checked here before the
    // session counts as open.
    if (HasFatalFailure()) return;
    prepared_ = true;
  }
  // The sample model, or a shape of it a test needs.
  virtual std::string SampleSource() { return tarn::testing::SampleModelSource(); }
  // Settings a test adds to the model.
  virtual std::string ExtraSource() { return {}; }
  // GoogleTest runs this even after SetUp failed, hence the test of prepared_ before closing the
  // session.
  void TearDown() override {
    // Done while the session still exists, because pages and dialogs are given its pointer when
    // they are created.
    tarnplat::ResetWindowModel();
    if (prepared_) {
      sheet_testing::CloseModelSheet(driver_, model_, printer_, &sheet_, &session_);
    }
    ctl_UninstallControlKit();
  }

  std::int64_t Number(WORD id) { return sheet_testing::SettingValue(session_, id); }
  // A failed write ends only this function; the calling test goes on.
  void SetNumber(WORD id, std::int64_t value) {
    ASSERT_EQ(fid_SetValueTypedV(session_->current.devmode, session_->current.printerData, id,
                                 sheet_testing::SettingType(session_, id), value),
              0);
  }

  // A sheet of the given pages on the session; the steps play on it, then
  // Cancel unless `finish` is false (the steps end the sheet themselves).
  void RunPages(std::initializer_list<const PageTemplate*> templates, std::vector<tarnplat::UiDriver::Step> steps,
                DWORD flags = PSH_PROPSHEETPAGE, bool cancel = true) {
    // The list must not be empty. Its first page is also the one the sheet opens on, since
    // nStartPage stays zero.
    sheet_.currentPageClass = (*templates.begin())->pageClass;
    std::vector<PROPSHEETPAGEW> pages;
    for (const PageTemplate* entry : templates) {
      PROPSHEETPAGEW page{};
      page.dwSize = sizeof page;
      // Templates numbered from IDD_OTHER_TEST_PAGE up are loaded from the test program, lower
      // ones from the resource module.
      page.hInstance = entry->templateId >= IDD_OTHER_TEST_PAGE ? GetModuleHandleW(nullptr) : pg_GetResourceModule();
      page.pszTemplate = MAKEINTRESOURCEW(entry->templateId);
      page.pfnDlgProc = entry->procedure;
      page.lParam = reinterpret_cast<LPARAM>(session_);
      pages.push_back(page);
    }
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    // Flags passed by a caller must keep PSH_PROPSHEETPAGE; without it ppsp would be read as an
    // array of page handles.
    header.dwFlags = flags;
    header.pszCaption = u"Advanced";
    header.nPages = static_cast<UINT>(pages.size());
    header.ppsp = pages.data();
    if (cancel) steps.push_back(tarnplat::UiDriver::Click(IDCANCEL));
    tarnplat::UiDriver driver;
    // Queued first because PropertySheetW returns only once the sheet has closed.
    driver.Queue(std::move(steps));
    outcome_ = PropertySheetW(&header);
    for (const std::string& failure : driver.Failures()) ADD_FAILURE() << failure;
  }
  static tarnplat::UiDriver::Step Look(std::function<void(HWND)> look) {
    return feature_testing::LookAtPage(std::move(look));
  }
  // Yields at most 255 characters, and an empty string for an id that is not there.
  std::u16string String(UINT id) {
    WCHAR text[256] = {};
    LoadStringW(pg_GetResourceModule(), id, text, 256);
    return text;
  }

  tarn::testing::TempRoot root_;
  // Built from root_, so it must stay declared after it.
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  // Covers the whole test; one that plays several cases restarts the recording itself between
  // them.
  tarn::testing::MessageBoxRecorder boxes_;
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  SheetState sheet_;
  SheetSession* session_ = nullptr;
  bool prepared_ = false;
  // PropertySheetW's result from the latest run, which RunPages stores without checking.
  INT_PTR outcome_ = 0;
};

}  // namespace advanced_testing
