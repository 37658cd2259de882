// A data-model library whose reads throw: the binding's guard must turn
// each into a failed read that stays inside the driver. Its table of
// lookups is complete (else the binding would refuse it) and finds nothing.
#include <cstdint>
#include <stdexcept>

#include "tarndm/dm_entries.h"

// Acts as a data-model library that binds normally and then throws on each read. The binding gets
// the table from dma_GetDriverEntries, whose entries are all filled but report failure or nothing
// found. Reads and sets are both exported by name and listed in the table, so either route reaches
// the same functions.
extern "C" __attribute__((visibility("default"))) std::uint16_t dma_GetValue(std::uint16_t, void*, void*,
                                                                             std::uint16_t* type, std::int32_t*,
                                                                             void*, std::uint16_t*) {
  // The output is written before the throw, so a caller that catches the exception finds its type
  // already changed to 7.
  if (type != nullptr) *type = 7;
  throw std::runtime_error("the data model failed");
}

// Must exist for the library to be accepted; it stores nothing.
extern "C" __attribute__((visibility("default"))) std::uint16_t dma_SetValue(std::uint16_t, void*, void*,
                                                                             std::uint16_t, std::int32_t,
                                                                             const void*) {
  return 0;
}

namespace {
// C++ has no arrays of length zero, so one blank row gives the accessors a valid pointer.
constexpr tarndm::FidRangeRow kNoRanges[] = {{0, 0, 0, nullptr}};
constexpr tarndm::DmaIdRange kNoNumbers[] = {{nullptr, 0, 0}};
std::span<const tarndm::UserSettingField> NoFields() { return {}; }
}  // namespace

extern "C" __attribute__((visibility("default"))) const tarndm::DriverEntries* dma_GetDriverEntries() {
  // The initialisers are positional and must follow the order of DriverEntries. Being static, the
  // table outlives the call that returns it.
  static const tarndm::DriverEntries table{
      sizeof(tarndm::DriverEntries),
      &dma_GetValue,
      &dma_SetValue,
      [](std::uint16_t, void*, void*, tarndm::LookupResult*) -> std::uint16_t { return tarndm::kDmaFailed; },
      [](std::uint16_t, std::uint16_t, std::uint32_t*) { return false; },
      [] { return static_cast<const tarndm::FidRangeRow*>(kNoRanges); },
      []() -> std::size_t { return 0; },
      [] { return static_cast<const tarndm::DmaIdRange*>(kNoNumbers); },
      [](std::uint16_t) { return false; },
      [](int, int, const LONG*, LONG*) { return static_cast<int>(DMA_ERR_FAILED); },
      &NoFields,
      &NoFields,
      &NoFields,
      [](const void*, BYTE*, bool) { return false; },
      [](HANDLE, const void*, DWORD) { return false; },
      [](LPCWSTR, DWORD, BYTE**, DWORD*) -> LONG { return DMA_ERR_FILE_READ; },
  };
  return &table;
}
