// The font readers of the decoder: headers with their segments and table
// directory (search fields, checksums, tables inside the segment), character
// data of both TrueType classes and of bitmaps, faults named instead of guessed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnplat/byte_order.h"
#include "tarnpxl/fonts.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using tarnplat::AppendBe16;
using tarnplat::AppendBe32;

// A TrueType header with one table "maxp" (6 bytes) and one empty "gdir" record.
Bytes GtHeader(std::uint32_t checksum, std::uint16_t searchRange = 32) {
  // Offsets inside the segment count from the start of gt: 12 bytes of table directory header,
  // then two 16-byte records, then the table data.
  Bytes gt;
  AppendBe32(gt, 0x00010000);
  AppendBe16(gt, 2);
  // Two records of 16 bytes give the search range 32, entry selector 1 and range shift 2 * 16 - 32
  // = 0.
  AppendBe16(gt, searchRange);
  AppendBe16(gt, 1);
  AppendBe16(gt, 0);
  gt.insert(gt.end(), {'g', 'd', 'i', 'r'});
  AppendBe32(gt, 0);
  AppendBe32(gt, 0);
  AppendBe32(gt, 0);
  gt.insert(gt.end(), {'m', 'a', 'x', 'p'});
  AppendBe32(gt, checksum);
  AppendBe32(gt, 12 + 32);
  AppendBe32(gt, 6);
  // The table's 6 bytes plus 2 zero bytes of padding, which fill the last 32-bit word but are not
  // counted in the record's length.
  gt.insert(gt.end(), {0x00, 0x00, 0x50, 0x00, 0x00, 0x07, 0x00, 0x00});
  // Bytes 2-3 hold 0x024E = 590, byte 4 the technology and bytes 6-7 0x0400 = 1024. The segment
  // tag sits at 8, its size at 10-13.
  Bytes h = {0, 0, 0x02, 0x4E, 1, 0, 0x04, 0x00, 'G', 'T'};
  AppendBe32(h, static_cast<std::uint32_t>(gt.size()));
  h.insert(h.end(), gt.begin(), gt.end());
  // The null segment: tag 0xFFFF and a size of zero, 6 bytes in all.
  h.insert(h.end(), {0xFF, 0xFF, 0, 0, 0, 0});
  return h;
}

// Sum of the table's two big-endian words, 00 00 50 00 and 00 07 00 00 with the padding.
constexpr std::uint32_t kMaxpSum = 0x00005000 + 0x00070000;

TEST(FontHeaderDecode, SegmentsDirectoryAndChecksums) {
  const tarnpxl::FontHeader h = tarnpxl::DecodeFontHeader(GtHeader(kMaxpSum));
  EXPECT_TRUE(h.Ok()) << (h.problems.empty() ? "" : h.problems[0]);
  EXPECT_EQ(590, h.symbolSet);
  EXPECT_EQ(1, h.technology);
  EXPECT_EQ(1024, h.characters);
  ASSERT_EQ(2u, h.segments.size());
  EXPECT_EQ(0xFFFF, h.segments[1].tag);
  // The empty record still counts here, though looking it up below yields null.
  ASSERT_EQ(2u, h.tables.size());
  ASSERT_NE(nullptr, h.Table("maxp"));
  EXPECT_EQ(7, tarnplat::GetBe16(h.Table("maxp")->data.data() + 4));
  EXPECT_EQ(nullptr, h.Table("gdir"));  // a record without table
}

TEST(FontHeaderDecode, FaultsAreNamed) {
  struct Case {
    const char* what;
    Bytes header;
  };
  Bytes cut = GtHeader(kMaxpSum);
  // Removes exactly the null segment.
  cut.resize(cut.size() - 6);
  Bytes trailing = GtHeader(kMaxpSum);
  trailing.push_back(0);
  Bytes overrun = GtHeader(kMaxpSum);
  // Raises the size from 52 to 255, while only 58 bytes follow the size field.
  overrun[13] = 0xFF;  // the GT segment's size
  const Case cases[] = {
      {"wrong checksum", GtHeader(kMaxpSum + 1)},
      {"wrong search range", GtHeader(kMaxpSum, 16)},
      {"no null segment", cut},
      {"bytes after the null segment", trailing},
      {"segment past the end", overrun},
      {"too short", Bytes{0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(tarnpxl::DecodeFontHeader(c.header).Ok());
  }
}

TEST(CharDataDecode, TrueTypeAndBitmapCharacters) {
  const tarnpxl::CharData c0 = tarnpxl::DecodeCharData(Bytes{1, 0, 0, 6, 0, 9, 0xAA, 0xBB});
  EXPECT_TRUE(c0.Ok());
  EXPECT_EQ(9, c0.glyphId);
  EXPECT_EQ((Bytes{0xAA, 0xBB}), c0.glyph);
  const tarnpxl::CharData c1 = tarnpxl::DecodeCharData(Bytes{1, 1, 0, 9, 0xFF, 0xFE, 0x02, 0x58, 0, 3, 0xCC});
  EXPECT_TRUE(c1.Ok());
  EXPECT_EQ(-2, c1.leftSideBearing);
  EXPECT_EQ(600, c1.advance);
  EXPECT_EQ(3, c1.glyphId);
  // A 9-pixel row takes 2 bytes, so two rows need 4.
  const tarnpxl::CharData bm = tarnpxl::DecodeCharData(Bytes{0, 0, 0, 1, 0xFF, 0xFE, 0, 9, 0, 2, 0x80, 0x00, 0xFF, 0x80});
  EXPECT_TRUE(bm.Ok());
  EXPECT_EQ(1, bm.left);
  EXPECT_EQ(-2, bm.top);
  EXPECT_EQ(9, bm.width);
  EXPECT_EQ(2, bm.height);
  EXPECT_EQ((Bytes{0x80, 0x00, 0xFF, 0x80}), bm.rows);
  EXPECT_FALSE(tarnpxl::DecodeCharData(Bytes{1, 0, 0, 9, 0, 1}).Ok());          // size is not length - 2
  EXPECT_FALSE(tarnpxl::DecodeCharData(Bytes{0, 0, 0, 0, 0, 0, 0, 9, 0, 2}).Ok());  // rows missing
  EXPECT_FALSE(tarnpxl::DecodeCharData(Bytes{2, 0}).Ok());
}

}  // namespace
