// A module for the loader tests. Its entry point appends "attach" or
// "detach" lines to the file named by $TARNPLAT_TESTMOD_LOG, so a test sees
// how often it was called even after the module is gone.
#include <cstdio>
#include <cstdlib>

#include "tarnplat/winbase.h"

namespace {

void Log(const char* what) {
  const char* path = std::getenv("TARNPLAT_TESTMOD_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", what);
    std::fclose(f);
  }
}

BOOL Entry(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    Log("attach");
#ifdef TESTMOD_FAILMOD
    return FALSE;
#endif
  } else if (reason == DLL_PROCESS_DETACH) {
    Log("detach");
  }
  return TRUE;
}

}  // namespace

#if defined(TESTMOD_TESTMOD) || defined(TESTMOD_FAILMOD)
TARN_EXPORT BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID reserved) { return Entry(h, reason, reserved); }
#elif defined(TESTMOD_NAMEDMOD)
TARN_EXPORT const char TarnModuleEntryName[] = "DllInitialize";
TARN_EXPORT BOOL WINAPI DllInitialize(HINSTANCE h, DWORD reason, LPVOID reserved) { return Entry(h, reason, reserved); }
#elif defined(TESTMOD_REGMOD)
TARN_EXPORT BOOL WINAPI ModuleStart(HINSTANCE h, DWORD reason, LPVOID reserved) { return Entry(h, reason, reserved); }
#endif

TARN_EXPORT int TestMod_Add(int a, int b) { return a + b; }

#ifdef TESTMOD_TESTMOD
// This module links a copy of the platform of its own: global memory must
// still be one heap with the loading program's.
TARN_EXPORT HGLOBAL TestMod_GlobalAlloc(SIZE_T bytes) { return GlobalAlloc(GMEM_FIXED, bytes); }
TARN_EXPORT HGLOBAL TestMod_GlobalFree(HGLOBAL block) { return GlobalFree(block); }
// ... and the last error one per thread with the loading program's.
TARN_EXPORT void TestMod_SetLastError(DWORD error) { SetLastError(error); }
TARN_EXPORT DWORD TestMod_GetLastError() { return GetLastError(); }

// The clock as this copy of the platform reads it.
TARN_EXPORT void TestMod_GetLocalTime(SYSTEMTIME* local) { GetLocalTime(local); }
TARN_EXPORT DWORD TestMod_GetTickCount() { return GetTickCount(); }

// Events and handles as this copy of the platform sees them: named ones are
// one object with the loading program's, and handles are one table.
TARN_EXPORT BOOL TestMod_SetNamedEvent(LPCWSTR name) {
  HANDLE h = OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
  if (!h) return FALSE;
  const BOOL set = SetEvent(h);
  CloseHandle(h);
  return set;
}
TARN_EXPORT HANDLE TestMod_CreateEvent(BOOL manualReset, LPCWSTR name) {
  return CreateEventW(nullptr, manualReset, FALSE, name);
}
TARN_EXPORT BOOL TestMod_SetEvent(HANDLE event) { return SetEvent(event); }
TARN_EXPORT BOOL TestMod_CloseHandle(HANDLE handle) { return CloseHandle(handle); }
// A real handle of the calling thread, as this copy gives it.
TARN_EXPORT HANDLE TestMod_OwnThreadHandle() {
  HANDLE h = nullptr;
  return DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &h, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)
             ? h
             : nullptr;
}
#endif
