// Jobs through the monitor to the spooler's stand-in port monitor and on to
// the printer simulator: a COM job unchanged, a USB job of a bound printer
// wrapped in the monitor's header and trailer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <tarnplat/tarnspool.h>
#include <tarnplat/testing/temp_root.h>
#include <tarnsim/server.h>

#include "monitor_fixture.h"
#include "sim_peer.h"

using namespace tarnlm;
using namespace tarnlm::testing;
using namespace std::chrono_literals;

namespace {

const std::string kId = "035451484F5360EB0001E240";

class EndToEndTest : public tarnlm::testing::MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    sim_ = StartPrinterSim();
  }
  void TearDown() override {
    MonitorFixture::TearDown();
    sim_->Stop();
  }
  // A port of the spooler's stand-in port monitor.
  PortContext* Open(const char16_t* name) {
    HANDLE pmHandle = nullptr;
    const MONITOR2* pm = tarn_GetPortMonitor(name, &pmHandle);
    EXPECT_NE(pm, nullptr);
    if (!pm) return nullptr;
    PortContext* ctx = OpenPort(name, *pm, pmHandle, u"Office TQ820");
    EXPECT_NE(ctx, nullptr) << GetLastError();
    return ctx;
  }
  // One job, its bytes offered as the spooler offers them (again after a
  // short report).
  void PrintJob(PortContext* ctx, const std::string& bytes) {
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Report"), nullptr, nullptr};
    ASSERT_TRUE(table_->pfnStartDocPort(ctx, const_cast<LPWSTR>(u"Office TQ820"), 21, 1,
                                        reinterpret_cast<LPBYTE>(&doc)))
        << GetLastError();
    size_t at = 0;
    for (int calls = 0; at < bytes.size() && calls < 1000; ++calls) {
      DWORD written = 0;
      ASSERT_TRUE(table_->pfnWritePort(ctx, reinterpret_cast<LPBYTE>(const_cast<char*>(bytes.data() + at)),
                                       static_cast<DWORD>(bytes.size() - at), &written))
          << GetLastError();
      at += written;
    }
    EXPECT_EQ(bytes.size(), at);
    EXPECT_TRUE(table_->pfnEndDocPort(ctx)) << GetLastError();
  }

  std::unique_ptr<tarnsim::Server> sim_;
};

std::string PclXlJob(bool withId) {
  std::string body = "@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL;2;0\r\n";
  for (int i = 0; i < 3000; ++i) body += static_cast<char>(i % 251);
  return kUelText + (withId ? "@PJL SET JOBATTR=\"@JCID=" + kId + "\"\r\n" : std::string()) + body;
}

TEST_F(EndToEndTest, AComJobArrivesUnchanged) {
  const std::string path = (std::filesystem::path(std::getenv("TARN_ROOT")) / "com1.prn").string();
  std::u16string wide(path.begin(), path.end());
  ASSERT_TRUE(tarn_AddFilePort(u"COM1", wide.c_str()));
  PortContext* ctx = Open(u"COM1");
  ASSERT_NE(ctx, nullptr);
  mon_FindOrCreatePrinterNode(ctx, u"Office TQ820")->bound = true;  // bound or not, COM is never wrapped
  const std::string job = PclXlJob(true);
  PrintJob(ctx, job);
  std::string got;
  HANDLE f = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  char buf[8192];
  DWORD n = 0;
  while (ReadFile(f, buf, sizeof(buf), &n, nullptr) && n) got.append(buf, n);
  CloseHandle(f);
  EXPECT_EQ(job, got);
}

TEST_F(EndToEndTest, AUsbJobOfABoundPrinterIsWrappedInHeaderAndTrailer) {
  ASSERT_TRUE(tarn_AddLocalPort(u"USB001", sim_->port(), 0));
  PortContext* ctx = Open(u"USB001");
  ASSERT_NE(ctx, nullptr);
  mon_FindOrCreatePrinterNode(ctx, u"Office TQ820")->bound = true;
  const std::string job = PclXlJob(true);
  PrintJob(ctx, job);
  const auto jobs = sim_->WaitForJobs(1, 5min);
  ASSERT_EQ(1u, jobs.size());
  EXPECT_EQ(WrappedUsbJob(kId, job), ReadAll(sim_->logFolder() / jobs[0].file));
}

