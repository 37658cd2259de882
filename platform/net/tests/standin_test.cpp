// The Winsock and IP Helper stand-ins, bound by name as their callers bind
// them, checked against the kernel on the loopback addresses only.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <tarnplat/iphlpapi.h>
#include <tarnplat/tarnplat.h>
#include <tarnplat/windows.h>

namespace {

// The global's constructor runs before main, and so before a test loads a module. The 0 keeps a
// TARN_TIME_SCALE that is already in the environment; the waits worked out below hold for 0.01.
struct TimeScale {
  TimeScale() { setenv("TARN_TIME_SCALE", "0.01", 0); }  // before the stand-in reads it
} g_time_scale;

// Gives null when the module has no such export. The cast checks nothing, so T must match the
// export's real signature.
template <class T>
T bind_fn(HMODULE m, const char* name) {
  return reinterpret_cast<T>(GetProcAddress(m, name));
}

// The module is loaded once for the suite, while the function pointers are bound anew for each
// test. The count of start-ups lives in the module and so outlasts a test: a test that starts
// Winsock must clean up as often, or the first checks of the start-up test could find it started.
class Winsock : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = LoadLibraryA(TARN_MODULE_DIR "/libws2_32.so");
    ASSERT_NE(module_, nullptr);
  }
  static void TearDownTestSuite() { FreeLibrary(module_); }
  void SetUp() override {
    startup = bind_fn<ws::LPFN_WSASTARTUP>(module_, "WSAStartup");
    cleanup = bind_fn<ws::LPFN_WSACLEANUP>(module_, "WSACleanup");
    last = bind_fn<ws::LPFN_WSAGETLASTERROR>(module_, "WSAGetLastError");
    socket_ = bind_fn<ws::LPFN_SOCKET>(module_, "socket");
    bind_ = bind_fn<ws::LPFN_BIND>(module_, "bind");
    getsockname_ = bind_fn<ws::LPFN_GETSOCKNAME>(module_, "getsockname");
    sendto_ = bind_fn<ws::LPFN_SENDTO>(module_, "sendto");
    recvfrom_ = bind_fn<ws::LPFN_RECVFROM>(module_, "recvfrom");
    select_ = bind_fn<ws::LPFN_SELECT>(module_, "select");
    close_ = bind_fn<ws::LPFN_CLOSESOCKET>(module_, "closesocket");
    // A failed assertion here keeps the test body from running, so the bodies can call these
    // pointers without checking them.
    ASSERT_TRUE(startup && cleanup && last && socket_ && bind_ && getsockname_ && sendto_ && recvfrom_ && select_ &&
                close_);
  }

  // A Winsock 2.2 start-up; each test cleans it up.
  bool start() {
    ws::WSADATA data;
    return startup(0x0202, &data) == 0;
  }

  // A bound loopback UDP socket and its address.
  SOCKET udp(ws::sockaddr_in* bound) {
    // The port stays 0, so the kernel picks a free one and getsockname then tells which. The
    // checks are EXPECTs because ASSERT needs a function that returns void. The caller closes the
    // socket.
    SOCKET s = socket_(WS_AF_INET, WS_SOCK_DGRAM, 0);
    ws::sockaddr_in a{};
    a.sin_family = WS_AF_INET;
    a.sin_addr.S_un.S_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind_(s, reinterpret_cast<ws::sockaddr*>(&a), sizeof a), 0);
    int len = sizeof *bound;
    EXPECT_EQ(getsockname_(s, reinterpret_cast<ws::sockaddr*>(bound), &len), 0);
    return s;
  }

  static HMODULE module_;
  ws::LPFN_WSASTARTUP startup;
  ws::LPFN_WSACLEANUP cleanup;
  ws::LPFN_WSAGETLASTERROR last;
  ws::LPFN_SOCKET socket_;
  ws::LPFN_BIND bind_;
  ws::LPFN_GETSOCKNAME getsockname_;
  ws::LPFN_SENDTO sendto_;
  ws::LPFN_RECVFROM recvfrom_;
  ws::LPFN_SELECT select_;
  ws::LPFN_CLOSESOCKET close_;
};
HMODULE Winsock::module_ = nullptr;

