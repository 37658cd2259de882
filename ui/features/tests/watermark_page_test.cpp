// The watermark tab: its tables, and the page over the sample model driven
// as a user would: the stamp list, the synchronisation with the store when
// the page opens, deleting a stamp, the form overlay rows with and without
// the model's form overlays, and sending a stored form file to the printer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "feature_sheet.h"
#include "page_set_ids.h"
#include "tarncore/fid.h"
#include "tarncst/cst_services.h"
#include "tarndm/dm_core.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/snapshot.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winspool.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winuser.h"
#include "tarnstore/stamps.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/edit_format.h"
#include "tarnui/item_store.h"
#include "tarnui/plugin.h"
#include "tarnui/push_buttons.h"
#include "tarnui/advanced_page.h"
#include "tarnui/stamp_editor.h"
#include "tarnui/stamp_geometry.h"
#include "tarnui/stamp_preview.h"
#include "tarnui/stamp_sync.h"
#include "tarnui/testing/model_sheet.h"
#include "tarnui/watermark_page.h"
#include "watermark_ids.h"

namespace watermark_tests {

using namespace tarnui;
using tarnplat::UiDriver;

// Searches the page's control table from the top and returns the first row with this id, or
// nullptr when there is none. The pointer goes into the table itself, so two results can be
// compared for their position in it.
const ControlRow* FindRow(std::int32_t controlId) {
  const PageControls* controls = kWatermarkPageEntry.controls;
  for (std::int32_t i = 0; i < controls->rowCount; ++i)
    if (controls->rows[i].controlId == controlId) return &controls->rows[i];
  return nullptr;
}

// Follows a button row to the dialog it opens: row, PushButtonAction, ModalDialogTarget, dialog.
// Both casts go through untyped pointers, so the row kind must be checked before the first and the
// action code before the second. A null row is accepted, which lets the result of FindRow be
// passed straight in; a row that opens no modal dialog gives nullptr.
const PageTemplate* DialogOf(const ControlRow* row) {
  if (!row || row->kind != kKindPushButton || !row->extra) return nullptr;
  const auto* action = static_cast<const PushButtonAction*>(row->extra);
  if (action->action != kActionModalDialog || !action->target) return nullptr;
  return static_cast<const ModalDialogTarget*>(action->target)->dialog;
}

TEST(WatermarkTables, ButtonsOpenTheEditorsAndTheAnnotationDialog) {
  // New and Edit share a template and differ in the class: 18 and 19 both use 525, 50 and 51 both
  // use 526. Checking the template alone would not notice the two buttons of a pair being swapped.
  struct Case {
    std::int32_t control;
    std::int32_t dialogClass;
    std::uintptr_t templateId;
  } const cases[] = {
      {IDC_WMK_NEW_TEXT, 18, 525},   {IDC_WMK_EDIT_TEXT, 19, 525},    {IDC_WMK_NEW_BITMAP, 50, 526},
      {IDC_WMK_EDIT_BITMAP, 51, 526}, {IDC_WMK_ANNOTATIONS, 25, 536},
  };
  for (const Case& c : cases) {
    const PageTemplate* dialog = DialogOf(FindRow(c.control));
    ASSERT_NE(dialog, nullptr) << c.control;
    EXPECT_EQ(dialog->pageClass, c.dialogClass) << c.control;
    EXPECT_EQ(dialog->templateId, c.templateId) << c.control;
  }
  const PageTemplate* page = kWatermarkPageEntry.page;
  EXPECT_EQ(page->templateId, static_cast<std::uintptr_t>(IDD_WATERMARK_PAGE));
  EXPECT_EQ(page->procedure, &dlg_WatermarkPageProc);
  // The comparison depends on the order: the sub-entries must list the same five classes as the
  // cases above, in ascending order.
  std::vector<std::int32_t> subs;
  for (std::int32_t i = 0; i < page->subEntryCount; ++i) subs.push_back(page->subEntries[i]->pageClass);
  EXPECT_EQ(subs, (std::vector<std::int32_t>{18, 19, 25, 50, 51}));
  EXPECT_EQ(kWatermarkPageEntry.pageClass, PGC_WATERMARK);
  EXPECT_EQ(kWatermarkPageEntry.controls->helpContext, kTabHelpContext);
  // The list comes after the buttons whose visibility it decides.
  const ControlRow* list = FindRow(IDC_WMK_LIST);
  // Both pointers lie in the same rows array, so "less than" means "earlier in the table".
  for (std::int32_t id : {IDC_WMK_EDIT_TEXT, IDC_WMK_EDIT_BITMAP}) EXPECT_LT(FindRow(id), list) << id;
}

// --- the page --------------------------------------------------------------------------------------

constexpr const char* kSampleWord0 = "section 26 0x0045001E";
// Differs from kSampleWord0 in one bit, 0x0200 (0x001E becomes 0x021E in the low half).
// ModelSource swaps the two texts to give the model form overlays.
constexpr const char* kOverlayWord0 = "section 26 0x0045021E";

// Each test gets a fresh driver, model, printer and sheet session. Tests put the settings into
// session_->current and the stamps into the store first, then call Run to open the page over them,
// and check what the page's callbacks noted down.
class WatermarkPage : public ::testing::Test {
 protected:
  // The virtual hooks FormOverlays and Permission are read here and not in a constructor, so the
  // overrides of the derived fixtures take effect.
  void SetUp() override {
    ctl_InstallControlKit();
    // The constraint rules of the stamp buttons ask the stamp store.
    cst_InstallStoreServices();
    ASSERT_TRUE(ui_InstallPages());
    // The helper fills model_, printer_, sheet_ and session_. A fatal failure inside it returns
    // only from the helper, hence the HasFatalFailure check that follows; without it SetUp would
    // go on with null pointers.
    sheet_testing::OpenModelSheet(driver_, ModelSource(), "MAIN.DDD", "MAINFAM.DDD", {0, Permission(), PGC_WATERMARK},
                                  {&kWatermarkPageEntry}, &model_, &printer_, &sheet_, &session_);
    if (HasFatalFailure()) return;
    // From here on TearDown closes the sheet, even when one of the later assertions ends SetUp
    // early.
    prepared_ = true;
    // The stamp store is the user's: the sheet opens the printer with full access.
    ClosePrinter(printer_);
    PRINTER_DEFAULTSW full{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &printer_, &full));
    // sheet_ has its own printer field. It must follow the reopening, because the handle printer_
    // held before has just been closed.
    sheet_.printer = printer_;
    sheet_.printerName = tarn::testing::kSamplePrinterName;
  }
  // Also runs after a SetUp that failed, which is why closing the sheet depends on prepared_. The
  // windows go first, then the session they show, and last the store services and the control kit,
  // in the reverse order of their installation.
  void TearDown() override {
    tarnplat::ResetWindowModel();
    if (prepared_) {
      sheet_testing::CloseModelSheet(driver_, model_, printer_, &sheet_, &session_);
    }
    cst_RemoveStoreServices();
    ctl_UninstallControlKit();
  }
  // Whether the model is given form overlays. ModelSource asks while SetUp runs, so the answer
  // must not depend on anything SetUp has yet to fill.
  virtual bool FormOverlays() { return false; }
  virtual std::int32_t Permission() { return 1; }
  // Patches the sample model's text before it is loaded. When a text to be patched is not found
  // the result is an empty string, so a changed sample cannot quietly run as the unpatched model.
  std::string ModelSource() {
    std::string source = tarn::testing::SampleModelSource();
    // The form folder as a model describes a text setting: one value.
    const std::string folder = "record setting @s_formdir id 1829\n  name      \"Form folder\"\n";
    // The match takes in the line break at the end of the name line, so the inserted text becomes
    // the next line of the same record. Spacing counts: the search text must equal the sample's
    // lines exactly.
    const std::size_t record = source.find(folder);
    if (record == std::string::npos) return {};
    source.insert(record + folder.size(), "  list-kind 3\n");
    if (!FormOverlays()) return source;
    // Searched after the insertion above on purpose: the inserted line is 14 characters long, so a
    // position found earlier could be off by 14.
    const std::size_t at = source.find(kSampleWord0);
    if (at == std::string::npos) return {};
    source.replace(at, std::strlen(kSampleWord0), kOverlayWord0);
    return source;
  }

