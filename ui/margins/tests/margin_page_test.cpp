// The paper margin page over the sample model, driven as a user would: what
// the edits show with user margins on and off, typed values and arrow steps
// inside and outside the paper, and the stores the page writes at apply.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "feature_sheet.h"
#include "margins_ids.h"
#include "paperpage_ids.h"
#include "tarncore/fid.h"
#include "tarncst/cst_engine.h"
#include "tarncst/cst_services.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnstore/pd_user.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/doc_events.h"
#include "tarnui/plugin.h"
#include "tarnui/margin_page.h"
#include "tarnui/margins.h"
#include "tarnui/paper_page.h"
#include "tarnui/sheet_host.h"
#include "tarnui/testing/model_sheet.h"

namespace margin_page_tests {

using namespace tarnui;
using tarnplat::UiDriver;

// The margin page's settings: the papers it offers (A4, A3, Letter), the
// user-margin switch and the four margins, 0 to 300 mm.
const char kMarginSettings[] = R"(
record option @o_mp_a4
  name  "A4"
  value u16 9
end
record option @o_mp_a3
  name  "A3"
  value u16 8
end
record option @o_mp_letter
  name  "Letter"
  value u16 1
end
record setting @s_margin_paper id 1824
  name      "Margin paper"
  list-kind 2
  default   1
  option    @o_mp_a4 @o_mp_a3 @o_mp_letter
end
record option @o_um_off
  name  "Off"
  value u8 0
end
record option @o_um_on
  name  "On"
  value u8 1
end
record setting @s_user_margins id 387
  name      "User margins"
  list-kind 1
  default   1
  option    @o_um_off @o_um_on
end
record option @o_mg_min
  name  "Smallest"
  value i32 0
end
record option @o_mg_max
  name  "Largest"
  value i32 3000
end
record option @o_mg_step
  name  "Step"
  value i32 1
end
record setting @s_margin_left id 1825
  name      "Left margin"
  list-kind 4
  default   1
  option    @o_mg_min @o_mg_max @o_mg_step
end
record setting @s_margin_right id 1826
  name      "Right margin"
  list-kind 4
  default   1
  option    @o_mg_min @o_mg_max @o_mg_step
end
record setting @s_margin_top id 1827
  name      "Top margin"
  list-kind 4
  default   1
  option    @o_mg_min @o_mg_max @o_mg_step
end
record setting @s_margin_bottom id 1828
  name      "Bottom margin"
  list-kind 4
  default   1
  option    @o_mg_min @o_mg_max @o_mg_step
end
)";

// These codes equal the option values in kMarginSettings, so setting 1824 can be compared with
// them directly. The options are listed as A4, A3, Letter, which makes A3 item 1 of the page's
// paper list.
constexpr WORD kA4 = 9;
constexpr WORD kA3 = 8;
constexpr WORD kLetter = 1;

