// Reading a favourite back: texts cut to the caller's buffers, the flag, and
// the stored DEVMODE converted for the current model.
#include <cstring>
#include <string>
#include <vector>

#include "blocks_fixture.h"
#include "tarndevmode/favorites.h"
#include "tarndm/dm_core.h"
#include "tarnstore/pd_user.h"

namespace dmtest {
namespace {

using namespace tarndevmode;

// Setting numbers as Set, Get and the GetSetting helpers take them; the text helpers take
// kModelName.
constexpr WORD kReadDuplex = 16;
constexpr WORD kReadResolution = 14;
constexpr WORD kModelName = 0x0103;
// Number of slots in a favourite order list. Unused slots hold 0, and the same number is passed as
// the last argument of each pd_ReadFavorite call.
constexpr int kListCapacity = 8;

// The capacities the property pages pass.
constexpr DWORD kNameCapacity = 40;
constexpr DWORD kCommentCapacity = 256;

// Writers give the printer its identity, which needs full access.
class FavoriteRead : public FullAccessTest {
 protected:
  // Starts from an empty order list and returns it as the call filled it in. The checks are
  // EXPECT, so the list comes back even when the call fails.
  std::vector<WORD> MakePresets() {
    std::vector<WORD> list(kListCapacity, 0);
    EXPECT_EQ(pd_CreatePresetFavorites(printer_, model_, tarn::testing::kSamplePrinterName, list.data(),
                                       kListCapacity),
              1);
    return list;
  }
  std::vector<WORD> StoredIndex() {
    // Slots begin as 0xFFFF so that one the read leaves untouched can't pass for an unused 0. A
    // failed read gives an empty vector, which equals none of the eight-slot lists the tests
    // expect.
    std::vector<WORD> list(kListCapacity, 0xFFFF);
    if (!pd_ReadFavoriteIndex(printer_, model_, list.data(), kListCapacity)) return {};
    return list;
  }
  // Reads the DEVMODE alone.
  int ReadDevmode(WORD n, std::vector<std::uint8_t>* out) {
    // The 0xCD fill keeps unwritten bytes from looking like zeros that were read. A null text
    // buffer with capacity 0 means that the part isn't asked for, so the answer depends on the
    // DEVMODE alone.
    out->assign(tarndm::kDriverDevmodeSize, 0xCD);
    return pd_ReadFavorite(printer_, model_, devmode_.data(), printerData_.data(), n, out->data(), nullptr, 0,
                           nullptr, 0, nullptr, kListCapacity);
  }
  void WriteFavorite(WORD n, const void* devmode, DWORD flag) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(pd_WriteFavorite(printer_, model_, n, devmode, u"Saved", u"", &flag), 1);
  }
};

TEST_F(FavoriteRead, TextsAreCutToTheCallersCapacities) {
  // A preset whose comment is longer than the page's buffer takes.
  std::string source = tarn::testing::SampleModelSource();
  // The escaped backslash puts the literal characters \x0d into the model source, between the
  // preset's name and its comment.
  const std::string photo = "Photo\\x0dPhotographs and color charts:";
  const std::size_t at = source.find(photo);
  // Without this check, a changed sample text would make replace throw on npos.
  ASSERT_NE(at, std::string::npos);
  std::string longer = photo;
  // Adds 400 characters to the 29 already there, well over both the stored and the page's limit.
  for (int i = 0; i < 40; ++i) longer += " ten chars";
  source.replace(at, photo.size(), longer);
  ASSERT_NO_FATAL_FAILURE(UseModel(source));
  MakePresets();
  WCHAR name[kNameCapacity], comment[kCommentCapacity];
  DWORD flag = 7;
  ASSERT_EQ(pd_ReadFavorite(printer_, model_, devmode_.data(), printerData_.data(), 4, nullptr, name, kNameCapacity,
                            comment, kCommentCapacity, &flag, kListCapacity),
            1);
  EXPECT_EQ(std::u16string(name), u"Photo");
  // The preset keeps 259 characters of its comment; the page's buffer takes 255.
  EXPECT_EQ(std::u16string(comment).size(), kCommentCapacity - 1);
  EXPECT_EQ(std::u16string(comment).substr(0, 29), u"Photographs and color charts:");
  EXPECT_EQ(flag, kPresetFavoriteFlag);

  // The booklet's name is stored whole.
  ASSERT_EQ(pd_ReadFavorite(printer_, model_, devmode_.data(), printerData_.data(), 5, nullptr, name, kNameCapacity,
                            nullptr, 0, nullptr, kListCapacity),
            1);
  EXPECT_EQ(std::u16string(name), u"Booklet on the finisher tray");

  // The capacity counts the terminating NUL: 3 leaves room for "Ec", 1 for the NUL alone, and 10
  // takes the nine characters of "Eco print" whole.
  struct Row {
    DWORD capacity;
    const char16_t* expected;
  };
  for (const Row& r : {Row{3, u"Ec"}, Row{1, u""}, Row{10, u"Eco print"}}) {
    // One element more than the capacity passed on, so a write past the end shows up as a lost
    // '#'.
    std::vector<WCHAR> small(r.capacity + 1, u'#');
    ASSERT_EQ(pd_ReadFavorite(printer_, model_, devmode_.data(), printerData_.data(), 3, nullptr, small.data(),
                              r.capacity, nullptr, 0, nullptr, kListCapacity),
              1);
    EXPECT_EQ(std::u16string(small.data()), r.expected);
    EXPECT_EQ(small[r.capacity], u'#');  // nothing past the capacity
  }
  // A buffer with capacity 0 can't even hold the NUL, so the read fails. That differs from a null
  // buffer, which is simply skipped.
  EXPECT_EQ(pd_ReadFavorite(printer_, model_, devmode_.data(), printerData_.data(), 1, nullptr, name, 0, nullptr, 0,
                            nullptr, kListCapacity),
            0);
}

TEST_F(FavoriteRead, AbsentPartsAnswerFailure) {
  const DWORD flag = 3;
  // The null DEVMODE and null comment leave those two parts unstored; only the name and flag can
  // be read back below.
  ASSERT_EQ(pd_WriteFavorite(printer_, model_, 5, nullptr, u"Only a name", nullptr, &flag), 1);
  WCHAR text[kCommentCapacity];
  DWORD back = 0;
  std::vector<std::uint8_t> dm(tarndm::kDriverDevmodeSize);
  EXPECT_EQ(pd_ReadFavorite(printer_, model_, devmode_.data(), printerData_.data(), 5, nullptr, text, kNameCapacity,
                            nullptr, 0, &back, kListCapacity),
            1);
  EXPECT_EQ(back, 3u);
  // Asking for a part that isn't stored fails the read, though the favourite itself exists.
  EXPECT_EQ(pd_ReadFavorite(printer_, model_, devmode_.data(), printerData_.data(), 5, nullptr, nullptr, 0, text,
                            kCommentCapacity, nullptr, kListCapacity),
            0);
  EXPECT_EQ(ReadDevmode(5, &dm), 0);
  EXPECT_EQ(pd_ReadFavorite(printer_, model_, devmode_.data(), printerData_.data(), 6, nullptr, nullptr, 0, nullptr,
                            0, &back, kListCapacity),
            0);
}

TEST_F(FavoriteRead, AStoredTextWithoutItsNulReadsWhole) {
  const char16_t raw[] = {u'A', u'b', u'c'};
  // Writes the value directly, since sizeof raw covers just the three characters and no NUL. The
  // reader has to end the text itself. Favourite 4 lives under UserSel04, its number in two
  // digits.
  ASSERT_EQ(pd_WriteUserValue(printer_, model_, raw, sizeof raw, REG_SZ, u"Favorite\\UserSel04", kFavoriteNameValue),
            1);
  WCHAR name[kNameCapacity];
  ASSERT_EQ(pd_ReadFavorite(printer_, model_, devmode_.data(), printerData_.data(), 4, nullptr, name, kNameCapacity,
                            nullptr, 0, nullptr, kListCapacity),
            1);
  EXPECT_EQ(std::u16string(name), u"Abc");
}

TEST_F(FavoriteRead, AFavoriteSavedUnderAFreeNumberReadsBackItsSettings) {
  std::vector<WORD> list = MakePresets();
  const int n = pd_FindFreeFavoriteIndex(list.data(), kListCapacity);
  // The presets take 1 to 5 on an empty list, so 6 is the first free number.
  ASSERT_EQ(n, 6);
  Set(kReadDuplex, 2, 3);
  WriteFavorite(static_cast<WORD>(n), devmode_.data(), 1);
  std::vector<std::uint8_t> back;
  ASSERT_EQ(ReadDevmode(static_cast<WORD>(n), &back), 1);
  EXPECT_EQ(back, devmode_);
  EXPECT_EQ(StoredIndex(), list);  // reading changes no order list
}

TEST_F(FavoriteRead, PresetsMadeAgainReadBackTheirOwnSettingsInPlace) {
  // The user's own favourite holds number 4, so the presets must go round it: they get 1, 2, 3, 5
  // and 6, and Photo moves from 4 to 5. The second call must find them again and neither add
  // entries nor reorder the list.
  std::vector<WORD> list = {4, 0, 0, 0, 0, 0, 0, 0};
  WriteFavorite(4, devmode_.data(), 1);
  ASSERT_EQ(pd_CreatePresetFavorites(printer_, model_, tarn::testing::kSamplePrinterName, list.data(), kListCapacity),
            1);
  ASSERT_EQ(pd_CreatePresetFavorites(printer_, model_, tarn::testing::kSamplePrinterName, list.data(), kListCapacity),
            1);
  EXPECT_EQ(list, (std::vector<WORD>{4, 1, 2, 3, 5, 6, 0, 0}));
  std::vector<std::uint8_t> photo;
  ASSERT_EQ(ReadDevmode(5, &photo), 1);
  EXPECT_EQ(GetSetting(photo.data(), nullptr, kReadResolution), 0x04B004B0);
  // The photo preset brings its own resolution but keeps the duplex setting of the current
  // DEVMODE.
  EXPECT_EQ(GetSetting(photo.data(), nullptr, kReadDuplex), Get(kReadDuplex));
}

TEST_F(FavoriteRead, AShortStoredDevmodeIsReadOnlyAsFarAsItWasStored) {
  // Only the document part was stored: the device part must not be taken
  // from past the stored bytes.
  ASSERT_EQ(pd_WriteUserValue(printer_, model_, devmode_.data(), tarndm::kDocumentPartSize, REG_BINARY,
                              u"Favorite\\UserSel02", kFavoriteDevmodeValue),
            1);
  const DWORD flag = 1;
  // Adds name and flag around the short value. The null DEVMODE must leave the stored bytes alone,
  // or the read below would fail.
  ASSERT_EQ(pd_WriteFavorite(printer_, model_, 2, nullptr, u"Short", u"", &flag), 1);
  std::vector<std::uint8_t> back;
  ASSERT_EQ(ReadDevmode(2, &back), 1);
  // Compares the document part only; the contents of the rest are left open.
  EXPECT_EQ(std::memcmp(back.data(), devmode_.data(), tarndm::kDocumentPartSize), 0);
}

TEST_F(FavoriteRead, AFavoriteOfAnotherModelIsReadOnlyWhenItIsAPreset) {
  struct Row {
    const char16_t* model;
    DWORD flag;
    int answer;
    // Whether reading the favourite also replaces the stored order list with the presets' numbers.
    bool presetsMade;
  };
  const Row rows[] = {
      {u"Venspar TQ600", 1, 0, false},                   // the user's own: not readable
      {u"Venspar TQ600", kPresetFavoriteFlag, 1, true},  // a preset: the current model's are made
      {u"VENSPAR TQ820 D", 1, 1, false},                 // model names compare without regard to case
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Narrow(r.model) + " flag " + std::to_string(r.flag));
    std::vector<std::uint8_t> stored = devmode_;
    // Only the copy to be stored gets the other model name; devmode_ stays the current model's and
    // is what the read compares against.
    SetSettingText(stored.data(), nullptr, kModelName, r.model);
    const WORD userList[kListCapacity] = {6, 0};
    // Each row starts again from a list holding just 6, because the preset row leaves 1 to 5
    // behind.
    ASSERT_EQ(pd_WriteFavoriteIndex(printer_, model_, userList, kListCapacity), 1);
    WriteFavorite(6, stored.data(), r.flag);
    std::vector<std::uint8_t> back;
    EXPECT_EQ(ReadDevmode(6, &back), r.answer);
    // A foreign preset makes the read create the current model's presets, and 6 drops out of the
    // list. In the other rows the list stays as written.
    EXPECT_EQ(StoredIndex(), r.presetsMade ? (std::vector<WORD>{1, 2, 3, 4, 5, 0, 0, 0})
                                           : (std::vector<WORD>{6, 0, 0, 0, 0, 0, 0, 0}));
    if (r.presetsMade) {
      // What is handed back is the conversion: the current model's defaults.
      EXPECT_EQ(GetSettingText(back.data(), nullptr, kModelName), GetText(kModelName));
      WCHAR name[kNameCapacity];
      // Reading number 4 by name shows that the presets were really stored, not just listed.
      ASSERT_EQ(pd_ReadFavorite(printer_, model_, devmode_.data(), printerData_.data(), 4, nullptr, name,
                                kNameCapacity, nullptr, 0, nullptr, kListCapacity),
                1);
      EXPECT_EQ(std::u16string(name), u"Photo");
    }
  }
}

}  // namespace
}  // namespace dmtest
