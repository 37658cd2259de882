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

// --- the network layer stand-in --------------------------------------------------

class PosixAddress final : public IPmcNetworkAddress {
 public:
  PosixAddress() = default;
  PosixAddress(const char* host, USHORT port) : port_(port) { set_host(host); }
  void destroy() override { delete this; }
  LONG set_host(const char* text) override {
    if (!text) return PMC_E_INVALIDARG;
    in6_addr a6;
    in_addr a4;
    EProtocol p = inet_pton(AF_INET, text, &a4) == 1 ? PROTOCOL_UDP
                  : inet_pton(AF_INET6, text, &a6) == 1 ? PROTOCOL_UDP6 : PROTOCOL_NONE;
    if (p == PROTOCOL_NONE) return PMC_E_INVALIDARG;
    if (protocol_ && protocol_ != p) return PMC_E_INVALIDARG;
    protocol_ = p;
    host_ = text;
    return PMC_OK;
  }
  LONG set(const char* text, EProtocol protocol, USHORT port) override {
    if (!text) return PMC_E_INVALIDARG;
    host_ = text;
    if (protocol) protocol_ = protocol;
    if (port) port_ = port;
    return PMC_OK;
  }
  IPmcString* get_host_value() override { return nullptr; }
  LONG get(IPmcString**, EProtocol*, USHORT*) override { return PMC_E_NOTSUPPORTED; }
  LONG set_protocol(EProtocol p) override {
    protocol_ = p;
    return PMC_OK;
  }
  LONG set_port(USHORT p) override {
    port_ = p;
    return PMC_OK;
  }
  EProtocol get_protocol() override { return protocol_; }
  USHORT get_port() override { return port_; }
  bool equals(const IPmcNetworkAddress* other) override {
    auto* o = const_cast<IPmcNetworkAddress*>(other);
    if (!o || o->get_protocol() != protocol_) return false;
    if (o->get_port() != 0 && o->get_port() != port_) return false;
    unsigned char a[16] = {}, b[16] = {};
    const int family = protocol_ == PROTOCOL_UDP6 ? AF_INET6 : AF_INET;
    return inet_pton(family, host_.c_str(), a) == 1 && inet_pton(family, o->get_host_text(), b) == 1 &&
           std::memcmp(a, b, sizeof a) == 0;
  }
  LONG clone(IPmcNetworkAddress** out) override {
    if (!out) return PMC_E_INVALIDARG;
    auto* c = new PosixAddress();
    c->host_ = host_;
    c->protocol_ = protocol_;
    c->port_ = port_;
    *out = c;
    return PMC_OK;
  }
  bool is_valid() override { return protocol_ != PROTOCOL_NONE; }
  LONG normalize() override { return PMC_OK; }
  const char* get_host_text() override { return host_.c_str(); }

 private:
  ~PosixAddress() = default;
  std::string host_;
  EProtocol protocol_ = PROTOCOL_NONE;
  USHORT port_ = 0;
};

socklen_t to_sockaddr(IPmcNetworkAddress* a, sockaddr_storage* out) {
  std::memset(out, 0, sizeof *out);
  if (a->get_protocol() == IPmcNetworkAddress::PROTOCOL_UDP6) {
    auto* s = reinterpret_cast<sockaddr_in6*>(out);
    s->sin6_family = AF_INET6;
    s->sin6_port = htons(a->get_port());
    return inet_pton(AF_INET6, a->get_host_text(), &s->sin6_addr) == 1 ? sizeof *s : 0;
  }
  auto* s = reinterpret_cast<sockaddr_in*>(out);
  s->sin_family = AF_INET;
  s->sin_port = htons(a->get_port());
  return inet_pton(AF_INET, a->get_host_text(), &s->sin_addr) == 1 ? sizeof *s : 0;
}

