// Conflict messages: texts from the resource file, scaled numbers and the
// range checks that lead to an out-of-range message.

#include "tarncst/cst_messages.h"

#include "cst_text.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tarncore/core_base.h"
#include "tarncore/messages.h"
#include "tarncore/setting_ids.h"
#include "tarncst/cst_rules.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnui/ui_units.h"

using namespace tarncst;
using tarncore::FormatArg;

namespace {

// Counting starts at 1 so that zero has one digit: 0 gives 1, 9 gives 1 and 250 gives 3. The
// padding in cst_FormatScaledNumber relies on this when the remainder is 0.
int Digits(std::uint64_t v) {
  int n = 1;
  while (v >= 10) v /= 10, ++n;
  return n;
}

// Chooses between the signed and the unsigned format when no division is needed; a type code not
// listed here is printed as unsigned.
bool IsSignedType(WORD type) { return type == 2 || type == 4 || type == 10; }

}  // namespace

// LoadStringW returns 0 for a missing string and cuts a long one to the buffer, so a missing and
// an empty entry both come back as an empty text. Callers that need the text test for that.
std::u16string tarncst::LoadResourceText(HMODULE module, UINT id) {
  WCHAR buffer[kDefaultTextCapacity] = {};
  const int n = LoadStringW(module, id, buffer, kDefaultTextCapacity);
  return n > 0 ? std::u16string(buffer, static_cast<std::size_t>(n)) : std::u16string();
}

// All or nothing: a text that does not fit together with its terminator leaves the buffer
// untouched. Four characters need a capacity of 5.
bool tarncst::CopyText(const std::u16string& text, WCHAR* out, std::size_t capacity) {
  if (out == nullptr || text.size() + 1 > capacity) return false;
  std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return true;
}

// The copy comes from malloc, so its owner releases it with std::free; null means that memory ran
// out.
WCHAR* tarncst::DupText(const std::u16string& text) {
  auto* copy = static_cast<WCHAR*>(std::malloc((text.size() + 1) * sizeof(WCHAR)));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return copy;
}

// On success the caller owns the text and releases it with std::free. On failure *out is null,
// provided out itself was given. A capacity of zero or less selects the default size.
bool cst_LoadFormattedString(HMODULE module, WCHAR** out, int capacity, UINT id, std::span<const FormatArg> args) {
  if (out == nullptr) return false;
  *out = nullptr;
  if (capacity <= 0) capacity = kDefaultTextCapacity;
  const std::u16string format = LoadResourceText(module, id);
  if (format.empty()) return false;
  auto* text = static_cast<WCHAR*>(std::calloc(static_cast<std::size_t>(capacity), sizeof(WCHAR)));
  if (text == nullptr) return false;
  const int n = utl_FormatPositionalV(text, static_cast<std::size_t>(capacity), format.c_str(), args);
  // A result that reaches the last usable position is taken as cut off, so a text that just fills
  // the buffer is refused too. With a capacity of 10, a length of 8 passes and 9 fails.
  if (n >= capacity - 1) {
    std::free(text);
    return false;
  }
  *out = text;
  return true;
}

// Prints a stored integer as value / divisor with integer arithmetic throughout, so no rounding
// creeps in. Type 6 is already text and is copied before the divisor is looked at.
bool cst_FormatScaledNumber(bool wholeNumbers, WCHAR* out, std::size_t capacity, std::int32_t divisor, WORD type,
                            const void* value) {
  if (out == nullptr || value == nullptr) return false;
  if (type == 6) return CopyText(static_cast<const char16_t*>(value), out, capacity);
  std::int64_t v = 0;
  if (!cst_ReadNumber(type, value, &v) || divisor <= 0) return false;
  if (divisor == 1) {
    const bool isSigned = IsSignedType(type);
    return CopyText(isSigned ? tarncore::Format(u"%ld", v) : tarncore::Format(u"%lu", v), out,
                   capacity);
  }
  // Integer division drops the fraction towards zero: 127 with divisor 10 prints 12, and -5 prints
  // 0 without a sign.
  if (wholeNumbers) return CopyText(tarncore::Format(u"%ld", v / divisor), out, capacity);
  // The sign goes in front of the whole part, so a value between -1 and 0
  // keeps it: -5 / 10 is "-0.5", never "0.-5".
  const bool negative = v < 0;
  const std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-v) : static_cast<std::uint64_t>(v);
  // From here the sign is kept apart and both parts are unsigned: -1205 with divisor 100 splits
  // into whole 12 and rest 5.
  const std::uint64_t whole = magnitude / static_cast<std::uint64_t>(divisor);
  const std::uint64_t rest = magnitude % static_cast<std::uint64_t>(divisor);
  std::u16string separator = LoadResourceText(utl_GetResourceModule(), kIdsDecimalSeparator);
  if (separator.size() > 1) separator.resize(1);
  // For a power of ten, the digits of divisor / 10 are the number of decimals. With divisor 100
  // that is 2; a rest of 5 has one digit, so one zero is put in front and 1205 prints as 12,
  // separator, 05 instead of 12, separator, 5.
  const int pad = Digits(static_cast<std::uint64_t>(divisor / 10)) - Digits(rest);
  const std::u16string zeros(pad > 0 ? static_cast<std::size_t>(pad) : 0, u'0');
  std::u16string text = negative ? u"-" : u"";
  text += tarncore::Format(u"%lu%s%s%lu", whole, separator, zeros, rest);
  return CopyText(text, out, capacity);
}

