// Recognising this driver's DEVMODE, the settings range table, and the merge
// of an application's DEVMODE into the driver's: the public fields it marks,
// its private part when it is this driver's own, the paper and resolution
// matches and the rules that follow.
//
// An application's DEVMODE is untrusted: the merge first copies what may be
// read of it (never more than the caller vouches for, nor more than its own
// dmSize + dmDriverExtra) into a zeroed DriverDevmode buffer of its own and
// works on that copy. The private part is copied only when the whole
// document part is there, so a short DEVMODE is never taken for this
// driver's, and the caller's buffer is never written.

#include <cstddef>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "tarncore/data_model.h"
#include "dm_internal.h"
#include "tarncore/setting_ranges.h"
#include "tarncore/trace.h"
#include "tarncore/utils.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/printer_info.h"
#include "tarndm/dm_dictionary.h"
#include "tarnmodelctx/cfg_overrides.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/form_db.h"
#include "tarnplat/wingdi_types.h"
#include "tarnplat/winspool.h"

using namespace tarndevmode;
using tarncore::FidValueHolder;

namespace {

constexpr DWORD kPaperFields = DM_FORMNAME | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
constexpr DWORD kPaperDimensionFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
constexpr DWORD kResolutionFields = DM_PRINTQUALITY | DM_YRESOLUTION;
constexpr std::size_t kFormNameChars = 32;  // a paper request keeps at most this many characters

// Header bytes needed to learn dmSize and dmDriverExtra.
constexpr DWORD kHeaderBytes = offsetof(DEVMODEW, dmFields);

// The public fields that a merge takes, in the order it takes them.
struct MergeField {
  DWORD bit;
  std::uint16_t id;
};
constexpr MergeField kMergeTable[] = {
    {DM_ORIENTATION, kFidDmOrientation}, {DM_SCALE, kFidDmScale},
    {DM_COPIES, kFidDmCopies},           {DM_DEFAULTSOURCE, kFidDmDefaultSource},
    {DM_DUPLEX, kFidDmDuplex},           {DM_TTOPTION, kFidDmTTOption},
    {DM_COLLATE, kFidDmCollate},         {DM_ICMINTENT, kFidDmIcmIntent},
    {DM_MEDIATYPE, kFidDmMediaType},     {DM_DITHERTYPE, kFidDmDitherType},
};

// The fields whose values go through their setting's check, in check order.
constexpr std::uint16_t kCheckedFields[] = {kFidDmCopies,   kFidDmDefaultSource, kFidDmDuplex, kFidDmOrientation,
                                            kFidDmTTOption, kFidDmIcmMethod,     kFidDmColor,  kFidDmScale,
                                            kFidDmCollate,  kFidDmIcmIntent};

// The header settings that make a DEVMODE this driver's, in check order.
constexpr std::uint16_t kOwnHeaderIds[] = {kFidDmSpecVersion, kFidDmSize, kFidDmDriverExtra, kFidLayoutRevision,
                                           kFidModelName};

using DevmodeBuffer = std::unique_ptr<std::uint8_t, GlobalDeleter>;

// What may be read of an application's DEVMODE, in a buffer of our own.
struct BoundedInput {
  DevmodeBuffer bytes;         // a whole DriverDevmode, zero beyond what was copied
  DWORD readable = 0;          // min(vouched, dmSize + dmDriverExtra)
  bool wholeDocument = false;  // the whole document part (and so the private part) was there
};

WORD LoadWord(const void* base, std::size_t offset) {
  WORD v;
  std::memcpy(&v, static_cast<const std::uint8_t*>(base) + offset, sizeof v);
  return v;
}

DWORD DmSizeOf(const void* devmode) { return LoadWord(devmode, offsetof(DEVMODEW, dmSize)); }

// Copies the public part, and the private part only when the whole document
// part is there. False when out of memory.
bool CopyInput(const void* input, DWORD vouched, BoundedInput* out) {
  out->bytes.reset(static_cast<std::uint8_t*>(dm_AllocDevmode(kWholeDevmodeKind)));
  if (!out->bytes) return false;
  if (vouched < kHeaderBytes) return true;  // not even dmSize can be read: nothing is taken
  const DWORD dmSize = DmSizeOf(input);
  const DWORD stated = dmSize + LoadWord(input, offsetof(DEVMODEW, dmDriverExtra));
  out->readable = vouched < stated ? vouched : stated;
  out->wholeDocument = out->readable >= tarndm::kDocumentPartSize;
  DWORD n = tarndm::kDocumentPartSize;
  if (!out->wholeDocument) {
    n = out->readable < dmSize ? out->readable : dmSize;
    if (n > tarndm::kPublicDevmodeSize) n = tarndm::kPublicDevmodeSize;
  }
  std::memcpy(out->bytes.get(), input, n);
  return true;
}

// min(dmSize, what may be read).
DWORD PublicSize(void* input, DWORD inputSize) {
  const DWORD dmSize = DmSizeOf(input);
  return dmSize < inputSize ? dmSize : inputSize;
}

bool CopyField(std::uint16_t id, void* from, void* to, void* printerData) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  FidValueHolder value;
  if (fid_GetValue(id, from, printerData, &type, &size, &value) != tarndm::kDmaOk) return false;
  return fid_SetValueSized(id, to, printerData, size, type, value.bytes);
}

