// Font files read with FreeType: the IFIMETRICS of a face from its own
// tables, and font objects whose glyphs FreeType renders as 1-bpp images
// under the font transform, with simulated bold and italic.
//
// Glyphs are loaded unscaled and unhinted (font units) and transformed
// here: the font transform may rotate, shear or mirror, which hinting
// could not follow, and the images must match the outlines a driver
// downloads for the same text.
#include "font_freetype.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_set>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tarnplat/byte_order.h"

namespace tarn::gdi {

namespace {

// Simulated italic slants glyphs by this much (x grows by it times y, in
// font units): 12 degrees.
constexpr double kItalicShear = 0.2126;
// Simulated bold widens every stroke by this part of the em.
constexpr double kBoldPerEm = 1.0 / 24.0;
// A glyph image larger than this is refused (a hostile transform or font).
constexpr double kMaxGlyphBytes = 32.0 * 1024 * 1024;
// FT_Outline_Transform works in 16.16; outlines come out in 26.6.
constexpr double kFixedOne = 65536.0;
constexpr double kSubpixels = 64.0;
// Weight at and above which a face counts as bold.
constexpr USHORT kBoldWeight = 600;
constexpr BYTE kAnsiCharset = 0, kSymbolCharset = 2;
constexpr BYTE kFixedPitch = 1, kVariablePitch = 2;
constexpr BYTE kFamilyRoman = 0x10, kFamilySwiss = 0x20, kFamilyModern = 0x30;

// Ids start at 1, so 0, the value in a face that has not been opened, names no open face. The
// counter is atomic because faces may be opened on several threads.
std::atomic<ULONG_PTR> g_nextFaceId{1};

}  // namespace

// One open font file, shared through shared_ptr by the font objects made from it. Open fills the
// members once. After that, FreeType still changes the face itself, since each glyph is loaded
// into its single slot, and lock_ guards those uses. The metrics and the mapped bytes are read
// without the lock, and font objects hand out pointers into both, so neither may move while the
// face lives.
class FreeTypeFace {
 public:
  ~FreeTypeFace() {
    // FreeType reads the mapping until its face is done.
    if (face_) FT_Done_Face(face_);
    // Each member is tested because Open can stop part way and leave the later ones null; the
    // destructor then releases just what was acquired.
    if (library_) FT_Done_FreeType(library_);
    if (file_) munmap(const_cast<FT_Byte*>(file_), fileSize_);
  }

  bool Open(const std::string& path, ULONG faceIndex);

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  // The untouched file, mapped read-only and shared: FreeType's memory and
  // the bytes drivers download. Only the pages of the tables and glyphs
  // used are ever read from disk.
  const FT_Byte* file_ = nullptr;
  std::size_t fileSize_ = 0;
  // Held as 64-bit words so that the structures laid over it are aligned to 8 bytes.
  std::vector<std::uint64_t> metrics_;  // the IFIMETRICS block
  bool glyf_ = false;
  // True when no Unicode character map could be selected but the Microsoft symbol one could.
  // FaceGlyphIndex then tries a second code for low characters.
  bool symbol_ = false;
  ULONG_PTR id_ = 0;
  std::mutex lock_;  // FreeType's face is not thread-safe

