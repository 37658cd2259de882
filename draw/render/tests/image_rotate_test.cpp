// Turning image rows by 90, 180 and 270 degrees into the job's rotation
// buffer: every depth that can be turned, the refusals, and the buffer's
// growth.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "alloc_faults.h"
#include "tarnrender/image_cache.h"

namespace {
using Bytes = std::vector<std::uint8_t>;
using tarnrender::kRotateDone;
using tarnrender::kRotateRefused;

using RotateFn = int (*)(RotateBuffer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                         const std::uint8_t*, std::uint32_t, std::uint8_t**);

// Each test gets a fresh buffer, made by the member initialiser before the body runs and freed in
// TearDown, so capacities start at zero and nothing carries over between tests.
class RotateTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(0, img_RotateBufferFree(buffer_)); }
  RotateBuffer* buffer_ = static_cast<RotateBuffer*>(img_RotateBufferCreate());
};

// A test image: every byte tells its row, column and byte within the pixel.
Bytes Image(std::uint32_t width, std::uint32_t height, std::uint32_t pixelBytes, std::uint32_t rowLength) {
  Bytes rows(static_cast<std::size_t>(rowLength) * height, 0xEE);  // padding stays 0xEE
  // Values wrap modulo 256: row 1, column 2, byte 1 holds 31 + 14 + 101 = 146. In a 7 x 5 image
  // the first byte differs for every pixel, so a pixel put in the wrong place cannot compare
  // equal.
  for (std::uint32_t j = 0; j < height; ++j)
    for (std::uint32_t i = 0; i < width; ++i)
      for (std::uint32_t c = 0; c < pixelBytes; ++c)
        rows[j * rowLength + i * pixelBytes + c] = static_cast<std::uint8_t>(j * 31 + i * 7 + c * 101);
  return rows;
}

TEST_F(RotateTest, TwoByThreeGrayTurnsEachWay) {
  // 1 2 3
  // 4 5 6
  const Bytes rows = {1, 2, 3, 4, 5, 6};
  // The three turns share one buffer, so each result is checked before the next call may overwrite
  // it.
  std::uint8_t* out = nullptr;
  ASSERT_EQ(kRotateDone, img_Rotate90(buffer_, 3, 2, 3, 8, rows.data(), 1, &out));
  // Clockwise: the left column read from the bottom up, 4 then 1, becomes the first output row.
  EXPECT_EQ((Bytes{4, 1, 5, 2, 6, 3}), Bytes(out, out + 6));
  ASSERT_EQ(kRotateDone, img_Rotate270(buffer_, 3, 2, 3, 8, rows.data(), 1, &out));
  // Counter-clockwise by a quarter: the right column read downwards, 3 then 6, comes first.
  EXPECT_EQ((Bytes{3, 6, 2, 5, 1, 4}), Bytes(out, out + 6));
  ASSERT_EQ(kRotateDone, img_Rotate180(buffer_, 3, 2, 3, 8, rows.data(), 1, &out));
  EXPECT_EQ((Bytes{6, 5, 4, 3, 2, 1}), Bytes(out, out + 6));
}

