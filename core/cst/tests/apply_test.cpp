// Checks before apply: the output-tray derivation, the page-layout fit, the
// constraint pass over stored values, the job-type rule and the margin reset
// with its warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cst_fixture.h"
#include "tarncore/core_base.h"
#include "tarncore/utils.h"
#include "tarncst/cst_apply.h"
#include "tarncst/cst_services.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_format.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/form_db.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnui/margins.h"
#include "tarnui/ui_units.h"

namespace {

using namespace csttest;
using namespace tarncst;

// Setting 7 with two orientations; landscape lists a record that writes
// two-sided printing, and one whose target cannot be written.
constexpr const char* kOrientation = R"(
record constraint @t_orient_duplex
  trigger 7 eq i16 2
  flags   2
  text    "t_orient_duplex"
  target  16 eq i16 3
end
record option @t_portrait
  name  "Portrait"
  value i16 1
end
record option @t_landscape
  name  "Landscape"
  value i16 2
  constraint @t_orient_duplex
end
record setting @t_s_orient id 7
  name      "Orientation"
  list-kind 1
  default   1
  option    @t_portrait @t_landscape
end
)";

class Apply : public CstTest {
 protected:
  void SetUp() override {
    CstTest::SetUp();
    tarnplat::ResetMessageBoxes();
  }
  void TearDown() override {
    tarnplat::ResetMessageBoxes();
    cst_RemoveStoreServices();
    CstTest::TearDown();
  }
  void SetAll(std::initializer_list<std::pair<WORD, std::int64_t>> values) {
    for (const auto& [id, v] : values) Set(id, TypeOf(id), v);
  }
};

// The finishing state of one row and the tray it gives. Writing the staple
// setting (E) makes the data layer derive its position from the orientation
// and the finishing class, so the class is set to one that derives a position
// for every staple value.
constexpr WORD kFidFinishingClass = 0x0127;

struct TrayRow {
  std::int64_t a, b, c, d, e, f, h, i, g;
  DWORD tray;
};

TEST_F(Apply, OutputTrayFollowsTheFinishingState) {
  const TrayRow rows[] = {
      // B decides by itself.
      {0, 1, 0, 0, 0, 0, 0, 0, 0, 12},
      {0, 2, 0, 0, 0, 0, 0, 0, 0, 15},
      {0, 3, 0, 0, 0, 0, 0, 0, 0, 2},
      {0, 6, 0, 0, 0, 0, 0, 0, 0, 5},
      {0, 7, 0, 0, 0, 0, 0, 0, 0, 6},
      {0, 8, 0, 0, 0, 0, 0, 0, 0, 7},
      {0, 12, 0, 0, 0, 0, 0, 0, 0, 11},
      {0, 13, 0, 0, 0, 0, 0, 1, 0, 25},
      {1, 13, 0, 0, 0, 0, 0, 1, 0, 1},
      {0, 14, 0, 0, 0, 0, 0, 0, 0, 23},
      {0, 99, 0, 0, 0, 0, 0, 0, 0, 1},
      // B = 0: the finisher kind A decides.
      {0, 0, 0, 0, 0, 0, 0, 1, 0, 26},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
      {1, 0, 0, 1, 0, 0, 0, 0, 0, 12},
      {1, 0, 1, 1, 0, 0, 0, 0, 0, 1},
      {2, 0, 1, 1, 0, 0, 0, 0, 0, 24},
      {3, 0, 0, 0, 0, 2, 0, 0, 1, 21},
      {3, 0, 0, 0, 0, 2, 0, 0, 0, 23},
      {3, 0, 0, 0, 0, 0, 5, 0, 0, 21},
      {4, 0, 0, 0, 0, 0, 4, 0, 0, 21},
      {4, 0, 0, 0, 0, 0, 3, 0, 0, 20},
      {4, 0, 0, 1, 0, 0, 0, 0, 0, 12},
      {4, 0, 1, 1, 0, 0, 0, 0, 0, 1},
      // Stapled (E != 0): staple value 11 has its own row.
      {1, 0, 0, 0, 1, 0, 0, 0, 0, 12},
      {2, 0, 0, 0, 3, 0, 0, 0, 0, 12},
      {1, 0, 0, 0, 11, 0, 0, 0, 0, 1},
      {2, 0, 0, 0, 11, 0, 0, 0, 0, 24},
      {2, 0, 0, 1, 11, 0, 0, 0, 0, 12},
      {3, 0, 0, 0, 1, 0, 0, 0, 0, 12},
      {3, 0, 0, 0, 11, 0, 0, 0, 0, 21},
      {3, 0, 0, 0, 2, 2, 0, 0, 1, 12},
      {4, 0, 0, 0, 4, 0, 3, 0, 0, 12},
      {4, 0, 0, 0, 11, 0, 3, 0, 0, 21},
      {4, 0, 1, 1, 11, 0, 0, 0, 0, 21},
      // B decides even when stapled.
      {3, 2, 0, 0, 11, 0, 0, 0, 0, 15},
  };
  SetAll({{465, 0}, {tarnui::kFidOrientation, 1}, {kFidFinishingClass, 1}});
  for (const TrayRow& r : rows) {
    SCOPED_TRACE(testing::Message() << "A " << r.a << " B " << r.b << " E " << r.e);
    SetAll({{4359, r.a}, {444, r.b}, {4098, r.c}, {331, r.d}, {320, r.e}, {321, r.f}, {448, r.h}, {4126, r.i},
            {1328, r.g}, {266, 30}});
    CstItem item;
    DWORD tray = 0;
    ASSERT_EQ(cst_DeriveOutputTray(model_, devmode_.data(), printerData_.data(), &item, &tray), 1);
    EXPECT_EQ(tray, r.tray) << "A " << r.a << " B " << r.b << " E " << r.e << " H " << r.h;
    EXPECT_EQ(Get(266), r.tray);
    EXPECT_EQ(item.functionId, 266);
  }
}

