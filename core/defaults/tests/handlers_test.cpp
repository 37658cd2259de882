// Group tables, attribute entries, value checks and the option lists that
// the value handlers describe.

#include <string>

#include "defaults_fixture.h"
#include "tarncore/core_base.h"
#include "tarncore/utils.h"
#include "tarnplat/wingdi_types.h"
#include "tarnplat/winlocale.h"
#include "tarnui/option_list.h"

namespace deftest {
namespace {

using namespace tarndefaults;

// Each row is looked up by group number and compared with the entry count, the area and the ids at
// both ends of the returned array. Group 12 is one past the last, and the outputs start as
// non-null or 7 so that the checks after it show what a refused lookup clears.
TEST(FidGroups, GroupsHoldTheirEntriesInTheirAreas) {
  struct Row {
    std::uint32_t group;
    std::uint16_t count, area, first, last;
  };
  // First and last are array positions, not id bounds: group 3 has 215 entries, yet 0x2009 to
  // 0x2017 spans just 15 ids, so other ids stand between them. Groups can also have holes: 0x0701
  // to 0x075F spans 95 ids for 94 entries, and the next test finds no entry for 0x0757.
  const Row rows[] = {{0, 83, 2, 0x1001, 0x1113},  {1, 32, 2, 0x1201, 0x1220},  {2, 79, 2, 0x1401, 0x1459},
                      {3, 215, 2, 0x2009, 0x2017}, {4, 23, 0, 0x0001, 0x0019},  {5, 45, 0, 0x0101, 0x012F},
                      {6, 34, 0, 0x0131, 0x015F},  {7, 36, 0, 0x0160, 0x018F},  {8, 27, 0, 0x0190, 0x01BF},
                      {9, 36, 0, 0x01C0, 0x01E3},  {10, 95, 0, 0x0501, 0x0560}, {11, 94, 1, 0x0701, 0x075F}};
  for (const Row& r : rows) {
    const FidAttribute* entries = nullptr;
    // No row has area 99, so an area the call left unwritten cannot pass by chance.
    std::uint16_t count = 0, area = 99;
    ASSERT_TRUE(fid_GetGroup(r.group, &entries, &count, &area)) << r.group;
    EXPECT_EQ(count, r.count) << r.group;
    EXPECT_EQ(area, r.area) << r.group;
    EXPECT_EQ(entries[0].id, r.first) << r.group;
    EXPECT_EQ(entries[count - 1].id, r.last) << r.group;
  }
  const FidAttribute* entries = nullptr;
  std::uint16_t count = 7, area = 7;
  EXPECT_FALSE(fid_GetGroup(12, &entries, &count, &area));
  EXPECT_EQ(entries, nullptr);
  EXPECT_EQ(area, 0);
}

TEST(FidGroups, AttributesAreFoundByRange) {
  struct Case {
    std::uint16_t id;
    bool entry;
    std::uint16_t mask;  // 0xEEEE: no attribute record
  };
  // The ids without an entry include one between two groups (0x0130, after 0x012F and before
  // 0x0131) and some inside a group's span, such as 0x0149. A lookup that merely compared with the
  // ends of a group would wrongly find the latter. A mask of 0 (0x0018, 0x01B7) still means that a
  // record exists, unlike 0xEEEE.
  const Case cases[] = {
      {0x0001, true, 0xFFFF}, {0x0003, true, 0xFFFF}, {0x0008, true, 0x0C},   {0x0010, true, 0x10},
      {0x0007, true, 0x12},   {0x0018, true, 0},      {0x01B7, true, 0},      {0x200A, true, 0xFFFF},
      {0x173C, true, 0xFFFF}, {0x0145, true, 0xEEEE}, {0x0014, false, 0},     {0x0130, false, 0},
      {0x0149, false, 0},     {0x0151, false, 0},     {0x0901, false, 0},     {0x0757, false, 0},
      {0x1402, false, 0},     {0x182E, false, 0},     {0x0300, false, 0},     {0x0000, false, 0},
  };
  for (const Case& c : cases) {
    const FidAttribute* a = fid_FindAttribute(c.id);
    // Compares presence rather than the pointer, so expected misses pass here and leave the loop
    // body before the entry is dereferenced.
    ASSERT_EQ(a != nullptr, c.entry) << std::hex << c.id;
    if (!a) continue;
    EXPECT_EQ(a->id, c.id);
    if (c.mask == 0xEEEE) {
      EXPECT_EQ(a->record, nullptr) << std::hex << c.id;
    } else {
      ASSERT_NE(a->record, nullptr) << std::hex << c.id;
      EXPECT_EQ(a->record->mask, c.mask) << std::hex << c.id;
    }
  }
}

// Adds a context over the default model to the fixture. The base SetUp has to run first, because
// the context is opened from the driver it installs.
class Checks : public SampleModel {
 protected:
  void SetUp() override {
    SampleModel::SetUp();
    context_ = OpenModel();
    ASSERT_NE(context_, nullptr);
  }
  // The check takes no value argument: it judges what the buffers hold, so the value is written
  // there first. It stays there after the call, and later steps of the same test see it.
  std::int32_t Check(std::uint16_t id, std::uint16_t type, std::int64_t value, std::uint16_t op) {
    Set(id, type, value);
    return fid_CheckValue(context_, id, devmode_.data(), printerData_.data(), op);
  }
  DddContext* context_ = nullptr;
};

TEST_F(Checks, PublicFieldsAndMarks) {
  struct Case {
    std::uint16_t id, type;
    std::int64_t value;
    int ordinary, strict;  // answers to operations 2 and 16
  };
  // The values next to accepted ones show which settings take a fixed set rather than a range. For
  // 0x0004, 216 is refused although it lies between the accepted 212 and 220; for 0x0005, 1400 is
  // refused between 1384 and 5700. Where the two answers differ, as for 0x000D with 5 (0 and 1),
  // the model's list is narrower than the strict rule.
  const Case cases[] = {
      {0x0004, 3, 220, 1, 1},     {0x0004, 3, 212, 1, 1},     {0x0004, 3, 1604, 1, 1},
      {0x0004, 3, 216, 0, 0},     {0x0005, 3, 1384, 1, 1},    {0x0005, 3, 5700, 1, 1},
      {0x0005, 3, 1400, 0, 0},    {0x0002, 3, 1025, 1, 1},    {0x0002, 3, 1024, 0, 0},
      {0x0102, 3, 8599, 1, 1},    {0x0102, 3, 8598, 0, 0},    {0x0101, 3, 21048, 1, 1},
      {0x0101, 3, 21047, 0, 0},   {0x200A, 3, 6148, 1, 1},    {0x200A, 3, 6144, 0, 0},
      // Copies: ordinary up to the model's maximum (section 4: 9999), strict any above 0.
      {0x000C, 2, 1, 1, 1},       {0x000C, 2, 9999, 1, 1},    {0x000C, 2, 10000, 0, 1},
      {0x000C, 2, 0, 0, 0},       {0x000C, 2, -3, 0, 0},
      {0x0007, 2, 1, 1, 1},       {0x0007, 2, 2, 1, 1},       {0x0007, 2, 3, 0, 0},
      {0x000B, 2, 100, 1, 1},     {0x000B, 2, 0, 0, 0},       {0x0011, 2, 4, 1, 1},
      {0x0011, 2, 5, 0, 0},       {0x0011, 2, 1, 1, 1},       {0x0011, 2, 0, 0, 0},
      {0x0011, 2, -1, 0, 0},      {0x0011, 2, 9, 0, 0},       {0x0012, 2, 1, 1, 1},       {0x0012, 2, 2, 0, 0},
      {0x000F, 2, 2, 1, 1},       {0x000F, 2, 3, 0, 0},
      // Duplex: operation 2 asks the model (options 1-3), 16 the handler (1-3).
      {0x0010, 2, 3, 1, 1},       {0x0010, 2, 4, 0, 0},
      // Paper source: ordinary from the model's options, strict above 0.
      {0x000D, 2, 7, 1, 1},       {0x000D, 2, 5, 0, 1},       {0x000D, 2, 0, 0, 0},
      // ICM on an NT 5+ system: 1 to 4.
      {0x0016, 5, 4, 1, 1},       {0x0016, 5, 5, 0, 0},       {0x0017, 5, 1, 1, 1},
      // Media and dither type: ordinary checks ask the model (the sample
      // lists no options), strict ones take any value.
      {0x0018, 5, 77, 0, 1},      {0x0019, 5, 0, 0, 1},
      // No attribute record: the model's options decide (colour mode 1, 2).
      {0x010E, 3, 2, 1, 1},       {0x010E, 3, 3, 0, 0},
      // Paper size: the model's papers.
      {0x0008, 2, 9, 1, 1},       {0x0008, 2, 10, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Check(c.id, c.type, c.value, kOpCheck), c.ordinary) << std::hex << c.id << std::dec << " " << c.value;
    EXPECT_EQ(Check(c.id, c.type, c.value, kOpStrictCheck), c.strict)
        << std::hex << c.id << std::dec << " " << c.value;
  }
}

// The values used here, 9 and 0, lie outside the 1 to 4 that a later system accepts for 0x0016.
// The system version is set for the whole process, so it must be put back before the test ends.
// The last line repeats the first check after the reset and gets 0, which shows that the version
// is consulted at each check and not stored in the context.
TEST_F(Checks, IcmValuesAreFreeOnOldSystems) {
  tarnplat::OsVersionSetting nt4;
  nt4.major = 4;
  nt4.minor = 0;
  tarnplat::SetOsVersion(nt4);
  EXPECT_EQ(Check(0x0016, 5, 9, kOpCheck), 1);
  EXPECT_EQ(Check(0x0017, 5, 0, kOpStrictCheck), 1);
  tarnplat::ResetLocaleAndOsSettings();
  EXPECT_EQ(Check(0x0016, 5, 9, kOpCheck), 0);
}

TEST_F(Checks, ModelNameMustMatch) {
  const std::u16string same = u"Venspar TQ820 d";
  ASSERT_EQ(fid_SetValue(0x0103, devmode_.data(), nullptr, 6, 32, &same), 0);
  const WCHAR* p = same.c_str();
  // A text value is passed as the address of a pointer to it, with its size in bytes including the
  // terminator: 15 characters and a null make 16 units, so 32 bytes. The write succeeds without
  // printer data, so this setting needs just the devmode.
  ASSERT_EQ(fid_SetValue(0x0103, devmode_.data(), nullptr, 6, 32, &p), 0);
  EXPECT_EQ(fid_CheckValue(context_, 0x0103, devmode_.data(), printerData_.data(), kOpCheck), 1);
  // This is the beginning of the model's name, so the refusal below shows that a partial match
  // does not count. Its size is 13 characters and a null, 28 bytes.
  const WCHAR* other = u"Venspar TQ820";
  ASSERT_EQ(fid_SetValue(0x0103, devmode_.data(), nullptr, 6, 28, &other), 0);
  EXPECT_EQ(fid_CheckValue(context_, 0x0103, devmode_.data(), printerData_.data(), kOpCheck), 0);
}

// Both cases answer 0, the same as for a value that is not allowed; a caller cannot tell from the
// result why a setting was refused.
TEST_F(Checks, UnknownSettingsAndMissingBuffersAreRefused) {
  EXPECT_EQ(fid_CheckValue(context_, 0x0014, devmode_.data(), printerData_.data(), kOpCheck), 0);  // no entry
  EXPECT_EQ(fid_CheckValue(context_, 0x200A, devmode_.data(), nullptr, kOpCheck), 0);  // unreadable
}

// The form database may let any paper source or collation through.
TEST_F(Checks, FormDatabaseMergeAcceptsAnySourceAndCollation) {
  WriteDriverFile("VTQ8FAM.cfg", "[DME,1]\nbin.merge=1\ncollate.merge=1\n");
  // The configuration has to be written before a context is opened. The context from SetUp was
  // opened without it, so a second one is needed.
  DddContext* c = OpenModel();
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->formDb, nullptr);
  // Neither value would pass without the merge: the model does not list paper source 5, and
  // collation 7 is beyond 1.
  Set(0x000D, 2, 5);
  Set(0x0012, 2, 7);
  EXPECT_EQ(fid_CheckValue(c, 0x000D, devmode_.data(), printerData_.data(), kOpCheck), 0);  // 0x1451 is 0
  EXPECT_EQ(fid_CheckValue(c, 0x0012, devmode_.data(), printerData_.data(), kOpCheck), 0);
  // The merge needs both halves: the keys in the configuration and a non-zero 0x1451 in the
  // buffers. With the same context and values, this one write turns both answers from 0 to 1.
  Set(0x1451, 1, 1);
  EXPECT_EQ(fid_CheckValue(c, 0x000D, devmode_.data(), printerData_.data(), kOpCheck), 1);
  EXPECT_EQ(fid_CheckValue(c, 0x0012, devmode_.data(), printerData_.data(), kOpCheck), 1);
}

// Each default is asked for alone, with no buffers involved. The result code is part of the
// contract: 1 for a value, -1 for an id without an attribute entry.
TEST_F(Checks, DefaultValuesOfSingleSettings) {
  struct Case {
    std::uint16_t id;
    std::int32_t result;
    std::int64_t value;
  };
  // Custom slots store width and length in turn from 0x1701, so the length of slot 19 is at 0x1701
  // + 2 * 19 + 1 = 0x1728. The sizes are the lower bounds of paper 262 plus its margins on two
  // sides: 816 + 84 = 900 and 1396 + 84 = 1480.
  const Case cases[] = {
      {0x0002, 1, 1025}, {0x0008, 1, 9},  {0x0009, 1, 2970}, {0x000D, 1, 7},
      {0x0010, 1, 1},    {0x000F, 1, 2},  {0x1003, 1, 1},    {0x0007, 1, 1},  // portrait
      {0x0011, 1, 3},    // DMTT_SUBDEV: the TrueType setting's default substitutes printer fonts
      {0x1701, 1, 900},  // custom slot 0 (code 262): width of paper 262
      {0x1728, 1, 1480}, // slot 19 (code 301) links to paper 262 as well: its length
      {0x0014, -1, 0},   // no attribute entry
  };
  for (const Case& c : cases) {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder v;
    EXPECT_EQ(fid_GetDefaultValue(context_, c.id, &type, &size, &v), c.result) << std::hex << c.id;
    if (c.result == 1) {
      EXPECT_EQ(fid_ValueToInt(type, &v), c.value) << std::hex << c.id;
      // Released only after a successful call, with the id and type that belong to the value; the
      // -1 case has given nothing to release.
      fid_FreeDefaultValue(c.id, &v, type);
    }
  }
}

// dmTTOption's default stands for the TrueType setting's default, whichever
// it is: bitmaps where TrueType fonts go as graphics, printer fonts
// substituted otherwise (also without a default for that setting).
TEST_F(Checks, TheTrueTypeOptionsDefaultFollowsTheTrueTypeSetting) {
  // The default of the setting is a position in its option list, counted from 1. Default 2 picks
  // the graphics option and so gives DMTT_BITMAP; default 3 picks the table option, which is not
  // graphics and so gives DMTT_SUBDEV. The empty text leaves the sample's own setting in place.
  const struct {
    const char* extra;  // the TrueType setting in place of the sample's
    std::int64_t option;
  } cases[] = {
      {"", DMTT_SUBDEV},
      {R"(
record setting @t_fonts id 292
  name      "TrueType fonts"
  list-kind 2
  default   2
  option    @all_o_fonts_substitute @all_o_fonts_graphics @all_o_fonts_table
end
)",
       DMTT_BITMAP},
      {R"(
record setting @t_fonts id 292
  name      "TrueType fonts"
  list-kind 2
  default   3
  option    @all_o_fonts_substitute @all_o_fonts_graphics @all_o_fonts_table
end
)",
       DMTT_SUBDEV},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    // Every case gets its own pair of file names, so a case cannot open a model that an earlier
    // one compiled while that context is still open.
    const std::string data = "VTQ8TT" + std::to_string(n) + ".DDD", shared = "VTQ8TF" + std::to_string(n) + ".DDD";
    ++n;
    CompileModel(tarn::testing::SampleModelSourceWith(c.extra), data, shared);
    const std::u16string name(data.begin(), data.end());
    DddContext* model = OpenModel(name.c_str());
    ASSERT_NE(model, nullptr);
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder v;
    ASSERT_EQ(fid_GetDefaultValue(model, 0x0011, &type, &size, &v), 1);
    EXPECT_EQ(fid_ValueToInt(type, &v), c.option);
    fid_FreeDefaultValue(0x0011, &v, type);
    // The same default is reached a second way, by filling whole buffers. Both ways must agree, or
    // a setting's value would depend on whether it was fetched alone or with the rest.
    ASSERT_TRUE(fid_BuildDefaults(model, devmode_.data(), printerData_.data(), kPrinter));
    EXPECT_EQ(Get(0x0011), c.option);
    // What the sheets keep in step with the setting holds from the start.
    EXPECT_EQ(fid_TrueTypeOptionOfMode(Get(0x0124)), c.option);
  }
}

