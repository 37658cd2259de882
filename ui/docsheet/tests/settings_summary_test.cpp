// The settings summaries of the first page, on a page of the window model
// over the sample model with the settings the summaries name.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "res/docsheet_test_ids.h"
#include "tarncore/fid.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnui/item_store.h"
#include "tarnui/settings_summary.h"
#include "tarnui/testing/model_sheet.h"
#include "tarnui/ui_units.h"

namespace {

using namespace tarnui;
using tarnplat::UiDriver;

// Joins the page's entry, its dialog procedure and the call context built in OnPage; the three
// have to agree.
constexpr std::int32_t kPageClass = 30;

// Settings the sample lacks: paper sources with their details, the special
// pages, the banner, a tray's paper and media, the punch position, the
// output orientation and the page layout; and a booklet staple and a punch
// that takes its own paper.
std::string ModelSource() {
  // These ids are taken out of the sample because the text appended below defines them anew. An id
  // added there that the sample already has belongs in this list too.
  std::string source = tarn::testing::SampleModelSourceWithout({265, 453, 6145, 6175, 332, 333, 388, 445, 328});
  // Adds an option right behind the given list text, so "... @o_staple_dual" becomes "...
  // @o_staple_dual @o_staple_booklet". It reports false when the sample does not contain that text
  // exactly.
  auto addOption = [&source](const std::string& list, const std::string& option) {
    const std::size_t at = source.find(list);
    if (at == std::string::npos) return false;
    source.insert(at + list.size(), " " + option);
    return true;
  };
  // The search depends on the sample's exact spelling and order. If that changes, an empty source
  // comes back instead of a model that quietly lacks the new options.
  if (!addOption("option    @o_staple_off @o_staple_tl @o_staple_dual", "@o_staple_booklet") ||
      !addOption("option    @o_punch_off @o_punch_left @o_punch_top @o_punch_right @o_punch_bottom", "@o_punch_paper"))
    return {};
  // Staple and punch list every option, the new ones too.
  for (const std::string setting : {"record setting @s_staple id 0x0140\n  name      \"Staple\"\n  list-kind ",
                                    "record setting @s_punch id 0x0155\n  name      \"Punch\"\n  list-kind "}) {
    const std::size_t at = source.find(setting);
    if (at == std::string::npos) return {};
    // The searched text ends just before the digit of list-kind, so this index is that digit. One
    // character is overwritten, which works as long as the kind has a single digit.
    source[at + setting.size()] = '2';
  }
  // Option names here are test data in themselves. The comma and brackets in the booklet, punch,
  // paper and media names are what the summary shortens, and the options "Any" and "Not set" are
  // the values it leaves out. The sample's hexadecimal ids reappear in decimal in the tests:
  // 0x0140 is 320 for staple, 0x0155 is 341 for punch.
  return source + R"mdl(
record option @o_staple_booklet
  name  "Booklet, center, 2 staples"
  value u8 9
end
record option @o_punch_paper
  name  "Punch (2 holes, with paper)"
  value u8 5
end
record option @o_sum_tray1
  name  "Tray 1"
  value u16 1
end
record option @o_sum_manual
  name  "Manual feed"
  value u16 4
end
record option @o_sum_bypass
  name  "Bypass tray"
  value u16 7
end
record option @o_sum_lcf
  name  "Large-capacity feeder"
  value u16 264
end
record option @o_sum_other
  name  "Tray 9"
  value u16 99
end
record setting @s_sum_source id 265
  name      "Paper source"
  list-kind 2
  default   1
  option    @o_sum_tray1 @o_sum_manual @o_sum_bypass @o_sum_lcf @o_sum_other
end
record setting @s_sum_front_source id 407
  name      "Front cover source"
  list-kind 2
  default   1
  option    @o_sum_tray1 @o_sum_manual @o_sum_bypass @o_sum_lcf @o_sum_other
end
record setting @s_sum_back_source id 408
  name      "Back cover source"
  list-kind 2
  default   1
  option    @o_sum_tray1 @o_sum_manual @o_sum_bypass @o_sum_lcf @o_sum_other
end
record setting @s_sum_insert_source id 409
  name      "Inserted pages source"
  list-kind 2
  default   1
  option    @o_sum_tray1 @o_sum_manual @o_sum_bypass @o_sum_lcf @o_sum_other
end
record setting @s_sum_banner_source id 333
  name      "Banner source"
  list-kind 2
  default   1
  option    @o_sum_tray1 @o_sum_manual @o_sum_bypass @o_sum_lcf @o_sum_other
end
record option @o_sum_thick
  name  "Thick"
  value u16 2
end
record setting @s_sum_manual_detail id 388
  name      "Manual feed paper"
  list-kind 2
  default   1
  option    @o_sum_thick
end
record option @o_sum_film
  name  "Transparency"
  value u16 3
end
record option @o_sum_film_none
  name  "Any"
  value u16 48
end
record setting @s_sum_bypass_detail id 453
  name      "Bypass paper"
  list-kind 2
  default   1
  option    @o_sum_film @o_sum_film_none
end
record option @o_sum_lcf_none
  name  "Any"
  value u8 0
end
record option @o_sum_lcf_env
  name  "Envelopes"
  value u8 1
end
record setting @s_sum_lcf_detail id 447
  name      "Feeder paper"
  list-kind 2
  default   1
  option    @o_sum_lcf_none @o_sum_lcf_env
end
record option @o_sum_tray_a4
  name  "A4 (210 x 297 mm)"
  value u16 9
end
record option @o_sum_tray_unset
  name  "Not set"
  value u16 273
end
record setting @s_sum_tray_paper id 6145
  name      "Tray 1 paper"
  list-kind 2
  default   1
  option    @o_sum_tray_a4 @o_sum_tray_unset
end
record option @o_sum_plain
  name  "Plain(60-90 g)"
  value u16 1
end
record option @o_sum_any_media
  name  "Any"
  value u16 28
end
record setting @s_sum_tray_media id 6175
  name      "Tray 1 media"
  list-kind 2
  default   1
  option    @o_sum_plain @o_sum_any_media
end
record option @o_sum_off
  name  "Off"
  value u8 0
end
record option @o_sum_on
  name  "On"
  value u8 1
end
record option @o_sum_printed_on
  name  "Printed"
  value u8 2
end
record setting @s_sum_front id 404
  name      "Front cover"
  list-kind 2
  default   1
  option    @o_sum_off @o_sum_on
end
record setting @s_sum_back id 405
  name      "Back cover"
  list-kind 2
  default   1
  option    @o_sum_off @o_sum_on
end
record setting @s_sum_insert id 406
  name      "Inserted pages"
  list-kind 2
  default   1
  option    @o_sum_off @o_sum_on
end
record setting @s_sum_banner id 332
  name      "Banner page"
  list-kind 2
  default   1
  option    @o_sum_off @o_sum_on @o_sum_printed_on
end
record option @o_sum_left
  name  "Left"
  value u8 0
end
record option @o_sum_top
  name  "Top"
  value u8 1
end
record setting @s_sum_punch_position id 445
  name      "Punch position"
  list-kind 2
  default   1
  option    @o_sum_left @o_sum_top
end
record option @o_sum_out_portrait
  name  "Portrait"
  value u8 1
end
record option @o_sum_out_landscape
  name  "Landscape"
  value u8 2
end
record setting @s_sum_out_orientation id 328
  name      "Output orientation"
  list-kind 2
  default   1
  option    @o_sum_out_portrait @o_sum_out_landscape
end
record option @o_sum_nup
  name  "Pages per sheet"
  value u8 1
end
record option @o_sum_poster
  name  "Poster"
  value u8 2
end
record setting @s_sum_layout id 448
  name      "Page layout"
  list-kind 2
  default   1
  option    @o_sum_off @o_sum_nup @o_sum_poster
end
record option @o_sum_two_up
  name  "2 pages"
  value u8 2
end
record setting @s_sum_layout_one id 449
  name      "Pages"
  list-kind 2
  default   1
  option    @o_sum_two_up
end
record option @o_sum_two_by_two
  name  "2 x 2"
  value u8 4
end
record setting @s_sum_layout_more id 450
  name      "Poster size"
  list-kind 2
  default   1
  option    @o_sum_two_by_two
end
)mdl";
}