TEST_F(Apply, NoFinisherLeavesTheTrayAlone) {
  SetAll({{4359, 15}, {444, 1}, {266, 30}});
  EXPECT_EQ(cst_DeriveOutputTrayAndCheck(model_, devmode_.data(), printerData_.data()), 1);
  EXPECT_EQ(Get(266), 30);
}

// Custom paper 1 (slot 0): its usable size is its size less the paper record's
// margins (fixed papers of the sample have no extent).
constexpr WORD kCustom1 = 262;

struct LayoutRow {
  std::int64_t layout, poster, on, scale;
  WORD itemId;  // 0: no pending item
  WORD want;
};

TEST_F(Apply, PageLayoutFit) {
  const LayoutRow rows[] = {
      {0x0202, 1, 1, 100, 0, kLayoutTooLarge},  // 2 x 2 at 100 %: V and U are the whole sheet
      {0x0202, 1, 1, 100, 296, kLayoutTooLarge},
      {0x0101, 1, 1, 100, 0, kLayoutFits},
      {0x0101, 1, 1, 200, 0, kLayoutNegative},
      {0x0102, 1, 1, 100, 0, kLayoutFits},
      {0x0202, 0, 1, 100, 0, kLayoutFits},  // not a poster
      {0x0202, 1, 0, 100, 0, kLayoutFits},  // layout off
  };
  for (const LayoutRow& r : rows) {
    SetAll({{8, kCustom1}, {kFidCustomWidthBase, 2100}, {kFidCustomLengthBase, 2970},
            {262, kPaperFollowsDevmode}, {296, r.layout}, {321, r.poster}, {1281, r.on}, {263, r.scale}});
    const CstSettingsRef s = Settings();
    const std::int16_t layout = static_cast<std::int16_t>(r.layout);
    const CstItem item{r.itemId, TypeOf(296), &layout};
    WORD* ids = nullptr;
    EXPECT_EQ(cst_EvaluatePageLayoutFit(&s, r.itemId != 0 ? &item : nullptr, &ids), r.want) << std::hex << r.layout;
    std::vector<WORD> listed;
    for (WORD* p = ids; p != nullptr && *p != 0; ++p) listed.push_back(*p);
    std::free(ids);
    if (r.want == kLayoutFits) {
      EXPECT_TRUE(listed.empty());
    } else if (r.itemId == 296) {
      EXPECT_EQ(listed, (std::vector<WORD>{8, 262, 1281, 263}));
    } else {
      EXPECT_EQ(listed, (std::vector<WORD>{8, 262, 296, 1281, 263}));
    }
  }
}

// The same with a landscape record whose target cannot be written.
std::string WithTarget(const char* target) {
  std::string source = kOrientation;
  source.replace(source.find("target  16 eq i16 3"), std::string("target  16 eq i16 3").size(), target);
  return source;
}

// The sample without its own orientation setting, which the records above
// replace.
std::string SampleWithoutOrientation() {
  std::string source = tarn::testing::SampleModelSource();
  const std::string head = "record setting @s_orientation id 7\n";
  const std::size_t at = source.find(head);
  if (at != std::string::npos) source.erase(at, source.find("end\n", at) + 4 - at);
  return source;
}

class ApplyOrientation : public Apply, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    Apply::SetUp();
    UseModel(SampleWithoutOrientation() +
             (GetParam() ? std::string(kOrientation) : WithTarget("target  0x7FF0 eq i16 1")));
  }
};

// The pass runs with the other orientation written and the held one is
// written back, whether the pass succeeds or fails.
TEST_P(ApplyOrientation, OrientationIsRestoredAfterItsPass) {
  static constexpr CstIdRange kOnlyOrientation[] = {{7, 7}, {0, 0}};
  const bool passes = GetParam();
  const CstSettingsRef s = Settings();
  SetAll({{7, 2}, {16, 1}});
  CstIdRoom<5> changed;
  EXPECT_EQ(cst_CheckChangedIds(printer_, &s, &changed.list, kOnlyOrientation), passes ? kCstOk : kCstFailed);
  EXPECT_EQ(Get(7), 2);
  EXPECT_EQ(Get(16), passes ? 3 : 1);
  SetAll({{7, 1}, {16, 1}});
  EXPECT_EQ(cst_CheckChangedIds(printer_, &s, &changed.list, kOnlyOrientation), kCstOk);
  EXPECT_EQ(Get(7), 1);
  EXPECT_EQ(Get(16), 1);  // portrait lists no record
}
INSTANTIATE_TEST_SUITE_P(PassOrFail, ApplyOrientation, ::testing::Bool());

