// The favourite store: key names, the order list and numbering, lookup by
// name, the model's preset favourites, and the paper margins kept with a
// favourite.
#include <cstring>
#include <string>
#include <vector>

#include "blocks_fixture.h"
#include "tarndevmode/favorites.h"
#include "tarndm/dm_core.h"
#include "tarndm/dma_internal.h"
#include "tarnstore/pd_user.h"
#include "tarnui/margins.h"

namespace dmtest {
namespace {

using namespace tarndevmode;

// Ids of the settings the tests pass to GetSetting, Get and Set. The same numbers appear in the
// model source, so the 321 replaced in FailuresLeaveTheOrderListUnwritten is kLayout.
constexpr WORD kDuplex = 16;
constexpr WORD kResolution = 14;
constexpr WORD kColourMode = 0x010E;
constexpr WORD kLayout = 321;  // 2: the pages as a booklet
constexpr WORD kStampName = 0x0129;
constexpr WORD kCopies = 12;

// The sample's preset favourites, in option order: the defaults as they
// are, the last settings confirmed (the defaults until then), then three
// sets of changes.
const char16_t* const kStandardName = u"Standard";
const char16_t* const kLastUsedName = u"Last used settings";
const char16_t* const kEcoName = u"Eco print";
const char16_t* const kEcoComment = u"Grey on both sides at 600 dpi: saves toner and paper.";
const char16_t* const kPhotoName = u"Photo";
const char16_t* const kBookletName = u"Booklet on the finisher tray";
// The model's machine key (section 30), where the user's margin key is seeded from.
const char16_t* const kModelPath = u"SOFTWARE\\Venspar\\Printers\\TQ820d\\";

// Writers give the printer its identity, which needs the right to write its
// data; a plain user's handle is opened beside the full one.
class Favorites : public FullAccessTest {
 protected:
  // The null third argument asks for no particular access, which is what makes this handle the
  // plain user's one. The base class must run first, because printer_ and the model come from it.
  void SetUp() override {
    FullAccessTest::SetUp();
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &plainPrinter_, nullptr));
  }
  // TearDown also runs after a fatal failure in SetUp, when the handle may still be null.
  void TearDown() override {
    if (plainPrinter_) ClosePrinter(plainPrinter_);
    DevmodeTest::TearDown();
  }
  // A stored value of the per-user key, or nullopt-like empty with `found` false.
  bool ReadRaw(const std::u16string& subkey, const char16_t* value, std::vector<std::uint8_t>* out = nullptr,
               DWORD* type = nullptr) {
    // pd_ReadUserValueAlloc reports success with 0, while the pd_ writers in these tests return 1.
    // On success the buffer belongs to the caller and is released with GlobalFree. On failure out
    // is left as it was, so callers start with an empty vector or check the result.
    void* data = nullptr;
    DWORD size = 0;
    if (pd_ReadUserValueAlloc(printer_, model_, &data, &size, type, subkey.c_str(), value) != 0) return false;
    if (out) out->assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    GlobalFree(data);
    return true;
  }
  // The text "<absent>" keeps a missing value apart from one stored as an empty string, which
  // gives u"". The conversion stops at the first NUL, so the stored value has to contain one.
  std::u16string Text(WORD n, const char16_t* value) {
    std::vector<std::uint8_t> bytes;
    if (!ReadRaw(Key(n), value, &bytes)) return u"<absent>";
    return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()));
  }
  // Gives 0xFFFFFFFF when the value is missing or is not exactly four bytes long, so a test must
  // not use that number as a real flag.
  DWORD Flag(WORD n) {
    std::vector<std::uint8_t> bytes;
    DWORD flag = 0xFFFFFFFF;
    if (ReadRaw(Key(n), kFavoriteFlagValue, &bytes) && bytes.size() == 4) std::memcpy(&flag, bytes.data(), 4);
    return flag;
  }
  // A missing value gives an empty vector. Tests therefore assert the size before they compare
  // memory or read settings from the result.
  std::vector<std::uint8_t> StoredDevmode(WORD n) {
    std::vector<std::uint8_t> bytes;
    ReadRaw(Key(n), kFavoriteDevmodeValue, &bytes);
    return bytes;
  }
  // Entries of 0 are kept, so the result has the full stored capacity and not just the numbers in
  // use. A missing list gives an empty vector.
  std::vector<WORD> StoredIndex() {
    std::vector<std::uint8_t> bytes;
    if (!ReadRaw(kFavoriteKey, kFavoriteIndexValue, &bytes)) return {};
    std::vector<WORD> list(bytes.size() / 2);
    std::memcpy(list.data(), bytes.data(), list.size() * 2);
    return list;
  }
  static std::u16string Key(WORD n) {
    WCHAR key[32];
    // A WORD has at most five digits, so the longest key, Favorite\UserSel65535, takes 21
    // characters and its NUL and fits the buffer.
    wsprintfW(key, kFavoriteKeyFormat, static_cast<unsigned>(n));
    return key;
  }
  // Stores the fixture's current DEVMODE under number n without touching the order list, so a test
  // lists the number itself when it needs to. The fixed comment "mine" lets a test see later that
  // the favourite was not overwritten.
  void WriteUser(WORD n, const char16_t* name, DWORD flag) {
    ASSERT_EQ(pd_WriteFavorite(printer_, model_, n, devmode_.data(), name, u"mine", &flag), 1);
  }
  // The sample with its preset options replaced (or other edits).
  void UseSampleWith(const std::string& from, const std::string& to) {
    // Each call starts again from the unedited sample, so edits of earlier calls do not add up.
    // Only the first occurrence is replaced. A missing text fails the assertion but returns only
    // from this helper, and the caller goes on with the model it had unless it wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    std::string source = tarn::testing::SampleModelSource();
    const std::size_t at = source.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    source.replace(at, from.size(), to);
    UseModel(source);
  }

  HANDLE plainPrinter_ = nullptr;
};

