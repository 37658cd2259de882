// Conflict texts: the display texts of settings and values, the lists of
// settings a message names and the message of each conflict kind.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cst_text.h"
#include "tarncore/core_base.h"
#include "tarncore/messages.h"
#include "tarncore/setting_ids.h"
#include "tarncore/utils.h"
#include "tarncst/cst_messages.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/form_db.h"
#include "tarnui/ui_units.h"

using namespace tarncst;
using tarncore::FormatArg;

namespace {

// Settings with texts of their own.
constexpr WORD kOnOffFirst = 1296;  // 1296-1301 share one name and two value texts
constexpr WORD kOnOffLast = 1301;
constexpr WORD kFidNoValueName286 = 286;
constexpr WORD kFidStampSelect = 298;
constexpr WORD kFidFreeText = 5129;
constexpr WORD kFidSuffixedNames[] = {327, 328};
// Changing this setting selects a message of its own in cst_BuildRecordConflictText, one that
// takes only the conflicts and the changes and names no subject.
constexpr WORD kFidAccount = tarncore::fid::kAccountMode;
constexpr WORD kFidListGate = 5202;  // setting 270 is listed unless this is 1
constexpr WORD kFidGated = 270;
// Numbers shown as they are (tenths for 268 and 269).
constexpr WORD kPlainNumberIds[] = {12, 263, 268, 269, 323};
constexpr WORD kPlainNumberFirst = 274;
constexpr WORD kPlainNumberLast = 285;
constexpr WORD kTenthsIds[] = {268, 269};
constexpr WORD kFid389 = 389;
// Source 15 gets no size range behind its name, because cst_FormatValueText leaves it out before
// RangeText is asked.
constexpr WORD kSourceAuto = 15;  // setting 13's value without a size range
// Settings some lists leave out.
constexpr WORD kNeverChangeTarget[] = {346, 348, 8205, 391, 342, 343};
// 270 sits in this list but has a way out: cst_BuildChangedIdsText lets it through when setting
// 5202 was read and is not 1.
constexpr WORD kNeverListed[] = {346, 348, 8205, 443, kFidGated, 342, 343};
// Left out in the first pass of cst_AppendSubConditionList only; the second pass names them when
// nothing else was found.
constexpr WORD kNeverSubCondition[] = {342, 343};
// The settings of the involved-settings mask, bit 0 first.
constexpr WORD kMaskSettings[] = {8, 262, 13, 265, 389, 266, 410, 411, 407, 408, 409, 333};
// Targets whose value names the derived finishing change of kind 5.
constexpr WORD kDerivedTargets[] = {267, 320};
// Kind-7 records with exactly these flags correct an earlier target.
constexpr WORD kFlagsCorrection = 4;
// The model hides the warning of conflict kind 2.
constexpr DWORD kFeatureNoKind2Warning = FeatureBit(48);
// Room of a whole message.
constexpr int kMessageChars = 4096;

template <std::size_t N>
bool In(const WORD (&set)[N], WORD id) {
  return std::find(std::begin(set), std::end(set), id) != std::end(set);
}
// Both ends belong to the range. All six ids read alike by name, so the condition and change lists
// take one of them at most.
bool IsOnOff(WORD id) { return id >= kOnOffFirst && id <= kOnOffLast; }
bool Has(const std::vector<WORD>& ids, WORD id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
bool HasOnOff(const std::vector<WORD>& ids) { return std::any_of(ids.begin(), ids.end(), IsOnOff); }
// Null units mean millimetres without rounding. Element 0 selects inches and element 1 the
// rounding to tens, so a caller that passes an array must supply both elements.
bool InchUnits(CstUnitFlags units) { return units != nullptr && units[0] != 0; }
bool RoundedToTens(CstUnitFlags units) { return units != nullptr && units[1] != 0; }

// Owns one buffer that a builder hands out through its address, and frees it on every return path.
// Copying is deleted because two owners would free the same buffer twice. Pass &p only while p is
// null, since nothing frees an earlier buffer when p is overwritten.
struct HeapText {
  WCHAR* p = nullptr;
  HeapText() = default;
  HeapText(const HeapText&) = delete;
  HeapText& operator=(const HeapText&) = delete;
  ~HeapText() { std::free(p); }
};

// A resource format filled into a std::u16string.
bool Fill(HMODULE module, UINT id, std::initializer_list<FormatArg> args, std::u16string* out,
          int capacity = kMessageChars) {
  // The formatted buffer lives in t just long enough to be copied, so *out changes only on
  // success.
  HeapText t;
  if (!cst_LoadFormattedString(module, &t.p, capacity, id, std::span<const FormatArg>(args.begin(), args.size()))) {
    return false;
  }
  *out = t.p;
  return true;
}

// A heap copy of a filled format for the caller.
bool FillOut(WCHAR** out, HMODULE module, UINT id, std::initializer_list<FormatArg> args) {
  return cst_LoadFormattedString(module, out, kMessageChars, id,
                                 std::span<const FormatArg>(args.begin(), args.size()));
}

// The model's name of a value (null: of the setting itself).
bool ValueName(const CstSettingsRef* s, WORD id, const void* value, std::u16string* out) {
  // Without a model there is no source of names, so the settings that rely on it fail here instead
  // of showing a bare number.
  if (s->model == nullptr) return false;
  WCHAR* text = nullptr;
  // Success takes both a zero return and a text. The text is freed on the failing path as well,
  // because it may be set although the call reported an error.
  if (ddd_GetValueName(&s->model->primary, &s->model->shared, id, value, &text) != 0 || text == nullptr) {
    std::free(text);
    return false;
  }
  *out = text;
  std::free(text);
  return true;
}

// One size in 0.1 mm as the page shows it: millimetres with one decimal, or
// inches with two (one when ranges are rounded to tens).
bool SizeText(WORD tenthsMm, CstUnitFlags units, std::u16string* out) {
  // The value is widened to 32 bits because the formatter below is told type 4 and reads it
  // through a pointer as a 32-bit number.
  std::int32_t v = tenthsMm;
  std::int32_t divisor = 10;
  if (InchUnits(units)) {
    // 2540 tenths of a millimetre are ten inches, 1000 hundredths, shown with divisor 100. When
    // rounded to tens, value and divisor both shrink by ten: 827 with divisor 100 becomes 82 with
    // divisor 10, so 8.27 turns into 8.2. The division drops the last digit and does not round up.
    v = utl_MmTenthsToInchHundredths(v);
    divisor = 100;
    if (RoundedToTens(units)) v /= 10, divisor = 10;
  }
  WCHAR buffer[32] = {};
  if (!cst_FormatScaledNumber(false, buffer, std::size(buffer), divisor, 4, &v)) return false;
  *out = buffer;
  return true;
}

// Format `id` filled with the sizes' texts.
bool SizesText(HMODULE module, UINT id, std::initializer_list<WORD> sizes, CstUnitFlags units,
               std::u16string* out) {
  std::u16string texts[4];
  FormatArg args[4] = {u"", u"", u"", u""};
  std::size_t n = 0;
  for (WORD size : sizes) {
    // At most four sizes fit. A fifth, or a size that cannot be formatted, fails the whole text,
    // so no half-filled format gets out.
    if (n == std::size(texts) || !SizeText(size, units, &texts[n])) return false;
    args[n] = FormatArg(texts[n]);
    ++n;
  }
  HeapText t;
  // Only the first n arguments are passed on, so the format `id` must not ask for more sizes than
  // the caller gave.
  if (!cst_LoadFormattedString(module, &t.p, static_cast<int>(kValueTextChars), id,
                               std::span<const FormatArg>(args, n))) {
    return false;
  }
  *out = t.p;
  return true;
}

// The text of a paper code of setting 8 or 262, and the size part after it.
bool PaperText(HMODULE module, const CstSettingsRef* s, WORD id, const void* value, WORD code, CstUnitFlags units,
               std::u16string* text, std::u16string* tail) {
  // A model with a paper catalog answers for every code, custom ones included, and the functions
  // below are then not asked. Any answer other than exactly 1 is a failure, with no fallback to
  // the model's value names.
  if (s->model != nullptr && cfg_HasPaperCatalog(s->model)) {
    CatalogKey key;
    key.number = code;
    CatalogAnswer answer;
    if (cfg_FindCatalogPaper(s->model, kCatalogByCode, &key, kCatalogName, &answer) != 1) return false;
    *text = answer.name;
    return true;
  }
  // Ordinary codes take the model's name and leave the tail empty; only custom codes go on to
  // build a size part.
  if (!utl_IsCustomPaperCode(code)) return ValueName(s, id, value, text);
  const WORD slot = utl_CustomPaperSlot(code);
  CstStoredValue name;
  WORD width = 0, length = 0;
  // The user's name for a custom paper is stored per slot, at kFidCustomNameBase plus the slot
  // number. It must have type 6, the wide text type, because the address is read as a WCHAR string
  // below.
  if (cst_ReadStoredValue(s, static_cast<WORD>(kFidCustomNameBase + slot), &name) != 0 || name.type != 6 ||
      !cst_GetPaperSize(s, code, &width, &length)) {
    return false;
  }
  *text = static_cast<const WCHAR*>(name.Address());
  const std::u16string joint = LoadResourceText(module, kIdsSizeJoint);
  std::u16string size;
  // The size goes to `tail`, not to `text`, because cst_FormatValueText cuts the text at its first
  // line break and must not lose the size with it. A missing joint string fails the text instead
  // of running name and size together.
  if (joint.empty() ||
      !SizesText(module, InchUnits(units) ? kIdsPaperSizeInch : kIdsPaperSizeMm, {width, length}, units, &size)) {
    return false;
  }
  *tail = joint + size;
  return true;
}

// The size range of a source (kind 5) or tray (kind 6) value; nothing for a
// value whose list names no custom sizes.
bool RangeText(HMODULE module, const CstSettingsRef* s, int kind, WORD number, CstUnitFlags units,
               std::u16string* tail) {
  CstSizeRange r;
  const WORD rc = cst_GetSourceSizeRange(s->model, kind, number, &r);
  // Having no range is a success with an untouched tail, so the value is still shown by its name
  // alone. Only other return codes fail the text.
  if (rc == kCstNoRange) return true;
  if (rc != kCstOk) return false;
  return SizesText(module, kIdsSizeRange, {r.minWidth, r.minLength, r.maxWidth, r.maxLength}, units, tail);
}

bool IsPlainNumber(WORD id) {
  return In(kPlainNumberIds, id) || (id >= kPlainNumberFirst && id <= kPlainNumberLast);
}

}  // namespace

// Makes either a setting's name (null value) or the text of one value. Each branch fills `text`,
// some also `tail`, and sets `made`; the shared end cuts, joins and copies them. `out` needs room
// for kValueTextChars and is emptied first. Type-dependent branches read `value` with the type of
// the stored setting, so the caller must pass it in that same type.
bool cst_FormatValueText(int withRange, HMODULE module, const CstSettingsRef* s, WCHAR* out, WORD id,
                         const void* value, CstUnitFlags units) {
  if (s == nullptr || out == nullptr) return false;
  out[0] = 0;
  std::u16string text, tail;
  bool made = false;
  if (IsOnOff(id)) {
    UINT string = kIdsOnOffName;
    // Only the byte 1 reads as on; 0, 2 and any other value give the off text.
    if (value != nullptr) string = *static_cast<const BYTE*>(value) == 1 ? kIdsOnOffOn : kIdsOnOffOff;
    text = LoadResourceText(module, string);
    made = !text.empty();
  } else if (value == nullptr) {
    if (id == kFidNoValueName286 || id == kFidStampSelect) {
      text = LoadResourceText(module, id == kFidStampSelect ? kIdsStampSelectName : kIdsName286);
      made = !text.empty();
    } else {
      made = ValueName(s, id, nullptr, &text);
    }
    // Settings 327 and 328 get a suffix behind their names. A suffix that cannot be loaded fails
    // the name, even though the name itself was found.
    if (made && In(kFidSuffixedNames, id)) {
      tail = LoadResourceText(module, kIdsNameSuffix);
      made = !tail.empty();
    }
  } else if (id == kFidStampSelect || id == kFidFreeText) {
    // For these two settings the value is itself a terminated wide string. An empty 5129 shows a
    // replacement text, while an empty 298 passes as an empty value text and still counts as made.
    text = static_cast<const WCHAR*>(value);
    if (id == kFidFreeText && text.empty()) text = LoadResourceText(module, kIdsEmptyText5129);
    made = !text.empty() || id == kFidStampSelect;
  } else {
    // Numbers are read with the setting's stored type.
    CstStoredValue stored;
    std::int64_t number = 0;
    // The stored setting is read for its type alone; the number comes from `value`, which may be a
    // pending or proposed one. If either step fails, isNumber is false and the paper branch and
    // the range are skipped, but a value name can still be found.
    const bool isNumber = cst_ReadStoredValue(s, id, &stored) == 0 && cst_ReadNumber(stored.type, value, &number);
    const WORD code = static_cast<WORD>(number);
    // An output paper that follows the devmode is no real paper code, so it falls through to the
    // model's value name.
    if ((id == kFidPaperSize || id == kFidOutputPaper) && isNumber &&
        !(id == kFidOutputPaper && code == kPaperFollowsDevmode)) {
      made = PaperText(module, s, id, value, code, units, &text, &tail);
    } else if (IsPlainNumber(id)) {
      WCHAR buffer[32] = {};
      // 268 and 269 hold tenths, so a value of 15 stands for 1.5; the other plain numbers use
      // divisor 1.
      made = isNumber && cst_FormatPlainNumber(buffer, std::size(buffer), In(kTenthsIds, id) ? 10 : 1, stored.type,
                                               value);
      text = buffer;
    } else {
      made = ValueName(s, id, value, &text);
      // Only a value that names an actual source can have a size range. The automatic source of 13
      // and the input source that follows the devmode are left out; 389 has no such exception.
      const bool source = (id == kFidPaperSource && code != kSourceAuto) ||
                          (id == kFidInputSource && code != kSourceFollowsDevmode) || id == kFid389;
      // The range is added only to a value whose name was found, and a failing range lookup then
      // fails the whole text.
      if (made && withRange != 0 && isNumber && (source || id == kFidOutputTray)) {
        made = RangeText(module, s, source ? tarnmodel::kKindSourceList : tarnmodel::kKindBinList, code, units,
                         &tail);
      }
    }
  }
  if (!made) return false;
  // A name may have several lines, but a setting takes one line in a list, so only the first is
  // kept. The cut comes before the tail is added, so the tail is left whole.
  const std::size_t cut = text.find_first_of(u"\r\n");
  if (cut != std::u16string::npos) text.resize(cut);
  return CopyText(text + tail, out, kValueTextChars);
}

// Joins the name and value texts into one line through a resource format. `out` needs room for
// kSettingLineChars. True with an empty `out` means the setting is hidden; callers append that as
// it is and so add nothing.
bool cst_FormatSettingLine(int withRange, HMODULE module, const CstSettingsRef* s, WCHAR* out, WORD id,
                           const void* value, CstUnitFlags units) {
  if (out == nullptr) return false;
  out[0] = 0;
  WCHAR name[kValueTextChars] = {};
  WCHAR valueText[kValueTextChars] = {};
  if (!cst_FormatValueText(0, module, s, name, id, nullptr, units)) return false;
  if (name[0] == u'!') return true;  // a hidden setting: an empty line
  // Comes after the check for a hidden setting, so a hidden setting whose value has no text does
  // not fail the list it stands in.
  if (!cst_FormatValueText(withRange, module, s, valueText, id, value, units)) return false;
  std::u16string line;
  if (!Fill(module, kIdsSettingLine, {name, valueText}, &line, static_cast<int>(kSettingLineChars))) return false;
  return CopyText(line, out, kSettingLineChars);
}

namespace {

// Appends the line of a setting with its stored value.
bool AppendStoredLine(std::u16string* out, int withRange, HMODULE module, const CstSettingsRef* s, WORD id,
                      CstUnitFlags units) {
  // `out` grows only when both the read and the line succeed. The list builders pass a failure on,
  // so one unreadable setting stops the whole message.
  CstStoredValue stored;
  WCHAR line[kSettingLineChars] = {};
  if (cst_ReadStoredValue(s, id, &stored) != 0 ||
      !cst_FormatSettingLine(withRange, module, s, line, id, stored.Address(), units)) {
    return false;
  }
  *out += line;
  return true;
}

// The kind-7 records a report lists, loaded one by one.
template <typename Visit>
bool ForEachFiredRecord(const CstSettingsRef* s, const CstConflictReport* report, Visit visit) {
  // Visits the records in the order of the fired list. It returns false when there is no model,
  // when a record cannot be loaded or when `visit` returns false; an empty list succeeds.
  if (s->model == nullptr) return false;
  const ChangedIdList& fired = report->fired7.list;
  for (WORD i = 0; i < fired.count; ++i) {
    DddRecord* r = nullptr;
    if (ddd_LoadRecord(1, &s->model->primary, &s->model->shared, tarnmodel::kKindConstraint, fired.ids[i], &r) != 0 ||
        r == nullptr) {
      return false;
    }
    // The record is freed at the end of each round, so `visit` must copy whatever it wants to
    // keep. cst_AppendChangeList copies its target values for this reason.
    std::unique_ptr<DddRecord> hold(r);
    if (!visit(*static_cast<DddConstraintRecord*>(r))) return false;
  }
  return true;
}

bool IsClauseEnd(BYTE connector) { return connector == kJoinEnd || connector == kJoinEnd2; }

}  // namespace

// Builds one line per setting in `ids`, with the stored values. With `count` 0 the array must end
// in a zero id; otherwise exactly `count` entries are read. The caller frees *out, which stays
// null on failure. An empty list gives an empty string whatever `formatId` is, and
// cst_ShowDefaultsConflict relies on that to skip its box.
bool cst_BuildChangedIdsText(WCHAR** out, HMODULE module, const CstSettingsRef* s, const WORD* ids, WORD count,
                             int formatId, CstUnitFlags units) {
  if (out == nullptr) return false;
  *out = nullptr;
  if (s == nullptr || ids == nullptr) return false;
  std::int64_t gate = 1;
  // A failed read of 5202 is remembered apart from the value, so an unreadable gate keeps 270 out
  // of the list just as a gate of 1 does.
  const bool gateRead = cst_ReadSettingNumber(s, nullptr, kFidListGate, &gate) == 0;
  std::vector<WORD> listed;
  std::vector<std::u16string> lines;
  std::u16string list;
  for (WORD i = 0; count == 0 ? ids[i] != 0 : i < count; ++i) {
    const WORD id = ids[i];
    if (Has(listed, id)) continue;
    if (In(kNeverListed, id) && !(id == kFidGated && gateRead && gate != 1)) continue;
    // The id is noted before its line is compared, so a repeated id is not formatted a second time
    // even when its line was dropped as a double.
    listed.push_back(id);
    // Settings that follow each other (the sheet's paper source and the
    // application's default source) read alike: the user sees one change.
    std::u16string line;
    if (!AppendStoredLine(&line, 0, module, s, id, units)) return false;
    if (std::find(lines.begin(), lines.end(), line) != lines.end()) continue;
    list += line;
    lines.push_back(std::move(line));
  }
  if (list.empty() || formatId == kListAlone) {
    *out = DupText(list);
    return *out != nullptr;
  }
  return FillOut(out, module, static_cast<UINT>(formatId), {list});
}

// Bit n of the mask stands for kMaskSettings[n]: a mask of 5 has bits 0 and 2 set and names
// settings 8 and 13. Bits beyond the table are ignored. The changed setting and those already in
// `listed` are left out, so this must run after the sub-conditions with the same `listed` to avoid
// naming a setting twice.
bool cst_AppendInvolvedList(std::u16string* out, HMODULE module, const CstSettingsRef* s, const CstItem* item,
                            const CstConflictReport* report, std::vector<WORD>* listed, CstUnitFlags units) {
  for (std::size_t bit = 0; bit < std::size(kMaskSettings); ++bit) {
    const WORD id = kMaskSettings[bit];
    if ((report->involvedMask & (1u << bit)) == 0 || id == item->functionId || Has(*listed, id)) continue;
    if (!AppendStoredLine(out, 1, module, s, id, units)) return false;
    listed->push_back(id);
  }
  return true;
}

namespace {

// The conflicting sub-conditions of the report's records, appended to `out`;
// `quiet` leaves out the settings never named as a conflicting condition.
bool AppendSubConditions(std::u16string* out, HMODULE module, const CstSettingsRef* s, const CstItem* item,
                         const CstConflictReport* report, std::vector<WORD>* listed, CstUnitFlags units,
                         bool quiet) {
  // The conditions are judged on the stored settings.
  const CstItem stored{item->functionId, item->type, nullptr};
  // Appends the settings of conditions `from` to `to`, both included, so `to` must be a valid
  // index. Size range comparisons and the changed setting itself are passed over, as are settings
  // already listed and a second on/off setting.
  auto listRange = [&](std::vector<DddConditionEntry>& conds, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k <= to; ++k) {
      const DddTypedEntry& e = conds[k].entry;
      const WORD id = e.functionId;
      if (e.comparison == kCmpSizeRange || id == item->functionId || Has(*listed, id) ||
          (quiet && In(kNeverSubCondition, id)) || (IsOnOff(id) && HasOnOff(*listed))) {
        continue;
      }
      if (!AppendStoredLine(out, 0, module, s, id, units)) return false;
      listed->push_back(id);
    }
    return true;
  };
  return ForEachFiredRecord(s, report, [&](DddConstraintRecord& record) {
    if (record.value == kFlagsCorrection) return true;
    std::vector<DddConditionEntry>& conds = record.conditions;
    const std::size_t n = conds.size();
    // `start` is the first condition of the current clause and `i` the one being judged. A clause
    // is listed only once its end is reached with nothing failed. For "A or B" joined by connector
    // 1 to C, which ends the clause, a true A jumps over B to C; if C holds as well, A, B and C
    // are all listed, although B was never judged.
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < n) {
      WORD bits = 0;
      // An error counts as a condition that does not hold.
      const bool holds = cst_EvaluateCondition(s, &stored, &conds[i].entry, nullptr, &bits) == 1;
      if (holds) {
        std::size_t at = i;
        // One true member settles an or-group, so the rest is skipped. The last member is the
        // first whose connector is not kJoinOr, and its connector tells how the group goes on.
        if (conds[i].connector == kJoinOr) {
          at = i + 1;
          while (at < n && conds[at].connector == kJoinOr) ++at;
          if (at == n) break;  // the or-group runs to the end: no clause completes
        }
        // Connector 1 ties a further condition to the same clause, so `start` stays where it is.
        // Any other connector here closes the clause, which is then listed from `start`.
        if (conds[at].connector != 1) {
          if (!listRange(conds, start, at)) return false;
          start = at + 1;
        }
        // Moves past the whole or-group, not just past the condition that held.
        i = at + 1;
      } else if (conds[i].connector == kJoinOr) {
        // A false member of an or-group decides nothing yet; the next member may still hold, and
        // `start` keeps pointing at the clause.
        ++i;
      } else {
        // One failed condition fails its clause, so the walk jumps to the clause after it. When no
        // clause end follows, only this condition is skipped, and the next one starts a new
        // clause.
        std::size_t end = i;
        while (end < n && !IsClauseEnd(conds[end].connector)) ++end;
        if (end == n) end = i;
        start = end + 1;
        i = end + 1;
      }
    }
    return true;
  });
}

}  // namespace

