// ID lists that grow from the caller's array, conflict ranks and reports
// whose copies own their lists.

#include <cstdlib>

#include "cst_fixture.h"

namespace csttest {
namespace {

TEST(ChangedIds, GrowsFromTheCallersArrayInStepsOfFive) {
  WORD room[5] = {};
  ChangedIdList list{room, 0};
  for (WORD id = 1; id <= 5; ++id) ASSERT_EQ(cst_AddChangedId(id, 5, &list), 0);
  EXPECT_EQ(list.ids, room);
  ASSERT_EQ(cst_AddChangedId(6, 5, &list), 0);
  EXPECT_NE(list.ids, room);  // moved to a heap block of 10
  EXPECT_EQ(cst_ListCapacity(5, 6), 10);
  for (WORD id = 7; id <= 11; ++id) ASSERT_EQ(cst_AddChangedId(id, 5, &list), 0);
  EXPECT_EQ(cst_ListCapacity(5, 11), 15);
  EXPECT_EQ(cst_AddChangedId(3, 5, &list), 0);  // already listed
  EXPECT_EQ(list.count, 11);
  EXPECT_EQ(Ids(list), (std::vector<WORD>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(room[4], 5);  // the caller's array is left as it was
  cst_FreeChangedIds(5, &list, room);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(cst_AddChangedId(1, 5, nullptr), 1);
}

TEST(ChangedIds, CapacityTable) {
  struct Case {
    WORD n, count, capacity;
  } cases[] = {{5, 0, 5}, {5, 5, 5}, {5, 6, 10}, {5, 10, 10}, {5, 11, 15}, {8, 9, 13}, {20, 21, 25}, {10, 16, 20}};
  for (const Case& c : cases) EXPECT_EQ(cst_ListCapacity(c.n, c.count), c.capacity) << c.n << " " << c.count;
}

TEST(ConflictKinds, RaiseOnlyByHigherRank) {
  WORD kind = 3;
  cst_RaiseConflictKind(&kind, 1);
  EXPECT_EQ(kind, 1);
  cst_RaiseConflictKind(&kind, 6);
  EXPECT_EQ(kind, 6);
  cst_RaiseConflictKind(&kind, 7);
  EXPECT_EQ(kind, 6);
  WORD unknown = 42;  // rank 0 as the current kind
  cst_RaiseConflictKind(&unknown, 4);
  EXPECT_EQ(unknown, 4);
  cst_RaiseConflictKind(&unknown, 99);  // unknown new kinds are ignored
  EXPECT_EQ(unknown, 4);
  const WORD order[] = {6, 1, 7, 8, 15, 14, 12, 10, 13, 11, 2, 5, 3, 9, 4, 0};
  for (std::size_t i = 1; i < std::size(order); ++i) {
    EXPECT_GT(cst_ConflictRank(order[i - 1]), cst_ConflictRank(order[i])) << order[i];
  }
}

TEST(ConflictReport, NinthPositionMovesToTheHeapAndCopiesOwnTheirLists) {
  CstConflictReport* source = cst_NewConflictReport();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->fired7.list.ids, source->fired7.room);
  for (WORD p = 1; p <= 9; ++p) ASSERT_EQ(cst_AddReportRecordNumber(0, source, p), 0);
  EXPECT_TRUE(source->fired7.OnHeap());
  EXPECT_EQ(cst_ListCapacity(8, 9), 13);
  ASSERT_EQ(cst_AddReportRecordNumber(1, source, 4), 0);
  for (WORD id = 100; id < 130; ++id) ASSERT_EQ(cst_AddChangedId(id, 20, &source->involved.list), 0);
  source->kind = 3;
  source->involvedMask = 0x0A;

  CstConflictReport* copy = cst_NewConflictReport();
  ASSERT_EQ(cst_CopyConflictReport(copy, source), 0);
  EXPECT_NE(copy->fired7.list.ids, source->fired7.list.ids);
  EXPECT_EQ(copy->fired8.list.ids, copy->fired8.room);  // inside its own room, not the source's
  cst_FreeConflictReport(source);  // the copy must not depend on it (AddressSanitizer watches)
  EXPECT_EQ(copy->kind, 3);
  EXPECT_EQ(copy->involvedMask, 0x0A);
  EXPECT_EQ(Ids(copy->fired7.list), (std::vector<WORD>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(Ids(copy->fired8.list), (std::vector<WORD>{4}));
  EXPECT_EQ(copy->involved.list.count, 30);
  EXPECT_EQ(copy->involved.list.ids[29], 129);
  // The copy's heap list keeps the source's capacity: it grows on as usual.
  ASSERT_EQ(cst_AddReportRecordNumber(0, copy, 10), 0);
  cst_ClearConflictReport(copy);
  EXPECT_EQ(copy->fired7.list.ids, copy->fired7.room);
  EXPECT_EQ(copy->involved.list.count, 0);
  cst_FreeConflictReport(copy);
}

}  // namespace
}  // namespace csttest
