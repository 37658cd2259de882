#include "document.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "tarnplat/tarnplat.h"

namespace tarnprint {

namespace {

// The page's measures: points (1/72 inch) to device pixels. The document
// is laid out for a printable area of at least kDesignWidth x kDesignHeight
// points; on a smaller paper every measure (margins, type, lines, pictures)
// shrinks by one factor, so the page keeps its whole layout on any paper.
class Measures {
 public:
  explicit Measures(HDC dc)
      : dpiX_(GetDeviceCaps(dc, LOGPIXELSX)),
        dpiY_(GetDeviceCaps(dc, LOGPIXELSY)),
        width_(GetDeviceCaps(dc, HORZRES)),
        height_(GetDeviceCaps(dc, VERTRES)) {
    if (dpiX_ > 0 && dpiY_ > 0)
      scale_ = std::min({1.0, width_ * 72.0 / dpiX_ / kDesignWidth, height_ * 72.0 / dpiY_ / kDesignHeight});
  }
  bool Usable() const {
    return dpiX_ > 0 && dpiY_ > 0 && scale_ > 0 && width_ > X(2 * kMargin) && height_ > Y(4 * kMargin);
  }
  int X(double points) const { return static_cast<int>(std::lround(points * scale_ * dpiX_ / 72.0)); }
  int Y(double points) const { return static_cast<int>(std::lround(points * scale_ * dpiY_ / 72.0)); }
  int width() const { return width_; }
  int height() const { return height_; }
  // The text block inside the printable area.
  int left() const { return X(kMargin); }
  int right() const { return width_ - X(kMargin); }
  int top() const { return Y(kMargin); }
  int bottom() const { return height_ - Y(kMargin); }

 private:
  static constexpr double kMargin = 36;  // half an inch inside the printable area
  static constexpr double kDesignWidth = 390, kDesignHeight = 560;
  int dpiX_, dpiY_, width_, height_;
  double scale_ = 0;
};

// The page's drawing objects and the DC's state around them: on leaving, the
// DC gets its own objects back and the page's are deleted.
class PageObjects {
 public:
  explicit PageObjects(HDC dc) : dc_(dc), saved_(SaveDC(dc)) {}
  ~PageObjects() {
    if (saved_ > 0) RestoreDC(dc_, saved_);
    for (HGDIOBJ o : objects_) DeleteObject(o);
  }
  PageObjects(const PageObjects&) = delete;
  PageObjects& operator=(const PageObjects&) = delete;
  bool saved() const { return saved_ > 0; }
  // Keeps and selects an object; false when it could not be made or selected.
  bool Select(HGDIOBJ object) {
    if (object == nullptr) return false;
    objects_.push_back(object);
    return SelectObject(dc_, object) != nullptr;
  }
  // Selects a stock object, which is not the page's to delete.
  bool SelectStock(int which) { return SelectObject(dc_, GetStockObject(which)) != nullptr; }
  HGDIOBJ Keep(HGDIOBJ object) {
    if (object != nullptr) objects_.push_back(object);
    return object;
  }

 private:
  HDC dc_;
  int saved_;
  std::vector<HGDIOBJ> objects_;
};

HFONT Font(const char16_t* face, int height, LONG weight) {
  LOGFONTW lf{};
  lf.lfHeight = -height;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  const std::size_t chars = std::min<std::size_t>(std::char_traits<char16_t>::length(face), LF_FACESIZE - 1);
  std::memcpy(lf.lfFaceName, face, chars * sizeof(char16_t));
  return CreateFontIndirectW(&lf);
}

HPEN Pen(DWORD style, int width, COLORREF colour) {
  LOGBRUSH brush{BS_SOLID, colour, 0};
  return ExtCreatePen(PS_GEOMETRIC | style, static_cast<DWORD>(std::max(width, 1)), &brush, 0, nullptr);
}

// The step that failed; the error it left stays the last error, which the
// caller names once.
std::string Failure(const char* what) { return std::string(what) + " failed"; }

// The text's width in the selected font; -1 when it cannot be measured.
int TextWidth(HDC dc, const std::u16string& text) {
  SIZE size{};
  if (!GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size)) return -1;
  return size.cx;
}

bool Text(HDC dc, int x, int y, const std::u16string& text) {
  return ExtTextOutW(dc, x, y, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr) != FALSE;
}

// Sets `text` from `y` down, broken at spaces to the block's width; the next
// line's top in *y. Lines that would reach below `bottom` are left out
// whole. Empty when drawn.
std::string Paragraph(HDC dc, const std::u16string& text, int left, int right, int lineHeight, int* y,
                      int bottom = INT32_MAX) {
  std::u16string line;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t space = text.find(u' ', at);
    if (space == std::u16string::npos) space = text.size();
    const std::u16string word = text.substr(at, space - at);
    const std::u16string longer = line.empty() ? word : line + u' ' + word;
    const int width = TextWidth(dc, longer);
    if (width < 0) return Failure("GetTextExtentPoint32");
    if (width > right - left && !line.empty()) {
      if (*y + lineHeight > bottom) return {};
      if (!Text(dc, left, *y, line)) return Failure("ExtTextOut");
      *y += lineHeight;
      line = word;
    } else {
      line = longer;
    }
    at = space + 1;
  }
  if (!line.empty() && *y + lineHeight <= bottom) {
    if (!Text(dc, left, *y, line)) return Failure("ExtTextOut");
    *y += lineHeight;
  }
  return {};
}

