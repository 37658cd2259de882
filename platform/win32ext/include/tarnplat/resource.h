// Resources of modules and resource files: FindResourceW/ExW, LoadResource,
// LockResource, SizeofResource and LoadStringW/A.
//
// Resources are kept in the standard compiled resource format (.res). A
// program or library carries its own compiled resources, embedded at build
// time (tarn_add_resources in cmake/TarnHelpers.cmake) and found from its
// module handle; a resource file loaded with LoadLibraryExW as a data file
// is read directly. Tests may also register an image under any handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tarnplat/winerror.h"
#include "tarnplat/wintypes.h"

// An integer resource id travels in the low word of a name pointer.
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEW

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONTDIR MAKEINTRESOURCEW(7)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#define RT_DLGINCLUDE MAKEINTRESOURCEW(17)
#define RT_PLUGPLAY MAKEINTRESOURCEW(19)
#define RT_VXD MAKEINTRESOURCEW(20)
#define RT_ANICURSOR MAKEINTRESOURCEW(21)
#define RT_ANIICON MAKEINTRESOURCEW(22)
#define RT_HTML MAKEINTRESOURCEW(23)
#define RT_MANIFEST MAKEINTRESOURCEW(24)

#ifndef MAKELANGID
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define PRIMARYLANGID(lgid) ((WORD)(lgid) & 0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)
#endif
#ifndef LANG_NEUTRAL
#define LANG_NEUTRAL 0x00
#define LANG_INVARIANT 0x7f
#define LANG_ARABIC 0x01
#define LANG_CHINESE 0x04
#define LANG_CZECH 0x05
#define LANG_DANISH 0x06
#define LANG_GERMAN 0x07
#define LANG_GREEK 0x08
#define LANG_ENGLISH 0x09
#define LANG_SPANISH 0x0a
#define LANG_FINNISH 0x0b
#define LANG_FRENCH 0x0c
#define LANG_HEBREW 0x0d
#define LANG_HUNGARIAN 0x0e
#define LANG_ITALIAN 0x10
#define LANG_JAPANESE 0x11
#define LANG_KOREAN 0x12
#define LANG_DUTCH 0x13
#define LANG_NORWEGIAN 0x14
#define LANG_POLISH 0x15
#define LANG_PORTUGUESE 0x16
#define LANG_RUSSIAN 0x19
#define LANG_SWEDISH 0x1d
#define LANG_TURKISH 0x1f
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SUBLANG_ENGLISH_US 0x01
#define SUBLANG_ENGLISH_UK 0x02
#endif

// FindResourceW takes (name, type); FindResourceExW takes (type, name, language).
// A name or type is an integer id (MAKEINTRESOURCEW), "#123" for the same id, or a
// string compared without regard to case. A null module means the main program.
// Failures return null and set the last error (ERROR_RESOURCE_*_NOT_FOUND,
// ERROR_INVALID_HANDLE for a module without resources).
extern "C" {
HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);
HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID WINAPI LockResource(HGLOBAL hResData);
DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
BOOL WINAPI FreeResource(HGLOBAL hResData);

// Copies string `uID` into `lpBuffer` (at most cchBufferMax - 1 characters, always
// NUL-terminated) and returns the number of characters copied; 0 when the string
// is missing or empty. With cchBufferMax 0, *(LPCWSTR*)lpBuffer receives a
// read-only pointer to the string (not NUL-terminated) and the result is its length.
int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
// The same in the ANSI code page: bytes copied, without the NUL.
int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
}  // extern "C"

namespace tarnplat {

// One resource of a compiled resource file.
struct ResourceEntry {
  // A type or name: an ordinal (is_id) or an upper-cased string.
  struct Key {
    bool is_id = true;
    WORD id = 0;
    std::u16string name;
  };
  Key type;
  Key name;
  WORD language = 0;
  WORD memory_flags = 0;
  DWORD data_version = 0;
  DWORD version = 0;
  DWORD characteristics = 0;
  const BYTE* data = nullptr;  // into the bytes given to ParseResFile
  DWORD size = 0;
};

// Reads the entries of a compiled .res image. Gives false (and no entries) for
// anything that is not a well-formed .res image; the leading empty entry that
// every .res file starts with is skipped.
bool ParseResFile(const void* data, std::size_t size, std::vector<ResourceEntry>* out);

// Makes `data` (a .res image that stays valid and unchanged until unregistered)
// the resources of module `module`. Replaces earlier resources of that module.
BOOL RegisterModuleResources(HMODULE module, const void* data, std::size_t size);
void UnregisterModuleResources(HMODULE module);

}  // namespace tarnplat
