// The paper page's tables, labels with access keys, and the edge shift page
// of the paper-options sheet over the sample model, driven as a user would.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tarncore/fid.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "res/docsheet_test_ids.h"
#include "tarnplat/msgbox.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/list_controls.h"
#include "tarnui/paper_page.h"
#include "tarnui/push_buttons.h"
#include "tarnui/static_texts.h"
#include "tarnui/testing/model_sheet.h"
#include "tarnui/testing/page_in_sheet.h"
#include "tarnui/tooltips.h"

namespace paper_page_tests {

using namespace tarnui;
using tarnplat::UiDriver;

// Control ids the edge shift tests work on: 1208, 1209 and 1202 are labels whose text is read
// back, and the two radios are clicked to change the unit those labels show.
constexpr int kFirstUnit = 1208;
constexpr int kSecondUnit = 1209;
constexpr int kFirstRange = 1202;
constexpr int kMmRadio = 1757;
constexpr int kInchRadio = 1758;

// The zoom settings of the paper page: a range of percent and the manual
// zoom switch.
const char kZoomSettings[] = R"(
record option @o_zoom_min
  name  "Smallest"
  value u16 25
end
record option @o_zoom_max
  name  "Largest"
  value u16 400
end
record option @o_zoom_step
  name  "Step"
  value u16 1
end
record setting @s_zoom id 263
  name      "Zoom"
  list-kind 4
  default   1
  option    @o_zoom_min @o_zoom_max @o_zoom_step
end
record option @o_manual_off
  name  "Off"
  value u16 0
end
record option @o_manual_on
  name  "On"
  value u16 1
end
record setting @s_manual id 1281
  name      "Manual zoom"
  list-kind 1
  default   1
  option    @o_manual_off @o_manual_on
end
)";

// Paper sources: automatic, the bypass tray a dialog needs, and a cassette
// a constraint hides.
const char kSourceSettings[] = R"(
record option @o_ps_auto
  name  "Automatic"
  value u16 1
end
record option @o_ps_bypass
  name  "Bypass tray"
  value u16 4
end
record option @o_ps_cassette
  name  "Cassette"
  value u16 7
end
record setting @s_psource id 265
  name      "Paper source"
  list-kind 2
  default   1
  option    @o_ps_auto @o_ps_bypass @o_ps_cassette
end
)";

// A page with the paper-source combo and the button that needs source 4,
// standing for the paper dialog 53.
constexpr std::int32_t kSourcePageClass = 53;
// The two controls of the source page. The tests click the button and read the combo's selection
// to see whether the source moved.
constexpr int kSourceCombo = 1016;
constexpr int kBypassButton = 2832;
// Binds the combo's row to setting 265, the one kSourceSettings defines, so a source changed by
// the button shows up in the combo's selection.
const ControlItem kSourceItems[] = {{265, kRefreshOnActivate | kRefreshAfterChange}};
const ListFormat kSourceList = {kListModeOptions, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};
const PushButtonAction kNothing = {kActionNothing, nullptr};
const ControlRow kSourceRows[] = {
    {kSourceCombo, 1, kSourceItems, kKindCombo, nullptr, &kSourceList, kNoControl, kNoControl, nullptr},
    {kBypassButton, 0, nullptr, kKindPushButton, dlg_PaperSourceDialogButton4, &kNothing, kNoControl, kNoControl,
     nullptr},
};
// The 2 counts the rows of kSourceRows by hand, so it has to change together with that array.
const PageControls kSourceControls = {kSourceRows, 2, 0, nullptr, nullptr, 0};
const WndInfo kSourceEntry = {kSourcePageClass, &kSourceControls, nullptr};

constexpr int kManualZoom = 1184;
constexpr int kZoomEdit = 1010;
constexpr int kShiftPicture = 1205;

// Linear search that returns the first row with the id, or nullptr when there is none, so callers
// assert before they dereference. It also accepts kNoControl, which finds the first row that has
// no control of its own. The entry's controls must not be null.
const ControlRow* FindRow(const WndInfo& entry, std::int32_t controlId) {
  for (std::int32_t i = 0; i < entry.controls->rowCount; ++i)
    if (entry.controls->rows[i].controlId == controlId) return &entry.controls->rows[i];
  return nullptr;
}

