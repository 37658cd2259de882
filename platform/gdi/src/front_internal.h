// The GDI front's device contexts and GDI objects, shared by its files
// (front.cpp: device contexts and documents; front_objects.cpp: pens,
// brushes, fonts, regions; front_draw.cpp: lines, shapes, paths, clips;
// front_text.cpp: text). Not for callers.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tarnplat/windows.h"
#include "tarnplat/winddiui.h"
#include "tarnplat/wingdi.h"
#include "front_table.h"

namespace tarn::gdi {
class FreeTypeFace;
}

namespace tarn::gdi::front {

struct LoadedDriver {
  HMODULE module = nullptr;
  ULONG deviceContexts = 0;
  PFN table[INDEX_LAST + 1] = {};  // by DRVFN index; null where the driver has none
};

// One enabled PDEV of a device context, with what the driver told about it.
// Kept at one address while it lives: its SURFOBJ is what the driver is
// handed for the surface.
struct Pdev {
  HDEV hdev = nullptr;
  DHPDEV dhpdev = nullptr;
  HSURF surface = nullptr;
  GDIINFO gdiInfo{};
  DEVINFO devInfo{};
  SURFOBJ surfaceObject{};
};

// --- GDI objects -------------------------------------------------------------------------
enum class ObjectKind : std::uint32_t { kPen = 1, kBrush, kFont, kRegion, kBitmap, kPalette };

struct GdiObject {
  GdiObject() = default;
  explicit GdiObject(ObjectKind k) : kind(k) {}
  ObjectKind kind = ObjectKind::kPen;
  bool stock = false;
  // Pens: the ExtCreatePen style (type, style, end cap, join), the width
  // (logical units; 1 for cosmetic pens), the colour and a user style.
  DWORD penStyle = 0;
  DWORD penWidth = 1;
  COLORREF colour = 0;  // pens and solid brushes
  std::vector<DWORD> userStyle;
  bool hollow = false;  // a null brush or pen
  // Fonts: the request, and the face it was matched to (opened once).
  LOGFONTW logFont{};
  std::shared_ptr<FreeTypeFace> face;
  bool faceLooked = false;
  FLONG simulations = 0;
  // Regions: disjoint rectangles in bands (device pixels).
  std::vector<RECTL> rects;
  // Hatch brushes: the style (HS_*), drawn in `colour` on the device
  // context's background colour; -1 for others.
  int hatch = -1;
  // Pattern brushes and DIB sections (kBitmap): the DIB's pixels (rows of `pattern.stride` bytes in the
  // DIB's order), colours (COLORREF) or masks.
  struct Pattern {
    ULONG format = 0;  // BMF_*; 0: no pattern
    LONG width = 0, height = 0;
    bool topDown = false;
    LONG stride = 0;
    std::vector<BYTE> bits;
    // Instead of `bits`: the caller's rows, read in place for the length of
    // one call (a printer blit hands them to the driver without a copy).
    const BYTE* borrowed = nullptr;
    std::vector<COLORREF> colours;
    bool masked = false;  // 16 and 32 bits: masks[] (red, green, blue) apply
    FLONG masks[3] = {};
  } pattern;
  // Logical palettes: their entries.
  std::vector<PALETTEENTRY> palette;
  // Bitmaps: a DIB section (CreateDIBSection) rather than a device-dependent
  // bitmap. Brushes: a pattern of a monochrome bitmap, drawn in the device
  // context's text (0 bits) and background (1 bits) colours.
  bool dibSection = false;
  bool monoPattern = false;
};

// Pixels larger than this (a pattern, a bitmap) are refused rather than
// copied or made.
inline constexpr std::uint64_t kMaxPixelBytes = 64u << 20;

// The live object of a handle of the given kind; null (ERROR_INVALID_HANDLE)
// for anything else. Call with ObjectLock held.
GdiObject* FindObject(HGDIOBJ handle, ObjectKind kind);
// The kind of a live object; false (no error set) for anything else. Call
// with ObjectLock held.
bool KindOf(HGDIOBJ handle, ObjectKind* kind);
std::mutex& ObjectLock();
// The stock objects a new device context starts with.
HGDIOBJ StockPen();
HGDIOBJ StockBrush();
HGDIOBJ StockFont();
// ... and a memory device context's first bitmap (1 x 1, monochrome) and
// palette (DEFAULT_PALETTE).
HGDIOBJ StockBitmap();
HGDIOBJ StockPalette();
// Makes a new object live (or, with `stock`, a stock one that is never
// deleted) and answers its handle; null (ERROR_NOT_ENOUGH_MEMORY, the
// object freed) on failure or for a null object.
HGDIOBJ InsertObject(GdiObject* object);

// Region arithmetic on band-sorted disjoint rectangles.
std::vector<RECTL> CombineRects(const std::vector<RECTL>& a, const std::vector<RECTL>& b, int mode);
int RegionKind(const std::vector<RECTL>& rects);

// --- device contexts ---------------------------------------------------------------------
// One figure of a path: its points (device, 28.4); kinds[i] tells how
// point i is reached (the first is where the figure starts).
enum class PointKind : BYTE { kStart, kLine, kBezier };
struct Figure {
  std::vector<POINTFIX> points;
  std::vector<PointKind> kinds;
  bool closed = false;
};

struct DrawState {
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ font = nullptr;
  int rop2 = R2_COPYPEN;
  int polyFillMode = ALTERNATE;
  int graphicsMode = GM_COMPATIBLE;
  XFORM world{1, 0, 0, 1, 0, 0};
  FLOAT miterLimit = 10.0f;
  POINT position{0, 0};  // the current position, logical
  COLORREF textColour = RGB(0, 0, 0);
  COLORREF backColour = RGB(255, 255, 255);
  int backMode = OPAQUE;
  UINT textAlign = TA_LEFT | TA_TOP;
  bool clipped = false;     // a clip region is selected
  std::vector<RECTL> clip;  // ... its rectangles (device)
  bool inPath = false;      // between BeginPath and EndPath
  bool pathDone = false;    // EndPath closed a path that is not drawn yet
  std::vector<Figure> path;
  bool figureOpen = false;  // the last figure takes more points
  POINT figureEnd{0, 0};    // ... where it ends (logical): lines from elsewhere start a figure
  // Memory device contexts: where logical (0, 0) lies (SetViewportOrgEx);
  // printers offer only (0, 0).
  POINT viewportOrigin{0, 0};
};

struct DeviceContext {
  LoadedDriver* driver = nullptr;
  HANDLE printer = nullptr;
  std::u16string printerName;
  std::unique_ptr<Pdev> pdev;
  bool inDocument = false;
  bool inPage = false;
  DWORD jobId = 0;
  std::u16string documentName;
  DrawState draw;
  // The printer's plug-in (its configuration file) and its document-event
  // entry; null when it has none.
  HMODULE plugin = nullptr;
  PFN_DrvDocumentEvent documentEvent = nullptr;
  bool inEvent = false;  // the plug-in's own calls on the DC raise no events
};

void RecordCall(ULONG index);

template <class F>
F EntryAs(PFN p) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(p));
}