TEST_F(RotateTest, EveryDepthAndAngleMovesWholePixels) {
  struct Case {
    std::uint32_t bits;
    int angle;
  };
  const Case cases[] = {{8, 90}, {8, 180}, {8, 270}, {16, 90}, {16, 180}, {16, 270},
                        {24, 90}, {24, 180}, {24, 270}, {32, 90}, {32, 180}, {32, 270}};
  // Unequal sides, so mixing up width and height would show in the result.
  const std::uint32_t width = 7, height = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bits << " bits, " << c.angle);
    const std::uint32_t b = c.bits / 8;
    const std::uint32_t rowLength = width * b + 3;  // padded source rows
    const Bytes rows = Image(width, height, b, rowLength);
    std::uint8_t* out = nullptr;
    const RotateFn fn = c.angle == 90 ? img_Rotate90 : c.angle == 180 ? img_Rotate180 : img_Rotate270;
    ASSERT_EQ(kRotateDone, fn(buffer_, width, height, rowLength, c.bits, rows.data(), 1, &out));
    // A half turn keeps the source row length, padding included. A quarter turn makes rows of
    // `height` pixels, and alignment 1 adds nothing: at 24 bits that is 5 * 3 = 15 bytes, against
    // 7 * 3 + 3 = 24 for the half turn.
    const std::uint32_t outLength = c.angle == 180 ? rowLength : height * b;
    for (std::uint32_t j = 0; j < height; ++j) {
      for (std::uint32_t i = 0; i < width; ++i) {
        // Where source pixel (i, j) must land. The top right pixel (6, 0) goes to row 6, column 4
        // at 90 degrees, to row 4, column 0 at 180, and to row 0, column 0 at 270.
        std::uint32_t row = 0, column = 0;
        if (c.angle == 90) row = i, column = height - 1 - j;
        if (c.angle == 180) row = height - 1 - j, column = width - 1 - i;
        if (c.angle == 270) row = width - 1 - i, column = j;
        // All b bytes are compared at once, so the byte order inside a pixel must survive the turn
        // too.
        ASSERT_EQ(0, std::memcmp(out + row * outLength + column * b, rows.data() + j * rowLength + i * b, b))
            << "pixel " << i << "," << j;
      }
    }
    if (c.angle == 180) {
      // Padding bytes of turned rows are zero, not the source's padding.
      for (std::uint32_t j = 0; j < height; ++j) EXPECT_EQ(0, out[j * rowLength + width * b]);
    }
  }
}

TEST_F(RotateTest, TwentyFourBitHundredByEightyTurnsToEightyByHundred) {
  const Bytes rows = Image(100, 80, 3, 300);
  std::uint8_t* out = nullptr;
  ASSERT_EQ(kRotateDone, img_Rotate90(buffer_, 100, 80, 300, 24, rows.data(), 1, &out));
  // 100 rows of 80 pixels, 240 bytes each, back to back.
  EXPECT_EQ(24000u, img_RotateBufferCapacity(buffer_));
  EXPECT_EQ(0, std::memcmp(out + 0 * 240 + 79 * 3, rows.data(), 3));            // top left -> top right
  EXPECT_EQ(0, std::memcmp(out + 99 * 240 + 0 * 3, rows.data() + 79 * 300 + 99 * 3, 3));  // bottom right -> bottom left
}

TEST_F(RotateTest, QuarterTurnRowsRoundUpToTheAlignment) {
  const Bytes rows = Image(4, 3, 3, 12);
  std::uint8_t* out = nullptr;
  ASSERT_EQ(kRotateDone, img_Rotate90(buffer_, 4, 3, 12, 24, rows.data(), 4, &out));
  EXPECT_EQ(4u * 12u, img_RotateBufferCapacity(buffer_));  // 9 bytes rounded to 12, 4 rows
  // Column = height - 1 - row = 3 - 1 - 0 = 2, so the pixel starts at byte 12 + 6 = 18.
  EXPECT_EQ(0, std::memcmp(out + 12 + 2 * 3, rows.data() + 1 * 3, 3));  // column 1 of row 0 -> row 1, column 2
  // Byte 9 is the first one after the three pixels of output row 1; alignment padding must be
  // zero.
  EXPECT_EQ(0, out[12 + 9]);
}

