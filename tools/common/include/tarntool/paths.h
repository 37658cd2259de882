// File names on a tool's command line, as the platform's calls take them.
#pragma once

#include <string>

namespace tarntool {

// A file named on the command line as a Windows path for the platform's
// calls: "C:\..." (any drive letter and colon) as given; anything else is a
// Linux path, relative ones taken from the current directory, as a user at
// a shell means them (a bare name must not land in the platform's own
// folders, where Windows calls would look for it).
std::u16string WindowsPathOfArgument(const char* arg);

}  // namespace tarntool
