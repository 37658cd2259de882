// The main page: its tables in three variants, and the page itself over the
// sample model with the favourites combo, driven as a user would.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tarncore/fid.h"
#include "tarndevmode/printer_data.h"
#include "tarnplat/shellapi.h"
#include "tarncore/setting_ids.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/favorites.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/cfg_overrides.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnstore/pd_user.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/favorites_combo.h"
#include "tarnui/favorite_file.h"
#include "tarnui/favorites_state.h"
#include "tarnui/job_type_dialogs.h"
#include "tarnui/main_page.h"
#include "tarnui/paper_page.h"
#include "tarnui/picture_window.h"
#include "tarnui/save_favorite_dialog.h"
#include "tarnui/stamp_sync.h"
#include "tarnui/status_tools.h"
#include "mainpage_ids.h"
#include "tarnui/margins.h"
#include "tarnmodel/ddd_file.h"
#include "tarnui/push_buttons.h"
#include "tarnui/testing/model_sheet.h"
#include "tarnui/tooltips.h"

namespace {

using namespace tarnui;
using tarnplat::UiDriver;

constexpr int kCombo = 1013;

const ControlRow* FindRow(const WndInfo& entry, std::int32_t controlId) {
  for (std::int32_t i = 0; i < entry.controls->rowCount; ++i)
    if (entry.controls->rows[i].controlId == controlId) return &entry.controls->rows[i];
  return nullptr;
}

// The dialog a push-button row opens: its template, or 0.
std::uintptr_t DialogTemplateOf(const ControlRow* row) {
  if (!row || row->kind != kKindPushButton || !row->extra) return 0;
  const auto* action = static_cast<const PushButtonAction*>(row->extra);
  if (action->action == kActionModalDialog) {
    const auto* target = static_cast<const ModalDialogTarget*>(action->target);
    return target && target->dialog ? target->dialog->templateId : 0;
  }
  if (action->action == kActionNestedSheet) {
    const auto* target = static_cast<const NestedSheetTarget*>(action->target);
    return target ? static_cast<std::uintptr_t>(target->startTemplate) : 0;
  }
  return 0;
}

std::int32_t DialogClassOf(const ControlRow* row) {
  if (!row || !row->extra) return 0;
  const auto* action = static_cast<const PushButtonAction*>(row->extra);
  if (action->action != kActionModalDialog || !action->target) return 0;
  const auto* target = static_cast<const ModalDialogTarget*>(action->target);
  return target->dialog ? target->dialog->pageClass : 0;
}

TEST(MainPageTables, VariantsHaveTheirRowsAndHelpContext) {
  struct Case {
    int mode;
    std::uintptr_t templateId;
    std::int32_t rows;
    std::vector<std::int32_t> present;
    std::vector<std::int32_t> absent;
  } const cases[] = {
      {1, 518, 31, {1018, 1019, 1031, 1763, 1769, 1764, 1003, 3855}, {3858, 3859, 1006}},
      {2, 3856, 24, {3858, 3859, 3855, 1214, 1015}, {1018, 1019, 1031, 1763, 1003}},
      {3, 580, 32, {1031, 1032, 1006, 1816, 1016, 3464, 3462, 3465, 1004, 1001, 3492, 6021, 6022},
       {1018, 1019, 3855, 3858}},
  };
  for (const Case& c : cases) {
    const WndInfo* entry = mp_MainPageEntryForMode(c.mode);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->pageClass, 1);
    EXPECT_EQ(entry->page->templateId, c.templateId);
    EXPECT_EQ(entry->page->procedure, &dlg_MainPageProc);
    EXPECT_EQ(entry->controls->rowCount, c.rows) << c.templateId;
    EXPECT_EQ(entry->controls->helpContext, kTabHelpContext);
    EXPECT_EQ(entry->controls->rows[0].controlId, kNoControl);
    // The favourites combo carries the settings that concern the favourites.
    const ControlRow* combo = FindRow(*entry, kCombo);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->items[combo->itemCount - 1].functionId, 1327);
    for (std::int32_t id : c.present) EXPECT_NE(FindRow(*entry, id), nullptr) << c.templateId << " " << id;
    for (std::int32_t id : c.absent) EXPECT_EQ(FindRow(*entry, id), nullptr) << c.templateId << " " << id;
    for (std::int32_t i = 0; i < entry->controls->rowCount; ++i)
      for (std::int32_t k = 0; k < entry->controls->rows[i].itemCount; ++k)
        EXPECT_EQ(entry->controls->rows[i].items[k].refreshMask, kRefreshOnActivate | kRefreshAfterChange);
  }
}

TEST(MainPageTables, SubDialogListsFollowTheVariant) {
  struct Case {
    int mode;
    std::vector<std::int32_t> classes;
  } const cases[] = {
      {1, {20, 35, 36, 53, 40, 21, 10, 41, 22, 42, 44, 43, 55}},
      {2, {20, 35, 36, 53, 40, 21, 10, 41, 22, 42, 44, 43, 54, 55}},
      {3, {35, 36, 21, 10, 41, 22, 42, 44, 43, 55, 58, 59, 60}},
  };
  for (const Case& c : cases) {
    const PageTemplate* page = mp_MainPageEntryForMode(c.mode)->page;
    std::vector<std::int32_t> classes;
    for (std::int32_t i = 0; i < page->subEntryCount; ++i) classes.push_back(page->subEntries[i]->pageClass);
    EXPECT_EQ(classes, c.classes) << c.mode;
  }
}

TEST(MainPageTables, ButtonsOpenTheirDialogs) {
  struct Case {
    int mode;
    std::int32_t control;
    std::int32_t dialogClass;
    std::uintptr_t templateId;
  } const cases[] = {
      {1, 3855, 53, 3731}, {1, 1355, 35, 929}, {1, 1356, 36, 930}, {1, 1003, 20, 532},
      {2, 3859, 54, 3771}, {3, 1816, 55, 3790}, {3, 1001, 10, 509}, {3, 1355, 35, 929},
  };
  for (const Case& c : cases) {
    const ControlRow* row = FindRow(*mp_MainPageEntryForMode(c.mode), c.control);
    ASSERT_NE(row, nullptr) << c.control;
    EXPECT_EQ(DialogClassOf(row), c.dialogClass) << c.control;
    EXPECT_EQ(DialogTemplateOf(row), c.templateId) << c.control;
  }
  // The guide opens a nested sheet of three pages starting with the first.
  const ControlRow* guide = FindRow(*mp_MainPageEntryForMode(3), 6021);
  EXPECT_EQ(DialogTemplateOf(guide), 3942u);
}

TEST(MainPageTables, SubTablesChooseByJobTypeAndFeatureLevel) {
  struct Case {
    std::int64_t jobType;
    std::int32_t dialogClass;
    std::uintptr_t templateId;
  } const jobTypes[] = {{0, 0, 0},       {1, 22, 533}, {2, 42, 3340}, {3, 44, 3400},
                        {4, 43, 3377},   {5, 0, 0},    {6, 0, 0}};
  for (const Case& c : jobTypes) {
    const ControlRow* row = mp_JobTypeSubRow(c.jobType);
    ASSERT_NE(row, nullptr) << c.jobType;
    EXPECT_EQ(row->controlId, 3833);
    EXPECT_EQ(DialogClassOf(row), c.dialogClass) << c.jobType;
    EXPECT_EQ(DialogTemplateOf(row), c.templateId) << c.jobType;
  }
  EXPECT_EQ(mp_JobTypeSubRow(7), nullptr);
  EXPECT_EQ(mp_JobTypeSubRow(-1), nullptr);
  // Levels 1 and 2 have no banner dialog with rows: their button opens nothing.
  const Case levels[] = {{0, 21, 534}, {1, 0, 0}, {2, 0, 0}};
  for (const Case& c : levels) {
    const ControlRow* row = mp_FeatureLevelSubRow(static_cast<int>(c.jobType));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(DialogClassOf(row), c.dialogClass);
    EXPECT_EQ(DialogTemplateOf(row), c.templateId);
  }
  EXPECT_EQ(mp_FeatureLevelSubRow(3), nullptr);
}

TEST(MainPageTables, HelpMapsNameTheVariantsControls) {
  auto help = [](int mode, std::int32_t control) {
    for (const HelpMapEntry* e = mp_MainPageEntryForMode(mode)->controls->helpMap; e->controlId; ++e)
      if (e->controlId == control) return e->helpId;
    return 0;
  };
  struct Case {
    int mode;
    std::int32_t control;
    std::int32_t helpId;
  } const cases[] = {
      {1, 1699, 10090}, {1, 1013, 10050}, {1, 1763, 11030}, {1, 1769, 11140}, {1, 3856, 10170}, {1, 3858, 0},
      {2, 3858, 43350}, {2, 3859, 43360}, {2, 1018, 0},     {3, 1032, 43340}, {3, 6021, 10190}, {3, 3492, 97010},
  };
  for (const Case& c : cases) EXPECT_EQ(help(c.mode, c.control), c.helpId) << c.mode << " " << c.control;
}

// --- the page --------------------------------------------------------------------------------------

class MainPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ctl_InstallControlKit();
    sheet_testing::OpenModelSheet(driver_, ModelSource(), "MAIN.DDD", "MAINFAM.DDD",
                                  {0, 1, 1}, {&kMainPageEntry}, &model_, &printer_, &sheet_, &session_);
    if (HasFatalFailure()) return;
    prepared_ = true;
    // The sheets that store favourites open the printer with full access.
    ClosePrinter(printer_);
    PRINTER_DEFAULTSW full{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &printer_, &full));
    sheet_.printer = printer_;
    ASSERT_TRUE(fav_CreateFavoritesState(&sheet_));
  }
  void TearDown() override {
    tarnplat::ResetWindowModel();
    if (prepared_) {
      // What the pages made for the sheet's life goes with the sheet.
      ctl_FreeHotspotRecord(&sheet_);
      ctl_FreeIconPanelTips(&sheet_);
      fav_DestroyFavoritesState(&sheet_);
      itm_DestroySheetSession(&session_);
      pg_FreeSheetTables(sheet_.tables);
      ddd_CloseContext(model_);
      ClosePrinter(printer_);
      driver_.Remove();
    }
    ctl_UninstallControlKit();
  }

  virtual std::string ModelSource() { return tarn::testing::SampleModelSource(); }
  // The stamp the settings name ("<unread>" when it cannot be read).
  std::u16string StampName() {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    if (fid_GetValue(kFidStampName, session_->current.devmode, session_->current.printerData, &type, &size,
                     &holder) != 0 ||
        !holder.Pointer())
      return u"<unread>";
    return static_cast<const WCHAR*>(holder.Pointer());
  }
  FavoritesState* State() { return static_cast<FavoritesState*>(pg_GetFavoritesState(&sheet_)); }
  std::int64_t Number(WORD id) { return sheet_testing::SettingValue(session_, id); }
  void SetNumber(WORD id, std::int64_t value) {
    ASSERT_EQ(fid_SetValueTypedV(session_->current.devmode, session_->current.printerData, id,
                                 sheet_testing::SettingType(session_, id), value),
              0);
  }

  // Opens the page, plays the steps and closes the sheet with Cancel.
  // `close`: end with the sheet's Cancel. A step that ran a nested modal
  // dialog leaves the driver without its frame, and the idle sheet then
  // closes itself.
  void Run(std::vector<UiDriver::Step> steps, bool close = true) {
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.hInstance = pg_GetResourceModule();
    page.pszTemplate = MAKEINTRESOURCEW(kMainPageTemplate.templateId);
    page.pfnDlgProc = dlg_MainPageProc;
    page.lParam = reinterpret_cast<LPARAM>(session_);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE;
    header.pszCaption = u"Main";
    header.nPages = 1;
    header.ppsp = &page;
    if (close) steps.push_back(UiDriver::Click(IDCANCEL));
    UiDriver driver;
    driver.Queue(std::move(steps));
    PropertySheetW(&header);
    for (const std::string& failure : driver.Failures()) ADD_FAILURE() << failure;
  }
  static UiDriver::Step Look(std::function<void(HWND)> look) {
    return UiDriver::Do("look", [look](HWND frame) {
      look(reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0)));
      return true;
    });
  }
  static std::vector<std::u16string> ComboTexts(HWND page) {
    std::vector<std::u16string> out;
    const LRESULT count = SendDlgItemMessageW(page, kCombo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      WCHAR text[128] = {};
      SendDlgItemMessageW(page, kCombo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.emplace_back(text);
    }
    return out;
  }
  static void Notify(HWND page, WORD code) {
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(kCombo, code), reinterpret_cast<LPARAM>(GetDlgItem(page, kCombo)));
  }

  // Saves a user favourite with the current settings, first in the order.
  WORD SaveUserFavorite(const std::u16string& name, const std::u16string& comment) {
    FavoritesState* state = State();
    lstrcpynW(state->saveName, name.c_str(), kSaveNameChars);
    lstrcpynW(state->comment, comment.c_str(), kFavoriteCommentChars);
    if (fav_SaveFavorite(printer_, model_, state, session_->current.devmode, session_->current.printerData) !=
        SaveResult::kSaved)
      return 0;
    WORD order[64] = {};
    pd_ReadFavoriteIndex(printer_, model_, order, 64);
    return order[0];
  }

  int StoredSelPosition() {
    BYTE position = 0xFF;
    DWORD size = 1;
    if (pd_ReadUserValue(printer_, model_, &position, &size, nullptr, tarndevmode::kFavoriteKey,
                         kFavoriteSelPosition) != 0)
      return -1;
    return position;
  }

  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  tarn::testing::MessageBoxRecorder boxes_;
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  SheetState sheet_;
  SheetSession* session_ = nullptr;
  bool prepared_ = false;
};

const std::u16string kStandard = u"Standard";
const std::u16string kLastUsed = u"Last used settings";
const std::u16string kEco = u"Eco print";
const std::u16string kPhoto = u"Photo";
// The combo shows a name of at most 35 characters.
const std::u16string kBooklet = u"Booklet on the finisher tray";
// The sample's finisher, which the booklet preset needs.
constexpr WORD kFinisher = 0x1002;

TEST_F(MainPage, FirstUseListsThePresetsAndStoresTheDriverVersion) {
  SetNumber(kFinisher, 1);  // every preset listed (the booklet needs the finisher)
  std::vector<std::u16string> shown;
  LRESULT selected = -1;
  std::int32_t modified = -1;
  Run({Look([&](HWND page) {
    shown = ComboTexts(page);
    selected = SendDlgItemMessageW(page, kCombo, CB_GETCURSEL, 0, 0);
    modified = State()->modified;
  })});
  EXPECT_EQ(shown, (std::vector<std::u16string>{kStandard, kLastUsed, kEco, kPhoto, kBooklet}));
  // The first preset holds the defaults the sheet opened with.
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(modified, 0);
  EXPECT_EQ(Number(kFidSelectedFavorite), 0);
  WORD version = 0;
  DWORD size = sizeof version;
  ASSERT_EQ(pd_ReadUserValue(printer_, model_, &version, &size, nullptr, tarndevmode::kFavoriteKey,
                             kFavoriteDriverVersion),
            0);
  EXPECT_EQ(version, Number(kFidDriverVersionSetting));
}

// A preset that needs an option the printer does not have (the booklet on
// the finisher tray) is not listed; it stays stored, in its place, and is
// listed again once the option is installed.
TEST_F(MainPage, APresetIsListedOnlyWhileThePrinterHasTheOptionItNeeds) {
  const auto shown = [&] {
    std::vector<std::u16string> texts;
    Run({Look([&](HWND page) { texts = ComboTexts(page); })});
    fav_DestroyFavoritesState(&sheet_);
    EXPECT_TRUE(fav_CreateFavoritesState(&sheet_));
    return texts;
  };
  const std::vector<std::u16string> withFinisher = {kStandard, kLastUsed, kEco, kPhoto, kBooklet};
  const std::vector<std::u16string> without = {kStandard, kLastUsed, kEco, kPhoto};
  EXPECT_EQ(shown(), without);
  SetNumber(kFinisher, 1);
  EXPECT_EQ(shown(), withFinisher);
  SetNumber(kFinisher, 0);
  EXPECT_EQ(shown(), without);
  // The preset stays in the stored order all along.
  WORD order[64] = {};
  ASSERT_TRUE(pd_ReadFavoriteIndex(printer_, model_, order, 64));
  EXPECT_EQ(std::count_if(std::begin(order), std::end(order), [](WORD n) { return n != 0; }), 5);
  SetNumber(kFinisher, 1);
  EXPECT_EQ(shown(), withFinisher);
}

TEST_F(MainPage, UserFavouritesFollowThePresetsInStoredOrder) {
  // Presets made by a first opening; then two favourites the user saved.
  Run({});
  SetNumber(kFidMainCopies, 3);
  ASSERT_NE(SaveUserFavorite(u"Three copies", u"three"), 0);
  SetNumber(kFidMainCopies, 5);
  ASSERT_NE(SaveUserFavorite(u"Five copies", u"five"), 0);
  fav_DestroyFavoritesState(&sheet_);
  ASSERT_TRUE(fav_CreateFavoritesState(&sheet_));
  std::vector<std::u16string> shown;
  SetNumber(kFinisher, 1);  // every preset listed (the booklet needs the finisher)
  Run({Look([&](HWND page) { shown = ComboTexts(page); })});
  // The newest favourite comes first in the stored order.
  WORD order[64] = {};
  ASSERT_TRUE(pd_ReadFavoriteIndex(printer_, model_, order, 64));
  std::vector<std::u16string> want;
  for (WORD n : order) {
    if (!n) break;
    WCHAR name[kEntryNameChars] = {};
    DWORD flag = 0;
    ASSERT_TRUE(pd_ReadFavorite(printer_, model_, session_->current.devmode, session_->current.printerData, n,
                                nullptr, name, kEntryNameChars, nullptr, 0, &flag, 64));
    want.emplace_back(name);
  }
  EXPECT_EQ(shown, want);
  EXPECT_EQ(shown.size(), 7u);
  EXPECT_EQ(shown[0], u"Five copies");
}

// The photo preset changes colour and resolution only: picking it stores
// no stamp, names none and asks nothing.
TEST_F(MainPage, ThePhotoPresetAddsNoStamp) {
  std::u16string stamp = u"<unread>";
  std::int64_t resolution = 0;
  Run({UiDriver::SelectItem(kCombo, 3), Look([&](HWND) {
         resolution = Number(14);
         stamp = StampName();
       }),
       UiDriver::SelectItem(kCombo, 0), UiDriver::SelectItem(kCombo, 3)});
  EXPECT_EQ(stamp, u"");
  EXPECT_EQ(resolution, 0x04B004B0);  // its 1200 dpi applied
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
  EXPECT_EQ(stm_UserStampExists(printer_, u"Photo", model_), tarnstore::kStmNotFound);
}

