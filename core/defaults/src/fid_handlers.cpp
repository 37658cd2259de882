// The value handlers: defaults that are computed rather than read from the
// model, the checks of the public DEVMODE fields, and the option lists that
// the user interface asks of a few settings.

#include <cstring>

#include "defaults_internal.h"
#include "tarncore/core_base.h"
#include "tarncore/messages.h"
#include "tarncore/setting_ids.h"
#include "tarncore/utils.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodelctx/form_db.h"
#include "tarnplat/win32ext.h"
#include "tarnplat/windows.h"
#include "tarnplat/wingdi_types.h"
#include "tarnstore/stamps.h"
#include "tarnui/option_list.h"

namespace tarndefaults {
namespace {

using tarncore::FidValueHolder;

// These counts are in bytes and a WCHAR takes two, so 64 bytes hold 32 characters: 31 of text and
// the closing zero.
constexpr std::int32_t kDeviceNameBytes = 64;
constexpr std::int32_t kDeviceNameChars = 31;
constexpr std::int32_t kStampNameBytes = 66;
constexpr std::int32_t kFaceNameBytes = 64;
constexpr std::int32_t kCustomNameBytes = 64;

constexpr std::uint16_t kSpecVersion = 1025;
constexpr std::uint16_t kLayoutRevision = 8599;
constexpr std::uint16_t kPublicSize = 220;
constexpr std::uint16_t kOlderPublicSize = 212;
// This comes to 1384, so the defaults given for 0x0005 and 0x0004 add up to 1604, a total that the
// check of 0x0004 accepts as well.
constexpr std::uint16_t kDriverExtra = 1604 - 220;
constexpr std::uint16_t kDriverExtraFull = 5700;

// --- small helpers ---------------------------------------------------------------------

std::int32_t ScalarOf(const FidOperationBlock* b) {
  // A missing value counts as 0. The checks that ask for a positive number or a fixed constant
  // therefore refuse it, while the 0-or-1 check of 0x0012 lets it pass.
  if (!b || !b->checkValue) return 0;
  return fid_ValueToInt(b->checkType, b->checkValue);
}

// A default scalar.
std::int32_t GiveNumber(FidOperationBlock* b, std::uint16_t type, std::uint32_t value) {
  b->outType = type;
  // The holder is cleared before the new value goes in, and the value must be in place before the
  // next step, because fid_ValueSize is handed the holder's bytes.
  b->outValue = FidValueHolder{};
  b->outValue.SetRaw(value);
  b->outSize = fid_ValueSize(b->outValue.bytes, type, -1);
  return 1;
}

// A default text in a new zeroed buffer of `bytes` bytes holding at most
// `maxChars` characters of `text`.
std::int32_t GiveText(FidOperationBlock* b, const WCHAR* text, std::int32_t bytes, std::int32_t maxChars) {
  // GPTR memory starts zeroed, which supplies the closing zero that the loop below never writes.
  // The buffer passes to the block's holder and, coming from GlobalAlloc, has to be released with
  // GlobalFree, not std::free.
  auto* buffer = static_cast<WCHAR*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(bytes)));
  if (!buffer) return 0;
  std::int32_t n = 0;
  // A null text leaves the buffer as an empty string. The second bound keeps the last character
  // zero even if maxChars is too large: 64 bytes give 64 / 2 - 1 = 31 characters at most.
  if (text)
    while (n < maxChars && n < bytes / 2 - 1 && text[n]) {
      buffer[n] = text[n];
      ++n;
    }
  b->outType = tarndm::kTypeString;
  b->outValue = FidValueHolder{};
  b->outValue.SetPointer(buffer);
  // The size reported is that of the whole buffer, not of the text, so a short name still counts
  // as 64 bytes.
  b->outSize = bytes;
  return 1;
}

