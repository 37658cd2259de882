// The document and device sheets as a user meets them on the sample printer:
// each sheet opened through the plug-in with the product's templates, acted
// on with the UI driver, closed with OK or Cancel, and every store read back
// (the whole registry, the printer's data, the files of the data folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/messages.h"
#include "tarncore/setting_ids.h"
#include "tarncst/cst_engine.h"
#include "tarncst/cst_services.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/favorites.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/compstui.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/snapshot.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winreg.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnplat/winuser_gdi.h"
#include "tarnstore/pd_blob.h"
#include "tarnstore/pd_user.h"
#include "tarnstore/stamps.h"
#include "tarnui/advanced_page.h"
#include "tarnui/favorite_file.h"
#include "tarnui/favorites_state.h"
#include "tarnui/keyed_list.h"
#include "tarnui/plugin.h"
#include "tarnui/property_sheets.h"
#include "tarnui/sheet_session.h"
#include "tarnui/stamp_editor.h"
#include "tarnui/stamp_sync.h"
#include "advanced_ids.h"
#include "custompaper_ids.h"
#include "devices_ids.h"
#include "layout_ids.h"
#include "mainpage_ids.h"
#include "paperpage_ids.h"
#include "pictures_ids.h"
#include "stampeditor_ids.h"
#include "watermark_ids.h"

namespace {

using tarnplat::UiDriver;

// The sample's finisher (a device option), which the booklet preset needs.
constexpr std::uint16_t kFinisher = 0x1002;

// --- every store, as text -------------------------------------------------------------------

std::string Hex(const BYTE* bytes, std::size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Every value under `key`, one line each: "path\name type bytes".
void DumpKey(HKEY key, const std::string& path, std::map<std::string, std::string>* out) {
  for (DWORD i = 0;; ++i) {
    WCHAR name[512] = {};
    DWORD chars = 512, type = 0, size = 0;
    if (RegEnumValueW(key, i, name, &chars, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::vector<BYTE> data(size + 2);
    DWORD got = size;
    chars = 512;
    RegEnumValueW(key, i, name, &chars, nullptr, &type, data.data(), &got);
    (*out)[path + "\\" + Narrow(name)] = std::to_string(type) + " " + Hex(data.data(), got);
  }
  for (DWORD i = 0;; ++i) {
    WCHAR name[512] = {};
    DWORD chars = 512;
    if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY sub = nullptr;
    const std::string subPath = path + "\\" + Narrow(name);
    (*out)[subPath + "\\"] = "key";
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
      DumpKey(sub, subPath, out);
      RegCloseKey(sub);
    }
  }
}

// The registry of the user and of the machine (the printer's data lives
// under the machine's printer key) and every file under the data folder.
std::map<std::string, std::string> Stores(const std::string& root) {
  std::map<std::string, std::string> out;
  DumpKey(HKEY_CURRENT_USER, "HKCU", &out);
  DumpKey(HKEY_LOCAL_MACHINE, "HKLM", &out);
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The registry's own database is compared through the registry above.
    if (!it->is_regular_file() || it->path().filename().string().rfind("registry.db", 0) == 0) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out["file " + it->path().lexically_relative(root).string()] = std::to_string(std::hash<std::string>{}(bytes.str()));
  }
  return out;
}

// What differs between two dumps, one line each (empty when none).
std::string Differences(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after) {
  std::string out;
  for (const auto& [name, value] : before) {
    const auto it = after.find(name);
    if (it == after.end()) out += "gone: " + name + "\n";
    else if (it->second != value) out += "changed: " + name + "\n";
  }
  for (const auto& [name, value] : after)
    if (!before.count(name)) out += "new: " + name + "\n";
  return out;
}

// --- settings ----------------------------------------------------------------------------------

std::int64_t Number(void* devmode, void* printerData, std::uint16_t id) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk) return -1;
  return fid_ValueToInt(type, &holder);
}

std::u16string Text(void* devmode, void* printerData, std::uint16_t id) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk) return u"<unreadable>";
  const auto* text = static_cast<const char16_t*>(holder.Pointer());
  return text ? std::u16string(text) : std::u16string();
}

std::u16string ControlText(HWND window, int id) {
  HWND control = UiDriver::FindControl(window, id);
  WCHAR text[512] = {};
  if (control) GetWindowTextW(control, text, 512);
  return text;
}

// --- the fixture ---------------------------------------------------------------------------------

class SheetUserTest : public uiplugintest::SamplePrinterTest {
 protected:
  void SetUp() override {
    SamplePrinterTest::SetUp();
    ASSERT_TRUE(DrvPrinterEvent(Name(), PRINTER_EVENT_INITIALIZE, 0, 0));
    ASSERT_NE(std::getenv("TARN_MODULE_PATH"), nullptr) << "compstui is found through the module path";
    // The computer's fonts, as a desktop has them: the stamp editors list them.
    tarn_LoadInstalledFonts(nullptr);
    // The stores' services, as the plug-in's loader entry wires them: the
    // stamp store and the paper sizes of the margin checks.
    cst_InstallStoreServices();
  }
  void TearDown() override {
    cst_RemoveStoreServices();
    tarnplat::ResetWindowModel();
    SamplePrinterTest::TearDown();
  }

  std::map<std::string, std::string> Stores() { return ::Stores(root_.path()); }

  // Runs the document sheet (the printer's preferences as an application
  // asks for them) with `steps`, then OK or Cancel; the DEVMODE it handed
  // back in `returned` (empty after Cancel). False when the sheet did not
  // run every step.
  bool RunDocument(std::vector<UiDriver::Step> steps, bool ok, std::vector<std::uint8_t>* returned = nullptr) {
    std::vector<std::uint8_t> out(tarndm::kDriverDevmodeSize, 0);
    DOCUMENTPROPERTYHEADER header{sizeof(DOCUMENTPROPERTYHEADER), 0, printer_, Name(), nullptr,
                                  reinterpret_cast<DEVMODEW*>(out.data()), static_cast<DWORD>(out.size()),
                                  DM_PROMPT | DM_COPY};
    DWORD result = 0;
    const bool ran = Run(reinterpret_cast<PFNPROPSHEETUI>(&DrvDocumentPropertySheets),
                         reinterpret_cast<LPARAM>(&header), std::move(steps), ok, &result);
    if (returned) *returned = result == CPSUI_OK ? out : std::vector<std::uint8_t>();
    return ran && (result == CPSUI_OK) == ok;
  }
  // The same from an application's DEVMODE (one the sheet handed back).
  bool RunDocumentFrom(std::vector<std::uint8_t> input, std::vector<UiDriver::Step> steps, bool ok) {
    std::vector<std::uint8_t> out(tarndm::kDriverDevmodeSize, 0);
    DOCUMENTPROPERTYHEADER header{sizeof(DOCUMENTPROPERTYHEADER), 0, printer_, Name(),
                                  reinterpret_cast<DEVMODEW*>(input.data()), reinterpret_cast<DEVMODEW*>(out.data()),
                                  static_cast<DWORD>(out.size()), DM_PROMPT | DM_COPY | DM_MODIFY};
    DWORD result = 0;
    const bool ran = Run(reinterpret_cast<PFNPROPSHEETUI>(&DrvDocumentPropertySheets),
                         reinterpret_cast<LPARAM>(&header), std::move(steps), ok, &result);
    return ran && (result == CPSUI_OK) == ok;
  }
  bool RunDevice(std::vector<UiDriver::Step> steps, bool ok) {
    DEVICEPROPERTYHEADER header{sizeof(DEVICEPROPERTYHEADER), 0, printer_, Name()};
    DWORD result = 0;
    return Run(reinterpret_cast<PFNPROPSHEETUI>(&DrvDevicePropertySheets), reinterpret_cast<LPARAM>(&header),
               std::move(steps), ok, &result);
  }

  // The printer's stored settings block.
  std::vector<std::uint8_t> PrinterData() {
    std::vector<std::uint8_t> block(tarndm::kPrinterDataSize, 0);
    DddContext* model = ddd_OpenContext(printer_);
    EXPECT_NE(model, nullptr);
    if (model) {
      EXPECT_TRUE(pd_LoadPrinterData(printer_, block.data(), model));
      ddd_CloseContext(model);
    }
    return block;
  }

  // The document part a sheet handed back with the device part stored with
  // it, read where the DEVMODE names, as a job printed with it reads it.
  std::vector<std::uint8_t> WithStoredDevicePart(const std::vector<std::uint8_t>& returned) {
    std::vector<std::uint8_t> whole(tarndm::kDriverDevmodeSize, 0);
    std::memcpy(whole.data(), returned.data(), tarndm::kDocumentPartSize);
    std::vector<std::uint8_t> data = PrinterData();
    DddContext* model = ddd_OpenContext(printer_);
    EXPECT_NE(model, nullptr);
    if (model) {
      EXPECT_EQ(ui_LoadStoredDevicePart(printer_, model, whole.data(), data.data(),
                                        whole.data() + tarndm::kDocumentPartSize, nullptr, nullptr),
                1);
      ddd_CloseContext(model);
    }
    return whole;
  }

  // Favourite `n` as stored: its settings in a whole driver DEVMODE.
  std::vector<std::uint8_t> Favorite(WORD n) {
    std::vector<std::uint8_t> devmode(tarndm::kDriverDevmodeSize, 0);
    std::vector<std::uint8_t> current(tarndm::kDriverDevmodeSize, 0), block(tarndm::kPrinterDataSize, 0);
    DddContext* model = ddd_OpenContext(printer_);
    if (!model) return {};
    fid_BuildDefaults(model, current.data(), block.data(), Name());
    const int read = pd_ReadFavorite(printer_, model, current.data(), block.data(), n, devmode.data(), nullptr, 0,
                                     nullptr, 0, nullptr, 0);
    ddd_CloseContext(model);
    return read ? devmode : std::vector<std::uint8_t>();
  }

  tarn::testing::MessageBoxRecorder boxes_;

 private:
  bool Run(PFNPROPSHEETUI entry, LPARAM lParam, std::vector<UiDriver::Step> steps, bool ok, DWORD* result) {
    steps.push_back(UiDriver::Click(ok ? IDOK : IDCANCEL));
    UiDriver driver;
    driver.Queue(std::move(steps));
    const LONG answer = CommonPropertySheetUIW(nullptr, entry, lParam, result);
    for (const std::string& failure : driver.Failures()) ADD_FAILURE() << "step failed: " << failure;
    tarnplat::ResetWindowModel();
    return answer >= 0 && driver.Failures().empty() && driver.Pending() == 0;
  }
};

std::string Boxes() {
  std::string out;
  for (const tarnplat::MessageBoxCall& box : tarnplat::MessageBoxLog())
    out += "\"" + Narrow(box.caption) + "\": " + Narrow(box.text) + "\n";
  return out;
}

// --- Cancel keeps everything; opening warns of nothing ------------------------------------------

