// The font settings dialog and the font substitution dialog.
#include "tarnui/font_dialogs.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <new>
#include <string>

#include "graphics_ids.h"
#include "tarndevmode/device_blocks.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodel/ddd_format.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winstr.h"
#include "tarnplat/winuser_gdi.h"
#include "tarnui/control_kit.h"
#include "tarnui/list_controls.h"
#include "tarnui/push_buttons.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"

namespace tarnui {
namespace {

// Strings of the dialogs.
constexpr UINT kIdsNoSubstitute = 81;          // combo entry 0
constexpr UINT kIdsFontNote = 9257;            // the settings dialog's note
constexpr UINT kIdsFontNoteMore = 9258;        // ... and its second part
// Upper bound of the whole note: fnt_InitFontSettingsDialog joins the second part only while both
// lengths together stay below it.
constexpr int kFontNoteChars = 770;
constexpr int kFontNoteMoreChars = 256;
constexpr UINT kIdsFontTableLocked = IDS_FONT_TABLE_LOCKED;
constexpr UINT kIdsFontTableNotStored = IDS_FONT_TABLE_NOT_STORED;
constexpr int kIdsErrorCaption = 6;
constexpr int kLockedTextChars = 256;

// The list's one tab stop (dialog units) between face and printer font.
constexpr int kListTabStop = 145;

// Window property that carries the dialog's FontListState. fnt_CollectTrueTypeFonts sets it,
// fnt_GetFontList reads it and fnt_FreeFontList removes it, so the state lives as long as the
// property does.
constexpr const char16_t* kFontListProperty = u"TarnFontList";

// Tests the notification code in the high word and leaves the control id in the low word unread.
// LBN_SELCHANGE and CBN_SELCHANGE are both 1, so a handler has to be tied to its control by its
// row, not by this test.
bool IsCommand(UINT message, WPARAM wParam, int notification) {
  return message == WM_COMMAND && HIWORD(wParam) == notification;
}

// The caller owns the copy and releases it with GlobalFree. GMEM_FIXED makes the returned handle
// the address itself, which is why it can be cast and used without locking.
WCHAR* CopyText(const WCHAR* text) {
  const std::size_t n = std::char_traits<WCHAR>::length(text);
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GMEM_FIXED, (n + 1) * sizeof(WCHAR)));
  if (!copy) return nullptr;
  std::char_traits<WCHAR>::copy(copy, text, n + 1);
  return copy;
}

// The memory comes from two allocators: names, table and printer fonts from GlobalAlloc, nodes and
// state from new. Each must go back the way it came, and a node's successor is read before the
// node is deleted.
void FreeState(FontListState* state) {
  if (!state) return;
  for (FontFaceNode* node = state->faces; node;) {
    FontFaceNode* next = node->next;
    if (node->face) GlobalFree(node->face);
    delete node;
    node = next;
  }
  if (state->table) GlobalFree(state->table);
  if (state->printerFonts) GlobalFree(state->printerFonts);
  delete state;
}

// The model's printer fonts: the names of its font records in record
// order, cut to 32 characters. False when a record cannot be read.
bool LoadPrinterFonts(DddContext* model, FontListState* state) {
  // The names are gathered as one run of equal cells, kPrinterFontNameChars wide, so that a plain
  // copy of the string yields an array in which printerFonts[i] is the name of record i + 1.
  if (!model) return false;
  std::u16string names;
  std::uint16_t count = 0;
  for (WORD position = 1;; ++position) {
    DddRecord* record = nullptr;
    const WORD rc = ddd_LoadRecord(0, &model->primary, &model->shared, tarnmodel::kKindFont, position, &record);
    // Positions count up from 1 without a known end; the first position not found ends the list
    // normally, while another error fails the whole load.
    if (rc == kDddNotFound) break;
    if (rc != kDddOk || !record) return false;
    const WCHAR* name = ddd_GetRecordName(record);
    std::u16string cut(name ? name : u"");
    // Two steps make a cell: the cut leaves room for a terminator, then zeros fill the cell to its
    // full width. A 7-character name is followed by kPrinterFontNameChars - 7 zeros, and a name
    // that is too long still ends in one.
    cut.resize(std::min<std::size_t>(cut.size(), kPrinterFontNameChars - 1));
    cut.resize(kPrinterFontNameChars, u'\0');
    names += cut;
    ++count;
    ddd_FreeRecordOfType(&record, kRecOwnType);
    // Without this stop the WORD position would wrap from 0xFFFF to 0 and the loop would start
    // over.
    if (position == 0xFFFF) break;
  }
  // A model without font records is not an error: the count is 0 and the combo then offers its
  // "none" entry alone.
  if (count) {
    state->printerFonts = static_cast<WCHAR(*)[kPrinterFontNameChars]>(
        GlobalAlloc(GMEM_FIXED, names.size() * sizeof(WCHAR)));
    if (!state->printerFonts) return false;
    std::char_traits<WCHAR>::copy(&state->printerFonts[0][0], names.data(), names.size());
  }
  state->printerFontCount = count;
  return true;
}

