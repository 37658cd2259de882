// Device capabilities: the dispatcher and its table of handlers, the paper,
// resolution and bin lists they answer from.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/fid_number.h"
#include "tarncore/messages.h"
#include "tarncore/utils.h"
#include "tarncst/cst_engine.h"
#include "tarncst/cst_rules.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/caps.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_format.h"
#include "tarnplat/winspool.h"

using tarndevmode::CapBinEntry;
using tarndevmode::CapPaperEntry;
using tarndevmode::kCapFailed;

namespace {

// Settings the handlers read.
constexpr WORD kFidSpecVersion = 2;
constexpr WORD kFidDmSize = 4;
constexpr WORD kFidDriverExtra = tarncore::fid::kDriverExtra;
constexpr WORD kFidDmFields = tarncore::fid::kDevmodeFields;
constexpr WORD kFidPaperLength = tarncore::fid::kPaperLength;
constexpr WORD kFidPaperWidth = tarncore::fid::kPaperWidth;
constexpr WORD kFidResolution = 14;  // print quality (high word) and Y resolution (low word)
constexpr WORD kFidSettingsVersion = 258;
constexpr WORD kFidStapleOption = 4101;  // device option: the stapler
constexpr WORD kFidDuplexOption = 4103;  // device option: the duplex unit
constexpr WORD kFidStapleAvailable = 5134;

// Model sections the handlers read.
constexpr int kSectionColourClass = 5;
constexpr int kSectionPrintRate = 16;
// Colour classes of section 5.
constexpr DWORD kColourClassMono = 1;
constexpr DWORD kColourClassColour = 2;
constexpr DWORD kColourClassColourAlt = 18;

// The spooler's form sizes are in 0.001 mm, paper entries in 0.1 mm.
constexpr LONG kFormToEntryUnits = 100;
// Names of custom paper entries give their size in whole millimetres.
constexpr std::int32_t kEntryToMillimetres = 10;

struct CapCall {
  HANDLE printer;
  WORD index;
  void* output;
  DWORD flags;
  void* devmode;
  void* printerData;
  DddContext* context;