// Returns 0 for a message without a default handler, which leaves it to the dialog manager; the
// others go through the framework's dispatch for this page class.
INT_PTR CALLBACK SummaryPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindSheet, &handler, &slot)) return 0;
  return pg_Dispatch(page, message, wParam, lParam, kPageClass, kPageKindSheet, handler);
}

// No control rows: the framework has nothing to fill on this page, and the tests call the summary
// functions themselves.
const PageControls kControls = {nullptr, 0, 0, nullptr, nullptr, 0};
const WndInfo kEntry = {kPageClass, &kControls, nullptr};

// Returns at most 1023 characters, as the buffer also holds the terminator.
std::u16string Text(HWND window) {
  WCHAR buffer[1024] = {};
  GetWindowTextW(window, buffer, 1024);
  return buffer;
}

// Fixture with one session over the extended model. Tests write settings with Set, and
// SettingsSummary or OutputSummary then opens a property sheet through OnPage, builds the text
// inside it and cancels the sheet. A test may therefore change a setting and ask again as often as
// it likes.
class Summary : public ::testing::Test {
 protected:
  void SetUp() override {
    tarnui::sheet_testing::OpenModelSheet(driver_, ModelSource(), "KIT.DDD", "KITFAM.DDD", {0, 1, kPageClass},
                                          {&kEntry}, &model_, &printer_, &sheet_, &session_);
    Quiet();
  }
  // A quiet start: no special pages, no banner, nothing to finish.
  void Quiet() {
    // Base line for the expected texts: A4 from Tray 1, which holds plain A4, upright output on
    // A4, with covers, inserted pages, banner, staple, punch and layout off. Details such as 388,
    // 453 or 449 are not reset, because they show up only together with the source or layout they
    // belong to. A setting that a new case changes and that shows by itself has to be added here.
    for (auto [id, value] : std::vector<std::pair<WORD, std::int64_t>>{
             {334, 0}, {8, 9}, {7, 1}, {265, 1}, {6145, 9}, {6175, 1}, {404, 0}, {405, 0}, {406, 0}, {332, 0},
             {18, 0}, {320, 0}, {341, 0}, {327, 9}, {328, 1}, {448, 0}, {1329, 0}, {1340, 0}})
      Set(id, value);
  }
  // The context and the printer are closed only if the setup got far enough to open them. The
  // session goes before the tables and the model it was made over.
  void TearDown() override {
    tarnplat::ResetWindowModel();
    itm_DestroySheetSession(&session_);
    pg_FreeSheetTables(sheet_.tables);
    if (model_ != nullptr) ddd_CloseContext(model_);
    if (printer_ != nullptr) ClosePrinter(printer_);
    driver_.Remove();
  }

