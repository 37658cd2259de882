// Page transformation, point frames, shapes and embedded point runs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "tarndraw/xl_writer.h"
#include "xl_out.h"

using xlw::Emit;
using xlw::XlOut;

namespace {

// Writes page transformations and draws shapes and paths whose 32-bit coordinates may not fit the
// 16-bit ones used in the stream. Coordinates that do not fit are expressed in a PointFrame, a
// temporary origin and scale that is entered before the operator and undone after it. Single
// points and boxes are fitted whole, while long paths are cut into runs, each packed in the
// smallest point type that holds it. A path's current point is carried from run to run, so runs
// must be built in path order.
constexpr std::int64_t kSInt16Min = std::numeric_limits<std::int16_t>::min();
constexpr std::int64_t kSInt16Max = std::numeric_limits<std::int16_t>::max();
// The widest box whose halves still fit a signed 16-bit coordinate around its
// centre (the larger half of an odd width is rounded up).
constexpr std::int64_t kFrameSpan = 65536;

std::int16_t Clamp16(std::int64_t v) {
  return static_cast<std::int16_t>(std::clamp(v, kSInt16Min, kSInt16Max));
}

// A float translation as whole user units (toward zero), held to the 32-bit
// range so that a wild matrix cannot make the conversion undefined.
std::int64_t TruncateToUnits(float v) {
  // A NaN would pass through the clamp unchanged, and converting it to an integer is undefined.
  if (std::isnan(v)) return 0;
  // The limits are doubles because a float cannot hold 2147483647 exactly. 12.9 gives 12, -12.9
  // gives -12 and 3e9 gives 2147483647.
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int64_t>(std::clamp(static_cast<double>(v), lo, hi));
}

// SetPageOrigin steps for a move by (dx, dy), each component within 16 bits.
int OriginSteps(DriverPdev* pdev, std::int64_t dx, std::int64_t dy, bool atLeastOne) {
  bool first = true;
  while (dx != 0 || dy != 0 || (first && atLeastOne)) {
    // Each component is cut to 16 bits and the rest is left for the next step: a move by (70000,
    // 5) becomes (32767, 5), (32767, 0) and (4466, 0). A zero move writes nothing unless
    // atLeastOne asks for one (0, 0) step.
    std::int16_t sx = Clamp16(dx), sy = Clamp16(dy);
    if (xl_SetPageOrigin(pdev, sx, sy) != 0) return -1;
    dx -= sx;
    dy -= sy;
    first = false;
  }
  return 0;
}

// A coordinate as seen through a frame (origin o, scale s), or a step from a
// reference coordinate o: difference, divided by the scale when it is not 1.
std::int64_t Through(std::int32_t v, std::int64_t o, float scale) {
  // The difference of two 32-bit coordinates can need 33 bits, so it is taken in 64.
  std::int64_t d = static_cast<std::int64_t>(v) - o;
  // Divided as a double, which holds such a difference exactly, and cut toward zero: 7 at scale 2
  // gives 3, and -7 gives -3. This matches the integer division in xl_FitPointFrame. The scale
  // must not be zero.
  if (scale != 1.0f) d = static_cast<std::int64_t>(static_cast<double>(d) / scale);
  return d;
}


// Runs the body between entering and leaving a frame fitted to the points. The fit rewrites
// `points` in place, so the body has to read them when it runs, through a reference, and not from
// values taken earlier.
template <typename Body>
int InFrame(DriverPdev* pdev, std::uint32_t count, XlPoint* points, Body&& body) {
  PointFrame frame = xl_FitPointFrame(count, points);
  if (xl_EnterPointFrame(pdev, frame) != 0) return -1;
  if (Emit(pdev, body) != 0) return -1;
  return xl_LeavePointFrame(pdev, frame);
}

// The array is a local copy that the fit may change. For (40000, 10) the frame's origin becomes
// the point itself, the operator gets (0, 0), and the origin is moved back afterwards.
int PointOperator(DriverPdev* pdev, XlPoint point, std::uint8_t attr, std::uint8_t op) {
  XlPoint p[1] = {point};
  return InFrame(pdev, 1, p, [&](XlOut& o) {
    o.Xy(p[0].x, p[0].y);
    o.Attr(attr);
    o.Op(op);
  });
}

// The corners go out in the order given; only the fit looks at their minimum and maximum.
int BoxOperator(DriverPdev* pdev, XlPoint p1, XlPoint p2, std::uint8_t op) {
  XlPoint p[2] = {p1, p2};
  return InFrame(pdev, 2, p, [&](XlOut& o) {
    o.Box(p[0].x, p[0].y, p[1].x, p[1].y);
    o.Attr(xlattr::kBoundingBox);
    o.Op(op);
  });
}

int PathData(DriverPdev* pdev, std::uint16_t count, const std::uint8_t* points,
             std::uint8_t pointType, std::uint8_t op) {
  // Bytes per point, x and y together: 2 for the one-byte types, which must be the values up to
  // kSByte, and 4 for the others. 100 points of 16 bits make 400 bytes. It has to agree with
  // xl_PickPointType, since `points` must hold that many bytes.
  std::uint32_t length = count * (pointType <= xlenum::kSByte ? 2u : 4u);
  return Emit(pdev, [&](XlOut& o) {
    o.UInt16(count);
    o.Attr(xlattr::kNumberOfPoints);
    o.UByte(pointType);
    o.Attr(xlattr::kPointType);
    o.Op(op);
    o.EmbeddedData(length, points);
  });
}

int WriteRun(DriverPdev* pdev, const PointFrame& frame, const XlPointRun& run,
             std::uint32_t count, bool bezier) {
  // `count` may be smaller than run.count: for curves the bytes of an unfinished curve at the end
  // of the run are not sent. The cast to 16 bits rests on the kXlMaxRunPoints cap in BuildRun.
  if (xl_EnterPointFrame(pdev, frame) != 0) return -1;
  auto n = static_cast<std::uint16_t>(count);
  int rc = bezier ? xl_BezierPathData(pdev, n, run.data.data(), run.pointType, run.relative)
                  : xl_LinePathData(pdev, n, run.data.data(), run.pointType, run.relative);
  if (rc != 0) return -1;
  return xl_LeavePointFrame(pdev, frame);
}

}  // namespace

