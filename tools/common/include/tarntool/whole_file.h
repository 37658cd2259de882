// Files the tools write for the user (a saved DEVMODE, an installed module):
// there whole or not at all, even when the tool is killed on the way; and
// files the user gives them to read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarntool {

// What the tools' staged files carry between the final name and the
// writer's process id.
inline constexpr std::string_view kStagingMarker = ".new-";

// Who may read a file a tool writes: everyone the user's umask lets, or the
// user alone (a file of settings, which may hold PINs and passwords, as a
// user's part of the registry is the user's own).
enum class FileReaders { kAsUmaskLets, kOwnerOnly };

// Writes `size` bytes as the file `path` (a Linux path): into a file of this
// process's own beside it, renamed over `path` when written and flushed, so
// that `path` is either as it was or the whole new file. A device or a named
// pipe at `path` is written straight into, and a symbolic link is followed
// (the file it leads to is replaced, the link stays). Staged files of `path`
// left by tools that were killed are removed first. Empty when written, else
// why not (the file named, with the system's reason). With kOwnerOnly a new
// file is made 0600; a file replaced keeps the mode its owner gave it.
std::string WriteWholeFile(const std::string& path, const void* data, std::size_t size,
                           FileReaders readers = FileReaders::kAsUmaskLets);

// Empty when a whole file may be written at `path` (a Linux path) now, as
// WriteWholeFile would write it, else why not, in its words: checked before
// a tool does any work, so that a refused output costs nothing.
std::string CheckWritable(const std::string& path);

// Whether writing the file `output` would overwrite the file `input` (Linux
// paths): they name one file (its device and inode, symbolic links
// followed), or one name that no file has yet. A device or pipe named twice
// is no file to lose.
bool SameFile(const std::string& output, const std::string& input);

// Reads the whole file `path` (a Linux path) into *bytes. Empty when read,
// else why not: "cannot read PATH: " and the system's reason (a folder
// gives "Is a directory").
std::string ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes);

}  // namespace tarntool
