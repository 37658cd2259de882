// The paper margin page: a working copy of the margins of every paper the
// page's list offers, shown side by side with the model's own margins, each
// change checked against the paper's size, and written as a whole into the
// per-user or the per-printer store when the sheet is applied.
#include "tarnui/margin_page.h"

#include <array>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "margins_ids.h"
#include "page_support.h"
#include "tarncore/data_model.h"
#include "tarncore/fid.h"
#include "tarncore/messages.h"
#include "tarncore/utils.h"
#include "tarncst/cst_messages.h"
#include "tarndm/dm_core.h"
#include "tarndm/dma_internal.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/winuser_gdi.h"
#include "tarnui/control_kit.h"
#include "tarnui/edit_format.h"
#include "tarnui/item_store.h"
#include "tarnui/list_controls.h"
#include "tarnui/margin_edit.h"
#include "tarnui/margins.h"
#include "tarnui/paper_page.h"
#include "tarnui/push_buttons.h"
#include "tarnui/sheet_host.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"

using namespace tarnui;

namespace tarnui {
namespace {

// The settings the page reads besides its margins.
constexpr std::uint16_t kFidUserMargins = 387;  // 1: the user's margins apply
constexpr std::uint16_t kFidEdgeToEdge = 383;   // 1 with user margins off: no margins at all
constexpr std::uint16_t kFidMarginPaper = 1824; // the paper whose margins are shown
constexpr std::uint16_t kFidDocumentPaper = 8;
// The margin settings by page-order side.
constexpr std::uint16_t kSideSettings[4] = {kFidEdgeFirst, 1827, 1826, kFidEdgeLast};

constexpr int kPaperRecordKind = 10;
constexpr int kModelPathSelector = 0;
// Where the page keeps its state: the session's page list 1, keyed by the
// page class and the page window, so pages sharing a session never meet.
constexpr int kStateList = 1;
// The window handle itself serves as the key, so a state left under a handle that is used again
// would be found by the new page; mrg_MarginPageHandler drops it at WM_INITDIALOG for that reason.
std::uintptr_t StateSubkey(HWND page) { return reinterpret_cast<std::uintptr_t>(page); }

constexpr UINT kIdsMarginsDoNotFit = 727;
constexpr UINT kIdsMarginRange = 700;

using features::IsNotify;
using features::IsShowMessage;
using tarnui::RunDefault;

// A value that cannot be read counts as off, so callers fall back to the read-only view instead of
// taking input.
bool UserMarginsOn(const CallContext* context) {
  std::int64_t on = 0;
  return uiu_GetPageItemValue(context, kFidUserMargins, &on) && on == 1;
}

// Turns a margin setting into its index in page order, the index shared by kSideSettings,
// MarginPaper::margins and the minimum and maximum arrays. Setting 1826, for example, gives 2, the
// right side. Callers must test for -1 before they use the result as an index.
int SideOf(std::uint16_t setting) {
  for (int side = 0; side < 4; ++side)
    if (kSideSettings[side] == setting) return side;
  return -1;
}

// A row is tied to its setting by its first item. A null row or one without items gives 0 instead
// of reading past an empty array.
std::uint16_t RowSetting(const ControlRow* row) {
  return row && row->itemCount > 0 && row->items ? row->items[0].functionId : 0;
}

// Oriented {top, bottom, right, left} and page {left, top, right, bottom}.
void OrientedToPage(const LONG oriented[4], LONG page[4]) {
  // Oriented {10, 20, 30, 40}, that is top 10, bottom 20, right 30, left 40, becomes page {40, 10,
  // 30, 20}.
  page[0] = oriented[3];
  page[1] = oriented[0];
  page[2] = oriented[2];
  page[3] = oriented[1];
}
// The exact inverse of OrientedToPage: page {40, 10, 30, 20} goes back to oriented {10, 20, 30,
// 40}. The two must be changed together, or margins would move to another side between loading and
// applying.
void PageToOriented(const LONG page[4], LONG oriented[4]) {
  oriented[0] = page[1];
  oriented[1] = page[3];
  oriented[2] = page[2];
  oriented[3] = page[0];
}

// The direction passed to dmr_OrientMarginRecord when the model's margins are turned from stored
// into oriented order.
constexpr int kStoredToOriented = 2;

MarginPaper* NewPapers(DWORD count) {
  // Room for one entry is asked for even when the count is 0, so an empty list still gets a block
  // and null can be read as a failed allocation. GPTR zero-fills the entries. The block is
  // released with GlobalFree.
  return static_cast<MarginPaper*>(GlobalAlloc(GPTR, (count > 0 ? count : 1) * sizeof(MarginPaper)));
}

const ControlRow* PartnerRow(const CallContext* context, HWND page, const ControlRow* row, std::int16_t kind) {
  return ctl_FindRowByItems(context, page, row, kind);
}

}  // namespace
}  // namespace tarnui

// --- the state ----------------------------------------------------------------------------------

int mrg_LoadModelMarginList(DddContext* model, int orientation, DWORD* count, MarginPaper** out) {
  // Fills `out` with one entry per paper record of the model, in page order for the given
  // orientation. It is all or nothing: both outputs are cleared first and set again after the last
  // record converted, so a failure leaves count 0 and a null list. On success the caller owns the
  // block.
  if (!model || !count || !out) return 0;
  *count = 0;
  *out = nullptr;
  const WORD records = ddd_GetRecordCount(&model->primary, kPaperRecordKind);
  MarginPaper* papers = NewPapers(records);
  if (!papers) return 0;
  // Records are numbered from 1, the array from 0, hence the n - 1 below.
  for (WORD n = 1; n <= records; ++n) {
    DddRecord* record = nullptr;
    if (ddd_LoadRecord(0, &model->primary, &model->shared, kPaperRecordKind, n, &record) != kDddOk || !record) {
      GlobalFree(papers);
      return 0;
    }
    // The margins and the code are taken out of the record before it is freed, and the result of
    // the read is tested after that, so a failed read releases the record too.
    DddPoint leftBottom, rightTop;
    const WORD read = ddd_GetPaperMargins(record, &leftBottom, &rightTop);
    const WORD code = record->id;
    ddd_FreeRecordOfType(&record, kRecOwnType);
    // The model gives the margins as two points. Their coordinates are regrouped here into the
    // stored order the orientation step expects; with leftBottom (40, 20) and rightTop (30, 10)
    // the result is {10, 20, 40, 30}.
    const LONG stored[4] = {rightTop.y, leftBottom.y, leftBottom.x, rightTop.x};  // top, bottom, left, right
    LONG oriented[4] = {};
    if (read != kDddOk || dmr_OrientMarginRecord(kStoredToOriented, orientation, stored, oriented) != 0) {
      GlobalFree(papers);
      return 0;
    }
    papers[n - 1].code = code;
    OrientedToPage(oriented, papers[n - 1].margins);
  }
  *count = records;
  *out = papers;
  return 1;
}

