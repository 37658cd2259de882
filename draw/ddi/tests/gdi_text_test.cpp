// Text an application draws through the GDI front, as it reaches the
// printer: characters in the printer's resident font go in codes of that
// font's symbol set (Roman-8 for the sample's sans face), and a run the set
// cannot carry goes in Unicode or is downloaded; TrueType text prints in
// every combination of the TrueType options the settings accept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "tarncore/setting_ids.h"
#include "tarndevmode/device_blocks.h"
#include "tarnplat/tarnspool.h"
#include "tarnpxl/pxldump.h"

namespace {

using dditest::DriverHost;
using dditest::Font;
namespace fid = tarncore::fid;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The sample's sans face: the printer's Univers in Roman-8.
constexpr const char16_t* kResidentFace = u"Venspar Sans";
constexpr const char* kResidentPclName = "Univers       Md";
constexpr std::int64_t kRoman8 = 277;
constexpr std::int64_t kUnicode = 590;
// Text option values.
constexpr std::int64_t kSubstituteDeviceFonts = 3;  // DMTT_SUBDEV
constexpr std::int64_t kDownload = DMTT_DOWNLOAD;

// One Text operator as decoded: the font it was set in, its codes and its
// advances (device pixels).
struct SentRun {
  std::string fontName;
  std::int64_t symbolSet = -1;
  std::vector<std::int64_t> codes;
  std::vector<std::int64_t> advances;
};

class GdiText : public DriverHost {
 protected:
  void SetUp() override {
    DriverHost::SetUp();
    if (HasFatalFailure()) return;
    TarnInstalledFont f{};
    std::memcpy(f.family, u"DejaVu Sans", sizeof u"DejaVu Sans");
    std::memcpy(f.style, u"Book", sizeof u"Book");
    std::strncpy(f.path, kDejaVu, sizeof f.path - 1);
    f.fontType = TRUETYPE_FONTTYPE;
    ASSERT_TRUE(tarn_SetInstalledFonts(&f, 1));
  }
  void TearDown() override {
    for (HDC dc : dcs_) DeleteDC(dc);
    dcs_.clear();
    for (HGDIOBJ o : objects_) DeleteObject(o);
    tarn_SetInstalledFonts(nullptr, 0);
    DriverHost::TearDown();
  }

  // Prints one page with each line in its face, top to bottom; every call
  // must succeed. The decoded job (its bytes also where TARN_TEXT_JOB_OUT
  // says, for a look in an interpreter).
  tarnpxl::Job Print(const std::vector<dditest::DcOverride>& settings,
                     const std::vector<std::pair<const char16_t*, std::u16string>>& lines) {
    HDC dc = CreateDc(Devmode(settings));
    EXPECT_NE(dc, nullptr) << "error " << lastError_;
    if (dc == nullptr) return {};
    DOCINFOW doc{sizeof(DOCINFOW), u"Text", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &doc);
    EXPECT_GT(job, 0);
    EXPECT_GT(StartPage(dc), 0);
    SetBkMode(dc, TRANSPARENT);
    int y = 400;
    for (const auto& [face, text] : lines) {
      HFONT font = Font(face, 150);
      objects_.push_back(font);
      SelectObject(dc, font);
      EXPECT_TRUE(ExtTextOutW(dc, 300, y, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr))
          << "error " << GetLastError();
      y += 300;
    }
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    if (const char* out = std::getenv("TARN_TEXT_JOB_OUT")) {
      const std::vector<BYTE> bytes = tarnplat::SpoolJobBytes(static_cast<DWORD>(job));
      std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    }
    return DecodeSpoolJob(job);
  }

