// Text through DrvTextOut inside whole jobs: FONTOBJs whose glyphs FreeType
// renders in the test, strings made with the engine's constructor, the
// spooled job decoded. Golden operator sequences for the text paths, the
// download order, and each fault with its fixture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device_font_support.h"
#include "job_fixture.h"
#include "tarncore/core_base.h"
#include "tarndraw/xl_stream.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/winnls.h"
#include "tarndraw/xl_writer.h"
#include "tarnpxl/fonts.h"
#include "tarnrender/render.h"
#include "tarnrender/text.h"
#include "text_test_support.h"

// Draws text through DrvTextOut inside complete jobs and checks the printer operators that come
// out. TestFont and TestString supply the engine's font and string objects. OnePage starts a
// document and a page, runs the given calls, sends the page, ends the document and decodes the
// spooled bytes, so settings that matter from the start must be made before it. PageOps then cuts
// out the body of the first page, and First and FontNames pick the operators to compare. In
// downloaded fonts the text carries codes given out in order of first use, while in resident fonts
// it carries the characters themselves.
extern "C" BOOL WINAPI DrvTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                                  POINTL*, MIX);

namespace {

using namespace tarnrender;
using texttest::Bytes;
using texttest::Fixture;
using texttest::TestFont;

// A MIX holds the foreground operation in its low byte and the background operation in the next;
// here both simply copy the pen.
constexpr MIX kCopyPen = R2_COPYPEN | (R2_COPYPEN << 8);

// A string of `text` in `font` from (x, y): glyph handles from the font's
// character map, positions advanced by FreeType's advances at the font's size.
struct TestString {
  // The text and the glyph array are kept as members, so the memory passed to the engine's
  // constructor lives at least as long as the string object.
  TestString(const TestFont& font, const std::u16string& text, LONG x, LONG y, FLONG accel = SO_HORIZONTAL,
             ULONG charInc = 0, ULONG batch = 0)
      : chars(text) {
    for (char16_t c : text) {
      const FT_UInt g = FT_Get_Char_Index(font.face(), c);
      glyphs.push_back(GLYPHPOS{g, nullptr, POINTL{x, y}});
      // With a fixed increment the font's advances are ignored, and a reversed string runs to the
      // left: from 500 with an increment of 40 the glyphs stand at 500, 460 and 420.
      if (charInc != 0) {
        x += (accel & SO_REVERSED) != 0 ? -static_cast<LONG>(charInc) : static_cast<LONG>(charInc);
      } else {
        FT_Load_Glyph(font.face(), g, FT_LOAD_DEFAULT);
        // FreeType gives advances in 1/64 pixel, so the shift leaves whole pixels.
        x += static_cast<LONG>(font.face()->glyph->advance.x >> 6);
      }
    }
    // The string is made only after the loop, because the glyph array may move in memory while it
    // grows.
    object = tarn_CreateString(static_cast<ULONG>(glyphs.size()), glyphs.data(), chars.c_str(), accel, charInc, batch);
  }
  ~TestString() { tarn_DeleteString(object); }
  std::u16string chars;
  std::vector<GLYPHPOS> glyphs;
  STROBJ* object = nullptr;
};

// The operators of the first page's body: after the page begin and its
// set-up comments, up to EndPage.
std::vector<tarnpxl::Operator> PageOps(const tarnpxl::Job& job) {
  std::vector<tarnpxl::Operator> ops;
  bool on = false;
  for (const auto& op : job.operators) {
    // Stopping at the first EndPage keeps later pages and the end of the job out of the
    // comparison.
    if (op.name == "EndPage") break;
    if (on && op.name != "Comment") ops.push_back(op);
    // The flag is set after the test above, so BeginPage itself is left out.
    on = on || op.name == "BeginPage";
  }
  return ops;
}

// The FontName of every operator of this name, in order.
std::vector<std::string> FontNames(const std::vector<tarnpxl::Operator>& ops, const std::string& name) {
  std::vector<std::string> names;
  for (const auto& op : ops)
    if (op.name == name) names.push_back(op.Find("FontName")->value.Text());
  return names;
}

// nth counts from 0 and goes down only on operators of the right name. The answer points into the
// caller's vector, so the vector must outlive it, and it is null when there are too few matches.
const tarnpxl::Operator* First(const std::vector<tarnpxl::Operator>& ops, const std::string& name, int nth = 0) {
  for (const auto& op : ops)
    if (op.name == name && nth-- == 0) return &op;
  return nullptr;
}

class TextOutTest : public ddtest::JobTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, since the settings below are written into the PDEV it
    // provides.
    JobTest::SetUp();
    ddtest::SetSetting(pdev_, tarndraw::fid::kResolution, 600);
    ddtest::SetSetting(pdev_, tarndraw::fid::kResolutionY, 600);
    black_ = tarn_CreateBrush(0, 0, nullptr);
  }
  void TearDown() override {
    // The brush goes before the base tear-down, the reverse of the order in which the two were
    // made.
    tarn_DeleteBrush(black_);
    JobTest::TearDown();
  }
  bool BeginPage() { return job_StartPage(&surface_) && job_EnsurePageStarted(pdev_) == 0; }
  BOOL Text(const TestString& s, const TestFont& font, RECTL* extra = nullptr, RECTL* opaque = nullptr) {
    // The same black brush serves the text and the opaque box, and there is no clip object. Tests
    // that need other arguments call DrvTextOut directly.
    return DrvTextOut(&surface_, s.object, font.get(), nullptr, extra, opaque, black_, black_, nullptr, kCopyPen);
  }
  // One page with the calls of `draw`, the job ended and decoded.
  template <typename F>
  std::vector<tarnpxl::Operator> OnePage(F draw) {
    // ASSERT would return from the function without a value, which does not compile here, so
    // failures are recorded with EXPECT and the job still runs to its end.
    EXPECT_TRUE(StartDoc());
    EXPECT_TRUE(BeginPage());
    draw();
    EXPECT_TRUE(job_SendPage(&surface_));
    EXPECT_TRUE(EndDoc());
    return PageOps(Decode(Spooled()));
  }
  BRUSHOBJ* black_ = nullptr;
};

