// The settings icon panel: six 32 x 32 cells in a two-column grid (four
// cells in the first column, two in the second) whose tips sum up the
// current settings. Each cell's text is a few "setting: value" lines.

#include <cstring>

#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnui/item_resolution.h"
#include "tarnui/tooltips.h"
#include "tarnui/ui_text.h"

using namespace tarnui;
namespace dfid = tarndraw::fid;

namespace {

// Optional callback that fills the summary each time the tips are built. While it is null, the
// summary keeps its initial values.
IconSummarySource g_summarySource = nullptr;

// The settings and the summary the builders read.
struct TipInput {
  DddContext* model;
  void* devmode;
  // Start doesn't test this one, so tips are built even when it is null.
  void* printerData;
  const IconPanelSummary* summary;
};

// The type comes back with the value because fid_ValueToInt needs it to read the holder.
bool ReadValue(const TipInput& in, std::uint16_t id, std::uint16_t* type, tarncore::FidValueHolder* holder) {
  std::int32_t size = 0;
  return fid_GetValue(id, in.devmode, in.printerData, type, &size, holder) == tarndm::kDmaOk;
}

// A setting that can't be read counts as not set, so its line is left out of the tip.
bool IsSet(const TipInput& in, std::uint16_t id) {
  std::uint16_t type = 0;
  tarncore::FidValueHolder holder;
  return ReadValue(in, id, &type, &holder) && fid_ValueToInt(type, &holder) != 0;
}

// Appends one more line to the entry; the first line needs no break.
void AppendLine(IconPanelEntry* entry, const WCHAR* line) {
  // An empty line must return before the break and the shown flag, or a cell with nothing to say
  // would get a tip.
  if (!line[0]) return;
  if (entry->text[0]) ctl_AppendLineBreak(entry->text);
  uiu_AppendText(entry->text, line, kIconPanelTipChars);
  // This is the only place that marks a cell as shown, so a cell has a tip exactly when at least
  // one line was added since it was cleared.
  entry->shown = 1;
}

// "name: option" of a setting's current value as a new line.
void AppendSetting(const TipInput& in, IconPanelEntry* entry, std::uint16_t id) {
  std::uint16_t type = 0;
  tarncore::FidValueHolder holder;
  if (!ReadValue(in, id, &type, &holder)) return;
  WCHAR line[kIconPanelTipChars] = {};
  // The string id 0 makes the name come from the model. The text is built in a separate line
  // first, so a setting without an option text leaves the entry as it was.
  if (ctl_AppendSettingText(in.model, id, 0, line, type, &holder)) AppendLine(entry, line);
}

// "string: string" as a new line.
void AppendStrings(IconPanelEntry* entry, UINT name, const WCHAR* value) {
  HMODULE module = pg_GetResourceModule();
  WCHAR line[kIconPanelTipChars] = {};
  WCHAR part[kIconPanelTipChars] = {};
  if (!module || LoadStringW(module, name, part, kIconPanelTipChars) <= 0) return;
  uiu_AppendText(line, part, kIconPanelTipChars);
  // The buffer still holds the name; clearing it keeps the name from being added twice if the
  // separator can't be loaded.
  part[0] = 0;
  LoadStringW(module, kIdsNameSeparator, part, kIconPanelTipChars);
  uiu_AppendText(line, part, kIconPanelTipChars);
  uiu_AppendText(line, value, kIconPanelTipChars);
  AppendLine(entry, line);
}

// Common opening of the tip builders. The entry is cleared before the inputs are tested, so a
// builder that gives up leaves a hidden cell and not the tip of earlier settings.
bool Start(const TipInput& in, IconPanelEntry* entry) {
  if (!entry) return false;
  ctl_ClearIconTip(entry);
  return in.model && in.devmode && in.summary;
}

}  // namespace

void ctl_SetIconSummarySource(IconSummarySource source) { g_summarySource = source; }

// Cells are numbered down the first column, then down the second. With four cells to a column,
// cell 5 is in column 5 / 4 = 1 and row 5 % 4 = 1, so its top lies one cell size below the
// panel's.
RECT ctl_IconCellRect(const RECT& panel, int cell, bool shown) {
  // A hidden cell gets an empty rectangle, which no mouse position falls into, so its tip can't
  // pop up.
  if (!shown || cell < 0 || cell >= kIconPanelCells) return RECT{};
  const int left = panel.left + (cell / kIconCellsPerColumn) * kIconColumnStep + kIconColumnInset;
  const int top = panel.top + (cell % kIconCellsPerColumn) * kIconCellSize;
  return RECT{left, top, left + kIconCellSize, top + kIconCellSize};
}

