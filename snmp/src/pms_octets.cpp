// OCTET STRING, Opaque and the address values that share its storage.
#include <tarnplat/byte_order.h>
#include <tarnsnmp/pms_value_classes.h>

#include <cstdio>
#include <cstring>
#include <new>

// --- OCTET STRING -----------------------------------------------------------

CPmsOctetStringValue::~CPmsOctetStringValue() { delete[] data_; }

// Grows the buffer to hold more than n bytes, rounding up to the next multiple of 128: n = 127
// gives 128, n = 128 gives 256. A request below capacity_ changes nothing. Stored bytes are
// carried over, but length_ is left for the caller to set. On failure the old buffer and its
// contents remain.
LONG CPmsOctetStringValue::reserve(ULONG n) {
  if (n < capacity_) return PMC_OK;
  // The limit keeps the rounded capacity, 0x7FFFFF80 at most, within a signed LONG, the type in
  // which lengths are handed out.
  if (n > 0x7FFFFF00u) return PMC_E_OUTOFMEMORY;
  ULONG cap = (n / 128u + 1u) * 128u;
  BYTE* p = new (std::nothrow) BYTE[cap];
  if (!p) return PMC_E_OUTOFMEMORY;
  if (length_) std::memcpy(p, data_, length_);
  delete[] data_;
  data_ = p;
  capacity_ = cap;
  return PMC_OK;
}

LONG CPmsOctetStringValue::store(const BYTE* data, ULONG n) {
  if (n == 0) {
    length_ = 0;
    return PMC_OK;
  }
  if (data >= data_ && data_ && data < data_ + capacity_) {
    // Copying from our own buffer: keep it alive across a reallocation.
    if (n < capacity_) {
      // Source and target may overlap here, which memmove allows and memcpy does not.
      std::memmove(data_, data, n);
      length_ = n;
      return PMC_OK;
    }
  }
  LONG e = reserve(n);
  if (e != PMC_OK) return e;
  std::memcpy(data_, data, n);
  length_ = n;
  return PMC_OK;
}

LONG CPmsOctetStringValue::accept(IPmsValueVisitor* v) {
  return v ? v->visit_octet_string(this) : PMC_E_INVALIDARG;
}

LONG CPmsOctetStringValue::copy_from(IPmsValue* source) {
  auto* other = static_cast<CPmsOctetStringValue*>(source_part(source, PMS_CID_OCTET_STRING));
  if (!other) return PMC_E_INVALIDARG;
  if (other == this) return PMC_OK;
  return store(other->data_, other->length_);
}

void CPmsOctetStringValue::clear() { length_ = 0; }
LONG CPmsOctetStringValue::get_type() { return PMS_TYPE_OCTET_STRING; }

// Types are compared first, so an Opaque does not equal an OCTET STRING with the same bytes. The
// final memcmp is skipped at length 0, when a buffer need not exist.
bool CPmsOctetStringValue::equals(IPmsValue* other) {
  if (!other || other->get_type() != get_type() || other->get_length() != get_length()) return false;
  LONG n = 0, e = PMC_OK;
  const BYTE* p = other->get_bytes(&n, &e);
  if (e != PMC_OK || static_cast<ULONG>(n) != length_) return false;
  return length_ == 0 || std::memcmp(p, data_, length_) == 0;
}

// The pointer travels as a void*, so it is first cast to the class the id stands for, and the
// receiver must cast back to that same class. Subclasses hand ids they do not know down to this
// method, which is how an address also answers as an octet string.
void CPmsOctetStringValue::query_interface(LONG id, void** out) {
  if (!out) return;
  if (id == PMS_CID_OCTET_STRING)
    *out = static_cast<CPmsOctetStringValue*>(this);
  else
    CPmsValueBase::query_interface(id, out);
}

bool CPmsOctetStringValue::is_valid() { return true; }

LONG CPmsOctetStringValue::to_string(IPmcString* out) {
  if (!out) return PMC_E_INVALIDARG;
  return out->assign(data_, static_cast<LONG>(length_));
}

// The pointer leads into the value's own buffer: the caller must not free it, and a later store
// that grows the buffer makes it stale.
const BYTE* CPmsOctetStringValue::get_bytes(LONG* length, LONG* err) {
  if (!length) {
    pmc_set_error(err, PMC_E_INVALIDARG);
    return nullptr;
  }
  *length = static_cast<LONG>(length_);
  pmc_set_error(err, PMC_OK);
  return data_;
}

