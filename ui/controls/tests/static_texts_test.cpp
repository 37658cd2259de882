// Static texts, option descriptions, the paper summary and the geometry and
// scale behind it, on a sheet page of the window model over the sample
// model, with the UI driver acting as the user.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/statics_test_ids.h"
#include "tarncore/fid.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/resource.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnplat/winuser_styles.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/item_store.h"
#include "tarnui/static_texts.h"
#include "tarnui/testing/model_sheet.h"
#include "tarnui/testing/page_in_sheet.h"

namespace {

using namespace tarnui;
using tarnplat::UiDriver;
namespace fid = tarndraw::fid;

// One class number ties the fixture together: Prepare opens the sheet with it, kEntry binds it to
// the rows and PageProc dispatches with it. A change in just one of these places would leave the
// page without its rows.
constexpr std::int32_t kPageClass = 32;
constexpr WORD kFidDuplex = 16;
constexpr WORD kFidUserWidth = 1863, kFidUserLength = 1864;
constexpr WORD kFidCustomWidth1 = 5889, kFidCustomLength1 = 5909;
// These are values of the paper setting, not setting ids; that 262 is also the id of the output
// paper setting in kOutputPaperSetting has no bearing on it.
constexpr WORD kA4 = 9, kA3 = 8, kLetter = 1, kCustom1 = 262;
constexpr WORD kDl = 27;  // an envelope whose four margins differ here
// Must stay the same text as the part after \x0d in the option name that ModelSource writes, since
// the description rows are compared with it.
constexpr char16_t kSimplexNote[] = u"Prints on one side of the sheet.";

// The output paper as a setting of the model: A3, A4 or the paper itself.
constexpr char kOutputPaperSetting[] = R"(
record option @o_out_a3
  name  "A3"
  value u16 8
end
record option @o_out_a4
  name  "A4"
  value u16 9
end
record option @o_out_same
  name  "Same as paper size"
  value u16 267
end
record option @o_out_a5
  name  "A5 folded from a full sheet along its long edge, for leaflets, cards and other small prints that need a long and careful name"
  value u16 11
end
record setting @s_output_paper id 262
  name      "Output paper"
  list-kind 2
  default   3
  option    @o_out_a3 @o_out_a4 @o_out_same @o_out_a5
end
)";

// The sample model with a description line under the one-sided option and
// the output paper setting; `modelKind` is the model's kind.
std::string ModelSource(int modelKind) {
  // Setting 262 is left out of the sample because kOutputPaperSetting, appended at the end,
  // defines that id itself.
  std::string source = tarn::testing::SampleModelSourceWithout({262});
  // The replacement name has two lines parted by a carriage return. The second line is what a
  // description row shows; the other options used here have one-line names and so no description.
  const std::string simplex = "record option @o_simplex\n  name  \"Off\"";
  std::size_t at = source.find(simplex);
  // A replacement target that is not found gives an empty source, so a changed sample model cannot
  // quietly run the tests on unpatched data. The same check guards the two later replacements.
  if (at == std::string::npos) return {};
  source.replace(at, simplex.size(),
                 "record option @o_simplex\n  name  \"One-sided\\x0dPrints on one side of the sheet.\"");
  // Model kind 1 writes back the byte 0 already there; kind 3 writes "section 23 2" and kind 4
  // "section 23 3".
  const std::string kind = "section 23 0\n";
  at = source.find(kind);
  if (at == std::string::npos) return {};
  // The kind is one more than the section's first byte.
  source.replace(at, kind.size(), "section 23 " + std::to_string(modelKind - 1) + "\n");
  // The envelopes' margins differ on every edge: left 40, bottom 60, right
  // 80, top 100.
  const std::string envelope = "pair @mg_env     64 64 64 64";
  // The match includes the run of blanks after the name, so the search depends on the sample's
  // exact column spacing.
  at = source.find(envelope);
  if (at == std::string::npos) return {};
  source.replace(at, envelope.size(), "pair @mg_env     40 60 80 100");
  return source + kOutputPaperSetting;
}

const ControlItem kPaperItems[] = {{fid::kPaperSize, 3}};
const ControlItem kDuplexItems[] = {{kFidDuplex, 3}};
const ControlItem kOutputItems[] = {{fid::kOutputPaper, 3}};
// Description rows over two settings that take their active item from a
// partner row; the last names a control without a row.
const ControlItem kPaperAndDuplexItems[] = {{fid::kPaperSize, 3}, {kFidDuplex, 3}};
// A description row names its partner by control id, and the partner's own row decides which of
// the two items is described. With kFollowDuplex that is the duplex option, with kFollowPaper the
// paper.
const LabelSource kFollowDuplex = {IDC_ST_DUPLEX_NOTE};
const LabelSource kFollowPaper = {IDC_ST_PAPER};
const LabelSource kFollowNone = {IDC_ST_REFERENCE};
// The second field is a string resource id and counts for the fixed-string mode. kNoControl there
// means that no string is given, as in kNoStringFormat.
const StaticFormat kNoteFormat = {kStaticString, kIdsStaticNote};
const StaticFormat kPaperFormat = {kStaticOptionText, kNoControl};
const StaticFormat kNoStringFormat = {kStaticString, kNoControl};
const StaticFormat kStateFormat = {kStaticStateOnly, kNoControl};