 private:
  void BuildMetrics();
};

namespace {

// The outer loop sets the preference: the whole name table is searched for one pick before the
// next is tried, so a US English record wins even when it stands last. A record that decodes to
// nothing is passed over. An empty result sends BuildMetrics to its fallbacks.
std::u16string NameOf(FT_Face face, FT_UShort nameId) {
  // Windows names first (US English, then any language), then Unicode, then Macintosh Roman.
  struct Pick {
    FT_UShort platform;
    int encoding;  // -1: any
    int language;  // -1: any
  };
  const Pick picks[] = {{TT_PLATFORM_MICROSOFT, TT_MS_ID_UNICODE_CS, TT_MS_LANGID_ENGLISH_UNITED_STATES},
                        {TT_PLATFORM_MICROSOFT, TT_MS_ID_UNICODE_CS, -1},
                        {TT_PLATFORM_MICROSOFT, TT_MS_ID_SYMBOL_CS, -1},
                        {TT_PLATFORM_MICROSOFT, TT_MS_ID_UCS_4, -1},
                        {TT_PLATFORM_APPLE_UNICODE, -1, -1},
                        {TT_PLATFORM_MACINTOSH, TT_MAC_ID_ROMAN, -1}};
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (const Pick& pick : picks) {
    for (FT_UInt i = 0; i < count; ++i) {
      FT_SfntName name{};
      if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != nameId || name.platform_id != pick.platform) continue;
      if (pick.encoding >= 0 && name.encoding_id != pick.encoding) continue;
      if (pick.language >= 0 && name.language_id != pick.language) continue;
      std::u16string text;
      if (pick.platform == TT_PLATFORM_MACINTOSH) {
        for (FT_UInt k = 0; k < name.string_len; ++k) text.push_back(name.string[k]);  // Latin-1 as an approximation
      } else {
        // These names are big-endian 16-bit units without a terminator: bytes 00 41 give U+0041.
        // Testing k + 1 drops an odd last byte instead of reading past the string.
        for (FT_UInt k = 0; k + 1 < name.string_len; k += 2)
          text.push_back(static_cast<char16_t>(tarnplat::GetBe16(name.string + k)));
      }
      while (!text.empty() && text.back() == 0) text.pop_back();
      if (!text.empty()) return text;
    }
  }
  return {};
}

std::u16string Widen(const char* s) {
  std::u16string out;
  for (; s && *s; ++s) out.push_back(static_cast<unsigned char>(*s));
  return out;
}

// The metrics are signed 16-bit values while some table fields are unsigned, so a usWinAscent of
// 40000 becomes 32767 rather than turning negative.
FWORD Word(long value) { return static_cast<FWORD>(std::clamp<long>(value, -32768, 32767)); }

}  // namespace

bool FreeTypeFace::Open(const std::string& path, ULONG faceIndex) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  // Font objects hand the file's size on as a ULONG.
  bool usable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                static_cast<unsigned long long>(st.st_size) <= std::numeric_limits<ULONG>::max();
  if (usable) {
    void* map = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    usable = map != MAP_FAILED;
    if (usable) {
      file_ = static_cast<const FT_Byte*>(map);
      fileSize_ = static_cast<std::size_t>(st.st_size);
    }
  }
  // A mapping outlives the descriptor it was made from, so the file need not stay open.
  close(fd);
  if (!usable) return false;
  if (FT_Init_FreeType(&library_) != 0) return false;
  if (FT_New_Memory_Face(library_, file_, static_cast<FT_Long>(fileSize_), static_cast<FT_Long>(faceIndex),
                         &face_) != 0) {
    face_ = nullptr;
    return false;
  }
  // BuildMetrics needs SFNT tables and RenderGlyph needs outlines, so other formats and
  // bitmap-only fonts stop here.
  if (!FT_IS_SFNT(face_) || !FT_IS_SCALABLE(face_) || face_->units_per_EM == 0) return false;
  FT_ULong length = 0;
  // With a null buffer and length 0 FreeType only reports the table's size, so success means that
  // the table exists.
  glyf_ = FT_Load_Sfnt_Table(face_, TTAG_glyf, 0, nullptr, &length) == 0;
  if (FT_Select_Charmap(face_, FT_ENCODING_UNICODE) != 0) symbol_ = FT_Select_Charmap(face_, FT_ENCODING_MS_SYMBOL) == 0;
  id_ = g_nextFaceId++;
  BuildMetrics();
  return !metrics_.empty();
}

