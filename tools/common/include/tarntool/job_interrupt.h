// A print job a tool deletes when the tool is interrupted, so that nothing
// of it is left in the spool folder nor printed.
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "tarnplat/windows.h"

namespace tarntool {

// Takes the interrupts (SIGINT, SIGTERM, SIGHUP) on a thread of its own
// while it lives. The first deletes the job (SetJobW JOB_CONTROL_DELETE):
// the spooler takes no more of its bytes, hands it to no port or output
// (one waiting for a pipe's reader or a stopped printer stops waiting), and
// removes its files once its end lets go of it; the tool goes on to that end
// and fails it, as any deleted job fails (exit status 1). An interrupt before
// the job is known deletes it as soon as it is; one before the tool began
// the job (JobStarting) ends the tool at once, as it would without the
// watch, since nothing of a job is there yet. A second interrupt ends the
// tool at once (exit status 128 + the signal), the job deleted and its files
// gone; the printer gets nothing of it that ends like a whole job.
class JobInterrupt {
 public:
  // Made before the tool starts any thread (the spooler's, the driver's):
  // they inherit the blocked interrupts, and only the watch takes them.
  // `tool` names the tool in what it says; `look`, when given, runs on the
  // watch's thread about every 100 ms while no interrupt comes.
  JobInterrupt(std::string tool, std::u16string printer, std::function<void()> look = {});
  ~JobInterrupt();
  JobInterrupt(const JobInterrupt&) = delete;
  JobInterrupt& operator=(const JobInterrupt&) = delete;

  // The tool begins its job: from now on an interrupt deletes it.
  void JobStarting() { starting_ = true; }
  // The job's number (0: it did not start); deleted at once when an
  // interrupt came first.
  void SetJob(DWORD id);
  // Ends the watch (the interrupts are the process's again); the job has
  // ended.
  void Finish();
  bool Interrupted() const { return interrupted_; }
  DWORD Job() const { return job_; }

 private:
  void Watch();
  void Delete();

  const std::string tool_;
  const std::u16string printer_;
  const std::function<void()> look_;
  sigset_t signals_{}, before_{};
  std::atomic<DWORD> job_{0};
  std::atomic<bool> starting_{false}, interrupted_{false}, done_{false};
  std::thread watcher_;
};

}  // namespace tarntool
