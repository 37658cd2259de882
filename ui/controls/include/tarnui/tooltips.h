// Tooltips of the pages and what they show: the tooltip primitives (one
// tooltip window per sheet and page kind; tools added, moved and retitled
// by tool ID), the hot spots over the printer illustration (one tool per
// installed paper source, placed over the source in the picture and telling
// what paper it holds), the settings icon panel (six 32 x 32 cells whose
// tips sum up the current settings), the owner-drawn paper-source lists
// (name, feed icon, paper and media in columns) and two code look-ups the
// pages share.
//
// Painting is split as in the rest of the kit: a pure plan (what goes
// where, tested without a screen) and its drawing through GDI.
//
// Sheet thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "tarncore/fid.h"
#include "tarncore/setting_ids.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/winuser.h"
#include "tarnui/list_controls.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_units.h"

struct DddContext;

namespace tarnui {

// --- tooltip primitives --------------------------------------------------------------
// The pages' tools watch the page's mouse messages themselves.
inline constexpr UINT kPageToolFlags = TTF_SUBCLASS;
// The widest tip line the pages ask for, in pixels.
inline constexpr int kPageTipWidth = 256;

// --- hot spots over the printer illustration ---------------------------------------------
inline constexpr std::int32_t kIllustrationControlId = 1187;
// The model's pseudo setting whose value record (a paper-source record)
// belongs to a source code.
inline constexpr std::uint16_t kFidSourceRecord = 0x8002;
// The record kinds the hot spots read.
inline constexpr int kSourceRecordKind = 5;
inline constexpr int kDeviceSettingKind = 3;
inline constexpr int kPointPairKind = 17;

// One row per paper source that may have a hot spot.
struct HotspotRow {
  std::uint16_t code;              // the paper-source code (tool ID)
  std::uint32_t bit;               // in the model's source mask
  std::uint16_t positionItem;      // model setting whose option places the spot
  std::uint16_t installedSetting;  // nonzero when the source is installed
  std::uint16_t textIndex;         // the row's text in HotspotRecord::texts
};
inline constexpr int kHotspotRowCount = 13;
// Ended by a row of code 0.
extern const HotspotRow kOptionHotspotTable[kHotspotRowCount + 1];

// The source codes with a text of their own.
inline constexpr std::uint16_t kManualSourceCode = 4;  // the option text of kTray's value 4
inline constexpr std::uint16_t kFidTray = tarncore::fid::kTray;

inline constexpr int kHotspotTextChars = 128;
// One per sheet (pg_GetHotspotRecord).
struct HotspotRecord {
  HWND tooltip;        // the sheet's kind-1 tooltip window (not owned)
  std::uint32_t mask;  // the sources the model has
  WCHAR texts[kHotspotRowCount][kHotspotTextChars];
};

// What ctl_GetTrayTextRule decides.
inline constexpr int kTrayTextFirstOption = 1;  // A's first option in the model
inline constexpr int kTrayTextBoth = 2;         // A's then B's current option text
inline constexpr int kTrayTextBothAlways = 3;   // the same, whatever B is
// Sheet flag that swaps the feed values the rules test.
inline constexpr DWORD kSheetFlagSwapFeed = 0x80000000u;

// --- the settings icon panel ------------------------------------------------------------
inline constexpr int kIconPanelCells = 6;
// The cells in panel order: what each sums up.
enum IconCell { kCellOrientation, kCellCollate, kCellLayout, kCellOverlay, kCellFinishing, kCellExtra };
inline constexpr UINT kIconPanelFirstTool = 7000;
inline constexpr int kIconPanelTipChars = 256;
inline constexpr int kIconCellSize = 32;      // pixels
inline constexpr int kIconColumnStep = 34;    // from one column to the next
inline constexpr int kIconColumnInset = 2;    // of every column from the panel's left
inline constexpr int kIconCellsPerColumn = 4;

struct IconPanelEntry {
  std::int32_t shown;
  WCHAR text[kIconPanelTipChars];
};
// One per sheet (pg_GetIconPanelTips).
struct IconPanelTips {
  IconPanelEntry entries[kIconPanelCells];
};

// What the preview of the current settings tells the panel beyond the
// settings themselves. Zero everywhere means "nothing beyond the settings".
struct IconPanelSummary {
  std::int32_t rotated = 0;             // cell 0 also names setting 437
  std::int32_t coverFlags[3] = {};      // cells 2 (feature level two): settings 404-406 when 1
  std::int32_t separatorFlag = 0;       // cell 2: setting 458 when 1
  WCHAR overlayText[64] = {};           // cell 3: the overlay's name
  std::int32_t overlayNumber = 0;       // cell 3: nonzero when a numbered overlay is on
  std::int32_t formFlag = 0;            // cell 3: setting 339 when 1
  std::int32_t stapleKind = 0;          // cell 4: 9 or 10 name the staples
  std::int32_t punchKind = 0;           // cell 4: 5 names the punching
};
inline constexpr std::int32_t kStapleKindSingle = 9;
inline constexpr std::int32_t kStapleKindDouble = 10;
inline constexpr std::int32_t kPunchKindHoles = 5;

// Where the panel's summary comes from (the preview builder installs its
// own); without one the summary is all zero.
using IconSummarySource = int (*)(HWND page, void* devmode, void* printerData, IconPanelSummary* out);

// Settings the panel names.
inline constexpr std::uint16_t kFidSeparatorPages = 458;
inline constexpr std::uint16_t kFidFinishingExtra = 1330;
inline constexpr std::uint16_t kFidPanelExtra = 448;

// --- paper-source lists ------------------------------------------------------------------
inline constexpr int kTrayColumnOneDlu = 78;   // paper and feed from here
inline constexpr int kTrayColumnTwoDlu = 135;  // media from here
inline constexpr int kTrayIconGap = 14;        // pixels at 96 dpi, icon before column 1's text
inline constexpr int kTrayNoControlRight = 9999;
inline constexpr int kTrayIconSize = 16;       // pixels at 96 dpi
inline constexpr UINT kIconFeedOne = 1011;     // the tray's second setting is 1
inline constexpr UINT kIconFeedOther = 1012;
inline constexpr std::uint16_t kPaperNone = 273;   // no paper set: no icon, no feed text
inline constexpr std::uint16_t kPaperUser = 275;   // the tray's user paper: only its size part
inline constexpr std::int32_t kTrayListNoSource = 1210;  // list that shows no bypass paper
inline constexpr std::int32_t kTrayComboSource = 1016;
inline constexpr std::uint16_t kAutoSourceCode = 7;
inline constexpr std::uint16_t kFidAutoPaper = 453;
inline constexpr std::int32_t kAutoPaperHidden = 48;  // kFidAutoPaper value not shown in kTrayComboSource
inline constexpr std::uint16_t kBypassSourceCode = 260;
// The longest text drawn into a column.
inline constexpr int kClippedTextChars = 255;

// Custom paper codes and their name settings.
inline constexpr std::int32_t kFirstNamedCustomCode = 13;
inline constexpr std::int32_t kLastNamedCustomCode = 17;
inline constexpr UINT kFirstCustomNameId = 6401;

// The ranges of the device and tray settings.
struct IdRange {
  std::uint16_t first, last;
};
inline constexpr IdRange kDeviceItemRanges[] = {{4097, 4371}, {6145, 6189}, {6401, 6410}, {6220, 6264}};

// --- strings and icons of the resource file ---------------------------------------------------
inline constexpr UINT kIdsEllipsis = 477;
inline constexpr int kEllipsisChars = 8;
inline constexpr UINT kIdsOverlayName = 481;
inline constexpr UINT kIdsNumberedOverlay = 5122;
inline constexpr UINT kIdsNameSeparator = 5314;
inline constexpr UINT kIdsLineBreak = 5315;
inline constexpr UINT kIdsOverlayOn = 5316;

// Where a text goes in a column: the text itself (after any cut) and the
// rectangle it is drawn in.
struct ClippedTextPlan {
  WCHAR text[kClippedTextChars + kEllipsisChars + 1] = {};
  RECT rect{};
};
// The width of a text in pixels.
using TextMeasure = std::function<int(const WCHAR* text, int length)>;

// What one tray-list entry draws after its name: the feed icon (0 none)
// and the texts of columns 1 and 2 with their left edges.
struct TrayEntryPlan {
  int columnOne = 0;  // pixels from the entry's left
  int columnTwo = 0;
  int right = 0;
  UINT icon = 0;
  POINT iconAt{};
  WCHAR first[2 * kHotspotTextChars] = {};
  int firstLeft = 0;
  WCHAR second[kHotspotTextChars] = {};
  int secondLeft = 0;
};

}  // namespace tarnui

