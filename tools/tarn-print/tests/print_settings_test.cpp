// tarn-print's settings given on the command line, in an application's
// DEVMODE and in the printer's data: what is taken, and what is refused and why.
#include "print_fixture.h"

namespace tarnprinttest {
namespace {

// --set with --devmode changes the DEVMODE given, whether the driver's own
// (one --save-devmode wrote) or an application's (220 bytes: three copies
// of A4), which keeps its own settings.
TEST_F(PrintTest, SetChangesTheGivenDevmode) {
  ASSERT_EQ(0, Print({"--save-devmode", File("driver.dm").string(), File("defaults.pxl").string()}).status);
  std::vector<std::uint8_t> app(220, 0);
  const char16_t name[] = u"Office";
  std::memcpy(app.data(), name, sizeof name - 2);
  const std::uint8_t fields[] = {0x01, 0x04, 0x00, 0x00, 220, 0, 0, 0, 0x02, 0x01, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 3, 0};
  std::memcpy(app.data() + 64, fields, sizeof fields);
  {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(File("app.dm").c_str(), "wb"), std::fclose);
    ASSERT_EQ(app.size(), std::fwrite(app.data(), 1, app.size(), f.get()));
  }
  struct Case {
    const char* devmode;
    bool threeCopies;
  } cases[] = {{"driver.dm", false}, {"app.dm", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.devmode);
    const std::string out = std::string(c.devmode) + ".pxl";
    const tarnpxl::Job plain = PrintAndDecode({"--devmode", File(c.devmode).string()}, "plain-" + out);
    const tarnpxl::Job changed = PrintAndDecode({"--devmode", File(c.devmode).string(), "--set", "7=2"}, out);
    EXPECT_EQ(0, PageAngle(plain));
    EXPECT_EQ(90, PageAngle(changed)) << "landscape";
    EXPECT_EQ(c.threeCopies, HasPjl(changed, "@PJL SET COPIES=3"));
  }
}

// The public header of a DEVMODE file.
DEVMODEW HeadOf(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  DEVMODEW head{};
  if (bytes.size() >= sizeof head) std::memcpy(&head, bytes.data(), sizeof head);
  else ADD_FAILURE() << path << " holds no DEVMODE";
  return head;
}

std::u16string FormName(const DEVMODEW& head) {
  const auto* end = std::find(std::begin(head.dmFormName), std::end(head.dmFormName), u'\0');
  return std::u16string(std::begin(head.dmFormName), end);
}

// A paper set on a DEVMODE given (the driver's defaults: Letter) changes
// every field that names the paper (code, form name, width and length): the
// DEVMODE is the one the same paper set on the defaults makes, and so is the
// job, on that paper.
TEST_F(PrintTest, APaperSetOnAGivenDevmodeReplacesItsPaper) {
  ASSERT_EQ(0, Print({"--save-devmode", File("letter.dm").string(), File("letter.pxl").string()}).status);
  struct Case {
    const char* set;
    const char* mediaSize;
  } cases[] = {{"8=9", "A4"}, {"8=5", "Legal"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    const tarnpxl::Job given = PrintAndDecode(
        {"--devmode", File("letter.dm").string(), "--set", c.set, "--save-devmode", File("given.dm").string()},
        "given.pxl");
    const tarnpxl::Job direct =
        PrintAndDecode({"--set", c.set, "--save-devmode", File("direct.dm").string()}, "direct.pxl");
    const DEVMODEW made = HeadOf(File("given.dm")), wanted = HeadOf(File("direct.dm"));
    EXPECT_EQ(wanted.dmPaperSize, made.dmPaperSize);
    EXPECT_EQ(wanted.dmPaperWidth, made.dmPaperWidth);
    EXPECT_EQ(wanted.dmPaperLength, made.dmPaperLength);
    EXPECT_EQ(FormName(wanted), FormName(made));
    EXPECT_NE(u"Letter", FormName(made));
    const auto pages = All(given, "BeginPage");
    ASSERT_FALSE(pages.empty());
    const tarnpxl::Attribute* size = pages[0]->Find("MediaSize");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(c.mediaSize, tarnpxl::EnumName(size->id, size->value.Int()));
    EXPECT_EQ(StableListing(direct), StableListing(given));
  }
}

// An application hands CreateDC the DEVMODE it kept (the driver's, saved
// with landscape, two-sided and the upper cassette) with a source,
// orientation or duplex the model does not list, marked in dmFields or not:
// every job prints, the field it spoiled at the model's choice (automatic
// source, portrait, one-sided), the others as saved; a field that is not
// marked is not read either.
TEST_F(PrintTest, AnUnlistedValueInAGivenDevmodeBecomesTheModelsChoice) {
  ASSERT_EQ(0, Print({"--set", "7=2", "--set", "16=2", "--set", "13=1", "--save-devmode", File("saved.dm").string(),
                      File("saved.pxl").string()})
                   .status);
  const std::vector<std::uint8_t> saved = ReadBytes(File("saved.dm"));
  ASSERT_GE(saved.size(), sizeof(DEVMODEW));
  enum Field { kSource, kOrientation, kDuplex };
  struct Case {
    Field field;
    std::int16_t value;
    bool marked;
  } cases[] = {{kSource, 3, true},       {kSource, 5, true},        {kSource, 11, true},     {kSource, 15, true},
               {kSource, 256, true},     {kOrientation, 0, true},   {kOrientation, 3, true}, {kOrientation, -1, true},
               {kDuplex, 0, true},       {kDuplex, 4, true},        {kDuplex, -1, true},     {kSource, 3, false},
               {kOrientation, 0, false}, {kDuplex, 4, false}};
  const auto mediaSource = [](const tarnpxl::Job& job) {
    const auto pages = All(job, "BeginPage");
    const tarnpxl::Attribute* a = pages.empty() ? nullptr : pages[0]->Find("MediaSource");
    return a != nullptr ? a->value.Int() : -1;
  };
  const std::int64_t automatic = mediaSource(PrintAndDecode({}, "plain.pxl"));
  const std::int64_t cassette = mediaSource(tarnpxl::DecodeJob(ReadBytes(File("saved.pxl"))));
  ASSERT_NE(automatic, cassette);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "field " << c.field << " = " << c.value
                                      << (c.marked ? ", marked" : ", not marked"));
    std::vector<std::uint8_t> bytes = saved;
    DEVMODEW head{};
    std::memcpy(&head, bytes.data(), sizeof head);
    const DWORD bit = c.field == kSource ? DM_DEFAULTSOURCE : c.field == kOrientation ? DM_ORIENTATION : DM_DUPLEX;
    (c.field == kSource ? head.dmDefaultSource : c.field == kOrientation ? head.dmOrientation : head.dmDuplex) =
        c.value;
    head.dmFields = c.marked ? head.dmFields | bit : head.dmFields & ~bit;
    std::memcpy(bytes.data(), &head, sizeof head);
    const std::string name = "case-" + std::to_string(++n);
    {
      std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(File(name + ".dm").c_str(), "wb"), std::fclose);
      ASSERT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), f.get()));
    }
    const tarnpxl::Job job = PrintAndDecode({"--devmode", File(name + ".dm").string()}, name + ".pxl");
    EXPECT_EQ(1u, All(job, "BeginPage").size());
    EXPECT_EQ(c.field == kSource ? automatic : cassette, mediaSource(job));
    EXPECT_EQ(c.field == kOrientation ? 0 : 90, PageAngle(job));
    EXPECT_EQ(c.field != kDuplex, HasPjl(job, "@PJL SET DUPLEX=ON"));
    EXPECT_EQ(c.field == kDuplex, HasPjl(job, "@PJL SET DUPLEX=OFF"));
  }
}

