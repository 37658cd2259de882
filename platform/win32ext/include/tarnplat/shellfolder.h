// Shell folders as Windows paths on the platform's mapped C: drive:
//   CSIDL_COMMON_DOCUMENTS  C:\Users\Public\Documents
//   CSIDL_COMMON_APPDATA    C:\ProgramData
//   CSIDL_PERSONAL          C:\Users\<user>\Documents
//   CSIDL_APPDATA           C:\Users\<user>\AppData\Roaming
//   CSIDL_LOCAL_APPDATA     C:\Users\<user>\AppData\Local
//   CSIDL_WINDOWS           C:\Windows
//   CSIDL_SYSTEM            C:\Windows\System32
//   CSIDL_PROGRAM_FILES     C:\Program Files
// (<user> is GetUserNameW's answer.) A folder that does not exist yet is
// created when CSIDL_FLAG_CREATE is given; without it the call fails with
// E_FAIL, unless CSIDL_FLAG_DONT_VERIFY asks for the path alone.
#pragma once

#include "tarnplat/winerror.h"
#include "tarnplat/wintypes.h"

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYDOCUMENTS CSIDL_PERSONAL
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_COMMON_DOCUMENTS 0x002e

#define CSIDL_FLAG_DONT_VERIFY 0x4000
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00

#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

// pszPath receives MAX_PATH characters at most. S_OK with the path;
// E_INVALIDARG for a folder id this platform does not know or a null buffer;
// E_FAIL when the folder does not exist (and was not to be created) or cannot
// be made. hToken must be null (the current user).
extern "C" HRESULT WINAPI SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath);
