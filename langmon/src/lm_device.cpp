// The printer's device ID on local bidirectional ports: the poll through the
// port monitor, its syntax check, the model check that decides whether jobs
// are wrapped, and what a printer that stops answering leaves behind.
#include <cstring>
#include <string>

#include "lm_poll.h"
#include "lm_status.h"

namespace tarnlm {

bool mon_DeviceIdValid(const char* id, size_t length) {
  size_t run = 0;
  for (size_t i = 0; i < length; ++i) {
    run = id[i] == ' ' ? run + 1 : 0;
    if (run >= kDeviceIdMaxBlankRun) return false;
  }
  while (length && (id[length - 1] == ' ' || id[length - 1] == '\t' || id[length - 1] == '\r' ||
                    id[length - 1] == '\n' || id[length - 1] == '\0')) {
    --length;
  }
  return length && id[length - 1] == ';';
}

bool mon_CheckDeviceModel(PortContext* ctx, const char* id, size_t length) {
  std::string model;
  bool found = false;
  size_t at = 0;
  while (at < length) {
    size_t end = at;
    while (end < length && id[end] != ';') ++end;
    std::string pair(id + at, end - at);
    size_t lead = pair.find_first_not_of(' ');
    if (lead != std::string::npos) pair.erase(0, lead);
    for (const char* key : {"MODEL:", "MDL:"}) {
      if (pair.compare(0, std::strlen(key), key) == 0) {
        model = pair.substr(std::strlen(key));
        found = true;
      }
    }
    at = end + 1;
  }
  uint64_t mask = 0;
  if (found) {
    for (const DeviceModel* row = kDeviceModelTable; row->deviceIdModel; ++row) {
      if (model == row->deviceIdModel) {
        mask = row->mask;
        break;
      }
    }
  }
  const bool changed = mon_MasksDiffer(ctx->modelMask, mask);
  mon_SetMask(&ctx->modelMask, mask);
  if (changed && !(ctx->flags & kFlagJobActive) && !ctx->jobsHead) {
    // Which variables a printer gets depends on the model: send them again.
    mon_EnterLock(ctx);
    for (PrinterNode* node = ctx->nodes; node; node = node->next) {
      if (node->manager) mon_PushAllToNode(ctx, node);
    }
    mon_LeaveLock(ctx);
  }
  return mask != 0;
}

void mon_ReportOtherModel(PortContext* ctx) {
  DWORD words[kStatusWords];
  mon_GetPrinterStatusWords(ctx, words);
  if (words[0] == 0 && words[1] == kWord1OtherModel) return;
  const DWORD other[kStatusWords] = {0, kWord1OtherModel, words[2] & kWord2Printing};
  mon_EnterLock(ctx);
  if (StatusVariable* row = mon_FindStatusVar(var::kPrinterStatus, ctx)) {
    mon_StoreStatusVar(row, other, sizeof(other), false);
    row->changed = 1;
  }
  mon_LeaveLock(ctx);
  mon_ResetErrorVars(ctx, true);
  mon_ResetSupplyVars(ctx, true);
  mon_PublishPrinterStatus(ctx);
  mon_PushChangedStatusVars(ctx);
}

namespace {

// A printer that stopped answering: the jobs followed on it end, since it
// will not report them. A job being sent to it is not given up: it waits
// for the printer, saying so, and goes on where it stopped once the printer
// answers again; the stall limit the user set, when one is set, is its only
// bound. What an earlier write left pending is kept for it, so that the
// printer gets the job without a hole.
void LetGoOfFollowedJobs(PortContext* ctx) {
  if (ctx->flags & kFlagJobActive) return;
  mon_CancelFollowedJobs(ctx);
}

void DropPendingUnlessInAJob(PortContext* ctx) {
  if (!(ctx->flags & kFlagJobActive)) mon_DropPendingData(ctx);
}

}  // namespace

BOOL mon_PollDeviceId(PortContext* ctx) {
  if (!mon_IsBidiPort(ctx)) return 1;
  // Standard TCP/IP ports have no back channel: their device ID comes by SNMP.
  if ((ctx->kind & kKindTcp) == kKindTcp) return mon_PollDeviceIdBySnmp(ctx);
  // A closing port asks its printer nothing more: each question to one that
  // has just gone off would hold the close for the port's whole answer
  // window. What the port knows of the printer stays as it is.
  if (ctx->flags & kFlagClosing) return (ctx->flags & kFlagModelKnown) ? 1 : 0;
  const bool wasTalking = !(ctx->flags & kFlagNoComm);
  bool opened = false;
  ctx->portUnreachable = false;
  if (!mon_OpenOwnJob(ctx, &opened)) {
    ctx->portUnreachable = true;
    DropPendingUnlessInAJob(ctx);
    if (wasTalking) {
      mon_EnterOfflineState(ctx, kWord1Offline);
      LetGoOfFollowedJobs(ctx);
    }
    ctx->portMode = 0;
    ctx->flags &= ~kFlagModelKnown;
    ctx->flags |= kFlagNoComm;
    return 0;
  }
  const DWORD tries = (ctx->resetIssued || (ctx->flags & kFlagJobActive)) ? kDeviceIdTriesEager : 1;
  ctx->resetIssued = false;
  std::string id(kDeviceIdSize + 1, '\0');
  DWORD got = 0;
  // During a job the question may hold it up for the port's whole answer
  // window: the job says that it waits once a polling period has passed
  // unanswered, and no longer once the printer answers in time.
  WatchedCall watch(ctx, kWaitNoAnswer);
  ctx->deviceIdAsked = true;
  for (DWORD t = 0; t < tries && got == 0; ++t) {
    if (t) Sleep(kDeviceIdPollPauseMs);
    std::fill(id.begin(), id.end(), '\0');
    DWORD n = 0;
    BOOL ok = mon_PortIoControl(ctx, IOCTL_PAR_QUERY_DEVICE_ID, nullptr, nullptr, 0,
                                reinterpret_cast<LPWSTR>(id.data()), kDeviceIdSize, &n);
    const bool cutShort = !ok && GetLastError() == ERROR_OPERATION_ABORTED;
    if (ctx->deviceIdSkipped || cutShort) {
      // The printer answered a moment ago, or the port closes and cut the
      // question short: nothing was learned of it, so nothing changes.
      ctx->deviceIdAsked = false;
      mon_CloseOwnJob(ctx, opened);
      return (ctx->flags & kFlagModelKnown) ? 1 : 0;
    }
    // Everything read of the ID stays within its 2047 bytes.
    if (ok) got = std::min(n, kDeviceIdSize);
    // The tries are for a printer busy for a moment; one that let the
    // port's whole wait pass without an answer is not asked again now.
    if (!ok && GetLastError() == ERROR_TIMEOUT) break;
  }
  ctx->deviceIdAsked = false;
  if (got > 0) watch.Answered();
  BOOL result = 0;
  if (got == 0) {
    DropPendingUnlessInAJob(ctx);
    const bool holdJob = (mon_FlowControlOn(ctx) && (ctx->flags & kFlagJobActive) && !ctx->bufferRoom) ||
                         (ctx->flags & kFlagHeaderDue);
    if (wasTalking) {
      mon_EnterOfflineState(ctx, kWord1Offline);
      if (!holdJob) LetGoOfFollowedJobs(ctx);
    }
    ctx->flags |= kFlagNoComm;
    if (!(ctx->flags & kFlagJobActive)) ctx->portMode = 0;
    ctx->flags &= ~kFlagModelKnown;
  } else if (mon_DeviceIdValid(id.data(), got)) {
    if (ctx->flags & kFlagNoComm) ctx->flags |= kFlagStatusDue;
    ctx->flags &= ~kFlagNoComm;
    if (mon_CheckDeviceModel(ctx, id.data(), got)) {
      if (!(ctx->flags & kFlagModelKnown)) {
        ctx->flags |= kFlagModelKnown;
        mon_MarkModelVarsChanged(ctx);
      }
      mon_ParseDeviceId(ctx, id.data(), got);
      result = 1;
    } else {
      mon_ReportOtherModel(ctx);
      mon_StoreUnknownDeviceId(ctx, id.data(), got);
      ctx->flags &= ~kFlagModelKnown;
    }
  }
  mon_CloseOwnJob(ctx, opened);
  return result;
}

}  // namespace tarnlm
