// Tooltips of the pages on a page of the window model over the sample
// model: the hot spots over the printer illustration (places, texts, the
// empty place of a source that is not installed), the settings icon
// panel's cells and texts, the paper-source lists' columns and cut texts,
// and the code look-ups.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "res/tooltips_test_ids.h"
#include "tarncore/fid.h"
#include "tarnmodel/ddd_file.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/snapshot.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winspool.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winuser.h"
#include "tarnui/testing/model_sheet.h"
#include "tarnui/tooltips.h"

namespace {

using namespace tarnui;
using tarnplat::UiDriver;

// The number goes both to OpenModelSheet and into the call contexts made with pg_InitCallContext,
// so the sheet and the contexts name the same page class. Change it here, not at one of the uses.
constexpr std::int32_t kTestPageClass = 30;

// Setting IDs of the test model's records.
constexpr WORD kFidInstalledTray1 = 4609;   // code 1
// Set() can still write a value for it. One test uses that to get a source that is installed but
// has no place in the model.
constexpr WORD kFidInstalledTray3 = 4610;   // code 3: no model record
constexpr WORD kFidInstalledTray2 = 4611;   // code 2
constexpr WORD kFidInstalledManual = 4613;  // code 4
// For one tray the paper, feed and media IDs lie 15 apart: 6145, 6160, 6175 for source code 1. The
// set for source code 2 starts two higher, at 6147.
constexpr WORD kFidTray1Paper = 6145, kFidTray1Feed = 6160, kFidTray1Media = 6175;
constexpr WORD kFidTray2Paper = 6147, kFidTray2Feed = 6162, kFidTray2Media = 6177;
// The name of paper code 13. Later custom codes follow one by one, so code 15 has its name in
// 6403.
constexpr WORD kFidCustomName1 = 6401;
constexpr WORD kFidCollate = 18;
constexpr WORD kFidOrientation = 7;
constexpr WORD kFidPanelExtraSetting = 448;

// Records the tooltips read, added to the sample model: where each source
// sits in the illustration (the first option of its installed setting
// links the point pair), the paper, feed and media settings of two trays,
// the manual feed's tray option, and one more source (code 3) whose paper
// rules cover every rule number.
std::string ModelSource() {
  // The IDs passed in are kept out of the sample so that the records below can define them afresh
  // without a second record under the same ID. 437 is in the list too, but nothing below defines
  // it again. The four numbers of a pair are left, top, right and bottom relative to the
  // illustration's corner. In the source record the item and value-item lines belong together by
  // position: paper 9 has rule 3, 7 has 0, 8 has 6 and 5 has 2.
  return tarn::testing::SampleModelSourceWithout({6145, 6147, 6160, 6162, 6175, 6177, 265, 453, 388, 437}) + R"mdl(
pair @hs_tray1   10 40 30 50
pair @hs_tray2   10 60 30 70
pair @hs_manual  40 20 60 30
record option @o_hs1_pos
  name  "Not installed"
  link  @hs_tray1
  value bool 0
end
record option @o_hs1_on
  name  "Installed"
  value bool 1
end
record setting @s_hs_tray1 id 4609
  name      "Tray 2 installed"
  list-kind 1
  default   2
  option    @o_hs1_pos @o_hs1_on
end
record option @o_hs2_pos
  name  "Not installed"
  link  @hs_tray2
  value bool 0
end
record setting @s_hs_tray2 id 4611
  name      "Tray 3 installed"
  list-kind 1
  default   2
  option    @o_hs2_pos @o_hs1_on
end
record option @o_hsm_pos
  name  "Not installed"
  link  @hs_manual
  value bool 0
end
record setting @s_hs_manual id 4613
  name      "Manual feed installed"
  list-kind 1
  default   2
  option    @o_hsm_pos @o_hs1_on
end
record option @o_tp_a4
  name  "A4 (210 x 297 mm)"
  value u16 9
end
record option @o_tp_letter
  name  "Letter"
  value u16 1
end
record option @o_tp_none
  name  "Not set"
  value u16 273
end
record option @o_tp_user
  name  "User paper (100 x 150 mm)"
  value u16 275
end
record option @o_tp_custom
  name  "Custom paper 1"
  value u16 13
end
record setting @s_t1_paper id 6145
  name      "Tray 2 paper"
  list-kind 1
  default   1
  option    @o_tp_a4 @o_tp_letter @o_tp_none @o_tp_user @o_tp_custom
end
record setting @s_t2_paper id 6147
  name      "Tray 3 paper"
  list-kind 1
  default   2
  option    @o_tp_a4 @o_tp_letter @o_tp_none @o_tp_user @o_tp_custom
end
record option @o_feed_long
  name  "Long edge"
  value u16 1
end
record option @o_feed_short
  name  "Short edge"
  value u16 2
end
record setting @s_t1_feed id 6160
  name      "Tray 2 feed"
  list-kind 1
  default   1
  option    @o_feed_long @o_feed_short
end
record setting @s_t2_feed id 6162
  name      "Tray 3 feed"
  list-kind 1
  default   2
  option    @o_feed_long @o_feed_short
end
record option @o_media_plain
  name  "Plain (60-90 g/m2)"
  value u16 1
end
record option @o_media_thick
  name  "Thick"
  value u16 2
end
record setting @s_t1_media id 6175
  name      "Tray 2 media"
  list-kind 1
  default   1
  option    @o_media_plain @o_media_thick @o_tp_custom
end
record setting @s_t2_media id 6177
  name      "Tray 3 media"
  list-kind 1
  default   2
  option    @o_media_plain @o_media_thick
end
record option @o_tray_manual
  name  "Manual feed"
  value u16 4
end
record option @o_tray_first
  name  "Tray 2"
  value u16 1
end
record setting @s_tray id 265
  name      "Paper source"
  list-kind 1
  default   1
  option    @o_tray_first @o_tray_manual
end
record source @src_rules id 3
  name  "Tray 4"
  range @rg_tray2
  value 6
  item  9 7 8 5
  value-item 3 0 6 2
end
record option @o_auto_any
  name  "Any size (automatic)"
  value u16 48
end
record setting @s_auto_paper id 453
  name      "Automatic tray paper"
  list-kind 1
  default   1
  option    @o_tp_a4 @o_tp_letter @o_auto_any
end
record setting @s_bypass_paper id 388
  name      "Bypass paper"
  list-kind 1
  default   1
  option    @o_tp_a4 @o_tp_letter @o_tp_custom
end
record option @o_extra_off
  name  "Off"
  value u8 0
end
record option @o_extra_on
  name  "On"
  value u8 1
end
record setting @s_extra id 448
  name      "Toner save"
  list-kind 1
  default   1
  option    @o_extra_off @o_extra_on
end
)mdl";
}

// The sample model without paper-source records (and without the links of
// the source options to them).
std::string NoSourcesModelSource() {
  std::string source = tarn::testing::SampleModelSource();
  // The search starts from the front again after every erase, because erasing shifts the text
  // behind it. The loop ends since each round removes the match it found.
  for (std::size_t at = source.find("record source "); at != std::string::npos; at = source.find("record source ")) {
    const std::size_t end = source.find("\nend\n", at);
    // Without this exit npos + 5 would wrap round to 4 and the erase below would work with a
    // meaningless length.
    if (end == std::string::npos) return {};
    // The 5 is the length of "\nend\n", so the record goes together with its closing line and the
    // next record starts on a fresh line.
    source.erase(at, end + 5 - at);
  }
  // The search is for literal text, so links written with two blanks and with seven blanks need a
  // loop each. The erase runs from the word "link" through the line break; the indent before it
  // stays and joins that of the next line.
  for (std::size_t at = source.find("link  @src_"); at != std::string::npos; at = source.find("link  @src_"))
    source.erase(at, source.find('\n', at) + 1 - at);
  for (std::size_t at = source.find("link       @src_"); at != std::string::npos;
       at = source.find("link       @src_"))
    source.erase(at, source.find('\n', at) + 1 - at);
  return source;
}

