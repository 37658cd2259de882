// The engine's drawing objects: paths, clips, transforms, brushes, strings
// and fonts, and the engine calls a driver reads them with.
//
// Each object is one malloc'ed record: a tag (magic number and the object's
// kind), then the public record the driver is handed, then what the engine
// keeps. The tag sits at the same place before every kind of public record,
// so a handle of another kind is told apart without reading past its end.
// Every copy of the platform in a process reads them alike (the host's copy
// makes them, the driver's copy reads them). What only the maker
// can do (render a glyph, realise a brush) goes through the callbacks it
// gave. A call on a record of another kind, or on a null object, does
// nothing and answers failure.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "tarnplat/windows.h"
#include "tarnplat/winddi.h"

namespace {

// Makes, reads and frees the records behind the engine's handles. A creator takes zeroed memory
// from Make, copies the caller's arrays into vectors the record owns, and returns the address of
// the public part. A call that needs the private part passes that address to As, which steps back
// to the tag and checks it first. Paths, clips and strings are read through a cursor kept in the
// record, so two readers of one object disturb each other, and a clip yields rectangles only after
// its enumeration is started. Brushes and fonts call back into their maker for realizations and
// glyphs. No lock is taken here.
constexpr std::uint64_t kObjectMagic = 0x7461726E6F626A31ull;  // "tarnobj1"

enum class Kind : std::uint32_t { kPath = 1, kClip, kXform, kBrush, kString, kFont, kXlate };

struct Tag {
  std::uint64_t magic;
  Kind kind;
};
// Where the tag lies before a public record of any kind.
constexpr std::size_t kTagSpan = sizeof(Tag);
// Eight bytes of magic, four of kind and four of padding make 16, so a public record aligned to 8
// or less starts exactly at that offset. A more strictly aligned one would be moved further on,
// and Make would abort.
static_assert(kTagSpan == 16 && alignof(Tag) == 8, "public records follow the tag without padding");

struct PathRecord {
  Tag tag;  // first: see As
  PATHOBJ object;
  // Each run's pointer is an address inside `points`, so `points` must not grow or be reassigned
  // once the runs are built.
  std::vector<PATHDATA> runs;  // points into `points`
  std::vector<POINTFIX> points;
  std::size_t next = 0;  // enumeration cursor
};

struct ClipRecord {
  Tag tag;  // first: see As
  CLIPOBJ object;
  std::vector<RECTL> rects;
  // Filled by CLIPOBJ_cEnumStart and empty until then, so enumerating without a start yields
  // nothing.
  std::vector<RECTL> order;  // the rectangles in the enumeration's order
  std::size_t next = 0;
};

struct XformRecord {
  Tag tag;  // first: see As
  XFORMOBJ object;
  XFORML xform;
};

struct BrushRecord {
  Tag tag;  // first: see As
  BRUSHOBJ object;
  TarnBrushSource source;
  // Set before the realize callback runs and never reset, so the callback runs at most once per
  // brush.
  bool asked = false;
  void* realization = nullptr;  // calloc'ed by BRUSHOBJ_pvAllocRbrush
};

struct XlateRecord {
  Tag tag;  // first: see As
  XLATEOBJ object;
  ULONG sourceMode;
  ULONG deviceMode;
  FLONG masks[3];  // PAL_BITFIELDS: red, green, blue
  // Filled for an indexed source only. The public pulXlate points at its storage, so it must not
  // be resized while the record lives.
  std::vector<ULONG> table;
};

struct StringRecord {
  Tag tag;  // first: see As
  STROBJ object;
  std::vector<GLYPHPOS> glyphs;
  std::vector<WCHAR> text;
  ULONG batch = 0;
  std::size_t next = 0;
};

struct FontRecord {
  Tag tag;  // first: see As
  FONTOBJ object;
  TarnFontSource source;
  // Owned by the font: made in tarn_CreateFontObject, lent out by FONTOBJ_pxoGetXform and freed
  // with the font.
  XformRecord* xform = nullptr;
  GLYPHDATA glyph{};
};

template <class Record>
Record* Make(Kind kind) {
  void* memory = std::calloc(1, sizeof(Record));
  if (memory == nullptr) return nullptr;
  // The empty parentheses value-initialise the record: members without an initialiser, the public
  // record among them, start as zero. Creators rely on this when they OR flags in or leave public
  // fields unset.
  auto* record = new (memory) Record();
  record->tag = Tag{kObjectMagic, kind};
  // Every record's public part starts right after its tag (As relies on it).
  if (reinterpret_cast<char*>(&record->object) != reinterpret_cast<char*>(record) + kTagSpan) std::abort();
  return record;
}

// Accepts null, so a deleter can pass the result of As straight in and a handle of another kind
// becomes a no-op. The destructor releases the vectors, but plain pointers, such as a brush's
// realization or a font's transform, must be released by the caller first.
template <class Record>
void Free(Record* record) {
  if (record == nullptr) return;
  record->tag.magic = 0;
  record->~Record();
  std::free(record);
}

// Steps back from the public pointer to the tag and compares magic and kind before any private
// field is used. The 16 bytes in front of the pointer must be readable, so this tells null and
// other kinds of record apart, not arbitrary addresses.
template <class Record, class Public>
Record* As(Public* object, Kind kind) {
  if (object == nullptr) return nullptr;
  auto* record = reinterpret_cast<Record*>(reinterpret_cast<char*>(object) - kTagSpan);
  if (record->tag.magic != kObjectMagic || record->tag.kind != kind) return nullptr;
  return record;
}

// Float to the nearest LONG, saturated.
LONG RoundToLong(double value) {
  // NaN is the one value unequal to itself. Both range tests below would be false for it, and
  // casting it to an integer is undefined.
  if (!(value == value)) return 0;
  // Halves go up: 2.5 becomes 3 and -2.5 becomes -2. The range is tested before the cast, since
  // converting an out-of-range double is undefined.
  const double r = std::floor(value + 0.5);
  if (r >= static_cast<double>(std::numeric_limits<LONG>::max())) return std::numeric_limits<LONG>::max();
  if (r <= static_cast<double>(std::numeric_limits<LONG>::min())) return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(r);
}

// GX_SCALE means the off-diagonal elements are zero; an offset may come with it.
ULONG Complexity(const XFORML& x) {
  const bool diagonal = x.eM12 == 0.0f && x.eM21 == 0.0f;
  const bool noOffset = x.eDx == 0.0f && x.eDy == 0.0f;
  // A scale of 2 with offset (5, 0) answers GX_SCALE, the unit matrix with that offset GX_OFFSET,
  // and a non-zero eM12 or eM21 GX_GENERAL whatever the rest.
  if (diagonal && x.eM11 == 1.0f && x.eM22 == 1.0f) return noOffset ? GX_IDENTITY : GX_OFFSET;
  return diagonal ? GX_SCALE : GX_GENERAL;
}

// Colour translations.

constexpr ULONG kMaxMaskBits = 16;
constexpr ULONG kChannelBits = 8;
constexpr ULONG kChannelMax = 0xFF;
constexpr ULONG kNoColour = 0xFFFFFFFFu;

// A mask's lowest set bit and its number of bits; false for no mask, a mask
// of gaps or one wider than kMaxMaskBits.
bool MaskShape(FLONG mask, ULONG* shift, ULONG* bits) {
  if (mask == 0) return false;
  ULONG s = 0;
  while (((mask >> s) & 1u) == 0) ++s;
  const FLONG run = mask >> s;
  // For 0xF800 the shift is 11 and the run 0x1F; 0x1F & 0x20 is 0, so it passes. A run with a gap
  // such as 0x5 gives 0x5 & 0x6 = 0x4 and is refused.
  if ((run & (run + 1)) != 0) return false;  // not one run of ones
  ULONG n = 0;
  while ((run >> n) != 0) ++n;
  if (n > kMaxMaskBits) return false;
  *shift = s;
  *bits = n;
  return true;
}

// One channel of a bitfield colour widened (or narrowed) to 8 bits; the top
// bits repeat below so that the largest value becomes 0xFF.
ULONG Channel(ULONG colour, FLONG mask) {
  ULONG shift = 0, bits = 0;
  if (!MaskShape(mask, &shift, &bits)) return 0;
  const ULONG value = (colour & mask) >> shift;
  if (bits >= kChannelBits) return (value >> (bits - kChannelBits)) & kChannelMax;
  ULONG wide = 0;
  // Copies of the value are laid from the top down until 8 bits are filled. For a 5-bit 0x10 the
  // first pass adds 0x10 << 3 = 0x80, the second, with 3 bits left, 0x10 >> 2 = 0x04, giving 0x84.
  // In the same way 0x1F gives 0xF8 | 0x07 = 0xFF.
  for (int filled = static_cast<int>(kChannelBits); filled > 0; filled -= static_cast<int>(bits))
    wide |= filled >= static_cast<int>(bits) ? value << (filled - static_cast<int>(bits))
                                             : value >> (static_cast<int>(bits) - filled);
  return wide & kChannelMax;
}

// Red 0x12, green 0x34 and blue 0x56 give 0x123456 for PAL_BGR and 0x563412 otherwise. Each
// channel must already fit in 8 bits, or it would spill into its neighbour.
ULONG Compose(ULONG r, ULONG g, ULONG b, ULONG deviceMode) {
  return deviceMode == PAL_BGR ? (r << 16) | (g << 8) | b : r | (g << 8) | (b << 16);
}

}  // namespace

