// The SNMPv1/SNMPv2c message codec: a byte buffer, the message visitor that
// walks a packet, and the process-wide translator registry that encodes and
// decodes through the selected translator ("TransStream").
#pragma once

#include <tarnsnmp/pmc_ptr_list.h>
#include <tarnsnmp/pms_pdu.h>
#include <tarnsnmp/pms_target.h>
#include <tarnsnmp/pms_value.h>

// A block of bytes with a current position.
class CPmcByteBuffer {
 public:
  enum : int { BORROWED = 0, OWNED = 1, OWNED_HEAP = 2 };

  CPmcByteBuffer() = default;
  CPmcByteBuffer(const CPmcByteBuffer&) = delete;
  CPmcByteBuffer& operator=(const CPmcByteBuffer&) = delete;

  virtual void destroy();
  // Takes a block (releasing the old one first); the position goes to its start.
  virtual void attach(BYTE* data, ULONG size, int mode);
  // Hands the block out without freeing it and empties the buffer.
  virtual BYTE* detach(ULONG* size);
  virtual void release();
  virtual BYTE* get_data();
  virtual BYTE* get_data_2();
  virtual ULONG get_size();
  virtual bool allocate(ULONG size);
  virtual BYTE* get_current();
  virtual BYTE* seek(ULONG offset);
  virtual ULONG remaining();
  virtual ~CPmcByteBuffer();

 private:
  BYTE* data_ = nullptr;
  BYTE* current_ = nullptr;
  ULONG size_ = 0;
  int mode_ = OWNED;
};

CPmcByteBuffer* pmc_create_byte_buffer(LONG* err);

class IPmsMessageVisitor {
 public:
  virtual LONG on_community_target(IPmsSnmpTarget* target) = 0;
  virtual LONG on_usm_target(IPmsSnmpTarget* target) = 0;
  virtual ~IPmsMessageVisitor() = default;
  virtual void destroy() = 0;
  virtual LONG on_packet(IPmsSnmpPacket* packet) = 0;
  virtual LONG on_pdu(IPmsPdu* pdu) = 0;
  virtual LONG on_varbind_list(IPmsVarBindList* list) = 0;
  virtual LONG on_varbind(IPmsVarBind* varbind) = 0;
  virtual LONG on_pdu_fields(IPmsPdu* pdu) = 0;
  virtual LONG on_v1_trap(IPmsPdu* pdu) = 0;
  virtual LONG on_v2_trap(IPmsPdu* pdu) = 0;
};

// An encoder or decoder for one message: walks packets and values.
class IPmsMessageCoder : public IPmsMessageVisitor, public IPmsValueVisitor {
 public:
  virtual void set_buffer(CPmcByteBuffer* buffer) = 0;
  virtual void set_target_kind(LONG kind) = 0;
  virtual void set_header_only(bool header_only) = 0;
  virtual LONG get_varbinds_written() = 0;
};

class IPmsTranslator {
 public:
  virtual const char* get_name() = 0;
  virtual IPmsMessageCoder* create_encoder(LONG* err) = 0;
  virtual IPmsMessageCoder* create_decoder(LONG* err) = 0;

 protected:
  ~IPmsTranslator() = default;
};

class CPmsTranslatorRegistry {
 public:
  CPmsTranslatorRegistry();
  virtual ~CPmsTranslatorRegistry();
  CPmsTranslatorRegistry(const CPmsTranslatorRegistry&) = delete;
  CPmsTranslatorRegistry& operator=(const CPmsTranslatorRegistry&) = delete;

  virtual LONG select(const char* name);
  virtual const char* get_current_name();
  virtual LONG encode(IPmsPdu* pdu, IPmsSnmpTarget* target, CPmcByteBuffer* out, LONG* varbinds_written);
  virtual LONG encode(IPmsSnmpPacket* packet, CPmcByteBuffer* out, LONG* varbinds_written);
  virtual LONG decode(CPmcByteBuffer* in, IPmsPdu* pdu, IPmsSnmpTarget* target, LONG target_kind);
  virtual LONG decode(CPmcByteBuffer* in, IPmsSnmpPacket* packet, LONG target_kind);
  virtual LONG peek(CPmcByteBuffer* in, LONG* error_status, LONG* request_id, LONG target_kind);
  // The same header read, with the PDU's type as well (a sender waiting for
  // a reply takes only a Response).
  LONG peek(CPmcByteBuffer* in, LONG* error_status, LONG* request_id, LONG* pdu_type, LONG target_kind);

  // Adds a translator and makes it current.
  LONG add_translator(IPmsTranslator* translator);
  IPmcPtrList<IPmsTranslator>* translators() { return list_; }

 private:
  IPmcPtrList<IPmsTranslator>* list_;
  IPmsTranslator* current_ = nullptr;
};

CPmsTranslatorRegistry* pms_get_translator_registry();

// The standard trap prefix snmpTraps (RFC 3418), used by the SNMPv1 trap
// mapping of RFC 3584.
#define PMS_SNMP_TRAPS_OID "1.3.6.1.6.3.1.1.5"
