// Locale, user-interface language, operating-system version and logon user
// name answers.
//
// The answers come from platform settings so that tests can choose them:
// defaults are English (United States) 0x0409 for the user and system locale
// and the UI language, and Windows 10.0 build 19045 (NT, workstation). The
// environment variables TARN_USER_LCID, TARN_SYSTEM_LCID, TARN_UI_LANGUAGE
// (hexadecimal with 0x, or decimal), and in a build with the tests the test
// switches TARN_OS_VERSION ("major.minor.build") and TARN_USER_NAME replace
// the defaults; the functions in namespace
// tarnplat below replace them at run time. The ANSI code page is the base
// platform's setting (GetACP).
#pragma once

#include <string>
#include <string_view>

#include "tarnplat/winerror.h"
#include "tarnplat/winnls.h"
#include "tarnplat/wintypes.h"

typedef DWORD LCTYPE;
typedef ULONGLONG DWORDLONG;

#ifndef MAKELCID
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))
#define SORT_DEFAULT 0x0
#endif

#define LOCALE_NEUTRAL 0x0000
#ifndef LOCALE_INVARIANT
#define LOCALE_INVARIANT 0x007F
#endif
#ifndef LOCALE_USER_DEFAULT
#define LOCALE_USER_DEFAULT 0x0400
#endif
#ifndef LOCALE_SYSTEM_DEFAULT
#define LOCALE_SYSTEM_DEFAULT 0x0800
#endif
#define LOCALE_CUSTOM_DEFAULT 0x0c00
#define LOCALE_CUSTOM_UNSPECIFIED 0x1000
#define LOCALE_CUSTOM_UI_DEFAULT 0x1400

// Flags combined with an LCTYPE.
#define LOCALE_NOUSEROVERRIDE 0x80000000
#define LOCALE_USE_CP_ACP 0x40000000
#define LOCALE_RETURN_NUMBER 0x20000000

// LCTYPE values.
#define LOCALE_ILANGUAGE 0x00000001
#define LOCALE_SLANGUAGE 0x00000002
#define LOCALE_SABBREVLANGNAME 0x00000003
#define LOCALE_SNATIVELANGNAME 0x00000004
#define LOCALE_ICOUNTRY 0x00000005
#define LOCALE_SCOUNTRY 0x00000006
#define LOCALE_SABBREVCTRYNAME 0x00000007
#define LOCALE_SNATIVECTRYNAME 0x00000008
#define LOCALE_IDEFAULTLANGUAGE 0x00000009
#define LOCALE_IDEFAULTCOUNTRY 0x0000000A
#define LOCALE_IDEFAULTCODEPAGE 0x0000000B
#define LOCALE_SLIST 0x0000000C
#define LOCALE_IMEASURE 0x0000000D
#define LOCALE_SDECIMAL 0x0000000E
#define LOCALE_STHOUSAND 0x0000000F
#define LOCALE_SGROUPING 0x00000010
#define LOCALE_IDIGITS 0x00000011
#define LOCALE_ILZERO 0x00000012
#define LOCALE_SNATIVEDIGITS 0x00000013
#define LOCALE_SCURRENCY 0x00000014
#define LOCALE_SINTLSYMBOL 0x00000015
#define LOCALE_SMONDECIMALSEP 0x00000016
#define LOCALE_SMONTHOUSANDSEP 0x00000017
#define LOCALE_SMONGROUPING 0x00000018
#define LOCALE_ICURRDIGITS 0x00000019
#define LOCALE_ICURRENCY 0x0000001B
#define LOCALE_INEGCURR 0x0000001C
#define LOCALE_SDATE 0x0000001D
#define LOCALE_STIME 0x0000001E
#define LOCALE_SSHORTDATE 0x0000001F
#define LOCALE_SLONGDATE 0x00000020
#define LOCALE_IDATE 0x00000021
#define LOCALE_ITIME 0x00000023
#define LOCALE_S1159 0x00000028
#define LOCALE_S2359 0x00000029
#define LOCALE_SISO639LANGNAME 0x00000059
#define LOCALE_SISO3166CTRYNAME 0x0000005A
#define LOCALE_SNAME 0x0000005C
#define LOCALE_SENGLISHLANGUAGENAME 0x00001001
#define LOCALE_SENGLANGUAGE LOCALE_SENGLISHLANGUAGENAME
#define LOCALE_SENGLISHCOUNTRYNAME 0x00001002
#define LOCALE_SENGCOUNTRY LOCALE_SENGLISHCOUNTRYNAME
#define LOCALE_STIMEFORMAT 0x00001003
#define LOCALE_IDEFAULTANSICODEPAGE 0x00001004
#define LOCALE_IPAPERSIZE 0x0000100A

#define LCID_INSTALLED 0x00000001
#define LCID_SUPPORTED 0x00000002

