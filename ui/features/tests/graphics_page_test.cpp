// The graphics tab's tables and handlers, and the toner balance swatch
// painted over the sample model, driven as a user would.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "feature_sheet.h"
#include "graphics_ids.h"
#include "tarncore/fid.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/snapshot.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winuser_gdi.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/graphics_page.h"
#include "tarnui/item_store.h"
#include "tarnui/page_sets.h"
#include "tarnui/picture_window.h"
#include "tarnui/push_buttons.h"
#include "tarnui/testing/model_sheet.h"

namespace graphics_page_tests {

using namespace tarnui;
using tarnplat::UiDriver;

// The tone kind and its two tone settings, the balance switch (a check
// box: checked on its list's first entry) and toner.
const char kGraphicsSettings[] = R"(
record option @o_tk_one
  name  "Standard"
  value u16 1
end
record option @o_tk_two
  name  "Fine"
  value u16 2
end
record option @o_tk_three
  name  "Smooth"
  value u16 3
end
record setting @s_tone_kind id 293
  name      "Halftone"
  list-kind 1
  default   1
  option    @o_tk_one @o_tk_two @o_tk_three
end
record option @o_pat_a
  name  "Pattern A"
  value u16 0
end
record option @o_pat_b
  name  "Pattern B"
  value u16 1
end
record setting @s_tone_390 id 390
  name      "Fine pattern"
  list-kind 1
  default   1
  option    @o_pat_a @o_pat_b
end
record setting @s_tone_23 id 23
  name      "Smooth pattern"
  list-kind 1
  default   1
  option    @o_pat_a @o_pat_b
end
record option @o_bal_off
  name  "Off"
  value u16 0
end
record option @o_bal_on
  name  "On"
  value u16 1
end
record setting @s_balance id 1315
  name      "Toner balance"
  list-kind 1
  default   2
  option    @o_bal_on @o_bal_off
end
record option @o_t_black
  name  "Black"
  value u16 0
end
record option @o_t_cyan
  name  "Cyan"
  value u16 1
end
record option @o_t_magenta
  name  "Magenta"
  value u16 2
end
record option @o_t_yellow
  name  "Yellow"
  value u16 3
end
record setting @s_toner id 391
  name      "Toner"
  list-kind 1
  default   1
  option    @o_t_black @o_t_cyan @o_t_magenta @o_t_yellow
end
)";

// Walks the entry's control table in order and returns a pointer into the table itself, so nothing
// has to be freed. The first row with the id wins, and an id that is not listed gives null. Many
// calls below hand the result straight on without a check, so they rely on the id being in that
// entry's table.
const ControlRow* FindRow(const WndInfo& entry, std::int32_t controlId) {
  for (std::int32_t i = 0; i < entry.controls->rowCount; ++i)
    if (entry.controls->rows[i].controlId == controlId) return &entry.controls->rows[i];
  return nullptr;
}

