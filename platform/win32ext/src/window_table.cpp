// The process's one window table (window_table.h): the table of entry
// points the first copy of the platform publishes, and the exported
// functions of every copy, which call through it.
#include "window_table.h"

#include <cstdint>

#include "tarnplat/published_table.h"

namespace tarnplat::win32ext {
namespace {

// Changed with the layout of Entries beyond what its size tells.
constexpr std::uint64_t kTableMagic = 0x7461726E776E6431ull;  // "tarnwnd1"

// Function pointers only: it outlives the copy that reads it.
struct Entries {
  TarnProcessRecordHeader header;
#define TARN_WINDOW_TABLE_SLOT(result, name, parameters, arguments) result(WINAPI* name) parameters;
  TARN_WINDOW_TABLE_ENTRIES(TARN_WINDOW_TABLE_SLOT)
  TARN_WINDOW_TABLE_HOOKS(TARN_WINDOW_TABLE_SLOT)
#undef TARN_WINDOW_TABLE_SLOT
};

Entries LocalEntries() {
  Entries table{};
  table.header = {kTableMagic, sizeof(Entries)};
#define TARN_WINDOW_TABLE_FILL(result, name, parameters, arguments) table.name = &local::name;
  TARN_WINDOW_TABLE_ENTRIES(TARN_WINDOW_TABLE_FILL)
  TARN_WINDOW_TABLE_HOOKS(TARN_WINDOW_TABLE_FILL)
#undef TARN_WINDOW_TABLE_FILL
  return table;
}

const Entries& Table() { return tarn_PublishedTable<Entries, &LocalEntries>(kTarnRecordWindowTable); }

}  // namespace
}  // namespace tarnplat::win32ext

#define TARN_WINDOW_TABLE_FORWARD(result, name, parameters, arguments) \
  result WINAPI name parameters { return tarnplat::win32ext::Table().name arguments; }

extern "C" {
TARN_WINDOW_TABLE_ENTRIES(TARN_WINDOW_TABLE_FORWARD)
}  // extern "C"

namespace tarnplat {
TARN_WINDOW_TABLE_HOOKS(TARN_WINDOW_TABLE_FORWARD)
}  // namespace tarnplat

#undef TARN_WINDOW_TABLE_FORWARD