// Accepts a state that was only partly filled, which is what mrg_LoadMarginPage hands over when it
// fails midway. Each member goes back through the call that matches its origin: GlobalFree for the
// two lists, ddd_FreeBuffer for the path, delete for the state. A state that is still in the page
// list must be taken out first, as DropState does.
void mrg_FreeMarginPageState(MarginPageState* state) {
  if (!state) return;
  if (state->model) GlobalFree(state->model);
  if (state->work) GlobalFree(state->work);
  if (state->modelPath) ddd_FreeBuffer(state->modelPath);
  delete state;
}

// Null means the page has no state, either because loading failed or because it was dropped; the
// edit and spin handlers then leave everything to RunDefault. The pointer stays owned by the page
// list and must not be kept across DropState.
MarginPageState* mrg_GetMarginPageState(HWND page) {
  return static_cast<MarginPageState*>(pg_FindPageListData(kStateList, page, kDialogMargins, StateSubkey(page)));
}

namespace {

// The entry leaves the list before the memory is released, so no lookup can return a freed state.
// Without a state nothing happens, which lets the page handler call this on both PSN_RESET and
// WM_DESTROY.
void DropState(HWND page) {
  MarginPageState* state = mrg_GetMarginPageState(page);
  if (!state) return;
  pg_RemovePageListData(kStateList, page, kDialogMargins, StateSubkey(page));
  mrg_FreeMarginPageState(state);
}

const ControlRow* FindRow(HWND page, std::int32_t controlId) {
  return ctl_FindRowById(page, kDialogMargins, controlId);
}

}  // namespace

// Builds the page's state and hands it to the page list. The answer is 1 with a complete state
// listed, or 0 with nothing kept. The orientation is read once here and shapes the model's
// margins, the defaults and the working copy alike.
int mrg_LoadMarginPage(CallContext* context, HWND page) {
  SheetState* sheet = pg_GetSheetState(page);
  DddContext* model = pg_GetCallModel(context);
  // The call's own model comes first, the sheet's is the fallback.
  if (!model && sheet) model = sheet->model;
  std::int64_t orientation = 0;
  if (!sheet || !model || !uiu_GetPageItemValue(context, kFidOrientation, &orientation)) return 0;
  const ControlRow* listRow = FindRow(page, IDC_MARGIN_PAPER_LIST);
  const OptionList* papers = itm_GetCachedOptionList(context, kFidMarginPaper);
  if (!listRow || !papers || papers->count < 0) return 0;

  auto* state = new (std::nothrow) MarginPageState;
  if (!state) return 0;
  // From here on `ok` carries the outcome: each further step runs only while it holds, so a
  // failure at any point falls through to the single cleanup at the end, which frees the list and
  // the state.
  bool ok = mrg_LoadModelMarginList(model, orientation, &state->modelCount, &state->model) != 0;
  state->work = ok ? NewPapers(static_cast<DWORD>(papers->count)) : nullptr;
  ok = ok && state->work;
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  const ControlRow* leftRow = FindRow(page, IDC_MARGIN_LEFT);
  // The range of the left edit row is taken for all four sides.
  ok = ok && leftRow && itm_GetRowRange(context, leftRow, &minimum, &maximum);
  LONG defaults[4] = {};
  ok = ok && mrg_SetDefaultMargins(defaults, orientation) == 1;
  if (ok) {
    for (int side = 0; side < 4; ++side) {
      state->minimum[side] = minimum;
      state->maximum[side] = maximum;
    }
    // The defaults arrive in oriented order and are kept in page order, so the defaults button can
    // copy them over a paper's margins as they are.
    OrientedToPage(defaults, state->defaults);
    // A missing model path does not fail the load. It stays null and is passed on as null to the
    // calls that take it.
    if (ddd_GetRegistryPath(&model->primary, kModelPathSelector, &state->modelPath) != kDddOk)
      state->modelPath = nullptr;
  }
  std::int64_t perUser = 0;
  ok = ok && uiu_GetPageItemValue(context, kFidMarginStore, &perUser);
  // The printer's list is loaded once and lent to every lookup in the loop, then freed whether or
  // not the loop succeeded.
  PaperMarginList* list = ok ? mrg_LoadMarginList(sheet->printer) : nullptr;
  ok = ok && list;
  for (std::int32_t i = 0; ok && i < papers->count; ++i) {
    const auto code = static_cast<WORD>(fid_ValueToInt(static_cast<std::uint16_t>(papers->valueType),
                                                       &papers->entries[i].value));
    LONG oriented[4] = {};
    // Setting 463 decides here which store is read. One paper without an answer fails the whole
    // load, so the page does not start with a gap in its working copy.
    ok = mrg_GetMarginsForPaper(sheet->printer, model, code, oriented, state->modelPath, list, perUser == 1,
                                orientation) == 1;
    state->work[i].code = code;
    OrientedToPage(oriented, state->work[i].margins);
  }
  if (list) mrg_FreeMarginList(list);
  // The count is set after every entry has been filled, so it covers complete entries alone.
  if (ok) state->workCount = static_cast<DWORD>(papers->count);
  // Success moves ownership of the state to the page list, to be released by DropState. When the
  // list does not take it, the state is still ours and is freed here.
  if (!ok || pg_AddPageListData(kStateList, page, kDialogMargins, StateSubkey(page), state) != 0) {
    mrg_FreeMarginPageState(state);
    return 0;
  }
  return 1;
}

