// Engine paths copied out as ClipRecords: measured, extracted, compared and
// copied, for the clip-path cache of the PDEV and for the clip a deferred
// image keeps until it is written.
#include <algorithm>
#include <cstring>
#include <limits>

#include "tarnrender/path.h"

namespace {

// A record block is a table of ClipSubpath entries followed by the points of all runs. A POINTFIX
// is two 32-bit values, so a run of 4 points takes 32 bytes after the table.
constexpr std::uint64_t kSubpathBytes = sizeof(ClipSubpath);
constexpr std::uint64_t kPointBytes = sizeof(POINTFIX);

ClipSubpath* Table(ClipRecords* records) { return reinterpret_cast<ClipSubpath*>(records); }
const ClipSubpath* Table(const ClipRecords* records) { return reinterpret_cast<const ClipSubpath*>(records); }

// Runs without points carry nothing to clip or draw; they are left out.
bool Counts(const PATHDATA& run) { return run.count != 0 && run.pptfx != nullptr; }

// Calls `each` for every run of the live path, from its start.
template <class Each>
void ForEachRun(PATHOBJ* path, Each each) {
  // Restarting the enumeration lets the same path be walked twice, once to measure and once to
  // extract, with the same runs each time.
  PATHOBJ_vEnumStart(path);
  PATHDATA run{};
  BOOL more;
  do {
    more = PATHOBJ_bEnum(path, &run);
    // PATHOBJ_bEnum fills in a run even when it returns FALSE for the last one, so the run is
    // handled before `more` is tested. A callback returning false ends the walk early.
    if (Counts(run) && !each(run)) return;
  } while (more);
}

}  // namespace

// Returns 0 when the block would not fit a 32-bit size, so callers must take 0 as "cannot be
// copied".
std::uint32_t path_ClipRecordsSize(std::uint64_t subpaths, std::uint64_t points) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Bounding both counts first keeps the 64-bit products and their sum from wrapping.
  if (subpaths > kMax || points > kMax) return 0;
  const std::uint64_t size = subpaths * kSubpathBytes + points * kPointBytes;
  return size <= kMax ? static_cast<std::uint32_t>(size) : 0;
}

std::uint32_t path_MeasurePath(PATHOBJ* path, std::uint32_t* subpaths, std::uint32_t* points) {
  std::uint64_t runs = 0, total = 0;
  if (path != nullptr) {
    ForEachRun(path, [&](const PATHDATA& run) {
      ++runs;
      total += run.count;
      return true;
    });
  }
  // Counts are kept even when the path is too large to copy, so that a
  // caller can tell that from an empty path.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  *subpaths = static_cast<std::uint32_t>(std::min(runs, kMax));
  *points = static_cast<std::uint32_t>(std::min(total, kMax));
  // 0 stands for an empty path as well as for one too large; `*subpaths` is 0 only for the empty
  // one.
  return runs == 0 ? 0 : path_ClipRecordsSize(runs, total);
}

// `size` and `subpaths` must come from path_MeasurePath on the same path: any mismatch gives -1,
// and the block may then be partly filled.
int path_ExtractPath(PATHOBJ* path, ClipRecords* records, std::uint32_t size, std::uint32_t subpaths) {
  if (path == nullptr || records == nullptr) return -1;
  const std::uint64_t tableBytes = std::uint64_t{subpaths} * kSubpathBytes;
  if (tableBytes > size) return -1;
  ClipSubpath* table = Table(records);
  auto* bytes = reinterpret_cast<std::uint8_t*>(records);
  std::uint32_t index = 0;
  std::uint64_t at = tableBytes;
  bool fits = true;
  ForEachRun(path, [&](const PATHDATA& run) {
    const std::uint64_t length = std::uint64_t{run.count} * kPointBytes;
    // Checked before anything is written, so a path with more runs or points than measured cannot
    // overrun the block; the false also stops the walk.
    if (index >= subpaths || at + length > size) return fits = false;
    table[index++] = ClipSubpath{run.flags, run.count, static_cast<std::uint32_t>(at)};
    std::memcpy(bytes + at, run.pptfx, static_cast<std::size_t>(length));
    at += length;
    return true;
  });
  // A path that yields less than was measured fails too, as table entries or point bytes would be
  // left unset.
  return fits && index == subpaths && at == size ? 0 : -1;
}

