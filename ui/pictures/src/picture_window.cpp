// Picture controls on pages: subclassing, painting (by a picture row's data
// or, for the fixed picture controls, by control ID), background snapshots
// on erase, the hand cursor and clicks, the picture rows' default handler
// and the page handler of the fixed pictures.

#include "tarnui/picture_window.h"

#include "tarnplat/commctrl.h"
#include "tarnui/control_kit.h"
#include "tarnui/item_store.h"
#include "tarnui/picture_compose.h"
#include "tarnui/picture_sources.h"
#include "tarnui/row_support.h"

namespace tarnui {
namespace {

// How a fixed picture control is painted.
struct FixedPicture {
  // Both ends belong to the range: 4026 to 4028 covers three controls.
  std::int32_t first, last;  // control IDs
  PictureBitmapFn source;
  std::int32_t compose;
  std::int32_t background;  // kBackground*
};
// Searched from the top, and the first range that holds the ID wins. The rows with kBackgroundNone
// are not filled, so nothing at all is drawn for them when their source fails.
const FixedPicture kFixedPictures[] = {
    {1105, 1105, prv_RowBitmapPicture, 1, kBackgroundSnapshot},
    {1761, 1762, prv_RowBitmapPicture, 1, kBackgroundSnapshot},
    {3841, 3841, prv_RowBitmapPicture, 1, kBackgroundSnapshot},
    {4026, 4028, prv_RowBitmapPicture, 1, kBackgroundSnapshot},
    {4308, 4309, prv_RowBitmapPicture, 1, kBackgroundButtonFace},
    {kCtlOptionsPicture, kCtlOptionsPicture, prv_ModelIllustration, 1, kBackgroundSnapshot},
    {kCtlOptionsPictureAlt, kCtlOptionsPictureAlt, prv_ModelIllustration, 1, kBackgroundSnapshot},
    {kCtlModelLogo, kCtlModelLogo, prv_ModelSectionPicture, 1, kBackgroundButtonFace},
    {kCtlColourAdjustSample, kCtlColourAdjustSample, prv_ColourAdjustPicture, 0, kBackgroundNone},
    {kCtlColourPreview, kCtlColourPreview, prv_ColourPreviewPicture, 0, kBackgroundNone},
};

const FixedPicture* FixedPictureOf(std::int32_t id) {
  for (const FixedPicture& f : kFixedPictures)
    if (id >= f.first && id <= f.last) return &f;
  return nullptr;
}

// The controls the page handler subclasses.
bool SubclassedByPageHandler(std::int32_t id) {
  // 1766 has no table row. Unless a picture row is attached to it, its painting goes to the
  // previous procedure and only the erase is held back.
  return FixedPictureOf(id) != nullptr || id == 1766;
}
bool IsIconControl(std::int32_t id) {
  return id == kCtlGutterIconA || id == kCtlGutterIconB || id == kCtlBookletIconA || id == kCtlBookletIconB;
}

// The background colour that asks for each background mode, and whether
// the background is filled at all.
COLORREF BackgroundColour(std::int32_t mode) {
  switch (mode) {
    case kBackgroundSnapshot: return kSnapshotBackground;
    case kBackgroundButtonFace: return GetSysColor(COLOR_BTNFACE);
    case kBackgroundPattern: return kPatternBackground;
    // This value is never painted, because Fills is false for the modes that end up here.
    default: return 0;
  }
}
// Has to name the same modes as BackgroundColour; a new filled mode must be added to both.
bool Fills(std::int32_t mode) {
  return mode == kBackgroundSnapshot || mode == kBackgroundButtonFace || mode == kBackgroundPattern;
}

// Passes a message on to the procedure the control had before subclassing. The sheet keeps one
// such procedure for all its pictures, so they are expected to share the same original one. If
// none is stored, the system default answers.
LRESULT CallPrevious(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  const SheetState* sheet = pg_GetSheetState(GetParent(control));
  if (sheet && sheet->picturePreviousProc)
    return CallWindowProcW(sheet->picturePreviousProc, control, message, wParam, lParam);
  return DefWindowProcW(control, message, wParam, lParam);
}

// Paints one picture from its source inside BeginPaint/EndPaint.
void PaintFrom(HWND control, PictureBitmapFn source, std::int32_t bitmapId, std::int32_t compose,
               std::int32_t background) {
  // BeginPaint comes before the source is tried, so the update region is validated even when no
  // picture can be made. Without that the control would keep receiving WM_PAINT.
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(control, &ps);
  if (!dc) return;
  HMODULE module = pg_GetResourceModule();
  HWND page = GetParent(control);
  const std::int32_t id = GetDlgCtrlID(control);
  PictureLayer* layers = nullptr;
  HPALETTE palette = nullptr;
  int rc = kPicFailed;
  // A source function takes precedence over the bitmap ID. With neither, rc stays at kPicFailed
  // and only the background can be drawn.
  if (source) {
    rc = source(module, page, id, &layers, &palette);
  } else if (bitmapId != 0) {
    rc = prv_LoadPictureBitmap(module, page, id, bitmapId, &layers, &palette);
  }
  // Nothing to draw still shows the background.
  if (rc == kPicDone || Fills(background))
    prv_ComposeOnControl(module, control, dc, rc == kPicDone ? layers : nullptr, palette, compose,
                         Fills(background) ? 1 : 0, BackgroundColour(background));
  // Layers and palette belong to this function once the source has returned, and they are needed
  // until composing is over. They are released after a failure too, since a source may have set
  // the palette before it gave up.
  prv_FreeGdiObjectList(layers);
  if (palette) DeleteObject(palette);
  EndPaint(control, &ps);
}

}  // namespace
}  // namespace tarnui

