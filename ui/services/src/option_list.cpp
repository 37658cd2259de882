// Option lists, item texts, paper size texts and the DEVMODE field-flag
// synchronisation run before settings are stored.

#include "tarnui/option_list.h"

#include <atomic>
#include <cstring>
#include <iterator>

#include "tarncore/data_model.h"
#include "tarncore/utils.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/win32ext.h"
#include "tarnplat/windows.h"
#include "tarnui/ui_units.h"

using tarncore::FidValueHolder;
using tarnui::OptionEntry;
using tarnui::OptionList;

namespace {

constexpr int kSharedTextChars = 256;
constexpr int kTemplateChars = 256;  // strings of at most 255 characters

// Resource strings of the paper size text.
constexpr UINT kIdsMmTemplate = 703;
// The text placed between the paper's name and its size.
constexpr UINT kIdsSizeJoint = 2009;
constexpr UINT kIdsInchTemplate = 9247;

constexpr std::uint16_t kCustomWidthId = 0x0747;
constexpr std::uint16_t kCustomLengthId = 0x0748;
constexpr std::uint16_t kScaleFlagId = 0x052C;
constexpr std::uint16_t kPaperDimsFlagId = 0x0533;
constexpr std::uint16_t kFieldsId = 0x0006;

// Set through SetIconRelease and atomic, so it may be replaced while another thread frees a list.
// As long as it is null, icons are dropped without a release call.
std::atomic<tarnui::IconRelease> g_iconRelease{nullptr};

// The count is fixed by the kind except for an enumeration, which brings its own. An unknown kind
// gives -1, and the two branches of opt_LoadOptionList treat that differently.
std::int32_t EntriesForKind(std::uint16_t kind, std::int32_t enumerated) {
  switch (kind) {
    case tarndefaults::kListTwoState:
      return 2;
    case tarndefaults::kListEnumerated:
      return enumerated;
    case tarndefaults::kListSingle:
      return 1;
    case tarndefaults::kListRange:
    case tarndefaults::kListRange16:
      return 3;
    default:
      return -1;
  }
}

// The zeroed block supplies the terminator. Null input still gives an allocated empty string, so a
// null result means only that memory ran out.
WCHAR* GlobalCopy(const WCHAR* s) {
  const int n = s ? lstrlenW(s) : 0;
  auto* out = static_cast<WCHAR*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(n + 1) * sizeof(WCHAR)));
  if (out && n) std::memcpy(out, s, static_cast<std::size_t>(n) * sizeof(WCHAR));
  return out;
}

// The presented type takes precedence over the stored type when it is not zero. An unknown id
// gives 0.
std::int16_t SettingType(std::uint16_t id) {
  tarndm::LookupResult row;
  if (dmr_LookupId(id, nullptr, nullptr, &row) == tarndm::kDmaNoRange) return 0;
  return static_cast<std::int16_t>(row.presented ? row.presented : row.type);
}

}  // namespace

