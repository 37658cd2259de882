// The favourites manager opened as a modal dialog of the framework on the
// sample printer, with the UI driver clicking, typing and answering the
// message boxes and file dialogs, then the favourite store, the sheet's
// entry list and the selection setting checked.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tarncore/fid.h"
#include "tarncore/fid_number.h"
#include "tarncore/setting_ids.h"
#include "tarndevmode/favorites.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/commdlg.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnstore/pd_user.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/favorites_manager.h"
#include "tarnui/favorites_state.h"
#include "tarnui/job_type_dialogs.h"
#include "tarnui/keyed_list.h"
#include "tarnui/margins.h"
#include "tarnui/push_buttons.h"
#include "tarnui/save_favorite_dialog.h"
#include "tarnui/testing/model_sheet.h"
#include "tarnui/testing/page_in_sheet.h"
#include "sheet_test_page.h"

namespace manager_test {

using namespace tarnui;
using tarnplat::UiDriver;

constexpr WORD kDuplex = 16;

const char16_t kConfirmDelete[] =
    u"The selected favorite will be deleted at once, even if you cancel this dialog. Continue?";

// A sheet page whose one button opens the manager, as the main page's edit
// button does (the framework's test page, its defaults button rebound).
constexpr std::int32_t kOpenerClass = 30;
constexpr int kIdcOpenManager = kIdDefaults;
const ModalDialogTarget kManagerTarget = {&kFavoritesManagerDialog, 0, 0};
const PushButtonAction kOpenManager = {kActionModalDialog, &kManagerTarget};
const ControlRow kOpenerRows[] = {
    {kIdcOpenManager, 0, nullptr, kKindPushButton, nullptr, &kOpenManager, kNoControl, kNoControl, nullptr},
};
const PageControls kOpenerControls = {kOpenerRows, 1, kTabHelpContext, nullptr, nullptr, 0};
const WndInfo kOpenerEntry = {kOpenerClass, &kOpenerControls, nullptr};

class FavoritesManager : public ::testing::Test {
 protected:
  void SetUp() override {
    ctl_InstallControlKit();
    sheet_testing::OpenModelSheet(driver_, tarn::testing::SampleModelSource(), "FM.DDD", "FMFAM.DDD",
                                  {kUnitMm, 1, kOpenerClass}, {&kOpenerEntry, &kFavoritesManagerEntry}, &model_,
                                  &printer_, &sheet_, &session_);
    if (HasFatalFailure()) return;
    prepared_ = true;
    ClosePrinter(printer_);
    PRINTER_DEFAULTSW full{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &printer_, &full));
    sheet_.printer = printer_;
    ASSERT_EQ(fav_CreateFavoritesState(&sheet_), 1);
    state_ = static_cast<FavoritesState*>(pg_GetFavoritesState(&sheet_));
    ASSERT_NE(state_, nullptr);
    ASSERT_EQ(fav_LoadEntries(printer_, model_, state_, session_->current.devmode, session_->current.printerData,
                              tarn::testing::kSamplePrinterName),
              1);
    // As the main page's edit button does before opening the manager.
    state_->treeSettings = GlobalAlloc(GPTR, tarndm::kDriverDevmodeSize);
    ASSERT_NE(state_->treeSettings, nullptr);
    tarnplat::ResetFileDialogs();
  }
  void TearDown() override {
    tarnplat::ResetWindowModel();
    tarn_SetAnsiCodePage(1252);
    tarnplat::ResetFileDialogs();
    if (prepared_) {
      if (state_ && state_->treeSettings) GlobalFree(state_->treeSettings);
      if (state_) state_->treeSettings = nullptr;
      fav_DestroyFavoritesState(&sheet_);
      itm_DestroySheetSession(&session_);
      pg_FreeSheetTables(sheet_.tables);
      ddd_CloseContext(model_);
      ClosePrinter(printer_);
      driver_.Remove();
    }
    ctl_UninstallControlKit();
  }

  // Saves the session's settings as a user favourite (it goes first).
  void SaveUser(const char16_t* name, const char16_t* comment, std::int64_t duplex = 0) {
    SetNumber(kDuplex, duplex);
    lstrcpynW(state_->saveName, name, kSaveNameChars);
    lstrcpynW(state_->comment, comment, kFavoriteCommentChars);
    ASSERT_EQ(fav_SaveFavorite(printer_, model_, state_, session_->current.devmode, session_->current.printerData),
              SaveResult::kSaved);
  }

