// Tooltip primitives, the code look-ups and the hot spots over the printer
// illustration.

#include "tarnui/tooltips.h"

#include <cstring>

#include "tarncore/fid.h"
#include "tarncore/fid_number.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnui/item_store.h"
#include "tarnui/option_list.h"
#include "tarnui/trays.h"
#include "tarnui/ui_text.h"

using namespace tarnui;

namespace tarnui {

// The row with code 0 ends every walk over the table. A row's bit must equal the one kSourceBits
// holds for the same code, because the mask is built from that list and tested against this one.
// The last number picks the row's text buffer in the hot spot record, so it must stay unique and
// within the size of that array.
const HotspotRow kOptionHotspotTable[kHotspotRowCount + 1] = {
    {1, 0x1, 4609, 4609, 0},         {3, 0x2, 4610, 4610, 1},         {2, 0x4, 4611, 4611, 2},
    {257, 0x8, 4612, 4612, 3},       {261, 0x10, 4614, 4614, 4},      {262, 0x20, 4615, 4615, 5},
    {11, 0x40, 4616, 4097, 6},       {265, 0x80, 4617, 4617, 7},      {266, 0x100, 4618, 4618, 8},
    {267, 0x200, 4619, 4619, 9},     {4, 0x800, 4613, 4613, 10},      {272, 0x1000, 4621, 4621, 11},
    {271, 0x2000, 4622, 4621, 12},   {0, 0, 0, 0, 0},
};

}  // namespace tarnui

namespace {

// Which mask bit a source record of the model sets. The two sources of the
// table that share one installed setting (272, 271) are not listed: the
// model never gives them a hot spot.
struct SourceBit {
  // Compared with the id of a source record, not with its number in the model.
  std::uint16_t code;
  std::uint32_t bit;
};
constexpr SourceBit kSourceBits[] = {{1, 0x1},    {2, 0x4},     {3, 0x2},     {4, 0x800},   {11, 0x40},  {257, 0x8},
                                     {261, 0x10}, {262, 0x20},  {265, 0x80},  {266, 0x100}, {267, 0x200}};

// The control knows a tool by the pair of window and id, so adding, moving and changing a tool
// must pass the same page and toolId. Text and rectangle stay empty until the caller fills them.
TOOLINFOW ToolInfo(HWND page, UINT toolId, UINT flags) {
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  info.uFlags = flags;
  info.hwnd = page;
  info.uId = toolId;
  info.hinst = reinterpret_cast<HINSTANCE>(pg_GetResourceModule());
  return info;
}

// Accepts null and clears the caller's pointer, so clean-up code can call it for records that were
// never loaded, and a second call does nothing.
void FreeRecord(DddRecord*& record) {
  if (record) ddd_FreeRecordOfType(&record, kRecOwnType);
  record = nullptr;
}

// Leaves a terminated string whenever capacity is above zero: null text gives an empty one, and
// long text is cut to capacity - 1 characters.
void CopyText(WCHAR* out, int capacity, const WCHAR* text) {
  if (capacity <= 0) return;
  out[0] = 0;
  if (text) lstrcpynW(out, text, capacity);
}

// The text up to its first carriage return.
void CutAtReturn(WCHAR* text) {
  // Keeps the name and drops the description lines: "Plain\r\nFor daily use" becomes "Plain".
  // ctl_LabelProc shows the other end of an option text, its last line.
  for (WCHAR* p = text; *p; ++p)
    if (*p == u'\r') {
      *p = 0;
      return;
    }
}

}  // namespace

// --- tooltip primitives ------------------------------------------------------------------

HWND ctl_CreateTooltipWindow(HWND page, int maxTipWidth) {
  // TTS_ALWAYSTIP lets tips appear even while the owner window is inactive.
  HWND tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, page, nullptr,
                                 reinterpret_cast<HINSTANCE>(pg_GetResourceModule()), nullptr);
  if (!tooltip) return nullptr;
  // Setting a maximum width is what makes the control break text into several lines; a width of 0
  // here leaves it at single-line tips.
  if (maxTipWidth) SendMessageW(tooltip, TTM_SETMAXTIPWIDTH, 0, maxTipWidth);
  return tooltip;
}

