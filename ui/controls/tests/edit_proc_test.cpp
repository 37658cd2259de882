// Edit fields and the page-number list field on a test page, played through
// the UI driver: what the user types reaches the value change when the
// field is left, refused values come back, warnings are shown once, and
// text the kit writes itself never comes back as a change.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "controls_fixture.h"
#include "devmode_fixture.h"
#include "res/controls_test_ids.h"
#include "tarncore/fid.h"
#include "tarncore/messages.h"
#include "tarncore/utils.h"
#include "tarndm/dm_core.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/snapshot.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/win32ext.h"
#include "tarnplat/winuser.h"
#include "tarnui/control_kit.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"

namespace {

using namespace tarnui;
using tarnplat::UiDriver;

// --- a small item store: one value per field ------------------------------------------

struct Field {
  // ChangeValue returns this id in its list of changed settings; log entries carry the control's
  // id instead.
  std::uint16_t functionId = 0;
  // Type 6 means the value is in text; any other type uses number.
  std::uint16_t type = 0;
  std::int32_t number = 0;
  std::u16string text;
  // For a number these are inclusive limits that ChangeValue enforces. For a text they are length
  // limits, which ChangeValue does not check: RowRange reports them and the kit has to apply them.
  std::int32_t minimum = 0, maximum = 0;
  std::int16_t state = 0;
};

// The store outlives each test because it is a function static, so both fixtures clear it in
// SetUp. It is keyed by control id, and a row without an entry counts as having no value.
std::map<std::int32_t, Field>& Fields() {
  static std::map<std::int32_t, Field> fields;
  return fields;
}

// One shared record of what happened, in order: value changes and refusals from the store,
// "refresh" from CallRow, and "ok", "stays" or "closes" from the page. Tests compare it whole, so
// an extra or misplaced event fails them too.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Both conversions go character by character, which is right for the plain ASCII texts used in
// these tests.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }
std::u16string EditWide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

Field* FieldOf(const ControlRow* row) {
  auto it = Fields().find(row->controlId);
  return it == Fields().end() ? nullptr : &it->second;
}

int RowValue(CallContext*, const ControlRow* row, std::uint16_t* id, std::uint16_t* type,
             tarncore::FidValueHolder* value) {
  Field* f = FieldOf(row);
  if (!f) return 0;
  *id = f->functionId;
  *type = f->type;
  // The text is lent and not copied: the pointer refers to the field's own string and holds until
  // that string changes.
  if (f->type == 6) value->SetPointer(f->text.c_str());
  else value->SetRaw(static_cast<std::uint64_t>(static_cast<std::int64_t>(f->number)));
  return 1;
}

// Plays the setting side of a change and logs what it did. With the copies field at 1 and limits 1
// to 500, 5 is stored and logged as "change 1001 5", 600 is logged as refused, and 1 is equal and
// leaves no entry. *changed is set only when a value was stored.
int ChangeValue(CallContext*, const ControlRow* row, const void* newValue, std::uint16_t** changed) {
  Field* f = FieldOf(row);
  if (!f) return kValueError;
  const std::string id = std::to_string(row->controlId);
  if (f->type == 6) {
    const std::u16string text(static_cast<const char16_t*>(newValue));
    if (text == f->text) return kValueEqual;
    f->text = text;
    Log().push_back("change " + id);
  } else {
    const std::int32_t v = *static_cast<const std::int32_t*>(newValue);
    if (v < f->minimum || v > f->maximum) {
      Log().push_back("refused " + id);
      return kValueRefused;
    }
    if (v == f->number) return kValueEqual;
    f->number = v;
    Log().push_back("change " + id + " " + std::to_string(v));
  }
  // GPTR zeroes the block, so the second element is already the 0 that ends the id list.
  auto* list = static_cast<std::uint16_t*>(GlobalAlloc(GPTR, 2 * sizeof(std::uint16_t)));
  list[0] = f->functionId;
  *changed = list;
  return kValueChanged;
}

int RowRange(CallContext*, const ControlRow* row, std::int32_t* minimum, std::int32_t* maximum) {
  Field* f = FieldOf(row);
  if (!f) return 0;
  *minimum = f->minimum;
  *maximum = f->maximum;
  return 1;
}

int RowItemState(HWND, const ControlRow* row, std::int16_t* state) {
  Field* f = FieldOf(row);
  if (!f) return 0;
  *state = f->state;
  return 1;
}

// Reports success without doing anything, as the edit fields here have no list index to keep.
int SetRowCurrentIndex(HWND, const ControlRow*, std::int32_t) { return 1; }

// The same name for each row; it is the "Name" at the start of the expected warning texts.
const WCHAR* RowName(HWND, const ControlRow*) { return u"Name"; }

// The functions are assigned by position, so their order must follow the members of
// ControlStoreOps.
const ControlStoreOps kStore = {RowValue, ChangeValue, RowRange, RowItemState, SetRowCurrentIndex, RowName};

// --- the page's rows -------------------------------------------------------------------------

const ControlItem kCopiesItem[] = {{306, 3}};
const ControlItem kNameItem[] = {{120, 3}};
const ControlItem kPasswordItem[] = {{3532, 3}};
const ControlItem kMarginItem[] = {{460, 3}};
const ControlItem kPathItem[] = {{1540, 3}};
// Filled by Rows(), as the ids are consecutive from kFidFirstPageNumber. The page list is one
// control that stands for all these settings.
ControlItem g_pageItems[kPageNumberCount];

const UINT kLetters[] = {9220, 0};
const UINT kDigits[] = {9219, 0};
// The last member is the number of the warning shown on a refusal; WarningTextsByRule swaps it to
// go through the different texts.
const CharRule kNameRule = {kLetters, nullptr, nullptr, nullptr, 445};
const CharRule kPinRule = {kDigits, nullptr, nullptr, nullptr, 737};
// One decimal: the stored number 254 is shown as 25.4.
const NumberFormat kTenths = {1, 0};
const EditFormat kCopiesFormat = {static_cast<std::uint16_t>(kEditNumber | kEditRejectSign), 3, nullptr, nullptr,
                                  0xFF, nullptr};
const EditFormat kNameFormat = {static_cast<std::uint16_t>(kEditText | kEditNoBlankOnly), 8, &kNameRule, nullptr,
                                0xFF, nullptr};
// kEditCheckTyping makes the digit rule act on each keystroke, and kEditScrambled makes the store
// receive a coded form of what the field shows.
const EditFormat kPasswordFormat = {
    static_cast<std::uint16_t>(kEditText | kEditLenient | kEditCheckTyping | kEditScrambled), 12, &kPinRule, nullptr,
    0xFF, nullptr};
const EditFormat kMarginFormat = {
    static_cast<std::uint16_t>(kEditNumber | kEditSigned | kEditFixedPoint | kEditDimension), 5, nullptr, &kTenths,
    0xFF, nullptr};
const EditFormat kPathFormat = {static_cast<std::uint16_t>(kEditText | kEditLenient), 260, nullptr, nullptr, 0xFF,
                                nullptr};
const EditFormat* const kCopiesExtra[] = {&kCopiesFormat};
const EditFormat* const kNameExtra[] = {&kNameFormat};
const EditFormat* const kPasswordExtra[] = {&kPasswordFormat};
const EditFormat* const kMarginExtra[] = {&kMarginFormat};
const EditFormat* const kPathExtra[] = {&kPathFormat};
const EditFormat* const kPageListExtra[] = {&kPageListFormat};

// The order of the rows is relied on twice. Tests pick rows by index (0 copies, 1 name, 3 margin,
// 4 page list), and CallRows asks them in this order and stops at the first refusal. The rows
// point to the constants above and to g_pageItems, so those must stay alive as long as the rows.
std::vector<ControlRow> Rows() {
  for (int i = 0; i < kPageNumberCount; ++i) g_pageItems[i] = {static_cast<std::uint16_t>(kFidFirstPageNumber + i), 3};
  return {
      {IDC_COPIES, 1, kCopiesItem, kKindEdit, ctl_EditProc, kCopiesExtra, kNoControl, kNoControl, nullptr},
      {IDC_NAME, 1, kNameItem, kKindEdit, ctl_EditProc, kNameExtra, kNoControl, kNoControl, nullptr},
      {IDC_PASSWORD, 1, kPasswordItem, kKindEdit, ctl_EditProc, kPasswordExtra, kNoControl, kNoControl, nullptr},
      {IDC_MARGIN, 1, kMarginItem, kKindEdit, ctl_EditProc, kMarginExtra, kNoControl, kNoControl, nullptr},
      {IDC_PAGE_LIST, kPageNumberCount, g_pageItems, kKindEdit, ctl_PageListProc, kPageListExtra, kNoControl,
       kNoControl, nullptr},
      {IDC_BITMAP_PATH, 1, kPathItem, kKindEdit, ctl_EditProc, kPathExtra, kNoControl, kNoControl, nullptr},
  };
}

// Built on first use and then shared by the tests, so a test that needs a different row changes a
// copy.
std::vector<ControlRow>& PageRows() {
  static std::vector<ControlRow> rows = Rows();
  return rows;
}

// A row message with a fresh call context, as the framework's dispatch makes it.
std::int32_t CallRow(HWND page, const ControlRow& row, UINT message, WPARAM wParam, LPARAM lParam) {
  CallContext context;
  pg_InitCallContext(&context, page, nullptr, 0, static_cast<std::int32_t>(message), kPageKindModal);
  const std::int32_t result = row.handler(&context, message, wParam, lParam, &row, row.extra);
  // The "refresh" entry stands for the notice a real dispatch would send to the other rows. It is
  // logged after the handler returns, which is why it follows the "change" entry.
  if (context.changeCode == 1) Log().push_back("refresh");
  // The context lives for this one call, so the id list it collected has to be released here.
  utl_GlobalFreeIfSet(context.changedIds);
  return result;
}

// Every row in order; the first nonzero answer ends the round.
std::int32_t CallRows(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // Stopping at the first nonzero answer means that on UIM_VALIDATE or PSN_KILLACTIVE the rows
  // after a refusing one are not asked.
  for (const ControlRow& row : PageRows())
    if (const std::int32_t r = CallRow(page, row, message, wParam, lParam)) return r;
  return 0;
}

// Sends a property sheet notification by hand, since the test page is a plain dialog with no sheet
// around it. The header may be a local because the rows are called before this returns.
std::int32_t Notify(HWND page, UINT code) {
  NMHDR header{page, 0, code};
  return CallRows(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
}

// A test ends with its page still active: what the rows keep for the
// active page is given back when the page goes, as the dialog's close would.
void GiveBackEditRecords(HWND page, const std::vector<ControlRow>& rows) {
  // Walks the rows with a WM_DESTROY context and releases each one's edit record. Both page
  // procedures call it while their window still exists.
  for (const ControlRow& row : rows) {
    CallContext context;
    pg_InitCallContext(&context, page, nullptr, 0, WM_DESTROY, kPageKindModal);
    ctl_FreeEditPending(&context, &row);
  }
}

INT_PTR CALLBACK TestPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // lParam is the SheetSession given to CreateDialogParamW. It is stored on the page before
      // the first row message goes out.
      SetWindowLongPtrW(page, DWLP_USER, lParam);
      CallRows(page, WM_INITDIALOG, 0, 0);
      // Activation follows initialisation, as in a real sheet; it gives the edit fields the
      // records that the commit and refusal tests work with.
      Notify(page, PSN_SETACTIVE);
      return TRUE;
    case WM_DESTROY:
      GiveBackEditRecords(page, PageRows());
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDC_OK) {
        // A button also sends notifications that are no click, such as focus changes; these must
        // not run the validation.
        if (HIWORD(wParam) != BN_CLICKED) return TRUE;
        // "ok" is logged before the rows are validated, so an event caused by leaving a field
        // stands before it and one caused by validation stands after it.
        Log().push_back("ok");
        Log().push_back(CallRows(page, UIM_VALIDATE, 0, 0) ? "stays" : "closes");
        return TRUE;
      }
      for (const ControlRow& row : PageRows())
        if (row.controlId == id) CallRow(page, row, message, wParam, lParam);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

HINSTANCE Self() { return GetModuleHandleW(nullptr); }

// Holds at most 299 characters, more than the longest text these tests enter.
std::u16string TextOf(HWND page, int id) {
  WCHAR text[300] = {};
  GetDlgItemTextW(page, id, text, 300);
  return text;
}

// Reads one slot of the page list straight from the settings, without going through the control. A
// slot beyond the end of the list reads as 0.
std::uint16_t PageNumber(void* devmode, int i) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  fid_GetValue(static_cast<std::uint16_t>(kFidFirstPageNumber + i), devmode, nullptr, &type, &size, &holder);
  return static_cast<std::uint16_t>(holder.Low32());
}

