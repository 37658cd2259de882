// Jobs printed through the spooler stand-in, which loads libtarnlm.so from
// the driver directory as the queue's language monitor: a COM job arrives
// unchanged, a USB job of a bound printer reaches the printer simulator
// wrapped, and the stand-in tarnstat beside the monitor sees its node bind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <netinet/in.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <tarnplat/tarnspool.h>
#include <tarnplat/winreg.h>
#include <tarnplat/testing/temp_root.h>
#include <tarnplat/windows.h>
#include <tarnplat/winspool.h>
#include <tarnsim/server.h>

#include "lm_commands.h"
#include "lm_types.h"
#include "monitor_settings.h"
#include "monitored_driver.h"
#include "sim_peer.h"

using namespace std::chrono_literals;
using tarnlm::testing::kUelText;
using tarnlm::testing::ReadAll;
using tarnlm::testing::EjectedReports;
using tarnlm::testing::SetMonitorWait;

namespace {

constexpr const char16_t* kDriver = tarnlm::testing::kMonitoredDriver;
// How long a port holds a device-ID question open where a test answers it
// late: well past the polling period after which a job says that it waits,
// and within the 30 s a job's start waits for its port.
constexpr DWORD kHeldQuestionMs = 20000;
typedef void(WINAPI* PFN_Counts)(LONG*);
typedef LONG(WINAPI* PFN_Update)(LPCWSTR, LPCSTR, DWORD, void*, DWORD, DWORD*);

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
  // A USB-kind queue on `port` whose device-ID side is `device`'s.
  template <class Device>
  // `questionWaitMs`: how long the port waits for the device ID's answer
  // (0: its own 5 s).
  void AddUsbPrinter(const char16_t* printer, const char16_t* port, const Device& device, DWORD questionWaitMs = 0) {
    ASSERT_NE(device.port(), 0);
    ASSERT_TRUE(tarn_AddLocalPort(port, sim_->port(), device.port()));
    if (questionWaitMs) {
      ASSERT_TRUE(tarn_SetPortKnob(port, TARN_PORT_KNOB_DEVICE_ID_WAIT, questionWaitMs));
    }
    ASSERT_TRUE(tarn_AddPrinter(printer, kDriver, port, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
  }
  // True when a job of the printer's says that it waits for a printer that
  // stopped taking data.
  static bool AJobSaysItWaits(const char16_t* printer) {
    tarnplat::SpoolJob record;
    for (DWORD jobId : tarnplat::SpoolJobIds(printer))
      if (tarnplat::ReadSpoolJob(jobId, &record) &&
          record.statusText.find(u"stopped taking data") != std::u16string::npos)
        return true;
    return false;
  }
  // "Wake Up" to the printer's port, through the spooler as the status
  // monitor sends it: the port's polling thread runs and asks the printer.
  static void WakeUpPolling(const char16_t* printer) {
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr));
    std::u16string name = tarnlm::kCmdWakeUp;
    LONG answer = -1;
    DWORD type = 0, needed = 0;
    GetPrinterDataW(h, name.data(), &type, reinterpret_cast<LPBYTE>(&answer), sizeof answer, &needed);
    ClosePrinter(h);
    EXPECT_EQ(answer, 0) << "the wake-up was refused";
  }
  // The printer's log of the job that carried bytes (connections the
  // monitor opens only to ask the printer carry none), waited for; empty
  // when none came.
  std::string TheJobThatCarriedBytes() {
    std::vector<tarnsim::JobRecord> ended;
    auto carried = [](const tarnsim::JobRecord& r) { return r.bytes > 0; };
    for (int more = 0; more < 240 && std::none_of(ended.begin(), ended.end(), carried); ++more)
      ended = sim_->WaitForJobs(ended.size() + 1, 500ms);
    const auto withBytes = std::find_if(ended.begin(), ended.end(), carried);
    return withBytes == ended.end() ? std::string() : ReadAll(sim_->logFolder() / withBytes->file);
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

// The job reaches the printer once, wrapped. The monitor's device-ID polls
// open the port between jobs (a connection that carries no byte, which the
// printer does not see as a job); when one falls before the job's end is
// read depends on the machine's speed, so the printer's log is judged by
// what each connection carried: the job's bytes once, nothing else.
TEST_F(SpoolerJobTest, AUsbJobOfABoundPrinterReachesThePrinterWrapped) {
  ASSERT_TRUE(tarn_AddLocalPort(u"USB001", sim_->port(), 0));
  ASSERT_TRUE(tarn_AddPrinter(u"USB TQ820", kDriver, u"USB001",
                              PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
  const std::string job = Job();
  Print(u"USB TQ820", job);
  const std::string id = "035451484F5360EB0001E240";
  EXPECT_EQ(tarnlm::testing::WrappedUsbJob(id, job), TheJobThatCarriedBytes());
  size_t carried = 0;
  for (const tarnsim::JobRecord& r : sim_->Jobs()) carried += r.bytes > 0;
  EXPECT_EQ(carried, 1u);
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

// A random PCL XL job of `size` bytes carrying its own identity.
std::string RandomJob(size_t size) {
  std::string job = kUelText + "@PJL SET JOBATTR=\"@JCID=035451484F5360EB0001E250\"\r\n" +
                    "@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL;2;0\r\n";
  std::mt19937 random(43);
  while (job.size() < size) job += static_cast<char>(random() & 0xFF);
  return job;
}

// Spools one job to the printer (the spooler sends it to the port before
// EndDocPrinter returns); its id.
DWORD SpoolJob(const char16_t* printer, const std::string& bytes) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr)) return 0;
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Report"), nullptr, nullptr};
  const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  DWORD written = 0;
  WritePrinter(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written);
  EndDocPrinter(h);
  ClosePrinter(h);
  return id;
}


// A printer that drops the connection after 1 MiB, twice: a 5 MB job cannot
// reach it whole over either port kind. Whatever the monitor does, the
// spooler never hears "printed" for a job the printer did not get whole: the
// job's language data is found in the printer's log (compared by hash) or
// the job failed and was never reported printed.
TEST_F(SpoolerJobTest, AJobWhoseConnectionDropsIsPrintedWholeOrFails) {
  struct Case {
    const char16_t* port;
    bool tcp;
  } cases[] = {{u"USB002", false}, {u"IP_drop", true}};
  const std::string job = RandomJob(5 * 1000 * 1000);
  const std::string data = job.substr(job.find("@PJL ENTER LANGUAGE"));
  const size_t dataHash = std::hash<std::string>()(data);
  int n = 0;
  for (const Case& c : cases) {
    tarnsim::ServerOptions options;
    options.logFolder = std::filesystem::path(std::getenv("TARN_ROOT")) / ("droplog" + std::to_string(n));
    options.dropAfter = 1 << 20;
    options.dropConnections = 2;
    tarnsim::Server sim(options);
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    if (c.tcp) {
      ASSERT_TRUE(tarn_AddTcpPort(c.port, u"127.0.0.1", sim.port()));
    } else {
      ASSERT_TRUE(tarn_AddLocalPort(c.port, sim.port(), 0));
    }
    const std::u16string printer = u"Dropping " + std::u16string(1, static_cast<char16_t>(u'A' + n++));
    ASSERT_TRUE(tarn_AddPrinter(printer.c_str(), kDriver, c.port,
                                PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
    const DWORD id = SpoolJob(printer.c_str(), job);
    ASSERT_NE(id, 0u);
    tarnplat::SpoolJob record;
    ASSERT_TRUE(tarnplat::ReadSpoolJob(id, &record));
    std::string logged;
    for (const tarnsim::JobRecord& r : sim.WaitForJobs(1, 5min)) logged += ReadAll(sim.logFolder() / r.file);
    sim.Stop();
    const size_t at = logged.find("@PJL ENTER LANGUAGE");
    const bool whole = at != std::string::npos && logged.size() - at >= data.size() &&
                       std::hash<std::string>()(logged.substr(at, data.size())) == dataHash;
    EXPECT_FALSE(whole) << "the printer dropped the job: it cannot have it whole";
    EXPECT_EQ(record.port, tarnplat::PortOutcome::kFailed) << (c.tcp ? "TCP/IP" : "USB");
    EXPECT_EQ(EjectedReports(record), 0u) << (c.tcp ? "TCP/IP" : "USB") << ": never reported printed";
  }
}

// A printer that accepts the connection but never reads (its listener never
// takes the connection, its device ID never answers): the job fails once
// nothing moved for the stall limit, the queue is free again, and the job is
// not reported printed.
TEST_F(SpoolerJobTest, APrinterThatNeverReadsFailsTheJobAtTheStallLimit) {
  SetMonitorWait(tarnlm::kStalledJobLimitValue, 20000);
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  const int small = 4096;
  setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a));
  ASSERT_EQ(0, listen(listener, 8));
  ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length));
  ASSERT_TRUE(tarn_AddLocalPort(u"USB003", ntohs(a.sin_port), 0));
  ASSERT_TRUE(tarn_AddPrinter(u"Stopped TQ820", kDriver, u"USB003",
                              PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
  const DWORD id = SpoolJob(u"Stopped TQ820", RandomJob(8 * 1000 * 1000));
  close(listener);
  ASSERT_NE(id, 0u);
  tarnplat::SpoolJob record;
  ASSERT_TRUE(tarnplat::ReadSpoolJob(id, &record));
  EXPECT_EQ(record.port, tarnplat::PortOutcome::kFailed);
  EXPECT_EQ(EjectedReports(record), 0u) << "a job the printer never took is not reported printed";
  size_t zeroWrites = 0;
  for (const tarnplat::SpoolWriteCall& w : record.portWrites) zeroWrites += w.ok && w.written == 0;
  EXPECT_LT(zeroWrites, 600u) << "the monitor ended the wait, not the spooler's patience";
}

// A network printer whose agent does not answer the monitor (here: no SNMP
// library to ask it with) still gets its job over its raw port, without the
// monitor's header; its status stays unknown.
TEST_F(SpoolerJobTest, ANetworkJobGoesOutWhenThePrintersAgentDoesNotAnswer) {
  ASSERT_TRUE(tarn_AddTcpPort(u"IP_quiet", u"127.0.0.1", sim_->port()));
  ASSERT_TRUE(tarn_AddPrinter(u"Quiet TQ820", kDriver, u"IP_quiet",
                              PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
  const std::string job = Job();
  const DWORD id = SpoolJob(u"Quiet TQ820", job);
  ASSERT_NE(id, 0u);
  tarnplat::SpoolJob record;
  ASSERT_TRUE(tarnplat::ReadSpoolJob(id, &record));
  EXPECT_EQ(record.port, tarnplat::PortOutcome::kSent);
  const auto jobs = sim_->WaitForJobs(1, 5min);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(ReadAll(sim_->logFolder() / jobs[0].file), job) << "the job as it is";
  size_t zeroWrites = 0;
  for (const tarnplat::SpoolWriteCall& w : record.portWrites) zeroWrites += w.ok && w.written == 0;
  EXPECT_LT(zeroWrites, 600u);
}


// The device-ID side of a USB printer that can be switched off and on: every
// question is counted; while off, questions are taken and never answered
// (as a printer that hangs), once on they are answered with `deviceId`.
class SwitchedDeviceId {
 public:
  explicit SwitchedDeviceId(std::string deviceId) : deviceId_(std::move(deviceId)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SwitchedDeviceId() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> hold(lock_);
    for (int fd : held_) close(fd);
    if (listener_ >= 0) close(listener_);
  }
  WORD port() const { return port_; }
  void SwitchOn() { on_ = true; }
  void SwitchOff() { on_ = false; }
  unsigned Asked() const { return asked_.load(); }
  unsigned Answered() const { return answered_.load(); }
  // Answers the questions taken while off, late, as a slow printer would:
  // how many of them the port still waited for. The port's side acknowledges
  // an answer while it waits; once it gave the question up, its side is
  // closed and resets the connection instead.
  unsigned AnswerHeldLate() {
    std::lock_guard<std::mutex> hold(lock_);
    unsigned taken = 0;
    for (int fd : held_) {
      send(fd, deviceId_.data(), deviceId_.size(), MSG_NOSIGNAL);
      shutdown(fd, SHUT_WR);
      for (;;) {
        int error = 0, unacknowledged = 0;
        socklen_t length = sizeof error;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) break;  // reset: the port had given the question up
        if (ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0) {
          ++taken;
          break;
        }
        pollfd p{fd, POLLERR, 0};
        poll(&p, 1, 5);
      }
      close(fd);
    }
    held_.clear();
    answered_ += taken;
    return taken;
  }

 private:
  void Serve() {
    while (!done_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 20) != 1) continue;
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      ++asked_;
      if (!on_) {
        std::lock_guard<std::mutex> hold(lock_);
        held_.push_back(fd);  // unanswered, unless answered late; closed at the end
        continue;
      }
      char request[64];
      pollfd r{fd, POLLIN, 0};
      if (poll(&r, 1, 10000) == 1) recv(fd, request, sizeof request, 0);
      send(fd, deviceId_.data(), deviceId_.size(), MSG_NOSIGNAL);
      ++answered_;
      close(fd);
    }
  }
  std::string deviceId_;
  int listener_ = -1;
  WORD port_ = 0;
  std::thread thread_;
  std::mutex lock_;  // guards held_
  std::vector<int> held_;
  std::atomic<bool> done_{false}, on_{false};
  std::atomic<unsigned> asked_{0}, answered_{0};
};

// A USB printer that is off when its job starts: the job's status says that
// it waits as soon as the job's first question went unanswered (not after
// further rounds of questions), and once the printer is on the job goes out
// after the polling thread's next question, not after a pause of its own.
TEST_F(SpoolerJobTest, AWaitingUsbJobSaysSoAtOnceAndGoesOnAtTheNextPoll) {
  SwitchedDeviceId device(sim_->printer().DeviceIdText());
  AddUsbPrinter(u"Off TQ820", u"USB004", device);
  if (HasFatalFailure()) return;
  const std::string job = Job();
  std::atomic<DWORD> id{0};
  std::thread spooling([&] { id = SpoolJob(u"Off TQ820", job); });
  // The job's start asks the printer once (a question left unanswered for
  // the port's whole wait is not repeated) before its first write.
  constexpr unsigned kStartQuestions = 1;
  unsigned askedAtStatus = 0;
  for (int i = 0; i < 2400 && askedAtStatus == 0; ++i) {
    if (AJobSaysItWaits(u"Off TQ820")) askedAtStatus = device.Asked();
    if (askedAtStatus == 0) std::this_thread::sleep_for(50ms);
  }
  ASSERT_NE(askedAtStatus, 0u) << "the job never said that it waits";
  // Said before the printer was asked again.
  EXPECT_EQ(askedAtStatus, kStartQuestions) << "the status came only after further questions";
  EXPECT_EQ(device.Answered(), 0u);
  device.SwitchOn();
  // The job's connection ends with its bytes.
  const std::string printed = TheJobThatCarriedBytes();
  const unsigned answeredAtEnd = device.Answered();
  spooling.join();
  ASSERT_FALSE(printed.empty()) << "the job never reached the printer";
  EXPECT_NE(printed.find(job.substr(job.find("@PJL ENTER"))), std::string::npos);
  // The polling thread's question that found the printer on, the job's own
  // before its header, the one at its end, and one polling step during it.
  EXPECT_LE(answeredAtEnd, 4u) << "the job went on only after the polling thread had found the printer on "
                                  "several times";
  tarnplat::SpoolJob record;
  ASSERT_TRUE(tarnplat::ReadSpoolJob(id, &record));
  EXPECT_EQ(record.port, tarnplat::PortOutcome::kSent);
}

// A USB printer that has stopped when its job starts: the job's first
// device-ID question waits the port's whole answer window, longer than a
// polling period. The job says that it waits within that period, while the
// question is still open: a slow printer that then answers it (late, but
// within the window) has its answer taken, is never found absent, and gets
// its job whole, the wait taken back from the job's status.
TEST_F(SpoolerJobTest, AUsbJobSaysItWaitsWhileItsFirstQuestionIsStillOpen) {
  SwitchedDeviceId device(sim_->printer().DeviceIdText());
  // The question is held open far longer than the job takes to say that it
  // waits (a polling period), however busy the machine.
  AddUsbPrinter(u"Slow TQ820", u"USB005", device, kHeldQuestionMs);
  if (HasFatalFailure()) return;
  const std::string job = Job();
  std::atomic<DWORD> id{0};
  std::thread spooling([&] { id = SpoolJob(u"Slow TQ820", job); });
  bool waits = false;
  for (int i = 0; i < 24000 && !waits; ++i) {
    waits = AJobSaysItWaits(u"Slow TQ820");
    if (!waits) std::this_thread::sleep_for(5ms);
  }
  // Answered at once: the order of the job's status and the port's end of
  // the question decides whether the answer is still taken.
  device.SwitchOn();
  const unsigned taken = device.AnswerHeldLate();
  ASSERT_TRUE(waits) << "the job never said that it waits";
  EXPECT_EQ(device.Asked(), 1u) << "the status came only after further questions";
  EXPECT_EQ(taken, 1u) << "the job said that it waits only once its first question was given up";
  const std::string printed = TheJobThatCarriedBytes();
  spooling.join();
  ASSERT_FALSE(printed.empty()) << "the job never reached the printer";
  EXPECT_NE(printed.find(job.substr(job.find("@PJL ENTER"))), std::string::npos);
  tarnplat::SpoolJob record;
  ASSERT_TRUE(tarnplat::ReadSpoolJob(id, &record));
  EXPECT_EQ(record.port, tarnplat::PortOutcome::kSent);
  EXPECT_TRUE(record.statusText.empty()) << tarn_ToUtf8(record.statusText.c_str());
}


// A USB printer switched off between two jobs while the polling thread asks
// it: that question holds the port for the port's whole answer window. The
// next job says that it waits within a polling period of its start, while
// that question is still open, as it does when its own question goes
// unanswered; the printer, back on and answering the question late, gets
// the job whole with the wait taken back.
TEST_F(SpoolerJobTest, AUsbJobSaysItWaitsWhileAPollingQuestionHoldsThePort) {
  SwitchedDeviceId device(sim_->printer().DeviceIdText());
  device.SwitchOn();
  AddUsbPrinter(u"Switched TQ820", u"USB006", device, kHeldQuestionMs);
  if (HasFatalFailure()) return;
  const std::string job = Job();
  ASSERT_NE(SpoolJob(u"Switched TQ820", job), 0u);
  // Off after the job; a wake-up (the status monitor's) has the polling
  // thread ask it.
  device.SwitchOff();
  const unsigned askedAtOff = device.Asked();
  WakeUpPolling(u"Switched TQ820");
  for (int i = 0; i < 24000 && device.Asked() == askedAtOff; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_GT(device.Asked(), askedAtOff) << "nothing asked the printer after its job";
  const unsigned askedAtStart = device.Asked();
  std::atomic<DWORD> id{0};
  std::thread spooling([&] { id = SpoolJob(u"Switched TQ820", job); });
  bool waits = false;
  for (int i = 0; i < 24000 && !waits; ++i) {
    waits = AJobSaysItWaits(u"Switched TQ820");
    if (!waits) std::this_thread::sleep_for(5ms);
  }
  device.SwitchOn();
  const unsigned taken = device.AnswerHeldLate();
  ASSERT_TRUE(waits) << "the job never said that it waits";
  EXPECT_EQ(device.Asked(), askedAtStart) << "the status came only after further questions";
  EXPECT_EQ(taken, 1u) << "the job said that it waits only once the polling question was given up";
  spooling.join();
  tarnplat::SpoolJob record;
  ASSERT_TRUE(tarnplat::ReadSpoolJob(id, &record));
  EXPECT_EQ(record.port, tarnplat::PortOutcome::kSent);
  EXPECT_TRUE(record.statusText.empty()) << tarn_ToUtf8(record.statusText.c_str());
}

// A USB printer switched off just after its job while the polling thread
// asks it (a wake-up, as the status monitor sends one): closing the ports,
// as a program does before it ends, cuts that question short rather than
// wait out the port's answer window, here longer than any test runs. The
// printer, answering late, finds the port no longer waiting, and the job
// it printed stays printed.
TEST_F(SpoolerJobTest, ClosingThePortsCutsAQuestionToAPrinterJustSwitchedOffShort) {
  // The answer window: beyond the hang guard below, itself far beyond the
  // close's own settling.
  constexpr DWORD kEndlessQuestionMs = 24 * 60 * 60 * 1000;
  constexpr auto kHangGuard = 120s;
  SwitchedDeviceId device(sim_->printer().DeviceIdText());
  device.SwitchOn();
  AddUsbPrinter(u"Closing TQ820", u"USB007", device, kEndlessQuestionMs);
  if (HasFatalFailure()) return;
  const std::string job = Job();
  const DWORD id = SpoolJob(u"Closing TQ820", job);
  ASSERT_NE(id, 0u);
  device.SwitchOff();
  const unsigned askedAtOff = device.Asked();
  WakeUpPolling(u"Closing TQ820");
  for (int i = 0; i < 24000 && device.Asked() == askedAtOff; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_GT(device.Asked(), askedAtOff) << "nothing asked the printer after its job";
  std::promise<DWORD> closedPorts;
  std::future<DWORD> closed = closedPorts.get_future();
  std::thread closing([&] { closedPorts.set_value(tarn_ClosePrinterPorts()); });
  const bool cut = closed.wait_for(kHangGuard) == std::future_status::ready;
  // Answered now: a port still waiting takes the answer (and lets a close
  // that hangs go); one that gave the question up has reset its side.
  device.SwitchOn();
  const unsigned taken = device.AnswerHeldLate();
  closing.join();
  ASSERT_TRUE(cut) << "the close waited for the printer's answer";
  EXPECT_EQ(closed.get(), 1u);
  EXPECT_EQ(taken, 0u) << "the port still waited for its question after it was closed";
  tarnplat::SpoolJob record;
  ASSERT_TRUE(tarnplat::ReadSpoolJob(id, &record));
  EXPECT_EQ(record.port, tarnplat::PortOutcome::kSent) << "the printed job was taken back";
  EXPECT_EQ(TheJobThatCarriedBytes().find(job.substr(job.find("@PJL ENTER"))) != std::string::npos, true);
}

}  // namespace

namespace {

// A value-name command for the printer to its port through the spooler, as
// the status monitor sends it (its result goes to the manager).
void PortCommand(const char16_t* printer, const std::u16string& command) {
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr));
  std::u16string name = command + printer;
  LONG answer = -1;
  DWORD type = 0, needed = 0;
  GetPrinterDataW(h, name.data(), &type, reinterpret_cast<LPBYTE>(&answer), sizeof answer, &needed);
  ClosePrinter(h);
}

}  // namespace

