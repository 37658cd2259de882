// Owner-drawn paper-source lists: each entry shows the source's name, then
// (for a tray with paper settings of its own) a feed icon with the paper
// and its feed, and in a last column the media, each text cut to its
// column with an ellipsis.

#include <cstring>
#include <string>

#include "tarncore/fid.h"
#include "tarncore/fid_number.h"
#include "tarndm/dm_core.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winuser_gdi.h"
#include "tarnui/static_texts.h"
#include "tarnui/tooltips.h"
#include "tarnui/trays.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_windows.h"

using namespace tarnui;

namespace {

// Draws one entry of a paper-source list or combo box in two stages: a plan function reads the
// settings and fills a TrayEntryPlan, then DrawPlan paints it. ctl_TrayListDrawHandler hands
// ctl_DrawTrayListItem to the kit's default drawing as a callback. The callback draws the entry's
// name, finds the option entry behind it, and uses that entry's source code to choose the tray
// plan or the plainer source plan. Texts made along the way are GlobalAlloc blocks which their
// receiver frees, while the plan keeps its own copies. Column positions are worked out once in the
// callback and passed down, so both kinds of entry line up.
constexpr WCHAR kDefaultEllipsis[] = u"...";
// Measuring and drawing share these flags, so a text takes the same width in both. DT_NOPREFIX
// keeps an ampersand in a paper name as a visible character instead of turning it into an
// underline.
constexpr UINT kClipFormat = DT_NOPREFIX;

// The size includes the terminator, which c_str() supplies. The caller owns the block and releases
// it with GlobalFree; null means the allocation failed.
WCHAR* GlobalCopy(const std::u16string& text) {
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (text.size() + 1) * sizeof(WCHAR)));
  if (copy) std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return copy;
}

// A copy of the label with its decorations stripped (the kit's modes).
WCHAR* StrippedCopy(const WCHAR* text, std::uint16_t mode) {
  // The strip works in place on a private copy. The second string is built from c_str() because
  // the text may now end earlier than copy.size() says.
  std::u16string copy(text);
  ctl_StripLabelText(copy.data(), mode);
  return GlobalCopy(std::u16string(copy.c_str()));
}

// The ellipsis text of the resource file, at most kEllipsisChars long.
void LoadEllipsis(HMODULE module, WCHAR* out) {
  // LoadStringW counts the terminator in its buffer size, hence the + 1. It returns 0 for a
  // missing string, and then the built-in dots are used, so out is filled either way.
  if (!module || LoadStringW(module, kIdsEllipsis, out, kEllipsisChars + 1) <= 0)
    lstrcpynW(out, kDefaultEllipsis, kEllipsisChars + 1);
}

// DT_CALCRECT makes DrawTextW compute the rectangle without painting. If measuring fails the width
// is 0, which the clipping loop takes as a text that fits.
int TextWidth(HDC dc, const WCHAR* text, int length) {
  RECT r{0, 0, kTrayNoControlRight, kTrayNoControlRight};
  if (!DrawTextW(dc, text, length, &r, kClipFormat | DT_CALCRECT)) return 0;
  return r.right - r.left;
}

// Paints whatever parts the plan holds; an icon of 0 or an empty text is skipped. The first text
// is clipped at the start of column two and the second at plan.right, so the caller must have set
// right before this call.
void DrawPlan(CallContext* context, HDC dc, const TrayEntryPlan& plan, int top) {
  HMODULE module = pg_GetResourceModule();
  if (plan.icon) {
    // The feed icon of the resource file, at its own small size.
    const int side = uiu_ScaleToDpi(dc, kTrayIconSize, 'X');
    // The icon is loaded at its nominal size and stretched to the scaled side by DrawIconEx. It is
    // loaded without LR_SHARED, so this function owns it and has to destroy it after drawing.
    auto icon = static_cast<HICON>(LoadImageW(reinterpret_cast<HINSTANCE>(module), MAKEINTRESOURCEW(plan.icon),
                                              IMAGE_ICON, kTrayIconSize, kTrayIconSize, LR_DEFAULTCOLOR));
    if (icon) {
      DrawIconEx(dc, plan.iconAt.x, plan.iconAt.y, icon, side, side, 0, nullptr, DI_NORMAL);
      DestroyIcon(icon);
    }
  }
  if (plan.first[0]) ctl_DrawClippedText(dc, module, plan.firstLeft, top, plan.columnTwo, plan.first);
  if (plan.second[0]) ctl_DrawClippedText(dc, module, plan.secondLeft, top, plan.right, plan.second);
  (void)context;
}

}  // namespace

