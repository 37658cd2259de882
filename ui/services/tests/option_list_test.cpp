// Option lists, item texts, paper size texts and the scale flag.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_file.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/win32ext.h"
#include "tarnplat/windows.h"
#include "tarnui/option_list.h"
#include "tarnui/ui_units.h"

namespace {

using tarncore::FidValueHolder;
using tarnui::OptionEntry;
using tarnui::OptionList;

// Checks the option list functions against a sample printer driver that the fixture installs in a
// temporary folder. Tests build lists by hand or have them loaded from the model, then read them
// back through the accessors. Settings live in a zeroed DEVMODE-sized buffer that is written and
// read by function id, and the sync functions are judged by the flags they leave there. Lists made
// with NewList belong to the fixture, while tests of freeing allocate their own.
constexpr const char16_t* kDirWin = u"C:\\Driver";

// The sample model and the resource file in one folder that is also the
// module directory.
class OptionLists : public ::testing::Test {
 protected:
  // The driver is installed before the module is asked for, because the module's texts come from
  // the resource file placed in that folder. Install reports an error as text, so an empty string
  // means success.
  void SetUp() override {
    ASSERT_EQ(driver_.Install(), "");
    module_ = utl_GetResourceModule();
    ASSERT_NE(module_, nullptr);
  }
  // Runs after failed assertions too, so lists and the context are released on each path. The
  // context is closed before the driver's files are removed.
  void TearDown() override {
    for (OptionList* l : lists_) opt_FreeOptionList(l);
    if (context_) ddd_CloseContext(context_);
    driver_.Remove();
  }
  // Opens the model on first use and keeps it for the rest of the test; tests that need no model
  // never open it. Null means the file could not be opened, so callers assert on it first.
  DddContext* Model() {
    if (!context_) context_ = ddd_OpenContextForFile(driver_.PathWin(u"VTQ820D.DDD").c_str());
    return context_;
  }
  // GPTR zeroes the memory, so fields not set here read as null or 0. The list is registered for
  // TearDown, and a test must not free it itself or it would be freed twice.
  OptionList* NewList(std::int32_t entries = 0, std::int16_t valueType = 2, std::uint16_t kind = 2) {
    auto* list = static_cast<OptionList*>(GlobalAlloc(GPTR, sizeof(OptionList)));
    list->valueType = valueType;
    list->kind = kind;
    if (entries > 0) {
      list->entries = static_cast<OptionEntry*>(GlobalAlloc(GPTR, sizeof(OptionEntry) * entries));
      list->count = entries;
    }
    lists_.push_back(list);
    return list;
  }
  static WCHAR* GlobalText(const char16_t* s) {
    // Room for one more character than is copied; the zeroed memory supplies the terminator. "A4"
    // takes (2 + 1) * 2 = 6 bytes.
    auto* t = static_cast<WCHAR*>(GlobalAlloc(GPTR, (std::char_traits<char16_t>::length(s) + 1) * 2));
    std::char_traits<char16_t>::copy(t, s, std::char_traits<char16_t>::length(s));
    return t;
  }

  // Must stay declared before driver_, whose initializer uses it; members are also destroyed in
  // reverse order, so the folder outlives the driver.
  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.driverDir = kDirWin, .resourceFile = true, .installPrinter = false}};
  HMODULE module_ = nullptr;
  DddContext* context_ = nullptr;
  std::vector<OptionList*> lists_;
};

