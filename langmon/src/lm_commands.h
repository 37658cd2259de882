// The value-name command interface (GetPrinterDataFromPort, control id 0)
// and the on-demand status commands of the status monitor. Internal to
// tarnlm.
#pragma once

#include <string_view>

#include "lm_types.h"

namespace tarnlm {

// Whether ClosePort has begun on the port. A command that asks the printer
// then answers as for a printer that does not communicate: the close cut
// its question short, and what the printer would have said is not known.
inline bool mon_PortClosing(const PortContext* ctx) { return (ctx->flags & kFlagClosing) != 0; }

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
// The device-configuration names, in the order they are tried.
inline constexpr const char16_t* kCmdDeviceConfigNames[] = {
    u"LM_InputTray", u"LM_SysName", u"LM_MemorySizeInKByte", u"LM_MemorySizeInMByte",
    u"LM_RamDisk",   u"LM_DuplexModule", u"LM_HardDisk"};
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
// The ToolBox session's commands (its starts, reads and end), all of them
// kCmdToolBoxSession and a word of their own.
inline constexpr char16_t kCmdToolBoxSession[] = u"ToolBoxUstatus";
inline constexpr char16_t kCmdToolBoxStartMachineCheck[] = u"ToolBoxUstatusStart_MachineCheck:";
inline constexpr char16_t kCmdToolBoxStartSend[] = u"ToolBoxUstatusStart_Send:";
inline constexpr char16_t kCmdToolBoxStart[] = u"ToolBoxUstatusStart:";
inline constexpr char16_t kCmdToolBoxRead[] = u"ToolBoxUstatusRead:";
inline constexpr char16_t kCmdToolBoxEnd[] = u"ToolBoxUstatusEnd:";
static_assert([] {
  for (std::u16string_view name : {kCmdToolBoxStartMachineCheck, kCmdToolBoxStartSend, kCmdToolBoxStart,
                                   kCmdToolBoxRead, kCmdToolBoxEnd})
    if (!name.starts_with(kCmdToolBoxSession)) return false;
  return true;
}());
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
