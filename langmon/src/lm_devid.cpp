// The printer's device ID and its binary status block: the key-value
// fields, the STS field's Base64 block and what it says about the printer
// (status words, errors, supplies, trays, options, memory, printer buffer);
// and the installed-option and tray tables those fields and the PJL
// configuration reply share.
#include <algorithm>
#include <cstring>
#include <vector>

#include "lm_status.h"

namespace tarnlm {

namespace {

struct OptEntry {
  WORD id;
  WORD second;
  DWORD value;
};
static_assert(sizeof(OptEntry) == kOptEntrySize);

std::vector<OptEntry> ReadOptions(const StatusVariable* row) {
  std::vector<OptEntry> out;
  if (!row || !row->data) return out;
  DWORD count;
  std::memcpy(&count, row->data, sizeof(count));
  out.resize(count);
  if (count) std::memcpy(out.data(), row->data + sizeof(DWORD), count * sizeof(OptEntry));
  return out;
}

bool WriteOptions(StatusVariable* row, const std::vector<OptEntry>& entries) {
  std::vector<BYTE> block(sizeof(DWORD) + entries.size() * sizeof(OptEntry));
  const DWORD count = static_cast<DWORD>(entries.size());
  std::memcpy(block.data(), &count, sizeof(count));
  if (count) std::memcpy(block.data() + sizeof(DWORD), entries.data(), entries.size() * sizeof(OptEntry));
  if (!mon_StoreStatusVar(row, block.data(), static_cast<DWORD>(block.size()), false)) return false;
  row->changed = 1;
  return true;
}

}  // namespace

bool mon_SetOptConfigEntry(PortContext* ctx, WORD id, WORD second, DWORD value) {
  mon_EnterLock(ctx);
  StatusVariable* row = mon_FindStatusVar(var::kPrinterOptConfig, ctx);
  bool changed = false;
  if (row) {
    std::vector<OptEntry> entries = ReadOptions(row);
    const bool present = std::any_of(entries.begin(), entries.end(),
                                     [&](const OptEntry& e) { return e.id == id && e.second == second; });
    if (!present) {
      // The first entry stays first; a new one goes behind the first entry
      // of a greater or equal id whose successor's id is smaller.
      size_t at = entries.size();
      for (size_t i = 0; i + 1 < entries.size(); ++i) {
        if (entries[i].id >= id && entries[i + 1].id < id) {
          at = i + 1;
          break;
        }
      }
      entries.insert(entries.begin() + static_cast<ptrdiff_t>(at), OptEntry{id, second, value});
      changed = WriteOptions(row, entries);
    }
  }
  mon_LeaveLock(ctx);
  return changed;
}

bool mon_RemoveOptConfigEntry(PortContext* ctx, WORD id, WORD second) {
  mon_EnterLock(ctx);
  StatusVariable* row = mon_FindStatusVar(var::kPrinterOptConfig, ctx);
  bool changed = false;
  if (row && row->data) {
    std::vector<OptEntry> entries = ReadOptions(row);
    const size_t before = entries.size();
    std::erase_if(entries, [&](const OptEntry& e) { return e.id == id && e.second == second; });
    if (entries.size() != before) changed = WriteOptions(row, entries);
  }
  mon_LeaveLock(ctx);
  return changed;
}

bool mon_SetBinConfigClass(PortContext* ctx, WORD tray, WORD cls) {
  mon_EnterLock(ctx);
  StatusVariable* row = mon_FindStatusVar(var::kPrinterBinConfig, ctx);
  bool changed = false;
  if (row && row->data) {
    DWORD count;
    std::memcpy(&count, row->data, sizeof(count));
    for (DWORD i = 0; i < count; ++i) {
      BYTE* entry = row->data + sizeof(DWORD) + i * kBinEntrySize;
      WORD code, current;
      std::memcpy(&code, entry, 2);
      std::memcpy(&current, entry + 2, 2);
      if (code != tray) continue;
      if (current != cls) {
        std::memcpy(entry + 2, &cls, 2);
        row->changed = 1;
        changed = true;
      }
      break;
    }
  }
  mon_LeaveLock(ctx);
  return changed;
}

}  // namespace tarnlm
