// The block the PDEV keeps for each device font it gives GDI: the font's
// identifiers, its IFIMETRICS (names and simulations inside), its 256
// character widths, its kerning pairs and a copy of its model record with
// the record's value map opened over the copy. One GlobalAlloc'ed block,
// the parts at the offsets the head gives.
#pragma once

#include <cstdint>

#include "tarnplat/wingdi.h"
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
  bool mapOpen;                 // false: the widths come from the average width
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

// A model record's pitch-and-family byte (the low nibble 0 for fixed pitch,
// the family in the high nibble) as Windows writes it: the family with
// FIXED_PITCH or VARIABLE_PITCH.
inline constexpr std::uint8_t kRecordPitchMask = 0x0F;
inline constexpr std::uint8_t kRecordFamilyMask = 0xF0;
inline bool txt_RecordIsFixedPitch(std::uint8_t pitchAndFamily) { return (pitchAndFamily & kRecordPitchMask) == 0; }
inline std::uint8_t txt_WindowsPitchAndFamily(std::uint8_t pitchAndFamily) {
  return static_cast<std::uint8_t>((pitchAndFamily & kRecordFamilyMask) |
                                   (txt_RecordIsFixedPitch(pitchAndFamily) ? FIXED_PITCH : VARIABLE_PITCH));
}
// A width of a record's tables with this bit set counts as 0.
inline constexpr std::uint16_t kWidthAbsentBit = 0x8000;

// The block of exposed font `face` (1-based); null outside the list.
DeviceFontBlock* txt_DeviceFontBlock(const DriverPdev* pdev, ULONG face);
// The GDI block of a resident font from its record's data (`size` bytes,
// copied into the block), or null when the record cannot be read or memory
// runs out. GlobalAlloc'ed.
DeviceFontBlock* txt_BuildDeviceFontData(const std::uint8_t* data, std::uint32_t size, std::uint32_t recordNumber);

// The fields of a resident font's model record that the driver reads,
// read with every offset and table checked against the record.
struct FontRecordFields {
  std::int32_t ascender;
  std::int32_t descender;
  std::int32_t lineGap;
  bool italic;
  bool underline;
  bool strikeOut;
  std::uint16_t weight;
  std::uint8_t charSet;
  std::uint8_t pitchAndFamily;
  std::uint16_t averageWidth;
  std::uint16_t maximumWidth;
  std::uint8_t firstChar;
  std::uint8_t lastChar;
  std::uint8_t defaultChar;  // absolute codes
  std::uint8_t breakChar;
  std::int16_t aspectX;
  std::int16_t aspectY;
  const char* faceName;    // zero-terminated inside the record
  const char* secondName;
  const std::uint8_t* metrics;  // the 52-byte block
  const std::uint8_t* widths;   // first..last 16-bit widths; null: none
  const std::uint8_t* kerning;  // kerningPairs entries of 4 bytes; null: none
  std::uint16_t kerningPairs;
  std::uint32_t fontId;         // 0xFFFFFFFF when the text is not hexadecimal
};
// 0, or -1 when the record is too short or an offset, a name or a table lies
// outside it.
int txt_ReadFontRecord(const std::uint8_t* data, std::uint32_t size, FontRecordFields* out);
// The width of code `c` from the record's width table (a width with its
// top bit set counts as 0); the record's fields must come from the same data.
std::uint16_t txt_RecordWidth(const FontRecordFields& f, std::uint8_t c);
