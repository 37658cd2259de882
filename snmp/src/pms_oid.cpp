// OBJECT IDENTIFIER values, kept as dotted decimal text with a cached arc
// count (-1 when not counted yet).
#include <tarnsnmp/pms_value_classes.h>

#include "pms_make.h"

#include <charconv>
#include <cstring>
#include <new>
#include <string>

// Edits object identifiers directly as text: arc numbers are turned into character offsets, and
// count_ is either adjusted with the text or set to -1 for get_length to recount. Index values and
// OIDs work in pairs: the value writes its arcs through append or reads them through get_sub_id,
// and the take_front methods copy first and remove the arcs afterwards. Another OID's text is
// reached through query_interface, whose void* holds an IPmsOid pointer and must be cast back
// through that type. The factories at the end pick a class by type code, initialize it and then
// fill it.
CPmsOidValue* pms_oid_value_of(IPmsOid* oid) {
  if (!oid) return nullptr;
  void* p = nullptr;
  oid->query_interface(PMS_CID_OID, &p);
  return p ? static_cast<CPmsOidValue*>(static_cast<IPmsOid*>(p)) : nullptr;
}

namespace {

// Decimal text of one arc into buf; answers its length.
size_t format_arc(char (&buf)[16], ULONG arc) {
  // to_chars writes no terminating zero, so callers must use the answered length. The longest arc,
  // 4294967295, has ten digits and fits buf.
  return static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, arc).ptr - buf);
}

// Counts dots plus one without judging the text: "1.3.6" gives 3, and so does "1..3".
ULONG count_arcs(const char* text) {
  if (!text || !*text) return 0;
  ULONG n = 1;
  for (const char* p = text; *p; ++p)
    if (*p == '.') ++n;
  return n;
}

}  // namespace

ULONG CPmsOidValue::arc_start(ULONG k) const {
  const char* s = text_.c_str();
  ULONG len = text_.length();
  ULONG pos = 0;
  while (k > 0) {
    while (pos < len && s[pos] != '.') ++pos;
    if (pos >= len) return len;
    ++pos;
    --k;
  }
  return pos;
}

ULONG CPmsOidValue::prefix_length(ULONG n) {
  ULONG count = static_cast<ULONG>(get_length());
  if (n >= count) return text_.length();
  if (n == 0) return 0;
  return arc_start(n) - 1;
}

LONG CPmsOidValue::accept(IPmsValueVisitor* v) { return v ? v->visit_oid(this) : PMC_E_INVALIDARG; }

CPmsOidValue* CPmsOidValue::clone(LONG* err) {
  return pms_make_filled(err, pms_new<CPmsOidValue>, [this](CPmsOidValue* o) -> LONG {
    o->text_.assign(text_);
    if (o->text_.length() != text_.length()) return PMC_E_OUTOFMEMORY;
    o->count_ = count_;
    return PMC_OK;
  });
}

LONG CPmsOidValue::copy_from(IPmsValue* source) {
  if (!source || source->get_type() != PMS_TYPE_OID) return PMC_E_INVALIDARG;
  void* p = nullptr;
  source->query_interface(PMS_CID_OID, &p);
  if (!p) return PMC_E_INVALIDARG;
  CPmsOidValue* other = static_cast<CPmsOidValue*>(static_cast<IPmsOid*>(p));
  if (other == this) return PMC_OK;
  text_.assign(other->text_);
  if (text_.length() != other->text_.length()) return PMC_E_OUTOFMEMORY;
  count_ = -1;
  return PMC_OK;
}

// An empty OID has a known count of 0, so from_index can clear and then let each append(arc) count
// up without a recount.
void CPmsOidValue::clear() {
  text_.clear();
  count_ = 0;
}

LONG CPmsOidValue::get_type() { return PMS_TYPE_OID; }

