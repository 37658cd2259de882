// Finishing: staples and holes where the reader chose them, booklets and
// their layouts, folding.
#include "print_fixture.h"

namespace tarnprinttest {
namespace {

// Finishing chosen on the main page of the document sheet, on a printer
// with its finisher, reaches the job header: the staple and punch, and the
// output tray the finishing sends the sheets to. A job without them says
// no staple or punch and names the main tray.
TEST_F(PrintTest, FinishingChosenInTheSheetReachesTheJobHeader) {
  // The finisher fitted (the printer keeps that for later jobs).
  const tarnpxl::Job plain = PrintAndDecode({"--pages", "1", "--set", "0x1002=1"}, "plain.pxl");
  EXPECT_TRUE(HasPjl(plain, "@PJL SET OUTBIN=OUTTRAY1"));
  EXPECT_FALSE(HasPjl(plain, "@PJL SET STAPLE="));
  EXPECT_FALSE(HasPjl(plain, "@PJL SET PUNCH="));
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> pjl;
  };
  const Case cases[] = {
      {"staple top left", {"select 1018 1"}, {"@PJL SET STAPLE=TOPLEFT", "@PJL SET OUTBIN=OUTTRAY2"}},
      {"two staples on the left", {"select 1018 8"}, {"@PJL SET STAPLE=LEFTDUAL", "@PJL SET OUTBIN=OUTTRAY2"}},
      {"holes on the left", {"select 1019 1"}, {"@PJL SET PUNCH=TWO", "@PJL SET PUNCHPOSITION=LEFT"}},
      {"holes at the bottom, both sides", {"select 1012 1", "select 1019 4"},
       {"@PJL SET PUNCH=TWO", "@PJL SET PUNCHPOSITION=BOTTOM", "@PJL SET DUPLEX=ON"}},
      {"stapled and punched", {"select 1018 1", "select 1019 1"},
       {"@PJL SET STAPLE=TOPLEFT", "@PJL SET PUNCH=TWO", "@PJL SET OUTBIN=OUTTRAY2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string saved = File(std::string(c.name) + ".dm").string();
    const ToolRun sheet = RunSheet(c.steps, saved);
    ASSERT_EQ(0, sheet.status) << sheet.err;
    EXPECT_NE(sheet.out.find("message boxes: none"), std::string::npos) << sheet.out;
    const tarnpxl::Job job = PrintAndDecode({"--pages", "1", "--devmode", saved}, std::string(c.name) + ".pxl");
    for (const std::string& line : c.pjl)
      EXPECT_TRUE(std::any_of(job.pjlHeader.begin(), job.pjlHeader.end(),
                              [&](const tarnpxl::PjlLine& l) { return l.text == line; }))
          << line;
  }
}

// The values the printer's model offers for a setting, as tarn-print's
// refusal of one it does not offer lists them.
std::vector<int> OfferedValues(const ToolRun& refused, int id) {
  std::vector<int> values;
  const std::string head = "setting " + std::to_string(id) + " cannot be ";
  const std::size_t at = refused.err.find(head);
  const std::size_t from = refused.err.find("offers ", at);
  if (at == std::string::npos || from == std::string::npos) return values;
  std::istringstream list(refused.err.substr(from + 7, refused.err.find('\n', from) - from - 7));
  for (std::string word; list >> word;) {
    if (word == "or") continue;
    if (!word.empty() && word.back() == ',') word.pop_back();
    values.push_back(std::stoi(word));
  }
  return values;
}

// The printer's words for the staple and punch places in clockwise order:
// the staple choice v is the (v-1)th corner or edge, as the job
// information numbers them; the punch choices 1 to 4 name the left, top,
// right and bottom edges.
const std::vector<std::string> kStapleWords = {"TOPLEFT",     "TOPDUAL",    "TOPRIGHT",   "RIGHTDUAL",
                                               "BOTTOMRIGHT", "BOTTOMDUAL", "BOTTOMLEFT", "LEFTDUAL"};

const std::vector<std::string> kPunchEdgeWords = {"TOP", "RIGHT", "BOTTOM", "LEFT"};

struct FinishingKind {
  int id;
  const char* control;  // the main page's list
  const char* name;     // as the sheet's report names the setting
  const char* command;  // the header line that places it
  const std::vector<std::string>* ring;
  int firstOnRing;  // where choice 1 stands on the ring
};

const FinishingKind kFinishingKinds[] = {{320, "1018", "Staple", "@PJL SET STAPLE=", &kStapleWords, 0},
                                         {341, "1019", "Punch", "@PJL SET PUNCHPOSITION=", &kPunchEdgeWords, 3}};

// The word of the sheet's place where choice `value` of a page turned by
// `quarterTurns` lands: a page the job turns by 90 degrees shows its
// corners a quarter turn counterclockwise on the sheet, as a PCL XL
// interpreter draws it (its top left corner at the sheet's bottom left), a
// corner two steps back on the corner ring, an edge one on the edge ring.
std::string WhereOnSheet(const FinishingKind& kind, int value, int quarterTurns) {
  const int ring = static_cast<int>(kind.ring->size());
  const int at = ((kind.firstOnRing + value - 1 - quarterTurns * ring / 4) % ring + ring) % ring;
  return (*kind.ring)[static_cast<std::size_t>(at)];
}

// Every staple and punch choice the model offers, on a portrait and on a
// landscape page: the job header names the corner (or edge) of the sheet,
// read as the portrait page the printer makes, where the reader's chosen
// corner (or edge) of the page lands.
TEST_F(PrintTest, TheStapleAndHolesGoWhereTheReaderChoseThemOnTheTurnedPage) {
  ASSERT_EQ(0, Print({"--pages", "1", "--set", "0x1002=1", File("fitted.pxl").string()}).status);
  int rows = 0;
  for (const FinishingKind& kind : kFinishingKinds) {
    const std::string setting = std::to_string(kind.id);
    const std::vector<int> offered =
        OfferedValues(Print({"--pages", "1", "--set", setting + "=99", File("refused.pxl").string()}), kind.id);
    ASSERT_GE(offered.size(), 2u) << setting;
    for (const int value : offered) {
      if (value == 0) continue;
      ASSERT_LE(value, static_cast<int>(kind.ring->size())) << setting << " offers a choice with no place on the page";
      for (const int orientation : {1, 2}) {
        const std::string name = setting + "=" + std::to_string(value) + ", orientation " + std::to_string(orientation);
        SCOPED_TRACE(name);
        ++rows;
        const tarnpxl::Job job = PrintAndDecode(
            {"--pages", "1", "--set", "7=" + std::to_string(orientation), "--set", setting + "=" + std::to_string(value)},
            name + ".pxl");
        const std::int64_t angle = PageAngle(job);
        EXPECT_EQ(angle, orientation == 2 ? 90 : 0);
        EXPECT_EQ(PjlLinesFrom(job.pjlHeader, kind.command),
                  std::vector<std::string>{kind.command + WhereOnSheet(kind, value, static_cast<int>(angle / 90))});
      }
    }
  }
  EXPECT_GE(rows, 2 * (8 + 4));
}

// The same in the sheet, in either order: a choice made on the landscape
// page goes where the reader sees it; a choice made on the portrait page
// and then turned stays where it was on the sheet, and the sheet names it
// as the landscape page's reader sees it. Either way the job header puts
// the staple (or holes) at the corner (or edge) the sheet shows.
TEST_F(PrintTest, TheSheetShowsWhereTheStapleAndHolesGoInEitherOrder) {
  ASSERT_EQ(0, Print({"--pages", "1", "--set", "0x1002=1", File("fitted.pxl").string()}).status);
  const std::vector<std::string> landscape = {"tab 2", "select 1355 1", "tab 1"};
  // Each kind's choices (Off left out); one sheet takes a staple and a
  // punch choice together, the shorter list starting over.
  std::vector<std::vector<int>> choices;
  for (const FinishingKind& kind : kFinishingKinds) {
    const std::string setting = std::to_string(kind.id);
    std::vector<int> offered =
        OfferedValues(Print({"--pages", "1", "--set", setting + "=99", File("refused.pxl").string()}), kind.id);
    offered.erase(std::remove(offered.begin(), offered.end(), 0), offered.end());
    ASSERT_FALSE(offered.empty()) << setting;
    choices.push_back(offered);
  }
  const std::size_t rows = std::max(choices[0].size(), choices[1].size());
  for (std::size_t row = 0; row < rows; ++row) {
    for (const bool turnedFirst : {true, false}) {
      std::vector<std::string> steps;
      std::string name;
      for (std::size_t k = 0; k < choices.size(); ++k) {
        const int value = choices[k][row % choices[k].size()];
        steps.push_back(std::string("select ") + kFinishingKinds[k].control + " " + std::to_string(value));
        name += std::to_string(kFinishingKinds[k].id) + "=" + std::to_string(value) + " ";
      }
      name += turnedFirst ? "turned first" : "turned after";
      SCOPED_TRACE(name);
      steps.insert(turnedFirst ? steps.begin() : steps.end(), landscape.begin(), landscape.end());
      const std::string saved = File(name + ".dm").string();
      const ToolRun sheet = RunSheet(steps, saved);
      ASSERT_EQ(0, sheet.status) << sheet.err;
      EXPECT_NE(sheet.out.find("message boxes: none"), std::string::npos) << sheet.out;
      const tarnpxl::Job job = PrintAndDecode({"--pages", "1", "--devmode", saved}, name + ".pxl");
      ASSERT_EQ(PageAngle(job), 90);
      const std::string returned = ReturnedSettings(sheet.out);
      for (std::size_t k = 0; k < choices.size(); ++k) {
        const FinishingKind& kind = kFinishingKinds[k];
        const int value = choices[k][row % choices[k].size()];
        // The choice the sheet shows once the page is landscape.
        const std::string line = "  " + std::to_string(kind.id) + " " + kind.name + ": ";
        const std::size_t at = returned.find(line);
        ASSERT_NE(at, std::string::npos) << returned;
        const int shown = std::atoi(returned.c_str() + at + line.size());
        if (turnedFirst)
          EXPECT_EQ(shown, value) << kind.name;
        else
          EXPECT_EQ(WhereOnSheet(kind, shown, 1), WhereOnSheet(kind, value, 0)) << kind.name << " moved on the sheet";
        EXPECT_EQ(PjlLinesFrom(job.pjlHeader, kind.command),
                  std::vector<std::string>{kind.command + WhereOnSheet(kind, shown, 1)});
      }
    }
  }
}

// A DEVMODE the sheet handed back with finishing chosen, given to the sheet
// again (as an application does when the user opens the preferences once
// more) and confirmed: no message, the same settings, the same job.
TEST_F(PrintTest, AFinishingDevmodeGivenBackToTheSheetIsKept) {
  ASSERT_EQ(0, Print({"--pages", "1", "--set", "0x1002=1", File("fitted.pxl").string()}).status);
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> pjl;
  };
  const Case cases[] = {
      {"staple top left", {"select 1018 1"}, {"@PJL SET STAPLE=TOPLEFT"}},
      {"two staples on the left", {"select 1018 8"}, {"@PJL SET STAPLE=LEFTDUAL"}},
      {"holes on the left", {"select 1019 1"}, {"@PJL SET PUNCH=TWO", "@PJL SET PUNCHPOSITION=LEFT"}},
      {"holes at the bottom, both sides", {"select 1012 1", "select 1019 4"}, {"@PJL SET PUNCHPOSITION=BOTTOM"}},
      {"stapled and punched", {"select 1018 1", "select 1019 1"}, {"@PJL SET STAPLE=TOPLEFT", "@PJL SET PUNCH=TWO"}},
      // The landscape page's top left corner is the sheet's bottom left.
      {"landscape, stapled", {"tab 2", "select 1355 1", "tab 1", "select 1018 1"}, {"@PJL SET STAPLE=BOTTOMLEFT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = File(std::string(c.name) + ".dm").string();
    const std::string again = File(std::string(c.name) + " again.dm").string();
    const ToolRun chosen = RunSheet(c.steps, first);
    ASSERT_EQ(0, chosen.status) << chosen.err;
    const ToolRun reopened =
        RunTool(kUi, {"--document", "--devmode", first, "--apply", "--save-devmode", again}, env_, dir_ / "sheet");
    ASSERT_EQ(0, reopened.status) << reopened.err;
    EXPECT_NE(reopened.out.find("message boxes: none"), std::string::npos) << reopened.out;
    EXPECT_EQ(ReturnedSettings(chosen.out), ReturnedSettings(reopened.out));
    const tarnpxl::Job before = PrintAndDecode({"--pages", "1", "--devmode", first}, std::string(c.name) + ".pxl");
    const tarnpxl::Job after =
        PrintAndDecode({"--pages", "1", "--devmode", again}, std::string(c.name) + " again.pxl");
    for (const std::string& line : c.pjl) EXPECT_TRUE(HasPjl(after, line)) << line;
    EXPECT_TRUE(StableListing(before) == StableListing(after)) << "the jobs differ";
  }
}

// The preset "Booklet on the finisher tray" picked in the document sheet
// prints a booklet: four pages on the two sides of one sheet, turned on the
// short edge as the fold needs (the header and the job information agree),
// and the job information says it is a booklet. Without the finisher it
// leaves on the main tray; with the finisher fitted, on the finisher's.
// The booklet preset leaves on the finisher tray: a printer without the
// finisher does not offer it (the favourites list ends before it), offers
// it once the finisher is installed, and prints it as a booklet on the
// finisher tray; removed again, the finisher takes the preset with it.
TEST_F(PrintTest, TheBookletPresetIsOfferedWithTheFinisherAndPrintsABooklet) {
  const std::string pick = "select 1013 4";  // the fifth preset
  const auto sheet = [&](const std::string& name) {
    return RunTool(kUi, {"--document", "--do", pick, "--apply", "--save-devmode", File(name).string()}, env_,
                   dir_ / "sheet");
  };
  const auto notOffered = [&](const std::string& name) {
    const ToolRun run = sheet(name);
    EXPECT_NE(0, run.status);
    EXPECT_NE(run.err.find("step failed: " + pick), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(File(name)));
  };
  notOffered("plain.dm");
  // The printer keeps the finisher for later jobs, and the sheet sees it.
  PrintAndDecode({"--pages", "1", "--set", "0x1002=1"}, "fitted.pxl");
  const ToolRun picked = sheet("finisher.dm");
  ASSERT_EQ(0, picked.status) << picked.err;
  EXPECT_NE(picked.out.find("message boxes: none"), std::string::npos) << picked.out;
  const tarnpxl::Job job = PrintAndDecode({"--pages", "4", "--devmode", File("finisher.dm").string()}, "finisher.pxl");
  const auto trailer = [&](const std::string& text) {
    return std::any_of(job.pjlTrailer.begin(), job.pjlTrailer.end(),
                       [&](const tarnpxl::PjlLine& l) { return l.text.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(trailer("QVJOBINFO BOOKLETTYPE=TYPE[NONEDIVIDE]"));
  EXPECT_TRUE(trailer("QVJOBINFO LOGICALPAGES=4"));
  EXPECT_TRUE(trailer("QVJOBINFO PHYSICALPAGES=2")) << "two sides of one sheet";
  EXPECT_TRUE(trailer("QVJOBINFO DUPLEXTYPE=TUMBLE"));
  EXPECT_EQ(2u, All(job, "BeginPage").size());
  EXPECT_TRUE(HasPjl(job, "@PJL SET DUPLEX=ON"));
  EXPECT_EQ(PjlLinesFrom(job.pjlHeader, "@PJL SET BINDING="), std::vector<std::string>{"@PJL SET BINDING=SHORTEDGE"});
  EXPECT_EQ(PjlLinesFrom(job.pjlHeader, "@PJL SET OUTBIN="), std::vector<std::string>{"@PJL SET OUTBIN=OUTTRAY2"});
  PrintAndDecode({"--pages", "1", "--set", "0x1002=0"}, "removed.pxl");
  notOffered("removed.dm");
}

// Each choice of the booklet layout dialog (the main page's "Back...") and
// the page layout's finisher choices, made alone in the sheet on a printer
// with its finisher, printed as a 4-page job and decoded: the job holds
// what the choice names. A choice that can have nothing to do on this
// printer is not offered (the step that picks it fails).
// One case a choice, so that the program's shards share the sheet runs.
struct BookletLayoutCase {
  const char* name;
  std::vector<std::string> steps;
  bool booklet;                   // four pages on the two sides of one sheet
  std::vector<std::string> pjl;   // header lines the job holds
  std::vector<std::string> none;  // header lines it does not
};

const std::vector<std::string> kBookletLayoutDialog = {"click 1003"};  // the booklet layout dialog
const std::vector<std::string> kPageLayoutBooklet = {"tab 2", "click 1352", "click 1515"};  // its booklet

std::vector<std::string> StepsWith(std::vector<std::string> steps, std::initializer_list<std::string> more) {
  steps.insert(steps.end(), more);
  return steps;
}

const std::vector<BookletLayoutCase>& BookletLayoutCases() {
  const std::string fold = "@PJL SET FOLD=HALF", saddle = "@PJL SET STAPLE=SADDLE";
  const std::string finisherTray = "@PJL SET OUTBIN=OUTTRAY2", mainTray = "@PJL SET OUTBIN=OUTTRAY1";
  const std::string shortEdge = "@PJL SET BINDING=SHORTEDGE";
  const auto& layout = kBookletLayoutDialog;
  const auto& pageLayout = kPageLayoutBooklet;
  static const std::vector<BookletLayoutCase> cases = {
      {"untouched", layout, false, {mainTray}, {fold, saddle, shortEdge}},
      {"print as a booklet", StepsWith(layout, {"click 1531"}), true, {shortEdge, finisherTray}, {fold, saddle}},
      {"right to left", StepsWith(layout, {"click 1531", "click 1781"}), true, {shortEdge}, {fold}},
      {"fold in half", StepsWith(layout, {"select 1532 1"}), false, {fold, finisherTray}, {saddle}},
      {"fold and staple", StepsWith(layout, {"select 1532 2"}), false, {fold, saddle, finisherTray}, {}},
      {"page layout booklet", pageLayout, true, {shortEdge, finisherTray}, {fold, saddle}},
      {"fold and staple the booklet", StepsWith(pageLayout, {"click 1521"}), true, {fold, saddle, finisherTray}, {}},
      {"page layout fold", StepsWith(pageLayout, {"select 2986 1"}), true, {fold, finisherTray}, {saddle}},
  };
  return cases;
}

class BookletLayoutChoice : public PrintTest, public ::testing::WithParamInterface<std::size_t> {
 protected:
  // The document sheet with these steps and the dialog's OK, its DEVMODE
  // saved as `name`.dm.
  ToolRun Sheet(const std::string& name, std::vector<std::string> steps) {
    steps.push_back("click 1092");
    return RunSheet(steps, File(name + ".dm").string());
  }
  // The pages' turns on the sheet of the job printed from `name`.dm.
  std::vector<std::int64_t> Turns(const tarnpxl::Job& job) {
    std::vector<std::int64_t> angles;
    for (const tarnpxl::Operator* op : All(job, "SetPageRotation"))
      if (const tarnpxl::Attribute* a = op->Find("PageAngle")) angles.push_back(a->value.Int());
    return angles;
  }
  tarnpxl::Job PrintCase(const BookletLayoutCase& c) {
    const ToolRun run = Sheet(c.name, c.steps);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_NE(run.out.find("message boxes: none"), std::string::npos) << run.out;
    // The two dialogs show one booklet choice.
    EXPECT_EQ(c.booklet, run.out.find("343 Print as a booklet: 1") != std::string::npos) << run.out;
    return PrintAndDecode({"--pages", "4", "--devmode", File(std::string(c.name) + ".dm").string()},
                          std::string(c.name) + ".pxl");
  }
};

TEST_P(BookletLayoutChoice, ReachesTheJob) {
  const BookletLayoutCase& c = BookletLayoutCases()[GetParam()];
  SCOPED_TRACE(c.name);
  // The finisher fitted (the printer keeps that for later jobs).
  PrintAndDecode({"--pages", "1", "--set", "0x1002=1"}, "fitted.pxl");
  const tarnpxl::Job job = PrintCase(c);
  EXPECT_EQ(c.booklet ? 2u : 4u, All(job, "BeginPage").size());
  EXPECT_FALSE(PjlLinesFrom(job.pjlTrailer, std::string("@PJL COMMENT QVJOBINFO BOOKLETTYPE=TYPE[") +
                                                (c.booklet ? "NONEDIVIDE]" : "NOBOOKLET]"))
                   .empty());
  for (const std::string& line : c.pjl) EXPECT_EQ(PjlLinesFrom(job.pjlHeader, line), std::vector<std::string>{line});
  for (const std::string& line : c.none) EXPECT_TRUE(PjlLinesFrom(job.pjlHeader, line).empty()) << line;
  // A booklet read from the right starts on the other half, turned the
  // other way than one read from the left.
  if (std::string(c.name) == "right to left") {
    const std::vector<std::int64_t> leftToRight = Turns(PrintCase(BookletLayoutCases()[1]));
    EXPECT_FALSE(leftToRight.empty());
    EXPECT_NE(Turns(job), leftToRight);
  }
}

INSTANTIATE_TEST_SUITE_P(PrintTest, BookletLayoutChoice, ::testing::Range(std::size_t{0}, BookletLayoutCases().size()));

// Not offered on this printer: the cover pages, the sheet's size (a
// booklet prints on the paper page's output paper) and orientation (the
// fold decides it), and saddle stitching on its own (a folded and stapled
// booklet is stitched), and binding on the top edge (the booklet's pages
// go side by side on the sheet, bound on its left or right edge).
TEST_F(PrintTest, TheBookletLayoutsChoicesWithNothingToDoAreNotOffered) {
  PrintAndDecode({"--pages", "1", "--set", "0x1002=1"}, "fitted.pxl");
  const auto& layout = kBookletLayoutDialog;
  for (const auto& steps : {StepsWith(layout, {"click 1533"}), StepsWith(layout, {"click 1530"}),
                            StepsWith(layout, {"select 1009 1"}), StepsWith(kPageLayoutBooklet, {"select 2987 1"}),
                            StepsWith(layout, {"click 1531", "click 1782"})}) {
    SCOPED_TRACE(steps.back());
    std::vector<std::string> withOk = steps;
    withOk.push_back("click 1092");
    const ToolRun run = RunSheet(withOk, File("not-offered.dm").string());
    EXPECT_NE(0, run.status);
    EXPECT_NE(run.err.find("step failed: " + steps.back()), std::string::npos) << run.err;
  }
}

// A booklet prints on both sides turned on the short edge; leaving it gives
// back the two-sided choice made before it, whichever dialog lays the pages
// out as a booklet and leaves it: in one sheet, across two sheets and a
// saved DEVMODE, and through --set on a DEVMODE.
// One case for each entry of the main page's two-sided list (one-sided,
// long edge, short edge), so that the program's shards share the runs.
class LeavingABooklet : public PrintTest, public ::testing::WithParamInterface<int> {};

TEST_P(LeavingABooklet, GivesBackTheTwoSidedChoiceMadeBeforeIt) {
  const auto sides = [](const tarnpxl::Job& job) {
    std::vector<std::string> lines = PjlLinesFrom(job.pjlHeader, "@PJL SET DUPLEX=");
    for (const std::string& l : PjlLinesFrom(job.pjlHeader, "@PJL SET BINDING=")) lines.push_back(l);
    return lines;
  };
  const std::vector<std::string> shortEdge = {"@PJL SET DUPLEX=ON", "@PJL SET BINDING=SHORTEDGE"};
  struct Way {
    const char* name;
    std::string on, off;                  // --set
    std::vector<std::string> tick, clear;  // sheet steps
  };
  const Way ways[] = {
      {"booklet box", "343=1", "343=0", {"click 1003", "click 1531", "click 1092"},
       {"click 1003", "click 1531", "click 1092"}},
      {"page layout", "321=2", "321=0", {"tab 2", "click 1352", "click 1515", "click 1092"},
       {"tab 2", "click 1352", "click 1513", "click 1092"}},
  };
  {
    const int index = GetParam();
    const std::string chosen = "select 1012 " + std::to_string(index);
    const std::string value = std::to_string(index + 1);
    SCOPED_TRACE("two-sided setting " + value);
    const std::string before = File("before-" + value + ".dm").string();
    const std::vector<std::string> expected =
        sides(PrintAndDecode({"--pages", "1", "--set", "16=" + value, "--save-devmode", before}, "before.pxl"));
    ASSERT_FALSE(expected.empty());
    for (const Way& w : ways) {
      SCOPED_TRACE(w.name);
      // --set on a DEVMODE: laid out, then left.
      const std::string on = File("on.dm").string();
      EXPECT_EQ(sides(PrintAndDecode({"--pages", "1", "--devmode", before, "--set", w.on, "--save-devmode", on},
                                     "on.pxl")),
                shortEdge);
      EXPECT_EQ(sides(PrintAndDecode({"--pages", "1", "--devmode", on, "--set", w.off}, "off.pxl")), expected);
      // Given with the two-sided choice, in either order.
      EXPECT_EQ(sides(PrintAndDecode({"--pages", "1", "--set", "16=" + value, "--set", w.on}, "both.pxl")),
                shortEdge);
      // The sheet: ticked and cleared in one sheet, and in two.
      std::vector<std::string> steps = {chosen};
      steps.insert(steps.end(), w.tick.begin(), w.tick.end());
      const std::string ticked = File("ticked.dm").string();
      ASSERT_EQ(0, RunSheet(steps, ticked).status);
      EXPECT_EQ(sides(PrintAndDecode({"--pages", "1", "--devmode", ticked}, "ticked.pxl")), shortEdge);
      steps.insert(steps.end(), w.clear.begin(), w.clear.end());
      const std::string one = File("one.dm").string();
      ASSERT_EQ(0, RunSheet(steps, one).status);
      EXPECT_EQ(sides(PrintAndDecode({"--pages", "1", "--devmode", one}, "one.pxl")), expected);
      std::vector<std::string> again = {"--document", "--devmode", ticked};
      for (const std::string& step : w.clear) again.insert(again.end(), {"--do", step});
      const std::string two = File("two.dm").string();
      again.insert(again.end(), {"--apply", "--save-devmode", two});
      ASSERT_EQ(0, RunTool(kUi, again, env_, dir_ / "sheet").status);
      EXPECT_EQ(sides(PrintAndDecode({"--pages", "1", "--devmode", two}, "two.pxl")), expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PrintTest, LeavingABooklet, ::testing::Range(0, 3));

// In a booklet the main page offers the finishing edge, the edge the
// booklet is bound on: its right edge makes the job the booklet layout's
// "Right to left" makes, the left edge the one it starts with, and the top
// edge is not offered.
TEST_F(PrintTest, TheMainPagesFinishingEdgeBindsABooklet) {
  const std::vector<std::string> booklet = {"click 1003", "click 1531", "click 1092"};
  const auto sheet = [&](const std::string& name, std::vector<std::string> steps) {
    std::vector<std::string> args = {"--document"};
    for (const std::string& step : steps) args.insert(args.end(), {"--do", step});
    args.insert(args.end(), {"--apply", "--save-devmode", File(name + ".dm").string()});
    return RunTool(kUi, args, env_, dir_ / "sheet");
  };
  const auto angles = [&](const std::string& name, std::vector<std::string> steps) {
    const ToolRun run = sheet(name, std::move(steps));
    EXPECT_EQ(0, run.status) << run.err;
    const tarnpxl::Job job =
        PrintAndDecode({"--pages", "4", "--devmode", File(name + ".dm").string()}, name + ".pxl");
    EXPECT_EQ(2u, All(job, "BeginPage").size());
    std::vector<std::int64_t> out;
    for (const tarnpxl::Operator* op : All(job, "SetPageRotation"))
      if (const tarnpxl::Attribute* a = op->Find("PageAngle")) out.push_back(a->value.Int());
    return out;
  };
  const auto with = [&](const char* step) {
    std::vector<std::string> steps = booklet;
    steps.push_back(step);
    return steps;
  };
  const std::vector<std::int64_t> left = angles("left", with("click 1763"));
  const std::vector<std::int64_t> right = angles("right", with("click 1769"));
  EXPECT_FALSE(left.empty());
  EXPECT_NE(left, right);
  EXPECT_EQ(left, angles("booklet", booklet));
  EXPECT_EQ(right, angles("dialog-right", {"click 1003", "click 1531", "click 1781", "click 1092"}));
  const ToolRun top = sheet("top", with("click 1764"));
  EXPECT_NE(0, top.status);
  EXPECT_NE(top.err.find("step failed: click 1764"), std::string::npos) << top.err;
}

// Folding is the finisher's: without it the booklet layout offers none.
TEST_F(PrintTest, FoldingIsNotOfferedWithoutTheFinisher) {
  for (const char* entry : {"select 1532 1", "select 1532 2"}) {
    SCOPED_TRACE(entry);
    const ToolRun run = RunTool(kUi, {"--document", "--do", "click 1003", "--do", entry, "--do", "click 1092",
                                      "--apply"},
                                env_, dir_ / "sheet");
    EXPECT_NE(0, run.status);
    EXPECT_NE(run.err.find(std::string("step failed: ") + entry), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace tarnprinttest