  // Opens the manager over the session's settings at `start` and plays the
  // steps; the dialog's result (1 OK, 2 cancel).
  INT_PTR Run(std::int32_t start, std::vector<UiDriver::Step> steps) {
    state_->managerStart = start;
    UiDriver driver;
    driver.Queue(std::move(steps));
    const INT_PTR result = DialogBoxParamW(pg_GetResourceModule(), MAKEINTRESOURCEW(kIddFavoriteManager), nullptr,
                                           fav_EditFavoritesDialogProc, reinterpret_cast<LPARAM>(session_));
    for (const std::string& failure : driver.Failures()) ADD_FAILURE() << failure;
    EXPECT_EQ(driver.Pending(), 0u);
    return result;
  }
  // Opens the opener page in a property sheet, plays the steps (the first
  // opens the manager) and closes the sheet with OK.
  void RunFromPage(std::int32_t start, std::vector<UiDriver::Step> steps) {
    state_->managerStart = start;
    steps.insert(steps.begin(), UiDriver::Click(kIdcOpenManager));
    EXPECT_EQ(sheet_testing::RunPageInSheetOf(pg_GetResourceModule(), session_, IDD_FRAMEWORK_TEST_PAGE,
                                              PlainPageProc<kOpenerClass, kPageKindSheet>, u"Favorites",
                                              std::move(steps), IDOK),
              0u);
  }
  static UiDriver::Step Look(std::function<void(HWND)> look) {
    return UiDriver::Do("look", [look](HWND dialog) {
      look(dialog);
      return true;
    });
  }
  static std::u16string TextOf(HWND dialog, int id) {
    WCHAR text[300] = {};
    GetDlgItemTextW(dialog, id, text, 299);
    return text;
  }
  static bool On(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
  static std::vector<std::u16string> Lines(HWND dialog) {
    std::vector<std::u16string> lines;
    const LRESULT count = SendDlgItemMessageW(dialog, kIdcManagerList, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      WCHAR text[64] = {};
      SendDlgItemMessageW(dialog, kIdcManagerList, LB_GETTEXT, static_cast<WPARAM>(i),
                          reinterpret_cast<LPARAM>(text));
      lines.push_back(text);
    }
    return lines;
  }
  std::vector<std::u16string> Boxes() const {
    std::vector<std::u16string> out;
    for (const auto& box : tarnplat::MessageBoxLog()) out.push_back(box.text);
    return out;
  }

  void SetNumber(WORD id, std::int64_t value) {
    ASSERT_EQ(fid_SetValueTypedV(session_->current.devmode, session_->current.printerData, id,
                                 sheet_testing::SettingType(session_, id), value),
              0)
        << id;
  }
  std::int64_t Number(WORD id) { return sheet_testing::SettingValue(session_, id); }
  std::u16string Text(WORD id) {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    if (fid_GetValue(id, session_->current.devmode, session_->current.printerData, &type, &size, &holder) != 0 ||
        !holder.Pointer())
      return u"<unread>";
    return static_cast<const WCHAR*>(holder.Pointer());
  }

  std::vector<WORD> Order() {
    std::vector<WORD> order(static_cast<std::size_t>(state_->maxFavorites), 0);
    EXPECT_EQ(pd_ReadFavoriteIndex(printer_, model_, order.data(), state_->maxFavorites), 1);
    while (!order.empty() && order.back() == 0) order.pop_back();
    return order;
  }
  struct Stored {
    bool read = false;
    std::u16string name, comment;
    DWORD flag = 99;
  };
  Stored Read(WORD n) {
    Stored out;
    std::vector<std::uint8_t> settings(tarndm::kDriverDevmodeSize, 0);
    WCHAR name[kSaveNameChars] = {};
    WCHAR comment[kFavoriteCommentChars] = {};
    out.read = pd_ReadFavorite(printer_, model_, session_->current.devmode, session_->current.printerData, n,
                               settings.data(), name, kSaveNameChars, comment, kFavoriteCommentChars, &out.flag,
                               state_->maxFavorites) == 1;
    out.name = name;
    out.comment = comment;
    return out;
  }
  std::vector<std::u16string> EntryNames() {
    std::vector<std::u16string> names;
    for (std::int32_t i = 0; i < itm_ListCount(state_->entries); ++i)
      names.push_back(static_cast<FavoriteEntry*>(uiu_ListDataAt(state_->entries, i))->name);
    return names;
  }
  std::u16string FilePath(const std::string& name) {
    const std::string path = root_.path() + "/" + name;
    return std::u16string(path.begin(), path.end());
  }

  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  tarn::testing::MessageBoxRecorder boxes_;
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  SheetState sheet_;
  SheetSession* session_ = nullptr;
  FavoritesState* state_ = nullptr;
  bool prepared_ = false;
};

TEST_F(FavoritesManager, ReorderRenameAndRecommentAreStoredAtOk) {
  SaveUser(u"Alpha", u"first");
  SaveUser(u"Beta", u"second");  // order 7 Beta, 6 Alpha, 1, 2, 3, 4, 5
  ASSERT_EQ(Order(), (std::vector<WORD>{7, 6, 1, 2, 3, 4, 5}));
  SetNumber(kFidSelectedFavorite, 3);  // favourite 2
  std::vector<std::u16string> shown;
  bool upAtTop = true, downAtTop = false, presetName = true, presetDelete = true, presetExport = true,
       presetUp = false;
  const INT_PTR result = Run(
      1, {Look([&](HWND dialog) {
            shown = Lines(dialog);
            EXPECT_EQ(TextOf(dialog, kIdcManagerName), u"Alpha");
            EXPECT_EQ(TextOf(dialog, kIdcManagerComment), u"first");
            // The selected favourite's settings are in the tree.
            EXPECT_GT(SendDlgItemMessageW(dialog, kIdcManagerTree, TVM_GETCOUNT, 0, 0), 0);
          }),
          UiDriver::Click(kIdcManagerUp),
          Look([&](HWND dialog) {
            upAtTop = On(dialog, kIdcManagerUp);
            downAtTop = On(dialog, kIdcManagerDown);
          }),
          UiDriver::TypeInto(kIdcManagerName, u"Alpha 2"), UiDriver::TypeInto(kIdcManagerComment, u"renamed"),
          // A preset can be moved but not renamed, deleted or exported.
          UiDriver::SelectItem(kIdcManagerList, 3),
          Look([&](HWND dialog) {
            presetName = On(dialog, kIdcManagerName);
            presetDelete = On(dialog, kIdcManagerDelete);
            presetExport = On(dialog, kIdcManagerExport);
            presetUp = On(dialog, kIdcManagerUp);
          }),
          UiDriver::Click(kIdcManagerDown), UiDriver::Click(kIdOk)});
  EXPECT_EQ(result, kActionOk);
  ASSERT_EQ(shown.size(), 7u);
  EXPECT_EQ(shown[0], u"Beta");
  EXPECT_EQ(shown[1], u"Alpha");
  EXPECT_FALSE(upAtTop);
  EXPECT_TRUE(downAtTop);
  EXPECT_FALSE(presetName);
  EXPECT_FALSE(presetDelete);
  EXPECT_FALSE(presetExport);
  EXPECT_TRUE(presetUp);
  EXPECT_EQ(Order(), (std::vector<WORD>{6, 7, 1, 3, 2, 4, 5}));
  const Stored alpha = Read(6);
  EXPECT_EQ(alpha.name, u"Alpha 2");
  EXPECT_EQ(alpha.comment, u"renamed");
  EXPECT_EQ(alpha.flag, 1u);
  EXPECT_EQ(EntryNames().front(), u"Alpha 2");
  EXPECT_EQ(EntryNames().size(), 7u);
  // Favourite 2 was selected; it moved one line down.
  EXPECT_EQ(Number(kFidSelectedFavorite), 4);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(FavoritesManager, AFullListDisablesImport) {
  bool importWithRoom = false, importWhenFull = true;
  Run(0, {Look([&](HWND dialog) { importWithRoom = On(dialog, kIdcManagerImport); }), UiDriver::Click(kIdCancel)});
  while (itm_ListCount(state_->entries) < state_->maxFavorites) {
    const std::string number = std::to_string(itm_ListCount(state_->entries));
    SaveUser((u"F" + std::u16string(number.begin(), number.end())).c_str(), u"");
    if (HasFatalFailure()) return;
  }
  Run(0, {Look([&](HWND dialog) { importWhenFull = On(dialog, kIdcManagerImport); }), UiDriver::Click(kIdCancel)});
  EXPECT_TRUE(importWithRoom);
  EXPECT_FALSE(importWhenFull);
}

TEST_F(FavoritesManager, CancelDropsRenamesAndMoves) {
  SaveUser(u"Alpha", u"first");
  for (const UiDriver::Step& cancel : {UiDriver::Click(kIdCancel), UiDriver::PressKey(VK_ESCAPE)}) {
    const INT_PTR result =
        Run(0, {UiDriver::TypeInto(kIdcManagerName, u"Other"), UiDriver::Click(kIdcManagerDown), cancel});
    EXPECT_EQ(result, kActionCancel) << cancel.what;
    EXPECT_EQ(Order(), (std::vector<WORD>{6, 1, 2, 3, 4, 5})) << cancel.what;
    EXPECT_EQ(Read(6).name, u"Alpha") << cancel.what;
    EXPECT_EQ(EntryNames().front(), u"Alpha") << cancel.what;
  }
}

TEST_F(FavoritesManager, TypingPastTheByteLimitsIsTakenBack) {
  SaveUser(u"Alpha", u"");
  ASSERT_TRUE(tarn_SetAnsiCodePage(932));
  // Sixteen double-byte characters fill the name's 32 bytes, 127 the
  // comment's 255; one more is taken back.
  const std::u16string name(16, u'\u3042');
  const std::u16string comment(127, u'\u3042');
  std::u16string shownName, shownComment;
  Run(0, {UiDriver::TypeInto(kIdcManagerName, name + u"\u3044"),
          UiDriver::TypeInto(kIdcManagerComment, comment + u"\u3044"),
          Look([&](HWND dialog) {
            shownName = TextOf(dialog, kIdcManagerName);
            shownComment = TextOf(dialog, kIdcManagerComment);
          }),
          UiDriver::Click(kIdOk)});
  EXPECT_EQ(shownName, name);
  EXPECT_EQ(shownComment, comment);
  EXPECT_EQ(Read(6).name, name);
  EXPECT_EQ(Read(6).comment, comment);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(FavoritesManager, NameChecksOnLeavingTheField) {
  SaveUser(u"Alpha", u"");
  SaveUser(u"Beta", u"");
  std::u16string afterTaken, afterEmpty;
  Run(0, {UiDriver::TypeInto(kIdcManagerName, u"Alpha"), UiDriver::Click(kIdcManagerDown),
          Look([&](HWND dialog) { afterTaken = TextOf(dialog, kIdcManagerName); }),
          UiDriver::TypeInto(kIdcManagerName, u""), UiDriver::Click(kIdcManagerDown),
          Look([&](HWND dialog) { afterEmpty = TextOf(dialog, kIdcManagerName); }), UiDriver::Click(kIdOk)});
  EXPECT_EQ(afterTaken, u"Beta");
  EXPECT_EQ(afterEmpty, u"Beta");
  const std::vector<std::u16string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], u"A favorite named \"Alpha\" already exists and cannot be replaced. Choose another name.");
  EXPECT_EQ(boxes[1],
            u"Name must have from 1 to 32 characters, and only the characters allowed here (a name: letters, digits, "
            u"blanks, - . _). A double-byte character counts as two, so at most 32 single-byte "
            u"or 16 double-byte characters fit.");
  // Each refused name was put back when the field was left; the warning
  // took the focus from the button being pressed, so neither press moved
  // the line (as on Windows).
  EXPECT_EQ(Order(), (std::vector<WORD>{7, 6, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Read(7).name, u"Beta");
}

TEST_F(FavoritesManager, DeleteAsksAndIsStoredAtOnceEvenOnCancel) {
  SaveUser(u"Alpha", u"");
  SaveUser(u"Beta", u"");  // 7 Beta, 6 Alpha, 1, 2, 3, 4, 5
  SetNumber(kFidSelectedFavorite, 1);  // Alpha is selected on the main page
  const INT_PTR result = Run(
      1, {UiDriver::AnswerNextMessageBox(IDCANCEL), UiDriver::Click(kIdcManagerDelete),
          Look([&](HWND dialog) { EXPECT_EQ(Lines(dialog).size(), 7u); }),
          UiDriver::AnswerNextMessageBox(IDOK), UiDriver::Click(kIdcManagerDelete),
          Look([&](HWND dialog) {
            EXPECT_EQ(Lines(dialog).size(), 6u);
            // Favourite 1's line is selected and shown.
            EXPECT_EQ(SendDlgItemMessageW(dialog, kIdcManagerList, LB_GETCURSEL, 0, 0), 1);
            EXPECT_FALSE(On(dialog, kIdcManagerDelete));
            EXPECT_EQ(Order(), (std::vector<WORD>{7, 1, 2, 3, 4, 5}));
          }),
          UiDriver::Click(kIdCancel)});
  EXPECT_EQ(result, kActionCancel);
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>{kConfirmDelete, kConfirmDelete}));
  EXPECT_EQ(Order(), (std::vector<WORD>{7, 1, 2, 3, 4, 5}));
  // Gone from the store too: it does not come back when the list is read.
  EXPECT_FALSE(Read(6).read);
  ASSERT_EQ(EntryNames().size(), 6u);
  EXPECT_EQ(EntryNames().front(), u"Beta");
  // The deleted selection moves to favourite 1's position.
  EXPECT_EQ(Number(kFidSelectedFavorite), 1);
}

// Two favourites stored under one name (imported without the manager): the
// line whose name another bears is deleted like any other, and OK, refused
// while it is selected, says why instead of doing nothing.
TEST_F(FavoritesManager, ALineUnderAnotherLinesNameIsDeletedAndOkSaysWhyItWaits) {
  SaveUser(u"Dup", u"");
  SaveUser(u"Other", u"");  // 7 Other, 6 Dup, 1, 2, 3, 4, 5
  ASSERT_EQ(pd_WriteFavorite(printer_, model_, 7, nullptr, u"Dup", nullptr, nullptr), 1);
  lstrcpynW(static_cast<FavoriteEntry*>(uiu_ListDataAt(state_->entries, 0))->name, u"Dup", kEntryNameChars);
  std::size_t afterRefusal = 0, afterDelete = 0;
  bool nameFocused = false;
  const INT_PTR result = Run(
      0, {UiDriver::Click(kIdOk),
          Look([&](HWND dialog) {
            afterRefusal = Lines(dialog).size();
            nameFocused = GetFocus() == GetDlgItem(dialog, kIdcManagerName);
          }),
          UiDriver::AnswerNextMessageBox(IDOK), UiDriver::SelectItem(kIdcManagerList, 0),
          UiDriver::Click(kIdcManagerDelete), Look([&](HWND dialog) { afterDelete = Lines(dialog).size(); }),
          UiDriver::Click(kIdOk)});
  EXPECT_EQ(result, kActionOk);
  EXPECT_EQ(afterRefusal, 7u);
  EXPECT_TRUE(nameFocused);
  EXPECT_EQ(afterDelete, 6u);
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>{
                         u"A favorite named \"Dup\" already exists and cannot be replaced. Choose another name.",
                         kConfirmDelete}));
  EXPECT_EQ(Order(), (std::vector<WORD>{6, 1, 2, 3, 4, 5}));
  EXPECT_FALSE(Read(7).read);
  EXPECT_EQ(Read(6).name, u"Dup");
}

