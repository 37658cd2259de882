// Downloaded fonts in a PCL XL stream: the font headers (format 0: segments,
// the TrueType "GT" segment's table directory with its checksums, the bitmap
// "BR" resolutions) and the character data (TrueType glyphs of class 0 and 1,
// bitmap characters), collected per font from decoded operators, and an sfnt
// rebuilt from a downloaded TrueType font so that a font engine can load what
// the printer would get.
//
// Like the rest of the decoder, these readers are written from the protocol
// alone and report what they cannot follow instead of guessing.
//
//   auto fonts = tarnpxl::CollectFonts(job.operators);
//   tarnpxl::FontHeader h = tarnpxl::DecodeFontHeader(fonts[0].header);
//   std::vector<std::uint8_t> sfnt = tarnpxl::RebuildSfnt(fonts[0], &problem);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tarnpxl/pxldump.h"

namespace tarnpxl {

struct FontSegment {
  std::uint16_t tag = 0;      // "GT" 0x4754, "BR" 0x4252, null 0xFFFF
  std::size_t offset = 0;     // of its tag in the header
  std::vector<std::uint8_t> data;
};

// One record of a GT segment's table directory.
struct SfntTableRecord {
  std::uint32_t tag = 0;
  std::uint32_t checksum = 0;
  std::uint32_t offset = 0;   // from the start of the offset table
  std::uint32_t length = 0;
  bool checksumOk = false;    // the stored checksum is the table's (zero records: true)
  std::vector<std::uint8_t> data;  // the table's bytes (unpadded)
};

struct FontHeader {
  std::uint8_t format = 0;
  std::uint8_t orientation = 0;
  std::uint16_t symbolSet = 0;
  std::uint8_t technology = 0;  // 1 TrueType, 254 bitmap
  std::uint8_t variety = 0;
  std::uint16_t characters = 0;
  std::vector<FontSegment> segments;  // in order, the null segment last
  // The GT segment's offset table and directory.
  bool hasGt = false;
  std::uint32_t sfntVersion = 0;
  std::uint16_t numTables = 0;
  std::uint16_t searchRange = 0;
  std::uint16_t entrySelector = 0;
  std::uint16_t rangeShift = 0;
  std::vector<SfntTableRecord> tables;  // every record, zero ones too
  // The BR segment.
  bool hasBr = false;
  std::uint16_t xResolution = 0;
  std::uint16_t yResolution = 0;
  std::vector<std::string> problems;

  bool Ok() const { return problems.empty(); }
  // The GT record with this tag ("head", ...), or null.
  const SfntTableRecord* Table(const char (&tag)[5]) const;
};

// Character data of a ReadChar.
struct CharData {
  std::uint8_t format = 0;  // 1 TrueType, 0 bitmap
  std::uint8_t charClass = 0;
  // TrueType.
  std::uint16_t size = 0;  // the size field
  std::int16_t leftSideBearing = 0;  // class 1
  std::uint16_t advance = 0;         // class 1
  std::uint16_t glyphId = 0;
  std::vector<std::uint8_t> glyph;   // the glyph program
  // Bitmap.
  std::int16_t left = 0;
  std::int16_t top = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::vector<std::uint8_t> rows;    // (width + 7) / 8 bytes a row
  std::vector<std::string> problems;

  bool Ok() const { return problems.empty(); }
};

FontHeader DecodeFontHeader(const std::vector<std::uint8_t>& bytes);
CharData DecodeCharData(const std::vector<std::uint8_t>& bytes);

// A font as the stream downloads it: the header (the ReadFontHeader data
// joined) and every character in order, with the operators' positions.
struct StreamFont {
  std::string name;
  std::size_t headerOperator = 0;  // index of BeginFontHeader
  std::vector<std::uint8_t> header;
  struct Char {
    std::uint16_t code = 0;
    std::size_t operatorIndex = 0;
    std::vector<std::uint8_t> data;
  };
  std::vector<Char> chars;
  bool removed = false;  // a RemoveFont followed
};

// Every font download in the operators, in the order their headers come
// (a font removed and downloaded again appears twice). Characters go to the
// last header of their name. Problems (characters of an unknown font, a
// header without its end) go to `problems` when given.
std::vector<StreamFont> CollectFonts(const std::vector<Operator>& ops, std::vector<std::string>* problems = nullptr);

// An sfnt of a downloaded TrueType font: the GT segment's tables (gdir left
// out), glyf and loca made from the characters' glyph programs (by glyph id;
// glyphs never downloaded are empty), head set to long loca offsets; for a
// font whose characters carry their metrics (class 1), hhea and hmtx made
// from them. Empty, with the reason in `problem`, when the font cannot be
// rebuilt.
std::vector<std::uint8_t> RebuildSfnt(const StreamFont& font, std::string* problem);

}  // namespace tarnpxl
