// Reading, parsing and showing the numbers and texts of edit fields.

#include <cstring>
#include <limits>
#include <string>

#include "tarncore/core_base.h"
#include "tarncore/utils.h"
#include "tarnplat/resource.h"
#include "tarnplat/win32ext.h"
#include "tarnui/edit_format.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"

using namespace tarnui;

namespace {

// Value types as the settings hand them out.
constexpr std::uint16_t kTypeShort = 2;
constexpr std::uint16_t kTypeWord = 3;
constexpr std::uint16_t kTypeByte = 8;

// The decimal sign's ANSI byte (the first character of its resource string).
char DecimalSignByte() {
  // Yields one byte to search ANSI text for. A period stands in when the module or its string
  // can't be loaded, and again when the conversion fails or gives more than one byte.
  WCHAR sign[8] = {};
  HMODULE resources = utl_GetResourceModule();
  if (!resources || LoadStringW(resources, kIdsDecimalSign, sign, 8) <= 0) sign[0] = u'.';
  const WCHAR one[2] = {sign[0], 0};
  char* ansi = nullptr;
  int length = 0;
  char byte = '.';
  if (uiu_WideToAnsi(one, &ansi, &length) && length == 1) byte = ansi[0];
  utl_GlobalFreeIfSet(ansi);
  return byte;
}

// Widens a setting to 32 bits by its type: the bytes FF FF give -1 as kTypeShort but 65535 as
// kTypeWord. Any other type, such as the 0 passed for parsed numbers, reads four bytes, so value
// must point to that many. The memcpy calls let value be unaligned.
std::int32_t ReadTyped(std::uint16_t type, const void* value) {
  switch (type) {
    case kTypeShort: {
      std::int16_t v;
      std::memcpy(&v, value, sizeof v);
      return v;
    }
    case kTypeWord: {
      std::uint16_t v;
      std::memcpy(&v, value, sizeof v);
      return v;
    }
    case kTypeByte: {
      std::uint8_t v;
      std::memcpy(&v, value, sizeof v);
      return v;
    }
    default: {
      std::int32_t v;
      std::memcpy(&v, value, sizeof v);
      return v;
    }
  }
}

// The low 16 bits of a dimension held in a 16-bit setting, as its type reads them.
std::int32_t ReadLow16(std::uint16_t type, const void* value) {
  return ReadTyped(type == kTypeWord ? kTypeWord : kTypeShort, value);
}

// Both ends of the range count as inside it; the two gaps are tested by their own ids.
bool IsEdgeDimension(std::uint16_t id) {
  return (id >= kFidEdgeFirst && id <= kFidEdgeLast) || id == kFidGapA || id == kFidGapB;
}

}  // namespace

// Gives the caller a format whose number part it may change without touching the source. The rule
// pointer is still shared with the source.
void ctl_CopyEditFormat(const EditFormat* format, EditFormatCopy* out) {
  if (!out) return;
  *out = EditFormatCopy{};
  if (!format) return;
  out->format = *format;
  if (format->number) {
    out->number = *format->number;
    out->hasNumber = true;
    // Without this the copied format would keep pointing at the source's number part, and decimals
    // set in out->number would not be seen through out->format.
    out->format.number = &out->number;
  }
}

// Returns the number as an integer scaled by ten to the power of decimals: "12.5" with two
// decimals gives 12 * 100 + 50 = 1250. *out is written only on success.
int ctl_ParseFixedPoint(const char* text, std::int32_t* out, std::uint16_t decimals, std::uint16_t flags) {
  if (!text || !out) return 0;
  const char sign = DecimalSignByte();
  const char* mark = std::strchr(text, sign);
  if (mark && std::strchr(mark + 1, sign)) return 0;
  const std::size_t integerLength = mark ? static_cast<std::size_t>(mark - text) : std::strlen(text);
  std::string integerPart(text, integerLength);
  bool negative = false;
  if (!integerPart.empty() && integerPart[0] == '-') {
    // The sign is kept apart until the end because a whole part of 0 can't carry it: "-0.5" with
    // one decimal must give -5.
    negative = true;
    integerPart.erase(0, 1);
    // "--5" is no number, even though the rest would parse.
    if (!integerPart.empty() && (integerPart[0] == '-' || integerPart[0] == '+')) return 0;
  }
  std::int32_t parsed = 0;
  if (!uiu_ParseInt32(integerPart.c_str(), &parsed)) return 0;
  // The integer part as typed: no sign is left on it, and the parse keeps
  // texts above INT32_MAX as their bit pattern.
  const std::int64_t whole = static_cast<std::uint32_t>(parsed);
  // No decimal sign and a trailing one both leave the fraction empty, so "12" and "12." give the
  // same result.
  std::string fraction = mark ? std::string(mark + 1) : std::string();
  for (char c : fraction)
    if (c < '0' || c > '9') return 0;
  if (fraction.size() > decimals) {
    // Lenient fields drop the surplus digits without rounding: "1.29" with one decimal is read as
    // 1.2.
    if (!(flags & kEditLenient)) return 0;
    fraction.resize(decimals);
  }
  // The first fraction digit goes down to 0 or 5, so 3.2 becomes 3.0 and 3.7 becomes 3.5.
  if ((flags & kEditHalfSteps) && !fraction.empty()) {
    if (fraction[0] >= '1' && fraction[0] <= '4') fraction[0] = '0';
    else if (fraction[0] >= '6' && fraction[0] <= '9') fraction[0] = '5';
  }
  // Padding brings the fraction to the same unit as scale: ".5" with two decimals must count as
  // 50, not 5. The fraction is no longer than decimals here, so the subtraction can't wrap.
  fraction.append(decimals - fraction.size(), '0');
  std::int64_t scale = 1;
  for (std::uint16_t i = 0; i < decimals; ++i) {
    scale *= 10;
    // Ten or more decimals are refused. With nine at most, a 32-bit whole part times scale stays
    // below 2^63, so the 64-bit sum can't overflow.
    if (scale > std::numeric_limits<std::uint32_t>::max()) return 0;
  }
  // std::stoll throws on an empty string, which is what zero decimals leave here.
  const std::int64_t fractionValue = fraction.empty() ? 0 : std::stoll(fraction);
  // A value past 32 bits would come back wrapped as some other number.
  std::int64_t value = whole * scale + fractionValue;
  // Negating before the range test lets INT32_MIN through, whose magnitude of 2147483648 would
  // fail it.
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) return 0;
  *out = static_cast<std::int32_t>(value);
  return 1;
}