class EditPage : public tarnui::testing::WithResources {
 protected:
  // Builds the state but opens no page, so that a test can still change the sheet's unit or flags,
  // or a field, before calling Open().
  void SetUp() override {
    WithResources::SetUp();
    tarnplat::ResetWindowModel();
    ctl_SetControlStore(&kStore);
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    // Values and events of the test before would otherwise still be there, because both containers
    // are static.
    Fields().clear();
    Log().clear();
    Fields()[IDC_COPIES] = {306, 3, 1, u"", 1, 500, 0};
    // The name starts as "abc" with lengths 2 to 5, the numbers that appear in its warning.
    Fields()[IDC_NAME] = {120, 6, 0, u"abc", 2, 5, 0};
    Fields()[IDC_PASSWORD] = {3532, 6, 0, u"", 0, 12, 0};
    // Tenths of a millimetre: 254 is 25.4 mm, or one inch, and the limit of 1000 is 100 mm.
    Fields()[IDC_MARGIN] = {460, 3, 254, u"", 0, 1000, 0};
    Fields()[IDC_PAGE_LIST] = {kFidFirstPageNumber, 3, 0, u"", 1, 999, 0};
    Fields()[IDC_BITMAP_PATH] = {1540, 6, 0, u"", 0, 260, 0};
    ASSERT_EQ(itm_InitSettingsCopy(&settings_), 1);
    // One page in the list, so the page can be left.
    const std::uint16_t firstPage = 1;
    ASSERT_EQ(fid_SetValue(kFidFirstPageNumber, settings_.devmode, settings_.printerData, 3, 2, &firstPage),
              tarndm::kDmaOk);
    // Set explicitly because some tests run TearDown and SetUp again on the same fixture object,
    // where flags from the case before would remain.
    sheet_.flags = {};
    sheet_.permission = 1;
    sheet_.unit = sheet_.committedUnit = kUnitMm;
  }
  // The windows go first, while the session their pages point to is still alive; then the session,
  // and last the settings copy it was made from.
  void TearDown() override {
    tarnplat::ResetWindowModel();
    itm_DestroySheetSession(&session_);
    itm_FreeSettingsCopy(&settings_);
    ctl_SetControlStore(nullptr);
    WithResources::TearDown();
  }
  // Creates the session and the page. ResetWindowModel in TearDown ends the page, so tests do not
  // destroy it themselves.
  HWND Open() {
    session_ = itm_CreateSheetSession(nullptr, &sheet_, &settings_, nullptr);
    EXPECT_NE(session_, nullptr);
    HWND page = CreateDialogParamW(Self(), MAKEINTRESOURCEW(IDD_CONTROLS_PAGE), nullptr, TestPageProc,
                                   reinterpret_cast<LPARAM>(session_));
    EXPECT_NE(page, nullptr);
    ShowWindow(page, SW_SHOW);
    return page;
  }
  // Clears the log, runs the user's steps in order and returns a copy of the events, so the result
  // covers these steps alone. Message boxes are not cleared and go on counting over several calls.
  std::vector<std::string> Play(HWND page, std::vector<UiDriver::Step> steps) {
    Log().clear();
    UiDriver driver;
    driver.Queue(std::move(steps));
    EXPECT_TRUE(driver.RunOn(page));
    return Log();
  }
  // The settings the open page works on, which are the session's and not settings_. Valid only
  // after Open().
  void* Devmode() const { return session_->current.devmode; }
  tarn::testing::MessageBoxRecorder boxes_;
  SheetState sheet_;
  SettingsCopy settings_;
  SheetSession* session_ = nullptr;
};

