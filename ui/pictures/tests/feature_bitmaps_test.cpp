// The feature illustrations' value maps and the rows of dialogs 53 and 54.

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <vector>

#include "pictures_ids.h"
#include "tarnui/feature_bitmaps.h"
#include "tarnui/control_kit.h"
#include "tarnui/list_controls.h"
#include "tarnui/push_buttons.h"

namespace {

using namespace tarnui;

// Pins the value-to-bitmap tables and the control tables of two dialogs against literal expected
// data, so a changed ID, value or row order shows up as a test failure. The map tests run the
// lookup functions over listed values and compare the entry counts with the tables. The dialog
// tests pass a dialog's controls to ExpectRows and HelpOf, then read the row's untyped extra
// pointer as the structure that belongs to the row's kind. Several checks address rows by
// position, so the row order that ExpectRows confirms is also what the later casts rely on.
struct MapCase {
  const char* name;
  const ValueBitmapMap* map;
  std::vector<std::pair<std::int32_t, std::int32_t>> entries;  // value, bitmap
  // Values the map must not contain; a lookup of them has to give kNoBitmap. They are mostly gaps
  // between entries or the first value past the end.
  std::vector<std::int32_t> missing;
};

// Checks the maps in both directions: the listed values must be found and the count must match, so
// an entry added to a map without a matching line here fails the test.
TEST(FeatureMaps, ValueMaps) {
  // Two values may share a picture: 1 and 1025 both give 5343 in the first 271 map and 5402 in the
  // other. IDs need not follow the values either, as job type 3 gives 5356 but 4 gives 5355, so a
  // lookup cannot be replaced by adding the value to a base ID.
  const MapCase cases[] = {
      {"438 flagged", &kSetting438MapFlagged, {{1, 5648}, {2, 5647}}, {0, 3}},
      {"438", &kSetting438Map, {{1, 5649}, {2, 5650}}, {0, 3}},
      {"colour mode", &kColourModeMap, {{0, 5314}, {1, 5315}, {2, 5316}}, {3, -1}},
      {"271",
       &kSetting271Map,
       {{264, 5341}, {513, 5342}, {1, 5343}, {8, 5344}, {769, 5345}, {257, 5346}, {776, 5347}, {1032, 5348},
        {1288, 5349}, {1025, 5343}},
       {0, 2, 1024}},
      {"271 alt",
       &kSetting271MapAlt,
       {{264, 5400}, {513, 5401}, {1, 5402}, {8, 5403}, {769, 5404}, {257, 5405}, {776, 5406}, {1032, 5407},
        {1288, 5408}, {1025, 5402}},
       {0}},
      {"matching method", &kMatchingMethodMap, {{1, 5317}, {2, 5318}, {3, 5399}, {4, 5320}}, {0, 5}},
      {"390",
       &kSetting390Map,
       {{0, 5321}, {1, 5322}, {2, 5323}, {3, 5324}, {4, 5325}, {6, 5327}, {8, 5329}, {9, 5330}},
       {5, 7, 10}},
      {"291", &kSetting291Map, {{0, 5334}, {3, 5337}, {4, 5338}, {5, 5339}, {6, 5340}}, {1, 2, 7}},
      {"448", &kSetting448Map, {{0, 5393}, {1, 5394}, {2, 5395}, {3, 5396}, {4, 5397}, {5, 5398}}, {6}},
      {"job type",
       &kJobTypeMap,
       {{0, 5352}, {1, 5353}, {2, 5354}, {3, 5356}, {4, 5355}, {5, 5357}, {7, 5652}, {8, 5653}},
       {6, 9}},
      {"1882", &kSetting1882Map, {{0, 5657}, {1, 5659}, {2, 5660}}, {3}},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The lookups below cannot notice a surplus entry; the count does.
    EXPECT_EQ(c.map->count, static_cast<std::int32_t>(c.entries.size()));
    for (const auto& [value, bitmap] : c.entries) EXPECT_EQ(prv_FindValueBitmap(*c.map, value), bitmap) << value;
    // Gaps matter here: in the 390 map 5 and 7 lie between valid values and must not fall through
    // to a neighbour's picture.
    for (std::int32_t value : c.missing) EXPECT_EQ(prv_FindValueBitmap(*c.map, value), kNoBitmap) << value;
  }
}

// Lookups must ignore the upper half of the 32-bit value they are given, for plain maps and for
// maps with orientation alike.
TEST(FeatureMaps, ValuesCompareAs16Bits) {
  // 0x10001 reads as 1, 0xFFFF as -1: both as the control's 16-bit value.
  EXPECT_EQ(prv_FindValueBitmap(kColourModeMap, 0x10001), 5315);
  // 0x10000 + 1032 is 0x10408; its low 16 bits are 0x0408, which is 1032 again, so the bitmap is
  // 5348.
  EXPECT_EQ(prv_FindValueBitmap(kSetting271Map, 0x10000 + 1032), 5348);
  // 0x20001 cuts down to 1, and orientation 1 selects the first ID of that entry, 5358.
  EXPECT_EQ(prv_FindOrientedValueBitmap(kDuplexMap, 0x20001, 1), 5358);
}

// Runs the maps that hold two bitmaps per value. Where both expected IDs are equal, as for staple
// value 0 with 5363 twice, the orientation makes no difference.
TEST(FeatureMaps, OrientationMaps) {
  struct Case {
    const char* name;
    const OrientedValueBitmapMap* map;
    std::vector<std::array<std::int32_t, 3>> entries;  // value, orientation 1, other
  };
  const Case cases[] = {
      {"duplex", &kDuplexMap, {{1, 5358, 5646}, {2, 5359, 5360}, {3, 5361, 5362}}},
      {"staple",
       &kStapleMap,
       {{0, 5363, 5363},
        {1, 5364, 5365},
        {2, 5366, 5367},
        {3, 5368, 5369},
        {4, 5370, 5371},
        {5, 5372, 5373},
        {6, 5374, 5375},
        {7, 5376, 5377},
        {8, 5378, 5379},
        {9, 5380, 5380},
        {10, 5381, 5381},
        {11, 5382, 5382}}},
      {"punch",
       &kPunchMap,
       {{0, 5383, 5383}, {1, 5384, 5385}, {2, 5386, 5387}, {3, 5388, 5389}, {4, 5390, 5391}, {5, 5392, 5392}}},
  };
  // For duplex value 2 the loop expects 5359 with orientation 1 and 5360 with orientations 2 and
  // 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.map->count, static_cast<std::int32_t>(c.entries.size()));
    for (const auto& e : c.entries) {
      EXPECT_EQ(prv_FindOrientedValueBitmap(*c.map, e[0], 1), e[1]) << e[0];
      // Any orientation but 1 takes the second ID.
      EXPECT_EQ(prv_FindOrientedValueBitmap(*c.map, e[0], 2), e[2]) << e[0];
      // Zero is no special case: it must take the same branch as 2 rather than report a missing
      // bitmap.
      EXPECT_EQ(prv_FindOrientedValueBitmap(*c.map, e[0], 0), e[2]) << e[0];
    }
  }
  // Duplex has no entry for 0, while staple and punch do, so a missing value must be reported even
  // when the orientation is valid.
  EXPECT_EQ(prv_FindOrientedValueBitmap(kDuplexMap, 0, 1), kNoBitmap);
  // The staple values end at 11, so 12 is the first one past the table.
  EXPECT_EQ(prv_FindOrientedValueBitmap(kStapleMap, 12, 2), kNoBitmap);
}

