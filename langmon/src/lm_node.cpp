// Printer nodes: one per printer queue of a port whose driver is a known
// model, bound to the outside status manager (tarnstat) when the model is
// registered with the status monitor, with a notification thread per bound
// node.
#include <tarnplat/winspool.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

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

std::vector<std::u16string> RegisteredModels() {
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

// The manager's "Port" item names this port alone (or no port at all).
bool PortItemIsOurs(PrinterNode* node, PortContext* ctx, bool* readOk) {
  std::vector<BYTE> item(kPortItemSize);
  DWORD got = 0;
  *readOk = node->api.GetPrinterStatusW(node->manager, u"Port", item.data(), kPortItemSize, &got) == 0;
  if (!*readOk) return false;
  DWORD count = 0;
  std::memcpy(&count, item.data(), sizeof(count));
  if (count == 0) return true;
  const auto* first = reinterpret_cast<const char16_t*>(item.data() + sizeof(DWORD));
  const char16_t* second = first + kPortItemNameChars;
  int ours = 0;
  while (ctx->portName[ours]) ++ours;
  return CompareStringOrdinal(first, ours, ctx->portName, ours, TRUE) == CSTR_EQUAL && second[0] == 0;
}

bool TerminateAsked(PrinterNode* node, bool* readOk) {
  DWORD value = 0, got = 0;
  *readOk = node->api.GetPrinterStatusA(node->manager, "TerminateManager", &value, sizeof(value), &got) == 0;
  return *readOk && value != 0;
}

HANDLE DeletedPrinterEvent(LPCWSTR printer) {
  std::u16string name = std::u16string(kDeletedPrinterEventPrefix) + printer;
  if (name.size() > kDeletedPrinterEventMaxChars) name.resize(kDeletedPrinterEventMaxChars);
  return CreateEventW(nullptr, FALSE, FALSE, name.c_str());
}

DWORD WINAPI ManagerNotifyThread(LPVOID param) {
  auto* node = static_cast<PrinterNode*>(param);
  PortContext* ctx = node->port;
  enum { kPortItem, kNameItem, kTerminateItem, kExtStatusItem };
  HANDLE items[kNotifyItemCount] = {};
  for (HANDLE& e : items) e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE deleted = DeletedPrinterEvent(node->printerName);
  DWORD registration = 0;
  const bool registered =
      node->api.SetNotificationEventExA && node->api.KillNotificationEvent &&
      node->api.SetNotificationEventExA(node->manager, kNotifyItemCount, kNotifyItems, items, &registration) == 0;
  bool kill = registered;
  bool remove = false;
  while (registered && deleted) {
    // Port closing, node removed, the manager's items, the printer deleted.
    const HANDLE waits[] = {ctx->closeEvent, node->nodeEvent, items[kPortItem], items[kNameItem],
                            items[kTerminateItem], deleted};
    DWORD r = WaitForMultipleObjects(6, waits, FALSE, kPortWaitMs);
    if (r == WAIT_TIMEOUT) continue;
    if (r == WAIT_OBJECT_0) {
      kill = false;  // the port closes: its close ends the registration with the node
      break;
    }
    if (r == WAIT_OBJECT_0 + 1) break;
    if (r == WAIT_OBJECT_0 + 2) {
      bool ok = false;
      if (PortItemIsOurs(node, ctx, &ok) || !ok) {
        if (!ok) break;
        continue;
      }
      remove = true;
      break;
    }
    if (r == WAIT_OBJECT_0 + 3) {
      char16_t name[kPrinterNameItemSize / sizeof(char16_t) + 1] = {};
      DWORD got = 0;
      if (node->api.GetPrinterStatusW(node->manager, u"PrinterName", name, kPrinterNameItemSize, &got) != 0) break;
      if (name[0] && CompareStringOrdinal(name, -1, node->printerName, -1, FALSE) != CSTR_EQUAL) {
        LPWSTR renamed = mon_DupStringW(name);
        if (renamed) {
          mon_EnterLock(ctx);
          mon_FreeStringW(node->printerName);
          node->printerName = renamed;
          mon_LeaveLock(ctx);
          CloseHandle(deleted);
          deleted = DeletedPrinterEvent(node->printerName);  // watched under the new name
        }
      }
      continue;
    }
    if (r == WAIT_OBJECT_0 + 4) {
      bool ok = false;
      if (!TerminateAsked(node, &ok)) {
        if (!ok) break;
        continue;
      }
      mon_EnterLock(ctx);
      ctx->flags |= kFlagTerminate;
      mon_LeaveLock(ctx);
    }
    remove = true;  // terminate, or the printer was deleted
    break;
  }
  if (kill) node->api.KillNotificationEvent(node->manager, registration);
  if (remove) {
    // The node goes with its manager; the module stays loaded until the node
    // is freed, after this thread has been joined.
    mon_EnterLock(ctx);
    node->bound = false;
    node->removed = true;
    if (ctx->jobNode == node && !(ctx->flags & kFlagJobActive)) ctx->jobNode = nullptr;
    HANDLE manager = node->manager;
    node->manager = nullptr;
    mon_LeaveLock(ctx);
    if (manager) node->api.CloseManager(manager);
  }
  for (HANDLE e : items) CloseHandle(e);
  if (deleted) CloseHandle(deleted);
  return 0;
}

void FreeNode(PrinterNode* node) {
  if (node->manager && node->api.CloseManager) node->api.CloseManager(node->manager);
  if (node->module) FreeLibrary(node->module);
  if (node->nodeEvent) CloseHandle(node->nodeEvent);
  mon_FreeStringW(node->printerName);
  node->~PrinterNode();
  mon_Free(node);
}

}  // namespace

