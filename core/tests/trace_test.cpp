/*
 * Checks the trace calls that write one line per event to a log file or to a debugger sink,
 * steered by a flag word in the control file tarnz.cfg. The fixture puts that file into a
 * temporary drive C, points the module directory at it and reads the log back without the time,
 * process and thread prefix. Config has to run before the traced calls, because it writes the
 * control file and then resets the trace state so that the new word takes effect. Flags, sink and
 * open log file are shared by the whole process, so the state is reset before and after each test.
 */
#include "tarncore/trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/core_test_support.h"
#include "tarncore/fid.h"
#include "tarncore/setting_ids.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/testing/temp_root.h"

namespace {

// "mm-dd-yyyy hh:mm:ss P[xxxxxxxx] T[xxxxxxxx] ": digits, separators and hex ids.
bool IsLinePrefix(const std::string& s) {
  // In this pattern '0' stands for one decimal digit and 'x' for one lower-case hex digit; any
  // other character has to match itself.
  static const char kShape[] = "00-00-0000 00:00:00 P[xxxxxxxx] T[xxxxxxxx] ";
  // sizeof counts the closing NUL as well, hence the 1 taken off here and the i + 1 in the loop. A
  // shorter line can't hold the prefix and must not be indexed.
  if (s.size() < sizeof kShape - 1) return false;
  for (std::size_t i = 0; i + 1 < sizeof kShape; ++i) {
    const char want = kShape[i], c = s[i];
    if (want == '0' ? !(c >= '0' && c <= '9')
                    : want == 'x' ? !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) : c != want)
      return false;
  }
  return true;
}
// Date 10, time 8 and two bracketed IDs of 11 each, with one blank after each of the four: 40 + 4
// = 44. It must be changed together with the pattern above.
constexpr std::size_t kPrefixLength = 44;

class Trace : public coretest::CoreTest {
 protected:
  void SetUp() override {
    // The base goes first, because it sets up the layout that later decides the name of the log
    // file.
    CoreTest::SetUp();
    tarncore::testing::ResetTrace();
    std::filesystem::create_directories(root_.drive_c() + "/drv");
    tarncore::testing::SetModuleDirectory(u"C:\\drv\\");
  }
  void TearDown() override {
    tarncore::testing::ResetTrace();
    // A test's sink may refer to that test's own variables, so it must be gone before the next
    // test traces anything.
    tarncore::SetTraceDebuggerSink(nullptr);
    tarncore::testing::SetModuleDirectory(nullptr);
    CoreTest::TearDown();
  }
  void Config(const std::string& text) {
    // The stream is a temporary that closes at the end of this statement, so the whole text is on
    // disk before the reset. Binary mode keeps line ends and encoding marks exactly as the test
    // gives them.
    std::ofstream(root_.drive_c() + "/drv/tarnz.cfg", std::ios::binary) << text;
    tarncore::testing::ResetTrace();
  }
  std::string LogDir() const { return root_.drive_c() + "/DEBUG_LOG"; }
  // Tests use an empty result to mean that no such log was written.
  std::string Log(const char* name = "DDI_PRNUI_TRACE_LOG.txt") const {
    return tarn::testing::ReadTextFile(LogDir() + "/WIN2000/" + name);
  }
  // The file's lines without their time, process and thread prefix.
  std::vector<std::string> Bodies(const std::string& log) const {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < log.size()) {
      std::size_t end = log.find("\r\n", pos);
      // A last line without a line break still counts as a line.
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(pos, end - pos);
      // A line without the prefix is kept whole, and a blank line becomes an empty string, so the
      // dumps can be compared line by line.
      out.push_back(IsLinePrefix(line) ? line.substr(kPrefixLength) : line);
      // Steps over the two characters of the line break. A break at the very end of the log
      // therefore adds no empty entry.
      pos = end + 2;
    }
    return out;
  }
  std::vector<std::uint8_t> devmode_ = std::vector<std::uint8_t>(tarndm::kDriverDevmodeSize, 0);
  std::vector<std::uint8_t> printerData_ = std::vector<std::uint8_t>(tarndm::kPrinterDataSize, 0);
  tarn::testing::TempRoot root_;
};