  bool Has(DWORD need) const { return (flags & need) == need; }
  // The blocks as far as the flags vouch for them.
  void* Settings() const { return Has(tarndevmode::kCapSettingsValid) ? devmode : nullptr; }
  void* PrinterData() const { return Has(tarndevmode::kCapPrinterDataValid) ? printerData : nullptr; }
};

using CapHandler = LONG (*)(const CapCall&);

struct CapRow {
  WORD index;
  CapHandler handler;
};

// --- settings and model values ------------------------------------------------------

// A setting's value, or -1 when it cannot be read.
LONG SettingOrFail(const CapCall& c, WORD id) {
  std::int64_t v = 0;
  return fid_GetNumber(id, c.Settings(), c.PrinterData(), &v) ? static_cast<LONG>(v) : kCapFailed;
}

// The first 16 bits of a model value (a one-byte value widened).
WORD FirstWord(const void* value, WORD type) {
  if (value == nullptr) return 0;
  const WORD width = tarnmodel::ValueTypeWidth(type);
  if (width == 1) return *static_cast<const BYTE*>(value);
  WORD v = 0;
  if (width >= 2) std::memcpy(&v, value, 2);
  return v;
}

// The number of options of a setting record; false when it cannot be loaded.
bool OptionCount(DddContext* context, WORD id, DWORD* count) {
  DddRecord* record = nullptr;
  if (!ddd_GetIdRecord(context, id, nullptr, count, nullptr, &record, nullptr)) return false;
  ddd_FreeRecord(record);
  return true;
}

// Copies a text into a fixed slot of `chars` characters, filling the rest
// with zeros: a text of the slot's full length is left unterminated.
void CopyToSlot(WCHAR* slot, std::size_t chars, const WCHAR* text) {
  std::memset(slot, 0, chars * sizeof(WCHAR));
  const std::size_t n = utl_WideLengthBounded(text, chars);
  if (n > 0) std::memcpy(slot, text, n * sizeof(WCHAR));
}

// --- papers ------------------------------------------------------------------------------

struct FormList {
  FORM_INFO_1W* forms = nullptr;
  DWORD count = 0;
  ~FormList() { std::free(forms); }
  // The 1-based number of the form of that name, 0 when none.
  DWORD Find(const WCHAR* name) const {
    for (DWORD i = 0; i < count; ++i)
      if (utl_SameText(forms[i].pName, name)) return i + 1;
    return 0;
  }
};

// What filling paper entries reads besides the settings and the model: the
// spooler's forms and the resource file.
struct PaperFill {
  HANDLE printer;
  DddContext* context;
  void* devmode;
  void* printerData;
  FormList forms;
  HMODULE resources = nullptr;
};

// A custom paper slot: its name (setting 5929 + slot) and, when the spooler
// has a form named like the paper record, that form's number and size. A
// slot without a form keeps the size stored for it.
bool FillCustomPaper(const PaperFill& f, WORD slot, const WCHAR* paperName, CapPaperEntry* entry) {
  tarncore::FidValueHolder name;
  WORD type = 0;
  std::int32_t size = 0;
  if (fid_GetValue(static_cast<WORD>(tarncst::kFidCustomNameBase + slot), f.devmode, f.printerData, &type, &size,
                   &name) != tarndm::kDmaOk ||
      type != tarnmodel::kValText || name.Pointer() == nullptr)
    return false;
  const WCHAR* slotName = static_cast<const WCHAR*>(name.Pointer());
  if (const DWORD form = f.forms.Find(paperName); form != 0) {
    entry->code = static_cast<WORD>(form);
    entry->width = f.forms.forms[form - 1].Size.cx / kFormToEntryUnits;
    entry->length = f.forms.forms[form - 1].Size.cy / kFormToEntryUnits;
  } else {
    std::int64_t w = 0, l = 0;
    if (!fid_GetNumber(static_cast<WORD>(tarncst::kFidCustomWidthBase + slot), f.devmode, f.printerData, &w) ||
        !fid_GetNumber(static_cast<WORD>(tarncst::kFidCustomLengthBase + slot), f.devmode, f.printerData, &l))
      return false;
    entry->code = tarndevmode::kCapUnknownFormCode;
    entry->width = static_cast<std::int32_t>(w);
    entry->length = static_cast<std::int32_t>(l);
  }
  WCHAR format[MAX_PATH] = {};
  if (LoadStringW(f.resources, tarndevmode::kIdsCustomPaperEntry, format, MAX_PATH) > 0) {
    utl_FormatPositional(entry->name, tarndevmode::kCapPaperNameChars + 1, format, slotName,
                         entry->width / kEntryToMillimetres, entry->length / kEntryToMillimetres);
  } else {
    lstrcpynW(entry->name, slotName, tarndevmode::kCapPaperNameChars + 1);
  }
  return true;
}

// Any paper but a custom slot: the record's size (the model's default paper
// size for the user-defined paper), the option's name, and as its code the
// paper code when that is a built-in spooler form, 256 for the user-defined
// paper, else the number of the form named like the paper.
void FillModelPaper(const PaperFill& f, const DddOptionRecord& option, const DddPaperRecord& paper,
                    CapPaperEntry* entry) {
  entry->width = paper.size.x;
  entry->length = paper.size.y;
  if (paper.id == kUserDefinedPaperCode) {
    WORD w = 0, l = 0;
    if (ddd_GetDefaultPaperSize(f.context, tarncst::kFidPaperSize, &w, &l, nullptr)) {
      entry->width = w;
      entry->length = l;
    }
  }
  lstrcpynW(entry->name, option.name.s != nullptr ? option.name.s : u"", tarndevmode::kCapPaperNameChars + 1);
  if (cfg_IsBuiltinForm(f.printer, paper.id))
    entry->code = paper.id;
  else if (paper.id == kUserDefinedPaperCode)
    entry->code = kUserDefinedPaperCode;
  else
    entry->code = static_cast<WORD>(f.forms.Find(paper.name.s));
}

// The model paper that option n of setting 8 links to; false when either
// record cannot be loaded or the link is no paper.
bool LoadPaperOption(DddContext* context, WORD n, std::unique_ptr<DddRecord>* option,
                     std::unique_ptr<DddRecord>* paper) {
  DddRecord* o = nullptr;
  if (ddd_GetOptionItem(0, &context->primary, &context->shared, tarncst::kFidPaperSize, n, nullptr, &o) != kDddOk ||
      o == nullptr)
    return false;
  option->reset(o);
  DddRecord* p = nullptr;
  if (ddd_GetLinkedRecord(0, &context->primary, &context->shared, o, nullptr, &p) != kDddOk || p == nullptr)
    return false;
  paper->reset(p);
  return p->type == tarnmodel::kKindPaper;
}

// The papers answer and, with `entries`, the papers themselves: from the
// paper catalogue when the site builds one, else from the model's papers.
// The count is never more than the entries filled.
LONG CollectPapers(const CapCall& c, bool includeUserDefined, std::vector<CapPaperEntry>* entries,
                   int* userIndex) {
  *userIndex = -1;
  if (cfg_BuildPaperCatalog(c.printer, c.context, c.printerData) != 1) return kCapFailed;
  struct CatalogGuard {
    DddContext* context;
    ~CatalogGuard() { cfg_FreePaperCatalog(context); }
  } guard{c.context};

  if (!cfg_HasPaperCatalog(c.context)) {
    const int count = cap_EnumPapers(c.printer, c.devmode, c.printerData, c.context, nullptr, includeUserDefined);
    if (count <= 0) return kCapFailed;
    if (entries == nullptr) return count;
    entries->assign(static_cast<std::size_t>(count), CapPaperEntry{});
    const int filled =
        cap_EnumPapers(c.printer, c.devmode, c.printerData, c.context, entries->data(), includeUserDefined);
    if (filled <= 0) return kCapFailed;
    entries->resize(static_cast<std::size_t>(std::min(filled, count)));
    for (std::size_t i = 0; i < entries->size() && *userIndex < 0; ++i)
      if ((*entries)[i].code == kUserDefinedPaperCode) *userIndex = static_cast<int>(i);
    return static_cast<LONG>(entries->size());
  }

  std::uint16_t count = 0;
  if (cfg_CountCatalogPapers(c.context, &count, includeUserDefined ? 3 : 4) != 1 || count == 0) return kCapFailed;
  if (entries == nullptr) return count;
  // Form numbers stand for the paper codes; the user-defined paper has none.
  void* numbers = nullptr;
  void* sizes = nullptr;
  void* names = nullptr;
  DWORD numberBytes = 0, sizeBytes = 0, nameBytes = 0;
  int position = -1;
  const int include = includeUserDefined ? 1 : 0;
  const bool listed =
      cfg_ListCatalogPapers(c.context, kCatalogFormNumber, &numbers, &numberBytes, include, &position) == 1 &&
      cfg_ListCatalogPapers(c.context, kCatalogSize, &sizes, &sizeBytes, include, nullptr) == 1 &&
      cfg_ListCatalogPapers(c.context, kCatalogName, &names, &nameBytes, include, nullptr) == 1;
  std::size_t n = 0;
  if (listed) {
    n = std::min<std::size_t>({count, numberBytes / sizeof(WORD), sizeBytes / (2 * sizeof(std::int32_t)),
                               nameBytes / (kCatalogNameChars * sizeof(WCHAR))});
    entries->assign(n, CapPaperEntry{});
    for (std::size_t i = 0; i < n; ++i) {
      CapPaperEntry& e = (*entries)[i];
      std::memcpy(&e.code, static_cast<const BYTE*>(numbers) + i * sizeof(WORD), sizeof(WORD));
      std::memcpy(&e.width, static_cast<const BYTE*>(sizes) + i * 2 * sizeof(std::int32_t), sizeof(std::int32_t));
      std::memcpy(&e.length, static_cast<const BYTE*>(sizes) + (i * 2 + 1) * sizeof(std::int32_t),
                  sizeof(std::int32_t));
      std::memcpy(e.name, static_cast<const WCHAR*>(names) + i * kCatalogNameChars, kCatalogNameChars * sizeof(WCHAR));
    }
    if (position >= 0 && static_cast<std::size_t>(position) < n) {
      (*entries)[static_cast<std::size_t>(position)].code = kUserDefinedPaperCode;
      *userIndex = position;
    }
  }
  std::free(numbers);
  std::free(sizes);
  std::free(names);
  return n > 0 ? static_cast<LONG>(n) : kCapFailed;
}

// The user-defined size of the settings (dmPaperWidth, dmPaperLength), when
// the paper in use is the user-defined one and that size fits the model's
// custom size range.
bool CurrentUserDefinedSize(const CapCall& c, std::int32_t* width, std::int32_t* length) {
  if (cap_GetSettingWord(c.devmode, tarncst::kFidPaperSize) != kUserDefinedPaperCode) return false;
  const std::int32_t w = cap_GetSettingWord(c.devmode, kFidPaperWidth);
  const std::int32_t l = cap_GetSettingWord(c.devmode, kFidPaperLength);
  std::int32_t minW = 0, minL = 0, maxW = 0, maxL = 0;
  if (!fid_GetCustomSizeRange(c.context, &minW, &minL, &maxW, &maxL)) return false;
  if (w < minW || w > maxW || l < minL || l > maxL) return false;
  *width = w;
  *length = l;
  return true;
}

// DC_PAPERS, DC_PAPERSIZE, DC_PAPERNAMES.
LONG Papers(const CapCall& c) {
  if (!c.Has(tarndevmode::kCapAllInputs)) return kCapFailed;
  const bool include = utl_GetSetting5200(c.devmode, c.printerData) != 0;
  std::vector<CapPaperEntry> papers;
  int userIndex = -1;
  const LONG count = CollectPapers(c, include, c.output != nullptr ? &papers : nullptr, &userIndex);
  if (count < 0 || c.output == nullptr) return count;
  if (c.index == DC_PAPERSIZE && userIndex >= 0) {
    std::int32_t w = 0, l = 0;
    if (CurrentUserDefinedSize(c, &w, &l)) {
      papers[static_cast<std::size_t>(userIndex)].width = w;
      papers[static_cast<std::size_t>(userIndex)].length = l;
    }
  }
  for (std::size_t i = 0; i < papers.size(); ++i) {
    const CapPaperEntry& p = papers[i];
    switch (c.index) {
      case DC_PAPERS:
        std::memcpy(static_cast<BYTE*>(c.output) + i * sizeof(WORD), &p.code, sizeof(WORD));
        break;
      case DC_PAPERSIZE: {
        const std::int32_t pair[2] = {p.width, p.length};
        std::memcpy(static_cast<BYTE*>(c.output) + i * sizeof pair, pair, sizeof pair);
        break;
      }
      default:
        CopyToSlot(static_cast<WCHAR*>(c.output) + i * tarndevmode::kCapPaperNameChars,
                   tarndevmode::kCapPaperNameChars, p.name);
        break;
    }
  }
  return count;
}

// DC_MINEXTENT, DC_MAXEXTENT: over the papers without the user-defined size,
// the smallest (largest) length in the high word and width in the low word,
// each taken on its own.
LONG Extent(const CapCall& c, bool largest) {
  if (!c.Has(tarndevmode::kCapAllInputs)) return kCapFailed;
  std::vector<CapPaperEntry> papers;
  int userIndex = -1;
  if (CollectPapers(c, false, &papers, &userIndex) < 0 || papers.empty()) return kCapFailed;
  std::int32_t width = papers[0].width, length = papers[0].length;
  for (const CapPaperEntry& p : papers) {
    width = largest ? std::max(width, p.width) : std::min(width, p.width);
    length = largest ? std::max(length, p.length) : std::min(length, p.length);
  }
  return static_cast<LONG>(static_cast<std::int64_t>(length) * 65536 + width);
}

LONG MinExtent(const CapCall& c) { return Extent(c, false); }
LONG MaxExtent(const CapCall& c) { return Extent(c, true); }

// --- bins ------------------------------------------------------------------------------

// DC_BINS, DC_BINNAMES: the paper sources the constraints allow.
LONG Bins(const CapCall& c) {
  if (!c.Has(tarndevmode::kCapAllInputs)) return kCapFailed;
  WORD count = 0;
  CapBinEntry* bins = nullptr;
  if (!cap_GetAvailableBins(c.printer, c.context, c.devmode, c.printerData, &count, &bins)) return kCapFailed;
  if (c.output != nullptr) {
    for (WORD i = 0; i < count; ++i) {
      if (c.index == DC_BINS) {
        std::memcpy(static_cast<BYTE*>(c.output) + i * sizeof(WORD), &bins[i].value, sizeof(WORD));
      } else {
        // A slot keeps its terminator: at most 23 characters of a name.
        WCHAR* slot = static_cast<WCHAR*>(c.output) + i * tarndevmode::kCapBinNameChars;
        std::memset(slot, 0, tarndevmode::kCapBinNameChars * sizeof(WCHAR));
        lstrcpynW(slot, bins[i].name, tarndevmode::kCapBinNameChars);
      }
    }
  }
  std::free(bins);
  return count;
}

// --- the other handlers ------------------------------------------------------------------

LONG Fields(const CapCall& c) {
  if (c.Has(tarndevmode::kCapSettingsValid)) return SettingOrFail(c, kFidDmFields);
  if (c.Has(tarndevmode::kCapModelOpen)) {
    DWORD mask = 0;
    return fid_DefaultDmFields(c.context, &mask, 1) ? static_cast<LONG>(mask) : kCapFailed;
  }
  return tarndevmode::kCapDefaultDmFields;
}

LONG Duplex(const CapCall& c) {
  if (!c.Has(tarndevmode::kCapSettingsValid | tarndevmode::kCapPrinterDataValid)) return kCapFailed;
  const LONG unit = SettingOrFail(c, kFidDuplexOption);
  return unit < 0 ? kCapFailed : (unit != 0 ? 1 : 0);
}

LONG SettingOr(const CapCall& c, WORD id, LONG fallback) {
  return c.Has(tarndevmode::kCapSettingsValid) ? cap_GetSettingWord(c.devmode, id) : fallback;
}
LONG Size(const CapCall& c) { return SettingOr(c, kFidDmSize, tarndm::kPublicDevmodeSize); }
LONG Extra(const CapCall& c) { return SettingOr(c, kFidDriverExtra, tarndm::kDriverExtraSize); }
LONG Version(const CapCall& c) { return SettingOr(c, kFidSpecVersion, tarndevmode::kCapSpecVersion); }
LONG Driver(const CapCall& c) { return SettingOr(c, kFidSettingsVersion, tarndm::kLayoutRevision); }

LONG Resolutions(const CapCall& c) {
  if (!c.Has(tarndevmode::kCapModelOpen)) return kCapFailed;
  const int count = cap_EnumResolutions(c.context, static_cast<std::int32_t*>(c.output));
  return count > 0 ? count : kCapFailed;
}

LONG FileDependencies(const CapCall& c) {
  if (c.output != nullptr) *static_cast<WCHAR*>(c.output) = 0;
  return 0;
}

LONG TrueType(const CapCall&) { return DCTT_DOWNLOAD | DCTT_SUBDEV; }
LONG Orientation(const CapCall&) { return tarndevmode::kCapOrientationAngle; }

LONG Copies(const CapCall& c) {
  return c.Has(tarndevmode::kCapModelOpen) ? ddd_GetMaxCopies(c.context) : tarndevmode::kCapDefaultCopies;
}

LONG Collate(const CapCall&) { return utl_IsWindowsXpOrLater() ? 1 : kCapFailed; }

LONG PrintRate(const CapCall& c) {
  if (!c.Has(tarndevmode::kCapModelOpen)) return kCapFailed;
  return static_cast<LONG>(ddd_GetSectionValue(&c.context->primary, kSectionPrintRate, sizeof(WORD), 0));
}

LONG PrintRateUnit(const CapCall&) { return PRINTRATEUNIT_PPM; }

// DC_MEDIAREADY: every paper option of the model, the user-defined size too.
LONG MediaReady(const CapCall& c) {
  if (!c.Has(tarndevmode::kCapModelOpen)) return kCapFailed;
  DWORD count = 0;
  if (!OptionCount(c.context, tarncst::kFidPaperSize, &count)) return kCapFailed;
  if (c.output == nullptr) return static_cast<LONG>(count);
  for (DWORD n = 1; n <= count; ++n) {
    WCHAR* name = nullptr;
    void* value = nullptr;
    WORD type = 0;
    const WORD rc = ddd_GetOptionValue(&c.context->primary, &c.context->shared, tarncst::kFidPaperSize,
                                       static_cast<WORD>(n), &name, &value, &type);
    if (rc == kDddOk && name != nullptr)
      CopyToSlot(static_cast<WCHAR*>(c.output) + (n - 1) * tarndevmode::kCapPaperNameChars,
                 tarndevmode::kCapPaperNameChars, name);
    ddd_FreeBuffer(name);
    ddd_FreeBuffer(value);
    if (rc != kDddOk || name == nullptr) return kCapFailed;
  }
  return static_cast<LONG>(count);
}

LONG Staple(const CapCall& c) {
  if (!c.Has(tarndevmode::kCapModelOpen | tarndevmode::kCapPrinterDataValid)) return kCapFailed;
  const LONG stapler = SettingOrFail(c, kFidStapleOption);
  const LONG available = SettingOrFail(c, kFidStapleAvailable);
  if (stapler < 0 || available < 0) return kCapFailed;
  return stapler == 1 && available == 1 ? 1 : 0;
}

LONG ColourDevice(const CapCall& c) {
  if (!c.Has(tarndevmode::kCapModelOpen)) return kCapFailed;
  const DWORD colourClass = ddd_GetSectionValue(&c.context->primary, kSectionColourClass, 1, 0);
  if (colourClass == kColourClassMono) return 0;
  if (colourClass == kColourClassColour || colourClass == kColourClassColourAlt) return 1;
  return kCapFailed;
}

// Searched in this order; the row with index 0 ends the table.
constexpr CapRow kCapTable[] = {
    {DC_PAPERNAMES, Papers},
    {DC_PAPERSIZE, Papers},
    {DC_PAPERS, Papers},
    {DC_BINS, Bins},
    {DC_BINNAMES, Bins},
    {DC_ENUMRESOLUTIONS, Resolutions},
    {DC_TRUETYPE, TrueType},
    {DC_VERSION, Version},
    {DC_DRIVER, Driver},
    {DC_SIZE, Size},
    {DC_EXTRA, Extra},
    {DC_FIELDS, Fields},
    {DC_COPIES, Copies},
    {DC_DUPLEX, Duplex},
    {DC_ORIENTATION, Orientation},
    {DC_FILEDEPENDENCIES, FileDependencies},
    {DC_MINEXTENT, MinExtent},
    {DC_MAXEXTENT, MaxExtent},
    {DC_COLORDEVICE, ColourDevice},
    {DC_MEDIAREADY, MediaReady},
    {DC_PRINTRATE, PrintRate},
    {DC_PRINTRATEPPM, PrintRate},
    {DC_PRINTRATEUNIT, PrintRateUnit},
    {DC_STAPLE, Staple},
    {DC_COLLATE, Collate},
    {0, nullptr},
};

}  // namespace

