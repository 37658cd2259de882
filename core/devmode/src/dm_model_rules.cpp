// The model's rules applied to a whole DEVMODE: the settings that follow
// from others (and those a combination forbids) are brought in line the way
// the sheet brings them in line when the user changes a setting, so that a
// DEVMODE that never passed through the sheet prints what the model allows.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "dm_internal.h"
#include "tarncore/core_base.h"
#include "tarncore/messages.h"
#include "tarncst/cst_apply.h"
#include "tarncst/cst_messages.h"
#include "tarncst/cst_rules.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/devmode.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_format.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"

using namespace tarndevmode;

namespace {

// Rounds of the walk before the rules count as never settling (a rule
// that undoes another).
constexpr int kMaxRounds = 8;

// A DEVMODE names a custom paper slot by its spooler form's number (as any
// form that is not built in), while the model's rules name the slot by its
// own paper. While one lives the settings name the model's paper, as the
// sheet's pages name it, so that the paper's rules fire whichever DEVMODE
// or choice brought it; the form's number is put back afterwards unless a
// rule chose another paper. A slot is judged at the size of its form, the
// size it prints at (and the one the sheets show), whatever size a settings
// block not yet saved by the custom paper dialog holds for it.
class ModelPaperNamed {
 public:
  ModelPaperNamed(HANDLE printer, DddContext* context, const CstSettingsRef* s) : s_(s) {
    if (!ReadNumber(kFidDmPaperSize, s->devmode, s->printerData, &given_) ||
        cst_MapFormToModelPaper(printer, s) != tarncst::kCstOk ||
        !ReadNumber(kFidDmPaperSize, s->devmode, s->printerData, &named_))
      return;
    changed_ = named_ != given_;
    if (utl_IsCustomPaperCode(static_cast<DWORD>(named_))) LaySlotSize(printer, context);
  }
  ~ModelPaperNamed() {
    for (const auto& [id, value] : slotSize_) WriteNumber(id, s_->devmode, s_->printerData, value);
    std::int64_t now = 0;
    if (changed_ && ReadNumber(kFidDmPaperSize, s_->devmode, s_->printerData, &now) && now == named_)
      WriteNumber(kFidDmPaperSize, s_->devmode, s_->printerData, given_);
  }
  ModelPaperNamed(const ModelPaperNamed&) = delete;
  ModelPaperNamed& operator=(const ModelPaperNamed&) = delete;

 private:
  void LaySlotSize(HANDLE printer, DddContext* context) {
    const WORD slot = utl_CustomPaperSlot(static_cast<DWORD>(named_));
    WCHAR name[32] = {};
    if (!utl_FormatCustomPaperName(slot, name, 32)) return;
    FidPaper wanted, form;
    wanted.name = name;
    const bool found = fid_FindFormByNameOrIndex(context, s_->devmode, s_->printerData, printer, kPaperMatchByName,
                                                 &wanted, &form);
    wanted.name = nullptr;  // the caller's buffer
    const std::pair<std::uint16_t, std::int64_t> sizes[] = {
        {static_cast<std::uint16_t>(tarncst::kFidCustomWidthBase + slot), form.width},
        {static_cast<std::uint16_t>(tarncst::kFidCustomLengthBase + slot), form.length}};
    fid_FreePaper(&form);
    if (!found) return;
    for (const auto& [id, size] : sizes) {
      std::int64_t held = 0;
      if (!ReadNumber(id, s_->devmode, s_->printerData, &held)) return;
      if (held == size) continue;
      if (!WriteNumber(id, s_->devmode, s_->printerData, size)) return;
      slotSize_.emplace_back(id, held);
    }
  }