// OK stores the user favourites' names; a preset's stored name and comment
// are never written (its name, as the model gives it, is what finds it
// again: one written back through the name field's room could be cut), so
// every later list still finds it and the order list keeps every entry,
// session after session.
TEST_F(FavoritesManager, OkKeepsEveryPresetAndEveryEntryAcrossSessions) {
  SaveUser(u"A", u"");
  SaveUser(u"B", u"");
  SaveUser(u"C", u"");  // 8 C, 7 B, 6 A, 1, 2, 3, 4, 5
  auto fullName = [&](WORD n) {
    std::vector<std::uint8_t> settings(tarndm::kDriverDevmodeSize, 0);
    WCHAR name[tarndevmode::kPresetNameChars] = {};
    DWORD flag = 0;
    EXPECT_EQ(pd_ReadFavorite(printer_, model_, session_->current.devmode, session_->current.printerData, n,
                              settings.data(), name, tarndevmode::kPresetNameChars, nullptr, 0, &flag,
                              state_->maxFavorites),
              1);
    return std::u16string(name);
  };
  std::vector<std::u16string> presets;
  for (WORD n : {1, 2, 3, 4, 5}) presets.push_back(fullName(n));
  // Stored while the manager is open: an OK that wrote the preset's line
  // back would put the line's comment over it.
  Run(1, {UiDriver::AnswerNextMessageBox(IDOK), UiDriver::Click(kIdcManagerDelete),
          Look([&](HWND) {
            ASSERT_EQ(pd_WriteFavorite(printer_, model_, 5, nullptr, nullptr, u"stored meanwhile", nullptr), 1);
          }),
          UiDriver::Click(kIdOk)});
  EXPECT_EQ(Read(5).comment, u"stored meanwhile");
  EXPECT_EQ(Order(), (std::vector<WORD>{8, 6, 1, 2, 3, 4, 5}));
  Run(0, {UiDriver::Click(kIdOk)});
  EXPECT_EQ(Order(), (std::vector<WORD>{8, 6, 1, 2, 3, 4, 5}));
  for (WORD n : {1, 2, 3, 4, 5}) EXPECT_EQ(fullName(n), presets[n - 1]) << n;
}

