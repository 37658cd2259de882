// Paper and media checks of constraint records: whether the paper in use
// fits the size range the model gives for a source, an output tray, a
// special sheet or a custom size, and which settings a misfit involves.

#include <cstring>
#include <memory>

#include "tarncst/cst_engine.h"
#include "tarnmodel/ddd_caps.h"
#include "tarndefaults/fid_defaults.h"
#include "tarnmodelctx/ddd_context.h"

using namespace tarncst;

namespace {

// Judges whether a paper's width and length lie inside a range taken from the model, and reports a
// misfit as bits naming the settings involved. A gather step first turns settings into a media
// context of paper, source, tray and related values, with a mask of the settings read. The checks
// then look up the paper's size, load the range for the source or bin, compare the two and cut the
// mask down to the bits that matter. The two Run functions return 0 for no conflict and 2 for an
// error, while most other functions return kCst codes.
constexpr WORD kFid389 = 389;
constexpr WORD kFid1313 = 1313;
constexpr WORD kFid333 = 333;
constexpr WORD kFid332 = 332;
constexpr WORD kFid410 = 410;
constexpr WORD kFid411 = 411;
constexpr WORD kFidSheetSources[3] = {407, 408, 409};
constexpr WORD kFidAltSwitch = 1887;
constexpr WORD kFidAltPaper = 1883;
constexpr WORD kFidAltSource = 1885;
// Size-range lists name the custom paper sizes by this code.
constexpr WORD kCustomSizeListCode = 262;
// Sources of the two special sheets.
constexpr WORD kSheet410Source = 4;
constexpr WORD kSheet411Source = 264;

// Both ends of the range count as fitting: with widths 100 to 200, a width of 200 fits and 201
// does not. Swapping the first two arguments tests the paper turned by a quarter.
bool Misfits(WORD w, WORD l, const CstSizeRange& r) {
  return w < r.minWidth || w > r.maxWidth || l < r.minLength || l > r.maxLength;
}

// Reads one setting as a number into `out` (the item's value when it names it).
bool Read(const CstSettingsRef* s, const CstItem* item, WORD id, std::int64_t* out) {
  return cst_ReadSettingNumber(s, item, id, out) == 0;
}

}  // namespace

// Paper and source may each hold a marker that sends the lookup on to a second setting, whose bit
// joins the mask only when it was really consulted. After a failure the context may be partly
// filled and must not be used.
WORD cst_GatherMediaContext(const CstSettingsRef* s, const CstItem* item, CstMediaContext* out) {
  if (s == nullptr || s->model == nullptr || out == nullptr) return kCstFailed;
  *out = CstMediaContext{};
  std::int64_t v = 0;
  if (!Read(s, item, kFidOutputPaper, &v)) return kCstFailed;
  out->paper = static_cast<WORD>(v);
  if (out->paper == kPaperFollowsDevmode) {
    if (!Read(s, item, kFidPaperSize, &v)) return kCstFailed;
    out->paper = static_cast<WORD>(v);
    out->mask |= kInvPaper8;
  }
  out->mask |= kInvPaper262;
  if (!Read(s, item, kFidInputSource, &v)) return kCstFailed;
  out->source = static_cast<WORD>(v);
  // With this feature present the marker is not followed and stays in source as its value.
  if (out->source == kSourceFollowsDevmode && !utl_HasModelFeature(&s->model->primary, kFeatureSourceFromInput)) {
    if (!Read(s, item, kFidPaperSource, &v)) return kCstFailed;
    out->source = static_cast<WORD>(v);
    out->mask |= kInvSource13;
  }
  out->mask |= kInvSource265;
  struct Field {
    WORD id;
    WORD bit;
  };
  // Settings 1313 and 332 carry no bit: they only switch a check on or off in cst_RunMediaCheck,
  // so a misfit never names them.
  const Field fields[] = {{kFid389, kInv389}, {kFid1313, 0},          {kFid333, kInv333}, {kFid332, 0},
                          {kFidOutputTray, kInvTray266}, {kFid410, kInv410}, {kFid411, kInv411}};
  for (const Field& f : fields) {
    // One unreadable setting fails the whole gather, even if the check being run would not use it.
    if (!Read(s, item, f.id, &v)) return kCstFailed;
    out->mask |= f.bit;
    switch (f.id) {
      case kFid389: out->v389 = static_cast<WORD>(v); break;
      case kFid1313: out->v1313 = static_cast<DWORD>(v); break;
      case kFid333: out->v333 = static_cast<WORD>(v); break;
      case kFid332: out->v332 = static_cast<WORD>(v); break;
      case kFidOutputTray: out->v266 = static_cast<WORD>(v); break;
      case kFid410: out->v410 = static_cast<WORD>(v); break;
      default: out->v411 = static_cast<WORD>(v); break;
    }
  }
  return kCstOk;
}

