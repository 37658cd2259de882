// Clip paths: engine paths copied out as ClipRecords (measured, compared,
// captured), the PDEV's one-entry clip-path cache, path emission, and the
// clip path made the printer's only when it is not in force, read back with
// the decoder.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine_paths.h"
#include "tarndraw/xl_codes.h"
#include "tarnrender/path.h"
#include "xl_test_support.h"

namespace {

using tarndraw::kClipPage;
using tarndraw::kClipPath;
using tarndraw::kClipRectangle;
using tarndraw::kClipUnknown;

using pathtest::Box;
using pathtest::Clip;
using pathtest::Fix;
using pathtest::kClosedFigure;
using pathtest::Path;
using pathtest::Sub;

// Feeds small engine paths and clip objects to the path functions and judges the outcome twice: by
// the return value and the PDEV's clip state, and by decoding the collected bytes back into
// operators. Fixture tests keep one PDEV throughout, so clip state, clip mode and cached path
// carry over from call to call, and many checks are about which operators that memory lets the
// code leave out. Reading the output also empties it, so a call to be judged alone needs its own
// read. Paths go in as 28.4 fixed point and are decoded as whole units.
std::vector<std::string> Names(const std::vector<xltest::Operator>& ops) {
  std::vector<std::string> names;
  for (const auto& op : ops) names.push_back(op.name);
  return names;
}

// A page-store PDEV with a private heap for the clip-path cache.
class ClipPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pdev_->heap = HeapCreate(0, 0, 0);
    ASSERT_NE(nullptr, pdev_->heap);
    // With the state unknown, the first clip of a test has to begin with SetClipToPage, as at the
    // start of a page.
    pdev_->clip.state = kClipUnknown;
  }
  void TearDown() override {
    // The cached clip path lives in this heap, so the page state is reset while the heap still
    // exists; the other order would leave the cache pointing into a destroyed heap.
    path_ResetPageState(pdev_.get());
    HeapDestroy(pdev_->heap);
  }
  // Decodes what was written since the last read and leaves the output empty, so an empty result
  // means that the calls in between wrote nothing.
  std::vector<xltest::Operator> Written() { return xltest::Decode(pdev_.Take()); }

  xltest::TestPdev pdev_;
};

// --- ClipRecords -----------------------------------------------------------------------------------

