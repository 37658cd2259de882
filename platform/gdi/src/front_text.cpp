// Text of the GDI front: ExtTextOutW through the driver's DrvTextOut, with
// the font realised from the installed fonts (read with FreeType) or from
// the printer's device fonts (DrvQueryFont, DrvQueryFontTree,
// DrvQueryAdvanceWidths).
//
// The glyphs are placed here, from the font's advances under the font and
// world transforms (or the caller's widths), so that the driver never
// positions characters from metrics of its own.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "font_freetype.h"
#include "front_internal.h"
#include "tarnplat/tarnplat.h"

namespace tarn::gdi::front {

namespace {

// Weight at and above which a request asks for bold.
constexpr LONG kBoldRequest = 600;
// The size of a font whose request names none: 12 points.
constexpr double kDefaultPoints = 12.0;
constexpr double kPointsPerInch = 72.0;
constexpr double kDegreesPerTenth = 0.1;
constexpr double kPi = 3.14159265358979323846;

std::atomic<ULONG> g_fontUniq{1};

// A realised font: a face of a font file, or a device font of the driver.
struct RealFont {
  std::shared_ptr<FreeTypeFace> face;  // null for a device font
  ULONG deviceFace = 0;                // 1-based, for device fonts
  IFIMETRICS* metrics = nullptr;       // the face's, or the driver's
  FLONG simulations = 0;
};

bool SameName(const WCHAR* a, const WCHAR* b) {
  for (; *a && *b; ++a, ++b) {
    WCHAR x = *a, y = *b;
    if (x >= u'A' && x <= u'Z') x = static_cast<WCHAR>(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = static_cast<WCHAR>(y - u'A' + u'a');
    if (x != y) return false;
  }
  return *a == *b;
}

bool Contains(const WCHAR* text, const char16_t* word) {
  return std::u16string_view(text).find(word) != std::u16string_view::npos;
}

const WCHAR* NameAt(const IFIMETRICS* ifi, PTRDIFF at) {
  return reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(ifi) + at);
}

// The installed face nearest the request: the family by name (any family
// for a request without one), then the fewest differences in weight and
// slant; what it lacks is simulated.
bool InstalledFace(const LOGFONTW& lf, RealFont* font) {
  ULONG count = tarn_GetInstalledFonts(nullptr, 0);
  if (count == 0) return false;
  std::vector<TarnInstalledFont> fonts(count);
  count = std::min<ULONG>(tarn_GetInstalledFonts(fonts.data(), count), count);
  const bool wantBold = lf.lfWeight >= kBoldRequest, wantItalic = lf.lfItalic != 0;
  const TarnInstalledFont* best = nullptr;
  int bestScore = 3;
  for (ULONG i = 0; i < count; ++i) {
    const TarnInstalledFont& f = fonts[i];
    if (f.fontType != TRUETYPE_FONTTYPE) continue;
    if (lf.lfFaceName[0] != 0 && !SameName(f.family, lf.lfFaceName)) continue;
    if (lf.lfFaceName[0] == 0 && best != nullptr && !SameName(f.family, best->family)) continue;
    const bool bold = Contains(f.style, u"Bold"), italic = Contains(f.style, u"Italic") || Contains(f.style, u"Oblique");
    const int score = (bold != wantBold) + (italic != wantItalic);
    if (score < bestScore) {
      best = &f;
      bestScore = score;
    }
  }
  if (best == nullptr) return false;
  std::string path = best->path;
  if (path.find('\\') != std::string::npos) {  // a Windows path
    std::string host;
    if (tarn_MapPath(tarn_FromUtf8(path), host)) path = host;
  }
  font->face = OpenFreeTypeFace(path, best->faceIndex);
  if (!font->face) return false;
  font->metrics = FaceMetrics(*font->face);
  const bool bold = Contains(best->style, u"Bold"), italic = Contains(best->style, u"Italic") ||
                                                             Contains(best->style, u"Oblique");
  font->simulations = (wantBold && !bold ? FO_SIM_BOLD : 0) | (wantItalic && !italic ? FO_SIM_ITALIC : 0);
  return true;
}

// The driver's device font of that name (family or face), or its first for
// a request without a name.
bool DeviceFace(DeviceContext& dc, const LOGFONTW& lf, RealFont* font) {
  if (!Has(dc, INDEX_DrvQueryFont)) return false;
  for (ULONG face = 1; face <= dc.pdev->devInfo.cFonts; ++face) {
    ULONG_PTR id = 0;
    IFIMETRICS* ifi = Call<PFN_DrvQueryFont>(dc, INDEX_DrvQueryFont, dc.pdev->dhpdev, ULONG_PTR{0}, face, &id);
    if (ifi == nullptr) continue;
    if (lf.lfFaceName[0] == 0 || SameName(NameAt(ifi, ifi->dpwszFamilyName), lf.lfFaceName) ||
        SameName(NameAt(ifi, ifi->dpwszFaceName), lf.lfFaceName)) {
      font->deviceFace = face;
      font->metrics = ifi;
      return true;
    }
  }
  return false;
}

// Realises the font: a named installed face, a named device font, then
// the defaults (the first installed family, the first device font).
bool Realise(DeviceContext& dc, HGDIOBJ handle, RealFont* font) {
  LOGFONTW lf;
  {
    std::lock_guard<std::mutex> lock(ObjectLock());
    GdiObject* object = FindObject(handle, ObjectKind::kFont);
    if (object == nullptr) return false;
    lf = object->logFont;
    if (object->face) {  // opened before
      font->face = object->face;
      font->metrics = FaceMetrics(*font->face);
      font->simulations = object->simulations;
      return true;
    }
  }
  bool found = InstalledFace(lf, font) || DeviceFace(dc, lf, font);
  if (!found && lf.lfFaceName[0] != 0) {
    LOGFONTW anyName = lf;
    anyName.lfFaceName[0] = 0;
    found = InstalledFace(anyName, font) || DeviceFace(dc, anyName, font);
  }
  if (!found) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  if (font->face) {
    std::lock_guard<std::mutex> lock(ObjectLock());
    if (GdiObject* object = FindObject(handle, ObjectKind::kFont)) {
      object->face = font->face;
      object->simulations = font->simulations;
    }
  }
  return true;
}

struct Vec {
  double x, y;
};

// The glyph handles of device-font characters, from the driver's glyph set
// (the characters themselves when it gives none).
std::vector<HGLYPH> DeviceHandles(DeviceContext& dc, ULONG face, const WCHAR* text, UINT count) {
  std::vector<HGLYPH> handles(text, text + count);
  if (!Has(dc, INDEX_DrvQueryFontTree)) return handles;
  ULONG_PTR id = 0;
  auto* set = static_cast<const FD_GLYPHSET*>(Call<PFN_DrvQueryFontTree>(
      dc, INDEX_DrvQueryFontTree, dc.pdev->dhpdev, ULONG_PTR{0}, face, static_cast<ULONG>(QFT_GLYPHSET), &id));
  if (set == nullptr) return handles;
  for (UINT i = 0; i < count; ++i) {
    for (ULONG r = 0; r < set->cRuns; ++r) {
      const WCRUN& run = set->awcrun[r];
      if (text[i] >= run.wcLow && text[i] - run.wcLow < run.cGlyphs) {
        handles[i] = run.phg ? run.phg[text[i] - run.wcLow] : text[i];
        break;
      }
    }
  }
  return handles;
}

RECTL BoxOf(const Vec* corners, int n) {
  double l = corners[0].x, t = corners[0].y, r = l, b = t;
  for (int i = 1; i < n; ++i) {
    l = std::min(l, corners[i].x);
    t = std::min(t, corners[i].y);
    r = std::max(r, corners[i].x);
    b = std::max(b, corners[i].y);
  }
  return RECTL{Round(std::floor(l)), Round(std::floor(t)), Round(std::ceil(r)), Round(std::ceil(b))};
}

struct FontDeleter {
  bool freeType;
  void operator()(FONTOBJ* f) const {
    if (freeType) DeleteFreeTypeFontObject(f);
    else tarn_DeleteFontObject(f);
  }
};

BOOL WriteText(DeviceContext& dc, int x, int y, UINT options, const RECT* lprect, LPCWSTR text, UINT count,
             const INT* lpDx) {
  DrawState& state = dc.draw;
  RealFont font;
  if (!Realise(dc, state.font, &font)) return FALSE;
  LOGFONTW lf;
  {
    std::lock_guard<std::mutex> lock(ObjectLock());
    GdiObject* object = FindObject(state.font, ObjectKind::kFont);
    if (object == nullptr) return FALSE;
    lf = object->logFont;
  }
  const IFIMETRICS& ifi = *font.metrics;
  const double upem = ifi.fwdUnitsPerEm > 0 ? ifi.fwdUnitsPerEm : 1;
  const double cell = double(ifi.fwdWinAscender) + ifi.fwdWinDescender;
  double em;  // logical units
  if (lf.lfHeight < 0) em = -double(lf.lfHeight);
  else if (lf.lfHeight > 0) em = cell > 0 ? lf.lfHeight * upem / cell : lf.lfHeight;
  else em = dc.pdev->gdiInfo.ulLogPixelsY * kDefaultPoints / kPointsPerInch;
  const double sy = em / upem;
  const double sx = lf.lfWidth != 0 && ifi.fwdAveCharWidth > 0 ? std::fabs(double(lf.lfWidth)) / ifi.fwdAveCharWidth : sy;
  const double angle = lf.lfEscapement * kDegreesPerTenth * kPi / 180.0;
  // Notional units (y down) to logical ones, then the world transform.
  const double f11 = sx * std::cos(angle), f12 = -sx * std::sin(angle), f21 = sy * std::sin(angle),
               f22 = sy * std::cos(angle);
  const XFORM& w = state.world;
  const XFORML transform{FLOATL(f11 * w.eM11 + f12 * w.eM21), FLOATL(f11 * w.eM12 + f12 * w.eM22),
                         FLOATL(f21 * w.eM11 + f22 * w.eM21), FLOATL(f21 * w.eM12 + f22 * w.eM22), 0, 0};
  auto notional = [&](double nx, double ny) {
    return Vec{nx * transform.eM11 + ny * transform.eM21, nx * transform.eM12 + ny * transform.eM22};
  };
  auto logicalVector = [&](double lx, double ly) { return Vec{lx * w.eM11 + ly * w.eM21, lx * w.eM12 + ly * w.eM22}; };

  // The font object.
  FONTOBJ fields{};
  fields.iUniq = g_fontUniq++;
  fields.sizLogResPpi = SIZEL{LONG(dc.pdev->gdiInfo.ulLogPixelsX), LONG(dc.pdev->gdiInfo.ulLogPixelsY)};
  fields.ulStyleSize = static_cast<ULONG>(Round(em * kPointsPerInch / std::max(1u, dc.pdev->gdiInfo.ulLogPixelsY)));
  const Vec widest = notional(ifi.fwdMaxCharInc, 0);
  fields.cxMax = static_cast<ULONG>(Round(std::ceil(std::hypot(widest.x, widest.y))));
  std::unique_ptr<FONTOBJ, FontDeleter> fontObject(nullptr, FontDeleter{font.face != nullptr});
  if (font.face) {
    fontObject.reset(CreateFreeTypeFontObject(font.face, transform, font.simulations, &fields));
  } else {
    fields.flFontType = FO_TYPE_DEVICE;
    fields.iFace = font.deviceFace;
    TarnFontSource source{font.metrics, transform, nullptr, 0, nullptr, nullptr};
    fontObject.reset(tarn_CreateFontObject(&fields, &source));
  }
  if (!fontObject) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }

