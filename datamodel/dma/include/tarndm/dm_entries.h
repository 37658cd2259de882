// The data model's operations as one table. A module that must not carry the
// data model (the graphics driver) binds this table by name from the library
// and reaches every lookup through it; a module that links the data model
// installs the same table from its own copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tarndm/dm_core.h"
#include "tarndm/dm_dictionary.h"
#include "tarndm/dma_internal.h"

namespace tarndm {

using GetValueFn = std::uint16_t (*)(std::uint16_t id, void* devmode, void* printerData, std::uint16_t* type,
                                     std::int32_t* size, void* value, std::uint16_t* area);
using SetValueFn = std::uint16_t (*)(std::uint16_t id, void* devmode, void* printerData, std::uint16_t type,
                                     std::int32_t size, const void* value);

// A null member is an operation the table does not offer: its callers get
// the failing answer.
struct DriverEntries {
  std::uint32_t size;  // sizeof(DriverEntries) as the filling side knew it
  GetValueFn getValue;
  SetValueFn setValue;
  std::uint16_t (*lookupId)(std::uint16_t id, void* devmode, void* printerData, LookupResult* out);
  bool (*typeSize)(std::uint16_t id, std::uint16_t type, std::uint32_t* width);
  const FidRangeRow* (*rangeTable)();
  std::size_t (*rangeCount)();
  const DmaIdRange* (*idMapRanges)();
  bool (*isWriteOnlyId)(std::uint16_t dmaId);
  int (*orientMarginRecord)(int direction, int orientation, const LONG in[4], LONG out[4]);
  std::span<const UserSettingField> (*userSettingHeadFields)();
  std::span<const UserSettingField> (*userSettingFirstGroup)();
  std::span<const UserSettingField> (*userSettingSecondGroup)();
  bool (*upgradeUserSettingInfo)(const void* record, BYTE* out, bool accountFlag);
  bool (*writeAll)(HANDLE file, const void* data, DWORD size);
  LONG (*readWholeFile)(LPCWSTR path, DWORD maxSize, BYTE** image, DWORD* size);
};

// The name the library exports the table under.
inline constexpr char kDriverEntriesExport[] = "dma_GetDriverEntries";
using GetDriverEntriesFn = const DriverEntries* (*)();

}  // namespace tarndm

// This copy of the data model's table (never null).
extern "C" const tarndm::DriverEntries* dma_GetDriverEntries();