// The printer's name as the spooler gives it (PRINTER_INFO_2).
bool PrinterName(HANDLE printer, std::u16string* name) {
  if (!printer) return false;
  DWORD needed = 0;
  // The first call passes no buffer and is expected to fail; it is made for the size it leaves in
  // needed, which includes the strings behind the structure.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed == 0) return false;
  std::string buffer(needed, '\0');
  if (!GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed)) return false;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  // pPrinterName points into buffer, so the name is copied out before buffer goes out of scope.
  if (!info->pPrinterName) return false;
  *name = info->pPrinterName;
  return true;
}

// The printer opened again with full access, which storing the table
// needs (an administrator's right on a shared printer); null without it.
HANDLE OpenWithFullAccess(const std::u16string& name) {
  // Neither a data type nor a DEVMODE is asked for, just the access. The caller closes the handle
  // with ClosePrinter.
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE handle = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &handle, &access)) return nullptr;
  return handle;
}

SheetState* SheetOfPage(HWND page) { return pg_GetSheetState(page); }

// The combo's text of entry `index` ("none" for 0).
std::u16string ComboText(HWND page, std::int32_t index) {
  WCHAR text[kPrinterFontNameChars + 64] = {};
  const LRESULT n = SendDlgItemMessageW(page, IDC_FSUB_COMBO, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  // CB_GETLBTEXT takes no buffer size, so the length is checked first. A length equal to the array
  // size is refused too, because the terminator would not fit; CB_ERR is negative and also gives
  // an empty text.
  if (n < 0 || n >= static_cast<LRESULT>(std::size(text))) return {};
  SendDlgItemMessageW(page, IDC_FSUB_COMBO, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  return text;
}

// The substitute's text is read back from the combo, so the combo must be filled and
// node->substitute matched before a row can be built. Substitute 0 shows the combo's "none" text.
std::u16string RowText(HWND page, const FontFaceNode* node) {
  std::u16string text(node->face);
  text += u'\t';
  text += ComboText(page, node->substitute);
  return text;
}

// Each face's substitute: the position + 1 of the printer font its pair
// names, 0 without a pair or for a font the model does not list.
void MatchSubstitutes(FontListState* state) {
  for (FontFaceNode* node = state->faces; node; node = node->next) {
    // Cleared first because this also runs again after the defaults are loaded, when a face may
    // have lost its pair.
    node->substitute = 0;
    const WCHAR* pair = pd_FindFontSubEntry(state->table, node->face);
    if (!pair) continue;
    for (std::uint16_t i = 0; i < state->printerFontCount; ++i) {
      // The comparison is exact, including case, and the first equal name wins. A pair naming
      // printerFonts[2] gives substitute 3, which is also that font's entry in the combo, since
      // entry 0 is "none".
      if (std::u16string_view(pair) == std::u16string_view(state->printerFonts[i])) {
        node->substitute = i + 1;
        break;
      }
    }
  }
}

// The working table with `face`'s pair replaced (or removed, for a null
// name); false when it cannot be made.
bool ReplacePair(FontListState* state, const WCHAR* face, const WCHAR* name) {
  // The old table is freed only once the new one exists, so a failure leaves the state as it was.
  WCHAR* table = pd_ReplaceFontSubEntry(state->table, face, name);
  if (!table) return false;
  GlobalFree(state->table);
  state->table = table;
  return true;
}

// A table stored when the list named each style ("DejaVu Sans Book") reads
// on: a family without a pair of its own takes the pair of its first style
// that has one, and the styles' pairs go, so that the family's row says
// what prints. A pair the family's name cannot hold stays as it is. The
// store changes only at OK.
void TakeStylePairs(FontListState* state) {
  for (FontFaceNode* node = state->faces; node; node = node->next) {
    for (const std::u16string& style : node->styleNames) {
      const WCHAR* pair = pd_FindFontSubEntry(state->table, style.c_str());
      if (!pair) continue;
      // The name is copied because ReplacePair frees the table that was searched for it.
      const std::u16string name(pair);
      // Say a family has no pair, its first style maps to X and its second to Y. The first pass
      // gives the family X and drops the first style's pair; the second finds the family served
      // and just drops Y. If X cannot be stored, its pair stays and the next style gets its turn.
      if (!pd_FindFontSubEntry(state->table, node->face) && !ReplacePair(state, node->face, name.c_str())) continue;
      ReplacePair(state, style.c_str(), nullptr);
    }
  }
}

// Brings the combo in line with a list row. A negative row, such as LB_ERR from an empty
// selection, changes nothing.
void SelectFontRow(HWND page, FontListState* state, LRESULT row) {
  if (row < 0) return;
  SendDlgItemMessageW(page, IDC_FSUB_LIST, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
  const auto* node = reinterpret_cast<const FontFaceNode*>(
      SendDlgItemMessageW(page, IDC_FSUB_LIST, LB_GETITEMDATA, static_cast<WPARAM>(row), 0));
  // LB_GETITEMDATA answers LB_ERR, which is -1, for a row that does not exist, for instance row 0
  // of an empty list. It must be ruled out before the value is used as a pointer.
  if (!node || reinterpret_cast<LRESULT>(node) == LB_ERR) return;
  // Setting the selection by message sends no CBN_SELCHANGE, so this does not run
  // fnt_DeviceFontComboHandler and change the table.
  SendDlgItemMessageW(page, IDC_FSUB_COMBO, CB_SETCURSEL, static_cast<WPARAM>(node->substitute), 0);
  EnableWindow(GetDlgItem(page, IDC_FSUB_COMBO), state->editable ? TRUE : FALSE);
}

void FillFontList(HWND page, FontListState* state) {
  HWND list = GetDlgItem(page, IDC_FSUB_LIST);
  if (!list) return;
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  const int stops[] = {kListTabStop};
  SendMessageW(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(stops));
  for (FontFaceNode* node = state->faces; node; node = node->next) {
    const std::u16string text = RowText(page, node);
    const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // The item data links a row to its face; the handlers find the node through it, not by
    // counting rows. The index is the one the list returned, so the link holds wherever the list
    // placed the text. The nodes must outlive the rows.
    if (at >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(node));
  }
  SelectFontRow(page, state, 0);
}

// The order of the entries is what lets node->substitute serve as the combo index: "none" is 0 and
// printerFonts[i] is i + 1. This runs before FillFontList, which needs both the combo's texts and
// the matches made at the end here.
void FillDeviceFontCombo(HWND page, FontListState* state) {
  HWND combo = GetDlgItem(page, IDC_FSUB_COMBO);
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  WCHAR none[64] = {};
  LoadStringW(pg_GetResourceModule(), kIdsNoSubstitute, none, static_cast<int>(std::size(none)));
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none));
  for (std::uint16_t i = 0; i < state->printerFontCount; ++i)
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(state->printerFonts[i]));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  MatchSubstitutes(state);
}