using Events = std::vector<std::string>;

// Writing a text into an edit field sends the same change notification as typing does. The test
// proves that the kit tells its own writes apart: opening and redisplaying the page leave the log
// empty.
TEST_F(EditPage, ShownValuesAndCodeSetTextIsNoChange) {
  HWND page = Open();
  EXPECT_EQ(TextOf(page, IDC_COPIES), u"1");
  EXPECT_EQ(TextOf(page, IDC_NAME), u"abc");
  EXPECT_EQ(TextOf(page, IDC_MARGIN), u"25.4");
  EXPECT_TRUE(Log().empty()) << Log().front();
  // Redisplaying every field writes every text again: still no change.
  EXPECT_EQ(CallRows(page, UIM_RESETDISPLAY, 0, 0), 0);
  EXPECT_TRUE(Log().empty()) << Log().front();
}

// Pressing OK takes the focus from the field first, so "change" and "refresh" must stand before
// "ok". In the other order the page would be validated with the old value.
TEST_F(EditPage, KillFocusCommitsBeforeTheClick) {
  HWND page = Open();
  EXPECT_EQ(Play(page, {UiDriver::TypeInto(IDC_COPIES, u"5"), UiDriver::Click(IDC_OK)}),
            (Events{"change 1001 5", "refresh", "ok", "closes"}));
  EXPECT_EQ(Fields()[IDC_COPIES].number, 5);
}

TEST_F(EditPage, RefusedNumbersComeBack) {
  HWND page = Open();
  struct Case {
    const char16_t* typed;
    Events events;
  };
  // The refused field takes the focus back from OK while it is pressed:
  // the press is no click, and the page stays open on the corrected field.
  const Case cases[] = {
      {u"600", {"refused 1001"}},   // above the range: the value change refuses
      {u"12a", {"refused 1001"}},   // no number: read as one above the range
      {u"-3", {"refused 1001"}},    // sign refused by the format
  };
  // The cases share one page: each refusal puts "1" back, which is the starting state for the next
  // case.
  for (const Case& c : cases) {
    EXPECT_EQ(Play(page, {UiDriver::TypeInto(IDC_COPIES, c.typed), UiDriver::Click(IDC_OK)}), c.events)
        << Narrow(c.typed);
    EXPECT_EQ(TextOf(page, IDC_COPIES), u"1") << Narrow(c.typed);
    EXPECT_EQ(Fields()[IDC_COPIES].number, 1);
  }
  // A refused number is corrected without a message; warnings belong to the text fields and the
  // page list.
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
}

// The texts pass through "ab", which is long enough and has only letters and so is stored, and
// then "ab1", whose digit breaks the rule. That is why "ab" comes back and not the original "abc".
TEST_F(EditPage, RefusedTextWarnsOnceAndComesBack) {
  HWND page = Open();
  // Each keystroke that fits is applied; the character check runs when the
  // field is left and puts the last accepted text back.
  Play(page, {UiDriver::TypeInto(IDC_NAME, u"ab1"), UiDriver::Click(IDC_COPIES)});
  // One refusal gives one box, although putting the focus back on the field causes further focus
  // messages.
  const auto boxes = tarnplat::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Name must have from 2 to 5 characters, and only the characters allowed here.");
  EXPECT_EQ(boxes[0].caption, u"Printer settings");
  EXPECT_EQ(GetFocus(), GetDlgItem(page, IDC_NAME));
  // The refused text never reached the setting: "ab" was the last text that
  // passed, and the field shows it.
  EXPECT_EQ(Fields()[IDC_NAME].text, u"ab");
  EXPECT_EQ(TextOf(page, IDC_NAME), u"ab");
}

TEST_F(EditPage, TypingPastTheSettingsRoomPutsTheTextBack) {
  HWND page = Open();
  Play(page, {UiDriver::TypeInto(IDC_NAME, u"abcdefg")});
  // The range allows five bytes: the sixth and seventh characters are put
  // back each time (the guard is free again after every restore).
  EXPECT_EQ(TextOf(page, IDC_NAME), u"abcde");
  // The restore must also leave the caret behind the fifth character, or the user's next keystroke
  // would land elsewhere.
  DWORD start = 0, end = 0;
  SendDlgItemMessageW(page, IDC_NAME, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 5u);
  EXPECT_EQ(Fields()[IDC_NAME].text, u"abcde");
}

