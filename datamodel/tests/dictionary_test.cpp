// The dictionary's own invariants and the lookup rules.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tarndm/dm_core.h"
#include "tarndm/dm_dictionary.h"

namespace tarndm {
namespace {

// Checks the dictionary that maps setting IDs to fields in the driver's records. One group of
// tests walks the range and row tables directly and compares them with the expected layouts
// written out here, looking at counts, order, types, bounds and overlaps. The other group goes
// through the lookup functions and checks result code, area, offset, type and address, with and
// without the records present. The expected tables are kept by hand, so a deliberate change to the
// dictionary needs a matching change here.
struct ExpectedRange {
  std::uint16_t first, last, area;
};

// The ranges in the order in which lookups must try them: the public DEVMODEW
// IDs come last.
constexpr ExpectedRange kSearchOrder[] = {
    {0x0101, 0x012F, 0}, {0x0130, 0x015F, 0}, {0x0160, 0x018F, 0}, {0x0190, 0x01BF, 0},
    {0x01C0, 0x01E3, 0}, {0x0501, 0x0560, 0}, {0x0701, 0x075F, 1}, {0x0901, 0x0A00, 1},
    {0x1001, 0x1113, 2}, {0x1201, 0x1220, 2}, {0x1401, 0x1459, 2}, {0x1601, 0x2017, 2},
    {0x0001, 0x0019, 0},
};

// The words that hold the bit settings: first bit ID, area, offset, the word's own ID.
struct ExpectedBitWord {
  std::uint16_t first, area;
  std::uint32_t offset;
  // Zero means that no ID stands for the whole word.
  std::uint16_t wordId;
};
// Each word covers 32 consecutive IDs, one for each bit from the lowest up. The 14 words give 14 *
// 32 = 448 bit IDs, the number RowCounts expects. The order must match that of dma_BitWords, since
// the two are compared by index.
constexpr ExpectedBitWord kBitWordLayout[] = {
    {0x0501, 0, 288, 0x0104},  {0x0521, 0, 292, 0x0105},  {0x0541, 0, 1516, 0x01CE},
    {0x0901, 1, 3960, 0x074D}, {0x0921, 1, 3964, 0x074E}, {0x0941, 1, 3968, 0x074F},
    {0x0961, 1, 3972, 0x0750}, {0x0981, 1, 3976, 0x0751}, {0x09A1, 1, 3980, 0x0752},
    {0x09C1, 1, 3984, 0x0753}, {0x09E1, 1, 4260, 0x0757}, {0x1001, 2, 8, 0},
    {0x1021, 2, 4444, 0},      {0x1201, 2, 2988, 0},
};

// Fields that are declared to be shared by several IDs. Any other overlap of
// two fields is a layout fault.
struct SharedGroup {
  const char* what;
  std::vector<std::uint16_t> ids;
};
// Two IDs may overlap when some group lists both. The groups for the fonts and the bit words are
// filled by loops rather than typed out.
std::vector<SharedGroup> DeclaredSharedGroups() {
  std::vector<SharedGroup> groups = {
      {"stamp name string at 382", {0x0129, 0x012A}},
      {"byte at 749", {0x014F, 0x01E3}},
      {"device-part string at 2586", {0x0727, 0x0755}},
      {"print quality and Y resolution packed in 0x000E", {0x000E, 0x0014, 0x0015}},
      {"first LOGFONTW and its sub-fields", {}},
      {"second LOGFONTW and its sub-fields", {}},
  };
  // The indexes 4 and 5 refer to the two LOGFONTW entries above, so a group inserted before them
  // would shift the targets of these loops.
  for (std::uint16_t id = 0x0130; id <= 0x013F; ++id) groups[4].ids.push_back(id);
  for (std::uint16_t id = 0x0165; id <= 0x0174; ++id) groups[5].ids.push_back(id);
  for (const auto& w : kBitWordLayout) {
    SharedGroup g{"bit word", {}};
    // The ID of the whole word joins its 32 bits, because they all name the same four bytes.
    if (w.wordId != 0) g.ids.push_back(w.wordId);
    for (std::uint16_t i = 0; i < 32; ++i) g.ids.push_back(static_cast<std::uint16_t>(w.first + i));
    groups.push_back(g);
  }
  return groups;
}

struct Row {
  FidItemRow row;
  std::uint16_t area;
};

// Flattens the tables into one list in search order, adding the area that only the range knows. A
// range without rows ends the outer walk and a row with ID 0 ends the inner one, so 0 can never be
// a real ID.
std::vector<Row> AllRows() {
  std::vector<Row> rows;
  for (const FidRangeRow* r = dma_RangeTable(); r->rows != nullptr; ++r)
    for (const FidItemRow* i = r->rows; i->id != 0; ++i) rows.push_back({*i, r->area});
  return rows;
}

// The mask is not wanted here, so null is passed for it.
bool IsBitId(std::uint16_t id) { return dma_LookupBitMask(id, nullptr); }

// Exclusive end of an area, counted from the start of that area and not from the start of the
// record.
std::uint32_t AreaEnd(std::uint16_t area) {
  return area == 0 ? kDocumentPartSize : area == 1 ? kDevicePartSize : kPrinterDataSize;
}

// Bytes a row really touches: 0x000E reads two 16-bit fields, the packed
// byte settings one byte of their word; every other field its full width.
std::vector<std::pair<std::uint32_t, std::uint32_t>> Footprint(const FidItemRow& r) {
  const auto id = static_cast<std::uint16_t>(r.id);
  const auto off = static_cast<std::uint32_t>(r.offset);
  if (id == 0x000E) return {{90, 92}, {96, 98}};
  if (id >= 0x0188 && id <= 0x0193) {
    // These rows carry the offset of the word, and the IDs step through its bytes 0, 1, 2 in turn:
    // 0x018C is 4 past 0x0188, and 4 % 3 = 1, so it owns the byte at off + 1.
    const std::uint32_t b = off + (id - 0x0188u) % 3u;
    return {{b, b + 1}};
  }
  std::uint32_t len = 0;
  // The length of strings and fonts must come from the row, because dma_TypeSize answers with the
  // size of a pointer for these types.
  if (r.type == kTypeString || r.type == kTypeLogFont) {
    len = r.size;
  } else {
    EXPECT_TRUE(dma_TypeSize(id, r.type, &len)) << std::hex << id;
  }
  return {{off, off + len}};
}

TEST(Dictionary, RowCounts) {
  std::size_t bits = 0, items = 0;
  // Each row raises exactly one of the two counters, depending on whether its ID is a bit.
  for (const Row& r : AllRows()) (IsBitId(static_cast<std::uint16_t>(r.row.id)) ? bits : items)++;
  EXPECT_EQ(items, 717u);
  EXPECT_EQ(bits, 448u);
  EXPECT_EQ(items + bits, 1165u);
}

TEST(Dictionary, RangesInSearchOrder) {
  // Stops the test on a wrong count, so the loop below cannot walk past the end of the table.
  ASSERT_EQ(dma_RangeCount(), std::size(kSearchOrder));
  const FidRangeRow* r = dma_RangeTable();
  for (const auto& want : kSearchOrder) {
    ASSERT_NE(r->rows, nullptr);
    EXPECT_EQ(r->first, want.first);
    EXPECT_EQ(r->last, want.last);
    EXPECT_EQ(r->area, want.area) << std::hex << want.first;
    ++r;
  }
  // After the last expected range the walk must stand on the entry that ends the table.
  EXPECT_EQ(r->rows, nullptr);
}

TEST(Dictionary, EveryRowInItsRangeOnceAndListsShort) {
  std::set<int> seen;
  for (const FidRangeRow* r = dma_RangeTable(); r->rows != nullptr; ++r) {
    std::size_t n = 0;
    for (const FidItemRow* i = r->rows; i->id != 0; ++i, ++n) {
      const auto id = static_cast<std::uint16_t>(i->id);
      EXPECT_TRUE(r->first <= id && id <= r->last) << std::hex << id;
      // `seen` spans all ranges, so an ID that appears in two different lists is caught as well.
      EXPECT_TRUE(seen.insert(id).second) << "duplicate ID " << std::hex << id;
    }
    EXPECT_LE(n, 297u) << std::hex << r->first;
  }
}

TEST(Dictionary, RowTypesAndSizes) {
  for (const Row& r : AllRows()) {
    const auto id = static_cast<std::uint16_t>(r.row.id);
    std::uint32_t w = 0;
    EXPECT_TRUE(dma_TypeSize(id, r.row.type, &w)) << std::hex << id;
    // A presented type of 0 means the row names none, so there is nothing to check.
    if (r.row.presented != 0) {
      EXPECT_TRUE(dma_TypeSize(id, r.row.presented, &w)) << std::hex << id;
    }
    // Only strings and fonts state a size in the row. For the other types it must be 0, as their
    // width follows from the type.
    if (r.row.type == kTypeString) {
      EXPECT_GT(r.row.size, 0u) << std::hex << id;
    } else if (r.row.type == kTypeLogFont) {
      EXPECT_EQ(r.row.size, 92u) << std::hex << id;
    } else {
      EXPECT_EQ(r.row.size, 0u) << std::hex << id;
    }
    if (IsBitId(id)) {
      EXPECT_EQ(r.row.type, kTypeInt32) << std::hex << id;
    }
  }
}

TEST(Dictionary, NoFieldPastItsArea) {
  for (const Row& r : AllRows()) {
    for (const auto& [begin, end] : Footprint(r.row)) {
      // Footprint casts the offset to unsigned, so a negative one is tested here on the row
      // itself.
      EXPECT_GE(r.row.offset, 0) << std::hex << r.row.id;
      // `end` is exclusive, so a field may finish exactly at the end of its area.
      EXPECT_LE(end, AreaEnd(r.area)) << std::hex << r.row.id << " area " << r.area;
      (void)begin;
    }
  }
}

// Enters each row under every byte it touches, then examines the bytes that have more than one
// owner. Areas are part of the key, so equal offsets in different areas do not collide.
TEST(Dictionary, OverlapsOnlyWhereDeclaredShared) {
  const auto groups = DeclaredSharedGroups();
  auto shared = [&](std::uint16_t a, std::uint16_t b) {
    for (const auto& g : groups) {
      bool hasA = false, hasB = false;
      for (auto id : g.ids) hasA |= id == a, hasB |= id == b;
      if (hasA && hasB) return true;
    }
    return false;
  };
  // Owner of every byte, per area.
  std::map<std::pair<std::uint16_t, std::uint32_t>, std::vector<std::uint16_t>> owners;
  for (const Row& r : AllRows())
    for (const auto& [begin, end] : Footprint(r.row))
      for (std::uint32_t b = begin; b < end; ++b)
        owners[{r.area, b}].push_back(static_cast<std::uint16_t>(r.row.id));
  // Two fields can meet on many bytes, but each pair is reported once. Rows are entered in table
  // order, so a pair always appears the same way round and one entry is enough.
  std::set<std::pair<std::uint16_t, std::uint16_t>> reported;
  for (const auto& [where, ids] : owners)
    for (std::size_t i = 0; i < ids.size(); ++i)
      for (std::size_t j = i + 1; j < ids.size(); ++j)
        if (!shared(ids[i], ids[j]) && reported.insert({ids[i], ids[j]}).second)
          ADD_FAILURE() << std::hex << "IDs 0x" << ids[i] << " and 0x" << ids[j] << " overlap at area "
                        << where.first << " byte " << std::dec << where.second;
  // Every declared share really exists (a group that no longer overlaps
  // means a row moved).
  const std::pair<std::uint16_t, std::uint32_t> declared[] = {{0, 382}, {0, 749}, {1, 2586}, {0, 90}};
  // Exactly two IDs must own each of these bytes; at byte 90 of area 0 they are 0x000E and 0x0014.
  // A byte nobody owns gets an empty list from the map and fails too.
  for (const auto& where : declared) EXPECT_EQ(owners[where].size(), 2u) << where.second;
}

TEST(Dictionary, BitWordsMatchTheirRows) {
  std::size_t count = 0;
  const BitWordRow* words = dma_BitWords(&count);
  // Both tables are indexed by `w` below, so the test must stop here if their lengths differ.
  ASSERT_EQ(count, std::size(kBitWordLayout));
  for (std::size_t w = 0; w < count; ++w) {
    const auto& want = kBitWordLayout[w];
    EXPECT_EQ(words[w].firstId, want.first);
    EXPECT_EQ(words[w].area, want.area);
    EXPECT_EQ(words[w].offset, want.offset);
    EXPECT_EQ(words[w].wordId, want.wordId);
    // The buffers only provide non-null bases, so that lookups in any area can return kDmaOk.
    // Their contents are not compared.
    std::uint8_t dm[kDriverDevmodeSize], pd[kPrinterDataSize];
    for (std::uint16_t i = 0; i < 32; ++i) {
      const auto id = static_cast<std::uint16_t>(want.first + i);
      LookupResult r;
      ASSERT_EQ(dma_LookupId(id, dm, pd, &r), kDmaOk) << std::hex << id;
      EXPECT_EQ(r.area, want.area);
      EXPECT_EQ(r.offset, static_cast<std::intptr_t>(want.offset)) << std::hex << id;
      EXPECT_EQ(r.type, kTypeInt32);
      std::uint32_t mask = 0;
      ASSERT_TRUE(dma_LookupBitMask(id, &mask));
      // The mask follows from the distance to the first ID of the word: 0x0504 is 3 past 0x0501,
      // so its mask is 8.
      EXPECT_EQ(mask, std::uint32_t{1} << i) << std::hex << id;
    }
    // The ID of the whole word must lead to the same offset as its bits without counting as a bit
    // itself.
    if (want.wordId != 0) {
      LookupResult r;
      ASSERT_EQ(dma_LookupId(want.wordId, dm, pd, &r), kDmaOk);
      EXPECT_EQ(r.offset, static_cast<std::intptr_t>(want.offset));
      EXPECT_FALSE(dma_LookupBitMask(want.wordId, nullptr));
    }
  }
}

// Bit rows are all stored as 32-bit integers, but a few are presented as another type. Every bit
// outside the exceptions listed here must have 0, meaning no presented type.
TEST(Dictionary, PresentedTypesOfBits) {
  for (const Row& r : AllRows()) {
    const auto id = static_cast<std::uint16_t>(r.row.id);
    if (!IsBitId(id)) continue;
    std::uint16_t want = 0;
    if (id == 0x0504) want = kTypeDword;
    else if (id >= 0x0510 && id <= 0x0516) want = kTypeByte;
    else if (id == 0x052A || id == 0x0534) want = kTypeWord;
    EXPECT_EQ(r.row.presented, want) << std::hex << id;
  }
}

TEST(Dictionary, TypeWidths) {
  struct Case {
    std::uint16_t type;
    bool known;
    std::uint32_t width;
  } cases[] = {{1, true, 4},  {2, true, 2}, {3, true, 2}, {4, true, 4},
               {5, true, 4},  {6, true, sizeof(void*)}, {7, false, 0}, {8, true, 1},
               {9, true, sizeof(void*)}, {10, true, 4}, {0, false, 0}, {11, false, 0}};
  for (const auto& c : cases) {
    // A recognisable start value shows that an unknown type leaves the output untouched.
    std::uint32_t w = 12345;
    EXPECT_EQ(dma_TypeSize(0x0101, c.type, &w), c.known) << c.type;
    EXPECT_EQ(w, c.known ? c.width : 12345u) << c.type;
  }
}

// --- lookups -------------------------------------------------------------

struct LookupCase {
  std::uint16_t id;
  bool devmode, printerData;
  std::uint16_t result;
  std::uint16_t area;  // expected area when the range is known
  std::intptr_t offset;
  // A `type` of 0 marks a case without a row; the test then checks nothing beyond the result code
  // and the area.
  std::uint16_t type, presented;
  std::uint32_t size;
};

// GoogleTest finds this function through the namespace of LookupCase and uses it to describe a
// failing case, in place of a dump of raw bytes.
void PrintTo(const LookupCase& c, std::ostream* os) {
  *os << "ID 0x" << std::hex << c.id
      << (c.devmode && c.printerData ? " both records" : c.devmode ? " DriverDevmode only" : c.printerData ? " PrinterData only" : " no records");
}

class LookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LookupTest, Answers) {
  const LookupCase& c = GetParam();
  alignas(8) static std::uint8_t dm[kDriverDevmodeSize];
  alignas(8) static std::uint8_t pd[kPrinterDataSize];
  LookupResult r;
  // A start value that is not a real area, so the test can tell that an ID in no range leaves
  // `area` unwritten.
  r.area = 0xEEEE;
  const std::uint16_t rc = dma_LookupId(c.id, c.devmode ? dm : nullptr, c.printerData ? pd : nullptr, &r);
  ASSERT_EQ(rc, c.result);
  if (rc == kDmaNoRange) {
    EXPECT_EQ(r.area, 0xEEEE);
    return;
  }
  EXPECT_EQ(r.area, c.area);
  // kDmaFailed has two causes. Without a row only the area is known; with a row but no record to
  // point into, the description of the field is still filled in and is compared below.
  if (c.type == 0) return;  // no row
  EXPECT_EQ(r.offset, c.offset);
  EXPECT_EQ(r.type, c.type);
  EXPECT_EQ(r.presented, c.presented);
  EXPECT_EQ(r.size, c.size);
  if (rc != kDmaOk) return;
  // Areas 0 and 1 both live in the DriverDevmode record, the device part directly after the
  // document part. Area 2 is the separate PrinterData record.
  const std::uint8_t* base = c.area == 0 ? dm : c.area == 1 ? dm + kDocumentPartSize : pd;
  EXPECT_EQ(r.address, base + c.offset);
}

// The cases pair IDs with present and absent records. 0x0151 lies inside 0x0130 to 0x015F but has
// no row, so it fails with a known area, while 0x0300 falls between two ranges. 0x1401 appears
// twice: without PrinterData it fails but still reports offset 18 and size 66.
INSTANTIATE_TEST_SUITE_P(
    Dictionary, LookupTest,
    ::testing::Values(
        LookupCase{0x0151, true, true, kDmaFailed, 0, 0, 0, 0, 0},      // in a range, no row
        LookupCase{0x0300, true, true, kDmaNoRange, 0, 0, 0, 0, 0},     // in no range
        LookupCase{0x0000, true, true, kDmaNoRange, 0, 0, 0, 0, 0},
        LookupCase{0xFFFF, true, true, kDmaNoRange, 0, 0, 0, 0, 0},
        LookupCase{0x0014, true, false, kDmaOk, 0, 90, 2, 0, 0},        // public, found last
        LookupCase{0x0001, true, false, kDmaOk, 0, 0, 6, 0, 64},
        LookupCase{0x0703, true, false, kDmaOk, 1, 4, 6, 0, 258},       // device part
        LookupCase{0x075F, true, false, kDmaOk, 1, 4286, 3, 0, 0},
        LookupCase{0x1401, true, false, kDmaFailed, 2, 18, 6, 0, 66},   // no PrinterData
        LookupCase{0x1401, false, true, kDmaOk, 2, 18, 6, 0, 66},
        LookupCase{0x0101, false, true, kDmaFailed, 0, 220, 3, 0, 0},   // no DriverDevmode
        LookupCase{0x0703, false, true, kDmaFailed, 1, 4, 6, 0, 258},
        LookupCase{0x0130, true, false, kDmaOk, 0, 588, 9, 0, 92},
        LookupCase{0x0108, true, false, kDmaOk, 0, 300, 8, 3, 0},
        LookupCase{0x110D, false, true, kDmaOk, 2, 888, 3, 0, 0},       // negative step
        LookupCase{0x1407, false, true, kDmaOk, 2, 16, 3, 0, 0},
        LookupCase{0x1430, false, true, kDmaOk, 2, 3980, 1, 0, 0},
        LookupCase{0x2017, false, true, kDmaOk, 2, 5444, 3, 0, 0},
        LookupCase{0x173C, false, true, kDmaOk, 2, 3160 + 9 * 68, 6, 0, 64},
        LookupCase{0x0504, true, false, kDmaOk, 0, 288, 1, 5, 0},
        LookupCase{0x0A00, true, false, kDmaOk, 1, 4260, 1, 0, 0}));

// The offset is added even to a null base, so a failed lookup can return a non-null address: 18
// for 0x1401, and 1604 + 4 = 1608 for 0x0703, whose area starts after the document part. Callers
// must go by the result code, not by the pointer.
TEST(Dictionary, AddressFormedEvenWithoutBase) {
  LookupResult r;
  EXPECT_EQ(dma_LookupId(0x1401, nullptr, nullptr, &r), kDmaFailed);
  EXPECT_EQ(r.area, 2);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(r.address), 18u);
  EXPECT_EQ(dma_LookupId(0x0703, nullptr, nullptr, &r), kDmaFailed);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(r.address), 1604u + 4u);
}

