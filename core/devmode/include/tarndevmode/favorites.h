// Favourites: named sets of document settings a user saved for a printer,
// kept per user under the printer's per-user key, and the model's preset
// favourites created for every user.
//
//   Favorite                       "UserIndex"  REG_BINARY  order list: u16 numbers, a 0 ends it
//   Favorite\UserSel<nn>           "DEVMODE"    REG_BINARY  the DriverDevmode (5896 bytes as written)
//                                  "Name"       REG_SZ
//                                  "Comment"    REG_SZ
//                                  "Flag"       REG_DWORD   0 for a preset made from the model
//   Favorite\UserSel<nn>\PaperMargin  "Num"     REG_DWORD   number of margin values
//                                  "<code>"     REG_BINARY  16 bytes: the paper's margins, stored order
//
// <nn> is the favourite number with at least two digits; numbers start at 1.
// A stored DEVMODE may come from an older driver or another model; it is
// converted when read. Writers make the printer's PRNID when it has none.
// Answers are 1 success, 0 failure unless said.
#pragma once

#include <cstdint>

#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"

namespace tarndevmode {

inline constexpr const WCHAR* kFavoriteKey = u"Favorite";
inline constexpr const WCHAR* kFavoriteKeyFormat = u"Favorite\\UserSel%02u";
inline constexpr const WCHAR* kFavoriteMarginKeyFormat = u"Favorite\\UserSel%02u\\PaperMargin";
inline constexpr const WCHAR* kFavoriteIndexValue = u"UserIndex";
inline constexpr const WCHAR* kFavoriteDevmodeValue = u"DEVMODE";
inline constexpr const WCHAR* kFavoriteNameValue = u"Name";
inline constexpr const WCHAR* kFavoriteCommentValue = u"Comment";
inline constexpr const WCHAR* kFavoriteFlagValue = u"Flag";
inline constexpr const WCHAR* kFavoriteMarginCountValue = u"Num";

// Flag of a preset favourite made from the model; any other value is the
// caller's.
inline constexpr DWORD kPresetFavoriteFlag = 0;

// Pseudo setting whose options 1 .. c-1 are the model's preset favourites
// ("name CR comment", the value the ID of a preset record of kind 21);
// option c stands for the user's own favourites.
inline constexpr std::uint16_t kFidPresetFavorites = 0x9018;
// Longest preset name and comment taken from an option text, in characters.
inline constexpr DWORD kPresetNameChars = 39;
inline constexpr DWORD kPresetCommentChars = 259;

// Characters of a margin value name read by pd_ReadMarginValueAt, NUL included.
inline constexpr DWORD kMarginValueNameChars = 256;

}  // namespace tarndevmode

// Writes the parts that are given, in the order DEVMODE (5896 bytes), name,
// comment, flag; the first failing write answers 0 (earlier parts stay).
int pd_WriteFavorite(HANDLE printer, DddContext* ctx, WORD n, const void* devmode, LPCWSTR name, LPCWSTR comment,
                     const DWORD* flag);

// Reads the parts asked for (null outputs are not read). The DEVMODE is
// converted into devmodeOut from the stored bytes, only as many as were
// stored. A stored DEVMODE that names another model than currentDevmode's
// must be a preset (flag 0): the current model's presets are then made anew
// in a fresh order list of listCapacity entries, and devmodeOut holds the
// conversion (the current model's defaults). Name and comment are cut to
// their capacities (characters, NUL included). An absent or unreadable part
// answers 0.
int pd_ReadFavorite(HANDLE printer, DddContext* ctx, void* currentDevmode, void* printerData, WORD n,
                    void* devmodeOut, WCHAR* nameOut, DWORD nameCapacity, WCHAR* commentOut, DWORD commentCapacity,
                    DWORD* flagOut, int listCapacity);

// "UserIndex" := count entries of the list; a null list writes nothing and
// answers 1; a negative count answers 0.
int pd_WriteFavoriteIndex(HANDLE printer, DddContext* ctx, const WORD* list, int count);
// Reads at most `capacity` entries of "UserIndex" into the buffer (entries
// past the stored ones are left as they are). 1 when read or when no buffer
// is given; 0 when absent or unreadable.
int pd_ReadFavoriteIndex(HANDLE printer, DddContext* ctx, WORD* buffer, int capacity);

// The smallest number 1..capacity that none of the list's entries (up to
// capacity entries or the first 0) holds; -1 when every number is used or
// the list is null.
int pd_FindFreeFavoriteIndex(const WORD* list, int capacity);
// The first number of the list (up to its first 0, at most capacity
// entries) whose favourite has exactly this name (case-sensitive) and flag;
// -1 when none.
int pd_FindFavoriteByName(HANDLE printer, DddContext* ctx, void* currentDevmode, const WORD* list, int capacity,
                          LPCWSTR name, DWORD flag);
// Creates or refreshes the model's preset favourites on the model's default
// settings (a preset keeps the number of the flag-0 favourite of its name,
// else takes the smallest free number, appended to the list) and writes the
// order list with `capacity` entries. Any failure answers 0 without writing
// the order list.
int pd_CreatePresetFavorites(HANDLE printer, DddContext* ctx, LPCWSTR deviceName, WORD* list, int capacity);

// --- paper margins of a favourite -------------------------------------------------------
// Writes oriented margins (orientation 1 or 2) in the stored order as value
// `valueName` (16 bytes).
int pd_WriteFavoriteMargin(HANDLE printer, DddContext* ctx, WORD n, int orientation, LPCWSTR valueName,
                           const LONG margins[4]);
int pd_WriteFavoriteMarginCount(HANDLE printer, DddContext* ctx, WORD n, DWORD count);
// "Num", or 0 when absent or unreadable.
DWORD pd_ReadFavoriteMarginCount(HANDLE printer, DddContext* ctx, WORD n);
int pd_DeleteFavoriteMargins(HANDLE printer, DddContext* ctx, WORD n);
// Opens, else creates, the margin key of favourite n; the caller closes it.
int pd_OpenFavoriteMarginKey(HANDLE printer, DddContext* ctx, HKEY* out, WORD n);
// The index-th value of an open margin key (enumeration order) and its name;
// only a value of exactly 16 bytes is margins. Converted to the oriented order.
int pd_ReadMarginValueAt(HANDLE printer, HKEY key, DWORD index, int orientation,
                         WCHAR valueName[tarndevmode::kMarginValueNameChars], LONG margins[4]);
int pd_ReadMarginValue(HANDLE printer, HKEY key, LPCWSTR valueName, int orientation, LONG margins[4]);
// Stores for favourite n the margins in effect (per user or from the
// printer's list) of every paper of the model that differ from the default,
// then "Num"; the old margin values are deleted first.
int pd_SaveFavoriteMargins(HANDLE printer, DddContext* ctx, bool perUser, WORD n, int orientation);