TEST_F(Trace, OffWithoutControlFileOrWithZero) {
  for (const char* cfg : {"", "[LOG]\r\nLog=0\r\n", "[OTHER]\r\nLog=3\r\n"}) {
    // The empty string stands for having no control file, so none is written for it.
    if (*cfg != 0) Config(cfg);
    EXPECT_FALSE(trc_IsEnabled()) << cfg;
    // With tracing off the calls still report success. Only a line that should have gone out and
    // could not is a failure.
    EXPECT_TRUE(trc_TraceEnter(u"DrvDocumentEvent"));
    EXPECT_TRUE(trc_TraceLeave(u"DrvDocumentEvent RetValue = %d", 1));
    EXPECT_TRUE(trc_Printf(u"text %d", 5));
    EXPECT_FALSE(std::filesystem::exists(LogDir())) << cfg;
  }
}

TEST_F(Trace, FlagWordParsing) {
  // Numbers that need more than 32 bits give 0 and are not cut down: 0x123456789 does not become
  // 0x23456789, and 12345678901 is above the limit too. 0x80000003 does fit, and turns negative as
  // a signed value.
  struct Case {
    const char* value;
    std::int32_t flags;
  } cases[] = {
      {"3", 3}, {"0x23", 0x23}, {"0X80000003", static_cast<std::int32_t>(0x80000003)}, {"0x123456789", 0},
      {"12345678901", 0}, {"1234567890", 1234567890}, {"abc", 0}, {"", 0},
  };
  for (const Case& c : cases) {
    // Section and key are written in another case and with blanks around the equals sign, which
    // the reader has to accept.
    Config(std::string("[log]\nLOG = ") + c.value + "\n");
    EXPECT_EQ(trc_GetFlags(), c.flags) << c.value;
  }
}

// The control file is read by the platform's profile functions, with their
// encodings and size limit, like every other initialisation file.
TEST_F(Trace, ControlFileInEveryEncodingOfTheProfileFunctions) {
  const std::string text = "[LOG]\r\nLog=0x31\r\n";
  // The text is plain ASCII, so each character becomes itself and a zero byte, with the byte order
  // deciding which comes first.
  auto utf16 = [&](bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : text) {
      out.push_back(bigEndian ? '\0' : c);
      out.push_back(bigEndian ? c : '\0');
    }
    return out;
  };
  // In the last case 3 << 19 characters, 1.5 MiB, stand before the section, so a reader that stops
  // after 1 MiB would miss the flag word.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"ANSI", text},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + text},
      {"UTF-16 little-endian", utf16(false)},
      {"UTF-16 big-endian", utf16(true)},
      {"over 1 MiB of comment first", ";" + std::string(3u << 19, 'x') + "\r\n" + text},
  };
  for (const auto& c : cases) {
    Config(c.bytes);
    EXPECT_EQ(trc_GetFlags(), 0x31) << c.name;
  }
}

TEST_F(Trace, EntryAndExitLines) {
  // 0x3 sets bits 0 and 1; the second half of the test shows that bit 0 alone lets other text
  // through.
  Config("[LOG]\r\nLog=0x3\r\n");
  ASSERT_TRUE(trc_IsEnabled());
  EXPECT_TRUE(trc_TraceEnter(u"DrvPrinterEvent"));
  EXPECT_TRUE(trc_TraceLeave(u"DrvPrinterEvent RetValue = %d", 1));
  const std::string log = Log();
  const std::size_t firstEnd = log.find("\r\n");
  ASSERT_NE(firstEnd, std::string::npos);
  const std::string first = log.substr(0, firstEnd + 2), second = log.substr(firstEnd + 2);
  EXPECT_TRUE(IsLinePrefix(first)) << first;
  EXPECT_EQ(first.substr(kPrefixLength), "IN <<DrvPrinterEvent\r\n");
  EXPECT_TRUE(IsLinePrefix(second)) << second;
  // An exit line ends with an additional blank line, which sets one traced call apart from the
  // next.
  EXPECT_EQ(second.substr(kPrefixLength), "OUT>>DrvPrinterEvent RetValue = 1\r\n\r\n");
  // Without bit 1 no entry or exit lines, other text still goes out.
  Config("[LOG]\r\nLog=1\r\n");
  // Removes the lines of the first half, so that what is read next comes from the new flag word.
  std::filesystem::remove_all(LogDir());
  EXPECT_TRUE(trc_TraceEnter(u"DrvPrinterEvent"));
  EXPECT_TRUE(trc_Printf(u"note %s", u"x"));
  EXPECT_EQ(Bodies(Log()), (std::vector<std::string>{"note x"}));
}

