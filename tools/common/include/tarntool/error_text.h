// What the Windows (and Winsock) errors a tool meets most often mean, in the
// words every tool's messages use.
#pragma once

#include <string>

#include "tarnplat/windows.h"

namespace tarntool {

// The error's meaning in words, or null for an error without words here
// (the caller then shows its number alone).
const char* ErrorMeaning(DWORD error);

// "meaning (error N)", or "error N" for an error without words.
std::string ErrorWords(DWORD error);

// "WHAT: meaning (error N)" for an error with words, "WHAT (error N)" for
// one without, "WHAT" for none (0): how every tool names a failed call.
std::string WithErrorWords(const std::string& what, DWORD error);

}  // namespace tarntool
