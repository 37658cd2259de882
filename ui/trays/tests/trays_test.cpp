// The tray table of the device pages and the user-paper text of a tray's
// paper list.
#include "tarnui/trays.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarncore/core_base.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/testing/temp_root.h"

namespace {

using tarnui::OptionEntry;
using tarnui::OptionList;

// Covers the two trays that share settings, the last row, and two codes that are not in the table.
TEST(TrayTable, SettingsOfEachTray) {
  struct Row {
    std::uint16_t tray;
    int found;
    std::uint16_t ids[5];
  };
  const Row rows[] = {
      {1, 1, {6145, 6160, 6175, 6190, 6205}},
      {277, 1, {6149, 6164, 6179, 6194, 6209}},
      {261, 1, {6149, 6164, 6179, 6194, 6209}},
      {273, 1, {6220, 6235, 6250, 6265, 6280}},
      {271, 1, {6159, 6174, 6189, 6204, 6219}},
      {4, 0, {}},
      {0, 0, {}},
  };
  for (const Row& r : rows) {
    std::uint16_t ids[5] = {};
    ASSERT_EQ(dlg_GetTraySettingIds(r.tray, ids), r.found) << r.tray;
    // For a tray that is not found only the return value is checked, as there are no IDs to
    // compare.
    for (int i = 0; i < 5 && r.found; ++i) EXPECT_EQ(ids[i], r.ids[i]) << r.tray << " " << i;
  }
  EXPECT_EQ(dlg_GetTraySettingIds(1, nullptr), 0);
  std::uint16_t w = 0, l = 0;
  ASSERT_EQ(dlg_GetTrayDimensionIds(6149, &w, &l), 1);  // the row of 277 comes first
  EXPECT_EQ(w, 6194);
  EXPECT_EQ(l, 6209);
  // 8 is no tray's paper-size setting; the next call has a valid setting but no place for the
  // width.
  EXPECT_EQ(dlg_GetTrayDimensionIds(8, &w, &l), 0);
  EXPECT_EQ(dlg_GetTrayDimensionIds(6145, nullptr, &l), 0);
}

// Gives each test a zeroed PrinterData block in which only tray 3's user paper is set, and one
// option list held in `list_`. TearDown frees the list that `list_` points to at the end.
class UserPaperText : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(driver_.Install(), "");
    module_ = utl_GetResourceModule();
    ASSERT_NE(module_, nullptr);
    // The values are tenths of a millimetre: 1500 by 2500 shows as 150 x 250 mm.
    std::uint16_t width = 1500, length = 2500;  // tray 3's user paper (6191, 6206)
    ASSERT_EQ(fid_SetValue(6191, nullptr, printerData_.data(), 3, 2, &width), 0);
    ASSERT_EQ(fid_SetValue(6206, nullptr, printerData_.data(), 3, 2, &length), 0);
  }
  void TearDown() override {
    opt_FreeOptionList(list_);
    driver_.Remove();
  }
  // A list of the setting with the values given, each with a text "old".
  OptionList* MakeList(std::uint16_t id, const std::vector<std::uint16_t>& values) {
    // Overwrites `list_` without freeing it, so a test that needs a second list must free the
    // first one before calling this again.
    list_ = static_cast<OptionList*>(GlobalAlloc(GPTR, sizeof(OptionList)));
    list_->functionId = id;
    list_->kind = 2;
    list_->valueType = 3;
    list_->count = static_cast<std::int32_t>(values.size());
    list_->entries = static_cast<OptionEntry*>(GlobalAlloc(GPTR, sizeof(OptionEntry) * values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
      list_->entries[i].value.SetRaw(values[i]);
      // Each text needs its own GlobalAlloc block because the code under test releases it with
      // GlobalFree. Eight bytes hold three 16-bit characters and the terminator, which GPTR has
      // already zeroed.
      list_->entries[i].text = static_cast<WCHAR*>(GlobalAlloc(GPTR, 8));
      std::char_traits<char16_t>::copy(list_->entries[i].text, u"old", 3);
    }
    return list_;
  }
  std::u16string Text(int n) const { return list_->entries[n].text; }

  tarn::testing::TempRoot root_;
  // Built from `root_`, so it must stay declared after it.
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true, .installPrinter = false}};
  HMODULE module_ = nullptr;
  std::vector<std::uint8_t> printerData_ = std::vector<std::uint8_t>(tarndm::kPrinterDataSize, 0);
  OptionList* list_ = nullptr;
};

TEST_F(UserPaperText, FirstUserPaperEntryOfATrayListGetsItsSize) {
  const tarnui::UnitFlags mm{};
  // 6146 is tray 3's paper-size setting; 275 appears twice to show that only the first one
  // changes.
  MakeList(6146, {9, 275, 275});
  ASSERT_EQ(opt_SetUserPaperEntryText(module_, 3, list_, nullptr, printerData_.data(), &mm), 1);
  EXPECT_EQ(Text(0), u"old");
  // The leading space remains because the name part is empty.
  EXPECT_EQ(Text(1), u" (150 x 250 mm)");
  EXPECT_EQ(Text(2), u"old");
}

TEST_F(UserPaperText, NothingChangesOutsideATrayListOrWithoutTheEntry) {
  const tarnui::UnitFlags mm{};
  // Has a 275 entry, but setting 8 belongs to no tray, so the call returns before it looks at the
  // entries.
  MakeList(8, {9, 275});
  EXPECT_EQ(opt_SetUserPaperEntryText(module_, 3, list_, nullptr, printerData_.data(), &mm), 1);
  EXPECT_EQ(Text(1), u"old");
  opt_FreeOptionList(list_);
  // The opposite case: a tray's setting, but no entry of value 275.
  MakeList(6146, {9, 1});
  EXPECT_EQ(opt_SetUserPaperEntryText(module_, 3, list_, nullptr, printerData_.data(), &mm), 1);
  EXPECT_EQ(Text(0), u"old");
  EXPECT_EQ(Text(1), u"old");
  opt_FreeOptionList(list_);
  MakeList(6146, {275});
  // With no PrinterData block the width cannot be read, so the call fails before the old text is
  // replaced.
  EXPECT_EQ(opt_SetUserPaperEntryText(module_, 3, list_, nullptr, nullptr, &mm), 0) << "no settings to read";
  EXPECT_EQ(Text(0), u"old");
  EXPECT_EQ(opt_SetUserPaperEntryText(module_, 3, nullptr, nullptr, printerData_.data(), &mm), 0);
}

}  // namespace
