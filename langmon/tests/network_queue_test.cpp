// A queue on a standard TCP/IP port whose driver names the language monitor,
// with the simulator's raw port and its snmpd as the network printer: its
// jobs are wrapped once the printer is known by its SNMP device ID, and
// value-name commands through the spooler's GetPrinterDataW (which hands a
// name the printer does not hold to the monitor) answer "IsWakeup",
// "GetPJL:" queries (never anything else) and the display language by SNMP.
#include <gtest/gtest.h>

#include <tarnplat/tarnspool.h>
#include <tarnplat/winspool.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "clients_fixture.h"
#include "monitor_settings.h"
#include "sim_peer.h"
#include "snmpd_peer.h"
#include "tarnsim/server.h"

namespace tarnlm::testing {
namespace {

using tarntest::PrinterSnmpd;
using tarntest::PrinterSnmpdParams;

constexpr const char16_t* kDriver = u"QV Venspar TQ820 d PCL 6";
constexpr const char16_t* kDriverDir = u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3";
constexpr const char16_t* kQueuePrinter = u"Network TQ820";
constexpr const char16_t* kQueueRegisteredModel =
    u"SOFTWARE\\Tamber Quillon\\Stelvane-AP\\Printers\\Venspar TQ820 d PCL 6\\Status Variables";
constexpr char kQueueCommunity[] = "values-community";
using tarnlm::testing::ReadAll;

TEST(PassThroughFilter, OnlyQueriesOneALinePass) {
  struct Case {
    std::string text;
    bool allowed;
  } cases[] = {
      {"@PJL INFO STATUS\r\n", true},
      {kUelText + "@PJL INFO STATUS\r\n" + kUelText, true},
      {"@PJL INQUIRE COPIES\r\n@PJL DINQUIRE LANG\r\n", true},
      {"@PJL USTATUS DEVICE=ON\n@PJL ECHO hello there\n", true},
      {"@PJL INFO ID", true},
      {"@PJL SET COPIES=2\r\n", false},
      {"@PJL INFO STATUS\r\n@PJL SET LANG=FRENCH\r\n", false},
      {"@PJL INFO STATUS @PJL SET COPIES=2\r\n", false},
      {"@PJL ENTER LANGUAGE=PCLXL\r\n", false},
      {"@PJL DEFAULT COPIES=3\r\n", false},
      {"@PJL INITIALIZE\r\n", false},
      {"@PJL info status\r\n", false},
      {"@PJLINFO STATUS\r\n", false},
      {"@PJL\r\n", false},
      {"hello\r\n", false},
      {"@PJL INFO STATUS\f", false},
      {"@PJL ECHO \x04\r\n", false},
      {"\x1B" "E@PJL INFO STATUS\r\n", false},
      {"", false},
      {"@PJL ECHO " + std::string(kPassThroughMax - 10, 'x'), true},
      {"@PJL ECHO " + std::string(kPassThroughMax - 9, 'x'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(mon_PassThroughAllowed(c.text.data(), c.text.size()), c.allowed) << c.text;
}

class NetworkQueueTest : public ClientsFixture {
 protected:
  void SetUp() override {
    ClientsFixture::SetUp();
    tarn_SetSpoolerCallerAdmin(1);
    ASSERT_TRUE(tarn_InstallPrinterDriver(kDriver, kDriverDir, u"tarndraw.dll", u"VTQ820.DDD", u"tarnui.dll",
                                          u"tarnui.hlp"));
    std::string dir;
    ASSERT_TRUE(tarn_MapPath(kDriverDir, dir));
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(std::string(TARN_MODULE_DIR) + "/libtarnlm.so", dir + "/libtarnlm.so",
                               std::filesystem::copy_options::overwrite_existing);
    InstallSnmpLibrary();
    ASSERT_TRUE(tarn_SetPrinterDriverMonitor(kDriver, u"Stelvane Language Monitor", u"tarnlm.dll"));
    SetTextSetting(PMC_READ_COMMUNITY_VALUE_NAME, kQueueCommunity);

    net_.Start(root_, PrinterSnmpdParams::V1Only(kQueueCommunity));
    raw_ = std::make_unique<ScopedEnv>(kRawTcpPortSetting, std::to_string(net_.server->port()));
    ASSERT_TRUE(tarn_AddTcpPort(u"IP_sim", u"127.0.0.1", net_.server->port()));
    ASSERT_TRUE(tarn_AddPrinter(kQueuePrinter, kDriver, u"IP_sim", 0, FALSE)) << GetLastError();
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kQueuePrinter), &printer_, nullptr));
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    tarn_ClosePrinterPorts();
    tarn_SetSpoolerCallerAdmin(-1);
  }
  // GetPrinterDataW of a value name; the answer's bytes (the buffer's size
  // when the call told none) and the call's result.
  DWORD Get(std::u16string_view name, std::vector<BYTE>* out, DWORD size = 1024, const std::string& pjl = "") {
    // A "GetPJL:" text sits right behind the name's characters, 8 bits each.
    std::vector<char16_t> buffer(name.begin(), name.end());
    std::vector<char> bytes(pjl.begin(), pjl.end());
    bytes.resize(bytes.size() + 2, '\0');
    const size_t extra = (bytes.size() + 1) / 2;
    buffer.resize(buffer.size() + extra + 1, 0);
    std::memcpy(buffer.data() + name.size(), bytes.data(), bytes.size());
    out->assign(size, 0xEE);
    DWORD type = 0, needed = 0;
    return GetPrinterDataW(printer_, buffer.data(), &type, size ? out->data() : nullptr, size, &needed);
  }

  // "Bound TQ820" on the same port, with the status manager beside the
  // monitor binding its node.
  void AddBoundPrinter() {
    std::string dir;
    ASSERT_TRUE(tarn_MapPath(kDriverDir, dir));
    std::filesystem::copy_file(std::string(TARNSTAT_DIR) + "/libtarnstat.so", dir + "/libtarnstat.so",
                               std::filesystem::copy_options::overwrite_existing);
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kQueueRegisteredModel, 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &k, nullptr));
    RegCloseKey(k);
    ASSERT_TRUE(tarn_AddPrinter(u"Bound TQ820", kDriver, u"IP_sim",
                                PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
  }

  NetworkPrinter net_;
  std::unique_ptr<ScopedEnv> raw_;
  HANDLE printer_ = nullptr;
};

TEST_F(NetworkQueueTest, IsWakeupAnswers330) {
  std::vector<BYTE> out;
  ASSERT_EQ(Get(u"IsWakeup", &out), static_cast<DWORD>(ERROR_SUCCESS));
  DWORD v = 0;
  std::memcpy(&v, out.data(), sizeof v);
  EXPECT_EQ(v, kIsWakeupAnswer);
  EXPECT_EQ(Get(u"IsWakeupX", &out), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "exact names only";
  EXPECT_EQ(Get(u"No such command", &out), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Get(u"IsWakeup", &out, 2), static_cast<DWORD>(ERROR_MORE_DATA)) << "a buffer too small for the answer";
}

TEST_F(NetworkQueueTest, GetPjlPassesQueriesAndRefusesSettings) {
  std::vector<BYTE> out;
  ASSERT_EQ(Get(u"GetPJL:", &out, 1024, kUelText + "@PJL INFO STATUS\r\n"), static_cast<DWORD>(ERROR_SUCCESS));
  std::string reply(reinterpret_cast<const char*>(out.data()));
  EXPECT_EQ(reply.rfind("@PJL INFO STATUS", 0), 0u) << reply;
  EXPECT_NE(reply.find("CODE="), std::string::npos) << reply;

  // A setting never reaches the printer: no answer, the buffer holds nothing.
  const auto jobsBefore = net_.server->Jobs().size();
  ASSERT_EQ(Get(u"GetPJL:", &out, 1024, "@PJL SET LANG=FRENCH\r\n"), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data())), "");
  ASSERT_EQ(Get(u"GetPJL:", &out, 1024, "@PJL INFO STATUS\r\n@PJL SET LANG=FRENCH\r\n"),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data())), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto jobs = net_.server->Jobs();
  for (size_t i = jobsBefore; i < jobs.size(); ++i) {
    std::ifstream f(std::filesystem::path(root_.path()) / "simlog" / jobs[i].file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("SET LANG"), std::string::npos) << bytes;
  }
}

