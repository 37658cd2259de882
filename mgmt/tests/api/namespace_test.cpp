// Discovery by broadcast, where a broadcast can leave no machine: the test
// program runs itself again in a user and network namespace of its own (the
// client), which runs it once more in a second network namespace (the
// agents) joined to the first by a veth pair. The agents' process answers
// each request three times, from three addresses of its side, a little later
// each time and with three sysObjectIDs, after a datagram that is no message.
//
// Without namespaces (unshare -rn refused) the test says so and is skipped.
#include <gtest/gtest.h>

#include "mgmt_test_util.h"
#include "snmp_test_util.h"

#include <tarnmgmt/qrt_api.h>
#include <tarnmgmt/qrt_port.h>
#include <tarnplat/testing/temp_root.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr char kRoleVariable[] = "TARN_MGMT_NS_ROLE";
constexpr char kReadyVariable[] = "TARN_MGMT_NS_READY";
constexpr USHORT kAgentPort = 16161;
constexpr char kClientAddress[] = "10.77.0.1/24";
constexpr char kBroadcast[] = "10.77.0.255";
const char* const kAgentAddresses[] = {"10.77.0.2", "10.77.0.3", "10.77.0.4"};
const char* const kAgentAddresses6[] = {"fd77::2", "fd77::3", "fd77::4"};
// No duplicate-address detection, so that addresses are usable at once.
constexpr char kNoDad[] = "echo 0 > /proc/sys/net/ipv6/conf/default/accept_dad";
const char* const kAgentIds[] = {"1.3.6.1.4.1.297.1.11.93.1.36.7.1.1", "1.3.6.1.4.1.297.1.11.93.1.36.7.1.2",
                                 "1.3.6.1.4.1.297.1.11.93.1.36.7.1.3"};
constexpr int kReplyGapMs = 120;

std::string role() {
  const char* r = std::getenv(kRoleVariable);
  return r ? r : "";
}

int run(const std::string& command) { return std::system(command.c_str()); }

std::string self() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// --- the agents' side ------------------------------------------------------------

// Sends from one of our addresses (the source given per datagram).
bool send_from(int fd, const std::vector<BYTE>& bytes, const sockaddr_storage& to, socklen_t to_len,
               const char* source) {
  char control[CMSG_SPACE(sizeof(in6_pktinfo))] = {};
  iovec iov{const_cast<BYTE*>(bytes.data()), bytes.size()};
  msghdr m{};
  m.msg_name = const_cast<sockaddr_storage*>(&to);
  m.msg_namelen = to_len;
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&m);
  if (to.ss_family == AF_INET6) {
    in6_pktinfo info{};
    inet_pton(AF_INET6, source, &info.ipi6_addr);
    c->cmsg_level = IPPROTO_IPV6;
    c->cmsg_type = IPV6_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof info);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    m.msg_controllen = CMSG_SPACE(sizeof info);
  } else {
    in_pktinfo info{};
    inet_pton(AF_INET, source, &info.ipi_spec_dst);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof info);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    m.msg_controllen = CMSG_SPACE(sizeof info);
  }
  return sendmsg(fd, &m, 0) == static_cast<ssize_t>(bytes.size());
}

// One request: a datagram that is no message, then the three answers, each
// from its own address.
void answer(int fd, const std::vector<BYTE>& request, const sockaddr_storage& from, socklen_t from_len,
            const char* const (&sources)[3]) {
  IPmsPdu* pdu = pms_create_pdu(nullptr);
  IPmsSnmpTarget* target = nullptr;
  if (snmptest::decode(request, pdu, &target) != 0) {
    pdu->destroy();
    if (target) target->destroy();
    return;
  }
  send_from(fd, {0x30, 0x03, 0x02, 0x01}, from, from_len, sources[0]);
  pdu->set_type(PMS_PDU_RESPONSE);
  for (int i = 0; i < 3; ++i) {
    IPmsValue* v = pms_create_value(PMS_TYPE_OID, nullptr);
    v->from_string(kAgentIds[i]);
    pdu->get_varbind_list()->at(0)->set_value(v);
    std::vector<BYTE> reply;
    snmptest::encode(pdu, target->get_version(), pms_community_of(target)->get_community(), &reply, 65000);
    send_from(fd, reply, from, from_len, sources[i]);
    std::this_thread::sleep_for(std::chrono::milliseconds(kReplyGapMs));
  }
  pdu->destroy();
  target->destroy();
}

int bound_socket(int family) {
  int fd = socket(family, SOCK_DGRAM, 0);
  int on = 1;
  sockaddr_storage any{};
  socklen_t len = 0;
  if (family == AF_INET6) {
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    auto* a = reinterpret_cast<sockaddr_in6*>(&any);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(kAgentPort);
    len = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&any);
    a->sin_family = AF_INET;
    a->sin_port = htons(kAgentPort);
    len = sizeof *a;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&any), len) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Serves until killed.
