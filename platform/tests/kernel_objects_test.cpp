// Threads, events, mutexes and waits: single objects, wait-any and wait-all
// over mixed objects, named objects in another copy of the platform and in
// another process, and the time scale.
#include <gtest/gtest.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"

extern char** environ;

namespace {

// Closes a handle at the end of a scope.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle) {}
  ~Handle() {
    if (h) CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  operator HANDLE() const { return h; }
};

// Puts the platform's time scale back at the end of a test.
struct ScaleGuard {
  ~ScaleGuard() { tarn_SetTimeScale(0); }
};

DWORD WINAPI ReturnParameter(LPVOID p) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(p)); }

// Waits until the event is set, then answers 7.
DWORD WINAPI WaitForEventThenReturn(LPVOID event) { return WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0 ? 7 : 0; }

// Takes the mutex and ends holding it.
DWORD WINAPI TakeMutexAndEnd(LPVOID mutex) { return WaitForSingleObject(mutex, 0); }

HANDLE StartThread(LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD flags = 0, DWORD* id = nullptr) {
  return CreateThread(nullptr, 0, routine, parameter, flags, id);
}

// Runs a peer process of the same data directory (`program`, started through
// `wrapper` when that is not empty); answers its exit code.
int RunProgram(const char* wrapper, const char* program, const std::vector<std::string>& args) {
  std::vector<std::string> words;
  if (*wrapper) words.push_back(wrapper);
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The peer built as this test program is (32-bit programs may need the emulator).
int RunPeer(const std::vector<std::string>& args) {
#ifdef TARN_RUN32
  return RunProgram(TARN_RUN32, TARNPLAT_SYNC_PEER, args);
#else
  return RunProgram("", TARNPLAT_SYNC_PEER, args);
#endif
}

// --- waits over mixed objects ----------------------------------------------------------

TEST(Waits, WaitAnyAnswersTheLowestIndexThatCanBeTaken) {
  // Four objects of three kinds; each case makes some of them ready.
  struct Case {
    bool eventA, mutexFree, threadEnded, eventB;
    DWORD expected;
  };
  const Case cases[] = {
      {false, false, false, true, WAIT_OBJECT_0 + 3}, {false, false, true, true, WAIT_OBJECT_0 + 2},
      {false, true, true, true, WAIT_OBJECT_0 + 1},   {true, true, true, true, WAIT_OBJECT_0 + 0},
      {false, false, false, false, WAIT_TIMEOUT},
  };
  for (const Case& c : cases) {
    Handle eventA(CreateEventW(nullptr, TRUE, c.eventA, nullptr));
    Handle eventB(CreateEventW(nullptr, TRUE, c.eventB, nullptr));
    Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    Handle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // Another thread holds the mutex unless the case wants it free.
    std::atomic<bool> held{false};
    std::thread holder;
    if (!c.mutexFree) {
      holder = std::thread([&] {
        WaitForSingleObject(mutex, INFINITE);
        held = true;
        WaitForSingleObject(release, INFINITE);
        ReleaseMutex(mutex);
      });
      while (!held) std::this_thread::yield();
    }
    Handle gate(CreateEventW(nullptr, TRUE, c.threadEnded, nullptr));
    Handle thread(StartThread(WaitForEventThenReturn, gate.h));
    if (c.threadEnded) {
      ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
    }
    const HANDLE all[] = {eventA, mutex, thread, eventB};
    EXPECT_EQ(WaitForMultipleObjects(4, all, FALSE, 0), c.expected)
        << c.eventA << c.mutexFree << c.threadEnded << c.eventB;
    if (c.expected == WAIT_OBJECT_0 + 1) {
      EXPECT_TRUE(ReleaseMutex(mutex));  // it was taken
    }
    SetEvent(gate);
    SetEvent(release);
    if (holder.joinable()) holder.join();
    EXPECT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
  }
}

TEST(Waits, WaitAllTakesEverythingAtOnceOrNothing) {
  Handle autoEvent(CreateEventW(nullptr, FALSE, TRUE, nullptr));
  Handle manualEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
  const HANDLE all[] = {autoEvent, manualEvent, mutex};
  // One not ready: nothing is taken, the auto-reset event stays set.
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);  // (and now reset)
  // A thread makes the last one ready while we wait.
  SetEvent(autoEvent);
  std::thread setter([&] {
    Sleep(20);
    SetEvent(manualEvent);
  });
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 30000), WAIT_OBJECT_0);
  setter.join();
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);     // taken
  EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);  // stays set
  EXPECT_TRUE(ReleaseMutex(mutex));                                // held by the wait-all, once
  EXPECT_FALSE(ReleaseMutex(mutex));

  // One object twice cannot be taken all at once.
  const HANDLE twice[] = {manualEvent, manualEvent};
  SetLastError(0);
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);  // wait-any may
}

