// The control kit's list and combo boxes: one body serves both control
// classes through a table of their messages. A row shows either the
// options of its active setting or one entry per setting of the row, keeps
// the control in step with the settings after every change, turns picks,
// double clicks and keys into value changes, and draws owner-drawn
// entries with state marks, two-state marks or colour swatches.
//
// Sheet thread only.
#pragma once

#include <cstdint>

#include "tarnplat/winuser.h"
#include "tarnui/control_kit.h"
#include "tarnui/option_list.h"

namespace tarnui {

// Which control class a list row drives.
inline constexpr int kListBoxIndex = 0;
inline constexpr int kComboBoxIndex = 1;

// ListFormat::mode.
inline constexpr std::int16_t kListModeOptions = 1;  // the options of the active item
inline constexpr std::int16_t kListModeItems = 2;    // one entry per item of the row

// ListFormat::itemFlags (mode 2).
inline constexpr std::uint8_t kListItemName = 0x01;   // the entry begins with the item's name
inline constexpr std::uint8_t kListItemValue = 0x02;  // the entry shows the item's value text

// ListFormat::flags.
inline constexpr std::uint16_t kListDoubleClickSteps = 0x0001;
inline constexpr std::uint16_t kListTwoState = 0x0002;
inline constexpr std::uint16_t kListStateIcons = 0x0004;
inline constexpr std::uint16_t kListEditable = 0x0008;
inline constexpr std::uint16_t kListOwnFill = 0x0010;
inline constexpr std::uint16_t kListOwnDraw = 0x0020;
inline constexpr std::uint16_t kListNoRefillFromOthers = 0x0040;
inline constexpr std::uint16_t kListColourSwatch = 0x0100;
inline constexpr std::uint16_t kListEntryIcons = 0x0200;
inline constexpr std::uint16_t kListFontList = 0x8000;

// The marks of list entries (the item data of their entries). The kit
// draws them itself; the numbers are the icon IDs of the resource file.
inline constexpr UINT kIconConflict = 859;  // options in conflict kinds 2 and 10-13
inline constexpr UINT kIconWarning = 384;   // options in conflict kinds 3 and 5
inline constexpr UINT kIconOff = 252;       // two-state item off
inline constexpr UINT kIconOn = 253;        // two-state item on

// Strings of the resource file.
inline constexpr UINT kIdsNoItems = 391;       // the only entry of a list whose items are all hidden
inline constexpr int kNoItemsChars = 256;
inline constexpr UINT kIdsItemInactive = 5157;  // the value text of an item in state 15
inline constexpr int kItemInactiveChars = 20;

// Settings the colour swatches read.
inline constexpr std::uint16_t kFidColourCode = 300;     // entries are colour codes
inline constexpr std::uint16_t kFidCustomColour = 1855;  // the RGB of colour code 8
inline constexpr int kCustomColourCode = 8;

// Option list kind of a range (its first two entries are minimum and maximum).
inline constexpr std::uint16_t kListKindRange = 6;
inline constexpr std::uint16_t kListKindNone = 0;

// Geometry at 96 dpi.
inline constexpr int kListItemHeight = 15;
inline constexpr int kComboVisibleEntries = 7;

struct ListFormat;
using ListFillFunction = int (*)(CallContext* context, const ControlRow* row, const ListFormat* format,
                                 int controlIndex);
using ListDrawFunction = int (*)(CallContext* context, const DRAWITEMSTRUCT* item, const ControlRow* row,
                                 const ListFormat* format, int controlIndex);
// (row control ID, option entry, DEVMODE, printer data) -> icon ID, 0 none.
using EntryIconFunction = UINT (*)(std::int32_t controlId, const OptionEntry* entry, void* devmode,
                                   void* printerData);
// Draws an entry's text at (x, y) instead of the kit.
using ListTextFunction = int (*)(CallContext* context, const ControlRow* row, const DRAWITEMSTRUCT* item,
                                 int controlIndex, int x, int y);

// The extra of list and combo rows; a row without one does nothing.
struct ListFormat {
  std::int16_t mode;
  std::uint8_t itemFlags;
  std::uint16_t tabStop;  // dialog units, 0 none
  std::uint16_t flags;
  const EditFormat* edit;       // kListEditable
  ListFillFunction fill;        // kListOwnFill
  ListDrawFunction draw;        // kListOwnDraw
  EntryIconFunction entryIcon;  // kListEntryIcons
};

// What the lists ask of the item store beyond the rows' values. Installed
// with ctl_SetListStore; without one list rows show nothing. Item indexes
// count the row's items; -1 means the row's active item.
struct ListStoreOps {
  // The option list of an item (shared with the store; not freed), or null.
  OptionList* (*itemOptions)(HWND page, const ControlRow* row, std::int32_t item);
  // The index of the row's active item. 1 when known.
  int (*activeItem)(HWND page, const ControlRow* row, std::int32_t* item);
  int (*itemState)(HWND page, const ControlRow* row, std::int32_t item, std::int16_t* state);
  // The item's current option index (-1 when its value is none of them).
  int (*itemCurrentOption)(HWND page, const ControlRow* row, std::int32_t item, std::int32_t* option);
  // The state (conflict kind) of option n of an item.
  int (*optionState)(HWND page, const ControlRow* row, std::int32_t item, std::int32_t option,
                     std::int16_t* state);
  // Recomputes the states of the active item's options; 1 when all were.
  int (*loadOptionStates)(CallContext* context, const ControlRow* row);
};

}  // namespace tarnui

