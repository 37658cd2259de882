// The item store and the resolution on a page of the window model: a
// sheet session over the sample model (with a number setting that has a
// range), the page's rows bound to settings, and the UI driver acting as the
// user. Message boxes are answered by script and recorded.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "res/items_test_ids.h"
#include "tarncore/fid.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnui/item_resolution.h"
#include "tarnui/item_store.h"
#include "tarnui/page_tables.h"
#include "tarnui/sheet_session.h"
#include "tarnui/testing/model_sheet.h"
#include "tarnui/testing/page_in_sheet.h"

namespace {

using namespace tarnui;
using tarnplat::UiDriver;

// This number ties the page to its rows. It is in the sheet's class list in SetUp, in kEntry and
// in every call context and dispatch here, and a lookup by it, as ctl_FindRowById does, ends at
// kRows.
constexpr std::int32_t kTestPageClass = 30;
constexpr WORD kFidGutter = 268;
constexpr WORD kFidDuplex = 16;
constexpr WORD kFidPaper = 8;
constexpr WORD kFidStaple = 0x0140;
constexpr WORD kFidPunch = 0x0155;
constexpr WORD kFidFinisherFitted = 0x1002;  // the sample's device option: the staple finisher
constexpr std::int16_t kPaperA4 = 9, kPaperA5 = 11;

// What the rows heard, for the assertions.
struct Heard {
  // One inner list stands for one UIM_REFRESH that reached the gutter row, so the outer size
  // counts refreshes of the page, not rows or changed settings.
  std::vector<std::vector<WORD>> refreshes;  // the changed-ID lists of UIM_REFRESH
};
// RowProc is a plain function and cannot see the fixture, so it reports through this pointer.
// SetUp points it at the fixture's record and TearDown clears it; while it is null nothing is
// recorded.
Heard* g_heard = nullptr;

// Reads a list that ends with ID 0; a null list gives an empty vector. The IDs are copied, so the
// result stays good after the caller has freed the list with GlobalFree.
std::vector<WORD> IdList(const std::uint16_t* ids) {
  std::vector<WORD> out;
  for (; ids != nullptr && *ids != 0; ++ids) out.push_back(*ids);
  return out;
}

HWND Control(const CallContext* context, const ControlRow* row) {
  return GetDlgItem(pg_GetCallWindow(context), row->controlId);
}

// Shows a row's value: the number of an edit, the current option of a list.
void ShowRow(const CallContext* context, const ControlRow* row) {
  const HWND page = pg_GetCallWindow(context);
  const ValueRecord* record = itm_GetRowCurrentValue(page, row);
  // Without a cached record there is nothing to show, and the control keeps what it has.
  if (record == nullptr) return;
  if (row->kind == kKindEdit) {
    // The number is written unsigned (FALSE), matching the unsigned read in RowProc, so that a
    // value shown here reads back the same.
    SetDlgItemInt(page, row->controlId, fid_ValueToDword(record->type, &record->value), FALSE);
    return;
  }
  const OptionList* list = itm_GetRowCurrentOptionList(page, row);
  const HWND control = Control(context, row);
  const bool combo = row->kind == kKindCombo;
  // The control is emptied first because this runs again at every refresh; otherwise each pass
  // would add the options a second time.
  SendMessageW(control, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
  for (std::int32_t i = 0; list != nullptr && i < list->count; ++i) {
    SendMessageW(control, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(list->entries[i].text));
  }
  // The index in the option list is used as the position in the control, and RowProc turns a pick
  // back into an option the same way. This holds because the strings are added in list order; a
  // control that sorted them would select the wrong option.
  SendMessageW(control, combo ? CB_SETCURSEL : LB_SETCURSEL, itm_GetRowCurrentOptionIndex(page, row), 0);
}

// A change from a control: handed to the store; refused or failed changes
// put the old value back on show.
void Change(CallContext* context, const ControlRow* row, WORD type, const void* value) {
  const HWND page = pg_GetCallWindow(context);
  std::uint16_t* changed = nullptr;
  // The row's record still holds the old value here and serves as the value to change from. The
  // new value's type comes from the caller, since an option list may carry a type of its own.
  const int rc = itm_ChangeValue(context, row, itm_GetRowCurrentValue(page, row), type, value, &changed);
  if (rc == kChangeDone) {
    // On success the list of changed IDs is handed to the call context and is not freed here. The
    // code 1 with the list is what the tests later read back with pg_GetChangeResult and
    // pg_GetChangedIds.
    pg_SetChangeResult(context, 1, changed, row);
  } else {
    // ShowRow reads the store again, so no copy of the old value is needed. A pick of the value
    // already set (kChangeSameValue) takes this way too and merely redraws the row.
    ShowRow(context, row);
  }
}

// Serves all five rows: it shows the value on activation and refresh, and turns control
// notifications into changes. It returns 0 in every case; the outcome of a change travels in the
// call context instead.
std::int32_t RowProc(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                     const void*) {
  // lParam is a pointer to NMHDR only for WM_NOTIFY, so the message has to be tested before the
  // code is read.
  if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_SETACTIVE) {
    ShowRow(context, row);
    return 0;
  }
  if (message == UIM_REFRESH) {
    // Only one row records, so that one refresh of the page gives one entry. The gutter row stands
    // in for the page whichever setting changed.
    if (g_heard != nullptr && row->controlId == IDC_GUTTER) {
      g_heard->refreshes.push_back(IdList(reinterpret_cast<const std::uint16_t*>(lParam)));
    }
    ShowRow(context, row);
    return 0;
  }
  if (message != WM_COMMAND) return 0;
  const HWND page = pg_GetCallWindow(context);
  const WORD code = HIWORD(wParam);
  // The edit is read when it loses the focus, not at each keystroke, so a half-typed number does
  // not reach the store. The tests therefore click IDC_ELSEWHERE after typing.
  if (row->kind == kKindEdit && code == EN_KILLFOCUS) {
    BOOL ok = FALSE;
    const UINT typed = GetDlgItemInt(page, row->controlId, &ok, FALSE);
    const ValueRecord* record = itm_GetRowCurrentValue(page, row);
    // GetDlgItemInt clears ok when the text is empty or no number; the row then goes back to its
    // stored value without asking the store.
    if (!ok || record == nullptr) {
      ShowRow(context, row);
      return 0;
    }
    // Larger numbers are held at 65535 before the cast. Cast alone, 65636 would wrap to 100, which
    // lies within the gutter's range of 0 to 200, and would be taken as a valid entry; 65535 is
    // refused as out of range.
    const auto value = static_cast<std::uint16_t>(typed > 0xFFFF ? 0xFFFF : typed);
    Change(context, row, record->type, &value);
  } else if ((row->kind == kKindCombo && code == CBN_SELCHANGE) || (row->kind == kKindList && code == LBN_SELCHANGE)) {
    const HWND control = Control(context, row);
    const auto pick = static_cast<std::int32_t>(
        SendMessageW(control, row->kind == kKindCombo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
    OptionList* list = itm_GetRowCurrentOptionList(page, row);
    const OptionEntry* entry = opt_GetEntry(list, pick);
    // No option belongs to the pick, as when nothing is selected, so no change is attempted.
    if (entry == nullptr) return 0;
    const auto type = static_cast<WORD>(list->valueType);
    // A string option passes the pointer to its text; other types pass the address of the bytes
    // that hold the value.
    Change(context, row, type, type == tarndm::kTypeString ? entry->value.Pointer() : entry->value.bytes);
  }
  return 0;
}

const ControlItem kGutterItems[] = {{kFidGutter, 3}};
const ControlItem kDuplexItems[] = {{kFidDuplex, 3}};
const ControlItem kPaperItems[] = {{kFidPaper, 3}};
const ControlItem kOrientationItems[] = {{kFidOrientation, 3}};
const ControlItem kStapleItems[] = {{kFidStaple, 3}};

const ControlRow kRows[] = {
    {IDC_GUTTER, 1, kGutterItems, kKindEdit, RowProc, nullptr, kNoControl, kNoControl, nullptr},
    {IDC_DUPLEX, 1, kDuplexItems, kKindCombo, RowProc, nullptr, kNoControl, kNoControl, nullptr},
    {IDC_PAPER, 1, kPaperItems, kKindList, RowProc, nullptr, kNoControl, kNoControl, nullptr},
    {IDC_ORIENTATION, 1, kOrientationItems, kKindCombo, RowProc, nullptr, kNoControl, kNoControl, nullptr},
    {IDC_STAPLE, 1, kStapleItems, kKindCombo, RowProc, nullptr, kNoControl, kNoControl, nullptr},
};
constexpr std::int32_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);
const PageControls kControls = {kRows, kRowCount, kTabHelpContext, nullptr, nullptr, 0};
// Joins the class number to the rows. SetUp hands it to the sheet, which is how the framework gets
// from a page of this class to kRows and so to RowProc.
const WndInfo kEntry = {kTestPageClass, &kControls, nullptr};

// The page: its caches are built at WM_INITDIALOG (lParam: the session),
// commands go through the framework's dispatcher.
INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(page, DWLP_USER, lParam);
    CallContext context;
    pg_InitCallContext(&context, page, nullptr, kTestPageClass, static_cast<std::int32_t>(message), kPageKindModal);
    auto* session = reinterpret_cast<SheetSession*>(lParam);
    // The order matters: the caches must exist before values are read into them, and states are
    // worked out from values. States are synced once more after the activation refresh. The chain
    // stops at the first failure; the dialog still opens, but its controls stay unfilled.
    const bool built = itm_BuildRowCaches(page, &context, session, kRows, kRowCount) &&
                       itm_ReadRowValues(&context, kRows, kRowCount) && itm_SyncRowStates(&context, kRows, kRowCount) &&
                       itm_RefreshRowValues(&context, kRows, kRowCount, kRefreshOnActivate, nullptr) &&
                       itm_SyncRowStates(&context, kRows, kRowCount);
    if (built) {
      for (const ControlRow& row : kRows) ShowRow(&context, &row);
    }
    return TRUE;
  }
  if (message == WM_COMMAND) {
    return pg_DispatchMessage(page, message, wParam, lParam, kTestPageClass, kPageKindModal, pg_OnControlMessage);
  }
  return 0;
}

