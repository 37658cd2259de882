// The writer's record of the graphics state the printer already holds, so
// that state operators are written only when they change something. Plain
// values only: the record is copied whole when a PDEV is reset mid-job.
#pragma once

#include <cstdint>
#include <type_traits>

// Sizes of what the cache holds.
inline constexpr std::uint32_t kXlPaletteBytesMax = 768;   // largest (RGB) palette
inline constexpr std::uint32_t kXlPatternCacheBytes = 192; // pattern data compared
inline constexpr std::uint32_t kXlDashEntriesMax = 20;     // dash entries compared
inline constexpr std::uint32_t kXlFontNameSize = 98;       // 97 characters and a NUL

// Unknown markers.
inline constexpr std::uint8_t kXlUnknownByte = 255;
inline constexpr std::int32_t kXlUnknownInt = -1;
inline constexpr float kXlUnknownReal = -1.0f;

// Paint source states (brush and pen).
inline constexpr std::int32_t kPaintNull = 0;
inline constexpr std::int32_t kPaintGray = 1;
inline constexpr std::int32_t kPaintRgb = 2;
inline constexpr std::int32_t kPaintRasterPattern = 3;
inline constexpr std::int32_t kPaintUnknown = 4;

// Clip states.
inline constexpr std::int32_t kClipPage = 0;
inline constexpr std::int32_t kClipRectangle = 1;
inline constexpr std::int32_t kClipPath = 2;
inline constexpr std::int32_t kClipUnknown = 4;

// The cached font name after a font-state reset.
inline constexpr char kXlNoFontName[] = "No Font";

struct PaintSourceCache {
  std::int32_t state;
  std::uint8_t patternColorSpace;
  std::uint8_t patternPaletteDepth;
  std::uint16_t patternPaletteLength;  // 0: the pattern had no palette
  std::uint8_t patternPalette[kXlPaletteBytesMax];
  std::uint8_t grayLevel;
  std::uint8_t rgb[3];
  std::uint16_t patternDataLength;     // 0 when the data was longer than kXlPatternCacheBytes
  std::uint8_t patternData[kXlPatternCacheBytes];
};

struct XlStateCache {
  std::uint8_t colorSpace;
  std::uint8_t paletteDepth;
  std::uint16_t paletteLength;  // caller's length before padding; 0 = no palette
  std::uint8_t palette[kXlPaletteBytesMax];
  PaintSourceCache brush;
  PaintSourceCache pen;
  std::int32_t clipState;
  std::uint8_t clipMode;
  std::uint8_t clipRegion;
  std::int32_t clipRect[4];  // x1, y1, x2, y2 as the caller gave them
  std::uint8_t fillMode;
  std::int32_t miterLimit;   // last uint16 MiterLength
  float miterLimitReal;      // last real32 MiterLength
  std::uint8_t lineCap;
  std::uint8_t lineJoin;
  std::int32_t dashCount;    // 0 solid
  std::uint16_t dashEntries[kXlDashEntriesMax];
  std::int16_t dashOffset;
  std::int32_t penWidth;
  std::uint8_t paintTxMode;
  std::uint8_t sourceTxMode;
  std::int16_t rop;
  // Set by a font-state reset until the next Text: every character attribute
  // and SetFont is written unconditionally meanwhile.
  std::int32_t fontStateStale;
  std::int16_t charAngle;
  float charScale[2];
  float charShear[2];
  float charBoldValue;
  std::uint8_t charSubMode;
  std::uint8_t writingMode;
  char fontName[kXlFontNameSize];
  float charSize;
  std::int16_t symbolSet;
};
// Carried over whole to a new PDEV when the device context is reset mid-job.
static_assert(std::is_trivially_copyable_v<XlStateCache>);
