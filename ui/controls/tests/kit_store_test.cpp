// The assembled control kit on a sheet page of the window model: the
// framework, the real item store over the sample model and the kit's default
// handlers, installed by the one call that wires them, with the UI driver
// acting as the user.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/kit_test_ids.h"
#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarndefaults/fid_defaults.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/snapshot.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/item_store.h"
#include "tarnui/list_controls.h"
#include "tarnui/testing/model_sheet.h"
#include "tarnui/testing/page_in_sheet.h"

namespace {

using namespace tarnui;
using tarnplat::UiDriver;

constexpr std::int32_t kTestPageClass = 30;
constexpr WORD kFidGutter = 268;
constexpr WORD kFidResolution = 14;
constexpr WORD kFidStaple = 0x0140;
constexpr WORD kFidFinisher = 0x1002;
constexpr std::int64_t kRes600 = 0x02580258, kRes1200 = 0x04B004B0;


// The sample model, with the conflict kind of "stapling needs the
// finisher" chosen by the test. The setting carries the rule as well, so
// that its stored value is judged too, not only each option.
std::string ModelSource(int stapleConflictKind) {
  std::string source = tarn::testing::SampleModelSource();
  const std::string rule = "record constraint @c_staple_needs_finisher\n  trigger 0x0140 ne u16 0\n  flags   7";
  const std::size_t at = source.find(rule);
  if (at == std::string::npos) return {};
  source.replace(at, rule.size(), rule.substr(0, rule.size() - 1) + std::to_string(stapleConflictKind));
  const std::string setting = "record setting @s_staple id 0x0140\n";
  const std::size_t staple = source.find(setting);
  if (staple == std::string::npos) return {};
  source.insert(staple + setting.size(), "  constraint @c_staple_needs_finisher\n");
  // The sample also clears a staple once the finisher is gone (a rule of
  // the finisher's own value): the rule under test alone judges it here.
  const std::string clears = "@opt_c_fin_staple ";
  const std::size_t cleared = source.find("constraint " + clears);
  if (cleared == std::string::npos) return {};
  source.erase(cleared + std::string("constraint ").size(), clears.size());
  return tarn::testing::WithSettings(source, tarn::testing::RangedGutterSettingSource());
}

const ControlItem kGutterItems[] = {{kFidGutter, 3}};
const ControlItem kResolutionItems[] = {{kFidResolution, 3}};
const ControlItem kStapleItems[] = {{kFidStaple, 3}};
const EditFormat kGutterFormat = {static_cast<std::uint16_t>(kEditNumber | kEditRejectSign), 3, nullptr, nullptr,
                                  0xFF, nullptr};
const EditFormat* const kGutterExtra[] = {&kGutterFormat};
const UpDownFormat kSpinFormat = {0};
// The sample printer offers two of the model's staple options.
const std::int32_t kStapleButtons[] = {IDC_KIT_STAPLE_OFF, IDC_KIT_STAPLE_TOP};
const RadioButtonList kStapleGroup = {2, kStapleButtons};
const TrackbarFormat kTrackFormat = {10, 0, 0};
const ScrollFormat kScrollFormat = {kScrollMaxAtEnd, 10};
const ListFormat kResolutionList = {kListModeOptions, 0, 0, kListStateIcons, nullptr, nullptr, nullptr, nullptr};

// What the page asked the owner-drawn list's row to draw, and whether the
// kit drew it.
struct DrawnEntry {
  UINT itemId;
  UINT state;
  int drawn;
};
std::vector<DrawnEntry>& Drawn() {
  static std::vector<DrawnEntry> drawn;
  return drawn;
}
int RecordingDraw(CallContext* context, const DRAWITEMSTRUCT* item, const ControlRow* row, const ListFormat* format,
                  int controlIndex) {
  const int drawn = ctl_DrawListItemDefault(context, item, row, format, controlIndex, nullptr);
  Drawn().push_back({item->itemID, item->itemState, drawn});
  return drawn;
}
const ListFormat kResolutionKeys = {kListModeOptions, 0, 0, kListStateIcons | kListOwnDraw, nullptr, nullptr,
                                    RecordingDraw, nullptr};

// No row names a handler: each kind's default comes from the kit.
const ControlRow kRows[] = {
    {IDC_KIT_GUTTER, 1, kGutterItems, kKindEdit, nullptr, kGutterExtra, kNoControl, kNoControl, nullptr},
    {IDC_KIT_GUTTER_SPIN, 1, kGutterItems, kKindUpDown, nullptr, &kSpinFormat, kNoControl, kNoControl, nullptr},
    {IDC_KIT_RESOLUTION, 1, kResolutionItems, kKindCheckBox, nullptr, nullptr, kNoControl, kNoControl, nullptr},
    {IDC_KIT_STAPLE_OFF, 1, kStapleItems, kKindRadio, nullptr, &kStapleGroup, kNoControl, kNoControl, nullptr},
    {IDC_KIT_STAPLE_TOP, 1, kStapleItems, kKindRadio, nullptr, &kStapleGroup, kNoControl, kNoControl, nullptr},
    {IDC_KIT_STAPLE_STATE, 1, kStapleItems, kKindStateButton, nullptr, nullptr, kNoControl, kNoControl, nullptr},
    {IDC_KIT_GUTTER_TRACK, 1, kGutterItems, kKindTrackbar, nullptr, &kTrackFormat, kNoControl, kNoControl, nullptr},
    {IDC_KIT_GUTTER_SCROLL, 1, kGutterItems, kKindScrollBar, nullptr, &kScrollFormat, kNoControl, kNoControl,
     nullptr},
    {IDC_KIT_RESOLUTION_LIST, 1, kResolutionItems, kKindCombo, nullptr, &kResolutionList, kNoControl, kNoControl,
     nullptr},
    {IDC_KIT_RESOLUTION_KEYS, 1, kResolutionItems, kKindList, nullptr, &kResolutionKeys, kNoControl, kNoControl,
     nullptr},
};
constexpr std::int32_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);
const PageControls kControls = {kRows, kRowCount, kTabHelpContext, nullptr, nullptr, 0};
const WndInfo kEntry = {kTestPageClass, &kControls, nullptr};

