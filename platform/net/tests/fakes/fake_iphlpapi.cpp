// A test-only "iphlpapi.dll" that serves the tables a test set
// (TarnFake_SetTables) in the rows' given order. Built without
// GetIpAddrTable (TARN_FAKE_NO_ADDR_TABLE) it is one a table reader cannot
// bind.
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include <tarnplat/iphlpapi.h>
#include <tarnplat/windows.h>

#include "fake_tables.h"

namespace {

// The size check shared by the table calls. A missing or short buffer gets the needed size written
// back and the table stays untouched, so a caller asks once with null, allocates, and asks again.
// On success the size is left as it was.
DWORD CheckSize(void* table, PULONG size, size_t need) {
  if (!size) return ERROR_INVALID_PARAMETER;
  if (!table || *size < need) {
    *size = static_cast<ULONG>(need);
    return ERROR_INSUFFICIENT_BUFFER;
  }
  return NO_ERROR;
}

}  // namespace

TARN_EXPORT DWORD WINAPI GetIpForwardTable(PMIB_IPFORWARDTABLE table, PULONG size, BOOL) {
  const auto& routes = tarnfake::Current().routes;
  // Header and rows are counted apart, so an empty table needs just the bytes before its first
  // row.
  DWORD rc = CheckSize(table, size, offsetof(MIB_IPFORWARDTABLE, table) + routes.size() * sizeof(MIB_IPFORWARDROW));
  if (rc != NO_ERROR) return rc;
  table->dwNumEntries = static_cast<DWORD>(routes.size());
  for (size_t i = 0; i < routes.size(); ++i) {
    MIB_IPFORWARDROW& row = table->table[i];
    // Fields not set below read as zero, whatever the caller's buffer held.
    std::memset(&row, 0, sizeof row);
    // The set tables hold host byte order and these fields network order: 0x0A000001 is stored as
    // the bytes 0A 00 00 01.
    row.dwForwardDest = htonl(routes[i].dest);
    row.dwForwardMask = htonl(routes[i].mask);
    row.dwForwardNextHop = htonl(routes[i].next_hop);
    row.dwForwardType = routes[i].type;
    row.dwForwardIfIndex = routes[i].if_index;
  }
  return NO_ERROR;
}

TARN_EXPORT DWORD WINAPI GetNumberOfInterfaces(PDWORD count) {
  if (!count) return ERROR_INVALID_PARAMETER;
  *count = static_cast<DWORD>(tarnfake::Current().ifs.size());
  return NO_ERROR;
}

TARN_EXPORT DWORD WINAPI GetIfTable(PMIB_IFTABLE table, PULONG size, BOOL) {
  const auto& ifs = tarnfake::Current().ifs;
  DWORD rc = CheckSize(table, size, offsetof(MIB_IFTABLE, table) + ifs.size() * sizeof(MIB_IFROW));
  if (rc != NO_ERROR) return rc;
  table->dwNumEntries = static_cast<DWORD>(ifs.size());
  for (size_t i = 0; i < ifs.size(); ++i) {
    MIB_IFROW& row = table->table[i];
    std::memset(&row, 0, sizeof row);
    row.dwIndex = ifs[i].index;
    row.dwType = ifs[i].type;
    // A longer description is cut at MAXLEN_IFDESCR and then has no ending zero; readers must go
    // by dwDescrLen.
    size_t n = ifs[i].descr.size() < MAXLEN_IFDESCR ? ifs[i].descr.size() : MAXLEN_IFDESCR;
    std::memcpy(row.bDescr, ifs[i].descr.data(), n);
    row.dwDescrLen = static_cast<DWORD>(n);
  }
  return NO_ERROR;
}

#ifndef TARN_FAKE_NO_ADDR_TABLE
TARN_EXPORT DWORD WINAPI GetIpAddrTable(PMIB_IPADDRTABLE table, PULONG size, BOOL) {
  const auto& addrs = tarnfake::Current().addrs;
  DWORD rc = CheckSize(table, size, offsetof(MIB_IPADDRTABLE, table) + addrs.size() * sizeof(MIB_IPADDRROW));
  if (rc != NO_ERROR) return rc;
  table->dwNumEntries = static_cast<DWORD>(addrs.size());
  for (size_t i = 0; i < addrs.size(); ++i) {
    MIB_IPADDRROW& row = table->table[i];
    std::memset(&row, 0, sizeof row);
    row.dwAddr = htonl(addrs[i].addr);
    row.dwIndex = addrs[i].if_index;
    row.dwMask = htonl(addrs[i].mask);
    // Copied without htonl, as it is a plain number here and not an address; the MIB-II agent
    // serves it as an integer too.
    row.dwBCastAddr = addrs[i].bcast;
  }
  return NO_ERROR;
}
#endif

// Adapters: one per interface, with its addresses; a loopback interface is
// listed too (as a machine's might be), so callers must skip it themselves.
TARN_EXPORT DWORD WINAPI GetAdaptersInfo(PIP_ADAPTER_INFO info, PULONG size) {
  const auto& t = tarnfake::Current();
  if (!size) return ERROR_INVALID_PARAMETER;
  if (t.ifs.empty()) return ERROR_NO_DATA;
  size_t need = t.ifs.size() * sizeof(IP_ADAPTER_INFO);
  // This call reports a short buffer as ERROR_BUFFER_OVERFLOW, unlike the table calls, so it
  // cannot use CheckSize.
  if (!info || *size < need) {
    *size = static_cast<ULONG>(need);
    return ERROR_BUFFER_OVERFLOW;
  }
  std::memset(info, 0, need);
  for (size_t i = 0; i < t.ifs.size(); ++i) {
    IP_ADAPTER_INFO& a = info[i];
    // The links point into the caller's buffer, and the last one stays null from the memset.
    if (i + 1 < t.ifs.size()) a.Next = &info[i + 1];
    a.Index = t.ifs[i].index;
    a.Type = t.ifs[i].type;
    std::snprintf(a.Description, sizeof a.Description, "%s", t.ifs[i].descr.c_str());
    // Only the first address listed for the interface is given; an interface without an address
    // shows 0.0.0.0.
    DWORD addr = 0;
    for (const auto& ad : t.addrs)
      if (ad.if_index == t.ifs[i].index) {
        addr = ad.addr;
        break;
      }
    std::snprintf(a.IpAddressList.IpAddress.String, sizeof a.IpAddressList.IpAddress.String, "%u.%u.%u.%u",
                  addr >> 24, (addr >> 16) & 255, (addr >> 8) & 255, addr & 255);
  }
  return NO_ERROR;
}
