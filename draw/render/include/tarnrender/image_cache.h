// The job's image cache and the turning of image rows.
//
// While the colour state collects the bands of one picture for the outside
// colour engine, images are not written at once: each is kept, with a
// snapshot of its clip, as an entry of the job's list until the next flush
// converts all of them together and writes them in their drawing order.
// Pages whose images are pre-rotated have their image rows turned into the
// job's rotation buffer. Creation, release, the compression kind and the
// flush are declared in tarnrender/render.h.
#pragma once

#include <cstdint>

#include "tarndraw/pdev.h"
#include "tarnplat/winddi.h"
#include "tarnrender/colour_state.h"
#include "tarnrender/image.h"
#include "tarnrender/path.h"
#include "tarnrender/render.h"

namespace tarnrender {
// img_CacheAddImage answers.
inline constexpr int kCacheAdded = 0;
// Anything else went wrong; the caller keeps the rows.
inline constexpr int kCacheAddFailed = -1;
// No memory for the entry: the caller flushes (flag 0) and writes the image
// directly.
inline constexpr int kCacheAddNoMemory = -2;
// The clip is complex and its path could not be copied (no memory): the
// image cannot wait with its clip. The caller flushes (flag 0) and writes
// the image directly, with the live clip object.
inline constexpr int kCacheAddClipNotCaptured = -3;

// img_CacheEmitImages answers.
inline constexpr int kCacheEmitFailed = 0;
inline constexpr int kCacheEmitEmpty = 1;

// img_CacheEntryEnd ends and its answer for an empty list; img_CacheEntryNext
// answers kCacheNoMore after the last entry.
inline constexpr int kCacheFirst = 0;
inline constexpr int kCacheLast = 1;
inline constexpr int kCacheNoMore = 1;

// Rotations: 0 and 1 answers.
inline constexpr int kRotateDone = 0;
inline constexpr int kRotateRefused = 1;
// Images smaller than this in either direction are never turned.
inline constexpr std::uint32_t kRotateMinSide = 64;
// The angles a page may turn its images by.
inline constexpr int kTurn90 = 90;
inline constexpr int kTurn180 = 180;
inline constexpr int kTurn270 = 270;
}  // namespace tarnrender

// The clip of a deferred image as it was at its drawing call: the engine's
// clip object does not outlive the call, so its number, bounds and
// complexity, and for a complex clip a copy of its path, are kept.
struct ClipSnapshot {
  RECTL destination;       // the image's destination rectangle
  ULONG uniq;              // the clip object's unique number
  RECTL bounds;            // its bounds
  BYTE complexity;         // DC_TRIVIAL, DC_RECT or DC_COMPLEX
  ClipRecords* records;    // DC_COMPLEX: the path (GlobalAlloc'ed), else null
  std::uint32_t recordsSize;
  std::uint32_t subpaths;
};

struct ImageCacheEntry;  // one deferred image (list order = drawing order)
struct RotateBuffer;     // the job's buffer of turned rows (img_RotateBufferCreate)

// --- the list ---------------------------------------------------------------------------------
// A new, empty list; 0, or -2 without memory (the slot is then null).
int img_CacheListCreate(ImageCacheList** list);
// Copies the list's image sequence key out / in; 0, or -1 for a missing argument.
int img_CacheKeyGet(const ImageCacheList* list, tarnrender::ImageSequenceKey* key);
int img_CacheKeySet(ImageCacheList* list, const tarnrender::ImageSequenceKey* key);
// Appends an empty entry at the end; 0 with the entry, -2 without memory,
// -1 for a missing argument.
int img_CacheEntryAppend(ImageCacheList* list, ImageCacheEntry** entry);
// Removes the first (kCacheFirst) or last (kCacheLast) entry, freeing its
// rows and clip records too when `freeData` is non-zero (otherwise they
// belong to whoever took them). 0, or -1 for an empty list or another end.
int img_CacheEntryRemove(ImageCacheList* list, int end, int freeData);
// The first or last entry: 0 with it, 1 for an empty list, -1 for a missing argument.
int img_CacheEntryEnd(const ImageCacheList* list, int end, ImageCacheEntry** entry);
// The entry after *entry: 0 with it, kCacheNoMore after the last, -1 for a missing argument.
int img_CacheEntryNext(ImageCacheEntry** entry);
// Copy the entry's clip snapshot or image record out / in; 0, or -1 for a
// missing argument. The entry owns the snapshot's records once set.
int img_CacheEntryGetClip(const ImageCacheEntry* entry, ClipSnapshot* clip);
int img_CacheEntryGetRecord(const ImageCacheEntry* entry, ImageRecord* record);
int img_CacheEntrySetClip(ImageCacheEntry* entry, const ClipSnapshot* clip);
int img_CacheEntrySetRecord(ImageCacheEntry* entry, const ImageRecord* record);
// Locks the entry's rows; 0 with their address, -1 when it holds none.
int img_CacheEntryLockData(ImageCacheEntry* entry, std::uint8_t** rows);
// The entry takes over an unlocked movable block of rows; 0, or -1 for a
// missing block or an entry that holds rows already.
int img_CacheEntryStoreData(ImageCacheEntry* entry, HGLOBAL rows);
// Removes every entry from the front, freeing rows and clip records; the key
// is kept. 0, or -1 without a list.
int img_CacheClear(ImageCacheList* list);
// Clears the list and frees it; 0, or -1 without a list.
int img_CacheListFree(ImageCacheList* list);

