// The table of thread, event and mutex handles (one per process), the file
// of named objects, the futex helpers and the waits (see kernel_objects.h).
#include "kernel_objects.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "internal.h"

namespace tarn::detail::kobj {

struct SegmentHeader {
  std::uint32_t magic;
  std::uint32_t layout;
  std::uint32_t lock;   // futex lock: slot use and holder lists
  std::uint32_t epoch;  // change count of the named objects
  std::uint32_t slots;
  std::uint32_t reserved[3];
};

constexpr std::uint32_t kSlots = 256;

struct Segment {
  SegmentHeader header;
  State slots[kSlots];
};

struct Mapping {
  Segment* base;  // null: entry unused
  std::uint32_t refs;  // objects of this process in the file
  std::uint64_t device;
  std::uint64_t inode;
};

namespace {

constexpr std::uint32_t kSegmentMagic = 0x4A424F4Bu;  // "KOBJ"
constexpr std::uint32_t kSegmentLayout = 1;
constexpr char kSegmentFile[] = "/kernel_objects";

// The record's magic carries the version of its layout and of Object.
constexpr std::uint64_t kRecordMagic = 0x6B6F626A00000001ull;  // "kobj" v1
constexpr std::uint64_t kObjectMagic = 0x6B6F626A6F626A21ull;
constexpr int kMaxMappings = 8;

// Handle values of this table: multiples of 4 in a range of their own, apart
// from the range each copy's own table of files uses.
constexpr std::uintptr_t kFirstHandle = 0x40000000u;
constexpr std::uintptr_t kLastHandle = 0x7FFFFFF0u;

// How often (real milliseconds) a wait looks again whether the thread that
// holds a mutex is still there, and whether a thread whose routine returned
// has left (a matter of microseconds).
constexpr DWORD kOwnerCheckMs = 50;
// How often a wait for a child process looks whether it has ended.
constexpr DWORD kChildCheckMs = 20;
constexpr DWORD kLeavingCheckMs = 1;

struct HandleSlot {
  std::uintptr_t value;
  Object* object;
};

struct Record {
  TarnProcessRecordHeader header;
  pthread_mutex_t lock;  // the table, the mappings, every Object::refs
  std::uint32_t epoch;   // change count of this process's objects
  pthread_key_t threadKey;
  HandleSlot* handles;
  std::uint32_t count;
  std::uint32_t capacity;
  std::uintptr_t next;
  std::uint32_t live;  // objects not yet freed
  Mapping mappings[kMaxMappings];
};

Record* Rec() {
  static Record* const record = static_cast<Record*>(tarn_ProcessRecord(
      kTarnRecordKernelObjects, kRecordMagic, sizeof(Record),
      []() -> void* {
        auto* r = static_cast<Record*>(std::calloc(1, sizeof(Record)));
        if (!r) return nullptr;
        r->header = {kRecordMagic, sizeof(Record)};
        pthread_mutex_init(&r->lock, nullptr);
        if (pthread_key_create(&r->threadKey, nullptr) != 0) {
          std::free(r);
          return nullptr;
        }
        r->next = kFirstHandle;
        return r;
      },
      [](void* p) {
        auto* r = static_cast<Record*>(p);
        pthread_key_delete(r->threadKey);
        pthread_mutex_destroy(&r->lock);
        std::free(r);
      }));
  if (!record) std::abort();  // no pthread key left: nothing of threads could work
  return record;
}

struct RecordLock {
  RecordLock() { pthread_mutex_lock(&Rec()->lock); }
  ~RecordLock() { pthread_mutex_unlock(&Rec()->lock); }
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;
};

long Futex(std::uint32_t* word, int op, std::uint32_t value, DWORD ms) {
  if (ms == INFINITE) return syscall(SYS_futex, word, op, value, nullptr, nullptr, 0);
#if defined(__NR_futex_time64)
  // 32-bit: the kernel's 64-bit time layout, whatever glibc's timespec is.
  struct {
    std::int64_t sec;
    std::int64_t nsec;
  } ts64{ms / 1000, static_cast<std::int64_t>(ms % 1000) * 1000000};
  long r = syscall(__NR_futex_time64, word, op, value, &ts64, nullptr, 0);
  if (r != -1 || errno != ENOSYS) return r;
  struct {
    std::int32_t sec;
    std::int32_t nsec;
  } ts32{static_cast<std::int32_t>(ms / 1000), static_cast<std::int32_t>(ms % 1000) * 1000000};
  return syscall(__NR_futex, word, op, value, &ts32, nullptr, 0);
#else
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  return syscall(SYS_futex, word, op, value, &ts, nullptr, 0);
#endif
}

std::uint64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

bool ProcessGone(std::int32_t pid) { return pid > 0 && tarn_ProcessEnded(static_cast<DWORD>(pid)); }

bool ThreadGone(std::int32_t pid, std::int32_t tid) {
  return syscall(SYS_tgkill, pid, tid, 0) == -1 && errno == ESRCH;
}

// --- the file of named objects -----------------------------------------------------

void UnmapIfUnused(Mapping* m) {
  if (m->base && m->refs == 0) {
    munmap(m->base, sizeof(Segment));
    *m = Mapping{};
  }
}

// This process's mapping of the file at `path`, made when needed. Under the
// record's lock.
Mapping* MapFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    SetLastErrorFromErrno(errno);
    close(fd);
    return nullptr;
  }
  Record* r = Rec();
  Mapping* unused = nullptr;
  for (Mapping& m : r->mappings) {
    if (m.base && m.device == st.st_dev && m.inode == st.st_ino) {
      close(fd);
      return &m;
    }
    if (!m.base && !unused) unused = &m;
  }
  if (!unused) {
    close(fd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The first process makes the file; the lock keeps the others from
  // mapping it half made.
  Segment* base = nullptr;
  DWORD error = ERROR_SUCCESS;
  if (flock(fd, LOCK_EX) != 0) error = ErrnoToWin32(errno);
  if (!error && fstat(fd, &st) != 0) error = ErrnoToWin32(errno);
  const bool fresh = !error && st.st_size == 0;
  if (!error && fresh && ftruncate(fd, sizeof(Segment)) != 0) error = ErrnoToWin32(errno);
  if (!error && !fresh && st.st_size != static_cast<off_t>(sizeof(Segment))) error = ERROR_INVALID_DATA;
  if (!error) {
    void* p = mmap(nullptr, sizeof(Segment), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
      error = ErrnoToWin32(errno);
    else
      base = static_cast<Segment*>(p);
  }
  if (base && fresh) {
    base->header.slots = kSlots;
    base->header.layout = kSegmentLayout;
    __atomic_store_n(&base->header.magic, kSegmentMagic, __ATOMIC_RELEASE);
  }
  if (base && (base->header.magic != kSegmentMagic || base->header.layout != kSegmentLayout ||
               base->header.slots != kSlots)) {
    munmap(base, sizeof(Segment));
    base = nullptr;
    error = ERROR_INVALID_DATA;  // another layout's file
  }
  flock(fd, LOCK_UN);
  close(fd);
  if (!base) {
    SetLastError(error);
    return nullptr;
  }
  *unused = Mapping{base, 0, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return unused;
}

// Drops the holders of processes that are gone; a slot nobody holds is free.
// Under the file's lock.
void PruneHolders(State* s) {
  bool any = false;
  for (Holder& h : s->holders) {
    if (h.count && ProcessGone(h.pid)) h = Holder{};
    if (h.count) any = true;
  }
  if (!any) std::memset(s, 0, sizeof(State));
}

bool AddHolder(State* s, std::int32_t pid) {
  Holder* unused = nullptr;
  for (Holder& h : s->holders) {
    if (h.count && h.pid == pid) {
      ++h.count;
      return true;
    }
    if (!h.count && !unused) unused = &h;
  }
  if (!unused) return false;
  *unused = Holder{pid, 1};
  return true;
}

void DropHolder(Segment* seg, State* s, std::int32_t pid) {
  Lock(&seg->header.lock);
  for (Holder& h : s->holders) {
    if (h.count && h.pid == pid) {
      if (--h.count == 0) h = Holder{};
      break;
    }
  }
  bool any = false;
  for (const Holder& h : s->holders) any = any || h.count;
  if (!any) std::memset(s, 0, sizeof(State));
  Unlock(&seg->header.lock);
}

bool SameName(const char16_t* a, const char16_t* b) {
  for (; *a && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

// Frees an object nobody refers to any more. Under the record's lock.
void Destroy(Object* o) {
  // A child nobody waits for any more is reaped now if it has ended; one
  // still running is reaped by a later CreateProcessW or left to the system.
  if (o->kind == kProcess && !o->state->signalled && !ReapChild(o->state)) ForgetChild(o->state->ownerPid);
  if (o->mapping) {
    DropHolder(o->mapping->base, o->state, CurrentPid());
    --o->mapping->refs;
    UnmapIfUnused(o->mapping);
  }
  o->magic = 0;
  std::free(o);
  --Rec()->live;
}

// --- waits ------------------------------------------------------------------------

// Whether the object can be taken now; *abandoned for a mutex whose owner
// thread is gone. *recheck shrinks to the step after which a wait must look
// again without being woken: a mutex another live thread holds (that thread
// may end, or its process be killed, without anyone signalling), a thread
// whose routine returned but that is still on its way out. Under the state's
// lock.
bool CanTake(const State* s, bool* abandoned, DWORD* recheck) {
  *abandoned = false;
  switch (s->kind) {
    case kEvent: return s->signalled != 0;
    case kProcess:
      // Nobody signals a child's end: the wait looks again now and then.
      if (s->signalled || ReapChild(const_cast<State*>(s))) return true;
      *recheck = std::min(*recheck, kChildCheckMs);
      return false;
    case kThread:
      // Ended only once it has left every instruction of ours: whoever waited
      // for it may then unload the module that holds them.
      if (!s->signalled) return false;
      if (ThreadGone(s->ownerPid, s->ownerTid)) return true;
      *recheck = std::min(*recheck, kLeavingCheckMs);
      return false;
    case kMutex:
      if (s->ownerPid == 0 || IsOwner(s)) return true;
      if (ThreadGone(s->ownerPid, s->ownerTid)) {
        *abandoned = true;
        return true;
      }
      *recheck = std::min(*recheck, kOwnerCheckMs);
      return false;
    default: return false;
  }
}

void Take(State* s, bool abandoned) {
  if (s->kind == kEvent && !s->manualReset) s->signalled = 0;
  if (s->kind == kMutex) {
    if (abandoned || s->ownerPid == 0) {
      s->ownerPid = CurrentPid();
      s->ownerTid = CurrentTid();
      s->recursion = 1;
    } else {
      ++s->recursion;
    }
  }
}

DWORD TryAny(Object* const* objs, DWORD n, DWORD* recheck) {
  for (DWORD i = 0; i < n; ++i) {
    State* s = objs[i]->state;
    Lock(&s->lock);
    bool abandoned = false;
    const bool can = CanTake(s, &abandoned, recheck);
    if (can) Take(s, abandoned);
    Unlock(&s->lock);
    if (can) return (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
  }
  return WAIT_TIMEOUT;
}

// All or nothing: every state locked at once, in address order (the same
// order in every process, since a file is one mapping per process and its
// slots keep their order).
DWORD TryAll(Object* const* objs, DWORD n, DWORD* recheck) {
  State* order[MAXIMUM_WAIT_OBJECTS];
  for (DWORD i = 0; i < n; ++i) order[i] = objs[i]->state;
  std::sort(order, order + n);
  for (DWORD i = 0; i < n; ++i) Lock(&order[i]->lock);
  bool all = true;
  DWORD abandonedIndex = n;
  bool abandoned[MAXIMUM_WAIT_OBJECTS];
  for (DWORD i = 0; i < n; ++i) {
    if (!CanTake(objs[i]->state, &abandoned[i], recheck)) all = false;
    if (abandoned[i] && abandonedIndex == n) abandonedIndex = i;
  }
  if (all)
    for (DWORD i = 0; i < n; ++i) Take(objs[i]->state, abandoned[i]);
  for (DWORD i = n; i-- > 0;) Unlock(&order[i]->lock);
  if (!all) return WAIT_TIMEOUT;
  return abandonedIndex < n ? WAIT_ABANDONED_0 + abandonedIndex : WAIT_OBJECT_0;
}

// The change count a wait over these objects sleeps on: the file's when a
// named object is among them, else the process's; null when named objects
// of two files are mixed (the wait then looks in short steps).
std::uint32_t* WaitWord(Object* const* objs, DWORD n) {
  Segment* seg = nullptr;
  for (DWORD i = 0; i < n; ++i) {
    if (!objs[i]->mapping) continue;
    if (seg && seg != objs[i]->mapping->base) return nullptr;
    seg = objs[i]->mapping->base;
  }
  return seg ? &seg->header.epoch : &Rec()->epoch;
}

DWORD WaitObjects(Object* const* objs, DWORD n, bool waitAll, DWORD realMs) {
  std::uint32_t* word = WaitWord(objs, n);
  const std::uint64_t start = NowMs();
  for (;;) {
    const std::uint32_t seen = word ? __atomic_load_n(word, __ATOMIC_SEQ_CST) : 0;
    DWORD step = word ? INFINITE : kOwnerCheckMs;
    const DWORD r = waitAll ? TryAll(objs, n, &step) : TryAny(objs, n, &step);
    if (r != WAIT_TIMEOUT) return r;
    if (realMs != INFINITE) {
      const std::uint64_t elapsed = NowMs() - start;
      if (elapsed >= realMs) return WAIT_TIMEOUT;
      step = std::min(step, static_cast<DWORD>(realMs - elapsed));
    }
    if (word)
      FutexWait(word, seen, step);
    else
      usleep(static_cast<useconds_t>(step) * 1000u);
  }
}

}  // namespace

// --- futex lock and change counts -------------------------------------------------

void FutexWait(std::uint32_t* word, std::uint32_t expected, DWORD ms) { Futex(word, FUTEX_WAIT, expected, ms); }

void FutexWakeAll(std::uint32_t* word) { syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0); }

// 0 free, 1 held, 2 held with sleepers. Not private: the word may be in a
// file other processes map.
void Lock(std::uint32_t* word) {
  std::uint32_t c = 0;
  if (__atomic_compare_exchange_n(word, &c, 1u, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return;
  if (c != 2) c = __atomic_exchange_n(word, 2u, __ATOMIC_ACQUIRE);
  while (c != 0) {
    Futex(word, FUTEX_WAIT, 2, INFINITE);
    c = __atomic_exchange_n(word, 2u, __ATOMIC_ACQUIRE);
  }
}

void Unlock(std::uint32_t* word) {
  if (__atomic_exchange_n(word, 0u, __ATOMIC_RELEASE) == 2) syscall(SYS_futex, word, FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

void NotifyChange() {
  Record* r = Rec();
  RecordLock lock;
  __atomic_add_fetch(&r->epoch, 1u, __ATOMIC_SEQ_CST);
  FutexWakeAll(&r->epoch);
  for (Mapping& m : r->mappings) {
    if (!m.base) continue;
    __atomic_add_fetch(&m.base->header.epoch, 1u, __ATOMIC_SEQ_CST);
    FutexWakeAll(&m.base->header.epoch);
  }
}

std::int32_t CurrentPid() { return static_cast<std::int32_t>(GetCurrentProcessId()); }
std::int32_t CurrentTid() { return static_cast<std::int32_t>(GetCurrentThreadId()); }
bool IsOwner(const State* s) { return s->ownerPid == CurrentPid() && s->ownerTid == CurrentTid(); }

// --- objects and handles -----------------------------------------------------------

Object* NewObject(Kind kind) {
  auto* o = static_cast<Object*>(std::calloc(1, sizeof(Object)));
  if (!o) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  o->magic = kObjectMagic;
  o->kind = kind;
  o->refs = 1;
  o->state = &o->own;
  o->own.kind = kind;
  RecordLock lock;
  ++Rec()->live;
  return o;
}

Object* OpenNamed(const char16_t* name, Kind kind, bool create, bool* existed, void (*init)(State*, void*),
                  void* initArg) {
  *existed = false;
  const std::string root = tarn_GetRoot();
  if (!MakeDirs(root)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  auto* o = static_cast<Object*>(std::calloc(1, sizeof(Object)));
  if (!o) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  RecordLock lock;
  Mapping* m = MapFile(root + kSegmentFile);
  if (!m) {
    std::free(o);
    return nullptr;
  }
  Segment* seg = m->base;
  const std::int32_t pid = CurrentPid();
  DWORD error = ERROR_SUCCESS;
  State* slot = nullptr;
  Lock(&seg->header.lock);
  State* unused = nullptr;
  for (State& s : seg->slots) {
    if (s.kind != kFree) PruneHolders(&s);
    if (s.kind == kFree) {
      if (!unused) unused = &s;
    } else if (SameName(s.name, name)) {
      slot = &s;
    }
  }
  if (slot) {
    *existed = true;
    if (slot->kind != kind)
      error = ERROR_INVALID_HANDLE;
    else if (!AddHolder(slot, pid))
      error = ERROR_NOT_ENOUGH_MEMORY;
  } else if (!create) {
    error = ERROR_FILE_NOT_FOUND;
  } else if (!unused) {
    error = ERROR_NOT_ENOUGH_MEMORY;
  } else {
    slot = unused;
    std::memset(slot, 0, sizeof(State));
    slot->kind = kind;
    std::size_t i = 0;
    for (; name[i] && i < kNameChars - 1; ++i) slot->name[i] = name[i];
    init(slot, initArg);
    AddHolder(slot, pid);
  }
  Unlock(&seg->header.lock);
  if (error) {
    std::free(o);
    UnmapIfUnused(m);
    SetLastError(error);
    return nullptr;
  }
  o->magic = kObjectMagic;
  o->kind = kind;
  o->refs = 1;
  o->state = slot;
  o->mapping = m;
  ++m->refs;
  ++Rec()->live;
  return o;
}

HANDLE AddHandle(Object* object) {
  Record* r = Rec();
  RecordLock lock;
  if (r->count == r->capacity) {
    const std::uint32_t capacity = r->capacity ? r->capacity * 2 : 64;
    auto* grown = static_cast<HandleSlot*>(std::realloc(r->handles, capacity * sizeof(HandleSlot)));
    if (!grown) {
      if (--object->refs == 0) Destroy(object);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    r->handles = grown;
    r->capacity = capacity;
  }
  std::uintptr_t value;
  bool taken;
  do {
    value = r->next;
    r->next = r->next + 4 > kLastHandle ? kFirstHandle : r->next + 4;
    taken = false;
    for (std::uint32_t i = 0; i < r->count && !taken; ++i) taken = r->handles[i].value == value;
  } while (taken);
  r->handles[r->count++] = HandleSlot{value, object};
  return reinterpret_cast<HANDLE>(value);
}

Object* Acquire(HANDLE handle, Kind kind) {
  Record* r = Rec();
  RecordLock lock;
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  for (std::uint32_t i = 0; i < r->count; ++i) {
    Object* o = r->handles[i].object;
    if (r->handles[i].value != value) continue;
    if (kind != kFree && o->kind != kind) break;
    ++o->refs;
    return o;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

void Release(Object* object) {
  RecordLock lock;
  if (--object->refs == 0) Destroy(object);
}

void AddReference(Object* object) {
  RecordLock lock;
  ++object->refs;
}

bool CloseHandle(HANDLE handle) {
  Record* r = Rec();
  Object* o = nullptr;
  {
    RecordLock lock;
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    for (std::uint32_t i = 0; i < r->count; ++i) {
      if (r->handles[i].value != value) continue;
      o = r->handles[i].object;
      r->handles[i] = r->handles[--r->count];
      break;
    }
  }
  if (!o) return false;
  Release(o);
  return true;
}

// --- the calling thread -------------------------------------------------------------
// The key holds the calling thread's object, in every copy of the platform.

Object* CurrentThreadObject() { return static_cast<Object*>(pthread_getspecific(Rec()->threadKey)); }

void SetCurrentThreadObject(Object* object) { pthread_setspecific(Rec()->threadKey, object); }

// --- names --------------------------------------------------------------------------

bool NormalizeName(LPCWSTR name, const char16_t** out) {
  *out = nullptr;
  if (!name || !*name) return true;
  static const char16_t* const kPrefixes[] = {u"Global\\", u"Local\\"};
  for (std::u16string_view prefix : kPrefixes) {
    if (tarn_StartsWithNoCase(name, prefix, TarnCaseRule::kSystem)) {
      name += prefix.size();
      break;
    }
  }
  const std::size_t length = WLen(name);
  if (length == 0) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  if (length > MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  *out = name;
  return true;
}

bool WidenName(LPCSTR name, std::u16string& buffer, LPCWSTR* out) {
  *out = nullptr;
  if (!name) return true;
  const int n = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
  if (n <= 0) return false;
  buffer.assign(static_cast<std::size_t>(n), u'\0');
  if (MultiByteToWideChar(CP_ACP, 0, name, -1, buffer.data(), n) <= 0) return false;
  *out = buffer.c_str();
  return true;
}

}  // namespace tarn::detail::kobj

namespace tarn::detail {
bool CloseKernelObjectHandle(HANDLE handle) { return kobj::CloseHandle(handle); }
}  // namespace tarn::detail

using namespace tarn::detail::kobj;

std::size_t tarn_CountKernelObjects() {
  RecordLock lock;
  return Rec()->live;
}

extern "C" {

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  if (!lpHandles || nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  Object* objs[MAXIMUM_WAIT_OBJECTS];
  DWORD held = 0;
  DWORD result = WAIT_FAILED;
  for (; held < nCount; ++held) {
    objs[held] = Acquire(lpHandles[held], kFree);
    if (!objs[held]) break;
  }
  if (held == nCount) {
    bool duplicate = false;
    for (DWORD i = 0; bWaitAll && i < nCount; ++i)
      for (DWORD j = i + 1; j < nCount; ++j) duplicate = duplicate || objs[i]->state == objs[j]->state;
    if (duplicate)
      SetLastError(ERROR_INVALID_PARAMETER);  // one object twice cannot be taken "all at once"
    else
      result = WaitObjects(objs, nCount, bWaitAll != FALSE, tarn_ScaleMilliseconds(dwMilliseconds));
  }
  for (DWORD i = 0; i < held; ++i) Release(objs[i]);
  return result;
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

}  // extern "C"