TEST(DmFields, DefaultAndSupportedMasksFollowThePlatform) {
  // The bits add up to 0xFF13. The NT rows expect 0x1FF13, with 0x10000 added; the Windows 4.x
  // rows expect the plain sum.
  constexpr DWORD kCommon = 0x1 | 0x2 | 0x10 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000;
  struct Case {
    DWORD platform, major, minor;
    int result;
    DWORD mask;
  };
  // Without a model the section-7 byte cannot be read: no ICM fields.
  const Case cases[] = {
      {VER_PLATFORM_WIN32_NT, 10, 0, 1, kCommon | 0x10000},
      {VER_PLATFORM_WIN32_NT, 4, 0, 1, kCommon | 0x10000},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 1, kCommon},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1, kCommon},
      {VER_PLATFORM_WIN32_NT, 3, 51, 0, 0},  // code 0x200 has no column
  };
  for (const Case& c : cases) {
    tarnplat::OsVersionSetting os;
    os.platform_id = c.platform;
    os.major = c.major;
    os.minor = c.minor;
    tarnplat::SetOsVersion(os);
    // Selectors 1 and 2 must give the same mask on every platform listed; selector 3 is refused in
    // the next test.
    for (int selector : {1, 2}) {
      // The mask starts as a value no row expects, so a call that reports success without writing
      // it fails the comparison.
      DWORD mask = 0xDEAD;
      EXPECT_EQ(fid_DefaultDmFields(nullptr, &mask, selector), c.result) << c.major << "." << c.minor;
      if (c.result) {
        EXPECT_EQ(mask, c.mask) << c.major << "." << c.minor;
      }
    }
  }
  tarnplat::ResetLocaleAndOsSettings();
}