TEST_F(OptionLists, AccessorsTolerateNullAndBounds) {
  EXPECT_EQ(opt_GetEntry(nullptr, 0), nullptr);
  EXPECT_EQ(opt_GetListKind(nullptr), 0);
  EXPECT_EQ(opt_GetEntryCount(nullptr), -1);
  EXPECT_EQ(opt_FreeOptionList(nullptr), 0);
  OptionList* list = NewList(3);
  // Gives the values 10, 20 and 30, so the search for 20 must return index 1 and the search for 25
  // must return -1.
  for (int i = 0; i < 3; ++i) list->entries[i].value.SetRaw(10 * (i + 1));
  EXPECT_EQ(opt_GetEntry(list, 0), &list->entries[0]);
  EXPECT_EQ(opt_GetEntry(list, 2), &list->entries[2]);
  EXPECT_EQ(opt_GetEntry(list, 3), nullptr);
  EXPECT_EQ(opt_GetEntry(list, -1), nullptr);
  FidValueHolder twenty;
  twenty.SetRaw(20);
  EXPECT_EQ(opt_FindEntryByValue(list, &twenty, 2), 1);
  twenty.SetRaw(25);
  EXPECT_EQ(opt_FindEntryByValue(list, &twenty, 2), -1);
  OptionList* empty = NewList(0);
  // TearDown frees this list as well, so opt_FreeOptionList also meets a count of 4 with no
  // entries behind it.
  empty->count = 4;  // a count without entries
  EXPECT_EQ(opt_GetEntry(empty, 0), nullptr);
}

// Text values are owned by the list except in kind-6 lists; the sanitizer
// reports a leak or a bad free when this goes wrong.
TEST_F(OptionLists, FreeingReleasesOwnedTexts) {
  // Allocated directly rather than through NewList, because the test frees it and TearDown would
  // otherwise free it again.
  auto* owned = static_cast<OptionList*>(GlobalAlloc(GPTR, sizeof(OptionList)));
  owned->valueType = tarndm::kTypeString;
  owned->kind = 2;
  owned->count = 2;
  owned->name = GlobalText(u"Names");
  owned->entries = static_cast<OptionEntry*>(GlobalAlloc(GPTR, sizeof(OptionEntry) * 2));
  for (int i = 0; i < 2; ++i) {
    owned->entries[i].text = GlobalText(u"shown");
    owned->entries[i].value.SetPointer(GlobalText(u"value"));
  }
  EXPECT_EQ(opt_FreeOptionList(owned), 1);
  // A static array does not come from GlobalAlloc, so freeing it as an owned text would be a bad
  // free. Kind 6 has to leave the pointer alone although the value type is still a string.
  static const char16_t kShared[] = u"not owned";
  auto* range = static_cast<OptionList*>(GlobalAlloc(GPTR, sizeof(OptionList)));
  range->valueType = tarndm::kTypeString;
  range->kind = 6;
  range->count = 1;
  range->entries = static_cast<OptionEntry*>(GlobalAlloc(GPTR, sizeof(OptionEntry)));
  range->entries[0].value.SetPointer(kShared);
  EXPECT_EQ(opt_FreeOptionList(range), 1);
}

TEST_F(OptionLists, ModelRecordsGiveKindCountAndName) {
  ASSERT_NE(Model(), nullptr);
  struct Case {
    std::uint16_t id;
    int result;
    std::uint16_t kind;
    std::int32_t count;
    const char16_t* name;
    std::int16_t type;
  };
  const Case cases[] = {
      {8, 1, 2, 31, u"Paper size", 2},       // enumerated: the model's count (8 papers, 20 custom slots, 3 of the series)
      {16, 1, 2, 3, u"Two-sided printing", 2},  // enumerated: off, long edge, short edge
      {7, 1, 1, 2, u"Orientation", 2},          // two-state: 2 entries
      {0x0129, 1, 0, 0, u"Stamp name", 6},   // no list
      {0x0009, 0, 0, 0, nullptr, 0},             // no record
  };
  for (const Case& c : cases) {
    // A new list for each id, so that no field left by the previous load can satisfy a check.
    OptionList* list = NewList();
    EXPECT_EQ(opt_LoadOptionList(Model(), c.id, nullptr, list, nullptr, 0, nullptr), c.result) << c.id;
    // A refused load promises nothing about the list here, so only its result is compared.
    if (c.result != 1) continue;
    EXPECT_EQ(list->functionId, c.id);
    EXPECT_EQ(list->kind, c.kind) << c.id;
    EXPECT_EQ(list->count, c.count) << c.id;
    EXPECT_EQ(std::u16string(list->name), c.name);
    EXPECT_EQ(list->valueType, c.type) << c.id;
  }
}

