// List and combo boxes on a test page, played through the UI driver: picks
// and keys give one value change each, refills keep the selection, options
// in hidden states are not listed, refused changes come back, and the
// owner-drawn entries paint with the system colours and their marks.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "controls_fixture.h"
#include "res/list_controls_test_ids.h"
#include "tarncore/fid.h"
#include "tarncore/utils.h"
#include "tarndm/dm_core.h"
#include "tarnplat/snapshot.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winuser.h"
#include "tarnplat/winuser_gdi.h"
#include "tarnui/list_controls.h"
#include "tarnui/ui_units.h"

namespace {

using namespace tarnui;
using tarnplat::UiDriver;

// --- a small item store: one item per row, a fixed option list --------------------------

struct Option {
  // The text may carry a second part after a carriage return: "Glossy\rShiny coated paper" is
  // listed as "Glossy".
  const char16_t* text;
  std::int32_t value;
  // Read from here whenever a handler asks for an option's state and never copied into the built
  // entries, so a test may change it without calling Build. In the filled lists kStateHidden drops
  // the option, 2 gives the conflict mark and 3 the warning mark.
  std::int16_t state;
};

// One item of the fake store. The list handed to the handlers points into this object's own
// vector, so Build has to run once the object lies in its final place, and again after `options`
// has been replaced.
struct Setting {
  std::uint16_t functionId = 0;
  const char16_t* name = nullptr;
  std::vector<Option> options;
  std::int32_t value = 0;
  std::int16_t state = 0;
  // The limit itself is still accepted: with 30 here, 30 passes and 40 is refused.
  std::int32_t refuseAbove = 1000;  // values above are refused
  // Copied into `list` by Build. The store functions look at list.kind and not at this member, so
  // a kind set on the list itself takes effect at once.
  std::uint16_t kind = 1;           // a plain list of choices
  // What the store hands out: built from `options`.
  std::vector<OptionEntry> entries;
  OptionList list{};
  // Makes `entries` and `list` anew from the options. Texts are not copied, so the entries share
  // the option's pointers, and the address taken from entries.data() holds until the vector is
  // changed again.
  void Build() {
    entries.clear();
    for (const Option& o : options) {
      OptionEntry e{};
      // Widened through a signed 64-bit value first, so a negative option value keeps its sign
      // bits in the raw holder.
      e.value.SetRaw(static_cast<std::uint64_t>(static_cast<std::int64_t>(o.value)));
      e.text = const_cast<WCHAR*>(o.text);
      entries.push_back(e);
    }
    list = {};
    list.functionId = functionId;
    list.name = const_cast<WCHAR*>(name);
    list.kind = kind;
    list.count = static_cast<std::int32_t>(entries.size());
    list.entries = entries.data();
  }
};

// Leaves `entries` and `list` empty. The caller has to call Build after storing the result, as
// SetUp does in its last loop.
Setting MakeItem(std::uint16_t functionId, const char16_t* name, std::vector<Option> options, std::int32_t value,
                 std::int16_t state = 0) {
  Setting s;
  s.functionId = functionId;
  s.name = name;
  s.options = std::move(options);
  s.value = value;
  s.state = state;
  return s;
}

// A row's items and its active one.
struct RowData {
  std::vector<Setting> items;
  std::int32_t active = 0;
};

// Rows are keyed by control id and created by S or by indexing this map. References to a row stay
// valid while other rows are added, because a std::map does not move its nodes; SetUp relies on
// that when it holds several of them.
std::map<std::int32_t, RowData>& Data() {
  static std::map<std::int32_t, RowData> data;
  return data;
}

// The active item of a row (made on first use).
Setting& S(std::int32_t id) {
  RowData& r = Data()[id];
  if (r.items.empty()) r.items.resize(1);
  // The active index has to lie within the items. SetRowCurrentIndex keeps it there by turning
  // down indexes outside the row.
  return r.items[static_cast<std::size_t>(r.active)];
}

// Events in the order they happened: "change <id> <value>" and "refused <id>" from ChangeValue,
// "refresh" from CallRow and "cmd <code>" from the page procedure.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Looks the row up by its control id without creating it. Two ControlRow objects with the same
// control id therefore share one set of items, which lets a test try another format on the same
// data.
RowData* RowDataOf(const ControlRow* row) {
  auto it = Data().find(row->controlId);
  return it == Data().end() ? nullptr : &it->second;
}

// A negative item number means the active item; a number past the end gives null, as does a row
// without data.
Setting* ItemOf(const ControlRow* row, std::int32_t item) {
  RowData* r = RowDataOf(row);
  if (!r) return nullptr;
  if (item < 0) item = r->active;
  return item < static_cast<std::int32_t>(r->items.size()) ? &r->items[static_cast<std::size_t>(item)] : nullptr;
}

Setting* SettingOf(const ControlRow* row) { return ItemOf(row, -1); }

// Gives the first option with the current value. A value that is no option gives -1, for instance
// 70 typed into the paper box, whose options are 10, 90 and 50.
std::int32_t CurrentIndex(const Setting& s) {
  for (std::size_t i = 0; i < s.options.size(); ++i)
    if (s.options[i].value == s.value) return static_cast<std::int32_t>(i);
  return -1;
}

// Answers for the active item. For a row without data it returns 0 and leaves the outputs as they
// were.
int RowValue(CallContext*, const ControlRow* row, std::uint16_t* id, std::uint16_t* type,
             tarncore::FidValueHolder* value) {
  Setting* s = SettingOf(row);
  if (!s) return 0;
  *id = s->functionId;
  *type = 3;
  value->SetRaw(static_cast<std::uint64_t>(s->value));
  return 1;
}

// The checks run in a fixed order: a refused value is logged, an equal value returns without any
// log entry, and a new value is stored, logged and reported in `changed`. An empty log can thus
// mean that no call came or that the value was the same.
int ChangeValue(CallContext*, const ControlRow* row, const void* newValue, std::uint16_t** changed) {
  Setting* s = SettingOf(row);
  if (!s) return kValueError;
  const std::int32_t v = *static_cast<const std::int32_t*>(newValue);
  const std::string id = std::to_string(s->functionId);
  // A range list bounds the value by its first two entries, as the store does.
  const bool outside = s->list.kind == kListKindRange && s->options.size() >= 2 &&
                       (v < s->options[0].value || v > s->options[1].value);
  // The limit applies to each kind of list, the bounds to a range list alone. For the paper box as
  // a range, 150 is above 90 and 5 is below 10, so both are refused although they are far under
  // the default limit of 1000.
  if (v > s->refuseAbove || outside) {
    Log().push_back("refused " + id);
    return kValueRefused;
  }
  if (v == s->value) return kValueEqual;
  s->value = v;
  Log().push_back("change " + id + " " + std::to_string(v));
  // GPTR fills the block with zeros, so the second element is already the terminator after the one
  // changed id. The block comes from GlobalAlloc because CallRow releases the context's id list
  // with utl_GlobalFreeIfSet.
  auto* list = static_cast<std::uint16_t*>(GlobalAlloc(GPTR, 2 * sizeof(std::uint16_t)));
  list[0] = s->functionId;
  *changed = list;
  return kValueChanged;
}

// Numbers: a range list's first two entries bound the value.
int RowRange(CallContext*, const ControlRow* row, std::int32_t* minimum, std::int32_t* maximum) {
  // Works on the list's present kind, so a plain list has no range and gets 0 even when it has two
  // or more options.
  Setting* s = SettingOf(row);
  if (!s || s->list.kind != kListKindRange || s->options.size() < 2) return 0;
  *minimum = s->options[0].value;
  *maximum = s->options[1].value;
  return 1;
}

// Gives the state of the row's active item; ItemState below answers for an item chosen by number.
int RowItemState(HWND, const ControlRow* row, std::int16_t* state) {
  Setting* s = SettingOf(row);
  if (!s) return 0;
  *state = s->state;
  return 1;
}

// Makes another item of the row the active one. An index outside the row returns 0 and keeps the
// old one, so S can index the items without a check of its own.
int SetRowCurrentIndex(HWND, const ControlRow* row, std::int32_t index) {
  RowData* r = RowDataOf(row);
  if (!r || index < 0 || index >= static_cast<std::int32_t>(r->items.size())) return 0;
  r->active = index;
  return 1;
}

const ControlStoreOps kStore = {RowValue, ChangeValue, RowRange, RowItemState, SetRowCurrentIndex, nullptr};

// Hands out the store's own list and not a copy. If a handler changes the kind in it, RowRange and
// ChangeValue see the change until it is put back.
OptionList* ItemOptions(HWND, const ControlRow* row, std::int32_t item) {
  Setting* s = ItemOf(row, item);
  return s ? &s->list : nullptr;
}

// The number given is a position among the row's items, hidden ones included, and so can differ
// from the position in the list box.
int ActiveItem(HWND, const ControlRow* row, std::int32_t* item) {
  RowData* r = RowDataOf(row);
  if (!r) return 0;
  *item = r->active;
  return 1;
}

int ItemState(HWND, const ControlRow* row, std::int32_t item, std::int16_t* state) {
  Setting* s = ItemOf(row, item);
  if (!s) return 0;
  *state = s->state;
  return 1;
}

// Succeeds even when the value matches no option; the option number is then -1.
int ItemCurrentOption(HWND, const ControlRow* row, std::int32_t item, std::int32_t* option) {
  Setting* s = ItemOf(row, item);
  if (!s) return 0;
  *option = CurrentIndex(*s);
  return 1;
}

// Checks the option number against `options`, where the states live. Since nothing is cached, a
// state changed by a test shows at the next refill.
int OptionStateOf(HWND, const ControlRow* row, std::int32_t item, std::int32_t option, std::int16_t* state) {
  Setting* s = ItemOf(row, item);
  if (!s || option < 0 || option >= static_cast<std::int32_t>(s->options.size())) return 0;
  *state = s->options[static_cast<std::size_t>(option)].state;
  return 1;
}

// States are always at hand here, so there is nothing to load; the answer just tells whether the
// row has data.
int LoadOptionStates(CallContext*, const ControlRow* row) { return SettingOf(row) ? 1 : 0; }

const ListStoreOps kListStore = {ItemOptions, ActiveItem, ItemState, ItemCurrentOption, OptionStateOf,
                                 LoadOptionStates};

// --- the page's rows -------------------------------------------------------------------------

const ControlItem kMediaItem[] = {{301, 3}};
const ControlItem kQualityItem[] = {{302, 3}};
// The order is that of finishing.items in SetUp, so item 1 is function 402 (Staple) in both
// places.
const ControlItem kFinishingItems[] = {{401, 3}, {402, 3}, {403, 3}, {404, 3}};
const ControlItem kPaperItem[] = {{501, 3}};
const EditFormat kPaperEdit = {static_cast<std::uint16_t>(kEditNumber | kEditRejectSign), 3, nullptr, nullptr, 0xFF,
                               nullptr};
// This row lists settings, not options: an entry is the item's name, a tab and its current option,
// as in "Duplex\tOn". The three formats below list the options of a single item instead.
const ListFormat kFinishingFormat = {kListModeItems, kListItemName | kListItemValue, 100, kListDoubleClickSteps,
                                     nullptr, nullptr, nullptr, nullptr};
const ListFormat kPaperFormat = {kListModeOptions, 0, 0, kListEditable, &kPaperEdit, nullptr, nullptr, nullptr};
const ListFormat kMediaFormat = {kListModeOptions, 0, 0, kListStateIcons, nullptr, nullptr, nullptr, nullptr};
const ListFormat kQualityFormat = {kListModeOptions, 0, 0, kListDoubleClickSteps, nullptr, nullptr, nullptr,
                                   nullptr};

// Tests pick rows by position as well as by id: 0 is media, 1 quality, 2 the item list and 3
// paper. CallRows asks them in this order too, so a new row belongs at the end.
const ControlRow kRows[] = {
    {IDC_MEDIA, 1, kMediaItem, kKindCombo, ctl_ComboProc, &kMediaFormat, kNoControl, kNoControl, nullptr},
    {IDC_QUALITY, 1, kQualityItem, kKindList, ctl_ListProc, &kQualityFormat, kNoControl, kNoControl, nullptr},
    {IDC_ITEMS, 4, kFinishingItems, kKindList, ctl_ListProc, &kFinishingFormat, kNoControl, kNoControl, nullptr},
    {IDC_PAPER, 1, kPaperItem, kKindCombo, ctl_ComboProc, &kPaperFormat, kNoControl, kNoControl, nullptr},
};
// Passed as the source of a change to make a row believe that something else on the page was
// altered. It has no handler, so it must not be the row that CallRow calls.
const ControlRow kOtherRow = {IDC_OTHER, 0, nullptr, kKindEdit, nullptr, nullptr, kNoControl, kNoControl, nullptr};

// A row message with a fresh call context, as the framework's dispatch makes it.
std::int32_t CallRow(HWND page, const ControlRow& row, UINT message, WPARAM wParam, LPARAM lParam,
                     const ControlRow* changeRow = nullptr, std::vector<std::uint16_t> changedIds = {}) {
  // A new context for each message keeps the change code and id list of one call from leaking into
  // the next.
  CallContext context;
  pg_InitCallContext(&context, page, nullptr, 0, static_cast<std::int32_t>(message), kPageKindModal);
  context.changeRow = changeRow;
  if (!changedIds.empty()) {
    // The id list ends with a zero, so {402} is handed over as 402, 0. With no ids given, the
    // context's list is left as pg_InitCallContext set it.
    changedIds.push_back(0);
    auto* list = static_cast<std::uint16_t*>(GlobalAlloc(GPTR, changedIds.size() * sizeof(std::uint16_t)));
    std::copy(changedIds.begin(), changedIds.end(), list);
    pg_SetChangedIds(&context, list);
  }
  const std::int32_t result = row.handler(&context, message, wParam, lParam, &row, row.extra);
  // Records that the handler asked for the page to be refreshed. The refresh itself is not carried
  // out; a test that wants one sends UIM_REFRESH.
  if (context.changeCode == 1) Log().push_back("refresh");
  // Released after the handler has returned, since the handler may still read the ids while it
  // runs.
  utl_GlobalFreeIfSet(context.changedIds);
  return result;
}

// Stops at the first row that answers with something other than 0. When the page is left, a
// refusal by one row is therefore the result and the rows after it are not asked.
std::int32_t CallRows(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  for (const ControlRow& row : kRows)
    if (const std::int32_t r = CallRow(page, row, message, wParam, lParam)) return r;
  return 0;
}

// The header lives on the stack, which is enough because the handlers are called directly and have
// returned before it goes.
std::int32_t Notify(HWND page, UINT code, WPARAM wParam = 0) {
  NMHDR header{page, 0, code};
  return CallRows(page, WM_NOTIFY, wParam, reinterpret_cast<LPARAM>(&header));
}

const ControlRow* RowOf(int id) {
  for (const ControlRow& row : kRows)
    if (row.controlId == id) return &row;
  return nullptr;
}

// Takes the place of the framework's page procedure. Messages such as WM_DRAWITEM and
// WM_VKEYTOITEM are not passed on to the rows from here; tests send those with CallRow.
INT_PTR CALLBACK TestPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // Stores the session pointer given by Open before the rows are notified, so that it is in
      // place when their handlers first run.
      SetWindowLongPtrW(page, DWLP_USER, lParam);
      // There is no property sheet around the page, so its activation is played here. This is what
      // fills the lists, and they are complete when Open returns.
      Notify(page, PSN_SETACTIVE);
      return TRUE;
    case WM_DESTROY:
      // A test ends with the page still active: what its rows keep for
      // the active page is given back as the sheet's close would.
      for (const ControlRow& row : kRows) {
        CallContext context;
        pg_InitCallContext(&context, page, nullptr, 0, static_cast<std::int32_t>(message), kPageKindModal);
        ctl_FreeEditPending(&context, &row);
      }
      return FALSE;
    case WM_COMMAND:
      if (const ControlRow* row = RowOf(LOWORD(wParam))) {
        // Logged ahead of the handler's call, so a notification stands before the changes it leads
        // to. Changes leaves these entries out.
        Log().push_back("cmd " + std::to_string(HIWORD(wParam)));
        CallRow(page, *row, message, wParam, lParam);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

// Combo boxes and list boxes have different messages for the same question, so the two combo box
// ids are told apart first. The text messages take no buffer size; this helper and Entries are
// meant for entries shorter than 128 characters.
std::u16string Selected(HWND page, int id) {
  HWND control = GetDlgItem(page, id);
  const bool combo = id == IDC_MEDIA || id == IDC_PAPER;
  const LRESULT at = SendMessageW(control, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
  // Both kinds of control answer with a negative number when nothing is selected.
  if (at < 0) return u"<none>";
  WCHAR text[128] = {};
  SendMessageW(control, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
  return text;
}

std::vector<std::u16string> Entries(HWND page, int id) {
  HWND control = GetDlgItem(page, id);
  const bool combo = id == IDC_MEDIA || id == IDC_PAPER;
  std::vector<std::u16string> out;
  const LRESULT count = SendMessageW(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    WCHAR text[128] = {};
    SendMessageW(control, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out.emplace_back(text);
  }
  return out;
}

using Events = std::vector<std::string>;

// Cuts every character to one byte, which is enough for the digits it puts into failure messages.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Only what the store and the page's refresh saw.
Events Changes() {
  Events out;
  for (const std::string& e : Log())
    if (e.rfind("cmd ", 0) != 0) out.push_back(e);
  return out;
}

// Gives every test a fresh window model, the two fake stores and four rows of known data. A test
// changes that data, calls Open, and then either plays steps with Play or sends messages to a row
// with CallRow.
class ListPage : public tarnui::testing::WithResources {
 protected:
  void SetUp() override {
    WithResources::SetUp();
    tarnplat::ResetWindowModel();
    ctl_SetControlStore(&kStore);
    ctl_SetListStore(&kListStore);
    // Data and log are static and outlive a test, so they are emptied before the rows are set up
    // again.
    Data().clear();
    Log().clear();
    Setting& media = S(IDC_MEDIA);
    media.functionId = 301;
    // Film is hidden, so positions in the box differ from those in this list from there on: entry
    // 2 is Card with the value 4, and entry 3 is Label with the value 5.
    media.options = {{u"Plain", 1, 0}, {u"Glossy\rShiny coated paper", 2, 0}, {u"Film", 3, kStateHidden},
                     {u"Card", 4, 2}, {u"Label", 5, 3}};
    media.value = 1;
    Setting& quality = S(IDC_QUALITY);
    quality.functionId = 302;
    quality.options = {{u"Draft", 10, 0}, {u"Normal", 20, 0}, {u"Fine", 30, 0}, {u"Photo", 40, 0}};
    quality.value = 20;
    // Fold is hidden, so the third entry of the list box is Punch, which is item 3 here. Its state
    // makes the list show "(Not available)" in place of its current option.
    RowData& finishing = Data()[IDC_ITEMS];
    finishing.items.resize(4);
    finishing.items[0] = MakeItem(401, u"Duplex", {{u"Off", 0, 0}, {u"On", 1, 0}}, 1);
    finishing.items[1] = MakeItem(402, u"Staple", {{u"None", 0, 0}, {u"Corner", 1, 0}, {u"Two\rTwo staples", 2, 0}}, 2);
    finishing.items[2] = MakeItem(403, u"Fold", {{u"None", 0, 0}, {u"Half", 1, 0}}, 0, kStateHidden);
    finishing.items[3] = MakeItem(404, u"Punch", {{u"None", 0, 0}, {u"Two holes", 1, 0}}, 0, kStateDisabledToo);
    Setting& paper = S(IDC_PAPER);
    paper.functionId = 501;
    // The first two entries are the bounds when the list is treated as a range, here 10 and 90.
    // The 50 comes last on purpose of the data: 70 lies above it and is still within the range.
    paper.options = {{u"10", 10, 0}, {u"90", 90, 0}, {u"50", 50, 0}};
    paper.value = 50;
    // Runs after all the vectors have their final contents, because the built lists hold addresses
    // into them.
    for (auto& [id, r] : Data())
      for (Setting& s : r.items) s.Build();
    ASSERT_EQ(itm_InitSettingsCopy(&settings_), 1);
    sheet_.permission = 1;
    sheet_.unit = sheet_.committedUnit = kUnitMm;
  }
  // The page keeps a pointer to the session, so the windows go before it. The session in turn was
  // created from settings_, which is freed after it, and the stores are detached once nothing is
  // left to ask them.
  void TearDown() override {
    tarnplat::ResetWindowModel();
    itm_DestroySheetSession(&session_);
    itm_FreeSettingsCopy(&settings_);
    ctl_SetControlStore(nullptr);
    ctl_SetListStore(nullptr);
    WithResources::TearDown();
  }
  // Creating the dialog runs WM_INITDIALOG before the call returns, so the lists are filled from
  // the data as it stands now. States that should count from the start have to be set before this.
  // The checks are EXPECT because a fatal assertion cannot be used in a function that returns a
  // value.
  HWND Open() {
    session_ = itm_CreateSheetSession(nullptr, &sheet_, &settings_, nullptr);
    EXPECT_NE(session_, nullptr);
    HWND page = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_LIST_PAGE), nullptr,
                                   TestPageProc, reinterpret_cast<LPARAM>(session_));
    EXPECT_NE(page, nullptr);
    ShowWindow(page, SW_SHOW);
    return page;
  }
  // Clears the log first, so the result covers these steps alone. The page stays open, and a later
  // call goes on from the selection the earlier one left.
  Events Play(HWND page, std::vector<UiDriver::Step> steps) {
    Log().clear();
    UiDriver driver;
    driver.Queue(std::move(steps));
    EXPECT_TRUE(driver.RunOn(page));
    return Changes();
  }
  SheetState sheet_;
  SettingsCopy settings_;
  SheetSession* session_ = nullptr;
};

TEST_F(ListPage, HiddenOptionsAreNotListedAndMarksFollowTheStates) {
  HWND page = Open();
  EXPECT_EQ(Entries(page, IDC_MEDIA), (std::vector<std::u16string>{u"Plain", u"Glossy", u"Card", u"Label"}));
  EXPECT_EQ(Selected(page, IDC_MEDIA), u"Plain");
  HWND combo = GetDlgItem(page, IDC_MEDIA);
  // The item data of an entry holds its mark. Card has state 2 and gets the conflict mark, Label
  // has state 3 and gets the warning mark.
  const LRESULT marks[] = {0, 0, kIconConflict, kIconWarning};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, i, 0), marks[i]) << i;
  EXPECT_EQ(Selected(page, IDC_QUALITY), u"Normal");
  // Filling the lists and setting the selection must not write to the store or ask for a refresh.
  EXPECT_TRUE(Changes().empty());
}

TEST_F(ListPage, ComboPickByMouseAndByKeyboardGiveOneChangeEach) {
  HWND page = Open();
  // The pick notifies CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP:
  // only the finished choice is a change.
  EXPECT_EQ(Play(page, {UiDriver::SelectItem(IDC_MEDIA, 1)}), (Events{"change 301 2", "refresh"}));
  // The driver counts listed entries, so entry 1 is Glossy, whose value is 2; the log names the
  // function id first and then this value.
  EXPECT_EQ(S(IDC_MEDIA).value, 2);
  EXPECT_EQ(Selected(page, IDC_MEDIA), u"Glossy");
  // The arrow key on the closed list moves to the next listed option (Film is hidden).
  EXPECT_EQ(Play(page, {UiDriver::PressKey(VK_DOWN)}), (Events{"change 301 4", "refresh"}));
  EXPECT_EQ(S(IDC_MEDIA).value, 4);
  EXPECT_EQ(Selected(page, IDC_MEDIA), u"Card");
  // Picking what is already chosen changes nothing.
  EXPECT_EQ(Play(page, {UiDriver::SelectItem(IDC_MEDIA, 2)}), Events{});
}

TEST_F(ListPage, ListPickAndRefusedPickComesBack) {
  HWND page = Open();
  EXPECT_EQ(Play(page, {UiDriver::SelectItem(IDC_QUALITY, 2)}), (Events{"change 302 30", "refresh"}));
  EXPECT_EQ(Selected(page, IDC_QUALITY), u"Fine");
  // The 30 chosen just now equals the limit and stays valid, while Photo with 40 is above it.
  S(IDC_QUALITY).refuseAbove = 30;
  // A refusal brings no refresh. The control had already moved to Photo by itself, so the handler
  // has to set the selection back to Fine.
  EXPECT_EQ(Play(page, {UiDriver::SelectItem(IDC_QUALITY, 3)}), (Events{"refused 302"}));
  EXPECT_EQ(S(IDC_QUALITY).value, 30);
  EXPECT_EQ(Selected(page, IDC_QUALITY), u"Fine");
}

TEST_F(ListPage, RefillKeepsTheSelection) {
  HWND page = Open();
  ASSERT_EQ(Play(page, {UiDriver::SelectItem(IDC_MEDIA, 3)}), (Events{"change 301 5", "refresh"}));
  // Play leaves its events in the log, and the last check of this test wants none from the
  // refills.
  Log().clear();
  // A change made elsewhere refills every list; the chosen entry stays chosen.
  S(IDC_MEDIA).options[0].state = 2;
  EXPECT_EQ(CallRow(page, kRows[0], UIM_REFRESH, 0, 0, &kOtherRow), 1);
  EXPECT_EQ(Entries(page, IDC_MEDIA), (std::vector<std::u16string>{u"Plain", u"Glossy", u"Card", u"Label"}));
  EXPECT_EQ(Selected(page, IDC_MEDIA), u"Label");
  // The new state of Plain shows in its mark, which tells that the entries were really made again
  // and not just reselected.
  EXPECT_EQ(SendMessageW(GetDlgItem(page, IDC_MEDIA), CB_GETITEMDATA, 0, 0), LRESULT(kIconConflict));
  // A value set elsewhere moves the selection with the refill.
  S(IDC_QUALITY).value = 40;
  EXPECT_EQ(CallRow(page, kRows[1], UIM_REFRESH, 0, 0, &kOtherRow), 1);
  EXPECT_EQ(Selected(page, IDC_QUALITY), u"Photo");
  // The row's own change does not refill, only reselects.
  EXPECT_EQ(CallRow(page, kRows[1], UIM_REFRESH, 0, 0, &kRows[1]), 1);
  EXPECT_EQ(Selected(page, IDC_QUALITY), u"Photo");
  // The re-activation after a refused page change keeps what is shown.
  S(IDC_QUALITY).value = 10;
  // The store now says 10 but the list goes on showing Photo, so this kind of activation neither
  // refills nor reselects.
  EXPECT_EQ(Notify(page, PSN_SETACTIVE, kReactivateAfterKillActive), 0);
  EXPECT_EQ(Selected(page, IDC_QUALITY), u"Photo");
  // The message is put together only when the check fails, and then there is at least one event
  // for front() to return.
  EXPECT_TRUE(Changes().empty()) << Changes().front();
}

TEST_F(ListPage, DisabledRowKeepsComboSelectionButListShowsNone) {
  // Set before the page is opened, as the states are looked at when the rows are activated.
  S(IDC_MEDIA).state = kStateDisabled;
  S(IDC_QUALITY).state = kStateDisabled;
  HWND page = Open();
  EXPECT_EQ(Selected(page, IDC_MEDIA), u"Plain");
  EXPECT_EQ(Selected(page, IDC_QUALITY), u"<none>");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_MEDIA)));
}

