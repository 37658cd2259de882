// Port I/O: the wrappers around the port monitor's calls with the monitor's
// per-kind adjustments (COM pauses, USB time-outs, printer-buffer flow
// control, the USB read rule), the monitor's own port-monitor job, the write
// engine with its pending buffer, the job-data write strategies, the
// back-channel reader, and the monitor's ReadPort and control pass-through.
#include <tarnplat/winsock2.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "lm_types.h"

namespace tarnlm {
namespace {

bool IsUsb(const PortContext* ctx) { return (ctx->kind & kKindUsb) == kKindUsb; }
bool IsCom(const PortContext* ctx) { return (ctx->kind & kKindCom) != 0; }
bool IsReset(DWORD controlId) { return controlId == TARN_CONTROL_ID_RESET || controlId == IOCTL_PAR_SET_INFORMATION; }

// Sets the port's time-outs; a single write never waits longer than
// kLongestWriteWaitMs (none given: that long), nor than a job may go without
// the printer taking anything when that is limited.
void SetTimeouts(PortContext* ctx, const COMMTIMEOUTS& timeouts) {
  if (!ctx->portMonitor.pfnSetPortTimeOuts) return;
  DWORD error = GetLastError();
  COMMTIMEOUTS t = timeouts;
  const DWORD longest = mon_WriteWaitMs(ctx);
  t.WriteTotalTimeoutConstant =
      t.WriteTotalTimeoutConstant ? std::min(t.WriteTotalTimeoutConstant, longest) : longest;
  ctx->portMonitor.pfnSetPortTimeOuts(ctx->portHandle, &t, 0);
  SetLastError(error);
}

// Whether mon_PortMonitorWrite already took written bytes off the printer's
// free bytes; the callers above it then leave them alone, so each byte
// counts once.
bool WriteCountsFreeBytes(const PortContext* ctx) {
  return mon_FlowControlOn(ctx) && (ctx->flags & kFlagJobActive) && !(ctx->jobNode && ctx->jobNode->bound);
}

void TakeFreeBytes(PortContext* ctx, DWORD written) {
  ctx->bufferFreeBytes = written > ctx->bufferFreeBytes ? 0 : ctx->bufferFreeBytes - written;
}

// Keeps the last bytes of what a job-data write was offered (within its
// first 4 KiB): the reset path and the end of the job send them again.
void RememberTail(PortContext* ctx, const BYTE* bytes, DWORD count) {
  DWORD window = std::min(count, kTailWindow);
  DWORD n = std::min<DWORD>(window, kTailBytes);
  std::memcpy(ctx->tail, bytes + window - n, n);
  ctx->tail[n] = '\0';
  ctx->tailLength = n;
  ctx->tailHeld = true;
}

// Up to kWriteAttempts writes of the same bytes, kWriteRetryMs apart, until
// one moves something; with a stall limit, no more of them than fit in it.
// A failed USB write ends the attempts at once, and so does a write that
// timed out (the port already waited its whole time for a printer that took
// nothing), one whose connection is gone (no later try can move a byte) or
// one of a job that was deleted (its port sends nothing more of it).
BOOL WriteAttempts(PortContext* ctx, const BYTE* bytes, DWORD count, DWORD* moved) {
  *moved = 0;
  BOOL ok = FALSE;
  const DWORD attempts = ctx->stallLimitMs == kStalledJobLimitOff
                             ? kWriteAttempts
                             : std::clamp<DWORD>(ctx->stallLimitMs / kWriteRetryMs, 1, kWriteAttempts);
  for (DWORD attempt = 0; attempt < attempts; ++attempt) {
    DWORD n = 0;
    ok = mon_PortMonitorWrite(ctx, bytes, count, &n);
    if (n == 1) ctx->oneByteWriteTick = GetTickCount();
    if (n > 0) {
      *moved = std::min(n, count);
      return ok;
    }
    if (!ok && (IsUsb(ctx) || GetLastError() == ERROR_TIMEOUT || GetLastError() == kErrorPrintCancelled ||
                mon_ConnectionGone(GetLastError())))
      return FALSE;
    if (attempt + 1 < attempts) Sleep(kWriteRetryMs);
  }
  if (ok) SetLastError(ERROR_TIMEOUT);  // nothing moved: no success to report
  return FALSE;
}

}  // namespace

DWORD mon_WriteWaitMs(const PortContext* ctx) {
  return ctx->stallLimitMs == kStalledJobLimitOff ? kLongestWriteWaitMs
                                                  : std::min(kLongestWriteWaitMs, ctx->stallLimitMs);
}

bool mon_ConnectionGone(DWORD error) {
  return error == static_cast<DWORD>(WSAECONNRESET) || error == ERROR_GEN_FAILURE;
}

bool mon_FlowControlOn(const PortContext* ctx) { return (ctx->portMode & kPortModeFlowControl) != 0; }

bool mon_TakePortMutex(PortContext* ctx) {
  if (ctx->kind & kKindShare) return true;
  DWORD r = WaitForSingleObject(ctx->portMutex, kPortWaitMs);
  if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) return true;
  SetLastError(ERROR_TIMEOUT);
  return false;
}