// The store must receive the coded form while the field shows the plain one. Decoding the stored
// text has to give back "1234", which proves that it was coded and not damaged.
TEST_F(EditPage, ScrambledFieldStoresTheScrambledForm) {
  HWND page = Open();
  Play(page, {UiDriver::TypeInto(IDC_PASSWORD, u"1234"), UiDriver::Click(IDC_COPIES)});
  const std::u16string stored = Fields()[IDC_PASSWORD].text;
  EXPECT_NE(stored, u"1234") << Narrow(stored);
  WCHAR* plain = nullptr;
  ASSERT_TRUE(utl_CodeStoredString(2, stored.c_str(), &plain)) << Narrow(stored) << " " << Log().size();
  EXPECT_EQ(std::u16string(plain), u"1234");
  // The decoded text is a block of its own which the caller frees.
  GlobalFree(plain);
  // Shown plain again after a redisplay.
  CallRows(page, UIM_RESETDISPLAY, 0, 0);
  EXPECT_EQ(TextOf(page, IDC_PASSWORD), u"1234");
}

// A field checked as it is typed takes a code of fixed length digit by
// digit: its minimum length is judged when the field is left, not at each
// keystroke. A character the rule refuses is refused at once, and a code
// left too short is refused when the field is left.
TEST_F(EditPage, CheckedAsTypedFieldJudgesItsMinimumLengthWhenLeft) {
  // Equal limits describe a code of exactly four digits. Judging the minimum at each keystroke
  // would refuse the first digit already.
  Fields()[IDC_PASSWORD].minimum = 4;
  Fields()[IDC_PASSWORD].maximum = 4;
  HWND page = Open();
  // Two warnings are expected in this test, one for the letter and one for the short code, so two
  // answers are queued. The box counts below are running totals.
  tarnplat::PushMessageBoxAnswers({IDOK, IDOK});
  Play(page, {UiDriver::TypeInto(IDC_PASSWORD, u"1234"), UiDriver::Click(IDC_COPIES)});
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
  WCHAR* plain = nullptr;
  ASSERT_TRUE(utl_CodeStoredString(2, Fields()[IDC_PASSWORD].text.c_str(), &plain));
  EXPECT_EQ(std::u16string(plain), u"1234");
  GlobalFree(plain);

  // A letter is refused as it is typed.
  Play(page, {UiDriver::TypeInto(IDC_PASSWORD, u"12a")});
  EXPECT_EQ(tarnplat::MessageBoxLog().size(), 1u);
  EXPECT_EQ(TextOf(page, IDC_PASSWORD).find(u'a'), std::u16string::npos);

  // Two digits are kept while typing, and refused when the field is left.
  Play(page, {UiDriver::TypeInto(IDC_PASSWORD, u"98")});
  EXPECT_EQ(tarnplat::MessageBoxLog().size(), 1u);
  Play(page, {UiDriver::Click(IDC_COPIES)});
  EXPECT_EQ(tarnplat::MessageBoxLog().size(), 2u);
  // The refused short code left the last complete one in the store.
  ASSERT_TRUE(utl_CodeStoredString(2, Fields()[IDC_PASSWORD].text.c_str(), &plain));
  EXPECT_EQ(std::u16string(plain), u"1234");
  GlobalFree(plain);
}

// The store keeps tenths of a millimetre whatever unit is shown: 254 appears as 1.00 inch, and
// 2.00 inches are 50.8 mm, stored as 508.
TEST_F(EditPage, DimensionsFollowTheSheetsUnit) {
  // The unit is set before Open(), so the first text is already written in inches.
  sheet_.unit = sheet_.committedUnit = kUnitInch;
  HWND page = Open();
  EXPECT_EQ(TextOf(page, IDC_MARGIN), u"1.00");
  EXPECT_EQ(Play(page, {UiDriver::TypeInto(IDC_MARGIN, u"2.00"), UiDriver::Click(IDC_COPIES)}),
            (Events{"change 1004 508", "refresh"}));
  EXPECT_EQ(TextOf(page, IDC_MARGIN), u"2.00");
  // A page handler reading the field with the table's format gets the
  // number in the shown unit, read with its two decimals.
  CallContext context;
  pg_InitCallContext(&context, page, nullptr, 0, WM_COMMAND, kPageKindModal);
  std::int32_t value = 0;
  WCHAR* text = nullptr;
  ASSERT_EQ(ctl_ReadEditValue(&context, &PageRows()[3], &value, &text, &kMarginFormat, 1), kEditValid);
  // The reading is in hundredths of the shown unit, so "2.00" gives 200 and not the stored 508.
  EXPECT_EQ(value, 200);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"2.00");
  GlobalFree(text);
  // Not a number: one above the highest shown value (1000 tenths of a mm).
  SetDlgItemTextW(page, IDC_MARGIN, u"x");
  EXPECT_EQ(ctl_ReadEditValue(&context, &PageRows()[3], &value, &text, &kMarginFormat, 1), kEditInvalid);
  // An invalid reading hands out no text, so there is nothing to free here.
  EXPECT_EQ(text, nullptr);
  // The limit of 1000 tenths is 100 mm or 3.937 inches, which rounds to 394 hundredths. One more
  // makes 395, a number sure to fail the range check.
  EXPECT_EQ(value, 394 + 1);
}

// The limit counts the extension and its dot: "abcde.bmp" has nine characters and is refused,
// "abcd.bmp" has eight and passes. The folder part does not count.
TEST_F(EditPage, BitmapFileNameOfNineCharactersIsRefused) {
  HWND page = Open();
  Play(page, {UiDriver::TypeInto(IDC_BITMAP_PATH, u"C:\\pictures\\abcde.bmp"), UiDriver::Click(IDC_COPIES)});
  auto boxes = tarnplat::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"The file name of the picture can have at most eight characters.");
  // Nothing of it was stored, not even while typing; leaving the page is
  // refused with the same warning.
  EXPECT_EQ(Fields()[IDC_BITMAP_PATH].text, u"");
  EXPECT_EQ(TextOf(page, IDC_BITMAP_PATH), u"C:\\pictures\\abcde.bmp");
  EXPECT_NE(Notify(page, PSN_KILLACTIVE), 0);
  EXPECT_EQ(tarnplat::MessageBoxLog().size(), 2u);
  EXPECT_EQ(Fields()[IDC_BITMAP_PATH].text, u"");
  // The attempt to leave dropped the edit records, so the page is activated again before more
  // typing. The recorded boxes are cleared because their count would run on.
  Notify(page, PSN_SETACTIVE);
  tarnplat::ResetMessageBoxes();
  tarnplat::StartRecordingMessageBoxes();
  // Eight characters pass.
  EXPECT_EQ(Play(page, {UiDriver::TypeInto(IDC_BITMAP_PATH, u"C:\\pictures\\abcd.bmp"), UiDriver::Click(IDC_COPIES)}),
            (Events{"change 1539", "refresh"}));
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
  EXPECT_EQ(Fields()[IDC_BITMAP_PATH].text, u"C:\\pictures\\abcd.bmp");
}

