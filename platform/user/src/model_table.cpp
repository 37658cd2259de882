// The process's one window model (model_table.h): the table of entry
// points the first copy of the platform publishes, and the exported
// functions of every copy, which call through it.
#include "model_table.h"

#include <cstdint>
#include <utility>

#include "tarnplat/published_table.h"

namespace tarnplat::user {
namespace {

// Changed with the layout of Entries beyond what its size tells.
constexpr std::uint64_t kModelMagic = 0x7461726E75737231ull;  // "tarnusr1"

// Function pointers only: it outlives the copy that reads it.
struct Entries {
  TarnProcessRecordHeader header;
#define TARN_WINDOW_MODEL_SLOT(result, name, parameters, arguments) result(WINAPI* name) parameters;
  TARN_WINDOW_MODEL_ENTRIES(TARN_WINDOW_MODEL_SLOT)
  TARN_WINDOW_MODEL_HOOKS(TARN_WINDOW_MODEL_SLOT)
#undef TARN_WINDOW_MODEL_SLOT
};

Entries LocalEntries() {
  Entries table{};
  table.header = {kModelMagic, sizeof(Entries)};
#define TARN_WINDOW_MODEL_FILL(result, name, parameters, arguments) table.name = &local::name##Impl;
  TARN_WINDOW_MODEL_ENTRIES(TARN_WINDOW_MODEL_FILL)
  TARN_WINDOW_MODEL_HOOKS(TARN_WINDOW_MODEL_FILL)
#undef TARN_WINDOW_MODEL_FILL
  return table;
}

const Entries& Model() { return tarn_PublishedTable<Entries, &LocalEntries>(kTarnRecordWindowModel); }

}  // namespace
}  // namespace tarnplat::user

#define TARN_WINDOW_MODEL_FORWARD(result, name, parameters, arguments) \
  result WINAPI name parameters { return tarnplat::user::Model().name arguments; }

extern "C" {
TARN_WINDOW_MODEL_ENTRIES(TARN_WINDOW_MODEL_FORWARD)
}  // extern "C"

namespace tarnplat {
TARN_WINDOW_MODEL_HOOKS(TARN_WINDOW_MODEL_FORWARD)
}  // namespace tarnplat

#undef TARN_WINDOW_MODEL_FORWARD