TEST(ClipRecords, CaptureCopiesEveryRunAndComparesByContent) {
  // Two runs of four points each: a closed box, and a curve of one start point and three curve
  // points. That gives count 2 and the size of 2 subpaths with 8 points. Point 2 of the second run
  // is Fix(2, 1), so its x is 2 * 16 = 32.
  Path a({Box(1, 2, 3, 4), Sub{PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_BEZIERS,
                               {Fix(0, 0), Fix(1, 1), Fix(2, 1), Fix(3, 0)}}});
  ClipRecords* records = nullptr;
  std::uint32_t size = 0, count = 0;
  ASSERT_EQ(tarnrender::kCaptureDone, path_CaptureClipRecords(a.object, &records, &size, &count));
  ASSERT_NE(nullptr, records);
  EXPECT_EQ(2u, count);
  EXPECT_EQ(path_ClipRecordsSize(2, 8), size);
  EXPECT_TRUE(path_ClipRecordsValid(records, size, count));
  const ClipSubpath& second = path_ClipSubpath(records, 1);
  EXPECT_EQ(static_cast<std::uint32_t>(PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_BEZIERS), second.flags);
  EXPECT_EQ(4u, second.count);
  EXPECT_EQ(16 * 2, path_ClipSubpathPoints(records, second)[2].x);

  // A copy of the bytes refers to its own points and is equal.
  std::vector<std::uint8_t> copy(reinterpret_cast<std::uint8_t*>(records),
                                 reinterpret_cast<std::uint8_t*>(records) + size);
  const auto* copied = reinterpret_cast<const ClipRecords*>(copy.data());
  // firstPoint is a byte offset from the start of the records, not a pointer, so the block can be
  // copied as plain bytes and still find its own points.
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(path_ClipSubpathPoints(copied, path_ClipSubpath(copied, 1))),
            copy.data() + second.firstPoint);
  EXPECT_TRUE(path_ClipRecordsEqual(records, size, count, copied, size, count));

  // The unequal rows each change one thing: the y of the third curve point from 1 to 2, the curve
  // flag dropped with the points unchanged, or the second run left out. The last row is built anew
  // from equal values, so equality has to come from the content and not from the address.
  struct Case {
    const char* what;
    std::vector<Sub> runs;
    bool equal;
  } cases[] = {
      {"one coordinate moved", {Box(1, 2, 3, 4), Sub{PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_BEZIERS,
                                                     {Fix(0, 0), Fix(1, 1), Fix(2, 2), Fix(3, 0)}}}, false},
      {"other flags", {Box(1, 2, 3, 4), Sub{PD_BEGINSUBPATH | PD_ENDSUBPATH, {Fix(0, 0), Fix(1, 1), Fix(2, 1),
                                                                               Fix(3, 0)}}}, false},
      {"one subpath fewer", {Box(1, 2, 3, 4)}, false},
      {"the same path again", {Box(1, 2, 3, 4), Sub{PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_BEZIERS,
                                                    {Fix(0, 0), Fix(1, 1), Fix(2, 1), Fix(3, 0)}}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Path other(c.runs);
    ClipRecords* r = nullptr;
    std::uint32_t s = 0, n = 0;
    ASSERT_EQ(tarnrender::kCaptureDone, path_CaptureClipRecords(other.object, &r, &s, &n));
    EXPECT_EQ(c.equal, path_ClipRecordsEqual(records, size, count, r, s, n));
    // Captured records belong to the caller, who frees them with GlobalFree. The reference records
    // stay alive until the last case has been compared with them.
    GlobalFree(r);
  }
  GlobalFree(records);
}

TEST(ClipRecords, AnEmptyPathCapturesNothing) {
  Path empty({});
  // The outputs start as a non-null pointer and two 7s, so the test can tell that an empty path
  // clears all three instead of leaving them as they were.
  ClipRecords* records = reinterpret_cast<ClipRecords*>(&empty);
  std::uint32_t size = 7, count = 7;
  EXPECT_EQ(tarnrender::kCaptureEmpty, path_CaptureClipRecords(empty.object, &records, &size, &count));
  EXPECT_EQ(nullptr, records);
  EXPECT_EQ(0u, size);
  EXPECT_EQ(0u, count);
}

TEST(ClipRecords, RecordsWhosePointsLieOutsideTheBufferAreRefused) {
  Path a({Box(1, 2, 3, 4)});
  ClipRecords* records = nullptr;
  std::uint32_t size = 0, count = 0;
  ASSERT_EQ(tarnrender::kCaptureDone, path_CaptureClipRecords(a.object, &records, &size, &count));
  // One byte short, the last of the records no longer fits; with 100 more subpaths the table
  // itself would need more room than size gives.
  EXPECT_FALSE(path_ClipRecordsValid(records, size - 1, count));
  EXPECT_FALSE(path_ClipRecordsValid(records, size, count + 100));
  EXPECT_FALSE(path_ClipRecordsValid(nullptr, size, count));
  // A total too large for the 32-bit size answers 0 instead of wrapping round: 2^32 subpaths, or
  // 2^30 points of 8 bytes each, which is 2^33 bytes.
  EXPECT_EQ(0u, path_ClipRecordsSize(std::uint64_t{1} << 32, 0));
  EXPECT_EQ(0u, path_ClipRecordsSize(1, std::uint64_t{1} << 30));  // 8 GiB of points
  GlobalFree(records);
}

// --- emission --------------------------------------------------------------------------------------

TEST_F(ClipPathTest, EmitPathWritesCursorRunsAndClosesClosedFigures) {
  // The third run has no PD_BEGINSUBPATH, so it goes on from the curve's end at (5, 0), and its
  // single point (9, 9) is the end of a line, not a new cursor. A run that begins a subpath gives
  // its first point to SetCursor, which is why (10, 20) and (0, 0) are missing from the points
  // expected below.
  Path p({Box(10, 20, 300, 400), Sub{PD_BEGINSUBPATH | PD_BEZIERS, {Fix(0, 0), Fix(1, 5), Fix(4, 5), Fix(5, 0)}},
          Sub{PD_ENDSUBPATH, {Fix(9, 9)}}});
  // -1 is neither of the two answers, so the check shows that the function really set the value.
  int drew = -1;
  ASSERT_EQ(1, path_EmitPath(pdev_.get(), p.object, nullptr, &drew));
  EXPECT_EQ(1, drew);
  const auto ops = Written();
  std::vector<std::uint8_t> runs;
  const auto points = xltest::RebuildPoints(ops, XlPoint{0, 0}, &runs);
  const std::vector<XlPoint> expected = {{300, 20}, {300, 400}, {10, 400}, {1, 5}, {4, 5}, {5, 0}, {9, 9}};
  EXPECT_EQ(expected, points);
  ASSERT_EQ(3u, runs.size());
  std::vector<std::string> names = Names(ops);
  // The checks below index up to names[6], so a shorter list has to stop the test here.
  ASSERT_GE(names.size(), 7u);
  EXPECT_EQ("NewPath", names[0]);
  EXPECT_EQ("SetCursor", names[1]);
  EXPECT_EQ("CloseSubPath", names[3]);  // the box only: the open figure is not closed
  EXPECT_EQ("SetCursor", names[4]);
  EXPECT_NE(std::string::npos, names[5].find("Bezier"));
  EXPECT_NE(std::string::npos, names[6].find("Line"));
  EXPECT_EQ(7u, names.size());
}

TEST_F(ClipPathTest, EmitPathOfACursorAloneDrawsNothing) {
  // A run of one point only moves the cursor. The call succeeds and writes two operators, but with
  // no segment to draw it reports 0 through drew.
  Path p({Sub{PD_BEGINSUBPATH | PD_ENDSUBPATH, {Fix(3, 4)}}});
  int drew = -1;
  ASSERT_EQ(1, path_EmitPath(pdev_.get(), p.object, nullptr, &drew));
  EXPECT_EQ(0, drew);
  EXPECT_EQ((std::vector<std::string>{"NewPath", "SetCursor"}), Names(Written()));
}

TEST_F(ClipPathTest, EmitPathRefusesCurvesThatAreNotWhole) {
  // Four curve points after the start point.
  Path p({Sub{PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_BEZIERS, {Fix(0, 0), Fix(1, 1), Fix(2, 1), Fix(3, 0), Fix(4, 4)}}});
  // Cleared first, so that an older error cannot satisfy the check below. A Bezier segment takes
  // three points, so the number after the start point must be a multiple of 3; here 5 - 1 = 4
  // leaves one over.
  SetLastError(0);
  EXPECT_EQ(0, path_EmitPath(pdev_.get(), p.object, nullptr, nullptr));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  pdev_.WritesFragments();
  // Taken as raw bytes and dropped without decoding, since a path given up halfway need not end in
  // whole operators.
  pdev_.Take();
}

// --- clip paths ----------------------------------------------------------------------------------

TEST_F(ClipPathTest, TheSameClipPathIsWrittenOnceUntilAnotherClipComesBetween) {
  Clip complex(DC_COMPLEX, {RECTL{10, 20, 100, 200}, RECTL{150, 20, 300, 200}});
  Clip rect(DC_RECT, {RECTL{0, 0, 50, 50}});
  // Two rectangles make one path with two figures: NewPath comes once, while the cursor, the lines
  // and the close come once for each figure.
  const std::vector<std::string> pathClip = {"NewPath", "SetCursor", "LinePath", "CloseSubPath", "SetCursor",
                                             "LinePath", "CloseSubPath", "SetClipMode", "SetClipReplace"};
  auto withPageClip = [](std::vector<std::string> names) {
    names.insert(names.begin(), "SetClipToPage");
    return names;
  };
  // The writer holds the clip mode: it is written once.
  auto modeKept = [](std::vector<std::string> names) {
    // The mode is the last but one of the names, so end - 2 drops SetClipMode and keeps
    // SetClipReplace.
    names.erase(names.end() - 2);
    return names;
  };
  // The steps run in this order on one PDEV, and each relies on the state left by the one before.
  // Repeating the path writes nothing. The rectangle takes the path out of force, so the next
  // request writes the path in full again, less the mode. The null clip at the end goes back to
  // the page.
  struct Step {
    const char* what;
    CLIPOBJ* clip;
    std::vector<std::string> written;
    std::int32_t state;
  } steps[] = {
      {"page start", complex.object, withPageClip(pathClip), kClipPath},
      {"the same path", complex.object, {}, kClipPath},
      {"a rectangle between", rect.object, {"SetClipToPage", "SetClipRectangle"}, kClipRectangle},
      {"the path again", complex.object, withPageClip(modeKept(pathClip)), kClipPath},
      {"and once more", complex.object, {}, kClipPath},
      {"no clip", nullptr, {"SetClipToPage"}, kClipPage},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(1, path_ApplyClip(pdev_.get(), s.clip, nullptr));
    const auto ops = Written();
    std::vector<std::string> names = Names(ops);
    // Lines may be written with absolute or relative points. Both count as LinePath here, because
    // the coordinates are checked through the rebuilt corners below.
    for (std::string& n : names)
      if (n == "LineRelPath") n = "LinePath";
    EXPECT_EQ(s.written, names);
    EXPECT_EQ(s.state, pdev_->clip.state);
    if (!ops.empty() && ops.back().name == "SetClipReplace") {
      // Only the first full write carries the mode, so its even-odd value is checked just where
      // the operator is present.
      if (ops[ops.size() - 2].name == "SetClipMode") {
        EXPECT_EQ(xlenum::kEvenOdd, xltest::Num(ops[ops.size() - 2], xlattr::kClipMode));
      }
      EXPECT_EQ(xlenum::kInterior, xltest::Num(ops.back(), xlattr::kClipRegion));
      // Three corners for each rectangle: the top left one goes out with SetCursor, so (10, 20)
      // and (150, 20) are not among the rebuilt points.
      const std::vector<XlPoint> corners = {{100, 20}, {100, 200}, {10, 200}, {300, 20}, {300, 200}, {150, 200}};
      EXPECT_EQ(corners, xltest::RebuildPoints(ops, XlPoint{0, 0}));
    }
  }
}

TEST_F(ClipPathTest, AClipPathFromSnapshotRecordsReplacesTheLivePath) {
  // This box differs from both rectangles of the live clip below, so the decoded corners tell
  // which of the two sources the points came from.
  Path recorded({Box(5, 6, 70, 80)});
  ClipRecords* records = nullptr;
  std::uint32_t size = 0, count = 0;
  ASSERT_EQ(tarnrender::kCaptureDone, path_CaptureClipRecords(recorded.object, &records, &size, &count));
  Clip complex(DC_COMPLEX, {RECTL{10, 20, 100, 200}, RECTL{150, 20, 300, 200}});
  const ClipRecordSet snapshot{records, size, count};
  ASSERT_EQ(1, path_SetClip(pdev_.get(), complex.object, nullptr, &snapshot));
  const auto ops = Written();
  EXPECT_EQ((std::vector<XlPoint>{{70, 6}, {70, 80}, {5, 80}}), xltest::RebuildPoints(ops, XlPoint{0, 0}));
  EXPECT_EQ(kClipPath, pdev_->clip.state);
  // The same records again: the cache answers.
  ASSERT_EQ(1, path_SetClip(pdev_.get(), complex.object, nullptr, &snapshot));
  EXPECT_TRUE(Written().empty());
  // Snapshot without records.
  const ClipRecordSet none{nullptr, 0, 0};
  // An empty record set is a failure, not a request to fall back on the live clip path, although
  // the clip object passed here has one.
  EXPECT_EQ(0, path_SetClip(pdev_.get(), complex.object, nullptr, &none));
  GlobalFree(records);
}

TEST_F(ClipPathTest, AClipPathWithAPartialCurveFailsAsAnInvalidParameter) {
  // Four curve points after the start point.
  Path curved({Sub{PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_BEZIERS | PD_CLOSEFIGURE,
                   {Fix(0, 0), Fix(10, 10), Fix(20, 10), Fix(30, 0), Fix(40, 40)}}});
  ClipRecords* records = nullptr;
  std::uint32_t size = 0, count = 0;
  // Capturing takes the run as it stands. The rule that curve points come in threes is applied
  // when the path is written, and the 4 points after the start break it there.
  ASSERT_EQ(tarnrender::kCaptureDone, path_CaptureClipRecords(curved.object, &records, &size, &count));
  Clip complex(DC_COMPLEX, {RECTL{10, 20, 100, 200}});
  const ClipRecordSet snapshot{records, size, count};
  SetLastError(0);
  EXPECT_EQ(0, path_SetClip(pdev_.get(), complex.object, nullptr, &snapshot));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  // If the state said path after this failure, a later request for the same path could be answered
  // without writing anything.
  EXPECT_NE(kClipPath, pdev_->clip.state);
  pdev_.WritesFragments();
  pdev_.Take();
  GlobalFree(records);
}

TEST_F(ClipPathTest, WithoutMemoryForTheCacheThePathIsWrittenFromTheEngine) {
  path_ResetPageState(pdev_.get());
  HeapDestroy(pdev_->heap);
  // The heap goes only after the page state has been reset, so nothing cached still refers to it.
  pdev_->heap = nullptr;  // nothing can be cached
  Clip complex(DC_COMPLEX, {RECTL{10, 20, 100, 200}});
  // The same clip twice: with nothing cached to compare against, the second request writes the
  // whole path again, where a cache would have answered with no output. The state still says path
  // both times.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(1, path_ApplyClip(pdev_.get(), complex.object, nullptr));
    const auto ops = Written();
    EXPECT_EQ((std::vector<XlPoint>{{100, 20}, {100, 200}, {10, 200}}), xltest::RebuildPoints(ops, XlPoint{0, 0}));
    EXPECT_EQ("SetClipReplace", ops.back().name);
    EXPECT_EQ(kClipPath, pdev_->clip.state);
    EXPECT_EQ(nullptr, pdev_->clip.cachedPath);
  }
  // TearDown destroys pdev_->heap, so it needs a live handle again.
  pdev_->heap = HeapCreate(0, 0, 0);
}