// A rectangle without width or without height counts as empty, and so does a reversed one. Tools
// that must not show a tip keep their entry in the tooltip window and get such a rectangle, which
// the tests check with this.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// FALSE leaves every message to the default dialog handling, so nothing but the tooltip functions
// under test acts on the page.
INT_PTR CALLBACK PlainPage(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Fixture with an open model sheet, one page made from the test's dialog resource and a tooltip
// window registered for the page kind kPageKindSheet. Tests change settings with Set and SetText,
// call the function under test and read the result back from the tooltip window with ToolOf or
// UiDriver::TipAt.
class Tooltips : public ::testing::Test {
 protected:
  // SetUp calls this, so a derived fixture can run on another model. It works because SetUp runs
  // on the finished object; a call from the constructor would reach this version instead of the
  // override.
  virtual std::string Source() { return ModelSource(); }

  void SetUp() override {
    sheet_testing::OpenModelSheet(driver_, Source(), "TIPS.DDD", "TIPSFAM.DDD", {0, 1, kTestPageClass}, {},
                                  &model_, &printer_, &sheet_, &session_);
    // A fatal failure inside the helper only leaves the helper. Without this check SetUp would go
    // on and use a session that was never opened.
    if (HasFatalFailure()) return;
    page_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_TIPS_PAGE), nullptr, PlainPage, 0);
    ASSERT_NE(page_, nullptr);
    // ctl_CreateHotspotRecord and ctl_AddOptionTooltips are given nothing but the window, so the
    // page itself has to carry the session. This must be done before either is called.
    SetWindowLongPtrW(page_, DWLP_USER, reinterpret_cast<LONG_PTR>(session_));
    tooltip_ = ctl_CreateTooltipWindow(page_, kPageTipWidth);
    ASSERT_NE(tooltip_, nullptr);
    // The sheet holds the tooltip window by page kind. The kind here has to match the one in the
    // context below, or functions that work from the context would look up a different window.
    pg_SetTooltipWindow(&sheet_, kPageKindSheet, tooltip_);
    pg_InitCallContext(&context_, page_, nullptr, kTestPageClass, 0, kPageKindSheet);
  }

  // GoogleTest runs this even when SetUp stopped half-way or the test freed the records itself, so
  // the frees must cope with a sheet that has none. The records go first, while the windows and
  // the model still exist, then the window model, then the sheet.
  void TearDown() override {
    // The summary source is not part of the sheet; left set, StapledAndRotated would still be
    // answering in the next test.
    ctl_SetIconSummarySource(nullptr);
    ctl_FreeHotspotRecord(&sheet_);
    ctl_FreeIconPanelTips(&sheet_);
    tarnplat::ResetWindowModel();
    tarnui::sheet_testing::CloseModelSheet(driver_, model_, printer_, &sheet_, &session_);
  }

  // Writes into the session's current settings, with the value type looked up for the ID so that
  // callers need not know it. A failed ASSERT here marks the test as failed but returns only from
  // Set; the test's next line still runs.
  void Set(WORD id, std::int64_t value) {
    const WORD type = sheet_testing::SettingType(session_, id);
    ASSERT_EQ(fid_SetValueTypedV(session_->current.devmode, session_->current.printerData, id, type, value), 0)
        << id;
  }

  // Text settings are set through a pointer to the text.
  bool SetText(WORD id, const std::u16string& text) {
    // The call wants the address of a pointer to the text, not the text itself, hence the local
    // variable.
    const char16_t* value = text.c_str();
    // False means the setting did not take the text, for instance because it is too long for its
    // field. One test lengthens a name until that happens to find out how much fits.
    return fid_SetValueSized(id, session_->current.devmode, session_->current.printerData, -1, 6, &value);
  }

  // A control's rectangle in page coordinates.
  RECT AreaOf(int id) {
    // GetWindowRect answers in screen coordinates, while tool rectangles are relative to the
    // page's client area. MapWindowPoints converts the RECT as two points, its top left and bottom
    // right corner.
    RECT r{};
    GetWindowRect(GetDlgItem(page_, id), &r);
    MapWindowPoints(nullptr, page_, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  // What the tooltip window holds for one tool. The rectangle is in page coordinates; found has to
  // be checked separately, since an empty rectangle alone does not show that the tool exists.
  struct Tool {
    bool found = false;
    RECT rect{};
    UINT flags = 0;
    std::u16string text;
  };
  Tool ToolOf(HWND tooltip, UINT id) {
    TOOLINFOW info{};
    // The control recognises the structure by its size and finds the tool by window and ID
    // together, so all three must be filled in before the message is sent.
    info.cbSize = sizeof info;
    info.hwnd = page_;
    info.uId = id;
    Tool tool;
    tool.found = SendMessageW(tooltip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info)) != FALSE;
    tool.rect = info.rect;
    tool.flags = info.uFlags;
    WCHAR text[kIconPanelTipChars + 1] = {};
    // The buffer is attached only after the first message, which is there for the rectangle and
    // flags. The text comes from the second message, which is told the buffer's length and so
    // cannot write past it.
    info.lpszText = text;
    SendMessageW(tooltip, TTM_GETTEXTW, kIconPanelTipChars + 1, reinterpret_cast<LPARAM>(&info));
    tool.text = text;
    return tool;
  }

  tarn::testing::TempRoot root_;
  // The driver is built from root_, so it has to stay declared after it. Members are destroyed in
  // reverse order, which means the directory outlives the driver as well.
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  SheetState sheet_;
  SheetSession* session_ = nullptr;
  HWND page_ = nullptr;
  HWND tooltip_ = nullptr;
  CallContext context_;
};

// --- primitives and look-ups ---------------------------------------------------------------

TEST_F(Tooltips, TooltipWindowIsOwnedByThePageAndToolsAreKeptById) {
  // The width does more than wrap long texts: a tooltip control breaks its text at line feeds once
  // a maximum width is set, and the icon panel uses two-line texts such as "Overlay:
  // Logo\nNumbered overlay: On".
  EXPECT_EQ(SendMessageW(tooltip_, TTM_GETMAXTIPWIDTH, 0, 0), kPageTipWidth);
  // With this style tips also appear while the window that owns the tooltip is inactive.
  EXPECT_EQ(GetWindowLongPtrW(tooltip_, GWL_STYLE) & TTS_ALWAYSTIP, TTS_ALWAYSTIP);
  HWND unlimited = ctl_CreateTooltipWindow(page_, 0);
  ASSERT_NE(unlimited, nullptr);
  EXPECT_EQ(SendMessageW(unlimited, TTM_GETMAXTIPWIDTH, 0, 0), -1);  // no width asked for

  // Without a text no tool is made at all, rather than one with an empty tip, which the count
  // below confirms.
  EXPECT_EQ(ctl_AddTooltip(page_, tooltip_, 77, kPageToolFlags, nullptr), 0);
  EXPECT_EQ(SendMessageW(tooltip_, TTM_GETTOOLCOUNT, 0, 0), 0);
  ASSERT_EQ(ctl_AddTooltip(page_, tooltip_, 77, kPageToolFlags, u"First"), 1);
  const RECT place{5, 6, 25, 26};
  // The tool is added first and placed in a second step. The probe point (10, 10) lies inside
  // 5..25 by 6..26, so TipAt finds the tool once the rectangle is set.
  ASSERT_EQ(ctl_SetTooltipRect(page_, tooltip_, 77, kPageToolFlags, &place), 1);
  EXPECT_EQ(UiDriver::TipAt(tooltip_, page_, {10, 10}), u"First");
  EXPECT_EQ(ctl_UpdateTooltipText(page_, tooltip_, 77, kPageToolFlags, nullptr), 0);
  ASSERT_EQ(ctl_UpdateTooltipText(page_, tooltip_, 77, kPageToolFlags, u"Second"), 1);
  EXPECT_EQ(UiDriver::TipAt(tooltip_, page_, {10, 10}), u"Second");
  const Tool tool = ToolOf(tooltip_, 77);
  // The control subclasses the page to see its mouse messages. TTF_IDISHWND is absent, so 77 is a
  // plain number and the rectangle decides where the tip shows.
  EXPECT_EQ(tool.flags, UINT(TTF_SUBCLASS));
  EXPECT_EQ(tool.rect.right, 25);
}

