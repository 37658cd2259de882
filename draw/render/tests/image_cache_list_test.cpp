// The image cache's entry list on its own: order, both ends, ownership of
// rows and clip records, and the sequence key.
#include <gtest/gtest.h>

#include <vector>

#include "alloc_faults.h"
#include "engine_paths.h"
#include "image_record_support.h"
#include "tarnplat/winbase.h"
#include "tarnrender/image_cache.h"

namespace {
using tarnrender::kCacheFirst;
using tarnrender::kCacheLast;

// Runs the entry list without a printer or a job: a fresh list is made before each fixture test
// and freed after it. Entries are told apart by the x of their records, which are read back by
// walking the list from its first entry. Other tests hand over global memory blocks and check who
// owns them after success, refusal and removal. Allocation failures are armed just around the call
// under test and disarmed before the checks that follow.
class CacheListTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, img_CacheListCreate(&list_)); }
  void TearDown() override { EXPECT_EQ(0, img_CacheListFree(list_)); }
  // Appends an entry whose record's x tells it apart.
  ImageCacheEntry* Append(float x) {
    ImageCacheEntry* entry = nullptr;
    EXPECT_EQ(0, img_CacheEntryAppend(list_, &entry));
    ImageRecord record;
    record.x = x;
    EXPECT_EQ(0, img_CacheEntrySetRecord(entry, &record));
    return entry;
  }
  std::vector<float> Order() {
    std::vector<float> xs;
    ImageCacheEntry* entry = nullptr;
    // Any nonzero answer ends the walk, so an empty list, for which img_CacheEntryEnd answers 1,
    // gives an empty vector.
    for (int at = img_CacheEntryEnd(list_, kCacheFirst, &entry); at == 0; at = img_CacheEntryNext(&entry)) {
      ImageRecord record;
      EXPECT_EQ(0, img_CacheEntryGetRecord(entry, &record));
      xs.push_back(record.x);
    }
    return xs;
  }
  ImageCacheList* list_ = nullptr;
};

TEST_F(CacheListTest, EntriesKeepTheirOrderAndLeaveFromEitherEnd) {
  ImageCacheEntry* entry = nullptr;
  EXPECT_EQ(1, img_CacheEntryEnd(list_, kCacheFirst, &entry));  // empty
  EXPECT_EQ(-1, img_CacheEntryRemove(list_, kCacheFirst, 1));
  for (float x : {1.0f, 2.0f, 3.0f, 4.0f}) Append(x);
  EXPECT_EQ(4u, img_CacheEntryCount(list_));
  EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), Order());
  // Taking 4 off the end and 1 off the front leaves 2 and 3.
  EXPECT_EQ(0, img_CacheEntryRemove(list_, kCacheLast, 1));
  EXPECT_EQ(0, img_CacheEntryRemove(list_, kCacheFirst, 1));
  EXPECT_EQ((std::vector<float>{2, 3}), Order());
  EXPECT_EQ(-1, img_CacheEntryRemove(list_, 2, 1));  // only the ends
  ASSERT_EQ(0, img_CacheEntryEnd(list_, kCacheLast, &entry));
  EXPECT_EQ(tarnrender::kCacheNoMore, img_CacheEntryNext(&entry));
  // The new entry goes behind the current last one, also after removals at both ends.
  Append(5);
  EXPECT_EQ((std::vector<float>{2, 3, 5}), Order());
  EXPECT_EQ(0, img_CacheClear(list_));
  EXPECT_EQ(0u, img_CacheEntryCount(list_));
  EXPECT_EQ(1, img_CacheEntryEnd(list_, kCacheLast, &entry));
  Append(6);  // usable again after clearing
  EXPECT_EQ((std::vector<float>{6}), Order());
}