// A number the printer's model does not offer (3 pages per sheet) is
// refused before anything prints (a wrong command line), whether it changes
// the model's defaults or a DEVMODE given; one it offers prints.
TEST_F(PrintTest, AValueTheModelDoesNotOfferIsRefusedBeforePrinting) {
  ASSERT_EQ(0, Print({"--save-devmode", File("driver.dm").string(), File("defaults.pxl").string()}).status);
  for (const bool given : {false, true}) {
    SCOPED_TRACE(given ? "with --devmode" : "on the defaults");
    std::vector<std::string> args;
    if (given) args = {"--devmode", File("driver.dm").string()};
    args.insert(args.end(), {"--set", "295=3", File("three.pxl").string()});
    const ToolRun run = Print(args);
    EXPECT_EQ(2, run.status);
    EXPECT_NE(run.err.find("setting 295 cannot be 3: the printer's model offers 1, 2, 4, 8, 16 or 32"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(File("three.pxl")));
    args.end()[-2] = "295=4";
    args.back() = File("four.pxl").string();
    EXPECT_EQ(0, Print(args).status);
    EXPECT_TRUE(fs::exists(File("four.pxl")));
    fs::remove(File("four.pxl"));
  }
}

// A booklet gutter anywhere in the model's range (none to 30 mm, listed
// only as its lowest, highest and preset values) survives a DEVMODE handed
// back in: the job printed from the saved DEVMODE places its pages where the
// job that set the gutter itself does, and a wider gutter pushes the two
// pages of a sheet side further apart.
TEST_F(PrintTest, ABookletGutterInsideTheModelsRangeSurvivesTheDevmode) {
  namespace fid = tarncore::fid;
  constexpr int kBooklet = 2;
  const auto set = [](std::uint16_t id, int value) { return std::to_string(id) + "=" + std::to_string(value); };
  std::int64_t narrower = -1;
  for (const int gutter : {0, 100, 120, 130, 300}) {
    SCOPED_TRACE(gutter);
    const std::string name = std::to_string(gutter);
    const std::string saved = File("gutter-" + name + ".dm").string();
    const tarnpxl::Job direct =
        PrintAndDecode({"--pages", "4", "--set", set(fid::kLayout, kBooklet), "--set", set(fid::kBookletGutterOn, 1),
                        "--set", set(fid::kBookletGutter, gutter), "--save-devmode", saved},
                       "direct-" + name + ".pxl");
    const tarnpxl::Job merged = PrintAndDecode({"--pages", "4", "--devmode", saved}, "merged-" + name + ".pxl");
    const std::int64_t width = FirstSpreadWidth(direct);
    EXPECT_EQ(width, FirstSpreadWidth(merged)) << "the merged DEVMODE kept the gutter";
    EXPECT_GT(width, narrower) << "a wider gutter moves the pages apart";
    narrower = width;
  }
}

// A setting the printer's settings block holds (the PCL XL protocol
// version) is stored there before the job: the job is written in the
// version asked for, and so is the next job, which asks for nothing.
TEST_F(PrintTest, APrinterDataSettingIsStoredBeforeTheJob) {
  const auto version = [](const tarnpxl::Job& job) {
    return job.streamHeader ? job.streamHeader->text : std::string();
  };
  const tarnpxl::Job before = PrintAndDecode({}, "before.pxl");
  EXPECT_NE(version(before).find("QVTQL2-2.0.0"), std::string::npos) << version(before);
  const tarnpxl::Job changed = PrintAndDecode({"--set", "8205=0x02010000"}, "changed.pxl");
  EXPECT_NE(version(changed).find("QVTQL2-2.1.0"), std::string::npos) << version(changed);
  const tarnpxl::Job after = PrintAndDecode({}, "after.pxl");
  EXPECT_NE(version(after).find("QVTQL2-2.1.0"), std::string::npos) << version(after);
}

// A setting given with the wrong option is refused before anything is
// stored: a number for the job note (a text) would store an empty note over
// the user's, and a text for the orientation (a number) has no meaning. The
// note stored before stays for the next job.
TEST_F(PrintTest, ASettingGivenWithTheWrongOptionIsRefusedAndTheNoteStays) {
  const std::string line = "@PJL SET JOBATTR=\"@NOTE=Abc\"";
  const auto hasNote = [&line](const tarnpxl::Job& job) { return HasPjl(job, line); };
  EXPECT_TRUE(hasNote(PrintAndDecode({"--set", "5146=1", "--set-text", "5147=Abc"}, "a.pxl")));
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--set", "5147=3"}, "tarn-print: --set: setting 5147 holds a text; give it with --set-text 5147=TEXT\n"},
      {{"--set-text", "7=abc"}, "tarn-print: --set-text: no text setting 7\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = c.args;
    args.push_back(File("b.pxl").string());
    const ToolRun run = Print(args);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ(0u, run.err.find(c.message)) << run.err;
    EXPECT_FALSE(fs::exists(File("b.pxl")));
  }
  EXPECT_TRUE(hasNote(PrintAndDecode({}, "c.pxl")));
}

// A text the job would not carry is refused with why, not printed without
// it: a stamp's text with no stamp named, the job note while it is not
// asked for. An option that takes one value for the job, given twice, is
// refused too (the second would win unseen). Nothing is printed.
TEST_F(PrintTest, ATextTheJobWouldNotCarryAndAnOptionGivenTwiceAreRefused) {
  const std::string jpeg = TARN_SOURCE_DIR "/testdata/images/gradient-160x120.jpg";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--set-text", "299=DRAFT"},
       "tarn-print: --set-text 299: a stamp's text prints only on a stamp: name it too (--set-text 297=NAME)\n"},
      {{"--set-text", "5147=Call me"},
       "tarn-print: --set-text 5147: the job note goes with the job only when it is asked for: add --set 5146=1\n"},
      {{"--set", "5146=0", "--set-text", "5147=Call me"},
       "tarn-print: --set-text 5147: the job note goes with the job only when it is asked for: add --set 5146=1\n"},
      {{"--jpeg", jpeg, "--jpeg", jpeg}, "tarn-print: --jpeg is given twice; give it once\n"},
      {{"--pages", "1", "--pages", "2"}, "tarn-print: --pages is given twice; give it once\n"},
      {{"--doc", "A", "--doc-name", "B"}, "tarn-print: --doc-name is given twice; give it once\n"},
      {{"--devmode", File("x.dm").string(), "--devmode", File("x.dm").string()},
       "tarn-print: --devmode is given twice; give it once\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = c.args;
    args.push_back(File("unused.pxl").string());
    const ToolRun run = Print(args);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ(0u, run.err.find(c.message)) << run.err;
    EXPECT_FALSE(fs::exists(File("unused.pxl")));
  }
  // Asked for, the note goes with the job; named, the stamp prints its text.
  EXPECT_TRUE(HasPjl(PrintAndDecode({"--set", "5146=1", "--set-text", "5147=Call me"}, "note.pxl"),
                     "@PJL SET JOBATTR=\"@NOTE=Call me\""));
}

