// The two summaries of the first page. Every part of a line is a short text
// (fewer than 128 characters); a setting that cannot be read, a text that
// cannot be made or a part that does not fit makes the whole summary fail,
// and the page then keeps what it showed before.

#include "tarnui/settings_summary.h"

#include <cstring>
#include <string>

#include "tarncore/fid.h"
#include "tarncst/cst_engine.h"
#include "tarncst/cst_rules.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/form_db.h"
#include "tarnplat/winuser.h"
#include "tarnui/control_kit.h"
#include "tarnui/item_store.h"
#include "tarnui/page_list.h"
#include "tarnui/row_support.h"
#include "tarnui/sheet_session.h"
#include "tarnui/static_texts.h"
#include "tarnui/trays.h"
#include "tarnui/ui_units.h"

using namespace tarnui;

namespace {

// Settings the summaries name.
constexpr std::uint16_t kFidOrientation = 7;
constexpr std::uint16_t kFidPaperSize = 8;
constexpr std::uint16_t kFidCollate = 18;
constexpr std::uint16_t kFidPaperSource = 265;
constexpr std::uint16_t kFidStaple = 320;
constexpr std::uint16_t kFidOutputPaper = 327;
constexpr std::uint16_t kFidOutputOrientation = 328;
constexpr std::uint16_t kFidBanner = 332;
constexpr std::uint16_t kFidBannerSource = 333;
constexpr std::uint16_t kFidJobType = 334;
constexpr std::uint16_t kFidPunch = 341;
constexpr std::uint16_t kFidManualFeedDetail = 388;
// Entry i here pairs with entry i of kFidSpecialSource: BuildSection indexes both with section -
// 2, and sum_ShowSettingsSummary turns entry i into section 2 + i. Keep the two tables the same
// length and in the same order.
constexpr std::uint16_t kFidSpecialPage[3] = {404, 405, 406};
constexpr std::uint16_t kFidSpecialSource[3] = {407, 408, 409};
constexpr std::uint16_t kFidPunchPosition = 445;
constexpr std::uint16_t kFidLargeCapacityDetail = 447;
constexpr std::uint16_t kFidPageLayout = 448;
constexpr std::uint16_t kFidLayoutDetailOne = 449;
constexpr std::uint16_t kFidLayoutDetailMore = 450;
constexpr std::uint16_t kFidBypassDetail = 453;
constexpr std::uint16_t kFidScaleToNarrower = 1329;
constexpr std::uint16_t kFidCoverPrinted = 1340;
// The page list takes kPageListItems consecutive ids from here, 1834 to 1853; BuildSection derives
// each as first + i.
constexpr std::uint16_t kFidPageListFirst = 1834;
constexpr int kPageListItems = 20;

// Values with a meaning of their own here.
constexpr std::int64_t kJobTypeStoredOnly = 5;
constexpr std::int64_t kSourceManualFeed = 4;
constexpr std::int64_t kSourceBypass = 7;
constexpr std::int64_t kSourceLargeCapacity = 264;
// This value and the two below mean that there is nothing to name: SourceDetails then leaves the
// detail out without asking for its option text, so the section still succeeds.
constexpr std::int64_t kBypassNoDetail = 48;
constexpr std::int64_t kTrayPaperNone = 273;
constexpr std::int64_t kTrayMediaNone = 28;
constexpr std::int64_t kStapleBooklet[2] = {9, 10};
constexpr std::int64_t kPunchWithPaper = 5;
// The conflict kind that keeps the punch position from being named.
constexpr std::uint16_t kPunchConflictKind = 6;

// Resource strings.
constexpr UINT kIdsCoverPrinted = 5320;
constexpr UINT kIdsMainHeadline = 5321;
constexpr UINT kIdsUncollated = 9432;
constexpr UINT kIdsCollated = 9433;
constexpr UINT kIdsPaperChange = 9434;
constexpr UINT kIdsScaledHere = 9435;
constexpr UINT kIdsPunchDefault = 9446;

constexpr std::size_t kPartLimit = 128;  // characters, terminator included
const char16_t kJoin[] = u", ";
const char16_t kLineBreak[] = u"\r\n";

// A part: a text of fewer than 128 characters.
bool Part(const WCHAR* text, std::u16string* out) {
  if (text == nullptr) return false;
  const std::size_t n = std::char_traits<char16_t>::length(text);
  // The terminator counts towards the limit: 127 characters pass, 128 are refused. OptionPart
  // relies on this when it copies a part into a fixed buffer.
  if (n + 1 > kPartLimit) return false;
  out->assign(text, n);
  return true;
}

bool ResourcePart(UINT id, std::u16string* out) {
  // One character more than a part may have. LoadStringW cuts a long string to the buffer, so a
  // text of 128 or more characters arrives with 128 and Part refuses it; a buffer of exactly
  // kPartLimit would let it through silently cut to 127.
  WCHAR buffer[kPartLimit + 1] = {};
  const int n = LoadStringW(pg_GetResourceModule(), id, buffer, static_cast<int>(kPartLimit + 1));
  // A missing string and an empty one both load as 0 characters, and both count as failure.
  if (n <= 0) return false;
  return Part(buffer, out);
}

// The current option's text, cleaned with the strip mode (0: as it is).
bool OptionPart(CallContext* context, std::uint16_t id, std::uint16_t strip, std::u16string* out) {
  const WCHAR* text = nullptr;
  if (!itm_GetCurrentOptionText(context, id, &text) || !Part(text, out)) return false;
  if (strip != 0) {
    // The strip works in place on a terminated buffer, so the text leaves the string and comes
    // back. Part has capped it at 127 characters, which leaves at least one zero of the cleared
    // buffer as terminator.
    WCHAR buffer[kPartLimit] = {};
    std::memcpy(buffer, out->data(), out->size() * sizeof(WCHAR));
    ctl_StripLabelText(buffer, strip);
    out->assign(buffer);
  }
  return true;
}

// Paper names lose their size suffix only when the model has no paper
// catalogue (a catalogue's names carry none).
std::uint16_t PaperStrip(CallContext* context) {
  // Without a model the suffix is cut as well, as for a model that has no catalogue.
  DddContext* model = pg_GetCallModel(context);
  return model != nullptr && cfg_HasPaperCatalog(model) ? 0 : kStripCutSeparator;
}

// The details of a paper source, in parentheses; empty when it has none.
bool SourceDetails(CallContext* context, std::int64_t source, std::u16string* out) {
  // True with an empty out means that the source has no details; false means that a detail could
  // not be read. Clearing first matters because two of the paths below return true without writing
  // to out.
  out->clear();
  std::u16string first, second;
  if (source == kSourceManualFeed) {
    if (!OptionPart(context, kFidManualFeedDetail, 0, &first)) return false;
  } else if (source == kSourceBypass) {
    std::int64_t v = 0;
    if (!uiu_GetPageItemValue(context, kFidBypassDetail, &v)) return false;
    if (v != kBypassNoDetail && !OptionPart(context, kFidBypassDetail, 0, &first)) return false;
  } else if (source == kSourceLargeCapacity) {
    std::int64_t v = 0;
    if (!uiu_GetPageItemValue(context, kFidLargeCapacityDetail, &v)) return false;
    if (v != 0 && !OptionPart(context, kFidLargeCapacityDetail, 0, &first)) return false;
  } else {
    // The ids of the tray's own settings, filled in by the lookup. Entry 0 is used as the tray's
    // paper and entry 2 as its media.
    std::uint16_t ids[5] = {};
    if (!dlg_GetTraySettingIds(static_cast<std::uint16_t>(source), ids)) return true;  // a source without a tray
    std::int64_t paper = 0, media = 0;
    if (!uiu_GetPageItemValue(context, ids[0], &paper) || !uiu_GetPageItemValue(context, ids[2], &media)) return false;
    if (paper != kTrayPaperNone && !OptionPart(context, ids[0], PaperStrip(context), &first)) return false;
    if (media != kTrayMediaNone && !OptionPart(context, ids[2], kStripParenthesis, &second)) return false;
  }
  if (first.empty() && second.empty()) return true;
  *out = u"(";
  *out += first.empty() ? second : first;
  // With both texts, "A4" and "Plain" give "(A4, Plain)"; with the media alone the line above has
  // already taken it, giving "(Plain)".
  if (!first.empty() && !second.empty()) *out += kJoin + second;
  *out += u")";
  return true;
}

// Builds one section as headline plus up to four parts. The section - 2 indexes stay inside the
// three-entry tables only while the sections strictly between kSummaryMain and kSummaryBanner are
// 2, 3 and 4. The line is written at the very end, so a failure leaves it as it was.
bool BuildSection(int section, CallContext* context, bool withHeadline, std::u16string* line) {
  if (section < kSummaryMain || section > kSummaryBanner) return false;
  std::int64_t jobType = 0;
  if (!uiu_GetPageItemValue(context, kFidJobType, &jobType)) return false;
  const bool special = section > kSummaryMain && section < kSummaryBanner;
  std::u16string headline;
  if (withHeadline) {
    if (section == kSummaryMain) {
      if (!ResourcePart(kIdsMainHeadline, &headline)) return false;
    } else {
      const WCHAR* name = nullptr;
      const std::uint16_t id = special ? kFidSpecialPage[section - 2] : kFidBanner;
      if (!itm_GetItemName(context, id, &name) || !Part(name, &headline)) return false;
      // The headline carries its own separator, so the joining loop below puts no comma between it
      // and the first part.
      headline += u": ";
    }
  }
  std::u16string parts[4];  // paper, flag, source, page list
  if (section == kSummaryMain && !OptionPart(context, kFidPaperSize, PaperStrip(context), &parts[0])) return false;
  if (section == 2 || section == kSummaryBanner) {
    std::int64_t v = 0;
    if (!uiu_GetPageItemValue(context, section == 2 ? kFidCoverPrinted : kFidBanner, &v)) return false;
    // Section 2 counts any nonzero value as on, the banner only 1. As sum_ShowSettingsSummary adds
    // the banner section for any nonzero value, a banner of 2 still gets its line, but without
    // this text.
    const bool on = section == 2 ? v != 0 : v == 1;
    if (on && !ResourcePart(kIdsCoverPrinted, &parts[1])) return false;
  }
  const std::uint16_t sourceId = section == kSummaryMain ? kFidPaperSource
                                 : special              ? kFidSpecialSource[section - 2]
                                                        : kFidBannerSource;
  std::int64_t source = 0;
  std::u16string details;
  if (!uiu_GetPageItemValue(context, sourceId, &source) || !OptionPart(context, sourceId, 0, &parts[2]) ||
      !SourceDetails(context, source, &details))
    return false;
  // The details stand apart from the source's name, as the output
  // summary's details do ("Left (2 holes)"): a source whose name ends in
  // its own parenthesis ("Tray 1 (bypass)") would otherwise run into them.
  if (!details.empty()) parts[2] += u" " + details;
  if (section == 4) {
    void* devmode = nullptr;
    void* printerData = nullptr;
    if (!pg_GetCallSettings(context, &devmode, &printerData)) return false;
    ControlItem items[kPageListItems] = {};
    // The formatter is told which settings to read through the function ids; the other fields of
    // the items stay zero.
    for (int i = 0; i < kPageListItems; ++i) items[i].functionId = static_cast<std::uint16_t>(kFidPageListFirst + i);
    WCHAR list[kPartLimit] = {};
    // The size goes in as bytes (sizeof), not as a character count.
    if (!ctl_FormatPageListFromItems(list, sizeof list, nullptr, devmode, items, kPageListItems)) return false;
    if (list[0] != 0) {
      std::u16string inner;
      // The 3 stands for the two parentheses and the terminator: an inner text of 125 characters
      // fits, one of 126 fails.
      if (!Part(list, &inner) || inner.size() + 3 > kPartLimit) return false;
      parts[3] = u"(" + inner + u")";
    }
  }
  *line = headline;
  bool first = true;
  for (int i = 0; i < 4; ++i) {
    // A stored-only job keeps just the paper part. In a section other than the main one that part
    // is empty, which leaves the headline alone. The remaining parts have been made by then all
    // the same, so a failure in one of them still fails the section.
    if (i > 0 && jobType == kJobTypeStoredOnly) break;
    if (parts[i].empty()) continue;
    if (!first) *line += kJoin;
    *line += parts[i];
    first = false;
  }
  return true;
}

// Appends a piece when the bytes it needs are fewer than the bytes left.
class Appender {
 public:
  // Continues the text already in the buffer, which must therefore be terminated. The byte count
  // is that of the whole buffer, existing text included.
  Appender(WCHAR* text, int bytes) : text_(text), bytes_(bytes) {
    used_ = std::char_traits<char16_t>::length(text);
  }
  bool Add(const std::u16string& piece) {
    const long long left = static_cast<long long>(bytes_) - static_cast<long long>(used_ * sizeof(WCHAR));
    const long long needed = static_cast<long long>(piece.size() * sizeof(WCHAR));
    // Equality is refused to keep room for the terminator. With 20 bytes and 4 characters used, 12
    // bytes are left: 5 more characters (10 bytes) fit, 6 (12 bytes) do not. A refused piece
    // leaves the text unchanged.
    if (needed >= left) return false;
    std::memcpy(text_ + used_, piece.data(), piece.size() * sizeof(WCHAR));
    used_ += piece.size();
    text_[used_] = 0;
    return true;
  }