void FreeTypeFace::BuildMetrics() {
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
  // FreeType marks a missing OS/2 table with version 0xFFFF. Clearing the pointer lets the tests
  // below take their fallbacks.
  if (os2 && os2->version == 0xFFFF) os2 = nullptr;
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HHEA));
  auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HEAD));
  auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face_, FT_SFNT_POST));

  std::u16string family = NameOf(face_, TT_NAME_ID_FONT_FAMILY);
  std::u16string style = NameOf(face_, TT_NAME_ID_FONT_SUBFAMILY);
  std::u16string full = NameOf(face_, TT_NAME_ID_FULL_NAME);
  std::u16string unique = NameOf(face_, TT_NAME_ID_UNIQUE_ID);
  if (family.empty()) family = Widen(face_->family_name);
  if (style.empty()) style = Widen(face_->style_name);
  // A family Foo with style Bold gives "Foo Bold"; with style Regular, or none, it gives "Foo".
  if (full.empty()) full = style.empty() || style == u"Regular" ? family : family + u" " + style;
  if (unique.empty()) unique = full;

  // The block: IFIMETRICS, FONTSIM, three FONTDIFFs, then the four names.
  const std::size_t simAt = (sizeof(IFIMETRICS) + 7) / 8 * 8;
  const std::size_t diffAt = simAt + sizeof(FONTSIM);
  std::size_t at = diffAt + 3 * sizeof(FONTDIFF);
  std::size_t nameAt[4];
  const std::u16string* names[4] = {&family, &style, &full, &unique};
  for (int i = 0; i < 4; ++i) {
    at = (at + 1) / 2 * 2;
    nameAt[i] = at;
    at += (names[i]->size() + 1) * sizeof(WCHAR);
  }
  // Zero-filled, so a field whose table is missing, or a simulation the face does not need, reads
  // as 0.
  metrics_.assign((at + 7) / 8, 0);
  auto* base = reinterpret_cast<std::uint8_t*>(metrics_.data());
  for (int i = 0; i < 4; ++i) std::memcpy(base + nameAt[i], names[i]->c_str(), (names[i]->size() + 1) * sizeof(WCHAR));

  IFIMETRICS& ifi = *reinterpret_cast<IFIMETRICS*>(base);
  ifi.cjThis = static_cast<ULONG>(at);
  ifi.dpwszFamilyName = static_cast<PTRDIFF>(nameAt[0]);
  ifi.dpwszStyleName = static_cast<PTRDIFF>(nameAt[1]);
  ifi.dpwszFaceName = static_cast<PTRDIFF>(nameAt[2]);
  ifi.dpwszUniqueName = static_cast<PTRDIFF>(nameAt[3]);
  // The table gives degrees in 16.16 and the metrics take tenths of a degree, so a slant of -12
  // degrees becomes -120.
  ifi.lItalicAngle = post ? static_cast<LONG>(std::lround(post->italicAngle / kFixedOne * 10.0)) : 0;
  ifi.jWinCharSet = symbol_ ? kSymbolCharset : kAnsiCharset;
  const bool fixed = post && post->isFixedPitch != 0;
  BYTE familyKind = 0;
  if (os2) {
    // Among PANOSE serif styles, 11 to 13 are the sans serif ones and 2 to 10 have serifs. Other
    // values leave the family open, and a fixed-pitch face is classed as modern whatever its
    // serifs.
    const BYTE serif = os2->panose[1];
    if (fixed) familyKind = kFamilyModern;
    else if (serif >= 11 && serif <= 13) familyKind = kFamilySwiss;
    else if (serif >= 2 && serif <= 10) familyKind = kFamilyRoman;
  }
  ifi.jWinPitchAndFamily = static_cast<BYTE>((fixed ? kFixedPitch : kVariablePitch) | familyKind);
  ifi.usWinWeight = os2 ? os2->usWeightClass : ((face_->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400);
  ifi.flInfo = (glyf_ ? FM_INFO_TECH_TRUETYPE : FM_INFO_TECH_OUTLINE_NOT_TRUETYPE) | FM_INFO_ARB_XFORMS | FM_INFO_1BPP |
               FM_INFO_RETURNS_BITMAPS | FM_INFO_RETURNS_OUTLINES | FM_INFO_RIGHT_HANDED |
               (fixed ? FM_INFO_CONSTANT_WIDTH | FM_INFO_OPTICALLY_FIXED_PITCH : 0);
  if (os2) {
    ifi.fsSelection = static_cast<USHORT>(os2->fsSelection & 0x7F);  // the FM_SEL_* bits share the table's
    ifi.fsType = os2->fsType;
  } else if (head) {
    ifi.fsSelection = static_cast<USHORT>(((head->Mac_Style & 1) ? FM_SEL_BOLD : 0) |
                                          ((head->Mac_Style & 2) ? FM_SEL_ITALIC : 0));
    if (ifi.fsSelection == 0) ifi.fsSelection = FM_SEL_REGULAR;
  }
  ifi.fwdUnitsPerEm = Word(face_->units_per_EM);
  if (head) ifi.fwdLowestPPEm = Word(head->Lowest_Rec_PPEM);
  if (os2) {
    ifi.fwdWinAscender = Word(os2->usWinAscent);
    ifi.fwdWinDescender = Word(os2->usWinDescent);
    ifi.fwdTypoAscender = Word(os2->sTypoAscender);
    ifi.fwdTypoDescender = Word(os2->sTypoDescender);
    ifi.fwdTypoLineGap = Word(os2->sTypoLineGap);
    ifi.fwdAveCharWidth = Word(os2->xAvgCharWidth);
    // The OS/2 table has these two heights only from version 2 on; for older tables they stay 0.
    if (os2->version >= 2) {
      ifi.fwdCapHeight = Word(os2->sCapHeight);
      ifi.fwdXHeight = Word(os2->sxHeight);
    }
    ifi.fwdSubscriptXSize = Word(os2->ySubscriptXSize);
    ifi.fwdSubscriptYSize = Word(os2->ySubscriptYSize);
    ifi.fwdSubscriptXOffset = Word(os2->ySubscriptXOffset);
    ifi.fwdSubscriptYOffset = Word(os2->ySubscriptYOffset);
    ifi.fwdSuperscriptXSize = Word(os2->ySuperscriptXSize);
    ifi.fwdSuperscriptYSize = Word(os2->ySuperscriptYSize);
    ifi.fwdSuperscriptXOffset = Word(os2->ySuperscriptXOffset);
    ifi.fwdSuperscriptYOffset = Word(os2->ySuperscriptYOffset);
    ifi.fwdStrikeoutSize = Word(os2->yStrikeoutSize);
    ifi.fwdStrikeoutPosition = Word(os2->yStrikeoutPosition);
    std::memcpy(ifi.achVendId, os2->achVendID, 4);
    std::memcpy(&ifi.panose, os2->panose, sizeof ifi.panose);
  } else {
    ifi.fwdWinAscender = Word(face_->ascender);
    // FreeType gives the descender as negative below the baseline, while this field counts
    // downwards as positive: -400 becomes 400.
    ifi.fwdWinDescender = Word(-face_->descender);
  }
  if (hhea) {
    ifi.fwdMacAscender = Word(hhea->Ascender);
    ifi.fwdMacDescender = Word(hhea->Descender);
    ifi.fwdMacLineGap = Word(hhea->Line_Gap);
    ifi.fwdMaxCharInc = Word(hhea->advance_Width_Max);
    ifi.ptlCaret = POINTL{hhea->caret_Slope_Run, hhea->caret_Slope_Rise};
  }
  if (ifi.ptlCaret.x == 0 && ifi.ptlCaret.y == 0) ifi.ptlCaret = POINTL{0, 1};
  if (ifi.fwdMaxCharInc == 0) ifi.fwdMaxCharInc = Word(face_->max_advance_width);
  if (post) {
    ifi.fwdUnderscoreSize = Word(post->underlineThickness);
    ifi.fwdUnderscorePosition = Word(post->underlinePosition);
  }
  // Characters: the first and last of the character map (the BMP), the
  // single-byte ones clipped to 0..255.
  FT_UInt glyph = 0;
  FT_ULong first = FT_Get_First_Char(face_, &glyph), last = first;
  const bool any = glyph != 0;
  // FreeType sets `glyph` to 0 at the end of the map, which ends the walk, as does a character
  // above 0xFFFF. With U+0020, U+00E9 and U+1F600 mapped, `last` ends as 0xE9.
  for (FT_ULong c = first; glyph != 0 && c <= 0xFFFF; c = FT_Get_Next_Char(face_, c, &glyph)) last = c;
  if (any) {
    ifi.wcFirstChar = static_cast<WCHAR>(std::min<FT_ULong>(first, 0xFFFF));
    ifi.wcLastChar = static_cast<WCHAR>(last);
  }
  const WCHAR defaultChar = os2 && os2->version >= 2 ? os2->usDefaultChar : 0;
  const WCHAR breakChar = os2 && os2->version >= 2 ? os2->usBreakChar : 0x20;
  ifi.wcDefaultChar = defaultChar;
  ifi.wcBreakChar = breakChar;
  ifi.chFirstChar = static_cast<BYTE>(std::min<WCHAR>(ifi.wcFirstChar, 0xFF));
  ifi.chLastChar = static_cast<BYTE>(std::min<WCHAR>(ifi.wcLastChar, 0xFF));
  ifi.chDefaultChar = static_cast<BYTE>(std::min<WCHAR>(defaultChar, 0xFF));
  ifi.chBreakChar = static_cast<BYTE>(std::min<WCHAR>(breakChar, 0xFF));
  ifi.ptlBaseline = POINTL{1, 0};
  ifi.ptlAspect = POINTL{1, 1};
  // In font units y grows upwards, so the top is yMax and is the larger number.
  ifi.rclFontBox = RECTL{static_cast<LONG>(face_->bbox.xMin), static_cast<LONG>(face_->bbox.yMax),
                         static_cast<LONG>(face_->bbox.xMax), static_cast<LONG>(face_->bbox.yMin)};

  // Simulations the face can take: bold for a face that is not, italic
  // likewise, both for a face that is neither.
  const bool bold = (ifi.fsSelection & FM_SEL_BOLD) || ifi.usWinWeight >= kBoldWeight;
  const bool italic = (ifi.fsSelection & FM_SEL_ITALIC) != 0;
  auto* sim = reinterpret_cast<FONTSIM*>(base + simAt);
  auto* diffs = reinterpret_cast<FONTDIFF*>(base + diffAt);
  auto diff = [&](int i, bool addBold, bool addItalic) {
    FONTDIFF& d = diffs[i];
    d.bWeight = ifi.panose.bWeight;
    d.usWinWeight = addBold ? 700 : ifi.usWinWeight;
    // The regular bit is removed because it contradicts the bold or italic bit being added; bits
    // the face already has are kept.
    d.fsSelection = static_cast<USHORT>((ifi.fsSelection & ~FM_SEL_REGULAR) | (addBold ? FM_SEL_BOLD : 0) |
                                        (addItalic ? FM_SEL_ITALIC : 0));
    d.fwdAveCharWidth = ifi.fwdAveCharWidth;
    d.fwdMaxCharInc = ifi.fwdMaxCharInc;
    // The simulated caret leans 213 across for 1000 up, the same slope by which RenderGlyph shears
    // the outline.
    d.ptlCaret = addItalic ? POINTL{static_cast<LONG>(std::lround(kItalicShear * 1000)), 1000} : ifi.ptlCaret;
    return static_cast<PTRDIFF>(diffAt + i * sizeof(FONTDIFF));
  };
  if (!bold) sim->dpBold = diff(0, true, false);
  if (!italic) sim->dpItalic = diff(1, false, true);
  if (!bold && !italic) sim->dpBoldItalic = diff(2, true, true);
  if (!bold || !italic) ifi.dpFontSim = static_cast<PTRDIFF>(simAt);
}