// --- tooltip primitives ---------------------------------------------------------------------
HWND ctl_CreateTooltipWindow(HWND page, int maxTipWidth);
int ctl_AddTooltip(HWND page, HWND tooltip, UINT toolId, UINT flags, LPCWSTR text);
int ctl_UpdateTooltipText(HWND page, HWND tooltip, UINT toolId, UINT flags, LPCWSTR text);
int ctl_SetTooltipRect(HWND page, HWND tooltip, UINT toolId, UINT flags, const RECT* rect);

// --- code look-ups --------------------------------------------------------------------------
int ctl_MapCodeToStringId(std::int32_t code, UINT* id);
int ctl_ListHasDeviceItems(const std::uint16_t* ids);

// --- hot spots ------------------------------------------------------------------------------
int ctl_GetInstalledTrayMask(DddContext* model, std::uint32_t* mask);
int ctl_GetHotspotRect(DddContext* model, std::uint16_t positionItem, int x, int y, RECT* out);
int ctl_CreateHotspotRecord(HWND page);
void ctl_FreeHotspotRecord(tarnui::SheetState* sheet);
int ctl_AddOptionTooltips(HWND page);
int ctl_UpdateHotspotTooltips(tarnui::CallContext* context, HWND page);
int ctl_GetTraySettingIds3(std::uint16_t code, std::uint16_t* paperSize, std::uint16_t* second,
                           std::uint16_t* third);