// A test puts settings into the session with SetNumber, and user margins into the registry with
// PutUserMargins. It then calls Run, which opens the page and returns once the sheet has closed.
// Settings are read back with Number and the margin stores with Stored, so both the page's view
// and what apply left behind can be checked.
class MarginSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    ctl_InstallControlKit();
    cst_InstallStoreServices();
    sheet_testing::OpenModelSheet(driver_, tarn::testing::SampleModelSourceWith(kMarginSettings), "MAIN.DDD",
                                  "MAINFAM.DDD", {0, 1, kDialogMargins}, {&kMarginPageEntry}, &model_, &printer_,
                                  &sheet_, &session_);
    // A failed assertion inside OpenModelSheet returns from that helper alone, so it has to be
    // asked for here. Stopping before prepared_ is set keeps TearDown from closing a sheet that
    // was never fully opened.
    if (HasFatalFailure()) return;
    prepared_ = true;
    // The page writes the printer's margin list and the user's key named
    // after the printer's ID: a handle with full access, as the printer's
    // own sheets have.
    PRINTER_DEFAULTSW full{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &admin_, &full));
    WCHAR path[512] = {};
    // The path itself is not used afterwards. The assertion ends the setup early when no key path
    // can be formed from this handle, before a test depends on the user's store.
    ASSERT_EQ(pd_GetPaperMarginKeyPath(admin_, model_, path, 512), 1);
    // From here the page works through the full-access handle. The handle from OpenModelSheet
    // stays in printer_, both for CloseModelSheet and for the case that needs a handle without
    // write rights.
    sheet_.printer = admin_;
    // Setting 7 is the orientation, 1 being portrait, and setting 8 the paper in use. The page
    // opens its own paper list, setting 1824, on that paper, hence the A4 expected in the first
    // look.
    SetNumber(7, 1);
    SetNumber(8, kA4);
  }
  // The window model is reset while the session still exists. The store services and the control
  // kit go last, in the reverse of the order SetUp installed them.
  void TearDown() override {
    tarnplat::ResetWindowModel();
    if (prepared_) {
      // The admin handle can still be null although prepared_ is set, because SetUp may stop at
      // OpenPrinterW.
      if (admin_) ClosePrinter(admin_);
      sheet_testing::CloseModelSheet(driver_, model_, printer_, &sheet_, &session_);
    }
    cst_RemoveStoreServices();
    ctl_UninstallControlKit();
  }

  std::int64_t Number(WORD id) { return sheet_testing::SettingValue(session_, id); }
  // The setting's type is looked up, so callers pass a plain number whether the setting is a byte,
  // a word or a 32-bit value. The assertion ends this helper and not the calling test, which runs
  // on with the old value.
  void SetNumber(WORD id, std::int64_t value) {
    ASSERT_EQ(fid_SetValueTypedV(session_->current.devmode, session_->current.printerData, id,
                                 sheet_testing::SettingType(session_, id), value),
              0);
  }

  // Opens the margin page in a sheet of its own, plays the steps, then
  // presses `last` (OK applies, Cancel drops).
  void Run(std::vector<UiDriver::Step> steps, int last = IDCANCEL, bool thenCancel = false) {
    static const PageTemplate page{IDD_MARGINS, PlainPageProc<kDialogMargins, kPageKindNested>, kDialogMargins,
                                   kNoControl, 0, nullptr, 0};
    sheet_.currentPageClass = kDialogMargins;
    PROPSHEETPAGEW sheetPage{};
    sheetPage.dwSize = sizeof sheetPage;
    sheetPage.hInstance = pg_GetResourceModule();
    sheetPage.pszTemplate = MAKEINTRESOURCEW(page.templateId);
    sheetPage.pfnDlgProc = page.procedure;
    // The session travels to the page procedure through lParam. Values the page changes in
    // session_->current are therefore visible to Number while the sheet is open and after it has
    // closed.
    sheetPage.lParam = reinterpret_cast<LPARAM>(session_);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE;
    header.pszCaption = u"Paper options";
    // Null unless a test has created a host window first. The owner matters at apply, where the
    // window's caption can decide which store is written.
    header.hwndParent = host_;
    header.nPages = 1;
    header.ppsp = &sheetPage;
    // The closing click goes after the caller's steps. PropertySheetW is modal here and returns
    // only when the sheet is dismissed, so a list without a closing click would leave it waiting.
    steps.push_back(UiDriver::Click(last));
    if (thenCancel) steps.push_back(UiDriver::Click(IDCANCEL));
    UiDriver driver;
    // Queued before the sheet opens, since no statement after PropertySheetW runs until the sheet
    // is gone.
    driver.Queue(std::move(steps));
    PropertySheetW(&header);
    // Steps that failed while the sheet was up become ordinary non-fatal failures, so the caller's
    // checks after Run are still carried out.
    for (const std::string& failure : driver.Failures()) ADD_FAILURE() << failure;
  }
  // The callback runs as one of the queued steps, while the page exists, and gets the page's
  // window. Locals it captures by reference must live until Run returns.
  static UiDriver::Step Look(std::function<void(HWND)> look) { return feature_testing::LookAtPage(std::move(look)); }
  static std::u16string Text(HWND page, int id) {
    WCHAR text[256] = {};
    GetDlgItemTextW(page, id, text, 256);
    return text;
  }
  // Turns tenths of a millimetre into the text a user types: 2053 gives 205 and 3, so "205.3". The
  // value must not be negative, because the remainder would carry a sign of its own. Copying char
  // by char into UTF-16 works since digits and the point are ASCII.
  static std::u16string Tenths(std::int64_t value) {
    const std::string text = std::to_string(value / 10) + "." + std::to_string(value % 10);
    return std::u16string(text.begin(), text.end());
  }
  // Looks at the edit's style bit and not at its enabled state. The page leaves a locked edit
  // enabled, so IsWindowEnabled could not tell the two apart.
  static bool ReadOnly(HWND page, int id) {
    return (GetWindowLongW(GetDlgItem(page, id), GWL_STYLE) & ES_READONLY) != 0;
  }
  // Expected texts come from the page's own resource module, so a reworded string does not break a
  // comparison.
  std::u16string String(UINT id) {
    WCHAR text[256] = {};
    LoadStringW(pg_GetResourceModule(), id, text, 256);
    return text;
  }
  // What the printer's document events read back for a paper (the user's
  // value or the printer's list entry, else the default): left, right, top,
  // bottom. The events keep a record per printer handle from the DC's
  // creation to its deletion.
  std::vector<int> Stored(WORD code, bool perUser) {
    // No device context is created. The made-up handle value just has to be the same in the three
    // events, so that they speak of one record.
    HDC dc = reinterpret_cast<HDC>(0x4321);
    DEVMODEW* app = nullptr;
    DEVMODEW* out = nullptr;
    // The first event gets no application devmode, as app is null, and hands one back through out.
    // That pointer is then the input of the second event.
    EXPECT_EQ(DrvDocumentEvent(admin_, dc, kEventCreateDcPre, sizeof(void*), &app, sizeof(void*), &out), 1);
    DrvDocumentEvent(admin_, dc, kEventCreateDcPost, sizeof(void*), &out, 0, nullptr);
    std::uint16_t margins[4] = {};
    EXPECT_EQ(evt_GetPaperMargins(admin_, code, perUser, margins), 0);
    // Ends the record, so the next call, which uses the same handle values for another paper,
    // starts afresh.
    DrvDocumentEvent(admin_, dc, kEventDeleteDc, 0, nullptr, 0, nullptr);
    return {margins[0], margins[1], margins[2], margins[3]};
  }
  void PutUserMargins(WORD code, LONG left, LONG right, LONG top, LONG bottom) {
    WCHAR* path = nullptr;
    ASSERT_EQ(ddd_GetRegistryPath(&model_->primary, 0, &path), kDddOk);
    // Callers name the sides left, right, top, bottom, while the store's portrait order is top,
    // bottom, right, left. The call with 100, 110, 120, 130 therefore passes {120, 130, 110, 100}.
    const LONG oriented[4] = {top, bottom, right, left};
    EXPECT_EQ(mrg_PutUserMargins(admin_, model_, code, oriented, path, 1), 1);
    ddd_FreeBuffer(path);
  }

  void ApplyAndReadBack(WORD flags, bool perUser);

  // The order of these two members matters: driver_ is built from root_, and being declared later
  // it is destroyed first, while the directory still exists.
  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  tarn::testing::MessageBoxRecorder boxes_;
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  HANDLE admin_ = nullptr;
  HWND host_ = nullptr;  // the window the sheet is opened from
  SheetState sheet_;
  SheetSession* session_ = nullptr;
  bool prepared_ = false;
};

