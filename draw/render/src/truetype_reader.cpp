// The TrueType reader of font download. Offsets and lengths of a font file
// are 32-bit numbers from the document: every range is checked in 64 bits
// against the file before a byte of it is read.
#include <algorithm>
#include <cstring>

#include "tarnplat/byte_order.h"
#include "tarnrender/truetype.h"

namespace tarnrender {
namespace {

// Turns the bytes of a font file into a record of its kept tables and a few header fields, then
// answers glyph questions from that record. tt_ReadFontTables goes first: ReadDirectory collects
// the tables, ReadFontFields checks them against each other, and in a collection FullNameIs picks
// the member. The record points into the caller's file bytes, so those must stay in place while it
// is used. Later calls find their tables through tt_FindTable, and the glyph walk builds on
// tt_GlyphData.
constexpr std::uint32_t kOffsetTableSize = 12;
constexpr std::uint32_t kTableRecordSize = 16;
constexpr std::uint32_t kCollectionHeaderSize = 12;
// The shortest tables whose fields are read.
constexpr std::uint32_t kMaxpMinSize = 6;
constexpr std::uint32_t kHeadMinSize = 54;
constexpr std::uint32_t kHheaMinSize = 36;
constexpr std::uint32_t kHeadLocaFormat = 50;
constexpr std::uint32_t kHheaMetricCount = 34;
constexpr std::uint32_t kMaxpGlyphCount = 4;
// A glyph with an outline starts with its contour count and bounding box.
constexpr std::uint32_t kGlyphHeaderSize = 10;
// Windows names (platform 3) are UTF-16BE; name ID 4 is the full name.
constexpr std::uint16_t kPlatformWindows = 3;
constexpr std::uint16_t kNameFullName = 4;

using tarnplat::GetBe16;
using tarnplat::GetBe32;

// Written as a subtraction after the first test, so neither side can wrap: offset 90 and length 20
// in a file of 100 fails because 20 > 10. A zero length at the very end of the file passes.
bool InFile(std::uint32_t fileSize, std::uint64_t offset, std::uint64_t length) {
  return offset <= fileSize && length <= fileSize - offset;
}

// The member's table records, each inside the file; the kept ones go to `out`.
int ReadDirectory(const std::uint8_t* file, std::uint32_t size, std::uint32_t start, TrueTypeFontTables* out) {
  if (!InFile(size, start, kOffsetTableSize)) return -1;
  const std::uint32_t version = GetBe32(file + start);
  const std::uint32_t count = GetBe16(file + start + 4);
  // The record array is checked as a whole, so the loop below can read its records without further
  // range checks.
  if (!InFile(size, start + std::uint64_t{kOffsetTableSize}, std::uint64_t{count} * kTableRecordSize)) return -1;
  out->sfntVersion = version;
  std::uint32_t kept = 0;
  TrueTypeTable found[kKeptTableCount] = {};
  if (version != kSfntVersionTrueType && version != kSfntVersionApple) return -1;  // CFF ("OTTO") or not a font
  bool cff = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* r = file + start + kOffsetTableSize + i * kTableRecordSize;
    const TrueTypeTable t{GetBe32(r), GetBe32(r + 12), GetBe32(r + 8)};
    if (t.tag == kTagCff || t.tag == kTagCff2) cff = true;
    const auto* at = std::find(std::begin(kKeptTableTags), std::end(kKeptTableTags), t.tag);
    // Skipped before the range check, so a bad range in a table that is not kept does not refuse
    // the font.
    if (at == std::end(kKeptTableTags)) continue;
    if (!InFile(size, t.offset, t.length)) return -1;
    TrueTypeTable& slot = found[at - std::begin(kKeptTableTags)];
    // Slots start zeroed, which makes a nonzero tag mean that this table was already seen.
    if (slot.tag != 0) return -1;  // a table given twice: which one would the printer get?
    slot = t;
  }
  // Outlines in CFF are no TrueType glyph programs, whatever else the file holds.
  if (cff) return -1;
  // Copies in the order of kKeptTableTags, not of the file, and closes gaps left by absent tables.
  // The end marker needs one entry beyond kKeptTableCount.
  for (const TrueTypeTable& t : found)
    if (t.tag != 0) out->tables[kept++] = t;
  out->tables[kept] = TrueTypeTable{kTagListEnd, 0, 0};
  return 0;
}

// Whether the member's Windows full name equals `faceName`.
bool FullNameIs(const TrueTypeFontTables& font, const char16_t* faceName) {
  const TrueTypeTable* name = tt_FindTable(font, kTagName);
  if (name == nullptr || faceName == nullptr || name->length < 6) return false;
  const std::uint8_t* t = font.file + name->offset;
  const std::uint32_t count = GetBe16(t + 2);
  const std::uint32_t strings = GetBe16(t + 4);
  // Six header bytes, then records of 12: with 3 records the table must hold at least 42 bytes.
  if (6 + std::uint64_t{count} * 12 > name->length) return false;
  std::size_t faceLength = 0;
  while (faceName[faceLength] != 0) ++faceLength;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* r = t + 6 + i * 12;
    // The record's language and encoding are not looked at, so a Windows full name in another
    // language can match too.
    if (GetBe16(r) != kPlatformWindows || GetBe16(r + 6) != kNameFullName) continue;
    const std::uint32_t length = GetBe16(r + 8);
    const std::uint64_t offset = std::uint64_t{strings} + GetBe16(r + 10);
    // Lengths in the table are bytes, while faceLength counts 16-bit units: "Arial" needs 10. A
    // record that runs past the table is passed over, not treated as an error.
    if (offset + length > name->length || length != faceLength * 2) continue;
    const std::uint8_t* s = t + offset;
    bool same = true;
    for (std::size_t k = 0; k < faceLength && same; ++k) same = GetBe16(s + 2 * k) == faceName[k];
    if (same) return true;
  }
  return false;
}

