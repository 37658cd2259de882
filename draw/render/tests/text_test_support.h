// Fonts for the text and download tests: font files (the committed fixtures
// and the system's DejaVu and Liberation fonts), and FONTOBJs made with the
// engine's constructor whose glyph bitmaps FreeType renders in the test.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <string>
#include <vector>

#include "tarndraw/pdev.h"
#include "tarnplat/winddi.h"
#include "tarnrender/text.h"

namespace texttest {

using Bytes = std::vector<std::uint8_t>;

inline constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr char kLiberationSerif[] = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

// A committed fixture font of testdata/fonts.
std::string Fixture(const std::string& name);
// The whole file; empty (and a test failure) when it cannot be read.
Bytes ReadFile(const std::string& path);

// One FreeType library for the test program.
FT_Library FreeType();

// A font object over a font file: IFIMETRICS with the face name (and family),
// em and selection flags, the transform, the file, and a glyph callback that
// renders 1-bit glyphs with FreeType at the transform's size.
class TestFont {
 public:
  struct Options {
    std::u16string face;        // empty: the file's Windows full name
    FLONG fontType = FO_TYPE_TRUETYPE;
    XFORML transform{};         // zero: upright at pixelSize
    int pixelSize = 50;
    USHORT selection = 0;       // fsSelection
    ULONG collectionIndex = 0;  // member of a collection FreeType renders
    bool noFile = false;        // FONTOBJ_pvTrueTypeFontFile gives nothing
    std::string renderWith;     // a font FreeType renders instead of the file (hostile files)
  };
  TestFont(const Bytes& file, const Options& options);
  TestFont(const std::string& path, const Options& options) : TestFont(ReadFile(path), options) {}
  ~TestFont();
  TestFont(const TestFont&) = delete;
  TestFont& operator=(const TestFont&) = delete;

  FONTOBJ* get() const { return font_; }
  FT_Face face() const { return face_; }
  const Bytes& file() const { return file_; }
  const std::u16string& faceName() const { return faceName_; }
  int glyphCalls() const { return glyphCalls_; }
  // FreeType's mono rendering of a glyph at this font's size: origin, size and rows.
  struct Bitmap {
    LONG left = 0, top = 0, width = 0, height = 0;
    Bytes rows;  // (width + 7) / 8 bytes a row
  };
  Bitmap Render(FT_UInt glyph) const;

 private:
  static ULONG Glyphs(void* context, ULONG mode, HGLYPH glyph, GLYPHDATA* data);

  Bytes file_;
  Bytes renderFile_;
  std::u16string faceName_;
  FT_Face face_ = nullptr;
  std::vector<std::uint8_t> metrics_;  // the IFIMETRICS block
  TarnFontSource source_{};
  FONTOBJ* font_ = nullptr;
  int pixelSize_ = 0;
  std::vector<std::uint8_t> glyphBits_;  // the last rendered glyph
  GLYPHDATA glyphData_{};
  int glyphCalls_ = 0;
};

// The Windows full name (name ID 4) of a face, as FreeType reads it.
std::u16string FullName(FT_Face face);

// Attributes that name the font of a run (the rest zero).
tarnrender::TextAttributes Named(const std::string& name);
// Header and glyphs of one run, as the text body downloads them: the ids
// become the character codes. 0 or -1.
int Download(DriverPdev* pdev, const TestFont& font, int kind, const std::string& name,
             std::vector<std::uint16_t>* ids, const tarnrender::TrueTypeFontTables* tables);

// A committed fixture font with its object and its tables read.
struct FixtureFont {
  explicit FixtureFont(const std::string& name);
  Bytes file;
  TestFont font;
  tarnrender::TrueTypeFontTables tables{};
};

}  // namespace texttest
