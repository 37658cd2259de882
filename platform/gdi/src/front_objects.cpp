// GDI objects of the front: pens, brushes, fonts and regions, the stock
// objects, and selecting and deleting them.
//
// A handle is the address of a GdiObject in the live set; a handle that is
// not there (deleted, or never made) is refused. Regions are kept as
// disjoint rectangles in bands, top to bottom and left to right in each
// band, which is also the order a driver enumerates a clip in.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <string>
#include <unordered_set>

#include "font_freetype.h"
#include "front_internal.h"

namespace tarn::gdi::front {

namespace {

// Makes drawing objects, keeps the set of live handles, and checks that a handle names an object
// of the wanted kind. The Create calls build a GdiObject on the side and pass it to InsertObject,
// which publishes it in g_objects; later calls look the handle up there before touching the
// object, and DeleteObject takes it out again. g_objectLock guards the set and is not recursive:
// FindObject and KindOf expect it held, while InsertObject must be entered without it. The region
// calls share CombineRects, which turns overlapping rectangles into the banded form.
std::mutex g_objectLock;
std::unordered_set<GdiObject*> g_objects;

// Most user style entries an extended pen takes (as GDI).
constexpr DWORD kMaxUserStyle = 16;

// Stock objects by GetStockObject's index; past them, the first bitmap of
// memory device contexts (no index reaches it).
constexpr int kStockBitmap = DEFAULT_GUI_FONT + 1;
// DEFAULT_GUI_FONT is 17, so the bitmap sits at 18 and the array holds 19 entries.
constexpr int kStockCount = kStockBitmap + 1;

// The default palette's 20 colours: the 16 VGA colours with four pale
// colours in the middle.
constexpr PALETTEENTRY kDefaultPalette[] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0}};

// Indexed directly by stock number, which leaves gaps such as ANSI_FIXED_FONT; made marks the
// slots that hold a real object.
struct Stock {
  GdiObject objects[kStockCount];
  bool made[kStockCount] = {};
};