bool cst_AppendSubConditionList(std::u16string* out, HMODULE module, const CstSettingsRef* s, const CstItem* item,
                                const CstConflictReport* report, std::vector<WORD>* listed, CstUnitFlags units) {
  // Success is judged by the text and not by `listed`, because a hidden setting is listed but adds
  // no text. The second pass can also end empty, and that still returns true.
  const std::size_t before = out->size();
  if (!AppendSubConditions(out, module, s, item, report, listed, units, true)) return false;
  // A refusal whose only reasons are settings the lists leave out (the
  // booklet layout's fold, its booklet box) names them all the same: a
  // message that refuses without a reason leaves the user nothing to change.
  if (out->size() != before) return true;
  return AppendSubConditions(out, module, s, item, report, listed, units, false);
}

// Works in two steps, first gathering one value per setting and then writing the lines, because a
// later correction record may still replace a value. If one record sets 13 to 2 and a later one to
// 3, the list shows 2, unless the later record's flags are exactly 4; then it shows 3. A `lowByte`
// of 0 takes every record, any other only those whose masked flags equal it.
bool cst_AppendChangeList(std::u16string* out, HMODULE module, const CstSettingsRef* s,
                          const CstConflictReport* report, WORD lowByte, CstUnitFlags units) {
  struct Change {
    WORD id;
    WORD type;
    std::vector<BYTE> value;  // at least 8 bytes; texts with their terminator
  };
  std::vector<Change> changes;
  auto copyValue = [&](const DddTypedEntry& t, Change* c) {
    const DddTypedValue& v = t.value;
    std::size_t bytes = v.length;
    // A text is measured up to its terminator instead of by its stored length. "A4" takes three
    // characters, 6 bytes, and is padded to the minimum of 8.
    if (v.type == 6 && v.data != nullptr) {
      const auto* text = static_cast<const WCHAR*>(v.data);
      std::size_t n = 0;
      while (text[n] != 0) ++n;
      bytes = (n + 1) * sizeof(WCHAR);
    }
    c->type = v.type;
    // The zeroed minimum of 8 bytes lets a reader fetch any number of up to 64 bits without
    // running past the buffer, and makes a missing value read as zero.
    c->value.assign(std::max<std::size_t>(bytes, 8), 0);
    if (v.data != nullptr) std::memcpy(c->value.data(), v.data, bytes);
    // Runs on the copy, so the record stays as loaded. A failure here fails the whole change list.
    if (v.type == 2 || v.type == 3) return cst_ResolveDefaultMarker(s, t.functionId, v.type, c->value.data()) == 0;
    return true;
  };
  const bool walked = ForEachFiredRecord(s, report, [&](DddConstraintRecord& record) {
    if (lowByte != 0 && (record.value & kCstFlagKindMask) != lowByte) return true;
    for (const DddTypedEntry& t : record.targets) {
      const WORD id = t.functionId;
      if (In(kNeverChangeTarget, id)) continue;
      // This lookup comes before the limit and the on/off check below, so a correction still
      // reaches a setting already taken when the list is full.
      auto taken = std::find_if(changes.begin(), changes.end(), [&](const Change& c) { return c.id == id; });
      if (taken != changes.end()) {
        if (record.value != kFlagsCorrection) continue;  // the first value stays
        // A correction must keep the type of the value it replaces; a different type fails the
        // list.
        if (taken->type != t.value.type) return false;
        if (!copyValue(t, &*taken)) return false;
        continue;
      }
      // Further settings are dropped without an error once the limit is reached.
      if (changes.size() == kMaxChangeListSettings) continue;
      if (IsOnOff(id) && std::any_of(changes.begin(), changes.end(), [](const Change& c) { return IsOnOff(c.id); })) {
        continue;
      }
      Change c{id, 0, {}};
      if (!copyValue(t, &c)) return false;
      changes.push_back(std::move(c));
    }
    return true;
  });
  if (!walked) return false;
  for (const Change& c : changes) {
    WCHAR line[kSettingLineChars] = {};
    const void* value = c.value.data();
    if (!cst_FormatSettingLine(0, module, s, line, c.id, value, units)) return false;
    *out += line;
  }
  return true;
}