void ctl_ClearIconTip(IconPanelEntry* entry) {
  if (!entry) return;
  entry->shown = 0;
  entry->text[0] = 0;
}

// The buffer must have room for kIconPanelTipChars characters, since that is the capacity passed
// on. A plain newline is used when the resource string can't be loaded.
int ctl_AppendLineBreak(WCHAR* buffer) {
  if (!buffer) return 0;
  WCHAR text[8] = {};
  HMODULE module = pg_GetResourceModule();
  if (!module || LoadStringW(module, kIdsLineBreak, text, 8) <= 0) {
    text[0] = u'\n';
    text[1] = 0;
  }
  return uiu_AppendText(buffer, text, kIconPanelTipChars);
}

// Appends name, separator and option to what buffer already holds, which must have room for
// kIconPanelTipChars characters. A nonzero stringId takes the name from the resources, 0 from the
// model's record.
int ctl_AppendSettingText(DddContext* model, std::uint16_t functionId, UINT stringId, WCHAR* buffer,
                          std::uint16_t valueType, const tarncore::FidValueHolder* value) {
  if (!model || !buffer || !value) return 0;
  WCHAR option[kIconPanelTipChars] = {};
  // Looked up before anything is appended, so a value without an option text returns 0 with the
  // buffer unchanged.
  if (!ctl_GetOptionTextByValue(model, functionId, fid_ValueToInt(valueType, value), option, kIconPanelTipChars))
    return 0;
  WCHAR name[kIconPanelTipChars] = {};
  HMODULE module = pg_GetResourceModule();
  if (stringId) {
    if (module) LoadStringW(module, stringId, name, kIconPanelTipChars);
  } else {
    int kind = 0;
    void* item = nullptr;
    if (ddd_GetItemForValue(0, &model->primary, &model->shared, functionId, nullptr, &kind, &item) == kDddOk && item) {
      auto* record = static_cast<DddRecord*>(item);
      // The name is copied out because the record it was read from is freed right after.
      if (const WCHAR* n = ddd_GetRecordName(record)) lstrcpynW(name, n, kIconPanelTipChars);
      ddd_FreeRecordOfType(&record, kRecOwnType);
    }
  }
  WCHAR separator[16] = {};
  if (module) LoadStringW(module, kIdsNameSeparator, separator, 16);
  // A name or separator that wasn't found is still empty here and adds nothing; the option is
  // appended all the same and the call succeeds.
  uiu_AppendText(buffer, name, kIconPanelTipChars);
  uiu_AppendText(buffer, separator, kIconPanelTipChars);
  uiu_AppendText(buffer, option, kIconPanelTipChars);
  return 1;
}

// Like the other builders, returns 0 only when Start refuses the input. A result of 1 doesn't mean
// that the cell has text.
int ctl_BuildOrientationTip(DddContext* model, void* devmode, void* printerData, const IconPanelSummary* summary,
                            IconPanelEntry* entry) {
  const TipInput in{model, devmode, printerData, summary};
  if (!Start(in, entry)) return 0;
  AppendSetting(in, entry, dfid::kOrientation);
  // The summary decides whether this line appears; the setting supplies only its wording.
  if (summary->rotated) AppendSetting(in, entry, dfid::kRotate180);
  return 1;
}

// For a fax job the cell stays hidden, yet the result is 1, so the panel's update goes on.
int ctl_BuildCollateTip(DddContext* model, void* devmode, void* printerData, const IconPanelSummary* summary,
                        IconPanelEntry* entry) {
  const TipInput in{model, devmode, printerData, summary};
  if (!Start(in, entry)) return 0;
  // A fax job has no copies to collate.
  if (!utl_IsFaxJob(&model->primary, devmode, printerData)) AppendSetting(in, entry, dfid::kCollate);
  return 1;
}

// Used when the sheet's feature level flag is off: one setting describes the covers, where
// ctl_BuildLayoutTipEx has three.
int ctl_BuildLayoutTip(DddContext* model, void* devmode, void* printerData, const IconPanelSummary* summary,
                       IconPanelEntry* entry) {
  const TipInput in{model, devmode, printerData, summary};
  if (!Start(in, entry)) return 0;
  if (IsSet(in, dfid::kSlipSheet)) AppendSetting(in, entry, dfid::kSlipSheet);
  if (IsSet(in, dfid::kCoverChoice)) AppendSetting(in, entry, dfid::kCoverChoice);
  if (summary->separatorFlag == 1) AppendSetting(in, entry, kFidSeparatorPages);
  return 1;
}

