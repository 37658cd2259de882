// The twenty user custom paper sizes: loading them from the printer's forms
// and the settings, checking a new size, storing forms and settings, and
// dialog 24 that edits them.
#include "tarnui/row_support.h"
#include "tarnui/custom_papers.h"

#include <cstdio>
#include <span>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "custompaper_ids.h"
#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/messages.h"
#include "tarncore/typed_format.h"
#include "tarncore/utils.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/printer_data.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarncst/cst_engine.h"
#include "tarncst/cst_rules.h"
#include "tarnui/control_kit.h"
#include "tarnui/edit_format.h"
#include "tarnui/item_resolution.h"
#include "tarnui/item_store.h"
#include "tarnui/margin_edit.h"
#include "tarnui/paper_page.h"
#include "tarnui/push_buttons.h"
#include "tarnui/page_tables.h"
#include "tarnui/ui_text.h"

namespace tarnui {
namespace {

// Loads, checks, edits and stores the twenty user paper sizes, and checks the document's own
// custom size. Dialog 24 works on a CustomPaperList copied from the spooler's forms and the
// settings; edits change that copy, and OK writes it back as forms, sheet settings and printer
// block. Sizes are kept in tenths of a millimetre whatever unit is shown, so each edit goes
// through parsing, conversion and cpap_CheckDimension. Dialog 55 runs on the framework's row table
// instead: its edit handler checks order and margins, and its OK handler sends the paper through
// the constraints again before closing.
constexpr std::int32_t kPageClassDeviceSettings = 5;
constexpr std::uint16_t kTypeWord = 3;
constexpr std::uint16_t kTypeText = 6;
constexpr int kTabStops[] = {70, 120};

// Frees the record at the end of the scope, so a loop can leave a pass with `continue` at any
// point without leaking it.
struct ReleasedRecord {
  DddRecord* r = nullptr;
  ~ReleasedRecord() {
    if (r) ddd_FreeRecordOfType(&r, kRecOwnType);
  }
};

// Gives an empty string when the resource is missing; texts longer than 255 characters are cut by
// the buffer.
std::u16string LoadText(UINT id) {
  WCHAR text[256] = {};
  if (LoadStringW(pg_GetResourceModule(), id, text, static_cast<int>(std::size(text))) <= 0) return {};
  return text;
}

// One character, with the dot as fallback. Formatting and parsing both ask here, so a number
// written into an edit can be read back from it.
WCHAR DecimalSign() {
  const std::u16string sign = LoadText(kIdsDecimalSign);
  return sign.empty() ? u'.' : sign[0];
}

void Warn(HWND owner, UINT id) {
  uiu_ShowResourceMessage(owner, static_cast<int>(kIdsCustomCaption), nullptr, MB_ICONWARNING | MB_OK,
                          static_cast<int>(id), nullptr);
}

void WarnFormatted(HWND owner, UINT id, std::span<const tarncore::FormatArg> args) {
  WCHAR* text = nullptr;
  // If the text cannot be built, the bare resource string is shown instead, so the user still gets
  // a warning.
  if (!uiu_LoadFormattedString(owner, &text, 0x400, id, args) || text == nullptr) {
    Warn(owner, id);
    return;
  }
  uiu_ShowResourceMessage(owner, static_cast<int>(kIdsCustomCaption), nullptr, MB_ICONWARNING | MB_OK,
                          kTextGiven, text);
  GlobalFree(text);
}

// The model's papers with a size range (the user-defined size excepted)
// give the range of every slot; the last one read decides. A slot's size is
// the paper's, so its limits are the smallest and largest paper, not the
// printable part within the paper's margins.
void ReadRanges(DddContext* model, CustomPaperList* list) {
  if (model == nullptr) return;
  const WORD count = ddd_GetRecordCount(&model->primary, tarnmodel::kKindPaper);
  for (WORD n = 1; n <= count; ++n) {
    ReleasedRecord rec;
    DddPoint low{}, high{};
    // A paper that does not load is passed over; the search goes on with the next record.
    if (ddd_LoadRecord(0, &model->primary, &model->shared, tarnmodel::kKindPaper, n, &rec.r) != kDddOk || !rec.r) continue;
    // Equal limits on either axis mean a paper of fixed size, which says nothing about the range
    // of a custom one.
    if (rec.r->id == kCustomSizePaper || ddd_GetPaperSizePart(rec.r, &low) != kDddOk ||
        ddd_GetPaperSizeSecond(rec.r, &high) != kDddOk || low.x == high.x || low.y == high.y) {
      continue;
    }
    list->minWidth = low.x;
    list->minLength = low.y;
    list->maxWidth = high.x;
    list->maxLength = high.y;
  }
}

bool ReadForm(HANDLE printer, const WCHAR* name, std::uint16_t* width, std::uint16_t* length) {
  DWORD needed = 0;
  // First call with no buffer, just to learn the size needed. A form that does not exist leaves
  // less than one structure's worth, and the next line reports it as not found.
  GetFormW(printer, const_cast<LPWSTR>(name), 1, nullptr, 0, &needed);
  if (needed < sizeof(FORM_INFO_1W)) return false;
  std::vector<BYTE> buffer(needed);
  if (!GetFormW(printer, const_cast<LPWSTR>(name), 1, buffer.data(), needed, &needed)) return false;
  const auto* form = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
  // The spooler counts in thousandths of a millimetre, the list in tenths held in 16 bits. A form
  // width of 210000 becomes 2100; empty, negative or too large sizes are refused here, before the
  // narrowing casts could cut them.
  if (form->Size.cx <= 0 || form->Size.cy <= 0 || form->Size.cx / kFormUnitsPerTenthMm > 0xFFFF ||
      form->Size.cy / kFormUnitsPerTenthMm > 0xFFFF)
    return false;
  *width = static_cast<std::uint16_t>(form->Size.cx / kFormUnitsPerTenthMm);
  *length = static_cast<std::uint16_t>(form->Size.cy / kFormUnitsPerTenthMm);
  return true;
}

// Changes the slot's form, or adds it when the spooler has none of that
// name. True when the spooler holds the form as given.
bool WriteForm(HANDLE printer, const CustomPaperEntry& entry) {
  FORM_INFO_1W form{};
  form.Flags = FORM_PRINTER;
  form.pName = const_cast<LPWSTR>(entry.displayName);
  form.Size = {static_cast<LONG>(entry.width) * kFormUnitsPerTenthMm,
               static_cast<LONG>(entry.length) * kFormUnitsPerTenthMm};
  // The imageable area is the whole sheet, as the printer's margins are checked elsewhere and are
  // not part of the form.
  form.ImageableArea = {0, 0, form.Size.cx, form.Size.cy};
  if (SetFormW(printer, form.pName, 1, reinterpret_cast<LPBYTE>(&form))) return true;
  // Just this error means that no form of the name exists yet, which AddFormW can cure. Other
  // errors, such as missing rights, are reported as a failure.
  if (GetLastError() != ERROR_INVALID_FORM_NAME) return false;
  return AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form)) != FALSE;
}