TEST_F(Winsock, StartupVersionsAndTheCallsThatNeedOne) {
  // Without a start-up, socket and cleanup both fail with WSANOTINITIALISED. The error is read
  // right after each call, since a later call may replace it.
  EXPECT_EQ(socket_(WS_AF_INET, WS_SOCK_DGRAM, 0), INVALID_SOCKET);
  EXPECT_EQ(last(), WSANOTINITIALISED);
  EXPECT_EQ(cleanup(), SOCKET_ERROR);
  EXPECT_EQ(last(), WSANOTINITIALISED);

  ws::WSADATA data{};
  // Failed start-ups must not count: of the four calls here two succeed, so two cleanups succeed
  // and the third fails.
  EXPECT_EQ(startup(0x0000, &data), WSAVERNOTSUPPORTED);
  EXPECT_EQ(startup(0x0202, nullptr), WSAEFAULT);
  ASSERT_EQ(startup(0x0101, &data), 0);
  EXPECT_EQ(data.wVersion, 0x0101);
  EXPECT_EQ(data.wHighVersion, 0x0202);
  ASSERT_EQ(startup(0x0303, &data), 0);  // a later version is answered with the highest
  EXPECT_EQ(data.wVersion, 0x0202);
  EXPECT_EQ(cleanup(), 0);
  EXPECT_EQ(cleanup(), 0);
  EXPECT_EQ(cleanup(), SOCKET_ERROR);
}

TEST_F(Winsock, SocketKindsAndErrors) {
  ASSERT_TRUE(start());
  EXPECT_EQ(socket_(WS_AF_IPX, WS_SOCK_DGRAM, WS_NSPROTO_IPX), INVALID_SOCKET);
  EXPECT_EQ(last(), WSAEAFNOSUPPORT);
  EXPECT_EQ(socket_(WS_AF_INET, 3, 0), INVALID_SOCKET);
  EXPECT_EQ(last(), WSAESOCKTNOSUPPORT);
  SOCKET v6 = socket_(WS_AF_INET6, WS_SOCK_DGRAM, 0);
  ASSERT_NE(v6, INVALID_SOCKET);
  // Family 23 sockets take IPv6 only, as on Windows.
  auto getopt = bind_fn<ws::LPFN_GETSOCKOPT>(module_, "getsockopt");
  int only = 0, len = sizeof only;
  ASSERT_EQ(getopt(v6, WS_IPPROTO_IPV6, WS_IPV6_V6ONLY, reinterpret_cast<char*>(&only), &len), 0);
  EXPECT_EQ(only, 1);
  EXPECT_EQ(getopt(v6, WS_SOL_SOCKET, 0x7777, reinterpret_cast<char*>(&only), &len), SOCKET_ERROR);
  EXPECT_EQ(last(), WSAENOPROTOOPT);
  EXPECT_EQ(close_(v6), 0);
  EXPECT_EQ(close_(v6), SOCKET_ERROR);
  EXPECT_EQ(last(), WSAENOTSOCK);
  EXPECT_EQ(cleanup(), 0);
}