// The paper a DEVMODE asks for: code, width, length and at most 32
// characters of its form name.
bool ReadPaperRequest(void* devmode, void* printerData, FidPaper* request) {
  std::int64_t length = 0, width = 0, code = 0;
  if (!ReadNumber(kFidDmPaperLength, devmode, printerData, &length) ||
      !ReadNumber(kFidDmPaperWidth, devmode, printerData, &width) ||
      !ReadNumber(kFidDmPaperSize, devmode, printerData, &code))
    return false;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  FidValueHolder name;
  if (fid_GetValue(kFidDmFormName, devmode, printerData, &type, &size, &name) != tarndm::kDmaOk) return false;
  const auto* text = static_cast<const WCHAR*>(name.Pointer());
  request->number = static_cast<std::uint16_t>(code);
  request->width = static_cast<std::int32_t>(width);
  request->length = static_cast<std::int32_t>(length);
  request->name = utl_DupWideChars(text, utl_WideLengthBounded(text, kFormNameChars));
  return request->name != nullptr;
}

struct PaperHolder {
  FidPaper paper;
  ~PaperHolder() { fid_FreePaper(&paper); }
};

// The search kinds of a paper match.
enum PaperKey : int { kKeyName = kPaperMatchByName, kKeySize = kPaperMatchBySize, kKeyCode = kPaperMatchByNumber };

bool KeepRequest(const FidPaper* request, FidPaper* found) {
  if (request->width <= 0 || request->length <= 0) return false;
  fid_FreePaper(found);
  found->number = request->number;
  found->width = request->width;
  found->length = request->length;
  found->name =
      request->name ? utl_DupWideChars(request->name, utl_WideLengthBounded(request->name, kFormNameChars)) : nullptr;
  return request->name == nullptr || found->name != nullptr;
}

void DumpDevmode(void* devmode, const char16_t* publicHeader, const char16_t* fieldsHeader,
                 const char16_t* privateHeader, const char16_t* mediaHeader) {
  trc_DumpPublicDevmode(publicHeader, static_cast<const DEVMODEW*>(devmode));
  trc_DumpDmFields(fieldsHeader, static_cast<const DEVMODEW*>(devmode));
  trc_DumpPrivateId(privateHeader, devmode, kFidColorMode);
  trc_DumpPrivateId(mediaHeader, devmode, kFidMediaSetting);
  trc_DumpPrivateId(mediaHeader, devmode, kFidMediaSetting2);
}

// The private number settings of the document part: each FunctionID once,
// as the range table first places it.
const std::vector<std::uint16_t>& PrivateNumberIds() {
  static const std::vector<std::uint16_t> ids = [] {
    std::vector<std::uint16_t> out;
    std::set<std::uint16_t> seen;
    for (const tarndm::FidRangeRow* r = dmr_RangeTable(); r->rows != nullptr; ++r)
      for (const tarndm::FidItemRow* row = r->rows; row->id != 0; ++row) {
        const auto id = static_cast<std::uint16_t>(row->id);
        if (!seen.insert(id).second || r->area != tarndm::kAreaDevmode) continue;
        if (row->offset < static_cast<std::intptr_t>(tarndm::kPublicDevmodeSize) ||
            row->offset >= static_cast<std::intptr_t>(tarndm::kDocumentPartSize))
          continue;
        if (row->size == 0 && row->type != tarndm::kTypeString) out.push_back(id);
      }
    return out;
  }();
  return ids;
}

