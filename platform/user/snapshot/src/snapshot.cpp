// A window tree as a picture: each class as a plain box, text through
// FreeType, written by libpng. The picture is a 32-bit DIB section that the
// windows' own painting draws into as well, through the GDI raster: while it
// is drawn, every window's device context (GetDC, BeginPaint) is a view of
// its place in it; windows get WM_CTLCOLOR*, WM_DRAWITEM for owner-drawn
// controls and WM_PAINT, as on a screen.
#include "tarnplat/snapshot.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarnplat/commctrl.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/windows.h"
#include "tarnplat/winuser_gdi.h"
#include "tarnplat/test_switch.h"

namespace tarnplat {
namespace {

constexpr char kDefaultFont[] = TARN_SCREEN_FONT;
constexpr char kFontVariable[] = TARN_SCREEN_FONT_VARIABLE;
constexpr int kTextPixels = TARN_SCREEN_TEXT_PIXELS;
constexpr int kRowHeight = 16;  // list rows, as the list box counts them
constexpr int kTabHeader = 20;
constexpr int kCheckBox = 12;

struct Rgb {
  std::uint8_t r, g, b;
};
constexpr Rgb kFace{240, 240, 240};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBorder{122, 122, 122};
constexpr Rgb kText{0, 0, 0};
constexpr Rgb kGrey{160, 160, 160};
constexpr Rgb kSelection{0, 120, 215};

// Draws into the picture's pixels: rows top first, four bytes a pixel
// (blue, green, red, unused).
class Canvas {
 public:
  Canvas(std::uint8_t* bits, int width, int height, FT_Face face)
      : bits_(bits), width_(width), height_(height), face_(face) {}

  void Fill(RECT r, Rgb c) {
    Clip(&r);
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) Put(x, y, c, 255);
  }
  void Frame(RECT r, Rgb c) {
    Fill(RECT{r.left, r.top, r.right, r.top + 1}, c);
    Fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, c);
    Fill(RECT{r.left, r.top, r.left + 1, r.bottom}, c);
    Fill(RECT{r.right - 1, r.top, r.right, r.bottom}, c);
  }
  int LineHeight() const {
    return static_cast<int>((face_->size->metrics.ascender - face_->size->metrics.descender) >> 6);
  }
  int TextWidth(const std::u16string& s) {
    int w = 0;
    for (char16_t ch : s)
      if (FT_Load_Char(face_, ch, FT_LOAD_DEFAULT) == 0) w += static_cast<int>(face_->glyph->advance.x >> 6);
    return w;
  }
  // Text with its baseline placed so the line is centred in [top, bottom),
  // clipped to `clip`. align: 0 left, 1 centre, 2 right.
  void Text(const std::u16string& s, RECT box, Rgb c, int align) {
    const int width = TextWidth(s);
    int x = box.left + 2;
    if (align == 1) x = static_cast<int>(box.left + box.right - width) / 2;
    if (align == 2) x = static_cast<int>(box.right) - 2 - width;
    const int ascent = static_cast<int>(face_->size->metrics.ascender >> 6);
    const int height = static_cast<int>((face_->size->metrics.ascender - face_->size->metrics.descender) >> 6);
    const int baseline = static_cast<int>(box.top + (box.bottom - box.top - height) / 2) + ascent;
    RECT saved = clip_;
    clip_ = Intersect(clip_, box);
    for (char16_t ch : s) {
      if (FT_Load_Char(face_, ch, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot g = face_->glyph;
      for (unsigned row = 0; row < g->bitmap.rows; ++row)
        for (unsigned col = 0; col < g->bitmap.width; ++col) {
          const std::uint8_t a = g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col];
          if (a) Put(x + g->bitmap_left + static_cast<int>(col), baseline - g->bitmap_top + static_cast<int>(row), c, a);
        }
      x += static_cast<int>(g->advance.x >> 6);
    }
    clip_ = saved;
  }
  // An icon of 32 bits a pixel with its top-left corner at (x, y); pixels
  // its mask lets through keep what is below. False for an icon that is not
  // there or has another depth.
  bool Icon(HICON icon, LONG x, LONG y) {
    tarnplat::IconView v;
    if (!tarnplat::GetIconView(icon, &v) || v.bitsPixel != 32) return false;
    const auto w = static_cast<std::size_t>(v.width);
    const std::size_t maskStride = (w + 15) / 16 * 2;
    for (std::size_t row = 0; row < static_cast<std::size_t>(v.height); ++row)
      for (std::size_t col = 0; col < w; ++col) {
        if (v.andBits[row * maskStride + col / 8] & (0x80 >> (col % 8))) continue;
        const std::uint8_t* px = &v.colourBits[(row * w + col) * 4];  // blue, green, red
        Put(x + static_cast<LONG>(col), y + static_cast<LONG>(row), Rgb{px[2], px[1], px[0]}, 255);
      }
    return true;
  }
  void SetClip(RECT r) { clip_ = Intersect(RECT{0, 0, width_, height_}, r); }
  RECT clip() const { return clip_; }

 private:
  static RECT Intersect(RECT a, RECT b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
  }
  void Clip(RECT* r) { *r = Intersect(*r, clip_); }
  void Put(LONG x, LONG y, Rgb c, std::uint8_t alpha) {
    if (x < clip_.left || y < clip_.top || x >= clip_.right || y >= clip_.bottom) return;
    std::uint8_t* px = &bits_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4];
    const std::uint8_t parts[3] = {c.b, c.g, c.r};
    for (int i = 0; i < 3; ++i) px[i] = static_cast<std::uint8_t>((parts[i] * alpha + px[i] * (255 - alpha)) / 255);
  }
  std::uint8_t* bits_;
  int width_, height_;
  FT_Face face_;
  RECT clip_{};
};