TEST_F(TextOutTest, UnrotatedTrueTypeFontGoesAsOutlines) {
  TestFont font(std::string(texttest::kDejaVuSans), {});
  TestString s(font, u"Tag", 100, 200);
  const auto ops = OnePage([&] { EXPECT_TRUE(Text(s, font)); });
  // After the page's own set-up: the clip, the text brush (ROP, transfer
  // modes, colour, fill mode), the font and its glyphs, the attributes, the
  // text, and the font's removal at the page end.
  std::vector<std::string> names;
  // Collecting starts at the first SetClipToPage, so the page's own set-up operators do not have
  // to be listed.
  for (const auto& op : ops)
    if (!names.empty() || op.name == "SetClipToPage") names.push_back(op.name);
  // The three ReadChar operators are the letters T, a and g, each sent once between a single
  // BeginChar and EndChar, before any operator that uses the font.
  EXPECT_EQ((std::vector<std::string>{"SetClipToPage", "SetROP", "SetPaintTxMode", "SetSourceTxMode", "SetColorSpace",
                                      "SetBrushSource", "SetFillMode", "BeginFontHeader", "ReadFontHeader",
                                      "EndFontHeader", "BeginChar", "ReadChar", "ReadChar", "ReadChar", "EndChar",
                                      "SetCharBoldValue", "SetCharShear", "SetCharScale", "SetCharSubMode",
                                      "SetCharAttributes", "SetFont", "SetCursor", "SetCharAngle", "Text",
                                      "RemoveFont"}),
            names);
  EXPECT_EQ(0xF0, First(ops, "SetROP")->Find("ROP3")->value.Int());  // the brush copied
  const tarnpxl::Operator* font0 = First(ops, "SetFont");
  ASSERT_NE(nullptr, font0);
  EXPECT_EQ("DejaVu Sans:OL", font0->Find("FontName")->value.Text());
  EXPECT_EQ(50.0, font0->Find("CharSize")->value.items[0]);
  EXPECT_EQ(590, font0->Find("SymbolSet")->value.Int());
  const tarnpxl::Operator* cursor = First(ops, "SetCursor");
  EXPECT_EQ((std::vector<double>{100, 200}), cursor->Find("Point")->value.items);
  const tarnpxl::Operator* text = First(ops, "Text");
  // These are the codes given to the glyphs on download, not characters or glyph ids.
  EXPECT_EQ((std::vector<double>{0, 1, 2}), text->Find("TextData")->value.items);
  // Each entry is the distance to the next glyph. Nothing follows the last glyph, so its entry is
  // 0.
  EXPECT_EQ((std::vector<double>{double(s.glyphs[1].ptl.x - s.glyphs[0].ptl.x),
                                 double(s.glyphs[2].ptl.x - s.glyphs[1].ptl.x), 0}),
            text->Find("XSpacingData")->value.items);
  // All glyphs stand on one horizontal line, so no list of vertical steps is written.
  EXPECT_EQ(nullptr, text->Find("YSpacingData"));
  EXPECT_EQ((std::vector<double>{1, 1}), First(ops, "SetCharScale")->Find("CharScale")->value.items);
}

// The fields up to charInc are what the test feeds in; the ones from fontName on are what the page
// must contain.
struct PathCase {
  const char* what;
  std::u16string face;     // empty: the font's own
  FLONG fontType;
  int bitmapSetting;       // TrueType fonts as bitmaps
  FLONG accel;
  ULONG charInc;
  std::string fontName;
  int symbolSet;
  std::vector<double> subMode;
  int writingMode;
  int charFormat;          // of the downloaded characters
};

// The name of a bitmap font carries its size as the bit pattern of a float: 42480000 is 50.
// Bitmaps fit one size only, so two sizes of a face need two names, while an outline name has no
// size. The vertical face and the font that is not TrueType go as bitmaps even with the setting at
// 0.
const PathCase kPathCases[] = {
      {"outlines", u"", FO_TYPE_TRUETYPE, 0, SO_HORIZONTAL, 0, "DejaVu Sans:OL", 590, {0}, 0, 1},
      {"bitmaps by setting", u"", FO_TYPE_TRUETYPE, 1, SO_HORIZONTAL, 0, "DejaVu Sans:42480000:0000:3F800000:BM",
       309, {0}, 0, 0},
      {"vertical face", u"@DejaVu Sans", FO_TYPE_TRUETYPE, 0, SO_HORIZONTAL, 0,
       "@DejaVu Sans:42480000:0000:3F800000:BM", 309, {1}, 1, 0},
      {"not TrueType", u"", 0, 0, SO_HORIZONTAL, 0, "DejaVu Sans:42480000:0000:3F800000:BM", 309, {0}, 0, 0},
      {"simulated bold and italic", u"", FO_TYPE_TRUETYPE | FO_SIM_BOLD | FO_SIM_ITALIC, 1, SO_HORIZONTAL, 0,
       "DejaVu Sans:42480000:0000:3F800000:BM:B:I", 309, {0}, 0, 0},
};

