// Datagram sockets over the Winsock stand-in, on the loopback addresses only.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "net_test_util.h"

namespace {

using namespace nettest;

struct TimeScale {
  TimeScale() { setenv("TARN_TIME_SCALE", "0.01", 0); }  // before the stand-in reads it
} g_time_scale;

Socket make(EProtocol protocol, USHORT port = 0, LONG* result = nullptr) {
  DataGramSocket* s = nullptr;
  LONG e = pmc_create_datagram_socket(protocol, port, &s);
  if (result) *result = e;
  return Socket(s);
}

// The loopback address of a socket's family at the socket's port.
Address loopback_of(DataGramSocket* s) {
  EProtocol p = s->get_local_address()->get_protocol();
  return address(p == kUdp6 ? "::1" : "127.0.0.1", p, s->get_local_address()->get_port());
}

class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(counters_.ok()); }
  // Every start-up a case made is cleaned up by its end, error paths too.
  void TearDown() override { EXPECT_EQ(counters_.open(), open_at_start_); }
  WinsockCounters counters_;
  LONG open_at_start_ = counters_.open();
};

TEST_F(SocketTest, FactoryArgumentsAndLocalAddress) {
  DataGramSocket* s = reinterpret_cast<DataGramSocket*>(1);
  EXPECT_EQ(pmc_create_datagram_socket(kUdp, nullptr), PMC_E_INVALIDARG);
  EXPECT_EQ(pmc_create_datagram_socket(static_cast<EProtocol>(3), &s), PMC_E_INVALIDARG);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(pmc_create_datagram_socket(IPmcNetworkAddress::PROTOCOL_NONE, &s), PMC_E_INVALIDARG);

  struct Case {
    EProtocol protocol;
    const char* any_host;
  } cases[] = {{kUdp, "0.0.0.0"}, {kUdp6, "::"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.any_host);
    LONG e = -99;
    Socket sock = make(c.protocol, 0, &e);
    ASSERT_EQ(e, PMC_OK);
    IPmcNetworkAddress* local = sock->get_local_address();
    EXPECT_EQ(local->get_protocol(), c.protocol);
    EXPECT_NE(local->get_port(), 0);  // port 0: the one the system chose
    EXPECT_EQ(host_of(local), c.any_host);
  }
}

TEST_F(SocketTest, IpxSocketsCannotBeMadeHere) {
  LONG e = 0;
  Socket s = make(kIpx, 0, &e);
  EXPECT_EQ(e, PMC_E_SOCKET);
  EXPECT_EQ(s, nullptr);
}

TEST_F(SocketTest, BindFailureDestroysTheHalfMadeSocket) {
  Socket first = make(kUdp);
  ASSERT_NE(first, nullptr);
  LONG e = 0;
  Socket second = make(kUdp, first->get_local_address()->get_port(), &e);
  EXPECT_EQ(e, PMC_E_BIND);
  EXPECT_EQ(second, nullptr);
}

