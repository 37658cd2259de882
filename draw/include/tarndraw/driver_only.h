// The members of the shared library that only the graphics driver's build
// has: model-record fields the driver reads directly, text and memory
// helpers, the device part of a DEVMODE and the document-monitor release
// without execution. Everything else of the shared library is the core's.
#pragma once

#include <cstdint>

#include "tarnmodel/ddd_records.h"
#include "tarnplat/windows.h"

// --- model records (0 ok, 1 wrong record, missing output or too old a file) ------
// The 16-bit value of a source-list record (kind 5), the one after its point-pair ID.
WORD ddd_GetListRecordValue(const DddRecord* record, WORD* out);
// The byte field of a list record (kind 5 or 6); files from format 512 on only
// (the process-wide format number of the open model).
WORD ddd_GetListRecordByte(const DddRecord* record, BYTE* out);
// The first plain 16-bit field of a paper record (kind 10); 0 for other records.
WORD ddd_GetPaperValue(const DddRecord* record);
// The byte and the two points of a paper record's fourth point pair; files
// from format 512 on only.
WORD ddd_GetPaperFourthPair(const DddRecord* record, BYTE* byte, DddPoint* second, DddPoint* first);
// The size in bytes of a font record's (kind 11) data block, whether or not
// the block was loaded; 0 for other records.
DWORD txt_FontRecordSize(const DddRecord* record);

// --- process ------------------------------------------------------------------------
// The driver never probes for the COM component: it always reports it absent
// (*present 0) and answers 1; 0 for a missing argument.
int utl_CheckComComponentNone(DddFile* model, int* present);

// --- memory and texts ---------------------------------------------------------------
// A new zero-filled block of `newSize` bytes (GlobalAlloc) holding the first
// min(oldSize, newSize) bytes of `block`, which is freed. Null, with `block`
// kept, when memory runs out.
void* utl_ReallocGlobal(void* block, SIZE_T oldSize, SIZE_T newSize);
// Copies at most n - 1 characters, always terminates and zero-fills the
// rest of the n characters. Nothing for n <= 0; a null source copies as empty.
WCHAR* utl_CopyWideBounded(WCHAR* destination, LPCWSTR source, int n);
// MultiByteToWideChar with the ANSI code page, sizes in bytes: `length` bytes
// of `text` (-1: with its terminator) into `destination` of `size` bytes
// (0: only measures). *written receives the bytes written (or needed); the
// answer is 1 on success, 0 otherwise (*written 0).
int utl_AnsiToWideBytes(WCHAR* destination, int size, int* written, const char* text, int length);
// The ANSI text as wide characters: the whole text and its terminator when
// n <= 0, else at most n characters of which the last is always 0. The
// answer is the number of characters written, terminator included.
int txt_AnsiToWideN(WCHAR* destination, const char* text, int n);

// --- DEVMODE ------------------------------------------------------------------------
// Copies the device part (4292 bytes from byte 1604) of one DriverDevmode
// into another; false (nothing copied) for a missing one.
bool dm_CopyDevicePart(void* destination, const void* source);

// --- document monitor ---------------------------------------------------------------
// Releases a registered job without executing it: 6 (kOvmMissingArgument)
// without a handle, 1 (kOvmOk) released, 3 (kOvmClientFailed) otherwise.
int ovm_ReleaseOnly(HANDLE job);
