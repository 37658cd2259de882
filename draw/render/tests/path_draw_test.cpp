// Paths and clips through the driver's DDI entries (DrvStrokePath,
// DrvFillPath, DrvStrokeAndFillPath) on a PDEV of the sample printer with a
// started job: what each call writes into the spooler job, decoded with
// tarn_pxldump; and a spooler that refuses the write of each byte of a
// call's output in turn, which no call may answer with success.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine_paths.h"
#include "job_fixture.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_stream.h"
#include "tarndraw/xl_writer.h"
#include "tarnplat/tarnspool.h"
#include "tarnpxl/pxldump.h"
#include "tarnrender/path.h"

// The entries are declared here by hand. With C linkage the symbol carries no parameter types, so
// a signature that drifts from the driver's definition can still link and then pass wrong
// arguments; both have to be changed together.
extern "C" BOOL WINAPI DrvStrokePath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX);
extern "C" BOOL WINAPI DrvStrokeAndFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*,
                                            BRUSHOBJ*, POINTL*, MIX, FLONG);
extern "C" BOOL WINAPI DrvFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);

namespace {

using tarnrender::kFillAlternate;
using tarnrender::kFillWinding;

// A MIX holds two ROP2 codes, the foreground's in the low byte and the background's in the next
// one. R2_COPYPEN is 13, so this is 0x0D0D: plain overwriting for both.
constexpr MIX kCopyPen = R2_COPYPEN | (R2_COPYPEN << 8);

using pathtest::Box;
using pathtest::Brush;
using pathtest::Clip;
using pathtest::Fix;
using pathtest::kClosedFigure;
using pathtest::Path;
using pathtest::Sub;
using pathtest::Xform;

// A rectangle starting with its vertical edge.
Sub UprightBox(LONG l, LONG t, LONG r, LONG b) {
  // For (10, 20, 110, 220) the points run (10,20), (10,220), (110,220), (110,20), so the first
  // edge goes down the left side. The closing edge along the top comes from the close flag, not
  // from a fifth point.
  return Sub{kClosedFigure, {Fix(l, t), Fix(l, b), Fix(r, b), Fix(r, t)}};
}

// Line attributes with their style array.
struct Pen {
  // Value initialisation zeroes the structure, so the fields a factory below leaves alone are 0 or
  // null.
  LINEATTRS line{};
  // Owns the elements that line.pstyle points at, so the Pen has to outlive the call that gets its
  // attributes.
  std::vector<FLOAT_LONG> style;
  // A cosmetic pen: width and style elements go into the integer member of the FLOAT_LONG union.
  // The elements are style units and not pixels; the driver scales them, as the dash test shows.
  static Pen Cosmetic(std::vector<LONG> elements = {}, FLONG flags = 0) {
    Pen p;
    p.line.fl = flags;
    p.line.elWidth.l = 1;
    for (LONG e : elements) p.style.push_back(FLOAT_LONG{.l = e});
    return p;
  }
  // A geometric pen: width and style elements are read from the float member of the union. The
  // style starts empty, and tests that want dashes or another end cap set the fields afterwards.
  static Pen Geometric(float width, ULONG join = tarnrender::kJoinMiter, float miter = 10.0f) {
    Pen p;
    p.line.fl = LA_GEOMETRIC;
    p.line.elWidth.e = width;
    p.line.iJoin = join;
    p.line.iEndCap = tarnrender::kEndCapButt;
    p.line.eMiterLimit = miter;
    return p;
  }
  // Count and pointer are derived from the vector at each call, not stored by the factories. Pens
  // are copied into the case tables and some get their style later, and either would leave a
  // stored pointer aimed at the wrong array. The result holds until the Pen is moved, copied over
  // or restyled.
  LINEATTRS* get() {
    line.cstyle = static_cast<ULONG>(style.size());
    line.pstyle = style.empty() ? nullptr : style.data();
    return &line;
  }
};

// Operators that the brush selection writes (colour space, raster operation,
// transfer modes) are the brushes' business; the sequences here leave them out.
bool IsBrushState(const std::string& name) {
  return name == "SetROP" || name == "SetColorSpace" || name == "SetPaintTxMode" || name == "SetSourceTxMode";
}

// Runs go out relative or absolute, whichever is shorter: both count alike.
std::string Absolute(const std::string& name) {
  if (name == "LineRelPath") return "LinePath";
  if (name == "BezierRelPath") return "BezierPath";
  return name;
}

// Fixture with a page already started. Call measures what one DDI call adds to the job, and Names
// and Find read the decoded operators. The driver's remembered state lives on between calls within
// a test, so a test either relies on the order of its calls or asks for FreshPageState.
class PathDrawTest : public ddtest::JobTest {
 protected:
  // The order matters: the resolution is set before the document starts, and the page is forced to
  // start here so that its opening output is in the job before the first Call takes its measure.
  void SetUp() override {
    ddtest::JobTest::SetUp();
    ddtest::SetSetting(pdev_, tarndraw::fid::kResolution, 600);
    ASSERT_TRUE(StartDoc());
    ASSERT_TRUE(job_StartPage(&surface_));
    ASSERT_EQ(0, job_EnsurePageStarted(pdev_));
  }
  void TearDown() override {
    // The reset comes before the base class teardown, so that anything still sent to the spooler
    // there does not meet a fault set by a test.
    tarn_SetWritePrinterFault("");
    ddtest::JobTest::TearDown();
  }

