// The save-favourite dialog opened as a modal dialog of the framework on the
// sample printer, with the UI driver typing and clicking, then the per-user
// favourite store checked.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tarncore/fid.h"
#include "tarndevmode/favorites.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnstore/pd_user.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/favorites_state.h"
#include "tarnui/keyed_list.h"
#include "tarnui/push_buttons.h"
#include "tarnui/save_favorite_dialog.h"
#include "tarnui/testing/model_sheet.h"
#include "tarnui/testing/page_in_sheet.h"
#include "sheet_test_page.h"

namespace {

using namespace tarnui;
using tarnplat::UiDriver;

// Setting id whose value marks which settings a favourite was saved from: the tests store 1 or 0
// and read it back through Read.
constexpr WORD kDuplex = 16;

// The expected messages are compared as whole strings, so a change of wording or of a limit in the
// dialog has to be repeated here.
const char16_t kPresetNameTaken[] =
    u"A favorite named \"Photo\" already exists and cannot be replaced. Choose another name.";
const char16_t kNameLength[] =
    u"Name must have from 1 to 32 characters, and only the characters allowed here (a name: letters, digits, "
    u"blanks, - . _). A double-byte character counts as two, so at most 32 single-byte or 16 "
    u"double-byte characters fit.";
const char16_t kCommentLength[] =
    u"Comment must have from 1 to 255 characters, and only the characters allowed here (a name: letters, digits, "
    u"blanks, - . _). A double-byte character counts as two, so at most 255 single-byte or "
    u"127 double-byte characters fit.";
// The 29 in the text is the maximum that the full-list test asserts on the state before it fills
// the list.
const char16_t kListFull[] =
    u"The favorite list is full: it holds at most 29. Delete one with the Edit button before you save another.";

// A sheet page whose one button opens the dialog, as the main page's save
// button does (the framework's test page, its defaults button rebound).
constexpr std::int32_t kOpenerClass = 30;
// RunFromPage clicks this id, so it has to be a button that the framework's test page template
// really holds.
constexpr int kIdcOpenSave = kIdDefaults;
// The click travels from the row to the action to this target and so to the dialog. The structures
// point at one another, which is why they are constants of the file and not locals of a test.
const ModalDialogTarget kSaveTarget = {&kSaveFavoriteDialog, 0, 0};
const PushButtonAction kOpenSave = {kActionModalDialog, &kSaveTarget};
const ControlRow kOpenerRows[] = {
    {kIdcOpenSave, 0, nullptr, kKindPushButton, nullptr, &kOpenSave, kNoControl, kNoControl, nullptr},
};
// The 1 is the number of rows in kOpenerRows and has to grow with that array.
const PageControls kOpenerControls = {kOpenerRows, 1, kTabHelpContext, nullptr, nullptr, 0};
// The class number ties three places together: this entry, the sheet opened in SetUp and the
// PlainPageProc instance in RunFromPage. If one differs, the page and its controls no longer
// belong together.
const WndInfo kOpenerEntry = {kOpenerClass, &kOpenerControls, nullptr};

// Fixture holding one open sheet session on the sample printer. A test changes session_ or state_,
// runs the dialog through Run or RunFromPage, then compares three views: the stored order and
// contents (Order, Read), the list in memory (EntryNames) and the messages shown (Boxes).
class SaveFavoriteDialog : public ::testing::Test {
 protected:
  // Opens the model sheet, swaps the printer handle for one with full access, then creates and
  // loads the favourites state. The order matters: the state is created from the sheet after it
  // has the new handle, and loading needs the state.
  void SetUp() override {
    ctl_InstallControlKit();
    sheet_testing::OpenModelSheet(driver_, tarn::testing::SampleModelSource(), "SF.DDD", "SFFAM.DDD",
                                  {kUnitMm, 1, kOpenerClass}, {&kOpenerEntry, &kSaveFavoriteEntry}, &model_, &printer_,
                                  &sheet_, &session_);
    // A fatal assertion inside OpenModelSheet returns from that function alone, so the failure has
    // to be looked for here before its results are used.
    if (HasFatalFailure()) return;
    // Set before the remaining assertions, so that TearDown still frees the session, the tables
    // and the context when one of them stops the setup.
    prepared_ = true;
    // The favourites live in the user's key of the queue, written with full access.
    ClosePrinter(printer_);
    PRINTER_DEFAULTSW full{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &printer_, &full));
    // The handle the sheet was opened with has just been closed; without this line the sheet would
    // keep a dead one.
    sheet_.printer = printer_;
    ASSERT_EQ(fav_CreateFavoritesState(&sheet_), 1);
    state_ = static_cast<FavoritesState*>(pg_GetFavoritesState(&sheet_));
    ASSERT_NE(state_, nullptr);
    // Fills the list in memory from the store. The tests count on five presets, numbered 1 to 5,
    // being there afterwards.
    ASSERT_EQ(fav_LoadEntries(printer_, model_, state_, session_->current.devmode, session_->current.printerData,
                              tarn::testing::kSamplePrinterName),
              1);
  }
  // The window model and the code page are reset even after a failed setup, because two tests
  // switch the code page to 932. The favourites state goes first among the sheet's parts, while
  // the sheet and its tables still exist.
  void TearDown() override {
    tarnplat::ResetWindowModel();
    tarn_SetAnsiCodePage(1252);
    if (prepared_) {
      fav_DestroyFavoritesState(&sheet_);
      itm_DestroySheetSession(&session_);
      pg_FreeSheetTables(sheet_.tables);
      ddd_CloseContext(model_);
      ClosePrinter(printer_);
      driver_.Remove();
    }
    ctl_UninstallControlKit();
  }

