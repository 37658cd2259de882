// Font headers, character data and sfnt rebuilding of downloaded fonts.
#include "tarnpxl/fonts.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "tarnplat/byte_order.h"

namespace tarnpxl {
namespace {

// Segment tags are two ASCII letters read big-endian, so 0x4754 is "GT" and 0x4252 is "BR". The
// walk over a font header ends at the tag 0xFFFF, the null segment.
constexpr std::uint16_t kSegGt = 0x4754;
constexpr std::uint16_t kSegBr = 0x4252;
constexpr std::uint16_t kSegNull = 0xFFFF;
constexpr std::size_t kHeaderFixed = 8;
constexpr std::size_t kSegmentHead = 6;  // tag and 32-bit size
constexpr std::size_t kOffsetTable = 12;
constexpr std::size_t kRecord = 16;
constexpr std::uint8_t kTechTrueType = 1;
constexpr std::uint8_t kCharFormatTrueType = 1;
constexpr std::uint8_t kCharFormatBitmap = 0;
// These offsets count from the start of the head, maxp or hhea table, not of the font. RebuildSfnt
// reads and patches the tables through them.
constexpr std::uint32_t kHeadLocaFormat = 50;
constexpr std::uint32_t kHeadChecksumAdjustment = 8;
constexpr std::uint32_t kMaxpGlyphs = 4;
constexpr std::uint32_t kHheaSize = 36;
constexpr std::uint32_t kHheaMetricCount = 34;

using tarnplat::AppendBe16;
using tarnplat::AppendBe32;
using tarnplat::GetBe16;
using tarnplat::GetBe32;
using tarnplat::PutBe16;
using tarnplat::PutBe32;

// Sums the data as big-endian 32-bit words modulo 2^32, with missing bytes of the last word taken
// as zero. The five bytes 01 02 03 04 05 give 0x01020304 + 0x05000000 = 0x06020304.
std::uint32_t Checksum(const std::uint8_t* p, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t at = 0; at < length; at += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) word = (word << 8) | (at + k < length ? p[at + k] : 0u);
    sum += word;
  }
  return sum;
}

std::string TagText(std::uint32_t tag) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((tag >> shift) & 0xFF));
  return s;
}

// Text beyond 95 characters is cut off by snprintf, not written past the buffer.
std::string Where(const char* what, std::size_t offset) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s at %zu", what, offset);
  return buf;
}

