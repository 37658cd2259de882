// The monitor's network clients for standard TCP/IP ports, which have no
// back channel through the port monitor: SNMP through the SNMP library
// (loaded at run time from the spooler's x64 driver folder) and raw TCP to
// the printer's PJL port. Internal to tarnlm.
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

// The SNMP client of one standard TCP/IP port.
struct SnmpSession {
  HMODULE library = nullptr;
  PFN_PmsCreatePduList createPduList = nullptr;
  PFN_PmcCreateGetData createGetData = nullptr;
  char host[kSnmpHostSize]{};  // the printer address, in numeric form once resolved
  char community[kSnmpCommunitySize]{};
  SnmpV3Params v3{};
  WalkResult* walkHead = nullptr;
  WalkResult* walkTail = nullptr;
  int addressFamily = WS_AF_INET;
  // The version that last answered. Kept per port; once SNMPv3 answered, the
  // port never goes back to SNMPv1 (that would send the community in clear to
  // a printer that asked for authentication).
  std::atomic<int> version{kSnmpVersionNone};
  std::atomic<bool> v3Answered{false};
};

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
void mon_SnmpClose(SnmpSession* session);
// Exactly one of text (kSnmpTextSize bytes) and value must be given.
BOOL mon_SnmpGet(SnmpSession* session, char* text, LONG* value, LPCSTR oid);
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
// *cut (when given) set.
BOOL mon_SnmpWalk(SnmpSession* session, LPCSTR root, const SnmpWalkLimits* limits = nullptr, bool* cut = nullptr);
// Pops the first result: exactly one of text (kSnmpTextSize bytes), value
// and unsignedValue; oid (kSnmpTextSize bytes) may be null.
BOOL mon_SnmpNextWalkResult(SnmpSession* session, char* text, LONG* value, ULONG* unsignedValue, char* oid);
void mon_SnmpClearWalkResults(SnmpSession* session);

// Statuses of the on-demand queries ("LM_DisplayLangStatus", ...).
inline constexpr DWORD kQueryAnswered = 0;
inline constexpr DWORD kQueryNoChannel = 1;
inline constexpr DWORD kQueryNoCommunication = 1167;
inline constexpr DWORD kQueryNoAnswer = 1906;

class RawTcpClient;

// The network state of a port.
struct PortClients {
  SnmpSession* snmp = nullptr;
  LPSTR address = nullptr;  // the printer address the session was made for
  DWORD displayLangStatus = kQueryNoChannel;
  DWORD displayLang = 0;
  DWORD serviceTagStatus = kQueryNoChannel;
  // Polling: the reasons to go on, and the request to end with USTATUSOFF.
  std::atomic<bool> suspendRequest{false};
  std::atomic<bool> wakeUpRequest{false};
  std::atomic<bool> jobReason{false};
  std::atomic<bool> ustatusOffRequest{false};
  HANDLE pollThread = nullptr;  // joined before the port goes
  // The device-configuration answers ("LM_..."): when they were last
  // refreshed from the printer; none yet while stamped is false.
  bool lmStamped = false;
  DWORD lmStamp = 0;
  // A ToolBox session: open from its start to its end; on network ports its
  // raw connection (used under the port mutex, closed with the port).
  std::atomic<bool> toolBoxSession{false};
  RawTcpClient* toolBoxClient = nullptr;
};

// --- polling ------------------------------------------------------------------------------

inline constexpr SIZE_T kPollThreadStack = 0x4000;
inline constexpr DWORD kPollIdleMs = 4000;     // nothing listed
inline constexpr DWORD kPollQueuedMs = 3000;   // jobs listed, none active, or during a job
inline constexpr DWORD kOneByteWriteQuietMs = 20000;
inline constexpr DWORD kSuspendAckMs = 4000;
inline constexpr DWORD kPollJoinStepMs = 500;
// Status bits that keep USTATUSOFF from being sent.
inline constexpr DWORD kUstatusOffBlockedWord2 = 0x1000 | 0x200;
inline constexpr char kUstatusOff[] = "\x1B%-12345X@PJL USTATUSOFF\r\n\x1B%-12345X";
inline constexpr DWORD kUstatusOffLength = sizeof kUstatusOff - 1;
static_assert(kUstatusOffLength == 35, "UEL, USTATUSOFF line, UEL");

