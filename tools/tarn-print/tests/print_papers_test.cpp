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
// and decoded. The slots are the device sheet's list's entries, so a slot
// added there joins the table by itself; the document sheet lists them in
// the same order after the first custom paper.
// The slots are shared out among four cases (every fourth slot each, a
// sheet run and a print a slot), so that the program's shards share them.
constexpr int kCustomSlotParts = 4;

class EveryCustomPaperSlot : public PrintTest, public ::testing::WithParamInterface<int> {};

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
  }
}

INSTANTIATE_TEST_SUITE_P(PrintTest, EveryCustomPaperSlot, ::testing::Range(0, kCustomSlotParts));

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