TEST_F(CacheListTest, RowsAndClipRecordsBelongToTheEntry) {
  ImageCacheEntry* entry = Append(1);
  std::uint8_t* rows = nullptr;
  EXPECT_EQ(-1, img_CacheEntryLockData(entry, &rows));  // none yet
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 12);
  // A successful store hands the block to the entry, so the test must not free it afterwards.
  ASSERT_EQ(0, img_CacheEntryStoreData(entry, block));
  HGLOBAL second = GlobalAlloc(GMEM_MOVEABLE, 1);
  EXPECT_EQ(-1, img_CacheEntryStoreData(entry, second));  // it holds rows already
  // The refused block still belongs to the caller, who has to free it.
  GlobalFree(second);
  ASSERT_EQ(0, img_CacheEntryLockData(entry, &rows));
  EXPECT_NE(nullptr, rows);
  ClipSnapshot clip{};
  clip.complexity = DC_COMPLEX;
  // The contents are never looked at; the block only needs an address to compare and memory to be
  // freed. GPTR memory is fixed, so the returned handle is usable as the pointer itself.
  clip.records = static_cast<ClipRecords*>(GlobalAlloc(GPTR, 64));
  clip.recordsSize = 64;
  ASSERT_EQ(0, img_CacheEntrySetClip(entry, &clip));
  ClipSnapshot back{};
  ASSERT_EQ(0, img_CacheEntryGetClip(entry, &back));
  // Equal pointers show that the entry hands out the block it was given rather than a copy, so
  // whoever reads a clip back must not free its records.
  EXPECT_EQ(clip.records, back.records);
  // Removal with freeData frees both (the sanitizer reports leaks otherwise).
  EXPECT_EQ(0, img_CacheEntryRemove(list_, kCacheFirst, 1));
  // Without it they stay with whoever took them.
  entry = Append(2);
  HGLOBAL kept = GlobalAlloc(GMEM_MOVEABLE, 4);
  ASSERT_EQ(0, img_CacheEntryStoreData(entry, kept));
  EXPECT_EQ(0, img_CacheEntryRemove(list_, kCacheLast, 0));
  // The size can still be read after the entry is gone, so the handle outlived it and is the
  // test's to free.
  EXPECT_EQ(4u, GlobalSize(kept));
  GlobalFree(kept);
}

// No memory for the entry: the caller keeps its rows, flushes and writes
// the image directly.
TEST_F(CacheListTest, NoMemoryForTheEntryLeavesTheRowsWithTheCaller) {
  // Two rows of two pixels at three bytes each, 12 bytes without padding.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 2 * 2 * 3);
  auto* rows = static_cast<std::uint8_t*>(GlobalLock(block));
  ImageRecord record = cachetest::RgbRecord(2, 2);
  const RECTL r{0, 0, 2, 2};
  // The count names the allocation that fails, here the first one, and 0 switches the failures off
  // again.
  imgtest::FailAllocation(1);
  EXPECT_EQ(tarnrender::kCacheAddNoMemory, img_CacheAddImage(list_, nullptr, &r, &record, &rows, &block));
  imgtest::FailAllocation(0);
  EXPECT_EQ(0u, img_CacheEntryCount(list_));
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(rows, GlobalLock(block));  // still locked for the caller
  // The same arguments work on the second try, so the failed call left record, rows and block fit
  // for use. On success the block variable is cleared, which tells the caller that it no longer
  // owns the memory.
  EXPECT_EQ(tarnrender::kCacheAdded, img_CacheAddImage(list_, nullptr, &r, &record, &rows, &block));
  EXPECT_EQ(nullptr, block);
  EXPECT_EQ(1u, img_CacheEntryCount(list_));
}

