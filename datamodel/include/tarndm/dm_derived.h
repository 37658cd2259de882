// Settings that the core keeps in step with another one.
//
// 0x0145 follows 0x010B; the staple position 0x0146 follows 0x0140 and the
// punch position 0x0158 follows 0x0155, both also depending on 0x0127 and on
// the orientation 0x0007. dma_SetValue applies these after writing the source.
#pragma once

#include <cstdint>

namespace tarndm {

// The value of 0x0145 for a value of 0x010B; false for a value without one.
bool dma_MapDerivedSetting(std::uint16_t value, std::uint16_t* derived);

// One row of a finishing rule list; a row whose class is kRuleEnd ends it.
struct FinishingRule {
  std::uint16_t orientation;  // value of 0x0007: 1 portrait, 2 landscape
  std::uint16_t cls;          // class of 0x0127: 1 (values 1, 4, 16) or 2 (2, 8, 32)
  std::uint16_t a;            // the key row
  std::uint16_t b;            // the position index
};
inline constexpr std::uint16_t kRuleEnd = 99;

// The rule list of key row 1..8; null for any other row.
const FinishingRule* dma_FinishingRules(int keyRow);

// Walks `rules` for orientation `o` and the value `b` of 0x0127. On a match
// hands out B when `selector` is 1 and A otherwise. False when the first row of
// that orientation has no usable class, or when the list ends without a match.
bool dma_MatchFinishingRule(const FinishingRule* rules, std::uint16_t o, std::uint16_t b,
                            int selector, std::uint16_t* out);

// Which finishing setting is being derived.
enum class Finishing { kStaple, kPunch };

// The position value (0x0146 or 0x0158) for a new staple or punch value `v`,
// the orientation `o` and the value `b` of 0x0127; false when there is none.
bool dma_DeriveFinishingPosition(Finishing kind, std::uint16_t v, std::int32_t o, std::uint16_t b,
                                 std::uint16_t* derived);

}  // namespace tarndm
