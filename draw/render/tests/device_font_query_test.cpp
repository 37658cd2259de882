// The device fonts of the sample model as GDI sees them: the lists built at
// PDEV enable, each font's IFIMETRICS field by field with its simulations,
// its widths and kerning pairs, the four queries, the Shift-JIS fonts with
// their glyph set, and model records that lie about their own layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_font_support.h"
#include "pdev_fixture.h"
#include "tarncore/core_base.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/wingdi.h"

namespace {

using fonttest::Font;

// 12 points at 600 dots per inch: an em of 1000 font units is 100 pixels.
constexpr float kTwelvePointsAt600 = 0.1f;

// The name offsets in IFIMETRICS count bytes from the start of the structure, so the pointer is
// cast to BYTE before the offset is added. The string is read up to its terminating zero.
std::u16string NameAt(const IFIMETRICS* ifi, PTRDIFF offset) {
  return std::u16string(reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(ifi) + offset));
}

// Returns a reference into the metrics block, not a copy. The offset is not checked here, so the
// caller has to make sure first that a whole FONTDIFF fits at that place.
const FONTDIFF& DiffAt(const IFIMETRICS* ifi, PTRDIFF offset) {
  return *reinterpret_cast<const FONTDIFF*>(reinterpret_cast<const BYTE*>(ifi) + offset);
}

// The sample model with a Shift-JIS resident font after its two others.
std::string ModelWithShiftJisFont() {
  // The record is put together as model source text and goes through the same reading as the
  // sample's own fonts. An empty result means that the place to insert it was not found.
  std::string source = tarn::testing::SampleModelSource();
  std::string widths;
  // 95 widths, as many as there are codes from 0x20 to 0x7E, all of 500 units. Double-byte codes
  // take theirs from the map-range line instead, which gives 1000 units to codes from 0x8140 to
  // 0x84BE.
  for (int i = 0; i < 95; ++i) widths += " 500";
  const std::string record = "record font @f_mincho id 3 shared\n"
                             "  name   \"Venspar Mincho\"\n"
                             "  family \"Mincho\"\n"
                             "  alias  \"VS Mincho\"\n"
                             "  device face \"Venspar Mincho\"\n"
                             "  device second \"VS Mincho\"\n"
                             "  device id \"5A80\"\n"
                             "  device charset 128\n"
                             "  device pitch-family 0x10\n"
                             "  device ascender 880\n"
                             "  device descender 120\n"
                             "  device max-width 1000\n"
                             "  device widths" + widths + "\n"
                             "  device map-range 0x8140 0x84BE 1000\n"
                             "  word   19\n"
                             "  value  text \"Mincho          \"\n"
                             "end\n";
  // The end of the Courier record marks the place. Inserting right behind it makes the new font
  // the third one, so it is face 3 and match entry 2.
  const std::string after = "  value  text \"Courier         \"\nend\n";
  const std::size_t at = source.find(after);
  if (at == std::string::npos) return {};
  source.insert(at + after.size(), record);
  return source;
}

// Fixture for the sample model's fonts. SetUp prepares the text globals and the resource file the
// queries rely on, and a test then builds the font list itself, after it has chosen its model or
// its installed fonts. Calling UsePrinter in a test moves pdev_ to another model, so it has to
// come before the list is built.
class DeviceFontQueryTest : public fonttest::DeviceFontPdevTest {
 protected:
  void SetUp() override {
    DeviceFontPdevTest::SetUp();
    ASSERT_NE(pdev_, nullptr);
    ASSERT_TRUE(txt_GlobalInit());
    utl_AcquireResourceFile();
    // Both directions are set to 600 so that the factor kTwelvePointsAt600 holds for x and y
    // alike. The aspect in the metrics is expected to show the same two numbers.
    SetSetting(pdev_, tarndraw::fid::kResolution, 600);
    SetSetting(pdev_, tarndraw::fid::kResolutionY, 600);
  }
  void TearDown() override {
    // Released in the reverse order of SetUp, and before the base class takes down the PDEV.
    utl_ReleaseResourceFile();
    txt_GlobalFree();
    // The list of installed fonts is set without a PDEV and so would outlast this one. Left in
    // place, it would hide fonts from the tests that run later.
    tarn_SetInstalledFonts(nullptr, 0);
    DeviceFontPdevTest::TearDown();
  }
  static void SetSetting(DriverPdev* pdev, std::uint16_t id, std::int64_t v) { ddtest::SetSetting(pdev, id, v); }
  IFIMETRICS* Query(ULONG face) { return txt_QueryFont(pdev_, 0, face, nullptr); }
};

// --- the lists -------------------------------------------------------------------------------------------

