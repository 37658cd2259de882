// The settings dictionary as data: where each function ID lives.
//
// The row lists are searched linearly in the order of the range table. They
// are read-only and never change at run time; tests and the driver core walk
// them through the accessors below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarndm {

// One setting: where it is stored and in which type.
struct FidItemRow {
  std::int16_t id;          // FunctionID; 0 ends a list
  std::uint16_t type;       // SettingValueType as stored
  std::uint16_t presented;  // type handed to and taken from callers, 0 = stored type
  std::intptr_t offset;     // bytes from the area's base
  std::uint32_t size;       // bytes of a string or font field, 0 for scalars
};

// One range of IDs and its row list; a row with a null list ends the table.
struct FidRangeRow {
  std::uint16_t area;
  std::uint16_t first;
  std::uint16_t last;
  const FidItemRow* rows;
};

// The range table, in search order, ended by a row whose list is null.
const FidRangeRow* dma_RangeTable();

// Number of ranges in the table (without the end row).
std::size_t dma_RangeCount();

// Bit settings: each run of 32 IDs names the bits of one 32-bit word.
struct BitWordRow {
  std::uint16_t firstId;  // bit 0 of the word
  std::uint16_t area;
  std::uint32_t offset;   // offset of the word in its area
  std::uint16_t wordId;   // the word's own setting, 0 when it has none
};

// The bit words in ID order; `count` receives their number.
const BitWordRow* dma_BitWords(std::size_t* count);

}  // namespace tarndm
