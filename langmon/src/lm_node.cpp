// Printer nodes: one per printer queue of a port whose driver is a known
// model, bound to the outside status manager (tarnstat) when the model is
// registered with the status monitor, with a notification thread per bound
// node. The node list follows the spooler's printers on the port (refresh),
// and nodes left without a manager are bound later by the polling threads.
//
// Lifetime rule: a node is unlinked under the port lock and freed outside
// it, after its notification thread has been told to end and joined; a
// notification thread never frees its own node, it marks it removed and the
// next walker of the list (refresh, bind, a job start, the port's close)
// frees it.
#include <tarnplat/winspool.h>

#include <cstring>
#include <iterator>
#include <new>
#include <mutex>
#include <string>
#include <vector>

#include "lm_clients.h"
#include "lm_status.h"
#include "lm_types.h"

namespace tarnlm {
namespace {

std::u16string g_moduleFolder;

std::u16string PrinterKeyName(LPCWSTR printer) {
  std::u16string name = printer;
  for (char16_t& c : name) {
    if (c == u'\\') c = u',';
  }
  return std::u16string(kPrintersKey) + u"\\" + name;
}

std::u16string DriverOf(LPCWSTR printer) {
  std::u16string key = PrinterKeyName(printer);
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return {};
  char16_t value[257] = {};
  DWORD type = 0, size = sizeof(value) - sizeof(char16_t);
  LSTATUS r = RegQueryValueExW(k, u"Printer Driver", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
  RegCloseKey(k);
  return r == ERROR_SUCCESS && type == REG_SZ ? std::u16string(value) : std::u16string();
}

}  // namespace

std::vector<std::u16string> mon_ListRegisteredModels() {
  std::vector<std::u16string> models;
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return models;
  for (DWORD i = 0;; ++i) {
    char16_t name[256] = {};
    DWORD chars = 255;
    if (RegEnumKeyExW(k, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::u16string sub = std::u16string(name) + u"\\" + kStatusVariablesSubkey;
    HKEY s = nullptr;
    if (RegOpenKeyExW(k, sub.c_str(), 0, KEY_READ, &s) == ERROR_SUCCESS) {
      RegCloseKey(s);
      models.push_back(name);
    }
  }
  RegCloseKey(k);
  return models;
}

namespace {

// The manager's "Port" item names this port alone (or no port at all).
bool PortItemIsOurs(PrinterNode* node, HANDLE manager, PortContext* ctx, bool* readOk) {
  std::vector<BYTE> item(kPortItemSize);
  DWORD got = 0;
  *readOk = node->api.GetPrinterStatusW(manager, u"Port", item.data(), kPortItemSize, &got) == 0;
  if (!*readOk) return false;
  DWORD count = 0;
  std::memcpy(&count, item.data(), sizeof(count));
  if (count == 0) return true;
  const auto* first = reinterpret_cast<const char16_t*>(item.data() + sizeof(DWORD));
  const char16_t* second = first + kPortItemNameChars;
  int ours = 0;
  while (ctx->portName[ours]) ++ours;
  int firstLength = 0;
  while (firstLength < static_cast<int>(kPortItemNameChars) && first[firstLength]) ++firstLength;
  return firstLength >= ours && CompareStringOrdinal(first, ours, ctx->portName, ours, TRUE) == CSTR_EQUAL &&
         second[0] == 0;
}

bool TerminateAsked(PrinterNode* node, HANDLE manager, bool* readOk) {
  DWORD value = 0, got = 0;
  *readOk = node->api.GetPrinterStatusA(manager, "TerminateManager", &value, sizeof(value), &got) == 0;
  return *readOk && value != 0;
}

// A named event of a printer, its whole name cut to maxChars.
std::u16string PrinterEventName(const char16_t* prefix, LPCWSTR printer, size_t maxChars) {
  std::u16string name = std::u16string(prefix) + printer;
  if (name.size() > maxChars) name.resize(maxChars);
  return name;
}

HANDLE DeletedPrinterEvent(LPCWSTR printer) {
  return CreateEventW(nullptr, FALSE, FALSE,
                      PrinterEventName(kDeletedPrinterEventPrefix, printer, kDeletedPrinterEventMaxChars).c_str());
}

// Opens the status monitor's event, or makes it when the monitor has not yet.
HANDLE OpenOrCreateEvent(const std::u16string& name) {
  HANDLE e = OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str());
  return e ? e : CreateEventW(nullptr, FALSE, FALSE, name.c_str());
}

void LoadManagerModule(PrinterNode* node, size_t entries) {
  if (g_moduleFolder.empty()) return;
  // By its full path in our own folder: never a library of that name found
  // elsewhere on the search path.
  const std::u16string path = g_moduleFolder + u"/" + kStatusManagerModule;
  node->module = LoadLibraryW(path.c_str());
  if (!node->module) return;
  auto** slots = reinterpret_cast<FARPROC*>(&node->api);
  for (size_t i = 0; i < entries; ++i) slots[i] = GetProcAddress(node->module, kStatusManagerEntries[i]);
}


PrinterNode* NewNode(PortContext* ctx, LPCWSTR printerName) {
  void* block = mon_Alloc(sizeof(PrinterNode));
  if (!block) return nullptr;
  auto* node = new (block) PrinterNode();
  node->port = ctx;
  node->printerName = mon_DupStringW(printerName);
  node->nodeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  node->printerOpenEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return node;
}

void FreeNode(PrinterNode* node) {
  if (node->manager && node->api.CloseManager) node->api.CloseManager(node->manager);
  if (node->printer) ClosePrinter(node->printer);
  if (node->module) FreeLibrary(node->module);
  if (node->nodeEvent) CloseHandle(node->nodeEvent);
  if (node->printerOpenEvent) CloseHandle(node->printerOpenEvent);
  if (node->thread) CloseHandle(node->thread);
  mon_FreeStringW(node->printerName);
  node->~PrinterNode();
  mon_Free(node);
}

void LinkNode(PortContext* ctx, PrinterNode* node) {
  PrinterNode** tail = &ctx->nodes;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
}

// Whether a node may be freed now: not while it is the printer of the job
// the spooler is sending (its threads read it without the port lock).
bool Freeable(const PortContext* ctx, const PrinterNode* node) {
  return !(ctx->jobNode == node && (ctx->flags & kFlagJobActive));
}


// Stops the polling thread from a notification thread: clears its run flag
// and waits in steps until it has ended. Bounded, and given up as soon as
// the node is being removed (its remover may be the polling thread itself).
void StopPollingForNode(PortContext* ctx, PrinterNode* node) {
  if (ctx->jobWaitRunning) return;
  ctx->flags &= ~kFlagPollRun;
  if (ctx->pollStopEvent) SetEvent(ctx->pollStopEvent);
  for (DWORD waited = 0; (ctx->flags & kFlagPollAlive) && waited < kPortWaitMs; waited += kPollJoinStepMs) {
    if (WaitForSingleObject(node->nodeEvent, kPollJoinStepMs) == WAIT_OBJECT_0) break;
  }
}

enum class BindResult { kNoManager, kBound, kGiveUp };

// Opens the node's manager and checks it is ours; with a manager that
// reports another port or asks to terminate the node is to be given up.
// Caller holds the port lock.
BindResult OpenManager(PortContext* ctx, PrinterNode* node, bool resetFirst) {
  HANDLE manager = nullptr;
  if (!node->api.OpenManagerExW || !node->api.GetPrinterStatusA || !node->api.GetPrinterStatusW ||
      node->api.OpenManagerExW(node->printerName, kManagerMonitorName, kManagerVersion, &manager) != 0 || !manager) {
    return BindResult::kNoManager;
  }
  if (resetFirst) {
    mon_ResetErrorVars(ctx, false);
    mon_ResetSupplyVars(ctx, false);
  }
  bool portRead = false, termRead = false;
  const bool ours = PortItemIsOurs(node, manager, ctx, &portRead);
  const bool terminate = TerminateAsked(node, manager, &termRead);
  if (terminate) ctx->flags |= kFlagTerminate;
  if (!portRead || !termRead || terminate || !ours) {
    if (node->api.CloseManager) node->api.CloseManager(manager);
    return BindResult::kGiveUp;
  }
  node->manager = manager;
  return BindResult::kBound;
}

// A newly bound node: every status variable, its notification thread and
// the printer status. Caller holds the port lock.
void StartBoundNode(PortContext* ctx, PrinterNode* node, bool push) {
  node->bound = node->nodeEvent != nullptr;
  if (!node->bound) return;
  if (push) mon_PushAllToNode(ctx, node);
  if (!mon_StartManagerNotifyThread(ctx, node)) node->bound = false;
  mon_PublishPrinterStatus(ctx);
}

// --- the notification thread --------------------------------------------------------------

enum class ThreadEnd {
  kPortClosed,  // the node stays, with its registration, for the port's close
  kNodeGone,    // the node is being removed: return at once
  kFailed,      // a manager call failed: registration ended, the node stays
  kRemove,      // the node goes
  kRemoveClosed,  // the node goes; its manager is already closed
};

// The port mutex for a job-event poll, unless the port closes or the node
// goes first; true with the mutex.
bool TakeMutexForNode(PortContext* ctx, PrinterNode* node) {
  if (ctx->kind & kKindShare) return true;
  const HANDLE waits[] = {ctx->portMutex, node->nodeEvent, ctx->closeEvent};
  const DWORD r = WaitForMultipleObjects(3, waits, FALSE, kPortWaitMs);
  return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0;
}

// Spooled jobs wait on the printer: the port is idle, so poll the device,
// and while its status is an error keep an eye on it with the job-wait thread.
void OnJobEvent(PortContext* ctx, PrinterNode* node) {
  if ((ctx->flags & kFlagJobActive) || (ctx->flags & kFlagPollAlive)) return;
  if (mon_CountWaitingJobs(mon_NodePrinterHandle(node)) == 0) return;
  if (!TakeMutexForNode(ctx, node)) return;
  if (!(ctx->flags & kFlagJobActive) && !(ctx->flags & kFlagClosing)) mon_PollDeviceId(ctx);
  const PortStatusSide* side = mon_Status(ctx);
  if (side && side->severity == 1 && !ctx->jobWaitRunning && !(ctx->flags & kFlagClosing)) {
    if (mon_StartJobWaitThread(ctx)) ctx->jobWaitRunning = true;
  }
  mon_GivePortMutex(ctx);
}

ThreadEnd WatchManager(PortContext* ctx, PrinterNode* node, HANDLE manager, HANDLE* items, HANDLE* deleted,
                       HANDLE startStatus, HANDLE jobEvent) {
  enum { kPortItem, kNameItem, kTerminateItem, kExtStatusItem };
  // First look: what changed before the registration is handled as if
  // notified.
  bool ok = false;
  if (!PortItemIsOurs(node, manager, ctx, &ok)) {
    if (!ok) return ThreadEnd::kFailed;
    SetEvent(items[kPortItem]);
  }
  char16_t name[kPrinterNameItemSize / sizeof(char16_t) + 1] = {};
  DWORD got = 0;
  if (node->api.GetPrinterStatusW(manager, u"PrinterName", name, kPrinterNameItemSize, &got) != 0) {
    return ThreadEnd::kFailed;
  }
  if (name[0] && CompareStringOrdinal(name, -1, node->printerName, -1, FALSE) != CSTR_EQUAL) {
    SetEvent(items[kNameItem]);
  }
  if (TerminateAsked(node, manager, &ok)) {
    ctx->flags |= kFlagTerminate;
    SetEvent(items[kTerminateItem]);
  } else if (!ok) {
    return ThreadEnd::kFailed;
  }
  for (;;) {
    const HANDLE waits[] = {ctx->closeEvent,  items[kPortItem], items[kNameItem], items[kTerminateItem], *deleted,
                            startStatus,      jobEvent,         items[kExtStatusItem], node->nodeEvent};
    // Bounded so that no wait is endless; the loop itself ends only by an event.
    const DWORD r = WaitForMultipleObjects(9, waits, FALSE, kPortWaitMs);
    if (r == WAIT_TIMEOUT) continue;
    switch (r) {
      case WAIT_OBJECT_0:
        return ThreadEnd::kPortClosed;
      case WAIT_OBJECT_0 + 1: {
        const bool ours = PortItemIsOurs(node, manager, ctx, &ok);
        if (!ok) return ThreadEnd::kFailed;
        const DWORD none[kStatusWords] = {};
        mon_SetPortStatus(ctx, none);
        if (ours) continue;
        return ThreadEnd::kRemove;
      }
      case WAIT_OBJECT_0 + 2: {
        std::memset(name, 0, sizeof(name));
        if (node->api.GetPrinterStatusW(manager, u"PrinterName", name, kPrinterNameItemSize, &got) != 0) {
          return ThreadEnd::kFailed;
        }
        if (name[0] && CompareStringOrdinal(name, -1, node->printerName, -1, FALSE) != CSTR_EQUAL) {
          LPWSTR renamed = mon_DupStringW(name);
          if (renamed) {
            mon_EnterLock(ctx);
            LPWSTR old = node->printerName;
            node->printerName = renamed;
            mon_LeaveLock(ctx);
            mon_FreeStringW(old);
            HANDLE again = DeletedPrinterEvent(renamed);  // watched under the new name
            if (again) {
              CloseHandle(*deleted);
              *deleted = again;
            }
          }
        }
        continue;
      }
      case WAIT_OBJECT_0 + 3:
        // The item changes both ways; only a request to terminate lets go.
        if (!TerminateAsked(node, manager, &ok)) {
          if (!ok) return ThreadEnd::kFailed;
          continue;
        }
        ctx->flags |= kFlagTerminate;
        return ThreadEnd::kRemove;
      case WAIT_OBJECT_0 + 4:
        return ThreadEnd::kRemove;
      case WAIT_OBJECT_0 + 5: {
        // The status monitor started anew: the next refresh and bind make
        // the node and its manager afresh.
        mon_EnterLock(ctx);
        node->manager = nullptr;
        node->bound = false;
        mon_LeaveLock(ctx);
        if (node->api.CloseManager) node->api.CloseManager(manager);
        ResetEvent(startStatus);
        return ThreadEnd::kRemoveClosed;
      }
      case WAIT_OBJECT_0 + 6:
        OnJobEvent(ctx, node);
        ResetEvent(jobEvent);
        continue;
      case WAIT_OBJECT_0 + 7: {
        if (node->removed) continue;  // its remover comes: no new polling for it
        DWORD answer = 0, returned = 0;
        std::u16string command = kCmdWakeUp;
        mon_GetPrinterDataFromPort(ctx, 0, command.data(), nullptr, 0, reinterpret_cast<LPWSTR>(&answer),
                                   kCommandAnswerSize, &returned);
        continue;
      }
      case WAIT_OBJECT_0 + 8:
        return ThreadEnd::kNodeGone;
      default:
        return ThreadEnd::kFailed;
    }
  }
}

}  // namespace

DWORD WINAPI mon_ManagerNotifyThread(LPVOID param) {
  auto* node = static_cast<PrinterNode*>(param);
  PortContext* ctx = node->port;
  if (ctx->kind & kKindShare) return 0;
  mon_EnterLock(ctx);
  HANDLE manager = node->manager;
  mon_LeaveLock(ctx);
  if (!manager || !node->api.SetNotificationEventExA || !node->api.GetPrinterStatusA ||
      !node->api.KillNotificationEvent) {
    return 0;
  }
  HANDLE items[kNotifyItemCount] = {};
  for (HANDLE& e : items) e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE deleted = DeletedPrinterEvent(node->printerName);
  HANDLE startStatus = OpenOrCreateEvent(kStartStatusEventName);
  HANDLE jobEvent = OpenOrCreateEvent(PrinterEventName(kJobEventPrefix, node->printerName, kJobEventMaxChars));
  bool made = deleted && startStatus && jobEvent;
  for (HANDLE e : items) made = made && e;
  DWORD registration = 0;
  const bool registered =
      made && node->api.SetNotificationEventExA(manager, kNotifyItemCount, kNotifyItems, items, &registration) == 0;
  ThreadEnd end = registered ? WatchManager(ctx, node, manager, items, &deleted, startStatus, jobEvent)
                             : ThreadEnd::kFailed;
  if (end == ThreadEnd::kPortClosed) {
    // The port's close ends the registration with the node; the events
    // stay open until then, so the manager never signals a closed handle.
    mon_EnterLock(ctx);
    node->registration = registration;
    node->registered = registered;
    std::memcpy(node->items, items, sizeof(items));
    mon_LeaveLock(ctx);
    for (HANDLE e : {deleted, startStatus, jobEvent})
      if (e) CloseHandle(e);
    return 0;
  }
  if (end != ThreadEnd::kNodeGone) {
    if (registered && end != ThreadEnd::kRemoveClosed) node->api.KillNotificationEvent(manager, registration);
    if (end == ThreadEnd::kRemove || end == ThreadEnd::kRemoveClosed) {
      // The node goes with its manager; it is freed (and tarnstat unloaded)
      // by the next walker of the list, after this thread has been joined.
      mon_EnterLock(ctx);
      node->removed = true;
      node->bound = false;
      manager = node->manager;
      node->manager = nullptr;
      mon_LeaveLock(ctx);
      if (manager && node->api.CloseManager) node->api.CloseManager(manager);
    }
    StopPollingForNode(ctx, node);
  } else if (registered) {
    node->api.KillNotificationEvent(manager, registration);
  }
  for (HANDLE e : items)
    if (e) CloseHandle(e);
  for (HANDLE e : {deleted, startStatus, jobEvent})
    if (e) CloseHandle(e);
  return 0;
}

namespace {

// Reads a printer's level-2 information and its driver's monitor name.
struct PrinterFacts {
  DWORD attributes = 0;
  std::u16string port, printProcessor, driver, monitor;
};
bool ReadPrinterFacts(LPCWSTR name, PrinterFacts* facts) {
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(name), &printer, nullptr)) return false;
  bool ok = false;
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed) {
    std::vector<BYTE> info(needed);
    if (GetPrinterW(printer, 2, info.data(), needed, &needed)) {
      const auto* p2 = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
      facts->attributes = p2->Attributes;
      facts->port = p2->pPortName ? p2->pPortName : u"";
      facts->printProcessor = p2->pPrintProcessor ? p2->pPrintProcessor : u"";
      facts->driver = p2->pDriverName ? p2->pDriverName : u"";
      ok = true;
    }
  }
  needed = 0;
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  if (ok && needed) {
    std::vector<BYTE> info(needed);
    if (GetPrinterDriverW(printer, nullptr, 3, info.data(), needed, &needed)) {
      const auto* d3 = reinterpret_cast<const DRIVER_INFO_3W*>(info.data());
      facts->monitor = d3->pMonitorName ? d3->pMonitorName : u"";
    } else {
      ok = false;
    }
  } else {
    ok = false;
  }
  ClosePrinter(printer);
  return ok;
}

bool IsSharePortName(const std::u16string& port) {
  if (port.size() < 2 || port[0] != u'\\' || port[1] != u'\\') return false;
  size_t separators = 0;
  for (size_t i = 2; i < port.size(); ++i) separators += port[i] == u'\\';
  return separators == 1;
}

}  // namespace

