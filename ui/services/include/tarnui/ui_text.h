// Text services of the user interface: numbers typed by the user, the ANSI
// form of texts (strict conversion, byte lengths, double-byte characters),
// character classes, resource texts and message boxes, the sheet's warning
// list, margin quadruples and a few path and registry helpers.
//
// Every text handed out is a zero-filled GlobalAlloc buffer that the caller
// frees with GlobalFree. Null arguments give 0 (or null) and change nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tarncore/typed_format.h"
#include "tarnplat/windows.h"

namespace tarnui {

// Resource strings of the text checks.
inline constexpr UINT kIdsPlusSign = 9239;
inline constexpr UINT kIdsMinusSign = 9240;
inline constexpr UINT kIdsDoubleByteBlank = 9236;
// The range hint "from MIN to MAX UNIT" and its two unit words.
inline constexpr UINT kIdsRangeHint = 730;
inline constexpr UINT kIdsUnitMm = 460;
inline constexpr UINT kIdsUnitInch = 461;
// The range hint of a count, which has no unit: "from MIN to MAX".
inline constexpr UINT kIdsCountRangeHint = 744;
// The unit of uiu_FormatRangeText for a count.
inline constexpr int kRangeUnitNone = -1;
// A caption or message given as text instead of a resource string.
inline constexpr int kTextGiven = -3;

// Flags of uiu_NormaliseNumberText and uiu_ValidateTextChars.
inline constexpr DWORD kTextSigned = 0x1;          // a leading sign is looked at
inline constexpr DWORD kTextDropSign = 0x10;       // ... and dropped
inline constexpr DWORD kTextRejectSign = 0x20;     // ... or refused
inline constexpr DWORD kTextDecimal = 0x40;        // one decimal sign allowed
inline constexpr DWORD kTextBlankInvalid = 0x100;  // blanks only is invalid
inline constexpr DWORD kTextEmptyValid = 0x200;    // empty is valid; any number of decimals

// The joined text of a character-class list holds at most this many
// characters (terminator excluded).
inline constexpr int kMaxCharClassText = 263;

// The four lists of uiu_ValidateTextChars, each a zero-ended array of
// resource string IDs or null (not applied).
struct CharClassLists {
  const UINT* allowedSingle = nullptr;    // pairs lo, hi
  const UINT* allowedDouble = nullptr;    // pairs of codes, each high byte first
  const UINT* forbiddenSingle = nullptr;  // single bytes
  const UINT* forbiddenDouble = nullptr;  // byte pairs
};

}  // namespace tarnui

// Numbers.
// Decimals shown for a dimension setting in the unit (1 inch, else mm): 0
// for IDs that are not shown with decimals.
int uiu_GetDecimalPlaces(std::uint16_t id, int unit, int* decimals);
// A signed decimal: optional '+' or '-', then 1 to 10 digits. Texts past
// "-2147483648" or "4294967295" are refused; positive texts above INT32_MAX
// give their unsigned bit pattern.
int uiu_ParseInt32(const char* text, std::int32_t* out);
// In place of the text (whose ANSI form and its length come in), the text
// without a dropped sign and decimal sign; `out` holds *length + 1 bytes.
// 1 when the output is not empty.
int uiu_NormaliseNumberText(DWORD flags, int maxDecimals, const char* text, int* length, char* out);

// ANSI forms. Lengths exclude the terminator except uiu_AnsiToWide's, which
// counts it.
int uiu_WideToAnsi(LPCWSTR text, char** out, int* length);
int uiu_AnsiToWide(const char* text, WCHAR** out, int* length);
// No best-fit mapping: 0 (nothing allocated) when a character has no ANSI form.
int uiu_WideToAnsiStrict(LPCWSTR text, char** out, int* length);
// Bytes of the strict ANSI form (a double-byte character counts 2), 0 when
// there is none.
std::uint16_t uiu_AnsiByteLength(LPCWSTR text);
// Cuts the text so that its ANSI form has at most `limit` bytes, never
// inside a double-byte character. 1 when the text was rewritten.
int uiu_TruncateToAnsiBytes(int limit, WCHAR* text);
// Removes from the ANSI form every single byte equal to one of `chars`
// (characters below 0x80) and writes the text back.
int uiu_RemoveChars(WCHAR* text, LPCWSTR chars);

// Character classes.
// The joined byte list of resource strings (zero-ended ID array), closed
// with four zero bytes; a new buffer, null for a null list or a missing
// string.
std::uint8_t* uiu_BuildCharClassBytes(const UINT* ids);
// Hexadecimal numbers separated by commas; their low bytes go to `out`
// (null: count only). The number of values.
int uiu_ParseHexByteList(LPCWSTR text, std::uint8_t* out);
// 1 when the text passes the checks (see the flags above).
int uiu_ValidateTextChars(LPCWSTR text, const tarnui::CharClassLists& lists, DWORD flags, int maxDecimals);

// Texts.
int uiu_AppendText(WCHAR* buffer, LPCWSTR text, int capacity);
// The text after the first `start` up to the last `end`.
int uiu_ExtractBetween(WCHAR** out, int* length, LPCWSTR text, WCHAR start, WCHAR end);
LPCWSTR uiu_PathFileName(LPCWSTR path);
// One command-line argument, quoted so that the C runtime's splitter gives
// back exactly `argument`: no value can end its argument early or add one.
std::u16string uiu_QuoteCommandArgument(const std::u16string& argument);
// String `id` of the resource file formatted with the arguments into a new
// text of at most `capacity` characters (≤ 0: 256); 0 and no text when the
// string is missing or the result would fill the capacity.
int uiu_LoadFormattedString(HWND owner, WCHAR** out, int capacity, UINT id,
                            std::span<const tarncore::FormatArg> args);
// The range hint of a number field into `out` (capacity in characters):
// both bounds with the decimals (signed), the unit word of `unit` (1 inch,
// kRangeUnitNone no unit word, else mm). 0 when a text is missing or the
// hint does not fit.
int uiu_FormatRangeText(std::int32_t minimum, std::int32_t maximum, int decimals, int unit, WCHAR* out,
                        std::size_t capacity);
// A message box from resource strings (or given texts with kTextGiven); its
// answer, -1 when the caption or message cannot be had.
int uiu_ShowResourceMessage(HWND owner, int captionId, LPCWSTR caption, UINT style, int messageId,
                            LPCWSTR message);

// The sheet's warning list: two texts.
LPWSTR uiu_WarningListGet(WCHAR** list, int slot, int* status);
int uiu_WarningListFree(WCHAR*** list);

// Margin quadruples: side 0-3, or 4 for all four.
int uiu_SetMargins(std::int32_t* margins, int side, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
int uiu_GetMargins(const std::int32_t* margins, int side, std::int32_t* a, std::int32_t* b, std::int32_t* c,
                   std::int32_t* d);

// Paths and the registry.
void uiu_CreateDirectoryPath(LPCWSTR path);
int uiu_IsDirectory(LPCWSTR path);
// Non-zero when the process token's groups hold BUILTIN\Administrators.
int uiu_IsUserAdministrator();
// Whether the user may change what belongs to the whole computer (its
// registry, the printer's forms): the administrator check of the token;
// nothing is written to find out.
int uiu_CanWriteHklm();
