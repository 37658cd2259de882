// The library's own SNMPv1/SNMPv2c engine: BER (X.690, definite lengths)
// over the message formats of RFC 1157 and RFC 3416, and the translator
// registry through which requests are encoded and replies decoded.
#include <tarnsnmp/pmc_log.h>
#include <tarnsnmp/pms_codec.h>
#include <tarnsnmp/pms_value_classes.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr BYTE TAG_SEQUENCE = 0x30;
// The PDU type number is added to this to form the tag: type 3 is written as 0xA3.
constexpr BYTE TAG_PDU_BASE = 0xA0;
// Widths of the integer types' values in bytes (INTEGER, Counter32, Gauge32
// and TimeTicks; Counter64).
constexpr ULONG kValue32Bytes = 4;
constexpr ULONG kValue64Bytes = 8;

IPmcLogSession* snmp_log() { return pmc_snmp_log().get(); }

bool pdu_type_writable(int type) {
  return type == 0 || type == 1 || type == 2 || type == 3 || type == 4 || type == 5 || type == 6 || type == 8;
}

int pdu_type_of_tag(BYTE tag) {
  switch (tag) {
    // 0xA4 and 0xA7 both give 4, so what on_pdu does next depends on the message version and not
    // on which of the two tags came.
    case 0xA0: return 0;
    case 0xA1: return 1;
    case 0xA2: return 2;
    case 0xA3: return 3;
    case 0xA4: case 0xA7: return 4;
    case 0xA5: return 5;
    case 0xA6: return 6;
    case 0xA8: return 8;
    default: return -1;
  }
}

// Arcs of an object identifier, read from its dotted text.
std::vector<ULONG> arcs_of(CPmsOidValue* oid) {
  // "1.3.6" gives {1, 3, 6} and an empty text gives no arcs. A part without digits counts as 0, so
  // "1..3" gives {1, 0, 3} and a trailing dot adds a 0.
  std::vector<ULONG> arcs;
  const char* p = oid->text();
  if (!*p) return arcs;
  for (;;) {
    ULONG n = 0;
    while (*p >= '0' && *p <= '9') n = n * 10u + static_cast<ULONG>(*p++ - '0');
    arcs.push_back(n);
    while (*p && *p != '.') ++p;
    if (!*p) break;
    ++p;
  }
  return arcs;
}

// --- encoder --------------------------------------------------------------------

class CPmsStreamEncoder : public IPmsMessageCoder {
 public:
  // The buffer is borrowed: the coder does not free it, and on_packet refuses to run without one.
  void set_buffer(CPmcByteBuffer* buffer) override { buffer_ = buffer; }
  void set_target_kind(LONG) override {}
  void set_header_only(bool) override {}
  LONG get_varbinds_written() override { return written_; }
  void destroy() override { delete this; }

  // Builds the message from its last byte to its first, so that the length of each part is known
  // by the time its header is written. Parts therefore go out in reverse: PDU, community, version,
  // outer header. On success the buffer's current position is the first byte of the message, which
  // runs to the end of the block: a 40-byte message in a 1500-byte block starts at offset 1460.
  LONG on_packet(IPmsSnmpPacket* packet) override {
    if (!packet || !buffer_) return PMC_E_INVALIDARG;
    IPmsSnmpTarget* target = packet->get_target();
    IPmsPdu* pdu = packet->get_pdu();
    if (!target || !pdu) return PMC_E_INVALIDARG;
    // Must be set before on_pdu, which picks the trap format by it.
    version_ = target->get_version();
    // The block is as large as the target's maximum message size, so running out of room in it is
    // the same as exceeding that size.
    if (!buffer_->allocate(target->get_max_size())) return PMC_E_OUTOFMEMORY;
    start_ = buffer_->get_data();
    cur_ = start_ + buffer_->get_size();
    pos_ = 0;
    overflow_ = false;
    written_ = 0;

    LONG r = on_pdu(pdu);
    if (r != PMC_OK) return r;
    r = target->accept(this);
    if (r != PMC_OK) return r;
    put_header(TAG_SEQUENCE, pos_);
    // Tested once, at the end: after an overflow the writer only counts, so no step before this
    // needs a check of its own. The number of var-binds that did fit remains available from
    // get_varbinds_written.
    if (overflow_) {
      buffer_->seek(0);
      return PMC_E_TOOBIG;
    }
    buffer_->seek(static_cast<ULONG>(cur_ - start_));
    return PMC_OK;
  }

  LONG on_community_target(IPmsSnmpTarget* target) override {
    IPmsCommunityTarget* c = pms_community_of(target);
    const char* community = c ? c->get_community() : nullptr;
    // A target without a community still gets the field, as a string of length 0.
    if (!community) community = "";
    put_octets(PMS_TYPE_OCTET_STRING, reinterpret_cast<const BYTE*>(community),
               static_cast<ULONG>(std::strlen(community)));
    LONG e = PMC_OK;
    IPmsValue* version = pms_create_value_from_long(target->get_version(), PMS_TYPE_INTEGER, &e);
    if (!version) return e;
    // Written after the community so that it stands before it in the message.
    put_integer(version->to_long(nullptr));
    version->destroy();
    return PMC_OK;
  }

  LONG on_usm_target(IPmsSnmpTarget*) override { return PMC_E_NOTSUPPORTED; }

  LONG on_pdu(IPmsPdu* pdu) override {
    int type = pdu->get_type();
    if (!pdu_type_writable(type)) return PMC_E_INVALIDARG;
    // The distance from this mark to pos_ at the end is the content length for the PDU header; the
    // other constructed parts use the same pattern.
    ULONGLONG mark = pos_;
    IPmsVarBindList* list = pdu->get_varbind_list();
    IPmsVarBindList* empty = nullptr;
    if (!list) {
      LONG e = PMC_OK;
      // The var-bind sequence has to be present even when it holds nothing, so a temporary empty
      // list stands in for a missing one.
      empty = pms_create_varbind_list(&e);
      if (!empty) return e;
      list = empty;
    }
    LONG r = on_varbind_list(list);
    // Freed before the result is looked at, so that a failure does not leak it.
    if (empty) empty->destroy();
    if (r != PMC_OK) return r;
    if (type != PMS_PDU_TRAP)
      r = on_pdu_fields(pdu);
    else
      r = version_ == PMS_SNMP_V1 ? on_v1_trap(pdu) : on_v2_trap(pdu);
    if (r != PMC_OK) return r;
    put_header(static_cast<BYTE>(TAG_PDU_BASE + type), pos_ - mark);
    return PMC_OK;
  }