// The form name of the default paper (std::free): the spooler's form of
// that paper number when it is one of the spooler's own (its name is what
// dmFormName must hold: "Letter", "A4"), else the model's name of the
// paper. The model's name is a display text, and one kept in a string
// resource cannot be read where the resource module is not at hand.
WCHAR* DefaultFormName(DddContext* context, const WCHAR* deviceName) {
  std::uintptr_t code = 0;
  WORD type = 0;
  std::uint16_t error = 0;
  // Each step that fails here, from a missing device name to a form without a name, drops through
  // to the model's name at the end. A string default is passed over because the form lookup needs
  // a number.
  if (deviceName && ddd_GetIdDefault(context, tarncore::fid::kPaperSize, &code, &type, &error) &&
      type != tarndm::kTypeString) {
    HANDLE printer = nullptr;
    if (OpenPrinterW(const_cast<LPWSTR>(deviceName), &printer, nullptr) && printer) {
      const auto number = static_cast<DWORD>(code & 0xFFFF);
      WCHAR* form = cfg_IsBuiltinForm(printer, number) == 1 ? cfg_GetFormName(printer, number) : nullptr;
      // The handle is closed before the name is tested, so both outcomes release it.
      ClosePrinter(printer);
      if (form) return form;
    }
  }
  return ddd_GetDefaultOptionName(context, tarncore::fid::kPaperSize, &error);
}

// The colour mode's and 0x0159's model defaults give dmColor: monochrome
// when both are 1, else colour.
std::int32_t DefaultDmColor(DddContext* context, FidOperationBlock* b) {
  // Both start at 0, so a missing default can never produce monochrome: 1 and 1 give 1, but 1 and
  // a missing second default give 2.
  std::uint32_t mode = 0, second = 0;
  for (std::uint16_t id : {std::uint16_t{0x010E}, std::uint16_t{0x0159}}) {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    FidValueHolder v;
    // A setting without a default counts as 0.
    if (fid_GetDefaultValue(context, id, &type, &size, &v) == 1) {
      (id == 0x010E ? mode : second) = fid_ValueToDword(type, &v);
      // The default is freed only after its number has been taken out, since the conversion reads
      // the holder.
      fid_FreeDefaultValue(id, &v, type);
    }
  }
  return GiveNumber(b, tarndm::kTypeShort, mode == 1 && second == 1 ? 1 : 2);
}

// dmTTOption in step with the TrueType setting's model default (a setting
// without a default counts as 0, printer fonts substituted).
std::int32_t DefaultDmTTOption(DddContext* context, FidOperationBlock* b) {
  std::uint32_t mode = 0;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  FidValueHolder v;
  if (fid_GetDefaultValue(context, tarncore::fid::kTrueTypeMode, &type, &size, &v) == 1) {
    mode = fid_ValueToDword(type, &v);
    fid_FreeDefaultValue(tarncore::fid::kTrueTypeMode, &v, type);
  }
  return GiveNumber(b, tarndm::kTypeShort, fid_TrueTypeOptionOfMode(mode));
}

// The n-th text of a NUL-separated list ended by an empty text.
const WCHAR* NthListText(const WCHAR* list, std::int32_t count, std::int32_t n) {
  // The result points into the caller's list and is not a copy. With the texts "A", "B" and the
  // closing empty text, n = 1 steps over "A" and its NUL and returns "B"; n = 2 lands on the empty
  // text and gives null.
  if (!list || n < 0 || n >= count) return nullptr;
  const WCHAR* p = list;
  for (std::int32_t i = 0; i < n; ++i) {
    // This stops at the closing empty text, so a count larger than the real list cannot carry the
    // pointer past its end.
    if (!*p) return nullptr;
    while (*p) ++p;
    ++p;
  }
  return *p ? p : nullptr;
}

// Operation 8 over a caller's list of texts: the text is also the value.
thread_local FidValueHolder t_itemValue;

std::int32_t GiveCallerText(FidOperationBlock* b) {
  // The item receives pointers only: one into the caller's list and one to this thread's
  // t_itemValue. The next option item produced on the same thread overwrites that value, so it has
  // to be used or copied before then.
  if (!b->item) return 0;
  const WCHAR* text = NthListText(b->callerList, b->callerCount, b->optionIndex);
  if (!text) return 0;
  t_itemValue = FidValueHolder{};
  t_itemValue.SetPointer(text);
  b->item->text = text;
  b->item->value = &t_itemValue;
  b->item->valueType = tarndm::kTypeString;
  return 1;
}