TEST(PaperPageTables, RowsButtonsAndSubDialogs) {
  // Fatal because the next lines read through the pointer.
  ASSERT_NE(kPaperPageEntry.page, nullptr);
  EXPECT_EQ(kPaperPageEntry.page->templateId, 566u);
  EXPECT_EQ(kPaperPageEntry.pageClass, 2);
  EXPECT_EQ(kPaperPageEntry.controls->rowCount, 12);
  EXPECT_EQ(kEdgeShiftEntry.pageClass, 14);
  EXPECT_EQ(kEdgeShiftEntry.controls->rowCount, 16);
  EXPECT_EQ(kEdgeShiftEntry.controls->helpContext, 1630);

  // The order of the sub-entries is part of what is checked, not just their presence. Class 16 is
  // the modal dialog behind button 1352, and 14, 29 and 28 are the pages of the nested sheet
  // behind button 1354, in the same order.
  std::vector<std::int32_t> subs;
  for (std::int32_t i = 0; i < kPaperPageEntry.page->subEntryCount; ++i)
    subs.push_back(kPaperPageEntry.page->subEntries[i]->pageClass);
  EXPECT_EQ(subs, (std::vector<std::int32_t>{16, 14, 29, 28}));

  const ControlRow* paper = FindRow(kPaperPageEntry, 1352);
  ASSERT_NE(paper, nullptr);
  // The row's extra pointer is untyped, and so is the action's target. The action code tells what
  // the target points to, so it is asserted before the target is cast.
  const auto* modal = static_cast<const PushButtonAction*>(paper->extra);
  ASSERT_EQ(modal->action, kActionModalDialog);
  EXPECT_EQ(static_cast<const ModalDialogTarget*>(modal->target)->dialog->templateId, 529u);
  EXPECT_EQ(static_cast<const ModalDialogTarget*>(modal->target)->dialog->pageClass, 16);

  const ControlRow* options = FindRow(kPaperPageEntry, 1354);
  ASSERT_NE(options, nullptr);
  const auto* nested = static_cast<const PushButtonAction*>(options->extra);
  ASSERT_EQ(nested->action, kActionNestedSheet);
  const auto* target = static_cast<const NestedSheetTarget*>(nested->target);
  // The print-position page has no rows and is left out.
  ASSERT_EQ(target->pageCount, 3);
  // Template ids and page classes are parallel arrays, compared by position: template 2590 goes
  // with class 14, 2770 with 29 and 2440 with 28.
  const std::uintptr_t templates[] = {2590, 2770, 2440};
  const std::int32_t classes[] = {14, 29, 28};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(target->pages[i].templateId, templates[i]);
    EXPECT_EQ(target->pages[i].pageClass, classes[i]);
  }

  // The refresh-only row of the edge shift page lists 44 settings.
  const ControlRow* refresh = FindRow(kEdgeShiftEntry, kNoControl);
  ASSERT_NE(refresh, nullptr);
  EXPECT_EQ(refresh->itemCount, 44);
}

// --- sheets over the sample model ---------------------------------------------------------------

class PaperSheet : public ::testing::Test {
 protected:
  // Installs the control kit before any sheet is opened. The sample model is then built without
  // its own setting 265, because kSourceSettings adds a definition under that id, with the three
  // sources the dialog test counts on.
  void SetUp() override {
    ctl_InstallControlKit();
    sheet_testing::OpenModelSheet(driver_,
                                  tarn::testing::WithSettings(tarn::testing::SampleModelSourceWithout({265}),
                                                              tarn::testing::RangedGutterSettingSource() + kZoomSettings +
                                                                  kSourceSettings),
                                  "MAIN.DDD", "MAINFAM.DDD", {0, 1, 14}, {&kPaperPageEntry, &kEdgeShiftEntry, &kSourceEntry},
                                  &model_, &printer_, &sheet_, &session_);
    // A fatal assertion inside the helper only leaves the helper, so the failure has to be checked
    // here. Returning early keeps prepared_ false.
    if (HasFatalFailure()) return;
    prepared_ = true;
  }
  // GoogleTest runs this even after a failed SetUp, so everything that needs an opened sheet sits
  // behind prepared_. The order is the reverse of building: the sheet's records, the session, the
  // sheet's tables, then the model context, the printer and the driver. The control kit is removed
  // outside the check, because SetUp installs it before anything can fail.
  void TearDown() override {
    tarnplat::ResetWindowModel();
    if (prepared_) {
      // What the pages made for the sheet's life goes with the sheet.
      ctl_FreeHotspotRecord(&sheet_);
      ctl_FreeIconPanelTips(&sheet_);
      itm_DestroySheetSession(&session_);
      pg_FreeSheetTables(sheet_.tables);
      ddd_CloseContext(model_);
      ClosePrinter(printer_);
      driver_.Remove();
    }
    ctl_UninstallControlKit();
  }

