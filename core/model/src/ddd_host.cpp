// Host seam of the model reader over the platform layer.

#include "ddd_host.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "tarnplat/resource.h"
#include "tarnplat/shellfolder.h"
#include "tarnplat/windows.h"

namespace tarnmodel::host {

namespace {

// The function-local static is built on first use, so the lock also works when another static
// initialiser loads a file. Being recursive, it lets a thread that already holds it enter again,
// provided each enter is paired with a leave.
std::recursive_mutex& DefaultLock() {
  static std::recursive_mutex m;
  return m;
}
void DefaultEnter() { DefaultLock().lock(); }
void DefaultLeave() { DefaultLock().unlock(); }

// The two pointers must belong to the same lock. Swapping them while a thread is between enter and
// leave would send its leave to a lock it never took, so a replacement has to be installed before
// loading starts.
DddLockFn g_enter = DefaultEnter;
DddLockFn g_leave = DefaultLeave;
DddModuleDirectoryFn g_moduleDirectory = nullptr;

// Without a provider: the folder of the running program, the way a module
// without its own handle would see it.
BOOL ProgramDirectory(WCHAR* buffer, DWORD sizeBytes) {
  WCHAR path[MAX_PATH + 1];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  // A path that does not fit makes the call return the full buffer size, MAX_PATH + 1, so this
  // test refuses a truncated path as well as a failure.
  if (n == 0 || n > MAX_PATH) return FALSE;
  DWORD cut = 0;
  for (DWORD i = 0; i < n; ++i) {
    if (path[i] == u'\\') cut = i + 1;
  }
  DWORD cap = sizeBytes / sizeof(WCHAR);
  if (cap == 0 || cut >= cap) return FALSE;
  std::memcpy(buffer, path, cut * sizeof(WCHAR));
  buffer[cut] = 0;
  return TRUE;
}

}  // namespace

void EnterLoadLock() { g_enter(); }
void LeaveLoadLock() { g_leave(); }

WORD ReadWholeFile(LPCWSTR path, BYTE** data, DWORD* size) {
  *data = nullptr;
  *size = 0;
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return kDddFailed;
  DWORD high = 0;
  DWORD low = GetFileSize(h, &high);
  // 0xFFFFFFFF can also be a valid low half of a size, so the last error decides whether the call
  // failed. Files of 4 GB and more are refused.
  if ((low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0) {
    CloseHandle(h);
    return kDddFailed;
  }
  BYTE* buf = static_cast<BYTE*>(std::malloc(low ? low : 1));
  if (!buf) {
    CloseHandle(h);
    return kDddNoMemory;
  }
  DWORD done = 0;
  while (done < low) {
    DWORD got = 0;
    // A read may deliver less than was asked, hence the loop. Success with zero bytes means the
    // file ended before its measured size, and without this test the loop would not end.
    if (!ReadFile(h, buf + done, low - done, &got, nullptr) || got == 0) {
      std::free(buf);
      CloseHandle(h);
      return kDddFailed;
    }
    done += got;
  }
  CloseHandle(h);
  *data = buf;
  *size = low;
  return kDddOk;
}

WCHAR* AnsiToWide(const char* bytes, DWORD length) {
  int chars = 0;
  if (length > 0) {
    chars = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), nullptr, 0);
    if (chars <= 0) chars = 0;  // undecodable bytes give an empty text
  }
  WCHAR* out = static_cast<WCHAR*>(std::malloc((static_cast<std::size_t>(chars) + 1) * sizeof(WCHAR)));
  if (!out) return nullptr;
  if (chars > 0) chars = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), out, chars);
  // The input carries no terminator and its converted length does not count one, which is why the
  // buffer has one character more than chars.
  out[chars > 0 ? chars : 0] = 0;
  return out;
}

BOOL GetModuleDirectory(WCHAR* buffer, DWORD sizeBytes) {
  if (g_moduleDirectory) return g_moduleDirectory(buffer, sizeBytes);
  return ProgramDirectory(buffer, sizeBytes);
}

// String modules are opened as data: none of their code runs and their
// imports are not resolved (on this platform a data-file load is the form
// that guarantees it).
HMODULE LoadStringModule(LPCWSTR path) {
  return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH | LOAD_LIBRARY_AS_DATAFILE);
}

int LoadStringFromModule(HMODULE module, WORD id, WCHAR* buffer, int capacity) {
  return LoadStringW(module, id, buffer, capacity);
}

void FreeStringModule(HMODULE module) { FreeLibrary(module); }

BOOL SharedDocumentsFolder(WCHAR* buffer, DWORD chars) {
  WCHAR path[MAX_PATH + 1] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, 0, path) != S_OK) return FALSE;
  DWORD n = 0;
  while (path[n]) ++n;
  // The 2 leaves room for a backslash and the terminator: a path of 10 characters needs a capacity
  // of 12, even when it already ends in a backslash.
  if (n == 0 || n + 2 > chars) return FALSE;
  std::memcpy(buffer, path, n * sizeof(WCHAR));
  if (buffer[n - 1] != u'\\') buffer[n++] = u'\\';
  buffer[n] = 0;
  return TRUE;
}

}  // namespace tarnmodel::host

void ddd_SetModuleDirectoryProvider(DddModuleDirectoryFn fn) { tarnmodel::host::g_moduleDirectory = fn; }

void ddd_SetLoadLock(DddLockFn enter, DddLockFn leave) {
  // A half-given pair is treated like none, so a custom enter is never combined with the default
  // leave.
  if (enter && leave) {
    tarnmodel::host::g_enter = enter;
    tarnmodel::host::g_leave = leave;
  } else {
    tarnmodel::host::g_enter = tarnmodel::host::DefaultEnter;
    tarnmodel::host::g_leave = tarnmodel::host::DefaultLeave;
  }
}