// Shortens the text until it and the ellipsis fit the width, with the measuring passed in so that
// no device context is needed. With characters 10 wide and a width of 60, "ABCDEFGH" measures 80;
// the loop tries "ABCDEFG...", then shorter ones, and stops at "ABC...", which measures exactly
// 60. If nothing fits, keep reaches 0 and the ellipsis alone is left. A null ellipsis means the
// built-in dots.
int ctl_PlanClippedText(const WCHAR* text, const WCHAR* ellipsis, int width, const TextMeasure& measure, WCHAR* out,
                        int capacity) {
  if (!text || !out || capacity <= 0 || !measure) return 0;
  out[0] = 0;
  std::u16string full(text);
  // The cut at kClippedTextChars adds no ellipsis by itself; it bounds the number of measuring
  // rounds for a very long text.
  if (full.size() > static_cast<std::size_t>(kClippedTextChars)) full.resize(kClippedTextChars);
  std::u16string shown = full;
  const std::u16string tail = ellipsis ? std::u16string(ellipsis) : std::u16string(kDefaultEllipsis);
  // One character more is cut from the end of the full text each round.
  for (std::size_t keep = full.size(); measure(shown.c_str(), static_cast<int>(shown.size())) > width && keep > 0;) {
    --keep;
    shown = full.substr(0, keep) + tail;
  }
  lstrcpynW(out, shown.c_str(), capacity);
  return 1;
}

// Clips to the distance between left and right, then draws at that place. A null module is allowed
// and gives the built-in ellipsis.
int ctl_DrawClippedText(HDC dc, HMODULE module, int left, int top, int right, LPCWSTR text) {
  if (!dc || !text) return 0;
  WCHAR ellipsis[kEllipsisChars + 1] = {};
  LoadEllipsis(module, ellipsis);
  ClippedTextPlan plan;
  const TextMeasure measure = [dc](const WCHAR* s, int n) { return TextWidth(dc, s, n); };
  ctl_PlanClippedText(text, ellipsis, right - left, measure, plan.text,
                      static_cast<int>(sizeof plan.text / sizeof plan.text[0]));
  // The bottom lies far below the top, so the height does not cut the line; the right edge is the
  // limit that matters here.
  plan.rect = {left, top, right, top + kTrayNoControlRight};
  DrawTextW(dc, plan.text, -1, &plan.rect, kClipFormat);
  return 1;
}

// Strips the label when strip is nonzero, otherwise copies it unchanged. On success the caller
// owns *out and frees it with GlobalFree.
int ctl_CopyLabelText(HMODULE module, LPCWSTR text, int strip, WCHAR** out) {
  (void)module;
  if (!text || !out) return 0;
  *out = strip ? StrippedCopy(text, kStripParenthesis) : GlobalCopy(text);
  return *out ? 1 : 0;
}

// Builds "paper feed" from two labels. With extract set, the text between parentheses in a is
// used: "Custom (A4)" and "Long edge" give "A4 Long edge". If there is none, a is taken whole.
// Without extract, a is first stripped in the kStripCut mode. The caller frees *out with
// GlobalFree.
int ctl_JoinTrayTexts(HMODULE module, LPCWSTR a, LPCWSTR b, int extract, WCHAR** out) {
  (void)module;
  if (!a || !b || !out) return 0;
  std::u16string joined;
  WCHAR* inner = nullptr;
  int length = 0;
  if (extract && uiu_ExtractBetween(&inner, &length, a, u'(', u')') && inner) {
    // The extracted part is taken by its length and not by a terminator, then its block is
    // released at once.
    joined.assign(inner, static_cast<std::size_t>(length));
    GlobalFree(inner);
  } else {
    WCHAR* stripped = extract ? GlobalCopy(a) : StrippedCopy(a, kStripCut);
    if (!stripped) return 0;
    joined = stripped;
    GlobalFree(stripped);
  }
  // One blank separates the parts, and none is added when the first part already ends in one. An
  // empty first part still gets the blank.
  if (joined.empty() || joined.back() != u' ') joined += u' ';
  joined += b;
  *out = GlobalCopy(joined);
  return *out ? 1 : 0;
}