// Settings whose page was turned after the staple or punch was chosen (an
// application's landscape on the sheet's DEVMODE): the staple and holes
// stay where they are on the sheet (326, 344), and the choice is named
// again as the turned page's reader sees that corner or edge, a choice the
// model lists; turned back, the first choice returns. Every staple and
// punch choice of the model is a row.
TEST_F(Apply, TheFinishingIsNamedAgainWhenThePageIsTurned) {
  static constexpr CstIdRange kNoPasses[] = {{0, 0}};
  constexpr WORD kStaple = 320, kStaplePosition = 326, kPunch = 341, kPunchPosition = 344;
  const CstSettingsRef s = Settings();
  int rows = 0;
  for (const auto& [choice, position] : {std::pair{kStaple, kStaplePosition}, std::pair{kPunch, kPunchPosition}}) {
    // Values are read from the start of the buffer at the option's width.
    for (std::uint64_t v = 1; v < 16; ++v) {
      if (ValueRecord(choice, &v) == nullptr) continue;
      SCOPED_TRACE(std::to_string(choice) + "=" + std::to_string(v));
      ++rows;
      SetAll({{kStaple, 0}, {kPunch, 0}, {7, 1}, {choice, static_cast<std::int64_t>(v)}, {7, 2}});
      const std::int64_t place = Get(position);
      CstIdRoom<5> changed;
      ASSERT_EQ(cst_CheckChangedIds(printer_, &s, &changed.list, kNoPasses), kCstOk);
      EXPECT_EQ(Get(position), place) << "the staple or holes stay on the sheet";
      const std::int64_t turned = Get(choice);
      const auto listed = static_cast<std::uint64_t>(turned);
      EXPECT_NE(turned, static_cast<std::int64_t>(v));
      EXPECT_NE(ValueRecord(choice, &listed), nullptr) << turned << " is not a choice of the model";
      EXPECT_EQ(Ids(changed.list), std::vector<WORD>{choice});
      Set(7, TypeOf(7), 1);
      ASSERT_EQ(cst_CheckChangedIds(printer_, &s, &changed.list, kNoPasses), kCstOk);
      EXPECT_EQ(Get(choice), static_cast<std::int64_t>(v));
      EXPECT_EQ(Get(position), place);
    }
  }
  EXPECT_GE(rows, 12) << "eight staples and four punch edges";
  // The reader's top left corner of a portrait page is the top right one
  // of the page turned to landscape; the left edge becomes the top.
  SetAll({{kPunch, 0}, {7, 1}, {kStaple, 1}, {7, 2}});
  CstIdRoom<5> changed;
  ASSERT_EQ(cst_CheckChangedIds(printer_, &s, &changed.list, kNoPasses), kCstOk);
  EXPECT_EQ(Get(kStaple), 3);
  SetAll({{kStaple, 0}, {7, 1}, {kPunch, 1}, {7, 2}});
  ASSERT_EQ(cst_CheckChangedIds(printer_, &s, &changed.list, kNoPasses), kCstOk);
  EXPECT_EQ(Get(kPunch), 2);
}

}  // namespace

namespace {

// A margin reset: its warning, the reset in the store the sheet saves to
// (setting 463 written).
TEST_F(Apply, MarginResetWritesTheStoreAndWarns) {
  cst_InstallStoreServices();
  SetAll({{kFidCustomWidthBase, 2100}, {kFidCustomLengthBase, 2970}, {tarnui::kFidMarginStore, 0},
          {tarnui::kFidOrientation, 1}});
  SetText(kFidCustomNameBase, u"Slip");
  // The printer's margin list is written by an administrator.
  HANDLE admin = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &admin, &all));
  std::unique_ptr<void, decltype(&ClosePrinter)> holdAdmin(admin, &ClosePrinter);
  tarnui::PaperMarginList* list = mrg_LoadMarginList(admin);
  ASSERT_NE(list, nullptr);
  const LONG wide[4] = {46, 46, 1100, 1100};  // left and right of 110 mm on a 210 mm paper
  ASSERT_EQ(mrg_PutMarginsInList(admin, list, kCustom1, wide), 1);
  ASSERT_EQ(mrg_SaveMarginList(admin, list), 1);
  mrg_FreeMarginList(list);
  SetAll({{8, kCustom1}, {262, kPaperFollowsDevmode}, {296, 0x0202}, {321, 1}, {1281, 1}, {263, 100}});

  // A sheet window without the title test counts as an application's
  // sheet: it saves per user.
  auto* sheet = reinterpret_cast<HWND>(std::uintptr_t{0x4321});
  WCHAR** messages = nullptr;
  const HMODULE resources = utl_GetResourceModule();
  ASSERT_EQ(cst_CheckBeforeApply(resources, admin, model_, devmode_.data(), nullptr, printerData_.data(), 0,
                                 0, 1, tarnui::kReportReturnText, nullptr, sheet, &messages),
            1);
  ASSERT_NE(messages, nullptr);
  ASSERT_NE(messages[0], nullptr);
  // The user-defined size of the default settings is a real paper, which
  // holds the margins: only the slip is reset.
  EXPECT_EQ(std::u16string(messages[0]), u"Slip (210 x 297mm) paper: 4.6 mm\n");
  EXPECT_EQ(messages[1], nullptr);
  cst_FreeApplyMessages(messages);
  EXPECT_EQ(Get(tarnui::kFidMarginStore), 1);

  // A device sheet's page (its flags ask for the host window's title) under
  // a window that is no preferences window resets the printer's list.
  SetAll({{tarnui::kFidMarginStore, 0}, {1281, 1}});
  HWND top = CreateWindowExW(0, WC_DIALOG, u"Printers", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  HWND host = CreateWindowExW(0, WC_DIALOG, u"Office TQ820 Properties", WS_CHILD, 0, 0, 200, 100, top, nullptr,
                              nullptr, nullptr);
  HWND page = CreateWindowExW(0, WC_DIALOG, u"Page", WS_CHILD, 0, 0, 100, 50, host, nullptr, nullptr, nullptr);
  tarnui::SheetState state;
  state.sheetFlags = 0x12;
  state.printerName = tarn::testing::kSamplePrinterName;
  struct {
    tarnui::SheetState* sheet;
  } record{&state};
  SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(&record));
  pg_SetSessionRecordLive(&record, true);
  messages = nullptr;
  ASSERT_EQ(cst_CheckBeforeApply(resources, admin, model_, devmode_.data(), nullptr, printerData_.data(), 0, 0, 1,
                                 tarnui::kReportReturnText, nullptr, page, &messages),
            1);
  pg_SetSessionRecordLive(&record, false);
  DestroyWindow(top);
  ASSERT_NE(messages, nullptr);
  cst_FreeApplyMessages(messages);
  EXPECT_EQ(Get(tarnui::kFidMarginStore), 0);

  // Nothing left to say: no array.
  SetAll({{1281, 0}});
  messages = reinterpret_cast<WCHAR**>(std::uintptr_t{1});
  ASSERT_EQ(cst_CheckBeforeApply(resources, printer_, model_, devmode_.data(), nullptr, printerData_.data(), 0,
                                 kCheckPageLayout, 0, tarnui::kReportReturnText, nullptr, nullptr, &messages),
            1);
  EXPECT_EQ(messages, nullptr);
}

}  // namespace

