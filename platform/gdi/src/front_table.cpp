// The process's one GDI front (front_table.h): the table of entry points
// the first copy of the platform publishes, and the exported functions of
// every copy, which call through it.
#include <cstdint>

#include "front_internal.h"
#include "tarnplat/published_table.h"

namespace tarn::gdi::front {
namespace {

// Changed with the layout of FrontTable beyond what its size tells.
constexpr std::uint64_t kFrontMagic = 0x7461726E67646932ull;  // "tarngdi2"

// Plain data only: it outlives the copy that reads it.
struct FrontTable {
  TarnProcessRecordHeader header;
#define TARN_GDI_FRONT_SLOT(result, name, parameters, arguments) result(WINAPI* name) parameters;
  TARN_GDI_FRONT_ENTRIES(TARN_GDI_FRONT_SLOT)
#undef TARN_GDI_FRONT_SLOT
};

FrontTable LocalTable() {
  FrontTable table{};
  table.header = {kFrontMagic, sizeof(FrontTable)};
#define TARN_GDI_FRONT_FILL(result, name, parameters, arguments) table.name = &local::name;
  TARN_GDI_FRONT_ENTRIES(TARN_GDI_FRONT_FILL)
#undef TARN_GDI_FRONT_FILL
  return table;
}

const FrontTable& Front() { return tarn_PublishedTable<FrontTable, &LocalTable>(kTarnRecordGdiFront); }

}  // namespace
}  // namespace tarn::gdi::front

extern "C" {

#define TARN_GDI_FRONT_FORWARD(result, name, parameters, arguments) \
  result WINAPI name parameters { return tarn::gdi::front::Front().name arguments; }
TARN_GDI_FRONT_ENTRIES(TARN_GDI_FRONT_FORWARD)
#undef TARN_GDI_FRONT_FORWARD

}  // extern "C"