TEST_F(ListPage, KeysToItems) {
  HWND page = Open();
  struct Case {
    int id;
    UINT key;
    std::int32_t answer;
    Events events;
    const char16_t* selected;
  };
  // The cases run in order on one page and build on each other: the value goes from 20 to 40 with
  // Page Down, to 10 with Home and back to 20 with the right arrow. In between, steps past either
  // end leave it alone. Moving a case changes what the next ones expect.
  const Case cases[] = {
      {IDC_MEDIA, VK_DOWN, -2, {}, u"Plain"},                              // a combo box takes no keys here
      {IDC_QUALITY, 'A', -1, {}, u"Normal"},                               // not a navigation key
      {IDC_QUALITY, VK_NEXT, -2, {"change 302 40", "refresh"}, u"Photo"},  // the last option is applied
      {IDC_QUALITY, VK_DOWN, -2, {}, u"Photo"},                            // past the end: nothing
      {IDC_QUALITY, VK_HOME, -2, {"change 302 10", "refresh"}, u"Draft"},
      {IDC_QUALITY, VK_UP, -2, {}, u"Draft"},
      {IDC_QUALITY, VK_RIGHT, -2, {"change 302 20", "refresh"}, u"Normal"},
      {IDC_QUALITY, VK_SPACE, -2, {}, u"Normal"},  // the current entry again: no change
  };
  for (const Case& c : cases) {
    Log().clear();
    const ControlRow* row = RowOf(c.id);
    EXPECT_EQ(CallRow(page, *row, WM_VKEYTOITEM, MAKEWPARAM(c.key, 0), reinterpret_cast<LPARAM>(GetDlgItem(page, c.id))),
              c.answer)
        << c.key;
    EXPECT_EQ(Changes(), c.events) << c.key;
    EXPECT_EQ(Selected(page, c.id), c.selected) << c.key;
  }
}