// A landscape photo drawn by numbers: a sky going from blue to a warm
// horizon, a sun, two ranges of hills and a lake that mirrors the sky.
struct Photo {
  static constexpr LONG kWidth = 480, kHeight = 320;
  BITMAPINFO info{};
  std::vector<std::uint8_t> rows;
  Photo() {
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    const std::size_t stride = (static_cast<std::size_t>(kWidth) * 3 + 3) & ~std::size_t{3};
    rows.assign(stride * kHeight, 0);
    const double horizon = 0.62 * kHeight;
    for (LONG y = 0; y < kHeight; ++y)
      for (LONG x = 0; x < kWidth; ++x) {
        const double fx = static_cast<double>(x) / kWidth;
        // The lake mirrors the sky above the horizon, a little darker.
        const bool lake = y > horizon + 0.18 * kHeight;
        const double sy = lake ? 2 * (horizon + 0.18 * kHeight) - y : y;
        const double t = std::clamp(sy / horizon, 0.0, 1.0);
        double r = 60 + 190 * t, g = 120 + 90 * t, b = 220 - 90 * t;
        const double sunX = 0.72 * kWidth, sunY = 0.40 * kHeight;
        const double sun = std::hypot(x - sunX, sy - sunY);
        if (sun < 34) r = 255, g = 225, b = 120;
        else if (sun < 60) { const double k = (60 - sun) / 26; r += (255 - r) * 0.5 * k; g += (200 - g) * 0.5 * k; }
        const double far = horizon - 0.16 * kHeight * (0.6 + 0.4 * std::sin(fx * 9.0) * std::cos(fx * 3.1));
        const double nearHill = horizon + 0.18 * kHeight - 0.2 * kHeight * (0.5 + 0.5 * std::sin(fx * 5.3 + 1.2));
        if (!lake && y >= nearHill) r = 40 + 30 * fx, g = 110 - 20 * fx, b = 50;
        else if (!lake && y >= far) r = 90, g = 100 + 20 * std::sin(fx * 20), b = 140;
        if (lake) r = r * 0.45 + 20, g = g * 0.6 + 30, b = std::min(255.0, b * 0.8 + 70);
        std::uint8_t* p = rows.data() + stride * y + 3 * x;
        p[0] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
        p[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
        p[2] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
      }
  }
};

const Photo& ThePhoto() {
  static const Photo photo;
  return photo;
}

// Shapes filled under a clip of two rectangles (a "T" no single rectangle
// describes): a hatched ground, an ellipse, a star and a Bézier leaf.
std::string ClippedShapes(HDC dc, const Measures& m, const RECT& box) {
  PageObjects objects(dc);
  if (!objects.saved()) return Failure("SaveDC");
  const int w = box.right - box.left, h = box.bottom - box.top;
  HRGN bar = static_cast<HRGN>(objects.Keep(CreateRectRgn(box.left, box.top, box.right, box.top + h * 2 / 5)));
  HRGN stem = static_cast<HRGN>(objects.Keep(CreateRectRgn(box.left + w / 4, box.top, box.right - w / 4, box.bottom)));
  if (bar == nullptr || stem == nullptr) return Failure("CreateRectRgn");
  if (CombineRgn(bar, bar, stem, RGN_OR) == RGN_ERROR) return Failure("CombineRgn");
  if (SelectClipRgn(dc, bar) == RGN_ERROR) return Failure("SelectClipRgn");

  if (!objects.SelectStock(NULL_PEN) || !objects.Select(CreateHatchBrush(HS_DIAGCROSS, RGB(150, 170, 200))))
    return Failure("CreateHatchBrush");
  if (!Rectangle(dc, box.left, box.top, box.right + 1, box.bottom + 1)) return Failure("Rectangle");

  if (!objects.Select(Pen(PS_SOLID, m.X(1.5), RGB(120, 0, 0))) || !objects.Select(CreateSolidBrush(RGB(230, 60, 50))))
    return Failure("CreateSolidBrush");
  if (!Ellipse(dc, box.left - w / 8, box.top + h / 8, box.left + w / 2, box.top + h * 3 / 4)) return Failure("Ellipse");

  // A five-pointed star, filled with the winding rule so its middle is full.
  if (!objects.Select(Pen(PS_SOLID, m.X(1), RGB(0, 70, 0))) || !objects.Select(CreateSolidBrush(RGB(40, 170, 70))))
    return Failure("CreateSolidBrush");
  POINT star[5];
  const double cx = box.left + w * 0.66, cy = box.top + h * 0.42, radius = std::min(w, h) * 0.36;
  for (int i = 0; i < 5; ++i) {
    const double a = -M_PI / 2 + i * 4 * M_PI / 5;
    star[i] = {static_cast<LONG>(std::lround(cx + radius * std::cos(a))),
               static_cast<LONG>(std::lround(cy + radius * std::sin(a)))};
  }
  SetPolyFillMode(dc, WINDING);
  if (!Polygon(dc, star, 5)) return Failure("Polygon");

  // A leaf of two Bézier curves, stroked and filled as one path.
  if (!objects.Select(Pen(PS_SOLID, m.X(1), RGB(20, 20, 90))) || !objects.Select(CreateSolidBrush(RGB(250, 190, 40))))
    return Failure("CreateSolidBrush");
  const LONG lx = box.left + w / 2, ly = box.bottom - h / 12;
  const POINT leaf[] = {{lx + w / 5, ly - h / 2}, {lx + w / 3, ly - h / 3}, {lx + w / 8, ly - h / 3},
                        {lx - w / 6, ly - h / 6}, {lx - w / 10, ly},      {lx, ly}};
  if (!BeginPath(dc) || !MoveToEx(dc, lx, ly, nullptr) || !PolyBezierTo(dc, leaf, 6) || !CloseFigure(dc) ||
      !EndPath(dc))
    return Failure("the leaf's path");
  if (!StrokeAndFillPath(dc)) return Failure("StrokeAndFillPath");
  return {};
}

}  // namespace

