// The annotation dialog (25) and the two font operations it shares with the
// watermark editor: the style-button fonts and the resolved font written
// into its companion settings.
#include <iterator>
#include <string>
#include <vector>

#include "advanced_ids.h"
#include "advanced_support.h"
#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winuser_gdi.h"
#include "tarnui/advanced_page.h"
#include "tarnui/control_kit.h"
#include "tarnui/item_store.h"
#include "tarnui/list_controls.h"
#include "tarnui/push_buttons.h"
#include "tarnui/sheet_host.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_windows.h"
#include "tarnui/watermark_page.h"
#include "tarnmodel/ddd_format.h"
#include "tarnmodel/ddd_records.h"

using namespace tarnui;
using tarnui::features::IsNotify;
using tarnui::features::IsShowMessage;
using tarnui::RunDefault;
using tarnui::features::SheetOf;

namespace {

// Runs the annotation dialog from a table of control rows: the framework picks a message's
// handler, and the row handlers wrap RunDefault with steps of their own. A control that a row's
// default has just enabled is passed to dlg_AdminGuardState, which disables it again while the
// lock setting holds. The list, the check box and the position buttons follow one active item,
// matched to its position by index. Font names go through dlg_ApplyFontRecord, which resolves them
// to a face and writes that face's traits into the companion settings. The style fonts hang on the
// window as properties and are freed from there.
constexpr std::int32_t kProbeAdministrator = -1;
// Also the answer when the lock setting was read and is not 1, so it stands for unlocked as well
// as for not asked.
constexpr std::int32_t kProbeNotAsked = 0;
constexpr std::int32_t kProbeLocked = 1;
constexpr WORD kSheetFlagAdminLock = 0x0001;
constexpr int kHostPrinterUi = 1;
constexpr int kStylePoints = 10;
constexpr const char16_t* kStyleFace = u"Times New Roman";
// The page owns its two style fonts under these property names. Creating and deleting must use the
// same names, or the GDI objects stay behind when the window goes.
constexpr const char16_t* kBoldFontProperty = u"TarnStyleFontBold";
constexpr const char16_t* kItalicFontProperty = u"TarnStyleFontItalic";
// The framework's codes for the dialog's OK and cancel.
constexpr UINT kDialogOkCode = static_cast<UINT>(-202);
constexpr UINT kDialogCancelCode = static_cast<UINT>(-203);
constexpr int kPositionPaddingChars = 100;
constexpr int kPositionTextChars = 128;

const ControlRow* DialogRow(HWND page, std::int32_t controlId) {
  return ctl_FindRowById(page, kDialogAnnotations, controlId);
}

// True needs both a successful lookup and the value 1; a failed lookup counts as no permission.
bool HasPermission(CallContext* context) {
  std::int32_t permission = 0;
  return pg_GetCallPermission(context, &permission) && permission == 1;
}

// The font settings of a group: the name, then its eight companions.
struct FontGroupIds {
  // Index 0 is the font name and the rest are its companions, in the order of the values array in
  // dlg_ApplyFontRecord. Neither order can change without the other.
  std::uint16_t ids[kFontRecordIds];
};
// The companions are numbered in one run from `first`: for the annotation group index 1 is 365 and
// index 8 is 372, for the watermark group they are 312 to 319. An unknown group gives false and
// leaves `out` as it was.
bool GroupIds(int group, FontGroupIds* out) {
  std::uint16_t name = 0, first = 0;
  if (group == kFontGroupWatermark) {
    name = kFidWatermarkFont;
    first = 312;
  } else if (group == kFontGroupAnnotation) {
    name = kFidAnnotationFont;
    first = 365;
  } else {
    return false;
  }
  out->ids[0] = name;
  for (int i = 1; i < kFontRecordIds; ++i) out->ids[i] = static_cast<std::uint16_t>(first + i - 1);
  return true;
}

// A failed read, a setting that is not text and a null pointer all give an empty string, so
// callers cannot tell them from a stored empty name. The text is copied because the holder ends
// with this function.
std::u16string ReadText(void* devmode, void* printerData, std::uint16_t id) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk || type != tarndm::kTypeString)
    return {};
  const auto* text = static_cast<const WCHAR*>(holder.Pointer());
  return text ? std::u16string(text) : std::u16string();
}

}  // namespace

// --- the administrator lock -----------------------------------------------------------------------