namespace {

// The name text and value text of a message: the caller's, else those of
// the changed setting (no value text without a value).
struct Subject {
  // Make must succeed before the texts are used. Both arrays have the room cst_FormatValueText
  // expects.
  WCHAR name[kValueTextChars] = {};
  WCHAR value[kValueTextChars] = {};
  bool hasValue = false;
  bool Make(HMODULE module, const CstSettingsRef* s, const CstItem* item, const WCHAR* nameText,
            const WCHAR* valueText, CstUnitFlags units) {
    if (nameText != nullptr) {
      if (!CopyText(nameText, name, kValueTextChars)) return false;
    } else if (!cst_FormatValueText(0, module, s, name, item->functionId, nullptr, units)) {
      return false;
    }
    if (valueText != nullptr) {
      hasValue = true;
      return CopyText(valueText, value, kValueTextChars);
    }
    // Without a value the name is repeated as the value text, so formats that take both still get
    // two arguments. hasValue stays false, which lets cst_BuildRecordConflictText choose its
    // format without a value.
    if (item->value == nullptr) return CopyText(name, value, kValueTextChars);
    hasValue = true;
    return cst_FormatValueText(0, module, s, value, item->functionId, item->value, units);
  }
};

}  // namespace

// Puts the message together in display order: the conflicting conditions, the caller's
// `extraConflict`, then the involved settings. The first and last share `listed`, so no setting
// appears in both. With `withChanges` the change list and `extraChanges` follow; without it
// `extraChanges` is not used. The caller frees *out.
bool cst_BuildRecordConflictText(WCHAR** out, bool withChanges, HMODULE module, const CstSettingsRef* s,
                                 const CstItem* item, const WCHAR* nameText, const WCHAR* valueText,
                                 const WCHAR* extraConflict, const WCHAR* extraChanges,
                                 const CstConflictReport* report, CstUnitFlags units) {
  if (out == nullptr) return false;
  *out = nullptr;
  if (s == nullptr || item == nullptr || report == nullptr) return false;
  Subject subject;
  if (!subject.Make(module, s, item, nameText, valueText, units)) return false;
  std::vector<WORD> listed;
  std::u16string conflicts;
  if (!cst_AppendSubConditionList(&conflicts, module, s, item, report, &listed, units)) return false;
  if (extraConflict != nullptr) conflicts += extraConflict;
  if (report->involvedMask != 0 && !cst_AppendInvolvedList(&conflicts, module, s, item, report, &listed, units)) {
    return false;
  }
  if (!withChanges) {
    return subject.hasValue ? FillOut(out, module, kIdsConflict, {subject.name, subject.value, conflicts})
                            : FillOut(out, module, kIdsConflictNoValue, {subject.name, conflicts});
  }
  std::u16string changes;
  if (!cst_AppendChangeList(&changes, module, s, report, 0, units)) return false;
  if (extraChanges != nullptr) changes += extraChanges;
  if (item->functionId == kFidAccount) return FillOut(out, module, kIdsAccountConflict, {conflicts, changes});
  return subject.hasValue
             ? FillOut(out, module, kIdsConflictChanges, {subject.name, subject.value, conflicts, changes})
             : FillOut(out, module, kIdsConflictChangesNoValue, {subject.name, conflicts, changes});
}