bool WriteWord(void* devmode, void* printerData, std::uint16_t id, std::uint16_t value) {
  // A false result here ends the caller's loop over the slots, so later slots are not written.
  return fid_SetValueSized(id, devmode, printerData, sizeof value, kTypeWord, &value);
}

bool WriteName(void* devmode, void* printerData, std::uint16_t id, const WCHAR* name) {
  // Strings are handed over by their address, hence the pointer to the pointer; the size is that
  // of the whole name field and not of this text.
  return fid_SetValueSized(id, devmode, printerData, kCustomUserNameBytes, kTypeText, &name);
}

// The printer's stored block with every slot written by `write`, stored
// again; false (and nothing stored) when a step fails.
template <typename Write>
bool StoreIntoPrinterBlock(SheetState* sheet, Write write) {
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  // Saving needs full access, so a separate handle is opened instead of using the sheet's own.
  if (sheet->printerName == nullptr || !OpenPrinterW(const_cast<LPWSTR>(sheet->printerName), &printer, &access))
    return false;
  std::vector<BYTE> block(tarndm::kPrinterDataSize);
  // The block is loaded before it is changed, so the settings that `write` does not touch go back
  // as they were.
  bool ok = pd_LoadPrinterData(printer, block.data(), sheet->model) == 1;
  // Stops at the first slot that fails. The save below is then skipped, so the printer does not
  // end up with half of the slots changed.
  for (int slot = 0; ok && slot < kCustomPaperSlots; ++slot) ok = write(slot, block.data());
  if (ok) ok = pd_SavePrinterSettings(printer, block.data(), sheet->model, 1) != 0;
  ClosePrinter(printer);
  return ok;
}

}  // namespace
}  // namespace tarnui

using namespace tarnui;

int cpap_LoadCustomPapers(SheetState* sheet, void* devmode, void* printerData, CustomPaperList* list) {
  if (sheet == nullptr || list == nullptr) return 0;
  *list = CustomPaperList{};
  ReadRanges(sheet->model, list);
  // Forms belong to the whole computer: only an administrator may change
  // them. Asked of the token; nothing is written to find out.
  list->mayWrite = uiu_CanWriteHklm() != 0;
  std::int32_t unitFlags[2] = {0, 0};
  // The second flag tells whether the range labels are rounded; if the flags cannot be read, the
  // list keeps its initial value.
  if (uiu_GetUnitFlags(sheet, unitFlags)) list->roundRanges = unitFlags[1] != 0;
  // Anything that is not inches is taken as millimetres, so later code can compare with kUnitInch
  // alone.
  list->unit = sheet->committedUnit == kUnitInch ? kUnitInch : kUnitMm;
  for (int slot = 0; slot < kCustomPaperSlots; ++slot) {
    CustomPaperEntry& entry = list->entries[slot];
    // The code and the form name both follow from the slot number. The name is needed before
    // ReadForm, which looks the form up by it.
    entry.code = utl_CustomPaperCode(static_cast<DWORD>(slot));
    utl_FormatCustomPaperName(slot, entry.displayName, kCustomFormNameChars);
    if (!ReadForm(sheet->printer, entry.displayName, &entry.width, &entry.length)) {
      // A slot that has no usable form yet starts with the default size and not with zero, so it
      // lies ready to be edited.
      entry.width = kCustomDefaultWidth;
      entry.length = kCustomDefaultLength;
    }
    tarncore::FidValueHolder holder;
    std::uint16_t type = 0;
    std::int32_t size = 0;
    const auto id = static_cast<std::uint16_t>(kFidCustomUserNameFirst + slot);
    // The type is checked before the bytes are read as text. A name that cannot be read leaves the
    // slot unnamed, and loading goes on.
    if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) == tarndm::kDmaOk && type == kTypeText) {
      if (const auto* name = static_cast<const WCHAR*>(holder.Pointer())) {
        int i = 0;
        // Stops one short of the field so that the terminator fits; a longer stored name is cut.
        for (; i < kCustomNameChars - 1 && name[i]; ++i) entry.userName[i] = name[i];
        entry.userName[i] = 0;
      }
    }
  }
  return 1;
}

int cpap_SaveCustomPapers(HWND owner, SheetState* sheet, void* devmode, void* printerData,
                          const CustomPaperList* list) {
  if (sheet == nullptr || list == nullptr) return 0;
  if (!list->mayWrite) return 1;  // the sizes cannot change: nothing to store
  HANDLE admin = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  // Opened once for all the forms. Without full access no form could be written, so saving ends
  // here with a message and the settings stay untouched.
  if (!OpenPrinterW(const_cast<LPWSTR>(sheet->printerName), &admin, &access)) {
    Warn(owner, kIdsSizesNotStored);
    return 0;
  }
  bool formWritten[kCustomPaperSlots] = {};
  bool allForms = true;
  for (int slot = 0; slot < kCustomPaperSlots; ++slot) {
    // The result is kept per slot: one refused form does not stop the others, but it decides below
    // whether the slot's size may be stored. Settings and spooler thus do not disagree about a
    // size.
    formWritten[slot] = WriteForm(admin, list->entries[slot]);
    if (!formWritten[slot]) {
      allForms = false;
      const tarncore::FormatArg args[] = {list->entries[slot].displayName};
      WarnFormatted(owner, kIdsFormNotWritten, args);
    }
  }
  ClosePrinter(admin);
  // A slot whose form was not written keeps its stored size.
  auto write = [&](int slot, void* dm, void* pd) {
    // Returning true means "nothing to do" and keeps the loop going; false would count as a failed
    // write.
    if (!formWritten[slot]) return true;
    const CustomPaperEntry& e = list->entries[slot];
    return WriteWord(dm, pd, static_cast<std::uint16_t>(kFidCustomWidthFirst + slot), e.width) &&
           WriteWord(dm, pd, static_cast<std::uint16_t>(kFidCustomLengthFirst + slot), e.length);
  };
  bool stored = true;
  // The sheet's own settings come first and the printer's stored block second. The second step
  // runs only if the first succeeded, and it passes a null devmode because the block has none.
  for (int slot = 0; stored && slot < kCustomPaperSlots; ++slot) stored = write(slot, devmode, printerData);
  if (stored) stored = StoreIntoPrinterBlock(sheet, [&](int slot, void* block) { return write(slot, nullptr, block); });
  if (!stored) Warn(owner, kIdsSizesNotStored);
  // One refused form is enough for 0, even though the other slots were stored. The caller keeps
  // the dialog open in that case.
  return stored && allForms ? 1 : 0;
}

