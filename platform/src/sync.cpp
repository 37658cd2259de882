// Critical sections (re-entrant) and thread-local storage slots.
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "tarnplat/tarnplat.h"
#include "internal.h"

namespace {

// The caller owns the result and must give it to both pthread_mutex_destroy and delete. The
// recursive type lets the holder lock again, with one unlock due for each lock.
pthread_mutex_t* NewRecursiveMutex() {
  auto* m = new pthread_mutex_t;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
  return m;
}

// The section's lock, made on first use if the caller skipped Initialize*
// (a zeroed section then still works instead of crashing).
pthread_mutex_t* LockOf(LPCRITICAL_SECTION cs) {
  auto* slot = reinterpret_cast<HANDLE volatile*>(&cs->LockSemaphore);
  // Acquire pairs with the release in the exchange below, so a thread that sees the pointer also
  // sees an initialised mutex.
  HANDLE current = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (current) return static_cast<pthread_mutex_t*>(current);
  pthread_mutex_t* fresh = NewRecursiveMutex();
  HANDLE expected = nullptr;
  // Several threads may get here with a new mutex each; the exchange lets one of them store its
  // own.
  if (__atomic_compare_exchange_n(slot, &expected, static_cast<HANDLE>(fresh), false, __ATOMIC_ACQ_REL,
                                  __ATOMIC_ACQUIRE))
    return fresh;
  pthread_mutex_destroy(fresh);
  delete fresh;
  // The failed exchange has put the winner's mutex into expected, so all threads end up on the
  // same lock.
  return static_cast<pthread_mutex_t*>(expected);
}

HANDLE ThreadTag() { return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetCurrentThreadId())); }

// --- TLS ---
constexpr DWORD kTlsSlots = TLS_MINIMUM_AVAILABLE + 1024;

struct TlsRegistry {
  std::mutex mutex;
  std::vector<bool> used = std::vector<bool>(kTlsSlots, false);
  // Bumped by TlsAlloc, so a value stored under an earlier owner of the
  // slot reads as null for the new owner, in every thread.
  std::atomic<unsigned long long> generation[kTlsSlots] = {};
};

TlsRegistry& Tls() {
  static auto* r = tarn_Kept(new TlsRegistry);
  return *r;
}

// The generation is the slot's at the time of the store; TlsGetValue hands out the value only
// while the two still match.
struct TlsValue {
  unsigned long long generation = 0;
  LPVOID value = nullptr;
};
// Empty until the thread's first successful TlsSetValue. No other thread touches it, so it needs
// no lock.
thread_local std::vector<TlsValue> t_tls;

}  // namespace

extern "C" {

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  InitializeCriticalSectionAndSpinCount(cs, 0);
}

// The spin count is only recorded. A section already set up must go through DeleteCriticalSection
// first, since its mutex pointer is overwritten here.
BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD dwSpinCount) {
  if (!cs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  cs->DebugInfo = nullptr;
  cs->LockCount = -1;
  cs->RecursionCount = 0;
  cs->OwningThread = nullptr;
  cs->SpinCount = dwSpinCount;
  cs->LockSemaphore = NewRecursiveMutex();
  return TRUE;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutex_lock(LockOf(cs));
  // Written only with the mutex held. The store is atomic because LeaveCriticalSection may read
  // the field from a thread that does not hold it.
  __atomic_store_n(&cs->OwningThread, ThreadTag(), __ATOMIC_RELAXED);
  ++cs->RecursionCount;
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (pthread_mutex_trylock(LockOf(cs)) != 0) return FALSE;
  __atomic_store_n(&cs->OwningThread, ThreadTag(), __ATOMIC_RELAXED);
  ++cs->RecursionCount;
  return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutex_t* m = LockOf(cs);
  // Leaving a section this thread does not hold is a caller bug; refusing it
  // keeps the owner's lock intact.
  if (__atomic_load_n(&cs->OwningThread, __ATOMIC_RELAXED) != ThreadTag() || cs->RecursionCount <= 0) return;
  // The fields are updated before the unlock, while they still belong to this thread. After two
  // enters, the first leave goes from 2 to 1 and keeps the owner; the second reaches 0 and clears
  // it.
  if (--cs->RecursionCount == 0) __atomic_store_n(&cs->OwningThread, HANDLE(nullptr), __ATOMIC_RELAXED);
  pthread_mutex_unlock(m);
}

// No thread may hold or be waiting for the section. A second call finds the null pointer and
// returns.
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs || !cs->LockSemaphore) return;
  auto* m = static_cast<pthread_mutex_t*>(cs->LockSemaphore);
  pthread_mutex_destroy(m);
  delete m;
  cs->LockSemaphore = nullptr;
  cs->OwningThread = nullptr;
  cs->RecursionCount = 0;
}

DWORD WINAPI TlsAlloc(void) {
  TlsRegistry& r = Tls();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (DWORD i = 0; i < kTlsSlots; ++i) {
    if (!r.used[i]) {
      r.used[i] = true;
      r.generation[i].fetch_add(1);
      return i;
    }
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return TLS_OUT_OF_INDEXES;
}

BOOL WINAPI TlsFree(DWORD index) {
  TlsRegistry& r = Tls();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (index >= kTlsSlots || !r.used[index]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  r.used[index] = false;
  // Values stored under the old owner stop matching at once, not just when the slot is given out
  // again.
  r.generation[index].fetch_add(1);
  return TRUE;
}

BOOL WINAPI TlsSetValue(DWORD index, LPVOID value) {
  TlsRegistry& r = Tls();
  if (index >= kTlsSlots) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.used[index]) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  if (t_tls.size() < kTlsSlots) t_tls.resize(kTlsSlots);
  // The tag ties the value to the slot's present owner.
  t_tls[index] = TlsValue{r.generation[index].load(), value};
  return TRUE;
}

LPVOID WINAPI TlsGetValue(DWORD index) {
  TlsRegistry& r = Tls();
  if (index >= kTlsSlots) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Null can be a stored value, so the last error is what tells it from a bad index.
  SetLastError(ERROR_SUCCESS);
  // This thread has stored nothing yet.
  if (index >= t_tls.size()) return nullptr;
  const TlsValue& v = t_tls[index];
  return v.generation == r.generation[index].load() ? v.value : nullptr;
}

}  // extern "C"
