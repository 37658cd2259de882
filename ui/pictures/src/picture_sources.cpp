// Where a picture's layers come from: the bitmap named by a row, the
// model's illustration of the printer with its options, the model's logo,
// the colour preview, the page layout, the finishing picture, the preview
// icons and the colour-adjusted sample. Each reads the page's current
// settings, chooses its bitmaps and hands back a layer list.

#include <cstring>
#include <vector>

#include "pictures_ids.h"
#include "tarncore/color_adjust.h"
#include "tarncore/fid.h"
#include "tarncore/fid_number.h"
#include "tarncore/utils.h"
#include "tarncst/cst_rules.h"
#include "tarndm/dm_core.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_format.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/resource.h"
#include "tarnplat/winbase.h"
#include "tarnplat/winuser_gdi.h"
#include "tarnui/item_store.h"
#include "tarnui/picture_compose.h"
#include "tarnui/picture_sources.h"
#include "tarnui/picture_window.h"
#include "tarnui/ui_units.h"

namespace tarnui {
namespace {

namespace fid = tarndraw::fid;

// Settings the pictures read that the graphics driver has no name for.
constexpr WORD kFidColourClass = 271;
constexpr WORD kFidMatchingMethod = 293;
constexpr WORD kFidMatchingTarget = 390;
constexpr WORD kFidCopiesMode = 328;
constexpr WORD kFidFold = 342;
constexpr WORD kFidEdgeMark = 343;
constexpr WORD kFidSide = fid::kRotate180;  // 437
constexpr WORD kFidCover = 1329;
constexpr WORD kFidEdgeKind = 445;
constexpr WORD kFidOrderShift = fid::kCellFrames;  // 1337
constexpr WORD kFidBookletThirdByFeature = 465;
constexpr WORD kFidBookletThird = fid::kBookletSheetsInHeader;  // 1328
constexpr WORD kFidBookletGutter = fid::kBookletGutterOn;       // 1291

// The bit of feature word 0 that hides the finisher from the illustration.
constexpr DWORD kHideFinisherFlag = 0x100000;
constexpr int kSectionLogo = 1;
// The sheet feature that reads the booklet's third flag from setting 465.
constexpr DWORD kFeatureBookletThird = 0xFFFF0000u + 45;
// Only this value of setting 465 counts as on; prv_ReadFinishingState turns 2 into 1 and every
// other value into 0.
constexpr std::int32_t kBookletThirdOn = 2;

// The layer array of an illustration: room for 10, then 5 more at a time.
constexpr std::size_t kFirstLayerRoom = 10;
// Together with the terminator slot the array holds 11 entries at first, then 16, 21 and so on.
constexpr std::size_t kLayerRoomStep = 5;

// Reads settings into values; false when one cannot be read.
bool ReadSettings(HWND page, std::initializer_list<std::pair<WORD, std::int32_t*>> wanted) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetPageSettings(page, &devmode, &printerData)) return false;
  for (const auto& [id, out] : wanted) {
    std::int64_t value = 0;
    // Stops at the first setting that cannot be read. Outputs earlier in the list have been
    // written by then and later ones keep the caller's values, so a caller has to drop the whole
    // set on false.
    if (!fid_GetNumber(id, devmode, printerData, &value)) return false;
    *out = static_cast<std::int32_t>(value);
  }
  return true;
}