// Looks up the paper chosen in the page's list, setting 1824, in one of the two lists:
// kMarginWorkList picks the working copy, any other value the model's. The first entry with the
// code wins, and `index` is written only on success. A null state is answered with 0, which
// callers rely on.
int mrg_FindCurrentPaperIndex(CallContext* context, int which, const MarginPageState* state, DWORD* index) {
  std::int64_t code = 0;
  if (!state || !index || !uiu_GetPageItemValue(context, kFidMarginPaper, &code)) return 0;
  const MarginPaper* papers = which == kMarginWorkList ? state->work : state->model;
  const DWORD count = which == kMarginWorkList ? state->workCount : state->modelCount;
  for (DWORD i = 0; papers && i < count; ++i) {
    if (papers[i].code == static_cast<WORD>(code)) {
      *index = i;
      return 1;
    }
  }
  return 0;
}

// Writes one page-order side, or all four with kAllMarginSides, from `margins` into the settings.
// The -1 that SideOf gives for a foreign setting is refused by the range test, so callers may pass
// its result straight in.
int mrg_SetPageMarginSettings(CallContext* context, int side, const LONG margins[4]) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!margins || side < 0 || side > kAllMarginSides || !pg_GetCallSettings(context, &devmode, &printerData) ||
      !devmode)
    return 0;
  for (int s = 0; s < 4; ++s) {
    if (side != kAllMarginSides && s != side) continue;
    // Each margin is written as a four-byte long, matching the type and size given to
    // fid_SetValue.
    const std::int32_t value = margins[s];
    if (fid_SetValue(kSideSettings[s], devmode, printerData, tarndm::kTypeLong, sizeof value, &value) !=
        tarndm::kDmaOk)
      return 0;
  }
  return 1;
}

// Moves a margin from a list to the setting, so that the row shows the paper now selected.
// mrg_MarginEditHandler calls it before it reads the row; mrg_StoreMarginSetting is the opposite
// direction.
int mrg_ShowPaperMarginSide(CallContext* context, int which, std::uint16_t setting, const MarginPageState* state) {
  DWORD index = 0;
  const int side = SideOf(setting);
  // A paper in neither list leaves the setting as it is.
  if (side < 0 || !mrg_FindCurrentPaperIndex(context, which, state, &index)) return 0;
  const MarginPaper& paper = which == kMarginWorkList ? state->work[index] : state->model[index];
  return mrg_SetPageMarginSettings(context, side, paper.margins);
}

// Copies the setting's present value into the working copy of the selected paper. There is no
// range or fit check here, so it has to run after the handlers that do the checking. Papers
// outside the working copy are left out with 0.
int mrg_StoreMarginSetting(CallContext* context, std::uint16_t setting, MarginPageState* state) {
  DWORD index = 0;
  std::int64_t value = 0;
  const int side = SideOf(setting);
  if (side < 0 || !uiu_GetPageItemValue(context, setting, &value) ||
      !mrg_FindCurrentPaperIndex(context, kMarginWorkList, state, &index))
    return 0;
  state->work[index].margins[side] = value;
  return 1;
}

// Answers 1 when the value is taken, kMarginEditOutOfRange or kMarginEditDoesNotFit when it is
// refused, and 0 when no check could be made. An accepted value is already in the working copy on
// return. A disabled edit field is passed with 1 and stores nothing.
int mrg_ValidateMarginEdit(CallContext* context, const ControlRow* row, LONG value, MarginPageState* state) {
  HWND page = pg_GetCallWindow(context);
  HWND edit = page && row ? GetDlgItem(page, row->controlId) : nullptr;
  if (edit && !IsWindowEnabled(edit)) return 1;
  DWORD index = 0;
  const int side = SideOf(RowSetting(row));
  if (!edit || side < 0 || !mrg_FindCurrentPaperIndex(context, kMarginWorkList, state, &index)) return 0;
  // The range comes before the fit, so a value that breaks both is reported as out of range. Both
  // limits are themselves allowed.
  if (value < state->minimum[side] || value > state->maximum[side]) return kMarginEditOutOfRange;
  MarginPaper& paper = state->work[index];
  // The check works on its own copy of the margins with this side replaced, so paper.margins keeps
  // the old value until the result is known.
  const int fits = mrg_ValidateMarginChange(context, paper.margins, paper.code, side, value, kChangeMarginSide);
  if (fits == kMarginsDoNotFit) return kMarginEditDoesNotFit;
  if (fits != kMarginsFit) return 0;
  paper.margins[side] = value;
  return 1;
}