void mon_OpenPrinterNodeHandle(PrinterNode* node) {
  HANDLE printer = nullptr;
  if (OpenPrinterW(node->printerName, &printer, nullptr)) node->printer = printer;
  if (node->printerOpenEvent) SetEvent(node->printerOpenEvent);
}

BOOL mon_StartManagerNotifyThread(PortContext* /*ctx*/, PrinterNode* node) {
  // Kept (not closed): the node's removal joins it before freeing anything.
  node->thread = CreateThread(nullptr, kNotifyThreadStack, mon_ManagerNotifyThread, node, CREATE_SUSPENDED,
                              &node->threadId);
  if (!node->thread) return FALSE;
  ResumeThread(node->thread);
  return TRUE;
}

void mon_SetModuleFolder(LPCWSTR folder) { g_moduleFolder = folder ? folder : u""; }

namespace {
std::u16string g_modulePath;
}  // namespace

void mon_SetModulePath(LPCWSTR path) { g_modulePath = path ? path : u""; }

void mon_PinModule() {
  static std::once_flag pinned;
  std::call_once(pinned, [] {
    if (!g_modulePath.empty()) LoadLibraryW(g_modulePath.c_str());
  });
}

bool mon_MatchPrinterDriverModel(LPCWSTR printerName, PrinterNode* node) {
  const std::u16string driver = DriverOf(printerName);
  if (driver.empty()) return false;
  for (const DeviceModel* row = kDeviceModelTable; row->deviceIdModel; ++row) {
    if (driver == row->driverName) {
      if (node) node->modelMask = row->mask;
      return true;
    }
  }
  return false;
}