// Linux would hand out the first bytes as a whole datagram; Winsock says WSAEMSGSIZE.
TEST_F(Winsock, OversizedDatagramIsAnError) {
  ASSERT_TRUE(start());
  ws::sockaddr_in a{}, b{};
  SOCKET sa = udp(&a), sb = udp(&b);
  std::vector<char> big(3000, 'q');
  big[0] = 'A';
  // UDP sends the 3000 bytes as one datagram, so the 100-byte receive below takes its first 100
  // bytes and loses the rest.
  ASSERT_EQ(sendto_(sa, big.data(), 3000, 0, reinterpret_cast<ws::sockaddr*>(&b), sizeof b), 3000);
  char small[100] = {};
  ws::sockaddr_in from{};
  int fromlen = sizeof from;
  EXPECT_EQ(recvfrom_(sb, small, sizeof small, 0, reinterpret_cast<ws::sockaddr*>(&from), &fromlen), SOCKET_ERROR);
  EXPECT_EQ(last(), WSAEMSGSIZE);
  EXPECT_EQ(small[0], 'A');  // the buffer holds the first bytes
  EXPECT_EQ(from.sin_family, WS_AF_INET);
  EXPECT_EQ(from.sin_port, a.sin_port);
  close_(sa);
  close_(sb);
  cleanup();
}

TEST_F(Winsock, SelectKeepsReadySocketsAndHonoursTheTimeScale) {
  ASSERT_TRUE(start());
  ws::sockaddr_in a{}, b{};
  SOCKET sa = udp(&a), sb = udp(&b);
  ws::fd_set set{};
  set.fd_count = 2;
  set.fd_array[0] = sa;
  set.fd_array[1] = sb;
  // 20 s times 0.01 is 0.2 s. The 5 s bound below lies well above that and well below 20 s, so an
  // unscaled wait fails the test while a slow machine still has room.
  ws::timeval limit{20, 0};  // 20 s at scale 0.01
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(select_(0, &set, nullptr, nullptr, &limit), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(set.fd_count, 0u);

  ASSERT_EQ(sendto_(sa, "x", 1, 0, reinterpret_cast<ws::sockaddr*>(&b), sizeof b), 1);
  // The timed-out call emptied the set, and select rewrites it on each call, so it must be filled
  // again.
  set.fd_count = 2;
  set.fd_array[0] = sa;
  set.fd_array[1] = sb;
  // Only sb has a datagram waiting. The set is packed to the ready sockets, so sb moves from slot
  // 1 to slot 0.
  EXPECT_EQ(select_(0, &set, nullptr, nullptr, &limit), 1);
  ASSERT_EQ(set.fd_count, 1u);
  EXPECT_EQ(set.fd_array[0], sb);
  // With no socket in any set there is nothing to wait for, and Winsock reports WSAEINVAL where
  // the C library's select would sleep.
  ws::fd_set none{};
  EXPECT_EQ(select_(0, &none, nullptr, nullptr, &limit), SOCKET_ERROR);
  EXPECT_EQ(last(), WSAEINVAL);
  close_(sa);
  close_(sb);
  cleanup();
}

// A TCP exchange as the language monitor's raw client makes it: a
// non-blocking connect answers WSAEWOULDBLOCK and becomes writable, a
// non-blocking receive with nothing there is WSAEWOULDBLOCK, and a blocking
// receive past its (scaled) SO_RCVTIMEO is WSAETIMEDOUT.
TEST_F(Winsock, StreamSendReceiveNonBlockingAndReceiveTimeOut) {
  auto connect_ = bind_fn<ws::LPFN_CONNECT>(module_, "connect");
  auto send_ = bind_fn<ws::LPFN_SEND>(module_, "send");
  auto recv_ = bind_fn<ws::LPFN_RECV>(module_, "recv");
  auto ioctl_ = bind_fn<ws::LPFN_IOCTLSOCKET>(module_, "ioctlsocket");
  auto setsockopt_ = bind_fn<ws::LPFN_SETSOCKOPT>(module_, "setsockopt");
  ASSERT_TRUE(connect_ && send_ && recv_ && ioctl_ && setsockopt_);
  ASSERT_TRUE(start());

  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in la{};
  la.sin_family = AF_INET;
  la.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&la), sizeof la), 0);
  socklen_t lalen = sizeof la;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&la), &lalen), 0);
  // The kernel completes a connection for a listening socket before accept is called, so one
  // thread can play both ends.
  ASSERT_EQ(::listen(listener, 4), 0);

  SOCKET s = socket_(WS_AF_INET, WS_SOCK_STREAM, WS_IPPROTO_TCP);
  ASSERT_NE(s, INVALID_SOCKET);
  ULONG on = 1;
  ASSERT_EQ(ioctl_(s, static_cast<LONG>(WS_FIONBIO), &on), 0);
  ws::sockaddr_in to{};
  to.sin_family = WS_AF_INET;
  to.sin_port = la.sin_port;
  to.sin_addr.S_un.S_addr = htonl(INADDR_LOOPBACK);
  int rc = connect_(s, reinterpret_cast<ws::sockaddr*>(&to), sizeof to);
  // A non-blocking connect over loopback may also finish at once; only an unfinished one gives
  // WSAEWOULDBLOCK and is waited for.
  if (rc != 0) {
    EXPECT_EQ(last(), WSAEWOULDBLOCK);
    ws::fd_set w{};
    w.fd_count = 1;
    w.fd_array[0] = s;
    ws::timeval limit{10, 0};
    EXPECT_EQ(select_(0, nullptr, &w, nullptr, &limit), 1);
  }
  int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  char buf[16] = {};
  EXPECT_EQ(recv_(s, buf, sizeof buf, 0), SOCKET_ERROR);
  EXPECT_EQ(last(), WSAEWOULDBLOCK);
  EXPECT_EQ(send_(s, "ping", 4, 0), 4);
  char got[4] = {};
  // TCP keeps no message borders, so MSG_WAITALL waits until all 4 bytes are there.
  ASSERT_EQ(::recv(peer, got, 4, MSG_WAITALL), 4);
  EXPECT_EQ(std::string(got, 4), "ping");

  ULONG off = 0;
  // Back to blocking; otherwise the receive below would answer WSAEWOULDBLOCK at once and never
  // reach the time-out.
  ASSERT_EQ(ioctl_(s, static_cast<LONG>(WS_FIONBIO), &off), 0);
  DWORD ms = 10000;  // 100 ms at scale 0.01
  // Winsock takes this option as a DWORD of milliseconds, where the C library takes a timeval.
  ASSERT_EQ(setsockopt_(s, WS_SOL_SOCKET, WS_SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms), 0);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(recv_(s, buf, sizeof buf, 0), SOCKET_ERROR);
  EXPECT_EQ(last(), WSAETIMEDOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  ASSERT_EQ(::send(peer, "pong", 4, 0), 4);
  EXPECT_EQ(recv_(s, buf, sizeof buf, 0), 4);
  ::close(peer);
  EXPECT_EQ(recv_(s, buf, sizeof buf, 0), 0);  // the peer closed
  EXPECT_EQ(ioctl_(s, 0x1234, &on), SOCKET_ERROR);
  EXPECT_EQ(last(), WSAEINVAL);
  close_(s);
  ::close(listener);
  cleanup();
}

