// Evaluation of constraint records: comparisons, the walk over the records
// a value record lists, the trigger passes, the clauses of kind-7 records,
// kind-8 records and the apply step.

#include <cstdlib>
#include <cstring>
#include <memory>

#include "tarncst/cst_engine.h"
#include "tarncore/fid_number.h"
#include "tarnmodelctx/ddd_context.h"

using namespace tarncst;
using tarncore::FidValueHolder;

namespace {

// A value read from the settings, with the address a comparison reads.
using StoredValue = CstStoredValue;

WORD ReadStored(const CstSettingsRef* s, WORD id, StoredValue* out) { return cst_ReadStoredValue(s, id, out); }

// Address of element k of a loaded typed value (texts hold one element).
const void* ElementAt(const DddTypedValue& v, WORD k) {
  // An index past the end gives null, which the comparison reports as a missing value. Otherwise
  // the address is index times element length: element 3 of a two-byte list lies 6 bytes in.
  if (v.data == nullptr || k >= v.count) return nullptr;
  if (v.type == 6) return v.data;
  return static_cast<const BYTE*>(v.data) + static_cast<std::size_t>(k) * v.length;
}

bool IsEqualityCode(BYTE c) {
  // The size-check codes count as equality too: the listed value must first match the stored one,
  // and only then does the size check decide.
  return c == kCmpEqual0 || c == kCmpEqual || c == kCmpSizeForSource || c == kCmpSizeFor389 ||
         c == kCmpSizeForSourceToo || c == kCmpSizeTurned || c == kCmpSizeEitherWay;
}

bool IsSizeCheckCode(BYTE c) {
  return c == kCmpSizeForSource || c == kCmpSizeFor389 || c == kCmpSizeForSourceToo || c == kCmpSizeTurned ||
         c == kCmpSizeEitherWay;
}

// A list that starts in a private array of N and frees its heap block.
template <WORD N>
struct LocalIds : CstIdRoom<N> {};

}  // namespace

// --- comparisons -------------------------------------------------------------------------

template <typename T>
static WORD CompareOrdered(BYTE c, T listed, T current) {
  // The listed value is the left operand: with listed 10 and current 8, kCmpGreater holds and
  // kCmpLess does not.
  if (IsEqualityCode(c)) return listed == current ? kCstTrue : kCstFalse;
  switch (c) {
    case kCmpNotEqual:
      return listed != current ? kCstTrue : kCstFalse;
    case kCmpGreater:
      return listed > current ? kCstTrue : kCstFalse;
    case kCmpGreaterEqual:
      return listed >= current ? kCstTrue : kCstFalse;
    case kCmpLess:
      return listed < current ? kCstTrue : kCstFalse;
    case kCmpLessEqual:
      return listed <= current ? kCstTrue : kCstFalse;
    default:
      return kCstCodeNotAllowed;
  }
}

WORD cst_CompareSigned(BYTE comparison, std::int32_t listed, std::int32_t current) {
  return CompareOrdered(comparison, listed, current);
}

// Kept apart from the signed form because order depends on the sign: 0xFFFFFFFF is above 1 here
// but is -1, and so below 1, there.
WORD cst_CompareUnsigned(BYTE comparison, std::uint32_t listed, std::uint32_t current) {
  return CompareOrdered(comparison, listed, current);
}

WORD cst_ReadStoredValue(const CstSettingsRef* settings, WORD id, CstStoredValue* out) {
  if (settings == nullptr || out == nullptr) return kCstFailed;
  // The code is passed on as it is, because the condition check treats 1 differently from other
  // nonzero codes.
  return fid_GetValue(id, settings->devmode, settings->printerData, &out->type, &out->size, &out->holder);
}

bool cst_ReadNumber(WORD type, const void* value, std::int64_t* out) {
  // The value is copied into a holder by its type first, so callers can pass the address of a
  // value of whatever width the type has. A null address gives false.
  tarncore::FidValueHolder holder;
  return value != nullptr && out != nullptr && fid_CopyValueToHolder(type, &holder, value) &&
         fid_ValueToNumber(type, &holder, out);
}