IPmcNetworkAddress* from_sockaddr(const sockaddr_storage& s) {
  char text[INET6_ADDRSTRLEN] = {};
  if (s.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&s);
    inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
    return new PosixAddress(text, ntohs(a->sin6_port));
  }
  const auto* a = reinterpret_cast<const sockaddr_in*>(&s);
  inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
  return new PosixAddress(text, ntohs(a->sin_port));
}

class PosixDatagram final : public IPmsDatagram {
 public:
  explicit PosixDatagram(int fd) : fd_(fd) {}
  void destroy() override { delete this; }
  LONG send(const void* buffer, int size, IPmcNetworkAddress* to) override {
    if (!buffer || !to) return PMC_E_INVALIDARG;
    sockaddr_storage s;
    socklen_t len = to_sockaddr(to, &s);
    if (!len) return PMC_E_INVALIDARG;
    return sendto(fd_, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&s), len) < 0 ? PMC_E_SEND
                                                                                                        : PMC_OK;
  }
  LONG receive(void* buffer, int size, long timeout_ms, int* received, IPmcNetworkAddress** from) override {
    if (!buffer || !received || !from) return PMC_E_INVALIDARG;
    *from = nullptr;
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(timeout_ms));
    if (ready == 0) return PMC_E_TIMEOUT;
    if (ready < 0) return PMC_E_RECEIVE;
    sockaddr_storage s{};
    socklen_t len = sizeof s;
    // MSG_TRUNC: the datagram's real size, so a cut datagram is an error, never decoded.
    const ssize_t n = recvfrom(fd_, buffer, static_cast<size_t>(size), MSG_TRUNC, reinterpret_cast<sockaddr*>(&s), &len);
    if (n < 0 || n > size) return PMC_E_RECEIVE;
    *received = static_cast<int>(n);
    *from = from_sockaddr(s);
    return PMC_OK;
  }
  IPmcNetworkAddress* get_local_address() override { return nullptr; }
  LONG set_broadcast(bool on) override {
    int v = on ? 1 : 0;
    return setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &v, sizeof v) == 0 ? PMC_OK : PMC_E_FAIL;
  }

 private:
  ~PosixDatagram() { close(fd_); }
  int fd_;
};

LONG create_datagram(IPmcNetworkAddress::EProtocol protocol, USHORT port, IPmsDatagram** out) {
  if (!out) return PMC_E_INVALIDARG;
  *out = nullptr;
  const int family = protocol == IPmcNetworkAddress::PROTOCOL_UDP6 ? AF_INET6
                     : protocol == IPmcNetworkAddress::PROTOCOL_UDP ? AF_INET : -1;
  if (family < 0) return PMC_E_INVALIDARG;
  int fd = socket(family, SOCK_DGRAM, 0);
  if (fd < 0) return -201;
  sockaddr_storage s{};
  socklen_t len;
  if (family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&s);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(port);
    len = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&s);
    a->sin_family = AF_INET;
    a->sin_port = htons(port);
    len = sizeof *a;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&s), len) != 0) {
    close(fd);
    return -202;
  }
  *out = new PosixDatagram(fd);
  return PMC_OK;
}

LONG get_protocol(const char* text, int* protocol) {
  if (!text || !protocol) return PMC_E_INVALIDARG;
  unsigned char a[16];
  *protocol = inet_pton(AF_INET, text, a) == 1    ? IPmcNetworkAddress::PROTOCOL_UDP
              : inet_pton(AF_INET6, text, a) == 1 ? IPmcNetworkAddress::PROTOCOL_UDP6
                                                  : IPmcNetworkAddress::PROTOCOL_NONE;
  return *protocol ? PMC_OK : PMC_E_NOVALUE;
}

IPmcNetworkAddress* create_address(LONG* err) {
  pmc_set_error(err, PMC_OK);
  return new PosixAddress();
}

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

PosixNet::PosixNet() : saved_(pms_set_net_binding(PmsNetBinding{create_datagram, create_address, get_protocol})) {}
PosixNet::~PosixNet() { pms_set_net_binding(saved_); }

