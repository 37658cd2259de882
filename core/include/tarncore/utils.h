// Small process services shared by the driver core and both deliverables:
// operating-system and locale answers (cached once per process under the
// deliverable's lock slots), code-page conversions, the logon user name,
// unit conversions, number parsing, bounded strings and the public numbers
// of settings.
#pragma once

#include <cstddef>
#include <cstdint>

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
int utl_WideToMultiByteAlloc(LPCWSTR text, char** out, int* length, UINT codePage);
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
std::size_t utl_WideLengthBounded(LPCWSTR text, std::size_t n);
std::size_t utl_AnsiLengthBounded(const char* text, std::size_t n);
SIZE_T utl_GlobalBufferSize(const void* p);
void utl_GlobalFreeIfSet(void* p);
bool utl_IsFileOlderThan(LPCWSTR path, DWORD seconds);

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
