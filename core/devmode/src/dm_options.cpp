// The option list of one setting for a control: its head from the setting's
// attribute or the model file, its entries from the attribute's handler or
// the model's options, and the size texts of the paper lists.
//
// Entry icons stay null: making an icon from a model picture needs a
// display device context, which the platform does not have.

#include <cstring>
#include <memory>

#include "dm_internal.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/devmode.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodelctx/form_db.h"
#include "tarnstore/stamps.h"
#include "tarnui/trays.h"

using namespace tarndevmode;
using tarncore::FidValueHolder;
using tarnui::OptionEntry;
using tarnui::OptionList;

namespace {

constexpr std::uint16_t kFidStampName = 0x012A;
constexpr std::uint16_t kFidCustomPaper = 0x075B;
constexpr std::uint16_t kFidUserPaper = 0x0720;
constexpr std::uint16_t kFidOutputPaper = tarncst::kFidOutputPaper;

// The texts a handler lists for the caller: the stored stamp names for the
// stamp-name setting, else the caller's own texts.
class CallerTexts {
 public:
  // False when the stamp names cannot be read, or none are stored.
  bool Load(HANDLE printer, DddContext* context, std::uint16_t id, const void* extra) {
    if (id != kFidStampName) {
      list_ = static_cast<const WCHAR*>(extra);
      for (const WCHAR* p = list_; p && *p; p += lstrlenW(p) + 1) ++count_;
      return true;
    }
    int count = 0;
    DWORD size = 0;
    const int query = stm_ListStampNames(printer, nullptr, &count, &size, context);
    if ((query != tarnstore::kStmDone && query != tarnstore::kStmBufferTooSmall) || count == 0 || size == 0)
      return false;
    names_.reset(static_cast<WCHAR*>(GlobalAlloc(GPTR, size)));
    if (!names_ || stm_ListStampNames(printer, names_.get(), &count, &size, context) != tarnstore::kStmDone)
      return false;
    list_ = names_.get();
    count_ = count;
    return true;
  }
  void Fill(tarndefaults::FidOperationBlock* block) const {
    block->callerList = list_;
    block->callerCount = count_;
  }

 private:
  std::unique_ptr<WCHAR, GlobalDeleter> names_;
  const WCHAR* list_ = nullptr;
  std::int32_t count_ = 0;
};

WCHAR* GlobalCopy(const WCHAR* text) {
  if (!text) return nullptr;
  const SIZE_T bytes = (utl_WideLength(text) + 1) * sizeof(WCHAR);
  auto* out = static_cast<WCHAR*>(GlobalAlloc(GPTR, bytes));
  if (out) std::memcpy(out, text, bytes);
  return out;
}

// Puts an option's value (a text itself, or a number's bytes) into an entry:
// texts as an owned copy, none for entry 2 of a kind-6 list.
bool SetEntryValue(const OptionList* list, std::int32_t index, std::uint16_t type, const void* value,
                   OptionEntry* entry) {
  if (list->kind == tarndefaults::kListRange16 && index == 2) return true;
  if (!value) return true;
  if (type == tarndm::kTypeString) {
    WCHAR* copy = GlobalCopy(static_cast<const WCHAR*>(value));
    if (!copy) return false;
    entry->value.SetPointer(copy);
    return true;
  }
  return fid_CopyValueToHolder(type, &entry->value, value);
}

bool SetEntryText(const WCHAR* text, OptionEntry* entry) {
  if (!text) return true;
  entry->text = GlobalCopy(text);
  return entry->text != nullptr;
}

// Entry n of a setting whose attribute lists its own options.
bool FillFromAttribute(DddContext* context, const tarndefaults::FidAttribute* attribute, HMODULE module,
                       const CallerTexts& texts, OptionList* list, std::int32_t n) {
  OptionEntry* entry = &list->entries[n];
  const tarndefaults::FidAttributeRecord* record = attribute->record;
  const tarndefaults::FidFixedDefault* fixed = record->fixed;
  if (fixed && fixed->flags == tarndefaults::kOpOptionKind) {
    // A fixed description of a two-state list: on, then off. The record
    // carries no values for the other kinds.
    if (fixed->number != tarndefaults::kListTwoState) return false;
    entry->value.SetRaw(n == 0 ? 1 : 0);
    return true;
  }
  if (!record->handler) return false;
  tarndefaults::FidOptionItem item;
  tarndefaults::FidOperationBlock block;
  block.resourceModule = module;
  block.item = &item;
  block.optionIndex = n;
  texts.Fill(&block);
  if (!record->handler(context, tarndefaults::kOpOptionItem, list->functionId, &block)) return false;
  const void* value = nullptr;
  if (item.value) value = item.valueType == tarndm::kTypeString ? item.value->Pointer() : item.value->bytes;
  return SetEntryText(item.text, entry) && SetEntryValue(list, n, item.valueType, value, entry);
}

// Entry n from the model's option n + 1.
bool FillFromModel(DddContext* context, OptionList* list, std::int32_t n) {
  DddOptionInfo* info = nullptr;
  std::uint16_t error = 0;
  if (!ddd_GetOptionInfo(context, list->functionId, static_cast<WORD>(n + 1), &info, &error)) return false;
  const void* value = nullptr;
  const WCHAR* name = nullptr;
  WORD type = 0;
  ddd_GetOptionInfoFields(info, &value, &name, &type, nullptr);
  OptionEntry* entry = &list->entries[n];
  const bool ok = SetEntryText(name, entry) && SetEntryValue(list, n, type, value, entry);
  ddd_FreeOptionInfo(&info);
  return ok;
}

bool IsTrayPaperSetting(std::uint16_t id) { return (id >= 0x1801 && id <= 0x180F) || (id >= 0x184C && id <= 0x185A); }

}  // namespace