// A5 with stapling on is a conflict that asks (kind 8); its resolution
// turns stapling off.
const char kA5Conflict[] = R"(
record constraint @c_a5_no_staple
  trigger 8 eq i16 11
  flags   8
  text    "A5 cannot be stapled."
  when    0x0140 ne u16 0 join end
  target  0x0140 eq u16 0
end
)";

// Builds the model text from the shared sample: the A5 rule goes in ahead of the A5 option, that
// option is switched from the small paper rule to the new one, and the gutter setting with its
// range is added. If either anchor text is missing the result is empty, so the tests do not run on
// a model without the rule.
std::string ModelSource() {
  std::string source = tarn::testing::SampleModelSource();
  const std::string a5 = "record option @o_a5\n";
  const std::size_t at = source.find(a5);
  if (at == std::string::npos) return {};
  // The +1 skips the line break with which the raw string opens, so the record starts at the
  // beginning of a line.
  source.insert(at, std::string(kA5Conflict + 1));
  // The value line is part of the search text so that the hit is the option with value 11; the
  // rule's name alone could match another option that uses it.
  const std::string uses = "constraint @c_small_no_staple\n  value      i16 11";
  const std::size_t use = source.find(uses);
  if (use == std::string::npos) return {};
  source.replace(use, uses.size(), "constraint @c_a5_no_staple\n  value      i16 11");
  return tarn::testing::WithSettings(source, tarn::testing::RangedGutterSettingSource());
}

// Fixture for the tests on one page. SetUp opens a session over the model and installs the store,
// a test puts settings in place with Set and then calls Open, whose PageProc fills the caches from
// them, and TearDown undoes this in reverse. Tests that call the resolution directly work on the
// session's devmode and printer data and read the results with Get.
class Items : public ::testing::Test {
 protected:
  void SetUp() override {
    tarnui::sheet_testing::OpenModelSheet(driver_, ModelSource(), "ITEMS.DDD", "ITEMSFAM.DDD", {0, 1, kTestPageClass},
                                    {&kEntry}, &model_, &printer_, &sheet_, &session_);
    // A failed ASSERT inside the helper returns only from the helper, so the failure has to be
    // looked up here before going on.
    if (HasFatalFailure()) return;
    pg_SetItemStore(ItemStoreOperations());
    g_heard = &heard_;
  }

  void TearDown() override {
    // Cleared before any window goes, so that no message sent during the teardown is recorded.
    g_heard = nullptr;
    // page_ is null when a test opened no page through Open, as with the property sheet test, and
    // then there are no caches to release here.
    if (page_ != nullptr) {
      CallContext context;
      pg_InitCallContext(&context, page_, nullptr, kTestPageClass, 0, kPageKindModal);
      // The release finds the caches through the page window, so it comes before DestroyWindow.
      // The session is closed last, because the page's caches were built on it.
      itm_ReleaseRowCaches(&context, kRows, kRowCount);
      DestroyWindow(page_);
    }
    tarnplat::ResetWindowModel();
    pg_SetItemStore(nullptr);
    tarnui::sheet_testing::CloseModelSheet(driver_, model_, printer_, &sheet_, &session_);
  }