  // Opens the dialog over the session's settings and plays the steps; the
  // dialog's result (1 OK, 2 cancel).
  INT_PTR Run(std::vector<UiDriver::Step> steps) {
    UiDriver driver;
    // The steps are queued before the dialog opens because DialogBoxParamW does not return until
    // the dialog ends. The last step therefore has to close it.
    driver.Queue(std::move(steps));
    const INT_PTR result = DialogBoxParamW(pg_GetResourceModule(), MAKEINTRESOURCEW(kIddSaveFavorite), nullptr,
                                           fav_SaveFavoriteDialogProc, reinterpret_cast<LPARAM>(session_));
    for (const std::string& failure : driver.Failures()) ADD_FAILURE() << failure;
    // Steps left over mean that the dialog closed earlier than the test expected, which the result
    // alone would not show.
    EXPECT_EQ(driver.Pending(), 0u);
    return result;
  }
  // Opens the opener page in a property sheet, plays the steps (the first
  // opens the dialog) and closes the sheet with OK.
  void RunFromPage(std::vector<UiDriver::Step> steps) {
    // Puts the opener's click in front of the caller's steps, so those steps meet the dialog
    // already open and look the same as the ones given to Run.
    steps.insert(steps.begin(), UiDriver::Click(kIdcOpenSave));
    EXPECT_EQ(sheet_testing::RunPageInSheetOf(pg_GetResourceModule(), session_, IDD_FRAMEWORK_TEST_PAGE,
                                              PlainPageProc<kOpenerClass, kPageKindSheet>, u"Favorites",
                                              std::move(steps), IDOK),
              0u);
  }
  static UiDriver::Step Look(std::function<void(HWND)> look) {
    // The step reports success whatever `look` finds. Callers capture locals by reference and
    // compare them after Run has returned, when the dialog is gone.
    return UiDriver::Do("look", [look](HWND dialog) {
      look(dialog);
      return true;
    });
  }
  // The count of 299 includes the terminator, so a text comes back cut after 298 characters, still
  // above the longest comment of 255.
  static std::u16string TextOf(HWND dialog, int id) {
    WCHAR text[300] = {};
    GetDlgItemTextW(dialog, id, text, 299);
    return text;
  }
  // Texts in the order of the log, the newest last. The log keeps growing over several runs within
  // a test.
  std::vector<std::u16string> Boxes() const {
    std::vector<std::u16string> out;
    for (const auto& box : tarnplat::MessageBoxLog()) out.push_back(box.text);
    return out;
  }

  // Looks up the setting's type by its id and writes the session's current settings, the ones the
  // dialog saves. A failed assertion leaves this helper but not the test that called it.
  void SetNumber(WORD id, std::int64_t value) {
    ASSERT_EQ(fid_SetValueTypedV(session_->current.devmode, session_->current.printerData, id,
                                 sheet_testing::SettingType(session_, id), value),
              0)
        << id;
  }
  std::int64_t Number(WORD id) { return sheet_testing::SettingValue(session_, id); }

