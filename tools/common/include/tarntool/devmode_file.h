// DEVMODE files, as the tools read them: the bytes of one DEVMODE, its
// dmSize + dmDriverExtra bytes, as an application keeps them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarntool {

// How a DEVMODE file may be laid out.
enum class DevmodeFileFit {
  kExact,     // the file is the DEVMODE: dmSize + dmDriverExtra bytes, no more
  kAtLeast,   // the DEVMODE is the file's start; bytes beyond it are left out
};

// Reads the DEVMODE of the file at `path` (a Linux path) into *devmode.
// Empty when read, else what is wrong, naming the file: it cannot be read
// (and why), it holds no DEVMODE (shorter than a DEVMODE's fixed part, or a
// dmSize that no DEVMODE has), it is shorter than the DEVMODE it states, or
// (kExact) longer.
std::string ReadDevmodeFile(const std::string& path, DevmodeFileFit fit, std::vector<std::uint8_t>* devmode);

// An application's DEVMODE from the file at `path` (kAtLeast: no more than
// the sizes it states), with zeros after it up to a whole DEVMODEW; empty,
// with why in *failure, when it cannot be read.
std::vector<std::uint8_t> ReadApplicationDevmode(const std::string& path, std::string* failure);

}  // namespace tarntool
