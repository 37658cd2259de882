// IPmcString, the defaults of every value operation, the numeric classes,
// NULL and the exception values.
#include <tarnsnmp/pms_value_classes.h>

#include "pms_make.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

// --- IPmcString ---------------------------------------------------------------

namespace {

// Owns a counted byte string that may hold embedded zeros. The rule each change keeps: either
// data_ is null and length_ is 0, or data_ points to length_ bytes followed by one terminating
// zero that length_ does not count. Changes build the new buffer first and swap it in last, so a
// failed allocation leaves the old content intact.
class CPmcHeapString final : public IPmcString {
 public:
  ~CPmcHeapString() { delete[] data_; }
  void destroy() override { delete this; }
  LONG length() override { return length_; }
  // An empty string yields null, not "", so a caller that passes the result to a C text function
  // has to test it first.
  const char* c_str() override { return length_ ? data_ : nullptr; }
  // A null pointer or a length of 0 or less empties the string and counts as success.
  LONG assign(const BYTE* data, LONG n) override {
    if (n <= 0 || !data) {
      delete[] data_;
      data_ = nullptr;
      length_ = 0;
      return PMC_OK;
    }
    // The cast comes before the + 1, so the sum for the terminator is not done in signed LONG,
    // where the largest length would overflow.
    char* p = new (std::nothrow) char[static_cast<size_t>(n) + 1];
    if (!p) return PMC_E_OUTOFMEMORY;
    std::memcpy(p, data, static_cast<size_t>(n));
    p[n] = 0;
    // The old buffer goes only after the copy, so data may point into this string's own bytes.
    delete[] data_;
    data_ = p;
    length_ = n;
    return PMC_OK;
  }
  // Null text takes length 0 and so empties the string.
  LONG assign(const char* text) override {
    return assign(reinterpret_cast<const BYTE*>(text), text ? static_cast<LONG>(std::strlen(text)) : 0);
  }
  // Unlike assign, null or empty input leaves the content as it is.
  LONG append(const BYTE* data, LONG n) override {
    if (n <= 0 || !data) return PMC_OK;
    size_t total = static_cast<size_t>(length_) + static_cast<size_t>(n);
    // Keeps the new length plus its terminator within 0x7FFFFFFF. Appending 14 bytes to 0x7FFFFFF0
    // gives 0x7FFFFFFE and passes; appending 15 is refused.
    if (total > 0x7FFFFFFEu) return PMC_E_OUTOFMEMORY;
    char* p = new (std::nothrow) char[total + 1];
    if (!p) return PMC_E_OUTOFMEMORY;
    if (length_) std::memcpy(p, data_, static_cast<size_t>(length_));
    std::memcpy(p + length_, data, static_cast<size_t>(n));
    p[total] = 0;
    // Freed after both copies, which makes appending a string to itself work: "abc" becomes
    // "abcabc".
    delete[] data_;
    data_ = p;
    length_ = static_cast<LONG>(total);
    return PMC_OK;
  }
  LONG append(const char* text) override {
    if (!text) return PMC_OK;
    return append(reinterpret_cast<const BYTE*>(text), static_cast<LONG>(std::strlen(text)));
  }
  LONG append(IPmcString* other) override {
    if (!other) return PMC_OK;
    return append(reinterpret_cast<const BYTE*>(other->c_str()), other->length());
  }
  // Copies by length, so embedded zeros survive. The new string belongs to the caller, who
  // releases it with destroy().
  LONG clone(IPmcString** out) override {
    if (!out) return PMC_E_INVALIDARG;
    auto* s = new (std::nothrow) CPmcHeapString();
    if (!s) return PMC_E_OUTOFMEMORY;
    if (s->assign(reinterpret_cast<const BYTE*>(data_), length_) != PMC_OK) {
      s->destroy();
      *out = nullptr;
      return PMC_E_OUTOFMEMORY;
    }
    *out = s;
    return PMC_OK;
  }
  bool equals(const BYTE* data, LONG n) override {
    // Settles the empty case before memcmp, since data_ is null then. The data pointer is not
    // looked at, so null with length 0 equals an empty string.
    if (n <= 0) return length_ == 0;
    return data && n == length_ && std::memcmp(data, data_, static_cast<size_t>(n)) == 0;
  }
  // Null text equals nothing, not even an empty string, whereas "" does equal an empty one.
  bool equals(const char* text) override {
    if (!text) return false;
    return equals(reinterpret_cast<const BYTE*>(text), static_cast<LONG>(std::strlen(text)));
  }
  // An empty other arrives below as null with length 0, so two empty strings compare equal.
  bool equals(IPmcString* other) override {
    if (!other) return false;
    return equals(reinterpret_cast<const BYTE*>(other->c_str()), other->length());
  }

