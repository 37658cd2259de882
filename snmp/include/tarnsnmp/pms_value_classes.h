// Concrete value classes behind IPmsValue. CPmsValueBase gives every
// operation its default; each class overrides what its type supports.
#pragma once

#include <tarnsnmp/pmc_string.h>
#include <tarnsnmp/pms_value.h>

// Implements SNMP values as a class tree in which a type overrides only the operations it supports
// and leaves the rest to the defaults here. Integers, 32-bit unsigned types and Counter64 keep
// numbers; octet strings, opaque data and the network addresses share one growable byte buffer;
// object identifiers keep dotted text and an arc count. A factory constructs an object and then
// runs initialize() once, before use. Copying and comparing accept any IPmsValue, so a class has
// to establish the other value's type, with source_part() for instance, before it reads its
// fields.
class CPmsValueBase : public virtual IPmsValue {
 public:
  LONG accept(IPmsValueVisitor* visitor) override;
  void destroy() override;
  IPmsValue* clone(LONG* err) override;
  LONG copy_from(IPmsValue* source) override;
  void clear() override;
  LONG get_type() override = 0;
  bool equals(IPmsValue* other) override;
  IPmsOid* get_oid() override;
  void query_interface(LONG class_id, void** out) override;
  bool is_valid() override;
  LONG to_long(LONG* err) override;
  ULONG to_unsigned_long(LONG* err) override;
  IPmcString* to_string(LONG* err) override;
  LONG to_string(IPmcString* out) override;
  const BYTE* get_bytes(LONG* length, LONG* err) override;
  IPmcString* to_octet_string(LONG* err) override;
  LONG to_octet_string(IPmcString* out) override;
  USHORT get_port(LONG* err) override;
  ULONG get_high(LONG* err) override;
  ULONG get_low(LONG* err) override;
  LONG from_long(LONG value) override;
  LONG from_unsigned_long(ULONG value) override;
  LONG from_string(const char* text) override;
  LONG from_string(IPmcString* text) override;
  LONG from_bytes(const BYTE* data, LONG length) override;
  LONG from_octet_string(IPmcString* bytes) override;
  LONG set_port(USHORT port) override;
  LONG set_high(ULONG high) override;
  LONG set_low(ULONG low) override;
  LONG get_length() override;
  LONG get_index_length(bool implied) override;
  ULONG get_sub_id(ULONG index, LONG* err) override;
  LONG append_index(IPmsOid* target, bool implied) override;
  LONG to_index(IPmsOid* target, bool implied) override;
  LONG from_index(IPmsOid* source, bool implied, LONG count) override;

  // Virtual because the interface destructors are not: deleting through a CPmsValueBase pointer
  // must still reach a derived destructor such as that of the octet string, which owns a buffer.
  virtual ~CPmsValueBase();
  // Runs once after a factory constructed the object.
  virtual LONG initialize();

 protected:
  // The source's class part for the identifier, or null when the source is
  // null or of another type code.
  void* source_part(IPmsValue* source, LONG class_id);
};

// Reads decimal text: white space, optional sign, digits modulo 2^32.
ULONG pms_parse_decimal(const char* text);

// Supports only the signed conversions. to_unsigned_long() and from_unsigned_long() are not
// overridden and so take the base's defaults; callers use to_long() and from_long() for this type.
class CPmsIntegerValue : public CPmsValueBase {
 public:
  LONG accept(IPmsValueVisitor* visitor) override;
  LONG copy_from(IPmsValue* source) override;
  void clear() override;
  LONG get_type() override;
  bool equals(IPmsValue* other) override;
  void query_interface(LONG class_id, void** out) override;
  LONG to_long(LONG* err) override;
  // Overriding one to_string() hides the other overloads of that name in this class, hence the
  // using declarations below; without them a call of to_string(LONG*) on this class would not
  // compile.
  LONG to_string(IPmcString* out) override;
  LONG from_long(LONG value) override;
  LONG from_string(const char* text) override;
  LONG get_length() override;
  LONG get_index_length(bool implied) override;
  LONG append_index(IPmsOid* target, bool implied) override;
  LONG to_index(IPmsOid* target, bool implied) override;
  LONG from_index(IPmsOid* source, bool implied, LONG count) override;
  using CPmsValueBase::from_string;
  using CPmsValueBase::to_string;

  // Reads the number without an error argument, for code that already holds the concrete class,
  // such as a visitor.
  LONG value() const { return value_; }

 private:
  LONG value_ = 0;
};

