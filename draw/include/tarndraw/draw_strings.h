// Numbers of the resource-file strings the job stream shows to the user.
#pragma once

#include "tarnplat/windows.h"

namespace tarndraw {

inline constexpr UINT kIdsDirectoryNotCreated = 2;  // a folder of a form file's path cannot be made
inline constexpr UINT kIdsFormFileNotWritten = 4;   // the form file cannot be written
inline constexpr UINT kIdsTempFileNotWritten = 5;   // a temporary file cannot be written (%c: its drive)
inline constexpr UINT kIdsErrorTitle = 6;           // title of those messages
inline constexpr UINT kIdsFormFileExtension = 451;  // extension of form files (at most 3 characters)

// Longest texts taken from those strings, in characters.
inline constexpr int kMaxErrorTitle = 16;
inline constexpr int kMaxErrorText = 256;

}  // namespace tarndraw