 private:
  WCHAR* text_;
  int bytes_;
  std::size_t used_ = 0;
};

// A staple text loses its last comma: the text before it runs on into the
// text after it.
std::u16string WithoutLastComma(std::u16string text) {
  // Only the comma goes and the space after it stays: "a, b, c" becomes "a, b c".
  const std::size_t at = text.rfind(u',');
  if (at != std::u16string::npos) text.erase(at, 1);
  return text;
}

// "<paper> <orientation>" of a paper setting and its orientation.
bool PaperWithOrientation(CallContext* context, std::uint16_t paper, std::uint16_t orientation, std::u16string* out) {
  std::u16string name, turn;
  if (!OptionPart(context, paper, PaperStrip(context), &name) || !OptionPart(context, orientation, 0, &turn))
    return false;
  *out = name + u" " + turn;
  return true;
}

bool PaperWidth(CallContext* context, std::uint16_t id, std::int64_t value, WORD* width) {
  DddContext* model = pg_GetCallModel(context);
  if (model == nullptr) return false;
  const auto v = static_cast<std::uint16_t>(value);
  WORD length = 0;
  std::uint16_t error = 0;
  return ddd_GetValuePaperSize(model, id, &v, width, &length, nullptr, nullptr, &error) != 0;
}

}  // namespace