TEST(Waits, RefuseBadArguments) {
  Handle event(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
  int notAHandle = 0;
  struct Case {
    const char* what;
    std::vector<HANDLE> handles;
    DWORD error;
  };
  const Case cases[] = {
      {"no handles", {}, ERROR_INVALID_PARAMETER},
      {"too many", std::vector<HANDLE>(MAXIMUM_WAIT_OBJECTS + 1, event.h), ERROR_INVALID_PARAMETER},
      {"null", {event.h, nullptr}, ERROR_INVALID_HANDLE},
      {"not a handle", {event.h, &notAHandle}, ERROR_INVALID_HANDLE},
      {"pseudo handle", {GetCurrentThread()}, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(c.handles.size()), c.handles.data(), FALSE, 0), WAIT_FAILED)
        << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  EXPECT_EQ(WaitForMultipleObjects(1, nullptr, FALSE, 0), WAIT_FAILED);
  // Handles of one kind are refused by the calls of another.
  SetLastError(0);
  EXPECT_FALSE(SetEvent(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(ReleaseMutex(event));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // A closed handle is gone.
  HANDLE closed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_TRUE(CloseHandle(closed));
  EXPECT_FALSE(CloseHandle(closed));
  EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
}

// A time-out is scaled; INFINITE stays infinite.
TEST(Waits, TimeOutsFollowTheTimeScale) {
  ScaleGuard guard;
  Handle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  tarn_SetTimeScale(0.001);  // 30000 ms become 30 ms
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 30000), WAIT_TIMEOUT);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, std::chrono::seconds(15));  // far below the unscaled wait
  EXPECT_GE(elapsed, std::chrono::milliseconds(29));

  std::thread setter([&] {
    Sleep(100000);  // 100 ms at this scale: longer than any scaled rounding of INFINITE could be
    SetEvent(event);
  });
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  setter.join();
}

// --- events ------------------------------------------------------------------------------

TEST(Events, AutoResetReleasesOneWaiterPerSet) {
  Handle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  HANDLE threads[3];
  for (HANDLE& t : threads) {
    t = StartThread(WaitForEventThenReturn, event.h);
    ASSERT_NE(t, nullptr);
  }
  for (int released = 1; released <= 3; ++released) {
    ASSERT_TRUE(SetEvent(event));
    // Exactly one more thread ends: it may be any of them.
    int ended = 0;
    for (int spin = 0; spin < 3000 && ended < released; ++spin) {
      ended = 0;
      for (HANDLE t : threads) ended += WaitForSingleObject(t, 0) == WAIT_OBJECT_0;
      if (ended < released) Sleep(10);
    }
    Sleep(50);
    ended = 0;
    for (HANDLE t : threads) ended += WaitForSingleObject(t, 0) == WAIT_OBJECT_0;
    EXPECT_EQ(ended, released);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // the set went to the waiter
  }
  for (HANDLE t : threads) {
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(t);
  }
}

TEST(Events, ManualResetReleasesEveryWaiterAndStaysSet) {
  Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE threads[3];
  for (HANDLE& t : threads) t = StartThread(WaitForEventThenReturn, event.h);
  EXPECT_EQ(WaitForMultipleObjects(3, threads, FALSE, 20), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(event));
  EXPECT_EQ(WaitForMultipleObjects(3, threads, TRUE, 30000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  for (HANDLE t : threads) CloseHandle(t);
}

// --- mutexes ------------------------------------------------------------------------------

TEST(Mutexes, OwnerTakesAgainAndReleasesAsOften) {
  Handle mutex(CreateMutexW(nullptr, TRUE, nullptr));  // held by this thread from the start
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  auto otherTakes = [&] {
    DWORD r = 0;
    std::thread([&] {
      r = WaitForSingleObject(mutex, 0);
      if (r == WAIT_OBJECT_0) ReleaseMutex(mutex);
    }).join();
    return r;
  };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(otherTakes(), WAIT_TIMEOUT) << i;
    EXPECT_TRUE(ReleaseMutex(mutex)) << i;
  }
  EXPECT_EQ(otherTakes(), WAIT_OBJECT_0);
  // Releasing a mutex this thread does not hold is refused.
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
}

// A mutex whose owner thread ended holding it goes to the next waiter, which
// learns of it; the thread may be the platform's or any other.
TEST(Mutexes, AbandonedWhenTheOwnerThreadEnds) {
  for (bool platformThread : {true, false}) {
    Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    if (platformThread) {
      Handle t(StartThread(TakeMutexAndEnd, mutex.h));
      ASSERT_EQ(WaitForSingleObject(t, 30000), WAIT_OBJECT_0);
      DWORD code = 1;
      GetExitCodeThread(t, &code);
      ASSERT_EQ(code, WAIT_OBJECT_0);
    } else {
      std::thread([&] { ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); }).join();
    }
    EXPECT_EQ(WaitForSingleObject(mutex, 30000), WAIT_ABANDONED_0) << platformThread;
    // Now this thread holds it, once.
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // plain from now on
    EXPECT_TRUE(ReleaseMutex(mutex));
  }
}