// Holds the 32-bit unsigned number for three SNMP types. Counter32 and TimeTicks derive from it
// and reuse its storage, text and index operations, so a change to one of these changes all three
// types.
class CPmsGauge32Value : public CPmsValueBase {
 public:
  LONG accept(IPmsValueVisitor* visitor) override;
  LONG copy_from(IPmsValue* source) override;
  void clear() override;
  LONG get_type() override;
  bool equals(IPmsValue* other) override;
  void query_interface(LONG class_id, void** out) override;
  ULONG to_unsigned_long(LONG* err) override;
  LONG to_string(IPmcString* out) override;
  LONG from_unsigned_long(ULONG value) override;
  LONG from_string(const char* text) override;
  LONG get_length() override;
  LONG get_index_length(bool implied) override;
  LONG append_index(IPmsOid* target, bool implied) override;
  LONG to_index(IPmsOid* target, bool implied) override;
  LONG from_index(IPmsOid* source, bool implied, LONG count) override;
  using CPmsValueBase::from_string;
  using CPmsValueBase::to_string;

  ULONG value() const { return value_; }

 protected:
  ULONG value_ = 0;
};

// Differs from the gauge only in its visitor call, type code and class identifier. All three
// overrides are needed: a subclass that left one out would still compile and would present itself
// as a gauge there.
class CPmsCounter32Value : public CPmsGauge32Value {
 public:
  LONG accept(IPmsValueVisitor* visitor) override;
  LONG get_type() override;
  void query_interface(LONG class_id, void** out) override;
};

class CPmsTimeTicksValue : public CPmsGauge32Value {
 public:
  LONG accept(IPmsValueVisitor* visitor) override;
  LONG get_type() override;
  void query_interface(LONG class_id, void** out) override;
};

// Keeps the number as two 32-bit halves, which can be read and set separately. Index writing and
// reading are not overridden here, so append_index(), to_index() and from_index() take the base's
// defaults.
class CPmsCounter64Value : public CPmsValueBase {
 public:
  LONG accept(IPmsValueVisitor* visitor) override;
  LONG copy_from(IPmsValue* source) override;
  void clear() override;
  LONG get_type() override;
  bool equals(IPmsValue* other) override;
  void query_interface(LONG class_id, void** out) override;
  ULONG to_unsigned_long(LONG* err) override;
  LONG to_string(IPmcString* out) override;
  ULONG get_high(LONG* err) override;
  ULONG get_low(LONG* err) override;
  LONG from_unsigned_long(ULONG value) override;
  LONG from_string(const char* text) override;
  LONG set_high(ULONG high) override;
  LONG set_low(ULONG low) override;
  LONG get_length() override;
  LONG get_index_length(bool implied) override;
  using CPmsValueBase::from_string;
  using CPmsValueBase::to_string;

  // The cast must come before the shift, since shifting a 32-bit value by 32 is undefined. With
  // high_ 1 and low_ 2 the result is 4294967296 + 2 = 4294967298.
  ULONGLONG value() const { return (static_cast<ULONGLONG>(high_) << 32) | low_; }

 private:
  ULONG high_ = 0;
  ULONG low_ = 0;
};

// Has no fields: the type code is the whole value, and conversions to or from numbers and text
// stay with the base's defaults.
class CPmsNullValue : public CPmsValueBase {
 public:
  LONG accept(IPmsValueVisitor* visitor) override;
  LONG copy_from(IPmsValue* source) override;
  void clear() override;
  LONG get_type() override;
  bool equals(IPmsValue* other) override;
  void query_interface(LONG class_id, void** out) override;
  LONG get_length() override;
};

// One class stands for noSuchObject, noSuchInstance and endOfMibView, with the type code as its
// only data.
class CPmsExceptionValue : public CPmsValueBase {
 public:
  // There is no default constructor, so whoever creates the object has to choose the type code;
  // explicit keeps a plain LONG from turning into an exception value unnoticed.
  explicit CPmsExceptionValue(LONG type) : type_(type) {}
  LONG accept(IPmsValueVisitor* visitor) override;
  LONG copy_from(IPmsValue* source) override;
  void clear() override;
  LONG get_type() override;
  bool equals(IPmsValue* other) override;
  void query_interface(LONG class_id, void** out) override;
  LONG get_length() override;

 private:
  LONG type_;
};

// Owns a heap buffer through a raw pointer. Duplicate a value with clone() or copy_from(): the C++
// copy operations would copy the pointer, and two objects would then share one buffer.
class CPmsOctetStringValue : public CPmsValueBase {
 public:
  ~CPmsOctetStringValue() override;
  LONG accept(IPmsValueVisitor* visitor) override;
  LONG copy_from(IPmsValue* source) override;
  void clear() override;
  LONG get_type() override;
  bool equals(IPmsValue* other) override;
  void query_interface(LONG class_id, void** out) override;
  bool is_valid() override;
  LONG to_string(IPmcString* out) override;
  const BYTE* get_bytes(LONG* length, LONG* err) override;
  LONG from_string(const char* text) override;
  // Takes the length separately because the content is binary and may contain zero bytes.
  LONG from_bytes(const BYTE* data, LONG length) override;
  LONG get_length() override;
  LONG get_index_length(bool implied) override;
  ULONG get_sub_id(ULONG index, LONG* err) override;
  LONG append_index(IPmsOid* target, bool implied) override;
  LONG to_index(IPmsOid* target, bool implied) override;
  LONG from_index(IPmsOid* source, bool implied, LONG count) override;
  using CPmsValueBase::from_string;
  using CPmsValueBase::to_string;