TEST_F(ListPage, DoubleClickStepsToTheNextListedOption) {
  HWND page = Open();
  // The first click of the pair selects Photo, which gives the change to 40. The double click then
  // steps on from the last option and wraps round to Draft, so two changes and two refreshes are
  // logged.
  EXPECT_EQ(Play(page, {UiDriver::DoubleClickItem(IDC_QUALITY, 3)}),
            (Events{"change 302 40", "refresh", "change 302 10", "refresh"}));
  EXPECT_EQ(S(IDC_QUALITY).value, 10);  // wrapped to the first option
  // Every other option hidden or disabled: nothing changes and the search ends.
  for (std::size_t i = 1; i < 4; ++i) S(IDC_QUALITY).options[i].state = i == 2 ? kStateDisabled : kStateHidden;
  EXPECT_EQ(CallRow(page, kRows[1], UIM_REFRESH, 0, 0, &kOtherRow), 1);
  // Draft is the sole option left to choose, so the search comes back to where it started and must
  // stop there without a change.
  EXPECT_EQ(Play(page, {UiDriver::DoubleClickItem(IDC_QUALITY, 0)}), Events{});
  EXPECT_EQ(S(IDC_QUALITY).value, 10);
}

TEST_F(ListPage, ItemListShowsNamesAndValuesAndPicksTheActiveItem) {
  HWND page = Open();
  // Name and option are joined by a tab, and the option text is cut at its carriage return:
  // "Two\rTwo staples" becomes "Two". Fold is missing because it is hidden.
  EXPECT_EQ(Entries(page, IDC_ITEMS),
            (std::vector<std::u16string>{u"Duplex\tOn", u"Staple\tTwo", u"Punch\t(Not available)"}));
  EXPECT_EQ(Selected(page, IDC_ITEMS), u"Duplex\tOn");
  // Choosing an entry makes its setting the active one: a refresh, no value change.
  EXPECT_EQ(Play(page, {UiDriver::SelectItem(IDC_ITEMS, 1)}), (Events{"refresh"}));
  EXPECT_EQ(Data()[IDC_ITEMS].active, 1);
  // A double click steps the setting to its next option, wrapping.
  EXPECT_EQ(Play(page, {UiDriver::DoubleClickItem(IDC_ITEMS, 0)}), (Events{"refresh", "change 401 0", "refresh"}));
  EXPECT_EQ(Data()[IDC_ITEMS].items[0].value, 0);
  // A setting that does not apply now is not stepped.
  EXPECT_EQ(Play(page, {UiDriver::DoubleClickItem(IDC_ITEMS, 2)}), (Events{"refresh"}));
  EXPECT_EQ(Data()[IDC_ITEMS].items[3].value, 0);
  // Every setting hidden: the list says so in its only entry.
  for (Setting& item : Data()[IDC_ITEMS].items) item.state = kStateHidden;
  EXPECT_EQ(CallRow(page, kRows[2], UIM_REFRESH, 0, 0, &kOtherRow), 1);
  EXPECT_EQ(Entries(page, IDC_ITEMS), (std::vector<std::u16string>{u"(No settings to show)"}));
}