// A growing layer list (GlobalAlloc, ended by a null bitmap).
class LayerList {
 public:
  // Whatever the list still holds goes with it, so a picture source can return in the middle of
  // its work without cleaning up the layers added so far. After Release the caller owns the array
  // instead.
  ~LayerList() { prv_FreeGdiObjectList(list_); }
  // Takes over the bitmap only when it returns true. On false the handle still belongs to the
  // caller, who must delete it, and the layers added before stay intact.
  bool Add(HBITMAP bitmap, std::int32_t x, std::int32_t y) {
    // One slot past the new layer must stay free for the null terminator. With room for 11, the
    // tenth layer still fits (9 + 1 < 11), while the eleventh (10 + 1 >= 11) makes the array grow
    // to 16.
    if (count_ + 1 >= room_) {
      const std::size_t room = room_ == 0 ? kFirstLayerRoom + 1 : room_ + kLayerRoomStep;
      auto* grown = static_cast<PictureLayer*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, room * sizeof(PictureLayer)));
      if (!grown) return false;
      if (list_) {
        // The bitmap handles move to the new array by value, so only the old memory block is freed
        // and not the bitmaps. The old terminator is not copied; a new one is written below.
        std::memcpy(grown, list_, count_ * sizeof(PictureLayer));
        GlobalFree(list_);
      }
      list_ = grown;
      room_ = room;
    }
    list_[count_++] = PictureLayer{bitmap, x, y};
    // The end mark is renewed on every add, so the list can be released or freed at any moment.
    list_[count_] = PictureLayer{nullptr, 0, 0};
    return true;
  }
  std::size_t Count() const { return count_; }
  // Hands the array and its bitmaps to the caller. The counters are not reset, so the list is
  // spent afterwards and Add must not follow.
  PictureLayer* Release() {
    PictureLayer* l = list_;
    list_ = nullptr;
    return l;
  }

 private:
  PictureLayer* list_ = nullptr;
  std::size_t count_ = 0;
  std::size_t room_ = 0;
};

// Last step of the sources that build their own list. An empty list is reported as a failure, not
// as an empty picture, and *layers then stays null as the source set it. On success the caller
// owns the layers; the paint code frees them after composing.
int Hand(LayerList& list, PictureLayer** layers) {
  if (list.Count() == 0) return kPicFailed;
  *layers = list.Release();
  return kPicDone;
}

}  // namespace
}  // namespace tarnui

using namespace tarnui;
using namespace tarnmodel;

// Makes a bitmap from the DIB and appends it at x, y. The list argument is untyped but must point
// to a LayerList, as the cast below checks nothing. A failure code from prv_CreateDibBitmap is
// passed on unchanged, so callers can tell a bad DIB from lack of memory.
int prv_AppendDibLayer(HMODULE module, HWND page, const void* dib, std::size_t bytes, std::int32_t x,
                       std::int32_t y, HPALETTE* palette, void* list) {
  HBITMAP bitmap = nullptr;
  const int rc = prv_CreateDibBitmap(module, page, dib, bytes, palette, &bitmap);
  if (rc != kPicDone) return rc;
  if (!static_cast<LayerList*>(list)->Add(bitmap, x, y)) {
    // The list did not take the bitmap, so nobody else would delete it.
    DeleteObject(bitmap);
    return kPicNoMemory;
  }
  return kPicDone;
}

int prv_RowBitmapPicture(HMODULE module, HWND page, std::int32_t controlId, PictureLayer** layers,
                         HPALETTE* palette) {
  if (!layers) return kPicBadArgument;
  *layers = nullptr;
  // The starting value doubles as "no answer": if the page does not fill in its class, the row
  // lookup is skipped and the picture fails.
  std::int32_t pageClass = kPageClassOpenerGives;
  SendMessageW(page, UIM_QUERYPAGECLASS, 0, reinterpret_cast<LPARAM>(&pageClass));
  const ControlRow* row = pageClass == kPageClassOpenerGives ? nullptr : ctl_FindRowById(page, pageClass, controlId);
  if (!row || !row->extra) return kPicFailed;
  // For these controls the row's extra data has to begin with a 32-bit bitmap ID. Rows painted
  // through prv_PaintRowPicture keep a PictureRowData there instead.
  return prv_LoadPictureBitmap(module, page, controlId, *static_cast<const std::int32_t*>(row->extra), layers,
                               palette);
}

