// State operators that the graphics-state cache can skip: colour space and
// palette, brush and pen sources, line attributes, clipping, transfer modes
// and the raster operation.
#include <algorithm>
#include <cstring>

#include "tarndraw/xl_writer.h"
#include "xl_out.h"

using xlw::CopyBytes;
using xlw::Emit;
using xlw::EmitPacked;
using xlw::XlPacked;
using xlw::SameBytes;
using xlw::XlOut;

namespace {

XlStateCache& Cache(DriverPdev* pdev) { return pdev->stateCache; }

// Padded palette sizes: a palette is sent as 2, 16 or 256 entries' worth of
// bytes (1-, 4- and 8-bit indexes); RGB entries take three bytes.
constexpr std::uint32_t kRgbPaletteSizes[] = {6, 48, kXlPaletteBytesMax};
constexpr std::uint32_t kOtherPaletteSizes[] = {2, 16, 256};

// Picks the smallest padded size that holds the palette: 7 RGB bytes give 48, 3 gray bytes give
// 16, and a length above the last entry gives -1. The signed 64-bit result has room for -1 beside
// every 32-bit size.
std::int64_t PaddedPaletteSize(std::uint8_t colorSpace, std::uint32_t length) {
  // Both tables must keep the same number of entries. With different array types the conditional
  // would yield a bare pointer, which the loop below cannot walk.
  const auto& sizes = colorSpace == xlenum::kRGB ? kRgbPaletteSizes : kOtherPaletteSizes;
  for (std::uint32_t size : sizes)
    if (length <= size) return size;
  return -1;
}

// A real change of colour space makes the held brush and pen sources worthless, so the next
// request for either is written even if its values are the same. Call this only after the operator
// has been written, since it also records the new space.
void ColorSpaceChanged(XlStateCache& c, std::uint8_t colorSpace) {
  if (c.colorSpace != colorSpace) c.brush.state = c.pen.state = kPaintUnknown;
  c.colorSpace = colorSpace;
}

// A cached one-byte state operator: value → attribute, operator.
int CachedByte(DriverPdev* pdev, std::uint8_t& held, std::uint8_t value, std::uint8_t attr,
               std::uint8_t op) {
  // The held value moves only after a successful write, so a failed operator is tried again on the
  // next call instead of being skipped. Here held refers straight into the device's state cache.
  if (held == value) return 0;
  XlPacked o;
  o.UByte(value);
  o.Attr(attr);
  o.Op(op);
  int rc = EmitPacked(pdev, o);
  if (rc == 0) held = value;
  return rc;
}

// The brush and the pen differ only in their cache, their null attribute and
// their operator.
struct PaintTarget {
  // A reference, so a PaintTarget can be passed by value while updates still land in the device's
  // own cache.
  PaintSourceCache& cache;
  std::uint8_t nullAttr;
  std::uint8_t op;
};
PaintTarget Brush(DriverPdev* pdev) {
  return {Cache(pdev).brush, xlattr::kNullBrush, xlop::kSetBrushSource};
}
PaintTarget Pen(DriverPdev* pdev) {
  return {Cache(pdev).pen, xlattr::kNullPen, xlop::kSetPenSource};
}

// Null carries no value, so the state alone decides whether the operator can be skipped.
int PaintNull(DriverPdev* pdev, PaintTarget t) {
  if (t.cache.state == kPaintNull) return 0;
  int rc = Emit(pdev, [&](XlOut& o) {
    o.UByte(xlenum::kNullValue);
    o.Attr(t.nullAttr);
    o.Op(t.op);
  });
  if (rc == 0) t.cache.state = kPaintNull;
  return rc;
}

int PaintGray(DriverPdev* pdev, PaintTarget t, std::uint8_t level) {
  // The level counts only while the state is gray. After a null or RGB source the old level is
  // still stored, but the state test keeps it from matching.
  if (t.cache.state == kPaintGray && t.cache.grayLevel == level) return 0;
  XlPacked o;
  o.UByte(level);
  o.Attr(xlattr::kGrayLevel);
  o.Op(t.op);
  int rc = EmitPacked(pdev, o);
  if (rc == 0) {
    t.cache.state = kPaintGray;
    t.cache.grayLevel = level;
  }
  return rc;
}

int PaintRgb(DriverPdev* pdev, PaintTarget t, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Gathered into an array so that the same three bytes serve the comparison, the written
  // attribute and the cache.
  const std::uint8_t rgb[3] = {r, g, b};
  if (t.cache.state == kPaintRgb && std::memcmp(t.cache.rgb, rgb, 3) == 0) return 0;
  int rc = Emit(pdev, [&](XlOut& o) {
    o.UByteArray(3, rgb);
    o.Attr(xlattr::kRGBColor);
    o.Op(t.op);
  });
  if (rc == 0) {
    t.cache.state = kPaintRgb;
    std::memcpy(t.cache.rgb, rgb, 3);
  }
  return rc;
}

// Selects a pattern by its id and, unlike the other sources, writes on each call without
// consulting the cache.
int PaintPattern(DriverPdev* pdev, PaintTarget t, std::int16_t patternId, std::int16_t originX,
                 std::int16_t originY, std::uint16_t width, std::uint16_t height) {
  int rc = Emit(pdev, [&](XlOut& o) {
    o.SInt16(patternId);
    o.Attr(xlattr::kPatternSelectID);
    // The origin is left out only when both coordinates are zero; (0, 5) still writes the pair.
    if (originX != 0 || originY != 0) {
      o.SInt16Xy(originX, originY);
      o.Attr(xlattr::kPatternOrigin);
    }
    // A zero in either dimension means that no new destination size is written.
    if (width != 0 && height != 0) {
      o.UInt16Xy(width, height);
      o.Attr(xlattr::kNewDestinationSize);
    }
    o.Op(t.op);
  });
  // The cache does not know which pattern this is: a gray or colour source
  // asked for next must be written again.
  t.cache.state = kPaintUnknown;
  return rc;
}

// Defines a raster pattern and selects it in one go: colour space, begin, data, end, then the
// select operator. All of it is skipped when the cache already holds a matching raster pattern for
// this brush or pen.
int PaintRasterPattern(DriverPdev* pdev, PaintTarget t, const XlRasterPattern& p) {
  PaintSourceCache& pc = t.cache;
  bool hasPalette = p.paletteLength != 0;
  // The compared lengths are capped at the cache's capacity so that the comparison never reads
  // past the held arrays. The full lengths are tested separately, so a shared prefix alone is no
  // match.
  std::uint32_t paletteCompared = std::min(p.paletteLength, kXlPaletteBytesMax);
  std::uint32_t dataCompared = std::min(p.dataLength, kXlPatternCacheBytes);
  if (pc.state == kPaintRasterPattern && pc.patternColorSpace == p.colorSpace &&
      pc.patternPaletteLength == p.paletteLength &&
      (!hasPalette || (pc.patternPaletteDepth == p.paletteDepth &&
                       SameBytes(pc.patternPalette, p.palette, paletteCompared))) &&
      pc.patternDataLength == p.dataLength &&
      SameBytes(pc.patternData, p.data, dataCompared))
    return 0;

  // These setters have their own cache, so nothing is written here if the space is already
  // current. A palette too long to pad returns -1, and the pattern is then not begun.
  int rc = hasPalette ? xl_SetColorSpacePalette(pdev, p.colorSpace, p.paletteDepth,
                                                p.paletteLength, p.palette)
                      : xl_SetColorSpace(pdev, p.colorSpace);
  // Each step runs only if the one before it succeeded, and the first error is what the caller
  // gets.
  if (rc == 0)
    rc = xl_BeginRastPattern(pdev, p.colorMapping, p.colorDepth, p.sourceWidth, p.sourceHeight,
                             p.destinationWidth, p.destinationHeight, p.patternId,
                             p.persistence);
  if (rc == 0)
    rc = xl_ReadRastPattern(pdev, 0, p.sourceHeight, p.compression, p.padBytes, p.dataLength,
                            p.data);
  if (rc == 0) rc = xl_PutByte(pdev, xlop::kEndRastPattern);
  // The zero width and height leave out the new destination size; the pattern's size was already
  // given when it was begun.
  if (rc == 0) rc = PaintPattern(pdev, t, p.patternId, p.originX, p.originY, 0, 0);
  if (rc != 0) return rc;

  // This has to come after PaintPattern, which leaves the state unknown, and after the colour
  // space call, which may do the same to both brush and pen.
  pc.state = kPaintRasterPattern;
  pc.patternColorSpace = p.colorSpace;
  // A length of 0 records that there is no palette. The depth and bytes of an earlier palette may
  // stay behind, because they are compared only when a palette is present.
  pc.patternPaletteLength = static_cast<std::uint16_t>(hasPalette ? p.paletteLength : 0);
  if (hasPalette) {
    pc.patternPaletteDepth = p.paletteDepth;
    CopyBytes(pc.patternPalette, p.palette, paletteCompared);
  }
  // Data too long for the cache is recorded with length 0, so asking for the same long pattern
  // again fails the length test and is written anew. The bytes are held either whole or not at
  // all.
  bool dataHeld = p.dataLength <= kXlPatternCacheBytes;
  pc.patternDataLength = static_cast<std::uint16_t>(dataHeld ? p.dataLength : 0);
  if (dataHeld) CopyBytes(pc.patternData, p.data, p.dataLength);
  return 0;
}

}  // namespace