std::u16string TextOf(HWND h) {
  const int n = GetWindowTextLengthW(h);
  std::u16string s(static_cast<std::size_t>(std::max(0, n)) + 1, u'\0');
  s.resize(static_cast<std::size_t>(std::max(0, GetWindowTextW(h, s.data(), n + 1))));
  // Mnemonic marks are not drawn.
  s.erase(std::remove(s.begin(), s.end(), u'&'), s.end());
  return s;
}

std::u16string ClassOf(HWND h) {
  WCHAR buf[64];
  const int n = GetClassNameW(h, buf, 64);
  std::u16string s(buf, static_cast<std::size_t>(std::max(0, n)));
  for (auto& c : s) c = tarn_AsciiToLowerW(c);
  return s;
}

std::u16string ItemText(HWND h, UINT lenMsg, UINT textMsg, WPARAM i) {
  const LRESULT n = SendMessageW(h, lenMsg, i, 0);
  if (n < 0) return {};
  std::u16string s(static_cast<std::size_t>(n) + 1, u'\0');
  SendMessageW(h, textMsg, i, reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<std::size_t>(n));
  return s;
}

void DrawButton(Canvas& c, HWND h, RECT r, DWORD style, Rgb ink) {
  const DWORD type = style & BS_TYPEMASK;
  const std::u16string text = TextOf(h);
  if (type == BS_GROUPBOX) {
    c.Frame(RECT{r.left, r.top + 6, r.right, r.bottom}, kBorder);
    const int w = c.TextWidth(text) + 4;
    c.Fill(RECT{r.left + 6, r.top, r.left + 8 + w, r.top + 13}, kFace);
    c.Text(text, RECT{r.left + 6, r.top, r.left + 10 + w, r.top + 13}, ink, 0);
    return;
  }
  const bool check = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
  const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  if (check || radio) {
    const LONG mid = (r.top + r.bottom) / 2;
    // A right-to-left button has its box on the right and its text before it.
    const bool mirrored = (static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE)) & WS_EX_LAYOUTRTL) != 0;
    const LONG boxLeft = mirrored ? r.right - kCheckBox : r.left;
    RECT box{boxLeft, mid - kCheckBox / 2, boxLeft + kCheckBox, mid + kCheckBox / 2};
    const LRESULT state = SendMessageW(h, BM_GETCHECK, 0, 0);
    if (radio) {
      // A round button: a ring, white inside, with a dot when chosen; drawn
      // row by row as discs of falling radius about the box's centre.
      const double centreX = box.left + kCheckBox / 2.0;
      const double centreY = box.top + kCheckBox / 2.0;
      const auto disc = [&](double radius, Rgb colour) {
        for (LONG y = box.top; y < box.bottom; ++y) {
          const double dy = y + 0.5 - centreY;
          if (dy * dy >= radius * radius) continue;
          const double half = std::sqrt(radius * radius - dy * dy);
          const auto from = static_cast<LONG>(std::lround(centreX - half));
          const auto to = static_cast<LONG>(std::lround(centreX + half));
          if (to > from) c.Fill(RECT{from, y, to, y + 1}, colour);
        }
      };
      c.Fill(box, kFace);
      disc(kCheckBox / 2.0, kBorder);
      disc(kCheckBox / 2.0 - 1, kWhite);
      if (state == BST_CHECKED) disc(kCheckBox / 2.0 - 3, ink);
    } else {
      c.Fill(box, kWhite);
      c.Frame(box, kBorder);
      if (state == BST_CHECKED)
        c.Fill(RECT{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3}, ink);
      else if (state == BST_INDETERMINATE)
        c.Fill(RECT{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3}, kGrey);
    }
    if (mirrored)
      c.Text(text, RECT{r.left, r.top, box.left - 3, r.bottom}, ink, 2);
    else
      c.Text(text, RECT{box.right + 3, r.top, r.right, r.bottom}, ink, 0);
    return;
  }
  c.Fill(r, kFace);
  c.Frame(r, type == BS_DEFPUSHBUTTON ? kSelection : kBorder);
  c.Text(text, r, ink, 1);
}

bool OwnerDrawn(DWORD style, DWORD fixed, DWORD variable) { return (style & (fixed | variable)) != 0; }

// An entry's text; a list with LBS_USETABSTOPS starts each part after a
// tab at the first stop past the text before it, as TabbedTextOut does, so
// a text wider than its column pushes the next part on rather than running
// into it (one stop given: every multiple of it; none, or past the last
// stop given: every 32 dialog units).
void DrawListEntry(Canvas& c, HWND h, const std::u16string& text, RECT row, Rgb ink) {
  if ((static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & LBS_USETABSTOPS) == 0 ||
      text.find(u'\t') == std::u16string::npos) {
    c.Text(text, row, ink, 0);
    return;
  }
  constexpr int kMaxStops = 64;
  int stops[kMaxStops] = {};
  const int given = static_cast<int>(
      std::min<LRESULT>(SendMessageW(h, TARN_LB_GETTABSTOPS, kMaxStops, reinterpret_cast<LPARAM>(stops)), kMaxStops));
  const int every = std::max(1, given == 1 ? stops[0] : LOWORD(GetDialogBaseUnits()) * 32 / 4);
  // The first stop right of `pen` (in the row's own coordinates).
  auto nextStop = [&](LONG pen) -> LONG {
    if (given > 1)
      for (int i = 0; i < given; ++i)
        if (stops[i] > pen) return stops[i];
    return (pen / every + 1) * every;
  };
  std::size_t start = 0;
  LONG pen = 0;
  for (int part = 0;; ++part) {
    const std::size_t tab = text.find(u'\t', start);
    const std::u16string piece = text.substr(start, tab == std::u16string::npos ? std::u16string::npos : tab - start);
    RECT box = row;
    if (part > 0) box.left = row.left + nextStop(pen);
    if (box.left < row.right) c.Text(piece, box, ink, 0);
    // Text() starts two pixels in.
    pen = box.left - row.left + 2 + c.TextWidth(piece);
    if (tab == std::u16string::npos) break;
    start = tab + 1;
  }
}

