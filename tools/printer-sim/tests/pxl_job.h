// PCL XL streams for the page-counting tests.
#pragma once

#include <string>

namespace tarnsim::test {

using namespace std::string_literals;

// One page whose values, attribute identifiers, arrays and data blocks hold
// the EndPage byte 0x44 where only a counter that follows the tokens can tell
// it from the operator. `big` writes multi-byte numbers big-endian.
inline std::string PxlPage(bool big) {
  auto u16 = [big](unsigned v) {
    std::string s(2, '\0');
    s[big ? 0 : 1] = static_cast<char>(v >> 8);
    s[big ? 1 : 0] = static_cast<char>(v & 0xFF);
    return s;
  };
  std::string p;
  p += "\xC0\x44\xF8\x28"s;                       // ubyte 0x44, attribute 0x28
  p += "\x43"s;                                     // BeginPage
  p += "\xC8\xC0\x03\x44\x44\x44\xF8\xA8"s;        // ubyte array of three 0x44
  p += "\xC9\xC1"s + u16(2) + "\x44\x44\x44\x44\xF8\x44"s;  // uint16 array, attribute 0x44
  p += "\xD1\x44\x44\x44\x44\xF9\x44\x44"s;        // uint16 xy, 16-bit attribute 0x4444
  p += "\xE0\x44\x44\x44\x44\xF8\x42"s;            // ubyte box
  p += "\xB1\xFB\x03\x44\x44\x44"s;                // ReadImage, 3 data bytes
  p += "\xB1\xFA"s + (big ? "\x00\x00\x00\x05"s : "\x05\x00\x00\x00"s) + "\x44\x44\x44\x44\x44"s;
  p += "\x44"s;                                     // EndPage
  return p;
}

// The stream header and BeginSession.
inline std::string PxlStart(bool big = false) {
  return (big ? "("s : ")"s) + " HP-PCL XL;2;1;tarn\r\n" + "\xD1\x58\x02\x58\x02\xF8\x89\x41"s;
}

inline std::string PxlStream(unsigned pages, bool big = false) {
  std::string s = PxlStart(big);
  for (unsigned i = 0; i < pages; ++i) s += PxlPage(big);
  s += "\x42"s;  // EndSession
  return s;
}

}  // namespace tarnsim::test
