// tarn-print as a user runs it: the document it prints, a JPEG whose header
// runs past the first piece, the job note, page order and collation, the
// font substitution table, the toner balance and upside-down pages.
#include "print_fixture.h"

namespace tarnprinttest {
namespace {

// A document name given over several lines is named on one: the job keeps
// its DNAME line.
TEST_F(PrintTest, ADocumentNameWithLineBreaksKeepsItsLine) {
  const tarnpxl::Job job = PrintAndDecode({"--pages", "1", "--doc", "Quarterly\r\nreport\n"}, "lines.pxl");
  EXPECT_TRUE(HasPjl(job, "@PJL COMMENT DNAME=Quarterly report")) << "the name's line is missing";
}

// The document: on every page the heading and the body in two downloaded
// TrueType faces and a line in the printer's resident face, lines and a
// dashed path, shapes filled under a clip, the photo as an image; the
// document's name in the job.
TEST_F(PrintTest, EveryPageCarriesTheDocument) {
  const tarnpxl::Job job = PrintAndDecode({"--pages", "2", "--doc", "Quarterly report"}, "document.pxl");
  EXPECT_TRUE(HasPjl(job, "@PJL COMMENT DNAME=Quarterly report"));
  ASSERT_EQ(2u, All(job, "BeginPage").size());
  // Operators per page, counted between BeginPage and EndPage.
  struct PageCounts {
    int fontHeaders = 0, texts = 0, residentFonts = 0, dashes = 0, images = 0, clips = 0, paths = 0;
  };
  std::vector<PageCounts> pages;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "BeginPage") pages.emplace_back();
    if (pages.empty()) continue;
    PageCounts& p = pages.back();
    if (op.name == "BeginFontHeader") ++p.fontHeaders;
    if (op.name == "Text" || op.name == "TextPath") ++p.texts;
    if (op.name == "SetFont") {
      const tarnpxl::Attribute* name = op.Find("FontName");
      if (name != nullptr && name->value.Text().rfind("Univers", 0) == 0) ++p.residentFonts;
    }
    if (op.name == "SetLineDash" && op.Find("LineDashStyle") != nullptr) ++p.dashes;
    if (op.name == "BeginImage") ++p.images;
    if (op.name == "SetClipReplace" || op.name == "SetClipIntersect" || op.name == "SetClipRectangle") ++p.clips;
    if (op.name == "BezierPath" || op.name == "BezierRelPath") ++p.paths;  // the wave, the leaf, the ellipse
  }
  ASSERT_EQ(2u, pages.size());
  for (const PageCounts& p : pages) {
    EXPECT_GE(p.fontHeaders, 2) << "two TrueType faces downloaded";
    EXPECT_GE(p.texts, 8) << "heading, body, non-Latin lines, resident line, footer";
    EXPECT_GE(p.residentFonts, 1);
    EXPECT_GE(p.dashes, 1);
    EXPECT_GE(p.images, 1) << "the photo";
    EXPECT_GE(p.clips, 1);
    EXPECT_GE(p.paths, 3);
  }
}

// The header of such a JPEG runs past the first 2 KB piece: it is placed
// whole on every page, its bytes as they are in the file.
TEST_F(PrintTest, AJpegWithAnIccProfileIsPlaced) {
  const std::vector<std::uint8_t> jpeg = JpegWithProfile(240, 160, 3 * 1024);
  ASSERT_GT(jpeg.size(), 3u * 1024);
  {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(File("icc.jpg").c_str(), "wb"), std::fclose);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(jpeg.size(), std::fwrite(jpeg.data(), 1, jpeg.size(), f.get()));
  }
  const tarnpxl::Job job = PrintAndDecode({"--pages", "2", "--jpeg", File("icc.jpg").string()}, "icc.pxl");
  int placed = 0;
  for (std::size_t i = 0; i < job.operators.size(); ++i) {
    const tarnpxl::Operator& op = job.operators[i];
    if (op.name != "BeginImage") continue;
    const tarnpxl::Attribute* w = op.Find("SourceWidth");
    const tarnpxl::Attribute* h = op.Find("SourceHeight");
    if (w == nullptr || h == nullptr || w->value.Int() != 240 || h->value.Int() != 160) continue;
    ++placed;
    // The image's data: the file's bytes.
    std::vector<std::uint8_t> data;
    for (std::size_t j = i + 1; j < job.operators.size() && job.operators[j].name != "EndImage"; ++j)
      if (job.operators[j].name == "ReadImage")
        data.insert(data.end(), job.operators[j].data.begin(), job.operators[j].data.end());
    EXPECT_TRUE(data == jpeg) << data.size() << " bytes of " << jpeg.size();
  }
  EXPECT_EQ(2, placed);
}