// Null text is refused but an empty string is accepted, which ctl_AddOptionTooltips uses to
// register tools before their texts are known. The result 1 means that the message was sent; the
// control's answer is not passed on.
int ctl_AddTooltip(HWND page, HWND tooltip, UINT toolId, UINT flags, LPCWSTR text) {
  if (!text) return 0;
  TOOLINFOW info = ToolInfo(page, toolId, flags);
  info.lpszText = const_cast<LPWSTR>(text);
  SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  return 1;
}

// Changes a tool that was added earlier under the same page and id; it does not add one.
int ctl_UpdateTooltipText(HWND page, HWND tooltip, UINT toolId, UINT flags, LPCWSTR text) {
  if (!text) return 0;
  TOOLINFOW info = ToolInfo(page, toolId, flags);
  info.lpszText = const_cast<LPWSTR>(text);
  SendMessageW(tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
  return 1;
}

// The rectangle is in client coordinates of the page. Null gives an empty rectangle, which no
// mouse position can hit.
int ctl_SetTooltipRect(HWND page, HWND tooltip, UINT toolId, UINT flags, const RECT* rect) {
  TOOLINFOW info = ToolInfo(page, toolId, flags);
  if (rect) info.rect = *rect;
  SendMessageW(tooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&info));
  return 1;
}

// --- code look-ups ----------------------------------------------------------------------------

int ctl_MapCodeToStringId(std::int32_t code, UINT* id) {
  // Codes and string ids run in parallel: the first named code gives kFirstCustomNameId, the next
  // one that id plus 1. The strings must therefore stay consecutive and in code order. A null id
  // only tests whether the code has a name.
  if (code < kFirstNamedCustomCode || code > kLastNamedCustomCode) return 0;
  if (id) *id = kFirstCustomNameId + static_cast<UINT>(code - kFirstNamedCustomCode);
  return 1;
}

// The list ends at its first 0. One id inside a range, both ends included, is enough for 1.
int ctl_ListHasDeviceItems(const std::uint16_t* ids) {
  if (!ids) return 0;
  for (; *ids; ++ids)
    for (const IdRange& range : kDeviceItemRanges)
      if (*ids >= range.first && *ids <= range.last) return 1;
  return 0;
}

// --- model look-ups ---------------------------------------------------------------------------

int ctl_GetInstalledTrayMask(DddContext* model, std::uint32_t* mask) {
  // The bits are gathered in a local and stored only after every record was read, so a failure
  // leaves the mask at 0 instead of half filled. A model without source records counts as a
  // failure; records with unlisted ids merely add no bit.
  if (!model || !mask) return 0;
  *mask = 0;
  const WORD count = ddd_GetRecordCount(&model->primary, kSourceRecordKind);
  if (count == 0) return 0;
  std::uint32_t bits = 0;
  // Record numbers start at 1, so the count itself is the last valid number.
  for (WORD n = 1; n <= count; ++n) {
    DddRecord* record = nullptr;
    if (ddd_LoadRecord(0, &model->primary, &model->shared, kSourceRecordKind, n, &record) != kDddOk || !record) {
      FreeRecord(record);
      return 0;
    }
    // Records with the ids 1, 4 and 257 give 0x1 | 0x800 | 0x8 = 0x809.
    for (const SourceBit& s : kSourceBits)
      if (s.code == record->id) bits |= s.bit;
    FreeRecord(record);
  }
  *mask = bits;
  return 1;
}

