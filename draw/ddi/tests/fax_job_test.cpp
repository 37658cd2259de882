// Fax jobs through the job entries on a PDEV of the fax model, written into
// a spooler job and read back with the decoder, which steps over the cover
// sheet's raw records: the cover page behind the header, the cover alone,
// one spooler job per recipient, and the failures that abort a fax job (no
// template, no one-time file) or fail its end (a recipient's job that cannot
// be opened).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fax_test_support.h"
#include "pdev_fixture.h"
#include "pjl_support.h"
#include "tarncore/core_base.h"
#include "tarndraw/ddi.h"
#include "tarndraw/fax.h"
#include "tarndraw/job.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/setting_ids.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winlocale.h"
#include "tarnpxl/pxldump.h"

namespace {

using namespace tarndraw;

constexpr char kFixedClock[] = "2026-12-13T18:30:05,1000";
// The cover template: raw bytes that are no PCL XL tokens.
const std::string kTemplate = std::string("TPL\x07\x07\x07", 6) + std::string(600, '\x07');

class FaxJobTest : public ddtest::PdevTest {
 protected:
  void SetUp() override {
    setenv("TARN_FIXED_CLOCK", kFixedClock, 1);
    ddtest::PdevTest::SetUp();
    tarncore::testing::SetModuleDirectory((pjltest::WinPath(TARN_MODULE_DIR) + u"\\").c_str());
    tarnplat::SetUserName(u"alice");
    HANDLE printer = AddModelPrinter(faxtest::FaxModelSource(kTemplateName), "VTQFAX", u"Fax TQ820");
    ASSERT_NE(nullptr, printer);
    fax_ = printer;
    UsePrinter(printer);
    ASSERT_NE(nullptr, pdev_);
    surface_.dhpdev = pdev_;
    ddtest::SetSetting(pdev_, fid::kColourMode, 2);
    ddtest::SetSetting(pdev_, fid::kOrientation, 1);
    ddtest::SetSetting(pdev_, fid::kDocOrientation, 1);
    ddtest::SetSetting(pdev_, fid::kResolution, 600);
    ddtest::SetSetting(pdev_, fid::kResolutionY, 600);
    ddtest::SetSetting(pdev_, fid::kFaxCoverSheet, 1);
    ddtest::SetSetting(pdev_, fid::kFaxCoverImage, 0);
    ddtest::SetSetting(pdev_, fid::kFaxRecipientCount, 1);
    ddtest::SetSetting(pdev_, fid::kFaxCommonRecipient, 0);
    ddtest::SetSetting(pdev_, fid::kFaxCoverOnly, 0);
    ddtest::SetSettingText(pdev_, fid::kFaxSenderName, u"Tom Ode");
    ASSERT_TRUE(driver_.Write(kTemplateName, kTemplate));
  }
  void TearDown() override {
    if (pdev_ != nullptr) job_FreeJobState(pdev_);
    if (job_ != 0) EndDocPrinter(fax_);
    ddtest::PdevTest::TearDown();
    unsetenv("TARN_FIXED_CLOCK");
  }