// A second page class: the gutter as a dimension in the sheet's unit
// (0.1 mm, or 0.01 inch), with its arrows.
constexpr std::int32_t kDimensionPageClass = 31;
const NumberFormat kTenths = {1, 0};
const EditFormat kDimensionFormat = {static_cast<std::uint16_t>(kEditNumber | kEditFixedPoint | kEditDimension), 6,
                                     nullptr, &kTenths, 0xFF, nullptr};
const EditFormat* const kDimensionExtra[] = {&kDimensionFormat};
const ControlRow kDimensionRows[] = {
    {IDC_KIT_GUTTER, 1, kGutterItems, kKindEdit, nullptr, kDimensionExtra, kNoControl, kNoControl, nullptr},
    {IDC_KIT_GUTTER_SPIN, 1, kGutterItems, kKindUpDown, nullptr, &kSpinFormat, kNoControl, kNoControl, nullptr},
};
const PageControls kDimensionControls = {kDimensionRows, 2, kTabHelpContext, nullptr, nullptr, 0};
const WndInfo kDimensionEntry = {kDimensionPageClass, &kDimensionControls, nullptr};

// The page of a property sheet, as every page is: the framework's default
// handlers for a sheet page, dispatched with its page class.
template <std::int32_t PageClass>
INT_PTR CALLBACK SheetPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindSheet, &handler, &slot)) return 0;
  return pg_Dispatch(page, message, wParam, lParam, PageClass, kPageKindSheet, handler);
}

// What a control looked like at one moment.
struct Look {
  bool visible = false;
  bool enabled = false;
  bool checked = false;
};

Look LookOf(HWND frame, int id) {
  HWND control = UiDriver::FindControl(frame, id);
  Look look;
  if (!control) return look;
  look.visible = IsWindowVisible(control) != FALSE;
  look.enabled = IsWindowEnabled(control) != FALSE;
  look.checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
  return look;
}

class Kit : public ::testing::Test {
 protected:
  void SetUp() override { ctl_InstallControlKit(); }

  // The model with the staple conflict kind, a session over its defaults.
  void Prepare(int stapleConflictKind = 7, std::int32_t permission = 1, std::int16_t unit = kUnitMm) {
    tarnui::sheet_testing::OpenModelSheet(driver_, ModelSource(stapleConflictKind), "KIT.DDD", "KITFAM.DDD",
                                    {unit, permission, kTestPageClass}, {&kEntry, &kDimensionEntry}, &model_,
                                    &printer_, &sheet_, &session_);
    if (HasFatalFailure()) return;
    prepared_ = true;
  }

  void TearDown() override {
    Close();
    ctl_UninstallControlKit();
  }

  // Frees the session and the model; Prepare may run again after it.
  void Close() {
    tarnplat::ResetWindowModel();
    if (!prepared_ && !model_) return;
    itm_DestroySheetSession(&session_);
    pg_FreeSheetTables(sheet_.tables);
    sheet_ = SheetState{};
    if (model_ != nullptr) ddd_CloseContext(model_);
    model_ = nullptr;
    if (printer_ != nullptr) ClosePrinter(printer_);
    printer_ = nullptr;
    driver_.Remove();
    prepared_ = false;
  }

  void Set(WORD id, std::int64_t value) {
    WORD type = TypeOf(id);
    ASSERT_EQ(fid_SetValueTypedV(session_->current.devmode, session_->current.printerData, id, type, value), 0) << id;
  }
  std::int64_t Get(WORD id) { return tarnui::sheet_testing::SettingValue(session_, id); }
  WORD TypeOf(WORD id) { return tarnui::sheet_testing::SettingType(session_, id); }

  // Runs the page in a property sheet with the user's steps; OK ends it.
  void Run(std::vector<UiDriver::Step> steps, bool dimensionPage = false) {
    tarnui::sheet_testing::RunPageInSheet(
        session_, IDD_KIT_PAGE, dimensionPage ? SheetPageProc<kDimensionPageClass> : SheetPageProc<kTestPageClass>,
        u"Kit", std::move(steps));
    EXPECT_EQ(sheet_.changeInProgress, 0);
  }