int cpap_SaveCustomPaperNames(HWND owner, SheetState* sheet, void* devmode, void* printerData,
                              const CustomPaperList* list) {
  if (sheet == nullptr || list == nullptr) return 0;
  auto write = [&](int slot, void* dm, void* pd) {
    return WriteName(dm, pd, static_cast<std::uint16_t>(kFidCustomUserNameFirst + slot),
                     list->entries[slot].userName);
  };
  bool stored = true;
  bool changed = false;
  for (int slot = 0; stored && slot < kCustomPaperSlots; ++slot) {
    // Names that were not edited are not written into the sheet's settings, which keeps the call
    // without effect when no name changed.
    if (!list->entries[slot].nameChanged) continue;
    changed = true;
    stored = write(slot, devmode, printerData);
  }
  if (!changed) return 1;
  // Only an administrator may change what is stored with the printer; for
  // anyone else the names stay in the sheet's settings, which its Apply
  // keeps as it keeps every other setting of the user.
  if (stored && uiu_CanWriteHklm())
    stored = StoreIntoPrinterBlock(sheet, [&](int slot, void* block) { return write(slot, nullptr, block); });
  if (!stored) Warn(owner, kIdsSizesNotStored);
  return stored ? 1 : 0;
}

// Returns 0 for an acceptable value, otherwise the id of the message to show. The tests run from
// cheap to costly: slot and range, then the order of the two sides, then the margins through the
// model.
UINT cpap_CheckDimension(const CallContext* context, const CustomPaperList* list, int slot, int axis,
                         std::int32_t value) {
  if (list == nullptr || slot < 0 || slot >= kCustomPaperSlots) return kIdsCustomRange;
  const CustomPaperEntry& e = list->entries[slot];
  const bool widthAxis = axis == kAxisWidth;
  const std::int32_t low = widthAxis ? list->minWidth : list->minLength;
  const std::int32_t high = widthAxis ? list->maxWidth : list->maxLength;
  if (value < low || value > high) return kIdsCustomRange;
  // The width never exceeds the length (of a length that is itself valid).
  if (widthAxis && e.length >= list->minLength && e.length <= list->maxLength && e.length < value)
    return kIdsWidthAboveLength;
  // The mirror of the test above: the new length is held against a width that is itself within its
  // range.
  if (!widthAxis && e.width >= list->minWidth && e.width <= list->maxWidth && e.width > value)
    return kIdsLengthBelowWidth;
  // Needs a call context, so a caller that passes null gets the range and order checks alone. A
  // negative answer means that the margins would not fit the new size.
  if (context != nullptr && mrg_ValidateMarginChange(context, nullptr, e.code, axis, value, kChangeDimension) < 0)
    return kIdsMarginsDoNotFit;
  return 0;
}

void cpap_FormatEditValue(std::int32_t value, std::int16_t unit, WCHAR* out, std::size_t chars) {
  if (out == nullptr || chars == 0) return;
  // The value is a whole number of the smallest step: 850 in inches becomes "8.50" and 5 becomes
  // "0.05", while 2101 in tenths of a millimetre becomes "210.1".
  const int scale = unit == kUnitInch ? 100 : 10;
  char text[32];
  std::snprintf(text, sizeof text, unit == kUnitInch ? "%d%c%02d" : "%d%c%d", value / scale, '.', value % scale);
  const WCHAR sign = DecimalSign();
  std::size_t i = 0;
  // The number is written with a dot first, and the dot is then exchanged for the user's decimal
  // sign. Text that does not fit is cut, leaving room for the terminator.
  for (; text[i] && i + 1 < chars; ++i) out[i] = text[i] == '.' ? sign : static_cast<WCHAR>(text[i]);
  out[i] = 0;
}

bool cpap_ParseEditValue(const WCHAR* text, std::int16_t unit, std::int32_t* out) {
  if (text == nullptr || out == nullptr || *text == 0) return false;
  const WCHAR sign = DecimalSign();
  // As many decimals as cpap_FormatEditValue writes; one more makes the text invalid instead of
  // being rounded.
  const int maxDecimals = unit == kUnitInch ? 2 : 1;
  std::int64_t whole = 0, fraction = 0;
  int decimals = -1;  // -1: no decimal sign yet
  for (const WCHAR* p = text; *p; ++p) {
    // One decimal sign is accepted. A second one fails this test, is no digit either, and ends in
    // the refusal below, as do blanks, minus signs and letters.
    if (*p == sign && decimals < 0) {
      decimals = 0;
    } else if (*p >= u'0' && *p <= u'9') {
      if (decimals < 0) {
        whole = whole * 10 + (*p - u'0');
        // Bounds the whole part while digits still come in, so a long row of digits cannot
        // overflow. The largest result, 65535 * 100 + 99, fits into 32 bits with ease.
        if (whole > 0xFFFF) return false;
      } else {
        if (++decimals > maxDecimals) return false;
        fraction = fraction * 10 + (*p - u'0');
      }
    } else {
      return false;
    }
  }
  // Missing decimals are filled up with zeros. "8.5" in inches has one, so the fraction 5 becomes
  // 50 and the result is 8 * 100 + 50 = 850; "210" in millimetres has none and gives 2100.
  for (int d = decimals < 0 ? 0 : decimals; d < maxDecimals; ++d) fraction *= 10;
  *out = static_cast<std::int32_t>(whole * (unit == kUnitInch ? 100 : 10) + fraction);
  return true;
}

bool cpap_TakeUserName(CustomPaperEntry* entry, const WCHAR* text) {
  if (entry == nullptr || text == nullptr) return false;
  const std::size_t length = std::char_traits<char16_t>::length(text);
  // Two limits apply: characters for the field in the entry, and bytes for the ANSI form, which
  // can be longer than the text has characters. A refused name leaves the entry as it was.
  if (length >= static_cast<std::size_t>(kCustomNameChars) || uiu_AnsiByteLength(text) > kCustomNameBytes) return false;
  // The same name again is a success but does not set nameChanged. Leaving the field without an
  // edit therefore causes no write at OK.
  if (std::u16string_view(entry->userName) == std::u16string_view(text, length)) return true;
  // Runs up to and including `length`, so the terminator is copied too.
  for (std::size_t i = 0; i <= length; ++i) entry->userName[i] = text[i];
  entry->nameChanged = true;
  return true;
}

// --- dialog 24 ---------------------------------------------------------------------------------

