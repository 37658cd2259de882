// Local IPv4 tables from IP Helper or the MIB-II extension agent, and the
// source-address search over them.
#include <tarnplat/byte_order.h>
#include <tarnplat/iphlpapi.h>
#include <tarnplat/snmpext.h>
#include <tarnplat/windows.h>
#include <tarnsnmp/pmc_local_tables.h>
#include <tarnsnmp/pmc_result.h>
#include <tarnsnmp/pmc_walk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Fills tables of the machine's IPv4 routes, interfaces and addresses, and searches them for the
// local address to send from toward a destination. CPmcLocalTablesImpl binds one table source on
// first need, IP Helper before the MIB-II agent, and keeps it; each table request then reads a new
// snapshot that the caller owns. Both sources deliver addresses and masks as host-order numbers,
// so the search can compare them without knowing which source was bound. The search entry point
// holds g_find_lock and then takes the lock of the tables object inside it, so new code must keep
// that order.
constexpr char kIpHelper[] = "iphlpapi.dll";
constexpr char kMib2Agent[] = "inetmib1.dll";

DWORD host_order(DWORD network) { return tarnplat::GetBe32(reinterpret_cast<const BYTE*>(&network)); }

// --- tables ------------------------------------------------------------------------------------
template <class Row>
void release_row(Row* row) {
  delete row;
}
template <>
void release_row(PmcInterfaceEntry* row) {
  // The description belongs to the row and is freed with delete[], so a row handed to a table must
  // carry text allocated with new[], or null.
  if (row) delete[] row->description;
  delete row;
}