inline bool Has(const DeviceContext& dc, ULONG index) { return dc.driver->table[index] != nullptr; }

// Calls the table's entry `index` (which must be there) and records it.
template <class F, class... Args>
auto Call(const DeviceContext& dc, ULONG index, Args... args) {
  RecordCall(index);
  return EntryAs<F>(dc.driver->table[index])(args...);
}

// The device context of a handle; null with ERROR_INVALID_HANDLE.
DeviceContext* FindDc(HDC hdc);
// Forgets the saved states of a device context that is being deleted, so
// that a later one at the same address starts without any.
void ForgetSavedStates(const void* dc);
// True while the device context at `dc` has saved states (for tests).
bool HasSavedStates(const void* dc);
// True when any device context has the object selected.
bool IsSelected(HGDIOBJ object);
// The SURFOBJ of the PDEV's device surface, as the engine describes it.
SURFOBJ* SurfaceObject(Pdev& pdev);

// --- what the drawing calls share ------------------------------------------------------------
// Engine objects freed when they go out of scope.
struct ObjectDeleter {
  void operator()(PATHOBJ* p) const { EngDeletePath(p); }
  void operator()(CLIPOBJ* p) const { tarn_DeleteClip(p); }
  void operator()(XFORMOBJ* p) const { tarn_DeleteXform(p); }
  void operator()(BRUSHOBJ* p) const { tarn_DeleteBrush(p); }
  void operator()(STROBJ* p) const { tarn_DeleteString(p); }
};
template <class T>
using Owned = std::unique_ptr<T, ObjectDeleter>;