  LONG on_varbind_list(IPmsVarBindList* list) override {
    ULONGLONG mark = pos_;
    // From last to first, to match the backward writer. Testing before the decrement makes an
    // empty list skip the loop, although i is unsigned.
    for (ULONG i = list->count(); i-- > 0;) {
      LONG r = on_varbind(list->at(i));
      if (r != PMC_OK) return r;
      // Counts only var-binds that went in whole. As writing starts from the end of the list,
      // after an overflow this is how many of the last var-binds fitted, without the room that the
      // headers and fields before them would need.
      if (!overflow_) ++written_;
    }
    put_header(TAG_SEQUENCE, pos_ - mark);
    return PMC_OK;
  }

  LONG on_varbind(IPmsVarBind* vb) override {
    if (!vb || !vb->get_oid()) return PMC_E_INVALIDARG;
    ULONGLONG mark = pos_;
    LONG r = PMC_OK;
    // The value goes out before the name because of the backward writing. A var-bind without a
    // value is sent as NULL, which is what a request for a value carries.
    if (vb->get_value())
      r = vb->get_value()->accept(this);
    else
      put_header(PMS_TYPE_NULL, 0);
    if (r != PMC_OK) return r;
    r = vb->get_oid()->accept(this);
    if (r != PMC_OK) return r;
    put_header(TAG_SEQUENCE, pos_ - mark);
    return PMC_OK;
  }

  LONG on_pdu_fields(IPmsPdu* pdu) override {
    // In reverse, so that the receiver reads request id, error status, error index.
    put_integer(pdu->get_error_index());
    put_integer(pdu->get_error_status());
    put_integer(pdu->get_request_id());
    return PMC_OK;
  }

  // SNMPv2 notification parameters to an SNMPv1 Trap-PDU (RFC 3584, 3.2).
  LONG on_v1_trap(IPmsPdu* pdu) override {
    CPmsOidValue* trap = pms_oid_value_of(pdu->get_trap_oid());
    IPmsValue* stamp = pdu->get_time_stamp();
    if (!trap || !stamp) return PMC_E_INVALIDARG;
    std::vector<ULONG> arcs = arcs_of(trap);
    // The choice of the enterprise below looks at the last arc but one.
    if (arcs.size() < 2) return PMC_E_INVALIDARG;
    ULONG last = arcs.back();
    LONG generic = 6;
    ULONG specific = last;
    size_t keep;
    std::string prefix(trap->text(), std::strlen(trap->text()));
    // The standard traps: ten arcs under PMS_SNMP_TRAPS_OID, the last from 1 to 6. One ending in 3
    // becomes generic 2 with specific 0. The dot in the prefix stops an arc that merely begins
    // with the same digits from matching.
    if (arcs.size() == 10 && prefix.rfind(PMS_SNMP_TRAPS_OID ".", 0) == 0 && last >= 1 && last <= 6) {
      generic = static_cast<LONG>(last) - 1;
      specific = 0;
      keep = 9;
    } else {
      // For other traps the last arc is the specific number and the rest the enterprise, less a
      // zero arc just before the end. Both 1.3.6.1.4.1.99.0.5 and 1.3.6.1.4.1.99.5 give enterprise
      // 1.3.6.1.4.1.99 and specific 5.
      keep = arcs[arcs.size() - 2] == 0 ? arcs.size() - 2 : arcs.size() - 1;
    }
    CPmsOidValue enterprise;
    LONG e = enterprise.assign_arcs(arcs.data(), keep);
    if (e != PMC_OK) return e;

    // Reverse order again: the message reads enterprise, agent address, generic, specific, time
    // stamp.
    put_unsigned(PMS_TYPE_TIMETICKS, stamp->to_unsigned_long(nullptr));
    put_integer(static_cast<LONG>(specific));
    put_integer(generic);
    // The PDU offers no agent address to this method, so the field is sent as 0.0.0.0.
    static const BYTE zero_address[4] = {0, 0, 0, 0};
    put_octets(PMS_TYPE_IPADDRESS, zero_address, 4);
    return visit_oid(&enterprise);
  }

  LONG on_v2_trap(IPmsPdu*) override { return PMC_E_NOTSUPPORTED; }

  // --- values ---
  LONG visit_oid(CPmsOidValue* oid) override {
    std::vector<ULONG> arcs = arcs_of(oid);
    // The first two arcs share one sub-identifier, so a single arc has no encoding.
    if (arcs.size() == 1) {
      snmp_log()->print(PMC_LOG_ERROR, "encode error:oid size is 1.");
      return PMC_E_INVALIDARG;
    }
    ULONGLONG mark = pos_;
    for (size_t i = arcs.size(); i-- > 1;) {
      // The loop ends at index 1, where the first two arcs are joined: 1.3 becomes 43, or 0x2B.
      ULONG sub = i == 1 ? arcs[0] * 40u + arcs[1] : arcs[i];
      put(static_cast<BYTE>(sub & 0x7F));
      // Base 128, lowest group first because of the backward writing. The group written first ends
      // the number and has its top bit clear; the higher ones have it set. 311 comes out in the
      // message as 0x82 0x37.
      for (sub >>= 7; sub != 0; sub >>= 7) put(static_cast<BYTE>(0x80 | (sub & 0x7F)));
    }
    put_header(PMS_TYPE_OID, pos_ - mark);
    return PMC_OK;
  }
  LONG visit_octet_string(CPmsOctetStringValue* v) override {
    put_octets(static_cast<BYTE>(v->get_type()), v->data(), v->size());
    return PMC_OK;
  }
  LONG visit_integer(CPmsIntegerValue* v) override {
    put_integer(v->value());
    return PMC_OK;
  }
  LONG visit_null(CPmsNullValue*) override {
    put_header(PMS_TYPE_NULL, 0);
    return PMC_OK;
  }
  LONG visit_counter32(CPmsCounter32Value* v) override {
    put_unsigned(PMS_TYPE_COUNTER32, v->value());
    return PMC_OK;
  }
  LONG visit_gauge32(CPmsGauge32Value* v) override {
    put_unsigned(PMS_TYPE_GAUGE32, v->value());
    return PMC_OK;
  }
  LONG visit_timeticks(CPmsTimeTicksValue* v) override {
    put_unsigned(PMS_TYPE_TIMETICKS, v->value());
    return PMC_OK;
  }
  LONG visit_counter64(CPmsCounter64Value* v) override {
    put_unsigned(PMS_TYPE_COUNTER64, v->value());
    return PMC_OK;
  }
  LONG visit_ip_address(CPmsIpAddressValue* v) override {
    put_octets(PMS_TYPE_IPADDRESS, v->data(), v->size());
    return PMC_OK;
  }
  LONG visit_ipv6_address(CPmsIpv6AddressValue* v) override {
    put_octets(PMS_TYPE_IPV6ADDRESS, v->data(), v->size());
    return PMC_OK;
  }
  LONG visit_udp_address(CPmsUdpAddressValue*) override { return PMC_E_NOTSUPPORTED; }
  LONG visit_ipx_address(CPmsIpxAddressValue*) override { return PMC_E_NOTSUPPORTED; }
  LONG visit_exception(CPmsExceptionValue* v) override {
    // An exception is all tag: its type with a length of 0, which is what read_empty takes back.
    put_header(static_cast<BYTE>(v->get_type()), 0);
    return PMC_OK;
  }

