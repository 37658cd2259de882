// Defaults of single settings, the complete default DriverDevmode and
// PrinterData block, value checks and the dmFields default.

#include <cstdlib>
#include <cstring>

#include "tarncore/data_model.h"
#include "defaults_internal.h"
#include "tarncore/fid_number.h"
#include "tarncore/setting_ids.h"
#include "tarncore/utils.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/cfg_overrides.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"

using namespace tarndefaults;
using tarncore::FidValueHolder;

namespace {

bool IsBufferType(std::uint16_t type) { return type == tarndm::kTypeString || type == tarndm::kTypeLogFont; }

// Bytes of a text default with its NUL.
std::int32_t TextBytes(const FidValueHolder* value) {
  const auto* text = static_cast<const WCHAR*>(value->Pointer());
  return text ? (lstrlenW(text) + 1) * 2 : 0;
}

// The range of each value type that a converted default must fit.
bool FitsType(std::int64_t v, std::uint16_t type) {
  switch (type) {
    case tarndm::kTypeByte:
      return v >= 0 && v <= 0xFF;
    case tarndm::kTypeShort:
      return v >= -32768 && v <= 32767;
    case tarndm::kTypeWord:
      return v >= 0 && v <= 0xFFFF;
    case tarndm::kTypeInt32:
    case tarndm::kTypeLong:
    case tarndm::kTypeInt:
      return v >= INT32_MIN && v <= INT32_MAX;
    case tarndm::kTypeDword:
      return v >= 0 && v <= 0xFFFFFFFFll;
    default:
      return false;
  }
}

// The user-defined paper size of a model that gives it no default starts
// as the model's default paper: a real size, which holds the paper margins
// (a size of 0 x 0 would hold none). False for other settings.
bool DefaultUserPaperSize(DddContext* context, std::uint16_t id, FidValueHolder* value, std::uint16_t* type,
                          std::int32_t* size) {
  if (id != tarncore::fid::kUserPaperWidth && id != tarncore::fid::kUserPaperLength) return false;
  WORD width = 0, length = 0;
  std::uint16_t error = 0;
  if (!ddd_GetDefaultPaperSize(context, tarncore::fid::kPaperSize, &width, &length, &error)) return false;
  value->SetRaw(id == tarncore::fid::kUserPaperWidth ? width : length);
  *type = tarndm::kTypeWord;
  *size = sizeof(WORD);
  return true;
}

// Writes one default. A model may store a scalar option value in another
// integer type than the setting's field (a 16-bit paper code for a signed
// field, a byte for a single-bit option); such a value is written in the
// field's own type when it fits, so the default is not lost.
bool WriteDefault(std::uint16_t id, void* devmode, void* printerData, std::int32_t size, std::uint16_t type,
                  const FidValueHolder* value) {
  if (fid_SetValueSized(id, devmode, printerData, size, type, value->bytes)) return true;
  if (IsBufferType(type)) return false;
  tarndm::LookupResult row;
  if (dmr_LookupId(id, devmode, printerData, &row) != tarndm::kDmaOk) return false;
  const std::uint16_t target = row.presented ? row.presented : row.type;
  if (target == type || IsBufferType(target)) return false;
  std::int64_t v = 0;
  if (!fid_ValueToNumber(type, value, &v) || !FitsType(v, target)) return false;
  FidValueHolder converted;
  converted.SetRaw(static_cast<std::uint64_t>(v));
  return fid_SetValueSized(id, devmode, printerData, -1, target, converted.bytes);
}

// Applies the model configuration's override last. A site's configured
// default also stands for a setting that the model gives no default.
void ApplyOverride(DddContext* context, std::uint16_t id, FidValueHolder* value, std::uint16_t* type,
                   std::int32_t* size, int* status, std::int32_t* result) {
  if (!context || !context->overrides || *status == kDefaultFailed) return;
  std::uint16_t t = *type;
  if (*status == kDefaultNone) {
    tarndm::LookupResult row;
    if (dmr_LookupId(id, nullptr, nullptr, &row) == tarndm::kDmaNoRange) return;
    t = row.presented ? row.presented : row.type;
    if (t == 0 || IsBufferType(t)) return;
    *value = FidValueHolder{};
  }
  if (cfg_GetOverrideValue(id, context->overrides, value, t) != 1) return;
  *type = t;
  *size = fid_ValueSize(value->bytes, t, -1);
  *status = kDefaultDone;
  *result = 1;
}

// The number of model option n of a setting: false when the model lists no
// such option or its value is no number. A kind-6 range holds 16-bit signed
// values, read as such whatever width the option stores.
bool ModelOptionNumber(DddContext* context, std::uint16_t id, WORD n, bool asShort, std::int64_t* out) {
  DddOptionInfo* info = nullptr;
  std::uint16_t error = 0;
  if (!ddd_GetOptionInfo(context, id, n, &info, &error) || !info) return false;
  const void* optionValue = nullptr;
  WORD optionType = 0;
  FidValueHolder holder;
  bool ok = ddd_GetOptionInfoFields(info, &optionValue, nullptr, &optionType, nullptr) && optionValue &&
            optionType != tarndm::kTypeString && fid_CopyValueToHolder(optionType, &holder, optionValue);
  if (ok && asShort)
    *out = fid_ValueToShort(optionType, &holder);
  else if (ok)
    ok = fid_ValueToNumber(optionType, &holder, out);
  ddd_FreeOptionInfo(&info);
  return ok;
}

// The list kind of a setting the model gives a range (kinds 4 and 6: the
// first option its lowest value, the second its highest); 0 when none.
BYTE RangeListKind(DddContext* context, std::uint16_t id) {
  BYTE listKind = 0;
  DWORD options = 0;
  DddRecord* record = nullptr;
  std::uint16_t error = 0;
  const int found = ddd_GetIdRecord(context, id, &listKind, &options, nullptr, &record, &error);
  if (record) ddd_FreeRecord(record);
  if (!found || options < 2) return 0;
  return listKind == kListRange || listKind == kListRange16 ? listKind : 0;
}

// True when the model gives the setting a range and the number lies within
// it.
bool ValueInModelRange(DddContext* context, std::uint16_t id, const FidValueHolder* value, std::uint16_t type) {
  const BYTE listKind = RangeListKind(context, id);
  if (listKind == 0) return false;
  const bool asShort = listKind == kListRange16;
  std::int64_t number = 0, lowest = 0, highest = 0;
  if (!fid_ValueToNumber(type, value, &number)) return false;
  if (asShort) {
    // A wider field must hold a 16-bit value (of either sign) to be read so.
    if (number < INT16_MIN || number > UINT16_MAX) return false;
    number = fid_ValueToShort(type, value);
  }
  if (!ModelOptionNumber(context, id, 1, asShort, &lowest) || !ModelOptionNumber(context, id, 2, asShort, &highest))
    return false;
  return number >= lowest && number <= highest;
}

}  // namespace