// The device context of a drawing call that reaches the driver through
// `index`: in a page, and with the entry and its surface hook `hook`
// there; else null with the last error set.
DeviceContext* DrawingDc(HDC hdc, ULONG index, FLONG hook);
bool CanDraw(DeviceContext& dc, ULONG index, FLONG hook);
// The device's colour for an RGB colour (by the PDEV's default palette).
ULONG DeviceColour(const DeviceContext& dc, COLORREF colour);
// The world transform as the engine hands it, and a logical point on the
// device (pixels, and 28.4).
XFORML WorldXform(const DrawState& state);
void ToDevice(const DrawState& state, double x, double y, double* dx, double* dy);
POINTFIX ToFix(const DrawState& state, double x, double y);
// The clip of a drawing call: the device context's clip region on the
// page, further limited to `within` when given (device pixels). Null with
// *nothing set when no part of `bounds` (device pixels, may be null) can be
// seen; null without *nothing when out of memory.
Owned<CLIPOBJ> MakeClip(DeviceContext& dc, const RECTL* within, const RECTL* bounds, bool* nothing);
// Reads a packed DIB (header, colours, rows) into a pattern; false for a
// header it cannot read or without memory.
bool ReadPackedDib(const void* dib, GdiObject::Pattern* pattern);
// The same with the rows apart from the header and colours (`rows` null:
// after them; kZeroRows: zero-filled). With `borrow` the caller's rows are
// not copied: the pattern reads them in place (`borrowed`) and must not
// outlive the call that gave them.
inline const void* const kZeroRows = &kZeroRows;
bool ReadDib(const void* info, const void* rows, GdiObject::Pattern* pattern, bool borrow = false);
// Memory device contexts (CreateCompatibleDC, and the screen's of GetDC)
// draw into their selected bitmap (front_memory.cpp); they are not printer
// device contexts (FindDc refuses them).
bool IsMemoryDc(HDC hdc);
HGDIOBJ SelectIntoMemoryDc(HDC hdc, HGDIOBJ object);
bool DeleteMemoryDc(HDC hdc);
bool IsSelectedInMemoryDc(HGDIOBJ object);
// The drawing state of a memory device context; null (no error set) for
// anything else.
DrawState* MemoryState(HDC hdc);
// The drawing state of a printer or memory device context; null with
// ERROR_INVALID_HANDLE.
DrawState* StateOf(HDC hdc);
// A copy of the pixels of the bitmap selected into a memory device context
// (rows top first in `*rect`'s terms); false (ERROR_INVALID_HANDLE) for
// anything else, or without memory.
bool CopyMemoryDcPixels(HDC hdc, GdiObject::Pattern* pixels);
// The drawing calls of front_blit.cpp on a memory device context.
int MemoryStretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                        int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
BOOL MemoryStretchBlt(HDC hdc, int x, int y, int w, int h, HDC source, int xSrc, int ySrc, int wSrc, int hSrc,
                      DWORD rop);
BOOL MemoryPatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
int MemorySetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan,
                            UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
// A DIB's pixels from a header and `lines` rows (the rest of a taller DIB
// is not there): rows top first in the buffer's order, and whether the DIB
// counts its scan lines from the bottom. False (ERROR_INVALID_PARAMETER)
// for a header it cannot read.
bool ReadRows(HDC hdc, const BITMAPINFO* info, UINT usage, const void* rows, LONG lines, GdiObject::Pattern* out,
              bool* bottomUp);
BOOL MemoryTransparentBlt(HDC hdc, int x, int y, int w, int h, HDC source, int xSrc, int ySrc, int wSrc, int hSrc,
                          UINT transparent);