  const CstSettingsRef* s_;
  std::int64_t given_ = 0, named_ = 0;
  bool changed_ = false;
  std::vector<std::pair<std::uint16_t, std::int64_t>> slotSize_;  // what the block held
};

// Both records, to tell which settings a rule changed.
struct Snapshot {
  std::vector<std::uint8_t> devmode, printerData;
  Snapshot(const void* dm, const void* pd)
      : devmode(static_cast<const std::uint8_t*>(dm), static_cast<const std::uint8_t*>(dm) + tarndm::kDriverDevmodeSize),
        printerData(static_cast<const std::uint8_t*>(pd),
                    static_cast<const std::uint8_t*>(pd) + tarndm::kPrinterDataSize) {}
  bool Same(const void* dm, const void* pd) const {
    return std::memcmp(devmode.data(), dm, devmode.size()) == 0 &&
           std::memcmp(printerData.data(), pd, printerData.size()) == 0;
  }
};

// The targets of `record` whose value the record changed.
std::vector<std::uint16_t> ChangedTargets(const DddConstraintRecord& record, Snapshot& before, void* devmode,
                                          void* printerData) {
  std::vector<std::uint16_t> ids;
  for (const DddTypedEntry& target : record.targets) {
    const std::uint16_t id = target.functionId;
    std::int64_t was = 0, is = 0;
    const bool readWas = ReadNumber(id, before.devmode.data(), before.printerData.data(), &was);
    const bool readIs = ReadNumber(id, devmode, printerData, &is);
    if (readWas != readIs || was != is) ids.push_back(id);
  }
  return ids;
}

// Applies the fired records of one list; false when one cannot be read or
// written.
bool ApplyFired(const CstSettingsRef* s, int kind, const ChangedIdList& fired, std::vector<DmRuleChange>* changes) {
  for (WORD i = 0; i < fired.count; ++i) {
    DddRecord* loaded = nullptr;
    if (ddd_LoadRecord(1, &s->model->primary, &s->model->shared, kind, fired.ids[i], &loaded) != 0 ||
        loaded == nullptr)
      return false;
    std::unique_ptr<DddRecord> hold(loaded);
    const auto& record = *static_cast<DddConstraintRecord*>(loaded);
    Snapshot before(s->devmode, s->printerData);
    const WORD rc = cst_ApplyRecordTargets(s, &record, nullptr);
    if (rc != tarncst::kCstWritten && rc != tarncst::kCstNothingWritten) return false;
    if (before.Same(s->devmode, s->printerData)) continue;
    DmRuleChange change;
    change.settings = ChangedTargets(record, before, s->devmode, s->printerData);
    if (record.text.s != nullptr) change.text = record.text.s;
    if (changes != nullptr) changes->push_back(std::move(change));
  }
  return true;
}

// Every setting the model describes with options, its stored value judged
// against the others: `fired` gets the setting and the report of the
// records its value fires, and answers false to stop the walk. False when
// a record cannot be read or `fired` stopped it (*stopped then true).
template <typename Fired>
bool WalkSettings(HANDLE printer, const CstSettingsRef* s, Fired fired, bool* stopped = nullptr,
                  int mode = tarncst::kCstModeSecond) {
  std::unique_ptr<CstConflictReport, ReportDeleter> report(cst_NewConflictReport());
  if (!report) return false;
  for (std::uint32_t group = 0; group < tarndefaults::kGroupCount; ++group) {
    const tarndefaults::FidAttribute* entries = nullptr;
    std::uint16_t count = 0;
    if (!fid_GetGroup(group, &entries, &count, nullptr)) return false;
    for (std::uint16_t i = 0; i < count; ++i) {
      const std::uint16_t id = entries[i].id;
      if (!dm_ModelListsOptions(s->model, id)) continue;
      CstStoredValue stored;
      if (cst_ReadStoredValue(s, id, &stored) != tarndm::kDmaOk) continue;  // not held by these records
      cst_ClearConflictReport(report.get());
      const CstItem item{id, stored.type, stored.Address()};
      const WORD rc = cst_ApplyModelConstraints(mode, printer, s, &item, nullptr, nullptr, report.get(), nullptr, 0);
      if (rc == tarncst::kCstNotRun) continue;
      if (rc != tarncst::kCstOk) return false;
      if (!fired(id, *report)) {
        if (stopped != nullptr) *stopped = true;
        return false;
      }
    }
  }
  return true;
}

// One pass over every setting the model describes; false on a failure.
bool ApplyOnce(HANDLE printer, const CstSettingsRef* s, std::vector<DmRuleChange>* changes) {
  return WalkSettings(printer, s, [&](std::uint16_t, const CstConflictReport& report) {
    return ApplyFired(s, tarnmodel::kKindConstraint, report.fired7.list, changes) &&
           ApplyFired(s, tarnmodel::kKindFollowConstraint, report.fired8.list, changes);
  });
}

// The text the sheet shows when a change fires the refusing record: the
// setting, its value and the settings that conflict. Empty when it cannot
// be made.
std::u16string SheetConflictText(const CstSettingsRef* s, const DmRuleRefusal& refusal) {
  const CstItem item{refusal.setting, 0, nullptr};
  CstConflictReport report;
  report.kind = refusal.kind;
  WCHAR* built = nullptr;
  std::u16string text;
  if (cst_AddReportRecordNumber(0, &report, refusal.position) == tarncst::kCstOk &&
      cst_BuildRecordConflictText(&built, false, utl_GetResourceModule(), s, &item, nullptr, nullptr, nullptr, nullptr,
                                  &report, nullptr) &&
      built != nullptr)
    text = built;
  std::free(built);
  return text;
}

// What refuses `id`: the fired record at `position`.
void FillRefusal(const CstSettingsRef* s, std::uint16_t id, WORD position, const DddConstraintRecord& record,
                 DmRuleRefusal* refusal) {
  *refusal = DmRuleRefusal{};
  refusal->setting = id;
  for (const DddConditionEntry& c : record.conditions)
    if (c.entry.functionId != id && std::find(refusal->conditions.begin(), refusal->conditions.end(),
                                              c.entry.functionId) == refusal->conditions.end())
      refusal->conditions.push_back(c.entry.functionId);
  refusal->position = position;
  refusal->kind = record.value & tarncst::kCstFlagKindMask;
  if (record.text.s != nullptr) refusal->text = record.text.s;
  if (refusal->text.empty()) refusal->text = SheetConflictText(s, *refusal);
}

// The kind-7 record at `position`; null when it cannot be read.
std::unique_ptr<DddRecord> LoadConstraint(DddContext* context, WORD position) {
  DddRecord* loaded = nullptr;
  if (ddd_LoadRecord(1, &context->primary, &context->shared, tarnmodel::kKindConstraint, position, &loaded) != 0)
    return nullptr;
  return std::unique_ptr<DddRecord>(loaded);
}

}  // namespace