bool cst_FormatPlainNumber(WCHAR* out, std::size_t capacity, std::int32_t divisor, WORD type, const void* value) {
  std::int64_t v = 0;
  if (out == nullptr || !cst_ReadNumber(type, value, &v) || divisor <= 0) return false;
  // Without a fraction there is no separator to choose, so the scaled version does the work.
  // Below, the separator is a fixed point and not the resource text.
  if (divisor == 1) return cst_FormatScaledNumber(false, out, capacity, 1, type, value);
  const bool negative = v < 0;
  const std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-v) : static_cast<std::uint64_t>(v);
  std::u16string text = negative ? u"-" : u"";
  text += tarncore::Format(u"%lu.%lu", magnitude / divisor, magnitude % divisor);
  return CopyText(text, out, capacity);
}

namespace {

// One hard-wired range, used in place of the model's bounds when the caller sets kRangeFixed. The
// value is compared with lower and upper as stored; the remaining fields only shape what is
// reported.
struct FixedRange {
  WORD id;
  std::int32_t lower, upper;
  std::int32_t shownDivisor;  // the bounds are shown divided by this
  UINT text;
  bool whole;
  std::int32_t scale;
};

// The search takes the first row with a matching id. Setting 385 shows the two units: a value is
// tested against 50 to 240, but the range is reported as 5 to 24 because of its divisor 10.
constexpr FixedRange kFixedRanges[] = {
    {306, 7, 600, 1, kIdsRangeWhole, true, 1},       {359, 5, 24, 1, kIdsRangeWhole, true, 1},
    {385, 50, 240, 10, kIdsRangeWhole, true, 1},     {309, -900, 900, 1, kIdsRangeTenths, true, 10},
    {310, -900, 900, 1, kIdsRangeTenths, true, 10},  {311, -900, 900, 1, kIdsRangeTenths, true, 10},
    {1856, 0, 10000, 1, kIdsRangeTenths, true, 10},
};

constexpr WORD kFidScaleOutput = tarncore::fid::kZoomPercent;
constexpr WORD kFidScaleSwitch = tarncore::fid::kZoomOn;

// Stops at nine factors, since ten would overflow 32 bits. Zero or a negative count gives 1.
std::int32_t PowerOfTen(int n) {
  std::int32_t p = 1;
  for (int i = 0; i < n && i < 9; ++i) p *= 10;
  return p;
}

}  // namespace