// An attribute record that describes its list itself.
std::int32_t RangeHandler(DddContext*, std::uint16_t op, std::uint16_t, tarndefaults::FidOperationBlock* b) {
  // Answers the question for the option kind only; 0 leaves other operations unhandled.
  if (op != tarndefaults::kOpOptionKind) return 0;
  b->listKind = tarndefaults::kListRange16;
  b->listCount = 99;  // not used for a range
  return 1;
}
// 5 is neither the success nor the no-record result, so finding it in the caller proves that the
// handler's answer was passed through.
std::int32_t RefusingHandler(DddContext*, std::uint16_t, std::uint16_t, tarndefaults::FidOperationBlock*) {
  return 5;
}

TEST_F(OptionLists, AttributeHandlersDescribeTheirOwnLists) {
  const tarndefaults::FidAttributeRecord range{nullptr, &RangeHandler, tarndefaults::kMaskAll};
  const tarndefaults::FidAttribute attribute{0x0144, &range};
  OptionList* list = NewList();
  // With a null model the description can only come from the attribute's handler. kListRange16
  // becomes kind 6 with 3 entries, whatever count the handler gave.
  ASSERT_EQ(opt_LoadOptionList(nullptr, 0x0144, nullptr, list, &attribute, 0, nullptr), 1);
  EXPECT_EQ(list->kind, 6);
  EXPECT_EQ(list->count, 3);
  EXPECT_EQ(list->functionId, 0x0144);
  // A handler's other answers are handed back.
  const tarndefaults::FidAttributeRecord refusing{nullptr, &RefusingHandler, tarndefaults::kOpOptionKind};
  const tarndefaults::FidAttribute other{0x0144, &refusing};
  OptionList* list2 = NewList();
  EXPECT_EQ(opt_LoadOptionList(nullptr, 0x0144, nullptr, list2, &other, 0, nullptr), 5);
  // Without the option bit the model decides (and has no record for 0x0101).
  const tarndefaults::FidAttributeRecord checks{nullptr, &RangeHandler, tarndefaults::kOpCheck};
  // The handler would describe a range if it were asked for the option kind, but its mask holds
  // only the check bit. The result 0 therefore shows that it was passed over.
  const tarndefaults::FidAttribute noList{0x0101, &checks};
  ASSERT_NE(Model(), nullptr);
  EXPECT_EQ(opt_LoadOptionList(Model(), 0x0101, nullptr, NewList(), &noList, 0, nullptr), 0);
}

TEST_F(OptionLists, ItemTextsComeFromTheResourceFileOrTheFallback) {
  tarnui::ItemTextRequest item;
  item.module = module_;
  // The index is added to the base id: 426 + 1 loads string 427, and the later 500 asks for 926.
  item.optionIndex = 1;
  FidValueHolder v;
  v.SetRaw(42);
  ASSERT_TRUE(opt_LoadItemText(426, nullptr, &v, 3, &item));
  EXPECT_EQ(std::u16string(item.text), u"The stamp list is full. Delete a stamp before you add another.");  // 427
  v.SetRaw(7);  // the item keeps its own copy
  EXPECT_EQ(item.value->Low32(), 42u);
  EXPECT_EQ(item.valueType, 3);
  // Base id 0 means there is no resource string, so the fallback text is used, and the new value
  // and type replace those of the previous item.
  ASSERT_TRUE(opt_LoadItemText(0, u"fallback", &v, 2, &item));
  EXPECT_EQ(std::u16string(item.text), u"fallback");
  EXPECT_EQ(item.value->Low32(), 7u);
  const WCHAR* before = item.text;
  EXPECT_TRUE(opt_LoadItemText(0, nullptr, &v, 2, &item));
  EXPECT_EQ(item.text, before);  // no fallback: unchanged
  item.optionIndex = 500;
  // A failed load leaves the text pointer of the last good item in place, as the next check shows.
  EXPECT_FALSE(opt_LoadItemText(426, nullptr, &v, 2, &item));  // no string 926
  EXPECT_EQ(item.text, before);
}