// The limits must already be in the unit shown, scaled by `divisor`: tenths of a millimetre with
// 10 and one decimal, or hundredths of an inch with 100 and two. CheckTypedMargin does that
// conversion. A divisor of 0 or less returns at once, since the limits are divided by it.
void mrg_ShowMarginRangeWarning(CallContext* context, std::uint16_t setting, std::int32_t divisor, int decimals,
                                std::int32_t minimum, std::int32_t maximum) {
  HWND page = pg_GetCallWindow(context);
  HMODULE module = pg_GetResourceModule();
  SheetState* sheet = pg_GetSheetState(page);
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!page || !module || !sheet || divisor <= 0 || !pg_GetCallSettings(context, &devmode, &printerData)) return;
  WCHAR separator[2] = {};
  WCHAR loaded[8] = {};
  if (LoadStringW(module, kIdsDecimalSign, loaded, 8) > 0) separator[0] = loaded[0];
  // Whole part, separator, fraction; the sign stays on the whole part
  // (or leads the text when the whole part is 0).
  auto limit = [&](std::int32_t value, WCHAR* out) {
    const bool negative = value < 0;
    // The value is widened before it is negated, because the smallest 32-bit number has no
    // positive counterpart in 32 bits.
    const std::int64_t magnitude = negative ? -static_cast<std::int64_t>(value) : value;
    const auto whole = static_cast<long>(magnitude / divisor);
    const auto fraction = static_cast<long>(magnitude % divisor);
    WCHAR digits[48] = {};
    // The fraction is padded with zeros to its full width: 1805 with divisor 100 gives 18 and 5,
    // which must read 18.05 and not 18.5. A value of -5 gives whole part 0, so the sign has to be
    // added separately to get -0.05.
    wsprintfW(digits, decimals == 1 ? u"%ld%s%01ld" : u"%ld%s%02ld", whole, separator, fraction);
    out[0] = 0;
    if (negative) lstrcpyW(out, u"-");
    lstrcatW(out, digits);
  };
  WCHAR low[64] = {};
  WCHAR high[64] = {};
  limit(minimum, low);
  limit(maximum, high);
  WCHAR name[tarncst::kValueTextChars] = {};
  const CstSettingsRef settings{sheet->model, devmode, printerData};
  // When the setting's name cannot be formatted, it is left empty and the warning still appears
  // with its limits.
  if (!cst_FormatValueText(0, module, &settings, name, setting, nullptr, CstUnitFlags{})) name[0] = 0;
  const tarncore::FormatArg args[] = {static_cast<const WCHAR*>(name), static_cast<const WCHAR*>(low),
                                      static_cast<const WCHAR*>(high)};
  WCHAR* text = nullptr;
  // The formatted text is allocated for us and is released after the message has been shown.
  if (!uiu_LoadFormattedString(page, &text, 0, kIdsMarginRange, args) || !text) return;
  uiu_ShowResourceMessage(page, static_cast<int>(tarncst::kIdsConflictCaption), nullptr, MB_ICONWARNING,
                          kReportReturnText, text);
  GlobalFree(text);
}

// --- apply ----------------------------------------------------------------------------------------

int mrg_ApplyMarginPage(CallContext* context, HWND page, MarginPageState* state) {
  // Writes the working copy to the store and then records in setting 463 which store that was. An
  // answer of 0 makes the page handler keep the state, so the user's margins are not lost.
  SheetState* sheet = pg_GetSheetState(page);
  std::int64_t orientation = 0;
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!sheet || !state || !uiu_GetPageItemValue(context, kFidOrientation, &orientation) ||
      !pg_GetCallSettings(context, &devmode, &printerData))
    return 0;
  // The store is chosen by the window hosting the sheet, not by setting 463, which decided where
  // the margins were read from. A page without a parent is classified by its own window.
  const bool perUser =
      ui_ClassifySheetHost(GetParent(page) ? GetParent(page) : page, sheet->printerName, sheet->sheetFlags) != 0;
  // The reset comes before the writes, otherwise it would wipe the margins just stored. It also
  // runs when the user's margins are off, since the defaults button may have been pressed before
  // they were switched off.
  if (state->resetAll && mrg_ResetMarginStore(sheet->printer, sheet->model, perUser, state->modelPath) != 1)
    return 0;
  // With the user's margins off the working copy is not written and setting 463 keeps its value.
  if (!UserMarginsOn(context)) return 1;

  // Every paper's margins reach the store, or none: the per-printer list is
  // written in one piece, and the user's values are written only after
  // every one of them converted (a failed write puts back what was there).
  std::vector<std::array<LONG, 4>> oriented(state->workCount);
  // The stores take margins in oriented order, so each paper is turned back from page order first.
  for (DWORD i = 0; i < state->workCount; ++i) PageToOriented(state->work[i].margins, oriented[i].data());
  if (perUser) {
    std::vector<std::array<LONG, 4>> before(state->workCount);
    std::vector<bool> had(state->workCount, false);
    // All old values are read before the first write, so the rollback below has them at hand.
    // `had` marks the papers whose read succeeded; the others hold zeros in `before`, which must
    // not be written back as margins.
    for (DWORD i = 0; i < state->workCount; ++i)
      had[i] = mrg_GetUserMargins(sheet->printer, sheet->model, state->work[i].code, before[i].data(),
                                  state->modelPath, orientation) == 1;
    for (DWORD i = 0; i < state->workCount; ++i) {
      if (mrg_PutUserMargins(sheet->printer, sheet->model, state->work[i].code, oriented[i].data(),
                             state->modelPath, orientation) == 1)
        continue;
      // Paper i is the one that failed, so the papers before it are the ones to restore. The
      // answer is 0 even when the restore succeeds.
      for (DWORD j = 0; j < i; ++j)
        if (had[j])
          mrg_PutUserMargins(sheet->printer, sheet->model, state->work[j].code, before[j].data(), state->modelPath,
                             orientation);
      return 0;
    }
  } else {
    // The list is loaded afresh and changed in memory, so entries for papers this page does not
    // offer are carried along when it is saved.
    PaperMarginList* list = mrg_LoadMarginList(sheet->printer);
    if (!list) return 0;
    bool ok = true;
    for (DWORD i = 0; ok && i < state->workCount; ++i)
      ok = mrg_PutMarginsToList(sheet->printer, state->work[i].code, oriented[i].data(), list, orientation) == 1;
    // Saving is skipped as soon as one paper could not be put into the list, which leaves the
    // printer's data as it was. The list is freed in either case.
    ok = ok && mrg_SaveMarginList(sheet->printer, list) == 1;
    mrg_FreeMarginList(list);
    if (!ok) return 0;
  }
  const BYTE store = perUser ? 1 : 0;
  // This is recorded last, so the setting names a store whose margins have really been written.
  return fid_SetValue(kFidMarginStore, devmode, printerData, tarndm::kTypeByte, 1, &store) == tarndm::kDmaOk ? 1
                                                                                                             : 0;
}

// --- row handlers ---------------------------------------------------------------------------------