  static UiDriver::Step See(int id, Look* look) {
    return UiDriver::Do("look at " + std::to_string(id), [id, look](HWND frame) {
      *look = LookOf(frame, id);
      return true;
    });
  }
  static UiDriver::Step Read(int id, std::u16string* text) {
    return UiDriver::Do("read " + std::to_string(id), [id, text](HWND frame) {
      WCHAR buffer[32] = {};
      GetWindowTextW(UiDriver::FindControl(frame, id), buffer, 32);
      *text = buffer;
      return true;
    });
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

// The one call wires the framework, the store and every kind the kit runs.
TEST_F(Kit, InstallWiresStoreFormatReaderAndKindHandlers) {
  EXPECT_EQ(pg_GetItemStore(), ItemStoreOperations());
  EXPECT_EQ(ctl_GetControlStore(), ControlStoreOperations());
  const std::pair<std::int16_t, RowHandler> kinds[] = {
      {kKindEdit, ctl_EditProc},       {kKindRadio, ctl_RadioGroupProc},    {kKindCheckBox, ctl_CheckBoxProc},
      {kKindScrollBar, ctl_ScrollBarProc}, {kKindUpDown, ctl_UpDownProc}, {kKindTrackbar, ctl_TrackbarProc},
      {kKindStateButton, ctl_StateButtonProc}, {kKindCombo, ctl_ComboProc},   {kKindList, ctl_ListProc}};
  for (const auto& [kind, handler] : kinds) {
    EXPECT_EQ(pg_GetKindDefaultHandler(kind), handler) << kind;
    EXPECT_EQ(ctl_GetKindHandler(kind), handler) << kind;
  }
  EXPECT_EQ(ctl_GetKindHandler(kKindNone), nullptr);
  EXPECT_EQ(ctl_GetKindHandler(kKindOwnerPicture), nullptr);
  ctl_UninstallControlKit();
  EXPECT_EQ(pg_GetItemStore(), nullptr);
  EXPECT_EQ(ctl_GetControlStore(), nullptr);
  EXPECT_EQ(pg_GetKindDefaultHandler(kKindEdit), nullptr);
  EXPECT_EQ(pg_GetKindDefaultHandler(kKindCombo), nullptr);
  EXPECT_EQ(ctl_GetListStore(), nullptr);
  ctl_InstallControlKit();
  EXPECT_EQ(ctl_GetListStore(), ctl_ItemStoreListOps());
}

// An edit row with no handler of its own shows the stored number and takes
// a typed one through the store when the field is left.
TEST_F(Kit, EditRowTakesATypedValueThroughTheStore) {
  Prepare();
  Set(kFidGutter, 40);
  std::u16string shown;
  Run({Read(IDC_KIT_GUTTER, &shown), UiDriver::TypeInto(IDC_KIT_GUTTER, u"120"), UiDriver::Click(IDC_KIT_ELSEWHERE)});
  EXPECT_EQ(shown, u"40");
  EXPECT_EQ(Get(kFidGutter), 120);
}

// A combo box lists the setting's options from the real store, shows the
// stored one, and a pick writes the other one into the DEVMODE once.
TEST_F(Kit, ComboBoxPickGoesThroughTheStore) {
  Prepare();
  Set(kFidResolution, kRes600);
  LRESULT count = 0, before = -1, after = -1;
  const auto read = [&](LRESULT* selection) {
    return UiDriver::Do("read the combo box", [&count, selection](HWND frame) {
      HWND combo = UiDriver::FindControl(frame, IDC_KIT_RESOLUTION_LIST);
      count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
      *selection = SendMessageW(combo, CB_GETCURSEL, 0, 0);
      return combo != nullptr;
    });
  };
  Run({read(&before), UiDriver::SelectItem(IDC_KIT_RESOLUTION_LIST, 1), read(&after)});
  EXPECT_EQ(count, 2);
  EXPECT_EQ(before, 0);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(Get(kFidResolution), kRes1200);
}

// A check box is checked exactly for the first option; a click writes the
// other one into the DEVMODE and a second click brings the first back.
TEST_F(Kit, CheckBoxRoundTripsToTheDevmode) {
  struct Case {
    std::int64_t stored;
    bool checked;
    std::int64_t afterClick;
  };
  const Case cases[] = {{kRes600, true, kRes1200}, {kRes1200, false, kRes600}};
  Prepare();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Set(kFidResolution, c.stored);
    Look before, after, again;
    std::int64_t between = 0;
    Run({See(IDC_KIT_RESOLUTION, &before), UiDriver::Click(IDC_KIT_RESOLUTION), See(IDC_KIT_RESOLUTION, &after),
         UiDriver::Do("read the setting",
                      [&](HWND) {
                        between = Get(kFidResolution);
                        return true;
                      }),
         UiDriver::Click(IDC_KIT_RESOLUTION), See(IDC_KIT_RESOLUTION, &again)});
    EXPECT_EQ(before.checked, c.checked);
    EXPECT_EQ(after.checked, !c.checked);
    EXPECT_EQ(between, c.afterClick);
    EXPECT_EQ(again.checked, c.checked);
    EXPECT_EQ(Get(kFidResolution), c.stored);
  }
}

// Each radio button shows the worse of the item's state and the conflict
// its own option would run into: without the finisher, the stapling option
// takes the rule's conflict kind while "off" stays enabled; once the stored
// value itself is in conflict, the item's state covers the whole group.
struct RadioCase {
  int conflictKind;
  std::int64_t staple;
  Look off;  // visible, enabled, checked
  Look top;
};
class KitRadio : public Kit, public ::testing::WithParamInterface<RadioCase> {};

TEST_P(KitRadio, GroupShowsEachOptionsRankedConflictState) {
  const RadioCase& c = GetParam();
  Prepare(c.conflictKind);
  Set(kFidStaple, c.staple);
  Look off, top;
  // A picture of the page for the notes (the build directory keeps it).
  const std::string picture = std::string(TARN_BINARY_DIR) + "/ui/controls/kit_page_radio_" +
                              std::to_string(c.conflictKind) + "_" + std::to_string(c.staple) + ".png";
  Run({See(IDC_KIT_STAPLE_OFF, &off), See(IDC_KIT_STAPLE_TOP, &top),
       UiDriver::Do("take a picture", [&](HWND frame) { return tarnplat::WriteWindowPng(frame, picture); })});
  for (const auto& [got, want] : {std::pair{off, c.off}, std::pair{top, c.top}}) {
    EXPECT_EQ(got.visible, want.visible);
    EXPECT_EQ(got.enabled, want.enabled);
    EXPECT_EQ(got.checked, want.checked);
  }
}

INSTANTIATE_TEST_SUITE_P(ConflictKinds, KitRadio,
                         ::testing::Values(RadioCase{6, 0, {true, true, true}, {false, false, false}},
                                           RadioCase{1, 0, {true, true, true}, {true, false, false}},
                                           RadioCase{7, 0, {true, true, true}, {true, true, false}},
                                           RadioCase{1, 1, {true, false, false}, {true, false, true}}));

// With the finisher, a click on a stapling button changes the setting and
// the group follows the new value.
TEST_F(Kit, RadioClickChangesTheSetting) {
  Prepare();
  Set(kFidFinisher, 1);
  Look off, top;
  Run({UiDriver::Click(IDC_KIT_STAPLE_TOP), See(IDC_KIT_STAPLE_OFF, &off), See(IDC_KIT_STAPLE_TOP, &top)});
  EXPECT_EQ(Get(kFidStaple), 1);
  EXPECT_FALSE(off.checked);
  EXPECT_TRUE(top.checked);
  EXPECT_TRUE(top.enabled);
}

// A state button shows the engine's judgement of the setting's current
// value; a user who may not change settings sees a conflict disabled.
struct StateCase {
  int conflictKind;
  std::int32_t permission;
  std::int64_t staple;
  bool visible;
  bool enabled;
};
class KitStateButton : public Kit, public ::testing::WithParamInterface<StateCase> {};

TEST_P(KitStateButton, ShowsTheCurrentValuesConflict) {
  const StateCase& c = GetParam();
  Prepare(c.conflictKind, c.permission);
  Set(kFidStaple, c.staple);
  Look state;
  Run({See(IDC_KIT_STAPLE_STATE, &state)});
  EXPECT_EQ(state.visible, c.visible);
  EXPECT_EQ(state.enabled, c.enabled);
}

INSTANTIATE_TEST_SUITE_P(KindsAndPermissions, KitStateButton,
                         ::testing::Values(StateCase{2, 1, 1, true, true}, StateCase{2, 0, 1, true, false},
                                           StateCase{6, 1, 1, false, false}, StateCase{6, 0, 1, false, false}));

// The permission decides only for conflicts other than "hidden": asked on
// the same page as a user without permission and as one with it, a kind-2
// conflict is shown disabled, then enabled again.
TEST_F(Kit, StateButtonDisablesAConflictOnlyWithoutPermission) {
  Prepare(2);
  Set(kFidStaple, 1);
  Look without, with;
  const auto showAs = [](std::int32_t permission, Look* look) {
    return UiDriver::Do("show as " + std::to_string(permission), [permission, look](HWND frame) {
      HWND page = GetParent(UiDriver::FindControl(frame, IDC_KIT_STAPLE_STATE));
      const ControlRow* row = ctl_FindRowById(page, kTestPageClass, IDC_KIT_STAPLE_STATE);
      if (!row) return false;
      CallContext context;
      pg_InitCallContext(&context, page, nullptr, kTestPageClass, UIM_REFRESH, kPageKindSheet);
      context.permission = permission;
      const std::uint16_t none[] = {0};
      // Push buttons share the routine: other messages are answered at
      // once (1), and a state button answers them 0 without showing.
      if (ctl_ShowConstraintState(&context, WM_COMMAND, 0, 0, row, nullptr) != 1) return false;
      if (ctl_StateButtonProc(&context, WM_COMMAND, 0, 0, row, nullptr) != 0) return false;
      if (ctl_StateButtonProc(&context, UIM_REFRESH, 0, reinterpret_cast<LPARAM>(none), row, nullptr) != 1)
        return false;
      *look = LookOf(frame, IDC_KIT_STAPLE_STATE);
      return true;
    });
  };
  Run({showAs(0, &without), showAs(1, &with)});
  EXPECT_TRUE(without.visible);
  EXPECT_FALSE(without.enabled);
  EXPECT_TRUE(with.visible);
  EXPECT_TRUE(with.enabled);
}

// One click of the arrows moves one step from the number the user typed
// when it is valid and inside the range, else from the stored value; at the
// end of the range a typed number below it still steps.
TEST_F(Kit, UpDownStepsFromThePartnersTypedValue) {
  struct Case {
    std::int64_t stored;
    std::u16string typed;  // empty: nothing typed
    bool up;
    std::int64_t expected;
    std::u16string shown;
  };
  const Case cases[] = {
      {40, u"", true, 41, u"41"},       {40, u"", false, 39, u"39"},    {40, u"100", true, 101, u"101"},
      {40, u"100", false, 99, u"99"},   {40, u"999", true, 41, u"41"},  {200, u"150", true, 151, u"151"},
      {0, u"", false, 0, u"0"},
  };
  Prepare();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << " '" << std::string(c.typed.begin(), c.typed.end()) << "'");
    Set(kFidGutter, c.stored);
    std::vector<UiDriver::Step> steps;
    if (!c.typed.empty()) steps.push_back(UiDriver::TypeInto(IDC_KIT_GUTTER, c.typed));
    std::u16string shown;
    steps.push_back(UiDriver::Spin(IDC_KIT_GUTTER_SPIN, c.up));
    steps.push_back(Read(IDC_KIT_GUTTER, &shown));
    Run(std::move(steps));
    EXPECT_EQ(Get(kFidGutter), c.expected);
    EXPECT_EQ(shown, c.shown);
  }
  // The field does not apply itself when the arrows take the focus: a
  // typed number out of range is never warned about, only passed over.
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
}

