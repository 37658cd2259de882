// What the model reader needs of its surroundings: the lock around file
// loading and the process-wide format number, whole-file reads, ANSI text
// conversion and string-resource modules. Kept behind this seam so the
// deliverable can route the lock and the module directory to its own.
#pragma once

#include "tarnmodel/ddd_file.h"

namespace tarnmodel::host {

void EnterLoadLock();
void LeaveLoadLock();

struct LoadLockGuard {
  LoadLockGuard() { EnterLoadLock(); }
  ~LoadLockGuard() { LeaveLoadLock(); }
  LoadLockGuard(const LoadLockGuard&) = delete;
  LoadLockGuard& operator=(const LoadLockGuard&) = delete;
};

// 0, 1 (cannot open or read) or 4 (no memory); *data is a malloc'ed copy.
WORD ReadWholeFile(LPCWSTR path, BYTE** data, DWORD* size);
// New malloc'ed UTF-16 string from `length` ANSI bytes; null when out of memory.
WCHAR* AnsiToWide(const char* bytes, DWORD length);
BOOL GetModuleDirectory(WCHAR* buffer, DWORD sizeBytes);
HMODULE LoadStringModule(LPCWSTR path);
int LoadStringFromModule(HMODULE module, WORD id, WCHAR* buffer, int capacity);
void FreeStringModule(HMODULE module);
// The shared documents folder with a trailing backslash.
BOOL SharedDocumentsFolder(WCHAR* buffer, DWORD chars);

}  // namespace tarnmodel::host