// --- page transformation ----------------------------------------------------------

int xl_SetPageDefaultCtm(DriverPdev* pdev) {
  // Called before the write, here and in the other transformation operators, so the change is
  // noted even when the write then fails.
  xlw::PageTransformWritten(pdev);
  return xl_PutByte(pdev, xlop::kSetPageDefaultCTM);
}

// Moves by at most 16 bits per axis; xl_MovePageOrigin splits larger moves into several of these.
int xl_SetPageOrigin(DriverPdev* pdev, std::int16_t x, std::int16_t y) {
  xlw::PageTransformWritten(pdev);
  return Emit(pdev, [&](XlOut& o) {
    o.SInt16Xy(x, y);
    o.Attr(xlattr::kPageOrigin);
    o.Op(xlop::kSetPageOrigin);
  });
}

int xl_SetPageRotation(DriverPdev* pdev, std::int32_t angle) {
  // Whole turns beyond ±360 are folded back; ±360 themselves stay as given.
  std::int64_t a = angle;
  // ~n is -n - 1, so -361 gives -1, -720 gives -360 and -721 gives -1 again; upwards, 361 gives 1
  // and 720 gives 360. In 64 bits even the smallest 32-bit angle can be negated, and the result
  // fits the 16-bit operand.
  if (a < -360) a = ~((-a - 361) % 360);
  else if (a > 360) a = ((a - 361) % 360) + 1;
  xlw::PageTransformWritten(pdev);
  return Emit(pdev, [&](XlOut& o) {
    o.SInt16(static_cast<std::int16_t>(a));
    o.Attr(xlattr::kPageAngle);
    o.Op(xlop::kSetPageRotation);
  });
}

int xl_SetPageScale(DriverPdev* pdev, float sx, float sy) {
  xlw::PageTransformWritten(pdev);
  return Emit(pdev, [&](XlOut& o) {
    o.Real32Xy(sx, sy);
    o.Attr(xlattr::kPageScale);
    o.Op(xlop::kSetPageScale);
  });
}

int xl_MovePageOrigin(DriverPdev* pdev, std::int64_t dx, std::int64_t dy) {
  // True: a move by (0, 0) still writes one SetPageOrigin, unlike the moves of a point frame.
  return OriginSteps(pdev, dx, dy, true);
}