// Names the finishing change that follows from the one being made. It needs a target 267 or 320 in
// one of the fired records and fails without one.
bool cst_BuildDerivedChangeText(WCHAR** out, HMODULE module, const CstSettingsRef* s, const CstItem* item,
                                const WCHAR* nameText, const WCHAR* valueText, const CstConflictReport* report,
                                CstUnitFlags units) {
  if (out == nullptr) return false;
  *out = nullptr;
  if (s == nullptr || item == nullptr || report == nullptr) return false;
  std::u16string derived;
  bool found = false;
  if (!ForEachFiredRecord(s, report, [&](DddConstraintRecord& record) {
        for (const DddTypedEntry& t : record.targets) {
          if (found || !In(kDerivedTargets, t.functionId)) continue;
          CstStoredValue stored;
          // The text comes from the stored value of 267 or 320, not from the record's target
          // value. A target that cannot be read or named leaves `found` false, so the next one is
          // tried; the first success stays.
          found = cst_ReadStoredValue(s, t.functionId, &stored) == 0 &&
                  ValueName(s, t.functionId, stored.Address(), &derived);
        }
        return true;
      }) ||
      !found) {
    return false;
  }
  Subject subject;
  std::u16string changes;
  if (!subject.Make(module, s, item, nameText, valueText, units) ||
      !cst_AppendChangeList(&changes, module, s, report, 0, units)) {
    return false;
  }
  return FillOut(out, module, kIdsDerivedChange, {subject.name, subject.value, derived, changes});
}