extern "C" {

// --- paths -----------------------------------------------------------------------------------
PATHOBJ* WINAPI tarn_CreatePath(FLONG fl, ULONG runCount, const PATHDATA* runs) {
  auto* record = Make<PathRecord>(Kind::kPath);
  if (record == nullptr) return nullptr;
  try {
    std::size_t total = 0;
    for (ULONG i = 0; i < runCount; ++i) total += runs[i].count;
    record->points.reserve(total);
    ULONG curves = 0;
    for (ULONG i = 0; i < runCount; ++i) {
      record->points.insert(record->points.end(), runs[i].pptfx, runs[i].pptfx + runs[i].count);
      curves += runs[i].count;
      if (runs[i].flags & PD_BEZIERS) record->object.fl |= PO_BEZIERS;
    }
    std::size_t at = 0;
    // A second pass, because pointers into `points` are final only when the last point is in. Runs
    // of 4 and 3 points start at offsets 0 and 4.
    for (ULONG i = 0; i < runCount; ++i) {
      record->runs.push_back(PATHDATA{runs[i].flags, runs[i].count, record->points.data() + at});
      at += runs[i].count;
    }
    record->object.fl |= fl;
    record->object.cCurves = curves;
  } catch (const std::bad_alloc&) {
    Free(record);
    return nullptr;
  }
  return &record->object;
}

void WINAPI PATHOBJ_vEnumStart(PATHOBJ* ppo) {
  if (auto* record = As<PathRecord>(ppo, Kind::kPath)) record->next = 0;
}

// Hands out one run per call and answers whether more follow, so the last run arrives together
// with FALSE: a caller must use `ppd` before acting on the answer. Past the end, or for an empty
// path, the run is zeroed.
BOOL WINAPI PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
  auto* record = As<PathRecord>(ppo, Kind::kPath);
  if (record == nullptr || ppd == nullptr) return FALSE;
  if (record->next >= record->runs.size()) {
    *ppd = PATHDATA{0, 0, nullptr};
    return FALSE;
  }
  *ppd = record->runs[record->next++];
  return record->next < record->runs.size() ? TRUE : FALSE;
}

