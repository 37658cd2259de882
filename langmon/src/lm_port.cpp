// Port contexts: creation and release, the port list, the classification of
// a port into its kind, MyPortMode and the reset of a port's status state.
#include <tarnplat/winspool.h>

#include <cstring>
#include <new>
#include <vector>

#include "lm_poll.h"
#include "lm_types.h"

namespace tarnlm {
namespace {

// Head of a singly linked list of port contexts, kept in creation order and threaded through their
// next fields. mon_CreatePortContext links a context once it is complete, and mon_FreePortContext
// takes it out before its memory goes. Nothing in these functions locks the list, so callers must
// keep one thread from changing it while another walks it.
PortContext* g_ports = nullptr;

// A null string counts as length 0, which lets the port-name tests below take null.
size_t WideLength(LPCWSTR s) {
  size_t n = 0;
  while (s && s[n]) ++n;
  return n;
}

// Port and monitor names compare as the system compares them; a null name
// begins with nothing but the empty prefix.
bool NameStartsWith(LPCWSTR s, std::u16string_view prefix) {
  return tarn_StartsWithNoCase(s ? s : u"", prefix, TarnCaseRule::kSystem);
}

bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

}  // namespace

PortContext* mon_PortList() { return g_ports; }

// The first match in the given list wins, and case is ignored: "usb001" finds "USB001".
PortContext* mon_FindPortContextByName(PortContext* list, LPCWSTR name) {
  if (!name) return nullptr;
  for (PortContext* c = list; c; c = c->next) {
    if (CompareStringOrdinal(c->portName, -1, name, -1, TRUE) == CSTR_EQUAL) return c;
  }
  return nullptr;
}

// Compares addresses and does not read through ctx, so a pointer whose context may already be
// freed can be asked about.
bool mon_IsInPortList(const PortContext* ctx) {
  for (PortContext* c = g_ports; c; c = c->next) {
    if (c == ctx) return true;
  }
  return false;
}

// Builds the context and its name in one block from the monitor's heap. On failure it returns null
// with the last error set and leaves the list as it was. portName must not be null, while a null
// or empty printerName leaves the context without a printer name.
PortContext* mon_CreatePortContext(LPCWSTR portName, LPCWSTR printerName) {
  size_t nameChars = WideLength(portName) + 1;
  // The name follows the structure directly: "USB001" adds 7 characters with its terminator, 14
  // bytes.
  size_t size = sizeof(PortContext) + nameChars * sizeof(WCHAR);
  void* block = mon_Alloc(size);
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* ctx = new (block) PortContext();
  ctx->signature = kPortSignature;
  ctx->allocSize = static_cast<uint32_t>(size);
  // Points into the context's own block, so it goes with the context and must not be freed or
  // replaced separately.
  ctx->portName = reinterpret_cast<LPWSTR>(static_cast<BYTE*>(block) + sizeof(PortContext));
  std::memcpy(ctx->portName, portName, nameChars * sizeof(WCHAR));
  if (printerName && printerName[0]) ctx->printerName = mon_DupStringW(printerName);
  ctx->flags = kFlagStatusDue;
  ctx->oneByteWriteTick = 0xFFFFFFFF;
  ctx->portMutex = CreateMutexW(nullptr, FALSE, nullptr);
  ctx->closeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ctx->threadAckEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Comes before the failure check because mon_FreePortContext deletes this critical section
  // unconditionally.
  InitializeCriticalSection(&ctx->portLock);
  if (!ctx->portMutex || !ctx->closeEvent || !ctx->threadAckEvent || !mon_CreateStatusSide(ctx) ||
      !mon_CreateClientsSide(ctx) ||
      (printerName && printerName[0] && !ctx->printerName)) {
    // Saved before the clean-up, whose calls may overwrite it. A failed heap allocation sets no
    // last error, so a 0 here is reported as lack of memory.
    DWORD error = GetLastError();
    mon_FreePortContext(ctx);
    SetLastError(error ? error : ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  PortContext** tail = &g_ports;
  while (*tail) tail = &(*tail)->next;
  *tail = ctx;
  return ctx;
}

void mon_UnlinkPortContext(PortContext* ctx) {
  for (PortContext** p = &g_ports; *p; p = &(*p)->next) {
    if (*p == ctx) {
      *p = ctx->next;
      break;
    }
  }
}

// Also takes a half-built context from mon_CreatePortContext: handles are checked one by one, and
// unlinking a context that is not in the list changes nothing. No other thread may still use the
// port or hold its lock.
void mon_FreePortContext(PortContext* ctx) {
  if (!ctx) return;
  mon_EndCallWatch(ctx);  // it tells the port's waitShown
  mon_UnlinkPortContext(ctx);
  mon_FreeJobNodes(ctx);
  mon_FreePrinterNodes(ctx);
  mon_FreeStatusSide(ctx);
  mon_FreeClientsSide(ctx);
  mon_FreeStringW(ctx->printerName);
  mon_Free(ctx->docInfo);
  mon_Free(ctx->pending);
  if (ctx->portMutex) CloseHandle(ctx->portMutex);
  if (ctx->closeEvent) CloseHandle(ctx->closeEvent);
  if (ctx->threadAckEvent) CloseHandle(ctx->threadAckEvent);
  if (ctx->pollStopEvent) CloseHandle(ctx->pollStopEvent);
  if (ctx->jobWaitThread) CloseHandle(ctx->jobWaitThread);
  if (ctx->jobWaitStop) CloseHandle(ctx->jobWaitStop);
  DeleteCriticalSection(&ctx->portLock);
  ctx->signature = 0;
  // The context was made by placement new, so its destructor must be called by hand before
  // mon_Free returns the raw block.
  ctx->~PortContext();
  mon_Free(ctx);
}

bool mon_IsUsbPort(LPCWSTR name) {
  if (NameStartsWith(name, u"QVUSB")) return true;
  // "USB1" is too short to pass, and name[3] is read only once the length is known.
  if (WideLength(name) < 6 || !NameStartsWith(name, u"USB") || !IsDigit(name[3])) return false;
  // The number runs to the first non-digit; a name of absurd length is no
  // USB port rather than an overflow.
  DWORD number = 0;
  for (size_t i = 3; IsDigit(name[i]); ++i) {
    number = number * 10 + static_cast<DWORD>(name[i] - u'0');
    if (number > 128) return false;
  }
  // "USB001" gives 1 and passes, "USB128" is the last number accepted, and "USB000" fails here.
  return number >= 1;
}

// Checks just the first character after the prefix: "COM1:" and "COM10" pass, "COM0" does not.
bool mon_IsComPort(LPCWSTR name) {
  return WideLength(name) > 3 && NameStartsWith(name, u"COM") && name[3] >= u'1' && name[3] <= u'9';
}

// The name alone does not tell, so the spooler's port list is searched for an entry of this name
// under the TCP/IP monitor. A failed listing counts as no. Unlike mon_FindPortContextByName, the
// port name must match in case.
bool mon_IsStandardTcpIpPort(LPCWSTR name) {
  if (!name) return false;
  DWORD needed = 0, count = 0;
  // Called with no buffer to learn the size. If the list outgrows it before the second call, that
  // call fails and the answer is false.
  EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count);
  if (needed == 0) return false;
  std::vector<BYTE> buffer(needed);
  if (!EnumPortsW(nullptr, 2, buffer.data(), needed, &needed, &count)) return false;
  // The names in these records point into buffer, which must therefore outlive the loop.
  auto* ports = reinterpret_cast<const PORT_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    if (!ports[i].pMonitorName || !ports[i].pPortName) continue;
    if (NameStartsWith(ports[i].pMonitorName, kTcpMonitorName) &&
        CompareStringOrdinal(ports[i].pPortName, -1, name, -1, FALSE) == CSTR_EQUAL) {
      return true;
    }
  }
  return false;
}

void mon_ClassifyPort(PortContext* ctx) {
  LPCWSTR name = ctx->portName;
  ctx->kind = kKindClassified;
  // Asked first because a TCP/IP port can bear any name, even one that looks like a USB or COM
  // port. SNMP is opened for this kind alone.
  if (mon_IsStandardTcpIpPort(name)) {
    ctx->kind |= kKindTcp;
    mon_OpenPortSnmp(ctx);
  } else if (mon_IsUsbPort(name)) {
    ctx->kind |= kKindUsb;
  } else if (mon_IsComPort(name)) {
    ctx->kind |= kKindCom;
  } else {
    // \\server\share: exactly one backslash after the leading two.
    bool share = false;
    if (name[0] == u'\\' && name[1] == u'\\') {
      int separators = 0;
      // After the leading pair, "\\srv\q" has one backslash and is a share; "\\srv" has none and
      // "\\srv\a\b" two, so both are kKindOther.
      for (size_t i = 2; name[i]; ++i) separators += name[i] == u'\\';
      share = separators == 1;
    }
    ctx->kind |= share ? kKindShare : kKindOther;
  }
}

bool mon_IsBidiPort(const PortContext* ctx) {
  return (ctx->kind & kKindUsb) == kKindUsb || (ctx->kind & kKindTcp) == kKindTcp;
}

// A nonzero registry value replaces the mode. Without one, a mode already set stays, and the
// default fills in only for 0.
void mon_ReadMyPortMode(PortContext* ctx) {
  DWORD value = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
    DWORD type = 0, size = sizeof(value);
    if (RegQueryValueExW(key, kPortModeValue, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value)) {
      // A failed query or a value of another type may have left bytes in value, so it is cleared.
      value = 0;
    }
    RegCloseKey(key);
  }
  if (value != 0) {
    ctx->portMode = value;
  } else if (ctx->portMode == 0) {
    ctx->portMode = kPortModeDefault;
  }
}

// A stored 0 counts as absent and yields the fallback, so a setting cannot be turned to 0 through
// the registry.
DWORD mon_ReadWaitSetting(const char16_t* name, DWORD fallback) {
  DWORD value = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
    DWORD type = 0, size = sizeof(value);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value)) {
      value = 0;
    }
    RegCloseKey(key);
  }
  return value ? value : fallback;
}

DWORD mon_StalledJobLimit() { return mon_ReadWaitSetting(kStalledJobLimitValue, kStalledJobLimitOff); }

void mon_ResetPortStatusState(PortContext* ctx) {
  ctx->flags &= kFlagsKeptByStatusReset;
  mon_Free(ctx->pending);
  // Cleared along with the length so that a later reset or the port's release does not free the
  // buffer twice.
  ctx->pending = nullptr;
  ctx->pendingLength = 0;
  mon_FreeJobNodes(ctx);  // dropped without being reported
  ctx->portBusy = false;
}

}  // namespace tarnlm
