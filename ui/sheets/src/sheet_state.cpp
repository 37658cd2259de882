// Accessors over the sheet state that the pages and dialogs read and write.

#include <cstring>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/messages.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/win32ext.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winspool.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_text.h"

using tarnui::SheetState;

DddContext* pg_GetModel(HWND page) {
  SheetState* sheet = pg_GetSheetState(page);
  return sheet ? sheet->model : nullptr;
}

WCHAR* pg_GetHelpFilePath(HWND page) {
  SheetState* sheet = pg_GetSheetState(page);
  return sheet ? sheet->helpPath : nullptr;
}

// Returns a copy of the driver's help file name that the caller must release with GlobalFree, or
// null if the driver names none or a call fails.
WCHAR* pg_GetDriverHelpFile(HANDLE printer) {
  if (!printer) return nullptr;
  DWORD needed = 0;
  // This first call is expected to fail: it has no buffer and only reports the size needed. A size
  // below the fixed struct means there is nothing usable to read.
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_3W)) return nullptr;
  auto* info = static_cast<BYTE*>(GlobalAlloc(GPTR, needed));
  if (!info) return nullptr;
  WCHAR* copy = nullptr;
  DWORD used = 0;
  if (GetPrinterDriverW(printer, nullptr, 3, info, needed, &used)) {
    LPCWSTR name = reinterpret_cast<DRIVER_INFO_3W*>(info)->pHelpFile;
    if (name) {
      // pHelpFile points into the info block, so the string is copied, with its terminator, before
      // that block is freed.
      const std::size_t n = std::char_traits<char16_t>::length(name) + 1;
      copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, n * sizeof(WCHAR)));
      if (copy) std::memcpy(copy, name, n * sizeof(WCHAR));
    }
  }
  GlobalFree(info);
  return copy;
}

// If no path can be obtained, helpPath keeps its former content; if the path is too long, helpPath
// is emptied. Both cases return 0.
int pg_LoadHelpFilePath(void*, SheetState* sheet) {
  if (!sheet) return 0;
  WCHAR* path = pg_GetDriverHelpFile(sheet->printer);
  if (!path) return 0;
  // A path that does not fit is not shortened: a cut path would name
  // another file.
  const std::size_t n = std::char_traits<char16_t>::length(path);
  // Strictly less than, because the terminator needs an element as well: a path exactly as long as
  // the array is refused.
  const bool fits = n < std::size(sheet->helpPath);
  if (fits) std::memcpy(sheet->helpPath, path, (n + 1) * sizeof(WCHAR));
  else sheet->helpPath[0] = 0;
  GlobalFree(path);
  return fits ? 1 : 0;
}

HMODULE pg_GetResourceModule() { return utl_GetResourceModule(); }

int pg_GetApplyPending(const tarnui::CallContext* context, std::int32_t* out) {
  SheetState* sheet = context ? pg_GetSheetState(context->page) : nullptr;
  if (!sheet || !out) return 0;
  *out = sheet->applyDone;
  return 1;
}

// The value is written to the sheet, not the context, so it outlasts the current message and can
// be read from other pages of the same sheet.
int pg_SetApplyPending(tarnui::CallContext* context, std::int32_t value) {
  SheetState* sheet = context ? pg_GetSheetState(context->page) : nullptr;
  if (!sheet) return 0;
  sheet->applyDone = value;
  return 1;
}

std::int32_t pg_GetCurrentPageClass(const SheetState* sheet) { return sheet ? sheet->currentPageClass : -1; }

