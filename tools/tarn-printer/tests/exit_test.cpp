// A program that prints to a queue the language monitor follows and returns
// from main with the ports open: whatever the monitor still runs stops
// before what it reads is freed. Fifty runs, a few at once, each on a fresh
// data folder: every one exits 0 with nothing on standard error (no
// sanitizer report), and writes nothing beyond what the same program
// writes when it closes the ports itself first.
//
// And a program that returns from main while its other thread is still in
// EndDocPrinter, on a standard TCP/IP queue with the monitor, the status
// manager and the printer's SNMP agent (Debian's snmpd), or on a USB-kind
// queue: the job's thread, the monitor's polling and its table walk are
// still running as the process ends. Every run ends with status 0 and
// nothing on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tarnplat/windows.h"  // before the driver helpers, which use it

#include "monitored_driver.h"
#include "read_community.h"
#include "run_tool.h"
#include "snmpd_peer.h"
#include "tarndm/driver_key.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"
#include "tarnplat/winreg.h"
#include "tarnplat/winspool.h"
#include "tarnsim/server.h"
#include "tarnsnmp/pmc_community.h"

namespace {

namespace fs = std::filesystem;
using tarntool::testing::StartedTool;
using tarntool::testing::ToolRun;

constexpr int kRuns = 50;
constexpr int kAtOnce = 5;

// The files and folders under `root`, by their paths below it.
std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> paths;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it)
    paths.insert(fs::relative(it->path(), root).string());
  return paths;
}