TEST_F(ClipPathTest, OtherComplexitiesAndEmptyClipPathsFail) {
  Clip complex(DC_COMPLEX, {});  // no rectangles: an empty path
  EXPECT_EQ(0, path_ApplyClip(pdev_.get(), complex.object, nullptr));
  Clip odd(DC_RECT, {RECTL{1, 2, 3, 4}});
  // 2 is none of the engine's complexities: DC_TRIVIAL is 0, DC_RECT is 1 and DC_COMPLEX is 3.
  // Such a clip is refused, not treated as the nearest known kind.
  odd.object->iDComplexity = 2;
  EXPECT_EQ(0, path_ApplyClip(pdev_.get(), odd.object, nullptr));
  Written();
}

// A failed write fails the clip and leaves nothing that answers for a clip
// path that was not set: the next request writes the whole clip again.
TEST_F(ClipPathTest, AFailedWriteFailsTheClipAndTheNextRequestWritesItAgain) {
  // The two paths differ, so the request for the second cannot be answered by the first one still
  // in force and has to write.
  Clip first(DC_COMPLEX, {RECTL{10, 20, 100, 200}});
  Clip second(DC_COMPLEX, {RECTL{30, 40, 130, 240}, RECTL{150, 40, 160, 240}});
  ASSERT_EQ(1, path_ApplyClip(pdev_.get(), first.object, nullptr));
  Written();
  pdev_.FailWrites();
  EXPECT_EQ(0, path_ApplyClip(pdev_.get(), second.object, nullptr));
  pdev_.ResumeWrites();
  // Had the failed call left the second path marked as in force, this request would write nothing.
  // It has to run the full course instead, from SetClipToPage to SetClipReplace.
  ASSERT_EQ(1, path_ApplyClip(pdev_.get(), second.object, nullptr));
  const auto ops = Written();
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ("SetClipToPage", ops.front().name);
  EXPECT_EQ("SetClipReplace", ops.back().name);
  EXPECT_EQ(kClipPath, pdev_->clip.state);
  // The first path again, after a failed rectangle: written again too.
  Clip rect(DC_RECT, {RECTL{0, 0, 5, 5}});
  pdev_.FailWrites();
  // The rectangle fails before any of it reaches the output, so the state still says path, and
  // asking for the second path once more is answered from the cache.
  EXPECT_EQ(0, path_ApplyClip(pdev_.get(), rect.object, nullptr));
  pdev_.ResumeWrites();
  ASSERT_EQ(1, path_ApplyClip(pdev_.get(), second.object, nullptr));
  EXPECT_TRUE(Written().empty());  // nothing was written in between: the path is still in force
}