// Reads the sfnt directory at the start of a GT segment into the header. Faults are added to the
// problem list, and decoding goes on where the rest can still be read. Table offsets count from
// the start of the segment's data.
void DecodeGt(const FontSegment& seg, FontHeader* h) {
  const std::vector<std::uint8_t>& d = seg.data;
  h->hasGt = true;
  if (d.size() < kOffsetTable) {
    h->problems.push_back(Where("GT segment shorter than its offset table", seg.offset));
    return;
  }
  h->sfntVersion = GetBe32(d.data());
  h->numTables = GetBe16(d.data() + 4);
  h->searchRange = GetBe16(d.data() + 6);
  h->entrySelector = GetBe16(d.data() + 8);
  h->rangeShift = GetBe16(d.data() + 10);
  // Finds the largest power of two not above the table count, and its exponent. Five tables give
  // power 4 and selector 2, so the segment must hold searchRange 64, entrySelector 2 and
  // rangeShift 80 - 64 = 16.
  unsigned power = 1, selector = 0;
  while (power * 2 <= h->numTables) {
    power *= 2;
    ++selector;
  }
  if (h->searchRange != 16 * power || h->entrySelector != selector || h->rangeShift != 16 * h->numTables - 16 * power)
    h->problems.push_back(Where("GT offset table's search fields do not match its table count", seg.offset));
  // The whole directory must fit before any record is read, since the loop below does no bounds
  // check of its own on the records.
  if (kOffsetTable + std::size_t{h->numTables} * kRecord > d.size()) {
    h->problems.push_back(Where("GT directory runs past its segment", seg.offset));
    return;
  }
  for (std::size_t i = 0; i < h->numTables; ++i) {
    const std::uint8_t* r = d.data() + kOffsetTable + i * kRecord;
    SfntTableRecord t;
    t.tag = GetBe32(r);
    t.checksum = GetBe32(r + 4);
    t.offset = GetBe32(r + 8);
    t.length = GetBe32(r + 12);
    // Offset and length both zero mark a table that is named but not present. The record is kept,
    // but Table passes over it and RebuildSfnt leaves it out.
    if (t.offset == 0 && t.length == 0) {
      t.checksumOk = t.checksum == 0;
      if (!t.checksumOk) h->problems.push_back("GT record " + TagText(t.tag) + " without table has a checksum");
      h->tables.push_back(std::move(t));
      continue;
    }
    // Rounds up to a multiple of four, so 54 becomes 56. The 64-bit type keeps a length near 2^32
    // from wrapping to a small number and passing the range check.
    const std::uint64_t padded = (std::uint64_t{t.length} + 3) & ~std::uint64_t{3};
    // A table must start after the directory, on a four-byte boundary, and its padding must lie
    // inside the segment too, because the checksum below reads it.
    if (t.offset < kOffsetTable + std::size_t{h->numTables} * kRecord || t.offset % 4 != 0 ||
        t.offset + padded > d.size()) {
      // The record stays in the list with empty data, so Table can still return it. A caller has
      // to check the data's size before reading fields.
      h->problems.push_back("GT table " + TagText(t.tag) + " lies outside its segment");
      h->tables.push_back(std::move(t));
      continue;
    }
    t.data.assign(d.begin() + t.offset, d.begin() + t.offset + t.length);
    // The sum covers the pad bytes as they stand in the segment, so padding that is not zero
    // changes the result.
    t.checksumOk = Checksum(d.data() + t.offset, static_cast<std::size_t>(padded)) == t.checksum;
    if (!t.checksumOk) h->problems.push_back("GT table " + TagText(t.tag) + " has a wrong checksum");
    h->tables.push_back(std::move(t));
  }
}

}  // namespace

// The parameter type admits only four-letter literals, whose terminating null is ignored. With
// duplicate tags the first present table is returned. The pointer leads into this header's table
// list and lasts no longer than that.
const SfntTableRecord* FontHeader::Table(const char (&tag)[5]) const {
  const std::uint32_t want = GetBe32(reinterpret_cast<const std::uint8_t*>(tag));
  for (const SfntTableRecord& t : tables)
    if (t.tag == want && !(t.offset == 0 && t.length == 0)) return &t;
  return nullptr;
}

// Walks the segments that follow the eight fixed bytes. What was decoded before a fault is
// returned along with the problems, so a caller must look at those before relying on the fields.
FontHeader DecodeFontHeader(const std::vector<std::uint8_t>& bytes) {
  FontHeader h;
  if (bytes.size() < kHeaderFixed) {
    h.problems.push_back("font header shorter than 8 bytes");
    return h;
  }
  h.format = bytes[0];
  h.orientation = bytes[1];
  h.symbolSet = GetBe16(&bytes[2]);
  h.technology = bytes[4];
  h.variety = bytes[5];
  h.characters = GetBe16(&bytes[6]);
  if (h.format != 0) h.problems.push_back("font header format is not 0");
  std::size_t at = kHeaderFixed;
  for (;;) {
    if (at + kSegmentHead > bytes.size()) {
      h.problems.push_back(Where("font header ends without its null segment", at));
      return h;
    }
    FontSegment seg;
    seg.tag = GetBe16(&bytes[at]);
    seg.offset = at;
    const std::uint32_t size = GetBe32(&bytes[at + 2]);
    // Comparing with the bytes left, rather than adding the size to the position, avoids overflow.
    // The subtraction cannot go below zero because the check above found room for the segment
    // head.
    if (size > bytes.size() - at - kSegmentHead) {
      h.problems.push_back(Where("segment runs past the header", at));
      return h;
    }
    seg.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + kSegmentHead),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + kSegmentHead + size));
    at += kSegmentHead + size;
    h.segments.push_back(seg);
    if (seg.tag == kSegNull) {
      if (size != 0) h.problems.push_back(Where("null segment with data", seg.offset));
      break;
    }
    // DecodeGt gets a reference into the segment list, which holds because it adds to the tables
    // and problems but not to the segments.
    if (seg.tag == kSegGt) DecodeGt(h.segments.back(), &h);
    if (seg.tag == kSegBr) {
      h.hasBr = true;
      if (size != 4) {
        h.problems.push_back(Where("BR segment size is not 4", seg.offset));
      } else {
        h.xResolution = GetBe16(seg.data.data());
        h.yResolution = GetBe16(seg.data.data() + 2);
      }
    }
  }
  if (at != bytes.size()) h.problems.push_back(Where("bytes after the null segment", at));
  if (h.technology == kTechTrueType && !h.hasGt) h.problems.push_back("TrueType font header without GT segment");
  return h;
}