int dlg_ProbeAdminWriteAccess(CallContext* context) {
  HWND page = pg_GetCallWindow(context);
  const SheetState* sheet = page ? pg_GetSheetState(page) : nullptr;
  // Without a sheet there is no lock to look up. dlg_AdminGuardState reacts to kProbeLocked alone,
  // so this answer leaves the controls as they are.
  if (!sheet) return kProbeAdministrator;
  // The sheet's flag gates the whole question: while it is clear, neither the host nor the setting
  // is looked at.
  if ((sheet->sheetFlags & kSheetFlagAdminLock) == 0) return kProbeNotAsked;
  // An administrator is never locked out (asked of the process's token,
  // through the services' one administrator check).
  if (ui_ClassifySheetHost(page, sheet->printerName, sheet->sheetFlags) != kHostPrinterUi && uiu_CanWriteHklm())
    return kProbeAdministrator;
  // Reached with the flag set, either in a kHostPrinterUi host or by a user who cannot write HKLM.
  // The setting now decides: 1 locks, another value does not, and a setting that cannot be read
  // counts as not locked.
  std::int64_t locked = 0;
  if (!uiu_GetPageItemValue(context, kFidAdminLock, &locked)) return kProbeAdministrator;
  return locked == 1 ? kProbeLocked : kProbeNotAsked;
}

// Returns 1 when it disabled the control, 0 when it left it alone. It does not enable anything, so
// it has to run after the code that sets the control's normal state.
int dlg_AdminGuardState(CallContext* context, HWND control) {
  if (!control || dlg_ProbeAdminWriteAccess(context) != kProbeLocked) return 0;
  ctl_ShowByState(control, kStateDisabled);
  return 1;
}

std::int32_t dlg_AdminGuardHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const ControlRow* row, const void* extra) {
  // The default runs first because showing the row may enable its control; the guard then has the
  // last word. The default's result is passed on unchanged.
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  if (IsShowMessage(message, lParam) && row && row->controlId != kNoControl)
    dlg_AdminGuardState(context, GetDlgItem(pg_GetCallWindow(context), row->controlId));
  return result;
}

std::int32_t dlg_AdminListHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const ControlRow* row, const void* extra) {
  // While locked, a double-click in the list is dropped before the default sees it. A single click
  // still goes through, so the user can look at the other items.
  if (message == WM_COMMAND && HIWORD(wParam) == LBN_DBLCLK && dlg_ProbeAdminWriteAccess(context) == kProbeLocked)
    return 0;
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// --- the annotation list --------------------------------------------------------------------------

int dlg_FillAnnotationList(CallContext* context, const ControlRow* row) {
  HWND page = pg_GetCallWindow(context);
  HWND list = row ? GetDlgItem(page, row->controlId) : nullptr;
  if (!list) return 0;
  // The list is rebuilt from nothing on each fill, so the selection has to be found again below
  // from the row's active item.
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  const int tabs[] = {70, 100};
  SendMessageW(list, LB_SETTABSTOPS, std::size(tabs), reinterpret_cast<LPARAM>(tabs));
  const std::uint16_t active = itm_GetRowActiveItem(page, row);
  int lines = 0;
  int selected = -1;
  // `i` is the index in the row's items, not the line number in the list box. The two drift apart
  // as soon as a disabled or hidden item is skipped.
  for (std::int32_t i = 0; i < row->itemCount; ++i) {
    const std::uint16_t id = row->items[i].functionId;
    std::int16_t state = 0;
    std::int32_t value = 0;
    if (!itm_GetItemState(page, id, &state, &value) || state == kStateDisabled || state == kStateHidden) continue;
    const WCHAR* name = nullptr;
    itm_GetItemName(context, id, &name);
    const std::u16string itemName = name ? name : u"";
    const WCHAR* option = nullptr;
    itm_GetCurrentOptionText(context, id, &option);
    std::u16string optionText = option ? option : u"";
    // An option text may go on after a carriage return; just the part before it fits on a list
    // line.
    if (const auto cut = optionText.find(u'\r'); cut != std::u16string::npos) optionText.resize(cut);
    std::u16string position;
    std::int64_t on = 0;
    // The position column is filled for an item whose value is 1 and stays empty otherwise. The
    // position setting is found by adding the item index `i`, so the position settings must be
    // numbered in the order of the row's items.
    if (uiu_GetPageItemValue(context, id, &on) && on == 1) {
      const WCHAR* where = nullptr;
      if (itm_GetCurrentOptionText(context, static_cast<std::uint16_t>(kFidFirstAnnotationPosition + i), &where) &&
          where) {
        position = where;
        if (const auto cut = position.find(u'\r'); cut != std::u16string::npos) position.resize(cut);
      }
    }
    // The tabs separate the three columns set up with LB_SETTABSTOPS. The item's name must come
    // first, because a picked line is found again by the text before its first tab.
    const std::u16string line = itemName + u"\t" + optionText + u"\t" + position;
    const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    // The list box's own answer is remembered rather than `i`, since skipped items make the two
    // differ. An active item that was skipped leaves -1, and no line is selected.
    if (at >= 0 && id == active) selected = static_cast<int>(at);
    ++lines;
  }
  // With every item skipped the list shows one line of explanation instead of staying blank. It is
  // added as an empty line if the string cannot be loaded, and it is not selected.
  if (lines == 0) {
    WCHAR none[kNoItemsChars] = {};
    if (LoadStringW(pg_GetResourceModule(), kIdsNoItems, none, kNoItemsChars) <= 0) none[0] = 0;
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none));
    return 1;
  }
  if (selected >= 0) SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  return 1;
}