// Fills only paper, source and their two mask bits. No marker is followed here, and the other
// fields keep their initial values.
WORD cst_GatherMediaContextAlt(const CstSettingsRef* s, const CstItem* item, CstMediaContext* out) {
  if (s == nullptr || out == nullptr) return kCstFailed;
  *out = CstMediaContext{};
  std::int64_t v = 0;
  if (!Read(s, item, kFidAltPaper, &v)) return kCstFailed;
  out->paper = static_cast<WORD>(v);
  out->mask |= kInv1883;
  if (!Read(s, item, kFidAltSource, &v)) return kCstFailed;
  out->source = static_cast<WORD>(v);
  out->mask |= kInv1885;
  return kCstOk;
}

// Returns 1 on success and 0 on failure, not a kCst code. The size comes from a pair of settings
// for custom codes, from the devmode for kCustomPaperCode, and from the model's paper record
// otherwise.
int cst_GetPaperSize(const CstSettingsRef* s, WORD code, WORD* width, WORD* length) {
  if (s == nullptr || width == nullptr || length == nullptr) return 0;
  if (utl_IsCustomPaperCode(code)) {
    const WORD slot = utl_CustomPaperSlot(code);
    std::int64_t w = 0, l = 0;
    // Slot 2, for example, reads kFidCustomWidthBase + 2 and kFidCustomLengthBase + 2. No item is
    // passed, so the value of an item under test is not considered here.
    if (!Read(s, nullptr, static_cast<WORD>(kFidCustomWidthBase + slot), &w) ||
        !Read(s, nullptr, static_cast<WORD>(kFidCustomLengthBase + slot), &l)) {
      return 0;
    }
    *width = static_cast<WORD>(w);
    *length = static_cast<WORD>(l);
    return 1;
  }
  if (code == kCustomPaperCode) return utl_GetCustomPaperSize(s->devmode, s->printerData, width, length);
  // Checked this late because the two custom branches above do not need a model.
  if (s->model == nullptr) return 0;
  DddRecord* r = nullptr;
  if (ddd_LoadRecordAt(0, &s->model->primary, &s->model->shared, tarnmodel::kKindPaper, code, 0, &r) != 0) return 0;
  // Takes ownership of the loaded record so that every return below frees it.
  std::unique_ptr<DddRecord> hold(r);
  DddPoint size;
  if (ddd_GetPaperSizePart(r, &size) != 0) return 0;
  *width = size.x;
  *length = size.y;
  return 1;
}

WORD cst_GetPaperExtent(const CstSettingsRef* s, WORD code, WORD* width, WORD* length) {
  if (s == nullptr || s->model == nullptr || width == nullptr || length == nullptr) return kCstFailed;
  DddRecord* r = nullptr;
  if (ddd_LoadRecordAt(0, &s->model->primary, &s->model->shared, tarnmodel::kKindPaper, code, 0, &r) != 0) {
    return kCstFailed;
  }
  std::unique_ptr<DddRecord> hold(r);
  DddPoint lo, hi;
  if (ddd_GetPaperMinSize(r, &lo) != 0 || ddd_GetPaperMaxSize(r, &hi) != 0) return kCstFailed;
  // Other papers report the record's minimum size as their extent; only user and custom codes go
  // through the margin calculation.
  if (!utl_IsUserOrCustomPaperCode(code)) {
    *width = lo.x;
    *length = lo.y;
    return kCstOk;
  }
  WORD w = 0, l = 0;
  DddPoint leftBottom, rightTop;
  if (!cst_GetPaperSize(s, code, &w, &l) || ddd_GetPaperMargins(r, &leftBottom, &rightTop) != 0) return kCstFailed;
  // Works on signed 32-bit values so that margins wider than the paper give a negative number,
  // which becomes the lower limit instead of wrapping. A width of 40 with margins of 30 and 30
  // gives -20 and so returns lo.x.
  auto clamp = [](std::int32_t v, WORD a, WORD b) -> WORD {
    if (v < a) return a;
    if (v > b) return b;
    return static_cast<WORD>(v);
  };
  *width = clamp(static_cast<std::int32_t>(w) - leftBottom.x - rightTop.x, lo.x, hi.x);
  *length = clamp(static_cast<std::int32_t>(l) - leftBottom.y - rightTop.y, lo.y, hi.y);
  return kCstOk;
}