// JPEG files the job cannot carry as they are. A CMYK JPEG (no colour space
// of the job fits it) and an arithmetic-coded one (printers do not decode
// it) are left to the application by the driver: tarn-print draws it
// itself, a bitmap of the picture's size on every page, and its bytes are
// nowhere in the job. A file cut short (inside its header, with no scan,
// cut inside it) is refused before the job starts, and one that is no JPEG
// at all is called so; one whose frame has no height is left
// to the application too, which cannot decode it: the job fails, named.
TEST_F(PrintTest, AJpegTheJobCannotCarryIsDrawnOrRefused) {
  const std::vector<std::uint8_t> rgb = JpegWithProfile(120, 80, 0);
  std::size_t scan = 0;
  for (std::size_t i = 2; scan == 0 && i + 1 < rgb.size(); ++i)
    if (rgb[i] == 0xFF && rgb[i + 1] == 0xDA) scan = i;
  ASSERT_GT(scan, 0u);
  std::vector<std::uint8_t> noHeight = rgb;
  std::size_t frame = 0;
  for (std::size_t i = 2; frame == 0 && i + 1 < rgb.size(); ++i)
    if (rgb[i] == 0xFF && rgb[i + 1] == 0xC0) frame = i;
  ASSERT_GT(frame, 0u);
  noHeight[frame + 5] = noHeight[frame + 6] = 0;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> jpeg;
    const char* failure;  // null: printed
  };
  const Case cases[] = {
      {"cmyk", JpegWithProfile(120, 80, 0, 4), nullptr},
      {"arithmetic", JpegWithProfile(120, 80, 0, 3, true), nullptr},
      {"no-scan", std::vector<std::uint8_t>(rgb.begin(), rgb.begin() + static_cast<std::ptrdiff_t>(scan)),
       "is no whole JPEG image: it is cut short or has no image data"},
      {"cut-in-scan", std::vector<std::uint8_t>(rgb.begin(), rgb.end() - 40),
       "is no whole JPEG image: it is cut short or has no image data"},
      {"no-height", noHeight, "the JPEG of page 1: the driver does not place it and it cannot be drawn: "},
      // Cut inside its header: a JPEG cut short, not a file of another kind.
      {"cut-in-frame", std::vector<std::uint8_t>(rgb.begin(), rgb.begin() + static_cast<std::ptrdiff_t>(frame) + 6),
       "is no whole JPEG image: it is cut short inside its header"},
      {"cut-in-first-segment", std::vector<std::uint8_t>(rgb.begin(), rgb.begin() + 9),
       "is no whole JPEG image: it is cut short inside its header"},
      {"start-only", std::vector<std::uint8_t>(rgb.begin(), rgb.begin() + 2),
       "is no whole JPEG image: it is cut short inside its header"},
      {"end-before-frame", std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xD9},
       "is no whole JPEG image: it ends before its frame header"},
      {"no-jpeg", std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0}, "is no JPEG file"},
      {"empty", std::vector<std::uint8_t>{}, "is no JPEG file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = File(std::string(c.what) + ".jpg");
    {
      std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(file.c_str(), "wb"), std::fclose);
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(c.jpeg.size(), std::fwrite(c.jpeg.data(), 1, c.jpeg.size(), f.get()));
    }
    const fs::path output = File(std::string(c.what) + ".pxl");
    if (c.failure != nullptr) {
      const ToolRun run = Print({"--pages", "2", "--jpeg", file.string(), output.string()});
      EXPECT_EQ(1, run.status);
      EXPECT_NE(run.err.find(c.failure), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("(error "), std::string::npos) << "a cause the refusal does not have: " << run.err;
      EXPECT_EQ(run.out.find("printed"), std::string::npos) << run.out;
      continue;
    }
    const tarnpxl::Job job = PrintAndDecode({"--pages", "2", "--jpeg", file.string()}, output.filename().string());
    int drawn = 0;
    for (std::size_t i = 0; i < job.operators.size(); ++i) {
      const tarnpxl::Operator& op = job.operators[i];
      if (op.name == "ReadImage") {
        EXPECT_FALSE(op.data == c.jpeg) << "the file's bytes sent as they are";
      }
      if (op.name != "BeginImage") continue;
      const tarnpxl::Attribute* w = op.Find("DestinationSize");
      const tarnpxl::Attribute* source = op.Find("SourceWidth");
      if (source != nullptr && source->value.Int() == 120 && w != nullptr) ++drawn;
    }
    EXPECT_EQ(2, drawn) << "the picture drawn on both pages";
  }
}

