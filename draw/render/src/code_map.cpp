// The value maps of the model's resident-font records.
#include <cstdint>

#include "device_font_block.h"
#include "tarnplat/byte_order.h"
#include "tarnplat/hex_digit.h"
#include "tarnrender/render.h"

namespace {

// Where the map keeps its fields, from the start of the data.
constexpr std::uint32_t kFirstCodeAt = 29;
constexpr std::uint32_t kLastCodeAt = 30;
constexpr std::uint32_t kDirectTableAt = 57;
constexpr std::uint32_t kIdentifierAt = 73;
constexpr std::uint32_t kTableAreaAt = 77;
// Inside the table area.
constexpr std::uint32_t kRangeTableAt = 6;
constexpr std::uint32_t kSecondaryTableAt = 10;
constexpr std::uint32_t kPairTableAt = 14;
// The secondary table's count lies after a 4-byte lead; its entries follow.
constexpr std::uint32_t kSecondaryCountAt = 4;
constexpr std::uint32_t kSecondaryEntriesAt = 6;
constexpr std::uint32_t kSecondaryEntryBytes = 8;
constexpr std::uint32_t kRangeEntryBytes = 6;
constexpr std::uint32_t kPairEntryBytes = 4;
// A pair whose value has this bit counts as having no value, so a pair can give at most 0x7FFF.
constexpr std::uint16_t kAbsentValueBit = 0x8000;

// A bound of 0 turns the check off. Otherwise the whole access must end within the bound: with a
// bound of 100, two bytes at 98 fit and two at 99 don't.
bool Fits(const CodeMap& m, std::uint64_t offset, std::uint64_t bytes) {
  return m.bound == 0 || offset + bytes <= m.bound;
}

// A read outside the bound gives 0 and clears inBounds, which stays cleared until txt_MapCharCode
// starts the next lookup.
std::uint8_t Byte(CodeMap* m, std::uint64_t offset) {
  if (!Fits(*m, offset, 1)) {
    m->inBounds = false;
    return 0;
  }
  return m->data[offset];
}

std::uint16_t Word(CodeMap* m, std::uint64_t offset) {
  if (!Fits(*m, offset, 2)) {
    m->inBounds = false;
    return 0;
  }
  return tarnplat::GetLe16(m->data + offset);
}

std::uint32_t Dword(CodeMap* m, std::uint64_t offset) {
  return Word(m, offset) | (static_cast<std::uint32_t>(Word(m, offset + 2)) << 16);
}

// An offset read from the map, kept only when it lies inside the data.
std::uint16_t Offset(CodeMap* m, std::uint64_t at) {
  const std::uint16_t v = Word(m, at);
  // 0 therefore stands for an absent table. Only the first byte is checked here; later reads
  // through the offset check their own.
  return Fits(*m, v, 1) ? v : 0;
}

// The identifier text (hexadecimal digits, zero-terminated) as a number;
// -1 when a character is no hex digit or the text does not end inside.
std::int32_t Identifier(CodeMap* m, std::uint16_t at) {
  if (at == 0) return -1;
  std::uint32_t value = 0;
  for (std::uint64_t i = at;; ++i) {
    if (!Fits(*m, i, 1)) return -1;
    const char c = static_cast<char>(m->data[i]);
    if (c == 0) return static_cast<std::int32_t>(value);
    const int d = tarnplat::HexDigitValue(c);
    if (d < 0) return -1;
    value = value << 4 | static_cast<std::uint32_t>(d);
  }
}

// A binary search, so the pairs must be sorted by ascending code. They follow a 2-byte count: with
// 3 pairs the first probe is index 1, at pairs + 6.
int PairValue(CodeMap* m, std::uint16_t code) {
  if (m->pairs == 0) return -1;
  // Signed, so that an empty table gives high = -1 and skips the loop.
  std::int64_t low = 0, high = static_cast<std::int64_t>(Word(m, m->pairs)) - 1;
  while (low <= high) {
    const std::int64_t mid = (low + high) / 2;
    const std::uint64_t at = m->pairs + 2 + static_cast<std::uint64_t>(mid) * kPairEntryBytes;
    if (!Fits(*m, at, kPairEntryBytes)) return -1;
    const std::uint16_t c = Word(m, at);
    if (c == code) {
      const std::uint16_t v = Word(m, at + 2);
      return (v & kAbsentValueBit) != 0 ? -1 : v;
    }
    if (c < code) low = mid + 1;
    else high = mid - 1;
  }
  return -1;
}

// Ranges are tried in stored order and the first that holds the code wins. Both ends are included,
// and the whole range shares one value.
int RangeValue(CodeMap* m, std::uint16_t code) {
  if (m->ranges == 0) return -1;
  const std::uint16_t n = Word(m, m->ranges);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint64_t at = m->ranges + 2 + static_cast<std::uint64_t>(i) * kRangeEntryBytes;
    if (!Fits(*m, at, kRangeEntryBytes)) return -1;
    if (Word(m, at) <= code && code <= Word(m, at + 2)) return Word(m, at + 4);
  }
  return -1;
}