// Follows the model from the position item to its first option and on to the point pair linked to
// that option. The points are relative to the picture, so x and y must be its top left corner in
// the coordinates wanted for the result.
int ctl_GetHotspotRect(DddContext* model, std::uint16_t positionItem, int x, int y, RECT* out) {
  if (!model || !out) return 0;
  DddFile* primary = &model->primary;
  DddFile* shared = &model->shared;
  int kind = 0;
  void* item = nullptr;
  if (ddd_GetItemForValue(1, primary, shared, positionItem, nullptr, &kind, &item) != kDddOk || !item) return 0;
  auto* setting = static_cast<DddRecord*>(item);
  // The position is the first option's point pair: (left, top), (right, bottom).
  int optionKind = 0;
  DddRecord* option = nullptr;
  DddRecord* pair = nullptr;
  int linkedKind = 0;
  // The kind of the setting decides which kind its option records must have; any other kind is
  // rejected below.
  const int expectedOption = kind == kDeviceSettingKind ? 13 : 14;
  // Each step needs the record of the one before, and the chain stops at the first failure,
  // leaving the later pointers null for the clean-up.
  bool ok = ddd_LoadOptionRecord(1, primary, shared, setting, 1, &optionKind, &option) == kDddOk && option &&
            optionKind == expectedOption &&
            ddd_GetLinkedRecord(1, primary, shared, option, &linkedKind, &pair) == kDddOk && pair &&
            linkedKind == kPointPairKind;
  if (ok) {
    // The cast is valid only because linkedKind was checked above. With the picture at (20, 30)
    // and the points (5, 6) and (15, 26) the result is {25, 36, 35, 56}.
    const auto* points = static_cast<const DddPointPairRecord*>(pair);
    *out = {x + points->first.x, y + points->first.y, x + points->second.x, y + points->second.y};
  }
  // Runs on success and failure alike, which is why the points are copied out before it.
  FreeRecord(pair);
  FreeRecord(option);
  FreeRecord(setting);
  return ok ? 1 : 0;
}

int ctl_GetOptionTextByValue(DddContext* model, std::uint16_t functionId, std::int32_t value, WCHAR* out,
                             int capacity) {
  if (!model || !out || capacity <= 0) return 0;
  out[0] = 0;
  // Options are numbered from 1 and their count is not asked for: the first number that yields no
  // option ends the search with 0. The test for 0 stops the loop should the 16-bit number wrap
  // around.
  for (WORD n = 1; n != 0; ++n) {
    WCHAR* name = nullptr;
    void* optionValue = nullptr;
    WORD type = 0;
    if (ddd_GetOptionValue(&model->primary, &model->shared, functionId, n, &name, &optionValue, &type) != kDddOk) {
      ddd_FreeBuffer(name);
      ddd_FreeBuffer(optionValue);
      return 0;
    }
    tarncore::FidValueHolder holder;
    // The raw value is brought into a holder of its own type first, so that options of different
    // types can be compared as plain integers.
    const bool match = optionValue && fid_CopyValueToHolder(type, &holder, optionValue) &&
                       fid_ValueToInt(type, &holder) == value;
    if (match) {
      CopyText(out, capacity, name);
      CutAtReturn(out);
    }
    // Both buffers are released in every round, so the name has to be copied before this point.
    ddd_FreeBuffer(name);
    ddd_FreeBuffer(optionValue);
    if (match) return 1;
  }
  return 0;
}

int ctl_GetCurrentOptionText(CallContext* context, std::uint16_t functionId, WCHAR* out, int capacity) {
  if (!out || capacity <= 0) return 0;
  out[0] = 0;
  if (!context) return 0;
  const WCHAR* text = nullptr;
  // The sheet's own list comes first and its text is copied whole; the model look-up below gives
  // only the first line of the option's name.
  if (itm_GetCurrentOptionText(context, functionId, &text) && text) {
    CopyText(out, capacity, text);
    return 1;
  }
  // A value the sheet's list leaves out (a paper the list does not offer)
  // is still named by its model option.
  void* devmode = nullptr;
  void* printerData = nullptr;
  std::int64_t value = 0;
  if (!pg_GetCallSettings(context, &devmode, &printerData) || !fid_GetNumber(functionId, devmode, printerData, &value))
    return 0;
  return ctl_GetOptionTextByValue(pg_GetCallModel(context), functionId, static_cast<std::int32_t>(value), out,
                                  capacity);
}