// Handles the kinds that only state a refusal: 7 names the conflicting conditions, 10 to 13 just
// the setting and its value. Any other kind returns false with a null *out.
bool cst_BuildKindText(WCHAR** out, HMODULE module, const CstSettingsRef* s, const CstItem* item,
                       const WCHAR* nameText, const WCHAR* valueText, const CstConflictReport* report,
                       CstUnitFlags units) {
  if (out == nullptr) return false;
  *out = nullptr;
  if (s == nullptr || item == nullptr || report == nullptr) return false;
  Subject subject;
  if (!subject.Make(module, s, item, nameText, valueText, units)) return false;
  switch (report->kind) {
    case 7: {
      std::vector<WORD> listed;
      std::u16string conflicts;
      if (!cst_AppendSubConditionList(&conflicts, module, s, item, report, &listed, units)) return false;
      return FillOut(out, module, kIdsKind7, {subject.name, conflicts});
    }
    case 10:
    case 11:
      return FillOut(out, module, kIdsNotAvailable, {subject.name, subject.value});
    case 12:
    case 13:
      return FillOut(out, module, kIdsNotSupported, {subject.name, subject.value});
    default:
      return false;
  }
}

// The low four bits of `messageKind` choose the text: 16 gives 0 and kIdsMessage16, 18 gives 2 and
// kIdsList18. Variants above 3 fail. `ids` must end in a zero id, because the list is built with a
// count of 0.
bool cst_BuildConflictText(WCHAR** out, int messageKind, HMODULE module, const CstSettingsRef* s,
                           const CstItem* item, const WCHAR* nameText, const WCHAR* valueText, const WORD* ids,
                           CstUnitFlags units) {
  if (out == nullptr) return false;
  *out = nullptr;
  if (s == nullptr || ids == nullptr) return false;
  HeapText list;
  if (!cst_BuildChangedIdsText(&list.p, module, s, ids, 0, kListAlone, units)) return false;
  const int variant = messageKind & 15;
  // The list texts stand alone (the checks before apply have no pending
  // setting); only the message texts name the setting being changed.
  if (variant == 2 || variant == 3) return FillOut(out, module, variant == 2 ? kIdsList18 : kIdsList19, {list.p});
  // `item` is checked only here, after the list variants have returned, so those may be asked for
  // with a null item.
  if ((variant != 0 && variant != 1) || item == nullptr) return false;
  Subject subject;
  if (!subject.Make(module, s, item, nameText, valueText, units)) return false;
  return FillOut(out, module, variant == 0 ? kIdsMessage16 : kIdsMessage17, {subject.name, subject.value, list.p});
}