bool path_ClipRecordsValid(const ClipRecords* records, std::uint32_t size, std::uint32_t subpaths) {
  if (records == nullptr) return false;
  const std::uint64_t tableBytes = std::uint64_t{subpaths} * kSubpathBytes;
  if (tableBytes > size) return false;
  const ClipSubpath* table = Table(records);
  for (std::uint32_t i = 0; i < subpaths; ++i) {
    const ClipSubpath& s = table[i];
    // An offset counts from the start of the block, so one below `tableBytes` would read table
    // entries as points.
    if (s.firstPoint < tableBytes || s.firstPoint % alignof(POINTFIX) != 0) return false;
    // Widened to 64 bits before multiplying: a count of 0x20000000 times 8 bytes is 0x100000000,
    // which would wrap to 0 in 32 bits and pass.
    if (std::uint64_t{s.firstPoint} + std::uint64_t{s.count} * kPointBytes > size) return false;
  }
  return true;
}

// No range check here: `i` must be below the block's subpath count.
const ClipSubpath& path_ClipSubpath(const ClipRecords* records, std::uint32_t i) { return Table(records)[i]; }

const POINTFIX* path_ClipSubpathPoints(const ClipRecords* records, const ClipSubpath& subpath) {
  return reinterpret_cast<const POINTFIX*>(reinterpret_cast<const std::uint8_t*>(records) + subpath.firstPoint);
}

// Compares flags, counts and point bytes but not the offsets themselves. A null block equals
// nothing, not even another null.
bool path_ClipRecordsEqual(const ClipRecords* a, std::uint32_t aSize, std::uint32_t aCount, const ClipRecords* b,
                           std::uint32_t bSize, std::uint32_t bCount) {
  if (aSize != bSize || aCount != bCount || a == nullptr || b == nullptr) return false;
  for (std::uint32_t i = 0; i < aCount; ++i) {
    const ClipSubpath& x = Table(a)[i];
    const ClipSubpath& y = Table(b)[i];
    if (x.flags != y.flags || x.count != y.count) return false;
    if (std::memcmp(path_ClipSubpathPoints(a, x), path_ClipSubpathPoints(b, y),
                    static_cast<std::size_t>(x.count) * kPointBytes) != 0)
      return false;
  }
  return true;
}

// On kCaptureDone the caller owns the block and releases it with GlobalFree; on any other result
// the outputs stay null and 0.
int path_CaptureClipRecords(PATHOBJ* path, ClipRecords** records, std::uint32_t* size, std::uint32_t* subpaths) {
  *records = nullptr;
  *size = 0;
  *subpaths = 0;
  std::uint32_t runs = 0, points = 0;
  const std::uint32_t bytes = path_MeasurePath(path, &runs, &points);
  // A path with runs but no size is too large to copy and is reported like a failed allocation.
  if (bytes == 0) return runs == 0 ? tarnrender::kCaptureEmpty : tarnrender::kCaptureNoMemory;
  auto* block = static_cast<ClipRecords*>(GlobalAlloc(GPTR, bytes));
  if (block == nullptr) return tarnrender::kCaptureNoMemory;
  if (path_ExtractPath(path, block, bytes, runs) != 0) {
    GlobalFree(block);
    return tarnrender::kCaptureNoMemory;
  }
  *records = block;
  *size = bytes;
  *subpaths = runs;
  return tarnrender::kCaptureDone;
}

// --- the PDEV's clip-path cache -----------------------------------------------------------------