namespace {

// --- paper repair -------------------------------------------------------------

// A user form whose name is one of the model's papers; the spooler numbers
// it after the built-in forms.
DWORD AddUserForm(const char16_t* name) {
  HANDLE admin = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &admin, &all)) return 0;
  FORM_INFO_1W form{};
  form.pName = const_cast<LPWSTR>(name);
  form.Size = {100000, 150000};
  form.ImageableArea = {0, 0, 100000, 150000};
  const BOOL added = AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&form));
  FORM_INFO_1W* forms = nullptr;
  DWORD count = 0;
  const bool listed = added && cfg_EnumForms(admin, &forms, nullptr, &count) == kCfgOk;
  ClosePrinter(admin);
  DWORD number = 0;
  for (DWORD i = 0; listed && i < count; ++i) {
    if (std::u16string(forms[i].pName) == name) number = i + 1;
  }
  std::free(forms);
  return number;
}

constexpr std::int64_t kFormA4 = 9, kFormLetterSmall = 2;
constexpr std::int64_t kBothSizeFields = kFieldLength | kFieldWidth;
constexpr std::int64_t kNoForm = 1000;  // a form number past every form
constexpr std::int64_t kUserForm = -1;    // the number the user form got

struct PaperRow {
  const char* what;
  std::int64_t paper;
  std::int64_t fields;      // DEVMODE field flags beside the sample's own
  std::int64_t fromPublic;  // setting 5200
  WORD mapResult;           // cst_MapFormToModelPaper
  std::int64_t mapped;      // setting 8 after it
  std::int64_t fixed;       // setting 8 after cst_FixPaperSize with the repair flag
  bool listed;              // cst_FixPaperSize listed setting 8
};

TEST_F(Apply, FormsMapToTheModelsPapers) {
  const DWORD userForm = AddUserForm(u"Custom Paper 1");
  ASSERT_GT(userForm, 118u);
  const std::int64_t modelDefault = Get(8);
  ASSERT_NE(modelDefault, kFormLetterSmall);
  const PaperRow rows[] = {
      {"a built-in form that is a model paper", kFormA4, 0, 0, kCstOk, kFormA4, kFormA4, false},
      {"user size given by its public fields", kFidUserSize, kBothSizeFields, 1, kCstOk, kFidUserSize, kFidUserSize,
       false},
      {"user size without public fields: no such form", kFidUserSize, 0, 1, kCstNoFormName, kFidUserSize,
       modelDefault, true},
      {"a form without a number", kNoForm, 0, 0, kCstNoFormName, kNoForm, modelDefault, true},
      {"a user form named as a model paper", kUserForm, 0, 0, kCstOk, 262, 262, false},
      {"a built-in form the model lacks", kFormLetterSmall, 0, 0, kCstOk, kFormLetterSmall, modelDefault, true},
  };
  for (const PaperRow& r : rows) {
    SCOPED_TRACE(r.what);
    const std::int64_t paper = r.paper == kUserForm ? userForm : r.paper;
    const std::int64_t mapped = r.mapped == kUserForm ? userForm : r.mapped;
    BuildDefaults();
    const std::int64_t fields = Get(kFidDevmodeFields) & ~kBothSizeFields;
    SetAll({{8, paper}, {kFidDevmodeFields, fields | r.fields}, {kFidCustomSizeFromPublic, r.fromPublic}});
    const CstSettingsRef s = Settings();
    EXPECT_EQ(cst_MapFormToModelPaper(printer_, &s), r.mapResult);
    EXPECT_EQ(Get(8), mapped);

    SetAll({{8, paper}});
    CstIdRoom<5> changed;
    EXPECT_EQ(cst_FixPaperSize(1, printer_, &s, &changed.list), kCstOk);
    EXPECT_EQ(Get(8), r.fixed);
    EXPECT_EQ(Ids(changed.list), r.listed ? std::vector<WORD>{8} : std::vector<WORD>{});
  }
}