bool CPmsOidValue::equals(IPmsValue* other) {
  if (!other || other->get_type() != PMS_TYPE_OID) return false;
  void* p = nullptr;
  other->query_interface(PMS_CID_OID, &p);
  if (!p) return false;
  return static_cast<CPmsOidValue*>(static_cast<IPmsOid*>(p))->text_ == text_;
}

IPmsOid* CPmsOidValue::get_oid() { return this; }

// Both ids answer an IPmsOid pointer. With more than one base class its address may differ from
// the object's, so a receiver must cast the void* to IPmsOid* before going on to CPmsOidValue*.
void CPmsOidValue::query_interface(LONG id, void** out) {
  if (!out) return;
  if (id == PMS_CID_OID_INTERFACE || id == PMS_CID_OID)
    *out = static_cast<IPmsOid*>(this);
  else
    CPmsValueBase::query_interface(id, out);
}

bool CPmsOidValue::is_valid() {
  const char* s = text_.c_str();
  ULONG len = text_.length();
  if (len == 0) return true;
  ULONG arc_len = 0;
  char first = 0;
  for (ULONG i = 0; i <= len; ++i) {
    // One step past the end a dot is made up, so the last arc goes through the same checks as the
    // others: "1.03" is refused there because its arc has two digits and starts with 0. The size
    // of an arc is not judged.
    char c = i < len ? s[i] : '.';
    if (c == '.') {
      if (arc_len == 0) return false;                // empty arc, leading or double dot
      if (arc_len > 1 && first == '0') return false;  // leading zero
      if (i == len - 1) return false;                // trailing dot
      arc_len = 0;
    } else if (c >= '0' && c <= '9') {
      if (arc_len == 0) first = c;
      ++arc_len;
    } else {
      return false;
    }
  }
  return true;
}

ULONG CPmsOidValue::to_unsigned_long(LONG* err) {
  pmc_set_error(err, PMC_OK);
  return text_.empty() ? 0 : pms_parse_decimal(text_.c_str());
}

LONG CPmsOidValue::to_string(IPmcString* out) {
  if (!out) return PMC_E_INVALIDARG;
  return out->assign(reinterpret_cast<const BYTE*>(text_.c_str()), static_cast<LONG>(text_.length()));
}

// The length here counts characters, not arcs: "1.3.6" gives 5, while get_length answers 3. The
// bytes belong to this object.
const BYTE* CPmsOidValue::get_bytes(LONG* length, LONG* err) {
  if (!length) {
    pmc_set_error(err, PMC_E_INVALIDARG);
    return nullptr;
  }
  *length = static_cast<LONG>(text_.length());
  pmc_set_error(err, PMC_OK);
  return reinterpret_cast<const BYTE*>(text_.c_str());
}

LONG CPmsOidValue::from_unsigned_long(ULONG value) {
  char buf[16];
  text_.assign(buf, static_cast<ULONG>(format_arc(buf, value)));
  count_ = 1;
  return PMC_OK;
}

LONG CPmsOidValue::from_string(const char* text) {
  text_.assign(text ? text : "");
  count_ = -1;
  return PMC_OK;
}

LONG CPmsOidValue::from_bytes(const BYTE* data, LONG length) {
  if (!data || length < 0) return PMC_E_INVALIDARG;
  // The text ends at its first zero byte, as every reader of it expects.
  ULONG n = static_cast<ULONG>(strnlen(reinterpret_cast<const char*>(data), static_cast<size_t>(length)));
  text_.assign(reinterpret_cast<const char*>(data), n);
  count_ = -1;
  return PMC_OK;
}

LONG CPmsOidValue::get_length() {
  if (count_ < 0) count_ = static_cast<LONG>(count_arcs(text_.c_str()));
  return count_;
}

LONG CPmsOidValue::get_index_length(bool implied) { return get_length() + (implied ? 0 : 1); }