  // `close`: end with the sheet's Cancel. A step that ran a modal dialog
  // leaves the driver without its frame; the idle sheet then closes itself.
  void Run(std::vector<UiDriver::Step> steps, bool close = true) {
    feature_testing::RunResourcePage(session_, IDD_WATERMARK_PAGE, dlg_WatermarkPageProc, u"Watermark", std::move(steps),
                                     close ? IDCANCEL : 0);
  }
  // The callback runs with the page's window while the sheet is open. An ASSERT inside it leaves
  // just the lambda and not the test, so the tests mostly copy what they see into locals and check
  // them once Run has returned.
  static UiDriver::Step Look(std::function<void(HWND)> look) { return feature_testing::LookAtPage(std::move(look)); }
  // IsWindowVisible also asks for visible parents, so this is true just while the page itself is
  // shown.
  static bool Visible(HWND page, int id) { return IsWindowVisible(GetDlgItem(page, id)) != FALSE; }
  static bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }
  // Reads the list box as it stands at the moment of the call, in display order. LB_GETTEXT is
  // given no buffer size, so an entry must fit in 128 characters with its terminator. A count of
  // zero or an error (negative) gives an empty result.
  static std::vector<std::u16string> ListTexts(HWND page) {
    std::vector<std::u16string> out;
    const LRESULT count = SendDlgItemMessageW(page, IDC_WMK_LIST, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      WCHAR text[128] = {};
      SendDlgItemMessageW(page, IDC_WMK_LIST, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.emplace_back(text);
    }
    return out;
  }
  // Leaving the page: 0 when it may be left.
  static LONG_PTR KillActive(HWND page) {
    // The notice names the sheet, the page's parent, as its sender. The cast is needed because
    // PSN_KILLACTIVE is a negative number and the field is unsigned.
    NMHDR header{GetParent(page), 0, static_cast<UINT>(PSN_KILLACTIVE)};
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    // A dialog procedure hands back the result of a notification through DWLP_MSGRESULT; the
    // return value of SendMessageW does not carry it. Nonzero keeps the user on the page.
    return GetWindowLongPtrW(page, DWLP_MSGRESULT);
  }
  // Sends the click to the page directly, so the button's enabled state is not consulted here. The
  // call is synchronous: a message box or modal dialog the click opens has ended by the time it
  // returns, and the caller can read the outcome at once.
  static void Press(HWND page, int id) {
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
  }

  // Reads a text setting from the session's current settings. A failed read gives "?", which keeps
  // it apart from the empty string that stands for no stamp. The text is copied into the returned
  // string before the holder goes out of scope.
  std::u16string Text(WORD id) {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    if (fid_GetValue(id, session_->current.devmode, session_->current.printerData, &type, &size, &holder) != 0 ||
        !holder.Pointer())
      return u"?";
    return static_cast<const WCHAR*>(holder.Pointer());
  }
  // Writes to the session's current settings, the same ones Text reads. The size is in bytes with
  // the terminator, so "STORED" gives (6 + 1) * 2 = 14, and the value is passed as the address of
  // the text pointer.
  void SetText(WORD id, const std::u16string& text) {
    const char16_t* value = text.c_str();
    ASSERT_EQ(fid_SetValue(id, session_->current.devmode, session_->current.printerData, tarndm::kTypeString,
                           static_cast<std::int32_t>((text.size() + 1) * 2), &value),
              0);
  }
  // The names of the stamps in the store, in the order it lists them. A failed call gives an empty
  // vector, the same as an empty store, so tests that need a stamp assert that the result is not
  // empty.
  std::vector<std::u16string> StoredNames() {
    WCHAR names[2048] = {};
    int count = 0;
    DWORD bytes = sizeof names;
    std::vector<std::u16string> out;
    if (stm_ListStampNames(printer_, names, &count, &bytes, model_) != tarnstore::kStmDone) return out;
    // The buffer holds the names one after another, each with its terminator, and an empty name
    // ends the list. For "AB", "C" the pointer moves on by 3, then by 2, and then stands on the
    // closing zero.
    for (const WCHAR* p = names; *p; p += std::char_traits<char16_t>::length(p) + 1) out.emplace_back(p);
    return out;
  }
  // Stores a user text stamp made from the settings' stamp fields; with
  // `choose` the settings then carry it as their stamp, as stored.
  void StoreUserStamp(const std::u16string& name, const std::u16string& text, bool choose = false) {
    // The definition is first filled from the current settings, then its name and text are
    // replaced. The stamp's remaining fields therefore match the settings, which matters for the
    // comparison made when the page opens.
    tarnstore::StampDefinition stamp{};
    ASSERT_EQ(stp_BuildStampDefinition(nullptr, model_, session_->current.devmode, session_->current.printerData,
                                       &stamp),
              1);
    // lstrcpynW counts the terminator, so a name keeps at most kStampNameChars - 1 characters; a
    // longer one is cut and still terminated.
    lstrcpynW(stamp.record.name, name.c_str(), tarnstore::kStampNameChars);
    lstrcpynW(stamp.record.text, text.c_str(), tarnstore::kStampTextChars);
    ASSERT_EQ(stm_SaveStamp(printer_, &stamp, model_), tarnstore::kStmDone);
    // With these two fields set, settings and store agree on the stamp, so the page opens without
    // a synchronisation question. Tests that count message boxes rely on this.
    if (choose) {
      SetText(kFidStampName, name);
      SetText(kFidStampText, text);
    }
  }
  // The texts of the recorded message boxes. The log grows until it is reset, so a test that opens
  // the page several times clears it between rounds.
  std::vector<std::u16string> MessageTexts() {
    std::vector<std::u16string> out;
    for (const auto& box : tarnplat::MessageBoxLog()) out.push_back(box.text);
    return out;
  }
  // Gives the page module's own wording, so tests compare messages without repeating them. A
  // string that cannot be loaded gives an empty text, because the buffer starts zeroed.
  static std::u16string Resource(UINT id) {
    WCHAR text[512] = {};
    LoadStringW(pg_GetResourceModule(), id, text, 512);
    return text;
  }

  // The order of these members matters: driver_ is built from root_, so root_ must be declared
  // before it, and it is destroyed after it.
  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  tarn::testing::MessageBoxRecorder boxes_;
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  SheetState sheet_;
  SheetSession* session_ = nullptr;
  bool prepared_ = false;
};