// Codes 13 to 17 map to 6401 plus the distance from 13, so 15 gives 6403. The neighbours 12 and 18
// fix both ends of the range, and -13 makes sure that a sign is not dropped on the way. Where the
// function returns 0 the ID must keep the 0 it was preset with.
TEST(TooltipLookups, CustomPaperCodesMapToTheirNameSettings) {
  const struct {
    std::int32_t code;
    int result;
    UINT id;
  } cases[] = {{12, 0, 0}, {13, 1, 6401}, {15, 1, 6403}, {17, 1, 6405}, {18, 0, 0}, {-13, 0, 0}};
  for (const auto& c : cases) {
    UINT id = 0;
    EXPECT_EQ(ctl_MapCodeToStringId(c.code, &id), c.result) << c.code;
    EXPECT_EQ(id, c.id) << c.code;
  }
}

// One ID in a range is enough, wherever it stands before the closing zero: {7, 4097, 0} gives 1.
// The pairs mark the upper edges: 4371 counts and 4372 does not, likewise 6189 and 6190, 6264 and
// 6265, 6410 and 6411. A new case needs its closing zero, because only the pointer is passed and
// not the length.
TEST(TooltipLookups, DeviceItemRangesAreFoundInAnIdList) {
  const struct {
    std::vector<std::uint16_t> ids;
    int result;
  } cases[] = {
      {{7, 8, 0}, 0},         {{7, 4097, 0}, 1}, {{4371, 0}, 1}, {{4372, 0}, 0}, {{6144, 6190, 0}, 0},
      {{6189, 0}, 1},         {{6410, 0}, 1},    {{6411, 0}, 0}, {{6220, 0}, 1}, {{6264, 0}, 1},
      {{6265, 0}, 0},         {{0, 4097}, 0},  // the list ends at its first zero
  };
  for (const auto& c : cases) EXPECT_EQ(ctl_ListHasDeviceItems(c.ids.data()), c.result) << c.ids.front();
  EXPECT_EQ(ctl_ListHasDeviceItems(nullptr), 0);
}

// --- hot spots -------------------------------------------------------------------------------

TEST_F(Tooltips, InstalledTrayMaskHasABitPerKnownSourceRecord) {
  std::uint32_t mask = 0;
  // The bit is not the source code used as a bit number: codes 1, 3 and 2 get bits 0, 1 and 2, the
  // order of their installed settings 4609, 4610 and 4611, and code 4 gets bit 11.
  ASSERT_EQ(ctl_GetInstalledTrayMask(model_, &mask), 1);
  // Sources 4, 1, 2 and 7 of the sample and 3 of the test: 7 sets no bit.
  EXPECT_EQ(mask, 0x800u | 0x1u | 0x4u | 0x2u);
  EXPECT_EQ(ctl_GetInstalledTrayMask(nullptr, &mask), 0);
}

TEST_F(Tooltips, HotspotRectangleIsThePositionPairMovedToTheIllustration) {
  RECT r{};
  // The setting's first option links the pair 10 40 30 50. Moved by the illustration's corner
  // (100, 200), this gives 110, 240, 130, 250.
  ASSERT_EQ(ctl_GetHotspotRect(model_, kFidInstalledTray1, 100, 200, &r), 1);
  EXPECT_EQ(r.left, 110);
  EXPECT_EQ(r.top, 240);
  EXPECT_EQ(r.right, 130);
  EXPECT_EQ(r.bottom, 250);
  // No setting record, or a setting whose first option links no point pair.
  EXPECT_EQ(ctl_GetHotspotRect(model_, kFidInstalledTray3, 0, 0, &r), 0);
  EXPECT_EQ(ctl_GetHotspotRect(model_, kFidOrientation, 0, 0, &r), 0);
}

// Rule 3 gives both texts and rule 0 gives them as "always", here with feeds 0 and 5. Rule 1 gives
// both only for feed 1 and rule 2 only for feed 2. Rule 6 and a paper the source does not list,
// such as 42, give the first option. kSheetFlagSwapFeed turns the two feeds round before the
// comparison, so rule 2 with feed 1 gives both once it is set.
TEST_F(Tooltips, TrayTextRuleFollowsTheSourceRecordsPaperEntries) {
  // Source 3 lists papers 9, 7, 8, 5 with rules 3, 0, 6, 2; source 1 paper 1 rule 1.
  const struct {
    std::uint16_t code;
    std::int32_t paper, feed;
    bool swapped;
    int kind;
  } cases[] = {
      {3, 9, 0, false, kTrayTextBoth},         {3, 7, 5, false, kTrayTextBothAlways},
      {3, 8, 1, false, kTrayTextFirstOption},  {3, 5, 2, false, kTrayTextBoth},
      {3, 5, 1, false, kTrayTextFirstOption},  {3, 5, 1, true, kTrayTextBoth},
      {1, 1, 1, false, kTrayTextBoth},         {1, 1, 2, false, kTrayTextFirstOption},
      {1, 1, 2, true, kTrayTextBoth},          {3, 42, 1, false, kTrayTextFirstOption},
  };
  for (const auto& c : cases) {
    // The whole flag word is written for every case, so a swap set by one case does not carry over
    // to the next.
    sheet_.flags.words[0] = c.swapped ? kSheetFlagSwapFeed : 0;
    int kind = 0;
    ASSERT_EQ(ctl_GetTrayTextRule(&context_, model_, c.paper, c.code, c.feed, &kind), 1) << c.code << "/" << c.paper;
    EXPECT_EQ(kind, c.kind) << c.code << "/" << c.paper << "/" << c.feed;
  }
  int kind = 0;
  EXPECT_EQ(ctl_GetTrayTextRule(&context_, model_, 1, 265, 1, &kind), 0);  // no source record 265
}

TEST_F(Tooltips, TrayTipTextNamesPaperAndFeedOrTheFirstPaper) {
  WCHAR text[kHotspotTextChars] = {};
  Set(kFidTray1Paper, 1);  // Letter: rule 1, the feed decides
  Set(kFidTray1Feed, 1);
  ASSERT_EQ(ctl_BuildTrayTipText(&context_, model_, 1, kFidTray1Paper, kFidTray1Feed, text, kHotspotTextChars), 1);
  EXPECT_EQ(std::u16string(text), u"Letter Long edge");
  Set(kFidTray1Feed, 2);
  // Feed 2 fails rule 1, so the text no longer follows the selected Letter. It is the name of the
  // first option in setting 6145, which is A4, and no feed is added.
  ASSERT_EQ(ctl_BuildTrayTipText(&context_, model_, 1, kFidTray1Paper, kFidTray1Feed, text, kHotspotTextChars), 1);
  EXPECT_EQ(std::u16string(text), u"A4 (210 x 297 mm)");  // the first paper of the model
  // There is no setting 6999 to take a paper from, so no text can be built.
  EXPECT_EQ(ctl_BuildTrayTipText(&context_, model_, 1, 6999, kFidTray1Feed, text, kHotspotTextChars), 0);
}

