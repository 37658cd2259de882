// Conflict messages: resource texts filled with setting names and values,
// numbers shown with their scale, and the range checks behind the
// out-of-range answers.
#pragma once

#include <cstdint>
#include <span>

#include "tarncore/typed_format.h"
#include "tarncst/cst_engine.h"

namespace tarncst {

// Resource strings of the conflict messages (texts in tarnres).
inline constexpr UINT kIdsConflictCaption = 265;
inline constexpr UINT kIdsRangeTenths = 300;  // out of range, shown in tenths
inline constexpr UINT kIdsRangeWhole = 301;   // out of range, whole numbers
inline constexpr UINT kIdsRangeText = 700;    // setting name, lower bound, upper bound
inline constexpr UINT kIdsSettingLine = 706;  // setting name, value
inline constexpr UINT kIdsDecimalSeparator = 9241;
inline constexpr int kDefaultTextCapacity = 1024;

// Answers of cst_CheckValueRange and cst_PrepareConflictMessage.
inline constexpr WORD kCstGoAhead = 9;
inline constexpr WORD kCstMessageDue = 11;
inline constexpr WORD kCstNoValue = 3;
inline constexpr int kAnswerResolution = 1;
inline constexpr int kAnswerRange = 2;
inline constexpr int kAnswerStamps = 3;
inline constexpr int kAnswerQuestion = 4;
// The caller's range flag: check the fixed ranges.
inline constexpr DWORD kRangeFixed = 4;

}  // namespace tarncst

// What an out-of-range answer carries to its message.
struct CstRangeInfo {
  WCHAR text[128] = {};
  std::int32_t lower = 0;
  std::int32_t upper = 0;
  WORD valueType = 0;
  int wholeNumbers = 0;
  std::int32_t scale = 1;
  // inputs
  DWORD displayFlags = 0;  // bit 0 convert units for display, bit 1 stored-to-display; kRangeFixed
  int decimals = 0;
};

// A new heap text (std::free): resource string `id` with its placeholders
// filled. False, with no text, when the string cannot be loaded or the
// filled text does not stay below capacity - 1 characters.
bool cst_LoadFormattedString(HMODULE module, WCHAR** out, int capacity, UINT id,
                             std::span<const tarncore::FormatArg> args);
// `value` of `type` divided by `divisor`, keeping its sign: -5 / 10 is
// "-0.5" with the separator of string 9241. Texts are copied.
bool cst_FormatScaledNumber(bool wholeNumbers, WCHAR* out, std::size_t capacity, std::int32_t divisor, WORD type,
                            const void* value);
// The plain variant ("%ld.%ld", no padding) of some number settings.
bool cst_FormatPlainNumber(WCHAR* out, std::size_t capacity, std::int32_t divisor, WORD type, const void* value);
WORD cst_CheckValueRange(const CstSettingsRef* settings, const CstItem* item, const CstConflictReport* report,
                         int* answer, CstRangeInfo* range);
WORD cst_PrepareConflictMessage(HANDLE printer, const CstSettingsRef* settings, const CstItem* item,
                                const CstConflictReport* report, WORD checkCode, int* answer, CstRangeInfo* range);