 private:
  char* data_ = nullptr;
  LONG length_ = 0;
};

}  // namespace

IPmcString* pmc_create_string(LONG* err) { return pms_new<CPmcHeapString>(err); }

// --- defaults -------------------------------------------------------------

CPmsValueBase::~CPmsValueBase() = default;
LONG CPmsValueBase::initialize() { return PMC_OK; }
LONG CPmsValueBase::accept(IPmsValueVisitor*) { return PMC_E_NOTSUPPORTED; }
void CPmsValueBase::destroy() { delete this; }

// Needs no override in a subclass as long as get_type() and copy_from() agree: the first chooses
// the class of the fresh value, the second fills it from this one.
IPmsValue* CPmsValueBase::clone(LONG* err) {
  return pms_make_filled(err, [this](LONG* e) { return pms_create_value(get_type(), e); },
                         [this](IPmsValue* v) { return v->copy_from(this); });
}

// Gives a copy or comparison access to the source's concrete class. The result is null when the
// types differ or the source does not know class_id; otherwise it points into source, which keeps
// ownership.
void* CPmsValueBase::source_part(IPmsValue* source, LONG class_id) {
  if (!source || source->get_type() != get_type()) return nullptr;
  void* p = nullptr;
  source->query_interface(class_id, &p);
  return p;
}

// Only checks that the types match. That is the whole copy for a value without content; a class
// with data has to override it.
LONG CPmsValueBase::copy_from(IPmsValue* source) {
  if (!source || source->get_type() != get_type()) return PMC_E_INVALIDARG;
  return PMC_OK;
}

void CPmsValueBase::clear() {}

// Type alone decides here, which is enough for values that carry no content.
bool CPmsValueBase::equals(IPmsValue* other) { return other && other->get_type() == get_type(); }

IPmsOid* CPmsValueBase::get_oid() { return nullptr; }

// End of the lookup chain: a subclass tests its own id, then passes the rest up to its parent. An
// id nobody claims sets *out to null. The caller must cast the void pointer back to exactly the
// type its id stands for.
void CPmsValueBase::query_interface(LONG class_id, void** out) {
  if (!out) return;
  if (class_id == PMS_CID_VALUE_INTERFACE)
    *out = static_cast<IPmsValue*>(this);
  else if (class_id == PMS_CID_VALUE_BASE)
    *out = this;
  else
    *out = nullptr;
}

bool CPmsValueBase::is_valid() { return true; }

// The -1 returned here is also a legal INTEGER, so only err tells a refusal from a value. The same
// holds for 0xFFFFFFFF and 0xFFFF in the unsigned getters below.
LONG CPmsValueBase::to_long(LONG* err) {
  pmc_set_error(err, PMC_E_NOTSUPPORTED);
  return -1;
}

ULONG CPmsValueBase::to_unsigned_long(LONG* err) {
  pmc_set_error(err, PMC_E_NOTSUPPORTED);
  return 0xFFFFFFFFu;
}

// Null means only that no string could be allocated. If the conversion itself fails, the caller
// still receives a string, along with the error, and has to destroy it.
IPmcString* CPmsValueBase::to_string(LONG* err) {
  IPmcString* s = pmc_create_string(nullptr);
  if (!s) {
    pmc_set_error(err, PMC_E_OUTOFMEMORY);
    return nullptr;
  }
  // Calls the virtual overload, so a subclass that implements to_string(IPmcString*) gets this
  // form as well.
  pmc_set_error(err, to_string(s));
  return s;
}

LONG CPmsValueBase::to_string(IPmcString*) { return PMC_E_NOTSUPPORTED; }