// --- deferring and writing --------------------------------------------------------------------
// The clip of an image about to be deferred: 0 for no clip object (the
// page clip), a trivial or rectangular clip, or a complex one whose path was
// copied into the snapshot (the caller owns those records until the
// snapshot is stored in an entry); kCacheAddClipNotCaptured for a complex
// clip whose path could not be copied (empty, or no memory); -1 for a
// missing argument or another complexity.
int img_CaptureClip(const RECTL* destination, CLIPOBJ* clip, ClipSnapshot* snapshot);
// Defers one image: its clip is captured, an entry appended with the clip
// and the record (the record's palette pointer is not kept), and the rows'
// movable block handed to the entry. `rows` is the locked address of
// `*block`; both are set to null when the cache took them. kCacheAdded,
// kCacheAddNoMemory, kCacheAddClipNotCaptured or kCacheAddFailed (the caller
// keeps the rows in the last three cases). The rows are those the emitter
// would write: width x height pixels of three bytes (blue, green, red), or
// of one byte, record->dataSize / height bytes a row.
int img_CacheAddImage(ImageCacheList* list, CLIPOBJ* clip, const RECTL* destination, const ImageRecord* record,
                      std::uint8_t** rows, HGLOBAL* block);
// Writes every deferred image in list order, removing each once written:
// kCacheEmitEmpty when the list is empty at the end; kCacheEmitFailed when
// an image could not be written (it and those after it stay in the list).
int img_CacheEmitImages(DriverPdev* pdev);

// --- turning image rows -------------------------------------------------------------------------
// The angle by which the PDEV's page turns images (90, 180 or 270), 0 when
// its images are not turned.
int img_ImageTurnAngle(const DriverPdev* pdev);
// Makes room for `bytes` zero-filled bytes in the buffer (grown, never
// shrunk); 0, or 1 without a buffer or memory.
int img_RotateBufferReserve(RotateBuffer* buffer, std::uint32_t bytes);
// Turn `height` rows of `width` pixels (`rowLength` bytes apart, at least
// width x bytes a pixel) into the rotation buffer; *out is the turned rows.
// 180 keeps the size and row length; 90 and 270 give `width` rows of
// height x bytes a pixel, rounded up to `alignment` (0 counts as 1). 90: the
// pixel in column i of row j goes to row i, column height - 1 - j; 270: to
// row width - 1 - i, column j. tarnrender::kRotateDone, or kRotateRefused for
// no buffer, no memory, bad sizes or bits per pixel other than 8, 16, 24, 32.
int img_Rotate180(RotateBuffer* buffer, std::uint32_t width, std::uint32_t height, std::uint32_t rowLength,
                  std::uint32_t bitsPerPixel, const std::uint8_t* rows, std::uint32_t alignment,
                  std::uint8_t** out);
int img_Rotate90(RotateBuffer* buffer, std::uint32_t width, std::uint32_t height, std::uint32_t rowLength,
                 std::uint32_t bitsPerPixel, const std::uint8_t* rows, std::uint32_t alignment, std::uint8_t** out);
int img_Rotate270(RotateBuffer* buffer, std::uint32_t width, std::uint32_t height, std::uint32_t rowLength,
                  std::uint32_t bitsPerPixel, const std::uint8_t* rows, std::uint32_t alignment,
                  std::uint8_t** out);
// The turn of `angle` (tarnrender::kTurn90/180/270): img_Rotate90, 180 or
// 270 with the same arguments; kRotateRefused for any other angle.
int img_RotateByAngle(RotateBuffer* buffer, int angle, std::uint32_t width, std::uint32_t height,
                      std::uint32_t rowLength, std::uint32_t bitsPerPixel, const std::uint8_t* rows,
                      std::uint32_t alignment, std::uint8_t** out);
// The capacity of the buffer in bytes (0 without one).
std::uint32_t img_RotateBufferCapacity(const RotateBuffer* buffer);