// Opens the sheet with permission 0 where the base fixture passes 1; the rest of the set-up is the
// same.
class ReadOnlyPage : public WatermarkPage {
 protected:
  std::int32_t Permission() override { return 0; }
};

// A user who may not change settings: the rows and the list's label and the
// form group are disabled; the annotations button stays usable.
TEST_F(ReadOnlyPage, TheRowsAreDisabledButTheAnnotationsButton) {
  std::vector<int> enabled;
  bool annotations = false;
  Run({Look([&](HWND page) {
    for (int id : {IDC_WMK_LIST, IDC_WMK_LIST_LABEL, IDC_WMK_NEW_TEXT, IDC_WMK_DELETE, IDC_WMK_OPTION})
      if (Enabled(page, id)) enabled.push_back(id);
    annotations = Enabled(page, IDC_WMK_ANNOTATIONS);
  })});
  // The streamed text is evaluated when the expectation fails, so front() is called just when the
  // vector has an element. The other visibility tests below rely on the same.
  EXPECT_TRUE(enabled.empty()) << enabled.size() << " enabled, first " << enabled.front();
  EXPECT_TRUE(annotations);
}

class OverlayPage : public WatermarkPage {
 protected:
  bool FormOverlays() override { return true; }
};

// Shared by the two tests that follow, so that they ask for opposite results from the same
// controls. A control added to the form rows belongs here to be covered by both.
const std::vector<int> kFormControls = {IDC_WMK_FORM_GROUP,      IDC_WMK_FORM_NONE,  IDC_WMK_FORM_CREATE,
                                        IDC_WMK_FORM_OVERLAY,    IDC_WMK_FORM_PATH,  IDC_WMK_FORM_PATH_LABEL,
                                        IDC_WMK_FORM_BROWSE,     IDC_WMK_FORM_NOTE,  IDC_WMK_SUBMIT,
                                        IDC_WMK_SUBMIT_LABEL,    IDC_WMK_SUBMIT_NAME};

TEST_F(WatermarkPage, WithoutFormOverlaysNoFormControlIsVisible) {
  std::vector<int> visible;
  Run({Look([&](HWND page) {
    for (int id : kFormControls)
      if (Visible(page, id)) visible.push_back(id);
  })});
  EXPECT_TRUE(visible.empty()) << visible.size() << " visible, first " << visible.front();
}

TEST_F(OverlayPage, WithFormOverlaysTheFormControlsShow) {
  std::vector<int> hidden;
  Run({Look([&](HWND page) {
    for (int id : kFormControls)
      if (!Visible(page, id)) hidden.push_back(id);
  })});
  EXPECT_TRUE(hidden.empty()) << hidden.size() << " hidden, first " << hidden.front();
}

TEST_F(WatermarkPage, TheListShowsTheStoredStampsAndNoStampLeavesTheDisabledTextButton) {
  std::vector<std::u16string> shown;
  // Each flag starts at the opposite of what is expected below, so the test fails if the callback
  // never runs.
  bool textVisible = false, textEnabled = true, bitmapVisible = true;
  Run({Look([&](HWND page) {
    shown = ListTexts(page);
    textVisible = Visible(page, IDC_WMK_EDIT_TEXT);
    textEnabled = Enabled(page, IDC_WMK_EDIT_TEXT);
    bitmapVisible = Visible(page, IDC_WMK_EDIT_BITMAP);
  })});
  // Compared with what the store reports and not with fixed names. The assertion that follows
  // keeps the loop from passing just because there was nothing to compare.
  const std::vector<std::u16string> stored = StoredNames();
  ASSERT_FALSE(stored.empty());
  for (const std::u16string& name : stored)
    EXPECT_NE(std::find(shown.begin(), shown.end(), name), shown.end()) << std::string(name.begin(), name.end());
  EXPECT_TRUE(textVisible);
  EXPECT_FALSE(textEnabled);
  EXPECT_FALSE(bitmapVisible);
}

// Picks the list's entry `shown` as a user would.
void Choose(HWND page, const std::u16string& shown, bool* found) {
  *found = false;
  // Walks the list until an entry equals `shown` exactly and picks the first such entry. When none
  // does, the selection stays as it was and *found stays false.
  const LRESULT count = SendDlgItemMessageW(page, IDC_WMK_LIST, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    WCHAR text[128] = {};
    SendDlgItemMessageW(page, IDC_WMK_LIST, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    if (shown != text) continue;
    // LB_SETCURSEL moves the selection without notifying the parent, so the LBN_SELCHANGE a user's
    // click would cause is sent by hand. Without it the page would not load the chosen stamp.
    SendDlgItemMessageW(page, IDC_WMK_LIST, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_WMK_LIST, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, IDC_WMK_LIST)));
    *found = true;
    return;
  }
}