const BYTE* CPmsValueBase::get_bytes(LONG*, LONG* err) {
  pmc_set_error(err, PMC_E_NOTSUPPORTED);
  return nullptr;
}

IPmcString* CPmsValueBase::to_octet_string(LONG* err) {
  IPmcString* s = pmc_create_string(nullptr);
  if (!s) {
    pmc_set_error(err, PMC_E_OUTOFMEMORY);
    return nullptr;
  }
  pmc_set_error(err, to_octet_string(s));
  return s;
}

// Built on get_bytes, so a type that overrides only that one supports both octet-string forms.
// When get_bytes fails, out keeps its content.
LONG CPmsValueBase::to_octet_string(IPmcString* out) {
  if (!out) return PMC_E_INVALIDARG;
  LONG n = 0, e = PMC_OK;
  const BYTE* p = get_bytes(&n, &e);
  if (e != PMC_OK) return e;
  return out->assign(p, n);
}

USHORT CPmsValueBase::get_port(LONG* err) {
  pmc_set_error(err, PMC_E_NOTSUPPORTED);
  return 0xFFFF;
}

ULONG CPmsValueBase::get_high(LONG* err) {
  pmc_set_error(err, PMC_E_NOTSUPPORTED);
  return 0xFFFFFFFFu;
}

ULONG CPmsValueBase::get_low(LONG* err) {
  pmc_set_error(err, PMC_E_NOTSUPPORTED);
  return 0xFFFFFFFFu;
}

LONG CPmsValueBase::from_long(LONG) { return PMC_E_NOTSUPPORTED; }
LONG CPmsValueBase::from_unsigned_long(ULONG) { return PMC_E_NOTSUPPORTED; }
LONG CPmsValueBase::from_string(const char*) { return PMC_E_NOTSUPPORTED; }

// An empty IPmcString hands out null, which the numeric parsers refuse as an invalid argument.
// Passing "" instead lets them read empty text as 0.
LONG CPmsValueBase::from_string(IPmcString* text) {
  if (!text) return PMC_E_INVALIDARG;
  const char* s = text->c_str();
  return from_string(s ? s : "");
}

LONG CPmsValueBase::from_bytes(const BYTE*, LONG) { return PMC_E_NOTSUPPORTED; }

// Empty input reaches from_bytes as a null pointer with length 0, so an override has to expect
// that pair.
LONG CPmsValueBase::from_octet_string(IPmcString* bytes) {
  if (!bytes) return PMC_E_INVALIDARG;
  return from_bytes(reinterpret_cast<const BYTE*>(bytes->c_str()), bytes->length());
}

LONG CPmsValueBase::set_port(USHORT) { return PMC_E_NOTSUPPORTED; }
LONG CPmsValueBase::set_high(ULONG) { return PMC_E_NOTSUPPORTED; }
LONG CPmsValueBase::set_low(ULONG) { return PMC_E_NOTSUPPORTED; }
LONG CPmsValueBase::get_length() { return 0; }
LONG CPmsValueBase::get_index_length(bool) { return get_length(); }

ULONG CPmsValueBase::get_sub_id(ULONG, LONG* err) {
  pmc_set_error(err, PMC_E_NOTSUPPORTED);
  return 0xFFFFFFFFu;
}

LONG CPmsValueBase::append_index(IPmsOid*, bool) { return PMC_E_NOTSUPPORTED; }
LONG CPmsValueBase::to_index(IPmsOid*, bool) { return PMC_E_NOTSUPPORTED; }
LONG CPmsValueBase::from_index(IPmsOid*, bool, LONG) { return PMC_E_NOTSUPPORTED; }

// Lenient parser behind INTEGER and the 32-bit unsigned types: skips leading white space, takes
// one optional sign and stops at the first character that is no digit. It reports no errors:
// "12ab" gives 12 and "abc" gives 0. Too many digits wrap around in ULONG. The text must not be
// null; the callers test that.
ULONG pms_parse_decimal(const char* text) {
  // isspace is undefined for negative char values, so bytes above 0x7F must be read as unsigned.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (std::isspace(*p)) ++p;
  bool negative = false;
  // Steps past the sign whichever it is, and remembers only a minus.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  ULONG n = 0;
  while (*p >= '0' && *p <= '9') n = n * 10u + static_cast<ULONG>(*p++ - '0');
  // Negates in unsigned arithmetic, which is well defined. In 32 bits "-5" gives 0xFFFFFFFB, which
  // INTEGER casts back to -5.
  return negative ? 0u - n : n;
}

