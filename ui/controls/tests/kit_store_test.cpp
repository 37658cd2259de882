// The assembled control kit on a sheet page of the window model: the
// framework, the real item store over the sample model and the kit's default
// handlers, installed by the one call that wires them, with the UI driver
// acting as the user.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/kit_test_ids.h"
#include "tarncore/fid.h"
#include "tarndefaults/fid_defaults.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/item_store.h"

namespace {

using namespace tarnui;
using tarnplat::UiDriver;

constexpr std::int32_t kTestPageClass = 30;
constexpr WORD kFidGutter = 268;
constexpr WORD kFidResolution = 14;
constexpr WORD kFidStaple = 0x0140;
constexpr WORD kFidFinisher = 0x1002;
constexpr std::int64_t kRes600 = 0x02580258, kRes1200 = 0x04B004B0;

// A number setting whose options are its bounds and its step.
const char kRangeSetting[] = R"(
record option @o_gutter_min
  name  "Narrowest"
  value u16 0
end
record option @o_gutter_max
  name  "Widest"
  value u16 200
end
record option @o_gutter_step
  name  "Step"
  value u16 1
end
record setting @s_gutter id 268
  name      "Gutter"
  list-kind 4
  default   1
  option    @o_gutter_min @o_gutter_max @o_gutter_step
end
)";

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
  return source + kRangeSetting;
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
};
constexpr std::int32_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);
const PageControls kControls = {kRows, kRowCount, kTabHelpContext, nullptr, nullptr, 0};
const WndInfo kEntry = {kTestPageClass, &kControls, nullptr};

// The page of a property sheet, as every page is: the framework's default
// handlers for a sheet page, dispatched with its page class.
INT_PTR CALLBACK SheetPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindSheet, &handler, &slot)) return 0;
  return pg_Dispatch(page, message, wParam, lParam, kTestPageClass, kPageKindSheet, handler);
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
  void Prepare(int stapleConflictKind = 7, std::int32_t permission = 1) {
    ASSERT_EQ(driver_.Install(), "");
    std::string errors;
    const std::string source = ModelSource(stapleConflictKind);
    ASSERT_FALSE(source.empty());
    ASSERT_TRUE(driver_.Compile(source, "KIT.DDD", "KITFAM.DDD", &errors)) << errors;
    model_ = ddd_OpenContextForFile(driver_.PathWin(u"KIT.DDD").c_str());
    ASSERT_NE(model_, nullptr);
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &printer_, nullptr));
    sheet_.printer = printer_;
    sheet_.model = model_;
    sheet_.unit = 0;
    sheet_.committedUnit = 0;
    sheet_.permission = permission;
    sheet_.currentPageClass = kTestPageClass;
    ASSERT_TRUE(pg_LoadSheetFlags(&sheet_, model_));
    SettingsCopy settings;
    ASSERT_TRUE(itm_InitSettingsCopy(&settings));
    ASSERT_TRUE(fid_BuildDefaults(model_, settings.devmode, settings.printerData, tarn::testing::kSamplePrinterName));
    session_ = itm_CreateSheetSession(nullptr, &sheet_, &settings, nullptr);
    itm_FreeSettingsCopy(&settings);
    ASSERT_NE(session_, nullptr);
    const WndInfo* entries[] = {&kEntry};
    sheet_.tables = pg_CreateSheetTables(entries, 1);
    ASSERT_NE(sheet_.tables, nullptr);
    prepared_ = true;
  }

  void TearDown() override {
    tarnplat::ResetWindowModel();
    ctl_UninstallControlKit();
    if (!prepared_ && !model_) return;
    itm_DestroySheetSession(&session_);
    pg_FreeSheetTables(sheet_.tables);
    if (model_ != nullptr) ddd_CloseContext(model_);
    if (printer_ != nullptr) ClosePrinter(printer_);
    driver_.Remove();
  }

  void Set(WORD id, std::int64_t value) {
    WORD type = TypeOf(id);
    ASSERT_EQ(fid_SetValueTypedV(session_->current.devmode, session_->current.printerData, id, type, value), 0) << id;
  }
  std::int64_t Get(WORD id) {
    return static_cast<std::int64_t>(fid_GetValueOfType(session_->current.devmode, session_->current.printerData, id,
                                                        TypeOf(id)));
  }
  WORD TypeOf(WORD id) {
    WORD type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder h;
    fid_GetValue(id, session_->current.devmode, session_->current.printerData, &type, &size, &h);
    return type;
  }

  // Runs the page in a property sheet with the user's steps; OK ends it.
  void Run(std::vector<UiDriver::Step> steps) {
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.hInstance = GetModuleHandleW(nullptr);
    page.pszTemplate = MAKEINTRESOURCEW(IDD_KIT_PAGE);
    page.pfnDlgProc = SheetPageProc;
    page.lParam = reinterpret_cast<LPARAM>(session_);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE;
    header.pszCaption = u"Kit";
    header.nPages = 1;
    header.ppsp = &page;
    steps.push_back(UiDriver::Click(IDOK));
    UiDriver driver;
    driver.Queue(std::move(steps));
    PropertySheetW(&header);
    for (const std::string& failure : driver.Failures()) ADD_FAILURE() << failure;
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
      {kKindStateButton, ctl_StateButtonProc}};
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
  ctl_InstallControlKit();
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
// its own option would run into: without the finisher, the stapling options
// take the rule's conflict kind while "off" stays enabled.
struct RadioCase {
  int conflictKind;
  bool visible;
  bool enabled;
};
class KitRadio : public Kit, public ::testing::WithParamInterface<RadioCase> {};

TEST_P(KitRadio, GroupShowsEachOptionsRankedConflictState) {
  const RadioCase& c = GetParam();
  Prepare(c.conflictKind);
  Look off, top;
  Run({See(IDC_KIT_STAPLE_OFF, &off), See(IDC_KIT_STAPLE_TOP, &top)});
  EXPECT_TRUE(off.visible);
  EXPECT_TRUE(off.enabled);
  EXPECT_TRUE(off.checked);
  EXPECT_EQ(top.visible, c.visible);
  EXPECT_EQ(top.enabled, c.enabled);
  EXPECT_FALSE(top.checked);
}

INSTANTIATE_TEST_SUITE_P(ConflictKinds, KitRadio,
                         ::testing::Values(RadioCase{6, false, false}, RadioCase{1, true, false},
                                           RadioCase{7, true, true}));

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
      ctl_StateButtonProc(&context, UIM_REFRESH, 0, reinterpret_cast<LPARAM>(none), row, nullptr);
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
}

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

}  // namespace
