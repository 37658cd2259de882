// The consistency rules that keep public DEVMODE fields in step with the
// private settings they stand for (after a merge and after every change in
// the property pages), the form name of the paper, and the user custom
// paper sizes.

#include <cstring>

#include "dm_internal.h"
#include "tarncore/messages.h"
#include "tarncore/utils.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/devmode.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodelctx/form_db.h"
#include "tarnplat/wingdi_types.h"

using namespace tarndevmode;
using tarncore::FidValueHolder;

namespace {

// Setting 0x0522 on: the three colour-adjustment groups each add their bit;
// off: the fourth group alone stands for all three.
constexpr std::uint16_t kFidSeparateAdjustments = tarncore::fid::kAdjustPerKind;
constexpr std::uint16_t kFidAdjustFlags = tarncore::fid::kAdjustKinds;
struct AdjustGroup {
  std::uint16_t ids[3];
  DWORD mask;
};
constexpr AdjustGroup kSeparateGroups[] = {
    {{0x0113, 0x0117, 0x011B}, 1},
    {{0x0114, 0x0118, 0x011C}, 2},
    {{0x0115, 0x0119, 0x011D}, 4},
};
constexpr AdjustGroup kCommonGroup = {{0x0112, 0x0116, 0x011A}, 7};

// Values of the private settings the rules read.
constexpr std::int64_t kIcmBySystem = 3;       // 0x0125
constexpr std::int64_t kColorModeForced = 1;   // 0x010E, also 0x1452 on
constexpr std::int64_t kMonochromeOn = 1;      // 0x0159

// Bin rule off (setting 0x01C9).
bool BinRuleOff(std::int64_t mode) { return mode == 0 || mode == 2; }

// The name of the model's paper option of that code (a new string, std::free).
WCHAR* ModelPaperName(DddContext* context, std::int16_t code) {
  BYTE kind = 0;
  DWORD count = 0;
  DddRecord* record = nullptr;
  std::uint16_t error = 0;
  if (!ddd_GetIdRecord(context, kFidDmPaperSize, &kind, &count, nullptr, &record, &error)) return nullptr;
  ddd_FreeRecord(record);
  WCHAR* name = nullptr;
  for (DWORD n = 1; n <= count && !name; ++n) {
    DddOptionInfo* info = nullptr;
    if (!ddd_GetOptionInfo(context, kFidDmPaperSize, static_cast<WORD>(n), &info, &error)) break;
    const void* value = nullptr;
    const WCHAR* text = nullptr;
    WORD type = 0;
    ddd_GetOptionInfoFields(info, &value, &text, &type, nullptr);
    std::int16_t optionCode = 0;
    if (value && type != tarndm::kTypeString) std::memcpy(&optionCode, value, sizeof optionCode);
    if (value && optionCode == code) name = utl_DupWide(text ? text : u"");
    ddd_FreeOptionInfo(&info);
  }
  return name;
}

}  // namespace

int dm_UpdateColorAdjustFlags(void* devmode, void* printerData) {
  std::int64_t separate = 0;
  if (!ReadNumber(kFidSeparateAdjustments, devmode, printerData, &separate)) return 0;
  DWORD flags = 0;
  auto addGroup = [&](const AdjustGroup& g) {
    for (std::uint16_t id : g.ids) {
      std::int64_t v = 0;
      if (!ReadNumber(id, devmode, printerData, &v)) return false;
      if (v != 0) {
        flags |= g.mask;
        break;
      }
    }
    return true;
  };
  if (separate == 1) {
    for (const AdjustGroup& g : kSeparateGroups)
      if (!addGroup(g)) return 0;
  } else if (!addGroup(kCommonGroup)) {
    return 0;
  }
  return fid_SetValueSized(kFidAdjustFlags, devmode, printerData, sizeof flags, tarndm::kTypeDword, &flags) ? 1 : 0;
}

