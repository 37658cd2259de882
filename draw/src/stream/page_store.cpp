/*
 * Stores pages in a temporary file and reads them back, each page being raw data interleaved with
 * typed records. Writing runs spl_PageStoreBegin, data and marks, then spl_PageStoreEnd; reading
 * starts at spl_PageStoreReadBegin and alternates between data and records until the end of the
 * page. storeIndex holds the state and offsets for both directions, so a page cannot be read while
 * another is being written. Two parallel arrays, indexed by page minus storeFirstPage, hold the
 * file ranges and the caller's page info.
 */
#include "tarndraw/page_store.h"

#include <cstring>

#include "stream_internal.h"
#include "tarnplat/byte_order.h"
#include "tarndraw/xl_stream.h"

namespace {

using namespace tarndraw;

// The index keeps offsets as signed values with -1 for none, while the file functions take
// unsigned ones. Off and Pos carry the same 32 bits across, so offsets above 0x7FFFFFFF survive
// the round trip; compare them only after Off.
std::uint32_t Off(std::int32_t v) { return static_cast<std::uint32_t>(v); }
std::int32_t Pos(std::uint32_t v) { return static_cast<std::int32_t>(v); }

bool StoreOpen(const XlOutputStream* s) {
  return s != nullptr && s->pageDescriptors.data != nullptr && spl_TempFileIsOpen(&s->storeFile) == 1;
}

// The pointer is into the growable array: null past its capacity, and stale after ga_Grow.
PageDescriptor* Descriptor(XlOutputStream* s, std::uint32_t index) {
  return static_cast<PageDescriptor*>(ga_At(&s->pageDescriptors, index));
}

// A short write counts as failure, as does a seek that lands elsewhere.
bool WriteAt(TempFile* f, std::uint32_t offset, const void* bytes, std::uint32_t length) {
  return spl_TempFileSeek(f, offset) == offset && spl_TempFileWrite(f, bytes, length) == std::int32_t(length);
}

bool ReadAt(TempFile* f, std::uint32_t offset, void* bytes, std::uint32_t length) {
  return spl_TempFileSeek(f, offset) == offset && spl_TempFileRead(f, bytes, length) == std::int32_t(length);
}

using tarnplat::GetLe16;
using tarnplat::GetLe32;
using tarnplat::PutLe16;
using tarnplat::PutLe32;

}  // namespace

namespace tarndraw::detail {

bool StoreAppend(XlOutputStream* stream, const std::uint8_t* bytes, std::uint32_t length) {
  // Seeks to the end each time because WriteAt and ReadAt leave the file position elsewhere.
  if (!StoreOpen(stream) || spl_TempFileSeekEnd(&stream->storeFile) < 0) return false;
  return spl_TempFileWrite(&stream->storeFile, bytes, length) == std::int32_t(length);
}

}  // namespace tarndraw::detail

int spl_PageStoreOpen(XlOutputStream* stream, std::uint16_t firstPage, std::uint16_t infoSize,
                      std::uint16_t capacity) {
  if (stream == nullptr || stream->pageDescriptors.data != nullptr || stream->pageInfo.data != nullptr) return -1;
  if (ga_Create(&stream->pageInfo, infoSize, capacity) != 0 ||
      ga_Create(&stream->pageDescriptors, sizeof(PageDescriptor), capacity) != 0 ||
      spl_TempFileCreate(&stream->storeFile) != 0) {
    // Freeing both is right whichever step failed, since ga_Create leaves a cleared array on
    // failure and ga_Free accepts that.
    ga_Free(&stream->pageInfo);
    ga_Free(&stream->pageDescriptors);
    return -1;
  }
  stream->storeIndex = PageStoreIndex{kIndexIdle, -1, -1, 0, 0, 0};
  stream->storeFirstPage = firstPage;
  stream->storePageCount = 0;
  return 0;
}

int spl_PageStoreClose(XlOutputStream* stream) {
  if (stream == nullptr || stream->storeIndex.state == kIndexWriting) return -1;
  ga_Free(&stream->pageInfo);
  ga_Free(&stream->pageDescriptors);
  stream->storeIndex = PageStoreIndex{kIndexIdle, -1, -1, 0, 0, 0};
  stream->storePageCount = 0;
  // With no handle and no path there is no file to delete, so closing a store that was never
  // opened succeeds.
  if (stream->storeFile.handle == INVALID_HANDLE_VALUE && stream->storeFile.path[0] == 0) return 0;
  return spl_TempFileDelete(&stream->storeFile);
}