  // Sets a value in the session's current settings before the page opens.
  void Set(WORD id, std::int64_t value) {
    WORD type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder h;
    ASSERT_EQ(fid_GetValue(id, session_->current.devmode, session_->current.printerData, &type, &size, &h), 0) << id;
    ASSERT_EQ(fid_SetValueTypedV(session_->current.devmode, session_->current.printerData, id, type, value), 0) << id;
  }
  std::int64_t Get(WORD id) { return tarnui::sheet_testing::SettingValue(session_, id); }
  WORD TypeOf(WORD id) { return tarnui::sheet_testing::SettingType(session_, id); }

  HWND Open() {
    // The session travels as the creation parameter and arrives as lParam of WM_INITDIALOG, so the
    // caches are built before this call returns.
    page_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ITEMS_PAGE), nullptr, PageProc,
                               reinterpret_cast<LPARAM>(session_));
    if (page_ != nullptr) ShowWindow(page_, SW_SHOW);
    return page_;
  }
  CallContext Context() {
    CallContext context;
    pg_InitCallContext(&context, page_, nullptr, kTestPageClass, 0, kPageKindModal);
    return context;
  }
  std::u16string Text(int id) {
    WCHAR buffer[64] = {};
    GetDlgItemTextW(page_, id, buffer, 64);
    return buffer;
  }
  // The index of the option with this value in a row's list.
  std::int32_t OptionOf(const ControlRow& row, std::int64_t value) {
    OptionList* list = itm_GetRowCurrentOptionList(page_, &row);
    for (std::int32_t i = 0; list != nullptr && i < list->count; ++i) {
      if (fid_ValueToInt(static_cast<WORD>(list->valueType), &list->entries[i].value) == value) return i;
    }
    return -1;
  }

  tarn::testing::TempRoot root_;
  // Built from root_, so root_ must stay declared above it: members are constructed in order of
  // declaration and destroyed in reverse, which keeps the folder in place while the driver is
  // using it.
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  SheetState sheet_;
  SheetSession* session_ = nullptr;
  HWND page_ = nullptr;
  Heard heard_;
  tarn::testing::MessageBoxRecorder boxes_;
};

}  // namespace

namespace {

// Returns a reference into kRows, not a copy, so its address can be compared with what
// ctl_FindRowById returns. An unknown ID falls back to the first row, the gutter, so a mistyped ID
// does not fail by itself.
const ControlRow& RowOf(int id) {
  for (const ControlRow& row : kRows) {
    if (row.controlId == id) return row;
  }
  return kRows[0];
}

TEST_F(Items, ResolutionTableAsListed) {
  int rows = 0;
  std::vector<WORD> seen;
  // The table ends at the row with functionId 0, which is not counted. An ID may occur only once;
  // the loop checks this along with the number of rows.
  for (const ItemResolution* row = kItemResolutionTable; row->functionId != 0; ++row, ++rows) {
    EXPECT_EQ(std::count(seen.begin(), seen.end(), row->functionId), 0) << row->functionId;
    seen.push_back(row->functionId);
  }
  EXPECT_EQ(rows, kItemResolutionRows);
  struct Case {
    WORD id;
    bool hasValue;
    WORD code;
  } cases[] = {
      {11, true, 0x0C},    {323, true, 0x0C},  {451, true, 0x08},   {1856, true, 0x08}, {0x9001, true, 0x10},
      {296, true, 0x44},   {296, false, 0x24}, {1333, true, 0x24},  {321, true, 0x64},  {8, false, 0x64},
      {262, true, 0x44},   {295, true, 0x84},  {295, false, 0x01},  {7, true, 0x84},    {16, true, 0x04},
      {16, false, 0x04},
  };
  // The code depends on whether the setting has a value as well as on its ID: 296 gives 0x44 with
  // a value and 0x24 without, while 16 gives 0x04 both ways.
  for (const Case& c : cases) EXPECT_EQ(itm_GetResolutionCode(c.id, c.hasValue), c.code) << c.id << c.hasValue;
}

TEST_F(Items, TypingOutsideTheRangeWarnsAndRestores) {
  Set(kFidGutter, 40);
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(Text(IDC_GUTTER), u"40");
  UiDriver driver;
  // The click takes the focus from the edit, and that sends the number to the store. 999 fits in
  // 16 bits, so it arrives unclamped and it is the range of 0 to 200 that refuses it.
  driver.Queue({UiDriver::TypeInto(IDC_GUTTER, u"999"), UiDriver::Click(IDC_ELSEWHERE)});
  EXPECT_TRUE(driver.RunOn(page_));
  EXPECT_EQ(Get(kFidGutter), 40);
  EXPECT_EQ(Text(IDC_GUTTER), u"40");
  const auto log = tarnplat::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].caption, u"Printer settings");
  EXPECT_EQ(log[0].text, u"Gutter can be set from 0 to 200.");
  EXPECT_EQ(log[0].owner, page_);
  // A refused change sends no refresh; the 40 came back on show through ShowRow in Change.
  EXPECT_TRUE(heard_.refreshes.empty());
  EXPECT_EQ(sheet_.changeInProgress, 0);
}

TEST_F(Items, TypingInsideTheRangeChangesAndRefreshes) {
  Set(kFidGutter, 40);
  ASSERT_NE(Open(), nullptr);
  UiDriver driver;
  driver.Queue({UiDriver::TypeInto(IDC_GUTTER, u"150"), UiDriver::Click(IDC_ELSEWHERE)});
  EXPECT_TRUE(driver.RunOn(page_));
  EXPECT_EQ(Get(kFidGutter), 150);
  EXPECT_EQ(Text(IDC_GUTTER), u"150");
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
  ASSERT_EQ(heard_.refreshes.size(), 1u);
  // The gutter carries no rule with further targets here, so the list holds the changed setting
  // alone.
  EXPECT_EQ(heard_.refreshes[0], std::vector<WORD>{kFidGutter});
  EXPECT_EQ(sheet_.changeInProgress, 0);
}

// A5 with stapling on conflicts (small papers cannot be stapled): the
// question is answered by script; OK applies the change and the rule's
// targets, Cancel leaves everything and puts the old paper back on show.
class Conflict : public Items, public ::testing::WithParamInterface<int> {};