// --- colour space ---------------------------------------------------------------

int xl_SetColorSpace(DriverPdev* pdev, std::uint8_t colorSpace) {
  XlStateCache& c = Cache(pdev);
  // The same space is not enough to skip: if a palette is held, the operator must still go out
  // without one. Otherwise the cache would go on describing a palette the caller no longer wants.
  if (c.colorSpace == colorSpace && c.paletteLength == 0) return 0;
  int rc = Emit(pdev, [&](XlOut& o) {
    o.UByte(colorSpace);
    o.Attr(xlattr::kColorSpace);
    o.Op(xlop::kSetColorSpace);
  });
  if (rc == 0) {
    ColorSpaceChanged(c, colorSpace);
    c.paletteLength = 0;
  }
  return rc;
}

int xl_SetColorSpacePalette(DriverPdev* pdev, std::uint8_t colorSpace, std::uint8_t depth,
                            std::uint32_t length, const std::uint8_t* palette) {
  // Checked before anything is copied, so an oversized palette is refused with -1 and neither the
  // output nor the cache changes.
  std::int64_t padded = PaddedPaletteSize(colorSpace, length);
  if (padded < 0) return -1;
  XlStateCache& c = Cache(pdev);
  if (c.colorSpace == colorSpace && c.paletteLength == length && c.paletteDepth == depth &&
      SameBytes(c.palette, palette, length))
    return 0;
  // Starts as zeros, which become the padding. Three RGB entries are 9 bytes, sent as 48 with 39
  // zeros behind them.
  std::uint8_t buffer[kXlPaletteBytesMax] = {};
  CopyBytes(buffer, palette, length);
  int rc = Emit(pdev, [&](XlOut& o) {
    o.UByte(colorSpace);
    o.Attr(xlattr::kColorSpace);
    o.UByte(depth);
    o.Attr(xlattr::kPaletteDepth);
    o.UByteArray(static_cast<std::uint16_t>(padded), buffer);
    o.Attr(xlattr::kPaletteData);
    o.Op(xlop::kSetColorSpace);
  });
  if (rc == 0) {
    ColorSpaceChanged(c, colorSpace);
    c.paletteDepth = depth;
    // Holds the caller's length, not the padded one, because the next request is compared before
    // padding.
    c.paletteLength = static_cast<std::uint16_t>(length);
    CopyBytes(c.palette, palette, length);
  }
  return rc;
}