// A private setting taken from the application holding a number the model
// does not offer goes back to the driver's value (`before`), when that one is
// offered: a merge takes only what the printer can print.
bool KeepOfferedPrivateValues(DddContext* context, void* dest, void* before, void* printerData, std::uint16_t mode) {
  for (const std::uint16_t id : PrivateNumberIds()) {
    if (dm_ValueOffered(context, id, dest, printerData, mode)) continue;
    if (!dm_ValueOffered(context, id, before, printerData, mode)) continue;
    trc_Printf(u"Merge: setting %u of the input is not offered by the model; the driver's value kept",
               static_cast<unsigned>(id));
    if (!CopyField(id, before, dest, printerData)) return false;
  }
  return true;
}

// The merge over a bounded copy of the input (steps after the copy).
int MergeBounded(DddContext* context, void* dest, BoundedInput* input, void* printerData, HANDLE printer,
                 std::uint16_t mode, int formDb) {
  void* in = input->bytes.get();
  int result = 1;
  if (input->readable >= kHeaderBytes && PublicSize(in, input->readable) >= kMinMergeDmSize) {
    const bool own = input->wholeDocument && dm_IsDriverDevmode(context, in) != 0;
    if (own) {
      DevmodeBuffer before(static_cast<std::uint8_t*>(dm_AllocDevmode(kWholeDevmodeKind)));
      if (!before) return 0;
      std::memcpy(before.get(), dest, tarndm::kDocumentPartSize);
      std::memcpy(static_cast<std::uint8_t*>(dest) + tarndm::kPublicDevmodeSize,
                  static_cast<std::uint8_t*>(in) + tarndm::kPublicDevmodeSize, tarndm::kDriverExtraSize);
      if (context != nullptr && !KeepOfferedPrivateValues(context, dest, before.get(), printerData, mode)) return 0;
    }
    std::int64_t inFields = 0, destFields = 0;
    if (!ReadNumber(kFidDmFields, in, printerData, &inFields) ||
        !ReadNumber(kFidDmFields, dest, printerData, &destFields))
      return 0;
    DWORD fields = static_cast<DWORD>(inFields);
    if (formDb) {
      std::int64_t collate = 0;
      DWORD mapped = 0;
      if (!context || !ReadNumber(kFidDmCollate, in, printerData, &collate) ||
          cfg_MergeFormDbFields(context->formDb, fields, static_cast<std::int32_t>(collate), &mapped) != 1)
        return 0;
      fields = mapped;
    }
    DWORD supported = 0;
    if (!fid_DefaultDmFields(context, &supported, 2)) return 0;
    if (own) {
      std::int64_t scale = 0;
      if (!ReadNumber(kFidScaleEnabled, in, printerData, &scale)) return 0;
      if (scale == 0) supported &= ~static_cast<DWORD>(DM_SCALE);
    }
    DWORD merged = 0;
    for (const MergeField& f : kMergeTable) {
      if (!(supported & fields & f.bit)) continue;
      if (!dm_CheckMergeField(context, in, input->readable, printerData, f.id, mode)) continue;
      if (!CopyField(f.id, in, dest, printerData)) return 0;
      merged |= f.bit;
    }
    if (!WriteNumber(kFidDmFields, dest, printerData, static_cast<DWORD>(destFields) | merged)) return 0;
    result = dm_ApplyMergeRules(context, dest, in, printerData, printer, supported, fields, mode, formDb);
  }
  // Enforced site settings hold whatever the application asked for.
  cfg_ApplyOverrides(context ? context->overrides : nullptr, dest, printerData, 1);
  return result;
}

}  // namespace

int dm_IsDriverDevmode(DddContext* context, void* devmode) {
  if (!devmode) return 0;
  for (std::uint16_t id : kOwnHeaderIds)
    if (!fid_CheckValue(context, id, devmode, nullptr, kMergeForDocument)) return 0;
  return 1;
}

