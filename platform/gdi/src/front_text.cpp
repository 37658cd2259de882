// Text of the GDI front: ExtTextOutW through the driver's DrvTextOut, with
// the font realised from the installed fonts (read with FreeType) or from
// the printer's device fonts (DrvQueryFont, DrvQueryFontTree,
// DrvQueryAdvanceWidths).
//
// The glyphs are placed here, from the font's advances under the font and
// world transforms (or the caller's widths), so that the driver never
// positions characters from metrics of its own.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "font_freetype.h"
#include "font_match.h"
#include "front_internal.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/test_switch.h"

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

// The device context text is written on: a printer's, drawn by its driver,
// or a memory device context, drawn by the raster at the screen's
// resolution.
struct TextDc {
  HDC handle = nullptr;
  DrawState* draw = nullptr;
  DeviceContext* printer = nullptr;  // null: a memory device context
  ULONG dpiX = 0, dpiY = 0;
};

// The text device context of a handle; false (ERROR_INVALID_HANDLE) for
// anything else.
bool TextDcOf(HDC hdc, TextDc* out) {
  out->handle = hdc;
  if (DrawState* memory = MemoryState(hdc)) {
    out->draw = memory;
    out->dpiX = out->dpiY = TARN_SCREEN_DPI;
    return true;
  }
  DeviceContext* dc = FindDc(hdc);
  if (dc == nullptr) return false;
  out->draw = &dc->draw;
  out->printer = dc;
  out->dpiX = dc->pdev->gdiInfo.ulLogPixelsX;
  out->dpiY = dc->pdev->gdiInfo.ulLogPixelsY;
  return true;
}

// A realised font: a face of a font file, or a device font of the driver.
struct RealFont {
  std::shared_ptr<FreeTypeFace> face;  // null for a device font
  ULONG deviceFace = 0;                // 1-based, for device fonts
  IFIMETRICS* metrics = nullptr;       // the face's, or the driver's
  FLONG simulations = 0;
};

bool SameName(const WCHAR* a, const WCHAR* b) { return tarn_SameNoCase(a, b, TarnCaseRule::kAscii); }

bool Contains(const WCHAR* text, const char16_t* word) {
  return std::u16string_view(text).find(word) != std::u16string_view::npos;
}

const WCHAR* NameAt(const IFIMETRICS* ifi, PTRDIFF at) {
  return reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(ifi) + at);
}

// The weight a face's style name says, in the OS/2 classes: regular (400)
// when it names none. Longer words first, so "ExtraBold" is not "Bold".
LONG StyleWeight(const WCHAR* style) {
  struct Word {
    const char16_t* word;
    LONG weight;
  };
  static constexpr Word kWords[] = {
      {u"ExtraLight", FW_EXTRALIGHT}, {u"UltraLight", FW_EXTRALIGHT}, {u"ExtraBold", FW_EXTRABOLD},
      {u"UltraBold", FW_EXTRABOLD},   {u"SemiBold", FW_SEMIBOLD},     {u"DemiBold", FW_SEMIBOLD},
      {u"Thin", FW_THIN},             {u"Light", FW_LIGHT},           {u"Medium", FW_MEDIUM},
      {u"Bold", FW_BOLD},             {u"Black", FW_BLACK},           {u"Heavy", FW_HEAVY},
  };
  for (const Word& w : kWords)
    if (Contains(style, w.word)) return w.weight;
  return FW_NORMAL;
}

bool StyleItalic(const WCHAR* style) { return Contains(style, u"Italic") || Contains(style, u"Oblique"); }

// A face narrower or wider than the family's ordinary width.
bool StyleOfOtherWidth(const WCHAR* style) {
  for (const char16_t* word : {u"Condensed", u"Narrow", u"Expanded", u"Extended"})
    if (Contains(style, word)) return true;
  return false;
}

// How far an installed face is from the request: the distance of the
// weights first (a weight too light cannot be made heavier without
// simulation, nor a heavy one lighter at all), then a missing or unasked
// slant, then another width. 0 for the face asked for.
int Distance(const TarnInstalledFont& f, const LOGFONTW& lf) {
  constexpr int kSlantMismatch = 250;  // less than the weight step from regular to bold
  constexpr int kOtherWidth = 50;
  const LONG want = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : lf.lfWeight;
  const LONG weight = StyleWeight(f.style);
  return static_cast<int>(std::labs(want - weight)) + (StyleItalic(f.style) != (lf.lfItalic != 0)) * kSlantMismatch +
         StyleOfOtherWidth(f.style) * kOtherWidth;
}

