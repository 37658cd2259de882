// The font substitution dialog over installed faces and the sample model's
// printer fonts, driven as a user would: the faces listed, substitutes
// chosen, the table stored only at OK, the model's table back with
// Defaults, and a printer this user cannot change. And the font settings
// dialog's note.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics_ids.h"
#include "tarndevmode/device_blocks.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/snapshot.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/font_dialogs.h"
#include "tarnui/testing/model_sheet.h"

namespace font_dialogs_tests {

using namespace tarnui;
using tarnplat::UiDriver;

// Builds one entry for the installed font list. The struct starts zeroed and at most LF_FACESIZE -
// 1 characters are copied, because copy() writes no terminator: the last element stays zero and
// ends the string even for a name of the full length.
TarnInstalledFont Installed(const char16_t* family, const char16_t* style, DWORD type) {
  TarnInstalledFont f{};
  std::u16string(family).copy(f.family, LF_FACESIZE - 1);
  std::u16string(style).copy(f.style, LF_FACESIZE - 1);
  f.fontType = type;
  return f;
}

// A table of {face, printer font} pairs.
std::u16string Table(std::initializer_list<std::pair<std::u16string, std::u16string>> pairs) {
  // Each string ends with its own zero, and an empty string where the next face would stand ends
  // the table. One pair {A, B} becomes A, 0, B, 0, 0; an empty list becomes a single zero. Pairs
  // reads the same layout back.
  std::u16string t;
  for (const auto& [face, font] : pairs) {
    t += face;
    t += u'\0';
    t += font;
    t += u'\0';
  }
  t += u'\0';
  return t;
}

// The pairs of a table, "face=font" each.
std::vector<std::u16string> Pairs(const WCHAR* table) {
  std::vector<std::u16string> out;
  // A null table and an empty one both give no pairs. Only the face position is tested for the
  // end, so the walk has to move by whole pairs to stay in step.
  for (const WCHAR* p = table; p && *p;) {
    std::u16string face(p);
    p += face.size() + 1;
    std::u16string font(p);
    p += font.size() + 1;
    out.push_back(face + u"=" + font);
  }
  return out;
}

// The font settings: substitution or graphics, and bitmaps for TrueType
// (a check box is checked on its list's first entry).
const char kFontSettings[] = R"(
record option @o_ttm_subst
  name  "Substitute"
  value u16 0
end
record option @o_ttm_graphics
  name  "As graphics"
  value u16 1
end
record setting @s_ttm id 292
  name      "TrueType fonts"
  list-kind 1
  default   1
  option    @o_ttm_subst @o_ttm_graphics
end
record option @o_bmp_off
  name  "Off"
  value u16 0
end
record option @o_bmp_on
  name  "On"
  value u16 1
end
record setting @s_bitmaps id 1335
  name      "Download as bitmaps"
  list-kind 1
  default   2
  option    @o_bmp_on @o_bmp_off
end
)";