int MemoryDeviceCaps(HDC hdc, int index);
// Text on a memory device context, laid out by the front (device pixels):
// the glyphs' 1-bit images (rows padded to bytes; set bits take the text
// colour), the background to fill first, underline and strike-out bars, the
// caller's clip rectangle, and the whole text's box, which a mirrored
// layout moves to the other side without mirroring the glyphs.
struct MemoryGlyph {
  POINTL at{0, 0};  // the image's top left corner
  SIZEL size{0, 0};
  std::vector<BYTE> rows;
};
struct MemoryText {
  std::vector<MemoryGlyph> glyphs;
  bool opaque = false;
  RECTL opaqueRect{};
  std::vector<RECTL> bars;
  bool clipped = false;
  RECTL clip{};
  RECTL extent{};
  COLORREF textColour = 0;
  COLORREF backColour = 0;
};
BOOL MemoryTextOut(HDC hdc, const MemoryText& text);
// Lines and shapes on a memory device context with its pen and brush
// (the binary raster operation of SetROP2); logical units.
BOOL MemoryPolyline(HDC hdc, const POINT* points, int count);
BOOL MemoryRectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL MemoryEllipse(HDC hdc, int left, int top, int right, int bottom);
// Wide pens (geometric, wider than a pixel: their ends and joins) and
// dashed ones draw the general way: filled polygons (the device context's
// fill mode) and Bézier curves, flattened to lines.
BOOL MemoryPolyPolygon(HDC hdc, const POINT* points, const INT* counts, int figures);
// `fromPosition`: PolyBezierTo (the current position starts the curves and
// moves to their end), else PolyBezier.
BOOL MemoryPolyBezier(HDC hdc, const POINT* points, DWORD count, bool fromPosition);
// Clipping of a memory device context: a region (device pixels of the
// device context, its view's origin applied) combined by `mode`, or a
// logical rectangle intersected.
int MemorySelectClip(HDC hdc, const std::vector<RECTL>* rects, int mode);
int MemoryIntersectClip(HDC hdc, int left, int top, int right, int bottom);
// A DIB header with DIB_PAL_COLORS indexes (WORDs into the device context's
// palette) rewritten as one with RGBQUAD colours, in `out`; the header as
// given for DIB_RGB_COLORS. Null (ERROR_INVALID_PARAMETER) for another
// usage or a header too short to read.
const BITMAPINFO* DibWithColours(HDC hdc, const BITMAPINFO* info, UINT usage, std::vector<BYTE>* out);
// The engine bitmap of a DIB's pixels and the translation of its colours to
// the device's; false (and whatever was made left in the outputs for the
// caller to free) on failure.
bool MakeDibObjects(const DeviceContext& dc, const GdiObject::Pattern& dib, HBITMAP* bitmap, XLATEOBJ** xlate);
// The engine's brush object of a GDI brush: a solid colour, or a hatch or
// pattern that the driver realises (DrvRealizeBrush) when it first asks for
// it. The maker keeps what the realisation is made from; it must outlive
// the brush object.
class BrushMaker {
 public:
  BrushMaker(DeviceContext& dc, const GdiObject& brush) : dc_(dc), brush_(brush) {}
  ~BrushMaker();
  BrushMaker(const BrushMaker&) = delete;
  BrushMaker& operator=(const BrushMaker&) = delete;
  // Null without memory.
  Owned<BRUSHOBJ> Make();

 private:
  static BOOL Realize(void* context, BRUSHOBJ* brush);
  BOOL Realize(BRUSHOBJ* brush);
  DeviceContext& dc_;
  GdiObject brush_;
  HBITMAP bitmap_ = nullptr;
  XLATEOBJ* xlate_ = nullptr;
};
// The four Bézier arcs of an ellipse put their control points this far
// (times the radius) from the ends.
inline constexpr double kEllipseKappa = 0.5522847498307936;
// The dashes and gaps of a pen style (PS_DASH ... PS_DASHDOTDOT) in style
// units, on first; none for other styles.
struct PenStyleTable {
  const LONG* elements;
  ULONG count;
};
PenStyleTable PenStyleOf(DWORD style);
// The nearest LONG (halves up), saturated; 0 for NaN.
LONG Round(double v);
// The MIX of a binary raster operation (foreground and background alike).
MIX MixOf(int rop2);
// The MIX and ROP4 of a fill with `brush`: under SetBkMode(TRANSPARENT) a
// hatch leaves what is under the gaps between its lines (background mix
// R2_NOP, the ROP4's high byte the ROP3 that keeps the destination); every
// other brush, and any brush in OPAQUE mode, paints its background alike.
MIX FillMixOf(const DrawState& state, const GdiObject& brush);
ROP4 FillRop4Of(const DrawState& state, const GdiObject& brush, BYTE rop3);

}  // namespace tarn::gdi::front
