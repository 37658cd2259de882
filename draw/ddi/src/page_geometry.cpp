// The paper a PDEV lays the document out on and the paper its job prints
// on. Papers come from the spooler's forms, the model's paper records and,
// for a size no paper has, the custom-size rules of the model; lengths are
// worked out in 0.1 mm and stored in the driver's unit of 1/18432 inch.

#include "tarndraw/page_geometry.h"

#include <cstdlib>
#include <limits>
#include <memory>

#include "tarncore/utils.h"
#include "tarndraw/geometry_settings.h"
#include "tarndraw/pdev.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/spool_forms.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_format.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"

namespace {

using tarndraw::kFormNameChars;

// The value field of a paper record holding this: the model feeds the
// model's default paper in place of the paper.
constexpr WORD kPaperValueUseDefaultPaper = 0xFFFF;
// Model section whose first 16-bit item aligns the printable area of a
// custom size (0.1 mm).
constexpr int kSectionCustomAlignment = 10;
// A size matches a paper when both lengths differ by at most 1 mm.
constexpr std::int32_t kSizeMatchTenths = 10;
using tarndraw::kMicronsPerTenth;

struct RecordDeleter {
  void operator()(DddPaperRecord* r) const { ddd_FreeRecord(r); }
};
using PaperRecordPtr = std::unique_ptr<DddPaperRecord, RecordDeleter>;

// A paper while it is chosen: 0.1 mm.
struct Paper {
  WCHAR formName[kFormNameChars] = {};
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::int32_t width = 0, length = 0;
  std::int32_t defaultPaper = 0;
  PaperRecordPtr record;
};

// What one computation reads, once.
struct Inputs {
  HANDLE printer = nullptr;
  DddContext* context = nullptr;
  DWORD fields = 0;
  std::int16_t paperSize = 0;
  std::int16_t paperWidth = 0, paperLength = 0;
  std::int16_t outputPaper = 0;
  WCHAR formName[kFormNameChars] = {};
  bool edgeToEdge = false;
  std::uint32_t catalogueSelector = 0;
};

enum class Step { kDone, kGoOn, kFail };

void CopyName(WCHAR (&dst)[kFormNameChars], const WCHAR* src) {
  dst[0] = 0;
  if (src != nullptr) lstrcpynW(dst, src, kFormNameChars);
}

PaperRecordPtr LoadPaper(DddContext* context, std::int32_t code) {
  if (code <= 0 || code > 0xFFFF) return nullptr;
  DddRecord* r = nullptr;
  if (ddd_LoadRecordAt(0, &context->primary, &context->shared, tarnmodel::kKindPaper, static_cast<WORD>(code), 0,
                       &r) != kDddOk ||
      r == nullptr)
    return nullptr;
  if (r->type != tarnmodel::kKindPaper) {
    ddd_FreeRecord(r);
    return nullptr;
  }
  return PaperRecordPtr(static_cast<DddPaperRecord*>(r));
}

// Walks the model's papers in record order until `match` takes one.
template <typename Match>
PaperRecordPtr FindPaper(DddContext* context, Match match) {
  const WORD count = ddd_GetRecordCount(&context->primary, tarnmodel::kKindPaper);
  for (WORD position = 1; position != 0 && position <= count; ++position) {
    DddRecord* r = nullptr;
    if (ddd_LoadRecord(0, &context->primary, &context->shared, tarnmodel::kKindPaper, position, &r) != kDddOk ||
        r == nullptr)
      continue;
    PaperRecordPtr paper(static_cast<DddPaperRecord*>(r));
    if (r->type == tarnmodel::kKindPaper && match(*paper)) return paper;
  }
  return nullptr;
}

PaperRecordPtr FindPaperByName(DddContext* context, const WCHAR* name) {
  if (name == nullptr || name[0] == 0) return nullptr;
  return FindPaper(context, [name](const DddPaperRecord& p) { return utl_SameText(p.name.s, name); });
}

// The paper of a spooler form: the built-in form's position as paper code
// when the model has that paper, else the first paper named like the form.
PaperRecordPtr FindPaperForForm(const Inputs& in, const WCHAR* name) {
  const DWORD builtin = cfg_FindBuiltinFormIndex(in.printer, name);
  if (builtin != 0) {
    PaperRecordPtr r = LoadPaper(in.context, static_cast<std::int32_t>(builtin));
    if (r) return r;
  }
  return FindPaperByName(in.context, name);
}

bool SameWidths(const DddPaperRecord& r) { return r.size.x == r.sizeSecond.x; }
bool SamePoints(const DddPaperRecord& r) { return r.size.x == r.sizeSecond.x && r.size.y == r.sizeSecond.y; }

bool Between(std::int32_t v, WORD a, WORD b) { return v >= (a < b ? a : b) && v <= (a < b ? b : a); }

// The area a record's margins leave on a paper of the given size.
void AreaFromMargins(const Inputs& in, const DddPaperRecord& r, std::int32_t width, std::int32_t length,
                     Paper* paper) {
  const DddPoint none;
  const DddPoint& m1 = in.edgeToEdge ? none : r.marginLeftBottom;
  const DddPoint& m2 = in.edgeToEdge ? none : r.marginRightTop;
  paper->width = width;
  paper->length = length;
  paper->left = m1.x;
  paper->top = m1.y;
  paper->right = width - m2.x;
  paper->bottom = length - m2.y;
}

void FromRecord(const Inputs& in, PaperRecordPtr record, Paper* paper) {
  CopyName(paper->formName, record->name.s);
  AreaFromMargins(in, *record, record->size.x, record->size.y, paper);
  paper->record = std::move(record);
}

// Replaces the name with the spooler's when the code is a built-in form.
void TakeBuiltinFormName(const Inputs& in, std::int32_t code, Paper* paper) {
  SpoolFormInfo info;
  if (code > 0 && cfg_GetFormInfo(in.printer, static_cast<DWORD>(code), &info) == kCfgOk &&
      (info.flags & FORM_BUILTIN) != 0)
    CopyName(paper->formName, info.name);
}

bool FindFormBySize(const Inputs& in, std::int32_t width, std::int32_t length, SpoolFormGeometry* out) {
  FORM_INFO_1W* forms = nullptr;
  DWORD count = 0;
  if (cfg_EnumForms(in.printer, &forms, nullptr, &count) != kCfgOk) return false;
  bool found = false;
  for (DWORD k = 0; k < count && !found; ++k) {
    if (forms[k].Size.cx == width * kMicronsPerTenth && forms[k].Size.cy == length * kMicronsPerTenth)
      found = cfg_GetFormGeometry(in.printer, nullptr, k + 1, out) == kCfgOk;
  }
  std::free(forms);
  return found;
}

// The printable area of a size no fixed paper gives: with the catalogue
// selector, the imageable area of a spooler form (by name, else position,
// else exact size); otherwise the bounds of the custom papers centre a
// paper wider or longer than they print and align the area. False when
// the model has no custom bounds to go by.
bool CustomArea(const Inputs& in, std::int32_t width, std::int32_t length, const WCHAR* name, std::int32_t position,
                Paper* paper) {
  paper->width = width;
  paper->length = length;
  if (in.catalogueSelector != 0) {
    SpoolFormGeometry g;
    bool found = name != nullptr && name[0] != 0 && cfg_GetFormGeometry(in.printer, name, 0, &g) == kCfgOk;
    if (!found && position > 0)
      found = cfg_GetFormGeometry(in.printer, nullptr, static_cast<DWORD>(position), &g) == kCfgOk;
    if (!found) found = FindFormBySize(in, width, length, &g);
    if (found) {
      paper->left = g.left;
      paper->right = g.right;
      paper->top = g.top < g.bottom ? g.top : g.bottom;
      paper->bottom = g.top < g.bottom ? g.bottom : g.top;
      return true;
    }
  }
  const PaperRecordPtr bounds = LoadPaper(in.context, kCustomPaperBoundsRecord);
  if (!bounds) return false;
  std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (!in.edgeToEdge) {
    x1 = bounds->marginLeftBottom.x, y1 = bounds->marginLeftBottom.y;
    x2 = bounds->marginRightTop.x, y2 = bounds->marginRightTop.y;
  }
  const std::int32_t maxWidth = bounds->maxSize.x, maxLength = bounds->maxSize.y;
  if (x1 + x2 + maxWidth < width) {
    x1 = (width - maxWidth + 1) / 2;
    x2 = width - maxWidth - x1;
  }
  if (y1 + y2 + maxLength < length) {
    y1 = (length - maxLength + 1) / 2;
    y2 = length - maxLength - y1;
  }
  const std::int32_t alignment =
      static_cast<std::int32_t>(ddd_GetSectionValue(&in.context->primary, kSectionCustomAlignment, 2, 0));
  if (alignment > 1) {
    x2 += width % alignment;
    y2 += length % alignment;
  }
  paper->left = x1;
  paper->top = y1;
  paper->right = width - x2;
  paper->bottom = length - y2;
  return true;
}

bool DefaultPaper(const Inputs& in, PaperRecordPtr* out) {
  std::uintptr_t code = 0;
  WORD type = 0;
  std::uint16_t error = 0;
  if (!ddd_GetIdDefault(in.context, tarndraw::fid::kPaperSize, &code, &type, &error)) return false;
  if (type == tarnmodel::kValText) {  // a name, no paper code
    ddd_FreeIdDefault(code, type);
    return false;
  }
  *out = LoadPaper(in.context, static_cast<std::int32_t>(code));
  return *out != nullptr;
}

Step DocumentByFormName(const Inputs& in, Paper* doc) {
  SpoolFormGeometry g;
  const int rc = cfg_GetFormGeometry(in.printer, in.formName, 0, &g);
  if (rc == kCfgFailure) return Step::kGoOn;  // the spooler knows no such form
  if (rc != kCfgOk) return Step::kFail;
  PaperRecordPtr record = FindPaperForForm(in, in.formName);
  CopyName(doc->formName, in.formName);
  if (record && SameWidths(*record)) {
    AreaFromMargins(in, *record, g.width, g.length, doc);
  } else if (!CustomArea(in, g.width, g.length, in.formName, 0, doc)) {
    return Step::kFail;
  }
  doc->record = std::move(record);
  return Step::kDone;
}

Step DocumentByPaperCode(const Inputs& in, Paper* doc) {
  PaperRecordPtr record = LoadPaper(in.context, in.paperSize);
  if (record && SameWidths(*record)) {
    FromRecord(in, std::move(record), doc);
    TakeBuiltinFormName(in, in.paperSize, doc);
    return Step::kDone;
  }
  // No paper of its own, or a size range: the spooler's form of that number.
  SpoolFormGeometry g;
  const int rc = in.paperSize > 0 ? cfg_GetFormGeometry(in.printer, nullptr, static_cast<DWORD>(in.paperSize), &g)
                                  : kCfgBeyondList;
  if (rc == kCfgBeyondList || rc == kCfgFailure) return Step::kGoOn;
  if (rc != kCfgOk) return Step::kFail;
  if (!CustomArea(in, g.width, g.length, nullptr, in.paperSize, doc)) return Step::kFail;
  doc->record = std::move(record);
  return Step::kDone;
}

Step DocumentBySize(const Inputs& in, Paper* doc) {
  const std::int32_t w = in.paperWidth, l = in.paperLength;
  if (w <= 0 || l <= 0) return Step::kFail;
  PaperRecordPtr record = FindPaper(in.context, [w, l](const DddPaperRecord& p) {
    return !utl_IsUserOrCustomPaperCode(p.id) && std::abs(p.size.x - w) <= kSizeMatchTenths &&
           std::abs(p.size.y - l) <= kSizeMatchTenths;
  });
  if (record && SameWidths(*record)) {
    FromRecord(in, std::move(record), doc);
    return Step::kDone;
  }
  if (!CustomArea(in, w, l, nullptr, 0, doc)) return Step::kFail;
  doc->record = std::move(record);
  return Step::kDone;
}

bool ChooseDocumentPaper(const Inputs& in, Paper* doc) {
  if ((in.fields & DM_FORMNAME) != 0) {
    const Step s = DocumentByFormName(in, doc);
    if (s != Step::kGoOn) return s == Step::kDone;
    *doc = Paper{};
  }
  if ((in.fields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) != 0) return DocumentBySize(in, doc) == Step::kDone;
  if ((in.fields & DM_PAPERSIZE) != 0) {
    const Step s = DocumentByPaperCode(in, doc);
    if (s != Step::kGoOn) return s == Step::kDone;
    *doc = Paper{};
  }
  PaperRecordPtr record;
  if (!DefaultPaper(in, &record)) return false;
  FromRecord(in, std::move(record), doc);
  return true;
}

void CopyDocument(const Paper& doc, PaperRecordPtr record, Paper* out) {
  CopyName(out->formName, doc.formName);
  out->left = doc.left, out->top = doc.top, out->right = doc.right, out->bottom = doc.bottom;
  out->width = doc.width, out->length = doc.length;
  out->record = std::move(record);
}

// The output paper setting names a paper of the model.
Step OutputByCode(const Inputs& in, std::int32_t code, Paper* out) {
  PaperRecordPtr record = LoadPaper(in.context, code);
  if (!record) return Step::kGoOn;
  const bool builtin = cfg_IsBuiltinForm(in.printer, static_cast<DWORD>(code)) != 0;
  SpoolFormGeometry g;
  const int rc = builtin ? cfg_GetFormGeometry(in.printer, nullptr, static_cast<DWORD>(code), &g)
                 : record->name.s != nullptr ? cfg_GetFormGeometry(in.printer, record->name.s, 0, &g)
                                             : kCfgFailure;
  if (rc == kCfgOk) {
    CopyName(out->formName, record->name.s);
    if (builtin) TakeBuiltinFormName(in, code, out);
    AreaFromMargins(in, *record, g.width, g.length, out);
    out->record = std::move(record);
    return Step::kDone;
  }
  if (!SamePoints(*record)) return Step::kGoOn;
  FromRecord(in, std::move(record), out);
  return Step::kDone;
}

bool ChooseOutputPaper(const Inputs& in, const Paper& doc, Paper* out) {
  const std::int32_t code = static_cast<std::uint16_t>(in.outputPaper);
  if (code != tarndraw::kOutputPaperFollowsDocument) {
    const Step s = OutputByCode(in, code, out);
    if (s != Step::kGoOn) return s == Step::kDone;
    *out = Paper{};
  }
  PaperRecordPtr record = FindPaperForForm(in, doc.formName);
  if (record && record->word1 != kPaperValueUseDefaultPaper) {
    if (SamePoints(*record) || (Between(doc.width, record->size.x, record->sizeSecond.x) &&
                                Between(doc.length, record->size.y, record->sizeSecond.y))) {
      CopyDocument(doc, std::move(record), out);
      return true;
    }
  } else if (record) {
    // The model feeds its default paper for this one.
    PaperRecordPtr fallback;
    if (!DefaultPaper(in, &fallback)) return false;
    if (doc.width <= fallback->size.x && doc.length <= fallback->size.y) {
      out->record = std::move(fallback);
      out->defaultPaper = 1;
    } else {
      FromRecord(in, std::move(fallback), out);
    }
    return true;
  }
  PaperRecordPtr custom = LoadPaper(in.context, kCustomPaperBoundsRecord);
  if ((in.paperSize != kUserDefinedPaperCode && in.catalogueSelector == 0) || !custom) {
    PaperRecordPtr fallback;
    if (!DefaultPaper(in, &fallback)) return false;
    FromRecord(in, std::move(fallback), out);
    out->defaultPaper = 1;
    return true;
  }
  CopyDocument(doc, std::move(custom), out);
  return true;
}

std::int32_t TenthsToUnits(std::int32_t tenths) { return gd_MicronsToUnits(tenths * kMicronsPerTenth); }

void Store(Paper* paper, PageGeometry* g) {
  CopyName(g->formName, paper->formName);
  g->areaLeft = TenthsToUnits(paper->left);
  g->areaTop = TenthsToUnits(paper->top);
  g->areaRight = TenthsToUnits(paper->right);
  g->areaBottom = TenthsToUnits(paper->bottom);
  g->paperWidth = TenthsToUnits(paper->width);
  g->paperLength = TenthsToUnits(paper->length);
  g->rotated = 0;
  g->defaultPaper = paper->defaultPaper;
  g->paperRecord = paper->record.release();
}

// Turns a portrait geometry a quarter turn for landscape.
void TurnForLandscape(PageGeometry* g) {
  const PageGeometry old = *g;
  g->paperWidth = old.paperLength;
  g->paperLength = old.paperWidth;
  g->areaLeft = old.areaTop;
  g->areaTop = old.paperWidth - old.areaRight;
  g->areaRight = old.areaBottom;
  g->areaBottom = old.paperWidth - old.areaLeft;
  g->rotated = 1;
}

// Single precision, truncated toward zero; a result beyond 32 bits keeps
// the nearest representable value.
std::int32_t Scale(std::int32_t value, float multiplier, float divisor) {
  const float product = static_cast<float>(value) * multiplier;
  const float result = product / divisor;
  if (!(result > -2147483648.0f)) return std::numeric_limits<std::int32_t>::min();
  if (!(result < 2147483648.0f)) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(result);
}

}  // namespace