TEST(MarginPageTables, RowsAndHelp) {
  EXPECT_EQ(kMarginPageEntry.pageClass, 28);
  ASSERT_NE(kMarginPageEntry.controls, nullptr);
  EXPECT_EQ(kMarginPageEntry.controls->helpContext, 9060);
  std::vector<std::int32_t> edits;
  for (std::int32_t i = 0; i < kMarginPageEntry.controls->rowCount; ++i) {
    const ControlRow& row = kMarginPageEntry.controls->rows[i];
    // Packs a setting and its control into one number, so one comparison covers the pairing and
    // the row order: setting 1825 on control 1666 gives 18251666.
    if (row.kind == kKindEdit) edits.push_back(row.items[0].functionId * 10000 + row.controlId);
  }
  EXPECT_EQ(edits, (std::vector<std::int32_t>{18251666, 18261681, 18271676, 18281686}));
}

// The stored A4 margins are in place in all three cases, so what differs on show comes from the
// switch 387 and from setting 383. Setting 463 is 1, which points the page at the user's store.
TEST_F(MarginSheet, EditsShowTheUsersTheModelsOrNoMargins) {
  PutUserMargins(kA4, 100, 110, 120, 130);
  struct Case {
    int user;
    int edge;
    std::vector<std::int64_t> shown;  // 1825-1828
    bool readOnly;
  } const cases[] = {
      {1, 0, {100, 110, 120, 130}, false},
      {0, 0, {42, 42, 42, 42}, true},  // the model's own margins
      {0, 1, {0, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user * 10 + c.edge);
    SetNumber(387, c.user);
    SetNumber(463, 1);
    SetNumber(383, c.edge);
    Run({Look([&](HWND page) {
      EXPECT_EQ(Number(1824), kA4);
      EXPECT_EQ((std::vector<std::int64_t>{Number(1825), Number(1826), Number(1827), Number(1828)}), c.shown);
      for (int id : {IDC_MARGIN_LEFT, IDC_MARGIN_RIGHT, IDC_MARGIN_TOP, IDC_MARGIN_BOTTOM}) {
        EXPECT_EQ(ReadOnly(page, id), c.readOnly) << id;
        // Read-only edits stay enabled, and it is the arrows beside them that get disabled. The
        // next loop checks that half.
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, id)));
      }
      for (int id : {IDC_MARGIN_LEFT_SPIN, IDC_MARGIN_RIGHT_SPIN, IDC_MARGIN_TOP_SPIN, IDC_MARGIN_BOTTOM_SPIN})
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(page, id)) != FALSE, !c.readOnly) << id;
      EXPECT_EQ(Text(page, IDC_MARGIN_LEFT_UNIT), String(460));
    })});
  }
}