void mon_GivePortMutex(PortContext* ctx) {
  if (!(ctx->kind & kKindShare)) ReleaseMutex(ctx->portMutex);
}

BOOL mon_PortMonitorStartDoc(PortContext* ctx, LPWSTR printer, DWORD jobId, DWORD level, LPBYTE docInfo) {
  if (!ctx->portMonitor.pfnStartDocPort) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (IsCom(ctx)) Sleep(kComPauseMs);
  BOOL ok = ctx->portMonitor.pfnStartDocPort(ctx->portHandle, printer, jobId, level, docInfo);
  if (IsUsb(ctx)) SetTimeouts(ctx, kUsbTimeouts);
  return ok;
}

BOOL mon_PortMonitorEndDoc(PortContext* ctx) {
  BOOL ok = ctx->portMonitor.pfnEndDocPort ? ctx->portMonitor.pfnEndDocPort(ctx->portHandle) : TRUE;
  if (IsCom(ctx)) {
    DWORD error = GetLastError();
    Sleep(kComPauseMs);
    SetLastError(error);
  }
  return ok;
}

void mon_SetBackChannelTimeouts(PortContext* ctx) { SetTimeouts(ctx, kBackChannelTimeouts); }

void mon_SetJobEndTimeouts(PortContext* ctx) {
  if (!IsUsb(ctx) || ctx->stallLimitMs == kStalledJobLimitOff || !ctx->portMonitor.pfnSetPortTimeOuts) return;
  const DWORD error = GetLastError();
  COMMTIMEOUTS t = kUsbTimeouts;
  t.WriteTotalTimeoutConstant = ctx->stallLimitMs;
  ctx->portMonitor.pfnSetPortTimeOuts(ctx->portHandle, &t, 0);
  SetLastError(error);
}

BOOL mon_OpenOwnJob(PortContext* ctx, bool* opened) {
  *opened = false;
  if (ctx->flags & kFlagPortJobOpen) return TRUE;
  DOC_INFO_3W doc{const_cast<LPWSTR>(kOwnDocName), nullptr, nullptr, 0};
  if (!mon_PortMonitorStartDoc(ctx, ctx->printerName, kOwnJobId, 3, reinterpret_cast<LPBYTE>(&doc))) return FALSE;
  ctx->flags |= kFlagPortJobOpen;
  *opened = true;
  return TRUE;
}

DWORD mon_CloseOwnJob(PortContext* ctx, bool opened) {
  if (!opened) return 0;
  DWORD error = GetLastError();
  SetLastError(0);
  const DWORD failure = mon_PortMonitorEndDoc(ctx) ? 0 : (GetLastError() ? GetLastError() : kErrorWriteFault);
  ctx->flags &= ~kFlagPortJobOpen;
  SetLastError(error);
  return failure;
}