bool fid_GetModelRange(DddContext* context, std::uint16_t id, std::int64_t* lowest, std::int64_t* highest) {
  if (!context || !lowest || !highest) return false;
  const BYTE listKind = RangeListKind(context, id);
  if (listKind == 0) return false;
  const bool asShort = listKind == kListRange16;
  return ModelOptionNumber(context, id, 1, asShort, lowest) && ModelOptionNumber(context, id, 2, asShort, highest);
}

namespace tarndefaults {

std::int32_t ModelAcceptsValue(DddContext* context, std::uint16_t id, const FidValueHolder* value,
                               std::uint16_t type) {
  if (!context || !value) return 0;
  if (type == tarndm::kTypeString) return ddd_HasValueItem(context, id, value->Pointer());
  if (ddd_HasValueItem(context, id, value->bytes)) return 1;
  // A range setting lists only its lowest, highest and preset values; every
  // number between the lowest and the highest is one the user may choose.
  return ValueInModelRange(context, id, value, type) ? 1 : 0;
}

}  // namespace tarndefaults

std::int32_t fid_GetAttributeDefault(DddContext* context, void* devmode, void* printerData, const FidAttribute* entry,
                                     const WCHAR* deviceName, FidValueHolder* value, std::uint16_t* type,
                                     std::int32_t* size, int* status) {
  int localStatus = kDefaultFailed;
  if (!status) status = &localStatus;
  *status = kDefaultFailed;
  if (!entry || !value || !type || !size) return 0;
  *value = FidValueHolder{};
  *type = 0;
  *size = 0;
  std::int32_t result = 0;
  const FidAttributeRecord* record = entry->record;
  if (record && (record->mask & kOpDefault)) {
    const FidFixedDefault* fixed = record->fixed;
    if (fixed && (fixed->flags & 1)) {
      if (fixed->type == tarndm::kTypeString) {
        const std::int32_t chars = fixed->length < 0 ? (fixed->text ? lstrlenW(fixed->text) : 0) : fixed->length;
        auto* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(chars + 1) * 2));
        if (!text) return 0;
        for (std::int32_t i = 0; i < chars && fixed->text && fixed->text[i]; ++i) text[i] = fixed->text[i];
        value->SetPointer(text);
        *size = TextBytes(value);
      } else {
        value->SetRaw(static_cast<std::uint64_t>(fixed->number));
        *size = fid_ValueSize(value->bytes, fixed->type, fixed->length);
      }
      *type = fixed->type;
      *status = kDefaultDone;
      result = 1;
    } else if (record->handler) {
      FidOperationBlock block;
      block.devmode = devmode;
      block.printerData = printerData;
      block.deviceName = deviceName;
      if (record->handler(context, kOpDefault, entry->id, &block)) {
        if (block.noDefault) {
          *status = kDefaultNone;
        } else {
          *value = block.outValue;
          *type = block.outType;
          *size = block.outSize;
          *status = kDefaultDone;
          result = 1;
        }
      }
    }
  } else {
    std::uintptr_t v = 0;
    WORD t = 0;
    std::uint16_t error = 0;
    if (ddd_GetIdDefault(context, entry->id, &v, &t, &error)) {
      value->SetRaw(v);
      *type = t;
      *size = t == tarndm::kTypeString ? TextBytes(value) : fid_ValueSize(value->bytes, t, -1);
      *status = kDefaultDone;
      result = 1;
    } else if (error == kDddErrNotFound) {
      if (DefaultUserPaperSize(context, entry->id, value, type, size)) {
        *status = kDefaultDone;
        result = 1;
      } else {
        *status = kDefaultNone;
      }
    }
  }
  ApplyOverride(context, entry->id, value, type, size, status, &result);
  return result;
}

