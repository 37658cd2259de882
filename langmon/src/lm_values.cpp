// The value-name commands that reach the monitor through the spooler's
// printer-data call (GetPrinterDataFromPort with control id 0): queries of
// the printer and its PJL pass-through.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "lm_clients.h"
#include "lm_status.h"

namespace tarnlm {
namespace {

constexpr std::string_view kUelText{kUel, kUelLength};
constexpr std::string_view kPjlPrefix = "@PJL";

size_t Length(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Both compare character by character and stop at the first difference, so
// a name shorter than the command is never read past its terminator.
bool StartsWith(LPCWSTR name, const char16_t* command) {
  const size_t n = Length(command);
  for (size_t i = 0; i < n; ++i)
    if (name[i] != command[i]) return false;
  return true;
}

bool IsExactly(LPCWSTR name, const char16_t* command) {
  return StartsWith(name, command) && name[Length(command)] == 0;
}

// The commands answer only into a buffer of at least four bytes; the count
// returned is four in any case. False (last error 122) without one.
bool HaveAnswerBuffer(LPWSTR out, DWORD outSize, LPDWORD returned) {
  if (returned) *returned = kCommandAnswerSize;
  if (out && outSize >= kCommandAnswerSize) return true;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return false;
}

// Writes a u32 answer when the buffer holds one.
bool AnswerDword(LPWSTR out, DWORD outSize, LPDWORD returned, DWORD value) {
  if (!HaveAnswerBuffer(out, outSize, returned)) return false;
  std::memcpy(out, &value, sizeof value);
  SetLastError(ERROR_INVALID_PARAMETER);
  return true;
}

bool IsTcp(const PortContext* ctx) { return (ctx->kind & kKindTcp) == kKindTcp; }
bool JobActive(const PortContext* ctx) { return (ctx->flags & kFlagJobActive) != 0; }
// A job or a ToolBox session holds the port.
bool PortBusy(const PortContext* ctx) { return ctx->portBusy || mon_ToolBoxSessionOpen(ctx); }

// The three names that start a ToolBox session, and whether its connection
// sends keep-alives.
struct ToolBoxStart {
  const char16_t* name;
  bool keepAlive;
};
constexpr ToolBoxStart kToolBoxStarts[] = {
    {kCmdToolBoxStartMachineCheck, true}, {kCmdToolBoxStartSend, false}, {kCmdToolBoxStart, true}};

const ToolBoxStart* MatchToolBoxStart(LPCWSTR name) {
  for (const ToolBoxStart& s : kToolBoxStarts)
    if (StartsWith(name, s.name)) return &s;
  return nullptr;
}

// One line of a pass-through text: UELs may come first; then nothing, or
// "@PJL <command>" with an allowed command and no second "@PJL".
bool LineAllowed(std::string_view line) {
  while (line.substr(0, kUelText.size()) == kUelText) line.remove_prefix(kUelText.size());
  if (line.empty()) return true;
  if (line.substr(0, kPjlPrefix.size()) != kPjlPrefix) return false;
  std::string_view rest = line.substr(kPjlPrefix.size());
  if (rest.find(kPjlPrefix) != std::string_view::npos) return false;
  if (rest.empty() || (rest[0] != ' ' && rest[0] != '\t')) return false;
  while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.remove_prefix(1);
  const size_t end = rest.find_first_of(" \t");
  const std::string_view command = rest.substr(0, end);
  for (const char* allowed : kPassThroughCommands)
    if (command == allowed) return true;
  return false;
}

// Reads and drops what the printer sent before, so that the reply read
// after the command is the command's.
void DiscardBackChannel(PortContext* ctx) {
  LPBYTE buffer = nullptr;
  DWORD capacity = 0, length = 0;
  mon_ReadBackChannelGrowing(ctx, &buffer, &capacity, &length);
  mon_Free(buffer);
}

// Over a raw connection of its own to the port's printer address. The
// address is copied under the port lock, where the device-ID poll replaces it.
bool PassThroughTcp(PortContext* ctx, const char* text, size_t length, BYTE* out, DWORD outSize) {
  std::string host;
  mon_EnterLock(ctx);
  if (ctx->clients && ctx->clients->address) host = ctx->clients->address;
  mon_LeaveLock(ctx);
  if (host.empty()) return false;
  RawTcpClient* client = nullptr;
  bool ok = mon_RawOpen(&client, host.c_str(), false) &&
            mon_RawSend(client, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(length));
  DWORD got = 0;
  if (ok) ok = mon_RawReceive(client, out, outSize, &got);
  mon_RawClose(client);
  return ok;
}

bool PassThroughPort(PortContext* ctx, const char* text, size_t length, BYTE* out, DWORD outSize) {
  bool opened = false;
  if (!mon_OpenOwnJob(ctx, &opened)) return false;
  DiscardBackChannel(ctx);
  DWORD written = 0;
  bool ok = mon_WriteToPort(ctx, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(length), &written, true,
                            false);
  if (!ok && written > 0) {
    // Part went out: give the printer a moment, then send the rest.
    Sleep(kPassThroughPendingPauseMs);
    ok = mon_WriteToPort(ctx, nullptr, 0, &written, true, false) && ctx->pendingLength == 0;
  }
  if (ok) {
    Sleep(kPassThroughReplyPauseMs);
    LPBYTE buffer = nullptr;
    DWORD capacity = 0, got = 0;
    ok = mon_ReadBackChannelGrowing(ctx, &buffer, &capacity, &got) && got > 0;
    if (ok) std::memcpy(out, buffer, got < outSize ? got : outSize);
    mon_Free(buffer);
  }
  // A query that did not go out whole must not reach the printer later,
  // in front of someone's job.
  if (!ok) mon_DropPendingData(ctx);
  mon_CloseOwnJob(ctx, opened);
  return ok;
}

const char16_t* MatchLmName(LPCWSTR name) {
  for (const char16_t* n : kCmdDeviceConfigNames)
    if (StartsWith(name, n)) return n;
  return nullptr;
}

// "LM_...": refreshed from the printer when stale; -1 while the printer does
// not communicate; with no buffer only the size (last error 122).
void AnswerLmValue(PortContext* ctx, const char16_t* lmName, LPWSTR out, DWORD outSize, LPDWORD returned) {
  bool cut = false;  // the printer's answer cut short by the port's close
  if (mon_IsLmValueTableStale(ctx)) {
    ctx->flags &= ~kFlagTerminate;
    if (mon_TakePortMutexPolled(ctx)) {
      mon_UpdateLmValueTable(ctx);
      mon_GivePortMutex(ctx);
    } else {
      cut = mon_PortClosing(ctx);
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  if ((ctx->flags & kFlagNoComm) || cut) {
    if (returned) *returned = kCommandAnswerSize;
    if (out && outSize >= kCommandAnswerSize) {
      const LONG none = kLmNoCommunication;
      std::memcpy(out, &none, sizeof none);
    }
    return;
  }
  std::string ansi;
  for (const char16_t* p = lmName; *p; ++p) ansi.push_back(static_cast<char>(*p));
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (!mon_GetLmValue(ctx, ansi.c_str(), &data, &size)) return;
  if (outSize == 0) {
    if (returned) *returned = size;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return;
  }
  if (!data || !out) return;
  const DWORD n = outSize < size ? outSize : size;
  std::memcpy(out, data, n);
  if (returned) *returned = n;
}

constexpr DWORD kNoLanguageYet = 0xFFFFFFFF;

// Which of the two PJL queries: its text, where its answer lands and what
// counts as one.
struct PjlQuery {
  const char* command;
  DWORD* status;
  bool (*arrived)(PortStatusSide* side);
  void (*answer)(PortStatusSide* side, BYTE* out, DWORD size);
  void (*clear)(PortStatusSide* side);
};

bool ServiceTagArrived(PortStatusSide* side) { return side->serviceTag[0] != '\0'; }
void AnswerServiceTag(PortStatusSide* side, BYTE* out, DWORD size) {
  std::memcpy(out, side->serviceTag, size < kServiceTagAnswerSize ? size : kServiceTagAnswerSize);
}
void ClearServiceTag(PortStatusSide* side) { std::memset(side->serviceTag, 0, sizeof side->serviceTag); }

bool LanguageArrived(PortStatusSide* side) { return side->displayLang != kNoLanguageYet; }
void AnswerLanguage(PortStatusSide* side, BYTE* out, DWORD size) {
  const WORD id = static_cast<WORD>(side->displayLang);
  if (size >= sizeof id) std::memcpy(out, &id, sizeof id);
}
void ClearLanguage(PortStatusSide* side) { side->displayLang = kNoLanguageYet; }

// Over the back channel: the command between UELs, then up to ten reads of
// the printer's replies until the answer is there.
void RunPjlQuery(PortContext* ctx, const PjlQuery& q, BYTE* out, DWORD size) {
  PortStatusSide* side = mon_Status(ctx);
  if (out) std::memset(out, 0, size);
  *q.status = kQueryNoChannel;
  if (!side || !mon_IsBidiPort(ctx)) return;
  if (ctx->jobsHead) {
    *q.status = kQueryNoAnswer;
    return;
  }
  if (!mon_TakePortMutexPolled(ctx)) {
    if (mon_PortClosing(ctx)) *q.status = kQueryNoCommunication;
    return;
  }
  bool opened = false;
  if (ctx->flags & kFlagNoComm) {
    *q.status = kQueryNoCommunication;
  } else if (mon_OpenOwnJob(ctx, &opened)) {
    if ((ctx->kind & kKindUsb) != kKindUsb) mon_SetBackChannelTimeouts(ctx);
    mon_DrainBackChannel(ctx);
    q.clear(side);
    const bool askedBefore = side->valueAsked;
    side->valueAsked = true;
    const std::string command = std::string(kUelText) + q.command + std::string(kUelText);
    DWORD written = 0;
    bool ok = mon_WriteToPort(ctx, reinterpret_cast<const BYTE*>(command.data()), static_cast<DWORD>(command.size()),
                              &written, true, false);
    if (!ok && written > 0) {
      Sleep(kPassThroughPendingPauseMs);
      ok = mon_WriteToPort(ctx, nullptr, 0, &written, true, false) && ctx->pendingLength == 0;
    }
    *q.status = kQueryNoAnswer;
    for (DWORD round = 0; ok && round < kQueryReadRounds; ++round) {
      if (!mon_ReadBackChannel(ctx, true)) break;
      if (q.arrived(side)) {
        *q.status = kQueryAnswered;
        if (out) q.answer(side, out, size);
        break;
      }
      Sleep(kQueryReadPauseMs);
    }
    if (!ok) mon_DropPendingData(ctx);
    side->valueAsked = askedBefore;
    mon_CloseOwnJob(ctx, opened);
  }
  mon_GivePortMutex(ctx);
}

}  // namespace

void mon_QueryServiceTag(PortContext* ctx, BYTE* out, DWORD size) {
  PortClients* c = ctx->clients;
  if (!c) return;
  const PjlQuery q{kPjlServiceTagQuery, &c->serviceTagStatus, ServiceTagArrived, AnswerServiceTag, ClearServiceTag};
  RunPjlQuery(ctx, q, out, size);
}

void mon_QueryDisplayLang(PortContext* ctx, BYTE* out, DWORD size) {
  PortClients* c = ctx->clients;
  if (!c) return;
  if ((ctx->kind & kKindTcp) != kKindTcp) {
    const PjlQuery q{kPjlDisplayLangQuery, &c->displayLangStatus, LanguageArrived, AnswerLanguage, ClearLanguage};
    RunPjlQuery(ctx, q, out, size);
    return;
  }
  if (out) std::memset(out, 0, size);
  c->displayLangStatus = kQueryNoChannel;
  if (ctx->jobsHead) {
    c->displayLangStatus = kQueryNoAnswer;
    return;
  }
  if (!mon_TakePortMutexPolled(ctx)) {
    if (mon_PortClosing(ctx)) c->displayLangStatus = kQueryNoCommunication;
    return;
  }
  const bool talking = !(ctx->flags & kFlagNoComm);
  mon_GivePortMutex(ctx);
  // The language is asked without the port mutex, like the device ID.
  if (!talking) {
    mon_EnterLock(ctx);
    const bool refused = c->snmp && c->snmp->refused.load();
    const bool misanswered = c->snmp && c->snmp->misanswered.load();
    mon_LeaveLock(ctx);
    c->displayLangStatus = refused ? kQuerySnmpRefused : misanswered ? kQueryWrongReply : kQueryNoCommunication;
  } else if (mon_QueryDisplayLangBySnmp(ctx) && out && size >= sizeof(WORD)) {
    const WORD id = static_cast<WORD>(c->displayLang);
    std::memcpy(out, &id, sizeof id);
  }
}

bool mon_IsLmValueTableStale(PortContext* ctx) {
  PortClients* c = ctx->clients;
  if (!c || !c->lmStamped) return true;
  const DWORD now = GetTickCount();
  return now < c->lmStamp || now - c->lmStamp >= kLmValueFreshMs;
}

void mon_UpdateLmValueTable(PortContext* ctx) {
  PortClients* c = ctx->clients;
  if (!c) return;
  c->lmStamp = GetTickCount();
  c->lmStamped = true;
}

bool mon_GetLmValue(PortContext* ctx, const char* name, const BYTE** data, DWORD* size) {
  PortStatusSide* side = mon_Status(ctx);
  PortClients* c = ctx->clients;
  *data = nullptr;
  *size = 0;
  if (!side || !c || !name) return false;
  DeviceConfig& d = side->config;
  struct Row {
    const char* name;
    const void* data;
    DWORD size;
  } const rows[] = {
      {"LM_SysName", d.systemName, sizeof d.systemName},
      {"LM_MemorySizeInKByte", &d.memoryKb, sizeof d.memoryKb},
      {"LM_MemorySizeInMByte", &d.memoryMb, sizeof d.memoryMb},
      {"LM_HardDisk", &d.hardDisk, sizeof d.hardDisk},
      {"LM_RamDisk", &d.ramDisk, sizeof d.ramDisk},
      {"LM_DuplexModule", &d.duplex, sizeof d.duplex},
  };
  static_assert(offsetof(DeviceConfig, trays) == offsetof(DeviceConfig, trayCount) + sizeof(DWORD),
                "the tray records follow their count");
  if (std::strcmp(name, "LM_InputTray") == 0) {
    const DWORD count = d.trayCount < kTraySlots ? d.trayCount : static_cast<DWORD>(kTraySlots);
    *size = c->lmStamped ? static_cast<DWORD>(sizeof(DWORD) + count * sizeof(InputTrayRecord))
                         : static_cast<DWORD>(kLmInputTrayInitialSize);
    if (c->lmStamped) *data = reinterpret_cast<const BYTE*>(&d.trayCount);
    return true;
  }
  for (const Row& r : rows) {
    if (std::strcmp(name, r.name) != 0) continue;
    *size = r.size;
    if (c->lmStamped) *data = static_cast<const BYTE*>(r.data);
    return true;
  }
  return false;
}

bool mon_PassThroughAllowed(const char* text, size_t length) {
  if (!text || length == 0 || length > kPassThroughMax) return false;
  std::string_view all(text, length);
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find('\n', at);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Nothing but the UEL's escape may be a control character: a form feed
    // or an end-of-transmission would end more than the query.
    for (size_t i = 0; i < line.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      if ((c < 0x20 && c != '\t' && c != 0x1B) || c == 0x7F) return false;
      if (c == 0x1B && line.substr(i, kUelText.size()) != kUelText) return false;
    }
    if (!LineAllowed(line)) return false;
    at = end + 1;
  }
  return true;
}

bool mon_PassThroughPjl(PortContext* ctx, const char* text, size_t length, BYTE* out, DWORD outSize) {
  if (out) std::memset(out, 0, outSize);
  if (!out || outSize == 0 || !mon_PassThroughAllowed(text, length)) return false;
  if (!mon_IsBidiPort(ctx) || ctx->jobsHead || !mon_TakePortMutexPolled(ctx)) return false;
  bool ok = false;
  const bool talking = !(ctx->flags & kFlagNoComm);
  if (talking && IsTcp(ctx)) {
    // The raw exchange, which waits for the printer, is no device I/O of
    // the port's: it runs without the port mutex, so that neither the next
    // job nor ClosePort waits for a printer that does not answer.
    mon_GivePortMutex(ctx);
    ok = PassThroughTcp(ctx, text, length, out, outSize);
  } else {
    if (talking) ok = PassThroughPort(ctx, text, length, out, outSize);
    mon_GivePortMutex(ctx);
  }
  if (!ok) std::memset(out, 0, outSize);
  return ok;
}

BOOL mon_QueryDisplayLangBySnmp(PortContext* ctx) {
  PortClients* c = ctx->clients;
  if (!c) return FALSE;
  LONG id = 0;
  // A reference of its own: the device-ID poll replaces the port's session
  // when the address changes.
  mon_EnterLock(ctx);
  SnmpSession* snmp = mon_SnmpAddRef(c->snmp);
  mon_LeaveLock(ctx);
  // The library answers a GET of an integer without looking at the reply's
  // error status, so only an id in range counts as an answer.
  const bool ok = snmp && mon_SnmpGet(snmp, nullptr, &id, kSnmpDisplayLangOid) && id >= kDisplayLangFirst &&
                  id <= kDisplayLangLast;
  const bool misanswered = !ok && snmp && snmp->misanswered.load();
  mon_SnmpClose(snmp);
  c->displayLangStatus = ok ? kQueryAnswered : misanswered ? kQueryWrongReply : kQueryNoAnswer;
  if (ok) c->displayLang = static_cast<DWORD>(id);
  return ok;
}

namespace {

// One value-name command as it is carried out: the port, the name, the
// command it matched and the caller's output.
struct Call {
  PortContext* ctx;
  LPWSTR name;
  const char16_t* command;
  LPWSTR out;
  DWORD outSize;
  LPDWORD returned;
  // What follows the command's name (a printer name, PJL text).
  LPWSTR argument() const { return name + Length(command); }
};
typedef BOOL (*CommandHandler)(const Call& call);
// The command a name matches (the row's own, or one of its group), or null.
typedef const char16_t* (*CommandMatch)(LPCWSTR name, const char16_t* command);

const char16_t* Exact(LPCWSTR name, const char16_t* command) { return IsExactly(name, command) ? command : nullptr; }
const char16_t* Prefix(LPCWSTR name, const char16_t* command) { return StartsWith(name, command) ? command : nullptr; }
const char16_t* AnyLmName(LPCWSTR name, const char16_t*) { return MatchLmName(name); }
const char16_t* AnyToolBoxStart(LPCWSTR name, const char16_t*) {
  const ToolBoxStart* start = MatchToolBoxStart(name);
  return start ? start->name : nullptr;
}

BOOL OnIsWakeup(const Call& c) {
  AnswerDword(c.out, c.outSize, c.returned, kIsWakeupAnswer);
  return FALSE;
}

BOOL OnWakeUp(const Call& c) {
  PortContext* ctx = c.ctx;
  ctx->flags &= ~kFlagTerminate;
  if (!HaveAnswerBuffer(c.out, c.outSize, c.returned)) return FALSE;
  PortClients* clients = ctx->clients;
  LONG answer = kResultNotAvailable;
  if (clients && !clients->wakeUpRequest.exchange(true)) {
    answer = 0;
    if (!(ctx->flags & kFlagPollAlive)) mon_StartPollingThread(ctx);
    // Ports of no known kind are not polled: their printers are looked at
    // once and the request goes at once.
    if ((ctx->kind & kKindOther) == kKindOther) {
      mon_RefreshPrinterNodes(ctx);
      clients->wakeUpRequest = false;
    }
  }
  AnswerDword(c.out, c.outSize, c.returned, static_cast<DWORD>(answer));
  return FALSE;
}

BOOL OnStopPolling(const Call& c) {
  PortClients* clients = c.ctx->clients;
  const bool pending = clients && clients->wakeUpRequest.exchange(false);
  AnswerDword(c.out, c.outSize, c.returned, static_cast<DWORD>(pending ? 0 : kResultNotAvailable));
  return FALSE;
}

BOOL OnSuspend(const Call& c) {
  PortContext* ctx = c.ctx;
  if (!HaveAnswerBuffer(c.out, c.outSize, c.returned)) return FALSE;
  PortClients* clients = ctx->clients;
  if (ctx->flags & kFlagJobActive) {
    AnswerDword(c.out, c.outSize, c.returned, static_cast<DWORD>(kResultNotAvailable));
    return FALSE;
  }
  if (clients && (ctx->flags & kFlagPollAlive)) {
    clients->suspendRequest = true;
    if (ctx->pollStopEvent) SetEvent(ctx->pollStopEvent);
    WaitForSingleObject(ctx->threadAckEvent, kSuspendAckMs);
  }
  AnswerDword(c.out, c.outSize, c.returned, 0);
  return FALSE;
}

BOOL OnRefresh(const Call& c) {
  c.ctx->flags &= ~kFlagTerminate;
  if (!HaveAnswerBuffer(c.out, c.outSize, c.returned)) return FALSE;
  const LONG answer =
      JobActive(c.ctx) || PortBusy(c.ctx) ? kResultBusy : mon_HandleRefreshCommand(c.argument(), c.ctx);
  AnswerDword(c.out, c.outSize, c.returned, static_cast<DWORD>(answer));
  return FALSE;
}

BOOL OnLmValue(const Call& c) {
  AnswerLmValue(c.ctx, c.command, c.out, c.outSize, c.returned);
  return FALSE;
}

// "LM_ServiceTagStatus", "LM_DisplayLangStatus": the status of the last query.
BOOL OnQueryStatus(const Call& c) {
  c.ctx->flags &= ~kFlagTerminate;
  PortClients* clients = c.ctx->clients;
  const DWORD status = !clients                           ? kQueryNoChannel
                       : c.command == kCmdServiceTagStatus ? clients->serviceTagStatus
                                                           : clients->displayLangStatus;
  AnswerDword(c.out, c.outSize, c.returned, status);
  return FALSE;
}

// "LM_DisplayLang", "LM_ServiceTag": asked of the printer.
BOOL OnQuery(const Call& c) {
  c.ctx->flags &= ~kFlagTerminate;
  if (!HaveAnswerBuffer(c.out, c.outSize, c.returned)) return FALSE;
  if (c.command == kCmdDisplayLang)
    mon_QueryDisplayLang(c.ctx, reinterpret_cast<BYTE*>(c.out), c.outSize);
  else
    mon_QueryServiceTag(c.ctx, reinterpret_cast<BYTE*>(c.out), c.outSize);
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL OnToolBoxStart(const Call& c) {
  // A session that started answers with the caller's last error as it was.
  const DWORD callerError = GetLastError();
  const ToolBoxStart* start = MatchToolBoxStart(c.name);
  c.ctx->flags &= ~kFlagTerminate;
  const LONG preset = JobActive(c.ctx) || PortBusy(c.ctx) ? kResultBusy : kResultDone;
  const LONG result = mon_StartToolBoxSession(c.argument(), c.ctx, preset, start->keepAlive);
  if (result != kResultDone) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The session holds the port: jobs are refused until its end.
  c.ctx->portBusy = true;
  SetLastError(callerError);
  return FALSE;
}

BOOL OnToolBoxRead(const Call& c) {
  const DWORD callerError = GetLastError();
  const LONG preset = mon_ToolBoxSessionOpen(c.ctx) ? kResultDone : kPresetNoSession;
  const LONG result = mon_ReadToolBoxSession(c.argument(), c.ctx, preset);
  SetLastError(result == kResultDone ? callerError : static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  return FALSE;
}

BOOL OnToolBoxEnd(const Call& c) {
  // Only a session's own hold is let go: the busy mark of a job that runs
  // is not this command's to clear.
  const bool sessionHeld = c.ctx->clients && c.ctx->clients->toolBoxSession.exchange(false);
  mon_EndToolBoxSession(c.argument(), c.ctx);
  if (sessionHeld) c.ctx->portBusy = false;
  return TRUE;
}

// "ToolBox:" (with the printer's reply) and "ToolBox2:" (send only).
BOOL OnToolBoxRelay(const Call& c) {
  c.ctx->flags &= ~kFlagTerminate;
  const bool withReply = c.command == kCmdToolBox;
  if (c.returned) *c.returned = kCommandAnswerSize;
  const bool haveBuffer = c.out && c.outSize >= kCommandAnswerSize;
  const LONG preset = !haveBuffer                           ? kPresetNoBuffer
                      : JobActive(c.ctx) || PortBusy(c.ctx) ? kResultBusy
                                                            : kResultDone;
  const LONG result =
      mon_RelayToolBoxRequest(c.argument(), c.ctx, withReply ? kToolBoxWithReply : kToolBoxSendOnly, preset);
  if (!haveBuffer) {
    // Without room for the answer the caller must not read one.
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  AnswerDword(c.out, c.outSize, c.returned, static_cast<DWORD>(result));
  return FALSE;
}

BOOL OnGetPjl(const Call& c) {
  c.ctx->flags &= ~kFlagTerminate;
  if (!HaveAnswerBuffer(c.out, c.outSize, c.returned)) return FALSE;
  // The text follows the name's seven characters as 8-bit characters; it is
  // read no further than one byte past the longest text allowed.
  const char* text = reinterpret_cast<const char*>(c.argument());
  const size_t length = strnlen(text, kPassThroughMax + 1);
  mon_PassThroughPjl(c.ctx, text, length, reinterpret_cast<BYTE*>(c.out), c.outSize);
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// The commands in the order names are tried: the first row that matches
// runs. The status names come before "LM_DisplayLang" and "LM_ServiceTag",
// which begin them.
struct CommandRow {
  const char16_t* command;  // null for a group that names its own
  CommandMatch match;
  CommandHandler run;
};
constexpr CommandRow kCommandTable[] = {
    {kCmdIsWakeup, Exact, OnIsWakeup},
    {kCmdWakeUp, Exact, OnWakeUp},
    {kCmdStopPolling, Exact, OnStopPolling},
    {kCmdSuspend, Exact, OnSuspend},
    {kCmdRefresh, Prefix, OnRefresh},
    {nullptr, AnyLmName, OnLmValue},
    {kCmdServiceTagStatus, Prefix, OnQueryStatus},
    {kCmdDisplayLangStatus, Prefix, OnQueryStatus},
    {kCmdDisplayLang, Prefix, OnQuery},
    {kCmdServiceTag, Prefix, OnQuery},
    {nullptr, AnyToolBoxStart, OnToolBoxStart},
    {kCmdToolBoxRead, Prefix, OnToolBoxRead},
    {kCmdToolBoxEnd, Prefix, OnToolBoxEnd},
    {kCmdToolBox2, Prefix, OnToolBoxRelay},
    {kCmdToolBox, Prefix, OnToolBoxRelay},
    {kCmdGetPjl, Prefix, OnGetPjl},
};

}  // namespace

BOOL mon_ValueNameCommand(PortContext* ctx, LPWSTR name, LPWSTR out, DWORD outSize, LPDWORD returned) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (const CommandRow& row : kCommandTable) {
    if (const char16_t* command = row.match(name, row.command))
      return row.run(Call{ctx, name, command, out, outSize, returned});
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace tarnlm