 private:
  // The writer moves from the end of the block towards its start; a byte
  // that would pass the start is dropped and marks the message as too big,
  // while pos_ keeps counting so lengths stay right.
  void put(BYTE b) {
    ++pos_;
    if (cur_ == start_) {
      overflow_ = true;
      return;
    }
    *--cur_ = b;
  }
  void put_length(ULONGLONG len) {
    // Lengths below 128 take one byte. Longer ones take their bytes, preceded by a count with the
    // top bit set: 300 becomes 0x82 0x01 0x2C.
    if (len < 0x80) {
      put(static_cast<BYTE>(len));
      return;
    }
    BYTE n = 0;
    for (; len != 0; len >>= 8, ++n) put(static_cast<BYTE>(len & 0xFF));
    put(static_cast<BYTE>(0x80 | n));
  }
  void put_header(BYTE tag, ULONGLONG content_length) {
    // Length first and tag second, so that the tag comes first in the message. The content must
    // already be written.
    put_length(content_length);
    put(tag);
  }
  void put_integer(LONG value) {
    ULONGLONG mark = pos_;
    int32_t v = value;
    for (;;) {
      BYTE b = static_cast<BYTE>(v & 0xFF);
      put(b);
      v >>= 8;  // arithmetic: keeps the sign
      // Stops once the rest is pure sign and the top bit of the last byte written agrees with it,
      // which gives the shortest form. 127 is 0x7F, but 128 needs 0x00 0x80; -128 is 0x80, but
      // -129 needs 0xFF 0x7F.
      if ((v == 0 && !(b & 0x80)) || (v == -1 && (b & 0x80))) break;
    }
    put_header(PMS_TYPE_INTEGER, pos_ - mark);
  }
  void put_unsigned(BYTE tag, ULONGLONG value) {
    ULONGLONG mark = pos_;
    BYTE b;
    // The body runs at least once, so that 0 is written as one zero byte.
    do {
      b = static_cast<BYTE>(value & 0xFF);
      put(b);
      value >>= 8;
    } while (value != 0);
    // A set top bit would make the number negative to a reader, so a zero byte goes in front: 200
    // becomes 0x00 0xC8.
    if (b & 0x80) put(0);
    put_header(tag, pos_ - mark);
  }
  void put_octets(BYTE tag, const BYTE* data, ULONG n) {
    for (ULONG i = n; i-- > 0;) put(data[i]);
    put_header(tag, n);
  }

  CPmcByteBuffer* buffer_ = nullptr;
  int version_ = -1;
  LONG written_ = 0;
  BYTE* start_ = nullptr;
  // Points at the last byte written; the next one goes just below it.
  BYTE* cur_ = nullptr;
  // Bytes produced so far, dropped ones included, so it can exceed the size of the block.
  ULONGLONG pos_ = 0;
  bool overflow_ = false;
};

// --- decoder --------------------------------------------------------------------

class CPmsStreamDecoder : public IPmsMessageCoder {
 public:
  void set_buffer(CPmcByteBuffer* buffer) override { buffer_ = buffer; }
  // Used only when the packet comes without a target and one has to be created.
  void set_target_kind(LONG kind) override { target_kind_ = kind; }
  // Makes on_pdu stop after the PDU's own fields, leaving the var-binds unread.
  void set_header_only(bool header_only) override { header_only_ = header_only; }
  LONG get_varbinds_written() override { return 0; }
  void destroy() override { delete this; }

  LONG on_packet(IPmsSnmpPacket* packet) override {
    // Decoding starts at the buffer's current position and moves only the decoder's own cursor.
    // The buffer stays where it was, so the same message can be peeked at and then decoded.
    if (!packet || !buffer_) return PMC_E_INVALIDARG;
    cur_ = buffer_->get_current();
    size_t available = buffer_->remaining();
    end_ = cur_ ? cur_ + available : cur_;
    BYTE tag = 0;
    ULONG length = 0;
    if (!read_tag(&tag) || tag != TAG_SEQUENCE) return PMC_E_MALFORMED;
    if (!read_length_raw(&length)) return PMC_E_MALFORMED;
    ULONGLONG header = static_cast<ULONGLONG>(cur_ - buffer_->get_current());
    // Summed in 64 bits: an announced length of 0xFFFFFFFF plus its header would wrap in 32 and
    // look short.
    ULONGLONG message = header + length;
    if (message < available) {
      snmp_log()->print(PMC_LOG_INFO, "received packet is redundancy. be cut down.");
      // Bytes after the outer sequence are left out by pulling in the end. The PDU and the
      // var-bind list must each reach exactly to end_, so with the surplus kept they would be
      // refused.
      end_ = buffer_->get_current() + message;
    } else if (message > available) {
      snmp_log()->print(PMC_LOG_ERROR, "decode error: lack of received packet. can't go on decoding any more.");
      return PMC_E_MALFORMED;
    }

    LONG e = PMC_OK;
    if (!packet->get_target()) {
      // -1 means that no kind was given, so there is nothing to create a target from.
      if (target_kind_ == -1) {
        snmp_log()->print(PMC_LOG_ERROR, "decode error: unknown translate type.");
        return PMC_E_INVALIDARG;
      }
      IPmsSnmpTarget* t = pms_create_target(static_cast<int>(target_kind_), &e);
      if (!t) return e;
      // From here the packet holds the new target, and a later error return leaves it there for
      // whoever destroys the packet. The same goes for the PDU below.
      packet->set_target(t);
    }
    if (!packet->get_pdu()) {
      IPmsPdu* p = pms_create_pdu(&e);
      if (!p) return e;
      packet->set_pdu(p);
    }
    // The target comes first, as version and community precede the PDU; it also sets version_,
    // which on_pdu needs for traps.
    e = packet->get_target()->accept(this);
    if (e != PMC_OK) return e;
    return on_pdu(packet->get_pdu());
  }