// Orientation 3 is neither portrait nor landscape, and the side pictures then stay empty:
// STM_GETIMAGE answers 0 for a control without an image.
TEST_F(MarginSheet, SidePicturesFollowTheOrientation) {
  struct Case {
    int orientation;
    bool pictures;
  } const cases[] = {{1, true}, {2, true}, {3, false}};
  for (const Case& c : cases) {
    SetNumber(7, c.orientation);
    Run({Look([&](HWND page) {
      for (int id : {IDC_MARGIN_LEFT_PICTURE, IDC_MARGIN_RIGHT_PICTURE, IDC_MARGIN_TOP_PICTURE,
                     IDC_MARGIN_BOTTOM_PICTURE})
        EXPECT_EQ(SendDlgItemMessageW(page, id, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0, c.pictures)
            << c.orientation << " " << id;
    })});
  }
}

TEST_F(MarginSheet, TypedMarginsInsideAndOutsideThePaper) {
  SetNumber(387, 1);
  SetNumber(463, 1);
  // The widest left margin that leaves room beside the right one (4.6 mm).
  WORD width = 0, length = 0;
  const CstSettingsRef settings{model_, session_->current.devmode, session_->current.printerData};
  ASSERT_TRUE(cst_GetPaperSize(&settings, kA4, &width, &length));
  // The pair of margins has to stay below the width, as equality is already refused. For a width
  // of 2100 this gives 2053: 2053 + 46 = 2099 fits, while 2054 + 46 = 2100 does not.
  const std::int64_t widest = width - 46 - 1;
  // Both strings need names of their own because the table below keeps bare c_str() pointers,
  // which are read when the steps are built and again while they run.
  const std::u16string fits = Tenths(widest);
  const std::u16string reaches = Tenths(widest + 1);
  struct Case {
    const char16_t* typed;
    std::int64_t kept;
    UINT message;  // 0: none
  } const cases[] = {
      {fits.c_str(), widest, 0},
      {reaches.c_str(), 46, 727},  // with the right margin it reaches the paper's width
      {u"300.1", 46, 700},         // outside the range
      {u"12.5", 125, 0},
  };
  PutUserMargins(kA4, 46, 46, 46, 46);
  std::vector<UiDriver::Step> steps;
  std::vector<std::size_t> boxesAfter;
  for (const Case& c : cases) {
    steps.push_back(UiDriver::TypeInto(IDC_MARGIN_LEFT, c.typed));
    // Clicking the top edit takes the focus from the left one. By the next step the typed value
    // has been kept or refused, and after a refusal the focus is back on the left edit.
    steps.push_back(UiDriver::Click(IDC_MARGIN_TOP));
    // The case is captured by value, because the step runs long after its loop iteration has
    // ended. The other captures refer to locals that outlive Run.
    steps.push_back(Look([&, c](HWND page) {
      const std::string trace(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed));
      EXPECT_EQ(Number(1825), c.kept) << trace;
      if (c.message != 0) {
        EXPECT_EQ(GetFocus(), GetDlgItem(page, IDC_MARGIN_LEFT)) << trace;
      }
      boxesAfter.push_back(tarnplat::MessageBoxLog().size());
    }));
    // Start the next case from the margin kept.
    steps.push_back(UiDriver::TypeInto(IDC_MARGIN_LEFT, u"4.6"));
    steps.push_back(UiDriver::Click(IDC_MARGIN_TOP));
  }
  Run(std::move(steps));
  const std::vector<tarnplat::MessageBoxCall> log = tarnplat::MessageBoxLog();
  // The running counts tie each box to its case: none after the fitting value, one after the value
  // that reaches the width, a second after 300.1, and no more after 12.5.
  ASSERT_EQ(boxesAfter, (std::vector<std::size_t>{0, 1, 2, 2}));
  ASSERT_EQ(log.size(), 2u);
  for (const tarnplat::MessageBoxCall& box : log) {
    EXPECT_EQ(box.caption, String(265));
    EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  }
  EXPECT_EQ(log[0].text, String(727));
  // Both limits in the unit on show, with one decimal.
  EXPECT_NE(log[1].text.find(u"0.0"), std::u16string::npos);
  EXPECT_NE(log[1].text.find(u"300.0"), std::u16string::npos);
}