namespace tarnui {
namespace {

constexpr WCHAR kDialogProperty[] = u"TarnCustomPapers";

// The dialog's working copy, kept on the heap and owned through a window property. It is made in
// WM_INITDIALOG and deleted by Close, or by WM_DESTROY if Close did not run.
struct CustomPaperDialog {
  HWND opener = nullptr;  // the window whose record is the sheet's session (the dialog itself)
  CustomPaperList list;
  int selected = 0;
  bool warned = false;  // a warning was just shown: the next kill-focus check is skipped
};

// Null before WM_INITDIALOG has set the property and again after Close; the dialog procedure
// checks for both.
CustomPaperDialog* DialogOf(HWND dialog) {
  return static_cast<CustomPaperDialog*>(GetPropW(dialog, kDialogProperty));
}

// Converts for display only. The list itself stays in tenths of a millimetre, so changing the unit
// back and forth does not wear the sizes down.
std::int32_t Shown(const CustomPaperList& list, std::int32_t tenthsMm) {
  return list.unit == kUnitInch ? utl_MmTenthsToInchHundredths(tenthsMm) : tenthsMm;
}

void SizeText(const CustomPaperList& list, const CustomPaperEntry& e, WCHAR* out, std::size_t chars) {
  WCHAR width[16], length[16];
  if (list.unit == kUnitInch) {
    cpap_FormatEditValue(utl_MmTenthsToInchHundredths(e.width), kUnitInch, width, std::size(width));
    cpap_FormatEditValue(utl_MmTenthsToInchHundredths(e.length), kUnitInch, length, std::size(length));
  } else {
    // The list shows whole millimetres: a width of 2159 appears as 215. The tenths can be seen in
    // the edit field.
    const std::u16string w = tarncore::Format(u"%3d", e.width / 10);
    // Lengths of 100 mm and more (above 999 tenths) are set three places wide, shorter ones two.
    const std::u16string l = tarncore::Format(e.length > 999 ? u"%3d" : u"%2d", e.length / 10);
    lstrcpynW(width, w.c_str(), static_cast<int>(std::size(width)));
    lstrcpynW(length, l.c_str(), static_cast<int>(std::size(length)));
  }
  WCHAR* text = nullptr;
  const tarncore::FormatArg args[] = {width, length};
  if (uiu_LoadFormattedString(nullptr, &text, 64, list.unit == kUnitInch ? kIdsSizeTextInch : kIdsSizeTextMm, args) &&
      text) {
    std::size_t i = 0;
    for (; text[i] && i + 1 < chars; ++i) out[i] = text[i];
    out[i] = 0;
    GlobalFree(text);
  } else {
    out[0] = 0;
  }
}

void FillList(HWND dialog, const CustomPaperDialog& d) {
  HWND list = GetDlgItem(dialog, IDC_CPAP_LIST);
  // Count and top line have to be read before the reset, which clears both. On the first fill the
  // count is 0 and no scroll position is restored.
  const bool refill = SendMessageW(list, LB_GETCOUNT, 0, 0) > 0;
  const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  // Lines are added in slot order, and elsewhere the line number is taken for the slot number. The
  // list box must therefore not sort.
  for (const CustomPaperEntry& e : d.list.entries) {
    WCHAR size[64];
    SizeText(d.list, e, size, std::size(size));
    std::u16string line = std::u16string(e.displayName) + u"\t" + size + u"\t" + e.userName;
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  // Selecting scrolls the selected slot into view. A list written afresh
  // then goes back to where the user had scrolled it: a click on another
  // slot commits the size typed before it, which writes the list afresh
  // before the click lands, and the row under the pointer must still be
  // the slot clicked, not the selected one scrolled in under it.
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(d.selected), 0);
  if (refill) SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(top > 0 ? top : 0), 0);
}

void ShowRanges(HWND dialog, const CustomPaperDialog& d) {
  const int decimals = d.list.unit == kUnitInch ? 2 : 1;
  WCHAR text[96];
  auto limit = [&](std::int32_t v) {
    std::int32_t shown = Shown(d.list, v);
    // Rounds the hundredths of an inch to the nearest tenth: 354 becomes 350 and 1276 becomes
    // 1280. This is for the labels alone; the checks use the exact limits, so a value at the edge
    // of the label may still be refused.
    if (d.list.unit == kUnitInch && d.list.roundRanges) shown = (shown + 5) / 10 * 10;
    return shown;
  };
  if (uiu_FormatRangeText(limit(d.list.minWidth), limit(d.list.maxWidth), decimals, d.list.unit, text, std::size(text)))
    SetDlgItemTextW(dialog, IDC_CPAP_WIDTH_RANGE, text);
  if (uiu_FormatRangeText(limit(d.list.minLength), limit(d.list.maxLength), decimals, d.list.unit, text,
                          std::size(text)))
    SetDlgItemTextW(dialog, IDC_CPAP_LENGTH_RANGE, text);
  // CheckRadioButton clears the whole id range between the two buttons, so no other control's id
  // may lie between them.
  CheckRadioButton(dialog, IDC_CPAP_MM, IDC_CPAP_INCH, d.list.unit == kUnitInch ? IDC_CPAP_INCH : IDC_CPAP_MM);
  const std::u16string unit = LoadText(d.list.unit == kUnitInch ? kIdsUnitInch : kIdsUnitMm);
  SetDlgItemTextW(dialog, IDC_CPAP_WIDTH_UNIT, unit.c_str());
  SetDlgItemTextW(dialog, IDC_CPAP_LENGTH_UNIT, unit.c_str());
}

void ShowSelected(HWND dialog, CustomPaperDialog& d) {
  // Everything shown comes from the stored entry, so calling this after a refused edit also puts
  // the old values back into the fields.
  const CustomPaperEntry& e = d.list.entries[d.selected];
  WCHAR text[16];
  cpap_FormatEditValue(Shown(d.list, e.width), d.list.unit, text, std::size(text));
  SetDlgItemTextW(dialog, IDC_CPAP_WIDTH, text);
  cpap_FormatEditValue(Shown(d.list, e.length), d.list.unit, text, std::size(text));
  SetDlgItemTextW(dialog, IDC_CPAP_LENGTH, text);
  // The tick is derived from the name and not stored. A box ticked without a name being typed
  // loses its tick the next time the slot is shown.
  const bool named = e.userName[0] != 0;
  CheckDlgButton(dialog, IDC_CPAP_NAME_CHECK, named ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemTextW(dialog, IDC_CPAP_NAME, e.userName);
  // Renaming a slot is for administrators only.
  const bool mayRename = named && uiu_IsUserAdministrator() != 0;
  EnableWindow(GetDlgItem(dialog, IDC_CPAP_NAME), mayRename);
  EnableWindow(GetDlgItem(dialog, IDC_CPAP_NAME_LABEL), mayRename);
  EnableWindow(GetDlgItem(dialog, IDC_CPAP_NAME_CHECK), uiu_IsUserAdministrator() != 0);
}

void EnableSizes(HWND dialog, bool enable) {
  // The slot list, the unit buttons and the name fields are not in this set, so a user without the
  // right can still look through the sizes in either unit.
  for (int id : {IDC_CPAP_WIDTH, IDC_CPAP_WIDTH_SPIN, IDC_CPAP_WIDTH_RANGE, IDC_CPAP_WIDTH_UNIT, IDC_CPAP_LENGTH,
                 IDC_CPAP_LENGTH_SPIN, IDC_CPAP_LENGTH_RANGE, IDC_CPAP_LENGTH_UNIT})
    EnableWindow(GetDlgItem(dialog, id), enable);
  // Disabled fields alone do not say why: the user is told who may change
  // the sizes.
  std::u16string why;
  if (!enable) {
    const std::u16string group = tarn_FromUtf8(TARN_PRINTER_ADMIN_GROUP);
    const tarncore::FormatArg args[] = {group};
    WCHAR* text = nullptr;
    if (uiu_LoadFormattedString(dialog, &text, 0x400, kIdsSizesReadOnly, args) && text != nullptr) why = text;
    GlobalFree(text);
  }
  // Written in both cases: when the sizes are enabled `why` is empty and clears an earlier
  // explanation.
  SetDlgItemTextW(dialog, IDC_CPAP_READ_ONLY, why.c_str());
  ShowWindow(GetDlgItem(dialog, IDC_CPAP_READ_ONLY), enable ? SW_HIDE : SW_SHOW);
}

// Takes the width or length edit into the selected slot; false (the edit
// shows the stored value again and keeps the focus) when refused.
bool CommitDimension(HWND dialog, CustomPaperDialog& d, int axis) {
  // Success, not refusal: with the sizes read-only there is nothing to take over, and OK must
  // still be able to go on to the names.
  if (!d.list.mayWrite) return true;
  const int editId = axis == kAxisWidth ? IDC_CPAP_WIDTH : IDC_CPAP_LENGTH;
  CustomPaperEntry& e = d.list.entries[d.selected];
  std::uint16_t& stored = axis == kAxisWidth ? e.width : e.length;
  WCHAR text[32] = {};
  GetDlgItemTextW(dialog, editId, text, static_cast<int>(std::size(text)));
  std::int32_t shown = 0;
  const bool parsed = cpap_ParseEditValue(text, d.list.unit, &shown);
  // Starts from the stored value because a hundredth of an inch is 2.54 tenths of a millimetre, so
  // several stored sizes share one inch text. Converting an untouched text back could shift the
  // size a little each time the field is left.
  std::int32_t value = stored;
  // An unchanged inch text keeps the stored tenths of a millimetre exactly.
  if (parsed && !(d.list.unit == kUnitInch && shown == Shown(d.list, stored)))
    value = d.list.unit == kUnitInch ? utl_InchHundredthsToMmTenths(shown) : shown;
  UINT refused = parsed ? 0 : kIdsCustomRange;
  // An unchanged value is not checked, so a stored size outside today's limits does not trap the
  // user in the field.
  if (parsed && value != stored) {
    CallContext context;
    // The context is built on the opener, whose record holds the sheet's session, and gives the
    // margin check its access to the settings.
    pg_InitCallContext(&context, d.opener, dialog, kPageClassDeviceSettings, 0, kPageKindSheet);
    refused = cpap_CheckDimension(&context, &d.list, d.selected, axis, value);
  }
  if (refused != 0) {
    if (refused == kIdsCustomRange) {
      // The range message names the field and both limits, in the unit on screen; the other
      // refusals have a fixed text.
      const bool w = axis == kAxisWidth;
      WCHAR low[16], high[16];
      cpap_FormatEditValue(Shown(d.list, w ? d.list.minWidth : d.list.minLength), d.list.unit, low, std::size(low));
      cpap_FormatEditValue(Shown(d.list, w ? d.list.maxWidth : d.list.maxLength), d.list.unit, high, std::size(high));
      const std::u16string name = LoadText(w ? kIdsCustomWidthName : kIdsCustomLengthName);
      const tarncore::FormatArg args[] = {name, low, high};
      WarnFormatted(dialog, kIdsCustomRange, args);
    } else {
      Warn(dialog, refused);
    }
    d.warned = true;
    // `stored` has not been touched yet, so this brings back the last accepted size before the
    // field gets the focus again.
    ShowSelected(dialog, d);
    SetFocus(GetDlgItem(dialog, editId));
    return false;
  }
  stored = static_cast<std::uint16_t>(value);
  // Shown again even when nothing changed, so that a text like "8.5" takes on its full form
  // "8.50".
  ShowSelected(dialog, d);
  FillList(dialog, d);
  return true;
}

bool CommitName(HWND dialog, CustomPaperDialog& d) {
  WCHAR text[64] = {};
  GetDlgItemTextW(dialog, IDC_CPAP_NAME, text, static_cast<int>(std::size(text)));
  CustomPaperEntry& e = d.list.entries[d.selected];
  const CharClassLists lists{};
  if (!cpap_TakeUserName(&e, text) || !uiu_ValidateTextChars(text, lists, kTextEmptyValid, 0)) {
    // The message states the byte limit, which is the one cpap_TakeUserName applies to the ANSI
    // form of the name.
    const std::u16string name = LoadText(kIdsCustomUserName);
    const tarncore::FormatArg args[] = {name, kCustomNameBytes};
    WarnFormatted(dialog, kIdsBadUserName, args);
    SetDlgItemTextW(dialog, IDC_CPAP_NAME, e.userName);
    return false;
  }
  // The name is the third column of the slot's line, so the list is written afresh.
  FillList(dialog, d);
  return true;
}

// The up-downs sit in the middle of a three-position range; each arrow
// press reports the position it moved to, which tells the direction, and
// the control goes back to the middle for the next press.
constexpr int kSpinMiddle = 1;

void ResetSpins(HWND dialog) {
  for (int id : {IDC_CPAP_WIDTH_SPIN, IDC_CPAP_LENGTH_SPIN}) {
    // With the range 0 to 2 and the position 1, one press up reports 2 and one press down reports
    // 0. There is room for one step either way, which is why the control must be set back after
    // each press.
    SendDlgItemMessageW(dialog, id, UDM_SETRANGE32, 0, 2 * kSpinMiddle);
    SendDlgItemMessageW(dialog, id, UDM_SETPOS32, 0, kSpinMiddle);
  }
}

// One step (0.1 mm or 0.01 inch) of the width or length, from the edit's
// text (or the stored value when it does not parse), kept inside the range
// and the order of width and length, and checked against the margins.
void StepDimension(HWND dialog, CustomPaperDialog& d, int axis, bool up) {
  const bool widthAxis = axis == kAxisWidth;
  const int editId = widthAxis ? IDC_CPAP_WIDTH : IDC_CPAP_LENGTH;
  CustomPaperEntry& e = d.list.entries[d.selected];
  std::uint16_t& stored = widthAxis ? e.width : e.length;
  WCHAR text[32] = {};
  GetDlgItemTextW(dialog, editId, text, static_cast<int>(std::size(text)));
  std::int32_t shown = 0;
  // A half-typed or invalid text does not stop the arrows: the step then starts from the stored
  // size.
  if (!cpap_ParseEditValue(text, d.list.unit, &shown)) shown = Shown(d.list, stored);
  shown += up ? 1 : -1;
  // One step in inches is about two and a half tenths of a millimetre, so the step is taken in the
  // unit shown and converted afterwards.
  std::int32_t value = d.list.unit == kUnitInch ? utl_InchHundredthsToMmTenths(shown) : shown;
  std::int32_t low = widthAxis ? d.list.minWidth : d.list.minLength;
  std::int32_t high = widthAxis ? d.list.maxWidth : d.list.maxLength;
  // A width can grow only up to the length: with both at 2100, the next step up gives 2101 and is
  // brought back to 2100. A length going below the width is not clamped but refused by the check
  // further down, with its message.
  if (widthAxis && e.length >= d.list.minLength && e.length < d.list.maxLength && e.length < high) high = e.length;
  if (value < low) value = low;
  if (value > high) value = high;
  CallContext context;
  pg_InitCallContext(&context, d.opener, dialog, kPageClassDeviceSettings, 0, kPageKindSheet);
  const UINT refused = cpap_CheckDimension(&context, &d.list, d.selected, axis, value);
  // After the clamping a range refusal can remain only when the limits cross, for example with a
  // length below the smallest width. The step is then dropped without a message, since the user
  // typed nothing wrong.
  if (refused != 0 && refused != kIdsCustomRange) {
    Warn(dialog, refused);
    d.warned = true;
  } else if (refused == 0) {
    stored = static_cast<std::uint16_t>(value);
    FillList(dialog, d);
  }
  // Runs in each case: after a refusal it puts the stored size back into the edit in place of the
  // stepped or half-typed text.
  ShowSelected(dialog, d);
}

void RestoreDefaults(HWND dialog, CustomPaperDialog& d) {
  for (CustomPaperEntry& e : d.list.entries) {
    // Changes the working copy alone; the defaults reach the forms and settings with OK, and
    // Cancel drops them. Without the right to write, the sizes stay as loaded.
    if (d.list.mayWrite) {
      e.width = kCustomDefaultWidth;
      e.length = kCustomDefaultLength;
    }
    // The user name the settings' defaults give the slot.
    WCHAR name[kCustomNameChars] = {};
    // The slot number is the entry's distance from the start of the array. A slot whose default
    // name cannot be had keeps its present one.
    if (fid_DefaultCustomPaperUserName(static_cast<int>(&e - d.list.entries), name, std::size(name)))
      cpap_TakeUserName(&e, name);
  }
  // The unit goes back to the sheet's committed one, undoing a choice made with the unit buttons
  // in this dialog.
  if (SheetState* sheet = pg_GetSheetState(d.opener)) d.list.unit = sheet->committedUnit == kUnitInch ? kUnitInch : kUnitMm;
  d.selected = 0;
  ResetSpins(dialog);
  ShowRanges(dialog, d);
  FillList(dialog, d);
  SendDlgItemMessageW(dialog, IDC_CPAP_LIST, LB_SETTOPINDEX, 0, 0);  // the first slot, selected again, in view
  ShowSelected(dialog, d);
}

void Close(HWND dialog, INT_PTR result) {
  // The property is removed before EndDialog. Messages that closing still causes then find no
  // state and are ignored, and WM_DESTROY has nothing left to delete. The caller's pointer is dead
  // after this, so the call must come last.
  delete static_cast<CustomPaperDialog*>(RemovePropW(dialog, kDialogProperty));
  EndDialog(dialog, result);
}

}  // namespace
}  // namespace tarnui