// The four added bits, 0x800000, 0x1000000, 0x2000000 and 0x4000000, make 0x7800000. They need
// both a model that allows them and a later system: the same context loses them once the version
// is set to 4, and the test above never has them because it passes no model.
TEST_F(Checks, DmFieldsWithTheModelAddIcmOnLaterSystems) {
  DWORD mask = 0;
  ASSERT_EQ(fid_DefaultDmFields(context_, &mask, 1), 1);
  EXPECT_EQ(mask & 0x7800000u, 0x7800000u);  // section 7 of the sample is 1
  tarnplat::OsVersionSetting nt4;
  nt4.major = 4;
  tarnplat::SetOsVersion(nt4);
  ASSERT_EQ(fid_DefaultDmFields(context_, &mask, 1), 1);
  EXPECT_EQ(mask & 0x7800000u, 0u);  // an old release
  tarnplat::ResetLocaleAndOsSettings();
  // An unknown selector and a missing output pointer are refused with 0 even though the model is
  // valid.
  EXPECT_EQ(fid_DefaultDmFields(context_, &mask, 3), 0);
  EXPECT_EQ(fid_DefaultDmFields(context_, nullptr, 1), 0);
}

// --- option lists that the handlers describe ----------------------------------------
class HandlerOptions : public Checks {
 protected:
  tarnui::OptionList* NewList() {
    // GPTR gives zeroed memory and a plain pointer, so the loader starts from an empty list. The
    // block comes from GlobalAlloc because opt_FreeOptionList, and not delete, releases it.
    auto* list = static_cast<tarnui::OptionList*>(GlobalAlloc(GPTR, sizeof(tarnui::OptionList)));
    lists_.push_back(list);
    return list;
  }
  void TearDown() override {
    for (auto* l : lists_) opt_FreeOptionList(l);
    Checks::TearDown();
  }
  std::vector<tarnui::OptionList*> lists_;
};