class FontPaths : public TextOutTest, public testing::WithParamInterface<int> {};

TEST_P(FontPaths, NameSymbolSetModesAndCharacters) {
  {
    const PathCase& c = kPathCases[GetParam()];
    SCOPED_TRACE(c.what);
    TestFont::Options o;
    o.face = c.face;
    o.fontType = c.fontType;
    TestFont font(std::string(texttest::kDejaVuSans), o);
    TestString s(font, u"Tag", 100, 200, c.accel, c.charInc);
    // Set before OnePage starts the document, so that the whole job sees the choice.
    ddtest::SetSetting(pdev_, tarndraw::fid::kTrueTypeAsBitmaps, c.bitmapSetting);
    const auto ops = OnePage([&] { EXPECT_TRUE(Text(s, font)); });
    const tarnpxl::Operator* setFont = First(ops, "SetFont");
    ASSERT_NE(nullptr, setFont);
    EXPECT_EQ(c.fontName, setFont->Find("FontName")->value.Text());
    EXPECT_EQ(c.symbolSet, setFont->Find("SymbolSet")->value.Int());
    EXPECT_EQ(c.subMode, First(ops, "SetCharSubMode")->Find("CharSubModeArray")->value.items);
    EXPECT_EQ(c.writingMode, First(ops, "SetCharAttributes")->Find("WritingMode")->value.Int());
    const tarnpxl::Operator* readChar = First(ops, "ReadChar");
    ASSERT_NE(nullptr, readChar);
    // The first byte of the character data is its format: 1 for the outline rows of the table and
    // 0 for the bitmap rows.
    EXPECT_EQ(c.charFormat, readChar->data[0]);
    EXPECT_EQ((std::vector<double>{1, 1}), First(ops, "SetCharScale")->Find("CharScale")->value.items);
    const tarnpxl::Operator* angle = First(ops, "SetCharAngle");
    // Upright text may come without a SetCharAngle, which counts as an angle of 0.
    EXPECT_EQ(0, angle == nullptr ? 0 : angle->Find("CharAngle")->value.Int());
  }
}
// The upper end is exclusive and taken from the table, so an added row is run without a change
// here.
INSTANTIATE_TEST_SUITE_P(Each, FontPaths, testing::Range(0, static_cast<int>(std::size(kPathCases))));

TEST_F(TextOutTest, SimulatedItalicAndBoldOfOutlines) {
  TestFont::Options o;
  o.fontType = FO_TYPE_TRUETYPE | FO_SIM_BOLD | FO_SIM_ITALIC;
  // The font reports bold and italic in its selection bits as well as in the simulation flags, yet
  // the name carries each mark once.
  o.selection = FM_SEL_BOLD | FM_SEL_ITALIC;
  TestFont font(std::string(texttest::kDejaVuSans), o);
  TestString s(font, u"x", 100, 200);
  const auto ops = OnePage([&] { EXPECT_TRUE(Text(s, font)); });
  EXPECT_EQ("DejaVu Sans:OL:B:I", First(ops, "SetFont")->Find("FontName")->value.Text());
  EXPECT_FLOAT_EQ(0.015f, static_cast<float>(First(ops, "SetCharBoldValue")->Find("CharBoldValue")->value.items[0]));
  // For outlines the slant and the extra weight are left to the printer, through the shear and
  // bold values, and are not part of the glyphs.
  EXPECT_FLOAT_EQ(0.3162f, static_cast<float>(First(ops, "SetCharShear")->Find("CharShear")->value.items[0]));
  // One glyph: an X list {0} only.
  EXPECT_EQ((std::vector<double>{0}), First(ops, "Text")->Find("XSpacingData")->value.items);
}

TEST_F(TextOutTest, FixedIncrementReversed) {
  TestFont font(std::string(texttest::kDejaVuSans), {});
  // The glyphs stand at 500, 460 and 420. Unlike the list for proportional text, which ends in 0,
  // a fixed increment is written for the last glyph too, giving three times -40.
  TestString s(font, u"abc", 500, 200, SO_HORIZONTAL | SO_REVERSED, 40);
  const auto ops = OnePage([&] { EXPECT_TRUE(Text(s, font)); });
  const tarnpxl::Operator* text = First(ops, "Text");
  EXPECT_EQ((std::vector<double>{-40, -40, -40}), text->Find("XSpacingData")->value.items);
  EXPECT_EQ(nullptr, text->Find("YSpacingData"));
}

TEST_F(TextOutTest, OpaqueBoxBeforeAndUnderlineAfterTheText) {
  TestFont font(std::string(texttest::kDejaVuSans), {});
  TestString s(font, u"ab", 100, 200);
  RECTL opaque{300, 220, 90, 150};  // the wrong way round: written ordered
  // The list of extra rectangles ends with an all-zero one, which is not drawn, so two rectangles
  // are expected after the text.
  RECTL extra[] = {{100, 210, 200, 214}, {100, 180, 200, 184}, {0, 0, 0, 0}};
  const auto ops = OnePage([&] { EXPECT_TRUE(Text(s, font, extra, &opaque)); });
  std::vector<std::string> shapes;
  for (const auto& op : ops)
    if (op.name == "Rectangle" || op.name == "Text") shapes.push_back(op.name);
  EXPECT_EQ((std::vector<std::string>{"Rectangle", "Text", "Rectangle", "Rectangle"}), shapes);
  const tarnpxl::Operator* box = First(ops, "Rectangle");
  EXPECT_EQ((std::vector<double>{90, 150, 300, 220}), box->Find("BoundingBox")->value.items);
  // First counts from 0 and the opaque box is rectangle 0, so 2 means the second extra rectangle.
  EXPECT_EQ((std::vector<double>{100, 180, 200, 184}),
            First(ops, "Rectangle", 2)->Find("BoundingBox")->value.items);
}

