// The status variables of a port: the table, storing and looking up values,
// delivering changed ones to the status managers of the port's printers by
// each variable's distribution rule, the resets to defaults, the job records
// and the spooler's port status derived from the PrinterStatus words.
#include "lm_status.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <tuple>
#include <vector>

namespace tarnlm {

namespace {

// Fields that take no argument here keep the defaults StatusVariable gives them. A row built
// without a mask gets kAnyModel and is found whatever model the port has; the element size stays 0
// for fixed-size variables.
constexpr StatusVariable Row(const char* name, DWORD size, DWORD dist, DWORD refresh, DWORD flags,
                             DWORD element = 0, uint64_t mask = kAnyModel) {
  StatusVariable v;
  v.name = name;
  v.mask = mask;
  v.size = size;
  v.elementSize = element;
  v.distribution = dist;
  v.refresh = refresh;
  v.flags = flags;
  return v;
}
// The size is a marker, not a length. mon_StatusVarSize works out the real length from the count
// held in the first DWORD of the stored value.
constexpr StatusVariable Array(const char* name, DWORD element, DWORD dist, DWORD refresh, DWORD flags) {
  return Row(name, kArraySize, dist, refresh, flags, element);
}
// Such a value is sent to a newly bound printer by mon_PushAllToNode, and it stays stored after
// mon_PushChangedStatusVars has delivered it.
constexpr DWORD kKept = kVarSendOnBind | kVarKeep;

}  // namespace

// This is a template: mon_CreateStatusSide copies it, so values, flags and change marks belong to
// one port. Rows are delivered in table order, and lookups take the first row whose name and mask
// fit. The empty last row has no name and ends the walks, so a new row goes before it and
// kStatusVarCount must grow with it. A row of size 0 can hold no value, as mon_StoreStatusVar
// refuses it.
const StatusVariable kStatusVariableTable[kStatusVarCount + 1] = {
    Row(var::kErrPeriodicChange, 4, kDistAllNodes, 0, kKept),
    Row(var::kTonerRemain, 4, kDistAllNodes, kRefreshStatus, kKept),
    Row(var::kCruRemain, 4, kDistAllNodes, kRefreshStatus, kKept),
    Row("ErrBinError", 4, kDistAllNodes, 0, kKept),
    Row(var::kErrHwError, 4, kDistAllNodes, kRefreshConfig, kKept),
    Row(var::kErrHwErrorDetail, 4, kDistAllNodes, kRefreshConfig, kKept),
    Row(var::kErrSupplies, 4, kDistAllNodes, 0, kKept),
    Row(var::kErrPaperJam, 4, kDistAllNodes, 0, kKept),
    Row("ErrPaperSizeError", 4, kDistAllNodes, 0, kKept),
    Row(var::kErrNoPaper2, 8, kDistAllNodes, 0, kKept),
    Row(var::kErrCoverOpen, 4, kDistAllNodes, kRefreshStatus, kKept),
    Row("PowerSaveEnd", 4, kDistAllNodes, kRefreshConfig, kKept),
    Row(var::kCurrentFeeder, 4, kDistAllNodes, kRefreshConfig, kKept),
    Array(var::kPrinterBinConfig, kBinEntrySize, kDistAllNodes, kRefreshConfig, kKept),
    Row("PrinterExtConfig", 4, kDistAllNodes, kRefreshStatus, kKept),
    Row(var::kPrinterStatus, 12, kDistModelSubst, kRefreshStatus, kKept),
    Row(var::kFwStatus, 4, kDistModelSubst, kRefreshStatus, kKept),
    Row(var::kPrinterDisplay2, kPrinterDisplay2Size, kDistAllNodes, kRefreshDisplay, kKept),
    Row(var::kPrinterDisplay, kPrinterDisplaySize, kDistAllNodes, kRefreshDisplay, kKept),
    Row(var::kServiceTag, 32, kDistSameModel, kRefreshServiceTag, kKept),
    Row(var::kDisplayLang, 4, kDistSameModel, kRefreshDisplayLang, kKept),
    Row(var::kPrinterExtStatus, 4, kDistAllNodes, kRefreshStatus, kKept),
    Row(var::kPrinterManufacturer, 32, kDistAllNodes, kRefreshConfig, kKept),
    Row(var::kPrinterModel, 64, kDistAllNodes, kRefreshConfig, kKept),
    Row(var::kJobStatus, 4, kDistJobPrinter, 0, kKept),
    Row(var::kSendingJobInfo, kSendingJobInfoSize, kDistJobBound, 0, 0),
    Row(var::kPrintingJobInfo2, kPrintingJobInfoSize, kDistJobBound, 0, 0),
    Row("PrinterQueue", 4, kDistQueuedJobs, 0, 0),
    Array(var::kPrinterOptConfig, 8, kDistSameModel, kRefreshConfig, kKept),
    Row(var::kPrinterMemory, 4, kDistSameModel, kRefreshConfig, kKept),
    Array(var::kEmulationInfo, 4, kDistSameModel, kRefreshConfig, kKept),
    Row(var::kPageCount, 4, kDistSameModel, 0, kKept),
    Row("PrinterName", 0, kDistNone, 0, 0),
    Row("Port", 0, kDistNone, 0, 0),
    Row("OppPowerSaveTime", 4, kDistSameModel, kRefreshVariables, kKept),
    Row("OppPowerSaveTime2", 4, kDistSameModel, kRefreshVariables, kKept, 0, kModelsButGroup32),
    Row("OppPaperType", 4, kDistSameModel, kRefreshVariables, kKept),
    Row("OppPaperType1", 4, kDistSameModel, kRefreshVariables, kKept),
    Row("OppPaperType2", 4, kDistSameModel, kRefreshVariables, kKept),
    Row("OppPaperType3", 4, kDistSameModel, kRefreshVariables, kKept),
    Row("OppPaperType4", 4, kDistSameModel, kRefreshVariables, kKept),
    Row("OppPaperType5", 4, kDistSameModel, kRefreshVariables, kKept, 0, kModelsButGroup32),
    Row("OppIntrayMTDir", 4, kDistSameModel, kRefreshVariables, kKept),
    Row("OppPaperSort", 4, kDistSameModel, kRefreshVariables, kKept),
    Row("OppOuttray", 4, kDistSameModel, kRefreshVariables, kKept),
    Row(var::kSpooledFileInfo, 300, kDistJobPrinter, 0, kKept),
    Row("CurrentStatus", 0, kDistNone, kRefreshStatus, 0),
    Row("PrinterStatusEx", 0, kDistNone, kRefreshStatus, 0),
    Row("PortEx", 0, kDistNone, kRefreshStatus, 0),
    Row(var::kIconState, 4, kDistAllNodes, kRefreshConfig, kKept),
    StatusVariable{},
};

// The three masks line up with the PrinterStatus words. While one of a row's bits is set there,
// mon_ResetErrorVars keeps the variable's value: ErrPaperJam is held by 0x8 in word 1 or by
// 0x10000 in word 2. The null name ends the walk.
const ErrorVar kErrorVarTable[] = {
    {{0, 0x8, 0x10000}, var::kErrPaperJam},
    {{0, 0, 0x40000}, "ErrPaperSizeError"},
    {{0, 0, 0x4840000}, var::kErrNoPaper2},
    {{0, 0, 0x8000}, var::kErrCoverOpen},
    {{0, 0x80, 0}, var::kErrHwError},
    {{0, 0x80, 0}, var::kErrHwErrorDetail},
    {{0, 0x80000000, 0x26002}, var::kErrSupplies},
    {{0, 0x40004010, 0}, "ErrBinError"},
    {{0, 0, 0x80800}, var::kErrPeriodicChange},
    {{0, 0, 0}, nullptr},
};

// PORT_STATUS_* codes and severities (error 1, warning 2, information 3).
const PortStatusRow kPortStatusTable[kPortStatusRows] = {
    {{0, 0x100, 0}, 0, 0},
    {{0, 0x200, 0}, 0, 0},
    {{0, 0x80, 0}, PORT_STATUS_USER_INTERVENTION, 1},
    {{0, 0, 0x20}, 0, 0},
    {{0x80, 0, 0}, PORT_STATUS_USER_INTERVENTION, 1},
    {{0, 0, 0x8000}, PORT_STATUS_DOOR_OPEN, 1},
    {{0, 0, 0x2000}, PORT_STATUS_USER_INTERVENTION, 1},
    {{0x8000, 0, 0}, PORT_STATUS_USER_INTERVENTION, 1},
    {{0, 0x80000000, 0}, PORT_STATUS_USER_INTERVENTION, 1},
    {{0, 0x1000000, 0}, PORT_STATUS_USER_INTERVENTION, 1},
    {{0, 0x4, 0}, PORT_STATUS_USER_INTERVENTION, 1},
    {{0, 0, 0x10000}, PORT_STATUS_PAPER_JAM, 1},
    {{0, 0, 0x1000000}, PORT_STATUS_USER_INTERVENTION, 1},
    {{0x8, 0, 0}, PORT_STATUS_USER_INTERVENTION, 1},
    {{0, 0x8, 0}, PORT_STATUS_PAPER_PROBLEM, 1},
    {{0, 0x10, 0}, PORT_STATUS_USER_INTERVENTION, 1},
    {{0, 0, 0x4000}, PORT_STATUS_NO_TONER, 2},
    {{0, 0, 0x40000}, PORT_STATUS_PAPER_PROBLEM, 1},
    {{0, 0, 0x80000}, PORT_STATUS_USER_INTERVENTION, 2},
    {{0, 0, 0x100000}, PORT_STATUS_OUT_OF_MEMORY, 1},
    {{0x1000, 0, 0}, PORT_STATUS_USER_INTERVENTION, 1},
    {{0, 0, 0x200000}, PORT_STATUS_OUT_OF_MEMORY, 1},
    {{0, 0, 0x400000}, PORT_STATUS_OUT_OF_MEMORY, 1},
    {{0x2000, 0, 0}, PORT_STATUS_USER_INTERVENTION, 1},
    {{0x40, 0, 0}, PORT_STATUS_USER_INTERVENTION, 1},
    {{0, 0, 0x40000000}, PORT_STATUS_PAPER_OUT, 1},
    {{0, 0, 0x800000}, PORT_STATUS_PAPER_OUT, 1},
    {{0, 0, 0x4000000}, PORT_STATUS_PAPER_PROBLEM, 1},
    {{0x10, 0, 0}, PORT_STATUS_USER_INTERVENTION, 1},
    {{0x20, 0, 0}, PORT_STATUS_USER_INTERVENTION, 1},
    {{0x100, 0, 0}, PORT_STATUS_USER_INTERVENTION, 2},
    {{0, 0, 0x8000000}, PORT_STATUS_USER_INTERVENTION, 1},
    {{0, 0, 0x20000}, PORT_STATUS_NO_TONER, 2},
    {{0, 0x40000000, 0}, PORT_STATUS_OFFLINE, 1},
    {{0, 0, 0x80000}, PORT_STATUS_USER_INTERVENTION, 2},
    {{0, 0x200000, 0}, PORT_STATUS_USER_INTERVENTION, 2},
    {{0x200, 0, 0}, PORT_STATUS_USER_INTERVENTION, 2},
    {{0x4000, 0, 0}, PORT_STATUS_USER_INTERVENTION, 2},
    {{0, 0, 0x1000}, PORT_STATUS_OFFLINE, 1},
    {{0, 0, 0x100}, 0, 0},
    {{0, 0, 0x8000000}, 0, 0},
    {{0, 0, 0x10000000}, 0, 0},
    {{0, 0, 0x200}, 0, 0},
    {{0, 0, 0x10}, PORT_STATUS_WARMING_UP, 3},
    {{0, 0x8000, 0}, PORT_STATUS_WARMING_UP, 3},
    {{0, 0, 0x8}, 0, 0},
    {{0, 0x4000, 0}, PORT_STATUS_USER_INTERVENTION, 2},
    {{0, 0, 0x2}, PORT_STATUS_TONER_LOW, 2},
    {{0, 0, 0x800}, PORT_STATUS_USER_INTERVENTION, 2},
    {{0, 0, 0x4}, 0, 0},
    {{0, 0, 0x40}, 0, 0},
    {{0, 0, 0x1}, 0, 0},
    {{0, 0x10000, 0}, 0, 0},
};

namespace {

// The stand-in value a printer of another model gets for PrinterStatus.
constexpr DWORD kOtherModelWords[kStatusWords] = {0, kWord1OtherModel, 0};

bool NodeBidiDisabled(const PrinterNode* node) { return mon_NodeBidiDisabled(node); }

// Both the manager handle and its entry point must be there before a value can be sent. A null
// node counts as having no manager, so callers may pass a job's printer unchecked.
bool HasManager(const PrinterNode* node) {
  return node && node->manager && node->api.UpdatePrinterStatusA;
}

// Zero means the manager took the value. Callers treat other results, kNotAvailable among them, as
// not delivered.
LONG Deliver(PrinterNode* node, const char* name, const void* data, DWORD size) {
  if (!HasManager(node)) return kNotAvailable;
  return node->api.UpdatePrinterStatusA(node->manager, name, data, size);
}

// Values are plain byte blocks, so DWORDs are copied in and out rather than read through a cast
// pointer, which could break alignment and aliasing rules.
DWORD ReadDword(const BYTE* p, size_t at) {
  DWORD v;
  std::memcpy(&v, p + at, sizeof(v));
  return v;
}
void WriteDword(BYTE* p, size_t at, DWORD v) { std::memcpy(p + at, &v, sizeof(v)); }

// Three things must hold: the port has an answering printer, word 1 does not say offline, and the
// port's model shares a bit with the first row of the device model table. The reset functions use
// this to decide whether real values may stand or must give way to unknown ones.
bool ModelReadable(PortContext* ctx) {
  DWORD words[kStatusWords];
  mon_GetPrinterStatusWords(ctx, words);
  return !(ctx->flags & kFlagNoComm) && !(words[1] & kWord1Offline) &&
         mon_MasksIntersect(ctx->modelMask, kDeviceModelTable[0].mask);
}

// The value a node receives for a model-substituted row.
const void* SubstituteFor(PortContext* ctx, const PrinterNode* node, const StatusVariable* row, DWORD size,
                          DWORD sharedBits, BYTE* scratch) {
  // A printer whose model fits the port's gets the true value, straight from the row and without a
  // copy.
  if (mon_MasksIntersect(node->modelMask, ctx->modelMask)) return row->data;
  // Word 1 starts at byte 4, hence the test for 8 bytes. If it carries a bit the caller counts as
  // shared, the true status goes out even to a printer of another model.
  if (std::strcmp(row->name, var::kPrinterStatus) == 0 && size >= 8 && (ReadDword(row->data, 4) & sharedBits)) {
    return row->data;
  }
  // The caller's buffer must hold 16 bytes. That covers the two rows with this rule, PrinterStatus
  // with 12 bytes and the firmware status with 4; a larger row given the rule would need a larger
  // buffer. The firmware status goes out as zeros.
  std::memset(scratch, 0, 16);
  if (std::strcmp(row->name, var::kPrinterStatus) == 0) {
    std::memcpy(scratch, kOtherModelWords, std::min<DWORD>(size, sizeof(kOtherModelWords)));
  }
  return scratch;
}

void PopFirstJobNode(PortContext* ctx) { mon_PopJobNode(ctx); }

// Delivers a zeroed record naming a job (and no pages) to a printer.
LONG DeliverJobRecord(PrinterNode* node, const StatusVariable* row, std::vector<BYTE>* record, DWORD jobId) {
  // The caller reuses one buffer for several records, so what the last one left must go before the
  // new job id is written.
  std::fill(record->begin(), record->end(), 0);
  WriteDword(record->data(), kRecordJobIdAt, jobId);
  if (row->size == kPrintingJobInfoSize) WriteDword(record->data(), kRecordPagesAt, 0);
  return Deliver(node, row->name, record->data(), static_cast<DWORD>(record->size()));
}

// Each printer sees the end of every job finished before the one reported.
void PushEarlierJobRecords(PortContext* ctx, JobNode* target, const StatusVariable* row) {
  // The caller has found target in the list, so the list is not empty here and the loop below
  // stops at target at the latest.
  if (ctx->jobsHead == target) return;
  std::vector<BYTE> record(row->size);
  // The first job gets no closing records when the reported record is itself an end, or when the
  // first job's printer side was already handled and marked as delivered.
  const bool skipFirst = (row->flags & kVarJobEnd) || (ctx->jobsHead->flags & kJobNodeDelivered);
  bool first = true;
  PrinterNode* last = nullptr;
  while (ctx->jobsHead && ctx->jobsHead != target) {
    JobNode* head = ctx->jobsHead;
    PrinterNode* printer = head->printerNode;
    if (HasManager(printer) && !(first && skipFirst)) {
      bool ok = true;
      // A job is closed in two steps, a record with its id and then one with id 0. The second is
      // left out if the first was refused.
      if (!NodeBidiDisabled(printer)) ok = DeliverJobRecord(printer, row, &record, head->jobId) == 0;
      if (ok) DeliverJobRecord(printer, row, &record, 0);
    }
    // Remembered even when the job was skipped above, because the closing record after the loop
    // goes to the printer of the last job taken off the list.
    if (printer) last = printer;
    // Popping moves ctx->jobsHead on, and head must not be used afterwards. With jobs 5, 6 and 7
    // and target 7, the loop takes off 5 and 6 and leaves 7 first.
    PopFirstJobNode(ctx);
    first = false;
  }
  if ((row->flags & kVarJobEnd) && HasManager(last)) DeliverJobRecord(last, row, &record, target->jobId);
}

// The first queue entry may share its record with the PrintingJobInfo2 row. Passing the row's data
// as keep leaves that block to the row, so it is not freed twice. The entry was not made by plain
// new, so its destructor is run by hand before the block goes back.
void FreeQueueEntry(JobInfoEntry* entry, const BYTE* keep) {
  if (entry->record && entry->record != keep) mon_Free(entry->record);
  entry->~JobInfoEntry();
  mon_Free(entry);
}

}  // namespace

// --- the side's lifetime --------------------------------------------------------------

bool mon_CreateStatusSide(PortContext* ctx) {
  // On failure ctx->status is left untouched and the caller gets false.
  void* block = mon_Alloc(sizeof(PortStatusSide));
  if (!block) return false;
  auto* side = new (block) PortStatusSide();
  std::copy(std::begin(kStatusVariableTable), std::end(kStatusVariableTable), side->vars);
  ctx->status = side;
  return true;
}

// The order matters. The row lookup and the queue's release both go through ctx->status, so it is
// cleared only after them, and the queue is released while the row still holds its data, since
// that comparison tells which record is shared.
void mon_FreeStatusSide(PortContext* ctx) {
  PortStatusSide* side = ctx ? ctx->status : nullptr;
  if (!side) return;
  StatusVariable* jobRow = mon_FindStatusVar(var::kPrintingJobInfo2, ctx);
  const BYTE* queued = side->jobInfo.first ? side->jobInfo.first->record : nullptr;
  // The parser's staged record can be the same block as the row's data or the first queued record.
  // It is freed here only when it is neither, as those two are released below.
  if (side->parser.staged != (jobRow ? jobRow->data : nullptr) && side->parser.staged != queued) {
    mon_Free(side->parser.staged);
  }
  mon_Free(side->parser.heldCopy);
  mon_FreeJobInfoQueue(ctx);
  for (StatusVariable& row : side->vars) {
    mon_Free(row.data);
    row.data = nullptr;
  }
  mon_Free(side->carry);
  ctx->status = nullptr;
  side->~PortStatusSide();
  mon_Free(side);
}

// Passing false does not keep everything quiet: mon_ResetErrorVars still delivers when the model
// cannot be read, and mon_UpdatePrinterExtStatus delivers and publishes once the port has
// printers. PrinterStatus is reset last, so the error reset still judges by the words as they
// stood before.
void mon_InitPortStatus(PortContext* ctx) {
  mon_ResetErrorVars(ctx, false);
  mon_ResetSupplyVars(ctx, false);
  mon_ClearJobStatus(ctx);
  mon_UpdatePrinterExtStatus(ctx);
  mon_ResetPrinterStatus(ctx, false);
}

PortStatusSide* mon_Status(PortContext* ctx) { return ctx ? ctx->status : nullptr; }

// --- lookups and stores ---------------------------------------------------------------

StatusVariable* mon_FindStatusVarForNode(const char* name, PortContext* ctx, const PrinterNode* node) {
  PortStatusSide* side = mon_Status(ctx);
  if (!side || !name) return nullptr;
  // With a node the row is chosen for that printer's model, without one for the port's own.
  const uint64_t mask = node ? node->modelMask : ctx->modelMask;
  for (StatusVariable* row = side->vars; row->name; ++row) {
    if (std::strcmp(row->name, name) != 0) continue;
    // A row with the right name but the wrong model does not end the search, so one name may have
    // several rows with different masks. Rows for any model match without a look at the mask.
    if (row->mask == kAnyModel || mon_MasksIntersect(row->mask, mask)) return row;
  }
  return nullptr;
}

StatusVariable* mon_FindStatusVar(const char* name, PortContext* ctx) {
  return mon_FindStatusVarForNode(name, ctx, nullptr);
}

StatusVariable* mon_GetStatusVar(const char* name, PortContext* ctx, bool create) {
  StatusVariable* row = mon_FindStatusVar(name, ctx);
  if (!row || !create || row->data) return row;
  // A variable of size 0 has no storage and yields null. An array is returned without data,
  // because its length is unknown until a value is stored; callers must check data.
  if (row->size == 0 || row->size == kArraySize) return row->size == 0 ? nullptr : row;
  row->data = static_cast<BYTE*>(mon_Alloc(row->size));
  return row->data ? row : nullptr;
}

DWORD mon_StatusVarSize(const StatusVariable* row) {
  if (!row) return 0;
  if (row->size != kArraySize) return row->size;
  // An array without a value has no length yet. The marker comes back instead, and the delivery
  // loops skip a row of that size.
  if (!row->data) return kArraySize;
  // The count comes first, then the elements: three elements of 8 bytes give 3 * 8 + 4 = 28.
  return row->elementSize * ReadDword(row->data, 0) + sizeof(DWORD);
}

// Stores a value but leaves the change mark to the caller. False covers both an unchanged value
// and a refused or failed store, so it cannot be read as an error. With force an equal value is
// stored again and reported as stored. A value longer than a fixed-size row is cut to the row's
// size.
bool mon_StoreStatusVar(StatusVariable* row, const void* value, DWORD size, bool force) {
  if (!row || !value || row->size == 0) return false;
  DWORD bytes = row->size;
  if (row->size == kArraySize) {
    // A count-prefixed array must hold exactly the elements its count names.
    if (size < sizeof(DWORD)) return false;
    const DWORD count = ReadDword(static_cast<const BYTE*>(value), 0);
    // Dividing the space that is there avoids the overflow a large count could cause in a
    // multiplication. With 20 bytes and elements of 4, (20 - 4) / 4 allows 4 elements, and a count
    // of 5 is refused.
    if (row->elementSize == 0 || count > (size - sizeof(DWORD)) / row->elementSize) return false;
    bytes = count * row->elementSize + sizeof(DWORD);
  }
  // A shorter value is the start of the variable, the rest zero.
  std::vector<BYTE> padded;
  // Arrays do not get here, since their length was just checked against size. A 4-byte value for
  // the 8-byte ErrNoPaper2 has its last 4 bytes zeroed.
  if (size < bytes) {
    padded.assign(bytes, 0);
    std::memcpy(padded.data(), value, size);
    value = padded.data();
  }
  if (!force && row->data && mon_StatusVarSize(row) == bytes && std::memcmp(row->data, value, bytes) == 0) {
    return false;
  }
  // A fixed-size value is overwritten in place, so the block's address stays the same for a queue
  // entry that shares it.
  if (row->data && row->size != kArraySize) {
    std::memcpy(row->data, value, bytes);
    return true;
  }
  // Reached by arrays, whose length may change, and by the first store of a fixed-size value. The
  // new block is filled before the old one is freed, so a failed allocation leaves the old value
  // in place.
  auto* block = static_cast<BYTE*>(mon_Alloc(bytes));
  if (!block) return false;
  std::memcpy(block, value, bytes);
  mon_Free(row->data);
  row->data = block;
  return true;
}

bool mon_SetStatusVar(PortContext* ctx, const char* name, const void* value, DWORD size) {
  // mon_ApplyDeviceIdAnswer gets here with the port lock already held, so the lock must allow the
  // same thread to enter it again. Storing and marking happen under one hold, so a delivery pass
  // cannot fall between them.
  mon_EnterLock(ctx);
  StatusVariable* row = mon_FindStatusVar(name, ctx);
  const bool stored = mon_StoreStatusVar(row, value, size, false);
  if (stored) row->changed = 1;
  mon_LeaveLock(ctx);
  return stored;
}

bool mon_SetStatusDword(PortContext* ctx, const char* name, DWORD value) {
  return mon_SetStatusVar(ctx, name, &value, sizeof(value));
}

void mon_GetPrinterStatusWords(PortContext* ctx, DWORD words[kStatusWords]) {
  // A port without a status side or a stored value reads as three zero words, that is, with no
  // condition set.
  std::fill(words, words + kStatusWords, 0);
  mon_EnterLock(ctx);
  StatusVariable* row = mon_FindStatusVar(var::kPrinterStatus, ctx);
  if (row && row->data) std::memcpy(words, row->data, kStatusWords * sizeof(DWORD));
  mon_LeaveLock(ctx);
}

bool mon_SetPrinterStatusWords(PortContext* ctx, const DWORD words[kStatusWords]) {
  return mon_SetStatusVar(ctx, var::kPrinterStatus, words, kStatusWords * sizeof(DWORD));
}

// Makes the next pass deliver these values again once the model is known, because printers may
// have been left out or given a substitute before. Variables tied to a job are not touched.
void mon_MarkModelVarsChanged(PortContext* ctx) {
  PortStatusSide* side = mon_Status(ctx);
  if (!side) return;
  mon_EnterLock(ctx);
  for (StatusVariable* row = side->vars; row->name; ++row) {
    switch (row->distribution) {
      case kDistAllNodes:
      case kDistQueuedJobs:
      case kDistModelSubst:
      case kDistSameModel:
        if (row->data) row->changed = 1;
        break;
      default:
        break;
    }
  }
  mon_LeaveLock(ctx);
}

// --- delivery -------------------------------------------------------------------------

LONG mon_PushJobBoundVar(PortContext* ctx, StatusVariable* row) {
  PortStatusSide* side = mon_Status(ctx);
  // The record must be long enough to hold a job id, as the job is found by it.
  if (!side || !row || !row->data || row->size < kRecordJobIdAt + sizeof(DWORD)) return -1;
  // Read before anything else, because an end record has its id overwritten with 0 further down
  // while the id is still needed to take the job off the list.
  const DWORD jobId = ReadDword(row->data, kRecordJobIdAt);
  JobNode* job = ctx->jobsHead;
  while (job && job->jobId != jobId) job = job->next;
  if (!job) return -1;
  const bool printerSide = (row->flags & kVarPrinterSide) != 0;
  const bool jobEnd = (row->flags & kVarJobEnd) != 0;
  if (printerSide && job != ctx->jobsHead) PushEarlierJobRecords(ctx, job, row);

  PrinterNode* printer = job->printerNode;
  LONG result = -1;
  if (printer) {
    // The printer learns of the end from a record whose job id is 0, and for printing progress
    // also with no pages.
    if (jobEnd) {
      WriteDword(row->data, kRecordJobIdAt, 0);
      if (printerSide) WriteDword(row->data, kRecordPagesAt, 0);
    }
    if (HasManager(printer)) {
      if (printerSide && jobEnd) Sleep(kJobRecordPauseMs);
      // A printer with bidirectional support disabled is sent nothing, yet the result is 0, so the
      // row does not stay pending because of it.
      result = NodeBidiDisabled(printer) ? 0 : Deliver(printer, row->name, row->data, row->size);
    } else {
      result = kNotAvailable;
    }
  }
  // PushEarlierJobRecords reads this mark later to avoid repeating records for the first job.
  if (printerSide) job->flags |= kJobNodeDelivered;
  if (!jobEnd) return result;
  // Cleared so that the next record stored in this row is not taken for an end as well.
  row->flags &= ~kVarJobEnd;
  // The end of the sending is no end of the printing: the job stays
  // followed until the printer's own record ends it.
  if (!printerSide) return result;
  {
    row->flags &= ~kVarPrinterSide;
    // The queue moves on to the next job the printer reported as started.
    JobInfoQueue& queue = side->jobInfo;
    if (JobInfoEntry* gone = queue.first) {
      queue.first = gone->next;
      --queue.count;
      // The finished entry may share its record with the row, which still needs it here; the row's
      // data is replaced or freed below.
      FreeQueueEntry(gone, row->data);
    }
    if (JobInfoEntry* next = queue.first) {
      // The row takes over the next entry's record, which from then on is shared between the two.
      // The old block is freed only if it is a different one.
      if (next->record != row->data) {
        mon_Free(row->data);
        row->data = next->record;
      }
      row->flags = next->flags;
      row->changed = next->changed;
      // The next job's record follows at once if the end was accepted.
      if (result == 0 && printer && row->data) {
        Sleep(kJobRecordPauseMs);
        if (Deliver(printer, row->name, row->data, row->size) == 0) row->changed = 0;
      }
    } else {
      // No further job is waiting, so the queue is put back to its empty state and the row gives
      // up its value and flags.
      mon_FreeJobInfoQueue(ctx);
      mon_Free(row->data);
      row->data = nullptr;
      row->flags = 0;
      row->changed = 0;
    }
  }
  // The job the record ended leaves the list; a USB printer may have
  // reported the same job more than once.
  if (ctx->jobsHead && ctx->jobsHead->jobId == jobId) {
    PopFirstJobNode(ctx);
    // The whole mask is compared, so a port that has only some of the USB kind's bits does not
    // qualify.
    if ((ctx->kind & kKindUsb) == kKindUsb) {
      while (ctx->jobsHead && ctx->jobsHead->jobId == jobId) PopFirstJobNode(ctx);
    }
  }
  if (!ctx->jobsHead) side->busyClearDue = true;
  return result;
}

// Returns the number of rows that were fully delivered. A row that one printer refused stays
// marked, and the next pass sends it again to the printers that did take it as well.
int mon_PushChangedStatusVars(PortContext* ctx) {
  PortStatusSide* side = mon_Status(ctx);
  if (!side) return 0;
  mon_EnterLock(ctx);
  int delivered = 0;
  BYTE scratch[16];
  for (StatusVariable* row = side->vars; row->name; ++row) {
    const DWORD size = mon_StatusVarSize(row);
    if (!row->changed || !row->data || size == 0 || size == kArraySize) continue;
    bool ok = true;
    switch (row->distribution) {
      case kDistAllNodes:
      case kDistModelSubst:
        // With no printers the row counts as delivered. A kept value still reaches a printer that
        // is bound later, through mon_PushAllToNode.
        for (PrinterNode* node = ctx->nodes; node; node = node->next) {
          // The first printer without a manager ends the walk for this row; it stays marked, and
          // the printers after it are reached in a later pass.
          if (!HasManager(node)) {
            ok = false;
            break;
          }
          if (NodeBidiDisabled(node)) continue;
          const void* value = row->distribution == kDistModelSubst
                                  ? SubstituteFor(ctx, node, row, size, kWord1SharedBits, scratch)
                                  : row->data;
          if (Deliver(node, row->name, value, size) != 0) ok = false;
        }
        break;
      case kDistJobBound:
        ok = mon_PushJobBoundVar(ctx, row) == 0;
        break;
      case kDistQueuedJobs: {
        std::vector<PrinterNode*> done;  // each printer once per pass
        for (JobNode* job = ctx->jobsHead; job; job = job->next) {
          PrinterNode* printer = job->printerNode;
          if (!printer) {
            // A job that has no printer yet keeps the row pending, but the other jobs' printers
            // are still served.
            ok = false;
            continue;
          }
          if (std::find(done.begin(), done.end(), printer) != done.end()) continue;
          if (!NodeBidiDisabled(printer)) {
            if (!HasManager(printer) || Deliver(printer, row->name, row->data, size) != 0) {
              ok = false;
              // A printer that failed is not noted as done, so a later job of the same printer
              // tries it again within this pass.
              continue;
            }
          }
          done.push_back(printer);
        }
        break;
      }
      case kDistJobPrinter:
        // Without a current job there is nobody to send to, and the value waits, marked, until
        // there is one.
        if (!ctx->jobNode) {
          ok = false;
        } else if (!NodeBidiDisabled(ctx->jobNode)) {
          ok = Deliver(ctx->jobNode, row->name, row->data, size) == 0;
        }
        break;
      case kDistSameModel:
        for (PrinterNode* node = ctx->nodes; node; node = node->next) {
          if (!mon_MasksIntersect(node->modelMask, ctx->modelMask) || NodeBidiDisabled(node)) continue;
          if (!HasManager(node)) {
            ok = false;
            break;
          }
          if (Deliver(node, row->name, row->data, size) != 0) ok = false;
        }
        break;
      default:
        // Rows with no distribution rule stay marked and are not delivered.
        ok = false;
        break;
    }
    if (!ok) continue;
    row->changed = 0;
    ++delivered;
    // A value not marked to be kept is used up by its delivery. This is how the last sending
    // record disappears once its job has ended.
    if (!(row->flags & kVarKeep)) {
      mon_Free(row->data);
      row->data = nullptr;
    }
  }
  // Taken and cleared under the lock, so the pass started by mon_SetPrinterBusyBit finds it
  // already clear.
  const bool clearBusy = side->busyClearDue;
  side->busyClearDue = false;
  mon_LeaveLock(ctx);
  // Outside the walk: clearing the bit delivers and publishes in turn.
  if (clearBusy) mon_SetPrinterBusyBit(ctx, false);
  return delivered;
}

// Gives a newly bound printer the values the port holds now. The change marks are left alone, so a
// pending change still goes out in the next pass. Returns the number of values accepted, or -1
// without a status side or node.
int mon_PushAllToNode(PortContext* ctx, PrinterNode* node) {
  PortStatusSide* side = mon_Status(ctx);
  if (!side || !node) return -1;
  mon_EnterLock(ctx);
  int delivered = 0;
  BYTE scratch[16];
  for (StatusVariable* row = side->vars; row->name; ++row) {
    const DWORD size = mon_StatusVarSize(row);
    if (!(row->flags & kVarSendOnBind) || !row->data || size == 0 || size == kArraySize) continue;
    if (std::strcmp(row->name, var::kSpooledFileInfo) == 0) continue;
    const void* value = row->data;
    switch (row->distribution) {
      case kDistAllNodes:
      case kDistJobPrinter:
        break;
      case kDistModelSubst:
        // The set of shared bits differs from the one used for ordinary changes, so the same
        // status may go out true in one case and substituted in the other.
        value = SubstituteFor(ctx, node, row, size, kWord1SharedBitsOnBind, scratch);
        break;
      case kDistSameModel:
        if (!mon_MasksIntersect(node->modelMask, ctx->modelMask)) continue;
        break;
      default:
        // Job-bound and queue values are left out here, since they concern jobs and not the
        // printer being bound.
        continue;
    }
    if (Deliver(node, row->name, value, size) == 0) ++delivered;
  }
  mon_LeaveLock(ctx);
  return delivered;
}

// --- resets ---------------------------------------------------------------------------

void mon_ResetPrinterStatus(PortContext* ctx, bool push) {
  const DWORD words[kStatusWords] = {0, mon_IsBidiPort(ctx) ? kWord1BidiReset : kWord1LocalReset, 0};
  mon_EnterLock(ctx);
  StatusVariable* row = mon_FindStatusVar(var::kPrinterStatus, ctx);
  mon_StoreStatusVar(row, words, sizeof(words), false);
  // Marked even if the words were already at their default, so a requested push sends them in any
  // case.
  if (push && row) row->changed = 1;
  mon_LeaveLock(ctx);
  if (!push) return;
  mon_PushChangedStatusVars(ctx);
  mon_PublishPrinterStatus(ctx);
}

void mon_ResetErrorVars(PortContext* ctx, bool push) {
  // Eight bytes serve both row sizes: a 4-byte variable takes the first half, and ErrNoPaper2
  // takes it whole.
  static constexpr DWORD kDefault[2] = {0xFFFFFFFF, 0xFFFFFFFF};
  const bool readable = ModelReadable(ctx);
  DWORD words[kStatusWords];
  mon_GetPrinterStatusWords(ctx, words);
  bool forced = false;
  mon_EnterLock(ctx);
  for (const ErrorVar* e = kErrorVarTable; e->name; ++e) {
    StatusVariable* row = mon_FindStatusVar(e->name, ctx);
    if (!row) continue;
    const bool byBlock = std::strcmp(e->name, var::kErrSupplies) == 0 ||
                         std::strcmp(e->name, var::kErrPeriodicChange) == 0 ||
                         std::strcmp(e->name, var::kErrHwError) == 0 ||
                         std::strcmp(e->name, var::kErrHwErrorDetail) == 0;
    const bool cover = std::strcmp(e->name, var::kErrCoverOpen) == 0;
    if (!readable && (cover || std::strcmp(e->name, var::kErrSupplies) == 0)) {
      // The printer cannot be read: cover and supplies are unknown now.
      mon_StoreStatusVar(row, kDefault, sizeof(kDefault), false);
      row->changed = 1;
      forced = true;
      continue;
    }
    // While the printer can be read, these four are left as they are.
    if (readable && byBlock) continue;
    bool held = false;
    // An error whose bits are still set in the printer's status keeps its value. With 0x10000 in
    // word 2, for example, ErrPaperJam is not reset.
    for (size_t w = 0; w < kStatusWords; ++w) held = held || (e->words[w] & words[w]);
    if (held || cover) continue;
    if (mon_StoreStatusVar(row, kDefault, sizeof(kDefault), false) && (push || forced)) row->changed = 1;
  }
  mon_LeaveLock(ctx);
  if (push || forced) mon_PushChangedStatusVars(ctx);
}

void mon_ResetSupplyVars(PortContext* ctx, bool push) {
  // A readable printer supplies real values, which must not be overwritten with unknown ones.
  if (ModelReadable(ctx)) return;
  static constexpr DWORD kUnknown = 0xFFFFFFFF;
  // Used for both display variables, so it must be at least as long as the longer of the two.
  static constexpr BYTE kZeros[kPrinterDisplay2Size] = {};
  // Count 5: the manual feeder, then trays 1 to 4.
  BYTE bins[sizeof(DWORD) + 5 * kBinEntrySize] = {};
  WriteDword(bins, 0, 5);
  // Writes one bin entry after the count: three 2-byte fields at 0, 2 and 4 and one byte at 6. The
  // rest of the entry stays zero from the initialisation. Entry 2 starts at byte 4 + 2 *
  // kBinEntrySize.
  auto entry = [&](size_t i, WORD code, WORD cls, WORD paper, BYTE level) {
    BYTE* e = bins + sizeof(DWORD) + i * kBinEntrySize;
    std::memcpy(e, &code, 2);
    std::memcpy(e + 2, &cls, 2);
    std::memcpy(e + 4, &paper, 2);
    e[6] = level;
  };
  entry(0, 2001, 2001, 0xFFFF, 0xFF);
  for (WORD n = 1; n <= 4; ++n) entry(n, n, 1, 9, 0xF9);
  mon_EnterLock(ctx);
  const struct {
    const char* name;
    const void* value;
    DWORD size;
  } resets[] = {
      {var::kPrinterDisplay2, kZeros, kPrinterDisplay2Size}, {var::kPrinterDisplay, kZeros, kPrinterDisplaySize},
      {var::kIconState, &kUnknown, 4},                       {var::kTonerRemain, &kUnknown, 4},
      {var::kCruRemain, &kUnknown, 4},                       {var::kPrinterBinConfig, bins, sizeof(bins)},
  };
  for (const auto& r : resets) {
    StatusVariable* row = mon_FindStatusVar(r.name, ctx);
    if (!row) continue;
    mon_StoreStatusVar(row, r.value, r.size, true);
    row->changed = 1;
  }
  mon_LeaveLock(ctx);
  if (push) mon_PushChangedStatusVars(ctx);
}

void mon_ClearJobStatus(PortContext* ctx) {
  const DWORD zero = 0;
  mon_EnterLock(ctx);
  // Stored without a change mark, so by itself this sends nothing; a newly bound printer gets the
  // cleared value.
  mon_StoreStatusVar(mon_FindStatusVar(var::kJobStatus, ctx), &zero, sizeof(zero), false);
  mon_LeaveLock(ctx);
}

// --- job records and bits -------------------------------------------------------------

void mon_UpdateSendingJobInfo(PortContext* ctx, bool start) {
  // The record is meant for the current job's printer, so there is nothing to do without one.
  if (!ctx->jobNode) return;
  // Starts out as zeros. When the sending ends, or no spooler job is found, it goes out with the
  // job id alone.
  BYTE record[kSendingJobInfoSize] = {};
  DWORD flags = 0;
  if (start) {
    HANDLE printer = nullptr;
    std::vector<BYTE> info;
    if (ctx->printerName && OpenPrinterW(ctx->printerName, &printer, nullptr)) {
      DWORD needed = 0;
      BYTE probe[4];
      // This first call is expected to fail with an insufficient buffer and to report the size
      // needed.
      if (!GetJobW(printer, ctx->jobId, 1, probe, sizeof(probe), &needed) &&
          GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        Sleep(kGetJobRetryPauseMs);
      }
      if (needed >= sizeof(JOB_INFO_1W)) {
        // The buffer must be larger than the structure, because the document and user names that
        // JOB_INFO_1W points to lie in the same block. It has to live until both have been copied.
        info.resize(needed);
        if (!GetJobW(printer, ctx->jobId, 1, info.data(), needed, &needed)) info.clear();
      }
      ClosePrinter(printer);
    }
    const auto* job = info.empty() ? nullptr : reinterpret_cast<const JOB_INFO_1W*>(info.data());
    if (!job || job->JobId == 0) {
      // Without a spooler job no cancel bit is reported for it.
      ctx->flags |= kFlagNoSpoolerJob;
    } else {
      for (auto [text, at, max] : {std::tuple{job->pDocument, kSendingDocAt, kSendingDocMax},
                                   std::tuple{job->pUserName, kSendingUserAt, kSendingUserMax}}) {
        LPSTR ansi = mon_WideToAnsi(text);
        // Cut to the field's size; a shorter name leaves zeros behind it. The converted text is a
        // heap copy and is freed in each round.
        if (ansi) std::memcpy(record + at, ansi, std::min(std::strlen(ansi), max));
        mon_FreeStringA(ansi);
      }
    }
  }
  WriteDword(record, kRecordJobIdAt, ctx->jobId);
  mon_EnterLock(ctx);
  StatusVariable* row = mon_FindStatusVar(var::kSendingJobInfo, ctx);
  // Forced, so the end record goes out even when its bytes equal those already stored.
  if (row && mon_StoreStatusVar(row, record, sizeof(record), true)) {
    flags = row->flags;
    // At the start the record is kept after delivery. At the end the keep flag is dropped, so that
    // delivery frees the record, and the end flag makes mon_PushJobBoundVar send it with job id 0.
    row->flags = start ? ((flags | kVarKeep) & ~kVarJobEnd) : ((flags & ~kVarKeep) | kVarJobEnd);
    row->changed = 1;
  }
  mon_LeaveLock(ctx);
  mon_PushChangedStatusVars(ctx);
}

bool mon_SetPrinterBusyBit(PortContext* ctx, bool on) {
  DWORD words[kStatusWords];
  mon_GetPrinterStatusWords(ctx, words);
  words[2] = on ? (words[2] | kWord2Printing) : (words[2] & ~kWord2Printing);
  // If the bit already had this value nothing was stored, and no delivery or publication follows.
  if (!mon_SetPrinterStatusWords(ctx, words)) return false;
  mon_PushChangedStatusVars(ctx);
  mon_PublishPrinterStatus(ctx);
  return true;
}

bool mon_ChangeJobStatusBits(PortContext* ctx, DWORD bits, bool set) {
  PrinterNode* printer = ctx->jobNode;
  if (!HasManager(printer) || !printer->api.GetPrinterStatusA) return false;
  DWORD value = 0, needed = 0;
  // The bits are changed on the value the printer's manager holds now, not on the port's row.
  if (printer->api.GetPrinterStatusA(printer->manager, var::kJobStatus, &value, sizeof(value), &needed) != 0) {
    return false;
  }
  // Clearing 0x4 from 0x5 gives 0x1; other bits are carried over as they were.
  const DWORD next = set ? (value | bits) : (value & ~bits);
  // Nothing to change returns false just as a failure does, so false does not mean that the
  // manager refused.
  if (next == value) return false;
  // The manager gets the new bits; the port's own copy stays as it was.
  if (NodeBidiDisabled(printer)) return true;
  return Deliver(printer, var::kJobStatus, &next, sizeof(next)) == 0;
}

void mon_UpdatePrinterExtStatus(PortContext* ctx) {
  mon_EnterLock(ctx);
  StatusVariable* row = mon_FindStatusVar(var::kPrinterExtStatus, ctx);
  DWORD value = row && row->data ? ReadDword(row->data, 0) : 0;
  // An open port replaces the whole value, dropping earlier bits. A closed or closing one loses
  // the kind bits and keeps the others.
  if (ctx->portHandle && !(ctx->flags & kFlagClosing)) {
    value = kExtPortOpen;
  } else {
    value &= ~kExtKindBits;
  }
  if (ctx->portHandle && !(ctx->flags & kFlagClosing) && mon_IsBidiPort(ctx)) value |= kExtBidi;
  mon_StoreStatusVar(row, &value, sizeof(value), false);
  // Without printers the value is just stored, and a printer bound later receives it then.
  const bool publish = row && ctx->nodes;
  if (publish) row->changed = 1;
  mon_LeaveLock(ctx);
  if (!publish) return;
  mon_PushChangedStatusVars(ctx);
  mon_PublishPrinterStatus(ctx);
}

// --- the spooler's port status ---------------------------------------------------------

PortStatusRow mon_LookupPortStatus(const DWORD words[kStatusWords]) {
  // The table's order is the priority, as the first row with a matching bit wins. Words {0, 0,
  // 0x10002} hold a paper jam and low toner; the jam row comes first, so the result is
  // PORT_STATUS_PAPER_JAM with severity 1. A matching row with status 0 also ends the search.
  for (const PortStatusRow& row : kPortStatusTable) {
    for (size_t w = 0; w < kStatusWords; ++w) {
      if (row.words[w] & words[w]) return row;
    }
  }
  // No known bit is set: status and severity 0 stand for a port with nothing to report.
  return PortStatusRow{};
}

BOOL mon_SetPortStatus(PortContext* ctx, const DWORD* words) {
  PortStatusRow status{};
  // Null words, a port without printers or a first printer of another model leave the status at
  // zero, which clears what the spooler showed before.
  if (words && ctx->nodes && mon_MasksIntersect(ctx->nodes->modelMask, ctx->modelMask)) {
    status = mon_LookupPortStatus(words);
  }
  if (PortStatusSide* side = mon_Status(ctx)) side->severity = status.severity;
  // The text is null, so the spooler goes by the status code.
  PORT_INFO_3W info{status.status, nullptr, status.severity};
  return SetPortW(nullptr, ctx->portName, 3, reinterpret_cast<LPBYTE>(&info));
}

BOOL mon_PublishNodeStatus(PortContext* ctx, PrinterNode* /*node*/, const DWORD* words) {
  // Works on a copy, so the folding below affects the spooler's view and leaves the caller's words
  // as they are.
  DWORD folded[kStatusWords] = {};
  if (words) {
    std::copy(words, words + kStatusWords, folded);
    const PortStatusSide* side = mon_Status(ctx);
    // Toner low, and toner out while the printer still prints, are
    // warnings the user can print through.
    if (!side || !side->statusCodeMark) {
      if (folded[2] & kWord2TonerLow) folded[2] = kWord2TonerLowFold;
    } else if (folded[2] & kWord2TonerOut) {
      folded[2] = kWord2TonerOutFold;
    }
  }
  // The status monitor holds this mutex while it opens the printer; the
  // port status then waits for the next pass rather than for the mutex.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kPublishMutexName);
  // The mutex is opened without being owned, even if this call creates it, so the wait below is
  // what takes it.
  if (!mutex) return FALSE;
  // A busy mutex counts as success, so mon_PublishPrinterStatus does not report a failure for a
  // skipped update.
  BOOL result = TRUE;
  if (WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0) {
    result = mon_SetPortStatus(ctx, words ? folded : nullptr);
    ReleaseMutex(mutex);
  }
  CloseHandle(mutex);
  return result;
}

// Returns 1 unless an attempt failed, so also when no printer has a manager. The attempts run
// under the port lock, which is why the wait for the mutex must not block.
int mon_PublishPrinterStatus(PortContext* ctx) {
  DWORD words[kStatusWords];
  mon_GetPrinterStatusWords(ctx, words);
  int all = 1;
  mon_EnterLock(ctx);
  for (PrinterNode* node = ctx->nodes; node; node = node->next) {
    if (!node->manager) continue;
    if (!mon_PublishNodeStatus(ctx, node, words)) all = 0;
  }
  mon_LeaveLock(ctx);
  return all;
}

// --- the job-progress queue ------------------------------------------------------------

bool mon_CloseJobProgressRecord(PortContext* ctx) {
  mon_EnterLock(ctx);
  StatusVariable* row = mon_FindStatusVar(var::kPrintingJobInfo2, ctx);
  const bool close = row && row->data && row->size >= kRecordPagesAt + sizeof(DWORD) && ctx->jobsHead;
  // Turns the stored progress record into the end record of the first job in the list. It is only
  // marked here; the next mon_PushChangedStatusVars sends it, and the two flags make
  // mon_PushJobBoundVar drop the job and move the queue on.
  if (close) {
    WriteDword(row->data, kRecordJobIdAt, ctx->jobsHead->jobId);
    WriteDword(row->data, kRecordPagesAt, 0);
    row->flags |= kVarPrinterSide | kVarJobEnd;
    row->changed = 1;
  }
  mon_LeaveLock(ctx);
  return close;
}

// The row keeps its own data: a record it shares with an entry is passed over here and must be
// freed through the row.
void mon_FreeJobInfoQueue(PortContext* ctx) {
  PortStatusSide* side = mon_Status(ctx);
  if (!side) return;
  StatusVariable* row = mon_FindStatusVar(var::kPrintingJobInfo2, ctx);
  for (JobInfoEntry* e = side->jobInfo.first; e;) {
    // Read before the entry is released, since its memory is gone afterwards.
    JobInfoEntry* next = e->next;
    FreeQueueEntry(e, row ? row->data : nullptr);
    e = next;
  }
  side->jobInfo = JobInfoQueue{};
}

}  // namespace tarnlm
