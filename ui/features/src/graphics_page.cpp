// The graphics tab (both variants), the colour adjustment sheet's
// adjustment and toner balance pages, and the balance swatch painting.
#include "tarnui/graphics_page.h"

#include <iterator>

#include "graphics_ids.h"
#include "page_set_ids.h"
#include "page_support.h"
#include "tarncore/fid.h"
#include "tarncore/core_base.h"
#include "tarncore/utils.h"
#include "tarndm/dm_core.h"
#include "tarndraw/setting_ids.h"
#include "tarnui/control_kit.h"
#include "tarnui/edit_format.h"
#include "tarnui/feature_bitmaps.h"
#include "tarnui/item_store.h"
#include "tarnui/layout_dialogs.h"
#include "tarnui/list_controls.h"
#include "tarnui/page_sets.h"
#include "tarnui/picture_compose.h"
#include "tarnui/picture_window.h"
#include "tarnui/pictures.h"
#include "tarnui/push_buttons.h"
#include "tarnui/sheet_session.h"
#include "tarnui/static_texts.h"
#include "tarnui/ui_units.h"
#include "tarnui/ui_windows.h"

namespace tarnui {
namespace {

// Settings the handlers read.
constexpr std::uint16_t kFidToneKind = 293;        // 2: combo 1224 shows 390; 3: it shows 23
// The tone kind decides which of these two settings the tone combo edits: kind 2 picks 390 and
// kind 3 picks 23. Under any other kind the combo is hidden.
constexpr std::uint16_t kFidToneByKind2 = 390;
constexpr std::uint16_t kFidToneByKind3 = 23;
constexpr std::int64_t kToneKindFirst = 2;
constexpr std::int64_t kToneKindSecond = 3;
// Its value is used directly as an item index into the adjustment rows, so the order of their item
// lists must follow the object list.
constexpr std::uint16_t kFidAdjustObject = 272;    // the object type the adjustments edit (a list index)
constexpr std::uint16_t kFidBalanceOn = 1315;
// The value is an index from 0 to kTonerCount - 1 in the order black, cyan, magenta, yellow. The
// same order is used by kBalanceFirstId, kBalanceColours and the kRange item lists, so a
// reordering has to be made in all of them.
constexpr std::uint16_t kFidBalanceToner = 391;
// With this job type dlg_DefaultsButtonHandler disables the defaults button; every other value
// leaves it enabled.
constexpr std::int64_t kJobTypeWithoutDefaults = 5;

// The balance level settings: black is 401-403, cyan 392-394, magenta
// 395-397, yellow 398-400 (light, middle, dark).
constexpr std::uint16_t kBalanceFirstId[kTonerCount] = {401, 392, 395, 398};
// Each tone range has its own byte in a balance value: range 0 in bits 0-7, range 1 in bits 8-15
// and range 2 in bits 16-23.
constexpr int kBitsPerRange = 8;
// Keeps one bit per level and drops the remaining bits of the value once the range's byte has been
// shifted down.
constexpr std::uint32_t kLevelMask = (1u << kBalanceLevels) - 1;

// Swatch colours by toner and range (0x00BBGGRR).
constexpr COLORREF kBalanceColours[kTonerCount][kToneRangeCount] = {
    {0x787878, 0x464646, 0x000000},
    {0xF9F9A4, 0xFFFF00, 0xCDCD30},
    {0xF9A4F9, 0xFF00FF, 0xCD1ECD},
    {0xA4F9F9, 0x00FFFF, 0x30CDCD},
};
constexpr COLORREF kSwatchWhite = RGB(255, 255, 255);
// Serves both as the one-pixel border of the frame and its cells and as the answer of
// dlg_BalanceColour for arguments out of range.
constexpr COLORREF kSwatchBlack = RGB(0, 0, 0);

using features::IsNotify;
using features::IsShowMessage;
using tarnui::RunDefault;

// Makes item `index` of the row its active item (when the row has it).
void SetActiveItem(HWND page, const ControlRow* row, std::int32_t index) {
  // An index of -1 is ignored here, so callers can pass the result of ItemIndexOf straight in; the
  // row then keeps the active item it had.
  if (row && index >= 0 && index < row->itemCount) itm_SetRowCurrentIndex(page, row, index);
}

// The item of `row` whose setting is `id`, or -1.
std::int32_t ItemIndexOf(const ControlRow* row, std::uint16_t id) {
  std::int32_t index = -1;
  // A null row and a setting the row doesn't hold both give -1. Looking items up by setting keeps
  // the handlers independent of the order inside kToneItems and kTonePictureItems.
  return row && ctl_FindRowItemIndex(row, id, &index) ? index : -1;
}

}  // namespace
}  // namespace tarnui

using namespace tarnui;

// Adds the range to the toner's first setting, as the three ranges of a toner have consecutive
// ids: toner 1 (cyan) with range 2 gives 392 + 2 = 394. Arguments out of range give 0. The result
// has to agree with the kRange item lists, which spell out the same ids for the edits and spins.
std::uint16_t tarnui::dlg_BalanceSettingId(int toner, int range) {
  if (toner < 0 || toner >= kTonerCount || range < 0 || range >= kToneRangeCount) return 0;
  return static_cast<std::uint16_t>(kBalanceFirstId[toner] + range);
}

// Turns a stored balance value into a count of filled cells, where level n is stored as bit n - 1
// of the range's byte. A value of 0x0100 read for range 1 shifts down to 1, so bit 0 is set and
// the level is 1.
int tarnui::dlg_BalanceLevel(std::uint32_t value, int range) {
  if (range < 0 || range >= kToneRangeCount) return 0;
  // The value is unsigned so that the right shift brings in zeros and not copies of a sign bit.
  const std::uint32_t bits = (value >> (kBitsPerRange * range)) & kLevelMask;
  // The scan runs upwards and stops at the first hit, so the lowest set bit wins if several are
  // set.
  for (int k = 0; k < kBalanceLevels; ++k)
    if (bits & (1u << k)) return k + 1;
  // No bit set means level 0, which PaintSwatch shows as a range with all its cells white.
  return 0;
}

// Looks up the fill for one toner and range, for example 0xFFFF00 for toner 1 and range 1. The
// bounds check comes first because both arguments index the table directly.
COLORREF tarnui::dlg_BalanceColour(int toner, int range) {
  if (toner < 0 || toner >= kTonerCount || range < 0 || range >= kToneRangeCount) return kSwatchBlack;
  return kBalanceColours[toner][range];
}

