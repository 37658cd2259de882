// The page-number list: parsing typed lists by feature level, the list text
// from the settings, sorting, warnings and the N-up icons.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls_fixture.h"
#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarnplat/win32ext.h"
#include "tarnui/page_list.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_units.h"

namespace {

using namespace tarnui;
using PageList = tarnui::testing::WithResources;

// Each byte becomes one UTF-16 unit, which is right for ASCII only; a multi-byte UTF-8 character
// would come out as several wrong units.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Each row is parsed with the range 1 to 999. The level changes two rules: "1,2,2" is refused at
// level 1 alone, and "3,1,2" comes back sorted at level 2 alone.
TEST_F(PageList, TypedListsByFeatureLevel) {
  std::string twentyOne;
  // This string keeps its trailing comma, which adds no number, so it holds 21 numbers; the next
  // one ends in 20 and is still accepted.
  for (int i = 1; i <= 21; ++i) twentyOne += std::to_string(i) + ",";
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += std::to_string(i) + (i < 20 ? "," : "");
  struct Case {
    std::string text;
    int level;
    int result;
    std::vector<std::uint16_t> values;  // the first values, the rest zero
  };
  const Case cases[] = {
      {"3,1,2", 1, kPageListValid, {3, 1, 2}},     // typed order kept
      {"3,1,2", 2, kPageListValid, {1, 2, 3}},     // sorted
      {"3,1,2", 0, kPageListValid, {3, 1, 2}},
      {"1,2,2", 1, kPageListDuplicate, {}},
      {"1,2,2", 0, kPageListValid, {1, 2, 2}},
      {"1,2,2", 2, kPageListValid, {1, 2, 2}},
      {twentyOne, 0, kPageListTooMany, {}},
      {twenty, 1, kPageListValid, {1, 2, 3, 4, 5}},
      {"1234567890", 0, kPageListOutOfRange, {}},  // ten digits
      {",,5,,", 1, kPageListValid, {5}},
      {"", 1, kPageListValid, {}},
      {",,,", 1, kPageListBadText, {}},            // no number at all
      {"1;2", 1, kPageListBadText, {}},            // outside the character classes
      {"1 2", 1, kPageListBadText, {}},
      {"1-3", 1, kPageListBadText, {}},            // allowed characters, but no number
      {"0", 1, kPageListOutOfRange, {}},           // below the range
      {"1000", 1, kPageListOutOfRange, {}},        // above it
      {"999", 2, kPageListValid, {999}},
  };
  for (const Case& c : cases) {
    // Zeroed anew for each case, so values of an earlier list cannot show up in the check of the
    // unused places.
    std::uint16_t values[kPageNumberCount] = {};
    const std::u16string text = Wide(c.text);
    EXPECT_EQ(ctl_ParsePageListText(text.c_str(), &kPageListFormat, 1, 999, c.level, values, kPageNumberCount),
              c.result)
        << c.text << " level " << c.level;
    if (c.result != kPageListValid) continue;
    // Lists of five values or more are given by their start only.
    const bool whole = c.values.size() < 5;
    // For "3,1,2" places 0 to 2 must match and each later place must be 0. The row of twenty
    // numbers lists five, so only places 0 to 4 are compared.
    for (std::size_t i = 0; i < kPageNumberCount; ++i) {
      if (i < c.values.size()) {
        EXPECT_EQ(values[i], c.values[i]) << c.text << " at " << i;
      } else if (whole) {
        EXPECT_EQ(values[i], 0) << c.text << " at " << i;
      }
    }
  }
  // Numbers are stored in 16 bits whatever the range says.
  std::uint16_t values[kPageNumberCount] = {};
  // 70000 lies inside the range 1 to 100000 passed here but above 65535, so the refusal comes from
  // the storage width.
  EXPECT_EQ(ctl_ParsePageListText(u"70000", &kPageListFormat, 1, 100000, 0, values, kPageNumberCount),
            kPageListOutOfRange);
  // A null text is a failure, unlike the empty text above, which is a valid empty list.
  EXPECT_EQ(ctl_ParsePageListText(nullptr, &kPageListFormat, 1, 9, 0, values, kPageNumberCount), kPageListFailure);
}

// Failure and success both give 0, so a caller cannot tell them apart by the warning and must look
// at the parse result.
TEST(PageListWarnings, OneStringPerRefusal) {
  EXPECT_EQ(ctl_PageListWarning(kPageListTooMany), kIdsPageListTooMany);
  EXPECT_EQ(ctl_PageListWarning(kPageListDuplicate), kIdsPageListDuplicate);
  EXPECT_EQ(ctl_PageListWarning(kPageListOutOfRange), kIdsPageListBadNumber);
  EXPECT_EQ(ctl_PageListWarning(kPageListBadText), kIdsPageListBadNumber);
  EXPECT_EQ(ctl_PageListWarning(kPageListFailure), 0u);
  EXPECT_EQ(ctl_PageListWarning(kPageListValid), 0u);
}

TEST_F(PageList, ListTextFromValues) {
  struct Case {
    std::vector<std::uint16_t> values;
    // Room in bytes, terminator included. Five characters hold "1,2" and its end, but "1,2,33"
    // needs seven, so 33 is dropped whole, without a cut digit or a trailing comma.
    std::size_t bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {{4, 0, 7}, 64, u"4"},              // ends at the zero
      {{0, 0, 3, 5, 0, 9}, 64, u"3,5"},   // leading zeros skipped
      {{0, 0, 0}, 64, u""},
      {{12, 345, 6}, 64, u"12,345,6"},
      {{1, 2, 33}, 5 * sizeof(WCHAR), u"1,2"},  // a number that does not fit ends the list
      {{65535}, 64, u"65535"},
  };
  for (const Case& c : cases) {
    WCHAR text[32];
    // The filler makes a missing terminator visible: the compared text would run on into the #
    // signs.
    std::fill(std::begin(text), std::end(text), u'#');
    // A list cut short for lack of room still returns 1, so the return value does not tell the
    // caller that numbers were left out.
    ASSERT_EQ(ctl_FormatPageList(text, c.bytes, c.values.data(), static_cast<std::int32_t>(c.values.size())), 1);
    EXPECT_EQ(std::u16string(text), c.text);
  }
  WCHAR text[8];
  EXPECT_EQ(ctl_FormatPageList(text, 0, nullptr, 1), 0);
}

TEST_F(PageList, ListTextFromTheSettings) {
  SettingsCopy copy;
  ASSERT_EQ(itm_InitSettingsCopy(&copy), 1);
  ControlItem items[kPageNumberCount];
  // The page numbers sit under consecutive setting ids, and item order gives text order: 7, 3, 12
  // is not sorted on the way.
  for (int i = 0; i < kPageNumberCount; ++i) items[i] = {static_cast<std::uint16_t>(kFidFirstPageNumber + i), 3};
  const std::uint16_t stored[] = {7, 3, 12};
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(fid_SetValue(items[i].functionId, copy.devmode, copy.printerData, 3, 2, &stored[i]), tarndm::kDmaOk);
  // The constant counts bytes, hence the division for the array; the calls below take bytes again.
  WCHAR text[kPageListTextBytes / sizeof(WCHAR)] = {};
  ASSERT_EQ(ctl_FormatPageListFromItems(text, sizeof text, nullptr, copy.devmode, items, kPageNumberCount), 1);
  EXPECT_EQ(std::u16string(text), u"7,3,12");
  // A setting that cannot be read fails the text.
  items[1].functionId = 0xFFFE;
  EXPECT_EQ(ctl_FormatPageListFromItems(text, sizeof text, nullptr, copy.devmode, items, kPageNumberCount), 0);
  itm_FreeSettingsCopy(&copy);
}

// The sort works in place on unsigned values: read as signed 16-bit, 65535 would be -1 and land
// before 0. Duplicates stay, zeros move to the front, and an empty list succeeds.
TEST(PageNumbers, SortAscending) {
  std::vector<std::vector<std::uint16_t>> cases = {
      {}, {1}, {2, 1}, {3, 1, 2}, {5, 5, 1, 5, 0}, {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
      {65535, 0, 300, 7, 7, 8}};
  for (auto values : cases) {
    auto expected = values;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ctl_SortPageNumbers(values.data(), static_cast<std::int32_t>(values.size())), 1);
    EXPECT_EQ(values, expected);
  }
}

TEST(NupIcons, ValueToIcon) {
  int devmode = 0, printerData = 0;
  struct Case {
    std::uint16_t value;
    std::uint16_t icon;
  };
  // Icon ids do not follow from the value by one offset: 0x0102 lies apart from the run 2379 to
  // 2381. Values without an icon give 0.
  const Case cases[] = {{0x0102, 2425}, {0x0202, 2379}, {0x0303, 2380}, {0x0404, 2381}, {0x0101, 0}, {0x0909, 0}};
  for (const Case& c : cases) {
    OptionEntry entry{};
    entry.value.SetRaw(c.value);
    EXPECT_EQ(ctl_GetNupIconId(1, &entry, &devmode, &printerData), c.icon) << c.value;
  }
  OptionEntry entry{};
  entry.value.SetRaw(0x0202);
  // 0x0202 gave 2379 above, so each 0 here is due to the one argument changed: no devmode, no
  // entry, or a first argument of 0.
  EXPECT_EQ(ctl_GetNupIconId(1, &entry, nullptr, &printerData), 0);
  EXPECT_EQ(ctl_GetNupIconId(1, nullptr, &devmode, &printerData), 0);
  EXPECT_EQ(ctl_GetNupIconId(0, &entry, &devmode, &printerData), 0);
}

TEST(FeatureLevel, FromTheSheetFlags) {
  struct Case {
    bool levelFlag, levelTwoBit;
    int level;
  };
  const Case cases[] = {{false, false, 0}, {false, true, 0}, {true, false, 1}, {true, true, 2}};
  for (const Case& c : cases) {
    // A new state for each case, because the flags are only added with OR and would otherwise
    // carry over.
    SheetState sheet;
    if (c.levelFlag) sheet.flags.words[0] |= kSheetFlagFeatureLevel;
    // Flag 38 counts across 32-bit words, so it is bit 6 of the second word. It has no effect
    // unless the level flag is set too.
    if (c.levelTwoBit) sheet.flags.words[1] |= 1u << (38 - 32);
    // -1 is no level, so a call that returned 1 without writing would fail even where 0 is
    // expected.
    int level = -1;
    ASSERT_EQ(uiu_GetFeatureLevel(&sheet, &level), 1);
    EXPECT_EQ(level, c.level);
  }
  int level = 0;
  EXPECT_EQ(uiu_GetFeatureLevel(nullptr, &level), 0);
}

}  // namespace
