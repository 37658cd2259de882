// Font objects over font files: IFIMETRICS from the font's tables, the
// untouched file (collections too), and glyph images compared with what
// FreeType renders itself.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "freetype_reference.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"
#include "tarnplat/wingdi.h"

namespace {

using namespace gditest;

// Opens real font files twice, once as engine font objects and once through FreeType, and compares
// what the two give: table values, the bytes of the file and glyph bitmaps. The fixture holds one
// FreeType library for the length of a test, and the reference faces are opened from it. Glyph
// indices looked up in a reference face go straight to FONTOBJ_cGetGlyphs, so both sides draw the
// same glyph. Memory handed out by a font object is compared or copied before the object is
// deleted.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// The name fields of IFIMETRICS are byte offsets from its start, so the pointer becomes a byte
// pointer before `at` is added. The string is read up to its terminating zero.
std::u16string Name(const IFIMETRICS* ifi, PTRDIFF at) {
  return reinterpret_cast<const char16_t*>(reinterpret_cast<const std::uint8_t*>(ifi) + at);
}

class FreeTypeFontTest : public ::testing::Test {
 protected:
  FT_Library library_ = nullptr;
  void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&library_), 0); }
  void TearDown() override { FT_Done_FreeType(library_); }

  FT_Face Open(const char* path, FT_Long index = 0) {
    FT_Face face = nullptr;
    // EXPECT rather than ASSERT, since an ASSERT needs a function that returns void. On failure
    // the caller gets a null face.
    EXPECT_EQ(FT_New_Face(library_, path, index, &face), 0) << path;
    return face;
  }
};

// Scales both axes alike, from font units to device pixels: with 2048 units to the em,
// Upright(48.0 / 2048) makes the em 48 pixels.
XFORML Upright(double s) { return XFORML{FLOATL(s), 0, 0, FLOATL(s), 0, 0}; }

