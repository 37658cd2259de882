// The device fonts of a PDEV beyond the accessors the text body shares
// (render.h): building and freeing the lists, the resident-font table the
// coverage check reads, the substitution search's parts, the font-record
// reader, and the query bodies' helpers.
#pragma once

#include <cstdint>

#include "tarnmodel/ddd_records.h"
#include "tarnrender/render.h"

namespace tarnrender {
// txt_FindSubstituteDeviceFont's index when no resident font stands in.
inline constexpr std::uint32_t kNoSubstitute = 0xFFFF;
// PCL symbol sets the driver writes text in: Unicode (18N), also for a
// record that names none, and Roman-8 (8U).
inline constexpr std::uint16_t kSymbolSetUnicode = 590;
inline constexpr std::uint16_t kSymbolSetRoman8 = 277;
inline constexpr std::uint16_t kDefaultSymbolSet = kSymbolSetUnicode;
// Character-set bytes the device fonts tell apart.
inline constexpr std::uint8_t kCharSetAnsi = 0;
inline constexpr std::uint8_t kCharSetDefault = 1;
inline constexpr std::uint8_t kCharSetSymbol = 2;
inline constexpr std::uint8_t kCharSetShiftJis = 128;
inline constexpr std::uint8_t kCharSetHangul = 129;
inline constexpr std::uint8_t kCharSetGb2312 = 134;
inline constexpr std::uint8_t kCharSetBig5 = 136;
// Kinds txt_CheckDeviceFontCoverage gives a run that leaves the resident font.
inline constexpr int kRunDownloadOutline = 1;
inline constexpr int kRunDownloadBitmap = 2;
// Typed entries of a font record.
inline constexpr std::uint16_t kFontEntryPclName = 1;
inline constexpr std::uint16_t kFontEntrySymbolSet = 2;
// The PCL XL name of a record without one, blank padded to 16 characters.
inline constexpr char kDefaultPclName[] = "Courier         ";
inline constexpr std::uint32_t kPclNameBytes = 16;
inline constexpr std::uint32_t kFaceNameChars = 32;
}  // namespace tarnrender

// --- resident PCL XL fonts -------------------------------------------------------------------------
// A run of Unicode characters a resident font holds; a list ends with a count of 0.
struct UnicodeRange {
  std::uint16_t first;
  std::uint16_t count;
};
// One resident font: its 16-character PCL XL name (blank padded, no
// terminator), 8 zero bytes, its character ranges.
struct ResidentFontRow {
  char name[16];
  std::uint8_t reserved[8];
  const UnicodeRange* ranges;
};
static_assert(sizeof(void*) != 8 || sizeof(ResidentFontRow) == 32, "ResidentFontRow layout");
// The table of the printer's resident fonts; its last row has no ranges.
const ResidentFontRow* txt_ResidentFontTable();
// The row whose name equals the first 16 characters of `pclName`; null for
// none, also for a text of fewer characters.
const ResidentFontRow* txt_FindResidentFont(const char* pclName);
// Whether the character lies in one of the ranges.
bool txt_RangesHold(const UnicodeRange* ranges, WCHAR c);

// --- the PDEV's lists ------------------------------------------------------------------------------------
// At DrvEnablePDEV: the fonts given to GDI and the match list of every font
// record of the model. A record is given to GDI unless its second name
// repeats the record before it or its name is an installed TrueType family.
// 1, or 0 with no device fonts (no records, or a record that cannot be read,
// or no memory).
int txt_BuildDeviceFontList(DriverPdev* pdev);
// DEVINFO's default font: the device font whose identifier setting 384
// names, at the size of setting 385 (tenths of a point). 1, or 0 with the
// font unchanged when no device font has that identifier.
int txt_FillDefaultLogFont(DriverPdev* pdev, LOGFONTW* font);
// Frees both lists and the record numbers; the PDEV then has no device fonts.
void txt_FreeDeviceFontList(DriverPdev* pdev);
// The match list's entries (count through *count); null when there are none.
const DeviceFontMatch* txt_DeviceFontMatches(const DriverPdev* pdev, std::uint32_t* count);
// Loads font record `recordNumber` (1-based) of the PDEV's model with its
// data and opens the data's value map over it (bounded by the data). 0 with
// *record to free (ddd_FreeRecordOfType), or -1 (nothing to free).
int txt_OpenFontRecordMap(DriverPdev* pdev, std::uint32_t recordNumber, DddRecord** record, CodeMap* map);

// The glyph set of the Shift-JIS device fonts, read from the resource file
// on first use under the font critical section and kept until the driver is
// disabled; null when the resource cannot be read.
FD_GLYPHSET* txt_GetShiftJisGlyphSet();

// --- substitution search ---------------------------------------------------------------------------------
// Results of the table match and the best match.
namespace tarnrender {
inline constexpr int kSubstNoEntry = 1;
inline constexpr int kSubstChosen = 2;
inline constexpr int kSubstNoMemory = 3;
inline constexpr int kSubstNoMetrics = 4;
inline constexpr int kSubstMissingInput = 5;
}  // namespace tarnrender
// The table match for the TrueType face `face`: kSubstChosen with *index,
// kSubstNoEntry, or kSubstMissingInput.
int txt_MatchSubstitutionTable(DriverPdev* pdev, const WCHAR* face, FONTOBJ* font, std::uint32_t* index);
// The scored best match over every match entry: kSubstChosen with *index,
// or kSubstMissingInput / kSubstNoMetrics / kSubstNoMemory.
int txt_BestDeviceFontMatch(DriverPdev* pdev, FONTOBJ* font, std::uint32_t* index);
