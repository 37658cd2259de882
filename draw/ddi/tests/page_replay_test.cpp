// Jobs whose pages go through the page store: copies collated by the driver,
// reverse order, manual duplex, booklets, posters and pages whose colour is
// decided once they are drawn. Every job is written into a spooler job and
// decoded; each document page carries a comment naming it, so the order of
// the pages on paper can be read back.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "job_fixture.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/page_replay.h"
#include "tarndraw/xl_stream.h"
#include "tarndraw/xl_writer.h"

namespace {

using namespace tarndraw;

constexpr std::int64_t kSimplex = 1, kLongEdge = 2;
constexpr std::int64_t kLayoutPoster = 1, kLayoutBooklet = 2;
constexpr std::int64_t kPosterTwoByTwo = 0x0202;
constexpr char kBlank[] = "-";
// Tray 2 of the sample, whose A4 can go through duplex.
constexpr std::int64_t kTrayTwo = 1, kTrayTwoSource = 4;
constexpr std::int64_t kSourceFromTraySetting = 15;  // the default source defers to the tray setting
constexpr std::int64_t kDuplexBin = 2;  // the sample's finisher tray, which takes turned sheets
// The sample's feature words with manual duplex (bit 55) added.
constexpr char kManualDuplexFeatures[] = "0x00800583 0x00000001";
// The sample's feature words with covers and inserted sheets (bit 38) added.
constexpr char kCoverFeatures[] = "0x000005C3 0x00000001";
// The bypass tray (setting value) and the media source its sheets name in
// the stream: the back cover comes from there, a sheet without a document
// page on it.
constexpr std::int64_t kBypassTray = 4, kBypassSource = 3;

// One physical page of the decoded job.
struct PrintedPage {
  std::string pages;  // the names of the document pages on it, or kBlank
  std::int64_t mediaSize = -1;
  std::int64_t orientation = -1;
  std::int64_t mediaSource = -1;
  std::vector<std::string> hints;  // the colour hints before its BeginPage
  std::vector<std::vector<double>> matrices;  // origin, scale and rotation of each page matrix
};

class PageReplayTest : public ddtest::JobTest {
 protected:
  // Jobs go to a printer of another model from here on (its own spooler
  // jobs); the fixture's printer is closed as its own at the end.
  void UseModel(const std::string& source, const std::string& file, const char16_t* name) {
    HANDLE printer = AddModelPrinter(source, file, name);
    ASSERT_NE(printer, nullptr);
    UsePrinter(printer);
    ASSERT_NE(pdev_, nullptr);
    fixturePrinter_ = printer_;
    printer_ = printer;
    surface_.dhpdev = pdev_;
    ddtest::SetSetting(pdev_, fid::kColourMode, 2);
  }
  void TearDown() override {
    if (pdev_ != nullptr) job_FreeJobState(pdev_);
    if (job_ != 0) EndDocPrinter(printer_);
    job_ = 0;
    if (fixturePrinter_ != nullptr) printer_ = fixturePrinter_;
    ddtest::JobTest::TearDown();
  }
  HANDLE fixturePrinter_ = nullptr;

