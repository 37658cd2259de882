// ReadImage blocks of one image: PackBits and delta-row forms byte for byte,
// block cutting and padding, the first-block choice, rows too wide for a
// 16-bit compressed length, round trips through the decoder for each
// method, and a writer failing at each call in turn.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "image_block_faults.h"
#include "tarndraw/xl_codes.h"
#include "tarnpxl/image.h"
#include "tarnrender/image.h"
#include "xl_test_support.h"

namespace {

using namespace tarnrender;
using xltest::Bytes;
using xltest::Hex;
using xltest::Repeat;
using xltest::TestPdev;
using xltest::ToHex;

std::string PackBitsHex(const Bytes& in) {
  Bytes out(static_cast<std::size_t>(img_CompressedRowBound(static_cast<std::uint32_t>(in.size()))));
  out.resize(img_PackBits(out.data(), in.data(), static_cast<std::uint32_t>(in.size())));
  return ToHex(out);
}

TEST(ImagePackBits, FormsOfByteStrings) {
  Bytes distinct128;
  for (int i = 0; i < 128; ++i) distinct128.push_back(static_cast<std::uint8_t>(i * 2 + 1));
  struct Case {
    const char* name;
    Bytes in;
    std::string hex;
  };
  const Case cases[] = {
      {"OneByte", {0x41}, "00 41"},
      {"PadOfTwoZeros", {0, 0}, "FF 00"},
      {"ThreeHundredSame", Repeat(0x5A, 300), "82 5A 82 5A D3 5A"},
      {"RunLiteralRun", {0xA, 0xA, 0xB, 0xA, 0xA}, "FF 0A 00 0B FF 0A"},
      {"OneLeftAfterRun", {7, 7, 7, 9}, "FE 07 00 09"},
      {"FinalLiteralOf128", distinct128, "7F " + ToHex(distinct128)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PackBitsHex(c.in), c.hex);
  }
  EXPECT_EQ(img_PackBits(nullptr, nullptr, 0), 0u);
}

TEST(ImageDeltaRow, CommandsForOffsetsAndReplacements) {
  struct Case {
    const char* name;
    std::uint32_t at;      // first changed byte
    std::uint32_t length;  // changed bytes
    std::string commands;  // after the two length bytes; X = changed byte 0xEE
  };
  const Case cases[] = {
      {"AtStart", 0, 1, "00 EE"},
      {"Offset30", 30, 2, "3E EE EE"},
      {"Offset31", 31, 1, "1F 00 EE"},
      {"Offset40", 40, 1, "1F 09 EE"},
      {"Offset286", 286, 1, "1F FF 00 EE"},
      {"NineBytesTwoCommands", 3, 9, "E3 EE EE EE EE EE EE EE EE 00 EE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes seed(300, 0), row(300, 0);
    for (std::uint32_t i = 0; i < c.length; ++i) row[c.at + i] = 0xEE;
    Bytes out(static_cast<std::size_t>(img_CompressedRowBound(300)));
    out.resize(img_DeltaRowEncode(out.data(), row.data(), seed.data(), 300));
    const Bytes commands = Hex(c.commands);
    ASSERT_EQ(out.size(), commands.size() + 2);
    EXPECT_EQ(out[0], commands.size() & 0xFF);
    EXPECT_EQ(out[1], commands.size() >> 8);
    EXPECT_EQ(ToHex(Bytes(out.begin() + 2, out.end())), c.commands);
  }
}

struct Written {
  std::vector<xltest::Operator> ops;
  tarnpxl::DecodedImage image;
};

// One image through img_WriteImageBlocks between BeginImage and EndImage,
// decoded back; the decoder must find no fault.
Written WriteImage(std::uint16_t method, std::uint32_t rowBytes, std::uint32_t rows, const Bytes& data,
                   int* result = nullptr) {
  TestPdev t;
  EXPECT_EQ(xl_SetColorSpace(t.get(), xlenum::kGray), 0);
  EXPECT_EQ(xl_BeginImage(t.get(), xlenum::kDirectPixel, xlenum::kColorDepth8Bit,
                          static_cast<std::uint16_t>(rowBytes), static_cast<std::uint16_t>(rows), 10, 10),
            0);
  ImageBlockState state;
  state.method = method;
  const int rc = img_WriteImageBlocks(t.get(), rowBytes, rows, &state, data.data());
  if (result != nullptr) *result = rc;
  EXPECT_EQ(xl_EndImage(t.get()), 0);
  Written w;
  w.ops = xltest::Decode(t.Take());
  const tarnpxl::ImageDecode d = tarnpxl::DecodeImages(w.ops);
  for (const auto& p : d.problems) ADD_FAILURE() << "at " << p.offset << ": " << p.reason;
  if (d.images.size() == 1) w.image = d.images[0];
  return w;
}

std::vector<Bytes> RowsOf(const Bytes& data, std::uint32_t rowBytes) {
  std::vector<Bytes> rows;
  for (std::size_t at = 0; at < data.size(); at += rowBytes)
    rows.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                      data.begin() + static_cast<std::ptrdiff_t>(at + rowBytes));
  return rows;
}

std::vector<const xltest::Operator*> Blocks(const std::vector<xltest::Operator>& ops) {
  std::vector<const xltest::Operator*> blocks;
  for (const auto& op : ops)
    if (op.tag == xlop::kReadImage) blocks.push_back(&op);
  return blocks;
}

TEST(ImageBlocks, LargeImagesAreCutIntoBlocksOfWholeRows) {
  // 2,000 rows of 598 bytes, padded to 600: 583 rows a block.
  const Bytes data(598u * 2000, 0x11);
  const Written w = WriteImage(kImageMethodNone, 598, 2000, data);
  const auto blocks = Blocks(w.ops);
  ASSERT_EQ(blocks.size(), 4u);
  const int starts[] = {0, 583, 1166, 1749};
  const int heights[] = {583, 583, 583, 251};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(blocks[i]->Find("StartLine")->value.Int(), starts[i]);
    EXPECT_EQ(blocks[i]->Find("BlockHeight")->value.Int(), heights[i]);
    EXPECT_EQ(blocks[i]->Find("CompressMode")->value.Int(), xlenum::kNoCompression);
    EXPECT_EQ(blocks[i]->data.size(), 600u * heights[i]);
  }
  EXPECT_EQ(w.image.rows, RowsOf(data, 598));
}

