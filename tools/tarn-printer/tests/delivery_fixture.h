// The fixture of the tests of what `tarn-printer print` reports when the
// printer does not take the job: the sample driver with the language
// monitor, printer simulators behind USB-kind and standard TCP/IP queues,
// and the test jobs.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "lm_types.h"
#include "monitor_settings.h"
#include "monitored_driver.h"
#include "sim_peer.h"
#include "run_tool.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"
#include "tarnplat/winreg.h"
#include "tarnplat/winspool.h"
#include "tarnsim/server.h"


namespace tarnprinter_testing {


namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarntool::testing::RunTool;
using tarntool::testing::ToolRun;

inline const std::string kTool = TARN_PRINTER_PROGRAM;
constexpr size_t kJobSize = 200000;
constexpr size_t kBigJobSize = 8 << 20;

// The ways a user deletes a job that waits: an interrupt of the
// `tarn-printer print` that printed it, SetJob, deleting its printer.
enum class DeleteBy { kInterrupt, kSetJob, kDeletePrinter };

class DeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir;
    tarnlm::testing::InstallMonitoredDriver(&dir);
    // No SNMP agent answers for the network printer: its job goes out
    // without waiting for one.
    tarnlm::testing::SetMonitorWait(tarnlm::kTcpIpStatusWaitValue, 1);
    job_ = fs::path(root_.path()) / "job.prn";
    std::string bytes = "@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL;2;0\r\n";
    for (size_t i = 0; bytes.size() < kJobSize; ++i) bytes += static_cast<char>('a' + (i * 7) % 26);
    jobBytes_ = bytes;
    std::FILE* f = std::fopen(job_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
  }
  ToolRun Tool(const std::vector<std::string>& args, const tarntool::testing::EnvChanges& env = {}) {
    return RunTool(kTool, args, env, fs::path(root_.path()) / "tool");
  }
  // The record of the printer's latest job.
  static tarnplat::SpoolJob LatestJob(const char16_t* printer) {
    tarnplat::SpoolJob job;
    const std::vector<DWORD> ids = tarnplat::SpoolJobIds(printer);
    if (!ids.empty()) tarnplat::ReadSpoolJob(ids.back(), &job);
    return job;
  }