TEST_F(DeviceFontQueryTest, EveryRecordMatchesAndDistinctOnesAreGivenToGdi) {
  // The build answers 1 on success. count is the number of fonts offered to GDI and matchCount the
  // number that can stand in for other fonts; with this model both are 2, but the next tests make
  // them differ.
  ASSERT_EQ(1, txt_BuildDeviceFontList(pdev_));
  EXPECT_EQ(2u, pdev_->deviceFonts.count);
  EXPECT_EQ(2u, pdev_->deviceFonts.recordCount);
  struct Expected {
    const char16_t* face;
    const char* pclName;
    std::uint16_t symbolSet;
    std::uint32_t fontId;
    std::uint8_t pitchAndFamily;
  } expected[] = {{u"Venspar Sans", "Univers       Md", 277, 0x5A10, 0x21},
                  {u"Venspar Mono", "Courier         ", 590, 0x5A20, 0x30}};
  for (std::uint32_t i = 0; i < 2; ++i) {
    const DeviceFontMatch* m = txt_GetDeviceFontMatch(pdev_, i);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(std::u16string(m->faceName) == expected[i].face) << i;
    EXPECT_EQ(std::string(m->pclName), expected[i].pclName) << i;
    EXPECT_EQ(m->symbolSet, expected[i].symbolSet) << i;
    EXPECT_EQ(m->fontId, expected[i].fontId) << i;
    EXPECT_EQ(m->charSet, 0) << i;
    EXPECT_EQ(m->pitchAndFamily, expected[i].pitchAndFamily) << i;
    EXPECT_EQ(m->weight, 400) << i;
    EXPECT_EQ(m->italic, 0) << i;
    // Record numbers count from 1 like the faces, while the match index counts from 0.
    EXPECT_EQ(m->recordNumber, i + 1) << i;
    // Starts at a value no entry has, so that an index left unwritten is noticed.
    std::uint32_t index = 99;
    EXPECT_EQ(0, txt_MatchIndexOfFace(pdev_, i + 1, &index));
    EXPECT_EQ(index, i);
  }
  // Built again, the lists are replaced, not added to.
  ASSERT_EQ(1, txt_BuildDeviceFontList(pdev_));
  EXPECT_EQ(2u, pdev_->deviceFonts.matchCount);
}

// A resident font whose face is installed as a TrueType family is not
// offered to applications, but still stands in for that family's runs.
TEST_F(DeviceFontQueryTest, AFontInstalledAsTrueTypeIsHiddenButStillSubstitutes) {
  TarnInstalledFont installed[2] = {};
  // Copying at most LF_FACESIZE - 1 characters into the zeroed structure keeps the last one as the
  // terminator.
  std::u16string(u"Venspar Sans").copy(installed[0].family, LF_FACESIZE - 1);
  installed[0].fontType = TRUETYPE_FONTTYPE;
  std::u16string(u"Venspar Mono").copy(installed[1].family, LF_FACESIZE - 1);
  installed[1].fontType = RASTER_FONTTYPE;  // not TrueType: no reason to hide
  // The installed fonts have to be known before the list is built, since the build decides which
  // faces to hide.
  ASSERT_TRUE(tarn_SetInstalledFonts(installed, 2));
  ASSERT_EQ(1, txt_BuildDeviceFontList(pdev_));
  ASSERT_EQ(1u, pdev_->deviceFonts.count);
  // With Venspar Sans hidden, Venspar Mono moves up to face 1.
  EXPECT_TRUE(NameAt(Query(1), Query(1)->dpwszFaceName) == u"Venspar Mono");
  EXPECT_EQ(2u, pdev_->deviceFonts.matchCount);
  std::uint32_t index = 99;
  EXPECT_EQ(0, txt_MatchIndexOfFace(pdev_, 1, &index));
  // The match list still holds both fonts, so face 1 now leads to entry 1. A face number minus one
  // is therefore no substitute for txt_MatchIndexOfFace.
  EXPECT_EQ(index, 1u);

  // The model's own substitution table sends the alias to the hidden font.
  ASSERT_EQ(1, txt_SelectFontSubstSet(2));
  // Mode 2 uses the table alone. A scored best match cannot produce the expected entry, so it has
  // to come from the model's table.
  SetSetting(pdev_, tarndraw::fid::kTrueTypeMode, 2);
  auto metrics = fonttest::TrueTypeMetrics(u"VS Sans");
  Font font(&metrics);
  EXPECT_EQ(0, txt_FindSubstituteDeviceFont(pdev_, font.get(), &index));
  EXPECT_EQ(index, 0u);
}

TEST_F(DeviceFontQueryTest, ConsecutiveRecordsWithOneSecondNameGiveOneFont) {
  // The model is changed so that the second record carries the second name of the first. One font
  // is then offered to GDI, but both records stay in the match list, so text can still be sent to
  // either.
  std::string source = tarn::testing::SampleModelSource();
  const std::string second = "device second \"VS Mono\"";
  const std::size_t at = source.find(second);
  // Stops here if the sample model no longer contains the line, since replace would throw on npos.
  ASSERT_NE(at, std::string::npos);
  source.replace(at, second.size(), "device second \"VS Sans\"");
  UsePrinter(AddModelPrinter(source, "VTQDUP", u"Duplicate fonts"));
  ASSERT_NE(pdev_, nullptr);
  ASSERT_EQ(1, txt_BuildDeviceFontList(pdev_));
  EXPECT_EQ(1u, pdev_->deviceFonts.count);
  EXPECT_EQ(2u, pdev_->deviceFonts.matchCount);
}

// A font record whose data cannot be read leaves the PDEV without device
// fonts rather than with some of them.
TEST_F(DeviceFontQueryTest, ARecordThatCannotBeReadLeavesNoDeviceFonts) {
  // The first font record stays valid, so this shows that one bad record also takes back what was
  // already read.
  std::string source = tarn::testing::SampleModelSource();
  const std::string mono = "  device face \"Venspar Mono\"\n";
  const std::size_t from = source.find(mono);
  const std::size_t to = source.find("  word   18\n");
  ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to);
  // All the device lines of the second record give way to eight raw bytes, far fewer than the
  // fixed fields of a font record. The replacement stops before the word line, so the rest of the
  // record stays as it was.
  source.replace(from, to - from, "  data 0102030405060708\n");
  UsePrinter(AddModelPrinter(source, "VTQBAD", u"Bad fonts"));
  ASSERT_NE(pdev_, nullptr);
  EXPECT_EQ(0, txt_BuildDeviceFontList(pdev_));
  EXPECT_EQ(0u, pdev_->deviceFonts.count);
  EXPECT_EQ(0u, pdev_->deviceFonts.matchCount);
  // The pointer has to be null along with the counts, so that nothing refers to a list that was
  // given up. Face 1 then has no metrics either.
  EXPECT_EQ(nullptr, pdev_->deviceFonts.matches);
  EXPECT_EQ(nullptr, txt_QueryFont(pdev_, 0, 1, nullptr));
}

