// Picture controls on pages: the subclass procedures that paint them, the
// default handler of picture rows (control kind 14), the page handler of
// the fixed picture controls and the colour-adjustment sample.
//
// A picture row's control carries its row as the window property
// kPictureRowProperty; a fixed picture control is painted by its control ID.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "tarnplat/wingdi.h"
#include "tarnplat/windows.h"
#include "tarnplat/winuser.h"
#include "tarnui/page_tables.h"
#include "tarnui/pictures.h"
#include "tarnui/tooltips.h"

namespace tarnui {

inline constexpr const char16_t* kPictureRowProperty = u"QZN_BITMAPTBL";

// Picture controls with a fixed meaning.
inline constexpr std::int32_t kCtlOptionsPicture = 1187;     // the printer with its options
inline constexpr std::int32_t kCtlOptionsPictureAlt = 1310;  // the same, judging options only
inline constexpr std::int32_t kCtlModelLogo = 1217;
inline constexpr std::int32_t kCtlColourAdjustSample = 1282;
inline constexpr std::int32_t kCtlColourPreview = 1285;
inline constexpr std::int32_t kCtlGutterIconA = 1199;
inline constexpr std::int32_t kCtlGutterIconB = 1205;
inline constexpr std::int32_t kCtlBookletIconA = 1508;
inline constexpr std::int32_t kCtlBookletIconB = 1531;
// The static a finishing row places over its picture.
inline constexpr std::int32_t kCtlFinishingPlaceholder = 3620;

// The colour-adjustment sample while its page is active: the resource and
// a copy of its header and colour table (the colours adjusted at paint).
struct ColourSample {
  const BYTE* dib = nullptr;  // the resource's packed DIB
  std::size_t bytes = 0;
  BITMAPINFOHEADER header{};
  RGBQUAD colours[256] = {};
  std::uint32_t colourCount = 0;
};

// Colour ranges of the sample adjusted apart (first and last palette entry).
inline constexpr int kSampleAllFirst = 2, kSampleAllLast = 127;

}  // namespace tarnui

// Installs prv_PictureWindowProc on the page's control (keeping the first
// control's own procedure in the sheet state). 1 done.
int prv_SubclassPicture(HWND page, std::int32_t controlId);
LRESULT CALLBACK prv_PictureWindowProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT prv_PictureSubclassProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                const tarnui::ControlRow* row);
int prv_PaintRowPicture(HWND control, const tarnui::ControlRow* row);
// Composes the layers onto the control's client area (`dc` from
// BeginPaint, or null for the control's own DC).
int prv_ComposeOnControl(HMODULE module, HWND control, HDC dc, const tarnui::PictureLayer* layers,
                         HPALETTE palette, std::int32_t compose, std::int32_t fill, COLORREF background);
// The default handler of picture rows.
std::int32_t prv_PictureProc(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const tarnui::ControlRow* row, const void* extra);
// The handler of finishing-picture rows: the placeholder static and the
// settings icon panel for models that have no finishing picture, then the
// picture rows' default handler.
std::int32_t prv_FinishingPictureProc(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const tarnui::ControlRow* row, const void* extra);
// What a page does for one of its fixed picture controls.
INT_PTR prv_PicturePageHandler(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t controlId);
// What the preview of the settings tells the settings icon panel beyond
// the settings themselves: a rotated page, covers, separator pages, a form
// and its file, staples and holes. 1 done, 0 without settings.
int prv_IconPanelSummary(HWND page, void* devmode, void* printerData, tarnui::IconPanelSummary* out);
// Registers prv_PictureProc as the picture kind's default row handler and
// the preview's summary as the icon panel's.
void prv_RegisterPictureKind();

// The colour sample: kept while its page is active.
int prv_LoadColourSample(HWND page);
void prv_FreeColourSample(HWND page);
int prv_ColourAdjustPicture(HMODULE module, HWND page, std::int32_t controlId, tarnui::PictureLayer** layers,
                            HPALETTE* palette);