BOOL mon_PortMonitorWrite(PortContext* ctx, const BYTE* bytes, DWORD count, DWORD* written) {
  *written = 0;
  ctx->lastWriteError = 0;
  ctx->writeIncomplete = false;
  bool flow = mon_FlowControlOn(ctx);
  if (flow) {
    const int8_t threshold = (ctx->jobNode && ctx->jobNode->bound) ? kFlowThresholdBound : kFlowThresholdUnbound;
    DWORD unitBytes = DWORD{ctx->bufferUnitKb} * 1024;
    DWORD bySize = unitBytes ? ctx->bufferFreeBytes / unitBytes : 0;
    if (bySize < static_cast<DWORD>(threshold) || ctx->bufferFreeUnits < threshold) {
      ctx->bufferRoom = false;
      Sleep(kFlowPauseMs);
      mon_PollDeviceId(ctx);
      if (ctx->bufferFreeUnits < threshold) {
        ctx->writeIncomplete = true;
        return TRUE;
      }
    }
    ctx->bufferRoom = true;
  }
  if (!ctx->portMonitor.pfnWritePort) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  DWORD n = 0;
  BOOL ok = ctx->portMonitor.pfnWritePort(ctx->portHandle, const_cast<LPBYTE>(bytes), count, &n);
  DWORD error = GetLastError();
  n = std::min(n, count);  // a port monitor never moves more than it was given
  if (!ok && IsUsb(ctx)) {
    ctx->writeIncomplete = true;
    ctx->lastWriteError = error;
    if (error == ERROR_CANCELLED && (ctx->flags & kFlagJobActive) && !(ctx->flags & kFlagNoComm)) {
      mon_FinishJob(ctx, false);
    }
  }
  if (flow && (ctx->flags & kFlagJobActive)) {
    if (n > 0 || error == ERROR_TIMEOUT) ctx->bufferRoom = true;
    if (WriteCountsFreeBytes(ctx)) TakeFreeBytes(ctx, n);
  }
  *written = n;
  SetLastError(error);
  return ok;
}

BOOL mon_PortMonitorRead(PortContext* ctx, LPBYTE buffer, DWORD size, DWORD* read) {
  *read = 0;
  if (!ctx->portMonitor.pfnReadPort) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  BOOL ok = ctx->portMonitor.pfnReadPort(ctx->portHandle, buffer, size, read);
  DWORD error = GetLastError();
  if (*read > size) *read = size;
  // A USB port whose device has nothing to say fails its read with
  // ERROR_GEN_FAILURE: that is an empty read, never data (the buffer holds
  // nothing the device sent).
  if (!ok && *read == 0 && error == ERROR_GEN_FAILURE && IsUsb(ctx)) return TRUE;
  SetLastError(error);
  return ok;
}

void mon_DropPendingData(PortContext* ctx) {
  mon_Free(ctx->pending);
  ctx->pending = nullptr;
  ctx->pendingLength = 0;
}

BOOL mon_WriteToPort(PortContext* ctx, const BYTE* bytes, DWORD count, DWORD* written, bool keepUnsent,
                     bool recognisedOnly) {
  if (written) *written = 0;
  if (recognisedOnly && !(mon_IsBidiPort(ctx) && (ctx->flags & kFlagModelKnown))) return FALSE;
  bool opened = false;
  if (!mon_OpenOwnJob(ctx, &opened)) return FALSE;
  bool usb = IsUsb(ctx);
  BOOL result = TRUE;
  DWORD error = 0;
  DWORD movedNew = 0;
  bool stopped = false;
  if (ctx->pendingLength) {
    DWORD moved = 0;
    BOOL ok = WriteAttempts(ctx, ctx->pending, ctx->pendingLength, &moved);
    error = GetLastError();
    if (moved == ctx->pendingLength) {
      mon_DropPendingData(ctx);
      error = 0;
    } else {
      stopped = true;
      result = FALSE;
      if (moved > 0 && (ok || !usb)) {
        mon_DropBufferHead(&ctx->pending, &ctx->pendingLength, moved);
        error = 0;
      }
      if (keepUnsent) mon_AppendBuffer(&ctx->pending, &ctx->pendingLength, bytes, count);
    }
  }
  if (!stopped && bytes && count) {
    DWORD moved = 0;
    BOOL ok = WriteAttempts(ctx, bytes, count, &moved);
    error = GetLastError();
    if (moved == count) {
      movedNew = moved;
      error = 0;
    } else if (moved > 0 && (ok || !usb)) {
      movedNew = moved;
      error = 0;
      if (!mon_AppendBuffer(&ctx->pending, &ctx->pendingLength, bytes + moved, count - moved)) {
        result = FALSE;  // the rest could not be kept: say so rather than lose it quietly
        error = ERROR_NOT_ENOUGH_MEMORY;
      }
    } else {
      result = FALSE;
      if (keepUnsent) mon_AppendBuffer(&ctx->pending, &ctx->pendingLength, bytes, count);
    }
  }
  mon_CloseOwnJob(ctx, opened);
  if (mon_FlowControlOn(ctx) && result && !WriteCountsFreeBytes(ctx)) TakeFreeBytes(ctx, movedNew);
  if (written) *written = movedNew;
  SetLastError(error);
  return result;
}