TEST_F(NetworkQueueTest, DisplayLanguageComesBySnmp) {
  std::vector<BYTE> out;
  ASSERT_EQ(Get(u"LM_DisplayLang", &out), static_cast<DWORD>(ERROR_SUCCESS));
  WORD id = 0;
  std::memcpy(&id, out.data(), sizeof id);
  EXPECT_EQ(id, 1);  // English
  ASSERT_EQ(Get(u"LM_DisplayLangStatus", &out), static_cast<DWORD>(ERROR_SUCCESS));
  DWORD status = 99;
  std::memcpy(&status, out.data(), sizeof status);
  EXPECT_EQ(status, kQueryAnswered);

  // No answer: status 1906 (or 1167 when the device ID went too), id 0.
  net_.agent->Stop();
  ASSERT_EQ(Get(u"LM_DisplayLang", &out), static_cast<DWORD>(ERROR_SUCCESS));
  std::memcpy(&id, out.data(), sizeof id);
  EXPECT_EQ(id, 0);
  ASSERT_EQ(Get(u"LM_DisplayLangStatus", &out), static_cast<DWORD>(ERROR_SUCCESS));
  std::memcpy(&status, out.data(), sizeof status);
  EXPECT_TRUE(status == kQueryNoAnswer || status == kQueryNoCommunication) << status;
}