using namespace tarnui;

// Draws the layers over the control's whole client area. With a null dc it borrows the control's
// own and gives it back; a dc that was passed in stays with the caller. Null layers leave just the
// background to draw.
int prv_ComposeOnControl(HMODULE module, HWND control, HDC dc, const PictureLayer* layers, HPALETTE palette,
                         std::int32_t compose, std::int32_t fill, COLORREF background) {
  RECT client{};
  if (!control || !GetClientRect(control, &client)) return kPicFailed;
  HDC own = dc ? nullptr : GetDC(control);
  const int rc = prv_ComposeLayers(module, control, dc ? dc : own, &client, layers, palette, compose, fill,
                                   background);
  if (own) ReleaseDC(control, own);
  return rc;
}

// Returns kPicDone once the row has data, even if its picture could not be loaded, because
// PaintFrom reports nothing back.
int prv_PaintRowPicture(HWND control, const ControlRow* row) {
  const auto* data = row ? static_cast<const PictureRowData*>(row->extra) : nullptr;
  if (!data) return kPicBadArgument;
  PaintFrom(control, data->callback, data->bitmapId, data->compose, data->background);
  return kPicDone;
}

LRESULT prv_PictureSubclassProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row) {
  const auto* data = row ? static_cast<const PictureRowData*>(row->extra) : nullptr;
  switch (message) {
    case WM_DESTROY:
      // Window properties must be removed before the window is gone; the message then continues to
      // the previous procedure.
      RemovePropW(control, kPictureRowProperty);
      break;
    case WM_PAINT:
      // The message still goes on to the previous procedure afterwards. For a row without data
      // nothing is painted here, so that procedure does the painting.
      prv_PaintRowPicture(control, row);
      break;
    case WM_ERASEBKGND:
      // The erase only renews the snapshot. The 1 tells Windows that the background is dealt with,
      // so it is not wiped first; the fill happens together with the picture in WM_PAINT.
      if (data && data->background == kBackgroundSnapshot) prv_RefreshBackground(control, data->snapshotFlag);
      return 1;
    case WM_SETCURSOR:
      // A click value of 0 marks a picture that cannot be clicked: it keeps the normal cursor and
      // its clicks go to the previous procedure.
      if (data && data->clickValue) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return 1;
      }
      break;
    case WM_LBUTTONDOWN:
      if (data && data->clickValue) {
        // Posted and not sent, so the page acts on the click after this procedure has returned.
        PostMessageW(GetParent(control), UIM_PICTURECLICK, static_cast<WPARAM>(data->clickValue), 0);
        return 0;
      }
      break;
    default:
      break;
  }
  return CallPrevious(control, message, wParam, lParam);
}