TEST_F(FavoritesManager, SelectionIsRemappedAfterTwoDeletionsAndOk) {
  SaveUser(u"A", u"");
  SaveUser(u"B", u"");
  SaveUser(u"C", u"");  // 8 C, 7 B, 6 A, 1, 2, 3, 4, 5
  SetNumber(kFidSelectedFavorite, 4);  // favourite 2
  Run(1, {UiDriver::AnswerNextMessageBox(IDOK), UiDriver::Click(kIdcManagerDelete),  // B
          UiDriver::SelectItem(kIdcManagerList, 1), UiDriver::AnswerNextMessageBox(IDOK),
          UiDriver::Click(kIdcManagerDelete),  // A
          UiDriver::SelectItem(kIdcManagerList, 0), UiDriver::Click(kIdcManagerDown), UiDriver::Click(kIdOk)});
  EXPECT_EQ(Order(), (std::vector<WORD>{1, 8, 2, 3, 4, 5}));
  // Favourite 2 stays selected, now at position 2.
  EXPECT_EQ(Number(kFidSelectedFavorite), 2);
}

// Deletions are counted in the list as it was opened, whichever order they
// come in: the selection stays on its favourite.
TEST_F(FavoritesManager, SelectionFollowsItsFavouritePastDeletionsInAnyOrder) {
  SaveUser(u"A", u"");
  SaveUser(u"B", u"");
  SaveUser(u"C", u"");
  SaveUser(u"D", u"");  // 9 D, 8 C, 7 B, 6 A, 1, 2, 3, 4, 5
  SetNumber(kFidSelectedFavorite, 2);  // B
  Run(0, {UiDriver::SelectItem(kIdcManagerList, 1), UiDriver::AnswerNextMessageBox(IDOK),
          UiDriver::Click(kIdcManagerDelete),  // C: D, B, A, 1, 2, 3, 4, 5
          UiDriver::SelectItem(kIdcManagerList, 2), UiDriver::AnswerNextMessageBox(IDOK),
          UiDriver::Click(kIdcManagerDelete),  // A: D, B, 1, 2, 3, 4, 5
          UiDriver::Click(kIdOk)});
  EXPECT_EQ(Order(), (std::vector<WORD>{9, 7, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Number(kFidSelectedFavorite), 1);  // B, now second
}

TEST_F(FavoritesManager, CancelFromTheSheetMovesTheOpenersSelectionPastDeletions) {
  SaveUser(u"A", u"");
  SaveUser(u"B", u"");  // 7 B, 6 A, 1, 2, 3, 4, 5
  SetNumber(kFidSelectedFavorite, 3);  // favourite 2
  RunFromPage(0, {UiDriver::AnswerNextMessageBox(IDOK), UiDriver::Click(kIdcManagerDelete),
                  UiDriver::Click(kIdCancel)});
  EXPECT_EQ(Order(), (std::vector<WORD>{6, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Number(kFidSelectedFavorite), 2);
}

struct SelectionCase {
  const char* what;
  std::int32_t selected;
  std::vector<DWORD> deleted, entries, lines;
  bool keep;
  std::int32_t afterOk, afterCancel;
  bool changed;
};

TEST(FavoritesManagerSelection, OkAndCancelRemapTheSelection) {
  const SelectionCase cases[] = {
      {"untouched", 2, {}, {4, 1, 2}, {4, 1, 2}, false, 2, 2, false},
      {"deleted selection goes to favourite 1", 1, {1}, {5, 1, 2}, {5, 2, 1}, false, 2, 1, true},
      {"deleted above", 3, {0}, {1, 2, 3}, {3, 2, 1}, false, 0, 2, true},
      {"deleted below is not counted", 0, {2}, {4, 1}, {1, 4}, false, 1, 0, false},
      {"no favourite 1 keeps it", 0, {0}, {2}, {2}, false, 0, 0, true},
      {"past the list refused", 5, {}, {1, 2}, {1, 2}, false, -1, 5, false},
      {"past the list kept for kinds 3 and 4", 5, {}, {1, 2}, {1, 2}, true, 5, 5, false},
  };
  for (const SelectionCase& c : cases) {
    bool changed = !c.changed;
    EXPECT_EQ(SelectionAfterManagerOk(c.selected, c.deleted.data(), static_cast<std::int32_t>(c.deleted.size()),
                                      c.entries.data(), static_cast<std::int32_t>(c.entries.size()), c.lines.data(),
                                      static_cast<std::int32_t>(c.lines.size()), c.keep),
              c.afterOk)
        << c.what;
    EXPECT_EQ(SelectionAfterManagerCancel(c.selected, c.deleted.data(), static_cast<std::int32_t>(c.deleted.size()),
                                          c.entries.data(), static_cast<std::int32_t>(c.entries.size()), &changed),
              c.afterCancel)
        << c.what;
    EXPECT_EQ(changed, c.changed) << c.what;
  }
}

TEST_F(FavoritesManager, ExportProposesTheNameAndWritesTheFile) {
  SaveUser(u"Two sided", u"both sides", 1);
  tarnplat::StartRecordingFileDialogs();
  const std::u16string path = FilePath("two.fav");
  Run(0, {UiDriver::ChooseFile(path), UiDriver::Click(kIdcManagerExport), UiDriver::Click(kIdCancel)});
  const std::vector<tarnplat::FileDialogCall> calls = tarnplat::FileDialogLog();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].save);
  EXPECT_EQ(calls[0].initialFile, u"Two sided");
  EXPECT_EQ(calls[0].title, u"Export Favorite");
  const std::string text = tarn::testing::ReadTextFile(root_.path() + "/two.fav");
  EXPECT_NE(text.find("Sel Name=Two sided"), std::string::npos) << text;
  // The proposal is not left in the settings.
  EXPECT_EQ(Text(kFidExportFile), u"");
  EXPECT_TRUE(Boxes().empty());
}

// A held job's favourite with a document name (which two settings hold,
// one of them without a public number) is exported from the manager, the
// name in the file once, and no message blames the folder.
TEST_F(FavoritesManager, AStoredJobsFavouriteWithADocumentNameIsExported) {
  SetNumber(kFidJobType, kJobTypeSample);
  for (const auto& [id, value] : {std::pair<WORD, std::u16string>{kFidDocName, u"Report"}, {kFidJobUserId, u"bob"}}) {
    const WCHAR* text = value.c_str();
    ASSERT_EQ(fid_SetValue(id, session_->current.devmode, session_->current.printerData, tarndm::kTypeString,
                           static_cast<std::int32_t>((value.size() + 1) * sizeof(WCHAR)), &text),
              0);
  }
  SaveUser(u"Held report", u"");
  const std::u16string path = FilePath("held.fav");
  Run(0, {UiDriver::ChooseFile(path), UiDriver::Click(kIdcManagerExport), UiDriver::Click(kIdCancel)});
  for (const std::u16string& box : Boxes()) ADD_FAILURE() << tarn_ToUtf8(box);
  const std::string file = tarn::testing::ReadTextFile(root_.path() + "/held.fav");
  EXPECT_NE(file.find("String1=Report"), std::string::npos) << file;
  EXPECT_EQ(file.find("Report"), file.rfind("Report")) << file;
}

TEST_F(FavoritesManager, AFailedExportSaysSoAndLeavesNoFile) {
  SaveUser(u"Mine", u"");
  const std::u16string path = FilePath("missing-folder/mine.fav");
  Run(0, {UiDriver::ChooseFile(path), UiDriver::Click(kIdcManagerExport), UiDriver::Click(kIdCancel)});
  EXPECT_FALSE(std::filesystem::exists(root_.path() + "/missing-folder/mine.fav"));
  const std::vector<std::u16string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(path), std::u16string::npos);
}

TEST_F(FavoritesManager, ImportAddsALineKeptAtOkUnderItsTakenName) {
  SaveUser(u"Mine", u"kept", 1);
  const std::u16string path = FilePath("mine.fav");
  Run(0, {UiDriver::ChooseFile(path), UiDriver::Click(kIdcManagerExport), UiDriver::Click(kIdOk)});
  ASSERT_TRUE(std::filesystem::exists(root_.path() + "/mine.fav"));

  bool nameFocused = false;
  std::vector<std::u16string> lines;
  const INT_PTR result = Run(0, {UiDriver::ChooseFile(path), UiDriver::Click(kIdcManagerImport),
                                 Look([&](HWND dialog) {
                                   lines = Lines(dialog);
                                   nameFocused = GetFocus() == GetDlgItem(dialog, kIdcManagerName);
                                   EXPECT_EQ(SendDlgItemMessageW(dialog, kIdcManagerList, LB_GETCURSEL, 0, 0),
                                             static_cast<LRESULT>(lines.size()) - 1);
                                 }),
                                 UiDriver::TypeInto(kIdcManagerName, u"Mine again"), UiDriver::Click(kIdOk)});
  EXPECT_EQ(result, kActionOk);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines.back(), u"Mine");
  EXPECT_TRUE(nameFocused);
  const std::vector<std::u16string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], u"A favorite named \"Mine\" already exists and cannot be replaced. Choose another name.");
  EXPECT_EQ(Order(), (std::vector<WORD>{6, 1, 2, 3, 4, 5, 7}));
  const Stored imported = Read(7);
  EXPECT_EQ(imported.name, u"Mine again");
  EXPECT_EQ(imported.comment, u"kept");
  EXPECT_EQ(imported.flag, 1u);
  EXPECT_EQ(EntryNames().back(), u"Mine again");
}

