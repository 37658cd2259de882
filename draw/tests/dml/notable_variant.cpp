// A data-model library with reads and sets but no table of lookups: the
// binding must refuse it, since the driver could not reach its dictionary.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::uint16_t dma_GetValue(std::uint16_t, void*, void*,
                                                                             std::uint16_t*, std::int32_t*, void*,
                                                                             std::uint16_t*) {
  return 16;
}

extern "C" __attribute__((visibility("default"))) std::uint16_t dma_SetValue(std::uint16_t, void*, void*,
                                                                             std::uint16_t, std::int32_t,
                                                                             const void*) {
  return 16;
}