LONG cap_DeviceCapabilities(HANDLE printer, WORD index, void* output, DWORD flags, void* devmode,
                            void* printerData, DddContext* context) {
  // A flag is only as good as the input it vouches for.
  if (context == nullptr) flags &= ~tarndevmode::kCapModelOpen;
  if (devmode == nullptr) flags &= ~tarndevmode::kCapSettingsValid;
  if (printerData == nullptr) flags &= ~tarndevmode::kCapPrinterDataValid;
  const CapCall call{printer, index, output, flags, devmode, printerData, context};
  for (const CapRow* row = kCapTable; row->index != 0; ++row)
    if (row->index == index) return row->handler(call);
  return kCapFailed;
}

int cap_EnumPapers(HANDLE printer, void* devmode, void* printerData, DddContext* context, CapPaperEntry* output,
                   BOOL includeUserDefined) {
  DWORD count = 0;
  if (context == nullptr || !OptionCount(context, tarncst::kFidPaperSize, &count)) return 0;
  const DWORD options = std::min<DWORD>(count, 0xFFFF);

  if (output == nullptr) {
    for (DWORD n = 1; n <= options; ++n) {
      std::unique_ptr<DddRecord> option, paper;
      if (!LoadPaperOption(context, static_cast<WORD>(n), &option, &paper)) break;
      if (!includeUserDefined && paper->id == kUserDefinedPaperCode) {
        --count;
        break;
      }
    }
    return static_cast<int>(count);
  }

  PaperFill fill{printer, context, devmode, printerData, {}, utl_GetResourceModule()};
  if (fill.resources == nullptr || cfg_EnumForms(printer, &fill.forms.forms, nullptr, &fill.forms.count) != kCfgOk)
    return 0;
  int filled = 0;
  for (DWORD n = 1; n <= options; ++n) {
    std::unique_ptr<DddRecord> option, paper;
    if (!LoadPaperOption(context, static_cast<WORD>(n), &option, &paper)) break;
    const auto& o = static_cast<const DddOptionRecord&>(*option);
    const auto& p = static_cast<const DddPaperRecord&>(*paper);
    if (!includeUserDefined && p.id == kUserDefinedPaperCode) continue;
    CapPaperEntry& entry = output[filled];
    entry = CapPaperEntry{};
    if (utl_IsCustomPaperCode(p.id)) {
      // The option's own value names its slot; a value that is no custom
      // code leaves the slot unknown and ends the list there.
      const WORD code = FirstWord(o.value.data, o.value.type);
      if (!utl_IsCustomPaperCode(code) || !FillCustomPaper(fill, utl_CustomPaperSlot(code), p.name.s, &entry)) break;
    } else {
      FillModelPaper(fill, o, p, &entry);
    }
    ++filled;
  }
  return filled;
}

