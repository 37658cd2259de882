// ID lists and conflict reports: lists that start in the caller's array and
// grow on the heap, the ranking of conflict kinds, and reports whose copies
// own their lists.

#include <cstdlib>
#include <cstring>
#include <new>

#include "tarncst/cst_engine.h"

using namespace tarncst;

// Keeps lists of unique 16-bit ids that start in an array the caller owns and move to heap blocks
// once that array is full. No capacity is stored: it is worked out from the count and the starting
// size n, so one list needs the same n in every call that adds to it or frees it. Reports hold
// three such lists, and copying a report gives the destination separate storage. A kind ranking
// decides which conflict kind is kept when several are raised.
WORD cst_ListCapacity(WORD n, WORD count) {
  if (count <= n) return n;
  const unsigned extra = count - n;
  // Rounds the overflow up to whole growth steps: a count of n + 1 gives n + kCstGrowth, and a
  // count of n + kCstGrowth gives the same.
  return static_cast<WORD>(n + kCstGrowth * ((extra + kCstGrowth - 1) / kCstGrowth));
}

bool cst_ListHasId(const ChangedIdList* list, WORD id) {
  if (list == nullptr || list->ids == nullptr) return false;
  for (WORD i = 0; i < list->count; ++i) {
    if (list->ids[i] == id) return true;
  }
  return false;
}

WORD cst_AddChangedId(WORD id, WORD n, ChangedIdList* list) {
  if (list == nullptr || list->ids == nullptr) return kCstFailed;
  // Tested before the capacity check, so a duplicate succeeds even when the list is full and could
  // not grow.
  if (cst_ListHasId(list, id)) return kCstOk;
  const WORD count = list->count;
  if (count == 0xFFFF) return kCstNoMemory;
  // Full when the count reached the capacity it implies: the caller's n, or
  // the last heap block.
  if (count >= n && cst_ListCapacity(n, count) == count) {
    const unsigned grown = static_cast<unsigned>(count) + kCstGrowth;
    if (grown > 0xFFFF) return kCstNoMemory;
    auto* block = static_cast<WORD*>(std::calloc(grown, sizeof(WORD)));
    if (block == nullptr) return kCstNoMemory;
    // The old ids are copied before the old block is freed, and a failed allocation above leaves
    // the list as it was.
    if (count > 0) std::memcpy(block, list->ids, count * sizeof(WORD));
    if (count > n) std::free(list->ids);  // a heap block replaced by a larger one
    list->ids = block;
  }
  list->ids[list->count++] = id;
  return kCstOk;
}

WORD cst_AddChangedIds(WORD n, ChangedIdList* list, const WORD* ids, WORD count) {
  if (count > 0 && ids == nullptr) return kCstFailed;
  for (WORD i = 0; i < count; ++i) {
    const WORD rc = cst_AddChangedId(ids[i], n, list);
    if (rc != kCstOk) return rc;
  }
  return kCstOk;
}

// A count above n is the sign that ids is a heap block. Afterwards the list is empty and points at
// room, which must hold at least n entries because all n are zeroed.
void cst_FreeChangedIds(WORD n, ChangedIdList* list, WORD* room) {
  if (list == nullptr) return;
  if (list->ids != nullptr && list->ids != room && list->count > n) std::free(list->ids);
  list->ids = room;
  list->count = 0;
  if (room != nullptr) std::memset(room, 0, n * sizeof(WORD));
}

// --- conflict kinds --------------------------------------------------------------------

namespace {

struct KindRank {
  WORD kind;
  int rank;
};
constexpr KindRank kKindRanks[] = {
    {6, 900}, {1, 800}, {7, 700}, {8, 600}, {15, 590}, {14, 580}, {12, 555}, {10, 550},
    {13, 545}, {11, 540}, {2, 500}, {5, 400}, {3, 300}, {9, 270}, {4, 200}, {0, 100},
};

}  // namespace

// 0 for a kind that is not ranked.
int cst_ConflictRank(WORD kind) {
  for (const KindRank& r : kKindRanks) {
    if (r.kind == kind) return r.rank;
  }
  return 0;
}

void cst_RaiseConflictKind(WORD* kind, WORD newKind) {
  if (kind == nullptr) return;
  const int rank = cst_ConflictRank(newKind);
  if (rank == 0) return;  // unknown kinds never replace anything
  // Strictly higher wins: kind 5 (400) leaves a current 2 (500) alone, while kind 1 (800) replaces
  // it. An unranked current kind counts as 0, so any ranked kind replaces it.
  if (rank > cst_ConflictRank(*kind)) *kind = newKind;
}

// --- reports ---------------------------------------------------------------------------

CstConflictReport* cst_NewConflictReport() { return new (std::nothrow) CstConflictReport(); }

void cst_FreeConflictReport(CstConflictReport* report) { delete report; }

void cst_ClearConflictReport(CstConflictReport* report) {
  if (report == nullptr) return;
  report->kind = 0;
  report->involvedMask = 0;
  report->fired7.Clear();
  report->fired8.Clear();
  report->involved.Clear();
}

namespace {

// The destination gets its own copy: its room, or a heap block of the
// source list's capacity.
template <WORD N>
WORD CopyRoom(CstIdRoom<N>* to, const CstIdRoom<N>& from) {
  to->Clear();
  const WORD count = from.list.count;
  // This branch sets only the count, so it depends on Clear having left list.ids pointing at room.
  if (count <= N) {
    if (count > 0) std::memcpy(to->room, from.list.ids, count * sizeof(WORD));
    to->list.count = count;
    return kCstOk;
  }
  // Sized by cst_ListCapacity rather than by count, because a later cst_AddChangedId assumes that
  // capacity and writes into the spare slots.
  auto* block = static_cast<WORD*>(std::calloc(cst_ListCapacity(N, count), sizeof(WORD)));
  if (block == nullptr) return kCstNoMemory;
  std::memcpy(block, from.list.ids, count * sizeof(WORD));
  to->list.ids = block;
  to->list.count = count;
  return kCstOk;
}

}  // namespace

WORD cst_CopyConflictReport(CstConflictReport* destination, const CstConflictReport* source) {
  if (destination == nullptr || source == nullptr) return kCstFailed;
  // Must come before the clear below, which would otherwise wipe the source of a self-copy.
  if (destination == source) return kCstOk;
  cst_ClearConflictReport(destination);
  destination->kind = source->kind;
  destination->involvedMask = source->involvedMask;
  WORD rc = CopyRoom(&destination->fired7, source->fired7);
  if (rc == kCstOk) rc = CopyRoom(&destination->fired8, source->fired8);
  if (rc == kCstOk) rc = CopyRoom(&destination->involved, source->involved);
  // A failed copy leaves an empty report, never a partly filled one.
  if (rc != kCstOk) cst_ClearConflictReport(destination);
  return rc;
}

WORD cst_AddReportRecordNumber(int selector, CstConflictReport* report, WORD position) {
  if (report == nullptr) return kCstFailed;
  // Selector 0 picks fired7 and any other value fired8. A position already listed is not added
  // twice.
  ChangedIdList* list = selector == 0 ? &report->fired7.list : &report->fired8.list;
  return cst_AddChangedId(position, kCstReportRecordCapacity, list);
}
