// SNMP values: the IPmsValue interface every variable value is handled
// through, the IPmsOid interface of object identifiers, the heap string
// IPmcString that text conversions hand out, the encoder's visitor interface
// and the value factories. Values are freed by their own destroy(); there is
// no reference counting. The order of the virtual operations is part of the
// calling contract with code built against earlier builds of this library.
#pragma once

#include <tarnplat/wintypes.h>
#include <tarnsnmp/pmc_result.h>

// Gives SNMP variable types one common interface, so that callers can create, convert, compare and
// encode a value without knowing its class. A factory turns a type code into an object;
// conversions then go through IPmsValue, and accept() hands the value to a visitor where the
// concrete class matters. Object identifiers add IPmsOid on top, which also writes values into
// table indexes and reads them back.
class IPmsOid;
class IPmsValueVisitor;
class CPmsOidValue;
class CPmsOctetStringValue;
class CPmsIntegerValue;
class CPmsNullValue;
class CPmsCounter32Value;
class CPmsGauge32Value;
class CPmsTimeTicksValue;
class CPmsCounter64Value;
class CPmsIpAddressValue;
class CPmsIpv6AddressValue;
class CPmsUdpAddressValue;
class CPmsIpxAddressValue;
class CPmsExceptionValue;

// Type codes (also the BER tags of the ASN.1 types).
enum PmsValueType : LONG {
  PMS_TYPE_INTEGER = 2,
  PMS_TYPE_OCTET_STRING = 4,
  PMS_TYPE_NULL = 5,
  PMS_TYPE_OID = 6,
  // From here to PMS_TYPE_IPV6ADDRESS the codes are application-class tags, 0x40 plus the tag
  // number: TimeTicks is application tag 3, so 64 + 3 = 67.
  PMS_TYPE_IPADDRESS = 64,
  PMS_TYPE_COUNTER32 = 65,
  PMS_TYPE_GAUGE32 = 66,
  PMS_TYPE_TIMETICKS = 67,
  PMS_TYPE_OPAQUE = 68,
  PMS_TYPE_COUNTER64 = 70,
  PMS_TYPE_IPV6ADDRESS = 72,
  // The three exceptions are context-class tags, 0x80 to 0x82, which an SNMPv2 response carries in
  // place of a value.
  PMS_TYPE_NOSUCHOBJECT = 128,
  PMS_TYPE_NOSUCHINSTANCE = 129,
  PMS_TYPE_ENDOFMIBVIEW = 130,
  // This code and the next do not fit in one byte, so neither can be written out as a one-byte BER
  // tag.
  PMS_TYPE_UDPADDRESS = 0xFF02,
  PMS_TYPE_IPXADDRESS = 0xFF03,
};

// Identifiers answered by IPmsValue::query_interface.
enum PmsValueClassId : LONG {
  PMS_CID_OID_INTERFACE = 6,
  PMS_CID_VALUE_INTERFACE = 0xFF00,
  PMS_CID_VALUE_BASE = static_cast<LONG>(0xF000FF00u),
  // A concrete class identifier is 0xF0000000 plus the type code: 64 (0x40) gives 0xF0000040. The
  // cast is needed because such a number does not fit a signed 32-bit LONG, and an enum
  // initializer may not narrow.
  PMS_CID_INTEGER = static_cast<LONG>(0xF0000002u),
  PMS_CID_OCTET_STRING = static_cast<LONG>(0xF0000004u),
  PMS_CID_NULL = static_cast<LONG>(0xF0000005u),
  PMS_CID_OID = static_cast<LONG>(0xF0000006u),
  PMS_CID_IPADDRESS = static_cast<LONG>(0xF0000040u),
  PMS_CID_COUNTER32 = static_cast<LONG>(0xF0000041u),
  PMS_CID_GAUGE32 = static_cast<LONG>(0xF0000042u),
  PMS_CID_TIMETICKS = static_cast<LONG>(0xF0000043u),
  PMS_CID_OPAQUE = static_cast<LONG>(0xF0000044u),
  PMS_CID_COUNTER64 = static_cast<LONG>(0xF0000046u),
  PMS_CID_IPV6ADDRESS = static_cast<LONG>(0xF0000048u),
  // One identifier covers all three exception codes, so get_type() is needed to tell them apart.
  PMS_CID_EXCEPTION = static_cast<LONG>(0xF000FF01u),
  PMS_CID_UDPADDRESS = static_cast<LONG>(0xF000FF02u),
  PMS_CID_IPXADDRESS = static_cast<LONG>(0xF000FF03u),
};

