// Setting one value with constraints: the hard-wired rules, the model layer
// and the operations that carry out a chosen resolution.

#include "tarncst/cst_rules.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "cst_text.h"
#include "tarncore/core_base.h"
#include "tarncore/messages.h"
#include "tarncst/cst_messages.h"
#include "tarncore/utils.h"
#include "tarndefaults/fid_defaults.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnpjl/ovm.h"

using namespace tarncst;
using tarncore::FidValueHolder;

namespace {

// Callbacks shared by the rules in this file, set through cst_SetStampStore before the rules run.
// Each is tested for null at its use: without them counting fails, no stamp passes as a bitmap
// stamp, and a user stamp counts as not found.
CstStampStore g_stamps;

// Settings the rules name.
constexpr WORD kFidStampName = tarncore::fid::kStampName;
constexpr WORD kFidStampSelect = 298;    // stamp chosen by name
constexpr WORD kFidPosterTiles = tarncore::fid::kPosterTiles;  // the poster layout word, which the stamp rules name
constexpr WORD kFidStampText = tarncore::fid::kStampText;
constexpr WORD kFidStampBitmap = tarncore::fid::kStampBitmapPath;
constexpr WORD kFidLayout = tarncore::fid::kLayout;
constexpr WORD kFidHalftone = tarncore::fid::kHalftone;
constexpr std::int64_t kLayoutPoster = tarncore::fid::kLayoutValuePoster;  // a stamp is not printed on posters
constexpr WORD kFidAccount = tarncore::fid::kAccountMode;
constexpr WORD kFidMonitor = tarncore::fid::kMonitorUse;
constexpr WORD kFidJobType = tarncore::fid::kJobType;
constexpr WORD kFidJcid = tarncore::fid::kMonitorJob;
constexpr WORD kFidOwnerAccount = tarncore::fid::kOwnerAccountMode;
constexpr WORD kFidComToolMode = 5186;
// Decide accepts these as setting ids: the first tests the number of stored stamps, the other two
// run DecideStampReset, where the third also asks whether the named stamp exists.
constexpr WORD kFidStampPseudo1 = 0x9001;
constexpr WORD kFidStampPseudo2 = 0x9002;
constexpr WORD kFidStampPseudo3 = 0x9003;
// Values of the paper size setting, not setting ids. Both ends belong to the range, so 307 and 310
// conflict with a stamp and 311 does not.
constexpr WORD kStampPaperFirst = 307;
constexpr WORD kStampPaperLast = 310;

// A borrowed pointer that is not freed here. Null and a text of length zero both count as empty.
struct Text {
  const WCHAR* s = nullptr;
  bool Empty() const { return s == nullptr || s[0] == 0; }
};

// 0 with the value, else the read's code.
WORD ReadNumber(const CstSettingsRef* s, WORD id, std::int64_t* out) {
  return cst_ReadSettingNumber(s, nullptr, id, out);
}

WORD ReadText(const CstSettingsRef* s, WORD id, Text* out) {
  FidValueHolder h;
  WORD type = 0;
  std::int32_t size = 0;
  const WORD rc = fid_GetValue(id, s->devmode, s->printerData, &type, &size, &h);
  if (rc != 0) return rc;
  // A setting that does not hold text fails here, so the callers need to look at the return code
  // alone.
  if (type != 6) return kCstFailed;
  out->s = static_cast<const WCHAR*>(h.Pointer());
  return 0;
}

// False for a missing value as well as for one that cst_ReadNumber refuses, so callers treat both
// as no usable number.
bool ItemNumber(const CstItem* item, std::int64_t* out) {
  return item->value != nullptr && cst_ReadNumber(item->type, item->value, out);
}

// True when the named stamp is stored as a bitmap stamp.
bool IsBitmapStamp(HANDLE printer, const WCHAR* name, DddContext* model) {
  if (g_stamps.readStamp == nullptr || name == nullptr) return false;
  BYTE definition[kStampDefinitionSize] = {};
  // A stamp that cannot be read counts as not being a bitmap stamp, so a failed read raises no
  // conflict.
  if (g_stamps.readStamp(printer, name, definition, 0, model) != 1) return false;
  WCHAR first = 0;
  // The first character is enough to tell whether a bitmap path is set. memcpy takes it out of the
  // byte array without relying on alignment.
  std::memcpy(&first, definition + kStampBitmapPathOffset, sizeof first);
  return first != 0;
}

// The decision of one rule.
struct Decision {
  WORD result = kCstOk;  // kCstNotRun: nothing decided
  // Becomes report->kind. Kind 0 is still a decision, that the rule ran and found nothing, and
  // differs from NotRun, which leaves the report alone.
  WORD kind = 0;
  // Settings to put on the list of changed ids; 0 marks an unused slot, which cst_ApplyHardRules
  // skips.
  WORD ids[2] = {0, 0};
  static Decision NotRun() { return Decision{kCstNotRun, 0, {0, 0}}; }
  static Decision Fail() { return Decision{kCstFailed, 0, {0, 0}}; }
  static Decision Kind(WORD k, WORD a = 0, WORD b = 0) { return Decision{kCstOk, k, {a, b}}; }
};

// A conflict is possible only when no value is given. Both settings are read before that test, so
// an unreadable one fails the rule even when a value is present.
Decision DecideStampReset(const CstSettingsRef* s, const CstItem* item, bool pseudo3, HANDLE printer) {
  std::int64_t layout = 0;
  Text name;
  if (ReadNumber(s, kFidLayout, &layout) != 0 || ReadText(s, kFidStampName, &name) != 0) {
    return Decision::Fail();
  }
  if (item->value != nullptr) return Decision::Kind(0);
  bool conflict = layout == kLayoutPoster || name.Empty();
  // The store is asked only once the name is known to be filled. A missing callback counts as a
  // conflict, the same as a stamp that is not found.
  if (pseudo3 && !conflict) {
    conflict = g_stamps.userStampExists == nullptr || g_stamps.userStampExists(printer, name.s, s->model) != 1;
  }
  return conflict ? Decision::Kind(1, kFidPosterTiles, kFidStampName) : Decision::Kind(0);
}

// Reaches a verdict for one setting without touching the report or the lists; cst_ApplyHardRules
// carries it over. Several rules turn on whether a value is given: without one they judge the
// setting itself. NotRun leaves the matter to the model layer.
Decision Decide(HANDLE printer, const CstSettingsRef* s, const CstItem* item, const CstConflictReport* entry) {
  std::int64_t v = 0;
  const bool hasValue = item->value != nullptr;
  switch (item->functionId) {
    case kFidPaperSize:
    case kFidLayout: {
      Text name;
      if (ReadText(s, kFidStampName, &name) != 0) return Decision::Fail();
      bool hit = false;
      // Without a readable number there is no hit. With a stamp name set, paper 308 gives kind 3
      // and names the stamp, while paper 311 gives kind 0.
      if (ItemNumber(item, &v)) {
        hit = item->functionId == kFidPaperSize ? v >= kStampPaperFirst && v <= kStampPaperLast : v == kLayoutPoster;
      }
      return hit && !name.Empty() ? Decision::Kind(3, kFidStampName) : Decision::Kind(0);
    }
    case kFidHalftone: {
      // Dithering needs a later release of the system.
      if (!hasValue) return Decision::Kind(0);
      // The value is read as a 16-bit word below, so other types are turned away before the copy.
      if (item->type != 3) return Decision::Fail();
      WORD w;
      std::memcpy(&w, item->value, 2);
      if (w != tarncore::fid::kHalftoneDithering) return Decision::Kind(0);
      std::uint32_t ignored = 0;
      const int later = utl_IsLaterOsRelease(&ignored);
      if (later < 0) return Decision::Fail();
      // A negative answer was an error and has been dealt with; 0 means the release is not later,
      // which gives kind 1 for the dithering value alone.
      return Decision::Kind(later == 0 ? 1 : 0);
    }
    case kFidStampSelect: {
      if (ReadNumber(s, kFidAccount, &v) != 0) return Decision::Fail();
      if (!hasValue) return Decision::NotRun();
      const auto* name = item->type == 6 ? static_cast<const WCHAR*>(item->value) : nullptr;
      // A value that is not text leaves name null, and IsBitmapStamp then answers false. The
      // conflict exists only while account mode is on.
      if (v != 0 && IsBitmapStamp(printer, name, s->model)) return Decision::Kind(3, kFidAccount);
      // Settles a kind 3 left over from an earlier pass. With NotRun instead,
      // cst_SetValueWithConstraints could restore the incoming report, and the old conflict would
      // stay although it no longer applies.
      if (entry != nullptr && entry->kind == 3) return Decision::Kind(0);
      return Decision::NotRun();
    }
    case kFidAccount: {
      Text bitmap;
      std::int64_t monitor = 0;
      if (ReadText(s, kFidStampBitmap, &bitmap) != 0 || ReadNumber(s, kFidMonitor, &monitor) != 0) {
        return Decision::Fail();
      }
      if (hasValue) {
        // Switching account mode off, or a value that is not a number, cannot raise this conflict.
        if (!ItemNumber(item, &v) || v == 0) return Decision::NotRun();
        // Up to two settings can stand in the way, and n fills the slots in order: the monitor if
        // it is on and its client is in use, then the stamp choice if a bitmap path is set. With
        // neither, the rule makes no decision.
        Decision d = Decision::Kind(3);
        int n = 0;
        if (monitor != 0 && cst_OvmClientInUse(s->model)) d.ids[n++] = kFidMonitor;
        if (!bitmap.Empty()) d.ids[n++] = kFidStampSelect;
        return n == 0 ? Decision::NotRun() : d;
      }
      FidValueHolder h;
      const CfgOverrideSet* overrides = s->model != nullptr ? s->model->overrides : nullptr;
      // Without a value, account mode is blocked only by an enforced, nonzero job type. The order
      // matters: the holder is filled by the second call before its number is looked at.
      if (cfg_IsSettingEnforced(kFidJobType, overrides) && cfg_GetOverrideValue(kFidJobType, overrides, &h, 8) &&
          h.Low32() != 0) {
        return Decision::Kind(15, kFidJobType);
      }
      return Decision::NotRun();
    }
    case kFidMonitor:
      // Here and in the next two cases the number read is not used. The rule fails if the other
      // setting cannot be read and otherwise leaves the decision to the model layer.
      return ReadNumber(s, kFidAccount, &v) != 0 ? Decision::Fail() : Decision::NotRun();
    case 301:
      return ReadNumber(s, 300, &v) != 0 ? Decision::Fail() : Decision::NotRun();
    case 303:
      return ReadNumber(s, 1288, &v) != 0 ? Decision::Fail() : Decision::NotRun();
    case 1284:
      return Decision::Kind(6);
    case 5138:
      return Decision::Kind(0);
    case kFidOwnerAccount: {
      if (ReadNumber(s, kFidComToolMode, &v) != 0) return Decision::Fail();
      int present = 0;
      if (s->model == nullptr || utl_CheckComComponent(&s->model->primary, &present) != 1) return Decision::Fail();
      // Needs all three: no value given, a nonzero kFidComToolMode and the component present. The
      // next case is the counterpart, giving kind 6 when the component is absent.
      return !hasValue && v != 0 && present == 1 ? Decision::Kind(1, kFidComToolMode) : Decision::NotRun();
    }
    case kFidComToolMode: {
      int present = 0;
      if (s->model == nullptr || utl_CheckComComponent(&s->model->primary, &present) != 1) return Decision::Fail();
      return !hasValue && present != 1 ? Decision::Kind(6) : Decision::NotRun();
    }
    case 1286:
    case kFidStampPseudo2:
      return DecideStampReset(s, item, false, printer);
    case kFidStampPseudo3:
      return DecideStampReset(s, item, true, printer);
    case kFidStampPseudo1: {
      int count = 0;
      if (cst_CountStoredStamps(printer, &count, s->model) != 1) return Decision::Fail();
      std::int64_t layout = 0;
      Text name;
      if (ReadNumber(s, kFidAccount, &v) != 0 || ReadNumber(s, kFidLayout, &layout) != 0 ||
          ReadText(s, kFidStampName, &name) != 0) {
        return Decision::Fail();
      }
      // The poster layout is tested before the stamp count, so it gives kind 1 even when the store
      // is full.
      if (!hasValue && layout == kLayoutPoster) return Decision::Kind(1, kFidPosterTiles);
      if (count < kMaxStoredStamps) return Decision::Kind(0);
      // Reached when count is at or above kMaxStoredStamps. Kind 8 is one of the kinds that end
      // the trial run in cst_SetValueWithConstraints.
      return Decision::Kind(8, kFidStampName);
    }
    default:
      return Decision::NotRun();
  }
}

}  // namespace