TEST_F(Tooltips, HotspotsShowInstalledSourcesOverTheirPlaceInThePicture) {
  Set(kFidInstalledTray1, 1);
  Set(kFidInstalledTray2, 0);  // not installed: its tool stays, with no place
  Set(kFidInstalledManual, 1);
  Set(kFidTray1Paper, 1);
  Set(kFidTray1Feed, 1);
  // The calls depend on each other in this order: the record takes over the tooltip window and the
  // source mask, ctl_AddOptionTooltips makes a tool per source from it, and
  // ctl_UpdateHotspotTooltips gives the tools their places and texts.
  ASSERT_EQ(ctl_CreateHotspotRecord(page_), 1);
  auto* record = static_cast<HotspotRecord*>(pg_GetHotspotRecord(&sheet_));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->tooltip, tooltip_);
  // 0x807 has four bits set, for source codes 1, 3, 2 and 4, and that is also the number of tools
  // expected further down.
  EXPECT_EQ(record->mask, 0x807u);
  ASSERT_EQ(ctl_CreateHotspotRecord(page_), 1);  // made once
  EXPECT_EQ(pg_GetHotspotRecord(&sheet_), record);
  ASSERT_EQ(ctl_AddOptionTooltips(page_), 1);
  EXPECT_EQ(SendMessageW(tooltip_, TTM_GETTOOLCOUNT, 0, 0), 4);  // codes 1, 3, 2 and 4
  ASSERT_EQ(ctl_UpdateHotspotTooltips(&context_, page_), 1);

  // The model's points are relative to the illustration, the tools to the page. Adding the corner
  // of this control converts one into the other: 10 40 becomes left + 10, top + 40.
  const RECT picture = AreaOf(IDC_TIPS_ILLUSTRATION);
  const Tool tray1 = ToolOf(tooltip_, 1);
  ASSERT_TRUE(tray1.found);
  EXPECT_EQ(tray1.rect.left, picture.left + 10);
  EXPECT_EQ(tray1.rect.top, picture.top + 40);
  EXPECT_EQ(tray1.rect.right, picture.left + 30);
  EXPECT_EQ(tray1.rect.bottom, picture.top + 50);
  EXPECT_EQ(tray1.text, u"Letter Long edge");
  EXPECT_EQ(UiDriver::TipAt(tooltip_, page_, {picture.left + 15, picture.top + 45}), u"Letter Long edge");
  // The point lies in the manual feed's pair 40 20 60 30. That source has no paper and feed of its
  // own, so its tip is the name of its option in the paper source setting.
  EXPECT_EQ(UiDriver::TipAt(tooltip_, page_, {picture.left + 50, picture.top + 25}), u"Manual feed");

  const Tool tray2 = ToolOf(tooltip_, 2);
  ASSERT_TRUE(tray2.found);
  EXPECT_TRUE(Empty(tray2.rect));
  // (15, 65) is inside the pair of source 2, 10 60 30 70, so a tip would show here if the tool had
  // been placed although the source is not installed.
  EXPECT_EQ(UiDriver::TipAt(tooltip_, page_, {picture.left + 15, picture.top + 65}), u"");
  EXPECT_TRUE(ToolOf(tooltip_, 3).found);
  EXPECT_TRUE(Empty(ToolOf(tooltip_, 3).rect));
  EXPECT_FALSE(ToolOf(tooltip_, 257).found);  // the model has no such source

  // Installing the source later places it.
  Set(kFidInstalledTray2, 1);
  // Changing a setting does not move a tool by itself; the update has to run again to bring the
  // tooltips in line with the settings.
  ASSERT_EQ(ctl_UpdateHotspotTooltips(&context_, page_), 1);
  EXPECT_EQ(ToolOf(tooltip_, 2).rect.top, picture.top + 60);

  ctl_FreeHotspotRecord(&sheet_);
  EXPECT_EQ(pg_GetHotspotRecord(&sheet_), nullptr);
  EXPECT_EQ(ctl_UpdateHotspotTooltips(&context_, page_), 0);  // no record: nothing changes
}

TEST_F(Tooltips, HotspotsFailWithoutTooltipWindowAndKeepTheirPlacesOnAModelFault) {
  pg_SetTooltipWindow(&sheet_, kPageKindSheet, nullptr);
  // The record needs the tooltip window, so nothing may be stored on the sheet when there is none.
  // Adding tools then fails too, for want of a record.
  EXPECT_EQ(ctl_CreateHotspotRecord(page_), 0);
  EXPECT_EQ(pg_GetHotspotRecord(&sheet_), nullptr);
  EXPECT_EQ(ctl_AddOptionTooltips(page_), 0);
  pg_SetTooltipWindow(&sheet_, kPageKindSheet, tooltip_);
  ASSERT_EQ(ctl_CreateHotspotRecord(page_), 1);
  ASSERT_EQ(ctl_AddOptionTooltips(page_), 1);
  // Source 3 installed, but the model does not place it: the walk stops
  // and the tooltips keep what they had.
  Set(kFidInstalledTray3, 1);
  EXPECT_EQ(ctl_UpdateHotspotTooltips(&context_, page_), 0);
  // No update has succeeded since the tools were added, so the place they keep here is the empty
  // one they started with.
  EXPECT_TRUE(Empty(ToolOf(tooltip_, 2).rect));
}

// The same page and sheet on a model that has no source records, for the case where there is
// nothing to put hot spots on.
class TooltipsWithoutSources : public Tooltips {
 protected:
  std::string Source() override { return NoSourcesModelSource(); }
};

TEST_F(TooltipsWithoutSources, ModelWithoutSourceRecordsGetsNoHotspots) {
  // The preset 7 shows that the function itself clears the mask; with 0 a function that left the
  // mask alone would pass as well.
  std::uint32_t mask = 7;
  EXPECT_EQ(ctl_GetInstalledTrayMask(model_, &mask), 0);
  EXPECT_EQ(mask, 0u);
  EXPECT_EQ(ctl_CreateHotspotRecord(page_), 0);
  EXPECT_EQ(pg_GetHotspotRecord(&sheet_), nullptr);
  EXPECT_EQ(ctl_AddOptionTooltips(page_), 0);
  EXPECT_EQ(ctl_UpdateHotspotTooltips(&context_, page_), 0);
  EXPECT_EQ(SendMessageW(tooltip_, TTM_GETTOOLCOUNT, 0, 0), 0);
}

// --- the settings icon panel ---------------------------------------------------------------------

TEST(IconPanelLayout, FourCellsInTheFirstColumnTwoInTheSecond) {
  // Rows are 32 pixels apart and columns 34, with 2 pixels free at the left of a cell. Cell 3
  // therefore starts at 102, 50 + 96 = 146, and cell 5, the second of the next column, at 100 + 34
  // + 2 = 136, 50 + 32 = 82.
  const RECT panel{100, 50, 170, 178};
  const struct {
    int cell;
    LONG left, top;
  } cases[] = {{0, 102, 50}, {1, 102, 82}, {2, 102, 114}, {3, 102, 146}, {4, 136, 50}, {5, 136, 82}};
  for (const auto& c : cases) {
    const RECT r = ctl_IconCellRect(panel, c.cell, true);
    EXPECT_EQ(r.left, c.left) << c.cell;
    EXPECT_EQ(r.top, c.top) << c.cell;
    EXPECT_EQ(r.right - r.left, kIconCellSize) << c.cell;
    EXPECT_EQ(r.bottom - r.top, kIconCellSize) << c.cell;
    // A cell that is not shown gets an empty rectangle whatever its number, which is how its tool
    // is switched off without being removed.
    const RECT hidden = ctl_IconCellRect(panel, c.cell, false);
    EXPECT_TRUE(Empty(hidden)) << c.cell;
  }
}

// A summary source for ctl_SetIconSummarySource with fixed answers: a rotation, a single staple
// and a numbered overlay called Logo. It ignores its other arguments, so the expected texts depend
// on nothing else. The 64 passed to lstrcpynW includes the terminator.
int StapledAndRotated(HWND, void*, void*, IconPanelSummary* out) {
  out->rotated = 1;
  out->stapleKind = kStapleKindSingle;
  out->overlayNumber = 1;
  lstrcpynW(out->overlayText, u"Logo", 64);
  return 1;
}