// Without the repair flag no form is mapped: a paper the model lacks falls
// back to the model's default, one it has stays.
TEST_F(Apply, WithoutRepairOnlyTheModelsPapersStay) {
  const DWORD userForm = AddUserForm(u"Custom Paper 1");
  ASSERT_NE(userForm, 0u);
  const std::int64_t modelDefault = Get(8);
  const struct {
    std::int64_t paper, want;
  } rows[] = {{kFormA4, kFormA4}, {262, 262}, {userForm, modelDefault}, {kFormLetterSmall, modelDefault}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.paper);
    SetAll({{8, r.paper}});
    const CstSettingsRef s = Settings();
    CstIdRoom<5> changed;
    EXPECT_EQ(cst_FixPaperSize(0, printer_, &s, &changed.list), kCstOk);
    EXPECT_EQ(Get(8), r.want);
    EXPECT_EQ(changed.list.count, r.want == r.paper ? 0 : 1);
  }
}

}  // namespace

namespace {

// --- job type -------------------------------------------------------------------

// Enforces one setting as a model configuration file would.
class EnforcedSetting {
 public:
  EnforcedSetting(DddContext* model, WORD id, std::int32_t value) : model_(model), saved_(model->overrides) {
    entry_ = CfgOverrideEntry{static_cast<std::int16_t>(id), value, kCfgEnforced};
    set_.entryCount = 1;
    set_.entries = &entry_;
    model_->overrides = &set_;
  }
  ~EnforcedSetting() { model_->overrides = saved_; }
  EnforcedSetting(const EnforcedSetting&) = delete;
  EnforcedSetting& operator=(const EnforcedSetting&) = delete;

 private:
  DddContext* model_;
  CfgOverrideSet* saved_;
  CfgOverrideEntry entry_{};
  CfgOverrideSet set_;
};

struct JobTypeRow {
  std::int64_t jobType;
  const char16_t* text;  // setting 5129
  bool enforced;
  std::int64_t want;
};

// The sample, whose details dialogs require nothing (the page checks the
// job type's details when it is left), or a model without that bit.
std::string SampleWithDetailsOnLeave(bool on) {
  std::string source = tarn::testing::SampleModelSource();
  const std::string withBit = "section 39 0x00004583", withoutBit = "section 39 0x00000583";
  const std::size_t at = source.find(withBit);
  if (at != std::string::npos && !on) source.replace(at, withBit.size(), withoutBit);
  return at != std::string::npos ? source : std::string();
}

// A job type that needs a text (1, 2, 7, 8) without one falls back to 0 and
// is reported, unless the model configuration enforces the job type.
TEST_F(Apply, JobTypeWithoutItsTextFallsBack) {
  UseModel(SampleWithDetailsOnLeave(false));
  const JobTypeRow rows[] = {
      {7, u"", false, 0},  {1, u"", false, 0},    {2, u"", false, 0},  {8, u"", false, 0},
      {3, u"", false, 3},  {7, u"1234", false, 7}, {7, u"", true, 7},  {0, u"", false, 0},
  };
  for (const JobTypeRow& r : rows) {
    SCOPED_TRACE(testing::Message() << "job type " << r.jobType << " enforced " << r.enforced);
    BuildDefaults();
    SetAll({{kFidJobType, r.jobType}});
    SetText(kFidJobTypeText, r.text);
    std::unique_ptr<EnforcedSetting> enforced;
    if (r.enforced) enforced = std::make_unique<EnforcedSetting>(model_, kFidJobType, static_cast<int>(r.jobType));
    WCHAR* text = nullptr;
    const WORD rc = cst_CheckAllConstraints(0, utl_GetResourceModule(), printer_, model_, devmode_.data(),
                                            printerData_.data(), kIdsChangedSettings, nullptr, &text);
    std::unique_ptr<WCHAR, decltype(&std::free)> hold(text, &std::free);
    EXPECT_EQ(Get(kFidJobType), r.want);
    const bool changed = r.want != r.jobType;
    const std::string said = Narrow(text);
    EXPECT_EQ(said.find("Job type") != std::string::npos, changed) << said;
    if (changed) {
      EXPECT_EQ(rc, kCstMessageMade);
    }
    // The enforced job type ends the check before the tray step.
    if (r.enforced) {
      EXPECT_NE(rc, kCstMessageMade);
    }
  }
}

// A model whose details dialogs require nothing keeps the job type without
// its text: the page asks for the details when it is left instead.
TEST_F(Apply, WithTheDetailsCheckedOnLeavingTheJobTypeStays) {
  UseModel(SampleWithDetailsOnLeave(true));
  for (const std::int64_t jobType : {1, 2, 7, 8}) {
    SCOPED_TRACE(jobType);
    BuildDefaults();
    SetAll({{kFidJobType, jobType}});
    SetText(kFidJobTypeText, u"");
    WCHAR* text = nullptr;
    cst_CheckAllConstraints(0, utl_GetResourceModule(), printer_, model_, devmode_.data(), printerData_.data(),
                            kIdsChangedSettings, nullptr, &text);
    std::unique_ptr<WCHAR, decltype(&std::free)> hold(text, &std::free);
    EXPECT_EQ(Get(kFidJobType), jobType);
    EXPECT_EQ(Narrow(text).find("Job type"), std::string::npos);
  }
}

}  // namespace