LONG CPmsOctetStringValue::from_string(const char* text) {
  if (!text) {
    length_ = 0;
    return PMC_OK;
  }
  return store(reinterpret_cast<const BYTE*>(text), static_cast<ULONG>(std::strlen(text)));
}

LONG CPmsOctetStringValue::from_bytes(const BYTE* data, LONG length) {
  if (!data) {
    length_ = 0;
    return PMC_OK;
  }
  if (length < 0) return PMC_E_INVALIDARG;
  return store(data, static_cast<ULONG>(length));
}

LONG CPmsOctetStringValue::get_length() { return static_cast<LONG>(length_); }
// Without IMPLIED a length arc precedes the bytes, so five bytes take six arcs.
// CPmsOidValue::take_front_index removes as many arcs as this answers, so it must agree with
// append_index and from_index.
LONG CPmsOctetStringValue::get_index_length(bool implied) { return get_length() + (implied ? 0 : 1); }

ULONG CPmsOctetStringValue::get_sub_id(ULONG index, LONG* err) {
  if (index >= length_) {
    pmc_set_error(err, PMC_E_INVALIDARG);
    return 0xFFFFFFFFu;
  }
  pmc_set_error(err, PMC_OK);
  return data_[index];
}

// Writes one arc per byte: "ab" becomes 2.97.98, or 97.98 with IMPLIED. When an append fails, the
// arcs already written stay in the target.
LONG CPmsOctetStringValue::append_index(IPmsOid* target, bool implied) {
  if (!target) return PMC_E_INVALIDARG;
  if (!implied) {
    LONG e = target->append(static_cast<ULONG>(get_length()));
    if (e != PMC_OK) return e;
  }
  for (ULONG i = 0; i < length_; ++i) {
    LONG e = target->append(static_cast<ULONG>(data_[i]));
    if (e != PMC_OK) return e;
  }
  return PMC_OK;
}

LONG CPmsOctetStringValue::to_index(IPmsOid* target, bool implied) {
  if (!target) return PMC_E_INVALIDARG;
  target->clear();
  return append_index(target, implied);
}

// Writes straight into data_, so the caller must have reserved n bytes. length_ grows with each
// good byte, and after a failure the value holds the bytes read so far.
LONG CPmsOctetStringValue::read_index_bytes(IPmsOid* source, ULONG first, ULONG n) {
  for (ULONG i = 0; i < n; ++i) {
    LONG e = PMC_OK;
    ULONG arc = source->get_sub_id(first + i, &e);
    if (e != PMC_OK) return e;
    if (arc > 255) return PMC_E_BADINDEX;
    data_[i] = static_cast<BYTE>(arc);
    length_ = i + 1;
  }
  return PMC_OK;
}

LONG CPmsOctetStringValue::from_index(IPmsOid* source, bool implied, LONG count) {
  if (!source) return PMC_E_INVALIDARG;
  clear();
  ULONG arcs = static_cast<ULONG>(source->get_length());
  ULONG n, first;
  if (!implied) {
    LONG e = PMC_OK;
    n = source->get_sub_id(0, &e);
    if (e != PMC_OK) return e;
    // Checked before reserve, so a huge length arc does not lead to a huge allocation. arcs
    // includes the length arc itself, so n equal to arcs passes here and fails in
    // read_index_bytes, at the read past the last arc.
    if (n > arcs) return PMC_E_BADINDEX;
    first = 1;
  } else {
    n = (count < 0 || static_cast<ULONG>(count) >= arcs) ? arcs : static_cast<ULONG>(count);
    first = 0;
  }
  if (n == 0) return PMC_OK;
  LONG e = reserve(n);
  if (e != PMC_OK) return e;
  return read_index_bytes(source, first, n);
}

// --- Opaque -------------------------------------------------------------------

LONG CPmsOpaqueValue::get_type() { return PMS_TYPE_OPAQUE; }
void CPmsOpaqueValue::query_interface(LONG id, void** out) {
  if (!out) return;
  if (id == PMS_CID_OPAQUE)
    *out = this;
  else
    CPmsOctetStringValue::query_interface(id, out);
}

// --- fixed-size addresses -----------------------------------------------------

LONG CPmsFixedAddressValue::initialize() {
  // The address methods below use data_ without a null check, so this has to run before them;
  // pms_create_value does so for each value it makes. The result is an address of full length with
  // all bytes zero.
  LONG e = reserve(fixed_size());
  if (e != PMC_OK) return e;
  std::memset(data_, 0, fixed_size());
  length_ = fixed_size();
  return PMC_OK;
}