  // Into the sheet's current and initial settings: the sheet that runs
  // each summary is cancelled, which puts the initial settings back.
  void Set(WORD id, std::int64_t value) {
    // The type comes from the model, so callers give the id and a plain number. An id that the
    // model lacks is a failure here and not in the summary.
    const WORD type = tarnui::sheet_testing::SettingType(session_, id);
    // If the initial copy were left out, the first cancelled sheet would undo the value, and a
    // second summary in the same test would show the old one.
    for (SettingsCopy* copy : {&session_->current, &session_->initial})
      ASSERT_EQ(fid_SetValueTypedV(copy->devmode, copy->printerData, id, type, value), 0) << id;
  }

  // Runs `work` with a call context of the page, inside a property sheet.
  void OnPage(const std::function<void(CallContext*, HWND)>& work) {
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.hInstance = GetModuleHandleW(nullptr);
    page.pszTemplate = MAKEINTRESOURCEW(IDD_SUMMARY_TEST_PAGE);
    page.pfnDlgProc = SummaryPageProc;
    // Hands the session to the page; it reaches the dialog procedure with the page's creation
    // message.
    page.lParam = reinterpret_cast<LPARAM>(session_);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    // Tells the sheet that ppsp points at page structures and not at page handles.
    header.dwFlags = PSH_PROPSHEETPAGE;
    header.pszCaption = u"Summary";
    header.nPages = 1;
    header.ppsp = &page;
    UiDriver driver;
    // Queued before PropertySheetW, which does not return until the sheet is closed. For the same
    // reason `work` can be captured by reference: it outlives the sheet.
    driver.Queue({UiDriver::Do("summaries",
                               [&work](HWND frame) {
                                 // The step is given the sheet's frame, while the summaries need
                                 // the page inside it.
                                 HWND current =
                                     reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
                                 CallContext context;
                                 // Builds the context that a handler of this page would be given,
                                 // so the summary functions can be called outside a real message.
                                 pg_InitCallContext(&context, current, nullptr, kPageClass, 0, kPageKindSheet);
                                 work(&context, current);
                                 return true;
                               }),
                  UiDriver::Click(IDCANCEL)});
    PropertySheetW(&header);
    // Without this, a step that failed would be noticed only by an odd summary text, or not at
    // all.
    for (const std::string& failure : driver.Failures()) ADD_FAILURE() << failure;
  }