int ctl_GetTrayTextRule(tarnui::CallContext* context, DddContext* model, std::int32_t paperValue,
                        std::uint16_t code, std::int32_t secondValue, int* kind);
int ctl_BuildTrayTipText(tarnui::CallContext* context, DddContext* model, std::uint16_t code, std::uint16_t settingA,
                         std::uint16_t settingB, WCHAR* out, int capacity);
// The model's display text of the option of `functionId` whose value is
// `value`, cut at its first carriage return; 1 when found.
int ctl_GetOptionTextByValue(DddContext* model, std::uint16_t functionId, std::int32_t value, WCHAR* out,
                             int capacity);
// The text the pages show for a setting's current value, or for one value
// of it: its entry in the sheet's option list (from the cache, or built).
int ctl_GetCurrentOptionText(tarnui::CallContext* context, std::uint16_t functionId, WCHAR* out, int capacity);
int ctl_GetListTextByValue(tarnui::CallContext* context, std::uint16_t functionId, std::int32_t value, WCHAR* out,
                           int capacity);

// --- the settings icon panel -------------------------------------------------------------------
void ctl_SetIconSummarySource(tarnui::IconSummarySource source);
// Cell j's rectangle in the panel whose rectangle (page coordinates) is
// `panel`; an empty rectangle when the cell is not shown.
RECT ctl_IconCellRect(const RECT& panel, int cell, bool shown);
int ctl_CreateIconPanelTips(tarnui::CallContext* context);
int ctl_FreeIconPanelTips(tarnui::SheetState* sheet);
int ctl_UpdateIconPanelTips(tarnui::CallContext* context, std::int32_t panelId);
int ctl_BuildIconPanelTips(HWND page, void* devmode, tarnui::IconPanelEntry* entries);
void ctl_ClearIconTip(tarnui::IconPanelEntry* entry);
int ctl_AppendSettingText(DddContext* model, std::uint16_t functionId, UINT stringId, WCHAR* buffer,
                          std::uint16_t valueType, const tarncore::FidValueHolder* value);