// --- IFIMETRICS ------------------------------------------------------------------------------------------

TEST_F(DeviceFontQueryTest, MetricsOfTheProportionalFontFieldByField) {
  ASSERT_EQ(1, txt_BuildDeviceFontList(pdev_));
  // Starts at 99 so that the 0 expected below must have been written by the query.
  ULONG_PTR id = 99;
  const IFIMETRICS* ifi = txt_QueryFont(pdev_, 0, 1, &id);
  ASSERT_NE(ifi, nullptr);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(ifi->cjIfiExtra, 0u);
  // The names and the simulations lie behind the fixed structure but inside the block, whose full
  // size is cjThis. An offset below sizeof(IFIMETRICS) would point into the fields themselves.
  for (PTRDIFF name : {ifi->dpwszFamilyName, ifi->dpwszStyleName, ifi->dpwszFaceName, ifi->dpwszUniqueName,
                       ifi->dpFontSim}) {
    EXPECT_GE(name, static_cast<PTRDIFF>(sizeof(IFIMETRICS)));
    EXPECT_LT(name, static_cast<PTRDIFF>(ifi->cjThis));
  }
  EXPECT_TRUE(NameAt(ifi, ifi->dpwszFamilyName) == u"Venspar Sans");
  // The style name is filled with the record's second name, not with a word such as "Regular".
  EXPECT_TRUE(NameAt(ifi, ifi->dpwszStyleName) == u"VS Sans");
  EXPECT_TRUE(NameAt(ifi, ifi->dpwszFaceName) == u"Venspar Sans");
  EXPECT_EQ(ifi->lEmbedId, 0);
  EXPECT_EQ(ifi->lItalicAngle, 0);
  EXPECT_EQ(ifi->lCharBias, 0);
  EXPECT_EQ(ifi->dpCharSets, 0);
  EXPECT_EQ(ifi->jWinCharSet, 0);
  // The record says 0x21, where the low bit marks variable pitch. GDI gets 0x22, with the family
  // kept and the pitch turned into the value 2; the fixed font goes from 0x30 to 0x31 in the same
  // way.
  EXPECT_EQ(ifi->jWinPitchAndFamily, 0x22);  // Swiss, variable pitch
  EXPECT_EQ(ifi->usWinWeight, 400);
  EXPECT_EQ(ifi->flInfo, ULONG(FM_INFO_ARB_XFORMS | FM_INFO_TECH_OUTLINE_NOT_TRUETYPE | FM_INFO_RIGHT_HANDED));
  EXPECT_EQ(ifi->fsSelection, 0);
  EXPECT_EQ(ifi->fsType, 0);
  // Each row holds the value found and the value expected, in font units with an em of 1000. Signs
  // differ by field: the Windows descender is 212, a distance, while the Mac and typographic ones
  // are -212, a position below the baseline. The underscore position is negative for the same
  // reason.
  const FWORD fwords[][2] = {
      {ifi->fwdUnitsPerEm, 1000},      {ifi->fwdLowestPPEm, 6},          {ifi->fwdWinAscender, 905},
      {ifi->fwdWinDescender, 212},     {ifi->fwdMacAscender, 905},       {ifi->fwdMacDescender, -212},
      {ifi->fwdMacLineGap, 33},        {ifi->fwdTypoAscender, 905},      {ifi->fwdTypoDescender, -212},
      {ifi->fwdTypoLineGap, 33},       {ifi->fwdAveCharWidth, 527},      {ifi->fwdMaxCharInc, 1015},
      {ifi->fwdCapHeight, 0},          {ifi->fwdXHeight, 0},             {ifi->fwdSubscriptXSize, 650},
      {ifi->fwdSubscriptYSize, 600},   {ifi->fwdSubscriptXOffset, 0},    {ifi->fwdSubscriptYOffset, 75},
      {ifi->fwdSuperscriptXSize, 650}, {ifi->fwdSuperscriptYSize, 600},  {ifi->fwdSuperscriptXOffset, 0},
      {ifi->fwdSuperscriptYOffset, 350}, {ifi->fwdUnderscoreSize, 50},   {ifi->fwdUnderscorePosition, -106},
      {ifi->fwdStrikeoutSize, 50},     {ifi->fwdStrikeoutPosition, 259},
  };
  for (std::size_t i = 0; i < std::size(fwords); ++i) EXPECT_EQ(fwords[i][0], fwords[i][1]) << "field " << i;
  EXPECT_EQ(ifi->chFirstChar, 32);
  EXPECT_EQ(ifi->chLastChar, 126);
  EXPECT_EQ(ifi->chDefaultChar, '?');
  EXPECT_EQ(ifi->chBreakChar, ' ');
  EXPECT_EQ(ifi->wcFirstChar, 0x0000);
  EXPECT_EQ(ifi->wcLastChar, 0x2122);  // the highest character of code page 1252
  EXPECT_EQ(ifi->wcDefaultChar, u'?');
  EXPECT_EQ(ifi->wcBreakChar, u' ');
  // The baseline runs along x and the caret stands upright along y. The italic simulations below
  // replace the caret with a slope of 1 to 3.
  EXPECT_EQ(ifi->ptlBaseline.x, 1);
  EXPECT_EQ(ifi->ptlBaseline.y, 0);
  EXPECT_EQ(ifi->ptlAspect.x, 600);
  EXPECT_EQ(ifi->ptlAspect.y, 600);
  EXPECT_EQ(ifi->ptlCaret.x, 0);
  EXPECT_EQ(ifi->ptlCaret.y, 1);
  EXPECT_EQ(ifi->rclFontBox.left, 0);
  // The y axis points up here: the top is the ascender and the bottom the negative descender, with
  // the largest advance as the right edge.
  EXPECT_EQ(ifi->rclFontBox.top, 905);
  EXPECT_EQ(ifi->rclFontBox.right, 1015);
  EXPECT_EQ(ifi->rclFontBox.bottom, -212);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ifi->achVendId), 4), "Unkn");
  // Counts the real pairs and leaves out the zero pair that ends the list.
  EXPECT_EQ(ifi->cKerningPairs, 4u);
  EXPECT_EQ(ifi->ulPanoseCulture, 0u);
  const BYTE panose[10] = {2, 11, 5, 0, 2, 2, 2, 2, 2, 4};  // weight 400 / 100 + 1, proportion 0
  EXPECT_EQ(0, std::memcmp(&ifi->panose, panose, sizeof panose));

  const auto& sim = *reinterpret_cast<const FONTSIM*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpFontSim);
  // What each simulation changes against the upright font. Bold adds one unit to both widths, 527
  // to 528 and 1015 to 1016, and italic leaves them alone. The panose weight goes up by one step,
  // from 5 to 6; working it out again from weight 700, as 700 / 100 + 1, would give 8.
  struct Sim {
    const char* what;
    PTRDIFF at;
    BYTE panoseWeight;
    USHORT weight;
    USHORT selection;
    FWORD average;
    FWORD maximum;
    POINTL caret;
  } sims[] = {{"bold", sim.dpBold, 6, 700, FM_SEL_BOLD, 528, 1016, {0, 1}},
              {"italic", sim.dpItalic, 5, 400, FM_SEL_ITALIC, 527, 1015, {1, 3}},
              {"bold italic", sim.dpBoldItalic, 6, 700, FM_SEL_BOLD | FM_SEL_ITALIC, 528, 1016, {1, 3}}};
  for (const Sim& s : sims) {
    SCOPED_TRACE(s.what);
    // Both ends are checked with ASSERT because DiffAt reads at this offset without a check of its
    // own.
    ASSERT_GT(s.at, 0);
    ASSERT_LE(s.at + static_cast<PTRDIFF>(sizeof(FONTDIFF)), static_cast<PTRDIFF>(ifi->cjThis));
    const FONTDIFF& d = DiffAt(ifi, s.at);
    EXPECT_EQ(d.bWeight, s.panoseWeight);
    EXPECT_EQ(d.usWinWeight, s.weight);
    EXPECT_EQ(d.fsSelection, s.selection);
    EXPECT_EQ(d.fwdAveCharWidth, s.average);
    EXPECT_EQ(d.fwdMaxCharInc, s.maximum);
    EXPECT_EQ(d.ptlCaret.x, s.caret.x);
    EXPECT_EQ(d.ptlCaret.y, s.caret.y);
  }
}

