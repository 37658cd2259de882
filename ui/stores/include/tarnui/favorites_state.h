// The favourites of an open sheet (FavoritesState with its FavoriteEntry
// list), the two lifetime hooks of the sheet, saving the sheet's settings as
// a new user favourite, and the checks of a favourite's name and comment.
//
// The store itself (order list, favourite keys, margins) is the driver
// core's (tarndevmode/favorites.h); this is what the pages keep of it.
// Favourite 1 is the model's first preset, the reference of the export
// file; favourite 2 the second preset, which holds the settings a sheet
// last applied.
#pragma once

#include <cstdint>
#include <string>

#include "tarncore/setting_ids.h"
#include "tarnplat/windows.h"

struct DddContext;

namespace tarnui {

struct KeyedList;
struct SheetState;

// Settings the favourites read or write.
inline constexpr std::uint16_t kFidDeviceName = tarncore::fid::kDeviceName;
inline constexpr std::uint16_t kFidPaperSize = tarncore::fid::kPaperSize;
inline constexpr std::uint16_t kFidPrivateVersion = 257;
inline constexpr std::uint16_t kFidDriverVersionSetting = 258;
inline constexpr std::uint16_t kFidUserMarginsInUse =
    tarncore::fid::kCustomMargins;                          // 1: the user's paper margins apply
inline constexpr std::uint16_t kFidSelectedFavorite = 442;  // byte: display position of the selection
inline constexpr std::uint16_t kFidStampName = tarncore::fid::kStampName;

inline constexpr WORD kReferenceFavorite = 1;
inline constexpr WORD kLastAppliedFavorite = 2;

// Favourites a user may keep beyond the model's presets, less one: the
// maximum is the preset setting's option count (presets + 1) plus this.
inline constexpr int kUserFavoriteRoom = 23;

// Text sizes in characters with the terminator, and the byte limits of the
// texts' ANSI forms.
inline constexpr int kSaveNameChars = 33;
inline constexpr int kEntryNameChars = 36;
inline constexpr int kFavoriteCommentChars = 256;
inline constexpr int kFavoriteNameBytes = 32;
inline constexpr int kFavoriteCommentBytes = 255;

inline constexpr int kMaxDeletedPositions = 24;

// Resource strings: the term the favourites' messages call a favourite by,
// and the message of a name that another favourite bears (term, name).
inline constexpr UINT kIdsFavoriteTerm = 4714;
inline constexpr UINT kIdsFavoriteNameTaken = 4717;

// Resource strings of the character classes the checks allow: digits,
// letters, blank and name punctuation, every double-byte character, and the
// further punctuation a comment may hold.
inline constexpr UINT kIdsCharsDigits = 9235;
inline constexpr UINT kIdsCharsLetters = 9220;
inline constexpr UINT kIdsCharsNamePunctuation = 9221;
inline constexpr UINT kIdsCharsDoubleByte = 9222;
inline constexpr UINT kIdsCharsCommentPunctuation = 9231;

// One favourite of the sheet's list.
struct FavoriteEntry {
  WCHAR name[kEntryNameChars];  // at most 32 characters used
  WCHAR* comment;               // owned (GlobalAlloc), may be null
  DWORD userFlag;               // 1 user favourite, 0 preset
  DWORD number;                 // the favourite's number in the store
  WORD picture;                 // preset: its option number; user: the option count
};

struct FavoritesState {
  void* treeSettings;  // the manager's shown favourite, only while it is open
  KeyedList* entries;  // of FavoriteEntry, by display position
  WCHAR saveName[kSaveNameChars];
  WCHAR comment[kFavoriteCommentChars];
  std::int32_t managerStart;
  std::int32_t modified;
  HWND tooltip;
  std::int32_t maxFavorites;
  std::int32_t dropFlags[3];
  // The manager's deletions, each as its line's position in the list as
  // the manager opened it (the selection is a position of that list).
  DWORD deleted[kMaxDeletedPositions];
  std::int32_t deletedCount;
  // The favourite whose stored paper margins the sheet's next Apply puts in
  // effect (chosen in the main page's combo); 0 none.
  DWORD marginsPending;
  // The main page's combo reported a selection change since the list was
  // last opened or a choice ended (so that ending the choice applies no
  // favourite a second time).
  std::int32_t pickApplied;
};

// What saving the sheet's settings as a new favourite came to.
enum class SaveResult {
  kSaved,
  kNameInvalid,   // empty or blanks only, or characters the check refuses
  kPresetName,    // a preset bears the name: nothing is saved
  kListFull,      // as many favourites as the maximum
  kStoreFailed,   // a store read or write failed (what was written stays)
};

// What reading the order list came to.
enum class OrderListRead {
  kAbsent,   // none stored: a first use
  kRead,     // stored and sound, as stored
  kRebuilt,  // stored but unsound: made again from the favourites that exist, and written
  kFailed,   // the store could not be read or written
};

// Holds the printer's favourites store against every other process and
// thread that numbers favourites or writes the order list, for the life of
// the object: a number chosen from the list and the list written back must
// not interleave with another writer's, or two favourites get one number.
class FavoriteStoreLock {
 public:
  FavoriteStoreLock();
  ~FavoriteStoreLock();
  FavoriteStoreLock(const FavoriteStoreLock&) = delete;
  FavoriteStoreLock& operator=(const FavoriteStoreLock&) = delete;
  // False when the store could not be taken (a writer that never lets go).
  bool held() const { return held_; }