// Tries the first and last bits of several words and the IDs just outside them. 0x0560 is 31 past
// 0x0541 and so has the top bit, while 0x0561 is no bit at all. 0x0104 names a whole word and must
// be refused as well.
TEST(Dictionary, BitMasks) {
  struct Case {
    std::uint16_t id;
    bool isBit;
    std::uint32_t mask;
  } cases[] = {{0x0541, true, 1},          {0x0560, true, 0x80000000u}, {0x0920, true, 0x80000000u},
               {0x0921, true, 1},          {0x0501, true, 1},           {0x0504, true, 8},
               {0x1040, true, 0x80000000u}, {0x1201, true, 1},          {0x1220, true, 0x80000000u},
               {0x0500, false, 0},         {0x0561, false, 0},          {0x0A01, false, 0},
               {0x1041, false, 0},         {0x1221, false, 0},          {0x1430, false, 0},
               {0x2009, false, 0},         {0x0104, false, 0}};
  for (const auto& c : cases) {
    // For an ID that is not a bit, this value must still be there after the call.
    std::uint32_t m = 0xDEAD;
    EXPECT_EQ(dma_LookupBitMask(c.id, &m), c.isBit) << std::hex << c.id;
    EXPECT_EQ(m, c.isBit ? c.mask : 0xDEADu) << std::hex << c.id;
  }
}

}  // namespace
}  // namespace tarndm
