// The model's rules between settings, judged in the sheets, on the command
// line and in a given DEVMODE in either order; job types with their user
// IDs, owner names and PINs.
#include "print_fixture.h"

namespace tarnprinttest {
namespace {

// Job accounting on, each owner source that sends a typed name, in each
// account mode: the name typed in the device sheet is stored (the next
// sheet shows it), and every job sends it as the owner. The field stands
// with its label for each of these sources.
TEST_F(PrintTest, TheTypedOwnerNameOfEverySourceIsKeptAndSent) {
  // Job accounting switched on in the printer's settings.
  PrintAndDecode({"--pages", "1", "--set", "5203=1"}, "install.pxl");
  const struct {
    const char* mode;    // the account mode's entry
    const char* source;  // the owner source's entry
    const char* stored;  // the report's line of the owner source
    const char* name;    // the report's line of the typed name
  } cases[] = {
      {"0", "1", "5127 Owner name from: 4", "5121 Owner name: \"Carol4\""},
      {"0", "2", "5127 Owner name from: 6", "5121 Owner name: \"Carol6\""},
      {"0", "3", "5127 Owner name from: 7", "5121 Owner name: \"Carol7\""},
      {"1", "1", "5178 Owner name from: 4", "5150 Owner name: \"Dave4\""},
      {"1", "3", "5178 Owner name from: 7", "5150 Owner name: \"Dave7\""},
  };
  for (const auto& c : cases) {
    const std::string typed = std::string(c.name).substr(std::string(c.name).find('"') + 1,
                                                         std::string(c.name).size() - std::string(c.name).find('"') - 2);
    SCOPED_TRACE(std::string(c.stored) + ", " + typed);
    const ToolRun sheet = RunTool(kUi,
                                  {"--device", "--do", "tab 1", "--do", std::string("select 3474 ") + c.mode, "--do",
                                   std::string("select 1061 ") + c.source, "--do", "type 1343 " + typed, "--apply"},
                                  env_, File("sheet"));
    ASSERT_EQ(0, sheet.status) << sheet.err;
    EXPECT_NE(sheet.out.find(c.stored), std::string::npos) << sheet.out;
    EXPECT_NE(sheet.out.find(c.name), std::string::npos) << sheet.out;
    // Reopened untouched, the sheet stores the same name again.
    const ToolRun again = RunTool(kUi, {"--device", "--apply"}, env_, File("again"));
    ASSERT_EQ(0, again.status) << again.err;
    EXPECT_NE(again.out.find(c.name), std::string::npos) << again.out;
    const tarnpxl::Job job = PrintAndDecode({"--pages", "1"}, "owner.pxl");
    EXPECT_TRUE(HasPjl(job, ":" + typed + "\"")) << "the job owner is not " << typed;
  }
}

// A job type released with a user ID (Secure, Sample print), chosen in the list
// past its details dialog, is refused when the page is left and at OK,
// naming what is missing; nothing is stored, so no job that the printer
// cannot release is made. With the ID given in the details it is taken.
TEST_F(PrintTest, AJobTypeNeedingAUserIdIsRefusedAtOkWithoutOne) {
  PrintAndDecode({"--pages", "1"}, "install.pxl");
  const struct {
    const char* entry;  // of the job type list
    const char* says;   // the refusal's words
    std::vector<std::string> details;
  } cases[] = {
      {"1", "Secure print needs a user ID", {"click 3833", "type 1549 Bob", "type 1550 4321", "click 1092"}},
      {"2", "Sample print needs a user ID", {"click 3833", "type 1549 Bob", "click 1092"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const std::string pick = std::string("select 1699 ") + c.entry;
    const ToolRun ok = RunSheet({pick}, File("refused.dm").string());
    EXPECT_EQ(1, ok.status);
    EXPECT_NE(ok.err.find(std::string("the sheet refused OK and stored nothing: ") + c.says), std::string::npos)
        << ok.err;
    EXPECT_FALSE(fs::exists(File("refused.dm")));
    // Another tab: the page keeps the front.
    const ToolRun left = RunSheet({pick, "tab 2"}, File("refused.dm").string());
    EXPECT_EQ(1, left.status);
    EXPECT_NE(left.err.find("step failed: tab 2"), std::string::npos) << left.err;
    EXPECT_NE(left.out.find(c.says), std::string::npos) << left.out;
    EXPECT_FALSE(fs::exists(File("refused.dm")));
  }
  // Given in the details, the ID goes with the job (and stays the user's for
  // later sheets, so this comes after every refusal).
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const std::string pick = std::string("select 1699 ") + c.entry;
    std::vector<std::string> steps = {pick};
    steps.insert(steps.end(), c.details.begin(), c.details.end());
    const ToolRun given = RunSheet(steps, File("given.dm").string());
    ASSERT_EQ(0, given.status) << given.err;
    const tarnpxl::Job job = PrintAndDecode({"--pages", "1", "--devmode", File("given.dm").string()}, "given.pxl");
    EXPECT_TRUE(HasPjl(job, "@USID=Bob")) << "the user ID is not sent";
  }
}

// A password cut to the field's length is told by its length: the typed
// text stands on no output of tarn-ui, neither whole nor as much as the
// field kept.
TEST_F(PrintTest, APasswordTheFieldCutsIsNotEchoed) {
  PrintAndDecode({"--pages", "1"}, "install.pxl");
  const ToolRun run = RunTool(kUi,
                              {"--document", "--do", "select 1699 3", "--do", "click 3833", "--do", "type 1557 7",
                               "--do", "type 1558 906142", "--do", "key escape", "--apply"},
                              env_, File("sheet"));
  EXPECT_EQ(1, run.status);
  EXPECT_NE(run.err.find("field 1558 took 4 of the 6 characters typed"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("step failed: type 1558 (6 characters, not shown)"), std::string::npos) << run.err;
  for (const std::string& output : {run.out, run.err}) {
    EXPECT_EQ(output.find("9061"), std::string::npos) << output;
  }
}

// Two settings the model's rules do not allow together (a booklet with two
// pages a side) are refused at --set with the rule's own words; a DEVMODE
// handed in that holds them anyway is brought in line before the job, so
// the booklet prints (five pages on two sheets: four sides).
TEST_F(PrintTest, TheModelsRulesHoldForSetAndForAGivenDevmode) {
  const ToolRun run = Print({"--pages", "5", "--set", "321=2", "--set", "295=2", File("both.pxl").string()});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(run.err.find("setting 295 cannot be 2 with the other settings: Posters and booklets place one page on "
                         "each side of a sheet."),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(File("both.pxl")));
  // The rules see a change of the printer's settings block given beside:
  // folding without the finisher (0x1002) is refused as well.
  const ToolRun fold = Print({"--set", "0x1002=0", "--set", "342=1", File("fold.pxl").string()});
  EXPECT_EQ(2, fold.status);
  EXPECT_NE(fold.err.find("setting 342 cannot be 1 with the other settings: Folding needs the finisher."),
            std::string::npos)
      << fold.err;

  // Each setting alone is allowed; a DEVMODE with both is made from the
  // bytes each of them changes in the defaults.
  ASSERT_EQ(0, Print({"--save-devmode", File("plain.dm").string(), File("plain.pxl").string()}).status);
  ASSERT_EQ(0, Print({"--set", "321=2", "--save-devmode", File("booklet.dm").string(), File("b.pxl").string()}).status);
  ASSERT_EQ(0, Print({"--set", "295=2", "--save-devmode", File("two.dm").string(), File("t.pxl").string()}).status);
  std::vector<std::uint8_t> both = ReadBytes(File("plain.dm"));
  const std::vector<std::uint8_t> booklet = ReadBytes(File("booklet.dm")), two = ReadBytes(File("two.dm"));
  ASSERT_EQ(both.size(), booklet.size());
  ASSERT_EQ(both.size(), two.size());
  for (std::size_t i = 0; i < both.size(); ++i) {
    if (booklet[i] != both[i]) both[i] = booklet[i];
    else if (two[i] != both[i]) both[i] = two[i];
  }
  {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(File("both.dm").c_str(), "wb"), std::fclose);
    ASSERT_EQ(both.size(), std::fwrite(both.data(), 1, both.size(), f.get()));
  }
  const tarnpxl::Job job = PrintAndDecode({"--pages", "5", "--devmode", File("both.dm").string()}, "given.pxl");
  EXPECT_EQ(4u, All(job, "BeginPage").size());
}

// A rule of the model that only refuses (it sets nothing): a Mailbox job
// (334 = 3) needs the printer's hard disk (0x1003). Asked for with --set
// without the disk, it is refused with the rule's text before anything
// prints; a DEVMODE saved while the disk was there prints at once once the
// disk is gone (the disk's rules clear the job type, as the finisher's
// clear its choices), and prints a mailbox job again with the disk back.
TEST_F(PrintTest, ARuleThatOnlyRefusesHoldsForSetAndAtStartDoc) {
  const std::string rule = "Mailbox jobs are kept on the printer's hard disk.";
  const ToolRun set = Print({"--set", "0x1003=0", "--set", "334=3", File("mailbox.pxl").string()});
  EXPECT_EQ(2, set.status);
  EXPECT_EQ("tarn-print: setting 334 cannot be 3 with the other settings: " + rule + "\n", set.err);
  EXPECT_FALSE(fs::exists(File("mailbox.pxl")));

  const tarnpxl::Job kept =
      PrintAndDecode({"--set", "334=3", "--save-devmode", File("mailbox.dm").string()}, "with-disk.pxl");
  EXPECT_TRUE(std::any_of(kept.pjlTrailer.begin(), kept.pjlTrailer.end(), [](const tarnpxl::PjlLine& l) {
    return l.text.find("STOREDJOBTYPE=PERSONALBOX") != std::string::npos;
  }));
  ASSERT_EQ(0, Print({"--set", "0x1003=0", "--save-devmode", File("no-disk.dm").string(), File("no-disk.pxl").string()})
                   .status);
  const tarnpxl::Job given = PrintAndDecode({"--devmode", File("mailbox.dm").string()}, "given.pxl");
  EXPECT_TRUE(std::none_of(given.pjlTrailer.begin(), given.pjlTrailer.end(), [](const tarnpxl::PjlLine& l) {
    return l.text.find("STOREDJOBTYPE=PERSONALBOX") != std::string::npos;
  }));
  // The same --set is refused on a DEVMODE given.
  const ToolRun both =
      Print({"--devmode", File("no-disk.dm").string(), "--set", "334=3", File("both.pxl").string()});
  EXPECT_EQ(2, both.status);
  EXPECT_NE(both.err.find(rule), std::string::npos) << both.err;
  ASSERT_EQ(0, Print({"--set", "0x1003=1", File("disk.pxl").string()}).status);
  const tarnpxl::Job back = PrintAndDecode({"--devmode", File("mailbox.dm").string()}, "disk-back.pxl");
  EXPECT_TRUE(std::any_of(back.pjlTrailer.begin(), back.pjlTrailer.end(), [](const tarnpxl::PjlLine& l) {
    return l.text.find("STOREDJOBTYPE=PERSONALBOX") != std::string::npos;
  }));
}

// A job the printer keeps for its user (Secure 334 = 1, Sample print 334 =
// 2) needs the user's name for the job (5129): without it, or with blanks
// only (which the sheet's edit refuses too), it is refused up front as a
// wrong command line, saying what is missing and how to give it, as every
// other pair is; with it, it prints. The name emptied on a DEVMODE that
// holds such a job type is refused the same way.
TEST_F(PrintTest, AJobTypeWithoutItsUserNameSaysWhatIsMissing) {
  for (const char* jobType : {"1", "2"}) {
    for (const char* blank : {"", " ", "   ", "\xe3\x80\x80"}) {
      SCOPED_TRACE(std::string("job type ") + jobType + ", name \"" + blank + "\"");
      std::vector<std::string> args = {"--set", std::string("334=") + jobType};
      if (*blank) args.insert(args.end(), {"--set-text", std::string("5129=") + blank});
      args.push_back(File("secure.pxl").string());
      const ToolRun run = Print(args);
      EXPECT_EQ(2, run.status);
      EXPECT_NE(run.err.find(std::string("setting 334 cannot be ") + jobType + " without a user ID"),
                std::string::npos)
          << run.err;
      EXPECT_NE(run.err.find("--set-text 5129=ID"), std::string::npos) << run.err;
      EXPECT_FALSE(fs::exists(File("secure.pxl")));
    }
  }
  const tarnpxl::Job named = PrintAndDecode(
      {"--set", "334=1", "--set-text", "5129=ana", "--save-devmode", File("named.dm").string()}, "named.pxl");
  EXPECT_EQ(1u, All(named, "BeginPage").size());
  const ToolRun emptied =
      Print({"--devmode", File("named.dm").string(), "--set-text", "5129=", File("e.pxl").string()});
  EXPECT_EQ(2, emptied.status);
  EXPECT_NE(emptied.err.find("setting 5129 cannot be empty"), std::string::npos) << emptied.err;
  EXPECT_FALSE(fs::exists(File("e.pxl")));
}

// A rule on two choices judges the pair whichever the user makes first, in
// the sheet: the second choice is refused saying why, or asked about with
// the change that ends the conflict (answered OK); either way the job gets
// the same settings. Turning the page keeps the staple and holes where they
// are on the sheet and names them as the turned page's reader sees them.
TEST_F(PrintTest, ARuleJudgesAPairWhicheverIsChosenFirst) {
  const std::vector<std::string> a5 = {"click 3855", "select 1006 5", "click 1092"};
  const std::vector<std::string> dl = {"click 3855", "select 1006 6", "click 1092"};
  const std::vector<std::string> landscape = {"tab 2", "select 1355 1", "tab 1"};
  const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* name;
    bool finisher;
    std::vector<std::string> steps;
    std::string message;  // what the sheet says ("" for nothing)
    std::vector<std::string> report, notReported, pjl, notSent;
  };
  const std::string a5Staple = "Staple cannot be changed while these settings are in effect:\nPaper size: A5";
  const std::string a5Punch = "Punch cannot be changed while these settings are in effect:\nPaper size: A5";
  const std::string toA5 = "Setting Paper size to A5 conflicts with these settings:";
  const Case cases[] = {
      {"no finisher, then punch", false, {"select 1019 1"},
       "Punch cannot be changed while these settings are in effect:\nFinisher: None", {}, {"341 Punch"}, {},
       {"@PJL SET PUNCH="}},
      {"A5, then staple", true, join(a5, {"select 1018 1"}), a5Staple, {"8 Paper size: 11"}, {"320 Staple"}, {},
       {"@PJL SET STAPLE="}},
      {"staple, then A5", true, join({"select 1018 1"}, a5), toA5, {"8 Paper size: 11"}, {"320 Staple"}, {},
       {"@PJL SET STAPLE="}},
      {"A5, then punch", true, join(a5, {"select 1019 1"}), a5Punch, {"8 Paper size: 11"}, {"341 Punch"}, {},
       {"@PJL SET PUNCH="}},
      {"punch, then A5", true, join({"select 1019 1"}, a5), toA5, {"8 Paper size: 11"}, {"341 Punch"}, {},
       {"@PJL SET PUNCH="}},
      {"DL, then two-sided", true, join(dl, {"select 1012 1"}),
       "Two-sided printing cannot be changed while these settings are in effect:\nPaper size: Envelope DL",
       {"8 Paper size: 27"}, {"16 "}, {"@PJL SET DUPLEX=OFF"}, {}},
      // Top left and the left edge of a portrait page are the top right
      // and the top edge of the page turned to landscape: the sheet's top
      // left corner and left edge still.
      {"staple and punch, then landscape", true, join({"select 1018 1", "select 1019 1"}, landscape), "",
       {"7 Orientation: 2", "320 Staple: 3", "341 Punch: 2"}, {},
       {"@PJL SET STAPLE=TOPLEFT", "@PJL SET PUNCH=TWO", "@PJL SET PUNCHPOSITION=LEFT"}, {}},
      // The landscape page's top left corner and left edge are the sheet's
      // bottom left corner and bottom edge.
      {"landscape, then staple and punch", true, join(landscape, {"select 1018 1", "select 1019 1"}), "",
       {"7 Orientation: 2", "320 Staple: 1", "341 Punch: 1"}, {},
       {"@PJL SET STAPLE=BOTTOMLEFT", "@PJL SET PUNCH=TWO", "@PJL SET PUNCHPOSITION=BOTTOM"}, {}},
      {"two staples on the left and holes at the bottom, then landscape", true,
       join({"select 1012 1", "select 1018 8", "select 1019 4"}, landscape), "",
       {"320 Staple: 2", "341 Punch: 1"}, {}, {"@PJL SET STAPLE=LEFTDUAL", "@PJL SET PUNCHPOSITION=BOTTOM"}, {}},
      {"landscape, then two staples on the left and holes at the bottom", true,
       join(landscape, {"select 1012 1", "select 1018 8", "select 1019 4"}), "",
       {"320 Staple: 8", "341 Punch: 4"}, {}, {"@PJL SET STAPLE=BOTTOMDUAL", "@PJL SET PUNCHPOSITION=RIGHT"}, {}},
  };
  bool fitted = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.finisher && !fitted) {
      ASSERT_EQ(0, Print({"--pages", "1", "--set", "0x1002=1", File("fitted.pxl").string()}).status);
      fitted = true;
    }
    const std::string saved = File(std::string(c.name) + ".dm").string();
    const ToolRun sheet = RunSheet(c.steps, saved);
    ASSERT_EQ(0, sheet.status) << sheet.err;
    if (c.message.empty())
      EXPECT_NE(sheet.out.find("message boxes: none"), std::string::npos) << sheet.out;
    else
      EXPECT_NE(sheet.out.find(c.message), std::string::npos) << sheet.out;
    const std::string returned = ReturnedSettings(sheet.out);
    for (const std::string& line : c.report) EXPECT_NE(returned.find("  " + line), std::string::npos) << line;
    for (const std::string& line : c.notReported) EXPECT_EQ(returned.find("  " + line), std::string::npos) << line;
    const tarnpxl::Job job = PrintAndDecode({"--pages", "1", "--devmode", saved}, std::string(c.name) + ".pxl");
    for (const std::string& line : c.pjl) EXPECT_TRUE(HasPjl(job, line)) << line;
    for (const std::string& line : c.notSent) EXPECT_FALSE(HasPjl(job, line)) << line;
  }
  // Punching chosen with the finisher, printed once the finisher is gone:
  // the job is not punched.
  const std::string punched = File("punched.dm").string();
  ASSERT_EQ(0, RunSheet({"select 1019 1"}, punched).status);
  ASSERT_EQ(0, Print({"--pages", "1", "--set", "0x1002=0", File("removed.pxl").string()}).status);
  EXPECT_FALSE(HasPjl(PrintAndDecode({"--pages", "1", "--devmode", punched}, "punched.pxl"), "@PJL SET PUNCH="));
}

