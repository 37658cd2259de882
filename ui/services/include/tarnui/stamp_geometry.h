// The geometry of a stamp (watermark) on a page: where the one copy of an
// aligned stamp goes, or the grid of copies of a repeated one, at any
// angle. Shared by the print-time drawing and the editors' preview, so it
// needs no DC.
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"

namespace tarnui {

// Alignment code: horizontal part (code & 0xF00), vertical part (code & 0xF);
// 0 repeats the stamp over the area.
inline constexpr std::uint16_t kAlignRepeat = 0;
inline constexpr std::uint16_t kAlignHorizontalMask = 0xF00;
inline constexpr std::uint16_t kAlignLeft = 0x100;
inline constexpr std::uint16_t kAlignCentre = 0x200;
inline constexpr std::uint16_t kAlignRight = 0x300;
inline constexpr std::uint16_t kAlignVerticalMask = 0xF;
inline constexpr std::uint16_t kAlignTop = 1;
inline constexpr std::uint16_t kAlignMiddle = 2;
inline constexpr std::uint16_t kAlignBottom = 3;

// Frame kinds; the circle also makes the stamp turn about its centre.
inline constexpr int kFrameNone = 0;
inline constexpr int kFrameRectangle = 1;
inline constexpr int kFrameCircle = 2;
inline constexpr int kTurnAboutCentre = 2;

// The most tiles a repeated stamp is drawn with.
inline constexpr int kMaxStampTiles = 0x7FFFFFF;

// Where the copies of a stamp go: rotation, translation, and for a repeated
// stamp the tile size and grid (columns = rows = 0 for one aligned copy).
struct StampMatrix {
  float m00, m01, m10, m11;
  float tx, ty;
  float tileWidth, tileHeight;
  std::uint16_t columns, rows;
};

struct StampPoint {
  float x, y;
};

// The frame of one copy: four corners of a rectangle, or the bounding box of
// a circle in the first two points.
struct StampFrame {
  POINT points[4];
};

// -1 for a null argument or a stamp without a positive size; 1 for one
// aligned copy; the number of tiles (at most kMaxStampTiles) when repeating.
int wmk_ComputeStampPlacement(float areaWidth, float areaHeight, float stampWidth, float stampHeight,
                              std::int16_t angle, int centreMode, std::uint16_t alignment, StampMatrix* out);

// The grid of tiles of `width` x `height` covering the area, for text and
// bitmap stamps alike: the number of tiles (at most kMaxStampTiles), or -1
// for a tile without a positive size.
int wmk_CountStampTiles(float areaWidth, float areaHeight, float width, float height, std::uint16_t* columns,
                        std::uint16_t* rows);

// 0, or -1 for a null argument or a tile index outside the grid.
int wmk_TransformStampPoint(const StampMatrix* matrix, StampPoint point, int tile, StampPoint* out);

// 1, or 0 for a frame kind other than rectangle or circle.
int wmk_LayoutStamp(const StampMatrix* matrix, int frame, StampPoint offset, StampPoint frameSize, float pen,
                    int tile, StampFrame* out);

}  // namespace tarnui
