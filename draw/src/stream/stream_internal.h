// What the stream and its page store share inside the library.
#pragma once

#include <cstdint>

#include "tarndraw/xl_stream.h"

namespace tarndraw::detail {

// Appends bytes to the end of the page store's file; false when the store
// is not open or the write fails.
bool StoreAppend(XlOutputStream* stream, const std::uint8_t* bytes, std::uint32_t length);

}  // namespace tarndraw::detail