  // The settings summary as the page shows it, or "<failed>".
  std::u16string SettingsSummary() {
    std::u16string shown;
    OnPage([&shown](CallContext* context, HWND page) {
      // The marker stays in the control if the function returns without writing, so no text
      // written and an empty text written can be told apart.
      SetDlgItemTextW(page, kIdcSettingsSummary, u"<failed>");
      sum_ShowSettingsSummary(context);
      shown = Text(GetDlgItem(page, kIdcSettingsSummary));
    });
    return shown;
  }

  // Builds the output summary into a buffer said to be `bytes` long. The size is in bytes and not
  // in characters, and callers that care about the return value pass `result`.
  std::u16string OutputSummary(int bytes = kOutputSummaryBytes, int* result = nullptr) {
    std::u16string shown;
    OnPage([&](CallContext* context, HWND) {
      // One character more than announced: 18 bytes give 9 characters plus 1. The extra zero ends
      // the text even if the function used all the room it was told of.
      std::vector<WCHAR> text(static_cast<std::size_t>(bytes) / sizeof(WCHAR) + 1, 0);
      const int rc = sum_BuildOutputSummary(context, text.data(), bytes);
      if (result) *result = rc;
      // After a failure the buffer's content is ignored, since it may hold the pieces that did
      // fit.
      shown = rc ? std::u16string(text.data()) : u"<failed>";
    });
    return shown;
  }

  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  SheetState sheet_;
  SheetSession* session_ = nullptr;
};

TEST_F(Summary, MainLineNamesPaperSourceAndTheTraysPaperAndMedia) {
  // The settings are changes on top of Quiet, so an empty list means the base line: Tray 1 with
  // "A4 (210 x 297 mm)" and "Plain(60-90 g)", both cut at the bracket to give "(A4, Plain)". The
  // values 273, 28, 48 and, for the feeder, 0 are the unset options, and with none left to name
  // the brackets go too.
  struct Case {
    const char* what;
    std::vector<std::pair<WORD, std::int64_t>> settings;
    std::u16string want;
  } cases[] = {
      {"source without a tray", {{265, 99}}, u"A4, Tray 9"},
      {"tray with paper and media", {}, u"A4, Tray 1 (A4, Plain)"},
      {"tray without paper or media", {{6145, 273}, {6175, 28}}, u"A4, Tray 1"},
      {"tray with media only", {{6145, 273}}, u"A4, Tray 1 (Plain)"},
      {"manual feed", {{265, 4}, {388, 2}}, u"A4, Manual feed (Thick)"},
      {"bypass with its detail", {{265, 7}, {453, 3}}, u"A4, Bypass tray (Transparency)"},
      {"bypass without one", {{265, 7}, {453, 48}}, u"A4, Bypass tray"},
      {"feeder without its detail", {{265, 264}, {447, 0}}, u"A4, Large-capacity feeder"},
      {"feeder with it", {{265, 264}, {447, 1}}, u"A4, Large-capacity feeder (Envelopes)"},
      {"source without a tray", {{265, 99}}, u"A4, Tray 9"},
  };
  for (const Case& c : cases) {
    // Takes back what the case before it changed. The first case stands again at the end, so its
    // text is also checked after manual feed, bypass and feeder have been used.
    Quiet();
    for (auto [id, value] : c.settings) Set(id, value);
    EXPECT_EQ(SettingsSummary(), c.want) << c.what;
  }
}

TEST_F(Summary, SpecialPagesFollowOnLinesOfTheirOwnUnderTheFeatureLevel) {
  // Set straight on the sheet. The fixture is built anew for each test, so the flag does not carry
  // over.
  sheet_.flags.words[0] |= kSheetFlagFeatureLevel;
  // Front cover on, from source 4, manual feed, whose detail 2 is "Thick"; 1340 adds the word
  // "printed". The inserted pages come from source 1, so they show the tray's paper and media, and
  // 1834 and 1835 supply the "(3,7)". The back cover stays off and gets no line.
  Set(404, 1);
  Set(407, 4);
  Set(388, 2);
  Set(1340, 1);
  Set(406, 1);
  Set(409, 1);
  Set(1834, 3);
  Set(1835, 7);
  EXPECT_EQ(SettingsSummary(),
            u"Document: A4, Tray 1 (A4, Plain)\r\n"
            u"Front cover: printed, Manual feed (Thick)\r\n"
            u"Inserted pages: Tray 1 (A4, Plain), (3,7)");
  // A job kept on the printer shows the document's paper alone.
  Set(334, 5);
  // The cover and the inserted pages are still on, yet their lines are gone, and so is the paper
  // source. The label "Document:" stays although nothing follows it.
  EXPECT_EQ(SettingsSummary(), u"Document: A4");
}