TEST_F(ListPage, EditableComboTakesTypedNumbersWithinTheFirstAndLastOptions) {
  HWND page = Open();
  WCHAR text[16] = {};
  GetDlgItemTextW(page, IDC_PAPER, text, 16);
  EXPECT_EQ(std::u16string(text), u"50");
  struct Case {
    const char16_t* typed;
    std::int32_t refused;
    Events events;
    std::int32_t value;
  };
  // ChangeValue logs a refusal of 150 or 5 only while the list is of the range kind, so the
  // handler has to switch the kind for the time of the check. The bounds are then 10 and 90, which
  // lets 70 through although it is no option.
  const Case cases[] = {
      {u"150", 1, {"refused 501"}, 50},
      {u"5", 1, {"refused 501"}, 50},
      {u"70", 0, {"change 501 70", "refresh"}, 70},
  };
  for (const Case& c : cases) {
    SetDlgItemTextW(page, IDC_PAPER, c.typed);
    // Cleared after the text is set, so that just the validation's own events are compared.
    Log().clear();
    EXPECT_EQ(CallRow(page, kRows[3], UIM_VALIDATE, 0, 0), c.refused) << Narrow(c.typed);
    EXPECT_EQ(Changes(), c.events) << Narrow(c.typed);
    EXPECT_EQ(S(IDC_PAPER).value, c.value) << Narrow(c.typed);
    // The list is a plain list again afterwards.
    EXPECT_EQ(S(IDC_PAPER).list.kind, 1);
  }
  // Leaving the page with a number outside the options is refused too.
  SetDlgItemTextW(page, IDC_PAPER, u"95");
  Log().clear();
  // 95 is above the upper bound of 90. The 1 is the refusal that keeps the page from being left.
  EXPECT_EQ(Notify(page, PSN_KILLACTIVE), 1);
  EXPECT_EQ(Changes(), (Events{"refused 501"}));
  SetDlgItemTextW(page, IDC_PAPER, u"90");
  Log().clear();
  // The bound itself is allowed, so 90 is stored and the page may be left.
  EXPECT_EQ(Notify(page, PSN_KILLACTIVE), 0);
  EXPECT_EQ(S(IDC_PAPER).value, 90);
}