// Built on first use, with concurrent first callers waiting for the one that builds. The build
// takes g_objectLock, so a first call made with that lock held would deadlock.
Stock& Stocks() {
  static Stock* stock = [] {
    auto* s = new Stock;  // never freed: stock objects outlive every device context
    auto brush = [&](int i, COLORREF c, bool hollow) {
      s->objects[i].kind = ObjectKind::kBrush;
      s->objects[i].colour = c;
      s->objects[i].hollow = hollow;
      s->made[i] = true;
    };
    // Sets PS_NULL and the hollow flag together, as CreatePen does, so the two agree on whether
    // the pen draws.
    auto pen = [&](int i, COLORREF c, bool hollow) {
      s->objects[i].kind = ObjectKind::kPen;
      s->objects[i].penStyle = hollow ? PS_NULL : PS_SOLID;
      s->objects[i].colour = c;
      s->objects[i].hollow = hollow;
      s->made[i] = true;
    };
    brush(WHITE_BRUSH, RGB(255, 255, 255), false);
    brush(LTGRAY_BRUSH, RGB(192, 192, 192), false);
    brush(GRAY_BRUSH, RGB(128, 128, 128), false);
    brush(DKGRAY_BRUSH, RGB(64, 64, 64), false);
    brush(BLACK_BRUSH, RGB(0, 0, 0), false);
    brush(NULL_BRUSH, 0, true);
    pen(WHITE_PEN, RGB(255, 255, 255), false);
    pen(BLACK_PEN, RGB(0, 0, 0), false);
    pen(NULL_PEN, 0, true);
    for (int i : {SYSTEM_FONT, DEVICE_DEFAULT_FONT, DEFAULT_GUI_FONT}) {
      s->objects[i].kind = ObjectKind::kFont;
      s->objects[i].logFont.lfWeight = FW_NORMAL;  // no face: the first installed font
      s->made[i] = true;
    }
    // The dialogs' font: the screen's face at the size windows draw text.
    LOGFONTW& gui = s->objects[DEFAULT_GUI_FONT].logFont;
    // A negative height asks for a character height in pixels, not a cell height.
    gui.lfHeight = -TARN_SCREEN_TEXT_PIXELS;
    // The extra character is the terminating zero. The copy checks no bounds, so the name and its
    // zero must fit in LF_FACESIZE characters.
    std::char_traits<WCHAR>::copy(gui.lfFaceName, TARN_SCREEN_FONT_FAMILY,
                                  std::char_traits<WCHAR>::length(TARN_SCREEN_FONT_FAMILY) + 1);
    s->objects[DEFAULT_PALETTE].kind = ObjectKind::kPalette;
    s->objects[DEFAULT_PALETTE].palette.assign(std::begin(kDefaultPalette), std::end(kDefaultPalette));
    s->made[DEFAULT_PALETTE] = true;
    GdiObject& bitmap = s->objects[kStockBitmap];
    bitmap.kind = ObjectKind::kBitmap;
    bitmap.pattern.format = BMF_1BPP;
    bitmap.pattern.width = bitmap.pattern.height = 1;
    bitmap.pattern.topDown = true;
    // Rows are padded to 4 bytes, so even a single one-bit pixel takes a 4-byte row.
    bitmap.pattern.stride = 4;
    bitmap.pattern.bits.assign(4, 0);
    // The bits are zero, so the pixel picks entry 0, black.
    bitmap.pattern.colours = {RGB(0, 0, 0), RGB(255, 255, 255)};
    s->made[kStockBitmap] = true;
    // The lock is needed just for publishing: the slots are filled before another thread can find
    // them in the set.
    std::lock_guard<std::mutex> lock(g_objectLock);
    for (int i = 0; i < kStockCount; ++i) {
      s->objects[i].stock = true;
      // Unmade slots stay out of the set, so FindObject refuses their addresses.
      if (s->made[i]) g_objects.insert(&s->objects[i]);
    }
    return s;
  }();
  return *stock;
}

HGDIOBJ Insert(GdiObject* object) { return InsertObject(object); }

}  // namespace