// A dimension field in inch: one press moves the typed value by 0.01 inch
// and stores the nearest 0.1 mm (this setting shows 0.01 inch with one
// decimal); in mm it moves by 0.1 mm.
struct DimensionCase {
  std::int16_t unit;
  std::int64_t stored;
  const char16_t* typed;  // empty: nothing typed
  std::int64_t expected;
  const char16_t* shown;
};
class KitDimension : public Kit, public ::testing::WithParamInterface<DimensionCase> {};

TEST_P(KitDimension, UpDownStepsByOneShownUnit) {
  const DimensionCase& c = GetParam();
  Prepare(7, 1, c.unit);
  Set(kFidGutter, c.stored);
  std::vector<UiDriver::Step> steps;
  const std::u16string typed = c.typed;
  if (!typed.empty()) steps.push_back(UiDriver::TypeInto(IDC_KIT_GUTTER, typed));
  std::u16string shown;
  steps.push_back(UiDriver::Spin(IDC_KIT_GUTTER_SPIN, true));
  steps.push_back(Read(IDC_KIT_GUTTER, &shown));
  Run(std::move(steps), true);
  EXPECT_EQ(Get(kFidGutter), c.expected);
  EXPECT_EQ(shown, std::u16string(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Units, KitDimension,
    ::testing::Values(DimensionCase{kUnitInch, 40, u"", 43, u"1.7"},      // 4.0 mm shows 0.16 in; 0.17 in is 4.318 mm
                      DimensionCase{kUnitInch, 40, u"1.2", 33, u"1.3"},   // 0.13 in is 3.302 mm
                      DimensionCase{kUnitInch, 40, u"0.55", 43, u"1.7"},  // too many decimals: not a base
                      DimensionCase{kUnitMm, 40, u"", 41, u"41"}, DimensionCase{kUnitMm, 40, u"75", 76, u"76"}));

// A read-only partner field keeps the arrows from changing anything.
TEST_F(Kit, UpDownWithAReadOnlyPartnerDoesNothing) {
  Prepare();
  Set(kFidGutter, 40);
  Run({UiDriver::Do("make the field read-only",
                    [](HWND frame) {
                      return SendMessageW(UiDriver::FindControl(frame, IDC_KIT_GUTTER), EM_SETREADONLY, TRUE, 0) != 0;
                    }),
       UiDriver::Spin(IDC_KIT_GUTTER_SPIN, true)});
  EXPECT_EQ(Get(kFidGutter), 40);
}

// The trackbar and the scroll bar show the value and move it.
TEST_F(Kit, TrackbarAndScrollBarMoveTheSetting) {
  Prepare();
  Set(kFidGutter, 40);
  LRESULT trackAt = -1, trackMax = -1;
  int scrollAt = -1;
  std::int64_t afterSlide = 0;
  Run({UiDriver::Do("read the positions",
                    [&](HWND frame) {
                      HWND track = UiDriver::FindControl(frame, IDC_KIT_GUTTER_TRACK);
                      trackAt = SendMessageW(track, TBM_GETPOS, 0, 0);
                      trackMax = SendMessageW(track, TBM_GETRANGEMAX, 0, 0);
                      scrollAt = GetScrollPos(UiDriver::FindControl(frame, IDC_KIT_GUTTER_SCROLL), SB_CTL);
                      return true;
                    }),
       UiDriver::Slide(IDC_KIT_GUTTER_TRACK, 150),
       UiDriver::Do("read the setting",
                    [&](HWND) {
                      afterSlide = Get(kFidGutter);
                      return true;
                    }),
       UiDriver::Scroll(IDC_KIT_GUTTER_SCROLL, SB_PAGEDOWN, 0)});
  EXPECT_EQ(trackAt, 40);
  EXPECT_EQ(trackMax, 200);
  EXPECT_EQ(scrollAt, 40);
  EXPECT_EQ(afterSlide, 150);
  EXPECT_EQ(Get(kFidGutter), 160);
}

// A stapling option that conflicts with a question: the user cancels, the
// change is refused and the whole group shows the old choice again.
TEST_F(Kit, RefusedRadioClickBringsThePreviousButtonBack) {
  Prepare(8);
  Look off, top;
  Run({UiDriver::AnswerNextMessageBox(IDCANCEL), UiDriver::Click(IDC_KIT_STAPLE_TOP), See(IDC_KIT_STAPLE_OFF, &off),
       See(IDC_KIT_STAPLE_TOP, &top)});
  EXPECT_EQ(Get(kFidStaple), 0);
  EXPECT_TRUE(off.checked);
  EXPECT_FALSE(top.checked);
  EXPECT_FALSE(tarnplat::MessageBoxLog().empty());
}

// Only a click is a change: other notifications of a check box are answered
// 1 and change nothing.
TEST_F(Kit, CheckBoxIgnoresNotificationsOtherThanClicks) {
  Prepare();
  Set(kFidResolution, kRes600);
  std::int32_t answer = 0;
  Run({UiDriver::Do("send a focus notification", [&](HWND frame) {
    HWND page = GetParent(UiDriver::FindControl(frame, IDC_KIT_RESOLUTION));
    const ControlRow* row = ctl_FindRowById(page, kTestPageClass, IDC_KIT_RESOLUTION);
    if (!row) return false;
    SendMessageW(UiDriver::FindControl(frame, IDC_KIT_RESOLUTION), BM_SETCHECK, BST_UNCHECKED, 0);
    CallContext context;
    pg_InitCallContext(&context, page, nullptr, kTestPageClass, WM_COMMAND, kPageKindSheet);
    answer = ctl_CheckBoxProc(&context, WM_COMMAND, MAKEWPARAM(IDC_KIT_RESOLUTION, BN_SETFOCUS), 0, row, nullptr);
    return context.changedIds == nullptr;
  })});
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(Get(kFidResolution), kRes600);
}

// A partner condition holds when the partner row edits the named setting
// (with the value, when asked to compare).
TEST_F(Kit, PartnerConditionComparesThePartnersValue) {
  Prepare();
  Set(kFidGutter, 40);
  struct Case {
    PartnerCondition condition;
    int result;
    std::int32_t answer;
  };
  const Case cases[] = {
      {{IDC_KIT_GUTTER, kFidGutter, kPartnerCompareValue, 40}, 1, 1},
      {{IDC_KIT_GUTTER, kFidGutter, kPartnerCompareValue, 41}, 1, 0},
      {{IDC_KIT_GUTTER, kFidGutter, 0, 41}, 1, 1},
      {{IDC_KIT_GUTTER, kFidStaple, 0, 0}, 1, 0},
      {{IDC_KIT_ELSEWHERE, kFidGutter, 0, 0}, 0, -1},  // no row for that control
  };
  std::vector<std::pair<int, std::int32_t>> got;
  Run({UiDriver::Do("ask", [&](HWND frame) {
    HWND page = GetParent(UiDriver::FindControl(frame, IDC_KIT_GUTTER));
    const ControlRow* row = ctl_FindRowById(page, kTestPageClass, IDC_KIT_RESOLUTION);
    CallContext context;
    pg_InitCallContext(&context, page, nullptr, kTestPageClass, 0, kPageKindSheet);
    for (const Case& c : cases) {
      std::int32_t answer = -1;
      const int result = ctl_IsPartnerValue(&context, page, row, &c.condition, &answer);
      got.emplace_back(result, answer);
    }
    return true;
  })});
  ASSERT_EQ(got.size(), std::size(cases));
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first, cases[i].result) << i;
    EXPECT_EQ(got[i].second, cases[i].answer) << i;
  }
}