// Text in lines (broken at line feeds and between words) from the top of
// the box; lines below it are left out.
void DrawTextLines(Canvas& c, const std::u16string& text, RECT r, Rgb ink, int align) {
  const int line = std::max(c.LineHeight(), 1);
  const int width = static_cast<int>(r.right - r.left) - 4;
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(u'\n', start), text.size());
    std::u16string paragraph = text.substr(start, end - start);
    if (!paragraph.empty() && paragraph.back() == u'\r') paragraph.pop_back();
    std::u16string current;
    std::size_t at = 0;
    while (at < paragraph.size()) {
      std::size_t space = paragraph.find(u' ', at);
      if (space == std::u16string::npos) space = paragraph.size();
      const std::u16string word = paragraph.substr(at, space - at);
      const std::u16string tried = current.empty() ? word : current + u" " + word;
      if (!current.empty() && c.TextWidth(tried) > width) {
        lines.push_back(current);
        current = word;
      } else {
        current = tried;
      }
      at = space + 1;
    }
    lines.push_back(current);
    start = end + 1;
  }
  LONG y = r.top;
  for (const std::u16string& l : lines) {
    if (y + line > r.bottom) break;
    c.Text(l, RECT{r.left - 2, y, r.right, y + line}, ink, align);
    y += line;
  }
}

// A text static's text: one line centred in its box, unless the box has
// room for more lines and the text has line feeds or is wider than the box;
// then the lines run from the top.
void DrawStaticText(Canvas& c, const std::u16string& text, RECT r, Rgb ink, int align) {
  const int line = std::max(c.LineHeight(), 1);
  const int width = static_cast<int>(r.right - r.left) - 4;
  const bool tall = r.bottom - r.top >= 2 * line;
  if (!tall || (text.find(u'\n') == std::u16string::npos && c.TextWidth(text) <= width)) {
    c.Text(text, RECT{r.left - 2, r.top, r.right, std::max<LONG>(r.bottom, r.top + 13)}, ink, align);
    return;
  }
  DrawTextLines(c, text, r, ink, align);
}

// The bottom of the rows a list of texts shows: without
// LBS_NOINTEGRALHEIGHT only whole rows, as Windows shows them (it shrinks
// such a list to whole rows); with it, a last row cut by the frame. (The
// rows of an owner-drawn list are its parent's to draw, every row that
// starts inside it.)
LONG RowsBottom(HWND h, LONG top, LONG bottom, LONG rowHeight) {
  if ((static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & LBS_NOINTEGRALHEIGHT) != 0 || rowHeight <= 0)
    return bottom;
  const LONG rows = (bottom - top) / rowHeight;
  return rows >= 1 ? top + rows * rowHeight : bottom;
}

// The width of a list's vertical scroll bar where it shows one (WS_VSCROLL
// and more entries than its rows, as its window's scroll range tells), else 0.
LONG ListBarWidth(HWND h) {
  if ((static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & WS_VSCROLL) == 0) return 0;
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(h, SB_VERT, &info) || info.nPage == 0) return 0;
  return info.nMax - info.nMin + 1 > static_cast<int>(info.nPage) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
}

// A list's vertical scroll bar inside its right edge: an arrow button at
// each end and the thumb on the track between them, as long as the rows
// shown are of all the entries and as far down as the top entry is.
void DrawListBar(Canvas& c, HWND h, RECT r, Rgb ink) {
  const LONG width = ListBarWidth(h);
  if (width == 0) return;
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(h, SB_VERT, &info);
  const LONG arrow = GetSystemMetrics(SM_CYVSCROLL);
  const RECT bar{r.right - 1 - width, r.top + 1, r.right - 1, r.bottom - 1};
  c.Fill(bar, kFace);
  const RECT up{bar.left, bar.top, bar.right, bar.top + arrow};
  const RECT down{bar.left, bar.bottom - arrow, bar.right, bar.bottom};
  c.Frame(up, kBorder);
  c.Frame(down, kBorder);
  c.Text(u"\u25B4", up, ink, 1);
  c.Text(u"\u25BE", down, ink, 1);
  const LONG track = std::max<LONG>(1, down.top - up.bottom);
  const LONG entries = std::max<LONG>(1, info.nMax - info.nMin + 1);
  const LONG first = std::clamp<LONG>(info.nPos - info.nMin, 0, entries);
  const LONG last = std::min<LONG>(entries, first + static_cast<LONG>(info.nPage));
  const RECT thumb{bar.left + 2, up.bottom + track * first / entries, bar.right - 2,
                   std::max<LONG>(up.bottom + track * last / entries, up.bottom + track * first / entries + 4)};
  c.Fill(thumb, kGrey);
}