TEST_P(Conflict, IsAskedAndItsResolutionChangesTheTargets) {
  const bool accepted = GetParam() == IDOK;
  // Stapling on with A4 is a state without conflict, so the page opens quietly and only the pick
  // of A5 raises the question.
  Set(kFidStaple, 1);
  Set(kFidPaper, kPaperA4);
  ASSERT_NE(Open(), nullptr);
  const std::int32_t a4 = OptionOf(RowOf(IDC_PAPER), kPaperA4);
  const std::int32_t a5 = OptionOf(RowOf(IDC_PAPER), kPaperA5);
  ASSERT_GE(a5, 0);
  // The answer is queued beforehand because the box comes up inside RunOn, before the test gets
  // control back.
  tarnplat::PushMessageBoxAnswer(GetParam());
  UiDriver driver;
  driver.Queue({UiDriver::SelectItem(IDC_PAPER, a5)});
  EXPECT_TRUE(driver.RunOn(page_));
  const auto log = tarnplat::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].caption, u"Printer settings");
  EXPECT_TRUE(log[0].scripted);
  EXPECT_EQ(Get(kFidPaper), accepted ? kPaperA5 : kPaperA4);
  EXPECT_EQ(Get(kFidStaple), accepted ? 0 : 1);
  // The user's click had already moved the selection to A5. After Cancel, finding A4 selected
  // shows that the row was redrawn from the store, not just that the setting was kept.
  EXPECT_EQ(SendDlgItemMessageW(page_, IDC_PAPER, LB_GETCURSEL, 0, 0), accepted ? a5 : a4);
  if (accepted) {
    ASSERT_EQ(heard_.refreshes.size(), 1u);
    const std::vector<WORD>& ids = heard_.refreshes[0];
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), kFidPaper);  // the changed setting first, then what the rules changed
    EXPECT_NE(std::find(ids.begin(), ids.end(), kFidStaple), ids.end());
    // Nobody touched the staple combo: its new selection can only come from the refresh that
    // followed the paper change.
    EXPECT_EQ(SendDlgItemMessageW(page_, IDC_STAPLE, CB_GETCURSEL, 0, 0), OptionOf(RowOf(IDC_STAPLE), 0));
  } else {
    EXPECT_TRUE(heard_.refreshes.empty());
  }
  EXPECT_EQ(sheet_.changeInProgress, 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, Conflict, ::testing::Values(IDOK, IDCANCEL));

TEST_F(Items, OrientationChangeRecomputesThePaperItems) {
  ASSERT_NE(Open(), nullptr);
  UiDriver driver;
  driver.Queue({UiDriver::SelectItem(IDC_ORIENTATION, OptionOf(RowOf(IDC_ORIENTATION), 2))});
  EXPECT_TRUE(driver.RunOn(page_));
  EXPECT_EQ(Get(kFidOrientation), 2);
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
  ASSERT_EQ(heard_.refreshes.size(), 1u);
  // The vectors are compared in order: the setting the user changed comes first, then the ones
  // recomputed from it.
  EXPECT_EQ(heard_.refreshes[0],
            (std::vector<WORD>{kFidOrientation, kFidPaperChoice, kFidStaplePosition, kFidPunchPosition}));
}

TEST_F(Items, PaperItemsRecomputedFromTheirDerivedValues) {
  // Pages per sheet 1 is the straight class for portrait (1), crossed for
  // landscape (2); the paper edge, the staple and the punch are recovered
  // from their derived values. The staple (top left) and the holes (top)
  // chosen on the page before stay where they are on the sheet, and are
  // named as the turned page's reader sees them: a portrait page's top
  // left corner and top edge are the landscape page's top right corner
  // and right edge, a landscape page's are the portrait page's bottom left
  // corner and left edge.
  struct Case {
    std::int16_t before, orientation;
    std::int64_t paper, staple, punch, staplePlace, punchPlace;
  } cases[] = {{1, 1, 6, 1, 2, 0x0303, 0x0101},
               {1, 2, 5, 3, 3, 0x0303, 0x0101},
               {2, 1, 6, 7, 1, 0x0202, 0x0303},
               {2, 2, 5, 1, 2, 0x0202, 0x0303}};
  // Reading the second case: turning portrait (1) to landscape (2) makes staple position 1, top
  // left, into 3, top right, and punch position 2, top, into 3, right, while the derived places
  // are 0x0303 and 0x0101. The third case goes the other way and gives 7, bottom left, and 1,
  // left.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " to " + std::to_string(c.orientation));
    // All inputs are set again for each case, because the recalculation writes its results into
    // the same settings and the next case would otherwise start from them.
    Set(kFidOrientation, c.before);
    Set(kFidPaperBase, 1);
    Set(kFidDerivedPaper, 1);
    Set(kFidStaplePosition, 1);
    Set(kFidPunchPosition, 2);
    // Refers to the session's own buffers, not to a copy, which is why Get sees the results
    // afterwards.
    const CstSettingsRef s{model_, session_->current.devmode, session_->current.printerData};
    const CstItem change{kFidOrientation, TypeOf(kFidOrientation), &c.orientation};
    ASSERT_EQ(itm_RecalcPaperItems(&s, &change), 0);
    EXPECT_EQ(Get(kFidOrientation), c.orientation);
    EXPECT_EQ(Get(kFidPaperChoice), c.paper);
    EXPECT_EQ(Get(kFidStaplePosition), c.staple);
    EXPECT_EQ(Get(kFidPunchPosition), c.punch);
    EXPECT_EQ(Get(kFidDerivedStaple), c.staplePlace);
    EXPECT_EQ(Get(kFidDerivedPunch), c.punchPlace);
  }
  const CstSettingsRef s{model_, session_->current.devmode, session_->current.printerData};
  const std::int16_t one = 1;
  const CstItem other{kFidDuplex, 2, &one};
  // The recalculation takes only a change of orientation; another setting, here duplex, is
  // answered with kResolveError.
  EXPECT_EQ(itm_RecalcPaperItems(&s, &other), kResolveError);
}