// A setting the printer's model does not have is refused, though the data
// model knows a place for it (483 shares its byte with 335, the model's
// own): nothing is stored there, and 335 keeps taking what its list offers.
TEST_F(PrintTest, ASettingTheModelDoesNotHaveIsRefused) {
  const ToolRun run = Print({"--set", "483=2", File("no.pxl").string()});
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("tarn-print: setting 483: the printer's model has no such setting (its place holds the model's setting "
            "335)\n", run.err);
  EXPECT_FALSE(fs::exists(File("no.pxl")));
  const ToolRun both = Print({"--set", "335=1", "--set", "483=2", File("both.pxl").string()});
  EXPECT_EQ(2, both.status);
  EXPECT_EQ("tarn-print: setting 483: the printer's model has no such setting (its place holds the model's setting "
            "335)\n", both.err);
  PrintAndDecode({"--set", "335=1"}, "335.pxl");
  PrintAndDecode({"--set", "335=0"}, "335-0.pxl");
}

// A refused setting names itself, its value and what it takes: a protocol
// version the job writer does not speak, a job note past the model's 127
// characters, a user-defined size outside the custom range (the length or
// width, not the paper code). Nothing prints; the limit itself prints.
TEST_F(PrintTest, ARefusedSettingNamesWhatItTakes) {
  const std::string note127(127, 'n'), note128(128, 'n');
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--set", "8205=3"}, "setting 8205 cannot be 3: it takes 0x02000000 to 0x02010000"},
      {{"--set", "5146=1", "--set-text", "5147=" + note128},
       "setting 5147 cannot be a text of 128 characters: it takes 0 to 127 characters"},
      {{"--set", "8=256", "--set", "9=2000", "--set", "10=3100"},
       "setting 10 cannot be 3100: a user-defined size takes 900 to 3048 (tenths of a millimetre)"},
      {{"--set", "8=256", "--set", "9=1400", "--set", "10=2000"},
       "setting 9 cannot be 1400: a user-defined size takes 1480 to 12000 (tenths of a millimetre)"},
      // The hard disk and the finisher are on or off: no other number is
      // taken as on.
      {{"--set", "0x1003=9"}, "setting 4099 cannot be 9: the printer's model offers 0 or 1"},
      {{"--set", "0x1003=-1"}, "setting 4099 cannot be -1: the printer's model offers 0 or 1"},
      {{"--set", "0x1002=7"}, "setting 4098 cannot be 7: the printer's model offers 0 or 1"},
      {{"--set", "0x1002=256"}, "setting 4098 cannot be 256: the printer's model offers 0 or 1"},
      // The TrueType option a DEVMODE names: bitmaps to outlines, 1 to 4.
      {{"--set", "17=9"}, "setting 17 cannot be 9: it takes 1 to 4"},
      {{"--set", "17=0"}, "setting 17 cannot be 0: it takes 1 to 4"},
      {{"--set", "17=-1"}, "setting 17 cannot be -1: it takes 1 to 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = c.args;
    args.push_back(File("refused.pxl").string());
    const ToolRun run = Print(args);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("tarn-print: " + c.message + "\n", run.err);
    EXPECT_FALSE(fs::exists(File("refused.pxl")));
  }
  PrintAndDecode({"--set", "5146=1", "--set-text", "5147=" + note127}, "note.pxl");
  PrintAndDecode({"--set", "8=256", "--set", "9=12000", "--set", "10=3048"}, "longest.pxl");
  // The finisher refused above was not fitted: stapling still needs it.
  const ToolRun staple = Print({"--set", "320=1", File("refused.pxl").string()});
  EXPECT_EQ(2, staple.status);
  EXPECT_NE(staple.err.find("Stapling needs the staple finisher."), std::string::npos) << staple.err;
}