int ctl_AppendLineBreak(WCHAR* buffer);
// The entry builders, one per cell: (model, settings, summary, sheet, entry).
int ctl_BuildOrientationTip(DddContext* model, void* devmode, void* printerData, const tarnui::IconPanelSummary* summary,
                            tarnui::IconPanelEntry* entry);
int ctl_BuildCollateTip(DddContext* model, void* devmode, void* printerData, const tarnui::IconPanelSummary* summary,
                        tarnui::IconPanelEntry* entry);
int ctl_BuildLayoutTip(DddContext* model, void* devmode, void* printerData, const tarnui::IconPanelSummary* summary,
                       tarnui::IconPanelEntry* entry);
int ctl_BuildLayoutTipEx(DddContext* model, void* devmode, void* printerData, const tarnui::IconPanelSummary* summary,
                         tarnui::IconPanelEntry* entry);
int ctl_BuildOverlayTip(DddContext* model, void* devmode, void* printerData, const tarnui::IconPanelSummary* summary,
                        tarnui::IconPanelEntry* entry);
int ctl_BuildFinishingTip(DddContext* model, void* devmode, void* printerData, const tarnui::IconPanelSummary* summary,
                          tarnui::IconPanelEntry* entry);
int ctl_BuildExtraTip(DddContext* model, void* devmode, void* printerData, const tarnui::IconPanelSummary* summary,
                      tarnui::IconPanelEntry* entry);

// --- paper-source lists ---------------------------------------------------------------------
// The text as it fits `width` pixels: whole, or cut character by character
// from its end with the ellipsis text appended. Pure.
int ctl_PlanClippedText(const WCHAR* text, const WCHAR* ellipsis, int width, const tarnui::TextMeasure& measure,
                        WCHAR* out, int capacity);
int ctl_DrawClippedText(HDC dc, HMODULE module, int left, int top, int right, LPCWSTR text);
int ctl_CopyLabelText(HMODULE module, LPCWSTR text, int strip, WCHAR** out);
int ctl_JoinTrayTexts(HMODULE module, LPCWSTR a, LPCWSTR b, int extract, WCHAR** out);
int ctl_GetCustomPaperName(tarnui::CallContext* context, std::uint16_t paperSetting, int* hasName, WCHAR* out,
                           int capacity);
// Columns and texts of a source entry (pure but for the model reads):
// `columnOne`/`columnTwo` are pixel offsets already mapped from dialog units.
int ctl_PlanTrayEntry(tarnui::CallContext* context, std::uint16_t code, int x, int y, int columnOne, int columnTwo,
                      int iconGap, tarnui::TrayEntryPlan* out);
int ctl_PlanSourceEntry(tarnui::CallContext* context, std::uint16_t code, std::int32_t controlId, int x, int columnTwo,
                        tarnui::TrayEntryPlan* out);
int ctl_DrawTrayEntry(tarnui::CallContext* context, HDC dc, std::uint16_t code, const DRAWITEMSTRUCT* item, int x,
                      int y, int columnOne, int columnTwo, int right);
int ctl_DrawSourceEntry(tarnui::CallContext* context, HDC dc, std::uint16_t code, const DRAWITEMSTRUCT* item, int x,
                        int y, int columnTwo, int right);
int ctl_DrawTrayListItem(tarnui::CallContext* context, const tarnui::ControlRow* row, const DRAWITEMSTRUCT* item,
                         int controlIndex, int x, int y);
int ctl_TrayListDrawHandler(tarnui::CallContext* context, const DRAWITEMSTRUCT* item, const tarnui::ControlRow* row,
                            const tarnui::ListFormat* format, int controlIndex);

namespace tarnui {
// The row extra of a paper-source combo: the sources with their states,
// each drawn with the paper and media its tray holds (the combo is
// CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, wide enough for both columns).
inline constexpr ListFormat kTraySourceCombo = {
    kListModeOptions, 0, 0, kListStateIcons | kListOwnDraw, nullptr, nullptr, ctl_TrayListDrawHandler, nullptr};
}  // namespace tarnui