// Owns its rows: they are freed when popped, cleared or when the table is destroyed. It stores
// pointers, so a row from at() or front() stays where it is while others are added, but dies with
// its removal.
template <class Row>
class CPmcLocalTable final : public IPmcLocalTable<Row> {
 public:
  void destroy() override { delete this; }
  bool is_empty() override { return rows_.empty(); }
  ULONG count() override { return static_cast<ULONG>(rows_.size()); }
  // An index past the end gives null instead of failing, so callers can probe without checking
  // count() first.
  Row* at(ULONG index) override { return index < rows_.size() ? rows_[index] : nullptr; }
  Row* front() override { return rows_.empty() ? nullptr : rows_.front(); }
  void clear() override {
    while (!rows_.empty()) pop_back();
  }
  void pop_back() override {
    if (rows_.empty()) return;
    release_row(rows_.back());
    rows_.pop_back();
  }
  void push_back(Row* row) override {
    // A null row is dropped silently, so count() does not grow after such a call.
    if (row) rows_.push_back(row);
  }
  // push_back that tells whether the row was taken (else the caller frees it).
  bool add(Row* row) {
    // Growing the vector may throw; turning that into false keeps the exception from crossing
    // callers that work with error codes.
    try {
      rows_.push_back(row);
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

 private:
  // Private, so a table can only end through destroy(). This is also why TablePtr needs a deleter
  // of its own.
  ~CPmcLocalTable() { clear(); }
  std::vector<Row*> rows_;
};

template <class Row>
using TablePtr = std::unique_ptr<CPmcLocalTable<Row>, void (*)(CPmcLocalTable<Row>*)>;

template <class Row>
TablePtr<Row> new_table() {
  // The deleter accepts null because the allocation may fail, in which case callers see an empty
  // TablePtr and report out of memory.
  return TablePtr<Row>(new (std::nothrow) CPmcLocalTable<Row>, [](CPmcLocalTable<Row>* t) {
    if (t) t->destroy();
  });
}

// Adds a row made of the given fields; -3 when it cannot be allocated.
template <class Row>
LONG add_row(CPmcLocalTable<Row>* table, const Row& fields) {
  Row* row = new (std::nothrow) Row(fields);
  if (!row) return PMC_E_OUTOFMEMORY;
  if (!table->add(row)) {
    release_row(row);
    return PMC_E_OUTOFMEMORY;
  }
  return PMC_OK;
}

// A zero-terminated copy of n bytes (null when out of memory).
char* copy_text(const void* bytes, size_t n) {
  char* s = new (std::nothrow) char[n + 1];
  if (!s) return nullptr;
  std::memcpy(s, bytes, n);
  s[n] = 0;
  return s;
}

// The source's text may lack a terminator and lives in memory that is soon reused or freed, so the
// row gets its own terminated copy.
LONG add_interface(CPmcLocalTable<PmcInterfaceEntry>* table, const void* descr, size_t n, DWORD index, DWORD type) {
  char* text = copy_text(descr, n);
  if (!text) return PMC_E_OUTOFMEMORY;
  LONG e = add_row(table, PmcInterfaceEntry{text, index, type});
  if (e != PMC_OK) delete[] text;
  return e;
}

// --- sources -------------------------------------------------------------------------------------
class CPmcTableSource {
 public:
  virtual ~CPmcTableSource() {
    // Runs after the derived part is gone. A source must therefore outlive any call through its
    // entry points, since they point into this module.
    if (module_) FreeLibrary(module_);
  }
  virtual const char* library_name() const = 0;
  // Loads the library and resolves the entry points: 0 or -10.
  LONG bind() {
    // A second bind() on a bound source does nothing, so the module is not loaded twice.
    if (ready_) return PMC_OK;
    module_ = LoadLibraryExA(library_name(), nullptr, 0);
    if (!module_) return PMC_E_UNAVAILABLE;
    // The module stays in module_ on this path and is unloaded by the destructor; the caller is
    // expected to discard the source.
    if (!resolve()) return PMC_E_UNAVAILABLE;
    ready_ = true;
    return PMC_OK;
  }
  virtual LONG read_routes(CPmcLocalTable<PmcRouteEntry>* table) = 0;
  virtual LONG interface_count(ULONG* count) = 0;
  virtual LONG read_interfaces(CPmcLocalTable<PmcInterfaceEntry>* table) = 0;
  virtual LONG read_addresses(CPmcLocalTable<PmcAddressEntry>* table) = 0;

 protected:
  // Called by bind() once module_ is loaded. False makes the whole source unusable, even if some
  // of the entry points were found.
  virtual bool resolve() = 0;
  // T is deduced from the slot, so the slot's declared type alone decides the signature that the
  // address is later called with.
  template <class T>
  bool find(const char* name, T* slot) {
    *slot = reinterpret_cast<T>(GetProcAddress(module_, name));
    return *slot != nullptr;
  }
  HMODULE module_ = nullptr;
  bool ready_ = false;
};

class CPmcIpHelpTableSource final : public CPmcTableSource {
 public:
  const char* library_name() const override { return kIpHelper; }

  LONG read_routes(CPmcLocalTable<PmcRouteEntry>* table) override {
    // The lambda copies rows while the buffer still exists; read() frees it on return, so nothing
    // may keep a pointer into t.
    return read<MIB_IPFORWARDTABLE>(get_forward_, [&](const MIB_IPFORWARDTABLE* t) -> LONG {
      for (DWORD i = 0; i < t->dwNumEntries; ++i) {
        const MIB_IPFORWARDROW& r = t->table[i];
        LONG e = add_row(table, PmcRouteEntry{host_order(r.dwForwardDest), host_order(r.dwForwardMask),
                                              host_order(r.dwForwardNextHop), r.dwForwardType, r.dwForwardIfIndex});
        if (e != PMC_OK) return e;
      }
      return PMC_OK;
    });
  }

  LONG interface_count(ULONG* count) override {
    DWORD n = 0;
    if (get_count_(&n) != NO_ERROR) return PMC_E_UNAVAILABLE;
    *count = n;
    return PMC_OK;
  }

  LONG read_interfaces(CPmcLocalTable<PmcInterfaceEntry>* table) override {
    return read<MIB_IFTABLE>(get_if_, [&](const MIB_IFTABLE* t) -> LONG {
      for (DWORD i = 0; i < t->dwNumEntries; ++i) {
        const MIB_IFROW& r = t->table[i];
        // The reported length is capped at the size of bDescr, so the copy cannot run past the
        // array in the row.
        size_t n = r.dwDescrLen < MAXLEN_IFDESCR ? r.dwDescrLen : MAXLEN_IFDESCR;
        LONG e = add_interface(table, r.bDescr, n, r.dwIndex, r.dwType);
        if (e != PMC_OK) return e;
      }
      return PMC_OK;
    });
  }

  LONG read_addresses(CPmcLocalTable<PmcAddressEntry>* table) override {
    return read<MIB_IPADDRTABLE>(get_addr_, [&](const MIB_IPADDRTABLE* t) -> LONG {
      for (DWORD i = 0; i < t->dwNumEntries; ++i) {
        const MIB_IPADDRROW& r = t->table[i];
        // The broadcast field is passed on unconverted because MIB-II defines it as a small
        // integer, the lowest bit of the broadcast address, not as an address. The other source
        // reads it as an integer too.
        LONG e = add_row(table, PmcAddressEntry{r.dwIndex, host_order(r.dwMask), r.dwBCastAddr, host_order(r.dwAddr)});
        if (e != PMC_OK) return e;
      }
      return PMC_OK;
    });
  }

 protected:
  bool resolve() override {
    // All four are required: if one is missing, bind() fails and the MIB-II agent gets its turn.
    return find("GetIpForwardTable", &get_forward_) && find("GetNumberOfInterfaces", &get_count_) &&
           find("GetIfTable", &get_if_) && find("GetIpAddrTable", &get_addr_);
  }

 private:
  // The two-call protocol: ask for the size, then read into a buffer of it.
  template <class Table, class Get, class Build>
  static LONG read(Get get, Build build) {
    ULONG size = 0;
    // With no buffer the expected answer is "insufficient buffer" together with the needed size.
    // Any other answer, success included, is treated as the source being unavailable.
    if (get(nullptr, &size, TRUE) != ERROR_INSUFFICIENT_BUFFER) return PMC_E_UNAVAILABLE;
    std::unique_ptr<BYTE, decltype(&std::free)> buffer(static_cast<BYTE*>(std::calloc(1, size ? size : 1)), &std::free);
    if (!buffer) return PMC_E_OUTOFMEMORY;
    auto* table = reinterpret_cast<Table*>(buffer.get());
    // If the table outgrew the buffer since the first call, this fails and is reported as
    // unavailable; there is no retry.
    if (get(table, &size, TRUE) != NO_ERROR) return PMC_E_UNAVAILABLE;
    return build(table);
  }

  LPFN_GETIPFORWARDTABLE get_forward_ = nullptr;
  LPFN_GETNUMBEROFINTERFACES get_count_ = nullptr;
  LPFN_GETIFTABLE get_if_ = nullptr;
  LPFN_GETIPADDRTABLE get_addr_ = nullptr;
};

// MIB-II objects (RFC 1213) the extension-agent source walks.
constexpr UINT kIfNumber[] = {1, 3, 6, 1, 2, 1, 2, 1};
// The last arc is the column number. A walk starts from the bare column, and GETNEXT then appends
// the instance of each row.
constexpr UINT kIfIndex[] = {1, 3, 6, 1, 2, 1, 2, 2, 1, 1};
constexpr UINT kIfDescr[] = {1, 3, 6, 1, 2, 1, 2, 2, 1, 2};
constexpr UINT kIfType[] = {1, 3, 6, 1, 2, 1, 2, 2, 1, 3};
constexpr UINT kIpAdEntAddr[] = {1, 3, 6, 1, 2, 1, 4, 20, 1, 1};
constexpr UINT kIpAdEntIfIndex[] = {1, 3, 6, 1, 2, 1, 4, 20, 1, 2};
constexpr UINT kIpAdEntNetMask[] = {1, 3, 6, 1, 2, 1, 4, 20, 1, 3};
constexpr UINT kIpAdEntBcastAddr[] = {1, 3, 6, 1, 2, 1, 4, 20, 1, 4};
constexpr UINT kIpRouteDest[] = {1, 3, 6, 1, 2, 1, 4, 21, 1, 1};
constexpr UINT kIpRouteIfIndex[] = {1, 3, 6, 1, 2, 1, 4, 21, 1, 2};
constexpr UINT kIpRouteNextHop[] = {1, 3, 6, 1, 2, 1, 4, 21, 1, 7};
constexpr UINT kIpRouteType[] = {1, 3, 6, 1, 2, 1, 4, 21, 1, 8};
constexpr UINT kIpRouteMask[] = {1, 3, 6, 1, 2, 1, 4, 21, 1, 11};

// Does not own the arcs: it points into the constant arrays above, whose length the helper below
// takes from the array type.
struct Column {
  const UINT* arcs;
  UINT length;
};
template <size_t N>
constexpr Column column(const UINT (&arcs)[N]) {
  return Column{arcs, static_cast<UINT>(N)};
}

// One GETNEXT exchange with the agent: a var-bind list in GlobalAlloc memory
// (as the agent frees and allocates its parts), freed with it.
class VarBindList {
 public:
  VarBindList() = default;
  VarBindList(const VarBindList&) = delete;
  VarBindList& operator=(const VarBindList&) = delete;
  ~VarBindList() {
    // Also cleans up a list that start() left half built: the memory was zeroed, so an entry whose
    // name failed to allocate has a null name and a value type that needs no freeing.
    for (UINT i = 0; i < list_.len; ++i) {
      SnmpVarBind& vb = list_.list[i];
      GlobalFree(vb.name.ids);
      free_value(vb.value);
    }
    GlobalFree(list_.list);
  }

  // -3 when the list cannot be allocated.
  LONG start(const std::vector<Column>& columns) {
    auto size = columns.size() * sizeof(SnmpVarBind);
    list_.list = static_cast<SnmpVarBind*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size));
    if (!list_.list) return PMC_E_OUTOFMEMORY;
    for (const Column& c : columns) {
      // The entry is counted before its name is allocated, so the destructor reaches it if the
      // next allocation fails.
      SnmpVarBind& vb = list_.list[list_.len++];
      vb.name.ids = static_cast<UINT*>(GlobalAlloc(GMEM_FIXED, c.length * sizeof(UINT)));
      if (!vb.name.ids) return PMC_E_OUTOFMEMORY;
      std::memcpy(vb.name.ids, c.arcs, c.length * sizeof(UINT));
      vb.name.idLength = c.length;
      vb.value.asnType = ASN_NULL;
    }
    return PMC_OK;
  }

