// libFuzzer target: the input is an ICC profile file, in a heap block of
// exactly its length. The reader must refuse what it cannot use without
// reading outside the block; an accepted profile must convert pixels.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tarnrender/colour_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(block.get(), data, size);
  tarnrender::ColourTransform transform;
  const int rc = clr_ParseIccProfile(&transform, block.get(), size);
  if (rc != 0) {
    if (transform.mode != tarnrender::kTransformNone) std::abort();
    return 0;
  }
  if (transform.mode != tarnrender::kTransformMatrix && transform.mode != tarnrender::kTransformTable) std::abort();
  BYTE pixels[4 * 3] = {0, 0, 0, 255, 255, 255, 12, 200, 99, 255, 0, 128};
  clr_ApplyTransform(&transform, pixels, pixels, 4);
  return 0;
}