// Sample print chosen in the document sheet, with the user ID its details
// ask for, prints a held job (its job information says "PROOF"). On a
// printer without its hard disk the sheet refuses Sample print, naming the
// disk, and the job prints at once.
TEST_F(PrintTest, SamplePrintChosenInTheSheetPrintsAHeldJob) {
  const auto storedAs = [](const tarnpxl::Job& job, const std::string& kind) {
    return std::any_of(job.pjlTrailer.begin(), job.pjlTrailer.end(), [&](const tarnpxl::PjlLine& l) {
      return l.text.find("QVJOBINFO STOREDJOBTYPE=" + kind) != std::string::npos;
    });
  };
  const std::vector<std::string> hold = {"--document", "--do", "select 1699 2", "--do", "click 3833",
                                         "--do", "type 1549 Bob", "--do", "click 1092", "--apply",
                                         "--save-devmode", File("hold.dm").string()};
  const ToolRun sheet = RunTool(kUi, hold, env_, dir_ / "sheet");
  ASSERT_EQ(0, sheet.status) << sheet.err;
  EXPECT_NE(sheet.out.find("334 Job type: 2"), std::string::npos) << sheet.out;
  EXPECT_NE(sheet.out.find("message boxes: none"), std::string::npos) << sheet.out;
  const tarnpxl::Job held = PrintAndDecode({"--pages", "1", "--devmode", File("hold.dm").string()}, "hold.pxl");
  EXPECT_TRUE(storedAs(held, "PROOF"));
  // The header says so too, with the user ID the job is released with.
  EXPECT_TRUE(HasPjl(held, "@PJL SET STOREDJOBTYPE=PROOF"));
  EXPECT_TRUE(HasPjl(held, "@PJL SET JOBATTR=\"@USID=Bob\""));

  // The hard disk taken out (the printer keeps that for later jobs).
  PrintAndDecode({"--pages", "1", "--set", "0x1003=0"}, "nodisk.pxl");
  const ToolRun refused = RunTool(
      kUi, {"--document", "--do", "select 1699 2", "--apply", "--save-devmode", File("refused.dm").string()}, env_,
      dir_ / "sheet");
  ASSERT_EQ(0, refused.status) << refused.err;
  EXPECT_NE(refused.out.find("Job type cannot be set to Sample print with these settings:\nHard disk: Not installed"),
            std::string::npos)
      << refused.out;
  EXPECT_EQ(refused.out.find("334 Job type"), std::string::npos) << refused.out;
  const tarnpxl::Job now = PrintAndDecode({"--pages", "1", "--devmode", File("refused.dm").string()}, "now.pxl");
  EXPECT_TRUE(storedAs(now, "IMMEDIATE"));
}