bool FormDbAcceptsAnything(DddContext* context, const FidOperationBlock* b, int position) {
  // Two things must hold: setting 0x1451 is nonzero, and the form database's merge entry for this
  // position is exactly 1. A failed read of either answers false, which leaves the decision to the
  // ordinary check.
  if (!context || !context->formDb || !b) return false;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  FidValueHolder v;
  if (fid_GetValue(0x1451, b->devmode, b->printerData, &type, &size, &v) != tarndm::kDmaOk) return false;
  if (fid_ValueToDword(type, &v) == 0) return false;
  std::int16_t merge = 0;
  return cfg_GetFormDbMerge(context->formDb, position, &merge) == 1 && merge == 1;
}

bool AnyIcmValueAccepted() {
  std::uint16_t code = 0;
  // If the platform code cannot be read, the answer is false and the caller's range of 1 to 4
  // applies.
  if (utl_GetPlatformCode(&code) != 1) return false;
  return code == 0x101 || code == 0x201;
}

// Custom paper slot n: its paper code and the model's paper of that code.
std::int32_t CustomSlotSize(DddContext* context, std::uint16_t id, FidOperationBlock* b) {
  // The ids form two runs of twenty: widths from 0x1701 to 0x1714, lengths from 0x1715 to 0x1728.
  // Slots count from 0, so 0x1716 is the length of slot 1.
  const bool width = id <= 0x1714;
  const WORD slot = static_cast<WORD>(id - (width ? 0x1701 : 0x1715));
  const WORD code = utl_CustomPaperCode(slot);
  // A model without a paper for the slot gives no default (the slot stays
  // empty until the user defines it).
  if (!ddd_HasValueItem(context, 8, &code)) {
    // Returning 1 with noDefault set means "handled, but no value", which differs from the 0 of a
    // failure; outValue is left untouched.
    b->noDefault = true;
    return 1;
  }
  WORD w = 0, l = 0, sx = 0, sy = 0;
  std::uint16_t error = 0;
  // An option that links to no paper record gives no size either; failing
  // here would stop the whole printer-data group.
  if (!ddd_GetValuePaperSize(context, 8, &code, &w, &l, &sx, &sy, &error)) {
    b->noDefault = true;
    return 1;
  }
  return GiveNumber(b, tarndm::kTypeWord, width ? w : l);
}

std::int32_t PaperOptions(DddContext* context, std::uint16_t operation, FidOperationBlock* b) {
  // The list is asked for in two steps: this operation reports its kind and length, the other
  // fetches one entry by index. Both must choose between catalog and model by the same test, or
  // the indexes would not fit the count.
  if (operation == kOpOptionKind) {
    if (cfg_HasPaperCatalog(context)) {
      std::uint16_t n = 0;
      if (cfg_CountCatalogPapers(context, &n, 3) < 0) return 0;
      b->listKind = kListEnumerated;
      b->listCount = n;
      return 1;
    }
    BYTE kind = 0;
    DWORD count = 0;
    DddRecord* record = nullptr;
    std::uint16_t error = 0;
    if (!ddd_GetIdRecord(context, 8, &kind, &count, nullptr, &record, &error)) return 0;
    // The kind and count were copied into locals by the call, so the record itself can go at once.
    ddd_FreeRecord(record);
    b->listKind = kind;
    b->listCount = static_cast<std::int32_t>(count);
    return 1;
  }
  if (!b->item || b->optionIndex < 0) return 0;
  // The item keeps a pointer to this text, so it must outlive the call; being thread-local, it is
  // valid until the next paper item on the same thread. It holds 63 characters and the closing
  // zero, and longer names are cut.
  thread_local WCHAR name[64];
  if (cfg_HasPaperCatalog(context)) {
    CatalogAnswer code, text;
    if (cfg_GetCatalogPaperAt(context, b->optionIndex, kCatalogCode, &code) != 1 ||
        cfg_GetCatalogPaperAt(context, b->optionIndex, kCatalogName, &text) != 1)
      return 0;
    lstrcpynW(name, text.name, 64);
    t_itemValue = FidValueHolder{};
    t_itemValue.SetRaw(code.paperCode);
  } else {
    DddOptionInfo* info = nullptr;
    std::uint16_t error = 0;
    // Option numbers in the model start at 1 while optionIndex starts at 0, so index 0 asks for
    // option 1.
    if (!ddd_GetOptionInfo(context, 8, static_cast<WORD>(b->optionIndex + 1), &info, &error)) return 0;
    const void* value = nullptr;
    const WCHAR* text = nullptr;
    WORD type = 0;
    ddd_GetOptionInfoFields(info, &value, &text, &type, nullptr);
    WORD code = 0;
    // Code and name are both copied out before the option info is freed below. An option without a
    // value gives code 0.
    if (value) std::memcpy(&code, value, 2);
    lstrcpynW(name, text ? text : u"", 64);
    ddd_FreeOptionInfo(&info);
    t_itemValue = FidValueHolder{};
    t_itemValue.SetRaw(code);
  }
  b->item->text = name;
  b->item->value = &t_itemValue;
  b->item->valueType = tarndm::kTypeShort;
  return 1;
}