  // Glyph handles and advances (device pixels).
  const bool byIndex = (options & ETO_GLYPH_INDEX) != 0;
  std::vector<HGLYPH> handles;
  if (byIndex) handles.assign(text, text + count);
  else if (font.face) {
    for (UINT i = 0; i < count; ++i) handles.push_back(FaceGlyphIndex(*font.face, text[i]));
  } else {
    handles = DeviceHandles(dc, font.deviceFace, text, count);
  }
  std::vector<Vec> advances(count);
  const Vec baseline = logicalVector(std::cos(angle), -std::sin(angle));  // one logical unit along it
  if (lpDx) {
    for (UINT i = 0; i < count; ++i) advances[i] = Vec{baseline.x * lpDx[i], baseline.y * lpDx[i]};
  } else if (font.face) {
    for (UINT i = 0; i < count; ++i) {
      LONG units = 0;
      if (!FaceAdvance(*font.face, handles[i], &units)) units = 0;
      advances[i] = notional(units, 0);
    }
  } else {
    if (!Has(dc, INDEX_DrvQueryAdvanceWidths)) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    std::vector<USHORT> widths(count);
    if (count != 0 && !Call<PFN_DrvQueryAdvanceWidths>(dc, INDEX_DrvQueryAdvanceWidths, dc.pdev->dhpdev,
                                                         fontObject.get(), static_cast<ULONG>(QAW_GETWIDTHS),
                                                         handles.data(), static_cast<PVOID>(widths.data()),
                                                         static_cast<ULONG>(count)))
      return FALSE;
    const Vec unit = notional(1, 0);
    const double length = std::hypot(unit.x, unit.y);
    for (UINT i = 0; i < count; ++i)
      advances[i] = length > 0 ? Vec{unit.x / length * widths[i] / 16.0, unit.y / length * widths[i] / 16.0} : Vec{0, 0};
  }