// --- message boxes --------------------------------------------------------------------------

namespace {

// A warning offers OK alone; a question offers OK and Cancel.
enum class Box { kWarning, kQuestion };

// The answer of the box, 0 when the caption is missing.
int ShowBox(HWND owner, HMODULE module, const WCHAR* text, Box box) {
  const std::u16string caption = LoadResourceText(module, kIdsConflictCaption);
  // 0 tells the callers that no box was shown. It differs from IDOK and IDCANCEL, so it cannot be
  // taken for an answer.
  if (caption.empty() || text == nullptr) return 0;
  const UINT style = box == Box::kQuestion ? MB_ICONINFORMATION | MB_OKCANCEL : MB_ICONWARNING | MB_OK;
  return utl_MessageBox(owner, text, caption.c_str(), style);
}

// The page's display units, none when the window is no page.
struct PageUnits {
  std::int32_t flags[2] = {0, 0};
  explicit PageUnits(HWND owner) {
    // Both flags are reset when the lookup fails, so a partly written pair cannot be used and
    // sizes fall back to millimetres.
    if (!uiu_GetUnitFlags(pg_GetSheetState(owner), flags)) flags[0] = flags[1] = 0;
  }
};

}  // namespace

// The report's kind decides which text is built, which box shows it and what OK and Cancel return.
// Both answers start as refused, so each case sets only what differs. kCstFailed means that no
// answer was obtained: missing input, an unknown kind, a text that could not be built or a box
// that did not open.
WORD cst_ShowResolutionMessage(HWND owner, const CstSettingsRef* s, const CstItem* item, const WCHAR* nameText,
                               const WCHAR* valueText, const WCHAR* changeList, const WCHAR* settingsList,
                               const CstConflictReport* report) {
  if (s == nullptr || item == nullptr || report == nullptr) return kCstFailed;
  const HMODULE module = utl_GetResourceModule();
  const PageUnits units(owner);
  HeapText text;
  Box box = Box::kWarning;
  WORD onCancel = kCstResolveRefused;
  WORD onOk = kCstResolveRefused;
  bool made = false;
  switch (report->kind) {
    case 0:
    case 4:
    case 9:
      return kCstResolveGoOn;
    case 2:
      if (s->model != nullptr && utl_HasModelFeature(&s->model->primary, kFeatureNoKind2Warning)) {
        // The refusal stands even though the model hides the message: only the box is left out.
        return kCstResolveRefused;
      }
      // `settingsList` joins the conflicts and `changeList` the changes. Kind 2 asks for no
      // changes, so `changeList` has no effect here.
      made = cst_BuildRecordConflictText(&text.p, false, module, s, item, nameText, valueText, settingsList,
                                         changeList, report, units.flags);
      break;
    case 3:
    case 8:
      made = cst_BuildRecordConflictText(&text.p, true, module, s, item, nameText, valueText, settingsList,
                                         changeList, report, units.flags);
      box = Box::kQuestion;
      onOk = kCstResolveGoOn;
      // Cancel means different things for the two kinds: 8 reports a cancelled change, 3 a refused
      // one.
      onCancel = report->kind == 8 ? kCstResolveCancelled : kCstResolveRefused;
      break;
    case 5:
      made = cst_BuildDerivedChangeText(&text.p, module, s, item, nameText, valueText, report, units.flags);
      box = Box::kQuestion;
      onOk = kCstResolveGoOn;
      break;
    case 7:
      made = cst_BuildKindText(&text.p, module, s, item, nameText, valueText, report, units.flags);
      // Kind 7 shows a warning with OK alone, and closing it reports the change as cancelled.
      onOk = kCstResolveCancelled;
      break;
    case 10:
    case 11:
    case 12:
    case 13:
      made = cst_BuildKindText(&text.p, module, s, item, nameText, valueText, report, units.flags);
      break;
    default:
      return kCstFailed;
  }
  if (!made) return kCstFailed;
  const int answer = ShowBox(owner, module, text.p, box);
  if (answer == 0) return kCstFailed;
  // A warning has a single outcome, so the button is ignored and the value set for OK is returned.
  if (box == Box::kWarning) return onOk;
  return answer == IDOK ? onOk : onCancel;
}