void DrawList(Canvas& c, HWND h, RECT r, Rgb ink, bool coloured) {
  if (!coloured) c.Fill(r, kWhite);
  c.Frame(r, kBorder);
  DrawListBar(c, h, r, ink);
  // An owner-drawn list's rows are its parent's to draw (WM_DRAWITEM).
  if (OwnerDrawn(static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)), LBS_OWNERDRAWFIXED, LBS_OWNERDRAWVARIABLE)) return;
  const LRESULT count = SendMessageW(h, LB_GETCOUNT, 0, 0);
  const LRESULT current = SendMessageW(h, LB_GETCURSEL, 0, 0);
  const LRESULT top = SendMessageW(h, LB_GETTOPINDEX, 0, 0);
  LONG y = r.top + 1;
  const LONG rowsBottom = RowsBottom(h, r.top + 1, r.bottom - 1, kRowHeight);
  const LONG rowsRight = r.right - 1 - ListBarWidth(h);
  for (LRESULT i = std::max<LRESULT>(0, top); i < count && y < rowsBottom; ++i, y += kRowHeight) {
    RECT row{r.left + 1, y, rowsRight, std::min<LONG>(y + kRowHeight, r.bottom - 1)};
    const bool selected = i == current || SendMessageW(h, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0;
    if (selected) c.Fill(row, kSelection);
    DrawListEntry(c, h, ItemText(h, LB_GETTEXTLEN, LB_GETTEXT, static_cast<WPARAM>(i)), row, selected ? kWhite : ink);
  }
}

void DrawCombo(Canvas& c, HWND h, RECT r, Rgb ink) {
  // The closed box is one row high whatever the window's height (the rest
  // is its list's room).
  RECT box{r.left, r.top, r.right, std::min<LONG>(r.bottom, r.top + 21)};
  c.Fill(box, kWhite);
  c.Frame(box, kBorder);
  RECT arrow{box.right - 17, box.top + 1, box.right - 1, box.bottom - 1};
  c.Fill(arrow, kFace);
  c.Text(u"\u25BE", arrow, ink, 1);
  c.Text(TextOf(h), RECT{box.left + 1, box.top, arrow.left, box.bottom}, ink, 0);
}

void DrawTabs(Canvas& c, HWND h, RECT r, Rgb ink) {
  c.Frame(RECT{r.left, r.top + kTabHeader, r.right, r.bottom}, kBorder);
  const LRESULT count = SendMessageW(h, TCM_GETITEMCOUNT, 0, 0);
  const LRESULT current = SendMessageW(h, TCM_GETCURSEL, 0, 0);
  // A right-to-left tab strip starts at its right edge.
  const bool mirrored = (static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE)) & WS_EX_LAYOUTRTL) != 0;
  LONG x = mirrored ? r.right - 2 : r.left + 2;
  for (LRESULT i = 0; i < count; ++i) {
    WCHAR text[128] = u"";
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 128;
    SendMessageW(h, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    const int w = c.TextWidth(text) + 12;
    const LONG left = mirrored ? x - w : x;
    RECT tab{left, r.top + (i == current ? 0 : 2), left + w, r.top + kTabHeader + (i == current ? 1 : 0)};
    c.Fill(tab, i == current ? kWhite : kFace);
    c.Frame(RECT{tab.left, tab.top, tab.right, tab.bottom}, kBorder);
    if (i == current) c.Fill(RECT{tab.left + 1, tab.bottom - 1, tab.right - 1, tab.bottom + 1}, kWhite);
    c.Text(text, tab, ink, 1);
    x += mirrored ? -w : w;
  }
}

void DrawTrackbar(Canvas& c, HWND h, RECT r) {
  const LONG mid = (r.top + r.bottom) / 2;
  c.Fill(RECT{r.left + 6, mid - 2, r.right - 6, mid + 2}, kBorder);
  const LRESULT lo = SendMessageW(h, TBM_GETRANGEMIN, 0, 0), hi = SendMessageW(h, TBM_GETRANGEMAX, 0, 0);
  const LRESULT pos = SendMessageW(h, TBM_GETPOS, 0, 0);
  const LONG span = std::max<LONG>(1, r.right - r.left - 12);
  const LONG x = r.left + 6 + (hi > lo ? static_cast<LONG>((pos - lo) * span / (hi - lo)) : 0);
  c.Fill(RECT{x - 4, mid - 8, x + 4, mid + 8}, kSelection);
}

// Every other pixel of a line one pixel wide, as tree lines are dotted.
void Dotted(Canvas& c, LONG x0, LONG y0, LONG x1, LONG y1) {
  for (LONG x = x0; x <= x1; ++x)
    for (LONG y = y0; y <= y1; ++y)
      if ((x + y) % 2 == 0) c.Fill(RECT{x, y, x + 1, y + 1}, kGrey);
}

