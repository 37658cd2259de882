// The sample printer opened with full access, its favourites made as the
// main page makes them, and a sheet state and favourites state over it.
#pragma once

#include <string>
#include <vector>

#include "blocks_fixture.h"
#include "tarncore/fid.h"
#include "tarndevmode/favorites.h"
#include "tarnstore/pd_user.h"
#include "tarnui/favorites_state.h"
#include "tarnui/keyed_list.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_units.h"

namespace storestest {

// Settings the tests change (document settings of the sample).
inline constexpr WORD kDuplex = 16;
inline constexpr WORD kResolution = 14;
inline constexpr WORD kCopies = 12;
inline constexpr WORD kOrientation = 7;
// The model's machine key (section 30), where the user's margin key is seeded from.
inline constexpr const char16_t* kModelPath = u"SOFTWARE\\Venspar\\Printers\\TQ820d\\";

class StoresTest : public dmtest::FullAccessTest {
 protected:
  void SetUp() override {
    FullAccessTest::SetUp();
    sheet_.printer = printer_;
    sheet_.model = model_;
    ASSERT_EQ(fav_CreateFavoritesState(&sheet_), 1);
    state_ = static_cast<tarnui::FavoritesState*>(pg_GetFavoritesState(&sheet_));
    ASSERT_NE(state_, nullptr);
    ASSERT_EQ(fav_LoadEntries(printer_, model_, state_, devmode_.data(), printerData_.data(),
                              tarn::testing::kSamplePrinterName),
              1);
  }
  void TearDown() override {
    fav_DestroyFavoritesState(&sheet_);
    FullAccessTest::TearDown();
  }

  static std::u16string Key(WORD n) {
    WCHAR key[32];
    wsprintfW(key, tarndevmode::kFavoriteKeyFormat, static_cast<unsigned>(n));
    return key;
  }
  bool HasValue(HANDLE printer, DddContext* model, const std::u16string& subkey, const char16_t* value) {
    void* data = nullptr;
    DWORD size = 0;
    if (pd_ReadUserValueAlloc(printer, model, &data, &size, nullptr, subkey.c_str(), value) != 0) return false;
    GlobalFree(data);
    return true;
  }
  bool HasFavorite(WORD n) { return HasValue(printer_, model_, Key(n), tarndevmode::kFavoriteDevmodeValue); }
  std::vector<WORD> Order(int max) {
    std::vector<WORD> order(static_cast<std::size_t>(max), 0);
    EXPECT_EQ(pd_ReadFavoriteIndex(printer_, model_, order.data(), max), 1);
    return order;
  }
  // Favourite n's settings as a reader gets them.
  std::vector<std::uint8_t> Stored(WORD n, std::u16string* name = nullptr, DWORD* flag = nullptr) {
    std::vector<std::uint8_t> out(devmode_.size(), 0);
    WCHAR text[tarnui::kSaveNameChars] = {};
    DWORD f = 0;
    EXPECT_EQ(pd_ReadFavorite(printer_, model_, devmode_.data(), printerData_.data(), n, out.data(), text,
                              tarnui::kSaveNameChars, nullptr, 0, &f, fav_GetMaxFavorites(model_)),
              1);
    if (name) *name = text;
    if (flag) *flag = f;
    return out;
  }
  std::vector<std::u16string> EntryNames() {
    std::vector<std::u16string> names;
    for (std::int32_t i = 0; i < itm_ListCount(state_->entries); ++i)
      names.push_back(static_cast<tarnui::FavoriteEntry*>(uiu_ListDataAt(state_->entries, i))->name);
    return names;
  }

  // Sets a number setting in the type it is stored with.
  void SetNumber(WORD id, std::int64_t value) {
    WORD type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    ASSERT_EQ(fid_GetValue(id, devmode_.data(), printerData_.data(), &type, &size, &holder), 0) << id;
    Set(id, type, value);
  }

  tarnui::SheetState sheet_;
  tarnui::FavoritesState* state_ = nullptr;
};

}  // namespace storestest