// On success the caller owns the text and releases it with GlobalFree; on failure *out is null
// once the argument check has passed.
int sum_BuildSettingsSummary(int section, CallContext* context, void* /*devmode*/, void* /*printerData*/,
                             WCHAR** out, int withHeadline) {
  if (context == nullptr || out == nullptr) return 0;
  *out = nullptr;
  std::u16string line;
  if (!BuildSection(section, context, withHeadline != 0, &line)) return 0;
  // Without GMEM_MOVEABLE the memory is fixed, so the returned handle is itself the pointer. The
  // zero fill supplies the terminator, since the copy below leaves it out.
  auto* text = static_cast<WCHAR*>(GlobalAlloc(GMEM_ZEROINIT, (line.size() + 1) * sizeof(WCHAR)));
  if (text == nullptr) return 0;
  std::memcpy(text, line.data(), line.size() * sizeof(WCHAR));
  *out = text;
  return 1;
}

// Makes the extra sections first and the main one last, because the main section carries a
// headline only when another one exists. The control is set as the final step, so an earlier
// failure leaves its text alone.
int sum_ShowSettingsSummary(CallContext* context) {
  if (context == nullptr) return 0;
  HWND page = pg_GetCallWindow(context);
  SheetState* sheet = pg_GetSheetState(page);
  std::int64_t jobType = 0;
  if (sheet == nullptr || !uiu_GetPageItemValue(context, kFidJobType, &jobType)) return 0;
  std::u16string sections;
  bool any = false;
  auto add = [&](int section) {
    std::u16string line;
    if (!BuildSection(section, context, true, &line)) return false;
    any = true;
    // For a stored-only job the line is built and then dropped. It still sets the flag above, so
    // the main section gets its headline even though no other section is shown.
    if (jobType != kJobTypeStoredOnly) sections += kLineBreak + line;
    return true;
  };
  // The sheet flag chooses between two sets: the three special pages, each shown when its value is
  // exactly 1, or the banner, shown for any nonzero value.
  if (uiu_TestSheetFlag(sheet, kSheetFlagFeatureLevel)) {
    for (int i = 0; i < 3; ++i) {
      std::int64_t on = 0;
      if (!uiu_GetPageItemValue(context, kFidSpecialPage[i], &on)) return 0;
      if (on == 1 && !add(2 + i)) return 0;
    }
  } else {
    std::int64_t banner = 0;
    if (!uiu_GetPageItemValue(context, kFidBanner, &banner)) return 0;
    if (banner != 0 && !add(kSummaryBanner)) return 0;
  }
  std::u16string text;
  if (!BuildSection(kSummaryMain, context, any, &text)) return 0;
  // Each collected section begins with its own line break, so the main text needs no separator
  // here.
  text += sections;
  return SetDlgItemTextW(page, kIdcSettingsSummary, text.c_str()) ? 1 : 0;
}

