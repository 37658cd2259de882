// The polling thread of a port: between and during jobs it keeps the
// printer's status fresh (device ID, pending data, back channel) while there
// is a reason for it (a job, a wake-up request), and ends the period with
// "@PJL USTATUSOFF" when jobs are still listed.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "lm_clients.h"
#include "lm_status.h"

namespace tarnlm {
namespace {

constexpr DWORD kWaitForever = 0xFFFFFFFF;

bool JobActive(const PortContext* ctx) { return (ctx->flags & kFlagJobActive) != 0; }

// The port closes, or its polling thread is being stopped.
bool PortStopping(const PortContext* ctx) {
  return (ctx->flags & kFlagClosing) || ((ctx->flags & kFlagPollAlive) && !(ctx->flags & kFlagPollRun));
}

// The mutex, or the poll-stop event, whichever comes first; true with the mutex.
bool WaitMutexOrStop(PortContext* ctx) {
  if (ctx->kind & kKindShare) return true;
  HANDLE handles[2] = {ctx->portMutex, ctx->pollStopEvent};
  const DWORD r = WaitForMultipleObjects(2, handles, FALSE, kPortWaitMs);
  return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0;
}

// The printer took a one-byte write a moment ago: the step asks it nothing
// now. With update, a quiet time that has passed is forgotten.
bool OneByteQuiet(PortContext* ctx, bool update) {
  const DWORD tick = ctx->oneByteWriteTick;
  const bool quiet = tick != kWaitForever && GetTickCount() - tick < kOneByteWriteQuietMs;
  if (!quiet && update) ctx->oneByteWriteTick = kWaitForever;
  return quiet;
}

// --- the network work of a polling step ---------------------------------------------------

// Network work of a polling step (the device ID, the job-table walk), run by
// a thread of its own so that the polling thread can leave it at once when
// its port closes: the printer may have stopped answering. A task owns
// everything it uses and never touches the port; its last owner frees it.
struct StepTask {
  static constexpr int kRunning = 0, kLeft = 1, kEnded = 2;
  std::atomic<LONG> refs{2};  // the polling thread and the task's thread
  std::atomic<bool> cancel{false};
  std::atomic<int> state{kRunning};
  HANDLE done = nullptr;
  virtual ~StepTask() {
    if (done) CloseHandle(done);
  }
  virtual void Run() = 0;
  // How long a task told to stop is given to end before it is left.
  virtual DWORD LeaveGraceMs() const { return kWalkLeaveMs; }
};

void ReleaseTask(StepTask* t) {
  if (t && --t->refs == 0) delete t;
}

struct TaskReleaser {
  void operator()(StepTask* t) const { ReleaseTask(t); }
};

// The tasks left running when their polling threads stopped: the process's
// end waits for them (bounded), so that nothing they run in is torn down
// under them.
struct LeftTasks {
  std::mutex lock;
  std::condition_variable ended;
  int running = 0;
  DWORD everLeft = 0;
};

LeftTasks& Left() {
  static LeftTasks left;
  return left;
}

// Whether WaitForLeftTasks is registered to run at the process's end and
// has not run yet.
std::atomic<bool> g_leftWaitRegistered{false};

void WaitForLeftTasks() {
  g_leftWaitRegistered = false;
  LeftTasks& l = Left();
  std::unique_lock<std::mutex> hold(l.lock);
  l.ended.wait_for(hold, std::chrono::milliseconds(kLeftTaskExitWaitMs), [&l] { return l.running == 0; });
}

// A task is left: it may outlive its port, and this module with it.
void LeaveTask(StepTask* t) {
  LeftTasks& l = Left();
  {
    std::lock_guard<std::mutex> hold(l.lock);
    int running = StepTask::kRunning;
    if (!t->state.compare_exchange_strong(running, StepTask::kLeft)) return;  // it has just ended
    ++l.running;
    ++l.everLeft;
  }
  mon_PinModule();
  // Registered after the SNMP library and its socket binding are in use,
  // so the process's end runs it before it lets go of them; and again when
  // a task is left after it ran (the ports closed as the process ends leave
  // theirs), so it runs next, still before them.
  if (!g_leftWaitRegistered.exchange(true)) std::atexit(WaitForLeftTasks);
}

DWORD WINAPI TaskThread(LPVOID param) {
  auto* t = static_cast<StepTask*>(param);
  t->Run();
  SetEvent(t->done);
  LeftTasks& l = Left();
  bool wasLeft;
  {
    std::lock_guard<std::mutex> hold(l.lock);
    wasLeft = t->state.exchange(StepTask::kEnded) == StepTask::kLeft;
    if (wasLeft) --l.running;
  }
  ReleaseTask(t);
  if (wasLeft) l.ended.notify_all();
  return 0;
}

// Waits for a started task; false when the port closes or its polling stops
// first (the task is then told to stop and left to end on its own).
bool AwaitTask(PortContext* ctx, StepTask* t) {
  bool woken = false;
  for (;;) {
    HANDLE handles[2] = {t->done, ctx->pollStopEvent};
    const DWORD n = ctx->pollStopEvent ? 2 : 1;
    const DWORD r = WaitForMultipleObjects(n, handles, FALSE, kWalkCheckMs);
    if (r == WAIT_OBJECT_0) break;
    if (r == WAIT_OBJECT_0 + 1) woken = true;
    if (PortStopping(ctx)) {
      // A task between two requests ends at once; one waiting for the
      // printer is left to end on its own.
      t->cancel = true;
      if (WaitForSingleObject(t->done, t->LeaveGraceMs()) != WAIT_OBJECT_0) LeaveTask(t);
      return false;
    }
  }
  // A wake-up meant for the polling loop is handed on.
  if (woken) SetEvent(ctx->pollStopEvent);
  return true;
}

// Runs the task on a thread of its own and waits for it; false when it was
// left. Takes the caller's reference.
bool RunTask(PortContext* ctx, StepTask* t) {
  t->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = t->done ? CreateThread(nullptr, 0, TaskThread, t, 0, nullptr) : nullptr;
  if (!thread) {
    // No thread of its own: the task runs here.
    --t->refs;
    t->Run();
    return true;
  }
  CloseHandle(thread);
  return AwaitTask(ctx, t);
}

// The device ID of a network printer, asked without the port mutex.
struct DeviceIdTask final : StepTask {
  DeviceIdQuestion question;
  void Run() override { mon_AskDeviceId(&question); }
  // One question cannot be cut short: waiting for it would only hold the
  // close.
  DWORD LeaveGraceMs() const override { return 0; }
};

using DeviceIdTaskPtr = std::unique_ptr<DeviceIdTask, TaskReleaser>;

// The answer, or null when the port closed or its polling stopped first.
DeviceIdTaskPtr AskDeviceIdAside(PortContext* ctx) {
  DeviceIdTaskPtr task(new (std::nothrow) DeviceIdTask());
  if (!task) return nullptr;
  mon_PrepareDeviceIdQuestion(ctx, &task->question);
  if (!RunTask(ctx, task.get())) return nullptr;
  return task;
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
      // A network printer's device ID is asked before the mutex is taken:
      // a printer that stops answering must not keep the next job or
      // ClosePort waiting for its agent.
      const bool tcp = (ctx->kind & kKindTcp) == kKindTcp;
      DeviceIdTaskPtr asked;
      if (tcp && (ctx->nodes || ctx->jobsHead) && !OneByteQuiet(ctx, false)) {
        asked = AskDeviceIdAside(ctx);
        if (!asked) continue;
      }
      if (!WaitMutexOrStop(ctx)) continue;
      mon_BindStatusManagers(ctx);
      if (JobActive(ctx)) mon_CheckJobPaused(ctx);
      ClearJobReasonWhenDone(ctx, c, false);
      if ((ctx->flags & kFlagPollRun) && mon_ShouldStopPolling(ctx)) {
        mon_GivePortMutex(ctx);
        continue;
      }
      if (tcp) {
        if (asked && !OneByteQuiet(ctx, true)) mon_ApplyDeviceIdAnswer(ctx, asked->question);
      } else if (ctx->nodes || ctx->jobsHead) {
        mon_PollOnce(ctx);
      }
      // A printer that stopped answering while the spooler dropped the job:
      // nothing will report that job's end, so it ends here.
      if ((ctx->flags & kFlagNoComm) && JobActive(ctx) && !mon_JobExists(ctx)) mon_FinishJob(ctx, false);
      ClearJobReasonWhenDone(ctx, c, true);
      const DWORD before = GetTickCount();
      // The printer's job table is walked without the port mutex: a printer
      // that answers slowly, stops answering midway or never ends its table
      // must not keep the next job, EndDocPort or ClosePort waiting.
      const bool walk = (ctx->kind & kKindTcp) == kKindTcp && (ctx->nodes || ctx->jobsHead) &&
                        !(ctx->flags & kFlagHeaderDue);
      mon_GivePortMutex(ctx);
      if (walk && !PortStopping(ctx)) mon_TrackTcpIpJobs(ctx);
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

DWORD mon_StepTasksLeft() {
  LeftTasks& l = Left();
  std::lock_guard<std::mutex> hold(l.lock);
  return l.everLeft;
}

DWORD mon_StepTasksRunningLeft() {
  LeftTasks& l = Left();
  std::lock_guard<std::mutex> hold(l.lock);
  return static_cast<DWORD>(l.running);
}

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
  // takes after setting it: a thread started by a notification while the
  // port closes would outlive the join in ClosePort and use the freed port.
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
  const bool quiet = OneByteQuiet(ctx, true);
  if (tcp) {
    // The job table is walked by the polling thread after it has let go of
    // the port mutex.
    if (!quiet) mon_PollDeviceId(ctx);
    return 1;
  }
  bool opened = false;
  if (mon_IsBidiPort(ctx)) {
    mon_OpenOwnJob(ctx, &opened);
    // While a job waits for a printer that has not answered, the job's own
    // writes ask it (between their pauses); asking here too would only hold
    // the port for one more question it does not answer.
    const bool jobAsks = JobActive(ctx) && (ctx->flags & kFlagNoComm);
    if (!quiet && !jobAsks) mon_PollDeviceId(ctx);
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

SnmpWalkLimits mon_JobTableWalkLimits(PortContext*) {
  SnmpWalkLimits limits{kDefaultJobTableRowLimit, kDefaultJobTableWalkMs, nullptr, nullptr};
  // An unreadable setting leaves its default.
  pmc_read_number_setting(kJobTableRowLimitValue, kDefaultJobTableRowLimit, &limits.rowLimit);
  pmc_read_number_setting(kJobTableWalkMsValue, kDefaultJobTableWalkMs, &limits.deadlineMs);
  return limits;
}

namespace {

// The names a followed job may show in the printer's table, in list order.
struct FollowedJob {
  std::string jcid;
  std::string eojName;
};

// The job-table walk of one polling step: the walk and the reads of the
// followed rows' states. It holds a reference to the port's session and a
// copy of the followed jobs' names.
struct TableWalk final : StepTask {
  SnmpSession* snmp = nullptr;
  SnmpWalkLimits limits{};
  std::vector<FollowedJob> followed;
  // The followed rows in table order with their states, as read.
  std::vector<std::pair<std::string, LONG>> rows;
  BOOL walked = FALSE;
  bool mine = false;  // the session's walk results are this walk's
  ~TableWalk() override {
    if (mine) mon_SnmpClearWalkResults(snmp);
    mon_SnmpClose(snmp);
  }
  void Run() override;
};

bool WalkCancelled(void* arg) { return static_cast<TableWalk*>(arg)->cancel.load(); }

// The job the list would find for a name (as mon_FindJobNodeByJcid does):
// a later job only once the one before it has shown its start.
FollowedJob* FindFollowed(std::vector<FollowedJob>& jobs, const char* name) {
  if (std::strlen(name) < kJobTableNameMin) return nullptr;
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i].jcid != name && jobs[i].eojName != name) continue;
    return i == 0 || jobs[i - 1].jcid.empty() ? &jobs[i] : nullptr;
  }
  return nullptr;
}

void TableWalk::Run() {
  TableWalk* w = this;
  const DWORD start = GetTickCount();
  w->walked = mon_SnmpWalk(w->snmp, kSnmpJobNameColumn, &w->limits);
  char name[kSnmpTextSize], oid[kSnmpTextSize];
  while (w->walked && !w->cancel && GetTickCount() - start < w->limits.deadlineMs &&
         mon_SnmpNextWalkResult(w->snmp, name, nullptr, nullptr, oid)) {
    const size_t length = std::strlen(oid);
    if (length > kJobColumnDigitAt && oid[kJobColumnDigitAt] == kJobNextColumnDigit) break;
    if (!name[0] || length <= kJobColumnDigitAt || oid[kJobColumnDigitAt] != kJobNameColumnDigit) continue;
    FollowedJob* job = FindFollowed(w->followed, name);
    if (!job) continue;
    oid[kJobColumnDigitAt] = kJobStateColumnDigit;
    LONG state = 0;
    if (!mon_SnmpGet(w->snmp, nullptr, &state, oid)) break;
    w->rows.emplace_back(name, state);
    // As the list will see it: the job's start is reported (its identity used
    // up), and a job still printing ends the walk.
    if (job->jcid == name) {
      job->jcid.clear();
      if (state != kJobStateDone && state != kJobStateAborted) break;
    }
  }
  mon_SnmpClearWalkResults(w->snmp);
  w->snmp->walking = false;
}

}  // namespace

BOOL mon_TrackTcpIpJobs(PortContext* ctx) {
  PortClients* c = ctx->clients;
  if (!c) return FALSE;
  std::unique_ptr<TableWalk, TaskReleaser> w(new (std::nothrow) TableWalk());
  if (!w) return FALSE;
  w->limits = mon_JobTableWalkLimits(ctx);
  w->limits.stop = WalkCancelled;
  w->limits.stopArg = w.get();
  // The port's session (the device-ID poll replaces it when the address
  // changes) and the names to look for, taken under the port lock.
  mon_EnterLock(ctx);
  w->snmp = mon_SnmpAddRef(c->snmp);
  for (JobNode* n = ctx->jobsHead; n; n = n->next) w->followed.push_back({n->jcid, n->eojName});
  mon_LeaveLock(ctx);
  // A walk left by an earlier polling thread that is still waiting for the
  // printer keeps the session's rows: this step does without.
  bool idle = false;
  if (!w->snmp || !w->snmp->walking.compare_exchange_strong(idle, true)) {
    w->refs = 1;
    return FALSE;
  }
  w->mine = true;
  if (!RunTask(ctx, w.get())) return FALSE;
  const BOOL walked = w->walked;
  mon_EnterLock(ctx);
  for (const auto& [name, state] : w->rows) {
    const bool ended = state == kJobStateDone || state == kJobStateAborted;
    // Looked up again: the job may have ended elsewhere while the printer
    // was asked.
    if (JobNode* job = mon_FindJobNodeByJcid(ctx, name.c_str())) {
      if (ended) job->flags |= kJobNodeFinished;
      if (name == job->jcid) {
        ReportJob(ctx, job, false);
        if (ended) mon_PushChangedStatusVars(ctx);
      }
    }
  }
  w.reset();
  mon_PushChangedStatusVars(ctx);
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
