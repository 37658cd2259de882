// The conditions of the model's picture records: whether one picture of
// the printer illustration is drawn for the current settings.
//
// A record's conditions form clauses: conditions joined by and-links and
// or-links, each clause ended by a connector that ends it. The record is
// drawn as soon as one clause holds.

#include <cstring>

#include "tarncore/fid.h"
#include "tarnmodel/ddd_format.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnui/pictures.h"

namespace tarnui {
namespace {

using namespace tarnmodel;

constexpr BYTE kCompareDifferent = 2;
constexpr BYTE kCompareEqual = 1;
constexpr BYTE kLinkOr = 2;
constexpr BYTE kLinkEndClause = 3;
constexpr BYTE kLinkEndClauseToo = 4;

bool EndsClause(BYTE link) { return link == kLinkEndClause || link == kLinkEndClauseToo; }

// Options of the printer (the FunctionIDs of installable options) and the
// one other setting the options picture looks at.
constexpr WORD kFirstOptionId = 4097;
constexpr WORD kLastOptionId = 4371;
constexpr WORD kOptionsPictureExtraId = 5123;
// The finisher option, which a model may hide from the illustration.
constexpr WORD kFinisherOptionId = 4114;

// Reads up to `width` bytes of an element that is `length` bytes long
// (zero-extended), never more than the element holds.
std::uint32_t ElementBits(const BYTE* element, WORD length, unsigned width) {
  std::uint32_t v = 0;
  std::memcpy(&v, element, length < width ? length : width);
  return v;
}

// Whether the setting's value equals element n of the list.
bool ElementEquals(WORD settingType, const tarncore::FidValueHolder& setting, const DddTypedValue& list,
                   WORD n) {
  if (!list.data || list.length == 0) return false;
  switch (settingType) {
    case kValBool:
    case kValInt32:
    case kValUInt32: {
      const BYTE* e = static_cast<const BYTE*>(list.data) + static_cast<std::size_t>(n) * list.length;
      return ElementBits(e, list.length, 4) == setting.Low32();
    }
    case kValInt16:
    case kValUInt16: {
      const BYTE* e = static_cast<const BYTE*>(list.data) + static_cast<std::size_t>(n) * list.length;
      return static_cast<std::uint16_t>(ElementBits(e, list.length, 2)) ==
             static_cast<std::uint16_t>(setting.Low32());
    }
    case kValByte: {
      const BYTE* e = static_cast<const BYTE*>(list.data) + static_cast<std::size_t>(n) * list.length;
      return e[0] == static_cast<BYTE>(setting.Low32());
    }
    case kValText: {
      // One text: the model's UTF-16 string (with its terminator within its
      // byte length) against the setting's string in the settings block.
      if (list.type != kValText || n != 0) return false;
      const auto* want = static_cast<const WCHAR*>(list.data);
      const auto* have = static_cast<const WCHAR*>(setting.Pointer());
      if (!have) return false;
      const std::size_t chars = list.length / sizeof(WCHAR);
      for (std::size_t i = 0; i < chars; ++i) {
        if (want[i] != have[i]) return false;
        if (want[i] == 0) return true;
      }
      return false;  // the model's text is not terminated inside its length
    }
    default:
      return false;
  }
}

}  // namespace

int prv_EvalPictureCondition(DddContext* model, const PictureSettingReader& settings,
                             DddConditionEntry& condition) {
  DddTypedEntry& entry = condition.entry;
  WORD type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder value;
  if (fid_GetValue(entry.functionId, settings.devmode, settings.printerData, &type, &size, &value) != 0)
    return kConditionUnreadable;
  // A list the model cannot give is no reason to hide a picture.
  if (ddd_LoadRecordValues(model ? &model->primary : nullptr, &entry.value) != 0) return kConditionTrue;
  if (entry.value.count == 0) return entry.comparison == kCompareEqual ? kConditionFalse : kConditionTrue;
  bool any = false;
  for (WORD n = 0; n < entry.value.count && !any; ++n) any = ElementEquals(type, value, entry.value, n);
  if (entry.comparison == kCompareDifferent) return any ? kConditionFalse : kConditionTrue;
  return any ? kConditionTrue : kConditionFalse;
}

int prv_PictureConditionsHold(DddContext* model, const PictureSettingReader& settings,
                              DddConditionEntry* conditions, std::size_t count,
                              const PictureConditionScope& scope) {
  if (count == 0) return 1;
  if (!conditions) return 0;
  auto evaluate = [&](DddConditionEntry& c) -> int {
    const WORD id = c.entry.functionId;
    if (scope.optionsOnly) {
      if ((id < kFirstOptionId || id > kLastOptionId) && id != kOptionsPictureExtraId) return kConditionFalse;
    } else if (scope.finisherHidden && id == kFinisherOptionId) {
      return kConditionFalse;
    }
    return prv_EvalPictureCondition(model, settings, c);
  };
  bool last = false;
  std::size_t i = 0;
  while (i < count) {
    const int r = evaluate(conditions[i]);
    if (r == kConditionUnreadable) return kConditionUnreadable;
    last = r == kConditionTrue;
    const BYTE link = conditions[i].connector;
    if (last) {
      if (EndsClause(link)) return 1;
      if (link == kLinkOr) {
        // The rest of the or-chain need not be looked at.
        std::size_t j = i;
        while (j < count && conditions[j].connector == kLinkOr) ++j;
        if (j >= count) break;  // the list ended inside the chain
        if (EndsClause(conditions[j].connector)) return 1;
        i = j + 1;
      } else {
        ++i;
      }
    } else if (link == kLinkOr) {
      ++i;  // the next alternative
    } else {
      std::size_t j = i;
      while (j < count && !EndsClause(conditions[j].connector)) ++j;
      i = j + 1;
    }
  }
  return last ? 1 : 0;
}

}  // namespace tarnui