TEST_F(Winsock, DatabaseAnswersArePerThread) {
  ASSERT_TRUE(start());
  auto byname = bind_fn<ws::LPFN_GETHOSTBYNAME>(module_, "gethostbyname");
  auto ntoa = bind_fn<ws::LPFN_INET_NTOA>(module_, "inet_ntoa");
  ws::hostent* mine = byname("127.0.0.1");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->h_addrtype, WS_AF_INET);
  EXPECT_EQ(mine->h_length, 4);
  ASSERT_NE(mine->h_addr_list[0], nullptr);
  // The address is in network order, 7F 00 00 01; memcmp is needed because the zero bytes would
  // end a string compare.
  EXPECT_EQ(std::memcmp(mine->h_addr_list[0], "\x7f\0\0\x01", 4), 0);
  ws::in_addr one{}, two{};
  one.S_un.S_addr = htonl(0x0A000001);
  two.S_un.S_addr = htonl(0x0A000002);
  // Points into the library's own buffer, which a later inet_ntoa on the same thread may
  // overwrite; the second call is therefore made on another thread.
  char* text = ntoa(one);
  ws::hostent* theirs = nullptr;
  char* their_text = nullptr;
  // The same two calls with other values. The thread has ended when the pointers are compared, so
  // theirs and their_text are compared but never read.
  std::thread([&] {
    theirs = byname("127.0.0.2");
    their_text = ntoa(two);
  }).join();
  EXPECT_NE(theirs, mine);
  EXPECT_NE(their_text, text);
  EXPECT_STREQ(text, "10.0.0.1");  // untouched by the other thread
  EXPECT_EQ(std::memcmp(mine->h_addr_list[0], "\x7f\0\0\x01", 4), 0);
  // The .invalid top-level domain is reserved and never resolves.
  EXPECT_EQ(byname("no-such-host.invalid"), nullptr);
  cleanup();
}

