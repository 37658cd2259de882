// Big-endian numbers as font files, ICC profiles and downloaded PCL XL font
// data carry them.
#pragma once

#include <cstdint>
#include <vector>

namespace tarnrender {

inline std::uint16_t ReadBe16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

inline std::uint32_t ReadBe32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

inline void AppendBe16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

inline void AppendBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  AppendBe16(out, v >> 16);
  AppendBe16(out, v & 0xFFFF);
}

}  // namespace tarnrender