// The structure is copied, so the caller need not keep it, but the functions it points to must
// stay callable. Null removes the callbacks.
void cst_SetStampStore(const CstStampStore* store) { g_stamps = store != nullptr ? *store : CstStampStore{}; }

// Callers accept nothing but 1 as success, so the 0 for a missing callback makes each rule that
// needs the count fail.
int cst_CountStoredStamps(HANDLE printer, int* count, DddContext* model) {
  if (g_stamps.countStamps == nullptr || count == nullptr) return 0;
  return g_stamps.countStamps(printer, count, model);
}

// Fills the report's involved list from the setting id alone, whether or not a conflict was found.
// This list is separate from the changed ids, which hold what the decision itself named.
void cst_AddRelatedIds(WORD functionId, CstConflictReport* report) {
  if (report == nullptr) return;
  WORD ids[2] = {0, 0};
  switch (functionId) {
    case kFidStampSelect: ids[0] = kFidAccount; break;
    case 1286:
    case kFidStampPseudo1:
    case kFidStampPseudo2:
    case kFidStampPseudo3: ids[0] = kFidPosterTiles, ids[1] = kFidStampName; break;
    case kFidAccount: ids[0] = kFidMonitor, ids[1] = kFidStampSelect; break;
    case kFidOwnerAccount: ids[0] = kFidComToolMode; break;
    default: return;
  }
  for (WORD id : ids) {
    if (id != 0) cst_AddChangedId(id, kCstReportIdCapacity, &report->involved.list);
  }
}

