// The favourites combo of the main page: the sheet's list of favourites
// (built from the per-user store when the page is created, pruned after a
// driver update), the combo that shows it with each preset's picture, and
// applying the chosen favourite to the sheet's settings.
//
// A favourite is applied on a copy of the settings: only when the same
// validation the Apply button runs accepts the result do the settings
// change. The paper margins stored with a favourite wait for the sheet's
// Apply, so a cancelled sheet leaves the margin stores as they were.
//
// Sheet thread only.
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"
#include "tarnplat/wingdi.h"
#include "tarnui/favorites_state.h"
#include "tarnui/page_tables.h"

struct DddContext;

namespace tarnui {

// Strings of the favourites combo.
inline constexpr UINT kIdsFavoriteCaption = 265;
inline constexpr UINT kIdsFavoriteModified = 4715;  // the mark before a modified favourite's name
// The two messages quote the favourites term (kIdsFavoriteTerm of the save
// dialog's strings).
inline constexpr UINT kIdsFavoriteStoreChanged = 4718;  // (term, name, warning, name), OK/Cancel
inline constexpr UINT kIdsPresetChanged = 4719;         // (term, name, warning)

// Favourite number 1 is the one selected after restore defaults or when the
// stored position is out of range.
inline constexpr DWORD kFirstFavorite = 1;
// The tooltip flags of the combo (the tool is the combo window, subclassed).
inline constexpr UINT kComboTipFlags = TTF_IDISHWND | TTF_SUBCLASS;
// The combo's edit-field text is cut to this many ANSI bytes.
inline constexpr int kFavoriteShownBytes = 32;
// "SelPosition" holds one byte, "DriverVersion" two.
inline constexpr const char16_t* kFavoriteDriverVersion = u"DriverVersion";

// Settings and model data the margins of a favourite need.
inline constexpr std::uint16_t kFidOrientationSetting = 7;
inline constexpr int kModelRegistryPathSection = 0;  // ddd_GetRegistryPath: the model's machine key

// The notification flags of FavoritesState::dropFlags.
inline constexpr int kDropSkipNext = 0;
inline constexpr int kDropCancelled = 1;
inline constexpr int kDropOpen = 2;

}  // namespace tarnui

std::int32_t fav_FavoriteComboHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const tarnui::ControlRow* row, const void* extra);
std::int32_t fav_SaveButtonHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const tarnui::ControlRow* row, const void* extra);
std::int32_t fav_EditButtonHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const tarnui::ControlRow* row, const void* extra);

// The sheet's favourites state as the page reaches it, or null.
tarnui::FavoritesState* fav_StateOf(HWND page);

// Builds the state's entry list at page creation: first use creates the
// presets, a newer driver prunes the order list. 1 when the list was built.
int fav_InitFavoriteList(tarnui::CallContext* context, tarnui::FavoritesState* state);
// After a driver update: drops presets the model no longer offers from
// *order (replaced by a new array of `capacity` entries, delete[]), moving
// the selection (442 and "SelPosition") with the list. 1 done.
int fav_PruneFavoriteIndex(HANDLE printer, DddContext* model, void* devmode, void* printerData,
                           tarnui::FavoritesState* state, int capacity, WORD** order);
// Creates missing presets, writes the order list and "DriverVersion".
int fav_StoreDriverVersion(void* devmode, void* printerData, DddContext* model, HANDLE printer, WORD* order,
                           int capacity);
// 1 when the printer offers preset `preset` (its option number of the
// preset setting): no record of the option rules it out with the printer's
// options as they are (one that needs an option no longer installed); 0
// when it is ruled out or cannot be judged.
int fav_PresetOffered(HANDLE printer, DddContext* model, void* devmode, void* printerData, WORD preset);
// Fills the state's entry list from the order list (up to its first 0),
// leaving out the presets the printer does not offer (fav_PresetOffered).
// 1 when every listed favourite was handled.
int fav_BuildFavoriteList(void* devmode, void* printerData, DddContext* model, HANDLE printer, const WORD* order,
                          tarnui::FavoritesState* state);
// The option number (1 .. count-1) of the preset named exactly `name`.
int fav_FindPresetNumber(DddContext* model, LPCWSTR name, WORD* number);
// The picture the model gives preset `preset` (an option of the presets'
// pseudo setting), as an icon with its palette (either may stay null); 1
// with a picture, 0 without one.
int fav_CreatePresetIcon(HWND page, WORD preset, HICON* icon, HPALETTE* palette);
// Refills the combo from the entry list and selects the stored position.
int fav_FillFavoriteCombo(tarnui::CallContext* context, HWND page, UINT message, tarnui::FavoritesState* state);
// Selects favourite number 1 (setting 442 follows); 1 when there is one.
int fav_SelectFirstFavorite(HWND page, void* devmode, void* printerData, tarnui::FavoritesState* state,
                            int comboId, std::int32_t modified, BYTE* position);
// Applies the combo's selected favourite (`row` the combo's row, reported
// as the row of the change); 1 when applied.
int fav_ApplyFavorite(tarnui::CallContext* context, HWND page, tarnui::FavoritesState* state,
                      const tarnui::ControlRow* row);
// Owner draw of one combo entry: the preset's picture and the name, marked
// when the settings no longer equal it.
int fav_DrawFavoriteItem(tarnui::CallContext* context, HWND page, const DRAWITEMSTRUCT* item,
                         const tarnui::ControlRow* row);
// At the sheet's Apply: puts the paper margins of the favourite chosen
// since (FavoritesState::marginsPending) into the store setting 463 names.
// 1 stored; 0 when there is nothing to store or a step fails.
int fav_StoreFavoriteMargins(HWND page, tarnui::FavoritesState* state);
int fav_UpdateComboTooltip(HWND page, int comboId, LPCWSTR text);
