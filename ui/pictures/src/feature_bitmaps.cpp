// Feature illustrations: the value-to-bitmap maps of the feature picture
// rows, the look-up of the value a row's control holds now, and the bitmap
// callbacks that turn it into a one-layer picture.

#include "tarnui/feature_bitmaps.h"

#include "tarncore/fid.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnui/item_store.h"
#include "tarnui/picture_compose.h"
#include "tarnui/ui_units.h"

namespace tarnui {
namespace {

// Turns the value that a control's row holds now into a bitmap ID, and that ID into a one-layer
// picture. A callback picks one of the constant tables, the row's current value is read through
// the page's class and control row, a linear search finds the ID, and OneLayer has the bitmap
// loaded. The duplex, staple and punch tables hold two IDs per value, so their path also reads the
// orientation from the page's settings. A failed step on the look-up path becomes kNoBitmap, which
// OneLayer answers with kPicFailed and an empty list. The model link picture bypasses the tables
// and takes its bitmap from the model data.
template <std::size_t N>
constexpr ValueBitmapMap MapOf(const ValueBitmap (&entries)[N]) {
  // The count comes from the array's type, so a pair added to a table needs no second edit. The
  // map only points at the array, which therefore has to outlive it.
  return {entries, static_cast<std::int32_t>(N)};
}
template <std::size_t N>
constexpr OrientedValueBitmapMap MapOf(const OrientedValueBitmap (&entries)[N]) {
  return {entries, static_cast<std::int32_t>(N)};
}

// Covers the same two values as k438 with other bitmaps; prv_Setting438Bitmap chooses between the
// tables. The IDs run against the values here (1 gives 5648, 2 gives 5647).
constexpr ValueBitmap k438Flagged[] = {{1, 5648}, {2, 5647}};
constexpr ValueBitmap k438[] = {{1, 5649}, {2, 5650}};
constexpr ValueBitmap kColourMode[] = {{0, 5314}, {1, 5315}, {2, 5316}};
// Values 1 and 1025 share bitmap 5343, so ten values use nine bitmaps. The search tests for
// equality, so the entries need no sorting.
constexpr ValueBitmap k271[] = {{264, 5341}, {513, 5342},  {1, 5343},    {8, 5344},    {769, 5345},
                                {257, 5346}, {776, 5347}, {1032, 5348}, {1288, 5349}, {1025, 5343}};
// Lists the same ten values as k271, with 1 and 1025 sharing 5402. A value added to only one of
// the two tables would have a picture in one callback and none in the other.
constexpr ValueBitmap k271Alt[] = {{264, 5400}, {513, 5401},  {1, 5402},    {8, 5403},    {769, 5404},
                                   {257, 5405}, {776, 5406}, {1032, 5407}, {1288, 5408}, {1025, 5402}};
// Value 3 maps to 5399, outside the run of its neighbours, so the ID can't be computed as an
// offset from the value.
constexpr ValueBitmap kMatchingMethod[] = {{1, 5317}, {2, 5318}, {3, 5399}, {4, 5320}};
// Values 5 and 7 have no entry, and a row holding one of them gets no picture.
constexpr ValueBitmap k390[] = {{0, 5321}, {1, 5322}, {2, 5323}, {3, 5324},
                                {4, 5325}, {6, 5327}, {8, 5329}, {9, 5330}};
constexpr ValueBitmap k291[] = {{0, 5334}, {3, 5337}, {4, 5338}, {5, 5339}, {6, 5340}};
constexpr ValueBitmap k448[] = {{0, 5393}, {1, 5394}, {2, 5395}, {3, 5396}, {4, 5397}, {5, 5398}};
// The IDs of values 3 and 4 are crossed (5356 and 5355) and value 6 is absent, so only a look-up
// gives the right bitmap.
constexpr ValueBitmap kJobType[] = {{0, 5352}, {1, 5353}, {2, 5354}, {3, 5356},
                                    {4, 5355}, {5, 5357}, {7, 5652}, {8, 5653}};
constexpr OrientedValueBitmap kDuplex[] = {{1, 5358, 5646}, {2, 5359, 5360}, {3, 5361, 5362}};
// Values 0, 9, 10 and 11 name the same bitmap twice, so the orientation makes no difference to
// them. It must still be readable, because the look-up gives up without it.
constexpr OrientedValueBitmap kStaple[] = {
    {0, 5363, 5363},  {1, 5364, 5365},  {2, 5366, 5367}, {3, 5368, 5369}, {4, 5370, 5371}, {5, 5372, 5373},
    {6, 5374, 5375},  {7, 5376, 5377},  {8, 5378, 5379}, {9, 5380, 5380}, {10, 5381, 5381}, {11, 5382, 5382}};
constexpr OrientedValueBitmap kPunch[] = {{0, 5383, 5383}, {1, 5384, 5385}, {2, 5386, 5387},
                                          {3, 5388, 5389}, {4, 5390, 5391}, {5, 5392, 5392}};
constexpr ValueBitmap k1882[] = {{0, 5657}, {1, 5659}, {2, 5660}};

}  // namespace

// MapOf is constexpr and the arrays are static, so the maps are filled in before dynamic
// initialisers run and can be used from those too.
const ValueBitmapMap kSetting438MapFlagged = MapOf(k438Flagged);
const ValueBitmapMap kSetting438Map = MapOf(k438);
const ValueBitmapMap kColourModeMap = MapOf(kColourMode);
const ValueBitmapMap kSetting271Map = MapOf(k271);
const ValueBitmapMap kSetting271MapAlt = MapOf(k271Alt);
const ValueBitmapMap kMatchingMethodMap = MapOf(kMatchingMethod);
const ValueBitmapMap kSetting390Map = MapOf(k390);
const ValueBitmapMap kSetting291Map = MapOf(k291);
const ValueBitmapMap kSetting448Map = MapOf(k448);
const ValueBitmapMap kJobTypeMap = MapOf(kJobType);
const OrientedValueBitmapMap kDuplexMap = MapOf(kDuplex);
const OrientedValueBitmapMap kStapleMap = MapOf(kStaple);
const OrientedValueBitmapMap kPunchMap = MapOf(kPunch);
const ValueBitmapMap kSetting1882Map = MapOf(k1882);

// Compares the low 16 bits of both sides, so 65537 finds the entry for 1. The first match wins if
// a value is listed twice, and an empty map gives kNoBitmap.
std::int32_t prv_FindValueBitmap(const ValueBitmapMap& map, std::int32_t value) {
  const auto v = static_cast<std::int16_t>(value);
  for (std::int32_t i = 0; i < map.count; ++i)
    if (static_cast<std::int16_t>(map.entries[i].value) == v) return map.entries[i].bitmapId;
  return kNoBitmap;
}

// Matches on 16 bits like the plain search. Orientation 1 selects portraitId and every other
// number, 0 included, selects otherId.
std::int32_t prv_FindOrientedValueBitmap(const OrientedValueBitmapMap& map, std::int32_t value,
                                         std::int32_t orientation) {
  const auto v = static_cast<std::int16_t>(value);
  for (std::int32_t i = 0; i < map.count; ++i) {
    const OrientedValueBitmap& e = map.entries[i];
    if (static_cast<std::int16_t>(e.value) == v) return orientation == 1 ? e.portraitId : e.otherId;
  }
  return kNoBitmap;
}

namespace {

// The page's row of the control, or null.
const ControlRow* RowOf(HWND page, std::int32_t controlId) {
  // Preset to the "not known" class, so a window that leaves the variable untouched is recognised
  // below. SendMessageW returns only after the message is handled, so passing the address of a
  // local works.
  std::int32_t pageClass = kPageClassOpenerGives;
  SendMessageW(page, UIM_QUERYPAGECLASS, 0, reinterpret_cast<LPARAM>(&pageClass));
  if (pageClass == kPageClassOpenerGives) return nullptr;
  return ctl_FindRowById(page, pageClass, controlId);
}

// The value the row's control holds now, as a 16-bit number.
bool RowValue(HWND page, std::int32_t controlId, std::int16_t* out) {
  const ControlRow* row = RowOf(page, controlId);
  if (!row) return false;
  ValueRecord* record = itm_GetRowCurrentValue(page, row);
  if (!record) return false;
  std::uint16_t id = 0, type = 0;
  std::int32_t size = 0;
  const void* value = nullptr;
  // Only the type is used afterwards: it tells fid_ValueToShort how to read the record's value.
  // The caller's number is written on success alone.
  if (!itm_GetValueRecord(record, &id, &type, &size, &value)) return false;
  *out = fid_ValueToShort(type, &record->value);
  return true;
}

// Clears the caller's list before the other checks, so a failure found here leaves null and not a
// stale pointer.
int OneLayer(HMODULE module, HWND page, std::int32_t controlId, std::int32_t bitmapId, PictureLayer** layers,
             HPALETTE* palette) {
  if (!layers) return kPicFailed;
  *layers = nullptr;
  if (!page || controlId == kNoControl || bitmapId == kNoBitmap) return kPicFailed;
  return prv_LoadPictureBitmap(module, page, controlId, bitmapId, layers, palette);
}

// Needs no check between the two steps, because OneLayer refuses kNoBitmap.
int ByMap(const ValueBitmapMap& map, HMODULE module, HWND page, std::int32_t controlId, PictureLayer** layers,
          HPALETTE* palette) {
  const std::int32_t id = prv_MapRowValueToBitmap(page, map.entries, map.count, controlId);
  return OneLayer(module, page, controlId, id, layers, palette);
}

int ByOrientedMap(const OrientedValueBitmapMap& map, HMODULE module, HWND page, std::int32_t controlId,
                  PictureLayer** layers, HPALETTE* palette) {
  const std::int32_t id = prv_MapRowValueToBitmapByOrientation(page, map.entries, map.count, controlId);
  return OneLayer(module, page, controlId, id, layers, palette);
}

}  // namespace
}  // namespace tarnui