  SnmpVarBindList* get() { return &list_; }
  SnmpVarBind& operator[](UINT i) { return list_.list[i]; }

  // The first name, copied (to tell whether the agent moves forward).
  std::vector<UINT> first_name() const {
    // Must be a copy, because the agent replaces the names in place during the query. The list
    // must hold at least one entry.
    const AsnObjectIdentifier& name = list_.list[0].name;
    return std::vector<UINT>(name.ids, name.ids + name.idLength);
  }

  bool first_within(const Column& c) const {
    const AsnObjectIdentifier& name = list_.list[0].name;
    return name.idLength >= c.length && std::memcmp(name.ids, c.arcs, c.length * sizeof(UINT)) == 0;
  }

 private:
  // A value's memory: strings when the agent marked them allocated, OIDs always.
  static void free_value(AsnAny& value) {
    switch (value.asnType) {
      case ASN_OCTETSTRING:
      case ASN_IPADDRESS:
      case ASN_OPAQUE:
      case ASN_SEQUENCE:
        // A string not marked dynamic was not allocated for the list, so freeing it here would be
        // wrong.
        if (value.asnValue.string.dynamic) GlobalFree(value.asnValue.string.stream);
        break;
      case ASN_OBJECTIDENTIFIER: GlobalFree(value.asnValue.object.ids); break;
      default: break;
    }
    value.asnType = ASN_NULL;
  }

