// A data-model library whose reads throw: the binding's guard must turn
// each into a failed read that stays inside the driver.
#include <cstdint>
#include <stdexcept>

extern "C" __attribute__((visibility("default"))) std::uint16_t dma_GetValue(std::uint16_t, void*, void*,
                                                                             std::uint16_t* type, std::int32_t*,
                                                                             void*, std::uint16_t*) {
  if (type != nullptr) *type = 7;
  throw std::runtime_error("the data model failed");
}

extern "C" __attribute__((visibility("default"))) std::uint16_t dma_SetValue(std::uint16_t, void*, void*,
                                                                             std::uint16_t, std::int32_t,
                                                                             const void*) {
  return 0;
}
