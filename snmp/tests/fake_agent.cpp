/*
 * Runs UDP peers for the tests on loopback addresses, each with one background thread that its
 * constructor starts last and its destructor stops and joins before it closes the sockets. The
 * agent's thread decodes a datagram, logs it, takes the next scripted step and sends what that
 * step asks for; script, log and responder are shared with the test's thread under one mutex. The
 * relays forward bytes without decoding them and send answers to the client heard last. Polls with
 * a short time-out let an idle thread notice the stop flag.
 */
#include "fake_agent.h"

#include "snmp_test_util.h"

#include <tarnsnmp/pms_codec.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace snmptest {
namespace {

// The port goes in and comes out: with 0 the kernel picks a free one and getsockname reports it,
// so a caller can bind the same number on a second address. A failed bind returns -1 and leaves
// *port as it was.
int bind_loopback(const char* host, USHORT* port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(*port);
  inet_pton(AF_INET, host, &a.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

}  // namespace

// --- the scripted agent -----------------------------------------------------------

FakeAgent::FakeAgent() {
  socket_ = bind_loopback("127.0.0.1", &port_);
  USHORT same = port_;
  // Both sockets share one port number, so a reply from this one differs from the agent's in its
  // source address alone.
  other_ = bind_loopback("127.0.0.2", &same);
  thread_ = std::thread([this] { serve(); });
}

// Joining before the close keeps the thread from polling a descriptor that is already closed. The
// wait is short when idle, but a step that sleeps runs to its end first.
FakeAgent::~FakeAgent() {
  stop_ = true;
  thread_.join();
  if (socket_ >= 0) close(socket_);
  if (other_ >= 0) close(other_);
}

// Replaces whatever steps are left from an earlier script; it does not append.
void FakeAgent::script(std::initializer_list<Step> steps) {
  std::lock_guard<std::mutex> hold(lock_);
  steps_.assign(steps.begin(), steps.end());
}

// Hands out a copy, so a test can go through it while the thread logs further requests.
std::vector<LoggedRequest> FakeAgent::requests() {
  std::lock_guard<std::mutex> hold(lock_);
  return log_;
}

// The limit is compared with a count kept since construction, not since this call: with n = 2 and
// two GETNEXTs already seen, the next one is dropped.
void FakeAgent::drop_getnext_after(size_t n) {
  std::lock_guard<std::mutex> hold(lock_);
  getnext_limit_ = n;
}

void FakeAgent::set_responder(std::function<void(IPmsPdu*)> responder) {
  std::lock_guard<std::mutex> hold(lock_);
  // An empty responder must stay empty: wrapped in the lambda it would test as set, and calling it
  // would throw std::bad_function_call.
  responder_ = responder ? [r = std::move(responder)](int, IPmsPdu* reply) { r(reply); }
                         : std::function<void(int, IPmsPdu*)>();
}

void FakeAgent::set_responder(std::function<void(int, IPmsPdu*)> responder) {
  std::lock_guard<std::mutex> hold(lock_);
  responder_ = std::move(responder);
}

void FakeAgent::serve() {
  std::vector<unsigned char> buf(65536);
  while (!stop_) {
    pollfd p{socket_, POLLIN, 0};
    if (poll(&p, 1, 20) != 1) continue;
    sockaddr_storage from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(socket_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) continue;
    answer(std::vector<unsigned char>(buf.begin(), buf.begin() + n), &from, len);
  }
}

// Owns the PDU and the target, and destroys both on each way out. A datagram that does not decode
// is neither logged nor charged to the script.
void FakeAgent::answer(const std::vector<unsigned char>& datagram, const void* from, unsigned from_len) {
  auto* to = static_cast<const sockaddr*>(from);
  IPmsPdu* pdu = pms_create_pdu(nullptr);
  IPmsSnmpTarget* target = nullptr;
  if (decode(datagram, pdu, &target) != 0) {
    pdu->destroy();
    if (target) target->destroy();
    return;
  }
  Step step;
  std::function<void(int, IPmsPdu*)> responder;
  {
    // The lock covers the shared state only. The responder is copied and called after the lock is
    // released, so it may use the agent's own methods, and a sleeping step does not block
    // requests().
    std::lock_guard<std::mutex> hold(lock_);
    LoggedRequest r{target->get_version(), pms_community_of(target)->get_community(), pdu->get_type(),
                    pdu->get_request_id(), {}, datagram.size()};
    IPmsVarBindList* l = pdu->get_varbind_list();
    for (ULONG i = 0; l && i < l->count(); ++i) r.oids.push_back(oid_text(l->at(i)->get_oid()));
    // Logged before any reply is sent, so a test that has its answer finds the request in the log.
    log_.push_back(r);
    if (!steps_.empty()) {
      step = steps_.front();
      steps_.pop_front();
    }
    // Checked after the step was taken, so a GETNEXT over the limit still uses up a step and
    // overrides it. With a limit of 2 the third GETNEXT is the first one dropped.
    if (pdu->get_type() == PMS_PDU_GETNEXT && ++getnexts_ > getnext_limit_) step.kind = Step::kDrop;
    responder = responder_;
  }
  // The reply: same var-binds, INTEGER values of the last arc (or the responder's).
  const int request_type = pdu->get_type();
  // The request is turned into its own reply, which keeps the request id and the names; its type
  // had to be saved before this.
  pdu->set_type(PMS_PDU_RESPONSE);
  IPmsVarBindList* l = pdu->get_varbind_list();
  for (ULONG i = 0; l && i < l->count(); ++i) {
    IPmsOid* o = l->at(i)->get_oid();
    // A request for 1.3.6.1.4.1.99999.9.7 is answered with 7, so a test can tell from the value
    // which name was asked.
    LONG last = static_cast<LONG>(o->get_sub_id(static_cast<ULONG>(o->get_length() - 1), nullptr));
    l->at(i)->set_value(pms_create_value_from_long(last, PMS_TYPE_INTEGER, nullptr));
  }
  // Runs after the default values, so its own win, and before the step's error status, which
  // replaces one set here.
  if (responder) responder(request_type, pdu);
  if (step.kind == Step::kErrorStatus || step.kind == Step::kTooBig) {
    pdu->set_error_status(step.kind == Step::kTooBig ? PMS_ERROR_STATUS_TOOBIG : step.status);
    pdu->set_error_index(step.index);
  }
  if (step.kind == Step::kHuge) {
    std::string big(3000, 'x');
    IPmsValue* v = pms_create_value(PMS_TYPE_OCTET_STRING, nullptr);
    v->from_bytes(reinterpret_cast<const BYTE*>(big.data()), static_cast<LONG>(big.size()));
    if (l && l->count()) l->at(0)->set_value(v);
  }
  // Only the PDU type changes: id, names and values are still those of a right reply.
  if (step.kind == Step::kRequestEcho) pdu->set_type(PMS_PDU_GET);
  std::vector<BYTE> reply;
  // The limit is far above the 3000 octets of kHuge and still fits one UDP datagram over IPv4.
  encode(pdu, target->get_version(), pms_community_of(target)->get_community(), &reply, 65000);
  if (step.kind == Step::kEmptyInteger || step.kind == Step::kEmptyName) {
    // Built by hand: our own encoder writes neither.
    const int id = pdu->get_request_id();
    // One part is empty and the other well formed, so the receiver meets a single oddity in an
    // otherwise complete message.
    const auto name = step.kind == Step::kEmptyName ? bytes({0x06, 0x00}) : bytes({0x06, 0x02, 0x2B, 0x06});
    const auto value = step.kind == Step::kEmptyInteger ? bytes({0x02, 0x00}) : bytes({0x02, 0x01, 0x07});
    // The id is written as four octets, high one first, and must equal the request's for the
    // client to match the reply.
    const auto fields = cat({with_header(0x02, bytes({(id >> 24) & 0xFF, (id >> 16) & 0xFF, (id >> 8) & 0xFF, id & 0xFF})),
                             bytes({0x02, 0x01, 0x00}), bytes({0x02, 0x01, 0x00}),
                             with_header(0x30, varbind(name, value))});
    const std::string community = pms_community_of(target)->get_community();
    reply = with_header(0x30, cat({bytes({0x02, 0x01, target->get_version()}),
                                   with_header(0x04, std::vector<BYTE>(community.begin(), community.end())),
                                   with_header(0xA2, fields)}));
  }
  auto send_to = [&](int fd, const std::vector<BYTE>& bytes) {
    sendto(fd, bytes.data(), bytes.size(), 0, to, from_len);
  };
  switch (step.kind) {
    case Step::kDrop: break;
    case Step::kLate:
      // Sleeps on the serving thread: requests that arrive meanwhile wait in the socket and are
      // answered afterwards.
      std::this_thread::sleep_for(std::chrono::milliseconds(step.delay_ms));
      send_to(socket_, reply);
      break;
    case Step::kWrongIdFirst: {
      std::vector<BYTE> wrong;
      // `reply` is already encoded and keeps the right id; only the second encoding carries the id
      // plus 1000.
      pdu->set_request_id(pdu->get_request_id() + 1000);
      encode(pdu, target->get_version(), pms_community_of(target)->get_community(), &wrong, 65000);
      send_to(socket_, wrong);
      send_to(socket_, reply);
      break;
    }
    case Step::kOtherAddress:
      send_to(other_, reply);
      // Two sockets give no order between their datagrams; the pause lets the one from the other
      // address arrive first.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      send_to(socket_, reply);
      break;
    case Step::kOtherAddressOnly: send_to(other_, reply); break;
    case Step::kMalformedFirst:
      // The header announces three content bytes but only two follow.
      send_to(socket_, bytes({0x30, 0x03, 0x02, 0x01}));
      send_to(socket_, reply);
      break;
    case Step::kTrailingBytes: {
      std::vector<BYTE> longer = reply;
      longer.insert(longer.end(), {0xDE, 0xAD, 0xBE, 0xEF});
      send_to(socket_, longer);
      break;
    }
    case Step::kStrays: {
      // With delay_ms = 200 about four datagrams go out, at roughly 0, 50, 100 and 150 ms.
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.delay_ms);
      while (std::chrono::steady_clock::now() < end) {
        send_to(other_, reply);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      break;
    }
    case Step::kTwice:
      send_to(socket_, reply);
      send_to(socket_, reply);
      break;
    default: send_to(socket_, reply); break;
  }
  pdu->destroy();
  target->destroy();
}

// --- the relay ----------------------------------------------------------------------

UdpRelay::UdpRelay(USHORT agent_a, USHORT agent_b) {
  front_ = bind_loopback("127.0.0.1", &front_port_);
  face_[0] = bind_loopback("127.0.0.2", &face_port_);
  // One port number serves both faces, which is why face_port() needs no index.
  USHORT same = face_port_;
  face_[1] = bind_loopback("127.0.0.3", &same);
  const USHORT agents[2] = {agent_a, agent_b};
  for (int i = 0; i < 2; ++i) {
    USHORT any = 0;
    up_[i] = bind_loopback("127.0.0.1", &any);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(agents[i]);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connecting lets send() go without an address and makes the kernel pass up only datagrams
    // from this agent.
    connect(up_[i], reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  thread_ = std::thread([this] { serve(); });
}

UdpRelay::~UdpRelay() {
  stop_ = true;
  thread_.join();
  for (int fd : {front_, face_[0], face_[1], up_[0], up_[1]})
    if (fd >= 0) close(fd);
}

void UdpRelay::serve() {
  sockaddr_storage client{};
  socklen_t client_len = 0;
  std::vector<unsigned char> buf(65536);
  pollfd p[5] = {{front_, POLLIN, 0}, {face_[0], POLLIN, 0}, {face_[1], POLLIN, 0}, {up_[0], POLLIN, 0},
                 {up_[1], POLLIN, 0}};
  while (!stop_) {
    if (poll(p, 5, 20) <= 0) continue;
    for (int i = 0; i < 5; ++i) {
      if (!(p[i].revents & POLLIN)) continue;
      sockaddr_storage from{};
      socklen_t len = sizeof from;
      const ssize_t n = recvfrom(p[i].fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 0) continue;
      if (i < 3) {
        // The last sender gets all answers, so the relay serves one client at a time.
        client = from;
        client_len = len;
        // Index 0 is the front and feeds both agents; 1 and 2 are the faces and feed one each.
        if (i == 0 || i == 1) send(up_[0], buf.data(), static_cast<size_t>(n), 0);
        if (i == 0 || i == 2) send(up_[1], buf.data(), static_cast<size_t>(n), 0);
      } else if (client_len) {
        // Indexes 3 and 4 are the agents' sockets and map to faces 0 and 1, so the source address
        // tells the client which agent answered.
        sendto(face_[i - 3], buf.data(), static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&client), client_len);
      }
    }
  }
}

// --- the slow printer ----------------------------------------------------------------

DelayRelay::DelayRelay(USHORT agent, int delay_ms, const char* front_host, USHORT front_port)
    : front_port_(front_port), delay_ms_(delay_ms) {
  front_ = bind_loopback(front_host, &front_port_);
  USHORT any = 0;
  up_ = bind_loopback("127.0.0.1", &any);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(agent);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connect(up_, reinterpret_cast<sockaddr*>(&to), sizeof to);
  thread_ = std::thread([this] { serve(); });
}

DelayRelay::~DelayRelay() {
  stop_ = true;
  thread_.join();
  for (int fd : {front_, up_})
    if (fd >= 0) close(fd);
}

void DelayRelay::serve() {
  using Clock = std::chrono::steady_clock;
  struct Held {
    Clock::time_point due;
    std::vector<unsigned char> bytes;
  };
  // Arrival order is also due order, because the delay is the same for each answer; looking at the
  // front is enough.
  std::deque<Held> held;
  sockaddr_storage client{};
  socklen_t client_len = 0;
  std::vector<unsigned char> buf(65536);
  pollfd p[2] = {{front_, POLLIN, 0}, {up_, POLLIN, 0}};
  while (!stop_) {
    // Answers whose time has come go to the client, in order.
    while (!held.empty() && (released_ || held.front().due <= Clock::now())) {
      if (client_len)
        sendto(front_, held.front().bytes.data(), held.front().bytes.size(), 0,
               reinterpret_cast<sockaddr*>(&client), client_len);
      held.pop_front();
    }
    // The 10 ms time-out also bounds how long a due answer, or a call to release(), waits for the
    // next look at the queue.
    if (poll(p, 2, 10) <= 0) continue;
    if (p[0].revents & POLLIN) {
      sockaddr_storage from{};
      socklen_t len = sizeof from;
      const ssize_t n = recvfrom(front_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n >= 0) {
        client = from;
        client_len = len;
        send(up_, buf.data(), static_cast<size_t>(n), 0);
        ++requests_;
      }
    }
    if (p[1].revents & POLLIN) {
      const ssize_t n = recv(up_, buf.data(), buf.size(), 0);
      // time_point::max() never comes due, so with kUntilReleased only the released flag lets the
      // answer go.
      if (n >= 0)
        held.push_back({delay_ms_ == kUntilReleased ? Clock::time_point::max()
                                                    : Clock::now() + std::chrono::milliseconds(delay_ms_),
                        std::vector<unsigned char>(buf.begin(), buf.begin() + n)});
    }
  }
}

}  // namespace snmptest