int ctl_BuildLayoutTipEx(DddContext* model, void* devmode, void* printerData, const IconPanelSummary* summary,
                         IconPanelEntry* entry) {
  const TipInput in{model, devmode, printerData, summary};
  if (!Start(in, entry)) return 0;
  if (IsSet(in, dfid::kSlipSheet)) AppendSetting(in, entry, dfid::kSlipSheet);
  // The order must match summary->coverFlags, since one index is used for both: coverFlags[1]
  // decides about the back cover.
  const std::uint16_t covers[3] = {dfid::kCoverSheets, dfid::kBackCover, dfid::kInsertSheets};
  for (int i = 0; i < 3; ++i)
    if (summary->coverFlags[i] == 1) AppendSetting(in, entry, covers[i]);
  if (summary->separatorFlag == 1) AppendSetting(in, entry, kFidSeparatorPages);
  return 1;
}

int ctl_BuildOverlayTip(DddContext* model, void* devmode, void* printerData, const IconPanelSummary* summary,
                        IconPanelEntry* entry) {
  const TipInput in{model, devmode, printerData, summary};
  if (!Start(in, entry)) return 0;
  if (summary->overlayText[0]) AppendStrings(entry, kIdsOverlayName, summary->overlayText);
  // The overlay's number itself isn't shown; the line only says that a numbered overlay is on.
  if (summary->overlayNumber) {
    WCHAR on[kIconPanelTipChars] = {};
    if (HMODULE module = pg_GetResourceModule()) LoadStringW(module, kIdsOverlayOn, on, kIconPanelTipChars);
    AppendStrings(entry, kIdsNumberedOverlay, on);
  }
  if (summary->formFlag == 1) AppendSetting(in, entry, dfid::kFormMode);
  return 1;
}

int ctl_BuildFinishingTip(DddContext* model, void* devmode, void* printerData, const IconPanelSummary* summary,
                          IconPanelEntry* entry) {
  const TipInput in{model, devmode, printerData, summary};
  if (!Start(in, entry)) return 0;
  // The summary's kinds decide whether stapling and punching are mentioned, while the lines show
  // their positions. The extra finishing setting has no summary field and is read directly.
  if (summary->stapleKind == kStapleKindSingle || summary->stapleKind == kStapleKindDouble)
    AppendSetting(in, entry, kFidStaplePosition);
  if (summary->punchKind == kPunchKindHoles) AppendSetting(in, entry, kFidPunchPosition);
  if (IsSet(in, kFidFinishingExtra)) AppendSetting(in, entry, kFidFinishingExtra);
  return 1;
}

int ctl_BuildExtraTip(DddContext* model, void* devmode, void* printerData, const IconPanelSummary* summary,
                      IconPanelEntry* entry) {
  const TipInput in{model, devmode, printerData, summary};
  if (!Start(in, entry)) return 0;
  if (IsSet(in, kFidPanelExtra)) AppendSetting(in, entry, kFidPanelExtra);
  return 1;
}

// Fills the entries for all cells, so the array must hold kIconPanelCells of them. The tips
// describe the devmode passed in; of the page's own settings only the printer data is used.
int ctl_BuildIconPanelTips(HWND page, void* devmode, IconPanelEntry* entries) {
  if (!page || !devmode || !entries) return 0;
  void* current = nullptr;
  void* printerData = nullptr;
  pg_GetPageSettings(page, &current, &printerData);
  IconPanelSummary summary;
  // A source that fails may have filled the summary in part, so it is reset before the builders
  // read it.
  if (g_summarySource && !g_summarySource(page, devmode, printerData, &summary)) summary = IconPanelSummary{};
  DddContext* model = pg_GetModel(page);
  const bool levelTwo = uiu_TestSheetFlag(pg_GetSheetState(page), kSheetFlagFeatureLevel) != 0;
  int ok = 1;
  // The &= runs each builder even after one has failed, so every entry is rebuilt or cleared; a
  // single failure still makes the result 0.
  ok &= ctl_BuildOrientationTip(model, devmode, printerData, &summary, &entries[kCellOrientation]);
  ok &= ctl_BuildCollateTip(model, devmode, printerData, &summary, &entries[kCellCollate]);
  ok &= levelTwo ? ctl_BuildLayoutTipEx(model, devmode, printerData, &summary, &entries[kCellLayout])
                 : ctl_BuildLayoutTip(model, devmode, printerData, &summary, &entries[kCellLayout]);
  ok &= ctl_BuildOverlayTip(model, devmode, printerData, &summary, &entries[kCellOverlay]);
  ok &= ctl_BuildFinishingTip(model, devmode, printerData, &summary, &entries[kCellFinishing]);
  ok &= ctl_BuildExtraTip(model, devmode, printerData, &summary, &entries[kCellExtra]);
  return ok;
}

