// A stand-in for the status monitor's status-manager library: one manager
// per OpenManagerExW with named items a test sets, the items' notification
// events signalled when a test changes an item, and every update recorded.
// Test hooks (by name): TarnStat_SetItem, TarnStat_Counts.
#include <tarnplat/windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Manager {
  std::u16string printer;
  std::map<std::string, std::string> items;
  std::vector<std::pair<std::string, HANDLE>> watches;  // item, event
};

struct Update {
  std::u16string printer;
  std::string item;
  std::string data;
  DWORD tick;
};

std::mutex g_lock;
std::vector<Update> g_log;  // every update in order
std::map<HANDLE, Manager*> g_managers;
std::map<std::string, std::string> g_defaults;  // items every new manager starts with
LONG g_opens = 0, g_closes = 0, g_updates = 0, g_kills = 0;
LONG g_nextHandle = 0x100;

std::string Narrow(LPCWSTR w) {
  std::string s;
  while (w && *w) s += static_cast<char>(*w++);
  return s;
}

LONG Read(HANDLE h, const std::string& item, LPVOID buffer, DWORD size, LPDWORD got) {
  std::lock_guard<std::mutex> l(g_lock);
  auto m = g_managers.find(h);
  if (m == g_managers.end()) return -1;
  auto it = m->second->items.find(item);
  std::string value = it == m->second->items.end() ? std::string(4, '\0') : it->second;
  if (got) *got = static_cast<DWORD>(value.size());
  if (!buffer && size == 0) return 0;
  std::memset(buffer, 0, size);
  std::memcpy(buffer, value.data(), std::min<size_t>(size, value.size()));
  return 0;
}

}  // namespace

extern "C" {

TARN_EXPORT LONG WINAPI OpenManagerExW(LPCWSTR printer, LPCWSTR, DWORD, HANDLE* handle) {
  std::lock_guard<std::mutex> l(g_lock);
  auto* m = new Manager;
  m->printer = printer;
  m->items = g_defaults;
  *handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(g_nextHandle++));
  g_managers[*handle] = m;
  ++g_opens;
  return 0;
}
TARN_EXPORT LONG WINAPI CloseManager(HANDLE h) {
  std::lock_guard<std::mutex> l(g_lock);
  auto m = g_managers.find(h);
  if (m == g_managers.end()) return -1;
  delete m->second;
  g_managers.erase(m);
  ++g_closes;
  return 0;
}
TARN_EXPORT LONG WINAPI GetPrinterStatusA(HANDLE h, LPCSTR item, LPVOID b, DWORD n, LPDWORD got) {
  return Read(h, item, b, n, got);
}
TARN_EXPORT LONG WINAPI GetPrinterStatusW(HANDLE h, LPCWSTR item, LPVOID b, DWORD n, LPDWORD got) {
  return Read(h, Narrow(item), b, n, got);
}
TARN_EXPORT LONG WINAPI UpdatePrinterStatusA(HANDLE h, LPCSTR item, LPCVOID data, DWORD size) {
  std::lock_guard<std::mutex> l(g_lock);
  auto m = g_managers.find(h);
  if (m == g_managers.end()) return -1;
  m->second->items[item] = std::string(static_cast<const char*>(data), size);
  g_log.push_back({m->second->printer, item, m->second->items[item], GetTickCount()});
  ++g_updates;
  return 0;
}
TARN_EXPORT LONG WINAPI SetNotificationEventExA(HANDLE h, DWORD count, LPCSTR items, HANDLE* events,
                                                LPDWORD registration) {
  std::lock_guard<std::mutex> l(g_lock);
  auto m = g_managers.find(h);
  if (m == g_managers.end()) return -1;
  std::string list = items;
  size_t at = 0;
  for (DWORD i = 0; i < count; ++i) {
    size_t end = list.find(';', at);
    m->second->watches.emplace_back(list.substr(at, end - at), events[i]);
    at = end == std::string::npos ? list.size() : end + 1;
  }
  *registration = 1;
  return 0;
}
TARN_EXPORT LONG WINAPI KillNotificationEvent(HANDLE h, DWORD) {
  std::lock_guard<std::mutex> l(g_lock);
  auto m = g_managers.find(h);
  if (m == g_managers.end()) return -1;
  m->second->watches.clear();
  ++g_kills;
  return 0;
}
TARN_EXPORT LONG WINAPI SetReqPrinterStatusEventA() { return 0; }
TARN_EXPORT LONG WINAPI ResSetPrinterStatus() { return 0; }
TARN_EXPORT LONG WINAPI SetNotificationEventA() { return 0; }
TARN_EXPORT LONG WINAPI SetNotificationCallbackExA() { return 0; }
TARN_EXPORT LONG WINAPI KillNotificationCallback() { return 0; }

// Sets an item of every manager of the printer and signals the events
// watching it; with no printer, of every manager and of managers to come
// (no data: back to no item).
TARN_EXPORT void WINAPI TarnStat_SetItem(LPCWSTR printer, LPCSTR item, const void* data, DWORD size) {
  std::lock_guard<std::mutex> l(g_lock);
  if (!printer) {
    if (data) {
      g_defaults[item] = std::string(static_cast<const char*>(data), size);
    } else {
      g_defaults.erase(item);
    }
  }
  for (auto& [h, m] : g_managers) {
    if (printer && m->printer != printer) continue;
    m->items[item] = std::string(static_cast<const char*>(data), size);
    for (auto& [name, e] : m->watches) {
      if (name == item) SetEvent(e);
    }
  }
}
// Opens, closes, updates, kills so far, and managers open now.
TARN_EXPORT void WINAPI TarnStat_Counts(LONG* out) {
  std::lock_guard<std::mutex> l(g_lock);
  out[0] = g_opens;
  out[1] = g_closes;
  out[2] = g_updates;
  out[3] = g_kills;
  out[4] = static_cast<LONG>(g_managers.size());
}
// The n-th recorded update of an item to a printer's managers: copies its
// value (up to size bytes) and its tick; the value's size, or -1 when there
// is no such update. A null item clears the record.
TARN_EXPORT LONG WINAPI TarnStat_Update(LPCWSTR printer, LPCSTR item, DWORD index, void* data, DWORD size,
                                        DWORD* tick) {
  std::lock_guard<std::mutex> l(g_lock);
  if (!item) {
    g_log.clear();
    return 0;
  }
  for (const Update& u : g_log) {
    if ((printer && u.printer != printer) || u.item != item) continue;
    if (index-- != 0) continue;
    if (data) std::memcpy(data, u.data.data(), std::min<size_t>(size, u.data.size()));
    if (tick) *tick = u.tick;
    return static_cast<LONG>(u.data.size());
  }
  return -1;
}
}