BOOL mon_WriteChunkRememberingTail(PortContext* ctx, const BYTE* bytes, DWORD count, DWORD* written) {
  DWORD n = 0;
  mon_PortMonitorWrite(ctx, bytes, std::min(count, kFlowChunk), &n);
  if (GetLastError() == ERROR_TIMEOUT) ctx->lastWriteError = ERROR_TIMEOUT;
  if (count) RememberTail(ctx, bytes, count);
  if (!WriteCountsFreeBytes(ctx)) TakeFreeBytes(ctx, n);
  *written = n;
  return TRUE;
}

BOOL mon_WriteRememberingTail(PortContext* ctx, const BYTE* bytes, DWORD count, DWORD* written) {
  DWORD n = 0;
  BOOL ok = mon_PortMonitorWrite(ctx, bytes, count, &n);
  DWORD error = GetLastError();
  if (!ok && error == ERROR_TIMEOUT) ctx->lastWriteError = ERROR_TIMEOUT;
  if (!ok && (error == static_cast<DWORD>(WSAECONNRESET) || error == kErrorPrintCancelled)) {
    ctx->lastWriteError = error;
    *written = n;
    SetLastError(error);
    return FALSE;
  }
  if (count) RememberTail(ctx, bytes, count);
  *written = n;
  return TRUE;
}

BOOL mon_ReadBackChannelGrowing(PortContext* ctx, LPBYTE* buffer, DWORD* capacity, DWORD* length) {
  if (!mon_IsBidiPort(ctx)) return TRUE;
  bool opened = false;
  if (!mon_OpenOwnJob(ctx, &opened)) {
    if (IsUsb(ctx)) {
      ctx->flags |= kFlagNoComm;
      ctx->portMode = 0;
    }
    return FALSE;
  }
  if (opened && !IsUsb(ctx)) mon_SetBackChannelTimeouts(ctx);
  const DWORD chunk = IsUsb(ctx) ? kUsbReadChunk : kOtherReadChunk;
  BYTE work[kUsbReadChunk];
  for (DWORD reads = 0; reads < kMaxReadsPerDrain; ++reads) {
    DWORD n = 0;
    if (!mon_PortMonitorRead(ctx, work, chunk, &n) || n == 0) break;
    if (*length + n > *capacity) {
      DWORD grown = *capacity + std::max(kReadGrowStep, n);
      auto* bigger = static_cast<LPBYTE>(mon_Alloc(grown));
      if (!bigger) break;
      if (*buffer && *length) std::memcpy(bigger, *buffer, *length);
      mon_Free(*buffer);
      *buffer = bigger;
      *capacity = grown;
    }
    std::memcpy(*buffer + *length, work, n);
    *length += n;
  }
  mon_CloseOwnJob(ctx, opened);
  return TRUE;
}

namespace {

// Marks the device-ID question the calling thread asks as open on the port,
// with a handle of that thread for mon_AbandonDeviceIdQuestion.
class OpenQuestion {
 public:
  explicit OpenQuestion(PortContext* ctx) : ctx_(ctx) {
    HANDLE self = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
      self = nullptr;
    std::lock_guard<std::mutex> hold(ctx_->questionLock);
    ctx_->questionOpen = true;
    ctx_->questionThread = self;
  }
  ~OpenQuestion() {
    HANDLE self = nullptr;
    {
      std::lock_guard<std::mutex> hold(ctx_->questionLock);
      ctx_->questionOpen = false;
      self = ctx_->questionThread;
      ctx_->questionThread = nullptr;
    }
    if (self) CloseHandle(self);
  }
  OpenQuestion(const OpenQuestion&) = delete;
  OpenQuestion& operator=(const OpenQuestion&) = delete;

 private:
  PortContext* ctx_;
};

}  // namespace