// An empty OID and an index past the end have different codes. 0xFFFFFFFF is also a possible arc
// value, so callers must look at *err to tell a failure. Each call walks the text from its start.
ULONG CPmsOidValue::get_sub_id(ULONG index, LONG* err) {
  if (text_.empty()) {
    pmc_set_error(err, PMC_E_EMPTY);
    return 0xFFFFFFFFu;
  }
  if (index >= static_cast<ULONG>(get_length())) {
    pmc_set_error(err, PMC_E_NOVALUE);
    return 0xFFFFFFFFu;
  }
  pmc_set_error(err, PMC_OK);
  const char* s = text_.c_str() + arc_start(index);
  ULONG n = 0;
  while (*s >= '0' && *s <= '9') n = n * 10u + static_cast<ULONG>(*s++ - '0');
  return n;
}

LONG CPmsOidValue::append_index(IPmsOid* target, bool implied) {
  if (!target) return PMC_E_INVALIDARG;
  if (!implied) {
    LONG e = target->append(static_cast<ULONG>(get_length()));
    if (e != PMC_OK) return e;
  }
  return target->append(static_cast<IPmsOid*>(this));
}

// The target is emptied before this OID is read, so it must be a different object.
LONG CPmsOidValue::to_index(IPmsOid* target, bool implied) {
  if (!target) return PMC_E_INVALIDARG;
  target->clear();
  return append_index(target, implied);
}

// Without IMPLIED, 3.1.3.6.9 gives 1.3.6 and the 9 is not read. With IMPLIED, -1 takes all arcs; a
// count beyond the source fails with get_sub_id's code, where the octet string would take what
// there is. After a failure the arcs read so far remain. The source must not be this object, which
// is cleared first.
LONG CPmsOidValue::from_index(IPmsOid* source, bool implied, LONG count) {
  if (!source) return PMC_E_INVALIDARG;
  clear();
  ULONG n, first;
  if (!implied) {
    LONG e = PMC_OK;
    n = source->get_sub_id(0, &e);
    if (e != PMC_OK) return e;
    if (n > static_cast<ULONG>(source->get_length())) return PMC_E_BADINDEX;
    first = 1;
  } else {
    n = count == -1 ? static_cast<ULONG>(source->get_length()) : static_cast<ULONG>(count);
    first = 0;
  }
  for (ULONG i = 0; i < n; ++i) {
    LONG e = PMC_OK;
    ULONG arc = source->get_sub_id(first + i, &e);
    if (e != PMC_OK) return e;
    append(arc);
  }
  return PMC_OK;
}

// --- IPmsOid -------------------------------------------------------------------

LONG CPmsOidValue::compare(const char* text, LONG* err) {
  if (!text) {
    pmc_set_error(err, PMC_E_INVALIDARG);
    return -1;
  }
  pmc_set_error(err, PMC_OK);
  const unsigned char* a = reinterpret_cast<const unsigned char*>(text_.c_str());
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text);
  while (*a && *b) {
    // The order is that of the characters, not of the arc numbers: "1.10" comes before "1.9"
    // because '1' is below '9'.
    if (*a != *b) return *a < *b ? PMS_OID_LESS : PMS_OID_GREATER;
    ++a;
    ++b;
  }
  if (!*a && !*b) return PMS_OID_EQUAL;
  // One text has ended. It is a prefix only if the other goes on with a dot: "1.3" is a prefix of
  // "1.3.6", but against "1.36" it is merely less.
  if (!*a) return *b == '.' ? PMS_OID_THIS_IS_PREFIX : PMS_OID_LESS;
  return *a == '.' ? PMS_OID_OTHER_IS_PREFIX : PMS_OID_GREATER;
}

LONG CPmsOidValue::compare(IPmsOid* other, LONG* err) {
  CPmsOidValue* o = pms_oid_value_of(other);
  if (!o) {
    pmc_set_error(err, PMC_E_INVALIDARG);
    return -1;
  }
  return compare(o->text_.c_str(), err);
}