TEST_F(DeviceFontQueryTest, MetricsOfTheFixedPitchFont) {
  ASSERT_EQ(1, txt_BuildDeviceFontList(pdev_));
  const IFIMETRICS* ifi = Query(2);
  ASSERT_NE(ifi, nullptr);
  EXPECT_TRUE(NameAt(ifi, ifi->dpwszFaceName) == u"Venspar Mono");
  EXPECT_EQ(ifi->jWinPitchAndFamily, 0x31);  // Modern, fixed pitch
  // Both flags are needed in the result, so the masked value is compared with the whole mask; a
  // test for nonzero would pass with one of them.
  EXPECT_EQ(ifi->flInfo & (FM_INFO_CONSTANT_WIDTH | FM_INFO_OPTICALLY_FIXED_PITCH),
            ULONG(FM_INFO_CONSTANT_WIDTH | FM_INFO_OPTICALLY_FIXED_PITCH));
  // The double-byte flag is for fonts such as the Shift-JIS one further down, not for this
  // single-byte one.
  EXPECT_EQ(ifi->flInfo & FM_INFO_DBCS_FIXED_PITCH, 0u);
  // With one width for all characters, the average and the largest advance are the same 600 units.
  EXPECT_EQ(ifi->fwdAveCharWidth, 600);
  EXPECT_EQ(ifi->fwdMaxCharInc, 600);
  EXPECT_EQ(ifi->fwdWinDescender, 300);
  EXPECT_EQ(ifi->fwdMacLineGap, 0);
  // This font reaches up to code 255, while the proportional one stops at 126.
  EXPECT_EQ(ifi->chLastChar, 255);
  EXPECT_EQ(ifi->panose.bProportion, 9);
  EXPECT_EQ(ifi->panose.bFamilyType, 2);
  EXPECT_EQ(ifi->panose.bSerifStyle, 7);
  EXPECT_EQ(ifi->cKerningPairs, 0u);
  EXPECT_EQ(ifi->rclFontBox.top, 833);
  EXPECT_EQ(ifi->rclFontBox.bottom, -300);
}

// --- widths and kerning ----------------------------------------------------------------------------------

TEST_F(DeviceFontQueryTest, KerningPairsInUnicodeEndedByAZeroPair) {
  ASSERT_EQ(1, txt_BuildDeviceFontList(pdev_));
  // The pairs come back as an untyped pointer without a count, so a reader has to stop at the zero
  // pair.
  const auto* pairs = static_cast<const FD_KERNINGPAIR*>(txt_QueryFontTree(pdev_, 0, 1, QFT_KERNPAIRS, nullptr));
  ASSERT_NE(pairs, nullptr);
  const FD_KERNINGPAIR expected[] = {{u'A', u'V', -80}, {u'A', u'T', -90}, {u'T', u'o', -70}, {u'V', u'a', -60},
                                     {0, 0, 0}};
  // The loop runs over five rows, four pairs and the end mark, so a missing end mark fails too.
  // The pairs are not sorted by character.
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(pairs[i].wcFirst, expected[i].wcFirst) << i;
    EXPECT_EQ(pairs[i].wcSecond, expected[i].wcSecond) << i;
    EXPECT_EQ(pairs[i].fwdKern, expected[i].fwdKern) << i;
  }
  EXPECT_EQ(nullptr, txt_QueryFontTree(pdev_, 0, 2, QFT_KERNPAIRS, nullptr));  // the fixed font has none
}