// Returns kCstValueShown on every path, also when there was nothing to show or the text could not
// be built, so the result does not tell whether a box appeared.
WORD cst_ShowValueConflict(HWND owner, const CstSettingsRef* s, const void*, const CstConflictReport* report) {
  if (s == nullptr || report == nullptr) return kCstValueShown;
  const HMODULE module = utl_GetResourceModule();
  const PageUnits units(owner);
  constexpr WORD kValueRecords = 9;
  std::u16string changes;
  // Only records whose masked flags equal 9 count, and without any change from them no box is
  // shown.
  if (!cst_AppendChangeList(&changes, module, s, report, kValueRecords, units.flags) || changes.empty()) {
    return kCstValueShown;
  }
  HeapText text;
  if (FillOut(&text.p, module, kIdsValueChanges, {changes})) ShowBox(owner, module, text.p, Box::kWarning);
  return kCstValueShown;
}

// Asks whether the changed settings are accepted: OK gives kCstOk, Cancel kCstDefaultsCancelled.
// `count` is limited to 0xFFFF because it is narrowed to a WORD; 65536 would become 0 and be taken
// for a list that ends in a zero id.
WORD cst_ShowDefaultsConflict(HWND owner, DddContext* model, void* devmode, void* printerData, const WORD* ids,
                              int count) {
  if (model == nullptr || devmode == nullptr || printerData == nullptr || ids == nullptr || count < 0 ||
      count > 0xFFFF) {
    return kCstFailed;
  }
  const CstSettingsRef s{model, devmode, printerData};
  const HMODULE module = utl_GetResourceModule();
  HeapText text;
  if (!cst_BuildChangedIdsText(&text.p, module, &s, ids, static_cast<WORD>(count), kIdsChangedSettings, nullptr)) {
    return kCstFailed;
  }
  // Nothing listed means nothing to ask, so the defaults are accepted without a box.
  if (text.p[0] == 0) return kCstOk;
  const int answer = ShowBox(owner, module, text.p, Box::kQuestion);
  if (answer == 0) return kCstFailed;
  return answer == IDOK ? kCstOk : kCstDefaultsCancelled;
}