// The two flags decide how the same typed list is stored. Without the first, a repeated number is
// kept; with it, a repeat is refused. With both, the list is also sorted, so "3,1,2" becomes 1, 2,
// 3. Empty places between commas are skipped.
TEST_F(EditPage, PageListByFeatureLevel) {
  struct Case {
    bool levelFlag, levelTwo;
    const char16_t* typed;
    std::vector<std::uint16_t> stored;
    std::u16string warning;
  };
  const Case cases[] = {
      {true, false, u"3,1,2", {3, 1, 2, 0}, u""},
      {true, true, u"3,1,2", {1, 2, 3, 0}, u""},
      {true, false, u"1,2,2", {1, 0, 0, 0}, u"Each page number can be entered only once."},
      {false, false, u"1,2,2", {1, 2, 2, 0}, u""},
      {true, false, u"1234567890", {1, 0, 0, 0},
       u"Enter page numbers separated by commas, each within the range of the document."},
      {true, false, u"1-3", {1, 0, 0, 0},
       u"Enter page numbers separated by commas, each within the range of the document."},
      {true, false, u",,5,,", {5, 0, 0, 0}, u""},
  };
  for (const Case& c : cases) {
    // Each case needs untouched settings and a new page, so the fixture is restarted inside the
    // loop. The first round undoes the SetUp that the test framework ran.
    TearDown();
    SetUp();
    if (c.levelFlag) sheet_.flags.words[0] |= kSheetFlagFeatureLevel;
    // The flags are spread over 32-bit words: flag 38 is bit 6 of the second word.
    if (c.levelTwo) sheet_.flags.words[1] |= 1u << (38 - 32);
    HWND page = Open();
    Play(page, {UiDriver::TypeInto(IDC_PAGE_LIST, c.typed), UiDriver::Click(IDC_COPIES)});
    // The expected lists include the 0 after the last page, so a number left over behind the new
    // list would be noticed.
    for (std::size_t i = 0; i < c.stored.size(); ++i)
      EXPECT_EQ(PageNumber(Devmode(), static_cast<int>(i)), c.stored[i]) << Narrow(c.typed) << " at " << i;
    const auto boxes = tarnplat::MessageBoxLog();
    if (c.warning.empty()) {
      EXPECT_TRUE(boxes.empty()) << Narrow(c.typed);
    } else {
      ASSERT_EQ(boxes.size(), 1u) << Narrow(c.typed);
      EXPECT_EQ(boxes[0].text, c.warning);
      // The list comes back from the settings, which keep their one page.
      EXPECT_EQ(TextOf(page, IDC_PAGE_LIST), u"1");
    }
  }
}

// Covers both ends of the list's length. The loop builds "1,2,3" and so on up to 21, one more than
// the 20 allowed.
TEST_F(EditPage, TwentyOneNumbersAndAnEmptyListAreRefused) {
  HWND page = Open();
  std::u16string many;
  for (int i = 1; i <= 21; ++i) many += EditWide(std::to_string(i)) + u",";
  Play(page, {UiDriver::TypeInto(IDC_PAGE_LIST, many), UiDriver::Click(IDC_COPIES)});
  auto boxes = tarnplat::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Enter no more than 20 page numbers.");
  // An empty list is stored as no pages, then refused when the page is left.
  EXPECT_EQ(Play(page, {UiDriver::TypeInto(IDC_PAGE_LIST, u""), UiDriver::Click(IDC_OK)}),
            (Events{"ok", "stays"}));
  boxes = tarnplat::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, u"Enter page numbers separated by commas, each within the range of the document.");
  EXPECT_EQ(GetFocus(), GetDlgItem(page, IDC_PAGE_LIST));
}

// The page list may overwrite a half-typed text only if the user has left the field. A refresh
// while "4," is being typed must leave it alone, even though the settings have changed.
TEST_F(EditPage, PageListRefreshOnlyAfterDefaults) {
  HWND page = Open();
  Play(page, {UiDriver::TypeInto(IDC_PAGE_LIST, u"4,")});
  ASSERT_EQ(TextOf(page, IDC_PAGE_LIST), u"4,");
  const std::uint16_t none[] = {0};
  // Changes the first page behind the control's back, as another part of the program would.
  const auto setFirst = [&](std::uint16_t v) {
    ASSERT_EQ(fid_SetValue(kFidFirstPageNumber, Devmode(), session_->current.printerData, 3, 2, &v), tarndm::kDmaOk);
  };
  setFirst(9);
  CallRows(page, UIM_REFRESH, 0, reinterpret_cast<LPARAM>(none));
  EXPECT_EQ(TextOf(page, IDC_PAGE_LIST), u"4,");  // the user's typing stays
  // Leaving the field for the defaults button stores the typed list; the
  // defaults then change the settings and the refresh shows them.
  Play(page, {UiDriver::Click(IDC_DEFAULTS)});
  EXPECT_EQ(PageNumber(Devmode(), 0), 4);
  setFirst(7);
  CallRows(page, UIM_REFRESH, 0, reinterpret_cast<LPARAM>(none));
  EXPECT_EQ(TextOf(page, IDC_PAGE_LIST), u"7");
}

// The record's busy mark guards against a second warning while one is open. The test sets the mark
// by hand, since a recorded box closes at once and cannot be caught open.
TEST_F(EditPage, NoSecondWarningWhileOneIsOpen) {
  HWND page = Open();
  const ControlRow& name = PageRows()[1];
  auto* pending = static_cast<EditPending*>(pg_FindPageListData(kEditPendingList, page, IDC_NAME, 0));
  ASSERT_NE(pending, nullptr);
  // The text is set directly and not typed, so no shorter text such as "ab" is stored on the way,
  // and the field falls back to "abc".
  SetDlgItemTextW(page, IDC_NAME, u"ab1");
  Log().clear();
  // A warning for the field is open: the refusal shows nothing more and
  // applies nothing, and the field shows its value again.
  pending->busy = 1;
  CallContext context;
  pg_InitCallContext(&context, page, nullptr, 0, WM_COMMAND, kPageKindModal);
  EXPECT_EQ(ctl_CommitEdit(&context, WM_COMMAND, &name, &kNameFormat, 1), kCommitRefused);
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
  EXPECT_EQ(TextOf(page, IDC_NAME), u"abc");
  EXPECT_EQ(Fields()[IDC_NAME].text, u"abc");
  // A refusal that found the mark set must leave it set: it belongs to the warning that is still
  // open. Further down, the refusal that shows its own box clears the mark again.
  EXPECT_EQ(pending->busy, 1);
  // Once it is closed, the next refusal warns.
  pending->busy = 0;
  SetDlgItemTextW(page, IDC_NAME, u"ab1");
  EXPECT_EQ(ctl_CommitEdit(&context, WM_COMMAND, &name, &kNameFormat, 1), kCommitRefused);
  EXPECT_EQ(tarnplat::MessageBoxLog().size(), 1u);
  EXPECT_EQ(pending->busy, 0);
  utl_GlobalFreeIfSet(context.changedIds);
}