std::int32_t mrg_MarginPageHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const ControlRow* row, const void* extra) {
  HWND page = pg_GetCallWindow(context);
  // The trailing 0 ends the list of label controls.
  static const std::int32_t kUnitLabels[] = {IDC_MARGIN_LEFT_UNIT, IDC_MARGIN_RIGHT_UNIT, IDC_MARGIN_TOP_UNIT,
                                             IDC_MARGIN_BOTTOM_UNIT, 0};
  const SheetState* sheet = pg_GetSheetState(page);
  // Millimetres are used for everything but an explicit inch, including a page without sheet
  // state.
  const std::int16_t unit = sheet && sheet->committedUnit == kUnitInch ? kUnitInch : kUnitMm;
  if (message == WM_INITDIALOG) {
    // A window that took over the handle of a page that never ended
    // starts afresh.
    DropState(page);
    // Returning 1 here skips the default handler, and the page stays without a state.
    if (!mrg_LoadMarginPage(context, page)) return 1;
    dlg_SetUnitLabels(page, unit, kUnitLabels);
  } else if (IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE))) {
    // The unit belongs to the sheet, so it may have changed while another page was in front; the
    // labels are set again on each activation.
    dlg_SetUnitLabels(page, unit, kUnitLabels);
  } else if (IsNotify(message, lParam, static_cast<UINT>(PSN_APPLY))) {
    // The margins go before the settings leave the page; a store that
    // cannot be written keeps the page open with its working copy.
    MarginPageState* state = mrg_GetMarginPageState(page);
    // The early return keeps both the default handling of PSN_APPLY and DropState from running, so
    // the working copy survives for another try.
    if (state && !mrg_ApplyMarginPage(context, page, state)) return 1;
    DropState(page);
  } else if (IsNotify(message, lParam, static_cast<UINT>(PSN_RESET)) || message == WM_DESTROY) {
    // Whichever of the two messages comes first frees the state; the second finds none and does
    // nothing.
    DropState(page);
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// Selects the document's paper in setting 1824 when the page becomes active. That setting also
// picks the margins shown, as mrg_FindCurrentPaperIndex searches for it.
std::int32_t mrg_MarginPaperListHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const ControlRow* row, const void* extra) {
  if (IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE))) {
    // The list opens on the document's paper.
    void* devmode = nullptr;
    void* printerData = nullptr;
    std::int64_t paper = 0;
    if (pg_GetCallSettings(context, &devmode, &printerData) && uiu_GetPageItemValue(context, kFidDocumentPaper, &paper)) {
      const auto code = static_cast<WORD>(paper);
      fid_SetValue(kFidMarginPaper, devmode, printerData, tarndm::kTypeWord, sizeof code, &code);
      // The setting is written, then the row is read, then the default handler runs; another order
      // would work with the paper selected before.
      itm_ReadRowValue(context, row);
    }
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// The shared radio handler runs first, because the labels follow the sheet's committed unit and
// would otherwise show the old one.
std::int32_t mrg_MarginUnitRadioHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const ControlRow* row, const void* extra) {
  const std::int32_t result = dlg_UnitRadioHandler(context, message, wParam, lParam, row, extra);
  if (message == WM_COMMAND || message == UIM_REFRESH) {
    HWND page = pg_GetCallWindow(context);
    const SheetState* sheet = pg_GetSheetState(page);
    static const std::int32_t kUnitLabels[] = {IDC_MARGIN_LEFT_UNIT, IDC_MARGIN_RIGHT_UNIT, IDC_MARGIN_TOP_UNIT,
                                               IDC_MARGIN_BOTTOM_UNIT, 0};
    dlg_SetUnitLabels(page, sheet && sheet->committedUnit == kUnitInch ? kUnitInch : kUnitMm, kUnitLabels);
  }
  return result;
}

// Handles the edit field of one side in three parts: showing fills it from the right source,
// leaving it checks and stores the value, and the remaining messages go to the default handler.
// Without a state or a row everything goes there.
std::int32_t mrg_MarginEditHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const ControlRow* row, const void* extra) {
  HWND page = pg_GetCallWindow(context);
  MarginPageState* state = mrg_GetMarginPageState(page);
  const std::uint16_t setting = RowSetting(row);
  if (!page || !row || !state) return RunDefault(context, message, wParam, lParam, row, extra);
  const bool on = UserMarginsOn(context);

  if (IsShowMessage(message, lParam)) {
    std::int64_t edge = 0;
    if (on) {
      // The source depends on two settings: the working copy when the user's margins are on, zero
      // margins when they are off and edge-to-edge is on, and the model's own margins otherwise.
      mrg_ShowPaperMarginSide(context, kMarginWorkList, setting, state);
    } else if (uiu_GetPageItemValue(context, kFidEdgeToEdge, &edge) && edge == 1) {
      mrg_SetPageMarginSettings(context, SideOf(setting), state->zero);
    } else {
      mrg_ShowPaperMarginSide(context, kMarginModelList, setting, state);
    }
    itm_ReadRowValue(context, row);
    // The spin control shares this side's setting, so it is read again as well; otherwise its
    // arrows would start from the value of the paper shown before.
    if (const ControlRow* spin = PartnerRow(context, page, row, kKindUpDown)) itm_ReadRowValue(context, spin);
    const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
    ctl_ShowEditValue(context, row, static_cast<const EditFormat* const*>(extra)[0]);
    // The field is made read-only instead of disabled, so its text can still be selected and
    // copied. Enabling it also matters for mrg_ValidateMarginEdit, which passes a disabled field
    // without a check.
    if (HWND edit = GetDlgItem(page, row->controlId)) {
      EnableWindow(edit, TRUE);
      SendMessageW(edit, EM_SETREADONLY, on ? FALSE : TRUE, 0);
    }
    return result;
  }

  // The three moments at which a typed value is taken: this field loses the focus, the page is
  // being left, or a validation is requested. They correspond to the three flags in kEditChecks.
  const bool validates = (message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS &&
                          LOWORD(wParam) == static_cast<WORD>(row->controlId)) ||
                         IsNotify(message, lParam, static_cast<UINT>(PSN_KILLACTIVE)) || message == UIM_VALIDATE;
  if (validates && !on) {
    // Nothing typed into a read-only view is ever taken.
    if (IsNotify(message, lParam, static_cast<UINT>(PSN_KILLACTIVE))) ctl_FreeEditPending(context, row);
    // Returning 0 here passes over the default handler, so neither the check nor the store step
    // runs.
    return 0;
  }
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  // The default handler has run its check by now, so the working copy is updated from the setting
  // as that check left it.
  if (validates) mrg_StoreMarginSetting(context, setting, state);
  return result;
}