// The second field is the length of the item array beside it, so the two have to change together:
// 2 goes with kPaperAndDuplexItems, 1 with the single-item arrays. Rows with a null handler field
// rely on the default handler of their kind, which the control kit installs; the summary row
// brings its own.
const ControlRow kRows[] = {
    {IDC_ST_NOTE, 1, kPaperItems, kKindStatic, nullptr, &kNoteFormat, kNoControl, kNoControl, nullptr},
    {IDC_ST_PAPER, 1, kPaperItems, kKindStatic, nullptr, &kPaperFormat, kNoControl, kNoControl, nullptr},
    {IDC_ST_HINT, 1, kPaperItems, kKindStatic, nullptr, &kStateFormat, kNoControl, kNoControl, nullptr},
    {IDC_ST_DUPLEX_NOTE, 1, kDuplexItems, kKindLabel, nullptr, nullptr, kNoControl, kNoControl, nullptr},
    {IDC_ST_FOLLOW_DUPLEX, 2, kPaperAndDuplexItems, kKindLabel, nullptr, &kFollowDuplex, kNoControl, kNoControl,
     nullptr},
    {IDC_ST_FOLLOW_PAPER, 2, kPaperAndDuplexItems, kKindLabel, nullptr, &kFollowPaper, kNoControl, kNoControl,
     nullptr},
    {IDC_ST_FOLLOW_NONE, 2, kPaperAndDuplexItems, kKindLabel, nullptr, &kFollowNone, kNoControl, kNoControl,
     nullptr},
    {IDC_ST_NO_STRING, 1, kPaperItems, kKindStatic, nullptr, &kNoStringFormat, kNoControl, kNoControl, nullptr},
    {IDC_ST_OUTPUT, 1, kOutputItems, kKindStatic, nullptr, &kPaperFormat, kNoControl, kNoControl, nullptr},
    {IDC_ST_SUMMARY, 1, kPaperItems, kKindStatic, ctl_PaperSummaryProc, &kStateFormat, kNoControl, kNoControl,
     nullptr},
};
// The row count comes from the array size, so a new row needs no second edit here.
const PageControls kControls = {kRows, static_cast<std::int32_t>(sizeof kRows / sizeof kRows[0]), kTabHelpContext,
                                nullptr, nullptr, 0};
const WndInfo kEntry = {kPageClass, &kControls, nullptr};

// Finds the default handler for the message on a sheet page and lets the dispatcher run it for the
// rows of kPageClass. A message without a handler returns 0, which leaves it to the dialog
// manager. The lookup also fills in the slot, which is not needed afterwards.
INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindSheet, &handler, &slot)) return 0;
  return pg_Dispatch(page, message, wParam, lParam, kPageClass, kPageKindSheet, handler);
}

// The buffer starts zeroed, so a string missing from the resources comes back empty. Tests that
// compare with such a text therefore also check that it is not empty, or two empty texts would
// count as a match.
std::u16string ResourceString(UINT id) {
  WCHAR text[300] = {};
  LoadStringW(pg_GetResourceModule(), id, text, 300);
  return text;
}

// A test calls Prepare to open the model and the sheet session, then Set to choose option values,
// then either calls the geometry and scale functions directly or calls Run to put up the page.
// Texts read during the run go to locals of the test and are checked after Run has returned.
class Statics : public ::testing::Test {
 protected:
  // The kit has to be installed before a page runs, because the rows without a handler of their
  // own are served through the kind handlers it registers.
  void SetUp() override { ctl_InstallControlKit(); }
  // Takes things down in the reverse of their use: the window model first, then the sheet and its
  // session, and last the kit whose handlers served the page.
  void TearDown() override {
    tarnplat::ResetWindowModel();
    tarnui::sheet_testing::CloseModelSheet(driver_, model_, printer_, &sheet_, &session_);
    ctl_UninstallControlKit();
  }

  // A failed ASSERT leaves only the function it stands in, so callers have to test HasFatalFailure
  // before they go on; without that they would use a null session_.
  void Prepare(int modelKind = 1) {
    tarnui::sheet_testing::OpenModelSheet(driver_, ModelSource(modelKind), "ST.DDD", "STFAM.DDD",
                                          {kUnitMm, 1, kPageClass}, {&kEntry}, &model_, &printer_, &sheet_,
                                          &session_);
  }