 private:
  HANDLE mutex_ = nullptr;
  bool held_ = false;
};

}  // namespace tarnui

// Attaches a zeroed state to the sheet; 0 when memory runs out or no sheet.
int fav_CreateFavoritesState(tarnui::SheetState* sheet);
// A new list entry (GlobalAlloc, the comment copied; a null comment becomes
// an empty one), null when memory runs out; and its release.
tarnui::FavoriteEntry* fav_NewEntry(LPCWSTR name, LPCWSTR comment, DWORD userFlag, DWORD number, WORD picture);
void fav_FreeEntry(tarnui::FavoriteEntry* entry);
// Frees the entries, the list and the state, and detaches it.
void fav_DestroyFavoritesState(tarnui::SheetState* sheet);

// The sheet goes: when its settings were applied, they (and the margins in
// effect) are written into favourite 2 — but only while favourite 2 is the
// model's preset (stored flag 0). A user's own favourite under that number
// is never overwritten, and no favourite is made when there is none. The
// state is destroyed in every case. 1 when favourite 2 was written.
int fav_SaveSheetSettingsOnClose(tarnui::SheetState* sheet, void* devmode, void* printerData, int applied);

// The model's option count of the preset setting (presets + 1), 0 when the
// model has none or it cannot be read.
DWORD fav_GetPresetOptionCount(DddContext* model);
// The most favourites a printer of the model keeps.
int fav_GetMaxFavorites(DddContext* model);

// Name and comment checks on the ANSI form: the allowed characters and the
// byte limits. An empty name passes only with `allowEmpty`; a name of blanks
// only never does. 1 valid.
int fav_CheckName(LPCWSTR name, bool allowEmpty);
int fav_CheckComment(LPCWSTR comment);

// A user favourite named exactly (case-sensitively) like the state's save
// name leaves the order list (later numbers move up, the last slot becomes 0)
// and the entry list; its store key stays for the caller (*replaced, 0 when
// none), who removes it once the new favourite is stored under another
// number. 1 done (or nothing to replace), 0 when a preset bears the name.
int fav_ReplaceSameNamedFavorite(tarnui::FavoritesState* state, WORD* order, WORD* replaced = nullptr);

// Stores the settings as a new user favourite under the smallest free number
// with the save name and the state's comment: first in the order list, its
// margins as in effect (or none when the user's margins are not in use), a
// new entry at position 0; clears the modified flag and selects it (setting
// 442 := 0). 1 done, 0 when no number is free or a store write fails.
int fav_StoreNewFavorite(HANDLE printer, DddContext* model, tarnui::FavoritesState* state, WORD* order,
                         void* devmode, void* printerData);

// What the save dialog's OK does, without the dialog: the name check, the
// replacement of a same-named user favourite, the room check and the store.
tarnui::SaveResult fav_SaveFavorite(HANDLE printer, DddContext* model, tarnui::FavoritesState* state,
                                    void* devmode, void* printerData);

// The favourite of the state's list (presets included) named exactly
// (case-sensitively) `name`; null when none is.
const tarnui::FavoriteEntry* fav_FindEntryByName(const tarnui::FavoritesState* state, LPCWSTR name);
// Message 4717 for `name`, as the dialogs show it; empty when the resource
// file lacks it.
std::u16string fav_NameTakenText(LPCWSTR name);

// A text setting's characters (up to its NUL); false when it cannot be read
// or is no text.
bool fav_ReadTextSetting(std::uint16_t id, const void* devmode, void* printerData, std::u16string* out);

// The option number of the model's preset favourite named exactly `name`
// (the option text up to its last CR, cut as the store keeps a preset's
// name); 0 when no preset has the name.
WORD fav_PresetOptionNumber(DddContext* model, LPCWSTR name);

// Reads the order list into `order` (capacity entries, zeroed first). A
// list that cannot be used as it stands (another type than binary, an odd
// size, more entries than the maximum, a number out of range, a number
// twice, or no number of a favourite that exists) is
// made again from the favourites that exist: the model's presets first in
// the model's order, then the user's own by number. A list that leaves out
// favourites that exist (a preset the model offers, a user's own) keeps its
// order and gets them at its end, in the same order, so no favourite is
// hidden and no number in use is free in the list. Presets that are
// missing are made. A list made again or mended is written (kRebuilt).
// Call it holding the FavoriteStoreLock when the list is written
// afterwards.
tarnui::OrderListRead fav_ReadOrderList(HANDLE printer, DddContext* model, WORD* order, int capacity,
                                        LPCWSTR deviceName);

// The smallest number 1..capacity that the order list (a 0 ends it) does
// not hold and under which no favourite is stored (one kept aside, such as
// an import the manager has not listed yet, or one of another model); 0
// when there is none.
WORD fav_FindNewFavoriteNumber(HANDLE printer, DddContext* model, const WORD* order, int capacity);

// Fills the state's entry list from the order list as the main page does
// (presets made first when there is no order list); the maximum is set.
// 1 done, 0 when the store cannot be read.
int fav_LoadEntries(HANDLE printer, DddContext* model, tarnui::FavoritesState* state, void* devmode,
                    void* printerData, LPCWSTR deviceName);