namespace {

// Adapter with the signature that kAnnotationList expects for its own fill; the format and the
// last argument are not needed here.
int FillAnnotationList(CallContext* context, const ControlRow* row, const ListFormat*, int) {
  return dlg_FillAnnotationList(context, row);
}

}  // namespace

std::int32_t dlg_AnnotationCheckHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const ControlRow* row, const void* extra) {
  HWND page = pg_GetCallWindow(context);
  // The check box row lists the same items as the list, so it must take over the list's active
  // item before the default shows it. Otherwise the box would show the state of the item selected
  // earlier.
  if (IsShowMessage(message, lParam) && row) itm_SelectRowItemFromRow(page, row, kDialogAnnotations, IDC_ANN_LIST);
  return dlg_AdminGuardHandler(context, message, wParam, lParam, row, extra);
}

namespace {

// The position rows hold the six places in the order of the list's items:
// the item selected in the list makes its own place the rows' setting.
void SelectPositionOfListedItem(HWND page, const ControlRow* row) {
  const ControlRow* list = DialogRow(page, IDC_ANN_LIST);
  std::int32_t index = 0;
  // The index found in the list's items is used unchanged in the position row's items. An active
  // item missing from the list row, or an index past the end of this row, leaves the row's current
  // setting alone.
  if (!list || !ctl_FindRowItemIndex(list, itm_GetRowActiveItem(page, list), &index) || index >= row->itemCount)
    return;
  itm_SetRowCurrentIndex(page, row, index);
}

}  // namespace

std::int32_t dlg_AnnotationPositionHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                           const ControlRow* row, const void* extra) {
  HWND page = pg_GetCallWindow(context);
  // Handled for the first button's row alone, because the loop covers the whole group; running it
  // for each row would pad the texts again and again. The loop needs the six control ids to be
  // consecutive.
  if (message == WM_INITDIALOG && row && row->controlId == IDC_ANN_POS_1) {
    // The buttons' texts sit far to the right, off the position picture.
    for (int id = IDC_ANN_POS_1; id <= IDC_ANN_POS_6; ++id) {
      WCHAR text[kPositionTextChars + 1] = {};
      GetDlgItemTextW(page, id, text, kPositionTextChars + 1);
      const std::u16string padded = std::u16string(kPositionPaddingChars, u' ') + text;
      SetDlgItemTextW(page, id, padded.c_str());
    }
  }
  // Must come before RunDefault, which shows whichever setting is current for the row.
  if (IsShowMessage(message, lParam) && row) SelectPositionOfListedItem(page, row);
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  if (IsShowMessage(message, lParam) && row && HasPermission(context)) {
    std::int16_t state = kStateEnabled;
    // The row's state comes back in `state` and is then given to the frame controls too, so
    // picture and buttons look alike. The admin guard follows each of these steps, since applying
    // the state could enable a control that the lock had disabled.
    ctl_ApplyRowState(page, row, &state);
    for (const int id : {IDC_ANN_FRAME_1, IDC_ANN_FRAME_4, IDC_ANN_FRAME_2, IDC_ANN_FRAME_3, IDC_ANN_FRAME_5}) {
      HWND control = GetDlgItem(page, id);
      if (!control) continue;
      ctl_ShowByState(control, state);
      dlg_AdminGuardState(context, control);
    }
    dlg_AdminGuardState(context, GetDlgItem(page, row->controlId));
  }
  return result;
}

std::int32_t dlg_AnnotationFontHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const ControlRow* row, const void* extra) {
  // Refreshes caused by other settings are ignored, so the font list is touched just when the font
  // setting itself changed.
  if (message == UIM_REFRESH && !pg_IsIdChanged(context, kFidAnnotationFont)) return 0;
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  std::int32_t change = 0;
  // The change result is asked after the default, which is what stores the new font. Only a result
  // of 1 brings the companion settings in line with the new name.
  if (message == WM_COMMAND && pg_GetChangeResult(context, &change) && change == 1) {
    void* devmode = nullptr;
    void* printerData = nullptr;
    std::uint16_t* ids = nullptr;
    std::int32_t count = 0;
    // The companion ids join the context's list of changed ids, as the default handler knows
    // nothing of these extra writes.
    if (pg_GetCallSettings(context, &devmode, &printerData) && devmode &&
        dlg_ApplyFontRecord(context, &ids, &count, devmode, printerData, kFontGroupAnnotation) && ids)
      ctl_AppendChangedIds(context, ids, count);
    // dlg_ApplyFontRecord can hand out an id list even when it returns 0, so the list is freed
    // whatever the result.
    if (ids) GlobalFree(ids);
  }
  if (IsShowMessage(message, lParam) && row)
    dlg_AdminGuardState(context, GetDlgItem(pg_GetCallWindow(context), row->controlId));
  return result;
}