TEST_F(TextOutTest, SeeThroughWatermarkWritesEveryRunTwice) {
  TestFont font(std::string(texttest::kDejaVuSans), {});
  TestString s(font, u"ab", 100, 200);
  const auto ops = OnePage([&] {
    pdev_->jobSettings.annotatePerPage = 1;
    pdev_->jobSettings.annotateTextTwice = 1;
    // The bracket is open only around this one call and is closed again before the page is sent.
    pdev_->job.annotationBracket = 1;
    EXPECT_TRUE(Text(s, font));
    pdev_->job.annotationBracket = 0;
  });
  int texts = 0;
  for (const auto& op : ops) texts += op.name == "Text" ? 1 : 0;
  EXPECT_EQ(2, texts);
  // The glyphs went once; the second pass writes the text only.
  int headers = 0;
  for (const auto& op : ops) headers += op.name == "BeginFontHeader" ? 1 : 0;
  EXPECT_EQ(1, headers);
}

TEST_F(TextOutTest, BatchesAndAnEmptyBatch) {
  TestFont font(std::string(texttest::kDejaVuSans), {});
  // The last argument is the batch size: five glyphs in batches of two come out as 2, 2 and 1.
  TestString s(font, u"abcde", 100, 200, SO_HORIZONTAL, 0, 2);
  TestString empty(font, u"", 100, 200, SO_HORIZONTAL, 0, 2);
  const auto ops = OnePage([&] {
    // A string without glyphs succeeds and writes no Text operator, as the expected list below
    // shows only the batches of the other string.
    EXPECT_TRUE(Text(empty, font));
    EXPECT_TRUE(Text(s, font));
  });
  std::vector<std::vector<double>> texts;
  for (const auto& op : ops)
    if (op.name == "Text") texts.push_back(op.Find("TextData")->value.items);
  // The codes run on from one batch to the next, because all batches use the same downloaded font.
  EXPECT_EQ((std::vector<std::vector<double>>{{0, 1}, {2, 3}, {4}}), texts);
}

TEST_F(TextOutTest, LongFaceNamesAreKeptWhole) {
  // A 94-byte face at two sizes, as bitmaps with both simulations (124-byte
  // names) and as outlines, bold and italic (101 bytes).
  const std::u16string face(94, u'F');
  TestFont::Options small;
  small.face = face;
  small.fontType = FO_TYPE_TRUETYPE | FO_SIM_BOLD | FO_SIM_ITALIC;
  small.pixelSize = 40;
  // Everything but the size is copied, so the size field is the only part in which the two names
  // can differ. A name cut short before that field would make the fonts look the same.
  TestFont::Options large = small;
  large.pixelSize = 41;
  TestFont a(std::string(texttest::kDejaVuSans), small);
  TestFont b(std::string(texttest::kDejaVuSans), large);
  TestString sa(a, u"ab", 100, 200);
  TestString sb(b, u"ab", 100, 300);
  ddtest::SetSetting(pdev_, tarndraw::fid::kTrueTypeAsBitmaps, 1);
  const auto ops = OnePage([&] {
    EXPECT_TRUE(Text(sa, a));
    EXPECT_TRUE(Text(sb, b));
  });
  const std::vector<std::string> names = FontNames(ops, "BeginFontHeader");
  ASSERT_EQ(2u, names.size());
  // 94 bytes of face plus the 30 bytes of ":42200000:0000:3F800000:BM:B:I" make 124; 42200000 is
  // the float 40.
  EXPECT_EQ(124u, names[0].size());
  EXPECT_EQ(124u, names[1].size());
  EXPECT_NE(names[0], names[1]);
  EXPECT_EQ(std::string(94, 'F') + ":42200000:0000:3F800000:BM:B:I", names[0]);
}

TEST_F(TextOutTest, LongOutlineNameKeptWhole) {
  TestFont::Options o;
  o.face = std::u16string(94, u'F');
  o.selection = FM_SEL_BOLD | FM_SEL_ITALIC;
  TestFont font(std::string(texttest::kDejaVuSans), o);
  TestString s(font, u"a", 100, 200);
  // The face is not the file's full name, but a plain font needs none.
  const auto ops = OnePage([&] { EXPECT_TRUE(Text(s, font)); });
  EXPECT_EQ(std::string(94, 'F') + ":OL:B:I", First(ops, "SetFont")->Find("FontName")->value.Text());
}

TEST_F(TextOutTest, FaceNameCutBetweenCharacters) {
  // In UTF-8, 93 bytes of face and a two-byte letter do not fit 94 bytes:
  // the letter is left out whole.
  const UINT before = GetACP();
  // 65001 is UTF-8, in which the accented letter takes two bytes: 93 + 2 = 95, one more than fits.
  tarn_SetAnsiCodePage(65001);
  TestFont::Options o;
  o.face = std::u16string(93, u'F') + u"\u00E9";
  TestFont font(std::string(texttest::kDejaVuSans), o);
  TestString s(font, u"a", 100, 200);
  const auto ops = OnePage([&] { EXPECT_TRUE(Text(s, font)); });
  // OnePage records failures without leaving the test, so this line is reached and later tests
  // find the old code page again.
  tarn_SetAnsiCodePage(before);
  EXPECT_EQ(std::string(93, 'F') + ":OL", First(ops, "SetFont")->Find("FontName")->value.Text());
}