// The printer's job table: the job-name column, and the place in a row's OID
// that names the column (3 the name, 9 the state, 4 the column after).
inline constexpr const char* kSnmpJobNameColumn = "1.3.6.1.4.1.253.8.59.6.1.1.3";
inline constexpr size_t kJobColumnDigitAt = 27;
inline constexpr char kJobNameColumnDigit = '3';
inline constexpr char kJobStateColumnDigit = '9';
inline constexpr char kJobNextColumnDigit = '4';
inline constexpr LONG kJobStateDone = 14;
inline constexpr LONG kJobStateAborted = 17;
// A followed job the printer's job table shows ended.
inline constexpr DWORD kJobNodeFinished = 0x20;

// 1 when a polling thread was started (USB, COM and standard TCP/IP ports).
BOOL mon_StartPollingThread(PortContext* ctx);
// Clears the run flag, wakes the thread and waits (bounded) until it has
// ended; the port's state stays valid until then.
void mon_StopPollingThread(PortContext* ctx);
bool mon_ShouldStopPolling(PortContext* ctx);
BOOL mon_PollOnce(PortContext* ctx);
BOOL mon_EndPolling(PortContext* ctx);
BOOL mon_SendUstatusOff(PortContext* ctx);
// The bounds of the job-table walk: machine settings of the driver's key
// (REG_DWORD), these defaults when absent. A printer's table holds its recent
// jobs, far fewer rows than the limit; the time bound keeps an agent that
// never ends its table (or answers each row slowly) from holding the port
// mutex, and so the next job, for longer than that. The port's close ends
// the walk at once.
inline constexpr const char16_t* kJobTableRowLimitValue = u"JobTableRowLimit";
inline constexpr const char16_t* kJobTableWalkMsValue = u"JobTableWalkMs";
inline constexpr DWORD kDefaultJobTableRowLimit = 1000;
inline constexpr DWORD kDefaultJobTableWalkMs = 10000;
SnmpWalkLimits mon_JobTableWalkLimits(PortContext* ctx);
// Follows the port's jobs through the printer's job table: a row naming a
// job's identity reports its start, a row in state 14 or 17 its end. A row
// still printing ends the walk, and so do the walk's bounds. Takes the port
// lock only around the job list, never while the printer is asked. False
// when the walk failed.
BOOL mon_TrackTcpIpJobs(PortContext* ctx);

// The device ID with its status block, as the printer's agent serves it.
inline constexpr const char* kSnmpDeviceIdOid = "1.3.6.1.4.1.253.8.64.4.2.1.7.2.28110202";

// --- raw TCP ----------------------------------------------------------------------------

// "ConnectTime": rounds of receiving between two keep-alives of a ToolBox
// session.
inline constexpr const char16_t* kConnectTimeKey =
    u"SOFTWARE\\Quillon\\Tessaly\\Printers\\Quillon Norwick TQ471XXX PCL 6";
inline constexpr const char16_t* kConnectTimeValue = u"ConnectTime";
inline constexpr DWORD kConnectTimeDefault = 5;
inline constexpr DWORD kConnectTimeMax = 1000;
DWORD mon_ReadConnectTime();