  // The reference point, moved by the alignment to the first glyph's origin
  // on the baseline.
  Vec total{0, 0};
  for (const Vec& a : advances) total = Vec{total.x + a.x, total.y + a.y};
  double ox, oy;
  ToDevice(state, x, y, &ox, &oy);
  const UINT vertical = state.textAlign & TA_BASELINE, horizontal = state.textAlign & TA_CENTER;
  Vec shift{0, 0};
  if (vertical == TA_TOP) shift = notional(0, ifi.fwdWinAscender);
  else if (vertical == TA_BOTTOM) shift = notional(0, -double(ifi.fwdWinDescender));
  if (horizontal == TA_RIGHT) shift = Vec{shift.x - total.x, shift.y - total.y};
  else if (horizontal == TA_CENTER) shift = Vec{shift.x - total.x / 2, shift.y - total.y / 2};
  const Vec start{ox + shift.x, oy + shift.y};
  std::vector<GLYPHPOS> glyphs(count);
  Vec at = start;
  for (UINT i = 0; i < count; ++i) {
    glyphs[i] = GLYPHPOS{handles[i], nullptr,
                         POINTL{Round(at.x), Round(at.y)}};
    at = Vec{at.x + advances[i].x, at.y + advances[i].y};
  }

  FLONG accel = (lpDx ? 0 : SO_FLAG_DEFAULT_PLACEMENT) | (byIndex ? SO_GLYPHINDEX_TEXTOUT : 0);
  if (std::fabs(baseline.y) < 1e-9 * std::fabs(baseline.x)) accel |= SO_HORIZONTAL | (baseline.x < 0 ? SO_REVERSED : 0);
  else if (std::fabs(baseline.x) < 1e-9 * std::fabs(baseline.y)) accel |= SO_VERTICAL | (baseline.y < 0 ? SO_REVERSED : 0);
  Owned<STROBJ> string(tarn_CreateString(count, glyphs.data(), text, accel, 0, 0));
  if (!string) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // The text's cell, from the ascender above the baseline to the descender below.
  const double ascent = ifi.fwdWinAscender, descent = ifi.fwdWinDescender;
  const Vec a = notional(0, -ascent), d = notional(0, descent);
  const Vec box[4] = {{start.x + a.x, start.y + a.y},
                      {at.x + a.x, at.y + a.y},
                      {at.x + d.x, at.y + d.y},
                      {start.x + d.x, start.y + d.y}};
  string->rclBkGround = BoxOf(box, 4);

