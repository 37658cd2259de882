#include "tarntool/job_interrupt.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "tarnplat/tarnspool.h"
#include "tarnplat/winspool.h"

namespace tarntool {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};
// How often the watch looks (and runs its `look`) while no interrupt comes.
constexpr timespec kLook{0, 100 * 1000 * 1000};
// The exit status of a tool a signal ended.
constexpr int kSignalStatusBase = 128;

}  // namespace

JobInterrupt::JobInterrupt(std::string tool, std::u16string printer, std::function<void()> look)
    : tool_(std::move(tool)), printer_(std::move(printer)), look_(std::move(look)) {
  sigemptyset(&signals_);
  for (int s : kInterrupts) sigaddset(&signals_, s);
  pthread_sigmask(SIG_BLOCK, &signals_, &before_);
  watcher_ = std::thread([this] { Watch(); });
}

JobInterrupt::~JobInterrupt() { Finish(); }

void JobInterrupt::SetJob(DWORD id) {
  job_ = id;
  if (interrupted_) Delete();
}

void JobInterrupt::Finish() {
  if (!watcher_.joinable()) return;
  done_ = true;
  watcher_.join();
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void JobInterrupt::Watch() {
  while (!done_) {
    const int signal = sigtimedwait(&signals_, nullptr, &kLook);
    if (signal <= 0) {
      if (look_) look_();
      continue;
    }
    if (interrupted_.exchange(true) || !starting_) {
      // The job (deleted, also when the first interrupt came before its
      // number) leaves nothing behind: its port resets its connection as
      // the process ends, and its files go now.
      if (starting_) {
        Delete();
        tarn_DropDeletedJobsOfEndingProcess();
      }
      std::_Exit(kSignalStatusBase + signal);
    }
    std::fprintf(stderr, "%s: interrupted: deleting the job\n", tool_.c_str());
    Delete();
  }
}

void JobInterrupt::Delete() {
  const DWORD id = job_;
  HANDLE h = nullptr;
  if (!id || !OpenPrinterW(const_cast<LPWSTR>(printer_.c_str()), &h, nullptr)) return;
  SetJobW(h, id, 0, nullptr, JOB_CONTROL_DELETE);
  ClosePrinter(h);
}

}  // namespace tarntool