TEST_F(FavoritesManager, CancelAfterImportLeavesNoStoredFavourite) {
  SaveUser(u"Mine", u"", 1);
  const std::u16string path = FilePath("mine.fav");
  Run(0, {UiDriver::ChooseFile(path), UiDriver::Click(kIdcManagerExport), UiDriver::Click(kIdOk)});
  Run(0, {UiDriver::ChooseFile(path), UiDriver::Click(kIdcManagerImport), UiDriver::Click(kIdCancel)});
  EXPECT_EQ(Order(), (std::vector<WORD>{6, 1, 2, 3, 4, 5}));
  EXPECT_FALSE(Read(7).read);
  EXPECT_EQ(pd_ReadFavoriteMarginCount(printer_, model_, 7), 0u);
}

TEST_F(FavoritesManager, DeletingAnImportedLineLeavesNoStoredFavourite) {
  SaveUser(u"Mine", u"", 1);
  const std::u16string path = FilePath("mine.fav");
  Run(0, {UiDriver::ChooseFile(path), UiDriver::Click(kIdcManagerExport), UiDriver::Click(kIdOk)});
  // The file's name is free again, so the import takes no warning.
  ASSERT_EQ(pd_WriteFavorite(printer_, model_, 6, nullptr, u"Renamed", nullptr, nullptr), 1);
  lstrcpynW(static_cast<FavoriteEntry*>(uiu_ListDataAt(state_->entries, 0))->name, u"Renamed", kEntryNameChars);
  Run(0, {UiDriver::ChooseFile(path), UiDriver::Click(kIdcManagerImport),
          Look([&](HWND) { EXPECT_TRUE(Read(7).read); }), UiDriver::SelectItem(kIdcManagerList, 6),
          UiDriver::AnswerNextMessageBox(IDOK), UiDriver::Click(kIdcManagerDelete),
          Look([&](HWND dialog) { EXPECT_EQ(Lines(dialog).size(), 6u); }), UiDriver::Click(kIdOk)});
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>{kConfirmDelete}));
  EXPECT_EQ(Order(), (std::vector<WORD>{6, 1, 2, 3, 4, 5}));
  EXPECT_FALSE(Read(7).read);
}