// Pages must come in sequence: with first page 5 and two pages stored, only 7 is accepted.
int spl_PageStoreBegin(XlOutputStream* stream, std::uint16_t page) {
  if (!StoreOpen(stream) || stream->storeIndex.state == kIndexWriting ||
      page != std::uint32_t(stream->storeFirstPage) + stream->storePageCount)
    return -1;
  const std::uint32_t index = stream->storePageCount;
  while (index >= stream->pageDescriptors.capacity)
    if (ga_Grow(&stream->pageDescriptors) != 0) return -1;
  while (index >= stream->pageInfo.capacity)
    if (ga_Grow(&stream->pageInfo) != 0) return -1;
  // Flushed before the mode changes, so output pending from before the page does not end up in it.
  if (spl_Flush(stream) != 0) return -1;
  const std::uint32_t size = spl_TempFileSize(&stream->storeFile);
  if (spl_TempFileSeekEnd(&stream->storeFile) < 0) return -1;
  // spl_PageInfoSet accepts any page within the capacity, so the slot may already hold something.
  // Info set before the page is begun is lost here.
  std::memset(ga_At(&stream->pageInfo, index), 0, stream->pageInfo.elementSize);
  *Descriptor(stream, index) = PageDescriptor{size, size, kNoRecord};
  stream->storeIndex = PageStoreIndex{kIndexWriting, -1, -1, 0, Pos(size), 0};
  stream->mode = kStreamPageStore;
  return 0;
}

// Appends a record at the current end of the page and links the previous record to it. Data
// written afterwards belongs between this record's body and the next record.
int spl_PageStoreMark(XlOutputStream* stream, std::uint16_t type, std::uint16_t length, const void* body) {
  if (!StoreOpen(stream) || stream->storeIndex.state != kIndexWriting || stream->mode != kStreamPageStore ||
      (body == nullptr && length != 0))
    return -1;
  // Pending page data must reach the file first, or the record's offset would come out too low.
  if (spl_Flush(stream) != 0) return -1;
  TempFile* f = &stream->storeFile;
  PageStoreIndex& ix = stream->storeIndex;
  const std::uint32_t at = spl_TempFileSize(f);
  // Summed in 64 bits so that the check itself cannot wrap.
  if (std::uint64_t(at) + sizeof(PageStoreRecord) + length > kNoRecord) return -1;
  if (ix.lastRecord != -1) {
    std::uint8_t distance[4];
    // Patches the previous header's distance field, 4 bytes in. With the previous record at 100
    // and this one at 160, the value 60 goes to offset 104.
    PutLe32(distance, at - Off(ix.lastRecord));
    if (!WriteAt(f, Off(ix.lastRecord) + 4, distance, 4)) return -1;
  }
  std::uint8_t header[sizeof(PageStoreRecord)];
  PutLe16(header, type);
  PutLe16(header + 2, length);
  // Distance 0 marks the last record of the page until a later mark patches it.
  PutLe32(header + 4, 0);
  if (!WriteAt(f, at, header, sizeof header) ||
      (length != 0 && spl_TempFileWrite(f, body, length) != std::int32_t(length)))
    return -1;
  const std::uint32_t end = at + sizeof(PageStoreRecord) + length;
  if (spl_TempFileSize(f) != end) return -1;
  if (ix.firstRecord == -1) ix.firstRecord = Pos(at);
  ix.lastRecord = Pos(at);
  ix.end = Pos(end);
  return 0;
}

int spl_PageStoreEnd(XlOutputStream* stream) {
  if (!StoreOpen(stream) || stream->storeIndex.state != kIndexWriting || stream->mode != kStreamPageStore)
    return -1;
  // Must run while the mode is still the page store, so that the last data is in the file before
  // its size is taken as the page end.
  if (spl_Flush(stream) != 0) return -1;
  PageDescriptor* d = Descriptor(stream, stream->storePageCount);
  d->end = spl_TempFileSize(&stream->storeFile);
  // For a page without marks this stores Off(-1), which spl_PageStoreReadBegin relies on being
  // equal to kNoRecord.
  d->firstRecord = Off(stream->storeIndex.firstRecord);
  stream->storeIndex.state = kIndexIdle;
  stream->mode = kStreamSpooler;
  // Raised last: until then the page is unknown to spl_PageStoreReadBegin.
  ++stream->storePageCount;
  return 0;
}

// The size must match the one given at open exactly. The page is bounded by the array's capacity,
// not by the number of pages stored.
int spl_PageInfoSet(XlOutputStream* stream, std::uint16_t page, std::uint16_t size, const void* record) {
  if (!StoreOpen(stream) || page < stream->storeFirstPage || size != stream->pageInfo.elementSize) return -1;
  return ga_Set(&stream->pageInfo, page - stream->storeFirstPage, record);
}