INT_PTR CALLBACK cpap_CustomPaperDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  CustomPaperDialog* d = DialogOf(dialog);
  switch (message) {
    case WM_INITDIALOG: {
      // Opened as the framework opens its modal dialogs: with the sheet's
      // session, which becomes the dialog's record.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      auto* state = new CustomPaperDialog;
      state->opener = dialog;
      SheetState* sheet = pg_GetSheetState(dialog);
      void* devmode = nullptr;
      void* printerData = nullptr;
      if (sheet == nullptr || !pg_GetPageSettings(dialog, &devmode, &printerData) ||
          !cpap_LoadCustomPapers(sheet, devmode, printerData, &state->list) ||
          !SetPropW(dialog, kDialogProperty, state)) {
        // Until SetPropW succeeds the window does not own the state, so a failure at any of these
        // steps must delete it here.
        delete state;
        EndDialog(dialog, kActionCancel);
        return TRUE;
      }
      SendDlgItemMessageW(dialog, IDC_CPAP_LIST, LB_SETTABSTOPS, std::size(kTabStops),
                          reinterpret_cast<LPARAM>(kTabStops));
      // This limit counts characters and merely stops the typing early; cpap_TakeUserName makes
      // the exact check, in bytes as well.
      SendDlgItemMessageW(dialog, IDC_CPAP_NAME, EM_LIMITTEXT, kCustomNameBytes, 0);
      ShowRanges(dialog, *state);
      FillList(dialog, *state);
      ShowSelected(dialog, *state);
      EnableSizes(dialog, state->list.mayWrite);
      ResetSpins(dialog);
      return TRUE;
    }
    case WM_COMMAND: {
      // Controls can send notifications while the dialog is being built and while it closes, when
      // there is no state to work on.
      if (d == nullptr) return FALSE;
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if (id == IDC_CPAP_LIST && code == LBN_SELCHANGE) {
        const LRESULT sel = SendDlgItemMessageW(dialog, IDC_CPAP_LIST, LB_GETCURSEL, 0, 0);
        // With no line selected the answer is negative, and the slot chosen before stays selected.
        if (sel >= 0 && sel < kCustomPaperSlots) d->selected = static_cast<int>(sel);
        ShowSelected(dialog, *d);
      } else if ((id == IDC_CPAP_WIDTH || id == IDC_CPAP_LENGTH) && code == EN_KILLFOCUS) {
        // Uses up the flag that a refusal set: this one loss of focus is let through unchecked,
        // and the next one is checked again.
        if (d->warned) {
          d->warned = false;
        } else {
          CommitDimension(dialog, *d, id == IDC_CPAP_WIDTH ? kAxisWidth : kAxisLength);
        }
      } else if ((id == IDC_CPAP_MM || id == IDC_CPAP_INCH) && code == BN_CLICKED) {
        // Only the display changes here. Clicking the button took the focus from a size field
        // first, so a typed size was already read in the old unit.
        d->list.unit = id == IDC_CPAP_INCH ? kUnitInch : kUnitMm;
        ShowRanges(dialog, *d);
        FillList(dialog, *d);
        ShowSelected(dialog, *d);
      } else if (id == IDC_CPAP_NAME_CHECK && code == BN_CLICKED) {
        const bool on = IsDlgButtonChecked(dialog, IDC_CPAP_NAME_CHECK) == BST_CHECKED;
        // Clearing the tick removes the name at once, from entry, field and list. Setting it
        // merely opens the field; the name is taken when the field is left.
        if (!on) {
          cpap_TakeUserName(&d->list.entries[d->selected], u"");
          SetDlgItemTextW(dialog, IDC_CPAP_NAME, u"");
          FillList(dialog, *d);
        }
        EnableWindow(GetDlgItem(dialog, IDC_CPAP_NAME), on);
        EnableWindow(GetDlgItem(dialog, IDC_CPAP_NAME_LABEL), on);
      } else if (id == IDC_CPAP_NAME && code == EN_KILLFOCUS) {
        CommitName(dialog, *d);
      } else if (id == IDC_CPAP_DEFAULTS && code == BN_CLICKED) {
        RestoreDefaults(dialog, *d);
      } else if (id == IDC_CPAP_OK || id == IDOK) {
        // The Enter key reaches this point without moving the focus, so the field being edited has
        // had no kill-focus notification. Without these commits its last text would be lost; a
        // refused text keeps the dialog open.
        const HWND focus = GetFocus();
        if (focus == GetDlgItem(dialog, IDC_CPAP_WIDTH) && !CommitDimension(dialog, *d, kAxisWidth)) return TRUE;
        if (focus == GetDlgItem(dialog, IDC_CPAP_LENGTH) && !CommitDimension(dialog, *d, kAxisLength)) return TRUE;
        if (focus == GetDlgItem(dialog, IDC_CPAP_NAME) && !CommitName(dialog, *d)) return TRUE;
        SheetState* sheet = pg_GetSheetState(d->opener);
        void* devmode = nullptr;
        void* printerData = nullptr;
        if (!pg_GetPageSettings(d->opener, &devmode, &printerData)) return TRUE;
        // A failure was reported; the dialog stays open so that nothing the
        // user typed is lost.
        if (!cpap_SaveCustomPapers(dialog, sheet, devmode, printerData, &d->list)) return TRUE;
        // Names are saved after the sizes, and only if those succeeded. On a second try after a
        // failure here the sizes are simply written again.
        if (!cpap_SaveCustomPaperNames(dialog, sheet, devmode, printerData, &d->list)) return TRUE;
        Close(dialog, kActionOk);
      } else if (id == IDC_CPAP_CANCEL || id == IDCANCEL) {
        Close(dialog, kActionCancel);
      }
      return TRUE;
    }
    case WM_VSCROLL: {
      const HWND spin = reinterpret_cast<HWND>(lParam);
      // The up-down reports a press as SB_THUMBPOSITION and then sends an end-of-scroll message,
      // which is left out so that one press makes one step.
      if (d == nullptr || !d->list.mayWrite || LOWORD(wParam) != SB_THUMBPOSITION || spin == nullptr) return FALSE;
      const int id = GetDlgCtrlID(spin);
      if (id != IDC_CPAP_WIDTH_SPIN && id != IDC_CPAP_LENGTH_SPIN) return FALSE;
      // The position was read from the message, so the control can be centred again on the next
      // line before the step, which may open a message box.
      const int position = static_cast<short>(HIWORD(wParam));
      SendMessageW(spin, UDM_SETPOS32, 0, kSpinMiddle);
      StepDimension(dialog, *d, id == IDC_CPAP_WIDTH_SPIN ? kAxisWidth : kAxisLength, position > kSpinMiddle);
      return TRUE;
    }
    case WM_DESTROY:
      // Covers a window destroyed without Close. After Close the property is gone, RemovePropW
      // gives null, and deleting null does nothing.
      delete static_cast<CustomPaperDialog*>(RemovePropW(dialog, kDialogProperty));
      return FALSE;
    default:
      return FALSE;
  }
}

