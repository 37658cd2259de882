// The benchmark's page: an A4 page at 600 dpi with 40 lines of text in two
// TrueType faces, 20 vector shapes and a photo-like 1800 x 1200 24-bit image
// drawn 1:1. The same page is drawn through the GDI front (the driver's way)
// and written as PostScript with two Ghostscript fonts (the reference's
// way), so that both print the same texts, shapes and pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarnplat/wingdi.h"

namespace tarnbench {

inline constexpr int kDpi = 600;
inline constexpr int kTextLines = 40;
inline constexpr int kShapes = 20;
inline constexpr int kPhotoWidth = 1800;
inline constexpr int kPhotoHeight = 1200;
// Where the photo's top left corner lands (device pixels).
inline constexpr int kPhotoLeft = 2700;
inline constexpr int kPhotoTop = 300;

// What draws each of the 20 shapes: filled rectangles, filled ellipses,
// three-segment polylines and closed Bézier figures, stroked and filled.
enum class ShapeKind { kRectangle, kEllipse, kPolyline, kBezier };
inline constexpr int kShapeKinds = 4;

// Photo-like pixels, rows top first, each pixel blue, green, red (a DIB's
// order): colour ramps, waves and grain from a fixed seed, so that every
// run compresses the same bytes.
const std::vector<std::uint8_t>& PhotoBgr();

// The text of line `i` (0-based) and the face it is set in (0 or 1).
std::u16string TextLine(int i);
int TextFace(int i);

// The driver's side: the two TrueType faces the page uses, registered with
// the GDI front's font table. Empty when they are there, else which file
// is missing.
std::string InstallPageFonts();

// The GDI objects of one page, made once and reused for every page.
class PageObjects {
 public:
  PageObjects();
  ~PageObjects();
  PageObjects(const PageObjects&) = delete;
  PageObjects& operator=(const PageObjects&) = delete;
  // False when any object could not be made.
  bool Ok() const;

  HFONT faces[2] = {};
  HPEN pens[2] = {};
  HBRUSH brushes[5] = {};
  BITMAPINFO photoInfo{};
};

// Draws the page on `dc` between StartPage and EndPage. Empty when every
// call succeeded, else the first call that failed. The photo's StretchDIBits
// is always made; `photoDrawn` says whether the driver took it.
std::string DrawPage(HDC dc, const PageObjects& objects, bool* photoDrawn);

// The same page `pages` times as a PostScript document.
std::string PostScriptDocument(int pages);

}  // namespace tarnbench