// Decodes one character's data, either a bitmap or a TrueType glyph. As with the font header,
// faults go into the problem list and the fields read so far are kept.
CharData DecodeCharData(const std::vector<std::uint8_t>& bytes) {
  CharData c;
  if (bytes.size() < 2) {
    c.problems.push_back("character data shorter than 2 bytes");
    return c;
  }
  c.format = bytes[0];
  c.charClass = bytes[1];
  if (c.format == kCharFormatBitmap) {
    if (c.charClass != 0 || bytes.size() < 10) {
      c.problems.push_back("bitmap character not class 0 or shorter than its header");
      return c;
    }
    c.left = static_cast<std::int16_t>(GetBe16(&bytes[2]));
    c.top = static_cast<std::int16_t>(GetBe16(&bytes[4]));
    c.width = GetBe16(&bytes[6]);
    c.height = GetBe16(&bytes[8]);
    // Each row fills whole bytes. A width of 12 and a height of 3 take 2 * 3 = 6 bytes, so the
    // character data must be 16 bytes long.
    const std::size_t rows = (std::size_t{c.width} + 7) / 8 * c.height;
    if (bytes.size() != 10 + rows) c.problems.push_back("bitmap character's rows do not fill its data");
    // Surplus bytes are dropped and missing ones leave the rows short; both cases were reported
    // just above.
    c.rows.assign(bytes.begin() + 10, bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), 10 + rows)));
    return c;
  }
  if (c.format != kCharFormatTrueType || c.charClass > 1) {
    c.problems.push_back("unknown character format or class");
    return c;
  }
  // Class 1 puts a left side bearing and an advance, two bytes each, before the glyph id. In both
  // classes the id is the last field of the header, at offset 4 or 8.
  const std::size_t head = c.charClass == 0 ? 6 : 10;
  if (bytes.size() < head) {
    c.problems.push_back("TrueType character shorter than its header");
    return c;
  }
  c.size = GetBe16(&bytes[2]);
  // The size field leaves out the format and class bytes: 26 bytes of character data must say 24.
  if (std::size_t{c.size} + 2 != bytes.size()) c.problems.push_back("TrueType character size is not its length - 2");
  if (c.charClass == 1) {
    c.leftSideBearing = static_cast<std::int16_t>(GetBe16(&bytes[4]));
    c.advance = GetBe16(&bytes[6]);
  }
  c.glyphId = GetBe16(&bytes[head - 2]);
  c.glyph.assign(bytes.begin() + static_cast<std::ptrdiff_t>(head), bytes.end());
  return c;
}

