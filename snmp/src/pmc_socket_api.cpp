// Run-time binding of the socket library.
#include <tarnplat/windows.h>
#include <tarnsnmp/pmc_log.h>
#include <tarnsnmp/pmc_result.h>
#include <tarnsnmp/pmc_socket.h>

#include <atomic>
#include <mutex>

HMODULE pmc_load_library(const char* name) {
  if (!name) return nullptr;
  HMODULE module = LoadLibraryA(name);
  if (!module) module = LoadLibraryExA(name, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  return module;
}

void pmc_free_library(HMODULE module) {
  if (module) FreeLibrary(module);
}

namespace NPmcSocketAPI {
namespace {

constexpr WORD kVersion11 = 0x0101;
constexpr WORD kVersion22 = 0x0202;

// Calls into the socket library in progress.
std::atomic<int>& calls_inside() {
  static std::atomic<int> n{0};
  return n;
}

// The loaded library, freed with this one, but never while a call is inside
// it: a thread its caller could not wait for (one left waiting for a printer
// that stopped answering) may still be there when the process ends, and it
// would run on in unmapped code.
struct Binding {
  std::mutex lock;
  std::atomic<bool> loaded{false};
  HMODULE module = nullptr;
  EntryPoints real{};   // the library's own entry points
  EntryPoints entry{};  // the same, counting the calls inside
  bool optional = false;
  ~Binding() {
    if (module && calls_inside().load() == 0) pmc_free_library(module);
  }
};

Binding& binding() {
  static Binding b;
  return b;
}

// An entry point that counts the call inside the library while it runs.
template <class F>
struct Counted;
template <class R, class... A>
struct Counted<R (*)(A...)> {
  template <auto Slot>
  static R call(A... a) {
    struct Inside {
      Inside() { ++calls_inside(); }
      ~Inside() { --calls_inside(); }
    } inside;
    return (binding().real.*Slot)(a...);
  }
};

EntryPoints counted(const EntryPoints& e) {
  EntryPoints c{};
#define PMC_COUNTED(fn) \
  if (e.fn) c.fn = &Counted<decltype(e.fn)>::call<&EntryPoints::fn>
  PMC_COUNTED(WSAStartup);
  PMC_COUNTED(WSACleanup);
  PMC_COUNTED(WSAGetLastError);
  PMC_COUNTED(socket);
  PMC_COUNTED(bind);
  PMC_COUNTED(htons);
  PMC_COUNTED(ntohs);
  PMC_COUNTED(getsockname);
  PMC_COUNTED(gethostname);
  PMC_COUNTED(gethostbyname);
  PMC_COUNTED(getsockopt);
  PMC_COUNTED(setsockopt);
  PMC_COUNTED(inet_addr);
  PMC_COUNTED(inet_ntoa);
  PMC_COUNTED(sendto);
  PMC_COUNTED(recvfrom);
  PMC_COUNTED(select);
  PMC_COUNTED(closesocket);
  PMC_COUNTED(gethostbyaddr);
  PMC_COUNTED(getservbyname);
  PMC_COUNTED(getaddrinfo);
  PMC_COUNTED(getnameinfo);
  PMC_COUNTED(freeaddrinfo);
#undef PMC_COUNTED
  return c;
}

template <class T>
bool bind_name(HMODULE module, const char* name, T* slot) {
  *slot = reinterpret_cast<T>(GetProcAddress(module, name));
  return *slot != nullptr;
}

LONG startup(WORD version, const char* error_line) {
  LONG e = load();
  if (e != PMC_OK) return e;
  ws::WSADATA data;
  if (api().WSAStartup(version, &data) != 0) {
    pmc_socket_log().get()->print(PMC_LOG_ERROR, error_line, api().WSAGetLastError());
    return PMC_E_FAIL;
  }
  return PMC_OK;
}

}  // namespace

const EntryPoints& api() { return binding().entry; }

LONG set_api(HMODULE module, EntryPoints* into, bool* optional_present) {
  PmcTraceScope trace(pmc_socket_log(), "NPmcSocketAPI::set_api");
  EntryPoints e{};
  auto missing = [](const char* name) {
    pmc_socket_log().get()->print(PMC_LOG_ERROR, "[NPmcSocketAPI::set_api] fail GetProcAddress \"%s\": GetLastError()=%d",
                                  name, static_cast<int>(GetLastError()));
    return PMC_E_FAIL;
  };
#define PMC_REQUIRED(fn) \
  if (!bind_name(module, #fn, &e.fn)) return missing(#fn)
  PMC_REQUIRED(WSAStartup);
  PMC_REQUIRED(WSACleanup);
  PMC_REQUIRED(WSAGetLastError);
  PMC_REQUIRED(socket);
  PMC_REQUIRED(bind);
  PMC_REQUIRED(htons);
  PMC_REQUIRED(ntohs);
  PMC_REQUIRED(getsockname);
  PMC_REQUIRED(gethostname);
  PMC_REQUIRED(gethostbyname);
  PMC_REQUIRED(getsockopt);
  PMC_REQUIRED(setsockopt);
  PMC_REQUIRED(inet_addr);
  PMC_REQUIRED(inet_ntoa);
  PMC_REQUIRED(sendto);
  PMC_REQUIRED(recvfrom);
  PMC_REQUIRED(select);
  PMC_REQUIRED(closesocket);
  PMC_REQUIRED(gethostbyaddr);
  PMC_REQUIRED(getservbyname);
#undef PMC_REQUIRED
  // The optional names come as a set: the first one absent ends the search.
  bool optional = true;
  auto optional_name = [&](const char* name, auto* slot) {
    if (!optional) return true;
    if (bind_name(module, name, slot)) return true;
    DWORD err = GetLastError();
    if (err == ERROR_MOD_NOT_FOUND || err == ERROR_PROC_NOT_FOUND) {
      optional = false;
      return true;
    }
    missing(name);
    return false;
  };
  if (!optional_name("getaddrinfo", &e.getaddrinfo) || !optional_name("getnameinfo", &e.getnameinfo) ||
      !optional_name("freeaddrinfo", &e.freeaddrinfo))
    return PMC_E_FAIL;
  if (!optional) e.getaddrinfo = nullptr, e.getnameinfo = nullptr, e.freeaddrinfo = nullptr;
  if (into) {
    *into = e;
  } else {
    binding().real = e;
    binding().entry = counted(e);
    binding().optional = optional;
  }
  if (optional_present) *optional_present = optional;
  return PMC_OK;
}

LONG load() {
  Binding& b = binding();
  if (b.loaded.load(std::memory_order_acquire)) return PMC_OK;
  std::lock_guard<std::mutex> lock(b.lock);
  if (b.loaded.load(std::memory_order_relaxed)) return PMC_OK;
  HMODULE module = pmc_load_library("ws2_32.dll");
  if (!module) module = pmc_load_library("wsock32.dll");
  if (!module) return PMC_E_UNAVAILABLE;
  // A failed binding is never called: the library goes, the next use retries.
  LONG e = set_api(module);
  if (e != PMC_OK) {
    b.real = EntryPoints{};
    b.entry = EntryPoints{};
    pmc_free_library(module);
    return e;
  }
  b.module = module;
  b.loaded.store(true, std::memory_order_release);
  return PMC_OK;
}

bool is_loaded() { return binding().loaded.load(std::memory_order_acquire); }

bool has_getaddrinfo() { return load() == PMC_OK && binding().optional; }

LONG startup_1_1() { return startup(kVersion11, "fail WSAStartup(1.1). WSAGetLastError()=%d"); }
LONG startup_2_2() { return startup(kVersion22, "fail WSAStartup(2.2). WSAGetLastError()=%d"); }

void cleanup() {
  if (is_loaded()) api().WSACleanup();
}

}  // namespace NPmcSocketAPI