int dm_ModelListsOptions(DddContext* context, std::uint16_t id) {
  if (context == nullptr) return 0;
  BYTE listKind = 0;
  DWORD options = 0;
  const WCHAR* name = nullptr;
  DddRecord* record = nullptr;
  std::uint16_t error = 0;
  if (!ddd_GetIdRecord(context, id, &listKind, &options, &name, &record, &error)) return 0;
  if (record != nullptr) ddd_FreeRecord(record);
  return options > 0 ? 1 : 0;
}

int dm_ValueInOwnRange(std::uint16_t id, void* devmode, void* printerData) {
  const tarncore::fid::SettingRange* range = tarncore::fid::FindSettingRange(id);
  if (range == nullptr) return 1;
  std::int64_t value = 0;
  if (!ReadNumber(id, devmode, printerData, &value)) return 0;
  return value >= range->low && value <= range->high ? 1 : 0;
}

int dm_ValueOffered(DddContext* context, std::uint16_t id, void* devmode, void* printerData, std::uint16_t mode) {
  if (!dm_ModelListsOptions(context, id)) return dm_ValueInOwnRange(id, devmode, printerData);
  return fid_CheckValue(context, id, devmode, printerData, mode) != 0 ? 1 : 0;
}

int fid_GetRangeArea(std::uint32_t row, std::uint16_t* area) {
  if (row >= dmr_RangeCount() || !area) return 0;
  *area = dmr_RangeTable()[row].area;
  return 1;
}

std::uint16_t fid_GetRangeItemId(std::uint32_t row, std::uint32_t n) {
  if (row >= dmr_RangeCount()) return 0;
  const tarndm::FidItemRow* rows = dmr_RangeTable()[row].rows;
  for (std::uint32_t i = 0;; ++i) {
    if (rows[i].id == 0) return 0;  // the end of the list (callers stop here)
    if (i == n) return static_cast<std::uint16_t>(rows[i].id);
  }
}

int dm_MergeDevmode(DddContext* context, void* dest, const void* input, DWORD inputSize, void* printerData,
                    HANDLE printer, std::uint16_t mode) {
  return dm_MergeDevmodeCore(context, dest, input, inputSize, printerData, printer, mode, 0);
}

int dm_MergeDevmodeCore(DddContext* context, void* dest, const void* input, DWORD inputSize, void* printerData,
                        HANDLE printer, std::uint16_t mode, int formDb) {
  if (!dest || !printerData) return 0;
  if (!input) return 1;
  BoundedInput copy;
  if (!CopyInput(input, inputSize, &copy)) return 0;
  return MergeBounded(context, dest, &copy, printerData, printer, mode, formDb);
}

int dm_MergeDevmodeTraced(DddContext* context, void* dest, const void* input, DWORD inputSize, void* printerData,
                          HANDLE printer, std::uint16_t mode) {
  if (!dest || !printerData) return 0;
  if (!input) return 1;
  BoundedInput copy;
  if (!CopyInput(input, inputSize, &copy)) return 0;
  DumpDevmode(copy.bytes.get(), u"\nInput DEVMODE(Public)", u"\nInput DEVMODE(dmFields)", u"\nInput DEVMODE(Private)",
              u"Input DEVMODE(Private)");
  std::int64_t formDbMerge = 0;
  const int formDb = context && cfg_FormDbPresent(context->formDb) &&
                     ReadNumber(kFidFormDbMerge, dest, printerData, &formDbMerge) && formDbMerge != 0;
  int result = 0;
  // The form database translates the application's values on our copy.
  if (!formDb || cfg_ApplyFormDbMaps(context->formDb, copy.bytes.get()) == 1)
    result = MergeBounded(context, dest, &copy, printerData, printer, mode, formDb);
  DumpDevmode(dest, u"\nOutput DEVMODE(Public)", u"\nOutput DEVMODE(dmFields)", u"\nOutput DEVMODE(Private)",
              u"Output DEVMODE(Private)");
  return result;
}

int dm_CheckMergeField(DddContext* context, void* input, DWORD inputSize, void* printerData, std::uint16_t field,
                       std::uint16_t mode) {
  if (!input) return 0;
  // These fields lie beyond the end of an older public header.
  if (field >= kFidDmIcmMethod && field <= kFidDmDitherType && PublicSize(input, inputSize) < kMinIcmDmSize) return 0;
  for (std::uint16_t id : kCheckedFields)
    if (id == field) return fid_CheckValue(context, field, input, printerData, mode) ? 1 : 0;
  return 1;
}

