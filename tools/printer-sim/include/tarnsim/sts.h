// The printer's binary status block, as its device ID carries it in the STS
// field.
//
// The block is 66 bytes; its multi-byte fields travel big-endian. It is built
// from named fields (`StsFields`), never patched by offset, so a test or a
// simulated printer states what it means ("tray 1 holds A4") and the encoder
// alone knows where the bits go. In the device ID the block travels as its 88
// Base64 characters framed by two characters outside the Base64 alphabet,
// which stand at group boundaries: 90 characters before the ";".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnsim {

inline constexpr std::size_t kStsBlockSize = 66;
using StsBlock = std::array<std::uint8_t, kStsBlockSize>;

// Where each field starts in the block. Bytes 31-35, 38-41, 44-47, 50-53 and
// 64-65 are not used and stay zero.
namespace sts_offset {
inline constexpr std::size_t kStatusCode = 0;        // u32 raw status code
inline constexpr std::size_t kHwErrorHigh = 4;       // u16
inline constexpr std::size_t kHwErrorLow = 6;        // u16
inline constexpr std::size_t kHwErrorDetail = 8;     // u32
inline constexpr std::size_t kRemapVariant = 12;     // u8, 0-2
inline constexpr std::size_t kPrinterState = 13;     // u8
inline constexpr std::size_t kMemory = 14;           // u8, units of 32 MB
inline constexpr std::size_t kCover = 15;            // u16 cover bits (1 = closed)
inline constexpr std::size_t kToner = 17;            // 4 x u16, toner 1-4
inline constexpr std::size_t kDrum = 25;             // 3 x u16
inline constexpr std::size_t kTraySlot[3] = {36, 42, 48};  // u16 each: trays 2001, 1, 2
inline constexpr std::size_t kFeeder = 54;           // u16
inline constexpr std::size_t kOptions = 56;          // u16
inline constexpr std::size_t kPaperJam = 58;         // u32
inline constexpr std::size_t kBufferUnitSize = 62;   // u8, KB per unit
inline constexpr std::size_t kBufferFreeUnits = 63;  // i8
}  // namespace sts_offset

// Length of the STS value in the device ID: the Base64 text and its frame.
inline constexpr std::size_t kStsTextSize = 90;
// The two frame characters: outside the Base64 alphabet and neither ":" nor
// ";", so they cannot be read as data or end the field.
inline constexpr char kStsTextOpen = '<';
inline constexpr char kStsTextClose = '>';

// Raw status code of an idle, ready printer (no error or warning bits).
inline constexpr std::uint32_t kStsCodeReady = 160;
// Cover bits with every cover closed.
inline constexpr std::uint16_t kStsCoversClosed = 0x0007;
// Level byte of a toner or drum whose level is not reported.
inline constexpr std::uint8_t kStsLevelNotReported = 0x77;
// Option bits.
inline constexpr std::uint16_t kStsOptionDuplex = 0x0001;
inline constexpr std::uint16_t kStsOptionHardDisk = 0x0002;
inline constexpr std::uint16_t kStsOption3001 = 0x0004;
inline constexpr std::uint16_t kStsOptionRamDisk = 0x4000;

// A toner or drum word: the high byte is the flag (bit 7) and the level (bits
// 0-6), the low byte the state bits (bits 0-1 state class, 2, 6, 7).
constexpr std::uint16_t StsSupplyWord(std::uint8_t level, std::uint8_t state, bool flag = false) {
  return static_cast<std::uint16_t>(((flag ? 0x80u : 0u) | (level & 0x7Fu)) << 8 | state);
}

// A tray word: bits 14-15 tray class (0 = slot empty), 12-13 paper level,
// 7-11 media key, 0-4 paper-size code.
constexpr std::uint16_t StsTrayWord(unsigned trayClass, unsigned paperLevel, unsigned mediaKey,
                                    unsigned sizeCode) {
  return static_cast<std::uint16_t>((trayClass & 3u) << 14 | (paperLevel & 3u) << 12 |
                                    (mediaKey & 0x1Fu) << 7 | (sizeCode & 0x1Fu));
}

// The current-feeder word: bits 13-15 feeder index, 8-11 media key, 0-7
// paper-size code.
constexpr std::uint16_t StsFeederWord(unsigned feederIndex, unsigned mediaKey, unsigned sizeCode) {
  return static_cast<std::uint16_t>((feederIndex & 7u) << 13 | (mediaKey & 0xFu) << 8 |
                                    (sizeCode & 0xFFu));
}

// Paper-size code 2 (A4), media key 1 (plain paper), paper level 3 (paper
// present): what the default trays hold.
inline constexpr unsigned kStsSizeA4 = 2;
inline constexpr unsigned kStsMediaPlain = 1;
inline constexpr unsigned kStsPaperPresent = 3;

// The block's fields in host order. The defaults describe a ready printer:
// covers closed, full supplies, A4 plain paper in the bypass tray and tray 1,
// fed from tray 1, duplex unit, 256 MB and room in its buffer.
struct StsFields {
  std::uint32_t statusCode = kStsCodeReady;
  std::uint16_t hwErrorHigh = 0;
  std::uint16_t hwErrorLow = 0;
  std::uint32_t hwErrorDetail = 0;
  std::uint8_t remapVariant = 0;
  std::uint8_t printerState = 0;
  std::uint8_t memoryUnits = 8;
  std::uint16_t cover = kStsCoversClosed;
  std::array<std::uint16_t, 4> toner = {StsSupplyWord(100, 0), StsSupplyWord(100, 0),
                                        StsSupplyWord(100, 0), StsSupplyWord(100, 0)};
  std::array<std::uint16_t, 3> drum = {StsSupplyWord(100, 0), StsSupplyWord(100, 0),
                                       StsSupplyWord(100, 0)};
  std::array<std::uint16_t, 3> tray = {
      StsTrayWord(1, kStsPaperPresent, kStsMediaPlain, kStsSizeA4),
      StsTrayWord(2, kStsPaperPresent, kStsMediaPlain, kStsSizeA4), 0};
  std::uint16_t feeder = StsFeederWord(1, kStsMediaPlain, kStsSizeA4);
  std::uint16_t options = kStsOptionDuplex;
  std::uint32_t paperJam = 0;
  std::uint8_t bufferUnitSize = 32;
  std::int8_t bufferFreeUnits = 64;

  bool operator==(const StsFields&) const = default;
};

// The 66-byte block of `fields`, multi-byte fields big-endian, unused bytes 0.
StsBlock EncodeSts(const StsFields& fields);

// The fields of a block (the reverse of EncodeSts; unused bytes are ignored).
StsFields DecodeSts(const StsBlock& block);

// The block as the STS value of a device ID: kStsTextOpen, the 88 Base64
// characters, kStsTextClose (kStsTextSize characters, without the ";").
std::string StsText(const StsBlock& block);

}  // namespace tarnsim
