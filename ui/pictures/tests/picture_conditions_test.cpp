// The conditions of the model's picture records: single conditions against
// the settings, value lists from the model, and the clause walk.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tarncore/fid.h"
#include "tarndefaults/fid_defaults.h"
#include "tarnmodel/ddd_format.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/testing/temp_root.h"
#include "pictures_ids.h"
#include "tarncore/core_base.h"
#include "tarnui/feature_bitmaps.h"
#include "tarnui/picture_compose.h"
#include "tarnui/pictures.h"
#include "tarnui/sheet_session.h"
#include "tarnui/testing/model_sheet.h"

namespace {

using namespace tarnui;
using namespace tarnmodel;

// Runs the picture conditions, the bitmap loader and the picture tables against a sample printer
// model with a real settings block and resource file. The fixture opens a model sheet, puts two
// settings to known values and offers Set and Reader to change and read them. Condition tests
// build entries in memory or load added model records, then ask prv_PictureConditionsHold for 1, 0
// or the code for an unreadable setting. The resource tests gather the bitmap IDs the tables can
// give, load them and look at single pixels.
constexpr WORD kFidColourMode = 0x010E;  // u16 in the sample model
constexpr WORD kFidStaple = 0x0140;      // u16
constexpr WORD kFidNoSuchSetting = 0x7FF0;
constexpr WORD kFidFinisher = 4114;      // an option the model may hide
constexpr WORD kFidOption = 0x1002;  // an installable option of the sample model
// Two separate sets of codes: the first two are comparisons, the others link a condition to the
// next one. The numbers overlap, so a 1 means "equal" or "and" depending on the field it is stored
// in.
constexpr BYTE kEq = 1, kNe = 2, kAnd = 1, kOr = 2, kEnd = 3, kEndToo = 4;

// Picture records whose conditions name value lists of the model.
const char* const kPictureRecords = R"(
record value-list @vl_modes
  type 3
  element 1 2
end
record value-list @vl_empty
  type 3
end
record placed-picture @pp_mode_in_list
  when    0x010E eq vlist @vl_modes join end
  x       1
  y       2
  picture @pic_finisher
end
record placed-picture @pp_mode_not_in_list
  when    0x010E ne vlist @vl_modes join end
  picture @pic_finisher
end
record placed-picture @pp_empty_eq
  when    0x010E eq vlist @vl_empty join end
  picture @pic_finisher
end
record placed-picture @pp_empty_ne
  when    0x010E ne vlist @vl_empty join end
  picture @pic_finisher
end
)";

// Every test gets a newly opened sheet, so a setting changed in one test does not carry over into
// the next.
class PictureConditions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The added records are part of the model's source, so they are there when the sheet opens.
    // ValueListsFromTheModel loads them by number.
    tarnui::sheet_testing::OpenModelSheet(driver_, tarn::testing::SampleModelSourceWith(kPictureRecords), "PIC.DDD",
                                          "PICFAM.DDD", {}, {}, &model_, &printer_, &sheet_, &session_);
    // A fatal failure inside the helper returns from the helper alone. Without this check the next
    // line would use a session that may not exist.
    if (HasFatalFailure()) return;
    settings_ = &session_->current;
    // Starting values the condition tests build on: colour mode 2 and staple 0. ClauseWalk takes
    // its true and false conditions from them.
    Set(kFidColourMode, 2);
    Set(kFidStaple, 0);
  }
  void TearDown() override { tarnui::sheet_testing::CloseModelSheet(driver_, model_, printer_, &sheet_, &session_); }

  // Reads the setting first to learn its stored type, then writes the new value with that same
  // type. A setting that cannot be read is therefore not written either.
  void Set(WORD id, std::int32_t value) {
    WORD type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder h;
    ASSERT_EQ(fid_GetValue(id, settings_->devmode, settings_->printerData, &type, &size, &h), 0);
    ASSERT_EQ(fid_SetValueTypedV(settings_->devmode, settings_->printerData, id, type, tarncore::FidArg(value)), 0);
  }

  // Builds a new reader from the current pointers at each call, so it sees what Set wrote before.
  PictureSettingReader Reader() const { return {settings_->devmode, settings_->printerData}; }

  // Must stay declared before driver_, whose initialiser uses it; members are initialised in the
  // order of declaration.
  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  SheetState sheet_;
  SheetSession* session_ = nullptr;
  // Points at the session's current settings and owns nothing; it is of no use once TearDown has
  // closed the sheet.
  SettingsCopy* settings_ = nullptr;
};