TEST_F(Tooltips, IconPanelTextsNameSettingsAndTheSummary) {
  IconPanelEntry entry{};
  tarncore::FidValueHolder holder;
  holder.SetRaw(2);
  WCHAR buffer[kIconPanelTipChars] = {};
  // The text is the setting's name, a colon and the name of the option that has the holder's
  // value, here 2 for Landscape.
  ASSERT_EQ(ctl_AppendSettingText(model_, kFidOrientation, 0, buffer, 2, &holder), 1);
  EXPECT_EQ(std::u16string(buffer), u"Orientation: Landscape");
  holder.SetRaw(9);  // no option has this value: nothing is appended
  EXPECT_EQ(ctl_AppendSettingText(model_, kFidOrientation, 0, buffer, 2, &holder), 0);
  EXPECT_EQ(std::u16string(buffer), u"Orientation: Landscape");
  holder.SetRaw(1);
  // The function appends to what the buffer holds, so without this the next text would land behind
  // the first one.
  buffer[0] = 0;
  // A string ID in place of the 0 replaces the setting's own name as the label, while the option
  // is still looked up in the setting. That explains the odd mix of Overlay and Portrait.
  ASSERT_EQ(ctl_AppendSettingText(model_, kFidOrientation, kIdsOverlayName, buffer, 2, &holder), 1);
  EXPECT_EQ(std::u16string(buffer), u"Overlay: Portrait");

  Set(kFidCollate, 1);
  const IconPanelSummary none;
  // Collate has something to say for either value, "Collate: Off" included. The extra setting
  // below is different: at 0 its cell is hidden.
  ASSERT_EQ(ctl_BuildCollateTip(model_, session_->current.devmode, session_->current.printerData, &none, &entry), 1);
  EXPECT_EQ(entry.shown, 1);
  EXPECT_EQ(std::u16string(entry.text), u"Collate: On");
  Set(kFidPanelExtraSetting, 0);
  // The entry still holds the collate text from above, so the empty text expected here shows that
  // the function clears what an earlier call left behind.
  ASSERT_EQ(ctl_BuildExtraTip(model_, session_->current.devmode, session_->current.printerData, &none, &entry), 1);
  EXPECT_EQ(entry.shown, 0);
  EXPECT_EQ(std::u16string(entry.text), u"");
}

TEST_F(Tooltips, IconPanelPlacesShownCellsAndEmptiesTheOthers) {
  Set(kFidOrientation, 1);
  Set(kFidCollate, 0);
  Set(kFidPanelExtraSetting, 0);  // cell 5 has nothing to say
  // This has to be in place before the update, which is where the summary ends up in the overlay
  // and finishing texts.
  ctl_SetIconSummarySource(StapledAndRotated);
  ASSERT_EQ(ctl_CreateIconPanelTips(&context_), 1);
  auto* tips = static_cast<IconPanelTips*>(pg_GetIconPanelTips(&sheet_));
  ASSERT_NE(tips, nullptr);
  // Every cell gets its tool at the start, shown or not. Updates then only change rectangles and
  // texts, and the count stays the same.
  EXPECT_EQ(SendMessageW(tooltip_, TTM_GETTOOLCOUNT, 0, 0), kIconPanelCells);
  ASSERT_EQ(ctl_UpdateIconPanelTips(&context_, IDC_TIPS_PANEL), 1);

  const RECT panel = AreaOf(IDC_TIPS_PANEL);
  const Tool orientation = ToolOf(tooltip_, kIconPanelFirstTool);
  EXPECT_EQ(orientation.rect.left, panel.left + 2);
  EXPECT_EQ(orientation.rect.top, panel.top);
  // Rotation is asked for but the model has no such setting: one line.
  EXPECT_EQ(orientation.text, u"Orientation: Portrait");
  EXPECT_EQ(ToolOf(tooltip_, kIconPanelFirstTool + 1).text, u"Collate: Off");
  EXPECT_EQ(ToolOf(tooltip_, kIconPanelFirstTool + 3).text, u"Overlay: Logo\nNumbered overlay: On");
  const Tool finishing = ToolOf(tooltip_, kIconPanelFirstTool + 4);
  // Cell 4 is the first of the second column, hence one column step of 34 and the 2 pixels at the
  // left.
  EXPECT_EQ(finishing.rect.left, panel.left + 34 + 2);
  EXPECT_EQ(finishing.rect.top, panel.top);
  EXPECT_NE(finishing.text.find(u": "), std::u16string::npos);
  const Tool extra = ToolOf(tooltip_, kIconPanelFirstTool + 5);
  EXPECT_TRUE(Empty(extra.rect));
  EXPECT_EQ(extra.text, u"");
  EXPECT_EQ(UiDriver::TipAt(tooltip_, page_, {panel.left + 3, panel.top + 1}), u"Orientation: Portrait");

  // The layout cell (nothing set) has no tip either; turning the setting
  // on gives cell 5 its place.
  EXPECT_TRUE(Empty(ToolOf(tooltip_, kIconPanelFirstTool + 2).rect));
  Set(kFidPanelExtraSetting, 1);
  ASSERT_EQ(ctl_UpdateIconPanelTips(&context_, IDC_TIPS_PANEL), 1);
  EXPECT_EQ(ToolOf(tooltip_, kIconPanelFirstTool + 5).text, u"Toner save: On");
  // Cell 5 is the second one in its column, one row step of 32 below the panel's top.
  EXPECT_EQ(ToolOf(tooltip_, kIconPanelFirstTool + 5).rect.top, panel.top + 32);

  EXPECT_EQ(ctl_UpdateIconPanelTips(&context_, 4242), 0);  // no such panel
  EXPECT_EQ(ctl_FreeIconPanelTips(&sheet_), 1);
  EXPECT_EQ(pg_GetIconPanelTips(&sheet_), nullptr);
  EXPECT_EQ(ctl_UpdateIconPanelTips(&context_, IDC_TIPS_PANEL), 0);
}

// The sheet keeps one tooltip window per page kind. With none set for the modal kind, making the
// panel's tips also makes the window, with the usual width, and stores it on the sheet. It must be
// a new one, so that the modal page's tools do not end up in the window of the sheet's pages.
TEST_F(Tooltips, IconPanelMakesTheTooltipWindowOfItsPageKindWhenMissing) {
  CallContext modal;
  pg_InitCallContext(&modal, page_, nullptr, kTestPageClass, 0, kPageKindModal);
  pg_SetTooltipWindow(&sheet_, kPageKindModal, nullptr);
  ASSERT_EQ(ctl_CreateIconPanelTips(&modal), 1);
  HWND made = pg_GetTooltipWindow(&sheet_, kPageKindModal);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, tooltip_);
  EXPECT_EQ(SendMessageW(made, TTM_GETMAXTIPWIDTH, 0, 0), kPageTipWidth);
  EXPECT_EQ(SendMessageW(made, TTM_GETTOOLCOUNT, 0, 0), kIconPanelCells);
}

// --- paper-source lists ----------------------------------------------------------------------------

// Every character 6 pixels wide.
int SixEach(const WCHAR*, int length) { return 6 * length; }

// With 6 pixels a character, "Tray 2" needs 36. At 35 the three dots take 18, and the 17 that are
// left hold two characters: "Tr...". The one-character ellipsis takes just 6, so 30 pixels leave
// room for four. If nothing of the text fits, the ellipsis stays although it is wider than the
// column.
TEST(TrayListText, WideTextIsCutCharacterByCharacterWithTheEllipsis) {
  const struct {
    const char16_t* text;
    const char16_t* ellipsis;
    int width;
    const char16_t* shown;
  } cases[] = {
      {u"Tray 2", u"...", 36, u"Tray 2"},             // fits exactly
      {u"Tray 2", u"...", 35, u"Tr..."},              // cut until text and ellipsis fit
      {u"Bypass tray", u"\u2026", 30, u"Bypa\u2026"},  // the resource file's ellipsis
      {u"Bypass tray", nullptr, 24, u"B..."},          // no ellipsis text: three dots
      {u"Bypass tray", u"...", 6, u"..."},             // nothing of the text fits
      {u"", u"...", 0, u""},
  };
  for (const auto& c : cases) {
    WCHAR out[64] = {};
    // The measuring function is a parameter, so the cutting can be checked with exact numbers and
    // without a font or device context.
    ASSERT_EQ(ctl_PlanClippedText(c.text, c.ellipsis, c.width, SixEach, out, 64), 1) << c.width;
    EXPECT_EQ(std::u16string(out), std::u16string(c.shown)) << c.width;
  }
  // At most 255 characters are drawn, even when they fit.
  const std::u16string longText(300, u'x');
  WCHAR out[300] = {};
  // The width is far more than 300 characters need and the buffer holds 300, so only the limit of
  // 255 can shorten the text.
  ASSERT_EQ(ctl_PlanClippedText(longText.c_str(), u"...", 100000, SixEach, out, 300), 1);
  EXPECT_EQ(std::u16string(out).size(), 255u);
}