TEST_F(Items, ChangeInProgressFlagIsClearedOnEveryPath) {
  Set(kFidGutter, 40);
  ASSERT_NE(Open(), nullptr);
  // Enforces the gutter at 40, the value it already has, so that the attempt to set 60 is refused
  // because of the override and not because of the range.
  CfgOverrideEntry enforced{static_cast<std::int16_t>(kFidGutter), 40, kCfgEnforced};
  CfgOverrideSet overrides;
  overrides.entryCount = 1;
  overrides.entries = &enforced;
  const std::uint16_t same = 40, wide = 999, fine = 60;
  const std::int16_t noOption = 99;
  struct Case {
    const char* what;
    int row;
    const void* value;
    bool enforce, dropCache, busy;
    int want;
  } cases[] = {
      {"same value", IDC_GUTTER, &same, false, false, false, kChangeSameValue},
      {"enforced", IDC_GUTTER, &fine, true, false, false, kChangeRefused},
      {"no value cache", IDC_GUTTER, &fine, false, true, false, kChangeError},
      {"no such option", IDC_DUPLEX, &noOption, false, false, false, kChangeError},
      {"out of range", IDC_GUTTER, &wide, false, false, false, kChangeRefused},
      {"another change runs", IDC_GUTTER, &fine, false, false, true, kChangeRefused},
      {"done", IDC_GUTTER, &fine, false, false, false, kChangeDone},
  };
  // The model's own override set is put back after each case. The enforced entry is a local of
  // this test, so the model must not go on pointing to it.
  CfgOverrideSet* const site = model_->overrides;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallContext context = Context();
    const ControlRow& row = RowOf(c.row);
    model_->overrides = c.enforce ? &overrides : site;
    if (c.dropCache) {
      ASSERT_EQ(itm_DropValueCache(kFidGutter, session_->valueCache), 1);
    }
    sheet_.changeInProgress = c.busy ? 1 : 0;
    // Starts as a non-null pointer that is no list, so a path that forgot to clear it would show
    // up in the null check below.
    std::uint16_t* changed = reinterpret_cast<std::uint16_t*>(&context);  // must be cleared
    const ValueRecord* record = itm_GetRowCurrentValue(page_, &row);
    // The record is still there after the value cache was dropped: the row keeps its current value
    // apart from that cache. It is the change itself that needs the cache and ends in kChangeError
    // without it.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(itm_ChangeValue(&context, &row, record, record->type, c.value, &changed), c.want);
    EXPECT_EQ(sheet_.changeInProgress, c.busy ? 1 : 0);  // a running change keeps its own flag
    if (c.want == kChangeDone) {
      ASSERT_NE(changed, nullptr);
      EXPECT_EQ(IdList(changed), std::vector<WORD>{kFidGutter});
      // After a successful change the list belongs to the caller, who frees it with GlobalFree.
      GlobalFree(changed);
    } else {
      EXPECT_EQ(changed, nullptr);
    }
    model_->overrides = site;
    sheet_.changeInProgress = 0;
    if (c.dropCache) {
      // Puts back the cache this case removed, since the later cases with the gutter need it.
      ASSERT_EQ(itm_CreateValueCache(page_, kFidGutter, 2), 0);
    }
  }
  // Only the last case may write. The cases before it count on the gutter still being 40, so a new
  // case that changes it belongs after them or has to restore it.
  EXPECT_EQ(Get(kFidGutter), 60);
}

TEST_F(Items, CyclingTakesTheNextChoosableOption) {
  ASSERT_NE(Open(), nullptr);
  const ControlRow& paper = RowOf(IDC_PAPER);
  const std::int32_t a4 = OptionOf(paper, kPaperA4);
  const std::int32_t count = itm_GetRowCurrentOptionList(page_, &paper)->count;
  ASSERT_EQ(itm_GetRowCurrentOptionIndex(page_, &paper), a4);
  // The next option is not choosable: the one after it is taken.
  ASSERT_TRUE(itm_SetItemSlotState(page_, kFidPaper, (a4 + 1) % count, kStateDisabled));
  CallContext context = Context();
  EXPECT_EQ(itm_CycleRowOption(&context, WM_COMMAND, 0, 0, &paper), 1);
  const std::int32_t taken = (a4 + 2) % count;
  std::int32_t code = 0;
  ASSERT_TRUE(pg_GetChangeResult(&context, &code));
  EXPECT_EQ(code, 1);
  ASSERT_NE(pg_GetChangedIds(&context), nullptr);
  EXPECT_EQ(pg_GetChangedIds(&context)[0], kFidPaper);
  const OptionList* list = itm_GetRowCurrentOptionList(page_, &paper);
  EXPECT_EQ(Get(kFidPaper), fid_ValueToInt(static_cast<WORD>(list->valueType), &list->entries[taken].value));
  // The context only holds the pointer, so the list is freed here and the pointer cleared, to
  // leave no reference to freed memory.
  GlobalFree(pg_GetChangedIds(&context));
  pg_SetChangedIds(&context, nullptr);

  // With every other option ruled out nothing changes.
  CallContext again = Context();
  // The cycling above was called directly, without the page's refresh, so values and states are
  // brought up to date before the current option is looked up. The slots are disabled after the
  // sync, since a sync works the states out anew.
  itm_ReadRowValues(&again, kRows, kRowCount);
  itm_SyncRowStates(&again, kRows, kRowCount);
  const std::int64_t before = Get(kFidPaper);
  const std::int32_t current = itm_GetRowCurrentOptionIndex(page_, &paper);
  for (std::int32_t n = 0; n < count; ++n) {
    if (n != current) {
      ASSERT_TRUE(itm_SetItemSlotState(page_, kFidPaper, n, kStateDisabled));
    }
  }
  // The call returns 1 although nothing changed, so the return value says that the row was
  // handled; the missing list of IDs says that there was no change.
  EXPECT_EQ(itm_CycleRowOption(&again, WM_COMMAND, 0, 0, &paper), 1);
  EXPECT_EQ(Get(kFidPaper), before);
  EXPECT_EQ(pg_GetChangedIds(&again), nullptr);
}

TEST_F(Items, RowRanges) {
  ASSERT_NE(Open(), nullptr);
  CallContext context = Context();
  // -7 lies outside every range expected here, so it tells bounds that were written from bounds
  // left alone.
  std::int32_t low = -7, high = -7;
  ASSERT_EQ(itm_GetRowRange(&context, &RowOf(IDC_GUTTER), &low, &high), 1);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 200);
  ASSERT_EQ(itm_GetRowRange(&context, &RowOf(IDC_PAPER), &low, &high), 1);
  // A list row's range counts positions from 1 up to the number of options, unlike option indexes,
  // which start at 0.
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, itm_GetRowCurrentOptionList(page_, &RowOf(IDC_PAPER))->count);
  // A combo row without a fixed range of its own leaves the bounds alone.
  low = high = -7;
  EXPECT_EQ(itm_GetRowRange(&context, &RowOf(IDC_DUPLEX), &low, &high), 1);
  EXPECT_EQ(low, -7);
  EXPECT_EQ(high, -7);
  EXPECT_EQ(itm_GetRowRange(&context, nullptr, &low, &high), 0);
}