float xl_Hypot(float a, float b) {
  // Moler and Morrison's Pythagorean sum, three rounds (enough for floats).
  float p = std::max(std::fabs(a), std::fabs(b));
  float q = std::min(std::fabs(a), std::fabs(b));
  // Also covers two zeros, where q / p below would be 0 / 0.
  if (q == 0.0f) return p;
  for (int round = 0; round < 3; ++round) {
    // Only the ratio, at most 1, is squared, so large inputs do not overflow as a * a could. For 3
    // and 4, p starts at 4, is about 4.9863 after one round and about 5 after the second.
    float r = q / p;
    float t = r * r;
    float s = t / (4.0f + t);
    p = p + 2.0f * s * p;
    q = s * q;
  }
  return p;
}

// Breaks the matrix into a rotation by a quarter turn, two positive scales and a translation. For
// {0, -2, 3, 0, tx, ty} the rotation is 90 with scales 2 and 3.
int xl_SetPageCtm(DriverPdev* pdev, const float m[6]) {
  const float a = m[0], b = m[1], c = m[2], d = m[3];
  std::int32_t rotation;
  float sx, sy;
  const char* note = nullptr;
  if (b == 0.0f && c == 0.0f) {
    // The signs of the diagonal choose the turn. When they differ, or one is zero, no rotation
    // matches: a note goes into the stream and only the absolute scales are kept.
    if (a > 0.0f && d > 0.0f) rotation = 0;
    else if (a < 0.0f && d < 0.0f) rotation = 180;
    else { note = "MIRROR!!!"; rotation = 0; }
    sx = std::fabs(a);
    sy = std::fabs(d);
  } else if (a == 0.0f && d == 0.0f) {
    if (b < 0.0f && c > 0.0f) rotation = 90;
    else if (b > 0.0f && c < 0.0f) rotation = 270;
    else { note = "MIRROR!!!"; rotation = 90; }
    sx = std::fabs(b);
    sy = std::fabs(c);
  } else {
    // Skewed or freely rotated matrices keep only the lengths of their rows as scales: {3, 4, -4,
    // 3} gives 5 and 5 with rotation 0.
    note = "CTM!!!";
    rotation = 0;
    sx = xl_Hypot(a, b);
    sy = xl_Hypot(c, d);
  }
  // Written ahead of the operators; if it fails, the page transformation has not been touched yet.
  if (note != nullptr && xl_Comment(pdev, note) != 0) return -1;

  std::int32_t base = 0;
  switch (pdev->pageBaseRotation) {
    case kBaseRotation180: base = 180; break;
    case kBaseRotation90: base = 90; break;
    case kBaseRotation270: base = 270; break;
    default: break;
  }
  // The order matters. The default matrix is set before the page's own parts, so they do not pile
  // up on the previous matrix, and the origin moves before the scale, so that the translation is
  // in unscaled units. The first failure stops the chain.
  if (xl_SetPageRotation(pdev, base) != 0 || xl_SetPageDefaultCtm(pdev) != 0 ||
      xl_MovePageOrigin(pdev, TruncateToUnits(m[4]), TruncateToUnits(m[5])) != 0 ||
      xl_SetPageScale(pdev, sx, sy) != 0 || xl_SetPageRotation(pdev, rotation) != 0)
    return -1;
  return 0;
}

// --- point frames ------------------------------------------------------------------