TEST(TrayListText, LabelsLoseTheirParenthesesOrAccessKeys) {
  WCHAR* out = nullptr;
  // With 1 the text is cut at the opening parenthesis and the blank before it stays, which is why
  // "Plain " ends with one. Each successful call hands over memory that the caller has to release
  // with GlobalFree.
  ASSERT_EQ(ctl_CopyLabelText(nullptr, u"Plain (60-90 g/m2)", 1, &out), 1);
  EXPECT_EQ(std::u16string(out), u"Plain ");
  GlobalFree(out);
  ASSERT_EQ(ctl_CopyLabelText(nullptr, u"Plain (60-90 g/m2)", 0, &out), 1);
  EXPECT_EQ(std::u16string(out), u"Plain (60-90 g/m2)");
  GlobalFree(out);
  const struct {
    const char16_t* a;
    const char16_t* b;
    int extract;
    const char16_t* joined;
  } cases[] = {
      {u"Letter(&L)", u"Long edge", 0, u"Letter Long edge"},       // the access key in parentheses goes
      {u"Letter [Tray]", u"Long edge", 0, u"Letter Long edge"},   // already ends with a blank once cut
      {u"Letter", u"Long edge", 0, u"Letter Long edge"},
      {u"User paper (100 x 150 mm)", u"Long edge", 1, u"100 x 150 mm Long edge"},
      {u"User paper", u"Long edge", 1, u"User paper Long edge"},  // nothing in parentheses
  };
  for (const auto& c : cases) {
    // The joined text gets a blank between its parts only if the first does not end with one:
    // "Letter(&L)" is cut to "Letter" and needs it, "Letter [Tray]" is cut to "Letter " and does
    // not. With the extract flag the words between the parentheses are taken instead, or the whole
    // text if there are none.
    ASSERT_EQ(ctl_JoinTrayTexts(nullptr, c.a, c.b, c.extract, &out), 1) << c.extract;
    EXPECT_EQ(std::u16string(out), std::u16string(c.joined));
    GlobalFree(out);
  }
  // Both texts are required. Nothing is released after this call, because 0 means that no new text
  // was handed over.
  EXPECT_EQ(ctl_JoinTrayTexts(nullptr, nullptr, u"x", 0, &out), 0);
}

// The first column joins the paper's name, without its parentheses, and the feed; the second shows
// the media. Paper 273 means not set and drops both icon and feed. Paper 275 is shown by the size
// in its parentheses. Code 13 shows the text the user gave it, "Labels", and not the model's
// "Custom paper 1".
TEST_F(Tooltips, TrayEntryColumnsShowPaperFeedAndMedia) {
  const struct {
    const char* what;
    std::int64_t paper, feed, media;
    UINT icon;
    const char16_t* first;
    const char16_t* second;
  } cases[] = {
      {"paper and feed", 9, 1, 1, kIconFeedOne, u"A4 Long edge", u"Plain "},
      {"short-edge feed", 1, 2, 2, kIconFeedOther, u"Letter Short edge", u"Thick"},
      {"no paper: no icon, no feed", 273, 1, 1, 0, u"Not set", u"Plain "},
      {"user paper: its size only", 275, 2, 1, kIconFeedOther, u"100 x 150 mm Short edge", u"Plain "},
      {"named custom media", 9, 1, 13, kIconFeedOne, u"A4 Long edge", u"Labels"},
  };
  const std::u16string labels = u"Labels";
  for (const auto& c : cases) {
    Set(kFidTray1Paper, c.paper);
    Set(kFidTray1Feed, c.feed);
    Set(kFidTray1Media, c.media);
    ASSERT_TRUE(SetText(kFidCustomName1, labels))
        << c.what;
    TrayEntryPlan plan;
    ASSERT_EQ(ctl_PlanTrayEntry(&context_, 1, 4, 2, 120, 200, 14, &plan), 1) << c.what;
    EXPECT_EQ(plan.icon, c.icon) << c.what;
    if (c.icon) {
      EXPECT_EQ(plan.iconAt.x, 120) << c.what;
      EXPECT_EQ(plan.iconAt.y, 2) << c.what;
    }
    // The text starts at 120 + 14 whether or not there is an icon, so the first column lines up
    // across all rows.
    EXPECT_EQ(plan.firstLeft, 134) << c.what;
    EXPECT_EQ(std::u16string(plan.first), std::u16string(c.first)) << c.what;
    EXPECT_EQ(plan.secondLeft, 200) << c.what;
    EXPECT_EQ(std::u16string(plan.second), std::u16string(c.second)) << c.what;
  }
  TrayEntryPlan plan;
  EXPECT_EQ(ctl_PlanTrayEntry(&context_, 4, 0, 0, 120, 200, 14, &plan), 0);  // the manual feed has no tray settings
}

// Source 7 reads its paper from setting 453, sources 4 and 260 read theirs from 388, and source 2
// gets no extra text. For source 7 the control matters too: the source combo leaves out "Any
// size", and the source list shows nothing for it even with A4 set.
TEST_F(Tooltips, SourceEntriesShowThePaperOfTheAutomaticAndBypassSources) {
  ASSERT_TRUE(SetText(kFidCustomName1, u"Labels"));
  const struct {
    const char* what;
    std::uint16_t code;
    std::int32_t control;
    WORD setting;
    std::int64_t value;
    const char16_t* second;
  } cases[] = {
      {"automatic: its paper", 7, IDC_TIPS_SOURCES, 453, 9, u"A4 "},
      {"automatic, any size, in the source combo", 7, IDC_TIPS_SOURCES, 453, 48, u""},
      {"automatic, any size, elsewhere", 7, 2000, 453, 48, u"Any size "},
      {"automatic in the list without it", 7, IDC_TIPS_SOURCE_LIST, 453, 9, u""},
      {"manual feed: the bypass paper", 4, IDC_TIPS_SOURCES, 388, 1, u"Letter"},
      {"bypass: a named custom paper", 260, IDC_TIPS_SOURCES, 388, 13, u"Labels"},
      {"other sources: nothing more", 2, IDC_TIPS_SOURCES, 388, 1, u""},
  };
  for (const auto& c : cases) {
    Set(c.setting, c.value);
    TrayEntryPlan plan;
    // The result is 1 even when the second column stays empty: an entry with nothing more to show
    // is not a failure.
    ASSERT_EQ(ctl_PlanSourceEntry(&context_, c.code, c.control, 4, 200, &plan), 1) << c.what;
    EXPECT_EQ(plan.icon, 0u) << c.what;
    EXPECT_EQ(plan.first[0], 0) << c.what;
    EXPECT_EQ(plan.secondLeft, 200) << c.what;
    EXPECT_EQ(std::u16string(plan.second), std::u16string(c.second)) << c.what;
  }
}

TEST_F(Tooltips, CustomPaperNameOnlyForNamedCodes) {
  const std::u16string name = u"Letterhead";
  ASSERT_TRUE(
      SetText(kFidCustomName1, name));
  WCHAR text[kHotspotTextChars] = {};
  // Preset to a value the function does not return, so that a missing write would be noticed.
  int hasName = -1;
  Set(kFidTray1Paper, 13);
  // The return value says that the setting could be read, and hasName says whether there is a name
  // to use. All three lookups here return 1, but code 9 is not a custom paper and code 13 with an
  // empty name has nothing to show, so both report no name.
  ASSERT_EQ(ctl_GetCustomPaperName(&context_, kFidTray1Paper, &hasName, text, kHotspotTextChars), 1);
  EXPECT_EQ(hasName, 1);
  EXPECT_EQ(std::u16string(text), name);
  Set(kFidTray1Paper, 9);
  ASSERT_EQ(ctl_GetCustomPaperName(&context_, kFidTray1Paper, &hasName, text, kHotspotTextChars), 1);
  EXPECT_EQ(hasName, 0);
  const std::u16string empty;
  ASSERT_TRUE(
      SetText(kFidCustomName1, empty));
  Set(kFidTray1Paper, 13);
  ASSERT_EQ(ctl_GetCustomPaperName(&context_, kFidTray1Paper, &hasName, text, kHotspotTextChars), 1);
  EXPECT_EQ(hasName, 0);
}