int opt_LoadOptionList(DddContext* context, std::uint16_t id, tarndefaults::FidOperationBlock* request,
                       OptionList* list, const tarndefaults::FidAttribute* attribute, std::int16_t flags,
                       void* extra) {
  (void)flags;
  (void)extra;
  // Fills in the list's head only: name, kind, count, value type and id. The attribute record
  // decides the kind if its mask says so, otherwise the model data does. The fields are assigned
  // at the very end, so a failure on the way leaves the list as it was. A handler result other
  // than 1 is passed on to the caller unchanged.
  if (!list) return 0;
  const tarndefaults::FidAttributeRecord* record = attribute ? attribute->record : nullptr;
  std::uint16_t kind = 0;
  std::int32_t count = 0;
  WCHAR* name = nullptr;
  if (record && (record->mask & tarndefaults::kOpOptionKind)) {
    if (record->fixed && record->fixed->flags == tarndefaults::kOpOptionKind) {
      // A fixed record that describes the list itself: its number is the kind
      // and its length the count of an enumeration.
      kind = static_cast<std::uint16_t>(record->fixed->number);
      count = EntriesForKind(kind, record->fixed->length);
      if (count < 0) return 0;
    } else {
      if (!record->handler) return 0;
      tarndefaults::FidOperationBlock local;
      // The handler answers through this block, so a local one stands in when the caller gave
      // none. A caller's own block keeps the kind and count afterwards.
      if (!request) request = &local;
      const std::int32_t r = record->handler(context, tarndefaults::kOpOptionKind, id, request);
      if (r != 1) return r;
      kind = request->listKind;
      count = EntriesForKind(kind, request->listCount);
      if (count < 0) return 0;
    }
    // The display name still comes from the model when it describes the setting.
    BYTE k = 0;
    DWORD n = 0;
    const WCHAR* text = nullptr;
    DddRecord* r = nullptr;
    std::uint16_t error = 0;
    // Here the name is optional: a setting the model does not describe still loads, with a null
    // name. Only a failed copy ends the call.
    if (context && ddd_GetIdRecord(context, id, &k, &n, &text, &r, &error)) {
      name = GlobalCopy(text);
      ddd_FreeRecord(r);
      if (!name) return 0;
    }
  } else {
    BYTE k = 0;
    DWORD n = 0;
    const WCHAR* text = nullptr;
    DddRecord* r = nullptr;
    std::uint16_t error = 0;
    // Without a deciding attribute record the model is the sole source, so a missing record is a
    // failure.
    if (!ddd_GetIdRecord(context, id, &k, &n, &text, &r, &error)) return 0;
    kind = k;
    count = EntriesForKind(kind, static_cast<std::int32_t>(n));
    // An unknown kind from the model is kept with no entries, whereas the branch above refuses it.
    if (count < 0) count = 0;
    // Copied before the record is released, so the name does not depend on the record's lifetime.
    name = GlobalCopy(text);
    ddd_FreeRecord(r);
    if (!name) return 0;
  }
  // The old name is given up only now that nothing can fail any more.
  if (list->name) GlobalFree(list->name);
  list->name = name;
  list->kind = kind;
  list->count = count;
  list->valueType = SettingType(id);
  list->functionId = id;
  return 1;
}

// Frees the list block too, so the pointer is dead afterwards. The entries array must hold at
// least count elements, since the loop trusts that number.
int opt_FreeOptionList(OptionList* list) {
  if (!list) return 0;
  if (list->name) GlobalFree(list->name);
  if (list->entries) {
    for (std::int32_t i = 0; i < list->count; ++i) {
      OptionEntry& e = list->entries[i];
      if (e.text) GlobalFree(e.text);
      if (e.icon) {
        // Loaded once into a local, so the pointer that was tested is the one that gets called.
        if (const tarnui::IconRelease release = g_iconRelease.load()) release(e.icon);
        e.icon = nullptr;
      }
      // String values are owned by their entries and freed with them, except in a kListRange16
      // list. For every other value type the holder is not treated as a pointer.
      if (list->valueType == tarndm::kTypeString && list->kind != tarndefaults::kListRange16) {
        void* text = const_cast<void*>(e.value.Pointer());
        if (text) GlobalFree(text);
      }
    }
    GlobalFree(list->entries);
  }
  GlobalFree(list);
  return 1;
}

// The bounds check the other entry functions go through. A list that has only its head loaded can
// have a positive count and no entries, and gives null here as well.
OptionEntry* opt_GetEntry(OptionList* list, std::int32_t n) {
  if (!list || !list->entries || list->count < 0 || n < 0 || n >= list->count) return nullptr;
  return &list->entries[n];
}

OptionEntry* opt_EntryAt(OptionList* list, std::int32_t n) { return opt_GetEntry(list, n); }

std::uint16_t opt_GetListKind(const OptionList* list) { return list ? list->kind : 0; }

// Neither the count nor the entries are adjusted. The kind also decides in opt_FreeOptionList
// whether string values are freed, so moving a string list to or from kListRange16 changes who
// owns them.
int opt_SetListKind(OptionList* list, std::uint16_t kind) {
  if (!list) return 0;
  list->kind = kind;
  return 1;
}

std::int32_t opt_GetEntryCount(const OptionList* list) { return list ? list->count : -1; }

const WCHAR* opt_GetListName(const OptionList* list) { return list ? list->name : nullptr; }

