// What a change of one setting causes: the hard-wired rules (stamps, the
// document monitor, a few more settings) and then the model's constraint
// records in report mode; and the operations that carry out the resolution
// the user chose.
#pragma once

#include <cstdint>

#include "tarncst/cst_engine.h"

struct DddContext;

// The stamp store the stamp rules read. The deliverable installs the store's
// operations; without them no stamp is stored and counting fails.
struct CstStampStore {
  // 1 with the number of stored stamps.
  int (*countStamps)(HANDLE printer, int* count, DddContext* model) = nullptr;
  // 1 with the 832-byte stored definition of the named stamp.
  int (*readStamp)(HANDLE printer, const WCHAR* name, BYTE* definition, int builtinsOnly, DddContext* model) = nullptr;
  // 1 when a stored stamp has this name.
  int (*userStampExists)(HANDLE printer, const WCHAR* name, DddContext* model) = nullptr;
};
void cst_SetStampStore(const CstStampStore* store);
// The installed store's count; 0 without a store.
int cst_CountStoredStamps(HANDLE printer, int* count, DddContext* model);

namespace tarncst {
inline constexpr std::size_t kStampDefinitionSize = 832;
inline constexpr std::size_t kStampBitmapPathOffset = 310;  // bytes; empty for a text stamp
inline constexpr int kMaxStoredStamps = 32;
// cst_ApplyHardRules and cst_ApplyModelConstraints: nothing ran.
inline constexpr WORD kCstNotRun = 6;
}  // namespace tarncst

// One resolution the hard-wired rules offer: two texts for the two choices
// and the settings to write for the first. The caller frees it with
// cst_FreeResolutionOffer.
struct CstResolutionOffer {
  WCHAR* firstText = nullptr;
  WCHAR* secondText = nullptr;
  WORD itemCount = 0;
  CstItem* items = nullptr;  // values are heap blocks (texts: the heap text)
};
void cst_FreeResolutionOffer(CstResolutionOffer* offer);
// The offer of the hard-wired rule of the change: 0 with an offer, or with
// none when the rule's case does not hold; 1 for a setting without a rule or
// a failed read or text; 2 out of memory. A failure leaves no offer.
WORD cst_GetHardRuleMessage(HANDLE printer, const CstSettingsRef* settings, const CstItem* item,
                            CstResolutionOffer* offer);

// `changed` (optional) receives a heap block of IDs ending with the changed
// ID and 0 (null when nothing changes), freed with std::free.
WORD cst_SetValueWithConstraints(int mode, HANDLE printer, DddContext* model, void* devmode, void* printerData,
                                 const WORD* protectedIds, WORD functionId, WORD type, const void* value,
                                 CstConflictReport* report, WORD** changed, int valueRecordChoice);
WORD cst_ApplyHardRules(HANDLE printer, const CstSettingsRef* settings, const CstItem* item,
                        const CstConflictReport* entry, CstConflictReport* report, ChangedIdList* changed);
WORD cst_ApplyModelConstraints(int mode, HANDLE printer, const CstSettingsRef* settings, const CstItem* item,
                               const WORD* protectedIds, const CstConflictReport* entry, CstConflictReport* report,
                               ChangedIdList* involved, int valueRecordChoice);
void cst_AddRelatedIds(WORD functionId, CstConflictReport* report);
bool cst_OvmClientInUse(DddContext* model);
// `list` grows from an array of 5.
WORD cst_ApplyRecordList(int kind7, const CstSettingsRef* settings, ChangedIdList* list, WORD count,
                         const WORD* positions);
WORD cst_SetItems(const CstSettingsRef* settings, ChangedIdList* list, WORD count, const CstItem* items);