// Faces of installed font files, kept across device contexts and jobs as a
// system keeps the fonts it has read: opening a face maps its file and
// parses its tables and names. A face is known by its file's identity and
// its index in the file, so a font file replaced or rewritten is read
// afresh; the faces used least lately go beyond kKeptFaces.
class FaceCache {
 public:
  std::shared_ptr<FreeTypeFace> Open(const std::string& path, ULONG faceIndex) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return nullptr;
    const Key key{st.st_dev, st.st_ino, static_cast<std::int64_t>(st.st_size),
                  static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec),
                  faceIndex};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto it = faces_.begin(); it != faces_.end(); ++it) {
        if (!(it->key == key)) continue;
        faces_.splice(faces_.begin(), faces_, it);  // used last: kept longest
        return faces_.front().face;
      }
    }
    // Opened without the lock: another thread may open the same face
    // meanwhile, and the later of the two is kept.
    std::shared_ptr<FreeTypeFace> face = OpenFreeTypeFace(path, faceIndex);
    if (!face) return nullptr;
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      // A face of the file as it was before is read no more.
      faces_.remove_if([&](const Entry& e) {
        return e.key == key || (e.key.faceIndex == faceIndex && e.path == path);
      });
      faces_.push_front({key, path, face});
      if (faces_.size() > kKeptFaces) faces_.pop_back();
    } catch (const std::bad_alloc&) {
      // Not kept: the face still serves this request.
    }
    return face;
  }

 private:
  static constexpr std::size_t kKeptFaces = 32;
  struct Key {
    dev_t device;
    ino_t inode;
    std::int64_t size, modifiedSec, modifiedNsec;
    ULONG faceIndex;
    bool operator==(const Key&) const = default;
  };
  struct Entry {
    Key key;
    std::string path;
    std::shared_ptr<FreeTypeFace> face;
  };
  std::mutex mutex_;
  std::list<Entry> faces_;  // the one used last first
};

FaceCache& InstalledFaces() {
  static FaceCache cache;
  return cache;
}

// The installed face nearest the request: the family by name (any family
// for a request without one), then the nearest weight, slant and width
// (Distance); what it lacks is simulated. A plain family name gets the
// family's regular face, never a light or condensed one listed before it.
bool InstalledFace(const LOGFONTW& lf, RealFont* font) {
  ULONG count = tarn_GetInstalledFonts(nullptr, 0);
  if (count == 0) return false;
  std::vector<TarnInstalledFont> fonts(count);
  count = std::min<ULONG>(tarn_GetInstalledFonts(fonts.data(), count), count);
  const bool wantBold = lf.lfWeight >= kBoldRequest, wantItalic = lf.lfItalic != 0;
  const TarnInstalledFont* best = nullptr;
  int bestDistance = 0;
  for (ULONG i = 0; i < count; ++i) {
    const TarnInstalledFont& f = fonts[i];
    if (f.fontType != TRUETYPE_FONTTYPE) continue;
    if (lf.lfFaceName[0] != 0 && !SameName(f.family, lf.lfFaceName)) continue;
    if (lf.lfFaceName[0] == 0 && best != nullptr && !SameName(f.family, best->family)) continue;
    const int distance = Distance(f, lf);
    if (best == nullptr || distance < bestDistance) {
      best = &f;
      bestDistance = distance;
    }
  }
  if (best == nullptr) return false;
  std::string path = best->path;
  if (path.find('\\') != std::string::npos) {  // a Windows path
    std::string host;
    if (tarn_MapPath(tarn_FromUtf8(path), host)) path = host;
  }
  font->face = InstalledFaces().Open(path, best->faceIndex);
  if (!font->face) return false;
  font->metrics = FaceMetrics(*font->face);
  const bool bold = StyleWeight(best->style) >= kBoldRequest, italic = StyleItalic(best->style);
  font->simulations = (wantBold && !bold ? FO_SIM_BOLD : 0) | (wantItalic && !italic ? FO_SIM_ITALIC : 0);
  return true;
}

// How many of `characters` the face has glyphs for.
std::size_t Held(FreeTypeFace& face, std::u16string_view characters) {
  std::size_t held = 0;
  for (char16_t c : characters) held += FaceGlyphIndex(face, c) != 0 ? 1 : 0;
  return held;
}