// --- row handlers -----------------------------------------------------------------------------

std::int32_t dlg_ToneSettingComboHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                         const ControlRow* row, const void* extra) {
  // The active item has to be chosen before the default handling runs, since the default handling
  // of the show message works from the row as it stands.
  if (IsShowMessage(message, lParam) && row) {
    HWND page = pg_GetCallWindow(context);
    std::int64_t kind = 0;
    // If the tone kind can't be read, the row keeps its active item and gets the default handling
    // alone.
    if (!uiu_GetPageItemValue(context, kFidToneKind, &kind)) return RunDefault(context, message, wParam, lParam, row, extra);
    if (kind == kToneKindFirst) {
      SetActiveItem(page, row, ItemIndexOf(row, kFidToneByKind2));
    } else if (kind == kToneKindSecond) {
      SetActiveItem(page, row, ItemIndexOf(row, kFidToneByKind3));
    } else {
      // Moves the row off settings 390 and 23 to the item that shows nothing, so the hidden combo
      // isn't left bound to either of them.
      SetActiveItem(page, row, ItemIndexOf(row, kItemShowsNothing));
      // The default handling runs before the combo is hidden. In the other order it could set the
      // control's visibility again after this handler had hidden it.
      const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
      // Nothing to choose for this tone kind: the combo goes away.
      ctl_ShowByState(GetDlgItem(page, row->controlId), kStateHidden);
      return result;
    }
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// Keeps the tone picture in step with the combo. Only kind 2 has a picture; kind 3 and all other
// kinds select the item that shows nothing, which is why kTonePictureItems has no entry for
// setting 23. If the kind can't be read, the active item stays as it was.
std::int32_t dlg_ToneSettingPictureHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                           const ControlRow* row, const void* extra) {
  if (IsShowMessage(message, lParam) && row) {
    std::int64_t kind = 0;
    if (uiu_GetPageItemValue(context, kFidToneKind, &kind))
      SetActiveItem(pg_GetCallWindow(context), row,
                    ItemIndexOf(row, kind == kToneKindFirst ? kFidToneByKind2 : kItemShowsNothing));
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

std::int32_t dlg_DefaultsButtonHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const ControlRow* row, const void* extra) {
  // Run first, so that the enabled and shown state set below has the last word when the page
  // becomes active.
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  if (IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE)) && row) {
    std::int64_t jobType = 0;
    // The button is disabled only when the job type can be read and equals
    // kJobTypeWithoutDefaults. A failed read leaves it enabled.
    const bool enabled = !uiu_GetPageItemValue(context, tarndraw::fid::kJobType, &jobType) || jobType != kJobTypeWithoutDefaults;
    if (HWND button = GetDlgItem(pg_GetCallWindow(context), row->controlId)) {
      EnableWindow(button, enabled ? TRUE : FALSE);
      ShowWindow(button, SW_SHOW);
    }
  }
  return result;
}