// Writes the page to a PNG file for looking at. It checks that the file could be written, not what
// the picture shows.
TEST_F(ListPage, PictureOfThePage) {
  HWND page = Open();
  ASSERT_EQ(Play(page, {UiDriver::SelectItem(IDC_ITEMS, 1)}), (Events{"refresh"}));
  EXPECT_TRUE(tarnplat::WriteWindowPng(page, std::string(TARN_BINARY_DIR) + "/ui/controls/list_page.png"));
}

TEST_F(ListPage, FontListReplacesOnlyChangedEntries) {
  static const ListFormat kFontFormat = {kListModeItems, kListItemName | kListItemValue, 100,
                                         static_cast<std::uint16_t>(kListFontList), nullptr, nullptr, nullptr,
                                         nullptr};
  // Has the control id of the item list and so works on the same control and the same data, but
  // with the font list format. Open filled the list through the ordinary row.
  const ControlRow fontRow = {IDC_ITEMS, 4, kFinishingItems, kKindList, ctl_ListProc, &kFontFormat, kNoControl,
                              kNoControl, nullptr};
  HWND page = Open();
  HWND list = GetDlgItem(page, IDC_ITEMS);
  // 77 is a marker in the item data of Punch. An entry that is deleted and added again would lose
  // it, so finding it later shows that the entry was left alone.
  SendMessageW(list, LB_SETITEMDATA, 2, 77);  // marks the entry that must stay
  RowData& finishing = Data()[IDC_ITEMS];
  finishing.items[1].value = 1;  // changed elsewhere, named in the change
  finishing.items[3].state = 0;  // changed too, but not named: stays as shown
  // Only 402 is named, so just the Staple entry is replaced and now reads Corner for the value 1.
  // Punch keeps its old text although its state has changed as well.
  EXPECT_EQ(CallRow(page, fontRow, UIM_REFRESH, 0, 0, &kOtherRow, {402}), 1);
  EXPECT_EQ(Entries(page, IDC_ITEMS),
            (std::vector<std::u16string>{u"Duplex\tOn", u"Staple\tCorner", u"Punch\t(Not available)"}));
  EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 2, 0), 77);
  // Replacing an entry must not disturb the selection.
  EXPECT_EQ(Selected(page, IDC_ITEMS), u"Duplex\tOn");
  // Opening the page again empties the list and shows everything anew.
  EXPECT_EQ(CallRow(page, fontRow, WM_NOTIFY, 0, [&] {
              static NMHDR header;
              header = {page, 0, static_cast<UINT>(PSN_SETACTIVE)};
              return reinterpret_cast<LPARAM>(&header);
            }()),
            0);
  // Now the changed state of Punch counts too, and its value 0 shows as None.
  EXPECT_EQ(Entries(page, IDC_ITEMS),
            (std::vector<std::u16string>{u"Duplex\tOn", u"Staple\tCorner", u"Punch\tNone"}));
}

TEST_F(ListPage, SwatchColoursFromCodesTheCustomColourOrTheValue) {
  HWND page = Open();
  const ControlItem colourItem[] = {{kFidColourCode, 3}};
  const ControlItem plainItem[] = {{601, 3}};
  // The control ids are borrowed from the page's rows to reach their data, while the function id
  // of the item decides how a value becomes a colour: colour codes are looked up, and for function
  // 601 the value is the colour itself.
  const ControlRow colourRow = {IDC_MEDIA, 1, colourItem, kKindCombo, ctl_ComboProc, &kMediaFormat, kNoControl,
                                kNoControl, nullptr};
  const ControlRow plainRow = {IDC_QUALITY, 1, plainItem, kKindCombo, ctl_ComboProc, &kMediaFormat, kNoControl,
                               kNoControl, nullptr};
  S(IDC_MEDIA).options = {{u"Red", 1, 0}, {u"Custom", kCustomColourCode, 0}, {u"Nine", 9, 0}};
  // The options were replaced, so the built entries have to be made again before a handler reads
  // them.
  S(IDC_MEDIA).Build();
  S(IDC_QUALITY).options = {{u"Teal", static_cast<std::int32_t>(RGB(0, 128, 128)), 0}};
  S(IDC_QUALITY).Build();
  const DWORD custom = RGB(10, 20, 30);
  // The custom colour is taken from the session's current settings, so it has to be stored there
  // before the entry with kCustomColourCode is asked for.
  ASSERT_EQ(fid_SetValue(kFidCustomColour, session_->current.devmode, session_->current.printerData, 5, 4, &custom),
            tarndm::kDmaOk);
  struct Case {
    const ControlRow* row;
    std::int32_t entry;
    int found;
    COLORREF rgb;
  };
  const Case cases[] = {
      {&colourRow, 0, 1, kColourCodeTable[0].rgb},
      {&colourRow, 1, 1, custom},
      {&colourRow, 2, 0, 0},  // no such code
      {&colourRow, 5, 0, 0},  // no such entry
      {&plainRow, 0, 1, RGB(0, 128, 128)},
  };
  for (const Case& c : cases) {
    CallContext context;
    pg_InitCallContext(&context, page, nullptr, 0, WM_DRAWITEM, kPageKindModal);
    COLORREF rgb = 0;
    // The -1 asks for the active item, as in ItemOf. The entry number counts the options from 0,
    // so 5 lies beyond the three there are.
    EXPECT_EQ(ctl_GetEntryColour(&context, c.row, -1, c.entry, &rgb), c.found) << c.entry;
    // The colour counts only when one was found; otherwise the return value alone is checked.
    if (c.found) {
      EXPECT_EQ(rgb, c.rgb) << c.entry;
    }
  }
}

