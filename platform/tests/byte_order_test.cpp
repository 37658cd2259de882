// The fixed-width field writers and readers: each writer lays its value out
// byte for byte in its order (whatever the host's), writes nothing beyond
// its width, and reads back through the reader of the same order.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tarnplat/byte_order.h"

// Named, not anonymous: the unity build puts this file beside others.
namespace byte_order_test {

using Bytes = std::vector<std::uint8_t>;

// Bytes after the field stay as they were.
constexpr std::uint8_t kGuard = 0xA5;

struct Field16 {
  std::uint16_t value;
  Bytes be;  // the two bytes, most significant first
};

struct Field32 {
  std::uint32_t value;
  Bytes be;
};

const Field16 kFields16[] = {
    {0x0000, {0x00, 0x00}},
    {0x1234, {0x12, 0x34}},
    {0x00FF, {0x00, 0xFF}},
    {0xFF00, {0xFF, 0x00}},
    {0xFFFF, {0xFF, 0xFF}},
};

const Field32 kFields32[] = {
    {0x00000000, {0x00, 0x00, 0x00, 0x00}},
    {0x12345678, {0x12, 0x34, 0x56, 0x78}},
    {0x00010000, {0x00, 0x01, 0x00, 0x00}},  // the TrueType version word
    {0x80000001, {0x80, 0x00, 0x00, 0x01}},
    {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
};

Bytes Reversed(const Bytes& b) { return Bytes(b.rbegin(), b.rend()); }

TEST(ByteOrder, SixteenBitFieldsInEitherOrder) {
  for (const Field16& f : kFields16) {
    SCOPED_TRACE(f.value);
    Bytes b(3, kGuard);
    tarnplat::PutBe16(b.data(), f.value);
    EXPECT_EQ(b, (Bytes{f.be[0], f.be[1], kGuard}));
    EXPECT_EQ(tarnplat::GetBe16(b.data()), f.value);

    b.assign(3, kGuard);
    tarnplat::PutLe16(b.data(), f.value);
    EXPECT_EQ(b, (Bytes{f.be[1], f.be[0], kGuard}));
    EXPECT_EQ(tarnplat::GetLe16(b.data()), f.value);
    EXPECT_EQ(tarnplat::GetLe16(Reversed(f.be).data()), f.value);

    Bytes grown{kGuard};
    tarnplat::AppendBe16(grown, f.value);
    EXPECT_EQ(grown, (Bytes{kGuard, f.be[0], f.be[1]}));
  }
}

TEST(ByteOrder, ThirtyTwoBitFieldsInEitherOrder) {
  for (const Field32& f : kFields32) {
    SCOPED_TRACE(f.value);
    Bytes b(5, kGuard);
    tarnplat::PutBe32(b.data(), f.value);
    EXPECT_EQ(b, (Bytes{f.be[0], f.be[1], f.be[2], f.be[3], kGuard}));
    EXPECT_EQ(tarnplat::GetBe32(b.data()), f.value);

    b.assign(5, kGuard);
    tarnplat::PutLe32(b.data(), f.value);
    EXPECT_EQ(b, (Bytes{f.be[3], f.be[2], f.be[1], f.be[0], kGuard}));
    EXPECT_EQ(tarnplat::GetLe32(b.data()), f.value);

    Bytes grown{kGuard};
    tarnplat::AppendBe32(grown, f.value);
    EXPECT_EQ(grown, (Bytes{kGuard, f.be[0], f.be[1], f.be[2], f.be[3]}));
  }
}

// A field at an odd offset: the helpers take bytes, never aligned words.
TEST(ByteOrder, FieldsAtAnyOffset) {
  Bytes b(7, 0);
  tarnplat::PutBe32(b.data() + 1, 0x01020304);
  tarnplat::PutBe16(b.data() + 5, 0x0506);
  EXPECT_EQ(b, (Bytes{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(tarnplat::GetBe32(b.data() + 3), 0x03040506u);
  EXPECT_EQ(tarnplat::GetBe16(b.data() + 1), 0x0102u);
}

}  // namespace byte_order_test
