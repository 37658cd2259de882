// A test-only MIB-II extension agent ("inetmib1.dll") that serves the
// interface, address and route tables a test set (TarnFake_SetTables) as
// the RFC 1213 objects ifNumber, ifTable, ipAddrTable and ipRouteTable.
// Like a Windows agent it answers GETNEXT in place: each var-bind's old name
// and value are freed and new ones allocated, all with GlobalAlloc (its
// own platform copy's), for the caller to free with GlobalFree.
#include <algorithm>
#include <cstring>
#include <vector>

#include <tarnplat/snmpext.h>
#include <tarnplat/windows.h>

#include "fake_tables.h"

namespace {

using Oid = std::vector<UINT>;

// One served variable. The type says which of number, address and text counts; the helpers below
// leave the others zero or empty.
struct Instance {
  Oid name;
  BYTE type;
  LONG number;                // ASN_INTEGER
  DWORD address;              // ASN_IPADDRESS, host byte order
  std::string text;           // ASN_OCTETSTRING
};

Oid Join(Oid base, std::initializer_list<UINT> tail) {
  base.insert(base.end(), tail);
  return base;
}

// Adds the address as four numbers, most significant first: 0x0A000001 adds 10, 0, 0, 1.
Oid WithAddress(Oid base, DWORD a) { return Join(base, {a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255}); }

Instance Integer(Oid name, LONG v) { return Instance{std::move(name), ASN_INTEGER, v, 0, {}}; }
Instance Address(Oid name, DWORD a) { return Instance{std::move(name), ASN_IPADDRESS, 0, a, {}}; }

// Every instance served, in OID order.
std::vector<Instance> View() {
  const auto& t = tarnfake::Current();
  const Oid mib2 = {1, 3, 6, 1, 2, 1};
  std::vector<Instance> v;
  // A scalar has the single instance 0. It is pushed even for empty tables, so the view holds at
  // least this entry.
  v.push_back(Integer(Join(mib2, {2, 1, 0}), static_cast<LONG>(t.ifs.size())));
  for (const auto& i : t.ifs) {
    v.push_back(Integer(Join(mib2, {2, 2, 1, 1, i.index}), static_cast<LONG>(i.index)));
    v.push_back(Instance{Join(mib2, {2, 2, 1, 2, i.index}), ASN_OCTETSTRING, 0, 0, i.descr});
    v.push_back(Integer(Join(mib2, {2, 2, 1, 3, i.index}), static_cast<LONG>(i.type)));
  }
  for (const auto& a : t.addrs) {
    Oid entry = Join(mib2, {4, 20, 1});
    v.push_back(Address(WithAddress(Join(entry, {1}), a.addr), a.addr));
    v.push_back(Integer(WithAddress(Join(entry, {2}), a.addr), static_cast<LONG>(a.if_index)));
    v.push_back(Address(WithAddress(Join(entry, {3}), a.addr), a.mask));
    v.push_back(Integer(WithAddress(Join(entry, {4}), a.addr), static_cast<LONG>(a.bcast)));
  }
  for (const auto& r : t.routes) {
    Oid entry = Join(mib2, {4, 21, 1});
    v.push_back(Address(WithAddress(Join(entry, {1}), r.dest), r.dest));
    v.push_back(Integer(WithAddress(Join(entry, {2}), r.dest), static_cast<LONG>(r.if_index)));
    v.push_back(Address(WithAddress(Join(entry, {7}), r.dest), r.next_hop));
    v.push_back(Integer(WithAddress(Join(entry, {8}), r.dest), static_cast<LONG>(r.type)));
    v.push_back(Address(WithAddress(Join(entry, {11}), r.dest), r.mask));
  }
  // Rows were pushed one by one, but GETNEXT walks a column through all rows first: interfaces 1
  // and 2 give 1.1, 1.2, 2.1, 2.2 after the sort. Vectors compare number by number, which is OID
  // order. Two routes with the same destination get equal names; the sort keeps their given order,
  // and a walk then meets only the first of them.
  std::stable_sort(v.begin(), v.end(), [](const Instance& a, const Instance& b) { return a.name < b.name; });
  return v;
}

// Asks for at least one byte, so an empty text still gets a block and null means that the
// allocation failed.
void* Alloc(size_t n) { return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, n ? n : 1); }

// Frees only what the value owns: a string not marked dynamic keeps its stream. Setting ASN_NULL
// afterwards makes a second call do nothing and leaves no type that points at freed memory.
void FreeValue(AsnAny& value) {
  switch (value.asnType) {
    case ASN_OCTETSTRING: case ASN_IPADDRESS: case ASN_OPAQUE: case ASN_SEQUENCE:
      if (value.asnValue.string.dynamic) GlobalFree(value.asnValue.string.stream);
      break;
    case ASN_OBJECTIDENTIFIER:
      GlobalFree(value.asnValue.object.ids);
      break;
    default: break;
  }
  value.asnType = ASN_NULL;
}

