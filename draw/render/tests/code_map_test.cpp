// The value maps of the model's font records: direct table, pairs, ranges,
// secondary ranges, and reads held inside the data.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tarnrender/render.h"

namespace {

// A map of `bytes` bytes with fields placed by offset.
struct MapBytes {
  std::vector<std::uint8_t> b;
  explicit MapBytes(std::size_t bytes) : b(bytes, 0) {}
  void U8(std::size_t at, unsigned v) { b.at(at) = static_cast<std::uint8_t>(v); }
  void U16(std::size_t at, unsigned v) {
    b.at(at) = static_cast<std::uint8_t>(v);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
  }
  void U32(std::size_t at, unsigned v) {
    U16(at, v & 0xFFFF);
    U16(at + 2, v >> 16);
  }
};

// Direct codes 0x41-0x43 (widths 10, 20, 30), then at the table area (100):
// ranges at 120, secondary ranges at 140, pairs at 170.
MapBytes FullMap() {
  MapBytes m(200);
  m.U8(29, 0x41);
  m.U8(30, 0x43);
  m.U16(57, 90);
  m.U16(90, 10);
  m.U16(92, 20);
  m.U16(94, 30);
  m.U16(77, 100);
  m.U16(100 + 6, 120);
  m.U16(100 + 10, 140);
  m.U16(100 + 14, 170);
  m.U16(120, 2);  // ranges: 0x8140-0x817F = 900, 0x8180-0x81FF = 950
  m.U16(122, 0x8140);
  m.U16(124, 0x817F);
  m.U16(126, 900);
  m.U16(128, 0x8180);
  m.U16(130, 0x81FF);
  m.U16(132, 950);
  m.U16(144, 1);  // secondary: 0x9000-0x9002 from offset 160
  m.U16(146, 0x9000);
  m.U16(148, 0x9002);
  m.U32(150, 160);
  m.U16(160, 111);
  m.U16(162, 222);
  m.U16(164, 333);
  m.U16(170, 3);  // pairs, sorted: 0x42 (also direct), 0x8150 = 500, 0x8200 absent
  m.U16(172, 0x42);
  m.U16(174, 77);
  m.U16(176, 0x8150);
  m.U16(178, 500);
  m.U16(180, 0x8200);
  m.U16(182, 0x8000 | 5);
  return m;
}

TEST(CodeMap, LooksCodesUpInTheOrderOfTheTables) {
  MapBytes m = FullMap();
  CodeMap map;
  ASSERT_EQ(0, txt_OpenCodeMap(m.b.data(), &map, static_cast<std::uint32_t>(m.b.size())));
  struct Case {
    const char* name;
    std::uint16_t code;
    int value;
  } cases[] = {
      {"direct", 0x41, 10},
      {"direct before a pair of the same code", 0x42, 20},
      {"pair before a range", 0x8150, 500},
      {"range", 0x8141, 900},
      {"second range", 0x81A0, 950},
      {"secondary range", 0x9002, 333},
      {"a pair marked absent, in no range", 0x8200, -1},
      {"nowhere", 0x20, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value, txt_MapCharCode(&map, c.code));
  }
}

// The binary search of a pair table of one pair finds that pair, and only it.
TEST(CodeMap, APairTableOfOnePair) {
  MapBytes m(100);
  m.U16(77, 40);       // table area at 40, no direct table
  m.U16(40 + 14, 84);  // pairs at 84
  m.U16(84, 1);
  m.U16(86, 0x8260);
  m.U16(88, 1000);
  CodeMap map;
  ASSERT_EQ(0, txt_OpenCodeMap(m.b.data(), &map, static_cast<std::uint32_t>(m.b.size())));
  EXPECT_EQ(1000, txt_MapCharCode(&map, 0x8260));
  EXPECT_EQ(-1, txt_MapCharCode(&map, 0x825F));
  EXPECT_EQ(-1, txt_MapCharCode(&map, 0x8261));
}

TEST(CodeMap, MissingDataOrMapIsRefused) {
  CodeMap map;
  std::uint8_t byte = 0;
  EXPECT_EQ(-1, txt_OpenCodeMap(nullptr, &map, 0));
  EXPECT_EQ(-1, txt_OpenCodeMap(&byte, nullptr, 0));
  EXPECT_EQ(-1, txt_MapCharCode(nullptr, 0x41));
}

TEST(CodeMap, NothingIsReadPastTheBound) {
  // The secondary table's value array lies past a bound that cuts the data.
  MapBytes m = FullMap();
  m.U32(150, 190);
  CodeMap map;
  ASSERT_EQ(0, txt_OpenCodeMap(m.b.data(), &map, 191));
  EXPECT_EQ(-1, txt_MapCharCode(&map, 0x9000));
  // Offsets at or past the bound are not used: a direct table beyond it.
  m.U16(57, 400);
  ASSERT_EQ(0, txt_OpenCodeMap(m.b.data(), &map, static_cast<std::uint32_t>(m.b.size())));
  EXPECT_EQ(-1, txt_MapCharCode(&map, 0x41));
  // A map shorter than its header reads as empty.
  ASSERT_EQ(0, txt_OpenCodeMap(m.b.data(), &map, 20));
  EXPECT_FALSE(map.inBounds);
  EXPECT_EQ(-1, txt_MapCharCode(&map, 0x41));
}

// The view keeps the record's identifier text as a number.
TEST(CodeMap, KeepsTheIdentifierAsAHexadecimalNumber) {
  struct Case {
    const char* text;  // null: no identifier offset
    std::uint32_t bound;
    std::int32_t identifier;
  } cases[] = {
      {"5A10", 0, 0x5A10},   {"ff", 0, 0xFF},       {"", 0, 0},
      {"5G", 0, -1},         {nullptr, 0, -1},      {"1234", 194, -1},  // the text does not end inside
  };
  for (const Case& c : cases) {
    MapBytes m = FullMap();
    if (c.text != nullptr) {
      m.U16(73, 190);
      for (std::size_t i = 0; c.text[i] != 0; ++i) m.U8(190 + i, static_cast<unsigned char>(c.text[i]));
    }
    CodeMap map;
    ASSERT_EQ(0, txt_OpenCodeMap(m.b.data(), &map, c.bound));
    EXPECT_EQ(map.identifier, c.identifier) << (c.text != nullptr ? c.text : "none");
  }
}

}  // namespace
