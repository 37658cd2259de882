// The installed-font table: one per process (a process record), so that the
// table a host or test sets is the one a driver's copy of the platform
// enumerates.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "tarnplat/tarnplat.h"
#include "tarnplat/windows.h"
#include "tarnplat/wingdi.h"

namespace {

constexpr std::uint64_t kFontTableMagic = 0x7461726E666F6E74ull;  // "tarnfont"

struct FontTable {
  TarnProcessRecordHeader header;
  std::mutex lock;
  TarnInstalledFont* fonts;  // malloc'ed, `count` entries
  ULONG count;
};

FontTable& Table() {
  static FontTable* table = [] {
    auto* record = static_cast<FontTable*>(tarn_ProcessRecord(
        kTarnRecordInstalledFonts, kFontTableMagic, sizeof(FontTable),
        []() -> void* {
          auto* t = new (std::nothrow) FontTable{};
          if (t != nullptr) t->header = {kFontTableMagic, sizeof(FontTable)};
          return t;
        },
        [](void* p) { delete static_cast<FontTable*>(p); }));
    if (record == nullptr) record = new FontTable{};  // no memory for the shared one: a table of this copy
    return tarn_Kept(record);
  }();
  return *table;
}

}  // namespace

extern "C" {

BOOL WINAPI tarn_SetInstalledFonts(const TarnInstalledFont* fonts, ULONG count) {
  TarnInstalledFont* copy = nullptr;
  if (count != 0) {
    if (fonts == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    copy = static_cast<TarnInstalledFont*>(std::malloc(sizeof(TarnInstalledFont) * count));
    if (copy == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    std::memcpy(copy, fonts, sizeof(TarnInstalledFont) * count);
    tarn_KeepUntilProcessEnds(copy);
  }
  FontTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  std::free(table.fonts);
  table.fonts = copy;
  table.count = count;
  return TRUE;
}

ULONG WINAPI tarn_GetInstalledFonts(TarnInstalledFont* fonts, ULONG capacity) {
  FontTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  if (fonts != nullptr) std::copy_n(table.fonts, std::min(capacity, table.count), fonts);
  return table.count;
}

}  // extern "C"