// The installed face that stands in for a family the machine lacks, as the
// system's font configuration orders the candidates (font_match.h): Arial
// becomes Liberation Sans, Times New Roman Liberation Serif, a request of
// no known family a sans-serif face. With `needs`, the candidate that holds
// the most of those characters, the first one holding all of them at once.
bool SubstituteFace(const LOGFONTW& lf, RealFont* font, std::u16string_view needs = {}) {
  const std::vector<std::u16string> families = SubstituteFamilies(lf.lfFaceName, lf.lfPitchAndFamily);
  if (families.empty()) return false;
  std::vector<TarnInstalledFont> fonts(tarn_GetInstalledFonts(nullptr, 0));
  fonts.resize(std::min<std::size_t>(fonts.size(), tarn_GetInstalledFonts(fonts.data(), static_cast<ULONG>(fonts.size()))));
  std::size_t bestHeld = 0;
  for (const std::u16string& family : families) {
    if (family.empty() || family.size() >= LF_FACESIZE) continue;
    const bool installed = std::any_of(fonts.begin(), fonts.end(), [&](const TarnInstalledFont& f) {
      return f.fontType == TRUETYPE_FONTTYPE && SameName(f.family, family.c_str());
    });
    if (!installed) continue;
    LOGFONTW named = lf;
    std::copy(family.begin(), family.end(), named.lfFaceName);
    named.lfFaceName[family.size()] = 0;
    RealFont candidate;
    if (!InstalledFace(named, &candidate)) continue;
    if (needs.empty()) {
      *font = std::move(candidate);
      return true;
    }
    const std::size_t held = Held(*candidate.face, needs);
    if (held > bestHeld) {
      bestHeld = held;
      *font = std::move(candidate);
      if (held == needs.size()) return true;
    }
  }
  return bestHeld != 0;
}