// --- brush and pen ----------------------------------------------------------------

int xl_SetBrushNull(DriverPdev* pdev) { return PaintNull(pdev, Brush(pdev)); }
int xl_SetBrushGray(DriverPdev* pdev, std::uint8_t level) {
  return PaintGray(pdev, Brush(pdev), level);
}
int xl_SetBrushRgb(DriverPdev* pdev, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return PaintRgb(pdev, Brush(pdev), r, g, b);
}
int xl_SetBrushPattern(DriverPdev* pdev, std::int16_t patternId, std::int16_t originX,
                       std::int16_t originY, std::uint16_t width, std::uint16_t height) {
  return PaintPattern(pdev, Brush(pdev), patternId, originX, originY, width, height);
}
int xl_SetBrushRasterPattern(DriverPdev* pdev, const XlRasterPattern& pattern) {
  return PaintRasterPattern(pdev, Brush(pdev), pattern);
}
int xl_SetPenNull(DriverPdev* pdev) { return PaintNull(pdev, Pen(pdev)); }
int xl_SetPenGray(DriverPdev* pdev, std::uint8_t level) {
  return PaintGray(pdev, Pen(pdev), level);
}
int xl_SetPenRgb(DriverPdev* pdev, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return PaintRgb(pdev, Pen(pdev), r, g, b);
}
int xl_SetPenPattern(DriverPdev* pdev, std::int16_t patternId, std::int16_t originX,
                     std::int16_t originY, std::uint16_t width, std::uint16_t height) {
  return PaintPattern(pdev, Pen(pdev), patternId, originX, originY, width, height);
}
int xl_SetPenRasterPattern(DriverPdev* pdev, const XlRasterPattern& pattern) {
  return PaintRasterPattern(pdev, Pen(pdev), pattern);
}