TEST_F(FavoritesManager, ARefusedImportSaysSoAndOffersTheDialogAgain) {
  const std::string other = root_.path() + "/other.fav";
  {
    std::ofstream out(other, std::ios::binary);
    out << "[Header]\r\nModel Name=Some Other Printer\r\nDRVVersion=1\r\nDDMVersion=1\r\nSel Name=X\r\n"
           "[Sel Comment]\r\nSize=1\r\nString1=\r\nNum=1\r\n";
  }
  tarnplat::StartRecordingFileDialogs();
  const std::u16string path(other.begin(), other.end());
  // A file name longer than the limit is refused before it is read.
  const std::u16string tooLong = FilePath(std::string(129, 'n') + ".fav");
  Run(0, {UiDriver::ChooseFile(path), UiDriver::ChooseFile(tooLong), UiDriver::CancelFileDialog(),
          UiDriver::Click(kIdcManagerImport),
          Look([&](HWND dialog) { EXPECT_EQ(Lines(dialog).size(), 5u); }), UiDriver::Click(kIdOk)});
  EXPECT_EQ(tarnplat::FileDialogLog().size(), 3u);
  const std::vector<std::u16string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find(path), std::u16string::npos);
  EXPECT_NE(boxes[1].find(tooLong), std::u16string::npos);
  // Each says what was wrong: the model of the file, the length of its name.
  EXPECT_NE(boxes[0].find(u"another printer model"), std::u16string::npos);
  EXPECT_EQ(boxes[0].find(u"too long"), std::u16string::npos);
  EXPECT_NE(boxes[1].find(u"too long"), std::u16string::npos);
  EXPECT_EQ(Order(), (std::vector<WORD>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(Read(6).read);
}

// --- the sheet's close ---------------------------------------------------------------------------

// What the sheet's close keeps is decided by how the sheet ended: OK (and an
// Apply before a Cancel) writes the applied settings and the margins in
// effect into favourite 2, the model's preset under that number; a Cancel,
// whose reset also ends the sheet's round, writes nothing. The flag the
// hook is handed is the one the sheet's own OK, Apply and Cancel left, as
// the plug-in hands it over when the sheet goes.
TEST_F(FavoritesManager, HowTheSheetEndsDecidesWhetherFavouriteTwoIsWritten) {
  constexpr WORD kCopies = 12, kPaperA4 = 9;
  const char16_t kModelKey[] = u"SOFTWARE\\Venspar\\Printers\\TQ820d\\";
  auto favouriteTwo = [&](DWORD* flag) {
    std::vector<std::uint8_t> out(tarndm::kDriverDevmodeSize, 0);
    EXPECT_EQ(pd_ReadFavorite(printer_, model_, session_->current.devmode, session_->current.printerData, 2,
                              out.data(), nullptr, 0, nullptr, 0, flag, fav_GetMaxFavorites(model_)),
              1);
    return out;
  };
  // A change the page reports, as its controls do: it wakes Apply.
  const auto changed = UiDriver::Do("report a change", [](HWND frame) {
    SendMessageW(frame, PSM_CHANGED, static_cast<WPARAM>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0)), 0);
    return true;
  });
  struct Case {
    const char* name;
    std::vector<UiDriver::Step> steps;
    int closeWith;
    std::int64_t copies;
    bool written;
  };
  const std::vector<Case> cases = {
      {"cancelled", {}, IDCANCEL, 4, false},
      {"applied, then cancelled", {changed, UiDriver::Click(IDC_PS_APPLYNOW)}, IDCANCEL, 6, true},
      {"OK", {}, IDOK, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD flag = 99;
    const std::vector<std::uint8_t> before = favouriteTwo(&flag);
    ASSERT_EQ(flag, 0u) << "favourite 2 is the model's preset";
    pd_DeleteFavoriteMargins(printer_, model_, 2);
    ASSERT_EQ(pd_ReadFavoriteMarginCount(printer_, model_, 2), 0u);
    // The settings the user changes, and margins of their own in effect.
    SetNumber(kCopies, c.copies);
    SetNumber(kFidUserMarginsInUse, 1);
    SetNumber(kFidMarginStore, 1);
    const LONG a4[4] = {100, 120, 60, 80};
    const auto orientation = static_cast<int>(Number(tarncore::fid::kOrientation));
    ASSERT_EQ(mrg_PutUserMargins(printer_, model_, kPaperA4, a4, kModelKey, orientation), 1);
    // A fresh sheet round, as each sheet starts one.
    sheet_.applied = 0;
    sheet_.applyDone = 0;
    sheet_.resultReported = 0;
    ASSERT_EQ(sheet_testing::RunPageInSheetOf(pg_GetResourceModule(), session_, IDD_FRAMEWORK_TEST_PAGE,
                                              PlainPageProc<kOpenerClass, kPageKindSheet>, u"Favorites", c.steps,
                                              c.closeWith),
              0u);
    GlobalFree(state_->treeSettings);
    state_->treeSettings = nullptr;
    state_ = nullptr;  // the hook destroys the state
    const int wrote = fav_SaveSheetSettingsOnClose(&sheet_, session_->current.devmode, session_->current.printerData,
                                                   sheet_.applied);
    EXPECT_EQ(pg_GetFavoritesState(&sheet_), nullptr);
    EXPECT_EQ(wrote, c.written ? 1 : 0);
    const std::vector<std::uint8_t> after = favouriteTwo(&flag);
    EXPECT_EQ(flag, 0u);
    if (c.written) {
      std::int64_t copies = 0;
      EXPECT_TRUE(fid_GetNumber(kCopies, const_cast<std::uint8_t*>(after.data()), nullptr, &copies));
      EXPECT_EQ(copies, c.copies);
      EXPECT_EQ(pd_ReadFavoriteMarginCount(printer_, model_, 2), 1u);
    } else {
      EXPECT_EQ(after, before) << "a cancelled sheet writes nothing";
      EXPECT_EQ(pd_ReadFavoriteMarginCount(printer_, model_, 2), 0u);
    }
    // The next sheet's state, as the next sheet makes it.
    ASSERT_EQ(fav_CreateFavoritesState(&sheet_), 1);
    state_ = static_cast<FavoritesState*>(pg_GetFavoritesState(&sheet_));
    ASSERT_EQ(fav_LoadEntries(printer_, model_, state_, session_->current.devmode, session_->current.printerData,
                              tarn::testing::kSamplePrinterName),
              1);
    state_->treeSettings = GlobalAlloc(GPTR, tarndm::kDriverDevmodeSize);
  }
}

}  // namespace manager_test
