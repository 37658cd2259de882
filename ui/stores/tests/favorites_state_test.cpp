// The sheet's favourites: the state's life, the close hook that keeps the
// last applied settings in favourite 2, saving a new favourite and the
// checks of names and comments.
#include <gtest/gtest.h>

#include "stores_fixture.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnui/favorite_file.h"
#include "tarnui/margins.h"
#include "tarnui/ui_text.h"

namespace storestest {
namespace {

using namespace tarnui;

TEST_F(StoresTest, TheStateListsThePresetsAndIsDetachedWhenDestroyed) {
  EXPECT_EQ(state_->maxFavorites, static_cast<int>(fav_GetPresetOptionCount(model_)) + kUserFavoriteRoom);
  EXPECT_EQ(fav_GetPresetOptionCount(model_), 6u);  // five presets and the user's option
  const std::vector<std::u16string> names = EntryNames();
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], u"Standard");
  EXPECT_EQ(names[1], u"Last used settings");
  EXPECT_EQ(names[3], u"Photo");
  const auto* photo = static_cast<FavoriteEntry*>(uiu_ListDataAt(state_->entries, 3));
  EXPECT_EQ(photo->number, 4u);
  EXPECT_EQ(photo->userFlag, 0u);
  EXPECT_EQ(photo->picture, 4);
  fav_DestroyFavoritesState(&sheet_);
  EXPECT_EQ(pg_GetFavoritesState(&sheet_), nullptr);
  EXPECT_EQ(fav_CreateFavoritesState(nullptr), 0);
  state_ = nullptr;
}

// A preset's name is the model's option text up to its last CR; the store
// keeps the name whole, so each fits a favourite's name.
TEST_F(StoresTest, EveryPresetIsListedUnderItsWholeName) {
  const DWORD options = fav_GetPresetOptionCount(model_);
  std::vector<std::u16string> whole;
  for (WORD option = 1; option < options; ++option) {
    DddOptionInfo* info = nullptr;
    std::uint16_t error = 0;
    ASSERT_TRUE(ddd_GetOptionInfo(model_, tarndevmode::kFidPresetFavorites, option, &info, &error)) << option;
    const WCHAR* text = nullptr;
    ddd_GetOptionInfoFields(info, nullptr, &text, nullptr, nullptr);
    const std::u16string name(text ? text : u"");
    whole.push_back(name.substr(0, name.rfind(u'\r')));
    ddd_FreeOptionInfo(&info);
    EXPECT_LE(uiu_AnsiByteLength(whole.back().c_str()), kFavoriteNameBytes) << option;
  }
  EXPECT_EQ(EntryNames(), whole);
}