TEST_F(FreeTypeFontTest, MetricsComeFromTheFontsTables) {
  struct Case {
    const char* path;
    std::u16string face, family;
    bool bold;
  };
  const Case cases[] = {{kDejaVu, u"DejaVu Sans", u"DejaVu Sans", false},
                        {kDejaVuBold, u"DejaVu Sans Bold", u"DejaVu Sans", true},
                        {kLiberation, u"Liberation Sans", u"Liberation Sans", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    XFORML x = Upright(0.01);
    FONTOBJ* font = tarn_CreateTrueTypeFontObject(c.path, 0, &x, 0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->flFontType & (FO_TYPE_TRUETYPE | FO_TYPE_OPENTYPE | FO_TYPE_DEVICE), FLONG(FO_TYPE_TRUETYPE));
    const IFIMETRICS* ifi = FONTOBJ_pifi(font);
    ASSERT_NE(ifi, nullptr);
    EXPECT_EQ(Name(ifi, ifi->dpwszFaceName), c.face);
    EXPECT_EQ(Name(ifi, ifi->dpwszFamilyName), c.family);
    // The size exceeds the fixed structure because the names and the FONTSIM are reached by
    // offsets from the same start.
    EXPECT_GT(ifi->cjThis, sizeof(IFIMETRICS));

    FT_Face ref = Open(c.path);
    ASSERT_NE(ref, nullptr);
    // The three tables belong to the reference face and die with it, so the comparisons come
    // before FT_Done_Face. A table the font lacks comes back null.
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ref, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ref, FT_SFNT_HHEA));
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(ref, FT_SFNT_POST));
    ASSERT_TRUE(os2 && hhea && post);
    EXPECT_EQ(ifi->fwdUnitsPerEm, ref->units_per_EM);
    EXPECT_EQ(ifi->usWinWeight, os2->usWeightClass);
    // Only bits 0 to 6 of the font's field are expected; bits from 7 up must be clear in the
    // IFIMETRICS.
    EXPECT_EQ(ifi->fsSelection, os2->fsSelection & 0x7F);
    EXPECT_EQ((ifi->fsSelection & FM_SEL_BOLD) != 0, c.bold);
    EXPECT_EQ(ifi->fsType, os2->fsType);
    EXPECT_EQ(ifi->fwdWinAscender, os2->usWinAscent);
    EXPECT_EQ(ifi->fwdWinDescender, os2->usWinDescent);
    EXPECT_EQ(ifi->fwdTypoAscender, os2->sTypoAscender);
    EXPECT_EQ(ifi->fwdTypoDescender, os2->sTypoDescender);
    EXPECT_EQ(ifi->fwdMacAscender, hhea->Ascender);
    EXPECT_EQ(ifi->fwdMacDescender, hhea->Descender);
    EXPECT_EQ(ifi->fwdAveCharWidth, os2->xAvgCharWidth);
    EXPECT_EQ(ifi->fwdMaxCharInc, hhea->advance_Width_Max);
    EXPECT_EQ(ifi->fwdUnderscorePosition, post->underlinePosition);
    EXPECT_EQ(ifi->fwdStrikeoutSize, os2->yStrikeoutSize);
    EXPECT_EQ(ifi->rclFontBox.left, ref->bbox.xMin);
    // Font units run upwards, so the top of the box is yMax and the larger number, the reverse of
    // a device rectangle.
    EXPECT_EQ(ifi->rclFontBox.top, ref->bbox.yMax);
    EXPECT_EQ(ifi->rclFontBox.right, ref->bbox.xMax);
    EXPECT_EQ(ifi->rclFontBox.bottom, ref->bbox.yMin);
    EXPECT_EQ(ifi->wcFirstChar, 0x20) << "both fonts start at the space";
    EXPECT_GT(ifi->wcLastChar, 0x2000);
    EXPECT_EQ(ifi->chLastChar, 0xFF);
    EXPECT_EQ(0, std::memcmp(ifi->achVendId, os2->achVendID, 4));
    EXPECT_NE(ifi->flInfo & FM_INFO_TECH_TRUETYPE, 0u);
    EXPECT_EQ(ifi->flInfo & FM_INFO_TECH_OUTLINE_NOT_TRUETYPE, 0u);
    // A regular face offers bold, italic and both; a bold one italic only.
    ASSERT_NE(ifi->dpFontSim, 0);
    auto* sim = reinterpret_cast<const FONTSIM*>(reinterpret_cast<const std::uint8_t*>(ifi) + ifi->dpFontSim);
    // A zero offset means that the simulation is not offered.
    EXPECT_EQ(sim->dpBold != 0, !c.bold);
    EXPECT_NE(sim->dpItalic, 0);
    EXPECT_EQ(sim->dpBoldItalic != 0, !c.bold);
    FT_Done_Face(ref);

    // The file, untouched.
    ULONG size = 0;
    auto* file = static_cast<const std::uint8_t*>(FONTOBJ_pvTrueTypeFontFile(font, &size));
    std::vector<std::uint8_t> disk = ReadFile(c.path);
    // Asserted, because the vector built next reads `size` bytes from the font object's memory.
    ASSERT_EQ(size, disk.size());
    EXPECT_EQ(std::vector<std::uint8_t>(file, file + size), disk);
    tarn_DeleteTrueTypeFontObject(font);
  }
}