// Covers the points as stored, so for Bezier runs the control points count and the box can be
// larger than the curve itself.
void WINAPI PATHOBJ_vGetBounds(PATHOBJ* ppo, PRECTFX prectfx) {
  auto* record = As<PathRecord>(ppo, Kind::kPath);
  if (record == nullptr || prectfx == nullptr) return;
  if (record->points.empty()) {
    *prectfx = RECTFX{0, 0, 0, 0};
    return;
  }
  RECTFX r{record->points[0].x, record->points[0].y, record->points[0].x, record->points[0].y};
  for (const POINTFIX& p : record->points) {
    r.xLeft = std::min(r.xLeft, p.x);
    r.yTop = std::min(r.yTop, p.y);
    r.xRight = std::max(r.xRight, p.x);
    r.yBottom = std::max(r.yBottom, p.y);
  }
  *prectfx = r;
}

void WINAPI EngDeletePath(PATHOBJ* ppo) { Free(As<PathRecord>(ppo, Kind::kPath)); }

// --- clips -----------------------------------------------------------------------------------
CLIPOBJ* WINAPI tarn_CreateClip(BYTE complexity, ULONG count, const RECTL* rects, const RECTL* bounds) {
  auto* record = Make<ClipRecord>(Kind::kClip);
  if (record == nullptr) return nullptr;
  try {
    if (complexity != DC_TRIVIAL) {
      // A DC_RECT clip keeps the first rectangle at most, and a trivial one never gets here, so
      // its `rects` are ignored.
      const ULONG kept = complexity == DC_RECT ? std::min<ULONG>(count, 1) : count;
      record->rects.assign(rects, rects + kept);
    }
  } catch (const std::bad_alloc&) {
    Free(record);
    return nullptr;
  }
  CLIPOBJ& clip = record->object;
  clip.iDComplexity = complexity;
  clip.iFComplexity = complexity == DC_COMPLEX ? 2 /* FC_RECT4-style: rectangles */ : 1;
  clip.iMode = 0;
  // The caller's `bounds` matter only when no rectangle was kept; otherwise the union wins.
  // Rectangles (0,0,10,10) and (5,5,30,8) give (0,0,30,10).
  if (!record->rects.empty()) {
    RECTL u = record->rects[0];
    for (const RECTL& r : record->rects) {
      u.left = std::min(u.left, r.left);
      u.top = std::min(u.top, r.top);
      u.right = std::max(u.right, r.right);
      u.bottom = std::max(u.bottom, r.bottom);
    }
    clip.rclBounds = u;
  } else if (bounds != nullptr) {
    clip.rclBounds = *bounds;
  }
  return &clip;
}