TEST_F(SheetUserTest, OpeningAndCancellingEitherSheetShowsNothingAndStoresNothing) {
  struct Case {
    const char* name;
    bool document;
    std::vector<UiDriver::Step> steps;
  };
  const std::vector<Case> cases = {
      {"document sheet, opened and cancelled", true, {}},
      {"device sheet, opened and cancelled", false, {}},
      {"document sheet, every tab visited and cancelled",
       true,
       {UiDriver::TabToPage(1), UiDriver::TabToPage(2), UiDriver::TabToPage(3), UiDriver::TabToPage(4),
        UiDriver::TabToPage(0)}},
      {"document sheet, copies and resolution changed and cancelled",
       true,
       {UiDriver::TypeInto(IDC_MAIN_COPIES, u"5"), UiDriver::PressKey(VK_TAB)}},
  };
  // The first opening of a printer's sheets makes the user's first data:
  // the preset favourites and the stamp store with the built-in stamps. It
  // shows nothing either.
  ASSERT_TRUE(RunDocument({UiDriver::TabToPage(3)}, false));
  ASSERT_TRUE(RunDevice({}, false));
  EXPECT_EQ(Boxes(), "");
  for (const Case& c : cases) {
    const auto before = Stores();
    const bool ran = c.document ? RunDocument(c.steps, false) : RunDevice(c.steps, false);
    EXPECT_TRUE(ran) << c.name;
    EXPECT_EQ(Boxes(), "") << c.name;
    EXPECT_EQ(Differences(before, Stores()), "") << c.name;
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
  }
}


// --- the favourites list opens on the entry the settings are --------------------------------------

// What the favourites list shows: the selected entry's name and whether
// it is drawn as modified.
struct ShownFavourite {
  std::u16string name;
  std::int32_t modified = -1;
};

UiDriver::Step ReadFavourite(ShownFavourite* out) {
  return UiDriver::Do("read the favourites list", [out](HWND window) {
    HWND combo = UiDriver::FindControl(window, IDC_MAIN_FAVORITES);
    const LRESULT at = combo ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : -1;
    WCHAR text[128] = {};
    if (at >= 0 && SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0) < 128)
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    out->name = text;
    const tarnui::SheetSession* session = combo ? pg_GetPageData(GetParent(combo)) : nullptr;
    const auto* state =
        session ? static_cast<const tarnui::FavoritesState*>(pg_GetFavoritesState(session->sheet)) : nullptr;
    if (state) out->modified = state->modified;
    return state != nullptr;
  });
}

// A fresh printer's settings are its defaults, which the first preset
// holds: the list opens on it, unmodified. A preset picked and confirmed
// is what the list shows when the sheet opens again on what it handed back.
TEST_F(SheetUserTest, TheFavouritesListOpensOnTheEntryTheSettingsAre) {
  ShownFavourite fresh, again;
  ASSERT_TRUE(RunDocument({ReadFavourite(&fresh)}, false));
  EXPECT_EQ(Narrow(fresh.name), "Standard");
  EXPECT_EQ(fresh.modified, 0);
  ASSERT_TRUE(RunDocument({ReadFavourite(&again)}, false));
  EXPECT_EQ(Narrow(again.name), "Standard");
  EXPECT_EQ(again.modified, 0);

  struct Pick {
    int position;
    const char* name;
  };
  // The finisher fitted, which the booklet preset needs.
  SetPrinterSetting(kFinisher, 1);
  for (const Pick& pick : {Pick{2, "Eco print"}, Pick{4, "Booklet on the finisher tray"}, Pick{0, "Standard"}}) {
    SCOPED_TRACE(pick.name);
    ShownFavourite picked, reopened;
    std::vector<std::uint8_t> returned;
    ASSERT_TRUE(RunDocument({UiDriver::SelectItem(IDC_MAIN_FAVORITES, pick.position), ReadFavourite(&picked)}, true,
                            &returned));
    EXPECT_EQ(Narrow(picked.name), pick.name);
    EXPECT_EQ(picked.modified, 0);
    ASSERT_TRUE(RunDocumentFrom(returned, {ReadFavourite(&reopened)}, false));
    EXPECT_EQ(Narrow(reopened.name), pick.name);
    EXPECT_EQ(reopened.modified, 0);
  }
  EXPECT_EQ(Boxes(), "");
}

// OK keeps the applied settings as favourite 2 (the preset "Last used
// settings"), Cancel after a change keeps favourite 2 as it was.
TEST_F(SheetUserTest, OnlyAnAppliedSheetWritesFavoriteTwo) {
  // The presets as a tool makes them, before any sheet opens.
  DddContext* model = ddd_OpenContext(printer_);
  ASSERT_NE(model, nullptr);
  const int capacity = fav_GetMaxFavorites(model);
  std::vector<WORD> order(static_cast<std::size_t>(capacity) + 1, 0);
  ASSERT_EQ(pd_CreatePresetFavorites(printer_, model, Name(), order.data(), capacity), 1);
  const std::vector<std::uint8_t> made = Favorite(2);
  ASSERT_FALSE(made.empty());
  ASSERT_TRUE(RunDocument({}, false));
  EXPECT_EQ(Favorite(2), made) << "a cancelled sheet wrote favourite 2";
  // An earlier OK left the photo preset's settings (1200 dpi) in favourite
  // 2, so that a sheet writing its own settings there would show.
  const std::vector<std::uint8_t> photo = Favorite(4);
  ASSERT_FALSE(photo.empty());
  ASSERT_EQ(pd_WriteFavorite(printer_, model, 2, photo.data(), nullptr, nullptr, nullptr), 1);
  ddd_CloseContext(model);
  const std::vector<std::uint8_t> stored = Favorite(2);
  ASSERT_FALSE(stored.empty());
  ASSERT_EQ(Number(const_cast<std::uint8_t*>(stored.data()), nullptr, tarncore::fid::kResolution), 1200);
  ASSERT_TRUE(RunDocument({}, false));
  EXPECT_EQ(Favorite(2), stored) << "a cancelled sheet wrote favourite 2";
  const std::vector<UiDriver::Step> change = {UiDriver::TypeInto(IDC_MAIN_COPIES, u"5"), UiDriver::PressKey(VK_TAB)};
  ASSERT_TRUE(RunDocument(change, false));
  EXPECT_EQ(Favorite(2), stored) << "a cancelled sheet wrote favourite 2";
  ASSERT_TRUE(RunDevice({}, false));
  EXPECT_EQ(Favorite(2), stored) << "a cancelled device sheet wrote favourite 2";
  std::vector<std::uint8_t> returned;
  ASSERT_TRUE(RunDocument(change, true, &returned));
  std::vector<std::uint8_t> applied = Favorite(2);
  ASSERT_FALSE(applied.empty());
  EXPECT_EQ(Number(applied.data(), nullptr, tarncore::fid::kCopies), 5);
  EXPECT_EQ(Boxes(), "");
}

// A fresh printer's user-defined size is a real paper, which holds the
// margins: no margin is reset, so no store changes and no warning shows.
TEST_F(SheetUserTest, TheUserDefinedSizeStartsAsARealPaper) {
  const std::vector<std::uint8_t> block = PrinterData();
  std::vector<std::uint8_t> devmode(tarndm::kDriverDevmodeSize, 0);
  DddContext* model = ddd_OpenContext(printer_);
  ASSERT_NE(model, nullptr);
  std::vector<std::uint8_t> defaultsBlock(tarndm::kPrinterDataSize, 0);
  ASSERT_TRUE(fid_BuildDefaults(model, devmode.data(), defaultsBlock.data(), Name()));
  ddd_CloseContext(model);
  const std::int64_t width = Number(devmode.data(), defaultsBlock.data(), tarncore::fid::kUserPaperWidth);
  const std::int64_t length = Number(devmode.data(), defaultsBlock.data(), tarncore::fid::kUserPaperLength);
  // The sample's default paper, A4.
  EXPECT_EQ(width, 2100);
  EXPECT_EQ(length, 2970);
  std::vector<std::uint8_t> returned;
  ASSERT_TRUE(RunDocument({}, true, &returned));
  EXPECT_EQ(Boxes(), "");
  const auto before = Stores();
  std::map<std::string, std::string> after;  // read after the second OK
  // The open sheet's settings carry the size.
  std::int64_t shownWidth = -1, shownLength = -1;
  const auto look = UiDriver::Do("read the sheet's settings", [&](HWND frame) {
    HWND page = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
    const tarnui::SheetSession* session = pg_GetPageData(page);
    if (!session) return false;
    shownWidth = Number(session->current.devmode, session->current.printerData, tarncore::fid::kUserPaperWidth);
    shownLength = Number(session->current.devmode, session->current.printerData, tarncore::fid::kUserPaperLength);
    return true;
  });
  ASSERT_TRUE(RunDocument({look}, true, &returned));
  EXPECT_EQ(Boxes(), "");
  EXPECT_EQ(shownWidth, 2100);
  EXPECT_EQ(shownLength, 2970);
  // No margins were reset: the margin stores are as the first OK left them.
  std::string margins;
  after = Stores();
  for (const auto& [name, value] : after)
    if (name.find("Paper Margin") != std::string::npos && (!before.count(name) || before.at(name) != value))
      margins += name + "\n";
  EXPECT_EQ(margins, "");
}

// --- a favourite saved without the sheet applies ----------------------------------------------

// The entry of the favourite `name` in the main page's list, -1 when the
// list has none.
int FavouriteEntry(HWND window, const std::u16string& name) {
  HWND combo = UiDriver::FindControl(window, IDC_MAIN_FAVORITES);
  const int count = combo ? static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0)) : 0;
  int entry = -1;
  for (int i = 0; i < count; ++i) {
    WCHAR text[128] = {};
    if (SendMessageW(combo, CB_GETLBTEXTLEN, i, 0) < 128)
      SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    if (name == text) entry = i;
  }
  return entry;
}