// A text field that made the change itself keeps what it shows, because rewriting it would disturb
// the user's typing. A change by another row renews it. The values are altered directly in the
// store, so the shown text tells whether a row read it again.
TEST_F(EditPage, RefreshRenewsTextsOnlyAfterOtherRowsChanges) {
  HWND page = Open();
  const ControlRow& copies = PageRows()[0];
  const ControlRow& name = PageRows()[1];
  Fields()[IDC_NAME].text = u"xyz";
  Fields()[IDC_COPIES].number = 7;
  const std::uint16_t ids[] = {120, 306, 0};
  const auto refreshAfter = [&](const ControlRow& changed) {
    for (const ControlRow& row : PageRows()) {
      CallContext context;
      pg_InitCallContext(&context, page, nullptr, 0, UIM_REFRESH, kPageKindModal);
      // changeRow tells each handler which row caused the change; this is what the rows compare
      // themselves with.
      context.changeRow = &changed;
      row.handler(&context, UIM_REFRESH, 0, reinterpret_cast<LPARAM>(ids), &row, row.extra);
    }
  };
  refreshAfter(name);  // the name field made the change itself
  EXPECT_EQ(TextOf(page, IDC_NAME), u"abc");
  EXPECT_EQ(TextOf(page, IDC_COPIES), u"7");  // numbers always
  refreshAfter(copies);
  EXPECT_EQ(TextOf(page, IDC_NAME), u"xyz");
  EXPECT_TRUE(Log().empty()) << Log().front();
}

// Leaving the page drops the edit records even when a field refuses, and activation makes them
// again. Code that uses a record must therefore not keep its pointer across a page change.
TEST_F(EditPage, LeavingThePageChecksAndDropsTheRecords) {
  HWND page = Open();
  Play(page, {UiDriver::TypeInto(IDC_NAME, u"a")});  // shorter than the range allows
  EXPECT_NE(Notify(page, PSN_KILLACTIVE), 0);
  EXPECT_EQ(tarnplat::MessageBoxLog().size(), 1u);
  EXPECT_EQ(pg_FindPageListData(kEditPendingList, page, IDC_NAME, 0), nullptr);
  // Activated again, the field has its record back and the page can be left.
  Notify(page, PSN_SETACTIVE);
  EXPECT_NE(pg_FindPageListData(kEditPendingList, page, IDC_NAME, 0), nullptr);
  EXPECT_EQ(Notify(page, PSN_KILLACTIVE), 0);
  for (int id : {IDC_COPIES, IDC_NAME, IDC_PASSWORD, IDC_MARGIN, IDC_PAGE_LIST, IDC_BITMAP_PATH})
    EXPECT_EQ(pg_FindPageListData(kEditPendingList, page, id, 0), nullptr) << id;
  // Reset applies nothing, whatever is typed.
  Notify(page, PSN_SETACTIVE);
  // 9 is within the limits and would be stored by a normal commit, so the empty log shows that the
  // reset itself applies nothing.
  SetDlgItemTextW(page, IDC_COPIES, u"9");
  Log().clear();
  Notify(page, PSN_RESET);
  EXPECT_TRUE(Log().empty()) << Log().front();
  EXPECT_EQ(Fields()[IDC_COPIES].number, 1);
  Notify(page, PSN_APPLY);
  EXPECT_EQ(pg_FindPageListData(kEditPendingList, page, IDC_COPIES, 0), nullptr);
}

// Maps item states to what the user sees: 1 disables, 6 hides, 14 makes the field read-only, and 0
// and 15 leave it usable.
TEST_F(EditPage, RowStatesShowTheFields) {
  struct Case {
    std::int16_t state;
    bool visible, enabled, readOnly;
  };
  const Case cases[] = {
      {0, true, true, false}, {1, true, false, false}, {6, false, false, false},
      {14, true, true, true}, {15, true, true, false},  // only state 1 disables an edit field
  };
  HWND page = Open();
  HWND edit = GetDlgItem(page, IDC_COPIES);
  for (const Case& c : cases) {
    Fields()[IDC_COPIES].state = c.state;
    // Starts at a value that no case uses, so a call that did not report the state would be
    // noticed.
    std::int16_t state = -1;
    ASSERT_EQ(ctl_ApplyRowState(page, &PageRows()[0], &state), 1);
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(IsWindowVisible(edit) != 0, c.visible) << c.state;
    EXPECT_EQ(IsWindowEnabled(edit) != 0, c.enabled) << c.state;
    EXPECT_EQ((GetWindowLongW(edit, GWL_STYLE) & ES_READONLY) != 0, c.readOnly) << c.state;
  }
  // Other controls: 15 disables too.
  HWND ok = GetDlgItem(page, IDC_OK);
  EXPECT_EQ(ctl_ShowByState(ok, 15), 1);
  EXPECT_FALSE(IsWindowEnabled(ok));
  EXPECT_EQ(ctl_ShowByState(nullptr, 0), 0);
}

// Compares only the picture's size with the window's. The file written to the build folder is
// there to be looked at and is not compared with anything.
TEST_F(EditPage, PictureOfThePage) {
  HWND page = Open();
  Play(page, {UiDriver::TypeInto(IDC_PAGE_LIST, u"3,1,2"), UiDriver::TypeInto(IDC_PASSWORD, u"1234"),
              UiDriver::Click(IDC_COPIES)});
  tarnplat::Picture picture;
  ASSERT_TRUE(tarnplat::DrawWindow(page, &picture));
  RECT rect{};
  GetWindowRect(page, &rect);
  EXPECT_EQ(picture.width, rect.right - rect.left);
  EXPECT_EQ(picture.height, rect.bottom - rect.top);
  EXPECT_TRUE(tarnplat::WriteWindowPng(page, std::string(TARN_BINARY_DIR) + "/ui/controls/edit_page.png"));
}