  LONG on_community_target(IPmsSnmpTarget* target) override {
    LONG version = 0;
    LONG e = read_integer_element(&version);
    if (e != PMC_OK) return e;
    if (version != PMS_SNMP_V1 && version != PMS_SNMP_V2C) {
      snmp_log()->print(PMC_LOG_ERROR, "decode error: unsupported snmp version.");
      return PMC_E_MALFORMED;
    }
    target->set_version(version);
    version_ = version;
    BYTE tag = 0;
    ULONG length = 0;
    if (!read_tag(&tag) || tag != PMS_TYPE_OCTET_STRING || !read_length(&length)) return PMC_E_MALFORMED;
    // Copied because the bytes in the message have no terminator; read_length has already made
    // sure that they all lie inside the input.
    std::string community(reinterpret_cast<const char*>(cur_), length);
    cur_ += length;
    IPmsCommunityTarget* c = pms_community_of(target);
    return c ? c->set_community(community.c_str()) : PMC_E_INVALIDARG;
  }

  LONG on_usm_target(IPmsSnmpTarget*) override { return PMC_E_NOTSUPPORTED; }

  LONG on_pdu(IPmsPdu* pdu) override {
    BYTE tag = 0;
    ULONG length = 0;
    if (!read_tag(&tag)) return PMC_E_MALFORMED;
    int type = pdu_type_of_tag(tag);
    if (type < 0) {
      snmp_log()->print(PMC_LOG_ERROR, "decode error: unknown pdu type.");
      return PMC_E_MALFORMED;
    }
    if (!read_length(&length)) return PMC_E_MALFORMED;
    // The PDU is the last part of the message, so its length must match what is left to the byte.
    if (length != remaining()) {
      snmp_log()->print(PMC_LOG_ERROR, "decode error: pdu length is wrong.");
      return PMC_E_MALFORMED;
    }
    LONG e;
    if (type == PMS_PDU_TRAP) {
      // Only the SNMPv1 trap layout can be read here.
      if (version_ != PMS_SNMP_V1) return PMC_E_NOTSUPPORTED;
      pdu->set_type(type);
      e = on_v1_trap(pdu);
    } else {
      pdu->set_type(type);
      e = on_pdu_fields(pdu);
    }
    // In header-only mode the request id, status and type are set by now, which is all that peek
    // asks for.
    if (e != PMC_OK || header_only_) return e;

    // A list already in the PDU is filled again rather than replaced, so a reply can be decoded
    // into the objects of its request.
    IPmsVarBindList* list = pdu->get_varbind_list();
    if (!list) {
      list = pms_create_varbind_list(&e);
      if (!list) return e;
      pdu->set_varbind_list(list);
    }
    e = on_varbind_list(list);
    if (e != PMC_OK) return e;
    // An error names the var-bind it is about (1 to the count) or none (0);
    // any other index belongs to no message this PDU could be.
    if (type != PMS_PDU_TRAP && pdu->get_error_status() != 0 &&
        (pdu->get_error_index() < 0 || static_cast<ULONG>(pdu->get_error_index()) > list->count())) {
      snmp_log()->print(PMC_LOG_ERROR, "decode error: error_index's value is wrong.");
      return PMC_E_MALFORMED;
    }
    // The list is marked on success too, since a reused one may still carry the status of an
    // earlier exchange.
    if (type != PMS_PDU_TRAP && pdu->get_error_status() != 0)
      list->set_error(pdu->get_error_status(), pdu->get_error_index());
    else
      list->set_status_all(0);
    return PMC_OK;
  }

  LONG on_varbind_list(IPmsVarBindList* list) override {
    BYTE tag = 0;
    ULONG length = 0;
    if (!read_tag(&tag) || tag != TAG_SEQUENCE || !read_length(&length)) return PMC_E_MALFORMED;
    if (length != remaining()) {
      snmp_log()->print(PMC_LOG_ERROR, "decode error: length of var bind list is wrong.");
      return PMC_E_MALFORMED;
    }
    // Var-binds already in the list are refilled in order, further ones are added, and leftovers
    // are removed from the end. A list of 3 that receives 2 var-binds keeps its first two objects
    // and loses the third.
    ULONG index = 0;
    while (remaining() > 0) {
      LONG e = PMC_OK;
      if (index < list->count()) {
        IPmsVarBind* vb = list->at(index);
        if (!vb) return PMC_E_INVALIDARG;
        e = on_varbind(vb);
      } else {
        IPmsVarBind* vb = pms_create_varbind(&e);
        if (!vb) return e;
        // Once added, the var-bind is the list's, so a decoding error after this must not destroy
        // it; only a failed add leaves it to be destroyed here.
        e = list->add(vb);
        if (e != PMC_OK) {
          vb->destroy();
          return e;
        }
        e = on_varbind(vb);
      }
      if (e != PMC_OK) return e;
      ++index;
    }
    while (list->count() > index) list->remove(list->count() - 1, nullptr);
    return PMC_OK;
  }