TEST_F(FreeTypeFontTest, CollectionMemberAndTheWholeFile) {
  tarn::testing::TempRoot root;
  const std::string path = root.path() + "/two.ttc";
  // The header takes 12 + 4 * 2 = 20 bytes, so the first font starts at byte 20 and the second at
  // the next multiple of four after it. Members are numbered in the order of this list.
  std::vector<std::uint8_t> ttc = WriteCollection(path, {kDejaVu, kLiberation});
  XFORML x = Upright(0.01);
  const std::u16string families[] = {u"DejaVu Sans", u"Liberation Sans"};
  for (ULONG member = 0; member < 2; ++member) {
    FONTOBJ* font = tarn_CreateTrueTypeFontObject(path.c_str(), member, &x, 0);
    ASSERT_NE(font, nullptr) << member;
    const IFIMETRICS* ifi = FONTOBJ_pifi(font);
    EXPECT_EQ(Name(ifi, ifi->dpwszFamilyName), families[member]);
    ULONG size = 0;
    auto* file = static_cast<const std::uint8_t*>(FONTOBJ_pvTrueTypeFontFile(font, &size));
    ASSERT_EQ(size, ttc.size());
    EXPECT_EQ(std::vector<std::uint8_t>(file, file + size), ttc) << "the whole collection";
    tarn_DeleteTrueTypeFontObject(font);
  }
  EXPECT_EQ(tarn_CreateTrueTypeFontObject(path.c_str(), 2, &x, 0), nullptr) << "no third member";
}

// The lines of /proc/self/maps that map `path`.
int MappingsOf(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) {
    // The path has to end the line. The length test comes first so that the subtraction cannot
    // wrap on lines shorter than the path.
    if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) ++count;
  }
  return count;
}

TEST_F(FreeTypeFontTest, TheFileIsMappedReadOnlyWhileAFontOfItLives) {
  tarn::testing::TempRoot root;
  const std::string path = root.path() + "/two.ttc";
  const std::vector<std::uint8_t> ttc = WriteCollection(path, {kDejaVu, kLiberation});
  XFORML x = Upright(0.01);
  // Writing the collection leaves no mapping behind, so the counts below come from the font
  // objects alone.
  ASSERT_EQ(MappingsOf(path), 0);
  FONTOBJ* first = tarn_CreateTrueTypeFontObject(path.c_str(), 0, &x, 0);
  FONTOBJ* second = tarn_CreateTrueTypeFontObject(path.c_str(), 1, &x, FO_SIM_BOLD);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(MappingsOf(path), 2) << "one view a face, not a copy";
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(path) == std::string::npos) continue;
    // A line starts with the address range, then a space and four permission letters: "r--s" is
    // readable, not writable, not executable, shared.
    EXPECT_EQ(line.substr(line.find(' ') + 1, 4), "r--s") << line;
  }
  tarn_DeleteTrueTypeFontObject(first);
  EXPECT_EQ(MappingsOf(path), 1);
  ULONG size = 0;
  auto* file = static_cast<const std::uint8_t*>(FONTOBJ_pvTrueTypeFontFile(second, &size));
  ASSERT_EQ(size, ttc.size());
  EXPECT_EQ(std::vector<std::uint8_t>(file, file + size), ttc) << "the other face's view is untouched";
  tarn_DeleteTrueTypeFontObject(second);
  EXPECT_EQ(MappingsOf(path), 0) << "the view goes with the last font of its face";
}

TEST_F(FreeTypeFontTest, WhatIsNotAFontIsRefused) {
  tarn::testing::TempRoot root;
  const std::string path = root.path() + "/not-a-font.ttf";
  {
    // The inner block closes the stream, so the text is on disk before the font object is asked
    // for.
    std::ofstream out(path, std::ios::binary);
    // "OTTO" is a real OpenType signature, so the first four bytes pass for a font and the refusal
    // has to come from what follows.
    out << "OTTO but not really a font at all";
  }
  XFORML x = Upright(0.01);
  EXPECT_EQ(tarn_CreateTrueTypeFontObject(path.c_str(), 0, &x, 0), nullptr);
  EXPECT_EQ(tarn_CreateTrueTypeFontObject((root.path() + "/missing.ttf").c_str(), 0, &x, 0), nullptr);
  std::ofstream(root.path() + "/empty.ttf").close();
  EXPECT_EQ(tarn_CreateTrueTypeFontObject((root.path() + "/empty.ttf").c_str(), 0, &x, 0), nullptr);
  EXPECT_EQ(tarn_CreateTrueTypeFontObject(root.path().c_str(), 0, &x, 0), nullptr) << "a folder";
  EXPECT_EQ(tarn_CreateTrueTypeFontObject(nullptr, 0, &x, 0), nullptr);
}