// A waiter already asleep learns of the abandonment too, at the index of the mutex.
TEST(Mutexes, SleepingWaiterSeesTheAbandonment) {
  Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
  Handle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  Handle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Handle held(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread owner([&] {
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    SetEvent(held);
    WaitForSingleObject(go, INFINITE);  // ends holding the mutex
  });
  // The owner must hold the mutex before this thread waits for it: on a busy
  // machine a fixed pause is not enough and this thread took it first.
  EXPECT_EQ(WaitForSingleObject(held, 30000), WAIT_OBJECT_0);
  std::thread ender([&] {
    Sleep(30);
    SetEvent(go);
  });
  const HANDLE both[] = {event, mutex};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 30000), WAIT_ABANDONED_0 + 1);
  owner.join();
  ender.join();
  EXPECT_TRUE(ReleaseMutex(mutex));
}

// --- threads --------------------------------------------------------------------------------

struct StartRecord {
  std::atomic<bool> ran{false};
  std::atomic<DWORD> id{0};
  std::atomic<int> priority{99};
  std::atomic<size_t> stack{0};
};

DWORD WINAPI RecordStart(LPVOID p) {
  auto* r = static_cast<StartRecord*>(p);
  r->id = GetCurrentThreadId();
  r->priority = GetThreadPriority(GetCurrentThread());
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    size_t size = 0;
    pthread_attr_getstacksize(&attr, &size);
    r->stack = size;
    pthread_attr_destroy(&attr);
  }
  r->ran = true;
  return 42;
}

TEST(Threads, SuspendedThreadStartsOnResume) {
  StartRecord record;
  DWORD id = 0;
  Handle t(StartThread(RecordStart, &record, CREATE_SUSPENDED, &id));
  ASSERT_NE(t.h, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(GetThreadId(t), id);
  // Set before it runs, as the caller of a suspended thread does.
  ASSERT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_LOWEST));
  EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
  EXPECT_FALSE(record.ran);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));

  EXPECT_EQ(ResumeThread(t), 1u);
  ASSERT_EQ(WaitForSingleObject(t, 30000), WAIT_OBJECT_0);
  EXPECT_TRUE(record.ran);
  EXPECT_EQ(record.id, id);
  EXPECT_EQ(record.priority, THREAD_PRIORITY_LOWEST);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(ResumeThread(t), 0u);  // not suspended any more
}

// A thread counts as ended once it has left every instruction of the
// platform: whoever waited for it may unload the module holding them.
TEST(Threads, EndedThreadHasLeft) {
  for (int i = 0; i < 20; ++i) {
    DWORD id = 0;
    Handle t(StartThread(ReturnParameter, nullptr, 0, &id));
    ASSERT_EQ(WaitForSingleObject(t, 30000), WAIT_OBJECT_0);
    errno = 0;
    EXPECT_EQ(syscall(SYS_tgkill, getpid(), id, 0), -1) << i;
    EXPECT_EQ(errno, ESRCH) << i;
  }
}

TEST(Threads, StackIsAtLeastWhatWasAskedAndNeverSmall) {
  struct Case {
    SIZE_T asked;
    size_t atLeast;
  };
  const Case cases[] = {{0, 1u << 20}, {0x4000, 1u << 20}, {4u << 20, 4u << 20}};
  for (const Case& c : cases) {
    StartRecord record;
    Handle t(CreateThread(nullptr, c.asked, RecordStart, &record, 0, nullptr));
    ASSERT_EQ(WaitForSingleObject(t, 30000), WAIT_OBJECT_0);
    EXPECT_GE(record.stack.load(), c.atLeast) << c.asked;
  }
}