// Finds the text for any value in the setting's list, not just the current one. The cached list is
// preferred, and one is acquired only when there is none.
int ctl_GetListTextByValue(CallContext* context, std::uint16_t functionId, std::int32_t value, WCHAR* out,
                           int capacity) {
  if (!out || capacity <= 0) return 0;
  out[0] = 0;
  OptionList* list = context ? itm_GetCachedOptionList(context, functionId) : nullptr;
  if (!list && (!context || itm_AcquireOptionList(pg_GetCallWindow(context), pg_GetResourceModule(),
                                                  pg_GetCallModel(context), functionId, 0, nullptr, &list) != 0))
    return 0;
  if (!list) return 0;
  // The entries hold values of the setting's own type.
  void* devmode = nullptr;
  void* printerData = nullptr;
  pg_GetCallSettings(context, &devmode, &printerData);
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder current;
  // Only the type is needed from this call, for the comparison below; the current value is not
  // used.
  if (fid_GetValue(functionId, devmode, printerData, &type, &size, &current) != tarndm::kDmaOk) return 0;
  tarncore::FidValueHolder wanted;
  // The step through 32 unsigned bits keeps a negative value from filling the upper half: -1 is
  // stored as 0x00000000FFFFFFFF.
  wanted.SetRaw(static_cast<std::uint64_t>(static_cast<std::uint32_t>(value)));
  const std::int32_t n = opt_FindEntryByValue(list, &wanted, type);
  const WCHAR* text = n >= 0 ? opt_GetEntryText(list, n) : nullptr;
  if (!text) return 0;
  CopyText(out, capacity, text);
  return 1;
}

int ctl_GetTraySettingIds3(std::uint16_t code, std::uint16_t* paperSize, std::uint16_t* second,
                           std::uint16_t* third) {
  // The look-up fills a buffer of five ids, of which the first three are handed on. Each output
  // may be null, and on failure none is written.
  std::uint16_t ids[5] = {};
  if (!dlg_GetTraySettingIds(code, ids)) return 0;
  if (paperSize) *paperSize = ids[0];
  if (second) *second = ids[1];
  if (third) *third = ids[2];
  return 1;
}

// Decides how a source's tip is worded from the rule its record lists for the given paper. The
// first-option wording is preset, so it stays in force for a paper without an entry, an unknown
// rule or a condition that is not met. The result 0 means that the source has no record or an
// argument is null.
int ctl_GetTrayTextRule(CallContext* context, DddContext* model, std::int32_t paperValue, std::uint16_t code,
                        std::int32_t secondValue, int* kind) {
  if (!model || !kind) return 0;
  *kind = kTrayTextFirstOption;
  int recordKind = 0;
  void* item = nullptr;
  const WORD key = code;
  if (ddd_GetItemForValue(1, &model->primary, &model->shared, kFidSourceRecord, &key, &recordKind, &item) != kDddOk ||
      !item)
    return 0;
  auto* record = static_cast<DddRecord*>(item);
  // Without a context the feed counts as not swapped.
  const bool swapped = context && uiu_TestSheetFlag(pg_GetSheetState(pg_GetCallWindow(context)), kSheetFlagSwapFeed);
  // Entries {paper value, rule}: the first entry of this paper decides.
  for (WORD n = 1;; ++n) {
    // The entries have no count here; the first number that cannot be read ends the list.
    WORD paper = 0, rule = 0;
    if (ddd_GetListRecordItem(record, n, &paper) != kDddOk || ddd_GetListRecordItemValue(record, n, &rule) != kDddOk)
      break;
    if (paper != paperValue) continue;
    switch (rule) {
      case 3:
        *kind = kTrayTextBoth;
        break;
      case 0:
        *kind = kTrayTextBothAlways;
        break;
      case 1:
        // Rules 1 and 2 mirror each other, and a swapped feed exchanges them. Under rule 1 a
        // second value of 1 gives both texts normally, but with the feed swapped it has to be 2.
        if (secondValue == (swapped ? 2 : 1)) *kind = kTrayTextBoth;
        break;
      case 2:
        if (secondValue == (swapped ? 1 : 2)) *kind = kTrayTextBoth;
        break;
      default:
        break;
    }
    // The breaks inside the switch leave only the switch; this one ends the loop after the first
    // matching entry.
    break;
  }
  FreeRecord(record);
  return 1;
}