// Reads the static tables only, with no sheet or window open. It pins the class, row count and
// help number of each entry, then follows the button rows to the nested sheet they open. Adding or
// removing a table row means changing the count here too.
TEST(GraphicsTables, RowsTemplatesAndTheSheetTheButtonsOpen) {
  struct Case {
    const WndInfo* entry;
    std::int32_t pageClass;
    std::int32_t rows;
    std::int32_t help;
  } const cases[] = {
      {&kGraphicsPageEntry, 3, 15, 9999},
      {&kGraphicsMonoPageEntry, 3, 19, 9999},
      {&kColorAdjustEntry, 11, 16, 8888},
      {&kTonerBalanceEntry, 26, 12, 8888},
  };
  // The colour and monochrome entries share page class 3, so a failure message that prints the
  // class alone does not tell those two apart; the row count does.
  for (const Case& c : cases) {
    EXPECT_EQ(c.entry->pageClass, c.pageClass);
    EXPECT_EQ(c.entry->controls->rowCount, c.rows) << c.pageClass;
    EXPECT_EQ(c.entry->controls->helpContext, c.help) << c.pageClass;
  }
  EXPECT_EQ(kGraphicsPageEntry.page->templateId, 2231u);
  EXPECT_EQ(kGraphicsMonoPageEntry.page->templateId, 2561u);

  // Three buttons open the same three-page sheet, each on its own page.
  const std::pair<int, std::int32_t> buttons[] = {{1087, 506}, {1091, 512}, {1088, 507}};
  // Each button's row is looked up in the colour page's table, and its target must name a start
  // template of its own while listing the same page classes 11, 26 and 27.
  for (const auto& [control, start] : buttons) {
    const ControlRow* row = FindRow(kGraphicsPageEntry, control);
    ASSERT_NE(row, nullptr) << control;
    // The row's extra pointer carries no type, so this cast holds only for rows that describe a
    // push button.
    const auto* action = static_cast<const PushButtonAction*>(row->extra);
    // Must stop the test on a mismatch: the target is cast on the next line to the type that
    // belongs to this kind of action.
    ASSERT_EQ(action->action, kActionNestedSheet);
    const auto* target = static_cast<const NestedSheetTarget*>(action->target);
    EXPECT_EQ(target->startTemplate, start);
    // Stops before the loop below indexes three pages of a shorter list.
    ASSERT_EQ(target->pageCount, 3);
    const std::int32_t classes[] = {11, 26, 27};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(target->pages[i].pageClass, classes[i]);
  }
  // The page's own list of sub-entries must name the same classes, in the same order, as the sheet
  // that the buttons open.
  std::vector<std::int32_t> subs;
  for (std::int32_t i = 0; i < kGraphicsPageEntry.page->subEntryCount; ++i)
    subs.push_back(kGraphicsPageEntry.page->subEntries[i]->pageClass);
  EXPECT_EQ(subs, (std::vector<std::int32_t>{11, 26, 27}));

  // Each adjustment row lists the per-object values first, the all-objects one last.
  const ControlRow* group1 = FindRow(kColorAdjustEntry, 1094);
  ASSERT_NE(group1, nullptr);
  // With the count fixed at four, reading items 0 and 3 below stays in range and item 3 is the
  // last one.
  ASSERT_EQ(group1->itemCount, 4);
  EXPECT_EQ(group1->items[0].functionId, 275);
  EXPECT_EQ(group1->items[3].functionId, 274);
}

// Checks the three plain functions behind the swatch: which setting holds a toner's range, which
// level a stored value means, and which colour fills the cells. Toners run from 0 to 3 and ranges
// from 0 to 2 throughout.
TEST(GraphicsBalance, SettingsLevelsAndColours) {
  // Black, cyan, magenta, yellow by range.
  const std::uint16_t ids[4][3] = {{401, 402, 403}, {392, 393, 394}, {395, 396, 397}, {398, 399, 400}};
  for (int t = 0; t < 4; ++t)
    for (int r = 0; r < 3; ++r) EXPECT_EQ(dlg_BalanceSettingId(t, r), ids[t][r]);
  // A toner or range just outside its bounds, on either side, gives setting id 0 instead of a
  // neighbour's id.
  EXPECT_EQ(dlg_BalanceSettingId(4, 0), 0);
  EXPECT_EQ(dlg_BalanceSettingId(0, 3), 0);
  EXPECT_EQ(dlg_BalanceSettingId(-1, 0), 0);

  // A stored value keeps each range's level in a byte of its own: light in the lowest, middle in
  // the next, dark in the third. The level is the position of the lowest set bit, counted from 1,
  // and 0 when no bit counts. For example, 0x0C has bits 2 and 3 set and gives level 3, while 0x08
  // in the middle byte gives 4 for range 1 and 0 for range 0.
  struct Case {
    std::uint32_t value;
    int range;
    int level;
  } const levels[] = {
      {0x01, 0, 1},       {0x40, 0, 7},    {0x08u << 8, 1, 4}, {0x08u << 8, 0, 0}, {0x0Cu << 16, 2, 3},
      {0x80, 0, 0},  // the eighth bit is no level
      {0, 1, 0},          {0x01, 3, 0},
  };
  for (const Case& c : levels) EXPECT_EQ(dlg_BalanceLevel(c.value, c.range), c.level) << c.value << "/" << c.range;

  // A COLORREF holds blue, green and red from the high byte down, so these constants read
  // backwards from the usual web order. 0xFFFF00 is full blue and green with no red, which is
  // cyan, and 0xA4F9F9 is a light yellow.
  EXPECT_EQ(dlg_BalanceColour(0, 0), static_cast<COLORREF>(0x787878));
  EXPECT_EQ(dlg_BalanceColour(1, 1), static_cast<COLORREF>(0xFFFF00));
  EXPECT_EQ(dlg_BalanceColour(2, 2), static_cast<COLORREF>(0xCD1ECD));
  EXPECT_EQ(dlg_BalanceColour(3, 0), static_cast<COLORREF>(0xA4F9F9));
}