// Stores the current row's choice into the working table and shows it.
void ApplyFontChoice(HWND page, FontListState* state, LRESULT row, FontFaceNode* node, std::int32_t previous) {
  // The caller has already put the new choice into node->substitute and passes the old one as
  // previous, for the way back. Choice 0 hands over a null name, which removes the face's pair.
  const std::u16string name = node->substitute > 0 ? ComboText(page, node->substitute) : std::u16string();
  WCHAR* table = pd_ReplaceFontSubEntry(state->table, node->face, node->substitute > 0 ? name.c_str() : nullptr);
  if (!table) {
    // The pair does not fit the table: the face keeps what it had, and the
    // list keeps showing what is stored.
    node->substitute = previous;
    // Selecting the row again also sets the combo back to the previous substitute.
    SelectFontRow(page, state, row);
    return;
  }
  GlobalFree(state->table);
  state->table = table;
  HWND list = GetDlgItem(page, IDC_FSUB_LIST);
  const std::u16string text = RowText(page, node);
  // A list box cannot change a row's text, so the row is deleted and inserted at the same index.
  // LB_INSERTSTRING does not sort, so the row keeps its place, but its item data and selection are
  // lost and have to be set again.
  SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
  const LRESULT at =
      SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.c_str()));
  if (at >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(node));
  SelectFontRow(page, state, row);
}