// Window procedure of every subclassed picture. A control with a row attached follows that row;
// one without is looked up by its ID among the fixed pictures. What neither handles goes to the
// previous procedure.
LRESULT CALLBACK prv_PictureWindowProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  if (const auto* row = static_cast<const ControlRow*>(GetPropW(control, kPictureRowProperty))) {
    const auto* data = static_cast<const PictureRowData*>(row->extra);
    // A row's own procedure gets every message, WM_DESTROY included, so removing the row property
    // is then its job.
    if (data && data->procedure) return data->procedure(control, message, wParam, lParam);
    return prv_PictureSubclassProc(control, message, wParam, lParam, row);
  }
  const std::int32_t id = GetDlgCtrlID(control);
  const FixedPicture* fixed = FixedPictureOf(id);
  if (message == WM_PAINT && fixed) {
    PaintFrom(control, fixed->source, 0, fixed->compose, fixed->background);
    return 0;
  }
  if (message == WM_ERASEBKGND) {
    // The snapshot is renewed for every fixed picture, whatever its background mode; the flag is
    // set for the two illustrations alone.
    if (fixed) prv_RefreshBackground(control, id == kCtlOptionsPicture || id == kCtlOptionsPictureAlt);
    return 1;
  }
  return CallPrevious(control, message, wParam, lParam);
}

// Returns 1 when the control is subclassed, also if it already was, and 0 when the control or
// sheet state is missing or the procedure cannot be replaced.
int prv_SubclassPicture(HWND page, std::int32_t controlId) {
  HWND control = GetDlgItem(page, controlId);
  SheetState* sheet = pg_GetSheetState(page);
  if (!control || !sheet) return 0;
  const auto ours = reinterpret_cast<LONG_PTR>(&prv_PictureWindowProc);
  // Subclassing twice would make the picture procedure its own previous one.
  if (GetWindowLongPtrW(control, GWLP_WNDPROC) == ours) return 1;
  const LONG_PTR previous = SetWindowLongPtrW(control, GWLP_WNDPROC, ours);
  if (!previous) return 0;
  // Only the first picture of the sheet stores its old procedure; later ones rely on theirs being
  // the same.
  if (!sheet->picturePreviousProc) sheet->picturePreviousProc = reinterpret_cast<WNDPROC>(previous);
  return 1;
}

// Default handler of a picture row: it attaches the row and subclasses the control when the dialog
// starts, updates picture and visibility on activation or refresh, and repaints on palette
// changes. It returns 0 on every path.
std::int32_t prv_PictureProc(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const ControlRow* row, const void*) {
  HWND page = context ? pg_GetCallWindow(context) : nullptr;
  if (!page || !row) return 0;
  const bool activate = message == WM_NOTIFY && lParam &&
                        reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(PSN_SETACTIVE);
  if (message == WM_INITDIALOG) {
    if (HWND control = GetDlgItem(page, row->controlId)) {
      // The property holds the row's address and not a copy, so the row must outlive the control.
      // It is set before subclassing, so the new procedure finds it from its first message on.
      SetPropW(control, kPictureRowProperty, const_cast<ControlRow*>(row));
      prv_SubclassPicture(page, row->controlId);
    }
  } else if (activate || message == UIM_REFRESH) {
    prv_InvalidatePicture(page, row->controlId);
    // An active item that shows nothing hides the control outright; otherwise the row's state is
    // applied.
    if (itm_GetRowActiveItem(page, row) == kItemShowsNothing) {
      ctl_ShowByState(GetDlgItem(page, row->controlId), kStateHidden);
    } else {
      std::int16_t state = 0;
      ctl_ApplyRowState(page, row, &state);
    }
  } else if (message == WM_QUERYNEWPALETTE ||
             (message == WM_PALETTECHANGED && reinterpret_cast<HWND>(wParam) != page)) {
    // A palette change made by the page itself is skipped, as repainting on it could set off the
    // next change and never end.
    prv_InvalidatePicture(page, row->controlId);
  }
  return 0;
}