TEST_F(DeviceFontQueryTest, FontTreeModes) {
  ASSERT_EQ(1, txt_BuildDeviceFontList(pdev_));
  ULONG_PTR id = 99;
  // A font with character set 0 gets the shared glyph set itself, the same pointer, so the caller
  // must not treat it as its own copy.
  EXPECT_EQ(txt_GetGlyphSet(), txt_QueryFontTree(pdev_, 0, 1, QFT_GLYPHSET, &id));
  EXPECT_EQ(id, 0u);
  EXPECT_NE(nullptr, txt_GetGlyphSet());
  // The first three rows pair a valid face with a mode that is not served; the last two pair a
  // served mode with faces just outside 1 to 2.
  struct Case {
    ULONG face;
    ULONG mode;
  } refused[] = {{1, QFT_LIGATURES}, {1, 0}, {1, 4}, {0, QFT_GLYPHSET}, {3, QFT_GLYPHSET}};
  for (const Case& c : refused) {
    // Cleared before each call, so that an error left by an earlier one cannot pass for this one.
    SetLastError(0);
    EXPECT_EQ(nullptr, txt_QueryFontTree(pdev_, 0, c.face, c.mode, nullptr)) << c.face << " " << c.mode;
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError()) << c.face << " " << c.mode;
  }
}

// A 12-point fixed-pitch font at 600 dots per inch: one width, a whole
// number of pixels in 28.4, for every glyph; the proportional font's widths
// follow its width table, and codes past it take the average width.
TEST_F(DeviceFontQueryTest, AdvanceWidthsInWholePixels) {
  ASSERT_EQ(1, txt_BuildDeviceFontList(pdev_));
  // Widths are rounded to whole pixels and then written in 28.4, that is times 16. The letter A of
  // the proportional font has 667 units, 66.7 pixels, which becomes 67 and so 1072. The fixed font
  // has 600 units, exactly 60 pixels, so 960.
  struct Case {
    ULONG face;
    HGLYPH glyph;
    USHORT width;
  } cases[] = {
      {2, 'A', 960}, {2, 'i', 960}, {2, 'W', 960}, {2, 200, 960}, {2, ' ', 960},
      {1, 'A', 1072}, {1, 'i', 352}, {1, ' ', 448}, {1, 200, 1072},  // 200 (È): its mapped width, 667
      {1, 0x0416, 848},  // Cyrillic: mapped nowhere, the average width, 527
  };
  // Modes 0 and 1 are both accepted and have to give the same widths.
  for (ULONG mode : {0u, 1u}) {
    for (const Case& c : cases) {
      Font font(nullptr, FO_TYPE_DEVICE, c.face, kTwelvePointsAt600);
      HGLYPH glyph = c.glyph;
      USHORT width = 0;
      ASSERT_TRUE(txt_QueryAdvanceWidths(pdev_, font.get(), mode, &glyph, &width, 1)) << c.face << " " << c.glyph;
      EXPECT_EQ(width, c.width) << c.face << " " << c.glyph;
      // A remainder would mean a fraction of a pixel in the advance.
      EXPECT_EQ(width % 16, 0);
    }
  }
  Font font(nullptr, FO_TYPE_DEVICE, 2, kTwelvePointsAt600);
  HGLYPH glyphs[3] = {'A', 'B', 'C'};
  USHORT widths[3] = {};
  // A count of zero succeeds and leaves the output untouched.
  EXPECT_TRUE(txt_QueryAdvanceWidths(pdev_, font.get(), 0, glyphs, widths, 0));  // nothing asked
  EXPECT_EQ(widths[0], 0);
  // Each pair is a face and a mode: a valid face with an unknown mode, then a face below the range
  // with that mode, then one above the range with a valid mode.
  for (auto refused : {std::pair{2u, 3u}, std::pair{0u, 3u}, std::pair{3u, 0u}}) {
    Font bad(nullptr, FO_TYPE_DEVICE, refused.first, kTwelvePointsAt600);
    SetLastError(0);
    EXPECT_FALSE(txt_QueryAdvanceWidths(pdev_, bad.get(), refused.second, glyphs, widths, 3));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  }
  EXPECT_FALSE(txt_QueryAdvanceWidths(pdev_, font.get(), 0, nullptr, widths, 3));
  EXPECT_FALSE(txt_QueryAdvanceWidths(pdev_, font.get(), 0, glyphs, nullptr, 3));
  EXPECT_FALSE(txt_QueryAdvanceWidths(pdev_, nullptr, 0, glyphs, widths, 3));
}

// --- font data -------------------------------------------------------------------------------------------