bool fid_FreeAttributeDefault(const FidAttribute* entry, const FidValueHolder* value, std::uint16_t type) {
  if (!entry || !value) return false;
  const FidAttributeRecord* record = entry->record;
  if (record && (record->mask & kOpDefault)) {
    if (IsBufferType(type)) {
      void* p = const_cast<void*>(value->Pointer());
      return p == nullptr || GlobalFree(p) == nullptr;
    }
    return true;
  }
  // Model defaults: only texts hold memory; a scalar (even 0) has nothing to free.
  if (type == tarndm::kTypeString) {
    const auto p = reinterpret_cast<std::uintptr_t>(value->Pointer());
    return p == 0 || ddd_FreeIdDefault(p, type) == 1;
  }
  return true;
}

std::int32_t fid_GetDefaultValue(DddContext* context, std::uint16_t id, std::uint16_t* type, std::int32_t* size,
                                 FidValueHolder* value) {
  const FidAttribute* entry = fid_FindAttribute(id);
  if (!entry) return -1;
  int status = kDefaultFailed;
  if (fid_GetAttributeDefault(context, nullptr, nullptr, entry, nullptr, value, type, size, &status)) return 1;
  return status == kDefaultNone ? 2 : -1;
}

void fid_FreeDefaultValue(std::uint16_t id, const FidValueHolder* value, std::uint16_t type) {
  const FidAttribute* entry = fid_FindAttribute(id);
  if (entry) fid_FreeAttributeDefault(entry, value, type);
}

