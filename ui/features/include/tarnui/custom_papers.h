// The twenty user custom paper sizes of the device sheet (dialog 24,
// template 514): each slot is a spooler form of the printer and three
// settings (width, length, the name the user gave it).
//
// Sheet thread only.
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"
#include "tarnui/dialog_ids.h"
#include "tarnui/edit_format.h"
#include "tarnui/page_tables.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_units.h"

namespace tarnui {

inline constexpr int kCustomPaperSlots = 20;
// A slot's user name: at most 14 characters and 14 ANSI bytes, with the
// terminator. The display name is the slot's whole form name, so that no
// two slots share a form ("Custom Paper 1" and "Custom Paper 10").
inline constexpr int kCustomNameChars = 15;
inline constexpr int kCustomFormNameChars = 32;
inline constexpr int kCustomNameBytes = 14;
// Settings of slot n: width, length (0.1 mm) and user name.
inline constexpr std::uint16_t kFidCustomWidthFirst = 5889;
inline constexpr std::uint16_t kFidCustomLengthFirst = 5909;
inline constexpr std::uint16_t kFidCustomUserNameFirst = 5929;
inline constexpr std::int32_t kCustomUserNameBytes = 30;  // the name setting's size
// The size of a slot whose form cannot be read, and the defaults button's.
inline constexpr std::uint16_t kCustomDefaultWidth = 2100;
inline constexpr std::uint16_t kCustomDefaultLength = 2970;
// Spooler forms are kept in thousandths of a millimetre.
inline constexpr LONG kFormUnitsPerTenthMm = 100;

// Resource strings of the dialog's messages (caption kIdsCustomCaption).
inline constexpr UINT kIdsCustomCaption = 265;
inline constexpr UINT kIdsCustomRange = 700;          // (name, minimum, maximum)
inline constexpr UINT kIdsCustomWidthName = 372;
inline constexpr UINT kIdsCustomLengthName = 373;
inline constexpr UINT kIdsCustomUserName = 374;
inline constexpr UINT kIdsWidthAboveLength = 379;
inline constexpr UINT kIdsLengthBelowWidth = 377;
inline constexpr UINT kIdsBadUserName = 9710;         // (name, limit)
inline constexpr UINT kIdsMarginsDoNotFit = 728;
inline constexpr UINT kIdsFormNotWritten = 9711;      // (form name)
inline constexpr UINT kIdsSizesNotStored = 9712;
inline constexpr UINT kIdsSizesReadOnly = 9713;     // (the printer administration group)
inline constexpr UINT kIdsSizeTextMm = 9254;          // (width, length)
inline constexpr UINT kIdsSizeTextInch = 9255;        // (width, length)

// The dimension of a slot being committed.
inline constexpr int kAxisWidth = 0;
inline constexpr int kAxisLength = 1;

struct CustomPaperEntry {
  WCHAR displayName[kCustomFormNameChars] = {};  // the spooler form's name
  std::uint16_t code = 0;                    // the slot's paper code
  std::uint16_t width = 0;                   // 0.1 mm
  std::uint16_t length = 0;
  WCHAR userName[kCustomNameChars] = {};
  // The user gave the slot another name (edit, check box or defaults): only
  // such names are written back; a name nobody touched stays as stored.
  bool nameChanged = false;
};

struct CustomPaperList {
  CustomPaperEntry entries[kCustomPaperSlots];
  std::uint16_t minWidth = 0, minLength = 0, maxWidth = 0xFFFF, maxLength = 0xFFFF;
  std::int16_t unit = kUnitMm;
  bool mayWrite = false;  // the user may change the printer's forms
  bool roundRanges = false;
};

}  // namespace tarnui

// Builds the twenty entries: slot codes, ranges from the model's ranged
// papers, sizes from the printer's forms (the default size when a form
// cannot be read), user names from the settings, the sheet's unit, and
// whether the user may change forms (an administrator of this computer).
int cpap_LoadCustomPapers(tarnui::SheetState* sheet, void* devmode, void* printerData, tarnui::CustomPaperList* list);

// Writes every slot's form (changed, or added when the printer has none of
// that name), then the widths and lengths into the current settings and into
// a fresh copy of the printer's block, which is stored. A slot whose form
// could not be written keeps its stored size, so sizes never name a form the
// spooler lacks; the failure is reported to the user. Nothing is written
// without the right to change forms. 1 when everything was stored.
int cpap_SaveCustomPapers(HWND owner, tarnui::SheetState* sheet, void* devmode, void* printerData,
                          const tarnui::CustomPaperList* list);
// The same for the user names that were changed (no right to change forms
// is needed); names nobody touched are left as they are stored.
int cpap_SaveCustomPaperNames(HWND owner, tarnui::SheetState* sheet, void* devmode, void* printerData,
                              const tarnui::CustomPaperList* list);

// Checks a new width or length (0.1 mm) of a slot: 0 when it may be taken,
// else the message that refuses it (range, order or margins). `context`
// gives the margin check (null: margins are not checked).
UINT cpap_CheckDimension(const tarnui::CallContext* context, const tarnui::CustomPaperList* list, int slot, int axis,
                         std::int32_t value);

// A value as the edits show it: whole units, the decimal sign and one digit
// (millimetres, value in 0.1 mm) or two (inches, value in 0.01 inch).
void cpap_FormatEditValue(std::int32_t value, std::int16_t unit, WCHAR* out, std::size_t chars);
// Parses an edit's text in the unit's steps; false for anything but digits,
// at most one decimal sign and at most one (millimetres) or two (inches)
// digits after it.
bool cpap_ParseEditValue(const WCHAR* text, std::int16_t unit, std::int32_t* out);
// Takes a user name of 1-14 ANSI bytes (or an empty one) into the entry;
// a name other than the entry's marks it changed.
bool cpap_TakeUserName(tarnui::CustomPaperEntry* entry, const WCHAR* text);

// Dialog 55: the document's own custom size (settings 1863 and 1864), the
// user-defined size 256 of the paper list. Its entry replaces the built-in
// one of class 55; the main page opens it.
namespace tarnui {
inline constexpr std::uint16_t kFidCustomSizeWidth = 1863;
inline constexpr std::uint16_t kFidCustomSizeLength = 1864;
inline constexpr std::uint16_t kFidPaperSize = 8;
extern const WndInfo kCustomSizeDialogEntry;
}  // namespace tarnui
INT_PTR CALLBACK cpap_CustomSizeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Checks the two edits when one is left or validated while it has the
// focus: the length never below the width, the margins fitting the size
// (warnings 377/379 and 728); the field keeps the focus when refused.
std::int32_t cpap_CustomSizeEditHandler(tarnui::CallContext*, UINT, WPARAM, LPARAM, const tarnui::ControlRow*,
                                        const void*);
// OK: every row validates, then the paper setting goes through the
// constraints and their resolution; the dialog closes only when it is
// accepted.
std::int32_t cpap_CustomSizeOkHandler(tarnui::CallContext*, UINT, WPARAM, LPARAM, const tarnui::ControlRow*,
                                      const void*);

// Dialog 24, opened as the framework opens modal dialogs (lParam: the
// sheet's session).
INT_PTR CALLBACK cpap_CustomPaperDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
