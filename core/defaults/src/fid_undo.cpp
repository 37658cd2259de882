// The reverse of the derived settings: which source value gives a derived
// value, for when the derived value is the one that changed.

#include "tarndefaults/fid_defaults.h"

namespace {

// Straight: orientation 1 with class 1, or orientation 2 with class 2.
// 0 straight, 1 crossed, -1 neither.
int CaseOf(std::int32_t orientation, std::int32_t value0127) {
  int cls = 0;
  if (value0127 == 1 || value0127 == 4 || value0127 == 16) cls = 1;
  if (value0127 == 2 || value0127 == 8 || value0127 == 32) cls = 2;
  if (cls == 0 || (orientation != 1 && orientation != 2)) return -1;
  return orientation == cls ? 0 : 1;
}

// A rule row {orientation, class, A, B}; a list ends with class 99.
struct Rule {
  std::uint16_t orientation, cls, a, b;
};
constexpr std::uint16_t kRuleEnd = 99;

// The first row of the orientation decides: its class must be 1 or 2; when
// the value of 0x0127 belongs to it the row answers (selector 1: B, else A).
bool MatchRule(const Rule* list, std::int32_t orientation, std::int32_t value0127, int selector,
               std::uint16_t* out) {
  for (const Rule* r = list; r->cls != kRuleEnd; ++r) {
    if (r->orientation != orientation) continue;
    if (r->cls != 1 && r->cls != 2) return false;
    const int c = CaseOf(orientation, value0127);
    if (c < 0) return false;
    const int rowClass = value0127 == 1 || value0127 == 4 || value0127 == 16 ? 1 : 2;
    if (rowClass == r->cls) {
      *out = selector == 1 ? r->b : r->a;
      return true;
    }
  }
  return false;
}

// Result-table index i (1-8) -> key row when straight / crossed.
constexpr std::uint16_t kKeyStraight[9] = {0, 1, 3, 4, 2, 6, 5, 7, 8};
constexpr std::uint16_t kKeyCrossed[9] = {0, 2, 4, 1, 3, 5, 7, 8, 6};

// Rule lists per index: A = the key row, B = the index.
struct RuleList {
  Rule rows[5];
};
constexpr RuleList MakeList(std::uint16_t i) {
  return RuleList{{{1, 1, kKeyStraight[i], i},
                   {1, 2, kKeyCrossed[i], i},
                   {2, 1, kKeyCrossed[i], i},
                   {2, 2, kKeyStraight[i], i},
                   {0, kRuleEnd, 0, 0}}};
}
constexpr RuleList kIndexRules[9] = {MakeList(0), MakeList(1), MakeList(2), MakeList(3), MakeList(4),
                                     MakeList(5), MakeList(6), MakeList(7), MakeList(8)};

// Key rows: staple (S) and punch (P) values.
constexpr std::uint16_t kKeyStaple[12] = {0, 3, 5, 7, 1, 4, 2, 6, 8, 9, 10, 11};
constexpr std::uint16_t kKeyPunch[12] = {0, 2, 3, 4, 1, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 5, 0xFFFF, 0xFFFF};
// Result table by index.
constexpr std::uint16_t kResultStaple[12] = {0,      0x0101, 0x0202, 0x0303, 0x0404, 0x0103,
                                             0x0104, 0x0204, 0x0203, 0x0606, 0x0707, 0x0808};
constexpr std::uint16_t kResultPunch[12] = {0,      0x0101, 0x0202, 0x0303, 0x0404, 0xFFFF,
                                            0xFFFF, 0xFFFF, 0xFFFF, 0x0606, 0xFFFF, 0xFFFF};

}  // namespace

int fid_UndoDerivedSetting(std::int32_t orientation, std::int32_t value0127, std::int32_t v, std::uint16_t* out) {
  if (!out) return 1;
  if (v == 0) {
    *out = 0;
    return 0;
  }
  static constexpr std::uint16_t kStraight[5] = {0, 6, 8, 1, 2};
  static constexpr std::uint16_t kCrossed[5] = {0, 5, 4, 3, 7};
  if (v < 1 || v > 4) return 1;
  const int c = CaseOf(orientation, value0127);
  if (c < 0) return 1;
  *out = c == 0 ? kStraight[v] : kCrossed[v];
  return 0;
}

int fid_UndoFinishingPosition(std::uint16_t id, std::int32_t orientation, std::int32_t value0127, std::uint16_t d,
                              std::uint16_t* out) {
  if (!out || (id != 0x0140 && id != 0x0155)) return 1;
  const bool staple = id == 0x0140;
  const std::uint16_t* results = staple ? kResultStaple : kResultPunch;
  int index = -1;
  for (int i = 0; i < 12; ++i)
    if (results[i] == d) {
      index = i;
      break;
    }
  if (index < 0) return 1;
  std::uint16_t key = static_cast<std::uint16_t>(index);
  if (index >= 1 && index <= 8 && !MatchRule(kIndexRules[index].rows, orientation, value0127, 0, &key)) return 1;
  *out = staple ? kKeyStaple[key] : kKeyPunch[key];
  return 0;
}