// A range is not listed value by value: it always has three items, here 1, 9999 and 1, the first
// two being the bounds. An index of 3 is past the end and answers 0. The loader fills the list's
// header, and the items are then fetched one at a time from the handler in the attribute record.
TEST_F(HandlerOptions, CopiesAreARangeUpToTheModelsMaximum) {
  tarnui::OptionList* list = NewList();
  FidOperationBlock request;
  ASSERT_EQ(opt_LoadOptionList(context_, 0x000C, &request, list, fid_FindAttribute(0x000C), 0, nullptr), 1);
  EXPECT_EQ(list->kind, kListRange);
  EXPECT_EQ(list->count, 3);
  EXPECT_EQ(list->functionId, 0x000C);
  EXPECT_EQ(list->valueType, 2);
  EXPECT_EQ(std::u16string(list->name), u"Copies");  // the model's record names it
  const std::int32_t want[] = {1, 9999, 1};
  for (int n = 0; n < 3; ++n) {
    FidOptionItem item;
    request.item = &item;
    request.optionIndex = n;
    ASSERT_EQ(fid_FindAttribute(0x000C)->record->handler(context_, kOpOptionItem, 0x000C, &request), 1);
    EXPECT_EQ(fid_ValueToInt(item.valueType, item.value), want[n]);
  }
  request.optionIndex = 3;
  EXPECT_EQ(fid_FindAttribute(0x000C)->record->handler(context_, kOpOptionItem, 0x000C, &request), 0);
}