namespace {

// The tooltip window of the context's page kind, made when the sheet has
// none (or a dialog closed and took it).
HWND PageTooltip(CallContext* context, SheetState* sheet) {
  HWND page = pg_GetCallWindow(context);
  std::int16_t kind = 0;
  pg_GetCallPageKind(context, &kind);
  HWND tooltip = pg_GetTooltipWindow(sheet, kind);
  // A stored handle may outlive its window, so it is reused only while the window exists.
  // Otherwise a new one is made and stored for the same page kind.
  if (tooltip && IsWindow(tooltip)) return tooltip;
  tooltip = ctl_CreateTooltipWindow(page, kPageTipWidth);
  if (tooltip) pg_SetTooltipWindow(sheet, kind, tooltip);
  return tooltip;
}

}  // namespace

// Must run before ctl_UpdateIconPanelTips, which needs both the tips block and the tooltip window.
// A block the sheet already has is used again.
int ctl_CreateIconPanelTips(CallContext* context) {
  HWND page = pg_GetCallWindow(context);
  SheetState* sheet = pg_GetSheetState(page);
  if (!sheet) return 0;
  auto* tips = static_cast<IconPanelTips*>(pg_GetIconPanelTips(sheet));
  if (!tips) {
    // GPTR zeroes the block, so the cells start hidden and with empty texts.
    tips = static_cast<IconPanelTips*>(GlobalAlloc(GPTR, sizeof(IconPanelTips)));
    if (!tips) return 0;
    // Handed to the sheet at once, so if a later step fails the block is still reachable and
    // ctl_FreeIconPanelTips can free it.
    pg_SetIconPanelTips(sheet, tips);
  }
  HWND tooltip = PageTooltip(context, sheet);
  if (!tooltip) return 0;
  // The tool ids run on from kIconPanelFirstTool in cell order; the update finds the tools by the
  // same sum.
  for (int j = 0; j < kIconPanelCells; ++j)
    if (!ctl_AddTooltip(page, tooltip, kIconPanelFirstTool + static_cast<UINT>(j), kPageToolFlags,
                        tips->entries[j].text))
      return 0;
  return 1;
}

int ctl_FreeIconPanelTips(SheetState* sheet) {
  if (!sheet) return 1;
  if (void* tips = pg_GetIconPanelTips(sheet)) GlobalFree(tips);
  // Clearing the pointer makes a second call harmless and lets ctl_CreateIconPanelTips allocate a
  // new block.
  pg_SetIconPanelTips(sheet, nullptr);
  return 1;
}

// Rebuilds the texts from the call's settings, then moves each tool to its cell and gives it the
// new text. Returns 0 if the tips haven't been created.
int ctl_UpdateIconPanelTips(CallContext* context, std::int32_t panelId) {
  HWND page = pg_GetCallWindow(context);
  SheetState* sheet = pg_GetSheetState(page);
  auto* tips = static_cast<IconPanelTips*>(pg_GetIconPanelTips(sheet));
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!tips || !pg_GetCallSettings(context, &devmode, &printerData)) return 0;
  // If any builder fails, the tooltip's rectangles and texts are left as they were, though the
  // entries have already been rewritten.
  if (!ctl_BuildIconPanelTips(page, devmode, tips->entries)) return 0;
  std::int16_t kind = 0;
  pg_GetCallPageKind(context, &kind);
  HWND tooltip = pg_GetTooltipWindow(sheet, kind);
  HWND panel = GetDlgItem(page, panelId);
  if (!tooltip || !panel) return 0;
  RECT area{};
  GetWindowRect(panel, &area);
  // GetWindowRect gives screen coordinates, but the tools' rectangles are relative to the page.
  // The count of 2 converts both corners of the rectangle.
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&area), 2);
  int ok = 1;
  for (int j = 0; j < kIconPanelCells; ++j) {
    const UINT tool = kIconPanelFirstTool + static_cast<UINT>(j);
    // A cell without text keeps its tool and only gets an empty rectangle, so a later update can
    // bring it back without adding it again.
    const RECT cell = ctl_IconCellRect(area, j, tips->entries[j].shown != 0);
    ok &= ctl_SetTooltipRect(page, tooltip, tool, kPageToolFlags, &cell);
    ok &= ctl_UpdateTooltipText(page, tooltip, tool, kPageToolFlags, tips->entries[j].text);
  }
  return ok;
}
