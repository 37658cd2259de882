/*
 * Splits a byte buffer into numbered printer-data values and puts it together again. The calls
 * that take a kind look up their names in one table, while the chunked-value calls take names from
 * the caller; both pairs end in WriteChunks and ReadChunks. The stored size value governs
 * everything: it tells how many chunks to read or delete and how long each must be. No state is
 * kept between calls.
 */
#include "tarnstore/pd_blob.h"

#include <cstring>
#include <iterator>

#include "tarnplat/winspool.h"

namespace tarnstore {

namespace {

struct BlobNames {
  const WCHAR* base;
  const WCHAR* size;
};

// Indexed directly by BlobKind, so the rows must stay in the order of the enum's values, and a new
// kind needs a row at the matching place.
constexpr BlobNames kBlobNames[] = {
    {u"FontSubTable", u"FontSubTableSize"},
    {u"SysTTFontList", u"SysTTFontListSize"},
    {u"PrinterData", u"PrinterDataSize"},
    {u"UserSettingInfo", u"UserSettingInfoSize"},
    {u"PaperMarginArray", u"PaperMarginArraySize"},
};

const BlobNames* NamesOf(int kind) {
  if (kind < 0 || kind >= static_cast<int>(std::size(kBlobNames))) return nullptr;
  return &kBlobNames[kind];
}

// "<base><n>" in decimal, without leading zeros.
void ChunkName(LPCWSTR base, DWORD n, WCHAR* out, int capacity) {
  StringCchPrintfW(out, static_cast<size_t>(capacity), u"%s%u", base, static_cast<unsigned>(n));
}

constexpr int kNameCapacity = 300;

// The stored size: true when the size value reads as 4 bytes.
bool ReadStoredSize(HANDLE printer, LPCWSTR sizeName, DWORD* stored) {
  DWORD type = 0, needed = 0, value = 0;
  const DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(sizeName), &type, reinterpret_cast<LPBYTE>(&value),
                                   sizeof value, &needed);
  if (rc != ERROR_SUCCESS || needed != sizeof value) return false;
  *stored = value;
  return true;
}

// All arguments and the chunk limit are checked before the first write, so a refused call leaves
// the stored data as it was. The limit is 99 * 768 = 76032 bytes.
int WriteChunks(HANDLE printer, const void* data, DWORD size, LPCWSTR base, LPCWSTR sizeName) {
  if (!printer || !data || size == 0 || !base || !sizeName) return 0;
  const DWORD chunks = BlobChunkCount(size);
  if (chunks > kBlobMaxChunks) return 0;
  DWORD value = size;
  // The size value goes first and is not undone when a chunk fails later. A reader then fails at
  // the first chunk that is missing or has another length.
  if (SetPrinterDataW(printer, const_cast<LPWSTR>(sizeName), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                      sizeof value) != ERROR_SUCCESS)
    return 0;
  const auto* bytes = static_cast<const BYTE*>(data);
  WCHAR name[kNameCapacity];
  for (DWORD i = 1, at = 0; i <= chunks; ++i) {
    // For 2000 bytes the three chunks take 768, 768 and 464 bytes; at then equals size as the loop
    // ends.
    const DWORD n = size - at < kBlobChunkSize ? size - at : kBlobChunkSize;
    ChunkName(base, i, name, kNameCapacity);
    if (SetPrinterDataW(printer, name, REG_BINARY, const_cast<LPBYTE>(bytes + at), n) != ERROR_SUCCESS) return 0;
    at += n;
  }
  return 1;
}

// Serves both as size query (no buffer) and as read, so both judge the size value by the same
// rules. On entry with a buffer, *size is its capacity.
int ReadChunks(HANDLE printer, LPCWSTR base, LPCWSTR sizeName, void* buffer, DWORD* size) {
  if (!printer || !size || !base || !sizeName) return 0;
  DWORD stored = 0;
  const bool exists = ReadStoredSize(printer, sizeName, &stored);
  if (!buffer) {
    *size = exists ? stored : 0;
    return exists && stored != 0 ? 1 : 0;
  }
  // These checks come before any chunk is read: they keep the loop within the caller's buffer and
  // the chunk number at 99 or less.
  if (!exists || stored == 0 || *size < stored || BlobChunkCount(stored) > kBlobMaxChunks) {
    *size = 0;
    return 0;
  }
  auto* bytes = static_cast<BYTE*>(buffer);
  WCHAR name[kNameCapacity];
  DWORD at = 0;
  for (DWORD i = 1; at < stored; ++i) {
    // n is both the room offered to the call and the exact length the chunk must have, so a longer
    // chunk fails as well as a shorter one.
    const DWORD n = stored - at < kBlobChunkSize ? stored - at : kBlobChunkSize;
    ChunkName(base, i, name, kNameCapacity);
    DWORD type = 0, needed = 0;
    // A chunk of another length than the size value promises means the blob
    // was left half-written: it is refused, never handed out in part.
    if (GetPrinterDataW(printer, name, &type, bytes + at, n, &needed) != ERROR_SUCCESS || needed != n) {
      *size = at;
      return 0;
    }
    at += n;
  }
  *size = at;
  return 1;
}

}  // namespace