// Looks up a user-given name for the paper a setting now holds: the setting's number is mapped to
// the id of a string setting, and that string is copied to out. The return value and hasName
// differ: 0 means a value could not be read, while 1 with hasName 0 means the paper has no name of
// its own and the caller should show the option's text.
int ctl_GetCustomPaperName(CallContext* context, std::uint16_t paperSetting, int* hasName, WCHAR* out, int capacity) {
  if (!context || !hasName || !out || capacity <= 0) return 0;
  *hasName = 0;
  out[0] = 0;
  void* devmode = nullptr;
  void* printerData = nullptr;
  pg_GetCallSettings(context, &devmode, &printerData);
  std::int64_t code = 0;
  if (!fid_GetNumber(paperSetting, devmode, printerData, &code)) return 0;
  UINT nameId = 0;
  if (!ctl_MapCodeToStringId(static_cast<std::int32_t>(code), &nameId)) return 1;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(static_cast<std::uint16_t>(nameId), devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk)
    return 0;
  const auto* name = static_cast<const WCHAR*>(holder.Pointer());
  if (!name) return 1;
  // The stored field need not end with a terminator: read no further than its size.
  int chars = size > 0 ? size / static_cast<int>(sizeof(WCHAR)) : 0;
  // size is in bytes, so a field of 64 bytes gives 32 characters. The limit of capacity - 1 leaves
  // room for the terminator written after the copy.
  if (chars > capacity - 1) chars = capacity - 1;
  int n = 0;
  while (n < chars && name[n]) ++n;
  std::memcpy(out, name, static_cast<std::size_t>(n) * sizeof(WCHAR));
  out[n] = 0;
  *hasName = n > 0 ? 1 : 0;
  return 1;
}

// Fills the plan for a tray that has paper, feed and media settings. It returns 0 when the code
// has no such settings or the paper or feed number cannot be read; a text that cannot be fetched
// merely leaves its column empty.
int ctl_PlanTrayEntry(CallContext* context, std::uint16_t code, int x, int y, int columnOne, int columnTwo,
                      int iconGap, TrayEntryPlan* out) {
  if (!context || !out) return 0;
  *out = TrayEntryPlan{};
  out->columnOne = columnOne;
  out->columnTwo = columnTwo;
  std::uint16_t paper = 0, feed = 0, media = 0;
  if (!ctl_GetTraySettingIds3(code, &paper, &feed, &media)) return 0;
  void* devmode = nullptr;
  void* printerData = nullptr;
  pg_GetCallSettings(context, &devmode, &printerData);
  std::int64_t paperValue = 0, feedValue = 0;
  if (!fid_GetNumber(paper, devmode, printerData, &paperValue) ||
      !fid_GetNumber(feed, devmode, printerData, &feedValue))
    return 0;
  HMODULE module = pg_GetResourceModule();
  if (paperValue != kPaperNone) {
    out->icon = feedValue == 1 ? kIconFeedOne : kIconFeedOther;
    out->iconAt = {columnOne, y};
  }
  // The gap for the icon is kept even when no icon is shown, so the first texts of all tray
  // entries start at the same place.
  out->firstLeft = columnOne + iconGap;
  WCHAR paperText[kHotspotTextChars] = {};
  if (ctl_GetCurrentOptionText(context, paper, paperText, kHotspotTextChars)) {
    WCHAR* first = nullptr;
    // Without a paper there is no feed to name, so the option text stands alone. Otherwise the
    // feed text is joined on, and for kPaperUser the paper's name is taken from inside the
    // parentheses. feedText starts out empty, so a failed read joins an empty text.
    if (paperValue == kPaperNone) {
      ctl_CopyLabelText(module, paperText, 0, &first);
    } else {
      WCHAR feedText[kHotspotTextChars] = {};
      ctl_GetCurrentOptionText(context, feed, feedText, kHotspotTextChars);
      ctl_JoinTrayTexts(module, paperText, feedText, paperValue == kPaperUser, &first);
    }
    if (first) {
      lstrcpynW(out->first, first, static_cast<int>(sizeof out->first / sizeof(WCHAR)));
      GlobalFree(first);
    }
  }
  out->secondLeft = columnTwo;
  int hasName = 0;
  WCHAR mediaText[kHotspotTextChars] = {};
  // A name the user gave the media wins over the option's text, and it is shown as it is. The
  // option's text goes through the parenthesis strip first.
  if (ctl_GetCustomPaperName(context, media, &hasName, mediaText, kHotspotTextChars) && hasName) {
    lstrcpynW(out->second, mediaText, kHotspotTextChars);
  } else if (ctl_GetCurrentOptionText(context, media, mediaText, kHotspotTextChars)) {
    WCHAR* stripped = nullptr;
    if (ctl_CopyLabelText(module, mediaText, 1, &stripped) && stripped) {
      lstrcpynW(out->second, stripped, kHotspotTextChars);
      GlobalFree(stripped);
    }
  }
  (void)x;
  return 1;
}