std::int32_t Defaults(DddContext* context, std::uint16_t id, FidOperationBlock* b) {
  // A handled id returns 1 with the out fields filled or noDefault set. 0 means that the value
  // could not be produced or that the id has no computed default.
  switch (id) {
    case 0x0001:
      return GiveText(b, b->deviceName, kDeviceNameBytes, kDeviceNameChars);
    case 0x0002:
      return GiveNumber(b, tarndm::kTypeWord, kSpecVersion);
    case 0x0102:
    case 0x200B:
      return GiveNumber(b, tarndm::kTypeWord, kLayoutRevision);
    case 0x0004:
      return GiveNumber(b, tarndm::kTypeWord, kPublicSize);
    case 0x0005:
      return GiveNumber(b, tarndm::kTypeWord, kDriverExtra);
    case 0x0006: {
      DWORD mask = 0;
      if (!fid_DefaultDmFields(context, &mask, 1)) return 0;
      return GiveNumber(b, tarndm::kTypeDword, mask);
    }
    case 0x0009:
    case 0x000A: {
      WORD w = 0, l = 0;
      std::uint16_t error = 0;
      // One lookup yields both sides of the paper; 0x0009 takes the length and 0x000A the width.
      if (!ddd_GetDefaultPaperSize(context, 8, &w, &l, &error)) return 0;
      return GiveNumber(b, tarndm::kTypeShort, id == 0x0009 ? l : w);
    }
    case 0x0013:
    case 0x0103: {
      std::uint16_t error = 0;
      WCHAR* text = id == 0x0013 ? DefaultFormName(context, b->deviceName) : ddd_GetModelName(context, &error);
      if (!text) return 0;
      // The name is copied rather than handed over because it is released with std::free, while
      // the block's texts live in GlobalAlloc memory.
      std::int32_t ok = GiveText(b, text, 64, 31);
      std::free(text);
      return ok;
    }
    case 0x000C:
      return GiveNumber(b, tarndm::kTypeShort, 1);
    case 0x0016:
      return GiveNumber(b, tarndm::kTypeDword, 1);
    case 0x000F:
      return DefaultDmColor(context, b);
    case 0x0011:
      return DefaultDmTTOption(context, b);
    case 0x012A:
      // No text and a limit of 0 give 66 zeroed bytes, an empty name in a buffer of full size.
      return GiveText(b, nullptr, kStampNameBytes, 0);
    case 0x0131:
      return GiveText(b, nullptr, kFaceNameBytes, 0);
    case 0x0166:
    case 0x0165: {
      LOGFONTW font;
      stm_LoadDefaultFontSpec(&font);  // the watermark font of new stamps
      // The same font serves both ids: 0x0166 gets just its face name, 0x0165 the whole LOGFONTW
      // in its own allocation, since the local one ends with this call.
      if (id == 0x0166) return GiveText(b, font.lfFaceName, kFaceNameBytes, 31);
      auto* copy = static_cast<LOGFONTW*>(GlobalAlloc(GPTR, sizeof(LOGFONTW)));
      if (!copy) return 0;
      *copy = font;
      b->outType = tarndm::kTypeLogFont;
      b->outValue = FidValueHolder{};
      b->outValue.SetPointer(copy);
      b->outSize = sizeof(LOGFONTW);
      return 1;
    }
    default:
      break;
  }
  if (id >= 0x1701 && id <= 0x1728) return CustomSlotSize(context, id, b);
  if (id >= 0x1729 && id <= 0x173C) {
    WCHAR name[kCustomNameBytes / 2] = {};
    // The slot is the distance from the first name id, so 0x172A asks for the name of slot 1.
    if (!fid_DefaultCustomPaperUserName(id - 0x1729, name, kCustomNameBytes / 2)) return 0;
    return GiveText(b, name, kCustomNameBytes, kCustomNameBytes / 2 - 1);
  }
  return 0;
}

