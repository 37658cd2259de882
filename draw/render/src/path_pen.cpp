// Pens and brushes of the path body: the engine's line attributes as PCL XL
// join, cap, miter limit, width and dash, the pen and fill sources with the
// raster operation of the mix, and the fill rule.
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_writer.h"
#include "tarnrender/path.h"

namespace {

// A cosmetic pen's style elements are in 1/25 inch at the X resolution.
constexpr std::int16_t kStyleUnitsPerInch = 25;
// The alternate style: every other pixel.
constexpr std::uint16_t kAlternateStyle[] = {1, 1};
// Miter limits below this are not drawable.
constexpr float kMinMiterLimit = 1.0f;

// Float to integer towards zero, kept inside [lo, hi] (NaN gives 0): line
// attributes come from the application.
std::int64_t Truncate(float value, std::int64_t lo, std::int64_t hi) {
  // NaN fails both comparisons below and would reach the cast, whose result is then undefined.
  if (std::isnan(value)) return 0;
  if (value <= static_cast<float>(lo)) return lo;
  // As a float, kI32Max rounds up to 2147483648, which no longer fits 32 bits; testing with >=
  // returns hi itself for that value.
  if (value >= static_cast<float>(hi)) return hi;
  return static_cast<std::int64_t>(value);
}

std::int64_t Clamp(std::int64_t value, std::int64_t lo, std::int64_t hi) {
  return value < lo ? lo : value > hi ? hi : value;
}

constexpr std::int64_t kU16Max = std::numeric_limits<std::uint16_t>::max();
constexpr std::int64_t kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();

// A style element or style state as an integer (geometric values are floats).
std::int64_t StyleValue(const FLOAT_LONG& value, bool geometric) {
  // Both members share the same storage, so the flag must match how the line was filled in: 1.0f
  // read as an integer would be 1065353216.
  return geometric ? Truncate(value.e, kI32Min, kI32Max) : value.l;
}

// An unknown join leaves *out alone and returns false, which makes path_SetPen fail instead of
// picking a substitute.
bool MapJoin(ULONG join, std::uint8_t* out) {
  switch (join) {
    case tarnrender::kJoinRound: *out = xlenum::kRoundJoin; return true;
    case tarnrender::kJoinBevel: *out = xlenum::kBevelJoin; return true;
    case tarnrender::kJoinMiter: *out = xlenum::kMiterJoin; return true;
    default: return false;
  }
}

bool MapCap(ULONG cap, std::uint8_t* out) {
  switch (cap) {
    case tarnrender::kEndCapRound: *out = xlenum::kRoundCap; return true;
    case tarnrender::kEndCapSquare: *out = xlenum::kSquareCap; return true;
    case tarnrender::kEndCapButt: *out = xlenum::kButtCap; return true;
    default: return false;
  }
}

}  // namespace