  SnmpVarBindList list_{nullptr, 0};
};

// Any other type, gauges and counters included, reads as 0 and is not reported as an error.
DWORD integer_of(const AsnAny& v) { return v.asnType == ASN_INTEGER ? static_cast<DWORD>(v.asnValue.number) : 0; }

DWORD ip_address_of(const AsnAny& v) {
  // A value that is not an address of at least four bytes becomes 0, which callers cannot tell
  // from 0.0.0.0.
  if (v.asnType != ASN_IPADDRESS || v.asnValue.address.length < 4 || !v.asnValue.address.stream) return 0;
  return tarnplat::GetBe32(v.asnValue.address.stream);
}

class CPmcMib2TableSource final : public CPmcTableSource {
 public:
  const char* library_name() const override { return kMib2Agent; }

  LONG read_routes(CPmcLocalTable<PmcRouteEntry>* table) override {
    return walk({column(kIpRouteDest), column(kIpRouteIfIndex), column(kIpRouteNextHop), column(kIpRouteType),
                 column(kIpRouteMask)},
                [&](VarBindList& v) {
                  // The indexes follow the column order of the walk, but the row wants
                  // destination, mask, next hop, type, interface. That is why v[4], the mask,
                  // comes second; change both lists together.
                  return add_row(table, PmcRouteEntry{ip_address_of(v[0].value), ip_address_of(v[4].value),
                                                      ip_address_of(v[2].value), integer_of(v[3].value),
                                                      integer_of(v[1].value)});
                });
  }

