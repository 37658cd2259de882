// Which loaded object (program or shared library) a module handle names, and
// the compiled resources that object carries.
//
// Resources compiled into a program or library (tarn_add_resources) travel
// in an ELF note: owner "TarnRes", type 0x52455300, the .res image as its
// descriptor. Notes are mapped with the object, so every copy of the platform
// in the process (each deliverable links its own) can find them from the
// module handle alone.
#pragma once

#include <cstddef>
#include <string>

#include "tarnplat/wintypes.h"

namespace tarnplat::detail {

inline constexpr char kResourceNoteName[] = "TarnRes";
inline constexpr unsigned kResourceNoteType = 0x52455300;

// The canonical Linux path of the object a module handle names (null: the
// main program); empty when the handle names no loaded file.
std::string ModuleObjectKey(HMODULE module);

// The resource note of the loaded object with canonical path `key`: its
// bytes (mapped as long as the object stays loaded), or null.
const BYTE* FindResourceNote(const std::string& key, std::size_t* size);

}  // namespace tarnplat::detail
