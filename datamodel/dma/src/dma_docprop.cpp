// Document-property file (NDEV001, TMBINFO, DFAX001 blocks) and one-time file.
//
// The paths come from the job's settings. They are only ever opened as files
// through the platform's file API (Windows-style paths), never handed to a
// shell or run.

#include <cstring>
#include <initializer_list>
#include <limits>

#include "dma_common.h"

using namespace tarndm;
using namespace tarndm::detail;

namespace {

constexpr std::uint16_t kDocPropPathId = 0x0176;
constexpr std::uint16_t kOneTimePathId = 0x0177;
constexpr std::uint32_t kNdevHeaderSize = sizeof(DocPropDevHeader);
constexpr std::uint32_t kTmbHeaderSize = sizeof(DocPropTmbHeader);
constexpr std::uint32_t kFaxHeaderSize = sizeof(FaxAddressHeader);
constexpr std::uint32_t kFaxEntrySize = sizeof(FaxAddressEntry);
// The setting holds at most 258 bytes, which is 129 UTF-16 units. Path arrays are declared one
// unit longer, so a full field still leaves an element for the NUL.
constexpr std::size_t kPathUnits = 258 / 2;
// Tools may hand over files of any size the file API reports in 32 bits.
constexpr DWORD kNoSizeLimit = std::numeric_limits<DWORD>::max();

// Reads a path setting. False when it cannot be read or has no terminator.
bool ReadPath(const DmaContext* ctx, std::uint16_t fid, WCHAR (&path)[kPathUnits + 1]) {
  std::uint16_t type = 0, area = 0;
  std::int32_t size = 0;
  BYTE value[8] = {};
  // Only the result of this call matters. The type, size and value it returns are not used,
  // because the text itself is copied from the row that dma_LookupId finds next.
  if (dma_GetValue(fid, ctx->devmode, ctx->printerData, &type, &size, value, &area) != kDmaOk) return false;
  LookupResult row;
  if (dma_LookupId(fid, ctx->devmode, ctx->printerData, &row) != kDmaOk || row.type != kTypeString) return false;
  // The size is checked before the copy, because path has room for 129 units and a NUL and no
  // more.
  if (row.size > kPathUnits * 2) return false;
  bool terminated = false;
  CopyWideField(row.address, row.size, path, &terminated);
  return terminated;
}

// ReadFile may deliver fewer bytes than asked for, so the loop goes on until size reaches 0. Zero
// bytes read means the file ended early and counts as failure. A size of 0 succeeds without a
// read.
bool ReadAll(HANDLE file, BYTE* data, DWORD size) {
  while (size > 0) {
    DWORD got = 0;
    if (!ReadFile(file, data, size, &got, nullptr) || got == 0 || got > size) return false;
    data += got;
    size -= got;
  }
  return true;
}

// CREATE_ALWAYS empties a file that already exists, and share mode 0 keeps others from opening it
// while the handle is open.
HANDLE CreateForWriting(const WCHAR* path) {
  return CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// dma_WriteDocPropFile
LONG WriteDocPropFile(const WCHAR* path, const DmaBlocks* blocks) {
  FileHandle file(CreateForWriting(path));
  if (!file.ok()) return DMA_ERR_FILE_OPEN;
  // The blocks go out back to back in the order dma_SplitDocPropBlocks expects, with nothing
  // between them. Changing the order here means changing it there. A block without data or with
  // size 0 is skipped and leaves no trace in the file.
  for (const DmaBlock* b : {&blocks->ndev, &blocks->tmb, &blocks->fax}) {
    if (b->data == nullptr || b->size == 0) continue;
    if (!dma_WriteAll(file.get(), b->data, b->size)) return DMA_ERR_FILE_WRITE;
  }
  return DMA_OK;
}

}  // namespace

namespace tarndm {

bool dma_WriteAll(HANDLE file, const void* data, DWORD size) {
  const auto* p = static_cast<const BYTE*>(data);
  while (size > 0) {
    DWORD written = 0;
    // A write of 0 bytes is treated as failure, or the loop would never end. The test against size
    // keeps the subtraction below from wrapping.
    if (!WriteFile(file, p, size, &written, nullptr) || written == 0 || written > size) return false;
    p += written;
    size -= written;
  }
  return true;
}

// Both outputs are cleared first and set only on success. The buffer then belongs to the caller,
// who releases it with GlobalFree.
LONG dma_ReadWholeFile(LPCWSTR path, DWORD maxSize, BYTE** image, DWORD* size) {
  *image = nullptr;
  *size = 0;
  FileHandle file(
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) return DMA_ERR_FILE_OPEN;
  DWORD high = 0;
  const DWORD n = GetFileSize(file.get(), &high);
  // GetFileSize returns the low 32 bits, and a nonzero high part means 4 GiB or more.
  // INVALID_FILE_SIZE is the largest DWORD, so a file of exactly 4 GiB minus 1 byte is refused
  // too, even with kNoSizeLimit.
  if (n == INVALID_FILE_SIZE || high != 0 || n > maxSize) return DMA_ERR_FILE_READ;
  BYTE* buffer = AllocZeroed(n);
  if (buffer == nullptr || !ReadAll(file.get(), buffer, n)) {
    if (buffer != nullptr) GlobalFree(buffer);
    return DMA_ERR_FILE_READ;
  }
  *image = buffer;
  *size = n;
  return DMA_OK;
}

// Works in two passes: the headers are checked and measured first, and bytes are copied only once
// all three blocks are known to fit. On entry each block's size is its capacity; on DMA_OK or
// DMA_ERR_BUFFER it becomes the length found in the image. Format errors leave the blocks
// untouched.
LONG dma_SplitDocPropBlocks(const BYTE* image, std::uint64_t size, DmaBlocks* blocks) {
  if (blocks == nullptr || (image == nullptr && size != 0)) return DMA_ERR_FAILED;
  // Lengths are 64-bit so that a header's length field can never wrap the sum.
  std::uint64_t len[3] = {0, 0, 0};
  std::uint64_t pos = 0;
  // Fewer bytes than a header count as an absent block, not as an error, so an empty image yields
  // three lengths of 0. The same holds for the two later blocks.
  if (size >= kNdevHeaderSize) {
    if (!HasSignature(image, kSigNdev) || Load32(image + 16) != DMA_DOCPROP_VERSION) return DMA_ERR_FILE_FORMAT;
    len[0] = std::uint64_t{kNdevHeaderSize} + Load32(image + 20);
    if (size < len[0]) return DMA_ERR_FILE_FORMAT;
  }
  pos = len[0];
  // pos never exceeds size, because len[0] was checked against it, so this subtraction cannot
  // wrap.
  if (size - pos >= kTmbHeaderSize) {
    const BYTE* h = image + pos;
    if (!HasSignature(h, kSigTmb)) return DMA_ERR_FILE_FORMAT;
    len[1] = std::uint64_t{kTmbHeaderSize} + Load32(h + 16);
    if (size - pos < len[1]) return DMA_ERR_FILE_FORMAT;
  }
  pos += len[1];
  if (size - pos >= kFaxHeaderSize) {
    const BYTE* h = image + pos;
    if (!HasSignature(h, kSigFax)) return DMA_ERR_FILE_FORMAT;
    len[2] = std::uint64_t{kFaxHeaderSize} + std::uint64_t{kFaxEntrySize} * Load16(h + 16);
    if (size - pos < len[2]) return DMA_ERR_FILE_FORMAT;
  }
  DmaBlock* out[3] = {&blocks->ndev, &blocks->tmb, &blocks->fax};
  // The first two buffers must exist even when their blocks are absent. The fax buffer is needed
  // only when the image holds a fax block.
  const bool fits = blocks->ndev.data != nullptr && blocks->tmb.data != nullptr && blocks->ndev.size >= len[0] &&
                    blocks->tmb.size >= len[1] &&
                    (len[2] == 0 || (blocks->fax.data != nullptr && blocks->fax.size >= len[2]));
  // Every length is bounded by the image size, which the caller keeps below 4 GiB.
  if (!fits) {
    for (int i = 0; i < 3; ++i) out[i]->size = static_cast<DWORD>(len[i]);
    return DMA_ERR_BUFFER;
  }
  std::uint64_t at = 0;
  for (int i = 0; i < 3; ++i) {
    // A length of 0 skips the copy, since the fax buffer may be null in that case.
    if (len[i] != 0) std::memcpy(out[i]->data, image + at, static_cast<std::size_t>(len[i]));
    out[i]->size = static_cast<DWORD>(len[i]);
    at += len[i];
  }
  return DMA_OK;
}

}  // namespace tarndm

TARN_EXPORT LONG DMA_ExtractDocProp(DmaContext* ctx, DmaBlocks* blocks) {
  return Guarded([&]() -> LONG {
    if (ctx == nullptr || blocks == nullptr || blocks->ndev.data == nullptr || blocks->tmb.data == nullptr)
      return DMA_ERR_FAILED;
    WCHAR path[kPathUnits + 1];
    if (!ReadPath(ctx, kDocPropPathId, path)) return DMA_ERR_FAILED;
    if (path[0] == 0) return DMA_OK;  // no file wanted
    return WriteDocPropFile(path, blocks);
  });
}

// Reads the file back into the caller's blocks. Null buffers inside blocks are accepted here, and
// the split then answers DMA_ERR_BUFFER with the sizes needed, so a caller can ask first and
// allocate afterwards.
TARN_EXPORT LONG DMA_ReplaceDocProp(DmaContext* ctx, DmaBlocks* blocks) {
  return Guarded([&]() -> LONG {
    if (ctx == nullptr || blocks == nullptr) return DMA_ERR_FAILED;
    WCHAR path[kPathUnits + 1];
    if (!ReadPath(ctx, kDocPropPathId, path)) return DMA_ERR_FAILED;
    if (path[0] == 0) return DMA_OK;
    GlobalPtr<BYTE> image;
    DWORD size = 0;
    if (const LONG rc = dma_ReadWholeFile(path, kNoSizeLimit, image.out(), &size); rc != DMA_OK) return rc;
    return dma_SplitDocPropBlocks(image.get(), size, blocks);
  });
}

TARN_EXPORT LONG DMA_ExtractOneTime(DmaContext* ctx, DmaBlocks* blocks) {
  return Guarded([&]() -> LONG {
    if (ctx == nullptr || blocks == nullptr || blocks->fax.data == nullptr) return DMA_ERR_FAILED;
    WCHAR path[kPathUnits + 1];
    if (!ReadPath(ctx, kOneTimePathId, path)) return DMA_ERR_FAILED;
    if (path[0] == 0) return DMA_OK;
    FileHandle file(CreateForWriting(path));
    if (!file.ok()) return DMA_ERR_ONETIME_CREATE;
    // With a fax size of 0 nothing is written, but the file has already been created and stays
    // empty.
    if (blocks->fax.size != 0 && !dma_WriteAll(file.get(), blocks->fax.data, blocks->fax.size))
      return DMA_ERR_ONETIME_WRITE;
    return DMA_OK;
  });
}