PointFrame xl_FitPointFrame(std::uint32_t count, XlPoint* points) {
  PointFrame frame = kIdentityPointFrame;
  auto fits = [](std::int32_t v) { return v >= kSInt16Min && v <= kSInt16Max; };
  bool allFit = true;
  for (std::uint32_t i = 0; i < count && allFit; ++i)
    allFit = fits(points[i].x) && fits(points[i].y);
  // Points that already fit stay untouched and the identity frame costs no operators. A count of
  // zero ends here too, so points[0] below exists.
  if (allFit) return frame;

  std::int64_t minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
  for (std::uint32_t i = 1; i < count; ++i) {
    minX = std::min<std::int64_t>(minX, points[i].x);
    maxX = std::max<std::int64_t>(maxX, points[i].x);
    minY = std::min<std::int64_t>(minY, points[i].y);
    maxY = std::max<std::int64_t>(maxY, points[i].y);
  }
  // In 64 bits, because the span of 32-bit coordinates can reach 4294967295. The centre lies
  // between the minimum and the maximum and so fits 32 bits again.
  std::int64_t width = maxX - minX, height = maxY - minY;
  frame.originX = static_cast<std::int32_t>(minX + width / 2);
  frame.originY = static_cast<std::int32_t>(minY + height / 2);
  // Around the centre the larger half of the box is ceil(span / 2), which
  // must stay below 32768 after division: a span of 65535 already needs a
  // divisor of 2.
  std::int64_t divisor = 1;
  // One divisor serves both axes, taken from the larger span. For x from 0 to 100000 the origin is
  // 50000 and the divisor 100001 / 65536 + 1 = 2, so the ends become -25000 and 25000.
  if (width + 1 >= kFrameSpan || height + 1 >= kFrameSpan)
    divisor = std::max((width + 1) / kFrameSpan + 1, (height + 1) / kFrameSpan + 1);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The division cuts toward zero, so a scaled point can land up to divisor - 1 units nearer to
    // the centre: an offset of 50001 at divisor 2 comes back as 50000.
    points[i].x = static_cast<std::int32_t>((points[i].x - std::int64_t{frame.originX}) / divisor);
    points[i].y = static_cast<std::int32_t>((points[i].y - std::int64_t{frame.originY}) / divisor);
  }
  frame.scaleX = frame.scaleY = static_cast<float>(divisor);
  return frame;
}

// Parts that change nothing are left out, so the identity frame writes nothing. The origin moves
// first, while units are still unscaled; xl_LeavePointFrame depends on this order.
int xl_EnterPointFrame(DriverPdev* pdev, const PointFrame& frame) {
  if (OriginSteps(pdev, frame.originX, frame.originY, false) != 0) return -1;
  if (frame.rotation != 0 && xl_SetPageRotation(pdev, frame.rotation) != 0) return -1;
  if ((frame.scaleX != 1.0f || frame.scaleY != 1.0f) &&
      xl_SetPageScale(pdev, frame.scaleX, frame.scaleY) != 0)
    return -1;
  return 0;
}

// Undoes xl_EnterPointFrame in reverse with the inverse of each part. The scale must go first: the
// origin was moved in unscaled units and has to be moved back in the same ones.
int xl_LeavePointFrame(DriverPdev* pdev, const PointFrame& frame) {
  if ((frame.scaleX != 1.0f || frame.scaleY != 1.0f) &&
      xl_SetPageScale(pdev, 1.0f / frame.scaleX, 1.0f / frame.scaleY) != 0)
    return -1;
  if (frame.rotation != 0 && xl_SetPageRotation(pdev, -frame.rotation) != 0) return -1;
  // Widened before the sign changes, because the smallest 32-bit origin has no 32-bit negative.
  return OriginSteps(pdev, -std::int64_t{frame.originX}, -std::int64_t{frame.originY}, false);
}

// --- shapes and clipping ---------------------------------------------------------------

int xl_NewPath(DriverPdev* pdev) { return xl_PutByte(pdev, xlop::kNewPath); }
int xl_CloseSubPath(DriverPdev* pdev) { return xl_PutByte(pdev, xlop::kCloseSubPath); }
int xl_PaintPath(DriverPdev* pdev) { return xl_PutByte(pdev, xlop::kPaintPath); }

int xl_SetCursor(DriverPdev* pdev, XlPoint point) {
  return PointOperator(pdev, point, xlattr::kPoint, xlop::kSetCursor);
}
// One point as an attribute of the line operator; xl_LinePathData uses the same operator with a
// point count and embedded data.
int xl_LineTo(DriverPdev* pdev, XlPoint point) {
  return PointOperator(pdev, point, xlattr::kEndPoint, xlop::kLinePath);
}
int xl_Rectangle(DriverPdev* pdev, XlPoint p1, XlPoint p2) {
  return BoxOperator(pdev, p1, p2, xlop::kRectangle);
}
int xl_Ellipse(DriverPdev* pdev, XlPoint p1, XlPoint p2) {
  return BoxOperator(pdev, p1, p2, xlop::kEllipse);
}