void mon_SetModuleFolder(LPCWSTR folder) { g_moduleFolder = folder ? folder : u""; }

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
  for (const std::u16string& model : RegisteredModels()) {
    if (driver.compare(0, vendor.size(), vendor) == 0 && driver.substr(vendor.size()) == model) return true;
    if (driver == model) return true;
  }
  return false;
}

PrinterNode* mon_CreatePrinterNode(PortContext* ctx, LPCWSTR printerName) {
  if (!printerName || (ctx->kind & kKindShare) || (ctx->flags & kFlagTerminate)) return nullptr;
  void* block = mon_Alloc(sizeof(PrinterNode));
  if (!block) return nullptr;
  auto* node = new (block) PrinterNode();
  node->port = ctx;
  node->printerName = mon_DupStringW(printerName);
  if (!node->printerName || !mon_MatchPrinterDriverModel(printerName, node)) {
    FreeNode(node);
    return nullptr;
  }
  if (mon_IsRegisteredPrinter(printerName) && !g_moduleFolder.empty()) {
    // By its full path in our own folder: never a library of that name found
    // elsewhere on the search path.
    const std::u16string path = g_moduleFolder + u"/" + kStatusManagerModule;
    node->module = LoadLibraryW(path.c_str());
    if (node->module) {
      auto** slots = reinterpret_cast<FARPROC*>(&node->api);
      for (size_t i = 0; i < 12; ++i) slots[i] = GetProcAddress(node->module, kStatusManagerEntries[i]);
    }
  }
  HANDLE manager = nullptr;
  if (node->api.OpenManagerExW && node->api.GetPrinterStatusA && node->api.GetPrinterStatusW &&
      node->api.OpenManagerExW(printerName, kManagerMonitorName, kManagerVersion, &manager) == 0 && manager) {
    node->manager = manager;
    bool portRead = false, termRead = false;
    const bool ours = PortItemIsOurs(node, ctx, &portRead);
    const bool terminate = TerminateAsked(node, &termRead);
    if (terminate) ctx->flags |= kFlagTerminate;
    if (!portRead || !termRead || terminate || !ours) {
      FreeNode(node);
      return nullptr;
    }
    node->nodeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    node->bound = node->nodeEvent != nullptr;
  }
  PrinterNode** tail = &ctx->nodes;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
  if (node->bound) {
    node->thread = CreateThread(nullptr, kNotifyThreadStack, ManagerNotifyThread, node, 0, nullptr);
    if (!node->thread) node->bound = false;
  }
  return node;
}

void mon_ReapRemovedNodes(PortContext* ctx) {
  for (;;) {
    mon_EnterLock(ctx);
    PrinterNode* gone = ctx->nodes;
    while (gone && !(gone->removed && ctx->jobNode != gone)) gone = gone->next;
    mon_LeaveLock(ctx);
    if (!gone) return;
    mon_RemovePrinterNode(ctx, gone);
  }
}

void mon_RemovePrinterNode(PortContext* ctx, PrinterNode* node) {
  mon_EnterLock(ctx);
  for (PrinterNode** p = &ctx->nodes; *p; p = &(*p)->next) {
    if (*p == node) {
      *p = node->next;
      break;
    }
  }
  if (ctx->jobNode == node) ctx->jobNode = nullptr;
  mon_LeaveLock(ctx);
  // The thread is stopped and joined outside the port lock (it takes that
  // lock itself) before anything it uses is freed or tarnstat unloaded.
  if (node->thread) {
    SetEvent(node->nodeEvent);
    DWORD r = WaitForSingleObject(node->thread, kPortWaitMs);
    CloseHandle(node->thread);
    node->thread = nullptr;
    if (r != WAIT_OBJECT_0) return;  // a thread stuck in the manager keeps its node: leaked, never freed under it
  }
  FreeNode(node);
}

}  // namespace tarnlm
