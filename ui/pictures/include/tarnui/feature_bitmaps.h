// Feature illustrations: next to a feature's control a picture row shows
// one bitmap for the value the control holds now (not yet applied values
// included). Each picture row names one of the bitmap callbacks below,
// which looks the value up in a small value-to-bitmap map.
//
// Also the two modal dialogs of the main page that carry such pictures
// (page classes 53 and 54).
#pragma once

#include <cstdint>

#include "tarnui/page_tables.h"
#include "tarnui/pictures.h"

namespace tarnui {

// value -> bitmap ID
struct ValueBitmap {
  std::int32_t value;
  std::int32_t bitmapId;
};
// value -> bitmap ID for orientation 1, bitmap ID otherwise
struct OrientedValueBitmap {
  std::int32_t value;
  std::int32_t portraitId;
  std::int32_t otherId;
};

// A map and its size.
struct ValueBitmapMap {
  const ValueBitmap* entries;
  std::int32_t count;
};
struct OrientedValueBitmapMap {
  const OrientedValueBitmap* entries;
  std::int32_t count;
};

// The maps (tables of feature_bitmaps.cpp), for the callbacks and tests.
extern const ValueBitmapMap kSetting438MapFlagged;  // sheet flag kSheetFlagManualFeedAlt
extern const ValueBitmapMap kSetting438Map;
extern const ValueBitmapMap kColourModeMap;
extern const ValueBitmapMap kSetting271Map;
extern const ValueBitmapMap kSetting271MapAlt;
extern const ValueBitmapMap kMatchingMethodMap;
extern const ValueBitmapMap kSetting390Map;
extern const ValueBitmapMap kSetting291Map;
extern const ValueBitmapMap kSetting448Map;
extern const ValueBitmapMap kJobTypeMap;
extern const OrientedValueBitmapMap kDuplexMap;
extern const OrientedValueBitmapMap kStapleMap;
extern const OrientedValueBitmapMap kPunchMap;
extern const ValueBitmapMap kSetting1882Map;

// The sheet flag that picks the second map of setting 438.
inline constexpr DWORD kSheetFlagManualFeedAlt = 0x80000000u;
// The setting the row of picture 2235 must have active.
inline constexpr std::uint16_t kFidMatchingTarget = 390;

// Pure look-ups (values compared as 16-bit numbers); kNoBitmap when the
// value has no entry.
std::int32_t prv_FindValueBitmap(const ValueBitmapMap& map, std::int32_t value);
std::int32_t prv_FindOrientedValueBitmap(const OrientedValueBitmapMap& map, std::int32_t value,
                                         std::int32_t orientation);

// Dialogs 53 and 54: page classes, help contexts, rows and templates.
inline constexpr std::int32_t kPageClassDialog53 = 53;
inline constexpr std::int32_t kPageClassDialog54 = 54;
inline constexpr std::int32_t kHelpContextDialog53 = 43100;
inline constexpr std::int32_t kHelpContextDialog54 = 43200;
extern const PageControls kDialog53Controls;
extern const PageControls kDialog54Controls;
extern const WndInfo kDialog53Info;
extern const WndInfo kDialog54Info;
extern const PageTemplate kDialog53Template;
extern const PageTemplate kDialog54Template;

// Handlers of dialog 53's rows that belong to the document sheet's pages, a
// library above this one: the pages install them. A null handler (the
// start) leaves the row to its kind's default.
struct Dialog53Handlers {
  RowHandler sourceDialog = nullptr;  // 2832
  RowHandler trayDialog = nullptr;    // 1008
  RowHandler paperSize = nullptr;     // 1006: the paper-size combo
  RowHandler comboStates = nullptr;   // 1016: the paper-source combo
  RowHandler featureLevel = nullptr;  // 1004: opens the dialog of the feature level
};
void prv_SetDialog53Handlers(const Dialog53Handlers& handlers);

}  // namespace tarnui

// The bitmap ID for the current value of the page's row of `controlId`
// (kNoBitmap when there is none).
std::int32_t prv_MapRowValueToBitmap(HWND page, const tarnui::ValueBitmap* map, std::int32_t count,
                                     std::int32_t controlId);
std::int32_t prv_MapRowValueToBitmapByOrientation(HWND page, const tarnui::OrientedValueBitmap* map,
                                                  std::int32_t count, std::int32_t controlId);

// Bitmap callbacks of the feature picture rows.
int prv_Setting438Bitmap(HMODULE module, HWND page, std::int32_t controlId, tarnui::PictureLayer** layers,
                         HPALETTE* palette);
int prv_ColourModeBitmap(HMODULE, HWND, std::int32_t, tarnui::PictureLayer**, HPALETTE*);
int prv_Setting271Bitmap(HMODULE, HWND, std::int32_t, tarnui::PictureLayer**, HPALETTE*);
int prv_Setting271BitmapAlt(HMODULE, HWND, std::int32_t, tarnui::PictureLayer**, HPALETTE*);
int prv_MatchingMethodBitmap(HMODULE, HWND, std::int32_t, tarnui::PictureLayer**, HPALETTE*);
int prv_Setting390Bitmap(HMODULE, HWND, std::int32_t, tarnui::PictureLayer**, HPALETTE*);
int prv_Setting291Bitmap(HMODULE, HWND, std::int32_t, tarnui::PictureLayer**, HPALETTE*);
int prv_Setting448Bitmap(HMODULE, HWND, std::int32_t, tarnui::PictureLayer**, HPALETTE*);
int prv_JobTypeBitmap(HMODULE, HWND, std::int32_t, tarnui::PictureLayer**, HPALETTE*);
int prv_DuplexBitmap(HMODULE, HWND, std::int32_t, tarnui::PictureLayer**, HPALETTE*);
int prv_StapleBitmap(HMODULE, HWND, std::int32_t, tarnui::PictureLayer**, HPALETTE*);
int prv_PunchBitmap(HMODULE, HWND, std::int32_t, tarnui::PictureLayer**, HPALETTE*);
int prv_Setting1882Bitmap(HMODULE, HWND, std::int32_t, tarnui::PictureLayer**, HPALETTE*);
// The DIB the model links to section 40, as one layer.
int prv_ModelLinkPicture(HMODULE, HWND, std::int32_t, tarnui::PictureLayer**, HPALETTE*);

// Dialog procedures of dialogs 53 and 54 (modal dialogs of the framework).
INT_PTR CALLBACK dlg_Dialog53Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK dlg_Dialog54Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