using namespace tarnui;

// A value without an entry and a row that can't be read both give kNoBitmap, so callers can't tell
// the two apart.
std::int32_t prv_MapRowValueToBitmap(HWND page, const ValueBitmap* map, std::int32_t count, std::int32_t controlId) {
  std::int16_t value = 0;
  if (!map || count <= 0 || !RowValue(page, controlId, &value)) return kNoBitmap;
  return prv_FindValueBitmap(ValueBitmapMap{map, count}, value);
}

// Reads the row's value first, then the page's settings, then the orientation, and gives kNoBitmap
// as soon as one of them is unavailable.
std::int32_t prv_MapRowValueToBitmapByOrientation(HWND page, const OrientedValueBitmap* map, std::int32_t count,
                                                  std::int32_t controlId) {
  std::int16_t value = 0;
  if (!map || count <= 0 || !RowValue(page, controlId, &value)) return kNoBitmap;
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetPageSettings(page, &devmode, &printerData)) return kNoBitmap;
  WORD type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder orientation;
  // This call reports success as 0, unlike the true-or-false calls above. It also fills in the
  // type that the conversion below depends on.
  if (fid_GetValue(tarndraw::fid::kOrientation, devmode, printerData, &type, &size, &orientation) != 0)
    return kNoBitmap;
  return prv_FindOrientedValueBitmap(OrientedValueBitmapMap{map, count}, value,
                                     fid_ValueToShort(type, &orientation));
}