// A stored stamp, then "no stamp" (the entry after the names).
TEST_F(WatermarkPage, ChoosingAStampLoadsItAndNoStampLeavesOnlyTheDisabledTextButton) {
  // The ASSERTs in StoreUserStamp return from that helper alone. This wrapper is what stops the
  // test when storing failed.
  ASSERT_NO_FATAL_FAILURE(StoreUserStamp(u"Draft copy", u"DRAFT COPY"));
  struct Seen {
    bool found = false;
    std::u16string name, text;
    bool textVisible = false, textEnabled = false, bitmapVisible = true;
  } stamp, none;
  // Chooses first and reads afterwards. The page handles the selection inside the call to Choose,
  // so the settings and buttons read next already belong to the new entry.
  auto look = [&](HWND page, const std::u16string& entry, Seen* seen) {
    Choose(page, entry, &seen->found);
    seen->name = Text(kFidStampName);
    seen->text = Text(kFidStampText);
    seen->textVisible = Visible(page, IDC_WMK_EDIT_TEXT);
    seen->textEnabled = Enabled(page, IDC_WMK_EDIT_TEXT);
    seen->bitmapVisible = Visible(page, IDC_WMK_EDIT_BITMAP);
  };
  Run({Look([&](HWND page) {
    look(page, u"Draft copy", &stamp);
    look(page, Resource(426), &none);
  })});
  ASSERT_TRUE(stamp.found);
  EXPECT_EQ(stamp.name, u"Draft copy");
  EXPECT_EQ(stamp.text, u"DRAFT COPY");
  EXPECT_TRUE(stamp.textVisible);
  EXPECT_TRUE(stamp.textEnabled);
  EXPECT_FALSE(stamp.bitmapVisible);
  ASSERT_TRUE(none.found);
  EXPECT_EQ(none.name, u"");
  EXPECT_TRUE(none.textVisible);
  EXPECT_FALSE(none.textEnabled);
  EXPECT_FALSE(none.bitmapVisible);
}

// The settings' stamp against the store when the page opens: missing from
// the store (stored again, 430), differing from the stored one (429: OK
// keeps the settings' form, Cancel takes the stored one).
struct SyncCase {
  // One way settings and store can disagree, with the answer given and the expected outcome.
  // `what` becomes part of the test's name, so it may hold letters and digits only.
  const char* what;
  bool storedFirst;
  // Fills the store up to kMaxStamps first, so that a missing stamp cannot be stored again.
  bool storeFull;
  int answer;
  UINT message;
  const char16_t* textAfter;
  // Null means that the stamp must not be in the store afterwards.
  const char16_t* storedTextAfter;
};

class StampSyncAtOpening : public WatermarkPage, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(StampSyncAtOpening, AsksAndKeepsTheChosenForm) {
  const SyncCase& c = GetParam();
  const std::u16string name = u"Sync stamp";
  if (c.storedFirst) {
    ASSERT_NO_FATAL_FAILURE(StoreUserStamp(name, u"STORED"));
  }
  // n starts at the number of names already stored and counts up to the limit; when storeFull is
  // false the body never runs. The letter comes from n, so the fillers have different names: with
  // three names stored, the first is "Filler D".
  for (int n = static_cast<int>(StoredNames().size()); c.storeFull && n < tarnstore::kMaxStamps; ++n) {
    ASSERT_NO_FATAL_FAILURE(StoreUserStamp(u"Filler " + std::u16string(1, static_cast<char16_t>(u'A' + n)), u"F"));
  }
  // The settings carry the stamp in their own form.
  SetText(kFidStampName, name);
  // Differs from "STORED", so in the cases with storedFirst the two forms conflict, and the text
  // seen afterwards shows which one was kept.
  SetText(kFidStampText, u"SETTINGS");
  // Must be queued before Run, because the question comes up while the page opens, before the
  // first step is played.
  tarnplat::PushMessageBoxAnswer(c.answer);
  std::u16string textAfter;
  // The step does nothing but read: by then the page has opened and the answer has taken effect in
  // the settings.
  Run({Look([&](HWND) { textAfter = Text(kFidStampText); })});
  const std::vector<std::u16string> texts = MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], Resource(c.message));
  EXPECT_EQ(textAfter, c.textAfter);
  if (!c.storedTextAfter) {
    // Not stored and not storable: the settings have no stamp any more.
    EXPECT_EQ(stm_UserStampExists(printer_, name.c_str(), model_), tarnstore::kStmNotFound);
    return;
  }
  tarnstore::StampDefinition stored{};
  ASSERT_EQ(stm_ReadStamp(printer_, name.c_str(), &stored, false, model_), tarnstore::kStmDone);
  EXPECT_EQ(std::u16string(stored.record.text), c.storedTextAfter);
}

// In differsCancel, for example, the store has "STORED" and the settings "SETTINGS"; Cancel leaves
// "STORED" in both. With OK, in differsOk, both end as "SETTINGS".
INSTANTIATE_TEST_SUITE_P(Cases, StampSyncAtOpening,
                         ::testing::Values(SyncCase{"missing", false, false, IDOK, kIdsStampStoredAgain,
                                                    u"SETTINGS", u"SETTINGS"},
                                           SyncCase{"missingStoreFull", false, true, IDOK, kIdsStampDropped, u"",
                                                    nullptr},
                                           SyncCase{"differsOk", true, false, IDOK, kIdsStampDiffers, u"SETTINGS",
                                                    u"SETTINGS"},
                                           SyncCase{"differsCancel", true, false, IDCANCEL, kIdsStampDiffers,
                                                    u"STORED", u"STORED"}),
                         [](const ::testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.what); });

