// Numbers on a tool's command line, read alike by every tool of the package.
//
// The forms taken:
//   - decimal: the digits 0-9, with a leading '-' where the argument's range
//     has negative numbers; a leading 0 is still decimal (never octal);
//   - hexadecimal, only where the argument is an ID or a code (a setting's
//     FunctionID or value, a protocol version, a job or error number):
//     "0x" or "0X" and one or more of 0-9, a-f, A-F.
// Nothing else: no blanks, no '+', nothing after the number, and a number
// outside the argument's range is refused like a word. A tool names the
// argument that is refused and exits 2 (cli.h).
#pragma once

#include <charconv>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tarntool {

enum class NumberForm {
  kDecimal,       // a count, a size, a time, a position
  kDecimalOrHex,  // an ID or a code
};

// The number `text` gives when it is in one of the forms taken and within
// [low, high]; nothing otherwise.
inline std::optional<long long> ParseNumber(std::string_view text, long long low, long long high,
                                            NumberForm form = NumberForm::kDecimal) {
  if (text.empty()) return std::nullopt;
  const bool negative = text[0] == '-';
  // A sign where the range has no negative numbers is refused as '+' is,
  // also on a zero.
  if (negative && low >= 0) return std::nullopt;
  std::string_view digits = negative ? text.substr(1) : text;
  int base = 10;
  if (form == NumberForm::kDecimalOrHex && !negative && digits.size() > 2 && digits[0] == '0' &&
      (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  // from_chars takes no sign of its own here: a second '-' or a '+' is refused.
  if (digits.empty() || digits[0] == '-' || digits[0] == '+') return std::nullopt;
  unsigned long long magnitude = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  long long value = 0;
  if (negative) {
    if (magnitude > static_cast<unsigned long long>(LLONG_MAX) + 1) return std::nullopt;
    value = magnitude == static_cast<unsigned long long>(LLONG_MAX) + 1 ? LLONG_MIN
                                                                      : -static_cast<long long>(magnitude);
  } else {
    if (magnitude > static_cast<unsigned long long>(LLONG_MAX)) return std::nullopt;
    value = static_cast<long long>(magnitude);
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

// The same into *out, for callers that keep a variable; false (and *out as
// it was) when the text is refused.
template <typename T>
bool ParseNumber(std::string_view text, long long low, long long high, T* out,
                 NumberForm form = NumberForm::kDecimal) {
  const std::optional<long long> value = ParseNumber(text, low, high, form);
  if (!value) return false;
  *out = static_cast<T>(*value);
  return true;
}

// How a refused number is named: `ARGUMENT takes WHAT, not "TEXT"`.
inline std::string NumberRefusal(std::string_view argument, std::string_view what, std::string_view text) {
  return std::string(argument) + " takes " + std::string(what) + ", not \"" + std::string(text) + "\"";
}

// "a number from LOW to HIGH", the usual WHAT of NumberRefusal.
inline std::string NumberRange(long long low, long long high) {
  return "a number from " + std::to_string(low) + " to " + std::to_string(high);
}

}  // namespace tarntool
