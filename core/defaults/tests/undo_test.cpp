// The reverse of the derived settings, checked against the forward
// derivation that the data model applies when the source setting is set.

#include <gtest/gtest.h>

#include <vector>

#include "tarncore/fid.h"
#include "tarndefaults/fid_defaults.h"

namespace {

struct Buffers {
  std::vector<std::uint8_t> devmode = std::vector<std::uint8_t>(5896, 0);
  void Set(std::uint16_t id, std::uint16_t type, std::uint32_t v) {
    tarncore::FidValueHolder h;
    h.SetRaw(v);
    ASSERT_EQ(fid_SetValue(id, devmode.data(), nullptr, type, fid_ValueSize(h.bytes, type, -1), h.bytes), 0) << id;
  }
  std::uint32_t Get(std::uint16_t id) {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder h;
    EXPECT_EQ(fid_GetValue(id, devmode.data(), nullptr, &type, &size, &h), 0);
    return fid_ValueToDword(type, &h);
  }
};

TEST(UndoDerived, EdgeCases) {
  std::uint16_t out = 0;
  EXPECT_EQ(fid_UndoDerivedSetting(2, 2, 3, &out), 0);
  EXPECT_EQ(out, 1);  // straight
  EXPECT_EQ(fid_UndoDerivedSetting(1, 2, 3, &out), 0);
  EXPECT_EQ(out, 3);  // crossed
  EXPECT_EQ(fid_UndoDerivedSetting(5, 2, 0, &out), 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(fid_UndoDerivedSetting(1, 1, 5, &out), 1);
  EXPECT_EQ(fid_UndoDerivedSetting(3, 1, 1, &out), 1);  // no such orientation
  EXPECT_EQ(fid_UndoDerivedSetting(1, 3, 1, &out), 1);  // 3 is in no class
}

// For every value of 0x010B that derives a non-zero 0x0145, undoing the
// derived value gives a source that derives the same value again.
TEST(UndoDerived, RoundTripsWithTheForwardDerivation) {
  for (std::uint32_t orientation : {1u, 2u})
    for (std::uint32_t b : {1u, 2u, 4u, 8u, 16u, 32u})
      for (std::uint32_t v = 1; v <= 8; ++v) {
        Buffers s;
        s.Set(0x0007, 2, orientation);
        s.Set(0x0127, 3, b);
        s.Set(0x010B, 3, v);
        const std::uint32_t derived = s.Get(0x0145);
        std::uint16_t source = 0;
        ASSERT_EQ(fid_UndoDerivedSetting(static_cast<std::int32_t>(orientation), static_cast<std::int32_t>(b),
                                         static_cast<std::int32_t>(derived), &source),
                  0);
        Buffers again;
        again.Set(0x010B, 3, source);
        EXPECT_EQ(again.Get(0x0145), derived) << orientation << " " << b << " " << v;
      }
}

TEST(UndoFinishing, EdgeCases) {
  std::uint16_t out = 0;
  // Staple with d = 0x0203: 8 straight, 2 crossed.
  EXPECT_EQ(fid_UndoFinishingPosition(0x0140, 1, 1, 0x0203, &out), 0);
  EXPECT_EQ(out, 8);
  EXPECT_EQ(fid_UndoFinishingPosition(0x0140, 1, 2, 0x0203, &out), 0);
  EXPECT_EQ(out, 2);
  EXPECT_EQ(fid_UndoFinishingPosition(0x0140, 1, 1, 0x0505, &out), 1);
  EXPECT_EQ(fid_UndoFinishingPosition(0x0155, 2, 8, 0x0606, &out), 0);
  EXPECT_EQ(out, 5);
  EXPECT_EQ(fid_UndoFinishingPosition(0x0140, 0, 1, 0x0101, &out), 1);  // no orientation
  EXPECT_EQ(fid_UndoFinishingPosition(0x0141, 1, 1, 0, &out), 1);       // neither staple nor punch
}

// Staple and punch values derive a position; undoing it under the same
// orientation and 0x0127 gives a value that derives the same position.
TEST(UndoFinishing, RoundTripsWithTheForwardDerivation) {
  struct Setting {
    std::uint16_t id, derived;
    std::vector<std::uint32_t> values;
  };
  const Setting settings[] = {{0x0140, 0x0146, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
                              {0x0155, 0x0158, {0, 1, 2, 3, 4, 5}}};
  for (const Setting& st : settings)
    for (std::uint32_t orientation : {1u, 2u})
      for (std::uint32_t b : {1u, 2u, 4u, 32u})
        for (std::uint32_t v : st.values) {
          Buffers s;
          s.Set(0x0007, 2, orientation);
          s.Set(0x0127, 3, b);
          s.Set(st.id, 3, v);
          const auto d = static_cast<std::uint16_t>(s.Get(st.derived));
          std::uint16_t back = 0;
          ASSERT_EQ(fid_UndoFinishingPosition(st.id, static_cast<std::int32_t>(orientation),
                                              static_cast<std::int32_t>(b), d, &back),
                    0)
              << std::hex << st.id << " " << v;
          EXPECT_EQ(back, v) << std::hex << st.id << std::dec << " o" << orientation << " b" << b;
        }
}

}  // namespace
