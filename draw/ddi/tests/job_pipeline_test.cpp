// Whole print jobs through the driver's job entries (StartDoc, StartPage, a
// drawing call's page start, SendPage, EndDoc) on a PDEV of the sample
// printer, written into a real spooler job and read back with the decoder;
// and the job's failures: a write the spooler refuses, a failing page end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "job_fixture.h"
#include "pdev_fixture.h"
#include "pjl_support.h"
#include "tarnplat/testing/fixed_job_attributes.h"
#include "tarncore/core_base.h"
#include "tarndraw/ddi.h"
#include "tarndraw/job.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/page_replay.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/xl_ctm_cache.h"
#include "tarndraw/xl_stream.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winlocale.h"
#include "tarnpxl/pxldump.h"

namespace {

using namespace tarndraw;


class JobPipelineTest : public ddtest::JobTest {};

// --- the stream header line -----------------------------------------------------------------

TEST_F(JobPipelineTest, StreamHeaderLineCarriesTheClampedProtocolVersion) {
  struct Case {
    std::int64_t setting;
    const char* version;
  } cases[] = {{0x01000000, "2.0.0"}, {0x02000000, "2.0.0"}, {0x02010000, "2.1.0"}, {0x03000000, "2.1.0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    ddtest::SetSetting(pdev_, fid::kProtocolVersion, c.setting);
    ASSERT_TRUE(StartDoc());
    ASSERT_EQ(0, xl_WriteStreamHeader(pdev_));
    ASSERT_EQ(0, spl_StreamClose(pdev_->stream));
    ASSERT_TRUE(job_EndDoc(&surface_, ED_ABORTDOC));
    const std::vector<BYTE> bytes = Spooled();
    const std::string text(bytes.begin(), bytes.end());
    OSVERSIONINFOW os{};
    os.dwOSVersionInfoSize = sizeof os;
    ASSERT_TRUE(GetVersionExW(&os));
    char expected[128];
    std::snprintf(expected, sizeof expected, ") HP-PCL XL;2;1;QVTQL2-%s,WINNT-%x.%x,TQL2DRV-2.6.23.0\n", c.version,
                  static_cast<unsigned>(os.dwMajorVersion), static_cast<unsigned>(os.dwMinorVersion));
    EXPECT_EQ(text, expected);
  }
}

// --- whole jobs ------------------------------------------------------------------------------

TEST_F(JobPipelineTest, TwoPageSimplexA4JobMatchesItsListing) {
  const tarn::testing::FixedJobAttributes fixed;  // the listing's host address
  ddtest::SetSetting(pdev_, fid::kResolution, 600);
  ASSERT_TRUE(StartDoc());
  ASSERT_TRUE(Page());
  ASSERT_TRUE(Page());
  ASSERT_TRUE(EndDoc());
  const tarnpxl::Job job = Decode(Spooled());
  EXPECT_FALSE(job.pjlHeader.empty());
  ASSERT_TRUE(job.streamHeader.has_value());
  EXPECT_FALSE(job.pjlTrailer.empty());
  // PJL header (user, host, date and time of the fixed clock), stream header
  // line, session, two A4 pages from automatic selection, the trailer with
  // its job-info block.
  EXPECT_EQ(tarnpxl::Listing(job),
            tarn::testing::ReadTextFile(TARN_SOURCE_DIR "/draw/ddi/tests/golden/two_page_simplex_a4.txt"));
}

TEST_F(JobPipelineTest, ThePjlHeaderIsWhatTheJobTicketBuildsForTheSameSettings) {
  ASSERT_TRUE(StartDoc(u"Ticket"));
  ASSERT_TRUE(Page());
  ASSERT_TRUE(EndDoc());
  const std::vector<BYTE> bytes = Spooled();
  const tarnpxl::Job job = Decode(bytes);
  ASSERT_TRUE(job.streamHeader.has_value());
  PjlJobContext context;
  context.settings = pdev_->settingsSnapshot;
  context.printerData = pdev_->printerData;
  context.documentName = u"Ticket";
  context.attributeGroup = 1;  // built by the graphics driver
  context.printer = pdev_->printerHandle;
  std::vector<char> built(static_cast<std::size_t>(pjl_HeaderBufferSize(pdev_->dddContext)));
  const int length = pjl_BuildJobHeader(pdev_->dddContext, &context, built.data(), built.size());
  ASSERT_GT(length, 0);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(job.streamHeader->offset)),
            std::string(built.data(), static_cast<std::size_t>(length)));
}

