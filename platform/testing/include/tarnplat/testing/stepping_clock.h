// A tick count for tests that moves at every reading, as on a machine so
// busy that time passes between any two readings of the clock.
#pragma once

#include "tarnplat/wintypes.h"

// Sets the fixed clock's tick count (see tarn_SetFixedClock) to one that
// moves `step` ms at every reading (",<ticks>+<step>" in $TARN_FIXED_CLOCK):
// the n-th reading of GetTickCount64 answers ticks + n * step, n counted by
// each copy of the platform for itself. The calendar runs. Removed, like the
// fixed clock, by tarn_SetFixedClock(nullptr, nullptr).
BOOL tarn_SetSteppingTicks(ULONGLONG ticks, ULONGLONG step);