// Turns editing off and says why (the static stays hidden otherwise).
void ShowLocked(HWND page) {
  // The list itself stays usable, so the stored substitutes can still be looked through.
  EnableWindow(GetDlgItem(page, IDC_FSUB_COMBO), FALSE);
  EnableWindow(GetDlgItem(page, IDC_FSUB_OK), FALSE);
  EnableWindow(GetDlgItem(page, IDC_FSUB_DEFAULTS), FALSE);
  if (HWND note = GetDlgItem(page, IDC_FSUB_LOCKED)) {
    WCHAR text[kLockedTextChars] = {};
    LoadStringW(pg_GetResourceModule(), kIdsFontTableLocked, text, kLockedTextChars);
    SetWindowTextW(note, text);
    ShowWindow(note, SW_SHOW);
  }
}

}  // namespace
}  // namespace tarnui

using namespace tarnui;

// --- collecting the faces -------------------------------------------------------------------------

FontListState* fnt_GetFontList(HWND page) {
  // Null before the faces are collected and again after fnt_FreeFontList, so the handlers test for
  // it.
  return page ? static_cast<FontListState*>(GetPropW(page, kFontListProperty)) : nullptr;
}

// The property goes before the memory, so a later lookup finds nothing instead of a freed state. A
// second call does nothing, which lets several closing paths call it.
void fnt_FreeFontList(HWND page) {
  FontListState* state = fnt_GetFontList(page);
  if (!state) return;
  RemovePropW(page, kFontListProperty);
  FreeState(state);
}

int CALLBACK fnt_AddFontFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM lParam) {
  auto* state = reinterpret_cast<FontListState*>(lParam);
  if (!state || !font) return 0;
  // Returning 1 goes on with the next font and 0 ends the enumeration, so other font types are
  // skipped without stopping it.
  if (!(type & TRUETYPE_FONTTYPE)) return 1;
  // One row per family, by the name an application asks for and the driver
  // looks the printed font up by: its styles print with the family's
  // substitute. The families are kept in the order the system enumerates
  // them (by name): a new one goes at the end. Each style's full name is
  // kept to read a table stored when the list named the styles.
  const std::u16string_view family(font->lfFaceName);
  // For a TrueType font the system passes an ENUMLOGFONTW, whose first member is the LOGFONTW; the
  // type check above must therefore come before this cast.
  const std::u16string_view full(reinterpret_cast<const ENUMLOGFONTW*>(font)->elfFullName);
  // Points at the link to fill: the list's head while it is empty, otherwise the next field of the
  // last node passed. Appending thus needs no special case for the first family.
  FontFaceNode** at = &state->faces;
  FontFaceNode* node = nullptr;
  for (FontFaceNode* n = state->faces; n; n = n->next) {
    if (family == n->face) {
      node = n;
      break;
    }
    at = &n->next;
  }
  if (!node) {
    node = new (std::nothrow) FontFaceNode;
    WCHAR* name = node ? CopyText(font->lfFaceName) : nullptr;
    if (!node || !name) {
      // The node is not linked yet, so it is deleted here; deleting null is harmless. Clearing ok
      // carries the failure out through the outer enumeration.
      delete node;
      state->ok = 0;
      return 0;
    }
    node->face = name;
    *at = node;
    // Counts the terminator too: "Arial" adds (5 + 1) * 2 = 12 bytes.
    state->nameBytes = static_cast<std::uint16_t>(state->nameBytes + (family.size() + 1) * sizeof(WCHAR));
    ++state->faceCount;
  }
  // A style named just like its family is left out, because its pair already is the family's own
  // and TakeStylePairs would remove it. Repeated full names are kept once.
  if (full != family && std::find(node->styleNames.begin(), node->styleNames.end(), full) == node->styleNames.end())
    node->styleNames.emplace_back(full);
  return 1;
}

// The outer of two enumerations: called once per family, it starts an inner one over that family's
// styles. It returns ok, not the inner result, so a failed allocation below also ends the outer
// run.
int CALLBACK fnt_EnumFontFamilies(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM lParam) {
  auto* state = reinterpret_cast<FontListState*>(lParam);
  if (!state || !font) return 0;
  if (type & TRUETYPE_FONTTYPE) EnumFontFamiliesW(state->dc, font->lfFaceName, fnt_AddFontFamily, lParam);
  return state->ok;
}

