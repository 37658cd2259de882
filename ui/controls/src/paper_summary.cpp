// The paper summary of the main pages (paper, output paper and scale in one
// line) and the paper geometry and fit-to-paper scale behind it.

#include <algorithm>
#include <cstring>
#include <memory>

#include "tarncore/fid.h"
#include "tarncore/gutter_side.h"
#include "tarncore/messages.h"
#include "tarncore/utils.h"
#include "tarndevmode/devmode.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_format.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/form_db.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/resource.h"
#include "tarnplat/winuser.h"
#include "tarnui/item_store.h"
#include "tarnui/static_texts.h"
#include "tarnui/tooltips.h"

using namespace tarnui;
namespace fid = tarndraw::fid;

namespace {

// One setting as a 32-bit number (its type too, when asked). False when it
// cannot be read.
bool ReadSetting(void* devmode, void* printerData, std::uint16_t id, std::int32_t* out,
                 std::uint16_t* typeOut = nullptr) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  // On failure neither output is written, so callers that ignore the result depend on the value
  // they initialized.
  if (!devmode || fid_GetValue(id, devmode, printerData, &type, &size, &holder) != 0) return false;
  *out = fid_ValueToInt(type, &holder);
  if (typeOut) *typeOut = type;
  return true;
}

// Lets a unique_ptr release a loaded record through ddd_FreeRecord.
struct RecordFree {
  void operator()(DddRecord* r) const { ddd_FreeRecord(r); }
};

// The printable area of a model paper: for custom and user-defined sizes
// the size less the margins, each dimension held between the record's
// smallest and largest printable size; otherwise the smallest.
SIZEL PrintableArea(const DddPaperRecord& record, std::uint16_t paper, const SIZEL& size) {
  if (!utl_IsUserOrCustomPaperCode(paper)) return SIZEL{record.minSize.x, record.minSize.y};
  // The upper bound is applied first, so the lower one wins if the two ever cross. For a width of
  // 2100 with margins of 40 on both sides, 2020 is left; a largest printable width of 2000 brings
  // that to 2000.
  const auto bound = [](LONG value, WORD lowest, WORD highest) {
    if (value > highest) value = highest;
    if (value < lowest) value = lowest;
    return value;
  };
  return SIZEL{bound(size.cx - record.marginLeftBottom.x - record.marginRightTop.x, record.minSize.x,
                     record.maxSize.x),
               bound(size.cy - record.marginLeftBottom.y - record.marginRightTop.y, record.minSize.y,
                     record.maxSize.y)};
}

// The capacity is in characters and includes the terminator. A text that does not fit whole leaves
// out unchanged and gives false.
bool AppendText(WCHAR* out, std::size_t capacity, const WCHAR* text) {
  const std::size_t have = utl_WideLength(out), add = utl_WideLength(text);
  if (have + add + 1 > capacity) return false;
  std::memcpy(out + have, text, (add + 1) * sizeof(WCHAR));
  return true;
}

// The current option text of a setting after the separator cut.
bool AppendOptionText(CallContext* context, std::uint16_t id, bool strip, WCHAR* out) {
  const WCHAR* text = nullptr;
  if (!itm_GetCurrentOptionText(context, id, &text) || !text) return false;
  WCHAR copy[kPaperSummaryChars] = {};
  // The option text is reached through a const pointer, so the separator cut works on a copy.
  // lstrcpynW terminates the copy even when it has to shorten it.
  lstrcpynW(copy, text, kPaperSummaryChars);
  if (strip) ctl_StripLabelText(copy, kStripCutSeparator);
  return AppendText(out, kPaperSummaryChars, copy);
}

// The call's own model comes first, then that of the page's sheet. The result can be null;
// ctl_GetPaperGeometry and ctl_ComputeFitScale then return 0.
DddContext* CallModel(CallContext* context) {
  if (DddContext* model = pg_GetCallModel(context)) return model;
  HWND page = pg_GetCallWindow(context);
  SheetState* sheet = page ? pg_GetSheetState(page) : nullptr;
  return sheet ? sheet->model : nullptr;
}

}  // namespace

