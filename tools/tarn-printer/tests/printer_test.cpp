// tarn-printer as a user runs it on a fresh installation: a DEVMODE stored
// and read back, files that are none refused; a job printed through the
// language monitor to the printer simulator, the exit status saying whether
// it printed; and the monitor's SNMPv1 reaching a v1-only snmpd with the
// SNMP library installed by the tool, without TARN_MODULE_PATH.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
using tarntool::testing::EnvChanges;
using tarntool::testing::RunTool;
using tarntool::testing::ToolRun;

const std::string kTool = TARN_PRINTER_PROGRAM;
constexpr const char* kDriver = "Venspar TQ820 d";
constexpr const char* kDriverDir = "C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3";
constexpr const char* kMonitor = "Stelvane Language Monitor";
constexpr const char* kDataFile = "VTQ820D.DDD";
// Settings the monitor reads from the environment: the SNMP agent's port.
constexpr const char* kSnmpPortVariable = "TARN_SNMP_PORT";
// ... and the printer's raw TCP port, where PJL texts go on TCP/IP queues.
constexpr const char* kRawPortVariable = "TARN_RAW_PORT";

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), f.get()));
}

class PrinterToolTest : public ::testing::Test {
 protected:
  // The tool runs as the demo runs it: no module path of the build's.
  ToolRun Tool(const std::vector<std::string>& args, EnvChanges env = {}) {
    env.emplace("TARN_MODULE_PATH", std::nullopt);
    return RunTool(kTool, args, env, fs::path(root_.path()) / "tool");
  }
  void Ok(const std::vector<std::string>& args, EnvChanges env = {}) {
    const ToolRun run = Tool(args, std::move(env));
    ASSERT_EQ(0, run.status) << args[0] << ": " << run.err;
  }
  // The driver, its files put into its folder first.
  void InstallDriver() {
    std::string dir;
    ASSERT_TRUE(tarn_MapPath(tarn_FromUtf8(kDriverDir), dir));
    fs::create_directories(dir);
    for (const char* module : {"libtarndraw.so", "libtarnui.so"})
      fs::copy_file(fs::path(TARN_MODULE_DIR) / module, fs::path(dir) / module);
    fs::copy_file(fs::path(TARN_MODEL_DIR) / kDataFile, fs::path(dir) / kDataFile);
    Ok({"install-driver", kDriver, kDriverDir, "tarndraw.dll", kDataFile, "tarnui.dll"});
  }
  // The driver with its language monitor, as scripts/demo installs it.
  void InstallMonitoredDriver() {
    InstallDriver();
    Ok({"install-snmp", std::string(TARN_MODULE_DIR) + "/libtarnsnmp.so"});
    std::string dir;
    ASSERT_TRUE(tarn_MapPath(tarn_FromUtf8(kDriverDir), dir));
    fs::copy_file(std::string(TARN_MODULE_DIR) + "/libtarnlm.so", fs::path(dir) / "libtarnlm.so");
    Ok({"monitor", kDriver, kMonitor, "tarnlm.dll"});
  }


  // "Network TQ820", monitored, on a standard TCP/IP port to the printer
  // simulator, whose agent speaks SNMPv1 with the monitor's community.
  void AddNetworkPrinter() {
    InstallMonitoredDriver();
    tarnprinter_testing::SetReadCommunity(kCommunity);
    tarnsim::ServerOptions options;
    options.logFolder = fs::path(root_.path()) / "simlog";
    options.stateFile = fs::path(root_.path()) / "state.txt";
    printer_ = std::make_unique<tarnsim::Server>(options);
    std::string why;
    ASSERT_TRUE(printer_->Start(&why)) << why;
    agent_ = std::make_unique<tarntest::PrinterSnmpd>(tarntest::PrinterSnmpdParams::V1Only(kCommunity),
                                                      options.stateFile, printer_->printer().DeviceIdText());
    ASSERT_TRUE(agent_->Start(&why)) << why;
    Ok({"add", "Network TQ820", kDriver, "IP_sim", "--tcp", "127.0.0.1:" + std::to_string(printer_->port())});
  }