// Setting A supplies the paper value and setting B the second value for the rule. The output is
// meant to be used only when the result is 1: if the second text cannot be found, the first is
// already in it.
int ctl_BuildTrayTipText(CallContext* context, DddContext* model, std::uint16_t code, std::uint16_t settingA,
                         std::uint16_t settingB, WCHAR* out, int capacity) {
  if (!context || !model || !out || capacity <= 0) return 0;
  out[0] = 0;
  void* devmode = nullptr;
  void* printerData = nullptr;
  pg_GetCallSettings(context, &devmode, &printerData);
  std::int64_t a = 0, b = 0;
  if (!fid_GetNumber(settingA, devmode, printerData, &a) || !fid_GetNumber(settingB, devmode, printerData, &b))
    return 0;
  int kind = 0;
  if (!ctl_GetTrayTextRule(context, model, static_cast<std::int32_t>(a), code, static_cast<std::int32_t>(b), &kind))
    return 0;
  if (kind == kTrayTextBoth || kind == kTrayTextBothAlways) {
    WCHAR second[kHotspotTextChars] = {};
    if (!ctl_GetCurrentOptionText(context, settingA, out, capacity)) return 0;
    if (!ctl_GetCurrentOptionText(context, settingB, second, kHotspotTextChars)) return 0;
    // Joined as the paper-source lists join them: with a blank between.
    const int length = lstrlenW(out);
    // A blank is added only if the first text does not end in one, so "A4" and "Plain" give "A4
    // Plain" and "A4 " gives the same.
    if (length > 0 && out[length - 1] != u' ') uiu_AppendText(out, u" ", capacity);
    uiu_AppendText(out, second, capacity);
    return 1;
  }
  // Names option 1 of setting A whatever its current value is, and only by the first line of its
  // name.
  if (kind == kTrayTextFirstOption) {
    WCHAR* name = nullptr;
    void* value = nullptr;
    WORD type = 0;
    const bool ok = ddd_GetOptionValue(&model->primary, &model->shared, settingA, 1, &name, &value, &type) == kDddOk;
    if (ok) {
      CopyText(out, capacity, name);
      CutAtReturn(out);
    }
    ddd_FreeBuffer(name);
    ddd_FreeBuffer(value);
    return ok ? 1 : 0;
  }
  return 0;
}

// --- hot spots --------------------------------------------------------------------------------

int ctl_CreateHotspotRecord(HWND page) {
  // Must run after the sheet's tooltip window exists and before ctl_AddOptionTooltips and
  // ctl_UpdateHotspotTooltips, which both fail without the record. A sheet that has a record keeps
  // it, and its mask is not worked out again.
  SheetState* sheet = pg_GetSheetState(page);
  if (!sheet) return 0;
  if (pg_GetHotspotRecord(sheet)) return 1;
  HWND tooltip = pg_GetTooltipWindow(sheet, kPageKindSheet);
  if (!tooltip) return 0;
  std::uint32_t mask = 0;
  if (!ctl_GetInstalledTrayMask(pg_GetModel(page), &mask)) return 0;
  // GPTR clears the block, so every text buffer starts as an empty string and can be passed to the
  // control before it is filled.
  auto* record = static_cast<HotspotRecord*>(GlobalAlloc(GPTR, sizeof(HotspotRecord)));
  if (!record) return 0;
  record->tooltip = tooltip;
  record->mask = mask;
  // From here the sheet holds the record until ctl_FreeHotspotRecord releases it.
  pg_SetHotspotRecord(sheet, record);
  return 1;
}