int dm_SyncTrueTypeOption(void* devmode, void* printerData, std::uint16_t from) {
  std::int64_t mode = 0;
  if (!ReadNumber(kFidTrueTypeMode, devmode, printerData, &mode)) return 0;
  if (from == kFidDmTTOption) {
    std::int64_t option = 0;
    if (!ReadNumber(kFidDmTTOption, devmode, printerData, &option)) return 0;
    // An application's own option other than bitmaps keeps a mode that
    // substitutes, from the table alone when one was chosen.
    const std::int64_t v = option == DMTT_BITMAP ? tarncore::fid::kTrueTypeAsGraphics
                           : mode != 0          ? tarncore::fid::kTrueTypeSubstTableOnly
                                                : tarncore::fid::kTrueTypeSubstTableOrBest;
    return WriteNumber(kFidTrueTypeMode, devmode, printerData, v) ? 1 : 0;
  }
  // The option always follows the mode the sheets show: a job set up there
  // substitutes printer fonts whenever they say so, whatever an
  // application's DEVMODE (or an older default of 0) held before.
  return WriteNumber(kFidDmTTOption, devmode, printerData, fid_TrueTypeOptionOfMode(mode)) ? 1 : 0;
}

int dm_SyncIcmMethod(void* devmode, void* printerData) {
  std::int64_t mode = 0;
  if (!ReadNumber(kFidIcmMode, devmode, printerData, &mode)) return 0;
  const std::int64_t method = mode == kIcmBySystem ? DMICMMETHOD_SYSTEM : DMICMMETHOD_NONE;
  if (!WriteNumber(kFidDmIcmMethod, devmode, printerData, method)) return 0;
  return UpdateDmFields(devmode, DM_ICMMETHOD, 0) ? 1 : 0;
}

int dm_SyncBinSetting(void* devmode, void* printerData, std::int32_t value, std::uint16_t from, std::uint16_t to) {
  std::int64_t mode = 0, source = 0;
  if (!ReadNumber(kFidBinSyncMode, devmode, printerData, &mode)) return 0;
  if (BinRuleOff(mode)) return 1;
  if (!ReadNumber(from, devmode, printerData, &source)) return 0;
  if (source == value) return 1;
  return WriteNumber(to, devmode, printerData, source) ? 1 : 0;
}

int dm_SyncDefaultSource(void* devmode, void* printerData) {
  return dm_SyncBinSetting(devmode, printerData, tarncst::kSourceFollowsDevmode, kFidBinSetting, kFidDmDefaultSource);
}

int dm_SyncColorSetting(void* devmode, void* printerData) {
  std::int64_t forced = 0, mode = 0, monochrome = 0;
  if (!ReadNumber(kFidForceColorMode, devmode, printerData, &forced) ||
      !ReadNumber(kFidColorMode, devmode, printerData, &mode))
    return 0;
  if (forced == kColorModeForced && mode != kColorModeForced) {
    if (!WriteNumber(kFidColorMode, devmode, printerData, kColorModeForced)) return 0;
    mode = kColorModeForced;
  }
  if (!ReadNumber(kFidMonochrome, devmode, printerData, &monochrome)) return 0;
  const std::int64_t color =
      mode == kColorModeForced && monochrome == kMonochromeOn ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
  if (!WriteNumber(kFidDmColor, devmode, printerData, color)) return 0;
  return UpdateDmFields(devmode, DM_COLOR, 0) ? 1 : 0;
}