  LONG interface_count(ULONG* count) override {
    VarBindList v;
    // The scalar is asked for without its instance, so a single GETNEXT moves on to the instance 0
    // that holds the value.
    LONG e = v.start({column(kIfNumber)});
    if (e != PMC_OK) return e;
    AsnInteger32 status = 0, index = 0;
    if (!query_(SNMP_PDU_GETNEXT, v.get(), &status, &index)) return PMC_E_UNAVAILABLE;
    *count = integer_of(v[0].value);
    return PMC_OK;
  }

  LONG read_interfaces(CPmcLocalTable<PmcInterfaceEntry>* table) override {
    return walk({column(kIfIndex), column(kIfDescr), column(kIfType)}, [&](VarBindList& v) {
      const AsnAny& d = v[1].value;
      // A description of another type, or one without bytes, gives the row an empty text and does
      // not fail the whole table.
      bool text = d.asnType == ASN_OCTETSTRING && d.asnValue.string.stream;
      return add_interface(table, text ? d.asnValue.string.stream : nullptr, text ? d.asnValue.string.length : 0,
                           integer_of(v[0].value), integer_of(v[2].value));
    });
  }

  LONG read_addresses(CPmcLocalTable<PmcAddressEntry>* table) override {
    return walk({column(kIpAdEntAddr), column(kIpAdEntIfIndex), column(kIpAdEntNetMask), column(kIpAdEntBcastAddr)},
                [&](VarBindList& v) {
                  // Same reordering as for routes: the row wants interface index, mask, broadcast
                  // and address, while the walk is keyed by the address, which comes first in v.
                  return add_row(table, PmcAddressEntry{integer_of(v[1].value), ip_address_of(v[2].value),
                                                        integer_of(v[3].value), ip_address_of(v[0].value)});
                });
  }

