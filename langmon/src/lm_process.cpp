// Process-wide state of the monitor: the private heap, the global lock, the
// OS version and job-ignore mask, Winsock, and the heap string and buffer
// helpers.
#include <cstring>
#include <new>
#include <string>

#include <tarnplat/winlocale.h>
#include <tarnplat/winsock2.h>

#include "lm_types.h"

namespace tarnlm {
namespace {

HANDLE g_heap = nullptr;
CRITICAL_SECTION g_lock;
bool g_attached = false;
DWORD g_jobIgnoreMask = kJobIgnoreMaskXp;

// The Windows version the monitor runs on, asked once at start (and on the
// first question before that); it decides the job-ignore mask and how a
// network port's address is looked up.
bool g_osRead = false;
DWORD g_osMajor = 0;
DWORD g_osMinor = 0;

void EnsureOsVersion() {
  if (!g_osRead) mon_ReadOsVersion();
}

HMODULE g_winsock = nullptr;
bool g_winsockStarted = false;

}  // namespace

void mon_ProcessAttach() {
  if (g_attached) return;
  g_heap = HeapCreate(0, kHeapInitialSize, 0);
  InitializeCriticalSection(&g_lock);
  g_attached = true;
}

void mon_ProcessDetach() {
  if (!g_attached) return;
  // Network work a polling thread left waiting for its printer still uses
  // the heap (and the module, which it keeps loaded): both stay.
  if (mon_StepTasksRunningLeft() > 0) return;
  DeleteCriticalSection(&g_lock);
  if (g_heap) HeapDestroy(g_heap);
  g_heap = nullptr;
  g_attached = false;
}

HANDLE mon_Heap() { return g_heap; }

void* mon_Alloc(size_t bytes) {
  if (!g_heap) return nullptr;
  return HeapAlloc(g_heap, HEAP_ZERO_MEMORY, bytes ? bytes : 1);
}

void mon_Free(void* block) {
  if (block && g_heap) HeapFree(g_heap, 0, block);
}

void mon_EnterLock(PortContext* ctx) {
  if (!ctx) {
    EnterCriticalSection(&g_lock);
    return;
  }
  EnterCriticalSection(&ctx->portLock);
  ++ctx->portLockCount;
}

void mon_LeaveLock(PortContext* ctx) {
  if (!ctx) {
    LeaveCriticalSection(&g_lock);
    return;
  }
  --ctx->portLockCount;
  LeaveCriticalSection(&ctx->portLock);
}

void mon_ReadOsVersion() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // A platform that will not say is taken for the oldest the monitor knows.
  if (GetVersionExW(&info)) {
    g_osMajor = info.dwMajorVersion;
    g_osMinor = info.dwMinorVersion;
  } else {
    g_osMajor = g_osMinor = 0;
  }
  g_osRead = true;
}

bool mon_IsOsXpOrLater() {
  EnsureOsVersion();
  return g_osMajor > kOsXpMajor || (g_osMajor == kOsXpMajor && g_osMinor >= kOsXpMinor);
}
bool mon_IsOsVistaOrLater() {
  EnsureOsVersion();
  return g_osMajor >= kOsVistaMajor;
}

void mon_InitJobIgnoreMask() { g_jobIgnoreMask = mon_IsOsXpOrLater() ? kJobIgnoreMaskXp : kJobIgnoreMaskPreXp; }
DWORD mon_JobIgnoreMask() { return g_jobIgnoreMask; }

bool mon_WinsockStart() {
  if (g_winsockStarted) return true;
  if (!g_winsock) g_winsock = LoadLibraryA("ws2_32.dll");
  if (!g_winsock) return false;
  auto startup = reinterpret_cast<ws::LPFN_WSASTARTUP>(GetProcAddress(g_winsock, "WSAStartup"));
  ws::WSADATA data{};
  if (!startup || startup(kWinsockVersion, &data) != 0) {
    FreeLibrary(g_winsock);
    g_winsock = nullptr;
    return false;
  }
  g_winsockStarted = true;
  return true;
}

