// Edit fields of the control kit: the format records that edit rows point
// to, the pending record a shown field keeps, and the reading, parsing and
// display routines of numbers and texts that edit fields, the page-number
// list field and page handlers share.
//
// Numbers with d decimals are held as the integer shown value x 10^d.
// Dimensions are stored in 0.1 mm and shown in whole or tenth millimetres or
// in hundredths of an inch, by the sheet's unit.
//
// Sheet thread only.
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"
#include "tarnui/page_tables.h"
#include "tarnui/sheet_session.h"

namespace tarnui {

// EditFormat flags.
inline constexpr std::uint16_t kEditNumber = 0x0001;        // numeric value
inline constexpr std::uint16_t kEditText = 0x0002;          // text value (kept pending while shown)
inline constexpr std::uint16_t kEditSigned = 0x0010;        // a leading sign is accepted, numbers shown signed
inline constexpr std::uint16_t kEditRejectSign = 0x0020;    // a leading sign fails the character check
inline constexpr std::uint16_t kEditFixedPoint = 0x0040;    // decimals of the NumberFormat
inline constexpr std::uint16_t kEditNoBlankOnly = 0x0100;   // a text of blanks only is refused
inline constexpr std::uint16_t kEditLenient = 0x0200;       // texts: empty accepted; numbers: surplus decimals cut
inline constexpr std::uint16_t kEditDimension = 0x0400;     // numbers: shown in the sheet's unit
inline constexpr std::uint16_t kEditCheckTyping = 0x0400;   // texts: checked and stored on every keystroke
inline constexpr std::uint16_t kEditHalfSteps = 0x1000;     // fixed point: first decimal brought to 0 or 5
inline constexpr std::uint16_t kEditScrambled = 0x2000;     // stored as a ScrambledText, shown plain

// Check triggers: when the character check runs as the field is read.
inline constexpr std::uint8_t kCheckAtKillActive = 4;
inline constexpr std::uint8_t kCheckAtKillFocus = 8;
inline constexpr std::uint8_t kCheckAtValidate = 16;
inline constexpr std::uint8_t kCheckAtReset = 32;  // the field is never applied at PSN_RESET

// Results of ctl_ReadEditValue.
inline constexpr int kEditValid = 0;
inline constexpr int kEditInvalid = -2;
inline constexpr int kEditFailure = -1;

// Results of ctl_CommitEdit and ctl_CommitPageList.
inline constexpr int kCommitApplied = 1;
inline constexpr int kCommitRefused = 2;
inline constexpr int kCommitDisabled = 3;
inline constexpr int kCommitFailure = -1;

// Results of an EditFormat's check function.
inline constexpr int kCheckAccept = 1;
inline constexpr int kCheckRefuseShow = 2;

// Directions of ctl_ConvertUnitValue.
inline constexpr int kUnitToStored = 1;
inline constexpr int kUnitToShown = 2;

// Units of the sheet.
inline constexpr std::int16_t kUnitMm = 0;
inline constexpr std::int16_t kUnitInch = 1;

// Resource strings of edit fields.
inline constexpr UINT kIdsDigits = 9219;            // single-byte digits
inline constexpr UINT kIdsWideDigits = 9233;        // double-byte digits and Latin letters
inline constexpr UINT kIdsBadFileName = 9371;       // bitmap file name too long or empty
inline constexpr UINT kIdsRangeWarning = 425;       // (name, min, max, max, max / 2)
inline constexpr UINT kIdsLengthWarningA = 445;     // (name, min, max)
inline constexpr UINT kIdsLengthWarningB = 447;     // (name, min, max)
inline constexpr UINT kIdsMaxLengthWarning = 737;   // (name, max)
inline constexpr UINT kIdsCharsWarning = 738;       // (name, min, max); min shown 1 for 5147
inline constexpr UINT kIdsLengthWarningC = 743;     // (name, min, max)
inline constexpr std::int32_t kNoWarning = -3;

// The bitmap file path of the bitmap watermark dialogs: its file name is
// checked for length when the field is left.
inline constexpr std::int32_t kIdBitmapPath = 1539;
inline constexpr int kMaxBitmapFileNameChars = 8;

// Settings with their own rules.
inline constexpr std::uint16_t kFidOffsetX = 268;
inline constexpr std::uint16_t kFidOffsetY = 269;
inline constexpr std::uint16_t kFidOffsetShift = 324;
inline constexpr std::uint16_t kFidMarginA = 460;
inline constexpr std::uint16_t kFidMarginB = 461;
inline constexpr std::uint16_t kFidEdgeFirst = 1825;
inline constexpr std::uint16_t kFidEdgeLast = 1828;
inline constexpr std::uint16_t kFidGapA = 1863;
inline constexpr std::uint16_t kFidGapB = 1864;
inline constexpr std::uint16_t kFidOneBasedName = 5147;  // its length warning shows a minimum of 1
inline constexpr std::uint16_t kFidCustomSizeFirst = 5889;
inline constexpr std::uint16_t kFidCustomSizeLast = 5928;

struct NumberFormat {
  std::uint32_t decimals;
  std::uint32_t convertForDisplay;  // nonzero: uiu_ConvertDisplayValue
};

// Character classes of a text field (zero-ended lists of resource string
// IDs, each null when not applied) and the warning shown for a refused text.
struct CharRule {
  const UINT* allowedSingle;
  const UINT* allowedDouble;
  const UINT* forbiddenSingle;
  const UINT* forbiddenDouble;
  std::int32_t warningId;  // kNoWarning: none
};

struct EditFormat;

// (context, message, row, format, pointer to the new value, reserved) ->
// kCheckAccept, kCheckRefuseShow (refused, field shown again), other: refused.
using EditCheckFn = int (*)(CallContext*, UINT, const ControlRow*, const EditFormat*, const void*, void*);

struct EditFormat {
  std::uint16_t flags;
  std::int32_t maxChars;
  const CharRule* rule;
  const NumberFormat* number;
  std::uint8_t triggers;  // kCheckAt*
  EditCheckFn check;
};

// A row's format as one message uses it: the constant table entry with the
// decimals and fixed-point flag that the sheet's unit gives a dimension.
// The tables themselves are never written, so sheets in different units
// (or on different threads) never see each other's display form.
struct EditFormatCopy {
  EditFormat format{};
  NumberFormat number{};
  bool hasNumber = false;
};

// One per shown edit-like control (page list 0, keyed by control ID).
struct EditPending {
  WCHAR* storedText = nullptr;  // GlobalAlloc; the ScrambledText form with kEditScrambled
  WCHAR* shownText = nullptr;   // GlobalAlloc; the last text accepted while typing
  std::int32_t busy = 0;        // a warning for the field is open, or an up-down steps it
};

// Page list of the pending records.
inline constexpr int kEditPendingList = 0;

}  // namespace tarnui

