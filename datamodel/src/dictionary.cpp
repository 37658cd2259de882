// Lookups in the settings dictionary.

#include <cstdint>

#include "tarndm/dm_core.h"
#include "tarndm/dm_dictionary.h"

namespace tarndm {

// Resolves a function ID to an address, a type and a width, or to a bit mask. dma_LookupId picks
// the range, then the row, adds the row's offset to its area's base and takes the width from
// dma_TypeSize. dma_LookupBitMask works from the ID alone, so callers apply its mask to the word
// dma_LookupId located.
bool dma_TypeSize(std::uint16_t /*id*/, std::uint16_t type, std::uint32_t* width) {
  std::uint32_t w = 0;
  switch (type) {
    case kTypeByte:
      w = 1;
      break;
    case kTypeShort:
    case kTypeWord:
      w = 2;
      break;
    case kTypeInt32:
    case kTypeLong:
    case kTypeDword:
    case kTypeInt:
      w = 4;
      break;
    case kTypeString:
    case kTypeLogFont:
      // What is handed out for a text or a font is an offset or an address.
      w = sizeof(void*);
      break;
    default:
      return false;
  }
  if (width != nullptr) *width = w;
  return true;
}

std::uint16_t dma_LookupId(std::uint16_t id, void* devmode, void* printerData, LookupResult* out) {
  if (out == nullptr) return kDmaFailed;
  const FidRangeRow* range = dma_RangeTable();
  while (range->rows != nullptr && !(range->first <= id && id <= range->last)) ++range;
  if (range->rows == nullptr) return kDmaNoRange;
  out->area = range->area;

  const FidItemRow* row = range->rows;
  while (row->id != 0 && static_cast<std::uint16_t>(row->id) != id) ++row;
  // Only the first range holding the ID is searched; a later overlapping one is not tried.
  if (row->id == 0) return kDmaFailed;

  out->type = row->type;
  out->presented = row->presented;
  out->size = row->size;
  out->offset = row->offset;

  // Area 1 (the device part) follows the document part inside the DEVMODE.
  // Addresses are formed as integers so that a missing base is harmless.
  std::uintptr_t base = 0;
  bool haveBase = false;
  switch (range->area) {
    case kAreaDevmode:
      base = reinterpret_cast<std::uintptr_t>(devmode);
      haveBase = devmode != nullptr;
      break;
    case kAreaDevicePart:
      // Offset 10 in this area is byte 1614 of the DEVMODE.
      base = reinterpret_cast<std::uintptr_t>(devmode) + kDocumentPartSize;
      haveBase = devmode != nullptr;
      break;
    default:
      base = reinterpret_cast<std::uintptr_t>(printerData);
      haveBase = printerData != nullptr;
      break;
  }
  out->address = reinterpret_cast<std::uint8_t*>(base + static_cast<std::uintptr_t>(row->offset));
  // By now every field but the width is filled, so callers must test the result before using the
  // address.
  if (!haveBase) return kDmaFailed;

  std::uint32_t width = 0;
  if (!dma_TypeSize(id, row->type, &width)) return kDmaFailed;
  out->width = width;
  return kDmaOk;
}

bool dma_LookupBitMask(std::uint16_t id, std::uint32_t* mask) {
  static constexpr std::uint16_t kBitRanges[][2] = {
      {0x0501, 0x0560}, {0x0901, 0x0A00}, {0x1001, 0x1040}, {0x1201, 0x1220}};
  for (const auto& r : kBitRanges) {
    if (r[0] <= id && id <= r[1]) {
      // The modulo restarts at bit 0 for each run of 32 IDs: 0x0504 is 3 past 0x0501 and gives
      // mask 8, while 0x0521 is 32 past and gives 1.
      if (mask != nullptr) *mask = std::uint32_t{1} << ((id - r[0]) % 32);
      return true;
    }
  }
  return false;
}

}  // namespace tarndm
