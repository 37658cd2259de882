// IP Helper ("iphlpapi.dll") as the driver's libraries see it: the table
// records and adapter lists with their Windows layouts, and the signatures of
// the entry points, which callers bind by name at run time. The stand-in in
// platform/net builds them from getifaddrs and rtnetlink.
#pragma once

#include <tarnplat/winsock2.h>

// --- table records ------------------------------------------------------------------------------
#define MAXLEN_PHYSADDR 8
#define MAXLEN_IFDESCR 256
#define MAX_INTERFACE_NAME_LEN 256

// Interface types (IANA ifType numbers).
#define IF_TYPE_OTHER 1
#define IF_TYPE_ETHERNET_CSMACD 6
#define IF_TYPE_SOFTWARE_LOOPBACK 24
#define IF_TYPE_TUNNEL 131

// Route types and origins of MIB_IPFORWARDROW.
#define MIB_IPROUTE_TYPE_OTHER 1
#define MIB_IPROUTE_TYPE_INVALID 2
#define MIB_IPROUTE_TYPE_DIRECT 3
#define MIB_IPROUTE_TYPE_INDIRECT 4
#define MIB_IPPROTO_LOCAL 2
#define MIB_IPPROTO_NETMGMT 3

// Address kinds of MIB_IPADDRROW.wType.
#define MIB_IPADDR_PRIMARY 0x0001

// Operational states of MIB_IFROW.
#define MIB_IF_OPER_STATUS_NON_OPERATIONAL 0
#define MIB_IF_OPER_STATUS_OPERATIONAL 5
#define MIB_IF_ADMIN_STATUS_UP 1
#define MIB_IF_ADMIN_STATUS_DOWN 2

typedef struct _MIB_IPFORWARDROW {
  DWORD dwForwardDest;  // network byte order
  DWORD dwForwardMask;  // network byte order
  DWORD dwForwardPolicy;
  DWORD dwForwardNextHop;  // network byte order
  DWORD dwForwardIfIndex;
  DWORD dwForwardType;
  DWORD dwForwardProto;
  DWORD dwForwardAge;
  DWORD dwForwardNextHopAS;
  DWORD dwForwardMetric1;
  DWORD dwForwardMetric2;
  DWORD dwForwardMetric3;
  DWORD dwForwardMetric4;
  DWORD dwForwardMetric5;
} MIB_IPFORWARDROW, *PMIB_IPFORWARDROW;

typedef struct _MIB_IPFORWARDTABLE {
  DWORD dwNumEntries;
  MIB_IPFORWARDROW table[1];
} MIB_IPFORWARDTABLE, *PMIB_IPFORWARDTABLE;

typedef struct _MIB_IFROW {
  WCHAR wszName[MAX_INTERFACE_NAME_LEN];
  DWORD dwIndex;
  DWORD dwType;
  DWORD dwMtu;
  DWORD dwSpeed;
  DWORD dwPhysAddrLen;
  BYTE bPhysAddr[MAXLEN_PHYSADDR];
  DWORD dwAdminStatus;
  DWORD dwOperStatus;
  DWORD dwLastChange;
  DWORD dwInOctets;
  DWORD dwInUcastPkts;
  DWORD dwInNUcastPkts;
  DWORD dwInDiscards;
  DWORD dwInErrors;
  DWORD dwInUnknownProtos;
  DWORD dwOutOctets;
  DWORD dwOutUcastPkts;
  DWORD dwOutNUcastPkts;
  DWORD dwOutDiscards;
  DWORD dwOutErrors;
  DWORD dwOutQLen;
  DWORD dwDescrLen;
  BYTE bDescr[MAXLEN_IFDESCR];
} MIB_IFROW, *PMIB_IFROW;

typedef struct _MIB_IFTABLE {
  DWORD dwNumEntries;
  MIB_IFROW table[1];
} MIB_IFTABLE, *PMIB_IFTABLE;

typedef struct _MIB_IPADDRROW {
  DWORD dwAddr;  // network byte order
  DWORD dwIndex;
  DWORD dwMask;       // network byte order
  DWORD dwBCastAddr;  // the lowest bit of the broadcast address
  DWORD dwReasmSize;
  unsigned short unused1;
  unsigned short wType;
} MIB_IPADDRROW, *PMIB_IPADDRROW;

typedef struct _MIB_IPADDRTABLE {
  DWORD dwNumEntries;
  MIB_IPADDRROW table[1];
} MIB_IPADDRTABLE, *PMIB_IPADDRTABLE;

static_assert(sizeof(MIB_IPFORWARDROW) == 56, "MIB_IPFORWARDROW layout");
static_assert(sizeof(MIB_IFROW) == 860, "MIB_IFROW layout");
static_assert(sizeof(MIB_IPADDRROW) == 24, "MIB_IPADDRROW layout");
static_assert(offsetof(MIB_IFROW, dwIndex) == 512 && offsetof(MIB_IFROW, bDescr) == 604, "MIB_IFROW layout");

// --- adapter lists ------------------------------------------------------------------------------------
#define MAX_ADAPTER_NAME_LENGTH 256
#define MAX_ADAPTER_DESCRIPTION_LENGTH 128
#define MAX_ADAPTER_ADDRESS_LENGTH 8