std::int32_t Checks(DddContext* context, std::uint16_t operation, std::uint16_t id, FidOperationBlock* b) {
  // The number is read once for all the cases. The cases that compare text or ask the model go
  // back to checkValue and checkType themselves.
  const std::int32_t v = ScalarOf(b);
  const bool strict = operation == kOpStrictCheck;
  switch (id) {
    case 0x0002:
      return v == kSpecVersion;
    case 0x0102:
    case 0x200B:
      return v == kLayoutRevision;
    case 0x0004:
      return v == kPublicSize || v == 1604 || v == kOlderPublicSize;
    case 0x0005:
      return v == kDriverExtra || v == kDriverExtraFull;
    case 0x0103: {
      if (b->checkType != tarndm::kTypeString || !b->checkValue) return 0;
      std::uint16_t error = 0;
      WCHAR* model = ddd_GetModelName(context, &error);
      if (!model) return 0;
      const auto* text = static_cast<const WCHAR*>(b->checkValue->Pointer());
      const bool same = text && lstrcmpW(text, model) == 0;
      std::free(model);
      return same;
    }
    case 0x000C:
      // The strict operation takes any positive count without asking the model; the plain one also
      // holds it to the model's maximum.
      return strict ? v > 0 : (v >= 1 && v <= ddd_GetMaxCopies(context));
    case 0x0007:
      return v == 1 || v == 2;
    case 0x000B:
      return v > 0;
    case 0x000D:
      // The form database is asked first and can accept a value that the tests below would refuse.
      if (FormDbAcceptsAnything(context, b, kFormDbBin)) return 1;
      return strict ? v > 0 : ModelAcceptsValue(context, id, b->checkValue, b->checkType);
    case 0x0012:
      if (FormDbAcceptsAnything(context, b, kFormDbCollate)) return 1;
      return v == 0 || v == 1;
    case 0x0010:
      return v >= 1 && v <= 3;
    case 0x0011:
      return v >= tarncore::fid::kTrueTypeOptionFirst && v <= tarncore::fid::kTrueTypeOptionLast;
    case 0x0016:
    case 0x0017:
      // On the two platform codes of AnyIcmValueAccepted any number passes; elsewhere it must lie
      // from 1 to 4.
      return AnyIcmValueAccepted() || (v >= 1 && v <= 4);
    case 0x000F:
      return v == 1 || v == 2;
    case 0x0018:
    case 0x0019:
      return 1;
    case 0x0008:
      // With a catalog, the code must be found there and the model's own paper options are not
      // consulted.
      if (cfg_HasPaperCatalog(context)) {
        CatalogKey key;
        key.number = static_cast<std::uint16_t>(v);
        CatalogAnswer answer;
        return cfg_FindCatalogPaper(context, kCatalogByCode, &key, kCatalogCode, &answer) == 1;
      }
      return ModelAcceptsValue(context, id, b->checkValue, b->checkType);
    default:
      // Settings whose handler only produces a default take any value.
      return 1;
  }
}

