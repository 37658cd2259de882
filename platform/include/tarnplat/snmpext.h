// The SNMP extension-agent interface (the records and entry points of an
// agent library such as "inetmib1.dll", queried in-process). Records are
// packed to 4 bytes as on Windows. Memory of var-binds (OID arcs, octet
// strings marked dynamic) is GlobalAlloc memory that the caller frees with
// GlobalFree, whichever module allocated it.
#pragma once

#include <tarnplat/wintypes.h>

#define ASN_INTEGER 0x02
#define ASN_OCTETSTRING 0x04
#define ASN_NULL 0x05
#define ASN_OBJECTIDENTIFIER 0x06
#define ASN_SEQUENCE 0x30
#define ASN_IPADDRESS 0x40
#define ASN_COUNTER32 0x41
#define ASN_GAUGE32 0x42
#define ASN_TIMETICKS 0x43
#define ASN_OPAQUE 0x44
#define ASN_COUNTER64 0x46

#define SNMP_PDU_GET 0xA0
#define SNMP_PDU_GETNEXT 0xA1
#define SNMP_PDU_SET 0xA3

#define SNMP_ERRORSTATUS_NOERROR 0
#define SNMP_ERRORSTATUS_NOSUCHNAME 2

#pragma pack(push, 4)

typedef struct {
  BYTE* stream;
  UINT length;
  BOOL dynamic;  // the stream is GlobalAlloc memory the holder frees
} AsnOctetString;

typedef struct {
  UINT idLength;
  UINT* ids;  // GlobalAlloc memory
} AsnObjectIdentifier;

typedef LONG AsnInteger32;
typedef ULONG AsnUnsigned32;
typedef ULONG AsnTimeticks;
typedef AsnOctetString AsnIPAddress;
typedef AsnObjectIdentifier AsnObjectName;

typedef struct {
  BYTE asnType;
  union {
    AsnInteger32 number;
    AsnUnsigned32 unsigned32;
    ULARGE_INTEGER counter64;
    AsnOctetString string;
    AsnObjectIdentifier object;
    AsnOctetString address;  // ASN_IPADDRESS: four bytes
    AsnOctetString arbitrary;
    AsnOctetString sequence;
    AsnUnsigned32 counter;
    AsnUnsigned32 gauge;
    AsnTimeticks ticks;
  } asnValue;
} AsnAny, AsnObjectSyntax;

typedef struct {
  AsnObjectName name;
  AsnObjectSyntax value;
} SnmpVarBind;

typedef struct {
  SnmpVarBind* list;
  UINT len;
} SnmpVarBindList;

#pragma pack(pop)

#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(AsnObjectIdentifier) == 12 && sizeof(AsnAny) == 20 && sizeof(SnmpVarBind) == 32,
              "extension-agent record layout");
#endif

typedef BOOL(WINAPI* PFNSNMPEXTENSIONINIT)(DWORD uptime_reference, HANDLE* trap_event,
                                           AsnObjectIdentifier* first_region);
typedef BOOL(WINAPI* PFNSNMPEXTENSIONINITEX)(AsnObjectIdentifier* next_region);
typedef BOOL(WINAPI* PFNSNMPEXTENSIONQUERY)(BYTE pdu_type, SnmpVarBindList* bindings, AsnInteger32* error_status,
                                            AsnInteger32* error_index);
typedef BOOL(WINAPI* PFNSNMPEXTENSIONTRAP)(AsnObjectIdentifier* enterprise, AsnInteger32* generic_trap,
                                           AsnInteger32* specific_trap, AsnTimeticks* timestamp,
                                           SnmpVarBindList* bindings);