// A heap byte string with its own length, followed by a zero byte.
class IPmcString {
 public:
  virtual void destroy() = 0;
  virtual LONG length() = 0;
  // Because of the null, the result must be checked before it goes to strlen or a %s format.
  virtual const char* c_str() = 0;  // null when empty
  virtual LONG assign(const BYTE* data, LONG n) = 0;
  virtual LONG assign(const char* text) = 0;
  virtual LONG append(const BYTE* data, LONG n) = 0;
  virtual LONG append(const char* text) = 0;
  virtual LONG append(IPmcString* other) = 0;
  virtual LONG clone(IPmcString** out) = 0;
  virtual bool equals(const BYTE* data, LONG n) = 0;
  virtual bool equals(const char* text) = 0;
  virtual bool equals(IPmcString* other) = 0;

 protected:
  ~IPmcString() = default;
};

IPmcString* pmc_create_string(LONG* err);

class IPmsValue {
 public:
  virtual LONG accept(IPmsValueVisitor* visitor) = 0;
  virtual void destroy() = 0;
  virtual IPmsValue* clone(LONG* err) = 0;
  virtual LONG copy_from(IPmsValue* source) = 0;
  virtual void clear() = 0;
  virtual LONG get_type() = 0;
  virtual bool equals(IPmsValue* other) = 0;
  virtual IPmsOid* get_oid() = 0;
  virtual void query_interface(LONG class_id, void** out) = 0;
  virtual bool is_valid() = 0;
  virtual LONG to_long(LONG* err) = 0;
  virtual ULONG to_unsigned_long(LONG* err) = 0;
  virtual IPmcString* to_string(LONG* err) = 0;
  virtual LONG to_string(IPmcString* out) = 0;
  virtual const BYTE* get_bytes(LONG* length, LONG* err) = 0;
  virtual IPmcString* to_octet_string(LONG* err) = 0;
  virtual LONG to_octet_string(IPmcString* out) = 0;
  virtual USHORT get_port(LONG* err) = 0;
  virtual ULONG get_high(LONG* err) = 0;
  virtual ULONG get_low(LONG* err) = 0;
  virtual LONG from_long(LONG value) = 0;
  virtual LONG from_unsigned_long(ULONG value) = 0;
  virtual LONG from_string(const char* text) = 0;
  virtual LONG from_string(IPmcString* text) = 0;
  virtual LONG from_bytes(const BYTE* data, LONG length) = 0;
  virtual LONG from_octet_string(IPmcString* bytes) = 0;
  virtual LONG set_port(USHORT port) = 0;
  virtual LONG set_high(ULONG high) = 0;
  virtual LONG set_low(ULONG low) = 0;
  virtual LONG get_length() = 0;
  virtual LONG get_index_length(bool implied) = 0;
  virtual ULONG get_sub_id(ULONG index, LONG* err) = 0;
  virtual LONG append_index(IPmsOid* target, bool implied) = 0;
  virtual LONG to_index(IPmsOid* target, bool implied) = 0;
  virtual LONG from_index(IPmsOid* source, bool implied, LONG count) = 0;

 protected:
  ~IPmsValue() = default;
};