// --- dialog 55: the document's own custom size -------------------------------------------------

namespace tarnui {
namespace {

// A warning of the size check is on screen (sheet thread only): the check
// does not run again for the notifications the message box causes.
thread_local bool customSizeWarning = false;

// An edit row's `extra` is an array of format pointers, as kSizeFormats shows; the first entry is
// the one that counts here.
const EditFormat* EditFormatOf(const ControlRow* row) {
  const auto* formats = row ? static_cast<const EditFormat* const*>(row->extra) : nullptr;
  return formats ? formats[0] : nullptr;
}

// The size an edit row holds now in tenths of a millimetre, whatever the
// unit shown; false when its text is no number or lies outside the row's
// range (left to the framework's own range check and its message).
bool ReadSizeEdit(CallContext* context, const ControlRow* row, std::int32_t* value) {
  std::int32_t low = 0, high = 0;
  return itm_GetRowRange(context, row, &low, &high) &&
         ctl_ReadEditStoredValue(context, row, EditFormatOf(row), value) == kEditValid && *value >= low &&
         *value <= high;
}

}  // namespace
}  // namespace tarnui

std::int32_t cpap_CustomSizeEditHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const ControlRow* row, const void* extra) {
  const HWND page = pg_GetCallWindow(context);
  const bool leaving = message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS;
  // During validation the field with the focus alone is checked. The test covers both sides at
  // once, and the other field was checked when it lost the focus.
  const bool validating = message == UIM_VALIDATE && GetFocus() == GetDlgItem(page, row->controlId);
  if (!leaving && !validating) return RunDefault(context, message, wParam, lParam, row, extra);
  // The message box takes the focus away from the edit, which would bring the control back here
  // and open a second warning. The 1 returned also tells the OK handler that the row objects.
  if (customSizeWarning) return 1;  // busy with its own warning
  // Both rows are read whichever field is being left, since the order of the sides and the margins
  // depend on the pair.
  const ControlRow* widthRow = ctl_FindRowById(page, kDialogCustomSize, IDC_CSIZE_WIDTH);
  const ControlRow* lengthRow = ctl_FindRowById(page, kDialogCustomSize, IDC_CSIZE_LENGTH);
  std::int32_t width = 0, length = 0;
  // A text outside its range is left to the framework's own range check.
  if (!ReadSizeEdit(context, widthRow, &width) || !ReadSizeEdit(context, lengthRow, &length))
    return RunDefault(context, message, wParam, lParam, row, extra);
  const bool editingWidth = row->controlId == IDC_CSIZE_WIDTH;
  UINT refused = 0;
  // Equal sides are accepted. The message follows the field being edited: width 2100 against
  // length 1480 is reported as a width too large in one field and as a length too small in the
  // other.
  if (length < width) {
    refused = editingWidth ? kIdsWidthAboveLength : kIdsLengthBelowWidth;
  } else if (mrg_ValidateMarginChange(context, nullptr, kCustomSizePaper, editingWidth ? kAxisWidth : kAxisLength,
                                      editingWidth ? width : length, kChangeDimension) < 0) {
    refused = kIdsMarginsDoNotFit;
  }
  if (refused == 0) return RunDefault(context, message, wParam, lParam, row, extra);
  // Set around the message box alone, so the flag is clear again when the focus is put back below.
  customSizeWarning = true;
  Warn(page, refused);
  customSizeWarning = false;
  // The field shows its stored value again and keeps the focus.
  ctl_ShowEditValue(context, row, EditFormatOf(row));
  // The default handler is not run on this path, so the refused text is not stored.
  SetFocus(GetDlgItem(page, row->controlId));
  return 1;
}