  // A printer whose stop knob acts after `stopAfter` bytes, started, behind
  // a new network queue of that name (on the port "IP_" and the name).
  std::unique_ptr<tarnsim::Server> StoppingNetworkPrinter(const std::u16string& name, std::uint64_t stopAfter) {
    tarnsim::ServerOptions options;
    options.logFolder = fs::path(root_.path()) / tarn_ToUtf8(name.c_str());
    options.stopAfter = stopAfter;
    auto sim = std::make_unique<tarnsim::Server>(options);
    std::string why;
    EXPECT_TRUE(sim->Start(&why)) << why;
    const std::u16string port = u"IP_" + name;
    EXPECT_TRUE(tarn_AddTcpPort(port.c_str(), u"127.0.0.1", sim->port()));
    EXPECT_TRUE(tarn_AddPrinter(name.c_str(), tarnlm::testing::kMonitoredDriver, port.c_str(),
                                PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
    return sim;
  }

  // A printer simulator with `options`, started, behind a new followed queue
  // `name` on the local (USB-kind) port `port`; null when either failed.
  static std::unique_ptr<tarnsim::Server> UsbPrinter(const std::u16string& name, const std::u16string& port,
                                                     const tarnsim::ServerOptions& options) {
    auto sim = std::make_unique<tarnsim::Server>(options);
    std::string why;
    if (!sim->Start(&why)) {
      ADD_FAILURE() << why;
      return nullptr;
    }
    if (!tarn_AddLocalPort(port.c_str(), sim->port(), 0) ||
        !tarn_AddPrinter(name.c_str(), tarnlm::testing::kMonitoredDriver, port.c_str(),
                         PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE))
      return nullptr;
    return sim;
  }

  // The jobs the simulator ended, once one that carried bytes has ended (or
  // ten seconds passed without one).
  static std::vector<tarnsim::JobRecord> EndedWithBytes(tarnsim::Server& sim) {
    std::vector<tarnsim::JobRecord> jobs = sim.Jobs();
    auto carried = [](const tarnsim::JobRecord& j) { return j.bytes > 0; };
    for (int more = 0; more < 20 && std::none_of(jobs.begin(), jobs.end(), carried); ++more)
      jobs = sim.WaitForJobs(jobs.size() + 1, 500ms);
    return jobs;
  }

  // The printer's latest job once it is being sent to the printer (which
  // reads nothing) and the port was offered bytes of it.
  static tarnplat::SpoolJob BeingSent(const char16_t* printer) {
    tarnplat::SpoolJob record;
    for (int i = 0; i < 600; ++i) {
      record = LatestJob(printer);
      if (record.port == tarnplat::PortOutcome::kSending && !record.portWrites.empty()) break;
      std::this_thread::sleep_for(100ms);
    }
    return record;
  }

  // Lets the stopped printer go on: it gets no finished job (one that ended
  // in good order with bytes in it).
  static void ExpectNoFinishedJob(tarnsim::Server& sim, const std::string& what) {
    sim.Resume();
    for (const tarnsim::JobRecord& j : EndedWithBytes(sim))
      EXPECT_TRUE(j.bytes == 0 || j.end != tarnsim::JobEnd::kClosed)
          << what << ": the printer got " << j.bytes << " bytes of it and the job's end";
  }

  // A job far bigger than the sockets between the port and the printer
  // hold (the test job repeated), written to big.prn in the test's root.
  fs::path BigJob() { return RepeatedJob("big.prn", kBigJobSize); }

  // The test job repeated to at least `size` bytes, written to `file` in the
  // test's root.
  fs::path RepeatedJob(const std::string& file, size_t size) {
    const fs::path path = fs::path(root_.path()) / file;
    std::string bytes = jobBytes_;
    while (bytes.size() < size) bytes += jobBytes_;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
      EXPECT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), f));
      std::fclose(f);
    }
    return path;
  }

  // Deletes `printer`'s job `id`, which the started tool prints, `how`;
  // false when the delete could not be asked.
  static bool DeleteWaitingJob(DeleteBy how, const tarntool::testing::StartedTool& tool, const char16_t* printer,
                               DWORD id) {
    if (how == DeleteBy::kInterrupt) return kill(tool.pid(), SIGINT) == 0;
    if (how == DeleteBy::kDeletePrinter) return tarn_DeletePrinter(printer) != FALSE;
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr)) return false;
    const bool asked = SetJobW(h, id, 0, nullptr, JOB_CONTROL_DELETE) != FALSE;
    ClosePrinter(h);
    return asked;
  }

  tarn::testing::TempRoot root_;
  fs::path job_;
  std::string jobBytes_;
};

// Whether the started program has ended, waiting for it up to `guard`; it
// is left to be collected (StartedTool::Wait).
inline bool EndsWithin(const tarntool::testing::StartedTool& tool, std::chrono::milliseconds guard) {
  const auto until = std::chrono::steady_clock::now() + guard;
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(tool.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
      return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// A deleted job's program, given whether it `ended` in time (killed when it
// did not): it fails saying the job was deleted, and no record of the job
// stays in the spool folder.
inline void ExpectEndedAsDeleted(tarntool::testing::StartedTool& tool, bool ended, const std::string& what) {
  EXPECT_TRUE(ended) << what << ": the job did not end";
  if (!ended) kill(tool.pid(), SIGKILL);
  const tarntool::testing::ToolRun printed = tool.Wait();
  EXPECT_EQ(printed.status, 1) << what << ": " << printed.err;
  EXPECT_NE(printed.err.find("was deleted"), std::string::npos) << what << ": " << printed.err;
  EXPECT_EQ(std::vector<DWORD>{}, tarnplat::SpoolJobIds(nullptr)) << what;
}

}  // namespace tarnprinter_testing
