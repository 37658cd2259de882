// The SNMP client of standard TCP/IP ports: the printer's ports and the
// SNMPv3 settings, the library binding, the session and its GET and bounded
// walk. Internal to tarnlm.
#pragma once

#include <tarnplat/winsock2.h>
#include <tarnsnmp/pmc_community.h>
#include <tarnsnmp/pmc_get_data.h>

#include <atomic>

#include "lm_types.h"

namespace tarnlm {

// --- settings ---------------------------------------------------------------------------

// The printer's raw PJL port and SNMP agent port; settings (environment) so
// that tests reach a printer on free loopback ports.
inline constexpr USHORT kDefaultRawTcpPort = 9100;
inline constexpr USHORT kDefaultSnmpPort = 161;
inline constexpr const char* kRawTcpPortSetting = "TARN_RAW_PORT";
inline constexpr const char* kSnmpPortSetting = "TARN_SNMP_PORT";
USHORT mon_RawTcpPort();
USHORT mon_SnmpPort();

// The SNMPv3 parameters: machine settings kept the way the SNMP library keeps
// the read community (a value under the driver's own key), these defaults
// when absent.
inline constexpr const char16_t* kSnmpV3UserValue = u"SnmpV3User";
inline constexpr const char16_t* kSnmpV3SecurityLevelValue = u"SnmpV3SecurityLevel";
inline constexpr const char16_t* kSnmpV3AuthProtocolValue = u"SnmpV3AuthProtocol";
inline constexpr const char16_t* kSnmpV3PrivProtocolValue = u"SnmpV3PrivProtocol";
inline constexpr const char16_t* kSnmpV3AuthPassPhraseValue = u"SnmpV3AuthPassPhrase";
inline constexpr const char16_t* kSnmpV3PrivPassPhraseValue = u"SnmpV3PrivPassPhrase";
inline constexpr const char16_t* kSnmpV3ContextNameValue = u"SnmpV3ContextName";
inline constexpr const char* kDefaultSnmpV3User = "Kovdrive";
inline constexpr DWORD kDefaultSnmpV3SecurityLevel = 2;  // authPriv
inline constexpr DWORD kDefaultSnmpV3AuthProtocol = 1;   // HMAC-MD5
inline constexpr DWORD kDefaultSnmpV3PrivProtocol = 1;   // DES
inline constexpr const char* kDefaultSnmpV3AuthPassPhrase = "7bolKiwPOnuT52odep9y";
inline constexpr const char* kDefaultSnmpV3PrivPassPhrase = "MEKOL39fabEnkotyi6wa";
inline constexpr const char* kDefaultSnmpV3ContextName = "";

// --- SNMP -------------------------------------------------------------------------------

// Where the SNMP library is loaded from: the system folder, then the
// spooler's x64 driver folder, then the file.
inline constexpr UINT kSystemDirectoryChars = 512;
// Spelled as the spooler makes the folder: on this file system the case of a
// folder name counts.
inline constexpr const char* kSnmpDriverFolder = "\\spool\\DRIVERS\\x64\\3\\";
inline constexpr const char* kSnmpLibraryFile = "tarnsnmp.DLL";
// The factories, bound under the names the library exports (their plain
// names: the library hands out C++ interfaces through C entry points).
inline constexpr const char* kPduListFactoryName = "pms_create_pdu_list";
inline constexpr const char* kGetDataFactoryName = "pmc_create_get_data";
typedef IPmcPtrList<IPmsPdu>* (*PFN_PmsCreatePduList)(LONG* err);
typedef IPmcGetData* (*PFN_PmcCreateGetData)(LONG* err);

inline constexpr size_t kSnmpHostSize = 2048;
inline constexpr size_t kSnmpCommunitySize = 2048;
inline constexpr size_t kSnmpTextSize = 256;  // answers and OID texts, with the terminator
inline constexpr int kSnmpTimeoutMs = 3000;
inline constexpr int kSnmpRetries = 1;
inline constexpr ULONG kSnmpMaxSize = 0;  // the library's largest for the protocol

// Versions of a request: SNMPv1 with the community, SNMPv3 with the USM
// parameters; none yet before the first request.
inline constexpr int kSnmpVersionNone = -1;
inline constexpr int kSnmpVersion1 = 0;
inline constexpr int kSnmpVersion3 = 2;

struct SnmpV3Params {
  char user[PMC_COMMUNITY_MAX + 1];
  DWORD securityLevel;
  DWORD authProtocol;
  DWORD privProtocol;
  char authPassPhrase[PMC_COMMUNITY_MAX + 1];
  char privPassPhrase[PMC_COMMUNITY_MAX + 1];
  char contextName[PMC_COMMUNITY_MAX + 1];
};

// One PDU of a walk.
struct WalkResult {
  char text[kSnmpTextSize];
  LONG asLong;
  ULONG asUnsignedLong;
  char oid[kSnmpTextSize];
  WalkResult* next;
};

// A printer that answered no request in either version gets only one short
// try per version until this long after: every job and polling step would
// otherwise pay the full tries of both versions again, and a printer that is
// back is still seen at once.
inline constexpr DWORD kSnmpSilentBackoffMs = 60000;
// The shortest try worth sending when a request's time is cut to a budget.
inline constexpr DWORD kSnmpShortestTryMs = 500;

// The SNMP client of one standard TCP/IP port. Counted: the polling thread
// walks the printer's table without the port's locks while another thread
// may replace the port's session.
struct SnmpSession {
  std::atomic<LONG> refs{1};
  // Since when the printer is taken as silent (no answer in either version),
  // and since when its job table is (a walk that timed out midway).
  std::atomic<bool> silent{false};
  std::atomic<DWORD> silentSince{0};
  std::atomic<bool> walkSilent{false};
  std::atomic<DWORD> walkSilentSince{0};
  // The last GET was refused for the monitor's SNMPv3 user or pass phrases
  // (and answered in no version): the printer is there, our credentials
  // are not what it takes.
  std::atomic<bool> refused{false};
  // The last GET was answered, but the reply named another object or
  // request than asked (and no version answered it right): the agent is
  // there and talks, its answer is not one to take.
  std::atomic<bool> misanswered{false};
  // A walk is filling the walk results (one at a time).
  std::atomic<bool> walking{false};
  HMODULE library = nullptr;
  PFN_PmsCreatePduList createPduList = nullptr;
  PFN_PmcCreateGetData createGetData = nullptr;
  char host[kSnmpHostSize]{};  // the printer address, in numeric form once resolved
  char community[kSnmpCommunitySize]{};
  SnmpV3Params v3{};
  WalkResult* walkHead = nullptr;
  WalkResult* walkTail = nullptr;
  int addressFamily = WS_AF_INET;
};

// The version of the next request, for every port of the process: none at
// start, then the version that last answered. A first attempt uses SNMPv3
// when the toggle says so, else SNMPv1; a failed attempt is retried once with
// the other version, which stays for the next request only when it answered:
// a printer that answered neither (switched off) leaves the version the
// others answered, so their next request does not wait for a wrong one.
std::atomic<int>& mon_SnmpVersionToggle();

// Where the standard TCP/IP port monitor of a Windows before Vista keeps its
// ports (a key per port name) and the values that name the printer.
inline constexpr const char16_t* kTcpIpPortsKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";
inline constexpr const char16_t* kTcpIpPortAddressValue = u"IPAddress";
inline constexpr const char16_t* kTcpIpPortHostNameValue = u"HostName";
inline constexpr DWORD kTcpIpPortValueBytes = 256;      // when the size cannot be asked
inline constexpr DWORD kTcpIpPortValueMaxBytes = 4096;  // a longer value is read cut

// The standard TCP/IP port's printer address (from Vista on XcvDataW
// "IPAddress", before that the port monitor's registry values); a new heap
// text (empty for an empty answer) or null.
LPSTR mon_GetTcpIpPortAddress(LPCWSTR portName);
// Resolves host (in/out, kSnmpHostSize): the numeric form of its first
// address is written back; the answer is its family (WS_AF_INET when the
// lookup fails).
int mon_GetHostAddressFamily(char* host, size_t hostSize);
// Null when the library, either factory, the host or a setting is missing
// or unreadable. community null: the read-community setting.
SnmpSession* mon_CreateSnmpSession(LPCSTR host, LPCSTR community);
// Another reference to the session (null for null); mon_SnmpClose lets go
// of one, and the last one frees it.
SnmpSession* mon_SnmpAddRef(SnmpSession* session);
void mon_SnmpClose(SnmpSession* session);
// Exactly one of text (kSnmpTextSize bytes) and value must be given. With a
// budget (ms, 0 none) the tries of both versions together stay within it.
BOOL mon_SnmpGet(SnmpSession* session, char* text, LONG* value, LPCSTR oid, DWORD budgetMs = 0);
// The bounds of a walk: at most rowLimit rows, for at most deadlineMs from
// its start, and no further row once stop (when given) says so; checked as
// each row arrives.
struct SnmpWalkLimits {
  DWORD rowLimit;
  DWORD deadlineMs;
  bool (*stop)(void* arg);
  void* stopArg;
};
// Appends one WalkResult per row under root to the session's list. With
// limits, a walk that reaches them ends there: TRUE with the rows it has and
// *cut (when given) set. The other version is asked only when the first
// brought no row: a walk that stops midway was not refused, and asking again
// would spend its time twice.
BOOL mon_SnmpWalk(SnmpSession* session, LPCSTR root, const SnmpWalkLimits* limits = nullptr, bool* cut = nullptr);
// Pops the first result: exactly one of text (kSnmpTextSize bytes), value
// and unsignedValue; oid (kSnmpTextSize bytes) may be null.
BOOL mon_SnmpNextWalkResult(SnmpSession* session, char* text, LONG* value, ULONG* unsignedValue, char* oid);
void mon_SnmpClearWalkResults(SnmpSession* session);

// --- the device ID by SNMP ---------------------------------------------------------------

// One device-ID question to a standard TCP/IP port's printer, in three steps
// so that no lock of the port is held while the printer is waited for:
// prepared from the port (its session, made again when the address changed,
// and the time the answer may take), asked with nothing of the port touched,
// and applied under the port mutex. An answer is applied only when no other
// was applied since it was prepared: a later one has the newer news.
struct DeviceIdQuestion {
  SnmpSession* snmp = nullptr;  // a reference of its own
  DWORD budgetMs = 0;
  DWORD applied = 0;  // the port's count of applied answers when prepared
  BOOL answered = FALSE;
  char id[kSnmpTextSize]{};
  DeviceIdQuestion() = default;
  DeviceIdQuestion(const DeviceIdQuestion&) = delete;
  DeviceIdQuestion& operator=(const DeviceIdQuestion&) = delete;
  ~DeviceIdQuestion() { mon_SnmpClose(snmp); }
};
void mon_PrepareDeviceIdQuestion(PortContext* ctx, DeviceIdQuestion* q);
void mon_AskDeviceId(DeviceIdQuestion* q);
// Under the port mutex; non-zero when the printer answered (for an answer
// not applied, whether the port holds the printer as answering).
BOOL mon_ApplyDeviceIdAnswer(PortContext* ctx, const DeviceIdQuestion& q);

}  // namespace tarnlm