  // Writes with the type that the session reports for the setting, so callers pass just an id and
  // a number. A failed write ends this helper but not the test, hence the HasFatalFailure checks
  // after groups of calls.
  void Set(WORD id, std::int64_t value) {
    ASSERT_EQ(fid_SetValueTypedV(Devmode(), PrinterData(), id, tarnui::sheet_testing::SettingType(session_, id), value),
              0)
        << id;
  }
  // Reads through session_ at each call, so it is usable only after Prepare has succeeded.
  // PrinterData and PaperType depend on it in the same way.
  void* Devmode() { return session_->current.devmode; }
  void* PrinterData() { return session_->current.printerData; }
  WORD PaperType() { return tarnui::sheet_testing::SettingType(session_, fid::kPaperSize); }

  // The fit scale from `paper` to `output`, or -1 when there is none.
  std::int32_t Fit(WORD paper, WORD output) {
    // No scale in the tables is negative, so -1 can stand for a refusal and share the expected
    // column with real percentages.
    std::int32_t percent = -1;
    if (!ctl_ComputeFitScale(model_, Devmode(), PrinterData(), paper, output, PaperType(), &percent)) return -1;
    return percent;
  }

  // Runs the page in a property sheet; the steps look at it, OK ends it.
  void Run(std::vector<UiDriver::Step> steps) {
    // Settings have to be in place before this call, as the page takes its texts from the session
    // while it is up.
    tarnui::sheet_testing::RunPageInSheet(session_, IDD_ST_PAGE, PageProc, u"Statics", std::move(steps));
  }

  // Builds a step that copies a control's text, and on request its visibility, to the caller's
  // variables. The step keeps bare pointers, so those variables must outlive the run. Text past
  // 299 characters is cut off by the buffer.
  static UiDriver::Step Read(int id, std::u16string* text, bool* visible = nullptr) {
    return UiDriver::Do("read " + std::to_string(id), [id, text, visible](HWND frame) {
      HWND control = UiDriver::FindControl(frame, id);
      WCHAR buffer[300] = {};
      GetWindowTextW(control, buffer, 300);
      *text = buffer;
      if (visible) *visible = IsWindowVisible(control) != FALSE;
      return true;
    });
  }

  // Must stay declared ahead of driver_, which is built from it: members are constructed in the
  // order of declaration.
  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  tarn::testing::MessageBoxRecorder boxes_;
  // This and the next three members are filled in by OpenModelSheet through their addresses and
  // handed back to CloseModelSheet in TearDown.
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  SheetState sheet_;
  SheetSession* session_ = nullptr;
};

TEST_F(Statics, InstallRegistersTheShowingKinds) {
  EXPECT_EQ(pg_GetKindDefaultHandler(kKindStatic), ctl_StaticProc);
  EXPECT_EQ(pg_GetKindDefaultHandler(kKindLabel), ctl_LabelProc);
  EXPECT_EQ(pg_GetKindDefaultHandler(kKindPalettePicture), ctl_PalettePictureProc);
  ctl_UninstallControlKit();
  EXPECT_EQ(pg_GetKindDefaultHandler(kKindStatic), nullptr);
  EXPECT_EQ(pg_GetKindDefaultHandler(kKindLabel), nullptr);
  EXPECT_EQ(pg_GetKindDefaultHandler(kKindPalettePicture), nullptr);
  // Puts the kit back so that the uninstall in TearDown meets the state SetUp left.
  ctl_InstallControlKit();
}

// Decorations of option and label texts; mode 1's separator is the resource
// file's joint before a paper's size.
TEST_F(Statics, StripLabelTextModes) {
  Prepare();
  if (HasFatalFailure()) return;
  struct Case {
    std::u16string text;
    std::uint16_t mode;
    std::u16string expected;
  };
  // The cutting modes drop everything from the first opening bracket on, and the separator mode
  // also takes the blank before it. kStripParenthesis removes just the bracketed part and keeps
  // the blanks on both sides, so "Front (inside) cover" ends up with two in a row. It needs a "("
  // with a ")" after it, otherwise the text stays whole.
  const Case cases[] = {
      {u"A4 (210 x 297 mm)", kStripCut, u"A4 "},
      {u"A4 (210 x 297 mm)", kStripCutSeparator, u"A4"},
      {u"Tray 1 [Letter]", kStripCut, u"Tray 1 "},
      {u"Tray 1 [Letter]", kStripCutSeparator, u"Tray 1"},
      {u"Staple (&S) [2]", kStripCut, u"Staple "},          // the "[" goes with the "(" cut
      {u"Plain", kStripCutSeparator, u"Plain"},             // nothing cut: the blank rule does not run
      {u"Plain ", kStripCutSeparator, u"Plain "},
      {u"(x)", kStripCutSeparator, u""},                    // nothing left: nothing more to remove
      {u"Front (inside) cover", kStripParenthesis, u"Front  cover"},
      {u"No close (here", kStripParenthesis, u"No close (here"},
      {u"No open) here", kStripParenthesis, u"No open) here"},
      {u"Wrong ) order (", kStripParenthesis, u"Wrong ) order ("},
      {u"A4 (210 x 297 mm)", 3, u"A4 (210 x 297 mm)"},
  };
  for (const Case& c : cases) {
    // The text is shortened in place by moving its terminator, while the string object keeps its
    // old length. The comparison therefore rebuilds a string from c_str() instead of using the
    // buffer itself.
    std::u16string buffer = c.text;
    ctl_StripLabelText(buffer.data(), c.mode);
    EXPECT_EQ(std::u16string(buffer.c_str()), c.expected)
        << std::string(c.text.begin(), c.text.end()) << " mode " << c.mode;
  }
  ctl_StripLabelText(nullptr, kStripCut);  // no text: nothing happens
}