inline constexpr DWORD kRawReceiveTimeoutMs = 10000;  // blocking clients
// A non-blocking connect waits no longer than this for the printer.
inline constexpr DWORD kRawConnectWaitMs = 10000;
inline constexpr DWORD kRawReceiveAttempts = 3;
inline constexpr DWORD kRawReceivePauseMs = 1000;
inline constexpr DWORD kRawReceiveRounds = 5;
inline constexpr DWORD kRawRecvChunk = 1024;
// The keep-alive of a ToolBox session: "@PJL" between two UELs.
inline constexpr char kRawKeepAlive[] = "\x1B%-12345X@PJL\x1B%-12345X";
inline constexpr DWORD kRawKeepAliveLength = sizeof kRawKeepAlive - 1;
static_assert(kRawKeepAliveLength == 22, "UEL, @PJL, UEL");

struct WinsockApi;
class RawTcpClient {
 public:
  RawTcpClient(bool blocking, bool keepReceiving);
  virtual ~RawTcpClient();
  RawTcpClient(const RawTcpClient&) = delete;
  RawTcpClient& operator=(const RawTcpClient&) = delete;

  bool usable() const { return api_ != nullptr; }
  // Resolves host and connects to the first address that answers.
  bool connect(LPCSTR host);
  bool send(const BYTE* bytes, DWORD count);
  // One receive attempt appending to buffer[*length..size); false on an
  // error. *sawError tells an error from a quiet printer.
  bool receiveOnce(BYTE* buffer, DWORD size, DWORD* length, bool* sawError);
  int lastError() const { return lastError_; }
  DWORD rounds() const { return rounds_; }
  DWORD keepAlivePeriod() const { return keepAlive_; }

 private:
  void closeSocket();
  void freeAddresses();
  bool connectOne(const ws::addrinfo* address);
  bool receiveBlocking(BYTE* buffer, DWORD size, DWORD* length);
  bool receiveNonBlocking(BYTE* buffer, DWORD size, DWORD* length, bool* sawError);
  void setError(int error) { lastError_ = error == WSAEWOULDBLOCK ? 0 : error; }

  WinsockApi* api_ = nullptr;
  ws::addrinfo* addresses_ = nullptr;
  int lastError_ = 0;
  bool blocking_ = false;
  DWORD keepAlive_ = kConnectTimeDefault;
  DWORD rounds_ = 0;
  bool keepReceiving_ = false;
  SOCKET socket_ = INVALID_SOCKET;
};

// A non-blocking client (a ToolBox session's or one command's); *out is null
// when none could be made, else the client, connected or not (the answer).
BOOL mon_RawOpen(RawTcpClient** out, LPCSTR host, bool keepReceiving);
BOOL mon_RawSend(RawTcpClient* client, const BYTE* bytes, DWORD count);
// Up to three attempts a second apart while nothing arrives; stops at the
// first error.
BOOL mon_RawReceive(RawTcpClient* client, BYTE* buffer, DWORD size, DWORD* received);
void mon_RawClose(RawTcpClient* client);
// One blocking exchange: connect, send, receive, close.
BOOL mon_RawSendReceiveOnce(LPCSTR host, const BYTE* bytes, DWORD count, BYTE* reply, DWORD size, DWORD* received);

// --- value-name commands ------------------------------------------------------------------

inline constexpr char16_t kCmdIsWakeup[] = u"IsWakeup";
inline constexpr char16_t kCmdDisplayLangStatus[] = u"LM_DisplayLangStatus";
inline constexpr char16_t kCmdDisplayLang[] = u"LM_DisplayLang";
inline constexpr char16_t kCmdServiceTagStatus[] = u"LM_ServiceTagStatus";
inline constexpr char16_t kCmdServiceTag[] = u"LM_ServiceTag";
// The PJL queries behind them, each between two UELs.
inline constexpr const char* kPjlServiceTagQuery = "@PJL INFO SERVICETAG\r\n";
inline constexpr const char* kPjlDisplayLangQuery = "@PJL DINQUIRE LANG\r\n";
inline constexpr DWORD kQueryReadRounds = 10;
inline constexpr DWORD kQueryReadPauseMs = 300;
inline constexpr DWORD kServiceTagAnswerSize = 8;  // seven characters and the terminator
inline constexpr char16_t kCmdGetPjl[] = u"GetPJL:";
inline constexpr char16_t kCmdWakeUp[] = u"Wake Up";
inline constexpr char16_t kCmdStopPolling[] = u"Stop Polling";
inline constexpr char16_t kCmdSuspend[] = u"Suspend";
inline constexpr LONG kResultNotAvailable = -19;
inline constexpr LONG kLmNoCommunication = -1;
// The device-configuration answers are asked of the printer again once they
// are this old.
inline constexpr DWORD kLmValueFreshMs = 1000;
inline constexpr size_t kLmInputTrayInitialSize = 164;  // before the first refresh

