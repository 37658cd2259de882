// Display units and the property sheet's state: conversions between the
// stored and the shown form of numbers, the sheet's unit flags, and the
// sheet state behind a page window.
#pragma once

#include <cstdint>

#include "tarnmodel/ddd_caps.h"
#include "tarnplat/windows.h"
#include "tarnui/sheet_host.h"

struct DddContext;

namespace tarnui {

struct SheetTables;
struct SubclassRecord;

// A property sheet's state, one per sheet, behind the sessions of all its
// pages (the first field of the record behind each page window).
struct SheetState {
  ModelFeatureBits flags;
  std::int16_t unit = -1;           // pending unit: 0 mm, 1 inch; -1 not read yet
  std::int16_t committedUnit = -1;  // the unit the pages last showed
  LPCWSTR printerName = nullptr;    // owned by whoever made the state (ui_CreateSheet: a copy)
  HANDLE printer = nullptr;
  DddContext* model = nullptr;
  std::int32_t permission = 0;  // 1: the user may change settings
  DWORD sheetKind = 0;          // kSheetDocument or kSheetDevice
  // The host's function table, its handle and the first page handle, for
  // reporting the sheet's result.
  LONG_PTR(CALLBACK* hostCallback)(HANDLE, UINT, LPARAM, LPARAM) = nullptr;
  HANDLE hostHandle = nullptr;
  LPARAM firstPage = 0;
  std::int32_t resultReported = 0;
  // The first page of an apply or reset round did the sheet-wide work; a
  // reset sets it too, so it says nothing about whether anything was applied.
  std::int32_t applyDone = 0;
  // The user confirmed the sheet (OK or Apply): only then does the sheet's
  // close keep its settings (favourite 2). A cancelled sheet writes nothing.
  std::int32_t applied = 0;
  std::int32_t killActiveSkip = 0;
  std::int32_t skipValidation = 0;
  std::int32_t currentPageClass = -1;
  HWND tooltips[2] = {};      // [0] sheet pages, [1] the other page kinds
  std::int32_t nextTitle = 0;  // model title number for the next dialog opened
  WCHAR** warnings = nullptr;  // up to two queued texts (uiu_WarningList*)
  SheetTables* tables = nullptr;
  WCHAR helpPath[262] = {};
  WCHAR userText[128] = {};
  std::uint16_t savedItemValue = 0;
  WCHAR* portName = nullptr;
  WCHAR** titleTable = nullptr;
  void* iconPanelTips = nullptr;
  void* favorites = nullptr;
  void* hotspots = nullptr;
  std::int32_t comComponentAvailable = 0;
  SubclassRecord* subclassRecords = nullptr;  // of subclassed picture controls
  // The window procedure the picture controls had before they were
  // subclassed (they are all statics and share it), and the colour sample
  // of the page showing it.
  LRESULT(CALLBACK* picturePreviousProc)(HWND, UINT, WPARAM, LPARAM) = nullptr;
  void* colourSample = nullptr;
  std::int32_t changeInProgress = 0;  // a value change is running (no re-entry through nested loops)
  // Set when the property sheet is made: the sheet flags (kSheetFlag*
  // bits of tarnui/property_sheets.h; 0x10 asks ui_ClassifySheetHost for
  // the host window's title), the document monitor's presence, the model's
  // per-user registry path and the host's handles of the added pages.
  WORD sheetFlags = 0;
  std::int32_t documentMonitor = 0;
  WCHAR* modelRegistryPath = nullptr;  // owned (GlobalAlloc)
  LPARAM* hostPages = nullptr;         // owned (GlobalAlloc)
  std::int32_t hostPageCount = 0;
};

// Sheet kinds (SheetState::sheetKind).
inline constexpr DWORD kSheetDocument = 1;
inline constexpr DWORD kSheetDevice = 2;

// Directions of uiu_ConvertDisplayValue.
inline constexpr int kShownToStored = 1;
inline constexpr int kStoredToShown = 2;

// Model feature bits read through the sheet.
inline constexpr DWORD kFeatureUnitChoice = 0xFFFF0000u + 34;  // the user may choose inch units
inline constexpr DWORD kFeatureRoundRanges = 0xFFFF0000u + 35; // range hints rounded to tens
inline constexpr DWORD kSheetFlagMeasureSystem = 0x800000;     // the locale's measure system decides the unit
inline constexpr DWORD kSheetFlagFeatureLevel = 0x8000000;     // feature level 1 or 2
inline constexpr DWORD kFeatureLevelTwo = 0xFFFF0000u + 38;     // ... and it is 2
inline constexpr DWORD kFeatureFinisherModeThree = 0xFFFF0000u + 47;  // the model's finisher mode is 3

// The finisher option (a byte): 3 and 4 give finisher mode 2.
inline constexpr std::uint16_t kFidFinisherKind = 4359;

// Resource string of the decimal sign (its first character).
inline constexpr UINT kIdsDecimalSign = 9241;

// Format flags of uiu_FormatFixedPoint.
inline constexpr DWORD kFormatFixedPoint = 0x40;   // required: the value has decimals
inline constexpr DWORD kFormatDropZeroFraction = 0x100;  // "12" instead of "12.00"

}  // namespace tarnui