// Short entries store half the offset, so a stored 50 means byte 100 of glyf. No range is checked
// here; callers must first make sure that loca holds the entry.
std::uint32_t LocaEntry(const TrueTypeFontTables& font, const TrueTypeTable& loca, std::uint32_t index) {
  const std::uint8_t* p = font.file + loca.offset;
  return font.locaFormat == 0 ? 2u * GetBe16(p + 2 * index) : GetBe32(p + 4 * index);
}

// The fields the download reads, and every loca range inside glyf.
int ReadFontFields(TrueTypeFontTables* font) {
  const TrueTypeTable* maxp = tt_FindTable(*font, kTagMaxp);
  const TrueTypeTable* head = tt_FindTable(*font, kTagHead);
  const TrueTypeTable* hhea = tt_FindTable(*font, kTagHhea);
  const TrueTypeTable* hmtx = tt_FindTable(*font, kTagHmtx);
  const TrueTypeTable* loca = tt_FindTable(*font, kTagLoca);
  const TrueTypeTable* glyf = tt_FindTable(*font, kTagGlyf);
  if (maxp == nullptr || head == nullptr || hhea == nullptr || hmtx == nullptr || loca == nullptr ||
      glyf == nullptr)
    return -1;
  if (maxp->length < kMaxpMinSize || head->length < kHeadMinSize || hhea->length < kHheaMinSize) return -1;
  font->glyphCount = GetBe16(font->file + maxp->offset + kMaxpGlyphCount);
  font->hMetricCount = GetBe16(font->file + hhea->offset + kHheaMetricCount);
  // Read as signed, so 0xFFFF becomes -1 and is refused below instead of counting as a long
  // format.
  font->locaFormat = static_cast<std::int16_t>(GetBe16(font->file + head->offset + kHeadLocaFormat));
  if (font->glyphCount == 0 || (font->locaFormat != 0 && font->locaFormat != 1)) return -1;
  // hmtx: numberOfHMetrics pairs, then one bearing for each glyph after them.
  if (font->hMetricCount == 0 || font->hMetricCount > font->glyphCount) return -1;
  // With 3 metrics and 10 glyphs: 3 * 4 + 7 * 2 = 26 bytes. The subtraction relies on the check
  // above that there are no more metrics than glyphs.
  const std::uint64_t hmtxNeeded =
      std::uint64_t{font->hMetricCount} * 4 + std::uint64_t(font->glyphCount - font->hMetricCount) * 2;
  if (hmtx->length < hmtxNeeded) return -1;
  const std::uint64_t entrySize = font->locaFormat == 0 ? 2 : 4;
  // One entry more than there are glyphs, because a glyph ends where the next entry starts.
  if (loca->length < (std::uint64_t{font->glyphCount} + 1) * entrySize) return -1;
  std::uint32_t previous = LocaEntry(*font, *loca, 0);
  for (std::uint32_t i = 1; i <= font->glyphCount; ++i) {
    const std::uint32_t next = LocaEntry(*font, *loca, i);
    // Entry 0 needs no test of its own: it is at most entry 1, which is at most the length of
    // glyf.
    if (next < previous || next > glyf->length) return -1;
    // Equal neighbours are a glyph without an outline, such as a space; anything else must at
    // least hold the glyph header.
    if (next != previous && next - previous < kGlyphHeaderSize) return -1;
    previous = next;
  }
  return 0;
}

}  // namespace