TEST_F(SocketTest, DatagramsGoBothWaysWithTheirSender) {
  for (EProtocol p : {kUdp, kUdp6}) {
    Socket a = make(p), b = make(p);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const char payload[] = "hello";
    ASSERT_EQ(a->send(payload, 5, loopback_of(b.get()).get()), PMC_OK);
    char buf[64];
    int got = -1;
    IPmcNetworkAddress* from = nullptr;
    ASSERT_EQ(b->receive(buf, sizeof buf, 1000, &got, &from), PMC_OK);
    Address sender(from);
    EXPECT_EQ(got, 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(sender->get_protocol(), p);
    EXPECT_EQ(sender->get_port(), a->get_local_address()->get_port());
    EXPECT_EQ(host_of(sender.get()), p == kUdp6 ? "::1" : "127.0.0.1");
    EXPECT_TRUE(sender->equals(loopback_of(a.get()).get()));
  }
}

TEST_F(SocketTest, ZeroLengthDatagramHasASender) {
  Socket a = make(kUdp), b = make(kUdp);
  char nothing = 0;
  ASSERT_EQ(a->send(&nothing, 0, loopback_of(b.get()).get()), PMC_OK);
  char buf[8];
  int got = -1;
  IPmcNetworkAddress* from = nullptr;
  ASSERT_EQ(b->receive(buf, sizeof buf, 1000, &got, &from), PMC_OK);
  Address sender(from);
  EXPECT_EQ(got, 0);
  ASSERT_NE(sender, nullptr);
  EXPECT_EQ(sender->get_port(), a->get_local_address()->get_port());
}

// A datagram longer than the buffer is never handed out cut.
TEST_F(SocketTest, OversizedDatagramIsAReceiveFailure) {
  Socket a = make(kUdp), b = make(kUdp);
  std::vector<char> big(3000, 'x');
  ASSERT_EQ(a->send(big.data(), static_cast<int>(big.size()), loopback_of(b.get()).get()), PMC_OK);
  char small[100];
  int got = 0;
  IPmcNetworkAddress* from = nullptr;
  EXPECT_EQ(b->receive(small, sizeof small, 1000, &got, &from), PMC_E_RECEIVE);
  EXPECT_EQ(from, nullptr);
  // The socket stays usable; the cut datagram is gone.
  ASSERT_EQ(a->send("ok", 2, loopback_of(b.get()).get()), PMC_OK);
  ASSERT_EQ(b->receive(small, sizeof small, 1000, &got, &from), PMC_OK);
  Address sender(from);
  EXPECT_EQ(got, 2);
}

TEST_F(SocketTest, TimeOutsReachSelectAsSecondsAndMicroseconds) {
  Socket s = make(kUdp);
  ASSERT_NE(s, nullptr);
  struct Case {
    LONG timeout_ms;
    LONG sec, usec;
  } cases[] = {{0, 0, 0}, {2500, 2, 500000}, {999, 0, 999000}, {1000, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeout_ms);
    char buf[8];
    int got = 0;
    IPmcNetworkAddress* from = reinterpret_cast<IPmcNetworkAddress*>(1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(s->receive(buf, sizeof buf, c.timeout_ms, &got, &from), PMC_E_TIMEOUT);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(from, nullptr);
    TarnNetStats st = counters_.read();
    EXPECT_FALSE(st.last_infinite);
    EXPECT_EQ(st.last_sec, c.sec);
    EXPECT_EQ(st.last_usec, c.usec);
    // The wait honours TARN_TIME_SCALE (0.01 here): 2.5 s become 25 ms.
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
  }
}

TEST_F(SocketTest, InfiniteTimeOutWaitsForTheDatagram) {
  Socket a = make(kUdp), b = make(kUdp);
  Address to = loopback_of(b.get());
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    a->send("late", 4, to.get());
  });
  char buf[8];
  int got = 0;
  IPmcNetworkAddress* from = nullptr;
  EXPECT_EQ(b->receive(buf, sizeof buf, -1, &got, &from), PMC_OK);
  sender.join();
  Address sender_address(from);
  EXPECT_EQ(got, 4);
  EXPECT_TRUE(counters_.read().last_infinite);
}

TEST_F(SocketTest, SendAndReceiveArguments) {
  Socket s = make(kUdp);
  Address to = address("127.0.0.1", kUdp, 9);
  char buf[4];
  int got = 0;
  IPmcNetworkAddress* from = nullptr;
  EXPECT_EQ(s->send(nullptr, 1, to.get()), PMC_E_INVALIDARG);
  EXPECT_EQ(s->send(buf, 1, nullptr), PMC_E_INVALIDARG);
  EXPECT_EQ(s->receive(nullptr, 4, 0, &got, &from), PMC_E_INVALIDARG);
  EXPECT_EQ(s->receive(buf, 4, 0, nullptr, &from), PMC_E_INVALIDARG);
  EXPECT_EQ(s->receive(buf, 4, 0, &got, nullptr), PMC_E_INVALIDARG);
}

// 255.255.255.255 converts (the kernel then refuses a broadcast the socket
// was not allowed: nothing leaves the machine); 300.1.1.1 does not.
TEST_F(SocketTest, DestinationTexts) {
  Socket s = make(kUdp);
  EXPECT_EQ(s->send("x", 1, address("255.255.255.255", kUdp, 9).get()), PMC_E_SEND);
  EXPECT_EQ(s->send("x", 1, address("300.1.1.1", kUdp, 9).get()), PMC_E_INVALIDARG);
  EXPECT_EQ(s->send("x", 1, address("no-such-text", kUdp, 9).get()), PMC_E_INVALIDARG);
}

TEST_F(SocketTest, BroadcastFlag) {
  Socket v4 = make(kUdp), v6 = make(kUdp6);
  EXPECT_EQ(v4->set_broadcast(true), PMC_OK);
  EXPECT_EQ(v4->set_broadcast(false), PMC_OK);
  EXPECT_EQ(v6->set_broadcast(true), PMC_OK);  // no effect on IPv6
}

TEST_F(SocketTest, MulticastGroupTextsThatCannotBeJoined) {
  Socket v4 = make(kUdp), v6 = make(kUdp6);
  EXPECT_EQ(v4->join_multicast_group("not a group"), PMC_E_FAIL);
  EXPECT_EQ(v4->join_multicast_group(nullptr), PMC_E_FAIL);
  EXPECT_EQ(v6->join_multicast_group("ff02::"), PMC_E_INVALIDARG);
  EXPECT_EQ(v6->join_multicast_group(nullptr), PMC_E_INVALIDARG);
}