// Appends to what text already holds. A return of 0 may come after some pieces were added, so the
// caller can't take the text as unchanged then.
int sum_BuildOutputSummary(CallContext* context, WCHAR* text, int bytes) {
  if (context == nullptr || text == nullptr || bytes <= 0) return 0;
  std::int64_t collate = 0, staple = 0, punch = 0, paper = 0, orientation = 0, outPaper = 0, outOrientation = 0,
               layout = 0, scale = 0;
  // All settings are read before the first piece is added, so an unreadable one fails while the
  // text is still untouched.
  if (!uiu_GetPageItemValue(context, kFidCollate, &collate) || !uiu_GetPageItemValue(context, kFidStaple, &staple) ||
      !uiu_GetPageItemValue(context, kFidPunch, &punch) || !uiu_GetPageItemValue(context, kFidPaperSize, &paper) ||
      !uiu_GetPageItemValue(context, kFidOrientation, &orientation) ||
      !uiu_GetPageItemValue(context, kFidOutputPaper, &outPaper) ||
      !uiu_GetPageItemValue(context, kFidOutputOrientation, &outOrientation) ||
      !uiu_GetPageItemValue(context, kFidPageLayout, &layout) ||
      !uiu_GetPageItemValue(context, kFidScaleToNarrower, &scale))
    return 0;
  Appender out(text, bytes);
  std::u16string piece;
  if (!ResourcePart(collate == 0 ? kIdsUncollated : kIdsCollated, &piece) || !out.Add(piece)) return 0;
  if (staple != 0) {
    if (!OptionPart(context, kFidStaple, 0, &piece) || !out.Add(kJoin + WithoutLastComma(piece))) return 0;
  }
  if (punch != 0) {
    // What the punch position would run into at its first value decides
    // whether the position can be named.
    SheetState* sheet = pg_GetSheetState(pg_GetCallWindow(context));
    void* devmode = nullptr;
    void* printerData = nullptr;
    DddContext* model = pg_GetCallModel(context);
    if (sheet == nullptr || model == nullptr || !pg_GetCallSettings(context, &devmode, &printerData)) return 0;
    CstConflictReport* report = cst_NewConflictReport();
    if (report == nullptr) return 0;
    const std::uint8_t first = 0;
    const WORD rc = cst_SetValueWithConstraints(tarncst::kCstModeAll, sheet->printer, model, devmode, printerData, nullptr,
                                                kFidPunchPosition, 8, &first, report, nullptr, 0);
    // The kind is copied out before the report is freed, and the result code is tested only after
    // that, so the error path releases the report too.
    const WORD kind = report->kind;
    cst_FreeConflictReport(report);
    if (rc != 0) return 0;
    std::u16string position, punchText;
    if (kind == kPunchConflictKind ? !ResourcePart(kIdsPunchDefault, &position)
                                   : !OptionPart(context, kFidPunchPosition, 0, &position))
      return 0;
    if (!OptionPart(context, kFidPunch, 0, &punchText)) return 0;
    // For this punch value only the last parenthesised piece is kept: "2 holes (A4)" becomes
    // "(A4)". A text without a parenthesis stays whole.
    if (punch == kPunchWithPaper) {
      const std::size_t at = punchText.rfind(u'(');
      if (at != std::u16string::npos) punchText.erase(0, at);
    }
    if (!out.Add(kJoin + position + u" " + punchText)) return 0;
  }
  // The paper line appears for staple values 9 and 10 and for punch value 5. It names the
  // document's paper and then the output's, each with its orientation.
  if (staple == kStapleBooklet[0] || staple == kStapleBooklet[1] || punch == kPunchWithPaper) {
    std::u16string headline, document, output, scaled;
    if (!ResourcePart(kIdsPaperChange, &headline) ||
        !PaperWithOrientation(context, kFidPaperSize, kFidOrientation, &document) ||
        !PaperWithOrientation(context, kFidOutputPaper, kFidOutputOrientation, &output))
      return 0;
    if (scale != 0) {
      WORD documentWidth = 0, outputWidth = 0;
      if (!PaperWidth(context, kFidPaperSize, paper, &documentWidth) ||
          !PaperWidth(context, kFidOutputPaper, outPaper, &outputWidth) || !ResourcePart(kIdsScaledHere, &scaled))
        return 0;
      // The mark goes to the narrower paper. With widths 297 and 210 for document and output it
      // follows the output; with 210 and 297 it follows the document; equal widths put it on the
      // output.
      if (outputWidth < documentWidth) {
        document += scaled;
      } else {
        output += scaled;
      }
    }
    if (!out.Add(kLineBreak + headline + document + kJoin + output)) return 0;
  }
  if (layout != 0) {
    if (!OptionPart(context, kFidPageLayout, 0, &piece)) return 0;
    std::u16string detail;
    // Layout 1 takes its detail from one setting and 2 to 4 from another; any other nonzero layout
    // is named without a detail.
    if (layout == 1 || (layout >= 2 && layout <= 4)) {
      if (!OptionPart(context, layout == 1 ? kFidLayoutDetailOne : kFidLayoutDetailMore, 0, &detail)) return 0;
      piece += u" (" + detail + u")";
    }
    if (!out.Add(kLineBreak + piece)) return 0;
  }
  return 1;
}