  static std::vector<SentRun> Runs(const tarnpxl::Job& job) {
    std::vector<SentRun> runs;
    std::string font;
    std::int64_t set = -1;
    for (const tarnpxl::Operator& op : job.operators) {
      if (op.name == "SetFont") {
        if (const tarnpxl::Attribute* a = op.Find("FontName")) font = a->value.Text();
        if (const tarnpxl::Attribute* a = op.Find("SymbolSet")) set = a->value.Int();
      } else if (op.name == "Text") {
        SentRun run{font, set, {}, {}};
        if (const tarnpxl::Attribute* a = op.Find("TextData"))
          for (double d : a->value.items) run.codes.push_back(static_cast<std::int64_t>(d));
        if (const tarnpxl::Attribute* a = op.Find("XSpacingData"))
          for (double d : a->value.items) run.advances.push_back(static_cast<std::int64_t>(d));
        runs.push_back(run);
      }
    }
    return runs;
  }
  static std::vector<std::int64_t> Codes(const std::u16string& text) {
    return std::vector<std::int64_t>(text.begin(), text.end());
  }

  // Stores the printer's font substitution table as the device sheet's
  // dialog does: {face, printer font} pairs.
  static void StoreFontTable(const std::vector<std::pair<std::u16string, std::u16string>>& pairs) {
    std::u16string table;
    for (const auto& [face, font] : pairs) {
      table += face;
      table += u'\0';
      table += font;
      table += u'\0';
    }
    table += u'\0';
    PRINTER_DEFAULTSW full{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE writer = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &writer, &full));
    EXPECT_EQ(pd_WriteFontSubTable(writer, table.c_str()), 1);
    ClosePrinter(writer);
  }

  std::vector<HGDIOBJ> objects_;
};