// Stacks the model's placed pictures into one illustration. Records are visited in number order,
// and each one whose conditions hold adds its DIB at its own position, so record order is layer
// order. One unreadable setting or picture gives up the whole illustration instead of showing it
// with a part missing.
int prv_ModelIllustration(HMODULE module, HWND page, std::int32_t controlId, PictureLayer** layers,
                          HPALETTE* palette) {
  if (!layers) return kPicBadArgument;
  *layers = nullptr;
  DddContext* model = pg_GetModel(page);
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!model || !pg_GetPageSettings(page, &devmode, &printerData)) return kPicBadArgument;
  // The alternative control limits the conditions to options and does not look at the finisher
  // flag; for the other control the model's feature word decides whether the finisher is hidden.
  PictureConditionScope scope{};
  if (controlId == kCtlOptionsPictureAlt) {
    scope.optionsOnly = true;
  } else {
    scope.finisherHidden =
        (ddd_GetSectionValue(&model->primary, tarnmodel::kSectionFeatureWord0, 4, 0) & kHideFinisherFlag) != 0;
  }
  const PictureSettingReader settings{devmode, printerData};
  LayerList list;
  // Records count from 1 and the first one that fails to load ends the walk, so a gap in the
  // numbering would cut off everything behind it. The test against 0 stops the loop when the WORD
  // counter wraps after 65535.
  for (WORD n = 1; n != 0; ++n) {
    DddRecord* record = nullptr;
    if (ddd_LoadRecord(0, &model->primary, &model->shared, kKindPlacedPicture, n, &record) != kDddOk) break;
    auto* placed = static_cast<DddPlacedPictureRecord*>(record);
    // There are three outcomes: unreadable ends the picture with an error, 1 adds the layer, and
    // anything else skips the record with rc still at kPicDone.
    const int holds =
        prv_PictureConditionsHold(model, settings, placed->conditions.data(), placed->conditions.size(), scope);
    int rc = kPicDone;
    if (holds == kConditionUnreadable) {
      rc = kPicSettingUnreadable;
    } else if (holds == 1) {
      WORD x = 0, y = 0;
      BYTE* dib = nullptr;
      DWORD bytes = 0;
      if (ddd_GetPlacedPicture(&model->primary, &model->shared, record, &x, &y, &dib, &bytes) != kDddOk) {
        rc = kPicRecordUnreadable;
      } else {
        rc = prv_AppendDibLayer(module, page, dib, bytes, x, y, palette, &list);
        if (rc == kPicBadArgument) rc = kPicRecordUnreadable;  // a DIB that does not check
        // The DIB buffer is freed whether or not a layer came of it; the layer keeps its own
        // bitmap handle.
        ddd_FreeBuffer(dib);
      }
    }
    // The record is freed before rc is looked at, so the error return below does not leak it.
    ddd_FreeRecordOfType(&record, kRecOwnType);
    if (rc != kPicDone) return rc;
  }
  return Hand(list, layers);
}

// Builds a list of a single layer at 0, 0 from the picture in the model's logo section. The
// control ID plays no part.
int prv_ModelSectionPicture(HMODULE module, HWND page, std::int32_t, PictureLayer** layers, HPALETTE* palette) {
  if (!layers) return kPicBadArgument;
  *layers = nullptr;
  DddContext* model = pg_GetModel(page);
  if (!model) return kPicBadArgument;
  WORD width = 0, height = 0;
  DWORD bytes = 0;
  BYTE* dib = ddd_GetSectionPicture(&model->primary, &model->shared, kSectionLogo, &width, &height, &bytes);
  if (!dib) return kPicRecordUnreadable;
  LayerList list;
  int rc = prv_AppendDibLayer(module, page, dib, bytes, 0, 0, palette, &list);
  ddd_FreeBuffer(dib);
  if (rc == kPicBadArgument) rc = kPicRecordUnreadable;
  return rc == kPicDone ? Hand(list, layers) : rc;
}

// Collects the four colour settings and whether the model lists colour at all, then leaves the
// choice of bitmap to prv_ColourPreviewBitmapId. An ID of 0 means that no bitmap fits this state.
int prv_ColourPreviewPicture(HMODULE module, HWND page, std::int32_t controlId, PictureLayer** layers,
                             HPALETTE* palette) {
  if (!layers) return kPicBadArgument;
  *layers = nullptr;
  ColourPreviewState s{};
  if (!ReadSettings(page, {{fid::kColourMode, &s.colourMode},
                           {kFidColourClass, &s.colourClass},
                           {kFidMatchingTarget, &s.matchingTarget},
                           {kFidMatchingMethod, &s.method}}))
    return kPicSettingUnreadable;
  // A missing model is not an error here: modeListHasColour then stays false.
  if (DddContext* model = pg_GetModel(page)) {
    const WORD colour = 2;
    int kind = 0;
    void* option = nullptr;
    // Only the existence of an entry for value 2 matters, so the option record is freed as soon as
    // it is found.
    if (ddd_GetItemForValue(0, &model->primary, &model->shared, fid::kColourMode, &colour, &kind, &option) ==
            kDddOk &&
        option) {
      s.modeListHasColour = true;
      ddd_FreeRecordOfType(&option, kRecOwnType);
    }
  }
  const std::int32_t id = prv_ColourPreviewBitmapId(s);
  if (id == 0) return kPicFailed;
  return prv_LoadPictureBitmap(module, page, controlId, id, layers, palette);
}