TEST_F(Summary, TheBannerPageIsShownOnlyWithoutTheFeatureLevel) {
  Set(332, 1);
  Set(333, 7);
  // 48 is the bypass detail called "Any", so "Bypass tray" appears without brackets.
  Set(453, 48);
  // The main line gets its "Document:" label here because a second line follows.
  EXPECT_EQ(SettingsSummary(), u"Document: A4, Tray 1 (A4, Plain)\r\nBanner page: printed, Bypass tray");
  Set(332, 2);  // on, but not as the printed kind
  EXPECT_EQ(SettingsSummary(), u"Document: A4, Tray 1 (A4, Plain)\r\nBanner page: Bypass tray");
  // The banner is still set to 2, so the flag alone removes its line, and the label with it.
  sheet_.flags.words[0] |= kSheetFlagFeatureLevel;  // special pages replace the banner
  EXPECT_EQ(SettingsSummary(), u"A4, Tray 1 (A4, Plain)");
}

TEST_F(Summary, OutputSummaryNamesFinishingPapersAndLayout) {
  // Each text is built from pieces: collation, then staple or punch on the first line, then the
  // papers or the layout on a second. For staple 9, "Booklet, center, 2 staples" becomes "Booklet,
  // center 2 staples". The papers are the document's (8) and the output's (327), and 1329 marks
  // one as scaled: with 8 set to 8, an A3 document on A4 output, the mark moves to the A3. Setting
  // 448 picks the layout and with it the detail: 449 for pages per sheet, 450 for a poster.
  struct Case {
    const char* what;
    std::vector<std::pair<WORD, std::int64_t>> settings;
    std::u16string want;
  } cases[] = {
      {"nothing", {}, u"Uncollated"},
      {"collated and stapled", {{18, 1}, {320, 1}}, u"Collated, Top left"},
      {"a staple text loses its last comma",
       {{320, 9}},
       u"Uncollated, Booklet, center 2 staples\r\nPaper: A4 Portrait, A4 Portrait"},
      {"scaled to the output paper when it is not narrower",
       {{320, 9}, {1329, 1}},
       u"Uncollated, Booklet, center 2 staples\r\nPaper: A4 Portrait, A4 Portrait (scaled)"},
      {"scaled to the document paper when the output paper is narrower",
       {{320, 9}, {1329, 1}, {8, 8}, {327, 9}},
       u"Uncollated, Booklet, center 2 staples\r\nPaper: A3 Portrait (scaled), A4 Portrait"},
      // The finishing edge's text, then the punch's (the edge the holes go on).
      {"punch with its position", {{341, 2}, {445, 1}}, u"Uncollated, Top Top"},
      {"punch with paper: from its last parenthesis",
       {{341, 5}, {445, 0}},
       u"Uncollated, Left (2 holes, with paper)\r\nPaper: A4 Portrait, A4 Portrait"},
      {"n-up", {{448, 1}, {449, 2}}, u"Uncollated\r\nPages per sheet (2 pages)"},
      {"poster", {{448, 2}, {450, 4}}, u"Uncollated\r\nPoster (2 x 2)"},
  };
  for (const Case& c : cases) {
    // Needed because cases share ids: the staple of one would otherwise still be in the text of
    // the punch cases after it.
    Quiet();
    for (auto [id, value] : c.settings) Set(id, value);
    EXPECT_EQ(OutputSummary(), c.want) << c.what;
  }
}

TEST_F(Summary, APieceThatDoesNotFitFailsTheOutputSummary) {
  // Stapled on a printer with the finisher, as a stapled job is.
  Set(0x1002, 1);
  // Makes the first piece "Collated", the text whose length the sizes below are chosen around.
  Set(18, 1);
  Set(320, 1);
  // Neither 0 nor 1, so the 0 checked below has to come from the function.
  int rc = -1;
  // "Collated" (8 characters) needs 16 bytes: it fits 18, not 16.
  EXPECT_EQ(OutputSummary(18, &rc), u"<failed>");  // the staple piece does not fit
  EXPECT_EQ(rc, 0);
  // With the staple off, the same 18 bytes are just enough.
  Set(320, 0);
  EXPECT_EQ(OutputSummary(18, &rc), u"Collated");
  // Two bytes less leave room for the eight letters but not for the terminator, which counts as
  // part of the piece.
  EXPECT_EQ(OutputSummary(16, &rc), u"<failed>");
}

}  // namespace
