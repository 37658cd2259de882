// Building blocks of the DMA API, shared by its sources and its tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tarndm/dma_api.h"
#include "tarnplat/winbase.h"

namespace tarndm {

// --- public numbers -------------------------------------------------------

struct DmaIdPair {
  std::uint16_t dmaId;  // 0 ends a list
  std::uint16_t fid;
};

// One range of public numbers and its pair list; a row with a null list ends
// the table.
struct DmaIdRange {
  const DmaIdPair* pairs;
  std::uint16_t first;
  std::uint16_t last;
};

// The map in search order (15 ranges, 1123 pairs).
const DmaIdRange* dma_IdMapRanges();

// Function ID of a public number, 0 when it has none.
std::uint16_t dma_PublicToInternalId(std::uint16_t dmaId);
// Public number of a function ID, 0 when it has none; the ordinary number
// wins over a write-only alias.
std::uint16_t dma_InternalToPublicId(std::uint16_t fid);

bool dma_IsWriteOnlyId(std::uint16_t dmaId);
// Longest text a write-only number takes, in ANSI bytes with the NUL, as
// published to tools (0 for other numbers).
std::uint32_t dma_WriteOnlyMaxLength(std::uint16_t dmaId);
// The longest text (ANSI bytes with the NUL) whose scrambled form still fits
// a wide field of `fieldBytes` bytes.
std::uint32_t dma_ScrambledCapacity(std::uint32_t fieldBytes);
// What a write-only number really accepts: the published maximum, cut to what
// fits its field once scrambled.
std::uint32_t dma_WriteOnlyLimit(std::uint16_t dmaId, std::uint32_t fieldBytes);

// --- record kinds ---------------------------------------------------------

// One field of a record: the setting, its stored and presented types, its
// place in the record and its slot size there.
struct DmaFieldRow {
  std::uint16_t fid;
  std::uint16_t type;
  std::uint16_t presented;
  std::uint32_t offset;
  std::uint32_t size;
};

// The field table of a record kind (2, 3, 4 or 5), or null. For kind 4 these
// are the four margins {0x0723, 0x0724, 0x0722, 0x0721} in the order of a
// 16-byte block of settings values.
const DmaFieldRow* dma_RecordFields(std::uint32_t kind, std::size_t* count);
// Size of a record kind (2-6), 0 for others.
std::uint32_t dma_RecordSize(std::uint32_t kind);

// Margin orders: settings order S1-S4 is {0x0723, 0x0724, 0x0722, 0x0721};
// the stored order E1-E4 depends on the orientation. Direction 1 turns
// settings into stored order, 2 stored into settings. 0, or -5 for an
// orientation other than 1 or 2.
int dma_OrientMarginRecord(int direction, int orientation, const LONG in[4], LONG out[4]);

// Key text of a record as a new ANSI text (GlobalFree), or null.
char* dma_GetRecordKeyText(std::uint32_t kind, const BYTE* record);

// First record whose key text equals `key` and whose flag ANDed with `mask`
// is not 0; null when none. `index` receives its position.
BYTE* dma_FindRecordByKey(std::uint32_t kind, const RecordList* list, LPCSTR key, BYTE mask,
                          std::uint32_t* index);

// Writes one of the fax header's texts (0xA001 or 0xA002).
LONG dma_SetFaxHeaderString(std::uint16_t dmaId, void* faxHeader, LPCSTR text);

// --- user settings --------------------------------------------------------

// One setting of the version-3 record: its slot and the type it is read and
// written with.
struct UserSettingField {
  std::uint16_t fid;
  std::uint16_t type;
  std::uint32_t offset;  // in the version-3 record
  std::uint32_t size;    // slot size
};

// The record's field tables in table order: the head (describes the printer's
// block; copied out only), the first group (bytes 74-427) and the second
// group (bytes 432-1323).
std::span<const UserSettingField> dma_UserSettingHeadFields();
std::span<const UserSettingField> dma_UserSettingFirstGroup();
std::span<const UserSettingField> dma_UserSettingSecondGroup();

// Brings a record of version 1, 2 or 3 to version 3 in `out` (1324 bytes,
// zeroed by the caller). False for another version.
bool dma_UpgradeUserSettingInfo(const void* record, BYTE* out, bool accountFlag);

// --- document-property file -----------------------------------------------

// Splits and checks a file image; copies the blocks when all fit.
LONG dma_SplitDocPropBlocks(const BYTE* image, std::uint64_t size, DmaBlocks* blocks);

// An open file, closed when it goes (an invalid handle is never closed).
class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : h_(h) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (ok()) CloseHandle(h_);
  }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// Writes exactly `size` bytes; false on a failed or short write.
bool dma_WriteAll(HANDLE file, const void* data, DWORD size);
// A whole file (opened existing, read-only, shared for reading) in a new
// buffer (GlobalFree) of *size bytes: 1; -13 when it cannot be opened; -15
// when its size is unknown or above maxSize, or it cannot be held or read.
LONG dma_ReadWholeFile(LPCWSTR path, DWORD maxSize, BYTE** image, DWORD* size);

// --- text conversion ------------------------------------------------------

// Convert into a new buffer (GlobalFree). A code page of 0 or one the system
// does not know is replaced by the ANSI code page. The length excludes the NUL.
bool dma_WideToAnsiAlloc(LPCWSTR text, LPSTR* out, int* length, UINT codePage);
bool dma_AnsiToWideAlloc(LPCSTR text, LPWSTR* out, int* length, UINT codePage);

}  // namespace tarndm
