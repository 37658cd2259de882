// A shared library with resources of its own, loaded by the resource tests
// the way the spooler loads a deliverable.
#include "tarnplat/resource.h"
#include "tarnplat/windows.h"

// Reads a string of this library through the library's own copy of the
// platform.
TARN_EXPORT int probe_LoadOwnString(HMODULE self, UINT id, LPWSTR buffer, int size) {
  return LoadStringW(self, id, buffer, size);
}

// Reads a string of the resource file `file` through this library's copy
// of the platform, as a driver reads its resource file, and frees the file.
TARN_EXPORT int probe_LoadFileString(LPCWSTR file, UINT id, LPWSTR buffer, int size) {
  HMODULE data = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (data == nullptr) return -1;
  const int length = LoadStringW(data, id, buffer, size);
  FreeLibrary(data);
  return length;
}
