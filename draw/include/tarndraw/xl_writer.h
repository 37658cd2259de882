// PCL XL binary writer: data-type encoders and one emitter per operator,
// writing into the PDEV's output stream (binary, low byte first). Every
// operation answers 0, or -1 when a stream write fails or a work buffer
// cannot be had; state emitters write nothing when the printer already holds
// the value (XlStateCache).
#pragma once

#include <cstdint>
#include <vector>

#include "tarndraw/pdev.h"

// A point in user units (the session's UnitsPerMeasure).
struct XlPoint {
  std::int32_t x;
  std::int32_t y;
  bool operator==(const XlPoint&) const = default;
};

// A temporary page transformation that brings large coordinates into 16 bits.
struct PointFrame {
  std::int32_t originX;
  std::int32_t originY;
  std::int16_t rotation;  // degrees
  float scaleX;
  float scaleY;
};
inline constexpr PointFrame kIdentityPointFrame{0, 0, 0, 1.0f, 1.0f};

// One run of embedded points as LinePath/BezierPath data.
struct XlPointRun {
  std::uint32_t count = 0;     // points in the run
  std::uint8_t pointType = 0;  // xlenum::kUByte .. kSInt16
  bool relative = false;
  std::vector<std::uint8_t> data;  // x then y per point
};

// An enumerated BeginPage argument with this bit set is left out.
inline constexpr std::uint16_t kXlOmit = 0x8000;
// Most points in one LinePath/BezierPath.
inline constexpr std::uint32_t kXlMaxRunPoints = 65535;
// Longest array whose length a value can carry.
inline constexpr std::uint32_t kXlMaxArrayEntries = 0xFFFF;

// Mask bits of the point types that can hold a value (xl_PointTypeMask).
inline constexpr unsigned kXlMaskUByte = 0x1;
inline constexpr unsigned kXlMaskSByte = 0x2;
inline constexpr unsigned kXlMaskUInt16 = 0x4;
inline constexpr unsigned kXlMaskSInt16 = 0x8;

// --- data-type encoders ---------------------------------------------------
int xl_PutByte(DriverPdev* pdev, std::uint8_t value);
int xl_PutBytes(DriverPdev* pdev, std::uint32_t length, const void* bytes);
int xl_PutUInt16Raw(DriverPdev* pdev, std::uint16_t value);
int xl_PutUInt32Raw(DriverPdev* pdev, std::uint32_t value);
int xl_PutReal32Raw(DriverPdev* pdev, float value);
int xl_PutUByte(DriverPdev* pdev, std::uint8_t value);
int xl_PutUInt16(DriverPdev* pdev, std::uint16_t value);
int xl_PutUInt32(DriverPdev* pdev, std::uint32_t value);
int xl_PutSInt16(DriverPdev* pdev, std::int16_t value);
int xl_PutReal32(DriverPdev* pdev, float value);
int xl_PutUByteXy(DriverPdev* pdev, std::uint8_t x, std::uint8_t y);
int xl_PutUInt16Xy(DriverPdev* pdev, std::uint16_t x, std::uint16_t y);
int xl_PutSInt16Xy(DriverPdev* pdev, std::int16_t x, std::int16_t y);
int xl_PutReal32Xy(DriverPdev* pdev, float x, float y);
int xl_PutUByteBox(DriverPdev* pdev, std::uint8_t x1, std::uint8_t y1, std::uint8_t x2,
                   std::uint8_t y2);
