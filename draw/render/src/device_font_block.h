// The block the PDEV keeps for each device font it gives GDI: the font's
// identifiers, its IFIMETRICS (names and simulations inside), its 256
// character widths, its kerning pairs and a copy of its model record with
// the record's value map opened over the copy. One GlobalAlloc'ed block,
// the parts at the offsets the head gives.
#pragma once

#include <cstdint>

#include "tarnrender/render.h"

struct DeviceFontBlock {
  std::uint32_t size;  // bytes of the whole block
  std::uint32_t fontId;
  std::uint32_t recordNumber;
  std::uint32_t metricsOffset;  // IFIMETRICS (cjThis bytes)
  std::uint32_t kerningOffset;  // FD_KERNINGPAIR[kerningPairs + 1], the last all zero
  std::uint32_t kerningPairs;
  std::uint32_t recordOffset;   // the record's data
  std::uint32_t recordBytes;
  std::uint16_t widths[256];    // font units, per single-byte code
  CodeMap map;                  // over the record copy's value map
  std::uint8_t charSet;
  std::uint8_t pitchAndFamily;
};

inline IFIMETRICS* BlockMetrics(DeviceFontBlock* b) {
  return reinterpret_cast<IFIMETRICS*>(reinterpret_cast<std::uint8_t*>(b) + b->metricsOffset);
}
inline FD_KERNINGPAIR* BlockKerning(DeviceFontBlock* b) {
  return reinterpret_cast<FD_KERNINGPAIR*>(reinterpret_cast<std::uint8_t*>(b) + b->kerningOffset);
}
inline const std::uint8_t* BlockRecord(const DeviceFontBlock* b) {
  return reinterpret_cast<const std::uint8_t*>(b) + b->recordOffset;
}

// The block of exposed font `face` (1-based); null outside the list.
DeviceFontBlock* txt_DeviceFontBlock(const DriverPdev* pdev, ULONG face);
