// A language monitor for the spooler's tests: it forwards every call to the
// port monitor the spooler gives it and writes down what it was asked, so a
// test sees the spooler's calls and the bytes that passed.
//
// It keeps its record in the registry through the spooler's MONITORREG
// (value "Calls" under its own key, one line per call, appended to what
// earlier loads wrote), so the record outlives the module, which the spooler frees after each job. Settings,
// also read through MONITORREG from its key: "ZeroFirst" (the first n
// WritePort calls of a job take nothing), "ChunkLimit" (each WritePort
// forwards at most n bytes), "OverReport" (WritePort claims one byte more
// than it was given), "NoWritePort" (the table lacks WritePort) and
// "PrintingPriority" (read and recorded).
#include <cstring>
#include <string>

#include "tarnplat/windows.h"
#include "tarnplat/winsplp.h"

namespace {

struct Monitor {
  PMONITORINIT init = nullptr;
  DWORD zeroFirst = 0, chunkLimit = 0, overReport = 0, noWritePort = 0;
  std::u16string calls;
};

struct Port {
  Monitor* monitor;
  HANDLE pmPort;
  MONITOR2 pm;  // the port monitor's table, copied
  DWORD writes;
};

MONITOR2 g_table;

void Record(Monitor& m, const std::string& line) {
  for (char c : line) m.calls.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  m.calls.push_back(u'\n');
  const MONITORREG& r = *m.init->pMonitorReg;
  r.fpSetValue(m.init->hckRegistryRoot, u"Calls", REG_SZ, reinterpret_cast<const BYTE*>(m.calls.c_str()),
               static_cast<DWORD>((m.calls.size() + 1) * sizeof(char16_t)), m.init->hSpooler);
}

bool ReadDword(Monitor& m, const char16_t* name, DWORD* out) {
  const MONITORREG& r = *m.init->pMonitorReg;
  HANDLE key = nullptr;
  if (r.fpOpenKey(m.init->hckRegistryRoot, u"", KEY_READ, &key, m.init->hSpooler) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = sizeof(DWORD);
  LONG rc = r.fpQueryValue(key, name, &type, reinterpret_cast<PBYTE>(out), &size, m.init->hSpooler);
  r.fpCloseKey(key, m.init->hSpooler);
  return rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(DWORD);
}

// Goes once through every registry function the spooler gave: a scratch
// key below the monitor's own, a value in it, both listed and removed.
// Answers the first step that failed, or "ok".
std::string TryRegistry(Monitor& m) {
  const MONITORREG& r = *m.init->pMonitorReg;
  HANDLE spooler = m.init->hSpooler, root = m.init->hckRegistryRoot, scratch = nullptr;
  DWORD disposition = 0, value = 0x1234, n = 0, type = 0, size = 0;
  char16_t name[64];
  if (r.cbSize != sizeof(MONITORREG)) return "cbSize";
  if (r.fpCreateKey(root, u"Scratch", 0, KEY_ALL_ACCESS, nullptr, &scratch, &disposition, spooler) != ERROR_SUCCESS)
    return "CreateKey";
  if (r.fpSetValue(scratch, u"Probe", REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4, spooler) != ERROR_SUCCESS)
    return "SetValue";
  DWORD values = 0;
  if (r.fpQueryInfoKey(scratch, nullptr, nullptr, &values, nullptr, nullptr, nullptr, nullptr, spooler) !=
          ERROR_SUCCESS ||
      values != 1)
    return "QueryInfoKey";
  n = 64;
  size = sizeof value;
  if (r.fpEnumValue(scratch, 0, name, &n, &type, reinterpret_cast<PBYTE>(&value), &size, spooler) != ERROR_SUCCESS ||
      std::u16string(name) != u"Probe" || type != REG_DWORD)
    return "EnumValue";
  if (r.fpDeleteValue(scratch, u"Probe", spooler) != ERROR_SUCCESS) return "DeleteValue";
  r.fpCloseKey(scratch, spooler);
  bool found = false;
  for (DWORD i = 0;; ++i) {
    n = 64;
    if (r.fpEnumKey(root, i, name, &n, nullptr, spooler) != ERROR_SUCCESS) break;
    found = found || std::u16string(name) == u"Scratch";
  }
  if (!found) return "EnumKey";
  if (r.fpDeleteKey(root, u"Scratch", spooler) != ERROR_SUCCESS) return "DeleteKey";
  return "ok";
}

std::string Narrow(const char16_t* s) {
  std::string out;
  for (; s && *s; ++s) out.push_back(static_cast<char>(*s));
  return out;
}

BOOL WINAPI LmOpenPortEx(HANDLE hMonitor, HANDLE hMonitorPort, LPWSTR pPortName, LPWSTR pPrinterName,
                         PHANDLE pHandle, MONITOR2* pMonitor2) {
  auto* m = static_cast<Monitor*>(hMonitor);
  Record(*m, "OpenPortEx " + Narrow(pPortName) + " " + Narrow(pPrinterName) + " cbSize " +
                 std::to_string(pMonitor2 ? pMonitor2->cbSize : 0));
  if (!pMonitor2 || !pMonitor2->pfnOpenPort) return FALSE;
  auto* port = new Port{m, nullptr, *pMonitor2, 0};
  if (!port->pm.pfnOpenPort(hMonitorPort, pPortName, &port->pmPort)) {
    delete port;
    return FALSE;
  }
  *pHandle = port;
  return TRUE;
}

BOOL WINAPI LmStartDocPort(HANDLE hPort, LPWSTR pPrinterName, DWORD JobId, DWORD Level, LPBYTE pDocInfo) {
  auto* p = static_cast<Port*>(hPort);
  std::string doc = Level == 1 && pDocInfo ? Narrow(reinterpret_cast<DOC_INFO_1W*>(pDocInfo)->pDocName) : "";
  Record(*p->monitor, "StartDocPort " + Narrow(pPrinterName) + " job " + std::to_string(JobId) + " level " +
                          std::to_string(Level) + " " + doc);
  DWORD priority = 0;
  if (ReadDword(*p->monitor, u"PrintingPriority", &priority))
    Record(*p->monitor, "PrintingPriority " + std::to_string(priority));
  p->writes = 0;
  return p->pm.pfnStartDocPort(p->pmPort, pPrinterName, JobId, Level, pDocInfo);
}

BOOL WINAPI LmWritePort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten) {
  auto* p = static_cast<Port*>(hPort);
  Monitor& m = *p->monitor;
  *pcbWritten = 0;
  BOOL ok = TRUE;
  if (++p->writes > m.zeroFirst) {
    DWORD offer = m.chunkLimit && cbBuf > m.chunkLimit ? m.chunkLimit : cbBuf;
    ok = p->pm.pfnWritePort(p->pmPort, pBuffer, offer, pcbWritten);
  }
  if (ok && m.overReport) *pcbWritten = cbBuf + 1;
  Record(m, "WritePort " + std::to_string(cbBuf) + " " + std::to_string(*pcbWritten) + (ok ? " ok" : " failed"));
  return ok;
}

BOOL WINAPI LmReadPort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuffer, LPDWORD pcbRead) {
  auto* p = static_cast<Port*>(hPort);
  Record(*p->monitor, "ReadPort");
  if (!p->pm.pfnReadPort) return FALSE;
  return p->pm.pfnReadPort(p->pmPort, pBuffer, cbBuffer, pcbRead);
}

