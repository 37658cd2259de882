// Allocation failures on demand: the test program links GlobalAlloc wrapped
// (see draw/render/CMakeLists.txt), and the wrapper asks here whether this
// allocation is the one to fail.
#pragma once

namespace imgtest {

// From now on the GlobalAlloc call numbered `n` (1 = the next) fails; 0: none.
// Counting restarts.
void FailAllocation(int n);
// GlobalAlloc calls made since the last FailAllocation.
int Allocations();
// Counts one call; true when it is the one to fail.
bool AllocationFails();

}  // namespace imgtest