TEST_F(TextOutTest, RunOf1024BitmapGlyphs) {
  TestFont font(std::string(texttest::kDejaVuSans), {});
  std::vector<GLYPHPOS> glyphs;
  std::u16string chars;
  for (ULONG i = 0; i < 1024; ++i) {
    // The glyph ids 3 to 1026 are all different, so nothing is shared and every glyph needs a code
    // of its own. The positions wrap after 100 glyphs, which keeps x between 100 and 1090.
    glyphs.push_back(GLYPHPOS{i + 3, nullptr, POINTL{static_cast<LONG>(100 + 10 * (i % 100)), 200}});
    chars.push_back(u'a');
  }
  STROBJ* s = tarn_CreateString(1024, glyphs.data(), chars.c_str(), SO_HORIZONTAL, 0, 0);
  ddtest::SetSetting(pdev_, tarndraw::fid::kTrueTypeAsBitmaps, 1);
  const auto ops = OnePage([&] {
    EXPECT_TRUE(DrvTextOut(&surface_, s, font.get(), nullptr, nullptr, nullptr, black_, black_, nullptr, kCopyPen));
  });
  tarn_DeleteString(s);
  const tarnpxl::Operator* header = First(ops, "ReadFontHeader");
  ASSERT_NE(nullptr, header);
  // The header must announce room for all 1024 characters, the size of the run.
  EXPECT_EQ(1024, tarnpxl::DecodeFontHeader(header->data).characters);
  int chars1024 = 0;
  for (const auto& op : ops) chars1024 += op.name == "ReadChar" ? 1 : 0;
  EXPECT_EQ(1024, chars1024);
  const auto& codes = First(ops, "Text")->Find("TextData")->value.items;
  ASSERT_EQ(1024u, codes.size());
  // Codes follow the order of first use, so glyph i has code i. ASSERT stops at the first wrong
  // one and avoids a long list of failures.
  for (std::size_t i = 0; i < codes.size(); ++i) ASSERT_EQ(static_cast<double>(i), codes[i]);
}

TEST_F(TextOutTest, CollectionMemberGoesWithItsOwnVersionAndTables) {
  TestFont::Options o;
  // Members count from 0, so this is the second font of the collection.
  o.collectionIndex = 1;
  TestFont font(Fixture("two_member.ttc"), o);
  // Makes sure the fixture opened the second member, since the comparisons below would say nothing
  // about it otherwise.
  ASSERT_EQ(u"Tarn Two Regular", font.faceName());
  TestString s(font, u"A", 100, 200);
  const auto ops = OnePage([&] { EXPECT_TRUE(Text(s, font)); });
  const tarnpxl::Operator* header = First(ops, "ReadFontHeader");
  ASSERT_NE(nullptr, header);
  const tarnpxl::FontHeader h = tarnpxl::DecodeFontHeader(header->data);
  EXPECT_TRUE(h.Ok());
  EXPECT_EQ(0x00010000u, h.sfntVersion);
  // Glyph A is the second member's (a 300-unit box).
  TrueTypeFontTables two{};
  const Bytes& file = font.file();
  // The test reads the same file by the member's name, so the expected glyph and table come from
  // the member's own directory.
  ASSERT_EQ(0, tt_ReadFontTables(file.data(), static_cast<std::uint32_t>(file.size()), u"Tarn Two Regular", &two));
  const std::uint8_t* g = nullptr;
  std::uint32_t length = 0;
  ASSERT_EQ(0, tt_GlyphData(two, 1, &g, &length));
  const tarnpxl::CharData c = tarnpxl::DecodeCharData(First(ops, "ReadChar")->data);
  EXPECT_EQ(Bytes(g, g + length), c.glyph);
  const TrueTypeTable* maxp = tt_FindTable(two, kTagMaxp);
  // Table offsets count from the start of the whole file, not from the start of the member, so
  // they are applied to file.begin().
  EXPECT_EQ(h.Table("maxp")->data, Bytes(file.begin() + maxp->offset, file.begin() + maxp->offset + maxp->length));
}

struct HostileCase {
  const char* file;
  ULONG glyph;  // drawn after glyph 1
  BOOL answer;
  const char* nameEnd;  // of the font it goes in ("" when the call fails)
};

// Two outcomes are expected. Where the tables of the file cannot be used for outlines, the font
// goes as bitmaps and the call succeeds. From hostile_composite_cycle.ttf on, the trouble lies in
// the single glyph, and the call answers FALSE.
const HostileCase kHostileCases[] = {
    {"hostile_table_outside.ttf", 3, TRUE, ":BM"},
    {"hostile_length_outside.ttf", 3, TRUE, ":BM"},
    {"hostile_loca_outside.ttf", 3, TRUE, ":BM"},
    {"hostile_glyph_count.ttf", 3, TRUE, ":BM"},
    {"hostile_directory_count.ttf", 3, TRUE, ":BM"},
    {"no_hhea.ttf", 2, TRUE, ":BM"},
    {"cff.otf", 1, TRUE, ":BM"},
    {"cff_table_in_ttf.ttf", 2, TRUE, ":BM"},
    {"hostile_composite_cycle.ttf", 3, FALSE, ""},
    {"hostile_composite_self.ttf", 3, FALSE, ""},
    {"hostile_component_range.ttf", 3, FALSE, ""},
    {"hostile_composite_truncated.ttf", 5, FALSE, ""},
    {"hostile_deep_composite.ttf", 22, FALSE, ""},
    {"composite.ttf", 7, FALSE, ""},  // a glyph id past numGlyphs
};