// A setting the model describes with no options of its own keeps its own
// range at --set: a zoom below 25 percent is refused before anything prints,
// naming the range; one inside it prints.
TEST_F(PrintTest, AValueOutsideTheSettingsOwnRangeIsRefused) {
  const ToolRun run = Print({"--set", "1281=1", "--set", "263=24", File("small.pxl").string()});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(run.err.find("setting 263 cannot be 24: it takes 25 to 400"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(File("small.pxl")));
  const ToolRun over = Print({"--set", "1281=1", "--set", "263=401", File("large.pxl").string()});
  EXPECT_EQ(2, over.status);
  EXPECT_NE(over.err.find("setting 263 cannot be 401"), std::string::npos) << over.err;
  for (const char* zoom : {"263=25", "263=400"}) {
    SCOPED_TRACE(zoom);
    const tarnpxl::Job job = PrintAndDecode({"--set", "1281=1", "--set", zoom}, "zoom.pxl");
    EXPECT_EQ(1u, All(job, "BeginPage").size());
  }
}

// A number is taken whole: one that the setting's width would keep as
// another number (65539 in two bytes is 3, 65538 is 2, -65534 is 2, 257 in a
// byte is 1) is refused by tarn-print and by tarn-uistore alike, saying what
// the setting holds, before anything is printed or saved. The same values
// one width lower are taken. (Every setting of the dictionary is judged in
// the core's tests; here each tool shows it judges through them.)
TEST_F(PrintTest, ANumberIsTakenWholeOrRefusedByEveryTool) {
  // In range, the settings print and save as asked (and the printer is
  // installed for tarn-uistore).
  const tarnpxl::Job three = PrintAndDecode({"--pages", "1", "--set", "12=3"}, "three.pxl");
  EXPECT_TRUE(HasPjl(three, "@PJL SET COPIES=3"));
  const ToolRun kept = RunTool(kUistore, {"save", "Office TQ820", "Landscape", "7=2"}, env_, File("kept"));
  EXPECT_EQ(0, kept.status) << kept.err;
  const struct {
    const char* pair;
    const char* holds;
  } cases[] = {
      {"12=65539", "setting 12 holds -32768 to 32767, not 65539"},
      {"7=65538", "setting 7 holds -32768 to 32767, not 65538"},
      {"7=-65534", "setting 7 holds -32768 to 32767, not -65534"},
      {"270=257", "setting 270 holds 0 to 255, not 257"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pair);
    const ToolRun printed = Print({"--set", c.pair, File("wrapped.pxl").string()});
    EXPECT_EQ(2, printed.status);
    EXPECT_EQ(0u, printed.err.find(std::string("tarn-print: --set: ") + c.holds + "\n")) << printed.err;
    EXPECT_FALSE(fs::exists(File("wrapped.pxl")));
    const ToolRun saved = RunTool(kUistore, {"save", "Office TQ820", "Wrapped", c.pair}, env_, File("save"));
    EXPECT_EQ(2, saved.status);
    EXPECT_EQ(std::string("tarn-uistore: ") + c.holds + "\n", saved.err);
  }
  const ToolRun listed = RunTool(kUistore, {"favorites", "Office TQ820"}, env_, File("list"));
  EXPECT_EQ(0, listed.status) << listed.err;
  EXPECT_NE(std::string::npos, listed.out.find("Landscape")) << listed.out;
  EXPECT_EQ(std::string::npos, listed.out.find("Wrapped")) << listed.out;
}

}  // namespace
}  // namespace tarnprinttest
