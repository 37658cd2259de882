// A small reader of INI files for the driver's control files: every value of
// one key in one section, in file order (a key may occur many times).
#pragma once

#include <string>
#include <vector>

#include "tarnplat/windows.h"

namespace tarncore {

// False when the file cannot be read. Section and key names compare without
// regard to case; blanks around names and values are dropped, and a value in
// matching quotes loses them. Lines starting with ';' are comments. The file
// is UTF-16 with its byte-order mark, UTF-8 with its mark, or ANSI.
bool ReadIniValues(LPCWSTR path, const std::u16string& section, const std::u16string& key,
                   std::vector<std::u16string>* values);

}  // namespace tarncore