// Page handlers add the settings they changed themselves to the list.
TEST(KitChangedIds, AppendBuildsAZeroTerminatedList) {
  CallContext context;
  const std::uint16_t first[] = {8, 7};
  ASSERT_EQ(ctl_AppendChangedIds(&context, first, 2), 1);
  ASSERT_NE(context.changedIds, nullptr);
  EXPECT_EQ(std::vector<std::uint16_t>(context.changedIds, context.changedIds + 3), (std::vector<std::uint16_t>{8, 7, 0}));
  const std::uint16_t more[] = {295};
  ASSERT_EQ(ctl_AppendChangedIds(&context, more, 1), 1);
  EXPECT_EQ(std::vector<std::uint16_t>(context.changedIds, context.changedIds + 4),
            (std::vector<std::uint16_t>{8, 7, 295, 0}));
  EXPECT_EQ(ctl_AppendChangedIds(&context, nullptr, 1), 0);
  EXPECT_EQ(ctl_AppendChangedIds(nullptr, more, 1), 0);
  GlobalFree(context.changedIds);
}

// --- position controls against a stand-in store ---------------------------------------------

// One signed number with a range around zero.
struct StandIn {
  std::int32_t value = 0;
  std::int32_t minimum = -10, maximum = 10;
  int changes = 0;
};
StandIn g_standIn;
constexpr std::uint16_t kStandInId = 0x0200;