// The range record is input as well as output: displayFlags and decimals must be set before the
// call. The bounds and *answer are written only when the value is out of range, together with
// kCstMessageDue.
WORD cst_CheckValueRange(const CstSettingsRef* settings, const CstItem* item, const CstConflictReport*, int* answer,
                         CstRangeInfo* range) {
  if (settings == nullptr || item == nullptr || answer == nullptr || range == nullptr) return kCstFailed;
  if (item->value == nullptr) return kCstNoValue;
  std::int64_t v = 0;
  if (!cst_ReadNumber(item->type, item->value, &v)) return kCstFailed;
  // The fixed table needs no model. An id without a row fails here and does not fall back to the
  // model's bounds.
  if ((range->displayFlags & kRangeFixed) != 0) {
    for (const FixedRange& r : kFixedRanges) {
      if (r.id != item->functionId) continue;
      if (v >= r.lower && v <= r.upper) return kCstGoAhead;
      const std::u16string text = LoadResourceText(utl_GetResourceModule(), r.text);
      // Cut to leave room for the terminator, so CopyText cannot refuse a long text.
      CopyText(text.substr(0, std::size(range->text) - 1), range->text, std::size(range->text));
      range->lower = r.lower / r.shownDivisor;
      range->upper = r.upper / r.shownDivisor;
      range->valueType = item->type;
      range->wholeNumbers = r.whole ? 1 : 0;
      range->scale = r.scale;
      *answer = kAnswerRange;
      return kCstMessageDue;
    }
    return kCstFailed;
  }
  if (item->functionId == kFidScaleOutput) {
    std::int64_t scaling = 0;
    // While the switch reads as 0 the scale is not in use and its value is not tested. If the
    // switch cannot be read, the range check goes on.
    if (cst_ReadSettingNumber(settings, nullptr, kFidScaleSwitch, &scaling) == 0 && scaling == 0) return kCstGoAhead;
  }
  if (settings->model == nullptr) return kCstFailed;
  DddContext* m = settings->model;
  void* found = nullptr;
  int kind = 0;
  if (ddd_GetItemForValue(0, &m->primary, &m->shared, item->functionId, nullptr, &kind, &found) != 0 ||
      found == nullptr || kind == 1) {
    // Kind 1 delivers a plain buffer, not a DddRecord, so it has its own release call and must not
    // reach the unique_ptr below.
    if (kind == 1) ddd_FreeBuffer(found);
    return kCstFailed;
  }
  std::unique_ptr<DddRecord> setting(static_cast<DddRecord*>(found));
  std::int64_t bounds[2] = {0, 0};
  // The setting's options 1 and 2 hold the lower and the upper bound, in that order. Both must
  // load and be numeric, or there is no range to test.
  for (WORD n = 1; n <= 2; ++n) {
    DddRecord* option = nullptr;
    if (ddd_LoadOptionRecord(0, &m->primary, &m->shared, setting.get(), n, nullptr, &option) != 0) return kCstFailed;
    std::unique_ptr<DddRecord> hold(option);
    const DddTypedValue& ov = static_cast<DddOptionRecord*>(option)->value;
    if (!cst_ReadNumber(ov.type, ov.data, &bounds[n - 1])) return kCstFailed;
  }
  if (v >= bounds[0] && v <= bounds[1]) return kCstGoAhead;
  std::int32_t lower = static_cast<std::int32_t>(bounds[0]);
  std::int32_t upper = static_cast<std::int32_t>(bounds[1]);
  // The comparison above used stored units; only the bounds for the message are converted. Flag 2
  // has an effect only together with flag 1.
  if ((range->displayFlags & 1) != 0) {
    const std::int32_t stored[2] = {lower, upper};
    uiu_ConvertDisplayValue(tarnui::kStoredToShown, item->functionId, 4, &stored[0], &lower);
    uiu_ConvertDisplayValue(tarnui::kStoredToShown, item->functionId, 4, &stored[1], &upper);
    if ((range->displayFlags & 2) != 0) {
      lower = uiu_StoredToDisplay(lower, item->functionId);
      upper = uiu_StoredToDisplay(upper, item->functionId);
    }
  }
  range->lower = lower;
  range->upper = upper;
  // The scale follows the decimals: 1 decimal gives 10, 2 give 100, and 0 gives 1 with
  // wholeNumbers set.
  range->scale = PowerOfTen(range->decimals);
  range->wholeNumbers = range->decimals == 0 ? 1 : 0;
  range->valueType = 4;
  *answer = kAnswerRange;
  return kCstMessageDue;
}

// Translates a check code into a result and the kind of answer to ask for. The answer is preset to
// kAnswerResolution, so cases that need another one overwrite it.
WORD cst_PrepareConflictMessage(HANDLE printer, const CstSettingsRef* settings, const CstItem* item,
                                const CstConflictReport* report, WORD checkCode, int* answer, CstRangeInfo* range) {
  if (answer == nullptr) return kCstFailed;
  *answer = kAnswerResolution;
  switch (checkCode) {
    case 1:
      return kCstNoValue;
    case 8:
      return cst_CheckValueRange(settings, item, report, answer, range);
    case 12: {
      // The range goes first: an out-of-range value gets that message with its own answer, and a
      // missing value or a failure is returned as it is. Only a value within range moves on to the
      // conflict message.
      const WORD rc = cst_CheckValueRange(settings, item, report, answer, range);
      if (rc != kCstGoAhead) return rc;
      *answer = kAnswerResolution;
      return kCstMessageDue;
    }
    case 4:
    case 36:
    case 132:
      return kCstMessageDue;
    case 16: {
      if (item == nullptr) return kCstFailed;
      if (item->functionId == 272) return kCstGoAhead;
      if (item->functionId != 0x9001 || printer == nullptr || settings == nullptr) return kCstFailed;
      // The message is due once the number of stored stamps has reached kMaxStoredStamps; one
      // below it gives kCstNoValue.
      int count = 0;
      if (cst_CountStoredStamps(printer, &count, settings->model) != 1) return kCstFailed;
      if (count < tarncst::kMaxStoredStamps) return kCstNoValue;
      *answer = kAnswerStamps;
      return kCstMessageDue;
    }
    case 68:
    case 100:
      *answer = kAnswerQuestion;
      return kCstMessageDue;
    default:
      return kCstFailed;
  }
}