// The screen's font, for memory device contexts when no installed font
// answers: what the requested weight and slant ask is simulated.
bool ScreenFace(const LOGFONTW& lf, RealFont* font) {
  const char* path = tarn_TestSwitch(TARN_SCREEN_FONT_VARIABLE);
  if (path == nullptr || *path == 0) path = TARN_SCREEN_FONT;
  font->face = OpenFreeTypeFace(path, 0);
  if (!font->face) return false;
  font->metrics = FaceMetrics(*font->face);
  font->simulations = (lf.lfWeight >= kBoldRequest ? FO_SIM_BOLD : 0) | (lf.lfItalic != 0 ? FO_SIM_ITALIC : 0);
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

// Whether the handle is the font a printer's device context starts with,
// or the device's default font asked for by name: on a printer whose driver
// names a default font (DEVINFO's lfDefaultFont), both are that font.
bool IsDeviceDefaultFont(const TextDc& t, HGDIOBJ handle) {
  return t.printer != nullptr && t.printer->pdev->devInfo.lfDefaultFont.lfFaceName[0] != 0 &&
         (handle == GetStockObject(SYSTEM_FONT) || handle == GetStockObject(DEVICE_DEFAULT_FONT));
}

// Realises the font: a named installed face, a named device font, the
// installed face the system's configuration substitutes for the name (or,
// for a request without a name, for its family bits), then the defaults
// (the first installed family, the first device font). A printer's default
// font is the driver's device font.
bool Realise(TextDc& t, HGDIOBJ handle, RealFont* font) {
  if (IsDeviceDefaultFont(t, handle) && DeviceFace(*t.printer, t.printer->pdev->devInfo.lfDefaultFont, font))
    return true;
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
  // Only printers have device fonts. A request without a name takes the
  // face its family bits ask for before any device font.
  const bool named = lf.lfFaceName[0] != 0;
  bool found = named ? InstalledFace(lf, font) || (t.printer != nullptr && DeviceFace(*t.printer, lf, font))
                     : SubstituteFace(lf, font);
  // The screen's family asked for by name: the screen's font, not any other.
  if (!found && t.printer == nullptr && SameName(lf.lfFaceName, TARN_SCREEN_FONT_FAMILY)) found = ScreenFace(lf, font);
  if (!found && named) found = SubstituteFace(lf, font);
  if (!found) {
    LOGFONTW anyName = lf;
    anyName.lfFaceName[0] = 0;
    found = InstalledFace(anyName, font) || (t.printer != nullptr && DeviceFace(*t.printer, anyName, font));
  }
  if (!found && t.printer == nullptr) found = ScreenFace(lf, font);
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
// (the characters themselves when it gives none); `held` says which
// characters the set has (all of them without a set).
std::vector<HGLYPH> DeviceHandles(DeviceContext& dc, ULONG face, const WCHAR* text, UINT count,
                                  std::vector<bool>* held) {
  std::vector<HGLYPH> handles(text, text + count);
  held->assign(count, true);
  if (!Has(dc, INDEX_DrvQueryFontTree)) return handles;
  ULONG_PTR id = 0;
  auto* set = static_cast<const FD_GLYPHSET*>(Call<PFN_DrvQueryFontTree>(
      dc, INDEX_DrvQueryFontTree, dc.pdev->dhpdev, ULONG_PTR{0}, face, static_cast<ULONG>(QFT_GLYPHSET), &id));
  if (set == nullptr) return handles;
  for (UINT i = 0; i < count; ++i) {
    (*held)[i] = false;
    for (ULONG r = 0; r < set->cRuns; ++r) {
      const WCRUN& run = set->awcrun[r];
      if (text[i] >= run.wcLow && text[i] - run.wcLow < run.cGlyphs) {
        handles[i] = run.phg ? run.phg[text[i] - run.wcLow] : text[i];
        (*held)[i] = true;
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

// A face that stands in for the characters a device font does not have.
struct StandIn {
  RealFont font;
  XFORML transform{};
  // Freed before `font`, whose face it renders.
  std::unique_ptr<FONTOBJ, FontDeleter> fontObject{nullptr, FontDeleter{true}};
};

// Notional units (y down) scaled by sx and sy and turned by the
// escapement, then the world transform.
XFORML FontTransform(double sx, double sy, double angle, const XFORM& w) {
  const double f11 = sx * std::cos(angle), f12 = -sx * std::sin(angle), f21 = sy * std::sin(angle),
               f22 = sy * std::cos(angle);
  return XFORML{FLOATL(f11 * w.eM11 + f12 * w.eM21), FLOATL(f11 * w.eM12 + f12 * w.eM22),
                FLOATL(f21 * w.eM11 + f22 * w.eM21), FLOATL(f21 * w.eM12 + f22 * w.eM22), 0, 0};
}

// A line of text made ready for the driver: the realised font, its scale,
// the font object and each character's glyph and advance on the device.
struct Layout {
  RealFont font;
  LOGFONTW lf{};
  double em = 0;          // the em height, logical units
  double sx = 0, sy = 0;  // notional units to logical ones
  double angle = 0;       // the escapement, radians
  XFORML transform{};     // notional units (y down) to device pixels
  // Freed before `font`, whose face it renders.
  std::unique_ptr<FONTOBJ, FontDeleter> fontObject{nullptr, FontDeleter{false}};
  std::vector<HGLYPH> handles;
  std::vector<Vec> advances;  // device pixels
  Vec baseline{0, 0};         // one logical unit along the baseline, on the device
  // Device fonts only: the face that stands in for the characters the
  // printer's font lacks, and which characters it writes.
  std::unique_ptr<StandIn> standIn;
  std::vector<bool> byStandIn;

  bool ByStandIn(UINT i) const { return i < byStandIn.size() && byStandIn[i]; }

  Vec Notional(double nx, double ny) const {
    return Vec{nx * transform.eM11 + ny * transform.eM21, nx * transform.eM12 + ny * transform.eM22};
  }
};

// The selected font realised and scaled as the device context stands.
bool ScaleFont(TextDc& t, Layout* out) {
  const DrawState& state = *t.draw;
  if (!Realise(t, state.font, &out->font)) return false;
  {
    std::lock_guard<std::mutex> lock(ObjectLock());
    GdiObject* object = FindObject(state.font, ObjectKind::kFont);
    if (object == nullptr) return false;
    out->lf = object->logFont;
  }
  if (IsDeviceDefaultFont(t, state.font)) out->lf = t.printer->pdev->devInfo.lfDefaultFont;
  const LOGFONTW& lf = out->lf;
  const IFIMETRICS& ifi = *out->font.metrics;
  const double upem = ifi.fwdUnitsPerEm > 0 ? ifi.fwdUnitsPerEm : 1;
  const double cell = double(ifi.fwdWinAscender) + ifi.fwdWinDescender;
  double em;  // logical units
  if (lf.lfHeight < 0) em = -double(lf.lfHeight);
  else if (lf.lfHeight > 0) em = cell > 0 ? lf.lfHeight * upem / cell : lf.lfHeight;
  else em = t.dpiY * kDefaultPoints / kPointsPerInch;
  out->em = em;
  out->sy = em / upem;
  out->sx = lf.lfWidth != 0 && ifi.fwdAveCharWidth > 0 ? std::fabs(double(lf.lfWidth)) / ifi.fwdAveCharWidth : out->sy;
  out->angle = lf.lfEscapement * kDegreesPerTenth * kPi / 180.0;
  // Notional units (y down) to logical ones, then the world transform.
  const double angle = out->angle;
  const XFORM& w = state.world;
  out->transform = FontTransform(out->sx, out->sy, angle, w);
  const double bx = std::cos(angle), by = -std::sin(angle);
  out->baseline = Vec{bx * w.eM11 + by * w.eM21, bx * w.eM12 + by * w.eM22};
  return true;
}

// The font object GDI hands the driver for a realised font under `transform`.
std::unique_ptr<FONTOBJ, FontDeleter> MakeFontObject(const TextDc& t, const RealFont& font, const XFORML& transform,
                                                     double em) {
  const IFIMETRICS& ifi = *font.metrics;
  FONTOBJ fields{};
  fields.iUniq = g_fontUniq++;
  fields.sizLogResPpi = SIZEL{LONG(t.dpiX), LONG(t.dpiY)};
  fields.ulStyleSize = static_cast<ULONG>(Round(em * kPointsPerInch / std::max(1u, t.dpiY)));
  const double wx = ifi.fwdMaxCharInc * transform.eM11, wy = ifi.fwdMaxCharInc * transform.eM12;
  fields.cxMax = static_cast<ULONG>(Round(std::ceil(std::hypot(wx, wy))));
  std::unique_ptr<FONTOBJ, FontDeleter> object(nullptr, FontDeleter{font.face != nullptr});
  if (font.face) {
    object.reset(CreateFreeTypeFontObject(font.face, transform, font.simulations, &fields));
  } else {
    fields.flFontType = FO_TYPE_DEVICE;
    fields.iFace = font.deviceFace;
    TarnFontSource source{font.metrics, transform, nullptr, 0, nullptr, nullptr};
    object.reset(tarn_CreateFontObject(&fields, &source));
  }
  return object;
}

// The characters a device font's glyph set lacks go in an installed face
// that has them, matched to the device font's family as a missing face is
// (SubstituteFace), rather than as nothing: the printer's font cannot
// print them. False only when memory runs out; without a face that holds
// any of them they stay with the device font.
bool PlaceStandIn(const TextDc& t, LPCWSTR text, UINT count, const std::vector<bool>& held, Layout* out) {
  std::u16string missing;
  for (UINT i = 0; i < count; ++i)
    if (!held[i]) missing.push_back(text[i]);
  if (missing.empty()) return true;
  const IFIMETRICS& device = *out->font.metrics;
  LOGFONTW want = out->lf;
  const WCHAR* family = NameAt(&device, device.dpwszFamilyName);
  std::size_t n = 0;
  for (; family[n] != 0 && n + 1 < LF_FACESIZE; ++n) want.lfFaceName[n] = family[n];
  want.lfFaceName[n] = 0;
  if ((want.lfPitchAndFamily & 0xF0) == FF_DONTCARE) want.lfPitchAndFamily = device.jWinPitchAndFamily;
  auto standIn = std::make_unique<StandIn>();
  if (!SubstituteFace(want, &standIn->font, missing)) return true;
  // The same em, in the stand-in's own units.
  const IFIMETRICS& ifi = *standIn->font.metrics;
  const double upem = ifi.fwdUnitsPerEm > 0 ? ifi.fwdUnitsPerEm : 1;
  const double sy = out->em / upem;
  const double sx = out->lf.lfWidth != 0 && ifi.fwdAveCharWidth > 0
                        ? std::fabs(double(out->lf.lfWidth)) / ifi.fwdAveCharWidth
                        : sy;
  standIn->transform = FontTransform(sx, sy, out->angle, t.draw->world);
  standIn->fontObject = MakeFontObject(t, standIn->font, standIn->transform, out->em);
  if (!standIn->fontObject) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  out->byStandIn.assign(count, false);
  for (UINT i = 0; i < count; ++i) {
    if (held[i]) continue;
    const ULONG glyph = FaceGlyphIndex(*standIn->font.face, text[i]);
    // What the stand-in lacks too stays with the device font.
    if (glyph == 0) continue;
    out->byStandIn[i] = true;
    out->handles[i] = glyph;
  }
  out->standIn = std::move(standIn);
  return true;
}

// Realises and scales the selected font, makes its font object and places
// the characters (by the caller's widths `lpDx` when given).
bool LayOut(TextDc& t, LPCWSTR text, UINT count, UINT options, const INT* lpDx, Layout* out) {
  if (!ScaleFont(t, out)) return false;
  const RealFont& font = out->font;

  // The font object.
  out->fontObject = MakeFontObject(t, font, out->transform, out->em);
  if (!out->fontObject) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }

  // Glyph handles and advances (device pixels).
  std::vector<HGLYPH>& handles = out->handles;
  if (options & ETO_GLYPH_INDEX) handles.assign(text, text + count);
  else if (font.face) {
    for (UINT i = 0; i < count; ++i) handles.push_back(FaceGlyphIndex(*font.face, text[i]));
  } else {
    std::vector<bool> held;
    handles = DeviceHandles(*t.printer, font.deviceFace, text, count, &held);  // device fonts are printers'
    if (!PlaceStandIn(t, text, count, held, out)) return false;
  }
  std::vector<Vec>& advances = out->advances;
  advances.assign(count, Vec{0, 0});
  const Vec baseline = out->baseline;
  if (lpDx) {
    for (UINT i = 0; i < count; ++i) advances[i] = Vec{baseline.x * lpDx[i], baseline.y * lpDx[i]};
  } else if (font.face) {
    for (UINT i = 0; i < count; ++i) {
      LONG units = 0;
      if (!FaceAdvance(*font.face, handles[i], &units)) units = 0;
      advances[i] = out->Notional(units, 0);
    }
  } else {
    DeviceContext& dc = *t.printer;
    if (!Has(dc, INDEX_DrvQueryAdvanceWidths)) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return false;
    }
    std::vector<USHORT> widths(count);
    if (count != 0 && !Call<PFN_DrvQueryAdvanceWidths>(dc, INDEX_DrvQueryAdvanceWidths, dc.pdev->dhpdev,
                                                         out->fontObject.get(), static_cast<ULONG>(QAW_GETWIDTHS),
                                                         handles.data(), static_cast<PVOID>(widths.data()),
                                                         static_cast<ULONG>(count)))
      return false;
    const Vec unit = out->Notional(1, 0);
    const double length = std::hypot(unit.x, unit.y);
    for (UINT i = 0; i < count; ++i)
      advances[i] = length > 0 ? Vec{unit.x / length * widths[i] / 16.0, unit.y / length * widths[i] / 16.0} : Vec{0, 0};
    // The stand-in's characters advance by its own glyphs.
    for (UINT i = 0; i < count; ++i) {
      if (!out->ByStandIn(i)) continue;
      LONG units = 0;
      if (!FaceAdvance(*out->standIn->font.face, handles[i], &units)) units = 0;
      const XFORML& m = out->standIn->transform;
      advances[i] = Vec{units * m.eM11, units * m.eM12};
    }
  }
  return true;
}

BOOL WriteText(TextDc& t, int x, int y, UINT options, const RECT* lprect, LPCWSTR text, UINT count,
               const INT* lpDx) {
  DrawState& state = *t.draw;
  Layout layout;
  if (!LayOut(t, text, count, options, lpDx, &layout)) return FALSE;
  const IFIMETRICS& ifi = *layout.font.metrics;
  const LOGFONTW& lf = layout.lf;
  const bool byIndex = (options & ETO_GLYPH_INDEX) != 0;
  const std::vector<HGLYPH>& handles = layout.handles;
  const std::vector<Vec>& advances = layout.advances;
  const Vec baseline = layout.baseline;
  auto notional = [&](double nx, double ny) { return layout.Notional(nx, ny); };
  FONTOBJ* fontObject = layout.fontObject.get();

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

  if (t.printer == nullptr) {
    // A memory device context: the raster draws the glyph images.
    MemoryText picture;
    picture.textColour = state.textColour;
    picture.backColour = state.backColour;
    picture.extent = string->rclBkGround;
    if (prclOpaque != nullptr) {
      picture.opaque = true;
      picture.opaqueRect = *prclOpaque;
    }
    if ((options & ETO_CLIPPED) && lprect) {
      picture.clipped = true;
      picture.clip = rect;
    }
    if (prclExtra != nullptr)
      for (const RECTL& bar : extra)
        if (bar.right > bar.left) picture.bars.push_back(bar);
    for (const GLYPHPOS& g : glyphs) {
      HGLYPH handle = g.hg;
      void* data = nullptr;
      if (FONTOBJ_cGetGlyphs(fontObject, FO_GLYPHBITS, 1, &handle, &data) != 1 || data == nullptr) continue;
      const GLYPHBITS* bits = static_cast<GLYPHDATA*>(data)->gdf.pgb;
      if (bits == nullptr || bits->sizlBitmap.cx <= 0 || bits->sizlBitmap.cy <= 0) continue;
      MemoryGlyph glyph;
      glyph.at = POINTL{g.ptl.x + bits->ptlOrigin.x, g.ptl.y + bits->ptlOrigin.y};
      glyph.size = bits->sizlBitmap;
      const std::size_t rowBytes = (static_cast<std::size_t>(glyph.size.cx) + 7) / 8;
      glyph.rows.assign(bits->aj, bits->aj + rowBytes * static_cast<std::size_t>(glyph.size.cy));
      picture.glyphs.push_back(std::move(glyph));
    }
    return MemoryTextOut(t.handle, picture);
  }
  DeviceContext& dc = *t.printer;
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
  if (!layout.standIn)
    return Call<PFN_DrvTextOut>(dc, INDEX_DrvTextOut, SurfaceObject(*dc.pdev), string.get(), fontObject,
                                clip.get(), prclExtra, prclOpaque, fore.get(), back.get(), &origin, mix);
  // A device font with a stand-in: one call per run of either face, the
  // background before the first and the underline with the last.
  for (UINT from = 0; from < count;) {
    const bool byStandIn = layout.ByStandIn(from);
    UINT to = from + 1;
    while (to < count && layout.ByStandIn(to) == byStandIn) ++to;
    Owned<STROBJ> run(tarn_CreateString(to - from, glyphs.data() + from, text + from, accel, 0, 0));
    if (!run) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    run->rclBkGround = string->rclBkGround;
    FONTOBJ* face = byStandIn ? layout.standIn->fontObject.get() : fontObject;
    if (!Call<PFN_DrvTextOut>(dc, INDEX_DrvTextOut, SurfaceObject(*dc.pdev), run.get(), face, clip.get(),
                              to == count ? prclExtra : nullptr, from == 0 ? prclOpaque : nullptr, fore.get(),
                              back.get(), &origin, mix))
      return FALSE;
    from = to;
  }
  return TRUE;
}

// The extent of a line of text in logical units along its baseline, and
// the font's cell height.
bool Extent(TextDc& t, std::u16string_view text, SIZE* size) {
  Layout layout;
  if (!LayOut(t, text.data(), static_cast<UINT>(text.size()), 0, nullptr, &layout)) return false;
  Vec total{0, 0};
  for (const Vec& a : layout.advances) total = Vec{total.x + a.x, total.y + a.y};
  // Back from the device through the inverse of the world transform.
  const XFORM& w = t.draw->world;
  const double det = double(w.eM11) * w.eM22 - double(w.eM12) * w.eM21;
  double lx = total.x, ly = total.y;
  if (det != 0) {
    lx = (w.eM22 * total.x - w.eM21 * total.y) / det;
    ly = (-w.eM12 * total.x + w.eM11 * total.y) / det;
  }
  const IFIMETRICS& ifi = *layout.font.metrics;
  size->cx = Round(std::hypot(lx, ly));
  size->cy = Round((double(ifi.fwdWinAscender) + ifi.fwdWinDescender) * layout.sy);
  return true;
}

// The text DrawTextW shows: without DT_NOPREFIX an ampersand marks the next
// character (dropped; "&&" is one ampersand).
std::u16string VisibleText(std::u16string_view text, UINT format) {
  if (format & DT_NOPREFIX) return std::u16string(text);
  std::u16string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') ++i;
      else continue;
    }
    shown.push_back(text[i]);
  }
  return shown;
}

// The lines of DrawTextW: split at line feeds (carriage returns before them
// dropped) unless DT_SINGLELINE, and with DT_WORDBREAK at spaces wherever a
// line would be wider than `width`. A word wider than that stays whole.
bool BreakLines(TextDc& dc, const std::u16string& text, UINT format, LONG width,
                std::vector<std::u16string>* lines) {
  std::vector<std::u16string> hard;
  if (format & DT_SINGLELINE) {
    hard.push_back(text);
  } else {
    std::size_t from = 0;
    for (;;) {
      const std::size_t end = text.find(u'\n', from);
      std::u16string line = text.substr(from, end == std::u16string::npos ? std::u16string::npos : end - from);
      if (!line.empty() && line.back() == u'\r') line.pop_back();
      hard.push_back(line);
      if (end == std::u16string::npos) break;
      from = end + 1;
    }
  }
  if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) {
    *lines = std::move(hard);
    return true;
  }
  for (const std::u16string& line : hard) {
    std::u16string current;
    std::size_t at = 0;
    while (at < line.size()) {
      std::size_t end = line.find(u' ', at);
      if (end == std::u16string::npos) end = line.size();
      const std::u16string word = line.substr(at, end - at);
      std::u16string candidate = current.empty() ? word : current + u' ' + word;
      SIZE size{};
      if (!Extent(dc, candidate, &size)) return false;
      if (size.cx > width && !current.empty()) {
        lines->push_back(current);
        current = word;
      } else {
        current = std::move(candidate);
      }
      at = end + 1;
    }
    lines->push_back(current);
  }
  return true;
}

}  // namespace

}  // namespace tarn::gdi::front