TEST_F(WatermarkPage, DeletingTheChosenUserStampClearsItAndRebuildsTheList) {
  // Stored and chosen alike, so opening the page asks nothing and the queued answer below is left
  // for the delete question.
  ASSERT_NO_FATAL_FAILURE(StoreUserStamp(u"Old memo", u"OLD MEMO", true));
  tarnplat::PushMessageBoxAnswer(IDOK);  // the delete question
  std::vector<std::u16string> before, after;
  bool bitmapVisible = true, textVisible = false, textEnabled = true;
  HWND focus = nullptr, list = nullptr;
  std::u16string name = u"?";
  bool deleteEnabled = false;
  Run({Look([&](HWND page) {
    before = ListTexts(page);
    deleteEnabled = Enabled(page, IDC_WMK_DELETE);
    Press(page, IDC_WMK_DELETE);
    after = ListTexts(page);
    bitmapVisible = Visible(page, IDC_WMK_EDIT_BITMAP);
    textVisible = Visible(page, IDC_WMK_EDIT_TEXT);
    textEnabled = Enabled(page, IDC_WMK_EDIT_TEXT);
    focus = GetFocus();
    list = GetDlgItem(page, IDC_WMK_LIST);
    name = Text(kFidStampName);
  })});
  EXPECT_TRUE(deleteEnabled);
  EXPECT_NE(std::find(before.begin(), before.end(), u"Old memo"), before.end());
  EXPECT_EQ(std::find(after.begin(), after.end(), u"Old memo"), after.end());
  // Exactly one entry went. The one is added to the smaller side because the sizes are unsigned
  // and a subtraction could wrap round.
  EXPECT_EQ(after.size() + 1, before.size());
  EXPECT_EQ(name, u"");
  EXPECT_EQ(stm_UserStampExists(printer_, u"Old memo", model_) == tarnstore::kStmDone, false);
  EXPECT_FALSE(bitmapVisible);
  EXPECT_TRUE(textVisible);
  EXPECT_FALSE(textEnabled);
  EXPECT_EQ(focus, list);
  const auto log = tarnplat::MessageBoxLog();
  // One box in all: the delete question, with no synchronisation message before it and no further
  // message after it.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].text.find(u"Old memo"), std::u16string::npos);
  // The question says what happens: a stamp goes now, and no dialog's
  // Cancel brings it back.
  EXPECT_NE(log[0].text.find(u"stamp"), std::u16string::npos);
  EXPECT_EQ(log[0].text.find(u"cancel this dialog"), std::u16string::npos);
}

TEST_F(WatermarkPage, CancelAtTheDeleteQuestionKeepsTheStamp) {
  ASSERT_NO_FATAL_FAILURE(StoreUserStamp(u"Keep me", u"KEEP", true));
  tarnplat::PushMessageBoxAnswer(IDCANCEL);
  // Starts empty so that the comparison with "Keep me" also fails when the callback never ran.
  std::u16string name;
  Run({Look([&](HWND page) {
    Press(page, IDC_WMK_DELETE);
    name = Text(kFidStampName);
  })});
  EXPECT_EQ(tarnplat::MessageBoxLog().size(), 1u);
  EXPECT_EQ(name, u"Keep me");
  EXPECT_EQ(stm_UserStampExists(printer_, u"Keep me", model_), tarnstore::kStmDone);
}

TEST_F(WatermarkPage, ABuiltinStampIsNeverDeleted) {
  const std::vector<std::u16string> stored = StoredNames();
  std::u16string builtin;
  // Takes the last built-in name the store lists; which one it is does not matter to the test.
  for (const std::u16string& name : stored)
    if (stm_IsBuiltinName(name.c_str())) builtin = name;
  ASSERT_FALSE(builtin.empty());
  std::u16string name;
  // A value the log would not reach here, so that a count of 0 shows that the callback ran to its
  // end.
  std::size_t boxes = 99;
  Run({Look([&](HWND page) {
    // The stamp is chosen through the page's own function and not by SetText, so that the settings
    // take over the stored definition. If this fails the lambda ends here and `boxes` stays at 99.
    ASSERT_EQ(stp_SelectStamp(builtin.c_str(), page, kSelectStampStored, model_, session_->current.devmode,
                              session_->current.printerData),
              kSelectStampDone);
    // Recording starts afresh here, so the count covers the press alone and not what opening the
    // page or choosing the stamp may have shown.
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    Press(page, IDC_WMK_DELETE);
    boxes = tarnplat::MessageBoxLog().size();
    name = Text(kFidStampName);
  })});
  EXPECT_EQ(boxes, 0u);
  EXPECT_EQ(name, builtin);
  const std::vector<std::u16string> after = StoredNames();
  EXPECT_NE(std::find(after.begin(), after.end(), builtin), after.end());
}

// The computer's fonts while a test runs, put back afterwards.
class InstalledFonts {
 public:
  // Saves the present list before replacing it. The first call, without a buffer, gives the number
  // of fonts and the second fills the vector; with no fonts the second is skipped. A constructor
  // cannot use ASSERT, so the outcome is kept for ok().
  explicit InstalledFonts(std::initializer_list<const char16_t*> families) {
    const ULONG n = tarn_GetInstalledFonts(nullptr, 0);
    saved_.resize(n);
    if (n) tarn_GetInstalledFonts(saved_.data(), n);
    std::vector<TarnInstalledFont> fonts;
    for (const char16_t* family : families) {
      TarnInstalledFont f{};
      lstrcpynW(f.family, family, LF_FACESIZE);
      lstrcpynW(f.style, u"Regular", LF_FACESIZE);
      f.fontType = TRUETYPE_FONTTYPE;
      fonts.push_back(f);
    }
    ok_ = tarn_SetInstalledFonts(fonts.data(), static_cast<ULONG>(fonts.size())) != FALSE;
  }
  // Runs also when a failed assertion ends the test early, so the next test finds the list as it
  // was. The object must outlive the use of the page.
  ~InstalledFonts() { tarn_SetInstalledFonts(saved_.data(), static_cast<ULONG>(saved_.size())); }
  bool ok() const { return ok_; }

 private:
  std::vector<TarnInstalledFont> saved_;
  bool ok_ = false;
};