int xl_SetClipRectangle(DriverPdev* pdev, std::uint8_t region, XlPoint p1, XlPoint p2) {
  XlStateCache& c = pdev->stateCache;
  // Keeps the caller's coordinates for the cache, since InFrame may rewrite `p`. The same region
  // and corners again write nothing; the same box with its corners swapped counts as a new one.
  const std::int32_t rect[4] = {p1.x, p1.y, p2.x, p2.y};
  if (c.clipState == kClipRectangle && c.clipRegion == region &&
      std::equal(rect, rect + 4, c.clipRect))
    return 0;
  XlPoint p[2] = {p1, p2};
  int rc = InFrame(pdev, 2, p, [&](XlOut& o) {
    o.UByte(region);
    o.Attr(xlattr::kClipRegion);
    o.Box(p[0].x, p[0].y, p[1].x, p[1].y);
    o.Attr(xlattr::kBoundingBox);
    o.Op(xlop::kSetClipRectangle);
  });
  // The cache takes the rectangle only once the printer has been sent it; after a failure the next
  // call must not be skipped.
  if (rc == 0) {
    c.clipState = kClipRectangle;
    c.clipRegion = region;
    std::copy(rect, rect + 4, c.clipRect);
  }
  return rc;
}

// --- embedded point runs ------------------------------------------------------------------

int xl_LinePathData(DriverPdev* pdev, std::uint16_t count, const std::uint8_t* points,
                    std::uint8_t pointType, bool relative) {
  return PathData(pdev, count, points, pointType, relative ? xlop::kLineRelPath : xlop::kLinePath);
}

// `points` must already be packed in `pointType`, as steps when `relative` is set and as positions
// otherwise; nothing is converted here.
int xl_BezierPathData(DriverPdev* pdev, std::uint16_t count, const std::uint8_t* points,
                      std::uint8_t pointType, bool relative) {
  return PathData(pdev, count, points, pointType,
                  relative ? xlop::kBezierRelPath : xlop::kBezierPath);
}

unsigned xl_PointTypeMask(std::int64_t v) {
  // Each type is one interval; the unsigned compares test v - low < size.
  auto within = [v](std::int64_t low, std::uint64_t size) {
    // A value below `low` gives a negative difference that wraps to a huge unsigned number and
    // fails the one compare. 200 passes as UByte, UInt16 and SInt16, -5 as SByte and SInt16, 40000
    // as UInt16 only, and 70000 as none.
    return static_cast<std::uint64_t>(v - low) < size;
  };
  return (within(0, 256) ? kXlMaskUByte : 0u) | (within(-128, 256) ? kXlMaskSByte : 0u) |
         (within(0, 65536) ? kXlMaskUInt16 : 0u) | (within(-32768, 65536) ? kXlMaskSInt16 : 0u);
}

int xl_PickPointType(unsigned mask, std::uint8_t* pointType, std::uint32_t* bytesPerPoint) {
  // One-byte types win over two-byte ones, and signed over unsigned when both hold the values.
  // bytesPerPoint counts x and y together. With an empty mask the outputs are left unset.
  if (mask & (kXlMaskUByte | kXlMaskSByte)) {
    *pointType = (mask & kXlMaskSByte) ? xlenum::kSByte : xlenum::kUByte;
    *bytesPerPoint = 2;
    return 0;
  }
  if (mask & (kXlMaskUInt16 | kXlMaskSInt16)) {
    *pointType = (mask & kXlMaskSInt16) ? xlenum::kSInt16 : xlenum::kUInt16;
    *bytesPerPoint = 4;
    return 0;
  }
  return -1;
}

