// What a bound USB printer's status manager hears of a job sent through the
// spooler stand-in (which loads libtarnlm.so as the queue's language
// monitor) to the printer simulator: the sending record at the start and
// end of the document, the job-status bit of the sending, the printing bit
// of the printer status, and the spooler's last-page-ejected report.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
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
#include "monitored_driver.h"
#include "pxl_job.h"
#include "sim_peer.h"

namespace tarnlm::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char16_t* kPathPrinter = u"USB TQ820";
constexpr const char* kPathJcid = "035451484F5360EB0001E250";
// Conditions the printer and the monitor's polling get round to in their
// own time: looked at this often, this far apart, met as soon as they hold.
constexpr int kPathTries = 6000;  // five minutes: ended at once by what is waited for
constexpr auto kPathPause = 50ms;

typedef LONG(WINAPI* PFN_Update)(LPCWSTR, LPCSTR, DWORD, void*, DWORD, DWORD*);

class JobPathStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tarn_SetSpoolerCallerAdmin(1);
    InstallMonitoredDriver(&dir_);
    sim_ = StartPrinterSim();
    // The manager stand-in the monitor loads from the driver folder: the
    // same module, so its record of updates is the monitor's.
    stat_ = LoadLibraryA((dir_ + "/libtarnstat.so").c_str());
    ASSERT_NE(stat_, nullptr);
    update_ = reinterpret_cast<PFN_Update>(GetProcAddress(stat_, "TarnStat_Update"));
    ASSERT_NE(update_, nullptr);
    ASSERT_TRUE(tarn_AddLocalPort(u"USB001", sim_->port(), 0));
    ASSERT_TRUE(tarn_AddPrinter(kPathPrinter, kMonitoredDriver, u"USB001",
                                PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
  }
  void TearDown() override {
    tarn_ClosePrinterPorts();
    sim_->Stop();
    if (stat_) FreeLibrary(stat_);
    tarn_SetSpoolerCallerAdmin(-1);
  }

  // Prints a document (no data at all when bytes is empty); the job id.
  DWORD Print(const std::string& bytes) {
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPathPrinter), &h, nullptr)) << GetLastError();
    if (!h) return 0;
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Quarterly"), nullptr, nullptr};
    const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    EXPECT_NE(0u, id);
    if (!bytes.empty()) {
      DWORD written = 0;
      EXPECT_TRUE(WritePrinter(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written));
    }
    EXPECT_TRUE(EndDocPrinter(h)) << GetLastError();
    ClosePrinter(h);
    return id;
  }
  static std::string Job(unsigned pages) {
    return kUelText + "@PJL SET JOBATTR=\"@JCID=" + kPathJcid + "\"\r\n" + "@PJL ENTER LANGUAGE=PCLXL\r\n" +
           tarnsim::test::PxlStream(pages) + kUelText;
  }

  // Every value of an item the printer's manager received, in order.
  std::vector<std::string> Received(const char* item) {
    std::vector<std::string> out;
    for (DWORD n = 0;; ++n) {
      const LONG size = update_(kPathPrinter, item, n, nullptr, 0, nullptr);
      if (size < 0) break;
      std::string v(static_cast<size_t>(size), '\0');
      update_(kPathPrinter, item, n, v.data(), static_cast<DWORD>(v.size()), nullptr);
      out.push_back(v);
    }
    return out;
  }
  static DWORD Dword(const std::string& v, size_t at = 0) {
    DWORD d = 0;
    if (v.size() >= at + sizeof(d)) std::memcpy(&d, v.data() + at, sizeof(d));
    return d;
  }
  static bool Eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < kPathTries; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(kPathPause);
    }
    return condition();
  }
  static size_t EjectedReports(DWORD jobId) {
    tarnplat::SpoolJob job;
    if (!tarnplat::ReadSpoolJob(jobId, &job)) return 0;
    size_t n = 0;
    for (DWORD c : job.controls) n += c == JOB_CONTROL_LAST_PAGE_EJECTED;
    return n;
  }
  // Whether the last PrinterStatus the manager received has the printing bit.
  bool LastSaysPrinting() {
    const std::vector<std::string> v = Received(var::kPrinterStatus);
    return !v.empty() && (Dword(v.back(), 2 * sizeof(DWORD)) & kWord2Printing);
  }
  bool EverSaidPrinting() {
    for (const std::string& v : Received(var::kPrinterStatus))
      if (Dword(v, 2 * sizeof(DWORD)) & kWord2Printing) return true;
    return false;
  }

  tarn::testing::TempRoot root_;
  std::string dir_;
  std::unique_ptr<tarnsim::Server> sim_;
  HMODULE stat_ = nullptr;
  PFN_Update update_ = nullptr;
};

TEST_F(JobPathStatusTest, AJobIsAnnouncedWhileSentAndClearedWhenThePrinterEndsIt) {
  const DWORD id = Print(Job(1));
  ASSERT_NE(0u, id);
  ASSERT_EQ(1u, sim_->WaitForJobs(1, 5min).size());
  ASSERT_TRUE(Eventually([&] { return EjectedReports(id) == 1; })) << "the printer's end reported once";

  // The sending record: the document and the job at the start, nothing at
  // the end.
  const std::vector<std::string> sending = Received(var::kSendingJobInfo);
  ASSERT_GE(sending.size(), 2u);
  ASSERT_EQ(kSendingJobInfoSize, sending.front().size());
  EXPECT_EQ(std::string("Quarterly"), std::string(sending.front().c_str()));
  EXPECT_EQ(id, Dword(sending.front(), kRecordJobIdAt));
  EXPECT_EQ(0u, Dword(sending.back(), kRecordJobIdAt));
  EXPECT_EQ('\0', sending.back()[kSendingDocAt]);

  // The job-status bit of the sending comes and goes with the document.
  const std::vector<std::string> jobStatus = Received(var::kJobStatus);
  bool sent = false;
  for (const std::string& v : jobStatus) sent = sent || (Dword(v) & kJobStatusSending);
  EXPECT_TRUE(sent);
  ASSERT_FALSE(jobStatus.empty());
  EXPECT_EQ(0u, Dword(jobStatus.back()) & kJobStatusEndBits);

  // The printer was shown printing, and is not once the job ended.
  EXPECT_TRUE(EverSaidPrinting());
  EXPECT_TRUE(Eventually([&] { return !LastSaysPrinting(); }));
  EXPECT_EQ(1u, EjectedReports(id));
}

// A document without a byte of data: nothing will report it, so it is
// reported ejected at its end (twice, as the spooler expects of an empty
// document) and leaves neither the printing bit nor the sending bit behind.
TEST_F(JobPathStatusTest, AnEmptyDocumentEndsAtOnceWithNothingLeftPrinting) {
  const DWORD id = Print(std::string());
  ASSERT_NE(0u, id);
  ASSERT_TRUE(Eventually([&] { return EjectedReports(id) >= 2; }));
  EXPECT_TRUE(Eventually([&] { return !LastSaysPrinting(); }));
  const std::vector<std::string> jobStatus = Received(var::kJobStatus);
  ASSERT_FALSE(jobStatus.empty());
  EXPECT_EQ(0u, Dword(jobStatus.back()) & kJobStatusEndBits);
  const std::vector<std::string> sending = Received(var::kSendingJobInfo);
  ASSERT_FALSE(sending.empty());
  EXPECT_EQ(0u, Dword(sending.back(), kRecordJobIdAt));
  EXPECT_EQ(2u, EjectedReports(id));
}

}  // namespace
}  // namespace tarnlm::testing