  std::int64_t Number(WORD id) { return sheet_testing::SettingValue(session_, id); }
  // Writes straight into the session's current devmode and printer data, using the type the
  // session reports for the id. The assertion leaves only this helper, so a failed write marks the
  // test as failed but does not stop it.
  void SetNumber(WORD id, std::int64_t value) {
    ASSERT_EQ(fid_SetValueTypedV(session_->current.devmode, session_->current.printerData, id,
                                 sheet_testing::SettingType(session_, id), value),
              0);
  }

  // Opens the edge shift page (or the paper page) on its own, plays the
  // steps, then Cancel.
  void RunEdgeShift(std::vector<UiDriver::Step> steps) { Run(kEdgeShiftTemplate, dlg_SubPage14Proc, 14, std::move(steps)); }
  void RunPaperPage(std::vector<UiDriver::Step> steps) {
    Run(kPaperPageTemplate, dlg_PaperPageProc, 2, std::move(steps));
  }
  // The page record is static, so it outlives the call. Its template belongs to the test
  // executable and not to the resource module, hence the explicit module handle.
  void RunSourcePage(std::vector<UiDriver::Step> steps) {
    static const PageTemplate page{IDD_SOURCE_TEST_PAGE, PlainPageProc<kSourcePageClass, kPageKindSheet>,
                                   kSourcePageClass, kNoControl, 0, nullptr, 0};
    Run(page, page.procedure, kSourcePageClass, std::move(steps), GetModuleHandleW(nullptr));
  }
  // Sets the sheet's current page class before the page runs, then plays the steps and closes with
  // Cancel. A null module means the resource module. The session stays open afterwards, so one
  // test may call this several times.
  void Run(const PageTemplate& entry, DLGPROC procedure, std::int32_t pageClass, std::vector<UiDriver::Step> steps,
           HINSTANCE module = nullptr) {
    sheet_.currentPageClass = pageClass;
    sheet_testing::RunPageInSheetOf(module ? module : pg_GetResourceModule(), session_, entry.templateId, procedure,
                                    u"Paper options", std::move(steps), IDCANCEL);
  }
  static UiDriver::Step Look(std::function<void(HWND)> look) { return sheet_testing::LookAtPage(std::move(look)); }
  // The buffer starts zeroed, so a control without text yields an empty string. Text beyond 255
  // characters is cut.
  static std::u16string Text(HWND page, int id) {
    WCHAR text[256] = {};
    GetDlgItemTextW(page, id, text, 256);
    return text;
  }
  // Loads a string of the resource module, cut at 63 characters. A missing id gives an empty
  // string, which is why tests that search for the result check it first.
  std::u16string String(UINT id) {
    WCHAR text[64] = {};
    LoadStringW(pg_GetResourceModule(), id, text, 64);
    return text;
  }

  // Members are built in the order of declaration, and driver_ takes root_ in its initializer, so
  // root_ must stay ahead of it.
  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  tarn::testing::MessageBoxRecorder boxes_;
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  SheetState sheet_;
  SheetSession* session_ = nullptr;
  // True only once SetUp has opened the sheet completely. TearDown frees the handles and tables on
  // the strength of it.
  bool prepared_ = false;
};