class HostileFonts : public TextOutTest, public testing::WithParamInterface<int> {};

TEST_P(HostileFonts, GoAsBitmapsOrFailCleanly) {
  {
    const HostileCase& c = kHostileCases[GetParam()];
    SCOPED_TRACE(c.file);
    TestFont::Options o;
    o.face = u"Hostile";
    // The file handed to the driver and the file used for rendering are separate, so bitmaps can
    // be had although the first is damaged. Glyph 22 occurs only in the deep composite row, which
    // renders from its own file.
    o.renderWith = Fixture(c.glyph == 22 ? "hostile_deep_composite.ttf" : "composite.ttf");
    TestFont font(Fixture(c.file), o);
    // Glyph 1 comes first and is usable, so the font header is begun before the second glyph is
    // looked at.
    const GLYPHPOS glyphs[] = {{1, nullptr, POINTL{100, 200}}, {c.glyph, nullptr, POINTL{130, 200}}};
    STROBJ* s = tarn_CreateString(2, glyphs, u"AC", SO_HORIZONTAL, 0, 0);
    const auto ops = OnePage([&] {
      EXPECT_EQ(c.answer,
                DrvTextOut(&surface_, s, font.get(), nullptr, nullptr, nullptr, black_, black_, nullptr, kCopyPen));
    });
    tarn_DeleteString(s);
    // The header is expected in both outcomes: even a failing call has already begun its font.
    const tarnpxl::Operator* header = First(ops, "BeginFontHeader");
    ASSERT_NE(nullptr, header);
    const std::string name = header->Find("FontName")->value.Text();
    if (c.answer) {
      EXPECT_TRUE(name.ends_with(c.nameEnd)) << name;
      EXPECT_NE(nullptr, First(ops, "Text"));
    } else {
      // A failed call must not leave text on the page that refers to glyphs which were not sent.
      EXPECT_EQ(nullptr, First(ops, "Text"));
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Each, HostileFonts, testing::Range(0, static_cast<int>(std::size(kHostileCases))));

TEST_F(TextOutTest, ArgumentsAndPdevChecked) {
  TestFont font(std::string(texttest::kDejaVuSans), {});
  TestString s(font, u"a", 100, 200);
  // A zeroed surface has no PDEV behind it, which the call must refuse just like a missing string.
  SURFOBJ other{};
  SetLastError(0);
  EXPECT_FALSE(DrvTextOut(&surface_, nullptr, font.get(), nullptr, nullptr, nullptr, black_, black_, nullptr,
                          kCopyPen));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  SetLastError(0);
  EXPECT_FALSE(DrvTextOut(&other, s.object, font.get(), nullptr, nullptr, nullptr, black_, black_, nullptr, kCopyPen));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  // A string without its Unicode text fails.
  const GLYPHPOS g[] = {{3, nullptr, POINTL{1, 1}}};
  STROBJ* bare = tarn_CreateString(1, g, nullptr, SO_HORIZONTAL, 0, 0);
  // The page is begun first, so the refusal below comes from the missing text and not from the
  // lack of a page.
  ASSERT_TRUE(StartDoc());
  ASSERT_TRUE(BeginPage());
  EXPECT_FALSE(DrvTextOut(&surface_, bare, font.get(), nullptr, nullptr, nullptr, black_, black_, nullptr, kCopyPen));
  tarn_DeleteString(bare);
}

// A writer that fails at each operator of a text call in turn: the call
// never reports success. The call writes this many operators (font header,
// its data and glyphs, the opaque box, the text, the extra rectangles), one
// instance for each.
constexpr int kOperatorsOfTheTextCall = 29;

class TextOutFailure : public TextOutTest, public testing::WithParamInterface<int> {};

TEST_P(TextOutFailure, NeverReportsSuccess) {
  TestFont font(Fixture("composite.ttf"), {});
  const GLYPHPOS glyphs[] = {{1, nullptr, POINTL{100, 200}}, {4, nullptr, POINTL{130, 200}}};
  RECTL opaque{90, 150, 300, 220};
  RECTL extra[] = {{100, 210, 200, 214}, {0, 0, 0, 0}};
  // Each call gets a fresh string and deletes it before returning, so the good run and the failing
  // run receive the same input.
  auto call = [&] {
    STROBJ* s = tarn_CreateString(2, glyphs, u"AD", SO_HORIZONTAL, 0, 0);
    const BOOL rc = DrvTextOut(&surface_, s, font.get(), nullptr, extra, &opaque, black_, black_, nullptr, kCopyPen);
    tarn_DeleteString(s);
    return rc;
  };
  // The good call, between two marks, gives each operator's place.
  std::vector<std::size_t> starts;
  {
    ASSERT_TRUE(StartDoc());
    ASSERT_TRUE(BeginPage());
    // Comments are the marks because they draw nothing and can be found again by their text in the
    // decoded job.
    ASSERT_EQ(0, xl_Comment(pdev_, "before"));
    ASSERT_TRUE(call());
    ASSERT_EQ(0, xl_Comment(pdev_, "after"));
    ASSERT_TRUE(job_SendPage(&surface_));
    ASSERT_TRUE(EndDoc());
    const tarnpxl::Job job = Decode(Spooled());
    bool on = false;
    std::size_t first = 0;
    for (const auto& op : job.operators) {
      const tarnpxl::Attribute* text = op.Find("CommentData");
      if (op.name == "Comment" && text != nullptr && text->value.Text() == "after") break;
      if (on) {
        if (starts.empty()) first = op.offset;
        // Offsets are kept relative to the first operator of the call, so starts[0] is 0 and
        // starts[k] is the number of bytes written before operator k.
        starts.push_back(op.offset - first);
      }
      if (op.name == "Comment" && text != nullptr && text->value.Text() == "before") on = true;
    }
  }
  // The number of instances is fixed at compile time, so it cannot follow the count found here. A
  // change in what the call writes has to be carried over to the constant.
  ASSERT_EQ(static_cast<std::size_t>(kOperatorsOfTheTextCall), starts.size())
      << "the call writes another number of operators: the instances must follow it";
  const auto k = static_cast<std::size_t>(GetParam());
  // The subtraction below is unsigned and would wrap around if the offset were larger than the
  // buffer.
  ASSERT_LT(starts[k], tarndraw::kStreamBufferSize);
  // Drops the records of the first job. If the fonts still counted as downloaded, the second call
  // would write fewer operators and the offsets would no longer match.
  txt_RemoveAllDownloadedFonts(pdev_);
  ASSERT_TRUE(StartDoc());
  ASSERT_TRUE(BeginPage());
  // The stream takes starts[k] more bytes; the write past them fails.
  ASSERT_EQ(0, spl_Flush(pdev_->stream));
  // If starts[k] is 100, the buffer is marked full but for 100 bytes: the operators before k still
  // fit and operator k does not. For k = 0 there is no room at all.
  pdev_->stream->fill = tarndraw::kStreamBufferSize - static_cast<std::uint32_t>(starts[k]);
  // Marks sending as failed, so the full buffer cannot be emptied to make room.
  pdev_->stream->sendFailed = 1;
  EXPECT_FALSE(call());
  txt_RemoveAllDownloadedFonts(pdev_);
  // Fonts left half sent by the failed call must be on the list too, so that removing them leaves
  // nothing behind.
  EXPECT_EQ(nullptr, pdev_->downloadBudget.fonts);
}

INSTANTIATE_TEST_SUITE_P(EachOperator, TextOutFailure, testing::Range(0, kOperatorsOfTheTextCall));

// A page of text in every font path, left beside the build for a look with
// a PCL XL interpreter (nothing here depends on one).
TEST_F(TextOutTest, TestPageLeftBesideTheBuild) {
  TestFont sans(std::string(texttest::kDejaVuSans), {});
  TestFont serif(std::string(texttest::kLiberationSerif), {});
  TestFont::Options italic;
  italic.fontType = FO_TYPE_TRUETYPE | FO_SIM_ITALIC | FO_SIM_BOLD;
  TestFont sansItalic(std::string(texttest::kDejaVuSans), italic);
  TestFont::Options large;
  large.pixelSize = 120;
  TestFont big(std::string(texttest::kLiberationSerif), large);
  TestFont::Options turned;
  // The sine and cosine of 30 degrees times the scale from font units to pixels: 60 pixels for
  // 2048 units, about 0.0293 per unit.
  const float s30 = 0.5f * 60.0f / 2048.0f, c30 = 0.8660254f * 60.0f / 2048.0f;
  turned.transform = XFORML{c30, -s30, s30, c30, 0, 0};
  turned.pixelSize = 60;
  TestFont rotated(std::string(texttest::kDejaVuSans), turned);
  TestFont::Options member;
  member.collectionIndex = 1;
  TestFont ttc(Fixture("two_member.ttc"), member);

  TestString a(sans, u"DejaVu Sans as outlines: \u00C5ngstr\u00F6m, na\u00EFve, \u00E9t\u00E9", 300, 400);
  TestString b(serif, u"Liberation Serif as outlines: The quick brown fox", 300, 600);
  TestString c(sansItalic, u"Simulated bold italic outlines", 300, 800);
  TestString d(big, u"Large serif", 300, 1100);
  TestString e(sans, u"DejaVu Sans as bitmaps (setting on)", 300, 1400);
  TestString g(ttc, u"ABAB", 300, 1600);
  RECTL underline[] = {{300, 620, 1500, 626}, {0, 0, 0, 0}};
  // The rotated string: positions along the turned baseline.
  std::vector<GLYPHPOS> turnedGlyphs;
  const std::u16string turnedText = u"Turned thirty degrees";
  // The position is kept as a double and cut to whole pixels only when it is stored, so rounding
  // errors do not add up along the line.
  double x = 300, y = 2400;
  for (char16_t ch : turnedText) {
    const FT_UInt id = FT_Get_Char_Index(rotated.face(), ch);
    turnedGlyphs.push_back(GLYPHPOS{id, nullptr, POINTL{static_cast<LONG>(x), static_cast<LONG>(y)}});
    FT_Load_Glyph(rotated.face(), id, FT_LOAD_DEFAULT);
    const double advance = rotated.face()->glyph->advance.x / 64.0;
    x += advance * 0.8660254;
    // Device y grows down the page, so a baseline that rises to the right has to subtract.
    y -= advance * 0.5;
  }
  // The flags are 0 because the glyphs do not share one horizontal line, so SO_HORIZONTAL would be
  // untrue.
  STROBJ* t = tarn_CreateString(static_cast<ULONG>(turnedGlyphs.size()), turnedGlyphs.data(), turnedText.c_str(), 0,
                                0, 0);
  ASSERT_TRUE(StartDoc());
  ASSERT_TRUE(BeginPage());
  EXPECT_TRUE(Text(a, sans));
  EXPECT_TRUE(Text(b, serif, underline));
  EXPECT_TRUE(Text(c, sansItalic));
  EXPECT_TRUE(Text(d, big));
  EXPECT_TRUE(Text(g, ttc));
  EXPECT_TRUE(DrvTextOut(&surface_, t, rotated.get(), nullptr, nullptr, nullptr, black_, black_, nullptr, kCopyPen));
  // Changed in the middle of the page: the same face has gone as outlines above and now goes as
  // bitmaps, so both forms appear together.
  ddtest::SetSetting(pdev_, tarndraw::fid::kTrueTypeAsBitmaps, 1);
  EXPECT_TRUE(Text(e, sans));
  EXPECT_TRUE(job_SendPage(&surface_));
  EXPECT_TRUE(EndDoc());
  tarn_DeleteString(t);
  const std::vector<BYTE> job = Spooled();
  // The decoder must accept the whole job before the file is written for viewing.
  EXPECT_TRUE(Decode(job).Ok());
  FILE* out = std::fopen(TARN_BINARY_DIR "/text_test_page.pxl", "wb");
  ASSERT_NE(nullptr, out);
  std::fwrite(job.data(), 1, job.size(), out);
  std::fclose(out);
}

// Runs in resident fonts: a device font of the application, and a TrueType
// font that a resident font stands in for (setting 17 at "substitute"),
// downloaded after all when a character lies outside the resident font.
class TextDeviceFontTest : public TextOutTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(core_SetLayout(tarncore::kTarndrawLayout));
    ASSERT_TRUE(core_CreateLockSlots());
  }
  static void TearDownTestSuite() { core_DeleteLockSlots(); }
};