// Finds which settings hold the custom paper's width and length and reads them. The value type
// must be that of the setting the paper code came from, as it takes part in the search.
int uiu_GetPaperDims(void* devmode, void* printerData, std::uint16_t paper, std::int32_t* width,
                     std::int32_t* length, std::uint16_t valueType) {
  if (!devmode || !width || !length) return 0;
  tarncore::FidValueHolder code;
  code.SetRaw(paper);
  std::uint16_t widthId = 0, lengthId = 0, nameId = 0;
  if (!dm_FindCustomPaperSlot(&code, valueType, &widthId, &lengthId, &nameId, nullptr, 0)) return 0;
  // Both values are read into locals first, so the caller never gets a new width with an old
  // length.
  std::int32_t w = 0, l = 0;
  if (!ReadSetting(devmode, printerData, widthId, &w) || !ReadSetting(devmode, printerData, lengthId, &l)) return 0;
  *width = w;
  *length = l;
  return 1;
}

// Collects size, printable area and margins of one paper from the settings, the paper catalog or
// the model record. The four outputs are optional and are written together at the end, so a
// failure leaves them untouched.
int ctl_GetPaperGeometry(DddContext* model, void* devmode, void* printerData, std::uint16_t paper,
                         std::uint16_t valueType, SIZEL* size, SIZEL* printable, SIZEL* leftBottom, SIZEL* rightTop) {
  if (!model) return 0;
  SIZEL s{}, p{}, lb{}, rt{};
  bool haveSize = false;
  // The user-defined paper takes its size from the settings, but its margins and printable area
  // still come from the catalog or the record below. haveSize keeps those branches from replacing
  // the size.
  if (paper == kUserDefinedPaper) {
    WORD w = 0, l = 0;
    if (!utl_GetCustomPaperSize(devmode, printerData, &w, &l)) return 0;
    s = SIZEL{w, l};
    haveSize = true;
  }
  // Codes below kFirstCatalogPaper are looked up in the model's records even when the model has a
  // catalog.
  if (cfg_HasPaperCatalog(model) == 1 && paper >= kFirstCatalogPaper) {
    SIZEL catalogSize{};
    if (cfg_GetCatalogPaperGeometry(model, paper, &catalogSize, &p, &lb, &rt) != 1) return 0;
    if (!haveSize) s = catalogSize;
  } else {
    DddRecord* loaded = nullptr;
    if (ddd_LoadRecordAt(0, &model->primary, &model->shared, tarnmodel::kKindPaper, paper, 0, &loaded) != kDddOk ||
        !loaded)
      return 0;
    // Ownership is taken before the first check on the record, so the returns below free it.
    std::unique_ptr<DddRecord, RecordFree> owned(loaded);
    // The cast that follows is valid for paper records alone.
    if (loaded->type != tarnmodel::kKindPaper) return 0;
    const auto& record = *static_cast<const DddPaperRecord*>(loaded);
    if (!haveSize) {
      // A custom code has its dimensions in the settings; other codes use the size in the record.
      if (utl_IsCustomPaperCode(paper)) {
        std::int32_t w = 0, l = 0;
        if (!uiu_GetPaperDims(devmode, printerData, paper, &w, &l, valueType)) return 0;
        s = SIZEL{w, l};
      } else {
        s = SIZEL{record.size.x, record.size.y};
      }
    }
    // The area is worked out from s and not from the record's size, so that dimensions set by the
    // user count.
    p = PrintableArea(record, paper, s);
    lb = SIZEL{record.marginLeftBottom.x, record.marginLeftBottom.y};
    rt = SIZEL{record.marginRightTop.x, record.marginRightTop.y};
  }
  if (size) *size = s;
  if (printable) *printable = p;
  if (leftBottom) *leftBottom = lb;
  if (rightTop) *rightTop = rt;
  return 1;
}