std::int32_t Options(DddContext* context, std::uint16_t operation, std::uint16_t id, FidOperationBlock* b) {
  switch (id) {
    case 0x000C:
      if (operation == kOpOptionKind) {
        b->listKind = kListRange;
        b->listCount = 3;
        return 1;
      }
      if (!b->item || b->optionIndex < 0 || b->optionIndex > 2) return 0;
      t_itemValue = FidValueHolder{};
      // The three entries carry numbers without texts: index 1 gives the model's maximum, indexes
      // 0 and 2 both give 1.
      t_itemValue.SetRaw(b->optionIndex == 1 ? ddd_GetMaxCopies(context) : 1);
      b->item->text = nullptr;
      b->item->value = &t_itemValue;
      b->item->valueType = tarndm::kTypeShort;
      return 1;
    case 0x012A:
      if (operation == kOpOptionKind) {
        b->listKind = kListEnumerated;
        // One entry is added after the caller's names: three names make four entries, and index 3
        // is the extra one.
        b->listCount = b->callerCount + 1;
        return 1;
      }
      if (!b->item) return 0;
      // With no caller names, the text is loaded from the resource module by the requested index
      // and also serves as the value.
      if (b->callerCount == 0) {
        tarnui::ItemTextRequest request;
        request.module = b->resourceModule;
        request.optionIndex = b->optionIndex;
        FidValueHolder none;
        if (!opt_LoadItemText(kIdsStampItemBase, nullptr, &none, tarndm::kTypeString, &request)) return 0;
        t_itemValue = FidValueHolder{};
        t_itemValue.SetPointer(request.text);
        b->item->text = request.text;
        b->item->value = &t_itemValue;
        b->item->valueType = tarndm::kTypeString;
        return 1;
      }
      if (b->optionIndex == b->callerCount) {
        // The entry after the stored names is "no stamp": the first item
        // text, standing for the empty name.
        tarnui::ItemTextRequest request;
        request.module = b->resourceModule;
        request.optionIndex = 0;
        FidValueHolder none;
        if (!opt_LoadItemText(kIdsStampItemBase, nullptr, &none, tarndm::kTypeString, &request)) return 0;
        static const WCHAR kNoStamp[] = u"";
        // What is shown and what is stored differ here: the item shows the loaded text while its
        // value is empty. The empty string is static because the holder keeps its address after
        // the return.
        t_itemValue = FidValueHolder{};
        t_itemValue.SetPointer(kNoStamp);
        b->item->text = request.text;
        b->item->value = &t_itemValue;
        b->item->valueType = tarndm::kTypeString;
        return 1;
      }
      return GiveCallerText(b);
    case 0x0131:
    case 0x0166:
      if (operation == kOpOptionKind) {
        b->listKind = kListEnumerated;
        b->listCount = b->callerCount;
        return 1;
      }
      return GiveCallerText(b);
    case 0x0008:
      return PaperOptions(context, operation, b);
    default:
      return 0;
  }
}

}  // namespace

std::int32_t fid_ValueHandler(DddContext* context, std::uint16_t operation, std::uint16_t id,
                              FidOperationBlock* block) {
  // The functions called below use the block without testing it, so a null one has to be stopped
  // here. Unknown operations also answer 0.
  if (!block) return 0;
  switch (operation) {
    case kOpDefault:
      return Defaults(context, id, block);
    case kOpCheck:
    case kOpStrictCheck:
      return Checks(context, operation, id, block);
    case kOpOptionKind:
    case kOpOptionItem:
      return Options(context, operation, id, block);
    default:
      return 0;
  }
}

}  // namespace tarndefaults

std::int16_t fid_TrueTypeOptionOfMode(std::int64_t mode) {
  // Any mode other than kTrueTypeAsGraphics yields DMTT_SUBDEV, so an unexpected number still
  // gives a valid dmTTOption.
  return mode == tarncore::fid::kTrueTypeAsGraphics ? DMTT_BITMAP : DMTT_SUBDEV;
}
