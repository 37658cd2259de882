// The page transformation cache and its matrix holder.
#include "tarndraw/xl_ctm_cache.h"

#include <cstring>
#include <new>

#include "tarndraw/xl_writer.h"

namespace {
// Keeps the page matrix last sent to the printer, so that a matrix equal to it is not sent again.
// PageCtmCache ties one pdev to one CtmHolder; xl_CtmCacheApply compares with the holder, writes
// through xl_SetPageCtm and then stores. The holder functions dereference their argument untested,
// while the cache functions accept null, which is what xl_CtmCacheCreate returns when caching is
// disabled.
constexpr std::size_t kMatrixBytes = 6 * sizeof(float);
// The compare flag a cache starts with, and what a missing cache reports.
constexpr std::int32_t kCompareOn = 1;
}  // namespace

CtmHolder* xl_CtmHolderCreate() {
  auto* holder = new (std::nothrow) CtmHolder{};
  if (holder != nullptr) holder->compare = kCompareOn;
  return holder;
}

void xl_CtmHolderFree(CtmHolder* holder) { delete holder; }

std::int32_t xl_CtmHolderSetCompare(CtmHolder* holder, std::int32_t flag) {
  std::int32_t previous = holder->compare;
  holder->compare = flag;
  return previous;
}

// A zero flag makes every comparison fail, so xl_CtmCacheApply then sends each matrix, even a
// repeated one, and still stores it.
bool xl_CtmHolderEquals(const CtmHolder* holder, const float matrix[6]) {
  // Bit for bit: -0.0 and 0.0 are different matrices to the printer's eye.
  return holder->compare != 0 && std::memcmp(holder->matrix, matrix, kMatrixBytes) == 0;
}

void xl_CtmHolderStore(CtmHolder* holder, const float matrix[6]) {
  std::memcpy(holder->matrix, matrix, kMatrixBytes);
}

void xl_CtmHolderGet(const CtmHolder* holder, float matrix[6]) {
  std::memcpy(matrix, holder->matrix, kMatrixBytes);
}

void xl_CtmHolderClear(CtmHolder* holder) { std::memset(holder->matrix, 0, kMatrixBytes); }

PageCtmCache* xl_CtmCacheCreate(DriverPdev* pdev, int enabled) {
  if (pdev == nullptr || enabled == 0) return nullptr;
  auto* cache = new (std::nothrow) PageCtmCache{pdev, xl_CtmHolderCreate()};
  // A cache without a holder must not get out, because the later calls use cache->holder without a
  // test.
  if (cache != nullptr && cache->holder == nullptr) {
    delete cache;
    return nullptr;
  }
  return cache;
}

int xl_CtmCacheFree(PageCtmCache* cache) {
  if (cache != nullptr) {
    xl_CtmHolderFree(cache->holder);
    delete cache;
  }
  return 0;
}

int xl_CtmCacheResetState(PageCtmCache* cache) {
  if (cache != nullptr) xl_InvalidateStateCache(cache->owner);
  return 0;
}

int xl_CtmCacheResetPage(PageCtmCache* cache) {
  if (cache != nullptr) {
    xl_InvalidateStateCache(cache->owner);
    // The state reset alone leaves the held matrix in place; a page reset also zeroes it, so the
    // first real matrix of the page differs and is sent.
    xl_CtmHolderClear(cache->holder);
  }
  return 0;
}

std::int32_t xl_CtmCacheSetCompare(PageCtmCache* cache, std::int32_t flag) {
  if (cache == nullptr) return kCompareOn;
  return xl_CtmHolderSetCompare(cache->holder, flag);
}

int xl_CtmCacheApply(PageCtmCache* cache, const float matrix[6]) {
  if (cache == nullptr) return -1;
  if (xl_CtmHolderEquals(cache->holder, matrix)) return 0;
  if (xl_SetPageCtm(cache->owner, matrix) != 0) return -1;
  // Stored only after the write worked: a matrix whose write failed must not match on the next
  // call and be skipped.
  xl_CtmHolderStore(cache->holder, matrix);
  return 0;
}

int xl_CtmCacheStore(PageCtmCache* cache, const float matrix[6]) {
  // Records a matrix without writing it, so a following xl_CtmCacheApply of the same matrix sends
  // nothing.
  if (cache != nullptr) xl_CtmHolderStore(cache->holder, matrix);
  return 0;
}

int xl_CtmCacheGetMatrix(PageCtmCache* cache, float matrix[6]) {
  if (cache == nullptr) return -1;
  xl_CtmHolderGet(cache->holder, matrix);
  return 0;
}

int xl_CtmCacheClipToPage(PageCtmCache* cache) {
  if (cache == nullptr) return -1;
  return xl_SetClipToPage(cache->owner) != 0 ? -1 : 0;
}