int SecondaryValue(CodeMap* m, std::uint16_t code) {
  if (m->secondary == 0) return -1;
  const std::uint16_t n = Word(m, m->secondary + kSecondaryCountAt);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint64_t at = m->secondary + kSecondaryEntriesAt + static_cast<std::uint64_t>(i) * kSecondaryEntryBytes;
    if (!Fits(*m, at, kSecondaryEntryBytes)) return -1;
    const std::uint16_t first = Word(m, at);
    if (first <= code && code <= Word(m, at + 2)) {
      // The dword counts from the start of the data, not from this table, and leads to one word
      // per code. With first 0x40 and a dword of 0x200, code 0x43 reads the word at 0x206.
      const std::uint64_t value = Dword(m, at + 4) + static_cast<std::uint64_t>(code - first) * 2;
      if (!Fits(*m, value, 2)) return -1;
      return Word(m, value);
    }
  }
  return -1;
}

}  // namespace

int txt_OpenCodeMap(const void* data, CodeMap* map, std::uint32_t bound) {
  if (data == nullptr || map == nullptr) return -1;
  *map = CodeMap{};
  map->data = static_cast<const std::uint8_t*>(data);
  // Data and bound must be set before the first read below, which uses both.
  map->bound = bound;
  map->firstCode = Byte(map, kFirstCodeAt);
  map->lastCode = Byte(map, kLastCodeAt);
  map->direct = Offset(map, kDirectTableAt);
  map->tableArea = Offset(map, kTableAreaAt);
  map->identifier = Identifier(map, Offset(map, kIdentifierAt));
  if (map->tableArea != 0) {
    map->ranges = Offset(map, static_cast<std::uint64_t>(map->tableArea) + kRangeTableAt);
    map->secondary = Offset(map, static_cast<std::uint64_t>(map->tableArea) + kSecondaryTableAt);
    map->pairs = Offset(map, static_cast<std::uint64_t>(map->tableArea) + kPairTableAt);
  }
  return 0;
}

int txt_MapCharCode(CodeMap* map, std::uint16_t code) {
  if (map == nullptr || map->data == nullptr) return -1;
  map->inBounds = true;
  // The direct table alone answers these codes; a miss doesn't fall through to the other tables.
  // With firstCode 32, code 65 reads word 33, 66 bytes into the table.
  if (code >= map->firstCode && code <= map->lastCode) {
    if (map->direct == 0) return -1;
    const std::uint64_t at = map->direct + static_cast<std::uint64_t>(code - map->firstCode) * 2;
    if (!Fits(*map, at, 2)) return -1;
    return Word(map, at);
  }
  if (map->tableArea == 0) return -1;
  // Pairs win over ranges, and ranges over the secondary table. A pair marked absent also gives
  // -1, so the search goes on past it.
  int v = PairValue(map, code);
  if (v < 0) v = RangeValue(map, code);
  if (v < 0) v = SecondaryValue(map, code);
  return v;
}