// Turns the settings into a layout state, the state into five keys and the keys into a list of
// bitmap IDs with positions, then loads these in order. If no layer is collected, Hand reports a
// failure.
int prv_PageLayoutPicture(HMODULE module, HWND page, std::int32_t, PictureLayer** layers, HPALETTE* palette) {
  if (!layers) return kPicBadArgument;
  *layers = nullptr;
  LayoutSettings in{};
  if (!ReadSettings(page, {{fid::kOrientation, &in.orientation},
                           {kFidCopiesMode, &in.copiesMode},
                           {fid::kPaperSize, &in.sideLayout},
                           {kFidFold, &in.fold},
                           {kFidEdgeMark, &in.edgeMark},
                           {kFidSide, &in.side},
                           {kFidCover, &in.cover},
                           {kFidEdgeKind, &in.edgeKind}}))
    return kPicSettingUnreadable;
  std::int32_t keys[5];
  prv_LayoutKeys(prv_LayoutStateFromSettings(in), keys);
  // prv_CollectLayoutLayers gets no size, so it must not write more than kLayoutMaxLayers entries.
  LayoutEntry entries[kLayoutMaxLayers];
  const int n = prv_CollectLayoutLayers(keys, entries);
  LayerList list;
  for (int i = 0; i < n; ++i) {
    HBITMAP bitmap = nullptr;
    const int rc = prv_LoadBitmapResource(module, page, entries[i].bitmapId, palette, &bitmap);
    // Layers loaded before the failing one are freed with the list, so no partial picture gets
    // out.
    if (rc != kPicDone) return rc;
    if (!list.Add(bitmap, entries[i].x, entries[i].y)) {
      DeleteObject(bitmap);
      return kPicNoMemory;
    }
  }
  return Hand(list, layers);
}

// Gives 1 when the setting was read; on 0 *out is left alone. The pointer is not checked, unlike
// in prv_ReadConstrainedSetting.
int prv_ReadPrinterSetting(HWND page, WORD id, std::int32_t* out) {
  return ReadSettings(page, {{id, out}}) ? 1 : 0;
}

// Reads a setting as the picture should show it: the stored value when the constraint engine
// accepts it, otherwise neutral. Both cases return 1; 0 means the value could not be read. If,
// say, 4 pages per sheet is stored but ruled out and neutral is 1, the caller gets 1.
int prv_ReadConstrainedSetting(HWND page, WORD id, std::int32_t neutral, std::int32_t* out) {
  SheetState* sheet = pg_GetSheetState(page);
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!sheet || !out || !pg_GetPageSettings(page, &devmode, &printerData)) return 0;
  WORD type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder h;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &h) != tarndm::kDmaOk) return 0;
  // The engine judges the stored value on a scratch copy, so a paint never
  // changes the settings.
  std::vector<BYTE> dm(static_cast<const BYTE*>(devmode), static_cast<const BYTE*>(devmode) + tarndm::kDriverDevmodeSize);
  // The copies have fixed lengths, so the page's two buffers must be at least kDriverDevmodeSize
  // and kPrinterDataSize bytes long.
  std::vector<BYTE> pd(static_cast<const BYTE*>(printerData),
                       static_cast<const BYTE*>(printerData) + tarndm::kPrinterDataSize);
  CstConflictReport report;
  const WORD rc = cst_SetValueWithConstraints(tarncst::kCstModeAll, sheet->printer, sheet->model, dm.data(), pd.data(),
                                              nullptr, id, type, nullptr, &report, nullptr, 0);
  // A failed call and the report kinds 1, 6 and 7 count as ruled out. Any other kind lets the
  // stored value through.
  if (rc != tarncst::kCstOk || report.kind == 1 || report.kind == 6 || report.kind == 7) {
    *out = neutral;
    return 1;
  }
  *out = fid_ValueToInt(type, &h);
  return 1;
}