TEST_F(Items, SharedListsCachesAndActiveItems) {
  ASSERT_NE(Open(), nullptr);
  HWND other = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ITEMS_PAGE), nullptr, PageProc,
                                  reinterpret_cast<LPARAM>(session_));
  ASSERT_NE(other, nullptr);
  // Both pages hold the duplex list: one list, two references, one cache.
  auto* ref = static_cast<OptionListRef*>(uiu_ListFindData(pg_GetOptionCache(page_), kFidDuplex, kAnySubkey));
  ASSERT_NE(ref, nullptr);
  // Each page over the session adds a reference when it builds its caches, so the list stays until
  // the last page lets go.
  EXPECT_EQ(ref->refs, 2);
  EXPECT_EQ(itm_GetRowOptionList(page_, &RowOf(IDC_DUPLEX), 0), itm_GetRowOptionList(other, &RowOf(IDC_DUPLEX), 0));
  CallContext context;
  pg_InitCallContext(&context, other, nullptr, kTestPageClass, 0, kPageKindModal);
  // The context names the other page, so only that page's hold is released. ref may still be read
  // afterwards because the first page's reference keeps the entry alive.
  ASSERT_EQ(itm_ReleaseRowCaches(&context, kRows, kRowCount), 1);
  DestroyWindow(other);
  EXPECT_EQ(ref->refs, 1);
  EXPECT_EQ(itm_FindValueCache(page_, kFidDuplex), nullptr);  // the shared cache went with the other page

  // A row of two items shows the first usable one.
  const ControlItem twoItems[] = {{kFidOrientation, 3}, {kFidStaple, 3}};
  const ControlItem pseudo[] = {{0x9039, 0}};
  const ControlRow extra[] = {
      {2001, 2, twoItems, kKindCombo, RowProc, nullptr, kNoControl, kNoControl, nullptr},
      {2002, 1, kOrientationItems, kKindCombo, RowProc, nullptr, kNoControl, kNoControl, nullptr},
      {2003, 1, pseudo, kKindStatic, RowProc, nullptr, kNoControl, kNoControl, nullptr},
  };
  CallContext here = Context();
  // These rows are locals, so their caches are released at the end of the test. TearDown releases
  // only kRows and would leave entries for rows that no longer exist.
  ASSERT_EQ(itm_BuildRowCaches(page_, &here, session_, extra, 3), 1);
  // With orientation hidden, the first extra row moves on to its second item, the staple. The
  // second extra row has orientation as its only item and nothing to move to, so it stays at index
  // 0 even though that item is hidden.
  ASSERT_EQ(itm_SetItemState(page_, kFidOrientation, kStateHidden), 1);
  ASSERT_EQ(itm_SyncRowStates(&here, extra, 3), 1);
  EXPECT_EQ(itm_GetRowState(page_, &extra[0])->activeIndex, 1);
  EXPECT_EQ(itm_GetRowActiveItem(page_, &extra[0]), kFidStaple);
  EXPECT_EQ(itm_GetRowState(page_, &extra[1])->activeIndex, 0);  // a single item row keeps item 0
  // Pseudo settings are never read from the settings.
  ValueRecord* record = itm_GetRowValueAt(&here, &extra[2], 0);
  ASSERT_NE(record, nullptr);
  // 77 is a mark: if the read below touched the record, the type would no longer be 77. The read
  // still returns 1, so skipping a pseudo setting counts as success.
  record->type = 77;
  EXPECT_EQ(itm_ReadRowValue(&here, &extra[2]), 1);
  EXPECT_EQ(record->type, 77);
  itm_ReleaseRowCaches(&here, extra, 3);
}

TEST_F(Items, RestoringDefaultsListsWhatChanged) {
  // Both settings are moved off their default before the page opens; the paper is left alone, so
  // it must be missing from the list.
  Set(kFidDuplex, 2);
  Set(kFidOrientation, 2);
  ASSERT_NE(Open(), nullptr);
  CallContext context = Context();
  std::int32_t count = 0;
  std::uint16_t* ids = nullptr;
  ASSERT_EQ(itm_ApplyPageDefaults(&context, session_->current.devmode, session_->current.printerData, &count, &ids),
            1);
  ASSERT_NE(ids, nullptr);
  const std::vector<WORD> listed(ids, ids + count);
  // The count leaves out the closing 0, so the list can be walked by count or up to the
  // terminator.
  EXPECT_EQ(ids[count], 0);
  GlobalFree(ids);
  EXPECT_NE(std::find(listed.begin(), listed.end(), kFidDuplex), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), kFidOrientation), listed.end());
  EXPECT_EQ(std::find(listed.begin(), listed.end(), kFidPaper), listed.end());  // already the default
  EXPECT_EQ(Get(kFidDuplex), 1);
  EXPECT_EQ(Get(kFidOrientation), 1);
  EXPECT_EQ(sheet_.changeInProgress, 0);
}

}  // namespace

namespace {

TEST_F(Items, ChoosingTheCurrentValueResolvesOnlyForTheTrayAndScale) {
  ASSERT_NE(Open(), nullptr);
  void* devmode = session_->current.devmode;
  void* printerData = session_->current.printerData;
  struct Case {
    WORD id;
    WORD want;
  } cases[] = {{kFidResolveAlwaysB, kResolveApplied}, {kFidDuplex, kResolveNothingChanged}};
  for (const Case& c : cases) {
    WORD type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder current;
    // Reads the value in force, which is then passed as the new one: nothing really changes, and
    // the result depends only on whether the setting is resolved even so.
    ASSERT_EQ(fid_GetValue(c.id, devmode, printerData, &type, &size, &current), 0) << c.id;
    CstConflictReport report;
    WORD stale = 0;
    WORD* changed = &stale;  // every way out clears it
    EXPECT_EQ(itm_ResolveChange(page_, printer_, 0, model_, devmode, printerData, c.id, type, current.bytes, &changed,
                                &report),
              c.want)
        << c.id;
    if (c.want == kResolveApplied) {
      ASSERT_NE(changed, nullptr);
      EXPECT_EQ(IdList(changed), std::vector<WORD>{c.id});
    } else {
      EXPECT_EQ(changed, nullptr);
    }
    // In the second case changed is null here, which GlobalFree accepts.
    GlobalFree(changed);
  }
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
}

TEST_F(Items, ConflictRowInfoFindsTheEditRowOfTheCurrentPage) {
  ASSERT_NE(Open(), nullptr);
  struct Case {
    int mode;
    WORD id;
    std::int16_t flags;
  } cases[] = {
      {0, kFidGutter, 0},             // the edit row shows it
      {1, kFidGutter, 0},             // among the edit row's items
      {0, kFidDuplex, kRowInfoNoRow}, // a combo row is no edit row
      {1, 9999, kRowInfoNoRow},
  };
  for (const Case& c : cases) {
    std::int32_t decimals = -1;
    std::int16_t flags = -1;
    // Returns 1 whether or not a row was found; a missing row is reported only through the flags.
    // Both outputs start at -1 to show that they are written in either case.
    EXPECT_EQ(itm_GetConflictRowInfo(page_, c.mode, c.id, &decimals, &flags), 1);
    EXPECT_EQ(flags, c.flags) << c.mode << " " << c.id;
    EXPECT_EQ(decimals, 0);
  }
  // The control kit's number format is handed on.
  itm_SetEditRowFormatReader([](const ControlRow*, EditRowNumberFormat* out) {
    out->decimals = 1;
    out->dimension = true;
    out->convertForDisplay = true;
    return true;
  });
  std::int32_t decimals = 0;
  std::int16_t flags = 0;
  EXPECT_EQ(itm_GetConflictRowInfo(page_, 0, kFidGutter, &decimals, &flags), 1);
  // The reader is set for the whole process, so it is taken out before the checks and cannot reach
  // the tests that follow.
  itm_SetEditRowFormatReader(nullptr);
  EXPECT_EQ(decimals, 1);
  EXPECT_EQ(flags, kRowInfoDimension | kRowInfoConvert);
  // Without a place for the decimals the call returns 0, even though the row exists.
  EXPECT_EQ(itm_GetConflictRowInfo(page_, 0, kFidGutter, nullptr, &flags), 0);
}

}  // namespace