// Adds nothing to the default handling. The defaults button of the mono page uses it in place of
// dlg_DefaultsButtonHandler, so that button isn't tied to the job type.
std::int32_t dlg_DefaultPassHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const ControlRow* row, const void* extra) {
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// Points an adjustment row at the setting that matches the object list and the one-value or
// per-object choice, then lets the default handling show it. The edit, spin and trackbar of a
// group all use this handler with the same item list, so they switch to the same setting together.
std::int32_t dlg_AdjustmentRowHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const ControlRow* row, const void* extra) {
  if (IsShowMessage(message, lParam) && row && row->itemCount > 0) {
    std::int64_t perObject = 0;
    std::int64_t object = 0;
    // The object index is checked against the row even when one value applies to all objects. If
    // either setting can't be read or the index doesn't fit, the row keeps its active item.
    if (uiu_GetPageItemValue(context, tarndraw::fid::kAdjustPerKind, &perObject) &&
        uiu_GetPageItemValue(context, kFidAdjustObject, &object) && object >= 0 && object < row->itemCount) {
      // One value for all objects: the row's last item, whatever the type.
      SetActiveItem(pg_GetCallWindow(context), row,
                    perObject != 0 ? static_cast<std::int32_t>(object) : row->itemCount - 1);
    }
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// Points a level row at the setting of the chosen toner. The toner value is used as the item
// index, so toner 2 makes kRange1Items show setting 396, the middle range of magenta. Both balance
// settings must be readable and the index must fit the row; otherwise nothing changes before the
// default handling.
std::int32_t dlg_BalanceRowHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const ControlRow* row, const void* extra) {
  if (IsShowMessage(message, lParam) && row) {
    HWND page = pg_GetCallWindow(context);
    std::int64_t on = 0;
    std::int64_t toner = 0;
    if (uiu_GetPageItemValue(context, kFidBalanceOn, &on) && uiu_GetPageItemValue(context, kFidBalanceToner, &toner) && toner >= 0 &&
        toner < row->itemCount) {
      // The switch and the state copy both come before the default handling, so that it sees the
      // right setting with the right state.
      SetActiveItem(page, row, static_cast<std::int32_t>(toner));
      // The level follows the toner list's state (off with the balance).
      std::int16_t state = 0;
      std::int32_t value = 0;
      // Only the state is taken over; the toner list's own value is read because the call returns
      // both, and is then dropped.
      if (itm_GetItemState(page, kFidBalanceToner, &state, &value))
        itm_SetItemState(page, row->items[toner].functionId, state);
    }
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// --- the swatch -------------------------------------------------------------------------------

int dlg_PaintSwatchCell(HWND page, HDC dc, HWND frame, HWND cell, COLORREF colour) {
  // Draws one swatch cell as a filled box with a black border of one pixel and returns 1, or 0
  // when a handle is null, the rectangle can't be read or a brush can't be made. PaintSwatch stops
  // on 0 and leaves the screen as it was.
  if (!page || !dc || !frame || !cell) return 0;
  RECT r{};
  if (!GetWindowRect(cell, &r)) return 0;
  // The cell's rectangle comes in screen coordinates and is mapped to the frame's client area, so
  // `dc` must have its origin at the frame's top left corner. Passing both corners in one call
  // with a count of 2 lets Windows keep left and right in order for a mirrored window.
  MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&r), 2);
  HBRUSH black = CreateSolidBrush(kSwatchBlack);
  HBRUSH fill = CreateSolidBrush(colour);
  int drawn = 0;
  if (black && fill) {
    // The border is what remains visible of this black fill. A cell from (20, 5) to (40, 15) gets
    // its colour from (21, 6) to (39, 14).
    FillRect(dc, &r, black);
    // One pixel in on every side (the same on a right-to-left DC, whose
    // mirrored sides take the same insets).
    const RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    FillRect(dc, &inner, fill);
    drawn = 1;
  }
  // Each brush is tested on its own, since one may exist when creating the other has failed.
  if (black) DeleteObject(black);
  if (fill) DeleteObject(fill);
  return drawn;
}

namespace {

// Paints the whole swatch onto `target` (the frame's device context).
// false when a GDI object cannot be made (the painting ends there).
bool PaintSwatch(CallContext* context, HWND page, HWND frame, HDC target) {
  RECT client{};
  if (!GetClientRect(frame, &client)) return false;
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  // An empty frame has nothing to paint and counts as success; a bitmap of zero size would be of
  // no use below.
  if (width <= 0 || height <= 0) return true;

  std::int32_t permission = 0;
  pg_GetCallPermission(context, &permission);
  std::int64_t on = 0;
  std::int64_t toner = 0;
  HWND check = GetDlgItem(page, IDC_BAL_ON);
  // The levels are coloured only if the balance check box exists and is enabled, the call has
  // permission, the balance is on and the toner index is valid. Otherwise the swatch is still
  // drawn, with all its cells white.
  const bool shown = check && IsWindowEnabled(check) && permission != 0 && uiu_GetPageItemValue(context, kFidBalanceOn, &on) &&
                     on != 0 && uiu_GetPageItemValue(context, kFidBalanceToner, &toner) && toner >= 0 && toner < kTonerCount;

  HDC memory = CreateCompatibleDC(target);
  if (!memory) return false;
  // The bitmap is made from `target` and not from `memory`: a new memory DC holds a monochrome
  // bitmap of one pixel, and a bitmap compatible with it would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(target, width, height);
  if (!bitmap) {
    DeleteDC(memory);
    return false;
  }
  HGDIOBJ old = SelectObject(memory, bitmap);
  bool ok = true;
  HBRUSH black = CreateSolidBrush(kSwatchBlack);
  HBRUSH white = CreateSolidBrush(kSwatchWhite);
  if (black && white) {
    // Draws the frame the same way as a cell, with a black fill and a white area one pixel inside
    // it. The cells are painted on top of this.
    FillRect(memory, &client, black);
    RECT inset{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    FillRect(memory, &inset, white);
  } else {
    ok = false;
  }
  if (black) DeleteObject(black);
  if (white) DeleteObject(white);

  for (int range = 0; ok && range < kToneRangeCount; ++range) {
    int level = 0;
    // May be out of range when `shown` is false. That does no harm, because the setting is then
    // not read and the level stays 0, so neither lookup by toner is reached.
    const int t = static_cast<int>(toner);
    std::int64_t value = 0;
    if (shown && uiu_GetPageItemValue(context, dlg_BalanceSettingId(t, range), &value))
      level = dlg_BalanceLevel(static_cast<std::uint32_t>(value), range);
    for (int k = 0; ok && k < kBalanceLevels; ++k) {
      // The cells of a range are numbered backwards from its last id, so level 1 fills the cell
      // with the highest id and higher levels add cells with lower ids. For range 1 and k = 2 the
      // id is IDC_BAL_CELL_LAST0 + kBalanceLevels - 2.
      HWND cell = GetDlgItem(page, IDC_BAL_CELL_LAST0 + kBalanceLevels * range - k);
      // A cell missing from the dialog is skipped and not treated as a failure, unlike a cell that
      // can't be drawn.
      if (!cell) continue;
      // At level 3 the cells with k = 0, 1 and 2 take the toner's colour and the rest are white,
      // which also wipes the cells of a higher level shown before.
      const COLORREF colour = k < level ? dlg_BalanceColour(t, range) : kSwatchWhite;
      ok = dlg_PaintSwatchCell(page, memory, frame, cell, colour) != 0;
    }
  }
  // Copying the finished picture in one step avoids flicker, and skipping the copy after a failure
  // keeps a half-drawn swatch off the screen.
  if (ok) BitBlt(target, 0, 0, width, height, memory, 0, 0, SRCCOPY);
  // The bitmap has to be selected out of the DC before it can be deleted, so these three calls
  // must stay in this order.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  return ok;
}

}  // namespace

// Paints the swatch when the page is painted and when it is told to show its values. Other
// messages return 0 without the default handling. The return value is 1 when the page, the row,
// the settings or the frame control is not available, and 0 after painting, whether or not
// PaintSwatch succeeded.
std::int32_t dlg_BalanceSwatchHandler(CallContext* context, UINT message, WPARAM, LPARAM lParam,
                                      const ControlRow* row, const void*) {
  if (message != WM_PAINT && !IsShowMessage(message, lParam)) return 0;
  HWND page = pg_GetCallWindow(context);
  void* devmode = nullptr;
  void* printerData = nullptr;
  // The settings are fetched only to make sure the page has them; the values themselves are read
  // through the page's items in PaintSwatch.
  if (!page || !row || !pg_GetCallSettings(context, &devmode, &printerData) || !devmode) return 1;
  HWND frame = GetDlgItem(page, row->controlId);
  if (!frame) return 1;
  PAINTSTRUCT ps{};
  // BeginPaint clears the page's update area, without which Windows would go on sending WM_PAINT.
  // A show message isn't a paint request, so it skips this and EndPaint.
  if (message == WM_PAINT) BeginPaint(page, &ps);
  // The swatch is drawn through the frame control's own DC and not the one in `ps`, because
  // PaintSwatch works in the frame's client coordinates.
  if (HDC dc = GetDC(frame)) {
    PaintSwatch(context, page, frame, dc);
    ReleaseDC(frame, dc);
  }
  if (message == WM_PAINT) EndPaint(page, &ps);
  return 0;
}

// --- the adjustment pictures ----------------------------------------------------------------------

LRESULT CALLBACK dlg_StretchPictureProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  // The control carries its table row as a window property, since a window procedure has no other
  // way to receive it. Without a row the WM_PAINT branch draws no picture and goes straight to the
  // control's own painting.
  const auto* row = static_cast<const ControlRow*>(GetPropW(control, kPictureRowProperty));
  if (message != WM_PAINT) return prv_PictureSubclassProc(control, message, wParam, lParam, row);
  const auto* data = row ? static_cast<const PictureRowData*>(row->extra) : nullptr;
  HWND page = GetParent(control);
  PictureLayer* layers = nullptr;
  HPALETTE palette = nullptr;
  if (data && data->bitmapId &&
      prv_LoadPictureBitmap(pg_GetResourceModule(), page, GetDlgCtrlID(control), data->bitmapId, &layers,
                            &palette) == kPicDone &&
      layers && layers[0].bitmap) {
    if (utl_IsRightToLeftUi()) {
      // The original is deleted only once its mirrored copy exists. The copy then takes its place
      // in the list and is freed along with it; if mirroring fails, the unmirrored picture is
      // drawn.
      if (HBITMAP mirrored = prv_MirrorBitmap(layers[0].bitmap)) {
        DeleteObject(layers[0].bitmap);
        layers[0].bitmap = mirrored;
      }
    }
    RECT client{};
    BITMAP size{};
    // GetDC leaves the update area as it is, so the control's own procedure still finds it when it
    // handles this WM_PAINT at the end. BeginPaint would have cleared it.
    HDC dc = GetDC(control);
    HDC memory = dc ? CreateCompatibleDC(dc) : nullptr;
    if (memory && GetClientRect(control, &client) && GetObjectW(layers[0].bitmap, sizeof size, &size)) {
      // The palette must be selected and realized before the copy for its colours to take effect,
      // and the old one is put back before the DC is released.
      HPALETTE oldPalette = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
      if (palette) RealizePalette(dc);
      HGDIOBJ old = SelectObject(memory, layers[0].bitmap);
      // The whole bitmap is fitted to the client area without keeping its proportions: a 40 by 10
      // bitmap in an 80 by 30 control grows twofold in width and threefold in height.
      StretchBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, size.bmWidth, size.bmHeight, SRCCOPY);
      SelectObject(memory, old);
      if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
    }
    if (memory) DeleteDC(memory);
    if (dc) ReleaseDC(control, dc);
  }
  // The layers and the palette are freed after the DCs are gone, so none of them is still selected
  // at this point.
  prv_FreeGdiObjectList(layers);
  if (palette) DeleteObject(palette);
  // The control's own painting (it validates the area) after the picture.
  const SheetState* sheet = pg_GetSheetState(page);
  // The sheet keeps the procedure the picture controls had before they were subclassed. If it
  // isn't known, the default window procedure does the painting.
  if (sheet && sheet->picturePreviousProc)
    return CallWindowProcW(sheet->picturePreviousProc, control, message, wParam, lParam);
  return DefWindowProcW(control, message, wParam, lParam);
}