// --- pages over the sample model ----------------------------------------------------------------

class GraphicsSheet : public ::testing::Test {
 protected:
  // Permission 1 is the editable case; the read-only fixture replaces this method and opens with
  // 0.
  void SetUp() override { Open(1); }
  // Builds the fixture in the order it needs: the control kit, the picture window kind, then a
  // sheet over the sample model. The sample's own settings 293, 390, 23, 1315 and 391 are left out
  // of the source before the records above are appended, so each of those ids is defined once.
  void Open(std::int32_t permission, const std::string& extra = "") {
    ctl_InstallControlKit();
    // The pictures' own procedures come with the picture rows' handler, as in the plug-in.
    prv_RegisterPictureKind();
    sheet_testing::ModelSheetSetup setup;
    setup.permission = permission;
    sheet_testing::OpenModelSheet(driver_, tarn::testing::SampleModelSourceWithout({293, 390, 23, 1315, 391}) + kGraphicsSettings + extra,
                                  "MAIN.DDD",
                                  "MAINFAM.DDD", setup,
                                  {&kGraphicsPageEntry, &kColorAdjustEntry, &kTonerBalanceEntry}, &model_, &printer_,
                                  &sheet_, &session_);
    // A fatal assertion inside the helper only returns from the helper, so the failure has to be
    // looked for here. Returning early leaves prepared_ false, which keeps TearDown from closing a
    // sheet that was not fully opened.
    if (HasFatalFailure()) return;
    prepared_ = true;
  }
  // GoogleTest calls this even when SetUp failed fatally, hence the test of prepared_. The window
  // model is reset first and the control kit goes last, since it was installed first.
  void TearDown() override {
    tarnplat::ResetWindowModel();
    if (prepared_) {
      sheet_testing::CloseModelSheet(driver_, model_, printer_, &sheet_, &session_);
    }
    ctl_UninstallControlKit();
  }

  // Writes straight into the session's current devmode and printer data, using the type the model
  // gives the setting. Tests call it before Run, so the page finds the value when it opens. A
  // failed assertion here ends only this helper; the test itself carries on.
  void SetNumber(WORD id, std::int64_t value) {
    ASSERT_EQ(fid_SetValueTypedV(session_->current.devmode, session_->current.printerData, id,
                                 sheet_testing::SettingType(session_, id), value),
              0)
        << id;
  }
  // Reads the setting back from the session, so a step can see what the page stored and not only
  // what its controls display.
  std::int64_t Number(WORD id) { return sheet_testing::SettingValue(session_, id); }

  // Marks the entry's class as the sheet's current page, then opens the page from its template and
  // plays the steps in order. Callbacks may capture locals by reference, because the steps have
  // been played by the time this returns and the tests check the results afterwards.
  void Run(const PageTemplate& entry, std::vector<UiDriver::Step> steps) {
    sheet_.currentPageClass = entry.pageClass;
    feature_testing::RunResourcePage(session_, entry.templateId, entry.procedure, u"Graphics", std::move(steps));
  }
  static UiDriver::Step Look(std::function<void(HWND)> look) { return feature_testing::LookAtPage(std::move(look)); }