namespace {

// Account mode on with a stamp and a stamp picture set: the hard-wired rule
// offers to clear the stamp. Yes takes the offer, No makes the change alone,
// Cancel makes none.
TEST_F(Items, HardRuleOfferIsAskedAsOneQuestion) {
  constexpr WORD kFidAccountMode = 1333, kFidStampName = 297, kFidStampPicture = 1857;
  struct Case {
    int answer;
    WORD result;
    std::int64_t account;
    bool stampKept;
  } cases[] = {
      {IDYES, kResolveApplied, 1, false},
      {IDNO, kResolveApplied, 1, true},
      {IDCANCEL, kResolveCancelled, 0, true},
  };
  ASSERT_NE(Open(), nullptr);
  void* devmode = session_->current.devmode;
  void* printerData = session_->current.printerData;
  auto setText = [&](WORD id, const char16_t* text) {
    // The size is in bytes and includes the terminator: "Confidential" has 12 characters, so (12 +
    // 1) * 2 = 26.
    const std::int32_t bytes = static_cast<std::int32_t>((std::char_traits<char16_t>::length(text) + 1) * 2);
    // For a string, fid_SetValue gets the address of the pointer, whereas itm_ChangeValue in
    // Change gets the pointer itself.
    ASSERT_EQ(fid_SetValue(id, devmode, printerData, tarndm::kTypeString, bytes, &text), 0) << id;
  };
  auto getText = [&](WORD id) {
    WORD type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder h;
    // An unreadable setting or one that is no string gives a text of its own, so it cannot pass
    // for the empty string expected after the stamp is cleared.
    if (fid_GetValue(id, devmode, printerData, &type, &size, &h) != 0 || type != tarndm::kTypeString) {
      return std::u16string(u"<none>");
    }
    return std::u16string(static_cast<const char16_t*>(h.Pointer()));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // The log starts empty for each case, so that exactly one box can be expected. Stamp and
    // account mode are set anew as well, because the Yes case clears the stamp and both Yes and No
    // leave account mode on.
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    setText(kFidStampName, u"Confidential");
    setText(kFidStampPicture, u"C:\\logo.bmp");
    Set(kFidAccountMode, 0);
    tarnplat::PushMessageBoxAnswer(c.answer);
    const DWORD on = 1;
    CstConflictReport report;
    WORD* changed = nullptr;
    EXPECT_EQ(itm_ResolveChange(page_, printer_, 0, model_, devmode, printerData, kFidAccountMode,
                                TypeOf(kFidAccountMode), &on, &changed, &report),
              c.result);
    const auto log = tarnplat::MessageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNOCANCEL));
    EXPECT_NE(log[0].text.find(u"Confidential"), std::u16string::npos);
    EXPECT_EQ(Get(kFidAccountMode), c.account);
    EXPECT_EQ(getText(kFidStampName), c.stampKept ? u"Confidential" : u"");
    if (c.result == kResolveApplied) {
      ASSERT_NE(changed, nullptr);
      const std::vector<WORD> ids = IdList(changed);
      ASSERT_FALSE(ids.empty());
      EXPECT_EQ(ids.front(), kFidAccountMode);
      // Yes and No both end in kResolveApplied; the list tells them apart, since the stamp's ID is
      // in it only when the stamp was cleared.
      EXPECT_EQ(std::find(ids.begin(), ids.end(), kFidStampName) != ids.end(), !c.stampKept);
    } else {
      EXPECT_EQ(changed, nullptr);
    }
    GlobalFree(changed);
  }
}

}  // namespace