// Tries each arrow step against the paper's size before it is allowed through. A step that fits,
// or that changes nothing, goes to the default handler; others put the arrows back. Showing the
// row also sets whether the control is enabled.
std::int32_t mrg_MarginSpinHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const ControlRow* row, const void* extra) {
  HWND page = pg_GetCallWindow(context);
  MarginPageState* state = mrg_GetMarginPageState(page);
  if (!page || !row || !state) return RunDefault(context, message, wParam, lParam, row, extra);
  if (IsShowMessage(message, lParam)) {
    const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
    // Enabling comes after the default handler, so this choice is the one that stands.
    if (HWND spin = GetDlgItem(page, row->controlId)) EnableWindow(spin, UserMarginsOn(context) ? TRUE : FALSE);
    return result;
  }
  // SB_ENDSCROLL marks the end of a scroll and brings no new value, so it is passed on unchecked,
  // like messages that arrive while the user's margins are off.
  if (message != WM_VSCROLL || LOWORD(wParam) == SB_ENDSCROLL || !UserMarginsOn(context))
    return RunDefault(context, message, wParam, lParam, row, extra);

  const ControlRow* partner = PartnerRow(context, page, row, kKindEdit);
  auto* pending = partner ? static_cast<EditPending*>(pg_FindPageListData(kEditPendingList, page,
                                                                            partner->controlId, 0))
                          : nullptr;
  // The partner field is marked busy for the length of the step. The earlier value is put back at
  // the end, not 0, so a mark set by an outer call is kept.
  const std::int32_t wasBusy = pending ? pending->busy : 0;
  if (pending) pending->busy = 1;
  std::int32_t result = 1;
  std::int32_t value = 0;
  const int step = ctl_ComputeSpinValue(page, context, wParam, lParam, row, static_cast<const UpDownFormat*>(extra),
                                        1, &value);
  DWORD index = 0;
  const int side = SideOf(RowSetting(row));
  // Stays 0 when the step gave no new value or the paper was not found. That counts as refused,
  // but without the message, which is kept for a margin that was measured and does not fit.
  int fits = 0;
  if (step == kSpinNewValue && side >= 0 && mrg_FindCurrentPaperIndex(context, kMarginWorkList, state, &index))
    fits = mrg_ValidateMarginChange(context, state->work[index].margins, state->work[index].code, side, value,
                                    kChangeMarginSide);
  if (step == kSpinUnchanged || fits == kMarginsFit) {
    result = RunDefault(context, message, wParam, lParam, row, extra);
  } else {
    // The arrows go back to the value kept.
    std::int32_t shown = 0;
    if (ctl_GetRowNumber(page, row, 1, &shown)) {
      const SheetState* sheet = pg_GetSheetState(page);
      // The kept number is in tenths of a millimetre, while the arrows count in the unit shown;
      // 254 becomes 100, one inch.
      if (sheet && sheet->committedUnit == kUnitInch) shown = utl_MmTenthsToInchHundredths(shown);
      // UDM_SETPOS takes a 16-bit position in the low word, hence the cast.
      SendDlgItemMessageW(page, row->controlId, UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(shown), 0));
    }
    if (fits == kMarginsDoNotFit)
      uiu_ShowResourceMessage(page, static_cast<int>(tarncst::kIdsConflictCaption), nullptr, MB_ICONWARNING,
                              static_cast<int>(kIdsMarginsDoNotFit), nullptr);
  }
  // Runs after an accepted and a refused step alike, so the working copy follows whatever the
  // setting holds now.
  mrg_StoreMarginSetting(context, RowSetting(row), state);
  if (pending) pending->busy = wasBusy;
  return result;
}

