// The polling thread of a port: between and during jobs it keeps the
// printer's status fresh (device ID, pending data, back channel) while there
// is a reason for it (a job, a wake-up request), and ends the period with
// "@PJL USTATUSOFF" when jobs are still listed.
#include <cstring>

#include "lm_clients.h"
#include "lm_status.h"

namespace tarnlm {
namespace {

constexpr DWORD kWaitForever = 0xFFFFFFFF;

bool JobActive(const PortContext* ctx) { return (ctx->flags & kFlagJobActive) != 0; }

// The mutex, or the poll-stop event, whichever comes first; true with the mutex.
bool WaitMutexOrStop(PortContext* ctx) {
  if (ctx->kind & kKindShare) return true;
  HANDLE handles[2] = {ctx->portMutex, ctx->pollStopEvent};
  const DWORD r = WaitForMultipleObjects(2, handles, FALSE, kPortWaitMs);
  return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0;
}

void ClearJobReasonWhenDone(PortContext* ctx, PortClients* c, bool askUstatusOff) {
  if (JobActive(ctx) || ctx->jobsHead || !c->jobReason) return;
  if (askUstatusOff && mon_IsBidiPort(ctx)) c->ustatusOffRequest = true;
  c->jobReason = false;
  ctx->bufferRoom = false;
}

DWORD WINAPI PollingThread(LPVOID param) {
  auto* ctx = static_cast<PortContext*>(param);
  PortClients* c = ctx->clients;
  bool held = false;
  ctx->nodeRefreshCounter = 0;
  mon_RefreshPrinterNodes(ctx);
  mon_SetPollingExtBit(ctx, true);
  if (mon_ShouldStopPolling(ctx)) {
    held = mon_TakePortMutex(ctx);
  } else {
    for (;;) {
      const bool run = (ctx->flags & kFlagPollRun) != 0;
      if (run && !mon_ShouldStopPolling(ctx)) {
        // The port's printers are looked at again every third pass.
        if (ctx->nodeRefreshCounter == 0) mon_RefreshPrinterNodes(ctx);
        ctx->nodeRefreshCounter = (ctx->nodeRefreshCounter + 1) % kNodeRefreshPeriod;
      }
      if (!ctx->nodes || !run || mon_ShouldStopPolling(ctx)) {
        held = !(ctx->flags & kFlagClosing) && mon_TakePortMutex(ctx);
        if (!ctx->nodes || !(ctx->flags & kFlagPollRun) || mon_ShouldStopPolling(ctx)) break;
        if (held) mon_GivePortMutex(ctx);
        held = false;
      }
      if (!WaitMutexOrStop(ctx)) continue;
      mon_BindStatusManagers(ctx);
      if (JobActive(ctx)) mon_CheckJobPaused(ctx);
      ClearJobReasonWhenDone(ctx, c, false);
      if ((ctx->flags & kFlagPollRun) && mon_ShouldStopPolling(ctx)) {
        mon_GivePortMutex(ctx);
        continue;
      }
      if (ctx->nodes || ctx->jobsHead) mon_PollOnce(ctx);
      // A printer that stopped answering while the spooler dropped the job:
      // nothing will report that job's end, so it ends here.
      if ((ctx->flags & kFlagNoComm) && JobActive(ctx) && !mon_JobExists(ctx)) mon_FinishJob(ctx, false);
      ClearJobReasonWhenDone(ctx, c, true);
      const DWORD before = GetTickCount();
      mon_GivePortMutex(ctx);
      const DWORD released = GetTickCount() - before;
      if (mon_ShouldStopPolling(ctx) || !ctx->nodes || !(ctx->flags & kFlagPollRun)) continue;
      DWORD wait = kPollIdleMs;
      if (JobActive(ctx))
        wait = released >= kPollQueuedMs ? 0 : kPollQueuedMs - released;
      else if (ctx->jobsHead)
        wait = kPollQueuedMs;
      WaitForSingleObject(ctx->pollStopEvent, wait);
    }
  }
  mon_EndPolling(ctx);
  mon_ResetPortStatusState(ctx);
  ctx->flags &= ~(kFlagPollRun | kFlagPollAlive);
  SetEvent(ctx->threadAckEvent);
  if (held) mon_GivePortMutex(ctx);
  return 0;
}

}  // namespace

BOOL mon_StartPollingThread(PortContext* ctx) {
  PortClients* c = ctx->clients;
  if (!c || !(ctx->kind & kKindPolled) || (ctx->flags & kFlagClosing)) return 0;
  // A thread that ended on its own is joined before the next one starts.
  if (c->pollThread) {
    WaitForSingleObject(c->pollThread, kPortWaitMs);
    CloseHandle(c->pollThread);
    c->pollThread = nullptr;
  }
  // The closing mark is looked at again under the port lock, which ClosePort
  // sets it under: a thread started by a notification while the port closes
  // would outlive the join in ClosePort and use the freed port.
  mon_EnterLock(ctx);
  if (ctx->flags & kFlagClosing) {
    mon_LeaveLock(ctx);
    return 0;
  }
  ctx->flags |= kFlagPollRun;
  if (!ctx->pollStopEvent) ctx->pollStopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ResetEvent(ctx->pollStopEvent);
  ResetEvent(ctx->threadAckEvent);
  ctx->flags |= kFlagPollAlive;
  c->pollThread = CreateThread(nullptr, kPollThreadStack, PollingThread, ctx, 0, nullptr);
  if (!c->pollThread) {
    ctx->flags &= ~(kFlagPollRun | kFlagPollAlive);
    mon_LeaveLock(ctx);
    return 0;
  }
  SetThreadPriority(c->pollThread, mon_FlowControlOn(ctx) ? THREAD_PRIORITY_BELOW_NORMAL : THREAD_PRIORITY_LOWEST);
  mon_LeaveLock(ctx);
  return 1;
}

void mon_StopPollingThread(PortContext* ctx) {
  PortClients* c = ctx->clients;
  if (!c || !c->pollThread) return;
  ctx->flags &= ~kFlagPollRun;
  if (ctx->pollStopEvent) SetEvent(ctx->pollStopEvent);
  // Bounded: a thread stuck in a driver call is given the port wait and then left.
  for (DWORD waited = 0; waited < kPortWaitMs; waited += kPollJoinStepMs) {
    if (WaitForSingleObject(c->pollThread, kPollJoinStepMs) == WAIT_OBJECT_0) {
      CloseHandle(c->pollThread);
      c->pollThread = nullptr;
      return;
    }
    if (ctx->pollStopEvent) SetEvent(ctx->pollStopEvent);
  }
}

bool mon_ShouldStopPolling(PortContext* ctx) {
  PortClients* c = ctx->clients;
  if (!c) return true;
  if (c->suspendRequest) {
    if (JobActive(ctx)) {
      c->suspendRequest = false;
      c->ustatusOffRequest = false;
      return false;
    }
    if (mon_IsBidiPort(ctx) && ctx->jobsHead) c->ustatusOffRequest = true;
    c->wakeUpRequest = false;
    c->jobReason = false;
    return true;
  }
  return !c->wakeUpRequest && !c->jobReason;
}

BOOL mon_PollOnce(PortContext* ctx) {
  const bool tcp = (ctx->kind & kKindTcp) == kKindTcp;
  const DWORD tick = ctx->oneByteWriteTick;
  const bool quiet = tick != kWaitForever && GetTickCount() - tick < kOneByteWriteQuietMs;
  if (!quiet) ctx->oneByteWriteTick = kWaitForever;
  if (tcp) {
    if (!quiet) mon_PollDeviceId(ctx);
    if (!(ctx->flags & kFlagHeaderDue)) mon_TrackTcpIpJobs(ctx);
    return 1;
  }
  bool opened = false;
  if (mon_IsBidiPort(ctx)) {
    mon_OpenOwnJob(ctx, &opened);
    if (!quiet) mon_PollDeviceId(ctx);
  }
  if (ctx->pendingLength && !JobActive(ctx)) {
    DWORD written = 0;
    mon_WriteToPort(ctx, nullptr, 0, &written, true, false);
  }
  if (ctx->jobsHead || JobActive(ctx)) {
    mon_ReadBackChannel(ctx, true);
    if (ctx->bufferFreeUnits > 0) --ctx->bufferFreeUnits;
  }
  mon_CloseOwnJob(ctx, opened);
  return 1;
}

BOOL mon_EndPolling(PortContext* ctx) {
  PortClients* c = ctx->clients;
  if (!c) return 1;
  if (c->suspendRequest && ctx->jobsHead) mon_FlushJobNodes(ctx);
  if (c->ustatusOffRequest && (ctx->kind & kKindTcp) != kKindTcp && !(ctx->flags & kFlagClosing))
    mon_SendUstatusOff(ctx);
  c->ustatusOffRequest = false;
  mon_RefreshPrinterNodes(ctx);
  mon_SetPollingExtBit(ctx, false);
  c->suspendRequest = false;
  c->wakeUpRequest = false;
  c->jobReason = false;
  return 1;
}

BOOL mon_SendUstatusOff(PortContext* ctx) {
  DWORD words[kStatusWords];
  mon_GetPrinterStatusWords(ctx, words);
  if ((words[1] & kWord1Offline) || !(ctx->flags & kFlagModelKnown) || (words[2] & kUstatusOffBlockedWord2))
    return 0;
  bool opened = false;
  if (!mon_OpenOwnJob(ctx, &opened)) return 0;
  mon_SetBackChannelTimeouts(ctx);
  DWORD written = 0;
  const BOOL ok = mon_WriteToPort(ctx, reinterpret_cast<const BYTE*>(kUstatusOff), kUstatusOffLength, &written, false,
                                  false);
  mon_CloseOwnJob(ctx, opened);
  mon_DropPendingData(ctx);
  return ok && written == kUstatusOffLength;
}

namespace {

// One record of the job through the status variables: its start (the
// identity is used up) or its end.
void ReportJob(PortContext* ctx, JobNode* job, bool end) {
  const DWORD jobId = job->jobId;
  if (!end) job->jcid[0] = '\0';
  if (end ? mon_StageJobInfoEnd(ctx) : mon_StageJobInfoStart(ctx)) mon_CommitJobInfo(ctx, jobId);
}

}  // namespace

namespace {

bool PortClosing(void* arg) { return (static_cast<PortContext*>(arg)->flags & kFlagClosing) != 0; }

}  // namespace

SnmpWalkLimits mon_JobTableWalkLimits(PortContext* ctx) {
  SnmpWalkLimits limits{kDefaultJobTableRowLimit, kDefaultJobTableWalkMs, PortClosing, ctx};
  // An unreadable setting leaves its default.
  pmc_read_number_setting(kJobTableRowLimitValue, kDefaultJobTableRowLimit, &limits.rowLimit);
  pmc_read_number_setting(kJobTableWalkMsValue, kDefaultJobTableWalkMs, &limits.deadlineMs);
  return limits;
}

BOOL mon_TrackTcpIpJobs(PortContext* ctx) {
  PortClients* c = ctx->clients;
  if (!c || !c->snmp) return FALSE;
  // The session of the port's address is kept (the device-ID poll makes a
  // new one when the address changes, under the port mutex this polling step
  // holds), and with it the SNMP version the printer answered. No port lock
  // is held while the printer is asked: a printer that answers slowly or
  // never ends its table must not keep ClosePort, EndDocPort or a printer's
  // removal waiting. The walk and the reads of its rows share its bounds.
  const SnmpWalkLimits limits = mon_JobTableWalkLimits(ctx);
  const DWORD start = GetTickCount();
  const BOOL walked = mon_SnmpWalk(c->snmp, kSnmpJobNameColumn, &limits);
  char name[kSnmpTextSize], oid[kSnmpTextSize];
  while (walked && !PortClosing(ctx) && GetTickCount() - start < limits.deadlineMs &&
         mon_SnmpNextWalkResult(c->snmp, name, nullptr, nullptr, oid)) {
    const size_t length = std::strlen(oid);
    if (length > kJobColumnDigitAt && oid[kJobColumnDigitAt] == kJobNextColumnDigit) break;
    if (!name[0] || length <= kJobColumnDigitAt || oid[kJobColumnDigitAt] != kJobNameColumnDigit) continue;
    // A job is taken only once the one before it has shown its start, so
    // the printer's table cannot report jobs out of order.
    mon_EnterLock(ctx);
    const bool followed = mon_FindJobNodeByJcid(ctx, name) != nullptr;
    mon_LeaveLock(ctx);
    if (!followed) continue;
    oid[kJobColumnDigitAt] = kJobStateColumnDigit;
    LONG state = 0;
    if (!mon_SnmpGet(c->snmp, nullptr, &state, oid)) break;
    const bool ended = state == kJobStateDone || state == kJobStateAborted;
    bool stop = false;
    mon_EnterLock(ctx);
    // Looked up again: the job may have ended elsewhere while the printer
    // was asked.
    if (JobNode* job = mon_FindJobNodeByJcid(ctx, name)) {
      if (ended) job->flags |= kJobNodeFinished;
      if (std::strcmp(job->jcid, name) == 0) {
        ReportJob(ctx, job, false);
        stop = !ended;
        if (ended) mon_PushChangedStatusVars(ctx);
      }
    }
    mon_LeaveLock(ctx);
    if (stop) break;
  }
  mon_EnterLock(ctx);
  mon_PushChangedStatusVars(ctx);
  mon_SnmpClearWalkResults(c->snmp);
  // The jobs up to the last one that ended close in order; one that never
  // showed its start gets it first.
  size_t closing = 0, at = 0;
  for (JobNode* n = ctx->jobsHead; n; n = n->next) {
    ++at;
    if (n->flags & kJobNodeFinished) closing = at;
  }
  for (size_t i = 0; i < closing && ctx->jobsHead; ++i) {
    JobNode* job = ctx->jobsHead;
    if (job->jcid[0]) {
      ReportJob(ctx, job, false);
      mon_PushChangedStatusVars(ctx);
    }
    ReportJob(ctx, job, true);
    mon_PushChangedStatusVars(ctx);
    // Delivering the end takes the job off the list; should it not, it goes
    // here, so that the next one is not reported in its place.
    if (ctx->jobsHead == job) mon_PopJobNode(ctx);
  }
  mon_LeaveLock(ctx);
  return walked;
}

}  // namespace tarnlm