  static constexpr char kCommunity[] = "tool-community";
  tarn::testing::TempRoot root_;
  std::unique_ptr<tarnsim::Server> printer_;
  std::unique_ptr<tarntest::PrinterSnmpd> agent_;
};

// A loopback TCP port bound by nobody's listener: a connection to it is
// refused for as long as this lives.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~RefusingPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A DEVMODE of 220 bytes and a private part of 36, as the file holds it.
std::vector<std::uint8_t> SomeDevmode() {
  std::vector<std::uint8_t> bytes(sizeof(DEVMODEW) + 36, 0);
  auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
  std::memcpy(dm->dmDeviceName, u"Office TQ820", sizeof u"Office TQ820");
  dm->dmSpecVersion = 0x401;
  dm->dmSize = sizeof(DEVMODEW);
  dm->dmDriverExtra = 36;
  dm->dmFields = DM_COPIES;
  dm->dmCopies = 4;
  for (std::size_t i = sizeof(DEVMODEW); i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// The printer's DEVMODE as the spooler hands it out: its bytes.
std::vector<std::uint8_t> StoredDevmode(const char16_t* printer) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr)) return {};
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed ? needed : 1);
  std::vector<std::uint8_t> bytes;
  if (GetPrinterW(h, 2, buffer.data(), needed, &needed)) {
    const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pDevMode;
    if (dm != nullptr) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(dm);
      bytes.assign(p, p + dm->dmSize + dm->dmDriverExtra);
    }
  }
  ClosePrinter(h);
  return bytes;
}

// `devmode` stores the file's DEVMODE, which the spooler then hands out
// byte for byte; files that hold none are refused, saying why, and leave
// the printer's DEVMODE as it was.
TEST_F(PrinterToolTest, DevmodeRoundTripsAndRefusesWhatIsNone) {
  InstallDriver();
  Ok({"add", "Office TQ820", kDriver, "LPT1:"});
  const fs::path dir(root_.path());
  const std::vector<std::uint8_t> devmode = SomeDevmode();
  WriteFile(dir / "office.dm", devmode);
  Ok({"devmode", "Office TQ820", (dir / "office.dm").string()});
  EXPECT_TRUE(StoredDevmode(u"Office TQ820") == devmode);

  std::vector<std::uint8_t> longer = devmode;
  longer.push_back(0);
  WriteFile(dir / "longer.dm", longer);
  WriteFile(dir / "short.dm", std::vector<std::uint8_t>(devmode.begin(), devmode.begin() + 40));
  WriteFile(dir / "cut.dm", std::vector<std::uint8_t>(devmode.begin(), devmode.begin() + 230));
  const std::string text = "This is a letter, not a DEVMODE; its bytes make no sizes that fit it at all.\n";
  std::vector<std::uint8_t> foreign;
  for (int i = 0; i < 4; ++i) foreign.insert(foreign.end(), text.begin(), text.end());
  WriteFile(dir / "letter.txt", foreign);
  fs::create_directory(dir / "folder.dm");
  struct Case {
    const char* file;
    const char* says;
  } cases[] = {{"missing.dm", "cannot read"},           {"folder.dm", "cannot read"},
               {"short.dm", "holds no DEVMODE"},        {"letter.txt", "holds no DEVMODE"},
               {"cut.dm", "shorter than the DEVMODE"}, {"longer.dm", "longer than the DEVMODE"}};
  for (const Case& c : cases) {
    const ToolRun run = Tool({"devmode", "Office TQ820", (dir / c.file).string()});
    EXPECT_EQ(1, run.status) << c.file;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.file << ": " << run.err;
    EXPECT_NE(run.err.find(c.file), std::string::npos) << "names the file: " << run.err;
  }
  EXPECT_TRUE(StoredDevmode(u"Office TQ820") == devmode);
}