HTREEITEM TreeNext(HWND h, UINT how, HTREEITEM item) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(h, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

// A tree view's rows from its first shown one: the lines from each item to
// its parent and on to its next sibling, the expand buttons of items with
// children, the texts, and the selected item highlighted (greyed when the
// tree has no focus but shows its selection always).
void DrawTreeView(Canvas& c, HWND h, RECT r, Rgb ink) {
  c.Fill(r, kWhite);
  c.Frame(r, kBorder);
  const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
  const LONG indent = static_cast<LONG>(SendMessageW(h, TVM_GETINDENT, 0, 0));
  const LONG rowHeight = static_cast<LONG>(SendMessageW(h, TVM_GETITEMHEIGHT, 0, 0));
  if (indent <= 0 || rowHeight <= 0) return;
  const bool focused = GetFocus() == h;
  // A vertical scroll bar when the shown items do not fit.
  int shown = 0, above = 0;
  const HTREEITEM first = TreeNext(h, TVGN_FIRSTVISIBLE, nullptr);
  for (HTREEITEM i = TreeNext(h, TVGN_ROOT, nullptr); i != nullptr; i = TreeNext(h, TVGN_NEXTVISIBLE, i)) {
    if (i == first) above = shown;
    ++shown;
  }
  const LRESULT rows = SendMessageW(h, TVM_GETVISIBLECOUNT, 0, 0);
  RECT area = r;
  if (shown > rows && rows > 0) {
    constexpr LONG kBar = 16;
    const RECT bar{r.right - 1 - kBar, r.top + 1, r.right - 1, r.bottom - 1};
    c.Fill(bar, kFace);
    const LONG span = bar.bottom - bar.top;
    const RECT thumb{bar.left + 2, bar.top + span * above / shown, bar.right - 2,
                     bar.top + span * (above + static_cast<LONG>(rows)) / shown};
    c.Fill(thumb, kGrey);
    area.right = bar.left;
  }
  const RECT saved = c.clip();
  c.SetClip(RECT{std::max(saved.left, area.left + 1), std::max(saved.top, area.top + 1),
                 std::min(saved.right, area.right - 1), std::min(saved.bottom, area.bottom - 1)});
  for (HTREEITEM item = first; item != nullptr; item = TreeNext(h, TVGN_NEXTVISIBLE, item)) {
    RECT label{};
    std::memcpy(&label, &item, sizeof item);
    if (!SendMessageW(h, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label))) break;
    const LONG top = r.top + label.top, mid = top + rowHeight / 2;
    if (top >= area.bottom) break;
    WCHAR text[260] = u"";
    TVITEMW tv{};
    tv.mask = TVIF_TEXT | TVIF_STATE | TVIF_CHILDREN;
    tv.hItem = item;
    tv.stateMask = TVIS_SELECTED | TVIS_EXPANDED;
    tv.pszText = text;
    tv.cchTextMax = 260;
    SendMessageW(h, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    // The column before the text holds the item's button and lines.
    const LONG column = (label.left + 1) / indent;  // the text's column
    if (column > 0) {
      const LONG centre = r.left + (column - 1) * indent + indent / 2;
      if (style & TVS_HASLINES) {
        Dotted(c, centre, mid, r.left + column * indent - 2, mid);
        Dotted(c, centre, top, centre, TreeNext(h, TVGN_NEXT, item) != nullptr ? top + rowHeight - 1 : mid);
        // The lines of ancestors that have siblings still to come.
        LONG col = column - 1;
        for (HTREEITEM a = TreeNext(h, TVGN_PARENT, item); a != nullptr && col > 0; a = TreeNext(h, TVGN_PARENT, a), --col)
          if (TreeNext(h, TVGN_NEXT, a) != nullptr) {
            const LONG x = r.left + (col - 1) * indent + indent / 2;
            Dotted(c, x, top, x, top + rowHeight - 1);
          }
      }
      if ((style & TVS_HASBUTTONS) && tv.cChildren != 0) {
        constexpr LONG kButton = 9;
        const RECT box{centre - kButton / 2, mid - kButton / 2, centre - kButton / 2 + kButton, mid - kButton / 2 + kButton};
        c.Fill(box, kWhite);
        c.Frame(box, kBorder);
        c.Fill(RECT{box.left + 2, mid, box.right - 2, mid + 1}, kText);
        if ((tv.state & TVIS_EXPANDED) == 0) c.Fill(RECT{centre, box.top + 2, centre + 1, box.bottom - 2}, kText);
      }
    }
    const std::u16string name(text);
    RECT box{r.left + label.left, top, r.left + label.left + c.TextWidth(name) + 6, top + rowHeight};
    Rgb colour = ink;
    if ((tv.state & TVIS_SELECTED) != 0 && (focused || (style & TVS_SHOWSELALWAYS) != 0)) {
      c.Fill(box, focused ? kSelection : kFace);
      if (focused) colour = kWhite;
    }
    c.Text(name, RECT{box.left + 1, box.top, box.right, box.bottom}, colour, 0);
  }
  c.SetClip(saved);
}

// Where an icon static shows its icon, in its client area: at its top left
// corner in the icon's size, centred with SS_CENTERIMAGE, or filling the
// static with SS_REALSIZECONTROL. False when the static shows none.
bool IconPlace(HWND h, const tarnplat::IconView& v, RECT* at) {
  const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
  RECT client{};
  GetClientRect(h, &client);
  if (v.width <= 0 || v.height <= 0) return false;
  if ((style & SS_REALSIZECONTROL) != 0) {
    *at = client;
  } else if ((style & SS_CENTERIMAGE) != 0) {
    const LONG x = (client.right - v.width) / 2, y = (client.bottom - v.height) / 2;
    *at = RECT{x, y, x + v.width, y + v.height};
  } else {
    *at = RECT{0, 0, v.width, v.height};
  }
  return at->right > at->left && at->bottom > at->top;
}

// `coloured`: the parent gave the control its colours (WM_CTLCOLOR*), its
// background is filled and `given` is its text colour.
void DrawOne(Canvas& c, HWND h, RECT r, bool coloured, Rgb given) {
  const std::u16string cls = ClassOf(h);
  const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
  const Rgb ink = coloured ? given : (style & WS_DISABLED) ? kGrey : kText;
  if (cls == u"button") {
    DrawButton(c, h, r, style, ink);
  } else if (cls == u"static") {
    const DWORD type = style & SS_TYPEMASK;
    if (type == SS_ETCHEDHORZ)
      c.Fill(RECT{r.left, r.top, r.right, r.top + 1}, kBorder);
    else if (type == SS_ETCHEDFRAME || type == SS_BLACKFRAME)
      c.Frame(r, kBorder);
    else if (type == SS_ICON) {
      // Other depths, and icons stretched to the static, are drawn through
      // GDI (PaintImage).
      const auto icon = reinterpret_cast<HICON>(SendMessageW(h, STM_GETICON, 0, 0));
      tarnplat::IconView v;
      RECT at{};
      if (tarnplat::GetIconView(icon, &v) && IconPlace(h, v, &at) && at.right - at.left == v.width &&
          at.bottom - at.top == v.height)
        c.Icon(icon, r.left + at.left, r.top + at.top);
    } else if (type == SS_BITMAP || type == SS_OWNERDRAW) {
      // Drawn through GDI (PaintImage) or by the parent (WM_DRAWITEM).
    } else
      DrawStaticText(c, TextOf(h), r, ink, type == SS_CENTER ? 1 : type == SS_RIGHT ? 2 : 0);
  } else if (cls == u"edit") {
    const bool readOnly = (style & ES_READONLY) != 0;
    if (!coloured) c.Fill(r, readOnly || (style & WS_DISABLED) ? kFace : kWhite);
    c.Frame(r, kBorder);
    std::u16string text = TextOf(h);
    const auto mask = static_cast<char16_t>(SendMessageW(h, EM_GETPASSWORDCHAR, 0, 0));
    if ((style & ES_PASSWORD) && mask != 0) text.assign(text.size(), mask);
    const int align = (style & ES_RIGHT) ? 2 : (style & ES_CENTER) ? 1 : 0;
    // A multi-line edit's text runs from its top in lines; a one-line edit
    // centres its line.
    if (style & ES_MULTILINE)
      DrawTextLines(c, text, RECT{r.left + 3, r.top + 2, r.right - 1, r.bottom - 1}, ink, align);
    else
      c.Text(text, RECT{r.left + 1, r.top, r.right - 1, r.bottom}, ink, align);
  } else if (cls == u"listbox") {
    DrawList(c, h, r, ink, coloured);
  } else if (cls == u"combobox") {
    DrawCombo(c, h, r, ink);
  } else if (cls == u"msctls_updown32") {
    const LONG mid = (r.top + r.bottom) / 2;
    c.Fill(r, kFace);
    c.Frame(RECT{r.left, r.top, r.right, mid}, kBorder);
    c.Frame(RECT{r.left, mid, r.right, r.bottom}, kBorder);
    c.Text(u"\u25B4", RECT{r.left, r.top, r.right, mid}, ink, 1);
    c.Text(u"\u25BE", RECT{r.left, mid, r.right, r.bottom}, ink, 1);
  } else if (cls == u"msctls_trackbar32") {
    DrawTrackbar(c, h, r);
  } else if (cls == u"scrollbar") {
    c.Fill(r, kFace);
    c.Frame(r, kBorder);
  } else if (cls == u"systabcontrol32") {
    DrawTabs(c, h, r, ink);
  } else if (cls == u"systreeview32") {
    DrawTreeView(c, h, r, ink);
  }
  // Dialogs, pages and windows of other classes show their children only.
}

Rgb RgbOf(COLORREF c) {
  return Rgb{static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
             static_cast<std::uint8_t>((c >> 16) & 0xFF)};
}

// The colours a parent gives a control (a dialog gives its own background):
// WM_CTLCOLOR* with the control's device context. A brush in the answer
// fills the control's background and the device context's text colour
// becomes its ink; false when the answer is no brush.
bool ControlColours(HWND h, Rgb* ink) {
  const std::u16string cls = ClassOf(h);
  const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
  HWND to = GetParent(h);
  UINT msg = 0;
  if (cls == u"static" && (style & SS_TYPEMASK) <= SS_RIGHT) {
    msg = WM_CTLCOLORSTATIC;
  } else if (cls == u"button") {
    const DWORD type = style & BS_TYPEMASK;
    if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_OWNERDRAW) msg = WM_CTLCOLORSTATIC;
  } else if (cls == u"edit") {
    msg = (style & (ES_READONLY | WS_DISABLED)) != 0 ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  } else if (cls == u"listbox") {
    msg = WM_CTLCOLORLISTBOX;
  } else if (cls == u"#32770") {
    msg = WM_CTLCOLORDLG;
    to = h;
  }
  if (msg == 0 || to == nullptr) return false;
  HDC dc = GetDC(h);
  if (dc == nullptr) return false;
  SetTextColor(dc, RGB(kText.r, kText.g, kText.b));
  SetBkColor(dc, RGB(kFace.r, kFace.g, kFace.b));
  const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(to, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
  RECT client{};
  GetClientRect(h, &client);
  const bool given = brush != nullptr && FillRect(dc, &client, brush) != 0;
  if (given) *ink = RgbOf(GetTextColor(dc));
  ReleaseDC(h, dc);
  return given;
}

// WM_DRAWITEM to the parent for one item of an owner-drawn control, with
// the control's device context.
void DrawItem(HWND h, UINT type, RECT item, UINT itemId, UINT state, ULONG_PTR data) {
  HWND parent = GetParent(h);
  HDC dc = parent != nullptr ? GetDC(h) : nullptr;
  if (dc == nullptr) return;
  const auto id = static_cast<UINT>(GetDlgCtrlID(h));
  DRAWITEMSTRUCT dis{type, id, itemId, ODA_DRAWENTIRE, state, h, dc, item, data};
  // With the control's font, as the control would draw its own text.
  const auto font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
  if (font != nullptr) SelectObject(dc, font);
  SendMessageW(parent, WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&dis));
  ReleaseDC(h, dc);
}

