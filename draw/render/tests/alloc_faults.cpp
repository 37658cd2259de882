// The wrapped GlobalAlloc of alloc_faults.h; the real one stays reachable as
// __real_GlobalAlloc.
#include "alloc_faults.h"

#include "tarnplat/winbase.h"

namespace imgtest {
namespace {
int g_allocCalls = 0;
int g_allocFailAt = 0;
}  // namespace

void FailAllocation(int n) {
  g_allocCalls = 0;
  g_allocFailAt = n;
}
int Allocations() { return g_allocCalls; }
bool AllocationFails() { return ++g_allocCalls == g_allocFailAt; }

}  // namespace imgtest

extern "C" {
HGLOBAL __real_GlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL __wrap_GlobalAlloc(UINT flags, SIZE_T bytes) {
  return imgtest::AllocationFails() ? nullptr : __real_GlobalAlloc(flags, bytes);
}
}