// The sheet flag decides the table: value 1 gives 5648 when it is set and 5649 when it is not.
int prv_Setting438Bitmap(HMODULE module, HWND page, std::int32_t controlId, PictureLayer** layers,
                         HPALETTE* palette) {
  const SheetState* sheet = pg_GetSheetState(page);
  if (!sheet) {
    // ByMap is not reached on this path, so the list has to be cleared here.
    if (layers) *layers = nullptr;
    return kPicFailed;
  }
  const bool flagged = uiu_TestSheetFlag(sheet, kSheetFlagManualFeedAlt) != 0;
  return ByMap(flagged ? kSetting438MapFlagged : kSetting438Map, module, page, controlId, layers, palette);
}

int prv_ColourModeBitmap(HMODULE m, HWND p, std::int32_t c, PictureLayer** l, HPALETTE* pal) {
  return ByMap(kColourModeMap, m, p, c, l, pal);
}
int prv_Setting271Bitmap(HMODULE m, HWND p, std::int32_t c, PictureLayer** l, HPALETTE* pal) {
  return ByMap(kSetting271Map, m, p, c, l, pal);
}
int prv_Setting271BitmapAlt(HMODULE m, HWND p, std::int32_t c, PictureLayer** l, HPALETTE* pal) {
  return ByMap(kSetting271MapAlt, m, p, c, l, pal);
}
int prv_MatchingMethodBitmap(HMODULE m, HWND p, std::int32_t c, PictureLayer** l, HPALETTE* pal) {
  return ByMap(kMatchingMethodMap, m, p, c, l, pal);
}
int prv_Setting390Bitmap(HMODULE m, HWND p, std::int32_t c, PictureLayer** l, HPALETTE* pal) {
  // The row also carries the pseudo item that hides it: no picture then.
  const ControlRow* row = RowOf(p, c);
  // The setting is looked up only while kFidMatchingTarget is the row's active item. A missing row
  // is treated the same way, and the list is cleared here because ByMap is skipped.
  if (!row || itm_GetRowActiveItem(p, row) != kFidMatchingTarget) {
    if (l) *l = nullptr;
    return kPicFailed;
  }
  return ByMap(kSetting390Map, m, p, c, l, pal);
}
int prv_Setting291Bitmap(HMODULE m, HWND p, std::int32_t c, PictureLayer** l, HPALETTE* pal) {
  return ByMap(kSetting291Map, m, p, c, l, pal);
}
int prv_Setting448Bitmap(HMODULE m, HWND p, std::int32_t c, PictureLayer** l, HPALETTE* pal) {
  return ByMap(kSetting448Map, m, p, c, l, pal);
}
int prv_JobTypeBitmap(HMODULE m, HWND p, std::int32_t c, PictureLayer** l, HPALETTE* pal) {
  return ByMap(kJobTypeMap, m, p, c, l, pal);
}
int prv_DuplexBitmap(HMODULE m, HWND p, std::int32_t c, PictureLayer** l, HPALETTE* pal) {
  return ByOrientedMap(kDuplexMap, m, p, c, l, pal);
}
int prv_StapleBitmap(HMODULE m, HWND p, std::int32_t c, PictureLayer** l, HPALETTE* pal) {
  return ByOrientedMap(kStapleMap, m, p, c, l, pal);
}
int prv_PunchBitmap(HMODULE m, HWND p, std::int32_t c, PictureLayer** l, HPALETTE* pal) {
  return ByOrientedMap(kPunchMap, m, p, c, l, pal);
}
int prv_Setting1882Bitmap(HMODULE m, HWND p, std::int32_t c, PictureLayer** l, HPALETTE* pal) {
  return ByMap(kSetting1882Map, m, p, c, l, pal);
}

