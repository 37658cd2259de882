// Static value texts, option descriptions, the removal of decorations from
// option and label texts and the bitmap static made at run time.

#include <cstring>

#include "tarncore/utils.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/resource.h"
#include "tarnplat/winuser.h"
#include "tarnplat/winuser_styles.h"
#include "tarnui/control_kit.h"
#include "tarnui/item_store.h"
#include "tarnui/list_controls.h"
#include "tarnui/static_texts.h"

using namespace tarnui;

namespace {

// The null test on lParam comes before the cast, so a WM_NOTIFY without a header counts as no
// match instead of being read.
bool IsNotify(UINT message, LPARAM lParam, UINT code) {
  return message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == code;
}

// The two moments a static row shows itself: activation and the refresh
// after a change.
bool IsShowMessage(UINT message, LPARAM lParam) {
  return message == UIM_REFRESH || IsNotify(message, lParam, PSN_SETACTIVE);
}

// The text of the row's current option, or null.
const WCHAR* CurrentOptionText(HWND page, const ControlRow* row) {
  // Null covers both a row without a list and a list with no current entry (a negative index). The
  // callers only read the text and do not free it.
  OptionList* list = itm_GetRowCurrentOptionList(page, row);
  if (!list) return nullptr;
  const std::int32_t index = itm_GetRowCurrentOptionIndex(page, row);
  return index < 0 ? nullptr : opt_GetEntryText(list, index);
}

// Returns a pointer into the text itself, so a caller can cut there by writing a zero. The text
// must not be null; an empty one gives null.
WCHAR* LastOf(WCHAR* text, WCHAR c) {
  WCHAR* found = nullptr;
  for (WCHAR* p = text; *p; ++p)
    if (*p == c) found = p;
  return found;
}

// Cuts at the last "(" and then at the last "["; true when anything went.
bool CutDecorations(WCHAR* text) {
  // The second search runs on the text the first cut left. "Tray [A] (B)" becomes "Tray [A] " and
  // then "Tray ": the blank before a mark stays, and only the last mark of each sort is cut, so "A
  // (b) (c)" ends as "A (b) ".
  bool cut = false;
  for (WCHAR mark : {u'(', u'['}) {
    if (WCHAR* at = LastOf(text, mark)) {
      *at = 0;
      cut = true;
    }
  }
  return cut;
}

}  // namespace

// --- static texts ------------------------------------------------------------------------------

std::int32_t ctl_ShowStaticString(HWND page, CallContext*, UINT message, WPARAM, LPARAM lParam,
                                  const ControlRow* row, std::int16_t stringId) {
  // An id of zero or below leaves the text alone but still applies the row's state.
  if (!page || !row || !IsShowMessage(message, lParam)) return 0;
  if (stringId > 0) {
    WCHAR text[kStaticStringChars + 1] = {};
    // A string that cannot be loaded leaves the control's present text in place, since nothing is
    // set unless at least one character was read.
    if (LoadStringW(pg_GetResourceModule(), static_cast<UINT>(stringId), text, kStaticStringChars + 1) > 0)
      SetDlgItemTextW(page, row->controlId, text);
  }
  ctl_ApplyRowState(page, row, nullptr);
  return 0;
}

std::int32_t ctl_StaticProc(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                            const void* extra) {
  HWND page = pg_GetCallWindow(context);
  const auto* format = static_cast<const StaticFormat*>(extra);
  if (!page || !format || !row) return 0;
  switch (format->mode) {
    case kStaticOptionText:
      if (!IsShowMessage(message, lParam)) return 0;
      // Without a current option the old text stays on show; the row's state is applied all the
      // same.
      if (const WCHAR* text = CurrentOptionText(page, row)) SetDlgItemTextW(page, row->controlId, text);
      ctl_ApplyRowState(page, row, nullptr);
      return 0;
    case kStaticString:
      // The id travels in the format's value and is narrowed to 16 signed bits here, so it has to
      // lie in 1 to 32767 to show a string.
      return ctl_ShowStaticString(page, context, message, wParam, lParam, row,
                                  static_cast<std::int16_t>(format->value));
    case kStaticStateOnly:
      if (IsShowMessage(message, lParam)) ctl_ApplyRowState(page, row, nullptr);
      return 0;
    default:
      return 0;
  }
}

// Makes a copy of a string format that differs only in its string id, leaving the source
// untouched. Other modes are refused, because only kStaticString reads the value as a string id.
// On failure *out is null; on success the caller owns the copy and must release it with
// GlobalFree.
int ctl_CloneStaticFormat(const StaticFormat* format, std::intptr_t value, StaticFormat** out) {
  if (!out) return 0;
  *out = nullptr;
  if (!format || format->mode != kStaticString) return 0;
  // GPTR gives fixed memory, whose handle is the pointer itself, so the block can be used and
  // freed without locking.
  auto* copy = static_cast<StaticFormat*>(GlobalAlloc(GPTR, sizeof(StaticFormat)));
  if (!copy) return 0;
  *copy = *format;
  copy->value = value;
  *out = copy;
  return 1;
}

// Takes a fixed block from GlobalAlloc, such as the copy made by ctl_CloneStaticFormat. The
// caller's own pointer is not cleared and must not be used again.
int ctl_FreeActionRecord(void* block) {
  if (!block) return 0;
  GlobalFree(block);
  return 1;
}