// A favourite saved through the favourites store as a tool saves it (from
// the printer's defaults, no sheet open) is picked in the document sheet:
// the list shows its name, not "(Modified)", and OK hands back exactly its
// settings.
TEST_F(SheetUserTest, AFavouriteSavedWithoutTheSheetAppliesWhenPicked) {
  ASSERT_TRUE(RunDocument({}, false));  // the presets, as a first opening makes them
  const std::u16string name = u"Three copies";
  DWORD number = 0;
  {
    DddContext* model = ddd_OpenContext(printer_);
    ASSERT_NE(model, nullptr);
    std::vector<std::uint8_t> devmode(tarndm::kDriverDevmodeSize, 0), block(tarndm::kPrinterDataSize, 0);
    ASSERT_TRUE(fid_BuildDefaults(model, devmode.data(), block.data(), Name()));
    ASSERT_TRUE(pd_LoadPrinterData(printer_, block.data(), model));
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder copies;
    ASSERT_EQ(fid_GetValue(tarncore::fid::kCopies, devmode.data(), block.data(), &type, &size, &copies),
              tarndm::kDmaOk);
    ASSERT_EQ(fid_SetValueTypedV(devmode.data(), block.data(), tarncore::fid::kCopies, type, 3), tarndm::kDmaOk);
    tarnui::SheetState sheet{};
    sheet.printer = printer_;
    sheet.model = model;
    ASSERT_TRUE(fav_CreateFavoritesState(&sheet));
    auto* state = static_cast<tarnui::FavoritesState*>(pg_GetFavoritesState(&sheet));
    const bool loaded = fav_LoadEntries(printer_, model, state, devmode.data(), block.data(), Name());
    lstrcpynW(state->saveName, name.c_str(), tarnui::kSaveNameChars);
    const tarnui::SaveResult saved = fav_SaveFavorite(printer_, model, state, devmode.data(), block.data());
    if (saved == tarnui::SaveResult::kSaved)
      number = static_cast<const tarnui::FavoriteEntry*>(uiu_ListDataAt(state->entries, 0))->number;
    fav_DestroyFavoritesState(&sheet);
    ddd_CloseContext(model);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(saved, tarnui::SaveResult::kSaved);
  }
  const std::vector<std::uint8_t> stored = Favorite(static_cast<WORD>(number));
  ASSERT_FALSE(stored.empty());
  ASSERT_EQ(Number(const_cast<std::uint8_t*>(stored.data()), nullptr, tarncore::fid::kCopies), 3);
  int index = -1;
  std::u16string shown;
  const auto find = UiDriver::Do("find the favourite", [&](HWND window) {
    index = FavouriteEntry(window, name);
    return index >= 0;
  });
  // The list opens on its first entry, the new favourite, marked modified
  // (the printer's settings are not its settings); the user picks another
  // entry and then it, as one picks an entry the list already shows.
  const auto pickOther = UiDriver::Do("pick another", [&](HWND window) {
    return UiDriver::SelectItem(IDC_MAIN_FAVORITES, index == 0 ? 1 : 0).act(window);
  });
  const auto pick = UiDriver::Do("pick it", [&](HWND window) {
    return UiDriver::SelectItem(IDC_MAIN_FAVORITES, index).act(window);
  });
  std::int32_t modified = -1;
  std::vector<std::uint8_t> applied;  // the sheet's settings after the pick
  const auto look = UiDriver::Do("read the list", [&](HWND window) {
    HWND combo = UiDriver::FindControl(window, IDC_MAIN_FAVORITES);
    const auto at = combo ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : -1;
    WCHAR text[128] = {};
    if (at >= 0 && SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0) < 128)
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    shown = text;
    // "(Modified)" is drawn before the name while the state says so.
    const tarnui::SheetSession* session = pg_GetPageData(GetParent(combo));
    const auto* state =
        session ? static_cast<const tarnui::FavoritesState*>(pg_GetFavoritesState(session->sheet)) : nullptr;
    if (state) modified = state->modified;
    if (session && session->current.devmode)
      applied.assign(static_cast<const std::uint8_t*>(session->current.devmode),
                     static_cast<const std::uint8_t*>(session->current.devmode) + tarndm::kDriverDevmodeSize);
    return state != nullptr;
  });
  std::vector<std::uint8_t> returned;
  ASSERT_TRUE(RunDocument({find, pickOther, pick, look}, true, &returned));
  EXPECT_EQ(Narrow(shown), Narrow(name));
  EXPECT_EQ(modified, 0);
  ASSERT_EQ(applied.size(), stored.size());
  // Every setting of the favourite is the sheet's; only the list's position
  // and the name of the document's own file are the sheet's own.
  std::string differing;
  for (std::uint16_t id = 1; id < 2000; ++id) {
    if (id == tarnui::kFidSelectedFavorite || id == tarncore::fid::kDocPropFile) continue;
    std::uint16_t typeA = 0, typeB = 0;
    std::int32_t sizeA = 0, sizeB = 0;
    tarncore::FidValueHolder a, b;
    const auto readA = fid_GetValue(id, const_cast<std::uint8_t*>(stored.data()), nullptr, &typeA, &sizeA, &a);
    const auto readB = fid_GetValue(id, applied.data(), nullptr, &typeB, &sizeB, &b);
    if (readA != tarndm::kDmaOk || readB != tarndm::kDmaOk) {
      if (readA != readB) differing += std::to_string(id) + " ";
      continue;
    }
    // A text is compared as stored bytes (it may sit at any offset).
    const bool same = typeA == tarndm::kTypeString
                          ? sizeA == sizeB && a.Pointer() && b.Pointer() &&
                                std::memcmp(a.Pointer(), b.Pointer(), static_cast<std::size_t>(sizeA)) == 0
                          : fid_ValueToInt(typeA, &a) == fid_ValueToInt(typeB, &b);
    if (!same) differing += std::to_string(id) + (typeA == tarndm::kTypeString ? std::string("=text") : "=" + std::to_string(fid_ValueToInt(typeA, &a)) + "/" + std::to_string(fid_ValueToInt(typeB, &b))) + " ";
  }
  EXPECT_EQ(differing, "");
  EXPECT_EQ(Number(returned.data(), nullptr, tarncore::fid::kCopies), 3);
  // The DEVMODE handed back has its header brought in line with the
  // favourite's settings, as every DEVMODE the sheet hands back: the
  // TrueType option follows the TrueType mode where it does not already
  // stand for it, and DM_SCALE the manual scale.
  std::uint8_t* favourite = const_cast<std::uint8_t*>(stored.data());
  const bool asGraphics = Number(favourite, nullptr, tarncore::fid::kTrueTypeMode) == 1;
  const auto favouriteOption = Number(favourite, nullptr, tarncore::fid::kTrueTypeOption);
  EXPECT_EQ(Number(returned.data(), nullptr, tarncore::fid::kTrueTypeOption),
            asGraphics ? DMTT_BITMAP : favouriteOption != DMTT_BITMAP ? favouriteOption : DMTT_SUBDEV);
  EXPECT_EQ((Number(returned.data(), nullptr, tarncore::fid::kDevmodeFields) & DM_SCALE) != 0,
            Number(favourite, nullptr, tarnui::kFidScaleOn) != 0);
}

// --- the arrows step once --------------------------------------------------------------------

// The number a field shows with its decimal sign left out ("4.6" is 46),
// so one step of its last digit is one.
long Digits(const std::u16string& text) {
  std::string digits;
  bool negative = false;
  for (char16_t c : text) {
    if (c == u'-') negative = true;
    if (c >= u'0' && c <= u'9') digits.push_back(static_cast<char>(c));
  }
  if (digits.empty()) return -99999;
  const long v = std::strtol(digits.c_str(), nullptr, 10);
  return negative ? -v : v;
}

struct SpinCase {
  const char* name;
  int tab;                 // page of the document sheet
  std::vector<int> open;   // buttons that open the dialog holding the arrows
  int spin, edit;
  std::u16string typed;    // typed into the field first (empty: none)
};

// The arrows of the product templates whose control writes its field
// itself (UDS_SETBUDDYINT with the field as buddy): the copies and the text
// stamp editor's angle; typed numbers are stepped from.
TEST_F(SheetUserTest, OnePressOfAnArrowIsOneStep) {
  const std::vector<SpinCase> cases = {
      {"copies", 0, {}, IDC_MAIN_COPIES_SPIN, IDC_MAIN_COPIES, u""},
      {"copies after typing 50", 0, {}, IDC_MAIN_COPIES_SPIN, IDC_MAIN_COPIES, u"50"},
      {"copies after typing 7", 0, {}, IDC_MAIN_COPIES_SPIN, IDC_MAIN_COPIES, u"7"},
      {"stamp angle", 3, {IDC_WMK_NEW_TEXT}, IDC_STAMP_ANGLE_SPIN, IDC_STAMP_ANGLE, u""},
      {"stamp angle after typing 20", 3, {IDC_WMK_NEW_TEXT}, IDC_STAMP_ANGLE_SPIN, IDC_STAMP_ANGLE, u"20"},
  };
  for (const SpinCase& c : cases) {
    long start = 0, up = 0, down = 0;
    std::vector<UiDriver::Step> steps = {UiDriver::TabToPage(c.tab)};
    for (int button : c.open) steps.push_back(UiDriver::Click(button));
    if (!c.typed.empty()) steps.push_back(UiDriver::TypeInto(c.edit, c.typed));
    steps.push_back(UiDriver::Do("read", [&](HWND window) {
      start = Digits(ControlText(window, c.edit));
      return true;
    }));
    steps.push_back(UiDriver::Spin(c.spin, true));
    steps.push_back(UiDriver::Do("read up", [&](HWND window) {
      up = Digits(ControlText(window, c.edit));
      return true;
    }));
    steps.push_back(UiDriver::Spin(c.spin, false));
    steps.push_back(UiDriver::Do("read down", [&](HWND window) {
      down = Digits(ControlText(window, c.edit));
      return true;
    }));
    if (!c.open.empty()) steps.push_back(UiDriver::PressKey(VK_ESCAPE));
    EXPECT_TRUE(RunDocument(steps, false)) << c.name;
    EXPECT_EQ(up, start + 1) << c.name;
    EXPECT_EQ(down, start) << c.name;
  }
  EXPECT_EQ(Boxes(), "");
}

// The arrows' steps reach the settings the sheet hands back.
TEST_F(SheetUserTest, CopiesSteppedByTheArrowsAreStored) {
  struct Case {
    std::u16string typed;
    bool up;
    std::int64_t stored;
  };
  for (const Case& c : {Case{u"", true, 2}, Case{u"50", true, 51}, Case{u"7", false, 6}, Case{u"9999", true, 9999},
                        Case{u"1", false, 1}}) {
    std::vector<UiDriver::Step> steps;
    if (!c.typed.empty()) steps.push_back(UiDriver::TypeInto(IDC_MAIN_COPIES, c.typed));
    steps.push_back(UiDriver::Spin(IDC_MAIN_COPIES_SPIN, c.up));
    std::vector<std::uint8_t> returned;
    ASSERT_TRUE(RunDocument(steps, true, &returned)) << Narrow(c.typed);
    EXPECT_EQ(Number(returned.data(), nullptr, tarncore::fid::kCopies), c.stored) << Narrow(c.typed);
  }
  EXPECT_EQ(Boxes(), "");
}

// --- both ends of a range are taken ------------------------------------------------------------

TEST_F(SheetUserTest, ValuesAtBothEndsOfARangeAreTaken) {
  for (const std::u16string typed : {u"1", u"9999", u"1000", u"2"}) {
    std::vector<std::uint8_t> returned;
    ASSERT_TRUE(RunDocument({UiDriver::TypeInto(IDC_MAIN_COPIES, typed), UiDriver::PressKey(VK_TAB)}, true,
                            &returned))
        << Narrow(typed);
    EXPECT_EQ(Number(returned.data(), nullptr, tarncore::fid::kCopies), std::stol(Narrow(typed))) << Narrow(typed);
    EXPECT_EQ(Boxes(), "") << Narrow(typed);
  }
}

// --- a job type the printer's options must allow ------------------------------------------------

// A mailbox job is kept on the printer's hard disk. With the disk installed
// Mailbox is taken without a word about the disk (OK then waits for the
// job's details, which no step gives here); without it the sheet refuses
// Mailbox with a warning that names the missing disk, and the job type
// stays as it was.
TEST_F(SheetUserTest, MailboxIsRefusedWithoutTheHardDiskNamingIt) {
  constexpr int kMailbox = 3;  // entry and value of the job type list
  constexpr std::uint16_t kHardDisk = 0x1003;
  const std::string kHardDiskRefusal =
      "\"Printer settings\": Job type cannot be set to Mailbox with these settings:\nHard disk: Not installed\n\n";
  {
    SCOPED_TRACE("hard disk installed");
    SetPrinterSetting(kHardDisk, 1);
    // OK waits for the job's details, not for the disk.
    EXPECT_TRUE(RunDocument({UiDriver::SelectItem(IDC_MAIN_JOB_TYPE, kMailbox)}, false));
    EXPECT_EQ(Boxes().find("Hard disk"), std::string::npos) << Boxes();
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
  }
  {
    SCOPED_TRACE("no hard disk");
    SetPrinterSetting(kHardDisk, 0);
    std::vector<std::uint8_t> returned;
    ASSERT_TRUE(RunDocument({UiDriver::SelectItem(IDC_MAIN_JOB_TYPE, kMailbox)}, true, &returned));
    EXPECT_EQ(Boxes(), kHardDiskRefusal);
    EXPECT_EQ(Number(returned.data(), nullptr, tarncore::fid::kJobType), 0);
  }
}