namespace {

// --- page-layout warnings -------------------------------------------------------

// The sample with the layout settings the warnings list: every listed setting
// needs a name and a text for its value. Settings the model lists need a
// default to build the defaults from, so each one offers the values the tests
// write.
constexpr const char* kLayoutNames = R"(
record option @t_output_same
  name  "Same as paper size"
  value i16 267
end
record option @t_output_custom1
  name  "Custom Paper 1"
  value i16 262
end
record option @t_layout_one
  name  "1 x 1"
  value i16 0x0101
end
record option @t_layout_four
  name  "2 x 2"
  value i16 0x0202
end
record option @t_poster_off
  name  "Off"
  value bool 0
end
record option @t_poster_on
  name  "On"
  value bool 1
end
record option @t_scale_100
  name  "100%"
  value i16 100
end
record option @t_scale_200
  name  "200%"
  value i16 200
end
record setting @t_s_output id 262
  name      "Output paper"
  list-kind 1
  default   1
  option    @t_output_same @t_output_custom1
end
record setting @t_s_layout id 296
  name      "Poster layout"
  list-kind 1
  default   1
  option    @t_layout_one @t_layout_four
end
record setting @t_s_layout_on id 1281
  name      "Poster"
  list-kind 1
  default   1
  option    @t_poster_off @t_poster_on
end
record setting @t_s_scale id 263
  name      "Scale"
  list-kind 1
  default   1
  option    @t_scale_100 @t_scale_200
end
)";

class ApplyLayout : public Apply {
 protected:
  void SetUp() override {
    Apply::SetUp();
    UseModel(tarn::testing::SampleModelSourceWithout({262, 296}) + kLayoutNames);
  }
  void Poster(std::int64_t layout, std::int64_t scale) {
    SetAll({{8, kCustom1}, {kFidCustomWidthBase, 2100}, {kFidCustomLengthBase, 2970}, {262, kPaperFollowsDevmode},
            {296, layout}, {321, 1}, {1281, 1}, {263, scale}});
  }
  tarn::testing::MessageBoxRecorder boxes_;
};

struct AskRow {
  std::int64_t layout, scale;
  std::initializer_list<int> answers;  // scripted; none: the box's default
  WORD want;
  bool shown;
};

TEST_F(ApplyLayout, MisfitAsksTheUser) {
  const AskRow rows[] = {
      {0x0202, 100, {}, kLayoutAccepted, true},         // too large: OK only
      {0x0202, 100, {IDCANCEL}, kLayoutCancelled, true},
      {0x0101, 200, {IDOK}, kLayoutAccepted, true},     // negative
      {0x0101, 200, {IDCANCEL}, kLayoutCancelled, true},
      {0x0101, 100, {IDCANCEL}, kLayoutAccepted, false},  // fits: no box
  };
  for (const AskRow& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.layout << std::dec << " at " << r.scale);
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    tarnplat::PushMessageBoxAnswers(r.answers);
    Poster(r.layout, r.scale);
    const CstSettingsRef s = Settings();
    const std::int16_t scale = static_cast<std::int16_t>(r.scale);
    const CstItem item{263, TypeOf(263), &scale};
    EXPECT_EQ(cst_CheckPageLayoutFit(nullptr, &s, &item), r.want);
    const auto log = tarnplat::MessageBoxLog();
    ASSERT_EQ(log.size(), r.shown ? 1u : 0u);
    if (!r.shown) continue;
    EXPECT_EQ(log[0].type & MB_TYPEMASK, static_cast<UINT>(MB_OK));
    EXPECT_NE(log[0].type & MB_ICONWARNING, 0u);
    const std::u16string& text = log[0].text;
    // The pending setting is the one named first; the list names the others.
    EXPECT_NE(text.find(u"Poster layout"), std::u16string::npos) << Narrow(text.c_str());
    EXPECT_NE(text.find(u"Scale"), std::u16string::npos) << Narrow(text.c_str());
  }
}

// A job type fallen back and a poster that does not fit: two warnings, the
// constraint report first.
TEST_F(ApplyLayout, TwoWarningsBeforeApply) {
  // A mailbox job on a printer whose hard disk is gone: the job type is
  // cleared and said to be.
  constexpr WORD kHardDisk = 0x1003;
  SetAll({{kHardDisk, 1}});
  SetAll({{kFidJobType, 3}});
  SetAll({{kHardDisk, 0}});
  Poster(0x0202, 100);
  WCHAR** messages = nullptr;
  ASSERT_EQ(cst_CheckBeforeApply(utl_GetResourceModule(), printer_, model_, devmode_.data(), nullptr,
                                 printerData_.data(), 0, kCheckConstraints | kCheckPageLayout, 0, kIdsChangedSettings,
                                 nullptr, nullptr, &messages),
            1);
  ASSERT_NE(messages, nullptr);
  ASSERT_NE(messages[0], nullptr);
  ASSERT_NE(messages[1], nullptr);
  EXPECT_NE(Narrow(messages[0]).find("Job type"), std::string::npos) << Narrow(messages[0]);
  EXPECT_NE(Narrow(messages[1]).find("Poster layout"), std::string::npos) << Narrow(messages[1]);
  cst_FreeApplyMessages(messages);
  EXPECT_EQ(Get(kFidJobType), 0);

  // Only the layout: it is the first message.
  SetAll({{kFidJobType, 0}});
  ASSERT_EQ(cst_CheckBeforeApply(utl_GetResourceModule(), printer_, model_, devmode_.data(), nullptr,
                                 printerData_.data(), 0, kCheckPageLayout, 0, kIdsChangedSettings, nullptr, nullptr,
                                 &messages),
            1);
  ASSERT_NE(messages, nullptr);
  EXPECT_NE(Narrow(messages[0]).find("Poster layout"), std::string::npos);
  EXPECT_EQ(messages[1], nullptr);
  cst_FreeApplyMessages(messages);
}

}  // namespace