// Gathers each named font's header bytes and characters by following the operators in order. The
// problem list may be null; the fonts are collected all the same.
std::vector<StreamFont> CollectFonts(const std::vector<Operator>& ops, std::vector<std::string>* problems) {
  std::vector<StreamFont> fonts;
  std::map<std::string, std::size_t> current;  // name -> index of its last header
  StreamFont* inHeader = nullptr;
  StreamFont* inChars = nullptr;
  auto problem = [&](const std::string& what, std::size_t i) {
    if (problems != nullptr) problems->push_back(Where(what.c_str(), ops[i].tagOffset));
  };
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const Operator& op = ops[i];
    const Attribute* name = op.Find("FontName");
    if (op.name == "BeginFontHeader" && name != nullptr) {
      StreamFont f;
      f.name = name->value.Text();
      f.headerOperator = i;
      fonts.push_back(std::move(f));
      // A second header under the same name makes a new entry. Later characters and removals go to
      // that one, while the earlier entry stays in the result.
      current[fonts.back().name] = fonts.size() - 1;
      // Adding to the vector may have moved its elements, so both pointers into it are set anew
      // here. Any other place that adds a font would have to do the same.
      inHeader = &fonts.back();
      inChars = nullptr;
    } else if (op.name == "ReadFontHeader") {
      if (inHeader == nullptr) problem("ReadFontHeader outside a header", i);
      else inHeader->header.insert(inHeader->header.end(), op.data.begin(), op.data.end());
    } else if (op.name == "EndFontHeader") {
      if (inHeader == nullptr) problem("EndFontHeader outside a header", i);
      inHeader = nullptr;
    } else if (op.name == "BeginChar" && name != nullptr) {
      auto it = current.find(name->value.Text());
      if (it == current.end()) problem("BeginChar of a font without header", i);
      // Cleared for an unknown font, so that its characters are reported and do not land in the
      // font opened before.
      inChars = it == current.end() ? nullptr : &fonts[it->second];
    } else if (op.name == "ReadChar") {
      const Attribute* code = op.Find("CharCode");
      if (inChars == nullptr || code == nullptr) {
        problem("ReadChar outside BeginChar", i);
        continue;
      }
      inChars->chars.push_back(StreamFont::Char{static_cast<std::uint16_t>(code->value.Int()), i, op.data});
    } else if (op.name == "EndChar") {
      inChars = nullptr;
    } else if (op.name == "RemoveFont" && name != nullptr) {
      auto it = current.find(name->value.Text());
      if (it == current.end()) {
        problem("RemoveFont of a font never downloaded", i);
        continue;
      }
      fonts[it->second].removed = true;
      // The font stays in the result, marked as removed, but its name is free again: a later
      // BeginChar needs a new header first.
      current.erase(it);
    }
    // The header stays open after this report, so later ReadFontHeader data is still added to it.
    if (inHeader != nullptr && op.name != "BeginFontHeader" && op.name != "ReadFontHeader" &&
        op.name != "EndFontHeader")
      problem("font header interrupted", i);
  }
  if (inHeader != nullptr && problems != nullptr) problems->push_back("font header without EndFontHeader");
  return fonts;
}