TEST_F(JobPipelineTest, TheSessionMeasuresInTheJobsResolution) {
  struct Case {
    std::int64_t resolution;  // across and down
    const char* units;
    const char* origin;       // 4.2 mm
  } cases[] = {{600, "600,600", "99,99"}, {1200, "1200,1200", "198,198"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    ddtest::SetSetting(pdev_, fid::kResolution, c.resolution);
    ddtest::SetSetting(pdev_, fid::kResolutionY, c.resolution);
    ASSERT_TRUE(StartDoc());
    ASSERT_TRUE(Page());
    ASSERT_TRUE(EndDoc());
    const std::string listing = tarnpxl::Listing(Decode(Spooled()));
    EXPECT_NE(listing.find(std::string("BeginSession UnitsPerMeasure:uint16_xy=") + c.units), std::string::npos);
    EXPECT_NE(listing.find(std::string("SetPageOrigin PageOrigin:sint16_xy=") + c.origin), std::string::npos);
  }
}

TEST_F(JobPipelineTest, FourUpWithSixPagesEndsTheSecondSheetAtEndDoc) {
  ddtest::SetSetting(pdev_, fid::kPagesPerSheet, 4);
  ASSERT_TRUE(StartDoc());
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(Page()) << i << " flags " << std::hex << pdev_->job.jobFlags;
  ASSERT_TRUE(EndDoc());
  const tarnpxl::Job job = Decode(Spooled());
  const std::vector<std::string> names = Names(job);
  EXPECT_EQ(2, Count(names, "BeginPage"));
  EXPECT_EQ(2, Count(names, "EndPage"));
  const std::vector<std::string> comments = Comments(job);
  std::vector<std::string> events;
  for (const std::string& c : comments)
    if (c.rfind("\"[0ms]", 0) == 0) events.push_back(c.substr(6, c.size() - 7));
  const std::vector<std::string> expected = {
      "StartPage", "EndPage of Logical", "StartPage", "EndPage of Logical", "StartPage", "EndPage of Logical",
      "StartPage", "EndPage of Logical", "EndPage of Physical",  // sheet 1: pages 1-4
      "StartPage", "EndPage of Logical", "StartPage", "EndPage of Logical",
      "EndJob with left Nup", "EndPage of Physical", "EndJob"};
  EXPECT_EQ(events, expected);
  bool logical = false;
  for (const tarnpxl::PjlLine& line : job.pjlTrailer)
    logical |= line.text.find("LOGICALPAGES=6") != std::string::npos;
  EXPECT_TRUE(logical);
}

TEST_F(JobPipelineTest, EmptyPagesAreDroppedWhenAskedAndWrittenOtherwise) {
  struct Case {
    std::int64_t drop;
    int pages;  // BeginPage operators of drawn, empty, drawn
  } cases[] = {{0, 3}, {1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drop);
    ddtest::SetSetting(pdev_, fid::kDropEmptyPages, c.drop);
    ASSERT_TRUE(StartDoc());
    ASSERT_TRUE(Page(true));
    ASSERT_TRUE(Page(false));
    ASSERT_TRUE(Page(true));
    ASSERT_TRUE(EndDoc());
    const tarnpxl::Job job = Decode(Spooled());
    EXPECT_EQ(c.pages, Count(Names(job), "BeginPage"));
    EXPECT_EQ(c.pages, pdev_->job.logicalPages);
  }
}

TEST_F(JobPipelineTest, AJobOfOneDroppedEmptyPageWritesNothing) {
  ddtest::SetSetting(pdev_, fid::kDropEmptyPages, 1);
  ASSERT_TRUE(StartDoc());
  ASSERT_TRUE(Page(false));
  ASSERT_TRUE(EndDoc());
  EXPECT_TRUE(Spooled().empty());
}

// --- jobs that fail -------------------------------------------------------------------------------

TEST_F(JobPipelineTest, AFailingPageEndIsNotSentAndAbortsTheJobKeepingWhatWasBuffered) {
  ASSERT_TRUE(StartDoc());
  ASSERT_TRUE(Page());
  ASSERT_TRUE(job_StartPage(&surface_));
  ASSERT_EQ(0, job_EnsurePageStarted(pdev_));
  // The stream goes away under the page: its end cannot be written.
  ASSERT_EQ(0, spl_StreamClose(pdev_->stream));
  EXPECT_FALSE(job_SendPage(&surface_));
  EXPECT_NE(0, pdev_->job.jobFlags & kJobAborted);
  EXPECT_EQ(-1, job_EnsurePageStarted(pdev_));  // nothing runs after the abort
  EXPECT_FALSE(EndDoc());
  const tarnpxl::Job job = tarnpxl::DecodeJob(Spooled());
  const std::vector<std::string> names = Names(job);
  EXPECT_EQ(2, Count(names, "BeginPage"));  // the first page whole, the second begun
  EXPECT_EQ(1, Count(names, "EndPage"));
  EXPECT_EQ(0, Count(names, "EndSession"));
}

TEST_F(JobPipelineTest, AWritePrinterThatFailsOrTakesNothingFailsEndDoc) {
  // The job fits the stream's buffer: the spooler sees it at the close.
  for (const char* fault : {"1:fail", "1:short:0"}) {
    SCOPED_TRACE(fault);
    ASSERT_TRUE(tarn_SetWritePrinterFault(fault));
    ASSERT_TRUE(StartDoc());
    ASSERT_TRUE(Page());
    EXPECT_FALSE(EndDoc());
    Spooled();
  }
}

TEST_F(JobPipelineTest, AWritePrinterThatFailsInTheMiddleAbortsTheJob) {
  for (const char* fault : {"2:fail", "2:short:0"}) {
    SCOPED_TRACE(fault);
    ASSERT_TRUE(tarn_SetWritePrinterFault(fault));
    ASSERT_TRUE(StartDoc());
    // Pages until the stream's buffer goes to the spooler a second time.
    int pages = 0;
    while (pages < 100 && Page()) ++pages;
    ASSERT_LT(pages, 100);
    EXPECT_NE(0, pdev_->job.jobFlags & kJobAborted);
    EXPECT_FALSE(Page());
    EXPECT_FALSE(EndDoc());
    tarnplat::SpoolJob record;
    ASSERT_TRUE(tarnplat::ReadSpoolJob(job_, &record));
    EXPECT_EQ(2u, record.writes.size());  // nothing written after the failure
    Spooled();
    job_FreeJobState(pdev_);
    pdev_->ddiState &= ~kDdiJobFailed;
  }
}

TEST_F(JobPipelineTest, AWritePrinterThatTakesPartOfTheBytesLosesNone) {
  // What the spooler leaves of a piece is sent again: the job is the same
  // as one the spooler takes whole.
  std::vector<BYTE> jobs[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(tarn_SetWritePrinterFault(i == 0 ? "" : "2:short:100"));
    ASSERT_TRUE(StartDoc());
    for (int page = 0; page < 40; ++page) ASSERT_TRUE(Page()) << page;
    ASSERT_TRUE(EndDoc());
    EXPECT_EQ(0, pdev_->job.jobFlags & kJobAborted);
    jobs[i] = Spooled();
    job_FreeJobState(pdev_);
  }
  ASSERT_GT(jobs[0].size(), 2 * kStreamBufferSize);  // several writes
  EXPECT_EQ(jobs[0], jobs[1]);
}

TEST_F(JobPipelineTest, AJobWithThePageMatrixCacheSwitchedOffPrintsEveryMatrix) {
  ddtest::SetSetting(pdev_, fid::kPrintFileJob, 1);
  ASSERT_TRUE(StartDoc());
  ASSERT_TRUE(Page());
  ASSERT_TRUE(Page());
  ASSERT_TRUE(EndDoc());
  const std::vector<std::string> names = Names(Decode(Spooled()));
  EXPECT_EQ(2, Count(names, "SetPageDefaultCTM"));
  EXPECT_EQ(2, Count(names, "EndPage"));
}

TEST_F(JobPipelineTest, ReplayingForEachFaxRecipientWithoutStoredPagesSendsNothing) {
  // (A fax job's recipients arrive after StartDoc: one job per recipient
  // stores its pages like any replayed job, see the fax tests; form-store
  // jobs: see the form store tests.)
  EXPECT_EQ(-1, job_ReplayPerRecipient(pdev_));  // nothing pretends to have sent them
}

// --- single steps ------------------------------------------------------------------------------

TEST_F(JobPipelineTest, InsertedSheetsComeBeforeTheirSheetsOnce) {
  ASSERT_TRUE(StartDoc());
  ASSERT_EQ(0, job_WriteJobHeaderOnce(pdev_));
  JobSettings& js = pdev_->jobSettings;
  js.insertSheets = 1;
  js.insertTray = kTrayBypass;
  js.insertBefore[0] = 1;
  js.insertBefore[1] = 3;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(0, job_BeginPageOutput(pdev_)) << i;
    ASSERT_EQ(0, job_EndLogicalPage(pdev_)) << i;
  }
  EXPECT_EQ(0, js.insertBefore[0]);
  EXPECT_EQ(0, js.insertBefore[1]);
  ASSERT_EQ(0, job_FinishJob(pdev_));
  const tarnpxl::Job job = Decode(Spooled());
  // MediaSource of every page begin: the bypass tray's (3) for the inserted
  // sheets, automatic selection (1) for the document's.
  std::vector<std::int64_t> sources;
  for (const tarnpxl::Operator& op : job.operators)
    if (op.name == "BeginPage") sources.push_back(op.Find("MediaSource")->value.Int());
  EXPECT_EQ(sources, (std::vector<std::int64_t>{3, 1, 1, 3, 1, 1}));
  EXPECT_EQ(4, pdev_->job.logicalPages);
}