// Runs the two font dialogs over a sheet on the sample model. Run opens a dialog and plays the
// queued steps, Rows reads what the dialog shows, and StoredPairs reads what the printer holds.
// Comparing the last with the dialog's working table tells an edit in progress from a stored one.
class FontSubstitution : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters to the tests: Bold stands before Book for DejaVu Sans, which decides the
    // style a family inherits from. The six entries should come out as three rows: @DejaVu Sans,
    // DejaVu Sans and DejaVu Serif.
    const TarnInstalledFont fonts[] = {
        Installed(u"DejaVu Sans", u"Bold", TRUETYPE_FONTTYPE),
        Installed(u"DejaVu Sans", u"Book", TRUETYPE_FONTTYPE),
        Installed(u"Old Raster", u"Regular", RASTER_FONTTYPE),
        Installed(u"DejaVu Serif", u"Book", TRUETYPE_FONTTYPE),
        // The same face from a second file changes nothing.
        Installed(u"DejaVu Sans", u"Bold", TRUETYPE_FONTTYPE),
        // The vertical family is a family of its own.
        Installed(u"@DejaVu Sans", u"Book", TRUETYPE_FONTTYPE),
    };
    ASSERT_TRUE(tarn_SetInstalledFonts(fonts, static_cast<ULONG>(std::size(fonts))));
    ctl_InstallControlKit();
    sheet_testing::OpenModelSheet(driver_, tarn::testing::SampleModelSourceWith(kFontSettings), "MAIN.DDD", "MAINFAM.DDD", {},
                                  {&kFontSubstitutionEntry, &kFontSettingsEntry}, &model_, &printer_, &sheet_,
                                  &session_);
    // A fatal assertion inside the helper returns from the helper only, so it has to be checked
    // here. Leaving now keeps prepared_ false, and TearDown then skips closing a sheet that was
    // not fully opened.
    if (HasFatalFailure()) return;
    // Set before the table is written, so that a failure to open the writer below still has the
    // sheet closed by TearDown.
    prepared_ = true;
    // A table stored when the list named each style: one style on the
    // second printer font, one on a font the model does not have.
    const std::u16string stored =
        Table({{u"DejaVu Sans Book", u"Venspar Mono"}, {u"DejaVu Serif Book", u"Nowhere Font"}});
    // The table is written through a handle of its own that asks for full access. It names the
    // same printer as printer_, so StoredPairs sees the result.
    PRINTER_DEFAULTSW full{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE writer = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &writer, &full));
    // A failed expectation does not leave the function, so the writer handle is closed either way.
    EXPECT_EQ(pd_WriteFontSubTable(writer, stored.c_str()), 1);
    ClosePrinter(writer);
  }
  void TearDown() override {
    tarnplat::ResetWindowModel();
    if (prepared_) {
      // The closing helper is given printer_, so the extra handle from UseLockedPrinter is closed
      // here. It is null in tests that did not ask for the locked printer.
      if (locked_) ClosePrinter(locked_);
      sheet_testing::CloseModelSheet(driver_, model_, printer_, &sheet_, &session_);
    }
    ctl_UninstallControlKit();
    // Takes back the list set in SetUp, or the one a test put in its place, so that it does not
    // carry over into the next test.
    tarn_SetInstalledFonts(nullptr, 0);
  }

  // Opens the dialog modally and returns the value it ended with. DialogBoxParamW comes back only
  // once the dialog has closed, so the steps must be queued before the call and must include one
  // that closes the dialog.
  INT_PTR Run(const PageTemplate& dialog, std::vector<UiDriver::Step> steps) {
    sheet_.currentPageClass = dialog.pageClass;
    UiDriver driver;
    driver.Queue(std::move(steps));
    const INT_PTR result = DialogBoxParamW(pg_GetResourceModule(), MAKEINTRESOURCEW(dialog.templateId), nullptr,
                                           dialog.procedure, reinterpret_cast<LPARAM>(session_));
    // A step that could not be carried out becomes a test failure without stopping the test, and
    // the dialog's result is still returned.
    for (const std::string& failure : driver.Failures()) ADD_FAILURE() << failure;
    return result;
  }
  // Wraps a check as a step that always reports success; what the check finds wrong is reported
  // through the test's own expectations. The tests capture their locals by reference, which holds
  // because Run returns only after the dialog is done, while those locals are still alive.
  static UiDriver::Step Look(std::function<void(HWND)> look) {
    return UiDriver::Do("look", [look](HWND dialog) {
      look(dialog);
      return true;
    });
  }
  static std::vector<std::u16string> Rows(HWND dialog) {
    std::vector<std::u16string> rows;
    // An error result of -1 leaves the loop unentered, so a list that cannot be counted reads as
    // no rows.
    const LRESULT n = SendDlgItemMessageW(dialog, IDC_FSUB_LIST, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      // LB_GETTEXT takes no buffer size, so this array must be larger than the longest row. The
      // longest family used here has LF_FACESIZE - 1 characters, followed by a tab and the
      // substitute's name.
      WCHAR text[160] = {};
      SendDlgItemMessageW(dialog, IDC_FSUB_LIST, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      rows.push_back(text);
    }
    return rows;
  }
  // Reads the table from the printer at each call, so a step may use it while the dialog is open
  // to see that nothing has been written yet. The caller owns the block that is read: it is freed
  // after Pairs has copied the text, and a null one gives no pairs.
  std::vector<std::u16string> StoredPairs() {
    WCHAR* table = pd_ReadFontSubTable(printer_);
    std::vector<std::u16string> pairs = Pairs(table);
    if (table) GlobalFree(table);
    return pairs;
  }
  std::u16string String(UINT id) {
    // A string that cannot be loaded comes back empty, and one longer than 299 characters is cut.
    // A test that compares a control with this text should therefore also make sure that the text
    // is not empty.
    WCHAR text[300] = {};
    LoadStringW(pg_GetResourceModule(), id, text, 300);
    return text;
  }
  // The sheet on a printer whose administration only administrators have.
  void UseLockedPrinter() {
    // The assertions here leave only this helper, so a test has to check HasFatalFailure after
    // calling it.
    ASSERT_TRUE(tarn_AddPrinter(u"Locked TQ820", tarn::testing::kSampleDriverName, u"LPT1:",
                                PRINTER_ATTRIBUTE_LOCAL, TRUE));
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Locked TQ820"), &locked_, nullptr));
    // Only the sheet moves to the locked printer. printer_ stays on the sample printer, so
    // StoredPairs does not show the locked printer's table; that one is read through locked_.
    sheet_.printer = locked_;
  }

  // Declared before driver_, which is built from it and so has to be destroyed first.
  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  tarn::testing::MessageBoxRecorder boxes_;
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  HANDLE locked_ = nullptr;
  SheetState sheet_;
  SheetSession* session_ = nullptr;
  // True once the model sheet is fully open; TearDown closes the sheet and its handles only then.
  bool prepared_ = false;
};

