// Text helpers shared by the message builders of the constraint engine.
#pragma once

#include <string>

#include "tarnplat/windows.h"

namespace tarncst {

// A resource string of `module`; empty when it cannot be loaded.
std::u16string LoadResourceText(HMODULE module, UINT id);
// Copies `text` with its terminator; false when it does not fit `capacity`.
bool CopyText(const std::u16string& text, WCHAR* out, std::size_t capacity);
// A new heap copy (std::free); null when memory runs out.
WCHAR* DupText(const std::u16string& text);

}  // namespace tarncst
