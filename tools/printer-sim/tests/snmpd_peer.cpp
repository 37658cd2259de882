/*
 * Runs a real snmpd on a loopback UDP port, with its configuration, log, pid file and persistent
 * state in a temporary folder. A start first settles the folder and the port, because the
 * configuration text has to name the port; it then writes that text, forks the agent and probes it
 * until it answers. Stopping ends and reaps the process but leaves folder and port in place, so
 * the same object can be started again; the destructor removes the folder.
 */
#include "snmpd_peer.h"

#include "tarnsim/printer_description.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

namespace tarntest {
namespace {

constexpr char kSnmpd[] = "/usr/sbin/snmpd";
// The agent is waited for while its process runs (one that ends fails the
// start at once); only an agent that never answers meets this limit, far
// past any start on a busy machine.
constexpr auto kStartLimit = std::chrono::minutes(5);

std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarn-snmpd-XXXXXX";
  // mkdtemp writes the final name over the X characters, so it needs a writable, null-terminated
  // buffer. An empty result means that the folder could not be made.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

// Binds a throwaway UDP socket to the family's loopback address to see whether the port is free
// there. The socket is closed again at once so that the agent can take the port.
bool Bindable(int family, std::uint16_t port) {
  const int s = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  bool ok;
  if (family == AF_INET) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  } else {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    a.sin6_addr = in6addr_loopback;
    ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  close(s);
  return ok;
}

// An SNMPv3 GET without user or engine ID, marked reportable: the agent
// answers it with a Report carrying its engine ID (engine discovery).
const unsigned char kDiscoveryProbe[] = {
    0x30, 0x37, 0x02, 0x01, 0x03,                                      // message, version 3
    0x30, 0x0D, 0x02, 0x01, 0x01, 0x02, 0x02, 0x05, 0xDC,              // id 1, max size 1500
    0x04, 0x01, 0x04, 0x02, 0x01, 0x03,                                // reportable, USM
    0x04, 0x10, 0x30, 0x0E, 0x04, 0x00, 0x02, 0x01, 0x00, 0x02, 0x01,  // USM: no engine,
    0x00, 0x04, 0x00, 0x04, 0x00, 0x04, 0x00,                          // no user, no keys
    0x30, 0x11, 0x04, 0x00, 0x04, 0x00,                                // scoped PDU
    0xA0, 0x0B, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x00};  // GET, no bindings

}  // namespace

std::uint16_t FreeUdpPort() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    std::uint16_t port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
    close(s);
    if (port != 0 && Bindable(AF_INET6, port)) return port;
  }
  return 0;
}

SnmpdProcess::~SnmpdProcess() {
  // The agent has to be gone before its folder is removed, as it keeps its log and state there.
  Stop();
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    if (ec) std::fprintf(stderr, "could not remove %s\n", dir_.c_str());
  }
}

// A caller that needs the port for its configuration calls this before Start. Start calls it
// again, and the folder that is already set makes it return without choosing another port.
bool SnmpdProcess::Prepare(std::string* why) {
  if (!dir_.empty()) return true;
  dir_ = MakeTempDir();
  if (dir_.empty()) {
    *why = "no temporary directory";
    return false;
  }
  port_ = FreeUdpPort();
  if (port_ == 0) {
    *why = "no free UDP port on 127.0.0.1 and [::1]";
    return false;
  }
  return true;
}