// The result points into `font` and lives no longer than it does. The bound on the index stops the
// search even in a record without an end marker.
const TrueTypeTable* tt_FindTable(const TrueTypeFontTables& font, std::uint32_t tag) {
  for (std::uint32_t i = 0; i <= kKeptTableCount && font.tables[i].tag != kTagListEnd; ++i)
    if (font.tables[i].tag == tag) return &font.tables[i];
  return nullptr;
}

int tt_ReadFontTables(const std::uint8_t* file, std::uint32_t size, const char16_t* faceName,
                      TrueTypeFontTables* out) {
  // Four bytes are needed to tell a collection from a single font. After a failure `out` may be
  // partly filled, so callers must go by the return value.
  if (file == nullptr || out == nullptr || size < 4) return -1;
  *out = TrueTypeFontTables{};
  out->tables[0].tag = kTagListEnd;
  out->file = file;
  out->fileSize = size;
  if (GetBe32(file) != kTagCollection) {
    if (ReadDirectory(file, size, 0, out) != 0) return -1;
    return ReadFontFields(out);
  }
  if (!InFile(size, 0, kCollectionHeaderSize)) return -1;
  const std::uint32_t members = GetBe32(file + 8);
  // Multiplied in 64 bits: a count of 0x40000001 would wrap to 4 bytes in 32 bits and pass.
  if (!InFile(size, kCollectionHeaderSize, std::uint64_t{members} * 4)) return -1;
  for (std::uint32_t i = 0; i < members; ++i) {
    TrueTypeFontTables member = *out;
    // A member with an unusable directory does not spoil the others. Working on a copy keeps its
    // leftovers out of `out`.
    if (ReadDirectory(file, size, GetBe32(file + kCollectionHeaderSize + 4 * i), &member) != 0) continue;
    if (!FullNameIs(member, faceName)) continue;
    // The first member of the right name decides: if its fields are bad, later members are not
    // tried.
    if (ReadFontFields(&member) != 0) return -1;
    *out = member;
    return 0;
  }
  return -1;
}

// Gives a pointer into the font file, not a copy. An empty glyph succeeds with length 0, and on
// failure the outputs are left as they were.
int tt_GlyphData(const TrueTypeFontTables& font, std::uint32_t glyph, const std::uint8_t** data,
                 std::uint32_t* length) {
  const TrueTypeTable* loca = tt_FindTable(font, kTagLoca);
  const TrueTypeTable* glyf = tt_FindTable(font, kTagGlyf);
  if (loca == nullptr || glyf == nullptr || glyph >= font.glyphCount) return -1;
  // tt_ReadFontTables checked every range; the checks stay for records filled elsewhere.
  const std::uint64_t entrySize = font.locaFormat == 0 ? 2 : 4;
  // Entries `glyph` and `glyph + 1` are both read: glyph 5 in the short format needs 7 * 2 = 14
  // bytes.
  if ((std::uint64_t{glyph} + 2) * entrySize > loca->length) return -1;
  const std::uint32_t start = LocaEntry(font, *loca, glyph);
  const std::uint32_t end = LocaEntry(font, *loca, glyph + 1);
  if (end < start || end > glyf->length) return -1;
  *data = font.file + glyf->offset + start;
  *length = end - start;
  return 0;
}