TEST(ImageBlocks, RowsArePaddedWithZerosAndThePadIsPacked) {
  Bytes data;
  for (int i = 0; i < 10; ++i) data.push_back(static_cast<std::uint8_t>(i * 7 + 1));
  const Written raw = WriteImage(kImageMethodNone, 10, 1, data);
  ASSERT_EQ(Blocks(raw.ops).size(), 1u);
  EXPECT_EQ(ToHex(Blocks(raw.ops)[0]->data), ToHex(data) + " 00 00");

  // Two rows of ten equal bytes: each row F7 xx, then the pad FF 00.
  const Written packed = WriteImage(kImageMethodPackBits, 10, 2, Repeat(0x33, 20));
  ASSERT_EQ(Blocks(packed.ops).size(), 1u);
  EXPECT_EQ(Blocks(packed.ops)[0]->Find("CompressMode")->value.Int(), xlenum::kRLECompression);
  EXPECT_EQ(ToHex(Blocks(packed.ops)[0]->data), "F7 33 FF 00 F7 33 FF 00");
}

TEST(ImageBlocks, AFirstBlockThatDoesNotShrinkSendsTheWholeImageRaw) {
  // 800 rows of 1,000 bytes: 350 rows a block. The first block is noise,
  // the later ones would compress to almost nothing.
  std::mt19937 random(5);
  Bytes data(1000u * 800, 0);
  for (std::size_t i = 0; i < 1000u * 350; ++i) data[i] = static_cast<std::uint8_t>(random());
  for (std::uint16_t method : {kImageMethodPackBits, kImageMethodDeltaRow}) {
    SCOPED_TRACE(method);
    const Written w = WriteImage(method, 1000, 800, data);
    const auto blocks = Blocks(w.ops);
    ASSERT_EQ(blocks.size(), 3u);
    for (const auto* b : blocks) EXPECT_EQ(b->Find("CompressMode")->value.Int(), xlenum::kNoCompression);
    EXPECT_EQ(w.image.rows, RowsOf(data, 1000));
  }
}