TEST_F(OptionLists, ValuesAsText) {
  struct Case {
    std::uint16_t type;
    std::uint64_t raw;
    const char16_t* text;
  };
  // The type decides how many bits count and whether they are signed. 0xFFFF is -1 as type 2 but
  // 65535 as type 3, and type 8 keeps the low byte, so 0x1FF gives 255.
  const Case cases[] = {{2, 0xFFFF, u"-1"},          {3, 0xFFFF, u"65535"}, {8, 0x1FF, u"255"},
                        {5, 0xFFFFFFFF, u"-1"},      {4, 123456, u"123456"}, {1, 7, u"7"}};
  for (const Case& c : cases) {
    WCHAR buffer[32] = {};
    FidValueHolder v;
    v.SetRaw(c.raw);
    ASSERT_NE(opt_FormatValue(c.type, &v, buffer, 32), nullptr) << c.type;
    EXPECT_EQ(std::u16string(buffer), c.text) << c.type;
  }
  WCHAR buffer[32] = {};
  FidValueHolder v;
  v.SetPointer(u"text");
  ASSERT_NE(opt_FormatValue(6, &v, buffer, 32), nullptr);
  EXPECT_EQ(std::u16string(buffer), u"text");
  // An unknown type gives null, not an empty text, so callers must test the result before using
  // the buffer.
  EXPECT_EQ(opt_FormatValue(9, &v, buffer, 32), nullptr);
}

TEST_F(OptionLists, PaperSizeTextInMillimetresAndInches) {
  struct Case {
    int inch, oneDecimal;
    const char16_t* text;
  };
  // Sizes are in tenths of a millimetre, 254 to the inch: 2100 / 254 = 8.267 and 2970 / 254 =
  // 11.693. Two decimals are rounded to 8.27 and 11.69, but one decimal is cut off to 8.2 and
  // 11.6, where rounding would give 8.3 and 11.7.
  const Case cases[] = {{0, 0, u"A4 (210 x 297 mm)"}, {1, 0, u"A4 (8.27 x 11.69 in)"}, {1, 1, u"A4 (8.2 x 11.6 in)"}};
  for (const Case& c : cases) {
    tarnui::UnitFlags units{c.inch, c.oneDecimal};
    WCHAR* text = opt_FormatPaperSizeText(module_, nullptr, nullptr, 2100, 2970, u"A4", &units);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), c.text);
    // The text is a new global block that belongs to the caller.
    GlobalFree(text);
  }
  tarnui::UnitFlags mm{};
  // Without a module there is no text at all, not even the bare paper name.
  EXPECT_EQ(opt_FormatPaperSizeText(nullptr, nullptr, nullptr, 2100, 2970, u"A4", &mm), nullptr);
}