// The list rows are registered as the default handlers of their kinds
// (ctl_RegisterKindHandlers) only once a list store is installed: without
// one they could show nothing.
void ctl_SetListStore(const tarnui::ListStoreOps* ops);
const tarnui::ListStoreOps* ctl_GetListStore();
// The table over the item store (tarn_uilistkit, which links the store).
const tarnui::ListStoreOps* ctl_ItemStoreListOps();

std::int32_t ctl_ComboProc(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           const tarnui::ControlRow* row, const void* extra);
std::int32_t ctl_ListProc(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          const tarnui::ControlRow* row, const void* extra);
std::int32_t ctl_ListBoxProc(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const tarnui::ControlRow* row, const tarnui::ListFormat* format, int controlIndex);

int ctl_FillList(tarnui::CallContext* context, const tarnui::ControlRow* row, const tarnui::ListFormat* format,
                 int controlIndex, std::int32_t refill, std::int32_t emptyFontList);
int ctl_LoadListOptionStates(tarnui::CallContext* context, const tarnui::ControlRow* row);
int ctl_SetListItemIcon(tarnui::CallContext* context, const tarnui::ControlRow* row, const tarnui::ListFormat* format,
                        int controlIndex, std::int32_t item, std::int32_t entry, LRESULT position);
int ctl_ValidateComboEdit(tarnui::CallContext* context, UINT message, const tarnui::ControlRow* row,
                          const tarnui::ListFormat* format, int controlIndex);

// Owner drawing. ctl_DrawListItem paints one entry with the system colours
// and, with a format, its mark and text; 1 drawn, 0 nothing to draw.
// What drawing an entry paints: the background and text colours, the
// filled rectangle, the mark (one of the kIcon* IDs, 0 none) or colour
// swatch, and where the text starts. Pure, so the look can be checked
// without a screen.
struct ListItemPaint {
  COLORREF background = 0;
  COLORREF foreground = 0;
  RECT fill{};
  UINT mark = 0;
  POINT markAt{};
  bool swatch = false;
  COLORREF swatchColour = 0;
  RECT swatchRect{};
  bool hasText = false;
  POINT textAt{};
  bool entryIcon = false;  // the row's entry icon function names an icon
  POINT entryIconAt{};
};
// 1 with *out set, 0 when there is nothing to draw.
int ctl_PlanListItem(HDC dc, const tarnui::ListFormat* format, const DRAWITEMSTRUCT* item, int controlIndex,
                     ULONG_PTR itemData, ListItemPaint* out);
int ctl_DrawListItem(tarnui::CallContext* context, const tarnui::ControlRow* row, const tarnui::ListFormat* format,
                     const DRAWITEMSTRUCT* item, int controlIndex, tarnui::ListTextFunction textFunction,
                     LPCWSTR text, ULONG_PTR itemData);
int ctl_DrawListItemDefault(tarnui::CallContext* context, const DRAWITEMSTRUCT* item, const tarnui::ControlRow* row,
                            const tarnui::ListFormat* format, int controlIndex,
                            tarnui::ListTextFunction textFunction);
// Entry icons: the icon the row's entry icon function names for the
// entry's option, loaded from the resource file and drawn at (x, y); 1 when
// drawn.
int ctl_DrawEntryIcon(tarnui::CallContext* context, const tarnui::ControlRow* row, const tarnui::ListFormat* format,
                      HWND control, UINT itemId, int controlIndex, HDC dc, int x, int y);
// DrawIcon, with the icon mirrored first on a right-to-left device context
// so that its picture keeps its orientation; 0 for a null icon.
int ctl_DrawIconForLayout(HDC dc, int x, int y, HICON icon);
// A new icon with the picture of a 32 x 32 icon (one-bit mask) turned left
// to right within the columns it uses; null for other icons.
HICON ctl_MirrorIcon(HICON icon);
// The owner-draw item height of every list control: 15 pixels at 96 dpi, scaled.
int ctl_GetListItemHeight(HWND page, int controlId);

// Texts and look-ups.
// 1, 0 for a null out pointer or no memory. *out is null when the text has
// no carriage return, else a GlobalAlloc copy cut at the last one.
int ctl_CutAtCarriageReturn(LPCWSTR text, WCHAR** out);
std::int32_t ctl_FindOptionByText(tarnui::CallContext* context, const tarnui::ControlRow* row, LPCWSTR text,
                                  std::int32_t index);
std::int32_t ctl_FindItemByEntryText(HWND page, tarnui::CallContext* context, const tarnui::ControlRow* row,
                                     const tarnui::ListFormat* format, LPCWSTR text);
tarnui::OptionEntry* ctl_GetListEntry(tarnui::CallContext* context, const tarnui::ControlRow* row,
                                      const tarnui::ListFormat* format, std::int32_t item, std::int32_t entry);
int ctl_GetEntryColour(tarnui::CallContext* context, const tarnui::ControlRow* row, std::int32_t item,
                       std::int32_t entry, COLORREF* rgb);