// A JPEG file with bytes after its image (two, or more than a piece) is
// sent up to its end-of-image marker, which a printer needs to be the end
// of the data; a picture larger than the photo's box (4800 x 3200) is
// fitted into it with its proportions, a smaller one keeps its own size.
TEST_F(PrintTest, AJpegIsSentUpToItsEndAndFittedToThePhotosBox) {
  const std::vector<std::uint8_t> small = JpegWithProfile(120, 80, 0);
  std::vector<std::uint8_t> twoAfter = small, manyAfter = small;
  twoAfter.insert(twoAfter.end(), {0x00, 0x00});
  manyAfter.insert(manyAfter.end(), 5000, 0x11);
  const std::vector<std::uint8_t> large = JpegWithProfile(4800, 3200, 0);
  struct Case {
    const char* what;
    const std::vector<std::uint8_t>& file;
    const std::vector<std::uint8_t>& image;  // what the job must carry
    int width, height;
  };
  const Case cases[] = {
      {"two-after", twoAfter, small, 120, 80},
      {"many-after", manyAfter, small, 120, 80},
      {"large", large, large, 4800, 3200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = File(std::string(c.what) + ".jpg");
    {
      std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(file.c_str(), "wb"), std::fclose);
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(c.file.size(), std::fwrite(c.file.data(), 1, c.file.size(), f.get()));
    }
    const tarnpxl::Job job = PrintAndDecode({"--pages", "2", "--jpeg", file.string()}, std::string(c.what) + ".pxl");
    int placed = 0;
    for (std::size_t i = 0; i < job.operators.size(); ++i) {
      const tarnpxl::Operator& op = job.operators[i];
      if (op.name != "BeginImage") continue;
      const tarnpxl::Attribute* source = op.Find("SourceWidth");
      if (source == nullptr || source->value.Int() != c.width) continue;
      ++placed;
      std::vector<std::uint8_t> data;
      for (std::size_t j = i + 1; j < job.operators.size() && job.operators[j].name != "EndImage"; ++j)
        if (job.operators[j].name == "ReadImage")
          data.insert(data.end(), job.operators[j].data.begin(), job.operators[j].data.end());
      EXPECT_TRUE(data == c.image) << data.size() << " bytes of " << c.image.size();
      const tarnpxl::Attribute* size = op.Find("DestinationSize");
      ASSERT_NE(size, nullptr);
      const std::int64_t w = size->value.Int(0), h = size->value.Int(1);
      if (c.width == 120) {
        EXPECT_EQ(120, w);
        EXPECT_EQ(80, h);
        continue;
      }
      // Within half the width of an A4 page at 600 dpi (the box is one of
      // two side by side), the proportions kept to a pixel.
      EXPECT_GT(w, 0);
      EXPECT_LT(w, 4960 / 2);
      EXPECT_LE(std::abs(w * c.height - h * c.width), std::int64_t{c.width});
    }
    EXPECT_EQ(2, placed);
  }
}