// The result is reversed from what one might expect: false when the range message was shown, true
// when it could not be built or shown.
bool cst_ShowIdConflict(HWND owner, const CstSettingsRef* s, std::int32_t divisor, int wholeNumbers, WORD id,
                        const WCHAR* nameText, WORD valueType, std::int32_t lower, std::int32_t upper,
                        CstUnitFlags units) {
  if (s == nullptr) return true;
  const HMODULE module = utl_GetResourceModule();
  WCHAR name[kValueTextChars] = {};
  if (nameText != nullptr) {
    if (!CopyText(nameText, name, kValueTextChars)) return true;
  } else if (!cst_FormatValueText(0, module, s, name, id, nullptr, units)) {
    return true;
  }
  // The bounds are 32-bit numbers whatever the setting's own type.
  const WORD type = valueType == 3 || valueType == 5 || valueType == 8 ? 5 : 4;
  WCHAR low[32] = {}, high[32] = {};
  HeapText text;
  if (!cst_FormatScaledNumber(wholeNumbers != 0, low, std::size(low), divisor, type, &lower) ||
      !cst_FormatScaledNumber(wholeNumbers != 0, high, std::size(high), divisor, type, &upper) ||
      !FillOut(&text.p, module, kIdsRangeText, {name, low, high})) {
    return true;
  }
  return ShowBox(owner, module, text.p, Box::kWarning) == 0;
}

// Returns 0 for OK and 1 for everything else, including a text that could not be built, so a
// failure counts as a refusal. The warning bit only changes the box; the text depends on the low
// four bits. Sizes are in millimetres because no units are passed.
int cst_AskConflictMessage(int messageKind, HWND owner, const CstSettingsRef* s, const CstItem* item,
                           const WCHAR* nameText, const WCHAR* valueText, const void*, const WORD* ids) {
  const HMODULE module = utl_GetResourceModule();
  HeapText text;
  if (!cst_BuildConflictText(&text.p, messageKind, module, s, item, nameText, valueText, ids, nullptr)) return 1;
  const Box box = (messageKind & kMsgWarningBit) != 0 ? Box::kWarning : Box::kQuestion;
  return ShowBox(owner, module, text.p, box) == IDOK ? 0 : 1;
}