int StandInValue(CallContext*, const ControlRow*, std::uint16_t* id, std::uint16_t* type,
                 tarncore::FidValueHolder* value) {
  *id = kStandInId;
  *type = tarndm::kTypeInt32;
  value->SetRaw(static_cast<std::uint64_t>(static_cast<std::int64_t>(g_standIn.value)));
  return 1;
}
int StandInChange(CallContext*, const ControlRow*, const void* newValue, std::uint16_t** changed) {
  const std::int32_t v = *static_cast<const std::int32_t*>(newValue);
  if (v == g_standIn.value) return kValueEqual;
  g_standIn.value = v;
  ++g_standIn.changes;
  auto* list = static_cast<std::uint16_t*>(GlobalAlloc(GPTR, 2 * sizeof(std::uint16_t)));
  list[0] = kStandInId;
  *changed = list;
  return kValueChanged;
}
int StandInRange(CallContext*, const ControlRow*, std::int32_t* minimum, std::int32_t* maximum) {
  *minimum = g_standIn.minimum;
  *maximum = g_standIn.maximum;
  return 1;
}
int StandInState(HWND, const ControlRow*, std::int16_t* state) {
  *state = kStateEnabled;
  return 1;
}
const ControlStoreOps kStandInStore = {StandInValue, StandInChange, StandInRange, StandInState, nullptr, nullptr};