// A name that fills its whole field has no terminator there: it is read
// no further than the field, never into the next custom paper's name.
TEST_F(Tooltips, CustomPaperNameThatFillsItsFieldIsReadWithinIt) {
  // The second custom name gets a text of its own, so that a read running past the first field
  // would pick up extra characters.
  ASSERT_TRUE(SetText(kFidCustomName1 + 1, u"Other"));
  // The longest name the field takes, then its terminator overwritten.
  std::u16string longest;
  while (SetText(kFidCustomName1, longest + u'B')) longest += u'B';
  ASSERT_FALSE(longest.empty());
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  ASSERT_EQ(fid_GetValue(kFidCustomName1, session_->current.devmode, session_->current.printerData, &type, &size,
                         &holder),
            0);
  // The holder points at the stored name itself, not at a copy, so writing through it changes the
  // session's settings. The comparison at the end relies on that.
  auto* field = static_cast<WCHAR*>(const_cast<void*>(holder.Pointer()));
  ASSERT_NE(field, nullptr);
  // SetText refuses a name of this length, so the last place, where the terminator stands, has to
  // be overwritten directly. An A after all the Bs shows whether the field's last character was
  // read.
  field[longest.size()] = u'A';
  const std::u16string full = longest + u'A';
  Set(kFidTray1Paper, 13);
  WCHAR text[kHotspotTextChars] = {};
  int hasName = 0;
  ASSERT_EQ(ctl_GetCustomPaperName(&context_, kFidTray1Paper, &hasName, text, kHotspotTextChars), 1);
  EXPECT_EQ(hasName, 1);
  EXPECT_EQ(std::u16string(text), full);
}

TEST_F(Tooltips, TrayListItemWithoutReadableTextDrawsNothing) {
  HWND combo = GetDlgItem(page_, IDC_TIPS_SOURCES);
  ASSERT_NE(combo, nullptr);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_COMBOBOX;
  item.CtlID = IDC_TIPS_SOURCES;
  item.hwndItem = combo;
  // There is no entry 3 and no device context in the item either, so the function has to stop at
  // the missing text, before it draws. The source list goes the same way through its own index.
  item.itemID = 3;  // the combo box is empty
  item.itemAction = ODA_DRAWENTIRE;
  EXPECT_EQ(ctl_DrawTrayListItem(&context_, nullptr, &item, kComboBoxIndex, 0, 0), 0);
  item.hwndItem = GetDlgItem(page_, IDC_TIPS_SOURCE_LIST);
  EXPECT_EQ(ctl_DrawTrayListItem(&context_, nullptr, &item, kListBoxIndex, 0, 0), 0);
}


// --- pixels of drawn entries --------------------------------------------------------------------

constexpr const char* kDejaVuFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A white 32-bit picture selected into a memory device context, which
// writes with an installed face (the machine's DejaVu Sans).
class Canvas {
 public:
  // Sets up the font, the device context and the picture in turn, and leaves members null where a
  // call fails. GoogleTest's ASSERT macros cannot be used in a constructor, so each test has to
  // check Ready() before it draws.
  Canvas(int width, int height) : width_(width), height_(height) {
    TarnInstalledFont installed{};
    const char16_t family[] = u"DejaVu Sans", style[] = u"Book";
    std::memcpy(installed.family, family, sizeof family);
    std::memcpy(installed.style, style, sizeof style);
    // The structure starts zeroed and one byte less than the field is copied, so the path keeps
    // its terminator.
    std::strncpy(installed.path, kDejaVuFile, sizeof installed.path - 1);
    installed.fontType = TRUETYPE_FONTTYPE;
    tarn_SetInstalledFonts(&installed, 1);
    LOGFONTW face{};
    // A negative height asks for characters 12 pixels high; a positive one would set the height of
    // the whole line cell.
    face.lfHeight = -12;
    face.lfWeight = FW_NORMAL;
    std::memcpy(face.lfFaceName, family, sizeof family);
    font_ = CreateFontIndirectW(&face);
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // The negative height makes the picture top-down, so its first row in memory is the top one.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // At 4 bytes a pixel the rows have no padding, so width * height * 4 covers the whole picture,
    // and all bits set is white.
    if (bits) std::memset(bits, 0xFF, static_cast<std::size_t>(width) * height * 4);
    old_ = SelectObject(dc_, bitmap_);
    oldFont_ = SelectObject(dc_, font_);
  }
  ~Canvas() {
    // The original objects are selected back first, because a bitmap or font must not be deleted
    // while a device context still has it selected. The font table is emptied last, so that later
    // tests do not inherit this face.
    SelectObject(dc_, oldFont_);
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteObject(font_);
    DeleteDC(dc_);
    tarn_SetInstalledFonts(nullptr, 0);
  }
  HDC dc() const { return dc_; }
  bool Ready() const { return dc_ && bitmap_ && font_; }
  // Whether any pixel of the columns [left, right) is not white.
  bool Inked(int left, int right) const {
    // The range is held to the picture's width, so callers may pass a right edge beyond it.
    for (int x = std::max(0, left); x < std::min(width_, right); ++x)
      for (int y = 0; y < height_; ++y)
        if ((GetPixel(dc_, x, y) & 0xFFFFFF) != 0xFFFFFF) return true;
    return false;
  }
  // The mask drops the top byte, so colours compare as plain 24-bit values. A point outside the
  // picture also reads as white, since GetPixel answers 0xFFFFFFFF there; a check for white needs
  // a point inside.
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y) & 0xFFFFFF; }

 private:
  int width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ oldFont_ = nullptr;
};

TEST_F(Tooltips, ClippedTextStaysInItsColumn) {
  Canvas canvas(200, 20);
  ASSERT_TRUE(canvas.Ready());
  ASSERT_EQ(ctl_DrawClippedText(canvas.dc(), pg_GetResourceModule(), 10, 2, 60,
                                u"Tray 3 (lower unit) with a very long name"),
            1);
  // The ranges leave out their right end, so the last two checks allow no ink left of 10 and none
  // from 60 on, although the text is far longer than the column.
  EXPECT_TRUE(canvas.Inked(10, 60));
  EXPECT_FALSE(canvas.Inked(0, 10));
  EXPECT_FALSE(canvas.Inked(60, 200));
}