  // The swatch as the page paints it: the colour at the middle of each
  // cell, [range][level - 1], and the frame's corner pixel.
  struct Swatch {
    COLORREF cells[3][7] = {};
    COLORREF corner = 0;
    COLORREF inside = 0;
  };
  // Redirects the frame's painting into a bitmap the size of its client area, has the page paint,
  // then samples the pixels. The page must be open, so this is called from inside a Look step.
  static Swatch PaintAndRead(HWND page) {
    Swatch out;
    HWND frame = GetDlgItem(page, IDC_BAL_SWATCH);
    RECT client{};
    GetClientRect(frame, &client);
    HDC screen = GetDC(nullptr);
    // The bitmap is made against the screen because a fresh memory DC holds a monochrome bitmap,
    // and one compatible with that would lose the colours.
    HBITMAP picture = CreateCompatibleBitmap(screen, client.right, client.bottom);
    ReleaseDC(nullptr, screen);
    const TarnWindowView view{frame, {0, 0}, client, {client.right, client.bottom}, FALSE};
    EXPECT_TRUE(tarn_SetWindowViews(picture, &view, 1));
    // The paint message goes to the page and not to the frame, as it is the page's procedure that
    // draws the swatch.
    SendMessageW(page, WM_PAINT, 0, 0);
    // Detached before the bitmap is selected and later deleted, so that no further paint is
    // directed at it.
    tarn_SetWindowViews(nullptr, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, picture);
    out.corner = GetPixel(dc, 0, 0);
    out.inside = GetPixel(dc, 2, 2);
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 7; ++k) {
        RECT cell{};
        // Cell ids run downwards as the level rises, seven to a row. With 1249 as the first cell
        // of the middle row, k = 3 gives 1246, the cell of level 4.
        GetWindowRect(GetDlgItem(page, IDC_BAL_CELL_LAST0 + 7 * r - k), &cell);
        // GetWindowRect answers in screen coordinates, while the bitmap starts at the frame's
        // client corner. The rectangle is converted as two points, top left and bottom right.
        MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&cell), 2);
        out.cells[r][k] = GetPixel(dc, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        // The cell's own edge is black.
        EXPECT_EQ(GetPixel(dc, cell.left, cell.top), RGB(0, 0, 0)) << r << "/" << k;
      }
    }
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(picture);
    return out;
  }

  // Must stay declared before driver_, which is constructed from it and has to be destroyed before
  // it.
  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  tarn::testing::MessageBoxRecorder boxes_;
  // Filled in by OpenModelSheet along with the printer, sheet and session below, and given back
  // through CloseModelSheet.
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  SheetState sheet_;
  SheetSession* session_ = nullptr;
  // True only once Open has run to its end without a fatal failure; TearDown closes the sheet on
  // this condition alone.
  bool prepared_ = false;
};

// The swatch's background, and so the colour expected of every cell above its range's level.
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Each swatch row has a label beside it naming its tone range, shown with
// the balance on: three texts of their own, none empty.
TEST_F(GraphicsSheet, TheSwatchRowsLabelsNameTheirToneRanges) {
  SetNumber(1315, 1);
  // A set drops duplicates, so a final size of three proves that the labels differ from each
  // other.
  std::set<std::u16string> texts;
  Run(kColorAdjustSheetPages[1], {Look([&](HWND page) {
        for (const int id : {IDC_BAL_RANGE0, IDC_BAL_RANGE1, IDC_BAL_RANGE2}) {
          WCHAR text[64] = {};
          GetDlgItemTextW(page, id, text, 64);
          EXPECT_NE(text[0], 0) << id;
          EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, id))) << id;
          texts.insert(reinterpret_cast<const char16_t*>(text));
        }
      })});
  EXPECT_EQ(texts.size(), 3u);
}

TEST_F(GraphicsSheet, SwatchColoursTheCellsUpToEachRangesLevel) {
  // Cyan: light level 2, middle level 4 (bit 3 of the middle byte), dark none.
  SetNumber(1315, 1);
  // Setting 391 chooses the toner whose levels are shown; 1 is cyan, whose ranges are settings 392
  // to 394.
  SetNumber(391, 1);
  SetNumber(392, 0x02);
  SetNumber(393, 0x08 << 8);
  SetNumber(394, 0);
  // Reads the value back to show that the middle byte survived being stored; a setting cut to its
  // low byte would hold 0 and make the middle row white for the wrong reason.
  ASSERT_EQ(Number(393), 0x800);
  Swatch swatch;
  Run(kColorAdjustSheetPages[1], {Look([&](HWND page) {
        swatch = PaintAndRead(page);
        // The page as people see it, swatch included.
        EXPECT_TRUE(
            tarnplat::WriteWindowPng(GetParent(page), std::string(TARN_BINARY_DIR) + "/ui/features/toner_balance.png"));
      })});
  EXPECT_EQ(swatch.corner, RGB(0, 0, 0));
  EXPECT_EQ(swatch.inside, kWhite);
  for (int k = 0; k < 7; ++k) {
    // Cells fill from level 1 upwards, so level 2 colours k = 0 and k = 1 and leaves the other
    // five white. Light cyan is 0xF9F9A4, with the red byte lowest.
    EXPECT_EQ(swatch.cells[0][k], k < 2 ? static_cast<COLORREF>(0xF9F9A4) : kWhite) << k;
    // Cells 1249, 1248, 1247 and 1246 of the middle row.
    EXPECT_EQ(swatch.cells[1][k], k < 4 ? static_cast<COLORREF>(0xFFFF00) : kWhite) << k;
    EXPECT_EQ(swatch.cells[2][k], kWhite) << k;
  }
}

