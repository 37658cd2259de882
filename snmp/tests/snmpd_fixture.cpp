#include "snmpd_fixture.h"

#include <tarnsnmp/pmc_log.h>

#include "snmp_test_util.h"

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
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace snmptest {
namespace {

constexpr char kSnmpd[] = "/usr/sbin/snmpd";

// The library loads the socket library from the module folder; a test program
// run by hand finds it there too.
const bool g_module_path = setenv("TARN_MODULE_PATH", TARN_MODULE_DIR, 0) == 0;
constexpr auto kStartLimit = std::chrono::seconds(20);

std::string make_temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarn-snmpd-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

bool bindable(int family, USHORT port) {
  int s = socket(family, SOCK_DGRAM, 0);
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

// An SNMPv1 GET of sysUpTime.0 with the read community, request id 1.
const unsigned char kProbe[] = {0x30, 0x26, 0x02, 0x01, 0x00, 0x04, 0x06, 'p',  'u',  'b',  'l',  'i',  'c',
                                0xA0, 0x19, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x0E,
                                0x30, 0x0C, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x03, 0x00, 0x05, 0x00};

}  // namespace

USHORT free_udp_port() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    USHORT port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
    close(s);
    if (port != 0 && bindable(AF_INET6, port)) return port;
  }
  return 0;
}

void log_to_stdout_when_asked() {
  static bool done = false;
  if (done || !std::getenv("TARN_SNMP_TEST_LOG")) return;
  done = true;
  CPmcLogManager* m = pmc_log_manager();
  m->root()->add_appender(m->get_appender("stdout", "test"));
  m->root()->set_level_mask(PMC_LOG_ALL);
}

Snmpd::Snmpd(std::string engine_id, int rows) : engine_id_(std::move(engine_id)), rows_(rows) {
  log_to_stdout_when_asked();
}

Snmpd::~Snmpd() {
  stop();
  if (!dir_.empty()) {
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir_.c_str());
  }
}

bool Snmpd::write_config(std::string* why) {
  dir_ = make_temp_dir();
  if (dir_.empty()) {
    *why = "no temporary directory";
    return false;
  }
  port_ = free_udp_port();
  if (port_ == 0) {
    *why = "no free UDP port on 127.0.0.1 and [::1]";
    return false;
  }
  std::ofstream conf(dir_ + "/agent.conf");
  const std::string p = std::to_string(port_);
  conf << "agentaddress udp:127.0.0.1:" << p << ",udp6:[::1]:" << p << "\n"
       << "exactEngineID " << engine_id_ << "\n"
       << "dontLogTCPWrappersConnects yes\n"
       << "sysdescr " << kSysDescr << "\n";
  for (const char* c : {kReadCommunity, kBuiltInCommunity}) {
    conf << "rocommunity " << c << " 127.0.0.1\n"
         << "rocommunity6 " << c << " ::1\n";
  }
  conf << "rwcommunity " << kWriteCommunity << " 127.0.0.1\n"
       << "rwcommunity6 " << kWriteCommunity << " ::1\n";
  for (const V3User& u : {kUserMd5Des, kUserShaAes, kUserMd5Auth}) {
    conf << "createUser " << u.name << " " << (u.auth == 1 ? "MD5" : "SHA") << " \"" << u.auth_pass << "\"";
    if (u.level == 2) conf << " " << (u.priv == 1 ? "DES" : "AES") << " \"" << u.priv_pass << "\"";
    conf << "\n" << (u.level == 2 ? "rwuser " : "rouser ") << u.name << (u.level == 2 ? " priv" : " auth") << "\n";
  }
  conf << "override ." << kReadOnlyCell << " integer " << kReadOnlyValue << "\n"
       << "override -rw ." << kWritableCell << " integer " << kWritableValue << "\n"
       << "override ." << kTextCell << " octet_str \"" << kTextValue << "\"\n";
  for (int i = 1; i <= rows_; ++i) conf << "override ." << kTableColumn << "." << i << " integer " << i << "\n";
  conf.close();
  if (!conf) {
    *why = "cannot write " + dir_ + "/agent.conf";
    return false;
  }
  return true;
}

bool Snmpd::start(std::string* why) {
  if (running()) return true;
  if (dir_.empty() && !write_config(why)) return false;
  const std::string persistent = dir_ + "/persist";
  const std::string configs = dir_ + "/agent.conf," + persistent + "/snmpd.conf";
  const std::string log = dir_ + "/snmpd.log";
  const std::string pidfile = dir_ + "/snmpd.pid";
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    *why = "fork failed";
    return false;
  }
  if (pid == 0) {
    // The agent must not outlive the test program.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    setenv("MIBS", "", 1);
    setenv("SNMP_PERSISTENT_DIR", persistent.c_str(), 1);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    execl(kSnmpd, kSnmpd, "-f", "-Lf", log.c_str(), "-C", "-c", configs.c_str(), "-p", pidfile.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  pid_ = pid;
  if (!wait_ready(why)) {
    stop();
    return false;
  }
  return true;
}

bool Snmpd::wait_ready(std::string* why) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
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
      pid_ = -1;
      *why = "snmpd ended at start: " + log();
      close(s);
      return false;
    }
    sendto(s, kProbe, sizeof kProbe, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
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

void Snmpd::stop() {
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

std::string Snmpd::log() const {
  std::ifstream in(dir_ + "/snmpd.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Snmpd* SnmpdSuite::agent_ = nullptr;

void SnmpdSuite::SetUpTestSuite() {
  agent_ = new Snmpd();
  std::string why;
  if (!agent_->start(&why)) {
    delete agent_;
    agent_ = nullptr;
    GTEST_FAIL() << why;
  }
}

void SnmpdSuite::TearDownTestSuite() {
  delete agent_;
  agent_ = nullptr;
}

void SnmpdSuite::SetUp() { ASSERT_NE(agent_, nullptr) << "snmpd did not start"; }

IPmsSnmpTarget* usm_target(const V3User& user, USHORT port, const char* host, IPmcNetworkAddress::EProtocol protocol) {
  IPmsSnmpTarget* t = pms_create_usm_target(nullptr);
  t->set_version(PMS_SNMP_V3);
  t->set_timeout(1000);
  t->set_retries(1);
  auto* a = new FakeAddress(host, port);
  a->set_protocol(protocol);
  t->set_address(a);
  a->destroy();
  IPmsUsmTarget* u = pms_usm_of(t);
  u->set_user(user.name);
  u->set_security_level(user.level);
  u->set_auth_protocol(user.auth);
  u->set_priv_protocol(user.priv);
  u->set_auth_pass_phrase(user.auth_pass);
  u->set_priv_pass_phrase(user.priv_pass);
  return t;
}

}  // namespace snmptest