IPmcNetworkAddress* posix_address(const char* host, USHORT port) { return new PosixAddress(host, port); }

// --- the scripted agent -----------------------------------------------------------

FakeAgent::FakeAgent() {
  socket_ = bind_loopback("127.0.0.1", &port_);
  USHORT same = port_;
  other_ = bind_loopback("127.0.0.2", &same);
  thread_ = std::thread([this] { serve(); });
}

FakeAgent::~FakeAgent() {
  stop_ = true;
  thread_.join();
  if (socket_ >= 0) close(socket_);
  if (other_ >= 0) close(other_);
}

void FakeAgent::script(std::initializer_list<Step> steps) {
  std::lock_guard<std::mutex> hold(lock_);
  steps_.assign(steps.begin(), steps.end());
}

std::vector<LoggedRequest> FakeAgent::requests() {
  std::lock_guard<std::mutex> hold(lock_);
  return log_;
}

void FakeAgent::set_responder(std::function<void(IPmsPdu*)> responder) {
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
  std::function<void(IPmsPdu*)> responder;
  {
    std::lock_guard<std::mutex> hold(lock_);
    LoggedRequest r{target->get_version(), pms_community_of(target)->get_community(), pdu->get_type(),
                    pdu->get_request_id(), {}, datagram.size()};
    IPmsVarBindList* l = pdu->get_varbind_list();
    for (ULONG i = 0; l && i < l->count(); ++i) r.oids.push_back(oid_text(l->at(i)->get_oid()));
    log_.push_back(r);
    if (!steps_.empty()) {
      step = steps_.front();
      steps_.pop_front();
    }
    responder = responder_;
  }
  // The reply: same var-binds, INTEGER values of the last arc (or the responder's).
  const int request_type = pdu->get_type();
  pdu->set_type(PMS_PDU_RESPONSE);
  IPmsVarBindList* l = pdu->get_varbind_list();
  for (ULONG i = 0; l && i < l->count(); ++i) {
    IPmsOid* o = l->at(i)->get_oid();
    LONG last = static_cast<LONG>(o->get_sub_id(static_cast<ULONG>(o->get_length() - 1), nullptr));
    l->at(i)->set_value(pms_create_value_from_long(last, PMS_TYPE_INTEGER, nullptr));
  }
  (void)request_type;
  if (responder) responder(pdu);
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
  std::vector<BYTE> reply;
  encode(pdu, target->get_version(), pms_community_of(target)->get_community(), &reply, 65000);
  auto send_to = [&](int fd, const std::vector<BYTE>& bytes) {
    sendto(fd, bytes.data(), bytes.size(), 0, to, from_len);
  };
  switch (step.kind) {
    case Step::kDrop: break;
    case Step::kLate:
      std::this_thread::sleep_for(std::chrono::milliseconds(step.delay_ms));
      send_to(socket_, reply);
      break;
    case Step::kWrongIdFirst: {
      std::vector<BYTE> wrong;
      pdu->set_request_id(pdu->get_request_id() + 1000);
      encode(pdu, target->get_version(), pms_community_of(target)->get_community(), &wrong, 65000);
      send_to(socket_, wrong);
      send_to(socket_, reply);
      break;
    }
    case Step::kOtherAddress:
      send_to(other_, reply);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      send_to(socket_, reply);
      break;
    case Step::kOtherAddressOnly: send_to(other_, reply); break;
    case Step::kMalformedFirst:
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
        client = from;
        client_len = len;
        if (i == 0 || i == 1) send(up_[0], buf.data(), static_cast<size_t>(n), 0);
        if (i == 0 || i == 2) send(up_[1], buf.data(), static_cast<size_t>(n), 0);
      } else if (client_len) {
        sendto(face_[i - 3], buf.data(), static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&client), client_len);
      }
    }
  }
}

}  // namespace snmptest