  LONG on_varbind(IPmsVarBind* vb) override {
    BYTE tag = 0;
    ULONG length = 0;
    if (!read_tag(&tag) || tag != TAG_SEQUENCE || !read_length(&length)) return PMC_E_MALFORMED;
    // Name and value must stay inside the var-bind.
    const BYTE* outer_end = end_;
    // While this holds, remaining() and the length checks measure against the var-bind and not the
    // whole message, so a length inside it cannot reach into the next one.
    end_ = cur_ + length;
    LONG e = read_varbind_body(vb);
    bool exact = cur_ == end_;
    // Restored before any return, or the caller would go on with the narrower end.
    end_ = outer_end;
    if (e != PMC_OK) return e;
    if (!exact) {
      snmp_log()->print(PMC_LOG_ERROR, "decode error: length of var bind is wrong.");
      return PMC_E_MALFORMED;
    }
    return PMC_OK;
  }

  LONG on_pdu_fields(IPmsPdu* pdu) override {
    LONG id = 0, status = 0, index = 0;
    LONG e = read_integer_element(&id);
    if (e != PMC_OK) return e;
    // Fields are stored as they are read, so after a failure the PDU can hold the new id beside
    // older values.
    pdu->set_request_id(id);
    if ((e = read_integer_element(&status)) != PMC_OK) return e;
    if (status < 0 || status > PMS_ERROR_STATUS_MAX) {
      snmp_log()->print(PMC_LOG_ERROR, "decode error: error_status's value is wrong.");
      return PMC_E_MALFORMED;
    }
    pdu->set_error_status(status);
    if ((e = read_integer_element(&index)) != PMC_OK) return e;
    // Stored unchecked, as its upper limit is the number of var-binds, which on_pdu knows only
    // after reading the list.
    pdu->set_error_index(index);
    return PMC_OK;
  }

  // SNMPv1 Trap-PDU to SNMPv2 notification parameters (RFC 3584, 3.1).
  LONG on_v1_trap(IPmsPdu* pdu) override {
    LONG e = PMC_OK;
    BYTE tag = 0;
    IPmsOid* trap = pms_create_oid(&e);
    if (!trap) return e;
    if (!read_tag(&tag) || tag != PMS_TYPE_OID) {
      trap->destroy();
      return PMC_E_MALFORMED;
    }
    // The tag is consumed already, and visit_oid continues with the length.
    e = trap->accept(this);
    ULONG length = 0;
    // From here each step runs only while e is PMC_OK, so that the new identifier is freed in one
    // place below.
    if (e == PMC_OK && (!read_tag(&tag) || tag != PMS_TYPE_IPADDRESS || !read_length(&length))) e = PMC_E_MALFORMED;
    if (e == PMC_OK) cur_ += length;  // agent-addr is not kept
    LONG generic = 0, specific = 0;
    if (e == PMC_OK) e = read_integer_element(&generic);
    if (e == PMC_OK) e = read_integer_element(&specific);
    if (e == PMC_OK) {
      // An enterprise-specific trap becomes enterprise, 0, specific: 1.3.6.1.4.1.99 with specific
      // 5 gives 1.3.6.1.4.1.99.0.5. This reverses what the encoder does.
      if (generic == 6) {
        trap->append(0u);
        trap->append(static_cast<ULONG>(specific));
      } else if (generic >= 0 && generic < 6) {
        // For a standard trap the enterprise is replaced by the common prefix, and the number
        // shifts by one: generic 2 ends in 3.
        trap->from_string(PMS_SNMP_TRAPS_OID);
        trap->append(static_cast<ULONG>(generic) + 1);
      } else {
        snmp_log()->print(PMC_LOG_ERROR, "decode error: generic trap No. > 6. ");
        e = PMC_E_MALFORMED;
      }
    }
    if (e != PMC_OK) {
      trap->destroy();
      return e;
    }
    // The PDU holds the identifier from here on, so the returns below do not destroy it.
    pdu->set_trap_oid(trap);
    IPmsValue* stamp = pdu->get_time_stamp();
    if (!stamp) {
      stamp = pms_create_value(PMS_TYPE_TIMETICKS, &e);
      if (!stamp) return e;
      pdu->set_time_stamp(stamp);
    }
    // The time stamp is the last field before the var-bind list, where on_pdu carries on.
    if (!read_tag(&tag) || tag != PMS_TYPE_TIMETICKS) return PMC_E_MALFORMED;
    return stamp->accept(this);
  }

  LONG on_v2_trap(IPmsPdu*) override { return PMC_E_NOTSUPPORTED; }