std::int32_t dlg_AnnotationDefaultsHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                           const ControlRow* row, const void* extra) {
  // The defaults have to be in place first: the font record is then resolved from the restored
  // font name and not from the earlier one.
  const std::int32_t result = dlg_AdminGuardHandler(context, message, wParam, lParam, row, extra);
  if (message == WM_COMMAND) {
    void* devmode = nullptr;
    void* printerData = nullptr;
    std::uint16_t* ids = nullptr;
    std::int32_t count = 0;
    if (pg_GetCallSettings(context, &devmode, &printerData) && devmode)
      dlg_ApplyFontRecord(context, &ids, &count, devmode, printerData, kFontGroupAnnotation);
    if (ids) GlobalFree(ids);
  }
  return result;
}

namespace {

// When the font name is the start of no entry of its list, the resolved font
// is written.
void EnsureAnnotationFont(CallContext* context) {
  HWND page = pg_GetCallWindow(context);
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetCallSettings(context, &devmode, &printerData) || !devmode) return;
  const std::u16string current = ReadText(devmode, printerData, kFidAnnotationFont);
  const ControlRow* row = DialogRow(page, IDC_ANN_FONT);
  OptionList* options = row ? itm_GetRowOptionList(page, row, 0) : nullptr;
  const std::int32_t n = options ? opt_GetEntryCount(options) : 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const WCHAR* text = opt_GetEntryText(options, i);
    // A prefix is enough: a stored "Arial" is satisfied by an entry "Arial Black". An empty stored
    // name matches the first entry that has a text, so nothing is written for it unless the list
    // is empty.
    if (text && std::u16string(text).compare(0, current.size(), current) == 0) return;
  }
  std::uint16_t* ids = nullptr;
  std::int32_t count = 0;
  dlg_ApplyFontRecord(context, &ids, &count, devmode, printerData, kFontGroupAnnotation);
  if (ids) GlobalFree(ids);
}

}  // namespace

std::int32_t dlg_AnnotationPageHandler(CallContext* context, UINT message, WPARAM, LPARAM lParam, const ControlRow*,
                                       const void*) {
  HWND page = pg_GetCallWindow(context);
  // Done once as the dialog opens, so that a font name the list does not offer is resolved before
  // the user sees the page.
  if (message == WM_INITDIALOG) EnsureAnnotationFont(context);
  // The fonts are made on each activation and dropped on deactivation, OK and cancel.
  // DestroyAnnotationDialog covers an end that sends none of these.
  if (IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE)))
    dlg_CreateStyleButtonFonts(page, SheetOf(context), IDC_ANN_BOLD, IDC_ANN_ITALIC);
  if (IsNotify(message, lParam, static_cast<UINT>(PSN_KILLACTIVE)) || IsNotify(message, lParam, kDialogOkCode) ||
      IsNotify(message, lParam, kDialogCancelCode))
    dlg_DeleteStyleButtonFonts(page);
  return 0;
}

// --- the fonts ------------------------------------------------------------------------------------

int dlg_DeleteStyleButtonFonts(HWND page) {
  if (!page) return 0;
  // RemovePropW hands back the stored handle and clears the property in one step, so a second call
  // finds nothing and deletes nothing. That makes it harmless to call this on both deactivation
  // and destruction.
  for (const char16_t* property : {kBoldFontProperty, kItalicFontProperty})
    if (HANDLE font = RemovePropW(page, property)) DeleteObject(static_cast<HGDIOBJ>(font));
  return 1;
}

