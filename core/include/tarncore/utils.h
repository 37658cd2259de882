// Small process services shared by the driver core and both deliverables:
// operating-system and locale answers (cached once per process under the
// deliverable's lock slots), code-page conversions, the logon user name,
// unit conversions, number parsing, bounded strings, initialisation files
// and the public numbers of settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tarnplat/windows.h"

// --- operating system ---------------------------------------------------------
// Platform code: 0x100-0x102 Windows 9x, 0x200-0x202 NT, 0 other. 1, or -1
// for a null `out` or a failed version query.
int utl_GetPlatformCode(std::uint16_t* out);
// -1 on failure; 0 for the old releases (codes 0x100, 0x101, 0x200, 0x201);
// else 1 with `out` = 512.
int utl_IsLaterOsRelease(std::uint32_t* out);
BOOL utl_IsOsVersionAtLeast(DWORD major, DWORD minor);
// Evaluated once per process and cached.
bool utl_IsWindowsXpOrLater();
bool utl_IsWindowsVistaOrLater();
bool utl_IsWindows8OrLater();
bool utl_IsProtectedModeProcess();

// --- locale ---------------------------------------------------------------------
inline constexpr int kPaperRegionLetter = 1;
inline constexpr int kPaperRegionOther = 2;
// 2 when `ask` is 0; else the cached region of the user locale's country.
int utl_GetPaperRegion(int ask);
// The graphics driver imposes the region (1 or 2; other values are refused).
bool utl_SetPaperRegion(int region);
// Class of the user locale's country (0-4), 254 when the locale cannot be
// read; with remap (first call decides) class 2 reads 1 and class 3 reads 0.
std::uint8_t utl_GetCountryClass(bool remap);
std::uint8_t utl_GetCountrySubClass();

// --- code pages -------------------------------------------------------------------
// New buffers come from GlobalAlloc; the caller frees them with GlobalFree.
UINT utl_ResolveCodePage(UINT codePage);
// Lengths leave out the terminator, except the wide count, which takes it in.
// With strict, a character the code page has no form for fails the
// conversion (nothing allocated) instead of becoming a default character.
int utl_WideToMultiByteAlloc(LPCWSTR text, char** out, int* length, UINT codePage, bool strict = false);
int utl_MultiByteToWideAlloc(const char* text, WCHAR** out, int* count, UINT codePage);
// Characters of a multibyte text, a lead byte and its trail counting as one.
// With capacity above 0 the text is also converted into `out` (which holds
// `capacity` + 1 characters) and terminated after at most that many characters.
int utl_MultiByteCharCount(UINT codePage, WCHAR* out, const char* text, int capacity);
// Byte length of the converted text + 1; size 0 only measures; -1 .. or a
// positive size without a buffer gives 0. Never writes past `size` bytes.
int utl_WideToMultiByteBuf(UINT codePage, LPCWSTR text, char* buffer, int size);
char* utl_WideToMultiByteNew(UINT codePage, LPCWSTR text);
WCHAR* utl_MultiByteToWideNew(UINT codePage, const char* text, int* count);
int utl_WideToUtf8Buf(LPCWSTR text, char* buffer, int size);
char* utl_WideToUtf8New(LPCWSTR text, int* size);
char* utl_AnsiToUtf8New(const char* text, int* size);
// True when `byte` starts a two-byte character in the code page (0 = ANSI).
bool utl_IsLeadByte(UINT codePage, std::uint8_t byte);

// --- user name ------------------------------------------------------------------------
// Pointer to the first non-blank character of the name in `buffer`, or null
// when the buffer received "UnknownUser". `capacity` is in characters.
WCHAR* utl_GetUserName(WCHAR* buffer, DWORD* capacity);

// --- units and numbers ----------------------------------------------------------------
std::int32_t utl_MmTenthsToInchHundredths(std::int32_t v);
std::int32_t utl_InchHundredthsToMmTenths(std::int32_t v);
int utl_SplitDecimal(bool tenthsOnly, std::uint16_t v, int* high, int* low);
std::int32_t utl_Base64EncodedSize(std::int32_t n);
// "0x"/"0X" and at least one hex digit, or a run of decimal digits; 32-bit, wrapping.
int utl_ParseNumber(LPCWSTR text, std::uint32_t* out);
// Caps print quality and vertical resolution for long papers.
int utl_LimitResolutionForPaperLength(void* devmode);

// --- strings and memory ---------------------------------------------------------------
void utl_AppendString(WCHAR* buffer, std::size_t capacity, LPCWSTR text);
// Characters before the NUL; a null text counts as 0.
inline std::size_t utl_WideLength(LPCWSTR text) { return static_cast<std::size_t>(lstrlenW(text)); }
std::size_t utl_WideLengthBounded(LPCWSTR text, std::size_t n);
std::size_t utl_AnsiLengthBounded(const char* text, std::size_t n);
// New NUL-terminated copies from std::malloc (the caller frees them with
// std::free): of a text (null for a null text) or of its first n characters.
// Null when memory runs out.
WCHAR* utl_DupWide(LPCWSTR text);
WCHAR* utl_DupWideChars(const WCHAR* text, std::size_t n);
// Equal code unit by code unit; a null text equals nothing.
bool utl_SameText(LPCWSTR a, LPCWSTR b);
// The same within a field of n characters that a malformed value may fill
// without a terminator: each text ends at its NUL or after n characters.
// ignoreCase compares with the system's upper-casing. False when one is null.
bool utl_SameTextBounded(LPCWSTR a, LPCWSTR b, std::size_t n, bool ignoreCase = false);
// Whether a list of NUL-separated texts, ended by an empty text, holds the
// text (compared without regard to case).
bool utl_ListHasText(const WCHAR* list, LPCWSTR text);
SIZE_T utl_GlobalBufferSize(const void* p);
void utl_GlobalFreeIfSet(void* p);
bool utl_IsFileOlderThan(LPCWSTR path, DWORD seconds);

// --- initialisation files --------------------------------------------------------------
// Read through the platform's profile functions (tarnplat/winprofile.h), so
// their rules hold: names without regard to case, blanks around names and
// values dropped, the first of equal sections counts, the size limit, the
// encodings. Each answer is complete, however long.
// A section's "key=value" lines or, with a null section, the file's section
// names: every text followed by its NUL, so that c_str() ends the list with
// an empty text. False (and an empty list) when the file cannot be read.
bool utl_ReadProfileList(LPCWSTR path, LPCWSTR section, std::u16string* list);
// Every value of the key in the section, in file order (a key may stand
// more than once), each without the matching quotes around it, as
// GetPrivateProfileStringW answers one value. False when the file cannot be read.
bool utl_ReadProfileValues(LPCWSTR path, LPCWSTR section, LPCWSTR key, std::vector<std::u16string>* values);

// --- public numbers of settings ----------------------------------------------------------
inline constexpr std::uint16_t kDevmodeVersion5002 = 0x5002;
int fid_PublicToInternalId(std::uint16_t number, std::uint16_t* id, std::uint16_t version);
int fid_InternalToPublicId(std::uint16_t id, std::uint16_t* number);

// --- pixels ----------------------------------------------------------------------------------
void adj_RgbToGray(const std::uint8_t* source, std::uint8_t* target, std::uint32_t width, std::uint32_t rows);

namespace tarncore::testing {
// Forgets the process-wide OS and locale answers so that a test can change
// the platform's settings and ask again.
void ResetProcessCaches();
}  // namespace tarncore::testing
