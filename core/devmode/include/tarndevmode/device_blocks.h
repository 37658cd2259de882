// Device-settings blocks: the DEVMODE's device part ("NDEV001"), the
// "TMBINFO" block and the fax destination list ("DFAX001"), kept in printer
// data, in the per-user key or in a document-property file; and the font
// substitution table of a printer.
//
// Blocks (little-endian; the headers are the document-property file's, the
// fax list is the data model's fax address block):
//   NDEV001  wide tag (16 bytes), u32 block version (21048), u32 length L,
//            L bytes of device part
//   TMBINFO  wide tag (16 bytes), u32 length L, L bytes kept for the property
//            pages (L may be 0)
//   DFAX001  1442-byte head (wide tag, u16 count n at 16), n entries of 742
//            bytes; always the last block of a record
// The record "N_Dev" is the NDEV001 block followed, when there is one, by the
// fax list; "TMBInfo" is the TMBINFO block; a document-property file is
// NDEV001, TMBINFO, then the fax list when there is one. In printer data the
// records are chunked blobs ("N_DevSize", "N_Dev1" ...); in the per-user key
// each is one binary value beside a REG_DWORD size value.
//
// Stored blocks are untrusted: a header must fit before its length is used,
// a length must fit the bytes that are left, a newer block version is
// refused, and a fax list must be exactly as long as its count says.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarndm/dm_core.h"
#include "tarndm/dma_api.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/windows.h"

namespace tarndevmode {

// Where device settings are kept.
inline constexpr int kStorePrinterData = 2;
inline constexpr int kStorePerUser = 3;

// Record names: the value (or chunk base) and its size value.
inline constexpr const WCHAR* kDeviceBlockValue = u"N_Dev";
inline constexpr const WCHAR* kDeviceBlockSizeValue = u"N_DevSize";
inline constexpr const WCHAR* kTmbInfoValue = u"TMBInfo";
inline constexpr const WCHAR* kTmbInfoSizeValue = u"TMBInfoSize";
inline constexpr const WCHAR* kFaxSendListValue = u"FaxSendList";
inline constexpr const WCHAR* kFaxSendListSizeValue = u"FaxSendListSize";

// Block layouts.
inline constexpr DWORD kDeviceBlockHeaderSize = sizeof(DocPropDevHeader);  // 24
inline constexpr DWORD kTmbInfoHeaderSize = sizeof(DocPropTmbHeader);      // 20
// The fax list's head and entries are the job ticket's (kFaxHeaderSize,
// kFaxEntrySize), laid out as the data model's fax address block.
static_assert(kFaxHeaderSize == sizeof(FaxAddressHeader) && kFaxEntrySize == sizeof(FaxAddressEntry));
inline constexpr DWORD kFaxCountOffset = offsetof(FaxAddressHeader, count);
// The newest NDEV001 version; an older block is laid over the model's
// default device part, a newer one is refused.
inline constexpr DWORD kDeviceBlockVersion = DMA_DOCPROP_VERSION;
// The device part's own version (its first u16, setting 0x0701), written
// into every device part taken from a block.
inline constexpr std::uint16_t kDevicePartVersion = tarndm::kDriverVersion;
inline constexpr DWORD kDevicePartVersionOffset = 0;

// The size of a fax list of `count` entries.
constexpr DWORD FaxBlockSize(std::uint16_t count) {
  return static_cast<DWORD>(kFaxHeaderSize + kFaxEntrySize * count);
}

// A document-property file larger than this is neither written nor read.
inline constexpr DWORD kMaxDocPropFileSize = 16u * 1024 * 1024;

// The device name the default device part is built with.
inline constexpr const WCHAR* kDefaultDeviceName = u"DummyName";

}  // namespace tarndevmode

// --- device settings --------------------------------------------------------------------
// Stores the device part (4292 bytes), the TMBINFO data (null: an empty
// block; data with size 0 fails) and the fax list (null: none; else exactly
// one DFAX001 block of faxSize bytes) in the document-property file at
// docPropPath or, without a path, in the printer's store (2 printer data, 3
// the per-user key). 1 when every block was stored.
int pd_SaveDeviceSettings(HANDLE printer, DddContext* context, LPCWSTR docPropPath, int store, const void* faxList,
                          DWORD faxSize, const void* devicePart, const void* tmbData, DWORD tmbSize);
// Reads them back: the device part into the caller's 4292 bytes (left as it
// was on failure), the fax list (when asked and stored) and the TMBINFO data
// (when asked; null for an empty block) in new buffers (GlobalFree). Asking
// for TMBINFO data without a size out fails. On failure every out is
// cleared. 1/0.
int pd_LoadDeviceSettings(HANDLE printer, DddContext* context, LPCWSTR docPropPath, int store, void** faxList,
                          void* devicePart, void** tmbData, DWORD* tmbSize);