OptionList* dm_NewOptionList(HANDLE printer, DddContext* context, std::uint16_t id, HMODULE resourceModule,
                             std::int16_t variant, const void* extra) {
  const tarndefaults::FidAttribute* attribute = fid_FindAttribute(id);
  if (!attribute) return nullptr;
  CallerTexts texts;
  if (!texts.Load(printer, context, id, extra)) return nullptr;
  auto* list = static_cast<OptionList*>(GlobalAlloc(GPTR, sizeof(OptionList)));
  if (!list) return nullptr;
  tarndefaults::FidOperationBlock request;
  request.resourceModule = resourceModule;
  texts.Fill(&request);
  if (opt_LoadOptionList(context, id, &request, list, attribute, variant, const_cast<void*>(extra)) != 1) {
    opt_FreeOptionList(list);
    return nullptr;
  }
  return list;
}

int dm_FillOptionEntries(HANDLE printer, DddContext* context, OptionList* list, HMODULE resourceModule,
                         const void* extra, void* devmode, void* printerData, const tarnui::UnitFlags* units) {
  if (!list) return 0;
  const std::uint16_t id = list->functionId;
  const tarndefaults::FidAttribute* attribute = fid_FindAttribute(id);
  if (!attribute) return 0;
  CallerTexts texts;
  if (!texts.Load(printer, context, id, extra)) return 0;
  if (list->count > 0) {
    list->entries =
        static_cast<OptionEntry*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(list->count) * sizeof(OptionEntry)));
    if (!list->entries) return 0;
  }
  const bool fromAttribute = attribute->record && (attribute->record->mask & tarndefaults::kOpOptionItem);
  for (std::int32_t n = 0; n < list->count; ++n) {
    const bool ok = fromAttribute ? FillFromAttribute(context, attribute, resourceModule, texts, list, n)
                                  : FillFromModel(context, list, n);
    if (!ok) return 0;
  }

  // Paper lists show the sizes of the custom and user papers.
  const bool paperList =
      ((id == kFidDmPaperSize || id == kFidCustomPaper) && cfg_HasPaperCatalog(context) != 1) || id == kFidUserPaper;
  const bool userPapers = paperList || id == kFidOutputPaper || IsTrayPaperSetting(id);
  int result = 1;
  if (paperList && !opt_SetCustomPaperEntryText(resourceModule, list->valueType, list, devmode, printerData, units))
    result = 0;
  if (userPapers) {
    if (!dm_SetCustomSizeEntryTexts(resourceModule, list, devmode, printerData, units)) result = 0;
    if (!opt_SetUserPaperEntryText(resourceModule, list->valueType, list, devmode, printerData, units)) result = 0;
  }
  return result;
}

OptionList* dm_CreateOptionList(HANDLE printer, DddContext* context, std::uint16_t id, HMODULE resourceModule,
                                std::int16_t variant, const void* extra, void* devmode, void* printerData,
                                const tarnui::UnitFlags* units) {
  OptionList* list = dm_NewOptionList(printer, context, id, resourceModule, variant, extra);
  if (!list) return nullptr;
  if (!dm_FillOptionEntries(printer, context, list, resourceModule, extra, devmode, printerData, units)) {
    opt_FreeOptionList(list);
    return nullptr;
  }
  return list;
}

int dm_SetCustomSizeEntryTexts(HMODULE resourceModule, OptionList* list, void* devmode, void* printerData,
                               const tarnui::UnitFlags* units) {
  if (!list) return 0;
  int rewritten = 0;
  for (std::int32_t n = 0; n < list->count && rewritten < kCustomPaperSlots; ++n) {
    OptionEntry* entry = opt_GetEntry(list, n);
    if (!entry || !dm_FindCustomPaperSlot(&entry->value, static_cast<std::uint16_t>(list->valueType), nullptr, nullptr,
                                          nullptr, nullptr, 0))
      continue;
    CustomPaperText paper;
    if (!dm_GetCustomPaperByName(devmode, printerData, &entry->value, static_cast<std::uint16_t>(list->valueType),
                                 &paper, nullptr, 0))
      return 0;
    WCHAR* text =
        opt_FormatPaperSizeText(resourceModule, devmode, printerData, paper.width, paper.length, paper.name, units);
    if (!text) return 0;
    if (entry->text) GlobalFree(entry->text);
    entry->text = text;
    ++rewritten;
  }
  return 1;
}