// Every call here fails through its return value alone: 0 from the writers and the list reader, -1
// from the lookup. The lookup gets its list directly, so its result does not depend on the list
// that could not be stored.
TEST_F(Favorites, AUserWhoCannotGiveThePrinterItsIdentityHasNoStore) {
  const DWORD flag = 1;
  EXPECT_EQ(pd_WriteFavorite(plainPrinter_, model_, 1, devmode_.data(), u"Mine", u"", &flag), 0);
  const WORD list[2] = {1, 0};
  EXPECT_EQ(pd_WriteFavoriteIndex(plainPrinter_, model_, list, 2), 0);
  WORD back[2] = {};
  EXPECT_EQ(pd_ReadFavoriteIndex(plainPrinter_, model_, back, 2), 0);
  EXPECT_EQ(pd_FindFavoriteByName(plainPrinter_, model_, devmode_.data(), list, 2, u"Mine", 1), -1);
}

// --- keys, values and the order list -----------------------------------------------------------

TEST_F(Favorites, NumbersNameTheirKeysWithAtLeastTwoDigits) {
  struct Row {
    WORD n;
    const char16_t* key;
    const char16_t* notKey;
  };
  // The number is padded to two digits and not cut: 7 gives 07 and 123 stays 123. The second key
  // of each row is the spelling that would appear with no padding or with a wider one.
  for (const Row& r : {Row{7, u"Favorite\\UserSel07", u"Favorite\\UserSel7"},
                       Row{123, u"Favorite\\UserSel123", u"Favorite\\UserSel0123"},
                       Row{1, u"Favorite\\UserSel01", u"Favorite\\UserSel1"}}) {
    const DWORD flag = 4;
    // A null DEVMODE and a null comment are skipped, so a favourite can be made of a name and a
    // flag alone.
    ASSERT_EQ(pd_WriteFavorite(printer_, model_, r.n, nullptr, u"Name", nullptr, &flag), 1);
    EXPECT_TRUE(ReadRaw(r.key, kFavoriteNameValue)) << r.n;
    EXPECT_FALSE(ReadRaw(r.notKey, kFavoriteNameValue)) << r.n;
  }
}

TEST_F(Favorites, WritesOnlyTheGivenPartsWithTheirTypes) {
  const DWORD flag = 9;
  ASSERT_EQ(pd_WriteFavorite(printer_, model_, 4, devmode_.data(), u"Weekly report", u"Two copies", &flag), 1);
  std::vector<std::uint8_t> bytes;
  DWORD type = 0;
  ASSERT_TRUE(ReadRaw(Key(4), kFavoriteDevmodeValue, &bytes, &type));
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(bytes, devmode_);
  ASSERT_TRUE(ReadRaw(Key(4), kFavoriteNameValue, &bytes, &type));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // 13 characters and the NUL, two bytes each, make 28 bytes.
  EXPECT_EQ(bytes.size(), sizeof(u"Weekly report"));  // with its NUL
  EXPECT_EQ(Text(4, kFavoriteCommentValue), u"Two copies");
  ASSERT_TRUE(ReadRaw(Key(4), kFavoriteFlagValue, &bytes, &type));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(Flag(4), 9u);

  // A later write of the flag alone leaves the rest.
  const DWORD other = 2;
  // Null marks a part to be left alone, which is different from an empty string. The flag goes in
  // by pointer for the same reason, so that 0 can be written as a value.
  ASSERT_EQ(pd_WriteFavorite(printer_, model_, 4, nullptr, nullptr, nullptr, &other), 1);
  EXPECT_EQ(Flag(4), 2u);
  EXPECT_EQ(Text(4, kFavoriteNameValue), u"Weekly report");
  EXPECT_EQ(StoredDevmode(4), devmode_);
}