TEST_F(FreeTypeFontTest, GlyphImagesAreFreeTypesUnderTheTransform) {
  FT_Face ref = Open(kDejaVu);
  ASSERT_NE(ref, nullptr);
  // The exact scale rests on this: 32 / 2048 is 0.015625, a power of two that a float holds
  // without rounding.
  ASSERT_EQ(ref->units_per_EM, 2048);
  constexpr unsigned kPpem = 32;  // 1/64 pixel per font unit: the scale is exact
  const double s = double(kPpem) / ref->units_per_EM;
  struct Case {
    const char* what;
    XFORML transform;  // notional (y down) to device
    // Holds only the turn or stretch, since Reference sets the pixel size itself. Turned left, the
    // transform sends the notional point (1, 0) to (0, -s), up the page with y down; the matrix
    // sends it to (0, 1), up with y up.
    FT_Matrix matrix;  // the same as FreeType's y-up matrix
  };
  const Case cases[] = {
      {"upright", XFORML{FLOATL(s), 0, 0, FLOATL(s), 0, 0}, FT_Matrix{0x10000, 0, 0, 0x10000}},
      {"turned left", XFORML{0, FLOATL(-s), FLOATL(s), 0, 0, 0}, FT_Matrix{0, -0x10000, 0x10000, 0}},
      {"upside down", XFORML{FLOATL(-s), 0, 0, FLOATL(-s), 0, 0}, FT_Matrix{-0x10000, 0, 0, -0x10000}},
      {"twice as wide", XFORML{FLOATL(2 * s), 0, 0, FLOATL(s), 0, 0}, FT_Matrix{0x20000, 0, 0, 0x10000}},
  };
  // The closing space has no ink: the reference image is then empty with its origin at (0, 0), and
  // the engine's must be too.
  const char16_t text[] = u"Ag&\u00E9 ";
  for (const Case& c : cases) {
    FONTOBJ* font = tarn_CreateTrueTypeFontObject(kDejaVu, 0, &c.transform, 0);
    ASSERT_NE(font, nullptr);
    for (const char16_t* ch = text; *ch; ++ch) {
      HGLYPH hg = FT_Get_Char_Index(ref, *ch);
      // FreeType answers 0 for a character the font does not map.
      ASSERT_NE(hg, 0u);
      void* out = nullptr;
      ASSERT_EQ(FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &hg, &out), 1u) << c.what;
      auto* data = static_cast<GLYPHDATA*>(out);
      EXPECT_EQ(data->hg, hg);
      ExpectSame(FromGlyphBits(data->gdf.pgb), Reference(ref, hg, kPpem, c.matrix),
                 std::string(c.what) + " U+" + std::to_string(unsigned(*ch)));
      if (std::string(c.what) == "upright") {
        // Reference leaves its matrix set on the face, and FreeType applies that to the advance
        // too, so it is cleared before the advance is read in font units.
        FT_Set_Transform(ref, nullptr, nullptr);
        ASSERT_EQ(FT_Load_Glyph(ref, hg, FT_LOAD_NO_SCALE), 0);
        // An advance of 1024 units would be 1024 / 64 = 16 pixels, which is 256 in sixteenths.
        EXPECT_EQ(data->fxD, std::lround(ref->glyph->advance.x * s * 16)) << "advance in 28.4";
      }
    }
    tarn_DeleteTrueTypeFontObject(font);
  }
  FT_Done_Face(ref);
}