int xl_PutSInt16Box(DriverPdev* pdev, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                    std::int16_t y2);
// Array headers: tag and the entry count (ubyte below 256, else uint16).
int xl_PutUByteArrayHeader(DriverPdev* pdev, std::uint16_t count);
int xl_PutUInt16ArrayHeader(DriverPdev* pdev, std::uint16_t count);
int xl_PutSInt16ArrayHeader(DriverPdev* pdev, std::uint16_t count);
// The long form always writes the count as uint16.
int xl_PutUByteArrayHeaderLong(DriverPdev* pdev, std::uint16_t count);
// Whole arrays; a count above kXlMaxArrayEntries cannot be announced and
// fails without output.
int xl_PutUByteArray(DriverPdev* pdev, std::uint32_t count, const std::uint8_t* bytes);
int xl_PutUInt16Array(DriverPdev* pdev, std::uint32_t count, const std::uint16_t* values);
int xl_PutSInt16Array(DriverPdev* pdev, std::uint32_t count, const std::int16_t* values);
int xl_PutUByteArrayLong(DriverPdev* pdev, std::uint32_t count, const std::uint8_t* bytes);
int xl_PutAttrId(DriverPdev* pdev, std::uint16_t id);
int xl_PutDataLength(DriverPdev* pdev, std::uint32_t length);
int xl_PutEmbeddedData(DriverPdev* pdev, std::uint32_t length, const void* bytes);
// ubyte_xy/ubyte_box when every value, as an unsigned 16-bit number, is below
// 256; else sint16_xy/sint16_box.
int xl_PutXy(DriverPdev* pdev, std::int32_t x, std::int32_t y);
int xl_PutBox(DriverPdev* pdev, std::int32_t x1, std::int32_t y1, std::int32_t x2,
              std::int32_t y2);
// Image or pattern data bytes after their length prefix.
int xl_WriteData(DriverPdev* pdev, std::uint32_t length, const void* bytes);

// --- session, page and comments -------------------------------------------
int xl_BeginSession(DriverPdev* pdev, std::uint16_t unitsX, std::uint16_t unitsY,
                    std::uint8_t measure, std::uint8_t errorReport);
int xl_EndSession(DriverPdev* pdev);
int xl_OpenDataSource(DriverPdev* pdev, std::uint8_t sourceType, std::uint8_t dataOrg);
int xl_CloseDataSource(DriverPdev* pdev);
// Enumerated arguments with kXlOmit set are left out (orientation is always
// written); a media size with kXlOmit set selects the custom size.
int xl_BeginPage(DriverPdev* pdev, std::uint16_t orientation, std::uint16_t mediaSource,
                 std::uint16_t mediaSize, float customWidth, float customHeight,
                 std::uint8_t customUnits, const char* mediaType,
                 std::uint16_t mediaDestination, std::uint16_t simplexMode,
                 std::uint16_t duplexMode, std::uint16_t duplexSide);
int xl_EndPage(DriverPdev* pdev, std::uint16_t copies);
int xl_Comment(DriverPdev* pdev, const char* text);
int xl_CommentPageColour(DriverPdev* pdev, std::uint32_t value);
int xl_CommentSheetHints(DriverPdev* pdev, std::uint32_t a, std::uint32_t b);
int xl_CommentBlankPage(DriverPdev* pdev);
int xl_PushGS(DriverPdev* pdev);
int xl_PopGS(DriverPdev* pdev);
int xl_BeginStream(DriverPdev* pdev, const char* name);
int xl_ReadStream(DriverPdev* pdev, std::uint32_t length);
int xl_EndStream(DriverPdev* pdev);
int xl_ExecStream(DriverPdev* pdev, const char* name);

// --- page transformation ----------------------------------------------------
int xl_SetPageDefaultCtm(DriverPdev* pdev);
int xl_SetPageOrigin(DriverPdev* pdev, std::int16_t x, std::int16_t y);
int xl_SetPageRotation(DriverPdev* pdev, std::int32_t angle);
int xl_SetPageScale(DriverPdev* pdev, float sx, float sy);
int xl_MovePageOrigin(DriverPdev* pdev, std::int64_t dx, std::int64_t dy);
// matrix: a b c d tx ty (row-vector form).
int xl_SetPageCtm(DriverPdev* pdev, const float matrix[6]);
float xl_Hypot(float a, float b);
PointFrame xl_FitPointFrame(std::uint32_t count, XlPoint* points);
int xl_EnterPointFrame(DriverPdev* pdev, const PointFrame& frame);
int xl_LeavePointFrame(DriverPdev* pdev, const PointFrame& frame);

// --- colour, brush and pen ----------------------------------------------------
int xl_SetColorSpace(DriverPdev* pdev, std::uint8_t colorSpace);
int xl_SetColorSpacePalette(DriverPdev* pdev, std::uint8_t colorSpace, std::uint8_t depth,
                            std::uint32_t length, const std::uint8_t* palette);