TEST_F(Trace, OverlongLinesAreRefused) {
  Config("[LOG]\r\nLog=3\r\n");
  const std::u16string longText(520, u'x');
  EXPECT_FALSE(trc_Printf(u"%s", longText));
  EXPECT_FALSE(trc_TraceEnter(longText.c_str()));
  EXPECT_FALSE(trc_WriteLine(longText.c_str()));
  EXPECT_TRUE(Log().empty());
  // The prefix counts: 513 characters in all is the longest line.
  const std::size_t prefix = kPrefixLength;
  // 513 - 44 leaves 469 characters for the text; with 470 the line is refused.
  EXPECT_TRUE(trc_Printf(u"%s", std::u16string(513 - prefix, u'y')));
  EXPECT_FALSE(trc_Printf(u"%s", std::u16string(514 - prefix, u'z')));
  // Just the one line that fitted is in the log: an overlong line is dropped whole and not cut.
  EXPECT_EQ(Bodies(Log()).size(), 1u);
}

TEST_F(Trace, NegativeFlagWordGoesToTheDebugger) {
  std::vector<std::u16string> seen;
  // The sink adds to a local vector by reference, which is safe because TearDown clears the sink
  // before anything else can trace.
  tarncore::SetTraceDebuggerSink([&](const std::u16string& s) { seen.push_back(s); });
  // The top bit makes the word negative, which sends the output to the sink, while bits 0 and 1
  // still switch on the entry and exit lines.
  Config("[LOG]\r\nLog=0x80000003\r\n");
  EXPECT_TRUE(trc_TraceEnter(u"DrvDocumentEvent"));
  EXPECT_TRUE(trc_TraceLeave(u"DrvDocumentEvent RetValue = %d", 0));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0].find(u"IN <<DrvDocumentEvent\r\n"), std::u16string::npos);
  EXPECT_NE(seen[1].find(u"OUT>>DrvDocumentEvent RetValue = 0\r\n\r\n"), std::u16string::npos);
  // In this mode there is no file to open, and not even the log directory is made.
  EXPECT_FALSE(trc_OpenLogFile());
  EXPECT_FALSE(std::filesystem::exists(LogDir()));
}

TEST_F(Trace, GraphicsDriverWritesItsOwnFile) {
  // The file name follows the layout in force, so the same calls now write to another log and
  // leave the usual one missing.
  coretest::UseLayout(tarncore::kTarndrawLayout);
  Config("[LOG]\r\nLog=3\r\n");
  EXPECT_TRUE(trc_TraceEnter(u"DrvEnablePDEV"));
  EXPECT_EQ(Bodies(Log("DDI_UM_TRACE_LOG.txt")), (std::vector<std::string>{"IN <<DrvEnablePDEV"}));
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(trc_GetLogFilePath(), u"c:\\DEBUG_LOG\\WIN2000\\DDI_UM_TRACE_LOG.txt");
}

