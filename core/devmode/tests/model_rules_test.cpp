// The model's rules over whole settings: every rule of the sample that
// refuses a pair judges the pair whichever of its settings is chosen last.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <memory>
#include <optional>
#include <vector>

#include "devmode_fixture.h"
#include "tarncore/fid.h"
#include "tarncore/setting_ids.h"
#include "tarncore/core_base.h"
#include "tarncore/messages.h"
#include "tarncst/cst_engine.h"
#include "tarncst/cst_messages.h"
#include "tarncst/cst_rules.h"
#include "tarndevmode/devmode.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_format.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/form_db.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winspool.h"

namespace dmtest {
namespace {

using RuleTest = DevmodeTest;

// The sample's finisher (a device option of the printer).
constexpr WORD kFinisher = 0x1002;

bool Holds(BYTE comparison, std::int64_t listed, std::int64_t current) {
  switch (comparison) {
    case tarncst::kCmpEqual0:
    case tarncst::kCmpEqual: return listed == current;
    case tarncst::kCmpNotEqual: return listed != current;
    default: return false;
  }
}

struct Loaded {
  std::unique_ptr<DddRecord> record;
  const DddConstraintRecord& Rule() const { return *static_cast<const DddConstraintRecord*>(record.get()); }
};

class PairTest : public RuleTest {
 protected:
  std::optional<Loaded> Rule(WORD position) {
    DddRecord* r = nullptr;
    if (ddd_LoadRecord(1, &model_->primary, &model_->shared, tarnmodel::kKindConstraint, position, &r) != 0 ||
        r == nullptr)
      return std::nullopt;
    return Loaded{std::unique_ptr<DddRecord>(r)};
  }
  // The option values of a setting, each with the kind-7 records its value
  // record lists; empty for a setting of no options.
  std::vector<std::pair<std::int64_t, std::vector<WORD>>> Options(WORD setting, int* kind) {
    std::vector<std::pair<std::int64_t, std::vector<WORD>>> values;
    for (WORD n = 1;; ++n) {
      DddRecord* option = nullptr;
      if (ddd_GetOptionItem(1, &model_->primary, &model_->shared, setting, n, kind, &option) != 0 ||
          option == nullptr)
        break;
      std::unique_ptr<DddRecord> hold(option);
      const auto* o = static_cast<const DddOptionRecord*>(option);
      std::int64_t v = 0;
      if (cst_ReadNumber(o->value.type, o->value.data, &v)) values.emplace_back(v, o->constraints7);
    }
    return values;
  }
  WORD TypeOf(WORD id) {
    tarncore::FidValueHolder h;
    WORD type = 0;
    std::int32_t size = 0;
    fid_GetValue(id, devmode_.data(), printerData_.data(), &type, &size, &h);
    return type;
  }
  // Whether the printer's settings block holds the setting (the printer's,
  // not the document's).
  bool IsPrinters(WORD id) {
    tarncore::FidValueHolder h;
    WORD type = 0;
    std::int32_t size = 0;
    return fid_GetValue(id, nullptr, printerData_.data(), &type, &size, &h) == 0;
  }
  int Judge(WORD id, tarndevmode::DmRuleRefusal* refusal) {
    return dm_FindRefusedSetting(printer_, model_, devmode_.data(), printerData_.data(), {id}, refusal);
  }
  // The settings the sheet's message names as the reasons why the stored
  // value of `setting` is refused, as it would be chosen now (the
  // conflicting settings of every record it fires); false when the list
  // cannot be made.
  bool SheetReasons(WORD setting, std::vector<WORD>* listed, std::u16string* list) {
    std::unique_ptr<CstConflictReport, void (*)(CstConflictReport*)> report(cst_NewConflictReport(),
                                                                           cst_FreeConflictReport);
    const CstSettingsRef settings{model_, devmode_.data(), printerData_.data()};
    CstStoredValue stored;
    if (!report || cst_ReadStoredValue(&settings, setting, &stored) != 0 ||
        cst_SetValueWithConstraints(tarncst::kCstModeAll, printer_, model_, devmode_.data(), printerData_.data(),
                                    nullptr, setting, stored.type, stored.Address(), report.get(), nullptr,
                                    0) != tarncst::kCstOk)
      return false;
    const CstItem item{setting, stored.type, stored.Address()};
    return cst_AppendSubConditionList(list, utl_GetResourceModule(), &settings, &item, report.get(), listed,
                                      nullptr);
  }
  // The sheet's message for `setting` names `partner` as its reason (the
  // page layout standing for the booklet box, which it follows).
  void ExpectNamedAsReason(WORD setting, WORD partner) {
    std::vector<WORD> listed;
    std::u16string list;
    ASSERT_TRUE(SheetReasons(setting, &listed, &list));
    const auto names = [&](WORD id) { return std::find(listed.begin(), listed.end(), id) != listed.end(); };
    EXPECT_TRUE(names(partner) || (partner == tarncore::fid::kBookletBox && names(tarncore::fid::kLayout)))
        << setting << " refused naming " << Narrow(list.c_str());
  }
  // A rule whose check decides (a paper against the range of the source its
  // condition reads): for each value of the condition's setting beside
  // which the check refuses the trigger's value, the trigger chosen last is
  // refused by this rule, and the message names that setting first (what
  // the paper conflicts with). 1 when some value was refused.
  std::size_t JudgeCheckedPair(WORD p, const DddConstraintRecord& rule) {
    const DddTypedEntry& condition = rule.conditions[0].entry;
    const WORD trigger = rule.head.functionId, other = condition.functionId;
    std::int64_t listed = 0;
    if (trigger == other || !cst_ReadNumber(condition.value.type, condition.value.data, &listed)) return 0;
    int triggerKind = 0, otherKind = 0;
    const auto triggerValues = Options(trigger, &triggerKind);
    const auto t = std::find_if(triggerValues.begin(), triggerValues.end(), [p](const auto& v) {
      return std::find(v.second.begin(), v.second.end(), p) != v.second.end();
    });
    if (t == triggerValues.end()) return 0;
    std::size_t refused = 0;
    for (const auto& c : Options(other, &otherKind)) {
      if (!Holds(condition.comparison, listed, c.first)) continue;
      SCOPED_TRACE(testing::Message() << "rule " << p << ": " << trigger << " = " << t->first << " beside " << other
                                      << " = " << c.first);
      BuildDefaults();
      Set(other, TypeOf(other), c.first);
      Set(trigger, TypeOf(trigger), t->first);
      tarndevmode::DmRuleRefusal refusal;
      if (Get(trigger) != t->first || Get(other) != c.first || Judge(trigger, &refusal) != 2 || refusal.position != p)
        continue;
      EXPECT_FALSE(refusal.text.empty());
      ExpectNamedAsReason(trigger, other);
      std::vector<WORD> listedIds;
      std::u16string list;
      EXPECT_TRUE(SheetReasons(trigger, &listedIds, &list)) << p;
      EXPECT_TRUE(!listedIds.empty() && listedIds.front() == other)
          << trigger << " refused naming first " << Narrow(list.c_str());
      refused = 1;
    }
    return refused;
  }
};

// For every rule that refuses a choice beside another setting's value (a
// trigger and one condition, both settings the sheets offer), the pair is
// refused whichever setting is judged: the trigger's value beside the
// condition's, and the condition's value beside the trigger's. The
// printer's own settings (installed options, black and white only) are not
// a choice of the document: a document's choice they no longer allow is
// mended, not refused (the checks at OK and at the job's start). A rule
// whose check decides (a custom paper against the paper source's range) is
// judged with its trigger chosen last, and says why by the setting its
// condition reads.
TEST_F(PairTest, EveryRefusingRuleJudgesItsPairInBothOrders) {
  std::size_t judged = 0, checked = 0;
  for (WORD p = 1;; ++p) {
    const std::optional<Loaded> loaded = Rule(p);
    if (!loaded) break;
    const DddConstraintRecord& rule = loaded->Rule();
    const WORD kind = rule.value & tarncst::kCstFlagKindMask;
    if (!tarncst::KindShowsRefusal(kind) || rule.conditions.size() != 1) continue;
    if ((rule.value & tarncst::kCstFlagCheckMask) != 0) {
      checked += JudgeCheckedPair(p, rule);
      continue;
    }
    const DddTypedEntry& condition = rule.conditions[0].entry;
    const WORD trigger = rule.head.functionId, other = condition.functionId;
    std::int64_t listed = 0;
    if (trigger == other || !cst_ReadNumber(condition.value.type, condition.value.data, &listed)) continue;
    int triggerKind = 0, otherKind = 0;
    const auto triggerValues = Options(trigger, &triggerKind);
    const auto otherValues = Options(other, &otherKind);
    if (otherKind == tarnmodel::kKindDeviceOption || IsPrinters(other)) continue;
    const auto t = std::find_if(triggerValues.begin(), triggerValues.end(), [p](const auto& v) {
      return std::find(v.second.begin(), v.second.end(), p) != v.second.end();
    });
    const auto c = std::find_if(otherValues.begin(), otherValues.end(),
                                [&](const auto& v) { return Holds(condition.comparison, listed, v.first); });
    if (t == triggerValues.end() || c == otherValues.end()) continue;
    SCOPED_TRACE(testing::Message() << "rule " << p << " \"" << Narrow(rule.text.s) << "\": " << trigger << " = "
                                    << t->first << " beside " << other << " = " << c->first);
    BuildDefaults();
    Set(other, TypeOf(other), c->first);
    Set(trigger, TypeOf(trigger), t->first);
    if (Get(trigger) != t->first || Get(other) != c->first) continue;  // kept elsewhere by the data layer
    tarndevmode::DmRuleRefusal first, second;
    EXPECT_EQ(Judge(trigger, &first), 2);
    EXPECT_EQ(Judge(other, &second), 2) << "chosen last, " << other << " is taken without a word";
    EXPECT_FALSE(second.text.empty());
    // The sheet's message says why, whichever came last: it names the
    // setting chosen before.
    // (With the finisher fitted, which would be a reason of its own.)
    Set(kFinisher, TypeOf(kFinisher), 1);
    ExpectNamedAsReason(trigger, other);
    ExpectNamedAsReason(other, trigger);
    ++judged;
  }
  EXPECT_GE(judged, 5u);
  EXPECT_GE(checked, 1u);
}

// A booklet's sheets are folded between their two pages: no corner or edge
// of the flat sheet is the one the reader chose on the folded booklet. Every
// staple and every punch the model lists is refused beside a booklet (the
// page layout, and the box that lays it out), in portrait and landscape,
// whichever is chosen last, with the rule's reason; settings that hold both
// keep the booklet and lose the staple or the holes, and with them the
// position on the sheet they were given.
TEST_F(PairTest, ABookletRefusesEveryStapleAndPunchWhicheverComesLast) {
  namespace fid = tarncore::fid;
  const struct {
    const char* name;
    WORD setting;
    WORD position;  // where on the fed sheet the choice puts it
    const char16_t* rule;
  } finishing[] = {
      {"staple", fid::kStaple, 326, u"A booklet is stapled on its fold only: choose Fold and staple the booklet."},
      {"punch", fid::kPunch, 344, u"A booklet's folded sheets cannot be punched."},
  };
  std::size_t judged = 0;
  for (const auto& f : finishing) {
    int kind = 0;
    const auto values = Options(f.setting, &kind);
    ASSERT_GE(values.size(), 5u) << f.name;  // off and at least four places
    for (const auto& [value, rules] : values) {
      if (value == 0) continue;
      for (const std::int64_t orientation : {1, 2}) {
        SCOPED_TRACE(testing::Message() << f.name << " " << value << ", orientation " << orientation);
        BuildDefaults();
        Set(kFinisher, TypeOf(kFinisher), 1);
        Set(fid::kOrientation, TypeOf(fid::kOrientation), orientation);
        Set(fid::kLayout, TypeOf(fid::kLayout), fid::kLayoutValueBooklet);
        Set(fid::kBookletBox, TypeOf(fid::kBookletBox), 1);
        Set(f.setting, TypeOf(f.setting), value);
        ASSERT_EQ(Get(f.setting), value);
        ASSERT_NE(Get(f.position), 0);
        for (const WORD last : {f.setting, fid::kLayout, fid::kBookletBox}) {
          tarndevmode::DmRuleRefusal refusal;
          EXPECT_EQ(Judge(last, &refusal), 2) << "chosen last, " << last << " is taken without a word";
          EXPECT_EQ(refusal.text, f.rule) << last;
        }
        ExpectNamedAsReason(f.setting, fid::kLayout);
        ExpectNamedAsReason(fid::kLayout, f.setting);
        std::vector<tarndevmode::DmRuleChange> changes;
        ASSERT_NE(dm_ApplyModelRules(printer_, model_, devmode_.data(), printerData_.data(), &changes), 0);
        EXPECT_EQ(Get(f.setting), 0);
        EXPECT_EQ(Get(f.position), 0);
        EXPECT_EQ(Get(fid::kLayout), fid::kLayoutValueBooklet);
        EXPECT_EQ(Get(fid::kBookletBox), 1);
        ++judged;
      }
    }
  }
  EXPECT_EQ(judged, 2u * (8 + 4));
}

// A custom paper slot and the paper source: the pair is refused whichever
// is chosen last, exactly where the source's range does not hold the slot's
// paper (the model's records decide), for every slot and every source the
// model lists. A slot named as a DEVMODE names it, by its spooler form's
// number, is judged as the slot itself, at the size of its form: the
// settings block here still holds the slot's smallest size, which the
// output tray would refuse on its own.
TEST_F(PairTest, ACustomPaperSlotAndThePaperSourceAreJudgedTheSameInEitherOrder) {
  namespace fid = tarncore::fid;
  constexpr WORD kWidth = 1500, kLength = 2500;  // a size every output tray takes
  int kind = 0;
  std::vector<std::int64_t> slots, sources;
  for (const auto& [value, records] : Options(fid::kPaperSize, &kind))
    if (utl_IsCustomPaperCode(static_cast<DWORD>(value))) slots.push_back(value);
  for (const auto& [value, records] : Options(fid::kTray, &kind)) sources.push_back(value);
  ASSERT_EQ(slots.size(), 20u);
  ASSERT_GE(sources.size(), 2u);
  // Each slot's form, as the printer's install registers it, at the size
  // the slot prints at (adding a form needs an administrator).
  tarn_SetSpoolerCallerAdmin(1);
  HANDLE admin = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &admin, &access));
  for (const std::int64_t code : slots) {
    WCHAR name[32] = {};
    ASSERT_TRUE(utl_FormatCustomPaperName(utl_CustomPaperSlot(static_cast<DWORD>(code)), name, 32));
    FORM_INFO_1W form{};
    form.Flags = FORM_PRINTER;
    form.pName = name;
    form.Size = {kWidth * 100, kLength * 100};
    form.ImageableArea = {0, 0, form.Size.cx, form.Size.cy};
    EXPECT_TRUE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&form)));
  }
  ClosePrinter(admin);
  tarn_SetSpoolerCallerAdmin(0);
  FORM_INFO_1W* forms = nullptr;
  DWORD bytes = 0, count = 0;
  ASSERT_EQ(cfg_EnumForms(printer_, &forms, &bytes, &count), 1);
  std::unique_ptr<FORM_INFO_1W, decltype(&std::free)> holdForms(forms, &std::free);
  const auto formNumber = [&](std::int64_t code) -> std::int64_t {
    WCHAR name[32] = {};
    utl_FormatCustomPaperName(utl_CustomPaperSlot(static_cast<DWORD>(code)), name, 32);
    for (DWORD i = 0; i < count; ++i)
      if (forms[i].pName != nullptr && std::u16string(forms[i].pName) == std::u16string(name)) return i + 1;
    return 0;
  };
  std::size_t refusedPairs = 0, takenPairs = 0;
  for (const std::int64_t slot : slots) {
    const WORD n = utl_CustomPaperSlot(static_cast<DWORD>(slot));
    const std::int64_t form = formNumber(slot);
    ASSERT_NE(form, 0) << slot;
    for (const std::int64_t source : sources) {
      tarncst::CstSizeRange range;
      const WORD rc = cst_GetSourceSizeRange(model_, tarnmodel::kKindSourceList, static_cast<WORD>(source), &range);
      ASSERT_TRUE(rc == tarncst::kCstOk || rc == tarncst::kCstNoRange);
      const bool fits = rc == tarncst::kCstOk && kWidth >= range.minWidth && kWidth <= range.maxWidth &&
                        kLength >= range.minLength && kLength <= range.maxLength;
      for (const std::int64_t paper : {slot, form}) {
        SCOPED_TRACE(testing::Message() << "paper " << paper << " (slot " << n + 1 << ") from source " << source);
        BuildDefaults();
        const bool asForm = paper == form;
        if (!asForm) {
          Set(static_cast<WORD>(tarncst::kFidCustomWidthBase + n), TypeOf(tarncst::kFidCustomWidthBase + n), kWidth);
          Set(static_cast<WORD>(tarncst::kFidCustomLengthBase + n), TypeOf(tarncst::kFidCustomLengthBase + n),
              kLength);
        }
        Set(fid::kPaperSize, TypeOf(fid::kPaperSize), paper);
        Set(fid::kTray, TypeOf(fid::kTray), source);
        tarndevmode::DmRuleRefusal paperLast, sourceLast;
        const int byPaper = Judge(fid::kPaperSize, &paperLast);
        const int bySource = Judge(fid::kTray, &sourceLast);
        EXPECT_EQ(byPaper, fits ? 1 : 2);
        EXPECT_EQ(bySource, fits ? 1 : 2);
        if (!fits) {
          EXPECT_FALSE(sourceLast.text.empty());
        }
        // Judging leaves the paper as the DEVMODE named it.
        EXPECT_EQ(Get(fid::kPaperSize), paper);
        (fits ? takenPairs : refusedPairs) += 1;
      }
    }
  }
  EXPECT_GT(refusedPairs, 0u);
  EXPECT_GT(takenPairs, 0u);
}

}  // namespace
}  // namespace dmtest