// Finds the percentage that fits the input paper into the output area. That area is first reduced
// for a gutter and then multiplied for a poster, in this order, so the tile count applies to the
// area left on one sheet.
int ctl_ComputeFitScale(DddContext* model, void* devmode, void* printerData, std::uint16_t paper,
                        std::uint16_t outputPaper, std::uint16_t valueType, std::int32_t* percent) {
  if (!model || !devmode || !percent) return 0;
  std::int32_t basis = 0;
  // The result is not checked: if the setting cannot be read, basis stays 0 and is compared like
  // any other value.
  ReadSetting(devmode, printerData, fid::kEdgeToEdge, &basis);
  const bool wholePaper = basis == kScaleBasisWholePaper;

  SIZEL inSize{}, inPrintable{};
  if (!ctl_GetPaperGeometry(model, devmode, printerData, paper, valueType, &inSize, &inPrintable, nullptr, nullptr))
    return 0;
  // Input and output must be measured on the same basis, whole paper or printable area, or the
  // ratio would mix the two.
  const SIZEL input = wholePaper ? inSize : inPrintable;

  SIZEL outSize{}, outPrintable{}, lb{}, rt{};
  if (!ctl_GetPaperGeometry(model, devmode, printerData, outputPaper, valueType, &outSize, &outPrintable, &lb, &rt))
    return 0;
  // Dimensions are 16-bit in the model; the arithmetic is wide so that a
  // binding margin or a tile count cannot wrap them.
  std::int64_t wo = static_cast<WORD>(wholePaper ? outSize.cx : outPrintable.cx);
  std::int64_t lo = static_cast<WORD>(wholePaper ? outSize.cy : outPrintable.cy);

  std::int32_t binding = 0, bindingOn = 0, margin = 0;
  // The reads run left to right and stop at the first that fails, is off or names no edge. The
  // output area then stays as computed above.
  if (ReadSetting(devmode, printerData, fid::kFitGutter, &bindingOn) && bindingOn &&
      ReadSetting(devmode, printerData, fid::kGutterEdge, &binding) && binding != kBindingNone &&
      ReadSetting(devmode, printerData, fid::kGutterWidth1, &margin)) {
    // On the whole-paper basis the margins count as zero, so any positive gutter is wider than the
    // margin and reduces the area.
    const std::int64_t left = wholePaper ? 0 : static_cast<WORD>(lb.cx);
    const std::int64_t bottom = wholePaper ? 0 : static_cast<WORD>(lb.cy);
    const std::int64_t right = wholePaper ? 0 : static_cast<WORD>(rt.cx);
    const std::int64_t top = wholePaper ? 0 : static_cast<WORD>(rt.cy);
    const std::int64_t width = static_cast<WORD>(outSize.cx), length = static_cast<WORD>(outSize.cy);
    // The gutter goes on the edge the page's placement puts it on.
    switch (fid::GutterSideOf(binding)) {
      case fid::GutterSide::kLeft:
        // A gutter no wider than the margin already lies in the unprintable strip and changes
        // nothing. A wider one takes that margin's place, so the area is counted again from the
        // full width: 2100 with a right margin of 50 and a gutter of 100 leaves 1950. The other
        // edges work alike.
        if (left < margin) wo = width - right - margin;
        break;
      case fid::GutterSide::kRight:
        if (right < margin) wo = width - left - margin;
        break;
      case fid::GutterSide::kBottom:
        if (bottom < margin) lo = length - top - margin;
        break;
      case fid::GutterSide::kTop:
        if (top < margin) lo = length - bottom - margin;
        break;
      case fid::GutterSide::kNone:
      case fid::GutterSide::kInvalid:
        break;
    }
  }

  std::int32_t layout = 0, tiles = 0;
  if (ReadSetting(devmode, printerData, fid::kLayout, &layout) && layout == kLayoutPoster &&
      ReadSetting(devmode, printerData, fid::kPosterTiles, &tiles)) {
    if (tiles == kPosterTwoSheets) {
      // Two sheets joined along their long sides form a turned page: 1480 by 2100 becomes 2100
      // wide and 2960 long. The old length has to be saved because the next line overwrites it.
      const std::int64_t turnedWidth = lo;
      lo = 2 * wo;
      wo = turnedWidth;
    } else {
      // The second byte of the setting multiplies the width and the lowest byte the length, so
      // 0x0203 makes the area twice as wide and three times as long.
      wo *= (tiles >> 8) & 0xFF;
      lo *= tiles & 0xFF;
    }
  }

  const std::int64_t wi = static_cast<WORD>(input.cx), li = static_cast<WORD>(input.cy);
  // A binding margin wider than the paper, or no tiles, leaves no area: no
  // scale rather than a wrapped one.
  if (wi == 0 || li == 0 || wo <= 0 || lo <= 0) return 0;
  // The ratio is taken in tenths of a percent and rounded to whole percent. From 2100 by 2970 to
  // 1480 by 2100 the width gives 704 tenths, so 70, and the length 707, so 71. The smaller, 70, is
  // used because the tighter direction decides.
  const std::int64_t byWidth = (wo * 1000 / wi + 5) / 10, byLength = (lo * 1000 / li + 5) / 10;
  *percent = static_cast<std::int32_t>(std::min(byWidth, byLength));
  return 1;
}