// A complex clip whose path cannot be copied for want of memory gets its
// own answer: the image is written directly with the live clip instead.
TEST(CaptureClip, ComplexClipWithoutMemoryIsNotCaptured) {
  pathtest::Clip complex(DC_COMPLEX, {RECTL{0, 0, 100, 300}, RECTL{150, 0, 300, 300}});
  const RECTL r{0, 0, 50, 50};
  // Fails the first allocation, then the second, and so on until a round makes fewer allocations
  // than failAt. Were the copy to need two, rounds 1 and 2 would fail and round 3, counting 2
  // calls, would succeed and end the loop.
  for (int failAt = 1;; ++failAt) {
    SCOPED_TRACE(failAt);
    ClipSnapshot snapshot;
    imgtest::FailAllocation(failAt);
    const int rc = img_CaptureClip(&r, complex.object, &snapshot);
    const int calls = imgtest::Allocations();
    imgtest::FailAllocation(0);
    if (calls < failAt) {
      ASSERT_EQ(0, rc);
      EXPECT_GT(failAt, 1);  // the copy did allocate
      EXPECT_NE(nullptr, snapshot.records);
      // One subpath for each of the clip's two rectangles.
      EXPECT_EQ(2u, snapshot.subpaths);
      // No list is involved here, so a captured snapshot's records belong to the caller.
      GlobalFree(snapshot.records);
      break;
    }
    EXPECT_EQ(tarnrender::kCacheAddClipNotCaptured, rc);
    // A failed capture leaves no partly filled block behind for the caller to free.
    EXPECT_EQ(nullptr, snapshot.records);
  }
}

TEST_F(CacheListTest, TheRecordsPaletteIsNotKept) {
  ImageCacheEntry* entry = Append(1);
  std::uint8_t palette[6] = {};
  ImageRecord record;
  // The palette is an array on this function's stack, and an entry that kept the pointer could
  // outlive it.
  record.palette = palette;
  ASSERT_EQ(0, img_CacheEntrySetRecord(entry, &record));
  ImageRecord back;
  ASSERT_EQ(0, img_CacheEntryGetRecord(entry, &back));
  EXPECT_EQ(nullptr, back.palette);
}

TEST_F(CacheListTest, SequenceKeyIsCopiedWhole) {
  // Four different values, so that fields swapped in copying would show.
  const tarnrender::ImageSequenceKey key{1, 24, 100, 20};
  ASSERT_EQ(0, img_CacheKeySet(list_, &key));
  tarnrender::ImageSequenceKey back{};
  ASSERT_EQ(0, img_CacheKeyGet(list_, &back));
  EXPECT_EQ(1, back.kind);
  EXPECT_EQ(24, back.bitsPerPixel);
  EXPECT_EQ(100u, back.width);
  EXPECT_EQ(20u, back.height);
  EXPECT_EQ(-1, img_CacheKeyGet(nullptr, &back));
  EXPECT_EQ(-1, img_CacheKeySet(list_, nullptr));
}

TEST(CacheListArguments, MissingArgumentsAreRefused) {
  ImageCacheEntry* entry = nullptr;
  EXPECT_EQ(-1, img_CacheListCreate(nullptr));
  EXPECT_EQ(-1, img_CacheEntryAppend(nullptr, &entry));
  EXPECT_EQ(-1, img_CacheEntryEnd(nullptr, kCacheFirst, &entry));
  EXPECT_EQ(-1, img_CacheEntryNext(nullptr));
  EXPECT_EQ(-1, img_CacheClear(nullptr));
  EXPECT_EQ(-1, img_CacheListFree(nullptr));
  RECTL r{0, 0, 1, 1};
  ClipSnapshot snapshot;
  EXPECT_EQ(-1, img_CaptureClip(nullptr, nullptr, &snapshot));
  EXPECT_EQ(-1, img_CaptureClip(&r, nullptr, nullptr));
  // Rectangle and snapshot are required, but the clip object may be null; it then counts as
  // DC_TRIVIAL, with no records to free.
  EXPECT_EQ(0, img_CaptureClip(&r, nullptr, &snapshot));  // the page clip
  EXPECT_EQ(DC_TRIVIAL, snapshot.complexity);
  // Unlike the refusals above, a null argument here is answered with 0.
  EXPECT_EQ(0, img_CacheEmitImages(nullptr));
}

}  // namespace
