// A Sleep a test holds: the thread that asked for it stays in its wait until
// the test lets it go, however short the wait. A test then knows a thread is
// inside a timed wait, and that it stays there, without racing the wait's
// length on a busy machine.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tarn::testing {

class SleepHold {
 public:
  SleepHold() = default;
  SleepHold(const SleepHold&) = delete;
  SleepHold& operator=(const SleepHold&) = delete;
  // Lets a held thread go: a hold must not outlive the test's objects.
  ~SleepHold() { Release(); }

  // Holds the next Sleep of the calling thread (of this copy of the
  // platform): it waits for Release() first, then sleeps as asked.
  void HoldNextSleepOfThisThread();
  // True once a Sleep is held; false when none was within `limit`.
  bool WaitUntilHeld(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return held_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  // Called by Sleep on the held thread.
  void Hold() {
    std::unique_lock<std::mutex> lock(mutex_);
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

}  // namespace tarn::testing