int spl_PageInfoGet(XlOutputStream* stream, std::uint16_t page, std::uint16_t size, void* record) {
  if (!StoreOpen(stream) || page < stream->storeFirstPage || size != stream->pageInfo.elementSize) return -1;
  return ga_Get(&stream->pageInfo, page - stream->storeFirstPage, record);
}

// Accepts finished pages only, and may be called during another read, which it abandons.
int spl_PageStoreReadBegin(XlOutputStream* stream, std::uint16_t page) {
  if (!StoreOpen(stream) || stream->storeIndex.state == kIndexWriting || page < stream->storeFirstPage ||
      page - stream->storeFirstPage >= stream->storePageCount)
    return -1;
  const PageDescriptor* d = Descriptor(stream, page - stream->storeFirstPage);
  // The limit is where plain data stops: at the first record, or at the page end if there is none.
  const std::uint32_t limit = d->firstRecord != kNoRecord ? d->firstRecord : d->end;
  stream->storeIndex = PageStoreIndex{kIndexReading, Pos(d->firstRecord), -1, Pos(limit), Pos(d->end), Pos(d->start)};
  return 0;
}

// Returns data up to the limit and never crosses into a record header. With a page starting at 0,
// its first record at 100 and max 64, calls return 64, 36 and then 0, which means
// spl_PageStoreReadRecord is next.
std::int32_t spl_PageStoreReadData(XlOutputStream* stream, std::uint32_t max, void* buffer) {
  if (!StoreOpen(stream) || stream->storeIndex.state != kIndexReading || (buffer == nullptr && max != 0)) return -1;
  PageStoreIndex& ix = stream->storeIndex;
  std::uint32_t n = Off(ix.limit) - Off(ix.readPosition);
  if (n > max) n = max;
  // Keeps the count representable in the signed result.
  if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
  if (n == 0) return 0;
  if (!ReadAt(&stream->storeFile, Off(ix.readPosition), buffer, n)) return -1;
  ix.readPosition = Pos(Off(ix.readPosition) + n);
  return static_cast<std::int32_t>(n);
}

// Reads the header at the limit and moves the limit to the next record. The body and any data
// after it then lie between the read position and the new limit.
int spl_PageStoreReadRecord(XlOutputStream* stream, PageStoreRecord* header) {
  if (!StoreOpen(stream) || stream->storeIndex.state != kIndexReading || header == nullptr) return -1;
  PageStoreIndex& ix = stream->storeIndex;
  if (ix.readPosition != ix.limit) return -1;  // data before the record is still unread
  if (ix.limit == ix.end) {
    // The page is finished, so further reads fail until spl_PageStoreReadBegin is called again.
    ix.state = kIndexIdle;
    return kPageStoreEndOfPage;
  }
  const std::uint32_t at = Off(ix.limit);
  std::uint8_t raw[sizeof(PageStoreRecord)];
  if (!ReadAt(&stream->storeFile, at, raw, sizeof raw)) return -1;
  const PageStoreRecord r{GetLe16(raw), GetLe16(raw + 2), GetLe32(raw + 4)};
  const std::uint64_t bodyEnd = std::uint64_t(at) + sizeof raw + r.length;
  // For a record at 100 with length 12 and distance 60, the body is 108 to 120, plain data runs
  // from 120, and the next record is at 160. Distance 0 stretches the data to the page end.
  const std::uint64_t next = r.distance == 0 ? Off(ix.end) : std::uint64_t(at) + r.distance;
  // A record that claims to reach past its page, or a next record inside its
  // own body, is not something this store wrote.
  if (bodyEnd > Off(ix.end) || next > Off(ix.end) || next < bodyEnd) return -1;
  *header = r;
  ix.readPosition = Pos(at + sizeof raw);
  ix.limit = Pos(static_cast<std::uint32_t>(next));
  return 0;
}

std::int32_t spl_PageStoreReadBody(XlOutputStream* stream, std::uint16_t length, void* buffer) {
  if (!StoreOpen(stream) || stream->storeIndex.state != kIndexReading || (buffer == nullptr && length != 0))
    return -1;
  PageStoreIndex& ix = stream->storeIndex;
  // Bounded by the limit, not by the record's length, which the caller must pass from the header.
  // A larger length would take in data after the body; a smaller one leaves the rest for
  // spl_PageStoreReadData.
  if (std::uint64_t(Off(ix.readPosition)) + length > Off(ix.limit)) return -1;
  if (length != 0 && !ReadAt(&stream->storeFile, Off(ix.readPosition), buffer, length)) return -1;
  ix.readPosition = Pos(Off(ix.readPosition) + length);
  return length;
}