// --- pure reading and conversion ----------------------------------------------------------
// A copy of `format` whose number format can follow the sheet's unit.
void ctl_CopyEditFormat(const tarnui::EditFormat* format, tarnui::EditFormatCopy* out);
// A fixed-point number with `decimals` decimals from its ANSI text: 1 and
// sign x (integer x 10^d + fraction), or 0 when the text is not a number or
// the value does not fit 32 bits. The decimal sign is the resource file's.
int ctl_ParseFixedPoint(const char* text, std::int32_t* out, std::uint16_t decimals, std::uint16_t flags);
// Converts a dimension between its stored and shown form by the unit and
// sets the copy's decimals and fixed-point flag: 1 for the dimension IDs,
// 0 for other IDs (the value copied as its type reads), -1 on missing
// arguments.
int ctl_ConvertUnitValueInUnit(std::int16_t unit, int direction, std::uint16_t id, std::uint16_t valueType,
                               const void* value, std::int32_t* out, tarnui::EditFormatCopy* format);
// The same with the committed unit of the page's sheet (-1 without one).
int ctl_ConvertUnitValue(HWND page, int direction, std::uint16_t id, std::uint16_t valueType, const void* value,
                         std::int32_t* out, tarnui::EditFormatCopy* format);
// Checks and parses a field's text without touching any window: kEditValid
// with the number (shown units) or kEditInvalid. `minimum`/`maximum` are the
// text's allowed ANSI byte lengths for texts (numbers are not compared).
int ctl_ParseEditText(LPCWSTR text, const tarnui::EditFormat* format, int checkChars, std::int32_t minimum,
                      std::int32_t maximum, std::int32_t* number);
// The shown text of a stored number: a new GlobalAlloc text or null.
WCHAR* ctl_FormatEditNumber(const tarnui::EditFormat* format, std::uint16_t valueType, std::int32_t shown);
// The range hint of a dimension field into `out` (capacity in characters).
// The bounds may come in either order; the hint shows the lower first.
// 1 when the text was built.
int ctl_FormatRangeHint(HWND page, std::int32_t controlId, std::uint16_t id, std::int32_t upper,
                        std::int32_t lower, std::int16_t unit, WCHAR* out, std::size_t capacity);
// 1 when the bitmap path's file name (after the last backslash, or the
// whole text without one) has at most 8 characters and is not empty after
// a backslash.
int ctl_IsBitmapFileNameValid(LPCWSTR path);