TEST_F(PaperSheet, MnemonicLabelsPlaceTheAccessKeyOrAppendTheTemplate) {
  HMODULE module = pg_GetResourceModule();
  ASSERT_NE(module, nullptr);
  // The expected labels below are written for the access key F and the suffix ":", so a change of
  // either string should stop the test here and not in every case.
  ASSERT_EQ(String(9073), u"(&F)");
  ASSERT_EQ(String(466), u":");
  // A label is the name, the extra text, the key template and the suffix, in that order, with the
  // template dropped when the name itself takes the key. "Gutter" has no F, so it becomes "Gutter"
  // + " (0-20 mm)" + "(&F)" + ":". "Front" takes the ampersand before its first letter and goes
  // without the template. A null name counts as an empty one.
  struct Case {
    const char16_t* name;
    int templateId;
    int suffixId;
    const char16_t* extra;
    const char16_t* label;
  } const cases[] = {
      {u"Front edge", 9073, kNoLabelString, nullptr, u"&Front edge"},
      {u"left front", 9073, kNoLabelString, nullptr, u"le&ft front"},       // lower case, first occurrence
      {u"Back FRONT", 9073, 466, nullptr, u"Back &FRONT:"},                 // upper case in the name
      {u"Gutter", 9073, 466, u" (0-20 mm)", u"Gutter (0-20 mm)(&F):"},      // no key letter: the template after the extra
      {u"Front", 9073, 466, u" (0-20 mm)", u"&Front (0-20 mm):"},           // key placed: no template
      {u"Gutter", kNoLabelString, kNoLabelString, nullptr, u"Gutter"},
      {u"Size", kNoLabelString, 466, nullptr, u"Size:"},
      {u"Size", 9999, 466, nullptr, u"Size:"},                              // a missing string leaves its part out
      {nullptr, 9073, 466, u"x", u"x(&F):"},
  };
  for (const Case& c : cases) {
    WCHAR out[kComposedLabelChars] = {};
    EXPECT_EQ(dlg_BuildMnemonicLabel(module, out, kComposedLabelChars, c.name, c.templateId, c.suffixId, c.extra), 1);
    // The distance from the start of the array prints the index of the failing case.
    EXPECT_EQ(std::u16string(out), std::u16string(c.label)) << static_cast<int>(&c - cases);
  }
}

TEST_F(PaperSheet, MnemonicLabelsStayInsideTheirBufferAndRefuseMissingParts) {
  HMODULE module = pg_GetResourceModule();
  // The buffer is larger than the lengths passed in the first two calls, so it is the length
  // argument that sets the cut.
  WCHAR out[8] = {u'?'};
  // The length counts the terminator: 5 leaves room for the four characters "&Fro", and 4 leaves
  // room for "Gut". A cut label still counts as success and returns 1.
  EXPECT_EQ(dlg_BuildMnemonicLabel(module, out, 5, u"Front edge", 9073, 466, nullptr), 1);
  EXPECT_EQ(std::u16string(out), u"&Fro");
  EXPECT_EQ(dlg_BuildMnemonicLabel(module, out, 4, u"Gutter", 9073, 466, nullptr), 1);
  EXPECT_EQ(std::u16string(out), u"Gut");
  // A null module, a null buffer and a zero length are each refused with 0.
  EXPECT_EQ(dlg_BuildMnemonicLabel(nullptr, out, 8, u"Gutter", 9073, 466, nullptr), 0);
  EXPECT_EQ(dlg_BuildMnemonicLabel(module, nullptr, 8, u"Gutter", 9073, 466, nullptr), 0);
  EXPECT_EQ(dlg_BuildMnemonicLabel(module, out, 0, u"Gutter", 9073, 466, nullptr), 0);
  // This variant takes the name as a string id and refuses when there is none, whereas
  // dlg_BuildMnemonicLabel accepts a null name.
  EXPECT_EQ(dlg_LoadMnemonicLabel(module, out, 8, kNoLabelString, 9073, 466, nullptr), 0);
  WCHAR loaded[kComposedLabelChars] = {};
  EXPECT_EQ(dlg_LoadMnemonicLabel(module, loaded, kComposedLabelChars, 461, kNoLabelString, 466, nullptr), 1);
  EXPECT_EQ(std::u16string(loaded), String(461) + u":");
}

