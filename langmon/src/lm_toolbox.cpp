// The status monitor's on-demand commands: a refresh of the status
// variables its manager names, and the ToolBox relay that carries raw
// requests from the manager's items to the printer and the printer's reply
// back, either one request at a time or in a session that holds the port.
// Every command ends with a result code that the manager also receives as
// "RWResult".
#include <cstring>
#include <string>
#include <string_view>

#include "lm_clients.h"
#include "tarnplat/tarnspool.h"
#include "lm_status.h"

namespace tarnlm {
namespace {

constexpr std::string_view kUelText{kUel, kUelLength};

// A queue with bidirectional support switched off gets neither replies nor
// results.
bool NodeBidiDisabled(const PrinterNode* node) { return mon_NodeBidiDisabled(node); }

// The port's printer nodes as the commands see them: in line with the
// printers on the port, each with its status manager.
void RefreshPrinterNodesForCommand(PortContext* ctx) {
  mon_RefreshPrinterNodes(ctx);
  mon_BindStatusManagers(ctx);
}

bool IsTcp(const PortContext* ctx) { return (ctx->kind & kKindTcp) == kKindTcp; }
bool JobActive(const PortContext* ctx) { return (ctx->flags & kFlagJobActive) != 0; }
// A polling step (or anything else) has a port-monitor job open for the
// back channel.
bool BackChannelHeld(const PortContext* ctx) { return (ctx->flags & kFlagPortJobOpen) != 0; }
bool JobsInTheWay(const PortContext* ctx) { return ctx->jobsHead || JobActive(ctx) || BackChannelHeld(ctx); }

// Under the port lock: the node of that printer with a status manager whose
// items can be read. Looked up again for every use, so that a node its
// notification thread removes meanwhile is never used after it went.
PrinterNode* FindNodeLocked(PortContext* ctx, LPCWSTR printer) {
  for (PrinterNode* n = ctx->nodes; n; n = n->next) {
    if (n->removed || !n->manager || !n->api.GetPrinterStatusA || !n->printerName) continue;
    if (CompareStringOrdinal(n->printerName, -1, printer, -1, TRUE) == CSTR_EQUAL) return n;
  }
  return nullptr;
}

bool NodeExists(PortContext* ctx, LPCWSTR printer) {
  mon_EnterLock(ctx);
  const bool found = FindNodeLocked(ctx, printer) != nullptr;
  mon_LeaveLock(ctx);
  return found;
}

bool NodeIsBidiDisabled(PortContext* ctx, LPCWSTR printer) {
  mon_EnterLock(ctx);
  PrinterNode* node = FindNodeLocked(ctx, printer);
  const bool off = node && NodeBidiDisabled(node);
  mon_LeaveLock(ctx);
  return off;
}

// A block of the private heap, freed with its holder.
struct HeapBytes {
  BYTE* data = nullptr;
  DWORD length = 0;
  DWORD capacity = 0;
  HeapBytes() = default;
  HeapBytes(const HeapBytes&) = delete;
  HeapBytes& operator=(const HeapBytes&) = delete;
  ~HeapBytes() { clear(); }
  void clear() {
    mon_Free(data);
    data = nullptr;
    length = capacity = 0;
  }
  bool startsWith(const char* text) const {
    const size_t n = std::strlen(text);
    return length >= n && std::memcmp(data, text, n) == 0;
  }
};

// Reads a manager item of the printer: its size first, then its bytes (one
// zero byte more, so that a text item ends). False when there is no such
// node, either call fails or the size is beyond what a request may be.
bool ReadNodeItem(PortContext* ctx, LPCWSTR printer, const char* item, HeapBytes* out) {
  out->clear();
  bool ok = false;
  mon_EnterLock(ctx);
  PrinterNode* node = FindNodeLocked(ctx, printer);
  if (node) {
    DWORD size = 0;
    const LONG asked = node->api.GetPrinterStatusA(node->manager, item, nullptr, 0, &size);
    const bool sized = asked == 0 || asked == kManagerSizeAnswerA || asked == kManagerSizeAnswerB || size != 0;
    if (sized && size <= kManagerItemMax) {
      out->data = static_cast<BYTE*>(mon_Alloc(size + 1));
      if (out->data) {
        DWORD got = 0;
        ok = node->api.GetPrinterStatusA(node->manager, item, out->data, size, &got) == 0;
        out->length = got < size ? got : size;
        out->capacity = size + 1;
      }
    }
  }
  mon_LeaveLock(ctx);
  if (!ok) out->clear();
  return ok;
}

LONG WriteNodeItem(PortContext* ctx, LPCWSTR printer, const char* item, const void* data, DWORD size) {
  LONG result = kResultNotAvailable;
  mon_EnterLock(ctx);
  PrinterNode* node = FindNodeLocked(ctx, printer);
  if (node && node->api.UpdatePrinterStatusA) result = node->api.UpdatePrinterStatusA(node->manager, item, data, size);
  mon_LeaveLock(ctx);
  return result;
}

// The printer the device ID poll found, as the commands need it: a status
// value at all, online, the node's model, not printing. 0 when it may be
// asked.
LONG CheckPrinter(PortContext* ctx, LPCWSTR printer) {
  StatusVariable* row = mon_FindStatusVar(var::kPrinterStatus, ctx);
  if (!row || !row->data) return kResultNotAvailable;
  DWORD words[kStatusWords];
  mon_GetPrinterStatusWords(ctx, words);
  if (words[1] & kWord1Offline) return kResultOffline;
  mon_EnterLock(ctx);
  PrinterNode* node = FindNodeLocked(ctx, printer);
  const bool found = node != nullptr;
  const bool sameModel = node && mon_MasksIntersect(node->modelMask, ctx->modelMask);
  mon_LeaveLock(ctx);
  if (!found) return kResultNotAvailable;
  if (!sameModel) return kResultOtherModel;
  if (words[2] & kWord2Printing) return kResultBusy;
  return kResultDone;
}

// Writes bytes through the write engine and then whatever it kept unsent,
// until all went out; a pass that moves nothing drops the rest (a request
// must not reach the printer later, in front of someone's job).
bool WriteWhole(PortContext* ctx, const BYTE* bytes, DWORD count) {
  DWORD written = 0;
  const BOOL ok = mon_WriteToPort(ctx, bytes, count, &written, true, false);
  if (!ok && written == 0 && ctx->pendingLength == 0) return false;
  while (ctx->pendingLength) {
    const DWORD before = ctx->pendingLength;
    mon_WriteToPort(ctx, nullptr, 0, &written, true, false);
    if (ctx->pendingLength >= before) {
      mon_DropPendingData(ctx);
      return false;
    }
  }
  return true;
}

// Appends what the back channel holds now to reply.
bool ReadReplyOnce(PortContext* ctx, HeapBytes* reply) {
  return mon_ReadBackChannelGrowing(ctx, &reply->data, &reply->capacity, &reply->length) != FALSE;
}

// The end of every ToolBox command: the reply (with its terminating zero)
// for the commands that have one, the port-monitor job closed, the result.
LONG FinishToolBoxCommand(PortContext* ctx, LPCWSTR printer, bool hasReply, const HeapBytes& reply, bool opened,
                          LONG result) {
  const bool bidiOff = NodeIsBidiDisabled(ctx, printer);
  LONG replyWrite = kResultDone;
  if (hasReply && !bidiOff) {
    std::string bytes;
    if (reply.data) bytes.assign(reinterpret_cast<const char*>(reply.data), reply.length);
    bytes.push_back('\0');
    replyWrite = WriteNodeItem(ctx, printer, kItemToolBoxValue, bytes.data(), static_cast<DWORD>(bytes.size()));
  }
  mon_CloseOwnJob(ctx, opened);
  if (!bidiOff) WriteNodeItem(ctx, printer, kItemReadWriteResult, &result, sizeof result);
  return result != kResultDone ? result : replyWrite;
}

// A command that did not get the port: offline when the port is closing
// (its question to the printer was cut short), else busy.
LONG NotHeldResult(const PortContext* ctx) { return mon_PortClosing(ctx) ? kResultOffline : kResultBusy; }

// Steps common to every command: the printer named, its node refreshed and
// found, the port bidirectional.
LONG FindCommandPrinter(PortContext* ctx, LPCWSTR printer) {
  if (PortStatusSide* side = mon_Status(ctx)) side->valueAsked = false;
  if (!printer || !*printer) return kResultNotAvailable;
  RefreshPrinterNodesForCommand(ctx);
  if (!mon_IsBidiPort(ctx)) return kResultNotAvailable;
  return NodeExists(ctx, printer) ? kResultDone : kResultNotAvailable;
}

// The refresh itself, with the port mutex held and the device ID polled.
LONG RefreshHoldingPort(PortContext* ctx, LPCWSTR printer, DWORD groups) {
  if (IsTcp(ctx)) {
    mon_QueryDisplayLangBySnmp(ctx);
    return kResultDone;
  }
  constexpr DWORD kAskedOfPrinter = kRefreshDisplay | kRefreshServiceTag | kRefreshDisplayLang;
  if (!(groups & kAskedOfPrinter)) {
    DWORD words[kStatusWords];
    mon_GetPrinterStatusWords(ctx, words);
    return (groups & kRefreshConfig) && (words[1] & kWord1Offline) ? kResultOffline : kResultDone;
  }
  const LONG check = CheckPrinter(ctx, printer);
  if (check != kResultDone) return check;
  bool opened = false;
  if (!mon_OpenOwnJob(ctx, &opened)) return kResultNotAvailable;  // the caller resets the port's state
  if ((ctx->kind & kKindUsb) != kKindUsb) mon_SetBackChannelTimeouts(ctx);
  mon_DrainBackChannel(ctx);
  std::string queries(kUelText);
  if (groups & kRefreshDisplayLang) queries += kPjlDisplayLangQuery;
  if (groups & kRefreshDisplay) queries += kPjlInfoStatusQuery;
  if (groups & kRefreshServiceTag) queries += kPjlServiceTagQuery;
  queries += kUelText;
  if (PortStatusSide* side = mon_Status(ctx)) side->valueAsked = true;
  DWORD written = 0;
  mon_WriteToPort(ctx, reinterpret_cast<const BYTE*>(queries.data()), static_cast<DWORD>(queries.size()), &written,
                  false, false);
  LONG result = kResultBusy;
  if (written == queries.size()) {
    for (DWORD read = 0; read < kRefreshReplyReads; ++read) {
      if (read) Sleep(kRefreshReplyPauseMs);
      mon_ReadBackChannel(ctx, true);
    }
    result = kResultDone;
  } else {
    // Half a query must not go out later, in front of someone's job.
    mon_DropPendingData(ctx);
  }
  mon_CloseOwnJob(ctx, opened);
  return result;
}

// The printer address of a standard TCP/IP port, copied under the port lock,
// where the device-ID poll replaces it.
std::string PortAddress(PortContext* ctx) {
  std::string host;
  mon_EnterLock(ctx);
  if (ctx->clients && ctx->clients->address) host = ctx->clients->address;
  mon_LeaveLock(ctx);
  return host;
}

// The relay's exchange over the printer's raw port, on a connection of its
// own: no device I/O of the port's, so it runs without the port mutex and
// neither the next job nor ClosePort waits for a printer that does not
// answer.
LONG RelayOverRawPort(const std::string& host, int kind, const HeapBytes& request, HeapBytes* reply) {
  if (host.empty()) return kResultExchangeFailed;
  if (kind == kToolBoxWithReply) {
    reply->data = static_cast<BYTE*>(mon_Alloc(kToolBoxRawReplySize));
    if (!reply->data) return kResultExchangeFailed;
    reply->capacity = kToolBoxRawReplySize;
    DWORD got = 0;
    const BOOL ok =
        mon_RawSendReceiveOnce(host.c_str(), request.data, request.length, reply->data, kToolBoxRawReplySize, &got);
    reply->length = got;
    return ok || got ? kResultDone : kResultExchangeFailed;
  }
  RawTcpClient* client = nullptr;
  const bool ok = mon_RawOpen(&client, host.c_str(), true) && mon_RawSend(client, request.data, request.length);
  mon_RawClose(client);
  return ok ? kResultDone : kResultExchangeFailed;
}

// The relay's exchange with the printer, with the port mutex held and the
// device ID just asked (mon_TakePortMutexPolled). On a
// standard TCP/IP port it only checks the printer and leaves the exchange
// to RelayOverRawPort (*raw set, *host its address).
LONG RelayHoldingPort(PortContext* ctx, LPCWSTR printer, int kind, const HeapBytes& request, HeapBytes* reply,
                      bool* opened, bool* raw, std::string* host) {
  const LONG check = CheckPrinter(ctx, printer);
  if (check != kResultDone) return check;
  if (IsTcp(ctx)) {
    *raw = true;
    *host = PortAddress(ctx);
    return kResultDone;
  }
  if (!mon_OpenOwnJob(ctx, opened)) return kResultNotAvailable;
  if (*opened && (ctx->kind & kKindUsb) != kKindUsb) mon_SetBackChannelTimeouts(ctx);
  mon_DrainBackChannel(ctx);
  if (PortStatusSide* side = mon_Status(ctx)) side->valueAsked = true;
  if (!WriteWhole(ctx, request.data, request.length)) return kResultExchangeFailed;
  if (kind != kToolBoxWithReply) return kResultDone;
  for (DWORD read = 0; read < kToolBoxReplyReads; ++read) {
    if (read) Sleep(kToolBoxReplyPauseMs);
    if (!ReadReplyOnce(ctx, reply)) {
      reply->clear();
      return kResultExchangeFailed;
    }
  }
  return kResultDone;
}

// A session's raw connection, taken out of the port for an exchange made
// without the port mutex (null when the session has none).
RawTcpClient* TakeSessionClient(PortContext* ctx) {
  mon_EnterLock(ctx);
  RawTcpClient* client = ctx->clients ? ctx->clients->toolBoxClient : nullptr;
  if (ctx->clients) ctx->clients->toolBoxClient = nullptr;
  mon_LeaveLock(ctx);
  return client;
}

// Gives the connection back to its session; one whose session ended, whose
// port is closing or whose printer moved meanwhile (or that another start
// replaced) is closed instead. True when the session has it again.
bool ReturnSessionClient(PortContext* ctx, RawTcpClient* client, const std::string& host) {
  if (!client) return false;
  mon_EnterLock(ctx);
  PortClients* c = ctx->clients;
  const bool keep = c && c->toolBoxSession && !(ctx->flags & kFlagClosing) && !c->toolBoxClient && c->address &&
                    host == c->address;
  if (keep) {
    c->toolBoxClient = client;
    client = nullptr;
  }
  mon_LeaveLock(ctx);
  mon_RawClose(client);
  return keep;
}

// With the port mutex held and the device ID just asked. On a standard
// TCP/IP port the session is
// marked (the port is taken from here on) and its connection is left to
// OpenSessionConnection (*raw set, *host the address), made without the
// port mutex.
LONG StartSessionHoldingPort(PortContext* ctx, LPCWSTR printer, bool* raw, std::string* host) {
  const LONG check = CheckPrinter(ctx, printer);
  if (check != kResultDone) return check;
  PortClients* c = ctx->clients;
  if (!c) return kResultExchangeFailed;
  // Another program's job or session has the port: busy, as for one of
  // this program's. A lock file that cannot be made holds nothing back.
  if (!c->sessionPortHold.load()) {
    HANDLE hold = tarn_HoldPort(ctx->portName);
    if (!hold && GetLastError() == ERROR_BUSY) return kResultBusy;
    tarn_LetGoOfPort(c->sessionPortHold.exchange(hold));
  }
  const auto failed = [c] {
    tarn_LetGoOfPort(c->sessionPortHold.exchange(nullptr));
    return kResultExchangeFailed;
  };
  if (IsTcp(ctx)) {
    *raw = true;
    *host = PortAddress(ctx);
    if (host->empty()) return failed();
  } else {
    bool opened = false;
    if (!mon_OpenOwnJob(ctx, &opened)) return failed();
    if (opened && (ctx->kind & kKindUsb) != kKindUsb) mon_SetBackChannelTimeouts(ctx);
    mon_DrainBackChannel(ctx);
    mon_CloseOwnJob(ctx, opened);
  }
  // Marked while the port mutex is held, so that a job starting right after
  // finds the port taken.
  c->toolBoxSession = true;
  return kResultDone;
}

// The raw connection of a session started on a standard TCP/IP port.
// A session start that failed: the port is not held for it.
LONG SessionStartFailed(PortContext* ctx) {
  if (ctx->clients) {
    ctx->clients->toolBoxSession = false;
    tarn_LetGoOfPort(ctx->clients->sessionPortHold.exchange(nullptr));
  }
  return kResultExchangeFailed;
}

LONG OpenSessionConnection(PortContext* ctx, const std::string& host, bool keepAlive) {
  // A connection a session left behind (its end never came) goes first.
  mon_RawClose(TakeSessionClient(ctx));
  RawTcpClient* client = nullptr;
  if (!mon_RawOpen(&client, host.c_str(), keepAlive)) {
    mon_RawClose(client);
    return SessionStartFailed(ctx);
  }
  // A session ended, a port closing or a printer moved meanwhile: the start
  // failed, and the port is not held for it.
  if (ReturnSessionClient(ctx, client, host)) return kResultDone;
  return SessionStartFailed(ctx);
}

// With the port mutex held and the device ID just asked. On a standard
// TCP/IP port only the checks: the
// exchange over the session's connection is left to ReadOverSessionConnection
// (*raw set, *host the address), made without the port mutex.
LONG ReadSessionHoldingPort(PortContext* ctx, LPCWSTR printer, const HeapBytes& request, HeapBytes* reply,
                            bool* opened, bool* raw, std::string* host) {
  const LONG check = CheckPrinter(ctx, printer);
  if (check != kResultDone) return check;
  const bool collectOnly = request.startsWith(kToolBoxGetResponse);
  if (IsTcp(ctx)) {
    *raw = true;
    *host = PortAddress(ctx);
    return kResultDone;
  }
  if (!mon_OpenOwnJob(ctx, opened)) return kResultExchangeFailed;
  if (*opened && (ctx->kind & kKindUsb) != kKindUsb) mon_SetBackChannelTimeouts(ctx);
  if (!collectOnly) {
    mon_DrainBackChannel(ctx);
    if (PortStatusSide* side = mon_Status(ctx)) side->valueAsked = true;
    if (!WriteWhole(ctx, request.data, request.length)) return kResultExchangeFailed;
  }
  if (!ReadReplyOnce(ctx, reply)) {
    reply->clear();
    return kResultExchangeFailed;
  }
  return kResultDone;
}

// A session read over its raw connection. The connection is taken out of
// the port while the read waits for the printer, so that neither ClosePort
// nor the session's end waits for it; it goes back afterwards, or is closed
// when the session or the port ended meanwhile.
LONG ReadOverSessionConnection(PortContext* ctx, const std::string& host, const HeapBytes& request,
                               HeapBytes* reply) {
  RawTcpClient* client = TakeSessionClient(ctx);
  if (!client) return kResultExchangeFailed;
  LONG result = kResultExchangeFailed;
  if (!request.startsWith(kToolBoxGetResponse)) {
    result = mon_RawSend(client, request.data, request.length) ? kResultDone : kResultExchangeFailed;
  } else {
    reply->data = static_cast<BYTE*>(mon_Alloc(kToolBoxRawReplySize));
    if (reply->data) {
      reply->capacity = kToolBoxRawReplySize;
      DWORD got = 0;
      mon_RawReceive(client, reply->data, kToolBoxRawReplySize, &got);
      reply->length = got;
      result = got ? kResultDone : kResultExchangeFailed;
    }
  }
  ReturnSessionClient(ctx, client, host);
  return result;
}

}  // namespace

DWORD mon_ParseRefreshRequest(const char* request, const PrinterNode* node, PortContext* ctx) {
  if (!request) return 0;
  DWORD groups = 0;
  std::string_view rest(request);
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    const std::string name(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (name.empty()) continue;
    StatusVariable* row = mon_FindStatusVarForNode(name.c_str(), ctx, node);
    if (!row) continue;
    // After a job's end went out, its queue and progress records are
    // renewed by the configuration read that follows the printer's report.
    if (ctx->endOfJobDone && (name == var::kPrinterQueue || name == var::kPrintingJobInfo2))
      row->refresh = kRefreshConfig;
    groups |= row->refresh;
  }
  return groups;
}

LONG mon_HandleRefreshCommand(LPCWSTR printer, PortContext* ctx) {
  const LONG found = FindCommandPrinter(ctx, printer);
  if (found != kResultDone) return found;
  HeapBytes request;
  if (!ReadNodeItem(ctx, printer, kItemRefreshStatus, &request)) return kResultNotAvailable;
  mon_EnterLock(ctx);
  PrinterNode* node = FindNodeLocked(ctx, printer);
  const DWORD groups = node ? mon_ParseRefreshRequest(reinterpret_cast<const char*>(request.data), node, ctx) : 0;
  mon_LeaveLock(ctx);
  if (!node || groups == 0) return kResultNotAvailable;
  // The polling thread renews status and configuration by itself.
  if ((groups & (kRefreshStatus | kRefreshConfig)) && !(groups & kRefreshVariables) && (ctx->flags & kFlagPollAlive))
    return kResultNotAvailable;
  if (JobsInTheWay(ctx)) return kResultNotAvailable;
  if (!mon_TakePortMutexPolled(ctx)) return NotHeldResult(ctx);
  // A job that came meanwhile keeps the port, and its state with it.
  if (JobsInTheWay(ctx)) {
    mon_GivePortMutex(ctx);
    return kResultNotAvailable;
  }
  const LONG result = RefreshHoldingPort(ctx, printer, groups);
  if (!(ctx->flags & kFlagPollAlive) && !JobsInTheWay(ctx)) mon_ResetPortStatusState(ctx);
  mon_GivePortMutex(ctx);
  return result;
}

LONG mon_RelayToolBoxRequest(LPCWSTR printer, PortContext* ctx, int kind, LONG preset) {
  const LONG found = FindCommandPrinter(ctx, printer);
  if (found != kResultDone) return found;
  HeapBytes reply;
  bool opened = false, held = false;
  LONG result = preset;
  if (result == kResultDone) {
    HeapBytes request;
    const char* item = kind == kToolBoxWithReply ? kItemToolBoxValue : kItemToolBoxValue2;
    if (!ReadNodeItem(ctx, printer, item, &request) || JobsInTheWay(ctx)) {
      result = kResultNotAvailable;
    } else if (!mon_TakePortMutexPolled(ctx)) {
      result = NotHeldResult(ctx);
    } else {
      held = true;
      bool raw = false;
      std::string host;
      result = JobsInTheWay(ctx) ? kResultBusy
                                 : RelayHoldingPort(ctx, printer, kind, request, &reply, &opened, &raw, &host);
      if (raw && result == kResultDone) {
        mon_GivePortMutex(ctx);
        held = false;
        result = RelayOverRawPort(host, kind, request, &reply);
      }
    }
  }
  result = FinishToolBoxCommand(ctx, printer, kind == kToolBoxWithReply, reply, opened, result);
  if (held) mon_GivePortMutex(ctx);
  return result;
}

LONG mon_StartToolBoxSession(LPCWSTR printer, PortContext* ctx, LONG preset, bool keepAlive) {
  const LONG found = FindCommandPrinter(ctx, printer);
  if (found != kResultDone) return found;
  LONG result = preset;
  bool held = false;
  if (result == kResultDone) {
    if (JobsInTheWay(ctx) || !mon_TakePortMutexPolled(ctx)) {
      result = NotHeldResult(ctx);
    } else {
      held = true;
      bool raw = false;
      std::string host;
      result = JobsInTheWay(ctx) ? kResultBusy : StartSessionHoldingPort(ctx, printer, &raw, &host);
      if (raw && result == kResultDone) {
        // The session holds the port already; its connection is made
        // without the port mutex.
        mon_GivePortMutex(ctx);
        held = false;
        result = OpenSessionConnection(ctx, host, keepAlive);
      }
    }
  }
  if (!NodeIsBidiDisabled(ctx, printer)) WriteNodeItem(ctx, printer, kItemReadWriteResult, &result, sizeof result);
  if (held) mon_GivePortMutex(ctx);
  return result;
}

LONG mon_ReadToolBoxSession(LPCWSTR printer, PortContext* ctx, LONG preset) {
  const LONG found = FindCommandPrinter(ctx, printer);
  if (found != kResultDone) return found;
  HeapBytes reply;
  bool opened = false, held = false;
  LONG result = preset;
  if (result == kResultDone) {
    HeapBytes request;
    if (!ReadNodeItem(ctx, printer, kItemToolBoxRead, &request)) {
      result = kResultNotAvailable;
    } else if (ctx->jobsHead || JobActive(ctx) || !mon_TakePortMutexPolled(ctx)) {
      result = NotHeldResult(ctx);
    } else {
      held = true;
      bool raw = false;
      std::string host;
      result = ctx->jobsHead || JobActive(ctx)
                   ? kResultBusy
                   : ReadSessionHoldingPort(ctx, printer, request, &reply, &opened, &raw, &host);
      if (raw && result == kResultDone) {
        mon_GivePortMutex(ctx);
        held = false;
        result = ReadOverSessionConnection(ctx, host, request, &reply);
      }
    }
  }
  result = FinishToolBoxCommand(ctx, printer, true, reply, opened, result);
  if (held) mon_GivePortMutex(ctx);
  return result;
}

LONG mon_EndToolBoxSession(LPCWSTR printer, PortContext* ctx) {
  // The session's connection goes whatever the printer's name, so that an
  // end naming no known printer does not leave it open. A read that has it
  // out meanwhile closes it itself, the session being over.
  if (ctx->clients) {
    ctx->clients->toolBoxSession = false;
    tarn_LetGoOfPort(ctx->clients->sessionPortHold.exchange(nullptr));
  }
  mon_RawClose(TakeSessionClient(ctx));
  if (!printer || !*printer || !NodeExists(ctx, printer)) return kResultNotAvailable;
  const LONG result = kResultDone;
  if (!NodeIsBidiDisabled(ctx, printer)) WriteNodeItem(ctx, printer, kItemReadWriteResult, &result, sizeof result);
  return result;
}

bool mon_ToolBoxSessionOpen(const PortContext* ctx) { return ctx->clients && ctx->clients->toolBoxSession; }

}  // namespace tarnlm
