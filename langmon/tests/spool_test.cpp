// Jobs printed through the spooler stand-in, which loads libtarnlm.so from
// the driver directory as the queue's language monitor: a COM job arrives
// unchanged, a USB job of a bound printer reaches the printer simulator
// wrapped, and the stand-in tarnstat beside the monitor sees its node bind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <tarnplat/tarnspool.h>
#include <tarnplat/testing/temp_root.h>
#include <tarnplat/windows.h>
#include <tarnplat/winspool.h>
#include <tarnsim/server.h>

#include "monitored_driver.h"
#include "sim_peer.h"

using namespace std::chrono_literals;
using tarnlm::testing::kUelText;
using tarnlm::testing::ReadAll;

namespace {

constexpr const char16_t* kDriver = tarnlm::testing::kMonitoredDriver;
typedef void(WINAPI* PFN_Counts)(LONG*);

class SpoolerJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tarn_SetSpoolerCallerAdmin(1);
    tarnlm::testing::InstallMonitoredDriver(&dir_);
    if (HasFatalFailure()) return;
    sim_ = tarnlm::testing::StartPrinterSim();
  }
  void TearDown() override {
    tarn_ClosePrinterPorts();
    if (sim_) sim_->Stop();
    tarn_SetSpoolerCallerAdmin(-1);
  }
  void Print(const char16_t* printer, const std::string& bytes) {
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr)) << GetLastError();
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Report"), nullptr, nullptr};
    EXPECT_NE(0u, StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)));
    DWORD written = 0;
    EXPECT_TRUE(WritePrinter(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written));
    EXPECT_TRUE(EndDocPrinter(h)) << GetLastError();
    ClosePrinter(h);
  }

  tarn::testing::TempRoot root_;
  std::string dir_;
  std::unique_ptr<tarnsim::Server> sim_;
};

std::string Job() {
  std::string body = kUelText + "@PJL SET JOBATTR=\"@JCID=035451484F5360EB0001E240\"\r\n" +
                     "@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL;2;0\r\n";
  for (int i = 0; i < 2000; ++i) body += static_cast<char>(i % 253);
  return body;
}

TEST_F(SpoolerJobTest, AComJobPassesThroughTheMonitorUnchanged) {
  ASSERT_TRUE(tarn_AddFilePort(u"COM1", u"C:\\com1.prn"));
  ASSERT_TRUE(tarn_AddPrinter(u"Office TQ820", kDriver, u"COM1", PRINTER_ATTRIBUTE_LOCAL, FALSE));
  const std::string job = Job();
  Print(u"Office TQ820", job);
  std::string path;
  ASSERT_TRUE(tarn_MapPath(u"C:\\com1.prn", path));
  EXPECT_EQ(job, ReadAll(path));
}

TEST_F(SpoolerJobTest, AUsbJobOfABoundPrinterReachesThePrinterWrapped) {
  ASSERT_TRUE(tarn_AddLocalPort(u"USB001", sim_->port(), 0));
  ASSERT_TRUE(tarn_AddPrinter(u"USB TQ820", kDriver, u"USB001",
                              PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
  const std::string job = Job();
  Print(u"USB TQ820", job);
  const auto jobs = sim_->WaitForJobs(1, 10s);
  ASSERT_EQ(1u, jobs.size());
  const std::string id = "035451484F5360EB0001E240";
  EXPECT_EQ(tarnlm::testing::WrappedUsbJob(id, job), ReadAll(sim_->logFolder() / jobs[0].file));
  // The stand-in beside the monitor opened a manager for the printer.
  HMODULE stat = LoadLibraryA((dir_ + "/libtarnstat.so").c_str());
  ASSERT_NE(stat, nullptr);
  auto counts = reinterpret_cast<PFN_Counts>(GetProcAddress(stat, "TarnStat_Counts"));
  ASSERT_NE(counts, nullptr);
  LONG c[5] = {};
  counts(c);
  EXPECT_GE(c[0], 1);
  FreeLibrary(stat);
}

}  // namespace