LONG CPmsOidValue::remove_prefix(const char* text) {
  if (!text) return PMC_E_INVALIDARG;
  LONG e = PMC_OK;
  LONG r = compare(text, &e);
  if (e != PMC_OK) return e;
  if (r != PMS_OID_EQUAL && r != PMS_OID_OTHER_IS_PREFIX) return PMC_E_INVALIDARG;
  ULONG k = count_arcs(text);
  // Reached when both texts are empty; remove_arcs would refuse an empty OID, though there is
  // nothing left to remove.
  if (k == 0) return PMC_OK;
  return remove_arcs(0, k);
}

LONG CPmsOidValue::remove_prefix(IPmsOid* prefix) {
  CPmsOidValue* o = pms_oid_value_of(prefix);
  if (!o) return PMC_E_INVALIDARG;
  if (o == this) {
    clear();
    return PMC_OK;
  }
  return remove_prefix(o->text_.c_str());
}

LONG CPmsOidValue::append(const char* text) {
  if (!text || !*text) return PMC_OK;
  if (!text_.empty()) text_.append('.');
  text_.append(text);
  count_ = -1;
  return PMC_OK;
}

LONG CPmsOidValue::append(ULONG arc) {
  char buf[16];
  size_t n = format_arc(buf, arc);
  if (!text_.empty()) text_.append('.');
  text_.append(buf, static_cast<ULONG>(n));
  if (count_ >= 0) ++count_;
  return PMC_OK;
}

LONG CPmsOidValue::assign_arcs(const ULONG* arcs, size_t n) {
  std::string text;
  text.reserve(n * 11);  // up to ten digits and a dot each
  char buf[16];
  for (size_t i = 0; i < n; ++i) {
    if (i) text += '.';
    text.append(buf, format_arc(buf, arcs[i]));
  }
  text_.assign(text.data(), static_cast<ULONG>(text.size()));
  if (text_.length() != text.size()) return PMC_E_OUTOFMEMORY;
  count_ = static_cast<LONG>(n);
  return PMC_OK;
}

LONG CPmsOidValue::append(IPmsOid* other) {
  CPmsOidValue* o = pms_oid_value_of(other);
  if (!o) return PMC_E_INVALIDARG;
  if (o->text_.empty()) return PMC_OK;
  LONG other_count = o->get_length();
  if (o == this) {
    CPmcString copy;
    copy.assign(text_);
    text_.append('.');
    text_.append(copy.c_str(), copy.length());
  } else {
    if (!text_.empty()) text_.append('.');
    text_.append(o->text_.c_str(), o->text_.length());
  }
  if (count_ >= 0) count_ += other_count;
  return PMC_OK;
}

// A temporary value of the given type parses the text and writes the arcs; it is destroyed whether
// or not that works.
LONG CPmsOidValue::append_index(const char* text, LONG type, bool implied) {
  LONG e = PMC_OK;
  IPmsValue* v = pms_create_value(type, &e);
  if (!v) return e;
  e = v->from_string(text);
  if (e == PMC_OK) e = append_index(v, implied);
  v->destroy();
  return e;
}

LONG CPmsOidValue::append_index(IPmsValue* value, bool implied) {
  if (!value) return PMC_E_INVALIDARG;
  return value->append_index(static_cast<IPmsOid*>(this), implied);
}

IPmsOid* CPmsOidValue::take_front(ULONG n, LONG* err) {
  return pms_make_filled(err, pms_create_oid, [&](IPmsOid* out) { return take_front(out, n); });
}

LONG CPmsOidValue::take_front(IPmsOid* out, ULONG n) {
  if (!out) return PMC_E_INVALIDARG;
  ULONG len = prefix_length(n);
  CPmcString front;
  front.assign(text_.c_str(), len);
  if (front.length() != len) return PMC_E_OUTOFMEMORY;
  LONG e = out->from_string(front.c_str());
  if (e != PMC_OK) return e;
  // remove_arcs refuses an empty OID, and its code is not looked at here, so that case is kept
  // away from it.
  if (n > 0 && !text_.empty()) remove_arcs(0, n);
  return PMC_OK;
}