TEST_F(FreeTypeFontTest, SimulatedBoldAndItalic) {
  const XFORML x = Upright(48.0 / 2048);
  FONTOBJ* plain = tarn_CreateTrueTypeFontObject(kDejaVu, 0, &x, 0);
  FONTOBJ* bold = tarn_CreateTrueTypeFontObject(kDejaVu, 0, &x, FO_SIM_BOLD);
  FONTOBJ* italic = tarn_CreateTrueTypeFontObject(kDejaVu, 0, &x, FO_SIM_ITALIC);
  ASSERT_TRUE(plain && bold && italic);
  EXPECT_NE(bold->flFontType & FO_SIM_BOLD, 0u);
  EXPECT_NE(italic->flFontType & FO_SIM_ITALIC, 0u);
  FT_Face ref = Open(kDejaVu);
  // The index is a plain number, so it stays usable after the reference face is closed.
  HGLYPH hg = FT_Get_Char_Index(ref, u'l');  // a plain vertical stroke
  FT_Done_Face(ref);
  // FromGlyphBits copies the bitmap, so the image does not depend on the font object's memory.
  auto render = [&](FONTOBJ* font) {
    void* out = nullptr;
    EXPECT_EQ(FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &hg, &out), 1u);
    return FromGlyphBits(static_cast<GLYPHDATA*>(out)->gdf.pgb);
  };
  Image p = render(plain), b = render(bold), i = render(italic);
  // Bold: wider strokes, same height.
  EXPECT_GE(b.size.cx, p.size.cx + 1);
  // In whole numbers, more than a quarter more ink: 100 set pixels would need at least 126.
  EXPECT_GT(b.Ink(), p.Ink() * 5 / 4);
  // Italic: as wide a stroke, slanted right at the top (y down).
  EXPECT_GT(i.size.cx, p.size.cx + 5);
  EXPECT_EQ(i.size.cy, p.size.cy);
  // Finds the leftmost set pixel of a row, the high bit of a byte being its left pixel. Adding the
  // origin gives a device position, so images with different origins can be compared; a blank row
  // gives -1000.
  auto firstInk = [](const Image& im, int row) {
    for (int x = 0; x < im.size.cx; ++x)
      if (im.rows[row * ((im.size.cx + 7) / 8) + x / 8] & (0x80 >> (x % 8))) return x + im.origin.x;
    return -1000;
  };
  EXPECT_GT(firstInk(i, 0), firstInk(i, i.size.cy - 1) + 5);
  // The control for the slant: unsimulated, the stroke starts in the same column at top and
  // bottom.
  EXPECT_EQ(firstInk(p, 0), firstInk(p, p.size.cy - 1));
  tarn_DeleteTrueTypeFontObject(plain);
  tarn_DeleteTrueTypeFontObject(bold);
  tarn_DeleteTrueTypeFontObject(italic);
}

TEST_F(FreeTypeFontTest, GlyphsThatCannotBeRenderedFail) {
  const XFORML x = Upright(0.01);
  FONTOBJ* font = tarn_CreateTrueTypeFontObject(kDejaVu, 0, &x, 0);
  ASSERT_NE(font, nullptr);
  void* out = nullptr;
  HGLYPH beyond = 100000;  // more than the font's glyphs
  EXPECT_EQ(FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &beyond, &out), 0u);
  HGLYPH a = 36;
  EXPECT_EQ(FONTOBJ_cGetGlyphs(font, FO_PATHOBJ, 1, &a, &out), 0u) << "outlines are not offered";
  tarn_DeleteTrueTypeFontObject(font);
  // A transform whose glyphs would be enormous is refused, not rendered.
  const XFORML huge = Upright(1000.0);
  FONTOBJ* giant = tarn_CreateTrueTypeFontObject(kDejaVu, 0, &huge, 0);
  // Creation succeeds at this scale; the refusal comes only when a glyph is asked for. At 1000
  // pixels a unit, an em of 2048 units would be 2,048,000 pixels high.
  ASSERT_NE(giant, nullptr);
  EXPECT_EQ(FONTOBJ_cGetGlyphs(giant, FO_GLYPHBITS, 1, &a, &out), 0u);
  tarn_DeleteTrueTypeFontObject(giant);
}

}  // namespace