// Checks the numbers filled into each warning. Lengths come from the name field, 2 to 5; for 425
// the double-byte count is half the maximum, 5 / 2 = 2. The kFidOneBasedName setting shows 1 as
// its minimum although the store says 2.
TEST_F(EditPage, WarningTextsByRule) {
  HWND page = Open();
  const ControlItem oneBased[] = {{kFidOneBasedName, 3}};
  struct Case {
    std::int32_t warning;
    const ControlItem* items;
    int shown;
    std::u16string text;
  };
  const Case cases[] = {
      {425, kNameItem, 1, u"Name must have from 2 to 5 characters, and only the characters allowed here (a name: letters, digits, "
       u"blanks, - . _). A double-byte character counts as two, so at most 5 single-byte or 2 double-byte characters fit."},
      {445, kNameItem, 1, u"Name must have from 2 to 5 characters, and only the characters allowed here."},
      {737, kNameItem, 1, u"Name can have at most 5 characters."},
      {738, kNameItem, 1, u"Name must have from 2 to 5 letters or digits."},
      {738, oneBased, 1, u"Name must have from 1 to 5 letters or digits."},
      {9371, kNameItem, 1, u"The file name of the picture can have at most eight characters."},  // unformatted
      {kNoWarning, kNameItem, 0, u""},
  };
  for (const Case& c : cases) {
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    const CharRule rule = {kLetters, nullptr, nullptr, nullptr, c.warning};
    // Format and row are copies, so the changed rule and items do not reach the shared tables that
    // other tests use.
    EditFormat format = kNameFormat;
    format.rule = &rule;
    ControlRow row = PageRows()[1];
    row.items = c.items;
    CallContext context;
    pg_InitCallContext(&context, page, nullptr, 0, WM_COMMAND, kPageKindModal);
    EXPECT_EQ(ctl_ShowEditWarning(page, &context, &row, IDC_NAME, &format), c.shown) << c.warning;
    const auto boxes = tarnplat::MessageBoxLog();
    ASSERT_EQ(boxes.size(), static_cast<std::size_t>(c.shown)) << c.warning;
    if (c.shown) {
      EXPECT_EQ(boxes[0].text, c.text);
      EXPECT_EQ(boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    }
  }
}

// 1000 and 2970 tenths of a millimetre are 3.94 and 11.69 inches. With the flag, the hundredths
// are rounded to the nearest ten: 394 to 390 and 1169 to 1170. The call passes the larger limit
// first, while the hint shows the smaller one first.
TEST_F(EditPage, RangeHintsOfCustomSizesRoundToTens) {
  struct Case {
    bool roundFlag;
    std::u16string hint;
  };
  const Case cases[] = {{false, u"(3.94 - 11.69 in)"}, {true, u"(3.90 - 11.70 in)"}};
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    sheet_.unit = sheet_.committedUnit = kUnitInch;
    // Flag 35 is bit 3 of the second flag word.
    if (c.roundFlag) sheet_.flags.words[1] |= 1u << (35 - 32);
    HWND page = Open();
    WCHAR hint[64] = {};
    ASSERT_EQ(ctl_FormatRangeHint(page, 0, kFidCustomSizeFirst, 2970, 1000, kUnitInch, hint, 64), 1);
    EXPECT_EQ(std::u16string(hint), c.hint);
    // Only custom sizes are rounded.
    ASSERT_EQ(ctl_FormatRangeHint(page, 0, kFidMarginA, 2970, 1000, kUnitInch, hint, 64), 1);
    EXPECT_EQ(std::u16string(hint), u"(3.94 - 11.69 in)");
  }
}

// A format's check function: 13 is refused and shown again, 66 refused
// with a result of the check's own, anything else passes.
int UnluckyCheck(CallContext*, UINT, const ControlRow*, const EditFormat*, const void* value, void*) {
  // The value arrives as a pointer to a 32-bit number, so this check suits number formats only.
  const std::int32_t v = *static_cast<const std::int32_t*>(value);
  Log().push_back("check " + std::to_string(v));
  return v == 13 ? kCheckRefuseShow : v == 66 ? 5 : kCheckAccept;
}

// A check function can end a commit in three ways: the refusal for 13 shows the old value again,
// the result 5 for 66 is passed on and leaves the typed text standing, and 7 is stored. The
// accepted case comes last because it changes the value the others expect to find.
TEST_F(EditPage, CheckFunctionOfTheFormat) {
  HWND page = Open();
  EditFormat format = kCopiesFormat;
  format.check = UnluckyCheck;
  struct Case {
    const char16_t* typed;
    int result;
    std::int32_t stored;
    std::u16string shown;
  };
  const Case cases[] = {
      {u"13", kCommitRefused, 1, u"1"},
      {u"66", 5, 1, u"66"},  // the check's own answer ends the commit
      {u"7", kCommitApplied, 7, u"7"},
  };
  for (const Case& c : cases) {
    SetDlgItemTextW(page, IDC_COPIES, c.typed);
    CallContext context;
    pg_InitCallContext(&context, page, nullptr, 0, WM_COMMAND, kPageKindModal);
    EXPECT_EQ(ctl_CommitEdit(&context, WM_COMMAND, &PageRows()[0], &format, 1), c.result) << Narrow(c.typed);
    EXPECT_EQ(Fields()[IDC_COPIES].number, c.stored) << Narrow(c.typed);
    EXPECT_EQ(TextOf(page, IDC_COPIES), c.shown) << Narrow(c.typed);
    utl_GlobalFreeIfSet(context.changedIds);
  }
}

// 600 is above the range and "a1" breaks the name rule, so both would be refused in a normal
// validation. With the cancel mark on the call, the handlers must accept them without a warning,
// or the user could not leave the dialog.
TEST_F(EditPage, NothingIsCheckedWhileTheDialogIsCancelled) {
  HWND page = Open();
  SetDlgItemTextW(page, IDC_COPIES, u"600");
  SetDlgItemTextW(page, IDC_NAME, u"a1");
  Log().clear();
  for (const ControlRow& row : PageRows()) {
    CallContext context;
    pg_InitCallContext(&context, page, nullptr, 0, UIM_VALIDATE, kPageKindModal);
    pg_SetCallBusy(&context, kActionCancel);
    EXPECT_EQ(row.handler(&context, UIM_VALIDATE, 0, 0, &row, row.extra), 0) << row.controlId;
  }
  EXPECT_TRUE(Log().empty()) << Log().front();
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
  // Without the cancel, the same texts are refused.
  EXPECT_NE(CallRows(page, UIM_VALIDATE, 0, 0), 0);
}

// The page list counts as not numeric although it holds numbers, because its text is a list. The
// outputs are compared only for numeric rows.
TEST(EditRows, NumberFormatForTheItemStore) {
  const std::vector<ControlRow>& rows = PageRows();
  struct Case {
    std::size_t row;
    bool numeric;
    std::int32_t decimals;
    bool dimension;
  };
  const Case cases[] = {{0, true, 0, false}, {1, false, 0, false}, {3, true, 1, true}, {4, false, 0, false}};
  for (const Case& c : cases) {
    std::int32_t decimals = -1;
    // convert starts as true so that the check for false proves it was written.
    bool dimension = false, convert = true;
    EXPECT_EQ(ctl_GetEditRowNumberFormat(&rows[c.row], &decimals, &dimension, &convert), c.numeric) << c.row;
    if (!c.numeric) continue;
    EXPECT_EQ(decimals, c.decimals);
    EXPECT_EQ(dimension, c.dimension);
    EXPECT_FALSE(convert);
  }
  std::int32_t decimals = 0;
  bool a = false, b = false;
  EXPECT_FALSE(ctl_GetEditRowNumberFormat(nullptr, &decimals, &a, &b));
}

