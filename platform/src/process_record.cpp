// Records shared by every copy of the platform in a process, found through
// the environment (see tarn_ProcessRecord in tarnplat.h).
//
// Nothing here may set the last error: the last error itself lives in such a
// record, and finding it must not need it.
#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tarnplat/asan.h"

#if TARN_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

#include "internal.h"
#include "tarnplat/published_table.h"

namespace {

std::string ProcessStamp() {
  const auto* bytes = reinterpret_cast<const unsigned char*>(getauxval(AT_RANDOM));
  std::string stamp;
  char hex[3];
  for (int i = 0; bytes && i < 16; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
    stamp += hex;
  }
  return stamp;
}

// The record another copy published for this process, if any.
void* PublishedRecord(const char* variable, const std::string& stamp, std::uint64_t magic, std::size_t size) {
  const char* value = std::getenv(variable);
  if (!value || stamp.empty()) return nullptr;
  std::string text = value;
  if (text.size() <= stamp.size() + 1 || text.compare(0, stamp.size(), stamp) != 0 || text[stamp.size()] != ':')
    return nullptr;
  char* end = nullptr;
  std::uintmax_t address = std::strtoumax(text.c_str() + stamp.size() + 1, &end, 16);
  if (!end || *end || address == 0) return nullptr;
  auto* header = reinterpret_cast<const TarnProcessRecordHeader*>(static_cast<std::uintptr_t>(address));
  if (header->magic != magic || header->size != size) return nullptr;
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
}

// The record variables this process has not yet, added empty when this
// copy is loaded (see kTarnRecordVariables): an empty value is no record.
const bool g_recordVariablesReserved = [] {
  for (const char* variable : kTarnRecordVariables)
    if (std::getenv(variable) == nullptr) setenv(variable, "", 0);
  return true;
}();

}  // namespace

void tarn::detail::KeepUntilProcessEnds(const void* block) {
#if TARN_ADDRESS_SANITIZER
  __lsan_ignore_object(block);
#else
  (void)block;
#endif
}

void tarn_KeepUntilProcessEnds(const void* block) { tarn::detail::KeepUntilProcessEnds(block); }

void* tarn_ProcessRecord(const char* variable, std::uint64_t magic, std::size_t size, void* (*create)(),
                         void (*destroy)(void*)) {
  std::string stamp = ProcessStamp();
  if (void* shared = PublishedRecord(variable, stamp, magic, size)) return shared;
  void* record = create();
  if (!record) return nullptr;
  // Found through the environment's text, which the leak checker cannot read
  // as a pointer.
  tarn::detail::KeepUntilProcessEnds(record);
  if (stamp.empty()) return record;
  char address[2 + 2 * sizeof(void*) + 1];
  std::snprintf(address, sizeof address, "%" PRIxPTR, reinterpret_cast<std::uintptr_t>(record));
  setenv(variable, (stamp + ":" + address).c_str(), 1);
  // Two copies starting at the same moment: the one whose address stayed wins.
  void* winner = PublishedRecord(variable, stamp, magic, size);
  if (winner && winner != record) {
    destroy(record);
    return winner;
  }
  return record;
}

bool tarn_PinModuleOf(const void* address) {
  Dl_info info{};
  void* extra = nullptr;
  if (dladdr1(address, &info, &extra, RTLD_DL_LINKMAP) == 0 || extra == nullptr) return false;
  const auto* map = static_cast<const link_map*>(extra);
  if (map->l_name == nullptr || map->l_name[0] == '\0') return true;  // the program
  return dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}