TEST_F(Statics, PaperGeometryOfModelUserAndCustomPapers) {
  Prepare();
  if (HasFatalFailure()) return;
  // Lengths are in tenths of a millimetre, so A4 is 2100 by 2970. Margins of 42 on each side give
  // the printable area: 2100 - 84 = 2016 and 2970 - 84 = 2886.
  SIZEL size{}, printable{}, lb{}, rt{};
  ASSERT_EQ(ctl_GetPaperGeometry(model_, Devmode(), PrinterData(), kA4, PaperType(), &size, &printable, &lb, &rt), 1);
  EXPECT_EQ(size.cx, 2100);
  EXPECT_EQ(size.cy, 2970);
  EXPECT_EQ(printable.cx, 2016);
  EXPECT_EQ(printable.cy, 2886);
  EXPECT_EQ(lb.cx, 42);
  EXPECT_EQ(rt.cy, 42);

  // The user-defined size: its settings; the printable area is the size
  // less the margins, held inside the record's bounds.
  Set(kFidUserWidth, 1000);
  Set(kFidUserLength, 1500);
  ASSERT_EQ(ctl_GetPaperGeometry(model_, Devmode(), PrinterData(), kUserDefinedPaper, PaperType(), &size, &printable,
                                 nullptr, nullptr),
            1);
  EXPECT_EQ(size.cx, 1000);
  EXPECT_EQ(size.cy, 1500);
  EXPECT_EQ(printable.cx, 916);
  EXPECT_EQ(printable.cy, 1480);  // 1416 is below the smallest printable length

  // A custom slot: the slot's settings.
  Set(kFidCustomWidth1, 2000);
  // The slot's size differs from the 1000 by 1500 still set for the user-defined paper, so reading
  // the wrong pair of settings would show.
  Set(kFidCustomLength1, 3000);
  ASSERT_EQ(ctl_GetPaperGeometry(model_, Devmode(), PrinterData(), kCustom1, PaperType(), &size, &printable, nullptr,
                                 nullptr),
            1);
  EXPECT_EQ(size.cx, 2000);
  EXPECT_EQ(size.cy, 3000);
  EXPECT_EQ(printable.cx, 2000 - 84);
  EXPECT_EQ(printable.cy, 3000 - 84);

  // Only the parts asked for; a paper the model lacks gives nothing.
  ASSERT_EQ(ctl_GetPaperGeometry(model_, Devmode(), PrinterData(), kA4, PaperType(), nullptr, nullptr, nullptr, &rt),
            1);
  // An unknown paper and a null model both return 0 rather than failing, so callers have to check
  // the result before using the sizes.
  EXPECT_EQ(ctl_GetPaperGeometry(model_, Devmode(), PrinterData(), 77, PaperType(), &size, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(ctl_GetPaperGeometry(nullptr, Devmode(), PrinterData(), kA4, PaperType(), &size, nullptr, nullptr, nullptr),
            0);
}

TEST_F(Statics, FitScaleCases) {
  Prepare();
  if (HasFatalFailure()) return;
  struct Case {
    const char* what;
    // Basis 1 compares whole papers and 0 printable areas. A binding margin on printable areas
    // replaces the paper's own margin only when it is larger: 30 against 42 changes nothing, while
    // 142 leaves 1916 of 2016, or 95 %. On whole papers it comes off the full length: (2970 - 297)
    // / 2970 is 90 %.
    std::int32_t basis, bindingOn, binding, bindingMargin, layout, tiles;
    WORD paper, output;
    std::int32_t expected;  // -1: no scale
  };
  // The user-defined paper stands for a 297 x 210 mm page.
  const Case cases[] = {
      {"landscape page onto portrait A4 (whole paper)", 1, 0, 0, 0, 0, 0, kUserDefinedPaper, kA4, 71},
      {"A4 onto A4, printable areas", 0, 0, 0, 0, 0, 0, kA4, kA4, 100},
      {"A4 onto A3, printable areas", 0, 0, 0, 0, 0, 0, kA4, kA3, 143},
      {"A3 onto A4, whole paper", 1, 0, 0, 0, 0, 0, kA3, kA4, 71},
      {"binding margin below the paper's own left margin", 0, 1, 1, 30, 0, 0, kA4, kA4, 100},
      {"binding margin past the left margin", 0, 1, 1, 142, 0, 0, kA4, kA4, 95},
      {"binding margin at the bottom, whole paper", 1, 1, 5, 297, 0, 0, kA4, kA4, 90},
      {"binding margin off", 1, 0, 5, 297, 0, 0, kA4, kA4, 100},
      {"binding margin wider than the paper", 1, 1, 2, 3000, 0, 0, kA4, kA4, -1},
      {"two poster sheets side by side, turned", 1, 0, 0, 0, kLayoutPoster, kPosterTwoSheets, kA4, kA4, 141},
      {"two by two poster sheets", 1, 0, 0, 0, kLayoutPoster, 0x0202, kA4, kA4, 200},
      {"poster without tiles", 1, 0, 0, 0, kLayoutPoster, 0, kA4, kA4, -1},
      {"booklet layout is not a poster", 1, 0, 0, 0, kLayoutBooklet, 0x0202, kA4, kA4, 100},
      {"a paper the model lacks", 1, 0, 0, 0, 0, 0, 77, kA4, -1},
  };
  // Width and height each give a ratio and the smaller one wins. This page on A4 gives 2100 / 2970
  // = 0.707 across and 2970 / 2100 = 1.414 down, so the first case expects 71.
  Set(kFidUserWidth, 2970);
  Set(kFidUserLength, 2100);
  for (const Case& c : cases) {
    // Settings keep their values from one case to the next, so each case writes all six, including
    // those it does not care about.
    Set(fid::kEdgeToEdge, c.basis);
    Set(fid::kFitGutter, c.bindingOn);
    Set(fid::kGutterEdge, c.binding);
    Set(fid::kGutterWidth1, c.bindingMargin);
    Set(fid::kLayout, c.layout);
    // The tile value matters only under the poster layout. 0x0202 makes an area of 4200 by 5940
    // and so 200 % for A4; two sheets side by side, turned, make 2970 by 4200, which is 141 %.
    // Zero tiles leave no area to fit to, hence no scale.
    Set(fid::kPosterTiles, c.tiles);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Fit(c.paper, c.output), c.expected) << c.what;
  }
  // A4 printable width 2016 less the 142 binding margin past the 42 left
  // margin: (2100 - 42 - 142) / 2016.
  static_assert((1916 * 1000 / 2016 + 5) / 10 == 95);
}

// The binding margin narrows the fit on the edge the page's placement puts
// the gutter on: 1 and 3 left, 2 and 7 right, 4 and 8 top, 5 and 6 bottom.
// On an envelope whose margins all differ, the fit shows which edge it was.
TEST_F(Statics, TheBindingMarginNarrowsTheEdgeThePageBindsOn) {
  Prepare();
  if (HasFatalFailure()) return;
  SIZEL size{}, printable{};
  ASSERT_EQ(ctl_GetPaperGeometry(model_, Devmode(), PrinterData(), kDl, PaperType(), &size, &printable, nullptr,
                                 nullptr),
            1);
  // The binding margin of 150 is larger than any of the four paper margins, so it takes effect on
  // whichever edge is bound.
  constexpr std::int64_t kLeft = 40, kBottom = 60, kRight = 80, kTop = 100, kMargin = 150;
  // Repeats the rounding of the scale under test: tenths of a percent first, then to the nearest
  // percent, so 707 becomes 71.
  auto percent = [](std::int64_t out, std::int64_t in) { return static_cast<std::int32_t>((out * 1000 / in + 5) / 10); };
  // Narrowing one dimension leaves the other at 100 %.
  const std::int32_t left = percent(size.cx - kRight - kMargin, printable.cx);
  // Binding on one edge replaces that edge's margin and keeps the opposite one. On the right the
  // left margin of 40 stays, on the left the right margin of 80 stays, so the right-bound area is
  // 40 units wider.
  const std::int32_t right = percent(size.cx - kLeft - kMargin, printable.cx);
  const std::int32_t top = percent(size.cy - kBottom - kMargin, printable.cy);
  const std::int32_t bottom = percent(size.cy - kTop - kMargin, printable.cy);
  // The margins differ, but rounding to whole percents could still make two results equal, and
  // then the table could not tell the edges apart.
  ASSERT_NE(left, right);
  ASSERT_NE(top, bottom);
  struct Case {
    std::int32_t value;
    const char* edge;
    std::int32_t expected;
  };
  const Case cases[] = {{1, "left", left},   {3, "left", left},     {2, "right", right},   {7, "right", right},
                        {4, "top", top},     {8, "top", top},       {5, "bottom", bottom}, {6, "bottom", bottom},
                        {0, "none", 100}};
  // Printable areas are essential here. On whole papers the paper's own margins do not count, so
  // left and right would narrow the fit by the same amount, as would top and bottom.
  Set(fid::kEdgeToEdge, 0);
  Set(fid::kFitGutter, 1);
  Set(fid::kGutterWidth1, kMargin);
  Set(fid::kLayout, 0);
  for (const Case& c : cases) {
    Set(fid::kGutterEdge, c.value);
    if (HasFatalFailure()) return;
    // The same paper on both sides makes 100 % the starting point, so a lower figure comes from
    // the binding margin alone. Edge 0 stays at 100 even with the binding margin switched on.
    EXPECT_EQ(Fit(kDl, kDl), c.expected) << c.value << " " << c.edge;
  }
}

TEST_F(Statics, CloneOfStringFormatShowsAnotherString) {
  StaticFormat* copy = nullptr;
  // The clone is a separate record owned by the caller, who releases it with ctl_FreeActionRecord;
  // the constant it was made from keeps its string.
  ASSERT_EQ(ctl_CloneStaticFormat(&kNoteFormat, kIdsStaticHintA, &copy), 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->mode, kStaticString);
  EXPECT_EQ(copy->value, kIdsStaticHintA);
  EXPECT_EQ(kNoteFormat.value, kIdsStaticNote);
  EXPECT_EQ(ctl_FreeActionRecord(copy), 1);
  EXPECT_EQ(ctl_FreeActionRecord(nullptr), 0);
  // The pointer starts out non-null so that the check below proves the failed call cleared it.
  // Only formats that show a string can be cloned with another one, and this one has the
  // state-only mode.
  copy = &const_cast<StaticFormat&>(kStateFormat);
  EXPECT_EQ(ctl_CloneStaticFormat(&kStateFormat, kIdsStaticHintA, &copy), 0);
  EXPECT_EQ(copy, nullptr);
}

// The page shows its texts through the kinds' default handlers and the
// summary row's own handler.
TEST_F(Statics, PageShowsTextsAndSummary) {
  Prepare();
  if (HasFatalFailure()) return;
  Set(fid::kPaperSize, kA4);
  // An output paper that follows the page's paper is not named separately, so the summary expected
  // below has one paper name and the scale.
  Set(fid::kOutputPaper, tarncst::kPaperFollowsDevmode);
  Set(fid::kPagesPerSheet, kOnePagePerSheet);
  Set(fid::kLayout, 0);
  Set(fid::kZoomOn, 1);
  Set(fid::kZoomPercent, 87);
  // Selects the one-sided option, whose second line ModelSource supplies; both the duplex
  // description and the row following it should show that line.
  Set(kFidDuplex, 1);
  if (HasFatalFailure()) return;
  std::u16string note, paper, hint, duplexNote, summary, followDuplex, followPaper, followNone, noString;
  bool summaryVisible = false;
  // The starting values differ from both expected results. An empty tip is a valid outcome beside
  // the control, so an empty start could not show that the step had run.
  std::u16string tipOver = u"<none>", tipBeside = u"<none>";
  const auto tips = UiDriver::Do("hover over the summary", [&](HWND frame) {
    HWND control = UiDriver::FindControl(frame, IDC_ST_SUMMARY);
    HWND page = control ? GetParent(control) : nullptr;
    HWND tooltip = pg_GetTooltipWindow(&sheet_, kPageKindSheet);
    if (!page || !tooltip) return false;
    RECT place{};
    GetWindowRect(control, &place);
    // GetWindowRect gives screen coordinates, while the tip is looked up at a point of the page.
    // The two corners of the rectangle are converted as two points.
    MapWindowPoints(nullptr, page, reinterpret_cast<LPPOINT>(&place), 2);
    tipOver = UiDriver::TipAt(tooltip, page, POINT{place.left + 2, place.top + 2});
    // A point 40 pixels below the control lies outside it, which shows that the tip belongs to the
    // control's area and not to the whole page.
    tipBeside = UiDriver::TipAt(tooltip, page, POINT{place.left + 2, place.bottom + 40});
    return true;
  });
  Run({tips, Read(IDC_ST_NOTE, &note), Read(IDC_ST_PAPER, &paper), Read(IDC_ST_HINT, &hint),
       Read(IDC_ST_DUPLEX_NOTE, &duplexNote), Read(IDC_ST_SUMMARY, &summary, &summaryVisible),
       Read(IDC_ST_FOLLOW_DUPLEX, &followDuplex), Read(IDC_ST_FOLLOW_PAPER, &followPaper),
       Read(IDC_ST_FOLLOW_NONE, &followNone), Read(IDC_ST_NO_STRING, &noString)});
  EXPECT_EQ(noString, u"Kept");  // a fixed-string row without a string keeps its text
  // Descriptions that follow a partner row show its item's last line; a
  // one-line option text has none, and without a partner nothing changes.
  EXPECT_EQ(followDuplex, kSimplexNote);
  EXPECT_EQ(followPaper, u"");
  EXPECT_EQ(followNone, u"Untouched");
  EXPECT_EQ(note, ResourceString(kIdsStaticNote));
  EXPECT_FALSE(note.empty());
  // A search limited to position 0 is a test for a prefix; whatever the option name carries after
  // "A4" is left open.
  EXPECT_EQ(paper.rfind(u"A4", 0), 0u) << std::string(paper.begin(), paper.end());
  EXPECT_EQ(hint, u"Hint");  // mode 3 leaves the text to the page
  EXPECT_EQ(duplexNote, kSimplexNote);
  EXPECT_TRUE(summaryVisible);
  // The manual scale is shown as set.
  EXPECT_EQ(summary, u"A4" + ResourceString(kIdsSummaryScale).substr(0, 2) + u"87%")
      << std::string(summary.begin(), summary.end());
  // The page has closed by now, so this also shows that the summary stays with the sheet as its
  // user text.
  WCHAR* user = nullptr;
  ASSERT_EQ(pg_GetUserText(&sheet_, &user), 1);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(std::u16string(user), summary);
  // The line is the tooltip over the control, and only there.
  EXPECT_EQ(tipOver, summary);
  EXPECT_EQ(tipBeside, u"");
}

TEST_F(Statics, SummaryNamesOutputPaperAndFitScale) {
  Prepare();
  if (HasFatalFailure()) return;
  Set(fid::kPaperSize, kA3);
  Set(fid::kOutputPaper, kA4);
  Set(fid::kPagesPerSheet, kOnePagePerSheet);
  Set(fid::kLayout, 0);
  // With the manual scale off, the summary falls back on the computed fit. A3 on A4 by whole paper
  // is 2100 / 2970, the same 71 % as in FitScaleCases.
  Set(fid::kZoomOn, 0);
  Set(fid::kEdgeToEdge, kScaleBasisWholePaper);
  if (HasFatalFailure()) return;
  std::u16string summary, output;
  Run({Read(IDC_ST_SUMMARY, &summary), Read(IDC_ST_OUTPUT, &output)});
  EXPECT_EQ(output.rfind(u"A4", 0), 0u);
  EXPECT_EQ(summary, u"A3" + ResourceString(kIdsSummaryOutputJoint) + u"A4, 71%")
      << std::string(summary.begin(), summary.end());
}

// A summary too long for the sheet's user text still shows; the user text
// is emptied rather than left with an older summary.
TEST_F(Statics, SummaryTooLongForTheUserTextLeavesItEmpty) {
  Prepare();
  if (HasFatalFailure()) return;
  Set(fid::kPaperSize, kA4);
  // Value 11 is the option with the very long name in kOutputPaperSetting, which is what makes the
  // summary overflow.
  Set(fid::kOutputPaper, 11);
  Set(fid::kPagesPerSheet, kOnePagePerSheet);
  Set(fid::kLayout, 0);
  Set(fid::kZoomOn, 1);
  Set(fid::kZoomPercent, 50);
  if (HasFatalFailure()) return;
  // Plants an older summary, so an empty user text later on means that it was cleared and not that
  // it was never set.
  ASSERT_EQ(pg_SetUserText(&sheet_, u"A4 on A3, 141%"), 1);
  std::u16string summary;
  // The expected result is an empty text, so the variable starts with something else to show that
  // the step really ran. The read happens while the page is still up, and a null text counts as
  // empty.
  std::u16string userDuring = u"<unread>";
  Run({Read(IDC_ST_SUMMARY, &summary), UiDriver::Do("read the user text", [&](HWND) {
         WCHAR* user = nullptr;
         if (pg_GetUserText(&sheet_, &user) != 1) return false;
         userDuring = user ? user : u"";
         return true;
       })});
  // Checks the premise of the test: if the option name were shortened, the summary might fit and
  // the empty user text would prove nothing.
  EXPECT_GE(summary.size(), 128u) << std::string(summary.begin(), summary.end());
  EXPECT_EQ(summary.rfind(u"A4", 0), 0u);
  EXPECT_EQ(userDuring, u"");
}

TEST_F(Statics, SummaryWithoutSingleScale) {
  Prepare();
  if (HasFatalFailure()) return;
  Set(fid::kPaperSize, kLetter);
  Set(fid::kOutputPaper, tarncst::kPaperFollowsDevmode);
  // Several pages on one sheet have no single scale between page and paper, so the line ends in a
  // fixed text instead of a percentage.
  Set(fid::kPagesPerSheet, 4);
  if (HasFatalFailure()) return;
  std::u16string summary;
  Run({Read(IDC_ST_SUMMARY, &summary)});
  const std::u16string tail = ResourceString(kIdsSummaryNoScale);
  ASSERT_FALSE(tail.empty());
  // Strictly longer, because a paper name has to precede the tail; it also keeps the subtraction
  // below from wrapping around.
  ASSERT_GT(summary.size(), tail.size());
  EXPECT_EQ(summary.substr(summary.size() - tail.size()), tail) << std::string(summary.begin(), summary.end());
}

// The parameter is the model kind passed to Prepare. The tests run for kinds 3 and 4, on which the
// summary control is hidden.
class StaticsOfModelKind : public Statics, public ::testing::WithParamInterface<int> {};

TEST_P(StaticsOfModelKind, SummaryHiddenAndNeverFilled) {
  Prepare(GetParam());
  if (HasFatalFailure()) return;
  std::u16string summary;
  // Starts as true so that only the step's own reading can make the check pass.
  bool visible = true;
  Run({Read(IDC_ST_SUMMARY, &summary, &visible)});
  EXPECT_FALSE(visible);
  EXPECT_TRUE(summary.empty());
  WCHAR* user = nullptr;
  // The user text may be null or empty here, since both mean that no summary was stored.
  pg_GetUserText(&sheet_, &user);
  EXPECT_TRUE(!user || !user[0]);
}

INSTANTIATE_TEST_SUITE_P(KindsThreeAndFour, StaticsOfModelKind, ::testing::Values(3, 4));

TEST_F(Statics, CreateStaticAtReferencePlacementOrGivenRectangle) {
  Prepare();
  if (HasFatalFailure()) return;
  RECT reference{}, made{}, madeAt{};
  int madeStyle = 0;
  Run({UiDriver::Do("make statics", [&](HWND frame) {
    HWND page = GetParent(UiDriver::FindControl(frame, IDC_ST_REFERENCE));
    if (!page) return false;
    // A zero position and size together with a reference id take over the placement of that
    // control.
    if (ctl_CreateStaticAt(page, IDC_ST_MADE, IDC_ST_REFERENCE, POINT{0, 0}, SIZE{0, 0}, 0) != 1) return false;
    // Without a reference the given rectangle counts: position 5, 6 and size 30 by 40 end at right
    // 35 and bottom 46.
    if (ctl_CreateStaticAt(page, IDC_ST_MADE_AT, 0, POINT{5, 6}, SIZE{30, 40}, 0) != 1) return false;
    // A reference id with no control behind it makes the call return 0, even though a usable
    // rectangle is given as well.
    if (ctl_CreateStaticAt(page, IDC_ST_MADE_AT + 1, 4242, POINT{5, 6}, SIZE{30, 40}, 0) != 0) return false;
    // Converts to page coordinates so that the results can be compared with the position passed to
    // ctl_CreateStaticAt.
    const auto placeOf = [page](int id, RECT* r) {
      HWND w = GetDlgItem(page, id);
      GetWindowRect(w, r);
      MapWindowPoints(nullptr, page, reinterpret_cast<LPPOINT>(r), 2);
      return w;
    };
    placeOf(IDC_ST_REFERENCE, &reference);
    HWND w = placeOf(IDC_ST_MADE, &made);
    placeOf(IDC_ST_MADE_AT, &madeAt);
    madeStyle = static_cast<int>(GetWindowLongW(w, GWL_STYLE));
    return IsWindowVisible(w) != FALSE;
  })});
  EXPECT_EQ(made.left, reference.left);
  EXPECT_EQ(made.top, reference.top);
  EXPECT_EQ(made.right, reference.right);
  EXPECT_EQ(made.bottom, reference.bottom);
  EXPECT_EQ(madeAt.left, 5);
  EXPECT_EQ(madeAt.top, 6);
  EXPECT_EQ(madeAt.right, 35);
  EXPECT_EQ(madeAt.bottom, 46);
  // The static type is a number in the low bits of the style, not a flag, so it is masked out and
  // compared whole; the styles checked after it are single bits.
  EXPECT_EQ(madeStyle & SS_TYPEMASK, SS_BITMAP);
  EXPECT_NE(madeStyle & SS_CENTERIMAGE, 0);
  EXPECT_NE(madeStyle & SS_REALSIZEIMAGE, 0);
  EXPECT_NE(madeStyle & WS_CHILD, 0);
}

}  // namespace