// Zeroes the bytes but keeps the length, unlike the octet string's clear. The address classes rely
// on this: their from_string and from_index clear first, then write into data_ without setting
// length_.
void CPmsFixedAddressValue::clear() {
  if (data_) std::memset(data_, 0, length_);
}

// Takes the exact size and nothing else; null data is an error here, not a way to empty the value.
// A refused call leaves the old address in place.
LONG CPmsFixedAddressValue::from_bytes(const BYTE* data, LONG length) {
  if (!data || length < 0 || static_cast<ULONG>(length) != fixed_size()) return PMC_E_INVALIDARG;
  return store(data, fixed_size());
}

LONG CPmsFixedAddressValue::get_length() { return static_cast<LONG>(fixed_size()); }

namespace {

// Reads the fixed number (at most 16) of byte arcs of an address index and
// stores them only when all are good; a failed read of a byte arc past the end
// passes its code back, a value above 255 is -401.
LONG read_address_arcs(IPmsOid* source, ULONG first, BYTE* out, ULONG n) {
  // Callers clear the address first, so a bad arc leaves it all zeros, not half filled. The sizes
  // passed in are 4, 6, 12 and 16, and b must hold the largest.
  BYTE b[16];
  for (ULONG i = 0; i < n; ++i) {
    LONG e = PMC_OK;
    ULONG arc = source->get_sub_id(first + i, &e);
    if (e != PMC_OK) return e;
    if (arc > 255) return PMC_E_BADINDEX;
    b[i] = static_cast<BYTE>(arc);
  }
  std::memcpy(out, b, n);
  return PMC_OK;
}

// A read that fails counts as a mismatch, so read_domain_index reports a missing domain or length
// arc as PMC_E_BADINDEX.
bool arc_equals(IPmsOid* source, ULONG index, ULONG expected) {
  LONG e = PMC_OK;
  ULONG arc = source->get_sub_id(index, &e);
  return e == PMC_OK && arc == expected;
}

// An address with a transport domain is indexed by the domain arc, then
// (unless IMPLIED) its length, then its bytes.
LONG append_domain_index(CPmsOctetStringValue* address, IPmsOid* target, ULONG domain, bool implied) {
  if (!target) return PMC_E_INVALIDARG;
  LONG e = target->append(domain);
  if (e != PMC_OK) return e;
  // The class-qualified call goes straight to the octet string's version. A virtual call would
  // land in the address's own append_index, which calls this function again without end.
  return address->CPmsOctetStringValue::append_index(target, implied);
}

LONG read_domain_index(IPmsOid* source, ULONG domain, bool implied, BYTE* out, ULONG n) {
  if (!arc_equals(source, 0, domain)) return PMC_E_BADINDEX;
  ULONG first = 1;
  if (!implied) {
    if (!arc_equals(source, 1, n)) return PMC_E_BADINDEX;
    first = 2;
  }
  return read_address_arcs(source, first, out, n);
}

LONG store_dotted_quad(BYTE* out, const int* numbers) {
  for (int i = 0; i < 4; ++i) {
    if (numbers[i] < 0 || numbers[i] > 255) return PMC_E_INVALIDARG;
    out[i] = static_cast<BYTE>(numbers[i]);
  }
  return PMC_OK;
}

}  // namespace

// --- IpAddress ------------------------------------------------------------------

LONG CPmsIpAddressValue::accept(IPmsValueVisitor* v) { return v ? v->visit_ip_address(this) : PMC_E_INVALIDARG; }
LONG CPmsIpAddressValue::get_type() { return PMS_TYPE_IPADDRESS; }
void CPmsIpAddressValue::query_interface(LONG id, void** out) {
  if (!out) return;
  if (id == PMS_CID_IPADDRESS)
    *out = static_cast<CPmsIpAddressValue*>(this);
  else
    CPmsOctetStringValue::query_interface(id, out);
}

ULONG CPmsIpAddressValue::to_unsigned_long(LONG* err) {
  pmc_set_error(err, PMC_OK);
  return tarnplat::GetBe32(data_);
}

LONG CPmsIpAddressValue::from_unsigned_long(ULONG v) {
  tarnplat::PutBe32(data_, static_cast<std::uint32_t>(v));
  return PMC_OK;
}

LONG CPmsIpAddressValue::to_string(IPmcString* out) {
  if (!out) return PMC_E_INVALIDARG;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", data_[0], data_[1], data_[2], data_[3]);
  return out->assign(buf);
}