  // The caller's rectangle, on the device.
  RECTL rect{};
  if (lprect) {
    Vec corners[4];
    const LONG cx[4] = {lprect->left, lprect->right, lprect->right, lprect->left};
    const LONG cy[4] = {lprect->top, lprect->top, lprect->bottom, lprect->bottom};
    for (int i = 0; i < 4; ++i) ToDevice(state, cx[i], cy[i], &corners[i].x, &corners[i].y);
    rect = BoxOf(corners, 4);
  }
  RECTL opaque{};
  RECTL* prclOpaque = nullptr;
  if ((options & ETO_OPAQUE) && lprect) {
    opaque = rect;
    prclOpaque = &opaque;
  } else if (state.backMode == OPAQUE && count != 0) {
    opaque = string->rclBkGround;
    prclOpaque = &opaque;
  }

  // Underline and strike-out of an upright line of text.
  RECTL extra[3] = {};
  RECTL* prclExtra = nullptr;
  if ((lf.lfUnderline || lf.lfStrikeOut) && (accel & SO_HORIZONTAL) && !(accel & SO_REVERSED)) {
    int n = 0;
    auto bar = [&](double position, double size) {
      const double scale = std::fabs(notional(0, 1).y);
      const double top = start.y - position * scale, height = std::max(1.0, size * scale);
      extra[n++] = RECTL{Round(std::floor(start.x)), Round(std::floor(top)), Round(std::ceil(at.x)),
                         Round(std::floor(top + height))};
    };
    if (lf.lfUnderline) bar(ifi.fwdUnderscorePosition, ifi.fwdUnderscoreSize);
    if (lf.lfStrikeOut) bar(double(ifi.fwdStrikeoutPosition) + ifi.fwdStrikeoutSize, ifi.fwdStrikeoutSize);
    prclExtra = extra;
  }