int fnt_CollectTrueTypeFonts(HWND page, SheetState* sheet, void*) {
  if (!page || !sheet) return 0;
  FontListState* state = fnt_GetFontList(page);
  if (!state) {
    state = new (std::nothrow) FontListState;
    if (!state) return 0;
    // Until the property is set fnt_FreeFontList cannot find the state, so this path frees it
    // directly.
    if (!SetPropW(page, kFontListProperty, state)) {
      FreeState(state);
      return 0;
    }
  }
  HWND desktop = GetDesktopWindow();
  state->dc = GetDC(desktop);
  // The result is the last value the callback returned, so 0 means it stopped early or nothing was
  // enumerated. The callback reads state->dc, which is therefore set before this call and cleared
  // once the context is released.
  const int enumerated = EnumFontFamiliesW(state->dc, nullptr, fnt_EnumFontFamilies, reinterpret_cast<LPARAM>(state));
  if (state->dc) ReleaseDC(desktop, state->dc);
  state->dc = nullptr;
  bool ok = enumerated != 0 && state->ok != 0;
  if (ok) {
    state->table = pd_GetFontSubTable(sheet->printer);
    // Has to come before MatchSubstitutes, which looks up pairs by family name and would show
    // "none" for a family whose pair still sits under a style.
    if (state->table) TakeStylePairs(state);
    ok = state->table != nullptr && LoadPrinterFonts(sheet->model, state);
  }
  if (!ok) {
    // On failure the window is left without a state, so the caller has nothing to clean up.
    fnt_FreeFontList(page);
    return 0;
  }
  return 1;
}

// --- the substitution dialog's rows -------------------------------------------------------------------

std::int32_t fnt_FontListHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM, const ControlRow*,
                                 const void*) {
  HWND page = pg_GetCallWindow(context);
  FontListState* state = fnt_GetFontList(page);
  if (!state) return 0;
  const LRESULT row = SendDlgItemMessageW(page, IDC_FSUB_LIST, LB_GETCURSEL, 0, 0);
  if (IsCommand(message, wParam, LBN_SELCHANGE)) {
    // Moving through the list works on a locked table as well; SelectFontRow leaves the combo
    // disabled then.
    SelectFontRow(page, state, row);
  } else if (IsCommand(message, wParam, LBN_DBLCLK) && state->editable && row >= 0) {
    auto* node = reinterpret_cast<FontFaceNode*>(
        SendDlgItemMessageW(page, IDC_FSUB_LIST, LB_GETITEMDATA, static_cast<WPARAM>(row), 0));
    if (!node || reinterpret_cast<LRESULT>(node) == LB_ERR) return 0;
    // With 3 printer fonts repeated double-clicks go 0, 1, 2, 3 and back to 0, as (3 + 1) % 4 is
    // 0. The old value is kept in case the table cannot take the new pair.
    const std::int32_t previous = node->substitute;
    // The next printer font; after the last one, none.
    node->substitute = (node->substitute + 1) % (state->printerFontCount + 1);
    ApplyFontChoice(page, state, row, node, previous);
  }
  return 0;
}

std::int32_t fnt_DeviceFontComboHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM, const ControlRow*,
                                        const void*) {
  HWND page = pg_GetCallWindow(context);
  FontListState* state = fnt_GetFontList(page);
  if (!state || !IsCommand(message, wParam, CBN_SELCHANGE) || !state->editable) return 0;
  const LRESULT row = SendDlgItemMessageW(page, IDC_FSUB_LIST, LB_GETCURSEL, 0, 0);
  const LRESULT choice = SendDlgItemMessageW(page, IDC_FSUB_COMBO, CB_GETCURSEL, 0, 0);
  // The choice may equal printerFontCount, because the "none" entry makes the combo one entry
  // longer than the font array. CB_ERR and LB_ERR are negative and end here.
  if (row < 0 || choice < 0 || choice > state->printerFontCount) return 0;
  auto* node = reinterpret_cast<FontFaceNode*>(
      SendDlgItemMessageW(page, IDC_FSUB_LIST, LB_GETITEMDATA, static_cast<WPARAM>(row), 0));
  if (!node || reinterpret_cast<LRESULT>(node) == LB_ERR) return 0;
  const std::int32_t previous = node->substitute;
  node->substitute = static_cast<std::int32_t>(choice);
  ApplyFontChoice(page, state, row, node, previous);
  return 0;
}

std::int32_t fnt_FontSubstitutionDefaultsHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM,
                                                 const ControlRow*, const void*) {
  HWND page = pg_GetCallWindow(context);
  FontListState* state = fnt_GetFontList(page);
  SheetState* sheet = SheetOfPage(page);
  if (!state || !sheet || !IsCommand(message, wParam, BN_CLICKED) || !state->editable) return 0;
  SetFocus(GetDlgItem(page, IDC_FSUB_DEFAULTS));
  // Builds the model's own table in place of the edited one. The old table is freed only after
  // this succeeds, and nothing reaches the printer until OK.
  WCHAR* table = pd_BuildFontSubTable(sheet->model);
  if (!table) return 0;
  GlobalFree(state->table);
  state->table = table;
  // The matches come first, since FillFontList writes each row from node->substitute.
  MatchSubstitutes(state);
  FillFontList(page, state);
  return 0;
}