// The text stays the list's own and is valid only until the entry's text is replaced or the list
// is freed.
const WCHAR* opt_GetEntryText(OptionList* list, std::int32_t n) {
  const OptionEntry* e = opt_GetEntry(list, n);
  return e ? e->text : nullptr;
}

void* opt_GetEntryIcon(OptionList* list, std::int32_t n) {
  const OptionEntry* e = opt_GetEntry(list, n);
  return e ? e->icon : nullptr;
}

void* opt_GetEntryData(OptionList* list, std::int32_t n) {
  const OptionEntry* e = opt_GetEntry(list, n);
  return e ? e->extra : nullptr;
}

// A case-sensitive prefix match, first hit wins: "A4" finds "A4 Plus" if that comes before "A4".
// An empty text matches the first entry.
OptionEntry* opt_FindEntryByText(OptionList* list, const WCHAR* text) {
  if (!list || !text) return nullptr;
  const int n = lstrlenW(text);
  for (std::int32_t i = 0; i < list->count; ++i) {
    OptionEntry* e = opt_GetEntry(list, i);
    if (!e) return nullptr;
    const WCHAR* shown = e->text ? e->text : u"";
    // Compared over the given text's length: a shorter entry text stops at
    // its terminator, which no character of `text` equals.
    int k = 0;
    while (k < n && shown[k] == text[k]) ++k;
    if (k == n) return e;
  }
  return nullptr;
}

void tarnui::SetIconRelease(IconRelease release) { g_iconRelease.store(release); }

// Gives the position of the first equal value. A null list or value never enters the loop and
// gives -1, the same as no match.
std::int32_t opt_FindEntryByValue(OptionList* list, const FidValueHolder* value, std::uint16_t valueType) {
  for (std::int32_t i = 0; list && value && i < list->count; ++i) {
    const OptionEntry* e = opt_GetEntry(list, i);
    if (e && fid_CompareValues(valueType, &e->value, value) == 0) return i;
  }
  return -1;
}

bool opt_LoadItemText(UINT base, const WCHAR* fallback, const FidValueHolder* value, std::uint16_t valueType,
                      tarnui::ItemTextRequest* item) {
  // One buffer and one value per thread. The pointers put into the item stay valid only until the
  // next call on the same thread, so a caller that needs them longer must copy.
  thread_local WCHAR sharedText[kSharedTextChars];
  thread_local FidValueHolder sharedValue;
  if (!item) return false;
  sharedValue = value ? *value : FidValueHolder{};
  item->value = &sharedValue;
  item->valueType = valueType;
  if (base != 0) {
    // The strings of a list have consecutive ids: base 1200 with option index 3 loads 1203. If
    // this fails, the item's value and type are already set but its text is untouched.
    if (!item->module || LoadStringW(item->module, base + static_cast<UINT>(item->optionIndex), sharedText,
                                     kSharedTextChars) <= 0)
      return false;
    item->text = sharedText;
  } else if (fallback) {
    // The fallback is not copied, so it must outlive its use in the item. With neither base nor
    // fallback the text stays as it was, and the call still succeeds.
    item->text = fallback;
  }
  return true;
}

WCHAR* opt_FormatValue(std::uint16_t valueType, const FidValueHolder* value, WCHAR* buffer, std::size_t capacity) {
  // wsprintfW is not told the buffer's size, so the room is checked beforehand: the longest 32-bit
  // number, -2147483648, takes 11 characters and a terminator.
  if (!value || !buffer || capacity < 24) return nullptr;
  switch (valueType) {
    case tarndm::kTypeInt32:
    case tarndm::kTypeInt:
    case tarndm::kTypeWord:
    case tarndm::kTypeByte:
      wsprintfW(buffer, u"%d", static_cast<int>(fid_ValueToDword(valueType, value)));
      return buffer;
    case tarndm::kTypeShort:
      wsprintfW(buffer, u"%d", static_cast<int>(fid_ValueToShort(valueType, value)));
      return buffer;
    case tarndm::kTypeLong:
    case tarndm::kTypeDword:
      wsprintfW(buffer, u"%ld", static_cast<long>(fid_ValueToInt(valueType, value)));
      return buffer;
    case tarndm::kTypeString: {
      const auto* text = static_cast<const WCHAR*>(value->Pointer());
      // lstrcpynW takes an int, hence the clamp. A longer text is cut and still terminated.
      lstrcpynW(buffer, text ? text : u"", static_cast<int>(capacity > 0x7FFFFFFF ? 0x7FFFFFFF : capacity));
      return buffer;
    }
    default:
      return nullptr;
  }
}