bool mon_IsRegisteredPrinter(LPCWSTR printerName) {
  const std::u16string driver = DriverOf(printerName);
  if (driver.empty()) return false;
  const std::u16string vendor = u"QV ";
  for (const std::u16string& model : mon_ListRegisteredModels()) {
    if (driver.compare(0, vendor.size(), vendor) == 0 && driver.substr(vendor.size()) == model) return true;
    if (driver == model) return true;
  }
  return false;
}

HANDLE mon_NodePrinterHandle(PrinterNode* node) {
  if (!node) return nullptr;
  if (node->printerOpenEvent) WaitForSingleObject(node->printerOpenEvent, kPortWaitMs);
  return node->printer;
}

HANDLE mon_ReopenNodePrinterHandle(PortContext* ctx, PrinterNode* node) {
  if (!node) return nullptr;
  mon_EnterLock(ctx);
  std::u16string name = node->printerName ? node->printerName : u"";  // a rename may replace it
  mon_LeaveLock(ctx);
  HANDLE fresh = nullptr;
  if (name.empty() || !OpenPrinterW(name.data(), &fresh, nullptr)) return nullptr;
  mon_EnterLock(ctx);
  HANDLE old = node->printer;
  node->printer = fresh;
  mon_LeaveLock(ctx);
  if (old) ClosePrinter(old);
  return fresh;
}