TEST_F(Favorites, OrderListRoundTripAndReadsAtMostItsCapacity) {
  const WORD list[5] = {3, 1, 2, 0, 0};
  // The whole capacity is stored, with the unused zeros, so the value is ten bytes long and not
  // six.
  ASSERT_EQ(pd_WriteFavoriteIndex(printer_, model_, list, 5), 1);
  EXPECT_EQ(StoredIndex(), (std::vector<WORD>{3, 1, 2, 0, 0}));

  WORD whole[5] = {};
  ASSERT_EQ(pd_ReadFavoriteIndex(printer_, model_, whole, 5), 1);
  EXPECT_EQ(std::vector<WORD>(whole, whole + 5), (std::vector<WORD>{3, 1, 2, 0, 0}));
  // A smaller buffer gets what fits and nothing is written past it.
  WORD part[4] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
  ASSERT_EQ(pd_ReadFavoriteIndex(printer_, model_, part, 2), 1);
  // Only the first two entries are replaced. The 0xEEEE in the others would show a write past the
  // capacity of 2.
  EXPECT_EQ(std::vector<WORD>(part, part + 4), (std::vector<WORD>{3, 1, 0xEEEE, 0xEEEE}));
  // A longer buffer keeps its entries past the stored list.
  WORD longer[7] = {9, 9, 9, 9, 9, 9, 9};
  ASSERT_EQ(pd_ReadFavoriteIndex(printer_, model_, longer, 7), 1);
  EXPECT_EQ(std::vector<WORD>(longer, longer + 7), (std::vector<WORD>{3, 1, 2, 0, 0, 9, 9}));

  // A null buffer is accepted and the call still succeeds while a list is stored.
  EXPECT_EQ(pd_ReadFavoriteIndex(printer_, model_, nullptr, 5), 1);
  // A negative count is refused before anything is written, so the five stored entries are still
  // there afterwards.
  EXPECT_EQ(pd_WriteFavoriteIndex(printer_, model_, list, -1), 0);
  EXPECT_EQ(StoredIndex().size(), 5u);
}

TEST_F(Favorites, NullOrderListWritesNothingAndAnAbsentListReadsAsFailure) {
  // The result is 1 although nothing is stored, so success from the writer does not prove that a
  // list exists. The read below fails for that reason.
  EXPECT_EQ(pd_WriteFavoriteIndex(printer_, model_, nullptr, 5), 1);
  WORD buffer[5] = {};
  EXPECT_EQ(pd_ReadFavoriteIndex(printer_, model_, buffer, 5), 0);
  EXPECT_TRUE(StoredIndex().empty());
}