// Returns -1 for unusable arguments, 0 when the id is no length and the value is only copied, and
// 1 when it was handled as a length. Only in the last case can format be changed.
int ctl_ConvertUnitValueInUnit(std::int16_t unit, int direction, std::uint16_t id, std::uint16_t valueType,
                               const void* value, std::int32_t* out, EditFormatCopy* format) {
  if (!value || !out || (direction != kUnitToStored && direction != kUnitToShown)) return -1;
  const bool inch = unit == kUnitInch;
  const bool offset = id == kFidOffsetX || id == kFidOffsetY || id == kFidOffsetShift;
  const bool margin = id == kFidMarginA || id == kFidMarginB;
  if (!offset && !margin && !IsEdgeDimension(id)) {
    *out = direction == kUnitToStored ? ReadTyped(0, value) : ReadTyped(valueType, value);
    return 0;
  }
  int decimals = 0;
  // The format's number pointer refers to this same member after ctl_CopyEditFormat, so later
  // parsing and formatting use the unit's decimals.
  if (format && uiu_GetDecimalPlaces(id, inch ? 1 : 0, &decimals) && format->hasNumber)
    format->number.decimals = static_cast<std::uint32_t>(decimals);
  // Offsets are typed with decimals in inches but as plain numbers in millimetres, so the flag
  // must also be cleared when the unit changes back.
  if (offset && format) {
    if (inch) format->format.flags = static_cast<std::uint16_t>(format->format.flags | kEditFixedPoint);
    else format->format.flags = static_cast<std::uint16_t>(format->format.flags & ~kEditFixedPoint);
  }
  // Shown values are the parsed 32-bit numbers; stored ones read as their
  // setting's type, the 16-bit dimensions by their low 16 bits.
  std::int32_t v;
  // Margins keep all 32 bits. The other lengths are cut before the unit conversion, so a parsed
  // 65535 goes on as -1.
  if (direction == kUnitToStored) v = margin ? ReadTyped(0, value) : static_cast<std::int16_t>(ReadTyped(0, value));
  else v = margin ? ReadTyped(valueType, value) : ReadLow16(valueType, value);
  // Millimetre values are the same stored and shown; only inches need converting.
  if (inch) v = direction == kUnitToStored ? uiu_DisplayToStored(v) : uiu_StoredToDisplay(v, id);
  *out = v;
  return 1;
}

int ctl_ConvertUnitValue(HWND page, int direction, std::uint16_t id, std::uint16_t valueType, const void* value,
                         std::int32_t* out, EditFormatCopy* format) {
  const SheetState* sheet = pg_GetSheetState(page);
  if (!sheet) return -1;
  // Any unit other than inches is treated as millimetres.
  const std::int16_t unit = sheet->committedUnit == kUnitInch ? kUnitInch : kUnitMm;
  return ctl_ConvertUnitValueInUnit(unit, direction, id, valueType, value, out, format);
}

