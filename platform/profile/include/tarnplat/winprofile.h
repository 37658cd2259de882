// Initialisation files (*.ini) with the Win32 rules.
//
// - Section and key names compare without regard to case; blanks around
//   names and values are ignored; a value written between matching quotes
//   ("..." or '...') is answered without them; lines whose first non-blank
//   character is ';' are comments; lines before the first section are
//   ignored; the first of several equal sections or keys counts.
// - Files are ANSI text in the platform's code page, or UTF-16 (either byte
//   order) or UTF-8 with a byte-order mark; writing keeps the file's
//   encoding and creates new files as ANSI.
// - File names are Windows-style; a bare name (no drive, no folder) lives
//   in the Windows folder C:\Windows.
// - Buffer sizes count characters. A value cut to fit answers nSize - 1; a
//   cut list (all sections, all keys, a section's lines) answers nSize - 2
//   and still ends with two NULs.
// - Writing refuses names and values that would change the file's structure
//   (a line break anywhere, '=' in a key, ']' in a section name, a key that
//   starts with ';' or '['): ERROR_INVALID_PARAMETER.
// - A file larger than TARN_PROFILE_MAX_BYTES is neither read (the answers
//   are those of a missing file, the last error ERROR_FILE_TOO_LARGE) nor
//   written (ERROR_FILE_TOO_LARGE, the file unchanged): initialisation files
//   are small, and no caller may be made to pull a huge file into memory.
//   A file that is there but cannot be read is not written either, so a
//   write never replaces what it could not read.
// - A list answer (sections, keys, a section's lines) has at most one
//   character per byte of the file plus its two ends, so a buffer of
//   TARN_PROFILE_MAX_BYTES + 2 characters always holds it whole.
#pragma once

#include <memory>
#include <string>

#include "tarnplat/wintypes.h"

#define TARN_PROFILE_MAX_BYTES (16u * 1024u * 1024u)

extern "C" {

// lpAppName NULL: every section name; lpKeyName NULL: every key of the
// section; each list is NUL-separated and ends with an extra NUL. A missing
// key answers lpDefault (NULL counts as ""), without its trailing blanks.
DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                      LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                                      DWORD nSize, LPCSTR lpFileName);
// The value read as a decimal number (optional sign, leading digits; "0x"
// hexadecimal too); nDefault when the key is missing or empty; 0 when the
// value does not start with a number.
UINT WINAPI GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName);
UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
// Every line of the section ("key=value" with blanks around both removed;
// comment lines left out), NUL-separated, ended by an extra NUL.
DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                       LPCWSTR lpFileName);
DWORD WINAPI GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
DWORD WINAPI GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName);
DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName);
// Sets a key (creating the file and the section when needed), deletes a
// key (lpString NULL) or a whole section (lpKeyName NULL). The file is
// replaced as a whole, so a reader never sees it half written.
BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName);
BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);

}  // extern "C"

// An initialisation file made in memory, for a writer that puts the whole
// file in its place itself and so has no file of its own anywhere while it
// is made: Write takes and answers what WritePrivateProfileStringW takes
// and answers for a file that began empty (the same refusals, the same
// replacing of a key and deleting), and Bytes() are the bytes that file
// would then hold (ANSI, as a new file is, its lines ended by CR LF).
class TarnProfileText {
 public:
  TarnProfileText();
  ~TarnProfileText();
  TarnProfileText(const TarnProfileText&) = delete;
  TarnProfileText& operator=(const TarnProfileText&) = delete;

  BOOL Write(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString);
  std::string Bytes() const;

 private:
  struct Lines;
  std::unique_ptr<Lines> lines_;
};