// Arguments are spoiled one at a time where possible. Six 24-bit pixels need 18 bytes, more than
// the 16-byte row; 0x10000 rows of 0x40000 bytes make 2^34, beyond 32 bits.
TEST_F(RotateTest, RefusesWhatCannotBeTurned) {
  const Bytes rows(64, 1);
  std::uint8_t* out = nullptr;
  // Depths that are not whole bytes, zero, and 48, which is whole bytes but still not a depth that
  // can be turned.
  for (std::uint32_t bits : {1u, 4u, 15u, 0u, 48u}) {
    EXPECT_EQ(kRotateRefused, img_Rotate90(buffer_, 4, 4, 16, bits, rows.data(), 1, &out)) << bits;
    EXPECT_EQ(kRotateRefused, img_Rotate180(buffer_, 4, 4, 16, bits, rows.data(), 1, &out)) << bits;
    EXPECT_EQ(kRotateRefused, img_Rotate270(buffer_, 4, 4, 16, bits, rows.data(), 1, &out)) << bits;
  }
  EXPECT_EQ(kRotateRefused, img_Rotate90(nullptr, 4, 4, 16, 8, rows.data(), 1, &out));  // no buffer
  EXPECT_EQ(kRotateRefused, img_Rotate90(buffer_, 4, 4, 16, 8, nullptr, 1, &out));
  EXPECT_EQ(kRotateRefused, img_Rotate90(buffer_, 4, 4, 16, 8, rows.data(), 1, nullptr));
  EXPECT_EQ(kRotateRefused, img_Rotate90(buffer_, 0, 4, 16, 8, rows.data(), 1, &out));
  // Rows shorter than their pixels would be read past their end.
  EXPECT_EQ(kRotateRefused, img_Rotate180(buffer_, 6, 4, 16, 24, rows.data(), 1, &out));
  // A turned image larger than 32 bits can count.
  EXPECT_EQ(kRotateRefused, img_Rotate90(buffer_, 0x10000, 0x10000, 0x40000, 32, rows.data(), 1, &out));
  // No refusal may have grown the buffer on its way out.
  EXPECT_EQ(0u, img_RotateBufferCapacity(buffer_));
}

TEST_F(RotateTest, NoMemoryRefusesAndKeepsTheBuffer) {
  const Bytes small = Image(2, 2, 1, 2);
  const Bytes large = Image(40, 40, 1, 40);
  std::uint8_t* out = nullptr;
  ASSERT_EQ(kRotateDone, img_Rotate180(buffer_, 2, 2, 2, 8, small.data(), 1, &out));
  // The buffer holds 4 bytes and the large image needs 1600, so this turn has to allocate and
  // meets the failure.
  imgtest::FailAllocation(1);
  EXPECT_EQ(kRotateRefused, img_Rotate180(buffer_, 40, 40, 40, 8, large.data(), 1, &out));
  imgtest::FailAllocation(0);
  EXPECT_EQ(4u, img_RotateBufferCapacity(buffer_));
  // `out` was also passed to the refused call, so this holds only if it still leads to the four
  // bytes of the earlier turn.
  EXPECT_EQ(0, std::memcmp(out, Bytes{small[3], small[2], small[1], small[0]}.data(), 4));  // the last turn kept
  ASSERT_EQ(kRotateDone, img_Rotate180(buffer_, 40, 40, 40, 8, large.data(), 1, &out));
  EXPECT_EQ(1600u, img_RotateBufferCapacity(buffer_));
  // Never shrunk; a smaller image is zero-filled over its own length only.
  ASSERT_EQ(kRotateDone, img_Rotate90(buffer_, 2, 2, 2, 8, small.data(), 1, &out));
  EXPECT_EQ(1600u, img_RotateBufferCapacity(buffer_));
  // Reserving on a null buffer reports failure with 1.
  EXPECT_EQ(1, img_RotateBufferReserve(nullptr, 4));
}

TEST(ImageTurnAngle, OnlyPagesTurnedByAQuarterOrAHalf) {
  DriverPdev pdev{};
  // Pairs of page angle and expected turn. Angles are matched as they stand: -90 is not folded
  // into 270 but gives no turn, like 45.
  for (const auto& [angle, turned] : {std::pair{0, 0}, {90, 90}, {180, 180}, {270, 270}, {45, 0}, {-90, 0}}) {
    pdev.job.pageRotationAngle = angle;
    EXPECT_EQ(turned, img_ImageTurnAngle(&pdev)) << angle;
  }
  EXPECT_EQ(0, img_ImageTurnAngle(nullptr));
}

}  // namespace