int dlg_CreateStyleButtonFonts(HWND page, SheetState*, std::int32_t boldId, std::int32_t italicId) {
  if (!page) return 0;
  // Fonts of an earlier activation go first: the buttons get new ones.
  for (const std::int32_t id : {boldId, italicId})
    if (HWND control = GetDlgItem(page, id)) SendMessageW(control, WM_SETFONT, 0, FALSE);
  dlg_DeleteStyleButtonFonts(page);
  HDC dc = GetDC(page);
  // Without a device context the usual 96 dots per inch is assumed.
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(page, dc);
  LOGFONTW font{};
  // A negative height asks for the character height without internal leading. At 96 dpi this is 96
  // * 10 / 72 = 13.3, rounded to 13 and stored as -13; at 120 dpi it is 16.7 and gives -17.
  font.lfHeight = -features::ScaleRounded(dpi, kStylePoints, 72);
  font.lfWeight = FW_BOLD;
  font.lfCharSet = ANSI_CHARSET;
  lstrcpynW(font.lfFaceName, kStyleFace, LF_FACESIZE);
  HFONT bold = CreateFontIndirectW(&font);
  font.lfItalic = TRUE;
  HFONT italic = CreateFontIndirectW(&font);
  int made = 1;
  const std::pair<HFONT, std::pair<std::int32_t, const char16_t*>> fonts[] = {
      {bold, {boldId, kBoldFontProperty}}, {italic, {italicId, kItalicFontProperty}}};
  for (const auto& [handle, where] : fonts) {
    // The property is the owner of the font. If it cannot be set nobody would free the handle
    // later, so the font is deleted at once and the button keeps its default font; the other font
    // is still tried.
    if (!handle || !SetPropW(page, where.second, handle)) {
      if (handle) DeleteObject(handle);
      made = 0;
      continue;
    }
    if (HWND control = GetDlgItem(page, where.first))
      SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(handle), TRUE);
  }
  return made;
}

namespace {

// The model's device font record of that name (loaded in full), or null;
// freed by the caller.
DddFontRecord* LoadDeviceFont(DddContext* model, const WCHAR* name) {
  // Record numbers start at 1. The search ends at the first match, and a record that cannot be
  // loaded ends it with null instead of being passed over.
  if (!model || !name) return nullptr;
  const WORD count = ddd_GetRecordCount(&model->primary, tarnmodel::kKindFont);
  for (WORD n = 1; n <= count; ++n) {
    DddRecord* record = nullptr;
    if (ddd_LoadRecord(1, &model->primary, &model->shared, tarnmodel::kKindFont, n, &record) != kDddOk || !record) {
      if (record) ddd_FreeRecordOfType(&record, kRecOwnType);
      return nullptr;
    }
    // Device-font names are face names: compared as the font lists cut them.
    WCHAR recordName[kFaceChars] = {};
    const WCHAR* full = ddd_GetRecordName(record);
    lstrcpynW(recordName, full ? full : u"", kFaceChars);
    // The record's name was cut to kFaceChars - 1 characters, so the caller's name is expected in
    // the same cut form. On a match the record is not freed here: ownership passes to the caller.
    if (record->type == tarnmodel::kKindFont && lstrcmpW(recordName, name) == 0)
      return static_cast<DddFontRecord*>(record);
    ddd_FreeRecordOfType(&record, kRecOwnType);
  }
  return nullptr;
}

// The face a device font of the model stands for, when `name` is one.
bool FindDeviceFontStyle(DddContext* model, const WCHAR* name, WCHAR style[kFaceChars]) {
  // The style is copied into the caller's buffer before the record is freed, so nothing points
  // into the record afterwards.
  DddFontRecord* font = LoadDeviceFont(model, name);
  if (!font) return false;
  uiu_GetFontStyleName(pg_GetResourceModule(), style, font->text.s, nullptr);
  DddRecord* record = font;
  ddd_FreeRecordOfType(&record, kRecOwnType);
  return true;
}

// The computer's faces: those the watermark page keeps for the sheet, else
// enumerated now.
std::vector<LOGFONTW> ComputerFaces(const SheetState* sheet) {
  // The kept faces are copied, so the caller's vector does not depend on how long the watermark
  // page holds on to them.
  std::int32_t count = 0;
  if (const LOGFONTW* kept = opt_GetStampFonts(sheet, &count); kept && count > 0)
    return std::vector<LOGFONTW>(kept, kept + count);
  return uiu_ListComputerFaces();
}

}  // namespace

int dlg_ResolveFontFace(DddContext* model, const FontTable* table, const WCHAR* name, LOGFONTW* font,
                        bool* deviceFont) {
  if (deviceFont) *deviceFont = false;
  if (!table || !name || !font) return kResolvedNone;
  int status = 0;
  if (const LOGFONTW* found = uiu_FindFontRecord(table, name, &status)) {
    *font = *found;
    return kResolvedFace;
  }
  // Only a plain "no match" leads on to the substitutes; another failure of the lookup ends here.
  if (status != kFontNoMatch) return kResolvedNone;
  WCHAR standIn[kFaceChars] = {};
  if (LoadStringW(pg_GetResourceModule(), kIdsFontFaceOther, standIn, kFaceChars) <= 0) standIn[0] = 0;
  WCHAR style[kFaceChars] = {};
  int kind = kResolvedStandIn;
  if (FindDeviceFontStyle(model, name, style)) {
    kind = kResolvedDeviceStyle;
    // Stays true even if no face is found below, so a caller can still see that the name belongs
    // to the printer and must be kept.
    if (deviceFont) *deviceFont = true;
  } else {
    // A face the computer lacks: the listed face the font mapper prints it
    // with, else the stand-in.
    LOGFONTW request{};
    request.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(request.lfFaceName, name, LF_FACESIZE);
    if (!uiu_MappedFace(request, style) || !uiu_FindFontRecord(table, style, &status))
      lstrcpynW(style, standIn, kFaceChars);
  }
  if (const LOGFONTW* found = style[0] ? uiu_FindFontRecord(table, style, &status) : nullptr) {
    *font = *found;
    return kind;
  }
  if (const LOGFONTW* found = standIn[0] ? uiu_FindFontRecord(table, standIn, &status) : nullptr) {
    *font = *found;
    return kResolvedDeviceOther;
  }
  return kResolvedNone;
}