WCHAR* opt_FormatPaperSizeText(HMODULE module, void* devmode, void* printerData, std::uint16_t width,
                               std::uint16_t length, const WCHAR* name, const tarnui::UnitFlags* units) {
  (void)devmode;
  (void)printerData;
  // Width and length are in tenths of a millimetre. The result is name, joint and size in one new
  // global block that the caller must free.
  if (!module) return nullptr;
  const bool inch = units && units->inch;
  WCHAR templ[kTemplateChars] = {}, joint[kTemplateChars] = {};
  if (LoadStringW(module, inch ? kIdsInchTemplate : kIdsMmTemplate, templ, kTemplateChars) <= 0 ||
      LoadStringW(module, kIdsSizeJoint, joint, kTemplateChars) <= 0)
    return nullptr;
  WCHAR w[32] = {}, l[32] = {};
  if (inch) {
    WCHAR sign[8] = {};
    // Without a resource the sign is a point. The next line cuts a loaded sign to its first
    // character.
    if (LoadStringW(module, tarnui::kIdsDecimalSign, sign, 8) <= 0) sign[0] = u'.';
    sign[1] = 0;
    const bool oneDecimal = units->oneDecimal != 0;
    // The two-digit pattern pads the fraction: 8 and 5 print as 8.05, which the plain pattern
    // would show as 8.5.
    const WCHAR* pattern = oneDecimal ? u"%u%s%u" : u"%u%s%02u";
    int hi = 0, lo = 0;
    utl_SplitDecimal(oneDecimal, static_cast<std::uint16_t>(utl_MmTenthsToInchHundredths(width)), &hi, &lo);
    wsprintfW(w, pattern, hi, sign, lo);
    utl_SplitDecimal(oneDecimal, static_cast<std::uint16_t>(utl_MmTenthsToInchHundredths(length)), &hi, &lo);
    wsprintfW(l, pattern, hi, sign, lo);
  } else {
    // Whole millimetres, with the tenth cut off: 2970 gives 297 and 2159 gives 215.
    wsprintfW(w, u"%u", width / 10u);
    wsprintfW(l, u"%u", length / 10u);
  }
  // wsprintfW writes at most 1024 characters, so the buffer holds any result.
  WCHAR size[1025] = {};
  wsprintfW(size, templ, w, l);
  const int n = (name ? lstrlenW(name) : 0) + lstrlenW(joint) + lstrlenW(size);
  // The zeroed block starts as an empty string, which the appends below build on.
  auto* out = static_cast<WCHAR*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(n + 1) * sizeof(WCHAR)));
  if (!out) return nullptr;
  utl_AppendString(out, static_cast<std::size_t>(n + 1), name ? name : u"");
  utl_AppendString(out, static_cast<std::size_t>(n + 1), joint);
  utl_AppendString(out, static_cast<std::size_t>(n + 1), size);
  return out;
}

