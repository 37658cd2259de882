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
constexpr std::int64_t kDownload = 2;               // DMTT_DOWNLOAD

// One Text operator as decoded: the font it was set in and its codes.
struct SentRun {
  std::string fontName;
  std::int64_t symbolSet = -1;
  std::vector<std::int64_t> codes;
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
        SentRun run{font, set, {}};
        if (const tarnpxl::Attribute* a = op.Find("TextData"))
          for (double d : a->value.items) run.codes.push_back(static_cast<std::int64_t>(d));
        runs.push_back(run);
      }
    }
    return runs;
  }
  static std::vector<std::int64_t> Codes(const std::u16string& text) {
    return std::vector<std::int64_t>(text.begin(), text.end());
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
      // Roman-8 has neither Œ nor Ł: the run goes in Unicode, which the
      // printer's scalable fonts carry.
      {"Latin Extended that Roman-8 lacks", u"Œuvre, Ł", kUnicode, Codes(u"Œuvre, Ł")},
      {"outside every Latin set", u"α ≠ ω", kUnicode, Codes(u"α ≠ ω")},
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
  const std::u16string mixed = u"café, naïve, Œuvre, Ł";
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

}  // namespace