TEST(Threads, PriorityIsKeptWithinTheRange) {
  Handle gate(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Handle t(StartThread(WaitForEventThenReturn, gate.h));
  const int good[] = {THREAD_PRIORITY_IDLE,   THREAD_PRIORITY_LOWEST,  THREAD_PRIORITY_BELOW_NORMAL,
                      THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL};
  for (HANDLE h : {t.h, GetCurrentThread()}) {
    for (int p : good) {
      EXPECT_TRUE(SetThreadPriority(h, p)) << p;
      EXPECT_EQ(GetThreadPriority(h), p);
    }
    for (int p : {3, -3, 14, -16, 100}) {
      SetLastError(0);
      EXPECT_FALSE(SetThreadPriority(h, p)) << p;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
      EXPECT_EQ(GetThreadPriority(h), THREAD_PRIORITY_TIME_CRITICAL);  // unchanged
    }
    EXPECT_TRUE(SetThreadPriority(h, THREAD_PRIORITY_NORMAL));
  }
  EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);
  EXPECT_FALSE(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr));
  SetEvent(gate);
  EXPECT_EQ(WaitForSingleObject(t, 30000), WAIT_OBJECT_0);
}

// Objects and threads give back everything once their handles are closed
// and the threads have ended, also when the handle is closed first.
TEST(Threads, NothingIsKeptAfterTheHandlesAreClosed) {
  const std::size_t before = tarn_CountKernelObjects();
  for (int i = 0; i < 50; ++i) {
    HANDLE t = StartThread(ReturnParameter, reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(i)));
    ASSERT_NE(t, nullptr);
    if (i % 2) {
      ASSERT_EQ(WaitForSingleObject(t, 30000), WAIT_OBJECT_0);
    }
    CloseHandle(t);
    CloseHandle(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    CloseHandle(CreateMutexW(nullptr, TRUE, nullptr));
  }
  // Threads whose handles went first end and free themselves.
  for (int i = 0; i < 3000 && tarn_CountKernelObjects() != before; ++i) Sleep(10);
  EXPECT_EQ(tarn_CountKernelObjects(), before);
  // One that is still running is kept until it ends.
  Handle gate(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE t = StartThread(WaitForEventThenReturn, gate.h);
  EXPECT_EQ(tarn_CountKernelObjects(), before + 2);
  CloseHandle(t);
  EXPECT_EQ(tarn_CountKernelObjects(), before + 2);  // it still runs
  SetEvent(gate);
  for (int i = 0; i < 3000 && tarn_CountKernelObjects() != before + 1; ++i) Sleep(10);
  EXPECT_EQ(tarn_CountKernelObjects(), before + 1);  // the gate alone
}

// A device wait of the platform's own (as a port monitor's question): it
// ends when the thread's wait is cancelled, or when `letGo` is set (a hang
// guard's way out); answers 1 when it was cancelled.
struct CancellableWait {
  std::atomic<bool> in{false}, letGo{false};
  static DWORD WINAPI Run(LPVOID p) {
    auto* w = static_cast<CancellableWait*>(p);
    tarn_BeginCancellableIo();
    w->in = true;
    while (!tarn_IoCancelled() && !w->letGo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool cancelled = tarn_IoCancelled();
    tarn_EndCancellableIo();
    // A later wait starts uncancelled.
    tarn_BeginCancellableIo();
    const bool carried = tarn_IoCancelled();
    tarn_EndCancellableIo();
    return cancelled && !carried ? 1 : 0;
  }
};

// CancelSynchronousIo ends the wait a thread is in, through a handle of its
// own (DuplicateHandle of GetCurrentThread()) as well as CreateThread's; a
// thread in no wait has nothing to cancel, and nothing is kept for later.
TEST(Threads, ACancelEndsTheWaitTheThreadIsIn) {
  // In no wait: nothing to cancel, here or in another thread.
  EXPECT_FALSE(CancelSynchronousIo(GetCurrentThread()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  Handle gate(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Handle idle(StartThread(WaitForEventThenReturn, gate.h));
  ASSERT_NE(idle.h, nullptr);
  EXPECT_FALSE(CancelSynchronousIo(idle));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  SetEvent(gate);
  EXPECT_EQ(WaitForSingleObject(idle, 30000), WAIT_OBJECT_0);
  EXPECT_FALSE(CancelSynchronousIo(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  CancellableWait w;
  Handle t(StartThread(CancellableWait::Run, &w));
  ASSERT_NE(t.h, nullptr);
  for (int i = 0; i < 30000 && !w.in; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(w.in);
  // The thread as another handle names it.
  HANDLE second = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), t, GetCurrentProcess(), &second, 0, FALSE, DUPLICATE_SAME_ACCESS));
  Handle other(second);
  EXPECT_EQ(GetThreadId(other), GetThreadId(t));
  EXPECT_TRUE(CancelSynchronousIo(other));
  const bool ended = WaitForSingleObject(t, 30000) == WAIT_OBJECT_0;
  w.letGo = true;  // the hang guard's way out
  ASSERT_TRUE(ended);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 1u) << "the wait ended otherwise than cancelled, or the cancel was kept for the next one";
}

// A thread's own handle from GetCurrentThread(): the same thread, usable
// from elsewhere and closed on its own, whoever made the thread.
DWORD WINAPI OwnHandleOfTheThread(LPVOID out) {
  return DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), static_cast<HANDLE*>(out), 0,
                         FALSE, DUPLICATE_SAME_ACCESS)
             ? GetCurrentThreadId()
             : 0;
}

TEST(Threads, ARealHandleOfTheCallingThread) {
  const std::size_t before = tarn_CountKernelObjects();
  HANDLE own = nullptr;
  {
    Handle t(StartThread(OwnHandleOfTheThread, &own));
    ASSERT_NE(t.h, nullptr);
    ASSERT_EQ(WaitForSingleObject(t, 30000), WAIT_OBJECT_0);
    DWORD id = 0;
    ASSERT_TRUE(GetExitCodeThread(t, &id));
    ASSERT_NE(id, 0u);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(GetThreadId(own), id);
    EXPECT_EQ(WaitForSingleObject(own, 0), WAIT_OBJECT_0) << "the handle names the ended thread";
  }
  EXPECT_TRUE(CloseHandle(own));
  EXPECT_EQ(tarn_CountKernelObjects(), before);
  // This test's thread, which the platform did not make, has one as well:
  // it runs.
  HANDLE mine = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mine, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  Handle held(mine);
  EXPECT_EQ(GetThreadId(mine), GetCurrentThreadId());
  EXPECT_EQ(WaitForSingleObject(mine, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(mine, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  HANDLE closing = reinterpret_cast<HANDLE>(1);
  EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &closing, 0, FALSE,
                               DUPLICATE_CLOSE_SOURCE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(closing, nullptr);
}

// What a thread the platform did not make does and is asked, in order: it
// sets its priority, hands out a handle of its own, reads back the priority
// another thread set through that handle, waits cancellably until the wait
// is cancelled, and ends when let go. Every step waits at most a hang guard.
struct OutsideThread {
  static constexpr DWORD kGuardMs = 60000;
  Handle ready{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  Handle ask{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  Handle end{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  HANDLE own = nullptr;
  DWORD id = 0;
  std::atomic<bool> in{false}, out{false}, letGo{false}, cancelled{false};
  std::atomic<int> priorityRead{THREAD_PRIORITY_ERROR_RETURN};
  BOOL prioritySet = FALSE;

  void Run() {
    prioritySet = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    id = GetCurrentThreadId();
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
      own = nullptr;
    SetEvent(ready);
    WaitForSingleObject(ask, kGuardMs);
    priorityRead = GetThreadPriority(GetCurrentThread());
    tarn_BeginCancellableIo();
    in = true;
    while (!tarn_IoCancelled() && !letGo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cancelled = tarn_IoCancelled();
    tarn_EndCancellableIo();
    out = true;
    WaitForSingleObject(end, kGuardMs);
  }
  static void* RunPthread(void* self) {
    static_cast<OutsideThread*>(self)->Run();
    return nullptr;
  }
};

// A thread the platform did not make (a std::thread, another library's
// detached pthread) gets a thread object on its first need, as every thread
// has one on Windows: a real handle of its own, one priority whichever
// handle sets it, a cancellable wait another thread cancels, and a handle
// that is signalled once the thread has ended; the object goes with the
// thread and its last handle.
TEST(Threads, AThreadThePlatformDidNotMakeHasAnObjectOfItsOwn) {
  struct Starter {
    const char* name;
    // Starts the thread; answers a way to join it (nothing for a detached one).
    std::function<std::function<void()>(OutsideThread*)> start;
  };
  const Starter starters[] = {
      {"std::thread",
       [](OutsideThread* o) {
         auto t = std::make_shared<std::thread>([o] { o->Run(); });
         return std::function<void()>([t] { t->join(); });
       }},
      {"detached pthread",
       [](OutsideThread* o) {
         pthread_t t;
         pthread_attr_t attr;
         pthread_attr_init(&attr);
         pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
         EXPECT_EQ(pthread_create(&t, &attr, OutsideThread::RunPthread, o), 0);
         pthread_attr_destroy(&attr);
         return std::function<void()>([] {});
       }},
  };
  for (const Starter& starter : starters) {
    SCOPED_TRACE(starter.name);
    OutsideThread o;
    const std::size_t before = tarn_CountKernelObjects();
    std::function<void()> join = starter.start(&o);
    const bool ready = WaitForSingleObject(o.ready, OutsideThread::kGuardMs) == WAIT_OBJECT_0;
    // Whatever happens, the thread is let go to its end.
    auto finish = [&] {
      o.letGo = true;
      SetEvent(o.ask);
      SetEvent(o.end);
    };
    if (!ready || !o.own) {
      finish();
      join();
      FAIL() << "the thread got no handle of its own";
    }
    Handle own(o.own);
    EXPECT_TRUE(o.prioritySet);
    EXPECT_EQ(tarn_CountKernelObjects(), before + 1) << "one object for the thread, whatever its handles";
    EXPECT_EQ(GetThreadId(own), o.id);
    EXPECT_EQ(GetThreadPriority(own), THREAD_PRIORITY_BELOW_NORMAL) << "the priority the thread gave itself";
    EXPECT_TRUE(SetThreadPriority(own, THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(WaitForSingleObject(own, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "it runs";
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(own, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    // Not yet in a wait: nothing to cancel, and nothing kept for it.
    EXPECT_FALSE(CancelSynchronousIo(own));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
    SetEvent(o.ask);
    for (int i = 0; i < 6000 && !o.in; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(o.in);
    EXPECT_TRUE(CancelSynchronousIo(own));
    for (int i = 0; i < 6000 && !o.out; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool out = o.out;
    o.letGo = true;  // the hang guard's way out
    for (int i = 0; i < 6000 && !o.out; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(out && o.cancelled) << "the wait ended otherwise than cancelled";
    EXPECT_EQ(o.priorityRead, THREAD_PRIORITY_HIGHEST) << "the priority set through its handle";
    EXPECT_EQ(WaitForSingleObject(own, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "it still runs";
    // Let go, it ends: a wait on its handle (not a join) sees it, once the
    // thread has left.
    SetEvent(o.end);
    EXPECT_EQ(WaitForSingleObject(own, OutsideThread::kGuardMs), WAIT_OBJECT_0);
    errno = 0;
    EXPECT_EQ(syscall(SYS_tgkill, getpid(), o.id, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_TRUE(GetExitCodeThread(own, &code));
    EXPECT_EQ(code, 0u);
    finish();
    join();
    EXPECT_TRUE(CloseHandle(own.h));
    own.h = nullptr;
    EXPECT_EQ(tarn_CountKernelObjects(), before) << "the object stayed after the thread and its handle went";
  }
  // A thread that waited cancellably and set its priority, without a handle
  // anyone kept: its object goes with it.
  const std::size_t before = tarn_CountKernelObjects();
  std::thread([] {
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_LOWEST);
    tarn_BeginCancellableIo();
    EXPECT_FALSE(tarn_IoCancelled());
    tarn_EndCancellableIo();
  }).join();
  EXPECT_EQ(tarn_CountKernelObjects(), before);
  // Another new thread starts at the normal priority.
  std::thread([] { EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL); }).join();
}

// A program returning from main while threads wait for its main thread's
// own handle, the main thread in a cancellable wait: the main thread's
// object ends with it at exit, and the program ends cleanly (a sanitizer
// build reports nothing).
TEST(Threads, AProgramEndsWhileItsMainThreadIsWatched) {
  tarn::testing::TempRoot root;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(RunPeer({"end-watched", "-"}), 0) << i;
}

// --- named objects ---------------------------------------------------------------------------

class NamedObjects : public ::testing::Test {
 protected:
  tarn::testing::TempRoot root_;
};

TEST_F(NamedObjects, OneObjectPerNameWithOrWithoutGlobal) {
  Handle a(CreateEventW(nullptr, TRUE, FALSE, u"Global\\TarnTest:Event"));
  ASSERT_NE(a.h, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  Handle b(CreateEventW(nullptr, FALSE, TRUE, u"TarnTest:Event"));  // arguments not applied
  ASSERT_NE(b.h, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  Handle c(OpenEventA(EVENT_ALL_ACCESS, FALSE, "Local\\TarnTest:Event"));
  ASSERT_NE(c.h, nullptr);
  EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(b));
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_OBJECT_0);  // manual reset, as created

  struct Case {
    const char* what;
    HANDLE (*call)();
    DWORD error;
  };
  static const std::u16string tooLong(MAX_PATH + 1, u'x');
  const Case cases[] = {
      {"other case", [] { return OpenEventW(EVENT_ALL_ACCESS, FALSE, u"tarntest:event"); }, ERROR_FILE_NOT_FOUND},
      {"missing", [] { return OpenEventW(EVENT_ALL_ACCESS, FALSE, u"TarnTest:None"); }, ERROR_FILE_NOT_FOUND},
      {"other kind", [] { return OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"TarnTest:Event"); }, ERROR_INVALID_HANDLE},
      {"other kind made", [] { return CreateMutexW(nullptr, FALSE, u"TarnTest:Event"); }, ERROR_INVALID_HANDLE},
      {"no name", [] { return OpenEventW(EVENT_ALL_ACCESS, FALSE, nullptr); }, ERROR_INVALID_PARAMETER},
      {"prefix alone", [] { return OpenEventW(EVENT_ALL_ACCESS, FALSE, u"Global\\"); }, ERROR_INVALID_NAME},
      {"too long", [] { return CreateEventW(nullptr, TRUE, FALSE, tooLong.c_str()); }, ERROR_FILENAME_EXCED_RANGE},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    HANDLE h = c.call();
    EXPECT_EQ(h, nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
    if (h) CloseHandle(h);
  }
}

TEST_F(NamedObjects, NameGoesWithTheLastHandle) {
  HANDLE a = CreateMutexA(nullptr, FALSE, "TarnTest:Mutex");
  ASSERT_NE(a, nullptr);
  HANDLE b = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"TarnTest:Mutex");
  ASSERT_NE(b, nullptr);
  CloseHandle(a);
  Handle c(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"TarnTest:Mutex"));
  EXPECT_NE(c.h, nullptr);  // b still holds it
  CloseHandle(b);
  CloseHandle(c.h);
  c.h = nullptr;
  EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"TarnTest:Mutex"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Another module's copy of the platform: named events are the same objects,
// and a handle one copy made is one the other signals and closes.
TEST_F(NamedObjects, SeenByAnotherCopyOfThePlatform) {
  setenv("TARN_MODULE_PATH", TARNPLAT_TESTMOD_DIR, 1);
  HMODULE m = LoadLibraryW(u"tarnplat_testmod.dll");
  ASSERT_NE(m, nullptr);
  auto setNamed = reinterpret_cast<BOOL (*)(LPCWSTR)>(GetProcAddress(m, "TestMod_SetNamedEvent"));
  auto createTheirs = reinterpret_cast<HANDLE (*)(BOOL, LPCWSTR)>(GetProcAddress(m, "TestMod_CreateEvent"));
  auto setTheirs = reinterpret_cast<BOOL (*)(HANDLE)>(GetProcAddress(m, "TestMod_SetEvent"));
  auto closeTheirs = reinterpret_cast<BOOL (*)(HANDLE)>(GetProcAddress(m, "TestMod_CloseHandle"));
  ASSERT_TRUE(setNamed && createTheirs && setTheirs && closeTheirs);

  Handle named(CreateEventW(nullptr, FALSE, FALSE, u"Global\\TarnTest:Copies"));
  EXPECT_FALSE(setNamed(u"TarnTest:Missing"));
  std::thread([&] { EXPECT_TRUE(setNamed(u"Global\\TarnTest:Copies")); }).join();
  EXPECT_EQ(WaitForSingleObject(named, 30000), WAIT_OBJECT_0);

  // Their unnamed event, our wait; our event, their set; their close of ours.
  HANDLE theirs = createTheirs(FALSE, nullptr);
  ASSERT_NE(theirs, nullptr);
  std::thread setter([&] {
    Sleep(20);
    SetEvent(theirs);
  });
  EXPECT_EQ(WaitForSingleObject(theirs, 30000), WAIT_OBJECT_0);
  setter.join();
  HANDLE ours = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_TRUE(setTheirs(ours));
  EXPECT_EQ(WaitForSingleObject(ours, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(closeTheirs(ours));
  EXPECT_FALSE(CloseHandle(ours));
  EXPECT_TRUE(CloseHandle(theirs));

  // A thread the platform did not make has one object in every copy: the
  // one their copy gave it is the one ours cancels and sees end, after
  // their module was unloaded (the thread's end still runs its code).
  auto ownThread = reinterpret_cast<HANDLE (*)()>(GetProcAddress(m, "TestMod_OwnThreadHandle"));
  ASSERT_NE(ownThread, nullptr);
  Handle gate(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const std::size_t before = tarn_CountKernelObjects();
  std::atomic<HANDLE> their{nullptr};
  std::atomic<bool> in{false}, cancelled{false};
  std::thread outside([&] {
    their = ownThread();
    tarn_BeginCancellableIo();
    in = true;
    for (int i = 0; i < 60000 && !tarn_IoCancelled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cancelled = tarn_IoCancelled();
    tarn_EndCancellableIo();
    WaitForSingleObject(gate, 60000);
  });
  for (int i = 0; i < 6000 && !in; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(their.load(), nullptr);
  EXPECT_EQ(tarn_CountKernelObjects(), before + 1) << "one object for the thread in both copies";
  EXPECT_TRUE(CancelSynchronousIo(their));
  FreeLibrary(m);
  SetEvent(gate);
  EXPECT_EQ(WaitForSingleObject(their, 60000), WAIT_OBJECT_0);
  outside.join();
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(CloseHandle(their));
  EXPECT_EQ(tarn_CountKernelObjects(), before);
}

// Another process of the same data directory.
TEST_F(NamedObjects, SeenByAnotherProcess) {
  Handle event(CreateEventW(nullptr, FALSE, FALSE, u"Global\\TarnTest:Process"));
  EXPECT_EQ(RunPeer({"set-event", "TarnTest:Process"}), 0);
  EXPECT_EQ(WaitForSingleObject(event, 30000), WAIT_OBJECT_0);
  EXPECT_EQ(RunPeer({"set-event", "TarnTest:NoSuchEvent"}), 2);

  // The other way: the peer waits while this process sets it (should the
  // peer start late, the auto-reset event stays set until it comes).
  std::thread peer([&] { EXPECT_EQ(RunPeer({"wait-event", "Global\\TarnTest:Process", "30000"}), 0); });
  Sleep(200);
  ASSERT_TRUE(SetEvent(event));
  peer.join();
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // the peer took it

  // A mutex the peer took and ended with is abandoned to this process.
  Handle mutex(CreateMutexW(nullptr, FALSE, u"TarnTest:ProcessMutex"));
  EXPECT_EQ(RunPeer({"hold-mutex", "TarnTest:ProcessMutex"}), 0);
  EXPECT_EQ(WaitForSingleObject(mutex, 30000), WAIT_ABANDONED_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
}

#ifdef TARNPLAT_SYNC_PEER_32
// A 32-bit process maps the same file of named objects.
TEST_F(NamedObjects, SharedWith32BitProcesses) {
  Handle event(CreateEventW(nullptr, FALSE, FALSE, u"Global\\TarnTest:Bits"));
  EXPECT_EQ(RunProgram(TARNPLAT_RUN32, TARNPLAT_SYNC_PEER_32, {"set-event", "TarnTest:Bits"}), 0);
  EXPECT_EQ(WaitForSingleObject(event, 30000), WAIT_OBJECT_0);
  Handle mutex(CreateMutexW(nullptr, FALSE, u"TarnTest:BitsMutex"));
  EXPECT_EQ(RunProgram(TARNPLAT_RUN32, TARNPLAT_SYNC_PEER_32, {"hold-mutex", "TarnTest:BitsMutex"}), 0);
  EXPECT_EQ(WaitForSingleObject(mutex, 30000), WAIT_ABANDONED_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
}
#endif

// A wait over unnamed and named objects wakes for either.
TEST_F(NamedObjects, MixedWaitWakesForEither) {
  Handle named(CreateEventW(nullptr, FALSE, FALSE, u"TarnTest:Mixed"));
  Handle local(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  const HANDLE both[] = {local, named};
  for (int which : {0, 1}) {
    std::thread setter([&] {
      Sleep(30);
      SetEvent(both[which]);
    });
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 30000), WAIT_OBJECT_0 + which);
    setter.join();
  }
  std::thread peer([&] { EXPECT_EQ(RunPeer({"set-event", "TarnTest:Mixed"}), 0); });
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 30000), WAIT_OBJECT_0 + 1);
  peer.join();
}

}  // namespace