TEST_F(DeviceFontQueryTest, MaximumExtentsAnswer124WithOrWithoutARecord) {
  ASSERT_EQ(1, txt_BuildDeviceFontList(pdev_));
  Font sans(nullptr, FO_TYPE_DEVICE, 1, kTwelvePointsAt600);
  Font mono(nullptr, FO_TYPE_DEVICE, 2, kTwelvePointsAt600);
  // Without a buffer the call just reports the size, so a caller can ask first and allocate
  // afterwards.
  EXPECT_EQ(124, txt_QueryFontData(pdev_, sans.get(), QFD_MAXEXTENTS, 0, nullptr, nullptr, 0));

  FD_DEVICEMETRICS m{};
  ASSERT_EQ(124, txt_QueryFontData(pdev_, sans.get(), QFD_MAXEXTENTS, 0, nullptr, &m, sizeof m));
  EXPECT_EQ(m.flRealizedType, 0u);
  EXPECT_FLOAT_EQ(m.pteBase.x, 1.0f);
  // The unit vectors are those of the device, whose y axis points down: the side vector that
  // points up is therefore (0, -1), unlike the caret of the IFIMETRICS.
  EXPECT_FLOAT_EQ(m.pteBase.y, 0.0f);
  EXPECT_FLOAT_EQ(m.pteSide.x, 0.0f);
  EXPECT_FLOAT_EQ(m.pteSide.y, -1.0f);
  EXPECT_EQ(m.lD, 0);
  // 101.5 pixels are rounded up to a whole 102. This field is in plain pixels, while the ascender
  // and descender below are in 28.4.
  EXPECT_EQ(m.cxMax, 102u);                 // 1015 units
  EXPECT_EQ(m.fxMaxAscender, 91 * 16);      // 90.5 pixels
  EXPECT_EQ(m.fxMaxDescender, 21 * 16);     // 21.2 pixels
  // 117 units are 11.7 pixels, but 11 is expected: the fraction is dropped here, where the fields
  // above are rounded.
  EXPECT_EQ(m.lNonLinearIntLeading, 11 * 16);  // (905 + 212 - 1000) of 100 pixels
  EXPECT_EQ(m.lNonLinearExtLeading, 5 * 16);   // 2 points at 12 points (Swiss), less the internal leading
  EXPECT_EQ(m.ptlUnderline1.x, 0);
  EXPECT_EQ(m.ptlUnderline1.y, 11);  // 10.6 pixels below the baseline
  // 259 units are 25.9 pixels, so 26, and negative because the line lies above the baseline while
  // y grows downward. The underline is positive for the opposite reason.
  EXPECT_EQ(m.ptlStrikeOut.y, -26);
  EXPECT_EQ(m.ptlULThickness.y, 5);
  EXPECT_EQ(m.ptlSOThickness.y, 5);

  ASSERT_EQ(124, txt_QueryFontData(pdev_, mono.get(), QFD_MAXEXTENTS, 0, nullptr, &m, sizeof m));
  // A nonzero value tells GDI that all glyphs advance by this many pixels. For the proportional
  // font the field was 0, so the value cannot be left over from the first call.
  EXPECT_EQ(m.lD, 60);  // the fixed advance
  EXPECT_EQ(m.cxMax, 60u);
  EXPECT_EQ(m.fxMaxAscender, 83 * 16);
  EXPECT_EQ(m.fxMaxDescender, 30 * 16);
  EXPECT_EQ(m.lNonLinearIntLeading, 0);  // fixed pitch: no leading
  EXPECT_EQ(m.lNonLinearExtLeading, 0);
  // Too small a record is not written past its end.
  EXPECT_EQ(-1, txt_QueryFontData(pdev_, mono.get(), QFD_MAXEXTENTS, 0, nullptr, &m, sizeof m - 1));
}

TEST_F(DeviceFontQueryTest, GlyphDataFromTheWidthTable) {
  ASSERT_EQ(1, txt_BuildDeviceFontList(pdev_));
  Font sans(nullptr, FO_TYPE_DEVICE, 1, kTwelvePointsAt600);
  GLYPHDATA g{};
  // For glyph data 0 means success, as no extra bytes are asked for.
  ASSERT_EQ(0, txt_QueryFontData(pdev_, sans.get(), QFD_GLYPHANDBITMAP, 'A', &g, nullptr, 0));
  EXPECT_EQ(g.hg, HGLYPH('A'));
  EXPECT_EQ(g.fxD, 1072);
  EXPECT_EQ(g.fxA, 0);
  // With no space at the left, the ink is taken to fill the whole advance. The top and bottom are
  // those of the font, not of the letter, so an A reports the same ink height as any other glyph.
  EXPECT_EQ(g.fxAB, 1072);
  EXPECT_EQ(g.fxInkTop, 91 * 16);
  EXPECT_EQ(g.fxInkBottom, -21 * 16);
  // The same advance with 36 bits of fraction instead of 4, hence the shift by 32.
  EXPECT_EQ(g.ptqD.x, LONGLONG{1072} << 32);
  EXPECT_EQ(g.ptqD.y, 0);
  // The record is optional: a call without one still succeeds.
  EXPECT_EQ(0, txt_QueryFontData(pdev_, sans.get(), QFD_GLYPHANDBITMAP, 'A', nullptr, nullptr, 0));
  // Outlines are refused, since these fonts live in the printer.
  EXPECT_EQ(-1, txt_QueryFontData(pdev_, sans.get(), QFD_GLYPHANDOUTLINE, 'A', &g, nullptr, 0));

  SetLastError(0);
  // A null font answers 0, which for glyph data also means success, so the last error is what
  // tells the two apart. A face outside the list answers -1 as well as setting the error.
  EXPECT_EQ(0, txt_QueryFontData(pdev_, nullptr, QFD_MAXEXTENTS, 0, nullptr, nullptr, 0));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  Font outside(nullptr, FO_TYPE_DEVICE, 3, kTwelvePointsAt600);
  SetLastError(0);
  EXPECT_EQ(-1, txt_QueryFontData(pdev_, outside.get(), QFD_MAXEXTENTS, 0, nullptr, nullptr, 0));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
}

// --- Shift-JIS fonts -------------------------------------------------------------------------------------