// Plans entries for sources that are not trays with settings of their own. Only the last column
// can be filled; icon and first text stay empty. A source with nothing to show returns 1 with an
// empty plan, because that is a valid entry and no failure.
int ctl_PlanSourceEntry(CallContext* context, std::uint16_t code, std::int32_t controlId, int x, int columnTwo,
                        TrayEntryPlan* out) {
  if (!context || !out) return 0;
  *out = TrayEntryPlan{};
  out->columnTwo = columnTwo;
  out->secondLeft = columnTwo;
  (void)x;
  void* devmode = nullptr;
  void* printerData = nullptr;
  pg_GetCallSettings(context, &devmode, &printerData);
  std::uint16_t setting = 0;
  if (code == kAutoSourceCode) {
    // The automatic source leaves the column empty in the kTrayListNoSource control, and in the
    // kTrayComboSource control while the setting holds kAutoPaperHidden.
    if (controlId == kTrayListNoSource) return 1;
    std::int64_t value = 0;
    if (controlId == kTrayComboSource && fid_GetNumber(kFidAutoPaper, devmode, printerData, &value) &&
        value == kAutoPaperHidden)
      return 1;
    setting = kFidAutoPaper;
  } else if (code == kManualSourceCode || code == kBypassSourceCode) {
    setting = tarndraw::fid::kBypassGroup;
  } else {
    return 1;
  }
  WCHAR text[kHotspotTextChars] = {};
  int hasName = 0;
  if (ctl_GetCustomPaperName(context, setting, &hasName, text, kHotspotTextChars) && hasName) {
    lstrcpynW(out->second, text, kHotspotTextChars);
  } else if (ctl_GetCurrentOptionText(context, setting, text, kHotspotTextChars)) {
    WCHAR* stripped = nullptr;
    if (ctl_CopyLabelText(pg_GetResourceModule(), text, 1, &stripped) && stripped) {
      lstrcpynW(out->second, stripped, kHotspotTextChars);
      GlobalFree(stripped);
    }
  }
  return 1;
}

int ctl_DrawTrayEntry(CallContext* context, HDC dc, std::uint16_t code, const DRAWITEMSTRUCT* item, int x, int y,
                      int columnOne, int columnTwo, int right) {
  TrayEntryPlan plan;
  if (!item || !ctl_PlanTrayEntry(context, code, x, y, columnOne, columnTwo, uiu_ScaleToDpi(dc, kTrayIconGap, 'X'), &plan))
    return 0;
  // The right edge is set after planning because the plan function resets the whole plan first.
  // ctl_DrawSourceEntry keeps the same order.
  plan.right = right;
  DrawPlan(context, dc, plan, y);
  return 1;
}

