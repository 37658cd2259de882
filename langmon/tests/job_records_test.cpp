// A bound USB printer's jobs printed through the spooler stand-in (which
// loads libtarnlm.so as the queue's language monitor) to the printer
// simulator: the job-progress records the printer's status manager receives
// (start, pages, end) and the spooler's last-page-ejected report.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <tarnplat/tarnspool.h>
#include <tarnplat/testing/temp_root.h>
#include <tarnplat/windows.h>
#include <tarnplat/winspool.h>
#include <tarnsim/server.h>

#include "lm_status.h"
#include "pxl_job.h"
#include "monitored_driver.h"
#include "sim_peer.h"

namespace tarnlm::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char16_t* kDriver = tarnlm::testing::kMonitoredDriver;
constexpr const char16_t* kRecordsPrinter = u"USB TQ820";
constexpr const char* kRecordsJcid = "035451484F5360EB0001E240";
constexpr DWORD kPages = 3;
// Conditions the printer and the monitor's polling get round to in their
// own time: looked at this often, this far apart, and met as soon as they hold.
constexpr int kRecordsTries = 6000;  // five minutes: ended at once by what is waited for
constexpr auto kRecordsPause = 50ms;

typedef LONG(WINAPI* PFN_Update)(LPCWSTR, LPCSTR, DWORD, void*, DWORD, DWORD*);

struct JobRecord {
  DWORD jobId;
  DWORD pages;
};

class JobRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tarn_SetSpoolerCallerAdmin(1);
    tarnlm::testing::InstallMonitoredDriver(&dir_);
    if (HasFatalFailure()) return;
    sim_ = StartPrinterSim();
    // The manager stand-in the monitor loads from the driver folder: the
    // same module, so its record of updates is the monitor's.
    stat_ = LoadLibraryA((dir_ + "/libtarnstat.so").c_str());
    ASSERT_NE(stat_, nullptr);
    update_ = reinterpret_cast<PFN_Update>(GetProcAddress(stat_, "TarnStat_Update"));
    ASSERT_NE(update_, nullptr);
    ASSERT_TRUE(tarn_AddLocalPort(u"USB001", sim_->port(), 0));
    ASSERT_TRUE(tarn_AddPrinter(kRecordsPrinter, kDriver, u"USB001",
                                PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
  }
  void TearDown() override {
    tarn_ClosePrinterPorts();
    if (sim_) sim_->Stop();
    if (stat_) FreeLibrary(stat_);
    tarn_SetSpoolerCallerAdmin(-1);
  }

  // Prints a PCL XL job carrying kRecordsJcid; the spooler's job id.
  DWORD Print(const std::string& bytes) {
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kRecordsPrinter), &h, nullptr)) << GetLastError();
    if (!h) return 0;
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Report"), nullptr, nullptr};
    const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    EXPECT_NE(0u, id);
    DWORD written = 0;
    EXPECT_TRUE(WritePrinter(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written));
    EXPECT_TRUE(EndDocPrinter(h)) << GetLastError();
    ClosePrinter(h);
    return id;
  }
  // A PCL XL job of `pages` pages carrying its identity, ended by a UEL as
  // a driver ends its jobs.
  static std::string Job(unsigned pages, const std::string& jcid = kRecordsJcid) {
    return kUelText + "@PJL SET JOBATTR=\"@JCID=" + jcid + "\"\r\n" + "@PJL ENTER LANGUAGE=PCLXL\r\n" +
           tarnsim::test::PxlStream(pages) + kUelText;
  }

  // A PostScript job carrying kRecordsJcid whose data ends in the end-of-job byte
  // before the UEL: the host's reset, which the printer reports cancelled.
  static std::string ResetPostScriptJob() {
    return kUelText + "@PJL SET JOBATTR=\"@JCID=" + kRecordsJcid + "\"\r\n" + "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n" +
           "%!PS-Adobe-3.0\n/Helvetica findfont 12 scalefont setfont\n72 720 moveto (Report) show\n\x04" + kUelText;
  }

  // Every PrintingJobInfo2 record the printer's manager received, in order.
  std::vector<JobRecord> Records() {
    std::vector<JobRecord> out;
    for (DWORD n = 0;; ++n) {
      std::string v(kPrintingJobInfoSize, '\0');
      const LONG size = update_(kRecordsPrinter, var::kPrintingJobInfo2, n, v.data(), static_cast<DWORD>(v.size()), nullptr);
      if (size < 0) break;
      JobRecord r{};
      if (size >= static_cast<LONG>(kRecordPagesAt + sizeof(DWORD))) {
        std::memcpy(&r.jobId, v.data() + kRecordJobIdAt, sizeof r.jobId);
        std::memcpy(&r.pages, v.data() + kRecordPagesAt, sizeof r.pages);
      }
      out.push_back(r);
    }
    return out;
  }
  // Waits until the records hold `ends` end records (job id 0).
  std::vector<JobRecord> WaitForEndRecord(size_t ends = 1) {
    std::vector<JobRecord> records;
    for (int i = 0; i < kRecordsTries; ++i) {
      records = Records();
      size_t seen = 0;
      for (const JobRecord& r : records) seen += r.jobId == 0;
      if (seen >= ends && records.back().jobId == 0) break;
      std::this_thread::sleep_for(kRecordsPause);
    }
    return records;
  }
  // The spooler hears of a job's last page when its node goes, just after
  // the end record went to the manager: waits until it has (bounded), then
  // gives the count.
  static size_t EjectedReportsOnceThere(DWORD jobId) {
    for (int i = 0; i < kRecordsTries && EjectedReports(jobId) == 0; ++i)
      std::this_thread::sleep_for(kRecordsPause);
    return EjectedReports(jobId);
  }
  static size_t EjectedReports(DWORD jobId) {
    tarnplat::SpoolJob job;
    if (!tarnplat::ReadSpoolJob(jobId, &job)) return 0;
    size_t n = 0;
    for (DWORD c : job.controls) n += c == JOB_CONTROL_LAST_PAGE_EJECTED;
    return n;
  }

  tarn::testing::TempRoot root_;
  std::string dir_;
  std::unique_ptr<tarnsim::Server> sim_;
  HMODULE stat_ = nullptr;
  PFN_Update update_ = nullptr;
};