namespace {

// A finishing edge the model withdrew (the top edge, which no booklet is
// bound on any more) is read with the left one by the checks as the sheet
// opens, whatever the two-sided choice, and said to be; the other edges
// stay.
TEST_F(Apply, TheWithdrawnTopEdgeBecomesTheLeftOne) {
  constexpr WORD kFidFinishingEdge = 445, kFidDuplex = 16;
  for (const std::int64_t duplex : {1, 2, 3}) {
    for (const std::int64_t edge : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << "two-sided " << duplex << ", edge " << edge);
      BuildDefaults();
      SetAll({{kFidDuplex, duplex}, {kFidFinishingEdge, edge}});
      ASSERT_EQ(Get(kFidFinishingEdge), edge);
      WCHAR* text = nullptr;
      cst_CheckAllConstraints(0, utl_GetResourceModule(), printer_, model_, devmode_.data(), printerData_.data(),
                              kIdsValueChanges, nullptr, &text);
      std::unique_ptr<WCHAR, decltype(&std::free)> hold(text, &std::free);
      EXPECT_EQ(Get(kFidFinishingEdge), edge == 1 ? 0 : edge);
      EXPECT_EQ(Narrow(text).find("Finishing edge") != std::string::npos, edge == 1) << Narrow(text);
    }
  }
}

// --- choices that outlive the option they need --------------------------------

// The sample printer's installed options and the choices they clear.
constexpr WORD kFidFinisherOption = 0x1002, kFidHardDisk = 0x1003;
constexpr WORD kFidFold = 342, kFidPrintAndKeep = tarncore::fid::kPrintAndKeep;

// The message of the checks at OK names the option that is gone and, with
// the model's texts, what it cleared: also a choice no settings list names
// (the fold), and only while the option is missing.
TEST_F(Apply, TheMessageNamesTheOptionGoneAndWhatItCleared) {
  const struct {
    WORD option;
    const char* optionLine;
    WORD setting;
    std::int64_t value;
    const char* cleared;
  } cases[] = {
      {kFidHardDisk, "Hard disk: Not installed\n", kFidJobType, 2,
       "Sample print jobs are kept on the printer's hard disk."},
      {kFidHardDisk, "Hard disk: Not installed\n", kFidJobType, 3, "Mailbox jobs are kept on the printer's hard disk."},
      {kFidHardDisk, "Hard disk: Not installed\n", kFidPrintAndKeep, 1,
       "Kept jobs are kept on the printer's hard disk."},
      {kFidFinisherOption, "Finisher: None\n", kFidFold, 1, "Folding needs the finisher."},
  };
  for (const auto& c : cases) {
    for (const bool installed : {false, true}) {
      SCOPED_TRACE(testing::Message() << "setting " << c.setting << " = " << c.value << ", option " << c.option
                                      << (installed ? " installed" : " gone"));
      BuildDefaults();
      SetAll({{c.option, 1}});
      SetAll({{c.setting, c.value}});
      SetText(kFidJobTypeText, u"owner");
      ASSERT_EQ(Get(c.setting), c.value);
      if (!installed) SetAll({{c.option, 0}});
      WCHAR* text = nullptr;
      const WORD rc = cst_CheckAllConstraints(0, utl_GetResourceModule(), printer_, model_, devmode_.data(),
                                              printerData_.data(), kIdsValueChanges, nullptr, &text);
      std::unique_ptr<WCHAR, decltype(&std::free)> hold(text, &std::free);
      const std::string said = Narrow(text);
      if (installed) {
        EXPECT_EQ(Get(c.setting), c.value);
        EXPECT_EQ(said.find(c.optionLine), std::string::npos) << said;
        continue;
      }
      EXPECT_EQ(rc, kCstMessageMade);
      EXPECT_NE(Get(c.setting), c.value);
      // The option's line, then what it cleared, before the list of the
      // settings changed.
      const std::size_t named = said.find(c.optionLine);
      EXPECT_NE(named, std::string::npos) << said;
      EXPECT_EQ(said.find(std::string(c.cleared) + "\n"), named + std::strlen(c.optionLine)) << said;
      // Asked again, the settings no longer hold the choice: nothing to say.
      WCHAR* again = nullptr;
      cst_CheckAllConstraints(0, utl_GetResourceModule(), printer_, model_, devmode_.data(), printerData_.data(),
                              kIdsValueChanges, nullptr, &again);
      std::unique_ptr<WCHAR, decltype(&std::free)> holdAgain(again, &std::free);
      EXPECT_EQ(Narrow(again).find(c.optionLine), std::string::npos) << Narrow(again);
    }
  }
}

