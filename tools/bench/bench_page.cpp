/*
 * Produces the same benchmark page twice: as GDI calls on a device context and as PostScript text.
 * Both take their content from shared sources (TextLine, TextFace, ShapeAt, the point helpers and
 * PhotoBgr), so a change there reaches both, while a change to the drawing code of one side has to
 * be matched by hand in the other. InstallPageFonts must run before the faces are used, and a
 * PageObjects that reports Ok must exist before DrawPage. Coordinates are device pixels at 600 dpi
 * with y downwards; the PostScript side sets up a matching coordinate system.
 */
#include "bench_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sys/stat.h>

namespace tarnbench {

namespace {

constexpr const char* kSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kSerifFile = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
// Face asks for the fonts by these names and Installed registers them under the same names, so the
// two uses must stay equal.
constexpr const char16_t* kSansFace = u"DejaVu Sans";
constexpr const char16_t* kSerifFace = u"Liberation Serif";
// The Ghostscript faces that stand for them in the PostScript page.
constexpr const char* kPsFaces[2] = {"Helvetica", "Times-Roman"};

// Text: 10 points at 600 dpi, one line every 100 pixels from the baseline
// of the first.
constexpr int kTextHeight = 83;
constexpr int kTextLeft = 300;
constexpr int kTextFirstBaseline = 400;
// At 600 dpi, 100 pixels are 12 points, which leaves 2 points between lines of 10-point text.
constexpr int kTextLineStep = 100;

// Shapes: a grid of 4 columns by 5 rows of 400 x 400 cells under the photo.
constexpr int kShapeLeft = 2700;
constexpr int kShapeTop = 1700;
// The cell step is 450 and the shape 400, so neighbouring shapes are 50 pixels apart.
constexpr int kShapeCell = 450;
constexpr int kShapeSize = 400;
constexpr int kShapeColumns = 4;

// The array lengths here and below match the `i % 5` and `i % 2` in ShapeAt and the loops in
// PageObjects; change them together.
constexpr COLORREF kBrushColours[5] = {RGB(220, 40, 40), RGB(40, 160, 60), RGB(40, 80, 220), RGB(230, 180, 30),
                                       RGB(150, 60, 170)};
constexpr COLORREF kPenColours[2] = {RGB(0, 0, 0), RGB(0, 0, 160)};

// `left` and `top` are the corner of the cell in pixels; `pen` and `brush` are indexes into the
// colour tables and the arrays of PageObjects, not colours.
struct Shape {
  ShapeKind kind;
  int left, top;
  int pen, brush;
};

// Kind, place, pen and brush all follow from the index, so both renderings agree without a stored
// list. Shape 7 is in column 3 of row 1: left 2700 + 3 * 450 = 4050, top 1700 + 450 = 2150, pen 1,
// brush 2.
Shape ShapeAt(int i) {
  return Shape{static_cast<ShapeKind>(i % kShapeKinds), kShapeLeft + (i % kShapeColumns) * kShapeCell,
               kShapeTop + (i / kShapeColumns) * kShapeCell, i % 2, i % 5};
}

// The polyline's and the Bézier figure's points in a cell.
void PolylinePoints(const Shape& s, POINT out[4]) {
  // Integer division gives offsets of 0, 133, 266 and 400 across the cell, a zigzag from the
  // bottom left to the top right.
  out[0] = {s.left, s.top + kShapeSize};
  out[1] = {s.left + kShapeSize / 3, s.top};
  out[2] = {s.left + 2 * kShapeSize / 3, s.top + kShapeSize};
  out[3] = {s.left + kShapeSize, s.top};
}
// Two cubic segments in the order PolyBezierTo and curveto expect: two control points, then the
// end point. The second segment returns to the start, so the figure is closed.
void BezierPoints(const Shape& s, POINT* start, POINT out[6]) {
  *start = {s.left, s.top + kShapeSize / 2};
  // Some control points lie 100 pixels above or below the cell, but the curve is only pulled
  // towards them and stays inside it.
  out[0] = {s.left + kShapeSize / 4, s.top - kShapeSize / 4};
  out[1] = {s.left + 3 * kShapeSize / 4, s.top + kShapeSize / 4};
  out[2] = {s.left + kShapeSize, s.top + kShapeSize / 2};
  out[3] = {s.left + 3 * kShapeSize / 4, s.top + 5 * kShapeSize / 4};
  out[4] = {s.left + kShapeSize / 4, s.top + 3 * kShapeSize / 4};
  out[5] = *start;
}

HFONT Face(const char16_t* face) {
  LOGFONTW lf{};
  // A negative height asks for the em height, not the cell height. That makes the size comparable
  // with the PostScript font, which is scaled by the same number.
  lf.lfHeight = -kTextHeight;
  lf.lfWeight = FW_NORMAL;
  // The count includes the terminating zero. The name must fit lfFaceName, which holds 32 units.
  std::memcpy(lf.lfFaceName, face, (std::u16string(face).size() + 1) * sizeof(char16_t));
  return CreateFontIndirectW(&lf);
}

TarnInstalledFont Installed(const char16_t* family, const char16_t* style, const char* path) {
  TarnInstalledFont f{};
  std::memcpy(f.family, family, (std::u16string(family).size() + 1) * sizeof(char16_t));
  std::memcpy(f.style, style, (std::u16string(style).size() + 1) * sizeof(char16_t));
  // The struct starts zeroed and the last byte is left alone, so the path stays terminated even
  // when it is cut.
  std::strncpy(f.path, path, sizeof f.path - 1);
  f.fontType = TRUETYPE_FONTTYPE;
  return f;
}

std::string Ascii(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(static_cast<char>(c));  // the page's texts are ASCII
  return out;
}

// A PostScript string literal.
std::string PsString(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    // Parentheses and backslashes have a meaning inside a PostScript string, so each gets a
    // backslash: a(b becomes (a\(b).
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + ")";
}

std::string PsColour(COLORREF c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f %.4f %.4f setrgbcolor", (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                ((c >> 16) & 0xFF) / 255.0);
  return buf;
}

std::string PsPoint(POINT p, const char* op) {
  return std::to_string(p.x) + " " + std::to_string(p.y) + " " + op + "\n";
}

// The page's content, drawn in a space of device pixels with y downwards,
// the photo's rows inline after the image operator.
std::string PostScriptPage(const std::string& photoRgb) {
  // Moves the origin to the top left of the 842-point page and makes one unit 0.12 point with y
  // downwards. The first baseline at (300, 400) thus lands 36 points from the left and 48 below
  // the top.
  std::string ps = "gsave\n0 842 translate 72 600 div dup neg scale\n";
  // Text: baselines as in GDI; the fonts are flipped back upright.
  for (int f = 0; f < 2; ++f)
    ps += "/F" + std::to_string(f) + " /" + kPsFaces[f] + " findfont [" + std::to_string(kTextHeight) +
          " 0 0 -" + std::to_string(kTextHeight) + " 0 0] makefont def\n";
  ps += "0 setgray\n";
  for (int i = 0; i < kTextLines; ++i)
    ps += "F" + std::to_string(TextFace(i)) + " setfont " + std::to_string(kTextLeft) + " " +
          std::to_string(kTextFirstBaseline + i * kTextLineStep) + " moveto " + PsString(Ascii(TextLine(i))) +
          " show\n";
  // Shapes: filled and outlined with a one-pixel line.
  ps += "1 setlinewidth\n";
  for (int i = 0; i < kShapes; ++i) {
    const Shape s = ShapeAt(i);
    std::string path;
    bool filled = true;
    switch (s.kind) {
      case ShapeKind::kRectangle:
        path = PsPoint(POINT{s.left, s.top}, "moveto") + std::to_string(kShapeSize) + " 0 rlineto 0 " +
               std::to_string(kShapeSize) + " rlineto -" + std::to_string(kShapeSize) + " 0 rlineto closepath\n";
        break;
      case ShapeKind::kEllipse:
        // The circle is drawn under a scaled matrix, which is then put back before the stroke;
        // otherwise the outline would be scaled too, by 200 across and 133 down.
        path = "matrix currentmatrix " + std::to_string(s.left + kShapeSize / 2) + " " +
               std::to_string(s.top + kShapeSize / 2) + " translate " + std::to_string(kShapeSize / 2) + " " +
               std::to_string(kShapeSize / 3) + " scale 0 0 1 0 360 arc closepath setmatrix\n";
        break;
      case ShapeKind::kPolyline: {
        POINT p[4];
        PolylinePoints(s, p);
        path = PsPoint(p[0], "moveto") + PsPoint(p[1], "lineto") + PsPoint(p[2], "lineto") + PsPoint(p[3], "lineto");
        // GDI's Polyline draws with the pen alone, so the PostScript figure gets no fill either.
        filled = false;
        break;
      }
      case ShapeKind::kBezier: {
        POINT start, p[6];
        BezierPoints(s, &start, p);
        path = PsPoint(start, "moveto");
        // Each step takes three points; the end of one curve is the current point from which the
        // next one starts.
        for (int k = 0; k < 6; k += 3)
          path += std::to_string(p[k].x) + " " + std::to_string(p[k].y) + " " + std::to_string(p[k + 1].x) + " " +
                  std::to_string(p[k + 1].y) + " " + PsPoint(p[k + 2], "curveto");
        path += "closepath\n";
        break;
      }
    }
    ps += "newpath\n" + path;
    // fill clears the current path. The gsave and grestore around it bring the path back for the
    // stroke below, and keep the brush colour from lasting.
    if (filled) ps += "gsave " + PsColour(kBrushColours[s.brush]) + " fill grestore\n";
    ps += PsColour(kPenColours[s.pen]) + " stroke\n";
  }
  // The photo 1:1, rows top first.
  ps += "gsave " + std::to_string(kPhotoLeft) + " " + std::to_string(kPhotoTop) + " translate " +
        std::to_string(kPhotoWidth) + " " + std::to_string(kPhotoHeight) +
        " scale /DeviceRGB setcolorspace\n<< /ImageType 1 /Width " + std::to_string(kPhotoWidth) + " /Height " +
        std::to_string(kPhotoHeight) + " /BitsPerComponent 8 /Decode [0 1 0 1 0 1] /ImageMatrix [" +
        std::to_string(kPhotoWidth) + " 0 0 " + std::to_string(kPhotoHeight) +
        " 0 0] /DataSource currentfile >> image\n";
  // The image operator reads its samples straight from the file, right after the newline that ends
  // its line. Nothing may be put between them, and the byte count must be width * height * 3.
  ps += photoRgb;
  ps += "\ngrestore\ngrestore\nshowpage\n";
  return ps;
}

}  // namespace

const std::vector<std::uint8_t>& PhotoBgr() {
  // Computed on the first call and kept, so later pages and the PostScript document use the same
  // pixels without paying for them again.
  static const std::vector<std::uint8_t> pixels = [] {
    std::vector<std::uint8_t> bgr;
    bgr.reserve(static_cast<std::size_t>(kPhotoWidth) * kPhotoHeight * 3);
    // A fixed seed, with the raw generator output reduced by %, gives the same photo in every run;
    // the results of the standard distributions may differ between libraries.
    std::mt19937 random(19);
    for (int y = 0; y < kPhotoHeight; ++y)
      for (int x = 0; x < kPhotoWidth; ++x) {
        // One value from -4 to 4 for the whole pixel, added to all three channels. The cast comes
        // before the subtraction because the generator's result is unsigned and would wrap below
        // zero.
        const int grain = static_cast<int>(random() % 9) - 4;
        const double wave = std::sin(x / 47.0 + y / 83.0) * std::cos(y / 29.0 - x / 191.0);
        // The channels go in as blue, green, red, the order of a 24-bit DIB. No padding follows a
        // row, while a DIB row must fill whole groups of 4 bytes, so kPhotoWidth has to be a
        // multiple of 4.
        bgr.push_back(static_cast<std::uint8_t>(std::clamp(60 + x * 140 / kPhotoWidth + grain, 0, 255)));
        bgr.push_back(static_cast<std::uint8_t>(std::clamp(
            static_cast<int>(90 + y * 120 / kPhotoHeight + 40 * wave) + grain, 0, 255)));
        bgr.push_back(static_cast<std::uint8_t>(std::clamp(static_cast<int>(170 + 70 * wave) + grain, 0, 255)));
      }
    return bgr;
  }();
  return pixels;
}

std::u16string TextLine(int i) {
  static const char* const kWords[] = {"quarterly", "figures",   "for the",  "northern", "region",
                                       "show",      "steady",    "growth",   "in",       "printed",
                                       "volume",    "and toner", "use",      "per",      "office"};
  std::string line = "Line " + std::to_string(i + 1) + ":";
  for (int w = 0; w < 6; ++w) line += std::string(" ") + kWords[(i * 3 + w * 5) % 15];
  line += ".";
  return std::u16string(line.begin(), line.end());
}

// Even lines use face 0 (sans), odd lines face 1 (serif). The result indexes PageObjects::faces
// and names the PostScript fonts F0 and F1.
int TextFace(int i) { return i % 2; }

// Checks the files first, so that a missing font is reported by its path. An empty string means
// success.
std::string InstallPageFonts() {
  struct stat st {};
  for (const char* file : {kSansFile, kSerifFile})
    if (stat(file, &st) != 0) return std::string("font file missing: ") + file;
  const TarnInstalledFont fonts[] = {Installed(kSansFace, u"Book", kSansFile),
                                     Installed(kSerifFace, u"Regular", kSerifFile)};
  return tarn_SetInstalledFonts(fonts, 2) ? "" : "the font table could not be set";
}

// Creation failures are not reported here: a handle that could not be made stays null, and callers
// ask Ok before drawing.
PageObjects::PageObjects() {
  faces[0] = Face(kSansFace);
  faces[1] = Face(kSerifFace);
  for (int i = 0; i < 2; ++i) pens[i] = CreatePen(PS_SOLID, 1, kPenColours[i]);
  for (int i = 0; i < 5; ++i) brushes[i] = CreateSolidBrush(kBrushColours[i]);
  BITMAPINFOHEADER& h = photoInfo.bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = kPhotoWidth;
  h.biHeight = -kPhotoHeight;  // rows top first
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = BI_RGB;
}

PageObjects::~PageObjects() {
  for (HFONT f : faces)
    if (f != nullptr) DeleteObject(f);
  for (HPEN p : pens)
    if (p != nullptr) DeleteObject(p);
  for (HBRUSH b : brushes)
    if (b != nullptr) DeleteObject(b);
}

bool PageObjects::Ok() const {
  return std::none_of(std::begin(faces), std::end(faces), [](HFONT f) { return f == nullptr; }) &&
         std::none_of(std::begin(pens), std::end(pens), [](HPEN p) { return p == nullptr; }) &&
         std::none_of(std::begin(brushes), std::end(brushes), [](HBRUSH b) { return b == nullptr; });
}

// Sets its text state anew for each page. `photoDrawn` is written only when the text and shapes
// have succeeded, so the caller must set it to false beforehand.
std::string DrawPage(HDC dc, const PageObjects& objects, bool* photoDrawn) {
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_BASELINE | TA_LEFT);
  for (int i = 0; i < kTextLines; ++i) {
    // Baseline alignment was set above, so the y passed below means the same as the y of the
    // PostScript moveto.
    SelectObject(dc, objects.faces[TextFace(i)]);
    const std::u16string line = TextLine(i);
    if (!ExtTextOutW(dc, kTextLeft, kTextFirstBaseline + i * kTextLineStep, 0, nullptr, line.c_str(),
                     static_cast<UINT>(line.size()), nullptr))
      return "ExtTextOutW of line " + std::to_string(i + 1);
  }
  for (int i = 0; i < kShapes; ++i) {
    const Shape s = ShapeAt(i);
    SelectObject(dc, objects.pens[s.pen]);
    SelectObject(dc, objects.brushes[s.brush]);
    bool ok = false;
    switch (s.kind) {
      case ShapeKind::kRectangle:
        ok = Rectangle(dc, s.left, s.top, s.left + kShapeSize, s.top + kShapeSize);
        break;
      case ShapeKind::kEllipse:
        // The ellipse is 400 wide and runs from 66 to 333 within the cell, about two thirds of its
        // height; the PostScript radii of 200 and 133 match this to a pixel.
        ok = Ellipse(dc, s.left, s.top + kShapeSize / 6, s.left + kShapeSize, s.top + 5 * kShapeSize / 6);
        break;
      case ShapeKind::kPolyline: {
        POINT p[4];
        PolylinePoints(s, p);
        ok = Polyline(dc, p, 4);
        break;
      }
      case ShapeKind::kBezier: {
        POINT start, p[6];
        BezierPoints(s, &start, p);
        // The calls depend on this order: PolyBezierTo starts at the position set by MoveToEx, and
        // the path must be closed and ended before it can be filled and outlined. The chain stops
        // at the first call that fails.
        ok = BeginPath(dc) && MoveToEx(dc, start.x, start.y, nullptr) && PolyBezierTo(dc, p, 6) &&
             CloseFigure(dc) && EndPath(dc) && StrokeAndFillPath(dc);
        break;
      }
    }
    if (!ok) return "shape " + std::to_string(i + 1);
  }
  // The photo 1:1; the driver may still refuse images (then nothing of it
  // prints, and the caller reports so).
  *photoDrawn = StretchDIBits(dc, kPhotoLeft, kPhotoTop, kPhotoWidth, kPhotoHeight, 0, 0, kPhotoWidth,
                              kPhotoHeight, PhotoBgr().data(), &objects.photoInfo, DIB_RGB_COLORS,
                              SRCCOPY) == kPhotoHeight;
  // A refused photo is not an error: the page still counts as drawn, and only `photoDrawn` tells
  // the difference.
  return "";
}

std::string PostScriptDocument(int pages) {
  const std::vector<std::uint8_t>& bgr = PhotoBgr();
  std::string rgb(bgr.size(), '\0');
  // Swaps blue and red, since the PostScript image is read as DeviceRGB.
  for (std::size_t i = 0; i + 2 < bgr.size(); i += 3) {
    rgb[i] = static_cast<char>(bgr[i + 2]);
    rgb[i + 1] = static_cast<char>(bgr[i + 1]);
    rgb[i + 2] = static_cast<char>(bgr[i]);
  }
  // The pages are identical, so the text is built once and repeated, photo included; the document
  // grows by a full photo for each page.
  const std::string page = PostScriptPage(rgb);
  std::string ps = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 595 842\n%%Pages: " + std::to_string(pages) +
                   "\n%%EndComments\n<< /PageSize [595 842] >> setpagedevice\n";
  ps.reserve(ps.size() + page.size() * static_cast<std::size_t>(pages) + 16);
  for (int p = 1; p <= pages; ++p) ps += "%%Page: " + std::to_string(p) + " " + std::to_string(p) + "\n" + page;
  ps += "%%EOF\n";
  return ps;
}

}  // namespace tarnbench
