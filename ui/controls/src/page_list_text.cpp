// The page-number list: its text, its parse and the N-up icons.

#include <cstring>
#include <vector>

#include "tarncore/fid.h"
#include "tarncore/utils.h"
#include "tarndm/dm_core.h"
#include "tarnplat/win32ext.h"
#include "tarnui/page_list.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"

using namespace tarnui;

namespace {

constexpr std::uint16_t kTypeWord = 3;

const UINT kPageListSingle[] = {kIdsDigits, kIdsPageListChars, 0};
const UINT kPageListDouble[] = {kIdsWideDigits, 0};
const CharRule kPageListRule = {kPageListSingle, kPageListDouble, nullptr, nullptr,
                                static_cast<std::int32_t>(kIdsPageListBadNumber)};

// Sorts in place in ascending order; first and last are both inclusive. The pivot is copied out
// because the swaps can move it. With {5, 2, 9} the pivot is 2: 5 and 2 change places, j ends at 0
// and i at 1, and the loop goes on with 5 and 9.
void QuickSort(std::uint16_t* values, std::int32_t first, std::int32_t last) {
  while (first < last) {
    const std::uint16_t pivot = values[first + (last - first) / 2];
    std::int32_t i = first, j = last;
    while (i <= j) {
      while (values[i] < pivot) ++i;
      while (values[j] > pivot) --j;
      if (i <= j) {
        const std::uint16_t t = values[i];
        values[i] = values[j];
        values[j] = t;
        ++i;
        --j;
      }
    }
    // The smaller side recursively, the larger one in the loop.
    if (j - first < last - i) {
      // The recursive call gets at most about half of the range, which bounds the stack depth by
      // the logarithm of the count even for badly split input.
      QuickSort(values, first, j);
      first = i;
    } else {
      QuickSort(values, i, last);
      last = j;
    }
  }
}

}  // namespace

namespace tarnui {
const EditFormat kPageListFormat = {
    static_cast<std::uint16_t>(kEditText | kEditNoBlankOnly | kEditLenient), kPageListMaxChars, &kPageListRule,
    nullptr, 0xFF, nullptr};
}  // namespace tarnui

// Writes the first unbroken run of nonzero numbers, separated by commas: {0, 0, 3, 7, 0, 9} gives
// "3,7". A list of zeroes gives an empty text and still returns 1.
int ctl_FormatPageList(WCHAR* out, std::size_t bytes, const std::uint16_t* values, std::int32_t count) {
  if (!out || bytes < sizeof(WCHAR) || !values || count < 0) return 0;
  // Zeroing the buffer supplies the terminator, since the copies below move characters without
  // one.
  std::memset(out, 0, bytes);
  const std::size_t capacity = bytes / sizeof(WCHAR);  // characters, terminator included
  std::size_t used = 0;
  std::int32_t i = 0;
  while (i < count && values[i] == 0) ++i;
  for (bool first = true; i < count && values[i] != 0; ++i, first = false) {
    WCHAR* number = nullptr;
    if (!uiu_FormatItemValue(&number, 0, false, kTypeWord, values[i])) return 0;
    const std::size_t length = std::char_traits<char16_t>::length(number);
    const std::size_t needed = length + (first ? 0 : 1);
    // A number is written whole or not at all, and one place is held for the terminator. With a
    // capacity of 5, "12" fits, but ",345" would need 2 + 4 + 1 = 7, so the text ends after "12"
    // and the call still succeeds.
    if (used + needed + 1 > capacity) {
      GlobalFree(number);
      break;
    }
    if (!first) out[used++] = u',';
    std::memcpy(out + used, number, length * sizeof(WCHAR));
    used += length;
    GlobalFree(number);
  }
  return 1;
}