TEST_F(NetworkQueueTest, AJobOfABoundNetworkPrinterIsWrapped) {
  // The status manager beside the monitor binds the printer's node.
  AddBoundPrinter();
  if (HasFatalFailure()) return;
  const std::string body = kUelText + "@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL;2;0\r\n" + std::string(300, 'x');
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Bound TQ820"), &h, nullptr));
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Report"), nullptr, nullptr};
  EXPECT_NE(0u, StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)));
  DWORD written = 0;
  EXPECT_TRUE(WritePrinter(h, const_cast<char*>(body.data()), static_cast<DWORD>(body.size()), &written));
  EXPECT_TRUE(EndDocPrinter(h));
  ClosePrinter(h);
  const auto jobs = net_.server->WaitForJobs(1, std::chrono::minutes(5));
  ASSERT_EQ(jobs.size(), 1u);
  const std::string got = ReadAll(net_.server->logFolder() / jobs[0].file);
  // The job's own stream carries no job identity: the monitor's attribute
  // line with one goes first.
  const std::string header = kUelText + "@PJL SET JOBATTR=\"@JCID=";
  EXPECT_EQ(got.rfind(header, 0), 0u) << got.substr(0, 80);
  EXPECT_NE(got.find(") HP-PCL XL;2;0\r\n" + std::string(300, 'x')), std::string::npos);
}

// A job printed through the standard TCP/IP port is followed through the
// printer's job table: the printer names the job's row after the identity
// the monitor gave it, the monitor sees the row done, reports the job's last
// page to the spooler once, and the port's queries answer again (no job is
// listed any longer).
TEST_F(NetworkQueueTest, ANetworkJobIsFollowedUntilThePrinterEndsIt) {
  AddBoundPrinter();
  if (HasFatalFailure()) return;
  ClosePrinter(printer_);
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Bound TQ820"), &printer_, nullptr));
  const std::string body = kUelText + "@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL;2;0\r\n" + std::string(300, 'x') + kUelText;
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Report"), nullptr, nullptr};
  const DWORD jobId = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(0u, jobId);
  DWORD written = 0;
  EXPECT_TRUE(WritePrinter(printer_, const_cast<char*>(body.data()), static_cast<DWORD>(body.size()), &written));
  EXPECT_TRUE(EndDocPrinter(printer_));
  const auto jobs = net_.server->WaitForJobs(1, std::chrono::minutes(5));
  ASSERT_EQ(jobs.size(), 1u);
  const std::string got = ReadAll(net_.server->logFolder() / jobs[0].file);
  const std::string attribute = "@PJL SET JOBATTR=\"@JCID=";
  const size_t at = got.find(attribute);
  ASSERT_NE(at, std::string::npos) << got.substr(0, 80);
  const std::string id = got.substr(at + attribute.size(), got.find('"', at + attribute.size()) - at - attribute.size());
  const std::vector<tarnsim::JobRow> rows = net_.server->printer().JobRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, id) << "the printer's row carries the job's identity";
  EXPECT_EQ(rows[0].state, tarnsim::kJobRowDone);

  // The monitor follows the row to its end: the spooler hears of the last page once.
  auto ejected = [jobId] {
    tarnplat::SpoolJob job;
    if (!tarnplat::ReadSpoolJob(jobId, &job)) return size_t{0};
    return static_cast<size_t>(std::count(job.controls.begin(), job.controls.end(),
                                          static_cast<DWORD>(JOB_CONTROL_LAST_PAGE_EJECTED)));
  };
  // Minutes at most: the wait ends once the report is there.
  for (int i = 0; i < 6000 && ejected() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ejected(), 1u) << "the job's end was seen in the printer's job table";
  // No job is listed any more: the port's queries answer again.
  std::vector<BYTE> out;
  DWORD status = kQueryNoAnswer;
  for (int i = 0; i < 3000 && status != kQueryAnswered; ++i) {
    ASSERT_EQ(Get(u"LM_DisplayLang", &out), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(Get(u"LM_DisplayLangStatus", &out), static_cast<DWORD>(ERROR_SUCCESS));
    std::memcpy(&status, out.data(), sizeof status);
    if (status != kQueryAnswered) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(status, kQueryAnswered);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(ejected(), 1u) << "reported once";
}

// A printer whose raw port takes jobs but which has no SNMP agent (its SNMP
// port takes every datagram and answers none): each job goes out whole, as
// it is, once the header's hold-back is over, and EndDocPrinter does not wait
// for the printer's table. (The time each job took is recorded with the
// test's result: about the hold-back, made 1 s here, for both.)
TEST_F(NetworkQueueTest, JobsReachAPrinterWithoutAnAgent) {
  SetMonitorWait(kTcpIpStatusWaitValue, 1000);
  AddBoundPrinter();
  if (HasFatalFailure()) return;
  const int silent = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t length = sizeof a;
  getsockname(silent, reinterpret_cast<sockaddr*>(&a), &length);
  ScopedEnv snmp(kSnmpPortSetting, std::to_string(ntohs(a.sin_port)));
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Bound TQ820"), &h, nullptr));
  for (int job = 0; job < 2; ++job) {
    const std::string body = kUelText + "@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL;2;0\r\n" +
                             std::string(300, static_cast<char>('a' + job));
    const auto start = std::chrono::steady_clock::now();
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Report"), nullptr, nullptr};
    ASSERT_NE(0u, StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)));
    DWORD written = 0;
    EXPECT_TRUE(WritePrinter(h, const_cast<char*>(body.data()), static_cast<DWORD>(body.size()), &written));
    EXPECT_TRUE(EndDocPrinter(h));
    const auto jobs = net_.server->WaitForJobs(static_cast<size_t>(job) + 1, std::chrono::minutes(5));
    ASSERT_EQ(jobs.size(), static_cast<size_t>(job) + 1);
    RecordProperty("job" + std::to_string(job + 1) + "_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count()));
    const std::string got = ReadAll(net_.server->logFolder() / jobs[static_cast<size_t>(job)].file);
    EXPECT_NE(got.find(") HP-PCL XL;2;0\r\n" + std::string(300, static_cast<char>('a' + job))), std::string::npos)
        << "job " << job;
  }
  ClosePrinter(h);
  close(silent);
}

