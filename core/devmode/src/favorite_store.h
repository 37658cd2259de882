// What the favourite operations share: the key of one favourite and its
// stored texts and flag read whole.
#pragma once

#include <string>

#include "tarndevmode/favorites.h"

namespace tarndevmode::favorite {

// Characters of a favourite's key path, NUL included: the margin key with a
// five-digit number.
inline constexpr DWORD kKeyChars = 48;

// "Favorite\UserSel<nn>", or its "PaperMargin" key.
void KeyPath(WORD n, bool margins, WCHAR out[kKeyChars]);

// The whole stored text (up to its first NUL, or all of it when it has none).
bool ReadText(HANDLE printer, DddContext* ctx, WORD n, LPCWSTR valueName, std::u16string* out);
// "Flag": exactly a DWORD.
bool ReadFlag(HANDLE printer, DddContext* ctx, WORD n, DWORD* flag);

}  // namespace tarndevmode::favorite
