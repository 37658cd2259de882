// Layout constants of the model database file (.DDD), shared by the reader
// and the model compiler so that both agree on every offset and size.
#pragma once

#include <cstdint>

namespace tarnmodel {

inline constexpr std::uint32_t kHeaderSize = 224;
inline constexpr std::uint32_t kTitleOffset = 0;
inline constexpr std::uint32_t kTitleSize = 64;
inline constexpr std::uint32_t kVersionOffset = 64;
inline constexpr std::uint32_t kVersionSize = 24;
inline constexpr std::uint32_t kFormatNumberOffset = 92;  // big-endian u32
inline constexpr std::uint32_t kModelNameOffset = 96;
inline constexpr std::uint32_t kModelNameSize = 64;
inline constexpr std::uint32_t kSharedNameOffset = 160;
inline constexpr std::uint32_t kSharedNameSize = 64;

inline constexpr std::uint32_t kSectionAreaOffset = 224;
inline constexpr int kSectionCount = 42;
// The section holding feature word 0, the model's first word of feature bits.
inline constexpr int kSectionFeatureWord0 = 26;

// Every file of a pair tags its own records' index entries; 2 means the
// primary file, anything else the shared file.
inline constexpr std::uint8_t kFileBytePrimary = 2;
inline constexpr std::uint8_t kFileByteShared = 1;

// Shape of one section: a single item or a counted array, of fixed-size items
// or of texts (itemSize 0).
struct SectionShape {
  bool counted;
  std::uint8_t itemSize;  // 0: variable (16-bit byte count and bytes)
};

inline constexpr SectionShape kSectionShapes[kSectionCount] = {
    {false, 4},  // 0  length of sections 1-41
    {false, 2},  // 1  printer picture ID
    {false, 4},  // 2
    {true, 2},   // 3
    {false, 2},  // 4  maximum copies
    {false, 1},  // 5  device class
    {false, 4},  // 6
    {false, 1},  // 7
    {false, 4},  // 8
    {false, 4},  // 9
    {false, 2},  // 10
    {false, 4},  // 11
    {false, 4},  // 12 device-option bits
    {false, 0},  // 13 colour profile file name
    {true, 1},   // 14
    {false, 4},  // 15
    {false, 2},  // 16 print rate
    {false, 0},  // 17 driver file names, selectors 0-5
    {false, 0},  // 18
    {false, 0},  // 19
    {false, 0},  // 20
    {false, 0},  // 21
    {false, 0},  // 22
    {false, 1},  // 23 model kind
    {false, 2},  // 24
    {false, 2},  // 25
    {false, 4},  // 26 feature word 0
    {true, 2},   // 27
    {true, 0},   // 28
    {false, 0},  // 29 document file name
    {false, 0},  // 30 model registry path
    {false, 0},  // 31
    {false, 0},  // 32
    {false, 0},  // 33 per-user key base
    {true, 2},   // 34
    {true, 0},   // 35 string-resource modules
    {true, 0},   // 36 driver file names, selectors 6-11 and 14-25
    {false, 0},  // 37
    {false, 0},  // 38
    {true, 4},   // 39 feature words 1 and 2
    {false, 2},  // 40 dialog picture ID
    {false, 2},  // 41 paper catalogue capacity
};

// Record directory: size word, 2 reserved bytes, then one 7-byte entry per
// kind in this fixed order (3 unread bytes and the index offset).
inline constexpr int kKindCount = 21;
inline constexpr std::uint8_t kKindOrder[kKindCount] = {3,  4,  5,  6,  17, 7,  8,  9,  10, 11, 12,
                                                        13, 14, 15, 16, 18, 19, 20, 21, 22, 23};
inline constexpr std::uint32_t kDirectoryHeadSize = 6;
inline constexpr std::uint32_t kDirectoryEntrySize = 7;
inline constexpr std::uint32_t kDirectorySize = kDirectoryHeadSize + kKindCount * kDirectoryEntrySize;
inline constexpr std::uint32_t kIndexEntrySize = 7;

// Place of a kind in the directory, or -1 for a kind without an index.
constexpr int KindSlot(unsigned kind) {
  for (int i = 0; i < kKindCount; ++i) {
    if (kKindOrder[i] == kind) return i;
  }
  return -1;
}

// Record kinds.
enum DddKind : std::uint16_t {
  kKindDeviceSetting = 3,
  kKindSetting = 4,
  kKindSourceList = 5,
  kKindBinList = 6,
  kKindConstraint = 7,
  kKindFollowConstraint = 8,
  kKindPlacedPicture = 9,
  kKindPaper = 10,
  kKindFont = 11,
  kKindPicture = 12,
  kKindDeviceOption = 13,
  kKindOption = 14,
  kKindPjlCommand = 15,
  kKindSequence = 16,
  kKindPointPair = 17,
  kKindIcon = 18,
  kKindGroup = 19,
  kKindValueList = 20,
  kKindPreset = 21,
  kKindTable = 22,
  kKindTripleRule = 23,
};

// Typed-value types as stored in model files.
enum DddValueType : std::uint8_t {
  kValBool = 1,
  kValInt16 = 2,
  kValUInt16 = 3,
  kValInt32 = 4,
  kValUInt32 = 5,
  kValText = 6,
  kValFloat = 7,
  kValByte = 8,
  kValInt = 10,
  kValListRef = 128,
};

// Width a typed value of this type must have in the file; 0 for types whose
// length is free (texts and types the reader carries as raw bytes).
constexpr std::uint16_t ValueTypeWidth(unsigned type) {
  switch (type) {
    case kValBool:
    case kValByte:
      return 1;
    case kValInt16:
    case kValUInt16:
    case kValListRef:
      return 2;
    case kValInt32:
    case kValUInt32:
    case kValFloat:
    case kValInt:
      return 4;
    default:
      return 0;
  }
}

// A typed value's length is a 16-bit byte count. A text value is handed out
// as UTF-16 with its terminator, so it holds at most this many characters.
inline constexpr std::uint32_t kMaxValueBytes = 0xFFFF;
inline constexpr std::uint32_t kMaxTextValueChars = (kMaxValueBytes - 2) / 2;

// Names of the shared model file (header) and of the string modules
// (section 35) are plain file names beside the model file: not empty, no
// folder or drive part, not "." or "..". Anything else is never followed.
template <typename Char>
constexpr bool IsPlainFileName(const Char* s) {
  if (!s || !s[0]) return false;
  for (const Char* p = s; *p; ++p) {
    if (*p == Char('\\') || *p == Char('/') || *p == Char(':')) return false;
  }
  return !(s[0] == Char('.') && (s[1] == 0 || (s[1] == Char('.') && s[2] == 0)));
}

// The data block of a resident font record (kind 11): the places, from the
// block's start, of the character set and the pitch-and-family byte (the
// low nibble 0 for fixed pitch, the family in the high nibble).
inline constexpr std::uint32_t kFontDataCharSet = 25;
inline constexpr std::uint32_t kFontDataPitchAndFamily = 30;
inline constexpr std::uint8_t kFontDataPitchMask = 0x0F;
inline constexpr std::uint8_t kFontDataFamilyMask = 0xF0;

// Format levels at which fields appear.
inline constexpr std::uint32_t kFormatFontWord = 256;
inline constexpr std::uint32_t kFormat512 = 512;
inline constexpr std::uint32_t kFormatPresets = 768;
inline constexpr std::uint32_t kFormat1024 = 1024;
inline constexpr std::uint32_t kFormat1280 = 1280;
inline constexpr std::uint32_t kFormatTableWord = 4096;
inline constexpr std::uint32_t kFormatExtraFeatures = 5631;  // words 1 and 2 only above this

}  // namespace tarnmodel