std::int32_t cpap_CustomSizeOkHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const ControlRow* row, const void* extra) {
  // Other messages, and other notifications of the button, go the normal way; the steps below
  // belong to the click.
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
    return RunDefault(context, message, wParam, lParam, row, extra);
  const HWND page = pg_GetCallWindow(context);
  const ControlRow* rows = nullptr;
  std::int32_t count = 0;
  if (!pg_GetPageControls(page, kDialogCustomSize, &rows, &count)) return 0;
  // Asks all rows to validate first, since the field with the focus may hold a text that was not
  // checked yet. The click ends here if a row objects.
  if (pg_CallRowHandlers(context, UIM_VALIDATE, 0, 0, rows, count, 0) != 0) return 0;  // a row objects
  // The paper setting goes through the constraints again with the new size.
  SheetState* sheet = pg_GetSheetState(page);
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (sheet == nullptr || !pg_GetCallSettings(context, &devmode, &printerData)) return 0;
  tarncore::FidValueHolder paper;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  // The present paper is read to be set again unchanged: its value stays the same, but the size
  // behind it may be new, so the rules that depend on it must run again.
  if (fid_GetValue(kFidPaperSize, devmode, printerData, &type, &size, &paper) != tarndm::kDmaOk) return 0;
  CstConflictReport report;
  if (cst_SetValueWithConstraints(tarncst::kCstModeAll, sheet->printer, sheet->model, devmode, printerData, nullptr,
                                  kFidPaperSize, type, paper.bytes, &report, nullptr, 2) != tarncst::kCstOk) {
    return 0;
  }
  WORD* changed = nullptr;
  // Continues from the report of the constraint call and settles what it found, with the page as
  // owner for anything it has to show.
  const WORD resolved = itm_RunResolution(page, sheet->printer, 0, sheet->model, devmode, printerData, kFidPaperSize,
                                          type, paper.bytes, &changed, &report);
  // The list of changed settings is not used here but belongs to this caller, so it is freed
  // before the result is looked at.
  GlobalFree(changed);
  if (resolved != kResolveApplied) return 0;  // the dialog stays open
  // Reached once every check has passed; the default then carries out the row's kActionOk and
  // closes the dialog.
  return RunDefault(context, message, wParam, lParam, row, extra);
}