namespace {

TEST_F(Items, AccessorsTolerateMissingArguments) {
  ASSERT_NE(Open(), nullptr);
  const ControlRow& duplex = RowOf(IDC_DUPLEX);
  std::int32_t id = 0;
  std::int16_t kind = 0;
  EXPECT_EQ(ctl_GetRowControlId(nullptr, &id), 0);
  EXPECT_EQ(ctl_GetRowItemCount(nullptr), -1);
  EXPECT_EQ(ctl_GetRowKind(nullptr, &kind), 0);
  // The duplex row has one item, at index 0, so 1 is already past the end.
  EXPECT_EQ(ctl_GetRowItem(&duplex, 1), nullptr);
  EXPECT_EQ(ctl_GetRowItem(&duplex, -1), nullptr);
  EXPECT_EQ(ctl_RowAt(nullptr, 0), nullptr);
  EXPECT_EQ(ctl_FindRowById(page_, kTestPageClass, IDC_PAPER), &RowOf(IDC_PAPER));
  EXPECT_EQ(ctl_FindRowById(page_, kTestPageClass, 4242), nullptr);
  std::int32_t index = 7;
  EXPECT_EQ(ctl_FindRowItemIndex(&duplex, kFidPaper, &index), 0);
  // A failed search does not leave the caller's index alone: the 7 has become 0. Callers must go
  // by the return value, as 0 is also a valid index.
  EXPECT_EQ(index, 0);
  EXPECT_EQ(itm_GetValueRecord(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(itm_GetRowCurrentIndex(page_, nullptr), -1);
  EXPECT_EQ(itm_SetRowCurrentIndex(page_, &duplex, 1), 0);
  EXPECT_EQ(itm_GetRowOptionIndex(page_, &duplex, 3), -1);
  EXPECT_EQ(itm_GetValueSlot(nullptr, 0), nullptr);
  EXPECT_EQ(itm_GetValueSlot(itm_FindValueCache(page_, kFidDuplex), 99), nullptr);
  EXPECT_EQ(itm_ListCount(nullptr), -1);
  const WORD* ids = nullptr;
  WORD idCount = 0xFFFF;
  EXPECT_EQ(itm_GetRowChangedIds(page_, &duplex, &ids, &idCount), 1);
  // The pointer leads into the cache's own list, not to a copy, so the caller must not free it and
  // may use it only while the cache exists.
  EXPECT_EQ(ids, itm_FindValueCache(page_, kFidDuplex)->item->involved.list.ids);
  EXPECT_EQ(idCount, itm_FindValueCache(page_, kFidDuplex)->item->involved.list.count);
  EXPECT_EQ(itm_GetRowChangedIds(page_, nullptr, &ids, &idCount), 0);
  // A pseudo setting has no list to build; releasing what is not cached is 0.
  OptionList* list = nullptr;
  EXPECT_EQ(itm_AcquireOptionList(page_, nullptr, model_, 0x9039, 0, nullptr, &list), kNoOptionList);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(itm_ReleaseOptionList(page_, 0x9039), 0);
  // Opening the page has already made the row state and the value cache, so making them again
  // reports kEntryExists.
  EXPECT_EQ(itm_AddRowState(page_, &duplex, session_->rowStates), kEntryExists);
  EXPECT_EQ(itm_CreateValueCache(page_, kFidDuplex, 3), kEntryExists);
  CallContext context = Context();
  const WCHAR* text = nullptr;
  ASSERT_EQ(itm_GetCurrentOptionText(&context, kFidDuplex, &text), 1);
  EXPECT_EQ(std::u16string(text),
            std::u16string(itm_GetRowCurrentOptionList(page_, &duplex)->entries[0].text));  // simplex, the default
  ASSERT_EQ(itm_GetItemName(&context, kFidDuplex, &text), 1);
  EXPECT_EQ(std::u16string(text), u"Two-sided printing");
}

}  // namespace

namespace {

// The page of a property sheet, as every page is: the framework's default
// handlers for a sheet page, dispatched with its page class.
INT_PTR CALLBACK SheetPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  // A message without a default handler gets 0, so the dialog manager deals with it as usual.
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindSheet, &handler, &slot)) return 0;
  return pg_Dispatch(page, message, wParam, lParam, kTestPageClass, kPageKindSheet, handler);
}

// The framework's lifecycle drives the store: the page opens with the
// stored values on show, a change refreshes it and makes Apply available,
// OK applies, and the caches go with the page and the session.
TEST_F(Items, SheetPageRunsOnTheStoreThroughItsLifecycle) {
  Set(kFidGutter, 40);
  std::u16string shown;
  bool applyEnabledBefore = true, applyEnabledAfter = false;
  // The sheet makes and destroys the page itself, so page_ stays null and TearDown has nothing to
  // release. The steps only note what they see; the checks follow once the sheet has closed.
  tarnui::sheet_testing::RunPageInSheet(
      session_, IDD_ITEMS_SHEET_PAGE, SheetPageProc, u"Items",
      {
          UiDriver::Do("read the page",
                       [&](HWND frame) {
                         WCHAR text[16] = {};
                         GetWindowTextW(UiDriver::FindControl(frame, IDC_GUTTER), text, 16);
                         shown = text;
                         applyEnabledBefore = IsWindowEnabled(UiDriver::FindControl(frame, IDC_PS_APPLYNOW)) != FALSE;
                         return true;
                       }),
          UiDriver::TypeInto(IDC_GUTTER, u"120"),
          UiDriver::Click(IDC_ELSEWHERE),
          UiDriver::Do("see Apply",
                       [&](HWND frame) {
                         applyEnabledAfter = IsWindowEnabled(UiDriver::FindControl(frame, IDC_PS_APPLYNOW)) != FALSE;
                         return true;
                       }),
      });
  EXPECT_EQ(shown, u"40");
  EXPECT_FALSE(applyEnabledBefore);
  EXPECT_TRUE(applyEnabledAfter);
  // The sheet may refresh the page more often than the one change calls for, so the last list is
  // checked and not the number of refreshes.
  ASSERT_FALSE(heard_.refreshes.empty());
  EXPECT_EQ(heard_.refreshes.back(), std::vector<WORD>{kFidGutter});
  EXPECT_EQ(Get(kFidGutter), 120);
  EXPECT_EQ(sheet_.changeInProgress, 0);
}

}  // namespace

namespace {

// Holes along the top of a portrait page turn its second side on the short
// edge: a rule of the kind that only changes values. The setting is not in the resolution table, so no question
// is asked; the rule's target is written and listed after the setting.
// (Punching needs the finisher, which is fitted.)
TEST_F(Items, UnlistedSettingAppliesItsRuleTargetsWithoutAQuestion) {
  Set(kFidFinisherFitted, 1);
  ASSERT_NE(Open(), nullptr);
  // Duplex starts at 2 so that the 3 found at the end must come from the rule. It is written
  // straight to the settings after the page has opened, which is enough because the calls below
  // work on the devmode, not on the page's row values.
  Set(kFidDuplex, 2);
  void* devmode = session_->current.devmode;
  void* printerData = session_->current.printerData;
  const std::uint16_t topEdge = 2;
  CstConflictReport report;
  ASSERT_EQ(cst_SetValueWithConstraints(0, printer_, model_, devmode, printerData, nullptr, kFidPunch,
                                        TypeOf(kFidPunch), &topEdge, &report, nullptr, 0),
            0);
  // Makes sure that the punch change really meets a rule of the expected kind; otherwise the
  // missing question further down would prove nothing.
  ASSERT_EQ(report.kind, 9);
  WORD* changed = nullptr;
  EXPECT_EQ(itm_ResolveChange(page_, printer_, 0, model_, devmode, printerData, kFidPunch, TypeOf(kFidPunch),
                              &topEdge, &changed, &report),
            kResolveApplied);
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(IdList(changed), (std::vector<WORD>{kFidPunch, kFidDuplex}));
  GlobalFree(changed);
  EXPECT_EQ(Get(kFidPunch), 2);
  EXPECT_EQ(Get(kFidDuplex), 3);
  for (const auto& box : tarnplat::MessageBoxLog()) {
    EXPECT_EQ(box.type & MB_TYPEMASK, static_cast<UINT>(MB_OK)) << "a warning at most, never a question";
  }
}

}  // namespace