TEST_F(OptionLists, CustomSizeEntryShowsTheCurrentCustomSize) {
  std::vector<std::uint8_t> dm(5896, 0);
  std::int16_t width = 2000, length = 1500;
  // The fid_ calls return 0 on success, whereas the opt_ calls return 1; mixing the two up would
  // invert a check.
  ASSERT_EQ(fid_SetValue(0x0747, dm.data(), nullptr, 2, 2, &width), 0);
  ASSERT_EQ(fid_SetValue(0x0748, dm.data(), nullptr, 2, 2, &length), 0);
  OptionList* list = NewList(2);
  list->entries[0].value.SetRaw(9);
  list->entries[0].text = GlobalText(u"A4");
  // 256 is the paper value by which the custom size entry is found. Its text gets the size added,
  // 2000 x 1500 tenths becoming 200 x 150 mm, and the A4 entry must stay as it was.
  list->entries[1].value.SetRaw(256);
  list->entries[1].text = GlobalText(u"User-defined size");
  tarnui::UnitFlags mm{};
  ASSERT_EQ(opt_SetCustomPaperEntryText(module_, 2, list, dm.data(), nullptr, &mm), 1);
  EXPECT_EQ(std::u16string(list->entries[1].text), u"User-defined size (200 x 150 mm)");
  EXPECT_EQ(std::u16string(list->entries[0].text), u"A4");
  // A list without the custom size entry is left as it is.
  OptionList* plain = NewList(1);
  plain->entries[0].value.SetRaw(9);
  plain->entries[0].text = GlobalText(u"A4");
  // Finding no entry to change still counts as success; only the unreadable size further down
  // gives 0.
  EXPECT_EQ(opt_SetCustomPaperEntryText(module_, 2, plain, dm.data(), nullptr, &mm), 1);
  EXPECT_EQ(std::u16string(plain->entries[0].text), u"A4");
  // The custom size cannot be read without a DEVMODE.
  EXPECT_EQ(opt_SetCustomPaperEntryText(module_, 2, list, nullptr, nullptr, &mm), 0);
}

TEST_F(OptionLists, ScaleFlagFollowsTheScaleSetting) {
  std::vector<std::uint8_t> dm(5896, 0);
  // Starts with two other flags set, so the test also notices if the sync call overwrites the
  // field instead of changing one bit. The scale flag is 0x10: 0x8001 becomes 0x8011 and goes back
  // again.
  DWORD fields = 0x8001;
  ASSERT_EQ(fid_SetValue(0x0006, dm.data(), nullptr, 5, 4, &fields), 0);
  // Reads the field back by its id with a fresh holder each time, so an earlier value cannot pass
  // for the current one.
  auto read = [&] {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    FidValueHolder h;
    EXPECT_EQ(fid_GetValue(0x0006, dm.data(), nullptr, &type, &size, &h), 0);
    return h.Low32();
  };
  std::int32_t on = 1;
  ASSERT_EQ(fid_SetValue(0x052C, dm.data(), nullptr, 1, 4, &on), 0);
  ASSERT_EQ(opt_SyncScaleFieldFlag(dm.data()), 1);
  EXPECT_EQ(read(), 0x8011u);
  std::int32_t off = 0;
  ASSERT_EQ(fid_SetValue(0x052C, dm.data(), nullptr, 1, 4, &off), 0);
  ASSERT_EQ(opt_SyncScaleFieldFlag(dm.data()), 1);
  EXPECT_EQ(read(), 0x8001u);
  EXPECT_EQ(opt_SyncScaleFieldFlag(nullptr), 0);
}

TEST_F(OptionLists, PaperDimensionFlagsFollowTheirSetting) {
  std::vector<std::uint8_t> dm(5896, 0);
  // The scale flag 0x10 is already set here and has to survive, since this sync call owns only the
  // paper length and width flags.
  DWORD fields = 0x8011;
  ASSERT_EQ(fid_SetValue(0x0006, dm.data(), nullptr, 5, 4, &fields), 0);
  auto read = [&] {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    FidValueHolder h;
    EXPECT_EQ(fid_GetValue(0x0006, dm.data(), nullptr, &type, &size, &h), 0);
    return h.Low32();
  };
  // A value for setting 0x0533 and the fields expected after it: 0x8011 with 0x4 and 0x8 added is
  // 0x801D. The cases run on one buffer, so each starts from the result of the one before, and the
  // on and off pair is repeated to show that nothing lingers.
  struct Case {
    std::int32_t setting;
    std::uint32_t fields;
  };
  // The setting on sets the two flags, off clears them; other flags stay.
  for (const Case& c : {Case{1, 0x801Du}, Case{0, 0x8011u}, Case{1, 0x801Du}, Case{0, 0x8011u}}) {
    ASSERT_EQ(fid_SetValue(0x0533, dm.data(), nullptr, 1, 4, &c.setting), 0);
    ASSERT_EQ(opt_SyncPaperDimFieldFlags(dm.data()), 1);
    EXPECT_EQ(read(), c.fields) << c.setting;
  }
  EXPECT_EQ(opt_SyncPaperDimFieldFlags(nullptr), 0);
}