// A raster pattern made the brush or pen.
struct XlRasterPattern {
  std::uint8_t colorSpace;
  std::uint8_t paletteDepth;
  std::uint32_t paletteLength;  // 0: no palette
  const std::uint8_t* palette;
  std::uint8_t colorMapping;
  std::uint8_t colorDepth;
  std::uint16_t sourceWidth;
  std::uint16_t sourceHeight;
  std::uint16_t destinationWidth;
  std::uint16_t destinationHeight;
  std::int16_t patternId;
  std::uint8_t persistence;
  std::uint8_t compression;
  std::uint8_t padBytes;
  std::uint32_t dataLength;
  const std::uint8_t* data;
  std::int16_t originX;
  std::int16_t originY;
};

int xl_SetBrushNull(DriverPdev* pdev);
int xl_SetBrushGray(DriverPdev* pdev, std::uint8_t level);
int xl_SetBrushRgb(DriverPdev* pdev, std::uint8_t r, std::uint8_t g, std::uint8_t b);
int xl_SetBrushPattern(DriverPdev* pdev, std::int16_t patternId, std::int16_t originX,
                       std::int16_t originY, std::uint16_t width, std::uint16_t height);
int xl_SetBrushRasterPattern(DriverPdev* pdev, const XlRasterPattern& pattern);
int xl_SetPenNull(DriverPdev* pdev);
int xl_SetPenGray(DriverPdev* pdev, std::uint8_t level);
int xl_SetPenRgb(DriverPdev* pdev, std::uint8_t r, std::uint8_t g, std::uint8_t b);
int xl_SetPenPattern(DriverPdev* pdev, std::int16_t patternId, std::int16_t originX,
                     std::int16_t originY, std::uint16_t width, std::uint16_t height);
int xl_SetPenRasterPattern(DriverPdev* pdev, const XlRasterPattern& pattern);
int xl_BeginRastPattern(DriverPdev* pdev, std::uint8_t colorMapping, std::uint8_t colorDepth,
                        std::uint16_t sourceWidth, std::uint16_t sourceHeight,
                        std::uint16_t destinationWidth, std::uint16_t destinationHeight,
                        std::int16_t patternId, std::uint8_t persistence);
int xl_ReadRastPatternHeader(DriverPdev* pdev, std::uint16_t startLine,
                             std::uint16_t blockHeight, std::uint8_t compression,
                             std::uint8_t padBytes, std::uint32_t dataLength);
int xl_ReadRastPattern(DriverPdev* pdev, std::uint16_t startLine, std::uint16_t blockHeight,
                       std::uint8_t compression, std::uint8_t padBytes,
                       std::uint32_t dataLength, const std::uint8_t* data);

// --- line attributes, clipping and raster operation ----------------------------
int xl_SetFillMode(DriverPdev* pdev, std::uint8_t mode);
int xl_SetLineCap(DriverPdev* pdev, std::uint8_t style);
int xl_SetLineJoin(DriverPdev* pdev, std::uint8_t style);
int xl_SetMiterLimit(DriverPdev* pdev, std::uint16_t limit);
int xl_SetMiterLimitReal(DriverPdev* pdev, float limit);
int xl_SetLineSolid(DriverPdev* pdev);
int xl_SetLineDash(DriverPdev* pdev, std::uint16_t count, const std::uint16_t* entries,
                   std::int16_t offset);
int xl_SetPenWidth(DriverPdev* pdev, std::uint16_t width);
int xl_SetClipReplace(DriverPdev* pdev, std::uint8_t region);
int xl_SetClipRectangle(DriverPdev* pdev, std::uint8_t region, XlPoint p1, XlPoint p2);
int xl_SetClipToPage(DriverPdev* pdev);
int xl_SetClipMode(DriverPdev* pdev, std::uint8_t mode);
int xl_SetPaintTxMode(DriverPdev* pdev, std::uint8_t mode);
int xl_SetSourceTxMode(DriverPdev* pdev, std::uint8_t mode);
int xl_SetRop(DriverPdev* pdev, std::uint8_t rop);