// One row per TrueType family, named as applications name the font and as
// the driver finds it in the table when it prints; a table stored when the
// rows named styles reads on: the family takes its style's substitute.
TEST_F(FontSubstitution, ListsEachTrueTypeFamilyOnceWithItsSubstitute) {
  std::vector<std::u16string> rows, combo, working;
  // The flags start as the opposite of what is expected, and the choice as -1, so a look step that
  // never ran cannot pass.
  BOOL comboEnabled = FALSE, okEnabled = FALSE, lockedShown = TRUE;
  LRESULT comboChoice = -1;
  const INT_PTR result = Run(kFontSubstitutionDialog, {Look([&](HWND dialog) {
                               rows = Rows(dialog);
                               // This is the dialog's own copy of the table, which exists only
                               // while the dialog is open, so it is turned into strings inside the
                               // step.
                               working = Pairs(fnt_GetFontList(dialog)->table);
                               const LRESULT n = SendDlgItemMessageW(dialog, IDC_FSUB_COMBO, CB_GETCOUNT, 0, 0);
                               for (LRESULT i = 0; i < n; ++i) {
                                 WCHAR text[64] = {};
                                 SendDlgItemMessageW(dialog, IDC_FSUB_COMBO, CB_GETLBTEXT, static_cast<WPARAM>(i),
                                                     reinterpret_cast<LPARAM>(text));
                                 combo.push_back(text);
                               }
                               comboChoice = SendDlgItemMessageW(dialog, IDC_FSUB_COMBO, CB_GETCURSEL, 0, 0);
                               comboEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_FSUB_COMBO));
                               okEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_FSUB_OK));
                               lockedShown = IsWindowVisible(GetDlgItem(dialog, IDC_FSUB_LOCKED));
                               // Leaves a picture of the dialog in the build tree. Each test that
                               // does so uses a file name of its own, so the pictures do not
                               // overwrite one another.
                               EXPECT_TRUE(tarnplat::WriteWindowPng(
                                   dialog, std::string(TARN_BINARY_DIR) + "/ui/features/font_substitution.png"));
                             }),
                             UiDriver::Click(IDC_FSUB_CANCEL)});
  EXPECT_EQ(result, IDC_FSUB_CANCEL);
  // Entry 0 is the text for no substitute, so the model's printer fonts start at index 1: Venspar
  // Sans is 1 and Venspar Mono is 2. Nowhere Font is not an entry, which is why DejaVu Serif shows
  // none below although the working table still has its pair.
  EXPECT_EQ(combo, (std::vector<std::u16string>{String(81), u"Venspar Sans", u"Venspar Mono"}));
  // In the order the system enumerates them (the families by name); the
  // raster family is left out, each family named once.
  EXPECT_EQ(rows, (std::vector<std::u16string>{u"@DejaVu Sans\t" + String(81), u"DejaVu Sans\tVenspar Mono",
                                               u"DejaVu Serif\t" + String(81)}));
  // The styles' pairs became their families' (a font the model lacks too).
  EXPECT_EQ(working, (std::vector<std::u16string>{u"DejaVu Sans=Venspar Mono", u"DejaVu Serif=Nowhere Font"}));
  // Turning style names into family names touches the working copy only. After Cancel the printer
  // still holds the pairs as SetUp wrote them.
  EXPECT_EQ(StoredPairs(),
            (std::vector<std::u16string>{u"DejaVu Sans Book=Venspar Mono", u"DejaVu Serif Book=Nowhere Font"}));
  EXPECT_EQ(comboChoice, 0);  // row 0 is selected: its substitute, none
  EXPECT_TRUE(comboEnabled);
  EXPECT_TRUE(okEnabled);
  EXPECT_FALSE(lockedShown);
}

