// The save-favourite dialog: a modal dialog of the framework (page kind 4)
// that saves the sheet's current settings as a new user favourite under a
// typed name and comment. Its rows work on the sheet's FavoritesState
// (tarnui/favorites_state.h), which the main page fills; the store work is
// fav_SaveFavorite's.
//
// Sheet thread only.
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"
#include "tarnui/favorites_state.h"
#include "tarnui/page_tables.h"

namespace tarnui {

// Page class (dialog index) and template.
inline constexpr std::int32_t kDialogSaveFavorite = 35;
inline constexpr int kIddSaveFavorite = 929;
inline constexpr std::int32_t kSaveFavoriteHelpContext = 92030;

// Controls.
inline constexpr int kIdcFavoriteName = 1698;  // drop-down combo: the user favourites' names
inline constexpr int kIdcFavoriteNameLabel = 1699;
inline constexpr int kIdcFavoriteComment = 1700;  // multi-line edit
inline constexpr int kIdcFavoriteCommentLabel = 1701;

// Resource strings: the fields' labels and the message of a full list (the
// favourites term and the message of a name another favourite bears are
// the store's, tarnui/favorites_state.h).
inline constexpr UINT kIdsFavoriteNameLabel = 4712;
inline constexpr UINT kIdsFavoriteCommentLabel = 4713;
inline constexpr UINT kIdsFavoriteListFull = 482;    // (term, maximum)

extern const WndInfo kSaveFavoriteEntry;
extern const PageTemplate kSaveFavoriteDialog;

}  // namespace tarnui

INT_PTR CALLBACK fav_SaveFavoriteDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// WM_INITDIALOG: the framework's, then the names of the user favourites in
// display order, the save name and the comment.
INT_PTR fav_SaveFavoriteOnInitDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                                     tarnui::DispatchFrame* frame);

// Row handlers of the name field, the comment field and OK.
std::int32_t fav_SaveNameComboHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const tarnui::ControlRow* row, const void* extra);
std::int32_t fav_SaveCommentEditHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const tarnui::ControlRow* row, const void* extra);
std::int32_t fav_SaveFavoriteOkHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const tarnui::ControlRow* row, const void* extra);

// 1 when a preset of the state's list bears exactly (case-sensitively) this name.
int fav_IsPresetName(const void* favoritesState, LPCWSTR name);
