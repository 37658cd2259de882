// The library's failure trace: the logger "QRT" of the SNMP library's log
// manager. Like every logger it starts with level mask 0 and no appender,
// so nothing is written unless a build or a test raises it.
#pragma once

#include <tarnplat/wintypes.h>

// The logger category of this library.
inline constexpr char QRT_LOG_CATEGORY[] = "QRT";

// Writes one message to the category's logger at the level. 0, or the log
// manager's error (no manager, no logger handed out).
LONG qrt_trace(const char* category, LONG level, const char* format, ...) __attribute__((format(printf, 3, 4)));

// A failed library call: its text (no placeholder; the code is passed as the
// one argument but not shown) to "QRT" at level Error.
void qrt_trace(const char* text, long code);