// One device-configuration answer of the port: its bytes (null while there
// is no value) and size; false for a name that is none.
bool mon_GetLmValue(PortContext* ctx, const char* name, const BYTE** data, DWORD* size);
// Points the port's device-configuration answers at its fields and stamps
// the time of the refresh.
void mon_UpdateLmValueTable(PortContext* ctx);
bool mon_IsLmValueTableStale(PortContext* ctx);
// The service tag (up to kServiceTagAnswerSize bytes) and the display
// language (u16) asked of the printer over the back channel (the display
// language by SNMP on standard TCP/IP ports); the output is zero-filled
// without an answer. Their statuses are kept on the port.
void mon_QueryServiceTag(PortContext* ctx, BYTE* out, DWORD size);
void mon_QueryDisplayLang(PortContext* ctx, BYTE* out, DWORD size);
inline constexpr DWORD kIsWakeupAnswer = 330;
inline constexpr DWORD kCommandAnswerSize = 4;  // the u32 / i32 answers

// The printer's display language as an SNMP integer (1 to 14).
inline constexpr const char* kSnmpDisplayLangOid = "1.3.6.1.2.1.43.5.1.1.10";
inline constexpr LONG kDisplayLangFirst = 1;
inline constexpr LONG kDisplayLangLast = 14;

// "GetPJL:" passes only queries through to the printer: at most this many
// bytes, one command a line, each one of these.
inline constexpr size_t kPassThroughMax = 1024;
inline constexpr const char* kPassThroughCommands[] = {"INFO", "INQUIRE", "DINQUIRE", "USTATUS", "ECHO"};
inline constexpr DWORD kPassThroughReplyPauseMs = 1000;
inline constexpr DWORD kPassThroughPendingPauseMs = 3000;

// Whether text (length bytes) is PJL that may pass through unchanged.
bool mon_PassThroughAllowed(const char* text, size_t length);
// The printer's reply to an allowed PJL text, into out (zero-filled first);
// false when the text was refused or the exchange failed.
bool mon_PassThroughPjl(PortContext* ctx, const char* text, size_t length, BYTE* out, DWORD outSize);
// The display language of a standard TCP/IP port by SNMP; the status
// ("LM_DisplayLangStatus") is kept on the port.
BOOL mon_QueryDisplayLangBySnmp(PortContext* ctx);
// --- on-demand status commands of the status monitor (lm_toolbox.cpp) ----------------