// What a row of the dialogs must be.
struct RowSpec {
  std::int32_t control;
  std::int16_t kind;
  // Compared with the function ID of the row's single item. Rows that share a setting carry the
  // same number here.
  std::uint16_t setting;
  // Control ID of the label that goes with the row. Push buttons with a text of their own name
  // themselves; -3 stands in rows without a separate label.
  std::int32_t label;
  // String ID for the access key; in the tables below it is -3 exactly where the label is -3.
  std::int32_t key;
};

// Compares a dialog's rows with the wanted ones in order. A failed ASSERT returns from this helper
// alone, so the calling test carries on with its remaining checks.
void ExpectRows(const PageControls& controls, const std::vector<RowSpec>& want) {
  // Must stop here on a mismatch: the loop indexes the rows by the wanted count and would run past
  // a shorter table.
  ASSERT_EQ(controls.rowCount, static_cast<std::int32_t>(want.size()));
  for (std::size_t i = 0; i < want.size(); ++i) {
    const ControlRow& row = controls.rows[i];
    SCOPED_TRACE(testing::Message() << "row " << i << " control " << want[i].control);
    EXPECT_EQ(row.controlId, want[i].control);
    EXPECT_EQ(row.kind, want[i].kind);
    // Guards the read of items[0] below, and states that rows of these dialogs carry exactly one
    // item.
    ASSERT_EQ(row.itemCount, 1);
    EXPECT_EQ(row.items[0].functionId, want[i].setting);
    // The whole mask is compared, so an extra refresh flag fails as much as a missing one.
    EXPECT_EQ(row.items[0].refreshMask, kRefreshOnActivate | kRefreshAfterChange);
    EXPECT_EQ(row.labelId, want[i].label);
    EXPECT_EQ(row.accessKeyString, want[i].key);
  }
}

