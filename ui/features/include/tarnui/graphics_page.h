#pragma once
// The graphics tab of the document sheet in its two variants (colour
// models: three buttons open the colour adjustment sheet; models of colour
// kind 2: the adjustments inline), and the pages of the colour adjustment
// sheet it opens: the adjustment values and the toner balance with its
// swatch of coloured level cells.
//
// Sheet thread only.

#include <cstdint>

#include "tarnplat/wingdi.h"
#include "tarnplat/winuser.h"
#include "tarnui/page_tables.h"

namespace tarnui {

// Page classes of the sheet's pages (the third, the colour profiles page,
// is its own topic's).
inline constexpr std::int32_t kDialogColorAdjust = 11;
inline constexpr std::int32_t kDialogTonerBalance = 26;
inline constexpr std::int32_t kDialogIccProfiles = 27;

// The toner balance: four toners (0 black, 1 cyan, 2 magenta, 3 yellow) in
// three tone ranges (0 light, 1 middle, 2 dark); each level setting holds
// the range's byte of a 32-bit word with one of seven bits set (bit k:
// level k + 1).
inline constexpr int kTonerCount = 4;
inline constexpr int kToneRangeCount = 3;
inline constexpr int kBalanceLevels = 7;

// The level setting of toner `toner` in range `range`; 0 for numbers outside.
std::uint16_t dlg_BalanceSettingId(int toner, int range);
// The level (1-7) the range's byte of `value` names: the first bit set, 0
// when none.
int dlg_BalanceLevel(std::uint32_t value, int range);
// The swatch colour of a toner's range (COLORREF); 0 (black) outside.
COLORREF dlg_BalanceColour(int toner, int range);

extern const WndInfo kGraphicsPageEntry;      // template 2231
extern const WndInfo kGraphicsMonoPageEntry;  // template 2561
extern const WndInfo kColorAdjustEntry;       // dialog 11
extern const WndInfo kTonerBalanceEntry;      // dialog 26
extern const PageTemplate kGraphicsPageTemplate;
extern const PageTemplate kGraphicsMonoPageTemplate;
// The colour adjustment sheet's pages in tab order (11, 26, 27).
extern const PageTemplate kColorAdjustSheetPages[3];

}  // namespace tarnui

INT_PTR CALLBACK dlg_ColorAdjustSubPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK dlg_SubPage26Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

std::int32_t dlg_ToneSettingComboHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                         const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_ToneSettingPictureHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                           const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_DefaultsButtonHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_DefaultPassHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_AdjustmentRowHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_BalanceRowHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const tarnui::ControlRow* row, const void* extra);
// Paints the swatch; 0, or 1 when the settings cannot be read. Never calls
// a default handler.
std::int32_t dlg_BalanceSwatchHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const tarnui::ControlRow* row, const void* extra);
// One cell: its rectangle in the frame's client coordinates filled black,
// then the colour inset by one pixel (the side insets swap on a
// right-to-left DC). 1 drawn.
int dlg_PaintSwatchCell(HWND page, HDC dc, HWND frame, HWND cell, COLORREF colour);
// The adjustment pictures' window procedure: stretches the row's picture
// over the control, then lets the control paint as before.
LRESULT CALLBACK dlg_StretchPictureProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