// A secure job and a mailbox job made in the document sheet, each with the
// PIN it is released with, print with what the printer checks: the kind of
// job, the user ID or the box, and the PIN, scrambled (unscrambled it is
// the PIN typed). The PIN stands as typed in no report of the sheet, no
// line of the trace log (switched on for every dump) and no line of the job.
TEST_F(PrintTest, StoredJobsSendTheirPinScrambledAndNothingShowsIt) {
  // The first job installs the driver; the trace log is then switched on.
  PrintAndDecode({"--pages", "1"}, "install.pxl");
  const fs::path driverDir = dir_ / "root/drive_c/Windows/System32/spool/DRIVERS/x64/3";
  ASSERT_TRUE(fs::is_directory(driverDir));
  {
    std::FILE* cfg = std::fopen((driverDir / "tarnz.cfg").string().c_str(), "wb");
    ASSERT_NE(cfg, nullptr);
    std::fputs("[LOG]\r\nLog=0x3F\r\n", cfg);
    std::fclose(cfg);
  }
  const fs::path logDir = dir_ / "root/drive_c/DEBUG_LOG";
  const struct {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> pjl;  // lines of the header
    std::string attribute;         // the PIN's
    std::string pin;
    std::string reported;          // the report's line for the PIN, when the DEVMODE holds it
  } cases[] = {
      {"secure",
       {"select 1699 1", "click 3833", "type 1549 bob", "type 1550 4321", "click 1092"},
       {"@PJL SET STOREDJOBTYPE=SECURITY", "@PJL SET JOBATTR=\"@USID=bob\""},
       "@PJL SET JOBATTR=\"@USPW=",
       "4321",
       ""},
      {"mailbox",
       {"select 1699 3", "click 3833", "type 1557 7", "type 1558 9876", "type 1552 Report", "click 1092"},
       {"@PJL SET STOREDJOBTYPE=PERSONALBOX", "@PJL SET JOBATTR=\"@MBOX=7\""},
       "@PJL SET JOBATTR=\"@MBPW=",
       "9876",
       "436 Box PIN: ********"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(logDir);
    const std::string saved = File(std::string(c.name) + ".dm").string();
    std::vector<std::string> args = {"--document"};
    for (const std::string& step : c.steps) args.insert(args.end(), {"--do", step});
    args.insert(args.end(), {"--apply", "--save-devmode", saved});
    const ToolRun sheet = RunTool(kUi, args, env_, dir_ / "sheet");
    ASSERT_EQ(0, sheet.status) << sheet.err;
    EXPECT_EQ(sheet.out.find(c.pin), std::string::npos) << sheet.out;
    if (!c.reported.empty()) {
      EXPECT_NE(sheet.out.find(c.reported), std::string::npos) << sheet.out;
    }
    const tarnpxl::Job job =
        PrintAndDecode({"--pages", "1", "--devmode", saved}, std::string(c.name) + ".pxl");
    for (const std::string& line : c.pjl) EXPECT_TRUE(HasPjl(job, line)) << line;
    std::string coded;
    for (const tarnpxl::PjlLine& l : job.pjlHeader) {
      EXPECT_EQ(l.text.find(c.pin), std::string::npos) << l.text;
      if (l.text.rfind(c.attribute, 0) == 0 && l.text.size() > c.attribute.size() && l.text.back() == '"')
        coded = l.text.substr(c.attribute.size(), l.text.size() - c.attribute.size() - 1);
    }
    ASSERT_FALSE(coded.empty());
    // The installation has no key setting of its own: the built-in key.
    std::vector<std::uint8_t> bytes(coded.size(), 0);
    std::int32_t length = 0;
    ASSERT_EQ(tarndm::scr_Base64Decode(coded.c_str(), static_cast<std::int32_t>(coded.size()), bytes.data(),
                                       &length, static_cast<std::int32_t>(bytes.size())),
              tarndm::kScrOk)
        << coded;
    std::string plain;
    for (std::int32_t i = 0; i < length; ++i)
      plain.push_back(static_cast<char>(bytes[static_cast<std::size_t>(i)] ^ tarndm::kDefaultScrambleKey[i % 4]));
    EXPECT_EQ(plain, c.pin);
    for (const tarnpxl::PjlLine& l : job.pjlTrailer) EXPECT_EQ(l.text.find(c.pin), std::string::npos) << l.text;
    // The trace log wrote its dumps, none with the PIN.
    std::size_t logged = 0;
    ASSERT_TRUE(fs::is_directory(logDir));
    for (const auto& entry : fs::recursive_directory_iterator(logDir)) {
      if (!entry.is_regular_file()) continue;
      const std::string text = ReadText(entry.path());
      logged += text.size();
      EXPECT_EQ(text.find(c.pin), std::string::npos) << entry.path();
    }
    EXPECT_GT(logged, 0u);
  }
}

// The text of the message the sheet showed, as its report gives it (empty
// when it showed none).
std::string ShownMessages(const std::string& report) {
  const std::size_t from = report.find("message boxes:");
  const std::size_t to = report.find("returned DEVMODE");
  return from == std::string::npos ? std::string() : report.substr(from, to == std::string::npos ? to : to - from);
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

namespace {

struct OutlivedChoice {
  const char* name;
  const char* option;                // the installed option, as --set names it
  std::vector<std::string> steps;    // the choice in the document sheet
  std::string set;                   // the choice as --set gives it
  std::string notSent;               // a header line the job then must not carry
  std::string listed;                // the line the sheet's message lists once
  std::string rule;                  // the rule's text when --set meets the missing option
};

const OutlivedChoice kOutlivedChoices[] = {
    {"staple", "0x1002", {"select 1018 1"}, "320=1", "@PJL SET STAPLE=", "Staple: Off",
     "Stapling needs the staple finisher."},
    {"punch", "0x1002", {"select 1019 1"}, "341=2", "@PJL SET PUNCH=", "Punch: Off",
     "Punching needs the finisher."},
    // Folding is never listed itself: the tray it sent the sheets to is.
    {"fold", "0x1002", {}, "342=1", "@PJL SET FOLD=", "Output tray: Main tray", "Folding needs the finisher."},
    {"tray 3", "0x1001", {"click 3855", "select 1016 3", "click 1092"}, "265=2", "@PJL SET MEDIASOURCE=TRAY3",
     "Paper source: Automatic selection", "Tray 3 needs the lower tray unit."},
    // The jobs the printer keeps on its hard disk.
    {"sample print", "0x1003", {"select 1699 2", "click 3833", "type 1549 Bob", "click 1092"}, "334=2",
     "@PJL SET STOREDJOBTYPE=", "Job type: Normal print", "Sample print jobs are kept on the printer's hard disk."},
    {"mailbox", "0x1003", {}, "334=3", "@PJL SET STOREDJOBTYPE=", "Job type: Normal print",
     "Mailbox jobs are kept on the printer's hard disk."},
    {"print and keep", "0x1003", {}, "456=1", "@PJL SET STOREDJOBTYPE=", "Output: Print",
     "Kept jobs are kept on the printer's hard disk."},
};

}  // namespace

class AChoiceThatOutlivesItsOption : public PrintTest, public ::testing::WithParamInterface<std::size_t> {};

// A choice made while the printer had the option it needs, met by the
// printer once the option is gone: printed from the saved DEVMODE the job
// carries nothing for the option and leaves on a tray the printer has;
// given to the sheet again, OK clears the choice and says so once, naming
// the option gone with what it cleared and each changed setting once.
// Chosen beside the missing option on the command line, in either order,
// it is refused with the rule's text.
TEST_P(AChoiceThatOutlivesItsOption, PrintsWithoutItInEveryOrder) {
  const OutlivedChoice& c = kOutlivedChoices[GetParam()];
  SCOPED_TRACE(c.name);
  const std::string fitted = std::string(c.option) + "=1", removed = std::string(c.option) + "=0";
  ASSERT_EQ(0, Print({"--pages", "1", "--set", fitted, File(std::string(c.name) + "-fit.pxl").string()}).status);
  const std::string chosen = File(std::string(c.name) + ".dm").string();
  if (c.steps.empty()) {
    ASSERT_EQ(0, Print({"--pages", "1", "--set", c.set, "--save-devmode", chosen,
                        File(std::string(c.name) + "-chosen.pxl").string()})
                     .status);
  } else {
    const ToolRun sheet = RunSheet(c.steps, chosen);
    ASSERT_EQ(0, sheet.status) << sheet.err;
  }
  // The option goes (the printer keeps that for later jobs).
  ASSERT_EQ(0, Print({"--pages", "1", "--set", removed, File(std::string(c.name) + "-gone.pxl").string()}).status);
  const tarnpxl::Job job = PrintAndDecode({"--pages", "1", "--devmode", chosen}, std::string(c.name) + "-dm.pxl");
  EXPECT_FALSE(HasPjl(job, c.notSent));
  EXPECT_FALSE(HasPjl(job, "@PJL SET OUTBIN=OUTTRAY2"));
  EXPECT_FALSE(HasPjl(job, "@PJL SET FOLD="));
  EXPECT_FALSE(HasPjl(job, "@PJL SET STAPLE="));

  const std::string again = File(std::string(c.name) + "-again.dm").string();
  const ToolRun reopened =
      RunTool(kUi, {"--document", "--devmode", chosen, "--apply", "--save-devmode", again}, env_, dir_ / "sheet");
  ASSERT_EQ(0, reopened.status) << reopened.err;
  const std::string shown = ShownMessages(reopened.out);
  EXPECT_EQ(1u, Occurrences(shown, "These settings were changed to match your choice:")) << reopened.out;
  EXPECT_EQ(1u, Occurrences(shown, c.listed)) << reopened.out;
  // The message names the option that is gone, and what it cleared.
  const std::string gone = std::string(c.option) == "0x1001"   ? "Lower tray unit: Not installed\n"
                           : std::string(c.option) == "0x1002" ? "Finisher: None\n"
                                                               : "Hard disk: Not installed\n";
  EXPECT_EQ(1u, Occurrences(shown, gone)) << reopened.out;
  EXPECT_NE(shown.find(gone + c.rule), std::string::npos) << reopened.out;
  const tarnpxl::Job sheetJob =
      PrintAndDecode({"--pages", "1", "--devmode", again}, std::string(c.name) + "-again.pxl");
  EXPECT_FALSE(HasPjl(sheetJob, c.notSent));
  EXPECT_FALSE(HasPjl(sheetJob, "@PJL SET OUTBIN=OUTTRAY2"));
  // Given again, the sheet has nothing more to say.
  const ToolRun third = RunTool(kUi, {"--document", "--devmode", again, "--apply"}, env_, dir_ / "sheet");
  ASSERT_EQ(0, third.status) << third.err;
  EXPECT_NE(third.out.find("message boxes: none"), std::string::npos) << third.out;

  for (const auto& order : {std::vector<std::string>{"--set", c.set, "--set", removed},
                            std::vector<std::string>{"--set", removed, "--set", c.set}}) {
    std::vector<std::string> args = order;
    args.push_back(File(std::string(c.name) + "-set.pxl").string());
    const ToolRun set = Print(args);
    EXPECT_EQ(2, set.status);
    EXPECT_NE(set.err.find(c.rule), std::string::npos) << set.err;
    EXPECT_FALSE(fs::exists(File(std::string(c.name) + "-set.pxl")));
  }
  ASSERT_EQ(0, Print({"--pages", "1", "--set", fitted, File(std::string(c.name) + "-back.pxl").string()}).status);
}

// A case per choice: each runs a dozen sheets and jobs.
INSTANTIATE_TEST_SUITE_P(PrintTest, AChoiceThatOutlivesItsOption,
                         ::testing::Range(std::size_t{0}, std::size(kOutlivedChoices)));

// A pair of choices one rule excludes is refused whichever comes last, with
// the rule's text: on the command line, and on a DEVMODE that holds the
// first given with the second; the job never carries both.
TEST_F(PrintTest, APairIsRefusedWhicheverComesLast) {
  ASSERT_EQ(0, Print({"--pages", "1", "--set", "0x1002=1", File("fitted.pxl").string()}).status);
  const struct {
    const char* name;
    std::string first, second;
    std::string rule;
  } pairs[] = {
      {"booklet and two per sheet", "321=2", "295=2", "Posters and booklets place one page on each side of a sheet."},
      {"booklet box and two per sheet", "343=1", "295=2",
       "Posters and booklets place one page on each side of a sheet."},
      {"poster and four per sheet", "321=1", "295=4", "Posters and booklets place one page on each side of a sheet."},
      {"fold and staple beside a corner staple", "342=2", "320=1",
       "A folded and stapled set is stapled on the fold only."},
      {"DL and two-sided", "8=27", "16=2", "Envelopes cannot be printed on both sides."},
      {"poster and two-sided, long edge", "321=1", "16=2", "A poster prints on one side of each sheet."},
      {"poster and two-sided, short edge", "321=1", "16=3", "A poster prints on one side of each sheet."},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.name);
    for (const bool swapped : {false, true}) {
      SCOPED_TRACE(swapped ? "second first" : "first first");
      const std::string& a = swapped ? p.second : p.first;
      const std::string& b = swapped ? p.first : p.second;
      const ToolRun both = Print({"--pages", "1", "--set", a, "--set", b, File("both.pxl").string()});
      EXPECT_EQ(2, both.status);
      EXPECT_NE(both.err.find(p.rule), std::string::npos) << both.err;
      EXPECT_FALSE(fs::exists(File("both.pxl")));
      // The first saved in a DEVMODE, the second given with it.
      const std::string saved = File("first.dm").string();
      const ToolRun first = Print({"--pages", "1", "--set", a, "--save-devmode", saved, File("first.pxl").string()});
      ASSERT_EQ(0, first.status) << first.err;
      const ToolRun given = Print({"--pages", "1", "--devmode", saved, "--set", b, File("given.pxl").string()});
      EXPECT_EQ(2, given.status);
      EXPECT_NE(given.err.find(p.rule), std::string::npos) << given.err;
      EXPECT_FALSE(fs::exists(File("given.pxl")));
    }
  }
  // Black and white only is the printer's: given beside a colour choice it
  // refuses the colour, in either order.
  for (const auto& order : {std::vector<std::string>{"--set", "5202=1", "--set", "270=2"},
                            std::vector<std::string>{"--set", "270=2", "--set", "5202=1"}}) {
    std::vector<std::string> args = order;
    args.push_back(File("colour.pxl").string());
    const ToolRun run = Print(args);
    EXPECT_EQ(2, run.status);
    EXPECT_NE(run.err.find("This printer prints in black and white only."), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace tarnprinttest