TEST_F(PaperSheet, UnitRadiosSwitchTheUnitAndRangeLabels) {
  const std::u16string mm = String(460);
  const std::u16string inch = String(461);
  // An empty unit string would be found in any label, so the searches at the end of the test would
  // pass without proving anything.
  ASSERT_FALSE(mm.empty());
  ASSERT_FALSE(inch.empty());
  // Filled by the steps while the page is open and compared after the sheet has closed.
  std::u16string rangeMm, rangeInch;
  RunEdgeShift({
      Look([&](HWND page) {
        EXPECT_EQ(Text(page, kFirstUnit), mm);
        EXPECT_EQ(Text(page, kSecondUnit), mm);
        EXPECT_EQ(IsDlgButtonChecked(page, kMmRadio), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(page, kInchRadio), BST_UNCHECKED);
        rangeMm = Text(page, kFirstRange);
      }),
      UiDriver::Click(kInchRadio),
      Look([&](HWND page) {
        // Unit 1 is inches and 0 millimetres. The value is read while the page is still open, so
        // the radio's click alone has changed it, before the closing Cancel.
        EXPECT_EQ(sheet_.committedUnit, 1);
        EXPECT_EQ(Text(page, kFirstUnit), inch);
        EXPECT_EQ(Text(page, kSecondUnit), inch);
        EXPECT_EQ(IsDlgButtonChecked(page, kInchRadio), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(page, kMmRadio), BST_UNCHECKED);
        rangeInch = Text(page, kFirstRange);
      }),
      UiDriver::Click(kMmRadio),
      Look([&](HWND page) {
        EXPECT_EQ(sheet_.committedUnit, 0);
        EXPECT_EQ(Text(page, kFirstUnit), mm);
        // Going to inches and back must give exactly the first text, with no rounding left over
        // from the round trip.
        EXPECT_EQ(Text(page, kFirstRange), rangeMm);
      }),
  });
  // The setting's name, the range in the unit, then the access key and ":".
  EXPECT_EQ(rangeMm.rfind(u"Gutter", 0), 0u) << std::string(rangeMm.begin(), rangeMm.end());
  EXPECT_NE(rangeMm.find(mm), std::u16string::npos);
  // "Gutter" has no F to underline, so the key template is appended before the colon.
  EXPECT_TRUE(rangeMm.ends_with(u"(&F):"));
  EXPECT_NE(rangeInch.find(inch), std::u16string::npos);
  EXPECT_TRUE(rangeInch.ends_with(u"(&F):"));
  EXPECT_NE(rangeMm, rangeInch);
}

TEST_F(PaperSheet, OptionsButtonOpensTheSheetOnTheEdgeShiftPage) {
  int pages = 0;
  std::u16string unit;
  RunPaperPage({
      Look([](HWND page) {
        // Runs the nested sheet; the next steps play in it.
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(1354, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, 1354)));
      }),
      UiDriver::Do("nested", [&](HWND frame) {
        HWND tabs = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETTABCONTROL, 0, 0));
        // Without a tab control the count stays 0, and the check after the run reports it.
        pages = tabs ? static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0)) : 0;
        HWND page = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
        // This label id belongs to the edge shift page, so finding the millimetre text here shows
        // that the nested sheet opened on that page.
        unit = Text(page, kFirstUnit);
        return true;
      }),
  });
  EXPECT_EQ(pages, 3);  // the print-position page, which has no rows, is left out
  EXPECT_EQ(unit, String(460));
}

TEST_F(PaperSheet, ShiftPictureFollowsTheShiftEdge) {
  // Setting 267 holds the shift edge: 0 hides and disables the picture, while 1 and 4 show and
  // enable it.
  struct Case {
    std::int64_t edge;
    bool shown;
  } const cases[] = {{0, false}, {1, true}, {4, true}};
  for (const Case& c : cases) {
    // The value is set before the page opens, and each pass opens a new page to pick it up.
    SetNumber(267, c.edge);
    RunEdgeShift({Look([&](HWND page) {
      HWND picture = GetDlgItem(page, kShiftPicture);
      ASSERT_NE(picture, nullptr);
      // These calls return a BOOL, so comparing with FALSE turns it into a real bool before it is
      // matched with the expected one.
      EXPECT_EQ(IsWindowVisible(picture) != FALSE, c.shown) << c.edge;
      EXPECT_EQ(IsWindowEnabled(picture) != FALSE, c.shown) << c.edge;
    })});
  }
}