// Latin-1 and Roman-8 agree on ASCII only: "é" is 0xE9 in Latin-1 but 0xC5
// in Roman-8 (0xE9 there is "Õ").
TEST_F(GdiText, TheResidentFontGetsCodesOfItsSymbolSet) {
  struct Case {
    const char* what;
    std::u16string text;
    std::int64_t symbolSet;
    std::vector<std::int64_t> codes;
  } cases[] = {
      {"ASCII", u"Plain", kRoman8, Codes(u"Plain")},
      {"Latin-1", u"café, naïve, Ünïcödé ß", kRoman8,
       {'c', 'a', 'f', 0xC5, ',', ' ', 'n', 'a', 0xDD, 'v', 'e', ',', ' ', 0xDB, 'n', 0xDD, 'c', 0xCE, 'd', 0xC5,
        ' ', 0xDE}},
      {"Latin Extended that Roman-8 has", u"Šš Ÿ", kRoman8, {0xEB, 0xEC, ' ', 0xEE}},
      // Roman-8 has no Œ: the run goes in Unicode, which the printer's
      // scalable fonts carry.
      {"Latin Extended that Roman-8 lacks", u"Œuvre, œil", kUnicode, Codes(u"Œuvre, œil")},
      {"quotes and dashes that Roman-8 lacks", u"“a” – ‘b’ …", kUnicode, Codes(u"“a” – ‘b’ …")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const tarnpxl::Job job = Print({}, {{kResidentFace, c.text}});
    ASSERT_TRUE(job.Ok());
    const std::vector<SentRun> runs = Runs(job);
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ(kResidentPclName, runs[0].fontName);
    EXPECT_EQ(c.symbolSet, runs[0].symbolSet);
    EXPECT_EQ(c.codes, runs[0].codes);
  }
}

// Characters the printer's font does not have (its glyph set is the ANSI
// code page's) go in an installed face that has them, downloaded, and the
// rest of the line stays in the resident font: nothing prints as nothing.
TEST_F(GdiText, CharactersTheResidentFontLacksGoInADownloadedFace) {
  struct Case {
    const char* what;
    std::u16string text;
    // The runs in order: the resident font's (true) or a downloaded one's,
    // and their characters.
    std::vector<std::pair<bool, std::u16string>> runs;
  } cases[] = {
      {"Cyrillic", u"Жизнь", {{false, u"Жизнь"}}},
      {"Cyrillic after Latin", u"5 € – Жизнь", {{true, u"5 € – "}, {false, u"Жизнь"}}},
      {"Greek between spaces", u"α ≠ ω", {{false, u"α"}, {true, u" "}, {false, u"≠"}, {true, u" "}, {false, u"ω"}}},
      {"Latin Extended beyond the code page", u"Œuvre, Ł", {{true, u"Œuvre, "}, {false, u"Ł"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const tarnpxl::Job job = Print({}, {{kResidentFace, c.text}});
    ASSERT_TRUE(job.Ok());
    const std::vector<SentRun> runs = Runs(job);
    ASSERT_EQ(c.runs.size(), runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const auto& [resident, characters] = c.runs[i];
      if (resident) {
        EXPECT_EQ(kResidentPclName, runs[i].fontName);
        EXPECT_EQ(Codes(characters), runs[i].codes);
      } else {
        EXPECT_NE(kResidentPclName, runs[i].fontName) << i;
        EXPECT_EQ(characters.size(), runs[i].codes.size()) << i;
      }
    }
    bool downloaded = false;
    for (const tarnpxl::Operator& op : job.operators) downloaded = downloaded || op.name == "BeginFontHeader";
    EXPECT_TRUE(downloaded);
  }
}

// Each character of the printer's font advances by its own width in the
// model (thousandths of an em), also those whose Windows-1252 code lies in
// 0x80-0x9F, which GDI asks for by that code.
TEST_F(GdiText, TheResidentFontAdvancesByTheModelsWidths) {
  constexpr LONG kEm = 150;  // pixels: the height Print gives every line
  struct Width {
    char16_t character;
    int thousandths;
  };
  // The sample model's widths of the sans face.
  const Width widths[] = {
      {u'“', 333}, {u'Œ', 1000}, {u'u', 556}, {u'v', 500}, {u'r', 333}, {u'e', 556},  {u'”', 333},
      {u' ', 278}, {u'—', 1000}, {u'Š', 667}, {u'á', 556}, {u'k', 500}, {u'a', 556},  {u'’', 222},
      {u's', 500}, {u'œ', 944},  {u'i', 222}, {u'l', 222}, {u',', 278}, {u'5', 556},  {u'€', 556},
      {u'–', 556}, {u'™', 1000}, {u'…', 1000}, {u'•', 350}, {u'Ž', 611}, {u'ž', 500}, {u'Ÿ', 667},
  };
  auto widthOf = [&](char16_t c) {
    for (const Width& w : widths)
      if (w.character == c) return w.thousandths;
    ADD_FAILURE() << "no width for " << static_cast<int>(c);
    return 0;
  };
  const std::u16string text = u"“Œuvre” — Šárka’s œil, 5 € – ™ … • Žž Ÿ";
  const tarnpxl::Job job = Print({}, {{kResidentFace, text}});
  ASSERT_TRUE(job.Ok());
  const std::vector<SentRun> runs = Runs(job);
  ASSERT_EQ(1u, runs.size());
  EXPECT_EQ(kResidentPclName, runs[0].fontName);
  ASSERT_EQ(text.size(), runs[0].advances.size());
  // The last entry is 0; each other is the distance to the next glyph, in
  // whole pixels.
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    EXPECT_NEAR(widthOf(text[i]) * kEm / 1000.0, runs[0].advances[i], 1.0)
        << "character " << i << " (" << static_cast<int>(text[i]) << ")";
  EXPECT_EQ(0, runs[0].advances.back());
}

// A TrueType face the printer's font stands in for (substitution on) keeps
// the resident font only for what its symbol set carries; anything else is
// downloaded from the TrueType face, never sent as a code of another
// character.
TEST_F(GdiText, ASubstitutedTrueTypeFaceLeavesTheResidentFontForWhatItsSetLacks) {
  struct Case {
    const char* what;
    std::u16string text;
    bool resident;
  } cases[] = {
      {"Latin-1", u"café, naïve", true},
      {"Latin Extended that Roman-8 lacks", u"Œuvre, Ł", false},
      {"outside every Latin set", u"α ≠ ω", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const tarnpxl::Job job = Print(
        {dditest::Set(fid::kTrueTypeOption, kSubstituteDeviceFonts), dditest::Set(fid::kTrueTypeMode, 0)},
        {{u"DejaVu Sans", c.text}});
    ASSERT_TRUE(job.Ok());
    const std::vector<SentRun> runs = Runs(job);
    ASSERT_EQ(1u, runs.size());
    if (c.resident) {
      EXPECT_EQ(kResidentPclName, runs[0].fontName);
      EXPECT_EQ(kRoman8, runs[0].symbolSet);
      EXPECT_EQ((std::vector<std::int64_t>{'c', 'a', 'f', 0xC5, ',', ' ', 'n', 'a', 0xDD, 'v', 'e'}),
                runs[0].codes);
    } else {
      EXPECT_NE(kResidentPclName, runs[0].fontName);
      EXPECT_EQ(c.text.size(), runs[0].codes.size());
      bool downloaded = false;
      for (const tarnpxl::Operator& op : job.operators) downloaded = downloaded || op.name == "BeginFontHeader";
      EXPECT_TRUE(downloaded);
    }
  }
}

// One page with the same line in the printer's font, then in a TrueType
// face the printer's font would stand in for, and a Latin-1 line in each
// (TARN_TEXT_JOB_OUT keeps the job for a look in an interpreter).
TEST_F(GdiText, OnePageInTheResidentFontAndInASubstitutedFace) {
  const std::u16string mixed = u"café, naïve, Œuvre, œil";
  const std::u16string latin1 = u"café, naïve";
  const tarnpxl::Job job = Print(
      {dditest::Set(fid::kTrueTypeOption, kSubstituteDeviceFonts), dditest::Set(fid::kTrueTypeMode, 0)},
      {{kResidentFace, mixed}, {kResidentFace, latin1}, {u"DejaVu Sans", mixed}, {u"DejaVu Sans", latin1}});
  ASSERT_TRUE(job.Ok());
  const std::vector<SentRun> runs = Runs(job);
  ASSERT_EQ(4u, runs.size());
  const std::vector<std::int64_t> latin1Roman8 = {'c', 'a', 'f', 0xC5, ',', ' ', 'n', 'a', 0xDD, 'v', 'e'};
  EXPECT_EQ(kResidentPclName, runs[0].fontName);
  EXPECT_EQ(kUnicode, runs[0].symbolSet);
  EXPECT_EQ(Codes(mixed), runs[0].codes);
  EXPECT_EQ(kResidentPclName, runs[1].fontName);
  EXPECT_EQ(kRoman8, runs[1].symbolSet);
  EXPECT_EQ(latin1Roman8, runs[1].codes);
  EXPECT_NE(kResidentPclName, runs[2].fontName);  // downloaded from DejaVu Sans
  EXPECT_EQ(mixed.size(), runs[2].codes.size());
  EXPECT_EQ(kResidentPclName, runs[3].fontName);
  EXPECT_EQ(latin1Roman8, runs[3].codes);
}

// Every combination of the text option and the substitution mode the
// settings take prints its TrueType text: a mode that names no known way of
// substituting substitutes nothing, and the run is downloaded.
TEST_F(GdiText, EveryTrueTypeOptionPrintsItsText) {
  const std::u16string text = u"Printed text";
  for (std::int64_t option : {kDownload, kSubstituteDeviceFonts}) {
    for (std::int64_t mode : {0, 1, 2}) {
      SCOPED_TRACE("option " + std::to_string(option) + ", mode " + std::to_string(mode));
      const tarnpxl::Job job =
          Print({dditest::Set(fid::kTrueTypeOption, option), dditest::Set(fid::kTrueTypeMode, mode)},
                {{u"DejaVu Sans", text}});
      ASSERT_TRUE(job.Ok());
      const std::vector<SentRun> runs = Runs(job);
      ASSERT_EQ(1u, runs.size());
      EXPECT_EQ(text.size(), runs[0].codes.size());
    }
  }
}

// The TrueType families of this machine, as the font substitution dialog
// lists them (EnumFontFamiliesW's face names of TrueType fonts), without
// the vertical ones (their runs always go as bitmaps).
std::vector<std::u16string> InstalledFamilies() {
  std::vector<std::u16string> families;
  HDC screen = CreateCompatibleDC(nullptr);
  EnumFontFamiliesW(
      screen, nullptr,
      [](const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM list) -> int {
        auto* out = reinterpret_cast<std::vector<std::u16string>*>(list);
        if ((type & TRUETYPE_FONTTYPE) != 0 && font->lfFaceName[0] != u'@') out->emplace_back(font->lfFaceName);
        return 1;
      },
      reinterpret_cast<LPARAM>(&families));
  if (screen != nullptr) DeleteDC(screen);
  return families;
}

// The printer's font substitution table, as the device sheet's dialog
// stores it, names every installed TrueType family; a job from the default
// settings (which substitute printer fonts, as the sheets show) prints each
// family, regular and bold, in the printer font its pair names.
TEST_F(GdiText, EveryInstalledFamilyPrintsInThePrinterFontItsPairNames) {
  ASSERT_GT(tarn_LoadInstalledFonts(nullptr), 0u);
  const std::vector<std::u16string> families = InstalledFamilies();
  ASSERT_FALSE(families.empty());
  const char16_t* const printerFonts[] = {u"Venspar Mono", kResidentFace};
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  for (std::size_t i = 0; i < families.size(); ++i) pairs.emplace_back(families[i], printerFonts[i % 2]);
  StoreFontTable(pairs);
  if (HasFatalFailure()) return;

  const std::u16string text = u"Printed text";
  HDC dc = CreateDc(Devmode({}));
  ASSERT_NE(dc, nullptr) << "error " << lastError_;
  DOCINFOW doc{sizeof(DOCINFOW), u"Families", nullptr, nullptr, 0};
  const int job = StartDocW(dc, &doc);
  ASSERT_GT(job, 0);
  ASSERT_GT(StartPage(dc), 0);
  // The printer fonts themselves first: the names they go by in the job.
  std::vector<std::pair<std::u16string, LONG>> lines = {{u"Venspar Mono", FW_NORMAL}, {kResidentFace, FW_NORMAL}};
  for (const std::u16string& family : families)
    for (const LONG weight : {FW_NORMAL, FW_BOLD}) lines.emplace_back(family, weight);
  int y = 100;
  for (const auto& [face, weight] : lines) {
    LOGFONTW lf{};
    lf.lfHeight = -60;
    lf.lfWeight = weight;
    face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&lf);
    objects_.push_back(font);
    SelectObject(dc, font);
    EXPECT_TRUE(ExtTextOutW(dc, 100, y, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr));
    y += 70;
  }
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  const std::vector<SentRun> runs = Runs(DecodeSpoolJob(job));
  ASSERT_EQ(runs.size(), lines.size());
  const std::string mono = runs[0].fontName, sans = runs[1].fontName;
  EXPECT_NE(mono, sans);
  for (std::size_t i = 2; i < runs.size(); ++i) {
    const std::size_t family = (i - 2) / 2;
    SCOPED_TRACE(testing::Message() << std::string(families[family].begin(), families[family].end())
                                    << (i % 2 == 0 ? "" : " bold"));
    EXPECT_EQ(runs[i].fontName, family % 2 == 0 ? mono : sans);
    EXPECT_EQ(runs[i].codes, Codes(text));
  }
}

// A table stored when the dialog listed each style by the family and the
// style ("DejaVu Sans Book") still prints that style in the printer font it
// names.
TEST_F(GdiText, ATableNamingStylesStillActs) {
  ASSERT_GT(tarn_LoadInstalledFonts(nullptr), 0u);
  StoreFontTable({{u"DejaVu Sans Book", u"Venspar Mono"}});
  if (HasFatalFailure()) return;
  const std::u16string text = u"Printed text";
  const tarnpxl::Job job = Print({}, {{u"Venspar Mono", text}, {u"DejaVu Sans", text}});
  const std::vector<SentRun> runs = Runs(job);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].fontName, runs[0].fontName);
}

}  // namespace