// The sample's Collate box is ticked exactly when copies are collated
// (setting 18 is 1): it opens clear at the default (0), a click ticks it
// and collates, a second click clears it again.
TEST_F(MainPage, TheCollateBoxIsTickedExactlyWhenCopiesAreCollated) {
  SetNumber(kFidMainCopies, 2);
  struct Seen {
    UINT box = 99;
    std::int64_t collate = -1;
  };
  std::vector<Seen> seen;
  const auto look = Look([&](HWND page) { seen.push_back({IsDlgButtonChecked(page, IDC_MAIN_COLLATE), Number(18)}); });
  Run({look, UiDriver::Click(IDC_MAIN_COLLATE), look, UiDriver::Click(IDC_MAIN_COLLATE), look});
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].box, static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(seen[0].collate, 0);
  EXPECT_EQ(seen[1].box, static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(seen[1].collate, 1);
  EXPECT_EQ(seen[2].box, static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(seen[2].collate, 0);
}

// A model whose photo preset also names a stamp, "Photo", that the user's
// store does not hold (as a favourite saved with a stamp since deleted).
class StampFavourite : public MainPage {
 protected:
  std::string ModelSource() override {
    std::string source = tarn::testing::SampleModelSource();
    const std::string photo = "  set  14 u32 0x04B004B0\n";
    const std::size_t at = source.find(photo);
    if (at == std::string::npos)
      ADD_FAILURE() << "the sample's photo preset is not where the fixture looks";
    else
      source.insert(at + photo.size(), "  set  0x0129 text \"Photo\"\n");
    return source;
  }
};

TEST_F(StampFavourite, PickingAFavouriteAppliesItsSettingsAndPosition) {
  Run({});
  SetNumber(kFidMainCopies, 4);
  ASSERT_NE(SaveUserFavorite(u"Four copies", u"four of each"), 0);
  SetNumber(kFidMainCopies, 1);
  // The sheet opens on the first preset.
  SetNumber(kFidSelectedFavorite, 1);
  fav_DestroyFavoritesState(&sheet_);
  ASSERT_TRUE(fav_CreateFavoritesState(&sheet_));
  std::u16string copiesShown;
  Run({UiDriver::SelectItem(kCombo, 0), Look([&](HWND page) {
         WCHAR text[16] = {};
         GetDlgItemTextW(page, 1011, text, 16);
         copiesShown = text;
       }),
       UiDriver::SelectItem(kCombo, 4)});
  // Cancel puts the initial settings back; the position was the last pick.
  EXPECT_EQ(copiesShown, u"4");
  // The last pick, the photo preset, names a stamp the user's store does
  // not have yet: it is stored from the settings and the user is told so.
  WCHAR storedAgain[256] = {};
  LoadStringW(pg_GetResourceModule(), kIdsStampStoredAgain, storedAgain, 256);
  ASSERT_EQ(tarnplat::MessageBoxLog().size(), 1u);
  EXPECT_EQ(tarnplat::MessageBoxLog()[0].text, std::u16string(storedAgain));
  EXPECT_EQ(stm_UserStampExists(printer_, u"Photo", model_), tarnstore::kStmDone);
}

TEST_F(StampFavourite, AFavouritesStampIsStoredOnceAndThenAppliesSilently) {
  Run({});
  ASSERT_EQ(stm_UserStampExists(printer_, u"Photo", model_), tarnstore::kStmNotFound);
  // Photo is the fourth preset; the list holds the presets only.
  std::u16string stampAfterFirst;
  Run({UiDriver::SelectItem(kCombo, 3), Look([&](HWND) {
         stampAfterFirst = StampName();
       }),
       UiDriver::SelectItem(kCombo, 0), UiDriver::SelectItem(kCombo, 3)});
  // The stamp stays in the settings (it was not dropped).
  EXPECT_EQ(stampAfterFirst, u"Photo");
  EXPECT_EQ(tarnplat::MessageBoxLog().size(), 1u);
  EXPECT_EQ(stm_UserStampExists(printer_, u"Photo", model_), tarnstore::kStmDone);
  // The stored stamp has the preset's form: a later pick asks nothing.
  tarnplat::ResetMessageBoxes();
  tarnplat::StartRecordingMessageBoxes();
  Run({UiDriver::SelectItem(kCombo, 3)});
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
}

TEST_F(MainPage, PickedFavouriteChangesTheCurrentSettings) {
  Run({});
  SetNumber(kFidMainCopies, 4);
  ASSERT_NE(SaveUserFavorite(u"Four copies", u"four"), 0);
  SetNumber(kFidMainCopies, 1);
  SetNumber(kFidSelectedFavorite, 1);
  fav_DestroyFavoritesState(&sheet_);
  ASSERT_TRUE(fav_CreateFavoritesState(&sheet_));
  std::int64_t copies = 0, position = -1, modified = -1;
  std::u16string tip;
  Run({UiDriver::SelectItem(kCombo, 0), Look([&](HWND) {
         copies = Number(kFidMainCopies);
         position = Number(kFidSelectedFavorite);
         modified = State()->modified;
         tip = State()->comment;
       }),
       UiDriver::SelectItem(kCombo, 2), Look([&](HWND) { position = Number(kFidSelectedFavorite); })});
  EXPECT_EQ(copies, 4);
  EXPECT_EQ(modified, 0);
  EXPECT_EQ(tip, u"four");
  EXPECT_EQ(position, 2);
}

TEST_F(MainPage, DropDownOpenedAndCancelledAppliesNothing) {
  Run({});
  SetNumber(kFidMainCopies, 4);
  ASSERT_NE(SaveUserFavorite(u"Four copies", u"four"), 0);
  SetNumber(kFidMainCopies, 1);
  fav_DestroyFavoritesState(&sheet_);
  ASSERT_TRUE(fav_CreateFavoritesState(&sheet_));
  std::int64_t afterCancel = -1, afterPick = -1;
  Run({Look([&](HWND page) {
         // The list opens, the user points at the first entry and cancels.
         Notify(page, CBN_DROPDOWN);
         SendDlgItemMessageW(page, kCombo, CB_SETCURSEL, 0, 0);
         Notify(page, CBN_SELENDCANCEL);
         Notify(page, CBN_CLOSEUP);
         Notify(page, CBN_SELCHANGE);
         afterCancel = Number(kFidMainCopies);
         // The next real choice applies.
         Notify(page, CBN_SELCHANGE);
         afterPick = Number(kFidMainCopies);
       })});
  EXPECT_EQ(afterCancel, 1);
  EXPECT_EQ(afterPick, 4);
}

// Copies typed into the field are a change as soon as they differ from the
// setting: Apply wakes before the field is left. Numbers of one to four
// digits are read whole.
TEST_F(MainPage, CopiesTypedIntoTheFieldWakeApplyAtOnce) {
  struct Case {
    std::u16string typed;
    bool change;
  };
  SetNumber(kFidMainCopies, 1);
  for (const Case& c : {Case{u"5", true}, Case{u"12", true}, Case{u"9999", true}, Case{u"1", false}}) {
    bool before = true, after = false;
    const auto apply = [](HWND page) {
      HWND button = GetDlgItem(GetParent(page), IDC_PS_APPLYNOW);
      return button != nullptr && IsWindowEnabled(button);
    };
    Run({Look([&](HWND page) { before = apply(page); }), UiDriver::TypeInto(IDC_MAIN_COPIES, c.typed),
         Look([&](HWND page) { after = apply(page); })});
    EXPECT_FALSE(before) << std::string(c.typed.begin(), c.typed.end());
    EXPECT_EQ(after, c.change) << std::string(c.typed.begin(), c.typed.end());
  }
}

TEST_F(MainPage, ChangingASettingMarksTheFavouriteModified) {
  std::int32_t before = -1, after = -1;
  // A favourite just applied is unmodified; another control's change marks it.
  Run({UiDriver::SelectItem(kCombo, 1), Look([&](HWND page) {
         before = State()->modified;
         // The user picks another duplex option.
         const LRESULT count = SendDlgItemMessageW(page, 1012, CB_GETCOUNT, 0, 0);
         const LRESULT current = SendDlgItemMessageW(page, 1012, CB_GETCURSEL, 0, 0);
         ASSERT_GT(count, 1);
         SendDlgItemMessageW(page, 1012, CB_SETCURSEL, static_cast<WPARAM>((current + 1) % count), 0);
         for (WORD code : {CBN_SELCHANGE, CBN_SELENDOK})
           SendMessageW(page, WM_COMMAND, MAKEWPARAM(1012, code), reinterpret_cast<LPARAM>(GetDlgItem(page, 1012)));
         after = State()->modified;
       })});
  EXPECT_EQ(before, 0);
  EXPECT_EQ(after, 1);
}

// A printer set to black and white only holds the sheet's colour mode at
// grey when it opens; a favourite that holds the same settings apart from
// that (the preset "Standard" in colour) is still the one shown, unmarked.
TEST_F(MainPage, APrinterHeldAtGreyOpensOnItsFavouriteUnmodified) {
  SetNumber(tarncore::fid::kColourModeFixed, 1);
  ASSERT_TRUE(dm_SyncColorSetting(session_->current.devmode, session_->current.printerData));
  ASSERT_EQ(Number(tarncore::fid::kColourMode), 1);
  std::int32_t modified = -1;
  Run({Look([&](HWND) { modified = State()->modified; })});
  EXPECT_EQ(modified, 0);
}

TEST_F(MainPage, DriverUpdatePrunesPresetsTheModelDropped) {
  // A list holding a preset the model no longer has, selected, after a user
  // favourite; the stored driver version is older than the driver's.
  Run({});
  SetNumber(kFidMainCopies, 2);
  const WORD user = SaveUserFavorite(u"Two copies", u"two");
  ASSERT_NE(user, 0);
  // Settings no favourite holds: the list opens on the prune's selection
  // (it would open on a favourite that holds them).
  SetNumber(kFidMainCopies, 3);
  const WORD gone = 20;
  const DWORD presetFlag = tarndevmode::kPresetFavoriteFlag;
  ASSERT_TRUE(pd_WriteFavorite(printer_, model_, gone, session_->current.devmode, u"Old preset", u"", &presetFlag));
  WORD order[64] = {};
  ASSERT_TRUE(pd_ReadFavoriteIndex(printer_, model_, order, 64));
  std::vector<WORD> list{user, gone};
  for (WORD n : order)
    if (n && n != user) list.push_back(n);
  list.push_back(0);
  ASSERT_TRUE(pd_WriteFavoriteIndex(printer_, model_, list.data(), static_cast<int>(list.size())));
  const WORD old = 0;
  ASSERT_TRUE(pd_WriteUserValue(printer_, model_, &old, sizeof old, REG_BINARY, tarndevmode::kFavoriteKey,
                                kFavoriteDriverVersion));
  const BYTE selected = 1;  // the dropped preset
  ASSERT_TRUE(pd_WriteUserValue(printer_, model_, &selected, 1, REG_BINARY, tarndevmode::kFavoriteKey,
                                kFavoriteSelPosition));
  SetNumber(kFidSelectedFavorite, 1);
  fav_DestroyFavoritesState(&sheet_);
  ASSERT_TRUE(fav_CreateFavoritesState(&sheet_));
  std::vector<std::u16string> shown;
  LRESULT at = -1;
  SetNumber(kFinisher, 1);  // every preset listed (the booklet needs the finisher)
  Run({Look([&](HWND page) {
    shown = ComboTexts(page);
    at = SendDlgItemMessageW(page, kCombo, CB_GETCURSEL, 0, 0);
  })});
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"Two copies", kStandard, kLastUsed, kEco, kPhoto, kBooklet}));
  // The dropped entry was selected: favourite number 1 (the first preset) is.
  EXPECT_EQ(at, 1);
  EXPECT_EQ(StoredSelPosition(), 1);
}

}  // namespace

namespace {

TEST_F(MainPage, SaveButtonHandsTheSelectedFavouriteToTheSaveDialog) {
  Run({});
  ASSERT_NE(SaveUserFavorite(u"Mine", u"my comment"), 0);
  SetNumber(kFidSelectedFavorite, 1);
  fav_DestroyFavoritesState(&sheet_);
  ASSERT_TRUE(fav_CreateFavoritesState(&sheet_));
  struct Seen {
    std::u16string name, comment;
  } preset, user;
  // What the save dialog shows, read while it is open.
  auto shown = [](Seen* out) {
    return UiDriver::Do("look at the save dialog", [out](HWND dialog) {
      WCHAR text[kFavoriteCommentChars] = {};
      GetDlgItemTextW(dialog, kIdcFavoriteName, text, kFavoriteCommentChars);
      out->name = text;
      GetDlgItemTextW(dialog, kIdcFavoriteComment, text, kFavoriteCommentChars);
      out->comment = text;
      return true;
    });
  };
  auto click = Look([](HWND page) {
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(1355, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, 1355)));
  });
  // Position 1 is the first preset, 0 the user's favourite.
  // Each click opens the save dialog over the page; its Cancel closes it.
  constexpr int kSaveDialogCancel = 1091;
  Run({click, shown(&preset), UiDriver::Click(kSaveDialogCancel)}, false);
  Run({UiDriver::SelectItem(kCombo, 0), click, shown(&user), UiDriver::Click(kSaveDialogCancel)}, false);
  // A preset's comment describes the preset: a new favourite made from it
  // starts without one.
  EXPECT_EQ(preset.name, u"");
  EXPECT_EQ(preset.comment, u"");
  EXPECT_EQ(user.name, u"Mine");
  EXPECT_EQ(user.comment, u"my comment");
}