// The model's default device part (4292 bytes) into the caller's buffer; 0
// without a printer or its model.
int pd_GetDefaultDevicePart(HANDLE printer, void* devicePart);
// The printer's "FaxSendList" blob in a new buffer (caller frees).
int pd_ReadFaxSendList(HANDLE printer, void** buffer, DWORD* size);

// --- per-user records -------------------------------------------------------------------------
// sizeName := size (REG_DWORD), then valueName := the data (REG_BINARY); the
// second write is skipped when the first fails. 1/0.
int pd_WriteUserBlockValue(HANDLE printer, DddContext* context, const void* data, DWORD size, LPCWSTR valueName,
                           LPCWSTR sizeName);
// A new buffer (GlobalFree) with the value; 0 (and nothing handed out) when
// either value is missing or the size value is not the value's length.
int pd_ReadUserBlockValue(HANDLE printer, DddContext* context, void** newBuffer, DWORD* size, LPCWSTR valueName,
                          LPCWSTR sizeName);

// --- the blocks, one at a time -----------------------------------------------------------------
// "N_Dev" (the device block with the fax list appended) and "TMBInfo" into
// or out of a store. The loaders hand out what the parsers below do.
int pd_StoreDeviceBlock(HANDLE printer, DddContext* context, int store, const void* devicePart, const void* faxList,
                        DWORD faxSize);
int pd_LoadDeviceBlock(HANDLE printer, DddContext* context, int store, void* devicePart, void** faxList);
int pd_StoreTmbInfoBlock(HANDLE printer, DddContext* context, int store, const void* tmbData, DWORD tmbSize);
int pd_LoadTmbInfoBlock(HANDLE printer, DddContext* context, int store, void** tmbData, DWORD* tmbSize);

// Parsers: each checks the block at *cursor against the *remaining bytes and,
// on success, moves the cursor past it. An NDEV001 block of an older version
// starts from the printer's default device part (without a printer it is
// refused); its bytes (at most 4292) are then copied over the device part,
// whose version is set to the current one. TMBINFO data goes into a new
// buffer (none for length 0; a null `data` skips it). The fax list must take
// every remaining byte; it is copied into a new buffer.
int pd_ParseDeviceBlock(const BYTE** cursor, DWORD* remaining, void* devicePart, HANDLE printer);
int pd_ParseTmbInfoBlock(const BYTE** cursor, DWORD* remaining, void** data, DWORD* size);
int pd_ParseFaxBlock(const BYTE** cursor, DWORD* remaining, void** data);

// --- document-property file ---------------------------------------------------------------------
// Writes the blocks over an existing file, which must be one of the driver's
// own temporary files (the path is a setting a document carries); any other
// path is refused and left alone. 1 when every write succeeded.
int pd_WriteDocPropFile(LPCWSTR path, const void* faxList, DWORD faxSize, const void* devicePart,
                        DWORD devicePartSize, const void* tmbData, DWORD tmbSize);
// Reads any file (shared read, at most 16 MiB): the device block (an older
// version is refused), the TMBINFO block and, when asked and bytes are left,
// the fax list. On failure every out is cleared and the device part left as
// it was. 1/0.
int pd_ReadDocPropFile(LPCWSTR path, void** faxList, void* devicePart, void** tmbData, DWORD* tmbSize);

// --- font substitution table ---------------------------------------------------------------------
// Pairs of NUL-terminated UTF-16 texts (a LOGFONT face name, the face the
// printer uses for it), ended by an empty text; kept in printer data as blob
// kind 0. Tables handed out are new buffers (GlobalFree); a stored table that
// does not end inside its stored size is not a table.
namespace tarndevmode {
// A face and its replacement take at most this many characters, both NULs included.
inline constexpr std::size_t kFontSubPairChars = 76;
}  // namespace tarndevmode

// The model's table: for each font record, every alternative name paired
// with the record's name. Null when a record cannot be read or has no name.
WCHAR* pd_BuildFontSubTable(DddContext* context);
// The replacement of the first pair whose face is `face` (case-sensitive),
// pointing into the table; null when there is none.
const WCHAR* pd_FindFontSubEntry(const WCHAR* table, const WCHAR* face);
// A new table with the pair of `face` replaced (newName given) or removed
// (no newName); a face not in the table is added as the last pair, or the
// table copied unchanged without a newName. Null for a pair longer than 76
// characters, a missing face or no memory.
WCHAR* pd_ReplaceFontSubEntry(const WCHAR* table, const WCHAR* face, const WCHAR* newName);
// The stored table, else the model's: `context` when given (the printer's
// model as the caller already holds it), else opened for the printer; null
// when neither.
WCHAR* pd_GetFontSubTable(HANDLE printer, DddContext* context = nullptr);
// The stored table or null.
WCHAR* pd_ReadFontSubTable(HANDLE printer);
// Stores the table (up to and including its final empty text). 1/0.
int pd_WriteFontSubTable(HANDLE printer, const WCHAR* table);
// 1 when the printer has a readable stored table or the model's table was
// built and stored.
int pd_EnsureFontSubTable(HANDLE printer, DddContext* context);