void mon_WinsockStop() {
  if (!g_winsockStarted) return;
  auto cleanup = reinterpret_cast<ws::LPFN_WSACLEANUP>(GetProcAddress(g_winsock, "WSACleanup"));
  if (cleanup) cleanup();
  FreeLibrary(g_winsock);
  g_winsock = nullptr;
  g_winsockStarted = false;
}

bool mon_MasksIntersect(uint64_t a, uint64_t b) { return (a & b) != 0; }
bool mon_MasksDiffer(uint64_t a, uint64_t b) { return a != b; }
void mon_SetMask(uint64_t* target, uint64_t value) {
  if (target) *target = value;
}

LPSTR mon_DupStringA(LPCSTR s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s) + 1;
  auto* d = static_cast<LPSTR>(mon_Alloc(n));
  if (d) std::memcpy(d, s, n);
  return d;
}

LPWSTR mon_DupStringW(LPCWSTR s) {
  if (!s) return nullptr;
  size_t n = 0;
  while (s[n]) ++n;
  auto* d = static_cast<LPWSTR>(mon_Alloc((n + 1) * sizeof(WCHAR)));
  if (d) std::memcpy(d, s, (n + 1) * sizeof(WCHAR));
  return d;
}

void mon_FreeStringA(LPSTR s) { mon_Free(s); }
void mon_FreeStringW(LPWSTR s) { mon_Free(s); }

bool mon_AppendBuffer(LPBYTE* buffer, DWORD* length, const BYTE* bytes, DWORD count) {
  if (!bytes || count == 0) return true;
  auto* grown = static_cast<LPBYTE>(mon_Alloc(size_t{*length} + count));
  if (!grown) return false;
  if (*buffer && *length) std::memcpy(grown, *buffer, *length);
  std::memcpy(grown + *length, bytes, count);
  mon_Free(*buffer);
  *buffer = grown;
  *length += count;
  return true;
}

void mon_DropBufferHead(LPBYTE* buffer, DWORD* length, DWORD n) {
  if (n == 0) return;
  if (n >= *length) {
    mon_Free(*buffer);
    *buffer = nullptr;
    *length = 0;
    return;
  }
  DWORD rest = *length - n;
  auto* moved = static_cast<LPBYTE>(mon_Alloc(rest));
  if (!moved) {
    // Out of memory: move the rest down in place rather than lose it.
    std::memmove(*buffer, *buffer + n, rest);
    *length = rest;
    return;
  }
  std::memcpy(moved, *buffer + n, rest);
  mon_Free(*buffer);
  *buffer = moved;
  *length = rest;
}

LPSTR mon_AppendStringA(LPCSTR s, LPCSTR text) {
  size_t a = s ? std::strlen(s) : 0;
  size_t b = text ? std::strlen(text) : 0;
  auto* d = static_cast<LPSTR>(mon_Alloc(a + b + 1));
  if (!d) return nullptr;
  if (a) std::memcpy(d, s, a);
  if (b) std::memcpy(d + a, text, b);
  return d;
}

namespace {

// A copy from mon_Alloc with its terminator; null when memory runs out.
template <class C>
C* MonitorCopy(const std::basic_string<C>& text) {
  auto* d = static_cast<C*>(mon_Alloc((text.size() + 1) * sizeof(C)));
  if (d) std::memcpy(d, text.data(), text.size() * sizeof(C));
  return d;
}

}  // namespace

LPSTR mon_WideToAnsi(LPCWSTR s) {
  std::string bytes;
  if (!s || !tarn_ToCodePage(CP_ACP, s, &bytes)) return nullptr;
  return MonitorCopy(bytes);
}

LPWSTR mon_Utf8ToWide(LPCSTR s) {
  std::u16string wide;
  if (!s || !tarn_FromCodePage(CP_UTF8, s, &wide)) return nullptr;
  return MonitorCopy(wide);
}

const char* mon_FindChar(LPCSTR s, char c) { return s ? std::strchr(s, c) : nullptr; }

int mon_CompareChars(const void* a, const void* b, size_t n) {
  auto* x = static_cast<const unsigned char*>(a);
  auto* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return static_cast<int>(x[i]) - static_cast<int>(y[i]);
  }
  return 0;
}

}  // namespace tarnlm