// Owner-drawn controls, and the pictures of bitmap and icon statics, drawn
// through GDI.
void PaintImage(Canvas& c, HWND h, RECT r) {
  const std::u16string cls = ClassOf(h);
  const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
  const UINT disabled = (style & WS_DISABLED) ? ODS_DISABLED : 0;
  RECT client{};
  GetClientRect(h, &client);
  if (cls == u"button" && (style & BS_TYPEMASK) == BS_OWNERDRAW) {
    DrawItem(h, ODT_BUTTON, client, 0, disabled, 0);
  } else if (cls == u"static" && (style & SS_TYPEMASK) == SS_OWNERDRAW) {
    DrawItem(h, ODT_STATIC, client, 0, disabled, 0);
  } else if (cls == u"static" && ((style & SS_TYPEMASK) == SS_BITMAP || (style & SS_TYPEMASK) == SS_ICON)) {
    const bool icon = (style & SS_TYPEMASK) == SS_ICON;
    HANDLE image = reinterpret_cast<HANDLE>(SendMessageW(h, STM_GETIMAGE, icon ? IMAGE_ICON : IMAGE_BITMAP, 0));
    tarnplat::IconView v;
    RECT at{};
    const bool iconShown = icon && tarnplat::GetIconView(static_cast<HICON>(image), &v) && IconPlace(h, v, &at);
    // The canvas drew a 32-bit icon in its own size.
    if (iconShown && v.bitsPixel == 32 && at.right - at.left == v.width && at.bottom - at.top == v.height) return;
    BITMAP bm{};
    HDC dc = GetDC(h);
    bool drawn = false;
    if (iconShown) {
      drawn = DrawIconEx(dc, at.left, at.top, static_cast<HICON>(image), at.right - at.left, at.bottom - at.top, 0,
                         nullptr, DI_NORMAL) != 0;
    } else if (!icon && image != nullptr && GetObjectW(image, sizeof bm, &bm) >= static_cast<int>(sizeof bm)) {
      // A bitmap static shows its bitmap at its top left corner, or centred.
      const bool centred = (style & SS_CENTERIMAGE) != 0;
      const int x = centred ? static_cast<int>(client.right - bm.bmWidth) / 2 : 0;
      const int y = centred ? static_cast<int>(client.bottom - bm.bmHeight) / 2 : 0;
      HDC memory = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(memory, image);
      drawn = old != nullptr && BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY) != 0;
      if (old != nullptr) SelectObject(memory, old);
      DeleteDC(memory);
    }
    ReleaseDC(h, dc);
    if (!drawn) c.Frame(r, kGrey);
  } else if (cls == u"listbox" && OwnerDrawn(style, LBS_OWNERDRAWFIXED, LBS_OWNERDRAWVARIABLE)) {
    const LRESULT count = SendMessageW(h, LB_GETCOUNT, 0, 0);
    const LRESULT current = SendMessageW(h, LB_GETCURSEL, 0, 0);
    // Rows as high as the parent measured them.
    const LONG height = std::max<LONG>(1, static_cast<LONG>(SendMessageW(h, LB_GETITEMHEIGHT, 0, 0)));
    LONG y = 1;
    for (LRESULT i = std::max<LRESULT>(0, SendMessageW(h, LB_GETTOPINDEX, 0, 0)); i < count && y < client.bottom;
         ++i, y += height) {
      const bool selected = i == current || SendMessageW(h, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0;
      const auto data = static_cast<ULONG_PTR>(SendMessageW(h, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
      DrawItem(h, ODT_LISTBOX,
               RECT{1, y, client.right - 1 - ListBarWidth(h), std::min<LONG>(y + height, client.bottom - 1)},
               static_cast<UINT>(i), (selected ? ODS_SELECTED : 0) | disabled, data);
    }
  } else if (cls == u"combobox" && OwnerDrawn(style, CBS_OWNERDRAWFIXED, CBS_OWNERDRAWVARIABLE)) {
    // The closed box's item, left of the arrow.
    const LRESULT current = SendMessageW(h, CB_GETCURSEL, 0, 0);
    const auto data = current >= 0 ? static_cast<ULONG_PTR>(SendMessageW(h, CB_GETITEMDATA, static_cast<WPARAM>(current), 0)) : 0;
    DrawItem(h, ODT_COMBOBOX, RECT{1, 1, client.right - 18, std::min<LONG>(client.bottom, 21) - 1},
             static_cast<UINT>(current), ODS_COMBOBOXEDIT | disabled, data);
  }
}

// Where each visible window of the tree is drawn: its client area's corner
// on the picture and the part of the picture it may draw on, as DrawTree
// places them.
void PlaceTree(HWND h, POINT origin, RECT clip, std::vector<TarnWindowView>* views) {
  RECT r{};
  GetClientRect(h, &r);
  const SIZE size{r.right, r.bottom};
  r = RECT{origin.x, origin.y, origin.x + r.right, origin.y + r.bottom};
  const RECT inner{std::max(clip.left, r.left), std::max(clip.top, r.top), std::min(clip.right, r.right),
                   std::min(clip.bottom, r.bottom)};
  const bool mirrored = (static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE)) & WS_EX_LAYOUTRTL) != 0;
  views->push_back(TarnWindowView{h, origin, inner, size, mirrored ? TRUE : FALSE});
  for (HWND child = GetWindow(h, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE)) continue;
    POINT at{0, 0};
    MapWindowPoints(child, h, &at, 1);
    if (mirrored) {
      RECT cr{};
      GetClientRect(child, &cr);
      at.x = (r.right - r.left) - at.x - cr.right;
    }
    PlaceTree(child, POINT{origin.x + at.x, origin.y + at.y}, inner, views);
  }
}