TEST_F(OptionLists, ColourCodesGiveTheirFixedColours) {
  // The colour codes of the colour settings and the colours they show.
  struct Row {
    int code;
    int r, g, b;
  };
  const Row table[] = {{1, 255, 51, 0},   {2, 255, 153, 51}, {3, 255, 204, 0}, {4, 99, 137, 101},
                       {5, 51, 102, 204}, {6, 141, 81, 147}, {7, 0, 0, 0}};
  // Must hold before the loop, which uses the row number as an index into the library's table as
  // well.
  ASSERT_EQ(std::size(tarnui::kColourCodeTable), std::size(table));
  for (std::size_t i = 0; i < std::size(table); ++i) {
    const Row& row = table[i];
    // All bits set, so the later check for a zero top byte proves that the whole value was
    // written.
    COLORREF byCode = 0xFFFFFFFF, byIndex = 0xFFFFFFFF;
    ASSERT_EQ(opt_GetColorCodeRgb(row.code, &byCode, tarnui::kColourByCode), 1) << row.code;
    // A COLORREF keeps red in the low byte, then green, then blue: code 1 with 255, 51, 0 is
    // 0x0033FF.
    EXPECT_EQ(byCode & 0xFF, static_cast<COLORREF>(row.r)) << row.code;
    EXPECT_EQ((byCode >> 8) & 0xFF, static_cast<COLORREF>(row.g)) << row.code;
    EXPECT_EQ((byCode >> 16) & 0xFF, static_cast<COLORREF>(row.b)) << row.code;
    EXPECT_EQ(byCode >> 24, 0u);
    // The position in the table reaches the same colour, whatever the code.
    ASSERT_EQ(opt_GetColorCodeRgb(99, &byIndex, static_cast<int>(i)), 1);
    // Code 99 has no colour of its own, so the index alone must have chosen the row.
    EXPECT_EQ(byIndex, byCode);
  }
  struct Refused {
    int code, index;
  };
  // Code 8 is known but has no colour; codes outside 1-8 and indexes outside 0-6 have none.
  for (const Refused& r : {Refused{8, -1}, Refused{0, -1}, Refused{9, -1}, Refused{1, 7}, Refused{1, -2}}) {
    // A recognisable value that has to survive, because a refused call must not touch the output.
    COLORREF rgb = 0x123456;
    EXPECT_EQ(opt_GetColorCodeRgb(r.code, &rgb, r.index), 0) << r.code << " " << r.index;
    EXPECT_EQ(rgb, 0x123456u);
  }
  EXPECT_EQ(opt_GetColorCodeRgb(1, nullptr, -1), 0);
}

TEST_F(OptionLists, ModelColourClass) {
  ASSERT_NE(Model(), nullptr);
  const std::uint16_t kind = opt_GetModelColorKind(Model());
  const WORD raw = ddd_GetSection5Class(Model());
  // Class 2 stays 2 and 0xFFFF stays unknown; any other class counts as 1. The expectation follows
  // the sample's own class, so the test does not depend on which one it has.
  EXPECT_EQ(kind, raw == 2 ? 2 : raw == 0xFFFF ? 0xFFFF : 1);
  EXPECT_EQ(opt_GetModelColorKind(nullptr), tarnui::kModelColourUnknown);
}