class Bars : public ::testing::Test {
 protected:
  void SetUp() override {
    g_standIn = StandIn{};
    ctl_SetControlStore(&kStandInStore);
    dialog_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_KIT_BARS), nullptr,
                                 [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; }, 0);
    ASSERT_NE(dialog_, nullptr);
  }
  void TearDown() override {
    ctl_SetControlStore(nullptr);
    tarnplat::ResetWindowModel();
  }
  // One row message with a fresh call context, as the dispatcher makes it.
  std::int32_t Call(RowHandler handler, const ControlRow& row, UINT message, WPARAM wParam, LPARAM lParam) {
    CallContext context;
    pg_InitCallContext(&context, dialog_, nullptr, 0, static_cast<std::int32_t>(message), kPageKindModal);
    const std::int32_t result = handler(&context, message, wParam, lParam, &row, row.extra);
    GlobalFree(context.changedIds);
    return result;
  }
  std::int32_t Activate(RowHandler handler, const ControlRow& row) {
    NMHDR header{dialog_, 0, PSN_SETACTIVE};
    return Call(handler, row, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  }
  HWND dialog_ = nullptr;
};

const ControlItem kStandInItems[] = {{kStandInId, 3}};

// Which end is the maximum decides every code; the thumb of a range below
// zero is counted from its minimum; the result is clamped to the range.
TEST_F(Bars, ScrollBarCodesFollowTheDirection) {
  struct Case {
    std::int32_t direction;
    UINT code;
    int thumb;
    std::int32_t from;
    std::int32_t expected;
  };
  const Case cases[] = {
      {0, SB_TOP, 0, 3, 10},           {0, SB_BOTTOM, 0, 3, -10},       {0, SB_LINEDOWN, 0, 3, 2},
      {0, SB_LINEUP, 0, 3, 4},         {0, SB_PAGEDOWN, 0, 3, -2},      {0, SB_PAGEUP, 0, 3, 8},
      {0, SB_PAGEUP, 0, 8, 10},        {0, SB_THUMBPOSITION, 15, 3, 5}, {0, SB_THUMBTRACK, 0, 3, -10},
      {1, SB_TOP, 0, 3, -10},          {1, SB_BOTTOM, 0, 3, 10},        {1, SB_LINEDOWN, 0, 3, 4},
      {1, SB_LINEUP, 0, -10, -10},     {1, SB_PAGEDOWN, 0, 8, 10},      {1, SB_PAGEUP, 0, 3, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction << " code " << c.code << " from " << c.from);
    const ScrollFormat format = {c.direction, 5};
    const ControlRow row = {IDC_KIT_BAR, 1, kStandInItems, kKindScrollBar, nullptr, &format, kNoControl, kNoControl,
                            nullptr};
    g_standIn.value = c.from;
    EXPECT_EQ(Call(ctl_ScrollBarProc, row, WM_HSCROLL, MAKEWPARAM(c.code, c.thumb), 0), 0);
    EXPECT_EQ(g_standIn.value, c.expected);
  }
}