PrinterNode* mon_FindPrinterNode(PortContext* ctx, LPCWSTR printerName) {
  if (!printerName) return nullptr;
  for (PrinterNode* n = ctx->nodes; n; n = n->next) {
    if (!n->removed && n->printerName && CompareStringOrdinal(n->printerName, -1, printerName, -1, FALSE) == CSTR_EQUAL)
      return n;
  }
  return nullptr;
}

PrinterNode* mon_CreatePrinterNode(PortContext* ctx, LPCWSTR printerName, bool push) {
  if (!printerName || (ctx->kind & kKindShare) || (ctx->flags & kFlagTerminate)) return nullptr;
  PrinterNode* node = NewNode(ctx, printerName);
  if (!node) return nullptr;
  if (!node->printerName || !node->nodeEvent || !node->printerOpenEvent ||
      !mon_MatchPrinterDriverModel(printerName, node)) {
    FreeNode(node);
    return nullptr;
  }
  if (mon_IsRegisteredPrinter(printerName)) LoadManagerModule(node, std::size(kStatusManagerEntries));
  mon_EnterLock(ctx);
  const BindResult bind = OpenManager(ctx, node, false);
  if (bind == BindResult::kGiveUp) {
    mon_LeaveLock(ctx);
    FreeNode(node);
    return nullptr;
  }
  // The handle is open before the node is seen, so no reader waits for it.
  mon_OpenPrinterNodeHandle(node);
  LinkNode(ctx, node);
  if (bind == BindResult::kBound) StartBoundNode(ctx, node, push);
  mon_LeaveLock(ctx);
  return node;
}