// Gives black and cyan both a light level of 7, so only the cell colour tells which toner was
// read: grey 0x787878 for black, as expected with setting 391 at 0.
TEST_F(GraphicsSheet, SwatchFollowsTheTonerChoice) {
  SetNumber(1315, 1);
  SetNumber(391, 0);
  SetNumber(401, 0x40);       // black light: level 7
  SetNumber(402, 0);          // black middle: no level
  SetNumber(403, 0x01 << 16); // black dark: level 1
  SetNumber(392, 0x40);       // cyan is not shown
  Swatch swatch;
  Run(kColorAdjustSheetPages[1], {Look([&](HWND page) { swatch = PaintAndRead(page); })});
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(swatch.cells[0][k], static_cast<COLORREF>(0x787878)) << k;
    EXPECT_EQ(swatch.cells[1][k], kWhite) << k;
    // Dark black has the same colour as a cell's edge, which is why the sample is taken at the
    // cell's middle. Only the first cell is filled, since bit 0 of the third byte means level 1.
    EXPECT_EQ(swatch.cells[2][k], k < 1 ? static_cast<COLORREF>(0x000000) : kWhite) << k;
  }
}

TEST_F(GraphicsSheet, SwatchIsWhiteWithoutTheBalanceOrTheCheckBox) {
  SetNumber(391, 1);
  // Level 7 in cyan's middle range would fill a whole row, so an all-white swatch can only come
  // from the switch or the check box.
  SetNumber(393, 0x40 << 8);
  struct Case {
    std::int64_t on;
    bool disableCheck;
  } const cases[] = {{0, false}, {1, true}};
  for (const Case& c : cases) {
    SetNumber(1315, c.on);
    Swatch swatch;
    Run(kColorAdjustSheetPages[1], {Look([&](HWND page) {
          // The check box is disabled after the page has opened and just before it paints, with
          // the setting still on. The painting therefore has to look at the control's state as
          // well as at the stored value.
          if (c.disableCheck) EnableWindow(GetDlgItem(page, IDC_BAL_ON), FALSE);
          swatch = PaintAndRead(page);
        })});
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 7; ++k) EXPECT_EQ(swatch.cells[r][k], kWhite) << c.on << " " << r << "/" << k;
  }
}

class ReadOnlyGraphicsSheet : public GraphicsSheet {
 protected:
  // Replaces the base SetUp instead of calling it, so the sheet is opened once, with permission 0.
  void SetUp() override { Open(0); }
};

// The sample's adjustment and balance settings have ranges (lowest, highest,
// preset), so their spins move.
class RangedGraphicsSheet : public GraphicsSheet {
 protected:
  void SetUp() override { Open(1); }
};

// The balance is on and cyan's middle range holds level 7, values that would colour a row on an
// editable sheet; permission alone makes the cells white.
TEST_F(ReadOnlyGraphicsSheet, SwatchIsWhiteWithoutPermission) {
  SetNumber(1315, 1);
  SetNumber(391, 1);
  SetNumber(393, 0x40 << 8);
  Swatch swatch;
  Run(kColorAdjustSheetPages[1], {Look([&](HWND page) { swatch = PaintAndRead(page); })});
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 7; ++k) EXPECT_EQ(swatch.cells[r][k], kWhite) << r << "/" << k;
}

