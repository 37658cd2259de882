// tarn-uistore: the user interface's stores and files worked without
// windows, for trying them by hand and for the command-line tests. Each
// command lives in a source file of its own and registers itself with
// TARN_UISTORE_COMMAND; main.cpp dispatches by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarnplat/windows.h"

struct DddContext;

namespace uistore {

struct Command {
  const char* name;
  const char* usage;  // the arguments after the command's name
  int (*run)(int argc, char** argv);  // argv[0] is the command's first argument
};

// Adds a command to the table main.cpp dispatches from; the table is sorted
// by name when the usage is printed.
struct Registration {
  explicit Registration(const Command& command);
};

#define TARN_UISTORE_CONCAT2(a, b) a##b
#define TARN_UISTORE_CONCAT(a, b) TARN_UISTORE_CONCAT2(a, b)
// TARN_UISTORE_COMMAND("name", "ARGS", Function);
#define TARN_UISTORE_COMMAND(name, usage, fn) \
  static const ::uistore::Registration TARN_UISTORE_CONCAT(uistoreCommand, __LINE__)({name, usage, fn})

// A printer of the spooler stand-in opened with the most rights the caller
// has, and its model; both closed when the object goes. The driver core is
// wired (as the plug-in wires it) for as long as a Printer lives.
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
  // The printer's current document settings (the model's defaults) and its
  // printer-data block. Empty when built, else what failed.
  std::string LoadSettings(std::vector<std::uint8_t>* devmode, std::vector<std::uint8_t>* printerData) const;

 private:
  std::u16string name_;
  HANDLE handle_ = nullptr;
  DddContext* model_ = nullptr;
  std::string error_;
};

// Prints "tarn-uistore: what" to stderr and answers 1.
int Fail(const std::string& what);
std::string Utf8(const WCHAR* text);
std::u16string Wide(const char* text);

// A whole decimal number (with an optional minus); the whole text must be it.
bool ParseInteger(const char* text, long long* out);

}  // namespace uistore
