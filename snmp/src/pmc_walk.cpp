/*
 * Limits a walk by row count and by time. The bounds come from settings, and a guard built on them
 * starts its clock at once. It only reports that a bound is reached; stopping is up to the caller.
 */
#include <tarnsnmp/pmc_community.h>
#include <tarnsnmp/pmc_result.h>
#include <tarnsnmp/pmc_walk.h>

#include <tarnplat/winbase.h>

PmcWalkBounds pmc_read_walk_bounds() {
  PmcWalkBounds b;
  DWORD value = 0;
  // A failed read or a zero keeps the default, so zero can't mean "no limit".
  if (pmc_read_number_setting(PMC_WALK_ROW_LIMIT_VALUE_NAME, PMC_WALK_ROW_LIMIT_DEFAULT, &value) == PMC_OK &&
      value != 0)
    b.max_rows = value;
  if (pmc_read_number_setting(PMC_WALK_DEADLINE_VALUE_NAME, PMC_WALK_DEADLINE_DEFAULT_MS, &value) == PMC_OK &&
      value != 0)
    b.deadline_ms = value;
  return b;
}

CPmcWalkGuard::CPmcWalkGuard(const PmcWalkBounds& bounds) : bounds_(bounds), start_(GetTickCount()) {}

ULONG CPmcWalkGuard::remaining_ms() const {
  // Unsigned subtraction: right across the tick count's wrap.
  const DWORD elapsed = GetTickCount() - start_;
  return elapsed >= bounds_.deadline_ms ? 0 : bounds_.deadline_ms - elapsed;
}

LONG CPmcWalkGuard::before_request() const { return remaining_ms() == 0 ? PMC_E_WALK_DEADLINE : PMC_OK; }

LONG CPmcWalkGuard::add_row() {
  if (rows_ >= bounds_.max_rows) return PMC_E_WALK_TOO_MANY_ROWS;
  ++rows_;
  return PMC_OK;
}