int opt_SetCustomPaperEntryText(HMODULE module, std::uint16_t valueType, OptionList* list, void* devmode,
                                void* printerData, const tarnui::UnitFlags* units) {
  (void)valueType;
  if (!list) return 0;
  OptionEntry* entry = nullptr;
  for (std::int32_t i = 0; i < list->count; ++i) {
    OptionEntry* e = opt_GetEntry(list, i);
    // Only the low 16 bits are compared, so whatever else the holder contains does not matter.
    if (e && (e->value.Low32() & 0xFFFF) == tarnui::kCustomSizePaper) {
      entry = e;
      break;
    }
  }
  // A list without a custom size has nothing to update, which counts as success.
  if (!entry) return 1;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  FidValueHolder w, l;
  if (fid_GetValue(kCustomWidthId, devmode, printerData, &type, &size, &w) != tarndm::kDmaOk) return 0;
  // The cast back to unsigned restores large sizes: 40000 read as a short is -25536 and becomes
  // 40000 again.
  const auto width = static_cast<std::uint16_t>(fid_ValueToShort(type, &w));
  if (fid_GetValue(kCustomLengthId, devmode, printerData, &type, &size, &l) != tarndm::kDmaOk) return 0;
  const auto length = static_cast<std::uint16_t>(fid_ValueToShort(type, &l));
  // The entry's present text serves as the name, so it must still be the bare name at this point.
  // It is also why the old text is freed only after the new one exists; on failure the entry keeps
  // it.
  WCHAR* text = opt_FormatPaperSizeText(module, devmode, printerData, width, length, entry->text, units);
  if (!text) return 0;
  if (entry->text) GlobalFree(entry->text);
  entry->text = text;
  return 1;
}


namespace {

// dmFields follows a yes/no setting: `mask` is set when it holds 1 and
// cleared otherwise.
int SyncFieldFlags(void* devmode, std::uint16_t flagId, DWORD mask) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  FidValueHolder flag, fields;
  if (fid_GetValue(flagId, devmode, nullptr, &type, &size, &flag) != tarndm::kDmaOk) return 0;
  // Any value other than 1 counts as off.
  const bool on = fid_ValueToDword(type, &flag) == 1;
  std::uint16_t fieldsType = 0;
  if (fid_GetValue(kFieldsId, devmode, nullptr, &fieldsType, &size, &fields) != tarndm::kDmaOk) return 0;
  DWORD value = fid_ValueToDword(fieldsType, &fields);
  // Only the mask's bits change. With mask 0x0C, fields 0x03 become 0x0F when on, and 0x0F goes
  // back to 0x03 when off. Both reads come first, so a failed one leaves dmFields as it was.
  value = on ? (value | mask) : (value & ~mask);
  return fid_SetValue(kFieldsId, devmode, nullptr, tarndm::kTypeDword, 4, &value) == tarndm::kDmaOk ? 1 : 0;
}

}  // namespace

int opt_SyncScaleFieldFlag(void* devmode) { return SyncFieldFlags(devmode, kScaleFlagId, DM_SCALE); }

// Both bits follow a single setting, so length and width are always marked together.
int opt_SyncPaperDimFieldFlags(void* devmode) {
  return SyncFieldFlags(devmode, kPaperDimsFlagId, DM_PAPERLENGTH | DM_PAPERWIDTH);
}

int opt_GetColorCodeRgb(int code, COLORREF* rgb, int index) {
  if (!rgb) return 0;
  constexpr int kColours = static_cast<int>(std::size(tarnui::kColourCodeTable));
  // Any other index is used directly as a table position, and the code is then ignored.
  if (index == tarnui::kColourByCode) {
    // Code 8 sits after the seven colours: known, but without a colour.
    index = code == tarnui::kLastColourCode ? kColours : -1;
    for (int i = 0; i < kColours; ++i)
      if (tarnui::kColourCodeTable[i].code == code) index = i;
  }
  // The code without a colour was given the index just past the table, so it ends here with 0 like
  // an unknown code, and the caller's colour is left alone.
  if (index < 0 || index >= kColours) return 0;
  *rgb = tarnui::kColourCodeTable[index].rgb;
  return 1;
}

// Reduces the model's class to three results: 0 joins the unknown value, class two is kept, and
// everything else becomes the other class.
std::uint16_t opt_GetModelColorKind(DddContext* context) {
  const WORD kind = ddd_GetSection5Class(context);
  if (kind == tarnui::kModelColourUnknown || kind == 0) return tarnui::kModelColourUnknown;
  return kind == tarnui::kModelColourClassTwo ? tarnui::kModelColourClassTwo : tarnui::kModelColourClassOther;
}

// Zero-filled, so it starts as an empty string. It is null when memory runs out, and opt_FreeBlock
// releases it.
void* opt_AllocTextBuffer() { return GlobalAlloc(GPTR, tarnui::kTextBufferBytes); }

void opt_FreeBlock(void* block) {
  if (block) GlobalFree(block);
}