bool fid_BuildDefaults(DddContext* context, void* devmode, void* printerData, const WCHAR* deviceName) {
  if (devmode) std::memset(devmode, 0, tarndm::kDriverDevmodeSize);
  if (printerData) std::memset(printerData, 0, tarndm::kPrinterDataSize);
  // Every group is built even when an earlier one stopped early, so that as
  // many fields as possible carry their defaults; the result tells whether
  // any group stopped.
  bool allGroups = true;
  for (std::uint32_t group = 0; group < kGroupCount; ++group) {
    const FidAttribute* entries = nullptr;
    std::uint16_t count = 0, area = 0;
    if (!fid_GetGroup(group, &entries, &count, &area)) return false;
    if (area == tarndm::kAreaPrinterData ? !printerData : !devmode) continue;
    for (std::uint16_t i = 0; i < count; ++i) {
      FidValueHolder value;
      std::uint16_t type = 0;
      std::int32_t size = 0;
      int status = kDefaultFailed;
      if (fid_GetAttributeDefault(context, devmode, printerData, &entries[i], deviceName, &value, &type, &size,
                                  &status)) {
        const bool written = WriteDefault(entries[i].id, devmode, printerData, size, type, &value);
        const bool freed = fid_FreeAttributeDefault(&entries[i], &value, type);
        if (written && freed) continue;
      } else if (status == kDefaultNone) {
        continue;
      }
      allGroups = false;
      break;
    }
  }
  return allGroups;
}

std::int32_t fid_CheckValue(DddContext* context, std::uint16_t id, void* devmode, void* printerData,
                            std::uint16_t operation) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  FidValueHolder value;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &value) != tarndm::kDmaOk) return 0;
  const FidAttribute* entry = fid_FindAttribute(id);
  if (!entry) return 0;
  const FidAttributeRecord* record = entry->record;
  if (!record || (operation == kOpCheck && !(record->mask & kOpCheck)))
    return ModelAcceptsValue(context, id, &value, type);
  if (!record->handler) {
    // A setting with a fixed default (the layout marks) accepts that value only.
    const FidFixedDefault* fixed = record->fixed;
    if (!fixed || (fixed->flags & 1) == 0 || IsBufferType(fixed->type)) return 0;
    std::int64_t number = 0;
    return fid_ValueToNumber(type, &value, &number) && number == fixed->number ? 1 : 0;
  }
  FidOperationBlock block;
  block.devmode = devmode;
  block.printerData = printerData;
  block.checkValue = &value;
  block.checkType = type;
  return record->handler(context, operation, id, &block) ? 1 : 0;
}

// --- dmFields ---------------------------------------------------------------------------
namespace {

struct DmFieldRow {
  DWORD bit;
  std::uint8_t columns[4];  // platform codes 0x101, 0x102, 0x201, 0x202
};

constexpr DmFieldRow kDmFieldRows[] = {
    {0x1, {3, 3, 3, 3}},       {0x2, {3, 3, 3, 3}},       {0x10, {3, 3, 3, 3}},      {0x100, {3, 3, 3, 3}},
    {0x200, {3, 3, 3, 3}},     {0x400, {3, 3, 3, 3}},     {0x800, {3, 3, 3, 3}},     {0x1000, {3, 3, 3, 3}},
    {0x2000, {3, 3, 3, 3}},    {0x4000, {3, 3, 3, 3}},    {0x8000, {3, 3, 3, 3}},    {0x10000, {0, 0, 3, 3}},
    {0x800000, {7, 7, 7, 7}},  {0x1000000, {7, 7, 7, 7}}, {0x2000000, {7, 7, 7, 7}}, {0x4000000, {7, 7, 7, 7}},
};

}  // namespace

int fid_DefaultDmFields(DddContext* context, DWORD* mask, int selector) {
  if (!mask || (selector != 1 && selector != 2)) return 0;
  std::uint16_t code = 0;
  if (utl_GetPlatformCode(&code) != 1) return 0;
  int column = -1;
  switch (code) {
    case 0x101: column = 0; break;
    case 0x102: column = 1; break;
    case 0x201: column = 2; break;
    case 0x202: column = 3; break;
    default: return 0;
  }
  const std::uint8_t want = selector == 1 ? 1 : 2;
  DWORD out = 0;
  for (const DmFieldRow& row : kDmFieldRows) {
    const std::uint8_t entry = row.columns[column];
    if (!(entry & want)) continue;
    if (entry & 4) {
      const int section7 = ddd_GetSection7Byte(context);
      if (section7 <= 0) continue;
      std::uint32_t ignored = 0;
      const int later = utl_IsLaterOsRelease(&ignored);
      if (later < 0) return 0;
      if (later == 0) continue;
    }
    out |= row.bit;
  }
  *mask = out;
  return 1;
}