BOOL WINAPI LmEndDocPort(HANDLE hPort) {
  auto* p = static_cast<Port*>(hPort);
  Record(*p->monitor, "EndDocPort");
  return p->pm.pfnEndDocPort(p->pmPort);
}

BOOL WINAPI LmClosePort(HANDLE hPort) {
  auto* p = static_cast<Port*>(hPort);
  Record(*p->monitor, "ClosePort");
  BOOL ok = p->pm.pfnClosePort(p->pmPort);
  delete p;
  return ok;
}

VOID WINAPI LmShutdown(HANDLE hMonitor) {
  auto* m = static_cast<Monitor*>(hMonitor);
  Record(*m, "Shutdown");
  delete m;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) LPMONITOR2 WINAPI
InitializePrintMonitor2(PMONITORINIT pMonitorInit, PHANDLE phMonitor) {
  if (!pMonitorInit || !pMonitorInit->hSpooler || !pMonitorInit->hckRegistryRoot || !pMonitorInit->pMonitorReg ||
      !phMonitor)
    return nullptr;
  auto* m = new Monitor;
  m->init = pMonitorInit;
  // Each job loads the module anew: go on with the record so far.
  {
    const MONITORREG& r = *pMonitorInit->pMonitorReg;
    char16_t old[8192] = {};
    DWORD type = 0, size = sizeof old - sizeof(char16_t);
    if (r.fpQueryValue(pMonitorInit->hckRegistryRoot, u"Calls", &type, reinterpret_cast<PBYTE>(old), &size,
                       pMonitorInit->hSpooler) == ERROR_SUCCESS && type == REG_SZ)
      m->calls = old;
  }
  ReadDword(*m, u"ZeroFirst", &m->zeroFirst);
  ReadDword(*m, u"ChunkLimit", &m->chunkLimit);
  ReadDword(*m, u"OverReport", &m->overReport);
  ReadDword(*m, u"NoWritePort", &m->noWritePort);
  Record(*m, "InitializePrintMonitor2 cbSize " + std::to_string(pMonitorInit->cbSize) + " registry " +
                 TryRegistry(*m));
  g_table = MONITOR2{};
  g_table.cbSize = sizeof(MONITOR2);
  g_table.pfnOpenPortEx = LmOpenPortEx;
  g_table.pfnStartDocPort = LmStartDocPort;
  g_table.pfnWritePort = m->noWritePort ? nullptr : LmWritePort;
  g_table.pfnReadPort = LmReadPort;
  g_table.pfnEndDocPort = LmEndDocPort;
  g_table.pfnClosePort = LmClosePort;
  g_table.pfnShutdown = LmShutdown;
  *phMonitor = m;
  return &g_table;
}
