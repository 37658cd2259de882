// The monitor's entry (InitializePrintMonitor2), the MONITOR2 members that
// open and close ports, and the pass-through of job data and controls to
// the port monitor underneath.
#include <tarnplat/tarnspool.h>
#include <tarnplat/winspool.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lm_clients.h"
#include "lm_poll.h"
#include "lm_status.h"
#include "lm_types.h"

namespace tarnlm {
namespace {

MonitorHandle* g_monitor = nullptr;

MONITOR2 MakeTable() {
  MONITOR2 t{};
  t.cbSize = sizeof(MONITOR2);
  t.pfnOpenPortEx = mon_OpenPortEx;
  t.pfnStartDocPort = mon_StartDocPort;
  t.pfnWritePort = mon_WritePort;
  t.pfnReadPort = mon_ReadPort;
  t.pfnEndDocPort = mon_EndDocPort;
  t.pfnClosePort = mon_ClosePort;
  t.pfnGetPrinterDataFromPort = mon_GetPrinterDataFromPort;
  t.pfnShutdown = mon_Shutdown;
  return t;
}

MONITOR2 g_table = MakeTable();

// A call inside a port, from the spooler's handle: the port is ours only
// when it carries the signature, is still listed and no ClosePort has
// started on it (the close claims it). While the call is inside, the port is
// not freed (ClosePort leaves that to the last call out).
class PortCall {
 public:
  enum Kind { kUse, kClose };
  explicit PortCall(HANDLE h, Kind kind = kUse) {
    auto* ctx = static_cast<PortContext*>(h);
    if (!ctx) return;
    mon_EnterLock(nullptr);
    if (mon_IsInPortList(ctx) && ctx->signature == kPortSignature && !ctx->closeClaimed) {
      ctx->closeClaimed = kind == kClose;
      ++ctx->callsInside;
      ctx_ = ctx;
    }
    mon_LeaveLock(nullptr);
  }
  ~PortCall() {
    if (ctx_) mon_LeavePort(ctx_);
  }
  PortCall(const PortCall&) = delete;
  PortCall& operator=(const PortCall&) = delete;
  PortContext* get() const { return ctx_; }