ULONG CPmsOidValue::take_front_arc(LONG* err) {
  LONG e = PMC_OK;
  ULONG arc = get_sub_id(0, &e);
  if (e != PMC_OK) {
    pmc_set_error(err, e);
    return 0xFFFFFFFFu;
  }
  remove_arcs(0, 1);
  pmc_set_error(err, PMC_OK);
  return arc;
}

IPmcString* CPmsOidValue::take_front_text(ULONG n, LONG* err) {
  return pms_make_filled(err, pmc_create_string, [&](IPmcString* s) { return take_front_text(s, n); });
}

LONG CPmsOidValue::take_front_text(IPmcString* out, ULONG n) {
  if (!out) return PMC_E_INVALIDARG;
  ULONG len = prefix_length(n);
  if (out->assign(reinterpret_cast<const BYTE*>(text_.c_str()), static_cast<LONG>(len)) != PMC_OK)
    return PMC_E_OUTOFMEMORY;
  if (n > 0 && !text_.empty()) remove_arcs(0, n);
  return PMC_OK;
}

IPmsValue* CPmsOidValue::take_front_index(LONG type, LONG* err, bool implied, LONG count) {
  return pms_make_filled(err, [type](LONG* e) { return pms_create_value(type, e); },
                         [&](IPmsValue* v) { return take_front_index(v, implied, count); });
}

LONG CPmsOidValue::take_front_index(IPmsValue* value, bool implied, LONG count) {
  if (!value) return PMC_E_INVALIDARG;
  LONG e = value->from_index(static_cast<IPmsOid*>(this), implied, count);
  if (e != PMC_OK) return e;
  ULONG used = (implied && count != -1) ? static_cast<ULONG>(count)
                                        : static_cast<ULONG>(value->get_index_length(implied));
  if (used > 0 && !text_.empty()) remove_arcs(0, used);
  return PMC_OK;
}

LONG CPmsOidValue::remove_arcs(ULONG first, ULONG n) {
  ULONG count = static_cast<ULONG>(get_length());
  if (first >= count) return PMC_E_INVALIDARG;
  ULONG p = arc_start(first);
  bool to_end = n == 0xFFFFFFFFu || static_cast<ULONGLONG>(first) + n >= count;
  ULONG q = to_end ? text_.length() : arc_start(first + n);
  if (first == 0) {
    text_.erase(0, q);
  } else if (to_end) {
    text_.erase(p - 1, CPmcString::npos);
  } else {
    text_.erase(p - 1, q - p);
  }
  count_ = to_end ? static_cast<LONG>(first) : static_cast<LONG>(count - n);
  return PMC_OK;
}

IPmsValue* CPmsOidValue::get_index_value(LONG type, LONG* err, bool implied) {
  return pms_make_filled(err, [type](LONG* e) { return pms_create_value(type, e); },
                         [&](IPmsValue* v) { return get_index(v, implied); });
}

LONG CPmsOidValue::get_index(IPmsValue* value, bool implied) {
  if (!value) return PMC_E_INVALIDARG;
  return value->from_index(static_cast<IPmsOid*>(this), implied, -1);
}

// Replaces the whole OID, since to_index clears its target first. The value must therefore not be
// this same OID.
LONG CPmsOidValue::set_index(IPmsValue* value, bool implied) {
  if (!value) return PMC_E_INVALIDARG;
  return value->to_index(static_cast<IPmsOid*>(this), implied);
}

// --- factories -------------------------------------------------------------------

