// Call stubs of the outside device-configuration library. The library is
// loaded from the given path for each single call and freed right after
// it, so no state of ours lives inside it between calls; the path comes
// with every call, so two models whose libraries lie at two paths can be
// queried in one process.
#include <cstring>

#include "tarnplat/windows.h"
#include "tarnui/devcfg.h"

namespace {

using OpenFn = void*(WINAPI*)(const char*, const char*, int);
using SetFn = int(WINAPI*)(void*, const char*, const void*);
using SelectFn = int(WINAPI*)(void*, HWND, const char*, const char*, const char*);
using GetBoolFn = int(WINAPI*)(void*, const char*, WORD, DWORD*);
using GetIntFn = int(WINAPI*)(void*, const char*, WORD, LONG*);
using GetUIntFn = int(WINAPI*)(void*, const char*, WORD, DWORD*);
using GetStringFn = int(WINAPI*)(void*, const char*, WORD, char*);
using CloseFn = int(WINAPI*)(void*);

constexpr int kCallFailed = 1;

// Loads the library, calls `entry` through `call` and frees the library;
// `failed` when the library or the entry point cannot be had.
template <typename Fn, typename R, typename Call>
R CallEntry(const char* path, const char* entry, R failed, Call call) {
  if (!path || !*path || std::strlen(path) >= MAX_PATH) return failed;
  HMODULE module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return failed;
  auto fn = reinterpret_cast<Fn>(GetProcAddress(module, entry));
  R result = fn ? call(fn) : failed;
  FreeLibrary(module);
  return result;
}

}  // namespace

void* QVZADC_OpenDevice(const char* path, const char* first, const char* second, int zero) {
  return CallEntry<OpenFn, void*>(path, "QVZADC_OpenDevice", nullptr,
                                  [&](OpenFn f) { return f(first, second, zero); });
}

int QVZADC_SetAttribute(const char* path, void* device, const char* name, const void* value) {
  return CallEntry<SetFn, int>(path, "QVZADC_SetAttribute", kCallFailed,
                               [&](SetFn f) { return f(device, name, value); });
}

int QVZADC_SelectDevice(const char* path, void* device, HWND owner, const char* port, const char* model,
                        const char* deviceModel) {
  return CallEntry<SelectFn, int>(path, "QVZADC_SelectDevice", kCallFailed,
                                  [&](SelectFn f) { return f(device, owner, port, model, deviceModel); });
}

int QVZADC_GetValueBoolean(const char* path, void* device, const char* name, WORD index, DWORD* out) {
  return CallEntry<GetBoolFn, int>(path, "QVZADC_GetValueBoolean", kCallFailed,
                                   [&](GetBoolFn f) { return f(device, name, index, out); });
}

int QVZADC_GetValueInteger(const char* path, void* device, const char* name, WORD index, LONG* out) {
  return CallEntry<GetIntFn, int>(path, "QVZADC_GetValueInteger", kCallFailed,
                                  [&](GetIntFn f) { return f(device, name, index, out); });
}

int QVZADC_GetValueUInteger(const char* path, void* device, const char* name, WORD index, DWORD* out) {
  return CallEntry<GetUIntFn, int>(path, "QVZADC_GetValueUInteger", kCallFailed,
                                   [&](GetUIntFn f) { return f(device, name, index, out); });
}

int QVZADC_GetValueString(const char* path, void* device, const char* name, WORD index, char out[256]) {
  return CallEntry<GetStringFn, int>(path, "QVZADC_GetValueString", kCallFailed,
                                     [&](GetStringFn f) { return f(device, name, index, out); });
}

int QVZADC_CloseDevice(const char* path, void* device) {
  return CallEntry<CloseFn, int>(path, "QVZADC_CloseDevice", kCallFailed, [&](CloseFn f) { return f(device); });
}
