/*
 * Loads the library kLibraryName once and fills a process-wide table of function pointers from it.
 * Callers run load() first, then call through api(). A mutex keeps two threads from filling the
 * table at once, and a function that is not found leaves a null pointer rather than failing the
 * load.
 */
#include <tarnmgmt/qrt_ip_help.h>
#include <tarnsnmp/pmc_log.h>
#include <tarnsnmp/pmc_result.h>
#include <tarnsnmp/pmc_socket.h>

#include <atomic>
#include <mutex>

namespace NPmcIpHelpAPI {
namespace {

struct Binding {
  std::mutex lock;
  std::atomic<bool> loaded{false};
  HMODULE module = nullptr;  // kept for the process's life
  EntryPoints entry{};
};

Binding& binding() {
  static Binding b;
  return b;
}

// One entry to resolve: where it goes and its name. The table ends with a
// null pair.
struct Slot {
  void** entry;
  const char* name;
};

}  // namespace

const EntryPoints& api() { return binding().entry; }

// A null module clears the table. The result is PMC_OK even when names are missing, so callers
// check the pointer they need.
LONG set_api(HMODULE module) {
  PmcTraceScope trace(pmc_socket_log(), "NPmcIpHelpAPI::set_api");
  EntryPoints& e = binding().entry;
  const Slot slots[] = {
      {reinterpret_cast<void**>(&e.GetBestInterfaceEx), "GetBestInterfaceEx"},
      {reinterpret_cast<void**>(&e.GetAdaptersInfo), "GetAdaptersInfo"},
      {reinterpret_cast<void**>(&e.GetAdaptersAddresses), "GetAdaptersAddresses"},
      {nullptr, nullptr},
  };
  for (const Slot* s = slots; s->entry; ++s) {
    *s->entry = module ? reinterpret_cast<void*>(GetProcAddress(module, s->name)) : nullptr;
    if (!*s->entry)
      pmc_socket_log().get()->print(PMC_LOG_ERROR,
                                    "[NPmcIpHelpAPI::set_api] fail GetProcAddress \"%s\": GetLastError()=%d", s->name,
                                    static_cast<int>(GetLastError()));
  }
  return PMC_OK;
}

LONG load() {
  Binding& b = binding();
  // Pairs with the release store below: a thread that sees true here also sees the filled table,
  // without taking the lock.
  if (b.loaded.load(std::memory_order_acquire)) return PMC_OK;
  std::lock_guard<std::mutex> g(b.lock);
  if (b.loaded.load(std::memory_order_relaxed)) return PMC_OK;
  b.module = pmc_load_library(kLibraryName);
  // loaded stays false, so the next call tries again.
  if (!b.module) return PMC_E_UNAVAILABLE;
  set_api(b.module);
  b.loaded.store(true, std::memory_order_release);
  return PMC_OK;
}

}  // namespace NPmcIpHelpAPI
