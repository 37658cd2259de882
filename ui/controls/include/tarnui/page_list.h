// The page-number list field: one edit field that takes page numbers typed
// as a comma-separated list for twenty settings that each hold one page
// number (0 = no page), and the N-up icon lookup of the N-up combo row.
//
// Sheet thread only.
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"
#include "tarnui/edit_format.h"
#include "tarnui/option_list.h"
#include "tarnui/page_tables.h"

namespace tarnui {

// The field and its settings.
inline constexpr std::int32_t kIdPageList = 1632;
inline constexpr std::uint16_t kFidFirstPageNumber = 1834;
inline constexpr std::uint16_t kFidLastPageNumber = 1853;
inline constexpr int kPageNumberCount = kFidLastPageNumber - kFidFirstPageNumber + 1;
inline constexpr int kPageListMaxChars = 99;
// A typed page number longer than this in ANSI bytes is out of range.
inline constexpr int kMaxPageNumberBytes = 9;
// Capacity of the list text the settings summary builds, in bytes.
inline constexpr std::size_t kPageListTextBytes = 256;

// The resource strings of the field's character classes and warnings.
inline constexpr UINT kIdsPageListChars = 9227;       // comma and hyphen
inline constexpr UINT kIdsPageListBadNumber = 4730;   // not a number, out of range, or empty
inline constexpr UINT kIdsPageListDuplicate = 4731;
inline constexpr UINT kIdsPageListTooMany = 4732;

// Results of ctl_ParsePageList.
inline constexpr int kPageListValid = 0;
inline constexpr int kPageListFailure = -1;
inline constexpr int kPageListBadText = -10;
inline constexpr int kPageListOutOfRange = -20;
inline constexpr int kPageListDuplicate = -30;
inline constexpr int kPageListTooMany = -40;

// Feature levels of the sheet that decide about duplicates.
inline constexpr int kPageListLevelNone = 0;     // no check
inline constexpr int kPageListLevelUnique = 1;   // duplicates refused, typed order kept
inline constexpr int kPageListLevelSorted = 2;   // sorted, duplicates kept

// The N-up setting and the icons of its options.
inline constexpr std::uint16_t kFidNup = 296;
struct NupIcon {
  std::uint16_t value;
  std::uint16_t iconId;
};
inline constexpr NupIcon kNupIcons[] = {
    {0x0102, 2425},
    {0x0202, 2379},
    {0x0303, 2380},
    {0x0404, 2381},
};

// The row format of the field.
extern const EditFormat kPageListFormat;

}  // namespace tarnui

// The list text of `values` into `out` (`bytes` bytes, zeroed first):
// zeros before the first page are skipped, the list ends at the next zero or
// at `count`, and a number that does not fit ends it. 1, or 0 when a number
// cannot be formatted.
int ctl_FormatPageList(WCHAR* out, std::size_t bytes, const std::uint16_t* values, std::int32_t count);
// The same from the first `count` items of a row as settings of the
// DEVMODE; 0 when one cannot be read.
int ctl_FormatPageListFromItems(WCHAR* out, std::size_t bytes, HWND unused, void* devmode,
                                const tarnui::ControlItem* items, std::int32_t count);
// Ascending, in place. 1.
int ctl_SortPageNumbers(std::uint16_t* values, std::int32_t count);
// Parses a typed list into `values` (`capacity` of them) against the
// numbers' range and the feature level. A result of kPageList*.
int ctl_ParsePageListText(LPCWSTR text, const tarnui::EditFormat* format, std::int32_t minimum,
                          std::int32_t maximum, int featureLevel, std::uint16_t* values, std::int32_t capacity);
// The warning string of a refused parse result, 0 for results without one.
UINT ctl_PageListWarning(int parseResult);
// The icon of an N-up option, 0 for missing arguments or a value without one.
std::uint16_t ctl_GetNupIconId(std::int32_t controlId, const tarnui::OptionEntry* entry, void* devmode,
                               void* printerData);
