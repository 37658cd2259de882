// Public numbers: the map, its inverse, enumeration and record sizes.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "dma_test_support.h"
#include "tarndm/dm_dictionary.h"

using namespace tarndm;
using dmatest::DmaFixture;

namespace {

// Flattens the two-level table behind the map. The outer list ends at a range whose pairs pointer
// is null and each inner list at a pair whose dmaId is 0, so 0 can never serve as a public number.
std::vector<DmaIdPair> AllPairs() {
  std::vector<DmaIdPair> out;
  for (const DmaIdRange* r = dma_IdMapRanges(); r->pairs != nullptr; ++r)
    for (const DmaIdPair* p = r->pairs; p->dmaId != 0; ++p) out.push_back(*p);
  return out;
}

TEST(DmaIdMap, HoldsFifteenRangesAnd1123PairsInsideTheirRanges) {
  std::size_t ranges = 0, pairs = 0;
  // Shared by all ranges, so a number listed twice fails the insert below even when the two
  // entries sit in different ranges.
  std::set<std::uint16_t> numbers;
  for (const DmaIdRange* r = dma_IdMapRanges(); r->pairs != nullptr; ++r) {
    ++ranges;
    for (const DmaIdPair* p = r->pairs; p->dmaId != 0; ++p) {
      ++pairs;
      EXPECT_GE(p->dmaId, r->first);
      EXPECT_LE(p->dmaId, r->last);
      EXPECT_TRUE(numbers.insert(p->dmaId).second) << std::hex << p->dmaId;
    }
  }
  EXPECT_EQ(ranges, 15u);
  EXPECT_EQ(pairs, 1123u);
}

struct PairCase {
  std::uint16_t dmaId;
  std::uint16_t fid;
};

// The two number spaces overlap, so a value means nothing without its direction: public 0x01CF
// gives internal 0x1021, while public 0x1021 gives internal 0x01E2.
TEST(DmaIdMap, KnownPairsBothWays) {
  const PairCase cases[] = {
      {0x0001, 0x0001}, {0x000C, 0x000C}, {0x0019, 0x0019}, {0x0121, 0x0728}, {0x0122, 0x0729},
      {0x0151, 0x0725}, {0x015B, 0x0727}, {0x017A, 0x0726}, {0x019F, 0x072A}, {0x01B2, 0x073D},
      {0x1001, 0x01C0}, {0x1008, 0x01C7}, {0x1009, 0x01CA}, {0x1021, 0x01E2}, {0x01C1, 0x0501},
      {0x01CF, 0x1021}, {0x01D0, 0x0510}, {0x0200, 0x0543}, {0x03C1, 0x0544}, {0x03D4, 0x0557},
      {0x0225, 0x073F}, {0x0239, 0x0756}, {0x023B, 0x0758}, {0x0A00, 0x0A00}, {0x0321, 0x1101},
      {0x0337, 0x1110}, {0x033F, 0x1113}, {0x0381, 0x1201}, {0x0402, 0x0535}, {0x040D, 0x01C8},
      {0x041F, 0x01C9}, {0x0426, 0x110C}, {0x0459, 0x1459}, {0x0501, 0x2009}, {0x0587, 0x184B},
      {0x0596, 0x170B}, {0x0600, 0x171F}, {0x0614, 0x2014}, {0x067D, 0x18B4}, {0x068A, 0x2017},
  };
  for (const PairCase& c : cases) {
    EXPECT_EQ(dma_PublicToInternalId(c.dmaId), c.fid) << std::hex << c.dmaId;
    EXPECT_EQ(dma_InternalToPublicId(c.fid), c.dmaId) << std::hex << c.fid;
  }
}

TEST(DmaIdMap, UnknownNumbersHaveNoSetting) {
  // Several of these sit right beside mapped numbers: 0x001A follows 0x0019, 0x023A lies between
  // 0x0239 and 0x023B, and 0x900B follows 0x900A. A lookup that trusted the bounds of a range
  // instead of its pairs would fail here.
  const std::uint16_t unknown[] = {0x0000, 0x001A, 0x0100, 0x023A, 0x0502, 0x0510,
                                   0x05A0, 0x05FF, 0x0340, 0x9000, 0x900B, 0xA001, 0xA002, 0xFFFF};
  for (std::uint16_t id : unknown) EXPECT_EQ(dma_PublicToInternalId(id), 0) << std::hex << id;
  EXPECT_EQ(dma_InternalToPublicId(0), 0);
  EXPECT_EQ(dma_InternalToPublicId(0x0151), 0);  // a setting without a public number
}

// Two public numbers lead to one setting, and the inverse has to pick the readable one. For
// example 0x900A gives 0x1459, whose inverse is 0x0459, and that leads back to 0x1459.
TEST(DmaIdMap, WriteOnlyAliasesLoseToTheOrdinaryNumber) {
  const PairCase aliases[] = {{0x9001, 0x1427}, {0x9002, 0x1428}, {0x9003, 0x1429}, {0x9004, 0x1437},
                              {0x9005, 0x0742}, {0x9006, 0x143D}, {0x9007, 0x143E}, {0x9008, 0x1441},
                              {0x9009, 0x1458}, {0x900A, 0x1459}};
  for (const PairCase& a : aliases) {
    EXPECT_EQ(dma_PublicToInternalId(a.dmaId), a.fid);
    const std::uint16_t ordinary = dma_InternalToPublicId(a.fid);
    EXPECT_NE(ordinary, 0);
    EXPECT_FALSE(dma_IsWriteOnlyId(ordinary));
    EXPECT_EQ(dma_PublicToInternalId(ordinary), a.fid);
  }
}

TEST(DmaIdMap, OrdinaryNumbersMapOneToOneOntoDictionaryRows) {
  // Zeroed blocks of full size, because the dictionary lookup takes the base address of both.
  std::vector<BYTE> dm(kDriverDevmodeSize), pd(kPrinterDataSize);
  std::map<std::uint16_t, std::uint16_t> byFid;
  std::size_t ordinary = 0;
  for (const DmaIdPair& p : AllPairs()) {
    EXPECT_EQ(dma_PublicToInternalId(p.dmaId), p.fid);
    LookupResult row;
    // Runs before the write-only numbers are skipped, so an alias must also resolve to a
    // dictionary row.
    EXPECT_EQ(dma_LookupId(p.fid, dm.data(), pd.data(), &row), 0) << std::hex << p.fid;
    if (dma_IsWriteOnlyId(p.dmaId)) continue;
    ++ordinary;
    // A second ordinary number for the same internal id makes emplace fail, which would leave the
    // inverse ambiguous.
    EXPECT_TRUE(byFid.emplace(p.fid, p.dmaId).second) << "two numbers for " << std::hex << p.fid;
    EXPECT_EQ(dma_InternalToPublicId(p.fid), p.dmaId);
  }
  // The 1123 pairs less the ten write-only aliases.
  EXPECT_EQ(ordinary, 1113u);
}

// Lengths count the NUL and fields are in bytes. Scrambled text is Base64 held as 16-bit
// characters, so n characters need ((n + 2) / 3 * 4 + 1) * 2 bytes. With 130 accepted, n is 129,
// giving 172 characters plus a NUL, or 346 bytes, which fills the field exactly; 130 characters
// would need 354.
TEST(DmaIdMap, WriteOnlyLimitsFitTheirFieldsOnceScrambled) {
  // {number, published maximum, field bytes, accepted}
  struct Case {
    std::uint16_t id;
    std::uint32_t published, field, accepted;
  };
  const Case cases[] = {{0x9001, 13, 34, 13}, {0x9005, 21, 58, 21}, {0x9008, 13, 34, 13},
                        {0x9009, 173, 346, 130}, {0x900A, 173, 346, 130}};
  for (const Case& c : cases) {
    EXPECT_EQ(dma_WriteOnlyMaxLength(c.id), c.published);
    EXPECT_EQ(dma_WriteOnlyLimit(c.id, c.field), c.accepted) << std::hex << c.id;
    // The accepted length, scrambled, still fits with its NUL; one more would not.
    const std::uint32_t n = c.accepted - 1;
    EXPECT_LE(((n + 2) / 3 * 4 + 1) * 2, c.field);
    // The limit must be the largest that fits, unless the published maximum is already the smaller
    // bound.
    EXPECT_TRUE(c.accepted == c.published || ((n + 3) / 3 * 4 + 1) * 2 > c.field);
  }
  // An ordinary number has no write-only maximum, which is reported as 0.
  EXPECT_EQ(dma_WriteOnlyMaxLength(0x0427), 0u);
}

using DmaEnum = DmaFixture;

TEST_F(DmaEnum, AllSettingsCountIs1113WithoutWriteOnlyNumbers) {
  // A wrong starting count, so the check below shows that the call replaces it with the number
  // needed.
  WORD count = 7;
  EXPECT_EQ(DMA_EnumDMAID_ByTargetInfo(&ctx, DMA_TARGET_ALL, &count, nullptr), DMA_ERR_BUFFER);
  EXPECT_EQ(count, 1113);

  // The high flag bits are preset to show that the call merges its own bits into the record and
  // does not overwrite the whole field.
  std::vector<DmaIdInfo> ids(1113, DmaIdInfo{0, 0xF0});
  count = 1113;
  ASSERT_EQ(DMA_EnumDMAID_ByTargetInfo(&ctx, DMA_TARGET_ALL, &count, ids.data()), DMA_OK);
  EXPECT_EQ(count, 1113);
  std::set<DWORD> seen;
  std::map<DWORD, DWORD> flags;
  for (const DmaIdInfo& e : ids) {
    EXPECT_FALSE(dma_IsWriteOnlyId(static_cast<std::uint16_t>(e.dmaId)));
    EXPECT_TRUE(seen.insert(e.dmaId).second);
    EXPECT_EQ(e.flags & 0xF0u, 0xF0u);  // the caller's other bits stay
    flags[e.dmaId] = e.flags & 3u;
  }
  EXPECT_EQ(flags[0x0103], DMA_IDFLAG_TEXT);
  EXPECT_EQ(flags[0x0130], DMA_IDFLAG_LOGFONT);
  EXPECT_EQ(flags[0x000C], 0u);
  // Dictionary order: the private ranges come before the public DEVMODE fields.
  EXPECT_EQ(ids.front().dmaId, 0x0101u);
  EXPECT_EQ(ids.back().dmaId, 0x0019u);

  // A buffer that is too short is treated like a missing one: the call fails and count again
  // reports the full total.
  count = 100;
  EXPECT_EQ(DMA_EnumDMAID_ByTargetInfo(&ctx, DMA_TARGET_ALL, &count, ids.data()), DMA_ERR_BUFFER);
  EXPECT_EQ(count, 1113);
}

// The order is part of the contract and is not numeric: the margin kind lists 0x223, 0x224, 0x222,
// 0x221.
TEST_F(DmaEnum, RecordKindsListTheirFieldsInTableOrder) {
  struct Case {
    DWORD target;
    std::vector<DWORD> ids;
  };
  const Case cases[] = {
      {DMA_KIND_STAMP, {0x129, 0x12B, 0x12D, 0x12C, 0x1C7, 0x12E, 0x12F, 0x1C8, 0x130}},
      {DMA_KIND_TEXTSET, {0x21B, 0x21C, 0x21D, 0x21E, 0x21F}},
      {DMA_KIND_MARGIN, {0x223, 0x224, 0x222, 0x221}},
      {DMA_KIND_FAXADDRESS,
       {0x202, 0x203, 0x204, 0x205, 0x206, 0x212, 0x213, 0x214, 0x215, 0x216, 0x217, 0x218, 0x219, 0x21A}},
  };
  for (const Case& c : cases) {
    // More room than the longest list, the 14 fax fields, so count must come back smaller than it
    // went in.
    std::vector<DmaIdInfo> ids(32, DmaIdInfo{0, 0});
    WORD count = 32;
    ASSERT_EQ(DMA_EnumDMAID_ByTargetInfo(&ctx, c.target, &count, ids.data()), DMA_OK) << c.target;
    ASSERT_EQ(count, c.ids.size());
    for (std::size_t i = 0; i < c.ids.size(); ++i) EXPECT_EQ(ids[i].dmaId, c.ids[i]) << c.target << " " << i;
  }
}

// Null pointers and unknown targets have separate error codes. Kind 6 has a size in the test
// below, yet its fields cannot be enumerated.
TEST_F(DmaEnum, BadArguments) {
  WORD count = 0;
  EXPECT_EQ(DMA_EnumDMAID_ByTargetInfo(nullptr, DMA_TARGET_ALL, &count, nullptr), DMA_ERR_FAILED);
  EXPECT_EQ(DMA_EnumDMAID_ByTargetInfo(&ctx, DMA_TARGET_ALL, nullptr, nullptr), DMA_ERR_FAILED);
  EXPECT_EQ(DMA_EnumDMAID_ByTargetInfo(&ctx, 0, &count, nullptr), DMA_ERR_BAD_KIND);
  EXPECT_EQ(DMA_EnumDMAID_ByTargetInfo(&ctx, 6, &count, nullptr), DMA_ERR_BAD_KIND);
}

// A kind without a record yields size 0, not an error code.
TEST(DmaQueryStructSize, SizesOfEachKind) {
  const std::pair<DWORD, LONG> cases[] = {{0, 0}, {1, 0}, {2, 308}, {3, 706}, {4, 20}, {5, 742}, {6, 1442}, {7, 0}};
  for (const auto& [kind, size] : cases) EXPECT_EQ(DMA_QueryStructSize(kind), size) << kind;
}

}  // namespace