int ctl_DrawSourceEntry(CallContext* context, HDC dc, std::uint16_t code, const DRAWITEMSTRUCT* item, int x, int y,
                        int columnTwo, int right) {
  TrayEntryPlan plan;
  if (!item || !ctl_PlanSourceEntry(context, code, static_cast<std::int32_t>(item->CtlID), x, columnTwo, &plan))
    return 0;
  plan.right = right;
  DrawPlan(context, dc, plan, y);
  return 1;
}

// Draws one list entry: its name up to column one, then the columns of the matching option entry.
// It returns 0 if the control cannot give the text, for instance when itemID names no entry.
int ctl_DrawTrayListItem(CallContext* context, const ControlRow* row, const DRAWITEMSTRUCT* item, int controlIndex,
                         int x, int y) {
  if (!context || !item) return 0;
  HWND control = item->hwndItem;
  const bool combo = controlIndex == kComboBoxIndex;
  const UINT lengthMessage = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
  const UINT textMessage = combo ? CB_GETLBTEXT : LB_GETTEXT;
  const LRESULT error = combo ? CB_ERR : LB_ERR;
  const LRESULT length = SendMessageW(control, lengthMessage, item->itemID, 0);
  if (length == error || length < 0) return 0;
  // The length messages do not count the terminator, but the text messages write one, so the
  // buffer is one longer. The later resize drops it again.
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  if (SendMessageW(control, textMessage, item->itemID, reinterpret_cast<LPARAM>(text.data())) == error) return 0;
  text.resize(std::char_traits<char16_t>::length(text.c_str()));

  HWND page = pg_GetCallWindow(context);
  RECT columns{kTrayColumnOneDlu, 0, kTrayColumnTwoDlu, 0};
  // MapDialogRect turns dialog units into pixels for the page's font. Both column positions travel
  // as the left and right of one rectangle, since both are horizontal units.
  MapDialogRect(page, &columns);
  const int left = item->rcItem.left;
  const int columnOne = left + columns.left;
  const int columnTwo = left + columns.right;
  int right = kTrayNoControlRight;
  RECT client{};
  if (control && GetClientRect(control, &client)) right = client.right;
  HDC dc = item->hDC;
  ctl_DrawClippedText(dc, pg_GetResourceModule(), x, y, columnOne, text.c_str());

  // The option entry this list entry stands for: its value is the source code.
  const ListStoreOps* store = ctl_GetListStore();
  OptionList* list = store && store->itemOptions ? store->itemOptions(page, row, -1) : nullptr;
  const std::int32_t count = list ? opt_GetEntryCount(list) : 0;
  for (std::int32_t n = 0; n < count; ++n) {
    const WCHAR* entryText = opt_GetEntryText(list, n);
    // A match means the option's text begins with the whole list text, so a longer option text is
    // accepted too. The first match in store order wins and ends the loop; without a match only
    // the name is drawn.
    if (!entryText || std::char_traits<char16_t>::length(entryText) < text.size() ||
        std::char_traits<char16_t>::compare(entryText, text.c_str(), text.size()) != 0)
      continue;
    const auto code = static_cast<std::uint16_t>(list->entries[n].value.Low32());
    std::uint16_t ids[5] = {};
    // Used here as a test of whether the code is a tray with settings of its own; the ids it fills
    // in are not needed afterwards.
    if (dlg_GetTraySettingIds(code, ids))
      ctl_DrawTrayEntry(context, dc, code, item, x, y, columnOne, columnTwo, right);
    else
      ctl_DrawSourceEntry(context, dc, code, item, x, y, columnTwo, right);
    break;
  }
  return 1;
}

int ctl_TrayListDrawHandler(CallContext* context, const DRAWITEMSTRUCT* item, const ControlRow* row,
                            const ListFormat* format, int controlIndex) {
  return ctl_DrawListItemDefault(context, item, row, format, controlIndex, ctl_DrawTrayListItem);
}