// Gets a packed DIB from the model data, makes a bitmap of it and wraps that in a list which the
// caller then owns.
int prv_ModelLinkPicture(HMODULE module, HWND page, std::int32_t controlId, PictureLayer** layers,
                         HPALETTE* palette) {
  if (!layers) return kPicFailed;
  *layers = nullptr;
  if (!page || controlId == kNoControl) return kPicFailed;
  DddContext* model = pg_GetModel(page);
  if (!model) return kPicFailed;
  constexpr int kLinkSection = 40;
  WORD width = 0, height = 0;
  DWORD bytes = 0;
  BYTE* dib = ddd_GetSectionPicture(&model->primary, &model->shared, kLinkSection, &width, &height, &bytes);
  if (!dib) return kPicFailed;
  HBITMAP bitmap = nullptr;
  const int rc = prv_CreateDibBitmap(module, page, dib, bytes, palette, &bitmap);
  // Freed before the result is tested, so both outcomes release it. The bitmap has its own copy of
  // the pixels by then.
  ddd_FreeBuffer(dib);
  if (rc != kPicDone) return kPicFailed;
  *layers = prv_MakeOneLayerList(bitmap);
  // The list maker deletes the bitmap itself when it runs out of memory, so nothing is left to
  // release here.
  return *layers ? kPicDone : kPicNoMemory;
}
