// Test helper: bytes from readable hex text.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tarnpxl::test {

// "C0 01 F8 86" -> {0xC0, 0x01, 0xF8, 0x86}; blanks and '|' between bytes are ignored.
inline std::vector<std::uint8_t> Hex(std::string_view text) {
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ' || text[i] == '|') {
      ++i;
      continue;
    }
    out.push_back(static_cast<std::uint8_t>(nibble(text[i]) * 16 + nibble(text[i + 1])));
    i += 2;
  }
  return out;
}

// Text bytes followed by hex bytes.
inline std::vector<std::uint8_t> Concat(std::string_view text, const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> out(text.begin(), text.end());
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

}  // namespace tarnpxl::test