// While the clip is ignored (an annotation overlay) no clip operator is
// written and the clip in force stays.
TEST_F(ClipPathTest, AnIgnoredClipWritesNothingAndKeepsTheClipInForce) {
  Clip complex(DC_COMPLEX, {RECTL{10, 20, 100, 200}});
  Clip rect(DC_RECT, {RECTL{0, 0, 50, 50}});
  ASSERT_EQ(1, path_ApplyClip(pdev_.get(), complex.object, nullptr));
  Written();
  // With the flag set, the calls answer 1 and touch neither output nor state, although each of
  // them would otherwise have to replace the clip path now in force.
  pdev_->job.overlayFlag = 1;
  EXPECT_EQ(1, path_FrameClip(pdev_.get(), rect.object, nullptr));
  EXPECT_EQ(1, path_FrameClip(pdev_.get(), nullptr, nullptr));
  Path box({Box(1, 1, 60, 60)});
  EXPECT_EQ(1, path_ClipForPath(pdev_.get(), box.object, rect.object, tarnrender::kPathFill));
  EXPECT_TRUE(Written().empty());
  EXPECT_EQ(kClipPath, pdev_->clip.state);
  pdev_->job.overlayFlag = 0;
  // The same null clip as above takes effect once the flag is cleared. The path was still recorded
  // as in force, so the change to the page clip is written.
  EXPECT_EQ(1, path_FrameClip(pdev_.get(), nullptr, nullptr));
  EXPECT_EQ((std::vector<std::string>{"SetClipToPage"}), Names(Written()));
}