// A rule of the model that a choice needs an installed option: a kind-7
// record with targets whose only condition is a device setting (an
// installed option) compared equal to 0 (not installed).
struct NeedsOption {
  WORD position;
  WORD option;  // the device setting
};

class OptionLoss : public Apply {
 protected:
  // Every such rule of the model, read from its records.
  std::vector<NeedsOption> Rules() {
    std::vector<NeedsOption> rules;
    for (WORD p = 1;; ++p) {
      DddConstraintRecord* r = Record(tarnmodel::kKindConstraint, p);
      if (r == nullptr) break;
      if (r->targets.empty() || r->conditions.size() != 1) continue;
      const DddTypedEntry& c = r->conditions[0].entry;
      std::int64_t listed = 1;
      if (c.comparison != kCmpEqual || !cst_ReadNumber(c.value.type, c.value.data, &listed) ||
          listed != 0)
        continue;
      const std::uint32_t installed = 1;
      int kind = 0;
      void* found = nullptr;
      if (ddd_GetItemForValue(1, &model_->primary, &model_->shared, c.functionId, &installed, &kind, &found) != 0)
        continue;
      std::unique_ptr<DddRecord> hold(static_cast<DddRecord*>(found));
      if (kind != tarnmodel::kKindDeviceOption) continue;
      rules.push_back({p, c.functionId});
    }
    return rules;
  }
  // The values of the trigger's setting whose value record lists the rule.
  std::vector<std::int64_t> ValuesListing(WORD setting, WORD position) {
    std::vector<std::int64_t> values;
    for (WORD n = 1;; ++n) {
      int kind = 0;
      DddRecord* option = nullptr;
      if (ddd_GetOptionItem(1, &model_->primary, &model_->shared, setting, n, &kind, &option) != 0 ||
          option == nullptr)
        break;
      std::unique_ptr<DddRecord> hold(option);
      const auto* o = static_cast<const DddOptionRecord*>(option);
      std::int64_t v = 0;
      if (std::find(o->constraints7.begin(), o->constraints7.end(), position) != o->constraints7.end() &&
          cst_ReadNumber(o->value.type, o->value.data, &v))
        values.push_back(v);
    }
    return values;
  }
};

// A choice made while the option was there, met by a printer without it:
// the checks at OK clear it (and what follows from it) and say so once,
// naming the setting with what will print.
TEST_F(OptionLoss, TheChecksAtOkClearAChoiceWhoseOptionIsGoneAndSaySoOnce) {
  const std::vector<NeedsOption> rules = Rules();
  // The sample's finisher and lower tray unit each have such rules.
  ASSERT_GE(rules.size(), 8u);
  std::size_t tried = 0;
  for (const NeedsOption& rule : rules) {
    DddConstraintRecord* r = Record(tarnmodel::kKindConstraint, rule.position);
    ASSERT_NE(r, nullptr);
    const WORD setting = r->head.functionId;
    for (const std::int64_t value : ValuesListing(setting, rule.position)) {
      SCOPED_TRACE(testing::Message() << "rule " << rule.position << ": setting " << setting << " = " << value
                                      << " needs " << rule.option);
      BuildDefaults();
      SetAll({{rule.option, 1}});
      SetAll({{setting, value}});
      if (Get(setting) != value) continue;  // a value the data layer keeps elsewhere
      SetAll({{rule.option, 0}});
      WCHAR* text = nullptr;
      const WORD rc = cst_CheckAllConstraints(0, utl_GetResourceModule(), printer_, model_, devmode_.data(),
                                              printerData_.data(), kIdsValueChanges, nullptr, &text);
      std::unique_ptr<WCHAR, decltype(&std::free)> hold(text, &std::free);
      EXPECT_NE(rc, kCstFailed);
      EXPECT_NE(Get(setting), value);
      // The stored state no longer fires the rule.
      const CstSettingsRef s = Settings();
      const CstItem stored{setting, TypeOf(setting), nullptr};
      WORD bits = 0;
      EXPECT_EQ(cst_EvaluateRecord(0, 0, 0, printer_, &s, &stored, r, nullptr, nullptr, nullptr, &bits), 0);
      // Each line once.
      const std::string said = Narrow(text);
      std::vector<std::string> lines;
      for (std::size_t from = said.find('\n'); from != std::string::npos;) {
        const std::size_t end = said.find('\n', from + 1);
        const std::string line = said.substr(from + 1, end == std::string::npos ? end : end - from - 1);
        if (!line.empty()) {
          EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 0) << said;
          lines.push_back(line);
        }
        from = end;
      }
      // The setting is named, with what will print, unless the lists
      // never name it.
      const WORD ids[] = {setting};
      WCHAR* alone = nullptr;
      ASSERT_TRUE(cst_BuildChangedIdsText(&alone, utl_GetResourceModule(), &s, ids, 1, kListAlone, nullptr));
      std::unique_ptr<WCHAR, decltype(&std::free)> holdAlone(alone, &std::free);
      const std::string line = Narrow(alone);
      if (!line.empty()) {
        EXPECT_EQ(rc, kCstMessageMade);
        EXPECT_NE(said.find(line), std::string::npos) << said << " lacks " << line;
      }
      ++tried;
    }
  }
  EXPECT_GE(tried, rules.size());
}

}  // namespace