TEST_F(HandlerOptions, StampNamesComeFromTheCallerOrTheResourceFile) {
  const FidAttribute* a = fid_FindAttribute(0x012A);
  ASSERT_NE(a, nullptr);
  FidOperationBlock request;
  // The entry texts come from the resource file when the caller supplies none, so the module has
  // to be in the request before the handler is called.
  request.resourceModule = utl_GetResourceModule();
  ASSERT_NE(request.resourceModule, nullptr);
  // Without caller texts: one entry, resource string 426 + n.
  tarnui::OptionList* list = NewList();
  ASSERT_EQ(opt_LoadOptionList(context_, 0x012A, &request, list, a, 0, nullptr), 1);
  EXPECT_EQ(list->kind, kListEnumerated);
  EXPECT_EQ(list->count, 1);
  FidOptionItem item;
  request.item = &item;
  for (auto [n, text] : {std::pair{0, u"None"},
                         std::pair{1, u"The stamp list is full. Delete a stamp before you add another."}}) {
    // Index 0 reads string 426 and index 1 string 427. The handler does not stop at the list's
    // count of 1; it answers as long as the string exists, which is why index 200, string 626, is
    // the one refused.
    request.optionIndex = n;
    ASSERT_EQ(a->record->handler(context_, kOpOptionItem, 0x012A, &request), 1);
    EXPECT_EQ(std::u16string(item.text), text);
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(item.value->Pointer())), text);
  }
  request.optionIndex = 200;  // no such string
  EXPECT_EQ(a->record->handler(context_, kOpOptionItem, 0x012A, &request), 0);
  // With the caller's two names: one entry more than given.
  const WCHAR names[] = u"Alpha\0Beta\0";
  request.callerList = names;
  request.callerCount = 2;
  tarnui::OptionList* list2 = NewList();
  ASSERT_EQ(opt_LoadOptionList(context_, 0x012A, &request, list2, a, 0, nullptr), 1);
  EXPECT_EQ(list2->count, 3);
  request.optionIndex = 1;
  ASSERT_EQ(a->record->handler(context_, kOpOptionItem, 0x012A, &request), 1);
  EXPECT_EQ(std::u16string(item.text), u"Beta");
  // The entry after the names is "no stamp": the first item text, an empty name.
  request.optionIndex = 2;
  ASSERT_EQ(a->record->handler(context_, kOpOptionItem, 0x012A, &request), 1);
  EXPECT_EQ(std::u16string(item.text), u"None");
  // For this entry the text shown and the value stored differ: the user sees "None", while the
  // setting receives an empty string.
  EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(item.value->Pointer())), u"");
  request.optionIndex = 3;
  EXPECT_EQ(a->record->handler(context_, kOpOptionItem, 0x012A, &request), 0);
}

