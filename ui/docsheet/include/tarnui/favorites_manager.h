// The favourites manager: a modal dialog of the framework (page kind 4)
// opened by the main page's edit button. It lists every favourite of the
// queue in display order and lets the user reorder them, rename and
// re-comment user favourites, delete user favourites, look at a favourite's
// settings in the details tree, and export or import a favourite file.
//
// Deletions and imports are stored at once; names, comments and the order
// at OK. Cancel keeps the deletions and drops everything else, the stored
// copies of imported favourites included.
//
// Sheet thread only.
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"
#include "tarnui/favorites_state.h"
#include "tarnui/main_page.h"
#include "tarnui/page_tables.h"

namespace tarnui {

// The page class and template are the main page's kDialogFavoriteManager
// and kIddFavoriteManager; the help context:
inline constexpr std::int32_t kFavoritesManagerHelpContext = 93100;

// Controls.
inline constexpr int kIdcManagerList = 1707;  // owner-drawn list box
inline constexpr int kIdcManagerUp = 1710;
inline constexpr int kIdcManagerDown = 1709;
inline constexpr int kIdcManagerDelete = 1708;
inline constexpr int kIdcManagerName = 1705;
inline constexpr int kIdcManagerComment = 1702;
inline constexpr int kIdcManagerImport = 1715;
inline constexpr int kIdcManagerExport = 1716;
inline constexpr int kIdcManagerTree = 1759;
inline constexpr int kIdcManagerListLabel = 1706;
inline constexpr int kIdcManagerNameLabel = 1704;
inline constexpr int kIdcManagerCommentLabel = 1703;
inline constexpr int kIdcManagerTreeLabel = 1713;
inline constexpr int kIdcManagerNote = 1711;

// Resource strings: the file dialogs' filter (name, pattern), titles and
// default extension, the delete confirmation (term) and the import warning
// (term, name, first change).
inline constexpr UINT kIdsFavoriteFileFilterName = 4707;
inline constexpr UINT kIdsFavoriteFileFilterPattern = 4708;
inline constexpr UINT kIdsImportTitle = 4709;
inline constexpr UINT kIdsExportTitle = 4710;
inline constexpr UINT kIdsFavoriteFileExtension = 4711;
inline constexpr UINT kIdsConfirmDelete = 484;
inline constexpr UINT kIdsImportChanged = 4720;
// A refused import (path): a file of another model, any other refusal; an
// export that could not be written (path), and one whose favourite could
// not be put in a file (path).
inline constexpr UINT kIdsImportOtherModel = 4721;
inline constexpr UINT kIdsImportRefused = 4722;
inline constexpr UINT kIdsExportFailed = 4724;
inline constexpr UINT kIdsExportSettingsFailed = 4725;

// The setting that carries the export file's proposed name and then the
// chosen path, and the room of each (bytes with the terminator).
inline constexpr std::uint16_t kFidExportFile = 375;
inline constexpr std::int32_t kExportNameBytes = 66;
inline constexpr std::int32_t kExportPathChars = 128;
// The longest file name and folder the favourite file dialogs take.
inline constexpr std::int32_t kFavoriteFileNameChars = 128;
inline constexpr std::int32_t kFavoriteFolderBytes = 128;
// Characters a proposed export file name never holds.
inline constexpr const WCHAR* kFileNameForbiddenChars = u"\\/:,;*?\"<>|";

// One line of the manager's list (owned by the line).
struct FavoriteListItem {
  WCHAR name[kEntryNameChars];
  WCHAR* comment;  // GlobalAlloc, never null
  DWORD userFlag;
  DWORD number;
  WORD picture;
  // Stored by an import of this opening of the manager and not yet in the
  // order list: its store key goes again when the line does not stay.
  bool imported;
};

extern const WndInfo kFavoritesManagerEntry;
extern const PageTemplate kFavoritesManagerDialog;

// The selection the main page gets after OK or Cancel. `selected` is the
// display position it had when the manager opened, `deleted` the positions
// deleted in this opening, `entryNumbers` the entry list's favourite numbers
// after the deletions and `lineNumbers` the lines' numbers after OK.
// After OK: -1 when the selection cannot be placed (the press is refused).
std::int32_t SelectionAfterManagerOk(std::int32_t selected, const DWORD* deleted, std::int32_t deletedCount,
                                     const DWORD* entryNumbers, std::int32_t entryCount, const DWORD* lineNumbers,
                                     std::int32_t lineCount, bool keepWhenMissing);
// After Cancel; *changed tells whether the position moved or was deleted.
std::int32_t SelectionAfterManagerCancel(std::int32_t selected, const DWORD* deleted, std::int32_t deletedCount,
                                         const DWORD* entryNumbers, std::int32_t entryCount, bool* changed);

}  // namespace tarnui

INT_PTR CALLBACK fav_EditFavoritesDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Row handlers of the list, the move, delete, import and export buttons,
// the name and comment fields, OK and Cancel.
std::int32_t fav_ManagerListHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const tarnui::ControlRow* row, const void* extra);
std::int32_t fav_MoveUpHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const tarnui::ControlRow* row, const void* extra);
std::int32_t fav_MoveDownHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const tarnui::ControlRow* row, const void* extra);
std::int32_t fav_DeleteFavoriteHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const tarnui::ControlRow* row, const void* extra);
std::int32_t fav_ManagerNameEditHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const tarnui::ControlRow* row, const void* extra);
std::int32_t fav_ManagerCommentEditHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                           const tarnui::ControlRow* row, const void* extra);
std::int32_t fav_ImportButtonHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const tarnui::ControlRow* row, const void* extra);
std::int32_t fav_ExportButtonHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const tarnui::ControlRow* row, const void* extra);
std::int32_t fav_ManagerOkHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const tarnui::ControlRow* row, const void* extra);
std::int32_t fav_ManagerCancelHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const tarnui::ControlRow* row, const void* extra);

// The import file dialog's check of a chosen file: reads and stores it as a
// new user favourite and adds its line. 1 imported; 0 refused (nothing of
// it stays stored).
int fav_ImportFromFile(tarnui::CallContext* context, LPCWSTR path, std::uint16_t fileNameOffset,
                       std::uint16_t extensionOffset);
// Moves the selected line by `delta` (-1 up, +1 down). 1 moved.
int fav_MoveFavorite(HWND manager, int delta);
// Enables the controls for the selected line (or none).
void fav_UpdateManagerControls(HWND manager);