// 1 when the ID has a special scale (the value is converted), else the value
// is copied and 0 returned; 0 for a null pointer. The value is read as a
// 32-bit integer for IDs 392-403 and 1856, else as a signed 16-bit one.
int uiu_ConvertDisplayValue(int direction, std::uint16_t id, std::uint16_t valueType, const void* value,
                            std::int32_t* out);
// 0.1 mm to 0.01 inch; clamped to -19..19 for IDs 268, 269 and 324.
std::int32_t uiu_StoredToDisplay(std::int32_t value, std::uint16_t id);
std::int32_t uiu_DisplayToStored(std::int32_t value);
// A new text (GlobalFree) of `value` / 10^decimals with the resource file's
// decimal sign; signed values keep their sign ("-0.5" for -5 with one
// decimal), others are read as unsigned. 1, or 0 (no text) unless format
// flag 0x40 is set or for decimals outside 1-9.
int uiu_FormatFixedPoint(WCHAR** out, int decimals, bool isSigned, DWORD formatFlags, std::int32_t value);
// With decimals: uiu_FormatFixedPoint with flag 0x40; without: a
// 24-character text of the value as its value type gives it. 1/0.
int uiu_FormatItemValue(WCHAR** out, int decimals, bool isSigned, std::uint16_t valueType, std::int32_t value);
// flags[0]: inch units in use; flags[1]: ranges rounded to tens. False for
// null arguments or when the sheet's unit cannot be read.
bool uiu_GetUnitFlags(const tarnui::SheetState* sheet, std::int32_t flags[2]);
int uiu_TestSheetFlag(const tarnui::SheetState* sheet, DWORD flag);
// The sheet's feature level: 0 without the level flag, else 1, or 2 with
// the second-level feature bit. 1 when read.
int uiu_GetFeatureLevel(const tarnui::SheetState* sheet, int* level);
// The finisher mode the pages are laid out for: 3 when the model says so,
// else 2 when the finisher option holds 3 or 4, 1 for any other value; 0
// for a zero flag, a missing argument or a setting that cannot be read.
int uiu_GetModeFromItem4359(int flag, void* devmode, void* printerData, const tarnui::SheetState* sheet);

// The model's colour kind as the pages use it: 2 for colour class 1, 1 for
// any other class, 0xFFFF when the model does not say.
std::uint16_t uiu_GetColorKind(DddContext* model);
// 1 when the model's colour kind is 2 or the colour-mode setting (0x010E)
// holds 1, else 2; 0xFFFF when either cannot be read.
std::uint16_t uiu_GetColorModeState(void* devmode, DddContext* model);

// Sheet state accessors.
int pg_GetUnit(const tarnui::SheetState* sheet, std::int16_t* out);
// The unit from the user's measure system when the sheet allows it, else mm.
int pg_LoadMeasureSystem(tarnui::SheetState* sheet);
int pg_LoadSheetFlags(tarnui::SheetState* sheet, DddContext* model);

// The sheet state of a page window: the first field of the session record
// behind it (DWLP_USER); null when the window has none. Any dialog keeps
// something in DWLP_USER (a sheet frame its own record), so only records
// that were announced as sessions are read.
tarnui::SheetState* pg_GetSheetState(HWND window);
// Announces (live) or withdraws a session record.
void pg_SetSessionRecordLive(const void* record, bool live);
bool pg_IsSessionRecord(const void* record);

// Where a sheet was opened from: ui_ClassifySheetHost (tarnui/sheet_host.h).