int cap_EnumResolutions(DddContext* context, std::int32_t* output) {
  DWORD count = 0;
  if (context == nullptr || !OptionCount(context, kFidResolution, &count)) return 0;
  for (DWORD n = 1; n <= count && n <= 0xFFFF; ++n) {
    WCHAR* name = nullptr;
    void* value = nullptr;
    WORD type = 0;
    const WORD rc = ddd_GetOptionValue(&context->primary, &context->shared, kFidResolution, static_cast<WORD>(n),
                                       &name, &value, &type);
    std::uint32_t packed = 0;
    const bool ok = rc == kDddOk && value != nullptr && tarnmodel::ValueTypeWidth(type) == sizeof packed;
    if (ok) std::memcpy(&packed, value, sizeof packed);
    ddd_FreeBuffer(name);
    ddd_FreeBuffer(value);
    if (!ok) return 0;
    if (output != nullptr) {
      output[2 * (n - 1)] = static_cast<std::int32_t>(packed & 0xFFFF);
      output[2 * (n - 1) + 1] = static_cast<std::int32_t>(packed >> 16);
    }
  }
  return static_cast<int>(count);
}

namespace {

struct SourceOption {
  WORD value;
  std::u16string name;
};

// The options of a setting as value and name, up to the first option that is
// not there; false on any other failure.
bool ListSourceOptions(DddContext* context, WORD id, std::vector<SourceOption>* out) {
  for (WORD n = 1; n != 0; ++n) {
    WCHAR* name = nullptr;
    void* value = nullptr;
    WORD type = 0;
    const WORD rc = ddd_GetOptionValue(&context->primary, &context->shared, id, n, &name, &value, &type);
    if (rc == kDddOk) out->push_back(SourceOption{FirstWord(value, type), name != nullptr ? name : u""});
    ddd_FreeBuffer(name);
    ddd_FreeBuffer(value);
    if (rc == kDddNotFound) return true;
    if (rc != kDddOk) return false;
  }
  return true;
}

}  // namespace

