// The source address of loopback destinations is the kernel's own choice:
// compared with what a connected socket of the kernel's is bound to.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net_test_util.h"

namespace {

using namespace nettest;

// connect + getsockname on a datagram socket: the kernel's source address.
std::string kernel_source(const char* destination, bool v6) {
  int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
  // Failures come back as text. No such text equals an address, so the caller's comparison fails
  // and shows which step went wrong.
  if (fd < 0) return "socket failed";
  sockaddr_storage to{};
  socklen_t len;
  if (v6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&to);
    in6->sin6_family = AF_INET6;
    // Connecting a datagram socket sends nothing, so nobody has to listen on this port; connect
    // only needs a complete address to choose a route.
    in6->sin6_port = htons(9);
    inet_pton(AF_INET6, destination, &in6->sin6_addr);
    len = sizeof *in6;
  } else {
    auto* in = reinterpret_cast<sockaddr_in*>(&to);
    in->sin_family = AF_INET;
    in->sin_port = htons(9);
    inet_pton(AF_INET, destination, &in->sin_addr);
    len = sizeof *in;
  }
  std::string out = "connect failed";
  sockaddr_storage me{};
  socklen_t mylen = sizeof me;
  // The order matters: until connect has picked the route, getsockname would report the
  // unspecified address.
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), len) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&me), &mylen) == 0) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* bytes = v6 ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&me)->sin6_addr)
                           : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&me)->sin_addr);
    inet_ntop(v6 ? AF_INET6 : AF_INET, bytes, text, sizeof text);
    out = text;
  }
  close(fd);
  return out;
}

TEST(SourceAddress, LoopbackIsTheKernelsChoice) {
  WinsockCounters counters;
  // Taken before the first resolver call, so the comparison at the end covers the two lookups and
  // the refused IPX one.
  LONG open_at_start = counters.open();
  IPmcNameResolver* r = nullptr;
  ASSERT_EQ(pmc_get_name_resolver(&r), PMC_OK);
  struct Case {
    const char* destination;
    EProtocol protocol;
  } cases[] = {{"127.0.0.1", kUdp}, {"::1", kUdp6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destination);
    Address dest = address(c.destination, c.protocol, 161);
    IPmcNetworkAddress* source = nullptr;
    ASSERT_EQ(r->get_source_address(dest.get(), &source), PMC_OK);
    // Owns the result from here on, so a failing expectation below does not leak it.
    Address held(source);
    EXPECT_EQ(host_of(source), kernel_source(c.destination, c.protocol == kUdp6));
    EXPECT_EQ(source->get_protocol(), c.protocol);
    // The source address comes back with the destination's port, 161, although the kernel is asked
    // for the address alone.
    EXPECT_EQ(source->get_port(), 161);
  }
  IPmcNetworkAddress* source = nullptr;
  EXPECT_EQ(r->get_source_address(address("00000000:0a0b0c0d0e0f", kIpx).get(), &source), PMC_E_NOTSUPPORTED);
  EXPECT_EQ(counters.open(), open_at_start);
}

}  // namespace