// The report and the list are touched only when a rule has decided. kCstNotRun and a failed rule
// return before that, which lets the caller tell an untouched report from one with kind 0.
WORD cst_ApplyHardRules(HANDLE printer, const CstSettingsRef* settings, const CstItem* item,
                        const CstConflictReport* entry, CstConflictReport* report, ChangedIdList* changed) {
  if (settings == nullptr || item == nullptr || report == nullptr || changed == nullptr) return kCstFailed;
  const Decision d = Decide(printer, settings, item, entry);
  if (d.result != kCstOk) return d.result;
  report->kind = d.kind;
  for (WORD id : d.ids) {
    if (id == 0) continue;
    const WORD rc = cst_AddChangedId(id, kCstInvolvedCapacity, changed);
    if (rc != kCstOk) return rc;
  }
  cst_AddRelatedIds(item->functionId, report);
  return kCstOk;
}

bool cst_OvmClientInUse(DddContext* model) {
  // The probe comes first, so the default value is not fetched when it answers 0.
  if (model == nullptr || ovm_ProbePellic() == 0) return false;
  WORD type = 0;
  std::int32_t size = 0;
  FidValueHolder h;
  if (fid_GetDefaultValue(model, kFidJcid, &type, &size, &h) != 1) return false;
  // The answer is taken before the value is released, since the holder must not be read after
  // that.
  const bool on = type == 1 && h.Low32() != 0;
  fid_FreeDefaultValue(kFidJcid, &h, type);
  return on;
}