TEST(ExitTest, AProgramReturningFromMainWithPortsOpenEndsCleanlyAndWritesNothingElse) {
  tarn::testing::TempRoot outer;
  tarnsim::ServerOptions options;
  options.logFolder = fs::path(outer.path()) / "printer";
  tarnsim::Server sim(options);
  std::string why;
  ASSERT_TRUE(sim.Start(&why)) << why;
  const fs::path job = fs::path(outer.path()) / "job.prn";
  {
    std::FILE* f = std::fopen(job.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string bytes = "@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL;2;0\r\nends with its ports open\n";
    ASSERT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
  }
  // A data folder with the monitored queue, made by this process, as the
  // program finds it; and what it holds before the program ran.
  auto folder = [&](int n) {
    const fs::path root = fs::path(outer.path()) / ("root" + std::to_string(n));
    fs::create_directories(root);
    setenv("TARN_ROOT", root.c_str(), 1);
    tarn_ResetPlatform();
    std::string dir;
    tarnlm::testing::InstallMonitoredDriver(&dir);
    EXPECT_TRUE(tarn_AddLocalPort(u"USB090", sim.port(), 0));
    EXPECT_TRUE(tarn_AddPrinter(u"Ends", tarnlm::testing::kMonitoredDriver, u"USB090",
                                PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
    return root;
  };
  auto start = [&](const fs::path& root, const std::string& stem, bool closePorts) {
    std::vector<std::string> args{"Ends", job.string()};
    if (closePorts) args.push_back("--close-ports");
    return std::make_unique<StartedTool>(TARN_ENDS_PROGRAM, args, tarntool::testing::EnvChanges{{"TARN_ROOT", root.string()}},
                                         fs::path(outer.path()) / stem);
  };
  // What the program writes when it closes the ports before it returns.
  const fs::path reference = folder(kRuns);
  const std::set<std::string> referenceBefore = Tree(reference);
  const ToolRun closed = start(reference, "reference", true)->Wait();
  ASSERT_EQ(closed.status, 0) << closed.err;
  std::set<std::string> written;
  for (const std::string& p : Tree(reference))
    if (!referenceBefore.count(p)) written.insert(p);

  for (int first = 0; first < kRuns; first += kAtOnce) {
    std::vector<fs::path> roots;
    std::vector<std::set<std::string>> before;
    std::vector<std::unique_ptr<StartedTool>> runs;
    for (int n = first; n < first + kAtOnce; ++n) {
      roots.push_back(folder(n));
      before.push_back(Tree(roots.back()));
    }
    for (int k = 0; k < kAtOnce; ++k) runs.push_back(start(roots[k], "run" + std::to_string(first + k), false));
    for (int k = 0; k < kAtOnce; ++k) {
      const ToolRun run = runs[k]->Wait();
      const std::string what = "run " + std::to_string(first + k);
      EXPECT_EQ(run.status, 0) << what << ": " << run.err;
      EXPECT_EQ(run.err, "") << what;
      for (const std::string& p : Tree(roots[k]))
        if (!before[k].count(p)) {
          EXPECT_TRUE(written.count(p)) << what << " wrote " << p;
        }
    }
  }
  setenv("TARN_ROOT", outer.path().c_str(), 1);
  tarn_ResetPlatform();
}

// The moment main returns, counted from the job's thread calling
// EndDocPrinter (milliseconds), on each queue kind.
struct EndCase {
  bool tcp;
  int pauseMs;
};

class ExitWhileSendingTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(ExitWhileSendingTest, AProgramReturningFromMainWhileItsThreadIsInEndDocPrinterEndsCleanly) {
  constexpr int kSendingRuns = 8;
  constexpr char kCommunity[] = "exit-community";
  const EndCase c = GetParam();
  tarn::testing::TempRoot outer;
  tarnsim::ServerOptions options;
  options.logFolder = fs::path(outer.path()) / "printer";
  options.stateFile = fs::path(outer.path()) / "state.txt";
  tarnsim::Server sim(options);
  std::string why;
  ASSERT_TRUE(sim.Start(&why)) << why;
  tarntest::PrinterSnmpd agent(tarntest::PrinterSnmpdParams::V1Only(kCommunity), options.stateFile,
                               sim.printer().DeviceIdText());
  if (c.tcp) {
    ASSERT_TRUE(agent.Start(&why)) << why;
  }
  const fs::path job = fs::path(outer.path()) / "job.prn";
  {
    std::FILE* f = std::fopen(job.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string bytes = "@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL;2;0\r\n";
    bytes += std::string(200000, 'x');  // long enough to be still going out
    ASSERT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
  }
  std::vector<fs::path> roots;
  for (int n = 0; n < kSendingRuns; ++n) {
    const fs::path root = fs::path(outer.path()) / ("root" + std::to_string(n));
    fs::create_directories(root);
    setenv("TARN_ROOT", root.c_str(), 1);
    tarn_ResetPlatform();
    std::string dir;
    tarnlm::testing::InstallMonitoredDriver(&dir);
    // The SNMP library where the monitor loads it from.
    fs::create_symlink(fs::absolute(TARN_SNMP_MODULE), fs::path(dir) / "libtarnsnmp.so");
    tarnprinter_testing::SetReadCommunity(kCommunity);
    EXPECT_TRUE(c.tcp ? tarn_AddTcpPort(u"IP_ends", u"127.0.0.1", sim.port())
                      : tarn_AddLocalPort(u"USB090", sim.port(), 0));
    EXPECT_TRUE(tarn_AddPrinter(u"Ends", tarnlm::testing::kMonitoredDriver, c.tcp ? u"IP_ends" : u"USB090",
                                PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
    roots.push_back(root);
  }
  setenv("TARN_ROOT", outer.path().c_str(), 1);
  tarn_ResetPlatform();
  constexpr int kSendingAtOnce = 4;
  for (int first = 0; first < kSendingRuns; first += kSendingAtOnce) {
    std::vector<std::unique_ptr<StartedTool>> runs;
    for (int n = first; n < first + kSendingAtOnce; ++n)
      runs.push_back(std::make_unique<StartedTool>(
          TARN_ENDS_PROGRAM, std::vector<std::string>{"Ends", job.string(), "--end-on-thread", std::to_string(c.pauseMs)},
          tarntool::testing::EnvChanges{{"TARN_ROOT", roots[n].string()},
                                        {"TARN_SNMP_PORT", std::to_string(agent.port())},
                                        {"TARN_RAW_PORT", std::to_string(sim.port())}},
          fs::path(outer.path()) / ("run" + std::to_string(n))));
    for (int k = 0; k < kSendingAtOnce; ++k) {
      const ToolRun run = runs[k]->Wait();
      const std::string what = "run " + std::to_string(first + k);
      EXPECT_EQ(run.status, 0) << what << ": " << run.err;
      EXPECT_EQ(run.err, "") << what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, ExitWhileSendingTest,
                         ::testing::Values(EndCase{true, 0}, EndCase{true, 300}, EndCase{true, 1500},
                                           EndCase{false, 0}, EndCase{false, 300}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                           return std::string(info.param.tcp ? "TcpIp" : "Usb") + "After" +
                                  std::to_string(info.param.pauseMs) + "ms";
                         });

}  // namespace