// A family with a pair of its own keeps it; its styles' pairs go, the first
// of them (in the enumeration's order) taken where the family has none.
TEST_F(FontSubstitution, TheFamilysOwnPairOutweighsItsStyles) {
  // DejaVu Serif has its own pair and keeps Venspar Sans, while its Book pair goes. DejaVu Sans
  // has none, so it takes the pair of Bold, the style installed first, although Book comes first
  // in this table: the result is Venspar Sans, not Venspar Mono.
  const std::u16string stored = Table({{u"DejaVu Sans Book", u"Venspar Mono"},
                                       {u"DejaVu Sans Bold", u"Venspar Sans"},
                                       {u"DejaVu Serif", u"Venspar Sans"},
                                       {u"DejaVu Serif Book", u"Venspar Mono"}});
  PRINTER_DEFAULTSW full{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE writer = nullptr;
  // Replaces the table from SetUp and has to happen before Run, because the dialog fills its rows
  // from the stored table when it opens.
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &writer, &full));
  EXPECT_EQ(pd_WriteFontSubTable(writer, stored.c_str()), 1);
  ClosePrinter(writer);
  std::vector<std::u16string> rows;
  Run(kFontSubstitutionDialog, {Look([&](HWND dialog) { rows = Rows(dialog); }), UiDriver::Click(IDC_FSUB_OK)});
  EXPECT_EQ(rows, (std::vector<std::u16string>{u"@DejaVu Sans\t" + String(81), u"DejaVu Sans\tVenspar Sans",
                                               u"DejaVu Serif\tVenspar Sans"}));
  // The pair that was already the family's keeps its place, and the one made from a style is added
  // behind it, so DejaVu Serif comes first here although the rows list it last.
  EXPECT_EQ(StoredPairs(), (std::vector<std::u16string>{u"DejaVu Serif=Venspar Sans", u"DejaVu Sans=Venspar Sans"}));
}

TEST_F(FontSubstitution, DoubleClickCyclesAndOkStoresTheTable) {
  std::vector<std::u16string> working;
  std::vector<std::u16string> storedBeforeOk;
  const INT_PTR result =
      Run(kFontSubstitutionDialog,
          {// The last printer font wraps to none: the pair goes.
           UiDriver::DoubleClickItem(IDC_FSUB_LIST, 1),
           // None becomes the first printer font: the pair is replaced.
           UiDriver::DoubleClickItem(IDC_FSUB_LIST, 2),
           Look([&](HWND dialog) {
             // Row 1 went from Venspar Mono, the last entry, round to none and lost its pair. Row
             // 2 showed none because of the unknown Nowhere Font, so its next entry is Venspar
             // Sans, which replaces that pair.
             working = Pairs(fnt_GetFontList(dialog)->table);
             storedBeforeOk = StoredPairs();
             EXPECT_EQ(Rows(dialog)[1], u"DejaVu Sans\t" + String(81));
             EXPECT_EQ(Rows(dialog)[2], u"DejaVu Serif\tVenspar Sans");
             // The double-click also selects its row, so the last one clicked is current.
             EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_FSUB_LIST, LB_GETCURSEL, 0, 0), 2);
           }),
           UiDriver::Click(IDC_FSUB_OK)});
  EXPECT_EQ(result, IDC_FSUB_OK);
  EXPECT_EQ(working, (std::vector<std::u16string>{u"DejaVu Serif=Venspar Sans"}));
  // Nothing is stored before OK.
  EXPECT_EQ(storedBeforeOk,
            (std::vector<std::u16string>{u"DejaVu Sans Book=Venspar Mono", u"DejaVu Serif Book=Nowhere Font"}));
  EXPECT_EQ(StoredPairs(), working);
}