TEST_F(WatermarkPage, TheFaceListsLiveWhileThePageIsActiveWithoutVerticalFaces) {
  // Given out of alphabetical order and with one "@" face, so the expected result, Alpha Serif
  // then Bravo Sans, shows both the sorting and the filtering.
  InstalledFonts installed({u"Bravo Sans", u"@Bravo Sans", u"Alpha Serif"});
  ASSERT_TRUE(installed.ok());
  std::vector<std::u16string> arrayFaces;
  std::vector<std::u16string> stampFaces, annotationFaces;
  // The count starts at -1, so the 0 expected later must have been written by the call made after
  // leaving.
  std::int32_t afterLeaving = -1;
  bool listsAfterLeaving = true;
  Run({Look([&](HWND page) {
    std::int32_t count = 0;
    // The names are copied into strings here, while the page is active, because the array is
    // expected to be gone after KillActive.
    const LOGFONTW* fonts = opt_GetStampFonts(&sheet_, &count);
    for (std::int32_t i = 0; fonts && i < count; ++i) arrayFaces.emplace_back(fonts[i].lfFaceName);
    CallContext context;
    pg_InitCallContext(&context, page, nullptr, PGC_WATERMARK, 0, kPageKindSheet);
    for (auto [id, out] : {std::pair{kFidStampFace, &stampFaces}, std::pair{kFidAnnotationFont, &annotationFaces}}) {
      // Looks the list up in the cache for this page's context; null means that none is held. The
      // same context is used again after leaving, so a null then means that the list was dropped.
      const OptionList* list = itm_GetCachedOptionList(&context, id);
      ASSERT_NE(list, nullptr) << id;
      for (std::int32_t i = 0; i < list->count; ++i)
        if (list->entries[i].text) out->emplace_back(list->entries[i].text);
    }
    EXPECT_EQ(KillActive(page), 0);
    opt_GetStampFonts(&sheet_, &afterLeaving);
    listsAfterLeaving = itm_GetCachedOptionList(&context, kFidStampFace) != nullptr ||
                        itm_GetCachedOptionList(&context, kFidAnnotationFont) != nullptr;
  })});
  // The computer's faces in the order the system lists them (by name),
  // vertical ones left out; the model's device fonts after them.
  EXPECT_EQ(arrayFaces, (std::vector<std::u16string>{u"Alpha Serif", u"Bravo Sans"}));
  // "At least two", because the model's device fonts may follow the computer's faces.
  ASSERT_GE(stampFaces.size(), 2u);
  EXPECT_EQ(stampFaces[0], u"Alpha Serif");
  EXPECT_EQ(stampFaces[1], u"Bravo Sans");
  EXPECT_EQ(stampFaces, annotationFaces);
  for (const std::u16string& face : stampFaces) EXPECT_NE(face.front(), u'@');
  EXPECT_EQ(afterLeaving, 0);
  EXPECT_FALSE(listsAfterLeaving);
}

// Each button opens its dialog over the page (closed here with Escape); the
// editors' buttons take the stamp list again from the store afterwards, so a
// stamp the editor stored shows at once.
TEST_F(WatermarkPage, ButtonsOpenTheirDialogsAndTheListFollowsTheStore) {
  // Checks the templates first, so that a missing resource is reported by its number and not as a
  // dialog that failed to open.
  for (std::uintptr_t id : {kNewTextStampDialog.templateId, kNewBitmapStampDialog.templateId,
                            kAnnotationDialogTemplate.templateId}) {
    ASSERT_NE(FindResourceW(pg_GetResourceModule(), MAKEINTRESOURCEW(id), reinterpret_cast<LPCWSTR>(RT_DIALOG)),
              nullptr)
        << "dialog template " << id;
  }
  ASSERT_NO_FATAL_FAILURE(StoreUserStamp(u"Text one", u"TEXT ONE"));
  struct Case {
    int button;
    const char16_t* storedMeanwhile;  // null: the dialog stores nothing
  } const cases[] = {
      {IDC_WMK_NEW_TEXT, u"Added text"},
      {IDC_WMK_EDIT_TEXT, u"Edited text"},
      {IDC_WMK_NEW_BITMAP, u"Added picture"},
      {IDC_WMK_ANNOTATIONS, nullptr},
      // A double click on the list opens the editor of the chosen stamp's kind.
      {IDC_WMK_LIST, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // The sheet closed by itself last time: its settings went back.
    SetText(kFidStampName, u"Text one");
    SetText(kFidStampText, u"TEXT ONE");
    bool opened = false;
    std::vector<std::u16string> after;
    HWND sheetPage = nullptr;
    // The press does not return while the dialog is open. The driver plays the two later steps
    // inside it, storing a stamp and pressing Escape; then the press returns and this step goes on
    // to read the list, which must already show the new name.
    Run({Look([&](HWND page) {
           sheetPage = page;
           if (c.button == IDC_WMK_LIST) {
             SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_WMK_LIST, LBN_DBLCLK),
                          reinterpret_cast<LPARAM>(GetDlgItem(page, IDC_WMK_LIST)));
           } else {
             Press(page, c.button);
             after = ListTexts(page);
           }
         }),
         // Played inside the dialog the press opened.
         UiDriver::Do("in the dialog",
                      [&](HWND dialog) {
                        // If no dialog had opened, the step would get no window or the sheet
                        // itself, the page's parent. Both leave `opened` false.
                        opened = dialog != nullptr && dialog != GetParent(sheetPage);
                        if (c.storedMeanwhile) StoreUserStamp(c.storedMeanwhile, u"NEW");
                        return true;
                      }),
         UiDriver::PressKey(VK_ESCAPE)},
        false);
    EXPECT_TRUE(opened);
    if (c.storedMeanwhile) {
      EXPECT_NE(std::find(after.begin(), after.end(), c.storedMeanwhile), after.end());
    }
  }
}

// The form name is the part after the last backslash: 1 to 8 characters, or
// a bare name of at most 8.
TEST_F(OverlayPage, AFormNameThatIsTooLongOrEmptyKeepsTheUserOnThePage) {
  // Two of the typed names are exactly 8 characters long and two have 9, so the limit is tested on
  // both sides, with and without a folder. The path ending in a backslash leaves a name of length
  // 0.
  struct Case {
    const char16_t* typed;
    bool leaves;
  } const cases[] = {
      {u"C:\\forms\\ABCDEFGH", true},
      {u"LETTERHD", true},
      {u"C:\\forms\\ABCDEFGHI", false},
      {u"C:\\forms\\", false},
      {u"ABCDEFGHI", false},
  };
  for (const Case& c : cases) {
    const std::string what(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed));
    SCOPED_TRACE(what);
    // The log would otherwise carry the messages of the earlier cases over, and texts[0] would
    // belong to one of them.
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    LONG_PTR refused = -1;
    HWND focus = nullptr, edit = nullptr;
    Run({Look([&](HWND page) {
      edit = GetDlgItem(page, IDC_WMK_FORM_PATH);
      SetFocus(edit);
      SetWindowTextW(edit, c.typed);
      // Sent explicitly, so the page takes the typed text into account whether or not setting the
      // window text has already notified it. This must come before KillActive, which checks the
      // name.
      SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_WMK_FORM_PATH, EN_CHANGE), reinterpret_cast<LPARAM>(edit));
      refused = KillActive(page);
      focus = GetFocus();
    })});
    const std::vector<std::u16string> texts = MessageTexts();
    if (c.leaves) {
      EXPECT_EQ(refused, 0);
      EXPECT_TRUE(texts.empty());
    } else {
      EXPECT_NE(refused, 0);
      ASSERT_FALSE(texts.empty());
      EXPECT_EQ(texts[0], Resource(kIdsBadFileName));
      EXPECT_EQ(focus, edit);
    }
  }
}