// Setting 293 decides which setting the one combo box edits: kind 2 gives 390, kind 3 gives 23,
// and kind 1 hides the combo. The picture follows the combo only for 390 and shows nothing for the
// other kinds.
TEST_F(GraphicsSheet, ToneComboShowsTheSettingOfTheToneKind) {
  struct Case {
    std::int64_t kind;
    std::uint16_t combo;    // 0: hidden
    std::uint16_t picture;  // kItemShowsNothing: nothing
  } const cases[] = {{2, 390, 390}, {3, 23, kItemShowsNothing}, {1, 0, kItemShowsNothing}};
  const ControlRow* combo = FindRow(kGraphicsPageEntry, IDC_GFX_TONE);
  const ControlRow* picture = FindRow(kGraphicsPageEntry, IDC_GFX_TONE_PICTURE);
  // The rows are looked up once and used in every case, so a missing one ends the test before the
  // pages run.
  ASSERT_NE(combo, nullptr);
  ASSERT_NE(picture, nullptr);
  for (const Case& c : cases) {
    SetNumber(293, c.kind);
    Run(kGraphicsPageTemplate, {Look([&](HWND page) {
          HWND control = GetDlgItem(page, IDC_GFX_TONE);
          EXPECT_EQ(IsWindowVisible(control) != FALSE, c.combo != 0) << c.kind;
          if (c.combo) {
            EXPECT_EQ(itm_GetRowActiveItem(page, combo), c.combo) << c.kind;
          }
          else EXPECT_EQ(itm_GetRowActiveItem(page, combo), kItemShowsNothing) << c.kind;
          EXPECT_EQ(itm_GetRowActiveItem(page, picture), c.picture) << c.kind;
        })});
  }
}

// With setting 1314 at 0 each group edits its all-objects setting, whatever object setting 272
// names. With 1314 at 1 the id is that base plus 1 plus the object, so object 2 gives 274 + 1 + 2
// = 277 for the first group and 285 for the third.
TEST_F(GraphicsSheet, OneValueForAllObjectsEditsTheAllObjectsSetting) {
  struct Case {
    std::int64_t perObject;
    std::int64_t object;
    std::uint16_t group1, group2, group3;
  } const cases[] = {{0, 0, 274, 278, 282}, {0, 2, 274, 278, 282}, {1, 0, 275, 279, 283}, {1, 2, 277, 281, 285}};
  for (const Case& c : cases) {
    SetNumber(1314, c.perObject);
    SetNumber(272, c.object);
    Run(kColorAdjustSheetPages[0], {Look([&](HWND page) {
          // The groups are checked through edit boxes and a track bar, so both kinds of row are
          // seen to follow the same choice.
          EXPECT_EQ(itm_GetRowActiveItem(page, FindRow(kColorAdjustEntry, IDC_ADJ_EDIT1)), c.group1);
          EXPECT_EQ(itm_GetRowActiveItem(page, FindRow(kColorAdjustEntry, IDC_ADJ_EDIT2)), c.group2);
          EXPECT_EQ(itm_GetRowActiveItem(page, FindRow(kColorAdjustEntry, IDC_ADJ_TRACK3)), c.group3);
        })});
  }
}

TEST_F(GraphicsSheet, ButtonsOpenTheAdjustmentSheetOnTheirPage) {
  const std::pair<int, int> cases[] = {{IDC_GFX_ADJUST_BUTTON, 0}, {IDC_GFX_BALANCE_BUTTON, 1}};
  for (const auto& [button, shown] : cases) {
    // Both results start at values that fail the checks below, so a nested sheet that never opens
    // cannot pass unnoticed.
    int pages = 0;
    int current = -1;
    Run(kGraphicsPageTemplate,
        {Look([button = button](HWND page) {
           // Runs the nested sheet; the next step plays in it.
           SendMessageW(page, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(page, button)));
         }),
         UiDriver::Do("nested", [&](HWND frame) {
           // The nested sheet is questioned through its tab control: the number of tabs gives the
           // pages, and the selected tab gives the page it opened on.
           HWND tabs = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETTABCONTROL, 0, 0));
           pages = tabs ? static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0)) : 0;
           current = tabs ? static_cast<int>(SendMessageW(tabs, TCM_GETCURSEL, 0, 0)) : -1;
           return true;
         })});
    EXPECT_GE(pages, 2) << button;
    // Tab indexes count from 0, so the adjustment page is 0 and the balance page is 1.
    EXPECT_EQ(current, shown) << button;
  }
}