TEST_F(MainPage, EditButtonStartsTheManagerOnTheSelectionUnlessModified) {
  std::int32_t start = -1;
  void* buffer = reinterpret_cast<void*>(1);
  Run({UiDriver::SelectItem(kCombo, 2), Look([&](HWND page) {
         SendMessageW(page, WM_COMMAND, MAKEWPARAM(1356, BN_CLICKED),
                      reinterpret_cast<LPARAM>(GetDlgItem(page, 1356)));
         start = State()->managerStart;
         buffer = State()->treeSettings;
       }),
       // Played inside the manager, which the click above opened.
       UiDriver::Click(kIdCancel)});
  EXPECT_EQ(start, 2);
  // The manager's settings buffer lives only while the dialog is open.
  EXPECT_EQ(buffer, nullptr);
}

}  // namespace

namespace {

// A favourite that keeps A4 margins of its own.
class FavouriteWithMargins : public MainPage {
 protected:
  void Prepare() {
    Run({});
    number_ = SaveUserFavorite(u"Margins", u"wide margins");
    ASSERT_NE(number_, 0);
    const LONG margins[4] = {101, 102, 103, 104};
    ASSERT_TRUE(pd_WriteFavoriteMargin(printer_, model_, number_, static_cast<int>(Number(7)), u"9", margins));
    ASSERT_TRUE(pd_WriteFavoriteMarginCount(printer_, model_, number_, 1));
    SetNumber(kFidSelectedFavorite, 1);
    fav_DestroyFavoritesState(&sheet_);
    ASSERT_TRUE(fav_CreateFavoritesState(&sheet_));
  }
  // The A4 margins in the store the settings name, as oriented margins.
  std::vector<LONG> StoredA4(bool perUser) {
    LONG out[4] = {};
    WCHAR* path = nullptr;
    if (ddd_GetRegistryPath(&model_->primary, kModelRegistryPathSection, &path) != kDddOk) return {};
    const int orientation = static_cast<int>(Number(7));
    PaperMarginList* list = perUser ? nullptr : mrg_LoadMarginList(printer_);
    mrg_GetMarginsForPaper(printer_, model_, 9, out, path, list, perUser, orientation);
    if (list) mrg_FreeMarginList(list);
    ddd_FreeBuffer(path);
    return {out[0], out[1], out[2], out[3]};
  }
  WORD number_ = 0;
};

TEST_F(FavouriteWithMargins, CancelledSheetLeavesTheMarginStoresAlone) {
  Prepare();
  const std::vector<LONG> user = StoredA4(true), printer = StoredA4(false);
  const std::vector<LONG> favourite{101, 102, 103, 104};
  ASSERT_NE(user, favourite);
  ASSERT_NE(printer, favourite);
  Run({UiDriver::SelectItem(kCombo, 0)});
  EXPECT_EQ(StoredA4(true), user);
  EXPECT_EQ(StoredA4(false), printer);
}

TEST_F(FavouriteWithMargins, AppliedSheetStoresThemWhereTheSettingsSay) {
  Prepare();
  std::int64_t store = -1;
  Run({UiDriver::SelectItem(kCombo, 0), Look([&](HWND) { store = Number(463); }), UiDriver::Click(IDOK)});
  ASSERT_TRUE(store == 0 || store == 1);
  const std::vector<LONG> stored = StoredA4(store == 1);
  EXPECT_EQ(stored, (std::vector<LONG>{101, 102, 103, 104}));
}

}  // namespace

namespace {

// The pixels of one combo entry drawn into a memory image.
std::vector<COLORREF> DrawEntry(HWND page, int index, UINT state) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 160;
  info.bmiHeader.biHeight = -15;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_COMBOBOX;
  item.CtlID = kCombo;
  item.itemID = static_cast<UINT>(index);
  item.itemAction = ODA_DRAWENTIRE;
  item.itemState = state;
  item.hwndItem = GetDlgItem(page, kCombo);
  item.hDC = dc;
  item.rcItem = {0, 0, 160, 15};
  item.itemData = static_cast<ULONG_PTR>(SendDlgItemMessageW(page, kCombo, CB_GETITEMDATA, index, 0));
  std::vector<COLORREF> pixels;
  if (fav_DrawFavoriteItem(nullptr, page, &item, nullptr) == 1)
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 160; ++x) pixels.push_back(GetPixel(dc, x, y));
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return pixels;
}

TEST_F(MainPage, AFavouriteDeletedInTheManagerLeavesTheComboEvenOnCancel) {
  Run({});
  ASSERT_NE(SaveUserFavorite(u"Mine", u""), 0);  // first, before the presets
  fav_DestroyFavoritesState(&sheet_);
  ASSERT_TRUE(fav_CreateFavoritesState(&sheet_));
  std::vector<std::u16string> before, after;
  std::u16string selected;
  SetNumber(kFinisher, 1);  // every preset listed (the booklet needs the finisher)
  Run({UiDriver::SelectItem(kCombo, 0), Look([&](HWND page) {
         before = ComboTexts(page);
         SendMessageW(page, WM_COMMAND, MAKEWPARAM(1356, BN_CLICKED),
                      reinterpret_cast<LPARAM>(GetDlgItem(page, 1356)));
         after = ComboTexts(page);
         WCHAR text[128] = {};
         const LRESULT at = SendDlgItemMessageW(page, kCombo, CB_GETCURSEL, 0, 0);
         SendDlgItemMessageW(page, kCombo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
         selected = text;
       }),
       // Played inside the manager: delete the selected favourite, then cancel.
       UiDriver::AnswerNextMessageBox(IDOK), UiDriver::Click(1708), UiDriver::Click(kIdCancel)});
  ASSERT_EQ(before.size(), 6u);
  EXPECT_EQ(before[0], u"Mine");
  EXPECT_EQ(after, std::vector<std::u16string>(before.begin() + 1, before.end()));
  // The selection moved to the first preset (favourite 1), now first.
  EXPECT_EQ(selected, before[1]);
}

TEST_F(MainPage, PresetsAreDrawnWithTheirPicturesAndEveryEntryIsDrawn) {
  Run({});
  ASSERT_NE(SaveUserFavorite(u"Mine", u""), 0);  // an entry without a picture, first
  fav_DestroyFavoritesState(&sheet_);
  ASSERT_TRUE(fav_CreateFavoritesState(&sheet_));
  std::vector<std::u16string> names;
  std::vector<std::size_t> drawn;
  std::vector<bool> ecoGreen;  // the eco preset's picture colour among the pixels
  SetNumber(kFinisher, 1);     // every preset listed (the booklet needs the finisher)
  Run({Look([&](HWND page) {
    names = ComboTexts(page);
    for (int i = 0; i < static_cast<int>(names.size()); ++i)
      for (UINT state : {0u, static_cast<UINT>(ODS_COMBOBOXEDIT)})
        for (int modified : {0, 1}) {
          State()->modified = modified;
          const std::vector<COLORREF> pixels = DrawEntry(page, i, state);
          drawn.push_back(pixels.size());
          if (state == 0 && modified == 0)
            ecoGreen.push_back(std::find(pixels.begin(), pixels.end(), RGB(0x40, 0xA0, 0x40)) != pixels.end());
        }
  })});
  // Each entry is drawn, in the list and in the edit field, modified or not.
  ASSERT_EQ(names, (std::vector<std::u16string>{u"Mine", kStandard, kLastUsed, kEco, kPhoto, kBooklet}));
  EXPECT_EQ(drawn, std::vector<std::size_t>(24, 160u * 15u));
  // Only the eco preset shows the eco picture.
  EXPECT_EQ(ecoGreen, (std::vector<bool>{false, false, false, true, false, false}));
}

}  // namespace