TEST_F(DeviceFontQueryTest, ShiftJisFontsTheirGlyphSetAndCoverage) {
  const std::string source = ModelWithShiftJisFont();
  // An empty source means that the sample model has changed and the record found no place.
  ASSERT_FALSE(source.empty());
  UsePrinter(AddModelPrinter(source, "VTQSJIS", u"Shift-JIS fonts"));
  ASSERT_NE(pdev_, nullptr);
  ASSERT_EQ(1, txt_BuildDeviceFontList(pdev_));
  ASSERT_EQ(3u, pdev_->deviceFonts.count);
  const IFIMETRICS* ifi = Query(3);
  ASSERT_NE(ifi, nullptr);
  EXPECT_EQ(ifi->jWinCharSet, 128);
  EXPECT_EQ(ifi->wcFirstChar, 0x0000);
  EXPECT_EQ(ifi->wcLastChar, 0xFFE5);
  // The default character is U+FF65 here, not the question mark of the fonts with character set 0.
  EXPECT_EQ(ifi->wcDefaultChar, 0xFF65);
  EXPECT_EQ(ifi->wcBreakChar, 0x0020);
  EXPECT_NE(ifi->flInfo & FM_INFO_DBCS_FIXED_PITCH, 0u);

  // Double-byte fonts without their own widths are half as wide per byte;
  // the width table is this font's.
  Font mincho(nullptr, FO_TYPE_DEVICE, 3, kTwelvePointsAt600);
  // One glyph from each source of widths: A from the width table, and 0x82A0, which lies between
  // 0x8140 and 0x84BE, from the range. At 0.1 pixel per unit, 500 units are 50 pixels or 800 in
  // 28.4, and 1000 units are 1600.
  HGLYPH glyphs[2] = {'A', 0x82A0};
  USHORT widths[2] = {};
  ASSERT_TRUE(txt_QueryAdvanceWidths(pdev_, mincho.get(), 0, glyphs, widths, 2));
  EXPECT_EQ(widths[0], 800);   // 500 units
  EXPECT_EQ(widths[1], 1600);  // 1000 units, from the map's range table

  const auto* set = static_cast<const FD_GLYPHSET*>(txt_QueryFontTree(pdev_, 0, 3, QFT_GLYPHSET, nullptr));
  ASSERT_NE(set, nullptr);
  EXPECT_NE(set, txt_GetGlyphSet());
  EXPECT_EQ(set, txt_QueryFontTree(pdev_, 0, 3, QFT_GLYPHSET, nullptr));  // read once
  // Exactly this flag and no other. The handles are 16-bit codes rather than the characters
  // themselves, so each run has to supply its array phg.
  EXPECT_EQ(set->flAccel, ULONG(GS_16BIT_HANDLES));
  EXPECT_EQ(set->cGlyphsSupported, 9364u);
  // Every handle is the code page 932 code of its character.
  ULONG glyphCount = 0, checked = 0;
  for (ULONG r = 0; r < set->cRuns; ++r) {
    const WCRUN& run = set->awcrun[r];
    for (USHORT i = 0; i < run.cGlyphs; ++i, ++glyphCount) {
      const HGLYPH code = run.phg[i];
      // The lead byte comes first, as the code page expects it. The code 0x82A0 gives the bytes
      // 0x82 and 0xA0, which convert to U+3042; for a code up to 0xFF the high byte is zero and
      // has to be skipped, so the conversion starts at the second byte.
      char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
      const int n = code > 0xFF ? 2 : 1;
      WCHAR wc = 0;
      ASSERT_EQ(1, MultiByteToWideChar(932, 0, n == 2 ? bytes : bytes + 1, n, &wc, 1)) << std::hex << code;
      // Within a run the characters follow one another, so glyph i stands for wcLow + i whatever
      // its code is.
      EXPECT_EQ(wc, static_cast<WCHAR>(run.wcLow + i)) << std::hex << code;
      ++checked;
    }
  }
  // The stated total has to agree with the sum over the runs, or readers that size their tables by
  // it would go wrong.
  EXPECT_EQ(glyphCount, set->cGlyphsSupported);
  EXPECT_EQ(checked, 9364u);

  // Coverage: the record's value map decides, after the fixes of the set.
  auto metrics = fonttest::TrueTypeMetrics(u"MS Mincho", 128);
  // The yen sign and the no-break space are replaced in the text by codes the set does hold, 0x5C
  // and 0x20. The accented e has no Shift-JIS code. The kanji has one, 0x88EA, but that lies
  // beyond the record's last mapped code 0x84BE, so both leave the run to another font.
  struct Case {
    const char* what;
    std::u16string text;
    int kind;
    std::u16string after;
  } cases[] = {
      {"ASCII and kana", u"A\u3042", 0, u"A\u3042"},
      {"yen sign and no-break space", u"\u00A5\u00A0", 0, u"\u005C\u0020"},
      {"a character without a Shift-JIS code", u"A\u00E9", 1, u"A\u00E9"},
      {"a kanji the font's map does not hold", u"\u4E00", 1, u"\u4E00"},
  };
  // With this setting off, a run that is not covered gives 1; with it on, it would give 2.
  SetSetting(pdev_, tarndraw::fid::kTrueTypeAsBitmaps, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Font font(&metrics);
    std::u16string text = c.text;
    int kind = 0;
    // Entry 2 is the third font: coverage takes the match index, which counts from 0, and not the
    // face number 3.
    EXPECT_EQ(0, txt_CheckDeviceFontCoverage(pdev_, font.get(), 2, text.data(), static_cast<ULONG>(text.size()),
                                             &kind));
    EXPECT_EQ(kind, c.kind);
    EXPECT_TRUE(text == c.after);
  }
}

// --- records that lie about their layout -----------------------------------------------------------------