 protected:
  bool resolve() override {
    PFNSNMPEXTENSIONINITEX init_ex = nullptr;
    PFNSNMPEXTENSIONTRAP trap = nullptr;
    // The extended init and trap entry points are looked up only as a condition for accepting the
    // library; their addresses are not kept.
    if (!find("SnmpExtensionInit", &init_) || !find("SnmpExtensionInitEx", &init_ex) ||
        !find("SnmpExtensionQuery", &query_) || !find("SnmpExtensionTrap", &trap))
      return false;
    HANDLE event = nullptr;
    AsnObjectIdentifier view{0, nullptr};
    // The agent has to be initialized before its first query, so this is part of binding and a
    // refusal counts as a failed bind.
    return init_(GetTickCount(), &event, &view) != FALSE;
  }

 private:
  // GETNEXT over the columns until the first leaves its column; each step in
  // between is one row.
  template <class AddRow>
  LONG walk(const std::vector<Column>& columns, AddRow add) {
    // The same list serves every step: the names one reply leaves in it are what the next GETNEXT
    // asks for, so nothing may reset it within the loop.
    VarBindList v;
    LONG e = v.start(columns);
    if (e != PMC_OK) return e;
    // The agent answers in place, but bounded all the same, like every walk.
    CPmcWalkGuard guard(pmc_read_walk_bounds());
    for (;;) {
      if ((e = guard.before_request()) != PMC_OK) return e;
      // Taken before the query, since afterwards the list holds only the reply and progress could
      // no longer be judged.
      const std::vector<UINT> asked = v.first_name();
      AsnInteger32 status = 0, index = 0;
      if (!query_(SNMP_PDU_GETNEXT, v.get(), &status, &index)) return PMC_E_UNAVAILABLE;
      // The normal end of the table, tested before the row is counted or added. Only the first
      // column decides; after the last address, for example, its name passes into the interface
      // index column.
      if (!v.first_within(columns[0])) return PMC_OK;
      // Arc order: a name that is not after the one asked walks in circles.
      if (!std::lexicographical_compare(asked.begin(), asked.end(), v[0].name.ids,
                                        v[0].name.ids + v[0].name.idLength))
        return PMC_E_WALK_NOT_ADVANCING;
      // Counted before it is built, so a table that exceeds the bound fails with the guard's code
      // and the row is not added.
      if ((e = guard.add_row()) != PMC_OK) return e;
      e = add(v);
      if (e != PMC_OK) return e;
    }
  }

  PFNSNMPEXTENSIONINIT init_ = nullptr;
  PFNSNMPEXTENSIONQUERY query_ = nullptr;
};

// --- the process's tables ----------------------------------------------------------------------
class CPmcLocalTablesImpl final : public CPmcLocalTables {
 public:
  void destroy() override { delete this; }

  PmcRouteTable* get_route_table(LONG* error) override {
    return read<PmcRouteEntry>(error, [](CPmcTableSource* s, auto* t) { return s->read_routes(t); });
  }

  ULONG get_interface_count(LONG* error) override {
    CPmcTableSource* s = source();
    ULONG count = 0;
    // With neither source bound, the caller gets the same "empty" code that the table reads give.
    LONG e = s ? s->interface_count(&count) : PMC_E_EMPTY;
    pmc_set_error(error, e);
    return e == PMC_OK ? count : 0;
  }

  PmcInterfaceTable* get_interface_table(LONG* error) override {
    return read<PmcInterfaceEntry>(error, [](CPmcTableSource* s, auto* t) { return s->read_interfaces(t); });
  }

  PmcAddressTable* get_address_table(LONG* error) override {
    return read<PmcAddressEntry>(error, [](CPmcTableSource* s, auto* t) { return s->read_addresses(t); });
  }

  const char* source_name() override {
    // Gives null until some table request has bound a source; asking for the name does not trigger
    // the choice.
    std::lock_guard<std::mutex> lock(lock_);
    return source_ ? source_->library_name() : nullptr;
  }

  ~CPmcLocalTablesImpl() = default;

