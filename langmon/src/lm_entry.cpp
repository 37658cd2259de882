// The monitor's entry (InitializePrintMonitor2), the MONITOR2 members that
// open and close ports, and the pass-through of job data and controls to
// the port monitor underneath.
#include <cstring>

#include "lm_types.h"

namespace tarnlm {
namespace {

MONITOR2 MakeTable() {
  MONITOR2 t{};
  t.cbSize = sizeof(MONITOR2);
  t.pfnOpenPortEx = mon_OpenPortEx;
  t.pfnStartDocPort = mon_StartDocPort;
  t.pfnWritePort = mon_WritePort;
  t.pfnReadPort = mon_ReadPort;
  t.pfnEndDocPort = mon_EndDocPort;
  t.pfnClosePort = mon_ClosePort;
  t.pfnGetPrinterDataFromPort = mon_GetPrinterDataFromPort;
  t.pfnShutdown = mon_Shutdown;
  return t;
}

MONITOR2 g_table = MakeTable();

// A port handle the spooler gives back: ours only when it carries the
// signature and is still listed.
PortContext* CheckPort(HANDLE h) {
  auto* ctx = static_cast<PortContext*>(h);
  if (!ctx) return nullptr;
  mon_EnterLock(nullptr);
  bool listed = mon_IsInPortList(ctx) && ctx->signature == kPortSignature;
  mon_LeaveLock(nullptr);
  return listed ? ctx : nullptr;
}

}  // namespace

LPMONITOR2 mon_InitializePrintMonitor2(PMONITORINIT init, PHANDLE phMonitor) {
  if (!init || !phMonitor || !init->hSpooler || !init->hckRegistryRoot || !init->pMonitorReg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  mon_ProcessAttach();
  auto* handle = static_cast<MonitorHandle*>(mon_Alloc(sizeof(MonitorHandle)));
  if (!handle) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  handle->init = init;
  mon_InitJobIgnoreMask();
  *phMonitor = handle;
  return &g_table;
}

VOID WINAPI mon_Shutdown(HANDLE hMonitor) { mon_Free(hMonitor); }

BOOL WINAPI mon_OpenPortEx(HANDLE /*hMonitor*/, HANDLE hMonitorPort, LPWSTR pPortName, LPWSTR pPrinterName,
                           PHANDLE pHandle, MONITOR2* pMonitor2) {
  if (!pPortName || !pHandle || !pMonitor2 || !pMonitor2->pfnOpenPort) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (CompareStringOrdinal(pPortName, -1, kPlaceholderPort, -1, FALSE) == CSTR_EQUAL) {
    SetLastError(kErrorInvalidPrintMonitor);
    return FALSE;
  }
  mon_EnterLock(nullptr);
  if (mon_FindPortContextByName(mon_PortList(), pPortName)) {
    mon_LeaveLock(nullptr);
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  PortContext* ctx = mon_CreatePortContext(pPortName, pPrinterName);
  if (!ctx) {
    mon_LeaveLock(nullptr);
    return FALSE;
  }
  if (!pMonitor2->pfnOpenPort(hMonitorPort, pPortName, &ctx->portHandle)) {
    DWORD error = GetLastError();
    mon_FreePortContext(ctx);
    mon_LeaveLock(nullptr);
    SetLastError(error);
    return FALSE;
  }
  // Winsock serves the raw TCP client; a failed start-up leaves the port
  // usable for plain pass-through.
  mon_WinsockStart();
  size_t copy = pMonitor2->cbSize && pMonitor2->cbSize < sizeof(MONITOR2) ? pMonitor2->cbSize : sizeof(MONITOR2);
  std::memcpy(&ctx->portMonitor, pMonitor2, copy);
  mon_ClassifyPort(ctx);
  mon_LeaveLock(nullptr);
  *pHandle = ctx;
  return TRUE;
}

BOOL WINAPI mon_ClosePort(HANDLE hPort) {
  if (!hPort) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  PortContext* ctx = CheckPort(hPort);
  if (!ctx) return TRUE;
  mon_EnterLock(ctx);
  ctx->flags |= kFlagClosing;
  mon_LeaveLock(ctx);
  SetEvent(ctx->closeEvent);
  mon_EnterLock(ctx);
  if (ctx->portMonitor.pfnClosePort) ctx->portMonitor.pfnClosePort(ctx->portHandle);
  ctx->portHandle = nullptr;
  mon_LeaveLock(ctx);
  Sleep(kCloseSettleMs);
  mon_EnterLock(nullptr);
  mon_FreePortContext(ctx);
  if (!mon_PortList()) mon_WinsockStop();
  mon_LeaveLock(nullptr);
  return TRUE;
}

BOOL WINAPI mon_StartDocPort(HANDLE hPort, LPWSTR pPrinterName, DWORD JobId, DWORD Level, LPBYTE pDocInfo) {
  PortContext* ctx = CheckPort(hPort);
  if (!ctx) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  mon_ReadMyPortMode(ctx);
  if (!mon_TakePortMutex(ctx)) return FALSE;
  BOOL ok = mon_PortMonitorStartDoc(ctx, pPrinterName, JobId, Level, pDocInfo);
  DWORD error = GetLastError();
  mon_EnterLock(ctx);
  ctx->jobId = JobId;
  ctx->flags &= ~(kFlagDiscardRest | kFlagDeleting | kFlagJobEndHandled);
  if (ok) ctx->flags |= kFlagJobActive | kFlagPortJobOpen;
  mon_LeaveLock(ctx);
  mon_GivePortMutex(ctx);
  SetLastError(error);
  return ok;
}

BOOL WINAPI mon_WritePort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten) {
  PortContext* ctx = CheckPort(hPort);
  if (pcbWritten) *pcbWritten = 0;
  if (!ctx || !pcbWritten || (cbBuf && !pBuffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!mon_TakePortMutex(ctx)) return FALSE;
  BOOL ok = TRUE;
  DWORD written = 0;
  if (ctx->flags & kFlagDiscardRest) {
    written = cbBuf;  // the job is being deleted: its data goes nowhere
  } else if (!mon_IsBidiPort(ctx)) {
    ok = mon_PortMonitorWrite(ctx, pBuffer, cbBuf, &written);
  } else if (mon_FlowControlOn(ctx)) {
    ok = mon_WriteChunkRememberingTail(ctx, pBuffer, cbBuf, &written);
  } else {
    ok = mon_WriteRememberingTail(ctx, pBuffer, cbBuf, &written);
  }
  DWORD error = GetLastError();
  mon_GivePortMutex(ctx);
  *pcbWritten = written;
  SetLastError(error);
  return ok;
}

BOOL WINAPI mon_ReadPort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuffer, LPDWORD pcbRead) {
  PortContext* ctx = CheckPort(hPort);
  if (pcbRead) *pcbRead = 0;
  if (!ctx || !pcbRead || (cbBuffer && !pBuffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!mon_TakePortMutex(ctx)) return FALSE;
  bool opened = false;
  if (!mon_OpenOwnJob(ctx, &opened)) {
    mon_GivePortMutex(ctx);
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  BOOL ok = mon_PortMonitorRead(ctx, pBuffer, cbBuffer, pcbRead);
  DWORD error = GetLastError();
  mon_CloseOwnJob(ctx, opened);
  mon_GivePortMutex(ctx);
  SetLastError(error);
  return ok;
}

BOOL WINAPI mon_EndDocPort(HANDLE hPort) {
  PortContext* ctx = CheckPort(hPort);
  if (!ctx) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!mon_TakePortMutex(ctx)) return FALSE;
  BOOL ok = TRUE;
  if (ctx->flags & kFlagPortJobOpen) ok = mon_PortMonitorEndDoc(ctx);
  DWORD error = GetLastError();
  mon_EnterLock(ctx);
  ctx->flags &= ~(kFlagJobActive | kFlagPortJobOpen | kFlagNoSpoolerJob);
  ctx->lastJobEndTick = GetTickCount();
  mon_LeaveLock(ctx);
  mon_GivePortMutex(ctx);
  SetLastError(error);
  return ok;
}

BOOL WINAPI mon_GetPrinterDataFromPort(HANDLE hPort, DWORD ControlID, LPWSTR pValueName, LPWSTR lpInBuffer,
                                       DWORD cbInBuffer, LPWSTR lpOutBuffer, DWORD cbOutBuffer,
                                       LPDWORD lpcbReturned) {
  PortContext* ctx = CheckPort(hPort);
  if (!ctx) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Value-name commands (ControlID 0) always answer FALSE; a name that is no
  // command ends with ERROR_INVALID_PARAMETER.
  if (ControlID == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!mon_TakePortMutex(ctx)) return FALSE;
  if (!ctx->portMonitor.pfnGetPrinterDataFromPort) {
    mon_GivePortMutex(ctx);
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  const bool reset = ControlID == TARN_CONTROL_ID_RESET || ControlID == IOCTL_PAR_SET_INFORMATION;
  if (reset) ctx->flags |= kFlagDeleting;
  bool opened = false;
  if (!mon_OpenOwnJob(ctx, &opened)) {
    DWORD error = GetLastError();
    mon_GivePortMutex(ctx);
    SetLastError(error);
    return FALSE;
  }
  const bool usb = (ctx->kind & kKindUsb) == kKindUsb;
  if (ControlID == TARN_CONTROL_ID_RESET && usb) {
    // Let a write the printer has not taken yet go through before the job is
    // cancelled, resending the tail; bounded, so a printer that never takes
    // it cannot hold the caller.
    DWORD waited = 0;
    while (ctx->writeIncomplete && ctx->lastWriteError != ERROR_CANCELLED && !(ctx->flags & kFlagNoComm) &&
           waited < kPortWaitMs) {
      mon_GivePortMutex(ctx);
      Sleep(kResetRetryPauseMs);
      waited += kResetRetryPauseMs;
      if (!mon_TakePortMutex(ctx)) {
        mon_CloseOwnJob(ctx, false);
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
      }
      if (ctx->flags & kFlagNoComm) break;
      DWORD n = 0;
      if (ctx->tailLength) mon_PortMonitorWrite(ctx, reinterpret_cast<const BYTE*>(ctx->tail), ctx->tailLength, &n);
    }
  }
  BOOL ok = mon_PortIoControl(ctx, ControlID, pValueName, lpInBuffer, cbInBuffer, lpOutBuffer, cbOutBuffer,
                              lpcbReturned);
  DWORD error = GetLastError();
  if (ControlID == TARN_CONTROL_ID_RESET && (ctx->flags & kFlagJobActive)) Sleep(kResetSettleMs);
  // A port-monitor job opened for this control alone ends with it; during a
  // print job it stays open for the job.
  if (!(ctx->flags & kFlagJobActive)) mon_CloseOwnJob(ctx, opened);
  mon_GivePortMutex(ctx);
  SetLastError(error);
  return ok;
}

}  // namespace tarnlm