// A valid record: the fixed fields, the names, a metrics block, two widths,
// one kerning pair and an identifier; offsets count from byte 6.
std::vector<std::uint8_t> GoodRecord() {
  // The fixed fields take 87 bytes, and the tables follow in the order in which they are appended.
  // Each offset is stored just before its table is added, when the size of the vector is the place
  // where the table will start. The first one is 87 - 6 = 81.
  std::vector<std::uint8_t> r(87, 0);
  // Numbers are stored with the low byte first, so 0x1234 becomes 0x34, 0x12.
  auto put16 = [&](std::size_t at, unsigned v) {
    r[at] = static_cast<std::uint8_t>(v);
    r[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  auto put32 = [&](std::size_t at, std::size_t v) {
    put16(at, static_cast<unsigned>(v & 0xFFFF));
    put16(at + 2, static_cast<unsigned>(v >> 16));
  };
  // Only 800 and 0 are stored here, yet the reader is expected to report a descender of 200. It
  // fills in what is left of an em of 1000 when the record gives none.
  put16(14, 800);
  put16(16, 0);
  // The first and the last character. They set the length of the width table: A to B means two
  // widths.
  r[35] = 'A';
  r[36] = 'B';
  put32(45, r.size() - 6);
  // The length 12 is given because the string contains a zero: four letters, a zero, six letters
  // and the closing zero. Without it the string would end after Face.
  for (char c : std::string("Face\0Second", 12)) r.push_back(static_cast<std::uint8_t>(c));
  put32(59, r.size() - 6);
  r.resize(r.size() + 52, 0);
  put32(63, r.size() - 6);
  // Two 16-bit widths of 0x0258, which is 600.
  r.insert(r.end(), {0x58, 0x02, 0x58, 0x02});
  put32(71, r.size() - 6);
  // A 16-bit count of 1, the two characters of the pair and a 16-bit adjustment of 0xFFB0, which
  // is -80.
  r.insert(r.end(), {1, 0, 'A', 'B', 0xB0, 0xFF});
  put32(79, r.size() - 6);
  // The identifier is text in hexadecimal with a closing zero, read as 0x1F.
  for (char c : std::string("1F\0", 3)) r.push_back(static_cast<std::uint8_t>(c));
  // The total size goes to the start last, once everything has been appended.
  put32(0, r.size());
  return r;
}

TEST(FontRecordReader, OffsetsAndTablesOutsideTheRecordFailIt) {
  const std::vector<std::uint8_t> good = GoodRecord();
  FontRecordFields f{};
  // The untouched record has to be accepted first; otherwise the refusals below could have some
  // other cause.
  ASSERT_EQ(0, txt_ReadFontRecord(good.data(), static_cast<std::uint32_t>(good.size()), &f));
  EXPECT_STREQ(f.faceName, "Face");
  EXPECT_STREQ(f.secondName, "Second");
  EXPECT_EQ(f.fontId, 0x1Fu);
  EXPECT_EQ(f.kerningPairs, 1);
  // Widths are found by distance from the first character, so B is the second entry of the table.
  EXPECT_EQ(txt_RecordWidth(f, 'B'), 600);
  EXPECT_EQ(f.descender, 200);

  // Several values miss by a single byte. The metrics block needs 52 bytes and gets 51, the two
  // widths need 4 and get 3, and cutting the last byte takes away the closing zero of the
  // identifier. The offset 0xFFFFFFFF plus the base of 6 would wrap to 5 in 32 bits and seem to
  // lie inside the record, so the check must not be made on the wrapped sum.
  struct Case {
    const char* what;
    std::size_t at;       // a 32-bit field set to `value`, or the size cut to `value`
    std::uint32_t value;
    bool cut;
  } cases[] = {
      {"shorter than its fixed fields", 0, 80, true},
      {"names past the end", 45, 0x10000, false},
      {"metrics block past the end", 59, static_cast<std::uint32_t>(good.size() - 6 - 51), false},
      {"width table past the end", 63, static_cast<std::uint32_t>(good.size() - 6 - 3), false},
      {"kerning pairs past the end", 71, static_cast<std::uint32_t>(good.size() - 6 - 4), false},
      {"identifier without its end", 0, static_cast<std::uint32_t>(good.size() - 1), true},
      {"an offset that wraps", 79, 0xFFFFFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> r = good;
    std::uint32_t size = static_cast<std::uint32_t>(r.size());
    if (c.cut) {
      // The bytes stay complete and just the stated size shrinks, so the reader has to go by the
      // size it is given.
      size = c.value;
    } else {
      for (int i = 0; i < 4; ++i) r[c.at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.value >> (8 * i));
    }
    EXPECT_EQ(-1, txt_ReadFontRecord(r.data(), size, &f));
    // Building the font data from the same bytes has to fail as well, with a null result rather
    // than a partly filled one.
    EXPECT_EQ(nullptr, txt_BuildDeviceFontData(r.data(), size, 1));
  }
  std::vector<std::uint8_t> backwards = good;
  // A last character below the first would make the length of the width table negative, so the
  // record is refused.
  backwards[35] = 'B';
  backwards[36] = 'A';
  EXPECT_EQ(-1, txt_ReadFontRecord(backwards.data(), static_cast<std::uint32_t>(backwards.size()), &f));
  std::vector<std::uint8_t> notHex = good;
  // The byte before the closing zero is the F of 1F. With G in its place the text is no longer
  // hexadecimal, but the layout is still sound: the record is read, and the identifier becomes
  // 0xFFFFFFFF instead of failing the font.
  notHex[notHex.size() - 2] = 'G';
  ASSERT_EQ(0, txt_ReadFontRecord(notHex.data(), static_cast<std::uint32_t>(notHex.size()), &f));
  EXPECT_EQ(f.fontId, 0xFFFFFFFFu);
}

}  // namespace