  bool nothing = false;
  Owned<CLIPOBJ> clip = MakeClip(dc, (options & ETO_CLIPPED) && lprect ? &rect : nullptr, nullptr, &nothing);
  if (nothing) return TRUE;
  Owned<BRUSHOBJ> fore(tarn_CreateBrush(DeviceColour(dc, state.textColour), 0, nullptr));
  Owned<BRUSHOBJ> back(tarn_CreateBrush(DeviceColour(dc, state.backColour), 0, nullptr));
  if (!clip || !fore || !back) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  POINTL origin{0, 0};
  const MIX mix = state.backMode == OPAQUE ? MixOf(R2_COPYPEN) : static_cast<MIX>(R2_COPYPEN | (R2_NOP << 8));
  return Call<PFN_DrvTextOut>(dc, INDEX_DrvTextOut, SurfaceObject(*dc.pdev), string.get(), fontObject.get(),
                              clip.get(), prclExtra, prclOpaque, fore.get(), back.get(), &origin, mix);
}

}  // namespace

}  // namespace tarn::gdi::front

using namespace tarn::gdi::front;

extern "C" {

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
  DeviceContext* dc = FindDc(hdc);
  return dc ? std::exchange(dc->draw.textColour, color) : CLR_INVALID;
}

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
  DeviceContext* dc = FindDc(hdc);
  return dc ? std::exchange(dc->draw.backColour, color) : CLR_INVALID;
}

int WINAPI SetBkMode(HDC hdc, int mode) {
  DeviceContext* dc = FindDc(hdc);
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(dc->draw.backMode, mode);
}

UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return 0xFFFFFFFFu;  // GDI_ERROR
  return std::exchange(dc->draw.textAlign, align);
}

BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                        const INT* lpDx) {
  DeviceContext* dc = DrawingDc(hdc, INDEX_DrvTextOut, HOOK_TEXTOUT);
  if (!dc) return FALSE;
  if (c != 0 && lpString == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (c == 0 && !((options & ETO_OPAQUE) && lprect)) return TRUE;  // an empty string may still paint its rectangle
  try {
    return WriteText(*dc, x, y, options, lprect, lpString, c, lpDx);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

}  // extern "C"
