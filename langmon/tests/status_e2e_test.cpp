// Status through the whole path: a bound printer's job on a USB port of the
// spooler's stand-in port monitor, the printer simulator answering the
// device ID; what the printer's status manager and the spooler's port
// status receive.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <tarnsim/device_id.h>
#include <tarnsim/server.h>

#include "sim_peer.h"
#include "status_fixture.h"

using namespace tarnlm;
using namespace std::chrono_literals;

namespace {

constexpr const char16_t* kPrinter = u"Office TQ820";

class StatusEndToEndTest : public tarnlm::testing::StatusFixture {
 protected:
  void SetUp() override {
    StatusFixture::SetUp();
    sim_ = tarnlm::testing::StartPrinterSim();
  }
  void TearDown() override {
    StatusFixture::TearDown();
    sim_->Stop();
  }
  PortContext* Open(const char16_t* port) {
    EXPECT_TRUE(tarn_AddLocalPort(port, sim_->port(), 0));
    EXPECT_TRUE(tarn_AddPrinter(kPrinter, tarnlm::testing::kKnownDriver, port,
                                PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
    HANDLE pmHandle = nullptr;
    const MONITOR2* pm = tarn_GetPortMonitor(port, &pmHandle);
    EXPECT_NE(pm, nullptr);
    return pm ? OpenPort(port, *pm, pmHandle, kPrinter) : nullptr;
  }
  void PrintJob(PortContext* ctx) {
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Report"), nullptr, nullptr};
    ASSERT_TRUE(table_->pfnStartDocPort(ctx, const_cast<LPWSTR>(kPrinter), 21, 1, reinterpret_cast<LPBYTE>(&doc)))
        << GetLastError();
    std::string job = tarnlm::testing::kUelText + "@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL;2;0\r\n";
    job.append(2000, 'x');
    DWORD written = 0;
    ASSERT_TRUE(table_->pfnWritePort(ctx, reinterpret_cast<LPBYTE>(job.data()), static_cast<DWORD>(job.size()),
                                     &written));
    EXPECT_TRUE(table_->pfnEndDocPort(ctx));
  }

  std::unique_ptr<tarnsim::Server> sim_;
};

TEST_F(StatusEndToEndTest, TheDeviceIdsStatusReachesTheManagerAndTheSpoolersPort) {
  tarnsim::DeviceIdFields fields;
  fields.status.statusCode = 100;  // paper jam
  sim_->printer().SetDeviceId(fields);
  PortContext* ctx = Open(u"USB001");
  ASSERT_NE(ctx, nullptr);
  PrintJob(ctx);
  ASSERT_NE(nullptr, ctx->nodes);
  EXPECT_TRUE(ctx->nodes->bound);
  // Whether the model is still marked known depends on whether the polling
  // thread has ended by now (its end resets the port's status state); the
  // model the manager received below shows it was recognised.
  const size_t n = ReceivedCount(kPrinter, "PrinterStatus");
  ASSERT_GE(n, 1u);
  EXPECT_EQ(Words(0, 0, 0x10000), Received(kPrinter, "PrinterStatus", static_cast<DWORD>(n - 1)));
  EXPECT_EQ(100u, Dword(Received(kPrinter, "FWStatus")));
  EXPECT_EQ(std::string("Venspar TQ820 d"), Received(kPrinter, "PrinterModel").c_str());
  std::vector<tarnplat::PortStatusCall> calls = tarnplat::ReadPortStatusCalls(u"USB001");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(static_cast<DWORD>(PORT_STATUS_PAPER_JAM), calls.back().status);
  EXPECT_EQ(1u, calls.back().severity);

  // The jam is cleared: the next job's poll clears the port status.
  fields.status.statusCode = tarnsim::kStsCodeReady;
  sim_->printer().SetDeviceId(fields);
  PrintJob(ctx);
  calls = tarnplat::ReadPortStatusCalls(u"USB001");
  EXPECT_EQ(0u, calls.back().status);
  sim_->WaitForJobs(2, 5min);
}

// A job spooled for a jammed printer while the port is idle: the printer's
// job event starts the job-wait thread, whose polls carry the printer's
// recovery to the spooler's port status before any job is sent; the port
// closes under it.
TEST_F(StatusEndToEndTest, WhileAJobWaitsOnAJammedPrinterItsStatusIsFollowed) {
  auto eventually = [](auto condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return condition();
  };
  tarnsim::DeviceIdFields fields;
  fields.status.statusCode = 100;  // paper jam
  sim_->printer().SetDeviceId(fields);
  PortContext* ctx = Open(u"USB001");
  ASSERT_NE(ctx, nullptr);
  mon_RefreshPrinterNodes(ctx);
  ASSERT_TRUE(ctx->nodes && ctx->nodes->bound);
  ASSERT_TRUE(mon_TakePortMutex(ctx));
  mon_PollDeviceId(ctx);
  mon_GivePortMutex(ctx);
  const std::vector<tarnplat::PortStatusCall> jammed = tarnplat::ReadPortStatusCalls(u"USB001");
  ASSERT_FALSE(jammed.empty());
  ASSERT_EQ(static_cast<DWORD>(PORT_STATUS_PAPER_JAM), jammed.back().status);

  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, nullptr));
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Waiting"), nullptr, const_cast<LPWSTR>(u"RAW")};
  ASSERT_NE(0u, StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc)));
  HANDLE jobEvent = CreateEventW(nullptr, FALSE, FALSE, (std::u16string(kJobEventPrefix) + kPrinter).c_str());
  ASSERT_NE(jobEvent, nullptr);
  ASSERT_TRUE(eventually([&] {
    SetEvent(jobEvent);
    return ctx->jobWaitRunning.load();
  }));

  fields.status.statusCode = tarnsim::kStsCodeReady;
  sim_->printer().SetDeviceId(fields);
  EXPECT_TRUE(eventually([] {
    const std::vector<tarnplat::PortStatusCall> calls = tarnplat::ReadPortStatusCalls(u"USB001");
    return !calls.empty() && calls.back().status == 0;
  }))
      << "the job-wait thread's polls saw the jam cleared";
  EXPECT_TRUE(ctx->jobWaitRunning) << "the job still waits";
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(ClosePort(ctx));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
  AbortPrinter(printer);
  ClosePrinter(printer);
  CloseHandle(jobEvent);
}

}  // namespace