int dm_UpdateFormName(DddContext* context, HANDLE printer, void* devmode, void* printerData) {
  std::int64_t code = 0;
  if (!ReadNumber(kFidDmPaperSize, devmode, printerData, &code)) return 0;
  if (code == kCustomPaperCode) {
    std::int64_t fields = 0;
    if (!ReadNumber(kFidDmFields, devmode, printerData, &fields)) return 0;
    return dm_MergePaper(context, nullptr, devmode, printerData, printer, static_cast<DWORD>(fields));
  }
  FidValueHolder value;
  value.SetRaw(static_cast<std::uint64_t>(code));
  WCHAR slotName[32] = {};
  std::uint16_t widthId = 0, lengthId = 0, nameId = 0;
  WCHAR* name = nullptr;
  if (dm_FindCustomPaperSlot(&value, tarndm::kTypeShort, &widthId, &lengthId, &nameId, slotName, 32)) {
    name = utl_DupWide(slotName);
  } else if (cfg_HasPaperCatalog(context) == 1) {
    CatalogKey key;
    key.number = static_cast<std::uint16_t>(code);
    CatalogAnswer answer;
    if (cfg_FindCatalogPaper(context, kCatalogByCode, &key, kCatalogName, &answer) != 1) return 0;
    name = utl_DupWide(answer.name);
  } else if (cfg_IsBuiltinForm(printer, static_cast<DWORD>(code)) == 1) {
    // The spooler's form of that number names the paper.
    return dm_MergePaper(context, nullptr, devmode, printerData, printer, DM_PAPERSIZE);
  } else {
    name = ModelPaperName(context, static_cast<std::int16_t>(code));
  }
  if (!name) return 0;
  const bool written = WriteText(kFidDmFormName, devmode, printerData, name);
  std::free(name);
  if (!written) return 0;
  return dm_MergePaper(context, nullptr, devmode, printerData, printer, DM_FORMNAME);
}

int dm_FindCustomPaperSlot(const FidValueHolder* value, std::uint16_t valueType, std::uint16_t* widthId,
                           std::uint16_t* lengthId, std::uint16_t* nameId, WCHAR* displayName, std::size_t capacity) {
  if (!value) return 0;
  for (int slot = 0; slot < kCustomPaperSlots; ++slot) {
    FidValueHolder code;
    code.SetRaw(utl_CustomPaperCode(static_cast<DWORD>(slot)));
    if (fid_CompareValues(valueType, &code, value) != 0) continue;
    if (widthId) *widthId = static_cast<std::uint16_t>(tarncst::kFidCustomWidthBase + slot);
    if (lengthId) *lengthId = static_cast<std::uint16_t>(tarncst::kFidCustomLengthBase + slot);
    if (nameId) *nameId = static_cast<std::uint16_t>(tarncst::kFidCustomNameBase + slot);
    if (displayName && capacity > 0 && !utl_FormatCustomPaperName(slot, displayName, capacity)) return 0;
    return 1;
  }
  return 0;
}

int dm_GetCustomPaperByName(void* devmode, void* printerData, const FidValueHolder* value, std::uint16_t valueType,
                            CustomPaperText* text, WCHAR* displayName, std::size_t capacity) {
  std::uint16_t widthId = 0, lengthId = 0, nameId = 0;
  if (!text || !dm_FindCustomPaperSlot(value, valueType, &widthId, &lengthId, &nameId, displayName, capacity)) return 0;
  std::int64_t width = 0, length = 0;
  if (!ReadNumber(widthId, devmode, printerData, &width) || !ReadNumber(lengthId, devmode, printerData, &length))
    return 0;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  FidValueHolder name;
  if (fid_GetValue(nameId, devmode, printerData, &type, &size, &name) != tarndm::kDmaOk || type != tarndm::kTypeString)
    return 0;
  text->width = static_cast<std::uint16_t>(width);
  text->length = static_cast<std::uint16_t>(length);
  const auto* stored = static_cast<const WCHAR*>(name.Pointer());
  lstrcpynW(text->name, stored ? stored : u"", static_cast<int>(sizeof text->name / sizeof text->name[0]));
  return 1;
}

std::int32_t dm_DmColorHandler(DddContext* context, std::uint16_t operation, std::uint16_t id,
                               tarndefaults::FidOperationBlock* block) {
  if (id != kFidDmColor || (operation != tarndefaults::kOpDefault && operation != tarndefaults::kOpCheck &&
                            operation != tarndefaults::kOpStrictCheck))
    return 0;
  // The attribute table gives dmColor this rule already (its default from
  // the colour mode's and 0x0159's defaults, its check 1 and 2); answer
  // through it so that there is one rule.
  const tarndefaults::FidAttribute* entry = fid_FindAttribute(kFidDmColor);
  if (!entry || !entry->record || !entry->record->handler) return 0;
  return entry->record->handler(context, operation, id, block);
}