// Opens a pattern definition. PaintRasterPattern shows the full order: begin, read blocks, then
// the end operator.
int xl_BeginRastPattern(DriverPdev* pdev, std::uint8_t colorMapping, std::uint8_t colorDepth,
                        std::uint16_t sourceWidth, std::uint16_t sourceHeight,
                        std::uint16_t destinationWidth, std::uint16_t destinationHeight,
                        std::int16_t patternId, std::uint8_t persistence) {
  return Emit(pdev, [&](XlOut& o) {
    xlw::RasterSizeAttrs(o, colorMapping, colorDepth, sourceWidth, sourceHeight,
                         destinationWidth, destinationHeight);
    o.SInt16(patternId);
    o.Attr(xlattr::kPatternDefineID);
    o.UByte(persistence);
    o.Attr(xlattr::kPatternPersistence);
    o.Op(xlop::kBeginRastPattern);
  });
}

// Writes the same block header as xl_ReadRastPattern but none of the data bytes that dataLength
// announces.
int xl_ReadRastPatternHeader(DriverPdev* pdev, std::uint16_t startLine,
                             std::uint16_t blockHeight, std::uint8_t compression,
                             std::uint8_t padBytes, std::uint32_t dataLength) {
  return Emit(pdev, [&](XlOut& o) {
    xlw::ReadBlockHeader(o, xlop::kReadRastPattern, startLine, blockHeight, compression,
                         padBytes, dataLength);
  });
}

int xl_ReadRastPattern(DriverPdev* pdev, std::uint16_t startLine, std::uint16_t blockHeight,
                       std::uint8_t compression, std::uint8_t padBytes,
                       std::uint32_t dataLength, const std::uint8_t* data) {
  return Emit(pdev, [&](XlOut& o) {
    xlw::ReadBlockHeader(o, xlop::kReadRastPattern, startLine, blockHeight, compression,
                         padBytes, dataLength);
    // The data follows its header within the same emit, and its length must equal the one the
    // header states.
    o.Bytes(dataLength, data);
  });
}

// --- line attributes ------------------------------------------------------------------

int xl_SetFillMode(DriverPdev* pdev, std::uint8_t mode) {
  return CachedByte(pdev, Cache(pdev).fillMode, mode, xlattr::kFillMode, xlop::kSetFillMode);
}
int xl_SetLineCap(DriverPdev* pdev, std::uint8_t style) {
  return CachedByte(pdev, Cache(pdev).lineCap, style, xlattr::kLineCapStyle, xlop::kSetLineCap);
}
int xl_SetLineJoin(DriverPdev* pdev, std::uint8_t style) {
  return CachedByte(pdev, Cache(pdev).lineJoin, style, xlattr::kLineJoinStyle,
                    xlop::kSetLineJoin);
}