void DrawTree(Canvas& c, HWND h, POINT origin, RECT clip) {
  RECT r{};
  GetClientRect(h, &r);
  r = RECT{origin.x, origin.y, origin.x + r.right, origin.y + r.bottom};
  const RECT saved = c.clip();
  c.SetClip(RECT{std::max(clip.left, r.left), std::max(clip.top, r.top), std::min(clip.right, r.right),
                 std::min(clip.bottom, r.bottom)});
  Rgb given = kText;
  const bool coloured = ControlColours(h, &given);
  DrawOne(c, h, r, coloured, given);
  PaintImage(c, h, r);
  // The window's own painting, over its place in the picture.
  SendMessageW(h, WM_PAINT, 0, 0);
  const RECT inner = c.clip();
  if (!IsWindow(h)) {  // the painting destroyed it
    c.SetClip(saved);
    return;
  }
  // A right-to-left window places its children from its right edge.
  const bool mirrored = (static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE)) & WS_EX_LAYOUTRTL) != 0;
  for (HWND child = GetWindow(h, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE)) continue;
    POINT at{0, 0};
    MapWindowPoints(child, h, &at, 1);
    if (mirrored) {
      RECT cr{};
      GetClientRect(child, &cr);
      at.x = (r.right - r.left) - at.x - cr.right;
    }
    DrawTree(c, child, POINT{origin.x + at.x, origin.y + at.y}, inner);
  }
  c.SetClip(saved);
}

}  // namespace