// Turns a failed allocation into null like any other failure, so tarn_CreateTrueTypeFontObject
// reports ERROR_INVALID_DATA for both.
std::shared_ptr<FreeTypeFace> OpenFreeTypeFace(const std::string& path, ULONG faceIndex) {
  try {
    auto face = std::make_shared<FreeTypeFace>();
    if (!face->Open(path, faceIndex)) return nullptr;
    return face;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

IFIMETRICS* FaceMetrics(FreeTypeFace& face) { return reinterpret_cast<IFIMETRICS*>(face.metrics_.data()); }

FLONG FaceFontType(const FreeTypeFace& face) { return face.glyf_ ? FO_TYPE_TRUETYPE : FO_TYPE_OPENTYPE; }

ULONG_PTR FaceUniqueness(const FreeTypeFace& face) { return face.id_; }

ULONG FaceGlyphIndex(FreeTypeFace& face, ULONG character) {
  std::lock_guard<std::mutex> lock(face.lock_);
  // Index 0 means that the map has no such character. In a symbol face a miss for 0x41 is tried
  // again as 0xF041.
  FT_UInt glyph = FT_Get_Char_Index(face.face_, character);
  // Symbol fonts map their characters at U+F000 and up.
  if (glyph == 0 && face.symbol_ && character <= 0xFF) glyph = FT_Get_Char_Index(face.face_, 0xF000 | character);
  return glyph;
}

bool FaceAdvance(FreeTypeFace& face, ULONG glyph, LONG* advance) {
  std::lock_guard<std::mutex> lock(face.lock_);
  if (glyph >= static_cast<ULONG>(face.face_->num_glyphs)) return false;
  FT_Fixed value = 0;
  if (FT_Get_Advance(face.face_, glyph, FT_LOAD_NO_SCALE, &value) != 0) return false;
  *advance = static_cast<LONG>(value);
  return true;
}

namespace {

// What a FreeType font object keeps: the face, the transform and the
// simulations, and the image of the last glyph it rendered.
struct FontInstance {
  // The font object is given bare pointers into the face's metrics and mapping; this reference
  // keeps them alive.
  std::shared_ptr<FreeTypeFace> face;
  XFORML transform{};
  FLONG simulations = 0;
  FONTOBJ* object = nullptr;
  // Each render overwrites it, so the GLYPHBITS pointer a driver got is good only until the next
  // glyph of the same font.
  std::vector<std::uint64_t> image;  // the GLYPHBITS handed out last
};

// The instances alive, so that a font object of another maker is refused.
std::mutex g_instancesLock;
std::unordered_set<FontInstance*> g_instances;

// The shift rounds towards minus infinity, so -1 gives pixel -1, while Ceil64 gives 0 for -1 and 1
// for 1. Together they enclose a box that crosses the origin.
LONG Floor64(FT_Pos v) { return static_cast<LONG>(v >> 6); }
LONG Ceil64(FT_Pos v) { return static_cast<LONG>((v + 63) >> 6); }

// Renders one glyph of the instance into its image; false when it cannot.
bool RenderGlyph(FontInstance& font, HGLYPH glyph, GLYPHDATA* data) {
  FreeTypeFace& face = *font.face;
  std::lock_guard<std::mutex> lock(face.lock_);
  FT_Face ft = face.face_;
  if (glyph >= static_cast<HGLYPH>(ft->num_glyphs)) return false;
  const XFORML& m = font.transform;
  const double entries[] = {m.eM11, m.eM12, m.eM21, m.eM22};
  // Refuses NaN and infinity and limits each entry times the em to 32768 pixels before the values
  // are rounded to fixed point. With 1000 units per em an entry may reach 32.768.
  for (double e : entries)
    if (!std::isfinite(e) || std::fabs(e) * ft->units_per_EM > 32768.0) return false;
  if (FT_Load_Glyph(ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) return false;
  FT_GlyphSlot slot = ft->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  FT_Outline* outline = &slot->outline;
  // The slant comes before the font transform, in font units, so it turns and scales with the
  // glyph. A point 1000 units up moves about 213 to the right.
  if (font.simulations & FO_SIM_ITALIC) {
    FT_Matrix shear{static_cast<FT_Fixed>(kFixedOne), static_cast<FT_Fixed>(std::lround(kItalicShear * kFixedOne)), 0,
                    static_cast<FT_Fixed>(kFixedOne)};
    FT_Outline_Transform(outline, &shear);
  }
  // Font units (y up) to device pixels in 26.6 with y up, as FreeType
  // renders: notional y is font y negated, device y is rendered y negated.
  const double k = kFixedOne * kSubpixels;
  // FT_Outline_Transform takes out the factor 65536 and the factor 64 stays, so font units become
  // 26.6 pixels: with eM11 = 0.02, x = 500 becomes 640, which is 10 pixels. Flipping y on the way
  // in negates eM21 and eM22, and flipping it on the way out negates eM12 and eM22, so eM22 keeps
  // its sign.
  FT_Matrix toDevice{static_cast<FT_Fixed>(std::lround(m.eM11 * k)), static_cast<FT_Fixed>(std::lround(-m.eM21 * k)),
                     static_cast<FT_Fixed>(std::lround(-m.eM12 * k)), static_cast<FT_Fixed>(std::lround(m.eM22 * k))};
  FT_Outline_Transform(outline, &toDevice);
  if (font.simulations & FO_SIM_BOLD) {
    // The length of the em's vertical edge after the transform. Emboldening happens in device
    // space, so an em of 48 pixels gives a strength of 2 pixels, or 128; below 24 pixels the
    // minimum of one pixel applies.
    const double em = std::hypot(m.eM21, m.eM22) * ft->units_per_EM;  // pixels
    FT_Outline_Embolden(outline, static_cast<FT_Pos>(std::lround(std::max(1.0, em * kBoldPerEm) * kSubpixels)));
  }
  FT_BBox box{};
  FT_Outline_Get_CBox(outline, &box);
  // Measured on the outline's control box, before FreeType allocates a bitmap. Doubles keep the
  // product from overflowing, and the extra 8 columns leave room for rounding a row up to bytes.
  const double cx = double(Ceil64(box.xMax)) - Floor64(box.xMin), cy = double(Ceil64(box.yMax)) - Floor64(box.yMin);
  if ((cx + 8) * cy / 8.0 > kMaxGlyphBytes) return false;
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return false;

  const FT_Bitmap& bitmap = slot->bitmap;
  const std::size_t rowBytes = (bitmap.width + 7) / 8;
  // An empty glyph, such as a space, still gets one image byte, so the record never ends before
  // its array begins.
  const std::size_t bytes = offsetof(GLYPHBITS, aj) + std::max<std::size_t>(rowBytes * bitmap.rows, 1);
  font.image.assign((bytes + 7) / 8, 0);
  auto* bits = reinterpret_cast<GLYPHBITS*>(font.image.data());
  bits->sizlBitmap = SIZEL{static_cast<LONG>(bitmap.width), static_cast<LONG>(bitmap.rows)};
  // bitmap_top counts upwards from the baseline and device y downwards, so a top of 10 becomes
  // -10.
  bits->ptlOrigin = bitmap.width != 0 ? POINTL{slot->bitmap_left, -slot->bitmap_top} : POINTL{0, 0};
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    // FreeType's rows may be padded, and with a negative pitch the bottom row comes first in
    // memory. The copy is packed to whole bytes per row with the top row first.
    const unsigned char* from = bitmap.pitch >= 0 ? bitmap.buffer + std::size_t(row) * bitmap.pitch
                                                  : bitmap.buffer + std::size_t(bitmap.rows - 1 - row) * -bitmap.pitch;
    std::memcpy(bits->aj + row * rowBytes, from, rowBytes);
  }

  // The advance along the transformed baseline.
  FT_Fixed advance = 0;
  FT_Get_Advance(ft, glyph, FT_LOAD_NO_SCALE, &advance);
  const double ax = advance * m.eM11, ay = advance * m.eM12;
  data->gdf.pgb = bits;
  data->hg = glyph;
  // The same advance is given as a length in 28.4 and as a vector in 32.32. A 600-unit advance
  // with eM11 = 0.02 and eM12 = 0 is 12 pixels, so fxD is 192.
  data->fxD = static_cast<FIX>(std::lround(std::hypot(ax, ay) * 16.0));
  data->ptqD = POINTQF{static_cast<LONGLONG>(std::llround(ax * 4294967296.0)),
                       static_cast<LONGLONG>(std::llround(ay * 4294967296.0))};
  data->rclInk = RECTL{bits->ptlOrigin.x, bits->ptlOrigin.y, bits->ptlOrigin.x + bits->sizlBitmap.cx,
                       bits->ptlOrigin.y + bits->sizlBitmap.cy};
  // The edges in 28.4, with top and bottom measured upwards. An image of 5 by 12 at (2, -10) has
  // the ink box (2, -10, 7, 2), giving fxA = 32, fxAB = 112, fxInkTop = 160 and fxInkBottom = -32.
  data->fxA = bits->ptlOrigin.x * 16;
  data->fxAB = data->rclInk.right * 16;
  data->fxInkTop = -bits->ptlOrigin.y * 16;
  data->fxInkBottom = -data->rclInk.bottom * 16;
  return true;
}

ULONG Glyphs(void* context, ULONG mode, HGLYPH glyph, GLYPHDATA* data) {
  auto* font = static_cast<FontInstance*>(context);
  // Only images are rendered; other modes answer 0. A failed allocation is caught here because the
  // caller is FONTOBJ_cGetGlyphs, a C-linkage function that reports failure by count.
  if (mode != FO_GLYPHBITS || data == nullptr) return 0;
  try {
    return RenderGlyph(*font, glyph, data) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace

FONTOBJ* CreateFreeTypeFontObject(std::shared_ptr<FreeTypeFace> face, const XFORML& transform, FLONG simulations,
                                  const FONTOBJ* fields) {
  if (!face) return nullptr;
  FontInstance* font = new (std::nothrow) FontInstance;
  if (font == nullptr) return nullptr;
  font->face = std::move(face);
  font->transform = transform;
  font->simulations = simulations & (FO_SIM_BOLD | FO_SIM_ITALIC);
  FONTOBJ publicFields = fields ? *fields : FONTOBJ{};
  // The caller's technology and simulation bits are replaced by those of the face and of this
  // instance, while its other type bits pass through.
  publicFields.flFontType = (publicFields.flFontType & ~(FO_TYPE_TRUETYPE | FO_TYPE_OPENTYPE | FO_TYPE_DEVICE |
                                                          FO_TYPE_RASTER | FO_SIM_BOLD | FO_SIM_ITALIC)) |
                            FaceFontType(*font->face) | font->simulations;
  publicFields.iTTUniq = FaceUniqueness(*font->face);
  publicFields.pvProducer = font;  // the producer's field: how the font object finds its instance
  // The source holds bare pointers to the face's data and to `font`, so the instance must outlive
  // the font object; deletion therefore goes object first.
  TarnFontSource source{FaceMetrics(*font->face), transform, font->face->file_,
                        static_cast<ULONG>(font->face->fileSize_), font, &Glyphs};
  font->object = tarn_CreateFontObject(&publicFields, &source);
  // Registration comes last. If the insertion throws, the handler deletes the object and control
  // falls through to delete the instance, which also drops its hold on the face.
  try {
    if (font->object != nullptr) {
      std::lock_guard<std::mutex> lock(g_instancesLock);
      g_instances.insert(font);
      return font->object;
    }
  } catch (const std::bad_alloc&) {
    tarn_DeleteFontObject(font->object);
  }
  delete font;
  return nullptr;
}

bool DeleteFreeTypeFontObject(FONTOBJ* object) {
  if (object == nullptr) return false;
  auto* font = static_cast<FontInstance*>(object->pvProducer);
  {
    std::lock_guard<std::mutex> lock(g_instancesLock);
    // Membership is tested first, because `font` may not be an instance at all and must not be
    // dereferenced until it is found in the set. The second test turns away a copy of a FONTOBJ,
    // which carries the same pvProducer at another address.
    if (!g_instances.count(font) || font->object != object) return false;
    g_instances.erase(font);
  }
  tarn_DeleteFontObject(object);
  delete font;
  return true;
}

}  // namespace tarn::gdi

extern "C" {

FONTOBJ* WINAPI tarn_CreateTrueTypeFontObject(const char* path, ULONG faceIndex, const XFORML* transform,
                                              FLONG simulations) {
  if (path == nullptr || transform == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Each call opens the file anew, so two font objects made from one path have different faces and
  // different iTTUniq values.
  auto face = tarn::gdi::OpenFreeTypeFace(path, faceIndex);
  if (!face) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  FONTOBJ* font = tarn::gdi::CreateFreeTypeFontObject(std::move(face), *transform, simulations, nullptr);
  if (font == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return font;
}

void WINAPI tarn_DeleteTrueTypeFontObject(FONTOBJ* pfo) { tarn::gdi::DeleteFreeTypeFontObject(pfo); }

}  // extern "C"