// Saves a user favourite `name` as a tool does, without a sheet: the
// model's defaults with `changes` (setting, number; or setting 5129, the
// user ID, left empty). Asserts it was saved.
void SaveFavouriteWith(HANDLE printer, LPCWSTR printerName, const std::u16string& name,
                       const std::vector<std::pair<std::uint16_t, std::int64_t>>& changes) {
  DddContext* model = ddd_OpenContext(printer);
  ASSERT_NE(model, nullptr);
  std::vector<std::uint8_t> devmode(tarndm::kDriverDevmodeSize, 0), block(tarndm::kPrinterDataSize, 0);
  ASSERT_TRUE(fid_BuildDefaults(model, devmode.data(), block.data(), printerName));
  ASSERT_TRUE(pd_LoadPrinterData(printer, block.data(), model));
  for (const auto& [id, value] : changes) {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    ASSERT_EQ(fid_GetValue(id, devmode.data(), block.data(), &type, &size, &holder), tarndm::kDmaOk);
    ASSERT_EQ(fid_SetValueTypedV(devmode.data(), block.data(), id, type, value), tarndm::kDmaOk);
  }
  tarnui::SheetState sheet{};
  sheet.printer = printer;
  sheet.model = model;
  ASSERT_TRUE(fav_CreateFavoritesState(&sheet));
  auto* state = static_cast<tarnui::FavoritesState*>(pg_GetFavoritesState(&sheet));
  const bool loaded = fav_LoadEntries(printer, model, state, devmode.data(), block.data(), printerName);
  lstrcpynW(state->saveName, name.c_str(), tarnui::kSaveNameChars);
  const tarnui::SaveResult saved = fav_SaveFavorite(printer, model, state, devmode.data(), block.data());
  fav_DestroyFavoritesState(&sheet);
  ddd_CloseContext(model);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(saved, tarnui::SaveResult::kSaved);
}

// The step that finds the favourite `name` in the main page's list and
// picks it; *index its entry, *before the entry the list was on.
UiDriver::Step PickFavourite(const std::u16string& name, int* index, int* before) {
  return UiDriver::Do("pick the favourite", [=](HWND window) {
    *index = FavouriteEntry(window, name);
    HWND combo = UiDriver::FindControl(window, IDC_MAIN_FAVORITES);
    *before = combo ? static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)) : -1;
    return *index >= 0 && UiDriver::SelectItem(IDC_MAIN_FAVORITES, *index).act(window);
  });
}

// A favourite meets the printer's option rules as the controls do: a
// Mailbox or Sample print favourite without the hard disk, a stapled one without
// the finisher. Picking it shows the message the same choice in its control
// shows, and the sheet keeps the settings it had (and the entry it was on).
TEST_F(SheetUserTest, AFavouriteARuleRefusesIsRefusedWithTheControlsMessage) {
  constexpr std::uint16_t kStaple = 320;
  struct Case {
    const char* name;
    std::uint16_t option;  // the printer's option taken out
    std::uint16_t setting;
    std::int64_t value;
    int control;           // the main page's control of the setting
    int entry;             // its entry holding `value`
  };
  const Case cases[] = {
      {"Mailbox", 0x1003, tarncore::fid::kJobType, 3, IDC_MAIN_JOB_TYPE, 3},
      {"Sample print", 0x1003, tarncore::fid::kJobType, 2, IDC_MAIN_JOB_TYPE, 2},
      {"Stapled", 0x1002, kStaple, 1, IDC_MAIN_STAPLE, 1},
  };
  ASSERT_TRUE(RunDocument({}, false));  // the presets, as a first opening makes them
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Saved while the option was there.
    SetPrinterSetting(c.option, 1);
    const std::u16string name(c.name, c.name + std::strlen(c.name));
    ASSERT_NO_FATAL_FAILURE(SaveFavouriteWith(printer_, Name(), name, {{c.setting, c.value}}));
    SetPrinterSetting(c.option, 0);

    // The same choice made in its control: the message to meet.
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    std::vector<std::uint8_t> returned;
    ASSERT_TRUE(RunDocument({UiDriver::SelectItem(c.control, c.entry)}, true, &returned));
    const std::string controlBox = Boxes();
    EXPECT_NE(controlBox, "");
    EXPECT_NE(Number(returned.data(), nullptr, c.setting), c.value);

    // The favourite picked: from the standard settings, on the first entry.
    int index = -1, before = -1, after = -1;
    const auto pick = PickFavourite(name, &index, &before);
    const auto look = UiDriver::Do("read the list", [&](HWND window) {
      HWND combo = UiDriver::FindControl(window, IDC_MAIN_FAVORITES);
      after = combo ? static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)) : -1;
      return true;
    });
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    ASSERT_TRUE(RunDocument({pick, look}, true, &returned));
    EXPECT_EQ(Boxes(), controlBox);
    EXPECT_NE(Number(returned.data(), nullptr, c.setting), c.value);
    EXPECT_EQ(after, before) << "the list stays on the entry the settings are";
    // The settings handed back print: no rule refuses them.
    DddContext* model = ddd_OpenContext(printer_);
    ASSERT_NE(model, nullptr);
    std::vector<std::uint8_t> whole = WithStoredDevicePart(returned);
    std::vector<std::uint8_t> block = PrinterData();
    std::uint16_t refused = 0;
    CstConflictReport report;
    EXPECT_EQ(dm_FindRefusedChoice(printer_, model, whole.data(), block.data(), &refused, &report), 1) << refused;
    ddd_CloseContext(model);
  }
}

// A Sample print favourite saved without the user ID its job is released
// with: the sample's page asks for the ID when it is left, so picking the
// favourite takes its job type as it is and says nothing yet; the
// favourite keeps its job type.
TEST_F(SheetUserTest, ASamplePrintFavouriteWithoutAUserIdIsPickedAsItIs) {
  constexpr std::int64_t kSamplePrint = 2;
  ASSERT_TRUE(RunDocument({}, false));  // the presets, as a first opening makes them
  ASSERT_NO_FATAL_FAILURE(SaveFavouriteWith(printer_, Name(), u"Proofs", {{tarncore::fid::kJobType, kSamplePrint}}));
  WORD number = 0;
  {
    DddContext* model = ddd_OpenContext(printer_);
    ASSERT_NE(model, nullptr);
    std::vector<WORD> order(64, 0);
    ASSERT_TRUE(pd_ReadFavoriteIndex(printer_, model, order.data(), 64));
    number = order[0];
    ddd_CloseContext(model);
  }
  ASSERT_EQ(Number(Favorite(number).data(), nullptr, tarncore::fid::kJobType), kSamplePrint);
  tarnplat::ResetMessageBoxes();
  tarnplat::StartRecordingMessageBoxes();
  int index = -1, before = -1, shown = -1;
  const auto look = UiDriver::Do("read the job type", [&](HWND window) {
    HWND combo = UiDriver::FindControl(window, IDC_MAIN_JOB_TYPE);
    shown = combo ? static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)) : -1;
    return true;
  });
  ASSERT_TRUE(RunDocument({PickFavourite(u"Proofs", &index, &before), look}, false));
  EXPECT_EQ(Boxes(), "");
  EXPECT_EQ(shown, static_cast<int>(kSamplePrint)) << "the list's entries follow the job types";
  EXPECT_EQ(Number(Favorite(number).data(), nullptr, tarncore::fid::kJobType), kSamplePrint)
      << "the favourite keeps its job type";
}

// --- OK over a refused number -------------------------------------------------------------------

// The stamp editor opened from the Watermark page: 999 points typed into the
// size and OK clicked warn once; the editor stays open on the size with the
// stored size unchanged; Escape leaves it and the sheet keeps the old size.
TEST_F(SheetUserTest, OkOverAStampSizeOutOfRangeWarnsOnceAndTheEditorStaysOpen) {
  std::vector<std::uint8_t> plain;
  ASSERT_TRUE(RunDocument({UiDriver::TabToPage(3)}, true, &plain));
  const std::int64_t size = Number(plain.data(), nullptr, tarnui::kFidStampSize);
  bool open = false, focused = false;
  std::u16string before, shown;
  const auto first = UiDriver::Do("read the size", [&](HWND dialog) {
    before = ControlText(dialog, IDC_STAMP_SIZE);
    return !before.empty();
  });
  const auto look = UiDriver::Do("look at the editor", [&](HWND dialog) {
    HWND field = UiDriver::FindControl(dialog, IDC_STAMP_SIZE);
    open = field != nullptr && IsWindowVisible(GetAncestor(field, GA_ROOT));
    focused = field != nullptr && GetFocus() == field;
    shown = ControlText(dialog, IDC_STAMP_SIZE);
    return true;
  });
  std::vector<std::uint8_t> returned;
  ASSERT_TRUE(RunDocument({UiDriver::TabToPage(3), UiDriver::Click(IDC_WMK_NEW_TEXT), first,
                           UiDriver::TypeInto(IDC_STAMP_SIZE, u"999"), UiDriver::Click(IDC_STAMP_TEXT_OK), look,
                           UiDriver::PressKey(VK_ESCAPE)},
                          true, &returned));
  EXPECT_TRUE(open);
  EXPECT_TRUE(focused);
  EXPECT_EQ(shown, before) << "the field shows the stored size again";
  EXPECT_EQ(Number(returned.data(), nullptr, tarnui::kFidStampSize), size);
  EXPECT_EQ(Boxes(), "\"Printer settings\": Size can be set from 7 to 600.\n");
}