TEST_F(Bars, ScrollBarShowsARangeBelowZeroFromZero) {
  const ScrollFormat format = {0, 5};
  const ControlRow row = {IDC_KIT_BAR, 1, kStandInItems, kKindScrollBar, nullptr, &format, kNoControl, kNoControl,
                          nullptr};
  g_standIn.value = 3;
  Activate(ctl_ScrollBarProc, row);
  HWND bar = GetDlgItem(dialog_, IDC_KIT_BAR);
  int minimum = -1, maximum = -1;
  GetScrollRange(bar, SB_CTL, &minimum, &maximum);
  EXPECT_EQ(minimum, 0);
  EXPECT_EQ(maximum, 20);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 13);
  // Codes that move nothing are not handled and change nothing.
  EXPECT_EQ(Call(ctl_ScrollBarProc, row, WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0), 1);
  EXPECT_EQ(g_standIn.changes, 0);
}

// Page keys move the thumb but not the setting; the end of the movement
// takes the position.
TEST_F(Bars, TrackbarTakesThePositionWhenTheMovementEnds) {
  const TrackbarFormat format = {5, 5, 0};
  const ControlRow row = {IDC_KIT_SLIDER, 1, kStandInItems, kKindTrackbar, nullptr, &format, kNoControl, kNoControl,
                          nullptr};
  g_standIn.value = 3;
  Activate(ctl_TrackbarProc, row);
  HWND slider = GetDlgItem(dialog_, IDC_KIT_SLIDER);
  EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMIN, 0, 0), -10);
  EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0), 10);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPAGESIZE, 0, 0), 5);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 3);
  SendMessageW(slider, TBM_SETPOS, TRUE, 8);
  for (UINT code : {TB_PAGEDOWN, TB_PAGEUP, TB_TOP, TB_BOTTOM}) {
    EXPECT_EQ(Call(ctl_TrackbarProc, row, WM_HSCROLL, MAKEWPARAM(code, 0), 0), 1) << code;
  }
  EXPECT_EQ(g_standIn.changes, 0);
  EXPECT_EQ(Call(ctl_TrackbarProc, row, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), 0), 0);
  EXPECT_EQ(g_standIn.value, 8);
  EXPECT_EQ(g_standIn.changes, 1);
}

}  // namespace

namespace {

// An owner-drawn list row on a sheet page: the list box asks the page for
// its entries' height when it is made, paints each visible entry through
// the row, and offers each key to the row before acting on it.
TEST_F(Kit, OwnerDrawnListMeasuresDrawsAndTakesKeysThroughThePage) {
  Prepare();
  if (HasFatalFailure()) return;
  Set(kFidResolution, kRes600);
  if (HasFatalFailure()) return;
  Drawn().clear();
  LRESULT count = 0;
  std::int64_t afterEnd = 0, afterHome = 0;
  const auto read = [this](std::int64_t* out) {
    return UiDriver::Do("read the resolution", [this, out](HWND) {
      *out = Get(kFidResolution);
      return true;
    });
  };
  Run({UiDriver::Do("paint the list",
                    [&](HWND frame) {
                      HWND list = UiDriver::FindControl(frame, IDC_KIT_RESOLUTION_KEYS);
                      HDC dc = CreateCompatibleDC(nullptr);
                      if (!list || !dc) return false;
                      count = SendMessageW(list, LB_GETCOUNT, 0, 0);
                      SendMessageW(list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), 0);
                      DeleteDC(dc);
                      SetFocus(list);
                      return true;
                    }),
       UiDriver::PressKey(VK_END), read(&afterEnd), UiDriver::PressKey(VK_HOME), read(&afterHome),
       UiDriver::Do("click the second row",
                    [](HWND frame) {
                      // Rows are as high as the page measured them (15 pixels):
                      // pixel row 15 is the second entry's first.
                      HWND list = UiDriver::FindControl(frame, IDC_KIT_RESOLUTION_KEYS);
                      SendMessageW(list, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 15));
                      return SendMessageW(list, LB_GETCURSEL, 0, 0) == 1;
                    })});
  ASSERT_EQ(count, 2);
  ASSERT_EQ(Drawn().size(), 2u);
  for (UINT i = 0; i < 2; ++i) {
    EXPECT_EQ(Drawn()[i].itemId, i);
    EXPECT_EQ(Drawn()[i].drawn, 1) << i;
  }
  EXPECT_NE(Drawn()[0].state & ODS_SELECTED, 0u);  // 600 dpi is the current option
  EXPECT_EQ(Drawn()[1].state & ODS_SELECTED, 0u);
  EXPECT_EQ(afterEnd, kRes1200);  // the row took the key: one change to the last option
  EXPECT_EQ(afterHome, kRes600);
  EXPECT_EQ(Get(kFidResolution), kRes1200);
}

}  // namespace