bool SnmpdProcess::Start(const std::string& config, std::string* why, const std::vector<std::string>& extraArgs) {
  if (running()) return true;
  if (!Prepare(why)) return false;
  // The configuration is written once: a restart uses the file from the first start and ignores
  // `config`.
  if (!configWritten_) {
    std::ofstream conf(dir_ + "/agent.conf");
    conf << config;
    // Closing flushes the stream, so the check below also catches a write that fails only then.
    conf.close();
    if (!conf) {
      *why = "cannot write " + dir_ + "/agent.conf";
      return false;
    }
    configWritten_ = true;
  }
  const std::string persistent = dir_ + "/persist";
  // With -C snmpd reads no configuration but what -c lists, so the file in its persistent folder
  // is named here as well.
  const std::string configs = dir_ + "/agent.conf," + persistent + "/snmpd.conf";
  const std::string log = dir_ + "/snmpd.log";
  const std::string pidfile = dir_ + "/snmpd.pid";
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    *why = "fork failed";
    return false;
  }
  if (pid == 0) {
    // The agent must not outlive the test program.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent ended before prctl took effect, no death signal would come. The child then has
    // another parent than the one noted before the fork, and gives up.
    if (getppid() != parent) _exit(127);
    setenv("MIBS", "", 1);
    setenv("SNMP_PERSISTENT_DIR", persistent.c_str(), 1);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    // The -f keeps snmpd in the foreground, so the forked pid stays the agent's own and can be
    // waited for and signalled.
    std::vector<const char*> argv = {kSnmpd, "-f", "-Lf", log.c_str(), "-C", "-c", configs.c_str(),
                                     "-p", pidfile.c_str()};
    for (const std::string& a : extraArgs) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    execv(kSnmpd, const_cast<char* const*>(argv.data()));
    // Reached only when execv fails. _exit leaves the test program's exit handlers and buffered
    // output alone, and WaitReady sees the child end.
    _exit(127);
  }
  pid_ = pid;
  if (!WaitReady(why)) {
    Stop();
    return false;
  }
  return true;
}

// UDP has no connection to test, so an answer to the probe is the sign that the agent is up. A
// probe sent before it listens is lost, hence a new one each turn; at 200 ms a turn the five
// minutes allow about 1500.
bool SnmpdProcess::WaitReady(std::string* why) {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    *why = "no socket";
    return false;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port_);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto limit = std::chrono::steady_clock::now() + kStartLimit;
  bool ready = false;
  while (!ready && std::chrono::steady_clock::now() < limit) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The process has been reaped, so its pid must not be signalled again: with -1 the Stop that
      // follows in Start does nothing.
      pid_ = -1;
      *why = "snmpd ended at start: " + log();
      close(s);
      return false;
    }
    sendto(s, kDiscoveryProbe, sizeof kDiscoveryProbe, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, 200) == 1) {
      unsigned char buf[512];
      ready = recv(s, buf, sizeof buf, 0) > 0;
    }
  }
  close(s);
  if (!ready) *why = "snmpd did not answer: " + log();
  return ready;
}

// Asks with SIGTERM and looks 100 times, 20 ms apart, so the agent has about two seconds to end by
// itself. After that SIGKILL ends it, and the blocking wait reaps it.
void SnmpdProcess::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

// Gives an empty text when there is no log yet.
std::string SnmpdProcess::log() const {
  std::ifstream in(dir_ + "/snmpd.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

PrinterSnmpdParams PrinterSnmpdParams::V1Only(std::string community) {
  PrinterSnmpdParams p;
  p.community = std::move(community);
  // Leaving out the user keeps the createUser and rouser lines out of the configuration.
  p.user.reset();
  return p;
}

PrinterSnmpdParams PrinterSnmpdParams::V3Only(tarnsim::SnmpV3User user) {
  PrinterSnmpdParams p;
  p.community.clear();
  p.user = std::move(user);
  return p;
}

PrinterSnmpd::PrinterSnmpd(PrinterSnmpdParams params, std::filesystem::path stateFile, std::string deviceId)
    : params_(std::move(params)), stateFile_(std::move(stateFile)), deviceId_(std::move(deviceId)) {}

bool PrinterSnmpd::Start(std::string* why) {
  // This has to come first: the port is 0 or unset until the process is prepared.
  if (!process_.Prepare(why)) return false;
  tarnsim::PrinterDescription description;
  if (!params_.description.empty() && !tarnsim::LoadPrinterDescription(params_.description, &description, why)) {
    return false;
  }
  tarnsim::SnmpAgentConfig config;
  config.port = process_.port();
  config.community = params_.community;
  config.writeCommunity = params_.writeCommunity;
  config.user = params_.user;
  config.engineId = params_.engineId;
  // The first ID that is not empty wins: the one in the parameters, then the description's, then
  // the one given to the constructor.
  config.deviceId = !params_.deviceId.empty()      ? params_.deviceId
                    : !description.deviceId.empty() ? description.deviceId
                                                    : deviceId_;
  config.stateFile = stateFile_;
  config.simProgram = TARN_PRINTER_SIM_PROGRAM;
  // Points to a local, which is enough because the configuration text is built before this method
  // returns.
  config.description = &description;
  return process_.Start(tarnsim::SnmpdConfigText(config), why,
                        {"-I", "-" + std::string(tarnsim::kSnmpdHostModules)});
}

}  // namespace tarntest