// A zoom set by hand takes precedence and is returned as stored; otherwise the scale is computed
// from the two papers. A manual switch that cannot be read counts as off.
int ctl_GetEffectiveZoom(CallContext* context, std::int32_t* percent) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!percent || !pg_GetCallSettings(context, &devmode, &printerData) || !devmode) return 0;
  std::int32_t manual = 0;
  if (ReadSetting(devmode, printerData, fid::kZoomOn, &manual) && manual)
    return ReadSetting(devmode, printerData, fid::kZoomPercent, percent) ? 1 : 0;
  std::int32_t paper = 0, output = 0;
  // The type read with the paper size goes along to the geometry lookup, where custom paper codes
  // need it.
  std::uint16_t type = 0;
  if (!ReadSetting(devmode, printerData, fid::kPaperSize, &paper, &type) ||
      !ReadSetting(devmode, printerData, fid::kOutputPaper, &output))
    return 0;
  // Following the document paper means input and output are the same, which gives 100 percent
  // unless a gutter or a poster changes the output area.
  if (output == tarncst::kPaperFollowsDevmode) output = paper;
  return ctl_ComputeFitScale(CallModel(context), devmode, printerData, static_cast<std::uint16_t>(paper),
                             static_cast<std::uint16_t>(output), type, percent);
}

// Builds the line in a local buffer and copies it out once it is complete, so a failure leaves out
// unchanged. The caller's buffer must hold kPaperSummaryChars characters, because the whole array
// is copied.
int ctl_FormatPaperSummary(CallContext* context, WCHAR* out) {
  HWND page = pg_GetCallWindow(context);
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!page || !out || !pg_GetCallSettings(context, &devmode, &printerData) || !devmode) return 0;
  std::int32_t perSheet = 0, layout = 0, output = 0;
  if (!ReadSetting(devmode, printerData, fid::kPagesPerSheet, &perSheet) ||
      !ReadSetting(devmode, printerData, fid::kLayout, &layout) ||
      !ReadSetting(devmode, printerData, fid::kOutputPaper, &output))
    return 0;
  DddContext* model = CallModel(context);
  // The paper name is cut at its separator unless the model has a paper catalog. The output
  // paper's name is cut in either case.
  const bool stripPaper = !model || cfg_HasPaperCatalog(model) != 1;
  HMODULE resources = pg_GetResourceModule();

  WCHAR text[kPaperSummaryChars] = {};
  if (!AppendOptionText(context, fid::kPaperSize, stripPaper, text)) return 0;
  // The output paper is named only when it has a setting of its own; otherwise the line would
  // repeat the same paper.
  if (output != tarncst::kPaperFollowsDevmode) {
    WCHAR joint[kSummaryJointChars + 1] = {};
    // LoadStringW counts the terminator in its size, hence the extra place in the buffer. A
    // missing or empty string returns 0 and ends the summary instead of leaving a gap in it.
    if (LoadStringW(resources, kIdsSummaryOutputJoint, joint, kSummaryJointChars + 1) <= 0 ||
        !AppendText(text, kPaperSummaryChars, joint) || !AppendOptionText(context, fid::kOutputPaper, true, text))
      return 0;
  }
  WCHAR pattern[kSummaryPatternChars + 1] = {};
  // With several pages on a sheet, or a booklet, the line ends with a fixed text, and the zoom is
  // not computed.
  if (perSheet != kOnePagePerSheet || layout == kLayoutBooklet) {
    if (LoadStringW(resources, kIdsSummaryNoScale, pattern, kSummaryPatternChars + 1) <= 0 ||
        !AppendText(text, kPaperSummaryChars, pattern))
      return 0;
  } else {
    std::int32_t percent = 0;
    WCHAR scale[kSummaryPatternChars * 2 + 16] = {};
    // The steps depend on each other from left to right: the percentage and the pattern must both
    // be there before the formatter joins them. A negative result from it ends the summary.
    if (!ctl_GetEffectiveZoom(context, &percent) ||
        LoadStringW(resources, kIdsSummaryScale, pattern, kSummaryPatternChars + 1) <= 0 ||
        utl_FormatPositional(scale, sizeof scale / sizeof scale[0], pattern, percent) < 0 ||
        !AppendText(text, kPaperSummaryChars, scale))
      return 0;
  }
  std::memcpy(out, text, sizeof text);
  return 1;
}