// The page's preview is smaller than the paper picture: it shows the whole
// paper reduced, with the stamp's text inside it, never cut at the control's
// edges.
TEST_F(WatermarkPage, ThePreviewShowsTheWholePaperAndItsStampReduced) {
  // A colour that does not occur in a plain white paper. Pixels are compared exactly, so edge
  // pixels blended with the background do not count as ink, in the preview or in the direct
  // drawing it is compared with.
  const COLORREF ink = RGB(200, 0, 0);
  SetText(kFidStampName, u"Shown");
  SetText(kFidStampText, u"CONFIDENTIAL");
  SetText(kFidStampBitmapPath, u"");
  const std::pair<WORD, std::int64_t> numbers[] = {
      {kFidStampColour, ink},  {kFidStampTransparent, 0}, {kFidStampFrame, 0},
      {kFidStampRepeat, 0},    {kFidStampAlignment, kAlignCentre | kAlignMiddle},
      {kFidStampAngle, 450},   {kFidStampSize, -72},      {tarndraw::fid::kOrientation, 1}};
  // The settings have different numeric types, so the type is looked up for each id and the value
  // is passed with it.
  for (const auto& [id, value] : numbers)
    ASSERT_EQ(fid_SetValueTypedV(session_->current.devmode, session_->current.printerData, id,
                                 sheet_testing::SettingType(session_, id), value),
              0)
        << id;
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;
  bool drawn = false;
  LOGFONTW font{};
  std::int64_t resolution = 0;
  // Draws into a white picture of the control's size; its pixels.
  const auto picture = [&](const std::function<void(HDC)>& draw) {
    // width and height are captured by reference, so they must be set before the first call. The
    // negative height makes the bitmap's rows run from top to bottom.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, target);
    PatBlt(dc, 0, 0, width, height, WHITENESS);
    draw(dc);
    std::vector<COLORREF> out;
    // Collected row by row, so the pixel at (x, y) is at index y * width + x, as boxOf expects.
    // The mask leaves just the three colour bytes.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out.push_back(GetPixel(dc, x, y) & 0xFFFFFF);
    // GDI does not delete a bitmap that is still selected into a device context, so the old one
    // goes back first.
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    return out;
  };
  Run({Look([&](HWND page) {
    HWND control = GetDlgItem(page, IDC_WMK_PREVIEW);
    RECT client{};
    GetClientRect(control, &client);
    width = client.right;
    height = client.bottom;
    pixels = picture([&](HDC dc) { drawn = stp_DrawStampPreview(control, dc); });
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    if (fid_GetValue(kFidStampFont, session_->current.devmode, session_->current.printerData, &type, &size,
                     &holder) == tarndm::kDmaOk && holder.Pointer())
      std::memcpy(&font, holder.Pointer(), sizeof font);
    resolution = fid_GetEffectiveInt(session_->current.devmode, session_->current.printerData,
                                     tarndraw::fid::kResolution);
  })});
  ASSERT_TRUE(drawn);
  // The control is smaller than the paper picture, as the page lays it out.
  ASSERT_LT(width, kPreviewPaperWidth + 2 * kPreviewPaperFrame);
  // The smallest rectangle round the pixels of one colour. It starts inside out, so the first hit
  // sets all four sides; right and bottom lie one past the last pixel. A single hit at (5, 7)
  // gives {5, 7, 6, 8}. With no hit the count is 0 and the rectangle has no meaning.
  auto boxOf = [&](COLORREF colour, int* count) {
    RECT box{width, height, 0, 0};
    *count = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (pixels[static_cast<std::size_t>(y * width + x)] == colour) {
          ++*count;
          box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                     std::max<LONG>(box.bottom, y + 1)};
        }
    return box;
  };
  int white = 0, text = 0;
  // The picture starts all white, so the margins expected below also require that the preview
  // paints the area round the paper in another colour.
  const RECT paper = boxOf(RGB(255, 255, 255), &white);
  const RECT stamp = boxOf(ink, &text);
  // The paper lies inside the control with room round it, in its proportions.
  EXPECT_GT(paper.left, 0);
  EXPECT_GT(paper.top, 0);
  EXPECT_LT(paper.right, width);
  EXPECT_LT(paper.bottom, height);
  EXPECT_NEAR(static_cast<double>(paper.bottom - paper.top) / (paper.right - paper.left),
              static_cast<double>(kPreviewPaperLength) / kPreviewPaperWidth, 0.1);
  // The whole text shows on it.
  ASSERT_GT(text, 20);
  EXPECT_GE(stamp.left, paper.left);
  EXPECT_GE(stamp.top, paper.top);
  EXPECT_LE(stamp.right, paper.right);
  EXPECT_LE(stamp.bottom, paper.bottom);

  // The letters are made at the reduced size, not thinned out of a larger
  // drawing: the stamp has as much ink as the same text drawn directly with
  // the font at the preview's scale, reduced as the paper is (72 points at
  // the printer's resolution, 106 preview units for the 202 mm printable width).
  ASSERT_GT(resolution, 0);
  const double reduced = static_cast<double>(paper.right - paper.left) / kPreviewPaperWidth;
  // Preview pixels for each printer dot: the paper's width in pixels over the dots in the
  // printable width. At 600 dots per inch 202 mm are about 4772 dots; with a paper 53 pixels wide
  // that gives about 0.0111, so 72 points, or 600 dots, come to 6.7, rounded to 7.
  const double unitsPerDot = reduced * kPreviewPaperWidth / (resolution * kPreviewPrintableMm / kMmPerInch);
  LOGFONTW lf = font;
  // A negative height asks for the height of the characters and not of the whole cell.
  // kPreviewMinTextHeight is the lower bound, so that a strongly reduced text does not vanish.
  lf.lfHeight = -std::max<LONG>(kPreviewMinTextHeight, std::lround(72.0 * resolution / 72 * unitsPerDot));
  lf.lfWidth = 0;
  // In tenths of a degree: 450 is 45 degrees, the same number as the angle set in the stamp's
  // settings.
  lf.lfEscapement = lf.lfOrientation = 450;
  const std::vector<COLORREF> direct = picture([&](HDC dc) {
    HFONT made = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, made);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ink);
    // Starts low on the left, because at 45 degrees the text climbs to the upper right and has to
    // stay inside the picture. 12 is the number of characters in the word.
    TextOutW(dc, width / 4, height * 3 / 4, u"CONFIDENTIAL", 12);
    SelectObject(dc, old);
    DeleteObject(made);
  });
  const auto inked = std::count(direct.begin(), direct.end(), ink);
  ASSERT_GT(inked, 20);
  // Three percent either way: with 200 inked pixels the preview may have 194 to 206.
  EXPECT_NEAR(static_cast<double>(text), static_cast<double>(inked), 0.03 * static_cast<double>(inked));
}