namespace {
// Holds the null check on the output string for the numeric to_string methods.
LONG assign_text(IPmcString* out, const char* text) {
  if (!out) return PMC_E_INVALIDARG;
  return out->assign(text);
}
}  // namespace

// --- INTEGER --------------------------------------------------------------

LONG CPmsIntegerValue::accept(IPmsValueVisitor* v) { return v ? v->visit_integer(this) : PMC_E_INVALIDARG; }

LONG CPmsIntegerValue::copy_from(IPmsValue* source) {
  // The type test has to come first: a value that does not support to_long answers -1, which would
  // be stored as if it were real.
  if (!source || source->get_type() != get_type()) return PMC_E_INVALIDARG;
  value_ = source->to_long(nullptr);
  return PMC_OK;
}

void CPmsIntegerValue::clear() { value_ = 0; }
LONG CPmsIntegerValue::get_type() { return PMS_TYPE_INTEGER; }

// The type counts as well as the number: an INTEGER 5 does not equal a Gauge32 5.
bool CPmsIntegerValue::equals(IPmsValue* other) {
  return other && other->get_type() == get_type() && other->to_long(nullptr) == value_;
}

void CPmsIntegerValue::query_interface(LONG id, void** out) {
  if (!out) return;
  if (id == PMS_CID_INTEGER)
    *out = this;
  else
    CPmsValueBase::query_interface(id, out);
}

LONG CPmsIntegerValue::to_long(LONG* err) {
  pmc_set_error(err, PMC_OK);
  return value_;
}

LONG CPmsIntegerValue::to_string(IPmcString* out) {
  // The longest text, "-2147483648", takes 12 bytes with its terminator.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value_));
  return assign_text(out, buf);
}

LONG CPmsIntegerValue::from_long(LONG value) {
  value_ = value;
  return PMC_OK;
}

// Only null text is refused. Text without digits sets the value to 0 and still returns PMC_OK.
LONG CPmsIntegerValue::from_string(const char* text) {
  if (!text) return PMC_E_INVALIDARG;
  value_ = static_cast<LONG>(pms_parse_decimal(text));
  return PMC_OK;
}

LONG CPmsIntegerValue::get_length() { return 1; }
LONG CPmsIntegerValue::get_index_length(bool) { return 1; }

// An INTEGER is a single sub-identifier, so the flag makes no difference. A negative value goes in
// as its unsigned bit pattern, -1 as 4294967295 in 32 bits, and from_index casts it back.
LONG CPmsIntegerValue::append_index(IPmsOid* target, bool) {
  if (!target) return PMC_E_INVALIDARG;
  return target->append(static_cast<ULONG>(value_));
}

LONG CPmsIntegerValue::to_index(IPmsOid* target, bool) {
  if (!target) return PMC_E_INVALIDARG;
  return target->from_unsigned_long(static_cast<ULONG>(value_));
}

// Reads the first sub-identifier only. value_ is overwritten even if that read fails, so the
// caller must look at the result before using it.
LONG CPmsIntegerValue::from_index(IPmsOid* source, bool, LONG) {
  if (!source) return PMC_E_INVALIDARG;
  LONG e = PMC_OK;
  value_ = static_cast<LONG>(source->get_sub_id(0, &e));
  return e;
}

// --- Gauge32 and its kin ----------------------------------------------------

LONG CPmsGauge32Value::accept(IPmsValueVisitor* v) { return v ? v->visit_gauge32(this) : PMC_E_INVALIDARG; }

// Counter32 and TimeTicks inherit this method and equals(). Both go through the virtual
// get_type(), so a Counter32 accepts only another Counter32, never a Gauge32 with the same number.
LONG CPmsGauge32Value::copy_from(IPmsValue* source) {
  if (!source || source->get_type() != get_type()) return PMC_E_INVALIDARG;
  value_ = source->to_unsigned_long(nullptr);
  return PMC_OK;
}