void WINAPI tarn_DeleteClip(CLIPOBJ* pco) { Free(As<ClipRecord>(pco, Kind::kClip)); }

ULONG WINAPI CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL, ULONG, ULONG iDirection, ULONG) {
  auto* record = As<ClipRecord>(pco, Kind::kClip);
  if (record == nullptr) return 0;
  // Sorting a copy leaves `rects` in creation order for CLIPOBJ_ppoGetPath and for the next start,
  // which may ask for another direction.
  record->order = record->rects;
  auto byRowThenX = [&](bool down, bool right) {
    return [down, right](const RECTL& a, const RECTL& b) {
      // The top edge decides first, the left edge within equal tops. For CD_LEFTDOWN, rectangles
      // with (left, top) of (5,0), (20,0) and (0,8) come out as (20,0), (5,0), (0,8).
      if (a.top != b.top) return down ? a.top < b.top : a.top > b.top;
      return right ? a.left < b.left : a.left > b.left;
    };
  };
  switch (iDirection) {
    case CD_RIGHTDOWN: std::stable_sort(record->order.begin(), record->order.end(), byRowThenX(true, true)); break;
    case CD_LEFTDOWN: std::stable_sort(record->order.begin(), record->order.end(), byRowThenX(true, false)); break;
    case CD_RIGHTUP: std::stable_sort(record->order.begin(), record->order.end(), byRowThenX(false, true)); break;
    case CD_LEFTUP: std::stable_sort(record->order.begin(), record->order.end(), byRowThenX(false, false)); break;
    // Other directions keep creation order.
    default: break;
  }
  record->next = 0;
  return static_cast<ULONG>(record->order.size());
}

