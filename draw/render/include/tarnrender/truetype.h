// Reading the TrueType font files that documents bring: the table directory
// (of a plain font or of one member of a collection), the glyph programs
// through loca and glyf, the horizontal metrics, and the components of
// composite glyphs. A font file is outside input: every table, loca entry and
// glyph range is checked against the file before it is used, and a read that
// would leave it fails instead.
#pragma once

#include <cstdint>
#include <vector>

namespace tarnrender {

// sfnt tags as big-endian 32-bit numbers.
constexpr std::uint32_t SfntTag(const char (&t)[5]) {
  return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
         (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}
inline constexpr std::uint32_t kTagCollection = SfntTag("ttcf");
inline constexpr std::uint32_t kTagCff = SfntTag("CFF ");
inline constexpr std::uint32_t kTagCff2 = SfntTag("CFF2");
inline constexpr std::uint32_t kSfntVersionCff = SfntTag("OTTO");
inline constexpr std::uint32_t kSfntVersionTrueType = 0x00010000u;
inline constexpr std::uint32_t kSfntVersionApple = SfntTag("true");
inline constexpr std::uint32_t kTagGlyf = SfntTag("glyf");
inline constexpr std::uint32_t kTagLoca = SfntTag("loca");
inline constexpr std::uint32_t kTagHead = SfntTag("head");
inline constexpr std::uint32_t kTagHhea = SfntTag("hhea");
inline constexpr std::uint32_t kTagHmtx = SfntTag("hmtx");
inline constexpr std::uint32_t kTagMaxp = SfntTag("maxp");
inline constexpr std::uint32_t kTagName = SfntTag("name");
inline constexpr std::uint32_t kTagCvt = SfntTag("cvt ");
inline constexpr std::uint32_t kTagFpgm = SfntTag("fpgm");
inline constexpr std::uint32_t kTagPrep = SfntTag("prep");
inline constexpr std::uint32_t kTagGdir = SfntTag("gdir");
// Ends the kept-table list.
inline constexpr std::uint32_t kTagListEnd = 0xFFFFFFFFu;

// The tables kept of a font, in this order; the others are not needed to
// download it.
inline constexpr std::uint32_t kKeptTableTags[] = {
    SfntTag("cmap"), kTagCvt,         kTagFpgm,        kTagGlyf,        SfntTag("GSUB"), kTagHead,
    kTagHhea,        kTagHmtx,        kTagLoca,        kTagMaxp,        SfntTag("mort"), kTagName,
    SfntTag("OS/2"), SfntTag("PCLT"), SfntTag("post"), kTagPrep,        SfntTag("vhea"), SfntTag("vmtx")};
inline constexpr std::uint32_t kKeptTableCount = sizeof kKeptTableTags / sizeof kKeptTableTags[0];

// Composite glyphs nest at most this deep (the font's own maxp bound is a
// claim of the file, not a limit it keeps).
inline constexpr unsigned kMaxCompositeDepth = 16;

// Component record flags of a composite glyph.
inline constexpr std::uint16_t kCompArgsAreWords = 0x0001;
inline constexpr std::uint16_t kCompHaveScale = 0x0008;
inline constexpr std::uint16_t kCompMoreComponents = 0x0020;
inline constexpr std::uint16_t kCompHaveXyScale = 0x0040;
inline constexpr std::uint16_t kCompHave2x2 = 0x0080;

struct TrueTypeTable {
  std::uint32_t tag;
  std::uint32_t length;  // unpadded
  std::uint32_t offset;  // from the start of the file (of the collection for a member)
};

// What a run needs of a TrueType font to download it. The file is the
// caller's and must outlive the record.
struct TrueTypeFontTables {
  std::uint32_t sfntVersion;  // the font's own (a collection member's, never "ttcf")
  TrueTypeTable tables[kKeptTableCount + 1];  // in kKeptTableTags order, ended by kTagListEnd
  std::uint16_t glyphCount;    // maxp numGlyphs
  std::uint16_t hMetricCount;  // hhea numberOfHMetrics
  std::int16_t locaFormat;     // head indexToLocFormat: 0 short, 1 long
  const std::uint8_t* file;
  std::uint32_t fileSize;
};

// Reads the font: a plain sfnt, or the member of a collection whose name
// table has a Windows (platform 3) full name (name ID 4) equal to `faceName`
// (UTF-16, zero-terminated). 0, or -1 when the file is not a TrueType font
// with glyph outlines (CFF fonts are not), a table lies outside the file,
// maxp, head, hhea, hmtx, loca or glyf is missing or too short, the loca
// table does not describe glyph ranges inside glyf, or no member matches.
int tt_ReadFontTables(const std::uint8_t* file, std::uint32_t size, const char16_t* faceName,
                      TrueTypeFontTables* out);
// The kept table with this tag, or null.
const TrueTypeTable* tt_FindTable(const TrueTypeFontTables& font, std::uint32_t tag);
// The glyph's bytes in glyf (empty for a glyph without outline). 0, or -1 for
// a glyph id at or past numGlyphs.
int tt_GlyphData(const TrueTypeFontTables& font, std::uint32_t glyph, const std::uint8_t** data,
                 std::uint32_t* length);
// The component glyph ids of a glyph, direct ones first, in the order met:
// every component of every depth, each once. 0 (an empty list for a simple
// glyph), or -1 when a record runs past the glyph, a component id is at or
// past numGlyphs, composites nest deeper than kMaxCompositeDepth, or a glyph
// contains itself.
int tt_GlyphComponents(const TrueTypeFontTables& font, std::uint32_t glyph, std::vector<std::uint16_t>* components);
// The glyph's left side bearing and advance width from hmtx (glyphs past
// numberOfHMetrics take the last advance). 0, or -1 outside the table.
int tt_HorizontalMetrics(const TrueTypeFontTables& font, std::uint32_t glyph, std::int16_t* leftSideBearing,
                         std::uint16_t* advance);
// The table's checksum as it lies in the file: the sum of its big-endian
// 32-bit words over its length rounded up to 4 (bytes past the file count 0).
std::uint32_t tt_TableChecksum(const TrueTypeFontTables& font, const TrueTypeTable& table);

}  // namespace tarnrender