WORD cst_CompareValue(BYTE comparison, WORD listedType, const void* listed, WORD currentType, const void* current) {
  if (listed == nullptr || current == nullptr) return kCstValueMissing;
  // Types are not converted: the same number stored as type 2 and as type 3 is a mismatch, not an
  // equality.
  if (listedType != currentType) return kCstTypeMismatch;
  // A size range names a record to be checked, not a value, so it cannot be answered here.
  if (comparison == kCmpSizeRange || comparison > kCmpSizeEitherWay) return kCstCodeNotAllowed;
  std::int64_t a = 0, b = 0;
  switch (listedType) {
    case 2:
    case 4:
    case 10:
      cst_ReadNumber(listedType, listed, &a);
      cst_ReadNumber(listedType, current, &b);
      return cst_CompareSigned(comparison, static_cast<std::int32_t>(a), static_cast<std::int32_t>(b));
    case 3:
    case 5:
    case 8:
      cst_ReadNumber(listedType, listed, &a);
      cst_ReadNumber(listedType, current, &b);
      return cst_CompareUnsigned(comparison, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
    case 1:
    case 6: {
      bool equal;
      if (listedType == 1) {
        equal = std::memcmp(listed, current, 4) == 0;
      } else {
        const auto* x = static_cast<const WCHAR*>(listed);
        const auto* y = static_cast<const WCHAR*>(current);
        while (*x != 0 && *x == *y) ++x, ++y;
        // The loop stops at the first difference or at the end of both. For "ab" and "abc" it
        // stops at the terminator and the c, so they differ.
        equal = *x == *y;
      }
      if (IsEqualityCode(comparison)) return equal ? kCstTrue : kCstFalse;
      if (comparison == kCmpNotEqual) return equal ? kCstFalse : kCstTrue;
      // Texts and type 1 values have no order here, so the greater and less codes are refused.
      return kCstCodeNotAllowed;
    }
    default:
      return kCstNotComparable;
  }
}

WORD cst_CompareSettingWith(const CstSettingsRef* settings, const CstItem* item) {
  if (settings == nullptr || item == nullptr) return kCstFailed;
  StoredValue stored;
  if (ReadStored(settings, item->functionId, &stored) != 0) return kCstFailed;
  // The item's value takes the listed side and the stored one the current side; kCstTrue means
  // that the setting already has the item's value.
  return cst_CompareValue(kCmpEqual, item->type, item->value, stored.type, stored.Address());
}

WORD cst_ReadSettingNumber(const CstSettingsRef* settings, const CstItem* item, WORD id, std::int64_t* out) {
  // A pending value wins over the stored one, but only for its own ID and only if it reads as a
  // number; otherwise the stored value is used.
  if (item != nullptr && item->functionId == id && item->value != nullptr &&
      cst_ReadNumber(item->type, item->value, out)) {
    return 0;
  }
  StoredValue stored;
  const WORD rc = ReadStored(settings, id, &stored);
  if (rc != 0) return rc;
  if (!cst_ReadNumber(stored.type, stored.holder.bytes, out)) return kCstFailed;
  return 0;
}

// --- writing ---------------------------------------------------------------------------------

WORD cst_SetItemValue(const CstSettingsRef* settings, const CstItem* item) {
  // The size comes from the type alone, so the item's buffer must hold at least that many bytes,
  // and a text must end in 0.
  if (settings == nullptr || item == nullptr || item->value == nullptr) return kCstFailed;
  std::int32_t size = 0;
  const void* value = item->value;
  const void* text = item->value;
  switch (item->type) {
    case 1:
    case 4:
    case 5:
    case 10:
      size = 4;
      break;
    case 2:
    case 3:
      size = 2;
      break;
    case 8:
      size = 1;
      break;
    case 6: {
      const auto* s = static_cast<const WCHAR*>(item->value);
      std::size_t n = 0;
      while (s[n] != 0) ++n;
      // In bytes and with the terminator: a text of three characters gives 8.
      size = static_cast<std::int32_t>((n + 1) * sizeof(WCHAR));
      value = &text;  // texts are handed over by pointer
      break;
    }
    default:
      return kCstFailed;
  }
  return fid_SetValue(item->functionId, settings->devmode, settings->printerData, item->type, size, value) == 0
             ? kCstOk
             : kCstFailed;
}

WORD cst_ResolveDefaultMarker(const CstSettingsRef* settings, WORD functionId, WORD type, void* value) {
  // The markers are 16-bit values, so other types pass through unchanged.
  if (type != 2 && type != 3) return kCstOk;
  if (settings == nullptr || settings->model == nullptr || value == nullptr) return kCstFailed;
  WORD v;
  // Copied byte by byte because the buffer need not be aligned for a WORD.
  std::memcpy(&v, value, 2);
  WORD source;
  if (v == kCstOwnDefault) {
    source = functionId;
  } else if (v == kCstPaperDefault) {
    // This marker takes the default of the paper size, whichever setting is the target.
    source = kFidPaperSize;
  } else {
    return kCstOk;
  }
  void* def = nullptr;
  WORD defType = 0;
  if (ddd_ReadIdDefault(&settings->model->primary, &settings->model->shared, source, &def, &defType) != 0) {
    return kCstFailed;
  }
  std::memcpy(value, def, 2);  // a default buffer holds at least 4 bytes
  ddd_FreeBuffer(def);
  return kCstOk;
}

// Writes the targets in the record's order. A failure midway returns at once, and the targets
// written before it stay written and listed.
WORD cst_ApplyRecordTargets(const CstSettingsRef* settings, const DddConstraintRecord* record,
                            ChangedIdList* targets) {
  if (settings == nullptr || record == nullptr) return kCstFailed;
  LocalIds<kCstTargetCapacity> own;
  // Without a caller's list a private one is used, so that the test for targets already listed
  // works in both cases.
  ChangedIdList* list = targets != nullptr ? targets : &own.list;
  if (record->targets.empty()) return kCstNothingWritten;
  for (const DddTypedEntry& t : record->targets) {
    // The flags must equal this value as a whole; it is not a bit test. A target already on the
    // list was changed earlier and keeps that value.
    if (record->value == kCstFlagsKeepFirstTarget && cst_ListHasId(list, t.functionId)) continue;
    const WORD length = t.value.length;
    if (t.value.data == nullptr || length == 0) return kCstFailed;  // nothing to write
    // Room for a 16-bit marker's replacement and a text's terminator.
    std::unique_ptr<BYTE, decltype(&std::free)> copy(
        static_cast<BYTE*>(std::calloc(length < 4 ? 4 : length + 2u, 1)), &std::free);
    if (copy == nullptr) return kCstNoMemory;
    std::memcpy(copy.get(), t.value.data, length);
    // Works on the copy, since a marker is replaced in place and the record's own data must keep
    // it. The buffer is zeroed and has spare bytes: length 2 gets 4 bytes, and a text of length 6
    // gets 8.
    if (cst_ResolveDefaultMarker(settings, t.functionId, t.value.type, copy.get()) != kCstOk) return kCstFailed;
    const CstItem item{t.functionId, t.value.type, copy.get()};
    if (cst_SetItemValue(settings, &item) != kCstOk) return kCstFailed;
    const WORD rc = cst_AddChangedId(t.functionId, kCstTargetCapacity, list);
    if (rc != kCstOk) return rc;
  }
  return kCstWritten;
}

// --- evaluation ----------------------------------------------------------------------------

bool cst_PassesModeFilter(int mode, WORD flags) {
  // Records marked defaults-only run in defaults mode and are held back in the UI and second
  // modes. Each of these two has a skip flag of its own, and an unknown mode filters nothing.
  switch (mode) {
    case kCstModeUi:
      return (flags & (kCstFlagSkipMode1 | kCstFlagDefaultsOnly)) == 0;
    case kCstModeSecond:
      return (flags & (kCstFlagSkipMode2 | kCstFlagDefaultsOnly)) == 0;
    case kCstModeDefaults:
      return (flags & kCstFlagDefaultsOnly) != 0;
    default:
      return true;
  }
}

namespace {

// The size-range record ID that a comparison-9 entry stands for; 0 none.
WORD FindRangeRecordId(const CstSettingsRef* s, const CstItem* item, const DddTypedEntry* e,
                       const DddRecord* valueRecord) {
  // If the entry is about the item's own setting, the record in hand may already answer: a setting
  // record stands for an entry without values, an option record for one whose first value equals
  // the item's. Otherwise the record is looked up.
  const bool sameId = item != nullptr && e->functionId == item->functionId;
  if (valueRecord != nullptr && sameId) {
    const WORD k = valueRecord->type;
    if ((k == tarnmodel::kKindDeviceSetting || k == tarnmodel::kKindSetting) && e->value.count == 0) {
      return static_cast<const DddSettingRecord*>(valueRecord)->sizeRangeId;
    }
    if ((k == tarnmodel::kKindDeviceOption || k == tarnmodel::kKindOption) && e->value.count > 0 &&
        cst_CompareValue(kCmpEqual, e->value.type, ElementAt(e->value, 0), item->type, item->value) == kCstTrue) {
      return static_cast<const DddOptionRecord*>(valueRecord)->sizeRangeId;
    }
  }
  int kind = 0;
  void* found = nullptr;
  if (ddd_GetItemForValue(1, &s->model->primary, &s->model->shared, e->functionId, ElementAt(e->value, 0), &kind,
                          &found) != 0 ||
      found == nullptr) {
    return 0;
  }
  WORD id = 0;
  auto* r = static_cast<DddRecord*>(found);
  // Must come before the record is read through the pointer, because a name buffer is not a record
  // and is released differently.
  if (kind == 1) {
    ddd_FreeBuffer(found);  // the model name: no record
    return 0;
  }
  if (r->type == tarnmodel::kKindDeviceSetting || r->type == tarnmodel::kKindSetting) {
    id = static_cast<DddSettingRecord*>(r)->sizeRangeId;
  } else if (r->type == tarnmodel::kKindDeviceOption || r->type == tarnmodel::kKindOption) {
    id = static_cast<DddOptionRecord*>(r)->sizeRangeId;
  }
  // The ID has been copied out by now, so the loaded record can go.
  delete r;
  return id;
}

}  // namespace

WORD cst_EvaluateCondition(const CstSettingsRef* settings, const CstItem* item, DddTypedEntry* entry,
                           const DddRecord* valueRecord, WORD* involvedBits) {
  // Returns 1 when the condition holds, 0 when it does not and 2 on error. The bits are cleared
  // first, so they describe this condition alone.
  if (settings == nullptr || settings->model == nullptr || entry == nullptr) return 2;
  WORD scratch = 0;
  WORD* bits = involvedBits != nullptr ? involvedBits : &scratch;
  *bits = 0;
  if (entry->comparison == kCmpSizeRange) {
    const WORD id = FindRangeRecordId(settings, item, entry, valueRecord);
    if (id == 0) return 0;
    WORD found = 0;
    const WORD rc = cst_CheckSizeRangeRecord(settings, item, id, &found);
    if (rc == kCstTrue) {
      *bits |= found;
      return 1;
    }
    return rc == kCstFalse ? 0 : 2;
  }
  StoredValue stored;
  const WORD read = ReadStored(settings, entry->functionId, &stored);
  // Read code 1 means that the condition does not hold; other nonzero codes are errors.
  if (read == 1) return 0;
  if (read != 0) return 2;
  if (ddd_LoadRecordValues(&settings->model->primary, &entry->value) != 0) return 2;
  bool result;
  // With no listed values nothing can be equal, so equal fails and not-equal holds; another
  // comparison has no meaning and is an error.
  if (entry->value.count == 0) {
    if (entry->comparison == kCmpEqual) return 0;
    if (entry->comparison == kCmpNotEqual) return 1;
    return 2;
  }
  if (entry->comparison == kCmpNotEqual) {
    // Not-equal means equal to none of the list: with 3 and 5 listed, a stored 5 gives 0 and a
    // stored 4 gives 1. Comparing each element with kCmpNotEqual would let the 3 make it true for
    // a stored 5.
    result = true;
    for (WORD k = 0; k < entry->value.count; ++k) {
      const WORD c = cst_CompareValue(kCmpEqual, entry->value.type, ElementAt(entry->value, k), stored.type,
                                      stored.Address());
      if (c != kCstTrue && c != kCstFalse) return 2;
      if (c == kCstTrue) result = false;
    }
  } else {
    // For the other codes one matching element is enough.
    result = false;
    for (WORD k = 0; k < entry->value.count; ++k) {
      const WORD c = cst_CompareValue(entry->comparison, entry->value.type, ElementAt(entry->value, k), stored.type,
                                      stored.Address());
      if (c != kCstTrue && c != kCstFalse) return 2;
      if (c == kCstTrue) result = true;
    }
  }
  // The value match is only the first half for these codes; the custom size check then gives the
  // final answer and the bits.
  if (result && IsSizeCheckCode(entry->comparison)) {
    WORD found = 0;
    const WORD rc = cst_CheckCustomSizeForSource(settings, item, entry, &found);
    if (rc == kCstTrue) {
      *bits |= found;
      return 1;
    }
    return rc == kCstFalse ? 0 : 2;
  }
  return result ? 1 : 0;
}

namespace {

// The sub-conditions of a kind-7 record as clauses. 1 some clause held, 0
// none, 2 error.
WORD EvaluateClauses(int mode, HANDLE printer, const CstSettingsRef* s, const CstItem* item,
                     DddConstraintRecord* record, const DddRecord* valueRecord, ChangedIdList* involved,
                     WORD* involvedBits) {
  // A connector belongs to its condition and says how the next one is joined. For "A or B and C
  // end" with A true, B is skipped and C is tested next; with A false, B is tested in its place.
  auto& conds = record->conditions;
  const std::size_t n = conds.size();
  LocalIds<kCstInvolvedCapacity> clause;
  WORD clauseBits = 0;
  bool fired = false;
  auto isEnd = [](BYTE c) { return c == kJoinEnd || c == kJoinEnd2; };
  std::size_t i = 0;
  while (i < n) {
    WORD bits = 0;
    const WORD r = cst_EvaluateCondition(s, item, &conds[i].entry, valueRecord, &bits);
    if (r == 2) return 2;
    const BYTE join = conds[i].connector;
    bool holds = false;
    if (r == 1) {
      clauseBits |= bits;
      // Only conditions that held are collected, so the clause's list names the settings that
      // really took part.
      if (cst_AddChangedId(conds[i].entry.functionId, kCstInvolvedCapacity, &clause.list) != kCstOk) return 2;
      if (isEnd(join)) {
        holds = true;
        ++i;
      } else if (join == kJoinOr) {
        std::size_t j = i + 1;
        while (j < n && conds[j].connector == kJoinOr) ++j;
        if (j >= n) break;  // the or-group runs to the end: its clause never completes
        // The rest of the or-group is skipped unread. The clause is complete only if the group's
        // last connector ends it; otherwise the conditions after the group must still hold.
        holds = isEnd(conds[j].connector);
        i = j + 1;
      } else {
        ++i;
      }
    } else {
      if (join == kJoinOr) {
        ++i;
        continue;
      }
      // A false condition that is not followed by an alternative sinks the whole clause: what it
      // collected is dropped, and the walk resumes after the clause's end.
      std::size_t j = i;
      while (j < n && !isEnd(conds[j].connector)) ++j;
      if (j >= n) j = i;
      clause.Clear();
      clauseBits = 0;
      i = j + 1;
      continue;
    }
    if (!holds) continue;
    if (mode == kCstModeUi) {
      // In UI mode a clause that holds can still be vetoed on the strength of the settings it
      // collected; a vetoed clause is dropped, and the next one is tried.
      const WORD veto = cst_ChangesRaiseKind1(printer, s, clause.list.ids, clause.list.count);
      if (veto == 2) return 2;
      if (veto == 1) {
        clause.Clear();
        clauseBits = 0;
        continue;
      }
    }
    *involvedBits |= clauseBits;
    fired = true;
    // With no list to fill, one holding clause settles the answer. With a list, the remaining
    // clauses are read as well, so that their settings are included.
    if (involved == nullptr) return 1;
    if (cst_AddChangedIds(kCstInvolvedCapacity, involved, clause.list.ids, clause.list.count) != kCstOk) return 2;
    clause.Clear();
    clauseBits = 0;
  }
  return fired ? 1 : 0;
}

}  // namespace

WORD cst_EvaluateRecord(int mode, int report, int selector, HANDLE printer, const CstSettingsRef* settings,
                        const CstItem* item, DddConstraintRecord* record, CstConflictReport* conflict,
                        DddRecord* valueRecord, ChangedIdList* involved, WORD* involvedBits) {
  if (settings == nullptr || item == nullptr || record == nullptr || involvedBits == nullptr) return kCstError;
  // Decided before the trigger value and the mode filter are looked at, so neither holds back a
  // record without conditions.
  if (record->conditions.empty()) return kCstFiredUnconditionally;
  if (report != 0 && conflict != nullptr) {
    ChangedIdList* ids = &conflict->involved.list;
    if (selector == 0) {
      bool added = true;
      for (const DddConditionEntry& c : record->conditions) {
        if (cst_AddChangedId(c.entry.functionId, kCstReportIdCapacity, ids) != kCstOk) {
          added = false;
          break;
        }
      }
      if (added) cst_AddCheckKindIds(record->value, ids);
    } else {
      cst_AddChangedId(record->head.functionId, kCstReportIdCapacity, ids);
    }
  }
  if (record->head.value.count > 0) {
    if (item->functionId != record->head.functionId) return kCstError;
    StoredValue stored;
    // An item without a value stands for the stored one, as in the second pass of the check before
    // apply.
    const void* current = item->value;
    WORD currentType = item->type;
    if (current == nullptr) {
      if (ReadStored(settings, item->functionId, &stored) != 0) return kCstError;
      current = stored.Address();
      currentType = stored.type;
    }
    // Only element 0 is compared; the caller moves the trigger list along to bring the others to
    // that place.
    const WORD c = cst_CompareValue(record->head.comparison, record->head.value.type,
                                    ElementAt(record->head.value, 0), currentType, current);
    if (c == kCstFalse) return kCstNotFired;
    if (c != kCstTrue) return kCstError;
  }
  if (!cst_PassesModeFilter(mode, record->value)) return kCstNotFired;
  if (selector != 0) {
    const WORD r = cst_EvaluateCondition(settings, item, &record->head, valueRecord, nullptr);
    if (r == 2) return kCstError;
    if (involved != nullptr &&
        cst_AddChangedId(record->head.functionId, kCstInvolvedCapacity, involved) != kCstOk) {
      return kCstError;
    }
    // The sense is reversed for this selector: the record's head says what should be true, so it
    // fires when the condition does not hold.
    return r == 0 ? kCstFired : kCstNotFired;
  }
  return EvaluateClauses(mode, printer, settings, item, record, valueRecord, involved, involvedBits);
}

namespace {

// The trigger seen from element `start` on: the record keeps its loaded
// list, and the passes read a window of it.
struct TriggerWindow {
  // Move changes the trigger in the record itself. For four two-byte elements, start 3 puts the
  // address 6 bytes in and the count at 1. Restore must run before the record is released, so that
  // it has its original address and count again.
  DddTypedValue* value;
  void* first;
  WORD count;
  void Move(WORD start) {
    if (value->type == 6) return;
    value->data = static_cast<BYTE*>(first) + static_cast<std::size_t>(start) * value->length;
    value->count = static_cast<WORD>(count - start);
  }
  void Restore() {
    value->data = first;
    value->count = count;
  }
};

}  // namespace

WORD cst_EvaluateConstraints(int mode, int report, int selector, HANDLE printer, const CstSettingsRef* settings,
                             const CstItem* item, CstConflictReport* conflict, DddRecord* valueRecord,
                             ChangedIdList* targets, ChangedIdList* involved) {
  if (settings == nullptr || settings->model == nullptr || item == nullptr || valueRecord == nullptr) {
    return kCstFailed;
  }
  if (involved != nullptr && involved->ids == nullptr) return kCstFailed;
  // Apply mode needs a list for the targets it writes, report mode a report to fill.
  if (report == 0 && (targets == nullptr || targets->ids == nullptr)) return kCstFailed;
  if (report != 0 && conflict == nullptr) return kCstFailed;
  const std::vector<WORD>* positions = nullptr;
  const WORD vk = valueRecord->type;
  if (vk == tarnmodel::kKindDeviceSetting || vk == tarnmodel::kKindSetting) {
    auto* r = static_cast<DddSettingRecord*>(valueRecord);
    positions = selector == 0 ? &r->constraints7 : &r->constraints8;
  } else if (vk == tarnmodel::kKindDeviceOption || vk == tarnmodel::kKindOption) {
    auto* r = static_cast<DddOptionRecord*>(valueRecord);
    positions = selector == 0 ? &r->constraints7 : &r->constraints8;
  } else {
    return kCstOk;  // other records list no constraints
  }
  WORD privateBits = 0;
  WORD* bits = conflict != nullptr ? &conflict->involvedMask : &privateBits;
  const int kind = selector == 0 ? tarnmodel::kKindConstraint : tarnmodel::kKindFollowConstraint;
  DddContext* m = settings->model;
  for (WORD position : *positions) {
    DddRecord* loaded = nullptr;
    if (ddd_LoadRecord(1, &m->primary, &m->shared, kind, position, &loaded) != 0 || loaded == nullptr) {
      return kCstFailed;
    }
    // The record is owned from here on, so each way out of this turn of the loop releases it.
    std::unique_ptr<DddRecord> hold(loaded);
    auto* record = static_cast<DddConstraintRecord*>(loaded);
    DddTypedValue& trigger = record->head.value;
    // A trigger that cannot be loaded skips this record only; the others are still evaluated.
    if (ddd_LoadRecordValues(&m->primary, &trigger) != 0) continue;
    const WORD t = trigger.count;
    const WORD s = trigger.length;
    const BYTE cmp = record->head.comparison;
    WORD start = 0;
    WORD passes;
    if (t == 0) {
      // Without trigger values there is one pass for these two comparisons and none for others.
      passes = cmp == kCmpEqual0 || cmp == kCmpNotEqual ? 1 : 0;
    } else {
      passes = t;
    }
    // For a 16-bit equality list the matching element is searched directly instead of trying them
    // all: with 1, 5 and 9 listed and 5 current, start is 1 and there is one pass. Without a match
    // there is none.
    if (t > 1 && s == 2 && cmp == kCmpEqual) {
      passes = 0;
      std::int64_t v = 0;
      if (cst_ReadSettingNumber(settings, item, item->functionId, &v) == 0) {
        const WORD wanted = static_cast<WORD>(v);
        for (WORD k = 0; k < t; ++k) {
          WORD e;
          std::memcpy(&e, ElementAt(trigger, k), 2);
          if (e == wanted) {
            start = k;
            passes = 1;
            break;
          }
        }
      }
    }
    TriggerWindow window{&trigger, trigger.data, t};
    bool fired = false;
    // Stops at the first pass that fires, so a record is reported or applied at most once per
    // call.
    for (WORD pass = 0; pass < passes && !fired; ++pass) {
      if (t > 0) window.Move(static_cast<WORD>(start + pass));
      WORD result = cst_EvaluateRecord(mode, report, selector, printer, settings, item, record, conflict,
                                       valueRecord, involved, bits);
      const WORD check = record->value & kCstFlagCheckMask;
      // For a record with check bits, firing is only the first step: the named check replaces the
      // result and can still turn it down.
      if ((result == kCstFired || result == kCstFiredUnconditionally) && check != 0) {
        result = check == kCstCheckCustomLimit ? cst_RunCustomSizeLimitCheck(mode, settings, item, record)
                                                 : cst_RunMediaCheck(mode, settings, item, record, bits);
      }
      fired = result == kCstFired || result == kCstFiredUnconditionally;
    }
    window.Restore();
    if (!fired) continue;
    // Report mode only notes the record's number and raises the conflict kind; no setting is
    // written.
    if (report != 0) {
      const WORD rc = cst_AddReportRecordNumber(selector, conflict, position);
      if (rc != kCstOk) return rc;
      cst_RaiseConflictKind(&conflict->kind, record->value & kCstFlagKindMask);
    } else {
      // The targets are written at once, so the records after this one are evaluated against the
      // changed settings and their order in the list matters.
      const WORD rc = cst_ApplyRecordTargets(settings, record, targets);
      // A record without targets is no failure, and the walk goes on.
      if (rc == kCstFailed || rc == kCstNoMemory) return rc;
    }
  }
  return kCstOk;
}