using namespace tarn::gdi::front;

namespace tarn::gdi::front::local {

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
  DrawState* state = StateOf(hdc);
  return state ? std::exchange(state->textColour, color) : CLR_INVALID;
}

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
  DrawState* state = StateOf(hdc);
  return state ? std::exchange(state->backColour, color) : CLR_INVALID;
}

int WINAPI SetBkMode(HDC hdc, int mode) {
  DrawState* state = StateOf(hdc);
  if (!state || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(state->backMode, mode);
}

UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
  DrawState* state = StateOf(hdc);
  if (!state) return GDI_ERROR;
  return std::exchange(state->textAlign, align);
}

BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                        const INT* lpDx) {
  TextDc t;
  if (IsMemoryDc(hdc)) {
    TextDcOf(hdc, &t);
  } else {
    DeviceContext* dc = DrawingDc(hdc, INDEX_DrvTextOut, HOOK_TEXTOUT);
    if (!dc) return FALSE;
    TextDcOf(hdc, &t);
  }
  if (c != 0 && lpString == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (c == 0 && !((options & ETO_OPAQUE) && lprect)) return TRUE;  // an empty string may still paint its rectangle
  try {
    return WriteText(t, x, y, options, lprect, lpString, c, lpDx);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
  TextDc t;
  if (!TextDcOf(hdc, &t)) return FALSE;
  if (c < 0 || (c > 0 && !lpString) || !psizl) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    return Extent(t, std::u16string_view(lpString ? lpString : u"", static_cast<std::size_t>(c)), psizl);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
  TextDc t;
  if (!TextDcOf(hdc, &t)) return FALSE;
  if (!lptm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Layout layout;
  if (!ScaleFont(t, &layout)) return FALSE;
  const IFIMETRICS& ifi = *layout.font.metrics;
  const LOGFONTW& lf = layout.lf;
  *lptm = TEXTMETRICW{};
  // The height is the extent's (the whole cell rounded once).
  lptm->tmAscent = Round(ifi.fwdWinAscender * layout.sy);
  lptm->tmHeight = Round((double(ifi.fwdWinAscender) + ifi.fwdWinDescender) * layout.sy);
  lptm->tmDescent = lptm->tmHeight - lptm->tmAscent;
  lptm->tmInternalLeading = std::max<LONG>(0, lptm->tmHeight - Round(layout.em));
  lptm->tmAveCharWidth = Round(ifi.fwdAveCharWidth * layout.sx);
  lptm->tmMaxCharWidth = Round(ifi.fwdMaxCharInc * layout.sx);
  lptm->tmWeight = lf.lfWeight != 0 ? lf.lfWeight : static_cast<LONG>(ifi.usWinWeight);
  lptm->tmDigitizedAspectX = static_cast<LONG>(t.dpiX);
  lptm->tmDigitizedAspectY = static_cast<LONG>(t.dpiY);
  lptm->tmFirstChar = u' ';
  lptm->tmLastChar = 0xFFFF;
  lptm->tmDefaultChar = u'?';
  lptm->tmBreakChar = u' ';
  lptm->tmItalic = lf.lfItalic ? 1 : 0;
  lptm->tmUnderlined = lf.lfUnderline ? 1 : 0;
  lptm->tmStruckOut = lf.lfStrikeOut ? 1 : 0;
  lptm->tmPitchAndFamily = TMPF_FIXED_PITCH | (layout.font.face ? TMPF_TRUETYPE | TMPF_VECTOR : TMPF_DEVICE);
  lptm->tmCharSet = lf.lfCharSet;
  return TRUE;
}

int WINAPI GetTextFaceW(HDC hdc, int c, LPWSTR lpName) {
  TextDc t;
  if (!TextDcOf(hdc, &t)) return 0;
  if (c < 0 || (c > 0 && lpName == nullptr) || (c == 0 && lpName != nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  try {
    RealFont font;
    if (!Realise(t, t.draw->font, &font)) return 0;
    const std::u16string_view family(NameAt(font.metrics, font.metrics->dpwszFamilyName));
    if (lpName == nullptr) return static_cast<int>(family.size() + 1);
    const std::size_t n = std::min<std::size_t>(family.size(), static_cast<std::size_t>(c - 1));
    std::copy_n(family.data(), n, lpName);
    lpName[n] = 0;
    return static_cast<int>(n + 1);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
  TextDc t;
  if (!TextDcOf(hdc, &t)) return 0;
  TextDc* dc = &t;
  if (!lprc || cchText < -1 || (cchText != 0 && !lpchText)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  try {
    const std::u16string_view given = cchText == -1 ? std::u16string_view(lpchText)
                                                    : std::u16string_view(lpchText ? lpchText : u"",
                                                                          static_cast<std::size_t>(cchText));
    std::vector<std::u16string> lines;
    if (!BreakLines(*dc, VisibleText(given, format), format, lprc->right - lprc->left, &lines)) return 0;
    std::vector<SIZE> sizes(lines.size());
    LONG width = 0, height = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!Extent(*dc, lines[i], &sizes[i])) return 0;
      width = std::max(width, sizes[i].cx);
      height += sizes[i].cy;
    }
    if (format & DT_CALCRECT) {
      lprc->right = lprc->left + width;
      lprc->bottom = lprc->top + height;
      return height;
    }
    LONG top = lprc->top;
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) top += (lprc->bottom - lprc->top - height) / 2;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) top = lprc->bottom - height;
    // Lines are placed from their top left corner, whatever the caller's
    // alignment; a right-to-left reading order is kept.
    const UINT align = dc->draw->textAlign;
    dc->draw->textAlign = TA_LEFT | TA_TOP | (align & TA_RTLREADING);
    const UINT options = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
    BOOL drawn = TRUE;
    for (std::size_t i = 0; i < lines.size() && drawn; ++i) {
      LONG x = lprc->left;
      if (format & DT_CENTER) x += (lprc->right - lprc->left - sizes[i].cx) / 2;
      else if (format & DT_RIGHT) x = lprc->right - sizes[i].cx;
      drawn = local::ExtTextOutW(hdc, x, top, options, lprc, lines[i].c_str(), static_cast<UINT>(lines[i].size()), nullptr);
      top += sizes[i].cy;
    }
    dc->draw->textAlign = align;
    return drawn ? height : 0;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

}  // namespace tarn::gdi::front::local
