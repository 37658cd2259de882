// Feeds arbitrary datagrams to the BER message decoder the way the request
// session does: a header peek, a full decode into a PDU and target, and a
// re-encoding of whatever was decoded. The re-encoding must decode again to
// an equal message; the target aborts otherwise, so the fuzzer reports it.
#include <tarnsnmp/pms_codec.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// An exact-size copy, so any read past the message is caught.
CPmcByteBuffer* exact_copy(const BYTE* data, size_t size) {
  BYTE* copy = new BYTE[size ? size : 1];
  if (size) std::memcpy(copy, data, size);
  CPmcByteBuffer* buffer = pmc_create_byte_buffer(nullptr);
  buffer->attach(copy, static_cast<ULONG>(size), CPmcByteBuffer::OWNED);
  return buffer;
}

struct Message {
  IPmsPdu* pdu = pms_create_pdu(nullptr);
  IPmsSnmpTarget* target = pms_create_community_target(nullptr);
  ~Message() {
    target->destroy();
    pdu->destroy();
  }
  LONG decode(CPmcByteBuffer* in) { return pms_get_translator_registry()->decode(in, pdu, target, -1); }
  bool equals(const Message& other) const {
    return pdu->equals(other.pdu) && target->equals(other.target) &&
           target->get_version() == other.target->get_version();
  }
};

// Encodes a decoded message and decodes the result; a message that was read
// must be writable, and must read back the same.
void check_round_trip(Message& first, size_t input_size) {
  // Room to grow: short forms the decoder takes (an empty INTEGER, say) are
  // written back in full.
  first.target->set_max_size(static_cast<ULONG>(2 * input_size + 64));
  CPmcByteBuffer* out = pmc_create_byte_buffer(nullptr);
  LONG written = 0;
  if (pms_get_translator_registry()->encode(first.pdu, first.target, out, &written) != 0) std::abort();
  CPmcByteBuffer* again = exact_copy(out->get_current(), out->remaining());
  out->destroy();
  Message second;
  if (second.decode(again) != 0 || !second.equals(first)) std::abort();
  again->destroy();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65535) return 0;
  CPmcByteBuffer* in = exact_copy(data, size);

  LONG status = 0, request_id = 0;
  pms_get_translator_registry()->peek(in, &status, &request_id, PMS_TARGET_COMMUNITY);

  Message message;
  if (message.decode(in) == 0) check_round_trip(message, size);
  in->destroy();
  return 0;
}