INT_PTR CALLBACK cpap_CustomSizeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Needs no handling of its own at this level: what is special about the dialog sits in the row
  // handlers of its table.
  return PlainPageProc<kDialogCustomSize, kPageKindModal>(dialog, message, wParam, lParam);
}

namespace tarnui {
namespace {

constexpr ControlItem kCustomWidthItems[] = {{kFidCustomSizeWidth, kRefreshOnActivate | kRefreshAfterChange}};
constexpr ControlItem kCustomLengthItems[] = {{kFidCustomSizeLength, kRefreshOnActivate | kRefreshAfterChange}};
constexpr ControlItem kCustomUnitItems[] = {{kFidUnitRadios, kRefreshOnActivate | kRefreshAfterChange}};
constexpr NumberFormat kTenths{1, 0};
// The check flags make the framework test the text on loss of focus, on deactivation and on
// validation. cpap_CustomSizeEditHandler relies on that when it passes a text outside the range on
// to the default.
constexpr EditFormat kSizeFormat{kEditNumber | kEditDimension | kEditFixedPoint, 6, nullptr, &kTenths,
                                 kCheckAtKillActive | kCheckAtKillFocus | kCheckAtValidate, nullptr};
constexpr const EditFormat* kSizeFormats[] = {&kSizeFormat};
constexpr UpDownFormat kSizeSpin{1};
constexpr std::int32_t kUnitButtons[] = {IDC_CSIZE_MM, IDC_CSIZE_INCH};
constexpr RadioButtonList kUnitPair = {2, kUnitButtons};
constexpr PushButtonAction kSizeOk = {kActionOk, nullptr};

// The edit, spin, range and unit rows of one side share a single item, so they show the same
// setting. Both edits use one handler, which tells them apart by the control id; the OK row has no
// item and closes through kSizeOk.
constexpr ControlRow kCustomSizeRows[] = {
    {IDC_CSIZE_WIDTH, 1, kCustomWidthItems, kKindEdit, cpap_CustomSizeEditHandler, kSizeFormats, kNoControl,
     kNoControl, nullptr},
    {IDC_CSIZE_LENGTH, 1, kCustomLengthItems, kKindEdit, cpap_CustomSizeEditHandler, kSizeFormats, kNoControl,
     kNoControl, nullptr},
    {IDC_CSIZE_WIDTH_SPIN, 1, kCustomWidthItems, kKindUpDown, nullptr, &kSizeSpin, kNoControl, kNoControl, nullptr},
    {IDC_CSIZE_LENGTH_SPIN, 1, kCustomLengthItems, kKindUpDown, nullptr, &kSizeSpin, kNoControl, kNoControl, nullptr},
    {IDC_CSIZE_WIDTH_RANGE, 1, kCustomWidthItems, kKindStatic, dlg_RangeLabelHandler, nullptr, kNoControl,
     IDS_CSIZE_WIDTH_KEY, nullptr},
    {IDC_CSIZE_LENGTH_RANGE, 1, kCustomLengthItems, kKindStatic, dlg_RangeLabelHandler, nullptr, kNoControl,
     IDS_CSIZE_LENGTH_KEY, nullptr},
    {IDC_CSIZE_WIDTH_UNIT, 1, kCustomWidthItems, kKindStatic, dlg_UnitLabelHandler, nullptr, kNoControl, kNoControl,
     nullptr},
    {IDC_CSIZE_LENGTH_UNIT, 1, kCustomLengthItems, kKindStatic, dlg_UnitLabelHandler, nullptr, kNoControl,
     kNoControl, nullptr},
    {IDC_CSIZE_MM, 1, kCustomUnitItems, kKindStateButton, dlg_UnitRadioHandler, &kUnitPair, kNoControl, 9205,
     nullptr},
    {IDC_CSIZE_INCH, 1, kCustomUnitItems, kKindStateButton, dlg_UnitRadioHandler, &kUnitPair, kNoControl, 9206,
     nullptr},
    {kIdOk, 0, nullptr, kKindPushButton, cpap_CustomSizeOkHandler, &kSizeOk, kNoControl, kNoControl, nullptr},
};
constexpr PageControls kCustomSizeControls = {kCustomSizeRows, static_cast<std::int32_t>(std::size(kCustomSizeRows)),
                                              0, nullptr, nullptr, 0};

}  // namespace

const WndInfo kCustomSizeDialogEntry = {kDialogCustomSize, &kCustomSizeControls, nullptr};

}  // namespace tarnui
