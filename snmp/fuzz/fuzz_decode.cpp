// Feeds arbitrary datagrams to the BER message decoder the way the request
// session does: a header peek, a full decode into a PDU and target, and a
// re-encoding of whatever was decoded.
#include <tarnsnmp/pms_codec.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65535) return 0;
  CPmsTranslatorRegistry* registry = pms_get_translator_registry();

  // An exact-size copy, so any read past the datagram is caught.
  BYTE* copy = new BYTE[size ? size : 1];
  if (size) std::memcpy(copy, data, size);
  CPmcByteBuffer* in = pmc_create_byte_buffer(nullptr);
  in->attach(copy, static_cast<ULONG>(size), CPmcByteBuffer::OWNED);

  LONG status = 0, request_id = 0;
  registry->peek(in, &status, &request_id, PMS_TARGET_COMMUNITY);

  IPmsPdu* pdu = pms_create_pdu(nullptr);
  IPmsSnmpTarget* target = pms_create_community_target(nullptr);
  LONG r = registry->decode(in, pdu, target, -1);
  if (r == 0) {
    target->set_max_size(size + 64);
    CPmcByteBuffer* out = pmc_create_byte_buffer(nullptr);
    LONG written = 0;
    registry->encode(pdu, target, out, &written);
    out->destroy();
  }
  target->destroy();
  pdu->destroy();
  in->destroy();
  return 0;
}
