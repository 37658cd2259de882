// The monitor's raw TCP client: exchanges with the printer simulator's raw
// port and with scripted peers (answer and close, answer and stay, stay
// silent), the ToolBox keep-alive every ConnectTime rounds, bounded connects,
// IPv6, and the default ports inside a network namespace of its own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clients_fixture.h"
#include "tarnsim/server.h"

namespace tarnlm::testing {
namespace {

using namespace std::chrono_literals;

const std::string kRawUelText = "\x1B%-12345X";

// A one-connection TCP peer on loopback: reads what comes, answers once
// with `answer` after the first bytes, then closes or stays as told.
class Peer {
 public:
  enum class After { kClose, kStay, kSilent };
  Peer(After after, std::string answer, bool ipv6 = false, uint16_t port = 0) : after_(after), answer_(answer) {
    listener_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (ipv6) {
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_addr = in6addr_loopback;
      a.sin6_port = htons(port);
      ok_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    } else {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(port);
      ok_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    sockaddr_storage got{};
    socklen_t len = sizeof got;
    ok_ = ok_ && ::listen(listener_, 2) == 0 && getsockname(listener_, reinterpret_cast<sockaddr*>(&got), &len) == 0;
    port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&got)->sin6_port
                       : reinterpret_cast<sockaddr_in*>(&got)->sin_port);
    if (ok_) thread_ = std::thread([this] { Run(); });
  }
  ~Peer() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  bool ok() const { return ok_; }
  uint16_t port() const { return port_; }
  // Everything the client sent, once the peer has seen the connection end
  // or waited up to `limit` (minutes: the wait ends with the connection).
  std::string Received(std::chrono::milliseconds limit = std::chrono::minutes(5)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done_ && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  void Run() {
    int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) {
      done_ = true;
      return;
    }
    timeval tv{0, 20000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    bool answered = false;
    char buf[512];
    while (!stop_) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n == 0) break;
      if (n > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buf, static_cast<size_t>(n));
      }
      if (n > 0 && !answered && after_ != After::kSilent) {
        answered = true;
        ::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
        if (after_ == After::kClose) break;
      }
    }
    ::close(fd);
    done_ = true;
  }

  After after_;
  std::string answer_;
  int listener_ = -1;
  bool ok_ = false;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false}, done_{false};
  std::mutex mutex_;
  std::string received_;
};

struct ClientCloser {
  void operator()(RawTcpClient* c) const { mon_RawClose(c); }
};
using ClientPtr = std::unique_ptr<RawTcpClient, ClientCloser>;

class RawClientTest : public ClientsFixture {
 protected:
  void UsePort(uint16_t port) {
    port_.reset();  // the old setting is restored before the new one is made
    port_ = std::make_unique<ScopedEnv>(kRawTcpPortSetting, std::to_string(port));
  }
  std::unique_ptr<ScopedEnv> port_;
};

TEST_F(RawClientTest, ConnectTimeDefaultsAndBounds) {
  EXPECT_EQ(mon_ReadConnectTime(), 5u) << "missing";
  struct Case {
    DWORD stored, want;
  } cases[] = {{0, 5}, {1, 1}, {7, 7}, {1000, 1000}, {1001, 1000}, {5000, 1000}};
  for (const Case& c : cases) {
    SetNumberSetting(kConnectTimeKey, kConnectTimeValue, c.stored);
    EXPECT_EQ(mon_ReadConnectTime(), c.want) << c.stored;
  }
}

TEST_F(RawClientTest, PjlRequestToTheSimulatorsRawPort) {
  tarnsim::ServerOptions options;
  options.logFolder = std::filesystem::path(root_.path()) / "simlog";
  tarnsim::Server server(options);
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  UsePort(server.port());
  RawTcpClient* raw = nullptr;
  ASSERT_TRUE(mon_RawOpen(&raw, "127.0.0.1", false));
  ClientPtr client(raw);
  const std::string request = kRawUelText + "@PJL INFO STATUS\r\n";
  ASSERT_TRUE(mon_RawSend(client.get(), reinterpret_cast<const BYTE*>(request.data()),
                          static_cast<DWORD>(request.size())));
  BYTE reply[1024] = {};
  DWORD got = 0;
  ASSERT_TRUE(mon_RawReceive(client.get(), reply, sizeof reply, &got));
  std::string text(reinterpret_cast<char*>(reply), got);
  EXPECT_EQ(text.rfind("@PJL INFO STATUS", 0), 0u) << text;
  EXPECT_NE(text.find("CODE="), std::string::npos) << text;
}

