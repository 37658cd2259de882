// Which installed families stand in for a font that is not installed, in
// the order the system's font configuration (fontconfig) gives them: the
// family's metric twins and aliases (Arial: Liberation Sans, Arimo, ...),
// then the generic family of its kind (serif, sans-serif, monospace; an
// unknown family counts as sans-serif), as every program on the machine
// sees them.
#pragma once

#include <string>
#include <vector>

#include "tarnplat/windows.h"
#include "tarnplat/wingdi.h"

namespace tarn::gdi {

// The families fontconfig's rules put in place of `face` (empty: no family
// named), best first; `pitchAndFamily` (a LOGFONT's) adds its generic
// family after the named one. Empty when the configuration cannot be read.
std::vector<std::u16string> SubstituteFamilies(const WCHAR* face, BYTE pitchAndFamily);

}  // namespace tarn::gdi
