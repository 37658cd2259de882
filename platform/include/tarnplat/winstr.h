// String helpers: lstr*, CharUpper/CharLower, and wsprintf.
//
// wsprintfW/wsprintfA are the platform's own formatter with the Win32
// rules: flags '-', '#', '0'; width; precision; size prefixes 'l', 'h',
// 'I64' (and 'I32'); conversions c C d i u x X s S p %. In the W functions
// %s and %c are wide and %S/%C/%hs/%hc narrow (converted from the ANSI code
// page); in the A functions the reverse. %ls/%lc are always wide. No
// floating point, no '*'. The output is cut at 1024 characters including
// the terminating NUL; the result is the number of characters stored,
// not counting the NUL.
#pragma once

#include <cstdarg>

#include "tarnplat/wintypes.h"

#define WSPRINTF_MAX 1024

extern "C" {

int WINAPI lstrlenW(LPCWSTR lpString);  // NULL counts as 0
int WINAPI lstrlenA(LPCSTR lpString);
LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
// Copies at most iMaxLength - 1 characters and always terminates.
LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);
LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2);
// Word order as CompareStringW: letters first without case, then lower case
// before upper case. Negative, zero or positive.
int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);
int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);

// A pointer whose high bits are zero is one character (in its low word) and
// the converted character is answered the same way; otherwise the string is
// converted in place. Covers ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic.
LPWSTR WINAPI CharUpperW(LPWSTR lpsz);
LPWSTR WINAPI CharLowerW(LPWSTR lpsz);
DWORD WINAPI CharUpperBuffW(LPWSTR lpsz, DWORD cchLength);
DWORD WINAPI CharLowerBuffW(LPWSTR lpsz, DWORD cchLength);

int WINAPIV wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...);
int WINAPI wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist);
int WINAPIV wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...);
int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist);

}  // extern "C"
