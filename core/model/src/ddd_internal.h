// Bounds-checked readers shared by the model file reader and the record
// parser. Every function answers 1 when the read would pass the end of the
// file's data or the file is not loaded.
#pragma once

#include "tarnmodel/ddd_file.h"

namespace tarnmodel::detail {

bool Usable(const DddFile* f);
WORD ReadBytes(DddFile* f, void* dst, DWORD n);
WORD Skip(DddFile* f, DWORD n);
WORD ReadU8(DddFile* f, BYTE* v);
WORD ReadU16(DddFile* f, WORD* v);
WORD ReadU32(DddFile* f, DWORD* v);
WORD SetCursor(DddFile* f, DWORD at);
// New UTF-16 string from ANSI bytes that end at a NUL or after maxLength.
WCHAR* AnsiToNewString(const BYTE* bytes, DWORD maxLength);
WORD DecodeDisplayText(DddFile* file, DWORD* count, WCHAR** text, bool allowReferences);
// The record at `p` when `p` is a record alive in this process, else null.
DddRecord* LiveRecord(const void* p);

}  // namespace tarnmodel::detail