// Runs the constraints that the model attaches to the setting or its value. kCstNotRun means that
// nothing was evaluated, because the protected ids do not concern this item or no record was
// found; the caller may then keep its earlier report.
WORD cst_ApplyModelConstraints(int mode, HANDLE printer, const CstSettingsRef* settings, const CstItem* item,
                               const WORD* protectedIds, const CstConflictReport* entry, CstConflictReport* report,
                               ChangedIdList* involved, int valueRecordChoice) {
  if (settings == nullptr || settings->model == nullptr || item == nullptr || report == nullptr) return kCstFailed;
  // The list ends with 0, and a null or empty one sets no limit. Otherwise the layer runs only if
  // the item's own id, or an id involved in the incoming report, is on the list.
  if (protectedIds != nullptr && protectedIds[0] != 0) {
    auto isProtected = [&](WORD id) {
      for (const WORD* p = protectedIds; *p != 0; ++p) {
        if (*p == id) return true;
      }
      return false;
    };
    bool go = isProtected(item->functionId);
    if (entry != nullptr) {
      for (WORD i = 0; i < entry->involved.list.count && !go; ++i) go = isProtected(entry->involved.list.ids[i]);
    }
    if (!go) return kCstNotRun;
  }
  DddContext* m = settings->model;
  int kind = 0;
  void* found = nullptr;
  // Choice 1 looks the record up by the setting id without the value. The item still goes to the
  // evaluation with its value.
  const void* value = valueRecordChoice == 1 ? nullptr : item->value;
  if (ddd_GetItemForValue(1, &m->primary, &m->shared, item->functionId, value, &kind, &found) != 0 ||
      found == nullptr) {
    return kCstNotRun;
  }
  if (kind == 1) {  // the model name, not a record
    ddd_FreeBuffer(found);
    return kCstOk;
  }
  std::unique_ptr<DddRecord> record(static_cast<DddRecord*>(found));
  const WORD k = record->type;
  // Other kinds of record end with kCstOk and not kCstNotRun, so the caller does not bring back
  // its earlier report for them.
  if (k != tarnmodel::kKindDeviceSetting && k != tarnmodel::kKindSetting && k != tarnmodel::kKindDeviceOption &&
      k != tarnmodel::kKindOption) {
    return kCstOk;
  }
  // Two passes differ in the third argument and share the report and the list. The second runs
  // only when the first ends with kCstOk, so it builds on complete results.
  WORD rc = cst_EvaluateConstraints(mode, 1, 0, printer, settings, item, report, record.get(), nullptr, involved);
  if (rc == kCstOk) {
    rc = cst_EvaluateConstraints(mode, 1, 1, printer, settings, item, report, record.get(), nullptr, involved);
  }
  return rc;
}

