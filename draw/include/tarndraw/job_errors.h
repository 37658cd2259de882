// The last error the graphics driver leaves when a job fails in a step of
// its own rather than in a system call, so that the program printing can
// name the step and its cause: the job header could not be built. Codes of
// our own carry bit 29, which Windows leaves to applications, so none of
// them is ever read as a system error; the header builder's (negative)
// result travels in the low 16 bits.
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"

namespace tarndraw {

inline constexpr DWORD kErrorOwnCode = 0x20000000;
inline constexpr DWORD kErrorJobHeader = kErrorOwnCode | 0x00010000;
inline constexpr DWORD kErrorDetailMask = 0x0000FFFF;

// The last error of a header the builder refused with `builderResult` (< 0).
constexpr DWORD JobHeaderError(int builderResult) {
  return kErrorJobHeader | (static_cast<DWORD>(-static_cast<std::int64_t>(builderResult)) & kErrorDetailMask);
}

constexpr bool IsJobHeaderError(DWORD error) { return (error & ~kErrorDetailMask) == kErrorJobHeader; }

// The builder's result a job-header error carries.
constexpr int JobHeaderBuilderResult(DWORD error) { return -static_cast<int>(error & kErrorDetailMask); }

}  // namespace tarndraw