namespace {

// The run builder, with the scale and curve tests taken out of its loops.
template <bool kUnscaled, bool bezier>
int BuildRun(std::uint32_t count, const XlPoint* points, const PointFrame& frame,
             XlPoint* reference, XlPointRun* run) {
  auto Through = [](std::int32_t v, std::int64_t o, float scale) {
    if constexpr (kUnscaled) return static_cast<std::int64_t>(v) - o;
    else return ::Through(v, o, scale);
  };
  run->count = 0;
  run->relative = false;
  run->pointType = 0;
  run->data.clear();
  const std::uint32_t limit = std::min(count, kXlMaxRunPoints);
  // Remembered because `ref` moves during the measuring pass, and the packing pass has to start
  // from the same place. Without a reference only absolute values are considered.
  const XlPoint start = reference ? *reference : XlPoint{0, 0};
  XlPoint ref = start;
  // The reference moves to every point, or for curves to every third one:
  // the three points of a curve are all relative to its start.
  auto advances = [](std::uint32_t i) { return !bezier || (i + 1) % 3 == 0; };

  // Every point type holds one interval of values, so the types that hold
  // all values so far are those that hold their smallest and largest; the
  // run keeps the ranges of the absolute and the relative values.
  auto holds = [](std::int64_t lo, std::int64_t hi) {
    return xl_PointTypeMask(lo) & xl_PointTypeMask(hi);
  };
  // A point inside both ranges leaves the masks as they are, which is what
  // most points of a path do: only a widened range is tested again.
  std::int64_t absLo = 0, absHi = 0, relLo = 0, relHi = 0;
  unsigned absMask = 0, relMask = 0;
  std::uint32_t n = 0;
  for (; n < limit; ++n) {
    const XlPoint& p = points[n];
    std::int64_t x = Through(p.x, frame.originX, frame.scaleX);
    std::int64_t y = Through(p.y, frame.originY, frame.scaleY);
    // x and y share one range, as a single point type must hold both.
    std::int64_t lo = std::min(x, y), hi = std::max(x, y);
    unsigned a = absMask;
    if (n == 0 || lo < absLo || hi > absHi) {
      if (n != 0) {
        lo = std::min(lo, absLo);
        hi = std::max(hi, absHi);
      }
      // For a range of -5 to 200 the lower end allows SByte and SInt16 and the upper UByte, UInt16
      // and SInt16, which leaves SInt16. A growing range can only lose types, so a mask that
      // reached zero stays zero.
      a = holds(lo, hi);
    } else {
      lo = absLo, hi = absHi;
    }
    std::int64_t rlo = 0, rhi = 0;
    unsigned r = 0;
    if (reference) {
      std::int64_t dx = Through(p.x, ref.x, frame.scaleX);
      std::int64_t dy = Through(p.y, ref.y, frame.scaleY);
      rlo = std::min(dx, dy);
      rhi = std::max(dx, dy);
      r = relMask;
      if (n == 0 || rlo < relLo || rhi > relHi) {
        if (n != 0) {
          rlo = std::min(rlo, relLo);
          rhi = std::max(rhi, relHi);
        }
        r = holds(rlo, rhi);
      } else {
        rlo = relLo, rhi = relHi;
      }
    }
    // The run ends before the first point that would leave neither form a type. Ranges and masks
    // are updated only below, so they describe exactly the n points accepted.
    if (a == 0 && r == 0) break;
    absLo = lo, absHi = hi, absMask = a;
    relLo = rlo, relHi = rhi, relMask = r;
    if (advances(n)) ref = p;
  }
  // An empty run is no error: it tells the caller to choose another frame. The reference has not
  // moved.
  if (n == 0) return 0;

  std::uint8_t absType = 0, relType = 0;
  std::uint32_t absSize = 0, relSize = 0;
  bool absOk = xl_PickPointType(absMask, &absType, &absSize) == 0;
  bool relOk = reference && xl_PickPointType(relMask, &relType, &relSize) == 0;
  // Relative wins a tie in size. From a reference of (990, 990), the points (1000, 1000) and
  // (1010, 1005) are steps of 5 to 10 and take 2 bytes each, against 4 as absolute values.
  if (relOk && (!absOk || relSize <= absSize)) {
    run->relative = true;
    run->pointType = relType;
  } else if (absOk) {
    run->pointType = absType;
  } else {
    return -1;
  }
  const std::uint32_t size = run->relative ? relSize : absSize;
  try {
    run->data.resize(static_cast<std::size_t>(n) * size);
  } catch (const std::bad_alloc&) {
    // Running out of memory becomes an ordinary failure, with the caller's reference still
    // unchanged.
    return -1;
  }

  std::uint8_t* out = run->data.data();
  XlPoint r = start;
  // The second pass must compute the values just as the first one measured them, with the
  // reference moving at the same points, or a value could exceed the chosen type.
  for (std::uint32_t i = 0; i < n; ++i) {
    const XlPoint& p = points[i];
    std::int64_t x, y;
    if (run->relative) {
      x = Through(p.x, r.x, frame.scaleX);
      y = Through(p.y, r.y, frame.scaleY);
      if (advances(i)) r = p;
    } else {
      x = Through(p.x, frame.originX, frame.scaleX);
      y = Through(p.y, frame.originY, frame.scaleY);
    }
    // Casting keeps the low byte in two's complement, so a step of -5 is stored as 251.
    if (size == 2) {
      *out++ = static_cast<std::uint8_t>(x);
      *out++ = static_cast<std::uint8_t>(y);
    } else {
      // Low byte first: 1000 is stored as 232, 3.
      for (std::int64_t v : {x, y}) {
        *out++ = static_cast<std::uint8_t>(v);
        *out++ = static_cast<std::uint8_t>(v >> 8);
      }
    }
  }
  run->count = n;
  // For curves this is the end of the last whole curve: after a run of 8 points it is the sixth.
  if (reference) *reference = ref;
  return 0;
}

}  // namespace