TEST_F(PaperSheet, ManualZoomStartsAtHundredAndAutomaticZoomFitsThePapers) {
  // A4 printed on A3: the zoom that fits the printable areas.
  SetNumber(8, 9);
  SetNumber(262, 8);
  SetNumber(1281, 0);
  // 50 is neither the manual 100 nor the fitting zoom, so the first look passes only if the page
  // has replaced it.
  SetNumber(263, 50);
  std::int32_t fit = 0;
  // The expected zoom comes from the product's own calculation, since it depends on the printable
  // areas. For whole sheets, A4 to A3 is about 297 / 210, or 141 percent, which leaves a margin
  // above the 130 asserted next.
  ASSERT_TRUE(ctl_ComputeFitScale(model_, session_->current.devmode, session_->current.printerData, 9, 8,
                                  sheet_testing::SettingType(session_, 8), &fit));
  ASSERT_GT(fit, 130);  // enlarged, clearly apart from the manual 100
  RunPaperPage({
      Look([&](HWND) { EXPECT_EQ(Number(263), fit); }),
      UiDriver::Click(kManualZoom),
      Look([&](HWND page) {
        // Switching to manual drops the fitted zoom for 100 and moves the focus to the edit field.
        EXPECT_EQ(Number(1281), 1);
        EXPECT_EQ(Number(263), 100);
        EXPECT_EQ(GetFocus(), GetDlgItem(page, kZoomEdit));
      }),
      UiDriver::Click(kManualZoom),
      Look([&](HWND) {
        // Switching back computes the fit again, so the manual 100 does not survive.
        EXPECT_EQ(Number(1281), 0);
        EXPECT_EQ(Number(263), fit);
      }),
  });
}

TEST_F(PaperSheet, AutomaticZoomOfTheDocumentsOwnPaperIsWhole) {
  // Output paper 267 is the document's paper.
  SetNumber(8, 9);
  SetNumber(262, 267);
  SetNumber(1281, 0);
  // Starts away from 100, so the check proves that the page wrote the value.
  SetNumber(263, 50);
  RunPaperPage({Look([&](HWND) { EXPECT_EQ(Number(263), 100); })});
}

TEST_F(PaperSheet, ADialogNeedingAnotherSourceAsksOnceAndNoKeepsTheSource) {
  // Starts on the automatic source, which differs from the source 4 the button needs, so the first
  // click has something to ask.
  SetNumber(265, 1);
  RunSourcePage({
      UiDriver::AnswerNextMessageBox(IDNO),
      UiDriver::Click(kBypassButton),
      Look([&](HWND page) {
        EXPECT_EQ(Number(265), 1);
        // Combo indexes follow the option order 1, 4, 7: index 0 is the automatic source and index
        // 1 the bypass tray.
        EXPECT_EQ(SendDlgItemMessageW(page, kSourceCombo, CB_GETCURSEL, 0, 0), 0);
      }),
      UiDriver::AnswerNextMessageBox(IDYES),
      UiDriver::Click(kBypassButton),
      Look([&](HWND page) {
        // Yes stores source 4 and the combo follows it to index 1.
        EXPECT_EQ(Number(265), 4);
        EXPECT_EQ(SendDlgItemMessageW(page, kSourceCombo, CB_GETCURSEL, 0, 0), 1);
      }),
      // The source is the one the dialog needs: nothing to ask.
      UiDriver::Click(kBypassButton),
  });
  const std::vector<tarnplat::MessageBoxCall> log = tarnplat::MessageBoxLog();
  // Three clicks but two boxes: the third click finds source 4 already set.
  ASSERT_EQ(log.size(), 2u);
  for (const tarnplat::MessageBoxCall& call : log) {
    EXPECT_NE(call.text.find(u"Paper source"), std::u16string::npos);
    EXPECT_NE(call.text.find(u"Bypass tray"), std::u16string::npos);
    // Here 265 is a string id of the resource module, not the setting of the same number.
    EXPECT_EQ(call.caption, String(265));
    EXPECT_EQ(call.type, static_cast<UINT>(MB_ICONINFORMATION | MB_YESNO));
  }
}

}  // namespace paper_page_tests