// Runs the hard rules, then the model layer. The report is input and output: its old content
// guides the rules, and the new findings replace it. *changed receives a malloc block ended by 0,
// which the caller frees, or stays null when no id was collected.
WORD cst_SetValueWithConstraints(int mode, HANDLE printer, DddContext* model, void* devmode, void* printerData,
                                 const WORD* protectedIds, WORD functionId, WORD type, const void* value,
                                 CstConflictReport* report, WORD** changed, int valueRecordChoice) {
  if (changed != nullptr) *changed = nullptr;
  if (model == nullptr || devmode == nullptr || printerData == nullptr || report == nullptr) return kCstFailed;
  // In UI mode a value is preceded by a trial run without one, on a copy of the report. The inner
  // call passes a null value, so it cannot start another trial.
  if (mode == kCstModeUi && value != nullptr) {
    std::unique_ptr<CstConflictReport> copy(cst_NewConflictReport());
    if (copy != nullptr && cst_CopyConflictReport(copy.get(), report) == kCstOk) {
      const WORD rc = cst_SetValueWithConstraints(kCstModeUi, printer, model, devmode, printerData, protectedIds,
                                                  functionId, type, nullptr, copy.get(), changed, valueRecordChoice);
      if (changed != nullptr) {
        // The ids of the trial are dropped, so the real run below starts with *changed null and
        // the block does not leak.
        std::free(*changed);
        *changed = nullptr;
      }
      const WORD k = copy->kind;
      // These kinds end the call: the value is not examined. The caller gets the trial's report
      // with the kind set to 0 and no changed ids. After any other outcome, a failed trial
      // included, the real run follows.
      if (rc == kCstOk && (k == 1 || k == 6 || k == 7 || k == 8)) {
        copy->kind = 0;
        return cst_CopyConflictReport(report, copy.get());
      }
    }
  }
  const CstSettingsRef settings{model, devmode, printerData};
  const CstItem item{functionId, type, value};
  // Keeps the incoming report, because the next step clears the original while Decide still needs
  // its kind and the model layer its involved ids.
  std::unique_ptr<CstConflictReport> entry(cst_NewConflictReport());
  if (entry == nullptr || cst_CopyConflictReport(entry.get(), report) != kCstOk) return kCstNoMemory;
  cst_ClearConflictReport(report);
  if (printer == nullptr) return kCstFailed;
  CstIdRoom<kCstInvolvedCapacity> list;
  const WORD hard = cst_ApplyHardRules(printer, &settings, &item, entry.get(), report, &list.list);
  // kCstNotRun is no error here: it means that no hard rule decided, and the model layer still
  // gets its turn.
  if (hard != kCstOk && hard != kCstNotRun) return hard;
  WORD rc = cst_ApplyModelConstraints(mode, printer, &settings, &item, protectedIds, entry.get(), report, &list.list,
                                      valueRecordChoice);
  if (rc == kCstNotRun) {
    rc = kCstOk;
    // If neither layer decided, the incoming report is put back as it was. If a hard rule did
    // decide, its result stays, even with kind 0.
    if (hard == kCstNotRun && cst_CopyConflictReport(report, entry.get()) != kCstOk) return kCstNoMemory;
  }
  if (rc != kCstOk) return rc;
  if (changed == nullptr || list.list.count == 0) return kCstOk;
  // The setting's own id goes behind the collected ones. Account mode blocked by monitor and
  // stamp, with no ids from the model layer, gives monitor, stamp choice, account mode and 0, so
  // four words are copied.
  WORD add = cst_AddChangedId(functionId, kCstInvolvedCapacity, &list.list);
  if (add == kCstOk) add = cst_AddChangedId(0, kCstInvolvedCapacity, &list.list);  // the terminator
  if (add != kCstOk) return add;
  auto* block = static_cast<WORD*>(std::malloc(list.list.count * sizeof(WORD)));
  if (block == nullptr) return kCstNoMemory;
  std::memcpy(block, list.list.ids, list.list.count * sizeof(WORD));
  *changed = block;
  return kCstOk;
}