// The clip step of the path body: object bounds from the path (right and
// bottom exclusive), and a filled axis rectangle sticking out of a clip
// rectangle gets no clip (it is cut to the rectangle when drawn).
TEST_F(ClipPathTest, ClipForPathTakesTheBoundsOfThePath) {
  // The far corner (99, 99) of the first box gives exclusive bounds of 100, which just fit this
  // rectangle, so the page clip will do. The second box reaches 150, giving 151, and sticks out.
  // The triangle has the same bounds but is no axis rectangle, so cutting it to a smaller box
  // would not give the right shape.
  Clip rect(DC_RECT, {RECTL{10, 10, 100, 100}});
  Path inside({Box(10, 10, 99, 99)});
  Path across({Box(50, 50, 150, 150)});
  Path triangle({Sub{kClosedFigure, {Fix(50, 50), Fix(150, 50), Fix(50, 150)}}});
  // Only a plain fill of the crossing box goes without the clip rectangle; once a stroke takes
  // part, alone or with the fill, the rectangle is set.
  struct Case {
    const char* what;
    PATHOBJ* path;
    int mode;
    std::vector<std::string> written;
    std::int32_t state;
  } cases[] = {
      {"inside the clip", inside.object, tarnrender::kPathStroke, {"SetClipToPage"}, kClipPage},
      {"a stroke across the clip", across.object, tarnrender::kPathStroke, {"SetClipRectangle"}, kClipRectangle},
      {"a fill across the clip", across.object, tarnrender::kPathFill, {"SetClipToPage"}, kClipPage},
      {"both across the clip", across.object, tarnrender::kPathStrokeAndFill, {"SetClipRectangle"}, kClipRectangle},
      {"a filled triangle across the clip", triangle.object, tarnrender::kPathFill, {"SetClipRectangle"},
       kClipRectangle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with the page clip in force and nothing remembered from the case before.
    // The clip state is assigned after the reset, so it does not matter what the reset leaves
    // there.
    path_ResetPageState(pdev_.get());
    xl_InvalidateStateCache(pdev_.get());
    pdev_->clip.state = kClipPage;
    EXPECT_EQ(1, path_ClipForPath(pdev_.get(), c.path, rect.object, c.mode));
    // The table names the clip that is chosen. Choosing the page clip while it is already in force
    // writes nothing, so the expected list becomes empty.
    std::vector<std::string> written = c.written;
    if (written.front() == "SetClipToPage") written.clear();  // the page clip was in force
    EXPECT_EQ(written, Names(Written()));
    EXPECT_EQ(c.state, pdev_->clip.state);
  }
  RECTL bounds{10, 10, 100, 100};
  // Bounds equal to the clip rectangle do not cross it; one unit more, 101 against 100, does.
  // Without a clip object there is nothing to cross.
  EXPECT_FALSE(path_CanIntersectClipRect(nullptr, rect.object, bounds));
  bounds.right = 101;
  EXPECT_TRUE(path_CanIntersectClipRect(nullptr, rect.object, bounds));
  EXPECT_FALSE(path_CanIntersectClipRect(nullptr, nullptr, bounds));
}

// --- shapes and the pen's transform ----------------------------------------------------------------

TEST(PathShapes, RectanglesAreOrderedAndAPointGrowsOneUnit) {
  // ordered is the result of path_NormaliseRect, nonEmpty that of path_NormaliseRectNonEmpty. They
  // differ only when both sides have no length: (-5, -7) given twice grows to right -4 and bottom
  // -6.
  struct Case {
    POINTL a, b;
    RECTL ordered, nonEmpty;
  } cases[] = {
      {{10, 20}, {30, 40}, {10, 20, 30, 40}, {10, 20, 30, 40}},
      {{30, 40}, {10, 20}, {10, 20, 30, 40}, {10, 20, 30, 40}},
      {{30, 20}, {10, 40}, {10, 20, 30, 40}, {10, 20, 30, 40}},
      {{-5, -7}, {-5, -7}, {-5, -7, -5, -7}, {-5, -7, -4, -6}},
      {{5, 7}, {5, 9}, {5, 7, 5, 9}, {5, 7, 5, 9}},  // a line keeps its width
  };
  for (const Case& c : cases) {
    RECTL r{};
    path_NormaliseRect(c.a, c.b, &r);
    EXPECT_EQ((std::vector<LONG>{c.ordered.left, c.ordered.top, c.ordered.right, c.ordered.bottom}),
              (std::vector<LONG>{r.left, r.top, r.right, r.bottom}));
    path_NormaliseRectNonEmpty(c.a, c.b, &r);
    EXPECT_EQ((std::vector<LONG>{c.nonEmpty.left, c.nonEmpty.top, c.nonEmpty.right, c.nonEmpty.bottom}),
              (std::vector<LONG>{r.left, r.top, r.right, r.bottom}));
  }
}

TEST(PathShapes, AnAxisRectangleIsFourClosedLinePointsStartingHorizontally) {
  std::vector<POINTFIX> box = {Fix(1, 2), Fix(5, 2), Fix(5, 8), Fix(1, 8)};
  // The corners of box, but walked downwards first. The first edge has to be horizontal, so this
  // outline is not taken for a rectangle.
  std::vector<POINTFIX> upright = {Fix(1, 2), Fix(1, 8), Fix(5, 8), Fix(5, 2)};
  std::vector<POINTFIX> skewed = {Fix(1, 2), Fix(5, 2), Fix(6, 8), Fix(1, 8)};
  // Comes back to the start point by itself. The closing edge must come from the figure's flags,
  // so a fifth point is refused although the outline is the same.
  std::vector<POINTFIX> five = {Fix(1, 2), Fix(5, 2), Fix(5, 8), Fix(1, 8), Fix(1, 2)};
  struct Case {
    const char* what;
    FLONG flags;
    std::vector<POINTFIX>* points;
    bool rectangle;
  } cases[] = {
      {"closed box", kClosedFigure, &box, true},
      {"open box", PD_BEGINSUBPATH | PD_ENDSUBPATH, &box, false},
      {"curves", kClosedFigure | PD_BEZIERS, &box, false},
      {"starting upright", kClosedFigure, &upright, false},
      {"skewed", kClosedFigure, &skewed, false},
      {"five points", kClosedFigure, &five, false},
  };
  for (const Case& c : cases) {
    PATHDATA run{c.flags, static_cast<ULONG>(c.points->size()), c.points->data()};
    EXPECT_EQ(c.rectangle, path_IsAxisRect(run)) << c.what;
  }
}

TEST(PathShapes, ThePensTransformKeepsWhatItsComplexityNames) {
  struct Case {
    const char* what;
    XFORML world;
    bool applies;
    AffineMatrix pen;
  } cases[] = {
      {"identity", {1, 0, 0, 1, 0, 0}, false, {}},
      {"scale", {2, 0, 0, 3, 0, 0}, true, {2, 0, 0, 3, 0, 0}},
      {"offset", {1, 0, 0, 1, 5, 6}, true, {1, 0, 0, 1, 5, 6}},
      {"general", {0, 1, -1, 0, 5, 6}, true, {0, 1, -1, 0, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XFORMOBJ* x = tarn_CreateXform(&c.world);
    // All nines, so a field left unwritten shows up: a pure offset must still fill in a = d = 1
    // and b = c = 0, and a pure scale e = f = 0.
    AffineMatrix m{9, 9, 9, 9, 9, 9};
    EXPECT_EQ(c.applies, path_ApplyPenTransform(x, &m));
    // For the identity the answer is false and the matrix is not looked at, so callers must go by
    // the answer.
    if (c.applies) {
      EXPECT_EQ((std::vector<float>{c.pen.a, c.pen.b, c.pen.c, c.pen.d, c.pen.e, c.pen.f}),
                (std::vector<float>{m.a, m.b, m.c, m.d, m.e, m.f}));
    }
    tarn_DeleteXform(x);
  }
  AffineMatrix m{};
  EXPECT_FALSE(path_ApplyPenTransform(nullptr, &m));
  // The world transform first, then the page matrix.
  const AffineMatrix world{2, 0, 0, 3, 10, 20};
  const AffineMatrix page{0, 1, -1, 0, 100, 200};
  // The world offset (10, 20) goes through the page's rotation to (-20, 10), and adding (100, 200)
  // gives (80, 210). With the factors swapped the offset would be (210, 620), so the check catches
  // a wrong order.
  const AffineMatrix both = path_MultiplyMatrix(world, page);
  EXPECT_EQ((std::vector<float>{0, 2, -3, 0, 80, 210}), (std::vector<float>{both.a, both.b, both.c, both.d, both.e,
                                                                             both.f}));
}

// --- pens from untrusted line attributes ----------------------------------------------------------

// Line attributes come from the application: widths and style elements out
// of range are clamped to what the protocol holds, and a dash longer than
// one array can announce fails instead of being cut short.
TEST(PathPens, OutOfRangeWidthsAndDashesAreClampedOrRefused) {
  // Widths and dash elements are held between 0 and 65535. NaN is neither below nor above a limit,
  // so two plain comparisons would let it pass; it has to come out as 0. Fractions of a dash
  // element are cut off, not rounded: 3.9 gives 3.
  struct Case {
    const char* what;
    float width;
    std::vector<float> style;
    double penWidth;
    std::vector<double> dash;
  } cases[] = {
      {"huge width", 1e9f, {}, 65535, {}},
      {"negative width", -4.0f, {}, 0, {}},
      {"NaN width", std::numeric_limits<float>::quiet_NaN(), {}, 0, {}},
      {"huge and negative style", 2.0f, {1e12f, -5.0f, 3.9f}, 2, {65535, 0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xltest::TestPdev pdev;
    LINEATTRS line{};
    // For a geometric line the width and the style elements are floats, held in the e member of
    // the union.
    line.fl = LA_GEOMETRIC;
    line.iJoin = tarnrender::kJoinRound;
    line.iEndCap = tarnrender::kEndCapRound;
    line.elWidth.e = c.width;
    line.eMiterLimit = 2.0f;
    std::vector<FLOAT_LONG> style;
    for (float e : c.style) style.push_back(FLOAT_LONG{.e = e});
    line.cstyle = static_cast<ULONG>(style.size());
    // pstyle points into the local vector, which therefore has to outlive the path_SetPen call. A
    // solid line is passed as null with a count of 0.
    line.pstyle = style.empty() ? nullptr : style.data();
    ASSERT_EQ(1, path_SetPen(pdev.get(), &line));
    const auto ops = xltest::Decode(pdev.Take());
    // No clamped width can be -1, so a missing SetPenWidth fails the check.
    double width = -1;
    std::vector<double> dash;
    for (const auto& op : ops) {
      if (op.name == "SetPenWidth") width = xltest::Num(op, xlattr::kPenWidth);
      // A SetLineDash without a LineDashStyle leaves dash empty, which is what the rows without a
      // style expect.
      if (op.name == "SetLineDash" && op.Find("LineDashStyle") != nullptr) dash = op.Find("LineDashStyle")->value.items;
    }
    EXPECT_EQ(c.penWidth, width);
    EXPECT_EQ(c.dash, dash);
  }
  xltest::TestPdev pdev;
  std::vector<FLOAT_LONG> longStyle(std::size_t{kXlMaxArrayEntries} + 1, FLOAT_LONG{.l = 1});
  EXPECT_EQ(0, path_SetDash(pdev.get(), static_cast<ULONG>(longStyle.size()), longStyle.data(), FLOAT_LONG{.l = 0}, 0,
                            1));
  // The refusal comes before any output, so no part of the dash reaches the printer.
  EXPECT_TRUE(pdev.Take().empty());
  // A join or cap the engine does not have fails the pen.
  LINEATTRS odd{};
  odd.fl = LA_GEOMETRIC;
  odd.iJoin = 7;
  EXPECT_EQ(0, path_SetPen(pdev.get(), &odd));
}

}  // namespace