// Serves one fixed picture or icon control per call, chosen by controlId. Activation prepares what
// the control shows, leaving the page releases the colour sample, and refresh or palette messages
// repaint.
INT_PTR prv_PicturePageHandler(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t controlId) {
  if (message == WM_INITDIALOG) {
    if (SubclassedByPageHandler(controlId)) prv_SubclassPicture(page, controlId);
    return 0;
  }
  if (message == WM_NOTIFY && lParam) {
    const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
    if (code == static_cast<UINT>(PSN_SETACTIVE)) {
      bool sampleFailed = false;
      const SheetState* sheet = pg_GetSheetState(page);
      // The sample is kept in the sheet state and loaded only if none is there, so activating the
      // page again does not load a second one.
      if (controlId == kCtlColourAdjustSample && sheet && !sheet->colourSample)
        sampleFailed = prv_LoadColourSample(page) != kPicDone;
      if (IsIconControl(controlId) && !sampleFailed)
        uiu_SetStaticIconFromItem(page, message, lParam, controlId, prv_PreviewIconId);
      if (controlId == kCtlOptionsPicture || controlId == kCtlOptionsPictureAlt) {
        // The slot is set before the invalidation, so it is in place when the erase and paint
        // arrive. A control without a subclass record is still repainted.
        if (HWND control = GetDlgItem(page, controlId))
          if (SubclassRecord* r = pg_FindSubclassRecord(control)) r->values[kSnapshotEraseSlot] = 1;
        prv_InvalidatePicture(page, controlId);
      }
    } else if ((code == static_cast<UINT>(PSN_KILLACTIVE) || code == static_cast<UINT>(PSN_APPLY) ||
                code == static_cast<UINT>(PSN_RESET)) &&
               controlId == kCtlColourAdjustSample) {
      // Leaving, applying and cancelling all drop the sample; the next activation loads it again.
      prv_FreeColourSample(page);
    } else if (IsIconControl(controlId)) {
      // Every notification except PSN_SETACTIVE comes through here for icon controls, so lParam is
      // passed along to tell them apart.
      uiu_SetStaticIconFromItem(page, message, lParam, controlId, prv_PreviewIconId);  // closing: the icon goes
    }
    return 0;
  }
  if (message == UIM_REFRESH) {
    // Only the listed controls repaint on a refresh. Others with a fixed picture, such as 4026,
    // keep what they show, and icon controls get their icon chosen anew from the current settings.
    switch (controlId) {
      case kCtlOptionsPicture:
      case kCtlColourAdjustSample:
      case kCtlColourPreview:
      case kCtlOptionsPictureAlt:
      case 1340:
      case 1766:
        prv_InvalidatePicture(page, controlId);
        break;
      default:
        if (IsIconControl(controlId)) uiu_SetStaticIconFromItem(page, message, lParam, controlId, prv_PreviewIconId);
        break;
    }
    return 0;
  }
  // Unlike a refresh, this repaints whatever control the handler is called for.
  if (message == WM_QUERYNEWPALETTE || (message == WM_PALETTECHANGED && reinterpret_cast<HWND>(wParam) != page))
    prv_InvalidatePicture(page, controlId);
  return 0;
}
