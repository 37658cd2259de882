// Constraint engine: the constraint records of kinds 7 and 8 that a model
// lists for each value of a setting, evaluated against the current settings
// either to report a conflict (CstConflictReport) or to apply what follows
// from a value (ChangedIdList of the written settings). Also the paper and
// media checks that some comparisons and record flags ask for.
#pragma once

#include <cstdint>

#include "tarncore/fid.h"
#include "tarncore/setting_ids.h"
#include "tarnmodel/ddd_records.h"
#include "tarnplat/windows.h"

struct DddContext;

// --- results -------------------------------------------------------------------
namespace tarncst {

// Common codes of the engine's operations.
inline constexpr WORD kCstOk = 0;
inline constexpr WORD kCstFailed = 1;
inline constexpr WORD kCstNoMemory = 2;

// cst_EvaluateRecord.
inline constexpr WORD kCstNotFired = 0;
inline constexpr WORD kCstFired = 1;
inline constexpr WORD kCstError = 2;
inline constexpr WORD kCstFiredUnconditionally = 3;  // a record without sub-conditions

// cst_CompareValue and the size checks.
inline constexpr WORD kCstTrue = 9;  // also "misfit" of a size check
inline constexpr WORD kCstFalse = 10;  // also "fit or not applicable"
inline constexpr WORD kCstCodeNotAllowed = 11;
inline constexpr WORD kCstValueMissing = 6;
inline constexpr WORD kCstTypeMismatch = 7;
inline constexpr WORD kCstNotComparable = 8;

// cst_ApplyRecordTargets, cst_ApplyRecordList, cst_SetItems.
inline constexpr WORD kCstNothingWritten = 3;
inline constexpr WORD kCstWritten = 4;

// cst_GetSourceSizeRange: the record has no size range.
inline constexpr WORD kCstNoRange = 7;

// Conflict kinds of a report that rule a value out: refused with the
// current settings (1), or not available at all (6).
inline constexpr WORD kCstConflictRefused = 1;
inline constexpr WORD kCstConflictUnavailable = 6;
// Whether a record of this conflict kind refuses the change it fires on:
// the value is ruled out (1, 6), or the sheet shows a warning and keeps the
// old value (2, 7, 10-13). The other kinds let the change go on, asking
// first or not.
constexpr bool KindRefusesChange(WORD kind) {
  return kind == kCstConflictRefused || kind == kCstConflictUnavailable || kind == 2 || kind == 7 ||
         (kind >= 10 && kind <= 13);
}

// Whether the sheet answers a choice that fires a record of this kind with
// a warning and keeps the old value (the kinds it has a message for).
constexpr bool KindShowsRefusal(WORD kind) { return kind == 2 || kind == 7 || (kind >= 10 && kind <= 13); }

// Evaluation modes.
inline constexpr int kCstModeAll = 0;
inline constexpr int kCstModeUi = 1;        // skips 0x0200 and 0x4000 records, vetoes kind-1 clauses
inline constexpr int kCstModeSecond = 2;    // skips 0x0100 and 0x4000 records
inline constexpr int kCstModeDefaults = 3;  // only 0x4000 records

// Record flags.
inline constexpr WORD kCstFlagKindMask = 0x00FF;
inline constexpr WORD kCstFlagSkipMode2 = 0x0100;
inline constexpr WORD kCstFlagSkipMode1 = 0x0200;
inline constexpr WORD kCstFlagCheckMask = 0x3C00;
inline constexpr WORD kCstFlagDefaultsOnly = 0x4000;
// A flags word of exactly this value keeps the first write of a target.
inline constexpr WORD kCstFlagsKeepFirstTarget = 3;

// Check kinds (record flags within kCstFlagCheckMask).
inline constexpr WORD kCstCheckSource = 0x0400;
inline constexpr WORD kCstCheckSpecialSource = 0x0800;
inline constexpr WORD kCstCheckBin = 0x0C00;
inline constexpr WORD kCstCheckCustomLimit = 0x1000;
inline constexpr WORD kCstCheckSheet410 = 0x1400;
inline constexpr WORD kCstCheckSheet411 = 0x1800;
inline constexpr WORD kCstCheckSheet411Bin = 0x1C00;
inline constexpr WORD kCstCheckSheet410Bin = 0x2000;
inline constexpr WORD kCstCheckInserter = 0x2400;

// Comparison codes of a typed entry.
inline constexpr BYTE kCmpEqual0 = 0;
inline constexpr BYTE kCmpEqual = 1;
inline constexpr BYTE kCmpNotEqual = 2;
inline constexpr BYTE kCmpGreater = 3;  // listed > current
inline constexpr BYTE kCmpGreaterEqual = 4;
inline constexpr BYTE kCmpLess = 5;
inline constexpr BYTE kCmpLessEqual = 6;
inline constexpr BYTE kCmpSizeForSource = 7;
inline constexpr BYTE kCmpSizeFor389 = 8;
inline constexpr BYTE kCmpSizeRange = 9;
inline constexpr BYTE kCmpSizeForSourceToo = 10;
inline constexpr BYTE kCmpSizeTurned = 11;
inline constexpr BYTE kCmpSizeEitherWay = 12;

// Connectors after a sub-condition.
inline constexpr BYTE kJoinOr = 2;
inline constexpr BYTE kJoinEnd = 3;
inline constexpr BYTE kJoinEnd2 = 4;

// Markers in a 16-bit target value.
inline constexpr WORD kCstOwnDefault = 0x8000;
inline constexpr WORD kCstPaperDefault = 0x8001;

// Capacities the callers name for their ID arrays.
inline constexpr WORD kCstTargetCapacity = 5;
inline constexpr WORD kCstInvolvedCapacity = 10;
inline constexpr WORD kCstReportRecordCapacity = 8;
inline constexpr WORD kCstReportIdCapacity = 20;
inline constexpr WORD kCstGrowth = 5;

// Settings the engine names.
inline constexpr WORD kFidPaperSize = tarncore::fid::kPaperSize;
inline constexpr WORD kFidPaperSource = tarncore::fid::kDefaultSource;
inline constexpr WORD kFidOutputPaper = tarncore::fid::kOutputPaper;
inline constexpr WORD kFidInputSource = tarncore::fid::kTray;
inline constexpr WORD kFidOutputTray = tarncore::fid::kOutputTray;
inline constexpr WORD kPaperFollowsDevmode = 267;  // 262 holding this: setting 8 decides
inline constexpr WORD kSourceFollowsDevmode = 258;  // 265 holding this: setting 13 decides
inline constexpr DWORD kFeatureSourceFromInput = 0x10;  // feature word 0: 265 is never replaced by 13
// The 20 custom paper sizes: width, length and name of slot n are these + n.
inline constexpr WORD kFidCustomWidthBase = 5889;
inline constexpr WORD kFidCustomLengthBase = 5909;
inline constexpr WORD kFidCustomNameBase = 5929;

}  // namespace tarncst