// The row's own draw function is called for its entries; the default
// drawing reads each entry's text and mark from the control.
int g_drawCalls = 0;
// Counts the call and then draws as usual, so the result is the same as without a draw function of
// the row's own.
int CountingDraw(CallContext* context, const DRAWITEMSTRUCT* item, const ControlRow* row, const ListFormat* format,
                 int controlIndex) {
  ++g_drawCalls;
  return ctl_DrawListItemDefault(context, item, row, format, controlIndex, nullptr);
}

TEST_F(ListPage, OwnerDrawnEntriesThroughTheRow) {
  HWND page = Open();
  HWND combo = GetDlgItem(page, IDC_MEDIA);
  // An entry longer than any fixed text buffer.
  const std::u16string longText(300, u'x');
  // 300 characters are more than a fixed buffer is likely to hold, so the drawing has to ask the
  // control for the length of the text.
  const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(longText.c_str()));
  ASSERT_GE(at, 0);
  // A new memory context holds a one-pixel bitmap, so no picture comes of this. The test looks at
  // return values and at the number of calls.
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_COMBOBOX;
  item.CtlID = IDC_MEDIA;
  item.itemAction = ODA_DRAWENTIRE;
  item.hwndItem = combo;
  item.hDC = dc;
  item.rcItem = {0, 0, 200, 15};
  static const ListFormat kOwnDraw = {kListModeOptions, 0, 0, kListStateIcons | kListOwnDraw, nullptr, nullptr,
                                      CountingDraw, nullptr};
  const ControlRow ownRow = {IDC_MEDIA, 1, kMediaItem, kKindCombo, ctl_ComboProc, &kOwnDraw, kNoControl, kNoControl,
                             nullptr};
  // The ordinary row has no draw function and does not count. The second row calls CountingDraw
  // once for each of the three entries, which gives the 3 checked below.
  for (UINT i : {0u, 2u, static_cast<UINT>(at)}) {
    item.itemID = i;
    EXPECT_EQ(CallRow(page, kRows[0], WM_DRAWITEM, IDC_MEDIA, reinterpret_cast<LPARAM>(&item)), 1) << i;
    EXPECT_EQ(CallRow(page, ownRow, WM_DRAWITEM, IDC_MEDIA, reinterpret_cast<LPARAM>(&item)), 1) << i;
  }
  EXPECT_EQ(g_drawCalls, 3);
  item.itemID = static_cast<UINT>(-1);  // an empty list's focus: nothing to draw
  EXPECT_EQ(CallRow(page, kRows[0], WM_DRAWITEM, IDC_MEDIA, reinterpret_cast<LPARAM>(&item)), 0);
  DeleteDC(dc);
}

// Uses the library's own table and not the fake store. Without a page each function has to return
// 0 or null.
TEST(ListHandlers, ItemStoreTableAnswersNothingWithoutAPage) {
  const ListStoreOps* ops = ctl_ItemStoreListOps();
  ASSERT_NE(ops, nullptr);
  // The 7s are markers: the checks at the end show that failing calls leave the outputs untouched.
  std::int32_t n = 7;
  std::int16_t state = 7;
  EXPECT_EQ(ops->itemOptions(nullptr, &kRows[0], -1), nullptr);
  EXPECT_EQ(ops->activeItem(nullptr, &kRows[0], &n), 0);
  EXPECT_EQ(ops->itemState(nullptr, &kRows[0], 0, &state), 0);
  EXPECT_EQ(ops->itemCurrentOption(nullptr, &kRows[0], 0, &n), 0);
  EXPECT_EQ(ops->optionState(nullptr, &kRows[0], 0, 0, &state), 0);
  // The row has a single item, so item 5 is out of range. The window handle is not a real one.
  EXPECT_EQ(ops->itemState(reinterpret_cast<HWND>(1), &kRows[0], 5, &state), 0);  // no such item
  CallContext context;
  EXPECT_EQ(ops->loadOptionStates(&context, &kRows[0]), 0);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(state, 7);
}

// Whether a list store is set matters at the moment of registering: without one, both kinds stay
// without a default handler. The handlers are taken out again before the second try and at the
// end, so no state passes to other tests.
TEST(ListHandlers, RegisteredAsTheKindsDefaultsOnceThereIsAListStore) {
  ctl_SetListStore(nullptr);
  ctl_RegisterKindHandlers();
  EXPECT_EQ(pg_GetKindDefaultHandler(kKindCombo), nullptr);
  EXPECT_EQ(pg_GetKindDefaultHandler(kKindList), nullptr);
  ctl_UnregisterKindHandlers();
  ctl_SetListStore(&kListStore);
  ctl_RegisterKindHandlers();
  EXPECT_EQ(pg_GetKindDefaultHandler(kKindCombo), &ctl_ComboProc);
  EXPECT_EQ(pg_GetKindDefaultHandler(kKindList), &ctl_ListProc);
  ctl_UnregisterKindHandlers();
  EXPECT_EQ(pg_GetKindDefaultHandler(kKindCombo), nullptr);
  EXPECT_EQ(pg_GetKindDefaultHandler(kKindList), nullptr);
  EXPECT_EQ(ctl_GetListItemHeight(nullptr, 1040), kListItemHeight);
  ctl_SetListStore(nullptr);
}

TEST(ListTexts, CutAtCarriageReturn) {
  struct Case {
    const char16_t* text;
    const char16_t* cut;  // null: no copy made
  };
  // The cut is at the last carriage return, so "a\rb\rc" keeps "a\rb". A text that is nothing but
  // a carriage return gives an empty copy, which is different from no copy.
  const Case cases[] = {
      {u"Plain", nullptr}, {u"Glossy\rcoated", u"Glossy"}, {u"a\rb\rc", u"a\rb"}, {u"\r", u""}};
  for (const Case& c : cases) {
    // Starts as a pointer that is not null, so the check for null proves that the function sets
    // it. If the call failed, the fatal assertion would leave the test before this value could be
    // freed.
    WCHAR* out = reinterpret_cast<WCHAR*>(1);
    ASSERT_EQ(ctl_CutAtCarriageReturn(c.text, &out), 1);
    if (!c.cut) {
      EXPECT_EQ(out, nullptr);
    } else {
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(std::u16string(out), c.cut);
    }
    // The copy belongs to the caller. Null is accepted here, so the case without a copy needs no
    // branch.
    utl_GlobalFreeIfSet(out);
  }
  EXPECT_EQ(ctl_CutAtCarriageReturn(u"x", nullptr), 0);
}