// The job note a user adds goes with the job as a job attribute, whether
// it was given at --set or typed in the document sheet and OK'd, and stays
// for the next job: the printer keeps it in the user's own settings.
// Quotes and line breaks in it end neither the quoted value nor the line.
TEST_F(PrintTest, TheJobNoteGoesWithTheJob) {
  const struct {
    const char* name;
    std::vector<std::string> sheetSteps;  // empty: the note is given at --set
    std::string note;
    std::string line;
  } cases[] = {
      {"at --set", {}, "Ring \"Bob\"\n@PJL SET DUPLEX=ON \xc3\xbc",
       "@PJL SET JOBATTR=\"@NOTE=Ring 'Bob' @PJL SET DUPLEX=ON \xc3\xbc\""},
      {"in the sheet", {"tab 5", "click 3292", "type 3294 Call Bob"}, "", "@PJL SET JOBATTR=\"@NOTE=Call Bob\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env_ = {{"TARN_ROOT", (dir_ / (std::string("root-") + c.name)).string()}};
    std::vector<std::string> args;
    if (c.sheetSteps.empty()) {
      args = {"--set", "5146=1", "--set-text", "5147=" + c.note};
    } else {
      std::vector<std::string> ui = {"--document", "--apply"};
      for (const std::string& step : c.sheetSteps) ui.insert(ui.end(), {"--do", step});
      const ToolRun sheet = RunTool(kUi, ui, env_, dir_ / "sheet");
      ASSERT_EQ(0, sheet.status) << sheet.err;
    }
    const tarnpxl::Job job = PrintAndDecode(args, std::string(c.name) + ".pxl");
    const tarnpxl::Job next = PrintAndDecode({}, std::string(c.name) + "-next.pxl");
    for (const tarnpxl::Job* j : {&job, &next}) {
      ASSERT_FALSE(j->pjlHeader.empty());
      EXPECT_TRUE(std::any_of(j->pjlHeader.begin(), j->pjlHeader.end(),
                              [&](const tarnpxl::PjlLine& l) { return l.text == c.line; }));
      EXPECT_FALSE(std::any_of(j->pjlHeader.begin(), j->pjlHeader.end(),
                               [](const tarnpxl::PjlLine& l) { return l.text == "@PJL SET DUPLEX=ON"; }));
    }
  }
}

// The footers' "Page N of M" texts of a job, in stream order (the last
// 11-glyph text of each sheet side).
std::vector<std::vector<double>> Footers(const tarnpxl::Job& job) {
  std::vector<std::vector<double>> footers;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "BeginPage") footers.emplace_back();
    const tarnpxl::Attribute* data = op.Find("TextData");
    if (op.name == "Text" && data != nullptr && data->value.items.size() == 11 && !footers.empty())
      footers.back() = data->value.items;
  }
  return footers;
}

// "Order: Last page first" sends the pages last to first and says so in the
// job's information; "First page first" (the default) first to last. A
// footer "Page 3 of 3" repeats its digit's glyph, the others do not.
TEST_F(PrintTest, TheOrderChoiceDecidesWhichPageComesFirst) {
  const auto lastPage = [](const std::vector<double>& footer) { return footer.size() == 11 && footer[5] == footer[10]; };
  const auto jobInfo = [](const tarnpxl::Job& job, const std::string& text) {
    return std::any_of(job.pjlTrailer.begin(), job.pjlTrailer.end(),
                       [&](const tarnpxl::PjlLine& l) { return l.text.find(text) != std::string::npos; });
  };
  const tarnpxl::Job first = PrintAndDecode({"--pages", "3", "--doc", "Order", "--set", "331=0"}, "first.pxl");
  const tarnpxl::Job last = PrintAndDecode({"--pages", "3", "--doc", "Order", "--set", "331=1"}, "last.pxl");
  const auto firstFooters = Footers(first), lastFooters = Footers(last);
  ASSERT_EQ(3u, firstFooters.size());
  ASSERT_EQ(3u, lastFooters.size());
  EXPECT_FALSE(lastPage(firstFooters[0]));
  EXPECT_TRUE(lastPage(firstFooters[2]));
  EXPECT_TRUE(lastPage(lastFooters[0]));
  EXPECT_FALSE(lastPage(lastFooters[2]));
  EXPECT_TRUE(jobInfo(first, "PAGEORDER=1TON"));
  EXPECT_TRUE(jobInfo(last, "PAGEORDER=NTO1"));
}