// A new text stamp with a name but no text (empty, or blanks) is refused on
// OK, as one without a name is: the editor stays open on the text, and no
// stamp of that name is stored. With a text it is stored as a text stamp.
TEST_F(SheetUserTest, ATextStampWithoutTextIsRefused) {
  struct Case {
    std::u16string text;
    std::string boxes;
    bool stored;
  };
  const Case cases[] = {
      {u"", "\"Printer settings\": Enter the text of the stamp.\n", false},
      {u"   ", "\"Printer settings\": Enter the text of the stamp.\n", false},
      {u"DRAFT", "", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    const std::u16string name = u"Note " + std::u16string(1, static_cast<char16_t>(u'A' + n++));
    bool open = false, focused = false;
    const auto look = UiDriver::Do("look at the editor", [&](HWND dialog) {
      HWND field = UiDriver::FindControl(dialog, IDC_STAMP_TEXT);
      open = field != nullptr && IsWindowVisible(GetAncestor(field, GA_ROOT));
      focused = field != nullptr && GetFocus() == field;
      return true;
    });
    std::vector<UiDriver::Step> steps = {UiDriver::TabToPage(3), UiDriver::Click(IDC_WMK_NEW_TEXT),
                                         UiDriver::TypeInto(IDC_STAMP_NAME, name),
                                         UiDriver::TypeInto(IDC_STAMP_TEXT, c.text), UiDriver::Click(IDC_STAMP_TEXT_OK)};
    if (!c.stored) steps.insert(steps.end(), {look, UiDriver::PressKey(VK_ESCAPE)});
    ASSERT_TRUE(RunDocument(steps, false));
    EXPECT_EQ(Boxes(), c.boxes);
    if (!c.stored) {
      EXPECT_TRUE(open);
      EXPECT_TRUE(focused);
    }
    DddContext* model = ddd_OpenContext(printer_);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(stm_UserStampExists(printer_, name.c_str(), model),
              c.stored ? tarnstore::kStmDone : tarnstore::kStmNotFound);
    ddd_CloseContext(model);
  }
}

// --- custom paper names ---------------------------------------------------------------------

TEST_F(SheetUserTest, TheCustomPaperDialogKeepsNamesNobodyEdited) {
  const std::vector<std::uint8_t> before = PrinterData();
  ASSERT_TRUE(RunDevice({UiDriver::Click(IDC_DEVSET_CUSTOM_PAPER), UiDriver::Click(IDC_CPAP_OK)}, true));
  std::vector<std::uint8_t> after = PrinterData();
  std::vector<std::u16string> names;
  for (int slot = 0; slot < 20; ++slot) {
    const auto id = static_cast<std::uint16_t>(tarncst::kFidCustomNameBase + slot);
    const std::u16string was = Text(nullptr, const_cast<std::uint8_t*>(before.data()), id);
    EXPECT_EQ(Text(nullptr, after.data(), id), was) << "slot " << slot;
    // The defaults fit the name field and name each slot apart.
    WCHAR expected[32] = {};
    ASSERT_EQ(fid_DefaultCustomPaperUserName(slot, expected, 32), 1);
    EXPECT_EQ(was, std::u16string(expected)) << "slot " << slot;
    EXPECT_LE(was.size(), kCustomPaperUserNameChars) << "slot " << slot;
    EXPECT_EQ(std::count(names.begin(), names.end(), was), 0) << "slot " << slot;
    names.push_back(was);
  }
  EXPECT_EQ(names[0], u"Custom Paper 1");
  EXPECT_EQ(names[9], u"Custom Paper10");
  EXPECT_EQ(names[19], u"Custom Paper20");
  EXPECT_EQ(Boxes(), "");
}

// --- a visited page changes nothing -----------------------------------------------------------

TEST_F(SheetUserTest, VisitingThePagesAndPressingOkChangesNothing) {
  std::vector<std::uint8_t> plain, visited;
  ASSERT_TRUE(RunDocument({}, true, &plain));
  for (int tab = 1; tab < 5; ++tab) {
    ASSERT_TRUE(RunDocument({UiDriver::TabToPage(tab)}, true, &visited)) << tab;
    ASSERT_EQ(visited.size(), plain.size());
    std::string differing;
    for (const std::uint16_t id : {tarnui::kFidStampColourChoice, tarnui::kFidStampColour, tarnui::kFidStampFrame,
                                   tarnui::kFidStampAlignment, tarnui::kFidStampTransparent, tarnui::kFidStampRepeat})
      if (Number(visited.data(), nullptr, id) != Number(plain.data(), nullptr, id))
        differing += std::to_string(id) + " ";
    EXPECT_EQ(differing, "") << "tab " << tab;
    // Only the name of the document's own file may differ.
    std::vector<std::uint8_t> a = plain, b = visited;
    const std::u16string fileA = Text(a.data(), nullptr, tarncore::fid::kDocPropFile);
    const std::u16string fileB = Text(b.data(), nullptr, tarncore::fid::kDocPropFile);
    for (auto* bytes : {&a, &b}) {
      const std::u16string& file = bytes == &a ? fileA : fileB;
      const auto* chars = reinterpret_cast<const std::uint8_t*>(file.data());
      const auto at = std::search(bytes->begin(), bytes->end(), chars, chars + file.size() * 2);
      ASSERT_NE(at, bytes->end());
      std::fill(at, at + static_cast<std::ptrdiff_t>(file.size() * 2), 0);
    }
    std::string offsets;
    for (std::size_t i = 0; i < a.size() && offsets.size() < 80; ++i)
      if (a[i] != b[i]) offsets += std::to_string(i) + " ";
    EXPECT_EQ(offsets, "") << "tab " << tab << " changed the settings (" << Narrow(fileA) << ", " << Narrow(fileB)
                           << ")";
  }
  EXPECT_EQ(Boxes(), "");
}

// --- the about box --------------------------------------------------------------------------------

// Relative luminance and contrast ratio of two colours (WCAG).
double Luminance(const std::uint8_t* rgb) {
  double sum = 0;
  const double weights[3] = {0.2126, 0.7152, 0.0722};
  for (int i = 0; i < 3; ++i) {
    const double c = rgb[i] / 255.0;
    sum += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return sum;
}

double Contrast(const std::uint8_t* a, const std::uint8_t* b) {
  const double x = Luminance(a), y = Luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

TEST_F(SheetUserTest, EveryTextOfTheAboutBoxIsInsideItAndReadable) {
  struct Seen {
    std::string problems;
    int texts = 0;
  } seen;
  const auto look = UiDriver::Do("look at the about box", [&](HWND dialog) {
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_GE(client.right, 300) << "the box keeps its designed width";
    tarnplat::Picture picture;
    if (!tarnplat::DrawWindow(dialog, &picture)) return false;
    RECT window{};
    GetWindowRect(dialog, &window);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    const int offsetX = origin.x - window.left, offsetY = origin.y - window.top;
    const RECT logo = [&] {
      RECT r{};
      GetWindowRect(GetDlgItem(dialog, IDC_ABOUT_LOGO), &r);
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
      return r;
    }();
    for (const int id : {IDC_ABOUT_TITLE_LOGO, IDC_ABOUT_TEXT_LOGO, IDC_ABOUT_NOTICE, IDC_ABOUT_LINK}) {
      HWND control = GetDlgItem(dialog, id);
      if (!control || !IsWindowVisible(control) || GetWindowTextLengthW(control) == 0) continue;
      ++seen.texts;
      RECT r{};
      GetWindowRect(control, &r);
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
      const std::string name = std::to_string(id);
      if (r.left < 0 || r.top < 0 || r.right > client.right || r.bottom > client.bottom)
        seen.problems += name + " lies outside the box\n";
      if (r.left < logo.right && logo.left < r.right && r.top < logo.bottom && logo.top < r.bottom)
        seen.problems += name + " lies on the logo\n";
      // Its words fit its rectangle.
      WCHAR text[2048] = {};
      GetWindowTextW(control, text, 2048);
      HDC dc = GetDC(control);
      HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
      RECT need{0, 0, r.right - r.left, 0};
      DrawTextW(dc, text, -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
      SelectObject(dc, old);
      ReleaseDC(control, dc);
      if (id != IDC_ABOUT_LINK && need.bottom > r.bottom - r.top)  // a button's caption is one line
        seen.problems += name + " needs more height than it has\n";
      // The ink of its text stands out from the background under it.
      std::map<std::uint32_t, int> colours;
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
          const int px = x + offsetX, py = y + offsetY;
          if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) continue;
          const std::uint8_t* p = &picture.rgb[(static_cast<std::size_t>(py) * picture.width + px) * 3];
          ++colours[(p[0] << 16) | (p[1] << 8) | p[2]];
        }
      if (colours.empty()) {
        seen.problems += name + " is not drawn\n";
        continue;
      }
      const auto background = std::max_element(colours.begin(), colours.end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; });
      const std::uint8_t bg[3] = {static_cast<std::uint8_t>(background->first >> 16),
                                  static_cast<std::uint8_t>(background->first >> 8),
                                  static_cast<std::uint8_t>(background->first)};
      double best = 1;
      for (const auto& [colour, count] : colours) {
        const std::uint8_t ink[3] = {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                                     static_cast<std::uint8_t>(colour)};
        best = std::max(best, Contrast(ink, bg));
      }
      if (best < 4.5) seen.problems += name + " has a contrast of " + std::to_string(best) + "\n";
    }
    return true;
  });
  ASSERT_TRUE(RunDocument({UiDriver::TabToPage(4), UiDriver::Click(IDC_ADV_ABOUT), look, UiDriver::PressKey(VK_ESCAPE)},
                          false));
  EXPECT_EQ(seen.problems, "");
  EXPECT_GE(seen.texts, 4);
}

// --- stamps read back safely ------------------------------------------------------------------

TEST_F(SheetUserTest, AStoredStampWithoutEndsIsReadWithinItsFields) {
  DddContext* model = ddd_OpenContext(printer_);
  ASSERT_NE(model, nullptr);
  HKEY store = nullptr;
  ASSERT_EQ(stm_CreateStore(&store, printer_, model), tarnstore::kStmDone);
  tarnstore::StampDefinition stamp{};
  ASSERT_EQ(stm_LoadBuiltinStamp(&stamp, 1), 1);
  const std::u16string name = u"Filled";
  std::fill(std::begin(stamp.record.name), std::end(stamp.record.name), u'\0');
  std::copy(name.begin(), name.end(), stamp.record.name);
  std::fill(std::begin(stamp.record.text), std::end(stamp.record.text), u'T');
  std::fill(std::begin(stamp.bitmapPath), std::end(stamp.bitmapPath), u'P');
  ASSERT_EQ(RegSetValueExW(store, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(&stamp), sizeof stamp),
            ERROR_SUCCESS);
  RegCloseKey(store);
  ddd_CloseContext(model);
  int index = -1;
  const auto find = UiDriver::Do("find the stamp", [&](HWND window) {
    HWND list = UiDriver::FindControl(window, IDC_WMK_LIST);
    const int count = list ? static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)) : 0;
    for (int i = 0; i < count; ++i) {
      WCHAR text[128] = {};
      if (SendMessageW(list, LB_GETTEXTLEN, i, 0) < 128) SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
      if (name == text) index = i;
    }
    return index >= 0;
  });
  const auto pick = UiDriver::Do("pick it", [&](HWND window) {
    return UiDriver::SelectItem(IDC_WMK_LIST, index).act(window);
  });
  std::vector<std::uint8_t> returned;
  ASSERT_TRUE(RunDocument({UiDriver::TabToPage(3), find, pick}, true, &returned));
  ASSERT_GE(index, 0);
  EXPECT_EQ(Text(returned.data(), nullptr, tarnui::kFidStampName), name);
  EXPECT_EQ(Text(returned.data(), nullptr, tarnui::kFidStampText), std::u16string(tarnstore::kStampTextChars - 1, u'T'));
}

// --- the binding picture ---------------------------------------------------------------------

// The paper options' binding picture follows the binding edge each time it
// is changed, shows one icon at a time, and leaves with the sheet.
TEST_F(SheetUserTest, TheBindingPictureFollowsTheEdgeAndLeavesWithTheSheet) {
  constexpr int kPaperTab = 1;
  constexpr int kLeft = 1, kRight = 2;  // entries of the binding edge list
  const std::size_t live = tarnplat::LiveIconCount();
  struct Seen {
    bool shown = false;
    tarnplat::IconView view;
    std::size_t live = 0;
  };
  std::vector<Seen> seen;
  const auto look = UiDriver::Do("look at the picture", [&](HWND dialog) {
    HWND picture = UiDriver::FindControl(dialog, IDC_SHIFT_PREVIEW);
    if (!picture) return false;
    Seen s;
    s.shown = tarnplat::GetIconView(reinterpret_cast<HICON>(SendMessageW(picture, STM_GETICON, 0, 0)), &s.view);
    s.live = tarnplat::LiveIconCount() - live;
    seen.push_back(s);
    return true;
  });
  std::vector<UiDriver::Step> steps = {UiDriver::TabToPage(kPaperTab), UiDriver::Click(IDC_PAPER_OPTIONS)};
  for (int edge : {kLeft, kRight, kLeft, kRight, kLeft}) {
    steps.push_back(UiDriver::SelectItem(IDC_SHIFT_EDGE, edge));
    steps.push_back(look);
  }
  steps.push_back(UiDriver::Click(IDOK));  // the options are a sheet of their own
  ASSERT_TRUE(RunDocument(std::move(steps), true));
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_GE(seen[0].live, 1u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(seen[i].shown) << "the static shows a live icon";
    // The sheet keeps icons of its own; the picture adds one, whatever it showed before.
    EXPECT_EQ(seen[i].live, seen[0].live) << "the icon it replaced was freed";
  }
  EXPECT_NE(seen[0].view.colourBits, seen[1].view.colourBits) << "left and right bind differently";
  for (std::size_t i = 2; i < seen.size(); ++i) EXPECT_EQ(seen[i].view.colourBits, seen[i % 2].view.colourBits) << i;
  EXPECT_EQ(tarnplat::LiveIconCount(), live) << "no icon outlives the sheet";
  EXPECT_EQ(Boxes(), "");
}