  // What the spooler has of the job so far.
  std::size_t SpooledSoFar() {
    // Bytes still in the stream's buffer are not in the job yet. Without the flush, the output of
    // an earlier call would be counted as part of the next one.
    EXPECT_EQ(0, spl_Flush(pdev_->stream));
    return tarnplat::SpoolJobBytes(job_).size();
  }
  // The operators one call writes, decoded; its answer in *result.
  std::vector<tarnpxl::Operator> Call(const std::function<BOOL()>& call, BOOL* result = nullptr) {
    // The output is found by difference: job size before, the call, a flush, then whatever lies
    // past the old size. With 500 bytes before and 620 after, bytes 500 to 619 are decoded.
    const std::size_t before = SpooledSoFar();
    const BOOL answer = call();
    if (result != nullptr) *result = answer;
    EXPECT_EQ(0, spl_Flush(pdev_->stream));
    const std::vector<BYTE> all = tarnplat::SpoolJobBytes(job_);
    const std::vector<BYTE> bytes(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    // Kept raw, because ExpectEveryWriteFailureFails needs the length in bytes, which the decoded
    // operators no longer tell.
    last_ = bytes;
    // The slice starts in the middle of the job, so it is decoded as bare tokens. Each call must
    // therefore write whole operators by itself; any problem the decoder reports fails the test
    // with its offset inside the slice.
    const tarnpxl::Job job = tarnpxl::DecodeTokens(bytes);
    for (const tarnpxl::Problem& p : job.problems) ADD_FAILURE() << p.reason << " at offset " << p.offset;
    return job.operators;
  }
  // The sequence that the expected lists are compared with. Brush state is dropped only here: a
  // test that cares about SetROP or SetColorSpace still finds it in the operators themselves.
  static std::vector<std::string> Names(const std::vector<tarnpxl::Operator>& ops) {
    std::vector<std::string> names;
    for (const tarnpxl::Operator& op : ops)
      if (!IsBrushState(op.name)) names.push_back(Absolute(op.name));
    return names;
  }
  // Gives the first match only, or null. The pointer goes into the caller's vector, which must
  // stay alive and unchanged while it is used.
  static const tarnpxl::Operator* Find(const std::vector<tarnpxl::Operator>& ops, const std::string& name) {
    for (const tarnpxl::Operator& op : ops)
      if (op.name == name) return &op;
    return nullptr;
  }
  // The page as at its start: clip unknown, the writer's state forgotten.
  void FreshPageState() {
    // Both halves are needed: the clip is remembered apart from the attributes the writer caches.
    // After this the next call has to write its full state again, so its output does not depend on
    // the calls before it.
    path_ResetPageState(pdev_);
    xl_InvalidateStateCache(pdev_);
  }

  // The call made from a fresh page state, then again with the spooler
  // refusing the write that holds byte p of the call's output, for every p:
  // the call must fail each time.
  void ExpectEveryWriteFailureFails(const std::function<BOOL()>& call) {
    // A first run without a fault measures the output. Each later round starts from the same fresh
    // state, so that it would write the same bytes and p always means the same place in them.
    FreshPageState();
    BOOL ok = FALSE;
    Call(call, &ok);
    ASSERT_TRUE(ok);
    const std::size_t length = last_.size();
    ASSERT_GT(length, 0u);
    // With the output shorter than the buffer, p is too, so the fill level set below stays above
    // zero. For p = 0 the buffer counts as full and the first byte already needs a send; for p =
    // 5, bytes 0 to 4 fit and the write holding byte 5 needs it.
    ASSERT_LT(length, std::size_t{tarndraw::kStreamBufferSize});
    for (std::size_t p = 0; p < length; ++p) {
      SCOPED_TRACE("refused at byte " + std::to_string(p));
      FreshPageState();
      // Emptying the buffer before the writes are counted makes the next write to the spooler the
      // one that the call itself causes.
      ASSERT_EQ(0, spl_Flush(pdev_->stream));
      tarnplat::SpoolJob record;
      ASSERT_TRUE(tarnplat::ReadSpoolJob(job_, &record));
      char fault[32];
      // The fault names a write by its number, counted from one over the whole job: with 7 writes
      // on record, "8:fail" refuses the next.
      std::snprintf(fault, sizeof fault, "%zu:fail", record.writes.size() + 1);
      ASSERT_TRUE(tarn_SetWritePrinterFault(fault));
      // Room for p bytes: the write holding byte p needs a send, which fails.
      pdev_->stream->fill = tarndraw::kStreamBufferSize - static_cast<std::uint32_t>(p);
      // Called directly and not through Call, whose own flush is expected to succeed. In the last
      // round everything but the final byte fits, so a result ignored on the very last write shows
      // up here.
      EXPECT_FALSE(call());
      tarn_SetWritePrinterFault("");
      // The stream sends again for the next round.
      pdev_->stream->fill = 0;
      // Both fields are put back by hand. Setting fill to 0 drops the padded buffer unsent, so the
      // made-up bytes never reach the job, and a failure flag left standing would carry over into
      // the next round's flush.
      pdev_->stream->sendFailed = 0;
    }
  }

  // The undecoded output of the latest Call.
  std::vector<BYTE> last_;
};

// --- clips ---------------------------------------------------------------------------------

TEST_F(PathDrawTest, ClipsAreWrittenOnlyWhenTheyChange) {
  Brush black(0);
  Path tri({Sub{kClosedFigure, {Fix(20, 20), Fix(500, 20), Fix(20, 500)}}});
  Clip none(DC_TRIVIAL, {});
  Clip a(DC_RECT, {RECTL{10, 10, 400, 400}});
  Clip b(DC_RECT, {RECTL{50, 50, 100, 100}});
  // The triangle spans 20 to 500 both ways. This rectangle holds all of it, so no clip is needed,
  // while A ends at 400 and B at 100 and both cut it.
  Clip around(DC_RECT, {RECTL{0, 0, 1000, 1000}});
  Clip complex(DC_COMPLEX, {RECTL{0, 0, 100, 300}, RECTL{150, 0, 300, 300}});
  const std::vector<std::string> fill = {"SetBrushSource", "SetFillMode", "NewPath", "SetCursor", "LinePath",
                                         "CloseSubPath", "SetPenSource", "PaintPath"};
  // Brush source, fill mode and pen source are missing here because the writer remembers them from
  // the first object. Only the path and its painting are written again.
  const std::vector<std::string> fillAgain = {"NewPath", "SetCursor", "LinePath", "CloseSubPath", "PaintPath"};
  // Joins two lists, the clip's operators first. The first list is taken by value, so the shared
  // lists stay as they are.
  auto after = [](std::vector<std::string> clip, const std::vector<std::string>& object) {
    clip.insert(clip.end(), object.begin(), object.end());
    return clip;
  };
  // One closed figure for each of the two rectangles of the complex clip.
  const std::vector<std::string> pathClip = {"NewPath", "SetCursor", "LinePath", "CloseSubPath", "SetCursor",
                                             "LinePath", "CloseSubPath"};
  // The steps build on each other, and moving one changes what the following ones write. A
  // rectangle inside the one in force goes out alone, as B (50 to 100) in A (10 to 400). From B
  // back to A the clip has to grow, so the page clip comes first. SetClipMode appears only with
  // the first clip path, since the writer remembers the mode afterwards.
  struct Step {
    const char* what;
    CLIPOBJ* clip;
    std::vector<std::string> written;
  } steps[] = {
      {"the page's first object, trivial clip", none.object, after({"SetClipToPage"}, fill)},
      {"the next one: no clip operator", none.object, fillAgain},
      {"rectangle A", a.object, after({"SetClipRectangle"}, fillAgain)},
      {"A again: nothing", a.object, fillAgain},
      {"B inside A: B alone", b.object, after({"SetClipRectangle"}, fillAgain)},
      {"A after B: page clip first", a.object, after({"SetClipToPage", "SetClipRectangle"}, fillAgain)},
      {"the object inside the clip: unclipped", around.object, after({"SetClipToPage"}, fillAgain)},
      {"a clip path", complex.object,
       after(after(pathClip, {"SetClipMode", "SetClipReplace"}), fillAgain)},
      {"the same clip path: nothing", complex.object, fillAgain},
      {"a rectangle between", a.object, after({"SetClipToPage", "SetClipRectangle"}, fillAgain)},
      {"the clip path again", complex.object,
       after(after({"SetClipToPage"}, after(pathClip, {"SetClipReplace"})), fillAgain)},
  };
  // There is no FreshPageState between the steps: the clip left by one is what the next is
  // compared with.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    BOOL ok = FALSE;
    const auto ops = Call([&] { return DrvFillPath(&surface_, tri.object, s.clip, black.object, nullptr, kCopyPen,
                                                   kFillAlternate); },
                          &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(s.written, Names(ops));
    if (const tarnpxl::Operator* r = Find(ops, "SetClipRectangle")) {
      const RECTL& c = s.clip->rclBounds;
      const tarnpxl::Attribute* box = r->Find("BoundingBox");
      ASSERT_NE(nullptr, box);
      EXPECT_EQ((std::vector<double>{double(c.left), double(c.top), double(c.right), double(c.bottom)}),
                box->value.items);
    }
    if (const tarnpxl::Operator* mode = Find(ops, "SetClipMode")) {
      // The clip path's figures are combined by the even-odd rule, whatever fill rule the object
      // uses.
      EXPECT_EQ(xlenum::kEvenOdd, mode->Find("ClipMode")->value.Int());
    }
  }
}

TEST_F(PathDrawTest, WhileTheClipIsIgnoredNoClipIsWrittenAndTheClipInForceStays) {
  Brush black(0);
  Path tri({Sub{kClosedFigure, {Fix(20, 20), Fix(500, 20), Fix(20, 500)}}});
  Clip a(DC_RECT, {RECTL{10, 10, 400, 400}});
  Clip b(DC_RECT, {RECTL{50, 50, 100, 100}});
  // Always the same triangle and brush, so that the clip is all that differs from call to call.
  auto fill = [&](CLIPOBJ* clip) {
    return Call([&] { return DrvFillPath(&surface_, tri.object, clip, black.object, nullptr, kCopyPen, kFillWinding); });
  };
  fill(a.object);
  ASSERT_EQ(0, gd_SetAnnotationMode(pdev_, 0, 1));  // the overlay flag: the clip is ignored
  ASSERT_EQ(1, job_IsClipIgnored(pdev_));
  // B would normally be written and a null clip would normally lead back to the page clip. While
  // clips are ignored neither may happen.
  for (CLIPOBJ* clip : {b.object, static_cast<CLIPOBJ*>(nullptr)}) {
    const auto names = Names(fill(clip));
    for (const std::string& n : names) EXPECT_EQ(std::string::npos, n.find("Clip")) << n;
  }
  // The calls in between must leave the remembered state alone too. Had it been changed, the last
  // fill would write A's rectangle again or draw under a clip that is not the one in the job.
  EXPECT_EQ(tarndraw::kClipRectangle, pdev_->clip.state);
  ASSERT_EQ(0, gd_SetAnnotationMode(pdev_, 0, 0));
  EXPECT_EQ(0, Count(Names(fill(a.object)), "SetClipRectangle"));  // A is still in force
}

// --- paths -----------------------------------------------------------------------------------

enum class Entry { kStroke, kFill, kBoth };

TEST_F(PathDrawTest, ShapesPensAndDashesDecodeAsExpected) {
  Brush black(0), red(0x0000FF);
  Pen plain = Pen::Cosmetic();
  Pen dashed = Pen::Cosmetic({3, 1});
  Pen startGap = Pen::Cosmetic({3, 1}, LA_STARTGAP);
  Pen wide = Pen::Geometric(5.7f);
  Pen lowMiter = Pen::Geometric(2.0f, tarnrender::kJoinMiter, 0.5f);
  Pen roundEnds = Pen::Geometric(3.0f, tarnrender::kJoinBevel);
  roundEnds.line.iEndCap = tarnrender::kEndCapRound;
  Xform identity(XFORML{1, 0, 0, 1, 0, 0});
  Xform scale(XFORML{2, 0, 0, 3, 0, 0});
  // One figure handed over in two records: a start point with three curve points, then three more.
  // As a general path each record gives its own BezierPath, hence the two in the lists below.
  // PO_ELLIPSE is what lets the path go out as one Ellipse.
  const std::vector<Sub> ellipseRuns = {Sub{PD_BEGINSUBPATH | PD_BEZIERS, {Fix(10, 50), Fix(10, 20), Fix(40, 10),
                                                                           Fix(60, 10)}},
                                        Sub{PD_ENDSUBPATH | PD_CLOSEFIGURE | PD_BEZIERS,
                                            {Fix(90, 10), Fix(110, 40), Fix(110, 90)}}};
  Path ellipse(ellipseRuns, PO_ELLIPSE);
  Path rect({Box(10, 20, 110, 220)});
  Path upright({UprightBox(10, 20, 110, 220)});
  Path dot({Box(30, 30, 30, 30)});
  Path line({Sub{PD_BEGINSUBPATH | PD_ENDSUBPATH, {Fix(0, 0), Fix(100, 0), Fix(100, 100)}}});
  const std::vector<std::string> general = {"NewPath", "SetCursor", "LinePath"};
  // The lists are compared in order. A scaled geometric pen shows why that matters: the path is
  // built first, then the page matrix is changed, so that the points stay where they are and only
  // the pen is distorted. After PaintPath the same five matrix operators set the page's matrix
  // again.
  struct Case {
    const char* what;
    Entry entry;
    PATHOBJ* path;
    Pen* pen;
    XFORMOBJ* transform;
    std::vector<std::string> written;
  } cases[] = {
      {"a filled ellipse: null pen, one Ellipse", Entry::kFill, ellipse.object, nullptr, nullptr,
       {"SetBrushSource", "SetFillMode", "SetPenSource", "Ellipse"}},
      {"a stroked ellipse, cosmetic solid pen: one Ellipse", Entry::kStroke, ellipse.object, &plain, nullptr,
       {"SetPenWidth", "SetLineDash", "SetPenSource", "SetBrushSource", "Ellipse"}},
      {"a stroked ellipse, dashed pen: a general path", Entry::kStroke, ellipse.object, &dashed, nullptr,
       {"SetPenWidth", "SetLineDash", "SetPenSource", "NewPath", "SetCursor", "BezierPath", "BezierPath",
        "CloseSubPath", "SetBrushSource", "PaintPath"}},
      {"a stroked ellipse, geometric pen: a general path", Entry::kStroke, ellipse.object, &wide, identity.object,
       {"SetLineJoin", "SetLineCap", "SetMiterLimit", "SetPenWidth", "SetLineDash", "SetPenSource", "NewPath",
        "SetCursor", "BezierPath", "BezierPath", "CloseSubPath", "SetBrushSource", "PaintPath"}},
      {"a filled rectangle: one Rectangle", Entry::kFill, rect.object, nullptr, nullptr,
       {"SetBrushSource", "SetFillMode", "SetPenSource", "Rectangle"}},
      {"a rectangle starting upright: a general path", Entry::kFill, upright.object, nullptr, nullptr,
       {"SetBrushSource", "SetFillMode", "NewPath", "SetCursor", "LinePath", "CloseSubPath", "SetPenSource",
        "PaintPath"}},
      {"a geometric pen's rectangle, identity: one Rectangle", Entry::kStroke, rect.object, &wide, identity.object,
       {"SetLineJoin", "SetLineCap", "SetMiterLimit", "SetPenWidth", "SetLineDash", "SetPenSource", "SetBrushSource",
        "Rectangle"}},
      {"a geometric pen's rectangle, scaled: painted under the pen's matrix", Entry::kStroke, rect.object, &wide,
       scale.object,
       {"SetLineJoin", "SetLineCap", "SetMiterLimit", "SetPenWidth", "SetLineDash", "SetPenSource", "NewPath",
        "SetCursor", "LinePath", "CloseSubPath", "SetPageRotation", "SetPageDefaultCTM", "SetPageOrigin",
        "SetPageScale", "SetPageRotation", "SetBrushSource", "PaintPath", "SetPageRotation", "SetPageDefaultCTM",
        "SetPageOrigin", "SetPageScale", "SetPageRotation"}},
      {"both on a rectangle: one Rectangle with pen and brush", Entry::kBoth, rect.object, &plain, nullptr,
       {"SetPenWidth", "SetLineDash", "SetPenSource", "SetBrushSource", "SetFillMode", "Rectangle"}},
      {"an open polyline", Entry::kStroke, line.object, &startGap, nullptr,
       {"SetPenWidth", "SetLineDash", "SetPenSource", "NewPath", "SetCursor", "LinePath", "SetBrushSource",
        "PaintPath"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshPageState();
    // The reset leaves the clip unknown, which would put a SetClipToPage in front of every list.
    // Declaring the page clip in force keeps the lists to the object's own operators.
    pdev_->clip.state = tarndraw::kClipPage;
    BOOL ok = FALSE;
    const auto ops = Call(
        [&] {
          // Red is for the pen and black for the fill. The clip is null throughout, and a fill
          // uses neither the pen nor the transform, which is why its cases leave both null.
          switch (c.entry) {
            case Entry::kStroke:
              return DrvStrokePath(&surface_, c.path, nullptr, c.transform, red.object, nullptr, c.pen->get(),
                                   kCopyPen);
            case Entry::kFill:
              return DrvFillPath(&surface_, c.path, nullptr, black.object, nullptr, kCopyPen, kFillAlternate);
            default:
              return DrvStrokeAndFillPath(&surface_, c.path, nullptr, c.transform, red.object, c.pen->get(),
                                          black.object, nullptr, kCopyPen, kFillWinding);
          }
        },
        &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(c.written, Names(ops));
    if (c.transform == scale.object) {
      // Painted under the world transform (2, 3) followed by the page
      // matrix, which is set again afterwards.
      std::vector<const tarnpxl::Operator*> scales;
      // Both scales are wanted and Find would give only the first, so they are collected here in
      // the order written: the pen's matrix, then the page's.
      for (const tarnpxl::Operator& op : ops)
        if (op.name == "SetPageScale") scales.push_back(&op);
      ASSERT_EQ(2u, scales.size());
      const std::vector<double>& pen = scales[0]->Find("PageScale")->value.items;
      const std::vector<double>& page = scales[1]->Find("PageScale")->value.items;
      // Tested as a ratio, so no page scale is spelled out here: if the page's is (s, t), the
      // pen's must be (2s, 3t).
      EXPECT_FLOAT_EQ(2 * page[0], pen[0]);
      EXPECT_FLOAT_EQ(3 * page[1], pen[1]);
    }
  }
}

TEST_F(PathDrawTest, ShapesGoOutInDevicePixels) {
  Brush black(0);
  // The box is that of the four points: x runs from 10 to 60 and y from 10 to 50, which gives {10,
  // 10, 60, 50}.
  Path ellipse({Sub{kClosedFigure | PD_BEZIERS, {Fix(10, 50), Fix(10, 20), Fix(40, 10), Fix(60, 10)}}}, PO_ELLIPSE);
  Path rect({Box(110, 220, 10, 20)});  // corners given the other way round
  // A missing operator is reported and answered with an empty list, so the comparison fails as
  // well and no null pointer is followed.
  auto box = [&](PATHOBJ* path, const char* op) {
    FreshPageState();
    const auto ops =
        Call([&] { return DrvFillPath(&surface_, path, nullptr, black.object, nullptr, kCopyPen, kFillAlternate); });
    const tarnpxl::Operator* shape = Find(ops, op);
    EXPECT_NE(nullptr, shape) << op;
    return shape != nullptr ? shape->Find("BoundingBox")->value.items : std::vector<double>{};
  };
  EXPECT_EQ((std::vector<double>{10, 10, 60, 50}), box(ellipse.object, "Ellipse"));
  EXPECT_EQ((std::vector<double>{10, 20, 110, 220}), box(rect.object, "Rectangle"));
}

TEST_F(PathDrawTest, DashesFollowTheResolutionAndTheStartGap) {
  Brush black(0);
  Path line({Sub{PD_BEGINSUBPATH | PD_ENDSUBPATH, {Fix(0, 0), Fix(100, 0)}}});
  // At 600 dpi a cosmetic style unit comes out as 24 pixels: {3, 1} becomes {72, 24}. With the
  // start gap the 3 is a gap, but the written pattern begins with a dash, so it is turned to {24,
  // 72} and entered at offset 24, just past the dash. The alternate style is single pixels and is
  // not scaled. Geometric lengths are cut to whole numbers, 7.9 to 7 and 2.5 to 2.
  struct Case {
    const char* what;
    Pen pen;
    std::vector<double> dash;
    double offset;  // 0: none written
  } cases[] = {
      {"{3, 1} at 600 dpi", Pen::Cosmetic({3, 1}), {72, 24}, 0},
      {"{3, 1} with the start gap", Pen::Cosmetic({3, 1}, LA_STARTGAP), {24, 72}, 24},
      {"alternate", Pen::Cosmetic({}, LA_ALTERNATE), {1, 1}, 0},
      {"geometric {7.9, 2.5}", Pen::Geometric(1.0f), {7, 2}, 0},
  };
  // The factory makes geometric pens without a style, so it is filled in here, in the float
  // member. get() picks it up at the call.
  cases[3].pen.style = {FLOAT_LONG{.e = 7.9f}, FLOAT_LONG{.e = 2.5f}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshPageState();
    Xform identity(XFORML{1, 0, 0, 1, 0, 0});
    const auto ops = Call([&] {
      return DrvStrokePath(&surface_, line.object, nullptr, identity.object, black.object, nullptr, c.pen.get(),
                           kCopyPen);
    });
    const tarnpxl::Operator* dash = Find(ops, "SetLineDash");
    ASSERT_NE(nullptr, dash);
    EXPECT_EQ(c.dash, dash->Find("LineDashStyle")->value.items);
    // The offset is optional in the operator, and one left out counts as 0.
    const tarnpxl::Attribute* offset = dash->Find("DashOffset");
    EXPECT_EQ(c.offset, offset != nullptr ? offset->value.items[0] : 0.0);
  }
  // An unstyled pen goes back to a solid line.
  Pen solid = Pen::Cosmetic();
  // The state is deliberately not reset here. The last pen was dashed, so a solid one must say so;
  // if the operator were left out, the line would be dashed as before.
  const auto ops = Call([&] {
    return DrvStrokePath(&surface_, line.object, nullptr, nullptr, black.object, nullptr, solid.get(), kCopyPen);
  });
  const tarnpxl::Operator* dash = Find(ops, "SetLineDash");
  ASSERT_NE(nullptr, dash);
  EXPECT_NE(nullptr, dash->Find("SolidLine"));
}

TEST_F(PathDrawTest, GeometricPensMapJoinCapMiterAndWidth) {
  Brush black(0);
  Xform identity(XFORML{1, 0, 0, 1, 0, 0});
  Path line({Sub{PD_BEGINSUBPATH | PD_ENDSUBPATH, {Fix(0, 0), Fix(100, 0), Fix(100, 80)}}});
  // All four corners fall on (30, 30), a closed figure without length.
  Path dot({Box(30, 30, 30, 30)});
  // Widths are cut to whole pixels, so 2.9 is written as 2. A miter limit below 1 is raised to 1.
  // The one-point rectangle asks for a miter join and gets a round one, while its cap stays as the
  // pen has it.
  struct Case {
    const char* what;
    Pen pen;
    PATHOBJ* path;
    std::int64_t join, cap, width;
    double miter;
  } cases[] = {
      {"miter join, butt cap, miter 0.5 raised to 1", Pen::Geometric(2.9f, tarnrender::kJoinMiter, 0.5f), line.object,
       xlenum::kMiterJoin, xlenum::kButtCap, 2, 1.0},
      {"bevel join, round cap", Pen::Geometric(4.0f, tarnrender::kJoinBevel, 3.5f), line.object, xlenum::kBevelJoin,
       xlenum::kButtCap, 4, 3.5},
      {"a rectangle of one point: a round dot", Pen::Geometric(6.0f, tarnrender::kJoinMiter, 4.0f), dot.object,
       xlenum::kRoundJoin, xlenum::kButtCap, 6, 4.0},
  };
  // Pen and expectation are changed together, because the factory makes butt caps only.
  cases[1].pen.line.iEndCap = tarnrender::kEndCapRound;
  cases[1].cap = xlenum::kRoundCap;
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshPageState();
    BOOL ok = FALSE;
    const auto ops = Call(
        [&] {
          return DrvStrokePath(&surface_, c.path, nullptr, identity.object, black.object, nullptr, c.pen.get(),
                               kCopyPen);
        },
        &ok);
    ASSERT_TRUE(ok);
    ASSERT_NE(nullptr, Find(ops, "SetLineJoin"));
    EXPECT_EQ(c.join, Find(ops, "SetLineJoin")->Find("LineJoinStyle")->value.Int());
    EXPECT_EQ(c.cap, Find(ops, "SetLineCap")->Find("LineCapStyle")->value.Int());
    EXPECT_EQ(c.width, Find(ops, "SetPenWidth")->Find("PenWidth")->value.Int());
    // Exact comparison is enough, as 1, 3.5 and 4 have exact binary values.
    EXPECT_EQ(c.miter, Find(ops, "SetMiterLimit")->Find("MiterLength")->value.items[0]);
  }
}

TEST_F(PathDrawTest, AFillStickingOutOfTheClipRectangleIsCutInsteadOfClipped) {
  Brush black(0);
  // The box of 10, 20, 80, 90 and this rectangle share 50, 60, 80, 90. That part is itself a
  // rectangle, so it can be drawn smaller with no clip at all.
  Clip clip(DC_RECT, {RECTL{50, 60, 100, 120}});
  Clip other(DC_RECT, {RECTL{0, 0, 10, 10}});
  Path rect({Box(10, 20, 80, 90)});
  Path tri({Sub{kClosedFigure, {Fix(20, 20), Fix(200, 20), Fix(20, 200)}}});
  // A clip rectangle in force first.
  Call([&] { return DrvFillPath(&surface_, tri.object, other.object, black.object, nullptr, kCopyPen, kFillAlternate); });
  const auto ops =
      Call([&] { return DrvFillPath(&surface_, rect.object, clip.object, black.object, nullptr, kCopyPen, kFillAlternate); });
  const std::vector<std::string> names = Names(ops);
  // The first fill's small clip would hide the shape, so it is lifted first. Brush, pen and fill
  // mode are still set from that fill and do not appear again.
  EXPECT_EQ((std::vector<std::string>{"SetClipToPage", "Rectangle"}), names);
  const tarnpxl::Operator* r = Find(ops, "Rectangle");
  ASSERT_NE(nullptr, r);
  EXPECT_EQ((std::vector<double>{50, 60, 80, 90}), r->Find("BoundingBox")->value.items);
}

TEST_F(PathDrawTest, FillOptionsOtherThanTheTwoRulesFailTheFillAndStrokesIgnoreThem) {
  Brush black(0);
  Path tri({Sub{kClosedFigure, {Fix(20, 20), Fix(200, 20), Fix(20, 200)}}});
  EXPECT_FALSE(DrvFillPath(&surface_, tri.object, nullptr, black.object, nullptr, kCopyPen, 0));
  EXPECT_FALSE(DrvFillPath(&surface_, tri.object, nullptr, black.object, nullptr, kCopyPen, 3));
  Pen plain = Pen::Cosmetic();
  // DrvStrokePath has no options parameter, so there is no fill rule to refuse. The combined call
  // below has one and fails on it although its pen is good.
  EXPECT_TRUE(DrvStrokePath(&surface_, tri.object, nullptr, nullptr, black.object, nullptr, plain.get(), kCopyPen));
  EXPECT_FALSE(DrvStrokeAndFillPath(&surface_, tri.object, nullptr, nullptr, black.object, plain.get(), black.object,
                                    nullptr, kCopyPen, 0));
}

// A see-through watermark (drawn inside the watermark bracket with its
// second pass asked for) is drawn twice: the mesh, then the colour.
TEST_F(PathDrawTest, ASeeThroughWatermarkIsDrawnTwice) {
  Brush black(0);
  Path tri({Sub{kClosedFigure, {Fix(20, 20), Fix(500, 20), Fix(20, 500)}}});
  Path rect({Box(10, 20, 110, 220)});
  // The two fields together stand in for a real watermark bracket; the assertion below confirms
  // that the driver takes them for one before anything is counted.
  pdev_->jobSettings.annotatePerPage = 1;
  pdev_->job.annotationBracket = 1;
  ASSERT_EQ(1, job_IsAnnotationPass(pdev_));
  // Only the painting operator is counted, so state written between the two passes does not
  // matter. The rectangle is included because it is painted by its own operator and not by
  // PaintPath.
  struct Case {
    const char* what;
    std::uint32_t twice;
    PATHOBJ* path;
    const char* object;
    int count;
  } cases[] = {
      {"one pass", 0, tri.object, "PaintPath", 1},
      {"two passes", 1, tri.object, "PaintPath", 2},
      {"two passes of a rectangle", 1, rect.object, "Rectangle", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pdev_->jobSettings.annotateTextTwice = c.twice;
    BOOL ok = FALSE;
    const auto ops = Call(
        [&] { return DrvFillPath(&surface_, c.path, nullptr, black.object, nullptr, kCopyPen, kFillAlternate); }, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(c.count, Count(Names(ops), c.object));
  }
  // The bracket was set by hand and is taken off again before the base class teardown sees the
  // PDEV.
  pdev_->job.annotationBracket = 0;
}

// --- the frame -------------------------------------------------------------------------------

TEST_F(PathDrawTest, TheFrameRefusesBadPdevsAndFailedJobsWithoutOutput) {
  Brush black(0);
  Path tri({Sub{kClosedFigure, {Fix(20, 20), Fix(200, 20), Fix(20, 200)}}});
  // A surface whose dhpdev points at a zeroed structure: not null, yet not a PDEV the driver made.
  // The null surface in the loop is the other case.
  SURFOBJ foreign{};
  DriverPdev stranger{};
  foreign.dhpdev = &stranger;
  for (SURFOBJ* surface : {&foreign, static_cast<SURFOBJ*>(nullptr)}) {
    // Cleared in each round, so an error code left by something earlier cannot pass for this
    // call's.
    SetLastError(0);
    EXPECT_FALSE(path_DrawPath(surface, tri.object, nullptr, nullptr, nullptr, nullptr, nullptr, black.object,
                               kCopyPen, kFillAlternate, tarnrender::kPathFill));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  }
  // Starts as TRUE, so the check below passes only if the call's own FALSE was stored.
  BOOL ok = TRUE;
  pdev_->ddiState |= tarndraw::kDdiJobFailed;
  const auto ops = Call(
      [&] { return DrvFillPath(&surface_, tri.object, nullptr, black.object, nullptr, kCopyPen, kFillAlternate); },
      &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(ops.empty());
  // The flag is cleared so that the last call is refused for its kind, the final argument 4, and
  // not because the job counts as failed.
  pdev_->ddiState &= ~tarndraw::kDdiJobFailed;
  EXPECT_FALSE(path_DrawPath(&surface_, tri.object, nullptr, nullptr, nullptr, nullptr, nullptr, black.object,
                             kCopyPen, kFillAlternate, 4));
}

// --- failures --------------------------------------------------------------------------------

TEST_F(PathDrawTest, ASpoolerRefusingAnyWriteOfTheCallFailsTheCall) {
  Brush black(0), red(0x0000FF);
  Clip complex(DC_COMPLEX, {RECTL{0, 0, 100, 300}, RECTL{150, 0, 300, 300}});
  Clip rect(DC_RECT, {RECTL{50, 60, 100, 120}});
  Path tri({Sub{kClosedFigure, {Fix(20, 20), Fix(200, 20), Fix(20, 200)}}});
  Path box({Box(10, 20, 80, 90)});
  Path ellipse({Sub{kClosedFigure | PD_BEZIERS, {Fix(10, 50), Fix(10, 20), Fix(40, 10), Fix(60, 10)}}}, PO_ELLIPSE);
  Pen dashed = Pen::Cosmetic({3, 1}, LA_STARTGAP);
  Pen wide = Pen::Geometric(5.0f, tarnrender::kJoinMiter, 2.5f);
  wide.style = {FLOAT_LONG{.e = 4.0f}, FLOAT_LONG{.e = 2.0f}};
  Xform scale(XFORML{2, 0, 0, 2, 0, 0});
  // The calls are picked for different output: a clip path, a fill cut to its clip, an ellipse,
  // dashes with an offset, and a scaled pen with the matrix set again after painting. A write
  // whose result is dropped in one of these stretches makes its round fail.
  const std::function<BOOL()> calls[] = {
      [&] { return DrvFillPath(&surface_, tri.object, complex.object, black.object, nullptr, kCopyPen, kFillAlternate); },
      [&] { return DrvFillPath(&surface_, box.object, rect.object, black.object, nullptr, kCopyPen, kFillWinding); },
      [&] { return DrvFillPath(&surface_, ellipse.object, rect.object, black.object, nullptr, kCopyPen, kFillWinding); },
      [&] {
        return DrvStrokePath(&surface_, tri.object, rect.object, nullptr, red.object, nullptr, dashed.get(), kCopyPen);
      },
      [&] {
        return DrvStrokeAndFillPath(&surface_, tri.object, complex.object, scale.object, red.object, wide.get(),
                                    black.object, nullptr, kCopyPen, kFillAlternate);
      },
  };
  int i = 0;
  for (const auto& call : calls) {
    SCOPED_TRACE("call " + std::to_string(i++));
    // An ASSERT inside the helper leaves only the helper, so the remaining calls are still tried;
    // the trace tells which one failed.
    ExpectEveryWriteFailureFails(call);
  }
}

}  // namespace
