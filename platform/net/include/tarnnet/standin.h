// What the Winsock stand-in ("ws2_32") lets a test see of its use: start-ups
// and clean-ups (every start-up must be matched), and the last time-out that
// reached select. Bound by name like the rest: TarnNet_GetStats,
// TarnNet_ResetStats.
#pragma once

#include <tarnplat/wintypes.h>

struct TarnNetStats {
  LONG startups;       // successful WSAStartup calls
  LONG cleanups;       // successful WSACleanup calls
  LONG selects;        // select calls that got as far as waiting
  BOOL last_infinite;  // the last select waited without a time-out
  LONG last_sec;       // the last select's time-out as given (before scaling)
  LONG last_usec;
};

typedef void(WINAPI* LPFN_TARNNET_GETSTATS)(TarnNetStats* out);
typedef void(WINAPI* LPFN_TARNNET_RESETSTATS)();