TEST_F(TextDeviceFontTest, DeviceFontRunUsesTheResidentFont) {
  fonttest::InstallMatches(pdev_, {fonttest::Entry(u"Dev Sans", "Arial", 0, 0x21, 400, false, 0x1234)}, {0x1234});
  TestFont::Options o;
  o.face = u"Dev Sans";
  o.fontType = FO_TYPE_DEVICE;
  // There is no font file to download from, so the run can only work through the resident font.
  o.noFile = true;
  TestFont font(std::string(texttest::kDejaVuSans), o);  // FreeType gives the positions only
  TestString s(font, u"Hi", 100, 200);
  const auto ops = OnePage([&] { EXPECT_TRUE(Text(s, font)); });
  EXPECT_EQ(nullptr, First(ops, "BeginFontHeader"));
  const tarnpxl::Operator* setFont = First(ops, "SetFont");
  ASSERT_NE(nullptr, setFont);
  // The resident name is written padded with blanks, and the blanks are part of what is compared.
  EXPECT_EQ("Arial           ", setFont->Find("FontName")->value.Text());
  EXPECT_EQ(590, setFont->Find("SymbolSet")->value.Int());
  EXPECT_EQ(50.0, setFont->Find("CharSize")->value.items[0]);
  // A resident font is addressed with character codes, so H and i appear as themselves and not as
  // 0 and 1.
  EXPECT_EQ((std::vector<double>{'H', 'i'}), First(ops, "Text")->Find("TextData")->value.items);
}