TEST_F(FontSubstitution, ComboChoiceAndCancelLeaveTheStoredTable) {
  std::vector<std::u16string> working;
  // The combo edits the selected row, so the list choice has to come first. Combo entry 1 is
  // Venspar Sans, which replaces the Venspar Mono that DejaVu Sans took from its Book style.
  const INT_PTR result = Run(kFontSubstitutionDialog, {UiDriver::SelectItem(IDC_FSUB_LIST, 1),
                                                       UiDriver::SelectItem(IDC_FSUB_COMBO, 1),
                                                       Look([&](HWND dialog) {
                                                         working = Pairs(fnt_GetFontList(dialog)->table);
                                                         EXPECT_EQ(Rows(dialog)[1], u"DejaVu Sans\tVenspar Sans");
                                                       }),
                                                       UiDriver::Click(IDC_FSUB_CANCEL)});
  EXPECT_EQ(result, IDC_FSUB_CANCEL);
  EXPECT_EQ(working, (std::vector<std::u16string>{u"DejaVu Sans=Venspar Sans", u"DejaVu Serif=Nowhere Font"}));
  EXPECT_EQ(StoredPairs(),
            (std::vector<std::u16string>{u"DejaVu Sans Book=Venspar Mono", u"DejaVu Serif Book=Nowhere Font"}));
}

// A family of the longest name with a style of the longest name takes a
// substitute: the row is the family's, whose pair the table holds (the
// family and style together would not fit a pair).
TEST_F(FontSubstitution, AFamilyOfALongNameTakesItsSubstitute) {
  const std::u16string family(LF_FACESIZE - 1, u'F');
  const std::u16string style(LF_FACESIZE - 1, u'S');
  const TarnInstalledFont fonts[] = {Installed(family.c_str(), style.c_str(), TRUETYPE_FONTTYPE)};
  // Replaces the list from SetUp before the dialog opens, so the long family is the only row and
  // neither DejaVu family is listed.
  ASSERT_TRUE(tarn_SetInstalledFonts(fonts, 1));
  std::vector<std::u16string> before, after, working;
  LRESULT choice = -1;
  Run(kFontSubstitutionDialog, {Look([&](HWND dialog) { before = Rows(dialog); }),
                                UiDriver::SelectItem(IDC_FSUB_LIST, 0), UiDriver::SelectItem(IDC_FSUB_COMBO, 2),
                                Look([&](HWND dialog) {
                                  after = Rows(dialog);
                                  working = Pairs(fnt_GetFontList(dialog)->table);
                                  choice = SendDlgItemMessageW(dialog, IDC_FSUB_COMBO, CB_GETCURSEL, 0, 0);
                                }),
                                UiDriver::Click(IDC_FSUB_CANCEL)});
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0], family + u"\t" + String(81));
  EXPECT_EQ(after, (std::vector<std::u16string>{family + u"\tVenspar Mono"}));
  EXPECT_EQ(choice, 2);
  // The stored pairs name styles of families that are no longer installed, so they are kept
  // unchanged, and the new pair is added at the end.
  EXPECT_EQ(working, (std::vector<std::u16string>{u"DejaVu Sans Book=Venspar Mono", u"DejaVu Serif Book=Nowhere Font",
                                                  family + u"=Venspar Mono"}));
}

TEST_F(FontSubstitution, EscapeFreesTheStateAndStoresNothing) {
  HWND seen = nullptr;
  // The double-click first gives row 0 a substitute, so that Escape has a real change to throw
  // away.
  Run(kFontSubstitutionDialog, {UiDriver::DoubleClickItem(IDC_FSUB_LIST, 0), Look([&](HWND dialog) { seen = dialog; }),
                                UiDriver::PressKey(VK_ESCAPE)});
  EXPECT_EQ(StoredPairs(),
            (std::vector<std::u16string>{u"DejaVu Sans Book=Venspar Mono", u"DejaVu Serif Book=Nowhere Font"}));
}