// Extends the row's default handler: that handler sees the message first, then the summary text
// and tooltip are put on top. Its result is what the caller gets, even when the summary cannot be
// built.
std::int32_t ctl_PaperSummaryProc(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const ControlRow* row, const void* extra) {
  HWND page = pg_GetCallWindow(context);
  DddContext* model = CallModel(context);
  // A refresh and the activation of the page are the two occasions on which the line is rebuilt.
  const bool show = message == UIM_REFRESH ||
                    (message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_SETACTIVE);
  // These models have no paper summary: the line is hidden once and the
  // row state, which would show it again, is not applied to it.
  const bool noSummary = model && utl_IsModelKind3Or4(&model->primary);
  if (noSummary && show) return 0;
  RowHandler defaults = pg_GetCallDefaultHandler(context);
  // Runs before the summary is written, so that text set by the default handler does not replace
  // it. ctl_StaticProc steps in when the call names no handler.
  const std::int32_t result = (defaults ? defaults : ctl_StaticProc)(context, message, wParam, lParam, row, extra);
  if (!page || !row || !model) return result;
  SheetState* sheet = pg_GetSheetState(page);
  if (noSummary) {
    if (message == WM_INITDIALOG)
      if (HWND control = GetDlgItem(page, row->controlId)) ShowWindow(control, SW_HIDE);
    return result;
  }
  std::int16_t kind = 0;
  pg_GetCallPageKind(context, &kind);
  // The tooltip window is looked up by page kind and may be null; the text of the line is still
  // set in that case.
  HWND tooltip = sheet ? pg_GetTooltipWindow(sheet, kind) : nullptr;
  const auto toolId = static_cast<UINT>(row->controlId);
  // The tool is registered once with an empty text. Later calls reach it by the same page, id and
  // flags, so these must stay the same throughout.
  if (message == WM_INITDIALOG) {
    if (sheet) pg_SetUserText(sheet, u"");
    if (tooltip) ctl_AddTooltip(page, tooltip, toolId, kSummaryTooltipFlags, u"");
    return result;
  }
  if (!show) return result;
  WCHAR text[kPaperSummaryChars] = {};
  // If the summary cannot be built, the control and its tooltip keep what they showed before.
  if (!ctl_FormatPaperSummary(context, text)) return result;
  SetDlgItemTextW(page, row->controlId, text);
  // The whole line also shows as the control's tooltip, where a narrow
  // control cuts it.
  if (HWND control = GetDlgItem(page, row->controlId); control && tooltip) {
    RECT place{};
    GetWindowRect(control, &place);
    // GetWindowRect gives screen coordinates, while the tool's rectangle is set relative to the
    // page. A null source window stands for the screen, and the rectangle is converted as its two
    // corner points.
    MapWindowPoints(nullptr, page, reinterpret_cast<LPPOINT>(&place), 2);
    ctl_SetTooltipRect(page, tooltip, toolId, kSummaryTooltipFlags, &place);
  }
  if (!sheet) return result;
  // A line too long for the sheet's user text leaves it empty rather than
  // holding the summary of settings that are no longer current.
  if (!pg_SetUserText(sheet, text)) pg_SetUserText(sheet, u"");
  // The tooltip takes its text from the sheet and not from the local buffer, so a line that was
  // too long for the sheet gives an empty tooltip while the control still shows it.
  WCHAR* user = nullptr;
  if (tooltip && pg_GetUserText(sheet, &user) && user)
    ctl_UpdateTooltipText(page, tooltip, toolId, kSummaryTooltipFlags, user);
  return result;
}