// Takes ownership of the object. A null argument counts as a failed allocation, which lets the
// Create calls pass on the result of a nothrow new without a separate error path. When the set
// cannot grow, the object is deleted here, so the caller must not touch its pointer after a null
// return.
HGDIOBJ InsertObject(GdiObject* object) {
  if (object == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Must come before the lock below, because the first call locks the same mutex itself.
  Stocks();
  std::lock_guard<std::mutex> lock(g_objectLock);
  try {
    g_objects.insert(object);
  } catch (const std::bad_alloc&) {
    delete object;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return object;
}

namespace {

// Puts the corners in order: (10, 20) and (0, 5) become {0, 5, 10, 20}.
RECTL Normalised(LONG x1, LONG y1, LONG x2, LONG y2) {
  return RECTL{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// Right and bottom edges are exclusive, so equal edges already mean no area.
bool Empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

// Decides whether a cell belongs to the result, given whether it lies in the first operand (a) and
// in the second (b).
bool Apply(int mode, bool a, bool b) {
  switch (mode) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    case RGN_DIFF: return a && !b;
    default: return a;  // RGN_COPY
  }
}

// True when one of the rectangles covers the cell [x0, x1) x [y0, y1).
bool Covers(const std::vector<RECTL>& rects, LONG x0, LONG x1, LONG y0, LONG y1) {
  // Looking for one rectangle that covers the whole cell is enough because CombineRects cuts along
  // the rectangles' edges, so none covers a cell partly. An empty rectangle can never match, as x0
  // < x1 and y0 < y1.
  for (const RECTL& r : rects)
    if (r.top <= y0 && r.bottom >= y1 && r.left <= x0 && r.right >= x1) return true;
  return false;
}

}  // namespace

// Lets other code hold the lock across a look-up and its use of the object found.
std::mutex& ObjectLock() { return g_objectLock; }

// The caller holds the lock. The address is looked up before it is read through, so a stale handle
// is not dereferenced. Unlike FindObject, a miss leaves the last error alone.
bool KindOf(HGDIOBJ handle, ObjectKind* kind) {
  auto* object = static_cast<GdiObject*>(handle);
  if (handle == nullptr || !g_objects.count(object)) return false;
  *kind = object->kind;
  return true;
}

// The caller holds the lock, and the pointer is good just as long as it does, since DeleteObject
// on another thread may free the object afterwards. A live handle of another kind is refused like
// a dead one.
GdiObject* FindObject(HGDIOBJ handle, ObjectKind kind) {
  auto* object = static_cast<GdiObject*>(handle);
  if (handle != nullptr && g_objects.count(object) && object->kind == kind) return object;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

HGDIOBJ StockPen() { return &Stocks().objects[BLACK_PEN]; }
HGDIOBJ StockBrush() { return &Stocks().objects[WHITE_BRUSH]; }
HGDIOBJ StockFont() { return &Stocks().objects[SYSTEM_FONT]; }
HGDIOBJ StockBitmap() { return &Stocks().objects[kStockBitmap]; }
HGDIOBJ StockPalette() { return &Stocks().objects[DEFAULT_PALETTE]; }

// Cuts the plane into bands at the distinct tops and bottoms, cuts each band into cells at the
// left and right edges found in it, and keeps the cells Apply accepts. For RGN_OR of {0,0,10,10}
// and {5,5,15,15} the cuts are at y 0, 5, 10 and 15, and the result is {0,0,10,5}, {0,5,15,10},
// {5,10,15,15}. Inputs may overlap and come in any order.
std::vector<RECTL> CombineRects(const std::vector<RECTL>& a, const std::vector<RECTL>& b, int mode) {
  std::vector<RECTL> in;
  // Empty rectangles cover nothing; their edges would just add useless cuts.
  for (const auto* set : {&a, &b})
    for (const RECTL& r : *set)
      if (!Empty(r)) in.push_back(r);
  std::vector<LONG> ys;
  for (const RECTL& r : in) {
    ys.push_back(r.top);
    ys.push_back(r.bottom);
  }
  std::sort(ys.begin(), ys.end());
  // Without removing duplicates, shared edges would give bands of zero height.
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::vector<RECTL> out;
  std::vector<std::pair<LONG, LONG>> previous;  // the spans of the band above, when it touches
  std::size_t previousAt = 0;                   // where its rectangles start in `out`
  LONG previousBottom = std::numeric_limits<LONG>::min();
  // Written as i + 1 < size because size() - 1 would wrap round when there are no rectangles.
  for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
    const LONG y0 = ys[i], y1 = ys[i + 1];
    std::vector<LONG> xs;
    for (const RECTL& r : in) {
      // Every top and bottom is a cut, so a rectangle spans this band fully or misses it.
      if (r.top <= y0 && r.bottom >= y1) {
        xs.push_back(r.left);
        xs.push_back(r.right);
      }
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::vector<std::pair<LONG, LONG>> spans;
    for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
      const LONG x0 = xs[k], x1 = xs[k + 1];
      if (!Apply(mode, Covers(a, x0, x1, y0, y1), Covers(b, x0, x1, y0, y1))) continue;
      // Joins touching cells: in the band from 5 to 10 of the example, [0,5), [5,10) and [10,15)
      // become the single span [0,15).
      if (!spans.empty() && spans.back().second == x0) spans.back().second = x1;
      else spans.emplace_back(x0, x1);
    }
    // Skipping leaves previousBottom behind, so a band below a gap cannot match y0 and starts new
    // rectangles.
    if (spans.empty()) continue;
    // Stacked {0,0,10,5} and {0,5,10,10} thus come out as one {0,0,10,10}, and RegionKind can call
    // the result simple.
    if (previousBottom == y0 && spans == previous) {  // the band above grows down
      for (std::size_t k = previousAt; k < out.size(); ++k) out[k].bottom = y1;
    } else {
      // Remembers where this band starts, so that growing it later leaves the bands above
      // untouched.
      previousAt = out.size();
      for (const auto& [x0, x1] : spans) out.push_back(RECTL{x0, y0, x1, y1});
      previous = spans;
    }
    previousBottom = y1;
  }
  return out;
}

// Counting suffices because CombineRects merges cells and bands, so a plain rectangle ends up as
// one entry.
int RegionKind(const std::vector<RECTL>& rects) {
  return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace tarn::gdi::front

using namespace tarn::gdi::front;

namespace tarn::gdi::front::local {

// A width of 5 with PS_DASH gives a solid geometric pen 5 wide; a width of 1, 0 or less gives a
// cosmetic pen of width 1 that keeps its dash style.
HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
  if (iStyle < PS_SOLID || iStyle > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* pen = new (std::nothrow) GdiObject(ObjectKind::kPen);
  if (pen == nullptr) return Insert(nullptr);
  const DWORD width = static_cast<DWORD>(std::max(cWidth, 0));
  // Wide pens are geometric with round ends and joins, and always solid.
  if (width > 1) {
    pen->penStyle = PS_GEOMETRIC | PS_ENDCAP_ROUND | PS_JOIN_ROUND |
                    (iStyle == PS_NULL ? PS_NULL : PS_SOLID);
    pen->penWidth = width;
  } else {
    // A thin pen has no width to keep inside a frame, so PS_INSIDEFRAME is stored as PS_SOLID.
    pen->penStyle = PS_COSMETIC | (iStyle == PS_INSIDEFRAME ? PS_SOLID : static_cast<DWORD>(iStyle));
    pen->penWidth = 1;
  }
  pen->colour = color;
  pen->hollow = iStyle == PS_NULL;
  return Insert(pen);
}

// Unlike CreatePen, this refuses combinations it does not take instead of adjusting them, and
// stores the style bits as given.
HPEN WINAPI ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle, const DWORD* pstyle) {
  const DWORD type = iPenStyle & PS_TYPE_MASK;
  const DWORD style = iPenStyle & PS_STYLE_MASK;
  const bool user = style == PS_USERSTYLE;
  // A style array is required for PS_USERSTYLE, with 1 to 16 entries, and its count must be 0
  // otherwise. Cosmetic pens need width 1 and a solid brush; PS_ALTERNATE is for cosmetic pens
  // alone. A geometric pen may also take a null brush, which makes it hollow. The null test comes
  // first because later terms read plbrush.
  const bool valid = plbrush != nullptr && (type == PS_COSMETIC || type == PS_GEOMETRIC) && style <= PS_ALTERNATE &&
                     (user ? cStyle != 0 && cStyle <= kMaxUserStyle && pstyle != nullptr : cStyle == 0) &&
                     (type == PS_GEOMETRIC || (cWidth == 1 && plbrush->lbStyle == BS_SOLID)) &&
                     (type == PS_COSMETIC || style != PS_ALTERNATE) &&
                     (plbrush->lbStyle == BS_SOLID || plbrush->lbStyle == BS_NULL);
  if (!valid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* pen = new (std::nothrow) GdiObject(ObjectKind::kPen);
  if (pen == nullptr) return Insert(nullptr);
  pen->penStyle = iPenStyle;
  pen->penWidth = type == PS_GEOMETRIC ? cWidth : 1;
  pen->colour = plbrush->lbColor;
  pen->hollow = style == PS_NULL || plbrush->lbStyle == BS_NULL;
  // Copied, so the caller's array need not outlive the call.
  if (user) pen->userStyle.assign(pstyle, pstyle + cStyle);
  return Insert(pen);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  auto* brush = new (std::nothrow) GdiObject(ObjectKind::kBrush);
  if (brush != nullptr) brush->colour = color;
  return Insert(brush);
}

HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color) {
  if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* brush = new (std::nothrow) GdiObject(ObjectKind::kBrush);
  if (brush != nullptr) {
    brush->colour = color;
    brush->hatch = iHatch;
  }
  return Insert(brush);
}

// Creates a bitmap whose pixel memory the caller can write directly. File-mapping sections and
// offsets are refused, and the output pointer is cleared first so that a refused request leaves it
// null.
HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                                DWORD offset) {
  GdiObject::Pattern pixels;
  if (ppvBits != nullptr) *ppvBits = nullptr;
  std::vector<BYTE> withColours;
  if (pbmi != nullptr) pbmi = DibWithColours(hdc, pbmi, usage, &withColours);
  if (pbmi == nullptr || hSection != nullptr || offset != 0 || !ReadDib(pbmi, kZeroRows, &pixels)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* bitmap = new (std::nothrow) GdiObject(ObjectKind::kBitmap);
  if (bitmap == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  bitmap->pattern = std::move(pixels);
  bitmap->dibSection = true;
  // Taken after the move, from the object that now owns the bytes. The caller keeps this address,
  // so the vector must not be resized while the bitmap lives; deleting the bitmap frees the
  // memory.
  if (ppvBits != nullptr) *ppvBits = bitmap->pattern.bits.data();
  return Insert(bitmap);
}

// The brush gets its own copy of the pixels, so later changes to the bitmap, or its deletion, do
// not reach it.
HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm) {
  GdiObject::Pattern pattern;
  {
    // This scope ends before Insert, which takes the same lock and would otherwise deadlock.
    std::lock_guard<std::mutex> lock(g_objectLock);
    GdiObject* bitmap = FindObject(hbm, ObjectKind::kBitmap);
    if (bitmap == nullptr) return nullptr;
    try {
      pattern = bitmap->pattern;
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  auto* brush = new (std::nothrow) GdiObject(ObjectKind::kBrush);
  if (brush != nullptr) {
    // Read before the pattern is moved on the next line. One-bit bitmaps are marked so, while
    // CreateDIBPatternBrushPt leaves the mark unset.
    brush->monoPattern = pattern.format == BMF_1BPP;
    brush->pattern = std::move(pattern);
  }
  return Insert(brush);
}

// Accepts just DIB_RGB_COLORS, where the colour table holds real colours and not indexes into a
// palette.
HBRUSH WINAPI CreateDIBPatternBrushPt(const void* lpPackedDIB, UINT iUsage) {
  GdiObject::Pattern pattern;
  if (lpPackedDIB == nullptr || iUsage != DIB_RGB_COLORS || !ReadPackedDib(lpPackedDIB, &pattern)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* brush = new (std::nothrow) GdiObject(ObjectKind::kBrush);
  if (brush != nullptr) brush->pattern = std::move(pattern);
  return Insert(brush);
}

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf) {
  if (lplf == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* font = new (std::nothrow) GdiObject(ObjectKind::kFont);
  if (font != nullptr) {
    font->logFont = *lplf;
    // Forces a terminator: a name filling all 32 characters without a zero loses its last one, and
    // later readers cannot run past the array.
    font->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
  }
  return Insert(font);
}

HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal) {
  if (plpal == nullptr || plpal->palVersion != kLogPaletteVersion || plpal->palNumEntries == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* palette = new (std::nothrow) GdiObject(ObjectKind::kPalette);
  // LOGPALETTE declares one entry, but the caller must supply palNumEntries of them in a row.
  if (palette != nullptr) palette->palette.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
  return Insert(palette);
}

// The range is clipped to the palette: with 20 entries, a start of 18 and a request for 5, 2 are
// copied. The start is checked first, so the unsigned subtraction cannot wrap.
UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries) {
  std::lock_guard<std::mutex> lock(g_objectLock);
  GdiObject* palette = FindObject(hpal, ObjectKind::kPalette);
  if (palette == nullptr) return 0;
  const auto count = static_cast<UINT>(palette->palette.size());
  if (pPalEntries == nullptr) return count;  // the caller asks how many there are
  if (iStart >= count) return 0;
  const UINT n = std::min(cEntries, count - iStart);
  std::copy_n(palette->palette.begin() + iStart, n, pPalEntries);
  return n;
}

// Corners may come in any order. A rectangle without area still gives a valid handle, to a region
// with no rectangles.
HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2) {
  auto* region = new (std::nothrow) GdiObject(ObjectKind::kRegion);
  if (region == nullptr) return Insert(nullptr);
  RECTL r = Normalised(x1, y1, x2, y2);
  try {
    if (!Empty(r)) region->rects.push_back(r);
  } catch (const std::bad_alloc&) {
    delete region;
    return Insert(nullptr);
  }
  return Insert(region);
}

HRGN WINAPI ExtCreateRegion(const XFORM* lpx, DWORD nCount, const RGNDATA* lpData) {
  // Tests run from the outside in: the buffer must hold the header before its fields are read, and
  // dwSize must not exceed nCount before it is subtracted. With nCount 64 and dwSize 32, (64 - 32)
  // / 16 allows at most 2 rectangles. Transforms are refused.
  if (lpx != nullptr || lpData == nullptr || nCount < sizeof(RGNDATAHEADER) ||
      lpData->rdh.dwSize < sizeof(RGNDATAHEADER) || lpData->rdh.iType != RDH_RECTANGLES || lpData->rdh.dwSize > nCount ||
      lpData->rdh.nCount > (nCount - lpData->rdh.dwSize) / sizeof(RECT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* region = new (std::nothrow) GdiObject(ObjectKind::kRegion);
  if (region == nullptr) return Insert(nullptr);
  try {
    const auto* rects = reinterpret_cast<const std::uint8_t*>(lpData) + lpData->rdh.dwSize;
    std::vector<RECTL> in;
    for (DWORD i = 0; i < lpData->rdh.nCount; ++i) {
      RECT r;
      // Copied out because dwSize is the caller's, so the rectangles after it may not be aligned.
      std::memcpy(&r, rects + i * sizeof(RECT), sizeof r);
      in.push_back(Normalised(r.left, r.top, r.right, r.bottom));
    }
    // Combining with an empty set brings caller rectangles, overlapping or unsorted, into the
    // banded form.
    region->rects = CombineRects(in, {}, RGN_OR);
  } catch (const std::bad_alloc&) {
    delete region;
    return Insert(nullptr);
  }
  return Insert(region);
}

int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) {
  if (iMode < RGN_AND || iMode > RGN_COPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return RGN_ERROR;
  }
  std::lock_guard<std::mutex> lock(g_objectLock);
  GdiObject* dst = FindObject(hrgnDst, ObjectKind::kRegion);
  GdiObject* a = FindObject(hrgnSrc1, ObjectKind::kRegion);
  // RGN_COPY ignores the second source, so that handle may be null; reusing a keeps the check
  // below simple.
  GdiObject* b = iMode == RGN_COPY ? a : FindObject(hrgnSrc2, ObjectKind::kRegion);
  if (!dst || !a || !b) return RGN_ERROR;
  try {
    // The destination may also be a source: the combination is built in a new vector before it
    // replaces the old one.
    dst->rects = iMode == RGN_COPY ? a->rects : CombineRects(a->rects, b->rects, iMode);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return RGN_ERROR;
  }
  return RegionKind(dst->rects);
}

DWORD WINAPI GetRegionData(HRGN hrgn, DWORD nCount, RGNDATA* lpRgnData) {
  std::lock_guard<std::mutex> lock(g_objectLock);
  GdiObject* region = FindObject(hrgn, ObjectKind::kRegion);
  if (region == nullptr) return 0;
  // The header takes 32 bytes and a rectangle 16, so a region of 3 needs 80. A null buffer just
  // asks for this size.
  const DWORD needed = static_cast<DWORD>(sizeof(RGNDATAHEADER) + region->rects.size() * sizeof(RECT));
  if (lpRgnData == nullptr) return needed;
  if (nCount < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  RGNDATAHEADER& h = lpRgnData->rdh;
  h = RGNDATAHEADER{sizeof(RGNDATAHEADER), RDH_RECTANGLES, static_cast<DWORD>(region->rects.size()),
                    static_cast<DWORD>(region->rects.size() * sizeof(RECT)), RECT{0, 0, 0, 0}};
  auto* out = reinterpret_cast<std::uint8_t*>(lpRgnData) + sizeof(RGNDATAHEADER);
  for (std::size_t i = 0; i < region->rects.size(); ++i) {
    const RECTL& r = region->rects[i];
    RECT c{r.left, r.top, r.right, r.bottom};
    std::memcpy(out + i * sizeof(RECT), &c, sizeof c);
    // Starts the bounds from the first rectangle; starting from the zero rectangle would stretch
    // them to the origin for a region at (100, 100). An empty region keeps zero bounds.
    if (i == 0) h.rcBound = c;
    h.rcBound.left = std::min(h.rcBound.left, c.left);
    h.rcBound.top = std::min(h.rcBound.top, c.top);
    h.rcBound.right = std::max(h.rcBound.right, c.right);
    h.rcBound.bottom = std::max(h.rcBound.bottom, c.bottom);
  }
  return needed;
}

// The upper limit keeps the internal bitmap slot out of reach, and gaps in the table give null.
HGDIOBJ WINAPI GetStockObject(int i) {
  if (i < 0 || i > DEFAULT_GUI_FONT || !Stocks().made[i]) return nullptr;
  return &Stocks().objects[i];
}

// For a printer context, a pen, brush or font replaces the handle in its slot and the old handle
// is returned, so that the caller can put it back. The context stores the handle, not a copy.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
  if (IsMemoryDc(hdc)) return SelectIntoMemoryDc(hdc, h);
  DeviceContext* dc = FindDc(hdc);
  if (dc == nullptr) return nullptr;
  ObjectKind kind;
  {
    // Held just to check the handle and read its kind; it is released before SelectClipRgn is
    // called.
    std::lock_guard<std::mutex> lock(g_objectLock);
    auto* object = static_cast<GdiObject*>(h);
    if (h == nullptr || !g_objects.count(object)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    kind = object->kind;
  }
  HGDIOBJ* slot = nullptr;
  switch (kind) {
    case ObjectKind::kPen: slot = &dc->draw.pen; break;
    case ObjectKind::kBrush: slot = &dc->draw.brush; break;
    case ObjectKind::kFont: slot = &dc->draw.font; break;
    case ObjectKind::kRegion:
      // A region becomes (a copy of it) the clip; the answer is its kind.
      return reinterpret_cast<HGDIOBJ>(static_cast<INT_PTR>(SelectClipRgn(hdc, h)));
    case ObjectKind::kBitmap:
      SetLastError(ERROR_INVALID_PARAMETER);  // a printer draws no bitmap into itself
      return nullptr;
    case ObjectKind::kPalette:
      SetLastError(ERROR_INVALID_PARAMETER);  // palettes are not selected as objects
      return nullptr;
  }
  HGDIOBJ previous = *slot;
  *slot = h;
  return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ ho) {
  // Declared outside the locked scope, so the object is destroyed after the lock is released.
  std::unique_ptr<GdiObject> doomed;
  {
    std::lock_guard<std::mutex> lock(g_objectLock);
    auto* object = static_cast<GdiObject*>(ho);
    if (ho == nullptr || !g_objects.count(object)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (object->stock) return TRUE;  // stock objects stay
    // Both checks run with g_objectLock held, so they must not take it themselves. Refusing a
    // selected object keeps contexts from holding a dead handle.
    if (IsSelected(ho) || IsSelectedInMemoryDc(ho)) {
      SetLastError(ERROR_BUSY);
      return FALSE;
    }
    g_objects.erase(object);
    doomed.reset(object);
  }
  return TRUE;
}

}  // namespace tarn::gdi::front::local