bool dlg_ReadDeviceFontTraits(DddContext* model, const WCHAR* name, BYTE* charSet, BYTE* pitchAndFamily) {
  if (!charSet || !pitchAndFamily) return false;
  DddFontRecord* font = LoadDeviceFont(model, name);
  if (!font) return false;
  // The size check covers both reads, with the pitch byte as the later one. When the record is too
  // short the outputs stay untouched, and the caller goes on with the traits it already has.
  const bool read = font->data.size() > tarnmodel::kFontDataPitchAndFamily;
  if (read) {
    *charSet = font->data[tarnmodel::kFontDataCharSet];
    const BYTE stored = font->data[tarnmodel::kFontDataPitchAndFamily];
    // In the record, cleared pitch bits mean a fixed pitch, while LOGFONT names the two cases
    // FIXED_PITCH (1) and VARIABLE_PITCH (2). The pitch is therefore translated, and the family
    // bits are taken over as they are.
    const bool fixed = (stored & tarnmodel::kFontDataPitchMask) == 0;
    *pitchAndFamily = static_cast<BYTE>((stored & tarnmodel::kFontDataFamilyMask) | (fixed ? FIXED_PITCH : VARIABLE_PITCH));
  }
  DddRecord* record = font;
  ddd_FreeRecordOfType(&record, kRecOwnType);
  return read;
}

int dlg_ApplyFontRecord(CallContext* context, std::uint16_t** ids, std::int32_t* count, void* devmode,
                        void* printerData, int group) {
  // The outputs are cleared before anything can fail, so a caller may test and free `ids` after
  // any result.
  if (ids) *ids = nullptr;
  if (count) *count = 0;
  FontGroupIds group_{};
  if (!ids || !count || !devmode || !GroupIds(group, &group_)) return 0;
  const SheetState* sheet = SheetOf(context);
  DddContext* model = pg_GetCallModel(context);
  // The call context may carry no model; the sheet's own model then serves for the device font
  // lookup.
  if (!model && sheet) model = sheet->model;
  // The font the name stands for; when nothing does, the face a missing
  // face is shown with.
  const std::u16string name = ReadText(devmode, printerData, group_.ids[0]);
  std::vector<LOGFONTW> faces = ComputerFaces(sheet);
  // The table only points into `faces`, so the vector has to live until the last lookup through
  // it.
  const FontTable table{static_cast<std::int32_t>(faces.size()), faces.data()};
  LOGFONTW font{};
  bool deviceFont = false;
  const int kind = dlg_ResolveFontFace(model, &table, name.c_str(), &font, &deviceFont);
  if (kind == kResolvedNone) {
    // Nothing stands in by name: the face a missing face is shown and
    // printed with, as the watermark's face box takes it; without faces,
    // the plain default font.
    LOGFONTW request{};
    request.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(request.lfFaceName, name.c_str(), LF_FACESIZE);
    // This face supplies the traits even for a printer font that nothing stands in for;
    // `deviceFont` still decides below whether its name is written.
    if (const LOGFONTW* face = uiu_FaceForMissingFont(pg_GetResourceModule(), &table, &request)) {
      font = *face;
    } else {
      font = LOGFONTW{};
      font.lfCharSet = DEFAULT_CHARSET;
      if (LoadStringW(pg_GetResourceModule(), kIdsFontFaceOther, font.lfFaceName, LF_FACESIZE) <= 0)
        font.lfFaceName[0] = 0;
    }
  }
  // A device font keeps its name: the face found only stands in for it
  // (also when none does, so a printer font is never renamed to the default).
  const bool writeName = !deviceFont && kind != kResolvedDeviceStyle && kind != kResolvedDeviceOther;
  // Its character set and pitch are the printer font's own, whatever face
  // stands in for it on the screen.
  if (!writeName) dlg_ReadDeviceFontTraits(model, name.c_str(), &font.lfCharSet, &font.lfPitchAndFamily);
  // Room for the largest case, the name and all its companions. GlobalAlloc is used because the
  // callers release the list with GlobalFree.
  auto* written = static_cast<std::uint16_t*>(GlobalAlloc(GPTR, sizeof(std::uint16_t) * kFontRecordIds));
  if (!written) return 0;
  // Index for index the values of FontGroupIds: in the annotation group 365 gets the underline,
  // 367 the character set and 372 the width. The leading 0 is a placeholder, since the name at
  // index 0 is written as a string.
  const std::int64_t values[kFontRecordIds] = {0, font.lfUnderline, font.lfStrikeOut, font.lfCharSet,
                                               font.lfOutPrecision, font.lfClipPrecision, font.lfQuality,
                                               font.lfPitchAndFamily, font.lfWidth};
  std::int32_t n = 0;
  bool all = true;
  for (int i = 0; i < kFontRecordIds && all; ++i) {
    const std::uint16_t id = group_.ids[i];
    std::uint16_t rc = 0;
    if (i == 0) {
      // A skipped name is not entered in `written` either, so a device font reports its companions
      // alone as changed.
      if (!writeName) continue;
      WCHAR text[kFontNameBytes / sizeof(WCHAR)] = {};
      lstrcpynW(text, font.lfFaceName, static_cast<int>(std::size(text)));
      const WCHAR* value = text;  // strings are handed over by their address
      rc = fid_SetValue(id, devmode, printerData, tarndm::kTypeString, kFontNameBytes, &value);
    } else {
      std::uint16_t type = 0;
      std::int32_t size = 0;
      tarncore::FidValueHolder holder;
      // Read first to learn the type the setting is stored with; the new value is then written in
      // that same type. A companion that cannot be read stops the loop like a failed write.
      rc = fid_GetValue(id, devmode, printerData, &type, &size, &holder);
      if (rc == tarndm::kDmaOk) rc = fid_SetValueTypedV(devmode, printerData, id, type, values[i]);
    }
    if (rc != tarndm::kDmaOk) {
      all = false;
      break;
    }
    // Entered after the write succeeded, so on a failure halfway the list holds exactly the
    // settings that did change.
    written[n++] = id;
  }
  // Either the caller becomes the owner of the list or, with nothing written, it is freed here and
  // `ids` stays null. A return of 0 can thus come with a list that still needs freeing.
  if (n == 0) {
    GlobalFree(written);
  } else {
    *ids = written;
    *count = n;
  }
  return all ? 1 : 0;
}