// Fills the state for the finishing picture. The layout and the poster tiles are taken as stored,
// while the rest goes through the constraint check, so an option that is ruled out is drawn with
// its neutral value. On 0 the state may be half filled and must not be used.
int prv_ReadFinishingState(HWND page, FinishingState* s) {
  struct Constrained {
    WORD id;
    std::int32_t neutral;
    std::int32_t* out;
  };
  *s = FinishingState{};
  if (!prv_ReadPrinterSetting(page, fid::kLayout, &s->layout) ||
      !prv_ReadPrinterSetting(page, fid::kPosterTiles, &s->posterTiles))
    return 0;
  const SheetState* sheet = pg_GetSheetState(page);
  // Without a sheet state the feature cannot be tested, and the third flag comes from setting
  // 1328.
  const bool thirdByFeature = sheet && uiu_TestSheetFlag(sheet, kFeatureBookletThird) != 0;
  std::int32_t third = 0;
  // Neutral is 1 for orientation and pages per sheet, and 0 for the others.
  const Constrained reads[] = {
      {fid::kOrientation, 1, &s->orientation},
      {fid::kPagesPerSheet, 1, &s->pagesPerSheet},
      {fid::kNupOrder, 0, &s->pageOrder},
      {kFidOrderShift, 0, &s->orderShift},
      {fid::kPosterCutMarks, 0, &s->posterOverlap},
      {fid::kBookletDirection, 0, &s->bookletSide},
      {fid::kBookletSubsetMode, 0, &s->bookletCover},
      {thirdByFeature ? kFidBookletThirdByFeature : kFidBookletThird, 0, &third},
      {kFidSide, 0, &s->side},
  };
  for (const Constrained& c : reads)
    if (!prv_ReadConstrainedSetting(page, c.id, c.neutral, c.out)) return 0;
  // Has to follow the loop, which fills third. From setting 465 a 2 becomes 1 and a 0 or 1 becomes
  // 0; the value of setting 1328 is kept as it is.
  s->bookletThird = thirdByFeature ? (third == kBookletThirdOn ? 1 : 0) : third;
  return 1;
}

int prv_FinishingPicture(HMODULE module, HWND page, std::int32_t controlId, PictureLayer** layers,
                         HPALETTE* palette) {
  if (!layers) return kPicBadArgument;
  *layers = nullptr;
  DddContext* model = pg_GetModel(page);
  // Other model kinds are turned away before any setting is read.
  if (!model || !utl_IsModelKind3Or4(&model->primary)) return kPicNoResource;
  FinishingState s{};
  if (!prv_ReadFinishingState(page, &s)) return kPicSettingUnreadable;
  const std::int32_t id = prv_FinishingBitmapId(s);
  if (id == 0) return kPicFailed;
  return prv_LoadPictureBitmap(module, page, controlId, id, layers, palette);
}

// Picks the icon for a gutter or booklet control. It is handed to uiu_SetStaticIconFromItem as a
// callback, so it returns a status and writes the ID through iconId only on success.
int prv_PreviewIconId(HWND page, std::int32_t controlId, int* iconId) {
  if (!iconId || !GetDlgItem(page, controlId)) return kPicFailed;
  std::int32_t first = 0, second = 0;
  // Any ID that is not one of the two gutter icons is treated as a booklet icon, so callers must
  // pass icon controls only.
  const bool gutter = controlId == kCtlGutterIconA || controlId == kCtlGutterIconB;
  const bool read = gutter ? ReadSettings(page, {{fid::kGutterEdge, &first}, {kFidSide, &second}})
                           : ReadSettings(page, {{kFidBookletGutter, &first}, {fid::kBookletDirection, &second}});
  if (!read) return kPicSettingUnreadable;
  *iconId = prv_LayoutIconId(controlId, first, second);
  return kPicDone;
}