// --- option descriptions ----------------------------------------------------------------------------

std::int32_t ctl_LabelProc(CallContext* context, UINT message, WPARAM, LPARAM lParam, const ControlRow* row,
                           const void* extra) {
  HWND page = pg_GetCallWindow(context);
  if (!page || !row || !IsShowMessage(message, lParam)) return 0;
  const auto* source = static_cast<const LabelSource*>(extra);
  // A label that follows another control selects its item from there first, since the list look-up
  // below depends on the row. If that fails, text and state stay as they were.
  if (source && source->controlId != kNoControl) {
    std::int32_t pageClass = 0;
    pg_GetCallPageClass(context, &pageClass);
    if (!itm_SelectRowItemFromRow(page, row, pageClass, source->controlId)) return 0;
  }
  // The description is the option text's last line; a text of one line
  // has none.
  const WCHAR* text = nullptr;
  // In a range list the first entry supplies the text whatever the current value is; other lists
  // use the current option.
  if (OptionList* list = itm_GetRowCurrentOptionList(page, row))
    text = opt_GetListKind(list) == kListKindRange ? opt_GetEntryText(list, 0) : CurrentOptionText(page, row);
  const WCHAR* line = u"";
  if (text) {
    // Keeps the last carriage return: "Draft\r\nUses less toner" shows "Uses less toner".
    const WCHAR* cr = nullptr;
    for (const WCHAR* p = text; *p; ++p)
      if (*p == u'\r') cr = p;
    if (cr) {
      line = cr + 1;
      if (*line == u'\n') ++line;  // a CR LF pair ends the line as a whole
    }
  }
  // The empty line is written too, so the description of an option chosen earlier does not stay on
  // show.
  SetDlgItemTextW(page, row->controlId, line);
  ctl_ApplyRowState(page, row, nullptr);
  return 0;
}

// --- label text decoration --------------------------------------------------------------------------

void ctl_StripLabelText(WCHAR* text, std::uint16_t mode) {
  // Works in place and only ever shortens the text, so no capacity is needed. An unknown mode
  // changes nothing.
  if (!text) return;
  switch (mode) {
    case kStripCut:
      CutDecorations(text);
      return;
    case kStripCutSeparator: {
      // Without a cut there was no joint, so a last character that happens to equal the separator
      // must stay. The test for an empty text also keeps the index n - 1 below valid.
      if (!CutDecorations(text) || !text[0]) return;
      WCHAR separator[kLabelSeparatorChars + 1] = {};
      if (LoadStringW(pg_GetResourceModule(), kIdsLabelSeparator, separator, kLabelSeparatorChars + 1) <= 0) return;
      // The separator is the joint put before a decoration; when the joint
      // holds the opening mark itself, that went with the cut already.
      CutDecorations(separator);
      const std::size_t n = utl_WideLength(text);
      // Only a separator of exactly one character is removed. With a blank as separator, "Tray
      // (A4)" is cut to "Tray " and ends as "Tray".
      if (separator[0] != 0 && separator[1] == 0 && separator[0] == text[n - 1]) text[n - 1] = 0;
      return;
    }
    case kStripParenthesis: {
      WCHAR* open = LastOf(text, u'(');
      WCHAR* close = LastOf(text, u')');
      // The pair is the last "(" and the last ")"; if they are missing or in the wrong order the
      // text is kept. Unlike the cutting modes, this one keeps what follows: "Copies (1-99):"
      // becomes "Copies :".
      if (!open || !close || close < open) return;
      const std::size_t rest = utl_WideLength(close + 1);
      // Source and target overlap, hence memmove; the extra character carries the terminating zero
      // along.
      std::memmove(open, close + 1, (rest + 1) * sizeof(WCHAR));
      return;
    }
    default:
      return;
  }
}

// --- run-time bitmap static ---------------------------------------------------------------------------

int ctl_CreateStaticAt(HWND page, std::int32_t controlId, std::int32_t referenceId, POINT position, SIZE size,
                       DWORD exStyle) {
  // With a reference id of 0 the given position and size are used; otherwise both are ignored and
  // the new control takes the place of the reference control.
  if (!page) return 0;
  RECT place = {position.x, position.y, position.x + size.cx, position.y + size.cy};
  if (referenceId != 0) {
    HWND reference = GetDlgItem(page, referenceId);
    WINDOWPLACEMENT placement{};
    // GetWindowPlacement requires the length to be filled in before the call.
    placement.length = sizeof placement;
    if (!reference || !GetWindowPlacement(reference, &placement)) return 0;
    place = placement.rcNormalPosition;
  }
  // The control starts without a picture. For a child window the menu parameter carries the
  // control id, and since the handle is not returned, callers reach the control through that id.
  HWND control = CreateWindowExW(exStyle, u"STATIC", nullptr,
                                 WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_CENTERIMAGE | SS_REALSIZEIMAGE, place.left,
                                 place.top, place.right - place.left, place.bottom - place.top, page,
                                 reinterpret_cast<HMENU>(static_cast<std::intptr_t>(controlId)),
                                 pg_GetResourceModule(), nullptr);
  if (!control) return 0;
  ShowWindow(control, SW_SHOW);
  // The new control may lie exactly over its reference control, so it is raised above its siblings
  // before it is painted.
  BringWindowToTop(control);
  UpdateWindow(control);
  return 1;
}
