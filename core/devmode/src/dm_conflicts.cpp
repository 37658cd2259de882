// The pass that resolves the constraint conflicts of every setting after
// defaults were taken: each setting with an option list is set again through
// the constraint engine; the first conflict goes back to the caller with the
// IDs to change, and a setting that keeps conflicting is reported once.

#include <cstdlib>
#include <memory>

#include "dm_internal.h"
#include "tarncore/messages.h"
#include "tarncst/cst_rules.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/devmode.h"
#include "tarnplat/msgbox.h"

using namespace tarndevmode;

namespace {

void DiscardChangedIds(WORD** changedIds) {
  std::free(*changedIds);
  *changedIds = nullptr;
}

ConflictMemoryEntry* FindInMemory(ConflictMemoryEntry* memory, std::uint16_t id) {
  for (int i = 0; i < kConflictMemoryEntries; ++i)
    if (memory[i].id == id) return &memory[i];
  return nullptr;
}

// The list kind of a setting's option list; false when it has none.
bool OptionListKind(HANDLE printer, DddContext* context, std::uint16_t id, HMODULE module, std::uint16_t* kind) {
  tarnui::OptionList* list = dm_NewOptionList(printer, context, id, module, 0, nullptr);
  if (!list) return false;
  *kind = list->kind;
  opt_FreeOptionList(list);
  return true;
}

// "DDMID = 0x<id><string 389>" in an error box; no box without the text.
void ReportUnresolved(HMODULE module, HWND owner, std::uint16_t id) {
  WCHAR reason[kUnresolvedConflictChars] = {};
  if (LoadStringW(module, kIdsUnresolvedConflict, reason, kUnresolvedConflictChars) <= 0) return;
  WCHAR text[kUnresolvedConflictChars + 32] = {};
  wsprintfW(text, u"DDMID = 0x%0x%s", id, reason);
  utl_MessageBox(owner, text, kUnresolvedConflictCaption, MB_OK | MB_ICONERROR);
}

}  // namespace

int dm_ResolveAllConflicts(HMODULE resourceModule, HANDLE printer, DddContext* context, void* devmode,
                           void* printerData, WORD** changedIds, HWND owner, ConflictMemoryEntry* memory,
                           WORD* lastId) {
  if (!changedIds || !memory || !lastId) return kConflictsFailed;
  *changedIds = nullptr;
  for (int i = 0; i < kConflictMemoryEntries; ++i) memory[i].flag = 0;
  std::unique_ptr<CstConflictReport, ReportDeleter> report(cst_NewConflictReport());
  if (!report) return kConflictsFailed;
  const CstSettingsRef settings{context, devmode, printerData};

  for (std::uint32_t group = 0; group < tarndefaults::kGroupCount; ++group) {
    const tarndefaults::FidAttribute* entries = nullptr;
    std::uint16_t count = 0;
    if (!fid_GetGroup(group, &entries, &count, nullptr)) return kConflictsFailed;
    for (std::uint16_t i = 0; i < count; ++i) {
      const std::uint16_t id = entries[i].id;
      std::uint16_t kind = 0;
      if (!OptionListKind(printer, context, id, resourceModule, &kind)) continue;
      CstStoredValue value;
      if (cst_ReadStoredValue(&settings, id, &value) != tarndm::kDmaOk) return kConflictsFailed;
      if (kind == tarndefaults::kListNone) return kConflictsFailed;
      if (kind == tarndefaults::kListRange || kind == tarndefaults::kListRange16) continue;
      if (cst_SetValueWithConstraints(tarncst::kCstModeUi, printer, context, devmode, printerData, nullptr, id,
                                      value.type, value.Address(), report.get(), changedIds, 0) != tarncst::kCstOk) {
        DiscardChangedIds(changedIds);
        return kConflictsFailed;
      }
      if (report->kind == 0) {
        DiscardChangedIds(changedIds);
        continue;
      }
      if (ConflictMemoryEntry* known = FindInMemory(memory, id)) {
        // It came back after its changes were applied: reported at the end.
        known->flag = 1;
        DiscardChangedIds(changedIds);
        continue;
      }
      if (*lastId == id) {
        ConflictMemoryEntry* slot = FindInMemory(memory, 0);
        if (!slot) {
          DiscardChangedIds(changedIds);
          return kConflictsFailed;
        }
        slot->id = id;
        slot->flag = 1;
      }
      *lastId = id;
      return kConflictsChanged;
    }
  }
  for (int i = 0; i < kConflictMemoryEntries; ++i) {
    if (!memory[i].flag) continue;
    ReportUnresolved(resourceModule, owner, memory[i].id);
    return kConflictsFailed;
  }
  return kConflictsResolved;
}