void CPmsGauge32Value::clear() { value_ = 0; }
LONG CPmsGauge32Value::get_type() { return PMS_TYPE_GAUGE32; }

bool CPmsGauge32Value::equals(IPmsValue* other) {
  return other && other->get_type() == get_type() && other->to_unsigned_long(nullptr) == value_;
}

void CPmsGauge32Value::query_interface(LONG id, void** out) {
  if (!out) return;
  if (id == PMS_CID_GAUGE32)
    *out = static_cast<CPmsGauge32Value*>(this);
  else
    CPmsValueBase::query_interface(id, out);
}

ULONG CPmsGauge32Value::to_unsigned_long(LONG* err) {
  pmc_set_error(err, PMC_OK);
  return value_;
}

LONG CPmsGauge32Value::to_string(IPmcString* out) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(value_));
  return assign_text(out, buf);
}

LONG CPmsGauge32Value::from_unsigned_long(ULONG value) {
  value_ = value;
  return PMC_OK;
}

// A minus sign is accepted and wraps: "-1" becomes 4294967295 in 32 bits.
LONG CPmsGauge32Value::from_string(const char* text) {
  if (!text) return PMC_E_INVALIDARG;
  value_ = pms_parse_decimal(text);
  return PMC_OK;
}

LONG CPmsGauge32Value::get_length() { return 1; }
LONG CPmsGauge32Value::get_index_length(bool) { return 1; }

LONG CPmsGauge32Value::append_index(IPmsOid* target, bool) {
  if (!target) return PMC_E_INVALIDARG;
  return target->append(value_);
}

LONG CPmsGauge32Value::to_index(IPmsOid* target, bool) {
  if (!target) return PMC_E_INVALIDARG;
  return target->from_unsigned_long(value_);
}

LONG CPmsGauge32Value::from_index(IPmsOid* source, bool, LONG) {
  if (!source) return PMC_E_INVALIDARG;
  LONG e = PMC_OK;
  value_ = source->get_sub_id(0, &e);
  return e;
}

LONG CPmsCounter32Value::accept(IPmsValueVisitor* v) { return v ? v->visit_counter32(this) : PMC_E_INVALIDARG; }
LONG CPmsCounter32Value::get_type() { return PMS_TYPE_COUNTER32; }
// Also answers to the Gauge32 id through the parent, so a successful query for that id does not
// prove the type is Gauge32; get_type() does. TimeTicks behaves the same way.
void CPmsCounter32Value::query_interface(LONG id, void** out) {
  if (!out) return;
  if (id == PMS_CID_COUNTER32)
    *out = this;
  else
    CPmsGauge32Value::query_interface(id, out);
}

LONG CPmsTimeTicksValue::accept(IPmsValueVisitor* v) { return v ? v->visit_timeticks(this) : PMC_E_INVALIDARG; }
LONG CPmsTimeTicksValue::get_type() { return PMS_TYPE_TIMETICKS; }
void CPmsTimeTicksValue::query_interface(LONG id, void** out) {
  if (!out) return;
  if (id == PMS_CID_TIMETICKS)
    *out = this;
  else
    CPmsGauge32Value::query_interface(id, out);
}

// --- Counter64 --------------------------------------------------------------

LONG CPmsCounter64Value::accept(IPmsValueVisitor* v) { return v ? v->visit_counter64(this) : PMC_E_INVALIDARG; }

// Copies through the two 32-bit halves, which together make up the count.
LONG CPmsCounter64Value::copy_from(IPmsValue* source) {
  if (!source || source->get_type() != get_type()) return PMC_E_INVALIDARG;
  high_ = source->get_high(nullptr);
  low_ = source->get_low(nullptr);
  return PMC_OK;
}

void CPmsCounter64Value::clear() { high_ = low_ = 0; }
LONG CPmsCounter64Value::get_type() { return PMS_TYPE_COUNTER64; }

bool CPmsCounter64Value::equals(IPmsValue* other) {
  return other && other->get_type() == get_type() && other->get_high(nullptr) == high_ &&
         other->get_low(nullptr) == low_;
}

void CPmsCounter64Value::query_interface(LONG id, void** out) {
  if (!out) return;
  if (id == PMS_CID_COUNTER64)
    *out = this;
  else
    CPmsValueBase::query_interface(id, out);
}