// Numbers are parsed and other texts are checked for length. The minimum and maximum limit the
// length of texts only; a number's range is left to the caller. *number is set only for a valid
// number and may be null.
int ctl_ParseEditText(LPCWSTR text, const EditFormat* format, int checkChars, std::int32_t minimum,
                      std::int32_t maximum, std::int32_t* number) {
  if (!text || !format) return kEditFailure;
  char* ansi = nullptr;
  int length = 0;
  if (!uiu_WideToAnsiStrict(text, &ansi, &length)) return kEditInvalid;
  int result = kEditInvalid;
  if (format->flags & kEditNumber) {
    const int decimals = format->number ? static_cast<int>(format->number->decimals) : 0;
    static const UINT kSingle[] = {kIdsDigits, 0};
    static const UINT kDouble[] = {kIdsWideDigits, 0};
    const CharClassLists lists{kSingle, kDouble, nullptr, nullptr};
    std::int32_t value = 0;
    // With checkChars at zero the character test is skipped and the parser alone decides; a text
    // that fails the test never reaches the parser.
    const bool checked = !checkChars || uiu_ValidateTextChars(text, lists, format->flags, decimals);
    const bool parsed =
        checked && ((format->flags & kEditFixedPoint)
                        ? ctl_ParseFixedPoint(ansi, &value, static_cast<std::uint16_t>(decimals), format->flags)
                        : uiu_ParseInt32(ansi, &value));
    if (parsed) {
      if (number) *number = value;
      result = kEditValid;
    }
  } else if (!checkChars) {
    // Even unchecked, a text must fit its setting: it is refused rather
    // than cut or written past the setting's room.
    if (length <= maximum) result = kEditValid;
  } else {
    CharClassLists lists{};
    if (format->rule) {
      lists.allowedSingle = format->rule->allowedSingle;
      lists.allowedDouble = format->rule->allowedDouble;
      lists.forbiddenSingle = format->rule->forbiddenSingle;
      lists.forbiddenDouble = format->rule->forbiddenDouble;
    }
    // A lenient field may be left empty even if a minimum is set: with a minimum of 3, "" passes
    // but "ab" does not.
    if (uiu_ValidateTextChars(text, lists, format->flags, 0) &&
        ((length >= minimum && length <= maximum) || (length == 0 && (format->flags & kEditLenient))))
      result = kEditValid;
  }
  GlobalFree(ansi);
  return result;
}

// Prints shown as it is given, so any unit conversion must come first. The value type matters only
// for numbers without the fixed-point flag.
WCHAR* ctl_FormatEditNumber(const EditFormat* format, std::uint16_t valueType, std::int32_t shown) {
  if (!format) return nullptr;
  const int decimals = format->number ? static_cast<int>(format->number->decimals) : 0;
  const bool isSigned = (format->flags & kEditSigned) != 0;
  WCHAR* text = nullptr;
  if (format->flags & kEditFixedPoint) uiu_FormatFixedPoint(&text, decimals, isSigned, kFormatFixedPoint, shown);
  else uiu_FormatItemValue(&text, decimals, isSigned, valueType, shown);
  return text;
}

int ctl_FormatRangeHint(HWND page, std::int32_t /*controlId*/, std::uint16_t id, std::int32_t upper,
                        std::int32_t lower, std::int16_t unit, WCHAR* out, std::size_t capacity) {
  if (!out || capacity == 0) return 0;
  // Leaves a valid empty string in case the formatting below writes nothing.
  out[0] = 0;
  // Callers hand the bounds in either order; the hint reads low to high.
  std::int32_t low = lower < upper ? lower : upper;
  std::int32_t high = lower < upper ? upper : lower;
  // Only lengths are shown in the sheet's unit; any other number (a count
  // of sheets) is shown as it is, without a unit word.
  int decimals = 0;
  if (!uiu_GetDecimalPlaces(id, unit, &decimals))
    return uiu_FormatRangeText(low, high, 0, kRangeUnitNone, out, capacity);
  if (unit == kUnitInch) {
    low = uiu_StoredToDisplay(low, id);
    high = uiu_StoredToDisplay(high, id);
    std::int32_t flags[2] = {};
    if (id >= kFidCustomSizeFirst && id <= kFidCustomSizeLast && uiu_GetUnitFlags(pg_GetSheetState(page), flags) &&
        flags[1]) {
      // Rounds to the nearest ten, so 847 becomes 850 and 844 becomes 840.
      low = (low + 5) / 10 * 10;
      high = (high + 5) / 10 * 10;
    }
  }
  return uiu_FormatRangeText(low, high, decimals, unit, out, capacity);
}

// Tests only the length of the part after the last backslash, not the characters or whether the
// file exists. A path ending in a backslash fails, while an empty path passes.
int ctl_IsBitmapFileNameValid(LPCWSTR path) {
  if (!path) return 0;
  const WCHAR* slash = nullptr;
  for (const WCHAR* p = path; *p; ++p)
    if (*p == u'\\') slash = p;
  const WCHAR* name = slash ? slash + 1 : path;
  const std::size_t length = std::char_traits<char16_t>::length(name);
  if (slash && length == 0) return 0;
  return length <= kMaxBitmapFileNameChars ? 1 : 0;
}