// A condition with values held in the test.
struct Cond {
  WORD id;
  BYTE comparison;
  std::vector<WORD> values;
  // How this condition joins the next one, or that it ends a clause.
  BYTE link;
};

// Holds conditions together with the values they point to. The entries refer to memory inside
// conds_, so the object has to live until the call under test has returned.
class ConditionList {
 public:
  explicit ConditionList(std::initializer_list<Cond> conds) : conds_(conds) {
    // Walks the stored copies, not the initialiser list, whose elements are gone after the
    // constructor.
    entries_.reserve(conds_.size());
    for (Cond& c : conds_) {
      DddConditionEntry e;
      e.entry.functionId = c.id;
      e.entry.comparison = c.comparison;
      e.entry.value.type = kValUInt16;
      // Size of one value in bytes, matching the 16-bit type; the number of values goes into
      // count.
      e.entry.value.length = 2;
      // An empty list is passed as a null pointer with count 0, the form the tests for missing
      // values need.
      e.entry.value.data = c.values.empty() ? nullptr : c.values.data();
      e.entry.value.count = static_cast<WORD>(c.values.size());
      e.connector = c.link;
      entries_.push_back(std::move(e));
    }
  }
  DddConditionEntry* data() { return entries_.data(); }
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<Cond> conds_;
  std::vector<DddConditionEntry> entries_;
};

TEST_F(PictureConditions, SingleConditions) {
  // The first flag stands for the options picture's scope, the second for a hidden finisher; with
  // both off, conditions are judged by the settings alone.
  const PictureConditionScope scope{false, false};
  struct Case {
    Cond cond;
    int expected;
  };
  // Colour mode is 2 throughout. "Equal" holds if one of the values matches, so {0, 2} gives 1;
  // "not equal" holds if none does, so {1, 2} gives 0. Codes other than these two act as "equal"
  // while there are values, but as true when the list is empty.
  const Case cases[] = {
      {{kFidColourMode, kEq, {2}, kEnd}, 1},
      {{kFidColourMode, kEq, {0, 1}, kEnd}, 0},
      {{kFidColourMode, kEq, {0, 2}, kEnd}, 1},
      {{kFidColourMode, 9, {2}, kEnd}, 1},      // any other comparison: equal to one
      {{kFidColourMode, kNe, {0, 1}, kEnd}, 1},
      {{kFidColourMode, kNe, {1, 2}, kEnd}, 0},
      {{kFidColourMode, kEq, {}, kEnd}, 0},     // no values: false for "equal" ...
      {{kFidColourMode, kNe, {}, kEnd}, 1},     // ... and true for the others
      {{kFidColourMode, 5, {}, kEnd}, 1},
  };
  for (const Case& c : cases) {
    // A list of one entry with an end link, so the result is that of the single comparison.
    ConditionList list{c.cond};
    SCOPED_TRACE(testing::Message() << "comparison " << int(c.cond.comparison) << " values "
                                    << c.cond.values.size());
    EXPECT_EQ(prv_PictureConditionsHold(model_, Reader(), list.data(), list.size(), scope), c.expected);
  }
}