// The same fields through the framework's own dispatch: the kit's edit
// handler is the kind's default handler, the page a modal dialog.
constexpr std::int32_t kDispatchedClass = 57;

// Fields handled by ctl_EditProc lose their handler and must be found through the registered
// default of their kind; the page list keeps its own. The vector is not changed after this, as the
// fixture's static tables point into it.
std::vector<ControlRow>& DispatchedRows() {
  static std::vector<ControlRow> rows = [] {
    std::vector<ControlRow> r = Rows();
    for (ControlRow& row : r)
      if (row.handler == ctl_EditProc) row.handler = nullptr;  // the kind's default
    return r;
  }();
  return rows;
}

// Sends messages through the framework: the lookup gives the handler and slot for a message, and
// one it does not know is answered with 0. The edit records are given back before WM_DESTROY is
// dispatched.
INT_PTR CALLBACK DispatchedPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) GiveBackEditRecords(page, DispatchedRows());
  // The push-button kind is not the kit's yet: the test stands in for OK.
  if (message == WM_COMMAND && LOWORD(wParam) == IDC_OK) {
    if (HIWORD(wParam) == BN_CLICKED) Log().push_back("ok");
    return TRUE;
  }
  PageHandler handler = nullptr;
  std::int32_t slot = 0;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindModal, &handler, &slot)) return 0;
  return pg_Dispatch(page, message, wParam, lParam, kDispatchedClass, kPageKindModal, handler);
}

// The sample model opened, as the lifecycle needs a sheet with a model.
class DispatchedPage : public dmtest::DevmodeTest {
 protected:
  void SetUp() override {
    DevmodeTest::SetUp();
    tarnplat::ResetWindowModel();
    ctl_SetControlStore(&kStore);
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    Fields().clear();
    Log().clear();
    Fields()[IDC_COPIES] = {306, 3, 1, u"", 1, 500, 0};
    Fields()[IDC_PAGE_LIST] = {kFidFirstPageNumber, 3, 0, u"", 1, 999, 0};
    // These three share one plain description. Their minimum is 0 and "ab" is within the limits.
    for (int id : {IDC_NAME, IDC_PASSWORD, IDC_BITMAP_PATH}) Fields()[id] = {120, 6, 0, u"ab", 0, 8, 0};
    Fields()[IDC_MARGIN] = {460, 3, 254, u"", 0, 1000, 0};
    ASSERT_EQ(itm_InitSettingsCopy(&settings_), 1);
    // The sample model's settings replace the fresh ones. This has to come before the first page
    // is set, or the copy would overwrite it.
    std::memcpy(settings_.devmode, devmode_.data(), devmode_.size());
    std::memcpy(settings_.printerData, printerData_.data(), printerData_.size());
    const std::uint16_t firstPage = 1;
    ASSERT_EQ(fid_SetValue(kFidFirstPageNumber, settings_.devmode, settings_.printerData, 3, 2, &firstPage),
              tarndm::kDmaOk);
    sheet_.model = model_;
    sheet_.printer = printer_;
    sheet_.permission = 1;
    sheet_.skipValidation = 1;
    sheet_.unit = sheet_.committedUnit = kUnitMm;
    sheet_.tables = pg_CreateSheetTables(kEntries, 1);
    ASSERT_NE(sheet_.tables, nullptr);
    // The rows without a handler depend on this registration, so it must be done before a page is
    // opened.
    ctl_RegisterKindHandlers();
  }
  void TearDown() override {
    tarnplat::ResetWindowModel();
    itm_DestroySheetSession(&session_);
    itm_FreeSettingsCopy(&settings_);
    pg_FreeSheetTables(sheet_.tables);
    uiu_WarningListFree(&sheet_.warnings);
    // The test has already unregistered the handlers when it runs to its end; this call covers a
    // test that stops early.
    ctl_UnregisterKindHandlers();
    ctl_SetControlStore(nullptr);
    tarnplat::ResetMessageBoxes();
    DevmodeTest::TearDown();
  }
  static const PageControls kControls;
  static const WndInfo kEntry;
  static const WndInfo* const kEntries[1];
  tarn::testing::MessageBoxRecorder boxes_;
  SheetState sheet_;
  SettingsCopy settings_;
  SheetSession* session_ = nullptr;
};

// DispatchedRows() builds its vector on first call, so it is ready even while static objects are
// still being set up. The three tables point to one another, which is why they are static members
// and not locals.
const PageControls DispatchedPage::kControls{DispatchedRows().data(),
                                             static_cast<std::int32_t>(DispatchedRows().size()), 0, nullptr, nullptr,
                                             0};
const WndInfo DispatchedPage::kEntry{kDispatchedClass, &DispatchedPage::kControls, nullptr};
const WndInfo* const DispatchedPage::kEntries[1] = {&DispatchedPage::kEntry};

// The same typing as in the EditPage test of this name, but through the real dispatch. The commit
// must again come before "ok".
TEST_F(DispatchedPage, KillFocusCommitsBeforeTheClick) {
  EXPECT_EQ(pg_GetKindDefaultHandler(kKindEdit), ctl_EditProc);
  session_ = itm_CreateSheetSession(nullptr, &sheet_, &settings_, nullptr);
  ASSERT_NE(session_, nullptr);
  HWND page = CreateDialogParamW(Self(), MAKEINTRESOURCEW(IDD_CONTROLS_PAGE), nullptr, DispatchedPageProc,
                                 reinterpret_cast<LPARAM>(session_));
  ASSERT_NE(page, nullptr);
  ShowWindow(page, SW_SHOW);
  EXPECT_EQ(TextOf(page, IDC_COPIES), u"1");
  EXPECT_EQ(TextOf(page, IDC_PAGE_LIST), u"1");
  EXPECT_TRUE(Log().empty()) << Log().front();
  const auto play = [&](std::vector<UiDriver::Step> steps) {
    Log().clear();
    UiDriver driver;
    driver.Queue(std::move(steps));
    EXPECT_TRUE(driver.RunOn(page));
    return Log();
  };
  // Typed, then OK: the field lets go (and commits) before the click.
  EXPECT_EQ(play({UiDriver::TypeInto(IDC_COPIES, u"5"), UiDriver::Click(IDC_OK)}), (Events{"change 1001 5", "ok"}));
  // The page list leaves no entry of its own in the log, so the two settings are read back to show
  // that it was stored.
  EXPECT_EQ(play({UiDriver::TypeInto(IDC_PAGE_LIST, u"2,7"), UiDriver::Click(IDC_OK)}), (Events{"ok"}));
  EXPECT_EQ(PageNumber(session_->current.devmode, 0), 2);
  EXPECT_EQ(PageNumber(session_->current.devmode, 1), 7);
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
  ctl_UnregisterKindHandlers();
  // After unregistering, the kind has no default handler any more, so the registration does not
  // carry over into other tests.
  EXPECT_EQ(pg_GetKindDefaultHandler(kKindEdit), nullptr);
}

}  // namespace
