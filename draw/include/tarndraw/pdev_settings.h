// The validity check every DDI entry makes of a PDEV, and the setting reads
// and writes over the PDEV's settings that the rendering and job code use
// (storage areas 0 and 1: the PDEV's devmode; 2: its printerData). They go
// through the bound data-model library.
#pragma once

#include <cstdint>

#include "tarndraw/pdev.h"

// 1 when the pointer is not null and both signature copies hold the value.
int gd_IsValidPdev(const DriverPdev* pdev);

// The value slot of the setting whatever its type (a 32-bit, 16-bit or
// pointer view of it); a failed read is 0 (null for text).
std::int32_t gd_GetSettingInt(DriverPdev* pdev, std::uint16_t id);
std::int16_t gd_GetSettingShort(DriverPdev* pdev, std::uint16_t id);
// The text inside devmode or printerData. Callers read no further than the
// setting's own field.
const WCHAR* gd_GetSettingString(DriverPdev* pdev, std::uint16_t id);
// Writes a 16-bit value (type 2, size 2); the data-model library's result (0 on success).
int gd_SetSettingShort(DriverPdev* pdev, std::uint16_t id, std::int16_t value);
