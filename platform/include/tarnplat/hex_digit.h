// The value of one hexadecimal digit, in any character type a number is
// read from (ANSI and UTF-8 texts, UTF-16 texts); -1 for any other
// character. One home for every reader of hexadecimal digits.
#pragma once

namespace tarnplat {

template <class Char>
constexpr int HexDigitValue(Char c) {
  if (c >= Char('0') && c <= Char('9')) return static_cast<int>(c - Char('0'));
  if (c >= Char('a') && c <= Char('f')) return static_cast<int>(c - Char('a')) + 10;
  if (c >= Char('A') && c <= Char('F')) return static_cast<int>(c - Char('A')) + 10;
  return -1;
}

}  // namespace tarnplat