namespace {

// A preset whose icon record is an icon file cut short: its entry is drawn
// without a picture, nothing read past the record.
class BrokenPresetIcon : public MainPage {
 protected:
  std::string ModelSource() override {
    std::string source = tarn::testing::SampleModelSource();
    const std::string icon = "record icon @ico_fav_eco id 4\n  generate 0x40A040\nend\n";
    const std::size_t at = source.find(icon);
    if (at == std::string::npos) return {};
    // One image of 1128 bytes announced at offset 22; four bytes of it there.
    source.replace(at, icon.size(),
                   "record icon @ico_fav_eco id 4\n  image \"0000010001001010000001002000680400001600000028000000\"\nend\n");
    return source;
  }
};

TEST_F(BrokenPresetIcon, ItsEntryIsDrawnWithoutAPicture) {
  std::vector<std::size_t> drawn;
  SetNumber(kFinisher, 1);  // every preset listed (the booklet needs the finisher)
  Run({Look([&](HWND page) {
    const LRESULT count = SendDlgItemMessageW(page, kCombo, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) drawn.push_back(DrawEntry(page, i, 0).size());
    HICON icon = nullptr;
    HPALETTE palette = nullptr;
    EXPECT_EQ(fav_CreatePresetIcon(page, 3, &icon, &palette), 0);  // the eco preset
    EXPECT_EQ(icon, nullptr);
  })});
  EXPECT_EQ(drawn, std::vector<std::size_t>(5, 160u * 15u));
}

class LeavingThePage : public MainPage {
 protected:
  void SetText(WORD id, const std::u16string& text) {
    const char16_t* value = text.c_str();
    ASSERT_EQ(fid_SetValue(id, session_->current.devmode, session_->current.printerData, tarndm::kTypeString,
                           static_cast<std::int32_t>((text.size() + 1) * 2), &value),
              0)
        << id;
  }
  static std::u16string LoadText(UINT id) {
    WCHAR text[512] = {};
    LoadStringW(pg_GetResourceModule(), id, text, 512);
    return text;
  }
};

TEST_F(LeavingThePage, MissingDetailsOfTheJobTypeAreNamed) {
  struct Case {
    std::int64_t jobType;
    std::u16string id, box;
    UINT message;  // 0: none, the page may be left
  } const cases[] = {
      {0, u"", u"", 0},
      {1, u"", u"1", kIdsSecureIdMissing},
      {1, u"owner", u"", 0},
      {7, u"", u"", kIdsSecureAltIdMissing},
      {2, u"", u"", kIdsSampleIdMissing},
      {8, u"", u"", kIdsSampleAltIdMissing},
      {8, u"owner", u"", 0},
      {3, u"", u"", kIdsBoxNumberMissing},
      {3, u"", u"12", 0},
      {4, u"", u"", 0},
  };
  for (const Case& c : cases) {
    SetNumber(kFidMainJobType, c.jobType);
    SetText(kFidJobIdText, c.id);
    SetText(kFidBoxNumberText, c.box);
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    bool stays = false;
    Run({Look([&](HWND page) {
      CallContext context;
      pg_InitCallContext(&context, page, nullptr, 1, 0, kPageKindSheet);
      stays = dlg_CheckJobDetailsOnLeave(&context);
    })});
    EXPECT_EQ(stays, c.message != 0) << c.jobType;
    const auto boxes = tarnplat::MessageBoxLog();
    ASSERT_EQ(boxes.size(), c.message ? 1u : 0u) << c.jobType;
    if (c.message) {
      EXPECT_EQ(boxes[0].text, LoadText(c.message));
      EXPECT_FALSE(boxes[0].text.empty());
    }
  }
}

// A model whose PIN and scrambled password have a shortest length: option
// record 1 of a text setting is its shortest length, 2 its longest, 3 its
// preset.
class LeavingWithPasswords : public LeavingThePage {
 protected:
  static std::string TextSetting(const std::string& label, int id, int shortest) {
    return "record option @o_" + label + "_min\n  name \"Shortest\"\n  value i16 " + std::to_string(shortest) +
           "\nend\nrecord option @o_" + label + "_max\n  name \"Longest\"\n  value i16 12\nend\n" +
           "record option @o_" + label + "_def\n  name \"Preset\"\n  value text \"\"\nend\n" +
           "record setting @s_" + label + " id " + std::to_string(id) + "\n  name \"" + label +
           "\"\n  list-kind 6\n  default 3\n  option @o_" + label + "_min @o_" + label + "_max @o_" + label +
           "_def\nend\n";
  }
  std::string ModelSource() override {
    std::string source = tarn::testing::SampleModelSourceWithout({kFidJobPin, kFidJobPassword});
    const std::string anchor = "record setting @s_account id 1333";
    const std::size_t at = source.find(anchor);
    if (at == std::string::npos) return {};
    source.insert(at, TextSetting("PIN", kFidJobPin, 4) + TextSetting("Password", kFidJobPassword, 6));
    return source;
  }
};

TEST_F(LeavingWithPasswords, ARequiredPasswordLeftEmptyKeepsTheUserOnThePage) {
  struct Case {
    bool longPasswords;
    std::int64_t jobType;
    std::u16string pin, password;
    const char16_t* missing;  // the detail named in the message; null: none
  } const cases[] = {
      {false, 1, u"", u"secret", u"PIN"},
      {false, 7, u"", u"", u"PIN"},
      {false, 1, u"1234", u"", nullptr},
      {true, 1, u"", u"", u"Password"},
      {true, 7, u"1234", u"", u"Password"},
      {true, 1, u"", u"secret", nullptr},
      {false, 2, u"", u"", nullptr},  // a sample job needs no password
  };
  for (const Case& c : cases) {
    sheet_.flags.words[0] = c.longPasswords ? kSheetFlagLongPasswords : 0;
    SetNumber(kFidMainJobType, c.jobType);
    SetText(kFidJobIdText, u"owner");
    SetText(kFidJobPin, c.pin);
    SetText(kFidJobPassword, c.password);
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    bool stays = false;
    Run({Look([&](HWND page) {
      CallContext context;
      pg_InitCallContext(&context, page, nullptr, 1, 0, kPageKindSheet);
      stays = dlg_CheckJobDetailsOnLeave(&context);
    })});
    const std::string where = std::to_string(c.jobType) + (c.longPasswords ? " long" : " short");
    EXPECT_EQ(stays, c.missing != nullptr) << where;
    const auto boxes = tarnplat::MessageBoxLog();
    ASSERT_EQ(boxes.size(), c.missing ? 1u : 0u) << where;
    if (!c.missing) continue;
    // "<job type> cannot be set to <its option> with these settings:" and
    // the detail's line with the text of an empty entry.
    EXPECT_NE(boxes[0].text.find(std::u16string(c.missing) + u": " + LoadText(kIdsDetailNotEntered)),
              std::u16string::npos)
        << where;
    EXPECT_FALSE(LoadText(kIdsDetailNotEntered).empty());
    EXPECT_EQ(boxes[0].caption, LoadText(kIdsDetailsCaption)) << where;
  }
}

// The site may fix the job type in the model's configuration file; the
// page then asks for a secure or sample job's details when it opens.
class EnteringThePage : public LeavingThePage {
 protected:
  // Reopens the model with a configuration that enforces `jobType` (a
  // word of the configuration's vocabulary), or without one.
  void ReopenModel(const std::string& jobType) {
    const std::string cfg = jobType.empty() ? "" : "[Venspar_TQ820_d]\r\nJobType.enforced=" + jobType + "\r\n";
    ASSERT_TRUE(driver_.Write("MAINFAM.cfg", cfg));
    DddContext* reopened = ddd_OpenContextForFile(driver_.PathWin(u"MAIN.DDD").c_str());
    ASSERT_NE(reopened, nullptr);
    ddd_CloseContext(model_);
    model_ = reopened;
    sheet_.model = model_;
  }
  // Opens the page; the caption of the dialog that is up when the user
  // first gets to act (empty: the sheet itself).
  std::u16string FirstWindowUp() {
    std::u16string caption;
    Run({UiDriver::Do("look at the window", [&](HWND window) {
      if (UiDriver::FindControl(window, IDC_MAIN_JOB_DETAILS)) return true;  // the sheet's page is reachable
      WCHAR text[64] = {};
      GetWindowTextW(window, text, 64);
      caption = text;
      // The user cancels the details (the dialog gives back what its rows keep).
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(window, IDCANCEL)));
      return true;
    }),
         // Cancelled details are not asked for again while the page stays up.
         UiDriver::Do("look again", [&](HWND window) {
           backOnPage = UiDriver::FindControl(window, IDC_MAIN_JOB_DETAILS) != nullptr;
           return true;
         })});
    return caption;
  }
  bool backOnPage = false;
};

TEST_F(EnteringThePage, AnEnforcedJobTypeWithoutItsUserIdOpensItsDetails) {
  struct Case {
    const char* enforced;  // empty: the site leaves the job type free
    std::int64_t jobType;
    std::u16string id;
    std::u16string opened;  // the details dialog's caption; empty: none
  } const cases[] = {
      {"secure_print", 1, u"", u"Secure Print"},
      {"sample_print", 2, u"", u"Sample Print"},
      {"secure_print", 1, u"owner", u""},
      {"box_print", 3, u"", u""},  // a box job's number is asked for on leaving
      {"", 1, u"", u""},
  };
  for (const Case& c : cases) {
    ReopenModel(c.enforced);
    if (HasFatalFailure()) return;
    std::int16_t flags = 0;
    EXPECT_EQ(cfg_GetOverrideFlags(kFidMainJobType, model_->overrides, &flags) && (flags & kCfgEnforced),
              c.enforced[0] != 0)
        << c.enforced;
    SetNumber(kFidMainJobType, c.jobType);
    SetText(kFidJobIdText, c.id);
    backOnPage = false;
    EXPECT_EQ(FirstWindowUp(), c.opened) << c.enforced << " " << c.jobType;
    EXPECT_TRUE(backOnPage) << c.enforced << " " << c.jobType;
  }
}

// With the model's bit (its details dialogs require nothing), leaving the
// page (and OK, which leaves it first) is refused while the job type lacks
// its details, with the message that names them, and the details dialog is
// asked for; with them entered the page is left without a word. Without
// the bit the dialog asks for them, and leaving asks nothing.
TEST_F(LeavingThePage, OnlyAModelWithTheBitChecksTheDetailsWhenThePageIsLeft) {
  const struct {
    std::int64_t jobType;
    const char16_t* id;
    UINT message;  // 0: the page is left
  } cases[] = {
      {1, u"", kIdsSecureIdMissing}, {2, u"", kIdsSampleIdMissing}, {1, u"ann", 0}, {2, u"ann", 0}, {0, u"", 0}};
  const DWORD word = kFeatureCheckDetailsOnLeave % 0x10000 / 32;
  const DWORD bit = 1u << (kFeatureCheckDetailsOnLeave % 0x10000 % 32);
  for (const bool withBit : {true, false}) {
    if (withBit)
      sheet_.flags.words[word] |= bit;
    else
      sheet_.flags.words[word] &= ~bit;
    ASSERT_EQ(utl_TestFeatureBit(&sheet_.flags, kFeatureCheckDetailsOnLeave), withBit);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.jobType) + (c.id[0] ? " with a user ID" : " without") +
                   (withBit ? ", the model's bit" : ", no bit"));
      const UINT expected = withBit ? c.message : 0;
      LRESULT result = -1;
      bool detailsAsked = false;
      Run({Look([&](HWND page) {
        // Chosen on the open page (the check as the sheet opens would put a
        // job type without its ID back to normal printing).
        SetNumber(kFidMainJobType, c.jobType);
        SetText(kFidJobIdText, c.id);
        tarnplat::ResetMessageBoxes();
        tarnplat::StartRecordingMessageBoxes();
        NMHDR header{GetParent(page), 0, static_cast<UINT>(PSN_KILLACTIVE)};
        SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
        result = GetWindowLongPtrW(page, DWLP_MSGRESULT);
        MSG posted{};
        detailsAsked = PeekMessageW(&posted, page, WM_COMMAND, WM_COMMAND, PM_NOREMOVE) &&
                       LOWORD(posted.wParam) == IDC_MAIN_JOB_DETAILS;
        // The details dialog is not opened here.
        while (PeekMessageW(&posted, page, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
        }
      })});
      EXPECT_EQ(result, expected != 0 ? 1 : 0);
      EXPECT_EQ(detailsAsked, expected != 0);
      const auto boxes = tarnplat::MessageBoxLog();
      ASSERT_EQ(boxes.size(), expected != 0 ? 1u : 0u);
      if (expected != 0) {
        EXPECT_EQ(boxes[0].text, LoadText(expected));
      }
    }
  }
}

TEST_F(LeavingThePage, ADialogOpenedFromThePageIsNoLeaving) {
  // With the model's leave check, a button that opens a dialog lets the
  // next kill-activation pass once without the checks.
  sheet_.flags.words[kFeatureCheckDetailsOnLeave % 0x10000 / 32] |=
      1u << (kFeatureCheckDetailsOnLeave % 0x10000 % 32);
  ASSERT_TRUE(utl_TestFeatureBit(&sheet_.flags, kFeatureCheckDetailsOnLeave));
  SetNumber(kFidMainJobType, 3);
  SetText(kFidBoxNumberText, u"");
  LRESULT result = -1;
  std::int32_t skipAfter = -1;
  Run({Look([&](HWND page) {
    CallContext context;
    pg_InitCallContext(&context, page, nullptr, 1, 0, kPageKindSheet);
    dlg_AllowNextLeave(&context);
    NMHDR header{GetParent(page), 0, static_cast<UINT>(PSN_KILLACTIVE)};
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    result = GetWindowLongPtrW(page, DWLP_MSGRESULT);
    skipAfter = pg_GetKillActiveSkip(&sheet_);
  })});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(skipAfter, 0);
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
}

}  // namespace