TEST_F(FontSubstitution, DefaultsRebuildTheModelsTable) {
  // Builds the expected table straight from the model, apart from the dialog. The caller owns the
  // block, which is freed once its pairs are copied.
  WCHAR* model = pd_BuildFontSubTable(model_);
  ASSERT_NE(model, nullptr);
  const std::vector<std::u16string> modelPairs = Pairs(model);
  GlobalFree(model);
  // With an empty model table the comparisons at the end would prove little, so the test insists
  // on at least one pair.
  ASSERT_FALSE(modelPairs.empty());
  std::vector<std::u16string> working;
  Run(kFontSubstitutionDialog, {UiDriver::DoubleClickItem(IDC_FSUB_LIST, 2), UiDriver::Click(IDC_FSUB_DEFAULTS),
                                Look([&](HWND dialog) {
                                  working = Pairs(fnt_GetFontList(dialog)->table);
                                  // No installed face is in the model's table: every row shows none.
                                  for (const std::u16string& row : Rows(dialog))
                                    EXPECT_TRUE(row.ends_with(u"\t" + String(81))) << std::string(row.begin(), row.end());
                                  EXPECT_TRUE(tarnplat::WriteWindowPng(
                                      dialog, std::string(TARN_BINARY_DIR) + "/ui/features/font_substitution_defaults.png"));
                                }),
                                UiDriver::Click(IDC_FSUB_OK)});
  EXPECT_EQ(working, modelPairs);
  // OK writes the rebuilt table over the one SetUp stored, so the old DejaVu pairs are gone from
  // the printer too.
  EXPECT_EQ(StoredPairs(), modelPairs);
}

