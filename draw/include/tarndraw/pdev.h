// The graphics driver's per-device-context state, as far as the PCL XL writer
// and the page transformation cache read it: where the bytes go, what the
// printer already holds, and the sheet's base rotation. The rest of the PDEV
// (settings, model database, surface, job state) joins this record when the
// driver shell is built.
#pragma once

#include <cstdint>

#include "tarndraw/xl_state.h"

struct PageCtmCache;

// Where the writer's bytes go: the job's output stream. `write` appends
// `length` bytes and answers the number written, or -1 on failure (the
// contract of the stream's spl_Write); the writer takes anything but
// `length` as a failed write. With no `write` every write fails, as on a
// closed stream.
struct XlStreamSink {
  void* stream = nullptr;
  std::int32_t (*write)(void* stream, std::uint32_t length, const void* bytes) = nullptr;
};

// Base rotation codes of the current sheet (pageBaseRotation).
inline constexpr std::int32_t kBaseRotationNone = 1;
inline constexpr std::int32_t kBaseRotation180 = 2;
inline constexpr std::int32_t kBaseRotation90 = 3;
inline constexpr std::int32_t kBaseRotation270 = 4;

struct DriverPdev {
  XlStreamSink stream;
  // Base rotation code of the current sheet; read by xl_SetPageCtm.
  std::int32_t pageBaseRotation = kBaseRotationNone;
  PageCtmCache* pageCtmCache = nullptr;
  // What the printer holds; copied whole when the PDEV is reset during a job.
  XlStateCache stateCache{};
};
