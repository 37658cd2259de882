// How many global and local memory blocks are live, for tests that check a
// piece of work gives back all it took (the leak checker sees a block left
// at process exit; this sees one left by a step that should have freed it).
#pragma once

#include <cstddef>

// Global and local memory blocks of this process (every copy's) not yet freed.
std::size_t tarn_CountGlobalBlocks();