int ctl_FormatPageListFromItems(WCHAR* out, std::size_t bytes, HWND /*unused*/, void* devmode,
                                const ControlItem* items, std::int32_t count) {
  if (!out || !devmode || !items || count < 0) return 0;
  std::vector<std::uint16_t> values(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    // One unreadable setting gives up the whole list, before out has been touched.
    if (fid_GetValue(items[i].functionId, devmode, nullptr, &type, &size, &holder) != tarndm::kDmaOk) return 0;
    values[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(fid_ValueToDword(type, &holder));
  }
  return ctl_FormatPageList(out, bytes, values.data(), count);
}

// Null or fewer than two values need no sorting and also count as success.
int ctl_SortPageNumbers(std::uint16_t* values, std::int32_t count) {
  if (values && count > 1) QuickSort(values, 0, count - 1);
  return 1;
}

// Splits the text at commas and writes the numbers from values[0] on; entries past the last number
// are not touched. After a refusal the array may already hold the numbers before the bad one, so
// it must not be used then.
int ctl_ParsePageListText(LPCWSTR text, const EditFormat* format, std::int32_t minimum, std::int32_t maximum,
                          int featureLevel, std::uint16_t* values, std::int32_t capacity) {
  if (!text || !format || !values || capacity < 0) return kPageListFailure;
  if (!text[0]) return kPageListValid;
  CharClassLists lists{};
  if (format->rule) {
    lists.allowedSingle = format->rule->allowedSingle;
    lists.allowedDouble = format->rule->allowedDouble;
    lists.forbiddenSingle = format->rule->forbiddenSingle;
    lists.forbiddenDouble = format->rule->forbiddenDouble;
  }
  if (!uiu_ValidateTextChars(text, lists, format->flags, 0)) return kPageListBadText;
  std::int32_t taken = 0;
  const WCHAR* p = text;
  while (*p) {
    const WCHAR* end = p;
    while (*end && *end != u',') ++end;
    // Empty pieces are skipped, so "1,,3," gives 1 and 3. A text of commas alone takes no number
    // and is refused after the loop.
    if (end != p) {
      // Tested before the piece is converted, so a surplus entry reports too many even if it is
      // not a number.
      if (taken >= capacity) return kPageListTooMany;
      std::u16string token(p, static_cast<std::size_t>(end - p));
      char* ansi = nullptr;
      int length = 0;
      if (!uiu_WideToAnsiStrict(token.c_str(), &ansi, &length)) return kPageListBadText;
      std::int32_t number = 0;
      // An overlong token is kept away from the number parser and reported as out of range instead
      // of as bad text. Leading zeroes count towards the length.
      const bool tooLong = length > kMaxPageNumberBytes;
      const bool parsed = !tooLong && uiu_ParseInt32(ansi, &number);
      GlobalFree(ansi);
      if (tooLong) return kPageListOutOfRange;
      // A token the character classes let through but that is no number
      // ("1-3") is refused with the field's warning, not passed as accepted.
      if (!parsed) return kPageListBadText;
      // Page numbers are stored in 16 bits: a number past them is out of
      // range whatever the row's range says.
      if (number < minimum || number > maximum || number < 0 || number > 0xFFFF) return kPageListOutOfRange;
      values[taken++] = static_cast<std::uint16_t>(number);
    }
    p = *end ? end + 1 : end;
  }
  if (taken == 0) return kPageListBadText;
  if (featureLevel == kPageListLevelUnique) {
    // The copy is sorted so that equal numbers become neighbours, while values keeps the typed
    // order: 5,3,5 sorts to 3,5,5 and is refused. The sorted level below reorders values itself
    // and accepts repeats.
    std::vector<std::uint16_t> sorted(values, values + taken);
    ctl_SortPageNumbers(sorted.data(), taken);
    for (std::int32_t i = 1; i < taken; ++i)
      if (sorted[static_cast<std::size_t>(i)] == sorted[static_cast<std::size_t>(i - 1)]) return kPageListDuplicate;
  } else if (featureLevel == kPageListLevelSorted) {
    ctl_SortPageNumbers(values, taken);
  }
  return kPageListValid;
}

// Zero stands for no warning. It covers kPageListValid and kPageListFailure, and
// ctl_CommitPageList relies on it to tell a failure from a refusal.
UINT ctl_PageListWarning(int parseResult) {
  switch (parseResult) {
    case kPageListTooMany: return kIdsPageListTooMany;
    case kPageListDuplicate: return kIdsPageListDuplicate;
    case kPageListOutOfRange:
    case kPageListBadText: return kIdsPageListBadNumber;
    default: return 0;
  }
}

// Matches the low 16 bits of the option's value against the icon table; 0 means that no icon
// belongs to it. The two settings pointers are required but not read.
std::uint16_t ctl_GetNupIconId(std::int32_t controlId, const OptionEntry* entry, void* devmode, void* printerData) {
  if (!controlId || !entry || !devmode || !printerData) return 0;
  const auto value = static_cast<std::uint16_t>(entry->value.Low32());
  for (const NupIcon& icon : kNupIcons)
    if (icon.value == value) return icon.iconId;
  return 0;
}