// Uses the same bitmap redirection as PaintAndRead, but on each picture control in turn, and
// samples the two ends of the gradient.
TEST_F(GraphicsSheet, AdjustmentPicturesAreStretchedOverTheirControls) {
  struct Seen {
    COLORREF left = 0, right = 0;
    LONG width = 0;
  };
  std::vector<Seen> seen;
  Run(kColorAdjustSheetPages[0], {Look([&](HWND page) {
        for (int id : {IDC_ADJ_PICTURE1, IDC_ADJ_PICTURE2}) {
          HWND control = GetDlgItem(page, id);
          RECT client{};
          GetClientRect(control, &client);
          HDC screen = GetDC(nullptr);
          HBITMAP picture = CreateCompatibleBitmap(screen, client.right, client.bottom);
          ReleaseDC(nullptr, screen);
          const TarnWindowView view{control, {0, 0}, client, {client.right, client.bottom}, FALSE};
          EXPECT_TRUE(tarn_SetWindowViews(picture, &view, 1));
          // The message goes to the control itself, because a picture window paints through its
          // own procedure, registered in Open.
          SendMessageW(control, WM_PAINT, 0, 0);
          tarn_SetWindowViews(nullptr, nullptr, 0);
          HDC dc = CreateCompatibleDC(nullptr);
          HGDIOBJ old = SelectObject(dc, picture);
          // The last column inside the client area is right - 1. Reading the end colour there
          // shows that the picture reaches the control's edge and is not merely drawn at its left.
          seen.push_back({GetPixel(dc, 0, client.bottom / 2), GetPixel(dc, client.right - 1, client.bottom / 2),
                          client.right});
          SelectObject(dc, old);
          DeleteDC(dc);
          DeleteObject(picture);
        }
      })});
  // Both pictures must have been seen before they are indexed below.
  ASSERT_EQ(seen.size(), 2u);
  // The 16-pixel pictures fill controls wider than they are.
  EXPECT_GT(seen[0].width, 16);
  // Brightness: black on the left, white on the right.
  EXPECT_EQ(seen[0].left, RGB(0, 0, 0));
  // An unstretched picture would end after 16 pixels and leave this far pixel without its white
  // end.
  EXPECT_EQ(seen[0].right, RGB(255, 255, 255));
  // Saturation: grey to red.
  EXPECT_EQ(seen[1].left, RGB(128, 128, 128));
  EXPECT_EQ(seen[1].right, RGB(220, 30, 30));
}

TEST_F(GraphicsSheet, MonochromeVariantEditsGroupsOneAndThreeInline) {
  SetNumber(1314, 1);
  SetNumber(272, 1);
  // A sheet of a model with colour kind 2 has the monochrome variant's rows.
  pg_FreeSheetTables(sheet_.tables);
  // The tables made in Open are replaced by ones holding the monochrome entry alone. The new ones
  // stay in sheet_, which is what TearDown hands to CloseModelSheet.
  const WndInfo* entries[] = {&kGraphicsMonoPageEntry};
  sheet_.tables = pg_CreateSheetTables(entries, 1);
  ASSERT_NE(sheet_.tables, nullptr);
  Run(kGraphicsMonoPageTemplate, {Look([&](HWND page) {
        // Per-object editing with object 1 gives 274 + 1 + 1 = 276 for group one and 282 + 1 + 1 =
        // 284 for group three.
        EXPECT_EQ(itm_GetRowActiveItem(page, FindRow(kGraphicsMonoPageEntry, IDC_ADJ_EDIT1)), 276);
        EXPECT_EQ(itm_GetRowActiveItem(page, FindRow(kGraphicsMonoPageEntry, IDC_ADJ_TRACK3)), 284);
        EXPECT_EQ(itm_GetRowActiveItem(page, FindRow(kGraphicsMonoPageEntry, IDC_ADJ_HIGH1)), 276);
        EXPECT_EQ(GetDlgItem(page, IDC_ADJ_EDIT2), nullptr);  // no saturation without colour
        EXPECT_TRUE(tarnplat::WriteWindowPng(GetParent(page),
                                             std::string(TARN_BINARY_DIR) + "/ui/features/graphics_page_mono.png"));
      })});
}

// Each toner has three consecutive settings for light, middle and dark, and the page's rows must
// switch to those of the toner chosen in setting 391. Edit and spin rows are mixed, so both kinds
// are seen to follow it.
TEST_F(GraphicsSheet, BalanceRowsEditTheChosenTonersLevels) {
  SetNumber(1315, 1);
  struct Case {
    std::int64_t toner;
    std::uint16_t light, middle, dark;
  } const cases[] = {{0, 401, 402, 403}, {2, 395, 396, 397}, {3, 398, 399, 400}};
  for (const Case& c : cases) {
    SetNumber(391, c.toner);
    Run(kColorAdjustSheetPages[1], {Look([&](HWND page) {
          EXPECT_EQ(itm_GetRowActiveItem(page, FindRow(kTonerBalanceEntry, IDC_BAL_EDIT0)), c.light);
          EXPECT_EQ(itm_GetRowActiveItem(page, FindRow(kTonerBalanceEntry, IDC_BAL_SPIN1)), c.middle);
          EXPECT_EQ(itm_GetRowActiveItem(page, FindRow(kTonerBalanceEntry, IDC_BAL_EDIT2)), c.dark);
        })});
  }
}

