// The colours of a page, the colour-space byte that carries their count, and
// the page colour state of the job.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tarndraw/xl_codes.h"
#include "tarnrender/render.h"

namespace {

// Checks through Google Test that a page's distinct colours are collected up to a capacity, and
// that the colour-space byte carries their number only while the table is still tracking. Most
// table tests start from a table built by Table, feed it by adding or merging, and then read the
// fields and the byte through SpaceCode. Going over capacity, an explicit stop or merging a
// stopped source clears the enabled field, after which the plain RGB code comes back. The last
// test is separate: it walks job flags and page colour states through the settled query and the
// marking call.
constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kGray = 0x808080;
constexpr std::uint32_t kWhite = tarndraw::kColourWhite, kBlack = tarndraw::kColourBlack;

// Returns an enabled, empty table. The check inside is EXPECT because Google Test's ASSERT macros
// return without a value and so cannot be used in a function that returns one.
ColourTable Table(std::uint16_t capacity, std::uint32_t mode) {
  ColourTable t{};
  EXPECT_EQ(0, clr_ColourTableInit(&t, 1, capacity, mode));
  return t;
}

std::uint8_t SpaceCode(const ColourTable& t, std::uint8_t code = xlenum::kRGB) {
  // The preset 0xEE matches none of the codes expected by the callers, so a call that reports
  // success without writing the byte still fails the test.
  std::uint8_t out = 0xEE;
  EXPECT_EQ(0, clr_ColourSpaceCode(&t, code, &out));
  return out;
}

TEST(ColourTable, InitSetsEverySlotWhiteAndRefusesMoreThanFifteen) {
  ColourTable t{};
  // The count and a slot are dirtied first, so the checks below prove that initialising resets
  // them and does not just rely on a zeroed struct.
  t.count = 9;
  t.colours[3] = kRed;
  ASSERT_EQ(0, clr_ColourTableInit(&t, 1, 15, tarndraw::kColourCountGraysAsBlack));
  EXPECT_EQ(1u, t.enabled);
  EXPECT_EQ(0, t.count);
  EXPECT_EQ(15, t.capacity);
  EXPECT_EQ(tarndraw::kColourCountGraysAsBlack, t.mode);
  for (std::uint32_t slot : t.colours) EXPECT_EQ(kWhite, slot);

  ColourTable refused = Table(3, 0);
  // Fifteen is the largest count that fits in the four bits the colour-space byte has for it, so
  // 16 is refused.
  EXPECT_EQ(-1, clr_ColourTableInit(&refused, 1, 16, 0));
  EXPECT_EQ(3, refused.capacity);  // unchanged
  EXPECT_EQ(-1, clr_ColourTableInit(nullptr, 1, 3, 0));
}

TEST(ColourTable, GraysFoldIntoBlackAndOneColourTooManyStopsTracking) {
  ColourTable t = Table(3, tarndraw::kColourCountGraysAsBlack);
  // Red takes slot 0, gray is stored as black in slot 1, black is then a duplicate, and blue takes
  // slot 2. Three colours at capacity 3 still track; 0x32 below is the count 3 over the low nibble
  // 2.
  for (std::uint32_t c : {kRed, kGray, kBlack, kBlue}) ASSERT_EQ(0, clr_ColourTableAdd(&t, c));
  EXPECT_EQ(1u, t.enabled);
  EXPECT_EQ(3, t.count);
  EXPECT_EQ(kRed, t.colours[0]);
  EXPECT_EQ(kBlack, t.colours[1]);
  EXPECT_EQ(kBlue, t.colours[2]);
  EXPECT_EQ(0x32, SpaceCode(t));

  // The call succeeds even though the fourth colour overflows the table. The count moves to 4, one
  // past the capacity, tracking ends, and green itself is not stored, so slot 3 stays white.
  ASSERT_EQ(0, clr_ColourTableAdd(&t, kGreen));
  EXPECT_EQ(0u, t.enabled);
  EXPECT_EQ(4, t.count);
  EXPECT_EQ(kWhite, t.colours[3]);
  EXPECT_EQ(xlenum::kRGB, SpaceCode(t));
}

// White and the repeated red never add to the count. The first mode keeps black, gray and red (3),
// the second gray and red (2), and the third folds both grays into black beside red (2).
TEST(ColourTable, EachModeCountsItsOwnColours) {
  struct Case {
    std::uint32_t mode;
    std::vector<std::uint32_t> added;
    std::uint16_t count;
  } cases[] = {
      {tarndraw::kColourCountAllButWhite, {kWhite, kBlack, kGray, kRed, kRed}, 3},
      {tarndraw::kColourCountNoBlackOrWhite, {kWhite, kBlack, kGray, kRed, kRed}, 2},
      {tarndraw::kColourCountGraysAsBlack, {kWhite, kBlack, kGray, 0x101010, kRed}, 2},
  };
  for (const Case& c : cases) {
    ColourTable t = Table(15, c.mode);
    for (std::uint32_t colour : c.added) ASSERT_EQ(0, clr_ColourTableAdd(&t, colour));
    EXPECT_EQ(c.count, t.count) << "mode " << c.mode;
    EXPECT_EQ(1u, t.enabled) << "mode " << c.mode;
  }
  // Initialising accepts a mode it does not know; the error only appears when a colour is added.
  ColourTable unknown = Table(15, 3);
  EXPECT_EQ(-1, clr_ColourTableAdd(&unknown, kRed));
  EXPECT_EQ(-1, clr_ColourTableAdd(nullptr, kRed));
}

TEST(ColourTable, TwoColoursOnAnRgbPageGiveTheirCountInTheHighNibble) {
  ColourTable t = Table(15, tarndraw::kColourCountAllButWhite);
  clr_ColourTableAdd(&t, kRed);
  clr_ColourTableAdd(&t, kBlue);
  EXPECT_EQ(0x22, SpaceCode(t));
  EXPECT_EQ(xlenum::kGray, SpaceCode(t, xlenum::kGray));  // only RGB carries the count

  std::uint8_t out = 0;
  EXPECT_EQ(-1, clr_ColourSpaceCode(nullptr, xlenum::kRGB, &out));
  EXPECT_EQ(-1, clr_ColourSpaceCode(&t, xlenum::kRGB, nullptr));
}

TEST(ColourTable, StoppedTableIgnoresColoursAndGivesThePlainCode) {
  ColourTable t = Table(15, tarndraw::kColourCountAllButWhite);
  clr_ColourTableAdd(&t, kRed);
  ASSERT_EQ(0, clr_ColourTableStop(&t));
  EXPECT_EQ(0u, t.enabled);
  // Adding to a stopped table returns 0, not an error, so callers need not test enabled first. The
  // count stays at the 1 reached before the stop.
  ASSERT_EQ(0, clr_ColourTableAdd(&t, kBlue));
  EXPECT_EQ(1, t.count);
  EXPECT_EQ(xlenum::kRGB, SpaceCode(t));
  EXPECT_EQ(-1, clr_ColourTableStop(nullptr));
}

// A table read back with a stored page may carry a capacity the slots cannot
// hold: it never records past its sixteen slots.
TEST(ColourTable, CapacityBeyondTheSlotsStopsAtFifteenColours) {
  ColourTable t = Table(15, tarndraw::kColourCountAllButWhite);
  // Written straight into the field, because initialising would refuse anything above 15.
  t.capacity = 200;
  // The values 1 to 16 are all distinct and none is white. The first fifteen fill slots 0 to 14;
  // the sixteenth raises the count to 16 and stops tracking, leaving the last slot white.
  for (std::uint32_t c = 1; c <= 16; ++c) ASSERT_EQ(0, clr_ColourTableAdd(&t, c));
  EXPECT_EQ(0u, t.enabled);
  EXPECT_EQ(16, t.count);
  EXPECT_EQ(kWhite, t.colours[15]);
  EXPECT_EQ(xlenum::kRGB, SpaceCode(t));
}

TEST(ColourTable, MergeAddsTheSourcesColoursWhileTheTargetTracks) {
  ColourTable target = Table(3, tarndraw::kColourCountAllButWhite);
  ColourTable source = Table(3, tarndraw::kColourCountAllButWhite);
  clr_ColourTableAdd(&target, kRed);
  clr_ColourTableAdd(&source, kRed);
  clr_ColourTableAdd(&source, kBlue);
  // Red is in both tables and counts once, so the target ends with red and blue.
  ASSERT_EQ(0, clr_ColourTableMerge(&target, &source));
  EXPECT_EQ(2, target.count);
  EXPECT_EQ(0x22, SpaceCode(target));

  // Green brings the source to exactly its capacity of 3, so it still tracks. The target below
  // therefore stops because of its own overflow, not because its source had stopped.
  clr_ColourTableAdd(&source, kGreen);
  ColourTable full = Table(3, tarndraw::kColourCountAllButWhite);
  clr_ColourTableAdd(&full, 0x123456);
  clr_ColourTableAdd(&full, 0x654321);
  ASSERT_EQ(0, clr_ColourTableMerge(&full, &source));  // five colours in all
  EXPECT_EQ(0u, full.enabled);

  EXPECT_EQ(-1, clr_ColourTableMerge(nullptr, &source));
  EXPECT_EQ(-1, clr_ColourTableMerge(&target, nullptr));
}

// A source that stopped tracking (it overflowed, or its content was of
// unknown colours) does not know all its colours: the merged page's count is
// unknown too, and no hint is written.
TEST(ColourTable, MergeOfAStoppedSourceStopsTheTarget) {
  ColourTable target = Table(15, tarndraw::kColourCountAllButWhite);
  clr_ColourTableAdd(&target, kRed);
  ColourTable source = Table(2, tarndraw::kColourCountAllButWhite);
  // The third colour exceeds the source's capacity of 2 and stops it. The target has ample room at
  // 15, so only the source's state can explain the target stopping.
  for (std::uint32_t c : {kGreen, kBlue, kGray}) clr_ColourTableAdd(&source, c);
  ASSERT_EQ(0u, source.enabled);
  ASSERT_EQ(0, clr_ColourTableMerge(&target, &source));
  EXPECT_EQ(0u, target.enabled);
  EXPECT_EQ(xlenum::kRGB, SpaceCode(target));
}

// The colour is open only when the job is started, its header is prepared, a sheet is open and the
// state is unset. The last three rows each drop one of those flags and become settled; an open
// page makes no difference.
TEST(PageColour, SettledUnlessASheetIsOpenInAPreparedJobWithTheColourUnknown) {
  constexpr std::int32_t kOpen = tarndraw::kJobStarted | tarndraw::kJobHeaderPrepared | tarndraw::kJobSheetOpen;
  struct Case {
    std::int32_t flags;
    std::int32_t state;
    int settled;
  } cases[] = {
      {kOpen, tarndraw::kPageColourUnset, 0},
      {kOpen | tarndraw::kJobPageOpen, tarndraw::kPageColourUnset, 0},
      {kOpen, tarndraw::kPageColourGray, 1},
      {kOpen, tarndraw::kPageColourColour, 1},
      {tarndraw::kJobStarted | tarndraw::kJobHeaderPrepared, tarndraw::kPageColourUnset, 1},
      {tarndraw::kJobStarted | tarndraw::kJobSheetOpen, tarndraw::kPageColourUnset, 1},
      {tarndraw::kJobHeaderPrepared | tarndraw::kJobSheetOpen, tarndraw::kPageColourUnset, 1},
  };
  auto pdev = std::make_unique<DriverPdev>();
  for (const Case& c : cases) {
    // One device serves all the cases, so flags and state are both rewritten each time; marking
    // may have changed the state in the previous round.
    pdev->job.jobFlags = c.flags;
    pdev->job.pageColourState = c.state;
    // The query has to come before the marking call, which turns an unset state into colour and
    // would make the page settled.
    EXPECT_EQ(c.settled, job_IsPageColourSettled(pdev.get())) << std::hex << c.flags << " " << c.state;
    EXPECT_EQ(c.settled ? -1 : 0, job_MarkPageColour(pdev.get())) << std::hex << c.flags << " " << c.state;
    // A refused mark leaves the state as it was, so a gray page stays gray.
    EXPECT_EQ(c.settled ? c.state : tarndraw::kPageColourColour, pdev->job.pageColourState);
  }
  // A null device counts as settled, in line with marking it being refused.
  EXPECT_EQ(1, job_IsPageColourSettled(nullptr));
  EXPECT_EQ(-1, job_MarkPageColour(nullptr));
}

}  // namespace