// The limit is held in two forms, integer and real, of which the one last written is current. Each
// setter marks the other form unknown, so switching between them is never mistaken for a repeat.
int xl_SetMiterLimit(DriverPdev* pdev, std::uint16_t limit) {
  XlStateCache& c = Cache(pdev);
  if (c.miterLimit == limit) return 0;
  XlPacked o;
  o.UInt16(limit);
  o.Attr(xlattr::kMiterLength);
  o.Op(xlop::kSetMiterLimit);
  int rc = EmitPacked(pdev, o);
  if (rc == 0) {
    c.miterLimit = limit;
    c.miterLimitReal = kXlUnknownReal;
  }
  return rc;
}

int xl_SetMiterLimitReal(DriverPdev* pdev, float limit) {
  // Whole values that fit 16 bits take the integer form: 10.0 is sent as 10, while 2.5 and -1.0
  // stay real. The range tests come first because converting an out-of-range float to int is
  // undefined; NaN fails them and goes on as a real.
  if (limit >= 0.0f && limit <= 65535.0f && limit == static_cast<float>(static_cast<int>(limit)))
    return xl_SetMiterLimit(pdev, static_cast<std::uint16_t>(limit));
  XlStateCache& c = Cache(pdev);
  if (c.miterLimitReal == limit) return 0;
  int rc = Emit(pdev, [&](XlOut& o) {
    o.Real32(limit);
    o.Attr(xlattr::kMiterLength);
    o.Op(xlop::kSetMiterLimit);
  });
  if (rc == 0) {
    c.miterLimitReal = limit;
    c.miterLimit = kXlUnknownInt;
  }
  return rc;
}

int xl_SetLineSolid(DriverPdev* pdev) {
  XlStateCache& c = Cache(pdev);
  // A dash count of 0 stands for a solid line in the cache.
  if (c.dashCount == 0) return 0;
  int rc = Emit(pdev, [&](XlOut& o) {
    o.UByte(xlenum::kNullValue);
    o.Attr(xlattr::kSolidLine);
    o.Op(xlop::kSetLineDash);
  });
  if (rc == 0) c.dashCount = 0;
  return rc;
}

int xl_SetLineDash(DriverPdev* pdev, std::uint16_t count, const std::uint16_t* entries,
                   std::int16_t offset) {
  XlStateCache& c = Cache(pdev);
  // Caps the comparison at what the cache can hold. A longer pattern cannot match anyway, since
  // its count is never recorded.
  std::uint32_t compared = std::min<std::uint32_t>(count, kXlDashEntriesMax);
  if (c.dashCount == count && c.dashOffset == offset &&
      SameBytes(c.dashEntries, entries, compared * sizeof *entries))
    return 0;
  int rc = Emit(pdev, [&](XlOut& o) {
    o.UInt16Array(count, entries);
    o.Attr(xlattr::kLineDashStyle);
    // An offset of zero is expressed by leaving the attribute out, yet it is still part of the
    // cache test, so going from 3 back to 0 writes the operator again.
    if (offset != 0) {
      o.UInt16(static_cast<std::uint16_t>(offset));
      o.Attr(xlattr::kDashOffset);
    }
    o.Op(xlop::kSetLineDash);
  });
  if (rc == 0) {
    c.dashOffset = offset;
    if (count <= kXlDashEntriesMax) {
      c.dashCount = count;
      CopyBytes(c.dashEntries, entries, count * sizeof *entries);
    } else {
      // Too many entries to hold, so the count is marked unknown and the next dash or solid
      // request is written.
      c.dashCount = kXlUnknownInt;
    }
  }
  return rc;
}

int xl_SetPenWidth(DriverPdev* pdev, std::uint16_t width) {
  XlStateCache& c = Cache(pdev);
  if (c.penWidth == width) return 0;
  XlPacked o;
  o.UInt16(width);
  o.Attr(xlattr::kPenWidth);
  o.Op(xlop::kSetPenWidth);
  int rc = EmitPacked(pdev, o);
  if (rc == 0) c.penWidth = width;
  return rc;
}