TEST_F(RawClientTest, OneShotExchangeAnswersWhetherThePrinterClosesOrStays) {
  const std::string answer = "@PJL ECHO hello\r\n\f";
  for (Peer::After after : {Peer::After::kClose, Peer::After::kStay}) {
    Peer peer(after, answer);
    ASSERT_TRUE(peer.ok());
    UsePort(peer.port());
    BYTE reply[256] = {};
    DWORD got = 0;
    const std::string request = "@PJL ECHO hello\r\n";
    ASSERT_TRUE(mon_RawSendReceiveOnce("127.0.0.1", reinterpret_cast<const BYTE*>(request.data()),
                                       static_cast<DWORD>(request.size()), reply, sizeof reply, &got))
        << (after == Peer::After::kClose ? "close" : "stay");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), got), answer);
    EXPECT_EQ(peer.Received(), request);
  }
}

// What "bounded" means for the waits of a printer that never answers: they
// end on their own, well within minutes, however busy the machine.
constexpr auto kBoundedWait = std::chrono::minutes(5);

TEST_F(RawClientTest, SilentOrAbsentPrinterFailsWithinBoundedTime) {
  Peer silent(Peer::After::kSilent, "");
  ASSERT_TRUE(silent.ok());
  UsePort(silent.port());
  BYTE reply[64];
  DWORD got = 7;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(mon_RawSendReceiveOnce("127.0.0.1", reinterpret_cast<const BYTE*>("x"), 1, reply, sizeof reply, &got));
  EXPECT_EQ(got, 0u);
  RawTcpClient* raw = nullptr;
  ASSERT_TRUE(mon_RawOpen(&raw, "127.0.0.1", false));
  ClientPtr client(raw);
  EXPECT_FALSE(mon_RawReceive(client.get(), reply, sizeof reply, &got));
  EXPECT_EQ(got, 0u);
  // Bounded: the waits end on their own (a client that waited for ever would
  // not come back at all); the limit is far past any machine's pace.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, kBoundedWait);

  // Nobody listens: the connect fails, and so does a name that resolves to nothing.
  uint16_t closedPort = silent.port();
  client.reset();
  {
    Peer gone(Peer::After::kSilent, "");
    closedPort = gone.port();
  }
  UsePort(closedPort);
  raw = nullptr;
  EXPECT_FALSE(mon_RawOpen(&raw, "127.0.0.1", false));
  mon_RawClose(raw);
  raw = nullptr;
  EXPECT_FALSE(mon_RawOpen(&raw, "no-such-host.invalid", false));
  EXPECT_NE(raw, nullptr);
  if (raw) {
    EXPECT_NE(raw->lastError(), 0);
  }
  mon_RawClose(raw);
  // A printer that never answers the connection: a loopback listener whose
  // queue of connections is full drops every further SYN, so the connect is
  // never answered, refused or reset. The non-blocking connect's wait is
  // bounded.
  {
    const int full = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(full, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(full, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(full, 0), 0);
    ASSERT_EQ(getsockname(full, reinterpret_cast<sockaddr*>(&a), &len), 0);
    // Connections nobody accepts fill the queue (one is all a backlog of 0
    // holds; a few more make sure, their SYNs dropped in turn).
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
      const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      ASSERT_GE(c, 0);
      ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      fillers.push_back(c);
    }
    UsePort(ntohs(a.sin_port));
    t0 = std::chrono::steady_clock::now();
    raw = nullptr;
    EXPECT_FALSE(mon_RawOpen(&raw, "127.0.0.1", false));
    mon_RawClose(raw);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, kBoundedWait);
    for (int c : fillers) ::close(c);
    ::close(full);
  }
}