TEST_F(TextDeviceFontTest, FaceOutsideTheDeviceFontsFails) {
  // The last list holds 0x9999 where the entry has 0x1234, so the entry matches nothing the device
  // offers.
  fonttest::InstallMatches(pdev_, {fonttest::Entry(u"Dev Sans", "Arial", 0, 0x21, 400, false, 0x1234)}, {0x9999});
  TestFont::Options o;
  o.fontType = FO_TYPE_DEVICE;
  o.noFile = true;
  TestFont font(std::string(texttest::kDejaVuSans), o);
  TestString s(font, u"Hi", 100, 200);
  const auto ops = OnePage([&] { EXPECT_FALSE(Text(s, font)); });
  EXPECT_EQ(nullptr, First(ops, "Text"));
}

TEST_F(TextDeviceFontTest, SubstitutedRunAndTheRunThatLeavesTheResidentFont) {
  ddtest::SetSetting(pdev_, tarndraw::fid::kTrueTypeOption, DMTT_SUBDEV);
  ddtest::SetSetting(pdev_, tarndraw::fid::kTrueTypeMode, tarndraw::fid::kTrueTypeSubstTableOrBest);
  // The substitution goes in two steps: DejaVu Sans is mapped to Dev Sans, and the entry below
  // leads from Dev Sans to the resident Arial.
  fonttest::InstallSubTable(pdev_, {{u"DejaVu Sans", u"Dev Sans"}});
  fonttest::InstallMatches(pdev_, {fonttest::Entry(u"Dev Sans", "Arial", 0, 0x21, 400, false, 0x1234)});
  TestFont font(std::string(texttest::kDejaVuSans), {});
  TestString inside(font, u"Hi", 100, 200);
  TestString outside(font, u"H\u0180", 100, 300);  // U+0180 lies outside Arial's ranges
  const auto ops = OnePage([&] {
    EXPECT_TRUE(Text(inside, font));
    EXPECT_TRUE(Text(outside, font));
  });
  EXPECT_EQ((std::vector<std::string>{"Arial           ", "DejaVu Sans:OL"}), FontNames(ops, "SetFont"));
  EXPECT_EQ((std::vector<double>{'H', 'i'}), First(ops, "Text")->Find("TextData")->value.items);
  // One character outside the resident font moves the whole run: H is sent again as code 0 of the
  // downloaded font, next to U+0180 as code 1.
  EXPECT_EQ((std::vector<double>{0, 1}), First(ops, "Text", 1)->Find("TextData")->value.items);
}

}  // namespace
