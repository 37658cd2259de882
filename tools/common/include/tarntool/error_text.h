// What the Windows (and Winsock) errors a tool meets most often mean, in the
// words every tool's messages use.
#pragma once

#include "tarnplat/windows.h"

namespace tarntool {

// The error's meaning in words, or null for an error without words here
// (the caller then shows its number alone).
const char* ErrorMeaning(DWORD error);

}  // namespace tarntool
