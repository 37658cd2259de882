// The graphics driver's per-device-context state, as far as the PCL XL writer
// and the page transformation cache read it: where the bytes go, what the
// printer already holds, and the sheet's base rotation. The rest of the PDEV
// (settings, model database, surface, job state) joins this record when the
// driver shell is built.
#pragma once

#include <cstdint>

#include "tarndraw/xl_state.h"

struct PageCtmCache;
struct XlOutputStream;

// Base rotation codes of the current sheet (pageBaseRotation).
inline constexpr std::int32_t kBaseRotationNone = 1;
inline constexpr std::int32_t kBaseRotation180 = 2;
inline constexpr std::int32_t kBaseRotation90 = 3;
inline constexpr std::int32_t kBaseRotation270 = 4;

struct DriverPdev {
  // The job's output stream: every byte the writer produces goes through
  // spl_Write. Null (or a closed stream) fails every write.
  XlOutputStream* stream = nullptr;
  // Base rotation code of the current sheet; read by xl_SetPageCtm.
  std::int32_t pageBaseRotation = kBaseRotationNone;
  PageCtmCache* pageCtmCache = nullptr;
  // What the printer holds; copied whole when the PDEV is reset during a job.
  XlStateCache stateCache{};
};