// The page as people see it, with a user stamp chosen and the form rows:
// drawn in full, and written as a PNG into $TARN_UI_PICTURES when set.
TEST_F(OverlayPage, ThePageDrawsWithItsRows) {
  ASSERT_NO_FATAL_FAILURE(StoreUserStamp(u"Draft copy", u"DRAFT COPY", true));
  SetText(tarndraw::fid::kFormFile, u"C:\\forms\\LETTERHD");
  SetText(kFidStoredFileName, u"letter");
  tarnplat::Picture picture;
  bool drawn = false;
  RECT frame{};
  // A plain Do step is handed the sheet's window where Look hands over the page, so the picture
  // takes in the frame and buttons too.
  Run({UiDriver::Do("picture", [&](HWND sheet) {
    drawn = tarnplat::DrawWindow(sheet, &picture);
    GetWindowRect(sheet, &frame);
    if (const char* dir = std::getenv("TARN_UI_PICTURES")) {
      EXPECT_TRUE(tarnplat::WriteWindowPng(sheet, std::string(dir) + "/watermark-page-form-overlay.png"));
    }
    return true;
  })});
  ASSERT_TRUE(drawn);
  EXPECT_EQ(picture.width, frame.right - frame.left);
  EXPECT_EQ(picture.height, frame.bottom - frame.top);
  // Three bytes a pixel with no padding between rows: 10 by 4 pixels make 120 bytes. The first
  // factor is widened so that the product is not computed as an int.
  EXPECT_EQ(picture.rgb.size(), static_cast<std::size_t>(picture.width) * picture.height * 3);
}

TEST_F(OverlayPage, SendingAStoredFileWritesItIntoANewJob) {
  const std::string uel = "\x1B%-12345X";
  const std::string data = "page data \x01\x02\x03";
  // Three parts: the file's own header, the page data, and a tail with the job information. The
  // checks at the end expect the header to be replaced and the other two to arrive unchanged.
  const std::string file = uel + "@PJL SET OLDHEADER=1\r\n@PJL ENTER LANGUAGE=PCLXL\r\n" + data + uel +
                           "@PJL COMMENT QVJOBINFO BEGIN\n@PJL COMMENT QVJOBINFO END\n@PJL EOJ\n";
  std::string host;
  ASSERT_TRUE(tarn_MapPath(u"C:\\forms\\letter.xlf", host));
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // page finds a complete file. Binary mode keeps the bytes and line ends as written.
  std::ofstream(host, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
  // Folder and name are separate settings; together with the extension ".xlf" they lead to the
  // file just written.
  SetText(tarndraw::fid::kFormFile, u"C:\\forms");
  SetText(kFidStoredFileName, u"letter");
  const auto before = tarnplat::SpoolJobIds(tarn::testing::kSamplePrinterName);
  std::u16string shownName;
  HCURSOR cursorBefore = nullptr, cursorAfter = nullptr;
  Run({Look([&](HWND page) {
    WCHAR text[32] = {};
    GetDlgItemTextW(page, IDC_WMK_SUBMIT_NAME, text, 32);
    shownName = text;
    // Sets a known cursor before the press, so that comparing the handles afterwards shows whether
    // it was put back. The check against null keeps the comparison from passing with no cursor at
    // all.
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    cursorBefore = GetCursor();
    Press(page, IDC_WMK_SUBMIT);
    cursorAfter = GetCursor();
  })});
  EXPECT_EQ(shownName, u"letter");
  ASSERT_NE(cursorBefore, nullptr);
  EXPECT_EQ(cursorAfter, cursorBefore);  // the wait cursor went again
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
  const auto after = tarnplat::SpoolJobIds(tarn::testing::kSamplePrinterName);
  // Exactly one job was added; the last id in the list is then read as the new one.
  ASSERT_EQ(after.size(), before.size() + 1);
  tarnplat::SpoolJob job;
  ASSERT_TRUE(tarnplat::ReadSpoolJob(after.back(), &job));
  EXPECT_EQ(job.document, u"letter.xlf");
  EXPECT_EQ(job.state, tarnplat::SpoolJob::State::kComplete);
  const std::vector<BYTE> bytes = tarnplat::SpoolJobBytes(after.back());
  const std::string sent(bytes.begin(), bytes.end());
  // A fresh header, then the file's own data to its end (the model wants
  // the job-information tail as it is).
  EXPECT_NE(sent.find(data), std::string::npos);
  // Compares the end of what was sent with the file from its data onwards. The min keeps the
  // unsigned subtraction from wrapping when less was sent than expected; the comparison then fails
  // as it should.
  EXPECT_EQ(sent.substr(sent.size() - std::min(sent.size(), file.size() - file.find(data))),
            file.substr(file.find(data)));
  // The file's own header line must no longer stand directly before the data.
  EXPECT_EQ(sent.find("@PJL ENTER LANGUAGE=PCLXL\r\n" + data), std::string::npos);
}

// The settings name a file that this test does not create. One message is expected, and the number
// of jobs must be the same as before, so a job begun before the file was found missing would show.
TEST_F(OverlayPage, AStoredFileThatIsMissingIsReportedAndNoJobIsLeft) {
  SetText(tarndraw::fid::kFormFile, u"C:\\forms");
  SetText(kFidStoredFileName, u"nofile");
  const auto before = tarnplat::SpoolJobIds(tarn::testing::kSamplePrinterName);
  Run({Look([&](HWND page) { Press(page, IDC_WMK_SUBMIT); })});
  const std::vector<std::u16string> texts = MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], Resource(kIdsStoredFileMissing));
  EXPECT_EQ(tarnplat::SpoolJobIds(tarn::testing::kSamplePrinterName).size(), before.size());
}

// An empty name is not treated as a missing file: the press does nothing, with neither a message
// nor a job.
TEST_F(OverlayPage, WithoutAStoredFileNameNothingIsSent) {
  SetText(kFidStoredFileName, u"");
  const auto before = tarnplat::SpoolJobIds(tarn::testing::kSamplePrinterName);
  Run({Look([&](HWND page) { Press(page, IDC_WMK_SUBMIT); })});
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
  EXPECT_EQ(tarnplat::SpoolJobIds(tarn::testing::kSamplePrinterName).size(), before.size());
}

}  // namespace watermark_tests