 private:
  PortContext* ctx_ = nullptr;
};

}  // namespace

LPMONITOR2 mon_InitializePrintMonitor2(PMONITORINIT init, PHANDLE phMonitor) {
  if (!init || !phMonitor || !init->hSpooler || !init->hckRegistryRoot || !init->pMonitorReg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  mon_ProcessAttach();
  auto* handle = static_cast<MonitorHandle*>(mon_Alloc(sizeof(MonitorHandle)));
  if (!handle) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  handle->init = init;
  g_monitor = handle;
  mon_ReadOsVersion();
  mon_InitJobIgnoreMask();
  *phMonitor = handle;
  return &g_table;
}

VOID WINAPI mon_Shutdown(HANDLE hMonitor) {
  if (hMonitor == g_monitor) g_monitor = nullptr;
  mon_Free(hMonitor);
}

BOOL WINAPI mon_OpenPortEx(HANDLE /*hMonitor*/, HANDLE hMonitorPort, LPWSTR pPortName, LPWSTR pPrinterName,
                           PHANDLE pHandle, MONITOR2* pMonitor2) {
  if (!pPortName || !pHandle || !pMonitor2 || !pMonitor2->pfnOpenPort) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (CompareStringOrdinal(pPortName, -1, kPlaceholderPort, -1, FALSE) == CSTR_EQUAL) {
    SetLastError(kErrorInvalidPrintMonitor);
    return FALSE;
  }
  mon_EnterLock(nullptr);
  if (mon_FindPortContextByName(mon_PortList(), pPortName)) {
    mon_LeaveLock(nullptr);
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  PortContext* ctx = mon_CreatePortContext(pPortName, pPrinterName);
  if (!ctx) {
    mon_LeaveLock(nullptr);
    return FALSE;
  }
  if (!pMonitor2->pfnOpenPort(hMonitorPort, pPortName, &ctx->portHandle)) {
    DWORD error = GetLastError();
    mon_FreePortContext(ctx);
    mon_LeaveLock(nullptr);
    SetLastError(error);
    return FALSE;
  }
  // Winsock serves the raw TCP client; a failed start-up leaves the port
  // usable for plain pass-through.
  mon_WinsockStart();
  size_t copy = pMonitor2->cbSize && pMonitor2->cbSize < sizeof(MONITOR2) ? pMonitor2->cbSize : sizeof(MONITOR2);
  std::memcpy(&ctx->portMonitor, pMonitor2, copy);
  mon_ClassifyPort(ctx);
  mon_LeaveLock(nullptr);
  mon_InitPortStatus(ctx);
  *pHandle = ctx;
  return TRUE;
}

BOOL WINAPI mon_ClosePort(HANDLE hPort) {
  if (!hPort) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const PortCall call(hPort, PortCall::kClose);
  PortContext* ctx = call.get();
  if (!ctx) return TRUE;
  // A device-ID question to a printer that has just gone off holds the port
  // lock for the port's whole answer window: the close cuts it short before
  // it takes that lock (the closing bit tells the question so).
  ctx->flags |= kFlagClosing;
  mon_AbandonDeviceIdQuestion(ctx);
  mon_EnterLock(ctx);
  if (ctx->jobsHead) mon_FinishJob(ctx, true);  // a job still followed ends cancelled
  mon_LeaveLock(ctx);
  // The polling and job-wait threads end before anything they use goes;
  // the nodes' notification threads end with the close event and are
  // joined when their nodes are freed.
  mon_StopPollingThread(ctx);
  mon_StopJobWaitThread(ctx, kPortWaitMs);
  SetEvent(ctx->closeEvent);
  // A call inside the port finishes its device I/O before the port
  // monitor's port goes.
  const bool held = mon_TakePortMutex(ctx);
  mon_EnterLock(ctx);
  if (ctx->portMonitor.pfnClosePort) ctx->portMonitor.pfnClosePort(ctx->portHandle);
  ctx->portHandle = nullptr;
  mon_LeaveLock(ctx);
  if (held) mon_GivePortMutex(ctx);
  mon_RefreshPrinterNodes(ctx);
  mon_UpdatePrinterExtStatus(ctx);  // the port bits go with the port
  // The nodes go (their threads joined) before the global lock is taken: a
  // notification thread may be waiting for that lock in a command of its own.
  mon_FreePrinterNodes(ctx);
  Sleep(kCloseSettleMs);
  // The port leaves the list now; it is freed by the last call inside it
  // (this one, unless another is still inside).
  mon_EnterLock(nullptr);
  mon_UnlinkPortContext(ctx);
  ctx->freeWhenIdle = true;
  if (!mon_PortList()) mon_WinsockStop();
  mon_LeaveLock(nullptr);
  return TRUE;
}

void mon_LeavePort(PortContext* ctx) {
  mon_EnterLock(nullptr);
  const bool last = --ctx->callsInside == 0 && ctx->freeWhenIdle;
  if (last) mon_FreePortContext(ctx);
  mon_LeaveLock(nullptr);
}

namespace {

// A deep copy of a level 1 or 2 DOC_INFO (its strings behind it), used to
// reopen port-monitor jobs for the same document; other levels are not
// copied.
LPBYTE CopyDocInfo(DWORD level, const BYTE* info) {
  if (!info || (level != 1 && level != 2)) return nullptr;
  const auto* d = reinterpret_cast<const DOC_INFO_2W*>(info);
  LPCWSTR strings[3] = {d->pDocName, d->pOutputFile, d->pDatatype};
  size_t chars[3] = {};
  size_t total = sizeof(DOC_INFO_2W);
  for (int i = 0; i < 3; ++i) {
    while (strings[i] && strings[i][chars[i]]) ++chars[i];
    if (strings[i]) total += (chars[i] + 1) * sizeof(WCHAR);
  }
  auto* block = static_cast<LPBYTE>(mon_Alloc(total));
  if (!block) return nullptr;
  auto* copy = reinterpret_cast<DOC_INFO_2W*>(block);
  if (level == 2) {
    copy->dwMode = d->dwMode;
    copy->JobId = d->JobId;
  }
  auto* text = reinterpret_cast<LPWSTR>(block + sizeof(DOC_INFO_2W));
  LPWSTR* targets[3] = {&copy->pDocName, &copy->pOutputFile, &copy->pDatatype};
  for (int i = 0; i < 3; ++i) {
    if (!strings[i]) continue;
    std::memcpy(text, strings[i], (chars[i] + 1) * sizeof(WCHAR));
    *targets[i] = text;
    text += chars[i] + 1;
  }
  return block;
}

void ReplacePrinterName(PortContext* ctx, LPCWSTR name) {
  if (!name || (ctx->printerName && CompareStringOrdinal(ctx->printerName, -1, name, -1, TRUE) == CSTR_EQUAL)) {
    return;
  }
  mon_EnterLock(ctx);
  mon_FreeStringW(ctx->printerName);
  ctx->printerName = mon_DupStringW(name);
  mon_LeaveLock(ctx);
}

// Opens the port-monitor job again for the spooler's document.
BOOL ReopenJob(PortContext* ctx) {
  if (ctx->flags & kFlagPortJobOpen) return TRUE;
  if (!mon_PortMonitorStartDoc(ctx, ctx->printerName, ctx->jobId, ctx->docInfoLevel, ctx->docInfo)) return FALSE;
  ctx->flags |= kFlagPortJobOpen;
  return TRUE;
}

// The spooler's printing priority for wrapped jobs, from the monitor's own
// key; only a value of the priority range is taken, and the thread's own
// priority comes back at the end of the job.
void ApplyPrintingPriority(PortContext* ctx) {
  if (!g_monitor || !g_monitor->init) return;
  const MONITORINIT* init = g_monitor->init;
  const MONITORREG* reg = init->pMonitorReg;
  if (!reg->fpOpenKey || !reg->fpQueryValue || !reg->fpCloseKey) return;
  HANDLE key = nullptr;
  if (reg->fpOpenKey(init->hckRegistryRoot, u"", KEY_READ, &key, init->hSpooler) != ERROR_SUCCESS) return;
  DWORD type = 0, value = 0, size = sizeof(value);
  if (reg->fpQueryValue(key, kPrintingPriorityValue, &type, reinterpret_cast<PBYTE>(&value), &size,
                        init->hSpooler) == ERROR_SUCCESS &&
      size == sizeof(value)) {
    const int priority = static_cast<int>(value);
    const bool inRange = (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) ||
                         priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL;
    if (inRange) {
      ctx->savedPriority = GetThreadPriority(GetCurrentThread());
      ctx->priorityChanged = SetThreadPriority(GetCurrentThread(), priority) != FALSE;
    }
  }
  reg->fpCloseKey(key, init->hSpooler);
}

void RestorePriority(PortContext* ctx) {
  if (!ctx->priorityChanged) return;
  SetThreadPriority(GetCurrentThread(), ctx->savedPriority);
  ctx->priorityChanged = false;
}

void ResetJobState(PortContext* ctx) {
  ctx->flags &= ~kFlagJobEndHandled;
  ctx->tailHeld = false;
  ctx->tailLength = 0;
  ctx->jobLanguage = kLangUnknown;
  std::memset(ctx->eojName, 0, sizeof(ctx->eojName));
  ctx->sniffStop = ctx->leadingUel = ctx->jobIsPostScript = false;
  ctx->endOfJobDone = ctx->writePortEntered = false;
  ctx->setJobCounter = 0;
  ctx->failedWrites = 0;
  ctx->stalled = ctx->jobShort = ctx->lastDataWriteShort = false;
  ctx->stalledSince = ctx->jobError = 0;
  ctx->waitShown = 0;
  ctx->dataOnConnection = 0;
  ctx->headerWholeOnConnection = false;
  ctx->deviceIdSkipped = false;
  ctx->streamOffset = 0;
  ctx->blankAt = -1;
  ctx->jobEndLength = 0;
}

// Reports the job's last page ejected to the spooler `times` times.
void ReportEjected(PortContext* ctx, DWORD jobId, int times) {
  HANDLE printer = nullptr;
  if (!ctx->printerName || !OpenPrinterW(ctx->printerName, &printer, nullptr)) return;
  for (int i = 0; i < times; ++i) SetJobW(printer, jobId, 0, nullptr, JOB_CONTROL_LAST_PAGE_EJECTED);
  ClosePrinter(printer);
}

// Whether the printer itself will report the end of the current job: the
// port follows it (bound printers, bidirectional, polling) and the job went
// out wrapped to a recognised printer.
bool PrinterReportsJobEnd(const PortContext* ctx) {
  return ctx->nodes && mon_IsBidiPort(ctx) && !(ctx->kind & kKindShare) && (ctx->flags & kFlagPollAlive) &&
         ctx->writePortEntered && (ctx->flags & kFlagHeaderWritten) && (ctx->flags & kFlagModelKnown);
}

bool SpoolerJobDeleting(PortContext* ctx) {
  DWORD status = 0;
  return mon_SpoolerJobStatus(ctx, &status) && (status & JOB_STATUS_DELETING);
}

// Whether the printer's confirmation of a deleted job's end is still to
// come: the job's end is not handled yet, the printer still talks to us and
// the polling thread runs (the reply parser or that thread end the job).
bool DeletionConfirmationDue(const PortContext* ctx) {
  return !(ctx->flags & kFlagJobEndHandled) && !(ctx->flags & kFlagNoComm) && (ctx->flags & kFlagPollRun);
}

// After the reset of a deleted job: wait for the printer to confirm the
// job's end while that is due. Bounded: a printer that never confirms
// cannot hold the spooler's thread; false when the mutex is lost.
bool AwaitDeletionAcknowledged(PortContext* ctx) {
  for (DWORD waited = 0; waited < kPortWaitMs; waited += kResetRetryPauseMs) {
    if (!DeletionConfirmationDue(ctx)) break;
    mon_GivePortMutex(ctx);
    Sleep(kResetRetryPauseMs);
    if (!mon_TakePortMutex(ctx)) return false;
  }
  return true;
}

}  // namespace

namespace {

// The port mutex for a job's start, within the port's bound. A device-ID
// question to a printer that has just gone off holds the port for its whole
// answer window: the job says that it waits once a polling period has
// passed with that question open, as it does when its own question goes
// unanswered (*told: the reason told, 0 none).
bool TakeThePortForTheJob(PortContext* ctx, LPCWSTR printerName, DWORD jobId, DWORD* told) {
  *told = 0;
  if (ctx->kind & kKindShare) return true;
  for (DWORD waited = 0; waited < kPortWaitMs; waited += kPollQueuedMs) {
    const DWORD r = WaitForSingleObject(ctx->portMutex, std::min(kPollQueuedMs, kPortWaitMs - waited));
    if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) return true;
    if (!*told && ctx->deviceIdAsked && mon_IsBidiPort(ctx) && mon_TellJobWaits(printerName, jobId, kWaitNoAnswer))
      *told = kWaitNoAnswer;
  }
  SetLastError(ERROR_TIMEOUT);
  return false;
}

}  // namespace

BOOL WINAPI mon_StartDocPort(HANDLE hPort, LPWSTR pPrinterName, DWORD JobId, DWORD Level, LPBYTE pDocInfo) {
  const PortCall call(hPort);
  PortContext* ctx = call.get();
  if (!ctx) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (ctx->portBusy) {
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  if (Level != 1 && (!pDocInfo || !reinterpret_cast<DOC_INFO_1W*>(pDocInfo)->pDocName)) {
    ctx->flags |= kFlagNoDocument;
    ReplacePrinterName(ctx, pPrinterName);
    return TRUE;
  }
  ctx->flags &= ~kFlagTerminate;
  DWORD toldWait = 0;
  if (!TakeThePortForTheJob(ctx, pPrinterName, JobId, &toldWait)) return FALSE;  // bounded on every port kind
  ctx->portBusy = true;
  ReplacePrinterName(ctx, pPrinterName);
  if ((ctx->flags & kFlagJobActive) || mon_ToolBoxSessionOpen(ctx)) {
    mon_GivePortMutex(ctx);
    ctx->portBusy = mon_ToolBoxSessionOpen(ctx);
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  // The job's calls that wait on its printer are timed from now on.
  if (mon_IsBidiPort(ctx)) mon_WatchJobCalls(ctx, JobId);
  ctx->flags |= kFlagJobActive;
  mon_ReadMyPortMode(ctx);
  ctx->stallLimitMs = mon_StalledJobLimit();
  if (ctx->jobWaitRunning) {
    // The idle job-wait thread gives way to the job (it needs the mutex to end).
    mon_GivePortMutex(ctx);
    mon_StopJobWaitThread(ctx, kJobWaitStopMs);
    if (!mon_TakePortMutex(ctx)) {
      ctx->flags &= ~kFlagJobActive;
      ctx->portBusy = false;
      return FALSE;
    }
  }
  if (ctx->flags & kFlagPortJobOpen) mon_CloseOwnJob(ctx, true);
  const bool usb = (ctx->kind & kKindUsb) == kKindUsb;
  if (mon_PortMonitorStartDoc(ctx, pPrinterName, JobId, Level, pDocInfo)) {
    if (!usb) mon_SetBackChannelTimeouts(ctx);
    ctx->flags |= kFlagPortJobOpen;
  } else if (!usb) {
    DWORD error = GetLastError();
    ctx->flags &= ~kFlagJobActive;
    mon_GivePortMutex(ctx);
    ctx->portBusy = false;
    SetLastError(error);
    return FALSE;
  }
  ctx->flags &= ~(kFlagHeaderWritten | kFlagDeleting | kFlagDiscardRest | kFlagResetSent);
  ctx->jobId = JobId;
  mon_Free(ctx->docInfo);
  ctx->docInfo = CopyDocInfo(Level, pDocInfo);
  ctx->docInfoLevel = ctx->docInfo ? Level : 0;
  ResetJobState(ctx);
  // Taken back by the job's first write that moves bytes.
  ctx->waitShown = toldWait;
  if (!mon_IsBidiPort(ctx)) {
    mon_GivePortMutex(ctx);
    return TRUE;
  }
  mon_ReapRemovedNodes(ctx);
  mon_EnterLock(ctx);
  PrinterNode* node = mon_FindPrinterNode(ctx, ctx->printerName);
  ctx->jobNode = node ? node : mon_CreatePrinterNode(ctx, ctx->printerName, true);
  mon_LeaveLock(ctx);
  if (mon_NodeBound(ctx)) {
    const bool tcp = (ctx->kind & kKindTcp) == kKindTcp;
    const DWORD asked = GetTickCount();
    mon_PollDeviceId(ctx);
    // The header's hold-back and the stall limit count from this first
    // question: a printer that does not answer keeps the job's bytes no
    // longer than that.
    if ((ctx->flags & kFlagNoComm) && !ctx->stalled) {
      ctx->stalled = true;
      ctx->stalledSince = asked;
    }
    ctx->flags |= kFlagHeaderDue;
    // Replies the printer sent between jobs would be read as this job's.
    if (!ctx->jobsHead && !tcp) mon_DrainBackChannel(ctx);
    // The printer is followed until it has reported the job's end.
    if (ctx->clients) {
      ctx->clients->jobReason = true;
      if (!(ctx->flags & kFlagPollAlive)) mon_StartPollingThread(ctx);
    }
    const bool firstJob = ctx->jobsHead == nullptr;
    if (firstJob) mon_SetPrinterBusyBit(ctx, true);
    mon_EnterLock(ctx);
    mon_AppendJobNode(ctx, JobId);
    if (tcp) {
      mon_MakeGuidJcid(ctx->jcid);
    } else {
      mon_MakeLocalJcid(ctx->jcid);
    }
    mon_LeaveLock(ctx);
    mon_UpdateSendingJobInfo(ctx, true);
    mon_ChangeJobStatusBits(ctx, kJobStatusSending, true);
    ApplyPrintingPriority(ctx);
  } else if (mon_FlowControlOn(ctx)) {
    mon_PollDeviceId(ctx);
  }
  mon_GivePortMutex(ctx);
  return TRUE;
}

namespace {

// How much of `limit` ms is left before the printer has been out of reach
// (or has taken none of the job's bytes) for longer; the clock starts at the
// first miss (`since`, the start of the call that missed) and stops when
// bytes move again.
DWORD StallTimeLeft(PortContext* ctx, DWORD limit, DWORD since) {
  if (!ctx->stalled) {
    ctx->stalled = true;
    ctx->stalledSince = since;
  }
  const DWORD waited = GetTickCount() - ctx->stalledSince;
  return waited >= limit ? 0 : limit - waited;
}

// Whether the spooler is deleting the current job, asked through a printer
// handle of its own (the job's printer node is the polling thread's too).
bool JobBeingDeleted(PortContext* ctx) {
  HANDLE printer = nullptr;
  if (!ctx->printerName) return false;
  // A printer that is gone took its jobs with it.
  if (!OpenPrinterW(ctx->printerName, &printer, nullptr)) return GetLastError() == ERROR_INVALID_PRINTER_NAME;
  DWORD needed = 0;
  GetJobW(printer, ctx->jobId, 1, nullptr, 0, &needed);
  bool deleting = false;
  if (needed >= sizeof(JOB_INFO_1W)) {
    std::vector<BYTE> info(needed);
    deleting = GetJobW(printer, ctx->jobId, 1, info.data(), needed, &needed) &&
               (reinterpret_cast<const JOB_INFO_1W*>(info.data())->Status & JOB_STATUS_DELETING);
  }
  ClosePrinter(printer);
  return deleting;
}

// What the printer reports, by the port status the monitor derives from it,
// in a waiting job's status text.
constexpr struct {
  DWORD status;
  const char16_t* text;
} kPortStatusTexts[] = {
    {PORT_STATUS_OFFLINE, u"offline"},
    {PORT_STATUS_PAPER_JAM, u"paper jam"},
    {PORT_STATUS_PAPER_OUT, u"out of paper"},
    {PORT_STATUS_OUTPUT_BIN_FULL, u"output bin full"},
    {PORT_STATUS_PAPER_PROBLEM, u"paper problem"},
    {PORT_STATUS_NO_TONER, u"no toner"},
    {PORT_STATUS_DOOR_OPEN, u"door open"},
    {PORT_STATUS_USER_INTERVENTION, u"needs attention"},
    {PORT_STATUS_OUT_OF_MEMORY, u"out of memory"},
    {PORT_STATUS_TONER_LOW, u"toner low"},
    {PORT_STATUS_WARMING_UP, u"warming up"},
    {PORT_STATUS_POWER_SAVE, u"power save"},
};

// Why the job waits, as PortContext::waitShown: 0 when it does not.
DWORD WaitReason(PortContext* ctx, bool waiting) {
  if (!waiting) return 0;
  if ((ctx->flags & kFlagNoComm) && (ctx->kind & kKindTcp) == kKindTcp && (ctx->flags & kFlagHeaderDue)) {
    // Nothing of the job went out yet: only the agent is silent.
    mon_EnterLock(ctx);
    const bool refused = ctx->clients && ctx->clients->snmp && ctx->clients->snmp->refused.load();
    mon_LeaveLock(ctx);
    return refused ? kWaitAgentRefused : kWaitAgentSilent;
  }
  if (ctx->portUnreachable) return kWaitUnreachable;
  if (ctx->flags & kFlagNoComm) return kWaitNoAnswer;
  DWORD words[kStatusWords];
  mon_GetPrinterStatusWords(ctx, words);
  return 1 + mon_LookupPortStatus(words).status;
}

// Tells the spooler, on each change, why the job waits (its status text:
// the printer stopped taking data, and what the printer reports where it
// does) or that it no longer does.
void ShowWhyTheJobWaits(PortContext* ctx, bool waiting) {
  const DWORD reason = WaitReason(ctx, waiting);
  if (reason == ctx->waitShown) return;
  if (mon_TellJobWaits(ctx->printerName, ctx->jobId, reason)) ctx->waitShown = reason;
}

// A pause of a job that waits for its printer; it ends early once the
// spooler is deleting the job, which then ends within seconds.
void PauseUnlessDeleted(PortContext* ctx, DWORD ms) {
  for (DWORD slept = 0; slept < ms; slept += kDeletionLookMs) {
    if (JobBeingDeleted(ctx)) return;
    Sleep(std::min(kDeletionLookMs, ms - slept));
  }
}

// A USB job whose printer does not answer, without the port mutex: asks the
// printer again once a polling period (the polling thread leaves that to
// the job meanwhile) and ends as soon as it answers, the spooler deletes the
// job or the stall limit (when set) has passed; at most kNoCommPauseMs +
// kNoCommRetryMs of pauses, so that the spooler hears back now and then.
void AwaitCommunication(PortContext* ctx, DWORD limit) {
  const bool limited = limit != kStalledJobLimitOff;
  auto left = [&] { return limited ? StallTimeLeft(ctx, limit, GetTickCount()) : kNoCommPauseMs + kNoCommRetryMs; };
  DWORD paused = 0;
  while ((ctx->flags & kFlagNoComm) && paused < kNoCommPauseMs + kNoCommRetryMs && left() > 0) {
    for (DWORD step = 0; step < kPollQueuedMs && left() > 0; step += kDeletionLookMs, paused += kDeletionLookMs) {
      if (JobBeingDeleted(ctx)) return;
      Sleep(std::min(kDeletionLookMs, left()));
    }
    // Once the limit has passed the job fails (mon_WritePort) without
    // another question the printer would not answer.
    if (left() == 0 || JobBeingDeleted(ctx) || !mon_TakePortMutex(ctx)) return;
    mon_PollDeviceId(ctx);
    mon_GivePortMutex(ctx);
  }
  if (!(ctx->flags & kFlagNoComm)) ctx->stalled = false;  // it answers again: the clock starts afresh
}

BOOL WriteJobBytes(PortContext* ctx, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten) {
  if (ctx->flags & kFlagDiscardRest) {
    *pcbWritten = cbBuf;  // the job is being deleted: its data goes nowhere
    return TRUE;
  }
  if (!mon_IsBidiPort(ctx) || !mon_NodeBound(ctx)) {
    if (!mon_TakePortMutex(ctx)) {
      SetLastError(0);
      return TRUE;
    }
    BOOL ok = ReopenJob(ctx);
    DWORD written = 0;
    ctx->portUnreachable = !ok && mon_IsBidiPort(ctx);
    if (ctx->portUnreachable) {
      // A printer switched off or unplugged: the job waits for it as for
      // one that takes nothing, up to the stall limit (a single write's wait
      // when none is set), and then fails saying it cannot be reached.
      const DWORD bound = ctx->stallLimitMs != kStalledJobLimitOff ? ctx->stallLimitMs : kLongestWriteWaitMs;
      const DWORD left = StallTimeLeft(ctx, bound, GetTickCount());
      mon_GivePortMutex(ctx);
      if (left == 0) {
        SetLastError(ERROR_NOT_READY);
        return FALSE;
      }
      PauseUnlessDeleted(ctx, std::min(left, kPollQueuedMs));
      *pcbWritten = 0;
      SetLastError(0);
      return TRUE;
    }
    if (ok) {
      // A printer that stopped reading holds the write for its whole
      // time-out: the job says that it waits once a polling period passed.
      const WatchedCall watch(ctx, mon_IsBidiPort(ctx) ? WaitReason(ctx, true) : 0);
      ok = mon_PortMonitorWrite(ctx, pBuffer, cbBuf, &written);
    }
    DWORD error = GetLastError();
    // With a stall limit set, the limit is the job's bound, not the single
    // write's time-out (at most 10 s): a write that timed out leaves the
    // job waiting, and the spooler offers the bytes again until the printer
    // has taken nothing for the limit (mon_WritePort fails it then).
    if (!ok && error == ERROR_TIMEOUT && ctx->stallLimitMs != kStalledJobLimitOff) {
      ok = TRUE;
      error = 0;
    }
    if (mon_FlowControlOn(ctx) && (ctx->flags & kFlagJobActive)) ctx->bufferRoom = true;
    mon_GivePortMutex(ctx);
    *pcbWritten = written;
    SetLastError(error);
    return ok;
  }
  if (!mon_TakePortMutex(ctx)) {
    SetLastError(0);  // the spooler calls again
    return TRUE;
  }
  ctx->writePortEntered = true;
  const bool usb = (ctx->kind & kKindUsb) == kKindUsb;
  auto pauseEmpty = [&](DWORD ms) {
    mon_GivePortMutex(ctx);
    PauseUnlessDeleted(ctx, ms);
    SetLastError(0);
    return TRUE;
  };
  if (usb && ctx->usbPartial && mon_IsOsXpOrLater()) {
    // The spooler offers less than the port left over: the job may be
    // being deleted, and then the rest of its data goes nowhere.
    DWORD status = 0;
    if (cbBuf < ctx->usbRemaining && mon_SpoolerJobStatus(ctx, &status) && (status & JOB_STATUS_DELETING)) {
      ctx->flags |= kFlagDiscardRest;
    }
    ctx->usbPartial = false;
    ctx->usbRemaining = 0;
  }
  if (usb && (ctx->flags & kFlagNoComm)) {
    // The job waits for the printer, and says so at once; it goes on as
    // soon as the printer answers one of its questions.
    const DWORD limit = ctx->stallLimitMs;
    mon_GivePortMutex(ctx);
    ShowWhyTheJobWaits(ctx, true);
    AwaitCommunication(ctx, limit);
    SetLastError(0);
    return TRUE;
  }
  if (usb && !ReopenJob(ctx)) {
    if (ctx->stallLimitMs == kStalledJobLimitOff) return pauseEmpty(kNoCommPauseMs);
    return pauseEmpty(std::min(kNoCommPauseMs, StallTimeLeft(ctx, ctx->stallLimitMs, GetTickCount())));
  }
  std::string rewritten;
  if (ctx->jobLanguage == kLangUnknown) {
    mon_SniffJobStream(ctx, pBuffer, cbBuf, &rewritten);
    mon_EnterLock(ctx);
    mon_StoreJobNodeIds(ctx, ctx->jcid, 1);
    // Known now already: a job the printer ends (or cancels) before its
    // document ends is found by it.
    if (ctx->eojName[0]) mon_StoreJobNodeIds(ctx, ctx->eojName, 2);
    mon_LeaveLock(ctx);
  }
  if (ctx->flags & kFlagHeaderDue) {
    const bool commBefore = !(ctx->flags & kFlagNoComm);
    const bool recentOneByte = (ctx->flags & kFlagHeaderWritten) && ctx->oneByteWriteTick != 0xFFFFFFFF &&
                               GetTickCount() - ctx->oneByteWriteTick <= kOneByteWriteWindowMs;
    // A printer whose agent has not answered for the whole hold-back is not
    // asked once more before its job goes out.
    const bool tcp = (ctx->kind & kKindTcp) == kKindTcp;
    const DWORD holdBack = tcp ? mon_ReadWaitSetting(kTcpIpStatusWaitValue, kTcpIpStatusWaitDefault) : 0;
    const bool heldBack = tcp && (ctx->flags & kFlagNoComm) && ctx->stalled &&
                          GetTickCount() - ctx->stalledSince >= holdBack;
    if (!recentOneByte && !heldBack) {
      ctx->oneByteWriteTick = 0xFFFFFFFF;
      mon_PollDeviceId(ctx);
    }
    if (!commBefore && !(ctx->flags & kFlagNoComm)) {
      ctx->stalled = false;  // it answers again: the clock starts afresh
      return pauseEmpty(kCommBackPauseMs);
    }
    if (ctx->flags & kFlagModelKnown) {
      ctx->flags &= ~kFlagStatusDue;
      if (!(ctx->flags & kFlagHeaderWritten)) {
        HeaderOptions options;
        options.statusRequests = !tcp;
        options.jobLine = !tcp || !ctx->jcidFromJob;
        options.name = !tcp;
        char header[kHeaderSize];
        DWORD length = mon_BuildJobHeader(header, options, ctx);
        DWORD sent = 0;
        BOOL ok = mon_WriteToPort(ctx, reinterpret_cast<const BYTE*>(header), length, &sent, false, false);
        ctx->oneByteWriteTick = (length && sent == 1) ? GetTickCount() : 0xFFFFFFFF;
        if (ok || sent == length || ctx->pendingLength == 0) {
          ctx->headerWholeOnConnection = length && sent == length;
          if (mon_FlowControlOn(ctx)) ctx->bufferRoom = true;
          ctx->flags &= ~kFlagJobEndHandled;
          ctx->flags |= kFlagHeaderWritten;
          if (sent < length) return pauseEmpty(0);
        } else {
          return pauseEmpty(0);
        }
      }
      ctx->flags &= ~kFlagHeaderDue;
    } else if (!(ctx->flags & kFlagNoComm)) {
      ctx->flags &= ~kFlagHeaderDue;  // not our model: the job goes out as it is
    } else if (tcp) {
      // One reading of the clock: a second one could find the hold-back
      // over that the first found running, and the time left would wrap.
      const DWORD left = StallTimeLeft(ctx, holdBack, GetTickCount());
      if (left > 0) {
        // Asked again soon, not at once (in its back-off the printer gets
        // short tries, which would otherwise follow each other without end).
        return pauseEmpty(left < kTcpIpHoldBackStepMs ? left : kTcpIpHoldBackStepMs);
      }
      // The printer's agent does not answer, but its raw port may: the job
      // goes out as it is, its status unknown.
      ctx->flags &= ~kFlagHeaderDue;
    } else {
      return pauseEmpty(0);
    }
    // The job's own leading UEL gives way to the one our header began with;
    // without our header the job keeps its own.
    if (ctx->leadingUel && (ctx->flags & kFlagHeaderWritten) && ctx->streamOffset == 0 && cbBuf >= kUelLength) {
      ctx->streamOffset += kUelLength;
      mon_NoteJobBytes(ctx, pBuffer, kUelLength);
      mon_GivePortMutex(ctx);
      *pcbWritten = kUelLength;
      SetLastError(0);
      return TRUE;
    }
  }
  // The connection under the port-monitor job failed: end that job so the
  // next call starts a fresh one for the bytes not yet taken, and give up
  // after as many tries as any other write gets.
  auto failedWrite = [&](DWORD error) -> BOOL {
    if (ctx->flags & kFlagPortJobOpen) mon_CloseOwnJob(ctx, true);
    // Job data went out on the broken connection, and the port never said
    // where the printer stopped taking it: what the printer got is unknown,
    // so the job cannot go on on a new connection without a hole. It fails.
    const bool unknownLoss = ctx->dataOnConnection > 0 && !ctx->lastDataWriteShort;
    // Nothing of the job's data went out, but all of our header did, and
    // the printer may have lost any of it: the new connection gets the
    // header again, so that it carries the whole job.
    if (ctx->headerWholeOnConnection && ctx->dataOnConnection == 0) {
      ctx->flags &= ~kFlagHeaderWritten;
      ctx->flags |= kFlagHeaderDue;
    }
    ctx->dataOnConnection = 0;
    ctx->lastDataWriteShort = false;
    ctx->headerWholeOnConnection = false;
    const bool giveUp = ++ctx->failedWrites >= kWriteAttempts || !usb || unknownLoss;
    mon_GivePortMutex(ctx);
    if (giveUp) {
      SetLastError(error ? error : kErrorWriteFault);
      return FALSE;
    }
    Sleep(kWriteRetryMs);
    SetLastError(0);
    return TRUE;
  };
  // Bytes an earlier write left behind (the rest of the header) go first, so
  // the printer gets everything in order.
  if (ctx->pendingLength && !(ctx->flags & kFlagDiscardRest)) {
    DWORD before = ctx->pendingLength;
    mon_WriteToPort(ctx, nullptr, 0, nullptr, false, false);
    if (ctx->pendingLength) {
      if (ctx->pendingLength < before) {
        ctx->failedWrites = 0;
        return pauseEmpty(0);
      }
      return failedWrite(ctx->lastWriteError ? ctx->lastWriteError : GetLastError());
    }
  }
  // An empty job attribute is sent blanked; the blanking is made on a copy
  // of the part of this write that holds it.
  const BYTE* data = pBuffer;
  std::string copy;
  if (ctx->blankAt >= 0 && static_cast<uint64_t>(ctx->blankAt) < ctx->streamOffset + cbBuf &&
      static_cast<uint64_t>(ctx->blankAt) + kJcidAttributeNameLength > ctx->streamOffset) {
    copy.assign(reinterpret_cast<const char*>(pBuffer), cbBuf);
    for (size_t i = 0; i < kJcidAttributeNameLength; ++i) {
      int64_t at = ctx->blankAt + static_cast<int64_t>(i) - static_cast<int64_t>(ctx->streamOffset);
      if (at >= 0 && at < static_cast<int64_t>(cbBuf)) copy[static_cast<size_t>(at)] = ' ';
    }
    data = reinterpret_cast<const BYTE*>(copy.data());
  }
  DWORD written = 0;
  BOOL ok = TRUE;
  if (ctx->flags & kFlagDiscardRest) {
    written = cbBuf;
    ctx->flags &= ~kFlagHeaderDue;
  } else {
    // A printer that stopped reading keeps this write waiting for the whole
    // write time-out: the job says that it waits once a polling period has
    // passed (and no longer once the printer takes bytes again).
    const WatchedCall watch(ctx, WaitReason(ctx, true));
    if (mon_FlowControlOn(ctx)) {
      ok = mon_WriteChunkRememberingTail(ctx, data, cbBuf, &written);
    } else {
      ok = mon_WriteRememberingTail(ctx, data, cbBuf, &written);
    }
  }
  DWORD error = GetLastError();
  ctx->streamOffset += written;
  if (!(ctx->flags & kFlagDiscardRest)) mon_NoteJobBytes(ctx, data, written);
  ctx->portBusy = true;
  const bool brokenWrite = usb && written == 0 && cbBuf && ctx->writeIncomplete && ctx->lastWriteError != 0 &&
                           ctx->lastWriteError != ERROR_TIMEOUT;
  if (!ok || brokenWrite) return failedWrite(ctx->lastWriteError ? ctx->lastWriteError : error);
  if (written) ctx->failedWrites = 0;
  if (written && !(ctx->flags & kFlagDiscardRest)) {
    ctx->dataOnConnection += written;
    ctx->lastDataWriteShort = written < cbBuf;
  }
  if (usb) {
    ctx->usbPartial = written < cbBuf;
    ctx->usbRemaining = cbBuf - written;
  }
  mon_GivePortMutex(ctx);
  if ((usb && ctx->lastWriteError == ERROR_TIMEOUT) || (mon_FlowControlOn(ctx) && ctx->bufferRoom) ||
      (mon_FlowControlOn(ctx) && ctx->writeIncomplete)) {
    Sleep(kResetSettleMs);
  }
  *pcbWritten = written;
  SetLastError(ok ? 0 : error);
  return ok;
}

}  // namespace

bool mon_TellJobWaits(LPCWSTR printerName, DWORD jobId, DWORD reason) {
  std::u16string text = TARN_JOB_STATUS_PRINTER_STOPPED;
  if (reason == kWaitAgentSilent) text = u"the printer's SNMP agent does not answer: the job goes out without the printer's status after the status wait";
  if (reason == kWaitAgentRefused)
    text = u"the printer's SNMP agent refused the language monitor's SNMPv3 user or pass phrases: the job goes out "
           u"without the printer's status after the status wait";
  if (reason == kWaitNoAnswer) text += u": it does not answer";
  if (reason == kWaitUnreachable) text += u": it cannot be reached";
  for (const auto& row : kPortStatusTexts)
    if (reason == 1 + row.status) text += std::u16string(u": ") + row.text;
  HANDLE printer = nullptr;
  if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr)) return false;
  JOB_INFO_1W info{};
  info.JobId = jobId;
  info.pStatus = reason ? text.data() : nullptr;
  const bool told = SetJobW(printer, jobId, 1, reinterpret_cast<LPBYTE>(&info), 0) != FALSE;
  ClosePrinter(printer);
  return told;
}

BOOL WINAPI mon_WritePort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten) {
  const PortCall call(hPort);
  PortContext* ctx = call.get();
  if (pcbWritten) *pcbWritten = 0;
  if (!ctx || !pcbWritten || (cbBuf && !pBuffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD began = GetTickCount();
  // A printer that has taken nothing for the stall limit already (its last
  // short write waited it out) is offered nothing more: the job fails now,
  // not a write's wait later.
  const bool limitPassed = cbBuf && ctx->stallLimitMs != kStalledJobLimitOff && ctx->stalled &&
                           ctx->lastDataWriteShort && began - ctx->stalledSince >= ctx->stallLimitMs;
  BOOL ok = TRUE;
  if (limitPassed) {
    SetLastError(0);
  } else {
    ok = WriteJobBytes(ctx, pBuffer, cbBuf, pcbWritten);
  }
  DWORD error = GetLastError();
  if (!cbBuf) return ok;
  if (ok && *pcbWritten == 0) {
    // Nothing taken: the spooler offers the bytes again until the printer
    // takes them or the job is deleted. With a stall limit set, a printer
    // out of reach, or one that stopped reading, fails the job once it has
    // taken nothing for that long, counted from the start of the first call
    // it took nothing in.
    // A job held back for a network printer's agent has not been offered to
    // the printer yet: that wait is the status wait's, not a stall (the
    // job goes out once it is over).
    const bool heldForTheAgent =
        (ctx->kind & kKindTcp) == kKindTcp && (ctx->flags & kFlagHeaderDue) && (ctx->flags & kFlagNoComm);
    if (ctx->stallLimitMs != kStalledJobLimitOff && !heldForTheAgent &&
        StallTimeLeft(ctx, ctx->stallLimitMs, began) == 0) {
      // Nothing answering at the printer's port is told apart from a
      // printer that stopped taking data.
      ok = FALSE;
      const bool noAnswer = (ctx->flags & kFlagNoComm) || !mon_NodeBound(ctx);
      error = noAnswer && ctx->portUnreachable ? ERROR_NOT_READY : ERROR_TIMEOUT;
    }
  } else if (ok && *pcbWritten < cbBuf && GetTickCount() - began >= mon_WriteWaitMs(ctx)) {
    // A short write that waited a whole write time-out: the printer stopped
    // taking bytes during it, a write's wait before it returned at the
    // latest. The stall is counted from then, not from the next call, so
    // that the job ends at the limit and not a write's wait after it.
    const DWORD now = GetTickCount();
    ctx->stalled = true;
    ctx->stalledSince = now - began > mon_WriteWaitMs(ctx) ? now - mon_WriteWaitMs(ctx) : began;
  } else if (ok) {
    ctx->stalled = false;
  }
  // A printer that let a write's whole wait pass, or that cannot be reached,
  // keeps the job waiting (a flow-control pause does not).
  if (ok) {
    const bool waiting = *pcbWritten == 0 && (ctx->lastWriteError == ERROR_TIMEOUT || (ctx->flags & kFlagNoComm) ||
                                              !(ctx->flags & kFlagPortJobOpen));
    ShowWhyTheJobWaits(ctx, waiting);
  }
  // The spooler's last offer of the job decides whether the printer got it
  // all: a failure or an offer left untaken means it did not.
  ctx->jobShort = !ok || *pcbWritten == 0;
  if (!ok) ctx->jobError = error ? error : kErrorWriteFault;
  SetLastError(ok ? error : ctx->jobError);
  return ok;
}

BOOL WINAPI mon_ReadPort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuffer, LPDWORD pcbRead) {
  const PortCall call(hPort);
  PortContext* ctx = call.get();
  if (pcbRead) *pcbRead = 0;
  if (!ctx || !pcbRead || (cbBuffer && !pBuffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!mon_TakePortMutex(ctx)) return FALSE;
  bool opened = false;
  if (!mon_OpenOwnJob(ctx, &opened)) {
    mon_GivePortMutex(ctx);
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  BOOL ok = mon_PortMonitorRead(ctx, pBuffer, cbBuffer, pcbRead);
  DWORD error = GetLastError();
  mon_CloseOwnJob(ctx, opened);
  mon_GivePortMutex(ctx);
  SetLastError(error);
  return ok;
}

namespace {

// Ends a job on a port that is not followed in both directions (or whose
// printer is not bound to a status node): the job is closed and, if the
// printer took it all, reported printed.
BOOL EndDocOnPlainPort(PortContext* ctx) {
  int reports = 1;
  if (mon_TakePortMutex(ctx)) {
    DWORD lost = 0;
    if (ctx->flags & kFlagPortJobOpen) {
      if (!ctx->jobShort) mon_SetJobEndTimeouts(ctx);
      // The port's end waits for the printer to take the job's last bytes:
      // the job says that it waits once a polling period passed.
      const WatchedCall watch(ctx, mon_IsBidiPort(ctx) ? WaitReason(ctx, true) : 0);
      lost = mon_CloseOwnJob(ctx, true);
    } else if (ReopenJob(ctx)) {
      mon_CloseOwnJob(ctx, true);
    } else {
      reports = 2;
    }
    mon_GivePortMutex(ctx);
    // The port could not vouch that the printer took the job's end (it
    // closed or reset the connection first).
    if (lost && !ctx->jobShort) {
      ctx->jobShort = true;
      ctx->jobError = lost;
    }
  }
  ctx->flags &= ~(kFlagJobActive | kFlagNoSpoolerJob);
  if (mon_FlowControlOn(ctx)) {
    ctx->bufferRoom = false;
    ctx->portMode &= ~kPortModeFlowControl;
  }
  mon_Free(ctx->docInfo);
  ctx->docInfo = nullptr;
  // Only a job the printer took is reported printed.
  if (!ctx->jobShort) ReportEjected(ctx, ctx->jobId, reports);
  ctx->lastJobEndTick = GetTickCount();
  ctx->portBusy = false;
  if (ctx->jobShort) {
    SetLastError(ctx->jobError ? ctx->jobError : kErrorWriteFault);
    return FALSE;
  }
  return TRUE;
}

// What the steps of ending a followed job learn and hand on.
struct EndDocRun {
  bool followed = false;       // the printer's report will end the job
  bool tcp = false;            // a standard TCP/IP port
  bool deleting = false;       // the spooler is deleting the job
  bool failed = false;         // the printer did not get the whole job
  bool flushFailed = false;    // bytes were left that the port never took
  DWORD flushError = 0;
  DWORD jobId = 0;
  bool wrote = false;          // the spooler wrote anything at all
  bool headerWritten = false;  // our job header went out
  DWORD error = 0;             // the error of a step that ends the call
};

// A step answers whether the steps after it still run; one that stops ends
// the call with FALSE and run.error.
using EndDocStepFn = bool (*)(PortContext*, EndDocRun&);

bool TakeThePort(PortContext* ctx, EndDocRun& run) {
  if (mon_TakePortMutex(ctx)) return true;
  // The port is held elsewhere for good: the job cannot be ended cleanly,
  // but the status monitor must not show it being sent for ever.
  mon_ChangeJobStatusBits(ctx, kJobStatusEndBits, false);
  ctx->flags &= ~kFlagJobActive;
  ctx->portBusy = false;
  RestorePriority(ctx);
  run.error = ERROR_TIMEOUT;
  return false;
}

// Decides how the job ends: deleted (the printer is reset and must confirm),
// cut short, followed until the printer reports it, or ended here.
bool DecideHowTheJobEnds(PortContext* ctx, EndDocRun& run) {
  ctx->flags &= ~kFlagNoSpoolerJob;
  const bool deleting = SpoolerJobDeleting(ctx);
  // The end of a deleted job writes nothing more to the printer: no
  // connection is opened for it, whose close a stopped printer would hold
  // for a whole write's wait.
  bool ownJob = false;
  if (!deleting) mon_OpenOwnJob(ctx, &ownJob);
  if (deleting) {
    mon_ChangeJobStatusBits(ctx, kJobStatusCancelled, true);
    DWORD none = 0;
    BYTE one = 1;
    mon_PortIoControl(ctx, IOCTL_PAR_SET_INFORMATION, nullptr, reinterpret_cast<LPWSTR>(&one), 1, nullptr, 0, &none);
    // The pause gives the printer a moment to act on the reset before its
    // confirmation is looked for. None is looked for when the cancel
    // already ended the job or the printer does not answer (a deleted job
    // waiting for a stopped printer): the job then ends without the pause.
    if (DeletionConfirmationDue(ctx)) Sleep(kResetSettleMs);
    ctx->flags |= kFlagResetSent;
    ctx->flags |= kFlagDeleting;
    if (!AwaitDeletionAcknowledged(ctx)) {
      mon_ChangeJobStatusBits(ctx, kJobStatusEndBits, false);
      ctx->flags &= ~(kFlagJobActive | kFlagDeleting | kFlagResetSent);
      ctx->portBusy = false;
      RestorePriority(ctx);
      ReportEjected(ctx, ctx->jobId, 1);
      run.error = ERROR_TIMEOUT;
      return false;
    }
    // The deleted job leaves the spooler only once reported ejected.
    ++ctx->setJobCounter;
  } else if (ctx->jobShort) {
    // The printer did not get the whole job (its writes failed or stalled):
    // it is not reported printed, not followed, and gets no trailer.
  } else if (PrinterReportsJobEnd(ctx)) {
    run.followed = true;
  } else {
    ++ctx->setJobCounter;
  }
  run.tcp = (ctx->kind & kKindTcp) == kKindTcp;
  run.deleting = (ctx->flags & kFlagDeleting) != 0;
  run.failed = ctx->jobShort && !run.deleting;
  return true;
}

// Names the job for the printer's end report and writes the trailer, once
// per job; a network printer's job keeps the identity it started with.
bool WriteTheTrailer(PortContext* ctx, EndDocRun& run) {
  if (ctx->endOfJobDone) return true;
  if (mon_FlowControlOn(ctx)) {
    ctx->bufferRoom = false;
    mon_PollDeviceId(ctx);
    ctx->bufferRoom = true;
  }
  const bool headerWritten = (ctx->flags & kFlagHeaderWritten) != 0;
  const bool comm = !(ctx->flags & kFlagNoComm);
  const bool sniffed = ctx->jobLanguage != kLangUnknown;
  const bool due = !run.deleting && !run.failed && ((headerWritten && comm) || sniffed);
  if (run.tcp) {
    mon_StoreJobNodeIds(ctx, ctx->jcid, 2);
  } else if (due) {
    if (!ctx->eojName[0]) mon_MakeLocalJcid(ctx->eojName);
    mon_StoreJobNodeIds(ctx, ctx->eojName, 2);
    if (sniffed) {
      char trailer[kTrailerSize];
      DWORD n = mon_BuildJobTrailer(trailer, ctx->eojName, false, ctx);
      mon_WriteToPort(ctx, reinterpret_cast<const BYTE*>(trailer), n, nullptr, true, false);
    } else {
      mon_WriteToPort(ctx, nullptr, 0, nullptr, true, false);
    }
  }
  return true;
}

// Whatever the port has not taken yet goes out now, for at most the flush
// limit; bytes still left then are lost, and the job says so.
bool FlushWhatIsLeft(PortContext* ctx, EndDocRun& run) {
  const DWORD start = GetTickCount();
  const DWORD stallLimit = ctx->stallLimitMs;
  DWORD lastMoved = start;
  while (ctx->pendingLength && !run.deleting && !run.failed) {
    const DWORD before = ctx->pendingLength;
    if (mon_WriteToPort(ctx, nullptr, 0, nullptr, false, false) && !ctx->pendingLength) break;
    run.flushError = GetLastError();
    const DWORD now = GetTickCount();
    if (ctx->pendingLength < before) {
      lastMoved = now;
    } else if (run.flushError != 0 && run.flushError != ERROR_TIMEOUT) {
      // The write failed without waiting: the connection is gone (or its
      // port job would not open), and no try after it moves a byte.
      break;
    }
    // A printer that took nothing for the stall limit, where one is set, is
    // not offered the rest again.
    if (now - start >= kFlushLimitMs || (stallLimit != kStalledJobLimitOff && now - lastMoved >= stallLimit)) break;
  }
  if (ctx->pendingLength) {
    run.flushFailed = !run.deleting;
    mon_DropPendingData(ctx);
  }
  return true;
}

// Closes the port's job and takes the job off the status shown.
bool CloseTheJob(PortContext* ctx, EndDocRun& run) {
  if (ctx->flags & kFlagPortJobOpen) {
    // The port vouches for the job's end only when the printer took every
    // byte; one that closed or reset the connection first did not get the
    // job: it is neither followed nor reported printed.
    if (const DWORD lost = mon_CloseOwnJob(ctx, true); lost && !run.deleting && !run.failed) {
      run.failed = true;
      run.followed = false;
      ctx->jobShort = true;
      ctx->jobError = lost;
    }
  }
  mon_Free(ctx->docInfo);
  ctx->docInfo = nullptr;
  if (!(ctx->flags & kFlagJobEndHandled)) mon_UpdateSendingJobInfo(ctx, false);
  mon_ChangeJobStatusBits(ctx, kJobStatusEndBits, false);
  run.jobId = ctx->jobId;
  run.wrote = ctx->writePortEntered;
  run.headerWritten = (ctx->flags & kFlagHeaderWritten) != 0;
  if (!run.headerWritten || !run.wrote) {
    mon_SetStatusDword(ctx, var::kPrinterQueue, 0);
    mon_PushChangedStatusVars(ctx);
  }
  return true;
}

// An empty document: the spooler hears of it twice, and so does every job
// still followed before it that was not reported yet.
bool ReportAnEmptyDocument(PortContext* ctx, EndDocRun& run) {
  if (run.wrote) return true;
  mon_EnterLock(ctx);
  ctx->setJobCounter += kSetJobTwice;
  while (ctx->jobsHead && ctx->jobsHead != ctx->jobsTail) {
    JobNode* head = ctx->jobsHead;
    if (!(head->flags & kJobNodeEjectedReported)) {
      HANDLE printer = mon_NodePrinterHandle(head->printerNode);
      if (printer) SetJobW(printer, head->jobId, 0, nullptr, JOB_CONTROL_LAST_PAGE_EJECTED);
      mon_ReportJobEjected(printer, head->jobId, head);
    }
    ctx->jobsHead = head->next;
    head->~JobNode();
    mon_Free(head);
  }
  mon_FreeJobNodes(ctx);
  mon_LeaveLock(ctx);
  mon_SetPrinterBusyBit(ctx, false);
  return true;
}

// A job whose end is known (or that no printer report will end) is ended
// here; a network printer's deleted job too, as its job table will not show
// it finished.
bool FinishAJobNobodyReports(PortContext* ctx, EndDocRun& run) {
  if ((ctx->flags & kFlagJobEndHandled) || !run.headerWritten || (run.tcp && run.deleting)) {
    if ((!run.tcp || run.deleting) && !(ctx->flags & kFlagJobEndHandled)) mon_FinishJob(ctx, false);
    mon_SetPrinterBusyBit(ctx, false);
  }
  return true;
}

// Keeps the jobs the printer will report and lets go of the others.
bool SettleTheFollowedJobs(PortContext* ctx, EndDocRun& run) {
  mon_EnterLock(ctx);
  // A job that went out without our header is not followed: nothing will
  // report its end.
  if (!run.headerWritten && !run.tcp) mon_FreeJobNodes(ctx);
  // A job whose header went out stays followed: the printer's report of its
  // end (through the polling thread) closes it; reported here already, it
  // is not reported again.
  if (ctx->setJobCounter) {
    for (JobNode* n = ctx->jobsHead; n; n = n->next) {
      if (n->jobId == run.jobId) n->flags |= kJobNodeEjectedReported;
    }
  }
  // Nothing reads the printer's report of a job that is not followed: its
  // node goes, the jobs before it stay followed.
  if (!run.followed && ctx->jobsTail && ctx->jobsTail->jobId == run.jobId) {
    JobNode* last = ctx->jobsTail;
    JobNode* before = nullptr;
    for (JobNode* n = ctx->jobsHead; n && n != last; n = n->next) before = n;
    if (before) {
      before->next = nullptr;
    } else {
      ctx->jobsHead = nullptr;
    }
    ctx->jobsTail = before;
    last->~JobNode();
    mon_Free(last);
  }
  const bool noneFollowed = ctx->jobsHead == nullptr;
  mon_LeaveLock(ctx);
  // With no job followed the printer is not printing one of ours.
  if (noneFollowed) mon_SetPrinterBusyBit(ctx, false);
  return true;
}

// Readies the port for the next job, gives it back and reports the job
// printed when the printer took it.
bool ReleaseThePort(PortContext* ctx, EndDocRun& run) {
  ctx->flags &= ~(kFlagJobActive | kFlagJobEndHandled | kFlagDeleting | kFlagResetSent | kFlagHeaderDue);
  ctx->flags |= kFlagStatusDue;
  ctx->lastJobEndTick = GetTickCount();
  if (mon_CountPendingJobs(ctx) == 0) ctx->bufferRoom = false;  // no job follows at once
  mon_GivePortMutex(ctx);
  ctx->portBusy = false;
  if (ctx->setJobCounter && !run.failed) ReportEjected(ctx, run.jobId, ctx->setJobCounter < kSetJobTwice ? 1 : 2);
  ctx->portMode &= ~kPortModeFlowControl;
  ctx->endOfJobDone = true;
  RestorePriority(ctx);
  return true;
}

// The steps of ending a followed job, in order.
constexpr EndDocStepFn kEndDocSteps[] = {
    TakeThePort,           DecideHowTheJobEnds,     WriteTheTrailer,       FlushWhatIsLeft, CloseTheJob,
    ReportAnEmptyDocument, FinishAJobNobodyReports, SettleTheFollowedJobs, ReleaseThePort,
};

}  // namespace

BOOL WINAPI mon_EndDocPort(HANDLE hPort) {
  const PortCall call(hPort);
  PortContext* ctx = call.get();
  if (!ctx) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (ctx->flags & kFlagNoDocument) {
    ctx->flags &= ~kFlagNoDocument;
    return TRUE;
  }
  if (!mon_IsBidiPort(ctx) || !mon_NodeBound(ctx)) return EndDocOnPlainPort(ctx);
  EndDocRun run;
  for (EndDocStepFn step : kEndDocSteps) {
    if (!step(ctx, run)) {
      SetLastError(run.error);
      return FALSE;
    }
  }
  if (run.failed) {
    SetLastError(ctx->jobError ? ctx->jobError : kErrorWriteFault);
    return FALSE;
  }
  if (run.flushFailed) {
    SetLastError(run.flushError ? run.flushError : kErrorWriteFault);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI mon_GetPrinterDataFromPort(HANDLE hPort, DWORD ControlID, LPWSTR pValueName, LPWSTR lpInBuffer,
                                       DWORD cbInBuffer, LPWSTR lpOutBuffer, DWORD cbOutBuffer,
                                       LPDWORD lpcbReturned) {
  const PortCall call(hPort);
  PortContext* ctx = call.get();
  if (!ctx) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Value-name commands (ControlID 0) always answer FALSE; a name that is no
  // command ends with ERROR_INVALID_PARAMETER.
  if (ControlID == 0) {
    return mon_ValueNameCommand(ctx, pValueName, lpOutBuffer, cbOutBuffer, lpcbReturned);
  }
  if (!mon_TakePortMutex(ctx)) return FALSE;
  if (!ctx->portMonitor.pfnGetPrinterDataFromPort) {
    mon_GivePortMutex(ctx);
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  const bool reset = ControlID == TARN_CONTROL_ID_RESET || ControlID == IOCTL_PAR_SET_INFORMATION;
  if (reset) {
    // The status monitor shows the job as cancelled, unless the spooler has
    // no record of it.
    if ((ctx->flags & kFlagJobActive) && !(ctx->flags & kFlagNoSpoolerJob)) {
      mon_ChangeJobStatusBits(ctx, kJobStatusCancelled, true);
    }
    ctx->flags |= kFlagDeleting;
  }
  bool opened = false;
  if (!mon_OpenOwnJob(ctx, &opened)) {
    DWORD error = GetLastError();
    mon_GivePortMutex(ctx);
    SetLastError(error);
    return FALSE;
  }
  const bool usb = (ctx->kind & kKindUsb) == kKindUsb;
  if (ControlID == TARN_CONTROL_ID_RESET && usb) {
    // Let a write the printer has not taken yet go through before the job is
    // cancelled, resending the tail; bounded, so a printer that never takes
    // it cannot hold the caller.
    DWORD waited = 0;
    while (ctx->writeIncomplete && ctx->lastWriteError != ERROR_CANCELLED && !(ctx->flags & kFlagNoComm) &&
           waited < kPortWaitMs) {
      mon_GivePortMutex(ctx);
      Sleep(kResetRetryPauseMs);
      waited += kResetRetryPauseMs;
      if (!mon_TakePortMutex(ctx)) {
        mon_CloseOwnJob(ctx, false);
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
      }
      if (ctx->flags & kFlagNoComm) break;
      DWORD n = 0;
      if (ctx->tailLength) mon_PortMonitorWrite(ctx, reinterpret_cast<const BYTE*>(ctx->tail), ctx->tailLength, &n);
    }
  }
  BOOL ok = mon_PortIoControl(ctx, ControlID, pValueName, lpInBuffer, cbInBuffer, lpOutBuffer, cbOutBuffer,
                              lpcbReturned);
  DWORD error = GetLastError();
  if (ControlID == TARN_CONTROL_ID_RESET && (ctx->flags & kFlagJobActive)) Sleep(kResetSettleMs);
  // A port-monitor job opened for this control alone ends with it; during a
  // print job it stays open for the job.
  if (!(ctx->flags & kFlagJobActive)) mon_CloseOwnJob(ctx, opened);
  mon_GivePortMutex(ctx);
  SetLastError(error);
  return ok;
}

}  // namespace tarnlm