TEST_F(StoresTest, SavingPutsTheNewFavouriteFirstUnderTheSmallestFreeNumber) {
  SetNumber(kDuplex, 1);
  SetNumber(tarnui::kFidSelectedFavorite, 2);
  state_->modified = 1;
  lstrcpyW(state_->saveName, u"Mine");
  lstrcpyW(state_->comment, u"first\r\nsecond");
  ASSERT_EQ(fav_SaveFavorite(printer_, model_, state_, devmode_.data(), printerData_.data()), SaveResult::kSaved);
  const std::vector<WORD> order = Order(state_->maxFavorites);
  EXPECT_EQ(std::vector<WORD>(order.begin(), order.begin() + 7), (std::vector<WORD>{6, 1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(EntryNames().front(), u"Mine");
  EXPECT_EQ(static_cast<FavoriteEntry*>(uiu_ListDataAt(state_->entries, 0))->picture, 6);
  EXPECT_EQ(state_->modified, 0);
  EXPECT_EQ(Get(tarnui::kFidSelectedFavorite), 0);
  std::u16string name;
  DWORD flag = 0;
  const std::vector<std::uint8_t> stored = Stored(6, &name, &flag);
  EXPECT_EQ(name, u"Mine");
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(dmtest::GetSetting(const_cast<std::uint8_t*>(stored.data()), nullptr, kDuplex), 1);

  // The same name again replaces it: the old line goes, the new one takes
  // the smallest free number, which is the old one's.
  SetNumber(kDuplex, 0);
  ASSERT_EQ(fav_SaveFavorite(printer_, model_, state_, devmode_.data(), printerData_.data()), SaveResult::kSaved);
  EXPECT_EQ(EntryNames(), (std::vector<std::u16string>{u"Mine", u"Standard", u"Last used settings", u"Eco print",
                                                       u"Photo", u"Booklet on the finisher tray"}));
  const std::vector<WORD> again = Order(state_->maxFavorites);
  EXPECT_EQ(std::vector<WORD>(again.begin(), again.begin() + 7), (std::vector<WORD>{6, 1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(dmtest::GetSetting(Stored(6).data(), nullptr, kDuplex), 0);
}

// A favourite of the order list that does not read back has no entry: the
// replaced one leaves the order list by its number, not by its position.
TEST_F(StoresTest, ReplacingFindsTheNumberInTheOrderList) {
  lstrcpyW(state_->saveName, u"Mine");
  ASSERT_EQ(fav_SaveFavorite(printer_, model_, state_, devmode_.data(), printerData_.data()), SaveResult::kSaved);
  // 8 is a favourite whose settings do not read back (it has a name and a
  // flag, but no DEVMODE): listed, but without an entry.
  const DWORD flag = 1;
  ASSERT_EQ(pd_WriteFavorite(printer_, model_, 8, nullptr, u"Unreadable", u"", &flag), 1);
  std::vector<WORD> order(static_cast<std::size_t>(state_->maxFavorites), 0);
  const WORD stored[] = {8, 6, 1, 2, 3, 4, 5};
  std::copy(std::begin(stored), std::end(stored), order.begin());
  ASSERT_EQ(pd_WriteFavoriteIndex(printer_, model_, order.data(), state_->maxFavorites), 1);
  fav_DestroyFavoritesState(&sheet_);
  ASSERT_EQ(fav_CreateFavoritesState(&sheet_), 1);
  state_ = static_cast<FavoritesState*>(pg_GetFavoritesState(&sheet_));
  ASSERT_EQ(fav_LoadEntries(printer_, model_, state_, devmode_.data(), printerData_.data(),
                            tarn::testing::kSamplePrinterName),
            1);
  ASSERT_EQ(EntryNames().front(), u"Mine");
  lstrcpyW(state_->saveName, u"Mine");
  ASSERT_EQ(fav_SaveFavorite(printer_, model_, state_, devmode_.data(), printerData_.data()), SaveResult::kSaved);
  const std::vector<WORD> after = Order(state_->maxFavorites);
  EXPECT_EQ(std::vector<WORD>(after.begin(), after.begin() + 8), (std::vector<WORD>{6, 8, 1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(EntryNames().size(), 6u);
}

// The state made again from the store, as a sheet opened now makes it.
void Reload(tarnui::SheetState* sheet, FavoritesState** state, HANDLE printer, DddContext* model,
            std::vector<std::uint8_t>& devmode, std::vector<std::uint8_t>& printerData) {
  fav_DestroyFavoritesState(sheet);
  ASSERT_EQ(fav_CreateFavoritesState(sheet), 1);
  *state = static_cast<FavoritesState*>(pg_GetFavoritesState(sheet));
  ASSERT_EQ(fav_LoadEntries(printer, model, *state, devmode.data(), printerData.data(),
                            tarn::testing::kSamplePrinterName),
            1);
}

// An order list that leaves out favourites that exist is mended: they come
// back at its end (presets in the model's order, then the user's own by
// number), the listed ones keep their order, presets stored nowhere are made
// again, and a new favourite never takes the number of one that exists.
TEST_F(StoresTest, FavouritesTheOrderListLeavesOutComeBackAndKeepTheirNumbers) {
  lstrcpyW(state_->saveName, u"Mine");
  ASSERT_EQ(fav_SaveFavorite(printer_, model_, state_, devmode_.data(), printerData_.data()), SaveResult::kSaved);
  const int max = state_->maxFavorites;
  struct Case {
    const char* what;
    std::vector<WORD> stored;    // the order list as stored
    WORD removed;                // a favourite taken from the store first (0 none)
    std::vector<WORD> mended;    // the list read back
  };
  const Case cases[] = {
      {"presets 4 and 5 and the user's 6 left out", {1, 2, 3}, 0, {1, 2, 3, 4, 5, 6}},
      {"the user's own first, presets left out", {6, 2, 1}, 0, {6, 2, 1, 3, 4, 5}},
      {"no list at all: the presets, then the user's own", {}, 0, {1, 2, 3, 4, 5, 6}},
      {"an unknown number costs only its entry", {6, 2, 999, 1}, 0, {6, 2, 1, 3, 4, 5}},
      {"a repeated number costs only the repeat", {6, 2, 6, 1, 2}, 0, {6, 2, 1, 3, 4, 5}},
      {"a preset stored nowhere is made again", {1, 2, 3, 6}, 4, {1, 2, 3, 6, 5, 4}},
      {"a whole list is read as it is", {6, 5, 4, 3, 2, 1}, 0, {6, 5, 4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.removed) fav_RemoveStoredFavorite(printer_, model_, c.removed);
    std::vector<WORD> order(static_cast<std::size_t>(max), 0);
    std::copy(c.stored.begin(), c.stored.end(), order.begin());
    if (c.stored.empty()) {
      HKEY key = nullptr;
      ASSERT_TRUE(pd_OpenUserKey(printer_, model_, tarndevmode::kFavoriteKey, &key));
      ASSERT_EQ(RegDeleteValueW(key, tarndevmode::kFavoriteIndexValue), ERROR_SUCCESS);
      RegCloseKey(key);
    } else {
      ASSERT_EQ(pd_WriteFavoriteIndex(printer_, model_, order.data(), max), 1);
    }
    std::vector<WORD> read(static_cast<std::size_t>(max), 0);
    const OrderListRead how = fav_ReadOrderList(printer_, model_, read.data(), max, tarn::testing::kSamplePrinterName);
    EXPECT_EQ(how, c.stored == c.mended ? OrderListRead::kRead : OrderListRead::kRebuilt);
    EXPECT_EQ(std::vector<WORD>(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(c.mended.size()) + 1),
              [&] {
                std::vector<WORD> v = c.mended;
                v.push_back(0);
                return v;
              }());
    // The mended list is stored.
    const std::vector<WORD> stored = Order(max);
    EXPECT_EQ(std::vector<WORD>(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(c.mended.size())),
              c.mended);
  }

  // Every favourite is listed, and a new one takes a number of its own:
  // Photo (4) keeps its settings and name.
  std::vector<WORD> order(static_cast<std::size_t>(max), 0);
  const WORD shortList[] = {1, 2, 3};
  std::copy(std::begin(shortList), std::end(shortList), order.begin());
  ASSERT_EQ(pd_WriteFavoriteIndex(printer_, model_, order.data(), max), 1);
  ASSERT_NO_FATAL_FAILURE(Reload(&sheet_, &state_, printer_, model_, devmode_, printerData_));
  EXPECT_EQ(EntryNames(), (std::vector<std::u16string>{u"Standard", u"Last used settings", u"Eco print", u"Photo",
                                                       u"Booklet on the finisher tray", u"Mine"}));
  lstrcpyW(state_->saveName, u"New");
  ASSERT_EQ(fav_SaveFavorite(printer_, model_, state_, devmode_.data(), printerData_.data()), SaveResult::kSaved);
  EXPECT_EQ(static_cast<FavoriteEntry*>(uiu_ListDataAt(state_->entries, 0))->number, 7u);
  std::u16string name;
  DWORD flag = 1;
  Stored(4, &name, &flag);
  EXPECT_EQ(name, u"Photo");
  EXPECT_EQ(flag, 0u);
  Stored(6, &name, &flag);
  EXPECT_EQ(name, u"Mine");
}

// A damaged order list whose entries name favourites that are not stored
// loses those entries: the ones left keep their order, what the list leaves
// out comes back at its end, and the list is stored mended. Every entry
// then has a line the sheet shows and the manager can delete, and a list
// full only of numbers naming nothing does not refuse a new favourite.
TEST_F(StoresTest, OrderEntriesNamingNoFavouriteLeaveTheList) {
  lstrcpyW(state_->saveName, u"Mine");
  ASSERT_EQ(fav_SaveFavorite(printer_, model_, state_, devmode_.data(), printerData_.data()), SaveResult::kSaved);
  const int max = state_->maxFavorites;
  ASSERT_GT(max, 20);
  // A key holding settings but neither name nor flag is no favourite either.
  ASSERT_EQ(pd_WriteFavorite(printer_, model_, 9, devmode_.data(), nullptr, nullptr, nullptr), 1);
  std::vector<WORD> every;
  for (int n = 1; n <= max; ++n) every.push_back(static_cast<WORD>(n));
  struct Case {
    const char* what;
    std::vector<WORD> stored;  // the order list as stored
    std::vector<WORD> mended;  // the list read back
  };
  const Case cases[] = {
      {"every number listed, six stored", every, {1, 2, 3, 4, 5, 6}},
      {"numbers naming nothing among the favourites", {6, 12, 2, 20, 1}, {6, 2, 1, 3, 4, 5}},
      {"the key without a name", {9, 1, 6, 2, 3, 4, 5}, {1, 6, 2, 3, 4, 5}},
      {"only numbers naming nothing: made again", {15, 16, 17}, {1, 2, 3, 4, 5, 6}},
      {"numbers naming nothing at the end", {5, 4, 3, 2, 1, 6, 7, 8}, {5, 4, 3, 2, 1, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<WORD> order(static_cast<std::size_t>(max), 0);
    std::copy(c.stored.begin(), c.stored.end(), order.begin());
    ASSERT_EQ(pd_WriteFavoriteIndex(printer_, model_, order.data(), max), 1);
    std::vector<WORD> read(static_cast<std::size_t>(max), 0);
    EXPECT_EQ(fav_ReadOrderList(printer_, model_, read.data(), max, tarn::testing::kSamplePrinterName),
              OrderListRead::kRebuilt);
    std::vector<WORD> expected = c.mended;
    expected.resize(static_cast<std::size_t>(max), 0);
    EXPECT_EQ(read, expected);
    EXPECT_EQ(Order(max), expected);  // stored mended
    ASSERT_NO_FATAL_FAILURE(Reload(&sheet_, &state_, printer_, model_, devmode_, printerData_));
    EXPECT_EQ(EntryNames().size(), c.mended.size());
  }

  // Every number listed again: a new favourite is taken, not refused as if
  // the list were full, and goes first.
  std::vector<WORD> full(every);
  ASSERT_EQ(pd_WriteFavoriteIndex(printer_, model_, full.data(), max), 1);
  ASSERT_NO_FATAL_FAILURE(Reload(&sheet_, &state_, printer_, model_, devmode_, printerData_));
  EXPECT_EQ(EntryNames().size(), 6u);
  lstrcpyW(state_->saveName, u"Another");
  ASSERT_EQ(fav_SaveFavorite(printer_, model_, state_, devmode_.data(), printerData_.data()), SaveResult::kSaved);
  EXPECT_EQ(EntryNames().front(), u"Another");
  const std::vector<WORD> stored = Order(max);
  EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [](WORD n) { return n != 0; }), 7);
}

// A favourite replaced under a new number leaves the store: kept there, it
// would come back into the list beside its replacement.
TEST_F(StoresTest, AReplacedFavouriteUnderANewNumberLeavesTheStore) {
  for (const char16_t* name : {u"A", u"B"}) {
    lstrcpyW(state_->saveName, name);
    ASSERT_EQ(fav_SaveFavorite(printer_, model_, state_, devmode_.data(), printerData_.data()), SaveResult::kSaved);
  }
  ASSERT_TRUE(HasFavorite(6));
  ASSERT_TRUE(HasFavorite(7));
  // "A" (6) goes, as the manager deletes it; "B" saved again takes 6.
  const int max = state_->maxFavorites;
  std::vector<WORD> order(static_cast<std::size_t>(max), 0);
  const WORD kept[] = {7, 1, 2, 3, 4, 5};
  std::copy(std::begin(kept), std::end(kept), order.begin());
  ASSERT_EQ(pd_WriteFavoriteIndex(printer_, model_, order.data(), max), 1);
  fav_RemoveStoredFavorite(printer_, model_, 6);
  ASSERT_NO_FATAL_FAILURE(Reload(&sheet_, &state_, printer_, model_, devmode_, printerData_));
  lstrcpyW(state_->saveName, u"B");
  ASSERT_EQ(fav_SaveFavorite(printer_, model_, state_, devmode_.data(), printerData_.data()), SaveResult::kSaved);
  EXPECT_TRUE(HasFavorite(6));
  EXPECT_FALSE(HasFavorite(7));
  ASSERT_NO_FATAL_FAILURE(Reload(&sheet_, &state_, printer_, model_, devmode_, printerData_));
  const std::vector<std::u16string> names = EntryNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), u"B"), 1);
  EXPECT_EQ(names.size(), 6u);
}

// A new number is never one under which a favourite is stored, listed or
// not (an import the manager holds aside, one of another model).
TEST_F(StoresTest, ANewNumberIsNeverOneAFavouriteIsStoredUnder) {
  const int max = state_->maxFavorites;
  const DWORD flag = 1;
  ASSERT_EQ(pd_WriteFavorite(printer_, model_, 6, devmode_.data(), u"Aside", u"", &flag), 1);
  const std::vector<WORD> presets = {1, 2, 3, 4, 5, 0};
  EXPECT_EQ(fav_FindNewFavoriteNumber(printer_, model_, presets.data(), static_cast<int>(presets.size())), 0);
  std::vector<WORD> order(static_cast<std::size_t>(max), 0);
  std::copy(presets.begin(), presets.end(), order.begin());
  EXPECT_EQ(fav_FindNewFavoriteNumber(printer_, model_, order.data(), max), 7);
  fav_RemoveStoredFavorite(printer_, model_, 6);
  EXPECT_EQ(fav_FindNewFavoriteNumber(printer_, model_, order.data(), max), 6);
}

TEST_F(StoresTest, SavingIsRefusedForPresetNamesBadNamesAndAFullList) {
  lstrcpyW(state_->saveName, u"Photo");
  EXPECT_EQ(fav_SaveFavorite(printer_, model_, state_, devmode_.data(), printerData_.data()),
            SaveResult::kPresetName);
  for (const char16_t* bad : {u"", u"   ", u"semi;colon"}) {
    lstrcpyW(state_->saveName, bad);
    EXPECT_EQ(fav_SaveFavorite(printer_, model_, state_, devmode_.data(), printerData_.data()),
              SaveResult::kNameInvalid);
  }
  EXPECT_EQ(EntryNames().size(), 5u);
  EXPECT_FALSE(HasFavorite(6));

  // Fill the list: presets plus the user's favourites up to the maximum.
  for (int i = 0; itm_ListCount(state_->entries) < state_->maxFavorites; ++i) {
    wsprintfW(state_->saveName, u"User %d", i);
    ASSERT_EQ(fav_SaveFavorite(printer_, model_, state_, devmode_.data(), printerData_.data()), SaveResult::kSaved);
  }
  lstrcpyW(state_->saveName, u"One more");
  EXPECT_EQ(fav_SaveFavorite(printer_, model_, state_, devmode_.data(), printerData_.data()),
            SaveResult::kListFull);
  EXPECT_EQ(itm_ListCount(state_->entries), state_->maxFavorites);
}

TEST_F(StoresTest, NameAndCommentChecks) {
  struct Row {
    const char16_t* text;
    int name;       // fav_CheckName, empty refused
    int nameEmpty;  // fav_CheckName, empty accepted
    int comment;
  };
  const Row rows[] = {
      {u"Mine", 1, 1, 1},
      {u"", 0, 1, 1},
      {u"   ", 0, 0, 1},
      {u"Draft_2.final-a", 1, 1, 1},
      {u"what? (draft)", 0, 0, 1},
      {u"12345678901234567890123456789012", 1, 1, 1},   // 32 bytes
      {u"123456789012345678901234567890123", 0, 0, 1},  // 33 bytes
      {u"tab\there", 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(dmtest::Narrow(r.text));
    EXPECT_EQ(fav_CheckName(r.text, false), r.name);
    EXPECT_EQ(fav_CheckName(r.text, true), r.nameEmpty);
    EXPECT_EQ(fav_CheckComment(r.text), r.comment);
  }
  EXPECT_EQ(fav_CheckComment(std::u16string(255, u'a').c_str()), 1);
  EXPECT_EQ(fav_CheckComment(std::u16string(256, u'a').c_str()), 0);
  EXPECT_EQ(fav_CheckName(nullptr, true), 0);
}

// With a single preset, number 2 is the user's first own favourite: the
// hook leaves it alone; and a printer with no favourite 2 gets none.
TEST_F(StoresTest, CloseHookNeverOverwritesAUserFavouriteNorMakesOne) {
  fav_DestroyFavoritesState(&sheet_);
  std::string source = tarn::testing::SampleModelSource();
  const std::string from =
      "option    @o_fav_standard @o_fav_last @o_fav_eco @o_fav_photo @o_fav_booklet @o_fav_user";
  const std::size_t at = source.find(from);
  ASSERT_NE(at, std::string::npos);
  source.replace(at, from.size(), "option    @o_fav_standard @o_fav_user");
  UseModel(source);
  sheet_.model = model_;
  // The printer starts without favourites, as it would with this model.
  for (WORD n = 1; n <= 5; ++n) ASSERT_EQ(pd_DeleteUserSubkey(printer_, model_, Key(n).c_str()), 1);
  HKEY favorites = nullptr;
  ASSERT_EQ(pd_OpenUserKey(printer_, model_, tarndevmode::kFavoriteKey, &favorites), 1);
  RegDeleteValueW(favorites, tarndevmode::kFavoriteIndexValue);
  RegCloseKey(favorites);
  ASSERT_EQ(fav_CreateFavoritesState(&sheet_), 1);
  state_ = static_cast<FavoritesState*>(pg_GetFavoritesState(&sheet_));
  ASSERT_EQ(fav_LoadEntries(printer_, model_, state_, devmode_.data(), printerData_.data(),
                            tarn::testing::kSamplePrinterName),
            1);
  ASSERT_EQ(EntryNames(), (std::vector<std::u16string>{u"Standard"}));

  // No favourite 2 yet: closing an applied sheet makes none.
  ASSERT_EQ(fav_SaveSheetSettingsOnClose(&sheet_, devmode_.data(), printerData_.data(), 1), 0);
  EXPECT_FALSE(HasFavorite(2));
  EXPECT_FALSE(HasValue(printer_, model_, Key(2), tarndevmode::kFavoriteFlagValue));

  ASSERT_EQ(fav_CreateFavoritesState(&sheet_), 1);
  state_ = static_cast<FavoritesState*>(pg_GetFavoritesState(&sheet_));
  ASSERT_EQ(fav_LoadEntries(printer_, model_, state_, devmode_.data(), printerData_.data(),
                            tarn::testing::kSamplePrinterName),
            1);
  lstrcpyW(state_->saveName, u"Mine");
  SetNumber(kCopies, 3);
  ASSERT_EQ(fav_SaveFavorite(printer_, model_, state_, devmode_.data(), printerData_.data()), SaveResult::kSaved);
  ASSERT_EQ(Order(state_->maxFavorites)[0], 2);
  SetNumber(kCopies, 9);
  ASSERT_EQ(fav_SaveSheetSettingsOnClose(&sheet_, devmode_.data(), printerData_.data(), 1), 0);
  state_ = nullptr;
  std::vector<std::uint8_t> stored(devmode_.size(), 0);
  WCHAR name[kSaveNameChars] = {};
  ASSERT_EQ(pd_ReadFavorite(printer_, model_, devmode_.data(), printerData_.data(), 2, stored.data(), name,
                            kSaveNameChars, nullptr, 0, nullptr, fav_GetMaxFavorites(model_)),
            1);
  EXPECT_EQ(dmtest::GetSetting(stored.data(), nullptr, kCopies), 3);
  EXPECT_EQ(std::u16string(name), u"Mine");
}

}  // namespace
}  // namespace storestest