// The old address is cleared before parsing, so a failed call loses it. All four numbers must be
// present; text after the fourth is not looked at.
LONG CPmsIpAddressValue::from_string(const char* text) {
  if (!text) return PMC_E_INVALIDARG;
  clear();
  int n[4];
  if (std::sscanf(text, "%d.%d.%d.%d", &n[0], &n[1], &n[2], &n[3]) != 4) return PMC_E_INVALIDARG;
  return store_dotted_quad(data_, n);
}

// A fixed-size string is indexed by its bytes alone, without a length,
// whether IMPLIED or not (RFC 2578, 7.7); agents index their IpAddress
// tables (ipAddrTable, ipNetToMediaTable) that way.
LONG CPmsIpAddressValue::get_index_length(bool) { return get_length(); }

// The caller's implied is ignored and true passed on, so no length arc is written.
// get_index_length and from_index ignore it as well; the three must stay in step.
LONG CPmsIpAddressValue::append_index(IPmsOid* target, bool) {
  return CPmsOctetStringValue::append_index(target, true);
}

LONG CPmsIpAddressValue::from_index(IPmsOid* source, bool, LONG) {
  if (!source) return PMC_E_INVALIDARG;
  clear();
  return read_address_arcs(source, 0, data_, 4);
}

// --- UDP address ------------------------------------------------------------------

LONG CPmsUdpAddressValue::accept(IPmsValueVisitor* v) { return v ? v->visit_udp_address(this) : PMC_E_INVALIDARG; }
LONG CPmsUdpAddressValue::get_type() { return PMS_TYPE_UDPADDRESS; }
void CPmsUdpAddressValue::query_interface(LONG id, void** out) {
  if (!out) return;
  if (id == PMS_CID_UDPADDRESS)
    *out = this;
  else
    CPmsIpAddressValue::query_interface(id, out);
}

LONG CPmsUdpAddressValue::to_string(IPmcString* out) {
  if (!out) return PMC_E_INVALIDARG;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d.%d.%d.%d/%d", data_[0], data_[1], data_[2], data_[3],
                get_port(nullptr));
  return out->assign(buf);
}

LONG CPmsUdpAddressValue::from_string(const char* text) {
  if (!text) return PMC_E_INVALIDARG;
  clear();
  int n[4];
  int port = 0;
  if (std::sscanf(text, "%d.%d.%d.%d/%d", &n[0], &n[1], &n[2], &n[3], &port) != 5) return PMC_E_INVALIDARG;
  LONG e = store_dotted_quad(data_, n);
  if (e != PMC_OK) return e;
  // Checked before the cast, which would turn 65536 into 0. The four address bytes are already
  // stored and remain when the port is refused.
  if (port < 0 || port >= 0x10000) return PMC_E_INVALIDARG;
  return set_port(static_cast<USHORT>(port));
}

USHORT CPmsUdpAddressValue::get_port(LONG* err) {
  pmc_set_error(err, PMC_OK);
  // Bytes 0 to 3 hold the IP address, bytes 4 and 5 the port, high byte first: 161 is stored as 0,
  // 161.
  return tarnplat::GetBe16(data_ + 4);
}

LONG CPmsUdpAddressValue::set_port(USHORT port) {
  tarnplat::PutBe16(data_ + 4, port);
  return PMC_OK;
}

// The domain arc adds one and the length arc, absent with IMPLIED, another: 8 arcs for the 6
// bytes, or 7.
LONG CPmsUdpAddressValue::get_index_length(bool implied) { return get_length() + (implied ? 1 : 2); }

const ULONG kUdpDomain = 1;  // snmpUDPDomain

LONG CPmsUdpAddressValue::append_index(IPmsOid* target, bool implied) {
  return append_domain_index(this, target, kUdpDomain, implied);
}

LONG CPmsUdpAddressValue::from_index(IPmsOid* source, bool implied, LONG) {
  if (!source) return PMC_E_INVALIDARG;
  clear();
  return read_domain_index(source, kUdpDomain, implied, data_, 6);
}

// --- IPv6 address -----------------------------------------------------------------

LONG CPmsIpv6AddressValue::accept(IPmsValueVisitor* v) { return v ? v->visit_ipv6_address(this) : PMC_E_INVALIDARG; }
LONG CPmsIpv6AddressValue::get_type() { return PMS_TYPE_IPV6ADDRESS; }
void CPmsIpv6AddressValue::query_interface(LONG id, void** out) {
  if (!out) return;
  if (id == PMS_CID_IPV6ADDRESS)
    *out = this;
  else
    CPmsOctetStringValue::query_interface(id, out);
}