int agents_main() {
  // Wait for our end of the pair, then address it.
  // Minutes at most: the wait ends once the link is here.
  for (int i = 0; i < 6000 && run("ip link show va >/dev/null 2>&1") != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string setup = std::string(kNoDad) + " && echo 0 > /proc/sys/net/ipv6/conf/va/accept_dad && ip link set lo up";
  for (const char* a : kAgentAddresses) setup += std::string(" && ip addr add ") + a + "/24 dev va";
  for (const char* a : kAgentAddresses6) setup += std::string(" && ip -6 addr add ") + a + "/64 dev va nodad";
  setup += " && ip link set va up";
  if (run(setup) != 0) return 2;
  const int fd4 = bound_socket(AF_INET);
  const int fd6 = bound_socket(AF_INET6);
  if (fd4 < 0 || fd6 < 0) return 3;
  std::ofstream(std::getenv(kReadyVariable)) << "ready\n";
  std::vector<BYTE> buf(65536);
  for (;;) {
    pollfd p[2] = {{fd4, POLLIN, 0}, {fd6, POLLIN, 0}};
    if (poll(p, 2, 1000) <= 0) continue;
    for (const pollfd& q : p) {
      if (!(q.revents & POLLIN)) continue;
      sockaddr_storage from{};
      socklen_t len = sizeof from;
      const ssize_t n = recvfrom(q.fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n <= 0) continue;
      answer(q.fd, std::vector<BYTE>(buf.begin(), buf.begin() + n), from, len,
             q.fd == fd6 ? kAgentAddresses6 : kAgentAddresses);
    }
  }
}

// --- the client's side -----------------------------------------------------------

pid_t spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

std::vector<std::string> found_ids(void* s) {
  std::vector<std::string> out;
  char address[64], model[64], reserved[64], id[64];
  while (out.size() < 10 && QRTGetDeviceNext(s, address, model, reserved, id) == 1) out.push_back(id);
  return out;
}

void client_checks() {
  tarn::testing::TempRoot root;
  const std::string ready = std::string(root.path()) + "/agents-ready";
  mgmttest::ScopedEnv ready_env(kReadyVariable, ready);
  mgmttest::ScopedEnv agents_role(kRoleVariable, "agents");
  ASSERT_EQ(run(std::string(kNoDad) + " && ip link set lo up && ip link add vc type veth peer name va"), 0);
  const pid_t agents = spawn({"unshare", "-n", self(), "--gtest_filter=NamespaceDiscovery.*"});
  ASSERT_GT(agents, 0);
  struct Reap {
    pid_t pid;
    ~Reap() {
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reap{agents};
  // The agents' process has made its namespace once unshare has exec'd it.
  bool moved = false;
  for (int i = 0; i < 6000 && !moved; ++i) {  // minutes at most, ended once it moved
    moved = run("ip link set va netns " + std::to_string(agents) + " 2>/dev/null") == 0 &&
            run("ip link show va >/dev/null 2>&1") != 0;
    if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(moved) << "the agents' end of the pair could not be moved";
  ASSERT_EQ(run(std::string("ip addr add ") + kClientAddress + " dev vc && ip link set vc up && ip route add default dev vc"), 0);
  // A loaded machine can take long to start the (sanitized) agents' program:
  // wait until it says it is ready or has ended, within a generous bound.
  bool ended = false;
  for (int i = 0; i < 6000 && !std::filesystem::exists(ready) && !ended; ++i) {
    ended = waitpid(agents, nullptr, WNOHANG) == agents;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (ended) reap.pid = -1;  // already reaped
  ASSERT_TRUE(std::filesystem::exists(ready)) << (ended ? "the agents' program ended at start" : "the agents did not start");

  mgmttest::ScopedEnv port(QRT_SNMP_PORT_VARIABLE, std::to_string(kAgentPort));
  void* s = nullptr;
  ASSERT_EQ(QRTInit(&s), 0);
  int32_t found = -1;
  ASSERT_EQ(QRTFindDeviceSNMP(s, kBroadcast, QRT_TRANSPORT_UDP, 3 * kReplyGapMs + 600, 0, &found), 0);
  EXPECT_EQ(found, 3);
  const std::vector<std::string> reversed = {kAgentIds[2], kAgentIds[1], kAgentIds[0]};
  EXPECT_EQ(found_ids(s), reversed) << "found in the reverse order of the replies; the stray datagram is no device";
  QRTFindResetPosition(s);
  char address[64], model[64], reserved[64], id[64];
  ASSERT_EQ(QRTGetDeviceNext(s, address, model, reserved, id), 1);
  EXPECT_STREQ(address, kAgentAddresses[2]);
  EXPECT_STREQ(model, "Venspar TQ820 d");

  ASSERT_EQ(QRTFindAddFilter(s, kAgentIds[1]), 0);
  ASSERT_EQ(QRTFindDeviceSNMP(s, kBroadcast, QRT_TRANSPORT_UDP, 3 * kReplyGapMs + 600, 0, &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(found_ids(s), std::vector<std::string>{kAgentIds[1]});
  QRTFindClearFilter(s);
  // The default destination is the all-ones broadcast.
  ASSERT_EQ(QRTFindDeviceSNMP(s, nullptr, QRT_TRANSPORT_UDP, 3 * kReplyGapMs + 600, 0, &found), 0);
  EXPECT_EQ(found, 3);

  // IPv6: the default destination is the all-nodes group of the link.
  ASSERT_EQ(QRTFindDeviceSNMP(s, nullptr, QRT_TRANSPORT_UDP6, 3 * kReplyGapMs + 600, 0, &found), 0);
  EXPECT_EQ(found, 3);
  EXPECT_EQ(found_ids(s), reversed) << "over IPv6";
  QRTFindResetPosition(s);
  ASSERT_EQ(QRTGetDeviceNext(s, address, model, reserved, id), 1);
  EXPECT_STREQ(address, kAgentAddresses6[2]);
  QRTUnInit(s);
}

TEST(NamespaceDiscovery, ThreeAgentsFiltersAndAStrayDatagram) {
  if (role() == "agents") std::exit(agents_main());
  if (role() == "client") {
    client_checks();
    return;
  }
  if (run("unshare -rn true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "this machine does not let a test create a network namespace (unshare -rn)";
  mgmttest::ScopedEnv client(kRoleVariable, "client");
  const int status = run("unshare -rn '" + self() + "' --gtest_filter=NamespaceDiscovery.*");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run inside the namespace failed (its output above)";
}

}  // namespace