namespace {

// Leaves `clip.state` alone; with `cachedPath` null, no later comparison can report a hit.
void FreeCache(DriverPdev* pdev) {
  ClipState& clip = pdev->clip;
  if (clip.cachedPath != nullptr && pdev->heap != nullptr) HeapFree(pdev->heap, 0, clip.cachedPath);
  clip.cachedPath = nullptr;
  clip.pathBytes = 0;
  clip.pathSubpaths = 0;
}

// A fresh zero-filled cache buffer of `size` bytes (the old one freed); null
// without memory, the cache then empty.
ClipRecords* NewCache(DriverPdev* pdev, std::uint32_t size) {
  // The new buffer is only returned: the caller sets `cachedPath` and its two sizes once the
  // contents are complete.
  FreeCache(pdev);
  if (pdev->heap == nullptr) return nullptr;
  return static_cast<ClipRecords*>(HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, size));
}

// A cached path counts as a hit only while the printer clips with it; after a page or rectangle
// clip the same path has to be sent again.
bool PathClipInForce(const DriverPdev* pdev) { return pdev->clip.state == tarndraw::kClipPath; }

}  // namespace

// Updates the cache only. SetClipPath marks the path as in force after the printer has taken it,
// and on kClipCacheNotStored draws from the caller's records instead.
int path_UpdateClipCache(DriverPdev* pdev, const ClipRecords* records, std::uint32_t size, std::uint32_t subpaths) {
  if (pdev == nullptr || subpaths == 0 || !path_ClipRecordsValid(records, size, subpaths)) return tarnrender::kClipCacheFailed;
  ClipState& clip = pdev->clip;
  if (PathClipInForce(pdev) &&
      path_ClipRecordsEqual(records, size, subpaths, clip.cachedPath, clip.pathBytes, clip.pathSubpaths))
    return tarnrender::kClipCacheHit;
  ClipRecords* copy = NewCache(pdev, size);
  if (copy == nullptr) return tarnrender::kClipCacheNotStored;
  // Points are found by their offsets, so the bytes are the copy.
  std::memcpy(copy, records, size);
  clip.cachedPath = copy;
  clip.pathBytes = size;
  clip.pathSubpaths = subpaths;
  return tarnrender::kClipCacheStored;
}

int path_CacheClipPath(DriverPdev* pdev, PATHOBJ* path) {
  if (pdev == nullptr) return tarnrender::kClipCacheFailed;
  std::uint32_t runs = 0, points = 0;
  const std::uint32_t size = path_MeasurePath(path, &runs, &points);
  if (size == 0) return tarnrender::kClipCacheFailed;
  ClipState& clip = pdev->clip;
  // Only a path of equal size and run count can match, so only then is a temporary copy made for
  // comparison; any other path is extracted straight into a new cache buffer.
  if (PathClipInForce(pdev) && clip.cachedPath != nullptr && size == clip.pathBytes && runs == clip.pathSubpaths) {
    auto* candidate = static_cast<ClipRecords*>(GlobalAlloc(GPTR, size));
    if (candidate == nullptr) {
      // Without the copy nothing shows whether the cached path still matches, so it is dropped and
      // the caller sends the live path.
      FreeCache(pdev);
      return tarnrender::kClipCacheNotStored;
    }
    int result = tarnrender::kClipCacheFailed;
    if (path_ExtractPath(path, candidate, size, runs) == 0) {
      if (path_ClipRecordsEqual(candidate, size, runs, clip.cachedPath, clip.pathBytes, clip.pathSubpaths)) {
        result = tarnrender::kClipCacheHit;
      } else {
        // The sizes are equal here, so the buffer is reused and `pathBytes` and `pathSubpaths`
        // stay right.
        std::memcpy(clip.cachedPath, candidate, size);
        result = tarnrender::kClipCacheStored;
      }
    }
    GlobalFree(candidate);
    return result;
  }
  ClipRecords* cache = NewCache(pdev, size);
  if (cache == nullptr) return tarnrender::kClipCacheNotStored;
  if (path_ExtractPath(path, cache, size, runs) != 0) {
    // `cache` is not yet in `clip.cachedPath`, so it is freed directly; NewCache has already left
    // the cache empty.
    HeapFree(pdev->heap, 0, cache);
    return tarnrender::kClipCacheFailed;
  }
  clip.cachedPath = cache;
  clip.pathBytes = size;
  clip.pathSubpaths = runs;
  return tarnrender::kClipCacheStored;
}