TEST_F(JobRecordTest, AThreePageJobGivesStartPageAndEndRecords) {
  const DWORD id = Print(Job(kPages));
  ASSERT_NE(0u, id);
  const std::vector<JobRecord> records = WaitForEndRecord();
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records.front().jobId, id) << "the start names the spooler's job";
  EXPECT_EQ(records.front().pages, 0u);
  EXPECT_EQ(records.back().jobId, 0u) << "the end record carries job id 0";
  // The pages as they were counted, never going back, up to all three.
  DWORD pages = 0;
  for (size_t i = 1; i + 1 < records.size(); ++i) {
    EXPECT_EQ(records[i].jobId, id);
    EXPECT_GE(records[i].pages, pages);
    pages = records[i].pages;
  }
  EXPECT_EQ(pages, kPages);
  EXPECT_EQ(EjectedReportsOnceThere(id), 1u);
}

TEST_F(JobRecordTest, TwoJobsInARowAreEachStartedEndedAndReportedEjectedOnce) {
  const DWORD first = Print(Job(1, "035451484F5360EB0001E241"));
  const DWORD second = Print(Job(2, "035451484F5360EB0001E242"));
  ASSERT_TRUE(first && second);
  const std::vector<JobRecord> records = WaitForEndRecord(2);
  // Each job: its start (its id), its pages (its id), its end (id 0); the
  // second starts only after the first ended.
  std::vector<DWORD> order;
  for (const JobRecord& r : records)
    if (order.empty() || order.back() != r.jobId) order.push_back(r.jobId);
  EXPECT_EQ(order, (std::vector<DWORD>{first, 0, second, 0}));
  EXPECT_EQ(EjectedReportsOnceThere(first), 1u);
  EXPECT_EQ(EjectedReportsOnceThere(second), 1u);
}

TEST_F(JobRecordTest, AJobTheHostCancelledEndsWithItsEndRecordAndOneEjectedReport) {
  const DWORD id = Print(ResetPostScriptJob());
  ASSERT_NE(0u, id);
  const std::vector<JobRecord> records = WaitForEndRecord();
  ASSERT_EQ(records.size(), 2u) << "start and end, no pages";
  // The printer reported the end after it ended the job's row.
  const std::vector<tarnsim::JobRow> rows = sim_->printer().JobRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].state, tarnsim::kJobRowAborted) << "the printer took the reset";
  EXPECT_EQ(records.front().jobId, id);
  EXPECT_EQ(records.back().jobId, 0u);
  EXPECT_EQ(records.back().pages, 0u);
  EXPECT_EQ(EjectedReportsOnceThere(id), 1u);
}

}  // namespace
}  // namespace tarnlm::testing