  // Reads the stored index into one slot per possible favourite and drops the zeros at the end.
  // With six favourites, 29 slots holding 6, 1, 2, 3, 4, 5 and 23 zeros come back as six numbers;
  // a zero between two numbers would stay and fail the comparison.
  std::vector<WORD> Order() {
    std::vector<WORD> order(static_cast<std::size_t>(state_->maxFavorites), 0);
    EXPECT_EQ(pd_ReadFavoriteIndex(printer_, model_, order.data(), state_->maxFavorites), 1);
    while (!order.empty() && order.back() == 0) order.pop_back();
    return order;
  }
  // The starting values 99 and -1 match no value a test expects, so a field that the read leaves
  // alone shows up as a failure.
  struct Stored {
    std::u16string name, comment;
    DWORD flag = 99;
    std::int64_t duplex = -1;
  };
  // Reads favourite n back from the store into a fresh settings buffer, not into the session, so
  // the result shows what was saved and not what is current. Note that n is the favourite's
  // number, not its place in the order.
  Stored Read(WORD n) {
    Stored out;
    std::vector<std::uint8_t> settings(tarndm::kDriverDevmodeSize, 0);
    WCHAR name[kSaveNameChars] = {};
    WCHAR comment[kFavoriteCommentChars] = {};
    EXPECT_EQ(pd_ReadFavorite(printer_, model_, session_->current.devmode, session_->current.printerData, n,
                              settings.data(), name, kSaveNameChars, comment, kFavoriteCommentChars, &out.flag,
                              state_->maxFavorites),
              1)
        << n;
    out.name = name;
    out.comment = comment;
    WORD type = sheet_testing::SettingType(session_, kDuplex);
    // The printer data is passed as null: the duplex value is taken from the devmode part alone.
    out.duplex = static_cast<std::int64_t>(fid_GetValueOfType(settings.data(), nullptr, kDuplex, type));
    return out;
  }
  // Names from the list in memory, in list order. Comparing them next to Order shows whether a
  // save updated both the store and the loaded state.
  std::vector<std::u16string> EntryNames() {
    std::vector<std::u16string> names;
    for (std::int32_t i = 0; i < itm_ListCount(state_->entries); ++i)
      names.push_back(static_cast<FavoriteEntry*>(uiu_ListDataAt(state_->entries, i))->name);
    return names;
  }

