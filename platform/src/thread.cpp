// Threads: CreateThread over detached pthreads, suspended start, exit code,
// the priority callers set and read back, a real handle of the calling
// thread and the cancel of its device wait. A thread handle is signalled once
// its routine has returned (kernel_objects.h). A thread the platform did not
// make (the program's main thread, a std::thread, another library's) gets a
// thread object of its own when it first needs one, as every thread has one
// on Windows.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "kernel_objects.h"
#include "tarnplat/tarnplat.h"

namespace {

using namespace tarn::detail::kobj;

// Windows reserves a thread's stack at the program's default (1 MiB) however
// small the commit size asked for; code built with sanitizers needs no less.
constexpr SIZE_T kMinimumStack = 1u << 20;

bool ValidPriority(int priority) {
  return priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL ||
         (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST);
}

bool IsCurrentThreadHandle(HANDLE h) { return h == GetCurrentThread(); }

// The end of a thread as its object records it: the exit code, the handles
// signalled (once the thread has left, see CanTake), the thread's own
// reference given back.
void EndThreadObject(Object* self, DWORD code) {
  self->exitCode = code;
  Lock(&self->own.lock);
  self->own.signalled = 1;
  Unlock(&self->own.lock);
  SetCurrentThreadObject(nullptr);
  NotifyChange();
  Release(self);
}

// The thread object of a thread the platform did not make, ended with the
// thread (its thread_local destructors; the main thread's run at exit,
// before static objects are destroyed). A thread_local of this module keeps
// the module loaded until its destructor has run.
struct OutsideThread {
  Object* object = nullptr;
  ~OutsideThread() {
    outsideEnded = true;
    if (Object* self = object) {
      object = nullptr;
      EndThreadObject(self, 0);
    }
  }
  // Set once the thread is ending: it gets no new object after its own went.
  static thread_local bool outsideEnded;
};
thread_local bool OutsideThread::outsideEnded = false;
thread_local OutsideThread t_outside;

// The calling thread's object, made for a thread the platform did not make
// on its first need; null (last error set) when none can be made or the
// thread is already ending.
Object* EnsureCurrentThreadObject() {
  if (Object* self = CurrentThreadObject()) return self;
  if (OutsideThread::outsideEnded) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Its one reference is the thread's own, given back as the thread ends.
  Object* self = NewObject(kThread);
  if (!self) return nullptr;
  self->priority = THREAD_PRIORITY_NORMAL;
  self->own.ownerPid = CurrentPid();
  self->own.ownerTid = CurrentTid();
  self->threadId = GetCurrentThreadId();
  t_outside.object = self;
  SetCurrentThreadObject(self);
  return self;
}

void* ThreadMain(void* arg) {
  auto* self = static_cast<Object*>(arg);
  SetCurrentThreadObject(self);
  self->own.ownerPid = CurrentPid();  // for waits: ended once this thread is gone
  self->own.ownerTid = CurrentTid();
  __atomic_store_n(&self->threadId, GetCurrentThreadId(), __ATOMIC_SEQ_CST);
  FutexWakeAll(&self->threadId);
  for (;;) {
    const std::uint32_t count = __atomic_load_n(&self->suspendCount, __ATOMIC_SEQ_CST);
    if (count == 0) break;
    FutexWait(&self->suspendCount, count, INFINITE);
  }
  EndThreadObject(self, self->routine(self->parameter));
  return nullptr;
}

}  // namespace

