// The idle job-wait thread of a port: while spooled jobs wait on a printer
// whose status is an error and no job is being sent, it polls the device
// every few seconds so the status the user sees follows the printer (and
// binds managers of printers that appeared meanwhile). It ends as soon as a
// job starts, no job waits any more, or it is asked to.
#include <tarnplat/winspool.h>

#include <cstring>

#include "lm_clients.h"
#include "lm_status.h"

namespace tarnlm {
namespace {

bool JobActive(const PortContext* ctx) { return (ctx->flags & kFlagJobActive) != 0; }

bool AnyJobWaiting(PortContext* ctx) {
  mon_EnterLock(ctx);
  bool waiting = false;
  for (PrinterNode* node = ctx->nodes; node && !waiting; node = node->next) {
    if (node->removed) continue;
    HANDLE printer = mon_NodePrinterHandle(node);
    if (!printer) printer = mon_ReopenNodePrinterHandle(ctx, node);
    waiting = mon_CountWaitingJobs(printer) > 0;
  }
  mon_LeaveLock(ctx);
  return waiting;
}

// The port mutex, or the stop event, whichever comes first; true with the mutex.
bool WaitMutexOrStop(PortContext* ctx) {
  if (ctx->kind & kKindShare) return true;
  const HANDLE handles[2] = {ctx->portMutex, ctx->jobWaitStop};
  const DWORD r = WaitForMultipleObjects(2, handles, FALSE, kPortWaitMs);
  return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0;
}

DWORD WINAPI JobWaitThread(LPVOID param) {
  auto* ctx = static_cast<PortContext*>(param);
  mon_RefreshPrinterNodes(ctx);
  mon_SetPollingExtBit(ctx, true);
  bool held = false;
  for (;;) {
    WaitForSingleObject(ctx->jobWaitStop, kJobWaitPauseMs);
    PortClients* c = ctx->clients;
    if (c && c->suspendRequest && JobActive(ctx)) {
      c->suspendRequest = false;
      c->ustatusOffRequest = false;
      break;
    }
    if (!ctx->jobWaitRun || JobActive(ctx) || (ctx->flags & kFlagClosing)) break;
    if (!AnyJobWaiting(ctx)) break;
    // A network printer is asked before the mutex is taken: a job that
    // starts meanwhile does not wait for its agent.
    const bool tcp = (ctx->kind & kKindTcp) == kKindTcp;
    DeviceIdQuestion question;
    if (tcp) {
      mon_PrepareDeviceIdQuestion(ctx, &question);
      mon_AskDeviceId(&question);
    }
    if (!WaitMutexOrStop(ctx)) continue;
    held = true;
    if (!ctx->jobWaitRun || JobActive(ctx) || (ctx->flags & kFlagClosing)) break;
    mon_BindStatusManagers(ctx);
    if (tcp)
      mon_ApplyDeviceIdAnswer(ctx, question);
    else
      mon_PollDeviceId(ctx);
    mon_GivePortMutex(ctx);
    held = false;
  }
  if (!held && !(ctx->flags & kFlagClosing)) held = mon_TakePortMutex(ctx);
  ctx->jobWaitRun = false;
  ctx->jobWaitRunning = false;
  mon_RefreshPrinterNodes(ctx);
  mon_SetPollingExtBit(ctx, false);
  if (held) mon_GivePortMutex(ctx);
  return 0;
}

}  // namespace

BOOL mon_StartJobWaitThread(PortContext* ctx) {
  if (!(ctx->kind & kKindPolled)) return 0;
  mon_EnterLock(ctx);
  if (ctx->flags & kFlagClosing) {
    mon_LeaveLock(ctx);
    return 0;
  }
  if (ctx->jobWaitThread) {
    // One job-wait thread per port: an earlier one is joined only once it
    // has ended.
    if (WaitForSingleObject(ctx->jobWaitThread, 0) != WAIT_OBJECT_0) {
      mon_LeaveLock(ctx);
      return 0;
    }
    CloseHandle(ctx->jobWaitThread);
    ctx->jobWaitThread = nullptr;
  }
  if (!ctx->jobWaitStop) ctx->jobWaitStop = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  BOOL started = 0;
  if (ctx->jobWaitStop) {
    ResetEvent(ctx->jobWaitStop);
    ctx->jobWaitRun = true;
    ctx->jobWaitRunning = true;
    ctx->jobWaitThread = CreateThread(nullptr, kPollThreadStack, JobWaitThread, ctx, 0, nullptr);
    if (ctx->jobWaitThread) {
      SetThreadPriority(ctx->jobWaitThread,
                        mon_FlowControlOn(ctx) ? THREAD_PRIORITY_BELOW_NORMAL : THREAD_PRIORITY_LOWEST);
      started = 1;
    } else {
      ctx->jobWaitRun = false;
      ctx->jobWaitRunning = false;
    }
  }
  mon_LeaveLock(ctx);
  return started;
}

void mon_StopJobWaitThread(PortContext* ctx, DWORD waitMs) {
  mon_EnterLock(ctx);
  HANDLE thread = ctx->jobWaitThread;
  ctx->jobWaitThread = nullptr;
  ctx->jobWaitRun = false;
  if (ctx->jobWaitStop) SetEvent(ctx->jobWaitStop);
  mon_LeaveLock(ctx);
  if (!thread) return;
  if (WaitForSingleObject(thread, waitMs) == WAIT_OBJECT_0) {
    CloseHandle(thread);
    return;
  }
  // Still running: kept, so that the port's close joins it.
  mon_EnterLock(ctx);
  if (!ctx->jobWaitThread) {
    ctx->jobWaitThread = thread;
    thread = nullptr;
  }
  mon_LeaveLock(ctx);
  if (thread) CloseHandle(thread);
}

void mon_SetPollingExtBit(PortContext* ctx, bool on) {
  mon_EnterLock(ctx);
  StatusVariable* row = mon_FindStatusVar(var::kPrinterExtStatus, ctx);
  if (row) {
    DWORD value = 0;
    if (row->data) std::memcpy(&value, row->data, sizeof(value));
    value = on ? (value | kExtPolling) : (value & ~kExtPolling);
    mon_StoreStatusVar(row, &value, sizeof(value), false);
    row->changed = 1;
  }
  mon_LeaveLock(ctx);
  if (row) mon_PushChangedStatusVars(ctx);
}

}  // namespace tarnlm