int xl_BuildEmbeddedPoints(std::uint32_t count, const XlPoint* points, const PointFrame& frame,
                           XlPoint* reference, bool bezier, XlPointRun* run) {
  // Decided once per run, to pick one of four copies of BuildRun whose loops need no such tests.
  // kUnscaled is right only when both scales are 1.
  const bool unscaled = frame.scaleX == 1.0f && frame.scaleY == 1.0f;
  if (bezier)
    return unscaled ? BuildRun<true, true>(count, points, frame, reference, run)
                    : BuildRun<false, true>(count, points, frame, reference, run);
  return unscaled ? BuildRun<true, false>(count, points, frame, reference, run)
                  : BuildRun<false, false>(count, points, frame, reference, run);
}

// A null `current` means absolute points only; otherwise it must hold the path's current point and
// is advanced with each run.
int xl_LinePathPoints(DriverPdev* pdev, std::uint32_t count, const XlPoint* points,
                      XlPoint* current) {
  PointFrame frame = kIdentityPointFrame;
  XlPointRun run;
  std::uint32_t done = 0;
  bool moved = false;
  while (done < count) {
    if (xl_BuildEmbeddedPoints(count - done, points + done, frame, current, false, &run) != 0)
      return -1;
    if (run.count == 0) {
      // Nothing fits 16 bits from here: move the frame onto the next point.
      if (moved) return -1;
      // With its own position as origin the point becomes (0, 0), which fits. The frame stays
      // there for later runs until a point is out of reach again; `moved` keeps the loop from
      // retrying without progress.
      frame.originX = points[done].x;
      frame.originY = points[done].y;
      moved = true;
      continue;
    }
    if (WriteRun(pdev, frame, run, run.count, false) != 0) return -1;
    done += run.count;
    moved = false;
  }
  return 0;
}

int xl_BezierPathPoints(DriverPdev* pdev, std::uint32_t count, const XlPoint* points,
                        XlPoint* current) {
  // Only whole curves: a partial one has no end point to fit a frame to.
  if (count % 3 != 0) return -1;
  PointFrame frame = kIdentityPointFrame;
  XlPointRun run;
  std::uint32_t done = 0;
  bool refitted = false;
  while (done < count) {
    if (xl_BuildEmbeddedPoints(count - done, points + done, frame, current, true, &run) != 0)
      return -1;
    if (run.count >= 3) {
      // Only whole curves are sent: of 8 points, 6. The other two are built again in the next run,
      // whose reference is the end of the second curve.
      std::uint32_t curves = run.count / 3 * 3;
      if (WriteRun(pdev, frame, run, curves, true) != 0) return -1;
      done += curves;
      refitted = false;
      continue;
    }
    if (refitted) return -1;
    // Less than one curve fitted, so *current has not moved. The fit works on a copy because it
    // rewrites its points, and BuildRun applies the frame to the originals itself. Since `count`
    // and `done` are multiples of 3, all three points exist.
    XlPoint next[3] = {points[done], points[done + 1], points[done + 2]};
    frame = xl_FitPointFrame(3, next);
    refitted = true;
  }
  return 0;
}