// A long job the printer keeps printing (its row held) is followed; then the
// printer's agent stops answering (switched off, its raw port still taking
// data): its SNMP port takes every datagram and answers none. The polling
// thread's questions to the silent agent hold up neither the next job, which
// goes out whole once its own header hold-back is over, nor the ports'
// close. Each step waits for what it is about (the agent asked, the job at
// the printer, the close returned) for minutes at most; the times are only
// recorded with the test's result (the next job within the hold-back, made
// 3 s here, the close within a second).
TEST_F(NetworkQueueTest, APrinterThatGoesSilentWhileFollowedHoldsNeitherTheNextJobNorTheClose) {
  constexpr auto kEventLimit = std::chrono::minutes(5);
  SetMonitorWait(kTcpIpStatusWaitValue, 3000);
  AddBoundPrinter();
  if (HasFatalFailure()) return;
  net_.server->printer().UpdateInfo([](tarnsim::PrinterInfo& info) { info.holdJobs = true; });
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Bound TQ820"), &h, nullptr));
  auto send = [&](char fill) {
    const std::string body =
        kUelText + "@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL;2;0\r\n" + std::string(300, fill) + kUelText;
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Report"), nullptr, nullptr};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(0u, StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)));
    DWORD written = 0;
    EXPECT_TRUE(WritePrinter(h, const_cast<char*>(body.data()), static_cast<DWORD>(body.size()), &written));
    EXPECT_TRUE(EndDocPrinter(h));
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };
  send('a');
  ASSERT_EQ(net_.server->WaitForJobs(1, kEventLimit).size(), 1u);
  // The printer shows the job printing, and the monitor follows it.
  const std::vector<tarnsim::JobRow> rows = net_.server->printer().JobRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].state, tarnsim::kJobRowDone);
  // The agent goes silent: its port takes the questions and answers none.
  const USHORT agentPort = net_.agent->port();
  net_.agent->Stop();
  SilentAgent silent("127.0.0.1", agentPort);
  ASSERT_EQ(silent.port(), agentPort) << "the silent agent has the agent's port";
  ASSERT_TRUE(silent.WaitAsked(1)) << "the polling thread asks the silent agent";

  RecordProperty("next_job_ms", send('b'));
  const auto jobs = net_.server->WaitForJobs(2, kEventLimit);
  ASSERT_EQ(jobs.size(), 2u) << "the next job reached the printer";
  const std::string got = ReadAll(net_.server->logFolder() / jobs[1].file);
  EXPECT_NE(got.find(") HP-PCL XL;2;0\r\n" + std::string(300, 'b')), std::string::npos) << "the next job went out whole";
  ClosePrinter(h);

  // The close, on a thread of its own: it ends, while the agent stays silent.
  const auto start = std::chrono::steady_clock::now();
  auto closed = std::async(std::launch::async, [] { tarn_ClosePrinterPorts(); });
  ASSERT_EQ(closed.wait_for(kEventLimit), std::future_status::ready) << "the close ended";
  closed.get();
  RecordProperty("close_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - start)
                                                  .count()));
}

}  // namespace
}  // namespace tarnlm::testing