extern "C" {

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                           LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
  if (!lpStartAddress) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Object* t = NewObject(kThread);
  if (!t) return nullptr;
  t->refs = 2;  // the handle and the running thread
  t->routine = lpStartAddress;
  t->parameter = lpParameter;
  t->suspendCount = (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0;
  t->priority = THREAD_PRIORITY_NORMAL;

  const long page = sysconf(_SC_PAGESIZE);
  SIZE_T stack = std::max(dwStackSize, kMinimumStack);
  stack = (stack + static_cast<SIZE_T>(page) - 1) / static_cast<SIZE_T>(page) * static_cast<SIZE_T>(page);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  int err = pthread_attr_setstacksize(&attr, stack);
  pthread_t thread;
  if (err == 0) err = pthread_create(&thread, &attr, ThreadMain, t);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    t->refs = 1;
    Release(t);
    SetLastError(err == EINVAL ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The id is the thread's own (GetCurrentThreadId inside it), known once it runs.
  while (__atomic_load_n(&t->threadId, __ATOMIC_SEQ_CST) == 0) FutexWait(&t->threadId, 0, INFINITE);
  const DWORD id = t->threadId;
  HANDLE h = AddHandle(t);
  if (!h) {
    // No handle for the caller (AddHandle gave its reference back); the
    // thread must still get going and end.
    __atomic_store_n(&t->suspendCount, 0u, __ATOMIC_SEQ_CST);
    FutexWakeAll(&t->suspendCount);
    return nullptr;
  }
  if (lpThreadId) *lpThreadId = id;
  SetLastError(ERROR_SUCCESS);
  return h;
}

DWORD WINAPI ResumeThread(HANDLE hThread) {
  if (IsCurrentThreadHandle(hThread)) return 0;  // a running thread is not suspended
  Object* t = Acquire(hThread, kThread);
  if (!t) return static_cast<DWORD>(-1);
  std::uint32_t previous = __atomic_load_n(&t->suspendCount, __ATOMIC_SEQ_CST);
  while (previous != 0 && !__atomic_compare_exchange_n(&t->suspendCount, &previous, previous - 1, false,
                                                       __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
  }
  if (previous == 1) FutexWakeAll(&t->suspendCount);
  Release(t);
  return previous;
}

DWORD WINAPI GetThreadId(HANDLE Thread) {
  if (IsCurrentThreadHandle(Thread)) return GetCurrentThreadId();
  Object* t = Acquire(Thread, kThread);
  if (!t) return 0;
  const DWORD id = t->threadId;
  Release(t);
  return id;
}

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (IsCurrentThreadHandle(hThread)) {
    *lpExitCode = STILL_ACTIVE;
    return TRUE;
  }
  Object* t = Acquire(hThread, kThread);
  if (!t) return FALSE;
  Lock(&t->own.lock);
  *lpExitCode = t->own.signalled ? t->exitCode : STILL_ACTIVE;
  Unlock(&t->own.lock);
  Release(t);
  return TRUE;
}

BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority) {
  if (!ValidPriority(nPriority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (IsCurrentThreadHandle(hThread)) {
    Object* self = EnsureCurrentThreadObject();
    if (!self) return FALSE;
    __atomic_store_n(&self->priority, nPriority, __ATOMIC_SEQ_CST);
    return TRUE;
  }
  Object* t = Acquire(hThread, kThread);
  if (!t) return FALSE;
  __atomic_store_n(&t->priority, nPriority, __ATOMIC_SEQ_CST);
  Release(t);
  return TRUE;
}

int WINAPI GetThreadPriority(HANDLE hThread) {
  if (IsCurrentThreadHandle(hThread)) {
    // A thread without an object yet has never been given another priority.
    if (Object* self = CurrentThreadObject()) return __atomic_load_n(&self->priority, __ATOMIC_SEQ_CST);
    return THREAD_PRIORITY_NORMAL;
  }
  Object* t = Acquire(hThread, kThread);
  if (!t) return THREAD_PRIORITY_ERROR_RETURN;
  const int priority = __atomic_load_n(&t->priority, __ATOMIC_SEQ_CST);
  Release(t);
  return priority;
}

BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                            LPHANDLE lpTargetHandle, DWORD, BOOL, DWORD dwOptions) {
  if (!lpTargetHandle || hSourceProcessHandle != GetCurrentProcess() || hTargetProcessHandle != GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpTargetHandle = nullptr;
  if (dwOptions & ~static_cast<DWORD>(DUPLICATE_SAME_ACCESS)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  Object* o = nullptr;
  if (IsCurrentThreadHandle(hSourceHandle)) {
    o = EnsureCurrentThreadObject();
    if (!o) return FALSE;
    AddReference(o);  // the running thread holds one until it ends
  } else {
    o = Acquire(hSourceHandle, kFree);
    if (!o) return FALSE;
  }
  HANDLE h = AddHandle(o);  // takes the reference
  if (!h) return FALSE;
  *lpTargetHandle = h;
  return TRUE;
}

BOOL WINAPI CancelSynchronousIo(HANDLE hThread) {
  if (IsCurrentThreadHandle(hThread)) {
    // The calling thread is in no wait while it makes this call.
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  Object* t = Acquire(hThread, kThread);
  if (!t) return FALSE;
  std::uint32_t io = __atomic_load_n(&t->io, __ATOMIC_SEQ_CST);
  bool cancelled = false;
  while ((io & kIoPending) && !cancelled)
    cancelled = __atomic_compare_exchange_n(&t->io, &io, io | kIoCancelled, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  Release(t);
  if (!cancelled) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"

void tarn_BeginCancellableIo() {
  if (Object* self = EnsureCurrentThreadObject()) __atomic_store_n(&self->io, kIoPending, __ATOMIC_SEQ_CST);
}

bool tarn_IoCancelled() {
  Object* self = CurrentThreadObject();
  return self && (__atomic_load_n(&self->io, __ATOMIC_SEQ_CST) & kIoCancelled);
}

void tarn_EndCancellableIo() {
  if (Object* self = CurrentThreadObject()) __atomic_store_n(&self->io, 0u, __ATOMIC_SEQ_CST);
}
