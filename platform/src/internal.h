// Shared between the platform's own sources; not for callers.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tarnplat/windows.h"

namespace tarn::detail {

// Base of every object a HANDLE names (files, find searches, later events,
// threads...). CloseHandle drops the table's reference; the object goes when
// the last user lets go, so a call running on another thread stays safe.
struct KernelObject {
  virtual ~KernelObject() = default;
  // Called once when the handle is closed; answers a Win32 error or 0.
  virtual DWORD OnClose() { return ERROR_SUCCESS; }
};

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
// Removes the handle from the table; null if it was not there.
std::shared_ptr<KernelObject> UnregisterHandle(HANDLE handle);

// Closes a thread, event or mutex handle (one table for the whole process,
// kernel_objects.cpp); false when the handle is not one of those.
bool CloseKernelObjectHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

// Marks a block this copy of the platform keeps until the process ends (a
// table of its own, a process record) as meant to stay. While the copy is
// loaded its image points at the block; once a module whose copy made it is
// unloaded, nothing the leak checker can see does, and the block, left behind
// on purpose, would count as a leak.
void KeepUntilProcessEnds(const void* block);

// errno to the closest Win32 error.
DWORD ErrnoToWin32(int err);
// Sets the last error from errno and answers it.
DWORD SetLastErrorFromErrno(int err);
// ENOENT is ERROR_PATH_NOT_FOUND when the folder of linuxPath is missing.
DWORD MissingFileError(const std::string& linuxPath);

// Maps a Windows-style path for a file function; sets the last error and
// answers false when it cannot be mapped (null, empty, other drive...).
bool MapForApi(LPCWSTR path, std::string& linuxPath);

// Creates a folder and its parents for this user alone (mode 0700): the data
// folder and what the platform makes in it hold the user's settings, as a
// user's part of the registry and profile are the user's own. True if it
// exists after.
bool MakeDirs(const std::string& linuxPath);

// Hooks tarn_ResetPlatform calls in the pieces that cache settings.
void ResetCodePage();
void ResetTimeScale();
#ifdef TARN_HAVE_REGISTRY
void ResetRegistry();
#endif

size_t WLen(LPCWSTR s);
// UTF-8 to UTF-16; a bad sequence becomes one U+FFFD per longest valid
// beginning, or, when strict, makes the answer false.
bool DecodeUtf8(const unsigned char* s, size_t n, std::u16string& out, bool strict);

// The formatter behind wsprintf and StringCchPrintf. `out` receives at most
// cap - 1 characters and a NUL (cap >= 1); answers the number of characters
// the whole result needs (excluding the NUL), so a caller sees truncation.
size_t FormatW(WCHAR* out, size_t cap, const WCHAR* fmt, va_list args, bool extended);
size_t FormatA(char* out, size_t cap, const char* fmt, va_list args, bool extended);

}  // namespace tarn::detail
