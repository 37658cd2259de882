// A data-model library that lacks dma_SetValue: the binding must refuse it.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::uint16_t dma_GetValue(std::uint16_t, void*, void*,
                                                                             std::uint16_t*, std::int32_t*, void*,
                                                                             std::uint16_t*) {
  return 16;
}