void mon_BindStatusManagers(PortContext* ctx) {
  if (ctx->kind & kKindShare) return;
  mon_ReapRemovedNodes(ctx);
  mon_EnterLock(ctx);
  for (PrinterNode* node = ctx->nodes; node && !(ctx->flags & kFlagTerminate); node = node->next) {
    if (node->manager || node->removed || node->thread) continue;
    if (!node->module && mon_IsRegisteredPrinter(node->printerName)) {
      // The callback entry points are never called: not looked up here.
      LoadManagerModule(node, std::size(kStatusManagerEntries) - 2);
      if (!node->module) continue;
    }
    switch (OpenManager(ctx, node, true)) {
      case BindResult::kNoManager:
        break;
      case BindResult::kGiveUp:
        node->removed = true;  // freed below, outside the lock
        break;
      case BindResult::kBound:
        StartBoundNode(ctx, node, true);
        break;
    }
  }
  mon_LeaveLock(ctx);
  mon_ReapRemovedNodes(ctx);
}

std::vector<PortPrinter> mon_EnumPortPrinters(PortContext* ctx) {
  std::vector<PortPrinter> out;
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &count);
  if (needed == 0) return out;
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, buffer.data(), needed, &needed, &count)) return out;
  const auto* printers = reinterpret_cast<const PRINTER_INFO_5W*>(buffer.data());
  mon_EnterLock(ctx);
  const std::u16string own = ctx->printerName ? ctx->printerName : u"";
  mon_LeaveLock(ctx);
  const std::u16string port = ctx->portName;
  std::u16string monitor = kDefaultMonitorName;
  for (DWORD i = 0; i < count && !own.empty(); ++i) {
    if (!printers[i].pPrinterName || own != printers[i].pPrinterName) continue;
    PrinterFacts facts;
    if (ReadPrinterFacts(printers[i].pPrinterName, &facts)) {
      monitor = facts.monitor;
      if (facts.port == port && !facts.printProcessor.empty()) out.push_back({own, facts.attributes});
    }
    break;
  }
  for (DWORD i = 0; i < count; ++i) {
    const PRINTER_INFO_5W& p = printers[i];
    if (!p.pPrinterName || own == p.pPrinterName) continue;
    if (p.pPortName && IsSharePortName(p.pPortName)) continue;
    PrinterFacts facts;
    if (!ReadPrinterFacts(p.pPrinterName, &facts)) continue;
    if (facts.port == port && !facts.printProcessor.empty() && !facts.driver.empty() && facts.monitor == monitor) {
      out.push_back({p.pPrinterName, facts.attributes});
    }
  }
  return out;
}