// A job that waits for its port while a ToolBox session holds it, deleted
// meanwhile: it ends deleted (ERROR_PRINT_CANCELLED in its record), not as
// one the busy port refused, and nothing of it reaches the printer.
TEST_F(SpoolerJobTest, AJobDeletedWhileASessionHoldsThePortEndsDeleted) {
  constexpr const char16_t* kPrinter = u"Session TQ820";
  ASSERT_TRUE(tarn_AddLocalPort(u"USB001", sim_->port(), 0));
  ASSERT_TRUE(tarn_AddPrinter(kPrinter, kDriver, u"USB001", PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI,
                              FALSE));
  // A session's start answers in the manager's result item; the port opens
  // with the first command and binds the printer's node as it polls, so the
  // start is asked again until the stand-in manager beside the monitor
  // received "done".
  HMODULE stat = LoadLibraryA((dir_ + "/libtarnstat.so").c_str());
  ASSERT_NE(stat, nullptr);
  auto updates = reinterpret_cast<PFN_Update>(GetProcAddress(stat, "TarnStat_Update"));
  ASSERT_NE(updates, nullptr);
  auto lastResult = [&] {
    LONG result = tarnlm::kResultBusy;
    for (DWORD i = 0;; ++i) {
      LONG value = 0;
      if (updates(kPrinter, tarnlm::kItemReadWriteResult, i, &value, sizeof value, nullptr) < 0) return result;
      result = value;
    }
  };
  bool started = false;
  for (int i = 0; i < 300 && !started; ++i) {
    PortCommand(kPrinter, tarnlm::kCmdToolBoxStart);
    started = lastResult() == tarnlm::kResultDone;
    if (!started) std::this_thread::sleep_for(100ms);
  }
  FreeLibrary(stat);
  ASSERT_TRUE(started) << "the session did not start";
  std::atomic<DWORD> id{0};
  std::thread printing([&] { id = SpoolJob(kPrinter, Job()); });
  // The job says it waits for the port the session holds; then it is deleted.
  DWORD waiting = 0;
  for (int i = 0; i < 3000 && !waiting; ++i) {
    std::this_thread::sleep_for(100ms);
    for (DWORD j : tarnplat::SpoolJobIds(kPrinter)) {
      tarnplat::SpoolJob record;
      if (tarnplat::ReadSpoolJob(j, &record) && record.statusText == TARN_JOB_STATUS_PORT_BUSY) waiting = j;
    }
  }
  HANDLE h = nullptr;
  EXPECT_TRUE(waiting != 0 && OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, nullptr) &&
              SetJobW(h, waiting, 0, nullptr, JOB_CONTROL_DELETE))
      << "the job never said it waits for the busy port";
  if (h) ClosePrinter(h);
  printing.join();
  EXPECT_EQ(waiting, id.load());
  tarnplat::SpoolJob record;
  ASSERT_TRUE(tarnplat::ReadSpoolJob(id, &record));
  EXPECT_EQ(tarnplat::PortOutcome::kFailed, record.port);
  EXPECT_EQ(static_cast<DWORD>(ERROR_PRINT_CANCELLED), record.portError);
  PortCommand(kPrinter, tarnlm::kCmdToolBoxEnd);
  for (const tarnsim::JobRecord& r : sim_->Jobs()) EXPECT_EQ(r.bytes, 0u) << "the deleted job reached the printer";
}