// A row whose compressed form passes 65,535 bytes would wrap its 16-bit
// length: the whole image goes uncompressed, and still decodes.
TEST(ImageBlocks, RowsTooLongCompressedSendTheImageUncompressed) {
  constexpr std::uint32_t kRow = 196605;  // 65,535 RGB pixels
  std::mt19937 random(9);
  Bytes data(kRow * 2, 0);
  // Row 0: zeros but for 70,000 noise bytes (PackBits about 70,600 bytes);
  // row 1 differs from row 0 in 70,000 bytes (delta row above 65,535).
  for (std::uint32_t i = 0; i < 70000; ++i) data[1000 + i] = static_cast<std::uint8_t>(random() | 1);
  for (std::uint32_t i = 0; i < 70000; ++i) data[kRow + 100000 + i] = static_cast<std::uint8_t>(random() | 1);
  for (std::uint16_t method : {kImageMethodPackBits, kImageMethodDeltaRow}) {
    SCOPED_TRACE(method);
    TestPdev t;
    ImageBlockState state;
    state.method = method;
    ASSERT_EQ(img_WriteImageBlocks(t.get(), kRow, 2, &state, data.data()), 1);
    const auto ops = xltest::Decode(t.Take());
    const auto blocks = Blocks(ops);
    ASSERT_EQ(blocks.size(), 2u);
    for (const auto* b : blocks) {
      EXPECT_EQ(b->Find("CompressMode")->value.Int(), xlenum::kNoCompression);
      EXPECT_EQ(b->data.size(), kRow + 3);
    }
  }
}

TEST(ImageBlocks, EachMethodRoundTripsThroughTheDecoder) {
  // Photo-like rows: smooth ramps with a little noise and a few flat runs,
  // so that every method pays off; odd widths, and enough rows for several
  // blocks where the width allows.
  struct Size {
    std::uint32_t rowBytes, rows;
  };
  const Size sizes[] = {{1, 3}, {3, 5}, {5, 17}, {7, 2}, {1001, 900}, {4097, 200}};
  std::mt19937 random(3);
  for (const Size& s : sizes) {
    Bytes data(static_cast<std::size_t>(s.rowBytes) * s.rows);
    for (std::uint32_t y = 0; y < s.rows; ++y)
      for (std::uint32_t x = 0; x < s.rowBytes; ++x)
        data[y * s.rowBytes + x] =
            x % 97 < 40 ? 0x80 : static_cast<std::uint8_t>((x / 3 + y / 2) + (random() % 3));
    for (std::uint16_t method : {kImageMethodNone, kImageMethodDeltaRow, kImageMethodPackBits}) {
      SCOPED_TRACE(std::to_string(s.rowBytes) + "x" + std::to_string(s.rows) + " method " +
                   std::to_string(method));
      int rc = 0;
      const Written w = WriteImage(method, s.rowBytes, s.rows, data, &rc);
      EXPECT_EQ(rc, 1);
      EXPECT_TRUE(w.image.ended);
      EXPECT_EQ(w.image.rows, RowsOf(data, s.rowBytes));
      if (s.rowBytes == 1001 && method != kImageMethodNone) {
        ASSERT_GE(w.image.compressModes.size(), 2u);
        const std::uint8_t mode =
            method == kImageMethodDeltaRow ? xlenum::kDeltaRowCompression : xlenum::kRLECompression;
        for (std::uint8_t m : w.image.compressModes) EXPECT_EQ(m, mode);
      }
    }
  }
}