WORD cst_GetSourceSizeRange(DddContext* model, int kind, WORD number, CstSizeRange* out) {
  if (model == nullptr || out == nullptr) return kCstFailed;
  // The cast to DddListRecord below relies on only these two kinds getting through.
  if (kind != tarnmodel::kKindSourceList && kind != tarnmodel::kKindBinList) return kCstFailed;
  DddRecord* r = nullptr;
  if (ddd_LoadRecordAt(0, &model->primary, &model->shared, kind, number, 0, &r) != 0) return kCstFailed;
  std::unique_ptr<DddRecord> hold(r);
  const auto* list = static_cast<const DddListRecord*>(r);
  bool listsCustom = false;
  for (WORD code : list->firstList) listsCustom = listsCustom || code == kCustomSizeListCode;
  // A list without the custom size code has no range to offer. The result is kCstNoRange with out
  // untouched, and the callers here treat that as not fitting, not as an error.
  if (!listsCustom) return kCstNoRange;
  DddPoint a, b;
  if (ddd_GetListRecordPartA(r, &a) != 0 || ddd_GetListRecordPartB(r, &b) != 0) return kCstFailed;
  *out = CstSizeRange{a.x, a.y, b.x, b.y};
  return kCstOk;
}

// Returns kCstTrue for a misfit and then adds one bit to those already in the word. In the other
// cases the word is left unchanged.
WORD cst_CheckSizeRangeRecord(const CstSettingsRef* s, const CstItem* item, WORD rangeId, WORD* bits) {
  if (s == nullptr || s->model == nullptr || bits == nullptr) return kCstFailed;
  std::int64_t v = 0;
  if (!Read(s, item, kFidOutputPaper, &v)) return kCstFailed;
  WORD code = static_cast<WORD>(v);
  if (code == kPaperFollowsDevmode) {
    if (!Read(s, item, kFidPaperSize, &v)) return kCstFailed;
    code = static_cast<WORD>(v);
    // Paper taken from the devmode is tested with the user-or-custom predicate, while paper named
    // directly by the output setting must pass the custom-only one.
    if (!utl_IsUserOrCustomPaperCode(code)) return kCstFalse;
  } else if (!utl_IsCustomPaperCode(code)) {
    return kCstFalse;
  }
  WORD w = 0, l = 0;
  if (!cst_GetPaperSize(s, code, &w, &l)) return kCstFailed;
  DddRecord* r = nullptr;
  if (ddd_LoadRecordAt(0, &s->model->primary, &s->model->shared, tarnmodel::kKindPointPair, rangeId, 0, &r) != 0) {
    return kCstFailed;
  }
  std::unique_ptr<DddRecord> hold(r);
  const auto* pair = static_cast<const DddPointPairRecord*>(r);
  const CstSizeRange range{pair->first.x, pair->first.y, pair->second.x, pair->second.y};
  if (!Misfits(w, l, range)) return kCstFalse;
  *bits |= kInvPaper262;
  return kCstTrue;
}