int dm_ValueOfferedOnPrinter(HANDLE printer, DddContext* context, std::uint16_t id, void* devmode, void* printerData,
                             std::uint16_t mode) {
  if (id != kFidDmPaperSize || devmode == nullptr) return dm_ValueOffered(context, id, devmode, printerData, mode);
  if (dm_ValueOffered(context, id, devmode, printerData, mode)) return 1;
  std::vector<std::uint8_t> named(static_cast<const std::uint8_t*>(devmode),
                                  static_cast<const std::uint8_t*>(devmode) + tarndm::kDriverDevmodeSize);
  const CstSettingsRef settings{context, named.data(), printerData};
  std::int64_t given = 0, paper = 0;
  if (!ReadNumber(id, named.data(), printerData, &given) || cst_MapFormToModelPaper(printer, &settings) != tarncst::kCstOk ||
      !ReadNumber(id, named.data(), printerData, &paper) || paper == given)
    return 0;
  return dm_ValueOffered(context, id, named.data(), printerData, mode);
}

int dm_ApplyModelRules(HANDLE printer, DddContext* context, void* devmode, void* printerData,
                       std::vector<DmRuleChange>* changes) {
  if (context == nullptr || devmode == nullptr || printerData == nullptr) return 0;
  const CstSettingsRef settings{context, devmode, printerData};
  const ModelPaperNamed paper(printer, context, &settings);
  for (int round = 0; round < kMaxRounds; ++round) {
    const Snapshot before(devmode, printerData);
    if (!ApplyOnce(printer, &settings, changes)) return 0;
    if (before.Same(devmode, printerData)) return 1;
  }
  return 0;
}

int dm_FindRefusingRule(HANDLE printer, DddContext* context, void* devmode, void* printerData,
                        DmRuleRefusal* refusal) {
  if (context == nullptr || devmode == nullptr || printerData == nullptr || refusal == nullptr) return 0;
  const CstSettingsRef settings{context, devmode, printerData};
  const ModelPaperNamed paper(printer, context, &settings);
  bool failed = false;
  bool stopped = false;
  // Only kind-7 records refuse; kind-8 records follow from a value.
  const bool walked = WalkSettings(
      printer, &settings,
      [&](std::uint16_t id, const CstConflictReport& report) {
        for (WORD i = 0; i < report.fired7.list.count; ++i) {
          const WORD position = report.fired7.list.ids[i];
          const std::unique_ptr<DddRecord> loaded = LoadConstraint(context, position);
          if (!loaded) {
            failed = true;
            return false;
          }
          const auto& record = *static_cast<DddConstraintRecord*>(loaded.get());
          const WORD kind = record.value & tarncst::kCstFlagKindMask;
          if (!record.targets.empty() || !tarncst::KindRefusesChange(kind)) continue;
          FillRefusal(&settings, id, position, record, refusal);
          return false;
        }
        return true;
      },
      &stopped);
  if (walked) return 1;
  return stopped && !failed ? 2 : 0;
}

int dm_FindRefusedChoice(HANDLE printer, DddContext* context, void* devmode, void* printerData,
                         std::uint16_t* setting, CstConflictReport* report) {
  if (context == nullptr || devmode == nullptr || printerData == nullptr || setting == nullptr || report == nullptr)
    return 0;
  const CstSettingsRef settings{context, devmode, printerData};
  const ModelPaperNamed paper(printer, context, &settings);
  bool stopped = false;
  bool kept = false;
  // Judged as a control judges a choice (every record, whatever its
  // evaluation mode), keeping the report of the first one refused.
  const bool walked = WalkSettings(
      printer, &settings,
      [&](std::uint16_t id, const CstConflictReport& fired) {
        if (!tarncst::KindShowsRefusal(fired.kind)) return true;
        *setting = id;
        kept = cst_CopyConflictReport(report, &fired) == tarncst::kCstOk;
        return false;
      },
      &stopped, tarncst::kCstModeAll);
  if (walked) return 1;
  return stopped && kept ? 2 : 0;
}