// --- paths and shapes -----------------------------------------------------------
int xl_NewPath(DriverPdev* pdev);
int xl_CloseSubPath(DriverPdev* pdev);
int xl_PaintPath(DriverPdev* pdev);
int xl_SetCursor(DriverPdev* pdev, XlPoint point);
int xl_LineTo(DriverPdev* pdev, XlPoint point);
int xl_Rectangle(DriverPdev* pdev, XlPoint p1, XlPoint p2);
int xl_Ellipse(DriverPdev* pdev, XlPoint p1, XlPoint p2);
int xl_LinePathData(DriverPdev* pdev, std::uint16_t count, const std::uint8_t* points,
                    std::uint8_t pointType, bool relative);
int xl_BezierPathData(DriverPdev* pdev, std::uint16_t count, const std::uint8_t* points,
                      std::uint8_t pointType, bool relative);
// current: the current point, advanced over what is written; null: absolute
// points only.
int xl_LinePathPoints(DriverPdev* pdev, std::uint32_t count, const XlPoint* points,
                      XlPoint* current);
// count is a multiple of 3 (control point, control point, end point).
int xl_BezierPathPoints(DriverPdev* pdev, std::uint32_t count, const XlPoint* points,
                        XlPoint* current);

unsigned xl_PointTypeMask(std::int64_t value);
// The point type for a mask and its bytes per point; -1 when none fits.
int xl_PickPointType(unsigned mask, std::uint8_t* pointType, std::uint32_t* bytesPerPoint);
// reference: null for absolute points only; advanced over the run's points.
int xl_BuildEmbeddedPoints(std::uint32_t count, const XlPoint* points, const PointFrame& frame,
                           XlPoint* reference, bool bezier, XlPointRun* run);

// --- images -------------------------------------------------------------------------
int xl_BeginImage(DriverPdev* pdev, std::uint8_t colorMapping, std::uint8_t colorDepth,
                  std::uint16_t sourceWidth, std::uint16_t sourceHeight,
                  std::uint16_t destinationWidth, std::uint16_t destinationHeight);
int xl_ReadImageHeader(DriverPdev* pdev, std::uint16_t startLine, std::uint16_t blockHeight,
                       std::uint8_t compression, std::uint8_t padBytes,
                       std::uint32_t dataLength);
int xl_EndImage(DriverPdev* pdev);

// --- fonts and text -----------------------------------------------------------------
int xl_BeginFontHeader(DriverPdev* pdev, std::uint32_t nameLength, const std::uint8_t* name);
int xl_ReadFontHeader(DriverPdev* pdev, std::uint16_t length, const std::uint8_t* bytes);
int xl_EndFontHeader(DriverPdev* pdev);
int xl_BeginChar(DriverPdev* pdev, std::uint32_t nameLength, const std::uint8_t* name);
int xl_ReadChar(DriverPdev* pdev, std::uint16_t charCode, std::uint32_t length,
                const std::uint8_t* bytes);
int xl_EndChar(DriverPdev* pdev);
int xl_RemoveFont(DriverPdev* pdev, std::uint32_t nameLength, const std::uint8_t* name);
int xl_SetFont(DriverPdev* pdev, std::uint32_t nameLength, const std::uint8_t* name, float size,
               std::uint16_t symbolSet);
int xl_SetCharAngle(DriverPdev* pdev, std::int16_t angle);
int xl_SetCharScale(DriverPdev* pdev, float sx, float sy);
int xl_SetCharShear(DriverPdev* pdev, float sx, float sy);
int xl_SetCharBoldValue(DriverPdev* pdev, float value);
int xl_SetCharSubMode(DriverPdev* pdev, std::uint32_t length, const std::uint8_t* modes);
int xl_SetCharAttributes(DriverPdev* pdev, std::uint8_t writingMode);
int xl_Text(DriverPdev* pdev, std::uint32_t count, const std::uint16_t* codes, bool hasX,
            bool hasY, const std::int16_t* xSpacing, const std::int16_t* ySpacing);
int xl_ResetFontState(DriverPdev* pdev);

// --- cache control ------------------------------------------------------------------
int xl_InvalidateStateCache(DriverPdev* pdev);