TEST(ListDrawing, PaintsWithSystemColoursAndMarks) {
  struct Case {
    const char* what;
    const ListFormat* format;
    int controlIndex;
    UINT action, state;
    ULONG_PTR data;
    DWORD background, foreground;
    UINT mark;
    bool swatch;
    // The rectangle starts at x = 10. Plain text begins 4 further in, at 14; a format with marks
    // or a swatch keeps 20 for them, so text begins at 30, even when the entry has no mark to
    // show.
    int textX;
  };
  static const ListFormat kPlain = {kListModeOptions, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};
  static const ListFormat kStates = {kListModeOptions, 0, 0, kListStateIcons, nullptr, nullptr, nullptr, nullptr};
  static const ListFormat kTwo = {kListModeOptions, 0, 0, kListTwoState, nullptr, nullptr, nullptr, nullptr};
  static const ListFormat kSwatch = {kListModeOptions, 0, 0, kListColourSwatch, nullptr, nullptr, nullptr, nullptr};
  // A disabled list box keeps the window background, while a disabled combo box takes the button
  // face, even for its selected entry. For the swatch case the item data is the colour to paint.
  const Case cases[] = {
      {"plain entry", &kPlain, kListBoxIndex, ODA_DRAWENTIRE, 0, 0, GetSysColor(COLOR_WINDOW),
       GetSysColor(COLOR_WINDOWTEXT), 0, false, 14},
      {"selected", &kPlain, kComboBoxIndex, ODA_SELECT, ODS_SELECTED, 0, GetSysColor(COLOR_HIGHLIGHT),
       GetSysColor(COLOR_HIGHLIGHTTEXT), 0, false, 14},
      {"disabled list", &kPlain, kListBoxIndex, ODA_DRAWENTIRE, ODS_DISABLED, 0, GetSysColor(COLOR_WINDOW),
       GetSysColor(COLOR_GRAYTEXT), 0, false, 14},
      {"disabled combo", &kPlain, kComboBoxIndex, ODA_DRAWENTIRE, ODS_DISABLED | ODS_SELECTED, 0,
       GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_GRAYTEXT), 0, false, 14},
      {"conflict mark", &kStates, kComboBoxIndex, ODA_DRAWENTIRE, 0, kIconConflict, GetSysColor(COLOR_WINDOW),
       GetSysColor(COLOR_WINDOWTEXT), kIconConflict, false, 30},
      {"state flag, no mark", &kStates, kComboBoxIndex, ODA_DRAWENTIRE, 0, 0, GetSysColor(COLOR_WINDOW),
       GetSysColor(COLOR_WINDOWTEXT), 0, false, 30},
      {"two-state on", &kTwo, kListBoxIndex, ODA_DRAWENTIRE, 0, kIconOn, GetSysColor(COLOR_WINDOW),
       GetSysColor(COLOR_WINDOWTEXT), kIconOn, false, 30},
      {"swatch", &kSwatch, kComboBoxIndex, ODA_DRAWENTIRE, 0, RGB(255, 0, 0), GetSysColor(COLOR_WINDOW),
       GetSysColor(COLOR_WINDOWTEXT), 0, true, 30},
  };
  for (const Case& c : cases) {
    DRAWITEMSTRUCT item{};
    item.CtlType = c.controlIndex == kComboBoxIndex ? ODT_COMBOBOX : ODT_LISTBOX;
    item.itemID = 0;
    item.itemAction = c.action;
    item.itemState = c.state;
    item.rcItem = {10, 20, 110, 35};
    ListItemPaint paint;
    // Planning works out colours and positions without drawing, so no call context and no device
    // context are needed.
    ASSERT_EQ(ctl_PlanListItem(nullptr, c.format, &item, c.controlIndex, c.data, &paint), 1) << c.what;
    EXPECT_EQ(paint.background, c.background) << c.what;
    EXPECT_EQ(paint.foreground, c.foreground) << c.what;
    EXPECT_EQ(paint.fill.left, 10) << c.what;
    EXPECT_EQ(paint.fill.bottom, 35) << c.what;
    EXPECT_EQ(paint.mark, c.mark) << c.what;
    if (c.mark) {
      EXPECT_EQ(paint.markAt.x, 10) << c.what;
    }
    EXPECT_EQ(paint.swatch, c.swatch) << c.what;
    if (c.swatch) {
      EXPECT_EQ(paint.swatchColour, COLORREF(RGB(255, 0, 0)));
      EXPECT_EQ(paint.swatchRect.left, 10);
    }
    EXPECT_TRUE(paint.hasText) << c.what;
    EXPECT_EQ(paint.textAt.x, c.textX) << c.what;
  }
  // Entry icons move the mark down and the text right (96 dpi here).
  static const ListFormat kIcons = {kListModeOptions, 0, 0, kListStateIcons | kListEntryIcons, nullptr, nullptr,
                                    nullptr, nullptr};
  DRAWITEMSTRUCT item{};
  item.itemAction = ODA_DRAWENTIRE;
  item.rcItem = {10, 20, 110, 35};
  ListItemPaint icons;
  ASSERT_EQ(ctl_PlanListItem(nullptr, &kIcons, &item, kComboBoxIndex, kIconWarning, &icons), 1);
  EXPECT_EQ(icons.mark, kIconWarning);
  EXPECT_EQ(icons.markAt.y, 26);
  EXPECT_EQ(icons.textAt.x, 10 + 20 + 27);
  // Nothing to draw: the focus rectangle alone, or no entry.
  item.itemAction = ODA_FOCUS;
  ListItemPaint paint;
  // The item number is still 0 here, so it is the action alone that leaves nothing to draw. The
  // next check sets the action back and changes the number, to test the other reason by itself.
  EXPECT_EQ(ctl_PlanListItem(nullptr, &kPlain, &item, kListBoxIndex, 0, &paint), 0);
  item.itemAction = ODA_DRAWENTIRE;
  item.itemID = static_cast<UINT>(-1);
  EXPECT_EQ(ctl_PlanListItem(nullptr, &kPlain, &item, kListBoxIndex, 0, &paint), 0);
}


// --- entry icons and right-to-left icons ---------------------------------------------------

constexpr std::uint32_t kRed = 0x00FF0000, kBlue = 0x000000FF;

// A 32-bit DIB section of `side` x `side` with its device context.
struct Canvas {
  // Owns the context and the bitmap and gives both back in its destructor, so it must not be
  // copied. The pixels belong to the bitmap and go with it.
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  std::uint32_t* bits = nullptr;
  int width = 0;
  Canvas(int w, int h, std::uint32_t fill) : width(w) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height puts the top row first in memory, so At can find a pixel at y * width + x.
    // Rows of 32-bit pixels need no padding.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    dc = CreateCompatibleDC(nullptr);
    void* raw = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &raw, nullptr, 0);
    bits = static_cast<std::uint32_t*>(raw);
    if (bits) std::fill(bits, bits + w * h, fill);
    if (dc && bitmap) old = SelectObject(dc, bitmap);
  }
  ~Canvas() {
    // The bitmap has to be out of the context before it can be deleted, so the one selected at
    // first is put back.
    if (dc && old) SelectObject(dc, old);
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
  }
  // Drops the top byte, which is not part of the colour, so that results compare with values such
  // as kRed.
  std::uint32_t At(int x, int y) const { return bits[y * width + x] & 0x00FFFFFF; }
};

// An icon of `side` pixels: `colour(x, y)` where `opaque(x, y)`, else clear.
template <typename Colour, typename Opaque>
HICON MakeIcon(int side, Colour colour, Opaque opaque) {
  // Mask rows are padded to whole 16-bit words: 32 pixels take 4 bytes and 48 take 6.
  const int maskRow = (side + 15) / 16 * 2;
  // A set mask bit means clear, so the icon starts out wholly transparent and opaque pixels have
  // their bit taken away.
  std::vector<BYTE> mask(static_cast<std::size_t>(maskRow * side), 0xFF);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(side * side), 0);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      if (!opaque(x, y)) continue;
      // The leftmost pixel is the highest bit of a byte: x = 10 is bit 0x20 of the second byte in
      // its row.
      mask[static_cast<std::size_t>(y * maskRow + x / 8)] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
      pixels[static_cast<std::size_t>(y * side + x)] = colour(x, y);
    }
  HBITMAP maskBitmap = CreateBitmap(side, side, 1, 1, mask.data());
  HBITMAP colourBitmap = CreateBitmap(side, side, 1, 32, pixels.data());
  ICONINFO info{TRUE, 0, 0, maskBitmap, colourBitmap};
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect makes copies of both bitmaps, so these are deleted here. The icon itself
  // belongs to the caller.
  DeleteObject(maskBitmap);
  DeleteObject(colourBitmap);
  return icon;
}