void FitToBox(const PhotoPlace& box, int width, int height, int* placedWidth, int* placedHeight) {
  *placedWidth = width;
  *placedHeight = height;
  if (width <= 0 || height <= 0 || (width <= box.width && height <= box.height)) return;
  // The side that overruns more sets the scale; 64-bit products, as a
  // picture's sides may each be 65,535.
  const std::int64_t w = width, h = height;
  if (w * box.height > h * box.width) {
    *placedWidth = box.width;
    *placedHeight = static_cast<int>(std::max<std::int64_t>(1, h * box.width / w));
  } else {
    *placedHeight = box.height;
    *placedWidth = static_cast<int>(std::max<std::int64_t>(1, w * box.height / h));
  }
}

std::string DrawDocumentPage(HDC dc, const DocumentPage& page, PhotoPlace* photo) {
  const Measures m(dc);
  if (!m.Usable()) return "the page is too small for the document";
  PageObjects objects(dc);
  if (!objects.saved()) return Failure("SaveDC");
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  const int left = m.left(), right = m.right();
  int y = m.top();

  // The heading, in the first TrueType face, and a rule under it.
  if (!objects.Select(Font(kHeadingFace, m.Y(20), FW_BOLD))) return Failure("CreateFontIndirect");
  SetTextColor(dc, RGB(20, 50, 120));
  if (std::string failed = Paragraph(dc, u"Harbour report: Ærøskøbing, Zürich & Αθήνα", left, right, m.Y(26), &y);
      !failed.empty())
    return failed;
  if (!objects.Select(Pen(PS_SOLID | PS_ENDCAP_FLAT, m.Y(2), RGB(20, 50, 120)))) return Failure("ExtCreatePen");
  if (!MoveToEx(dc, left, y, nullptr) || !LineTo(dc, right, y)) return Failure("LineTo");
  y += m.Y(10);

  // Body text in the second TrueType face.
  const int bodyLine = m.Y(14);
  if (!objects.Select(Font(kBodyFace, m.Y(11), FW_NORMAL))) return Failure("CreateFontIndirect");
  SetTextColor(dc, RGB(0, 0, 0));
  const std::u16string body =
      u"This page is drawn the way an application draws it: text in two TrueType faces of this computer and in the "
      u"printer's own face, ruled and dashed lines, shapes filled under a clip and a colour photo. Accents: café, "
      u"naïve, façade, déjà vu, Straße, Øresund, Łódź, São Paulo, Ångström, Dvořák.";
  for (const std::u16string& text :
       {body, std::u16string(u"Ελληνικά: Καλημέρα κόσμε. Русский: Здравствуй, мир. Українська: Ґрунт, їжак, єнот.")})
    if (std::string failed = Paragraph(dc, text, left, right, bodyLine, &y); !failed.empty()) return failed;
  if (!objects.Select(Font(kHeadingFace, m.Y(10), FW_NORMAL))) return Failure("CreateFontIndirect");
  SetTextColor(dc, RGB(60, 60, 60));
  if (std::string failed = Paragraph(dc, u"DejaVu Sans: ΑΒΓΔ αβγδ АБВГД абвгд ½ ¾ € © ± µ", left, right, bodyLine, &y);
      !failed.empty())
    return failed;

  // The printer's resident face.
  if (!objects.Select(Font(kResidentFace, m.Y(12), FW_NORMAL))) return Failure("CreateFontIndirect");
  SetTextColor(dc, RGB(140, 20, 20));
  // The second line has characters of Windows-1252's 0x80-0x9F and
  // Cyrillic, which the printer's face lacks and a downloaded face carries.
  for (const char16_t* line : {u"The printer's own face: Café déjà vu, naïve façade, Ærø, Straße, Ñandú, ÀÉÎÕÜ àéîõü.",
                               u"“Œuvre” — Šárka’s œil, 5 € – Жизнь"})
    if (std::string failed = Paragraph(dc, line, left, right, m.Y(16), &y); !failed.empty()) return failed;
  // A line in the device's default font, as an application that leaves the
  // choice to the printer sets it: the font and size the printer's settings
  // name (without one, an installed face).
  if (!objects.SelectStock(DEVICE_DEFAULT_FONT)) return Failure("SelectObject");
  SetTextColor(dc, RGB(0, 0, 0));
  if (std::string failed = Paragraph(dc, u"The printer's default font: 0123456789", left, right, m.Y(16), &y);
      !failed.empty())
    return failed;
  y += m.Y(6);

  // Lines of four widths, then a dashed wave as one path.
  const COLORREF lineColours[] = {RGB(0, 0, 0), RGB(200, 0, 0), RGB(0, 130, 0), RGB(0, 0, 200)};
  const double widths[] = {0.5, 1, 2, 4};
  for (int i = 0; i < 4; ++i) {
    if (!objects.Select(Pen(PS_SOLID | PS_ENDCAP_FLAT, m.Y(widths[i]), lineColours[i]))) return Failure("ExtCreatePen");
    if (!MoveToEx(dc, left, y, nullptr) || !LineTo(dc, left + (right - left) * 2 / 5, y)) return Failure("LineTo");
    y += m.Y(7);
  }
  if (!objects.Select(Pen(PS_DASH | PS_ENDCAP_FLAT, m.Y(1.5), RGB(130, 0, 160)))) return Failure("ExtCreatePen");
  const int waveLeft = left + (right - left) / 2, waveTop = y - m.Y(28), waveHeight = m.Y(24);
  const int step = (right - waveLeft) / 6;
  POINT wave[6];
  for (int i = 0; i < 6; ++i)
    wave[i] = {waveLeft + step * (i + 1), waveTop + ((i / 2) % 2 == 0 ? 0 : waveHeight) + (i % 2) * waveHeight / 2};
  if (!BeginPath(dc) || !MoveToEx(dc, waveLeft, waveTop + waveHeight / 2, nullptr) || !PolyBezierTo(dc, wave, 6) ||
      !EndPath(dc))
    return Failure("the dashed path");
  if (!StrokePath(dc)) return Failure("StrokePath");
  y += m.Y(8);

  // The footer's place, then the photo and the shapes in the room between.
  if (!objects.Select(Font(kHeadingFace, m.Y(9), FW_NORMAL))) return Failure("CreateFontIndirect");
  const int footerLine = m.bottom() - m.Y(12);
  const int gap = m.X(18);
  const int boxWidth = (right - left - gap) / 2;
  const int captionLine = m.Y(12);
  const int boxHeight = std::min(boxWidth * 2 / 3, footerLine - m.Y(12) - captionLine - y);
  if (boxHeight < m.Y(36)) return "the page is too small for the document";
  const RECT photoBox{left, y, left + boxWidth, y + boxHeight};
  const RECT shapesBox{right - boxWidth, y, right, y + boxHeight};
  photo->x = photoBox.left;
  photo->y = photoBox.top;
  photo->width = boxWidth;
  photo->height = boxHeight;
  if (!page.photoFromCaller) {
    const Photo& p = ThePhoto();
    // The photo keeps its proportions inside the box.
    const int w = std::min(boxWidth, boxHeight * Photo::kWidth / Photo::kHeight);
    const int h = w * Photo::kHeight / Photo::kWidth;
    if (StretchDIBits(dc, photoBox.left, photoBox.top, w, h, 0, 0, Photo::kWidth, Photo::kHeight, p.rows.data(),
                      &p.info, DIB_RGB_COLORS, SRCCOPY) != Photo::kHeight)
      return Failure("StretchDIBits");
  }
  if (std::string failed = ClippedShapes(dc, m, shapesBox); !failed.empty()) return failed;
  if (!objects.Select(Pen(PS_SOLID, m.X(0.5), RGB(0, 0, 0))) || !objects.SelectStock(NULL_BRUSH))
    return Failure("ExtCreatePen");
  if (!Rectangle(dc, shapesBox.left, shapesBox.top, shapesBox.right, shapesBox.bottom)) return Failure("Rectangle");

  // Captions under the two pictures, then a closing paragraph in what room
  // is left above the footer.
  SetTextColor(dc, RGB(60, 60, 60));
  int captionY = photoBox.bottom + m.Y(3);
  if (std::string failed = Paragraph(dc,
                                     page.photoFromCaller ? u"Figure 1: the photo given (JPEG, its own size or fitted to the box)"
                                                          : u"Figure 1: evening over the fjord, drawn by numbers",
                                     photoBox.left, photoBox.right, captionLine, &captionY, footerLine);
      !failed.empty())
    return failed;
  int shapesCaptionY = shapesBox.bottom + m.Y(3);
  if (std::string failed = Paragraph(dc, u"Figure 2: shapes filled under a clip of two rectangles", shapesBox.left,
                                     shapesBox.right, captionLine, &shapesCaptionY, footerLine);
      !failed.empty())
    return failed;
  y = std::max(captionY, shapesCaptionY) + m.Y(8);
  if (!objects.Select(Font(kBodyFace, m.Y(11), FW_NORMAL))) return Failure("CreateFontIndirect");
  SetTextColor(dc, RGB(0, 0, 0));
  const std::u16string closing =
      u"The quay at Ærøskøbing was busy all quarter: ferries to Svendborg ran every two hours, the smithy "
      u"(smedje) took in 14 boats for repair, and the café by the harbour sold more smørrebrød than ever. In "
      u"Zürich the Lake Zürich ferries kept to their summer timetable, and in Αθήνα the Piraeus office reported "
      u"record passenger numbers. Next quarter: new moorings, a longer season, and fewer façades in need of paint.";
  if (std::string failed = Paragraph(dc, closing, left, right, bodyLine, &y, footerLine - m.Y(6)); !failed.empty())
    return failed;
  if (!objects.Select(Font(kHeadingFace, m.Y(9), FW_NORMAL))) return Failure("CreateFontIndirect");

  // The footer: a hairline, the document's name and the page number.
  if (!MoveToEx(dc, left, footerLine, nullptr) || !LineTo(dc, right, footerLine)) return Failure("LineTo");
  SetTextColor(dc, RGB(0, 0, 0));
  const int footerText = footerLine + m.Y(3);
  const std::u16string number = u"Page " + tarn_FromUtf8(std::to_string(page.number).c_str()) + u" of " +
                                tarn_FromUtf8(std::to_string(page.count).c_str());
  const int numberWidth = TextWidth(dc, number);
  if (numberWidth < 0) return Failure("GetTextExtentPoint32");
  // The name gives way to the number where both do not fit.
  std::u16string name = page.documentName;
  while (!name.empty() && TextWidth(dc, name) > right - left - numberWidth - gap) name.pop_back();
  if ((!name.empty() && !Text(dc, left, footerText, name)) || !Text(dc, right - numberWidth, footerText, number))
    return Failure("ExtTextOut");
  return {};
}

}  // namespace tarnprint