TEST_F(RawClientTest, KeepAliveEveryConnectTimeRoundsWhileKeepReceiving) {
  SetNumberSetting(kConnectTimeKey, kConnectTimeValue, 2);
  Peer silent(Peer::After::kSilent, "");
  ASSERT_TRUE(silent.ok());
  UsePort(silent.port());
  RawTcpClient* raw = nullptr;
  ASSERT_TRUE(mon_RawOpen(&raw, "127.0.0.1", true));
  ClientPtr client(raw);
  EXPECT_EQ(client->keepAlivePeriod(), 2u);
  BYTE reply[64];
  DWORD got = 0;
  EXPECT_FALSE(mon_RawReceive(client.get(), reply, sizeof reply, &got));
  // Three attempts of five rounds: rounds 2, 4, ..., 14 sent the keep-alive.
  EXPECT_EQ(client->rounds(), kRawReceiveAttempts * kRawReceiveRounds);
  client.reset();
  std::string keepAlives;
  for (int i = 0; i < 7; ++i) keepAlives.append(kRawKeepAlive, kRawKeepAliveLength);
  EXPECT_EQ(silent.Received(), keepAlives);
}

TEST_F(RawClientTest, IPv6Host) {
  Peer peer(Peer::After::kClose, "@PJL ECHO six\r\n\f", true);
  ASSERT_TRUE(peer.ok());
  UsePort(peer.port());
  BYTE reply[64] = {};
  DWORD got = 0;
  ASSERT_TRUE(mon_RawSendReceiveOnce("::1", reinterpret_cast<const BYTE*>("@PJL ECHO six\r\n"), 15, reply,
                                     sizeof reply, &got));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), got), "@PJL ECHO six\r\n\f");
}

// Inside a network namespace of its own (made by re-running this test under
// `unshare -rn`), nothing else can hold the well-known ports: a raw exchange
// and an SNMP request go to ports 9100 and 161 when no setting names others.
constexpr char kInNamespace[] = "TARN_LM_IN_NETNS";

bool LoopbackUp() {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  ifreq req{};
  std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ioctl(fd, SIOCGIFFLAGS, &req) == 0;
  req.ifr_flags |= IFF_UP;
  ok = ok && ioctl(fd, SIOCSIFFLAGS, &req) == 0;
  ::close(fd);
  return ok;
}

TEST_F(RawClientTest, DefaultPortsInsideANetworkNamespace) {
  if (!std::getenv(kInNamespace)) {
    char self[4096] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const std::string filter = "--gtest_filter=RawClientTest.DefaultPortsInsideANetworkNamespace";
    const std::string command = std::string("env ") + kInNamespace + "=1 unshare -rn '" + self + "' " + filter +
                                " >/dev/null 2>&1";
    // First see whether this machine lets us make one at all.
    if (std::system("unshare -rn true >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "no user and network namespace here (unshare -rn refused)";
    EXPECT_EQ(std::system(command.c_str()), 0) << "the test failed inside its namespace: " << command;
    return;
  }
  ASSERT_TRUE(LoopbackUp());
  unsetenv(kRawTcpPortSetting);
  unsetenv(kSnmpPortSetting);
  Peer peer(Peer::After::kClose, "@PJL ECHO default\r\n\f", false, kDefaultRawTcpPort);
  ASSERT_TRUE(peer.ok());
  BYTE reply[64] = {};
  DWORD got = 0;
  ASSERT_TRUE(mon_RawSendReceiveOnce("127.0.0.1", reinterpret_cast<const BYTE*>("@PJL ECHO default\r\n"), 19, reply,
                                     sizeof reply, &got));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), got), "@PJL ECHO default\r\n\f");

  // An SNMP request arrives on UDP port 161 (nobody answers it here).
  int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(kDefaultSnmpPort);
  ASSERT_EQ(::bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  InstallSnmpLibrary();
  SnmpSession* s = mon_CreateSnmpSession("127.0.0.1", "public");
  ASSERT_NE(s, nullptr);
  char text[kSnmpTextSize];
  EXPECT_FALSE(mon_SnmpGet(s, text, nullptr, "1.3.6.1.2.1.1.1.0"));
  mon_SnmpClose(s);
  char datagram[1500];
  EXPECT_GT(::recv(udp, datagram, sizeof datagram, MSG_DONTWAIT), 0);
  ::close(udp);
}

}  // namespace
}  // namespace tarnlm::testing
