// The page store of the output stream: stored pages are the raw stream bytes
// written while each page was stored, in one temporary file, with records
// marked between them; a page is read back as data up to its next record,
// the record, data again, and so on to the page end.
//
// A record in the file: u16 type, u16 body length n, u32 distance in bytes
// to the page's next record (0 for the last one; set when the next record
// is written), n bytes of body. Offsets in the file are 32-bit: a store
// never grows past 4 GiB - 1; such a write fails.
#pragma once

#include <cstdint>

struct XlOutputStream;

namespace tarndraw {

// Record types.
inline constexpr std::uint16_t kRecordPageBegin = 0;      // body: the page's begin values
inline constexpr std::uint16_t kRecordPageEnd = 1;        // no body
inline constexpr std::uint16_t kRecordEndAfterEndPage = 2;  // no body
inline constexpr std::uint16_t kRecordPageMatrix = 3;     // body: the page matrix
inline constexpr std::uint16_t kPageBeginBodySize = 52;
inline constexpr std::uint16_t kPageMatrixBodySize = 24;

// Bytes of the record the job pipeline keeps per stored page.
inline constexpr std::uint16_t kPageInfoSize = 116;

// No record (a page without records; an index with none yet).
inline constexpr std::uint32_t kNoRecord = 0xFFFFFFFF;

// What spl_PageStoreReadRecord answers at the end of the page.
inline constexpr int kPageStoreEndOfPage = 3;

// PageStoreIndex states.
inline constexpr std::uint16_t kIndexIdle = 0;
inline constexpr std::uint16_t kIndexReading = 1;
inline constexpr std::uint16_t kIndexWriting = 2;

}  // namespace tarndraw

// Where one stored page lies in the store file.
struct PageDescriptor {
  std::uint32_t start;        // offset where the page's data begins
  std::uint32_t end;          // file size when the page was completed
  std::uint32_t firstRecord;  // offset of the page's first record, or kNoRecord
};
static_assert(sizeof(PageDescriptor) == 12, "PageDescriptor layout");

// The fixed part of a record, as it lies in the file (little-endian).
struct PageStoreRecord {
  std::uint16_t type;
  std::uint16_t length;    // body bytes that follow
  std::uint32_t distance;  // to the page's next record; 0 for the last one
};
static_assert(sizeof(PageStoreRecord) == 8, "PageStoreRecord layout");

// Cursor over the records of the page being written or read. Offsets are
// kept as their 32-bit patterns (kNoRecord reads as -1).
struct PageStoreIndex {
  std::uint16_t state;         // kIndexIdle, kIndexReading, kIndexWriting
  std::int32_t firstRecord;    // writing: the page's first record
  std::int32_t lastRecord;     // writing: the record written last
  std::int32_t limit;          // reading: where the data before the next record (or the page) ends
  std::int32_t end;            // writing: the store's expected end; reading: the page's end
  std::int32_t readPosition;   // reading: the next byte to read
};

// Opens the store: both per-page arrays with `capacity` entries (page infos
// of `infoSize` bytes) and the store file. 0, or -1 (nothing kept) when the
// store is already open or something cannot be made.
int spl_PageStoreOpen(XlOutputStream* stream, std::uint16_t firstPage, std::uint16_t infoSize,
                      std::uint16_t capacity);
// Frees the arrays and deletes the store file. -1 while a page is being
// stored, or when the file could not be deleted.
int spl_PageStoreClose(XlOutputStream* stream);
// Starts storing the next page (its number must be the first page plus the
// pages completed): flushes, then diverts the stream into the store.
int spl_PageStoreBegin(XlOutputStream* stream, std::uint16_t page);
// Adds a record (type, body) at the current place of the page being stored.
int spl_PageStoreMark(XlOutputStream* stream, std::uint16_t type, std::uint16_t length, const void* body);
// Completes the stored page and turns the stream back to the spooler.
int spl_PageStoreEnd(XlOutputStream* stream);
// Copy a page's info record in or out; the page must lie within the array
// and the size be the info size.
int spl_PageInfoSet(XlOutputStream* stream, std::uint16_t page, std::uint16_t size, const void* record);
int spl_PageInfoGet(XlOutputStream* stream, std::uint16_t page, std::uint16_t size, void* record);

// Reading a completed page: begin, then data (answers 0 at the next record
// or the page end), then the record's header and body, and so on until
// spl_PageStoreReadRecord answers kPageStoreEndOfPage.
int spl_PageStoreReadBegin(XlOutputStream* stream, std::uint16_t page);
std::int32_t spl_PageStoreReadData(XlOutputStream* stream, std::uint32_t max, void* buffer);
int spl_PageStoreReadRecord(XlOutputStream* stream, PageStoreRecord* header);
std::int32_t spl_PageStoreReadBody(XlOutputStream* stream, std::uint16_t length, void* buffer);