std::int32_t fnt_FontSubstitutionOkHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM,
                                           const ControlRow* row, const void*) {
  HWND page = pg_GetCallWindow(context);
  FontListState* state = fnt_GetFontList(page);
  SheetState* sheet = SheetOfPage(page);
  if (!IsCommand(message, wParam, BN_CLICKED) || !row) return 0;
  if (state && sheet && state->editable) {
    std::u16string name;
    // The printer is opened afresh for the write, because the handle tried at the dialog's start
    // was closed at once. The right may have gone since then, in which case full is null.
    HANDLE full = PrinterName(sheet->printer, &name) ? OpenWithFullAccess(name) : nullptr;
    const bool stored = full && pd_WriteFontSubTable(full, state->table) != 0;
    if (full) ClosePrinter(full);
    if (!stored) {
      // The edits are kept: the user may cancel, or try again once the
      // printer takes them.
      uiu_ShowResourceMessage(page, kIdsErrorCaption, nullptr, MB_ICONEXCLAMATION | MB_OK,
                              full ? static_cast<int>(kIdsFontTableNotStored) : static_cast<int>(kIdsFontTableLocked),
                              nullptr);
      return 0;
    }
  }
  // Reached after a successful write, and also when there was nothing to store because the table
  // is not editable. The id of the pressed button becomes the dialog's result.
  fnt_FreeFontList(page);
  EndDialog(page, row->controlId);
  return 0;
}

std::int32_t fnt_FontSubstitutionCancelHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM,
                                               const ControlRow* row, const void*) {
  HWND page = pg_GetCallWindow(context);
  if (!IsCommand(message, wParam, BN_CLICKED) || !row) return 0;
  // Drops the working table with its edits; the stored one was never touched.
  fnt_FreeFontList(page);
  EndDialog(page, row->controlId);
  return 0;
}

// --- the dialogs' procedures -----------------------------------------------------------------------

INT_PTR fnt_InitFontSettingsDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                                   DispatchFrame* frame) {
  const INT_PTR result = pg_OnInitModalDialog(page, message, wParam, lParam, pageClass, frame);
  HMODULE module = pg_GetResourceModule();
  WCHAR note[kFontNoteChars + 1] = {};
  WCHAR more[kFontNoteMoreChars + 1] = {};
  // LoadStringW returns the length without the terminator, or 0 when the string is missing, so a
  // missing part simply adds nothing.
  const int noteLength = LoadStringW(module, kIdsFontNote, note, kFontNoteChars + 1);
  const int moreLength = LoadStringW(module, kIdsFontNoteMore, more, kFontNoteMoreChars + 1);
  std::u16string text(note, noteLength > 0 ? static_cast<std::size_t>(noteLength) : 0);
  // Lengths of 700 and 60 make 760 and are joined by a line break; 600 and 200 make 800, so the
  // second part is left out whole instead of being cut.
  if (moreLength > 0 && noteLength + moreLength < kFontNoteChars) {
    text += u'\n';
    text += more;
  }
  SetDlgItemTextW(page, IDC_FNT_NOTE, text.c_str());
  return result;
}

INT_PTR fnt_InitFontSubstitutionDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam,
                                       std::int32_t pageClass, DispatchFrame* frame) {
  // The framework's init first: it hangs the opener's session on the window.
  const INT_PTR result = pg_OnInitModalDialog(page, message, wParam, lParam, pageClass, frame);
  SheetState* sheet = SheetOfPage(page);
  SheetSession* session = pg_GetPageData(page);
  // Without a sheet, a session or a complete list the dialog ends with -1, a result that no
  // button's id gives.
  if (!sheet || !session || !fnt_CollectTrueTypeFonts(page, sheet, session->current.devmode)) {
    EndDialog(page, -1);
    return FALSE;
  }
  FontListState* state = fnt_GetFontList(page);
  std::u16string name;
  // Full access is tried just to learn whether a later OK could store the table, and the handle is
  // closed right away. Without sheet->permission the printer is not even asked.
  HANDLE full = sheet->permission && PrinterName(sheet->printer, &name) ? OpenWithFullAccess(name) : nullptr;
  state->editable = full != nullptr;
  if (full) ClosePrinter(full);
  // The combo comes first: the rows take their text from it, and SelectFontRow sets its entry and
  // its enabled state.
  FillDeviceFontCombo(page, state);
  FillFontList(page, state);
  // The reason is shown when permission was there but the printer refused full access. Without
  // permission OK and Defaults are disabled below with no text.
  if (!state->editable && sheet->permission) ShowLocked(page);
  if (!state->editable) {
    EnableWindow(GetDlgItem(page, IDC_FSUB_OK), FALSE);
    EnableWindow(GetDlgItem(page, IDC_FSUB_DEFAULTS), FALSE);
  }
  return result;
}