// --- the table ------------------------------------------------------------------------------------

namespace tarnui {
namespace {

constexpr std::uint16_t kRefreshAll = kRefreshOnActivate | kRefreshAfterChange;
const ControlItem kPageItems[] = {{357, kRefreshAll}};
const ControlItem kAnnotationItems[] = {{1296, kRefreshAll}, {1297, kRefreshAll}, {1298, kRefreshAll},
                                        {1299, kRefreshAll}, {1300, kRefreshAll}, {1301, kRefreshAll}};
// Kept in the order of kAnnotationItems: SelectPositionOfListedItem and the list fill pair the
// n-th item with the n-th position, for example 1298 with 353.
const ControlItem kPositionItems[] = {{351, kRefreshAll}, {352, kRefreshAll}, {353, kRefreshAll},
                                      {354, kRefreshAll}, {355, kRefreshAll}, {356, kRefreshAll}};
const ControlItem kColourItems[] = {{373, kRefreshAll}};
const ControlItem kFontItems[] = {{kFidAnnotationFont, kRefreshAll}};
const ControlItem kSizeItems[] = {{359, kRefreshAll}};
const ControlItem kBoldItems[] = {{360, kRefreshAll}};
const ControlItem kItalicItems[] = {{361, kRefreshAll}};
// Each line the list's own fill writes begins with the item's name and shows
// its value after a tab: a picked line is found by the name before the tab.
const ListFormat kAnnotationList = {kListModeItems, kListItemName | kListItemValue, 0, kListOwnFill, nullptr,
                                    FillAnnotationList, nullptr, nullptr};
const ListFormat kOptionList = {kListModeOptions, 0, 0, kListStateIcons, nullptr, nullptr, nullptr, nullptr};
const std::int32_t kPositionButtons[] = {IDC_ANN_POS_1, IDC_ANN_POS_2, IDC_ANN_POS_3,
                                         IDC_ANN_POS_4, IDC_ANN_POS_5, IDC_ANN_POS_6};
const RadioButtonList kPositionGroup = {6, kPositionButtons};
const PushButtonAction kDefaultsAction = {kActionDefaults, nullptr};

// Takes the item count from the array itself, so `items` must be a real array. Rows without items
// are therefore written out in full.
#define ROW(control, items, kind, handler, extra, label, key) \
  ControlRow { control, static_cast<std::int32_t>(std::size(items)), items, kind, handler, extra, label, key, nullptr }
#define POSITION(control) ROW(control, kPositionItems, kKindRadio, dlg_AnnotationPositionHandler, &kPositionGroup, \
                              kNoControl, kNoControl)

// The first row has no control and carries the page handler. The list and the check box share one
// item array, and the six buttons share another, which keeps their indices comparable.
const ControlRow kAnnotationRows[] = {
    {kNoControl, 0, nullptr, kKindNone, dlg_AnnotationPageHandler, nullptr, kNoControl, kNoControl, nullptr},
    ROW(IDC_ANN_PAGE, kPageItems, kKindNone, nullptr, nullptr, kNoControl, kNoControl),
    ROW(IDC_ANN_LIST, kAnnotationItems, kKindList, dlg_AdminListHandler, &kAnnotationList, kNoControl, kNoControl),
    ROW(IDC_ANN_CHECK, kAnnotationItems, kKindCheckBox, dlg_AnnotationCheckHandler, nullptr, kNoControl, kNoControl),
    POSITION(IDC_ANN_POS_1), POSITION(IDC_ANN_POS_2), POSITION(IDC_ANN_POS_3),
    POSITION(IDC_ANN_POS_4), POSITION(IDC_ANN_POS_5), POSITION(IDC_ANN_POS_6),
    ROW(IDC_ANN_COLOUR, kColourItems, kKindCombo, dlg_AdminGuardHandler, &kOptionList, IDC_ANN_COLOUR_LABEL, 9058),
    ROW(IDC_ANN_FONT, kFontItems, kKindCombo, dlg_AnnotationFontHandler, &kOptionList, kNoControl, kNoControl),
    ROW(IDC_ANN_SIZE, kSizeItems, kKindCombo, dlg_AdminGuardHandler, &kOptionList, IDC_ANN_SIZE_LABEL, 9196),
    ROW(IDC_ANN_BOLD, kBoldItems, kKindCheckBox, dlg_AdminGuardHandler, nullptr, kNoControl, kNoControl),
    ROW(IDC_ANN_ITALIC, kItalicItems, kKindCheckBox, dlg_AdminGuardHandler, nullptr, kNoControl, kNoControl),
    ControlRow{IDC_ANN_DEFAULTS, 0, nullptr, kKindPushButton, dlg_AnnotationDefaultsHandler, &kDefaultsAction,
               kNoControl, kNoControl, nullptr},
};
#undef ROW
#undef POSITION

const HelpMapEntry kAnnotationHelp[] = {
    {1396, 9210}, {1578, 9210}, {1579, 9220}, {1581, 9225}, {1580, 9225}, {1586, 9230}, {1587, 9230},
    {1369, 9235}, {1613, 9240}, {1603, 9240}, {1604, 9240}, {1605, 9240}, {1606, 9240}, {1607, 9240},
    {1608, 9240}, {1609, 9240}, {1610, 9240}, {1611, 9240}, {1612, 9240}, {1582, 9245}, {1583, 9245},
    {1584, 9250}, {1585, 9255}, {1092, 1520}, {1091, 1530}, {1614, 1190}, {1341, 7777}, {0, 0},
};
const PageControls kAnnotationControls{kAnnotationRows, static_cast<std::int32_t>(std::size(kAnnotationRows)), 9260,
                                       kAnnotationHelp, nullptr, 0};

INT_PTR DestroyAnnotationDialog(HWND page, UINT, WPARAM, LPARAM, std::int32_t, DispatchFrame*) {
  // However the dialog ends, its style fonts go with it.
  dlg_DeleteStyleButtonFonts(page);
  // Returns 0 so that the rest of the destroy handling is not claimed as done.
  return 0;
}

}  // namespace

const WndInfo kAnnotationDialogEntry{kDialogAnnotations, &kAnnotationControls, nullptr};
const PageTemplate kAnnotationDialogTemplate{IDD_ANNOTATIONS, dlg_Dialog25Proc, kDialogAnnotations, kNoControl, 0,
                                             nullptr, 0};

}  // namespace tarnui

INT_PTR CALLBACK dlg_Dialog25Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  // A message for which the framework has no handler is left to the dialog manager.
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindModal, &handler, &slot)) return 0;
  constexpr std::int32_t kSlotDestroy = 21;
  // The looked-up handler is passed by address together with its slot, so the destroy slot can be
  // given this dialog's own function before the dispatch.
  pg_OverrideHandler(tarnui::DestroyAnnotationDialog, kSlotDestroy, &handler, slot);
  return pg_Dispatch(page, message, wParam, lParam, kDialogAnnotations, kPageKindModal, handler);
}
