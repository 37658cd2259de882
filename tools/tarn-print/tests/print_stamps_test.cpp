// Stamps (watermarks) and annotations as the sheets choose them and the job
// prints them.
#include "print_fixture.h"

namespace tarnprinttest {
namespace {

// The "Confidential" stamp chosen in the document sheet prints at the size
// its editor and preview show: 34 points of character height, 283 dots at
// the job's 600 dpi (the stamp stores its height negated, as a LOGFONT
// names a character height; a cell height would print it smaller).
TEST_F(PrintTest, AStampPrintsAtTheSizeItsSheetShows) {
  const ToolRun sheet = RunTool(
      kUi, {"--document", "--do", "tab 4", "--do", "select 1361 0", "--apply", "--save-devmode", File("stamp.dm").string()},
      env_, dir_ / "sheet");
  ASSERT_EQ(0, sheet.status) << sheet.err;
  ASSERT_NE(sheet.out.find("\"CONFIDENTIAL\""), std::string::npos) << sheet.out;
  const tarnpxl::Job job = PrintAndDecode({"--pages", "1", "--devmode", File("stamp.dm").string()}, "stamp.pxl");
  // The stamp is the page's last text: its twelve letters in the last font set.
  double size = 0;
  std::size_t letters = 0;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "SetFont") {
      if (const tarnpxl::Attribute* a = op.Find("CharSize")) size = a->value.items.at(0);
    } else if (op.name == "Text") {
      if (const tarnpxl::Attribute* a = op.Find("TextData")) letters = a->value.items.size();
    }
  }
  EXPECT_EQ(letters, 12u);
  EXPECT_NEAR(size, 34 * 600 / 72.0, 0.5);
}

// The operators of a job as written, each with its attributes and data,
// leaving out comments (they carry the time of the run).
std::vector<std::string> OperatorTexts(const tarnpxl::Job& job) {
  std::vector<std::string> texts;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "Comment") continue;
    std::string text = op.name;
    for (const tarnpxl::Attribute& a : op.attributes) {
      text += " " + a.name + "=";
      for (const double item : a.value.items) text += std::to_string(item) + ",";
    }
    text += " data=" + std::string(op.data.begin(), op.data.end());
    texts.push_back(text);
  }
  return texts;
}

// Every stamp the printer has (as tarn-probe lists them, in the order of the
// sheet's stamp list) named on the command line prints as it does when it
// is chosen in the document sheet: its text, colour, frame, place and font
// come with its name. A name the printer has no stamp of is refused as a
// wrong command line naming the stamps it has; with its text given it is a
// new stamp, started from the default one (one copy in the middle of the
// page, not the settings' bare defaults, which tile the page).
TEST_F(PrintTest, AStampNamedOnTheCommandLinePrintsAsTheSheetChoosesIt) {
  // The printer is installed by its first job.
  const std::size_t plainTexts = All(PrintAndDecode({}, "plain.pxl"), "Text").size();
  const ToolRun listed = RunTool(TARN_PROBE_PROGRAM, {"stamps", "Office TQ820"}, env_, dir_ / "probe");
  ASSERT_EQ(0, listed.status) << listed.err;
  std::vector<std::string> names;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);)
    if (line.find(" stamps") == std::string::npos) names.push_back(line);
  ASSERT_FALSE(names.empty());
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const ToolRun sheet = RunTool(kUi, {"--document", "--do", "tab 4", "--do", "select 1361 " + std::to_string(i),
                                        "--apply", "--save-devmode", File("chosen.dm").string()},
                                  env_, dir_ / "sheet");
    ASSERT_EQ(0, sheet.status) << sheet.err;
    const tarnpxl::Job chosen = PrintAndDecode({"--devmode", File("chosen.dm").string()}, "chosen.pxl");
    const tarnpxl::Job named = PrintAndDecode({"--set-text", "297=" + names[i]}, "named.pxl");
    // One copy: its text once, or twice for a see-through stamp (its mesh,
    // then its colour).
    EXPECT_GT(All(named, "Text").size(), plainTexts);
    EXPECT_LE(All(named, "Text").size(), plainTexts + 2);
    EXPECT_EQ(OperatorTexts(named), OperatorTexts(chosen));
  }

  const ToolRun unknown = Print({"--set-text", "297=No such stamp", File("unknown.pxl").string()});
  EXPECT_EQ(2, unknown.status);
  std::string known;
  for (std::size_t i = 0; i < names.size(); ++i)
    known += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + ("\"" + names[i] + "\"");
  EXPECT_EQ(unknown.err, "tarn-print: setting 297 cannot be \"No such stamp\": the printer has no such stamp; its "
                         "stamps are " + known + " (a new stamp needs its text too: --set-text 299=TEXT)\n");
  EXPECT_FALSE(fs::exists(File("unknown.pxl")));

  const tarnpxl::Job fresh = PrintAndDecode({"--set-text", "297=Draft copy", "--set-text", "299=DRAFT COPY"}, "new.pxl");
  const std::vector<const tarnpxl::Operator*> texts = All(fresh, "Text");
  ASSERT_GT(texts.size(), plainTexts);
  ASSERT_LE(texts.size(), plainTexts + 2) << "one copy, not tiles";
  const tarnpxl::Attribute* letters = texts.back()->Find("TextData");
  ASSERT_NE(letters, nullptr);
  EXPECT_EQ(letters->value.items.size(), std::string("DRAFT COPY").size());
}