TEST_F(Trace, PublicDevmodeDump) {
  // 5 is bit 0 with bit 2, and bit 2 asks for this dump.
  Config("[LOG]\r\nLog=5\r\n");
  DEVMODEW dm{};
  // Seven characters and the NUL take 16 bytes; the 6 for "A4" below is counted the same way.
  std::memcpy(dm.dmDeviceName, u"Tarn C1", 16);
  std::memcpy(dm.dmFormName, u"A4", 6);
  dm.dmSpecVersion = 0x401;
  dm.dmDriverVersion = 21048;
  dm.dmSize = 220;
  dm.dmDriverExtra = 5676;
  dm.dmFields = 0x1F;
  dm.dmOrientation = 2;
  dm.dmPaperSize = 9;
  dm.dmCopies = 3;
  dm.dmPrintQuality = 600;
  // dmNup shares its storage with dmDisplayFlags in DEVMODEW, so this 4 appears in the dump as
  // dmDisplayFlags.
  dm.dmNup = 4;
  dm.dmPanningHeight = 17;
  EXPECT_TRUE(trc_DumpPublicDevmode(nullptr, &dm));
  // The lines follow the order of the structure. dmFields is printed in hex without a prefix, so
  // 0x1F gives 1F, while the other numbers are decimal: dmSpecVersion 0x401 gives 1025.
  const std::vector<std::string> expected = {
      "",  // the default header starts with a line break
      "<PublicDevmode>",
      "dmDeviceName       =Tarn C1",
      "dmSpecVersion      =1025",
      "dmDriverVersion    =21048",
      "dmSize             =220",
      "dmDriverExtra      =5676",
      "dmFields           =1F",
      "dmOrientation      =2",
      "dmPaperSize        =9",
      "dmPaperLength      =0",
      "dmPaperWidth       =0",
      "dmScale            =0",
      "dmCopies           =3",
      "dmDefaultSource    =0",
      "dmPrintQuality     =600",
      "dmColor            =0",
      "dmDuplex           =0",
      "dmYResolution      =0",
      "dmTTOption         =0",
      "dmCollate          =0",
      "dmFormName         =A4",
      "dmLogPixels        =0",
      "dmBitsPerPel       =0",
      "dmPelsWidth        =0",
      "dmPelsHeight       =0",
      "dmDisplayFlags     =4",
      "dmDisplayFrequency =0",
      "dmICMMethod        =0",
      "dmICMIntent        =0",
      "dmMediaType        =0",
      "dmDitherType       =0",
      "dmReserved1        =0",
      "dmReserved2        =0",
      "dmPanningWidth     =0",
      "dmPanningHeight    =17",
  };
  EXPECT_EQ(Bodies(Log()), expected);
  std::filesystem::remove_all(LogDir());
  // A null devmode makes the call fail, yet leaves one line in the log. The header passed in is
  // not written.
  EXPECT_FALSE(trc_DumpPublicDevmode(u"Header", nullptr));
  EXPECT_EQ(Bodies(Log()), (std::vector<std::string>{"lpdevmode = NULL"}));
}

TEST_F(Trace, DmFieldsDump) {
  Config("[LOG]\r\nLog=9\r\n");
  DEVMODEW dm{};
  // These are the flags of dmOrientation, dmCopies, dmPelsHeight and dmPanningHeight. From
  // dmCopies on, a line's place equals its bit number: 0x100 is bit 8 and stands at 8, and
  // 0x100000 is bit 20 and stands at 20.
  dm.dmFields = 0x1 | 0x100 | 0x100000 | 0x10000000;
  EXPECT_TRUE(trc_DumpDmFields(u"<fields>", &dm));
  const std::vector<std::string> bodies = Bodies(Log());
  ASSERT_EQ(bodies.size(), 29u);
  EXPECT_EQ(bodies[0], "<fields>");
  EXPECT_EQ(bodies[1], "dmOrientation = ON");
  EXPECT_EQ(bodies[2], "dmPaperSize = OFF");
  EXPECT_EQ(bodies[8], "dmCopies = ON");
  EXPECT_EQ(bodies[20], "dmPelsheight = ON");
  // The names are matched letter by letter as the log writes them, odd spellings included.
  EXPECT_EQ(bodies[22], "dmDisplayFrequen = OFF");
  EXPECT_EQ(bodies[23], "dmICMMetHod = OFF");
  EXPECT_EQ(bodies[24], "dmICMintent = OFF");
  EXPECT_EQ(bodies[28], "dmPanningHeight = ON");
  // Without bit 3 nothing is written.
  Config("[LOG]\r\nLog=5\r\n");
  std::filesystem::remove_all(LogDir());
  // A dump that the flag word does not ask for counts as success.
  EXPECT_TRUE(trc_DumpDmFields(nullptr, &dm));
  EXPECT_TRUE(Log().empty());
}

TEST_F(Trace, PrivateIdDumpMasksSecrets) {
  Config("[LOG]\r\nLog=5\r\n");
  std::uint8_t* dm = devmode_.data();
  std::memcpy(dm + 224, u"Tarn C1", 16);
  const std::int16_t copies = 4;
  std::memcpy(dm + 86, &copies, 2);
  tarndm::LookupResult row;
  // Looks up where the setting lives and stores the text there, so no offset is fixed in the test.
  // The type is checked first, because writing text over another kind of field would prove
  // nothing.
  ASSERT_EQ(tarndm::dma_LookupId(0x0742, dm, nullptr, &row), 0);
  ASSERT_EQ(row.type, tarndm::kTypeString);
  std::memcpy(row.address, u"hunter2", 16);
  EXPECT_TRUE(trc_DumpPrivateId(nullptr, dm, 0x0103));
  EXPECT_TRUE(trc_DumpPrivateId(u"<p>", dm, 0x000C));
  EXPECT_TRUE(trc_DumpPrivateId(u"<p>", dm, 0x0742));
  // The ID is given in decimal and in hex. The secret becomes eight stars although it has seven
  // characters; the six-character one in the next test gets eight as well, so the mask does not
  // give away the length.
  const std::vector<std::string> expected = {
      "", "<PrivateDevmode>", "FunctionID:259(0x103)       = Tarn C1", "<p>", "FunctionID:12(0xC)       = 4",
      "<p>", "FunctionID:1858(0x742)       = ********"};
  EXPECT_EQ(Bodies(Log()), expected);
  EXPECT_EQ(Log().find("hunter2"), std::string::npos);
  EXPECT_FALSE(trc_DumpPrivateId(nullptr, nullptr, 0x000C));
}