 private:
  // The table source, chosen on first use: IP Helper, else the MIB-II agent.
  CPmcTableSource* source() {
    // Covers only the choice of the source. The pointer stays valid after unlocking because
    // source_, once set, is not replaced while this object lives.
    std::lock_guard<std::mutex> lock(lock_);
    if (!source_) {
      std::unique_ptr<CPmcTableSource> helper(new (std::nothrow) CPmcIpHelpTableSource);
      if (helper && helper->bind() == PMC_OK) {
        source_ = std::move(helper);
      } else {
        // Unloads the first library before the second is tried. If both fail, source_ stays null
        // and the next request tries them again.
        helper.reset();
        std::unique_ptr<CPmcTableSource> agent(new (std::nothrow) CPmcMib2TableSource);
        if (agent && agent->bind() == PMC_OK) source_ = std::move(agent);
      }
    }
    return source_.get();
  }

  template <class Row, class Read>
  IPmcLocalTable<Row>* read(LONG* error, Read fill) {
    CPmcTableSource* s = source();
    if (!s) {
      pmc_set_error(error, PMC_E_EMPTY);
      return nullptr;
    }
    TablePtr<Row> table = new_table<Row>();
    if (!table) {
      pmc_set_error(error, PMC_E_OUTOFMEMORY);
      return nullptr;
    }
    LONG e = fill(s, table.get());
    pmc_set_error(error, e);
    // On failure the TablePtr destroys the partly filled table, so a caller receives either a
    // complete table, which it must destroy, or null.
    return e == PMC_OK ? table.release() : nullptr;
  }

  std::mutex lock_;
  std::unique_ptr<CPmcTableSource> source_;
};

std::mutex g_find_lock;  // the source-address requests, and the tables' creation
CPmcLocalTablesImpl* g_tables = nullptr;

struct TablesOwner {
  // Declared after g_find_lock and so destroyed before it, which leaves the mutex usable here at
  // program exit.
  ~TablesOwner() {
    std::lock_guard<std::mutex> lock(g_find_lock);
    if (g_tables) g_tables->destroy();
    g_tables = nullptr;
  }
} g_tables_owner;

CPmcLocalTablesImpl* tables_locked() {
  // The caller must hold g_find_lock, or two threads could each create an object. After a failed
  // allocation the pointer stays null and the next call tries again.
  if (!g_tables) g_tables = new (std::nothrow) CPmcLocalTablesImpl;
  return g_tables;
}

template <class Row>
void drop(IPmcLocalTable<Row>*& table) {
  // Takes the pointer by reference and clears it, so dropping the same table twice does no harm.
  if (table) table->destroy();
  table = nullptr;
}

// The search itself, over the route table and the (lazily read) address table.
class SourceSearch {
 public:
  // Borrows the tables object but owns the snapshots it reads, which its destructor gives back on
  // every way out of run().
  explicit SourceSearch(CPmcLocalTables* tables) : tables_(tables) {}
  ~SourceSearch() {
    drop(routes_);
    drop(addresses_);
  }

  LONG run(DWORD number, DWORD* source) {
    LONG e = PMC_OK;
    routes_ = tables_->get_route_table(&e);
    if (!routes_) return e;
    ULONG n = routes_->count();
    for (ULONG i = 0; i < n; ++i)  // a host route for the destination itself
      if (routes_->at(i)->destination == number) return interface_address(routes_->at(i), source);
    DWORD best = 0;
    // Stands for "no route matched yet" and is tested below to decide whether to fall back to the
    // default route.
    LONG found = PMC_E_FAIL;
    for (ULONG i = 0; i < n; ++i) {  // the longest prefix
      PmcRouteEntry* r = routes_->at(i);
      if (r->mask > best && (number & r->mask) == r->destination) {
        found = interface_address(r, source);
        if (found == PMC_E_INVALIDARG) return found;
        best = r->mask;
      }
    }
    if (found != PMC_E_FAIL) return found;
    for (ULONG i = 0; i < n; ++i)  // the default route
      if (routes_->at(i)->destination == 0) return interface_address(routes_->at(i), source);
    return PMC_E_FAIL;
  }