BOOL WINAPI CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
  auto* record = As<ClipRecord>(pco, Kind::kClip);
  // A buffer too small for one ENUMRECTS is refused: with no room for a rectangle the cursor would
  // stand still and the answer stay TRUE for ever.
  if (record == nullptr || pul == nullptr || cj < sizeof(ENUMRECTS)) return FALSE;
  auto* out = reinterpret_cast<ENUMRECTS*>(pul);
  const std::size_t room = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
  const std::size_t left = record->order.size() - std::min(record->next, record->order.size());
  // With room for 3 and 7 rectangles to give, successive calls return 3, 3 and 1 and answer TRUE,
  // TRUE and FALSE, so the last batch comes with FALSE.
  const std::size_t n = std::min(room, left);
  for (std::size_t i = 0; i < n; ++i) out->arcl[i] = record->order[record->next + i];
  out->c = static_cast<ULONG>(n);
  record->next += n;
  return record->next < record->order.size() ? TRUE : FALSE;
}

PATHOBJ* WINAPI CLIPOBJ_ppoGetPath(CLIPOBJ* pco) {
  auto* record = As<ClipRecord>(pco, Kind::kClip);
  if (record == nullptr || record->object.iDComplexity == DC_TRIVIAL) return nullptr;
  try {
    std::vector<POINTFIX> points;
    points.reserve(record->rects.size() * 4);
    for (const RECTL& r : record->rects) {
      // Pixels become 28.4 fixed point, so 3 becomes 48. The corners run clockwise on screen from
      // the top left, and PD_CLOSEFIGURE supplies the fourth side.
      points.push_back(POINTFIX{r.left * 16, r.top * 16});
      points.push_back(POINTFIX{r.right * 16, r.top * 16});
      points.push_back(POINTFIX{r.right * 16, r.bottom * 16});
      points.push_back(POINTFIX{r.left * 16, r.bottom * 16});
    }
    std::vector<PATHDATA> runs;
    for (std::size_t i = 0; i < record->rects.size(); ++i)
      runs.push_back(PATHDATA{PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE, 4, points.data() + 4 * i});
    // tarn_CreatePath copies the points, so the local vectors may die here. The result is a new
    // path, which the caller releases with EngDeletePath.
    return tarn_CreatePath(0, static_cast<ULONG>(runs.size()), runs.data());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// --- transforms ----------------------------------------------------------------------------
XFORMOBJ* WINAPI tarn_CreateXform(const XFORML* xform) {
  auto* record = Make<XformRecord>(Kind::kXform);
  if (record == nullptr) return nullptr;
  record->xform = xform != nullptr ? *xform : XFORML{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  return &record->object;
}

void WINAPI tarn_DeleteXform(XFORMOBJ* pxo) { Free(As<XformRecord>(pxo, Kind::kXform)); }

ULONG WINAPI XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform) {
  auto* record = As<XformRecord>(pxo, Kind::kXform);
  if (record == nullptr) return DDI_ERROR;
  if (pxform != nullptr) *pxform = record->xform;
  return Complexity(record->xform);
}

BOOL WINAPI XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut) {
  auto* record = As<XformRecord>(pxo, Kind::kXform);
  if (record == nullptr || (cPoints != 0 && (pvIn == nullptr || pvOut == nullptr))) return FALSE;
  const XFORML& m = record->xform;
  const double a = m.eM11, b = m.eM12, c = m.eM21, d = m.eM22, e = m.eDx, f = m.eDy;
  const double det = a * d - b * c;
  const bool inverse = iMode == XF_INV_LTOL || iMode == XF_INV_FXTOL;
  // Tested before any point is written, so a transform without an inverse leaves the output
  // untouched.
  if (inverse && det == 0.0) return FALSE;
  if (iMode > XF_INV_FXTOL) return FALSE;
  const auto* in = static_cast<const POINTL*>(pvIn);  // POINTL and POINTFIX share their layout
  auto* out = static_cast<POINTL*>(pvOut);
  for (ULONG i = 0; i < cPoints; ++i) {
    // Both coordinates are read before the output is written, so pvIn and pvOut may be the same
    // array.
    double x = in[i].x, y = in[i].y;
    if (iMode == XF_INV_FXTOL) {
      x /= 16.0;
      y /= 16.0;
    }
    double ox, oy;
    if (inverse) {
      const double tx = x - e, ty = y - f;
      // Takes the offset off, then applies the inverse of the 2x2 part. With a scale of 2 and
      // offset 10, x = 30 gives tx = 20, det = 4 and ox = 20 * 2 / 4 = 10.
      ox = (tx * d - ty * c) / det;
      oy = (ty * a - tx * b) / det;
    } else {
      ox = x * a + y * c + e;
      oy = x * b + y * d + f;
    }
    // Scaled before rounding, so sixteenths survive: 1.5 becomes 24, where rounding first would
    // give 32.
    if (iMode == XF_LTOFX) {
      ox *= 16.0;
      oy *= 16.0;
    }
    out[i] = POINTL{RoundToLong(ox), RoundToLong(oy)};
  }
  return TRUE;
}

// --- brushes -------------------------------------------------------------------------------
BRUSHOBJ* WINAPI tarn_CreateBrush(ULONG solid, FLONG colorType, const TarnBrushSource* source) {
  auto* record = Make<BrushRecord>(Kind::kBrush);
  if (record == nullptr) return nullptr;
  record->object.iSolidColor = solid;
  record->object.flColorType = colorType;
  record->source = source != nullptr ? *source : TarnBrushSource{nullptr, nullptr};
  return &record->object;
}

void WINAPI tarn_DeleteBrush(BRUSHOBJ* pbo) {
  auto* record = As<BrushRecord>(pbo, Kind::kBrush);
  if (record == nullptr) return;
  std::free(record->realization);
  Free(record);
}

PVOID WINAPI BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
  auto* record = As<BrushRecord>(pbo, Kind::kBrush);
  if (record == nullptr || cj == 0) return nullptr;
  // The new block is obtained before the old one is freed, so a failed call leaves the earlier
  // realization in place. A successful call ends the life of pointers handed out before.
  void* block = std::calloc(1, cj);
  if (block == nullptr) return nullptr;
  std::free(record->realization);
  record->realization = block;
  record->object.pvRbrush = block;
  return block;
}