void mon_RefreshPrinterNodes(PortContext* ctx) {
  mon_ReapRemovedNodes(ctx);
  const std::vector<PortPrinter> printers = mon_EnumPortPrinters(ctx);
  // A closing port only lets go of printers that went: a node made now
  // would be bound to a manager only to be freed with the port.
  const bool closing = (ctx->flags & kFlagClosing) != 0;
  mon_EnterLock(ctx);
  for (const PortPrinter& p : printers) {
    const bool bidi = (p.attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI) != 0;
    PrinterNode* node = mon_FindPrinterNode(ctx, p.name.c_str());
    if (!node && !closing) node = mon_CreatePrinterNode(ctx, p.name.c_str(), bidi);
    if (!node) continue;
    if (bidi) {
      node->flags &= ~kNodeBidiDisabled;
    } else {
      node->flags |= kNodeBidiDisabled;
    }
    node->flags |= kNodeSeen;
  }
  for (PrinterNode* node = ctx->nodes; node; node = node->next) {
    if (!(node->flags & kNodeSeen)) node->removed = true;
    node->flags &= ~kNodeSeen;
  }
  mon_LeaveLock(ctx);
  mon_ReapRemovedNodes(ctx);
  mon_EnterLock(ctx);
  bool named = false;
  for (PrinterNode* node = ctx->nodes; node && ctx->printerName; node = node->next) {
    named = named || CompareStringOrdinal(node->printerName, -1, ctx->printerName, -1, FALSE) == CSTR_EQUAL;
  }
  if (ctx->nodes && !named) {
    LPWSTR first = mon_DupStringW(ctx->nodes->printerName);
    if (first) {
      mon_FreeStringW(ctx->printerName);
      ctx->printerName = first;
    }
  }
  mon_LeaveLock(ctx);
}