// One press of an arrow is one step on every spin of the colour
// adjustment and toner balance pages, and the step reaches the setting the
// row edits.
TEST_F(RangedGraphicsSheet, OnePressOfAnArrowIsOneStepOnTheAdjustmentAndBalancePages) {
  SetNumber(1315, 1);  // the balance on
  SetNumber(391, 1);   // cyan
  struct Case {
    const char* name;
    int page;
    const WndInfo* entry;
    int spin, edit;
  } const cases[] = {
      {"brightness", 0, &kColorAdjustEntry, IDC_ADJ_SPIN1, IDC_ADJ_EDIT1},
      {"saturation", 0, &kColorAdjustEntry, IDC_ADJ_SPIN2, IDC_ADJ_EDIT2},
      {"contrast", 0, &kColorAdjustEntry, IDC_ADJ_SPIN3, IDC_ADJ_EDIT3},
      {"light tones", 1, &kTonerBalanceEntry, IDC_BAL_SPIN0, IDC_BAL_EDIT0},
      {"middle tones", 1, &kTonerBalanceEntry, IDC_BAL_SPIN1, IDC_BAL_EDIT1},
      {"dark tones", 1, &kTonerBalanceEntry, IDC_BAL_SPIN2, IDC_BAL_EDIT2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int start = 0, up = 0, down = 0;
    std::int64_t settingBefore = 0, settingUp = 0;
    std::uint16_t setting = 0;
    // GetDlgItemInt returns 0 both for a zero and for text that is not a number, so the flag tells
    // them apart. The value is read as signed, and -9999 stands for an unreadable field.
    const auto read = [&c](HWND page) {
      BOOL whole = FALSE;
      const int v = static_cast<int>(GetDlgItemInt(page, c.edit, &whole, TRUE));
      return whole ? v : -9999;
    };
    // The steps play in order: read, press up, read, press down, read. The first look also notes
    // which setting the row edits, and the second reads that same setting after the press.
    Run(kColorAdjustSheetPages[c.page], {Look([&](HWND page) {
                                            start = read(page);
                                            setting = itm_GetRowActiveItem(page, FindRow(*c.entry, c.edit));
                                            settingBefore = Number(setting);
                                          }),
                                          UiDriver::Spin(c.spin, true), Look([&](HWND page) {
                                            up = read(page);
                                            settingUp = Number(setting);
                                          }),
                                          UiDriver::Spin(c.spin, false), Look([&](HWND page) { down = read(page); })});
    EXPECT_NE(start, -9999);
    EXPECT_EQ(up, start + 1);
    // Pressing down must bring back the starting number, which shows that both arrows move by the
    // same single step.
    EXPECT_EQ(down, start);
    // Only a change is asked for, not a difference of 1, because the stored value need not count
    // like the display: balance levels are stored as bits, so level 3 is 0x04.
    EXPECT_NE(settingUp, settingBefore) << "setting " << setting;
  }
}

// Setting 334 holds the job type. Type 5 greys the button but must not hide it, so being enabled
// and being visible are checked separately.
TEST_F(GraphicsSheet, DefaultsButtonIsOffForJobTypeFive) {
  const std::pair<std::int64_t, bool> cases[] = {{0, true}, {5, false}};
  for (const auto& [jobType, enabled] : cases) {
    SetNumber(334, jobType);
    // The loop's names are structured bindings, which C++17 does not let a lambda capture by
    // reference, so each is captured as a copy under its own name.
    Run(kGraphicsPageTemplate, {Look([&, jobType = jobType, enabled = enabled](HWND page) {
          HWND button = GetDlgItem(page, IDC_GFX_DEFAULTS);
          EXPECT_EQ(IsWindowEnabled(button) != FALSE, enabled) << jobType;
          EXPECT_TRUE(IsWindowVisible(button));
        })});
  }
}

}  // namespace graphics_page_tests