// Writes the dash pattern with each length multiplied by `unit`; returns 1 on success and 0 on
// failure. Without a style the line is set solid explicitly, so a dash from an earlier pen does
// not carry over.
int path_SetDash(DriverPdev* pdev, ULONG count, const FLOAT_LONG* style, FLOAT_LONG styleState, FLONG flags,
                 std::uint32_t unit) {
  if (style == nullptr || count == 0) return xl_SetLineSolid(pdev) == 0 ? 1 : 0;
  // A longer dash cannot be announced in one array.
  if (count > kXlMaxArrayEntries) return 0;
  const bool geometric = (flags & LA_GEOMETRIC) != 0;
  std::vector<std::uint16_t> entries;
  try {
    entries.assign(count, 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // Multiplied in 64 bits and then clamped to the unsigned 16-bit entry: 3000 with unit 24 is
  // 72000 and becomes 65535, while a negative length becomes 0.
  auto scaled = [unit](std::int64_t v) { return static_cast<std::uint16_t>(Clamp(v * unit, 0, kU16Max)); };
  // Kept in style units here; it is scaled once, together with any start-gap shift, when
  // dashOffset is made.
  std::int64_t offset = StyleValue(styleState, geometric);
  // The entries begin with a drawn piece, but this style begins with a gap. The last element is
  // moved to the front and skipped by the offset: {3, 5} becomes {5, 3} with offset 5, so the line
  // opens with the gap of 3. A style state of 2 makes the offset 7.
  if ((flags & LA_STARTGAP) != 0) {
    const std::int64_t last = StyleValue(style[count - 1], geometric);
    entries[0] = scaled(last);
    offset += last;
    for (ULONG i = 1; i < count; ++i) entries[i] = scaled(StyleValue(style[i - 1], geometric));
  } else {
    for (ULONG i = 0; i < count; ++i) entries[i] = scaled(StyleValue(style[i], geometric));
  }
  const auto dashOffset = static_cast<std::int16_t>(
      Clamp(offset * unit, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
  return xl_SetLineDash(pdev, static_cast<std::uint16_t>(count), entries.data(), dashOffset) == 0 ? 1 : 0;
}

// Geometric pens carry float widths and styles and set join, cap and miter limit; cosmetic pens
// carry integers and set only width and dash. The first failing step ends the call with 0, after
// earlier ones may have been written.
int path_SetPen(DriverPdev* pdev, const LINEATTRS* line) {
  if (pdev == nullptr || line == nullptr) return 0;
  if ((line->fl & LA_GEOMETRIC) != 0) {
    std::uint8_t join = 0, cap = 0;
    if (!MapJoin(line->iJoin, &join) || xl_SetLineJoin(pdev, join) != 0) return 0;
    if (!MapCap(line->iEndCap, &cap) || xl_SetLineCap(pdev, cap) != 0) return 0;
    // A limit of 0.5 or NaN becomes 1; NaN needs its own test because it is not less than
    // anything.
    const float miter = line->eMiterLimit < kMinMiterLimit || std::isnan(line->eMiterLimit) ? kMinMiterLimit
                                                                                           : line->eMiterLimit;
    if (xl_SetMiterLimitReal(pdev, miter) != 0) return 0;
    // Fractions are dropped, so 2.9 gives 2, and anything beyond 65535 is held there.
    const auto width = static_cast<std::uint16_t>(Truncate(line->elWidth.e, 0, kU16Max));
    if (xl_SetPenWidth(pdev, width) != 0) return 0;
    return path_SetDash(pdev, line->cstyle, line->pstyle, line->elStyleState, line->fl, 1);
  }
  const auto width = static_cast<std::uint16_t>(Clamp(line->elWidth.l, 0, kU16Max));
  if (xl_SetPenWidth(pdev, width) != 0) return 0;
  // The line's own style array is ignored. LA_GEOMETRIC is clear on this path, so path_SetDash
  // reads the integer members filled in here.
  if ((line->fl & LA_ALTERNATE) != 0) {
    const FLOAT_LONG alternate[] = {{.l = kAlternateStyle[0]}, {.l = kAlternateStyle[1]}};
    return path_SetDash(pdev, 2, alternate, line->elStyleState, line->fl, 1);
  }
  const std::int16_t resolution = gd_GetSettingShort(pdev, tarndraw::fid::kResolution);
  // Device pixels per style element: 600 dpi gives 600 / 25 = 24, so an element of 3 becomes 72
  // pixels.
  const std::uint32_t unit = resolution > 0 ? static_cast<std::uint32_t>(resolution / kStyleUnitsPerInch) : 0;
  return path_SetDash(pdev, line->cstyle, line->pstyle, line->elStyleState, line->fl, unit);
}

// Stroke-and-fill takes both branches with the same raster operation. The second pass repeats the
// pen attributes and changes only the kind of source selected, to the see-through one.
int path_SelectPenAndBrush(DriverPdev* pdev, const LINEATTRS* line, BRUSHOBJ* strokeBrush, BRUSHOBJ* fillBrush,
                           POINTL* brushOrigin, MIX mix, FLONG fillOptions, int mode, bool secondPass) {
  const bool strokes = mode != tarnrender::kPathFill;
  const bool fills = mode != tarnrender::kPathStroke;
  if (strokes && path_SetPen(pdev, line) == 0) return 0;
  const ROP4 rop4 = img_MixToRop4(mix);
  if (strokes) {
    const int kind = secondPass ? tarnrender::kSelectPenSeeThrough : tarnrender::kSelectPen;
    if (img_SelectBrush(pdev, kind, brushOrigin, strokeBrush, &rop4) == 0) return 0;
  }
  if (fills) {
    const int kind = secondPass ? tarnrender::kSelectBrushSeeThrough : tarnrender::kSelectBrush;
    if (img_SelectBrush(pdev, kind, brushOrigin, fillBrush, &rop4) == 0) return 0;
    // The options are compared as a whole value, not bit by bit, so anything but exactly alternate
    // or winding fails the call.
    std::uint8_t rule;
    if (fillOptions == tarnrender::kFillAlternate) {
      rule = xlenum::kEvenOdd;
    } else if (fillOptions == tarnrender::kFillWinding) {
      rule = xlenum::kNonZeroWinding;
    } else {
      return 0;
    }
    if (xl_SetFillMode(pdev, rule) != 0) return 0;
  }
  return 1;
}