  // --- values: the tag is read; each reads its length and content ---
  LONG visit_oid(CPmsOidValue* oid) override {
    ULONG length = 0;
    if (!read_length(&length)) return PMC_E_MALFORMED;
    // An object identifier has at least its first sub-identifier.
    if (length == 0) {
      snmp_log()->print(PMC_LOG_ERROR, "decode error. oid format is wrong.");
      return PMC_E_MALFORMED;
    }
    const BYTE* content_end = cur_ + length;
    std::vector<ULONG> arcs;
    while (cur_ != content_end) {
      ULONG sub = 0;
      BYTE b;
      do {
        if (cur_ == end_) {
          snmp_log()->print(PMC_LOG_ERROR, "decode error. oid format is wrong.");
          return PMC_E_MALFORMED;
        }
        // Reached when the last content byte still has its top bit set, announcing another byte
        // that the length does not cover.
        if (cur_ == content_end) return PMC_E_MALFORMED;  // crosses the end of the content
        // Tested before the shift, which would lose the upper bits. 0x8F 0xFF 0xFF 0xFF 0x7F still
        // passes and gives 0xFFFFFFFF.
        if (sub > (0xFFFFFFFFu >> 7)) {  // would pass 32 bits
          snmp_log()->print(PMC_LOG_ERROR, "decode error: oid sub-identifier is too large.");
          return PMC_E_MALFORMED;
        }
        b = *cur_++;
        sub = (sub << 7) | (b & 0x7F);
      } while (b & 0x80);
      if (arcs.empty()) {
        // Splits the first sub-identifier into two arcs: below 40 the first arc is 0, below 80 it
        // is 1, and anything larger belongs to 2. So 43 gives 1.3 and 120 gives 2.40.
        ULONG a = sub < 40 ? 0 : sub < 80 ? 1 : 2;
        arcs.push_back(a);
        arcs.push_back(sub - a * 40);
      } else {
        arcs.push_back(sub);
      }
    }
    return oid->assign_arcs(arcs.data(), arcs.size());
  }
  LONG visit_octet_string(CPmsOctetStringValue* v) override { return read_bytes_into(v); }
  LONG visit_integer(CPmsIntegerValue* v) override {
    ULONG n = 0;
    LONG e = read_integer_content(&n, false);
    return e != PMC_OK ? e : v->from_long(static_cast<LONG>(n));
  }
  LONG visit_null(CPmsNullValue*) override { return read_empty(); }
  LONG visit_counter32(CPmsCounter32Value* v) override { return read_unsigned_into(v); }
  LONG visit_gauge32(CPmsGauge32Value* v) override { return read_unsigned_into(v); }
  LONG visit_timeticks(CPmsTimeTicksValue* v) override { return read_unsigned_into(v); }
  LONG visit_counter64(CPmsCounter64Value* v) override {
    ULONG length = 0;
    if (!read_length(&length) || !fits(length, kValue64Bytes, true)) {
      snmp_log()->print(PMC_LOG_ERROR, "decode error: counter64 format is wrong.");
      return PMC_E_MALFORMED;
    }
    ULONG high = 0, low = 0;
    // The last four bytes form the low half and those before them the high half: six bytes split
    // into two and four. With nine, the leading zero is shifted out of the high half.
    ULONG low_count = length < 4 ? length : 4;
    for (ULONG i = 0; i < length - low_count; ++i) high = (high << 8) | *cur_++;
    for (ULONG i = 0; i < low_count; ++i) low = (low << 8) | *cur_++;
    v->set_high(high);
    v->set_low(low);
    return PMC_OK;
  }
  LONG visit_ip_address(CPmsIpAddressValue* v) override { return read_bytes_into(v); }
  LONG visit_ipv6_address(CPmsIpv6AddressValue*) override { return PMC_E_MALFORMED; }
  LONG visit_udp_address(CPmsUdpAddressValue*) override { return PMC_E_NOTSUPPORTED; }
  LONG visit_ipx_address(CPmsIpxAddressValue*) override { return PMC_E_NOTSUPPORTED; }
  LONG visit_exception(CPmsExceptionValue*) override { return read_empty(); }

 private:
  size_t remaining() const { return static_cast<size_t>(end_ - cur_); }

  bool read_tag(BYTE* tag) {
    // cur_ is null when the buffer holds no block.
    if (!cur_ || cur_ == end_) return false;
    *tag = *cur_++;
    return true;
  }

  // A definite length of at most four bytes; the content it announces is not
  // checked against the input here.
  bool read_length_raw(ULONG* length) {
    if (!cur_ || cur_ == end_) return false;
    // Below 0x80 the byte is the length itself; otherwise its low seven bits count the length
    // bytes that follow, so 0x82 0x01 0x2C is 300.
    BYTE first = *cur_++;
    if (first < 0x80) {
      *length = first;
      return true;
    }
    size_t n = first & 0x7F;
    if (n == 0 || n > 4 || n > remaining()) return false;  // indefinite, too wide or cut off
    ULONG v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | *cur_++;
    *length = v;
    return true;
  }

  // A length whose content lies entirely inside what is left to read.
  bool read_length(ULONG* length) { return read_length_raw(length) && *length <= remaining(); }

  // Whether `length` content bytes fit a `width`-byte value (an unsigned one
  // may take a leading zero byte more); longer ones are refused, not cut.
  bool fits(ULONG length, ULONG width, bool is_unsigned) const {
    // Needs a successful read_length before it, which guarantees that cur_[0] exists when length
    // is width + 1. The zero byte is what keeps a large unsigned number positive: 4294967295
    // arrives as 0x00 and four times 0xFF.
    return length <= width || (is_unsigned && length == width + 1 && cur_[0] == 0);
  }

  LONG read_integer_content(ULONG* out, bool is_unsigned) {
    ULONG length = 0;
    if (!read_length(&length)) return PMC_E_MALFORMED;
    if (!fits(length, kValue32Bytes, is_unsigned)) {
      snmp_log()->print(PMC_LOG_ERROR, "decode error: integer is too long.");
      return PMC_E_MALFORMED;
    }
    // An INTEGER has at least one content byte (X.690 8.3.1); an empty one is
    // no number at all, not 0.
    if (length == 0 && !is_unsigned) {
      snmp_log()->print(PMC_LOG_ERROR, "decode error: integer has no content.");
      return PMC_E_MALFORMED;
    }
    // Only unsigned types get here; an empty one is taken as 0.
    if (length == 0) {
      *out = 0;
      return PMC_OK;
    }
    // Starting from all ones extends the sign of a short negative INTEGER: the single byte 0xFE
    // gives 0xFFFFFFFE, or -2. With four bytes the starting value is shifted out entirely.
    ULONG v = (cur_[0] & 0x80) ? 0xFFFFFFFFu : 0;
    for (ULONG i = 0; i < length; ++i) v = (v << 8) | *cur_++;
    *out = v;
    return PMC_OK;
  }

  LONG read_integer_element(LONG* out) {
    BYTE tag = 0;
    if (!read_tag(&tag) || tag != PMS_TYPE_INTEGER) return PMC_E_MALFORMED;
    ULONG v = 0;
    // On failure v is still 0, so the caller's variable is set to 0 along with the error.
    LONG e = read_integer_content(&v, false);
    *out = static_cast<LONG>(v);
    return e;
  }

  LONG read_unsigned_into(IPmsValue* v) {
    ULONG n = 0;
    LONG e = read_integer_content(&n, true);
    return e != PMC_OK ? e : v->from_unsigned_long(n);
  }

  LONG read_bytes_into(IPmsValue* v) {
    ULONG length = 0;
    if (!read_length(&length)) return PMC_E_MALFORMED;
    const BYTE* p = cur_;
    cur_ += length;
    static const BYTE kNoBytes[1] = {0};
    // An empty string still passes a valid pointer, so that from_bytes sees length 0 and not null.
    return v->from_bytes(length ? p : kNoBytes, static_cast<LONG>(length));
  }

