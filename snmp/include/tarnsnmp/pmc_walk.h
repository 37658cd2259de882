// Bounds of every walk the library makes (the request object's GETNEXT walk
// and the MIB-II extension agent's): a walk stops with an error when it has
// read as many rows as the row limit allows and the agent still offers
// more, when its deadline has passed, or when the agent does not move
// forward. An agent whose table never ends can therefore not hold a caller
// or grow its memory without end.
//
// Both bounds are machine settings beside the read community (REG_DWORD
// values under the driver's key): absent, 0 or unreadable, the default.
#pragma once

#include <tarnplat/wintypes.h>

// Rows one walk keeps at most.
inline constexpr char16_t PMC_WALK_ROW_LIMIT_VALUE_NAME[] = u"SnmpWalkRowLimit";
inline constexpr DWORD PMC_WALK_ROW_LIMIT_DEFAULT = 50000;
// Milliseconds (of the platform's tick count) one walk may take.
inline constexpr char16_t PMC_WALK_DEADLINE_VALUE_NAME[] = u"SnmpWalkDeadlineMs";
inline constexpr DWORD PMC_WALK_DEADLINE_DEFAULT_MS = 60000;

struct PmcWalkBounds {
  ULONG max_rows = PMC_WALK_ROW_LIMIT_DEFAULT;
  ULONG deadline_ms = PMC_WALK_DEADLINE_DEFAULT_MS;
};

// The machine's bounds, read afresh (a change is seen at the next walk).
PmcWalkBounds pmc_read_walk_bounds();

// One walk's guard: started with the walk, asked before each request and
// told of each row.
class CPmcWalkGuard {
 public:
  explicit CPmcWalkGuard(const PmcWalkBounds& bounds);

  // Before a request: PMC_OK, or PMC_E_WALK_DEADLINE when the deadline has passed.
  LONG before_request() const;
  // Milliseconds left before the deadline (0 when it has passed).
  ULONG remaining_ms() const;
  // Before a row is kept: PMC_OK, or PMC_E_WALK_TOO_MANY_ROWS when the
  // walk already holds as many rows as it may.
  LONG add_row();
  ULONG rows() const { return rows_; }

 private:
  PmcWalkBounds bounds_;
  DWORD start_;
  ULONG rows_ = 0;
};