// Fetches the port name once and keeps it in the sheet; later calls return 1 without asking the
// printer. To read it afresh, call pg_FreePortName first, which also resets the pointer this test
// depends on.
int pg_LoadPortName(SheetState* sheet) {
  if (!sheet) return 0;
  if (sheet->portName) return 1;
  if (!sheet->printer) return 0;
  DWORD needed = 0;
  GetPrinterW(sheet->printer, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return 0;
  auto* info = static_cast<BYTE*>(GlobalAlloc(GPTR, needed));
  if (!info) return 0;
  DWORD used = 0;
  if (GetPrinterW(sheet->printer, 2, info, needed, &used)) {
    LPCWSTR port = reinterpret_cast<PRINTER_INFO_2W*>(info)->pPortName;
    if (port) {
      const std::size_t n = std::char_traits<char16_t>::length(port) + 1;
      sheet->portName = static_cast<WCHAR*>(GlobalAlloc(GPTR, n * sizeof(WCHAR)));
      if (sheet->portName) std::memcpy(sheet->portName, port, n * sizeof(WCHAR));
    }
  }
  GlobalFree(info);
  return sheet->portName ? 1 : 0;
}

int pg_FreePortName(SheetState* sheet) {
  if (!sheet) return 0;
  if (sheet->portName) GlobalFree(sheet->portName);
  sheet->portName = nullptr;
  return 1;
}

int pg_CommitUnit(SheetState* sheet) {
  if (!sheet) return 0;
  sheet->committedUnit = sheet->unit;
  return 1;
}

// Changes the committed unit alone, so the next pg_CommitUnit undoes it. With unit 0, setting 1
// here gives a committed 1, and pg_CommitUnit brings back 0. After pg_ChooseUnit with 1 it would
// stay 1.
int pg_SetCommittedUnit(SheetState* sheet, std::int16_t value) {
  if (!sheet) return 0;
  sheet->committedUnit = value;
  return 1;
}

int pg_ChooseUnit(SheetState* sheet, std::int16_t value) {
  if (!sheet) return 0;
  // The user's choice is the sheet's unit from now on: every later page or
  // dialog commits it again rather than the unit the sheet started with.
  sheet->unit = value;
  sheet->committedUnit = value;
  return 1;
}

std::uint16_t pg_GetSavedItemValue(const SheetState* sheet) { return sheet ? sheet->savedItemValue : 0; }

int pg_SetSavedItemValue(SheetState* sheet, std::uint16_t value) {
  if (!sheet) return 0;
  sheet->savedItemValue = value;
  return 1;
}

std::int32_t pg_GetTitleStringId(const SheetState* sheet) { return sheet ? sheet->nextTitle : 0; }

int pg_SetTitleStringId(SheetState* sheet, std::int32_t value) {
  if (!sheet) return 0;
  sheet->nextTitle = value;
  return 1;
}

// Any earlier table and its strings are released first, so pointers into it become invalid. The
// new block is zeroed, and its size is given in bytes, not slots: 24 bytes hold three pointers on
// 64-bit.
WCHAR** pg_AllocTitleTable(SheetState* sheet, std::size_t bytes) {
  if (!sheet || bytes < sizeof(WCHAR*)) return nullptr;
  pg_FreeTitleTable(sheet);
  sheet->titleTable = static_cast<WCHAR**>(GlobalAlloc(GPTR, bytes));
  return sheet->titleTable;
}

int pg_FreeTitleTable(SheetState* sheet) {
  if (!sheet) return 0;
  if (sheet->titleTable) {
    const std::size_t slots = GlobalSize(sheet->titleTable) / sizeof(WCHAR*);
    // Stops at the first null slot, so strings have to be filled in from the front without gaps,
    // and each must come from GlobalAlloc. The slot count ends the loop when the table is full and
    // has no null.
    for (std::size_t i = 0; i < slots && sheet->titleTable[i]; ++i) GlobalFree(sheet->titleTable[i]);
    GlobalFree(sheet->titleTable);
    sheet->titleTable = nullptr;
  }
  return 1;
}

std::int32_t pg_GetKillActiveSkip(const SheetState* sheet) { return sheet ? sheet->killActiveSkip : 0; }

int pg_SetKillActiveSkip(SheetState* sheet, std::int32_t value) {
  if (!sheet) return 0;
  sheet->killActiveSkip = value;
  return 1;
}

namespace {
// Kind 1 uses the first slot and every other kind shares the second, so the index stays within the
// two values 0 and 1 whatever is passed.
int TooltipSlot(std::int16_t kind) { return kind == 1 ? 0 : 1; }
}  // namespace

HWND pg_GetTooltipWindow(const SheetState* sheet, std::int16_t kind) {
  return sheet ? sheet->tooltips[TooltipSlot(kind)] : nullptr;
}

int pg_SetTooltipWindow(SheetState* sheet, std::int16_t kind, HWND window) {
  if (!sheet) return 0;
  sheet->tooltips[TooltipSlot(kind)] = window;
  return 1;
}

// Hands out the sheet's own array rather than a copy: the pointer lasts as long as the sheet, and
// a later pg_SetUserText changes the text behind it.
int pg_GetUserText(SheetState* sheet, WCHAR** out) {
  if (!sheet || !out) return 0;
  *out = sheet->userText;
  return 1;
}

int pg_SetUserText(SheetState* sheet, LPCWSTR text) {
  if (!sheet || !text) return 0;
  // The ANSI length and the WCHAR count must both stay below the array size. In a double-byte code
  // page one character can take two bytes, so a text may pass the second test and still be refused
  // here. A refused text leaves the stored one as it was.
  if (uiu_AnsiByteLength(text) >= std::size(sheet->userText)) return 0;
  const std::size_t n = std::char_traits<char16_t>::length(text);
  if (n >= std::size(sheet->userText)) return 0;
  std::memcpy(sheet->userText, text, (n + 1) * sizeof(WCHAR));
  return 1;
}

void* pg_GetIconPanelTips(const SheetState* sheet) { return sheet ? sheet->iconPanelTips : nullptr; }

int pg_SetIconPanelTips(SheetState* sheet, void* tips) {
  if (!sheet) return 0;
  sheet->iconPanelTips = tips;
  return 1;
}

int pg_GetSheetFlags(const SheetState* sheet, ModelFeatureBits* out) {
  if (!sheet || !out) return 0;
  *out = sheet->flags;
  return 1;
}

int pg_ClearSkipValidation(SheetState* sheet) { return pg_SetSkipValidation(sheet, 0); }
std::int32_t pg_GetSkipValidation(const SheetState* sheet) { return sheet ? sheet->skipValidation : 0; }

int pg_SetSkipValidation(SheetState* sheet, std::int32_t value) {
  if (!sheet) return 0;
  sheet->skipValidation = value;
  return 1;
}

int pg_CheckComComponent(SheetState* sheet, DddContext* model) {
  if (!sheet || !model) return 0;
  // Starts at 0, so a check that writes nothing is recorded as "not available". The return value
  // is the result of the check itself; whether the component is there is read through
  // pg_GetComComponentAvailable.
  int present = 0;
  const int ok = utl_CheckComComponent(&model->primary, &present);
  sheet->comComponentAvailable = present;
  return ok;
}

int pg_GetComComponentAvailable(const SheetState* sheet, std::int32_t* out) {
  if (!sheet || !out) return 0;
  *out = sheet->comComponentAvailable;
  return 1;
}

void* pg_GetFavoritesState(const SheetState* sheet) { return sheet ? sheet->favorites : nullptr; }

int pg_SetFavoritesState(SheetState* sheet, void* favorites) {
  if (!sheet) return 0;
  sheet->favorites = favorites;
  return 1;
}

void* pg_GetPageFavoritesState(HWND page) { return pg_GetFavoritesState(pg_GetSheetState(page)); }

void* pg_GetHotspotRecord(const SheetState* sheet) { return sheet ? sheet->hotspots : nullptr; }

int pg_SetHotspotRecord(SheetState* sheet, void* record) {
  if (!sheet) return 0;
  sheet->hotspots = record;
  return 1;
}

// The sheet is reached through the control's parent, so the control has to be a direct child of
// the page. Records are matched by control id, and the first match wins.
tarnui::SubclassRecord* pg_FindSubclassRecord(HWND control) {
  SheetState* sheet = control ? pg_GetSheetState(GetParent(control)) : nullptr;
  if (!sheet) return nullptr;
  const int id = GetDlgCtrlID(control);
  for (tarnui::SubclassRecord* r = sheet->subclassRecords; r; r = r->next)
    if (r->controlId == id) return r;
  return nullptr;
}

// On success the record takes over both handles, and pg_RemoveBrushRecord later passes them to
// DeleteObject, so they must be GDI objects that nothing else deletes. On 0 they still belong to
// the caller. Null handles are allowed.
int pg_AddSubclassRecord(HWND control, HANDLE first, HANDLE second, std::int32_t value1, std::int32_t value2) {
  SheetState* sheet = control ? pg_GetSheetState(GetParent(control)) : nullptr;
  if (!sheet) return 0;
  auto* record = static_cast<tarnui::SubclassRecord*>(GlobalAlloc(GPTR, sizeof(tarnui::SubclassRecord)));
  if (!record) return 0;
  record->controlId = GetDlgCtrlID(control);
  record->objects[0] = first;
  record->objects[1] = second;
  record->values[0] = value1;
  record->values[1] = value2;
  // Appended at the end, with no test for duplicates: a second record for the same id stays hidden
  // from pg_FindSubclassRecord until the first is removed.
  tarnui::SubclassRecord** tail = &sheet->subclassRecords;
  while (*tail) tail = &(*tail)->next;
  *tail = record;
  return 1;
}

int pg_RemoveBrushRecord(SheetState* sheet, std::int32_t controlId) {
  if (!sheet) return 0;
  // Walks the links rather than the records, so removing the head needs no special case: *link is
  // either the sheet's own pointer or the previous record's next.
  for (tarnui::SubclassRecord** link = &sheet->subclassRecords; *link; link = &(*link)->next) {
    tarnui::SubclassRecord* record = *link;
    if (record->controlId != controlId) continue;
    *link = record->next;
    for (HANDLE object : record->objects)
      if (object) DeleteObject(static_cast<HGDIOBJ>(object));
    GlobalFree(record);
    return 1;
  }
  return 0;
}

void pg_FreeSheetRecords(SheetState* sheet) {
  if (!sheet) return;
  pg_FreeTitleTable(sheet);
  pg_FreePortName(sheet);
  // The icon panel's tips, made by the first finishing picture shown.
  if (sheet->iconPanelTips) GlobalFree(sheet->iconPanelTips);
  sheet->iconPanelTips = nullptr;
  // Asks for the id of the head record each time, so every pass removes exactly that one until the
  // list is empty.
  while (sheet->subclassRecords)
    if (!pg_RemoveBrushRecord(sheet, sheet->subclassRecords->controlId)) break;
}

int pg_FreeDcChain(tarnui::DcChainLink* chain) {
  if (!chain) return 0;
  // From the tail: a link's DC may still hold the bitmap of the one before.
  std::vector<tarnui::DcChainLink*> links;
  // All links are gathered before anything is freed, since next cannot be read from a released
  // link. A chain A, B, C is then freed as C, B, A.
  for (tarnui::DcChainLink* link = chain; link; link = link->next) links.push_back(link);
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    // The DC goes before its bitmap because GDI does not delete a bitmap that is still selected
    // into a DC.
    if ((*it)->dc) DeleteDC((*it)->dc);
    if ((*it)->bitmap) DeleteObject(static_cast<HGDIOBJ>((*it)->bitmap));
    GlobalFree(*it);
  }
  return 1;
}