// The Collate box of the document sheet, ticked with two copies, prints
// collated copies: the job asks the printer for them ("COLLATE=ON") and its
// pages come 1, 2, 1, 2. Left clear, the copies come uncollated, each page
// twice in its place.
TEST_F(PrintTest, TheCollateBoxTickedPrintsCollatedCopies) {
  const struct {
    const char* name;
    bool tick;
    const char* pjl;
  } cases[] = {{"ticked", true, "@PJL SET COLLATE=ON"}, {"left clear", false, "@PJL SET COLLATE=OFF"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env_ = {{"TARN_ROOT", (dir_ / (std::string("root-") + c.name)).string()}};
    const fs::path devmode = File(std::string(c.name) + ".dm");
    std::vector<std::string> ui = {"--document", "--do", "type 1011 2"};
    if (c.tick) ui.insert(ui.end(), {"--do", "click 1031"});
    ui.insert(ui.end(), {"--apply", "--save-devmode", devmode.string()});
    const ToolRun sheet = RunTool(kUi, ui, env_, dir_ / "sheet");
    ASSERT_EQ(0, sheet.status) << sheet.err;
    EXPECT_EQ(c.tick, sheet.out.find("18 Collate: 1") != std::string::npos) << sheet.out;
    const tarnpxl::Job job =
        PrintAndDecode({"--pages", "2", "--devmode", devmode.string()}, std::string(c.name) + ".pxl");
    EXPECT_TRUE(std::any_of(job.pjlHeader.begin(), job.pjlHeader.end(),
                            [&](const tarnpxl::PjlLine& l) { return l.text == c.pjl; }));
    const auto footers = Footers(job);
    if (c.tick) {
      ASSERT_EQ(4u, footers.size());
      EXPECT_NE(footers[0], footers[1]);
      EXPECT_EQ(footers[0], footers[2]);
      EXPECT_EQ(footers[1], footers[3]);
    } else {
      ASSERT_EQ(2u, footers.size());
      EXPECT_NE(footers[0], footers[1]);
      EXPECT_TRUE(std::any_of(job.pjlTrailer.begin(), job.pjlTrailer.end(), [](const tarnpxl::PjlLine& l) {
        return l.text.find("PAGECOPIES=2") != std::string::npos;
      }));
    }
  }
}

// The fonts a job's text is set in, each with the sizes it is set at.
std::map<std::string, std::multiset<double>> FontsSet(const tarnpxl::Job& job) {
  std::map<std::string, std::multiset<double>> fonts;
  for (const tarnpxl::Operator* op : All(job, "SetFont")) {
    const tarnpxl::Attribute* name = op->Find("FontName");
    const tarnpxl::Attribute* size = op->Find("CharSize");
    if (name != nullptr && size != nullptr) fonts[name->value.Text()].insert(size->value.items.at(0));
  }
  return fonts;
}

// The printer's font substitution table, edited in the device sheet's
// dialog, decides which printer font prints a TrueType family in a job set
// up as the sheets show it (the defaults, and the document sheet's DEVMODE,
// substitute printer fonts): the document's body family (the last of the
// dialog's families) given the second printer font prints its runs in that
// font where the best match printed them before, and given no printer font
// again prints as before.
TEST_F(PrintTest, TheFontSubstitutionTableDecidesThePrinterFontOfAFace) {
  const std::vector<std::string> defaults = {"--pages", "1"};
  const auto table = [&](const std::string& font) {
    const ToolRun sheet = RunTool(kUi,
                                  {"--device", "--do", "click 1064", "--do", "select 1223 6", "--do",
                                   "select 1268 " + font, "--do", "click 1307", "--apply"},
                                  env_, dir_ / "sheet");
    ASSERT_EQ(0, sheet.status) << sheet.err;
  };
  const auto before = FontsSet(PrintAndDecode(defaults, "before.pxl"));
  table("2");
  const auto mapped = FontsSet(PrintAndDecode(defaults, "mapped.pxl"));
  const std::string sheetDm = File("sheet.dm").string();
  const ToolRun sheet = RunSheet({}, sheetDm);
  ASSERT_EQ(0, sheet.status) << sheet.err;
  EXPECT_EQ(mapped, FontsSet(PrintAndDecode({"--pages", "1", "--devmode", sheetDm}, "sheet.pxl")));
  // The TrueType option as a DEVMODE names it: substitution asked.
  EXPECT_EQ(mapped, FontsSet(PrintAndDecode({"--pages", "1", "--set", "17=3"}, "option.pxl")));
  // The font settings given on the command line take the option along, as
  // the sheet does: the table alone still substitutes, TrueType fonts sent
  // as graphics take no printer font.
  const auto tableOnly = FontsSet(PrintAndDecode({"--pages", "1", "--set", "292=2"}, "table-only.pxl"));
  const auto graphics = FontsSet(PrintAndDecode({"--pages", "1", "--set", "292=1"}, "graphics.pxl"));
  table("0");
  const auto back = FontsSet(PrintAndDecode(defaults, "back.pxl"));
  // One font more, set at the body's size only, in as many runs as the
  // best match's font lost at that size.
  std::vector<std::string> added;
  for (const auto& [name, sizes] : mapped)
    if (before.count(name) == 0) added.push_back(name);
  ASSERT_EQ(1u, added.size());
  const std::multiset<double>& sizes = mapped.at(added[0]);
  ASSERT_FALSE(sizes.empty());
  const double body = *sizes.begin();
  EXPECT_EQ(sizes.count(body), sizes.size()) << added[0] << " is set at more than the body's size";
  std::size_t lost = 0;
  for (const auto& [name, was] : before) {
    const std::size_t now = mapped.count(name) ? mapped.at(name).count(body) : 0;
    if (was.count(body) > now) lost += was.count(body) - now;
  }
  EXPECT_EQ(sizes.size(), lost);
  EXPECT_EQ(before, back);
  EXPECT_EQ(1u, tableOnly.count(added[0]));
  EXPECT_EQ(0u, graphics.count(added[0]));
  for (const auto& [name, was] : before) {
    if (name.find(":OL") == std::string::npos) {
      EXPECT_EQ(0u, graphics.count(name)) << name << " printed as graphics";
    }
  }
}

// The toner balance, while it is on, sends each toner's level for the
// light, middle and dark tones (the level's bit in place in its tone's
// byte); a grey job sends black's alone, and with the balance off none goes.
TEST_F(PrintTest, TheTonerBalanceGoesWithTheJob) {
  struct Toner {
    const char* word;  // as the header names it
    int first;         // the light tones' setting; the middle and dark follow
    bool colour;
  };
  const Toner toners[] = {{"BLACK", 401, false}, {"CYAN", 392, true}, {"MAGENTA", 395, true}, {"YELLOW", 398, true}};
  const char* const ranges[] = {"LIGHT", "MIDDLE", "DARK"};
  constexpr int kLevels = 7, kBitsPerRange = 8;
  std::vector<std::string> set = {"--pages", "1", "--set", "1315=1"};
  std::vector<std::pair<std::string, bool>> lines;  // each line and whether only colour sends it
  int n = 0;
  for (const Toner& t : toners)
    for (int r = 0; r < 3; ++r, ++n) {
      // A level of its own for each, none of them the preset middle one.
      const int level = n % (kLevels - 1) + 1;
      const long value = 1L << ((level < 4 ? level - 1 : level) + kBitsPerRange * r);
      set.insert(set.end(), {"--set", std::to_string(t.first + r) + "=" + std::to_string(value)});
      lines.emplace_back(std::string("@PJL SET ") + t.word + "BALANCE" + ranges[r] + "=" + std::to_string(value),
                         t.colour);
    }
  std::vector<std::string> grey = set;
  grey.insert(grey.end(), {"--set", "270=1"});
  const tarnpxl::Job colourJob = PrintAndDecode(set, "balance.pxl");
  const tarnpxl::Job greyJob = PrintAndDecode(grey, "balance-grey.pxl");
  const tarnpxl::Job offJob = PrintAndDecode({"--pages", "1"}, "balance-off.pxl");
  for (const auto& [line, colourOnly] : lines) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(HasHeaderLine(colourJob, line));
    EXPECT_EQ(!colourOnly, HasHeaderLine(greyJob, line));
  }
  for (const tarnpxl::Job* job : {&colourJob, &greyJob})
    EXPECT_EQ(PjlLinesFrom(job->pjlHeader, "@PJL SET BLACKBALANCE").size(), 3u);
  for (const Toner& t : toners)
    EXPECT_TRUE(PjlLinesFrom(offJob.pjlHeader, std::string("@PJL SET ") + t.word + "BALANCE").empty()) << t.word;
}

