// Helpers shared by the SNMP library's tests.
#pragma once

#include <tarnsnmp/pms_codec.h>
#include <tarnsnmp/pms_value_classes.h>

#include <cstring>
#include <string>
#include <vector>

namespace snmptest {

// Deletes a library object through its own destroy().
struct Destroy {
  template <class T>
  void operator()(T* p) const {
    if (p) p->destroy();
  }
};

inline std::string text_of(IPmsValue* v) {
  LONG e = 0;
  IPmcString* s = v->to_string(&e);
  std::string out = s && s->c_str() ? std::string(s->c_str(), static_cast<size_t>(s->length())) : "";
  if (s) s->destroy();
  return out;
}

inline IPmsValue* make(LONG type, const char* text) {
  LONG e = -99;
  IPmsValue* v = pms_create_value(type, &e);
  if (v && text) v->from_string(text);
  return v;
}

inline IPmsOid* oid(const char* text) { return pms_create_oid_from_string(text, nullptr); }

inline std::string oid_text(IPmsOid* o) { return text_of(o); }

// A network address with the three fields and no name resolution, enough
// for targets, which only hold and clone theirs.
class FakeAddress final : public IPmcNetworkAddress {
 public:
  FakeAddress(const char* host, USHORT port) : host_(host), port_(port) {}
  void destroy() override { delete this; }
  LONG set_host(const char* text) override {
    host_ = text;
    return 0;
  }
  LONG set(const char* text, EProtocol protocol, USHORT port) override {
    host_ = text;
    if (protocol) protocol_ = protocol;
    if (port) port_ = port;
    return 0;
  }
  IPmcString* get_host_value() override { return nullptr; }
  LONG get(IPmcString**, EProtocol*, USHORT*) override { return PMC_E_NOTSUPPORTED; }
  LONG set_protocol(EProtocol p) override {
    protocol_ = p;
    return 0;
  }
  LONG set_port(USHORT p) override {
    port_ = p;
    return 0;
  }
  EProtocol get_protocol() override { return protocol_; }
  USHORT get_port() override { return port_; }
  bool equals(const IPmcNetworkAddress*) override { return false; }
  LONG clone(IPmcNetworkAddress** out) override {
    if (fail_clone) return PMC_E_OUTOFMEMORY;
    auto* copy = new FakeAddress(host_.c_str(), port_);
    copy->protocol_ = protocol_;
    *out = copy;
    return 0;
  }
  bool is_valid() override { return true; }
  LONG normalize() override { return 0; }
  const char* get_host_text() override { return host_.c_str(); }
  bool fail_clone = false;

 private:
  ~FakeAddress() = default;
  std::string host_;
  EProtocol protocol_ = PROTOCOL_UDP;
  USHORT port_;
};

inline std::vector<BYTE> bytes(std::initializer_list<int> list) {
  std::vector<BYTE> v;
  for (int b : list) v.push_back(static_cast<BYTE>(b));
  return v;
}

// A BER element: the tag, a definite length (up to two length bytes) and the
// content.
inline std::vector<BYTE> with_header(BYTE tag, const std::vector<BYTE>& content) {
  std::vector<BYTE> out{tag};
  size_t n = content.size();
  if (n < 128) {
    out.push_back(static_cast<BYTE>(n));
  } else if (n < 256) {
    out.push_back(0x81);
    out.push_back(static_cast<BYTE>(n));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<BYTE>(n >> 8));
    out.push_back(static_cast<BYTE>(n));
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

inline std::vector<BYTE> cat(std::initializer_list<std::vector<BYTE>> parts) {
  std::vector<BYTE> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A v1/v2c response message built by hand: version, community "c", then a
// PDU with the given tag, id 5, the error fields and var-binds.
inline std::vector<BYTE> response(int version, BYTE pdu_tag, int status, int index,
                                  const std::vector<BYTE>& varbinds) {
  auto pdu = with_header(pdu_tag, cat({bytes({2, 1, 5}), bytes({2, 1, status}), bytes({2, 1, index}),
                                        with_header(0x30, varbinds)}));
  return with_header(0x30, cat({bytes({2, 1, version}), bytes({4, 1, 'c'}), pdu}));
}

inline std::vector<BYTE> varbind(const std::vector<BYTE>& name, const std::vector<BYTE>& value) {
  return with_header(0x30, cat({name, value}));
}

// Encodes a PDU with a community target; returns the code and the message.
inline LONG encode(IPmsPdu* pdu, int version, const char* community, std::vector<BYTE>* out,
                   ULONG max_size = 4096, LONG* written = nullptr) {
  IPmsSnmpTarget* t = pms_create_community_target(nullptr);
  t->set_version(version);
  t->set_max_size(max_size);
  pms_community_of(t)->set_community(community);
  CPmcByteBuffer* buf = pmc_create_byte_buffer(nullptr);
  LONG r = pms_get_translator_registry()->encode(pdu, t, buf, written);
  out->clear();
  if (r == 0) out->assign(buf->get_current(), buf->get_current() + buf->remaining());
  buf->destroy();
  t->destroy();
  return r;
}

// Decodes a message into the PDU and a new community target.
inline LONG decode(const std::vector<BYTE>& msg, IPmsPdu* pdu, IPmsSnmpTarget** target_out = nullptr) {
  IPmsSnmpTarget* t = pms_create_community_target(nullptr);
  CPmcByteBuffer* buf = pmc_create_byte_buffer(nullptr);
  // A copy of exactly the message's size, so reads past it are caught.
  BYTE* copy = new BYTE[msg.size() ? msg.size() : 1];
  if (!msg.empty()) std::memcpy(copy, msg.data(), msg.size());
  buf->attach(copy, static_cast<ULONG>(msg.size()), CPmcByteBuffer::OWNED);
  LONG r = pms_get_translator_registry()->decode(buf, pdu, t, -1);
  buf->destroy();
  if (target_out)
    *target_out = t;
  else
    t->destroy();
  return r;
}

}  // namespace snmptest