// Copies the answer (NUL included) and returns its length in characters with
// the NUL; cchData 0 only measures. With LOCALE_RETURN_NUMBER a numeric answer is
// stored as a DWORD in the buffer (cchData at least 2). Failures return 0 with
// ERROR_INVALID_PARAMETER (unknown locale), ERROR_INVALID_FLAGS (unknown type or
// a number asked of a text answer) or ERROR_INSUFFICIENT_BUFFER.
extern "C" {
int WINAPI GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData);
int WINAPI GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData);
LCID WINAPI GetUserDefaultLCID();
LCID WINAPI GetSystemDefaultLCID();
LCID WINAPI GetThreadLocale();
LANGID WINAPI GetUserDefaultLangID();
LANGID WINAPI GetSystemDefaultLangID();
LANGID WINAPI GetUserDefaultUILanguage();
LANGID WINAPI GetSystemDefaultUILanguage();
BOOL WINAPI IsValidLocale(LCID Locale, DWORD dwFlags);
}  // extern "C"

// --- operating-system version -------------------------------------------
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

#define VER_NT_WORKSTATION 0x0000001
#define VER_NT_DOMAIN_CONTROLLER 0x0000002
#define VER_NT_SERVER 0x0000003

// VerifyVersionInfoW type mask.
#define VER_MINORVERSION 0x0000001
#define VER_MAJORVERSION 0x0000002
#define VER_BUILDNUMBER 0x0000004
#define VER_PLATFORMID 0x0000008
#define VER_SERVICEPACKMINOR 0x0000010
#define VER_SERVICEPACKMAJOR 0x0000020
#define VER_SUITENAME 0x0000040
#define VER_PRODUCT_TYPE 0x0000080

// Conditions.
#define VER_EQUAL 1
#define VER_GREATER 2
#define VER_GREATER_EQUAL 3
#define VER_LESS 4
#define VER_LESS_EQUAL 5
#define VER_AND 6
#define VER_OR 7

#define VER_SET_CONDITION(mask, type, cond) ((mask) = VerSetConditionMask((mask), (type), (cond)))

#ifndef ERROR_BAD_ARGUMENTS
#define ERROR_BAD_ARGUMENTS 160L
#endif
#ifndef ERROR_OLD_WIN_VERSION
#define ERROR_OLD_WIN_VERSION 1150L
#endif

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
typedef OSVERSIONINFOW* LPOSVERSIONINFOW;
typedef OSVERSIONINFOW* POSVERSIONINFOW;

struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
typedef OSVERSIONINFOEXW* LPOSVERSIONINFOEXW;
typedef OSVERSIONINFOEXW* POSVERSIONINFOEXW;

static_assert(sizeof(OSVERSIONINFOW) == 276, "OSVERSIONINFOW layout");
static_assert(sizeof(OSVERSIONINFOEXW) == 284, "OSVERSIONINFOEXW layout");

// dwOSVersionInfoSize must be the size of one of the two records, else FALSE
// with ERROR_INSUFFICIENT_BUFFER.
extern "C" {
BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);
// Low byte major, next byte minor, high word build number (NT: top bit clear).
DWORD WINAPI GetVersion();
ULONGLONG WINAPI VerSetConditionMask(ULONGLONG ConditionMask, DWORD TypeMask, BYTE Condition);
// TRUE when the running system meets every condition; FALSE with
// ERROR_OLD_WIN_VERSION when it does not, ERROR_BAD_ARGUMENTS for an empty mask.
BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW lpVersionInformation, DWORD dwTypeMask,
                               DWORDLONG dwlConditionMask);

// --- logon user name ------------------------------------------------------
#define UNLEN 256

// *pcbBuffer is the buffer's size in characters; on success it becomes the
// length copied including the NUL; when the buffer is too small, FALSE with
// ERROR_INSUFFICIENT_BUFFER and *pcbBuffer the size needed.
BOOL WINAPI GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer);
}  // extern "C"

namespace tarnplat {

struct OsVersionSetting {
  DWORD major = 10;
  DWORD minor = 0;
  DWORD build = 19045;
  DWORD platform_id = VER_PLATFORM_WIN32_NT;
  WORD service_pack_major = 0;
  WORD service_pack_minor = 0;
  WORD suite_mask = 0x0100;  // single user
  BYTE product_type = VER_NT_WORKSTATION;
  std::u16string csd_version;  // service-pack text, empty on current systems
};

// Run-time settings; each replaces the default (or environment) value until
// ResetLocaleAndOsSettings. Unknown locales are accepted: GetLocaleInfoW then
// fails for them, the way it does for a locale that is not installed.
void SetUserLcid(LCID lcid);
void SetSystemLcid(LCID lcid);
void SetUiLanguage(LANGID language);
void SetOsVersion(const OsVersionSetting& version);
OsVersionSetting GetOsVersionSetting();
// The logon name GetUserNameW answers; an empty name makes GetUserNameW fail.
void SetUserName(std::u16string_view name);
// Replaces one answer of GetLocaleInfoW for one locale (a real LCID, not
// LOCALE_USER_DEFAULT), as a user's regional settings would.
void SetLocaleOverride(LCID lcid, LCTYPE type, std::u16string_view value);
// Back to the environment and the defaults; drops every override.
void ResetLocaleAndOsSettings();

}  // namespace tarnplat