  bool StartDoc() {
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Fax"), nullptr, nullptr};
    job_ = StartDocPrinterW(fax_, 1, reinterpret_cast<LPBYTE>(&doc));
    EXPECT_NE(0u, job_);
    return job_StartDoc(&surface_, const_cast<LPWSTR>(u"Fax"), job_) == TRUE;
  }
  // The recipient list, as the user interface hands it over after StartDoc.
  int SendList(std::uint16_t count) {
    const std::vector<std::uint8_t> block = faxtest::Block(count);
    return fax_SetSendList(pdev_, static_cast<std::uint32_t>(block.size()), block.data());
  }
  // The cover texts' bytes of recipient 0, measured while the list is held.
  void MeasureCover() {
    FaxRecipient r;
    CoverSettings c;
    PrefixSettings p;
    ASSERT_EQ(0, fax_GetRecipient(pdev_, 0, &r));
    ASSERT_EQ(0, fax_ReadCoverSettings(pdev_, &c));
    ASSERT_EQ(0, fax_ReadPrefixSettings(pdev_, &p));
    const int n = fax_CoverTextSize(r, c, p);
    ASSERT_GT(n, 0);
    coverBytes_ = static_cast<std::size_t>(n);
  }
  // The template and the cover texts where they lie in the job.
  std::vector<tarnpxl::RawSpan> Spans(const std::vector<std::uint8_t>& bytes) const {
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t tpl = text.find(kTemplate);
    const std::size_t records = text.find(std::string("ARAK\x02" "AL\x01", 8));
    EXPECT_NE(std::string::npos, tpl);
    EXPECT_NE(std::string::npos, records);
    if (tpl == std::string::npos || records == std::string::npos) return {};
    return {{tpl, kTemplate.size()}, {records, coverBytes_}};
  }
  // A job whose first page fails: the job is aborted; what was spooled.
  std::string AbortedAtFirstPage(std::uint16_t recipients) {
    EXPECT_TRUE(StartDoc());
    EXPECT_EQ(0, SendList(recipients));
    job_StartPage(&surface_);
    EXPECT_NE(0, job_EnsurePageStarted(pdev_));
    EXPECT_NE(0, pdev_->job.jobFlags & kJobAborted);
    const std::vector<std::uint8_t> bytes = Spooled();
    return std::string(bytes.begin(), bytes.end());
  }
  // A fax job of a printer that sends faxes, its one-time file `path`.
  void FaxJobOfAFaxPrinter(const std::u16string& path) {
    ddtest::SetSetting(pdev_, fid::kJobType, 5);
    ddtest::SetSetting(pdev_, fid::kFaxPrinterOption, 1);
    ddtest::SetSettingText(pdev_, fid::kFaxOneTimeFile, path);
  }
  // The one-time file the fax dialog leaves, with `text`; its Linux path.
  static std::string WriteOneTimeFile(const std::u16string& path, const std::string& text) {
    std::string linux;
    EXPECT_TRUE(tarn_MapPath(path, linux));
    std::filesystem::create_directories(std::filesystem::path(linux).parent_path());
    EXPECT_TRUE(tarn::testing::WriteTextFile(linux, text));
    return linux;
  }
  static std::u16string TempPath(const char16_t* name) {
    WCHAR dir[MAX_PATH + 1] = {};
    EXPECT_GT(GetTempPathW(MAX_PATH + 1, dir), 0u);
    return std::u16string(dir) + name;
  }
  bool Page() {
    if (!job_StartPage(&surface_)) return false;
    job_EnsurePageStarted(pdev_);
    return job_SendPage(&surface_) == TRUE;
  }
  bool EndDoc() { return job_EndDoc(&surface_, 0) == TRUE; }
  std::vector<std::uint8_t> Spooled() {
    EXPECT_TRUE(EndDocPrinter(fax_));
    const DWORD job = job_;
    job_ = 0;
    const std::vector<BYTE> bytes = tarnplat::SpoolJobBytes(job);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }
  // The application's job, then the further recipients' jobs, each on the
  // same printer under the document's name and ended whole.
  std::vector<std::vector<std::uint8_t>> RecipientJobs(std::size_t expected) {
    const DWORD first = job_;
    std::vector<std::vector<std::uint8_t>> jobs{Spooled()};
    const std::vector<DWORD> ids = tarnplat::SpoolJobIds(u"Fax TQ820");
    EXPECT_EQ(expected, ids.size());
    if (ids.empty() || ids[0] != first) return {};
    for (std::size_t i = 1; i < ids.size(); ++i) {
      tarnplat::SpoolJob record;
      EXPECT_TRUE(tarnplat::ReadSpoolJob(ids[i], &record));
      EXPECT_EQ(tarnplat::SpoolJob::State::kComplete, record.state);
      EXPECT_EQ(u"Fax", record.document);
      EXPECT_EQ(u"RAW", record.datatype);
      const std::vector<BYTE> bytes = tarnplat::SpoolJobBytes(ids[i]);
      jobs.emplace_back(bytes.begin(), bytes.end());
    }
    return jobs;
  }
  static int Count(const tarnpxl::Job& job, const std::string& name) {
    int n = 0;
    for (const auto& op : job.operators) n += op.name == name ? 1 : 0;
    return n;
  }