// Frees the record only, not the tooltip window it refers to. Clearing the sheet's pointer makes a
// repeated call harmless and lets a new record be created.
void ctl_FreeHotspotRecord(SheetState* sheet) {
  if (!sheet) return;
  if (void* record = pg_GetHotspotRecord(sheet)) GlobalFree(record);
  pg_SetHotspotRecord(sheet, nullptr);
}

int ctl_AddOptionTooltips(HWND page) {
  auto* record = static_cast<HotspotRecord*>(pg_GetHotspotRecord(pg_GetSheetState(page)));
  if (!record || !record->tooltip) return 0;
  for (const HotspotRow* row = kOptionHotspotTable; row->code; ++row) {
    if (!(record->mask & row->bit)) continue;
    // The tools start with no text and an empty rectangle, so they show nothing until
    // ctl_UpdateHotspotTooltips has run.
    if (!ctl_AddTooltip(page, record->tooltip, row->code, kPageToolFlags, u"")) return 0;
  }
  return 1;
}

// Brings rectangles and texts in line with the current settings, for tools that were added before.
// The first failure ends the walk, and rows handled up to then keep their new state.
int ctl_UpdateHotspotTooltips(CallContext* context, HWND page) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!context || !pg_GetCallSettings(context, &devmode, &printerData) || !devmode) return 0;
  auto* record = static_cast<HotspotRecord*>(pg_GetHotspotRecord(pg_GetSheetState(page)));
  DddContext* model = pg_GetCallModel(context);
  if (!record || !record->tooltip || !model) return 0;
  HWND picture = GetDlgItem(page, kIllustrationControlId);
  RECT area{};
  if (picture) {
    GetWindowRect(picture, &area);
    // The window rectangle is in screen coordinates while tool rectangles are relative to the
    // page; the 2 converts both corners. Without the picture the area stays at 0, 0.
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&area), 2);
  }
  for (const HotspotRow* row = kOptionHotspotTable; row->code; ++row) {
    if (!(record->mask & row->bit)) continue;
    std::int64_t installed = 0;
    if (!fid_GetNumber(row->installedSetting, devmode, printerData, &installed)) return 0;
    WCHAR* text = record->texts[row->textIndex];
    RECT spot{};
    if (installed != 0) {
      if (!ctl_GetHotspotRect(model, row->positionItem, area.left, area.top, &spot)) return 0;
      // The manual source takes its name from the tray list; the other sources are described by
      // their own paper settings.
      if (row->code == kManualSourceCode) {
        if (!ctl_GetListTextByValue(context, kFidTray, kManualSourceCode, text, kHotspotTextChars)) return 0;
      } else {
        std::uint16_t a = 0, b = 0;
        if (!ctl_GetTraySettingIds3(row->code, &a, &b, nullptr)) return 0;
        if (!ctl_BuildTrayTipText(context, model, row->code, a, b, text, kHotspotTextChars)) return 0;
      }
    }
    // A source that is not installed keeps its tool with an empty
    // rectangle, so nothing shows over its place in the picture.
    if (!ctl_SetTooltipRect(page, record->tooltip, row->code, kPageToolFlags, &spot)) return 0;
    // For a source that is not installed the buffer may still hold an earlier text; the empty
    // rectangle set above keeps it from appearing.
    if (!ctl_UpdateTooltipText(page, record->tooltip, row->code, kPageToolFlags, text)) return 0;
  }
  return 1;
}
