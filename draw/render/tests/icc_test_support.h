// A tiny ICC profile writer for the colour tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tarnplat/byte_order.h"

namespace icctest {

using Bytes = std::vector<std::uint8_t>;

using tarnplat::AppendBe16;
using tarnplat::AppendBe32;

// Copies exactly four bytes and looks for no terminator, so shorter names carry their own padding
// space, as "XYZ " does.
inline void PutSig(Bytes& b, const char* s) { b.insert(b.end(), s, s + 4); }
// Signed 16.16 fixed point, halves rounded away from zero: 0.4361 * 65536 is 28580.25, stored as
// 0x00006FA4. The cast goes through int32 because converting a negative double straight to
// unsigned is undefined.
inline void PutS15(Bytes& b, double v) { AppendBe32(b, static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)))); }

inline Bytes XyzTag(double x, double y, double z) {
  Bytes b;
  PutSig(b, "XYZ ");
  AppendBe32(b, 0);
  PutS15(b, x);
  PutS15(b, y);
  PutS15(b, z);
  return b;
}

// Takes 12 bytes plus two per entry, so an odd count ends off a four-byte boundary and relies on
// Build for padding.
inline Bytes CurveTag(const std::vector<std::uint16_t>& entries) {
  Bytes b;
  PutSig(b, "curv");
  AppendBe32(b, 0);
  AppendBe32(b, static_cast<std::uint32_t>(entries.size()));
  for (auto e : entries) AppendBe16(b, e);
  return b;
}

// A three-in, three-out LUT: identity input and output tables of `in` and
// `out` entries (mft2; mft1 always has 256), grid of `grid` points whose
// node value (normalised 0..1) is node(r, g, b, channel) at r, g, b in 0..1.
template <typename Node>
Bytes LutTag(bool mft2, int grid, Node node, int in = 256, int out = 256) {
  Bytes b;
  PutSig(b, mft2 ? "mft2" : "mft1");
  AppendBe32(b, 0);
  b.push_back(3);
  b.push_back(3);
  b.push_back(static_cast<std::uint8_t>(grid));
  b.push_back(0);
  // Row-major 3x3 matrix: i % 4 == 0 picks elements 0, 4 and 8, the diagonal, which makes it the
  // identity.
  for (int i = 0; i < 9; ++i) PutS15(b, i % 4 == 0 ? 1.0 : 0.0);
  // Rounds to the table's width without clamping, so node must stay in 0..1: 0.5 becomes 32768 in
  // mft2 and 128 in mft1.
  auto value = [&](double v) {
    if (mft2)
      AppendBe16(b, static_cast<std::uint16_t>(v * 65535.0 + 0.5));
    else
      b.push_back(static_cast<std::uint8_t>(v * 255.0 + 0.5));
  };
  // Only mft2 stores its table lengths. For mft1 the arguments are overridden here, before the
  // loops below use them.
  if (mft2) {
    AppendBe16(b, static_cast<std::uint16_t>(in));
    AppendBe16(b, static_cast<std::uint16_t>(out));
  } else {
    in = out = 256;
  }
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < in; ++i) value(static_cast<double>(i) / (in - 1));
  // Red varies slowest and blue fastest, the order ICC readers expect. The divisions by grid - 1
  // need at least two points.
  for (int r = 0; r < grid; ++r)
    for (int g = 0; g < grid; ++g)
      for (int bl = 0; bl < grid; ++bl)
        for (int c = 0; c < 3; ++c)
          value(node(static_cast<double>(r) / (grid - 1), static_cast<double>(g) / (grid - 1),
                     static_cast<double>(bl) / (grid - 1), c));
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < out; ++i) value(static_cast<double>(i) / (out - 1));
  return b;
}

struct Profile {
  std::string deviceClass = "mntr";
  std::string colourSpace = "RGB ";
  std::string connection = "XYZ ";
  std::string signature = "acsp";
  std::vector<std::pair<std::string, Bytes>> tags;

  Profile& Tag(const std::string& sig, Bytes data) {
    tags.emplace_back(sig, std::move(data));
    return *this;
  }
  Bytes Build() const {
    Bytes b(128, 0);
    std::memcpy(&b[12], deviceClass.data(), 4);
    std::memcpy(&b[16], colourSpace.data(), 4);
    std::memcpy(&b[20], connection.data(), 4);
    std::memcpy(&b[36], signature.data(), 4);
    AppendBe32(b, static_cast<std::uint32_t>(tags.size()));
    // b already holds the 128-byte header and the tag count, so seven tags put the first data at
    // 132 + 84 = 216.
    std::uint32_t offset = static_cast<std::uint32_t>(b.size() + 12 * tags.size());
    // The table records the unpadded size but advances by the padded one: a 14-byte curve moves
    // the offset by 16. The second loop must pad the same way or the offsets point wrong.
    for (const auto& [sig, data] : tags) {
      PutSig(b, sig.c_str());
      AppendBe32(b, offset);
      AppendBe32(b, static_cast<std::uint32_t>(data.size()));
      offset += static_cast<std::uint32_t>((data.size() + 3) & ~std::size_t{3});
    }
    for (const auto& [sig, data] : tags) {
      b.insert(b.end(), data.begin(), data.end());
      b.resize((b.size() + 3) & ~std::size_t{3});
    }
    // The total is known only now, so it is patched big-endian into the first four header bytes.
    const std::uint32_t size = static_cast<std::uint32_t>(b.size());
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    return b;
  }
};

// sRGB's colorants adapted to D50, as the common sRGB profiles give them.
inline Profile SrgbLikeMatrixProfile(const Bytes& curve) {
  Profile p;
  // The three colorants add up to the white point within rounding: X gives 0.9643 against 0.9642.
  p.Tag("rXYZ", XyzTag(0.4361, 0.2225, 0.0139))
      .Tag("gXYZ", XyzTag(0.3851, 0.7169, 0.0971))
      .Tag("bXYZ", XyzTag(0.1431, 0.0606, 0.7141))
      .Tag("wtpt", XyzTag(0.9642, 1.0, 0.8249))
      .Tag("rTRC", curve)
      .Tag("gTRC", curve)
      .Tag("bTRC", curve);
  return p;
}

}  // namespace icctest