int dm_FindRefusedSetting(HANDLE printer, DddContext* context, void* devmode, void* printerData,
                          const std::vector<std::uint16_t>& ids, DmRuleRefusal* refusal) {
  if (context == nullptr || devmode == nullptr || printerData == nullptr || refusal == nullptr) return 0;
  const CstSettingsRef settings{context, devmode, printerData};
  const ModelPaperNamed paper(printer, context, &settings);
  std::unique_ptr<CstConflictReport, ReportDeleter> report(cst_NewConflictReport());
  if (!report) return 0;
  for (const std::uint16_t id : ids) {
    if (!dm_ModelListsOptions(context, id)) continue;
    CstStoredValue stored;
    if (cst_ReadStoredValue(&settings, id, &stored) != tarndm::kDmaOk) continue;
    cst_ClearConflictReport(report.get());
    // Judged as a control judges a choice: every record, whatever its
    // evaluation mode. Each fired record by its own kind, since a record
    // that only moves another setting outranks one that refuses.
    const CstItem item{id, stored.type, stored.Address()};
    const WORD rc =
        cst_ApplyModelConstraints(tarncst::kCstModeAll, printer, &settings, &item, nullptr, nullptr, report.get(),
                                  nullptr, 0);
    if (rc == tarncst::kCstNotRun) continue;
    if (rc != tarncst::kCstOk) return 0;
    const ChangedIdList& fired = report->fired7.list;
    for (WORD i = 0; i < fired.count; ++i) {
      const std::unique_ptr<DddRecord> loaded = LoadConstraint(context, fired.ids[i]);
      if (!loaded) return 0;
      const auto& record = *static_cast<DddConstraintRecord*>(loaded.get());
      if (!tarncst::KindShowsRefusal(record.value & tarncst::kCstFlagKindMask)) continue;
      FillRefusal(&settings, id, fired.ids[i], record, refusal);
      return 2;
    }
  }
  return 1;
}

int dm_FollowSheetChoices(HANDLE printer, DddContext* context, const void* before, void* devmode,
                          void* printerData, const std::vector<DmChoice>& choices) {
  if (context == nullptr || before == nullptr || devmode == nullptr || printerData == nullptr) return 0;
  const auto* first = static_cast<const std::uint8_t*>(before);
  std::vector<std::uint8_t> made(first, first + tarndm::kDriverDevmodeSize);
  const CstSettingsRef settings{context, made.data(), printerData};
  // Only the settings the choices make are copied out: the paper is named
  // here as the model names it (a paper it cannot name stays as given).
  cst_MapFormToModelPaper(printer, &settings);
  std::unique_ptr<CstConflictReport, ReportDeleter> report(cst_NewConflictReport());
  if (!report) return 0;
  std::vector<std::uint16_t> followed;
  for (const DmChoice& choice : choices) {
    CstStoredValue stored;
    if (cst_ReadStoredValue(&settings, choice.id, &stored) != tarndm::kDmaOk) return 0;
    tarncore::FidValueHolder value;
    value.SetRaw(static_cast<std::uint64_t>(choice.value));
    const CstItem item{choice.id, stored.type, value.bytes};
    cst_ClearConflictReport(report.get());
    const WORD rc = cst_ApplyModelConstraints(tarncst::kCstModeAll, printer, &settings, &item, nullptr, nullptr,
                                              report.get(), nullptr, 0);
    if (rc != tarncst::kCstOk && rc != tarncst::kCstNotRun) return 0;
    if (!WriteNumber(choice.id, made.data(), printerData, choice.value)) return 0;
    if (choice.id == kFidDmPaperSize) cst_MapFormToModelPaper(printer, &settings);
    const ChangedIdList& fired = report->fired7.list;
    for (WORD i = 0; i < fired.count; ++i) {
      const std::unique_ptr<DddRecord> loaded = LoadConstraint(context, fired.ids[i]);
      if (!loaded) return 0;
      const auto& record = *static_cast<DddConstraintRecord*>(loaded.get());
      if ((record.value & tarncst::kCstFlagSkipMode2) == 0) continue;  // the whole-DEVMODE checks apply it
      const WORD applied = cst_ApplyRecordTargets(&settings, &record, nullptr);
      if (applied != tarncst::kCstWritten && applied != tarncst::kCstNothingWritten) return 0;
      for (const DddTypedEntry& target : record.targets)
        if (std::find(followed.begin(), followed.end(), target.functionId) == followed.end())
          followed.push_back(target.functionId);
    }
  }
  for (const std::uint16_t id : followed) {
    std::int64_t value = 0;
    if (!ReadNumber(id, made.data(), printerData, &value) || !WriteNumber(id, devmode, printerData, value)) return 0;
  }
  return 1;
}
