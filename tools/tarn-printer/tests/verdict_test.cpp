// Sixteen `tarn-printer print` runs at once to one queue, twenty rounds:
// sixteen streams of runs, each starting its next run as soon as the last
// ended, on a USB-kind and on a standard TCP/IP queue the language monitor
// follows (ten rounds each). The spool folder's job numbers pass from one
// process's ended job to another's new one all the time, also while the
// first process still reads how its job went. Some jobs are made to fail
// (a write the spooler refuses, a printer that drops the connection
// part-way). Each run's verdict is its own job's: exit 0 exactly when the
// printer holds that job whole, once; exit 1 with "print failed" exactly
// when it does not.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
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
constexpr int kStreams = 16;
constexpr int kRoundsPerQueue = 10;
constexpr size_t kJobSize = 20000;
// Where the network printer drops a connection, and how many connections
// it drops: a dropped job never reaches it whole.
constexpr std::uint64_t kDropAfter = kJobSize / 2;
constexpr unsigned kDrops = 3 * kRoundsPerQueue;
// Every fourth run's spooler refuses its write.
constexpr int kRefusedEvery = 4;

class VerdictTest : public ::testing::TestWithParam<bool> {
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
  const bool tcp = GetParam();
  tarnsim::ServerOptions options;
  options.logFolder = fs::path(root_.path()) / "printer";
  if (tcp) {
    options.dropAfter = kDropAfter;
    options.dropConnections = kDrops;
  }
  tarnsim::Server sim(options);
  std::string why;
  ASSERT_TRUE(sim.Start(&why)) << why;
  const char16_t* printer = tcp ? u"Shared TCP" : u"Shared USB";
  const char16_t* port = tcp ? u"IP_shared" : u"USB080";
  ASSERT_TRUE(tcp ? tarn_AddTcpPort(port, u"127.0.0.1", sim.port()) : tarn_AddLocalPort(port, sim.port(), 0));
  ASSERT_TRUE(tarn_AddPrinter(printer, tarnlm::testing::kMonitoredDriver, port,
                              PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
  struct Run {
    std::string bytes;
    fs::path file;
    bool refused = false;
    ToolRun outcome;
  };
  std::vector<std::vector<Run>> streams(kStreams);
  for (int i = 0; i < kStreams; ++i) {
    for (int round = 0; round < kRoundsPerQueue; ++round) {
      Run run;
      run.bytes = "@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL;2;0\r\nround " + std::to_string(round) + " run " +
                  std::to_string(i) + "\n";
      for (size_t k = 0; run.bytes.size() < kJobSize; ++k) run.bytes += static_cast<char>('a' + (k * 7 + i) % 26);
      run.file = fs::path(root_.path()) / ("job" + std::to_string(i) + "-" + std::to_string(round) + ".prn");
      std::FILE* f = std::fopen(run.file.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(run.bytes.size(), std::fwrite(run.bytes.data(), 1, run.bytes.size(), f));
      std::fclose(f);
      run.refused = (i + round) % kRefusedEvery == 0;
      streams[i].push_back(std::move(run));
    }
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < kStreams; ++i)
    threads.emplace_back([&, i] {
      for (size_t round = 0; round < streams[i].size(); ++round) {
        Run& run = streams[i][round];
        tarntool::testing::EnvChanges env;
        if (run.refused) env["TARN_WRITEPRINTER_FAULT"] = "1:fail";
        run.outcome = tarntool::testing::RunTool(
            kTool, {"print", tarn_ToUtf8(printer), run.file.string()}, env,
            fs::path(root_.path()) / ("run" + std::to_string(i) + "-" + std::to_string(round)));
      }
    });
  for (std::thread& t : threads) t.join();
  sim.Stop();
  std::vector<std::string> received;
  for (const tarnsim::JobRecord& j : sim.Jobs())
    received.push_back(tarntool::testing::ReadText(sim.logFolder() / j.file));
  int printed = 0, failed = 0;
  for (int i = 0; i < kStreams; ++i) {
    for (size_t round = 0; round < streams[i].size(); ++round) {
      const Run& run = streams[i][round];
      size_t whole = 0;
      for (const std::string& r : received) whole += r.find(run.bytes) != std::string::npos;
      const std::string what = "round " + std::to_string(round) + " run " + std::to_string(i) + ": " + run.outcome.err;
      if (run.outcome.status == 0) {
        ++printed;
        EXPECT_EQ(whole, 1u) << "reported printed, so the printer has it whole, once: " << what;
      } else {
        ++failed;
        EXPECT_EQ(run.outcome.status, 1) << what;
        EXPECT_NE(run.outcome.err.find("print failed"), std::string::npos) << what;
        EXPECT_EQ(whole, 0u) << "reported failed, yet the printer has it whole: " << what;
      }
      if (run.refused) {
        EXPECT_NE(run.outcome.status, 0) << what;
      }
    }
  }
  // Some print, some fail: the refused writes at least.
  EXPECT_GT(printed, 0);
  EXPECT_GE(failed, kStreams * kRoundsPerQueue / kRefusedEvery);
}

INSTANTIATE_TEST_SUITE_P(Queues, VerdictTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "TcpIp" : "Usb"; });

}  // namespace