// --- clipping, transfer modes, raster operation -------------------------------------

int xl_SetClipReplace(DriverPdev* pdev, std::uint8_t region) {
  // Written on every call: the region value says nothing about the path being clipped to, so an
  // equal value does not mean an equal clip.
  int rc = Emit(pdev, [&](XlOut& o) {
    o.UByte(region);
    o.Attr(xlattr::kClipRegion);
    o.Op(xlop::kSetClipReplace);
  });
  if (rc == 0) {
    Cache(pdev).clipState = kClipPath;
    Cache(pdev).clipRegion = region;
  }
  return rc;
}

int xl_SetClipToPage(DriverPdev* pdev) {
  XlStateCache& c = Cache(pdev);
  // Clipping to the page has no parameters, so the state alone is enough to skip it. Any
  // xl_SetClipReplace that succeeds changes the state and makes this operator needed again.
  if (c.clipState == kClipPage) return 0;
  int rc = xl_PutByte(pdev, xlop::kSetClipToPage);
  if (rc == 0) c.clipState = kClipPage;
  return rc;
}

int xl_SetClipMode(DriverPdev* pdev, std::uint8_t mode) {
  return CachedByte(pdev, Cache(pdev).clipMode, mode, xlattr::kClipMode, xlop::kSetClipMode);
}
int xl_SetPaintTxMode(DriverPdev* pdev, std::uint8_t mode) {
  return CachedByte(pdev, Cache(pdev).paintTxMode, mode, xlattr::kTxMode, xlop::kSetPaintTxMode);
}
int xl_SetSourceTxMode(DriverPdev* pdev, std::uint8_t mode) {
  return CachedByte(pdev, Cache(pdev).sourceTxMode, mode, xlattr::kTxMode,
                    xlop::kSetSourceTxMode);
}

// Does not go through CachedByte, because the held operation uses the integer unknown marker
// instead of the byte one.
int xl_SetRop(DriverPdev* pdev, std::uint8_t rop) {
  XlStateCache& c = Cache(pdev);
  if (c.rop == rop) return 0;
  XlPacked o;
  o.UByte(rop);
  o.Attr(xlattr::kROP3);
  o.Op(xlop::kSetROP);
  int rc = EmitPacked(pdev, o);
  if (rc == 0) c.rop = rop;
  return rc;
}

// --- cache control ---------------------------------------------------------------------

int xl_InvalidateStateCache(DriverPdev* pdev) {
  // Forgets what has been written, so that the setters stop skipping on the strength of old
  // values. It writes no operators for the fields reset here; each is sent again when next asked
  // for.
  XlStateCache& c = Cache(pdev);
  c.colorSpace = kXlUnknownByte;
  c.paletteLength = 0;
  // Marking the state unknown is what disables the gray, RGB and pattern tests, so the held gray
  // level and pattern data can stay as they are.
  for (PaintSourceCache* p : {&c.brush, &c.pen}) {
    p->state = kPaintUnknown;
    p->patternColorSpace = kXlUnknownByte;
    p->patternPaletteLength = 0;
    std::memset(p->rgb, 0, sizeof p->rgb);
  }
  c.clipState = kClipUnknown;
  c.clipMode = kXlUnknownByte;
  c.clipRegion = kXlUnknownByte;
  c.fillMode = kXlUnknownByte;
  c.miterLimit = kXlUnknownInt;
  c.miterLimitReal = kXlUnknownReal;
  c.lineCap = kXlUnknownByte;
  c.lineJoin = kXlUnknownByte;
  // With the count unknown, the held offset and entries need no reset, as they are compared only
  // after the count matches.
  c.dashCount = kXlUnknownInt;
  c.penWidth = kXlUnknownInt;
  c.paintTxMode = kXlUnknownByte;
  c.sourceTxMode = kXlUnknownByte;
  c.rop = kXlUnknownInt;
  // Font state is reset separately and last, so the fields above are already cleared whatever
  // result it returns.
  return xl_ResetFontState(pdev);
}
