// The paper margin page of the paper-options sheet (page class 28, template
// 2440): the four margins of every paper its list offers, edited in a
// working copy that is checked against the paper's size at every change and
// written at apply into the per-user or the per-printer margin store.
//
// Margins are in 0.1 mm, in page order {left, top, right, bottom}.
//
// Sheet thread only.
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"
#include "tarnui/page_tables.h"

struct DddContext;

namespace tarnui {

// One paper's margins.
struct MarginPaper {
  WORD code = 0;
  LONG margins[4] = {};
};

// What the page keeps from its initialisation to its apply or cancel.
struct MarginPageState {
  std::int32_t resetAll = 0;  // the defaults button was pressed
  LONG minimum[4] = {};
  LONG maximum[4] = {};
  LONG defaults[4] = {};
  LONG zero[4] = {};
  DWORD modelCount = 0;
  MarginPaper* model = nullptr;  // the model's own margins (GlobalAlloc)
  DWORD workCount = 0;
  MarginPaper* work = nullptr;   // one entry per offered paper (GlobalAlloc)
  WCHAR* modelPath = nullptr;    // the model's machine registry path (model reader buffer)
};

// Which list mrg_FindCurrentPaperIndex and mrg_ShowPaperMarginSide read.
inline constexpr int kMarginModelList = 0;
inline constexpr int kMarginWorkList = 1;
// mrg_SetPageMarginSettings: every side.
inline constexpr int kAllMarginSides = 4;

// Results of mrg_ValidateMarginEdit and mrg_StepMarginSpin beyond 1 and 0.
inline constexpr int kMarginEditDoesNotFit = -1;
inline constexpr int kMarginEditOutOfRange = -2;

extern const WndInfo kMarginPageEntry;

}  // namespace tarnui

// The model's own margins of every paper record for the orientation, in
// page order: a new GlobalAlloc array in *out and its length in *count.
// 1, or 0 when a record cannot be loaded or converted (nothing is kept).
int mrg_LoadModelMarginList(DddContext* model, int orientation, DWORD* count, tarnui::MarginPaper** out);
void mrg_FreeMarginPageState(tarnui::MarginPageState* state);
// The page's state (null before its initialisation or after its end).
tarnui::MarginPageState* mrg_GetMarginPageState(HWND page);

int mrg_LoadMarginPage(tarnui::CallContext* context, HWND page);
int mrg_FindCurrentPaperIndex(tarnui::CallContext* context, int which, const tarnui::MarginPageState* state,
                              DWORD* index);
int mrg_ShowPaperMarginSide(tarnui::CallContext* context, int which, std::uint16_t setting,
                            const tarnui::MarginPageState* state);
int mrg_StoreMarginSetting(tarnui::CallContext* context, std::uint16_t setting, tarnui::MarginPageState* state);
int mrg_SetPageMarginSettings(tarnui::CallContext* context, int side, const LONG margins[4]);
// A typed value (0.1 mm) for the row's side: 1 stored, -1 does not fit, -2
// out of range, 0 failure. Warnings are shown by the caller.
int mrg_ValidateMarginEdit(tarnui::CallContext* context, const tarnui::ControlRow* row, LONG value,
                           tarnui::MarginPageState* state);
void mrg_ShowMarginRangeWarning(tarnui::CallContext* context, std::uint16_t setting, std::int32_t divisor,
                                int decimals, std::int32_t minimum, std::int32_t maximum);
// Writes the working list into the store apply chooses; 1 done, 0 failed.
int mrg_ApplyMarginPage(tarnui::CallContext* context, HWND page, tarnui::MarginPageState* state);

// Row handlers (the framework's contract).
std::int32_t mrg_MarginPageHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const tarnui::ControlRow* row, const void* extra);
std::int32_t mrg_MarginPaperListHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const tarnui::ControlRow* row, const void* extra);
std::int32_t mrg_MarginUnitRadioHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const tarnui::ControlRow* row, const void* extra);
std::int32_t mrg_MarginEditHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const tarnui::ControlRow* row, const void* extra);
std::int32_t mrg_MarginSpinHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const tarnui::ControlRow* row, const void* extra);
std::int32_t mrg_MarginIconHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const tarnui::ControlRow* row, const void* extra);
std::int32_t mrg_MarginDefaultsHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const tarnui::ControlRow* row, const void* extra);
