// The port's call watch: one thread per port that times the job's call in
// progress on the printer and tells the spooler why the job waits once that
// call has run for a polling period (see lm_poll.h).
#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <string>

#include "lm_poll.h"

namespace tarnlm {

struct JobCallWatch {
  // The call in progress: the tick it began at, with kCallTold once the
  // watch has taken it up; 0 when there is none.
  static constexpr ULONGLONG kCallTold = ULONGLONG{1} << 63;
  // A call being marked: not timed yet (its reason is not stored yet).
  static constexpr ULONGLONG kCallMarking = kCallTold;

  PortContext* ctx = nullptr;
  HANDLE thread = nullptr;
  HANDLE wake = nullptr;  // auto-reset: a call began while the watch slept, or the watch ends
  std::atomic<bool> stop{false};
  // The watch waits with no timed call; a call that begins then wakes it.
  std::atomic<bool> asleep{false};
  std::atomic<ULONGLONG> call{0};
  std::atomic<DWORD> reason{0};  // of the call in progress, as PortContext::waitShown
  // Held while the watch tells a call's wait, and by the call's end that
  // waits for that; guards the members below.
  std::mutex tell;
  std::basic_string<WCHAR> printer;  // the job's, as it started
  DWORD jobId = 0;
  bool told = false;  // the call's wait was told to the spooler
};

namespace {

// Tells the spooler why the job waits on `call`, unless that call ended
// meanwhile; the call's end waits for this.
void TellTheCallWaits(JobCallWatch* w, ULONGLONG call) {
  const std::lock_guard<std::mutex> hold(w->tell);
  if (!w->call.compare_exchange_strong(call, call | JobCallWatch::kCallTold)) return;
  const DWORD reason = w->reason.load();
  PortContext* ctx = w->ctx;
  if (ctx->waitShown == reason || !w->jobId || w->printer.empty()) return;
  if (mon_TellJobWaits(w->printer.c_str(), w->jobId, reason)) {
    ctx->waitShown = reason;
    w->told = true;
  }
}

DWORD WINAPI CallWatchThread(LPVOID param) {
  auto* w = static_cast<JobCallWatch*>(param);
  while (!w->stop) {
    const ULONGLONG call = w->call.load();
    if (call == 0 || (call & JobCallWatch::kCallTold)) {
      // Nothing to time until the next call begins. Marked asleep before
      // the call is looked at again: a call that begins meanwhile either is
      // seen here or finds the mark and wakes the watch.
      w->asleep = true;
      if (w->call.load() == call && !w->stop) WaitForSingleObject(w->wake, INFINITE);
      w->asleep = false;
      continue;
    }
    const ULONGLONG now = GetTickCount64();
    const ULONGLONG due = call + kPollQueuedMs;
    if (now < due) {
      // The call may end before then; the one in progress then is looked at.
      WaitForSingleObject(w->wake, static_cast<DWORD>(std::min<ULONGLONG>(due - now, kPollQueuedMs)));
      continue;
    }
    TellTheCallWaits(w, call);
  }
  return 0;
}

JobCallWatch* StartCallWatch(PortContext* ctx) {
  auto* w = new (std::nothrow) JobCallWatch();
  if (!w) return nullptr;
  w->ctx = ctx;
  w->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (w->wake) w->thread = CreateThread(nullptr, kPollThreadStack, CallWatchThread, w, 0, nullptr);
  if (!w->thread) {
    if (w->wake) CloseHandle(w->wake);
    delete w;
    return nullptr;
  }
  return w;
}

}  // namespace

void mon_WatchJobCalls(PortContext* ctx, DWORD jobId) {
  JobCallWatch* w = ctx->callWatch.load();
  if (!w) {
    // Without a thread of its own the job's calls are not timed.
    w = StartCallWatch(ctx);
    if (!w) return;
    ctx->callWatch = w;
  }
  const std::lock_guard<std::mutex> hold(w->tell);
  w->printer = ctx->printerName ? ctx->printerName : u"";
  w->jobId = jobId;
  w->told = false;
}

void mon_EndCallWatch(PortContext* ctx) {
  JobCallWatch* w = ctx->callWatch.exchange(nullptr);
  if (!w) return;
  w->stop = true;
  SetEvent(w->wake);
  WaitForSingleObject(w->thread, INFINITE);
  CloseHandle(w->thread);
  CloseHandle(w->wake);
  delete w;
}

WatchedCall::WatchedCall(PortContext* ctx, DWORD reason) : ctx_(ctx) {
  JobCallWatch* w = ctx->callWatch.load();
  if (!w || !reason || !(ctx->flags & kFlagJobActive)) return;
  // The call is claimed before its reason is stored, so that a call begun
  // within it leaves both alone; the watch times it once its tick is there.
  ULONGLONG none = 0;
  if (!w->call.compare_exchange_strong(none, JobCallWatch::kCallMarking)) return;
  w->reason = reason;
  w->call = std::max<ULONGLONG>(GetTickCount64(), 1) & ~JobCallWatch::kCallTold;
  if (w->asleep.exchange(false)) SetEvent(w->wake);
  watch_ = w;
}

void WatchedCall::End(bool answered) {
  JobCallWatch* w = watch_;
  if (!w) return;
  watch_ = nullptr;
  // A call the watch did not take up ends here: nothing was told.
  if (!(w->call.exchange(0) & JobCallWatch::kCallTold)) return;
  // Taken up: its wait is told (or was not) once the watch lets go.
  const std::lock_guard<std::mutex> hold(w->tell);
  const DWORD reason = w->reason.load();
  if (answered && w->told && ctx_->waitShown == reason && mon_TellJobWaits(w->printer.c_str(), w->jobId, 0)) {
    ctx_->waitShown = 0;
  }
  w->told = false;
}

}  // namespace tarnlm
