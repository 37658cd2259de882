// Small helpers the item store's sources share.
#pragma once

#include <cstdint>

#include "tarncore/fid.h"
#include "tarndm/dm_core.h"

namespace tarnui::items {

// Where a value of `type` held in a holder is, as the engine takes it:
// texts as the text itself, other values at their holder.
inline const void* ValueAddress(std::uint16_t type, const tarncore::FidValueHolder& holder) {
  return type == tarndm::kTypeString ? holder.Pointer() : static_cast<const void*>(holder.bytes);
}

}  // namespace tarnui::items