// "Upside down: Landscape pages" turns the pages of a landscape job by half
// a turn and leaves a portrait job as it is.
TEST_F(PrintTest, UpsideDownTurnsTheLandscapePagesOnly) {
  const auto turns = [&](const std::string& name, bool landscape, bool upsideDown) {
    std::vector<std::string> args = {"--document", "--do", "click 1003"};
    if (landscape) args.insert(args.end(), {"--do", "select 1007 1"});
    if (upsideDown) args.insert(args.end(), {"--do", "select 1779 1"});
    args.insert(args.end(), {"--do", "click 1092", "--apply", "--save-devmode", File(name + ".dm").string()});
    const ToolRun run = RunTool(kUi, args, env_, dir_ / "sheet");
    EXPECT_EQ(0, run.status) << run.err;
    const tarnpxl::Job job = PrintAndDecode({"--pages", "2", "--devmode", File(name + ".dm").string()}, name + ".pxl");
    std::vector<std::vector<double>> placement;
    for (const tarnpxl::Operator& op : job.operators)
      if (op.name == "SetPageRotation" || op.name == "SetPageOrigin")
        for (const tarnpxl::Attribute& a : op.attributes) placement.push_back(a.value.items);
    EXPECT_FALSE(placement.empty());
    return placement;
  };
  EXPECT_NE(turns("landscape", true, false), turns("landscape-turned", true, true));
  EXPECT_EQ(turns("portrait", false, false), turns("portrait-turned", false, true));
}

}  // namespace
}  // namespace tarnprinttest