TEST_F(Winsock, AddrInfoRecordsAreWinsocks) {
  ASSERT_TRUE(start());
  auto gai = bind_fn<ws::LPFN_GETADDRINFO>(module_, "getaddrinfo");
  auto gni = bind_fn<ws::LPFN_GETNAMEINFO>(module_, "getnameinfo");
  auto fai = bind_fn<ws::LPFN_FREEADDRINFO>(module_, "freeaddrinfo");
  ws::addrinfo hints{};
  // Numeric hosts only, so no name server is asked. The family stays 0, which leaves it to the
  // text to decide: a colon address gives IPv6.
  hints.ai_flags = WS_AI_NUMERICHOST | WS_AI_PASSIVE;
  hints.ai_socktype = WS_SOCK_DGRAM;
  ws::addrinfo* res = nullptr;
  ASSERT_EQ(gai("0:0::1", "161", &hints, &res), 0);
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res->ai_family, WS_AF_INET6);
  EXPECT_EQ(res->ai_socktype, WS_SOCK_DGRAM);
  EXPECT_EQ(res->ai_addrlen, sizeof(ws::sockaddr_in6));
  EXPECT_EQ(res->ai_addr->sa_family, WS_AF_INET6);
  EXPECT_EQ(reinterpret_cast<ws::sockaddr_in6*>(res->ai_addr)->sin6_port, htons(161));
  char host[WS_NI_MAXHOST], serv[WS_NI_MAXSERV];
  ASSERT_EQ(gni(res->ai_addr, static_cast<int>(res->ai_addrlen), host, sizeof host, serv, sizeof serv,
                WS_NI_NUMERICHOST | WS_NI_NUMERICSERV),
            0);
  EXPECT_STREQ(host, "::1");
  EXPECT_STREQ(serv, "161");
  // The records have Winsock's layout, so they go back to this module's freeaddrinfo and not to
  // the C library's.
  fai(res);

  ws::sockaddr_in6 scoped{};
  scoped.sin6_family = WS_AF_INET6;
  // Makes fe80::1, a link-local address, which names a host only together with its scope id, here
  // 1.
  scoped.sin6_addr.u.Byte[0] = 0xfe;
  scoped.sin6_addr.u.Byte[1] = 0x80;
  scoped.sin6_addr.u.Byte[15] = 1;
  scoped.sin6_scope_id = 1;
  ASSERT_EQ(gni(reinterpret_cast<ws::sockaddr*>(&scoped), sizeof scoped, host, sizeof host, nullptr, 0,
                WS_NI_NUMERICHOST),
            0);
  EXPECT_STREQ(host, "fe80::1%1");  // the zone as its number

  // 256 does not fit one part of an IPv4 address, and WS_AI_NUMERICHOST rules out a lookup as a
  // name. The code is returned and also left for WSAGetLastError.
  EXPECT_EQ(gai("1.2.3.256", nullptr, &hints, &res), WSAHOST_NOT_FOUND);
  EXPECT_EQ(last(), WSAHOST_NOT_FOUND);
  hints.ai_family = WS_AF_IPX;
  EXPECT_EQ(gai("::1", nullptr, &hints, &res), WS_EAI_FAMILY);
  cleanup();
}