TEST_F(Trace, SettingsDumpWithDumpIdsAndMaskedSecrets) {
  // 5159 is the decimal form of 0x1427, so the list names one ID twice in two notations.
  Config("[LOG]\r\nLog=0x31\r\nLOGOUT.DDMID=0x1427\r\nLOGOUT.DDMID=5159\r\nLOGOUT.DDMID=0x000C\r\n");
  tarndm::LookupResult row;
  // This setting lives in the printer data, and the lookup works without a devmode.
  ASSERT_EQ(tarndm::dma_LookupId(0x1427, nullptr, printerData_.data(), &row), 0);
  std::memcpy(row.address, u"s3cret", 14);
  const std::int16_t copies = 2;
  std::memcpy(devmode_.data() + 86, &copies, 2);
  EXPECT_TRUE(trc_DumpSettingIds(0x30000, u"<settings>", devmode_.data(), printerData_.data()));
  const std::string log = Log();
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  const std::vector<std::string> bodies = Bodies(log);
  ASSERT_GE(bodies.size(), 4u);
  EXPECT_EQ(bodies[0], "<settings>");
  EXPECT_EQ(bodies[1], std::string(69, '-'));
  EXPECT_EQ(bodies.back(), std::string(69, '-'));
  int secretLines = 0, copiesLines = 0;
  bool sawPublic = false, sawPrivate = false;
  for (const std::string& b : bodies) {
    if (b == "[0x1427] = [********]") ++secretLines;
    if (b == "[0x000c] = [2]") ++copiesLines;
    // rfind with position 0 tests whether the line starts with this text. The value is left out
    // because just the presence of the line matters.
    if (b.rfind("[0x0019] = ", 0) == 0) sawPublic = true;
    if (b.rfind("[0x0103] = ", 0) == 0) sawPrivate = true;
  }
  EXPECT_EQ(secretLines, 1);  // listed once although named twice
  EXPECT_EQ(copiesLines, 2);  // once as a public ID, once from the list
  EXPECT_TRUE(sawPublic);
  EXPECT_TRUE(sawPrivate);
}

TEST_F(Trace, SettingsDumpCategories) {
  // 0x30000 has bit 16 in common with this word and is dumped; 0x40000 has none in common and is
  // not, though the call still succeeds. The test before this one passes 0x30000 with the word
  // 0x31, which has no bits that high, and gets its dump all the same.
  Config("[LOG]\r\nLog=0x10011\r\n");
  EXPECT_TRUE(trc_DumpSettingIds(0x30000, nullptr, devmode_.data(), printerData_.data()));
  EXPECT_FALSE(Log().empty());
  std::filesystem::remove_all(LogDir());
  EXPECT_TRUE(trc_DumpSettingIds(0x40000, nullptr, devmode_.data(), printerData_.data()));
  EXPECT_TRUE(Log().empty());
  // Nothing asked for: no dump at all.
  Config("[LOG]\r\nLog=1\r\n");
  EXPECT_TRUE(trc_DumpSettingIds(0, nullptr, devmode_.data(), printerData_.data()));
  EXPECT_TRUE(Log().empty());
}

