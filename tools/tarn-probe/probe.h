// tarn-probe: one call of the driver core on an installed printer, for
// trying the core by hand and for the command-line tests. Each command lives
// in its own source file; main.cpp holds the table that dispatches to them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarnplat/windows.h"
#include "tarntool/cli.h"
#include "tarntool/tool_printer.h"
#include "tarntool/used_files.h"
#include "tarntool/whole_file.h"

struct DddContext;

namespace probe {

struct Command {
  const char* name;
  const char* usage;  // the arguments after the command's name
  bool needsCore;     // the command calls the driver core on a printer
  int (*run)(int argc, char** argv);  // argv[0] is the command's first argument
};

int Md5(int argc, char** argv);
int PrnId(int argc, char** argv);
int Stamps(int argc, char** argv);
int Set(int argc, char** argv);
int Defaults(int argc, char** argv);
int Merge(int argc, char** argv);
int Convert(int argc, char** argv);
int Caps(int argc, char** argv);
int PrinterData(int argc, char** argv);
int TrackTemp(int argc, char** argv);
int CleanTemp(int argc, char** argv);

// A printer opened with its model (`BuildDefaults` gives the model's default
// settings).
using Printer = tarntool::OpenedPrinter;
using tarntool::Utf8;

// Prints "tarn-probe: what" to stderr and answers 1.
inline int Fail(const std::string& what) { return tarntool::Fail("tarn-probe", what); }
// The commands and their arguments, as --help prints them.
std::string UsageText();
// Prints "tarn-probe: what" and the usage to stderr and answers 2: the
// command line is wrong.
inline int UsageError(const std::string& what) { return tarntool::UsageError("tarn-probe", what, UsageText()); }
// A setting the printer's model refuses: a wrong command line (exit 2, as
// for tarn-print), named without the usage, which it does not break.
inline int Refused(const std::string& what) {
  tarntool::Fail("tarn-probe", what);
  return tarntool::kExitUsage;
}

// A whole number, decimal (with an optional minus) or 0x hexadecimal; the
// whole text must be the number.
bool ParseInteger(const char* text, long long* out);

// 0 when the file OUT a command writes takes the place of none of the files
// it reads (`inputs`) nor of what the run keeps (the settings store, the
// spool and driver folders, this program); else the refusal is printed as a
// wrong command line and the answer is 2. Checked before any work.
int RefuseOutput(const char* out, std::vector<tarntool::UsedFile> inputs = {});

// Files of this machine (Linux paths), read or written whole. Empty when
// done, else what failed.
using tarntool::ReadWholeFile;
using tarntool::FileReaders;
using tarntool::WriteWholeFile;

}  // namespace probe