TEST_F(OptionLists, EntryAccessorsAndTextSearch) {
  OptionList* list = NewList(3);
  const char16_t* texts[] = {u"Letter", u"Legal", u"A4"};
  // Never filled in, since only the addresses are compared. They point into this test's stack
  // frame, which is gone when TearDown frees the list, so freeing must neither read nor release
  // the extra pointers.
  int data[3];
  for (int i = 0; i < 3; ++i) {
    list->entries[i].text = GlobalText(texts[i]);
    list->entries[i].extra = &data[i];
  }
  list->name = GlobalText(u"Paper size");
  EXPECT_EQ(std::u16string(opt_GetListName(list)), u"Paper size");
  EXPECT_EQ(opt_GetListName(nullptr), nullptr);
  EXPECT_EQ(opt_SetListKind(list, 3), 1);
  EXPECT_EQ(opt_GetListKind(list), 3);
  EXPECT_EQ(opt_SetListKind(nullptr, 3), 0);
  EXPECT_EQ(opt_EntryAt(list, 1), &list->entries[1]);
  EXPECT_EQ(std::u16string(opt_GetEntryText(list, 2)), u"A4");
  EXPECT_EQ(opt_GetEntryData(list, 1), &data[1]);
  EXPECT_EQ(opt_GetEntryIcon(list, 0), nullptr);
  // One below the first index and one past the last of three entries.
  for (int n : {-1, 3}) {
    EXPECT_EQ(opt_GetEntryText(list, n), nullptr);
    EXPECT_EQ(opt_GetEntryData(list, n), nullptr);
    EXPECT_EQ(opt_GetEntryIcon(list, n), nullptr);
  }
  struct Case {
    const char16_t* text;
    int entry;  // -1 none
  };
  // The search takes the first entry that begins with the given text, and case matters. "Le" stops
  // at Letter, "Leg" goes on to Legal, and an empty text fits the first entry. "Letters" is longer
  // than the entry and so does not match.
  const Case cases[] = {{u"", 0}, {u"Le", 0}, {u"Leg", 1}, {u"A4", 2}, {u"A4 ", -1}, {u"Letters", -1}, {u"le", -1}};
  for (const Case& c : cases)
    EXPECT_EQ(opt_FindEntryByText(list, c.text), c.entry < 0 ? nullptr : &list->entries[c.entry])
        << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  EXPECT_EQ(opt_FindEntryByText(nullptr, u""), nullptr);
  EXPECT_EQ(opt_FindEntryByText(list, nullptr), nullptr);
}

// The release hook is a plain function pointer without a context argument, so its record has to
// live in static storage. It outlasts a single test and must be cleared before use.
std::vector<void*>& Released() {
  static std::vector<void*> released;
  return released;
}
int RecordRelease(void* icon) {
  Released().push_back(icon);
  return 1;
}

TEST_F(OptionLists, IconsGoWithTheirListThroughTheInstalledRelease) {
  int a = 0, b = 0;
  // Freed within the test while the recording hook is installed, so it is kept out of the
  // fixture's own lists.
  auto* list = static_cast<OptionList*>(GlobalAlloc(GPTR, sizeof(OptionList)));
  list->kind = 2;
  list->count = 3;
  list->entries = static_cast<OptionEntry*>(GlobalAlloc(GPTR, sizeof(OptionEntry) * 3));
  // Entry 1 is left without an icon: the hook must be called for entries 0 and 2 only, in that
  // order.
  list->entries[0].icon = &a;
  list->entries[2].icon = &b;
  Released().clear();
  tarnui::SetIconRelease(&RecordRelease);
  EXPECT_EQ(opt_FreeOptionList(list), 1);
  // The hook is global, so it is taken out again before TearDown or another test frees a list.
  tarnui::SetIconRelease(nullptr);
  EXPECT_EQ(Released(), (std::vector<void*>{&a, &b}));
}

