// This machine's IPv4 route, interface and address tables, read from IP
// Helper ("iphlpapi.dll") or, when that cannot be bound, from the MIB-II
// extension agent ("inetmib1.dll") queried in-process, for one purpose: the
// local address through which a destination is reached. The source is
// chosen on first use and kept for the process; tables are read afresh for
// every request.
#pragma once

#include <tarnplat/wintypes.h>
#include <tarnsnmp/pmc_network_address.h>

// Rows. Addresses and masks are in host byte order (the first dotted number
// in the most significant byte).
struct PmcRouteEntry {
  DWORD destination;
  DWORD mask;
  DWORD next_hop;
  DWORD type;
  DWORD if_index;
};

struct PmcInterfaceEntry {
  char* description;  // owned, zero-terminated
  DWORD if_index;
  DWORD if_type;
};

struct PmcAddressEntry {
  DWORD if_index;
  DWORD mask;
  DWORD broadcast;  // the lowest bit of the broadcast address, as the source gives it
  DWORD address;
};

// A table of rows in the source's order; it owns its rows.
template <class Row>
class IPmcLocalTable {
 public:
  virtual void destroy() = 0;
  virtual bool is_empty() = 0;
  virtual ULONG count() = 0;
  virtual Row* at(ULONG index) = 0;  // null when out of range
  virtual Row* front() = 0;          // null when empty
  virtual void clear() = 0;          // releases every row, last first
  virtual void pop_back() = 0;
  virtual void push_back(Row* row) = 0;  // a null row is not added

 protected:
  ~IPmcLocalTable() = default;
};

using PmcRouteTable = IPmcLocalTable<PmcRouteEntry>;
using PmcInterfaceTable = IPmcLocalTable<PmcInterfaceEntry>;
using PmcAddressTable = IPmcLocalTable<PmcAddressEntry>;

// A table whose rows are released with it (interface rows with their
// description); rows are allocated with new.
template <class Row>
IPmcLocalTable<Row>* pmc_create_local_table(LONG* error);

// The process's tables. Each read takes a result code and, without a table
// source, gives -8 and null or 0.
class CPmcLocalTables {
 public:
  virtual void destroy() = 0;
  virtual PmcRouteTable* get_route_table(LONG* error) = 0;
  virtual ULONG get_interface_count(LONG* error) = 0;
  virtual PmcInterfaceTable* get_interface_table(LONG* error) = 0;
  virtual PmcAddressTable* get_address_table(LONG* error) = 0;
  // The library the chosen source reads ("iphlpapi.dll", "inetmib1.dll"),
  // or null before a source is chosen.
  virtual const char* source_name() = 0;

 protected:
  ~CPmcLocalTables() = default;
};

// The process's tables, made on first use (null only when out of memory).
CPmcLocalTables* pmc_get_local_tables();

// The local IPv4 address through which the destination is reached, as a new
// address with the destination's protocol and port: 0; -1 no route; -2 an
// invalid argument or no address on the route's interface; -3 no memory;
// -5 not UDP over IPv4; -8 no table source; -10 a table could not be read.
LONG pmc_find_source_address(const IPmcNetworkAddress* destination, IPmcNetworkAddress** out);