// A job that is not PJL at all (plain text) or that leaves its language
// open: the end-of-job line comes after a UEL of its own, so the printer
// reads it as PJL, ends the job and reports it, instead of printing the
// line. A job that ends in a UEL gets no second one.
TEST_F(EndToEndTest, AJobThatDoesNotEndInPjlStillEndsAtThePrinter) {
  struct Case {
    const char* name;
    std::string job;
  } cases[] = {
      {"plain text", "Hello printer\r\nsecond line\r\n"},
      {"one byte", "x"},
      {"PCL XL without its closing UEL", PclXlJob(true)},
      {"PCL XL closed by a UEL", PclXlJob(true) + kUelText},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A printer of its own for each case: its first job is this one.
    tarnsim::ServerOptions options;
    options.logFolder = std::filesystem::path(std::getenv("TARN_ROOT")) / ("simlog-" + std::to_string(n));
    auto sim = std::make_unique<tarnsim::Server>(options);
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error;
    const std::u16string port = u"USB01" + std::u16string(1, static_cast<char16_t>(u'0' + n++));
    ASSERT_TRUE(tarn_AddLocalPort(port.c_str(), sim->port(), 0));
    PortContext* ctx = Open(port.c_str());
    ASSERT_NE(ctx, nullptr);
    mon_FindOrCreatePrinterNode(ctx, u"Office TQ820")->bound = true;
    PrintJob(ctx, c.job);
    const auto jobs = sim->WaitForJobs(1, 5min);
    ASSERT_FALSE(jobs.empty());
    const std::string got = ReadAll(sim->logFolder() / jobs.front().file);
    const size_t eoj = got.rfind("@PJL EOJ NAME=\"");
    ASSERT_NE(std::string::npos, eoj) << got;
    const std::string before = got.substr(0, eoj);
    const bool uelFirst = before.size() >= kUelText.size() &&
                          before.compare(before.size() - kUelText.size(), kUelText.size(), kUelText) == 0;
    EXPECT_TRUE(uelFirst) << got;
    const std::string twoUels = kUelText + kUelText + "@PJL EOJ";
    EXPECT_EQ(std::string::npos, got.find(twoUels));
    // The printer took the line as the job's end: its row is done.
    const std::vector<tarnsim::JobRow> rows = sim->printer().JobRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(tarnsim::kJobRowDone, rows.front().state) << got;
    sim->Stop();
  }
}

TEST_F(EndToEndTest, AUsbJobOfAnUnboundPrinterPassesThrough) {
  ASSERT_TRUE(tarn_AddLocalPort(u"USB002", sim_->port(), 0));
  PortContext* ctx = Open(u"USB002");
  ASSERT_NE(ctx, nullptr);
  const std::string job = PclXlJob(false);
  PrintJob(ctx, job);
  const auto jobs = sim_->WaitForJobs(1, 5min);
  ASSERT_EQ(1u, jobs.size());
  EXPECT_EQ(job, ReadAll(sim_->logFolder() / jobs[0].file));
}

}  // namespace

namespace {

// The port drops the connection after exactly N bytes. Where it stopped in
// our header or the job's data (a short write), the next connection carries
// the rest, so the two carry every byte once, in order. Where it stopped
// right after the whole header, before any of the job's data, the port
// cannot say that the printer kept all of the header: the next connection
// carries the whole job again.
TEST_F(EndToEndTest, ADroppedConnectionStillDeliversEveryByteOnceInOrder) {
  const std::string job = PclXlJob(true);
  const std::string expected = WrappedUsbJob(kId, job);
  // Our header: what the wrapped job carries before the job's own bytes.
  const DWORD header = static_cast<DWORD>(expected.find(job.substr(kUelText.size())));
  struct Case {
    DWORD dropAfter;
    bool wholeJobAgain;
  } cases[] = {{50u, false}, {header, true}, {1000u, false}, {3000u, false}};
  size_t seen = 0;
  int n = 0;
  for (const Case& c : cases) {
    const std::u16string port = u"USB01" + std::u16string(1, static_cast<char16_t>(u'0' + n++));
    ASSERT_TRUE(tarn_AddLocalPort(port.c_str(), sim_->port(), 0));
    ASSERT_TRUE(tarn_SetPortKnob(port.c_str(), TARN_PORT_KNOB_DROP_AFTER, c.dropAfter));
    PortContext* ctx = Open(port.c_str());
    ASSERT_NE(ctx, nullptr);
    mon_FindOrCreatePrinterNode(ctx, u"Office TQ820")->bound = true;
    PrintJob(ctx, job);
    ClosePort(ctx);
    // The connections that carried bytes (the monitor's own short-lived
    // port jobs carry none).
    std::vector<std::string> carried;
    for (size_t more = 1; carried.size() < 2 && more <= 8; ++more) {
      const auto jobs = sim_->WaitForJobs(seen + 1, 5min);
      if (jobs.size() <= seen) break;
      for (; seen < jobs.size(); ++seen) {
        if (std::string bytes = ReadAll(sim_->logFolder() / jobs[seen].file); !bytes.empty()) carried.push_back(bytes);
      }
    }
    const std::vector<std::string> want = {expected.substr(0, c.dropAfter),
                                           c.wholeJobAgain ? expected : expected.substr(c.dropAfter)};
    EXPECT_EQ(carried, want) << "drop after " << c.dropAfter;
  }
}

}  // namespace