// --- the tables -----------------------------------------------------------------------------------

namespace tarnui {
namespace {

constexpr std::uint16_t kRefreshAll = kRefreshOnActivate | kRefreshAfterChange;
// Rows hold a pointer to their flags, so each flag value needs an object that lives as long as the
// tables.
constexpr std::uint8_t kAlwaysEnabled = kRowAlwaysEnabled;
constexpr std::uint8_t kPictureFlags = 1;

const ListFormat kOptionList = {kListModeOptions, 0, 0, kListStateIcons, nullptr, nullptr, nullptr, nullptr};
// Each chooser's picture shows the choice its combo holds (not yet applied
// choices included), drawn over a snapshot of the page behind it.
constexpr PictureRowData ChooserPicture(PictureBitmapFn callback) {
  // Choosers supply a callback and no fixed bitmap. The adjustment pictures further down do the
  // reverse: no callback, but a bitmap and a window procedure.
  return {callback, 0, nullptr, 0, 1, kBackgroundSnapshot, 1};
}
const PictureRowData kColourModePicture = ChooserPicture(prv_ColourModeBitmap);
const PictureRowData kQualityPicture = ChooserPicture(prv_Setting271Bitmap);
// The mono page shows the same setting, 271, with its own set of pictures.
const PictureRowData kQualityPictureMono = ChooserPicture(prv_Setting271BitmapAlt);
const PictureRowData kToneKindPicture = ChooserPicture(prv_MatchingMethodBitmap);
const PictureRowData kTonePicture = ChooserPicture(prv_Setting390Bitmap);
const PictureRowData kEnginePicture = ChooserPicture(prv_Setting291Bitmap);

// Adjustment values: signed whole numbers with spins and trackbars.
constexpr NumberFormat kWholeNumber{0, 0};
constexpr std::uint8_t kEditChecks = kCheckAtKillActive | kCheckAtKillFocus | kCheckAtValidate;
constexpr EditFormat kAdjustFormat{kEditNumber | kEditSigned, 4, nullptr, &kWholeNumber, kEditChecks, nullptr};
// One format for each of the four items in a group row. A group that gains an item needs another
// entry here.
const EditFormat* const kAdjustFormats[] = {&kAdjustFormat, &kAdjustFormat, &kAdjustFormat, &kAdjustFormat};
constexpr UpDownFormat kPlainSpin{0};
constexpr TrackbarFormat kAdjustTrack{1, 0, 0};
// Balance levels are stored as bits and shown as steps.
constexpr NumberFormat kLevelNumber{0, 1};
constexpr EditFormat kLevelFormat{kEditNumber | kEditSigned, 3, nullptr, &kLevelNumber, kEditChecks, nullptr};
// One format for each toner, matching the four items of the kRange lists.
const EditFormat* const kLevelFormats[] = {&kLevelFormat, &kLevelFormat, &kLevelFormat, &kLevelFormat};
constexpr UpDownFormat kLevelSpin{1};

// --- the graphics page (colour models) ---
const ControlItem kColourModeItems[] = {{tarndraw::fid::kColourMode, kRefreshAll}};
const ControlItem kQualityItems[] = {{271, kRefreshAll}};
const ControlItem kToneKindItems[] = {{kFidToneKind, kRefreshAll}};
const ControlItem kToneItems[] = {
    {kItemShowsNothing, 0}, {kFidToneByKind3, kRefreshAll}, {kFidToneByKind2, kRefreshAll}};
const ControlItem kTonePictureItems[] = {{kItemShowsNothing, 0}, {kFidToneByKind2, kRefreshAll}};
const ControlItem kAutoColourItems[] = {{tarndraw::fid::kAutoColourDetect, kRefreshAll}};
const ControlItem kEngineItems[] = {{tarndraw::fid::kColourEngineMode, kRefreshAll}};

// The colour adjustment sheet, opened on one of its pages.
const NestedSheetTarget kOpenAdjustments = {kColorAdjustSheetPages, 3, IDD_COLOR_ADJUST, 0, 0,
                                      IDS_COLOR_ADJUST_TITLE, 0};
// The three targets open the same sheet and differ only in the page shown first. The count must
// match the size of kColorAdjustSheetPages, and the dialog id must be one of its entries.
const NestedSheetTarget kOpenBalance = {kColorAdjustSheetPages, 3, IDD_TONER_BALANCE, 0, 0,
                                      IDS_COLOR_ADJUST_TITLE, 0};
const NestedSheetTarget kOpenProfiles = {kColorAdjustSheetPages, 3, IDD_ICC_PROFILES, 0, 0,
                                      IDS_COLOR_ADJUST_TITLE, 0};
const PushButtonAction kAdjustmentsAction = {kActionNestedSheet, &kOpenAdjustments};
const PushButtonAction kBalanceAction = {kActionNestedSheet, &kOpenBalance};
const PushButtonAction kProfilesAction = {kActionNestedSheet, &kOpenProfiles};
// The defaults buttons point to a bare action number, while the buttons that open a sheet point to
// a PushButtonAction that has the number first and its target second.
const std::int32_t kDefaultsActionNumber = kActionDefaults;

// Takes the item count from the array itself, so it works only with real arrays. Rows without
// items have no array to measure and are written out by hand with a count of 0 and a null list.
#define GP_ROW(control, items, kind, handler, extra, label, key, flags)                                            \
  ControlRow {                                                                                                      \
    control, static_cast<std::int32_t>(std::size(items)), items, kind, handler, extra, label, key, flags           \
  }

// Each chooser is a pair of rows, a combo and a preview. Apart from the tone pair, both rows share
// one item list and need no handler to stay together; the tone rows have different lists and
// depend on their handlers to pick matching items.
const ControlRow kGraphicsRows[] = {
    GP_ROW(IDC_GFX_COLOR_MODE, kColourModeItems, kKindCombo, nullptr, &kOptionList, IDC_GFX_COLOR_MODE_LABEL, 9048,
           nullptr),
    GP_ROW(IDC_GFX_COLOR_MODE_PICTURE, kColourModeItems, kKindPreview, nullptr, &kColourModePicture, kNoControl,
           kNoControl, nullptr),
    GP_ROW(IDC_GFX_QUALITY, kQualityItems, kKindCombo, nullptr, &kOptionList, IDC_GFX_QUALITY_LABEL, 9049, nullptr),
    GP_ROW(IDC_GFX_QUALITY_PICTURE, kQualityItems, kKindPreview, nullptr, &kQualityPicture, kNoControl, kNoControl,
           nullptr),
    GP_ROW(IDC_GFX_TONE_KIND, kToneKindItems, kKindCombo, nullptr, &kOptionList, IDC_GFX_TONE_KIND_LABEL, 9050,
           nullptr),
    GP_ROW(IDC_GFX_TONE_KIND_PICTURE, kToneKindItems, kKindPreview, nullptr, &kToneKindPicture, kNoControl,
           kNoControl, nullptr),
    GP_ROW(IDC_GFX_TONE, kToneItems, kKindCombo, dlg_ToneSettingComboHandler, &kOptionList, IDC_GFX_TONE_LABEL, 9051,
           nullptr),
    GP_ROW(IDC_GFX_TONE_PICTURE, kTonePictureItems, kKindPreview, dlg_ToneSettingPictureHandler, &kTonePicture,
           kNoControl, kNoControl, nullptr),
    GP_ROW(IDC_GFX_AUTO_COLOR, kAutoColourItems, kKindCheckBox, nullptr, nullptr, IDC_GFX_AUTO_COLOR, 9052, nullptr),
    GP_ROW(IDC_GFX_ENGINE, kEngineItems, kKindCombo, nullptr, &kOptionList, IDC_GFX_ENGINE_LABEL, 9053, nullptr),
    GP_ROW(IDC_GFX_ENGINE_PICTURE, kEngineItems, kKindPreview, nullptr, &kEnginePicture, kNoControl, kNoControl,
           nullptr),
    {IDC_GFX_ADJUST_BUTTON, 0, nullptr, kKindPushButton, nullptr, &kAdjustmentsAction, kNoControl, kNoControl,
     &kAlwaysEnabled},
    {IDC_GFX_BALANCE_BUTTON, 0, nullptr, kKindPushButton, nullptr, &kBalanceAction, kNoControl, kNoControl,
     &kAlwaysEnabled},
    {IDC_GFX_PROFILES_BUTTON, 0, nullptr, kKindPushButton, nullptr, &kProfilesAction, kNoControl, kNoControl,
     &kAlwaysEnabled},
    {IDC_GFX_DEFAULTS, 0, nullptr, kKindPushButton, dlg_DefaultsButtonHandler, &kDefaultsActionNumber, kNoControl,
     kNoControl, nullptr},
};

// Pairs a control id with a help topic, and several controls may share a topic, as 2232, 1075 and
// 1079 share 2000. The table is passed on without a count, so the closing {0, 0} must stay last.
const HelpMapEntry kGraphicsHelp[] = {
    {2232, 2000}, {1075, 2000}, {1079, 2000}, {1353, 2005}, {2233, 2010}, {1077, 2010},  {1080, 2010},
    {2234, 2015}, {1082, 2015}, {1093, 2015}, {2235, 2020}, {1084, 2020}, {1224, 2020},  {1087, 2050},
    {1091, 2060}, {1088, 2070}, {2236, 20000}, {1170, 20000}, {1225, 20000}, {1090, 1190}, {0, 0},
};

// --- the adjustment groups: per object type 1, 2, 3, then all objects ---
const ControlItem kGroup1Items[] = {{275, kRefreshAll}, {276, kRefreshAll}, {277, kRefreshAll}, {274, kRefreshAll}};
// The setting for all objects has the lowest id of the group but stands last, because
// dlg_AdjustmentRowHandler takes the final item in one-value mode. Sorting the list by id would
// break that.
const ControlItem kGroup2Items[] = {{279, kRefreshAll}, {280, kRefreshAll}, {281, kRefreshAll}, {278, kRefreshAll}};
const ControlItem kGroup3Items[] = {{283, kRefreshAll}, {284, kRefreshAll}, {285, kRefreshAll}, {282, kRefreshAll}};
const ControlItem kPerObjectItems[] = {{tarndraw::fid::kAdjustPerKind, kRefreshAll}};
const ControlItem kObjectItems[] = {{kFidAdjustObject, kRefreshAll}};
// The button for one value comes first, in line with dlg_AdjustmentRowHandler, which reads 0 as
// one value and anything else as per object.
const std::int32_t kModeButtons[] = {IDC_ADJ_ONE_VALUE, IDC_ADJ_PER_OBJECT};
const RadioButtonList kModePair = {2, kModeButtons};
const PictureRowData kGroup1Picture = {nullptr, IDB_ADJUST_BRIGHTNESS, dlg_StretchPictureProc, 0, 0,
                                      kBackgroundSnapshot, 1};
const PictureRowData kGroup2Picture = {nullptr, IDB_ADJUST_SATURATION, dlg_StretchPictureProc, 0, 0,
                                      kBackgroundSnapshot, 1};
const PictureRowData kGroup3Picture = {nullptr, IDB_ADJUST_CONTRAST, dlg_StretchPictureProc, 0, 0,
                                      kBackgroundSnapshot, 1};

// Gives the page's picture code a look at each message before the default handling, whose result
// is the one returned. A row is needed because its control id tells the picture code which control
// is meant.
std::int32_t PicturePageRow(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                            const void* extra) {
  if (row) prv_PicturePageHandler(pg_GetCallWindow(context), message, wParam, lParam, row->controlId);
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// Edit, spin and trackbar of a group share its item list and handler, so a change made in one is
// shown by the others after the refresh. A control added to a group needs both, or it would keep
// showing one fixed setting.
const ControlRow kColorAdjustRows[] = {
    GP_ROW(IDC_ADJ_ONE_VALUE, kPerObjectItems, kKindRadio, nullptr, &kModePair, kNoControl, kNoControl, nullptr),
    GP_ROW(IDC_ADJ_PER_OBJECT, kPerObjectItems, kKindRadio, nullptr, &kModePair, kNoControl, kNoControl, nullptr),
    GP_ROW(IDC_ADJ_OBJECT, kObjectItems, kKindList, nullptr, &kOptionList, IDC_ADJ_OBJECT_LABEL, 9002, nullptr),
    GP_ROW(IDC_ADJ_EDIT1, kGroup1Items, kKindEdit, dlg_AdjustmentRowHandler, kAdjustFormats, IDC_ADJ_LABEL1, 9003,
           nullptr),
    GP_ROW(IDC_ADJ_EDIT2, kGroup2Items, kKindEdit, dlg_AdjustmentRowHandler, kAdjustFormats, IDC_ADJ_LABEL2, 9004,
           nullptr),
    GP_ROW(IDC_ADJ_EDIT3, kGroup3Items, kKindEdit, dlg_AdjustmentRowHandler, kAdjustFormats, IDC_ADJ_LABEL3, 9005,
           nullptr),
    GP_ROW(IDC_ADJ_SPIN1, kGroup1Items, kKindUpDown, dlg_AdjustmentRowHandler, &kPlainSpin, IDC_ADJ_LABEL1, 9003,
           nullptr),
    GP_ROW(IDC_ADJ_SPIN2, kGroup2Items, kKindUpDown, dlg_AdjustmentRowHandler, &kPlainSpin, IDC_ADJ_LABEL2, 9004,
           nullptr),
    GP_ROW(IDC_ADJ_SPIN3, kGroup3Items, kKindUpDown, dlg_AdjustmentRowHandler, &kPlainSpin, IDC_ADJ_LABEL3, 9005,
           nullptr),
    GP_ROW(IDC_ADJ_TRACK1, kGroup1Items, kKindTrackbar, dlg_AdjustmentRowHandler, &kAdjustTrack, IDC_ADJ_LABEL1,
           9003, nullptr),
    GP_ROW(IDC_ADJ_TRACK2, kGroup2Items, kKindTrackbar, dlg_AdjustmentRowHandler, &kAdjustTrack, IDC_ADJ_LABEL2,
           9004, nullptr),
    GP_ROW(IDC_ADJ_TRACK3, kGroup3Items, kKindTrackbar, dlg_AdjustmentRowHandler, &kAdjustTrack, IDC_ADJ_LABEL3,
           9005, nullptr),
    {IDC_ADJ_PICTURE1, 0, nullptr, kKindPreview, nullptr, &kGroup1Picture, kNoControl, kNoControl, nullptr},
    {IDC_ADJ_PICTURE2, 0, nullptr, kKindPreview, nullptr, &kGroup2Picture, kNoControl, kNoControl, nullptr},
    {IDC_ADJ_PICTURE3, 0, nullptr, kKindPreview, nullptr, &kGroup3Picture, kNoControl, kNoControl, nullptr},
    {IDC_ADJ_SAMPLE, 0, nullptr, kKindNone, PicturePageRow, nullptr, kNoControl, kNoControl, &kPictureFlags},
};

const HelpMapEntry kColorAdjustHelp[] = {
    {1317, 2500}, {1311, 2510}, {3530, 2510}, {1098, 2510}, {1282, 2550}, {1100, 2520}, {1173, 2520},
    {1146, 2520}, {1097, 2520}, {1147, 2520}, {1094, 2520}, {3531, 2520}, {1102, 2530}, {1106, 2530},
    {1148, 2530}, {1101, 2530}, {1149, 2530}, {1099, 2530}, {3533, 2530}, {1110, 2540}, {1107, 2540},
    {1150, 2540}, {1104, 2540}, {1151, 2540}, {1103, 2540}, {3532, 2540}, {1090, 1190}, {0, 0},
};

// --- the graphics page of colour kind 2: groups 1 and 3 inline ---
const ControlRow kGraphicsMonoRows[] = {
    GP_ROW(IDC_GFX_QUALITY, kQualityItems, kKindCombo, nullptr, &kOptionList, IDC_GFX_QUALITY_LABEL, 9054, nullptr),
    GP_ROW(IDC_GFX_QUALITY_PICTURE, kQualityItems, kKindPreview, nullptr, &kQualityPictureMono, kNoControl, kNoControl,
           nullptr),
    GP_ROW(IDC_ADJ_ONE_VALUE, kPerObjectItems, kKindRadio, nullptr, &kModePair, kNoControl, kNoControl, nullptr),
    GP_ROW(IDC_ADJ_PER_OBJECT, kPerObjectItems, kKindRadio, nullptr, &kModePair, kNoControl, kNoControl, nullptr),
    GP_ROW(IDC_ADJ_OBJECT, kObjectItems, kKindList, nullptr, &kOptionList, IDC_ADJ_OBJECT_LABEL_MONO, 9055, nullptr),
    GP_ROW(IDC_ADJ_EDIT1, kGroup1Items, kKindEdit, dlg_AdjustmentRowHandler, kAdjustFormats, IDC_ADJ_LABEL1, 9056,
           nullptr),
    GP_ROW(IDC_ADJ_EDIT3, kGroup3Items, kKindEdit, dlg_AdjustmentRowHandler, kAdjustFormats, IDC_ADJ_LABEL3, 9057,
           nullptr),
    GP_ROW(IDC_ADJ_SPIN1_MONO, kGroup1Items, kKindUpDown, dlg_AdjustmentRowHandler, &kPlainSpin, IDC_ADJ_LABEL1,
           9056, nullptr),
    GP_ROW(IDC_ADJ_SPIN3_MONO, kGroup3Items, kKindUpDown, dlg_AdjustmentRowHandler, &kPlainSpin, IDC_ADJ_LABEL3,
           9057, nullptr),
    GP_ROW(IDC_ADJ_TRACK1, kGroup1Items, kKindTrackbar, dlg_AdjustmentRowHandler, &kAdjustTrack, IDC_ADJ_LABEL1,
           9056, nullptr),
    GP_ROW(IDC_ADJ_TRACK3, kGroup3Items, kKindTrackbar, dlg_AdjustmentRowHandler, &kAdjustTrack, IDC_ADJ_LABEL3,
           9057, nullptr),
    GP_ROW(IDC_ADJ_HIGH1, kGroup1Items, kKindStatic, dlg_AdjustmentRowHandler, nullptr, kNoControl, kNoControl,
           nullptr),
    GP_ROW(IDC_ADJ_HIGH3, kGroup3Items, kKindStatic, dlg_AdjustmentRowHandler, nullptr, kNoControl, kNoControl,
           nullptr),
    GP_ROW(IDC_ADJ_LOW1, kGroup1Items, kKindStatic, dlg_AdjustmentRowHandler, nullptr, kNoControl, kNoControl,
           nullptr),
    GP_ROW(IDC_ADJ_LOW3, kGroup3Items, kKindStatic, dlg_AdjustmentRowHandler, nullptr, kNoControl, kNoControl,
           nullptr),
    {IDC_ADJ_PICTURE1, 0, nullptr, kKindPreview, nullptr, &kGroup1Picture, kNoControl, kNoControl, nullptr},
    {IDC_ADJ_PICTURE3, 0, nullptr, kKindPreview, nullptr, &kGroup3Picture, kNoControl, kNoControl, nullptr},
    {IDC_ADJ_SAMPLE, 0, nullptr, kKindNone, PicturePageRow, nullptr, kNoControl, kNoControl, &kPictureFlags},
    {IDC_GFX_DEFAULTS, 0, nullptr, kKindPushButton, dlg_DefaultPassHandler, &kDefaultsActionNumber, kNoControl,
     kNoControl, nullptr},
};

const HelpMapEntry kGraphicsMonoHelp[] = {
    {1080, 2010}, {1077, 2010}, {2233, 2010}, {3561, 20020}, {1317, 2500}, {1311, 2510}, {1098, 2510},
    {3560, 2510}, {1282, 2550}, {1108, 2520}, {1173, 2520},  {1146, 2520}, {1097, 2520}, {1147, 2520},
    {1094, 2520}, {3563, 2520}, {1110, 2540}, {1107, 2540},  {1150, 2540}, {1104, 2540}, {1151, 2540},
    {1103, 2540}, {3562, 2540}, {1090, 1540}, {0, 0},
};

// --- the toner balance page ---
const ControlItem kBalanceOnItems[] = {{kFidBalanceOn, kRefreshAll}};
const ControlItem kTonerItems[] = {{kFidBalanceToner, kRefreshAll}};
// The items stand in toner order, so the toner value can index them. They must match
// dlg_BalanceSettingId: item 3 of this list is 398, the same as toner 3 with range 0. If the two
// differed, the swatch would show another setting than the edit beside it.
const ControlItem kRange0Items[] = {{401, kRefreshAll}, {392, kRefreshAll}, {395, kRefreshAll}, {398, kRefreshAll}};
const ControlItem kRange1Items[] = {{402, kRefreshAll}, {393, kRefreshAll}, {396, kRefreshAll}, {399, kRefreshAll}};
const ControlItem kRange2Items[] = {{403, kRefreshAll}, {394, kRefreshAll}, {397, kRefreshAll}, {400, kRefreshAll}};

// The swatch rows' labels name their tone ranges (their captions) and are
// enabled and shown as the toner choice is.
const StaticFormat kRangeLabelFormat{kStaticStateOnly, kNoControl};

// The edits and spins switch toner through dlg_BalanceRowHandler. The swatch has no items of its
// own; its handler reads the balance settings directly each time it paints.
const ControlRow kTonerBalanceRows[] = {
    GP_ROW(IDC_BAL_ON, kBalanceOnItems, kKindCheckBox, nullptr, nullptr, IDC_BAL_ON, 9000, nullptr),
    GP_ROW(IDC_BAL_TONER, kTonerItems, kKindList, nullptr, &kOptionList, IDC_BAL_TONER_LABEL, 9001, nullptr),
    GP_ROW(IDC_BAL_EDIT0, kRange0Items, kKindEdit, dlg_BalanceRowHandler, kLevelFormats, kNoControl, kNoControl,
           nullptr),
    GP_ROW(IDC_BAL_EDIT1, kRange1Items, kKindEdit, dlg_BalanceRowHandler, kLevelFormats, kNoControl, kNoControl,
           nullptr),
    GP_ROW(IDC_BAL_EDIT2, kRange2Items, kKindEdit, dlg_BalanceRowHandler, kLevelFormats, kNoControl, kNoControl,
           nullptr),
    GP_ROW(IDC_BAL_SPIN0, kRange0Items, kKindUpDown, dlg_BalanceRowHandler, &kLevelSpin, kNoControl, kNoControl,
           nullptr),
    GP_ROW(IDC_BAL_SPIN1, kRange1Items, kKindUpDown, dlg_BalanceRowHandler, &kLevelSpin, kNoControl, kNoControl,
           nullptr),
    GP_ROW(IDC_BAL_SPIN2, kRange2Items, kKindUpDown, dlg_BalanceRowHandler, &kLevelSpin, kNoControl, kNoControl,
           nullptr),
    {IDC_BAL_SWATCH, 0, nullptr, kKindOwnerPicture, dlg_BalanceSwatchHandler, nullptr, kNoControl, kNoControl,
     &kPictureFlags},
    GP_ROW(IDC_BAL_RANGE0, kTonerItems, kKindStatic, nullptr, &kRangeLabelFormat, kNoControl, kNoControl, nullptr),
    GP_ROW(IDC_BAL_RANGE1, kTonerItems, kKindStatic, nullptr, &kRangeLabelFormat, kNoControl, kNoControl, nullptr),
    GP_ROW(IDC_BAL_RANGE2, kTonerItems, kKindStatic, nullptr, &kRangeLabelFormat, kNoControl, kNoControl, nullptr),
};
#undef GP_ROW

const HelpMapEntry kTonerBalanceHelp[] = {
    {1227, 2600}, {2606, 2600}, {1228, 2600}, {1229, 2605}, {1230, 2605}, {1231, 2605}, {1232, 2605}, {1233, 2605},
    {1234, 2605}, {1235, 2605}, {1236, 2610}, {1237, 2610}, {1238, 2610}, {1239, 2610}, {1240, 2610}, {1241, 2610},
    {1242, 2610}, {1260, 2610}, {2600, 2610}, {2603, 2610}, {1243, 2620}, {1244, 2620}, {1245, 2620}, {1246, 2620},
    {1247, 2620}, {1248, 2620}, {1249, 2620}, {1261, 2620}, {2601, 2620}, {2604, 2620}, {1250, 2630}, {1251, 2630},
    {1252, 2630}, {1253, 2630}, {1254, 2630}, {1255, 2630}, {1256, 2630}, {1262, 2630}, {2602, 2630}, {2605, 2630},
    {1090, 1190}, {0, 0},
};

constexpr std::int32_t kSubPageHelpContext = 8888;

// The row count is computed from the table, so rows can be added or removed without touching this
// entry.
const PageControls kGraphicsControls{kGraphicsRows, static_cast<std::int32_t>(std::size(kGraphicsRows)),
                                     kTabHelpContext, kGraphicsHelp, nullptr, 0};
const PageControls kGraphicsMonoControls{kGraphicsMonoRows, static_cast<std::int32_t>(std::size(kGraphicsMonoRows)),
                                         kTabHelpContext, kGraphicsMonoHelp, nullptr, 0};
const PageControls kColorAdjustControls{kColorAdjustRows, static_cast<std::int32_t>(std::size(kColorAdjustRows)),
                                        kSubPageHelpContext, kColorAdjustHelp, nullptr, 0};
const PageControls kTonerBalanceControls{kTonerBalanceRows, static_cast<std::int32_t>(std::size(kTonerBalanceRows)),
                                         kSubPageHelpContext, kTonerBalanceHelp, nullptr, 0};

}  // namespace

// Has no page template of its own: the dialog is opened as a nested page, and its template is in
// kColorAdjustSheetPages.
const WndInfo kColorAdjustEntry{kDialogColorAdjust, &kColorAdjustControls, nullptr};
const WndInfo kTonerBalanceEntry{kDialogTonerBalance, &kTonerBalanceControls, nullptr};

namespace {
// The dialogs the colour page opens, in the order of the sheet's page set
// (the colour profiles page is the layout dialogs' topic's).
const WndInfo* const kGraphicsSubs[] = {&kColorAdjustEntry, &kTonerBalanceEntry, &kColourProfileEntry};
}  // namespace

// The dialog ids here are the ones the kOpen targets name as the first page, and the classes are
// the ones the page procedures pass to SubPage. The size of 3 is repeated in those targets.
const PageTemplate kColorAdjustSheetPages[3] = {
    {IDD_COLOR_ADJUST, dlg_ColorAdjustSubPageProc, kDialogColorAdjust, kNoControl, 0, nullptr, 0},
    {IDD_TONER_BALANCE, dlg_SubPage26Proc, kDialogTonerBalance, kNoControl, 0, nullptr, 0},
    {IDD_ICC_PROFILES, dlg_SubPage27Proc, kDialogIccProfiles, kNoControl, 0, nullptr, 0},
};
// Lists the nested dialogs because this page has buttons that open them. The mono template below
// has none, as its adjustments are on the page itself.
const PageTemplate kGraphicsPageTemplate{IDD_GRAPHICS_PAGE, dlg_GraphicsPageProc, PGC_GRAPHICS, kNoControl, 0,
                                         kGraphicsSubs, static_cast<std::int32_t>(std::size(kGraphicsSubs))};
const PageTemplate kGraphicsMonoPageTemplate{IDD_GRAPHICS_PAGE_MONO, dlg_GraphicsPageProc, PGC_GRAPHICS, kNoControl,
                                             0, nullptr, 0};
const WndInfo kGraphicsPageEntry{PGC_GRAPHICS, &kGraphicsControls, &kGraphicsPageTemplate};
// Both variants share the page class and the page procedure, so only the dialog template and the
// control table tell them apart.
const WndInfo kGraphicsMonoPageEntry{PGC_GRAPHICS, &kGraphicsMonoControls, &kGraphicsMonoPageTemplate};

}  // namespace tarnui

// --- the page procedures ----------------------------------------------------------------------------
// (Both variants of the tab use the sheet's dlg_GraphicsPageProc: the
// default handlers of a sheet page, dispatched with the graphics class.)

namespace {

// Shared body of the nested page procedures. It finds the default handler for the message and
// sends the message through the dispatcher under the page's class, which is what connects the
// dialog to its control table.
INT_PTR SubPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass) {
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  const INT_PTR found = pg_LookupDefaultHandler(message, wParam, lParam, kPageKindNested, &handler, &slot);
  // Without a handler the zero goes back to the dialog manager, which then does its own default
  // processing.
  if (!found) return found;
  // The frame is mirrored before the dispatch, so the page's own initialisation already runs in a
  // mirrored sheet.
  if (message == WM_INITDIALOG && utl_IsRightToLeftUi()) uiu_MirrorSheetFrame(page);
  return pg_Dispatch(page, message, wParam, lParam, pageClass, kPageKindNested, handler);
}

}  // namespace

INT_PTR CALLBACK dlg_ColorAdjustSubPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return SubPage(page, message, wParam, lParam, kDialogColorAdjust);
}

// Differs from the colour adjustment procedure only in the class it passes, which must be the one
// given for this procedure in kColorAdjustSheetPages and in kTonerBalanceEntry.
INT_PTR CALLBACK dlg_SubPage26Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return SubPage(page, message, wParam, lParam, kDialogTonerBalance);
}