namespace {

// Null means either an unknown type or no memory, so pms_create_value asks known_type first to
// tell them apart.
CPmsValueBase* new_value(LONG type) {
  switch (type) {
    case PMS_TYPE_INTEGER: return new (std::nothrow) CPmsIntegerValue();
    case PMS_TYPE_OCTET_STRING: return new (std::nothrow) CPmsOctetStringValue();
    case PMS_TYPE_NULL: return new (std::nothrow) CPmsNullValue();
    case PMS_TYPE_OID: return new (std::nothrow) CPmsOidValue();
    case PMS_TYPE_IPADDRESS: return new (std::nothrow) CPmsIpAddressValue();
    case PMS_TYPE_COUNTER32: return new (std::nothrow) CPmsCounter32Value();
    case PMS_TYPE_GAUGE32: return new (std::nothrow) CPmsGauge32Value();
    case PMS_TYPE_TIMETICKS: return new (std::nothrow) CPmsTimeTicksValue();
    case PMS_TYPE_OPAQUE: return new (std::nothrow) CPmsOpaqueValue();
    case PMS_TYPE_COUNTER64: return new (std::nothrow) CPmsCounter64Value();
    case PMS_TYPE_IPV6ADDRESS: return new (std::nothrow) CPmsIpv6AddressValue();
    case PMS_TYPE_UDPADDRESS: return new (std::nothrow) CPmsUdpAddressValue();
    case PMS_TYPE_IPXADDRESS: return new (std::nothrow) CPmsIpxAddressValue();
    case PMS_TYPE_NOSUCHOBJECT:
    case PMS_TYPE_NOSUCHINSTANCE:
    case PMS_TYPE_ENDOFMIBVIEW: return new (std::nothrow) CPmsExceptionValue(type);
    default: return nullptr;
  }
}

// Must list the same types as new_value: one missing here is refused as PMC_E_INVALIDARG, and one
// listed here alone would be reported as PMC_E_OUTOFMEMORY.
bool known_type(LONG type) {
  switch (type) {
    case 2: case 4: case 5: case 6: case 64: case 65: case 66: case 67: case 68: case 70: case 72:
    case 128: case 129: case 130: case 0xFF02: case 0xFF03: return true;
    default: return false;
  }
}

}  // namespace

IPmsValue* pms_create_value(LONG type, LONG* err) {
  if (!known_type(type)) {
    pmc_set_error(err, PMC_E_INVALIDARG);
    return nullptr;
  }
  auto make = [type](LONG* e) {
    CPmsValueBase* v = new_value(type);
    pmc_set_error(e, v ? PMC_OK : PMC_E_OUTOFMEMORY);
    return v;
  };
  // initialize() is what gives an address value its zeroed buffer, so values must be made here and
  // not with new_value alone.
  return pms_make_filled(err, make, [](CPmsValueBase* v) { return v->initialize(); });
}

IPmsValue* pms_create_value_from_long(LONG value, LONG type, LONG* err) {
  return pms_make_filled(err, [type](LONG* e) { return pms_create_value(type, e); },
                         [value](IPmsValue* v) { return v->from_long(value); });
}

IPmsValue* pms_create_value_from_string(const char* text, LONG type, LONG* err) {
  if (!text) {
    pmc_set_error(err, PMC_E_INVALIDARG);
    return nullptr;
  }
  return pms_make_filled(err, [type](LONG* e) { return pms_create_value(type, e); },
                         [text](IPmsValue* v) -> LONG {
                           LONG e = v->from_string(text);
                           // from_string may accept text it does not check, as the OID's does, so
                           // the form is tested here: "1..3" as an OID is stored, then refused and
                           // destroyed.
                           if (e == PMC_OK && !v->is_valid()) e = PMC_E_INVALIDARG;
                           return e;
                         });
}

IPmsOid* pms_create_oid(LONG* err) { return pms_new<CPmsOidValue>(err); }

IPmsOid* pms_create_oid_from_string(const char* text, LONG* err) {
  // Null text gives an empty OID, which is_valid accepts; pms_create_value_from_string refuses
  // null instead.
  return pms_make_filled(err, pms_create_oid, [text](IPmsOid* o) -> LONG {
    o->from_string(text);
    return o->is_valid() ? PMC_OK : PMC_E_INVALIDARG;
  });
}
