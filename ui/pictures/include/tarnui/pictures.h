// Preview pictures: a picture control is painted as a list of bitmap layers,
// each drawn with magenta as its transparent colour, over a background (a
// snapshot of what lies behind the control, the button face or a pattern).
// The layers come from bitmap resources of the resource file or from DIBs
// of the model database; which ones a picture shows follows the current
// settings (colour mode, finishing, page layout, installed options).
//
// This header holds the picture types, the status codes of the bitmap
// callbacks, the resource and control numbers the pictures know and the
// pure look-ups (value to bitmap ID) that decide what is drawn. The
// drawing itself is in tarnui/picture_compose.h.
//
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarnplat/wingdi.h"
#include "tarnplat/windows.h"
#include "tarnplat/winuser.h"

struct DddContext;
struct DddConditionEntry;

namespace tarnui {

// One layer of a picture, in control client coordinates. A layer list is
// an array of them ended by an entry with a null bitmap (GlobalAlloc).
struct PictureLayer {
  HBITMAP bitmap;
  std::int32_t x;
  std::int32_t y;
};

// A bitmap callback: (resource module, page window, control ID, out layer
// list, in/out palette) -> picture status. The palette is made once per
// paint and shared by every layer of it; the caller deletes it.
using PictureBitmapFn = int (*)(HMODULE module, HWND page, std::int32_t controlId, PictureLayer** layers,
                                HPALETTE* palette);

// Statuses of the picture functions.
inline constexpr int kPicDone = 0;
inline constexpr int kPicBadArgument = 1;
inline constexpr int kPicNoMemory = 2;
inline constexpr int kPicSettingUnreadable = 3;
inline constexpr int kPicRecordUnreadable = 4;
inline constexpr int kPicNoResource = 5;
inline constexpr int kPicFailed = 6;

// Background modes of a picture row.
inline constexpr std::int32_t kBackgroundNone = 0;
inline constexpr std::int32_t kBackgroundSnapshot = 1;
inline constexpr std::int32_t kBackgroundButtonFace = 2;
inline constexpr std::int32_t kBackgroundPattern = 3;

// The row data of a picture row (control kind 14).
struct PictureRowData {
  PictureBitmapFn callback;      // null: the bitmap ID below
  std::int32_t bitmapId;         // 0: none
  WNDPROC procedure;             // replaces the picture's subclass procedure; null: none
  std::int32_t clickValue;       // 0: a click does nothing
  std::int32_t compose;          // 1: through a memory image with colour-key masks; 0 directly
  std::int32_t background;       // kBackground*
  std::int32_t snapshotFlag;     // passed on when the snapshot is taken again
};

// The transparent colour of every layer and the background colour that asks
// for the pattern fill (neither is a colour a picture shows).
inline constexpr COLORREF kPictureKeyColour = RGB(255, 0, 255);
inline constexpr COLORREF kPatternBackground = 0x808000;
inline constexpr COLORREF kSnapshotBackground = 0;

// A value look-up that found nothing.
inline constexpr std::int32_t kNoBitmap = -3;

// --- colour preview (control 1285) -------------------------------------------------
// The values the colour preview is chosen by.
struct ColourPreviewState {
  std::int32_t colourMode;      // setting 270
  std::int32_t colourClass;     // setting 271
  std::int32_t matchingTarget;  // setting 390
  std::int32_t method;          // setting 293
  bool modeListHasColour;       // the option list of 270 holds the value 2
};
// Bitmap IDs of the maps; 0 when the value has no entry.
std::int32_t prv_MonoPreviewBitmapId(std::int32_t colourClass);
std::int32_t prv_MatchingPreviewBitmapId(std::int32_t colourClass, std::int32_t matchingTarget);
std::int32_t prv_MethodPreviewBitmapId(std::int32_t method);
std::int32_t prv_AutoPreviewBitmapId(std::int32_t colourClass, std::int32_t matchingTarget);
// The preview's bitmap ID for the state; 0 for no picture.
std::int32_t prv_ColourPreviewBitmapId(const ColourPreviewState& state);

// --- preview icons (controls 1199, 1205, 1508, 1531) -----------------------------------
// 1199 and 1205 by the gutter edge (267) and the side setting (437); 1508
// and 1531 by settings 1291 and 322 (set: nonzero). The icon ID, 0 none.
std::int32_t prv_LayoutIconId(std::int32_t controlId, std::int32_t first, std::int32_t second);

// --- finishing picture ---------------------------------------------------------------------
struct FinishingState {
  std::int32_t layout;          // setting 321: 0 normal, 1 poster, 2 booklet
  std::int32_t pagesPerSheet;   // 295
  std::int32_t pageOrder;       // 264
  std::int32_t orderShift;      // 1337 (nonzero adds 1)
  std::int32_t posterTiles;     // 296
  std::int32_t posterOverlap;   // 1285 (nonzero: set)
  std::int32_t bookletSide;     // 322 (0 or 1)
  std::int32_t bookletCover;    // 446 (nonzero adds 2)
  std::int32_t bookletThird;    // 465 = 2 or 1328, as the sheet's features say
  std::int32_t orientation;     // 7
  std::int32_t side;            // 437
};
// Row n of the size table (0-36) for pages per sheet and order, -1 none.
std::int32_t prv_FinishingBitmapIdBySize(std::int32_t pagesPerSheet, std::int32_t pageOrder, std::int32_t shift);
// Row n of the fold table (0-7), -1 none.
std::int32_t prv_FinishingBitmapIdByFold(std::int32_t bookletSide, std::int32_t cover, std::int32_t third);
// The finishing picture's bitmap ID, 0 none.
std::int32_t prv_FinishingBitmapId(const FinishingState& state);
// The bitmap IDs of the finishing table.
inline constexpr std::int32_t kFinishingFirstId = 5410;
inline constexpr std::int32_t kFinishingLastId = 5645;

// --- page layout picture -------------------------------------------------------------------
struct LayoutSettings {
  std::int32_t orientation;  // 7
  std::int32_t copiesMode;   // 328
  std::int32_t sideLayout;   // 8 as the layout reads it
  std::int32_t fold;         // 342
  std::int32_t edgeMark;     // 343
  std::int32_t side;         // 437
  std::int32_t cover;        // 1329
  std::int32_t edgeKind;     // 445
};
inline constexpr std::int32_t kLayoutNone = -1;
struct LayoutState {
  std::int32_t s, f, b, d, w, a, e, g, h;  // s is kLayoutNone when unknown
};
LayoutState prv_LayoutStateFromSettings(const LayoutSettings& settings);
// The five keys of the eight tables; kLayoutNone for a key that is none.
void prv_LayoutKeys(const LayoutState& state, std::int32_t keys[5]);

// One entry of a layout table.
struct LayoutEntry {
  std::int32_t bitmapId;  // 0: nothing
  std::uint8_t x;
  std::uint8_t y;
  std::uint8_t source;
};
inline constexpr int kLayoutTableCount = 8;
inline constexpr int kLayoutMaxLayers = 8;
// The layers (bitmap ID and position) of a picture with these keys, in
// drawing order; returns how many were written (at most kLayoutMaxLayers).
int prv_CollectLayoutLayers(const std::int32_t keys[5], LayoutEntry out[kLayoutMaxLayers]);

// --- model illustration ----------------------------------------------------------------------
// The settings the conditions are judged on.
struct PictureSettingReader {
  void* devmode;
  void* printerData;
};
// Result of one condition.
inline constexpr int kConditionFalse = 0;
inline constexpr int kConditionTrue = 1;
inline constexpr int kConditionUnreadable = -1;  // the setting could not be read
// The condition's value list is loaded in place (hence not const).
int prv_EvalPictureCondition(DddContext* model, const PictureSettingReader& settings,
                             DddConditionEntry& condition);
// Which FunctionIDs a control's walk may evaluate (others count as false).
struct PictureConditionScope {
  bool optionsOnly;        // only 4097-4371 and 5123 (the options picture)
  bool finisherHidden;     // conditions on 4114 count as false
};
// 1 the record is drawn, 0 not, kConditionUnreadable a setting was unreadable.
int prv_PictureConditionsHold(DddContext* model, const PictureSettingReader& settings,
                              DddConditionEntry* conditions, std::size_t count,
                              const PictureConditionScope& scope);

}  // namespace tarnui