// --- records of the engine -------------------------------------------------------

// A list of FunctionIDs that starts in an array of the caller (n entries)
// and moves to the heap when it outgrows it. The caller frees a heap block
// (cst_FreeChangedIds) when the count exceeds n.
struct ChangedIdList {
  WORD* ids = nullptr;
  WORD count = 0;
};

// A ChangedIdList with its inside room. Not copyable: a copy would point
// into its source's room (cst_CopyConflictReport copies reports).
template <WORD N>
struct CstIdRoom {
  ChangedIdList list;
  WORD room[N] = {};
  CstIdRoom() { list.ids = room; }
  ~CstIdRoom();
  CstIdRoom(const CstIdRoom&) = delete;
  CstIdRoom& operator=(const CstIdRoom&) = delete;
  static constexpr WORD kCapacity = N;
  bool OnHeap() const { return list.ids != room; }
  void Clear();
};

struct CstConflictReport {
  WORD kind = 0;          // 0 no conflict
  WORD involvedMask = 0;  // CstInvolvedMask bits
  CstIdRoom<tarncst::kCstReportRecordCapacity> fired7;
  CstIdRoom<tarncst::kCstReportRecordCapacity> fired8;
  CstIdRoom<tarncst::kCstReportIdCapacity> involved;
};

// One setting change; a null value stands for the setting's stored value.
// Text values (type 6) point at the text itself, other values at a number
// of their type's width.
struct CstItem {
  WORD functionId = 0;
  WORD type = 0;
  const void* value = nullptr;
};

struct CstSettingsRef {
  DddContext* model = nullptr;
  void* devmode = nullptr;
  void* printerData = nullptr;
};

// --- lists and reports -------------------------------------------------------------
// Heap capacity of a list of `count` IDs that started in an array of n.
WORD cst_ListCapacity(WORD n, WORD count);
WORD cst_AddChangedId(WORD id, WORD n, ChangedIdList* list);
WORD cst_AddChangedIds(WORD n, ChangedIdList* list, const WORD* ids, WORD count);
// Frees the list's heap block (when the count exceeds n) and empties it.
void cst_FreeChangedIds(WORD n, ChangedIdList* list, WORD* room);
bool cst_ListHasId(const ChangedIdList* list, WORD id);

int cst_ConflictRank(WORD kind);
void cst_RaiseConflictKind(WORD* kind, WORD newKind);
CstConflictReport* cst_NewConflictReport();
void cst_FreeConflictReport(CstConflictReport* report);
void cst_ClearConflictReport(CstConflictReport* report);
WORD cst_CopyConflictReport(CstConflictReport* destination, const CstConflictReport* source);
WORD cst_AddReportRecordNumber(int selector, CstConflictReport* report, WORD position);

// --- comparisons ---------------------------------------------------------------------
WORD cst_CompareValue(BYTE comparison, WORD listedType, const void* listed, WORD currentType, const void* current);
WORD cst_CompareSigned(BYTE comparison, std::int32_t listed, std::int32_t current);
WORD cst_CompareUnsigned(BYTE comparison, std::uint32_t listed, std::uint32_t current);
WORD cst_CompareSettingWith(const CstSettingsRef* settings, const CstItem* item);

