// The SNMP side of a standard TCP/IP port: its session, made when the port
// is classified and made again when the port's printer address changes, and
// the device-ID poll over it.
#include <strings.h>

#include <cstring>
#include <new>
#include <string>

#include "lm_clients.h"
#include "tarnplat/tarnspool.h"
#include "lm_status.h"

namespace tarnlm {
namespace {

// Printer addresses are host names or numeric addresses: ASCII, without case.
bool SameAddress(LPCSTR a, LPCSTR b) { return a && b && strcasecmp(a, b) == 0; }

// Replaces the port's session when the address differs from the one it was
// made for. Takes address (a heap text) in every case. Under the port lock.
void UseAddress(PortClients* c, LPSTR address) {
  if (!address) return;
  if (c->snmp && SameAddress(c->address, address)) {
    mon_FreeStringA(address);
    return;
  }
  mon_RawClose(c->toolBoxClient);  // a ToolBox session still open when the port goes
  tarn_LetGoOfPort(c->sessionPortHold.exchange(nullptr));
  mon_SnmpClose(c->snmp);
  mon_FreeStringA(c->address);
  c->address = address;
  c->snmp = mon_CreateSnmpSession(address, nullptr);
}

void ReportNoAnswer(PortContext* ctx) {
  mon_DropPendingData(ctx);
  const DWORD words[kStatusWords] = {0, kWord1NetworkSilent, 0};
  mon_SetPrinterStatusWords(ctx, words);
  mon_PushChangedStatusVars(ctx);
  mon_ResetErrorVars(ctx, true);
  mon_ResetSupplyVars(ctx, true);
  mon_PublishPrinterStatus(ctx);
  ctx->flags |= kFlagNoComm;
  if (!(ctx->flags & kFlagJobActive)) ctx->portMode = 0;
  ctx->flags &= ~kFlagModelKnown;
}

}  // namespace

bool mon_CreateClientsSide(PortContext* ctx) {
  void* block = mon_Alloc(sizeof(PortClients));
  if (!block) return false;
  ctx->clients = new (block) PortClients();
  return true;
}

void mon_FreeClientsSide(PortContext* ctx) {
  PortClients* c = ctx ? ctx->clients : nullptr;
  if (!c) return;
  mon_RawClose(c->toolBoxClient);  // a ToolBox session still open when the port goes
  mon_SnmpClose(c->snmp);
  mon_FreeStringA(c->address);
  c->~PortClients();
  mon_Free(c);
  ctx->clients = nullptr;
}

void mon_OpenPortSnmp(PortContext* ctx) {
  if (!ctx->clients) return;
  UseAddress(ctx->clients, mon_GetTcpIpPortAddress(ctx->portName));
}

void mon_PrepareDeviceIdQuestion(PortContext* ctx, DeviceIdQuestion* q) {
  PortClients* c = ctx->clients;
  if (!c) return;
  q->applied = c->deviceIdApplied.load();
  // The address is asked of the port monitor before any lock is taken.
  LPSTR address = mon_GetTcpIpPortAddress(ctx->portName);
  mon_EnterLock(ctx);
  UseAddress(c, address);
  mon_SnmpClose(q->snmp);
  q->snmp = mon_SnmpAddRef(c->snmp);
  mon_LeaveLock(ctx);
  // Never for longer than a job's header may be held back for its status;
  // within a job's hold-back, only what is left of it.
  DWORD budget = mon_ReadWaitSetting(kTcpIpStatusWaitValue, kTcpIpStatusWaitDefault);
  if ((ctx->flags & kFlagHeaderDue) && (ctx->flags & kFlagNoComm) && ctx->stalled) {
    const DWORD waited = GetTickCount() - ctx->stalledSince;
    budget = waited >= budget ? 1 : budget - waited;
  }
  q->budgetMs = budget;
}

void mon_AskDeviceId(DeviceIdQuestion* q) {
  std::memset(q->id, 0, sizeof q->id);
  q->answered = q->snmp && mon_SnmpGet(q->snmp, q->id, nullptr, kSnmpDeviceIdOid, q->budgetMs) && q->id[0];
}

BOOL mon_ApplyDeviceIdAnswer(PortContext* ctx, const DeviceIdQuestion& q) {
  PortClients* c = ctx->clients;
  if (!c) return 0;
  if (c->deviceIdApplied.load() != q.applied) return (ctx->flags & kFlagNoComm) ? 0 : 1;
  ++c->deviceIdApplied;
  mon_EnterLock(ctx);
  if (q.answered) {
    ctx->flags &= ~kFlagNoComm;
    std::string copy(q.id);
    if (mon_CheckDeviceModel(ctx, copy.data(), copy.size())) {
      if (!(ctx->flags & kFlagModelKnown)) {
        ctx->flags |= kFlagModelKnown;
        mon_MarkModelVarsChanged(ctx);
      }
      mon_ParseDeviceId(ctx, q.id, std::strlen(q.id));
    } else {
      // Manufacturer and model of another printer stay as they were.
      mon_ReportOtherModel(ctx);
      ctx->flags &= ~kFlagModelKnown;
    }
  } else {
    ReportNoAnswer(ctx);
  }
  mon_LeaveLock(ctx);
  return q.answered;
}

BOOL mon_PollDeviceIdBySnmp(PortContext* ctx) {
  DeviceIdQuestion q;
  mon_PrepareDeviceIdQuestion(ctx, &q);
  mon_AskDeviceId(&q);
  return mon_ApplyDeviceIdAnswer(ctx, q);
}

// A port that began closing (its close cuts the question short and waits for
// the port mutex) gives the mutex back at once: the command's exchange with
// a printer that may have gone off would hold the close for the port's
// write and read waits. The caller tells it by mon_PortClosing.
bool mon_TakePortMutexPolled(PortContext* ctx) {
  if ((ctx->kind & kKindTcp) != kKindTcp) {
    if (!mon_TakePortMutex(ctx)) return false;
    mon_PollDeviceId(ctx);
  } else {
    DeviceIdQuestion q;
    mon_PrepareDeviceIdQuestion(ctx, &q);
    mon_AskDeviceId(&q);
    if (!mon_TakePortMutex(ctx)) return false;
    mon_ApplyDeviceIdAnswer(ctx, q);
  }
  if (mon_PortClosing(ctx)) {
    mon_GivePortMutex(ctx);
    return false;
  }
  return true;
}

}  // namespace tarnlm
