// The body of DrvTextOut: the opaque background, each glyph run of the
// string in a resident font or in a font downloaded for the page (TrueType
// outlines or glyph bitmaps), then underline and strike-out rectangles.
// Characters are placed by explicit escapements from the engine's glyph
// positions, so the printer never positions them from its own metrics.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tarndraw/job_pipeline.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_writer.h"
#include "tarnplat/winnls.h"
#include "tarnrender/render.h"
#include "tarnrender/text.h"

using tarnrender::TextAttributes;
using tarnrender::TrueTypeFontTables;

namespace {

// Character attributes the engine's simulations add to outline fonts.
constexpr float kItalicShear = 0.3162f;
constexpr float kBoldValue = 0.015f;

// A one-pixel RGB image of the text colour, as the page colour scan takes it.
constexpr int kTrackImageRgb = 4;
constexpr int kTrackBitsPerPixel = 24;

// The engine ends its list of extra rectangles with an all-zero one; txt_TextOut stops on this
// test.
bool AllZero(const RECTL& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// The rectangle with its edges ordered (left <= right, top <= bottom).
int FillRectangle(DriverPdev* pdev, const RECTL& r) {
  // Returns the writer's code, where 0 is success, unlike the helpers here that return true or 1.
  RECTL ordered{};
  path_NormaliseRect(POINTL{r.left, r.top}, POINTL{r.right, r.bottom}, &ordered);
  return xl_Rectangle(pdev, XlPoint{ordered.left, ordered.top}, XlPoint{ordered.right, ordered.bottom});
}

// The face name in the ANSI code page, whole characters only, at most
// kFaceNameBytes bytes (a double-byte or UTF-8 character is never cut).
bool AnsiFaceName(const WCHAR* face, std::string* out) {
  out->clear();
  for (std::size_t i = 0; face[i] != 0;) {
    // A surrogate pair such as D83D DE00 is one character and must be converted in one call.
    // Reading face[i + 1] stays inside the string, since face[i] is not the terminator.
    const bool pair = face[i] >= 0xD800 && face[i] < 0xDC00 && face[i + 1] >= 0xDC00 && face[i + 1] < 0xE000;
    const std::size_t units = pair ? 2 : 1;
    char bytes[8] = {};
    // One character at a time, so that its byte length is known before it is added to the name.
    const int n = WideCharToMultiByte(CP_ACP, 0, face + i, static_cast<int>(units), bytes, sizeof bytes, nullptr,
                                      nullptr);
    if (n <= 0) return false;
    // Reaching the limit is no error: with one byte left, a two-byte character is dropped whole
    // and the shorter name is used.
    if (out->size() + static_cast<std::size_t>(n) > tarnrender::kFaceNameBytes) break;
    out->append(bytes, static_cast<std::size_t>(n));
    i += units;
  }
  return true;
}

// Brush, null pen and even-odd fill for rectangles filled with `brush`.
bool SelectRectangleBrush(DriverPdev* pdev, BRUSHOBJ* brush, POINTL* origin, MIX mix) {
  const ROP4 rop4 = img_MixToRop4(mix);
  if (img_SelectBrush(pdev, tarnrender::kSelectBrush, origin, brush, &rop4) != 1) return false;
  // Without the null pen, the rectangles would also be outlined with whatever pen was selected
  // last.
  return xl_SetPenNull(pdev) == 0 && xl_SetFillMode(pdev, xlenum::kEvenOdd) == 0;
}

// The hex digits of a float's bit pattern.
void AppendFloatBits(std::string* name, float value) {
  // The exact bits are used so that two values differing only in the last place still give
  // different names; 1.0f gives ":3F800000".
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  char buf[16];
  std::snprintf(buf, sizeof buf, ":%08X", bits);
  *name += buf;
}

// Draws the run once, and a second time with pass 1 if an annotation needs its see-through pass.
// Returns 1 only if each pass that was due succeeded.
int DrawRun(DriverPdev* pdev, BRUSHOBJ* foreground, ULONG count, GLYPHPOS* glyphs, FONTOBJ* font, STROBJ* text,
            const WCHAR* chars, MIX mix) {
  if (txt_DrawGlyphRun(pdev, foreground, count, glyphs, font, text, chars, mix, 0) != 1) return 0;
  if (job_IsAnnotationPass(pdev) && job_AnnotationSecondPass(pdev))
    return txt_DrawGlyphRun(pdev, foreground, count, glyphs, font, text, chars, mix, 1);
  return 1;
}

}  // namespace

// Order matters on the page: held images, page start, clip, opaque background, glyphs, then the
// extra rectangles on top. A failing step returns FALSE, and what was written before it stays in
// the stream.
BOOL txt_TextOut(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                 BRUSHOBJ* foreground, BRUSHOBJ* background, POINTL* origin, MIX mix) {
  if (surface == nullptr || text == nullptr || font == nullptr || foreground == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* pdev = static_cast<DriverPdev*>(surface->dhpdev);
  if (!gd_IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if ((pdev->ddiState & tarndraw::kDdiJobFailed) != 0) return FALSE;
  // Images held back go out first, so the text lands above them; a flush
  // that fails does not keep the text from the page.
  img_CacheFlush(pdev, tarnrender::kFlushInOrder);
  if (job_EnsurePageStarted(pdev) != 0) return FALSE;
  // An annotation is drawn with a null clip instead of the caller's, and nothing is set at all
  // where the job ignores clips.
  if (!job_IsClipIgnored(pdev) && path_ApplyClip(pdev, job_IsAnnotationPass(pdev) ? nullptr : clip, nullptr) != 1)
    return FALSE;

  // Painted before the glyphs, or it would cover them.
  if (opaque != nullptr) {
    if (!SelectRectangleBrush(pdev, background, origin, mix) || FillRectangle(pdev, *opaque) != 0) return FALSE;
  }

  // A non-null pgp holds all the glyphs at once; otherwise the engine hands them out in batches.
  if (text->pgp != nullptr) {
    if (DrawRun(pdev, foreground, text->cGlyphs, text->pgp, font, text, text->pwszOrg, mix) != 1) return FALSE;
  } else {
    STROBJ_vEnumStart(text);
    const WCHAR* chars = text->pwszOrg;
    BOOL more = TRUE;
    while (more) {
      ULONG count = 0;
      GLYPHPOS* glyphs = nullptr;
      // The last batch arrives together with FALSE, so the flag is tested only after that batch
      // has been drawn.
      more = STROBJ_bEnum(text, &count, &glyphs);
      if (DrawRun(pdev, foreground, count, glyphs, font, text, chars, mix) != 1) return FALSE;
      // Keeps the characters in step with the glyphs: after a batch of 40, the next one starts at
      // character 40.
      if (chars != nullptr) chars += count;
    }
  }

  if (extra != nullptr) {
    if (!SelectRectangleBrush(pdev, foreground, origin, mix)) return FALSE;
    for (const RECTL* r = extra; !AllZero(*r); ++r)
      if (FillRectangle(pdev, *r) != 0) return FALSE;
  }
  return TRUE;
}

// Takes one run from brush to text operator and returns 1 on success, 0 on failure. The font kind
// may change on the way: the coverage check and the attribute step both get its address, so the
// code after them must test `kind` again and not rely on the first choice.
int txt_DrawGlyphRun(DriverPdev* pdev, BRUSHOBJ* foreground, ULONG count, GLYPHPOS* glyphs, FONTOBJ* font,
                     STROBJ* text, const WCHAR* chars, MIX mix, int pass) {
  // An empty run succeeds before any printer state is touched.
  if (count == 0) return 1;
  if (chars == nullptr || glyphs == nullptr) return 0;
  if (txt_SelectTextBrush(pdev, foreground, mix, pass) != 1) return 0;
  std::vector<WCHAR> buffer(chars, chars + count);
  int kind = tarnrender::kFontKindTrueType;
  std::uint32_t deviceIndex = tarnrender::kNoDeviceFont;
  int glyphIndexFlag = 0;
  if (txt_ChooseFontKind(pdev, font, text, &kind, &deviceIndex, &glyphIndexFlag) != 0) return 0;
  if (kind == tarnrender::kFontKindDevice &&
      txt_CheckDeviceFontCoverage(pdev, font, deviceIndex, buffer.data(), count, &kind) != 0)
    return 0;
  TextAttributes attributes{};
  TrueTypeFontTables tables{};
  if (txt_PrepareTextAttributes(pdev, font, text, &kind, deviceIndex, &attributes, &tables) != 0) return 0;
  // Starts as the characters themselves; either branch below replaces them with the codes the
  // chosen font understands.
  std::vector<std::uint16_t> codes(buffer.begin(), buffer.end());
  if (kind == tarnrender::kFontKindDevice) {
    // The printer's font takes codes of its own symbol set.
    txt_ResidentRunCodes(&attributes.symbolSet, buffer.data(), count, codes.data());
  } else {
    // A downloaded font is addressed by glyph handle, not by character, and only the low 16 bits
    // fit a code: handle 0x10041 becomes 0x0041.
    for (ULONG i = 0; i < count; ++i) codes[i] = static_cast<std::uint16_t>(glyphs[i].hg & 0xFFFF);
    const TrueTypeFontTables* t = kind == tarnrender::kFontKindTrueType ? &tables : nullptr;
    // The header comes first, as the glyphs are added to the font it defines.
    if (txt_DownloadFontHeader(pdev, font, text, count, kind, attributes, t) != 0) return 0;
    if (txt_DownloadGlyphs(pdev, font, text, count, glyphs, kind, attributes, t, codes.data(), chars) != 0) return 0;
  }
  // txt_EmitText reports success as 0, this function as 1.
  return txt_EmitText(pdev, count, codes.data(), glyphs, text, attributes) == 0 ? 1 : 0;
}

// Sets raster operation, text colour and fill rule for one pass; returns 1 or 0.
int txt_SelectTextBrush(DriverPdev* pdev, BRUSHOBJ* foreground, MIX mix, int pass) {
  if (pdev == nullptr || foreground == nullptr) return 0;
  const ROP4 rop4 = img_MixToRop4(mix);
  // The low byte of a ROP4 is its foreground operation: 0xAACC gives 0xCC.
  if (xl_SetRop(pdev, static_cast<std::uint8_t>(rop4 & 0xFF)) != 0) return 0;
  // A pattern brush has no one colour: its text is black.
  const ULONG colour = foreground->iSolidColor == TARN_NOT_SOLID ? 0 : foreground->iSolidColor;
  const bool annotation = job_IsAnnotationPass(pdev) != 0;
  if (annotation) {
    // The colour has its first component in the low byte, so 0x112233 becomes the bytes 33 22 11.
    const BYTE pixel[3] = {static_cast<BYTE>(colour), static_cast<BYTE>(colour >> 8), static_cast<BYTE>(colour >> 16)};
    if (clr_TrackColour(pdev->render.pageColourFlag, &pdev->job.pageColourTable, pdev, pixel, 1, 1, nullptr, 0,
                        kTrackImageRgb, kTrackBitsPerPixel) != 0)
      return 0;
  }
  if (xl_SetPaintTxMode(pdev, 0) != 0 || xl_SetSourceTxMode(pdev, 0) != 0) return 0;
  // Where a second pass follows, the first one uses the pattern too, and `pass` tells the two
  // apart. Other text gets a plain solid source.
  if (annotation && job_AnnotationSecondPass(pdev)) {
    if (img_SetSeeThroughPattern(pdev, tarnrender::kSelectBrush, colour, pass) != 1) return 0;
  } else if (img_SetSolidSource(pdev, colour, tarnrender::kSelectBrush, 1) != 1) {
    return 0;
  }
  return xl_SetFillMode(pdev, xlenum::kEvenOdd) == 0 ? 1 : 0;
}

// Decides between printer font, outlines and bitmaps. Returns 0 with the outputs set, or -1 on
// failure; *deviceIndex is other than kNoDeviceFont only when the kind is a device font.
int txt_ChooseFontKind(DriverPdev* pdev, FONTOBJ* font, STROBJ* text, int* kind, std::uint32_t* deviceIndex,
                       int* glyphIndexFlag) {
  if (pdev == nullptr || font == nullptr || text == nullptr) return -1;
  *kind = tarnrender::kFontKindTrueType;
  *deviceIndex = tarnrender::kNoDeviceFont;
  *glyphIndexFlag = 0;
  // Such a string skips both printer-font branches and goes straight to the outline or bitmap
  // choice at the end.
  if ((text->flAccel & tarnrender::kEngineGlyphIndexString) != 0) {
    *glyphIndexFlag = 1;
  } else if ((font->flFontType & FO_TYPE_DEVICE) != 0) {
    std::uint32_t index = 0;
    if (txt_MatchIndexOfFace(pdev, font->iFace, &index) != 0) return -1;
    *kind = tarnrender::kFontKindDevice;
    *deviceIndex = index;
    return 0;
  } else if (gd_GetSettingShort(pdev, tarndraw::fid::kTrueTypeOption) == DMTT_SUBDEV && !job_IsAnnotationPass(pdev)) {
    // The document's TrueType text may stand in a printer font; a stamp's or
    // annotation's text keeps the face, weight and slant chosen for it in
    // its editor, which a printer font would not show.
    std::uint32_t index = tarnrender::kNoDeviceFont;
    // A non-zero return is a failure. Finding no substitute is not: the index then stays
    // kNoDeviceFont and the font is downloaded.
    if (txt_FindSubstituteDeviceFont(pdev, font, &index) != 0) return -1;
    if (index != tarnrender::kNoDeviceFont) {
      *kind = tarnrender::kFontKindDevice;
      *deviceIndex = index;
      return 0;
    }
  }
  // Outlines need both a TrueType font and the bitmap setting switched off; all other fonts go as
  // bitmaps.
  const bool outlines = (font->flFontType & FO_TYPE_TRUETYPE) != 0 &&
                        gd_GetSettingShort(pdev, tarndraw::fid::kTrueTypeAsBitmaps) == 0;
  *kind = outlines ? tarnrender::kFontKindTrueType : tarnrender::kFontKindBitmap;
  return 0;
}

// Turns the font's transform into size, angle, scale and shear. *kind is input and output: an
// outline font may leave here as a bitmap font. Returns 0, or -1 on failure.
int txt_PrepareTextAttributes(DriverPdev* pdev, FONTOBJ* font, STROBJ*, int* kind, std::uint32_t deviceIndex,
                              TextAttributes* attributes, TrueTypeFontTables* tables) {
  if (pdev == nullptr || font == nullptr || kind == nullptr || attributes == nullptr || tables == nullptr) return -1;
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  XFORMOBJ* transform = FONTOBJ_pxoGetXform(font);
  if (ifi == nullptr || transform == nullptr) return -1;
  XFORML m{};
  if (XFORMOBJ_iGetXform(transform, &m) == DDI_ERROR) return -1;
  int angle = 0;
  float scaleX = 0, scaleY = 0, shearX = 0;
  txt_DecomposeFontTransform(m.eM11, m.eM12, m.eM21, m.eM22, &angle, &scaleX, &scaleY, &shearX);
  float size = static_cast<float>(ifi->fwdUnitsPerEm);
  // The vertical scale moves into the size, leaving only its sign: 2048 units with scaleY -0.02
  // and scaleX 0.03 give size 40.96, scaleX 1.5 and scaleY -1. A flattened transform has scaleY 0
  // and must not be divided by.
  if (scaleY != 0) {
    const float magnitude = scaleY < 0 ? -scaleY : scaleY;
    size = static_cast<float>(ifi->fwdUnitsPerEm) * magnitude;
    scaleX /= magnitude;
    scaleY = scaleY < 0 ? -1.0f : 1.0f;
  }
  const WCHAR* face = txt_FaceName(font);
  // A leading '@' is how Windows marks a face for vertical writing.
  const bool vertical = face != nullptr && face[0] == u'@';
  // Vertical faces always go as bitmaps, and so does a font whose tables
  // cannot be read (or must not be: CFF outlines, damaged files).
  if (*kind == tarnrender::kFontKindTrueType &&
      (vertical || txt_LoadTrueTypeTables(pdev, font, face, tables) != 0))
    *kind = tarnrender::kFontKindBitmap;
  *attributes = TextAttributes{};
  // Whole degrees from 0 to 359, so the cast loses nothing.
  attributes->angle = static_cast<std::int16_t>(angle);
  attributes->scaleX = scaleX;
  attributes->scaleY = scaleY;
  attributes->shearX = shearX;
  attributes->shearY = 0;
  attributes->charSize = size;
  // Must follow the fields above, because a bitmap font's name is built from size, angle and
  // scale, and the call then resets the last two.
  if (txt_BuildFontName(pdev, font, *kind, deviceIndex, attributes) != 0) return -1;
  attributes->subMode = vertical ? 1 : 0;
  attributes->writingMode = vertical ? 1 : 0;
  if (*kind == tarnrender::kFontKindBitmap) {
    attributes->shearX = 0;
    attributes->shearY = 0;
    attributes->boldValue = 0;
  } else {
    // Added to the shear of the transform, not put in its place: 0.1 becomes 0.4162.
    if ((font->flFontType & FO_SIM_ITALIC) != 0) attributes->shearX += kItalicShear;
    attributes->boldValue = (font->flFontType & FO_SIM_BOLD) != 0 ? kBoldValue : 0.0f;
  }
  return 0;
}

// Builds the name that txt_EmitText selects the font by, and sets the matching symbol set. Two
// fonts with different glyph data must not end up with the same name.
int txt_BuildFontName(DriverPdev* pdev, FONTOBJ* font, int kind, std::uint32_t deviceIndex,
                      TextAttributes* attributes) {
  if (pdev == nullptr || font == nullptr || attributes == nullptr) return -1;
  std::string name;
  if (kind == tarnrender::kFontKindDevice) {
    const DeviceFontMatch* match = txt_GetDeviceFontMatch(pdev, deviceIndex);
    if (match == nullptr) return -1;
    // The length is bounded because a name filling the whole array need have no terminator.
    name.assign(match->pclName, strnlen(match->pclName, sizeof match->pclName));
    attributes->symbolSet = match->symbolSet;
  } else {
    const WCHAR* face = txt_FaceName(font);
    if (face == nullptr) return -1;
    if (!AnsiFaceName(face, &name)) return -1;
    const IFIMETRICS* ifi = FONTOBJ_pifi(font);
    if (kind == tarnrender::kFontKindTrueType) {
      // Size and angle stay out of the name, since the printer scales and turns outlines: one
      // download serves them all. A bold face gives "Face:OL:B".
      name += ":OL";
      if (ifi != nullptr && (ifi->fsSelection & FM_SEL_BOLD) != 0) name += ":B";
      if (ifi != nullptr && (ifi->fsSelection & FM_SEL_ITALIC) != 0) name += ":I";
      attributes->symbolSet = tarnrender::kSymbolSetTrueType;
    } else {
      // A bitmap fits one size, angle and width only, so all three go into the name: size 40, 90
      // degrees and scale 1 give "Face:42200000:005A:3F800000:BM".
      AppendFloatBits(&name, attributes->charSize);
      char angle[8];
      // The 16-bit cast keeps the angle to four digits, so colon, digits and terminator take 6 of
      // the 8 bytes.
      std::snprintf(angle, sizeof angle, ":%04X", static_cast<unsigned>(static_cast<std::uint16_t>(attributes->angle)));
      name += angle;
      AppendFloatBits(&name, attributes->scaleX);
      name += ":BM";
      // Simulated weight and slant are part of a bitmap's shape and so of its name; for outlines
      // they are sent as character attributes instead.
      if ((font->flFontType & FO_SIM_BOLD) != 0) name += ":B";
      if ((font->flFontType & FO_SIM_ITALIC) != 0) name += ":I";
      attributes->symbolSet = tarnrender::kSymbolSetBitmap;
      // The bitmaps carry size, rotation and width already.
      attributes->angle = 0;
      attributes->scaleX = 1.0f;
    }
  }
  // A name that is too long fails instead of being cut, as two cut names could become equal.
  if (name.size() > tarnrender::kFontNameBytes) return -1;
  // The zero padding lets txt_EmitText find the length again with strnlen.
  std::memset(attributes->fontName, 0, sizeof attributes->fontName);
  std::memcpy(attributes->fontName, name.data(), name.size());
  return 0;
}

// Writes the character attributes, the font, the start position and the text with its escapements.
// Returns 0 on success, like the writer it calls.
int txt_EmitText(DriverPdev* pdev, ULONG count, const std::uint16_t* codes, const GLYPHPOS* glyphs, STROBJ* text,
                 const TextAttributes& a) {
  if (pdev == nullptr || count == 0 || codes == nullptr || glyphs == nullptr || text == nullptr) return -1;
  std::vector<std::int16_t> xs(count, 0), ys(count, 0);
  bool hasX = false, hasY = false;
  // A step that a 16-bit escapement cannot carry would put the following
  // characters somewhere else: the run fails instead.
  auto fits = [](LONG v) {
    return v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max();
  };
  if (count == 1) {
    // There is no next character to step to; the single x escapement is sent as 0.
    hasX = true;
  } else if (text->ulCharInc != 0) {
    // Equal spacing: one step serves the whole run, along x or y but not both. A reversed string
    // runs the other way, so 24 becomes -24.
    LONG step = static_cast<LONG>(text->ulCharInc);
    if ((text->flAccel & SO_REVERSED) != 0) step = -step;
    if (!fits(step)) return -1;
    hasX = (text->flAccel & SO_HORIZONTAL) != 0;
    hasY = !hasX;
    std::fill((hasX ? xs : ys).begin(), (hasX ? xs : ys).end(), static_cast<std::int16_t>(step));
  } else {
    // Entry i is the way from glyph i to glyph i + 1, and the last entry stays 0: x positions 100,
    // 112 and 130 give 12, 18, 0.
    for (ULONG i = 0; i + 1 < count; ++i) {
      const LONG dx = glyphs[i + 1].ptl.x - glyphs[i].ptl.x;
      const LONG dy = glyphs[i + 1].ptl.y - glyphs[i].ptl.y;
      if (!fits(dx) || !fits(dy)) return -1;
      xs[i] = static_cast<std::int16_t>(dx);
      ys[i] = static_cast<std::int16_t>(dy);
    }
    // An axis on which no glyph leaves the first one's position is flagged as unused, so level
    // text sends no y escapements.
    for (ULONG i = 1; i < count; ++i) {
      hasX = hasX || glyphs[i].ptl.x != glyphs[0].ptl.x;
      hasY = hasY || glyphs[i].ptl.y != glyphs[0].ptl.y;
    }
  }
  const auto nameLength = static_cast<std::uint32_t>(strnlen(a.fontName, sizeof a.fontName));
  if (xl_SetCharBoldValue(pdev, a.boldValue) != 0) return -1;
  if (xl_SetCharShear(pdev, a.shearX, a.shearY) != 0) return -1;
  if (xl_SetCharScale(pdev, a.scaleX, a.scaleY) != 0) return -1;
  if (xl_SetCharSubMode(pdev, 1, &a.subMode) != 0) return -1;
  if (xl_SetCharAttributes(pdev, a.writingMode) != 0) return -1;
  if (xl_SetFont(pdev, nameLength, reinterpret_cast<const std::uint8_t*>(a.fontName), a.charSize, a.symbolSet) != 0)
    return -1;
  // Only the first glyph is placed absolutely; the others follow from it by the escapements.
  if (xl_SetCursor(pdev, XlPoint{glyphs[0].ptl.x, glyphs[0].ptl.y}) != 0) return -1;
  if (xl_SetCharAngle(pdev, a.angle) != 0) return -1;
  return xl_Text(pdev, count, codes, hasX, hasY, xs.data(), ys.data());
}