void mon_AbandonDeviceIdQuestion(PortContext* ctx) {
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(ctx->questionLock);
      if (!ctx->questionOpen) return;
      // Repeated: a cancel that comes before the thread's wait has begun
      // is not kept for it. A thread without a handle here is waited for.
      if (ctx->questionThread) CancelSynchronousIo(ctx->questionThread);
    }
    Sleep(kQuestionCancelStepMs);
  }
}

BOOL mon_PortIoControl(PortContext* ctx, DWORD controlId, LPWSTR valueName, LPWSTR in, DWORD inSize, LPWSTR out,
                       DWORD outSize, LPDWORD returned) {
  bool flow = mon_FlowControlOn(ctx);
  if (flow && ctx->bufferRoom && controlId == IOCTL_PAR_QUERY_DEVICE_ID) {
    // The printer answered a moment ago and has room: spare it the query.
    ctx->deviceIdSkipped = true;
    if (returned) *returned = 1;
    return TRUE;
  }
  ctx->deviceIdSkipped = false;
  if (flow && controlId == IOCTL_PAR_QUERY_DEVICE_ID) Sleep(kFlowDeviceIdPauseMs);
  mon_EnterLock(ctx);
  BOOL ok = FALSE;
  DWORD error = 0;
  std::optional<OpenQuestion> question;
  if (controlId == IOCTL_PAR_QUERY_DEVICE_ID) question.emplace(ctx);
  if (question && (ctx->flags & kFlagClosing)) {
    // Looked at once the question is marked open: a close from now on
    // sees it and cuts it short, one before it is seen here.
    error = ERROR_OPERATION_ABORTED;
  } else if (IsReset(controlId)) {
    // A reset would reset the printer in the middle of whatever it prints:
    // it becomes a cancel of the current job and never reaches the port. A
    // PostScript interpreter is told the job ends before the cancel.
    if (ctx->jobIsPostScript) {
      const bool bidi = mon_IsBidiPort(ctx);
      if (bidi) mon_StoreJobNodeIds(ctx, ctx->jcid, 2);
      char trailer[kTrailerSize];
      DWORD n = mon_BuildJobTrailer(trailer, bidi ? ctx->jcid : nullptr, true, ctx);
      mon_WriteToPort(ctx, reinterpret_cast<const BYTE*>(trailer), n, nullptr, true, false);
    }
    mon_FinishJob(ctx, true);
    // The printer was told the job ends: whatever the spooler still has of
    // it goes nowhere, wrapped or not.
    if (ctx->flags & kFlagJobActive) ctx->flags |= kFlagDiscardRest;
    error = kErrorPrintCancelled;
  } else if (controlId == IOCTL_PAR_QUERY_DEVICE_ID &&
             CompareStringOrdinal(ctx->portName, 5, kVendorUsbPrefix, 5, TRUE) == CSTR_EQUAL) {
    // The maker's USB port monitor answers its own control code with a
    // 2-byte length in front of the ID.
    std::vector<BYTE> answer(size_t{outSize} + kVendorIdLengthBytes);
    DWORD got = 0;
    ok = ctx->portMonitor.pfnGetPrinterDataFromPort(ctx->portHandle, TARN_IOCTL_VENDOR_DEVICE_ID, valueName, in,
                                                    inSize, reinterpret_cast<LPWSTR>(answer.data()),
                                                    static_cast<DWORD>(answer.size()), &got);
    error = GetLastError();
    got = std::min<DWORD>(got, static_cast<DWORD>(answer.size()));
    if (ok && got > kVendorIdLengthBytes) {
      DWORD n = got - kVendorIdLengthBytes;
      if (out) std::memcpy(out, answer.data() + kVendorIdLengthBytes, n);
      if (returned) *returned = n;
    } else {
      ok = FALSE;
      if (!error) error = ERROR_INVALID_DATA;
    }
  } else {
    ok = ctx->portMonitor.pfnGetPrinterDataFromPort(ctx->portHandle, controlId, valueName, in, inSize, out, outSize,
                                                    returned);
    error = GetLastError();
  }
  question.reset();
  mon_LeaveLock(ctx);
  if (controlId == IOCTL_PAR_SET_INFORMATION && IsUsb(ctx) && in && inSize >= 1 &&
      reinterpret_cast<const BYTE*>(in)[0] == 1) {
    ctx->resetIssued = true;
  }
  SetLastError(error);
  return ok;
}

}  // namespace tarnlm