// --- carrying out a resolution ---------------------------------------------------------------

WORD cst_ApplyRecordList(int kind7, const CstSettingsRef* settings, ChangedIdList* list, WORD count,
                         const WORD* positions) {
  if (settings == nullptr || settings->model == nullptr || list == nullptr || (count > 0 && positions == nullptr)) {
    return kCstFailed;
  }
  DddContext* m = settings->model;
  // The flag selects which kind of record the positions refer to; all positions of one call belong
  // to the same kind.
  const int kind = kind7 != 0 ? tarnmodel::kKindConstraint : tarnmodel::kKindFollowConstraint;
  // One record that writes is enough: nothing, written, nothing adds up to kCstWritten. An error
  // ends the loop at once, and the targets of earlier records stay applied.
  WORD result = kCstNothingWritten;
  for (WORD i = 0; i < count; ++i) {
    DddRecord* r = nullptr;
    if (ddd_LoadRecord(1, &m->primary, &m->shared, kind, positions[i], &r) != 0 || r == nullptr) return kCstFailed;
    std::unique_ptr<DddRecord> hold(r);
    const WORD rc = cst_ApplyRecordTargets(settings, static_cast<DddConstraintRecord*>(r), list);
    if (rc == kCstWritten) {
      result = kCstWritten;
    } else if (rc != kCstNothingWritten) {
      return rc;
    }
  }
  return result;
}

// Stops at the first failure without undoing the items already set. An id joins the list only
// after its value was stored, so the list does not name a setting that was not written.
WORD cst_SetItems(const CstSettingsRef* settings, ChangedIdList* list, WORD count, const CstItem* items) {
  if (settings == nullptr || list == nullptr || (count > 0 && items == nullptr)) return kCstFailed;
  if (count == 0) return kCstNothingWritten;
  for (WORD i = 0; i < count; ++i) {
    WORD rc = cst_SetItemValue(settings, &items[i]);
    if (rc == kCstOk) rc = cst_AddChangedId(items[i].functionId, kCstTargetCapacity, list);
    if (rc != kCstOk) return rc;
  }
  return kCstWritten;
}

// Returns its own codes and not the kCst ones: 1 as soon as a setting gives kind 1, 0 if none
// does, 2 on an error. Each setting is checked without a value and with a fresh report, so one
// result cannot influence the next.
WORD cst_ChangesRaiseKind1(HANDLE printer, const CstSettingsRef* settings, const WORD* ids, WORD count) {
  if (settings == nullptr || (count > 0 && ids == nullptr)) return 2;
  for (WORD i = 0; i < count; ++i) {
    std::unique_ptr<CstConflictReport> fresh(cst_NewConflictReport());
    if (fresh == nullptr) return 2;
    if (cst_SetValueWithConstraints(kCstModeAll, printer, settings->model, settings->devmode, settings->printerData,
                                    nullptr, ids[i], 0, nullptr, fresh.get(), nullptr, 0) != kCstOk) {
      return 2;
    }
    if (fresh->kind == 1) return 1;
  }
  return 0;
}

// Releases texts, item values and the item array, then resets the offer. It therefore suits a
// half-built offer and can be called again on the same one.
void cst_FreeResolutionOffer(CstResolutionOffer* offer) {
  if (offer == nullptr) return;
  std::free(offer->firstText);
  std::free(offer->secondText);
  // The offer owns the values as heap blocks although CstItem shows them as const, hence the cast.
  // They must go before the array that holds their pointers.
  for (WORD i = 0; offer->items != nullptr && i < offer->itemCount; ++i) std::free(const_cast<void*>(offer->items[i].value));
  std::free(offer->items);
  *offer = CstResolutionOffer{};
}