std::int32_t gd_MicronsToUnits(std::int32_t microns) {
  return Scale(microns, static_cast<float>(tarndraw::kUnitsPerInch), static_cast<float>(tarndraw::kMicronsPerInch));
}

std::int32_t gd_UnitsToMicrons(std::int32_t units) {
  return Scale(units, static_cast<float>(tarndraw::kMicronsPerInch), static_cast<float>(tarndraw::kUnitsPerInch));
}

std::int32_t gd_UnitsToDots(std::int32_t units, std::int32_t dpi) {
  return Scale(units, static_cast<float>(dpi), static_cast<float>(tarndraw::kUnitsPerInch));
}

int gd_ComputePaperGeometry(DriverPdev* pdev) {
  if (!gd_IsValidPdev(pdev) || pdev->dddContext == nullptr) return 0;
  Inputs in;
  in.printer = pdev->printerHandle;
  in.context = pdev->dddContext;
  in.fields = static_cast<DWORD>(gd_GetSettingInt(pdev, tarndraw::fid::kDevmodeFields));
  in.paperSize = gd_GetSettingShort(pdev, tarndraw::fid::kPaperSize);
  in.paperWidth = gd_GetSettingShort(pdev, tarndraw::fid::kPaperWidth);
  in.paperLength = gd_GetSettingShort(pdev, tarndraw::fid::kPaperLength);
  in.outputPaper = gd_GetSettingShort(pdev, tarndraw::fid::kOutputPaper);
  // The form name field holds at most kFormNameChars characters.
  CopyName(in.formName, gd_GetSettingString(pdev, tarndraw::fid::kFormName));
  in.edgeToEdge = gd_GetSettingInt(pdev, tarndraw::fid::kEdgeToEdge) == 1;
  in.catalogueSelector = pdev->catalogueSelector;

  Paper doc, out;
  if (!ChooseDocumentPaper(in, &doc) || !ChooseOutputPaper(in, doc, &out)) return 0;

  gd_FreePageGeometry(&pdev->documentPaper);
  gd_FreePageGeometry(&pdev->outputPaper);
  Store(&doc, &pdev->documentPaper);
  Store(&out, &pdev->outputPaper);
  if ((in.fields & DM_ORIENTATION) != 0 &&
      gd_GetSettingShort(pdev, tarndraw::fid::kOrientation) == tarndraw::kOrientationLandscape)
    TurnForLandscape(&pdev->documentPaper);
  return 1;
}

void gd_FreePageGeometry(PageGeometry* geometry) {
  if (geometry == nullptr || geometry->paperRecord == nullptr) return;
  ddd_FreeRecord(geometry->paperRecord);
  geometry->paperRecord = nullptr;
}