TEST_F(HandlerOptions, PaperOptionsComeFromTheModel) {
  const FidAttribute* a = fid_FindAttribute(0x0008);
  tarnui::OptionList* list = NewList();
  FidOperationBlock request;
  ASSERT_EQ(opt_LoadOptionList(context_, 0x0008, &request, list, a, 0, nullptr), 1);
  EXPECT_EQ(list->kind, kListEnumerated);
  EXPECT_EQ(list->count, 31);  // 8 papers, 20 custom slots, 3 papers of the series
  FidOptionItem item;
  request.item = &item;
  // Positions and values are separate: A4 stands at index 4, the fifth paper, but its value is 9,
  // the number stored in the setting.
  request.optionIndex = 4;
  ASSERT_EQ(a->record->handler(context_, kOpOptionItem, 0x0008, &request), 1);
  EXPECT_EQ(std::u16string(item.text), u"A4");
  EXPECT_EQ(fid_ValueToInt(item.valueType, item.value), 9);
  // The slots follow the 8 papers, so index 27 is 8 + 19, slot 19 counted from 0. Its code cannot
  // be worked out from slot 0's 262, because 262 + 19 is 281 and not 301.
  request.optionIndex = 27;  // the last custom slot, code 301
  ASSERT_EQ(a->record->handler(context_, kOpOptionItem, 0x0008, &request), 1);
  EXPECT_EQ(std::u16string(item.text), u"Custom Paper 20");
  EXPECT_EQ(fid_ValueToInt(item.valueType, item.value), 301);
}

}  // namespace
}  // namespace deftest