// Tests how the links steer the walk, with conditions whose own results are known.
TEST_F(PictureConditions, ClauseWalk) {
  const PictureConditionScope scope{false, false};
  // Colour mode 2, staple 0.
  const Cond modeYes{kFidColourMode, kEq, {2}, kAnd}, modeNo{kFidColourMode, kEq, {3}, kAnd};
  // The names tell the result under the fixture's settings: staple is 0, so the test against 0
  // holds and the one against 5 does not.
  const Cond stapleYes{kFidStaple, kEq, {0}, kAnd}, stapleNo{kFidStaple, kEq, {5}, kAnd};
  // Takes the condition by value, so the shared constants keep their and-link.
  auto link = [](Cond c, BYTE l) {
    c.link = l;
    return c;
  };
  struct Case {
    const char* what;
    std::vector<Cond> conds;
    int expected;
  };
  // In "or chain then and: true" mode holds with an or-link, so the false staple condition is
  // skipped as the rest of that chain; its and-link leads to the last condition, which holds,
  // giving 1. In "first clause fails, second holds" the false first condition skips past the end
  // link of its clause, and the next clause decides. A list that runs out gives the result reached
  // so far.
  const Case cases[] = {
      {"no conditions", {}, 1},
      {"and of two true", {modeYes, link(stapleYes, kEnd)}, 1},
      {"and with a false", {modeYes, link(stapleNo, kEnd)}, 0},
      {"false first of an and", {modeNo, link(stapleYes, kEnd)}, 0},
      {"or: second alternative", {link(modeNo, kOr), link(stapleYes, kEnd)}, 1},
      {"or: first alternative skips the rest", {link(modeYes, kOr), link(stapleNo, kEnd)}, 1},
      {"or: neither", {link(modeNo, kOr), link(stapleNo, kEnd)}, 0},
      {"or chain then and: true", {link(modeYes, kOr), stapleNo, link(stapleYes, kEnd)}, 1},
      {"or chain then and: false", {link(modeYes, kOr), stapleYes, link(stapleNo, kEnd)}, 0},
      {"first clause fails, second holds", {modeNo, link(stapleYes, kEnd), link(stapleYes, kEnd)}, 1},
      {"clause end 4", {modeNo, link(stapleYes, kEndToo), link(modeYes, kEndToo)}, 1},
      {"both clauses fail", {link(modeNo, kEnd), link(stapleNo, kEnd)}, 0},
      {"list ends on a true and-link", {modeYes, stapleYes}, 1},
      {"list ends on a false condition", {modeYes, stapleNo}, 0},
      {"list ends inside an or chain", {link(modeYes, kOr), link(stapleNo, kOr)}, 1},
      {"an unknown link is an and-link", {link(modeYes, 7), link(stapleNo, kEnd)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<DddConditionEntry> entries;
    std::vector<std::vector<WORD>> values;
    values.reserve(c.conds.size());
    for (const Cond& k : c.conds) {
      // The entry below points into this copy, so values must outlive the call under test, as must
      // entries.
      values.push_back(k.values);
      DddConditionEntry e;
      e.entry.functionId = k.id;
      e.entry.comparison = k.comparison;
      e.entry.value.type = kValUInt16;
      e.entry.value.length = 2;
      e.entry.value.data = values.back().data();
      e.entry.value.count = static_cast<WORD>(values.back().size());
      e.connector = k.link;
      entries.push_back(std::move(e));
    }
    // For "no conditions" the size is 0 and the pointer may be null; a picture without conditions
    // is shown.
    EXPECT_EQ(prv_PictureConditionsHold(model_, Reader(), entries.data(), entries.size(), scope), c.expected);
  }
}

// Covers the ways a condition is decided without a comparison: the setting cannot be read, or the
// scope rules it out.
TEST_F(PictureConditions, UnreadableSettingAndScopes) {
  {
    ConditionList list{{kFidNoSuchSetting, kEq, {1}, kEnd}};
    // A result of its own, so a caller can tell a setting that cannot be read from a condition
    // that is false.
    EXPECT_EQ(prv_PictureConditionsHold(model_, Reader(), list.data(), list.size(), {false, false}),
              kConditionUnreadable);
  }
  // The options picture looks only at options (and 5123): colour mode counts as false.
  {
    ConditionList list{{kFidColourMode, kEq, {2}, kEnd}};
    EXPECT_EQ(prv_PictureConditionsHold(model_, Reader(), list.data(), list.size(), {true, false}), 0);
    // The opposite comparison must give 0 as well. If the setting were still compared, one of the
    // two would be true.
    ConditionList ne{{kFidColourMode, kNe, {2}, kEnd}};
    EXPECT_EQ(prv_PictureConditionsHold(model_, Reader(), ne.data(), ne.size(), {true, false}), 0);
  }
  // A hidden finisher: conditions on it are false without being read.
  {
    // "Not equal" with no values is true elsewhere, so the 0 expected here can come only from the
    // hidden finisher.
    ConditionList list{{kFidFinisher, kNe, {}, kEnd}};
    EXPECT_EQ(prv_PictureConditionsHold(model_, Reader(), list.data(), list.size(), {false, true}), 0);
  }
  // Options are judged in the options picture's scope.
  {
    WORD type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder h;
    // Takes the option's present value from the settings, so the two conditions hold or fail
    // whatever the sample model has as default.
    ASSERT_EQ(fid_GetValue(kFidOption, settings_->devmode, settings_->printerData, &type, &size, &h), 0);
    const WORD installed = static_cast<WORD>(h.Low32());
    ConditionList holds{{kFidOption, kEq, {installed}, kEnd}};
    EXPECT_EQ(prv_PictureConditionsHold(model_, Reader(), holds.data(), holds.size(), {true, false}), 1);
    ConditionList fails{{kFidOption, kNe, {installed}, kEnd}};
    EXPECT_EQ(prv_PictureConditionsHold(model_, Reader(), fails.data(), fails.size(), {true, false}), 0);
  }
}

// The same rules as for values held in memory, but here the conditions name lists that have to be
// looked up in the model, which is why model_ is passed.
TEST_F(PictureConditions, ValueListsFromTheModel) {
  struct Case {
    // Record 1 is "equal" to the list of 1 and 2, record 2 "not equal" to it; records 3 and 4 do
    // the same with an empty list.
    WORD added;  // 1-based among the records added above
    std::int32_t mode;
    int expected;
  };
  // The sample's own placed pictures (the printer, the finisher) come first.
  constexpr WORD kSamplePlacedPictures = 2;
  // For {1, 0, 0} mode 0 is not among 1 and 2, so "equal" fails. With the empty list mode 2 gives
  // 0 for record 3 and 1 for record 4, as in SingleConditions.
  const Case cases[] = {
      {1, 2, 1}, {1, 1, 1}, {1, 0, 0}, {2, 0, 1}, {2, 2, 0}, {3, 2, 0}, {4, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "record " << c.added << " mode " << c.mode);
    Set(kFidColourMode, c.mode);
    DddRecord* record = nullptr;
    // Record numbers count over all placed pictures of the model, so added record 1 is number 2 +
    // 1 = 3. Another placed picture in the sample would shift these numbers.
    ASSERT_EQ(ddd_LoadRecord(0, &model_->primary, &model_->shared, kKindPlacedPicture,
                             static_cast<WORD>(kSamplePlacedPictures + c.added), &record),
              0);
    // The cast is valid because the record was requested by the placed-picture kind.
    auto* placed = static_cast<DddPlacedPictureRecord*>(record);
    EXPECT_EQ(prv_PictureConditionsHold(model_, Reader(), placed->conditions.data(), placed->conditions.size(),
                                        {false, false}),
              c.expected);
    // The conditions belong to the record, so it is freed after the check that reads them.
    ddd_FreeRecordOfType(&record, kRecOwnType);
  }
}

}  // namespace

namespace {

// The resource file's bitmaps: the 8-bit sample comes with its palette,
// other bitmaps without; a missing one is reported as such.
TEST_F(PictureConditions, BitmapsOfTheResourceFile) {
  // The resource module comes with the opened sheet; the fixture's driver is set up with a
  // resource file for this.
  HMODULE resources = utl_GetResourceModule();
  ASSERT_NE(resources, nullptr);
  HPALETTE palette = nullptr;
  HBITMAP sample = nullptr;
  ASSERT_EQ(prv_LoadBitmapResource(resources, nullptr, IDB_PIC_COLOUR_SAMPLE, &palette, &sample), kPicDone);
  EXPECT_NE(sample, nullptr);
  ASSERT_NE(palette, nullptr);
  // A null buffer makes the call return the entry count, so this checks for a full 256-colour
  // palette.
  EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 256u);
  HBITMAP layer = nullptr;
  HPALETTE none = nullptr;
  ASSERT_EQ(prv_LoadBitmapResource(resources, nullptr, IDB_LAYOUT_SHEET_P, &none, &layer), kPicDone);
  EXPECT_NE(layer, nullptr);
  // No palette is made for this bitmap, so the variable keeps its null.
  EXPECT_EQ(none, nullptr);
  HBITMAP missing = nullptr;
  // An ID without a resource has its own result code, distinct from a broken bitmap.
  EXPECT_EQ(prv_LoadBitmapResource(resources, nullptr, 9, &none, &missing), kPicNoResource);
  EXPECT_EQ(missing, nullptr);
  // Every layer the layout tables name is in the resource file.
  for (std::int32_t id = IDB_LAYOUT_SHEET_P; id <= IDB_LAYOUT_EDGE_3; ++id) {
    HBITMAP b = nullptr;
    EXPECT_EQ(prv_LoadBitmapResource(resources, nullptr, id, &none, &b), kPicDone) << id;
    if (b) DeleteObject(b);
  }
  DeleteObject(sample);
  DeleteObject(layer);
  DeleteObject(palette);
}

}  // namespace