inline constexpr char16_t kCmdRefresh[] = u"Refresh:";
inline constexpr char16_t kCmdToolBoxStartMachineCheck[] = u"ToolBoxUstatusStart_MachineCheck:";
inline constexpr char16_t kCmdToolBoxStartSend[] = u"ToolBoxUstatusStart_Send:";
inline constexpr char16_t kCmdToolBoxStart[] = u"ToolBoxUstatusStart:";
inline constexpr char16_t kCmdToolBoxRead[] = u"ToolBoxUstatusRead:";
inline constexpr char16_t kCmdToolBoxEnd[] = u"ToolBoxUstatusEnd:";
inline constexpr char16_t kCmdToolBox2[] = u"ToolBox2:";
inline constexpr char16_t kCmdToolBox[] = u"ToolBox:";
// The status manager's items the commands read their requests from and
// write their replies and results to.
inline constexpr const char* kItemRefreshStatus = "RefreshStatus";
inline constexpr const char* kItemToolBoxValue = "TBValue";
inline constexpr const char* kItemToolBoxValue2 = "TBValue2";
inline constexpr const char* kItemToolBoxRead = "ToolBoxUstatusRead";
inline constexpr const char* kItemReadWriteResult = "RWResult";
// A size query (no buffer) may answer with these instead of 0.
inline constexpr LONG kManagerSizeAnswerA = -33;
inline constexpr LONG kManagerSizeAnswerB = -36;
// A request item is read only up to this size, whatever the manager reports.
inline constexpr DWORD kManagerItemMax = 0x100000;

// Results of the commands (also written as "RWResult"); kResultNotAvailable
// above is the fourth.
inline constexpr LONG kResultDone = 0;
inline constexpr LONG kResultExchangeFailed = 1;
inline constexpr LONG kResultOffline = -37;
inline constexpr LONG kResultBusy = -38;
inline constexpr LONG kResultOtherModel = -80;
// Results the dispatcher presets: no output buffer for the answer, no session.
inline constexpr LONG kPresetNoBuffer = ERROR_INSUFFICIENT_BUFFER;
inline constexpr LONG kPresetNoSession = ERROR_INVALID_PARAMETER;

// The relay's kinds: "ToolBox:" waits for the printer's reply, "ToolBox2:"
// only sends.
inline constexpr int kToolBoxSendOnly = 0;
inline constexpr int kToolBoxWithReply = 1;
inline constexpr DWORD kToolBoxReplyReads = 5;
inline constexpr DWORD kToolBoxReplyPauseMs = 300;
inline constexpr DWORD kToolBoxRawReplySize = 4096;
// A session read that only collects what the printer sent since.
inline constexpr const char* kToolBoxGetResponse = "GetResponse";
// Refresh of the display, service tag and language: one write of these
// queries between UELs, then reads of the replies.
inline constexpr const char* kPjlInfoStatusQuery = "@PJL INFO STATUS\r\n";
inline constexpr DWORD kRefreshReplyReads = 5;
inline constexpr DWORD kRefreshReplyPauseMs = 300;

// "Refresh:": renews the variables the printer's manager names in its
// "RefreshStatus" item. A result code.
LONG mon_HandleRefreshCommand(LPCWSTR printer, PortContext* ctx);
// The refresh groups of a ";"-separated list of variable names for the
// node's model. Called under the port lock.
DWORD mon_ParseRefreshRequest(const char* request, const PrinterNode* node, PortContext* ctx);
// "ToolBox:" (kToolBoxWithReply) and "ToolBox2:" (kToolBoxSendOnly): sends
// the request of the manager's "TBValue"/"TBValue2" item to the printer. A
// non-zero preset is reported without any exchange.
LONG mon_RelayToolBoxRequest(LPCWSTR printer, PortContext* ctx, int kind, LONG preset);
// A ToolBox session: its start (on network ports a raw connection kept until
// its end), its reads ("ToolBoxUstatusRead" item) and its end.
LONG mon_StartToolBoxSession(LPCWSTR printer, PortContext* ctx, LONG preset, bool keepAlive);
LONG mon_ReadToolBoxSession(LPCWSTR printer, PortContext* ctx, LONG preset);
LONG mon_EndToolBoxSession(LPCWSTR printer, PortContext* ctx);

// ControlID 0 of GetPrinterDataFromPort: always FALSE, the last error 87
// (answered, or no such command) or 122 (the answer needs a buffer of
// *returned bytes).
BOOL mon_ValueNameCommand(PortContext* ctx, LPWSTR name, LPWSTR out, DWORD outSize, LPDWORD returned);

}  // namespace tarnlm
