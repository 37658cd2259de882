// What a run reads or keeps, that none of its outputs may take the place
// of: the files given to it, the platform's settings store, spool, driver
// and trace folders, the files a printer simulator keeps, the program
// itself. Every tool checks its outputs against them before any work: by
// the file's identity (its device and inode), so that no second name of a
// kept file (a symbolic or a hard link) gets through either.
#pragma once

#include <string>
#include <vector>

namespace tarntool {

struct UsedFile {
  std::string path;  // a Linux path
  std::string what;  // what it is, as a refusal names it ("the JPEG (--jpeg)")
  bool folder = false;  // every file in the folder, at any depth, is used
};

// The files every run on the platform's data folder keeps, found as they
// are now: the settings store (its database and SQLite's files beside it);
// the spool folder (the jobs' files), the driver folder (the installed
// models and modules) and the driver's trace folder, each as a folder (a
// new name in it) and file by file (another name elsewhere of a file in
// it); and what the printer simulators that ran on this data folder named
// as theirs (RecordKeptFiles). Nothing is made or opened to find them.
std::vector<UsedFile> PlatformFiles();

// Names `kept` (files and folders outside the data folder that a run keeps
// for good, such as a printer simulator's job logs and state file) in the
// data folder, so that PlatformFiles lists them for every later run, each
// under its absolute name as given; a second record with the same first
// entry replaces the first. Nothing is
// recorded when the data folder is not there (no tool has used it, so none
// has anything to lose). Empty when recorded or not needed, else why not.
std::string RecordKeptFiles(const std::vector<UsedFile>& kept);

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
