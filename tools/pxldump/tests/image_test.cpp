// Image and raster-pattern data decoded to rows: each decompressor with the
// faults it reports, and whole images whose announced lengths do or do not
// match their data.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "jpeg_encode.h"
#include "tarnpxl/image.h"

namespace tarnpxl {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Rows = std::vector<Bytes>;

Operator Op(std::uint8_t tag, std::vector<std::pair<std::string, double>> attrs, Bytes data = {},
            std::size_t offset = 0) {
  Operator op;
  op.tag = tag;
  op.offset = offset;
  op.tagOffset = offset;
  op.dataOffset = offset;
  for (auto& [name, value] : attrs) {
    Attribute a;
    a.name = name;
    a.value.items = {value};
    op.attributes.push_back(a);
  }
  op.hasData = !data.empty();
  op.data = std::move(data);
  return op;
}

Operator ColorSpace(double space) { return Op(0x6A, {{"ColorSpace", space}}); }
Operator Begin(double mapping, double depth, double width, double height, bool pattern = false) {
  return Op(pattern ? 0xB3 : 0xB0,
            {{"ColorMapping", mapping}, {"ColorDepth", depth}, {"SourceWidth", width}, {"SourceHeight", height}});
}
Operator Read(double start, double rows, double mode, Bytes data, bool pattern = false, std::size_t offset = 0) {
  return Op(pattern ? 0xB4 : 0xB1, {{"StartLine", start}, {"BlockHeight", rows}, {"CompressMode", mode}},
            std::move(data), offset);
}
Operator End(bool pattern = false) { return Op(pattern ? 0xB5 : 0xB2, {}); }

// A baseline JPEG of gray or RGB rows, as any encoder makes it.
Bytes EncodeJpeg(const Rows& rows, std::uint32_t width, int components) {
  Bytes pixels;
  for (const Bytes& row : rows) pixels.insert(pixels.end(), row.begin(), row.end());
  return test::EncodeJpeg(pixels.data(), width, static_cast<std::uint32_t>(rows.size()),
                          components == 3 ? JCS_RGB : JCS_GRAYSCALE, components, 95, false);
}

TEST(ImageRle, RowsComeOutUnpadded) {
  // Two rows of 3 bytes padded to 4: row 1 2 3 0, row 7 7 7 7.
  Rows rows;
  std::string reason;
  ASSERT_TRUE(UnpackBitsRows({0x03, 1, 2, 3, 0, 0xFD, 7}, 2, 3, 4, &rows, &reason)) << reason;
  EXPECT_EQ(rows, (Rows{{1, 2, 3}, {7, 7, 7}}));
}

TEST(ImageRle, LengthFaultsAreReported) {
  struct Case {
    const char* name;
    Bytes data;
    const char* reason;
  };
  const Case cases[] = {
      {"LiteralPastTheBlock", {0x05, 1, 2}, "RLE literal of 6 bytes runs past the block"},
      {"RunWithoutItsByte", {0x00, 1, 0xFE}, "RLE run without its byte"},
      {"TooFewBytes", {0xFE, 9}, "RLE data gives 3 bytes, 2 rows of 4 announced"},
      {"TooManyBytes", {0x81, 9}, "RLE data gives 128 bytes, 2 rows of 4 announced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows;
    std::string reason;
    EXPECT_FALSE(UnpackBitsRows(c.data, 2, 3, 4, &rows, &reason));
    EXPECT_EQ(reason, c.reason);
  }
}

TEST(ImageDeltaRow, CommandsReplaceSeedBytesAndCarryOver) {
  std::vector<std::uint8_t> seed(50, 0);
  Rows rows;
  std::string reason;
  // Row 0: two bytes at 0; row 1: one byte at offset 40 (31 + 9).
  const Bytes data = {0x03, 0x00, 0x20, 0xAA, 0xBB, 0x03, 0x00, 0x1F, 0x09, 0xCC};
  ASSERT_TRUE(DeltaRows(data, 2, &seed, &rows, &reason)) << reason;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], 0xAA);
  EXPECT_EQ(rows[0][1], 0xBB);
  EXPECT_EQ(rows[1][0], 0xAA);  // the seed carries the earlier row
  EXPECT_EQ(rows[1][40], 0xCC);
  EXPECT_EQ(seed, rows[1]);
}