// What an icon shows on white: its colour where opaque, white elsewhere.
std::uint32_t ShownAt(HICON icon, int x, int y) {
  // A new white canvas for every question, so clear pixels read as 0x00FFFFFF and no earlier
  // drawing shows through.
  Canvas canvas(32, 32, 0x00FFFFFF);
  DrawIcon(canvas.dc, 0, 0, icon);
  return canvas.At(x, y);
}

struct MirrorCase {
  const char* what;
  int pictureWidth;  // the columns that hold the picture (from the left)
  int pictureRows;
};

// A picture in the top-left 16 x 16 or 24 x 24 pixels, or over the whole
// icon, is turned round within its own columns, so it stays at the left.
TEST(ListIcons, MirroredIconsKeepTheirPictureAtTheLeft) {
  const MirrorCase cases[] = {
      {"whole icon", 32, 32},
      {"top-left 16 x 16", 16, 16},
      {"top-left 24 x 24", 24, 24},
  };
  for (const MirrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int w = c.pictureWidth, rows = c.pictureRows;
    // The picture is red in its left half and blue in its right half. With 16 columns, 0 to 7 are
    // red and 8 to 15 blue; mirrored, 0 to 7 are blue and 8 to 15 red. Turning the full 32 columns
    // round would move it to 16 to 31 instead.
    HICON icon = MakeIcon(
        32, [w](int x, int) { return x < w / 2 ? kRed : kBlue; },
        [w, rows](int x, int y) { return x < w && y < rows; });
    ASSERT_NE(icon, nullptr);
    HICON mirrored = ctl_MirrorIcon(icon);
    ASSERT_NE(mirrored, nullptr);
    EXPECT_EQ(ShownAt(icon, 0, 0), kRed);
    EXPECT_EQ(ShownAt(mirrored, 0, 0), kBlue);
    EXPECT_EQ(ShownAt(mirrored, w - 1, 0), kRed);
    EXPECT_EQ(ShownAt(mirrored, w / 2 - 1, rows - 1), kBlue);
    // With a picture of 32 columns, column 31 belongs to the picture itself, so the check for a
    // clear pixel makes no sense there.
    if (w < 32) {
      EXPECT_EQ(ShownAt(mirrored, 31, 0), 0x00FFFFFFu);  // right of the picture stays clear
    }
    DestroyIcon(mirrored);
    DestroyIcon(icon);
  }
  // Other sizes are not mirrored.
  HICON big = MakeIcon(48, [](int, int) { return kRed; }, [](int, int) { return true; });
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(ctl_MirrorIcon(big), nullptr);
  DestroyIcon(big);
  EXPECT_EQ(ctl_MirrorIcon(nullptr), nullptr);
}

// On a right-to-left device context the icon is mirrored first, so the
// picture reads as it does left to right; a 48-pixel icon is drawn as it is.
TEST(ListIcons, RightToLeftDrawingKeepsTheIconsOrientation) {
  HICON icon = MakeIcon(32, [](int x, int) { return x < 16 ? kRed : kBlue; }, [](int, int) { return true; });
  ASSERT_NE(icon, nullptr);
  Canvas leftToRight(32, 32, 0x00FFFFFF);
  ASSERT_EQ(ctl_DrawIconForLayout(leftToRight.dc, 0, 0, icon), 1);
  Canvas rightToLeft(32, 32, 0x00FFFFFF);
  ASSERT_NE(SetLayout(rightToLeft.dc, LAYOUT_RTL), GDI_ERROR);
  ASSERT_EQ(ctl_DrawIconForLayout(rightToLeft.dc, 0, 0, icon), 1);
  // Drawn with plain DrawIcon for comparison: it shows that the layout really reverses the icon,
  // and that the equal pixels above are due to the mirroring.
  Canvas plain(32, 32, 0x00FFFFFF);
  SetLayout(plain.dc, LAYOUT_RTL);
  DrawIcon(plain.dc, 0, 0, icon);
  EXPECT_EQ(leftToRight.At(0, 5), kRed);
  EXPECT_EQ(rightToLeft.At(0, 5), leftToRight.At(0, 5));
  EXPECT_EQ(rightToLeft.At(31, 5), leftToRight.At(31, 5));
  EXPECT_EQ(plain.At(0, 5), kBlue);  // the device context alone turns the picture round
  EXPECT_EQ(ctl_DrawIconForLayout(rightToLeft.dc, 0, 0, nullptr), 0);
  DestroyIcon(icon);
}

// The row's entry icon function names an icon of the resource file for
// some options; the entry draws it at its left edge.
UINT GlossyIcon(std::int32_t, const OptionEntry* entry, void*, void*) {
  // Compares the beginning because the store's text is the full one, with the description after
  // the carriage return. The result is a resource id, and 0 means no icon.
  return entry && entry->text && std::u16string(entry->text).rfind(u"Glossy", 0) == 0 ? 359 : 0;
}

TEST_F(ListPage, EntryIconsFromTheRowsFunction) {
  HWND page = Open();
  HWND combo = GetDlgItem(page, IDC_MEDIA);
  static const ListFormat kWithIcons = {kListModeOptions, 0, 0, kListEntryIcons, nullptr, nullptr, nullptr,
                                        GlossyIcon};
  const ControlRow row = {IDC_MEDIA, 1, kMediaItem, kKindCombo, ctl_ComboProc, &kWithIcons, kNoControl, kNoControl,
                          nullptr};
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  // COLORREF is 0x00BBGGRR; the canvas holds 0x00RRGGBB.
  const std::uint32_t background =
      ((window & 0xFF) << 16) | (window & 0xFF00) | ((window >> 16) & 0xFF);
  // Draws one entry and counts the pixels that differ from the window background in the 16 x 16
  // square starting at y = 1, where the icon goes. The text starts at x = 31 and stays out of the
  // count.
  const auto iconPixels = [&](UINT itemId) {
    // The canvas starts black, not in the window colour. A count of 0 for Plain therefore also
    // needs the entry to fill its background.
    Canvas canvas(120, 20, 0);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = IDC_MEDIA;
    item.itemID = itemId;
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = combo;
    item.hDC = canvas.dc;
    item.rcItem = {0, 0, 120, 20};
    EXPECT_EQ(CallRow(page, row, WM_DRAWITEM, IDC_MEDIA, reinterpret_cast<LPARAM>(&item)), 1) << itemId;
    int drawn = 0;
    for (int y = 1; y < 17; ++y)
      for (int x = 0; x < 16; ++x)
        if (canvas.At(x, y) != background) ++drawn;
    return drawn;
  };
  EXPECT_EQ(Entries(page, IDC_MEDIA)[1], u"Glossy");
  EXPECT_GT(iconPixels(1), 0);   // Glossy: the function's icon
  EXPECT_EQ(iconPixels(0), 0);   // Plain: none
  // The entry's text starts after the icon's room.
  ListItemPaint paint;
  DRAWITEMSTRUCT item{};
  item.itemAction = ODA_DRAWENTIRE;
  item.rcItem = {0, 0, 120, 20};
  ASSERT_EQ(ctl_PlanListItem(nullptr, &kWithIcons, &item, kComboBoxIndex, 0, &paint), 1);
  EXPECT_TRUE(paint.entryIcon);
  EXPECT_EQ(paint.entryIconAt.x, 0);
  EXPECT_EQ(paint.entryIconAt.y, 1);
  // The usual 4 before the text plus 27 for the icon; this format has no state marks, so the 20
  // for them is not added.
  EXPECT_EQ(paint.textAt.x, 4 + 27);
}

}  // namespace