void mon_ReapRemovedNodes(PortContext* ctx) {
  for (;;) {
    mon_EnterLock(ctx);
    PrinterNode* gone = ctx->nodes;
    while (gone && !(gone->removed && Freeable(ctx, gone))) gone = gone->next;
    mon_LeaveLock(ctx);
    if (!gone) return;
    mon_RemovePrinterNode(ctx, gone);
  }
}

void mon_RemovePrinterNode(PortContext* ctx, PrinterNode* node) {
  mon_EnterLock(ctx);
  bool linked = false;
  for (PrinterNode** p = &ctx->nodes; *p; p = &(*p)->next) {
    if (*p == node) {
      *p = node->next;
      linked = true;
      break;
    }
  }
  if (ctx->jobNode == node) ctx->jobNode = nullptr;
  // Followed jobs keep no pointer to a node that goes.
  for (JobNode* job = ctx->jobsHead; job; job = job->next) {
    if (job->printerNode == node) job->printerNode = nullptr;
  }
  mon_LeaveLock(ctx);
  if (!linked) return;  // another walker removed it first
  // The thread is stopped and joined outside the port lock (it takes that
  // lock itself) before anything it uses is freed or tarnstat unloaded.
  if (node->nodeEvent) SetEvent(node->nodeEvent);
  if (node->thread) {
    if (WaitForSingleObject(node->thread, kPortWaitMs) != WAIT_OBJECT_0) {
      return;  // a thread stuck in the manager keeps its node: leaked, never freed under it
    }
  }
  if (node->registered) {
    if (node->manager && node->api.KillNotificationEvent)
      node->api.KillNotificationEvent(node->manager, node->registration);
    for (HANDLE e : node->items)
      if (e) CloseHandle(e);
  }
  mon_PublishNodeStatus(ctx, node, nullptr);
  FreeNode(node);
}

}  // namespace tarnlm