// Builds a standalone TrueType file from the downloaded header and its characters. An empty result
// means failure, and only then is the problem text set.
std::vector<std::uint8_t> RebuildSfnt(const StreamFont& font, std::string* problem) {
  auto fail = [&](const std::string& why) {
    if (problem != nullptr) *problem = why;
    return std::vector<std::uint8_t>{};
  };
  const FontHeader h = DecodeFontHeader(font.header);
  if (!h.Ok()) return fail(h.problems.front());
  if (!h.hasGt) return fail("no GT segment");
  const SfntTableRecord* maxp = h.Table("maxp");
  const SfntTableRecord* head = h.Table("head");
  if (maxp == nullptr || maxp->data.size() < 6 || head == nullptr || head->data.size() < 54)
    return fail("GT segment without maxp or head");
  const std::uint32_t glyphs = GetBe16(maxp->data.data() + kMaxpGlyphs);
  // One slot for each glyph maxp announces. Glyphs that were not downloaded keep an empty program
  // and zero metrics.
  std::vector<std::vector<std::uint8_t>> programs(glyphs);
  std::vector<std::pair<std::uint16_t, std::int16_t>> metrics(glyphs, {0, 0});
  bool classOne = false;
  for (const StreamFont::Char& ch : font.chars) {
    const CharData c = DecodeCharData(ch.data);
    if (!c.Ok()) return fail(c.problems.front());
    if (c.format != kCharFormatTrueType) return fail("a bitmap character in a TrueType font");
    if (c.glyphId >= glyphs) return fail("glyph id past maxp's count");
    // When a glyph id comes more than once, the last program wins.
    programs[c.glyphId] = c.glyph;
    if (c.charClass == 1) {
      classOne = true;
      metrics[c.glyphId] = {c.advance, c.leftSideBearing};
    }
  }
  // The map keeps its tags in ascending order, which the sfnt directory needs because readers
  // search it by bisection.
  std::map<std::uint32_t, std::vector<std::uint8_t>> tables;
  for (const SfntTableRecord& t : h.tables)
    if (!(t.offset == 0 && t.length == 0) && t.tag != GetBe32(reinterpret_cast<const std::uint8_t*>("gdir")))
      tables[t.tag] = t.data;
  std::vector<std::uint8_t> glyf, loca;
  for (std::uint32_t g = 0; g < glyphs; ++g) {
    // Each loca entry is where a glyph starts, and one more entry marks the end. Programs of 10, 0
    // and 7 bytes give 0, 12, 12, 20; equal neighbours mean an empty glyph.
    AppendBe32(loca, static_cast<std::uint32_t>(glyf.size()));
    glyf.insert(glyf.end(), programs[g].begin(), programs[g].end());
    while (glyf.size() % 4 != 0) glyf.push_back(0);
  }
  AppendBe32(loca, static_cast<std::uint32_t>(glyf.size()));
  tables[GetBe32(reinterpret_cast<const std::uint8_t*>("glyf"))] = glyf;
  tables[GetBe32(reinterpret_cast<const std::uint8_t*>("loca"))] = loca;
  std::vector<std::uint8_t>& headData = tables[GetBe32(reinterpret_cast<const std::uint8_t*>("head"))];
  // Format 1 says that loca holds 32-bit offsets, as written above, whatever the downloaded head
  // table said.
  PutBe16(headData.data() + kHeadLocaFormat, 1);
  // The table's checksum is defined with this field at zero, so it must be cleared before the
  // directory is written.
  PutBe32(headData.data() + kHeadChecksumAdjustment, 0);
  const std::uint32_t hheaTag = GetBe32(reinterpret_cast<const std::uint8_t*>("hhea"));
  // Class 1 characters bring their own metrics, which replace any hhea and hmtx from the header.
  // Without such characters, existing tables are kept.
  if (classOne || tables.count(hheaTag) == 0) {
    std::vector<std::uint8_t> hhea(kHheaSize, 0);
    PutBe32(hhea.data(), 0x00010000);
    // Must equal the number of advance and bearing pairs in hmtx, which gets one for every glyph.
    PutBe16(hhea.data() + kHheaMetricCount, glyphs);
    std::vector<std::uint8_t> hmtx;
    for (const auto& [advance, bearing] : metrics) {
      AppendBe16(hmtx, advance);
      AppendBe16(hmtx, static_cast<std::uint16_t>(bearing));
    }
    tables[hheaTag] = hhea;
    tables[GetBe32(reinterpret_cast<const std::uint8_t*>("hmtx"))] = hmtx;
  }
  const auto n = static_cast<std::uint32_t>(tables.size());
  unsigned power = 1, selector = 0;
  while (power * 2 <= n) {
    power *= 2;
    ++selector;
  }
  std::vector<std::uint8_t> out;
  AppendBe32(out, 0x00010000);
  AppendBe16(out, n);
  AppendBe16(out, 16 * power);
  AppendBe16(out, selector);
  AppendBe16(out, 16 * n - 16 * power);
  // The first table follows the directory directly: with six tables, at 12 + 16 * 6 = 108.
  std::uint32_t offset = static_cast<std::uint32_t>(kOffsetTable + kRecord * n);
  for (const auto& [tag, data] : tables) {
    AppendBe32(out, tag);
    AppendBe32(out, Checksum(data.data(), data.size()));
    AppendBe32(out, offset);
    AppendBe32(out, static_cast<std::uint32_t>(data.size()));
    // The directory holds the true length, but the next offset counts the padding as well.
    offset += static_cast<std::uint32_t>((data.size() + 3) & ~std::size_t{3});
  }
  // Order and padding must match the loop above, or the offsets just written point at the wrong
  // bytes.
  for (const auto& [tag, data] : tables) {
    out.insert(out.end(), data.begin(), data.end());
    while (out.size() % 4 != 0) out.push_back(0);
  }
  return out;
}

}  // namespace tarnpxl