  void UseTrayTwo() {
    ddtest::SetSetting(pdev_, fid::kDefaultSource, kSourceFromTraySetting);
    ddtest::SetSetting(pdev_, fid::kTray, kTrayTwo);
    ddtest::SetSetting(pdev_, fid::kOutputTray, kDuplexBin);
  }
  // One GDI page named `name` (a comment on the page).
  bool NamedPage(const std::string& name) {
    if (!job_StartPage(&surface_) || job_EnsurePageStarted(pdev_) != 0) return false;
    if (xl_Comment(pdev_, ("page " + name).c_str()) != 0) return false;
    return job_SendPage(&surface_) == TRUE;
  }
  // A job of pages "1" .. "n".
  void PrintPages(int n) {
    ASSERT_TRUE(StartDoc());
    for (int i = 1; i <= n; ++i) ASSERT_TRUE(NamedPage(std::to_string(i))) << i;
    ASSERT_TRUE(EndDoc());
  }
  static std::vector<PrintedPage> PrintedOf(const tarnpxl::Job& job) {
    std::vector<PrintedPage> pages;
    std::vector<std::string> hints;
    bool open = false;
    for (const tarnpxl::Operator& op : job.operators) {
      if (op.name == "BeginPage") {
        EXPECT_FALSE(open) << "BeginPage inside a page at " << op.offset;
        open = true;
        PrintedPage p;
        if (const tarnpxl::Attribute* a = op.Find("MediaSize")) p.mediaSize = a->value.Int();
        if (const tarnpxl::Attribute* a = op.Find("Orientation")) p.orientation = a->value.Int();
        if (const tarnpxl::Attribute* a = op.Find("MediaSource")) p.mediaSource = a->value.Int();
        p.hints.swap(hints);
        pages.push_back(p);
      } else if (op.name == "EndPage") {
        EXPECT_TRUE(open) << "EndPage outside a page at " << op.offset;
        open = false;
      } else if (op.name == "SetPageDefaultCTM" && !pages.empty()) {
        pages.back().matrices.emplace_back();
      } else if ((op.name == "SetPageOrigin" || op.name == "SetPageScale" || op.name == "SetPageRotation") &&
                 !pages.empty() && !pages.back().matrices.empty()) {
        // A page matrix: the default, then its origin, scale and rotation.
        for (const tarnpxl::Attribute& a : op.attributes)
          pages.back().matrices.back().insert(pages.back().matrices.back().end(), a.value.items.begin(),
                                              a.value.items.end());
      } else if (op.name == "Comment") {
        const tarnpxl::Attribute* a = op.Find("CommentData");
        const std::string text = a != nullptr ? a->value.Text() : std::string();
        if (text.rfind("page ", 0) == 0 && !pages.empty()) {
          std::string& names = pages.back().pages;
          names += (names.empty() ? "" : "+") + text.substr(5);
        } else if (text.rfind("QVPC", 0) == 0) {
          EXPECT_FALSE(open) << "colour hint inside a page at " << op.offset;
          hints.push_back(text);  // for the page it precedes
        }
      }
    }
    EXPECT_FALSE(open);
    for (PrintedPage& p : pages)
      if (p.pages.empty()) p.pages = kBlank;
    return pages;
  }
  static std::vector<std::string> Order(const std::vector<PrintedPage>& pages) {
    std::vector<std::string> order;
    for (const PrintedPage& p : pages) order.push_back(p.pages);
    return order;
  }
  std::vector<PrintedPage> PrintedPages() { return PrintedOf(Decode(Spooled())); }
  static std::string PjlValue(const tarnpxl::Job& job, const std::string& prefix) {
    for (const tarnpxl::PjlLine& line : job.pjlHeader)
      if (line.text.rfind(prefix, 0) == 0) return line.text.substr(prefix.size());
    return "<none>";
  }
};

using Sequence = std::vector<std::string>;

// --- copies and order ------------------------------------------------------------------------

TEST_F(PageReplayTest, DriverCollatedCopiesAndReverseOrderReplayTheStoredPages) {
  struct Case {
    const char* name;
    std::int64_t copies, duplex, reverse;
    int pages;
    Sequence expected;
  } cases[] = {
      // With an even page count each duplex copy ends on a back side, so no
      // blank side comes between the copies.
      {"2 pages duplex, 3 copies", 3, kLongEdge, 0, 2, {"1", "2", "1", "2", "1", "2"}},
      // With an odd page count the job end adds a blank back; it is stored
      // with the pages, so every replayed copy carries it too.
      {"3 pages duplex, 3 copies", 3, kLongEdge, 0, 3, {"1", "2", "3", "-", "1", "2", "3", "-", "1", "2", "3", "-"}},
      {"3 pages simplex, 2 copies", 2, kSimplex, 0, 3, {"1", "2", "3", "1", "2", "3"}},
      {"reverse, simplex", 1, kSimplex, 1, 3, {"3", "2", "1"}},
      {"reverse, duplex, odd", 1, kLongEdge, 1, 3, {"-", "3", "2", "1"}},
      {"reverse, 2 copies", 2, kSimplex, 1, 2, {"2", "1", "2", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ddtest::SetSetting(pdev_, fid::kCopies, c.copies);
    ddtest::SetSetting(pdev_, fid::kCollate, 1);
    ddtest::SetSetting(pdev_, fid::kDuplex, c.duplex);
    ddtest::SetSetting(pdev_, fid::kReverseOrder, c.reverse);
    UseTrayTwo();
    PrintPages(c.pages);
    EXPECT_EQ(c.copies > 1 ? 1 : 0, pdev_->jobSettings.collateByDriver);
    const std::vector<PrintedPage> pages = PrintedPages();
    EXPECT_EQ(Order(pages), c.expected);
    for (const PrintedPage& p : pages) {
      EXPECT_EQ(2, p.mediaSize);  // A4
      EXPECT_EQ(0, p.orientation);
      EXPECT_EQ(kTrayTwoSource, p.mediaSource);
      // Every replayed page sets its matrix again.
      EXPECT_EQ(1u, p.matrices.size()) << p.pages;
    }
  }
}

TEST_F(PageReplayTest, ReplayedCopiesCountOnceInTheJobInfoButPrintAsOften) {
  ddtest::SetSetting(pdev_, fid::kCopies, 3);
  ddtest::SetSetting(pdev_, fid::kCollate, 1);
  PrintPages(2);
  const tarnpxl::Job job = Decode(Spooled());
  EXPECT_EQ(6u, PrintedOf(job).size());
  bool logical = false;
  for (const tarnpxl::PjlLine& line : job.pjlTrailer) logical |= line.text.find("LOGICALPAGES=2") != std::string::npos;
  EXPECT_TRUE(logical);
}

TEST_F(PageReplayTest, WithReverseOrderTheBackCoverIsTheFirstSheetOfEachCopy) {
  UseModel(pjltest::SampleVariant({{39, kCoverFeatures}}), "VTQCOVER", u"Covers");
  ddtest::SetSetting(pdev_, fid::kCopies, 2);
  ddtest::SetSetting(pdev_, fid::kCollate, 1);
  ddtest::SetSetting(pdev_, fid::kReverseOrder, 1);
  ddtest::SetSetting(pdev_, fid::kBackCover, 1);
  ddtest::SetSetting(pdev_, fid::kBackCoverTray, kBypassTray);
  PrintPages(2);
  const std::vector<PrintedPage> pages = PrintedPages();
  EXPECT_EQ(Order(pages), (Sequence{"-", "2", "1", "-", "2", "1"}));
  std::vector<std::int64_t> sources;
  for (const PrintedPage& p : pages) sources.push_back(p.mediaSource);
  EXPECT_EQ(sources, (std::vector<std::int64_t>{kBypassSource, 1, 1, kBypassSource, 1, 1}));
}

TEST_F(PageReplayTest, ABlankBackOfAPerPageColourJobCarriesTheGrayHint) {
  struct Case {
    std::int64_t colourMode;
    std::vector<std::string> blankHints;
  } cases[] = {{0, {"QVPC=01"}}, {2, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colourMode);
    ddtest::SetSetting(pdev_, fid::kColourMode, c.colourMode);
    ddtest::SetSetting(pdev_, fid::kCopies, 2);
    ddtest::SetSetting(pdev_, fid::kCollate, 1);
    ddtest::SetSetting(pdev_, fid::kDuplex, kLongEdge);
    UseTrayTwo();
    PrintPages(1);
    const std::vector<PrintedPage> pages = PrintedPages();
    ASSERT_EQ(Order(pages), (Sequence{"1", "-", "1", "-"}));
    EXPECT_EQ(pages[1].hints, c.blankHints);
    EXPECT_EQ(pages[3].hints, c.blankHints);
  }
}

TEST_F(PageReplayTest, TheAnnotationBracketOfAPerPageColourJobOpensEvenWhenItFails) {
  ddtest::SetSetting(pdev_, fid::kColourMode, 0);
  ASSERT_TRUE(StartDoc());
  ASSERT_EQ(0, job_BeginPageOutput(pdev_));
  ASSERT_TRUE(job_StoringPage(pdev_));  // the page waits for its colour
  pdev_->jobSettings.annotatePerPage = pdev_->jobSettings.annotatePerSheet = 0;
  EXPECT_EQ(-1, gd_SetAnnotationMode(pdev_, 1, 0));
  EXPECT_EQ(1u, pdev_->job.annotationBracket);
  EXPECT_EQ(0, gd_SetAnnotationMode(pdev_, 0, 1));  // the overlay escape closes it
  EXPECT_EQ(0u, pdev_->job.annotationBracket);
  EXPECT_EQ(1, job_IsAnnotationPass(pdev_));
  // The overlay draws into the page kept in the store, colour or not.
  pdev_->job.pageColourState = kPageColourColour;
  EXPECT_EQ(0, job_EnsurePageStarted(pdev_));
  EXPECT_TRUE(job_StoringPage(pdev_));
  ASSERT_EQ(0, gd_SetAnnotationMode(pdev_, 0, 0));
  EXPECT_EQ(0, job_EnsurePageStarted(pdev_));  // the next drawing call writes the page
  EXPECT_FALSE(job_StoringPage(pdev_));
  ASSERT_TRUE(job_EndDoc(&surface_, ED_ABORTDOC));
  Spooled();
}

// --- manual duplex -----------------------------------------------------------------------------

TEST_F(PageReplayTest, ManualDuplexPrintsBacksThenFrontsAndPatchesTheSecondPassStart) {
  struct Case {
    int pages;
    std::int64_t copies;
    std::int64_t reverse;
    Sequence expected;
    const char* start;
  } cases[] = {
      // First pass the back sides from the last, second pass the fronts.
      {4, 1, 0, {"4", "2", "1", "3"}, "    3"},
      // An odd page count gets a blank back, replayed as the first back.
      {3, 1, 0, {"-", "2", "1", "3"}, "    3"},
      // Collated copies: each pass takes every copy; 2 copies of 4 sides.
      {4, 2, 0, {"4", "2", "4", "2", "1", "3", "1", "3"}, "    5"},
      // The order of the two passes is the whole order: reverse adds nothing.
      {4, 1, 1, {"4", "2", "1", "3"}, "    3"},
  };
  UseModel(pjltest::SampleVariant({{39, kManualDuplexFeatures}}), "VTQMDUP", u"Manual duplex");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages * 100 + c.copies * 10 + c.reverse);
    ddtest::SetSetting(pdev_, fid::kReverseOrder, c.reverse);
    UseTrayTwo();
    ddtest::SetSetting(pdev_, fid::kDuplex, kLongEdge);
    ddtest::SetSetting(pdev_, fid::kManualDuplex, 1);
    ddtest::SetSetting(pdev_, fid::kCopies, c.copies);
    ddtest::SetSetting(pdev_, fid::kCollate, 1);
    PrintPages(c.pages);
    const tarnpxl::Job job = Decode(Spooled());
    EXPECT_EQ(Order(PrintedOf(job)), c.expected);
    EXPECT_EQ(PjlValue(job, "@PJL SET IWASIDE2START="), c.start);
  }
}

// --- booklet and poster ------------------------------------------------------------------------

TEST_F(PageReplayTest, ABookletOfFivePagesFillsTwoSheetsWithBlankSlots) {
  ddtest::SetSetting(pdev_, fid::kLayout, kLayoutBooklet);
  ddtest::SetSetting(pdev_, fid::kDuplex, kLongEdge);
  PrintPages(5);
  const std::vector<PrintedPage> pages = PrintedPages();
  // 8 slots on 4 sides; slots 6-8 are blank. Outer sheet first: 8|1, 2|7,
  // then 6|3, 4|5; of two pages on a side the higher is written first.
  EXPECT_EQ(Order(pages), (Sequence{"1", "2", "3", "5+4"}));
  for (const PrintedPage& p : pages) {
    EXPECT_EQ(2, p.mediaSize);
    // One matrix per page placed on the side.
    EXPECT_EQ(p.pages.find('+') != std::string::npos ? 2u : 1u, p.matrices.size()) << p.pages;
  }
  // The two halves of a side differ by half the sheet.
  ASSERT_EQ(2u, pages[3].matrices.size());
  EXPECT_NE(pages[3].matrices[0], pages[3].matrices[1]);
}

TEST_F(PageReplayTest, BookletSubsetsAreImposedEachOnItsOwn) {
  struct Case {
    std::int64_t mode;  // 0 one booklet, 1 at most N sheets, 2 exactly N sheets
    std::int64_t copies;
    std::string firstSide, lastSide;
  } cases[] = {
      // 12 slots: the outer sheet holds 12|1, then 2|11.
      {0, 1, "1", "7+6"},
      // Subsets of one sheet: 4|1, 2|3, 8|5, 6|7, then pages 9 and 10 on a
      // sheet of their own, each beside a blank slot.
      {2, 1, "4+1", "10"},
      {1, 1, "4+1", "10"},
      // Copies collated by the driver replay the subsets at the job end.
      {2, 2, "4+1", "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 10 + c.copies);
    ddtest::SetSetting(pdev_, fid::kLayout, kLayoutBooklet);
    ddtest::SetSetting(pdev_, fid::kDuplex, kLongEdge);
    ddtest::SetSetting(pdev_, fid::kBookletSubsetMode, c.mode);
    ddtest::SetSetting(pdev_, fid::kBookletSubsetSheets, 1);
    ddtest::SetSetting(pdev_, fid::kBookletSubsetMaxSheets, 1);
    ddtest::SetSetting(pdev_, fid::kCopies, c.copies);
    ddtest::SetSetting(pdev_, fid::kCollate, 1);
    PrintPages(10);
    const std::vector<PrintedPage> pages = PrintedPages();
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(c.firstSide, pages.front().pages);
    EXPECT_EQ(c.lastSide, pages.back().pages);
    // Every page once per copy.
    std::map<std::string, int> seen;
    for (const PrintedPage& p : pages) {
      std::size_t at = 0;
      for (std::size_t plus; (plus = p.pages.find('+', at)) != std::string::npos; at = plus + 1)
        ++seen[p.pages.substr(at, plus - at)];
      ++seen[p.pages.substr(at)];
    }
    seen.erase(kBlank);
    EXPECT_EQ(10u, seen.size());
    for (const auto& [page, times] : seen) EXPECT_EQ(c.copies, times) << page;
  }
}

TEST_F(PageReplayTest, APosterPrintsEveryTileOfEachPage) {
  struct Case {
    std::int64_t reverse;
    int copies;
  } cases[] = {{0, 1}, {1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reverse);
    ddtest::SetSetting(pdev_, fid::kLayout, kLayoutPoster);
    ddtest::SetSetting(pdev_, fid::kPosterTiles, kPosterTwoByTwo);
    ddtest::SetSetting(pdev_, fid::kReverseOrder, c.reverse);
    PrintPages(2);
    const std::vector<PrintedPage> pages = PrintedPages();
    const Sequence expected = c.reverse != 0 ? Sequence{"2", "2", "2", "2", "1", "1", "1", "1"}
                                          : Sequence{"1", "1", "1", "1", "2", "2", "2", "2"};
    EXPECT_EQ(Order(pages), expected);
    // Each tile of a page is placed by a matrix of its own.
    for (int page = 0; page < 2; ++page)
      for (int tile = 0; tile < 4; ++tile) {
        const PrintedPage& p = pages[page * 4 + tile];
        ASSERT_EQ(1u, p.matrices.size());
        for (int other = 0; other < tile; ++other) EXPECT_NE(pages[page * 4 + other].matrices[0], p.matrices[0]);
      }
  }
}

// --- colour decided per page -------------------------------------------------------------------

TEST_F(PageReplayTest, PagesOfPerPageColourCarryTheColourTheyTurnedOutToHave) {
  ddtest::SetSetting(pdev_, fid::kColourMode, 0);
  ASSERT_TRUE(StartDoc());
  // A gray page: written when it ends.
  ASSERT_TRUE(NamedPage("gray"));
  // A colour page: written at the next drawing call once its colour is known.
  ASSERT_TRUE(job_StartPage(&surface_));
  ASSERT_EQ(0, job_EnsurePageStarted(pdev_));
  ASSERT_EQ(0, xl_Comment(pdev_, "page colour"));
  ASSERT_NE(0u, pdev_->job.storeFlags);
  pdev_->job.pageColourState = kPageColourColour;  // the first object was colour
  ASSERT_EQ(0, job_EnsurePageStarted(pdev_));
  EXPECT_EQ(0u, pdev_->job.storeFlags);  // the rest of the page goes out directly
  ASSERT_EQ(0, xl_Comment(pdev_, "page after"));
  ASSERT_TRUE(job_SendPage(&surface_));
  ASSERT_TRUE(EndDoc());
  const std::vector<PrintedPage> pages = PrintedPages();
  EXPECT_EQ(Order(pages), (Sequence{"gray", "colour+after"}));
  ASSERT_EQ(2u, pages.size());
  EXPECT_EQ(pages[0].hints, (std::vector<std::string>{"QVPC=01"}));
  EXPECT_EQ(pages[1].hints, (std::vector<std::string>{"QVPC=03"}));
}

// --- the store's own rules ---------------------------------------------------------------------

TEST_F(PageReplayTest, TheStoreRefusesStepsOutOfOrder) {
  ddtest::SetSetting(pdev_, fid::kCopies, 2);
  ddtest::SetSetting(pdev_, fid::kCollate, 1);
  ASSERT_TRUE(StartDoc());
  EXPECT_EQ(-1, job_OpenPageStore(pdev_, 0, kStoreCapacityJob));  // before the header
  ASSERT_EQ(0, job_WriteJobHeaderOnce(pdev_));
  ASSERT_EQ(0, job_OpenPageStore(pdev_, 0, kStoreCapacityJob));
  EXPECT_EQ(-1, job_OpenPageStore(pdev_, 0, kStoreCapacityJob));  // already open
  EXPECT_EQ(-1, job_EndStoredPage(pdev_, 0));                      // nothing being stored
  EXPECT_EQ(-1, job_BeginStoredPage(pdev_, 0, 1, 0));              // no kind
  EXPECT_EQ(-1, job_BeginStoredPage(pdev_, 0, 1, 0x41));           // not a kind
  ASSERT_EQ(0, job_BeginStoredPage(pdev_, 0, 1, kStoreReplay));
  EXPECT_EQ(-1, job_BeginStoredPage(pdev_, 1, 1, kStoreReplay));  // one at a time
  EXPECT_EQ(-1, job_ClosePageStore(pdev_));                       // a page is being stored
  EXPECT_EQ(-1, job_WriteJobHeaderOnce(pdev_));
  ASSERT_EQ(0, job_EndStoredPage(pdev_, 0));
  EXPECT_EQ(1, pdev_->job.storedPages);
  EXPECT_EQ(-1, job_ReplayPages(pdev_, 0, kReplayBegin, nullptr, 0, 2, kRecordedSource));  // its own partner
  ASSERT_EQ(0, job_ClosePageStore(pdev_));
  EXPECT_EQ(0u, pdev_->job.storeFlags);
  EXPECT_EQ(0, job_ReplayPages(pdev_, 0, kReplayBegin, nullptr, kNoStoredPage, 2, kRecordedSource));
  ASSERT_TRUE(job_EndDoc(&surface_, ED_ABORTDOC));
  Spooled();
}

TEST_F(PageReplayTest, AStoredPageWithARecordTheStoreDoesNotWriteFailsTheJobEnd) {
  ddtest::SetSetting(pdev_, fid::kCopies, 2);
  ddtest::SetSetting(pdev_, fid::kCollate, 1);
  ASSERT_TRUE(StartDoc());
  ASSERT_TRUE(NamedPage("1"));
  ASSERT_TRUE(job_StartPage(&surface_));
  ASSERT_EQ(0, job_EnsurePageStarted(pdev_));
  const std::uint8_t body[3] = {1, 2, 3};
  ASSERT_EQ(0, spl_PageStoreMark(pdev_->stream, 9, sizeof body, body));
  ASSERT_TRUE(job_SendPage(&surface_));
  EXPECT_FALSE(EndDoc());
  Spooled();
}

}  // namespace