// Starts from the bits of the settings read and strikes out those that are cleared by a fit or do
// not belong to the comparison. Whatever remains is the conflict, so kCstTrue means at least one
// bit is left.
WORD cst_CheckCustomSizeForSource(const CstSettingsRef* s, const CstItem* item, const DddTypedEntry* entry,
                                  WORD* bits) {
  if (s == nullptr || entry == nullptr || bits == nullptr) return kCstFailed;
  *bits = 0;
  CstMediaContext ctx;
  if (cst_GatherMediaContext(s, item, &ctx) != kCstOk) return kCstFailed;
  // Only the low five bits can be reported; tray and sheet bits from the gather are dropped here.
  WORD b = ctx.mask & 0x001F;
  if (!utl_IsUserOrCustomPaperCode(ctx.paper)) return kCstFalse;
  WORD w = 0, l = 0;
  if (!cst_GetPaperSize(s, ctx.paper, &w, &l)) return kCstFailed;
  CstSizeRange range;
  if (entry->comparison == kCmpSizeFor389) {
    b &= static_cast<WORD>(~(kInvSource13 | kInvSource265));
    const WORD rc = cst_GetSourceSizeRange(s->model, tarnmodel::kKindSourceList, ctx.v389, &range);
    if (rc == kCstFailed) return kCstFailed;
    // If the list has no custom range, nothing is struck out and the paper and 389 bits remain as
    // a conflict.
    if (rc == kCstOk && !Misfits(w, l, range)) b &= static_cast<WORD>(~(kInvPaper8 | kInvPaper262 | kInv389));
  } else {
    const WORD rc = cst_GetSourceSizeRange(s->model, tarnmodel::kKindSourceList, ctx.source, &range);
    if (rc == kCstFailed) return kCstFailed;
    bool fits = false;
    if (rc == kCstOk) {
      const bool normal = !Misfits(w, l, range);
      // With widths 100 to 200 and lengths 200 to 300, a 250 x 150 paper fails as it lies but fits
      // turned, as 150 x 250.
      const bool turned = !Misfits(l, w, range);
      switch (entry->comparison) {
        case kCmpSizeTurned: fits = turned; break;
        case kCmpSizeEitherWay: fits = normal || turned; break;
        default: fits = normal; break;
      }
    }
    if (fits) {
      b &= static_cast<WORD>(~(kInvSource13 | kInvSource265 | kInvPaper8 | kInvPaper262 | kInv389));
    } else {
      // This path tested the input source, so setting 389 is not part of the misfit.
      b &= static_cast<WORD>(~kInv389);
    }
  }
  if (b == 0) return kCstFalse;
  *bits = b;
  return kCstTrue;
}

namespace {

// Ties a check code to the kind of record that holds its range and to the mask bits a misfit may
// report. A gathered mask of 0x002F with keep 0x0023, for example, reports 0x0023.
struct MediaCheckRow {
  WORD check;
  int rangeKind;
  WORD keep;
};

constexpr MediaCheckRow kMediaChecks[] = {
    {kCstCheckSource, tarnmodel::kKindSourceList, 0x000F},
    {kCstCheckSpecialSource, tarnmodel::kKindSourceList, 0x0013},
    {kCstCheckBin, tarnmodel::kKindBinList, 0x0023},
    {kCstCheckSheet410, tarnmodel::kKindSourceList, 0x0040},
    {kCstCheckSheet411, tarnmodel::kKindSourceList, 0x0080},
    {kCstCheckSheet411Bin, tarnmodel::kKindBinList, 0x00A0},
    {kCstCheckSheet410Bin, tarnmodel::kKindBinList, 0x0060},
    {kCstCheckInserter, tarnmodel::kKindSourceList, 0x0803},
};

}  // namespace

// Returns 0 for no conflict, 1 for a misfit and 2 for an error. Misfit bits are added to the
// caller's word, so the word can build up over several records. A record stopped by the mode
// filter or with an unknown check leaves it alone, but a check that does not apply zeroes it.
WORD cst_RunMediaCheck(int mode, const CstSettingsRef* s, const CstItem* item, const DddConstraintRecord* record,
                       WORD* bits) {
  if (s == nullptr || record == nullptr || bits == nullptr) return 2;
  if (!cst_PassesModeFilter(mode, record->value)) return 0;
  const WORD check = record->value & kCstFlagCheckMask;
  const MediaCheckRow* row = nullptr;
  for (const MediaCheckRow& r : kMediaChecks) {
    if (r.check == check) row = &r;
  }
  if (row == nullptr) return 0;
  CstMediaContext ctx;
  const bool gathered = cst_GatherMediaContext(s, item, &ctx) == kCstOk;
  WORD paper = ctx.paper;
  WORD number = 0;
  bool applies = true;
  // Picks which paper is measured and which source or bin supplies the range. The sheet checks
  // measure the paper of setting 410 or 411 instead of the main one.
  switch (check) {
    case kCstCheckSource: number = ctx.source; break;
    case kCstCheckSpecialSource: number = ctx.v389, applies = ctx.v1313 != 0; break;
    case kCstCheckBin: number = ctx.v266; break;
    case kCstCheckSheet410: paper = ctx.v410, number = kSheet410Source; break;
    case kCstCheckSheet411: paper = ctx.v411, number = kSheet411Source; break;
    case kCstCheckSheet411Bin: paper = ctx.v411, number = ctx.v266; break;
    case kCstCheckSheet410Bin: paper = ctx.v410, number = ctx.v266; break;
    // Serves the inserter check, the only table row without its own case. A row added to
    // kMediaChecks without a case would also land here.
    default: number = ctx.v333, applies = ctx.v332 != 0; break;
  }
  // The switch only copied values, so leaving here keeps a partly filled context from being used.
  if (!gathered) return 2;
  if (!applies) {
    *bits = 0;
    return 0;
  }
  WORD w = 0, l = 0;
  if (!cst_GetPaperSize(s, paper, &w, &l)) return 2;
  CstSizeRange range;
  const WORD rc = cst_GetSourceSizeRange(s->model, row->rangeKind, number, &range);
  if (rc == kCstFailed) return 2;
  if (rc == kCstOk && !Misfits(w, l, range)) {
    *bits = 0;  // a fit clears everything the word held, also earlier records' bits
    return 0;
  }
  // Also names whichever of settings 407 to 409 select the sheet's source: if 408 holds 4 during
  // the 410 check, kInv408 is added. A failed read returns 2 but leaves bits already added in
  // place.
  if (check == kCstCheckSheet410 || check == kCstCheckSheet411) {
    constexpr WORD kSheetBits[3] = {kInv407, kInv408, kInv409};
    for (int i = 0; i < 3; ++i) {
      std::int64_t v = 0;
      if (!Read(s, item, kFidSheetSources[i], &v)) return 2;
      if (v == number) *bits |= kSheetBits[i];
    }
  }
  *bits |= ctx.mask & row->keep;
  return 1;
}

