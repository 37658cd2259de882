// Test peers of our own: a scripted SNMPv1 agent on 127.0.0.1 that decodes
// requests with our codec, logs them and answers step by step as a test
// tells it, and a relay that puts two agents behind one destination.
#pragma once

#include <tarnsnmp/pms_pdu.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace snmptest {

// What the agent does with one request.
struct Step {
  enum Kind {
    kAnswer,          // the reply
    kDrop,            // nothing
    kLate,            // the reply after delay_ms
    kWrongIdFirst,    // a reply with another request id, then the reply
    kOtherAddress,    // the reply from 127.0.0.2 (another address), then from the agent
    kOtherAddressOnly,// the reply from 127.0.0.2 only
    kMalformedFirst,  // bytes that are no message, then the reply
    kTrailingBytes,   // the reply followed by bytes that belong to no message
    kErrorStatus,     // the reply with error status and index
    kTooBig,          // error status tooBig
    kHuge,            // a reply of more than 3000 bytes
    kStrays,          // stray datagrams every 50 ms from another address for delay_ms, nothing else
    kTwice,           // the reply twice
    kRequestEcho,     // the reply sent back as a GetRequest PDU
    kEmptyInteger,    // the reply with a zero-length INTEGER value
    kEmptyName,       // the reply with a zero-length name
  };
  Kind kind = kAnswer;
  int delay_ms = 0;
  int status = 0;
  int index = 0;
};

struct LoggedRequest {
  int version;
  std::string community;
  int type;
  int request_id;
  std::vector<std::string> oids;
  size_t bytes;  // the message's size
};

class FakeAgent {
 public:
  // Binds 127.0.0.1 (and, for the other-address steps, 127.0.0.2) on a free port.
  FakeAgent();
  ~FakeAgent();
  FakeAgent(const FakeAgent&) = delete;
  FakeAgent& operator=(const FakeAgent&) = delete;

  USHORT port() const { return port_; }
  // Steps for the next requests, in order; requests beyond them are answered.
  void script(std::initializer_list<Step> steps);
  std::vector<LoggedRequest> requests();
  // GETNEXT requests after the first n go unanswered (GETs and SETs are
  // still answered): an agent that stops in the middle of a walk.
  void drop_getnext_after(size_t n);
  // Value of a var-bind in replies: INTEGER of the OID's last arc unless set here.
  void set_responder(std::function<void(IPmsPdu* reply)> responder);
  // The same, told the request's PDU type (GET, GETNEXT, SET), for an agent
  // that serves a MIB of its own.
  void set_responder(std::function<void(int request_type, IPmsPdu* reply)> responder);

 private:
  void serve();
  void answer(const std::vector<unsigned char>& datagram, const void* from, unsigned from_len);

  int socket_ = -1;
  int other_ = -1;
  USHORT port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::deque<Step> steps_;
  std::vector<LoggedRequest> log_;
  size_t getnexts_ = 0;
  size_t getnext_limit_ = static_cast<size_t>(-1);
  std::function<void(int, IPmsPdu*)> responder_;
  std::thread thread_;
};

// A relay in front of two agents on loopback, so that one destination reaches
// two SNMP engines, as a broadcast would: what arrives at the front
// (127.0.0.1) goes to both agents; agent A answers from 127.0.0.2, agent B
// from 127.0.0.3, and what arrives there goes to that agent alone.
class UdpRelay {
 public:
  UdpRelay(USHORT agent_a, USHORT agent_b);
  ~UdpRelay();
  UdpRelay(const UdpRelay&) = delete;
  UdpRelay& operator=(const UdpRelay&) = delete;

  USHORT port() const { return front_port_; }
  // The port of the two faces (127.0.0.2 and 127.0.0.3).
  USHORT face_port() const { return face_port_; }

 private:
  void serve();

  int front_ = -1;
  int face_[2] = {-1, -1};
  int up_[2] = {-1, -1};
  USHORT front_port_ = 0;
  USHORT face_port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A slow printer: a relay on 127.0.0.1 in front of one agent that passes
// requests on at once and holds every answer back for delay_ms, or, with
// kUntilReleased, until release().
class DelayRelay {
 public:
  static constexpr int kUntilReleased = -1;
  // Relays to the agent's port on 127.0.0.1; takes requests at `front_host`
  // and `front_port` (0: a free port).
  DelayRelay(USHORT agent, int delay_ms, const char* front_host = "127.0.0.1", USHORT front_port = 0);
  ~DelayRelay();
  DelayRelay(const DelayRelay&) = delete;
  DelayRelay& operator=(const DelayRelay&) = delete;

  USHORT port() const { return front_port_; }
  // Requests passed on to the agent so far.
  int requests() const { return requests_.load(); }
  // The answers held back go out now, and later ones at once.
  void release() { released_ = true; }

 private:
  void serve();

  int front_ = -1;
  int up_ = -1;
  USHORT front_port_ = 0;
  int delay_ms_;
  std::atomic<int> requests_{0};
  std::atomic<bool> released_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace snmptest