  // Members are built in the order declared, and driver_ is constructed from root_, so root_ has
  // to stay above it.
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

TEST_F(SaveFavoriteDialog, OkSavesTheSettingsFirstUnderTheTypedNameAndSelectsThem) {
  // Duplex, the selection and the modified mark all start away from the values checked at the end,
  // except duplex, which has to survive the trip to the store as 1.
  SetNumber(kDuplex, 1);
  SetNumber(kFidSelectedFavorite, 2);
  state_->modified = 1;
  // `listed` starts at -1 because 0 is the expected count; a look that did not run could not pass
  // for an empty list.
  LRESULT commentLimit = 0, listed = -1;
  const INT_PTR result =
      Run({Look([&](HWND dialog) {
             commentLimit = SendDlgItemMessageW(dialog, kIdcFavoriteComment, EM_GETLIMITTEXT, 0, 0);
             listed = SendDlgItemMessageW(dialog, kIdcFavoriteName, CB_GETCOUNT, 0, 0);
           }),
           UiDriver::TypeInto(kIdcFavoriteName, u"Mine"), UiDriver::TypeInto(kIdcFavoriteComment, u"two-sided"),
           UiDriver::Click(kIdOk)});
  EXPECT_EQ(result, kActionOk);
  EXPECT_EQ(commentLimit, kFavoriteCommentBytes);
  EXPECT_EQ(listed, 0);  // the presets are not offered for replacing
  // The presets hold 1 to 5, so the new favourite takes number 6, and it is put in front of them.
  EXPECT_EQ(Order(), (std::vector<WORD>{6, 1, 2, 3, 4, 5}));
  const Stored mine = Read(6);
  EXPECT_EQ(mine.name, u"Mine");
  EXPECT_EQ(mine.comment, u"two-sided");
  EXPECT_EQ(mine.flag, 1u);
  EXPECT_EQ(mine.duplex, 1);
  EXPECT_EQ(EntryNames().front(), u"Mine");
  EXPECT_EQ(state_->modified, 0);
  // The selection is a place in the list and no favourite's number: the new favourite is number 6
  // but stands first, at 0.
  EXPECT_EQ(Number(kFidSelectedFavorite), 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SaveFavoriteDialog, TheOpenerGetsTheNewSelectionOnlyWhenSaved) {
  SetNumber(kFidSelectedFavorite, 2);
  // The sheet itself is closed with OK although the dialog was cancelled, so a selection that the
  // dialog had passed on in spite of Cancel would show here as something other than 2.
  RunFromPage({UiDriver::TypeInto(kIdcFavoriteName, u"Kept out"), UiDriver::Click(kIdCancel)});
  EXPECT_EQ(Number(kFidSelectedFavorite), 2);
  EXPECT_EQ(Order(), (std::vector<WORD>{1, 2, 3, 4, 5}));
  // Runs on the same session as the cancelled attempt. The new favourite still gets number 6, so
  // that attempt used up no number.
  RunFromPage({UiDriver::TypeInto(kIdcFavoriteName, u"Taken"), UiDriver::Click(kIdOk)});
  EXPECT_EQ(Number(kFidSelectedFavorite), 0);
  EXPECT_EQ(Order(), (std::vector<WORD>{6, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Read(6).name, u"Taken");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SaveFavoriteDialog, CancelStoresNothingAndChecksNothing) {
  // Leaving the name for Cancel (button or Escape) checks nothing, even a
  // preset's name.
  for (const UiDriver::Step& cancel : {UiDriver::Click(kIdCancel), UiDriver::PressKey(VK_ESCAPE)}) {
    // The comment is typed first so that the name field has the focus when Cancel comes. "Photo"
    // is a preset's name, which would bring up a message if leaving the field were checked.
    const INT_PTR result = Run({UiDriver::TypeInto(kIdcFavoriteComment, u"x"),
                                UiDriver::TypeInto(kIdcFavoriteName, u"Photo"), cancel});
    EXPECT_EQ(result, kActionCancel) << cancel.what;
  }
  EXPECT_EQ(Order(), (std::vector<WORD>{1, 2, 3, 4, 5}));
  EXPECT_EQ(EntryNames().size(), 5u);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SaveFavoriteDialog, SavingUnderAUserFavouritesNameReplacesIt) {
  SetNumber(kDuplex, 1);
  // Saves with duplex 1 and, further down, again with duplex 0. Reading 0 from number 6 then
  // proves that the stored settings were overwritten.
  ASSERT_EQ(Run({UiDriver::TypeInto(kIdcFavoriteName, u"Mine"), UiDriver::Click(kIdOk)}), kActionOk);
  SetNumber(kDuplex, 0);
  std::u16string shownName;
  LRESULT listed = 0;
  std::u16string firstListed;
  // No name is typed in this run: OK takes the one the dialog opens with.
  ASSERT_EQ(Run({Look([&](HWND dialog) {
                   shownName = TextOf(dialog, kIdcFavoriteName);
                   listed = SendDlgItemMessageW(dialog, kIdcFavoriteName, CB_GETCOUNT, 0, 0);
                   WCHAR text[64] = {};
                   SendDlgItemMessageW(dialog, kIdcFavoriteName, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
                   firstListed = text;
                 }),
                 UiDriver::Click(kIdOk)}),
            kActionOk);
  EXPECT_EQ(shownName, u"Mine");  // the last accepted name comes back
  // One entry while the list in memory has six: the five presets are left out of the names
  // offered.
  EXPECT_EQ(listed, 1);
  EXPECT_EQ(firstListed, u"Mine");
  // Still six numbers, so the second save reused number 6 and did not add a seventh.
  EXPECT_EQ(Order(), (std::vector<WORD>{6, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Read(6).duplex, 0);
  EXPECT_EQ(EntryNames(), (std::vector<std::u16string>{u"Mine", u"Standard", u"Last used settings", u"Eco print",
                                                       u"Photo", u"Booklet on the finisher tray"}));
}

TEST_F(SaveFavoriteDialog, RefusedNamesAndCommentsAreReportedWhenTheFieldIsLeft) {
  // The field typed into, the text that is refused there and the message expected. The name cases
  // cover a preset's name, a character outside the allowed set and a text of blanks alone; the
  // comment is four characters long, so it is the accented letter that is refused and not the
  // length.
  struct Case {
    int field;
    std::u16string typed;
    std::u16string message;
  } const cases[] = {
      {kIdcFavoriteName, u"Photo", kPresetNameTaken},
      {kIdcFavoriteName, u"a/b", kNameLength},
      {kIdcFavoriteName, u"   ", kNameLength},
      {kIdcFavoriteComment, u"caf\u00e9", kCommentLength},
  };
  for (const Case& c : cases) {
    // The message log runs on through the cases, so each case looks at what it added and not at
    // the total.
    const std::size_t before = Boxes().size();
    // Gives both fields a last accepted text. A refused entry is replaced by it, which the check
    // on `shown` relies on.
    lstrcpyW(state_->saveName, u"Kept");
    lstrcpyW(state_->comment, u"old");
    std::u16string shown;
    bool focused = false;
    // Clicking the other field is what makes the tested one lose the focus and be checked.
    const int other = c.field == kIdcFavoriteName ? kIdcFavoriteComment : kIdcFavoriteName;
    const INT_PTR result = Run({UiDriver::TypeInto(c.field, c.typed), UiDriver::Click(other), Look([&](HWND dialog) {
                                  shown = TextOf(dialog, c.field);
                                  focused = GetFocus() == GetDlgItem(dialog, c.field);
                                }),
                                UiDriver::Click(kIdCancel)});
    EXPECT_EQ(result, kActionCancel);
    // Counted after the dialog has been cancelled as well, so the refusal gave one message and
    // Cancel added none.
    ASSERT_EQ(Boxes().size(), before + 1) << tarn_ToUtf8(c.typed);
    EXPECT_EQ(Boxes().back(), c.message);
    EXPECT_EQ(shown, c.field == kIdcFavoriteName ? u"Kept" : u"old");
    EXPECT_TRUE(focused);
  }
  EXPECT_EQ(Order(), (std::vector<WORD>{1, 2, 3, 4, 5}));
}

TEST_F(SaveFavoriteDialog, OkByTheKeyboardChecksTheNameStillBeingTyped) {
  std::u16string shown;
  bool focused = false;
  // Return is pressed with the focus still in the name field, so OK arrives without the field
  // having been left first.
  const INT_PTR result = Run({UiDriver::TypeInto(kIdcFavoriteName, u"Photo"), UiDriver::PressKey(VK_RETURN),
                              Look([&](HWND dialog) {
                                shown = TextOf(dialog, kIdcFavoriteName);
                                focused = GetFocus() == GetDlgItem(dialog, kIdcFavoriteName);
                              }),
                              UiDriver::Click(kIdCancel)});
  EXPECT_EQ(result, kActionCancel);
  // Exactly one message: the name is not reported a second time when the focus moves. The
  // assertion also guards the index below.
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], kPresetNameTaken);
  // No name was accepted earlier in this test, so the text that comes back is empty.
  EXPECT_EQ(shown, u"");
  EXPECT_TRUE(focused);
  EXPECT_EQ(Order(), (std::vector<WORD>{1, 2, 3, 4, 5}));
}

TEST_F(SaveFavoriteDialog, OkWithoutANameKeepsTheDialogOpen) {
  // Starts false, so a dialog that closed on OK, and with it the look that never ran, fails the
  // test.
  bool open = false;
  const INT_PTR result =
      Run({UiDriver::Click(kIdOk), Look([&](HWND dialog) { open = GetDlgItem(dialog, kIdcFavoriteName) != nullptr; }),
           UiDriver::Click(kIdCancel)});
  EXPECT_EQ(result, kActionCancel);
  EXPECT_TRUE(open);
  ASSERT_EQ(Boxes().size(), 1u);
  // An empty name has 0 characters, below the minimum of 1, and so gets the length message.
  EXPECT_EQ(Boxes()[0], kNameLength);
  EXPECT_EQ(Order(), (std::vector<WORD>{1, 2, 3, 4, 5}));
}

TEST_F(SaveFavoriteDialog, SixteenDoubleByteCharactersFillTheName) {
  // In code page 932 this character takes two bytes: sixteen make 32, the name's limit, and a
  // seventeenth would make 34. TearDown puts 1252 back.
  ASSERT_TRUE(tarn_SetAnsiCodePage(932));
  const std::u16string sixteen(16, u'\u3042');
  std::u16string afterSeventeen;
  ASSERT_EQ(Run({UiDriver::TypeInto(kIdcFavoriteName, sixteen + u"\u3042"),
                 Look([&](HWND dialog) { afterSeventeen = TextOf(dialog, kIdcFavoriteName); }),
                 UiDriver::Click(kIdOk)}),
            kActionOk);
  EXPECT_EQ(afterSeventeen, sixteen);
  EXPECT_EQ(Read(6).name, sixteen);
  // The extra character is dropped without a message, unlike a text refused on leaving the field.
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SaveFavoriteDialog, ACommentPastItsByteLimitIsTakenBack) {
  ASSERT_TRUE(tarn_SetAnsiCodePage(932));
  // 127 double-byte characters are 254 bytes; the 128th would make 256.
  const std::u16string fits(127, u'\u3042');
  std::u16string shown;
  // The character past the limit differs from the 127 before it, so the comparison shows that the
  // last one was dropped and not one further up. The name comes after it because OK needs one.
  ASSERT_EQ(Run({UiDriver::TypeInto(kIdcFavoriteComment, fits + u"\u3044"),
                 Look([&](HWND dialog) { shown = TextOf(dialog, kIdcFavoriteComment); }),
                 UiDriver::TypeInto(kIdcFavoriteName, u"Long"), UiDriver::Click(kIdOk)}),
            kActionOk);
  EXPECT_EQ(shown, fits);
  EXPECT_EQ(Read(6).comment, fits);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SaveFavoriteDialog, AFullListIsReportedWithItsMaximum) {
  ASSERT_EQ(state_->maxFavorites, 29);  // five presets + 24
  // Names run from "Fa" to "Fx". They have to differ, since saving under a user favourite's name
  // replaces it and the list would not fill. The saves bypass the dialog and take their name from
  // state_->saveName.
  for (int i = 0; i < 24; ++i) {
    const std::u16string name = u"F" + std::u16string(1, static_cast<char16_t>(u'a' + i));
    lstrcpyW(state_->saveName, name.c_str());
    ASSERT_EQ(fav_SaveFavorite(printer_, model_, state_, session_->current.devmode, session_->current.printerData),
              SaveResult::kSaved);
  }
  // "Fx" is still there from the loop, and the dialog would open showing it.
  lstrcpyW(state_->saveName, u"");
  bool open = false;
  const INT_PTR result =
      Run({UiDriver::TypeInto(kIdcFavoriteName, u"Extra"), UiDriver::Click(kIdOk),
           Look([&](HWND dialog) { open = GetFocus() == GetDlgItem(dialog, kIdcFavoriteName); }),
           UiDriver::Click(kIdCancel)});
  EXPECT_EQ(result, kActionCancel);
  EXPECT_TRUE(open);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], kListFull);
  // Still 29 in the store, and below in memory: the refused save changed neither.
  EXPECT_EQ(Order().size(), 29u);
  EXPECT_EQ(EntryNames().size(), 29u);
}

TEST_F(SaveFavoriteDialog, MarginsOfTheNumberGoWhenUserMarginsAreNotInUse) {
  // A favourite number's key outlives the favourite; stale margins under
  // the number the new favourite takes must not become its margins.
  const LONG margins[4] = {50, 60, 70, 80};
  // Plants margins under number 6, the number the first new favourite takes, together with a count
  // of 1, before that favourite exists.
  ASSERT_EQ(pd_WriteFavoriteMargin(printer_, model_, 6, 1, u"9", margins), 1);
  ASSERT_EQ(pd_WriteFavoriteMarginCount(printer_, model_, 6, 1), 1);
  SetNumber(kFidUserMarginsInUse, 0);
  ASSERT_EQ(Run({UiDriver::TypeInto(kIdcFavoriteName, u"NoMargins"), UiDriver::Click(kIdOk)}), kActionOk);
  EXPECT_EQ(Read(6).name, u"NoMargins");
  EXPECT_EQ(pd_ReadFavoriteMarginCount(printer_, model_, 6), 0u);
  HKEY key = nullptr;
  // The number's key can still be opened after the save; it is the margin value inside it that is
  // gone, so the read below returns 0.
  ASSERT_EQ(pd_OpenFavoriteMarginKey(printer_, model_, &key, 6), 1);
  LONG read[4] = {};
  EXPECT_EQ(pd_ReadMarginValue(printer_, key, u"9", 1, read), 0);
  RegCloseKey(key);
}

}  // namespace