namespace {

// --- the paper dialog (53) -----------------------------------------------------------------------

// A model with the paper-source setting the paper dialog's combo shows:
// automatic, the bypass tray the source dialog needs, the cassette the tray
// dialog needs.
class PaperDialog : public MainPage {
 protected:
  std::string ModelSource() override {
    return tarn::testing::SampleModelSourceWithout({265}) +
           "record option @o_ps_auto\n  name \"Automatic\"\n  value u16 1\nend\n"
           "record option @o_ps_bypass\n  name \"Bypass tray\"\n  value u16 4\nend\n"
           "record option @o_ps_cassette\n  name \"Cassette\"\n  value u16 7\nend\n"
           "record setting @s_psource id 265\n  name \"Paper source\"\n  list-kind 2\n  default 1\n"
           "  option @o_ps_auto @o_ps_bypass @o_ps_cassette\nend\n";
  }
};

// The source and tray buttons of dialog 53 would open dialogs no page
// builds: they are not offered (hidden and disabled), no question is asked
// and the paper source stays as it was.
TEST_F(PaperDialog, ItsSourceAndTrayButtonsWithoutDialogsAreNotOffered) {
  SetNumber(265, 1);
  constexpr int kPaperDialogButton = 3855, kSourceDialog = 2832, kTrayDialog = 1008, kSourceCombo = 1016;
  constexpr int kDialogCancel = 1091;
  LRESULT after = -1;
  std::vector<std::pair<bool, bool>> shownAndEnabled;
  Run({Look([](HWND page) {
         SendMessageW(page, WM_COMMAND, MAKEWPARAM(kPaperDialogButton, BN_CLICKED),
                      reinterpret_cast<LPARAM>(GetDlgItem(page, kPaperDialogButton)));
       }),
       UiDriver::Do("read the buttons and the source",
                    [&](HWND dialog) {
                      for (const int id : {kSourceDialog, kTrayDialog}) {
                        HWND button = UiDriver::FindControl(dialog, id);
                        if (button == nullptr) return false;
                        shownAndEnabled.emplace_back(IsWindowVisible(button) != FALSE,
                                                     IsWindowEnabled(button) != FALSE);
                      }
                      after = SendMessageW(UiDriver::FindControl(dialog, kSourceCombo), CB_GETCURSEL, 0, 0);
                      return true;
                    }),
       UiDriver::Click(kDialogCancel)},
      false);
  ASSERT_EQ(shownAndEnabled.size(), 2u);
  for (const auto& [shown, enabled] : shownAndEnabled) {
    EXPECT_FALSE(shown);
    EXPECT_FALSE(enabled);
  }
  EXPECT_EQ(after, 0) << "the automatic source stays";
  EXPECT_EQ(Number(265), 1);
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
}

// --- the printer's status tools -------------------------------------------------------------------

// What the page asked of the status tools.
struct ToolCalls {
  bool offered = true;   // the utility is offered
  DWORD bidiLink = 1;    // the utility's "BidiLink" value
  bool bidiReadable = true;
  int opened = 1;        // the status monitor's answer
  std::vector<std::pair<HANDLE, bool>> launches;
  std::vector<DddContext*> monitors;
};
ToolCalls g_calls;

class StatusTools : public MainPage {
 protected:
  void SetUp() override {
    MainPage::SetUp();
    // The pictures' own procedures come with the picture rows' handler.
    prv_RegisterPictureKind();
    g_calls = ToolCalls{};
    MainPageStatusTools tools;
    tools.utilityOffered = [](HWND) { return g_calls.offered; };
    tools.launchUtility = [](HANDLE printer, HWND, bool update) {
      g_calls.launches.emplace_back(printer, update);
      return 1;
    };
    tools.openStatusMonitor = [](HWND, DddContext* model) {
      g_calls.monitors.push_back(model);
      return g_calls.opened;
    };
    tools.readBidiLink = [](HANDLE, DWORD* value) {
      *value = g_calls.bidiLink;
      return g_calls.bidiReadable;
    };
    mp_SetStatusTools(&tools);
    tarnplat::ResetShellCalls();
  }
  void TearDown() override {
    mp_SetStatusTools(nullptr);
    MainPage::TearDown();
  }
  void SetOwnStatusPage() {
    sheet_.flags.words[kFeatureStatusWebPage % 0x10000 / 32] |= 1u << (kFeatureStatusWebPage % 0x10000 % 32);
    ASSERT_TRUE(utl_TestFeatureBit(&sheet_.flags, kFeatureStatusWebPage));
  }
  static void Press(HWND page, int id) {
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
  }
  static void Notify(HWND page, UINT code) {
    NMHDR header{GetParent(page), 0, code};
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  }
};

TEST_F(StatusTools, TheStatusButtonStartsTheUtilityOnlyWhenOffered) {
  for (bool offered : {true, false}) {
    g_calls = ToolCalls{};
    g_calls.offered = offered;
    bool visible = false;
    Run({Look([&](HWND page) {
      visible = IsWindowVisible(GetDlgItem(page, IDC_MAIN_PRINTER_STATUS)) != FALSE;
      Press(page, IDC_MAIN_PRINTER_STATUS);
    })});
    EXPECT_EQ(visible, offered);
    ASSERT_EQ(g_calls.launches.size(), offered ? 1u : 0u);
    if (offered) {
      EXPECT_EQ(g_calls.launches[0].first, printer_);
      EXPECT_TRUE(g_calls.launches[0].second);  // with the update switch
    }
    EXPECT_TRUE(g_calls.monitors.empty());
  }
}

TEST_F(StatusTools, AModelWithItsOwnStatusPageOpensTheStatusMonitor) {
  SetOwnStatusPage();
  g_calls.offered = false;
  for (int opened : {1, 0}) {
    g_calls.opened = opened;
    g_calls.monitors.clear();
    bool visible = false;
    Run({Look([&](HWND page) {
      visible = IsWindowVisible(GetDlgItem(page, IDC_MAIN_PRINTER_STATUS)) != FALSE;
      Press(page, IDC_MAIN_PRINTER_STATUS);
    })});
    EXPECT_TRUE(visible);
    ASSERT_EQ(g_calls.monitors.size(), 1u);
    EXPECT_EQ(g_calls.monitors[0], model_);
    EXPECT_TRUE(g_calls.launches.empty());
  }
}

TEST_F(StatusTools, TheStatusLinkPictureFollowsTheUtilityEveryFiveSeconds) {
  struct Case {
    bool offered, readable;
    DWORD link;
    bool shown;
  } const cases[] = {
      {true, true, 1, true}, {true, true, 0, false}, {false, true, 1, false}, {true, false, 1, false},
  };
  for (const Case& c : cases) {
    g_calls = ToolCalls{};
    g_calls.offered = c.offered;
    g_calls.bidiReadable = c.readable;
    g_calls.bidiLink = c.link;
    bool shown = false, shownAfterTimer = true, shownAgain = false;
    UINT interval = 0, intervalAfterLeaving = 1;
    Run({Look([&](HWND page) {
      HWND picture = GetDlgItem(page, IDC_MAIN_BIDI_LINK);
      shown = IsWindowVisible(picture) != FALSE;
      interval = tarnplat::TimerInterval(picture, kBidiLinkTimerId);
      // The utility turns the link off, then on again: each tick follows.
      g_calls.bidiLink = 0;
      SendMessageW(picture, WM_TIMER, kBidiLinkTimerId, 0);
      shownAfterTimer = IsWindowVisible(picture) != FALSE;
      g_calls.bidiLink = c.link;
      SendMessageW(picture, WM_TIMER, kBidiLinkTimerId, 0);
      shownAgain = IsWindowVisible(picture) != FALSE;
      Notify(page, static_cast<UINT>(PSN_KILLACTIVE));
      intervalAfterLeaving = tarnplat::TimerInterval(picture, kBidiLinkTimerId);
    })});
    EXPECT_EQ(shown, c.shown) << c.offered << c.readable << c.link;
    EXPECT_EQ(interval, kBidiLinkTimerMs);
    EXPECT_FALSE(shownAfterTimer);
    EXPECT_EQ(shownAgain, c.shown);
    EXPECT_EQ(intervalAfterLeaving, 0u);
  }
}

TEST_F(StatusTools, PicturesStartTheUtilityWhenOfferedAndNoTimerForAnOwnStatusPage) {
  SetOwnStatusPage();
  for (bool offered : {true, false}) {
    g_calls = ToolCalls{};
    g_calls.offered = offered;
    UINT interval = 1;
    LRESULT cursor = -1;
    Run({Look([&](HWND page) {
      interval = tarnplat::TimerInterval(GetDlgItem(page, IDC_MAIN_BIDI_LINK), kBidiLinkTimerId);
      cursor = SendMessageW(GetDlgItem(page, IDC_MAIN_ILLUSTRATION), WM_SETCURSOR, 0, 0);
      SendMessageW(GetDlgItem(page, IDC_MAIN_ILLUSTRATION), WM_LBUTTONDOWN, 0, 0);
      SendMessageW(GetDlgItem(page, IDC_MAIN_BIDI_LINK), WM_LBUTTONDOWN, 0, 0);
    })});
    EXPECT_EQ(interval, 0u);
    EXPECT_EQ(g_calls.launches.size(), offered ? 2u : 0u);
    // No hand cursor over a picture that starts nothing.
    if (!offered) {
      EXPECT_EQ(cursor, 0);
    }
  }
}

TEST_F(StatusTools, TheInformationLinkOpensOnlyWebAddressesAndTheDriversOwnFiles) {
  WCHAR* directory = utl_GetDriverDirectory(printer_);
  ASSERT_NE(directory, nullptr);
  const std::u16string base(directory);
  GlobalFree(directory);
  // The compiled model lies in the driver directory.
  struct Case {
    std::u16string link;
    std::u16string opened;  // empty: refused
  } const cases[] = {
      {u"https://venspar.example/tq820", u"https://venspar.example/tq820"},
      {u"HTTP://venspar.example/", u"HTTP://venspar.example/"},
      {u"MAIN.DDD", base + u"MAIN.DDD"},
      {base + u"MAIN.DDD", base + u"MAIN.DDD"},
      {u"VTQ820D.PDF", u""},  // not installed
      {u"..\\MAIN.DDD", u""},
      {u"sub\\..\\MAIN.DDD", u""},
      {u"C:\\Windows\\System32\\calc.exe", u""},
      {u"file:///C:/Windows/System32/calc.exe", u""},
      {u"https://", u""},
      {u"ftp://venspar.example/", u""},
      {u".", u""},  // the directory itself
      {u"", u""},
  };
  for (const Case& c : cases) {
    std::u16string out = u"x";
    EXPECT_EQ(mp_ResolveInfoLink(c.link.c_str(), base.c_str(), &out), !c.opened.empty())
        << std::string(c.link.begin(), c.link.end());
    EXPECT_EQ(out, c.opened) << std::string(c.link.begin(), c.link.end());
  }
}

// The model's link as the model gives it, clicked on the page.
class InformationLink : public StatusTools {
 protected:
  std::string ModelSource() override {
    std::string source = tarn::testing::SampleModelSource();
    const std::string line = "section 29 \"VTQ820D.PDF\"";
    const std::size_t at = source.find(line);
    if (at == std::string::npos) return {};
    source.replace(at, line.size(), "section 29 \"https://venspar.example/tq820\"");
    return source;
  }
};

TEST_F(InformationLink, AClickOpensTheModelsWebAddress) {
  Run({Look([&](HWND page) { SendMessageW(GetDlgItem(page, IDC_MAIN_LINK_PICTURE), WM_LBUTTONDOWN, 0, 0); })});
  const auto calls = tarnplat::ShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].verb, u"open");
  EXPECT_EQ(calls[0].file, u"https://venspar.example/tq820");
  EXPECT_EQ(calls[0].parameters, u"");
  EXPECT_EQ(calls[0].directory, u"");
  EXPECT_EQ(calls[0].show, SW_SHOW);
}