  static constexpr const char* kTemplateName = "VTQFAX.CVT";
  HANDLE fax_ = nullptr;
  std::size_t coverBytes_ = 0;
  SURFOBJ surface_{};
  DWORD job_ = 0;
};

TEST_F(FaxJobTest, CoverPageComesBehindTheHeaderAndBeforeTheDocument) {
  ASSERT_TRUE(StartDoc());
  ASSERT_EQ(0, SendList(1));
  MeasureCover();
  ASSERT_TRUE(Page());
  ASSERT_TRUE(EndDoc());
  const std::vector<std::uint8_t> bytes = Spooled();
  // Beside the build, for a look with an interpreter by hand.
  tarn::testing::WriteTextFile(TARN_BINARY_DIR "/draw/fax-cover-job.pxl", std::string(bytes.begin(), bytes.end()));
  const std::vector<tarnpxl::RawSpan> spans = Spans(bytes);
  ASSERT_EQ(2u, spans.size());
  EXPECT_LT(spans[0].offset, spans[1].offset);  // the template under the texts
  const tarnpxl::Job job = tarnpxl::DecodeJob(bytes, spans);
  EXPECT_TRUE(job.Ok()) << tarnpxl::Listing(job);
  EXPECT_EQ(spans, job.rawSpans);
  // The header names the recipient's destination.
  const std::string header(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(spans[0].offset));
  EXPECT_NE(std::string::npos, header.find("@FANU=1{")) << header;
  // The cover sheet and the document's page, each a page of its own.
  EXPECT_EQ(2, Count(job, "BeginPage"));
  EXPECT_EQ(2, Count(job, "EndPage"));
  ASSERT_GE(job.operators.size(), 1u);
  EXPECT_EQ("EndSession", job.operators.back().name);
  // Both raw spans lie inside the cover page, before its EndPage.
  std::size_t firstEnd = 0;
  for (const auto& op : job.operators)
    if (op.name == "EndPage") {
      firstEnd = op.tagOffset;
      break;
    }
  EXPECT_LE(spans[1].offset + spans[1].length, firstEnd);
  // The list is released with the job.
  EXPECT_EQ(nullptr, pdev_->fax.recipients);
  EXPECT_EQ(0u, pdev_->fax.faxMode);
}

TEST_F(FaxJobTest, CoverAloneLeavesTheDocumentOut) {
  ddtest::SetSetting(pdev_, fid::kFaxCoverOnly, 1);
  ASSERT_TRUE(StartDoc());
  ASSERT_EQ(0, SendList(1));
  ASSERT_TRUE(Page());
  ASSERT_TRUE(Page());
  EXPECT_EQ(1u, pdev_->fax.coverOnlyMode);
  MeasureCover();
  ASSERT_TRUE(EndDoc());
  const std::vector<std::uint8_t> bytes = Spooled();
  // The cover alone is no fax to the recipients: the header names none.
  EXPECT_EQ(std::string::npos, std::string(bytes.begin(), bytes.end()).find("@FANU="));
  // The document's two pages are left out: one page, the cover.
  const tarnpxl::Job job = tarnpxl::DecodeJob(bytes, Spans(bytes));
  EXPECT_TRUE(job.Ok()) << tarnpxl::Listing(job);
  EXPECT_EQ(1, Count(job, "BeginPage"));
  EXPECT_EQ("EndSession", job.operators.back().name);
}

TEST_F(FaxJobTest, CoverImageKeptInThePrinterIsNamedInsteadOfTheTemplate) {
  ddtest::SetSetting(pdev_, fid::kFaxCoverImage, 1);
  ddtest::SetSettingText(pdev_, fid::kFaxCoverImageFile, u"C:\\Covers\\Blue.tif");
  ASSERT_TRUE(StartDoc());
  ASSERT_EQ(0, SendList(1));
  EXPECT_EQ(fax::kCoverImage, pdev_->fax.coverKind);
  MeasureCover();
  const auto imageBytes = static_cast<std::size_t>(fax_CoverImageRecordSize(pdev_));
  ASSERT_TRUE(Page());
  ASSERT_TRUE(EndDoc());
  const std::vector<std::uint8_t> bytes = Spooled();
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(std::string::npos, text.find(kTemplate));
  const std::size_t image = text.find(std::string("Eg\0\4Blue", 8));
  const std::size_t records = text.find(std::string("ARAK\x02" "AL\x01", 8));
  ASSERT_NE(std::string::npos, image);
  ASSERT_NE(std::string::npos, records);
  EXPECT_LT(image, records);
  const tarnpxl::Job job = tarnpxl::DecodeJob(bytes, {{image, imageBytes}, {records, coverBytes_}});
  EXPECT_TRUE(job.Ok()) << tarnpxl::Listing(job);
  EXPECT_EQ(2, Count(job, "BeginPage"));
}

TEST_F(FaxJobTest, MissingTemplateAbortsTheJob) {
  std::filesystem::remove(driver_.Dir() + "/" + kTemplateName);
  const std::string text = AbortedAtFirstPage(1);
  // What was buffered went out: the header and the cover page's start.
  EXPECT_NE(std::string::npos, text.find("HP-PCL XL"));
}

TEST_F(FaxJobTest, MissingOneTimeFileAbortsAfterTheHeader) {
  FaxJobOfAFaxPrinter(TempPath(u"QVP9.tmp"));
  const std::string text = AbortedAtFirstPage(1);
  EXPECT_NE(std::string::npos, text.find("@PJL"));
  EXPECT_EQ(std::string::npos, text.find("HP-PCL XL"));
}

TEST_F(FaxJobTest, OneTimeFileGoneByTheJobsEndIsNoFailure) {
  const std::u16string path = TempPath(u"QVP9.tmp");
  FaxJobOfAFaxPrinter(path);
  const std::string linux = WriteOneTimeFile(path, "fax text");
  ASSERT_TRUE(StartDoc());
  ASSERT_EQ(0, SendList(1));
  ASSERT_TRUE(Page());
  // The header took the file's text and the file away; the job's end, with
  // nothing left to delete, still ends well.
  EXPECT_FALSE(std::filesystem::exists(linux));
  ASSERT_TRUE(EndDoc());
  const std::vector<std::uint8_t> bytes = Spooled();
  EXPECT_NE(std::string::npos, std::string(bytes.begin(), bytes.end()).find("fax text"));
}

TEST_F(FaxJobTest, OneJobPerRecipientGivesEachItsOwnSpoolerJob) {
  ddtest::SetSetting(pdev_, fid::kFaxRecipientCount, 3);
  ASSERT_TRUE(StartDoc());
  ASSERT_EQ(0, SendList(3));
  EXPECT_EQ(1u, pdev_->fax.perRecipientJobs);
  MeasureCover();
  ASSERT_TRUE(Page());
  ASSERT_TRUE(Page());
  ASSERT_TRUE(EndDoc());
  const std::vector<std::vector<std::uint8_t>> jobs = RecipientJobs(3);
  ASSERT_EQ(3u, jobs.size());
  std::vector<std::string> pages;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<tarnpxl::RawSpan> spans = Spans(jobs[i]);
    ASSERT_EQ(2u, spans.size());
    const tarnpxl::Job job = tarnpxl::DecodeJob(jobs[i], spans);
    EXPECT_TRUE(job.Ok()) << tarnpxl::Listing(job);
    // The header names this recipient's destination alone.
    const std::string header(jobs[i].begin(), jobs[i].begin() + static_cast<std::ptrdiff_t>(spans[0].offset));
    const std::size_t at = header.find("@FANU=");
    ASSERT_NE(std::string::npos, at) << header;
    EXPECT_EQ(at, header.find(std::string("@FANU=") + static_cast<char>('1' + i) + "{")) << header;
    EXPECT_EQ(std::string::npos, header.find("@FANU=", at + 1)) << header;
    // The cover sheet and both pages, the session ended.
    EXPECT_EQ(3, Count(job, "BeginPage"));
    EXPECT_EQ(3, Count(job, "EndPage"));
    ASSERT_GE(job.operators.size(), 1u);
    EXPECT_EQ("EndSession", job.operators.back().name);
    // Every recipient gets the same document after its cover.
    std::string afterCover;
    bool coverDone = false;
    for (const auto& op : job.operators) {
      if (coverDone) afterCover += op.name + ";";
      if (op.name == "EndPage") coverDone = true;
    }
    pages.push_back(afterCover);
  }
  EXPECT_EQ(pages[0], pages[1]);
  EXPECT_EQ(pages[0], pages[2]);
  EXPECT_EQ(nullptr, pdev_->fax.recipients);
}

