// Sixteen `tarn-printer print` runs at once to one queue, a USB-kind and a
// standard TCP/IP queue the language monitor follows, round after round:
// the spool folder's job numbers pass from one process's ended job to
// another's new one all the time. Some jobs are made to fail (a write the
// spooler refuses, a printer that drops the connection part-way). Each
// run's verdict is its own job's: exit 0 exactly when the printer holds
// that job whole, once; exit 1 with "print failed" exactly when it does
// not.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "monitor_settings.h"
#include "monitored_driver.h"
#include "run_tool.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"
#include "tarnplat/winspool.h"
#include "tarnsim/server.h"

namespace {

namespace fs = std::filesystem;
using tarntool::testing::StartedTool;
using tarntool::testing::ToolRun;

const std::string kTool = TARN_PRINTER_PROGRAM;
constexpr int kRuns = 16;
constexpr int kRounds = 20;
constexpr size_t kJobSize = 20000;
// Where the network printer drops a connection, and how many of a round's
// connections it drops: a dropped job never reaches it whole.
constexpr std::uint64_t kDropAfter = kJobSize / 2;
constexpr unsigned kDropsPerRound = 3;
// Every fourth run's spooler refuses its write.
constexpr int kRefusedEvery = 4;

class VerdictTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    std::string dir;
    tarnlm::testing::InstallMonitoredDriver(&dir);
    // No SNMP agent answers for the network printer: its job goes out
    // without waiting for one.
    tarnlm::testing::SetMonitorWait(tarnlm::kTcpIpStatusWaitValue, 1);
  }
  tarn::testing::TempRoot root_;
};

TEST_P(VerdictTest, EachRunsVerdictIsWhatItsPrinterReceived) {
  const int round = GetParam();
  const bool tcp = round % 2 == 1;
  tarnsim::ServerOptions options;
  options.logFolder = fs::path(root_.path()) / "printer";
  if (tcp) {
    options.dropAfter = kDropAfter;
    options.dropConnections = kDropsPerRound;
  }
  tarnsim::Server sim(options);
  std::string why;
  ASSERT_TRUE(sim.Start(&why)) << why;
  const char16_t* printer = tcp ? u"Shared TCP" : u"Shared USB";
  const char16_t* port = tcp ? u"IP_shared" : u"USB080";
  ASSERT_TRUE(tcp ? tarn_AddTcpPort(port, u"127.0.0.1", sim.port()) : tarn_AddLocalPort(port, sim.port(), 0));
  ASSERT_TRUE(tarn_AddPrinter(printer, tarnlm::testing::kMonitoredDriver, port,
                              PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
  std::vector<std::string> jobs;
  std::vector<std::unique_ptr<StartedTool>> tools;
  for (int i = 0; i < kRuns; ++i) {
    std::string bytes = "@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL;2;0\r\nround " + std::to_string(round) + " run " +
                        std::to_string(i) + "\n";
    for (size_t k = 0; bytes.size() < kJobSize; ++k) bytes += static_cast<char>('a' + (k * 7 + i) % 26);
    const fs::path file = fs::path(root_.path()) / ("job" + std::to_string(i) + ".prn");
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    jobs.push_back(bytes);
    tarntool::testing::EnvChanges env;
    if (i % kRefusedEvery == round % kRefusedEvery) env["TARN_WRITEPRINTER_FAULT"] = "1:fail";
    tools.push_back(std::make_unique<StartedTool>(kTool, std::vector<std::string>{"print", tarn_ToUtf8(printer),
                                                                                  file.string()},
                                                  env, fs::path(root_.path()) / ("run" + std::to_string(i))));
  }
  std::vector<ToolRun> runs;
  for (auto& tool : tools) runs.push_back(tool->Wait());
  sim.Stop();
  std::vector<std::string> received;
  for (const tarnsim::JobRecord& j : sim.Jobs())
    received.push_back(tarntool::testing::ReadText(sim.logFolder() / j.file));
  int printed = 0;
  for (int i = 0; i < kRuns; ++i) {
    size_t whole = 0;
    for (const std::string& r : received) whole += r.find(jobs[i]) != std::string::npos;
    const std::string what = "round " + std::to_string(round) + " run " + std::to_string(i) + ": " + runs[i].err;
    if (runs[i].status == 0) {
      ++printed;
      EXPECT_EQ(whole, 1u) << "reported printed, so the printer has it whole, once: " << what;
    } else {
      EXPECT_EQ(runs[i].status, 1) << what;
      EXPECT_NE(runs[i].err.find("print failed"), std::string::npos) << what;
      EXPECT_EQ(whole, 0u) << "reported failed, yet the printer has it whole: " << what;
    }
  }
  // Some print, some fail: the refused writes at least.
  EXPECT_GT(printed, 0);
  EXPECT_LE(printed, kRuns - kRuns / kRefusedEvery);
}

INSTANTIATE_TEST_SUITE_P(Rounds, VerdictTest, ::testing::Range(0, kRounds));

}  // namespace
