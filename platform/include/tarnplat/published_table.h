// Tables of entry points shared by every copy of the platform in a process.
#pragma once

#include <cstdlib>

#include "tarnplat/tarnplat.h"

// Keeps the module that holds `address` (code or data of one copy of the
// platform) loaded until the process ends: once a copy has published a table
// of its entry points, other copies call into it at any time. FALSE when the
// module cannot be found or pinned; the program itself is never unloaded.
bool tarn_PinModuleOf(const void* address);

// A table of entry points shared by every copy of the platform in a process,
// as Windows has one user32 or gdi32 for a process: the first copy that asks
// pins its module and publishes the table `Fill` makes (plain data starting
// with a TarnProcessRecordHeader) under `variable`; the other copies adopt it.
// When it cannot be published (no memory, module not pinned) a copy uses its
// own table, as before there was sharing.
namespace tarn_detail {
template <class Table, Table (*Fill)()>
void* MakePublishedTable() {
  if (!tarn_PinModuleOf(reinterpret_cast<const void*>(Fill))) return nullptr;
  auto* table = static_cast<Table*>(std::malloc(sizeof(Table)));
  if (table != nullptr) *table = Fill();
  return table;
}
}  // namespace tarn_detail

template <class Table, Table (*Fill)()>
const Table& tarn_PublishedTable(const char* variable) {
  static const Table* const table = [variable] {
    void* shared = tarn_ProcessRecord(variable, Fill().header.magic, sizeof(Table),
                                      &tarn_detail::MakePublishedTable<Table, Fill>, &std::free);
    if (shared != nullptr) return static_cast<const Table*>(shared);
    static const Table own = Fill();
    return &own;
  }();
  return *table;
}