// --- the favourites' order list and the favourites combo ---------------------------------------

// The lines of a list or combo box, in order.
UiDriver::Step ReadLines(int id, std::vector<std::string>* out) {
  return UiDriver::Do("read the lines of " + std::to_string(id), [id, out](HWND window) {
    HWND control = UiDriver::FindControl(window, id);
    if (!control) return false;
    const bool list = SendMessageW(control, LB_GETCOUNT, 0, 0) > 0;
    const LRESULT count = SendMessageW(control, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
    out->clear();
    for (LRESULT i = 0; i < count; ++i) {
      WCHAR text[128] = {};
      SendMessageW(control, list ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out->push_back(Narrow(text));
    }
    return true;
  });
}

constexpr int kSaveName = 1698;      // the save dialog's name field
constexpr int kManagerList = 1707;   // the manager's list of favourites
constexpr int kManagerDelete = 1708;
constexpr int kManagerName = 1705;
constexpr int kDialogOk = 1092;
constexpr int kDialogCancel = 1091;

class FavouriteStoreTest : public SheetUserTest {
 protected:
  void SetUp() override {
    SheetUserTest::SetUp();
    if (HasFatalFailure()) return;
    // The finisher fitted: the favourites list shows every preset, as the
    // manager does (the booklet preset needs the finisher).
    SetPrinterSetting(kFinisher, 1);
  }
  // The order list as stored: its numbers up to the first 0.
  std::vector<WORD> Order() {
    DddContext* model = ddd_OpenContext(printer_);
    void* data = nullptr;
    DWORD size = 0, type = 0;
    std::vector<WORD> out;
    if (model && pd_ReadUserValueAlloc(printer_, model, &data, &size, &type, tarndevmode::kFavoriteKey,
                                       tarndevmode::kFavoriteIndexValue) == 0) {
      EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
      for (DWORD i = 0; i + 1 < size; i += 2) {
        WORD n = 0;
        std::memcpy(&n, static_cast<BYTE*>(data) + i, 2);
        if (n == 0) break;
        out.push_back(n);
      }
      GlobalFree(data);
    }
    if (model) ddd_CloseContext(model);
    return out;
  }
  void WriteOrder(const void* data, DWORD size, DWORD type) {
    DddContext* model = ddd_OpenContext(printer_);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(pd_WriteUserValue(printer_, model, data, size, type, tarndevmode::kFavoriteKey,
                                tarndevmode::kFavoriteIndexValue),
              1);
    ddd_CloseContext(model);
  }
  std::string NameOf(WORD n) {
    DddContext* model = ddd_OpenContext(printer_);
    WCHAR name[64] = {};
    const int read =
        model ? pd_ReadFavorite(printer_, model, nullptr, nullptr, n, nullptr, name, 64, nullptr, 0, nullptr, 0) : 0;
    if (model) ddd_CloseContext(model);
    return read ? Narrow(name) : "<none>";
  }
  // Saves the sheet's settings as a favourite through the save dialog.
  static std::vector<UiDriver::Step> SaveAs(const std::u16string& name) {
    return {UiDriver::Click(IDC_MAIN_FAVORITE_SAVE), UiDriver::TypeInto(kSaveName, name), UiDriver::Click(kDialogOk)};
  }
};

const std::vector<std::string> kPresetLines = {"Standard", "Last used settings", "Eco print", "Photo",
                                                "Booklet on the finisher tray"};

// An order list that cannot be used as stored is made again from the
// favourites that exist: the presets first, then the user's own; the manager
// opens on it and deletes, and a new favourite takes the first free number.
TEST_F(FavouriteStoreTest, AnUnreadableOrderListIsMadeAgainFromTheFavouritesThatExist) {
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
    DWORD type;
  };
  std::vector<BYTE> repeated;
  for (int i = 0; i < 27; ++i) repeated.insert(repeated.end(), {1, 0});
  std::vector<BYTE> huge(1 << 20, 0x41);
  const std::vector<Case> cases = {
      {"a number of another type", {1, 0, 0, 0}, REG_DWORD},
      {"one byte", {1}, REG_BINARY},
      {"three bytes", {1, 0, 2}, REG_BINARY},
      {"a megabyte", huge, REG_BINARY},
      {"favourites that do not exist", {20, 0, 21, 0, 0, 0}, REG_BINARY},
      {"one number again and again", repeated, REG_BINARY},
      {"no entry", {0, 0, 0, 0}, REG_BINARY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    // A fresh user: the presets, and one favourite of the user's own (6).
    std::vector<std::uint8_t> dropped;
    ASSERT_TRUE(RunDocument({}, false));
    DddContext* model = ddd_OpenContext(printer_);
    ASSERT_NE(model, nullptr);
    for (WORD n = 1; n <= 40; ++n) {
      WCHAR key[64];
      wsprintfW(key, tarndevmode::kFavoriteKeyFormat, unsigned(n));
      if (n > 6) pd_DeleteUserSubkey(printer_, model, key);
    }
    ddd_CloseContext(model);
    const WORD order[] = {1, 2, 3, 4, 5, 0};
    WriteOrder(order, sizeof order, REG_BINARY);
    ASSERT_TRUE(RunDocument(SaveAs(u"Mine"), false));
    ASSERT_EQ(NameOf(6), "Mine");
    WriteOrder(c.bytes.data(), static_cast<DWORD>(c.bytes.size()), c.type);

    std::vector<std::string> lines, managed, afterDelete;
    std::vector<UiDriver::Step> steps = {ReadLines(IDC_MAIN_FAVORITES, &lines),
                                         UiDriver::Click(IDC_MAIN_FAVORITE_EDIT), ReadLines(kManagerList, &managed),
                                         UiDriver::Click(kDialogCancel)};
    for (UiDriver::Step& step : SaveAs(u"New one")) steps.push_back(std::move(step));
    ASSERT_TRUE(RunDocument(std::move(steps), true));
    std::vector<std::string> expected = kPresetLines;
    expected.push_back("Mine");
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(managed, expected);
    EXPECT_EQ(NameOf(1), "Standard");
    EXPECT_EQ(NameOf(6), "Mine");
    EXPECT_EQ(NameOf(7), "New one") << "the first free number";
    EXPECT_EQ(Order(), (std::vector<WORD>{7, 1, 2, 3, 4, 5, 6}));

    // The manager deletes from the list made again, and OK keeps the rest.
    ASSERT_TRUE(RunDocument({UiDriver::Click(IDC_MAIN_FAVORITE_EDIT), UiDriver::SelectItem(kManagerList, 6),
                             UiDriver::AnswerNextMessageBox(IDOK), UiDriver::Click(kManagerDelete),
                             ReadLines(kManagerList, &afterDelete), UiDriver::Click(kDialogOk)},
                            true));
    EXPECT_EQ(afterDelete.size(), 6u);
    EXPECT_EQ(Order(), (std::vector<WORD>{7, 1, 2, 3, 4, 5}));
    // The confirmation is captioned as every box of the sheets is, and is
    // the only box.
    EXPECT_EQ(Boxes(), "\"Printer settings\": The selected favorite will be deleted at once, even if you cancel this "
                       "dialog. Continue?\n");
  }
}

// An order list that leaves favourites out, through the whole sheet: every
// favourite that exists is listed in the combo and the manager, the
// manager deletes the last line (a user's own, also one whose name another
// line bears), and a favourite added afterwards never takes the number of one
// that exists.
TEST_F(FavouriteStoreTest, FavouritesTheOrderListLeavesOutAreListedDeletableAndNeverOverwritten) {
  struct Case {
    const char* what;
    std::vector<WORD> order;     // the order list as stored
    WORD removed;                // a favourite taken from the store (0 none)
    bool twin;                   // favourite 7 bears the name of 6 (imported)
    std::vector<std::string> lines;
    WORD added;                  // the number the next favourite takes
    int deleted;                 // the line of "Mine" (the twin's) once "New" is first
  };
  // The favourite numbers: presets 1 to 5, Mine 6, the twin 7.
  const std::vector<std::string> presetsAndMine = {"Standard", "Last used settings", "Eco print", "Photo",
                                                   "Booklet on the finisher tray", "Mine"};
  const std::vector<Case> cases = {
      {"presets left out", {6, 1, 2, 3}, 0, false,
       {"Mine", "Standard", "Last used settings", "Eco print", "Photo", "Booklet on the finisher tray"}, 7, 1},
      {"the user's own left out", {1, 2, 3, 4, 5}, 0, false, presetsAndMine, 7, 6},
      {"a preset stored nowhere", {1, 2, 3, 5, 6}, 4, false,
       {"Standard", "Last used settings", "Eco print", "Booklet on the finisher tray", "Mine", "Photo"}, 7, 5},
      {"two favourites under one name", {1, 2, 3, 4, 5, 6, 7}, 0, true,
       {"Standard", "Last used settings", "Eco print", "Photo", "Booklet on the finisher tray", "Mine", "Mine"}, 8,
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    // A fresh user: the presets, "Mine" (6) and, for a twin, another
    // favourite (7) renamed "Mine" behind the lists' back.
    ASSERT_TRUE(RunDocument({}, false));
    DddContext* model = ddd_OpenContext(printer_);
    ASSERT_NE(model, nullptr);
    for (WORD n = 6; n <= 40; ++n) fav_RemoveStoredFavorite(printer_, model, n);
    const WORD presets[] = {1, 2, 3, 4, 5, 0};
    WriteOrder(presets, sizeof presets, REG_BINARY);
    ASSERT_TRUE(RunDocument(SaveAs(u"Mine"), false));
    if (c.twin) {
      ASSERT_TRUE(RunDocument(SaveAs(u"Twin"), false));
      ASSERT_EQ(pd_WriteFavorite(printer_, model, 7, nullptr, u"Mine", nullptr, nullptr), 1);
    }
    if (c.removed) fav_RemoveStoredFavorite(printer_, model, c.removed);
    ddd_CloseContext(model);
    std::vector<WORD> order = c.order;
    order.push_back(0);
    WriteOrder(order.data(), static_cast<DWORD>(order.size() * sizeof(WORD)), REG_BINARY);

    std::vector<std::string> lines, managed, afterDelete;
    ASSERT_TRUE(RunDocument({ReadLines(IDC_MAIN_FAVORITES, &lines), UiDriver::Click(IDC_MAIN_FAVORITE_EDIT),
                             ReadLines(kManagerList, &managed), UiDriver::Click(kDialogCancel)},
                            true));
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(managed, c.lines);
    for (WORD n : {1, 2, 3, 4, 5})
      EXPECT_EQ(NameOf(n), kPresetLines[n - 1]) << n;  // every preset under its own number

    // Added: a number of its own, and "Mine" is still Mine.
    ASSERT_TRUE(RunDocument(SaveAs(u"New"), true));
    EXPECT_EQ(NameOf(c.added), "New");
    EXPECT_EQ(NameOf(6), "Mine");
    EXPECT_EQ(Order().front(), c.added);

    // "Mine" (the twin, where there is one) is deleted, and OK takes the
    // rest.
    ASSERT_TRUE(RunDocument({UiDriver::Click(IDC_MAIN_FAVORITE_EDIT), UiDriver::SelectItem(kManagerList, c.deleted),
                             UiDriver::AnswerNextMessageBox(IDOK), UiDriver::Click(kManagerDelete),
                             ReadLines(kManagerList, &afterDelete), UiDriver::Click(kDialogOk)},
                            true));
    EXPECT_EQ(afterDelete.size(), c.lines.size());
    EXPECT_EQ(Order().size(), c.lines.size());
    EXPECT_EQ(NameOf(c.twin ? 7 : 6), "<none>");
    EXPECT_EQ(Boxes(), "\"Printer settings\": The selected favorite will be deleted at once, even if you cancel this "
                       "dialog. Continue?\n");
  }
}

// Opened from the printer's settings with favourites of the user's own, the
// list shows the favourite the settings are; every line applies when picked,
// the one already shown included.
TEST_F(FavouriteStoreTest, TheListOpensOnTheFavouriteTheSettingsAreAndEveryLineApplies) {
  std::vector<UiDriver::Step> save = {UiDriver::TypeInto(IDC_MAIN_COPIES, u"4"), UiDriver::PressKey(VK_TAB)};
  for (UiDriver::Step& step : SaveAs(u"Four copies")) save.push_back(std::move(step));
  ASSERT_TRUE(RunDocument(std::move(save), false));
  std::vector<UiDriver::Step> again = {UiDriver::TypeInto(IDC_MAIN_COPIES, u"3"), UiDriver::PressKey(VK_TAB)};
  for (UiDriver::Step& step : SaveAs(u"Three copies")) again.push_back(std::move(step));
  ASSERT_TRUE(RunDocument(std::move(again), false));

  ShownFavourite opened, picked;
  std::vector<std::uint8_t> returned;
  ASSERT_TRUE(RunDocument({ReadFavourite(&opened), UiDriver::SelectItem(IDC_MAIN_FAVORITES, 1), ReadFavourite(&picked)},
                          true, &returned));
  EXPECT_EQ(Narrow(opened.name), "Standard");
  EXPECT_EQ(opened.modified, 0);
  EXPECT_EQ(Narrow(picked.name), "Four copies");
  EXPECT_EQ(picked.modified, 0);
  ASSERT_FALSE(returned.empty());
  EXPECT_EQ(Number(returned.data(), nullptr, tarncore::fid::kCopies), 4);

  // The returned settings with a change: the list shows "Four copies"
  // modified, and picking that same line brings its settings back.
  ShownFavourite changed, repicked;
  std::vector<std::uint8_t> back;
  std::vector<std::uint8_t> out(tarndm::kDriverDevmodeSize, 0);
  ASSERT_TRUE(RunDocumentFrom(returned,
                              {UiDriver::TypeInto(IDC_MAIN_COPIES, u"9"), UiDriver::PressKey(VK_TAB),
                               ReadFavourite(&changed), UiDriver::SelectItem(IDC_MAIN_FAVORITES, 1),
                               ReadFavourite(&repicked), UiDriver::Do("read the copies", [&back](HWND frame) {
                                 HWND page = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
                                 void* devmode = nullptr;
                                 void* printerData = nullptr;
                                 if (!pg_GetPageSettings(page, &devmode, &printerData)) return false;
                                 back.assign(static_cast<std::uint8_t*>(devmode),
                                             static_cast<std::uint8_t*>(devmode) + tarndm::kDriverDevmodeSize);
                                 return true;
                               })},
                              false));
  EXPECT_EQ(Narrow(changed.name), "Four copies");
  EXPECT_EQ(changed.modified, 1);
  EXPECT_EQ(Narrow(repicked.name), "Four copies");
  EXPECT_EQ(repicked.modified, 0);
  ASSERT_FALSE(back.empty());
  EXPECT_EQ(Number(back.data(), nullptr, tarncore::fid::kCopies), 4);
  EXPECT_EQ(Boxes(), "");
}


// An export file that sets a value the setting refuses is refused as a
// whole through the manager's Import: a message names the file, no line is
// added and no store changes. The same file with an offered value imports.
TEST_F(FavouriteStoreTest, AnImportFileWithAValueTheSettingRefusesIsRefusedAsAWhole) {
  constexpr int kManagerImport = 1715, kManagerExport = 1716;
  std::vector<UiDriver::Step> save = {UiDriver::TypeInto(IDC_MAIN_COPIES, u"3"), UiDriver::PressKey(VK_TAB)};
  for (UiDriver::Step& step : SaveAs(u"Three copies")) save.push_back(std::move(step));
  ASSERT_TRUE(RunDocument(std::move(save), false));
  const std::string exported = root_.path() + "/three.fav";
  ASSERT_TRUE(RunDocument({UiDriver::Click(IDC_MAIN_FAVORITE_EDIT), UiDriver::SelectItem(kManagerList, 0),
                           UiDriver::ChooseFile(std::u16string(exported.begin(), exported.end())),
                           UiDriver::Click(kManagerExport), UiDriver::Click(kDialogCancel)},
                          false));
  std::ifstream in(exported, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string file = bytes.str();
  ASSERT_NE(file.find("[12]\r\nData=3\r\n"), std::string::npos) << file;

  struct Case {
    const char* section;  // what the file's copies section is made to say
    bool taken;
  };
  for (const Case& c : {Case{"[16]\r\nData=300\r\n", false}, Case{"[12]\r\nData=0\r\n", false},
                        Case{"[7]\r\nData=3\r\n", false}, Case{"[16]\r\nData=2\r\n", true}}) {
    SCOPED_TRACE(c.section);
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    std::string changed = file;
    const std::string copies = "[12]\r\nData=3\r\n";
    changed.replace(changed.find(copies), copies.size(), std::string(c.section).rfind("[12]", 0) == 0
                                                             ? std::string(c.section)
                                                             : copies + c.section);
    const std::string path = root_.path() + "/changed.fav";
    std::ofstream(path, std::ios::binary) << changed;
    const auto before = Stores();
    std::vector<std::string> lines;
    std::vector<std::uint8_t> returned;
    std::vector<UiDriver::Step> steps = {UiDriver::Click(IDC_MAIN_FAVORITE_EDIT),
                                         UiDriver::ChooseFile(std::u16string(path.begin(), path.end())),
                                         UiDriver::Click(kManagerImport), ReadLines(kManagerList, &lines)};
    // A taken favourite bears the name of the one it came from: it is renamed.
    if (c.taken) steps.push_back(UiDriver::TypeInto(kManagerName, u"Imported"));
    steps.push_back(UiDriver::Click(kDialogOk));
    ASSERT_TRUE(RunDocument(std::move(steps), true, &returned));
    const std::vector<std::string> withOwn = {"Three copies", "Standard", "Last used settings", "Eco print", "Photo",
                                              "Booklet on the finisher tray"};
    if (c.taken) {
      EXPECT_EQ(lines.size(), withOwn.size() + 1);
      EXPECT_EQ(Boxes().find("cannot be used"), std::string::npos) << Boxes();
      EXPECT_EQ(Number(Favorite(7).data(), nullptr, tarncore::fid::kDuplex), 2);
    } else {
      EXPECT_EQ(lines, withOwn);
      EXPECT_NE(Boxes().find(path.substr(path.rfind('/') + 1)), std::string::npos) << Boxes();
      EXPECT_TRUE(Favorite(7).empty()) << "nothing is stored under a new number";
      // The favourites store is as it was (the sheet's OK writes only the
      // last applied settings).
      std::string favouriteChanges;
      for (const std::string& line : [&] {
             std::vector<std::string> out;
             std::istringstream all(Differences(before, Stores()));
             for (std::string l; std::getline(all, l);) out.push_back(l);
             return out;
           }())
        if (line.find("UserSel") != std::string::npos && line.find("UserSel02") == std::string::npos)
          favouriteChanges += line + "\n";
      EXPECT_EQ(favouriteChanges, "");
    }
  }
}


// --- the user-defined size and the custom paper slots --------------------------------------------

// The document's own size: dialog 55 shows each field with its name and the
// paper's range, and the size typed is the size handed back with paper 256.
TEST_F(SheetUserTest, TheUserDefinedSizeTypedIsTheSizeHandedBack) {
  constexpr int kPaperDialog = 3855, kDialogPaperSize = 1006, kUserSizeLine = 7, kOk = 1092;
  std::u16string widthLabel, lengthLabel;
  const auto labels = UiDriver::Do("read the size labels", [&](HWND dialog) {
    widthLabel = ControlText(dialog, IDC_CSIZE_WIDTH_RANGE);
    lengthLabel = ControlText(dialog, IDC_CSIZE_LENGTH_RANGE);
    return true;
  });
  std::vector<std::uint8_t> returned;
  ASSERT_TRUE(RunDocument({UiDriver::Click(kPaperDialog), UiDriver::SelectItem(kDialogPaperSize, kUserSizeLine), labels,
                           UiDriver::TypeInto(IDC_CSIZE_WIDTH, u"150"), UiDriver::TypeInto(IDC_CSIZE_LENGTH, u"250"),
                           UiDriver::Click(kOk), UiDriver::Click(kOk)},
                          true, &returned));
  EXPECT_NE(Narrow(widthLabel).find("Width"), std::string::npos) << Narrow(widthLabel);
  EXPECT_NE(Narrow(widthLabel).find("90.0 - 304.8 mm"), std::string::npos) << Narrow(widthLabel);
  EXPECT_NE(Narrow(lengthLabel).find("Length"), std::string::npos) << Narrow(lengthLabel);
  EXPECT_NE(Narrow(lengthLabel).find("148.0 - 1200.0 mm"), std::string::npos) << Narrow(lengthLabel);
  ASSERT_FALSE(returned.empty());
  EXPECT_EQ(Number(returned.data(), nullptr, tarncore::fid::kPaperSize), 256);
  // The size the job's page takes.
  EXPECT_EQ(Number(returned.data(), nullptr, tarncore::fid::kPaperWidth), 1500);
  EXPECT_EQ(Number(returned.data(), nullptr, tarncore::fid::kPaperLength), 2500);
  EXPECT_EQ(Boxes(), "");
  // A DEVMODE hands on its document part only; the device part that goes
  // with it, where the DEVMODE names, holds the same size as the document's
  // user-defined width and length.
  std::vector<std::uint8_t> whole = WithStoredDevicePart(returned);
  EXPECT_EQ(Number(whole.data(), nullptr, tarncore::fid::kUserPaperWidth), 1500);
  EXPECT_EQ(Number(whole.data(), nullptr, tarncore::fid::kUserPaperLength), 2500);
}

// Dialog 55 closes on one OK after a unit switch and after a refused
// value; a width outside the range is refused with the range, not with the
// margins; sizes typed in inches as the range's ends show them are those
// ends; and Cancel of the dialog opened by picking the user-defined size
// leaves the paper the user had.
TEST_F(SheetUserTest, TheUserDefinedSizeDialogTakesOneOkAndCancelKeepsThePaper) {
  constexpr int kPaperDialog = 3855, kDialogPaperSize = 1006, kUserSizeLine = 7, kOk = 1092, kCancel = 1091;
  struct Case {
    std::string what;
    std::vector<UiDriver::Step> steps;  // in dialog 55, before its OK or Cancel
    bool ok;                            // OK (else Cancel) closes dialog 55
    std::string box;                    // a part of the one message shown; empty: none
    std::int64_t paper, width, length;  // what the sheet hands back
  };
  const std::int64_t kLetter = 1, kUserDefined = 256;
  const std::vector<Case> cases = {
      {"cancelled", {UiDriver::TypeInto(IDC_CSIZE_WIDTH, u"150"), UiDriver::PressKey(VK_TAB)}, false, "", kLetter,
       2100, 2970},
      {"inches, nothing typed", {UiDriver::Click(IDC_CSIZE_INCH)}, true, "", 9, 2100, 2970},
      {"a width above the range", {UiDriver::TypeInto(IDC_CSIZE_WIDTH, u"400"), UiDriver::PressKey(VK_TAB)}, true,
       "90.0 to 304.8", 9, 2100, 2970},
      {"a width below the range", {UiDriver::TypeInto(IDC_CSIZE_WIDTH, u"7"), UiDriver::PressKey(VK_TAB)}, true,
       "90.0 to 304.8", 9, 2100, 2970},
      {"the smallest size in inches",
       {UiDriver::Click(IDC_CSIZE_INCH), UiDriver::TypeInto(IDC_CSIZE_WIDTH, u"3.54"),
        UiDriver::TypeInto(IDC_CSIZE_LENGTH, u"5.83"), UiDriver::PressKey(VK_TAB)},
       true, "", kUserDefined, 900, 1480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t boxesBefore = tarnplat::MessageBoxLog().size();
    bool sizeDialogOpen = true;
    std::u16string paperShown;
    std::u16string paperBefore;
    // The user's paper first: the list's first (not the A4 the sample
    // starts with, the paper a default user-defined size is handed back as).
    std::vector<UiDriver::Step> steps = {UiDriver::Click(kPaperDialog), UiDriver::SelectItem(kDialogPaperSize, 0),
                                         UiDriver::Do("read the paper", [&](HWND dialog) {
                                           paperBefore = ControlText(dialog, kDialogPaperSize);
                                           return true;
                                         }),
                                         UiDriver::SelectItem(kDialogPaperSize, kUserSizeLine)};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    steps.push_back(UiDriver::Click(c.ok ? kOk : kCancel));
    steps.push_back(UiDriver::Do("see which dialog is open", [&](HWND dialog) {
      sizeDialogOpen = UiDriver::FindControl(dialog, IDC_CSIZE_WIDTH) != nullptr;
      paperShown = ControlText(dialog, kDialogPaperSize);
      return true;
    }));
    steps.push_back(UiDriver::Click(kOk));
    std::vector<std::uint8_t> returned;
    ASSERT_TRUE(RunDocument(std::move(steps), true, &returned));
    EXPECT_FALSE(sizeDialogOpen) << "one OK or Cancel closes the size dialog";
    const std::vector<tarnplat::MessageBoxCall> log = tarnplat::MessageBoxLog();
    ASSERT_EQ(log.size() - boxesBefore, c.box.empty() ? 0u : 1u) << Boxes();
    if (!c.box.empty()) {
      EXPECT_NE(Narrow(log.back().text).find(c.box), std::string::npos) << Boxes();
    }
    ASSERT_FALSE(returned.empty());
    EXPECT_EQ(Number(returned.data(), nullptr, tarncore::fid::kPaperSize), c.paper);
    if (!c.ok) {
      EXPECT_EQ(Narrow(paperShown), Narrow(paperBefore));
    }
    std::vector<std::uint8_t> whole = WithStoredDevicePart(returned);
    EXPECT_EQ(Number(whole.data(), nullptr, tarncore::fid::kUserPaperWidth), c.width);
    EXPECT_EQ(Number(whole.data(), nullptr, tarncore::fid::kUserPaperLength), c.length);
  }
}

// The custom paper slots take any size of the paper's range (90 to 304.8
// mm wide), not only its printable part: 85 mm is refused with the range,
// 300 mm is taken.
TEST_F(SheetUserTest, TheCustomPaperSlotsTakeThePapersRange) {
  // Only an administrator may change the slots' forms.
  tarn_SetSpoolerCallerAdmin(1);
  struct Restore {
    ~Restore() { tarn_SetSpoolerCallerAdmin(-1); }
  } restore;
  std::u16string range;
  ASSERT_TRUE(RunDevice({UiDriver::Click(IDC_DEVSET_CUSTOM_PAPER), UiDriver::SelectItem(IDC_CPAP_LIST, 0),
                         UiDriver::Do("read the width range", [&range](HWND dialog) {
                           range = ControlText(dialog, IDC_CPAP_WIDTH_RANGE);
                           return true;
                         }),
                         UiDriver::TypeInto(IDC_CPAP_WIDTH, u"85"), UiDriver::PressKey(VK_TAB),
                         UiDriver::TypeInto(IDC_CPAP_LENGTH, u"400"), UiDriver::PressKey(VK_TAB),
                         UiDriver::TypeInto(IDC_CPAP_WIDTH, u"300"), UiDriver::PressKey(VK_TAB),
                         UiDriver::Click(IDC_CPAP_OK)},
                        true));
  EXPECT_NE(Narrow(range).find("90.0"), std::string::npos) << Narrow(range);
  EXPECT_NE(Narrow(range).find("304.8"), std::string::npos) << Narrow(range);
  const std::string boxes = Boxes();
  EXPECT_NE(boxes.find("90.0"), std::string::npos) << boxes;
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), '\n'), 1) << boxes;
  // The first slot's form holds the size (thousandths of a millimetre).
  WCHAR form[32] = {};
  ASSERT_TRUE(utl_FormatCustomPaperName(0, form, std::size(form)));
  DWORD needed = 0;
  GetFormW(printer_, form, 1, nullptr, 0, &needed);
  std::vector<BYTE> bytes(std::max<DWORD>(needed, sizeof(FORM_INFO_1W)));
  ASSERT_TRUE(GetFormW(printer_, form, 1, bytes.data(), static_cast<DWORD>(bytes.size()), &needed));
  const auto* info = reinterpret_cast<const FORM_INFO_1W*>(bytes.data());
  EXPECT_EQ(info->Size.cx, 300000);
  EXPECT_EQ(info->Size.cy, 400000);
}

// --- message texts ---------------------------------------------------------------------------------

// A favourite's name that holds a character names cannot hold says so,
// with no insert left unfilled. (The paper dialog's trays button, whose
// dialog nothing builds, asks no question; the question's inserts are the
// paper page's test.)
TEST_F(FavouriteStoreTest, MessagesFillEveryInsertAndSayTheReason) {
  std::vector<UiDriver::Step> steps = SaveAs(u"a/b");
  steps.push_back(UiDriver::Click(kDialogCancel));
  ASSERT_TRUE(RunDocument(std::move(steps), false));
  const std::string boxes = Boxes();
  EXPECT_EQ(boxes.find('%'), std::string::npos) << boxes;
  EXPECT_NE(boxes.find("only the characters allowed here (a name: letters, digits, blanks, - . _)"),
            std::string::npos)
      << boxes;
  EXPECT_EQ(NameOf(6), "<none>");
}

}  // namespace

// --- an untouched sheet writes nothing; a unit picked holds ----------------------------------

// OK on a device sheet nobody changed leaves every store as it was: the
// custom paper sizes the sheet shows from the spooler's forms (a missing
// form shown as its stand-in size) are not written over the printer's.
TEST_F(SheetUserTest, OkOnAnUntouchedDeviceSheetWritesNothing) {
  // The first opening makes the user's first data.
  ASSERT_TRUE(RunDocument({}, false));
  ASSERT_TRUE(RunDevice({}, false));
  const std::vector<std::uint8_t> block = PrinterData();
  const std::vector<std::uint8_t> lastUsed = Favorite(2);
  ASSERT_FALSE(lastUsed.empty());
  const auto before = Stores();
  ASSERT_TRUE(RunDevice({UiDriver::TabToPage(1), UiDriver::TabToPage(0)}, true));
  // What a confirmed device sheet always writes: the user's record, the
  // last-used favourite (every applied sheet writes its settings there) and
  // the printer's published capabilities. The favourite keeps the same
  // settings: at most its fields mask differs (the preset is the model's
  // defaults, which mark the scale; the sheet's settings mark it only while
  // scaling is on).
  std::vector<std::uint8_t> after = Favorite(2);
  ASSERT_EQ(after.size(), lastUsed.size());
  std::vector<std::uint8_t> settingsBlock = block;
  EXPECT_TRUE(fid_SettingsEqual(const_cast<std::uint8_t*>(lastUsed.data()), after.data(), settingsBlock.data()));
  std::string outsideFields;
  constexpr std::size_t kFields = offsetof(DEVMODEW, dmFields);
  for (std::size_t i = 0; i < after.size(); ++i)
    if (after[i] != lastUsed[i] && (i < kFields || i >= kFields + sizeof(DWORD))) outsideFields += std::to_string(i) + " ";
  EXPECT_EQ(outsideFields, "");
  std::string written;
  std::istringstream lines(Differences(before, Stores()));
  for (std::string line; std::getline(lines, line);)
    if (line.find("\\UserSettingInfo") == std::string::npos && line.find("\\UserSel02\\") == std::string::npos &&
        line.find("\\DsDriver\\") == std::string::npos)
      written += line + "\n";
  EXPECT_EQ(written, "");
  EXPECT_EQ(PrinterData(), block);
  EXPECT_EQ(Boxes(), "");
}

// Inches picked in the page layout dialog hold when the dialog opens again
// in the same sheet, and in the other dialogs that show lengths.
TEST_F(SheetUserTest, AUnitPickedInADialogHoldsWhenTheDialogOpensAgain) {
  constexpr int kPaperTab = 1;
  int checkedFirst = -1, checkedAgain = -1;
  auto readUnit = [](int* out) {
    return UiDriver::Do("read the unit", [out](HWND dialog) {
      HWND inch = UiDriver::FindControl(dialog, IDC_LAYOUT_UNIT_INCH);
      if (!inch) return false;
      *out = static_cast<int>(SendMessageW(inch, BM_GETCHECK, 0, 0));
      return true;
    });
  };
  ASSERT_TRUE(RunDocument({UiDriver::TabToPage(kPaperTab), UiDriver::Click(IDC_PAPER_DIALOG),
                           UiDriver::Click(IDC_LAYOUT_UNIT_INCH), readUnit(&checkedFirst),
                           UiDriver::Click(tarnui::kIdOk), UiDriver::Click(IDC_PAPER_DIALOG), readUnit(&checkedAgain),
                           UiDriver::Click(tarnui::kIdCancel)},
                          true));
  EXPECT_EQ(checkedFirst, BST_CHECKED);
  EXPECT_EQ(checkedAgain, BST_CHECKED);
}