namespace {

// The direct components of a glyph's program; false when a record runs past it.
bool DirectComponents(const std::uint8_t* g, std::uint32_t length, std::vector<std::uint16_t>* out) {
  // A negative contour count marks a composite. Empty and simple glyphs count as success with
  // nothing added.
  if (length < kGlyphHeaderSize || static_cast<std::int16_t>(GetBe16(g)) >= 0) return true;
  std::uint32_t at = kGlyphHeaderSize;
  for (;;) {
    if (at + 4 > length) return false;
    const std::uint16_t flags = GetBe16(g + at);
    out->push_back(GetBe16(g + at + 2));
    // Flags and glyph index take 4 bytes, the arguments 4 or 2, and at most one kind of scale
    // follows. Word arguments with a 2x2 matrix make 4 + 4 + 8 = 16 bytes.
    at += 4 + ((flags & kCompArgsAreWords) != 0 ? 4 : 2);
    if ((flags & kCompHaveScale) != 0) at += 2;
    else if ((flags & kCompHaveXyScale) != 0) at += 4;
    else if ((flags & kCompHave2x2) != 0) at += 8;
    if (at > length) return false;
    if ((flags & kCompMoreComponents) == 0) return true;
  }
}

// kOpen is a composite on the path being walked, so meeting it again is a cycle; kDone is already
// listed and needs no second visit.
enum class Mark : std::uint8_t { kNew, kOpen, kDone };

// Lists a component before its own components, once however often it is used: if A uses B and C,
// and B uses C, the list is B, C.
int Walk(const TrueTypeFontTables& font, std::uint32_t glyph, unsigned depth, std::vector<Mark>& marks,
         std::vector<std::uint16_t>* out) {
  const std::uint8_t* data = nullptr;
  std::uint32_t length = 0;
  if (tt_GlyphData(font, glyph, &data, &length) != 0) return -1;
  std::vector<std::uint16_t> direct;
  if (!DirectComponents(data, length, &direct)) return -1;
  if (direct.empty()) return 0;
  // Tested after the return for simple glyphs, so a simple glyph may sit at the depth where a
  // composite is refused.
  if (depth >= kMaxCompositeDepth) return -1;
  marks[glyph] = Mark::kOpen;
  for (std::uint16_t c : direct) {
    if (c >= font.glyphCount || marks[c] == Mark::kOpen) return -1;  // outside the font, or a cycle
    if (marks[c] == Mark::kDone) continue;
    out->push_back(c);
    marks[c] = Mark::kDone;
    if (Walk(font, c, depth + 1, marks, out) != 0) return -1;
    marks[c] = Mark::kDone;
  }
  marks[glyph] = Mark::kDone;
  return 0;
}

}  // namespace

// The glyph itself is not in the list. A failed walk clears it again, so no partial list gets out.
int tt_GlyphComponents(const TrueTypeFontTables& font, std::uint32_t glyph, std::vector<std::uint16_t>* components) {
  components->clear();
  if (glyph >= font.glyphCount) return -1;
  std::vector<Mark> marks(font.glyphCount, Mark::kNew);
  if (Walk(font, glyph, 0, marks, components) == 0) return 0;
  components->clear();
  return -1;
}

int tt_HorizontalMetrics(const TrueTypeFontTables& font, std::uint32_t glyph, std::int16_t* leftSideBearing,
                         std::uint16_t* advance) {
  const TrueTypeTable* hmtx = tt_FindTable(font, kTagHmtx);
  if (hmtx == nullptr || glyph >= font.glyphCount || font.hMetricCount == 0) return -1;
  const std::uint8_t* t = font.file + hmtx->offset;
  const std::uint32_t last = font.hMetricCount - 1u;
  // With 3 metrics, glyph 1 has its bearing at byte 6, in its own pair. Glyph 5 has it at 3 * 4 +
  // 2 * 2 = 16 and shares the advance of glyph 2, at byte 8.
  const std::uint64_t bearingAt =
      glyph <= last ? std::uint64_t{glyph} * 4 + 2
                    : std::uint64_t{font.hMetricCount} * 4 + std::uint64_t{glyph - font.hMetricCount} * 2;
  if (bearingAt + 2 > hmtx->length || std::uint64_t{last} * 4 + 2 > hmtx->length) return -1;
  *advance = GetBe16(t + std::min(glyph, last) * 4);
  *leftSideBearing = static_cast<std::int16_t>(GetBe16(t + bearingAt));
  return 0;
}

// Adds big-endian words modulo 2^32 over the length rounded up to 4, so 5 bytes are summed as 8.
// Positions past the end of the file count as zero.
std::uint32_t tt_TableChecksum(const TrueTypeFontTables& font, const TrueTypeTable& table) {
  std::uint32_t sum = 0;
  const std::uint64_t end = std::uint64_t{table.offset} + ((std::uint64_t{table.length} + 3) & ~std::uint64_t{3});
  for (std::uint64_t at = table.offset; at < end; at += 4) {
    std::uint32_t word = 0;
    for (std::uint64_t k = 0; k < 4; ++k)
      word = (word << 8) | (at + k < font.fileSize ? font.file[at + k] : 0u);
    sum += word;
  }
  return sum;
}

}  // namespace tarnrender