TEST_F(MarginSheet, TheRangeWarningSpeaksTheUnitOnShow) {
  SetNumber(387, 1);
  SetNumber(463, 1);
  PutUserMargins(kA4, 46, 46, 46, 46);
  sheet_.unit = kUnitInch;
  sheet_.committedUnit = kUnitInch;
  Run({UiDriver::TypeInto(IDC_MARGIN_LEFT, u"12.00"), UiDriver::Click(IDC_MARGIN_TOP),
       Look([&](HWND page) {
         // 12.00 inches are 3048 tenths of a millimetre, above the limit of 3000, so the stored 46
         // stays. The later 1.00 inch becomes 254.
         EXPECT_EQ(Number(1825), 46);
         EXPECT_EQ(Text(page, IDC_MARGIN_LEFT_UNIT), String(461));
       }),
       UiDriver::TypeInto(IDC_MARGIN_LEFT, u"1.00"), UiDriver::Click(IDC_MARGIN_TOP),
       Look([&](HWND) { EXPECT_EQ(Number(1825), 254); })});
  const std::vector<tarnplat::MessageBoxCall> log = tarnplat::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  // 0 to 300 mm in hundredths of an inch.
  EXPECT_NE(log[0].text.find(u"0.00"), std::u16string::npos);
  // 3000 tenths of a millimetre divided by 254 to the inch is 11.81.
  EXPECT_NE(log[0].text.find(u"11.81"), std::u16string::npos);
}