namespace {

// The pictures' face at their text size; false when it cannot be loaded.
bool OpenPictureFace(FT_Library* ft, FT_Face* face) {
  const char* fontPath = tarn_TestSwitch(kFontVariable);
  if (fontPath == nullptr || *fontPath == 0) fontPath = kDefaultFont;
  *ft = nullptr;
  *face = nullptr;
  if (FT_Init_FreeType(ft) != 0) return false;
  if (FT_New_Face(*ft, fontPath, 0, face) != 0 || FT_Set_Pixel_Sizes(*face, 0, kTextPixels) != 0) {
    if (*face) FT_Done_Face(*face);
    FT_Done_FreeType(*ft);
    return false;
  }
  return true;
}

}  // namespace

int PictureLineHeight() {
  FT_Library ft = nullptr;
  FT_Face face = nullptr;
  if (!OpenPictureFace(&ft, &face)) return 0;
  const int height = static_cast<int>((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
  FT_Done_Face(face);
  FT_Done_FreeType(ft);
  return height;
}

bool DrawWindow(HWND window, Picture* out) {
  RECT r{};
  if (out == nullptr || !IsWindow(window) || !GetClientRect(window, &r) || r.right <= 0 || r.bottom <= 0) return false;
  FT_Library ft = nullptr;
  FT_Face face = nullptr;
  if (!OpenPictureFace(&ft, &face)) return false;
  const int width = static_cast<int>(r.right), height = static_cast<int>(r.bottom);
  BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP picture = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                     nullptr, 0);
  std::vector<TarnWindowView> views;
  PlaceTree(window, POINT{0, 0}, RECT{0, 0, width, height}, &views);
  if (picture == nullptr || !tarn_SetWindowViews(picture, views.data(), static_cast<ULONG>(views.size()))) {
    if (picture != nullptr) DeleteObject(picture);
    FT_Done_Face(face);
    FT_Done_FreeType(ft);
    return false;
  }
  Canvas c(static_cast<std::uint8_t*>(bits), width, height, face);
  c.SetClip(RECT{0, 0, width, height});
  c.Fill(RECT{0, 0, width, height}, kFace);
  DrawTree(c, window, POINT{0, 0}, RECT{0, 0, width, height});
  tarn_SetWindowViews(nullptr, nullptr, 0);
  out->width = width;
  out->height = height;
  out->rgb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
  const auto* from = static_cast<const std::uint8_t*>(bits);
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(height); ++i) {
    out->rgb[i * 3] = from[i * 4 + 2];
    out->rgb[i * 3 + 1] = from[i * 4 + 1];
    out->rgb[i * 3 + 2] = from[i * 4];
  }
  DeleteObject(picture);
  FT_Done_Face(face);
  FT_Done_FreeType(ft);
  return true;
}

namespace {

// libpng reports a write error by jumping back to the setjmp here: the
// function changes no variable of its own after it, so nothing read after
// the jump can have been clobbered.
bool WritePngRows(png_structp png, png_infop info, FILE* f, const Picture& pic) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(pic.width), static_cast<png_uint_32>(pic.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < pic.height; ++y)
    png_write_row(png, &pic.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(pic.width) * 3]);
  png_write_end(png, nullptr);
  return true;
}

// libpng's own messages are not printed: the caller says what failed, in
// its words (a full disk is its write failing). An error ends the write by
// the jump WritePngRows set.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

bool WriteWindowPng(HWND window, const std::string& path) {
  Picture pic;
  if (!DrawWindow(window, &pic)) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool ok = png != nullptr && info != nullptr && WritePngRows(png, info, f, pic);
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) std::remove(path.c_str());
  return ok && closed;
}

}  // namespace tarnplat
