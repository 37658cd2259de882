// libFuzzer target: the input is a data block as an application hands it to
// escape 0x1078, in a heap block of exactly its length. What the reader
// accepts must lie inside the input and within the longest block; every
// accepted byte is read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tarndraw/ext_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(block.get(), data, size);
  std::uint32_t length = 0;
  const std::uint8_t* bytes = nullptr;
  if (ext_ParseDataBlock(block.get(), size, &length, &bytes) != tarndraw::kPayloadOk) return 0;
  if (length > tarndraw::kDataBlockMaxSize || static_cast<std::uint64_t>(bytes - block.get()) + length > size)
    std::abort();
  unsigned sum = 0;
  for (std::uint32_t i = 0; i < length; ++i) sum += bytes[i];
  return sum == 0xFFFFFFFF ? 1 : 0;
}