TEST_F(MarginSheet, ArrowsStopWhereTheMarginsNoLongerFit) {
  SetNumber(387, 1);
  SetNumber(463, 1);
  // Starts on the last left margin that fits: 2053 + 46 = 2099 against a width of 2100. One step
  // up would reach 2100 and is refused with the single warning. The step down to 2052 and the top
  // margin's step to 47 pass silently.
  PutUserMargins(kA4, 2053, 46, 46, 46);
  Run({UiDriver::Spin(IDC_MARGIN_LEFT_SPIN, true),
       Look([&](HWND) { EXPECT_EQ(Number(1825), 2053); }),
       UiDriver::Spin(IDC_MARGIN_LEFT_SPIN, false),
       Look([&](HWND) { EXPECT_EQ(Number(1825), 2052); }),
       UiDriver::Spin(IDC_MARGIN_TOP_SPIN, true),
       Look([&](HWND) { EXPECT_EQ(Number(1827), 47); })});
  const std::vector<tarnplat::MessageBoxCall> log = tarnplat::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, String(727));
}

TEST_F(MarginSheet, ReadOnlyViewTakesNothing) {
  SetNumber(387, 0);
  SetNumber(383, 0);
  SetNumber(463, 1);
  Run({UiDriver::TypeInto(IDC_MARGIN_LEFT, u"10.0"), UiDriver::Click(IDC_MARGIN_TOP),
       Look([&](HWND) { EXPECT_EQ(Number(1825), 42); })},
      IDOK);
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
  // No margins were written for A4, so the read-back falls to the default of 46. The 42 in the
  // edits is the model's own margin and shows that the two sources differ.
  EXPECT_EQ(Stored(kA4, true), (std::vector<int>{46, 46, 46, 46}));
  EXPECT_EQ(Number(463), 1);  // nothing applied: the store choice stays
}

// Apply writes every offered paper's margins (changed or not) into the
// store the host chooses and records the choice in setting 463.
void MarginSheet::ApplyAndReadBack(WORD flags, bool perUser) {
  sheet_.sheetFlags = flags;
  SetNumber(387, 1);
  // Starts on the opposite choice, so the check after apply can hold only if apply itself recorded
  // the new one.
  SetNumber(463, perUser ? 0 : 1);
  // The click on the right edit moves the focus away before the paper is switched, so 10.0 and
  // 20.5 belong to A4. The bottom margin is typed after A3 is selected and must not show up in
  // A4's values.
  Run({UiDriver::TypeInto(IDC_MARGIN_LEFT, u"10.0"), UiDriver::TypeInto(IDC_MARGIN_TOP, u"20.5"),
       UiDriver::Click(IDC_MARGIN_RIGHT), UiDriver::SelectItem(IDC_MARGIN_PAPER_LIST, 1),
       Look([&](HWND) { EXPECT_EQ(Number(1824), kA3); }), UiDriver::TypeInto(IDC_MARGIN_BOTTOM, u"7.0"),
       UiDriver::Click(IDC_MARGIN_RIGHT)},
      IDOK);
  EXPECT_EQ(Number(463), perUser ? 1 : 0);
  EXPECT_EQ(Stored(kA4, perUser), (std::vector<int>{100, 46, 205, 46}));
  EXPECT_EQ(Stored(kA3, perUser), (std::vector<int>{46, 46, 46, 70}));
  EXPECT_EQ(Stored(kLetter, perUser), (std::vector<int>{46, 46, 46, 46}));
}

