// tarn-probe: one call of the driver core on an installed printer, for
// trying the core by hand and for the command-line tests. Each command lives
// in its own source file; main.cpp holds the table that dispatches to them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarnplat/windows.h"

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

// A printer of the spooler stand-in opened with the most rights the caller
// has, and its model; both closed when the object goes.
class Printer {
 public:
  explicit Printer(const char* name);
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  // Empty when open, else what failed.
  const std::string& error() const { return error_; }
  HANDLE handle() const { return handle_; }
  DddContext* model() const { return model_; }
  const std::u16string& name() const { return name_; }
  // The model's default settings: a whole DEVMODE and a settings block.
  // Empty when built, else what failed.
  std::string BuildDefaults(std::vector<std::uint8_t>* devmode, std::vector<std::uint8_t>* printerData) const;

 private:
  std::u16string name_;
  HANDLE handle_ = nullptr;
  DddContext* model_ = nullptr;
  std::string error_;
};

int Fail(const std::string& what);
std::string Utf8(const WCHAR* text);

// A whole number, decimal (with an optional minus) or 0x hexadecimal; the
// whole text must be the number.
bool ParseInteger(const char* text, long long* out);

// Files of this machine (Linux paths), read or written whole. Empty when
// done, else what failed.
std::string ReadWholeFile(const char* path, std::vector<std::uint8_t>* bytes);
std::string WriteWholeFile(const char* path, const void* data, std::size_t size);

}  // namespace probe