TEST_F(JobPipelineTest, ABlankPageCarriesTheGrayHintOnlyInPerPageColour) {
  struct Case {
    std::int32_t colourMode;
    std::vector<std::string> comments;
  } cases[] = {{0, {"QVPC=01", "QVCC=00"}}, {2, {"QVCC=00"}}, {1, {"QVCC=00"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colourMode);
    ASSERT_TRUE(StartDoc());
    ASSERT_EQ(0, job_WriteJobHeaderOnce(pdev_));
    pdev_->jobSettings.colourMode = c.colourMode;
    ASSERT_EQ(0, job_EmitBlankPage(pdev_, kTrayAutomatic));
    EXPECT_EQ(0, pdev_->job.jobFlags & kJobSheetOpen);
    EXPECT_EQ(0, pdev_->job.jobInfoColourCode);
    ASSERT_TRUE(job_EndDoc(&surface_, ED_ABORTDOC));
    // The job is cut short after the blank page; its page's comments.
    std::vector<std::string> hints;
    for (const std::string& comment : Comments(tarnpxl::DecodeJob(Spooled())))
      if (comment.rfind("QV", 0) == 0) hints.push_back(comment);
    EXPECT_EQ(hints, c.comments);
  }
}

TEST_F(JobPipelineTest, MediaSizeCodesOfPapersAndRanges) {
  struct Case {
    WORD paper;  // model paper record
    std::int16_t width, length;
    int result;
    std::uint8_t code;
    bool custom;
    float customWidth, customLength;
  } cases[] = {
      {9, 2100, 2970, 0, 2, false, 0, 0},         // A4
      {256, 2100, 2970, 0, 2, false, 0, 0},       // a range paper of A4's size
      {256, 1500, 2000, 0, 'Q', true, 150, 200},  // a range paper by its size
      {262, 1234, 2345, 0, 'Q', true, 123.4f, 234.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper);
    DddRecord* record = nullptr;
    ASSERT_EQ(kDddOk, ddd_LoadRecordAt(0, pdev_->modelFile, pdev_->modelFile2, tarnmodel::kKindPaper, c.paper, 0,
                                       &record));
    gd_FreePageGeometry(&pdev_->outputPaper);
    pdev_->outputPaper.paperRecord = record;
    pdev_->pageRecord.mediaPaper.width = c.width;
    pdev_->pageRecord.mediaPaper.length = c.length;
    PageBegin begin;
    EXPECT_EQ(c.result, job_MediaSizeOf(pdev_, &begin));
    EXPECT_EQ(c.code, begin.sizeCode);
    EXPECT_EQ(c.custom, begin.customSize);
    EXPECT_FLOAT_EQ(c.customWidth, begin.customWidth);
    EXPECT_FLOAT_EQ(c.customLength, begin.customLength);
  }
}

TEST_F(JobPipelineTest, AnnotationBracketOpensEvenWhenItFails) {
  ASSERT_TRUE(StartDoc());
  EXPECT_EQ(-1, gd_SetAnnotationMode(pdev_, 1, 0));  // no sheet open yet
  ASSERT_EQ(0, job_BeginPageOutput(pdev_));
  pdev_->jobSettings.annotatePerPage = pdev_->jobSettings.annotatePerSheet = 0;
  EXPECT_EQ(-1, gd_SetAnnotationMode(pdev_, 1, 0));
  EXPECT_EQ(1u, pdev_->job.annotationBracket);
  EXPECT_EQ(0, job_IsAnnotationPass(pdev_));
  EXPECT_EQ(0, gd_SetAnnotationMode(pdev_, 0, 1));  // the overlay escape closes it
  EXPECT_EQ(0u, pdev_->job.annotationBracket);
  EXPECT_EQ(1, job_IsAnnotationPass(pdev_));
  EXPECT_EQ(1, job_IsClipIgnored(pdev_));
  pdev_->jobSettings.annotatePerSheet = 1;
  EXPECT_EQ(0, gd_SetAnnotationMode(pdev_, 1, 0));
  EXPECT_EQ(1, job_IsAnnotationPass(pdev_));
  EXPECT_EQ(0, job_EnsurePageStarted(pdev_));  // the annotation draws into the open page
  ASSERT_TRUE(job_EndDoc(&surface_, ED_ABORTDOC));
}

TEST_F(JobPipelineTest, StartDocAndEndDocWithoutPagesWriteNothing) {
  ASSERT_TRUE(StartDoc());
  ASSERT_TRUE(EndDoc());
  EXPECT_TRUE(Spooled().empty());
}

}  // namespace