TEST(ImageBlocks, AWriterFailingAtAnyCallFailsTheImage) {
  // 700 rows of 1,000 bytes: two blocks, four writer calls.
  const Bytes data(1000u * 700, 0x42);
  for (std::uint16_t method : {kImageMethodNone, kImageMethodPackBits}) {
    int calls = 0;
    {
      TestPdev t;
      ImageBlockState state;
      state.method = method;
      imgtest::FailWriterCall(0);
      ASSERT_EQ(img_WriteImageBlocks(t.get(), 1000, 700, &state, data.data()), 1);
      calls = imgtest::WriterCalls();
    }
    ASSERT_EQ(calls, 4);
    for (int n = 1; n <= calls; ++n) {
      SCOPED_TRACE("method " + std::to_string(method) + ", call " + std::to_string(n));
      TestPdev t;
      t.WritesFragments();
      ImageBlockState state;
      state.method = method;
      imgtest::FailWriterCall(n);
      EXPECT_EQ(img_WriteImageBlocks(t.get(), 1000, 700, &state, data.data()), 0);
      EXPECT_EQ(imgtest::WriterCalls(), n);  // nothing after the failure
    }
    imgtest::FailWriterCall(0);
  }
}

// Raster patterns as the writer defines them decode to their rows too.
TEST(ImageBlocks, RasterPatternsDecodeToTheirRows) {
  TestPdev t;
  // 8 x 8 one-bit indexed (rows of 1 byte, padded to 4), uncompressed.
  const std::uint8_t hatch[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
  Bytes hatchData;
  for (std::uint8_t b : hatch) hatchData.insert(hatchData.end(), {b, 0, 0, 0});
  const std::uint8_t grays[2] = {0, 255};
  XlRasterPattern mono{xlenum::kGray, xlenum::kColorDepth8Bit, 2, grays, xlenum::kIndexedPixel,
                       xlenum::kColorDepth1Bit, 8, 8, 8, 8, 1, xlenum::kTempPattern, xlenum::kNoCompression,
                       4, static_cast<std::uint32_t>(hatchData.size()), hatchData.data(), 0, 0};
  ASSERT_EQ(xl_SetBrushRasterPattern(t.get(), mono), 0);
  // 3 x 2 RGB (rows of 9 bytes, padded to 12), PackBits.
  const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  Bytes packed(64);
  std::uint32_t size = 0;
  for (int r = 0; r < 2; ++r) {
    Bytes row(rgb.begin() + r * 9, rgb.begin() + r * 9 + 9);
    row.resize(12, 0);
    size += img_PackBits(packed.data() + size, row.data(), 12);
  }
  XlRasterPattern colour{xlenum::kRGB, 0, 0, nullptr, xlenum::kDirectPixel, xlenum::kColorDepth8Bit, 3, 2, 3,
                         2, 2, xlenum::kTempPattern, xlenum::kRLECompression, 4, size, packed.data(), 0, 0};
  ASSERT_EQ(xl_SetBrushRasterPattern(t.get(), colour), 0);
  const tarnpxl::ImageDecode d = tarnpxl::DecodeImages(xltest::Decode(t.Take()));
  ASSERT_TRUE(d.Ok()) << d.problems[0].reason;
  ASSERT_EQ(d.images.size(), 2u);
  EXPECT_TRUE(d.images[0].pattern);
  EXPECT_EQ(d.images[0].rows, RowsOf(Bytes(hatch, hatch + 8), 1));
  EXPECT_EQ(d.images[1].rows, RowsOf(rgb, 9));
}

TEST(ImageBlocks, BadArgumentsWriteNothing) {
  TestPdev t;
  ImageBlockState state;
  const Bytes row(4, 1);
  EXPECT_EQ(img_WriteImageBlocks(nullptr, 4, 1, &state, row.data()), 0);
  EXPECT_EQ(img_WriteImageBlocks(t.get(), 4, 1, nullptr, row.data()), 0);
  EXPECT_EQ(img_WriteImageBlocks(t.get(), 0, 1, &state, row.data()), 0);
  EXPECT_EQ(img_WriteImageBlocks(t.get(), 4, 1, &state, nullptr), 0);
  // More rows than 16-bit line numbers can name.
  const Bytes tall(65536, 1);
  EXPECT_EQ(img_WriteImageBlocks(t.get(), 1, 65536, &state, tall.data()), 0);
  EXPECT_TRUE(t.Take().empty());
}

}  // namespace