int cap_GetAvailableBins(HANDLE printer, DddContext* context, void* devmode, void* printerData, WORD* count,
                         CapBinEntry** entries) {
  if (count != nullptr) *count = 0;
  if (entries != nullptr) *entries = nullptr;
  if (context == nullptr || count == nullptr || entries == nullptr) return 0;
  std::vector<SourceOption> sources, inputs;
  if (!ListSourceOptions(context, tarncst::kFidPaperSource, &sources) ||
      !ListSourceOptions(context, tarncst::kFidInputSource, &inputs))
    return 0;

  std::vector<const SourceOption*> available;
  for (const SourceOption& s : sources) {
    // A source that is also an input source is judged as that input source.
    const bool asInput = std::any_of(inputs.begin(), inputs.end(),
                                     [&](const SourceOption& i) { return i.value == s.value; });
    CstConflictReport report;
    const WORD rc = cst_SetValueWithConstraints(
        tarncst::kCstModeAll, printer, context, devmode, printerData, nullptr,
        asInput ? tarncst::kFidInputSource : tarncst::kFidPaperSource, asInput ? tarnmodel::kValUInt16 : tarnmodel::kValInt16,
        &s.value, &report, nullptr, 0);
    if (rc != tarncst::kCstOk) return 0;
    if (report.kind != tarncst::kCstConflictRefused && report.kind != tarncst::kCstConflictUnavailable)
      available.push_back(&s);
  }
  if (available.empty()) return 1;
  auto* list = static_cast<CapBinEntry*>(std::calloc(available.size(), sizeof(CapBinEntry)));
  if (list == nullptr) return 0;
  for (std::size_t i = 0; i < available.size(); ++i) {
    list[i].value = available[i]->value;
    lstrcpynW(list[i].name, available[i]->name.c_str(), tarndevmode::kCapBinNameChars + 1);
  }
  *count = static_cast<WORD>(available.size());
  *entries = list;
  return 1;
}

WORD cap_GetSettingWord(void* devmode, WORD functionId) {
  std::int64_t v = 0;
  return fid_GetNumber(functionId, devmode, nullptr, &v) ? static_cast<WORD>(v) : 0;
}
