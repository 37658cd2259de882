// Papers as tarn-print and the sheets offer them: papers named as offered,
// forms, the smallest user-defined size, trays, custom paper slots and
// user sizes.
#include "print_fixture.h"

namespace tarnprinttest {
namespace {

// What a refused paper says the setting takes is what it takes: every paper
// named prints, and the user-defined papers nobody has defined (which have
// no form) are not named. Each named paper is a case of its own (a print
// and its listing each), so that the program's shards share them out.
class PaperNamedAsOffered : public PrintTest, public ::testing::WithParamInterface<std::size_t> {
 protected:
  // The papers a refused paper names, as the refusal lists them.
  std::vector<std::string> OfferedPapers() {
    const ToolRun run = Print({"--set", "8=9999", File("none.pxl").string()});
    EXPECT_EQ(2, run.status);
    const std::string head = "tarn-print: setting 8 cannot be 9999: the printer's model offers ";
    EXPECT_EQ(0u, run.err.find(head)) << run.err;
    if (run.err.find(head) != 0) return {};
    std::string list = run.err.substr(head.size());
    list = list.substr(0, list.find('\n'));
    std::vector<std::string> papers;
    for (std::size_t at = 0; at < list.size();) {
      std::size_t end = list.find_first_of(", ", at);
      if (end == std::string::npos) end = list.size();
      const std::string word = list.substr(at, end - at);
      if (!word.empty() && word != "or") papers.push_back(word);
      at = end + 1;
    }
    return papers;
  }
};

// The sample's papers: the cases below print each of them.
const std::vector<std::string> kOfferedPapers = {"1", "5", "7", "8", "9", "11", "27", "256"};

TEST_F(PrintTest, ThePapersNamedAsOfferedAreTheModelsAndAnUndefinedOneIsRefused) {
  const ToolRun run = Print({"--set", "8=9999", File("none.pxl").string()});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(run.err.find(std::string("offers ") + kOfferedPapers.front()), std::string::npos) << run.err;
  const ToolRun undefined = Print({"--set", "8=262", File("undefined.pxl").string()});
  EXPECT_EQ(2, undefined.status);
  EXPECT_NE(undefined.err.find("the printer has no form of that paper"), std::string::npos) << undefined.err;
}

TEST_P(PaperNamedAsOffered, Prints) {
  const std::vector<std::string> papers = OfferedPapers();
  EXPECT_EQ(kOfferedPapers, papers);
  ASSERT_LT(GetParam(), papers.size());
  const std::string& paper = papers[GetParam()];
  SCOPED_TRACE(paper);
  PrintAndDecode({"--set", "8=" + paper}, "paper-" + paper + ".pxl");
}

INSTANTIATE_TEST_SUITE_P(PrintTest, PaperNamedAsOffered, ::testing::Range(std::size_t{0}, kOfferedPapers.size()));

// The paper setting of the Device Options page decides the papers the
// printer offers besides those of every series: each series, chosen in the
// device sheet, prints its own papers on their sizes and refuses the
// others, saying why. A case per series, so the shards share them out.
struct SeriesRow {
  const char* name;   // the series as the list shows it
  const char* entry;  // its entry in the setting's list
  std::vector<std::pair<std::string, std::string>> offered;  // paper code, the page's MediaSize
  std::vector<std::string> refused;                          // paper codes
};

const std::vector<SeriesRow> kSeriesRows = {
    {"A/B series, 8.5 x 13 in", "0", {{"12", "JISB4"}, {"13", "JISB5"}, {"14", ""}, {"9", "A4"}}, {"5"}},
    {"A/B series", "1", {{"12", "JISB4"}, {"13", "JISB5"}, {"1", "Letter"}}, {"14", "5"}},
    {"A/B series, 8.5 x 13 and 8.5 x 14 in", "2", {{"14", ""}, {"5", "Legal"}, {"12", "JISB4"}}, {}},
    {"Inch series", "3", {{"5", "Legal"}, {"1", "Letter"}, {"9", "A4"}}, {"12", "13", "14"}},
};

class PaperSeries : public PrintTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(PaperSeries, OffersItsPapersAndRefusesTheOthers) {
  const SeriesRow& row = kSeriesRows[GetParam()];
  SCOPED_TRACE(row.name);
  const ToolRun sheet = RunTool(kUi,
                                {"--device", "--do", "tab 2", "--do", "select 1046 3", "--do",
                                 std::string("select 3742 ") + row.entry, "--apply"},
                                env_, File("sheet"));
  ASSERT_EQ(0, sheet.status) << sheet.err;
  for (const auto& [paper, size] : row.offered) {
    SCOPED_TRACE("paper " + paper);
    const tarnpxl::Job job = PrintAndDecode({"--pages", "1", "--set", "8=" + paper}, "paper-" + paper + ".pxl");
    const auto pages = All(job, "BeginPage");
    ASSERT_FALSE(pages.empty());
    if (size.empty()) {
      // 8.5 x 13 in has no size code: the page gives its size.
      const tarnpxl::Attribute* custom = pages[0]->Find("CustomMediaSize");
      EXPECT_NE(custom, nullptr);
    } else {
      const tarnpxl::Attribute* media = pages[0]->Find("MediaSize");
      ASSERT_NE(media, nullptr);
      EXPECT_EQ(tarnpxl::EnumName(media->id, media->value.Int()), size);
    }
  }
  for (const std::string& paper : row.refused) {
    SCOPED_TRACE("paper " + paper);
    const ToolRun run = Print({"--pages", "1", "--set", "8=" + paper, File("refused.pxl").string()});
    EXPECT_EQ(2, run.status);
    EXPECT_NE(run.err.find("cannot be " + paper + " with the other settings"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(File("refused.pxl")));
  }
}

INSTANTIATE_TEST_SUITE_P(PrintTest, PaperSeries, ::testing::Range(std::size_t{0}, kSeriesRows.size()));

// The media chosen for the bypass tray goes into the header of a job fed
// from that tray, and of no other.
TEST_F(PrintTest, TheBypassMediaGoesWithAJobFedFromTheBypassTray) {
  const struct {
    const char* media;
    const char* line;
  } cases[] = {{"3", "@PJL SET MEDIATYPE=PLAIN"},
               {"4", "@PJL SET MEDIATYPE=RECYCLED"},
               {"5", "@PJL SET MEDIATYPE=THICK"},
               {"6", "@PJL SET MEDIATYPE=LABEL"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const tarnpxl::Job bypass =
        PrintAndDecode({"--pages", "1", "--set", "13=4", "--set", std::string("388=") + c.media}, "bypass.pxl");
    EXPECT_TRUE(HasHeaderLine(bypass, "@PJL SET MEDIASOURCE=TRAY1"));
    EXPECT_TRUE(HasHeaderLine(bypass, c.line));
    const tarnpxl::Job tray =
        PrintAndDecode({"--pages", "1", "--set", "13=1", "--set", std::string("388=") + c.media}, "tray2.pxl");
    EXPECT_FALSE(HasPjl(tray, "MEDIATYPE")) << "a job from tray 2 names the bypass media";
  }
}

// Numbers on the command line: decimal, and 0x hexadecimal where an ID or a
// setting's value is meant; anything else is a wrong command line naming
// the argument. A leading 0 is decimal.
TEST_F(PrintTest, NumbersTakeOneSetOfForms) {
  const struct {
    std::vector<std::string> args;
    const char* refusal;  // null: prints
  } cases[] = {
      {{"--set", "7=2"}, nullptr},
      {{"--set", "0x7=0x2"}, nullptr},
      {{"--set", "007=2"}, nullptr},
      {{"--pages", "02"}, nullptr},
      {{"--set", " 7=2"}, "tarn-print: --set: \" 7\" is no setting ID\n"},
      {{"--set", "+7=2"}, "tarn-print: --set: \"+7\" is no setting ID\n"},
      {{"--set", "0x=2"}, "tarn-print: --set: \"0x\" is no setting ID\n"},
      {{"--set", "7=2 "}, "tarn-print: --set 7: \"2 \" is no 32-bit number\n"},
      {{"--set", "7=-0x2"}, "tarn-print: --set 7: \"-0x2\" is no 32-bit number\n"},
      {{"--pages", "0x2"}, "tarn-print: --pages takes a count from 1 to 9999, not \"0x2\"\n"},
      {{"--pages", "2pages"}, "tarn-print: --pages takes a count from 1 to 9999, not \"2pages\"\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    SCOPED_TRACE(args[0] + " " + args[1]);
    args.push_back(File("n.pxl").string());
    const ToolRun run = Print(args);
    if (c.refusal == nullptr) {
      EXPECT_EQ(0, run.status) << run.err;
      EXPECT_TRUE(fs::exists(File("n.pxl")));
    } else {
      EXPECT_EQ(2, run.status);
      EXPECT_EQ(0u, run.err.find(c.refusal)) << run.err;
      EXPECT_FALSE(fs::exists(File("n.pxl")));
    }
    fs::remove(File("n.pxl"));
  }
}

// The document lays itself out on any paper the model offers: a
// user-defined size made in the document sheet, the smallest the model takes
// among them, prints the whole page (heading, body, the resident line,
// footer, the photo and the clipped shapes) on a page of that size.
TEST_F(PrintTest, TheDocumentPrintsWholeOnTheSmallestUserDefinedSize) {
  const struct {
    const char* width;
    const char* length;
    double mmWide, mmLong;
  } sizes[] = {{"90", "148", 90, 148}, {"120", "160", 120, 160}};
  for (const auto& size : sizes) {
    const std::string name = std::string(size.width) + "x" + size.length;
    SCOPED_TRACE(name);
    const std::string saved = File(name + ".dm").string();
    const ToolRun sheet = RunTool(kUi,
                                  {"--document", "--do", "click 3855", "--do", "select 1006 7", "--do",
                                   std::string("type 3791 ") + size.width, "--do",
                                   std::string("type 3792 ") + size.length, "--do", "click 1092", "--do",
                                   "click 1092", "--apply", "--save-devmode", saved},
                                  env_, dir_ / "sheet");
    ASSERT_EQ(0, sheet.status) << sheet.err;
    const ToolRun run = Print({"--devmode", saved, File(name + ".pxl").string()});
    ASSERT_EQ(0, run.status) << run.err;
    const tarnpxl::Job job = tarnpxl::DecodeJob(ReadBytes(File(name + ".pxl")));
    ASSERT_TRUE(job.Ok()) << (job.problems.empty() ? "" : job.problems[0].reason);
    ASSERT_EQ(1u, All(job, "BeginPage").size());
    // The page is the paper chosen, in millimetres.
    const tarnpxl::Attribute* media = All(job, "BeginPage")[0]->Find("CustomMediaSize");
    const tarnpxl::Attribute* units = All(job, "BeginPage")[0]->Find("CustomMediaSizeUnits");
    ASSERT_NE(media, nullptr);
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->value.Int(), 1) << "millimetres";
    EXPECT_EQ(media->value.items, (std::vector<double>{size.mmWide, size.mmLong}));
    int texts = 0, images = 0, clips = 0;
    for (const tarnpxl::Operator& op : job.operators) {
      if (op.name == "Text" || op.name == "TextPath") ++texts;
      if (op.name == "BeginImage") ++images;
      if (op.name == "SetClipReplace" || op.name == "SetClipIntersect" || op.name == "SetClipRectangle") ++clips;
    }
    EXPECT_GE(texts, 8) << "heading, body, non-Latin lines, resident line, footer";
    EXPECT_GE(images, 1) << "the photo";
    EXPECT_GE(clips, 1) << "the shapes";
  }
}

// Every entry of the paper-source list of the sheet's paper dialog, picked
// on a printer with its lower tray unit, reaches the job: the PJL header
// names the tray, and so do each page's begin (the printer's media source
// of the tray) and each page line of the job information (the tray's number
// there: 1 the upper cassette, 3 the lower one, 5 the bypass tray). The
// list has no entry beyond these. The same tray set on the command line
// (the paper source alone, as the sheet stores it) reaches the job too.
TEST_F(PrintTest, EveryTrayOfTheSheetsSourceListReachesTheJob) {
  // The lower tray unit fitted (the printer keeps that for later jobs).
  PrintAndDecode({"--pages", "1", "--set", "0x1001=1"}, "unit.pxl");
  const auto pick = [&](int entry, const std::string& devmode) {
    return RunTool(kUi,
                   {"--document", "--do", "click 3855", "--do", "select 1016 " + std::to_string(entry), "--do",
                    "click 1092", "--apply", "--save-devmode", devmode},
                   env_, dir_ / "sheet");
  };
  const struct {
    const char* name;
    const char* stored;  // the sheet's report of setting 265 (none: the default)
    const char* value;   // setting 265's value
    const char* pjl;
    const char* mediaSource;
    const char* inTray;
  } cases[] = {
      {"automatic", nullptr, "7", "@PJL SET MEDIASOURCE=AUTO", "AutoSelect", "INTRAY[0]"},
      {"tray 1 (bypass)", "265 Paper source: 4", "4", "@PJL SET MEDIASOURCE=TRAY1", "MultiPurposeTray", "INTRAY[5]"},
      {"tray 2", "265 Paper source: 1", "1", "@PJL SET MEDIASOURCE=TRAY2", "UpperCassette", "INTRAY[1]"},
      {"tray 3", "265 Paper source: 2", "2", "@PJL SET MEDIASOURCE=TRAY3", "LowerCassette", "INTRAY[3]"},
  };
  int entry = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string saved = File("source-" + std::to_string(entry) + ".dm").string();
    const ToolRun sheet = pick(entry++, saved);
    ASSERT_EQ(0, sheet.status) << sheet.err;
    EXPECT_NE(sheet.out.find("message boxes: none"), std::string::npos) << sheet.out;
    if (c.stored != nullptr) {
      EXPECT_NE(sheet.out.find(c.stored), std::string::npos) << sheet.out;
    }
    const tarnpxl::Job sheetJob = PrintAndDecode({"--pages", "2", "--devmode", saved}, std::string(c.name) + ".pxl");
    const tarnpxl::Job setJob =
        PrintAndDecode({"--pages", "2", "--set", std::string("265=") + c.value}, std::string(c.name) + "-set.pxl");
    for (const tarnpxl::Job* printed : {&sheetJob, &setJob}) {
      SCOPED_TRACE(printed == &sheetJob ? "picked in the sheet" : "set on the command line");
      const tarnpxl::Job& job = *printed;
      EXPECT_EQ(PjlLinesFrom(job.pjlHeader, "@PJL SET MEDIASOURCE="), std::vector<std::string>{c.pjl});
      const auto pages = All(job, "BeginPage");
      ASSERT_EQ(2u, pages.size());
      for (const tarnpxl::Operator* page : pages) {
        const tarnpxl::Attribute* a = page->Find("MediaSource");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(c.mediaSource, tarnpxl::EnumName(a->id, a->value.Int()));
      }
      std::size_t pageLines = 0;
      for (const std::string& line : PjlLinesFrom(job.pjlTrailer, "@PJL COMMENT QVJOBINFO PAGEINFO=")) {
        ++pageLines;
        EXPECT_NE(line.find(std::string(":") + c.inTray + ":"), std::string::npos) << line;
      }
      EXPECT_EQ(2u, pageLines);
    }
  }
  // The list holds these four entries and no more.
  const ToolRun beyond = pick(entry, File("beyond.dm").string());
  EXPECT_NE(0, beyond.status) << beyond.out;
}

// A custom paper's size set in the device sheet's dialog is the size of the
// page printed on it (from the bypass tray, the tray custom sizes go
// through): the first slot set to 180 x 250 mm prints a 180 x 250 mm page,
// which its untouched size (A4's) did not. The sizes are the computer's
// forms, so only an administrator may change them: for another user the
// fields are disabled and the step fails.
TEST_F(PrintTest, ACustomPaperSizeSetInTheDeviceSheetIsThePagesSize) {
  PrintAndDecode({"--pages", "1"}, "install.pxl");
  const auto onCustomPaper = [&](const std::string& name) {
    const std::string saved = File(name + ".dm").string();
    const ToolRun sheet = RunSheet({"click 3855", "select 1016 1", "select 1006 8", "click 1092"}, saved);
    EXPECT_EQ(0, sheet.status) << sheet.err;
    EXPECT_NE(sheet.out.find("message boxes: none"), std::string::npos) << sheet.out;
    return CustomPageSize(PrintAndDecode({"--pages", "1", "--devmode", saved}, name + ".pxl"));
  };
  EXPECT_NE(onCustomPaper("untouched"), (std::vector<double>{180, 250}));
  const std::vector<std::string> steps = {"--device", "--do", "click 1065",    "--do", "select 1286 0", "--do",
                                          "type 1010 180", "--do", "type 1011 250", "--do", "click 1306",  "--apply"};
  EnvChanges notAdmin = env_;
  notAdmin["TARN_SPOOLER_ADMIN"] = std::nullopt;
  const ToolRun user = RunTool(kUi, steps, notAdmin, dir_ / "sheet");
  EXPECT_EQ(1, user.status);
  EXPECT_NE(user.err.find("step failed: type 1010 180"), std::string::npos) << user.err;
  EnvChanges admin = env_;
  admin["TARN_SPOOLER_ADMIN"] = "1";
  const ToolRun changed = RunTool(kUi, steps, admin, dir_ / "sheet");
  ASSERT_EQ(0, changed.status) << changed.err;
  EXPECT_EQ(onCustomPaper("changed"), (std::vector<double>{180, 250}));
}

// Every custom paper slot the device sheet offers prints at the size it
// holds: each slot set to a size of its own (one administrator's run), then
// chosen in the document sheet's paper list (from the bypass tray), printed
// and decoded; the DEVMODE saved opens again in the document sheet
// unchanged and prints the same. The slots are the device sheet's list's
// entries, so a slot added there joins the table by itself; the document
// sheet lists them in the same order after the first custom paper.
// The slots are shared out among ten cases (every tenth slot each: a
// sheet run, a print and the sheet opened again twice and printed a slot),
// so that the program's shards share them.
constexpr int kCustomSlotParts = 10;

// A DEVMODE the document sheet saved, opened in it again and confirmed: no
// word, the public part (the paper's code, form name and size among it)
// handed back as it came, and the settings reported as the sheet that saved
// it (`report`) reported them. The DEVMODE handed back, saved as `name`.
class SheetReopenTest : public PrintTest {
 protected:
  std::string ExpectReopensUnchanged(const std::string& saved, const std::string& report, const std::string& name) {
    const std::string again = File(name).string();
    const ToolRun reopened =
        RunTool(kUi, {"--document", "--devmode", saved, "--apply", "--save-devmode", again}, env_, dir_ / "sheet");
    EXPECT_EQ(0, reopened.status) << reopened.err;
    EXPECT_NE(reopened.out.find("message boxes: none"), std::string::npos) << reopened.out;
    const std::vector<std::uint8_t> first = ReadBytes(saved), second = ReadBytes(again);
    EXPECT_TRUE(first.size() >= sizeof(DEVMODEW) && second.size() >= sizeof(DEVMODEW) &&
                std::equal(first.begin(), first.begin() + sizeof(DEVMODEW), second.begin()))
        << "the public part differs";
    const auto settings = [](const std::string& out) {
      const std::size_t at = out.find("returned DEVMODE");
      return at == std::string::npos ? std::string() : out.substr(at);
    };
    EXPECT_FALSE(settings(report).empty()) << report;
    EXPECT_EQ(settings(reopened.out), settings(report));
    return again;
  }
};

class EveryCustomPaperSlot : public SheetReopenTest, public ::testing::WithParamInterface<int> {};

TEST_P(EveryCustomPaperSlot, PrintsAtTheSizeItHolds) {
  PrintAndDecode({"--pages", "1"}, "install.pxl");
  EnvChanges admin = env_;
  admin["TARN_SPOOLER_ADMIN"] = "1";
  const ToolRun count =
      RunTool(kUi, {"--device", "--do", "click 1065", "--do", "select 1286 999", "--cancel"}, admin, dir_ / "sheet");
  const std::size_t at = count.err.find("has ");
  ASSERT_NE(at, std::string::npos) << count.err;
  const int slots = std::atoi(count.err.c_str() + at + 4);
  ASSERT_GE(slots, 1) << count.err;
  const auto sizeOf = [](int slot) { return std::vector<double>{100.0 + 5 * slot, 150.0 + 10 * slot}; };
  std::vector<std::string> steps = {"--device"};
  for (int slot = 0; slot < slots; ++slot) {
    const std::vector<double> size = sizeOf(slot);
    for (const std::string& step : {std::string("click 1065"), "select 1286 " + std::to_string(slot),
                                    "type 1010 " + std::to_string(static_cast<int>(size[0])),
                                    "type 1011 " + std::to_string(static_cast<int>(size[1])), std::string("click 1306")})
      steps.insert(steps.end(), {"--do", step});
  }
  steps.push_back("--apply");
  const ToolRun set = RunTool(kUi, steps, admin, dir_ / "sheet");
  ASSERT_EQ(0, set.status) << set.err;
  constexpr int kFirstCustomPaperEntry = 8;  // Custom Paper 1 in the document sheet's paper list
  for (int slot = GetParam(); slot < slots; slot += kCustomSlotParts) {
    SCOPED_TRACE("slot " + std::to_string(slot + 1));
    const std::string name = "slot" + std::to_string(slot + 1);
    const std::string saved = File(name + ".dm").string();
    const ToolRun sheet = RunSheet(
        {"click 3855", "select 1016 1", "select 1006 " + std::to_string(kFirstCustomPaperEntry + slot), "click 1092"},
        saved);
    ASSERT_EQ(0, sheet.status) << sheet.err;
    EXPECT_NE(sheet.out.find("message boxes: none"), std::string::npos) << sheet.out;
    EXPECT_EQ(CustomPageSize(PrintAndDecode({"--pages", "1", "--devmode", saved}, name + ".pxl")), sizeOf(slot));
    // Opened again in the document sheet, as an application hands it back to
    // the preferences, the DEVMODE stays the slot: no word, Cancel or OK, the
    // paper handed back as it came (code, form name, size: the public part
    // whole), the same settings reported, and it prints at the slot's size.
    const ToolRun cancelled = RunTool(kUi, {"--document", "--devmode", saved, "--cancel"}, env_, dir_ / "sheet");
    EXPECT_EQ(0, cancelled.status) << cancelled.err;
    EXPECT_NE(cancelled.out.find("message boxes: none"), std::string::npos) << cancelled.out;
    const std::string again = ExpectReopensUnchanged(saved, sheet.out, name + "-again.dm");
    EXPECT_EQ(CustomPageSize(PrintAndDecode({"--pages", "1", "--devmode", again}, name + "-again.pxl")),
              sizeOf(slot));
  }
}

INSTANTIATE_TEST_SUITE_P(PrintTest, EveryCustomPaperSlot, ::testing::Range(0, kCustomSlotParts));

// The first custom paper slot set to 150 x 250 mm in the device sheet (an
// administrator's run), the sheet's DEVMODE of it chosen from the bypass
// tray saved as `saved`; the report of the sheet that saved it.
class CustomSlotTest : public SheetReopenTest {
 protected:
  static constexpr int kSlotEntry = 8;    // Custom Paper 1 in the document sheet's paper list
  static constexpr int kBypassEntry = 1;  // the bypass tray in its paper-source list
  const std::vector<double> kSlotSize = {150, 250};
  std::string SetUpSlot(const std::string& saved) {
    PrintAndDecode({"--pages", "1", "--set", "0x1001=1"}, "install.pxl");  // with the lower tray unit
    EnvChanges admin = env_;
    admin["TARN_SPOOLER_ADMIN"] = "1";
    const ToolRun set = RunTool(kUi,
                                {"--device", "--do", "click 1065", "--do", "select 1286 0", "--do", "type 1010 150",
                                 "--do", "type 1011 250", "--do", "click 1306", "--apply"},
                                admin, dir_ / "sheet");
    EXPECT_EQ(0, set.status) << set.err;
    const ToolRun sheet = RunSheet({"click 3855", "select 1016 " + std::to_string(kBypassEntry),
                                    "select 1006 " + std::to_string(kSlotEntry), "click 1092"},
                                   saved);
    EXPECT_EQ(0, sheet.status) << sheet.err;
    EXPECT_NE(sheet.out.find("message boxes: none"), std::string::npos) << sheet.out;
    return sheet.out;
  }
  // The number the sheet's report gives setting `id`, else its default as
  // `withDefault` reports it; -1 when neither says.
  static long long Reported(const std::string& out, const std::string& id, const std::string& withDefault = {}) {
    const std::string line = "\n  " + id + " ";
    for (const std::string* text : {&out, &withDefault}) {
      const std::size_t at = text->find(line);
      if (at == std::string::npos) continue;
      const std::size_t value = text == &out ? text->find(": ", at) + 2 : text->find("(default ", at) + 9;
      return std::atoll(text->c_str() + value);
    }
    return -1;
  }
};

// The slot beside each paper source of the sheet's list, in both orders
// (the slot, then the source; the source, then the slot) in the sheet's
// paper dialog, on the command line in both orders (the slot by the model's
// code and by its form's number, as a DEVMODE names it), and as the sheet's
// DEVMODE of the slot given the source: every way judges the pair the same,
// refused (the sheet says why, the job is not made) or taken (and printed
// at the slot's size). The bypass tray, which the slot was chosen from,
// takes it. A case per entry of the list.
class SlotBesideEachSource : public CustomSlotTest, public ::testing::WithParamInterface<int> {};

TEST_P(SlotBesideEachSource, IsJudgedTheSameInEveryOrder) {
  const int entry = GetParam();
  const std::string slotDm = File("slot.dm").string();
  const std::string slotOut = SetUpSlot(slotDm);
  const long long form = Reported(slotOut, "8");
  ASSERT_GT(form, 0) << slotOut;
  // The source's value, as the sheet stores the entry.
  const ToolRun alone = RunSheet({"click 3855", "select 1016 " + std::to_string(entry), "click 1092"},
                                 File("source.dm").string());
  ASSERT_EQ(0, alone.status) << alone.err;
  const long long source = Reported(alone.out, "265", slotOut);
  ASSERT_GT(source, 0) << alone.out;
  const std::string sourceSet = "265=" + std::to_string(source);
  SCOPED_TRACE("source entry " + std::to_string(entry) + " (265 = " + std::to_string(source) + ")");

  struct Way {
    std::string name;
    bool refused = false;
    std::string printed;  // the job (or the sheet's DEVMODE) when taken
  };
  std::vector<Way> ways;
  const std::string slot = "select 1006 " + std::to_string(kSlotEntry);
  const std::string pick = "select 1016 " + std::to_string(entry);
  const std::vector<std::pair<std::string, std::vector<std::string>>> sheets = {
      {"the slot, then the source",
       {"click 3855", "select 1016 " + std::to_string(kBypassEntry), slot, pick, "click 1092"}},
      {"the source, then the slot", {"click 3855", pick, slot, "click 1092"}},
  };
  int n = 0;
  for (const auto& [name, steps] : sheets) {
    const std::string saved = File("sheet" + std::to_string(n++) + ".dm").string();
    const ToolRun run = RunSheet(steps, saved);
    ASSERT_EQ(0, run.status) << run.err;
    const bool refused = run.out.find("cannot be set to") != std::string::npos;
    EXPECT_EQ(refused, run.out.find("message boxes: none") == std::string::npos) << name << ": " << run.out;
    if (!refused) {
      EXPECT_EQ(Reported(run.out, "8"), form) << run.out;
      EXPECT_EQ(Reported(run.out, "265", slotOut), source) << run.out;
    }
    ways.push_back({"sheet, " + name, refused, saved});
  }
  const std::vector<std::pair<std::string, std::vector<std::string>>> lines = {
      {"--set, the slot first", {"--set", "8=262", "--set", sourceSet}},
      {"--set, the source first", {"--set", sourceSet, "--set", "8=262"}},
      {"--set, the slot's form first", {"--set", "8=" + std::to_string(form), "--set", sourceSet}},
      {"--set, the source before the form", {"--set", sourceSet, "--set", "8=" + std::to_string(form)}},
      {"--devmode of the slot, --set the source", {"--devmode", slotDm, "--set", sourceSet}},
  };
  for (const auto& [name, args] : lines) {
    const std::string job = File("line" + std::to_string(n++) + ".pxl").string();
    std::vector<std::string> all = {"--pages", "1"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(job);
    const ToolRun run = Print(all);
    EXPECT_TRUE(run.status == 0 || run.status == 2) << name << ": " << run.err;
    if (run.status == 2) {
      EXPECT_NE(run.err.find("Paper"), std::string::npos) << name << ": " << run.err;
      EXPECT_FALSE(fs::exists(job)) << name;
    }
    ways.push_back({name, run.status != 0, run.status == 0 ? job : std::string()});
  }
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    EXPECT_EQ(way.refused, ways.front().refused) << "judged otherwise than " << ways.front().name;
    if (way.refused) continue;
    const std::vector<double> size =
        way.printed.ends_with(".dm")
            ? CustomPageSize(PrintAndDecode({"--pages", "1", "--devmode", way.printed}, "taken.pxl"))
            : CustomPageSize(tarnpxl::DecodeJob(ReadBytes(way.printed)));
    EXPECT_EQ(size, kSlotSize);
  }
  if (entry == kBypassEntry) {
    EXPECT_FALSE(ways.front().refused);
  }
}

INSTANTIATE_TEST_SUITE_P(PrintTest, SlotBesideEachSource, ::testing::Range(0, 4));

// A user-defined size equal to the slot's size is that slot, as a paper
// found by its size is: made in the sheet's User-Defined Size dialog, the
// DEVMODE names the slot's form, opens again in the sheet unchanged and
// without a word, and prints at the size; given on the command line it
// prints at the size too (not refused as a paper without a form). Both from
// the bypass tray, which feeds the slot.
TEST_F(CustomSlotTest, AUserSizeEqualToTheSlotsSizeIsTheSlot) {
  const std::string slotOut = SetUpSlot(File("slot.dm").string());
  const long long form = Reported(slotOut, "8");
  ASSERT_GT(form, 0) << slotOut;
  const std::string user = File("user.dm").string();
  const ToolRun sheet = RunSheet({"click 3855", "select 1016 " + std::to_string(kBypassEntry), "select 1006 7",
                                  "type 3791 150", "type 3792 250", "click 1092", "click 1092"},
                                 user);
  ASSERT_EQ(0, sheet.status) << sheet.err;
  EXPECT_NE(sheet.out.find("message boxes: none"), std::string::npos) << sheet.out;
  EXPECT_EQ(Reported(sheet.out, "8"), form) << sheet.out;
  const std::string again = ExpectReopensUnchanged(user, sheet.out, "user-again.dm");
  for (const std::string& dm : {user, again})
    EXPECT_EQ(CustomPageSize(PrintAndDecode({"--pages", "1", "--devmode", dm}, "user.pxl")), kSlotSize) << dm;
  const std::string width = std::to_string(tarncore::fid::kUserPaperWidth) + "=1500",
                    length = std::to_string(tarncore::fid::kUserPaperLength) + "=2500";
  EXPECT_EQ(CustomPageSize(PrintAndDecode(
                {"--pages", "1", "--set", "8=256", "--set", width, "--set", length, "--set", "265=4"}, "user-set.pxl")),
            kSlotSize);
}

// The user-defined paper given with its size as the custom-size settings
// (width, length) prints at that size, as with the size in the paper
// fields; the fields, given too, decide; another paper keeps its own size;
// a size beyond the model's range is refused.
TEST_F(PrintTest, AUserSizeGivenAsItsSettingsIsThePagesSize) {
  const std::string width = std::to_string(tarncore::fid::kUserPaperWidth) + "=",
                    length = std::to_string(tarncore::fid::kUserPaperLength) + "=";
  const struct {
    std::vector<std::string> sets;
    std::vector<double> size;  // empty: a named paper
  } cases[] = {
      {{"8=256", width + "2000", length + "2800"}, {200, 280}},
      {{"8=256", "10=2000", "9=2800"}, {200, 280}},
      {{"8=256", width + "1800", length + "2500", "10=2000", "9=2800"}, {200, 280}},
      {{"8=9", width + "2000", length + "2800"}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--pages", "1"};
    for (const std::string& set : c.sets) args.insert(args.end(), {"--set", set});
    SCOPED_TRACE(testing::PrintToString(c.sets));
    EXPECT_EQ(CustomPageSize(PrintAndDecode(args, "user.pxl")), c.size);
  }
  const ToolRun beyond = Print({"--set", "8=256", "--set", width + "200", "--set", length + "2800", File("beyond.pxl").string()});
  EXPECT_EQ(2, beyond.status) << beyond.err;
  EXPECT_FALSE(fs::exists(File("beyond.pxl")));
}

}  // namespace
}  // namespace tarnprinttest
