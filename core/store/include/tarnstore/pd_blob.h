// Large printer-data values: a size value plus numbered chunks.
//
// A blob named N is "N" + "Size" (REG_DWORD, the total byte count S) and the
// chunks "N1" .. "Nk" (REG_BINARY), each 768 bytes except the last, which
// holds the rest; k = (S + 767) / 768, at most 99. The user-interface plug-in
// writes blobs; the graphics driver reads them with the same code.
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"

namespace tarnstore {

inline constexpr DWORD kBlobChunkSize = 768;
inline constexpr DWORD kBlobMaxChunks = 99;
inline constexpr DWORD kBlobMaxSize = kBlobChunkSize * kBlobMaxChunks;

// The blobs of the generic operations.
enum BlobKind : int {
  kBlobFontSubTable = 0,
  kBlobSysTTFontList = 1,  // only read (by the graphics driver's font code)
  kBlobPrinterData = 2,
  kBlobUserSettingInfo = 3,
  kBlobPaperMarginArray = 4,
};

// Number of chunks a blob of `size` bytes takes.
constexpr DWORD BlobChunkCount(DWORD size) { return size / kBlobChunkSize + (size % kBlobChunkSize ? 1 : 0); }

// Base name of a blob kind, or null outside 0-4.
const WCHAR* BlobBaseName(int kind);

}  // namespace tarnstore

// 1 written; 0 for no printer or data, size 0, a kind outside 0-4, more than
// 99 chunks (nothing is written) or a failing write (what was written stays).
int pd_WriteBlob(HANDLE printer, const void* data, DWORD size, int kind);

// Without a buffer: 1 with *size := the stored size when it exists and is not
// 0, else 0 (*size := the stored value or 0). With a buffer: 0 with *size := 0
// when *size is below the stored size or the blob would need more than 99
// chunks; otherwise 1 with *size := the bytes read, or 0 with *size := the
// bytes read so far when a chunk is missing or not of its expected length.
int pd_ReadBlob(HANDLE printer, int kind, void* buffer, DWORD* size);

// 1 when there is nothing to delete or when every chunk and then the size
// value were deleted; 0 for a stored size of 0, more than 99 chunks or a chunk
// that cannot be deleted (the rest stays).
int pd_DeleteBlob(HANDLE printer, int kind);

// The same convention for any base name and size-value name.
int pd_WriteChunkedValue(HANDLE printer, const void* data, DWORD size, LPCWSTR baseName, LPCWSTR sizeName);
// 1 with a new buffer (GlobalFree) of *size bytes; 0 with *newBuffer null and
// *size 0 when the value is absent, empty or unreadable.
int pd_ReadChunkedValue(HANDLE printer, void** newBuffer, DWORD* size, LPCWSTR baseName, LPCWSTR sizeName);