// --- IP Helper --------------------------------------------------------------------------------
class IpHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA(TARN_MODULE_DIR "/libiphlpapi.so");
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override { FreeLibrary(module_); }

  // The two-call protocol: the size first, then the table.
  template <class Table, class Get>
  std::vector<BYTE> read(Get get) {
    // Checks both refusals on the way: with no buffer, and with one that is a byte short. The
    // short size goes in a copy, because the call may write the needed size back and size must
    // stay as first answered.
    ULONG size = 0;
    EXPECT_EQ(get(nullptr, &size, TRUE), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buf(size);
    ULONG small = size - 1;
    EXPECT_EQ(get(reinterpret_cast<Table*>(buf.data()), &small, TRUE), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(get(reinterpret_cast<Table*>(buf.data()), &size, TRUE), static_cast<DWORD>(NO_ERROR));
    return buf;
  }
  HMODULE module_ = nullptr;
};

TEST_F(IpHelper, LoopbackInTheTables) {
  DWORD lo = if_nametoindex("lo");
  ASSERT_NE(lo, 0u);
  auto routes_buf = read<MIB_IPFORWARDTABLE>(bind_fn<LPFN_GETIPFORWARDTABLE>(module_, "GetIpForwardTable"));
  auto* routes = reinterpret_cast<MIB_IPFORWARDTABLE*>(routes_buf.data());
  bool net127 = false, host127 = false;
  for (DWORD i = 0; i < routes->dwNumEntries; ++i) {
    const MIB_IPFORWARDROW& r = routes->table[i];
    if (r.dwForwardIfIndex != lo) continue;
    net127 |= r.dwForwardDest == htonl(0x7F000000) && r.dwForwardMask == htonl(0xFF000000);
    host127 |= r.dwForwardDest == htonl(0x7F000001) && r.dwForwardMask == 0xFFFFFFFFu;
  }
  // The kernel's local routes are there, as Windows lists them.
  EXPECT_TRUE(net127);
  EXPECT_TRUE(host127);

  auto addr_buf = read<MIB_IPADDRTABLE>(bind_fn<LPFN_GETIPADDRTABLE>(module_, "GetIpAddrTable"));
  auto* addrs = reinterpret_cast<MIB_IPADDRTABLE*>(addr_buf.data());
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  DWORD v4 = 0;
  // getifaddrs lists one entry per address, and an interface without one can have a null ifa_addr.
  // The comparison adds 1 for each IPv4 entry, so second addresses of an interface count too.
  for (ifaddrs* a = list; a; a = a->ifa_next) v4 += a->ifa_addr && a->ifa_addr->sa_family == AF_INET;
  freeifaddrs(list);
  EXPECT_EQ(addrs->dwNumEntries, v4);
  bool loopback = false;
  for (DWORD i = 0; i < addrs->dwNumEntries; ++i)
    loopback |= addrs->table[i].dwAddr == htonl(0x7F000001) && addrs->table[i].dwIndex == lo &&
                addrs->table[i].dwMask == htonl(0xFF000000);
  EXPECT_TRUE(loopback);

  auto if_buf = read<MIB_IFTABLE>(bind_fn<LPFN_GETIFTABLE>(module_, "GetIfTable"));
  auto* ifs = reinterpret_cast<MIB_IFTABLE*>(if_buf.data());
  DWORD count = 0;
  EXPECT_EQ(bind_fn<LPFN_GETNUMBEROFINTERFACES>(module_, "GetNumberOfInterfaces")(&count), NO_ERROR);
  EXPECT_EQ(ifs->dwNumEntries, count);
  // The name is built from dwDescrLen, since bDescr need not end in a zero.
  bool lo_row = false;
  for (DWORD i = 0; i < ifs->dwNumEntries; ++i)
    lo_row |= ifs->table[i].dwIndex == lo && ifs->table[i].dwType == IF_TYPE_SOFTWARE_LOOPBACK &&
              std::string(reinterpret_cast<char*>(ifs->table[i].bDescr), ifs->table[i].dwDescrLen) == "lo";
  EXPECT_TRUE(lo_row);
}

TEST_F(IpHelper, BestInterfaceAndAdapters) {
  DWORD lo = if_nametoindex("lo");
  auto best = bind_fn<LPFN_GETBESTINTERFACEEX>(module_, "GetBestInterfaceEx");
  auto adapters = bind_fn<LPFN_GETADAPTERSADDRESSES>(module_, "GetAdaptersAddresses");
  auto info = bind_fn<LPFN_GETADAPTERSINFO>(module_, "GetAdaptersInfo");
  ws::sockaddr_in6 v6{};
  v6.sin6_family = WS_AF_INET6;
  v6.sin6_addr.u.Byte[15] = 1;
  DWORD index = 0;
  ASSERT_EQ(best(reinterpret_cast<ws::sockaddr*>(&v6), &index), NO_ERROR);
  EXPECT_EQ(index, lo);
  ws::sockaddr_in v4{};
  v4.sin_family = WS_AF_INET;
  v4.sin_addr.S_un.S_addr = htonl(0x7F000001);
  ASSERT_EQ(best(reinterpret_cast<ws::sockaddr*>(&v4), &index), NO_ERROR);
  EXPECT_EQ(index, lo);

  ULONG size = 0;
  // With no buffer and size 0 the call reports ERROR_BUFFER_OVERFLOW and the needed size, where
  // the table calls say ERROR_INSUFFICIENT_BUFFER.
  ASSERT_EQ(adapters(WS_AF_INET6, GAA_FLAG_SKIP_ANYCAST, nullptr, nullptr, &size), ERROR_BUFFER_OVERFLOW);
  std::vector<BYTE> buf(size);
  ASSERT_EQ(adapters(WS_AF_INET6, GAA_FLAG_SKIP_ANYCAST, nullptr, reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buf.data()),
                     &size),
            NO_ERROR);
  bool found = false;
  for (auto* a = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buf.data()); a; a = a->Next) {
    EXPECT_EQ(a->Length, sizeof(IP_ADAPTER_ADDRESSES));
    if (a->Ipv6IfIndex != lo) continue;
    EXPECT_EQ(a->IfType, static_cast<DWORD>(IF_TYPE_SOFTWARE_LOOPBACK));
    EXPECT_STREQ(a->AdapterName, "lo");
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
      ASSERT_EQ(u->Address.lpSockaddr->sa_family, WS_AF_INET6);  // the family asked for only
      auto* in6 = reinterpret_cast<ws::sockaddr_in6*>(u->Address.lpSockaddr);
      // Last byte 1 alone would also match fe80::1; the first byte 0 tells ::1 from it.
      found |= in6->sin6_addr.u.Byte[15] == 1 && in6->sin6_addr.u.Byte[0] == 0;
    }
  }
  EXPECT_TRUE(found);

  // The loopback interface is no adapter of GetAdaptersInfo.
  size = 0;
  // A machine whose only interface is loopback has no adapter to list, so ERROR_NO_DATA is as good
  // an answer as a list without lo.
  DWORD rc = info(nullptr, &size);
  if (rc == ERROR_BUFFER_OVERFLOW) {
    std::vector<BYTE> ibuf(size);
    ASSERT_EQ(info(reinterpret_cast<PIP_ADAPTER_INFO>(ibuf.data()), &size), NO_ERROR);
    for (auto* a = reinterpret_cast<PIP_ADAPTER_INFO>(ibuf.data()); a; a = a->Next) EXPECT_NE(a->Index, lo);
  } else {
    EXPECT_EQ(rc, static_cast<DWORD>(ERROR_NO_DATA));
  }
}

}  // namespace