// The linked picture's size: that of the picture record section 40 names
// (the sample's dialog picture, 16 by 12), else the layout's.
SIZE LinkPictureSize(HWND page) {
  RECT r{};
  GetWindowRect(GetDlgItem(page, IDC_MAIN_LINK_PICTURE), &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

TEST_F(StatusTools, TheLinkedPictureTakesTheSizeOfThePictureTheModelNames) {
  SIZE size{};
  Run({Look([&](HWND page) { size = LinkPictureSize(page); })});
  EXPECT_EQ(size.cx, 16);
  EXPECT_EQ(size.cy, 12);
}

class NoLinkPicture : public StatusTools {
 protected:
  std::string ModelSource() override {
    std::string source = tarn::testing::SampleModelSource();
    const std::string line = "section 40 @pic_dialog";
    const std::size_t at = source.find(line);
    if (at == std::string::npos) return {};
    source.erase(at, line.size());
    return source;
  }
};

TEST_F(NoLinkPicture, WithoutOneTheLinkedPictureKeepsTheLayoutsSize) {
  SIZE size{};
  Run({Look([&](HWND page) { size = LinkPictureSize(page); })});
  // The layout's 40 by 16 dialog units, in pixels: wider than high and
  // other than the sample picture's size.
  EXPECT_GT(size.cx, size.cy);
  EXPECT_NE(size.cx, 16);
  EXPECT_GT(size.cy, 0);
}

TEST_F(StatusTools, TheSamplesDocumentThatIsNotInstalledOpensNothing) {
  Run({Look([&](HWND page) { SendMessageW(GetDlgItem(page, IDC_MAIN_LINK_PICTURE), WM_LBUTTONDOWN, 0, 0); })});
  EXPECT_TRUE(tarnplat::ShellCalls().empty());
}

}  // namespace

namespace {

// --- the settings' stamp and the stamp store ------------------------------------------------------

class StampSync : public MainPage {
 protected:
  std::u16string FirstBuiltinName() {
    WCHAR names[512] = {};
    int count = 0;
    DWORD bytes = sizeof names;
    if (stm_ListBuiltinNames(names, &count, &bytes) != tarnstore::kStmDone || count == 0) return {};
    return names;
  }
  std::u16string Text(WORD id) {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    if (fid_GetValue(id, session_->current.devmode, session_->current.printerData, &type, &size, &holder) != 0)
      return u"?";
    return static_cast<const WCHAR*>(holder.Pointer());
  }
  void SetText(WORD id, const std::u16string& text) {
    const char16_t* value = text.c_str();
    ASSERT_EQ(fid_SetValue(id, session_->current.devmode, session_->current.printerData, tarndm::kTypeString,
                           static_cast<std::int32_t>((text.size() + 1) * 2), &value),
              0);
  }
  // Runs `step` on the open page, answering the messages with `answers`.
  void OnPage(std::function<void(HWND)> step, std::vector<int> answers = {}) {
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    for (int answer : answers) tarnplat::PushMessageBoxAnswer(answer);
    Run({Look(step)});
  }
  int Sync(HWND page) {
    return stp_SyncStampList(page, model_, session_->current.devmode, session_->current.printerData);
  }
  tarnstore::StampDefinition Built(HWND page) {
    tarnstore::StampDefinition out;
    std::memset(&out, 0xEE, sizeof out);
    EXPECT_EQ(stp_BuildStampDefinition(page, model_, session_->current.devmode, session_->current.printerData, &out),
              1);
    return out;
  }
  std::vector<UINT> MessageIds() {
    std::vector<UINT> ids;
    for (const auto& box : tarnplat::MessageBoxLog())
      for (UINT id : {kIdsStampDiffers, kIdsStampStoredAgain, kIdsStampDropped})
        if (box.text == LoadText(id)) ids.push_back(id);
    return ids;
  }
  static std::u16string LoadText(UINT id) {
    WCHAR text[512] = {};
    LoadStringW(pg_GetResourceModule(), id, text, 512);
    return text;
  }
};

TEST_F(StampSync, ABuiltinStampRoundTripsThroughTheSettings) {
  const std::u16string name = FirstBuiltinName();
  ASSERT_FALSE(name.empty());
  tarnstore::StampDefinition stored{};
  ASSERT_EQ(stm_ReadStamp(printer_, name.c_str(), &stored, true, model_), tarnstore::kStmDone);
  int selected = -9, cleared = -9;
  tarnstore::StampDefinition built{}, empty{};
  OnPage([&](HWND page) {
    selected = stp_SelectStamp(name.c_str(), page, kSelectStampBuiltin, model_, session_->current.devmode,
                               session_->current.printerData);
    built = Built(page);
    cleared = stp_SelectStamp(name.c_str(), page, kSelectStampClear, model_, session_->current.devmode,
                              session_->current.printerData);
    empty = Built(page);
  });
  EXPECT_EQ(selected, kSelectStampDone);
  EXPECT_EQ(std::memcmp(&built, &stored, sizeof built), 0);
  EXPECT_EQ(cleared, kSelectStampDone);
  EXPECT_EQ(empty.record.name[0], 0);
  EXPECT_EQ(empty.record.text[0], 0);
  // A stamp the store does not have is not put into the settings.
  int missing = 0;
  OnPage([&](HWND page) {
    missing = stp_SelectStamp(u"No such stamp", page, kSelectStampStored, model_, session_->current.devmode,
                              session_->current.printerData);
  });
  EXPECT_EQ(missing, kSelectStampUnreadable);
}

TEST_F(StampSync, TheSettingsAndTheStoreAreBroughtInLine) {
  const std::u16string name = FirstBuiltinName();
  ASSERT_FALSE(name.empty());
  // The sheet is cancelled at the end, so every step works on the open page.
  int equal = 0, cancelled = 0, accepted = 0, storedAgain = 0, none = 0;
  std::u16string textAfterCancel, storedText, storedAfterOk;
  int userStampAfter = 0;
  OnPage(
      [&](HWND page) {
        ASSERT_EQ(stp_SelectStamp(name.c_str(), page, kSelectStampStored, model_, session_->current.devmode,
                                  session_->current.printerData),
                  kSelectStampDone);
        storedText = Text(kFidStampText);
        const tarnstore::StampDefinition stamp = Built(page);
        ASSERT_EQ(stm_SaveStamp(printer_, &stamp, model_), tarnstore::kStmDone);
        // The stored form: nothing to ask.
        equal = Sync(page);
        // Another text under a stored name: Cancel takes the stored text back.
        SetText(kFidStampText, u"Changed text");
        cancelled = Sync(page);
        textAfterCancel = Text(kFidStampText);
        // OK stores the settings' form.
        SetText(kFidStampText, u"Changed text");
        accepted = Sync(page);
        tarnstore::StampDefinition stored{};
        if (stm_ReadStamp(printer_, name.c_str(), &stored, false, model_) == tarnstore::kStmDone)
          storedAfterOk = stored.record.text;
        // A name the store does not know is stored again.
        SetText(kFidStampName, u"From a favourite");
        storedAgain = Sync(page);
        userStampAfter = stm_UserStampExists(printer_, u"From a favourite", model_);
        // No stamp: nothing to do.
        SetText(kFidStampName, u"");
        none = Sync(page);
      },
      {IDCANCEL, IDOK, IDOK});
  EXPECT_EQ(equal, 1);
  EXPECT_EQ(cancelled, 1);
  EXPECT_FALSE(storedText.empty());
  EXPECT_EQ(textAfterCancel, storedText);
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(storedAfterOk, u"Changed text");
  EXPECT_EQ(storedAgain, 1);
  EXPECT_EQ(userStampAfter, tarnstore::kStmDone);
  EXPECT_EQ(none, 1);
  EXPECT_EQ(MessageIds(), (std::vector<UINT>{kIdsStampDiffers, kIdsStampDiffers, kIdsStampStoredAgain}));
}

}  // namespace

namespace {

constexpr WORD kFidOrientation = 7;
constexpr WORD kFidDuplex = 16;
constexpr std::int64_t kPortrait = 1, kLandscape = 2;
constexpr std::int64_t kSimplex = 1, kLongEdge = 2;

// A variant of the sample model where long-edge two-sided printing needs
// portrait pages, and the eco preset (long edge) asks for landscape: the
// check turns a favourite with both back to portrait. The conflict pass
// needs every setting to have an option list kind, so the two free texts
// get one.
class ConflictingFavourite : public MainPage {
 protected:
  std::string ModelSource() override {
    std::string source = tarn::testing::SampleModelSource();
    for (const char* name : {"Stamp name", "Form folder"}) {
      const std::string line = std::string("  name      \"") + name + "\"\n";
      const std::size_t named = source.find(line);
      if (named == std::string::npos) return {};
      source.insert(named + line.size(), "  list-kind 3\n");
    }
    const std::string longEdge = "record option @o_dup_long\n  name  \"Long edge\"\n  constraint @fin_c_duplex_envelope";
    const std::size_t at = source.find(longEdge);
    if (at == std::string::npos) return {};
    source.insert(at + longEdge.size(), " @c_long_edge_portrait");
    const std::string eco = "record preset @pr_eco id 1\n";
    const std::size_t preset = source.find(eco);
    if (preset == std::string::npos) return {};
    source.insert(preset + eco.size(), "  set  7 i16 2\n");
    return source + R"(
record constraint @c_long_edge_portrait
  trigger 16 eq i16 2
  flags   1
  text    "Long-edge two-sided printing needs portrait pages."
  when    7 ne i16 1 join end
  target  7 eq i16 1
end
)";
  }

  // Saves a user favourite printing long edge on landscape pages and puts
  // the sheet back on one-sided portrait with the first preset selected.
  void StoreConflictingFavourite() {
    Run({});
    SetNumber(kFidDuplex, kLongEdge);
    SetNumber(kFidOrientation, kLandscape);
    SetNumber(kFidMainCopies, 3);
    number_ = SaveUserFavorite(u"Landscape booklet", u"wide");
    ASSERT_NE(number_, 0);
    SetNumber(kFidDuplex, kSimplex);
    SetNumber(kFidOrientation, kPortrait);
    SetNumber(kFidMainCopies, 1);
    SetNumber(kFidSelectedFavorite, 1);
    Reopen();
  }
  void Reopen() {
    fav_DestroyFavoritesState(&sheet_);
    ASSERT_TRUE(fav_CreateFavoritesState(&sheet_));
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
  }

  // A setting of the stored user favourite.
  std::int64_t Stored(WORD id) {
    std::vector<std::uint8_t> settings(tarndm::kDriverDevmodeSize, 0);
    WCHAR name[kEntryNameChars] = {};
    DWORD flag = 0;
    if (!pd_ReadFavorite(printer_, model_, session_->current.devmode, session_->current.printerData, number_,
                         settings.data(), name, kEntryNameChars, nullptr, 0, &flag, 64))
      return -1;
    return static_cast<std::int64_t>(fid_GetValueOfType(settings.data(), session_->current.printerData, id,
                                                        sheet_testing::SettingType(session_, id)));
  }

  // What the sheet holds once the pick is done.
  struct Picked {
    std::int64_t duplex = -1, orientation = -1, copies = -1, position = -1;
    std::int32_t modified = -1;
    LRESULT shown = -1;
  };
  UiDriver::Step Read(Picked* out) {
    return Look([this, out](HWND page) {
      out->shown = SendDlgItemMessageW(page, kCombo, CB_GETCURSEL, 0, 0);
      out->duplex = Number(kFidDuplex);
      out->orientation = Number(kFidOrientation);
      out->copies = Number(kFidMainCopies);
      out->position = Number(kFidSelectedFavorite);
      out->modified = State()->modified;
    });
  }
  // The sheet starts modified: what the pick leaves in the flag shows.
  UiDriver::Step MarkModified() {
    return Look([this](HWND) { State()->modified = 1; });
  }
  std::u16string Text(UINT id) {
    WCHAR text[512] = {};
    LoadStringW(pg_GetResourceModule(), id, text, 512);
    return text;
  }

  WORD number_ = 0;
};

// OK stores the favourite as the check left it: the sheet shows it
// unmodified, and a later pick applies it without a question.
TEST_F(ConflictingFavourite, AcceptedChangesAreStoredWithTheUserFavourite) {
  StoreConflictingFavourite();
  ASSERT_EQ(Stored(kFidOrientation), kLandscape);
  Picked picked;
  Run({MarkModified(), UiDriver::AnswerNextMessageBox(IDOK), UiDriver::SelectItem(kCombo, 0), Read(&picked)});
  const std::vector<tarnplat::MessageBoxCall> log = tarnplat::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  const tarnplat::MessageBoxCall& box = log[0];
  EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONINFORMATION | MB_OKCANCEL));
  EXPECT_EQ(box.caption, Text(kIdsFavoriteCaption));
  // One message: the changes listed in it, not a message of their own
  // inside it.
  const std::u16string head = u"Some settings of the favorite \"Landscape booklet\" were changed to fit the printer:\n";
  const std::u16string tail = u"\nStore the changed settings in \"Landscape booklet\"?";
  ASSERT_GT(box.text.size(), head.size() + tail.size()) << tarn_ToUtf8(box.text);
  EXPECT_EQ(box.text.substr(0, head.size()), head);
  EXPECT_EQ(box.text.substr(box.text.size() - tail.size()), tail);
  const std::u16string changes = box.text.substr(head.size(), box.text.size() - head.size() - tail.size());
  EXPECT_NE(changes.find(u"Orientation"), std::u16string::npos) << tarn_ToUtf8(changes);
  EXPECT_EQ(changes.find(u"These settings"), std::u16string::npos) << tarn_ToUtf8(changes);
  EXPECT_EQ(changes.find(u"\n\n"), std::u16string::npos) << tarn_ToUtf8(changes);
  EXPECT_EQ(picked.duplex, kLongEdge);
  EXPECT_EQ(picked.orientation, kPortrait);
  EXPECT_EQ(picked.copies, 3);
  EXPECT_EQ(picked.position, 0);
  EXPECT_EQ(picked.shown, 0);
  EXPECT_EQ(picked.modified, 0);
  // The store holds the resolved settings.
  EXPECT_EQ(Stored(kFidOrientation), kPortrait);
  EXPECT_EQ(Stored(kFidDuplex), kLongEdge);
  EXPECT_EQ(Stored(kFidMainCopies), 3);

  SetNumber(kFidSelectedFavorite, 1);
  Reopen();
  Picked again;
  Run({UiDriver::SelectItem(kCombo, 0), Read(&again)});
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
  EXPECT_EQ(again.orientation, kPortrait);
  EXPECT_EQ(again.modified, 0);
}