const WCHAR* BlobBaseName(int kind) {
  const BlobNames* names = NamesOf(kind);
  return names ? names->base : nullptr;
}

}  // namespace tarnstore

using namespace tarnstore;

int pd_WriteBlob(HANDLE printer, const void* data, DWORD size, int kind) {
  const BlobNames* names = NamesOf(kind);
  return names ? WriteChunks(printer, data, size, names->base, names->size) : 0;
}

// An unknown kind also sets *size to 0, so a caller never takes its own capacity for a byte count.
int pd_ReadBlob(HANDLE printer, int kind, void* buffer, DWORD* size) {
  const BlobNames* names = NamesOf(kind);
  if (!names) {
    if (size) *size = 0;
    return 0;
  }
  return ReadChunks(printer, names->base, names->size, buffer, size);
}

int pd_DeleteBlob(HANDLE printer, int kind) {
  const BlobNames* names = NamesOf(kind);
  if (!printer || !names) return 0;
  DWORD stored = 0;
  // Without a readable size value there is no chunk count to work from, and the call counts as
  // done.
  if (!ReadStoredSize(printer, names->size, &stored)) return 1;
  const DWORD chunks = BlobChunkCount(stored);
  if (stored == 0 || chunks > kBlobMaxChunks) return 0;
  WCHAR name[kNameCapacity];
  // The size value is deleted after the chunks because it is the record of how many there are.
  for (DWORD i = 1; i <= chunks; ++i) {
    ChunkName(names->base, i, name, kNameCapacity);
    if (DeletePrinterDataW(printer, name) != ERROR_SUCCESS) return 0;
  }
  return DeletePrinterDataW(printer, const_cast<LPWSTR>(names->size)) == ERROR_SUCCESS ? 1 : 0;
}

int pd_WriteChunkedValue(HANDLE printer, const void* data, DWORD size, LPCWSTR baseName, LPCWSTR sizeName) {
  return WriteChunks(printer, data, size, baseName, sizeName);
}

int pd_ReadChunkedValue(HANDLE printer, void** newBuffer, DWORD* size, LPCWSTR baseName, LPCWSTR sizeName) {
  if (!newBuffer || !size) return 0;
  *newBuffer = nullptr;
  DWORD stored = 0;
  // The size value is outside input: a size larger than the most chunks a
  // value may have can hold is refused before anything is allocated.
  if (!ReadChunks(printer, baseName, sizeName, nullptr, &stored) || BlobChunkCount(stored) > kBlobMaxChunks) {
    *size = 0;
    return 0;
  }
  // Exactly the stored size is allocated. The buffer passes to the caller on success and is freed
  // here when the read fails.
  void* buffer = GlobalAlloc(GPTR, stored);
  if (!buffer) {
    *size = 0;
    return 0;
  }
  // ReadChunks reads the size value again. If it has grown since the query, this capacity makes
  // the read fail instead of running past the buffer; if it has shrunk, got returns the smaller
  // count.
  DWORD got = stored;
  if (!ReadChunks(printer, baseName, sizeName, buffer, &got)) {
    GlobalFree(buffer);
    *size = 0;
    return 0;
  }
  *newBuffer = buffer;
  *size = got;
  return 1;
}