namespace {

// The finishing pictures of every state the settings can take.
std::set<std::int32_t> FinishingBitmapIds() {
  // A set, because many states lead to the same picture: the size loops try 72 combinations per
  // side and orientation, while the test below counts 37 rows.
  std::set<std::int32_t> ids;
  for (std::int32_t orientation : {1, 2})
    for (std::int32_t side = 0; side <= 3; ++side) {
      // Zeroed once per side. The later layouts reuse the structure, so the page fields keep their
      // last values when posters and booklets are tried.
      FinishingState s{};
      s.orientation = orientation;
      s.side = side;
      s.layout = 0;
      for (std::int32_t pages : {1, 2, 4, 8, 16, 32})
        for (std::int32_t order = 1; order <= 6; ++order)
          for (std::int32_t shift : {0, 1}) {
            s.pagesPerSheet = pages;
            s.pageOrder = order;
            s.orderShift = shift;
            // An ID of 0 means that the state has no picture and is left out.
            if (const std::int32_t id = prv_FinishingBitmapId(s)) ids.insert(id);
          }
      // Three tile values with and without overlap make the 6 poster rows counted below.
      s.layout = 1;
      for (std::int32_t tiles : {514, 771, 1028})
        for (std::int32_t overlap : {0, 1}) {
          s.posterTiles = tiles;
          s.posterOverlap = overlap;
          if (const std::int32_t id = prv_FinishingBitmapId(s)) ids.insert(id);
        }
      // Three flags of two states each make the 8 booklet rows.
      s.layout = 2;
      for (std::int32_t bookletSide : {0, 1})
        for (std::int32_t cover : {0, 1})
          for (std::int32_t third : {0, 1}) {
            s.bookletSide = bookletSide;
            s.bookletCover = cover;
            s.bookletThird = third;
            if (const std::int32_t id = prv_FinishingBitmapId(s)) ids.insert(id);
          }
    }
  return ids;
}

// Every bitmap a picture can ask for: the feature maps, the colour
// preview, the finishing table and the page layout tables.
std::set<std::int32_t> MappedBitmapIds() {
  // Plain maps are read entry by entry through their counts; the computed pictures are found by
  // trying inputs, since they have no list to walk.
  std::set<std::int32_t> ids;
  for (const ValueBitmapMap* map : {&kSetting438MapFlagged, &kSetting438Map, &kColourModeMap, &kSetting271Map,
                                    &kSetting271MapAlt, &kMatchingMethodMap, &kSetting390Map, &kSetting291Map,
                                    &kSetting448Map, &kJobTypeMap, &kSetting1882Map})
    for (std::int32_t i = 0; i < map->count; ++i) ids.insert(map->entries[i].bitmapId);
  for (const OrientedValueBitmapMap* map : {&kDuplexMap, &kStapleMap, &kPunchMap})
    for (std::int32_t i = 0; i < map->count; ++i) {
      // Both IDs of an entry are wanted, because either can be shown depending on the orientation.
      ids.insert(map->entries[i].portraitId);
      ids.insert(map->entries[i].otherId);
    }
  // The same ten values that the 271 maps have as keys.
  const std::int32_t classes[] = {1, 8, 257, 264, 513, 769, 776, 1025, 1032, 1288};
  // Runs over 4 modes, 10 classes, 10 targets, 4 methods and both list states, 3200 calls in all,
  // and drops results of 0.
  for (std::int32_t mode = 0; mode <= 3; ++mode)
    for (std::int32_t colourClass : classes)
      for (std::int32_t target = 0; target <= 9; ++target)
        for (std::int32_t method = 1; method <= 4; ++method)
          for (bool listed : {false, true})
            if (const std::int32_t id = prv_ColourPreviewBitmapId({mode, colourClass, target, method, listed}))
              ids.insert(id);
  const std::set<std::int32_t> finishing = FinishingBitmapIds();
  ids.insert(finishing.begin(), finishing.end());
  for (std::int32_t i = 0; i < 256; ++i) {
    // Moves the five keys at different periods instead of nesting loops, so they take many
    // combinations but not all. For i = 13 the keys are 5, 13, 1, 1 and 13.
    const std::int32_t keys[5] = {i % 8, i, i % 2, i % 12, i % 16};
    LayoutEntry layers[kLayoutMaxLayers];
    const int n = prv_CollectLayoutLayers(keys, layers);
    // The function returns how many layers it filled in; the rest of the array is not initialised
    // and must not be read.
    for (int k = 0; k < n; ++k) ids.insert(layers[k].bitmapId);
  }
  return ids;
}

TEST_F(PictureConditions, EveryMappedBitmapIsInTheResourceFile) {
  HMODULE resources = utl_GetResourceModule();
  ASSERT_NE(resources, nullptr);
  // Every size row (one to 32 pages a sheet in each order, with and
  // without frames), every poster and every booklet row, four pictures each.
  EXPECT_EQ(FinishingBitmapIds().size(), 37u * 4 + 6 * 4 + 8 * 4);
  const std::set<std::int32_t> ids = MappedBitmapIds();
  // A lower bound, to make sure that the loop below does not pass merely because few IDs were
  // gathered.
  EXPECT_GE(ids.size(), 95u + 204u);
  for (std::int32_t id : ids) {
    HPALETTE palette = nullptr;
    HBITMAP bitmap = nullptr;
    // EXPECT lets the loop go on, so one run names all the missing IDs.
    EXPECT_EQ(prv_LoadBitmapResource(resources, nullptr, id, &palette, &bitmap), kPicDone) << id;
    // Zeroed, so the width check fails cleanly if GetObjectW does not fill it.
    BITMAP shape{};
    if (bitmap) {
      EXPECT_GT(GetObjectW(bitmap, sizeof shape, &shape), 0) << id;
      EXPECT_GT(shape.bmWidth, 0) << id;
      DeleteObject(bitmap);
    }
    if (palette) DeleteObject(palette);
  }
}

// Each staple choice's picture shows its staples at its own corners (the
// choices 1 top left, 2 along the top, 3 top right and on clockwise to 8
// along the left), and each punch choice's its holes along its own edge (1
// left, 2 top, 3 right, 4 bottom), on the portrait and the landscape page.
TEST_F(PictureConditions, EachStapleAndPunchChoiceShowsItsOwnPlace) {
  // Loads a bitmap into a DC of its own for reading pixels and releases everything when it goes
  // out of scope, also when an ASSERT leaves the test early.
  struct Picture {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    HGDIOBJ old = nullptr;
    int w = 0, h = 0;
    explicit Picture(std::int32_t id) {
      // A constructor cannot use ASSERT, so a failed load leaves the width at 0, which the tests
      // check before they read pixels.
      if (prv_LoadBitmapResource(utl_GetResourceModule(), nullptr, id, &palette, &bitmap) != kPicDone) return;
      BITMAP shape{};
      GetObjectW(bitmap, sizeof shape, &shape);
      w = shape.bmWidth;
      h = shape.bmHeight;
      old = SelectObject(dc, bitmap);
    }
    ~Picture() {
      // Takes the bitmap out of the DC first, as GDI does not delete one that is selected. After a
      // failed load old is null and there is nothing to restore.
      if (old) SelectObject(dc, old);
      DeleteDC(dc);
      if (bitmap) DeleteObject(bitmap);
      if (palette) DeleteObject(palette);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  };
  const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255), grey = RGB(128, 128, 128);
  for (const std::int16_t orientation : {1, 2}) {
    for (std::int32_t value = 1; value <= 8; ++value) {
      SCOPED_TRACE("staple " + std::to_string(value) + ", orientation " + std::to_string(orientation));
      // Goes through the map, so this checks that the value leads to the right drawing and not
      // merely to an existing one.
      const Picture p(prv_FindOrientedValueBitmap(kStapleMap, value, orientation));
      ASSERT_GT(p.w, 0);
      // Orientation 2 must give a picture wider than high, and orientation 1 must not, which
      // catches swapped IDs.
      EXPECT_EQ(p.w > p.h, orientation == 2);
      // One sample point per corner, measured from the picture's own size so that it serves both
      // orientations.
      const int corners[4][2] = {{3, 3}, {p.w - 5, 3}, {p.w - 5, p.h - 5}, {3, p.h - 5}};  // clockwise
      // Values go in pairs per corner: 1 and 2 start at corner 0, 3 and 4 at corner 1, 7 and 8 at
      // corner 3.
      const int first = (value - 1) / 2;
      for (int c = 0; c < 4; ++c) {
        // Odd values staple one corner, even ones the next corner clockwise too. Value 8 starts at
        // 3 and wraps round to 0, bottom left and top left, which is the left edge.
        const bool stapled = c == first || (value % 2 == 0 && c == (first + 1) % 4);
        // Corners without a staple have to be white, so a surplus staple fails as well.
        EXPECT_EQ(p.At(corners[c][0], corners[c][1]), stapled ? black : white) << "corner " << c;
      }
    }
    // Stops at 4, the values that stand for a single edge; each must show grey at its own sample
    // point and white at the other three.
    for (std::int32_t value = 1; value <= 4; ++value) {
      SCOPED_TRACE("punch " + std::to_string(value) + ", orientation " + std::to_string(orientation));
      const Picture p(prv_FindOrientedValueBitmap(kPunchMap, value, orientation));
      ASSERT_GT(p.w, 0);
      // The first hole's middle on each edge: left, top, right, bottom.
      const int holes[4][2] = {{4, 7}, {7, 4}, {p.w - 5, 7}, {7, p.h - 5}};
      for (int e = 0; e < 4; ++e)
        EXPECT_EQ(p.At(holes[e][0], holes[e][1]), e == value - 1 ? grey : white) << "edge " << e;
    }
  }
}

// The pictures of 16 colours come with their colours: the one-page sheet is
// transparent round its black frame and white inside.
TEST_F(PictureConditions, SixteenColourBitmapsKeepTheirColours) {
  HPALETTE palette = nullptr;
  HBITMAP bitmap = nullptr;
  // Uses the first ID of the finishing pictures directly, without building a state.
  ASSERT_EQ(prv_LoadBitmapResource(utl_GetResourceModule(), nullptr, kFinishingFirstId, &palette, &bitmap), kPicDone);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // The outermost pixel must be exactly the key colour; a shade beside it would be drawn instead
  // of being transparent.
  EXPECT_EQ(GetPixel(dc, 0, 0), kPictureKeyColour);
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 4, 4), RGB(255, 255, 255));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
  // Whether a palette came along is left open here, so it is deleted only if there is one.
  if (palette) DeleteObject(palette);
}

}  // namespace

namespace {

// The pattern background is the resource file's pattern bitmap, tiled.
TEST_F(PictureConditions, PatternBackground) {
  BITMAPINFO info{};
  // Ten by three pixels at 32 bits; the negative height makes row 0 the top one.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 10, -3, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP target = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, target);
  const RECT area{0, 0, 10, 3};
  // Reports success with 1, unlike the loader, which returns kPicDone.
  ASSERT_EQ(prv_FillBackground(utl_GetResourceModule(), nullptr, dc, area, kPatternBackground), 1);
  // Two greys in squares of two pixels.
  const COLORREF light = RGB(192, 192, 192), dark = RGB(160, 160, 160);
  // Pixel (0,0) gives 0 and is dark, (2,0) gives 1 and is light, (2,2) gives 2 and is dark again.
  // Ten columns are checked so that repeats of the pattern have to join without a break.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(GetPixel(dc, x, y), ((x / 2 + y / 2) % 2) ? light : dark) << x << "," << y;
  // Restores the DC's former bitmap before the target is deleted.
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
}

}  // namespace