// Shows the picture of one side, drawn for the present orientation, and releases the bitmap when
// the sheet is applied or cancelled.
std::int32_t mrg_MarginIconHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const ControlRow* row, const void* extra) {
  HWND page = pg_GetCallWindow(context);
  if (page && row &&
      (IsNotify(message, lParam, static_cast<UINT>(PSN_RESET)) || IsNotify(message, lParam, static_cast<UINT>(PSN_APPLY)))) {
    // The control leaves its bitmap to us.
    HANDLE old = reinterpret_cast<HANDLE>(SendDlgItemMessageW(page, row->controlId, STM_SETIMAGE, IMAGE_BITMAP, 0));
    if (old) DeleteObject(static_cast<HGDIOBJ>(old));
  }
  if (page && row && IsShowMessage(message, lParam)) {
    struct SidePictures {
      std::int32_t control;
      int portrait;
      int landscape;
    };
    static const SidePictures kPictures[] = {
        {IDC_MARGIN_LEFT_PICTURE, 876, 900},
        {IDC_MARGIN_RIGHT_PICTURE, 882, 881},
        {IDC_MARGIN_TOP_PICTURE, 884, 883},
        {IDC_MARGIN_BOTTOM_PICTURE, 880, 879},
    };
    // The orientation's place among portrait and landscape; an orientation
    // list of more choices, or a value outside it, shows no picture.
    std::int64_t orientation = 0;
    const OptionList* orientations = itm_GetCachedOptionList(context, kFidOrientation);
    // 0 stands for no picture, 1 for portrait and 2 for landscape. Without an option list the
    // orientation value alone decides.
    int position = 0;
    if (uiu_GetPageItemValue(context, kFidOrientation, &orientation) && (orientation == 1 || orientation == 2)) {
      position = orientation;
      if (orientations) {
        bool listed = false;
        for (std::int32_t i = 0; i < orientations->count; ++i)
          listed = listed || fid_ValueToInt(static_cast<std::uint16_t>(orientations->valueType),
                                            &orientations->entries[i].value) == orientation;
        if (orientations->count > 2 || !listed) position = 0;
      }
    }
    for (const SidePictures& picture : kPictures) {
      if (picture.control != row->controlId || position == 0) continue;
      const int id = position == 1 ? picture.portrait : picture.landscape;
      // Without LR_SHARED each load creates a bitmap of its own that has to be deleted, and zero
      // sizes without LR_DEFAULTSIZE keep the resource's own size.
      HANDLE image = LoadImageW(pg_GetResourceModule(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0);
      if (image) {
        HANDLE old = reinterpret_cast<HANDLE>(
            SendDlgItemMessageW(page, row->controlId, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image)));
        // Each show message loads a new bitmap, so the one it replaces is deleted here; otherwise
        // a handle would be lost with every refresh.
        if (old && old != image) DeleteObject(static_cast<HGDIOBJ>(old));
      }
    }
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// Puts the defaults into every paper of the working copy, not just the one shown. Nothing reaches
// a store yet: resetAll makes mrg_ApplyMarginPage clear the store, and cancelling the sheet
// discards both. The copy comes after the default handler, so it replaces whatever that left in
// the working copy.
std::int32_t mrg_MarginDefaultsHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const ControlRow* row, const void* extra) {
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  if (message == WM_COMMAND) {
    if (MarginPageState* state = mrg_GetMarginPageState(pg_GetCallWindow(context))) {
      state->resetAll = 1;
      for (DWORD i = 0; i < state->workCount; ++i)
        std::memcpy(state->work[i].margins, state->defaults, sizeof state->defaults);
    }
  }
  return result;
}

// --- the tables -----------------------------------------------------------------------------------

namespace tarnui {
namespace {

// The fit and range check of a typed margin (the edit kit's check of its
// format): a refused value puts the field back and keeps the focus there.
int CheckTypedMargin(CallContext* context, UINT, const ControlRow* row, const EditFormat*, const void* value, void*) {
  HWND page = pg_GetCallWindow(context);
  MarginPageState* state = mrg_GetMarginPageState(page);
  if (!state || !value) return 0;
  // The edit kit passes the typed number as a pointer to a 32-bit integer, in the same 0.1 mm as
  // the limits it is compared with.
  const LONG typed = *static_cast<const std::int32_t*>(value);
  const int result = mrg_ValidateMarginEdit(context, row, typed, state);
  // mrg_ValidateMarginEdit has already stored the value at this point.
  if (result == 1) return kCheckAccept;
  const int side = SideOf(RowSetting(row));
  if (result == kMarginEditDoesNotFit) {
    uiu_ShowResourceMessage(page, static_cast<int>(tarncst::kIdsConflictCaption), nullptr, MB_ICONWARNING,
                            static_cast<int>(kIdsMarginsDoNotFit), nullptr);
  } else if (result == kMarginEditOutOfRange && side >= 0) {
    const SheetState* sheet = pg_GetSheetState(page);
    const bool inch = sheet && sheet->committedUnit == kUnitInch;
    std::int32_t minimum = state->minimum[side];
    std::int32_t maximum = state->maximum[side];
    int decimals = 1;
    // Only the numbers for the message are converted; the comparison was made in tenths of a
    // millimetre. A limit of 254 is shown as 100 hundredths, 1.00 inch.
    if (inch) {
      minimum = utl_MmTenthsToInchHundredths(minimum);
      maximum = utl_MmTenthsToInchHundredths(maximum);
      decimals = 2;
    }
    mrg_ShowMarginRangeWarning(context, RowSetting(row), decimals == 1 ? 10 : 100, decimals, minimum, maximum);
  }
  // When no check was possible, 0 is returned without a message, so the user is not told of a
  // conflict that was never established.
  if (result == 0) return 0;
  return kCheckRefuseShow;
}

constexpr std::uint16_t kRefreshAll = kRefreshOnActivate | kRefreshAfterChange;
const ControlItem kUserItems[] = {{kFidUserMargins, kRefreshAll}};
const ControlItem kPaperItems[] = {{kFidMarginPaper, kRefreshAll}};
const ControlItem kUnitItems[] = {{kFidUnitRadios, kRefreshAll}};
// The edit, spin and range rows of a side share one of these arrays, which is why RowSetting gives
// the same setting for each of them. The indexes follow page order, so the top side is 1 and the
// right side 2.
const ControlItem kLeftItems[] = {{kSideSettings[0], kRefreshAll}};
const ControlItem kTopItems[] = {{kSideSettings[1], kRefreshAll}};
const ControlItem kRightItems[] = {{kSideSettings[2], kRefreshAll}};
const ControlItem kBottomItems[] = {{kSideSettings[3], kRefreshAll}};

const ListFormat kPaperList = {kListModeOptions, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};
constexpr NumberFormat kTenths{1, 0};
constexpr std::uint8_t kEditChecks = kCheckAtKillActive | kCheckAtKillFocus | kCheckAtValidate;
constexpr EditFormat kMarginFormat{kEditNumber | kEditDimension | kEditFixedPoint, 6, nullptr, &kTenths, kEditChecks,
                                   CheckTypedMargin};
// An array of pointers, because mrg_MarginEditHandler reads `extra` that way and uses element 0.
const EditFormat* const kMarginFormats[] = {&kMarginFormat};
constexpr UpDownFormat kMarginSpin{1};
const std::int32_t kUnitButtons[] = {IDC_MARGIN_UNIT_MM, IDC_MARGIN_UNIT_INCH};
const RadioButtonList kUnitPair = {2, kUnitButtons};
const PushButtonAction kDefaultsAction = {kActionDefaults, nullptr};

// The item count is taken from the array itself, so it cannot drift from the items. This needs a
// real array, and rows without items are therefore written out by hand.
#define MRG_ROW(control, items, kind, handler, extra, label, key)                                               \
  ControlRow {                                                                                                   \
    control, static_cast<std::int32_t>(std::size(items)), items, kind, handler, extra, label, key, nullptr      \
  }

// The first row has no control and carries mrg_MarginPageHandler, which creates and frees the
// state the edit, spin and defaults rows look up.
const ControlRow kMarginRows[] = {
    {kNoControl, 0, nullptr, kKindNone, mrg_MarginPageHandler, nullptr, kNoControl, kNoControl, nullptr},
    MRG_ROW(IDC_MARGIN_USER, kUserItems, kKindCheckBox, nullptr, nullptr, IDC_MARGIN_USER, 9038),
    MRG_ROW(IDC_MARGIN_PAPER_LIST, kPaperItems, kKindList, mrg_MarginPaperListHandler, &kPaperList,
            IDC_MARGIN_PAPER_LABEL, 9039),
    MRG_ROW(IDC_MARGIN_UNIT_MM, kUnitItems, kKindStateButton, mrg_MarginUnitRadioHandler, &kUnitPair, kNoControl,
            kNoControl),
    MRG_ROW(IDC_MARGIN_UNIT_INCH, kUnitItems, kKindStateButton, mrg_MarginUnitRadioHandler, &kUnitPair, kNoControl,
            kNoControl),
    MRG_ROW(IDC_MARGIN_LEFT, kLeftItems, kKindEdit, mrg_MarginEditHandler, kMarginFormats, kNoControl, kNoControl),
    MRG_ROW(IDC_MARGIN_RIGHT, kRightItems, kKindEdit, mrg_MarginEditHandler, kMarginFormats, kNoControl, kNoControl),
    MRG_ROW(IDC_MARGIN_TOP, kTopItems, kKindEdit, mrg_MarginEditHandler, kMarginFormats, kNoControl, kNoControl),
    MRG_ROW(IDC_MARGIN_BOTTOM, kBottomItems, kKindEdit, mrg_MarginEditHandler, kMarginFormats, kNoControl,
            kNoControl),
    MRG_ROW(IDC_MARGIN_LEFT_SPIN, kLeftItems, kKindUpDown, mrg_MarginSpinHandler, &kMarginSpin, kNoControl,
            kNoControl),
    MRG_ROW(IDC_MARGIN_RIGHT_SPIN, kRightItems, kKindUpDown, mrg_MarginSpinHandler, &kMarginSpin, kNoControl,
            kNoControl),
    MRG_ROW(IDC_MARGIN_TOP_SPIN, kTopItems, kKindUpDown, mrg_MarginSpinHandler, &kMarginSpin, kNoControl,
            kNoControl),
    MRG_ROW(IDC_MARGIN_BOTTOM_SPIN, kBottomItems, kKindUpDown, mrg_MarginSpinHandler, &kMarginSpin, kNoControl,
            kNoControl),
    {IDC_MARGIN_LEFT_PICTURE, 0, nullptr, kKindNone, mrg_MarginIconHandler, nullptr, kNoControl, kNoControl, nullptr},
    {IDC_MARGIN_RIGHT_PICTURE, 0, nullptr, kKindNone, mrg_MarginIconHandler, nullptr, kNoControl, kNoControl,
     nullptr},
    {IDC_MARGIN_TOP_PICTURE, 0, nullptr, kKindNone, mrg_MarginIconHandler, nullptr, kNoControl, kNoControl, nullptr},
    {IDC_MARGIN_BOTTOM_PICTURE, 0, nullptr, kKindNone, mrg_MarginIconHandler, nullptr, kNoControl, kNoControl,
     nullptr},
    MRG_ROW(IDC_MARGIN_LEFT_RANGE, kLeftItems, kKindStatic, dlg_RangeLabelHandler, nullptr, kNoControl, 9040),
    MRG_ROW(IDC_MARGIN_RIGHT_RANGE, kRightItems, kKindStatic, dlg_RangeLabelHandler, nullptr, kNoControl, 9041),
    MRG_ROW(IDC_MARGIN_TOP_RANGE, kTopItems, kKindStatic, dlg_RangeLabelHandler, nullptr, kNoControl, 9042),
    MRG_ROW(IDC_MARGIN_BOTTOM_RANGE, kBottomItems, kKindStatic, dlg_RangeLabelHandler, nullptr, kNoControl, 9043),
    {kIdDefaults, 0, nullptr, kKindPushButton, mrg_MarginDefaultsHandler, &kDefaultsAction, kNoControl, kNoControl,
     nullptr},
};
#undef MRG_ROW

// Pairs of control and help topic, ended by {0, 0}. Controls that belong together share a topic,
// such as 1665 to 1668 with 9070.
const HelpMapEntry kMarginHelp[] = {
    {1658, 9035}, {1660, 9040}, {1361, 9040}, {1673, 9045}, {1674, 9050}, {1690, 9055}, {1670, 9120},
    {1661, 9065}, {1665, 9070}, {1666, 9070}, {1667, 9070}, {1668, 9070}, {1321, 9070}, {1662, 9075},
    {1680, 9080}, {1681, 9080}, {1682, 9080}, {1683, 9080}, {1322, 9080}, {1663, 9085}, {1675, 9090},
    {1676, 9090}, {1677, 9090}, {1678, 9090}, {1323, 9090}, {1664, 9095}, {1685, 9110}, {1686, 9110},
    {1687, 9110}, {1688, 9110}, {1324, 9110}, {1092, 1520}, {1091, 1530}, {1090, 1190}, {1341, 7777},
    {0, 0},
};
// Disabled besides the rows when the user may not change settings.
const std::int32_t kMarginReadOnlyExtra[] = {1652, 1659, 1665, 1680, 1675, 1685, kNoControl};
constexpr std::int32_t kMarginHelpContext = 9060;

const PageControls kMarginControls{kMarginRows, static_cast<std::int32_t>(std::size(kMarginRows)),
                                   kMarginHelpContext, kMarginHelp, kMarginReadOnlyExtra, 0};

}  // namespace

// Ties the dialog to its rows. The same kDialogMargins is part of the key of the page state and of
// the row lookup in FindRow, so they must stay equal.
const WndInfo kMarginPageEntry{kDialogMargins, &kMarginControls, nullptr};

}  // namespace tarnui
