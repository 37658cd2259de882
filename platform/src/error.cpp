// Last error, process and thread identity, the handle table, CloseHandle.
//
// The last error is one per thread of the process, as on Windows, shared by
// every copy of the platform: what a driver module sets, the host that
// called it reads. Each thread's value is held under one pthread key, made
// by the first copy that needs it and published as a process record
// (tarn_ProcessRecord, variable TARN_LAST_ERROR); the value is the slot's
// pointer itself, so setting it allocates nothing.
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_map>

#include "internal.h"

namespace {

constexpr std::uint64_t kLastErrorMagic = 0x7461726E6C617374ull;  // "tarnlast"

struct LastErrorRecord {
  TarnProcessRecordHeader header;
  pthread_key_t key;
};

// Only when the record cannot be made (no key left): this copy's own.
thread_local DWORD t_lastError = ERROR_SUCCESS;

const LastErrorRecord* SharedLastError() {
  static const LastErrorRecord* const record = static_cast<const LastErrorRecord*>(tarn_ProcessRecord(
      kTarnRecordLastError, kLastErrorMagic, sizeof(LastErrorRecord),
      []() -> void* {
        auto* r = new (std::nothrow) LastErrorRecord{{kLastErrorMagic, sizeof(LastErrorRecord)}, {}};
        if (r && pthread_key_create(&r->key, nullptr) != 0) {
          delete r;
          r = nullptr;
        }
        return r;
      },
      [](void* p) {
        auto* r = static_cast<LastErrorRecord*>(p);
        pthread_key_delete(r->key);
        delete r;
      }));
  return record;
}

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, std::shared_ptr<tarn::detail::KernelObject>> objects;
  // Handle values are multiples of 4, as Win32 callers sometimes assume, and
  // are not reused soon, so a stale handle rarely names a new object. They
  // stay below the range of the process-wide table of threads, events and
  // mutexes (kernel_objects.cpp), which every copy shares.
  std::uintptr_t next = 0x1000;
};

HandleTable& Table() {
  static HandleTable* table = [] {
    auto* t = new HandleTable;  // outlives every static destructor
    tarn::detail::KeepUntilProcessEnds(t);
    return t;
  }();
  return *table;
}

}  // namespace

namespace tarn::detail {

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  std::uintptr_t value;
  do {
    value = t.next;
    t.next += 4;
    if (t.next >= 0x3FFFFFF0) t.next = 0x1000;
  } while (t.objects.count(value));
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

std::shared_ptr<KernelObject> UnregisterHandle(HANDLE handle) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == t.objects.end()) return nullptr;
  auto object = std::move(it->second);
  t.objects.erase(it);
  return object;
}

DWORD ErrnoToWin32(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EIO: return ERROR_GEN_FAILURE;
    case EFBIG: return ERROR_DISK_FULL;
    case EPIPE: return ERROR_NO_DATA;  // a pipe whose reader went away, as Windows says it
    default: return ERROR_GEN_FAILURE;
  }
}

DWORD SetLastErrorFromErrno(int err) {
  DWORD e = ErrnoToWin32(err);
  SetLastError(e);
  return e;
}

DWORD MissingFileError(const std::string& linuxPath) {
  auto slash = linuxPath.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
  struct stat st;
  std::string dir = linuxPath.substr(0, slash);
  if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ERROR_FILE_NOT_FOUND;
  return ERROR_PATH_NOT_FOUND;
}

}  // namespace tarn::detail

extern "C" {

DWORD WINAPI GetLastError(void) {
  const LastErrorRecord* shared = SharedLastError();
  if (!shared) return t_lastError;
  return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pthread_getspecific(shared->key)));
}

void WINAPI SetLastError(DWORD dwErrCode) {
  const LastErrorRecord* shared = SharedLastError();
  if (!shared) {
    t_lastError = dwErrCode;
    return;
  }
  pthread_setspecific(shared->key, reinterpret_cast<void*>(static_cast<std::uintptr_t>(dwErrCode)));
}

namespace {

// The process and thread ids, asked of the kernel once: locks, the registry
// and the object tables ask for them at almost every call, and a system call
// each time is a measurable share of a print job. Only fork changes them for
// code already running (the child's one thread), so the child forgets them.
std::atomic<DWORD> g_processId{0};
thread_local DWORD t_threadId = 0;

void ForgetIdsInChild() {
  g_processId.store(0, std::memory_order_relaxed);
  t_threadId = 0;
}

void ForgetIdsAtFork() {
  // Registered by each copy of the platform; the loader drops the handler
  // with the copy when its module is unloaded.
  static const int registered = pthread_atfork(nullptr, nullptr, ForgetIdsInChild);
  (void)registered;
}

}  // namespace

DWORD WINAPI GetCurrentProcessId(void) {
  DWORD id = g_processId.load(std::memory_order_relaxed);
  if (id == 0) {
    ForgetIdsAtFork();
    id = static_cast<DWORD>(getpid());
    g_processId.store(id, std::memory_order_relaxed);
  }
  return id;
}

DWORD WINAPI GetCurrentThreadId(void) {
  if (t_threadId == 0) {
    ForgetIdsAtFork();
    t_threadId = static_cast<DWORD>(syscall(SYS_gettid));
  }
  return t_threadId;
}
HANDLE WINAPI GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }
HANDLE WINAPI GetCurrentThread(void) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }

BOOL WINAPI CloseHandle(HANDLE hObject) {
  // The token pseudo handles (-4 ... -6) name no table entry; closing one
  // does nothing.
  const auto value = reinterpret_cast<LONG_PTR>(hObject);
  if (value <= -4 && value >= -6) return TRUE;
  auto object = tarn::detail::UnregisterHandle(hObject);
  if (!object && tarn::detail::CloseKernelObjectHandle(hObject)) return TRUE;
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DWORD err = object->OnClose();
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