// --- resolution offers ---------------------------------------------------------------------

namespace {

// Builds an offer; on failure everything built so far is freed.
class OfferBuilder {
 public:
  // The offer is borrowed and must be empty, because Texts and Items overwrite its pointers
  // without freeing them. There is no destructor doing the cleanup; it happens through Fail.
  explicit OfferBuilder(CstResolutionOffer* offer) : offer_(offer) {}

  // Both texts are "first: second" lines (format 706).
  WORD Texts(const WCHAR* name, const WCHAR* first, const WCHAR* second) {
    const HMODULE module = utl_GetResourceModule();
    const tarncore::FormatArg a[] = {name, first};
    const tarncore::FormatArg b[] = {name, second};
    // Capacity 0 selects the default size. If the second text fails, Fail releases the first one
    // as well.
    if (!cst_LoadFormattedString(module, &offer_->firstText, 0, kIdsSettingLine, a) ||
        !cst_LoadFormattedString(module, &offer_->secondText, 0, kIdsSettingLine, b)) {
      return Fail(kCstFailed);
    }
    return kCstOk;
  }
  WORD Resources(UINT name, UINT first, UINT second) {
    const HMODULE module = utl_GetResourceModule();
    const std::u16string n = LoadResourceText(module, name), f = LoadResourceText(module, first),
                         t = LoadResourceText(module, second);
    // A missing resource is caught before formatting, so no line with a blank half is offered.
    if (n.empty() || f.empty() || t.empty()) return Fail(kCstFailed);
    return Texts(n.c_str(), f.c_str(), t.c_str());
  }
  // Items of `type` whose values are zeroed heap blocks of `size` bytes:
  // empty texts, or the number 0.
  WORD Items(std::initializer_list<WORD> ids, WORD type, std::size_t size) {
    offer_->items = static_cast<CstItem*>(std::calloc(ids.size(), sizeof(CstItem)));
    if (offer_->items == nullptr) return Fail(kCstNoMemory);
    for (WORD id : ids) {
      void* value = std::calloc(1, size);
      if (value == nullptr) return Fail(kCstNoMemory);
      // The count rises only once the value exists, so a failure halfway frees exactly the blocks
      // made so far.
      offer_->items[offer_->itemCount++] = CstItem{id, type, value};
    }
    return kCstOk;
  }
  WORD Fail(WORD code) {
    cst_FreeResolutionOffer(offer_);
    return code;
  }

 private:
  CstResolutionOffer* offer_;
};

// Clears the stamp's name, text and bitmap path.
WORD StampOffer(CstResolutionOffer* offer, const WCHAR* stampName) {
  OfferBuilder b(offer);
  const HMODULE module = utl_GetResourceModule();
  const std::u16string name = LoadResourceText(module, kIdsStampSelectName);
  const std::u16string none = LoadResourceText(module, kIdsStampOfferNone);
  if (name.empty() || none.empty()) return b.Fail(kCstFailed);
  WORD rc = b.Texts(name.c_str(), stampName, none.c_str());
  // The block is zeroed, so its first character is already the terminator and the item reads as an
  // empty text.
  constexpr std::size_t kEmptyTextBytes = 8;
  if (rc == kCstOk) rc = b.Items({kFidStampName, kFidStampText, kFidStampBitmap}, 6, kEmptyTextBytes);
  return rc;
}

// Turns the document monitor off.
WORD MonitorOffer(CstResolutionOffer* offer) {
  OfferBuilder b(offer);
  WORD rc = b.Resources(kIdsMonitorOffer, kIdsMonitorOfferKeep, kIdsMonitorOfferOff);
  if (rc == kCstOk) rc = b.Items({kFidMonitor}, 1, sizeof(DWORD));
  return rc;
}

// Turns account mode off.
WORD AccountOffer(CstResolutionOffer* offer, const CstSettingsRef* s) {
  OfferBuilder b(offer);
  const HMODULE module = utl_GetResourceModule();
  // The texts show the setting switched on and switched off, while the single item carries the
  // zero that switches it off. The buffers and numbers are local, which is enough because Texts
  // makes its own formatted copies.
  const DWORD on = 1, off = 0;
  WCHAR name[kValueTextChars] = {}, first[kValueTextChars] = {}, second[kValueTextChars] = {};
  if (!cst_FormatValueText(0, module, s, name, kFidAccount, nullptr, nullptr) ||
      !cst_FormatValueText(0, module, s, first, kFidAccount, &on, nullptr) ||
      !cst_FormatValueText(0, module, s, second, kFidAccount, &off, nullptr)) {
    return b.Fail(kCstFailed);
  }
  WORD rc = b.Texts(name, first, second);
  if (rc == kCstOk) rc = b.Items({kFidAccount}, 1, sizeof(DWORD));
  return rc;
}

}  // namespace