// Turns the help table into a map so that it can be compared without regard to order. If a control
// were listed twice, the later entry would win.
std::map<std::int32_t, std::int32_t> HelpOf(const PageControls& controls) {
  std::map<std::int32_t, std::int32_t> m;
  // The table has no count; an entry with control ID 0 ends it and is not copied. Without that
  // entry the walk would not stop.
  for (const HelpMapEntry* e = controls.helpMap; e->controlId != 0; ++e) m[e->controlId] = e->helpId;
  return m;
}

// Covers the rows, help table, template and page info of one dialog, then the type-specific data
// behind each row.
TEST(FeatureDialogs, Dialog53Rows) {
  ExpectRows(kDialog53Controls, {
                                    {1006, kKindCombo, 8, 1174, 9113},
                                    {1016, kKindCombo, 265, 1182, 9096},
                                    {2832, kKindPushButton, 0x9022, 2832, 9097},
                                    {1008, kKindPushButton, 0x9023, 1008, 9098},
                                    {1004, kKindPushButton, 0x900A, 1004, 9099},
                                    {1001, kKindPushButton, 0x9012, 1001, 9100},
                                    {1816, kKindPushButton, 0x9028, -3, -3},
                                });
  EXPECT_EQ(kDialog53Controls.helpContext, 43100);
  const std::map<std::int32_t, std::int32_t> help{
      {1174, 1030}, {1006, 1030}, {1182, 1140}, {1016, 1140}, {2832, 11060}, {1004, 11000},
      {1008, 11070}, {1001, 1160}, {1092, 1520}, {1091, 1530}, {1090, 1540}, {1341, 7777}, {1816, 10180}};
  // Equality of the whole maps also catches help entries for controls that are not listed here.
  EXPECT_EQ(HelpOf(kDialog53Controls), help);
  EXPECT_EQ(kDialog53Template.templateId, 3731u);
  EXPECT_EQ(kDialog53Template.procedure, &dlg_Dialog53Proc);
  EXPECT_EQ(kDialog53Info.pageClass, 53);
  // Compares addresses: the page info must refer to this very control table, not to an equal copy.
  EXPECT_EQ(kDialog53Info.controls, &kDialog53Controls);
  // Rows 0 and 1 are the combo boxes, whose extra data is a ListFormat. The cast is unchecked, so
  // the bound has to follow the row order above.
  for (std::int32_t i = 0; i < 2; ++i) {
    const auto* list = static_cast<const ListFormat*>(kDialog53Controls.rows[i].extra);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->mode, kListModeOptions);
  }
  // From row 2 on the rows are push buttons and extra is a PushButtonAction. A combo box added
  // after them would be misread here.
  for (std::int32_t i = 2; i < kDialog53Controls.rowCount; ++i) {
    const auto* action = static_cast<const PushButtonAction*>(kDialog53Controls.rows[i].extra);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->action, kActionModalDialog);
  }
}

// The buttons that open dialogs of other pages name those dialogs' page class
// and template; the source, tray and feature-level buttons have none yet.
TEST(FeatureDialogs, ButtonsOpenTheirDialogs) {
  struct Case {
    const PageControls* controls;
    std::int32_t control;
    // Comes before the template check; with -1 the templateId of the case is not looked at.
    std::int32_t pageClass;  // -1: opens nothing
    int templateId;
  };
  // Control 1816 of dialog 53, for example, must lead to page class 55 with template 3790.
  const Case cases[] = {
      {&kDialog53Controls, 1001, 10, 509},  {&kDialog53Controls, 1816, 55, 3790},
      {&kDialog54Controls, 1003, 20, 532},  {&kDialog53Controls, 2832, -1, 0},
      {&kDialog53Controls, 1008, -1, 0},    {&kDialog53Controls, 1004, -1, 0},
  };
  for (const Case& c : cases) {
    // Searches by control ID instead of position, so this test does not depend on the row order.
    // With a duplicate ID the last row would be taken.
    const ControlRow* row = nullptr;
    for (std::int32_t i = 0; i < c.controls->rowCount; ++i)
      if (c.controls->rows[i].controlId == c.control) row = &c.controls->rows[i];
    ASSERT_NE(row, nullptr) << c.control;
    const auto* action = static_cast<const PushButtonAction*>(row->extra);
    ASSERT_NE(action, nullptr) << c.control;
    ASSERT_EQ(action->action, kActionModalDialog) << c.control;
    const auto* target = static_cast<const ModalDialogTarget*>(action->target);
    // Even a button that opens nothing has a target structure; what is null in that case is the
    // dialog inside it.
    ASSERT_NE(target, nullptr) << c.control;
    if (c.pageClass < 0) {
      EXPECT_EQ(target->dialog, nullptr) << c.control;
      // The dialog pointer is expected to be null here, so the checks below must not be reached.
      continue;
    }
    ASSERT_NE(target->dialog, nullptr) << c.control;
    EXPECT_EQ(target->dialog->pageClass, c.pageClass) << c.control;
    EXPECT_EQ(static_cast<int>(target->dialog->templateId), c.templateId) << c.control;
  }
}