TEST_F(Trace, DumpIdValueFormats) {
  Config("[LOG]\r\nLog=1\r\n");
  std::uint8_t* dm = devmode_.data();
  const std::int16_t orientation = 2;
  std::memcpy(dm + 76, &orientation, 2);
  const std::uint32_t fields = 0xABCD;
  std::memcpy(dm + 72, &fields, 4);
  dm[316] = 1;  // 0x010E, a byte shown as type 3
  EXPECT_TRUE(trc_DumpIdValue(0x0007, dm, nullptr));
  EXPECT_TRUE(trc_DumpIdValue(0x0006, dm, nullptr));
  EXPECT_TRUE(trc_DumpIdValue(0x010E, dm, nullptr));
  // ID 0 is accepted but writes nothing, so the four successful calls leave three lines. The
  // unknown ID 0x0300 fails and writes none.
  EXPECT_TRUE(trc_DumpIdValue(0, dm, nullptr));
  EXPECT_FALSE(trc_DumpIdValue(0x0300, dm, nullptr));
  std::vector<std::string> bodies = Bodies(Log());
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[0], "[0x0007] = [2]");
  EXPECT_EQ(bodies[2], "[0x010e] = [0x01]");
  // 43981 is 0xABCD in decimal; either notation is accepted.
  EXPECT_TRUE(bodies[1] == "[0x0006] = [0xabcd]" || bodies[1] == "[0x0006] = [43981]") << bodies[1];
}

TEST_F(Trace, ConcurrentWritersKeepWholeLines) {
  Config("[LOG]\r\nLog=1\r\n");
  constexpr int kThreads = 6, kLines = 40;
  std::vector<std::thread> threads;
  // The thread number is captured by value, since the loop variable goes on changing while the
  // threads run.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        if (i % 10 == 0) tarncore::testing::ResetTrace();  // reloads race with writers
        trc_Printf(u"thread %d line %d", t, i);
      }
    });
  // The log is read after all writers have ended, so the count of 6 * 40 = 240 is final.
  for (auto& th : threads) th.join();
  const std::vector<std::string> bodies = Bodies(Log());
  EXPECT_EQ(bodies.size(), static_cast<std::size_t>(kThreads * kLines));
  for (const std::string& b : bodies) EXPECT_EQ(b.rfind("thread ", 0), 0u) << b;
  std::vector<int> perThread(kThreads, 0);
  for (const std::string& b : bodies) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(b.c_str(), "thread %d line %d", &t, &i), 2) << b;
    // The number read from the log is used as an index below, so it is checked first; ASSERT
    // leaves the test if it is out of range.
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    ++perThread[t];
  }
  // Counting per thread finds what the total can hide, such as a lost line of one thread made up
  // for by a doubled line of another.
  for (int count : perThread) EXPECT_EQ(count, kLines);
}

TEST(TraceSecrets, SecretSettings) {
  // The element type is spelled out because a bare list needs one common type, and the literals
  // are int while the named constants may not be.
  for (std::uint16_t id : std::initializer_list<std::uint16_t>{0x1427, 0x1428, 0x1429, 0x1437, 0x0742, 0x143D, 0x143E,
                                                               0x1441, 0x1458, 0x1459, 0x0749, tarncore::fid::kJobPin,
                                                               tarncore::fid::kBoxPin})
    EXPECT_TRUE(tarncore::IsSecretSetting(id)) << std::hex << id;
  // Several of these lie right beside secret IDs: 0x1426 and 0x142A next to 0x1427 to 0x1429, and
  // 0x0741 next to 0x0742. Matching a wider range than intended would show up here.
  for (std::uint16_t id : {0x000C, 0x1430, 0x1426, 0x142A, 0x0103, 0x0741, 0x0000})
    EXPECT_FALSE(tarncore::IsSecretSetting(id)) << std::hex << id;
}

TEST_F(Trace, FileHolders) {
  Config("[LOG]\r\nLog=1\r\n");
  // Opens and closes are counted. Nothing is held yet, so there is nothing to close.
  EXPECT_FALSE(trc_CloseLogFile());
  EXPECT_TRUE(trc_OpenLogFile());
  EXPECT_TRUE(trc_OpenLogFile());
  EXPECT_TRUE(trc_Printf(u"held"));
  EXPECT_TRUE(trc_CloseLogFile());
  // Two opens and one close leave one holder, so the file stays open for this line.
  EXPECT_TRUE(trc_Printf(u"still held"));
  EXPECT_TRUE(trc_CloseLogFile());
  EXPECT_FALSE(trc_CloseLogFile());
  // Holding the file is not needed for writing: after the last close the line still reaches the
  // log, behind the earlier ones.
  EXPECT_TRUE(trc_Printf(u"opened per line"));
  EXPECT_EQ(Bodies(Log()), (std::vector<std::string>{"held", "still held", "opened per line"}));
}

}  // namespace