  // Gives direct access to the buffer, null while nothing has been allocated. Growing may move the
  // buffer, so the pointer must not be kept across a call that changes the value.
  const BYTE* data() const { return data_; }
  ULONG size() const { return length_; }

 protected:
  // Grows the buffer (never shrinks) to hold n bytes; -3 when it cannot.
  LONG reserve(ULONG n);
  // Replaces the content with n bytes; -3 when they cannot be stored.
  LONG store(const BYTE* data, ULONG n);
  // Reads n byte arcs from the source starting at arc `first` (each 0..255).
  LONG read_index_bytes(IPmsOid* source, ULONG first, ULONG n);

  // The three fields belong together: length_ counts the bytes in use and must not exceed
  // capacity_, the bytes allocated. Since reserve() does not shrink, capacity_ may stay larger
  // after shorter content is stored.
  BYTE* data_ = nullptr;
  ULONG length_ = 0;
  ULONG capacity_ = 0;
};

// Does not override accept(), so a visitor receives it as an octet string; only get_type() and the
// class identifier set it apart.
class CPmsOpaqueValue : public CPmsOctetStringValue {
 public:
  LONG get_type() override;
  void query_interface(LONG class_id, void** out) override;
};

// Fixed-size address classes share the octet-string storage.
class CPmsFixedAddressValue : public CPmsOctetStringValue {
 public:
  // Setup that depends on the size belongs here and not in a constructor: while this class is
  // being constructed, a call to fixed_size() would not reach the derived class.
  LONG initialize() override;
  void clear() override;
  LONG from_bytes(const BYTE* data, LONG length) override;
  LONG get_length() override;
  using CPmsOctetStringValue::from_string;

 protected:
  // The number of bytes of the address form, asked of the most derived class: 4 for IP, 6 for UDP,
  // 16 for IPv6 and 12 for IPX.
  virtual ULONG fixed_size() = 0;
};

class CPmsIpAddressValue : public CPmsFixedAddressValue {
 public:
  LONG accept(IPmsValueVisitor* visitor) override;
  LONG get_type() override;
  void query_interface(LONG class_id, void** out) override;
  ULONG to_unsigned_long(LONG* err) override;
  LONG from_unsigned_long(ULONG value) override;
  LONG to_string(IPmcString* out) override;
  LONG from_string(const char* text) override;
  LONG get_index_length(bool implied) override;
  LONG append_index(IPmsOid* target, bool implied) override;
  LONG from_index(IPmsOid* source, bool implied, LONG count) override;
  using CPmsOctetStringValue::from_string;
  using CPmsOctetStringValue::to_string;

 protected:
  ULONG fixed_size() override { return 4; }
};

// An IPv4 address followed by a port, 4 + 2 = 6 bytes. The conversions to and from an unsigned
// long are inherited from the IP class, while text, index and port operations are its own.
class CPmsUdpAddressValue : public CPmsIpAddressValue {
 public:
  LONG accept(IPmsValueVisitor* visitor) override;
  LONG get_type() override;
  void query_interface(LONG class_id, void** out) override;
  LONG to_string(IPmcString* out) override;
  LONG from_string(const char* text) override;
  USHORT get_port(LONG* err) override;
  LONG set_port(USHORT port) override;
  LONG get_index_length(bool implied) override;
  LONG append_index(IPmsOid* target, bool implied) override;
  LONG from_index(IPmsOid* source, bool implied, LONG count) override;
  using CPmsOctetStringValue::from_string;
  using CPmsOctetStringValue::to_string;

 protected:
  ULONG fixed_size() override { return 6; }
};

class CPmsIpv6AddressValue : public CPmsFixedAddressValue {
 public:
  LONG accept(IPmsValueVisitor* visitor) override;
  LONG get_type() override;
  void query_interface(LONG class_id, void** out) override;
  LONG to_string(IPmcString* out) override;
  LONG from_string(const char* text) override;
  LONG get_index_length(bool implied) override;
  LONG append_index(IPmsOid* target, bool implied) override;
  LONG from_index(IPmsOid* source, bool implied, LONG count) override;
  using CPmsOctetStringValue::from_string;
  using CPmsOctetStringValue::to_string;

 protected:
  ULONG fixed_size() override { return 16; }
};

