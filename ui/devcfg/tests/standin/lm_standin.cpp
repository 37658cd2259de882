// Stand-in of the language monitor's command interface, for the tests: it
// passes jobs to the port monitor and answers GetPrinterDataFromPort (control
// id 0) from the values of its own registry key, as the language monitor
// answers its value names: always FALSE, last error 87 with the answer in
// the output buffer (or no answer for a name it does not know), 122 with
// the size needed when the output buffer is missing or shorter than 4 bytes
// or than the answer when asked with size 0. Every name asked is appended
// to the value "Asked" (one per line).
#include <cstring>
#include <string>
#include <vector>

#include "tarnplat/windows.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winsplp.h"

namespace {

struct Monitor {
  PMONITORINIT init = nullptr;
};

struct Port {
  Monitor* monitor;
  HANDLE pmPort;
  MONITOR2 pm;
};

MONITOR2 g_table;

void NoteAsked(Monitor& m, LPCWSTR name) {
  const MONITORREG& r = *m.init->pMonitorReg;
  char16_t old[4096] = {};
  DWORD type = 0, size = sizeof old - sizeof(char16_t);
  std::u16string asked;
  if (r.fpQueryValue(m.init->hckRegistryRoot, u"Asked", &type, reinterpret_cast<PBYTE>(old), &size,
                     m.init->hSpooler) == ERROR_SUCCESS && type == REG_SZ)
    asked = old;
  asked += name;
  asked += u"\n";
  r.fpSetValue(m.init->hckRegistryRoot, u"Asked", REG_SZ, reinterpret_cast<const BYTE*>(asked.c_str()),
               static_cast<DWORD>((asked.size() + 1) * sizeof(char16_t)), m.init->hSpooler);
}

BOOL WINAPI LmOpenPortEx(HANDLE hMonitor, HANDLE hMonitorPort, LPWSTR pPortName, LPWSTR, PHANDLE pHandle,
                         MONITOR2* pMonitor2) {
  if (!pMonitor2 || !pMonitor2->pfnOpenPort) return FALSE;
  auto* port = new Port{static_cast<Monitor*>(hMonitor), nullptr, *pMonitor2};
  if (!port->pm.pfnOpenPort(hMonitorPort, pPortName, &port->pmPort)) {
    delete port;
    return FALSE;
  }
  *pHandle = port;
  return TRUE;
}

BOOL WINAPI LmStartDocPort(HANDLE hPort, LPWSTR printer, DWORD job, DWORD level, LPBYTE info) {
  auto* p = static_cast<Port*>(hPort);
  return p->pm.pfnStartDocPort(p->pmPort, printer, job, level, info);
}
BOOL WINAPI LmWritePort(HANDLE hPort, LPBYTE buffer, DWORD size, LPDWORD written) {
  auto* p = static_cast<Port*>(hPort);
  return p->pm.pfnWritePort(p->pmPort, buffer, size, written);
}
BOOL WINAPI LmEndDocPort(HANDLE hPort) {
  auto* p = static_cast<Port*>(hPort);
  return p->pm.pfnEndDocPort(p->pmPort);
}
BOOL WINAPI LmClosePort(HANDLE hPort) {
  auto* p = static_cast<Port*>(hPort);
  BOOL ok = p->pm.pfnClosePort(p->pmPort);
  delete p;
  return ok;
}

BOOL WINAPI LmGetPrinterDataFromPort(HANDLE hPort, DWORD controlId, LPWSTR valueName, LPWSTR, DWORD,
                                     LPWSTR out, DWORD outSize, LPDWORD returned) {
  auto* p = static_cast<Port*>(hPort);
  Monitor& m = *p->monitor;
  if (returned) *returned = 0;
  if (controlId != 0 || !valueName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  NoteAsked(m, valueName);
  const MONITORREG& r = *m.init->pMonitorReg;
  std::vector<BYTE> answer(4096);
  DWORD type = 0, size = static_cast<DWORD>(answer.size());
  if (r.fpQueryValue(m.init->hckRegistryRoot, valueName, &type, answer.data(), &size, m.init->hSpooler) !=
          ERROR_SUCCESS ||
      type != REG_BINARY) {
    SetLastError(ERROR_INVALID_PARAMETER);  // no such command
    return FALSE;
  }
  if (!out || outSize < 4 || outSize == 0) {
    if (returned) *returned = size;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const DWORD n = outSize < size ? outSize : size;
  std::memcpy(out, answer.data(), n);
  if (returned) *returned = n;
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

VOID WINAPI LmShutdown(HANDLE hMonitor) { delete static_cast<Monitor*>(hMonitor); }

}  // namespace

extern "C" __attribute__((visibility("default"))) LPMONITOR2 WINAPI
InitializePrintMonitor2(PMONITORINIT pMonitorInit, PHANDLE phMonitor) {
  if (!pMonitorInit || !pMonitorInit->pMonitorReg || !phMonitor) return nullptr;
  auto* m = new Monitor;
  m->init = pMonitorInit;
  g_table = MONITOR2{};
  g_table.cbSize = sizeof(MONITOR2);
  g_table.pfnOpenPortEx = LmOpenPortEx;
  g_table.pfnStartDocPort = LmStartDocPort;
  g_table.pfnWritePort = LmWritePort;
  g_table.pfnEndDocPort = LmEndDocPort;
  g_table.pfnClosePort = LmClosePort;
  g_table.pfnGetPrinterDataFromPort = LmGetPrinterDataFromPort;
  g_table.pfnShutdown = LmShutdown;
  *phMonitor = m;
  return &g_table;
}