INT_PTR fnt_FontSubstitutionCommand(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                                    DispatchFrame* frame) {
  // Closing the box or Esc cancels: the state goes before the framework's own handling.
  if (message == WM_COMMAND && LOWORD(wParam) == kIdFrameCancel) fnt_FreeFontList(page);
  // This function stands in for the default WM_COMMAND handler, so it looks that handler up again
  // and passes the message on; otherwise the dialog's rows would get no commands.
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindModal, &handler, &slot) || !handler) return 0;
  return handler(page, message, wParam, lParam, pageClass, frame);
}

INT_PTR CALLBACK fnt_FontSettingsDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  // A message without a default handler returns 0, which tells Windows that the dialog procedure
  // did not handle it.
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindModal, &handler, &slot)) return 0;
  if (message == WM_INITDIALOG) pg_OverrideHandler(fnt_InitFontSettingsDialog, 1, &handler, slot);
  return pg_Dispatch(page, message, wParam, lParam, kDialogFontSettings, kPageKindModal, handler);
}

INT_PTR CALLBACK fnt_FontSubstitutionDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindModal, &handler, &slot)) return 0;
  // The init step collects the fonts and the command step frees them on cancel, so the two
  // overrides belong together.
  if (message == WM_INITDIALOG) pg_OverrideHandler(fnt_InitFontSubstitutionDialog, 1, &handler, slot);
  if (message == WM_COMMAND) pg_OverrideHandler(fnt_FontSubstitutionCommand, 0, &handler, slot);
  return pg_Dispatch(page, message, wParam, lParam, kDialogFontSubstitution, kPageKindModal, handler);
}

// --- the tables -----------------------------------------------------------------------------------