int dm_ApplyMergeRules(DddContext* context, void* dest, void* input, void* printerData, HANDLE printer, DWORD supported,
                       DWORD fields, std::uint16_t mode, int formDb) {
  const DWORD taken = supported & fields;
  if ((taken & kPaperFields) && !dm_MergePaper(context, dest, input, printerData, printer, fields)) return 0;
  if (taken & kResolutionFields) {
    // A form database that merges the resolution as a plain print quality
    // makes every merge do so.
    std::int16_t merge = 0, resolutionMode = 0;
    const FormDb* db = context ? context->formDb : nullptr;
    const bool plainQuality = cfg_GetFormDbMerge(db, kFormDbResolution, &merge) == 1 && merge == 1 &&
                              cfg_GetFormDbMode(db, kFormDbResolution, &resolutionMode) == 1 && resolutionMode == 1;
    if (!dm_MergeResolution(context, dest, input, printerData, plainQuality ? kMergeForCapabilities : mode)) return 0;
  }
  if (!dm_SyncTrueTypeOption(dest, printerData, kFidDmTTOption)) return 0;
  if (formDb && !fid_ApplyFormDbColorMode(context, dest, input, printerData)) return 0;
  if (!dm_SyncColorSetting(dest, printerData)) return 0;
  if (!opt_SyncScaleFieldFlag(dest)) return 0;
  // The bin setting follows the application's source unless that names the form's source.
  if (!dm_SyncBinSetting(dest, printerData, DMBIN_FORMSOURCE, kFidDmDefaultSource, kFidBinSetting)) return 0;
  if (!dm_SyncIcmMethod(dest, printerData)) return 0;
  if (formDb && (taken & DM_MEDIATYPE) && !fid_ApplyFormDbMediaType(context, dest, printerData)) return 0;
  return 1;
}

int dm_MergeResolution(DddContext* context, void* dest, void* input, void* printerData, std::uint16_t mode) {
  if (mode == kMergeForDocument) {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    FidValueHolder value;
    if (fid_GetValue(kFidDmResolution, input, printerData, &type, &size, &value) != tarndm::kDmaOk) return 0;
    if (!ddd_HasValueItem(context, kFidDmResolution, value.bytes)) return 1;  // not a resolution of the model
    if (!fid_SetValueSized(kFidDmResolution, dest, printerData, size, type, value.bytes)) return 0;
  } else if (mode == kMergeForCapabilities) {
    std::int64_t quality = 0;
    if (!ReadNumber(kFidDmPrintQuality, input, printerData, &quality)) return 0;
    if (quality <= 0) return 1;
    if (!WriteNumber(kFidDmPrintQuality, dest, printerData, quality) ||
        !WriteNumber(kFidDmYResolution, dest, printerData, quality))
      return 0;
  } else {
    return 0;
  }
  return UpdateDmFields(dest, kResolutionFields, 0) ? 1 : 0;
}

int dm_MergePaper(DddContext* context, void* dest, void* input, void* printerData, HANDLE printer, DWORD fields) {
  if (!input) return 0;
  void* target = dest ? dest : input;
  PaperHolder request, match;
  if (!ReadPaperRequest(input, printerData, &request.paper)) return 0;

  // This driver's own DEVMODE says whether the code or the size is searched first.
  void* decider = dm_IsDriverDevmode(context, input)            ? input
                  : (dest && dm_IsDriverDevmode(context, dest)) ? dest
                                                                : nullptr;
  int codeFirst = 0;
  if (decider) {
    std::int64_t first = 0, order = 0;
    if (!ReadNumber(kFidPaperCodeFirst, decider, printerData, &first) ||
        !ReadNumber(kFidPaperOrder, decider, printerData, &order))
      return 0;
    codeFirst = first != 0 ? 1 : static_cast<int>(order);
  }

  if (!dm_MatchPaper(context, target, printerData, printer, &request.paper, &match.paper, fields, codeFirst))
    return dest ? 1 : dm_CopyPrinterPaper(printer, input, printerData);

  if (!WriteNumber(kFidDmPaperLength, target, printerData, match.paper.length) ||
      !WriteNumber(kFidDmPaperWidth, target, printerData, match.paper.width) ||
      !WriteNumber(kFidDmPaperSize, target, printerData, match.paper.number))
    return 0;
  if (match.paper.name && !WriteText(kFidDmFormName, target, printerData, match.paper.name)) return 0;
  std::int64_t inputFields = 0;
  if (!ReadNumber(kFidDmFields, input, printerData, &inputFields)) return 0;
  DWORD set = static_cast<DWORD>(inputFields) & (DM_FORMNAME | DM_PAPERSIZE);
  DWORD clear = 0;
  if (codeFirst) set |= kPaperDimensionFields;
  if (match.paper.number == kCustomPaperCode) {
    set = (set & ~static_cast<DWORD>(DM_FORMNAME)) | kPaperDimensionFields;
    clear = DM_FORMNAME;
  }
  return UpdateDmFields(target, set, clear) ? 1 : 0;
}