// Flags of GetAdaptersAddresses: what to leave out.
#define GAA_FLAG_SKIP_UNICAST 0x0001
#define GAA_FLAG_SKIP_ANYCAST 0x0002
#define GAA_FLAG_SKIP_MULTICAST 0x0004
#define GAA_FLAG_SKIP_DNS_SERVER 0x0008
#define GAA_FLAG_INCLUDE_PREFIX 0x0010
#define GAA_FLAG_SKIP_FRIENDLY_NAME 0x0020

typedef struct {
  char String[16];
} IP_ADDRESS_STRING, IP_MASK_STRING;

typedef struct _IP_ADDR_STRING {
  struct _IP_ADDR_STRING* Next;
  IP_ADDRESS_STRING IpAddress;
  IP_MASK_STRING IpMask;
  DWORD Context;
} IP_ADDR_STRING, *PIP_ADDR_STRING;

typedef struct _IP_ADAPTER_INFO {
  struct _IP_ADAPTER_INFO* Next;
  DWORD ComboIndex;
  char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
  char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
  UINT AddressLength;
  BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD Index;
  UINT Type;
  UINT DhcpEnabled;
  PIP_ADDR_STRING CurrentIpAddress;
  IP_ADDR_STRING IpAddressList;
  IP_ADDR_STRING GatewayList;
  IP_ADDR_STRING DhcpServer;
  BOOL HaveWins;
  IP_ADDR_STRING PrimaryWinsServer;
  IP_ADDR_STRING SecondaryWinsServer;
  LONGLONG LeaseObtained;
  LONGLONG LeaseExpires;
} IP_ADAPTER_INFO, *PIP_ADAPTER_INFO;

typedef struct _SOCKET_ADDRESS {
  ws::sockaddr* lpSockaddr;
  INT iSockaddrLength;
} SOCKET_ADDRESS;

typedef struct _IP_ADAPTER_UNICAST_ADDRESS {
  union {
    ULONGLONG Alignment;
    struct {
      ULONG Length;
      DWORD Flags;
    };
  };
  struct _IP_ADAPTER_UNICAST_ADDRESS* Next;
  SOCKET_ADDRESS Address;
  INT PrefixOrigin;
  INT SuffixOrigin;
  INT DadState;
  ULONG ValidLifetime;
  ULONG PreferredLifetime;
  ULONG LeaseLifetime;
  UCHAR OnLinkPrefixLength;
} IP_ADAPTER_UNICAST_ADDRESS, *PIP_ADAPTER_UNICAST_ADDRESS;

// The record as its first version laid it out; Length tells a reader how
// much of a later, longer record is there.
typedef struct _IP_ADAPTER_ADDRESSES {
  union {
    ULONGLONG Alignment;
    struct {
      ULONG Length;
      DWORD IfIndex;
    };
  };
  struct _IP_ADAPTER_ADDRESSES* Next;
  char* AdapterName;
  PIP_ADAPTER_UNICAST_ADDRESS FirstUnicastAddress;
  void* FirstAnycastAddress;
  void* FirstMulticastAddress;
  void* FirstDnsServerAddress;
  WCHAR* DnsSuffix;
  WCHAR* Description;
  WCHAR* FriendlyName;
  BYTE PhysicalAddress[MAX_ADAPTER_ADDRESS_LENGTH];
  ULONG PhysicalAddressLength;
  ULONG Flags;
  ULONG Mtu;
  DWORD IfType;
  INT OperStatus;
  DWORD Ipv6IfIndex;
  ULONG ZoneIndices[16];
  void* FirstPrefix;
} IP_ADAPTER_ADDRESSES, *PIP_ADAPTER_ADDRESSES;

#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(IP_ADAPTER_INFO) == 704, "IP_ADAPTER_INFO layout");
static_assert(offsetof(IP_ADAPTER_ADDRESSES, IfType) == 100 && offsetof(IP_ADAPTER_ADDRESSES, Ipv6IfIndex) == 108,
              "IP_ADAPTER_ADDRESSES layout");
#endif

// --- entry points, as bound by name ------------------------------------------------------------------
typedef DWORD(WINAPI* LPFN_GETIPFORWARDTABLE)(PMIB_IPFORWARDTABLE table, PULONG size, BOOL order);
typedef DWORD(WINAPI* LPFN_GETNUMBEROFINTERFACES)(PDWORD count);
typedef DWORD(WINAPI* LPFN_GETIFTABLE)(PMIB_IFTABLE table, PULONG size, BOOL order);
typedef DWORD(WINAPI* LPFN_GETIPADDRTABLE)(PMIB_IPADDRTABLE table, PULONG size, BOOL order);
typedef DWORD(WINAPI* LPFN_GETBESTINTERFACEEX)(ws::sockaddr* destination, PDWORD index);
typedef ULONG(WINAPI* LPFN_GETADAPTERSADDRESSES)(ULONG family, ULONG flags, PVOID reserved,
                                                 PIP_ADAPTER_ADDRESSES addresses, PULONG size);
typedef DWORD(WINAPI* LPFN_GETADAPTERSINFO)(PIP_ADAPTER_INFO info, PULONG size);
