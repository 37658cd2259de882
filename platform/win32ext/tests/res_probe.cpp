// A shared library with resources of its own, loaded by the resource tests
// the way the spooler loads a deliverable.
#include "tarnplat/resource.h"
#include "tarnplat/windows.h"

// Reads a string of this library through the library's own copy of the
// platform.
TARN_EXPORT int probe_LoadOwnString(HMODULE self, UINT id, LPWSTR buffer, int size) {
  return LoadStringW(self, id, buffer, size);
}
