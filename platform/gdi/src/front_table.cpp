// The process's one GDI front (front_table.h): the table of entry points
// the first copy of the platform publishes, and the exported functions of
// every copy, which call through it.
#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstdlib>

#include "front_internal.h"
#include "tarnplat/tarnplat.h"

namespace tarn::gdi::front {
namespace {

constexpr const char kFrontVariable[] = "TARN_GDI_FRONT";
// Changed with the layout of FrontTable beyond what its size tells.
constexpr std::uint64_t kFrontMagic = 0x7461726E67646931ull;  // "tarngdi1"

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

// Keeps the module holding this copy loaded until the process ends: once
// its table is published, other copies call into it at any time. The
// program itself is never unloaded.
const char g_anchor = 0;
bool PinThisModule() {
  Dl_info info{};
  void* extra = nullptr;
  if (dladdr1(&g_anchor, &info, &extra, RTLD_DL_LINKMAP) == 0 || extra == nullptr) return false;
  const auto* map = static_cast<const link_map*>(extra);
  if (map->l_name == nullptr || map->l_name[0] == '\0') return true;
  return dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

void* MakeRecord() {
  if (!PinThisModule()) return nullptr;
  auto* table = static_cast<FrontTable*>(std::malloc(sizeof(FrontTable)));
  if (table != nullptr) *table = LocalTable();
  return table;
}

const FrontTable& Front() {
  static const FrontTable* const table = [] {
    void* shared = tarn_ProcessRecord(kFrontVariable, kFrontMagic, sizeof(FrontTable), &MakeRecord, &std::free);
    if (shared != nullptr) return static_cast<const FrontTable*>(shared);
    // Not published (the module could not be pinned, or no memory): this
    // copy's own device contexts and objects, as before there was sharing.
    static const FrontTable own = LocalTable();
    return &own;
  }();
  return *table;
}

}  // namespace
}  // namespace tarn::gdi::front

extern "C" {

#define TARN_GDI_FRONT_FORWARD(result, name, parameters, arguments) \
  result WINAPI name parameters { return tarn::gdi::front::Front().name arguments; }
TARN_GDI_FRONT_ENTRIES(TARN_GDI_FRONT_FORWARD)
#undef TARN_GDI_FRONT_FORWARD

}  // extern "C"