  LONG read_empty() {
    ULONG length = 0;
    if (!read_length(&length) || length != 0) return PMC_E_MALFORMED;
    return PMC_OK;
  }

  LONG read_varbind_body(IPmsVarBind* vb) {
    BYTE tag = 0;
    LONG e = PMC_OK;
    // Tags are read here and not by the visit methods, because the tag decides which kind of
    // object has to do the reading.
    if (!read_tag(&tag) || tag != PMS_TYPE_OID) return PMC_E_MALFORMED;
    if (!vb->get_oid()) {
      IPmsOid* oid = pms_create_oid(&e);
      if (!oid) return e;
      vb->set_oid(oid);
    }
    e = vb->get_oid()->accept(this);
    if (e != PMC_OK) return e;

    if (!read_tag(&tag)) return PMC_E_MALFORMED;
    LONG type;
    switch (tag) {
      // Other tags are refused before any value object is created for them.
      case 0x02: case 0x04: case 0x05: case 0x06: case 0x40: case 0x41: case 0x42: case 0x43: case 0x44:
      case 0x46: case 0x80: case 0x81: case 0x82:
        type = tag;
        break;
      default:
        snmp_log()->print(PMC_LOG_ERROR, "decode error: unknown asn type.");
        return PMC_E_MALFORMED;
    }
    IPmsValue* value = vb->get_value();
    // A value of the right type is refilled in place; one of another type is replaced, since the
    // object's type decides how the content is read.
    if (!value || value->get_type() != type) {
      value = pms_create_value(type, &e);
      if (!value) return e;
      vb->set_value(value);
    }
    // Leads back to the visit method for the value's type, which reads the length and content.
    return value->accept(this);
  }

  CPmcByteBuffer* buffer_ = nullptr;
  LONG version_ = -1;
  LONG target_kind_ = -1;
  bool header_only_ = false;
  const BYTE* cur_ = nullptr;
  // End of what may be read: first the message, and for the duration of a var-bind that var-bind.
  const BYTE* end_ = nullptr;
};

// --- the TransStream translator -------------------------------------------------

class CPmsTransStream : public IPmsTranslator {
 public:
  // Runs while static objects are being constructed. That works in any order, because the registry
  // is created by the first call that asks for it.
  CPmsTransStream() { pms_get_translator_registry()->add_translator(this); }
  const char* get_name() override { return "TransStream"; }
  // Each call makes a new coder, which the caller must release with destroy().
  IPmsMessageCoder* create_encoder(LONG* err) override {
    auto* c = new (std::nothrow) CPmsStreamEncoder();
    pmc_set_error(err, c ? PMC_OK : PMC_E_OUTOFMEMORY);
    return c;
  }
  IPmsMessageCoder* create_decoder(LONG* err) override {
    auto* c = new (std::nothrow) CPmsStreamDecoder();
    pmc_set_error(err, c ? PMC_OK : PMC_E_OUTOFMEMORY);
    return c;
  }
};

// Set to null at compile time, so the test for first use works even before the constructors of
// static objects have run.
CPmsTranslatorRegistry* g_registry = nullptr;

void destroy_registry() {
  delete g_registry;
  g_registry = nullptr;
}

}  // namespace

// The registry lives from library load to process exit; the translator
// registers itself when the library is loaded.
CPmsTranslatorRegistry* pms_get_translator_registry() {
  // No lock guards this test. In this library the constructor of g_trans_stream makes the call
  // during load, so the registry exists by the time loading is done.
  if (!g_registry) {
    g_registry = new CPmsTranslatorRegistry();
    std::atexit(destroy_registry);
  }
  return g_registry;
}

namespace {
CPmsTransStream g_trans_stream;
}

// --- CPmcByteBuffer ---------------------------------------------------------------

CPmcByteBuffer::~CPmcByteBuffer() { release(); }
void CPmcByteBuffer::destroy() { delete this; }

// The mode decides how release() gives the block back: delete[] for OWNED, free for OWNED_HEAP,
// and with any other value the block stays its owner's. A null block counts as size 0.
void CPmcByteBuffer::attach(BYTE* data, ULONG size, int mode) {
  if (data != data_) release();  // re-attaching the held block must not free it
  data_ = data;
  current_ = data;
  size_ = data ? size : 0;
  mode_ = mode;
}

BYTE* CPmcByteBuffer::detach(ULONG* size) {
  // Hands the block over without freeing it. The caller must then free it in the way its mode
  // calls for; mode_ itself is left as it was.
  BYTE* d = data_;
  if (size) *size = size_;
  data_ = current_ = nullptr;
  size_ = 0;
  return d;
}

void CPmcByteBuffer::release() {
  if (data_) {
    if (mode_ == OWNED)
      delete[] data_;
    else if (mode_ == OWNED_HEAP)
      std::free(data_);
  }
  data_ = current_ = nullptr;
  size_ = 0;
}

BYTE* CPmcByteBuffer::get_data() { return data_; }
BYTE* CPmcByteBuffer::get_data_2() { return data_; }
ULONG CPmcByteBuffer::get_size() { return size_; }

bool CPmcByteBuffer::allocate(ULONG size) {
  // At least one byte is requested, so that size 0 also yields a block. If the allocation fails,
  // the block held before stays in place.
  BYTE* p = new (std::nothrow) BYTE[size ? size : 1];
  if (!p) return false;
  attach(p, size, OWNED);
  data_ = p;  // keep the block even for size 0 so it is freed by its mode
  current_ = p;
  return true;
}

BYTE* CPmcByteBuffer::get_current() { return current_; }

BYTE* CPmcByteBuffer::seek(ULONG offset) {
  // An offset past the end is cut to the size, so the position can stand at the end but not beyond
  // it; remaining() depends on this for its subtraction.
  if (data_) current_ = data_ + (offset <= size_ ? offset : size_);
  return current_;
}

ULONG CPmcByteBuffer::remaining() {
  return data_ ? size_ - static_cast<ULONG>(current_ - data_) : 0;
}