TEST(ImageDeltaRow, LengthFaultsAreReported) {
  struct Case {
    const char* name;
    Bytes data;
    const char* reason;
  };
  const Case cases[] = {
      {"NoByteCount", {0x01}, "delta row 0 lacks its byte count"},
      {"CountPastTheData", {0x05, 0x00, 0x00}, "delta row 0 announces 5 bytes, 1 left"},
      {"ReplacementPastTheRow", {0x03, 0x00, 0x28, 1, 2},
       "delta row 0: replacement of 2 bytes at 8 outside the row of 8 bytes or its commands"},
      {"ReplacementPastItsCommands", {0x02, 0x00, 0x20, 1},
       "delta row 0: replacement of 2 bytes at 0 outside the row of 8 bytes or its commands"},
      {"OffsetPastItsCommands", {0x02, 0x00, 0x1F, 0xFF},
       "delta row 0: offset runs past the row's commands"},
      {"BytesAfterTheRows", {0x00, 0x00, 0x00, 0x00, 0x07}, "delta-row data has 1 bytes after its 2 rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> seed(8, 0);
    Rows rows;
    std::string reason;
    EXPECT_FALSE(DeltaRows(c.data, c.name == std::string("BytesAfterTheRows") ? 2 : 1, &seed, &rows, &reason));
    EXPECT_EQ(reason, c.reason);
  }
}

TEST(ImageJpeg, DecodesToTheAnnouncedSizeOrSaysWhy) {
  Rows gray;
  for (int y = 0; y < 16; ++y) gray.push_back(Bytes(24, static_cast<std::uint8_t>(y * 16)));
  const Bytes jpeg = EncodeJpeg(gray, 24, 1);
  Rows rows;
  std::string reason;
  ASSERT_TRUE(JpegRows(jpeg, 24, 16, 1, &rows, &reason)) << reason;
  ASSERT_EQ(rows.size(), 16u);
  for (int y = 0; y < 16; ++y)
    for (std::uint8_t v : rows[y]) EXPECT_NEAR(v, y * 16, 3);

  rows.clear();
  EXPECT_FALSE(JpegRows(jpeg, 24, 17, 1, &rows, &reason));
  EXPECT_EQ(reason, "JPEG of 24x16 with 1 components, 24x17 with 1 announced");
  EXPECT_FALSE(JpegRows(jpeg, 24, 16, 3, &rows, &reason));
  // A huge announced size that the data does not have is never allocated.
  EXPECT_FALSE(JpegRows(jpeg, 65535, 65535, 3, &rows, &reason));
  EXPECT_EQ(reason, "JPEG of 24x16 with 1 components, 65535x65535 with 3 announced");
  Bytes cut(jpeg.begin(), jpeg.begin() + 20);
  EXPECT_FALSE(JpegRows(cut, 24, 16, 1, &rows, &reason));
  EXPECT_NE(reason.find("JPEG data does not decode"), std::string::npos) << reason;
  EXPECT_FALSE(JpegRows({0x01, 0x02}, 24, 16, 1, &rows, &reason));
  EXPECT_TRUE(rows.empty());
}

// What libjpeg decodes but a printer does not: arithmetic coding, and any
// byte after the end-of-image marker, a run of fill bytes longer than
// GhostPCL reads (0xFF before a marker: 1008 in a row decode, 1009 were seen
// to stop it). Fill bytes before the marker are JPEG, and comment segments too.
TEST(ImageJpeg, WhatAPrinterDoesNotDecodeIsAFault) {
  Rows gray;
  for (int y = 0; y < 16; ++y) gray.push_back(Bytes(24, static_cast<std::uint8_t>(y * 16)));
  const Bytes jpeg = EncodeJpeg(gray, 24, 1);
  // The same picture, arithmetic-coded.
  Bytes arithmetic;
  {
    Bytes pixels;
    for (const Bytes& row : gray) pixels.insert(pixels.end(), row.begin(), row.end());
    test::JpegCoding how;
    how.arithmetic = true;
    arithmetic = test::EncodeJpeg(pixels.data(), 24, 16, JCS_GRAYSCALE, 1, how);
  }
  Bytes twoAfter = jpeg;
  twoAfter.insert(twoAfter.end(), {0x00, 0x00});
  Bytes filled(jpeg.begin(), jpeg.end() - 2);
  filled.insert(filled.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xD9});
  // n fill bytes, then the marker's own 0xFF and code.
  auto fillOf = [&](std::size_t n) {
    Bytes out(jpeg.begin(), jpeg.end() - 2);
    out.insert(out.end(), n + 1, 0xFF);
    out.push_back(0xD9);
    return out;
  };
  Bytes commented(jpeg.begin(), jpeg.end() - 2);
  commented.insert(commented.end(), {0xFF, 0xFE, 0xFF, 0xFF});
  commented.insert(commented.end(), 0xFFFF - 2, 0);
  commented.insert(commented.end(), {0xFF, 0xD9});
  struct Case {
    const char* name;
    Bytes data;
    const char* reason;  // null: decodes
    bool feeds = true;   // a printer's decoder reads it to its end (the data at the stream's start)
  };
  const Case cases[] = {
      {"arithmetic", arithmetic, "JPEG data does not decode: arithmetic-coded, which a printer does not decode"},
      {"two bytes after the end", twoAfter, "JPEG data does not decode: 2 byte(s) after the end-of-image marker"},
      {"fill bytes before the end", filled, nullptr},
      {"1008 fill bytes", fillOf(1008), nullptr},
      // Legal JPEG, which libjpeg decodes: whether a printer reads it
      // depends on where the run lies in its input buffer.
      {"1009 fill bytes, inside the first piece of the stream", fillOf(1009), nullptr},
      {"65536 fill bytes", fillOf(65536), nullptr, false},
      {"a comment before the end", commented, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows;
    std::string reason;
    EXPECT_EQ(c.reason == nullptr, JpegRows(c.data, 24, 16, 1, &rows, &reason)) << reason;
    if (c.reason != nullptr) {
      EXPECT_EQ(reason, c.reason);
    }
    std::string fed;
    EXPECT_EQ(c.feeds, JpegFeedsThrough(c.data, 0, &fed)) << fed;
    if (!c.feeds) {
      EXPECT_NE(std::string::npos, fed.find("65536 fill bytes (0xFF) in a row")) << fed;
    }
  }
}

TEST(ImageDecode, BlocksOfEachModeMakeOneImage) {
  // RGB direct, 8 bits, 3 pixels wide (9 bytes, padded to 12), 3 rows.
  const Bytes raw = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
  const Bytes rle = {0xF5, 5};  // 12 bytes of 5
  const Bytes delta = {0x02, 0x00, 0x00, 0x63};  // byte 0 becomes 0x63
  const ImageDecode d = DecodeImages({ColorSpace(2), Begin(0, 2, 3, 3), Read(0, 1, 0, raw), Read(1, 1, 1, rle),
                                      Read(2, 1, 3, delta), End()});
  ASSERT_TRUE(d.Ok()) << d.problems[0].reason;
  ASSERT_EQ(d.images.size(), 1u);
  const DecodedImage& image = d.images[0];
  EXPECT_EQ(image.rowBytes, 9u);
  EXPECT_EQ(image.compressModes, (Bytes{0, 1, 3}));
  EXPECT_TRUE(image.ended);
  ASSERT_EQ(image.rows.size(), 3u);
  EXPECT_EQ(image.rows[0], (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(image.rows[1], Bytes(9, 5));
  EXPECT_EQ(image.rows[2], (Bytes{0x63, 0, 0, 0, 0, 0, 0, 0, 0}));  // seed starts at zero
}

TEST(ImageDecode, RowLengthFollowsDepthMappingAndSpace) {
  struct Case {
    double space, mapping, depth, width;
    std::uint32_t rowBytes;
  };
  const Case cases[] = {{1, 0, 0, 9, 2}, {2, 1, 1, 3, 2}, {2, 1, 2, 5, 5}, {2, 0, 2, 5, 15}, {1, 0, 2, 5, 5}};
  for (const Case& c : cases) {
    const ImageDecode d = DecodeImages({ColorSpace(c.space), Begin(c.mapping, c.depth, c.width, 1, true),
                                        Read(0, 1, 1, {0x81, 0, 0x81, 0}, true)});
    ASSERT_EQ(d.images.size(), 1u);
    EXPECT_EQ(d.images[0].rowBytes, c.rowBytes);
    EXPECT_TRUE(d.images[0].pattern);
  }
}

TEST(ImageDecode, AnnouncedLengthsThatDoNotMatchAreProblems) {
  struct Case {
    const char* name;
    std::vector<Operator> ops;
    const char* reason;
  };
  const Bytes row = {1, 2, 3, 0};
  const Case cases[] = {
      {"RawBlockShort", {Begin(0, 2, 3, 2), Read(0, 2, 0, row, false, 7), End()},
       "uncompressed block of 4 bytes, 2 rows of 4 announced"},
      {"StartLineSkips", {Begin(0, 2, 3, 2), Read(1, 1, 0, row, false, 7), End()}, "StartLine 1 after 0 rows"},
      {"BlockPastTheImage", {Begin(0, 2, 3, 1), Read(0, 2, 0, Bytes(8), false, 7), End()},
       "BlockHeight 2 at line 0 of an image 1 rows high"},
      {"ImageEndsShort", {Begin(0, 2, 3, 2), Read(0, 1, 0, row), End()}, "image ends after 1 of 2 rows"},
      {"NoEnd", {Begin(0, 2, 3, 1), Read(0, 1, 0, row)}, "image or pattern without its end"},
      {"ReadOutsideImage", {Read(0, 1, 0, row)}, "block data outside its image or pattern"},
      {"PatternBlockInImage", {Begin(0, 2, 3, 1), Read(0, 1, 0, row, true), End()},
       "block data outside its image or pattern"},
      {"UnknownMode", {Begin(0, 2, 3, 1), Read(0, 1, 7, row, false, 7), End()}, "unknown CompressMode 7"},
      {"JpegForIndexed", {Begin(1, 2, 3, 1), Read(0, 1, 2, row, false, 7), End()},
       "JPEG data for an image that is not 8 bits a component"},
      {"NoDepth", {Op(0xB0, {{"SourceWidth", 3}, {"SourceHeight", 1}}), End()},
       "image without a known ColorDepth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageDecode d = DecodeImages(c.ops);
    ASSERT_FALSE(d.Ok());
    EXPECT_EQ(d.problems[0].reason, c.reason);
  }
}

TEST(ImageDecode, JpegBlockDecodesRgbRows) {
  Rows rgb;
  for (int y = 0; y < 8; ++y) {
    Bytes row;
    for (int x = 0; x < 8; ++x) row.insert(row.end(), {200, 40, 10});
    rgb.push_back(row);
  }
  const ImageDecode d =
      DecodeImages({ColorSpace(2), Begin(0, 2, 8, 8), Read(0, 8, 2, EncodeJpeg(rgb, 8, 3)), End()});
  ASSERT_TRUE(d.Ok()) << d.problems[0].reason;
  ASSERT_EQ(d.images[0].rows.size(), 8u);
  EXPECT_NEAR(d.images[0].rows[3][0], 200, 4);
  EXPECT_NEAR(d.images[0].rows[3][1], 40, 4);
  EXPECT_NEAR(d.images[0].rows[3][2], 10, 4);
}

}  // namespace


// Fill bytes (0xFF before a marker) as GhostPCL reads them: a run before any
// marker (header segments, the scan, restart markers, the end) that does
// not fit the decoder's input buffer makes it give up and print no page;
// the same run where it fits prints. The cases were run against GhostPCL
// 10.09 by hand: each JPEG (240 x 160, made by libjpeg) with a run of
// `count` fill bytes before the marker at `at`, as the data of a one-page
// job whose data starts `position` bytes into the PCL XL stream; `prints`
// is what GhostPCL did. The listing faults exactly the jobs it printed no page of.
TEST(JpegFeed, FaultsExactlyTheFillRunsAPrinterGivesUpOn) {
  struct Case {
    const char* file;
    int marker;
    std::size_t at;
    std::size_t position;
    std::size_t count;
    bool prints;
  };
  const Case cases[] = {
      {"fill_runs_baseline.jpg", 0xe0, 2, 136, 1891, true},
      {"fill_runs_baseline.jpg", 0xe0, 2, 136, 2100, false},
      {"fill_runs_baseline.jpg", 0xe0, 2, 1136, 1022, true},
      {"fill_runs_baseline.jpg", 0xe0, 2, 1136, 1023, false},
      {"fill_runs_baseline.jpg", 0xdb, 20, 136, 1890, true},
      {"fill_runs_baseline.jpg", 0xdb, 20, 136, 1891, false},
      {"fill_runs_baseline.jpg", 0xdb, 20, 1136, 1022, true},
      {"fill_runs_baseline.jpg", 0xdb, 20, 1136, 1023, false},
      {"fill_runs_baseline.jpg", 0xc0, 158, 136, 1500, true},
      {"fill_runs_baseline.jpg", 0xc0, 158, 136, 1890, false},
      {"fill_runs_baseline.jpg", 0xc0, 158, 1136, 1022, true},
      {"fill_runs_baseline.jpg", 0xc0, 158, 1136, 1023, false},
      {"fill_runs_baseline.jpg", 0xc4, 177, 136, 1500, true},
      {"fill_runs_baseline.jpg", 0xc4, 177, 136, 1890, false},
      {"fill_runs_baseline.jpg", 0xc4, 177, 1136, 1022, true},
      {"fill_runs_baseline.jpg", 0xc4, 177, 1136, 1023, false},
      {"fill_runs_baseline.jpg", 0xda, 609, 136, 1024, true},
      {"fill_runs_baseline.jpg", 0xda, 609, 136, 1500, false},
      {"fill_runs_baseline.jpg", 0xda, 609, 1136, 1022, true},
      {"fill_runs_baseline.jpg", 0xda, 609, 1136, 1023, false},
      {"fill_runs_baseline.jpg", 0xd9, 21662, 136, 897, true},
      {"fill_runs_baseline.jpg", 0xd9, 21662, 136, 898, false},
      {"fill_runs_baseline.jpg", 0xd9, 21662, 1136, 1500, true},
      {"fill_runs_baseline.jpg", 0xd9, 21662, 1136, 1890, false},
      {"fill_runs_restarts.jpg", 0xe0, 2, 136, 1891, true},
      {"fill_runs_restarts.jpg", 0xe0, 2, 136, 2100, false},
      {"fill_runs_restarts.jpg", 0xe0, 2, 1136, 1022, true},
      {"fill_runs_restarts.jpg", 0xe0, 2, 1136, 1023, false},
      {"fill_runs_restarts.jpg", 0xdb, 20, 136, 1890, true},
      {"fill_runs_restarts.jpg", 0xdb, 20, 136, 1891, false},
      {"fill_runs_restarts.jpg", 0xdb, 20, 1136, 1022, true},
      {"fill_runs_restarts.jpg", 0xdb, 20, 1136, 1023, false},
      {"fill_runs_restarts.jpg", 0xc0, 158, 136, 1500, true},
      {"fill_runs_restarts.jpg", 0xc0, 158, 136, 1890, false},
      {"fill_runs_restarts.jpg", 0xc0, 158, 1136, 1022, true},
      {"fill_runs_restarts.jpg", 0xc0, 158, 1136, 1023, false},
      {"fill_runs_restarts.jpg", 0xc4, 177, 136, 1500, true},
      {"fill_runs_restarts.jpg", 0xc4, 177, 136, 1890, false},
      {"fill_runs_restarts.jpg", 0xc4, 177, 1136, 1022, true},
      {"fill_runs_restarts.jpg", 0xc4, 177, 1136, 1023, false},
      {"fill_runs_restarts.jpg", 0xdd, 609, 136, 1024, true},
      {"fill_runs_restarts.jpg", 0xdd, 609, 136, 1500, false},
      {"fill_runs_restarts.jpg", 0xdd, 609, 1136, 1022, true},
      {"fill_runs_restarts.jpg", 0xdd, 609, 1136, 1023, false},
      {"fill_runs_restarts.jpg", 0xda, 615, 136, 1024, true},
      {"fill_runs_restarts.jpg", 0xda, 615, 136, 1500, false},
      {"fill_runs_restarts.jpg", 0xda, 615, 1136, 1022, true},
      {"fill_runs_restarts.jpg", 0xda, 615, 1136, 1023, false},
      {"fill_runs_restarts.jpg", 0xd0, 2716, 136, 1024, true},
      {"fill_runs_restarts.jpg", 0xd0, 2716, 136, 1500, false},
      {"fill_runs_restarts.jpg", 0xd0, 2716, 1136, 1022, true},
      {"fill_runs_restarts.jpg", 0xd0, 2716, 1136, 1023, false},
      {"fill_runs_restarts.jpg", 0xd9, 21694, 136, 898, true},
      {"fill_runs_restarts.jpg", 0xd9, 21694, 136, 1000, false},
      {"fill_runs_restarts.jpg", 0xd9, 21694, 1136, 1500, true},
      {"fill_runs_restarts.jpg", 0xd9, 21694, 1136, 1890, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + std::to_string(c.count) + " fill bytes before marker " +
                 std::to_string(c.marker) + " at " + std::to_string(c.at) + ", data at " + std::to_string(c.position));
    std::ifstream in(std::string(TARN_SOURCE_DIR) + "/testdata/images/" + c.file, std::ios::binary);
    std::vector<std::uint8_t> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(jpeg.size(), c.at + 1);
    ASSERT_EQ(0xFF, jpeg[c.at]);
    ASSERT_EQ(c.marker, jpeg[c.at + 1]);
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(c.at), c.count, 0xFF);
    std::string reason;
    EXPECT_EQ(c.prints, JpegFeedsThrough(jpeg, c.position, &reason)) << reason;
    if (!c.prints) {
      EXPECT_NE(std::string::npos, reason.find(std::to_string(c.count) + " fill bytes (0xFF) in a row at byte " +
                                               std::to_string(c.at)))
          << reason;
    }
    // libjpeg decodes every one of them: JPEG allows any number of fill bytes.
    std::vector<std::vector<std::uint8_t>> rows;
    EXPECT_TRUE(JpegRows(jpeg, 240, 160, 3, &rows, &reason)) << reason;
  }
}

// The fault names the run of fill bytes the decoder gives up in, not a
// longer one after it that it never reaches.
TEST(JpegFeed, NamesTheRunWhereTheDecoderStops) {
  std::ifstream in(std::string(TARN_SOURCE_DIR) + "/testdata/images/fill_runs_baseline.jpg", std::ios::binary);
  const std::vector<std::uint8_t> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A run before the Huffman tables at 177 that does not fit, and a longer
  // one before the end-of-image marker.
  constexpr std::size_t kTables = 177, kRun = 2100, kLonger = 65536;
  ASSERT_GT(jpeg.size(), kTables + 1);
  ASSERT_EQ(0xC4, jpeg[kTables + 1]);
  std::vector<std::uint8_t> filled(jpeg.begin(), jpeg.end() - 2);
  filled.insert(filled.end(), kLonger, 0xFF);
  filled.insert(filled.end(), jpeg.end() - 2, jpeg.end());
  filled.insert(filled.begin() + kTables, kRun, 0xFF);
  std::string reason;
  ASSERT_FALSE(JpegFeedsThrough(filled, 136, &reason));
  EXPECT_NE(std::string::npos, reason.find(std::to_string(kRun) + " fill bytes (0xFF) in a row at byte " +
                                           std::to_string(kTables)))
      << reason;
  EXPECT_EQ(std::string::npos, reason.find(std::to_string(kLonger))) << reason;
}

}  // namespace tarnpxl