// A stamp named on the first run in a fresh data folder, before any other
// tool has read the printer's stamps: the store is made then, an unknown
// name is refused as such, and a new stamp with its text prints once.
TEST_F(PrintTest, AStampNamedOnTheFirstRunOfAFreshDataFolderIsJudgedByTheStore) {
  const ToolRun unknown = Print({"--pages", "1", "--set-text", "297=No such stamp", File("unknown.pxl").string()});
  EXPECT_EQ(2, unknown.status) << unknown.err;
  EXPECT_NE(unknown.err.find("the printer has no such stamp; its stamps are "), std::string::npos) << unknown.err;
  ASSERT_TRUE(fs::remove_all(dir_ / "root") > 0);
  const tarnpxl::Job fresh = PrintAndDecode({"--set-text", "297=Draft copy", "--set-text", "299=DRAFT COPY"}, "new.pxl");
  const std::vector<const tarnpxl::Operator*> texts = All(fresh, "Text");
  ASSERT_FALSE(texts.empty());
  const tarnpxl::Attribute* letters = texts.back()->Find("TextData");
  ASSERT_NE(letters, nullptr);
  EXPECT_EQ(letters->value.items.size(), std::string("DRAFT COPY").size());
}

// The "Confidential" stamp in light colours prints its word and its circle
// in one colour, the stamp's own orange-red (255, 51, 0): every coloured
// pattern the two see-through passes draw has it, and there are patterns
// for both the word and the circle.
TEST_F(PrintTest, ALightStampsFrameAndWordPrintInOneColour) {
  const ToolRun sheet = RunTool(
      kUi, {"--document", "--do", "tab 4", "--do", "select 1361 0", "--apply", "--save-devmode", File("stamp.dm").string()},
      env_, dir_ / "sheet");
  ASSERT_EQ(0, sheet.status) << sheet.err;
  const tarnpxl::Job job = PrintAndDecode({"--pages", "1", "--devmode", File("stamp.dm").string()}, "stamp.pxl");
  std::vector<std::vector<double>> colours;
  std::size_t penPatterns = 0, brushPatterns = 0;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "SetColorSpace") {
      const tarnpxl::Attribute* palette = op.Find("PaletteData");
      // The second pass: the colour where the mesh is set, black elsewhere.
      if (palette != nullptr && palette->value.items.size() == 6 && palette->value.items[3] == 0 &&
          palette->value.items[4] == 0 && palette->value.items[5] == 0)
        colours.emplace_back(palette->value.items.begin(), palette->value.items.begin() + 3);
    } else if (op.name == "SetPenSource" && op.Find("PatternSelectID") != nullptr) {
      ++penPatterns;
    } else if (op.name == "SetBrushSource" && op.Find("PatternSelectID") != nullptr) {
      ++brushPatterns;
    }
  }
  EXPECT_GT(penPatterns, 0u);
  EXPECT_GT(brushPatterns, 0u);
  ASSERT_FALSE(colours.empty());
  for (const auto& c : colours) EXPECT_EQ(c, (std::vector<double>{255, 51, 0}));
}

}  // namespace
}  // namespace tarnprinttest
