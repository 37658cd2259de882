// Public numbers of the settings (DMAIDs) and their function IDs.
//
// Tools keep these numbers in their own files, so the map never changes: a
// number, once published, names the same setting for good. The map is written
// as runs of consecutive numbers and expanded at compile time into the pair
// lists that lookups walk.

#include <array>
#include <cstddef>

#include "tarndm/dma_internal.h"

namespace tarndm {
namespace {

// Both ends are inclusive. Run{0x121, 0x122, 0x728} maps 0x121 to 0x728 and 0x122 to 0x729.
struct Run {
  std::uint16_t first;  // first public number
  std::uint16_t last;   // last public number
  std::uint16_t fid;    // function ID of `first`; the run's IDs are consecutive
};

// Adds 1 for each run because its last number belongs to it. The kDoc101 runs give 32 + 2 + 13 =
// 47 pairs.
template <std::size_t R>
constexpr std::size_t CountPairs(const std::array<Run, R>& runs) {
  std::size_t n = 0;
  for (const Run& r : runs) n += static_cast<std::size_t>(r.last - r.first + 1);
  return n;
}

// The pairs of the runs in order, ended by a pair whose public number is 0.
template <std::size_t N, std::size_t R>
constexpr std::array<DmaIdPair, N + 1> Expand(const std::array<Run, R>& runs) {
  std::array<DmaIdPair, N + 1> out{};
  std::size_t i = 0;
  for (const Run& r : runs) {
    // The counter is wider than 16 bits, so a run ending at 0xFFFF would still end the loop.
    for (unsigned d = r.first; d <= r.last; ++d) {
      out[i].dmaId = static_cast<std::uint16_t>(d);
      out[i].fid = static_cast<std::uint16_t>(r.fid + (d - r.first));
      ++i;
    }
  }
  // The lookups stop at this pair, so 0 can never be a public number.
  out[N] = DmaIdPair{0, 0};
  return out;
}

// The pair count has to be a template argument, so the runs are first stored in a constexpr array
// of their own and then passed to both CountPairs and Expand.
#define TARN_DMA_PAIRS(name, ...)                                \
  constexpr std::array name##Runs{__VA_ARGS__};                  \
  constexpr auto name = Expand<CountPairs(name##Runs)>(name##Runs)

TARN_DMA_PAIRS(kPublic, Run{0x1, 0x19, 0x1});
TARN_DMA_PAIRS(kDoc101, Run{0x101, 0x120, 0x101}, Run{0x121, 0x122, 0x728}, Run{0x123, 0x12F, 0x123});
TARN_DMA_PAIRS(kDoc130, Run{0x130, 0x150, 0x130}, Run{0x151, 0x151, 0x725}, Run{0x152, 0x15A, 0x152},
               Run{0x15B, 0x15B, 0x727}, Run{0x15C, 0x15F, 0x15C});
TARN_DMA_PAIRS(kDoc160, Run{0x160, 0x179, 0x160}, Run{0x17A, 0x17A, 0x726}, Run{0x17B, 0x18F, 0x17B});
TARN_DMA_PAIRS(kDoc190, Run{0x190, 0x19E, 0x190}, Run{0x19F, 0x1B2, 0x72A}, Run{0x1B3, 0x1BF, 0x1B3});
TARN_DMA_PAIRS(kDoc1C0, Run{0x1001, 0x1008, 0x1C0}, Run{0x1009, 0x1021, 0x1CA});
TARN_DMA_PAIRS(kDocBits1, Run{0x1C1, 0x1CE, 0x501}, Run{0x1CF, 0x1CF, 0x1021}, Run{0x1D0, 0x1F3, 0x510},
               Run{0x1F4, 0x200, 0x537});
TARN_DMA_PAIRS(kDocBits2, Run{0x3C1, 0x3D4, 0x544});
// 0x23A is left out between the last two runs. It lies inside the table's range but has no pair,
// so looking it up gives 0.
TARN_DMA_PAIRS(kDevice, Run{0x201, 0x224, 0x701}, Run{0x225, 0x228, 0x73F}, Run{0x229, 0x238, 0x745},
               Run{0x239, 0x239, 0x756}, Run{0x23B, 0x242, 0x758});
TARN_DMA_PAIRS(kDeviceBits, Run{0x901, 0xA00, 0x901});
TARN_DMA_PAIRS(kPrinter1000, Run{0x301, 0x320, 0x1001}, Run{0x321, 0x32A, 0x1101}, Run{0x32B, 0x32C, 0x110E},
               Run{0x32D, 0x336, 0x1022}, Run{0x337, 0x337, 0x1110}, Run{0x338, 0x339, 0x102C},
               Run{0x33A, 0x33A, 0x1111}, Run{0x33B, 0x33D, 0x102E}, Run{0x33E, 0x33F, 0x1112});
TARN_DMA_PAIRS(kPrinter1200, Run{0x381, 0x3A0, 0x1201});
TARN_DMA_PAIRS(kPrinter1400, Run{0x401, 0x401, 0x1401}, Run{0x402, 0x402, 0x535}, Run{0x403, 0x403, 0x1403},
               Run{0x404, 0x404, 0x534}, Run{0x405, 0x405, 0x110D}, Run{0x406, 0x407, 0x1406},
               Run{0x408, 0x408, 0x536}, Run{0x409, 0x40C, 0x1409}, Run{0x40D, 0x40D, 0x1C8},
               Run{0x40E, 0x412, 0x140E}, Run{0x413, 0x414, 0x743}, Run{0x415, 0x41E, 0x1415},
               Run{0x41F, 0x41F, 0x1C9}, Run{0x420, 0x421, 0x1420}, Run{0x422, 0x422, 0x110B},
               Run{0x423, 0x425, 0x1423}, Run{0x426, 0x426, 0x110C}, Run{0x427, 0x459, 0x1427});
// This table has holes as well: 0x502-0x510, 0x513-0x51A and 0x5A0-0x5FF belong to no run and give
// 0.
TARN_DMA_PAIRS(kPrinter1600, Run{0x501, 0x501, 0x2009}, Run{0x511, 0x512, 0x200A}, Run{0x51B, 0x51E, 0x200C},
               Run{0x51F, 0x528, 0x1701}, Run{0x529, 0x532, 0x1715}, Run{0x533, 0x53C, 0x1729},
               Run{0x53D, 0x587, 0x1801}, Run{0x588, 0x591, 0x1901}, Run{0x592, 0x595, 0x2010},
               Run{0x596, 0x59F, 0x170B}, Run{0x600, 0x609, 0x171F}, Run{0x60A, 0x613, 0x1733},
               Run{0x614, 0x614, 0x2014}, Run{0x615, 0x67D, 0x184C}, Run{0x67E, 0x687, 0x190B},
               Run{0x688, 0x68A, 0x2015});
// These function IDs also have an ordinary public number in an earlier table: 0x9001 and 0x427
// both lead to 0x1427, and 0x9005 and 0x228 both lead to 0x742.
TARN_DMA_PAIRS(kWriteOnly, Run{0x9001, 0x9003, 0x1427}, Run{0x9004, 0x9004, 0x1437}, Run{0x9005, 0x9005, 0x742},
               Run{0x9006, 0x9007, 0x143D}, Run{0x9008, 0x9008, 0x1441}, Run{0x9009, 0x900A, 0x1458});

#undef TARN_DMA_PAIRS

// The bounds must enclose the runs of their table, or the numbers outside them become unreachable.
// Order matters for the reverse lookup, which takes the first match: kWriteOnly stays last so that
// a shared function ID yields its ordinary number. The null entry ends both walks.
constexpr DmaIdRange kRanges[] = {
    {kPublic.data(), 0x1, 0x19},
    {kDoc101.data(), 0x101, 0x12F},
    {kDoc130.data(), 0x130, 0x15F},
    {kDoc160.data(), 0x160, 0x18F},
    {kDoc190.data(), 0x190, 0x1BF},
    {kDoc1C0.data(), 0x1001, 0x1021},
    {kDocBits1.data(), 0x1C1, 0x200},
    {kDocBits2.data(), 0x3C1, 0x3D4},
    {kDevice.data(), 0x201, 0x242},
    {kDeviceBits.data(), 0x901, 0xA00},
    {kPrinter1000.data(), 0x301, 0x33F},
    {kPrinter1200.data(), 0x381, 0x3A0},
    {kPrinter1400.data(), 0x401, 0x459},
    {kPrinter1600.data(), 0x501, 0x68A},
    {kWriteOnly.data(), 0x9001, 0x900A},
    {nullptr, 0, 0},
};

// Each of the 15 tables carries one terminator, which the subtraction takes out again. A run that
// is mistyped in length therefore stops the build.
static_assert(kPublic.size() + kDoc101.size() + kDoc130.size() + kDoc160.size() + kDoc190.size() +
                      kDoc1C0.size() + kDocBits1.size() + kDocBits2.size() + kDevice.size() +
                      kDeviceBits.size() + kPrinter1000.size() + kPrinter1200.size() + kPrinter1400.size() +
                      kPrinter1600.size() + kWriteOnly.size() - 15 ==
                  1123,
              "the map holds 1123 pairs");

// Longest text of each write-only number, ANSI bytes with the NUL, in order
// 0x9001-0x900A.
constexpr std::uint32_t kWriteOnlyMax[] = {13, 13, 13, 13, 21, 13, 13, 13, 173, 173};

}  // namespace

const DmaIdRange* dma_IdMapRanges() { return kRanges; }

// Picks the range by its bounds, then walks that table's pairs. 0x121 falls in kDoc101 and returns
// 0x728. The result 0 means the number is unknown, and 0 itself lies in no range.
std::uint16_t dma_PublicToInternalId(std::uint16_t dmaId) {
  for (const DmaIdRange* r = kRanges; r->pairs != nullptr; ++r) {
    if (dmaId < r->first || dmaId > r->last) continue;
    for (const DmaIdPair* p = r->pairs; p->dmaId != 0; ++p) {
      if (p->dmaId == dmaId) return p->fid;
    }
    return 0;  // only the first range holding the number is searched
  }
  return 0;
}

// Walks the tables in kRanges order and returns the first pair with this function ID. 0x1427
// therefore gives 0x427 and not 0x9001.
std::uint16_t dma_InternalToPublicId(std::uint16_t fid) {
  if (fid == 0) return 0;
  for (const DmaIdRange* r = kRanges; r->pairs != nullptr; ++r) {
    for (const DmaIdPair* p = r->pairs; p->dmaId != 0; ++p) {
      if (p->fid == fid) return p->dmaId;
    }
  }
  return 0;
}

bool dma_IsWriteOnlyId(std::uint16_t dmaId) {
  return dmaId >= DMA_ID_WRITE_ONLY_FIRST && dmaId <= DMA_ID_WRITE_ONLY_LAST;
}

std::uint32_t dma_WriteOnlyMaxLength(std::uint16_t dmaId) {
  if (!dma_IsWriteOnlyId(dmaId)) return 0;
  // The range check above keeps the index inside the table. For 0x9005 it is 4, which gives 21.
  return kWriteOnlyMax[dmaId - DMA_ID_WRITE_ONLY_FIRST];
}

// Largest text, NUL included, whose Base64 form fits a UTF-16 field of this many bytes. A field of
// 130 bytes has 65 characters; 64 remain beside the NUL, which make 16 groups of 4 and carry 48
// bytes, so the result is 49. The check for 0 keeps chars - 1 from wrapping.
std::uint32_t dma_ScrambledCapacity(std::uint32_t fieldBytes) {
  const std::uint32_t chars = fieldBytes / 2;
  if (chars == 0) return 0;
  // Base64 turns each 3 bytes into 4 characters; the field also keeps a NUL.
  return (chars - 1) / 4 * 3 + 1;
}

// Both limits count the NUL, so they can be compared directly. A number that is not write-only has
// a published length of 0 and so gets the limit 0.
std::uint32_t dma_WriteOnlyLimit(std::uint16_t dmaId, std::uint32_t fieldBytes) {
  const std::uint32_t published = dma_WriteOnlyMaxLength(dmaId);
  const std::uint32_t fits = dma_ScrambledCapacity(fieldBytes);
  return published < fits ? published : fits;
}

}  // namespace tarndm
