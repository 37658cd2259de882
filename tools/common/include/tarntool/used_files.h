// What a run reads or keeps, that none of its outputs may take the place
// of: the files given to it, the platform's settings store, spool and driver
// folders, the program itself. Every tool checks its outputs against them
// before any work.
#pragma once

#include <string>
#include <vector>

namespace tarntool {

struct UsedFile {
  std::string path;  // a Linux path
  std::string what;  // what it is, as a refusal names it ("the JPEG (--jpeg)")
  bool folder = false;  // every file in the folder, at any depth, is used
};

// The files of the platform's data folder every run on it uses: the
// settings store (its database and SQLite's files beside it), the spool
// folder (the jobs' files) and the driver folder (the installed models and
// modules). Nothing is made or opened to find them.
std::vector<UsedFile> PlatformFiles();

// This program's own file.
UsedFile ThisProgram();

// Whether writing `output` would overwrite `used`: for a file, SameFile; for
// a folder, `output` lies in it (the folders compared by device and inode,
// symbolic links followed, also for a name no file has yet).
bool Overwrites(const std::string& output, const UsedFile& used);

// Empty when no output (each its path and its name, such as "the output" or
// "--save-devmode") overwrites a used file or an output before it, else
// "NAME PATH is WHAT": a wrong command line, refused before any work.
// Empty outputs and used files are skipped.
std::string OutputClash(const std::vector<UsedFile>& outputs, const std::vector<UsedFile>& used);

}  // namespace tarntool