// Replaces the var-bind's name and value. The old ones are freed first, so the instance must own
// its data and not refer to the var-bind.
bool Put(SnmpVarBind& vb, const Instance& in) {
  GlobalFree(vb.name.ids);
  FreeValue(vb.value);
  vb.name.ids = static_cast<UINT*>(Alloc(in.name.size() * sizeof(UINT)));
  if (!vb.name.ids) return false;
  std::memcpy(vb.name.ids, in.name.data(), in.name.size() * sizeof(UINT));
  vb.name.idLength = static_cast<UINT>(in.name.size());
  vb.value.asnType = in.type;
  if (in.type == ASN_INTEGER) {
    vb.value.asnValue.number = in.number;
  } else {
    std::string bytes = in.text;
    // An address goes out as four bytes in network order, 0x0A000001 as 0A 00 00 01; shifting
    // makes this independent of the machine's byte order.
    if (in.type == ASN_IPADDRESS)
      bytes = {static_cast<char>(in.address >> 24), static_cast<char>(in.address >> 16),
               static_cast<char>(in.address >> 8), static_cast<char>(in.address)};
    auto* stream = static_cast<BYTE*>(Alloc(bytes.size()));
    if (!stream) return false;
    std::memcpy(stream, bytes.data(), bytes.size());
    // The TRUE marks the stream as dynamic, so that FreeValue releases it when a walk hands the
    // same var-bind in again.
    vb.value.asnValue.string = AsnOctetString{stream, static_cast<UINT>(bytes.size()), TRUE};
  }
  return true;
}

UINT g_region[] = {1, 3, 6, 1, 2, 1};

bool g_endless_routes = false;

// The endless route table's answer to a name within a route column.
bool EndlessRoute(const Oid& asked, Instance* out) {
  const Oid entry = {1, 3, 6, 1, 2, 1, 4, 21, 1};
  if (!g_endless_routes || asked.size() <= entry.size() || !std::equal(entry.begin(), entry.end(), asked.begin()))
    return false;
  // A bare column gets its first index and a longer name has its last number raised: a name ending
  // in 21.1.7 answers 21.1.7.0.0.0.1, and that answers 21.1.7.0.0.0.2. The column number stays, so
  // a walk never reaches the next column.
  Oid name = asked;
  if (name.size() == entry.size() + 1)
    name.insert(name.end(), {0, 0, 0, 1});
  else
    ++name.back();
  const UINT column = name[entry.size()];
  *out = column == 2 || column == 8 ? Integer(name, 1) : Address(name, 0x0A000001);
  return true;
}

}  // namespace

TARN_EXPORT void WINAPI TarnFake_SetEndlessRoutes(BOOL on) { g_endless_routes = on != FALSE; }

TARN_EXPORT BOOL WINAPI SnmpExtensionInit(DWORD, HANDLE* trap_event, AsnObjectIdentifier* first_region) {
  if (trap_event) *trap_event = nullptr;
  if (first_region) *first_region = AsnObjectIdentifier{6, g_region};
  return TRUE;
}

TARN_EXPORT BOOL WINAPI SnmpExtensionInitEx(AsnObjectIdentifier* next_region) {
  if (next_region) next_region->idLength = 0;
  return FALSE;  // no further region
}

TARN_EXPORT BOOL WINAPI SnmpExtensionQuery(BYTE pdu_type, SnmpVarBindList* bindings, AsnInteger32* error_status,
                                           AsnInteger32* error_index) {
  if (!bindings || !error_status || !error_index || pdu_type != SNMP_PDU_GETNEXT) return FALSE;
  *error_status = SNMP_ERRORSTATUS_NOERROR;
  *error_index = 0;
  std::vector<Instance> view = View();
  for (UINT i = 0; i < bindings->len; ++i) {
    SnmpVarBind& vb = bindings->list[i];
    // A copy, because Put frees the var-bind's own ids.
    Oid asked(vb.name.ids, vb.name.ids + vb.name.idLength);
    Instance endless;
    if (EndlessRoute(asked, &endless)) {
      if (!Put(vb, endless)) return FALSE;
      continue;
    }
    // The view is sorted, so the first greater name is the successor GETNEXT asks for; the asked
    // name itself need not exist.
    auto next = std::find_if(view.begin(), view.end(), [&](const Instance& in) { return in.name > asked; });
    // The binding keeps its name and value. The index counts from 1, so a query with a single
    // binding reports 1.
    if (next == view.end()) {  // past the end of the view
      *error_status = SNMP_ERRORSTATUS_NOSUCHNAME;
      *error_index = static_cast<AsnInteger32>(i + 1);
      continue;
    }
    if (!Put(vb, *next)) return FALSE;
  }
  return TRUE;
}

TARN_EXPORT BOOL WINAPI SnmpExtensionTrap(AsnObjectIdentifier*, AsnInteger32*, AsnInteger32*, AsnTimeticks*,
                                          SnmpVarBindList*) {
  return FALSE;  // no traps
}