namespace tarnui {
namespace {

constexpr std::uint16_t kRefreshAll = kRefreshOnActivate | kRefreshAfterChange;
// A named object rather than a bare value, because a row holds a pointer to its flags; null there
// means the row has none.
constexpr std::uint8_t kAlwaysEnabled = kRowAlwaysEnabled;
const ListFormat kOptionList = {kListModeOptions, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};

// --- the font settings dialog ---
const ControlItem kSubstitutionItems[] = {{tarndraw::fid::kTrueTypeMode, kRefreshAll}};
const ControlItem kFontTypeItems[] = {{tarndraw::fid::kTrueTypeAsBitmaps, kRefreshAll}};
const ControlItem kDefaultFontItems[] = {{tarndraw::fid::kDefaultDeviceFont, kRefreshAll}};
const ControlItem kDefaultSizeItems[] = {{tarndraw::fid::kDefaultFontSize, kRefreshAll}};
// Both radio rows point to this one pair and to the same setting, so the two buttons act as one
// choice.
const std::int32_t kSubstitutionButtons[] = {IDC_FNT_SUBST_ON, IDC_FNT_SUBST_OFF};
const RadioButtonList kSubstitutionPair = {2, kSubstitutionButtons};

// Takes the item count from the array itself, so count and items cannot drift apart. The items
// argument must be a real array, as std::size does not accept a pointer.
#define FD_ROW(control, items, kind, handler, extra, label, key, flags)                                            \
  ControlRow {                                                                                                      \
    control, static_cast<std::int32_t>(std::size(items)), items, kind, handler, extra, label, key, flags           \
  }

const ControlRow kFontSettingsRows[] = {
    FD_ROW(IDC_FNT_SUBST_ON, kSubstitutionItems, kKindRadio, nullptr, &kSubstitutionPair, kNoControl, kNoControl,
           nullptr),
    FD_ROW(IDC_FNT_SUBST_OFF, kSubstitutionItems, kKindRadio, nullptr, &kSubstitutionPair, kNoControl, kNoControl,
           nullptr),
    FD_ROW(IDC_FNT_TYPE, kFontTypeItems, kKindCheckBox, nullptr, nullptr, IDC_FNT_TYPE, 9273, nullptr),
    FD_ROW(IDC_FNT_DEFAULT, kDefaultFontItems, kKindCombo, nullptr, &kOptionList, IDC_FNT_DEFAULT_LABEL, 9044,
           nullptr),
    FD_ROW(IDC_FNT_SIZE, kDefaultSizeItems, kKindCombo, nullptr, &kOptionList, IDC_FNT_SIZE_LABEL, 9034, nullptr),
};
#undef FD_ROW

// The list carries no count and ends with kNoControl, which must stay last.
const std::int32_t kFontSettingsReadOnly[] = {IDC_FNT_OPTIONS_FRAME, IDC_FNT_SUBST_FRAME, IDC_FNT_NOTE,
                                              IDC_FNT_EXTRA1,        IDC_FNT_EXTRA2,      IDC_FNT_EXTRA3,
                                              IDC_FNT_DEFAULT_FRAME, kNoControl};
const HelpMapEntry kFontSettingsHelp[] = {
    {1068, 3000}, {3140, 3033}, {1036, 3020}, {1037, 3030}, {1314, 3040}, {869, 3050}, {870, 3060}, {871, 3060},
    {872, 3070},  {1390, 3070}, {1092, 1520}, {1091, 1530}, {1090, 1190}, {1341, 7777}, {0, 0},
};

// --- the font substitution dialog ---
const PushButtonAction kOwnAction = {kActionNone, nullptr};
// These rows name no settings, hence the 0 and nullptr: their data lives in the FontListState and
// is changed by the handlers. The list and Cancel are always enabled, so a locked table can still
// be viewed and the dialog left.
const ControlRow kFontSubstitutionRows[] = {
    {IDC_FSUB_LIST, 0, nullptr, kKindList, fnt_FontListHandler, nullptr, kNoControl, kNoControl, &kAlwaysEnabled},
    {IDC_FSUB_COMBO, 0, nullptr, kKindList, fnt_DeviceFontComboHandler, nullptr, kNoControl, kNoControl, nullptr},
    {IDC_FSUB_OK, 0, nullptr, kKindPushButton, fnt_FontSubstitutionOkHandler, &kOwnAction, kNoControl, kNoControl,
     nullptr},
    {IDC_FSUB_CANCEL, 0, nullptr, kKindPushButton, fnt_FontSubstitutionCancelHandler, &kOwnAction, kNoControl,
     kNoControl, &kAlwaysEnabled},
    {IDC_FSUB_DEFAULTS, 0, nullptr, kKindPushButton, fnt_FontSubstitutionDefaultsHandler, &kOwnAction, kNoControl,
     kNoControl, nullptr},
};
const HelpMapEntry kFontSubstitutionHelp[] = {
    {1267, 4100}, {1318, 4105}, {1319, 4108}, {1223, 4100}, {1303, 4110}, {1268, 4110},
    {1307, 4120}, {1308, 4130}, {1309, 1190}, {1341, 7777}, {0, 0},
};

const PageControls kFontSettingsControls{kFontSettingsRows, static_cast<std::int32_t>(std::size(kFontSettingsRows)),
                                         3080, kFontSettingsHelp, kFontSettingsReadOnly, 0};
const PageControls kFontSubstitutionControls{kFontSubstitutionRows,
                                             static_cast<std::int32_t>(std::size(kFontSubstitutionRows)), 4150,
                                             kFontSubstitutionHelp, nullptr, 0};

}  // namespace

// feat_InstallFeaturePages installs both entries under their page class, so that class must match
// the one the dialog procedure hands to pg_Dispatch.
const WndInfo kFontSettingsEntry{kDialogFontSettings, &kFontSettingsControls, nullptr};
const WndInfo kFontSubstitutionEntry{kDialogFontSubstitution, &kFontSubstitutionControls, nullptr};
// Joins the dialog resource to its procedure and class; the class is the same constant as in the
// entry above, which is how the dialog gets its rows.
const PageTemplate kFontSettingsDialog{IDD_FONT_SETTINGS, fnt_FontSettingsDialogProc, kDialogFontSettings,
                                       kNoControl, 0, nullptr, 0};
const PageTemplate kFontSubstitutionDialog{IDD_FONT_SUBSTITUTION, fnt_FontSubstitutionDialogProc,
                                           kDialogFontSubstitution, kNoControl, 0, nullptr, 0};

}  // namespace tarnui