// Applies only to user and custom papers; others return 0. The result of ddd_CheckCustomSizeLimit
// is passed on unchanged.
WORD cst_RunCustomSizeLimitCheck(int mode, const CstSettingsRef* s, const CstItem* item,
                                 const DddConstraintRecord* record) {
  if (s == nullptr || s->model == nullptr || record == nullptr) return 2;
  if (!cst_PassesModeFilter(mode, record->value)) return 0;
  std::int64_t alt = 0;
  CstMediaContext ctx;
  WORD gathered;
  // An unreadable switch counts as off and leads to the normal gather. Only the low 16 bits
  // decide, so 65536 would also count as off.
  if (Read(s, item, kFidAltSwitch, &alt) && static_cast<WORD>(alt) != 0) {
    gathered = cst_GatherMediaContextAlt(s, item, &ctx);
  } else {
    gathered = cst_GatherMediaContext(s, item, &ctx);
  }
  if (gathered != kCstOk) return 2;
  if (!utl_IsUserOrCustomPaperCode(ctx.paper)) return 0;
  WORD w = 0, l = 0;
  if (!cst_GetPaperSize(s, ctx.paper, &w, &l)) return 2;
  // Without a loadable paper record the limits are unknown: an error, never a fit.
  return ddd_CheckCustomSizeLimit(&s->model->primary, &s->model->shared, ctx.paper, w, l);
}

// Lists the settings behind each check kind, covering the same eight kinds as kMediaChecks, so a
// new kind needs a row in both tables. Flags without a matching check add nothing.
void cst_AddCheckKindIds(WORD flags, ChangedIdList* involved) {
  struct Row {
    WORD check;
    WORD ids[4];
  };
  static constexpr Row kRows[] = {
      {kCstCheckSource, {kFidOutputPaper, kFidPaperSize, kFidInputSource, kFidPaperSource}},
      {kCstCheckSpecialSource, {kFidOutputPaper, kFidPaperSize, kFid389, 0}},
      {kCstCheckBin, {kFidOutputPaper, kFidPaperSize, kFidOutputTray, 0}},
      {kCstCheckSheet410, {kFid410, 0, 0, 0}},
      {kCstCheckSheet411, {kFid411, 0, 0, 0}},
      {kCstCheckSheet411Bin, {kFid411, kFidOutputTray, 0, 0}},
      {kCstCheckSheet410Bin, {kFid410, kFidOutputTray, 0, 0}},
      {kCstCheckInserter, {kFidOutputPaper, kFidPaperSize, kFid333, 0}},
  };
  const WORD check = flags & kCstFlagCheckMask;
  for (const Row& r : kRows) {
    if (r.check != check) continue;
    for (WORD id : r.ids) {
      // Zero is padding in the rows and is skipped. The first failed add ends the work without
      // telling the caller, and ids added before it stay in the list.
      if (id != 0 && cst_AddChangedId(id, kCstReportIdCapacity, involved) != kCstOk) return;
    }
  }
}