TEST(Ipv6GroupReader, Texts) {
  struct Case {
    const char* text;
    LONG result;
    BYTE first, last;  // first and last bytes when read
  } cases[] = {
      {"ff02::1", PMC_OK, 0xff, 0x01},
      {"::1", PMC_OK, 0x00, 0x01},
      {"FF02:0:0:0:0:0:0:2", PMC_OK, 0xff, 0x02},
      {"1:2:3:4:5:6:7:8", PMC_OK, 0x00, 0x08},
      {"ff02::", PMC_E_INVALIDARG, 0, 0},            // "::" at the end does not read
      {"::ffff:1.2.3.4", PMC_E_INVALIDARG, 0, 0},    // nor embedded dotted IPv4
      {"ff02:1", PMC_E_INVALIDARG, 0, 0},
      {"", PMC_E_INVALIDARG, 0, 0},
      {"1:2:3:4:5:6:7:10000", PMC_E_INVALIDARG, 0, 0},  // a group beyond 16 bits
      // The expansion of these would overflow the reader's 44 bytes.
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff::ffffffffffffffffffffffffffffffff", PMC_E_INVALIDARG, 0, 0},
      {"::00000000000000000000000000000000000000001", PMC_E_INVALIDARG, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    BYTE out[16] = {};
    EXPECT_EQ(pmc_read_ipv6_group(c.text, out), c.result);
    if (c.result == PMC_OK) {
      EXPECT_EQ(out[0], c.first);
      EXPECT_EQ(out[15], c.last);
    }
  }
  BYTE out[16];
  EXPECT_EQ(pmc_read_ipv6_group(nullptr, out), PMC_E_INVALIDARG);
}

TEST_F(SocketTest, BindingHasEveryNameAndTheOptionalOnes) {
  EXPECT_EQ(NPmcSocketAPI::load(), PMC_OK);
  EXPECT_TRUE(NPmcSocketAPI::is_loaded());
  EXPECT_TRUE(NPmcSocketAPI::has_getaddrinfo());
  // A library without the optional names binds; without a required one it does not.
  HMODULE wsock = LoadLibraryA(TARN_NETMOD_HOSTENT_DIR "/libwsock32.so");
  ASSERT_NE(wsock, nullptr);
  NPmcSocketAPI::EntryPoints e{};
  bool optional = true;
  EXPECT_EQ(NPmcSocketAPI::set_api(wsock, &e, &optional), PMC_OK);
  EXPECT_FALSE(optional);
  EXPECT_EQ(e.getaddrinfo, nullptr);
  EXPECT_NE(e.select, nullptr);
  FreeLibrary(wsock);
  HMODULE other = LoadLibraryA(TARN_NETMOD_MIB2_DIR "/libinetmib1.so");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(NPmcSocketAPI::set_api(other, &e, &optional), PMC_E_FAIL);
  FreeLibrary(other);
}

// A thread waiting inside the socket library when the process ends (one its
// caller left waiting for a printer that does not answer): the library's
// binding is let go of at the end, but the library is not freed under the
// thread, which returns through it once its datagram comes.
USHORT g_waiting_port = 0;
std::thread* g_waiting = nullptr;

// Whether thread `tid` of this process is blocked in recvfrom now.
bool BlockedInReceive(pid_t tid) {
  if (tid == 0) return false;
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  return static_cast<bool>(in >> number) && number == SYS_recvfrom;
}

void WakeTheWaitingThread() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(g_waiting_port);
  sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  close(fd);
  g_waiting->join();
  std::fprintf(stderr, "the waiting thread came back\n");
  std::fflush(stderr);
  _exit(0);  // the leak check after it would only list what the test left for the end
}

TEST(SocketLibraryAtTheEnd, IsNotFreedUnderAThreadInsideIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Registered before the library is bound: it runs after the binding
        // is let go of.
        std::atexit(WakeTheWaitingThread);
        if (NPmcSocketAPI::startup_2_2() != PMC_OK) std::_Exit(2);
        const NPmcSocketAPI::EntryPoints& api = NPmcSocketAPI::api();
        const SOCKET s = api.socket(WS_AF_INET, WS_SOCK_DGRAM, WS_IPPROTO_UDP);
        ws::sockaddr_in any{};
        any.sin_family = WS_AF_INET;
        int length = sizeof any;
        if (api.bind(s, reinterpret_cast<ws::sockaddr*>(&any), sizeof any) != 0 ||
            api.getsockname(s, reinterpret_cast<ws::sockaddr*>(&any), &length) != 0)
          std::_Exit(3);
        // Parenthesised: <arpa/inet.h> makes ntohs a macro in an optimised build.
        g_waiting_port = (api.ntohs)(any.sin_port);
        std::atomic<pid_t> waiter{0};
        g_waiting = new std::thread([s, &api, &waiter] {
          char buf[8];
          waiter = static_cast<pid_t>(syscall(SYS_gettid));
          api.recvfrom(s, buf, sizeof buf, 0, nullptr, nullptr);
        });
        // The process ends only once the thread waits inside the library's
        // receive (a thread not yet inside would show nothing): the kernel
        // names the call a thread is blocked in.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!BlockedInReceive(waiter.load())) {
          if (std::chrono::steady_clock::now() > limit) std::_Exit(4);
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "the waiting thread came back");
}

}  // namespace