// Inherits IPmsValue virtually so that a class which also derives from another IPmsValue
// implementation still has a single IPmsValue part. The price is that static_cast from IPmsValue*
// down to IPmsOid* does not compile; get_oid() or query_interface() makes that step.
class IPmsOid : public virtual IPmsValue {
 public:
  IPmsOid* clone(LONG* err) override = 0;
  virtual LONG compare(const char* text, LONG* err) = 0;
  virtual LONG compare(IPmsOid* other, LONG* err) = 0;
  virtual LONG remove_prefix(const char* text) = 0;
  virtual LONG remove_prefix(IPmsOid* prefix) = 0;
  virtual LONG append(const char* text) = 0;
  virtual LONG append(ULONG arc) = 0;
  virtual LONG append(IPmsOid* other) = 0;
  virtual LONG append_index(const char* text, LONG type, bool implied) = 0;
  // Works in the opposite direction to the inherited append_index(IPmsOid*, bool): this one adds
  // the value to this identifier, the inherited one adds this identifier to the target. An
  // IPmsOid* argument selects the inherited overload, so an identifier meant as the value has to
  // be passed as IPmsValue*.
  virtual LONG append_index(IPmsValue* value, bool implied) = 0;
  virtual IPmsOid* take_front(ULONG n, LONG* err) = 0;
  virtual LONG take_front(IPmsOid* out, ULONG n) = 0;
  virtual ULONG take_front_arc(LONG* err) = 0;
  virtual IPmcString* take_front_text(ULONG n, LONG* err) = 0;
  virtual LONG take_front_text(IPmcString* out, ULONG n) = 0;
  virtual IPmsValue* take_front_index(LONG type, LONG* err, bool implied, LONG count) = 0;
  virtual LONG take_front_index(IPmsValue* value, bool implied, LONG count) = 0;
  virtual LONG remove_arcs(ULONG first, ULONG n) = 0;
  virtual IPmsValue* get_index_value(LONG type, LONG* err, bool implied) = 0;
  virtual LONG get_index(IPmsValue* value, bool implied) = 0;
  virtual LONG set_index(IPmsValue* value, bool implied) = 0;

  using IPmsValue::append_index;

 protected:
  ~IPmsOid() = default;
};

// compare() results.
enum : LONG {
  PMS_OID_EQUAL = 0,
  PMS_OID_THIS_IS_PREFIX = 1,   // the other lies in this one's subtree
  PMS_OID_OTHER_IS_PREFIX = 2,  // this one lies in the other's subtree
  PMS_OID_LESS = 3,
  PMS_OID_GREATER = 4,
};

// Has no method for opaque values: their class derives from the octet string class and keeps its
// accept(), so they arrive in visit_octet_string. An implementation that writes tags must ask the
// value for get_type() there, which tells 68 from 4.
class IPmsValueVisitor {
 public:
  virtual LONG visit_oid(CPmsOidValue* value) = 0;
  virtual LONG visit_octet_string(CPmsOctetStringValue* value) = 0;
  virtual LONG visit_integer(CPmsIntegerValue* value) = 0;
  virtual LONG visit_null(CPmsNullValue* value) = 0;
  virtual LONG visit_counter32(CPmsCounter32Value* value) = 0;
  virtual LONG visit_gauge32(CPmsGauge32Value* value) = 0;
  virtual LONG visit_timeticks(CPmsTimeTicksValue* value) = 0;
  virtual LONG visit_counter64(CPmsCounter64Value* value) = 0;
  virtual LONG visit_ip_address(CPmsIpAddressValue* value) = 0;
  virtual LONG visit_ipv6_address(CPmsIpv6AddressValue* value) = 0;
  virtual LONG visit_udp_address(CPmsUdpAddressValue* value) = 0;
  virtual LONG visit_ipx_address(CPmsIpxAddressValue* value) = 0;
  virtual LONG visit_exception(CPmsExceptionValue* value) = 0;

 protected:
  ~IPmsValueVisitor() = default;
};

// Factories: the caller owns the result and frees it with destroy().
IPmsValue* pms_create_value(LONG type, LONG* err);
IPmsValue* pms_create_value_from_long(LONG value, LONG type, LONG* err);
IPmsValue* pms_create_value_from_string(const char* text, LONG type, LONG* err);
IPmsOid* pms_create_oid(LONG* err);
IPmsOid* pms_create_oid_from_string(const char* text, LONG* err);
