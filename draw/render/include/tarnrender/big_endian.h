// Big-endian numbers as font files, ICC profiles and downloaded PCL XL font
// data carry them.
#pragma once

#include <cstdint>
#include <vector>

#include "tarnplat/byte_order.h"

namespace tarnrender {

inline std::uint16_t ReadBe16(const std::uint8_t* p) { return tarnplat::GetBe16(p); }
inline std::uint32_t ReadBe32(const std::uint8_t* p) { return tarnplat::GetBe32(p); }

inline void AppendBe16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

inline void AppendBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  AppendBe16(out, v >> 16);
  AppendBe16(out, v & 0xFFFF);
}

}  // namespace tarnrender