TEST_F(FontSubstitution, WithoutFullAccessEditingIsOffAndTheUserIsTold) {
  // Has to come before Run, since the dialog settles what may be edited when it opens on the
  // sheet's printer.
  UseLockedPrinter();
  if (HasFatalFailure()) return;
  // Each flag starts as the opposite of the expected state, so the checks fail if the dialog was
  // never looked at.
  BOOL combo = TRUE, ok = TRUE, defaults = TRUE, locked = FALSE;
  std::u16string note, bookRow;
  const INT_PTR result = Run(kFontSubstitutionDialog, {Look([&](HWND dialog) {
                               combo = IsWindowEnabled(GetDlgItem(dialog, IDC_FSUB_COMBO));
                               ok = IsWindowEnabled(GetDlgItem(dialog, IDC_FSUB_OK));
                               defaults = IsWindowEnabled(GetDlgItem(dialog, IDC_FSUB_DEFAULTS));
                               locked = IsWindowVisible(GetDlgItem(dialog, IDC_FSUB_LOCKED));
                               WCHAR text[300] = {};
                               GetDlgItemTextW(dialog, IDC_FSUB_LOCKED, text, 300);
                               note = text;
                               EXPECT_TRUE(tarnplat::WriteWindowPng(
                                   dialog, std::string(TARN_BINARY_DIR) + "/ui/features/font_substitution_locked.png"));
                             }),
                             // A double-click changes nothing.
                             UiDriver::DoubleClickItem(IDC_FSUB_LIST, 1), Look([&](HWND dialog) {
                               WCHAR text[160] = {};
                               SendDlgItemMessageW(dialog, IDC_FSUB_LIST, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
                               bookRow = text;
                             }),
                             UiDriver::Click(IDC_FSUB_CANCEL)});
  EXPECT_EQ(result, IDC_FSUB_CANCEL);
  EXPECT_FALSE(combo);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(defaults);
  EXPECT_TRUE(locked);
  EXPECT_EQ(note, String(IDS_FONT_TABLE_LOCKED));
  // String gives an empty text for a missing resource, so the comparison above could hold between
  // two empty strings; this rules that out.
  EXPECT_FALSE(note.empty());
  // The locked printer has no stored table: the model's, with no installed face in it.
  EXPECT_EQ(bookRow, u"DejaVu Sans\t" + String(81));
}

TEST_F(FontSubstitution, OkThatCannotStoreSaysSoAndStaysOpen) {
  UseLockedPrinter();
  if (HasFatalFailure()) return;
  // An administrator opens the dialog; the rights are gone by OK.
  tarn_SetSpoolerCallerAdmin(1);
  bool stillOpen = false;
  // The double-click makes a change while the caller is still an administrator, and the next step
  // takes the rights away just before OK. The final result must be Cancel's: had OK closed the
  // dialog, its own id would be returned.
  const INT_PTR result = Run(kFontSubstitutionDialog,
                             {UiDriver::DoubleClickItem(IDC_FSUB_LIST, 0), Look([](HWND) { tarn_SetSpoolerCallerAdmin(0); }),
                              UiDriver::Click(IDC_FSUB_OK), Look([&](HWND dialog) {
                                // Both the window and the list state behind it must survive the
                                // refused OK, so that the user's edits are not lost.
                                stillOpen = fnt_GetFontList(dialog) != nullptr && IsWindow(dialog);
                              }),
                              UiDriver::Click(IDC_FSUB_CANCEL)});
  EXPECT_EQ(result, IDC_FSUB_CANCEL);
  EXPECT_TRUE(stillOpen);
  const std::vector<tarnplat::MessageBoxCall> log = tarnplat::MessageBoxLog();
  // Fatal, because the next line reads the first entry of the log.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, String(IDS_FONT_TABLE_LOCKED));
  // Read through locked_ because StoredPairs looks at the sample printer. Null means that no table
  // was stored at all, which is how this printer started.
  WCHAR* stored = pd_ReadFontSubTable(locked_);
  EXPECT_EQ(stored, nullptr);
  if (stored) GlobalFree(stored);
}

TEST_F(FontSubstitution, SettingsDialogRowsChangeTheFontSettings) {
  // A setting's default counts its options from 1. Setting 292 has default 1, the substitute
  // option with value 0; setting 1335 has default 2, and its second option is Off, also 0. Both
  // must start at 0 for the change to 1 below to mean anything.
  ASSERT_EQ(sheet_testing::SettingValue(session_, 292), 0);
  ASSERT_EQ(sheet_testing::SettingValue(session_, 1335), 0);
  bool substituteChecked = false;
  const INT_PTR result = Run(kFontSettingsDialog, {Look([&](HWND dialog) {
                               substituteChecked = IsDlgButtonChecked(dialog, IDC_FNT_SUBST_ON) == BST_CHECKED;
                             }),
                             UiDriver::Click(IDC_FNT_SUBST_OFF), UiDriver::Click(IDC_FNT_TYPE),
                             Look([&](HWND dialog) {
                               EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_FNT_SUBST_OFF), BST_CHECKED);
                               EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_FNT_TYPE), BST_CHECKED);
                             }),
                             UiDriver::Click(1092)});
  EXPECT_TRUE(substituteChecked);
  // This dialog ends with 1 when its settings are accepted, unlike the substitution dialog, which
  // returns the id of the button pressed.
  EXPECT_EQ(result, 1);
  // Read from the session after the dialog has closed, so this shows that the choices were handed
  // back. Graphics is the option with value 1, and the checked box takes the first option of its
  // list, On, which is 1 as well.
  EXPECT_EQ(sheet_testing::SettingValue(session_, 292), 1);
  EXPECT_EQ(sheet_testing::SettingValue(session_, 1335), 1);
}

TEST_F(FontSubstitution, SettingsDialogShowsBothPartsOfTheNote) {
  std::u16string note;
  Run(kFontSettingsDialog, {Look([&](HWND dialog) {
                              // Room for both parts and the line break between them: String yields
                              // at most 299 characters for each, so the expected text has no more
                              // than 599.
                              WCHAR text[1100] = {};
                              GetDlgItemTextW(dialog, IDC_FNT_NOTE, text, 1100);
                              note = text;
                              EXPECT_TRUE(tarnplat::WriteWindowPng(
                                  dialog, std::string(TARN_BINARY_DIR) + "/ui/features/font_settings.png"));
                            }),
                            UiDriver::Click(1091)});
  // The note is two string resources joined by a single line break, so a missing part or another
  // separator fails the comparison.
  EXPECT_EQ(note, String(9257) + u"\n" + String(9258));
}

}  // namespace font_dialogs_tests
