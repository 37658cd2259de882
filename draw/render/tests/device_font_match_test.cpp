// The accessors the text body shares: the match list, the exposed fonts'
// match entries, the resident-font table and the coverage check at its
// range edges, and the search for a resident font to stand in for a
// TrueType font (the substitution table, then the scored best match).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_font_support.h"
#include "pdev_fixture.h"
#include "tarncore/core_base.h"
#include "tarndraw/setting_ids.h"

namespace {

using fonttest::Entry;
using fonttest::Font;
using fonttest::InstallMatches;
using fonttest::InstallSubTable;
using fonttest::TrueTypeMetrics;
using tarnrender::kNoSubstitute;

// Fixture for the tests that need a PDEV. The match list and the substitution table are not set
// here. Each test installs its own through InstallMatches and InstallSubTable, so the entry
// indexes a test expects refer to the list it installed itself.
class DeviceFontMatchTest : public fonttest::DeviceFontPdevTest {
 protected:
  void SetUp() override {
    // The base class has to run first, because pdev_ is checked right after it. A fatal failure in
    // SetUp makes gtest skip the test body, so the tests use pdev_ without checking it again.
    DeviceFontPdevTest::SetUp();
    ASSERT_NE(pdev_, nullptr);
    ASSERT_EQ(1, txt_SelectFontSubstSet(2));
  }
};

// --- resident-font table --------------------------------------------------------------------------

TEST(ResidentFontTable, EightyRowsInOrderEndedByARowWithoutRanges) {
  // Each name is exactly 16 characters, with the face at the left, the style at the right and
  // spaces between: "Arial", nine spaces, "It". The position in this array is also the expected
  // row number, so a new row in the table shifts the names after it.
  const char* const names[] = {
      "Albertus      Md", "Albertus      Xb", "AntiqOlive      ", "AntiqOlive    It", "AntiqOlive    Bd",
      "Arial           ", "Arial         It", "Arial         Bd", "Arial       BdIt", "Clarendon   CdBd",
      "Coronet         ", "Courier         ", "Courier       It", "Courier       Bd", "Courier     BdIt",
      "Garamond Antiqua", "Garamond    Krsv", "Garamond     Hlb", "Garamond KrsvHlb", "LetterGothic    ",
      "LetterGothic  It", "LetterGothic  Bd", "Marigold        ", "CG Omega        ", "CG Omega      It",
      "CG Omega      Bd", "CG Omega    BdIt", "Symbol          ", "CG Times        ", "CG Times      It",
      "CG Times      Bd", "CG Times    BdIt", "TimesNewRmn     ", "TimesNewRmn   It", "TimesNewRmn   Bd",
      "TimesNewRmn BdIt", "Univers       Md", "Univers     MdIt", "Univers       Bd", "Univers     BdIt",
      "Univers     CdMd", "Univers   CdMdIt", "Univers     CdBd", "Univers   CdBdIt", "ITCAvantGard  Bk",
      "ITCAvantGardBkOb", "ITCAvantGard  Db", "ITCAvantGardDbOb", "ITCBookman    Lt", "ITCBookman  LtIt",
      "Bookman       Db", "Bookman     DbIt", "CourierPS       ", "CourierPS     Ob", "CourierPS     Bd",
      "CourierPS   BdOb", "Helvetica       ", "Helvetica     Ob", "Helvetica     Bd", "Helvetica   BdOb",
      "Helvetica     Nr", "Helvetica   NrOb", "Helvetica   NrBd", "Helvetica NrBdOb", "NwCentSchlbk Rmn",
      "NwCentSchlbk  It", "NwCentSchlbk  Bd", "NwCentSchlbkBdIt", "Palatino     Rmn", "Palatino      It",
      "Palatino      Bd", "Palatino    BdIt", "SymbolPS        ", "Times        Rmn", "Times         It",
      "Times         Bd", "Times       BdIt", "ZapfChanceryMdIt", "ZapfDingbats    ", "Wingdings       "};
  const ResidentFontRow* table = txt_ResidentFontTable();
  for (std::size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    // The length is passed explicitly, so the comparison takes 16 characters and does not depend
    // on a terminating zero after the name.
    EXPECT_EQ(std::string(table[i].name, 16), names[i]);
    EXPECT_NE(table[i].ranges, nullptr);
    for (std::uint8_t b : table[i].reserved) EXPECT_EQ(b, 0);
    // Comparing addresses, not names, shows that the search lands on this very row. Two rows with
    // the same name could not both pass.
    EXPECT_EQ(txt_FindResidentFont(names[i]), &table[i]);
  }
  // Row 80 follows the last of the 80 names, numbered 0 to 79. Its null range list is the end
  // mark, so code that walks the table has to test the ranges before it uses the name.
  EXPECT_EQ(table[80].ranges, nullptr);
  EXPECT_EQ(txt_FindResidentFont("Arial"), nullptr);  // the whole 16 characters count
  // Case counts too: this differs from the name in row 5 by its first letter alone.
  EXPECT_EQ(txt_FindResidentFont("arial           "), nullptr);
}

// Each list's number of ranges and of characters, sorted and without overlaps.
TEST(ResidentFontTable, RangeListsOfEachGroup) {
  // The expected values are the number of entries before the end of the list and the sum of their
  // counts. Together they catch a lost or split range, but not one that is shifted as a whole,
  // which is left to the edge test below.
  struct Case {
    const char* name;
    int ranges;
    int characters;
  } cases[] = {
      {"Albertus      Md", 48, 342}, {"CG Times    BdIt", 50, 340}, {"Arial         It", 45, 361},
      {"TimesNewRmn BdIt", 44, 360}, {"Garamond KrsvHlb", 51, 339}, {"Coronet         ", 53, 352},
      {"LetterGothic  Bd", 52, 341}, {"Marigold        ", 54, 353}, {"CG Omega    BdIt", 50, 343},
      {"Univers   CdMdIt", 50, 342}, {"Univers   CdBdIt", 49, 341}, {"ZapfChanceryMdIt", 43, 359},
      {"CourierPS   BdOb", 44, 360}, {"Symbol          ", 7, 196},  {"SymbolPS        ", 8, 194},
      {"ZapfDingbats    ", 8, 206},  {"Wingdings       ", 7, 235},  {"Helvetica NrBdOb", 43, 359},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResidentFontRow* row = txt_FindResidentFont(c.name);
    ASSERT_NE(row, nullptr);
    int ranges = 0, characters = 0;
    // One past the last character of the previous range. It is 32 bits wide because a 16-bit first
    // character plus a count can reach 0x10000, which would wrap to 0 in 16 bits.
    std::uint32_t end = 0;
    // An entry with a count of zero ends the list, so a real range is never empty.
    for (const UnicodeRange* r = row->ranges; r->count != 0; ++r, ++ranges) {
      // A range may start right where the previous one stopped, but not before it. After a range
      // with first 0x20 and count 0x20, end is 0x40, so the next may start at 0x40 but not at
      // 0x3F.
      EXPECT_GE(r->first, end);
      end = static_cast<std::uint32_t>(r->first) + r->count;
      characters += r->count;
    }
    EXPECT_EQ(ranges, c.ranges);
    EXPECT_EQ(characters, c.characters);
  }
}

// The characters on either side of range edges that tell the lists apart.
TEST(ResidentFontTable, RangeEdges) {
  // Most rows come in pairs around an edge: "Albertus      Md" holds 0x003F but not 0x0040. Others
  // tell two lists apart: 0xF232 is in the plain Arial list and missing from the bold one. The
  // Symbol and Wingdings rows use codes from 0xF000 up, which is why Wingdings does not hold
  // 0x0041.
  struct Case {
    const char* name;
    WCHAR c;
    bool held;
  } cases[] = {
      {"Albertus      Md", 0x0020, true},  {"Albertus      Md", 0x003F, true},  {"Albertus      Md", 0x0040, false},
      {"Albertus      Md", 0x005D, true},  {"Albertus      Md", 0x005E, false}, {"Albertus      Md", 0x007A, true},
      {"Albertus      Md", 0x007B, false}, {"Albertus      Md", 0x00A4, false}, {"Albertus      Md", 0x0107, true},
      {"Albertus      Md", 0x0108, false}, {"Albertus      Md", 0xFB04, true},  {"Albertus      Md", 0xFB05, false},
      {"Albertus      Md", 0xEFEC, false}, {"Albertus      Md", 0xEFED, true},  {"Albertus      Md", 0xEFF9, true},
      {"Albertus      Md", 0xEFFA, false}, {"AntiqOlive      ", 0x003B, true},  {"AntiqOlive      ", 0x003C, false},
      {"AntiqOlive      ", 0x003D, true},  {"AntiqOlive      ", 0x003E, false}, {"AntiqOlive      ", 0x003F, true},
      {"Arial           ", 0x007E, true},  {"Arial           ", 0x007F, false}, {"Arial           ", 0x00A0, true},
      {"Arial           ", 0x0107, true},  {"Arial           ", 0x2022, true},  {"Arial           ", 0x2023, false},
      {"Arial           ", 0x20A3, true},  {"Arial           ", 0x2122, true},  {"Arial           ", 0xF232, true},
      {"Arial         Bd", 0xF232, false}, {"Arial         Bd", 0x20A3, true},  {"Garamond Antiqua", 0x00AB, true},
      {"Garamond Antiqua", 0x00AC, false}, {"Garamond Antiqua", 0x00AD, true},  {"Coronet         ", 0x005E, true},
      {"Coronet         ", 0x005F, false}, {"Coronet         ", 0x007D, true},  {"Coronet         ", 0x007E, false},
      {"Coronet         ", 0x203C, true},  {"Coronet         ", 0x2310, true},  {"Coronet         ", 0x2122, false},
      {"Courier         ", 0x007B, true},  {"Courier         ", 0x007C, false}, {"Courier         ", 0x007D, true},
      {"Courier         ", 0x007E, false}, {"Marigold        ", 0x00AE, true},  {"Marigold        ", 0x00AF, false},
      {"CG Omega        ", 0x005D, true},  {"CG Omega        ", 0x005E, false}, {"Univers     CdMd", 0xF219, true},
      {"Univers     CdBd", 0xF219, false}, {"Univers     CdBd", 0x007D, false}, {"CG Omega        ", 0x007D, true},
      {"Helvetica       ", 0x20A3, false}, {"Helvetica       ", 0x2310, false}, {"CourierPS       ", 0x2310, true},
      {"Symbol          ", 0xF000, true},  {"Symbol          ", 0xF001, false}, {"Symbol          ", 0xF0FE, true},
      {"Symbol          ", 0xF0FF, false}, {"SymbolPS        ", 0xF07E, true},  {"SymbolPS        ", 0xF07F, false},
      {"SymbolPS        ", 0xF0FE, true},  {"SymbolPS        ", 0xF0F0, false}, {"ZapfDingbats    ", 0xF08D, true},
      {"ZapfDingbats    ", 0xF08E, false}, {"ZapfDingbats    ", 0xF0A0, false}, {"Wingdings       ", 0xF0FF, true},
      {"Wingdings       ", 0xF22F, true},  {"Wingdings       ", 0xF230, false}, {"Wingdings       ", 0x0041, false},
  };
  for (const Case& c : cases) {
    const ResidentFontRow* row = txt_FindResidentFont(c.name);
    ASSERT_NE(row, nullptr) << c.name;
    // The character is printed in hexadecimal so that a failure can be looked up directly in the
    // table above.
    EXPECT_EQ(txt_RangesHold(row->ranges, c.c), c.held) << c.name << " " << std::hex << static_cast<unsigned>(c.c);
  }
}

// --- the match list and the exposed fonts --------------------------------------------------------------

TEST_F(DeviceFontMatchTest, MatchEntriesByIndexAndExposedFacesByIdentifier) {
  EXPECT_EQ(txt_GetDeviceFontMatch(pdev_, 0), nullptr);  // no device fonts yet
  // The last argument lists the identifiers of the exposed fonts in face order, while the entries
  // keep their own order. Face 1 has identifier 0x30 and so leads to entry 2, face 2 has 0x10 and
  // leads to entry 0, and 0x99 belongs to no entry.
  InstallMatches(pdev_,
                 {Entry(u"Sans", "Arial", 0, 0x21, 400, false, 0x10), Entry(u"Mono", "Courier", 0, 0x30, 400, false, 0x20),
                  Entry(u"Serif", "CG Times", 0, 0x11, 700, true, 0x30)},
                 {0x30, 0x10, 0x99});
  ASSERT_NE(txt_GetDeviceFontMatch(pdev_, 2), nullptr);
  EXPECT_EQ(std::u16string(txt_GetDeviceFontMatch(pdev_, 2)->faceName), u"Serif");
  // Three entries were installed, so index 3 is the first one past the end and gives null, as does
  // a null PDEV below.
  EXPECT_EQ(txt_GetDeviceFontMatch(pdev_, 3), nullptr);
  EXPECT_EQ(txt_GetDeviceFontMatch(nullptr, 0), nullptr);

  // Faces count from 1. Face 3 is exposed, but no entry carries its identifier, and faces 0 and 4
  // lie outside the three exposed ones; all of them answer -1.
  struct Case {
    ULONG face;
    int answer;
    std::uint32_t index;
  } cases[] = {{1, 0, 2}, {2, 0, 0}, {3, -1, 0}, {0, -1, 0}, {4, -1, 0}};
  for (const Case& c : cases) {
    std::uint32_t index = 0;
    EXPECT_EQ(txt_MatchIndexOfFace(pdev_, c.face, &index), c.answer) << c.face;
    // The index means something only when the answer is 0, so it is not compared after a refusal.
    if (c.answer == 0) {
      EXPECT_EQ(index, c.index) << c.face;
    }
  }
  std::uint32_t index = 0;
  EXPECT_EQ(txt_MatchIndexOfFace(pdev_, 1, nullptr), -1);
  EXPECT_EQ(txt_MatchIndexOfFace(nullptr, 1, &index), -1);
}

// --- coverage ---------------------------------------------------------------------------------------

TEST_F(DeviceFontMatchTest, CoverageAtTheResidentFontsRangeEdges) {
  // The cases below name these entries by position: 0 is Arial, 1 is a symbol font with character
  // set 2, 2 names a font that is not in the resident table and 3 is the bold Arial. The unpadded
  // "Arial" still has to reach the 16-character row, since the first case expects its characters
  // to be held.
  InstallMatches(pdev_, {Entry(u"Sans", "Arial", 0), Entry(u"Symbols", "Symbol", 2), Entry(u"Odd", "NoSuchFont", 0),
                         Entry(u"Sans Bold", "Arial         Bd", 0)});
  auto metrics = TrueTypeMetrics(u"Arial");
  // A kind of 0 means the device font can draw the run. When a character is missing, the kind is 1
  // for a TrueType font and 2 for another font or when setting 1335 is on. A run in the
  // application's own device font stays 0 even with 0x0108, which the list lacks. The empty run
  // still gives 1, because its entry has no resident font at all.
  struct Case {
    const char* what;
    std::uint32_t entry;
    FLONG fontType;
    int asBitmaps;  // setting 1335
    std::u16string text;
    int kind;
    std::u16string after;
  } cases[] = {
      {"held", 0, FO_TYPE_TRUETYPE, 0, u"\u0020\u007E\u00A0\u0107\uFB04", 0, u"\u0020\u007E\u00A0\u0107\uFB04"},
      {"below a range's first", 0, FO_TYPE_TRUETYPE, 0, u"A\u001F", 1, u"A\u001F"},
      {"past a range's last", 0, FO_TYPE_TRUETYPE, 0, u"\u007F", 1, u"\u007F"},
      {"past the last range", 0, FO_TYPE_TRUETYPE, 0, u"\uFB05", 1, u"\uFB05"},
      {"as bitmaps", 0, FO_TYPE_TRUETYPE, 1, u"\u0108", 2, u"\u0108"},
      {"not TrueType", 0, FO_TYPE_RASTER, 0, u"\u0108", 2, u"\u0108"},
      {"the application's device font", 0, FO_TYPE_DEVICE, 0, u"\u0108", 0, u"\u0108"},
      {"only one weight has it", 3, FO_TYPE_TRUETYPE, 0, u"\uF232", 1, u"\uF232"},
      {"no such resident font", 2, FO_TYPE_TRUETYPE, 0, u"A", 1, u"A"},
      {"symbol codes lose their high byte", 1, FO_TYPE_TRUETYPE, 0, u"\uF041\uF0A0\u0020", 0, u"\u0041\u00A0\u0020"},
      {"a symbol code past the list", 1, FO_TYPE_TRUETYPE, 0, u"\uF041\uF0FF", 1, u"\u0041\u00FF"},
      {"an empty run", 2, FO_TYPE_TRUETYPE, 0, u"", 1, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ddtest::SetSetting(pdev_, tarndraw::fid::kTrueTypeAsBitmaps, c.asBitmaps);
    Font font(&metrics, c.fontType);
    // The check may rewrite the text in place, so it works on a copy. For the symbol font 0xF041
    // becomes 0x0041, and this happens even when a later character makes the run fail, as 0xF0FF
    // does.
    std::u16string text = c.text;
    int kind = 0;
    EXPECT_EQ(0, txt_CheckDeviceFontCoverage(pdev_, font.get(), c.entry, text.data(),
                                             static_cast<ULONG>(text.size()), &kind));
    EXPECT_EQ(kind, c.kind);
    EXPECT_TRUE(text == c.after);
  }
  int kind = 0;
  WCHAR c = u'A';
  Font font(&metrics);
  // The list has entries 0 to 3, so 4 is the first index out of range. Bad arguments answer -1,
  // whereas a character that is merely missing answers 0 and is reported through kind.
  EXPECT_EQ(-1, txt_CheckDeviceFontCoverage(pdev_, font.get(), 4, &c, 1, &kind));  // no such entry
  EXPECT_EQ(-1, txt_CheckDeviceFontCoverage(pdev_, font.get(), 0, nullptr, 1, &kind));
  EXPECT_EQ(-1, txt_CheckDeviceFontCoverage(pdev_, font.get(), 0, &c, 1, nullptr));
  EXPECT_EQ(-1, txt_CheckDeviceFontCoverage(nullptr, font.get(), 0, &c, 1, &kind));
}

// --- substitution ---------------------------------------------------------------------------------------

struct SubstCase {
  // One search: the setting, the substitution table and the match list are the surroundings, the
  // face, character set, pitch, weight and slant describe the TrueType font. Finding nothing is
  // not an error: answer stays 0 and index is kNoSubstitute.
  const char* what;
  // With 0 the table is tried first and the scored match after it, with 2 the table alone is used,
  // and with 1 or 3 nothing is substituted.
  int mode;  // setting 292
  std::vector<std::pair<std::u16string, std::u16string>> table;
  std::vector<DeviceFontMatch> entries;
  const char16_t* face;
  std::uint8_t charSet;
  std::uint8_t pitchAndFamily;
  std::uint16_t weight;
  bool italic;
  int answer;
  std::uint32_t index;
};

TEST_F(DeviceFontMatchTest, SubstituteFromTheTableThenTheBestMatch) {
  // The entry with character set 128 comes first on purpose. A font with set 0 or 2 has to pass
  // over it and take entry 1, which a search that looked at the name alone would get wrong.
  const std::vector<DeviceFontMatch> twoSets = {Entry(u"Dev Sans", "Arial", 128), Entry(u"Dev Sans", "Arial", 0),
                                                Entry(u"Other", "Courier", 0)};
  // One face in four styles, in the order regular, italic, bold, bold italic. Weight 800 with
  // italic leads to entry 3, the 700 italic, and weight 100, lighter than any entry, falls back to
  // the regular entry 0.
  const std::vector<DeviceFontMatch> styles = {
      Entry(u"Dev Serif", "CG Times", 0, 0x11, 400, false), Entry(u"Dev Serif", "CG Times      It", 0, 0x11, 400, true),
      Entry(u"Dev Serif", "CG Times      Bd", 0, 0x11, 700, false),
      Entry(u"Dev Serif", "CG Times    BdIt", 0, 0x11, 700, true)};
  // Entries and fonts write the pitch differently. In an entry the low bit set means variable
  // pitch, so 0x21 is variable Swiss and 0x30 fixed Modern, while a TrueType font has 2 for
  // variable and 1 for fixed. So 0x12 matches 0x11, and 0x31 matches 0x30. "Sans" is listed twice
  // to show that the first of two equal scores wins.
  const std::vector<DeviceFontMatch> plain = {Entry(u"Mono", "Courier", 0, 0x30), Entry(u"Sans", "Arial", 0, 0x21),
                                              Entry(u"Serif", "CG Times", 0, 0x11), Entry(u"Sans", "Arial", 0, 0x21)};
  // The family of the font is set against its name. The face "arial" comes with 0x32, which fits
  // entry 1 better, yet takes entry 0, so the name outweighs family and is compared without case.
  // "@Arial" fits entry 0 by family but has to take the entry whose name also starts with @.
  const std::vector<DeviceFontMatch> vertical = {Entry(u"Arial", "Arial", 0, 0x21), Entry(u"@Gothic", "Arial", 0, 0x31)};
  // Pitch and family speak for entry 0, as 0x22 fits 0x21. Helvetica must still lead to Arial, so
  // belonging to the same group of faces weighs more than both.
  const std::vector<DeviceFontMatch> group = {Entry(u"Courier New", "Courier", 0, 0x21),
                                              Entry(u"Arial", "Arial", 0, 0x30)};
  // Neither entry is Swiss, so the font's face name has to decide: Century leads to the Roman
  // entry. Verdana has no such preference and takes whichever entry comes first.
  const std::vector<DeviceFontMatch> swiss = {Entry(u"Modern", "Courier", 0, 0x31),
                                              Entry(u"Roman", "CG Times", 0, 0x11)};
  // The same two entries the other way round. Arial Narrow takes Modern at position 1 and Verdana
  // now gets Roman at position 0, which shows that the named preferences do not come from the
  // order of the list.
  const std::vector<DeviceFontMatch> swiss2 = {Entry(u"Roman", "CG Times", 0, 0x11),
                                               Entry(u"Modern", "Courier", 0, 0x31)};
  const SubstCase cases[] = {
      {"table: the device face in the font's character set", 0, {{u"Arial", u"Dev Sans"}}, twoSets, u"Arial", 0,
       0x22, 400, false, 0, 1},
      {"table: the other character set", 0, {{u"Arial", u"Dev Sans"}}, twoSets, u"Arial", 128, 0x22, 400, false, 0, 0},
      {"table: sets below 3 go together", 0, {{u"Arial", u"Dev Sans"}}, twoSets, u"Arial", 2, 0x22, 400, false, 0, 1},
      {"table: no entry of the font's national set", 2, {{u"Arial", u"Dev Sans"}}, twoSets, u"Arial", 129, 0x22, 400,
       false, 0, kNoSubstitute},
      {"table: italic", 2, {{u"Times New Roman", u"Dev Serif"}}, styles, u"Times New Roman", 0, 0x12, 400, true, 0, 1},
      {"table: bold", 2, {{u"Times New Roman", u"Dev Serif"}}, styles, u"Times New Roman", 0, 0x12, 700, false, 0, 2},
      {"table: bold italic", 2, {{u"Times New Roman", u"Dev Serif"}}, styles, u"Times New Roman", 0, 0x12, 800, true,
       0, 3},
      {"table: lighter than every entry", 2, {{u"Times New Roman", u"Dev Serif"}}, styles, u"Times New Roman", 0, 0x12,
       100, false, 0, 0},
      {"table only: no entry", 2, {}, plain, u"Arial", 0, 0x22, 400, false, 0, kNoSubstitute},
      {"table only: a device face no record has", 2, {{u"Arial", u"Nowhere"}}, plain, u"Arial", 0, 0x22, 400, false,
       0, kNoSubstitute},
      {"best: a device face no record has", 0, {{u"Arial", u"Nowhere"}}, plain, u"Arial", 0, 0x22, 400, false, 0, 1},
      {"best: pitch and family", 0, {}, plain, u"Unknown Face", 0, 0x12, 400, false, 0, 2},
      {"best: fixed pitch", 0, {}, plain, u"Unknown Face", 0, 0x31, 400, false, 0, 0},
      {"best: ties go to the first entry", 0, {}, plain, u"Unknown Face", 0, 0x22, 400, false, 0, 1},
      {"best: the same name", 0, {}, vertical, u"arial", 0, 0x32, 400, false, 0, 0},
      {"best: a vertical face never takes a horizontal name", 0, {}, vertical, u"@Arial", 0, 0x22, 400, false, 0, 1},
      {"best: a member of the face's group", 0, {}, group, u"Helvetica", 0, 0x22, 400, false, 0, 1},
      {"best: a Swiss face that looks Roman", 0, {}, swiss, u"Century", 0, 0x22, 400, false, 0, 1},
      {"best: other Swiss faces", 0, {}, swiss, u"Verdana", 0, 0x22, 400, false, 0, 0},
      {"best: a Swiss face that looks Modern", 0, {}, swiss2, u"Arial Narrow", 0, 0x22, 400, false, 0, 1},
      {"best: other Swiss faces, other order", 0, {}, swiss2, u"Verdana", 0, 0x22, 400, false, 0, 0},
      {"other modes substitute nothing", 1, {{u"Arial", u"Sans"}}, plain, u"Arial", 0, 0x22, 400, false, 0,
       kNoSubstitute},
      {"other modes substitute nothing", 3, {}, plain, u"Arial", 0, 0x22, 400, false, 0, kNoSubstitute},
      {"no device fonts", 0, {}, {}, u"Arial", 0, 0x22, 400, false, 0, kNoSubstitute},
  };
  for (const SubstCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The setting, the table and the entries are all replaced before each search, so a case does
    // not inherit them from the one before.
    ddtest::SetSetting(pdev_, tarndraw::fid::kTrueTypeMode, c.mode);
    InstallSubTable(pdev_, c.table);
    InstallMatches(pdev_, c.entries);
    auto metrics = TrueTypeMetrics(c.face, c.charSet, c.pitchAndFamily, c.weight, c.italic);
    Font font(&metrics);
    // A value that is neither a valid index nor kNoSubstitute, so the test notices when the search
    // leaves the index unwritten.
    std::uint32_t index = 12345;
    EXPECT_EQ(txt_FindSubstituteDeviceFont(pdev_, font.get(), &index), c.answer);
    EXPECT_EQ(index, c.index);
  }
}

TEST_F(DeviceFontMatchTest, SubstituteOnlyForTrueTypeFontsWithMetrics) {
  InstallMatches(pdev_, {Entry(u"Sans", "Arial", 0)});
  ddtest::SetSetting(pdev_, tarndraw::fid::kTrueTypeMode, 0);
  auto metrics = TrueTypeMetrics(u"Arial");
  std::uint32_t index = 0;
  Font device(&metrics, FO_TYPE_DEVICE);
  EXPECT_EQ(0, txt_FindSubstituteDeviceFont(pdev_, device.get(), &index));
  EXPECT_EQ(index, kNoSubstitute);
  Font noMetrics(nullptr);
  EXPECT_EQ(-1, txt_FindSubstituteDeviceFont(pdev_, noMetrics.get(), &index));
  Font font(&metrics);
  EXPECT_EQ(-1, txt_FindSubstituteDeviceFont(pdev_, nullptr, &index));
  EXPECT_EQ(-1, txt_FindSubstituteDeviceFont(pdev_, font.get(), nullptr));
  // The same entry is found once the arguments are complete, so the refusals above were not due to
  // an empty list or to the setting.
  EXPECT_EQ(0, txt_FindSubstituteDeviceFont(pdev_, font.get(), &index));
  EXPECT_EQ(index, 0u);
}

}  // namespace