int dm_MatchPaper(DddContext* context, void* devmode, void* printerData, HANDLE printer, const FidPaper* request,
                  FidPaper* result, DWORD fields, int codeFirst) {
  if (!request || !result || !(fields & kPaperFields)) return 0;
  const bool sized = request->length != 0 && request->width != 0;
  bool byCode = (fields & DM_PAPERSIZE) != 0;
  bool byName = (fields & DM_FORMNAME) != 0;
  bool bySize = (fields & kPaperDimensionFields) && sized;

  PaperHolder found;
  bool keepUser = false;
  bool decided = false;  // the request is kept as it is
  if (request->number == kCustomPaperCode) {
    std::int64_t keep = 0;
    if (!ReadNumber(kFidKeepUserSize, devmode, printerData, &keep)) return 0;
    keepUser = keep != 0;
    if (keepUser) {
      if ((fields & kPaperDimensionFields) == kPaperDimensionFields) {
        decided = true;
      } else {
        byCode = true;
        byName = bySize = false;
      }
    } else if (sized) {
      bySize = true;
      byCode = byName = false;
    }
  }

  bool matched = false;
  if (decided) {
    matched = KeepRequest(request, &found.paper);
  } else {
    const bool sizeFirst = request->number == kCustomPaperCode || !codeFirst;
    const PaperKey order[3] = {sizeFirst ? kKeySize : kKeyCode, sizeFirst ? kKeyCode : kKeyName,
                               sizeFirst ? kKeyName : kKeySize};
    for (PaperKey key : order) {
      if (key == kKeySize) {
        if (!bySize) continue;
        // The size decides: a form of that size, else the custom range.
        matched =
            fid_MatchPaperToForms(context, devmode, printerData, printer, kPaperMatchBySize, request, &found.paper);
        break;
      }
      if (!(key == kKeyCode ? byCode : byName)) continue;
      if (fid_FindFormByNameOrIndex(context, devmode, printerData, printer, key, request, &found.paper)) {
        matched = true;
        break;
      }
      if (key == kKeyCode && keepUser && request->number == kCustomPaperCode) {
        matched = KeepRequest(request, &found.paper);
        break;
      }
    }
  }
  if (!matched) return 0;
  fid_FreePaper(result);
  *result = found.paper;
  found.paper = FidPaper{};
  return 1;
}

int dm_CopyPrinterPaper(HANDLE printer, void* devmode, void* printerData) {
  auto* info = static_cast<PRINTER_INFO_2W*>(pd_GetPrinterInfo(printer, 2));
  if (!info) return 0;
  DEVMODEW* own = info->pDevMode;
  // The spooler keeps dmSize + dmDriverExtra bytes: the four fields must lie
  // in the public part it states.
  const bool holdsPaper = own && own->dmSize >= offsetof(DEVMODEW, dmFormName) + sizeof own->dmFormName;
  int ok = 0;
  if (holdsPaper) {
    ok = 1;
    for (std::uint16_t id : {kFidDmPaperSize, kFidDmPaperLength, kFidDmPaperWidth, kFidDmFormName})
      if (!CopyField(id, own, devmode, printerData)) {
        ok = 0;
        break;
      }
  }
  GlobalFree(info);
  return ok;
}