// Twelve bytes hold an IPX address: a 4-byte network, a 6-byte node and a 2-byte socket number,
// which get_port() and set_port() handle.
class CPmsIpxAddressValue : public CPmsFixedAddressValue {
 public:
  LONG accept(IPmsValueVisitor* visitor) override;
  LONG get_type() override;
  void query_interface(LONG class_id, void** out) override;
  LONG to_string(IPmcString* out) override;
  LONG from_string(const char* text) override;
  USHORT get_port(LONG* err) override;
  LONG set_port(USHORT port) override;
  LONG get_index_length(bool implied) override;
  LONG append_index(IPmsOid* target, bool implied) override;
  LONG from_index(IPmsOid* source, bool implied, LONG count) override;
  using CPmsOctetStringValue::from_string;
  using CPmsOctetStringValue::to_string;

 protected:
  ULONG fixed_size() override { return 12; }
};

// Joins the default implementations of CPmsValueBase with the IPmsOid interface; both inherit
// IPmsValue virtually, so the object has one IPmsValue part and converts to it without ambiguity.
// For the IPmsValue operations it does not override, the base's version also serves calls made
// through IPmsOid.
class CPmsOidValue : public CPmsValueBase, public IPmsOid {
 public:
  // IPmsValue
  LONG accept(IPmsValueVisitor* visitor) override;
  // Has to be overridden here, since both bases declare clone(). The CPmsOidValue* return type
  // satisfies the IPmsValue* and the IPmsOid* version at once.
  CPmsOidValue* clone(LONG* err) override;
  LONG copy_from(IPmsValue* source) override;
  void clear() override;
  LONG get_type() override;
  bool equals(IPmsValue* other) override;
  IPmsOid* get_oid() override;
  void query_interface(LONG class_id, void** out) override;
  bool is_valid() override;
  ULONG to_unsigned_long(LONG* err) override;
  LONG to_string(IPmcString* out) override;
  const BYTE* get_bytes(LONG* length, LONG* err) override;
  LONG from_unsigned_long(ULONG value) override;
  LONG from_string(const char* text) override;
  LONG from_bytes(const BYTE* data, LONG length) override;
  LONG get_length() override;
  LONG get_index_length(bool implied) override;
  ULONG get_sub_id(ULONG index, LONG* err) override;
  // Here the target is changed. Passing a CPmsOidValue* or IPmsOid* to append_index() picks this
  // overload over the IPmsValue* one, because IPmsOid is the nearer base.
  LONG append_index(IPmsOid* target, bool implied) override;
  LONG to_index(IPmsOid* target, bool implied) override;
  LONG from_index(IPmsOid* source, bool implied, LONG count) override;
  using CPmsValueBase::from_string;
  using CPmsValueBase::to_string;

  // IPmsOid
  LONG compare(const char* text, LONG* err) override;
  LONG compare(IPmsOid* other, LONG* err) override;
  LONG remove_prefix(const char* text) override;
  LONG remove_prefix(IPmsOid* prefix) override;
  LONG append(const char* text) override;
  LONG append(ULONG arc) override;
  LONG append(IPmsOid* other) override;
  LONG append_index(const char* text, LONG type, bool implied) override;
  // Here this identifier is changed. To add another identifier as an index value, convert its
  // pointer to IPmsValue* first.
  LONG append_index(IPmsValue* value, bool implied) override;
  IPmsOid* take_front(ULONG n, LONG* err) override;
  // The argument order differs from the overload above: the destination comes first, the number of
  // arcs second.
  LONG take_front(IPmsOid* out, ULONG n) override;
  ULONG take_front_arc(LONG* err) override;
  IPmcString* take_front_text(ULONG n, LONG* err) override;
  LONG take_front_text(IPmcString* out, ULONG n) override;
  IPmsValue* take_front_index(LONG type, LONG* err, bool implied, LONG count) override;
  LONG take_front_index(IPmsValue* value, bool implied, LONG count) override;
  LONG remove_arcs(ULONG first, ULONG n) override;
  IPmsValue* get_index_value(LONG type, LONG* err, bool implied) override;
  LONG get_index(IPmsValue* value, bool implied) override;
  LONG set_index(IPmsValue* value, bool implied) override;

  const char* text() const { return text_.c_str(); }
  // Replaces the identifier by n arcs, its text formatted in one pass.
  LONG assign_arcs(const ULONG* arcs, size_t n);

 private:
  // Position of the first character of arc k, or the text length when the
  // text has fewer arcs.
  ULONG arc_start(ULONG k) const;
  // Length of the text holding the first n arcs.
  ULONG prefix_length(ULONG n);
  CPmcString text_;
  // The number of arcs in text_, kept beside it. Code that changes the text must update this as
  // well, or lengths and arc positions disagree.
  LONG count_ = 0;
};

// The object identifier class behind an IPmsOid, or null when there is none.
CPmsOidValue* pms_oid_value_of(IPmsOid* oid);