// The feed icon goes right after the first column, the long-edge icon
// lying, the short-edge one standing; a tray without paper gets none.
TEST_F(Tooltips, TrayRowDrawsTheFeedIconOfItsTray) {
  const struct {
    const char* what;
    std::int64_t paper, feed;
    POINT ink;    // a pixel of the sheet's outline in the icon
    POINT blank;  // a pixel the icon leaves white
    bool icon;
  } cases[] = {
      {"long edge leads", 9, 1, {1, 5}, {2, 3}, true},
      {"short edge leads", 9, 2, {4, 2}, {1, 9}, true},
      {"no paper", 273, 1, {1, 5}, {4, 2}, false},
  };
  for (const auto& c : cases) {
    Set(kFidTray1Paper, c.paper);
    Set(kFidTray1Feed, c.feed);
    Canvas canvas(400, 20);
    ASSERT_TRUE(canvas.Ready());
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = IDC_TIPS_SOURCES;
    item.hDC = canvas.dc();
    item.rcItem = {0, 0, 400, 20};
    // The icon's corner goes to x 100 and y 2, so the long-edge outline pixel {1, 5} is looked for
    // at (101, 7). 250 is where the media column starts and 400 is the right edge.
    ASSERT_EQ(ctl_DrawTrayEntry(&context_, canvas.dc(), 1, &item, 2, 2, 100, 250, 400), 1) << c.what;
    if (c.icon) {
      EXPECT_EQ(canvas.At(100 + c.ink.x, 2 + c.ink.y), 0u) << c.what;  // black outline
      EXPECT_EQ(canvas.At(100 + c.blank.x, 2 + c.blank.y), 0xFFFFFFu) << c.what;
    } else {
      // The room for the icon stays blank here, and the text still starts behind it, just as it
      // does for trays with an icon.
      EXPECT_FALSE(canvas.Inked(100, 100 + kTrayIconGap)) << c.what;
    }
    // ctl_DrawTrayEntry draws the tray's columns only. The entry's name is added by
    // ctl_DrawTrayListItem, which the next test goes through.
    EXPECT_FALSE(canvas.Inked(0, 100)) << c.what;       // nothing before the first column
    EXPECT_TRUE(canvas.Inked(100 + kTrayIconGap, 250)) << c.what;  // paper and feed
    EXPECT_TRUE(canvas.Inked(250, 400)) << c.what;      // media
  }
}

// A whole list entry: its name up to the first column, then the tray's
// columns, found through the row's option list by the entry's text.
OptionEntry g_sourceEntries[2];
// The list is global because SourceOptions is a plain function without user data and returns a
// pointer that must outlive the call. The tests that use it fill it anew each time.
OptionList g_sourceList;
OptionList* SourceOptions(HWND, const ControlRow*, std::int32_t) { return &g_sourceList; }

TEST_F(Tooltips, TrayListEntryDrawsItsNameAndTheColumnsOfItsSource) {
  g_sourceEntries[0] = {};
  g_sourceEntries[0].value.SetRaw(1);
  g_sourceEntries[0].text = const_cast<WCHAR*>(u"Tray 2");
  g_sourceEntries[1] = {};
  g_sourceEntries[1].value.SetRaw(7);
  g_sourceEntries[1].text = const_cast<WCHAR*>(u"Automatic");
  g_sourceList = {};
  g_sourceList.functionId = 265;
  g_sourceList.count = 2;
  g_sourceList.entries = g_sourceEntries;
  ListStoreOps ops{};
  ops.itemOptions = SourceOptions;
  // The list store is shared by all code that draws lists, so the previous one is kept here and
  // put back at the end of the test.
  const ListStoreOps* previous = ctl_GetListStore();
  ctl_SetListStore(&ops);

  HWND combo = GetDlgItem(page_, IDC_TIPS_SOURCES);
  // The strings must match the texts of the two option entries, since that is how a row finds its
  // source code: "Tray 2" leads to 1 and "Automatic" to 7.
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Tray 2"));
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Automatic"));
  // Not a real rectangle: left and right carry the two column positions in dialog units, and
  // MapDialogRect turns them into pixels of the page's font in one call.
  RECT columns{kTrayColumnOneDlu, 0, kTrayColumnTwoDlu, 0};
  MapDialogRect(page_, &columns);
  Set(kFidTray1Paper, 9);
  Set(kFidTray1Feed, 1);
  Set(453, 48);  // any size: the source combo shows nothing more for the automatic source

  for (UINT entry : {0u, 1u}) {
    Canvas canvas(600, 20);
    ASSERT_TRUE(canvas.Ready());
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = IDC_TIPS_SOURCES;
    item.hwndItem = combo;
    item.itemID = entry;
    item.itemAction = ODA_DRAWENTIRE;
    item.hDC = canvas.dc();
    item.rcItem = {0, 0, 600, 20};
    ASSERT_EQ(ctl_DrawTrayListItem(&context_, nullptr, &item, kComboBoxIndex, 2, 2), 1) << entry;
    EXPECT_TRUE(canvas.Inked(2, columns.left)) << entry;  // the name
    if (entry == 0) {
      // The same outline pixel {1, 5} of the long-edge icon as in the test above, now measured
      // from the first column and the top offset of 2.
      EXPECT_EQ(canvas.At(columns.left + 1, 2 + 5), 0u);  // the feed icon
      EXPECT_TRUE(canvas.Inked(columns.right, 600));       // the media
    } else {
      EXPECT_FALSE(canvas.Inked(columns.left, 600));
    }
  }
  ctl_SetListStore(previous);
}


// The draw function of a source combo row: the kit fills the selected
// entry with the highlight colour, then the tray columns go over it.
TEST_F(Tooltips, SourceComboRowDrawsItsEntriesThroughTheKit) {
  g_sourceEntries[0] = {};
  g_sourceEntries[0].value.SetRaw(1);
  g_sourceEntries[0].text = const_cast<WCHAR*>(u"Tray 2");
  g_sourceList = {};
  g_sourceList.functionId = 265;
  g_sourceList.count = 1;
  g_sourceList.entries = g_sourceEntries;
  ListStoreOps ops{};
  ops.itemOptions = SourceOptions;
  const ListStoreOps* previous = ctl_GetListStore();
  ctl_SetListStore(&ops);
  HWND combo = GetDlgItem(page_, IDC_TIPS_SOURCES);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Tray 2"));
  Set(kFidTray1Paper, 9);
  Set(kFidTray1Feed, 2);
  RECT columns{kTrayColumnOneDlu, 0, kTrayColumnTwoDlu, 0};
  MapDialogRect(page_, &columns);

  static const ControlItem kItems[] = {{kFidTray, 3}};
  // The format marks the list as owner-drawn and names the draw function, which is how
  // ctl_ListBoxProc gets from the draw message to the tray columns.
  const ListFormat format = {kListModeOptions, 0, 0, kListOwnDraw, nullptr, nullptr, ctl_TrayListDrawHandler,
                             nullptr};
  const ControlRow row = {IDC_TIPS_SOURCES, 1, kItems, kKindCombo, nullptr, &format, kNoControl, kNoControl, nullptr};
  Canvas canvas(600, 20);
  ASSERT_TRUE(canvas.Ready());
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_COMBOBOX;
  item.CtlID = IDC_TIPS_SOURCES;
  item.hwndItem = combo;
  item.itemID = 0;
  item.itemAction = ODA_DRAWENTIRE;
  item.itemState = ODS_SELECTED;
  item.hDC = canvas.dc();
  item.rcItem = {0, 0, 600, 20};
  // Called the way a dialog passes WM_DRAWITEM on, with the control ID and a pointer to the item.
  // A result of 1 means the message was handled.
  EXPECT_EQ(ctl_ListBoxProc(&context_, WM_DRAWITEM, IDC_TIPS_SOURCES, reinterpret_cast<LPARAM>(&item), &row, &format,
                            kComboBoxIndex),
            1);
  // The bottom right corner lies beyond the media text, so the pixel there shows the fill alone.
  EXPECT_EQ(canvas.At(599, 19), GetSysColor(COLOR_HIGHLIGHT) & 0xFFFFFF);  // the selection's fill
  // The standing sheet's left outline, at whatever height the kit puts the text.
  int outline = 0;
  // Column 4 of the icon holds the outline's vertical line. Counting black pixels down the whole
  // column and asking for 8 avoids relying on the row the text starts in.
  for (int y = 0; y < 20; ++y) outline += canvas.At(columns.left + 4, y) == 0 ? 1 : 0;
  EXPECT_GE(outline, 8);
  // The entry's name in the highlight's text colour, before the first column.
  const COLORREF fill = GetSysColor(COLOR_HIGHLIGHT) & 0xFFFFFF;
  int written = 0;
  // Counts whatever differs from the fill instead of looking for one exact text colour, and asks
  // for more than 10 pixels so that a stray one does not pass for a name.
  for (int x = 0; x < columns.left; ++x)
    for (int y = 0; y < 20; ++y) written += canvas.At(x, y) != fill ? 1 : 0;
  EXPECT_GT(written, 10);
  ctl_SetListStore(previous);
}

}  // namespace