// Yields the low half and reports PMC_OK even when high_ is not 0: 4294967298, stored as high 1
// and low 2, gives 2. For the full count a caller has to read get_high() too.
ULONG CPmsCounter64Value::to_unsigned_long(LONG* err) {
  pmc_set_error(err, PMC_OK);
  return low_;
}

LONG CPmsCounter64Value::to_string(IPmcString* out) {
  // The largest 64-bit value has 20 digits, so 24 bytes hold it with its terminator.
  char buf[24];
  std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(value()));
  return assign_text(out, buf);
}

ULONG CPmsCounter64Value::get_high(LONG* err) {
  pmc_set_error(err, PMC_OK);
  return high_;
}

ULONG CPmsCounter64Value::get_low(LONG* err) {
  pmc_set_error(err, PMC_OK);
  return low_;
}

LONG CPmsCounter64Value::from_unsigned_long(ULONG value) {
  // Without this the high half of an earlier, larger count would stay in the new value.
  high_ = 0;
  low_ = value;
  return PMC_OK;
}

// Stricter than pms_parse_decimal: white space, a sign or trailing text is an error. Empty text
// gives 0, and a number past 64 bits wraps around.
LONG CPmsCounter64Value::from_string(const char* text) {
  if (!text) return PMC_E_INVALIDARG;
  high_ = low_ = 0;
  ULONGLONG n = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return PMC_E_INVALIDARG;
    n = n * 10u + static_cast<ULONGLONG>(*p - '0');
    // Both halves are stored after each digit, so a refused text leaves what was read before the
    // bad character: "12x" returns the error with the value at 12.
    high_ = static_cast<ULONG>(n >> 32);
    low_ = static_cast<ULONG>(n);
  }
  return PMC_OK;
}

// Changes one half and keeps the other, so setting a whole new count takes both set_high and
// set_low, in either order.
LONG CPmsCounter64Value::set_high(ULONG high) {
  high_ = high;
  return PMC_OK;
}

LONG CPmsCounter64Value::set_low(ULONG low) {
  low_ = low;
  return PMC_OK;
}

LONG CPmsCounter64Value::get_length() { return 1; }
LONG CPmsCounter64Value::get_index_length(bool) { return 1; }

// --- NULL and exceptions ----------------------------------------------------

LONG CPmsNullValue::accept(IPmsValueVisitor* v) { return v ? v->visit_null(this) : PMC_E_INVALIDARG; }
// A NULL has no content, so the base's type check is all there is to copying and comparing it.
LONG CPmsNullValue::copy_from(IPmsValue* source) { return CPmsValueBase::copy_from(source); }
void CPmsNullValue::clear() {}
LONG CPmsNullValue::get_type() { return PMS_TYPE_NULL; }
bool CPmsNullValue::equals(IPmsValue* other) { return CPmsValueBase::equals(other); }
void CPmsNullValue::query_interface(LONG id, void** out) {
  if (!out) return;
  if (id == PMS_CID_NULL)
    *out = this;
  else
    CPmsValueBase::query_interface(id, out);
}
LONG CPmsNullValue::get_length() { return 0; }

LONG CPmsExceptionValue::accept(IPmsValueVisitor* v) { return v ? v->visit_exception(this) : PMC_E_INVALIDARG; }
LONG CPmsExceptionValue::copy_from(IPmsValue* source) { return CPmsValueBase::copy_from(source); }
void CPmsExceptionValue::clear() {}
// The one class here whose type is a field instead of a constant. It lets a single class stand for
// different exceptions, and since the base equals() compares get_type(), two values are equal only
// if they are the same exception.
LONG CPmsExceptionValue::get_type() { return type_; }
bool CPmsExceptionValue::equals(IPmsValue* other) { return CPmsValueBase::equals(other); }
// The id tells only that the value is an exception; which one it is comes from get_type().
void CPmsExceptionValue::query_interface(LONG id, void** out) {
  if (!out) return;
  if (id == PMS_CID_EXCEPTION)
    *out = this;
  else
    CPmsValueBase::query_interface(id, out);
}
LONG CPmsExceptionValue::get_length() { return 0; }