PVOID WINAPI BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
  auto* record = As<BrushRecord>(pbo, Kind::kBrush);
  if (record == nullptr) return nullptr;
  if (record->realization == nullptr && !record->asked && record->source.realize != nullptr) {
    record->asked = true;  // a brush the driver refused is not asked again
    // The callback reports only success or failure; the block itself is stored when
    // BRUSHOBJ_pvAllocRbrush is called on this brush. If the callback succeeds without that, the
    // answer here is null.
    if (!record->source.realize(record->source.context, pbo)) return nullptr;
  }
  return record->realization;
}

// --- colour translations --------------------------------------------------------------------

XLATEOBJ* WINAPI tarn_CreateXlate(ULONG sourceMode, ULONG count, const ULONG* colours, FLONG red, FLONG green,
                                  FLONG blue, ULONG deviceMode) {
  ULONG shift = 0, bits = 0;
  const bool valid =
      (deviceMode == PAL_RGB || deviceMode == PAL_BGR) &&
      ((sourceMode == PAL_INDEXED && count != 0 && colours != nullptr) ||
       (sourceMode == PAL_BITFIELDS && MaskShape(red, &shift, &bits) && MaskShape(green, &shift, &bits) &&
        MaskShape(blue, &shift, &bits)) ||
       sourceMode == PAL_RGB || sourceMode == PAL_BGR);
  if (!valid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* record = Make<XlateRecord>(Kind::kXlate);
  if (record == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  try {
    if (sourceMode == PAL_INDEXED) record->table.assign(colours, colours + count);
  } catch (const std::bad_alloc&) {
    Free(record);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  record->sourceMode = sourceMode;
  record->deviceMode = deviceMode;
  record->masks[0] = red;
  record->masks[1] = green;
  record->masks[2] = blue;
  XLATEOBJ& xo = record->object;
  xo.iSrcType = static_cast<USHORT>(sourceMode);
  xo.iDstType = static_cast<USHORT>(deviceMode);
  if (sourceMode == PAL_INDEXED) {
    xo.flXlate = XO_TABLE;
    xo.cEntries = count;
    xo.pulXlate = record->table.data();
  } else if (sourceMode == deviceMode) {
    xo.flXlate = XO_TRIVIAL;
  }
  return &record->object;
}

void WINAPI tarn_DeleteXlate(XLATEOBJ* pxlo) { Free(As<XlateRecord>(pxlo, Kind::kXlate)); }

ULONG WINAPI XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
  if (pxlo == nullptr || (pxlo->flXlate & XO_TRIVIAL) != 0) return iColor;
  // A table is read from the public fields alone: drivers build such
  // translations of their own.
  if ((pxlo->flXlate & XO_TABLE) != 0) {
    // Valid indices run from 0 to cEntries - 1. An index outside the table answers kNoColour, all
    // bits set, and reads nothing.
    if (pxlo->pulXlate == nullptr || iColor >= pxlo->cEntries) return kNoColour;
    return pxlo->pulXlate[iColor];
  }
  const auto* record = As<XlateRecord>(pxlo, Kind::kXlate);
  if (record == nullptr) return kNoColour;
  switch (record->sourceMode) {
    case PAL_BITFIELDS:
      return Compose(Channel(iColor, record->masks[0]), Channel(iColor, record->masks[1]),
                     Channel(iColor, record->masks[2]), record->deviceMode);
    case PAL_RGB:
      return Compose(iColor & kChannelMax, (iColor >> 8) & kChannelMax, (iColor >> 16) & kChannelMax,
                     record->deviceMode);
    case PAL_BGR:
      return Compose((iColor >> 16) & kChannelMax, (iColor >> 8) & kChannelMax, iColor & kChannelMax,
                     record->deviceMode);
    default:
      return kNoColour;
  }
}

// --- strings ---------------------------------------------------------------------------------
STROBJ* WINAPI tarn_CreateString(ULONG count, const GLYPHPOS* glyphs, const WCHAR* text, FLONG accel, ULONG charInc,
                                 ULONG batch) {
  auto* record = Make<StringRecord>(Kind::kString);
  if (record == nullptr) return nullptr;
  try {
    record->glyphs.assign(glyphs, glyphs + count);
    if (text != nullptr) {
      record->text.assign(text, text + count);
      record->text.push_back(0);
    }
  } catch (const std::bad_alloc&) {
    Free(record);
    return nullptr;
  }
  STROBJ& s = record->object;
  s.cGlyphs = count;
  s.flAccel = accel;
  s.ulCharInc = charInc;
  s.pwszOrg = text != nullptr ? record->text.data() : nullptr;
  // A null pgp tells the driver that the glyphs must be fetched through STROBJ_bEnum; with batch 0
  // they are all here at once.
  s.pgp = batch == 0 ? record->glyphs.data() : nullptr;
  record->batch = batch;
  if (count != 0) {
    RECTL r{glyphs[0].ptl.x, glyphs[0].ptl.y, glyphs[0].ptl.x, glyphs[0].ptl.y};
    for (ULONG i = 0; i < count; ++i) {
      r.left = std::min(r.left, glyphs[i].ptl.x);
      r.top = std::min(r.top, glyphs[i].ptl.y);
      r.right = std::max(r.right, glyphs[i].ptl.x);
      r.bottom = std::max(r.bottom, glyphs[i].ptl.y);
    }
    s.rclBkGround = r;
  }
  return &s;
}

void WINAPI tarn_DeleteString(STROBJ* pstro) { Free(As<StringRecord>(pstro, Kind::kString)); }

void WINAPI STROBJ_vEnumStart(STROBJ* pstro) {
  if (auto* record = As<StringRecord>(pstro, Kind::kString)) record->next = 0;
}

BOOL WINAPI STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos) {
  auto* record = As<StringRecord>(pstro, Kind::kString);
  if (record == nullptr || pc == nullptr || ppgpos == nullptr) return FALSE;
  const std::size_t total = record->glyphs.size();
  // Ten glyphs with a batch of 4 come as 4, 4 and 2, answering TRUE, TRUE and FALSE; with batch 0
  // one call gives all ten and FALSE.
  const std::size_t step = record->batch == 0 ? total : record->batch;
  const std::size_t at = std::min(record->next, total);
  const std::size_t n = std::min(step, total - at);
  *pc = static_cast<ULONG>(n);
  *ppgpos = n != 0 ? record->glyphs.data() + at : nullptr;
  record->next = at + n;
  return record->next < total ? TRUE : FALSE;
}

// --- fonts -----------------------------------------------------------------------------------
FONTOBJ* WINAPI tarn_CreateFontObject(const FONTOBJ* fields, const TarnFontSource* source) {
  auto* record = Make<FontRecord>(Kind::kFont);
  if (record == nullptr) return nullptr;
  if (fields != nullptr) record->object = *fields;
  if (source != nullptr) record->source = *source;
  // The font gets a transform record of its own, copied from the source, so that
  // FONTOBJ_pxoGetXform can return a handle the XFORMOBJ calls accept.
  XFORMOBJ* xform = tarn_CreateXform(&record->source.transform);
  if (xform == nullptr) {
    Free(record);
    return nullptr;
  }
  record->xform = As<XformRecord>(xform, Kind::kXform);
  return &record->object;
}

void WINAPI tarn_DeleteFontObject(FONTOBJ* pfo) {
  auto* record = As<FontRecord>(pfo, Kind::kFont);
  if (record == nullptr) return;
  tarn_DeleteXform(&record->xform->object);
  Free(record);
}

PIFIMETRICS WINAPI FONTOBJ_pifi(FONTOBJ* pfo) {
  auto* record = As<FontRecord>(pfo, Kind::kFont);
  return record != nullptr ? record->source.metrics : nullptr;
}

XFORMOBJ* WINAPI FONTOBJ_pxoGetXform(FONTOBJ* pfo) {
  auto* record = As<FontRecord>(pfo, Kind::kFont);
  return record != nullptr ? &record->xform->object : nullptr;
}

PVOID WINAPI FONTOBJ_pvTrueTypeFontFile(FONTOBJ* pfo, ULONG* pcjFile) {
  auto* record = As<FontRecord>(pfo, Kind::kFont);
  if (pcjFile != nullptr) *pcjFile = 0;
  if (record == nullptr || record->source.fontFile == nullptr) return nullptr;
  if (pcjFile != nullptr) *pcjFile = record->source.fontFileSize;
  // The bytes are the maker's own, not a copy. The cast only fits the return type; the caller must
  // not write to them or free them.
  return const_cast<void*>(record->source.fontFile);
}

ULONG WINAPI FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph) {
  auto* record = As<FontRecord>(pfo, Kind::kFont);
  if (record == nullptr || cGlyph != 1 || phg == nullptr || ppvGlyph == nullptr) return 0;
  if (record->source.glyphs == nullptr) return 0;
  // Every answer uses this one buffer, so a further call, even one the maker then refuses, wipes
  // the glyph data returned before.
  record->glyph = GLYPHDATA{};
  if (record->source.glyphs(record->source.context, iMode, *phg, &record->glyph) == 0) return 0;
  *ppvGlyph = &record->glyph;
  return 1;
}

}  // extern "C"