// A setting's stored value as fid_GetValue hands it out.
struct CstStoredValue {
  WORD type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  // Where the value is, as a CstItem carries it: texts point at the text.
  const void* Address() const { return type == 6 ? holder.Pointer() : static_cast<const void*>(holder.bytes); }
};
// fid_GetValue's code.
WORD cst_ReadStoredValue(const CstSettingsRef* settings, WORD id, CstStoredValue* out);

// The number held by a value of `type` (false for texts and types without a width).
bool cst_ReadNumber(WORD type, const void* value, std::int64_t* out);
// The value of a setting: the item's when it names that setting and carries
// one, else the stored one. fid_GetValue's code.
WORD cst_ReadSettingNumber(const CstSettingsRef* settings, const CstItem* item, WORD id, std::int64_t* out);

// --- evaluation --------------------------------------------------------------------------
bool cst_PassesModeFilter(int mode, WORD flags);
WORD cst_EvaluateConstraints(int mode, int report, int selector, HANDLE printer, const CstSettingsRef* settings,
                             const CstItem* item, CstConflictReport* conflict, DddRecord* valueRecord,
                             ChangedIdList* targets, ChangedIdList* involved);
WORD cst_EvaluateRecord(int mode, int report, int selector, HANDLE printer, const CstSettingsRef* settings,
                        const CstItem* item, DddConstraintRecord* record, CstConflictReport* conflict,
                        DddRecord* valueRecord, ChangedIdList* involved, WORD* involvedBits);
WORD cst_EvaluateCondition(const CstSettingsRef* settings, const CstItem* item, DddTypedEntry* entry,
                           const DddRecord* valueRecord, WORD* involvedBits);
// `targets` null: a private list of 5.
WORD cst_ApplyRecordTargets(const CstSettingsRef* settings, const DddConstraintRecord* record, ChangedIdList* targets);
WORD cst_SetItemValue(const CstSettingsRef* settings, const CstItem* item);
// `value` is the item's writable 16-bit value.
WORD cst_ResolveDefaultMarker(const CstSettingsRef* settings, WORD functionId, WORD type, void* value);
WORD cst_ChangesRaiseKind1(HANDLE printer, const CstSettingsRef* settings, const WORD* ids, WORD count);

// --- paper and media checks --------------------------------------------------------------
namespace tarncst {

// CstInvolvedMask bits.
enum CstInvolvedBit : WORD {
  kInvPaper8 = 0x0001,
  kInvPaper262 = 0x0002,
  kInvSource13 = 0x0004,
  kInvSource265 = 0x0008,
  kInv389 = 0x0010,
  kInvTray266 = 0x0020,
  kInv410 = 0x0040,
  kInv411 = 0x0080,
  kInv407 = 0x0100,
  kInv408 = 0x0200,
  kInv409 = 0x0400,
  kInv333 = 0x0800,
  kInv1883 = 0x1000,
  kInv1885 = 0x2000,
};

// The values of one change that the media checks read.
struct CstMediaContext {
  WORD paper = 0;
  WORD source = 0;
  WORD v389 = 0;
  DWORD v1313 = 0;
  WORD v333 = 0;
  WORD v332 = 0;
  WORD v266 = 0;
  WORD v410 = 0;
  WORD v411 = 0;
  WORD mask = 0;
};

struct CstSizeRange {
  WORD minWidth = 0, minLength = 0, maxWidth = 0, maxLength = 0;
};

}  // namespace tarncst

// 0 done, else the code of the failed read.
WORD cst_GatherMediaContext(const CstSettingsRef* settings, const CstItem* item, tarncst::CstMediaContext* out);
WORD cst_GatherMediaContextAlt(const CstSettingsRef* settings, const CstItem* item, tarncst::CstMediaContext* out);
int cst_GetPaperSize(const CstSettingsRef* settings, WORD paperCode, WORD* width, WORD* length);
WORD cst_GetPaperExtent(const CstSettingsRef* settings, WORD paperCode, WORD* width, WORD* length);
WORD cst_GetSourceSizeRange(DddContext* model, int kind, WORD number, tarncst::CstSizeRange* out);
WORD cst_CheckSizeRangeRecord(const CstSettingsRef* settings, const CstItem* item, WORD rangeId, WORD* bits);
WORD cst_CheckCustomSizeForSource(const CstSettingsRef* settings, const CstItem* item, const DddTypedEntry* entry,
                                  WORD* bits);
WORD cst_RunMediaCheck(int mode, const CstSettingsRef* settings, const CstItem* item,
                       const DddConstraintRecord* record, WORD* bits);
WORD cst_RunCustomSizeLimitCheck(int mode, const CstSettingsRef* settings, const CstItem* item,
                                 const DddConstraintRecord* record);
void cst_AddCheckKindIds(WORD flags, ChangedIdList* involved);

// --- implementation of the inline lists -----------------------------------------------------
template <WORD N>
CstIdRoom<N>::~CstIdRoom() {
  cst_FreeChangedIds(N, &list, room);
}
template <WORD N>
void CstIdRoom<N>::Clear() {
  cst_FreeChangedIds(N, &list, room);
}