 private:
  // The first address of the route's interface: 0, -2 when it has none.
  LONG interface_address(PmcRouteEntry* route, DWORD* source) {
    // Read only when a route has matched, and then kept, so further matches in the same search
    // reuse one snapshot.
    if (!addresses_) {
      LONG e = PMC_OK;
      addresses_ = tables_->get_address_table(&e);
      if (!addresses_) return e;
    }
    for (ULONG i = 0; i < addresses_->count(); ++i) {
      PmcAddressEntry* a = addresses_->at(i);
      if (a->if_index == route->if_index) {
        *source = a->address;
        return PMC_OK;
      }
    }
    return PMC_E_INVALIDARG;
  }

  CPmcLocalTables* tables_;
  PmcRouteTable* routes_ = nullptr;
  PmcAddressTable* addresses_ = nullptr;
};

}  // namespace

template <class Row>
IPmcLocalTable<Row>* pmc_create_local_table(LONG* error) {
  auto* t = new (std::nothrow) CPmcLocalTable<Row>;
  pmc_set_error(error, t ? PMC_OK : PMC_E_OUTOFMEMORY);
  return t;
}
// The template's body is in this source file, so only row types instantiated here can be linked
// from elsewhere; a new row type needs its own line.
template IPmcLocalTable<PmcRouteEntry>* pmc_create_local_table<PmcRouteEntry>(LONG*);
template IPmcLocalTable<PmcInterfaceEntry>* pmc_create_local_table<PmcInterfaceEntry>(LONG*);
template IPmcLocalTable<PmcAddressEntry>* pmc_create_local_table<PmcAddressEntry>(LONG*);

// The object is shared and destroyed at program exit. Callers must not destroy it themselves,
// since g_tables would keep pointing at it.
CPmcLocalTables* pmc_get_local_tables() {
  std::lock_guard<std::mutex> lock(g_find_lock);
  return tables_locked();
}

LONG pmc_find_source_address(const IPmcNetworkAddress* destination, IPmcNetworkAddress** out) {
  // Cleared before any check, so *out is null after every failure.
  if (out) *out = nullptr;
  auto* dest = const_cast<IPmcNetworkAddress*>(destination);
  if (!dest || !out || !dest->is_valid()) return PMC_E_INVALIDARG;
  if (dest->get_protocol() != IPmcNetworkAddress::PROTOCOL_UDP) return PMC_E_NOTSUPPORTED;
  // Held through the whole search, so source-address requests run one at a time and the tables
  // object cannot be torn down under them.
  std::lock_guard<std::mutex> lock(g_find_lock);
  CPmcLocalTables* tables = tables_locked();
  if (!tables) return PMC_E_OUTOFMEMORY;
  int n[4] = {0, 0, 0, 0};
  std::sscanf(dest->get_host_text(), "%d.%d.%d.%d", &n[0], &n[1], &n[2], &n[3]);
  DWORD number = (DWORD(n[0]) << 24) | (DWORD(n[1] & 255) << 16) | (DWORD(n[2] & 255) << 8) | DWORD(n[3] & 255);
  DWORD source = 0;
  // The search object is a temporary, so its route and address snapshots are freed at the end of
  // this statement; source is a plain copy.
  LONG e = SourceSearch(tables).run(number, &source);
  if (e != PMC_OK) return e;
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", source >> 24, (source >> 16) & 255, (source >> 8) & 255,
                source & 255);
  IPmcNetworkAddress* a = pmc_create_network_address(&e);
  if (!a) return e;
  // The result takes the destination's protocol and port; only the host part comes from the
  // search.
  e = a->set(text, dest->get_protocol(), dest->get_port());
  if (e != PMC_OK) {
    a->destroy();
    return e;
  }
  *out = a;
  return PMC_OK;
}