// Checks the second dialog. Its order matters twice over, because the pictures and the radio group
// further down are fetched by row number.
TEST(FeatureDialogs, Dialog54Rows) {
  // A preview row follows the combo box with the same setting, as 3850 does after 1018 with 320,
  // which is how a picture goes with the choice it shows.
  ExpectRows(kDialog54Controls, {
                                    {1018, kKindCombo, 320, 2830, 9104},
                                    {3850, kKindPreview, 320, -3, -3},
                                    {1031, kKindCheckBox, 18, 1031, 9103},
                                    {1019, kKindCombo, 341, 2831, 9105},
                                    {3851, kKindPreview, 341, -3, -3},
                                    {1763, kKindRadio, 445, -3, -3},
                                    {1769, kKindRadio, 445, -3, -3},
                                    {1764, kKindRadio, 445, -3, -3},
                                    {1003, kKindPushButton, 0x9004, 1003, 9106},
                                    {1020, kKindCombo, 448, 1189, 9045},
                                    {3772, kKindPreview, 448, -3, -3},
                                    {1765, kKindRadio, 449, -3, -3},
                                    {1766, kKindRadio, 449, -3, -3},
                                    {1767, kKindRadio, 450, -3, -3},
                                    {1768, kKindRadio, 450, -3, -3},
                                });
  EXPECT_EQ(kDialog54Controls.helpContext, 43200);
  EXPECT_EQ(kDialog54Template.templateId, 3771u);
  EXPECT_EQ(kDialog54Template.procedure, &dlg_Dialog54Proc);
  const std::map<std::int32_t, std::int32_t> help{
      {3850, 1185},  {2830, 1185},  {1018, 1185},  {1031, 1130},  {3851, 1197},  {2831, 1197},  {1019, 1197},
      {1763, 11030}, {1769, 11140}, {1764, 11040}, {1003, 1175},  {3772, 11090}, {1189, 11090}, {1020, 11090},
      {1765, 11100}, {1766, 11110}, {1767, 11120}, {1768, 11130}, {1092, 1520},  {1091, 1530},  {1090, 1540},
      {1341, 7777}};
  EXPECT_EQ(HelpOf(kDialog54Controls), help);

  // The pictures: their callbacks, composed over a snapshot, a click opening
  // the combo box beside them.
  struct PictureSpec {
    // Index into the rows above: 1, 4 and 10 are the preview rows 3850, 3851 and 3772.
    std::int32_t row;
    PictureBitmapFn callback;
    std::int32_t click;
  };
  const PictureSpec pictures[] = {{1, prv_StapleBitmap, 1018}, {4, prv_PunchBitmap, 1019},
                                  {10, prv_Setting448Bitmap, 1020}};
  for (const PictureSpec& p : pictures) {
    const auto* data = static_cast<const PictureRowData*>(kDialog54Controls.rows[p.row].extra);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->callback, p.callback);
    // There is no fixed bitmap ID besides the callback, since the picture depends on the current
    // value.
    EXPECT_EQ(data->bitmapId, 0);
    EXPECT_EQ(data->procedure, nullptr);
    // The click value is the control ID of the combo box, for instance 1018 for the picture in row
    // 1.
    EXPECT_EQ(data->clickValue, p.click);
    EXPECT_EQ(data->compose, 1);
    EXPECT_EQ(data->background, kBackgroundSnapshot);
    EXPECT_EQ(data->snapshotFlag, 1);
  }
  // The edge radio group lists its buttons as 1763, 1764, 1769.
  const auto* group = static_cast<const RadioButtonList*>(kDialog54Controls.rows[5].extra);
  ASSERT_NE(group, nullptr);
  // The button IDs are read up to index 2 below. The group's order also differs from the rows,
  // where 1769 stands before 1764.
  ASSERT_EQ(group->count, 3);
  EXPECT_EQ(group->controlIds[0], 1763);
  EXPECT_EQ(group->controlIds[1], 1764);
  EXPECT_EQ(group->controlIds[2], 1769);
}

}  // namespace
