// Derived settings: the 0x010B -> 0x0145 map and the finishing positions.

#include <cstddef>
#include <cstdint>

#include "tarndm/dm_derived.h"

namespace tarndm {
namespace {

constexpr std::uint16_t kNone = 0xFFFF;

// Key rows: the staple value (column 0) and the punch value (column 1) that
// select each row. The first row holding the value wins.
constexpr std::uint16_t kKeyRows[12][2] = {
    {0, 0}, {3, 2},     {5, 3},     {7, 4},     {1, 1},   {4, kNone},
    {2, kNone}, {6, kNone}, {8, kNone}, {9, 5}, {10, kNone}, {11, kNone},
};

// Position results by index: staple value (column 0), punch value (column 1).
constexpr std::uint16_t kResults[12][2] = {
    {0, 0},
    {0x0101, 0x0101},
    {0x0202, 0x0202},
    {0x0303, 0x0303},
    {0x0404, 0x0404},
    {0x0103, kNone},
    {0x0104, kNone},
    {0x0204, kNone},
    {0x0203, kNone},
    {0x0606, 0x0606},
    {0x0707, kNone},
    {0x0808, kNone},
};

// Rule lists of key rows 1-8. Straight case: portrait with class 1 or
// landscape with class 2; crossed case: the other two.
#define TARN_RULES(k, straight, crossed) \
  {{1, 1, k, straight}, {1, 2, k, crossed}, {2, 1, k, crossed}, {2, 2, k, straight}, {0, kRuleEnd, 0, 0}}

constexpr FinishingRule kRules[8][5] = {
    TARN_RULES(1, 1, 3), TARN_RULES(2, 4, 1), TARN_RULES(3, 2, 4), TARN_RULES(4, 3, 2),
    TARN_RULES(5, 6, 5), TARN_RULES(6, 5, 8), TARN_RULES(7, 7, 6), TARN_RULES(8, 8, 7),
};
#undef TARN_RULES

bool InClass(std::uint16_t cls, std::uint16_t b) {
  if (cls == 1) return b == 1 || b == 4 || b == 16;
  if (cls == 2) return b == 2 || b == 8 || b == 32;
  return false;
}

}  // namespace

bool dma_MapDerivedSetting(std::uint16_t value, std::uint16_t* derived) {
  static constexpr std::uint16_t kMap[] = {0, 3, 4, 3, 2, 1, 1, 4, 2};
  if (value >= sizeof(kMap) / sizeof(kMap[0])) return false;
  if (derived != nullptr) *derived = kMap[value];
  return true;
}

const FinishingRule* dma_FinishingRules(int keyRow) {
  if (keyRow < 1 || keyRow > 8) return nullptr;
  return kRules[keyRow - 1];
}

bool dma_MatchFinishingRule(const FinishingRule* rules, std::uint16_t o, std::uint16_t b,
                            int selector, std::uint16_t* out) {
  if (rules == nullptr) return false;
  for (const FinishingRule* r = rules; r->cls != kRuleEnd; ++r) {
    if (r->orientation != o) continue;
    if (r->cls != 1 && r->cls != 2) return false;
    if (InClass(r->cls, b)) {
      if (out != nullptr) *out = selector == 1 ? r->b : r->a;
      return true;
    }
  }
  return false;
}

bool dma_DeriveFinishingPosition(Finishing kind, std::uint16_t v, std::int32_t o, std::uint16_t b,
                                 std::uint16_t* derived) {
  const std::size_t column = kind == Finishing::kStaple ? 0 : 1;
  int keyRow = -1;
  for (int k = 0; k < 12; ++k) {
    if (kKeyRows[k][column] == v) {
      keyRow = k;
      break;
    }
  }
  if (keyRow < 0) return false;

  std::uint16_t index = 0;
  if (keyRow == 0 || keyRow >= 9) {
    index = static_cast<std::uint16_t>(keyRow);
  } else {
    if (o != 1 && o != 2) return false;
    if (!dma_MatchFinishingRule(dma_FinishingRules(keyRow), static_cast<std::uint16_t>(o), b, 1,
                                &index))
      return false;
  }
  if (derived != nullptr) *derived = kResults[index][column];
  return true;
}

}  // namespace tarndm