// kCstOk with an empty offer means that there is no conflict, so the caller must look at the offer
// and not just the code. A filled offer belongs to the caller and goes back through
// cst_FreeResolutionOffer. Nothing is written to the settings here.
WORD cst_GetHardRuleMessage(HANDLE printer, const CstSettingsRef* settings, const CstItem* item,
                            CstResolutionOffer* offer) {
  if (offer == nullptr) return kCstFailed;
  *offer = CstResolutionOffer{};
  if (settings == nullptr || item == nullptr) return kCstFailed;
  const CstSettingsRef* s = settings;
  std::int64_t v = 0;
  // Text counts as a value too, since the stamp choice arrives as type 6; the numeric rules below
  // use v.
  const bool hasValue = ItemNumber(item, &v) || (item->value != nullptr && item->type == 6);
  Text stamp;
  std::int64_t account = 0, monitor = 0;
  switch (item->functionId) {
    case kFidPaperSize:
    case kFidPosterTiles:
    case kFidLayout: {
      if (ReadText(s, kFidStampName, &stamp) != 0) return kCstFailed;
      bool hit = !stamp.Empty();
      // For the poster tiles a stamp name is enough. Paper size and layout also need a value that
      // conflicts, the same test as in Decide.
      if (item->functionId == kFidPaperSize) hit = hit && hasValue && v >= kStampPaperFirst && v <= kStampPaperLast;
      if (item->functionId == kFidLayout) hit = hit && hasValue && v == kLayoutPoster;
      return hit ? StampOffer(offer, stamp.s) : kCstOk;
    }
    case kFidStampSelect: {
      if (!hasValue || item->type != 6) return kCstOk;
      if (ReadNumber(s, kFidAccount, &account) != 0) return kCstFailed;
      const auto* name = static_cast<const WCHAR*>(item->value);
      return account != 0 && IsBitmapStamp(printer, name, s->model) ? AccountOffer(offer, s) : kCstOk;
    }
    case kFidMonitor:
      if (!hasValue) return kCstOk;
      if (ReadNumber(s, kFidAccount, &account) != 0) return kCstFailed;
      // All three must hold: the client is in use, account mode is on and the monitor is being
      // switched on. The offer then gives up account mode, not the monitor.
      return cst_OvmClientInUse(s->model) && account != 0 && v != 0 ? AccountOffer(offer, s) : kCstOk;
    case kFidAccount: {
      if (!hasValue) return kCstOk;
      Text bitmap;
      if (ReadNumber(s, kFidMonitor, &monitor) != 0 || ReadText(s, kFidStampBitmap, &bitmap) != 0) return kCstFailed;
      WORD rc = kCstOk;
      if (cst_OvmClientInUse(s->model) && v != 0 && monitor != 0) rc = MonitorOffer(offer);
      // When both conflicts exist, the stamp is the one that is offered; the monitor offer
      // survives only without a bitmap path.
      if (rc == kCstOk && v != 0 && !bitmap.Empty()) {
        // The stamp offer replaces the monitor offer.
        if (ReadText(s, kFidStampName, &stamp) != 0) {
          // A monitor offer may already be built, and a failed call must not leave it behind.
          cst_FreeResolutionOffer(offer);
          return kCstFailed;
        }
        // The builder in StampOffer writes new pointers over the old ones, so the monitor offer
        // has to be released first or its blocks would leak.
        cst_FreeResolutionOffer(offer);
        rc = StampOffer(offer, stamp.s != nullptr ? stamp.s : u"");
      }
      return rc;
    }
    default:
      return kCstFailed;  // no rule for this setting
  }
}
