// What the command-line tools that work on an installed printer share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarnplat/windows.h"

struct DddContext;

namespace tarntool {

// A printer of the spooler stand-in opened with the most rights the caller
// has, and its model; both closed when the object goes.
class OpenedPrinter {
 public:
  explicit OpenedPrinter(const char* name);
  ~OpenedPrinter();
  OpenedPrinter(const OpenedPrinter&) = delete;
  OpenedPrinter& operator=(const OpenedPrinter&) = delete;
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

// Why number setting `id` cannot take `value` as it is, in the words of
// every tool ("setting 7 holds -32768 to 32767, not 65538"); empty when it
// can. A value is judged whole: one the setting's width would store as
// another number is refused, never cut.
std::string NumberOutsideSetting(WORD id, long long value);
// Why `value` lies outside the range setting `id` keeps on every model, in
// the words of every tool ("setting 17 cannot be 9: it takes 1 to 4");
// empty when it lies inside or the setting keeps none.
std::string NumberOutsideOwnRange(WORD id, long long value);
// A bound of a range as the user gives it: codes packed into the high bytes
// (a protocol version) in hexadecimal.
std::string RangeBound(std::int64_t value);

// Prints "<tool>: what" to stderr and answers 1.
int Fail(const char* tool, const std::string& what);
std::string Utf8(const WCHAR* text);

}  // namespace tarntool