TEST_F(FaxJobTest, EveryRecipientsHeaderCarriesTheOneTimeFilesText) {
  const std::u16string path = TempPath(u"QVP9.tmp");
  FaxJobOfAFaxPrinter(path);
  const std::string linux = WriteOneTimeFile(path, "fax text");
  ddtest::SetSetting(pdev_, fid::kFaxRecipientCount, 3);
  ASSERT_TRUE(StartDoc());
  ASSERT_EQ(0, SendList(3));
  ASSERT_TRUE(Page());
  // Each header took the file; the next recipient's header finds it again.
  ASSERT_TRUE(EndDoc());
  EXPECT_FALSE(std::filesystem::exists(linux));
  const std::vector<std::vector<std::uint8_t>> jobs = RecipientJobs(3);
  ASSERT_EQ(3u, jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i)
    EXPECT_NE(std::string::npos, std::string(jobs[i].begin(), jobs[i].end()).find("fax text")) << i;
}

TEST_F(FaxJobTest, ARecipientsJobThatCannotBeOpenedFailsTheJobEnd) {
  ddtest::SetSetting(pdev_, fid::kFaxRecipientCount, 3);
  ASSERT_TRUE(StartDoc());
  ASSERT_EQ(0, SendList(3));
  MeasureCover();
  ASSERT_TRUE(Page());
  // The printer of the further jobs cannot be opened any more.
  const HANDLE printer = pdev_->jobSettings.jobData;
  pdev_->jobSettings.jobData = reinterpret_cast<HANDLE>(0x8);
  EXPECT_FALSE(EndDoc());
  pdev_->jobSettings.jobData = printer;
  const std::vector<std::uint8_t> bytes = Spooled();
  // The first recipient's job came out whole; no other job was begun.
  const tarnpxl::Job job = tarnpxl::DecodeJob(bytes, Spans(bytes));
  EXPECT_TRUE(job.Ok()) << tarnpxl::Listing(job);
  EXPECT_EQ(1u, tarnplat::SpoolJobIds(u"Fax TQ820").size());
}

}  // namespace