// A language monitor is named only with a module that is one: a file that
// loads as no module (the model file) and a module without the monitor's
// entry point (the plug-in) are refused, saying which, and the driver keeps
// no monitor; the monitor's own module is taken.
TEST_F(PrinterToolTest, AMonitorIsNamedOnlyWithAMonitorsModule) {
  InstallDriver();
  std::string dir;
  ASSERT_TRUE(tarn_MapPath(tarn_FromUtf8(kDriverDir), dir));
  fs::copy_file(std::string(TARN_MODULE_DIR) + "/libtarnlm.so", fs::path(dir) / "libtarnlm.so");
  Ok({"add", "Office TQ820", kDriver, "LPT1:"});
  const struct {
    const char* file;
    const char* says;
  } cases[] = {
      {kDataFile, "monitor failed: VTQ820D.DDD cannot be loaded as a module (error 193)"},
      {"tarnui.dll", "monitor failed: tarnui.dll is no language monitor: the module has no InitializePrintMonitor2 "
                     "(error 127)"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Tool({"monitor", kDriver, "Other Monitor", c.file});
    EXPECT_EQ(1, run.status) << c.file;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    const ToolRun shown = Tool({"show", "Office TQ820"});
    EXPECT_NE(shown.out.find("monitor: \n"), std::string::npos) << shown.out;
  }
  Ok({"monitor", kDriver, kMonitor, "tarnlm.dll"});
  const ToolRun shown = Tool({"show", "Office TQ820"});
  EXPECT_NE(shown.out.find(std::string("monitor: ") + kMonitor + "\n"), std::string::npos) << shown.out;

  // A monitor's file replaced by one that is no module after it was named:
  // the job fails with the loader's error, explained.
  tarnsim::ServerOptions options;
  options.logFolder = fs::path(root_.path()) / "simlog";
  tarnsim::Server printer(options);
  std::string why;
  ASSERT_TRUE(printer.Start(&why)) << why;
  Ok({"add", "USB TQ820", kDriver, "USB001", "--local", std::to_string(printer.port())});
  fs::copy_file(fs::path(dir) / kDataFile, fs::path(dir) / "libtarnlm.so", fs::copy_options::overwrite_existing);
  const fs::path job = fs::path(root_.path()) / "job.prn";
  WriteFile(job, {'j', 'o', 'b'});
  const ToolRun printed = Tool({"print", "USB TQ820", job.string()});
  EXPECT_EQ(1, printed.status);
  EXPECT_NE(printed.err.find("a module cannot be loaded: the language monitor's file is no program "
                             "module, or one it loads is missing (error 193)"),
            std::string::npos)
      << printed.err;
  // A query says the monitor cannot be loaded, not that the value was not
  // found.
  const ToolRun queried = Tool({"query", "USB TQ820", "LM_DisplayLang"});
  EXPECT_EQ(1, queried.status);
  EXPECT_NE(queried.err.find("the driver's language monitor (" + std::string(kMonitor) + ") cannot be loaded from "),
            std::string::npos)
      << queried.err;
  EXPECT_NE(queried.err.find("error 193"), std::string::npos) << queried.err;
}

// install-snmp names what it was given when that is no library file: a
// folder is said to be a folder, a missing file missing.
TEST_F(PrinterToolTest, InstallSnmpSaysWhatItWasGiven) {
  const fs::path dir(root_.path());
  const struct {
    fs::path given;
    std::string says;
  } cases[] = {
      {dir, dir.string() + " is a folder, not a file (give the SNMP library, libtarnsnmp.so)"},
      {dir / "missing.so", (dir / "missing.so").string() + " is missing (give the SNMP library, libtarnsnmp.so)"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Tool({"install-snmp", c.given.string()});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("tarn-printer: install-snmp failed: " + c.says + "\n", run.err);
  }
}

// A job to a queue whose driver names the language monitor, on a USB port
// to the printer simulator: the printer gets every byte and the tool exits
// 0 (with the monitor's threads stopped before it ends); a job whose port
// fails it exits 1, saying so.
TEST_F(PrinterToolTest, PrintSaysWhetherTheJobPrinted) {
  tarnsim::ServerOptions options;
  options.logFolder = fs::path(root_.path()) / "simlog";
  tarnsim::Server printer(options);
  std::string why;
  ASSERT_TRUE(printer.Start(&why)) << why;
  InstallMonitoredDriver();
  Ok({"add", "USB TQ820", kDriver, "USB001", "--local", std::to_string(printer.port())});
  const fs::path job = fs::path(root_.path()) / "job.prn";
  std::vector<std::uint8_t> bytes;
  const std::string body = "\x1b%-12345X@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL;2;0\r\n";
  bytes.assign(body.begin(), body.end());
  for (int i = 0; i < 20000; ++i) bytes.push_back(static_cast<std::uint8_t>('a' + i % 26));
  WriteFile(job, bytes);

  const ToolRun printed = Tool({"print", "USB TQ820", job.string()});
  EXPECT_EQ(0, printed.status) << printed.err;
  const auto jobs = printer.WaitForJobs(1, std::chrono::seconds(30));
  ASSERT_EQ(1u, jobs.size());
  EXPECT_GE(jobs[0].bytes, bytes.size());

  Ok({"knob", "USB001", "StartDocError", "5"});
  const ToolRun failed = Tool({"print", "USB TQ820", job.string()});
  EXPECT_EQ(1, failed.status);
  EXPECT_NE(failed.err.find("print failed"), std::string::npos) << failed.err;

  // A folder or a missing file given as the job: refused, naming it.
  for (const fs::path& unreadable : {fs::path(root_.path()), fs::path(root_.path()) / "missing.prn"}) {
    const ToolRun refused = Tool({"print", "USB TQ820", unreadable.string()});
    EXPECT_EQ(1, refused.status) << refused.err;
    EXPECT_NE(refused.err.find("cannot read " + unreadable.string() + ": "), std::string::npos) << refused.err;
  }
}

// The monitor's SNMPv1 goes out from an installation made by the tool alone
// (the Winsock stand-in beside the SNMP library): a printer whose agent
// speaks SNMPv1 only answers the display-language query by SNMP.
TEST_F(PrinterToolTest, SnmpV1ReachesTheAgentWithoutAModulePath) {
  AddNetworkPrinter();
  if (HasFatalFailure()) return;
  tarntest::PrinterSnmpd& agent = *agent_;

  // The display language's id: 1 (English) as the agent answers it; 0 when
  // no answer came.
  const ToolRun run = Tool({"query", "Network TQ820", "LM_DisplayLang"}, {{kSnmpPortVariable, std::to_string(agent.port())}});
  ASSERT_EQ(0, run.status) << run.err;
  // The number alone: its bytes are no text to print.
  EXPECT_EQ("number: 1\n", run.out) << "answered by SNMP";
}

// A PJL text on a standard TCP/IP queue goes over a raw connection of its
// own: answered when the printer's raw port takes it; when the port refuses
// the connection, or the agent is gone too, the tool names what it can tell
// (never a missing back channel, which such a port never has).
TEST_F(PrinterToolTest, APjlTextOnATcpIpQueueSaysWhyNoReplyCame) {
  AddNetworkPrinter();
  if (HasFatalFailure()) return;
  tarnsim::Server& printer = *printer_;
  tarntest::PrinterSnmpd& agent = *agent_;
  RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  const std::string text = "\x1b%-12345X@PJL INFO STATUS\r\n";
  const auto ask = [&](int rawPort) {
    return Tool({"query", "Network TQ820", "GetPJL:", text},
                {{kSnmpPortVariable, std::to_string(agent.port())}, {kRawPortVariable, std::to_string(rawPort)}});
  };

  const ToolRun answered = ask(printer.port());
  EXPECT_EQ(0, answered.status) << answered.err;
  EXPECT_NE(answered.out.find("CODE="), std::string::npos) << answered.out;

  const ToolRun refused = ask(refusing.port());
  EXPECT_EQ(1, refused.status);
  EXPECT_NE(refused.err.find("answers SNMP, but its raw TCP port took no connection"), std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.err.find("back channel"), std::string::npos) << refused.err;

  agent.Stop();
  const ToolRun unreachable = ask(refusing.port());
  EXPECT_EQ(1, unreachable.status);
  EXPECT_NE(unreachable.err.find("not reachable"), std::string::npos) << unreachable.err;
}

}  // namespace