// Cancel leaves the stored favourite as it was; the sheet takes the
// checked settings and shows the favourite modified.
TEST_F(ConflictingFavourite, CancelledChangesLeaveTheStoredFavouriteAndMarkItModified) {
  StoreConflictingFavourite();
  Picked picked;
  Run({MarkModified(), UiDriver::AnswerNextMessageBox(IDCANCEL), UiDriver::SelectItem(kCombo, 0),
       Read(&picked)});
  ASSERT_EQ(tarnplat::MessageBoxLog().size(), 1u);
  EXPECT_EQ(tarnplat::MessageBoxLog()[0].type, static_cast<UINT>(MB_ICONINFORMATION | MB_OKCANCEL));
  EXPECT_EQ(picked.duplex, kLongEdge);
  EXPECT_EQ(picked.orientation, kPortrait);
  EXPECT_EQ(picked.copies, 3);
  EXPECT_EQ(picked.position, 0);
  EXPECT_EQ(picked.shown, 0);
  EXPECT_EQ(picked.modified, 1);
  EXPECT_EQ(Stored(kFidOrientation), kLandscape);
  EXPECT_EQ(Stored(kFidDuplex), kLongEdge);
}

// The same on a model whose details dialogs ask for the user ID (without
// the bit under which leaving the page asks for it instead).
class ConflictingFavouriteAskedInTheDialog : public ConflictingFavourite {
 protected:
  std::string ModelSource() override {
    std::string source = ConflictingFavourite::ModelSource();
    const std::string withBit = "section 39 0x00004583", withoutBit = "section 39 0x00000583";
    const std::size_t at = source.find(withBit);
    if (at == std::string::npos) return {};
    return source.replace(at, withBit.size(), withoutBit);
  }
};

// A sample print favourite picked without a user ID prints normally this
// time and keeps Sample print (the user ID belongs to the job): the message
// says why, and the changes it offers to store are the others alone, never
// "Job type: Normal print". With no other change there is nothing to
// store, and the message only informs.
TEST_F(ConflictingFavouriteAskedInTheDialog, ASamplePrintJobWithoutItsUserIdIsNoChangeToStore) {
  struct Case {
    const char* what;
    bool conflicting;  // with the long-edge landscape pair the check turns
    UINT type;         // the message box's
  };
  for (const Case& c : {Case{"and another change", true, MB_ICONINFORMATION | MB_OKCANCEL},
                        Case{"alone", false, MB_ICONINFORMATION}}) {
    SCOPED_TRACE(c.what);
    Run({});
    SetNumber(kFidDuplex, c.conflicting ? kLongEdge : kSimplex);
    SetNumber(kFidOrientation, c.conflicting ? kLandscape : kPortrait);
    SetNumber(kFidMainJobType, kJobTypeSample);
    number_ = SaveUserFavorite(u"Held", u"");
    ASSERT_NE(number_, 0);
    SetNumber(kFidDuplex, kSimplex);
    SetNumber(kFidOrientation, kPortrait);
    SetNumber(kFidMainJobType, kJobTypeNormal);
    SetNumber(kFidSelectedFavorite, 1);
    Reopen();
    Picked picked;
    std::int64_t jobType = -1;
    Run({UiDriver::AnswerNextMessageBox(IDOK), UiDriver::SelectItem(kCombo, 0), Read(&picked),
         Look([&](HWND) { jobType = Number(kFidMainJobType); })});
    const std::vector<tarnplat::MessageBoxCall> log = tarnplat::MessageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].type, c.type);
    const std::u16string& text = log[0].text;
    EXPECT_NE(text.find(u"Job type cannot be set to Sample print"), std::u16string::npos) << tarn_ToUtf8(text);
    EXPECT_EQ(text.find(u"Normal print"), std::u16string::npos) << tarn_ToUtf8(text);
    EXPECT_EQ(text.find(u"Orientation") != std::u16string::npos, c.conflicting) << tarn_ToUtf8(text);
    EXPECT_EQ(text.find(u"Store the changed settings") != std::u16string::npos, c.conflicting)
        << tarn_ToUtf8(text);
    // This job prints normally; the favourite keeps Sample print.
    EXPECT_EQ(jobType, static_cast<std::int64_t>(kJobTypeNormal));
    EXPECT_EQ(Stored(kFidMainJobType), static_cast<std::int64_t>(kJobTypeSample));
    EXPECT_EQ(Stored(kFidOrientation), kPortrait);
    EXPECT_EQ(picked.modified, 1);
    fav_RemoveStoredFavorite(printer_, model_, number_);
  }
}

// On the sample, whose page asks for the details when it is left, the
// favourite is picked as it is: Sample print stays, and nothing is said
// about the user ID until the page is left.
TEST_F(ConflictingFavourite, ASamplePrintFavouriteKeepsItsJobTypeWhereThePageAsksForTheId) {
  Run({});
  SetNumber(kFidMainJobType, kJobTypeSample);
  number_ = SaveUserFavorite(u"Samples", u"");
  ASSERT_NE(number_, 0);
  SetNumber(kFidMainJobType, kJobTypeNormal);
  SetNumber(kFidSelectedFavorite, 1);
  Reopen();
  std::int64_t jobType = -1;
  Run({UiDriver::SelectItem(kCombo, 0), Look([&](HWND) { jobType = Number(kFidMainJobType); })});
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
  EXPECT_EQ(jobType, static_cast<std::int64_t>(kJobTypeSample));
  fav_RemoveStoredFavorite(printer_, model_, number_);
}

// A preset cannot be stored: the user is warned, the checked settings
// apply and the preset shows modified. A warning not acknowledged applies
// nothing: the combo goes back to the entry the settings still hold, and
// the sheet stays as modified as it was.
TEST_F(ConflictingFavourite, AChangedPresetIsAppliedModifiedOnlyWhenAcknowledged) {
  struct Case {
    int answer;
    std::int64_t duplex, orientation, position;
  };
  for (const Case& c : {Case{IDOK, kLongEdge, kPortrait, 2}, Case{IDCANCEL, kSimplex, kPortrait, 1}}) {
    SCOPED_TRACE(c.answer);
    Run({});
    SetNumber(kFidSelectedFavorite, 1);
    Reopen();
    Picked picked;
    // Eco print is the third preset.
    Run({MarkModified(), UiDriver::AnswerNextMessageBox(c.answer), UiDriver::SelectItem(kCombo, 2),
         Read(&picked)});
    const std::vector<tarnplat::MessageBoxCall> log = tarnplat::MessageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    const tarnplat::MessageBoxCall& box = log[0];
    EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(box.caption, Text(kIdsFavoriteCaption));
    EXPECT_NE(box.text.find(u"Eco print"), std::u16string::npos);
    EXPECT_EQ(picked.duplex, c.duplex);
    EXPECT_EQ(picked.orientation, c.orientation);
    EXPECT_EQ(picked.position, c.position);
    EXPECT_EQ(picked.shown, c.position);
    EXPECT_EQ(picked.modified, 1);
  }
}

}  // namespace