TEST_F(MarginSheet, ApplyFromAnApplicationWritesPerUser) { ApplyAndReadBack(0, true); }

TEST_F(MarginSheet, ApplyFromThePrintersPreferencesWindowWritesPerUser) {
  // The printer folder's window, and in it the preferences sheet whose
  // paper-options sheet holds the page.
  HWND folder = CreateWindowExW(0, WC_DIALOG, u"Printers", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                nullptr);
  host_ = CreateWindowExW(0, WC_DIALOG, u"Sample Printing Preferences", WS_POPUP, 0, 0, 100, 100, folder, nullptr,
                          nullptr, nullptr);
  ASSERT_NE(host_, nullptr);
  // The flag is the same as in the printer window's case below. What differs is the owner window
  // and its caption, and they turn the choice to the user's store.
  ApplyAndReadBack(kSheetFlagTestHostTitle, true);
}

TEST_F(MarginSheet, ApplyFromThePrinterWindowWritesPerPrinter) {
  // The host's title decides; a window without a preferences caption is the
  // printer's own.
  ApplyAndReadBack(kSheetFlagTestHostTitle, false);
  // The user's store was left alone.
  WCHAR* path = nullptr;
  ASSERT_EQ(ddd_GetRegistryPath(&model_->primary, 0, &path), kDddOk);
  LONG stored[4] = {};
  // No test step put user margins for A4 in place, so a successful read could only mean that apply
  // had written to the wrong store.
  EXPECT_NE(mrg_ReadUserMargins(admin_, model_, path, kA4, stored), 1);
  ddd_FreeBuffer(path);
}

// A printer list that cannot be written keeps the page open with nothing
// written and the store choice as it was.
TEST_F(MarginSheet, ApplyThatCannotWriteThePrintersListWritesNothing) {
  sheet_.printer = printer_;  // no right to change the printer's data
  sheet_.sheetFlags = kSheetFlagTestHostTitle;
  SetNumber(387, 1);
  SetNumber(463, 1);
  bool stayed = false;
  // OK is played as an ordinary step because the refused apply keeps the sheet open. The final
  // Cancel is what closes it and lets Run return.
  Run({UiDriver::TypeInto(IDC_MARGIN_LEFT, u"10.0"), UiDriver::Click(IDC_MARGIN_TOP), UiDriver::Click(IDOK),
       UiDriver::Do("still open", [&](HWND frame) {
         stayed = SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0) != 0;
         return true;
       })},
      IDCANCEL);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(Number(463), 1);
  EXPECT_EQ(Stored(kA4, false), (std::vector<int>{46, 46, 46, 46}));
  // The 46 read back above is also the default for a paper without an entry. The list itself is
  // loaded to show that no entry was written.
  PaperMarginList* list = mrg_LoadMarginList(admin_);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 0u);
  mrg_FreeMarginList(list);
}

TEST_F(MarginSheet, DefaultsWithUserMarginsOffStillEmptyTheStore) {
  PutUserMargins(kA4, 100, 110, 120, 130);
  SetNumber(387, 0);
  SetNumber(463, 1);
  // The answer is queued ahead of the click, because the click raises a message box that has to be
  // answered before the driver can go on.
  Run({UiDriver::AnswerNextMessageBox(IDOK), UiDriver::Click(IDC_MARGIN_DEFAULTS)}, IDOK);
  SetNumber(387, 0);
  // The stored 100, 110, 120, 130 are gone although the edits were locked, and the defaults show
  // through.
  EXPECT_EQ(Stored(kA4, true), (std::vector<int>{46, 46, 46, 46}));
}

}  // namespace margin_page_tests
