// The page transformation cache: the page pipeline hands every page matrix
// (N-up cell, booklet or poster tile, duplex back, scaling) here, and the
// PCL XL page transformation is written only when the matrix differs from
// the one last written. It is also where the pipeline forgets the writer's
// graphics-state cache at page boundaries.
//
// A job that does not enable the cache has none; every operation then takes
// a null cache: those that would write or read a matrix answer -1, the
// others do nothing and answer 0.
#pragma once

#include <cstdint>

struct DriverPdev;

struct CtmHolder {
  std::int32_t compare;  // 0: every apply writes
  float matrix[6];       // a b c d tx ty, compared bit for bit
};

struct PageCtmCache {
  DriverPdev* owner;
  CtmHolder* holder;
};

// Null when there is no PDEV, the cache is not enabled or memory runs out.
PageCtmCache* xl_CtmCacheCreate(DriverPdev* pdev, int enabled);
int xl_CtmCacheFree(PageCtmCache* cache);
// Forgets the writer's graphics-state cache.
int xl_CtmCacheResetState(PageCtmCache* cache);
// Forgets the state cache and the held matrix: the next apply writes.
int xl_CtmCacheResetPage(PageCtmCache* cache);
// Answers the previous flag.
std::int32_t xl_CtmCacheSetCompare(PageCtmCache* cache, std::int32_t flag);
int xl_CtmCacheApply(PageCtmCache* cache, const float matrix[6]);
int xl_CtmCacheStore(PageCtmCache* cache, const float matrix[6]);
int xl_CtmCacheGetMatrix(PageCtmCache* cache, float matrix[6]);
int xl_CtmCacheClipToPage(PageCtmCache* cache);

CtmHolder* xl_CtmHolderCreate();
void xl_CtmHolderFree(CtmHolder* holder);
std::int32_t xl_CtmHolderSetCompare(CtmHolder* holder, std::int32_t flag);
bool xl_CtmHolderEquals(const CtmHolder* holder, const float matrix[6]);
void xl_CtmHolderStore(CtmHolder* holder, const float matrix[6]);
void xl_CtmHolderGet(const CtmHolder* holder, float matrix[6]);
void xl_CtmHolderClear(CtmHolder* holder);