LONG CPmsIpv6AddressValue::to_string(IPmcString* out) {
  if (!out) return PMC_E_INVALIDARG;
  char buf[64];
  unsigned g[8];
  for (int i = 0; i < 8; ++i) g[i] = tarnplat::GetBe16(data_ + 2 * i);
  std::snprintf(buf, sizeof buf, "%x:%x:%x:%x:%x:%x:%x:%x", g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7]);
  return out->assign(buf);
}

LONG CPmsIpv6AddressValue::from_string(const char* text) {
  if (!text) return PMC_E_INVALIDARG;
  clear();
  unsigned g[8];
  // All eight groups must be written out; the short form ::1 already fails at its first character.
  if (std::sscanf(text, "%x:%x:%x:%x:%x:%x:%x:%x", &g[0], &g[1], &g[2], &g[3], &g[4], &g[5], &g[6], &g[7]) != 8)
    return PMC_E_INVALIDARG;
  for (int i = 0; i < 8; ++i) tarnplat::PutBe16(data_ + 2 * i, static_cast<std::uint16_t>(g[i]));
  return PMC_OK;
}

LONG CPmsIpv6AddressValue::get_index_length(bool) { return get_length(); }

LONG CPmsIpv6AddressValue::append_index(IPmsOid* target, bool) {
  return CPmsOctetStringValue::append_index(target, true);
}

LONG CPmsIpv6AddressValue::from_index(IPmsOid* source, bool, LONG) {
  if (!source) return PMC_E_INVALIDARG;
  clear();
  return read_address_arcs(source, 0, data_, 16);
}

// --- IPX address ------------------------------------------------------------------

LONG CPmsIpxAddressValue::accept(IPmsValueVisitor* v) { return v ? v->visit_ipx_address(this) : PMC_E_INVALIDARG; }
LONG CPmsIpxAddressValue::get_type() { return PMS_TYPE_IPXADDRESS; }
void CPmsIpxAddressValue::query_interface(LONG id, void** out) {
  if (!out) return;
  if (id == PMS_CID_IPXADDRESS)
    *out = this;
  else
    CPmsOctetStringValue::query_interface(id, out);
}

LONG CPmsIpxAddressValue::to_string(IPmcString* out) {
  if (!out) return PMC_E_INVALIDARG;
  char buf[48];
  int n = std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x/%x", data_[0], data_[1],
                        data_[2], data_[3], data_[4], data_[5], data_[6], data_[7], data_[8], data_[9],
                        static_cast<unsigned>(get_port(nullptr)));
  // This text form counts its terminating zero byte in the length.
  return out->assign(reinterpret_cast<const BYTE*>(buf), n + 1);
}

LONG CPmsIpxAddressValue::from_string(const char* text) {
  if (!text) return PMC_E_INVALIDARG;
  clear();
  unsigned b[10];
  unsigned socket = 0;
  // %2x takes at most two digits, which splits the unbroken digit runs into bytes. The number
  // after the slash is hexadecimal too: /451 means 0x451.
  if (std::sscanf(text, "%2x%2x%2x%2x:%2x%2x%2x%2x%2x%2x/%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6],
                  &b[7], &b[8], &b[9], &socket) != 11)
    return PMC_E_INVALIDARG;
  for (int i = 0; i < 10; ++i) data_[i] = static_cast<BYTE>(b[i]);
  if (socket >= 0x10000u) return PMC_E_INVALIDARG;
  return set_port(static_cast<USHORT>(socket));
}

USHORT CPmsIpxAddressValue::get_port(LONG* err) {
  pmc_set_error(err, PMC_OK);
  return tarnplat::GetBe16(data_ + 10);
}

LONG CPmsIpxAddressValue::set_port(USHORT port) {
  tarnplat::PutBe16(data_ + 10, port);
  return PMC_OK;
}

LONG CPmsIpxAddressValue::get_index_length(bool implied) { return get_length() + (implied ? 1 : 2); }

const ULONG kIpxDomain = 5;  // snmpIPXDomain

LONG CPmsIpxAddressValue::append_index(IPmsOid* target, bool implied) {
  return append_domain_index(this, target, kIpxDomain, implied);
}

// The arcs must begin with 5.12, or with 5 alone when IMPLIED; otherwise the answer is
// PMC_E_BADINDEX and the address stays zero.
LONG CPmsIpxAddressValue::from_index(IPmsOid* source, bool implied, LONG) {
  if (!source) return PMC_E_INVALIDARG;
  clear();
  return read_domain_index(source, kIpxDomain, implied, data_, 12);
}