TEST_F(OptionLists, TextBufferIsZeroed) {
  auto* block = static_cast<std::uint8_t*>(opt_AllocTextBuffer());
  ASSERT_NE(block, nullptr);
  // The block comes from the global heap with exactly the promised size, so the count of zero
  // bytes below covers all of it.
  EXPECT_EQ(GlobalSize(block), tarnui::kTextBufferBytes);
  EXPECT_EQ(std::count(block, block + tarnui::kTextBufferBytes, 0), static_cast<std::ptrdiff_t>(tarnui::kTextBufferBytes));
  opt_FreeBlock(block);
  opt_FreeBlock(nullptr);
}

// Each thread building lists has its own item buffers: another thread's
// item does not overwrite them.
TEST_F(OptionLists, ItemTextBuffersBelongToTheirThread) {
  tarnui::ItemTextRequest mine;
  mine.module = module_;
  mine.optionIndex = 1;
  FidValueHolder v;
  v.SetRaw(42);
  ASSERT_TRUE(opt_LoadItemText(426, nullptr, &v, 3, &mine));
  const std::u16string before(mine.text);
  bool otherOk = false;
  const WCHAR* otherText = nullptr;
  std::thread other([&] {
    tarnui::ItemTextRequest theirs;
    theirs.module = module_;
    // Index 0 loads string 426 while this thread holds 427, so a shared buffer would visibly
    // change the text compared afterwards.
    theirs.optionIndex = 0;
    FidValueHolder w;
    w.SetRaw(7);
    otherOk = opt_LoadItemText(426, nullptr, &w, 3, &theirs);
    // Only the address is kept. Once the thread has ended its buffer may be gone, so the pointer
    // is compared but never read.
    otherText = theirs.text;
  });
  // The join comes before the checks because the thread writes otherOk and otherText without a
  // lock.
  other.join();
  EXPECT_TRUE(otherOk);
  EXPECT_NE(otherText, mine.text);
  EXPECT_EQ(std::u16string(mine.text), before);
  EXPECT_EQ(mine.value->Low32(), 42u);
}

TEST_F(OptionLists, ColourKindAndColourModeState) {
  ASSERT_NE(Model(), nullptr);
  // The model's class 1 (opt_GetModelColorKind's 1) is kind 2, class 2 kind 1.
  const std::uint16_t modelKind = opt_GetModelColorKind(Model());
  const std::uint16_t kind = uiu_GetColorKind(Model());
  if (modelKind == tarnui::kModelColourUnknown)
    EXPECT_EQ(kind, tarnui::kModelColourUnknown);
  else
    EXPECT_EQ(kind, modelKind == 1 ? 2 : 1);
  EXPECT_EQ(uiu_GetColorKind(nullptr), tarnui::kModelColourUnknown);
  std::vector<std::uint8_t> dm(5896, 0);
  // One buffer serves both modes, as each pass overwrites the setting before the state is read.
  for (std::uint16_t mode : {1, 2}) {
    ASSERT_EQ(fid_SetValue(tarnui::kColourModeId, dm.data(), nullptr, 3, 2, &mode), 0);
    // Kind 2 gives state 1 whatever the mode is. With kind 1 the mode decides, so mode 2 gives
    // state 2, and an unknown kind stays unknown.
    const std::uint16_t expected = kind == tarnui::kModelColourUnknown ? tarnui::kModelColourUnknown
                                   : (kind == 2 || mode == 1)          ? 1
                                                                       : 2;
    EXPECT_EQ(uiu_GetColorModeState(dm.data(), Model()), expected) << mode;
  }
  // Both the settings and the model are needed; if either is missing the state is unknown, not a
  // default mode.
  EXPECT_EQ(uiu_GetColorModeState(nullptr, Model()), tarnui::kModelColourUnknown);
  EXPECT_EQ(uiu_GetColorModeState(dm.data(), nullptr), tarnui::kModelColourUnknown);
}

}  // namespace