// This needs no printer or model, because the search works on the given list alone. It collects
// the numbers before the first 0 and gives the smallest one from 1 up to the capacity that is not
// among them. For {1, 2, 4, 0, 0} with capacity 5 that is 3. With no such number, or with a null
// list, the result is -1.
TEST(FavoriteNumbers, SmallestFreeNumber) {
  struct Row {
    std::vector<WORD> list;
    int capacity;
    int free;
  };
  const Row rows[] = {
      {{1, 2, 4, 0, 0}, 5, 3},
      {{1, 2, 3}, 3, -1},
      {{0, 0, 0}, 3, 1},
      {{2, 3, 0}, 3, 1},
      {{1, 0, 2}, 3, 2},        // entries after the first 0 do not count
      {{1, 2, 3, 4}, 2, -1},    // numbers above the capacity are never given
      {{5, 6, 0, 0}, 4, 1},
      {{}, 0, -1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(pd_FindFreeFavoriteIndex(r.list.data(), r.capacity), r.free) << ::testing::PrintToString(r.list);
  }
  // The capacity says 5 here, so the null check has to come before the list is looked at.
  EXPECT_EQ(pd_FindFreeFavoriteIndex(nullptr, 5), -1);
}

TEST_F(Favorites, FindsTheFirstListedFavoriteWithExactlyThisNameAndFlag) {
  WriteUser(1, u"Eco", 0);
  WriteUser(2, u"eco", 0);
  WriteUser(3, u"Eco", 5);
  WriteUser(6, u"Late", 0);
  // A flag that is not a DWORD matches no flag.
  WriteUser(8, u"Eco", 0);
  const WORD shortFlag = 0;
  // Replaces the flag of number 8 by two bytes of zero. Its name still matches "Eco", so only the
  // size of the flag keeps it from being found for flag 0.
  ASSERT_EQ(pd_WriteUserValue(printer_, model_, &shortFlag, sizeof shortFlag, REG_BINARY, Key(8).c_str(),
                              kFavoriteFlagValue),
            1);
  // The list order decides and not the number. For "Eco" with flag 0 the search passes 9 (absent),
  // 8 (flag of the wrong size), 3 (flag 5) and 2 (other case) and stops at 1. The 0 ends the list,
  // which is why "Late" under number 6 is not found.
  const WORD list[] = {9, 8, 3, 2, 1, 0, 6};  // 9 has no favourite; 6 is past the end
  struct Row {
    const char16_t* name;
    DWORD flag;
    int found;
  };
  for (const Row& r : {Row{u"Eco", 0, 1}, Row{u"eco", 0, 2}, Row{u"Eco", 5, 3}, Row{u"Ec", 0, -1},
                       Row{u"Eco ", 0, -1}, Row{u"Late", 0, -1}, Row{u"Eco", 1, -1}}) {
    EXPECT_EQ(pd_FindFavoriteByName(printer_, model_, devmode_.data(), list, 7, r.name, r.flag), r.found)
        << Narrow(r.name) << " " << r.flag;
  }
  // The first four entries are 9, 8, 3 and 2, so number 1 lies just outside the capacity.
  EXPECT_EQ(pd_FindFavoriteByName(printer_, model_, devmode_.data(), list, 4, u"Eco", 0), -1);  // capacity ends it
  EXPECT_EQ(pd_FindFavoriteByName(printer_, model_, devmode_.data(), nullptr, 7, u"Eco", 0), -1);
}

// --- preset favourites ------------------------------------------------------------------------

// A model's preset comment longer than the store takes is cut to 259
// characters.
TEST_F(Favorites, APresetCommentLongerThanTheStoreTakesIsCut) {
  // In the model a preset's text is one string: the name, a carriage return written as \x0d, then
  // the comment. Text appended after the colon therefore lengthens the comment and leaves the name
  // alone.
  const std::string photo = "Photo\\x0dPhotographs and color charts:";
  std::string longer = photo;
  // Forty times ten characters add 400, which takes the comment well past the limit whatever
  // follows in the sample.
  for (int i = 0; i < 40; ++i) longer += " ten chars";
  ASSERT_NO_FATAL_FAILURE(UseSampleWith(photo, longer));
  std::vector<WORD> list(8, 0);
  ASSERT_EQ(pd_CreatePresetFavorites(printer_, model_, tarn::testing::kSamplePrinterName, list.data(), 8), 1);
  const std::u16string photoComment = Text(4, kFavoriteCommentValue);
  EXPECT_EQ(photoComment.size(), kPresetCommentChars);
  EXPECT_EQ(photoComment.substr(0, 29), u"Photographs and color charts:");
  EXPECT_EQ(Text(4, kFavoriteNameValue), kPhotoName);
}

TEST_F(Favorites, PresetsAreMadeFromTheModelOnDefaultSettings) {
  std::vector<WORD> list(8, 0);
  ASSERT_EQ(pd_CreatePresetFavorites(printer_, model_, tarn::testing::kSamplePrinterName, list.data(), 8), 1);
  // With an empty list the five presets take the numbers 1 to 5 in option order, and the unused
  // entries stay 0. The caller's list and the stored one are both updated.
  EXPECT_EQ(list, (std::vector<WORD>{1, 2, 3, 4, 5, 0, 0, 0}));
  EXPECT_EQ(StoredIndex(), list);

  EXPECT_EQ(Text(1, kFavoriteNameValue), kStandardName);
  EXPECT_EQ(Text(2, kFavoriteNameValue), kLastUsedName);
  EXPECT_EQ(Text(3, kFavoriteNameValue), kEcoName);
  EXPECT_EQ(Text(3, kFavoriteCommentValue), kEcoComment);
  // Every name and comment of the sample fits a favourite's fields whole
  // (a comment holds at most 255 characters).
  EXPECT_EQ(Text(5, kFavoriteNameValue), kBookletName);
  EXPECT_EQ(Text(5, kFavoriteCommentValue), u"Two-sided booklet, turned on the short edge");
  EXPECT_EQ(Text(4, kFavoriteNameValue), kPhotoName);
  const std::u16string photoComment = Text(4, kFavoriteCommentValue);
  EXPECT_EQ(photoComment.substr(0, 29), u"Photographs and color charts:");
  EXPECT_EQ(photoComment.back(), u'.');
  for (WORD n : {1, 2, 3, 4, 5}) EXPECT_LE(Text(n, kFavoriteCommentValue).size(), 255u) << n;
  for (WORD n : {1, 2, 3, 4, 5}) EXPECT_EQ(Flag(n), kPresetFavoriteFlag) << n;

  // The first two presets are the default DEVMODE itself.
  for (WORD n : {1, 2}) {
    SCOPED_TRACE(n);
    std::vector<std::uint8_t> plain = StoredDevmode(n);
    ASSERT_EQ(plain.size(), tarndm::kDriverDevmodeSize);
    // Only the driver's own DEVMODE size is compared, which is also the size a preset is stored
    // with.
    EXPECT_EQ(std::memcmp(plain.data(), devmode_.data(), tarndm::kDriverDevmodeSize), 0);
  }
  // Each other preset is the default DEVMODE with its record's items.
  std::vector<std::uint8_t> eco = StoredDevmode(3), photo = StoredDevmode(4), booklet = StoredDevmode(5);
  ASSERT_EQ(eco.size(), tarndm::kDriverDevmodeSize);
  ASSERT_EQ(photo.size(), tarndm::kDriverDevmodeSize);
  ASSERT_EQ(booklet.size(), tarndm::kDriverDevmodeSize);
  EXPECT_EQ(GetSetting(eco.data(), nullptr, kColourMode), 1);  // grey
  EXPECT_EQ(GetSetting(eco.data(), nullptr, kDuplex), 2);
  // The value holds the resolution twice, once in each 16-bit half: 0x0258 is 600, and the 0x04B0
  // of the photo preset is 1200.
  EXPECT_EQ(GetSetting(eco.data(), nullptr, kResolution), 0x02580258);
  EXPECT_EQ(GetSetting(photo.data(), nullptr, kResolution), 0x04B004B0);
  EXPECT_EQ(GetSettingText(photo.data(), nullptr, kStampName), u"");  // the photo preset adds no stamp
  // A setting that the preset's record does not name keeps its default, here the duplex setting of
  // the fixture's DEVMODE.
  EXPECT_EQ(GetSetting(photo.data(), nullptr, kDuplex), Get(kDuplex));
  EXPECT_EQ(GetSetting(booklet.data(), nullptr, kLayout), 2);
  EXPECT_EQ(GetSetting(booklet.data(), nullptr, kDuplex), 3);  // turned on the short edge, as the fold needs
  // Copies and device name belong to none of the three records, so they show that each preset
  // starts from the full default DEVMODE and not from an empty one.
  for (const auto* dm : {&eco, &photo, &booklet}) {
    EXPECT_EQ(GetSetting(const_cast<std::uint8_t*>(dm->data()), nullptr, kCopies), Get(kCopies));
    EXPECT_EQ(GetSettingText(const_cast<std::uint8_t*>(dm->data()), nullptr, 1), GetText(1));  // device name
  }
}

TEST_F(Favorites, PresetsTakeFreeNumbersAfterTheUsersAndKeepThemWhenMadeAgain) {
  WriteUser(5, u"Mine", 1);
  WriteUser(2, kPhotoName, 1);  // the user's own favourite of a preset's name is not the preset
  std::vector<WORD> list = {5, 2, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(pd_CreatePresetFavorites(printer_, model_, tarn::testing::kSamplePrinterName, list.data(), 8), 1);
  // Numbers 5 and 2 are taken, so the presets get the smallest free ones in turn: 1, 3, 4, 6 and
  // 7. They go behind the user's entries, whose order does not change. Photo is the fourth preset
  // and becomes number 6.
  EXPECT_EQ(list, (std::vector<WORD>{5, 2, 1, 3, 4, 6, 7, 0}));
  EXPECT_EQ(Text(1, kFavoriteNameValue), kStandardName);
  EXPECT_EQ(Text(4, kFavoriteNameValue), kEcoName);
  EXPECT_EQ(Text(6, kFavoriteNameValue), kPhotoName);
  // Number 2 carries the preset's name but flag 1. Its flag and comment are unchanged, so the
  // photo preset did not take it over.
  EXPECT_EQ(Flag(2), 1u);
  EXPECT_EQ(Text(2, kFavoriteCommentValue), u"mine");

  // A preset changed since is refreshed in place; the order list stays.
  Set(kDuplex, 2, 3);
  const DWORD zero = 0;
  // The null name leaves the stored one in place, so number 6 still goes by kPhotoName when the
  // presets are made again.
  ASSERT_EQ(pd_WriteFavorite(printer_, model_, 6, devmode_.data(), nullptr, u"edited", &zero), 1);
  std::vector<WORD> again(8, 0);
  // The presets are matched against the list the caller hands in, so the stored order is loaded
  // first. An all-zero list would make them look new.
  ASSERT_EQ(pd_ReadFavoriteIndex(printer_, model_, again.data(), 8), 1);
  ASSERT_EQ(pd_CreatePresetFavorites(printer_, model_, tarn::testing::kSamplePrinterName, again.data(), 8), 1);
  EXPECT_EQ(again, list);
  EXPECT_EQ(StoredIndex(), list);
  std::vector<std::uint8_t> photo = StoredDevmode(6);
  ASSERT_EQ(photo.size(), tarndm::kDriverDevmodeSize);
  // The refresh builds the preset from the model's defaults and not from the edited devmode_, so
  // the duplex setting is back at 1.
  EXPECT_EQ(GetSetting(photo.data(), nullptr, kDuplex), 1);
  EXPECT_EQ(GetSetting(photo.data(), nullptr, kResolution), 0x04B004B0);
  EXPECT_NE(Text(6, kFavoriteCommentValue), u"edited");
  EXPECT_EQ(Text(5, kFavoriteNameValue), u"Mine");
  EXPECT_EQ(Flag(5), 1u);
}

TEST_F(Favorites, ModelsWithoutPresetsStillWriteTheOrderList) {
  struct Row {
    const char* what;
    const char* from;
    const char* to;
  };
  // The first row leaves an option that stands for no preset. The second moves the favourites
  // record to another id, so nothing is found under the expected one. Both count as a model
  // without presets and not as an error.
  const Row rows[] = {
      {"one option", "option    @o_fav_standard @o_fav_last @o_fav_eco @o_fav_photo @o_fav_booklet @o_fav_user",
       "option    @o_fav_user"},
      {"no record", "record setting @s_favorites id 0x9018", "record setting @s_favorites id 0x9019"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    UseSampleWith(r.from, r.to);
    std::vector<WORD> list = {4, 0, 0};
    // Number 4 has no stored favourite here. The list is written as given, without a check that
    // its numbers exist.
    ASSERT_EQ(pd_CreatePresetFavorites(printer_, model_, tarn::testing::kSamplePrinterName, list.data(), 3), 1);
    EXPECT_EQ(list, (std::vector<WORD>{4, 0, 0}));
    EXPECT_EQ(StoredIndex(), list);
    EXPECT_EQ(Text(1, kFavoriteNameValue), u"<absent>");
  }
}

TEST_F(Favorites, APresetTextWithoutCarriageReturnIsAllName) {
  UseSampleWith("\"Eco print\\x0dGrey on both sides at 600 dpi: saves toner and paper.\"",
                "\"Eco print, grey on both sides at 600 dpi\"");
  std::vector<WORD> list(6, 0);
  ASSERT_EQ(pd_CreatePresetFavorites(printer_, model_, tarn::testing::kSamplePrinterName, list.data(), 6), 1);
  // The text has 40 characters, one more than a name keeps, so the final "i" is dropped.
  EXPECT_EQ(Text(3, kFavoriteNameValue), u"Eco print, grey on both sides at 600 dp");  // 39 characters
  // The comment is written as an empty string and is not left out, otherwise Text would give
  // "<absent>".
  EXPECT_EQ(Text(3, kFavoriteCommentValue), u"");
  // The last carriage return splits: the name keeps an earlier one.
  UseSampleWith("\"Eco print\\x0dGrey on both sides at 600 dpi: saves toner and paper.\"",
                "\"Eco\\x0dprint\\x0dGrey\"");
  // With the list cleared no earlier preset is found by name, so numbering starts at 1 again and
  // number 3 is written over with the new text.
  list.assign(6, 0);
  ASSERT_EQ(pd_CreatePresetFavorites(printer_, model_, tarn::testing::kSamplePrinterName, list.data(), 6), 1);
  EXPECT_EQ(Text(3, kFavoriteNameValue), u"Eco\rprint");
  EXPECT_EQ(Text(3, kFavoriteCommentValue), u"Grey");
}

TEST_F(Favorites, FailuresLeaveTheOrderListUnwritten) {
  {
    SCOPED_TRACE("no room for a new number");
    std::vector<WORD> list = {5, 6};
    // Both entries are in use, so a new preset has no place in the list. The call gives up without
    // changing the caller's list or storing one.
    EXPECT_EQ(pd_CreatePresetFavorites(printer_, model_, tarn::testing::kSamplePrinterName, list.data(), 2), 0);
    EXPECT_EQ(list, (std::vector<WORD>{5, 6}));
    EXPECT_TRUE(StoredIndex().empty());
  }
  {
    SCOPED_TRACE("an option naming no preset record");
    // The option's value selects the preset record. With 9 in place of 2 the photo option points
    // to a record that does not exist.
    UseSampleWith("value u16 2                        # @pr_photo", "value u16 9");
    std::vector<WORD> list(6, 0);
    EXPECT_EQ(pd_CreatePresetFavorites(printer_, model_, tarn::testing::kSamplePrinterName, list.data(), 6), 0);
    EXPECT_TRUE(StoredIndex().empty());
    // Presets are written one by one in option order and the order list comes last. Eco, the
    // third, is stored before photo, the fourth, fails, and so it stays in the store without being
    // listed.
    EXPECT_EQ(Text(3, kFavoriteNameValue), kEcoName);  // what was written before stays
  }
  {
    SCOPED_TRACE("a preset item the DEVMODE does not take");
    // The booklet's layout item changes its type from u16 to u32 while its value stays 2, so the
    // type alone makes the DEVMODE refuse it. The booklet is the last preset, so even a failure
    // there keeps the order list from being written.
    UseSampleWith("  set  321 u16 2\n", "  set  321 u32 2\n");
    std::vector<WORD> list(6, 0);
    EXPECT_EQ(pd_CreatePresetFavorites(printer_, model_, tarn::testing::kSamplePrinterName, list.data(), 6), 0);
    EXPECT_TRUE(StoredIndex().empty());
  }
}

// --- margins --------------------------------------------------------------------------------------

TEST_F(Favorites, MarginsAreStoredInTheStoredOrderAndReadBackOriented) {
  for (int orientation : {1, 2}) {
    SCOPED_TRACE(orientation);
    const LONG oriented[4] = {10, 20, 30, 40};
    // The value is named after the paper code, and the margins are handed over as they lie for the
    // given orientation. The writer turns them into the stored order, the reader turns them back.
    ASSERT_EQ(pd_WriteFavoriteMargin(printer_, model_, 7, orientation, u"9", oriented), 1);
    std::vector<std::uint8_t> bytes;
    DWORD type = 0;
    ASSERT_TRUE(ReadRaw(u"Favorite\\UserSel07\\PaperMargin", u"9", &bytes, &type));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    LONG expected[4];
    // With 1 as its first argument dma_OrientMarginRecord converts from oriented to stored order.
    // It reports success with 0. Computing the expected bytes this way avoids spelling out the
    // order for each orientation.
    ASSERT_EQ(tarndm::dma_OrientMarginRecord(1, orientation, oriented, expected), 0);
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(std::memcmp(bytes.data(), expected, 16), 0);

    HKEY key = nullptr;
    ASSERT_EQ(pd_OpenFavoriteMarginKey(printer_, model_, &key, 7), 1);
    LONG back[4] = {};
    EXPECT_EQ(pd_ReadMarginValue(printer_, key, u"9", orientation, back), 1);
    EXPECT_EQ(std::vector<LONG>(back, back + 4), std::vector<LONG>(oriented, oriented + 4));
    EXPECT_EQ(pd_ReadMarginValue(printer_, key, u"8", orientation, back), 0);
    // Only 1 and 2 are accepted as orientations. The reader refuses 3 here, and the writer refuses
    // 0 below and leaves no value behind.
    EXPECT_EQ(pd_ReadMarginValue(printer_, key, u"9", 3, back), 0);
    RegCloseKey(key);
  }
  const LONG any[4] = {1, 2, 3, 4};
  EXPECT_EQ(pd_WriteFavoriteMargin(printer_, model_, 7, 0, u"11", any), 0);
  EXPECT_FALSE(ReadRaw(u"Favorite\\UserSel07\\PaperMargin", u"11"));
}

TEST_F(Favorites, MarginValuesByIndexAreOnlyWholeMargins) {
  const LONG oriented[4] = {50, 60, 70, 80};
  ASSERT_EQ(pd_WriteFavoriteMargin(printer_, model_, 2, 1, u"11", oriented), 1);
  ASSERT_EQ(pd_WriteFavoriteMarginCount(printer_, model_, 2, 1), 1);
  // Three LONGs instead of four: a binary value with a paper code for its name that is still too
  // short to be a margin.
  const BYTE shortValue[12] = {};
  ASSERT_EQ(pd_WriteUserValue(printer_, model_, shortValue, sizeof shortValue, REG_BINARY,
                              u"Favorite\\UserSel02\\PaperMargin", u"27"),
            1);
  HKEY key = nullptr;
  ASSERT_EQ(pd_OpenFavoriteMarginKey(printer_, model_, &key, 2), 1);
  int margins = 0, others = 0;
  // The key holds exactly three values: "11", "27" and the count. The registry promises no order
  // for them, so the loop counts hits and misses and does not expect the margin at a fixed index.
  for (DWORD i = 0; i < 3; ++i) {
    WCHAR name[kMarginValueNameChars] = {};
    LONG back[4] = {};
    if (pd_ReadMarginValueAt(printer_, key, i, 1, name, back) == 1) {
      ++margins;
      EXPECT_EQ(Narrow(name), "11");
      EXPECT_EQ(std::vector<LONG>(back, back + 4), std::vector<LONG>(oriented, oriented + 4));
    } else {
      ++others;  // "Num" and the 12-byte value
    }
  }
  EXPECT_EQ(margins, 1);
  EXPECT_EQ(others, 2);
  WCHAR name[kMarginValueNameChars];
  LONG back[4];
  EXPECT_EQ(pd_ReadMarginValueAt(printer_, key, 3, 1, name, back), 0);  // past the last value
  RegCloseKey(key);
}

TEST_F(Favorites, MarginCountAndDeletion) {
  // A missing count reads as 0, the same as a stored 0, so the result does not tell whether
  // margins were ever saved.
  EXPECT_EQ(pd_ReadFavoriteMarginCount(printer_, model_, 3), 0u);
  ASSERT_EQ(pd_WriteFavoriteMarginCount(printer_, model_, 3, 4), 1);
  EXPECT_EQ(pd_ReadFavoriteMarginCount(printer_, model_, 3), 4u);
  const LONG oriented[4] = {50, 60, 70, 80};
  ASSERT_EQ(pd_WriteFavoriteMargin(printer_, model_, 3, 1, u"11", oriented), 1);

  // Deleting takes the count along with the margins, so both are back to the state of a favourite
  // that had none.
  ASSERT_EQ(pd_DeleteFavoriteMargins(printer_, model_, 3), 1);
  EXPECT_EQ(pd_ReadFavoriteMarginCount(printer_, model_, 3), 0u);
  EXPECT_FALSE(ReadRaw(u"Favorite\\UserSel03\\PaperMargin", u"11"));

  // A count that is not a DWORD is unreadable.
  const WORD shortCount = 4;
  // Two bytes holding 4 are not widened to a DWORD; the count reads as 0.
  ASSERT_EQ(pd_WriteUserValue(printer_, model_, &shortCount, sizeof shortCount, REG_BINARY,
                              u"Favorite\\UserSel03\\PaperMargin", kFavoriteMarginCountValue),
            1);
  EXPECT_EQ(pd_ReadFavoriteMarginCount(printer_, model_, 3), 0u);
}

TEST_F(Favorites, SavingMarginsKeepsOnlyThoseThatDifferFromTheDefault) {
  // An old value goes when margins are saved again.
  const LONG stale[4] = {1, 1, 1, 1};
  // The code 999 is not among the papers the save writes, so the value can disappear only if the
  // save clears the old ones.
  ASSERT_EQ(pd_WriteFavoriteMargin(printer_, model_, 4, 1, u"999", stale), 1);

  // Margins of 46 on every side everywhere: no value, "Num" 0.
  ASSERT_EQ(pd_SaveFavoriteMargins(printer_, model_, true, 4, 1), 1);
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(ReadRaw(u"Favorite\\UserSel04\\PaperMargin", kFavoriteMarginCountValue, &bytes));
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_FALSE(ReadRaw(u"Favorite\\UserSel04\\PaperMargin", u"999"));
  HKEY key = nullptr;
  ASSERT_EQ(pd_OpenFavoriteMarginKey(printer_, model_, &key, 4), 1);
  WCHAR name[kMarginValueNameChars];
  LONG back[4];
  EXPECT_EQ(pd_ReadMarginValueAt(printer_, key, 1, 1, name, back), 0);  // "Num" is the only value
  RegCloseKey(key);

  // The user's margins of A4 (code 9), the printer's of A5 (code 11).
  for (int orientation : {1, 2}) {
    SCOPED_TRACE(orientation);
    const LONG a4[4] = {46, 46, 100, 46};
    ASSERT_EQ(mrg_PutUserMargins(printer_, model_, 9, a4, kModelPath, orientation), 1);
    // The printer's margins are changed in a loaded list and then saved as a whole. The list
    // belongs to the caller and is freed with mrg_FreeMarginList.
    tarnui::PaperMarginList* list = mrg_LoadMarginList(printer_);
    ASSERT_NE(list, nullptr);
    const LONG a5[4] = {46, 80, 46, 46};
    ASSERT_EQ(mrg_PutMarginsToList(printer_, 11, a5, list, orientation), 1);
    ASSERT_EQ(mrg_SaveMarginList(printer_, list), 1);
    mrg_FreeMarginList(list);

    struct Row {
      bool perUser;
      const char16_t* code;
      const LONG* margins;
    };
    // Both rows save into favourite 4, the per-user one first. The printer's own list has no
    // special A4 margin, so the second save must end with a count of 1 and without the "9" that
    // the first one stored.
    for (const Row& r : {Row{true, u"9", a4}, Row{false, u"11", a5}}) {
      ASSERT_EQ(pd_SaveFavoriteMargins(printer_, model_, r.perUser, 4, orientation), 1);
      // Per user, A5 falls back to the printer's list, so both differ.
      EXPECT_EQ(pd_ReadFavoriteMarginCount(printer_, model_, 4), r.perUser ? 2u : 1u);
      EXPECT_EQ(ReadRaw(u"Favorite\\UserSel04\\PaperMargin", u"9"), r.perUser);
      ASSERT_EQ(pd_OpenFavoriteMarginKey(printer_, model_, &key, 4), 1);
      EXPECT_EQ(pd_ReadMarginValue(printer_, key, r.code, orientation, back), 1);
      EXPECT_EQ(std::vector<LONG>(back, back + 4), std::vector<LONG>(r.margins, r.margins + 4));
      RegCloseKey(key);
    }
  }
}

}  // namespace
}  // namespace dmtest
