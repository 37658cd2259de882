// Shared between the files of the defaults library.
#pragma once

#include <cstdint>

#include "tarndefaults/fid_groups.h"

namespace tarndefaults {

// The value handlers of the settings that have an attribute record with a
// handler (one family, dispatched by FunctionID).
std::int32_t fid_ValueHandler(DddContext* context, std::uint16_t operation, std::uint16_t id,
                              FidOperationBlock* block);

// The model database's check that a value is one of the setting's options,
// or lies within the lowest and highest of a range setting.
std::int32_t ModelAcceptsValue(DddContext* context, std::uint16_t id, const tarncore::FidValueHolder* value,
                               std::uint16_t type);

// Resource string ids.
inline constexpr UINT kIdsStampItemBase = 426;  // texts of the stamp name list

}  // namespace tarndefaults