CPmcByteBuffer* pmc_create_byte_buffer(LONG* err) {
  auto* b = new (std::nothrow) CPmcByteBuffer();
  pmc_set_error(err, b ? PMC_OK : PMC_E_OUTOFMEMORY);
  return b;
}

// --- CPmsTranslatorRegistry -------------------------------------------------------

CPmsTranslatorRegistry::CPmsTranslatorRegistry()
    : list_(new CPmcPtrList<IPmsTranslator, CPmcBorrowingPolicy<IPmsTranslator>>()) {}

// The list must not delete its entries: the translator registered above is a static object.
CPmsTranslatorRegistry::~CPmsTranslatorRegistry() { list_->destroy(); }

LONG CPmsTranslatorRegistry::add_translator(IPmsTranslator* translator) {
  LONG e = list_->add_tail(translator);
  // The latest translator added becomes the current one without a call to select.
  if (e == PMC_OK) current_ = translator;
  return e;
}

LONG CPmsTranslatorRegistry::select(const char* name) {
  if (!name) {
    // A null name selects nothing, after which encode, decode and peek return PMC_E_EMPTY.
    current_ = nullptr;
    return PMC_OK;
  }
  IPmcPtrListIterator* it = list_->create_iterator(nullptr);
  if (!it) return PMC_E_OUTOFMEMORY;
  IPmsTranslator* found = nullptr;
  for (IPmsTranslator* t; (t = list_->get_at(it)) != nullptr; list_->next(it)) {
    if (std::strcmp(t->get_name(), name) == 0) {
      found = t;
      break;
    }
  }
  list_->release_iterator(it);
  // An unknown name leaves the current translator as it was.
  if (!found) return PMC_E_INVALIDARG;
  current_ = found;
  return PMC_OK;
}

const char* CPmsTranslatorRegistry::get_current_name() { return current_ ? current_->get_name() : nullptr; }

LONG CPmsTranslatorRegistry::encode(IPmsPdu* pdu, IPmsSnmpTarget* target, CPmcByteBuffer* out,
                                    LONG* varbinds_written) {
  LONG e = PMC_OK;
  IPmsSnmpPacket* packet = pms_create_packet(&e);
  if (!packet) return e;
  packet->set_pdu(pdu);
  packet->set_target(target);
  e = encode(packet, out, varbinds_written);
  // The packet only borrows the caller's PDU and target. They are taken out again, after a failure
  // too, because destroying the packet would free them.
  packet->take_pdu();
  packet->take_target();
  packet->destroy();
  return e;
}

LONG CPmsTranslatorRegistry::encode(IPmsSnmpPacket* packet, CPmcByteBuffer* out, LONG* varbinds_written) {
  if (!current_) return PMC_E_EMPTY;
  if (!packet || !out) return PMC_E_INVALIDARG;
  LONG e = PMC_OK;
  IPmsMessageCoder* encoder = current_->create_encoder(&e);
  if (!encoder) return e;
  encoder->set_buffer(out);
  e = encoder->on_packet(packet);
  // Fetched whatever the result, so that after PMC_E_TOOBIG the caller can see how many var-binds
  // fitted.
  if (varbinds_written) *varbinds_written = encoder->get_varbinds_written();
  encoder->destroy();
  return e;
}

LONG CPmsTranslatorRegistry::decode(CPmcByteBuffer* in, IPmsPdu* pdu, IPmsSnmpTarget* target, LONG target_kind) {
  LONG e = PMC_OK;
  IPmsSnmpPacket* packet = pms_create_packet(&e);
  if (!packet) return e;
  // Either may be null, in which case the decoder creates its own. The comparisons below tell the
  // caller's objects from those.
  packet->set_pdu(pdu);
  packet->set_target(target);
  e = decode(in, packet, target_kind);
  // A PDU or target the decoder had to create is freed with the packet.
  if (packet->get_pdu() == pdu) packet->take_pdu();
  if (packet->get_target() == target) packet->take_target();
  packet->destroy();
  return e;
}

LONG CPmsTranslatorRegistry::decode(CPmcByteBuffer* in, IPmsSnmpPacket* packet, LONG target_kind) {
  if (!current_) return PMC_E_EMPTY;
  if (!in || !packet) return PMC_E_INVALIDARG;
  LONG e = PMC_OK;
  IPmsMessageCoder* decoder = current_->create_decoder(&e);
  if (!decoder) return e;
  decoder->set_buffer(in);
  // Must be set before on_packet, which fails with PMC_E_INVALIDARG if the packet has no target
  // and the kind is -1.
  decoder->set_target_kind(target_kind);
  e = decoder->on_packet(packet);
  decoder->destroy();
  return e;
}

LONG CPmsTranslatorRegistry::peek(CPmcByteBuffer* in, LONG* error_status, LONG* request_id, LONG target_kind) {
  // For callers that don't need the PDU type; it is received here and dropped.
  LONG type = PMS_PDU_UNSET;
  return peek(in, error_status, request_id, &type, target_kind);
}

LONG CPmsTranslatorRegistry::peek(CPmcByteBuffer* in, LONG* error_status, LONG* request_id, LONG* pdu_type,
                                  LONG target_kind) {
  if (!current_) return PMC_E_EMPTY;
  if (!in || !error_status || !request_id || !pdu_type) return PMC_E_INVALIDARG;
  LONG e = PMC_OK;
  // The packet starts empty, so the decoder has to create the target and PDU, and target_kind must
  // name a real kind. Both objects are freed with the packet.
  IPmsSnmpPacket* packet = pms_create_packet(&e);
  if (!packet) return e;
  IPmsMessageCoder* decoder = current_->create_decoder(&e);
  if (!decoder) {
    packet->destroy();
    return e;
  }
  decoder->set_buffer(in);
  decoder->set_target_kind(target_kind);
  // The var-binds are left unread, so a message that passes here can still be refused by decode.
  decoder->set_header_only(true);
  e = decoder->on_packet(packet);
  decoder->destroy();
  // The outputs are written only on success; after an error they keep what the caller put there.
  if (e == PMC_OK && packet->get_pdu()) {
    *request_id = packet->get_pdu()->get_request_id();
    *error_status = packet->get_pdu()->get_error_status();
    *pdu_type = packet->get_pdu()->get_type();
  }
  packet->destroy();
  return e;
}
